// Cell lines and line characters, group box titles, the focus mark of the
// current field, inverted rectangles and the measuring of static texts.
//
// Panels made for character screens draw boxes with the code-page-437 line
// characters 176..223; those statics are drawn here as real lines through the
// middle of their cells. Every operation draws on the current window's DC
// (taken with win_GetDC unless one is held) at cell positions less the
// window's scroll offsets.
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/units.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"

// Shapes of the line characters, by code - 176.
enum LineCharShape : u8 {
    LCS_LEFT_DOWN = 0,   // corner from the left edge to the bottom edge
    LCS_RIGHT_DOWN = 1,  // corner from the right edge to the bottom edge
    LCS_UP_RIGHT = 2,    // corner from the top edge to the right edge
    LCS_LEFT_UP = 3,     // corner from the left edge to the top edge
    LCS_CROSS = 4,
    LCS_TEE_DOWN = 5,    // horizontal with a branch down
    LCS_HORIZONTAL = 6,
    LCS_TEE_LEFT = 7,    // vertical with a branch left
    LCS_TEE_RIGHT = 8,   // vertical with a branch right
    LCS_TEE_UP = 9,      // horizontal with a branch up
    LCS_VERTICAL = 10,
};

// Single and double lines draw alike; shades and blocks draw as lines.
static const u8 kLineShapes[48] = {
    10, 10, 10, 10, 7,  7,  7,  0,  // 176..183
    0,  7,  10, 0,  3,  3,  3,  0,  // 184..191
    2,  9,  5,  8,  6,  4,  8,  8,  // 192..199
    2,  1,  9,  5,  8,  6,  4,  9,  // 200..207
    9,  5,  5,  2,  2,  1,  1,  4,  // 208..215
    4,  3,  1,  10, 6,  10, 10, 6,  // 216..223
};

u8 dc_LineCharShape(u8 ch)
{
    if (ch < 176 || ch > 223) ch = 176;
    return kLineShapes[ch - 176];
}

// The current window's scroll offsets (0 without a window).
static void ln_ScrollOffsets(i32* cols, i32* rows)
{
    *cols = 0;
    *rows = 0;
    if (const u8* state = wl_CurState()) {
        *cols = rd_i16(state + WS_SCROLL_COLS);
        *rows = rd_i16(state + WS_SCROLL_ROWS);
    }
}

// The top-left pixel of a cell of the current window.
static void ln_CellOrigin(i32 row, i32 col, i32* x, i32* y)
{
    i32 sc, sr;
    ln_ScrollOffsets(&sc, &sr);
    *x = g_units.cols(col - sc);
    *y = g_units.rows(row - sr);
}

// Colour code 4 stands for the window's own colour.
static ColourCode ln_WindowColour(ColourCode colour)
{
    if (colour == 4) {
        if (const u8* options = wl_CurOptions()) return options[WO_COLOUR];
    }
    return colour;
}

static void ln_Line(i32 x1, i32 y1, i32 x2, i32 y2)
{
    POINT p[2] = {{x1, y1}, {x2, y2}};
    Polyline(engine_dc, p, 2);
}

static void ln_Line3(i32 x1, i32 y1, i32 x2, i32 y2, i32 x3, i32 y3)
{
    POINT p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    Polyline(engine_dc, p, 3);
}

// One straight line from (x, y) of `length` pixels down (vertical) or to the
// right; with shade in the full 3D look a background line of code 9 one pixel
// before it and the foreground line of code 9 in its place.
static i16 ln_DrawCellLine(i32 x, i32 y, i32 length, bool vertical, ColourCode colour, i16 shade)
{
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    HGDIOBJ old_pen = GetCurrentObject(engine_dc, OBJ_PEN);
    i32 dx = vertical ? 0 : length, dy = vertical ? length : 0;
    if (shade != 0 && ctl_Get3DLevel() == 2) {
        SelectObject(engine_dc, clr_GetPen(9, 'b'));
        if (vertical) ln_Line(x - 1, y, x - 1 + dx, y + dy);
        else ln_Line(x, y - 1, x + dx, y - 1 + dy);
        SelectObject(engine_dc, clr_GetPen(9, 'f'));
    } else {
        SelectObject(engine_dc, clr_GetPen(ln_WindowColour(colour), 'f'));
    }
    ln_Line(x, y, x + dx, y + dy);
    SelectObject(engine_dc, old_pen);
    win_ReleaseDC(got);
    return 0;
}

