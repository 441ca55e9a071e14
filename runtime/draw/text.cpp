// Text items, rich text and the caret of engine-drawn
// entry fields.
//
// A text item is placed in a rectangle given in cells of the current window
// (tenths for its size), converted to UTF-16, inset inside its frame,
// aligned and written clipped to the rectangle: in one line, word-wrapped,
// or as rich text whose inline escapes switch font and colour and break
// lines. Everything draws on the engine's current DC.
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/fields/field.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/statics.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

i16 AlignLetter = 0;
PartialText partial_text = {0, 0, 0, 0};
u8 InputRepaintFlag = 0;

void drw_SetInputRepaintFlag(u8 flag) { InputRepaintFlag = flag; }

enum {
    TXT_MAX_WIDE = 32000,   // conversion buffer of a text item
    TXT_MAX_ADVANCES = 500, // letter-spacing advance arrays
    TXT_MAX_CARET = 500,    // characters measured for a caret
    TXT_MAX_STYLE_NAME = 31,
    TXT_TRANSPARENT_COLOUR = 10,
};

// Horizontal text shift (pixels) set by the last caret placement of an
// aligned entry field.
static i16 s_textShift = 0;
// 0 drawing, 1 measuring, 2 drawing an aligned rich-text line after its
// measurement.
static i16 s_pass = 0;
// Size of a rich text found by a measuring pass (pixels).
static i32 s_measuredWidth = 0;
static i32 s_measuredHeight = 0;

static CaretPlace s_caret = {nullptr, 0, 0, 0, 0, -1};

static WCHAR s_wide[TXT_MAX_WIDE];
static i32 s_advances[TXT_MAX_ADVANCES];

// ---------------------------------------------------------------------------
// Helpers

// Converts length bytes of text into out (room characters) as UTF-8 when
// the ?IBM conversion mode says so, else from the ANSI code page. 0 when the
// text is empty or does not fit.
static int txt_ToWide(const char* text, int length, WCHAR* out, int room)
{
    if (text == nullptr || length <= 0) return 0;
    UINT cp = (cfg_GetCharConversionMode() & 0x20) ? CP_UTF8 : CP_ACP;
    int need = MultiByteToWideChar(cp, 0, text, length, nullptr, 0);
    if (need <= 0 || need > room) return 0;
    return MultiByteToWideChar(cp, 0, text, length, out, room);
}

static SIZE txt_Extent(const WCHAR* text, int n)
{
    SIZE size = {0, 0};
    if (engine_dc != nullptr && n > 0) GetTextExtentPoint32W(engine_dc, text, n, &size);
    if (engine_dc != nullptr && n <= 0) {
        GetTextExtentPoint32W(engine_dc, L"x", 1, &size);
        size.cx = 0;
    }
    return size;
}

static i32 txt_CharHeight(const WCHAR* sample) { return txt_Extent(sample, 1).cy; }

// The current font's letter spacing in thousandths of a pixel.
static i32 txt_Spacing()
{
    if (g_font.key == nullptr || g_font.key_length < FK_SPACING + 2) return 0;
    return rd_i16(g_font.key + FK_SPACING);
}

static bool txt_Full3D() { return ctl_Get3DLevel() == 2; }

static i16 txt_ScrollCols()
{
    const u8* s = wl_CurState();
    return s != nullptr ? rd_i16(s + WS_SCROLL_COLS) : (i16)0;
}

static i16 txt_ScrollRows()
{
    const u8* s = wl_CurState();
    return s != nullptr ? rd_i16(s + WS_SCROLL_ROWS) : (i16)0;
}

static bool txt_CoordOk(int64_t v) { return v >= -32768 && v <= 32767; }

// ---------------------------------------------------------------------------
// Letter spacing

