// Visual styles: uxtheme.dll bound at run time and the few theme requests the
// engine makes (toolbar button, radio button and check box backgrounds, the
// edit border colour, taking the style off a control, the manifest's
// activation context, whether themes are active).
//
// The library is loaded from the system directory, never by bare name, on
// the first request; when it or one of its entry points is missing every
// request answers false and nothing changes.
#include "runtime/draw/draw.h"

#include <cstring>
#include <string>

// Entry points of uxtheme.dll.
typedef HANDLE(WINAPI* OpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* DrawThemeBackgroundFn)(HANDLE, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* GetThemeColorFn)(HANDLE, int, int, int, COLORREF*);
typedef HRESULT(WINAPI* CloseThemeDataFn)(HANDLE);
typedef HRESULT(WINAPI* SetWindowThemeFn)(HWND, LPCWSTR, LPCWSTR);
typedef HRESULT(WINAPI* GetCurrentThemeNameFn)(LPWSTR, int, LPWSTR, int, LPWSTR, int);
typedef BOOL(WINAPI* IsThemeActiveFn)();
typedef BOOL(WINAPI* IsAppThemedFn)();

// Parts, states and properties of the themes asked for.
enum {
    TH_TOOLBAR_BUTTON = 1,
    TH_BUTTON_RADIO = 2,
    TH_BUTTON_CHECK = 3,
    TH_STATE_NORMAL = 1,
    TH_STATE_HOT = 2,
    TH_STATE_PRESSED = 3,
    TH_STATE_CHECKED = 5,
    TH_PROP_BORDER_COLOUR = 3801,
};

// Requests.
enum {
    TH_REQ_HOT = 0,
    TH_REQ_BORDER_COLOUR = 2,
    TH_REQ_UNTHEME = 3,
    TH_REQ_ACTIVATE = 4,
    TH_REQ_RADIO = 5,
    TH_REQ_CHECK = 6,
    TH_REQ_ACTIVE = 7,
};

// The loaded library and its entry points (all set, or the library is not
// used), and the remembered answer to request 7 (0 not asked yet).
static HMODULE s_uxtheme = nullptr;
static bool s_loadTried = false;
static OpenThemeDataFn s_open = nullptr;
static DrawThemeBackgroundFn s_draw = nullptr;
static GetThemeColorFn s_colour = nullptr;
static CloseThemeDataFn s_close = nullptr;
static SetWindowThemeFn s_setTheme = nullptr;
static GetCurrentThemeNameFn s_themeName = nullptr;
static IsThemeActiveFn s_active = nullptr;
static IsAppThemedFn s_appThemed = nullptr;
static char s_themesActive = 0;  // 'y', 'n' or 0

// Loads "uxtheme.dll" from the system directory and looks up its eight
// entry points, once. True when all are there.
static bool th_Load()
{
    if (s_loadTried) return s_uxtheme != nullptr;
    s_loadTried = true;
    char dir[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return false;
    std::string path = std::string(dir) + "\\uxtheme.dll";
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return false;
    auto find = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    s_open = reinterpret_cast<OpenThemeDataFn>(find("OpenThemeData"));
    s_draw = reinterpret_cast<DrawThemeBackgroundFn>(find("DrawThemeBackground"));
    s_colour = reinterpret_cast<GetThemeColorFn>(find("GetThemeColor"));
    s_close = reinterpret_cast<CloseThemeDataFn>(find("CloseThemeData"));
    s_setTheme = reinterpret_cast<SetWindowThemeFn>(find("SetWindowTheme"));
    s_themeName = reinterpret_cast<GetCurrentThemeNameFn>(find("GetCurrentThemeName"));
    s_active = reinterpret_cast<IsThemeActiveFn>(find("IsThemeActive"));
    s_appThemed = reinterpret_cast<IsAppThemedFn>(find("IsAppThemed"));
    if (!s_open || !s_draw || !s_colour || !s_close || !s_setTheme || !s_themeName || !s_active || !s_appThemed) {
        FreeLibrary(module);
        return false;
    }
    s_uxtheme = module;
    return true;
}

// Draws part/state of theme class `name` in x, y, width, height. True when
// the theme opened.
static bool th_DrawBackground(HWND window, HDC dc, const wchar_t* name, int part, int state, i16 x, i16 y,
                              i16 width, i16 height)
{
    HANDLE theme = s_open(window, name);
    if (theme == nullptr) return false;
    RECT r = {x, y, x + width, y + height};
    if (dc != nullptr) s_draw(theme, dc, part, state, &r, nullptr);
    s_close(theme);
    return true;
}

// Creates and activates the activation context of this module's manifest
// resource "vx3manif"; nothing when the module has none.
static void th_ActivateManifest()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&th_ActivateManifest), &self))
        return;
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(self, path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    ACTCTXA context;
    memset(&context, 0, sizeof context);
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path;
    context.lpResourceName = "vx3manif";
    HANDLE handle = CreateActCtxA(&context);
    if (handle == INVALID_HANDLE_VALUE) return;
    ULONG_PTR cookie = 0;
    ActivateActCtx(handle, &cookie);  // stays active for the rest of the run
}

i16 wu_ThemeRequest(HWND window, HDC dc, i16 x, i16 y, i16 width, i16 height, u8 request, void* extra)
{
    if (!th_Load()) return 0;
    switch (request) {
    case TH_REQ_BORDER_COLOUR: {
        if (extra == nullptr) return 0;
        HANDLE theme = s_open(window, L"Edit");
        if (theme == nullptr) return 0;
        COLORREF colour = 0;
        if (SUCCEEDED(s_colour(theme, 0, 0, TH_PROP_BORDER_COLOUR, &colour)))
            *static_cast<COLORREF*>(extra) = colour;
        s_close(theme);
        return 0;
    }
    case TH_REQ_UNTHEME:
        if (window != nullptr) s_setTheme(window, nullptr, L"");
        return 0;
    case TH_REQ_ACTIVATE:
        th_ActivateManifest();
        return 0;
    case TH_REQ_RADIO:
    case TH_REQ_CHECK: {
        int part = request == TH_REQ_RADIO ? TH_BUTTON_RADIO : TH_BUTTON_CHECK;
        int state = extra != nullptr ? TH_STATE_CHECKED : TH_STATE_NORMAL;
        return th_DrawBackground(window, dc, L"Button", part, state, x, y, width, height) ? 1 : 0;
    }
    case TH_REQ_ACTIVE:
        if (s_themesActive == 0) s_themesActive = s_active() && s_appThemed() ? 'y' : 'n';
        return s_themesActive == 'y' ? 1 : 0;
    default: {
        int state = request == TH_REQ_HOT ? TH_STATE_HOT : TH_STATE_PRESSED;
        return th_DrawBackground(window, dc, L"Toolbar", TH_TOOLBAR_BUTTON, state, x, y, width, height) ? 1 : 0;
    }
    }
}