i16 dc_DrawVerticalLine(i16 row, i16 col, i16 length, ColourCode colour, i16 shade)
{
    i32 x0, y0;
    ln_CellOrigin(row, col, &x0, &y0);
    i32 cw = g_units.cols(1);
    return ln_DrawCellLine(x0 + cw / 2, y0, g_units.tenth_rows(length), true, colour, shade);
}

i16 dc_DrawHorizontalLine(i16 row, i16 col, i16 length, ColourCode colour, i16 shade)
{
    i32 x0, y0;
    ln_CellOrigin(row, col, &x0, &y0);
    i32 ch = g_units.rows(1);
    return ln_DrawCellLine(x0, y0 + ch / 2, g_units.tenth_cols(length), false, colour, shade);
}

// The shade flag is not looked at: line characters are drawn in their colour.
i16 dc_DrawLineChar(i16 row, i16 col, u8 ch, ColourCode colour, i16)
{
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    u8 shape = dc_LineCharShape(ch);
    i32 x0, y0;
    ln_CellOrigin(row, col, &x0, &y0);
    i32 cw = g_units.cols(1), chh = g_units.rows(1);
    i32 left = x0;
    i32 right = x0 + cw - (shape == LCS_RIGHT_DOWN ? 1 : 0);
    i32 cx = x0 + cw / 2, cy = y0 + chh / 2;
    i32 bottom = y0 + chh;
    i32 top = y0 - ((shape == LCS_LEFT_UP || shape == LCS_TEE_UP) ? 1 : 0);

    HGDIOBJ old_pen = SelectObject(engine_dc, clr_GetPen(ln_WindowColour(colour), 'f'));
    switch (shape) {
    case LCS_LEFT_DOWN: ln_Line3(left, cy, cx, cy, cx, bottom); break;
    case LCS_RIGHT_DOWN: ln_Line3(right, cy, cx, cy, cx, bottom); break;
    case LCS_UP_RIGHT: ln_Line3(cx, top, cx, cy, right, cy); break;
    case LCS_LEFT_UP: ln_Line3(left, cy, cx, cy, cx, top); break;
    case LCS_CROSS:
        ln_Line(left, cy, right, cy);
        ln_Line(cx, top, cx, bottom);
        break;
    case LCS_TEE_DOWN:
        ln_Line(left, cy, right, cy);
        ln_Line(cx, cy, cx, bottom);
        break;
    case LCS_TEE_UP:
        ln_Line(left, cy, right, cy);
        ln_Line(cx, cy, cx, top);
        break;
    case LCS_TEE_LEFT:
        ln_Line(cx, top, cx, bottom);
        ln_Line(left, cy, cx, cy);
        break;
    case LCS_TEE_RIGHT:
        ln_Line(cx, top, cx, bottom);
        ln_Line(cx, cy, right, cy);
        break;
    case LCS_HORIZONTAL: ln_Line(left, cy, right, cy); break;
    default: ln_Line(cx, top, cx, bottom); break;
    }
    SelectObject(engine_dc, old_pen);
    win_ReleaseDC(got);
    return 0;
}

// ---------------------------------------------------------------------------
// Group box titles
// ---------------------------------------------------------------------------

// Characters of a title as UTF-16 in the engine's code page.
static std::vector<WCHAR> ln_Wide(const char* text, i16 length)
{
    std::vector<WCHAR> wide;
    if (text == nullptr || length <= 0) return wide;
    UINT code_page = (cfg_GetCharConversionMode() & 0x20) ? CP_UTF8 : CP_ACP;
    wide.resize((size_t)length + 1, 0);
    int n = MultiByteToWideChar(code_page, 0, text, length, wide.data(), length);
    wide.resize(n > 0 ? (size_t)n : 0);
    return wide;
}

