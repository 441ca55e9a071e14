// The window layer: start and end, the window classes, the settings kept for
// the run, and the message, focus and update wrappers.
//
// The layer starts lazily, when the first panel window is created, and
// registers its five classes then. The class names carry the process id so
// that two processes that load the engine keep their classes apart; the
// three letters in front are fixed words, not the program prefix.
#include "runtime/windows/layer.h"

#include <cassert>
#include <commctrl.h>
#include <cstring>
#include <shellapi.h>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/settings.h"
#include "runtime/store/statics.h"
#include "runtime/store/units.h"
#include "runtime/store/util.h"
#include "runtime/windows/fieldwin.h"
#include "runtime/windows/wndproc.h"

enum {
    CLASS_NAME_MAX = 12,       // three letters, eight digits, the zero
    POLL_ROUNDS_DEFAULT = 1000,
    TRANSPARENT_COLOUR = 10,   // the colour code whose background is "transparent"
};

// WindowLayerState.
static u8 s_initialised = 0;
static HINSTANCE s_instance = nullptr;
static char s_className[WCL_COUNT][CLASS_NAME_MAX];
static HICON s_classIcon = nullptr;
static u8 s_majorVersion = 0;   // 0: not stored yet
static u8 s_editOptions = 0;
static UINT s_findReplaceMessage = 0;
static HBRUSH s_transparentBrush = nullptr;
static u16 s_pollRounds = POLL_ROUNDS_DEFAULT;
static u8 s_redirectFlag = 0;
static u8 s_wideTextFlag = 0;

// The three-dimensional controls library and its entries.
typedef BOOL(WINAPI* Ctl3dInstanceFn)(HINSTANCE);
typedef BOOL(WINAPI* Ctl3dControlFn)(HWND);
static HMODULE s_ctl3dLibrary = nullptr;
static Ctl3dInstanceFn s_ctl3dRegister = nullptr;
static Ctl3dControlFn s_ctl3dSubclass = nullptr;
static Ctl3dInstanceFn s_ctl3dUnregister = nullptr;

// ---------------------------------------------------------------------------
// Process id

i16 win_FormatProcessIdOf(u32 id, char* buffer)
{
    static const char kDigits[] = "0123456789ABCDEF";
    assert(buffer != nullptr);
    for (int k = 0; k < 4; ++k) {
        u8 byte = (u8)(id >> (8 * k));   // memory order: lowest byte first
        buffer[2 * k] = kDigits[byte >> 4];
        buffer[2 * k + 1] = kDigits[byte & 0x0F];
    }
    buffer[8] = 0;
    return 0;
}

i16 win_FormatProcessId(char* buffer)
{
    return win_FormatProcessIdOf((u32)GetCurrentProcessId(), buffer);
}

// ---------------------------------------------------------------------------
// Start and end

// The number in a setting's value (decimal digits over the whole text), or
// `otherwise` when the setting is absent.
static u16 win_SettingNumber(const char* key, u16 otherwise)
{
    const char* value = cfg_GetSetting(key);
    if (value == nullptr) return otherwise;
    return (u16)ut_DigitsToU16(value, (i16)strnlen(value, CFG_VALUE_MAX));
}

// The first icon of the file beside the panel file with extension "ico"
// (found where the file locator finds it), else the system application icon.
static HICON win_LoadClassIcon()
{
    char path[MAX_PATH];
    const char* sibling = pf_SiblingPath("ico");
    size_t n = strnlen(sibling, MAX_PATH - 1);
    memcpy(path, sibling, n);
    path[n] = 0;
    HICON icon = nullptr;
    if (wu_OpenLocatedFile(path, -2) == 0) {
        icon = ExtractIconA(s_instance, path, 0);
        // ExtractIcon answers 1 for a file that holds no icons at all.
        if (icon == (HICON)1) icon = nullptr;
    }
    return icon != nullptr ? icon : LoadIconA(nullptr, IDI_APPLICATION);
}

static void win_RegisterClass(const char* name, WNDPROC procedure, const WNDCLASSA& common)
{
    WNDCLASSA wc = common;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // failures show when a window of the class is created
}

// Loads the three-dimensional controls library (platforms before Windows 4
// only) and registers the instance with it.
static void win_LoadCtl3d()
{
    // The library is a system component, not a plug-in: it is loaded by its
    // plain name.
    s_ctl3dLibrary = LoadLibraryA("ctl3d32.dll");
    if (s_ctl3dLibrary == nullptr) return;
    s_ctl3dRegister = (Ctl3dInstanceFn)(void*)GetProcAddress(s_ctl3dLibrary, "Ctl3dRegister");
    s_ctl3dSubclass = (Ctl3dControlFn)(void*)GetProcAddress(s_ctl3dLibrary, "Ctl3dSubclassCtl");
    s_ctl3dUnregister = (Ctl3dInstanceFn)(void*)GetProcAddress(s_ctl3dLibrary, "Ctl3dUnregister");
    if (s_ctl3dRegister != nullptr) s_ctl3dRegister(s_instance);
}