i16 drw_BuildSpacingAdvances(const WCHAR* text, i16 n, i32** advances, i16* carry)
{
    assert(advances != nullptr);
    i32 f = txt_Spacing() % 1000;
    if (text == nullptr || n <= 0 || n > TXT_MAX_ADVANCES || f <= 0 || *advances == nullptr ||
        engine_dc == nullptr) {
        *advances = nullptr;
        return 0;
    }
    i32* array = *advances;
    GCP_RESULTSW results = {};
    results.lStructSize = sizeof(results);
    results.lpDx = reinterpret_cast<int*>(array);
    results.nGlyphs = TXT_MAX_ADVANCES;
    static_assert(sizeof(int) == sizeof(i32), "advances are ints");
    if (GetCharacterPlacementW(engine_dc, text, n, 0, &results, 0) == 0) {
        *advances = nullptr;
        return 0;
    }
    // The widened characters lie every f tenths of a character; a carried
    // index continues the series of an earlier segment of the same line.
    i32 first = f / 10 - 1;
    i32 shift = (carry != nullptr && *carry >= 0) ? *carry - first : 0;
    i32 index = first + shift;
    for (i32 k = 2; index < n; ++k) {
        // Remainders below 10 put the first widened character before the
        // text: such indexes are skipped.
        if (index >= 0) array[index] += 1;
        index = (k * f) / 10 - 1 + shift;
    }
    if (carry != nullptr) *carry = (i16)(index - n);
    return 0;
}

// ---------------------------------------------------------------------------
// Alignment

i16 drw_AlignTextOffset(const WCHAR** text, i16* count, i16 width)
{
    assert(text != nullptr && count != nullptr);
    const WCHAR* p = *text;
    i16 n = *count;
    if (p == nullptr || n < 0) n = 0;
    while (n > 0 && *p == L' ') {
        ++p;
        --n;
    }
    while (n > 0 && (p[n - 1] == L' ' || p[n - 1] == 0)) --n;
    *text = p;
    *count = n;
    i32 extent = txt_Extent(p, n).cx;
    i32 offset = 0;
    if (AlignLetter == 'r') offset = width - extent;
    else if (AlignLetter == 'c' || AlignLetter == 'v') offset = (width - extent) / 2;
    if (s_textShift != 0) offset += s_textShift;
    return (i16)offset;
}

i16 drw_GetTextShift(i16 reset)
{
    if (reset != 0) s_textShift = 0;
    return s_textShift;
}

// ---------------------------------------------------------------------------
// Rich text

struct RichState {
    i16 font;         // font id in force (0 = the base font)
    COLORREF colour;  // text colour
    HBRUSH back;      // segment background; null = none
    WCHAR escape;
    i32 line_height;
    i16 carry;        // letter-spacing carry of the line
    bool line_start;  // a new line with nothing output on it yet
};

struct RichLayout {
    const WCHAR* text;
    int n;
    RECT rect;
    i16 base_font;
    COLORREF base_colour;
    i32 first_y;
    i32 reference_total;  // print mode with font option 8: summed line heights
    bool reference_lines;
};

static void rt_SelectFont(i16 id, i16 base)
{
    if (print_mode != 0) dc_FitPrinterFont(1);
    fnt_SelectFont(id == 0 ? base : id);
    gf_SelectCurrentFont();
    if (print_mode != 0) dc_FitPrinterFont(0);
}

static void rt_Restore(const RichState& saved, RichState* st, const RichLayout& lay)
{
    if (saved.font != st->font) rt_SelectFont(saved.font, lay.base_font);
    *st = saved;
}

// The value of the digits among three characters.
static i16 rt_Digits(const WCHAR* p)
{
    i16 v = 0;
    for (int k = 0; k < 3; ++k)
        if (p[k] >= L'0' && p[k] <= L'9') v = (i16)(v * 10 + (p[k] - L'0'));
    return v;
}

static void rt_LineBreak(RichLayout* lay, RichState* st, POINT* pen)
{
    pen->x = lay->rect.left;
    if (lay->reference_lines) {
        lay->reference_total += dc_GetReferenceLineHeight();
        pen->y = lay->first_y + dc_Scale96Y((i16)lay->reference_total);
    } else {
        pen->y += st->line_height;
    }
    st->carry = -1;
    st->line_height = txt_CharHeight(L"x");
    st->line_start = true;
}