// The title rectangle: the text measured in the current font, placed on the
// frame line by the frame code.
i16 dc_DrawBoxTitle(i16 row, i16 col, const char* text, i16 length, FrameCode frame, FrameCode erase_frame)
{
    if (text == nullptr || length <= 0) return 0;
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    gf_SelectCurrentFont();
    i16 n = ut_TrimmedLength(text, length);
    std::vector<WCHAR> wide = ln_Wide(text, n);
    SIZE size = {};
    if (!wide.empty()) GetTextExtentPoint32W(engine_dc, wide.data(), (int)wide.size(), &size);

    i32 x0, y0;
    ln_CellOrigin(row, col, &x0, &y0);
    i32 cw = g_units.cols(1), ch = g_units.rows(1);
    i32 dx = 8 + cw / 2 - cw;
    FrameCode code = frame != 0 ? frame : erase_frame;
    i32 dy;
    if (code == 'R') dy = ch / 2 - ch - size.cy / 2;
    else if ((code >= 'a' && code <= 'e') || (code >= 'A' && code <= 'E')) dy = 0;
    else if (code == '3') dy = -size.cy - 2;
    else dy = -size.cy - 1;
    RECT r;
    r.left = x0 + dx;
    r.top = y0 + dy;
    r.right = r.left + size.cx + 4;
    r.bottom = r.top + size.cy;

    if (frame == 0) {
        InvalidateRect(unit_GetCurrentHwnd(), &r, TRUE);
    } else if (!wide.empty()) {
        ColourCode colour = 0;
        if (const u8* attributes = pnl_CurAttributes()) colour = attributes[offsetof(PanelHeaderAttributes, panel_colour)];
        colour = ln_WindowColour(colour);
        COLORREF old_text = SetTextColor(engine_dc, clr_GetColourRef(colour, 'f'));
        COLORREF old_back = SetBkColor(engine_dc, clr_GetColourRef(colour, 'b'));
        ExtTextOutW(engine_dc, r.left + 2, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, wide.data(), (UINT)wide.size(),
                    nullptr);
        SetTextColor(engine_dc, old_text);
        SetBkColor(engine_dc, old_back);
    }
    win_ReleaseDC(got);
    return 0;
}

// ---------------------------------------------------------------------------
// Inverted rectangles and the focus mark
// ---------------------------------------------------------------------------

// Keeps a pixel coordinate inside what GDI draws reliably.
static i32 ln_ClampPixel(int64_t v)
{
    const int64_t kLimit = 0x7FFF;
    if (v > kLimit) return (i32)kLimit;
    if (v < -kLimit) return (i32)-kLimit;
    return (i32)v;
}

// Inverts a pixel rectangle under R2_NOT with the given pen and brush; an
// empty or negative rectangle inverts nothing. Pen, brush and raster
// operation of the DC are put back.
static void ln_InvertPixels(int64_t left, int64_t top, int64_t right, int64_t bottom, HPEN pen, HBRUSH brush)
{
    if (engine_dc == nullptr || right <= left || bottom <= top) return;
    int old_rop = SetROP2(engine_dc, R2_NOT);
    HGDIOBJ old_pen = SelectObject(engine_dc, pen);
    HGDIOBJ old_brush = SelectObject(engine_dc, brush);
    Rectangle(engine_dc, ln_ClampPixel(left), ln_ClampPixel(top), ln_ClampPixel(right), ln_ClampPixel(bottom));
    SelectObject(engine_dc, old_brush);
    SelectObject(engine_dc, old_pen);
    SetROP2(engine_dc, old_rop);
}

i16 dc_InvertRect(i16 row, i16 col, i16 width, i16 height)
{
    if (width <= 0 || height <= 0) return 0;
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    i32 x0, y0;
    ln_CellOrigin(row, col, &x0, &y0);
    int64_t right = (int64_t)x0 + g_units.tenth_cols(width);
    int64_t bottom = (int64_t)y0 + g_units.tenth_rows(height);
    ln_InvertPixels(x0, y0, right, bottom, (HPEN)GetStockObject(BLACK_PEN), (HBRUSH)GetStockObject(BLACK_BRUSH));
    win_ReleaseDC(got);
    return 0;
}

// The window on which the focus mark was drawn last.
static HWND s_focusWindow = nullptr;

enum { FOCUS_DRAWN = 1, FOCUS_REMOVED = 2 };