i16 win_InitWindowLayer()
{
    if (s_initialised) return 0;
    if (s_instance == nullptr) s_instance = GetModuleHandleA(nullptr);
    InitCommonControls();
    s_initialised = 1;

    char* panel = s_className[WCL_PANEL];
    memcpy(panel, "KDL", 3);
    win_FormatProcessId(panel + 3);

    s_classIcon = win_LoadClassIcon();
    wp_GetTransparentBrush();

    WNDCLASSA common = {};
    common.style = CS_DBLCLKS;
    common.hInstance = s_instance;
    common.hIcon = s_classIcon;
    common.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    win_RegisterClass(panel, wp_PanelWindowProc, common);

    static const char kWords[][4] = {"SPL", "ICO", "STA"};
    static const i16 kClasses[] = {WCL_SPLITTER, WCL_ICON, WCL_STATIC};
    for (int k = 0; k < 3; ++k) {
        char* name = s_className[kClasses[k]];
        memcpy(name, panel, CLASS_NAME_MAX);
        memcpy(name, kWords[k], 3);
    }
    strcpy(s_className[WCL_IMAGE_PANEL], "SPF");
    win_RegisterClass(s_className[WCL_SPLITTER], wp_SplitterProc, common);
    win_RegisterClass(s_className[WCL_IMAGE_PANEL], wp_ImagePanelProc, common);
    win_RegisterClass(s_className[WCL_ICON], wp_IconFieldProc, common);
    win_RegisterClass(s_className[WCL_STATIC], wp_StaticFieldProc, common);

    sta_SettingRgb();

    s_majorVersion = (u8)(GetVersion() & 0xFF);
    if (s_majorVersion < 4) win_LoadCtl3d();

    s_editOptions = (u8)win_SettingNumber("?EDT", 0);
    s_pollRounds = win_SettingNumber("?CHK", POLL_ROUNDS_DEFAULT);
    s_findReplaceMessage = RegisterWindowMessageA("commdlg_FindReplace");
    return 1;
}

i16 win_ShutdownWindowLayer()
{
    if (!s_initialised) return 0;
    if (s_ctl3dLibrary != nullptr) {
        if (s_ctl3dUnregister != nullptr) s_ctl3dUnregister(s_instance);
        FreeLibrary(s_ctl3dLibrary);
        s_ctl3dLibrary = nullptr;
        s_ctl3dRegister = nullptr;
        s_ctl3dSubclass = nullptr;
        s_ctl3dUnregister = nullptr;
    }
    // Every class goes: their procedures live in this module, which may be
    // unloaded after the run; the next window registers them again.
    for (i16 which = 0; which < WCL_COUNT; ++which) UnregisterClassA(s_className[which], s_instance);
    s_initialised = 0;
    return 0;
}

bool win_LayerInitialised() { return s_initialised != 0; }

const char* win_GetClassName(i16 which)
{
    if (which < 0 || which >= WCL_COUNT) return "";
    return s_className[which];
}

HICON win_GetClassIcon() { return s_classIcon; }

// ---------------------------------------------------------------------------
// State kept for the run

u8 wp_RedirectFlag() { return s_redirectFlag; }

i16 wp_SetRedirectMode(i16 v)
{
    if (v != -1) s_redirectFlag = (u8)v;
    return s_redirectFlag;
}

void wp_SetModuleInstance(HINSTANCE instance) { s_instance = instance; }

HINSTANCE wp_ModuleInstance()
{
    return s_instance != nullptr ? s_instance : GetModuleHandleA(nullptr);
}

u8 win_GetMajorVersion()
{
    // The fonts ask before the first window exists: answer the platform's.
    if (s_majorVersion == 0) return (u8)(GetVersion() & 0xFF);
    return s_majorVersion;
}

u8 win_GetEditOptions() { return s_editOptions; }

u16 win_GetPollRounds() { return s_pollRounds; }

UINT win_GetFindReplaceMessage() { return s_findReplaceMessage; }

bool win_Ctl3dLoaded() { return s_ctl3dLibrary != nullptr; }

i16 win_Ctl3dSubclassControl(HWND control)
{
    if (s_ctl3dSubclass != nullptr) s_ctl3dSubclass(control);
    return 0;
}

// ---------------------------------------------------------------------------
// Wrappers

void wp_SetWideTextFlag(u8 flag) { s_wideTextFlag = flag; }

u8 wp_WideTextFlag() { return s_wideTextFlag; }

bool wp_WideSendFor(char kind, u8 control_flags)
{
    if ((control_flags & 0x08) == 0) return kind != FK_COMBO;
    return kind == FK_BUTTON || kind == FK_RADIO || kind == FK_CHECK;
}

LRESULT wp_SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (s_redirectFlag != 0) {
        u8 flag = s_redirectFlag;
        s_redirectFlag = 0;
        LRESULT result = hook_SendMessage(window, message, wparam, lparam);
        s_redirectFlag = flag;
        return result;
    }
    if (s_wideTextFlag == 0) return SendMessageA(window, message, wparam, lparam);
    char kind = (char)fld_Chr(FC_CONTROL_TYPE);
    u8 flags = fld_Chr(FC_CONTROL_FLAGS);
    if (wp_WideSendFor(kind, flags)) return SendMessageW(window, message, wparam, lparam);
    return SendMessageA(window, message, wparam, lparam);
}

i16 wp_SetFocus(HWND window)
{
    SetFocus(window);
    return 0;
}

i16 wp_UpdateWindow(HWND window)
{
    if (s_redirectFlag != 0) {
        hook_UpdateWindow(window);
        return 0;
    }
    UpdateWindow(window);
    return 0;
}

HBRUSH wp_GetTransparentBrush()
{
    if (s_transparentBrush == nullptr) s_transparentBrush = clr_GetBrush(TRANSPARENT_COLOUR, 'b');
    return s_transparentBrush;
}

i16 win_TrimSystemMenu()
{
    HWND window = unit_GetCurrentHwnd();
    if (window == nullptr) return 0;
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) return 0;
    int position = 0;
    while (position < GetMenuItemCount(menu)) {
        UINT command = GetMenuItemID(menu, position);
        if (command == SC_MOVE || command == SC_CLOSE || !DeleteMenu(menu, (UINT)position, MF_BYPOSITION))
            ++position;
    }
    return 0;
}

i16 wp_CrashDumpAnchor() { return 0; }
