// What the panel benchmarks share: the message pump, the clock, and the
// measures of the engine's window that the raw Win32 window copies (its
// frame, cell, font and number of child controls).
#pragma once

#include <windows.h>

#include <cstdio>

#include "runtime/base/base.h"
#include "runtime/store/winlist.h"

namespace bkit {

// Dispatches every message waiting in the thread's queue.
inline void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Milliseconds of the performance counter.
inline double NowMs()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// The current engine window's handle; null when none is current.
inline HWND EngineWindow() { return wl_HasCurrent() ? (HWND)(uintptr_t)rd_u32(wl_CurState() + WS_HWND) : nullptr; }

// The engine window as the raw window takes it over.
struct EngineLook {
    RECT frame = {};
    i32 cell_w = 8, cell_h = 16;
    HFONT font = nullptr;
    int controls = 0;
};

// Measures `engine` (the current engine window) and prints what it found.
inline EngineLook MeasureEngineWindow(HWND engine)
{
    EngineLook look;
    GetWindowRect(engine, &look.frame);
    look.cell_w = rd_u16(wl_CurState() + WS_DEVICE_WIDTH8) / 8;
    look.cell_h = rd_u16(wl_CurState() + WS_DEVICE_HEIGHT16) / 16;
    if (look.cell_w <= 0) look.cell_w = 8;
    if (look.cell_h <= 0) look.cell_h = 16;
    for (HWND c = GetWindow(engine, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        ++look.controls;
        if (look.font == nullptr) look.font = (HFONT)SendMessageA(c, WM_GETFONT, 0, 0);
    }
    if (look.font == nullptr) look.font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    printf("engine window %ldx%ld, cell %ldx%ld, %d child controls\n", look.frame.right - look.frame.left,
           look.frame.bottom - look.frame.top, (long)look.cell_w, (long)look.cell_h, look.controls);
    return look;
}

}  // namespace bkit