// Draws the mark of the current field once: a themed field's control is
// invalidated; else a 3-pixel outline 2 pixels outside the field is inverted.
static void ln_DrawFocusMark()
{
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (fld_Chr(FC_BORDER_TYPE) == 'd' && fld_Chr(FC_USAGE_OPTION) == 'w' && cfg_GetVisualStylesFlag() != 0 &&
        wu_ThemeRequest(control, nullptr, 0, 0, 0, 0, 7, nullptr) != 0) {
        if (control != nullptr && IsWindow(control) && GetCapture() != control) InvalidateRect(control, nullptr, TRUE);
        return;
    }
    i32 panel_row = 0, panel_col = 0;
    if (const u8* geometry = pnl_CurGeometry()) {
        panel_row = rd_i16(geometry + offsetof(PanelHeaderGeometry, row));
        panel_col = rd_i16(geometry + offsetof(PanelHeaderGeometry, column));
    }
    i32 x0, y0;
    ln_CellOrigin(panel_row + fld_Num(FN_ROW), panel_col + fld_Num(FN_COLUMN), &x0, &y0);
    i16 height = fld_Num(FN_HEIGHT);
    if (height <= 0) height = 10;  // the default height is one row
    int64_t left = (int64_t)x0 - 2, top = (int64_t)y0 - 2;
    int64_t right = left + g_units.tenth_cols(fld_Num(FN_WIDTH)) + 4;
    int64_t bottom = top + g_units.tenth_rows(height) + 4;
    i16 got = win_GetDC();
    if (engine_dc == nullptr) {
        win_ReleaseDC(got);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    HBRUSH hollow = wp_GetTransparentBrush();
    if (hollow == nullptr) hollow = (HBRUSH)GetStockObject(NULL_BRUSH);
    ln_InvertPixels(left, top, right, bottom, pen != nullptr ? pen : (HPEN)GetStockObject(BLACK_PEN), hollow);
    if (pen != nullptr) DeleteObject(pen);
    win_ReleaseDC(got);
}

i16 dc_ToggleFocusFrame()
{
    if (!fld_HasCurrent() || fld_Chr(FC_CURSOR_SHOW) == 'n') return 0;
    u8 state = mou_FocusFrameState();
    u8 flipped = (u8)(state ^ FOCUS_DRAWN);
    if ((flipped & FOCUS_DRAWN) == 0 && (state & FOCUS_REMOVED) != 0) {
        mou_SetFocusFrameState(0);  // already gone with its window's focus
        return 0;
    }
    mou_SetFocusFrameState(flipped);
    ln_DrawFocusMark();
    s_focusWindow = unit_GetCurrentHwnd();
    return 0;
}

i16 dc_RefreshFocusFrame(HWND window, i16 kind)
{
    if (window == nullptr || window != s_focusWindow) return 0;
    u8 state = mou_FocusFrameState();
    if (kind == 1) {
        if (state == (FOCUS_DRAWN | FOCUS_REMOVED)) {
            mou_SetFocusFrameState(0);
            dc_ToggleFocusFrame();
        }
    } else if (kind == 2) {
        if (state == FOCUS_DRAWN) {
            mou_SetFocusFrameState(0);  // the repaint erased it
            dc_ToggleFocusFrame();
        }
    } else if (state == FOCUS_DRAWN) {
        dc_ToggleFocusFrame();
        mou_SetFocusFrameState(FOCUS_DRAWN | FOCUS_REMOVED);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Measuring texts
// ---------------------------------------------------------------------------

// Runs the measuring on the desktop's DC with font_id selected; the current
// DC, and the font of the desktop's DC, are put back afterwards.
struct MeasureDC {
    HDC saved;
    HDC desktop;
    HGDIOBJ old_font;
};

static bool ln_BeginMeasure(MeasureDC* m, i16 font_id)
{
    m->saved = engine_dc;
    m->desktop = GetDC(nullptr);
    if (m->desktop == nullptr) return false;
    m->old_font = GetCurrentObject(m->desktop, OBJ_FONT);
    engine_dc = m->desktop;
    fnt_SelectFont(font_id);
    gf_SelectCurrentFont();
    return true;
}

static void ln_EndMeasure(MeasureDC* m)
{
    if (m->old_font != nullptr) SelectObject(m->desktop, m->old_font);
    ReleaseDC(nullptr, m->desktop);
    engine_dc = m->saved;
}

static i16 ln_Clamp16(int64_t v)
{
    if (v > SHRT_MAX) return SHRT_MAX;
    if (v < 0) return 0;
    return (i16)v;
}

i16 dc_MeasureTextWidth(const char* text, i16 length, i16 font_id)
{
    if (text == nullptr || length <= 0) return 1;
    MeasureDC m;
    if (!ln_BeginMeasure(&m, font_id)) return 1;
    i32 pixels = ctl_MeasureTextWidth(text, length);
    i32 w8 = unit_DeviceCellWidth8();
    ln_EndMeasure(&m);
    return ln_Clamp16((int64_t)pixels * 80 / w8 + 1);
}

i16 dc_MeasureTextHeight(const char* text, i16 length, i16 font_id, i16 width)
{
    if (text == nullptr || length <= 0) return 1;
    MeasureDC m;
    if (!ln_BeginMeasure(&m, font_id)) return 1;
    std::vector<WCHAR> wide = ln_Wide(text, length);
    RECT r = {0, 0, width > 0 ? g_units.tenth_cols(width) : 0, 0};
    if (!wide.empty()) DrawTextW(engine_dc, wide.data(), (int)wide.size(), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    i32 h16 = unit_DeviceCellHeight16();
    ln_EndMeasure(&m);
    return ln_Clamp16((int64_t)(r.bottom - r.top) * 160 / h16 + 1);
}
