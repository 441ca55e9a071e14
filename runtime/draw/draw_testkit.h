// Test support for the drawing code: a top-down 32-bit DIB section in a
// memory DC whose pixels a test reads back, a plain window of the test bound
// to the current window-list entry with a device cell, and a real panel
// window opened through the function codes. Only the test programs include
// this.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

namespace dtk {

// A DIB pixel (0x00RRGGBB) of a COLORREF.
inline u32 DibOf(COLORREF c) { return (u32)GetRValue(c) << 16 | (u32)GetGValue(c) << 8 | GetBValue(c); }

// The COLORREF of a DIB pixel (alpha dropped).
inline COLORREF RgbOf(u32 v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// A top-down 32-bit DIB section selected into a memory DC. Create makes it,
// Destroy (also run by the destructor) frees it and may run when nothing was
// made. Every read of the bits flushes GDI first.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    u32* bits = nullptr;
    int width = 0, height = 0;

    Dib() = default;
    Dib(int w, int h) { Create(w, h); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    ~Dib() { Destroy(); }

    // Makes a w x h section in a new memory DC; false when GDI refused it.
    bool Create(int w, int h)
    {
        Destroy();
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        if (bitmap == nullptr) return false;
        bits = static_cast<u32*>(p);
        width = w;
        height = h;
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        return true;
    }

    void Destroy()
    {
        if (dc != nullptr) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        dc = nullptr;
        bitmap = nullptr;
        old = nullptr;
        bits = nullptr;
        width = height = 0;
    }

    // The pixel itself, alpha included, for reading or writing.
    u32& Raw(int x, int y)
    {
        GdiFlush();
        return bits[y * width + x];
    }
    // The pixel as 0x00RRGGBB.
    u32 At(int x, int y) { return Raw(x, y) & 0xFFFFFF; }
    // The pixel as a COLORREF.
    COLORREF Rgb(int x, int y) { return RgbOf(Raw(x, y)); }

    // Every pixel set to v as it stands.
    void Fill(u32 v)
    {
        GdiFlush();
        for (int k = 0; k < width * height; ++k) bits[k] = v;
    }

    std::vector<u32> Snapshot()
    {
        GdiFlush();
        return std::vector<u32>(bits, bits + width * height);
    }
};

// A new overlapped window of w x h pixels, not shown, whose procedure is
// DefWindowProcA; nullptr when it could not be made.
inline HWND NewPlainWindow(const char* title, int w, int h)
{
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DrawKitWindow";
        atom = RegisterClassA(&wc);
    }
    return CreateWindowA("DrawKitWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, w, h, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// The device rectangle of an item at row/col of width/height tenths of a
// cell, in the current units.
inline RECT CellRect(i16 row, i16 col, i16 width, i16 height)
{
    RECT r;
    r.left = g_units.cols(col);
    r.top = g_units.rows(row);
    r.right = r.left + g_units.tenth_cols(width);
    r.bottom = r.top + g_units.tenth_rows(height);
    return r;
}

// Makes `window` the Windows window of the current window-list entry, with an
// 8 x 16 device cell.
inline void BindCell(HWND window)
{
    u8* s = wl_CurState();
    wr_i32(s + WS_HWND, (i32)(uintptr_t)window);
    wr_i16(s + WS_CELL_WIDTH, 8);
    wr_i16(s + WS_CELL_HEIGHT, 16);
    wr_u16(s + WS_DEVICE_WIDTH8, 64);
    wr_u16(s + WS_DEVICE_HEIGHT16, 256);
}

// Ends a run opened through the function codes and resets the event and
// window-procedure state it leaves behind.
inline void EndRun()
{
    evt_SetConversationRunning(false);
    api_SetFrameConverseFlag(0);
    fld_ClearCurrent();
    u8 end[2] = {};
    api_Call(16, end);
    evt_ResetSlots();
    wp_ResetWindowProc();
}

// Creates the panel file `path` holding panel P1 of `total_height` rows and
// makes `converse` (sized here) the converse block; 0, or the failing step's
// nonzero result.
inline int StartPanelFile(const std::string& path, i16 total_height, std::vector<u8>& converse)
{
    std::vector<u8> create = ptk::OpenFileBlock(path);
    if (int rc = api_Call(24, create.data())) return rc;
    ptk::PanelDesc p;
    p.name = "P1";
    p.total_height = total_height;
    if (int rc = ptk::WriteRecord("P1", ptk::PanelBody(p))) return rc;
    converse.assign(2 + 10 + 40 + 122, 0);
    wr_i16(&converse[2], 10);
    wr_i16(&converse[4], 40);
    wr_i16(&converse[6], 122);
    return api_SetConverseBlock(converse.data());
}

// Opens a shown overlapped window `name` with a title of cols x rows cells
// (a virtual size only where virt_cols/virt_rows are above 0), makes it
// current and, when `load_p1`, names and loads panel P1 in it; syncs the
// current window handle. Its id, or 0 when a step failed.
inline i16 OpenPanelWindow(const std::string& name, i16 cols, i16 rows, i16 virt_cols = 0, i16 virt_rows = 0,
                           bool load_p1 = true)
{
    std::vector<u8> b = ptk::WindowBlock(name, cols, rows, 0, name);
    wr_i16(&b[WE_STATE + WS_TITLE_MARK], 1);
    b[WE_OPTIONS + WO_TYPE] = 'w';
    if (virt_cols > 0) wr_i16(&b[WE_STATE + WS_VIRTUAL_COLS], virt_cols);
    if (virt_rows > 0) wr_i16(&b[WE_STATE + WS_VIRTUAL_ROWS], virt_rows);
    if (api_Call(0, b.data()) != 0) return 0;
    if (wl_FindByName(ptk::N8(name).c_str()) == 0) return 0;
    i16 id = wl_CurId();
    if (load_p1) {
        memcpy(wl_CurOptions() + WO_PANEL_NAME, ptk::N8("P1").data(), 8);
        if (pnl_Load(ptk::N8("P1").c_str()) != 0) return 0;
    }
    win_SyncCurrentHwnd();
    return id;
}

// The Windows window of window `id`.
inline HWND WindowHandle(i16 id) { return (HWND)(uintptr_t)rd_u32(wl_Find(id) + WE_STATE + WS_HWND); }

}  // namespace dtk
