// The error box, the fatal exit and the small window services of the window
// layer and the call interface: file location through the caller's locator,
// shell open, tray icon, control plug-in queries, list texts, locale
// formats, child window activation, the mouse wheel, the edit menu, the
// playback hook and visual styles.
//
// The error box, the fatal exit, the process exit and the beep are complete:
// the engine's fatal paths need them. The rest is a first form: there is no
// window list, no field and no file access layer yet, so those services do
// nothing and give their neutral answers.
#include "runtime/draw/draw.h"

#include "runtime/api/dispatch.h"
#include "runtime/draw/msgbox.h"

// Style of the error box: task-modal with the exclamation icon.
static const unsigned kErrorBoxStyle = MB_ICONEXCLAMATION | MB_TASKMODAL;

// The end-of-run function code.
static const i16 kEndRunCode = 16;

// The caller's file locator and whether a registration has happened (even
// one with a null locator).
static FileLocator s_locator = nullptr;
static bool s_locatorRegistered = false;

// The box has no owner yet: there is no window list to give the current
// panel window, and no converse block whose frame flag would need guarding.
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

// There is no window list yet whose windows would be closed first.
void wu_FatalExit()
{
    u8 block[16] = {};
    api_Call(kEndRunCode, block);
    box_FatalAppExit("Your application will now be closed");
}

void wu_ExitProcess()
{
    ExitProcess(0);
}

i16 wu_Beep()
{
    MessageBeep(MB_OK);
    return 0;
}

// The locator questions are answered; files are not opened or tested here
// until the file access layer exists, so those requests answer -1.
i16 wu_OpenLocatedFile(char* name, i16 mode)
{
    if (mode == -98) return s_locatorRegistered ? 0 : -1;
    if (mode == -99) {
        if (s_locator == nullptr || name == nullptr) return -1;
        return s_locator(name, 'p') != 0 ? 0 : -1;
    }
    return -1;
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

// No limits are set yet: the window procedure lets Windows answer.
i16 wu_GetParentClientRect(HWND, MINMAXINFO*) { return 0; }

// Child window activation comes with the window list.
i16 wu_BringToTopActive(HWND) { return 0; }

// Child window activation comes with the window list.
i16 wu_DeactivateTopChild(HWND, HWND) { return 0; }

// Child window activation comes with the window list.
i16 wu_RaiseChildWindow(HWND, HWND) { return 0; }

// Nothing is scrolled until scroll-bar fields and repeat groups exist.
LRESULT wu_OnMouseWheel(WPARAM, LPARAM) { return 0; }

// No menu is shown until entry fields exist.
i16 wu_ShowEditMenu(HWND, i16, i16, i16, i16) { return 0; }

// No record and playback hook is bound by this build yet: mode 0.
i16 wu_PlaybackHook(i16, i16) { return 0; }

// Visual styles are not used by this build yet: answered as not available.
i16 wu_ThemeRequest(HWND, HDC, i16, i16, i16, i16, u8, void*) { return 0; }
