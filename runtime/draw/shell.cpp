// Shell services: opening a document or program with the shell verb "open"
// (optionally waiting for it while the engine's windows stay responsive),
// starting a command line, the notification-area icon of a window and the
// record and playback hook.
#include "runtime/draw/draw.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "runtime/store/util.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"

enum {
    TRAY_ICON_ID = 1,
    TRAY_CALLBACK = WM_USER + 1,
    TRAY_DATA_SIZE = 88,   // the first NOTIFYICONDATAA layout
    TRAY_TIP_MAX = 63,
    TRAY_CLICK_EVENT = -30,
};
static_assert(offsetof(NOTIFYICONDATAA, szTip) + 64 == TRAY_DATA_SIZE, "first tray data layout");

// The window whose icon is in the notification area (null when none).
static HWND s_trayWindow = nullptr;

// ---------------------------------------------------------------------------
// Shell open

// Dispatches every queued message; a WM_QUIT among them is kept in *quit.
static void sh_PumpQueued(bool* quit, WPARAM* code)
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            *quit = true;
            *code = m.wParam;
            continue;
        }
        DispatchMessageA(&m);
    }
}

i16 wu_OpenDocument(const u8* block)
{
    if (block == nullptr) return 1;
    i16 n = rd_i16(block + 2);
    if (n <= 0) return 0;
    const char* text = reinterpret_cast<const char*>(block + 4);

    // Options ("-" words) and blanks come first; the name runs from the
    // first other character to the end, trailing blanks cut.
    bool wait = false;
    i16 i = 0;
    while (i < n) {
        if ((u8)text[i] <= ' ') {
            ++i;
            continue;
        }
        if (text[i] != '-') break;
        if (i + 1 < n && text[i + 1] == 'w') wait = true;
        while (i < n && (u8)text[i] > ' ') ++i;
    }
    i16 len = i < n ? ut_TrimmedLength(text + i, (i16)(n - i)) : 0;
    if (len <= 0) return 0;  // no name: nothing to open
    std::string name(text + i, (size_t)len);

    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The engine answers the failure itself: no shell error box may block
    // the caller's thread.
    info.fMask = SEE_MASK_FLAG_NO_UI | (wait ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.hwnd = GetDesktopWindow();
    info.lpVerb = "open";
    info.lpFile = name.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return 1;
    if (info.hProcess == nullptr) return 0;  // a running program took the document: nothing to wait for

    bool quit = false;
    WPARAM quit_code = 0;
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, INFINITE, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1) break;  // the process ended, or the wait failed
        sh_PumpQueued(&quit, &quit_code);
    }
    CloseHandle(info.hProcess);
    if (quit) PostQuitMessage((int)quit_code);
    return 0;
}

i16 dc_RunProgram(const char* command_line)
{
    if (command_line == nullptr || command_line[0] == 0) return 1;
    return WinExec(command_line, SW_SHOWNORMAL) < 32 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Tray icon

static void sh_FillTrayData(NOTIFYICONDATAA* data, HWND window)
{
    memset(data, 0, sizeof *data);
    data->cbSize = TRAY_DATA_SIZE;
    data->hWnd = window;
    data->uID = TRAY_ICON_ID;
}

i16 wu_RemoveTrayIcon(HWND window)
{
    if (s_trayWindow == nullptr) return 0;
    if (window != nullptr && window != s_trayWindow) return 0;
    NOTIFYICONDATAA data;
    sh_FillTrayData(&data, s_trayWindow);
    Shell_NotifyIconA(NIM_DELETE, &data);
    s_trayWindow = nullptr;
    return 0;
}

HWND wu_TrayIconWindow() { return s_trayWindow; }

i16 wu_SetTrayIcon(const u8* block)
{
    if (block == nullptr) return 1;
    i16 n = rd_i16(block + 2);
    const char* text = reinterpret_cast<const char*>(block + 4);
    if (n <= 0 || text[0] == 0) return wu_RemoveTrayIcon(nullptr);

    HWND window = win_CurrentHwnd();
    if (window == nullptr) return 1;
    // One icon at a time: another window's icon goes first.
    if (s_trayWindow != nullptr && s_trayWindow != window) wu_RemoveTrayIcon(nullptr);

    NOTIFYICONDATAA data;
    sh_FillTrayData(&data, window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = TRAY_CALLBACK;
    data.hIcon = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
    i16 len = ut_TrimmedLength(text, n);
    if (len > TRAY_TIP_MAX) len = TRAY_TIP_MAX;
    memcpy(data.szTip, text, (size_t)len);
    data.szTip[len] = 0;
    BOOL done = Shell_NotifyIconA(NIM_ADD, &data);
    if (!done) done = Shell_NotifyIconA(NIM_MODIFY, &data);  // it is there already
    if (!done) return 1;
    s_trayWindow = window;
    return 0;
}

i16 wu_OnTrayIconMouse(HWND window, WPARAM, LPARAM lp)
{
    i16 value;
    if (lp == WM_LBUTTONUP) value = -10;
    else if (lp == WM_RBUTTONUP) value = -11;
    else return 0;
    evt_SetEventValue(value);
    POINT at = {};
    GetCursorPos(&at);
    HWND current = win_CurrentHwnd();
    ScreenToClient(current != nullptr ? current : window, &at);
    mou_PixelToCell((i16)at.x, (i16)at.y);
    PostMessageA(window, WM_USER, 4, (LPARAM)TRAY_CLICK_EVENT);
    return 0;
}

// ---------------------------------------------------------------------------
// Record and playback hook

// First form: the hook library is not loaded yet, so the hook stays off
// (mode 0) for every request, whatever "VX3PBK" says.
i16 wu_PlaybackHook(i16, i16) { return 0; }
