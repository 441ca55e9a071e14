// Boxes, lines and frames of statics, groups, repeat groups and fields drawn
// from their one-letter frame codes, rectangle fills in pixels, cells and
// nominal pixels, the two-colour gradient fill, the underline of a mnemonic
// and the alignment of the grid pattern brush with the scrolled panel.
//
// Pens and brushes come from the colour cache. The named pens: grey is code
// 5 background, white code 5 foreground, black code 4 foreground, shadow
// code 9 background, highlight code 9 foreground, face code 8 background.
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/fields/field.h"
#include "runtime/store/group.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

// Keeps a pixel coordinate inside what GDI draws reliably, so that a box of
// any size given by a caller neither wraps nor overflows.
static i32 box_ClampPixel(int64_t v)
{
    const int64_t kLimit = 0x7FFF;
    if (v > kLimit) return (i32)kLimit;
    if (v < -kLimit) return (i32)-kLimit;
    return (i32)v;
}

// The current window's scroll offsets (0 without a window).
static void box_ScrollOffsets(i32* cols, i32* rows)
{
    *cols = 0;
    *rows = 0;
    if (const u8* state = wl_CurState()) {
        *cols = rd_i16(state + WS_SCROLL_COLS);
        *rows = rd_i16(state + WS_SCROLL_ROWS);
    }
}

// Colour code 4 stands for the window's own colour.
static ColourCode box_WindowColour(ColourCode colour)
{
    if (colour == 4) {
        if (const u8* options = wl_CurOptions()) return options[WO_COLOUR];
    }
    return colour;
}

// ---------------------------------------------------------------------------
// Fills
// ---------------------------------------------------------------------------

// GdiGradientFill of gdi32, looked up once from the system directory.
typedef BOOL(WINAPI* GradientFillFn)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
static bool s_gradientLooked = false;
static GradientFillFn s_gradientFill = nullptr;

static GradientFillFn box_GradientFunction()
{
    if (!s_gradientLooked) {
        s_gradientLooked = true;
        char path[MAX_PATH];
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        static const char kName[] = "\\gdi32.dll";
        if (n > 0 && n + sizeof kName <= sizeof path) {
            memcpy(path + n, kName, sizeof kName);
            HMODULE module = LoadLibraryA(path);  // kept for the life of the process
            if (module != nullptr)
                s_gradientFill = (GradientFillFn)(void*)GetProcAddress(module, "GdiGradientFill");
        }
    }
    return s_gradientFill;
}

