// The error box, the fatal exit and the small window services of the window
// layer and the call interface: file location through the caller's locator,
// shell open, tray icon, control plug-in queries, list texts, locale
// formats, child window activation, the mouse wheel, the edit menu, the
// playback hook and visual styles.
//
// The error box, the fatal exit, the process exit, the beep, file location
// and the child window services are complete. The rest is a first form:
// there is no window list and no field yet, so those services do nothing and
// give their neutral answers.
#include "runtime/draw/draw.h"

#include "runtime/base/hooks.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/fileio.h"

// Style of the error box: task-modal with the exclamation icon.
static const unsigned kErrorBoxStyle = MB_ICONEXCLAMATION | MB_TASKMODAL;

// The end-of-run function code.
static const i16 kEndRunCode = 16;

// The caller's file locator and whether a registration has happened (even
// one with a null locator).
static FileLocator s_locator = nullptr;
static bool s_locatorRegistered = false;

// Until the window layer exists the box leaves out what concerns the current
// window: ending the hover state of a field, owning the box by the current
// panel window, keeping the converse block's frame flag clear while it shows
// and making that window active and focused again afterwards. The box has
// no owner.
i16 wu_ErrorBox(const char* text, const char* title)
{
    if (text == nullptr) text = "";
    if (title == nullptr) title = "";
    bool question = text[0] == '$' && title[0] == '$';
    unsigned style = kErrorBoxStyle;
    if (question) {
        ++text;
        ++title;
        style |= MB_YESNO;
    }
    int answer = box_Show(nullptr, text, title, style);
    if (question && answer == IDYES) wu_FatalExit();
    return 0;
}

// The top-level windows of the window list, each with its children, are to
// be closed before the end of the run; there is no window list yet.
void wu_FatalExit()
{
    u8 block[16] = {};
    up_Call(kEndRunCode, block);
    box_FatalAppExit("Your application will now be closed");
}

void wu_ExitProcess()
{
    ExitProcess(0);
}

i16 wu_Beep()
{
    MessageBeep(0);
    return 0;
}

// Opens (mode 0 or above) or tests (other negative modes) the named file.
static i16 wu_TryFile(char* name, i16 mode)
{
    if (mode >= 0) return fio_Open(name, mode);
    return fio_Exists(name, mode) == 0 ? 0 : -1;
}

i16 wu_OpenLocatedFile(char* name, i16 mode)
{
    if (mode == -98) return s_locatorRegistered ? 0 : -1;
    if (name == nullptr) return -1;
    if (mode == -99) {
        if (s_locator == nullptr) return -1;
        return s_locator(name, 'p') != 0 ? 0 : -1;
    }
    i16 result = wu_TryFile(name, mode);
    if (result >= 0 || s_locator == nullptr) return result < 0 ? -1 : result;
    // The locator makes the file available under the name in the buffer (it
    // may rewrite the name); its own answer is not looked at.
    s_locator(name, 0);
    result = wu_TryFile(name, mode);
    return result < 0 ? -1 : result;
}

i16 wu_SetFileLocator(FileLocator locator)
{
    s_locatorRegistered = true;
    if (locator != nullptr) s_locator = locator;
    return 0;
}

i16 wu_GetRuntimeMode() { return 1; }

// Called after a panel was shown or redisplayed; does nothing.
i16 wu_PanelShownHook() { return 0; }

// Nothing is opened or started by this build yet.
i16 wu_OpenDocument(const u8*) { return 0; }

// No tray icon is shown until windows exist.
i16 wu_SetTrayIcon(const u8*) { return 0; }

// No tray icon exists, so no click on it becomes an event.
i16 wu_OnTrayIconMouse(HWND, WPARAM, LPARAM) { return 0; }

// No control plug-in is loaded yet: the query fails and the text is left as
// it is.
i16 wu_QueryControlPlugin(i16*, i16, char*) { return -1; }

// No control plug-in is loaded yet: nothing to notify.
i16 wu_NotifyControlPlugin(HWND, LPARAM) { return 0; }

// No custom-control fields exist yet: no snapshot is kept.
i16 wu_SaveControlSnapshots(i16) { return 0; }

// There is no current list or combo field yet: no bytes, the size is left
// alone.
i32 wu_GetListTexts(u8*, i32*) { return 0; }

// The locale is not read yet: no date picture can be built.
i16 wu_GetLocaleDatePicture(char*) { return 0; }

// The locale is not read yet: the characters and the sign mode are left as
// the caller set them.
i16 wu_GetLocaleNumberFormat(char*, char*, u8*) { return 0; }

// The parent of a child window; null for a top-level window (whose
// GetParent would be its owner).
static HWND wu_ChildParent(HWND window)
{
    if (window == nullptr || !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return nullptr;
    return GetParent(window);
}

static bool wu_HasCaption(HWND window)
{
    return (GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

i16 wu_GetParentClientRect(HWND window, MINMAXINFO* info)
{
    if (window == nullptr || info == nullptr) return 0;
    i16 set = 0;
    // The window layer keeps the minimum size packed: width low, height high.
    u32 packed = (u32)GetWindowLongPtrA(window, GWLP_USERDATA);
    LONG width = LOWORD(packed);
    LONG height = HIWORD(packed);
    if (width != 0 && height != 0) {
        info->ptMinTrackSize.x = width;
        info->ptMinTrackSize.y = height;
        set = 1;
    }
    HWND parent = wu_ChildParent(window);
    RECT client;
    if (parent != nullptr && GetClientRect(parent, &client)) {
        info->ptMaxSize.x = client.right - client.left;
        info->ptMaxSize.y = client.bottom - client.top;
        info->ptMaxPosition.x = 0;
        info->ptMaxPosition.y = 0;
        info->ptMaxTrackSize = info->ptMaxSize;
        set = 1;
    }
    return set;
}

i16 wu_BringToTopActive(HWND window)
{
    if (window == nullptr) return 0;
    BringWindowToTop(window);
    if (wu_HasCaption(window)) SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
    return 0;
}

i16 wu_DeactivateTopChild(HWND parent, HWND window)
{
    if (parent == nullptr) return 0;
    HWND top = GetTopWindow(parent);
    if (top != nullptr && top != window && wu_HasCaption(top)) SendMessageA(top, WM_NCACTIVATE, FALSE, 0);
    return 0;
}

i16 wu_RaiseChildWindow(HWND window, HWND target)
{
    if (window == nullptr || window != target) return 0;
    wu_DeactivateTopChild(wu_ChildParent(window), window);
    wu_BringToTopActive(window);
    return 0;
}

// Nothing is scrolled until scroll-bar fields and repeat groups exist.
LRESULT wu_OnMouseWheel(WPARAM, LPARAM) { return 0; }

// No menu is shown until entry fields exist.
i16 wu_ShowEditMenu(HWND, i16, i16, i16, i16) { return 0; }

// No record and playback hook is bound by this build yet: mode 0.
i16 wu_PlaybackHook(i16, i16) { return 0; }

// Visual styles are not used by this build yet: answered as not available.
i16 wu_ThemeRequest(HWND, HDC, i16, i16, i16, i16, u8, void*) { return 0; }