// Outputs one segment at the pen. Answers false when the line must break
// before it (the caller breaks and outputs it again); draw = false only
// measures. A segment that cannot fit even a whole line is cut from its end,
// keeping one character so that the layout always moves on.
static bool rt_Segment(const RichLayout& lay, RichState* st, POINT* pen, const WCHAR* seg, int len, bool blank,
                       bool wrap_allowed, bool draw, i32* line_end)
{
    if (len <= 0) return true;
    // No blanks at the start of a new line (an aligned line's pen starts
    // inside the rectangle, so the pen position cannot tell).
    if (blank && st->line_start) return true;
    i32* adv = nullptr;
    i32 line_width = lay.rect.right - lay.rect.left + 1;
    SIZE size = {};
    for (;;) {
        adv = nullptr;
        size = txt_Extent(seg, len);
        if (txt_Spacing() != 0 && len < 1000) {
            adv = s_advances;
            i16 carry = st->carry;
            drw_BuildSpacingAdvances(seg, (i16)len, &adv, &carry);
            if (adv != nullptr) {
                size.cx = 0;
                for (int k = 0; k < len; ++k) size.cx += adv[k];
            }
        }
        if (size.cx <= line_width || len <= 1) break;
        --len;
    }
    if (wrap_allowed && pen->x > lay.rect.left && pen->x + size.cx > lay.rect.right + 1) return false;
    if (adv != nullptr) {
        i16 carry = st->carry;
        i32* again = s_advances;
        drw_BuildSpacingAdvances(seg, (i16)len, &again, &carry);
        st->carry = carry;
    }
    if (draw && s_pass != 1) {
        if (st->back != nullptr) {
            RECT box = {pen->x, pen->y, pen->x + size.cx, pen->y + size.cy};
            FillRect(engine_dc, &box, st->back);
        }
        SetTextColor(engine_dc, st->colour);
        if (adv != nullptr)
            ExtTextOutW(engine_dc, pen->x, pen->y, 0, nullptr, seg, (UINT)len, reinterpret_cast<const INT*>(adv));
        else
            TextOutW(engine_dc, pen->x, pen->y, seg, len);
    }
    if (s_pass == 1) {
        if (pen->y + st->line_height > s_measuredHeight) s_measuredHeight = pen->y + st->line_height;
        if (pen->x + size.cx > s_measuredWidth) s_measuredWidth = pen->x + size.cx;
    }
    pen->x += size.cx;
    st->line_start = false;
    if (line_end != nullptr) *line_end = pen->x;
    return true;
}

// Lays out one line from index i: stops after a line break (escape n or a
// line feed, *broke set), before a segment that does not fit (wrap), at
// stop (when not negative) or at the end. Answers the index the next line
// starts at.
static int rt_Line(RichLayout* lay, RichState* st, POINT* pen, int i, int stop, bool draw, i32* line_end,
                   bool* broke)
{
    const WCHAR* t = lay->text;
    const int n = lay->n;
    *broke = false;
    *line_end = pen->x;
    const bool wrap_allowed = stop < 0;
    while (i < n && (stop < 0 || i < stop)) {
        WCHAR c = t[i];
        if (c == L'\n') {
            *broke = true;
            return i + 1;
        }
        if (c == st->escape && i + 1 < n) {
            WCHAR e = t[i + 1];
            if (e == L'f' || e == L'c') {
                if (i + 4 >= n) {
                    i += 2;  // lacks its digits: only the escape and letter go
                    continue;
                }
                i16 v = rt_Digits(t + i + 2);
                if (e == L'f') {
                    st->font = v;
                    rt_SelectFont(v, lay->base_font);
                    i32 h = txt_CharHeight(L"x");
                    if (h > st->line_height) st->line_height = h;
                } else if (v == 0) {
                    st->colour = lay->base_colour;
                    st->back = nullptr;
                } else {
                    st->colour = clr_GetColourRef((ColourCode)v, 'f');
                    st->back = clr_GetBrush((ColourCode)v, 'b');
                    SetTextColor(engine_dc, st->colour);
                }
                i += 5;
                continue;
            }
            if (e == L'a') {
                if (i + 2 >= n || t[i + 2] != L'"') {
                    i += 2;
                    continue;
                }
                int close = -1;
                for (int k = i + 3; k < n && k <= i + 3 + TXT_MAX_STYLE_NAME; ++k)
                    if (t[k] == L'"') {
                        close = k;
                        break;
                    }
                if (close < 0) {
                    i += 2;  // no closing quote: the rest is plain text
                    continue;
                }
                if (close == i + 3) {
                    if (st->font != 0) rt_SelectFont(0, lay->base_font);
                    st->font = 0;
                    st->colour = lay->base_colour;
                    st->back = nullptr;
                }
                // A named style takes its font and colours from the style
                // sheet, which this engine does not hold yet: the text keeps
                // the font and colours in force.
                i = close + 1;
                continue;
            }
            if (e == L'n') {
                *broke = true;
                return i + 2;
            }
            if (e == L's') {
                if (i + 2 < n) {
                    st->escape = t[i + 2];
                    i += 3;
                } else {
                    i += 2;
                }
                continue;
            }
            if (e == st->escape) {
                if (!rt_Segment(*lay, st, pen, t + i + 1, 1, false, wrap_allowed, draw, line_end)) return i;
                i += 2;
                continue;
            }
            i += 2;  // an escape without meaning: both characters go
            continue;
        }
        // A blank run or a word up to the next escape or blank.
        int j = i;
        bool blank = c <= L' ';
        if (blank) {
            while (j < n && t[j] <= L' ' && t[j] != L'\n') ++j;
        } else {
            while (j < n && t[j] > L' ' && !(t[j] == st->escape && j + 1 < n)) ++j;
        }
        if (j == i) j = i + 1;
        if (stop >= 0 && j > stop) j = stop;
        if (!rt_Segment(*lay, st, pen, t + i, j - i, blank, wrap_allowed, draw, line_end)) return i;
        i = j;
    }
    return i;
}