i16 drw_GradientFill(RECT* rect, ColourCode colour)
{
    if (rect == nullptr || engine_dc == nullptr) return 0;
    GradientFillFn fill = box_GradientFunction();
    const u8* from = fill != nullptr ? clr_GetDescriptor(colour, 'b') : nullptr;
    if (from == nullptr) {
        FillRect(engine_dc, rect, clr_GetBrush(colour, 'b'));
        return 0;
    }
    const u8* to = from + sizeof(ColourDescriptor);  // the gradient end follows the background
    TRIVERTEX v[2] = {};
    v[0].x = rect->left;
    v[0].y = rect->top;
    v[0].Red = (COLOR16)(from[4] << 8);
    v[0].Green = (COLOR16)(from[5] << 8);
    v[0].Blue = (COLOR16)(from[6] << 8);
    v[1].x = rect->right;
    v[1].y = rect->bottom;
    v[1].Red = (COLOR16)(to[4] << 8);
    v[1].Green = (COLOR16)(to[5] << 8);
    v[1].Blue = (COLOR16)(to[6] << 8);
    GRADIENT_RECT g = {0, 1};
    fill(engine_dc, v, 2, &g, 1, to[1] == 'v' ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
    return 0;
}

i16 drw_FillRect(RECT* rect, ColourCode colour)
{
    if (rect == nullptr) return 0;
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    const u8* options = wl_CurOptions();
    ColourCode window_colour = options != nullptr ? options[WO_COLOUR] : 0;
    if (colour == 4) {
        // The grid pattern: its dots and gaps take the window's colours.
        COLORREF old_text = SetTextColor(engine_dc, clr_GetColourRef(window_colour, 'f'));
        COLORREF old_back = SetBkColor(engine_dc, clr_GetColourRef(window_colour, 'b'));
        FillRect(engine_dc, rect, clr_GetBrush(4, 'b'));
        SetTextColor(engine_dc, old_text);
        SetBkColor(engine_dc, old_back);
    } else if (clr_GetColourKind(colour, 'b') == 'g') {
        // A window that paints its own gradient background needs no fill.
        bool window_paints = options != nullptr && options[WO_REPAINT_ALL] != 0 && colour == window_colour;
        if (!window_paints) drw_GradientFill(rect, colour);
    } else {
        FillRect(engine_dc, rect, clr_GetBrush(colour, 'b'));
    }
    win_ReleaseDC(got);
    return 0;
}

i16 drw_FillCellRect(i16 row, i16 row_offset, i16 col, i16 width, i16 height, ColourCode colour)
{
    if (print_mode != 0 || width <= 0 || height <= 0) return 0;
    i32 sc, sr;
    box_ScrollOffsets(&sc, &sr);
    int64_t top = (int64_t)g_units.rows(row - sr) + g_units.tenth_rows(row_offset);
    int64_t left = g_units.cols(col - sc);
    RECT r = {box_ClampPixel(left), box_ClampPixel(top), box_ClampPixel(left + g_units.tenth_cols(width)),
              box_ClampPixel(top + g_units.tenth_rows(height))};
    return drw_FillRect(&r, colour);
}

// A rectangle in nominal pixels (multiples of the window's nominal cell) as
// device pixels of the current window, one pixel wider and higher.
static RECT box_NominalRect(i16 y, i16 x, i16 width, i16 height)
{
    i32 sc, sr;
    box_ScrollOffsets(&sc, &sr);
    int64_t w8 = unit_DeviceCellWidth8(), h16 = unit_DeviceCellHeight16();
    int64_t nw8 = (int64_t)unit_CellWidth() * 8, nh16 = (int64_t)unit_CellHeight() * 16;
    int64_t top = h16 * y / nh16 - g_units.rows(sr);
    int64_t bottom = h16 * height / nh16 + top + 1;
    int64_t left = w8 * x / nw8 - g_units.cols(sc);
    int64_t right = w8 * width / nw8 + left + 1;
    RECT r = {box_ClampPixel(left), box_ClampPixel(top), box_ClampPixel(right), box_ClampPixel(bottom)};
    return r;
}

i16 drw_FillNominalRect(i16 y, i16 x, i16 width, i16 height, ColourCode colour)
{
    if (print_mode != 0 || width < 0 || height < 0) return 0;
    RECT r = box_NominalRect(y, x, width, height);
    return drw_FillRect(&r, colour);
}

i16 drw_InvalidateNominalRect(i16 y, i16 x, i16 width, i16 height)
{
    HWND window = unit_GetCurrentHwnd();
    if (window == nullptr) return 0;
    if (width == -1) {
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    if (width < 0 || height < 0) return 0;
    RECT r = box_NominalRect(y, x, width, height);
    InvalidateRect(window, &r, TRUE);
    return 0;
}

// Texts of statics are at most this long; the mnemonic index is checked
// against the text's own end, and nothing past it is read.
enum { BOX_MAX_MNEMONIC_TEXT = 32000 };

i16 drw_UnderlineChar(i16 row, i16 col, i16 index, const char* text, ColourCode colour)
{
    if (text == nullptr || index < 0) return 0;
    if ((size_t)index >= strnlen(text, BOX_MAX_MNEMONIC_TEXT)) return 0;
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    gf_SelectCurrentFont();
    i32 sc, sr;
    box_ScrollOffsets(&sc, &sr);
    SIZE before = {}, one = {};
    if (index > 0) GetTextExtentPoint32A(engine_dc, text, index, &before);
    GetTextExtentPoint32A(engine_dc, text + index, 1, &one);
    TEXTMETRICA tm = {};
    GetTextMetricsA(engine_dc, &tm);
    i32 x = g_units.cols(col - sc) + before.cx;
    i32 y = g_units.rows(row - sr) + tm.tmAscent + 1;
    HGDIOBJ old = SelectObject(engine_dc, clr_GetPen(box_WindowColour(colour), 'f'));
    POINT p[2] = {{x, y}, {x + one.cx, y}};
    Polyline(engine_dc, p, 2);
    SelectObject(engine_dc, old);
    win_ReleaseDC(got);
    return 0;
}

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------

static bool box_IsShadow(FrameCode c) { return (c >= 'a' && c <= 'e') || (c >= 'A' && c <= 'E'); }

// The shadow letter of a shadow style (its upper-case form), else 0.
static u8 box_ShadowLetter(FrameCode c)
{
    if (c >= 'a' && c <= 'e') return (u8)(c - 'a' + 'A');
    if (c >= 'A' && c <= 'E') return c;
    return 0;
}

static HPEN box_Grey() { return clr_GetPen(5, 'b'); }
static HPEN box_White() { return clr_GetPen(5, 'f'); }
static HPEN box_Black() { return clr_GetPen(4, 'f'); }
static HPEN box_Shadow() { return clr_GetPen(9, 'b'); }
static HPEN box_Highlight() { return clr_GetPen(9, 'f'); }
static HPEN box_Face() { return clr_GetPen(8, 'b'); }

static void box_Poly3(i32 x1, i32 y1, i32 x2, i32 y2, i32 x3, i32 y3)
{
    POINT p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    Polyline(engine_dc, p, 3);
}

// The window handle of the current field's control when it is a live window
// of this process; null otherwise (a stale or forged handle is never used).
static HWND box_FieldControl()
{
    if (!fld_HasCurrent()) return nullptr;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (control == nullptr || !IsWindow(control)) return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(control, &process);
    return process == GetCurrentProcessId() ? control : nullptr;
}

// The pixel rectangle of a box and its frame code as drawn (the full 3D look
// turns some codes into others). False when nothing is to be drawn.
struct BoxGeometry {
    RECT rect;
    FrameCode code;
};

// An 'R' repeat-group box drawn as a bevel reaches around the group's one
// scroll-bar field: its right edge to 2 pixels past a vertical bar, or its
// bottom edge past a horizontal one. The engine keeps no current repeat-group
// record yet, so no group has such a field and the box keeps its own edges.
static void box_ExtendToScrollBar(int64_t* right, int64_t* bottom)
{
    assert(right != nullptr && bottom != nullptr);
}

static bool box_Geometry(i16 row, i16 col, i16 width, i16 height, FrameCode code, BoxGeometry* out)
{
    i32 adj_left = 0, adj_top = 0, adj_right = 0, adj_bottom = 0;
    i32 level = ctl_Get3DLevel();
    i32 combo = win_GetComboHeight();
    i32 cell_h = unit_CellHeight();
    bool combo_rule = false;  // the bottom is the combo height below the top
    i32 combo_extra = 0;
    bool control_size = false;  // the control's own size replaces the given one
    i32 control_w = 0, control_h = 0;
    FrameCode drawn = code;

    if (code == 'S' || code == 'T') {
        HWND control = box_FieldControl();
        if (control == nullptr) return false;
        RECT wr = {};
        GetWindowRect(control, &wr);
        control_w = wr.right - wr.left;
        control_h = wr.bottom - wr.top;
        adj_bottom = control_h - 2;
        adj_right = control_w - 2;
        char kind = fld_CurKind();
        if (kind == FK_EDIT) {
            if (height == 0) height = (i16)(192 / cell_h);
            adj_left = -2;
            adj_top = code == 'T' ? -2 : -3;
            adj_bottom = control_h + 4;
            adj_right = control_w + 4;
        } else if (kind == FK_COMBO) {
            return false;
        } else if (kind == FK_LIST) {
            adj_left = -2;
            if (code == 'T') {
                adj_top = -1;
                if (combo != 0) adj_left = -1;
            } else {
                adj_top = -2;
            }
            adj_bottom = control_h + 4;
            adj_right = control_w + 4;
        }
        control_size = true;
    } else if (code == 'f') {
        adj_left = adj_top = -1;
        adj_right = adj_bottom = 2;
    } else if (code == 'R' || code == 'Q' || code == 'g' || code == 'h' || code == 'Z' || code == 'P' ||
               box_IsShadow(code)) {
        i32 cw = g_units.cols(1), ch = g_units.rows(1);
        adj_left = cw / 2 - cw;
        adj_top = ch / 2 - ch;
        adj_right = cw + 1;
        adj_bottom = ch + 1;
        if (level == 2 && code == 'R') drawn = 'P';
        if (level == 2 && code == 'Q') drawn = 'd';
    } else if (code == 'l' || code == 'L' || code == 'F') {
        if (height == 0) {
            height = (i16)(240 / cell_h);
            if (combo != 0) combo_rule = true;
        }
        if (level == 2 && code == 'l') drawn = 'P';
    } else if (code == '3' || code == 't') {
        if (height == 0) {
            height = (i16)(160 / cell_h);
            if (code == 't' && combo != 0) {
                combo_rule = true;
                combo_extra = 2;
            }
        }
        i32 in = -2, out = code == 't' ? 4 : 5;
        adj_left = adj_top = in;
        adj_right = adj_bottom = out;
        if (print_mode != 0) {
            adj_left = dc_Scale96X((i16)in);
            adj_top = dc_Scale96Y((i16)in);
            adj_right = dc_Scale96X((i16)out);
            adj_bottom = dc_Scale96Y((i16)out);
        }
    }

    i32 sc, sr;
    box_ScrollOffsets(&sc, &sr);
    int64_t given_w = g_units.tenth_cols(width), given_h = g_units.tenth_rows(height);
    if (control_size) {
        adj_bottom -= (i32)given_h;
        adj_right -= (i32)given_w;
    }
    int64_t top = (int64_t)g_units.rows(row - sr) + adj_top;
    int64_t bottom = top + given_h + adj_bottom;
    int64_t left = (int64_t)g_units.cols(col - sc) + adj_left;
    int64_t right = left + given_w + adj_right;
    if (combo_rule) bottom = top + combo + combo_extra;
    if (code == 'R' && drawn == 'P') box_ExtendToScrollBar(&right, &bottom);
    if (code == 'T' && combo != 0 && fld_HasCurrent() && fld_Num(FN_HEIGHT) == 0) bottom = top + combo + 2;

    out->rect.left = box_ClampPixel(left);
    out->rect.top = box_ClampPixel(top);
    out->rect.right = box_ClampPixel(right);
    out->rect.bottom = box_ClampPixel(bottom);
    out->code = drawn;
    return out->rect.right > out->rect.left && out->rect.bottom > out->rect.top;
}

// Fills a rectangle with the colour's gradient or background brush; nothing
// for the transparent brush.
static void box_Fill(const RECT& r, ColourCode fill)
{
    RECT copy = r;
    if (clr_GetColourKind(fill, 'b') == 'g') {
        drw_GradientFill(&copy, fill);
        return;
    }
    HBRUSH brush = clr_GetBrush(fill, 'b');
    if (brush == nullptr || brush == wp_GetTransparentBrush() || brush == clr_GetNullBrush()) return;
    FillRect(engine_dc, &copy, brush);
}

// The outline of the outline styles: brush, pen, optional inner bevel, the
// gradient first, then the rectangle or rounded rectangle.
static void box_DrawOutline(RECT r, FrameCode code, ColourCode fill)
{
    u8 shadow = box_ShadowLetter(code);
    HBRUSH hollow = wp_GetTransparentBrush();
    if (hollow == nullptr) hollow = clr_GetNullBrush();
    HBRUSH brush = (fill == 0 || code == 'L') ? hollow : clr_GetBrush(fill, 'b');
    HPEN pen;
    if (shadow == 'D' || code == 'E') pen = box_Shadow();
    else if (code == 'e') pen = box_Highlight();
    else if ((code == 'L' || code == 'a' || code == 'A' || code == 'g') && fill != 0) pen = clr_GetPen(fill, 'f');
    else if (code == 'f' || code == 'F' || code == 'h' || code == 'Z') pen = clr_GetThemeBorderPen(unit_GetCurrentHwnd());
    else pen = box_Black();
    if (shadow == 'D' || shadow == 'E') {
        r.right -= 1;
        r.bottom -= 1;
    }
    HGDIOBJ old_pen = GetCurrentObject(engine_dc, OBJ_PEN);
    HGDIOBJ old_brush = GetCurrentObject(engine_dc, OBJ_BRUSH);
    bool bevel = code == 'D' || code == 'E';
    if (bevel) {
        SelectObject(engine_dc, code == 'D' ? box_Black() : box_Highlight());
        box_Poly3(r.left, r.bottom - 1, r.left, r.top, r.right, r.top);
        box_Poly3(r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 2, r.right - 2, r.top + 1);
        r.left += 1;
        r.top += 1;
    }
    i32 radius = (code == 'g' || code == 'h') ? g_units.tenth_cols(100 / unit_CellWidth()) : 0;
    if (fill != 0 && clr_GetColourKind(fill, 'b') == 'g') {
        RECT g = r;
        if (code == 'g') {
            HRGN region = CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, radius, 1);
            if (region != nullptr) {
                SelectClipRgn(engine_dc, region);
                drw_GradientFill(&g, fill);
                dc_SelectClip(nullptr);
                DeleteObject(region);
            }
        } else {
            drw_GradientFill(&g, fill);
        }
        brush = hollow;
    }
    SelectObject(engine_dc, pen);
    SelectObject(engine_dc, brush != nullptr ? brush : hollow);
    if (code == 'g' || code == 'h') RoundRect(engine_dc, r.left, r.top, r.right, r.bottom, radius, radius);
    else Rectangle(engine_dc, r.left, r.top, r.right, r.bottom);
    SelectObject(engine_dc, old_brush);
    SelectObject(engine_dc, old_pen);
}

// The two three-dimensional edges of '3', 'S', 't', 'T', 'P' and the shadow
// styles other than 'a'.
static void box_Draw3DLines(const RECT& rect, FrameCode code, ColourCode fill)
{
    u8 shadow = box_ShadowLetter(code);
    i32 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (shadow == 'D' || shadow == 'E') {
        r -= 1;  // as the outline left it
        b -= 1;
    }
    bool double_line = shadow == 'B' || shadow == 'C' || code == 'P';
    HGDIOBJ old_pen = GetCurrentObject(engine_dc, OBJ_PEN);

    HPEN first;
    if (code == '3') first = box_Grey();
    else if (code == 'P') first = box_Shadow();
    else if (shadow == 'B' || shadow == 'D') first = box_Highlight();
    else if (code == 'A' && fill != 0) first = clr_GetPen(fill, 'f');
    else if (code == 't' || code == 'T' || code == 'E' || shadow == 'A') first = box_Black();
    else first = box_Shadow();
    SelectObject(engine_dc, first);
    POINT p[3];
    if (double_line) {
        p[0] = {l, b - 2}, p[1] = {l, t}, p[2] = {r - 1, t};
    } else if (code == 'D' || code == 'E') {
        p[0] = {l + 2, b - 3}, p[1] = {l + 2, t + 2}, p[2] = {r - 2, t + 2};
    } else {
        i32 end = (code == 't' || code == 'T' || shadow == 'A') ? r - 2 : r - 1;
        p[0] = {l + 1, b - 2}, p[1] = {l + 1, t + 1}, p[2] = {end, t + 1};
    }
    Polyline(engine_dc, p, 3);
    if (double_line) {
        if (code == 'P') SelectObject(engine_dc, box_Black());
        box_Poly3(p[0].x + 1, p[0].y - 1, p[1].x + 1, p[1].y + 1, p[2].x - 1, p[2].y + 1);
    }

    HPEN second;
    if (code == '3' || code == 't' || code == 'T') second = box_White();
    else if (code == 'e' || shadow == 'B') second = box_Shadow();
    else if (code == 'A' && fill != 0) second = clr_GetPen(fill, 'f');
    else if (code == 'E' || code == 'A') second = box_Black();
    else second = box_Highlight();
    SelectObject(engine_dc, second);
    if (double_line) {
        p[0] = {l, b - 1}, p[1] = {r - 1, b - 1}, p[2] = {r - 1, t - 1};
    } else if (shadow == 'D' || shadow == 'E') {
        p[0] = {l, b}, p[1] = {r, b}, p[2] = {r, t - 1};
    } else {
        i32 end = (code == 't' || code == 'T' || shadow != 0) ? t : t + 1;
        p[0] = {l + 1, b - 2}, p[1] = {r - 2, b - 2}, p[2] = {r - 2, end};
    }
    Polyline(engine_dc, p, 3);
    if (double_line) {
        if (code == 'P') SelectObject(engine_dc, box_Face());
        box_Poly3(p[0].x + 1, p[0].y - 1, p[1].x - 1, p[1].y - 1, p[2].x - 1, p[2].y + 1);
    }
    SelectObject(engine_dc, old_pen);
}

i16 drw_DrawBox(i16 row, i16 col, i16 width, i16 height, FrameCode frame, FrameCode erase_frame, ColourCode colour)
{
    // The print preview's hidden group has no frame on paper or in the preview.
    if (frame == 'Q' && grp_CurNumeric() != nullptr && rd_i16(grp_CurNumeric()) == 999) {
        const u8* options = wl_CurOptions();
        if (print_mode != 0 || (options != nullptr && memcmp(options + WO_WINDOW_NAME, "$$WTNPVW", 8) == 0))
            return 0;
    }
    bool erase = false;
    if (frame == 0 && (erase_frame != 0 || colour == 0)) {
        frame = erase_frame;
        erase = true;
    }
    BoxGeometry box;
    if (!box_Geometry(row, col, width, height, frame, &box)) return 0;
    if (erase) {
        HWND window = unit_GetCurrentHwnd();
        if (window != nullptr) InvalidateRect(window, &box.rect, TRUE);
        return 0;
    }
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return win_ReleaseDC(got);
    FrameCode code = box.code;
    u8 shadow = box_ShadowLetter(code);
    bool fill_style = code == 't' || code == 'T' || code == 'P' || code == 0 || shadow == 'B' || shadow == 'C';
    if (fill_style) {
        if (colour != 0) {
            RECT inner = box.rect;
            if (code != 0) InflateRect(&inner, -1, -1);
            if (inner.right > inner.left && inner.bottom > inner.top) box_Fill(inner, colour);
        }
    } else {
        box_DrawOutline(box.rect, code, colour);
    }
    bool lines = code == '3' || code == 'S' || code == 't' || code == 'T' || code == 'P' || (shadow != 0 && code != 'a');
    if (lines) box_Draw3DLines(box.rect, code, colour);
    win_ReleaseDC(got);
    return 0;
}

i16 drw_AlignBrushOrigin(HBRUSH brush)
{
    if (engine_dc == nullptr) return 0;
    i32 dx = 0, dy = 0;
    if (const u8* state = wl_CurState()) {
        dx = g_units.cols(rd_i16(state + WS_SCROLL_COLS)) % 8;
        dy = g_units.rows(rd_i16(state + WS_SCROLL_ROWS)) % 8;
    }
    POINT origin = {};
    GetViewportOrgEx(engine_dc, &origin);
    if (brush != nullptr) UnrealizeObject(brush);
    SetBrushOrgEx(engine_dc, origin.x - dx, origin.y - dy, nullptr);
    return 0;
}