i16 drw_DrawRichText(const WCHAR* text, i16 length, RECT* rect)
{
    if (text == nullptr || length <= 0 || rect == nullptr || engine_dc == nullptr) return 0;
    RichLayout lay = {};
    lay.text = text;
    lay.n = length;
    lay.rect = *rect;
    lay.base_font = g_font.key != nullptr && g_font.key_length >= 2 ? rd_i16(g_font.key + FK_ID) : (i16)0;
    lay.base_colour = GetTextColor(engine_dc);
    lay.first_y = rect->top;
    lay.reference_lines = print_mode != 0 && gf_FontOptionOn(8) != 0;

    RichState st = {0, lay.base_colour, nullptr, L'\\', txt_CharHeight(L"x"), -1, false};
    POINT pen = {rect->left, rect->top};
    const bool aligned = AlignLetter != 0 && s_pass == 0;
    int i = 0;
    int guard = 0;
    while (i < lay.n) {
        int next;
        bool broke = false;
        i32 line_end = pen.x;
        if (aligned) {
            RichState saved = st;
            POINT start = pen;
            s_pass = 1;
            i32 keep_w = s_measuredWidth, keep_h = s_measuredHeight;
            next = rt_Line(&lay, &st, &pen, i, -1, false, &line_end, &broke);
            s_measuredWidth = keep_w;
            s_measuredHeight = keep_h;
            rt_Restore(saved, &st, lay);
            pen = start;
            i32 room = lay.rect.right - line_end;
            if (AlignLetter == 'r') pen.x = lay.rect.left + room - 1;
            else if (AlignLetter == 'c' || AlignLetter == 'v') pen.x = lay.rect.left + room / 2;
            s_pass = 2;
            rt_Line(&lay, &st, &pen, i, next, true, &line_end, &broke);
            s_pass = 0;
            // The drawing pass stops at the measured end; a break there was
            // already taken by the measurement.
            if (next < lay.n && next > 0 && (lay.text[next - 1] == L'\n')) broke = true;
        } else {
            next = rt_Line(&lay, &st, &pen, i, -1, true, &line_end, &broke);
        }
        if (next < lay.n || broke) rt_LineBreak(&lay, &st, &pen);
        if (next <= i && !broke) next = i + 1;  // never stand still
        i = next;
        if (++guard > 2 * lay.n + 2) break;
    }
    if (st.font != 0) rt_SelectFont(0, lay.base_font);
    SetTextColor(engine_dc, lay.base_colour);
    if (s_pass == 1) {
        s_measuredWidth = s_measuredWidth > rect->left ? s_measuredWidth - rect->left : 0;
        s_measuredHeight = s_measuredHeight > rect->top ? s_measuredHeight - rect->top : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Text items

// Fills the rectangle with the colour's background.
static void ti_Fill(const RECT& rect, ColourCode colour, HBRUSH brush)
{
    if (clr_GetColourKind(colour, 'b') == 'g') {
        RECT r = rect;
        drw_GradientFill(&r, colour);
    } else if (brush != nullptr) {
        FillRect(engine_dc, &rect, brush);
    }
}

i16 drw_DrawTextItem(i16 row, i16 col, i16 width, i16 height, const char* text, ColourCode colour, i16 length,
                     i16 frame)
{
    if (width == 0) return 0;
    const u8 letter = (u8)((u16)frame & ~(u16)(TEXT_MULTILINE | TEXT_MULTILINE_OPTION) & 0xFF);
    const bool wrap = (frame & TEXT_MULTILINE) != 0;
    const bool rich = wrap && (frame & TEXT_MULTILINE_OPTION) != 0;
    if (text == nullptr || length < 0) length = 0;

    i16 got = win_GetDC();
    if (engine_dc == nullptr) {
        win_ReleaseDC(got);
        return 0;
    }
    if (rich && AlignLetter != 0 && s_pass == 0) {
        s_pass = 1;
        drw_DrawTextItem(row, col, width, height, text, colour, length, frame);
        s_pass = 0;
    }

    char pair[2];
    if (length == 1) {
        pair[0] = text[0];
        pair[1] = ' ';
        text = pair;
        length = 2;
    }
    int n = txt_ToWide(text, length, s_wide, TXT_MAX_WIDE);

    const u8* options = wl_CurOptions();
    // An item without a height of its own takes the combo box height in
    // pixels, or 24 (line boxes and static texts) or 16 nominal pixels as
    // tenths of a row.
    i32 height_pixels = -1;
    if (height == 0) {
        i32 combo = win_GetComboHeight();
        bool framed = letter == 'l' || letter == 't' || letter == 'L' || letter == 'f';
        if (combo != 0 && framed) {
            height_pixels = combo - (letter == 't' ? 2 : (ctl_Get3DLevel() == 0 ? 1 : 0));
        } else {
            i32 cell = unit_CellHeight();
            bool tall = letter == 'l' || letter == 'a' || letter == 'L' || letter == 'f';
            height = (i16)((tall ? 240 : 160) / cell);
        }
    }

    if (letter == FRAME_PRINTER_PASSTHROUGH) {
        if (print_mode != 0 || hook_InEditor() == 0) {
            if (print_mode != 0) dc_PrinterPassThrough(text, length);
            win_ReleaseDC(got);
            if (s_pass == 0) s_measuredWidth = s_measuredHeight = 0;
            return 0;
        }
    }

    POINT viewport = {0, 0};
    GetViewportOrgEx(engine_dc, &viewport);
    if (print_mode != 0) {
        SetViewportOrgEx(engine_dc, 0, 0, nullptr);
        dc_FitPrinterFont(0);
    } else {
        viewport.x = viewport.y = 0;  // the screen's origin stays in force
    }
    gf_SelectCurrentFont();

    int64_t left, top, w, h;
    if (letter == 'i') {
        left = col;
        top = row;
        w = width;
        h = height_pixels >= 0 ? height_pixels : height;
    } else {
        top = (int64_t)g_units.rows(row - txt_ScrollRows()) + viewport.y;
        left = (int64_t)g_units.cols(col - txt_ScrollCols()) + viewport.x;
        h = height_pixels >= 0 ? height_pixels : g_units.tenth_rows(height);
        w = g_units.tenth_cols(width);
    }
    // A rectangle of no size, or beyond what GDI coordinates hold, draws nothing.
    bool drawable = w > 0 && h > 0 && txt_CoordOk(left) && txt_CoordOk(top) && txt_CoordOk(left + w) &&
                    txt_CoordOk(top + h);
    RECT rect = {(LONG)left, (LONG)top, (LONG)(left + (drawable ? w : 0)), (LONG)(top + (drawable ? h : 0))};
    i32 x = rect.left, y = rect.top;
    i32 dx = 0, dy = 0;

    i32 old_extra = GetTextCharacterExtra(engine_dc);
    bool extra_changed = false;
    const WCHAR* p = s_wide;
    i16 count = (i16)n;

    if (drawable) {
        const bool full3d = txt_Full3D();
        i32 sx = 1, sy = 1;
        if (print_mode != 0) {
            sx = g_units.cols(1) / unit_CellWidth();
            sy = g_units.rows(1) / unit_CellHeight();
            if (sx < 1) sx = 1;
            if (sy < 1) sy = 1;
        }
        if (letter == 'l' || letter == 'a' || letter == 'L' || letter == 'f') {
            i32 ix = letter == 'a' ? 0 : (letter == 'l' && full3d ? 2 : 1);
            i32 iy = ((letter == 'l' || letter == 'a') && full3d) ? 2 : 1;
            rect.left += ix * sx;
            rect.right -= ix * sx;
            rect.top += iy * sy;
            rect.bottom -= iy * sy;
            dx = (letter == 'a' ? 0 : ix + 1) * sx;
            dy = (((letter == 'l' || letter == 'a') && full3d) ? 3 : 4) * sy;
        } else if (letter == FRAME_3D) {
            rect.right += 1;
            rect.bottom += 1;
        }

        if (partial_text.active != 0) {
            i16 skip = partial_text.skip < 0 ? (i16)0 : (partial_text.skip > count ? count : partial_text.skip);
            i16 part = partial_text.count < 0 ? (i16)0 : partial_text.count;
            if (part > count - skip) part = (i16)(count - skip);
            i32 skipped = txt_Extent(p, skip).cx;
            dx += skipped;
            rect.left += skipped + ((letter == 'l' || letter == 'L') ? 1 : 0);
            p += skip;
            count = part;
            i32 end = x + dx + txt_Extent(p, count).cx;
            if (end < rect.right) rect.right = end;
            rect.top += dy;
            rect.bottom -= dy;
            colour = partial_text.colour;
        }

        i32 e = gf_GetEscapement() / 10;
        if (e != 0) {
            i32 cy = txt_Extent(p, count).cy;
            i32 rw = rect.right - rect.left, rh = rect.bottom - rect.top;
            if (e <= 90) {
                dy += rh - (8100 - e * e) * cy / 8100;
            } else if (e <= 180) {
                dx += rw - (8100 - (e - 90) * (e - 90)) * cy / 8100;
                dy += rh;
            } else if (e <= 270) {
                dx += rw;
                dy += (8100 - (e - 180) * (e - 180)) * cy / 8100;
            } else {
                dx += (8100 - (e - 270) * (e - 270)) * cy / 8100;
            }
        }
    }

    if (colour == 4 && options != nullptr) colour = options[WO_COLOUR];
    SetTextColor(engine_dc, clr_GetColourRef(colour, 'f'));
    SetBkMode(engine_dc, TRANSPARENT);
    HBRUSH brush = clr_GetBrush(colour, 'b');
    HBRUSH transparent = wp_GetTransparentBrush();

    if (drawable && print_mode == 0 && brush == transparent && options != nullptr && options[WO_REPAINT_ALL] == 0 &&
        InputRepaintFlag == 0) {
        // The parent paints behind a transparent item: let it repaint there.
        HWND window = unit_GetCurrentHwnd();
        if (window != nullptr) InvalidateRect(window, &rect, TRUE);
        drawable = false;
    }
    if (IsRectEmpty(&rect)) drawable = false;

    if (drawable) {
        i32* adv = nullptr;
        i32 spacing = txt_Spacing();
        if (spacing != 0 && !wrap && AlignLetter == 0) {
            adv = s_advances;
            drw_BuildSpacingAdvances(p, count, &adv, nullptr);
            if (adv != nullptr) {
                SetTextCharacterExtra(engine_dc, 0);
                extra_changed = true;
            }
        }
        const bool gradient = clr_GetColourKind(colour, 'b') == 'g';
        const INT* dxs = reinterpret_cast<const INT*>(adv);
        if (sta_SettingRgb() < 2 && print_mode == 0 && colour != TXT_TRANSPARENT_COLOUR && !wrap && !gradient &&
            letter != 'i') {
            if (AlignLetter != 0) {
                dx += drw_AlignTextOffset(&p, &count, (i16)(rect.right - rect.left - dx));
                if (AlignLetter == 'v') dy += (rect.bottom - rect.top - dy - txt_CharHeight(L"a")) / 2;
            }
            UINT flags = ETO_CLIPPED;
            if (brush != transparent) {
                flags |= ETO_OPAQUE;
                SetBkColor(engine_dc, clr_GetColourRef(colour, 'b'));
            }
            ExtTextOutW(engine_dc, x + dx, y + dy, flags, &rect, p, (UINT)count, dxs);
        } else {
            if (!(print_mode != 0 && brush == transparent) && letter != 'i' && s_pass == 0) ti_Fill(rect, colour, brush);
            if (print_mode != 0 && letter != 0 && letter != 'a' && s_pass == 0) {
                SetViewportOrgEx(engine_dc, viewport.x, viewport.y, nullptr);
                drw_DrawBox(row, col, width, height, letter, 0, colour);
                SetViewportOrgEx(engine_dc, 0, 0, nullptr);
            }
            HRGN clip = CreateRectRgnIndirect(&rect);
            dc_SelectClip(clip);
            if (clip != nullptr) DeleteObject(clip);
            if (wrap && (rich || (print_mode != 0 && gf_FontOptionOn(8) != 0))) {
                RECT r = {x + dx, y + dy, rect.right, rect.bottom};
                if (s_pass == 0) {
                    i32 rw = r.right - r.left, rh = r.bottom - r.top;
                    if (AlignLetter == 'c' || AlignLetter == 'v') {
                        r.left += (rw - s_measuredWidth) / 2;
                        r.right = r.left + s_measuredWidth + 1;
                    } else if (AlignLetter == 'r') {
                        r.left += rw - s_measuredWidth - 1;
                    }
                    if (AlignLetter == 'v') r.top += (rh - s_measuredHeight) / 2;
                }
                drw_DrawRichText(p, count, &r);
            } else if (wrap) {
                RECT r = {x + dx, y + dy, rect.right, rect.bottom};
                UINT flags = DT_WORDBREAK | DT_NOPREFIX;
                if (AlignLetter == 'r') flags |= DT_RIGHT;
                else if (AlignLetter == 'c') flags |= DT_CENTER;
                if (count > 0) DrawTextW(engine_dc, p, count, &r, flags);
            } else {
                if (AlignLetter != 0) {
                    dx += drw_AlignTextOffset(&p, &count, (i16)(rect.right - rect.left - dx));
                    if (AlignLetter == 'v') dy += (rect.bottom - rect.top - dy - txt_CharHeight(L"a")) / 2;
                }
                if (dxs != nullptr) ExtTextOutW(engine_dc, x + dx, y + dy, 0, nullptr, p, (UINT)count, dxs);
                else TextOutW(engine_dc, x + dx, y + dy, p, count);
            }
            dc_SelectClip(nullptr);
        }
    }

    if (extra_changed) SetTextCharacterExtra(engine_dc, old_extra);
    if (print_mode != 0) {
        dc_FitPrinterFont(1);
        SetViewportOrgEx(engine_dc, viewport.x, viewport.y, nullptr);
    }
    win_ReleaseDC(got);
    if (s_pass == 0) s_measuredWidth = s_measuredHeight = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Caret

i16 drw_PlaceCaret(i16 row, i16 col, i16 caret_col, const char* text, i16 width, char kind)
{
    if (wp_RedirectFlag() != 0) {
        wp_SetRedirectMode(0);
        i16 r = hook_PlaceCaret(row, col, caret_col, text, width, kind);
        wp_SetRedirectMode(1);
        return r;
    }
    u8 state = evt_CaretState();
    if (kind == 'n') {
        if (state == CARET_SHOWN && s_caret.window != nullptr) HideCaret(s_caret.window);
        if (state != CARET_NONE) evt_SetCaretState(CARET_CREATED);
        s_caret.y = -1;
        s_caret.row = -1;
        return 0;
    }
    i32 x = 0, y = 0;
    HWND window = unit_GetCurrentHwnd();

    // The panel window takes the keyboard focus unless the conversation
    // waits in a mode that keeps it elsewhere, a field click is pending or
    // a tab control takes it.
    const ConverseLayout* converse = api_CurrentConverse();
    char mode = 0;
    if (converse != nullptr && converse->names != nullptr &&
        converse->names_length > (i16)offsetof(ConverseNames, wait_mode))
        mode = converse->names->wait_mode;
    bool keep = mode == 's' || mode == 'c' || mode == 'u' || mode == 'b' || evt_ClickedField() != 0;
    if (!keep && ctl_TakeTabFocus() == 0 && window != nullptr) wp_SetFocus(window);

    i32 cw = 8, ch = 1, y_offset = 0, x_inset = 0;
    bool password = false;
    const u8* options = wl_CurOptions();
    if (fld_HasCurrent() && (options == nullptr || options[WO_NO_CURRENT_FIELD] == 0)) {
        i32 h = g_font.key != nullptr && g_font.key_length >= FK_HEIGHT + 2 ? rd_i16(g_font.key + FK_HEIGHT) : 0;
        if (h < 0) h = -h;
        if (h == 0) h = unit_CellHeight();
        const DesignScale* scale = gf_GetDesignScale();
        if (scale->design_width > 0 && scale->design_height > 0 && win_GetComboHeight() == 0)
            h = h * scale->screen_height / scale->design_height;
        if (kind == 'b') {
            cw = 8;
            ch = h;
        } else if (kind == 'v') {
            cw = 2;
            ch = h;
        } else {
            cw = 8;
            ch = 1;
            y_offset = h - 1;
        }
        char border = (char)fld_Chr(FC_BORDER_TYPE);
        if (border == 'l' || border == 'L') {
            x_inset = txt_Full3D() ? 3 : 2;
            y_offset += 4;
        }
        password = fld_Chr(FC_INPUT_STATE) == 's';
    } else {
        y_offset = g_units.rows(1) - 1;
    }

    s_textShift = 0;
    i32 offset = 0;
    if (caret_col != 0 || AlignLetter != 0) {
        i16 got = win_GetDC();
        gf_SelectCurrentFont();
        i32 avail = g_units.tenth_cols(width) - 2 * x_inset;
        i32 zero = txt_Extent(L"0", 1).cx;
        i32 visible = zero > 0 ? avail / zero : 0;
        if (caret_col < 0) caret_col = 0;
        if (caret_col > TXT_MAX_CARET) caret_col = TXT_MAX_CARET;
        if (visible < 30) visible = 30;
        if (visible < caret_col) visible = caret_col;
        if (visible > TXT_MAX_CARET) visible = TXT_MAX_CARET;
        // The text ends at its first zero byte; nothing past it is read.
        int bytes = text != nullptr ? (int)strnlen(text, (size_t)visible) : 0;
        static WCHAR wide[TXT_MAX_CARET];
        int n = txt_ToWide(text, bytes, wide, TXT_MAX_CARET);
        if (password) {
            offset = caret_col * txt_Extent(L"*", 1).cx;
        } else {
            offset = txt_Extent(wide, caret_col < n ? caret_col : n).cx;
        }
        if (AlignLetter != 0) {
            const WCHAR* p = wide;
            i16 count = (i16)n;
            offset += drw_AlignTextOffset(&p, &count, (i16)avail);
        }
        win_ReleaseDC(got);
        if (offset + cw > avail) {
            if (AlignLetter == 0) return 1;
            offset = avail - cw;
        }
        if (AlignLetter != 0 && offset < 0) {
            s_textShift = (i16)-offset;
            offset = 0;
        }
    }

    x = g_units.cols(col - txt_ScrollCols()) + offset + x_inset;
    y = g_units.rows(row - txt_ScrollRows()) + y_offset;
    state = evt_CaretState();
    if (state != CARET_NONE && window != nullptr) {
        if (state == CARET_CREATED || s_caret.width != cw || s_caret.height != ch || s_caret.window != window)
            CreateCaret(window, nullptr, cw, ch);
        if (state != CARET_REBUILD) SetCaretPos(x, y);
        if (state != CARET_SHOWN && state != CARET_REBUILD) evt_SetCaretState(CARET_HIDDEN);
    }
    s_caret.window = window;
    s_caret.width = (i16)cw;
    s_caret.height = (i16)ch;
    s_caret.x = (i16)x;
    s_caret.y = (i16)y;
    s_caret.row = row;
    return 0;
}

const CaretPlace* drw_GetCaretPlace() { return &s_caret; }

i16 drw_ForgetCaretPos()
{
    s_caret.y = -1;
    s_caret.row = -1;
    return 0;
}
