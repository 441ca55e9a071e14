// Fonts and character-cell metrics: the reserved stock fonts, the small
// "Tahoma" font, the fonts of the font table and of the negative stock font
// ids, the fitting of a font into its cell, the device cell size of a window
// and the design-resolution scaling of panels drawn for another screen.
//
// Slots: a font outside the font table is a definition record built in place
// in a 50-byte slot (free while its first word is 0), in the stored-file
// shape: i16 record length counting itself, the length block {8, 16, 6, name
// length}, the 16-byte key block, the 6-byte style block and the name. A name
// length of 1 marks a stock object (never deleted); 2 a created font.
//
// The position units are still their first forms: the default units.
#include <cassert>
#include <cstring>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

HFONT current_font_handle = nullptr;

enum {
    SLOT_SIZE = 50,
    SLOT_COUNT = 5,
    SLOT_STOCK_NAME = 1,     // name length of a slot holding a stock object
    SLOT_CREATED_NAME = 2,   // name length of a slot holding a created font
    SLOT_TAHOMA = 4,         // reserved slot of the small font
    SLOT_SHARED_BOLD = 1,    // stock-id slot of ids -4 and -8 (the bold copy)
    FIT_ITERATION_CAP = 256  // a fitting never takes more steps than this
};

static_assert(2 + FD_LENGTH_BLOCK + FK_LENGTH + FS_LENGTH + SLOT_CREATED_NAME <= SLOT_SIZE,
              "a slot record fits its slot");

static u8 s_reserved[SLOT_COUNT][SLOT_SIZE];
static u8 s_stockIds[SLOT_COUNT][SLOT_SIZE];
static HFONT s_boldCopy = nullptr;

static DesignScale s_scale = {};
// The scaling is decided once per process: the design width alone cannot
// tell, since a painting onto another device swaps it out for a while.
static bool s_scaleDecided = false;
static i32 s_createdFonts = 0;
static i32 s_liveFonts = 0;  // made by gf_NewFont and not deleted yet

static i16 s_widthOverride = 0, s_heightOverride = 0;
static bool s_overridesRead = false;

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

static i16 gf_Clamp16(int64_t v) { return (i16)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// A key block word of the current definition; 0 past the key block's end.
static i16 gf_Key(i32 offset)
{
    if (g_font.key == nullptr || offset + 2 > g_font.key_length) return 0;
    return rd_i16(g_font.key + offset);
}

static void gf_SetKey(i32 offset, i32 value)
{
    if (g_font.key == nullptr || offset + 2 > g_font.key_length) return;
    wr_i16(g_font.key + offset, gf_Clamp16(value));
}

static HFONT gf_KeyHandle()
{
    if (g_font.key == nullptr || FK_HANDLE + 4 > g_font.key_length) return nullptr;
    return (HFONT)(uintptr_t)rd_u32(g_font.key + FK_HANDLE);
}

static void gf_SetKeyHandle(HFONT font)
{
    if (g_font.key == nullptr || FK_HANDLE + 4 > g_font.key_length) return;
    wr_u32(g_font.key + FK_HANDLE, (u32)(uintptr_t)font);
}

// A style byte of the current definition; 0 past the style block's end.
static u8 gf_Style(i32 offset)
{
    if (g_font.style == nullptr || offset >= g_font.style_length) return 0;
    return g_font.style[offset];
}

static void gf_SetStyle(i32 offset, u8 value)
{
    if (g_font.style == nullptr || offset >= g_font.style_length) return;
    g_font.style[offset] = value;
}

// The face name of the current definition without trailing blanks and NUL
// bytes, cut to what a LOGFONT holds; false (and "") when it is empty.
static bool gf_TrimmedFace(char* face)
{
    face[0] = 0;
    if (g_font.name == nullptr || g_font.name_length <= 0) return false;
    i32 n = g_font.name_length;
    while (n > 0 && (g_font.name[n - 1] == ' ' || g_font.name[n - 1] == 0)) --n;
    if (n > LF_FACESIZE - 1) n = LF_FACESIZE - 1;
    memcpy(face, g_font.name, (size_t)n);
    face[n] = 0;
    return n > 0;
}

// Every GDI font of this component is made here, so that they are counted.
static HFONT gf_NewFont(i32 height, i32 width, i32 escapement, i32 weight, u8 italic, u8 underline, u8 strike,
                        u8 charset, u8 out_precision, u8 quality, u8 pitch, const char* face)
{
    ++s_createdFonts;
    HFONT font = CreateFontA(height, width, escapement, 0, weight, italic, underline, strike, charset, out_precision,
                             CLIP_DEFAULT_PRECIS, quality, pitch, (face != nullptr && face[0] != 0) ? face : nullptr);
    if (font != nullptr) ++s_liveFonts;
    return font;
}

// Every GDI font of this component is deleted here, so that the fonts alive
// are counted too.
static void gf_DropFont(HFONT font)
{
    if (font != nullptr && DeleteObject(font)) --s_liveFonts;
}

i32 gf_CreatedFontCount() { return s_createdFonts; }
i32 gf_LiveFontCount() { return s_liveFonts; }

i16 gf_FontOptionOn(i16 n)
{
    const char* options = nullptr;
    i16 count = cfg_GetFontOptions(&options);
    return (options != nullptr && n >= 0 && n < count && options[n] == '1') ? 1 : 0;
}

// The number of a setting: its leading digits, capped at 32767; 0 when the
// setting is missing or does not begin with a digit.
static i32 gf_SettingNumber(const char* key)
{
    const char* v = cfg_GetSetting(key);
    i32 n = 0;
    for (; v != nullptr && *v >= '0' && *v <= '9'; ++v) {
        n = n * 10 + (*v - '0');
        if (n > 32767) n = 32767;
    }
    return n;
}

static void gf_ReadOverrides()
{
    if (s_overridesRead) return;
    s_widthOverride = (i16)gf_SettingNumber("?OCW");
    s_heightOverride = (i16)gf_SettingNumber("?OCH");
    s_overridesRead = true;
}

i16 gf_GetCellWidthOverride()
{
    gf_ReadOverrides();
    return s_widthOverride;
}

i16 gf_GetCellHeightOverride()
{
    gf_ReadOverrides();
    return s_heightOverride;
}

static bool gf_Scaling() { return s_scale.design_width > 0; }

// v x screen div design, with the cell override V: ((V x screen div design)
// x v) div V. The design size is above 0 whenever scaling is on.
static int64_t gf_ScaleBy(int64_t v, i32 screen, i32 design, i32 override_value)
{
    assert(design > 0);
    if (override_value > 0) return ((int64_t)override_value * screen / design) * v / override_value;
    return v * screen / design;
}

// Screen pixels per design pixel, x 8 across and x 16 down: at least 1, so
// that it can divide.
static i32 gf_ScaleX8() { i32 f = gf_Scaling() ? s_scale.screen_width * 8 / s_scale.design_width : 8; return f > 0 ? f : 1; }
static i32 gf_ScaleY16() { i32 f = gf_Scaling() ? s_scale.screen_height * 16 / s_scale.design_height : 16; return f > 0 ? f : 1; }

const DesignScale* gf_GetDesignScale() { return &s_scale; }

i16 gf_SwapDesignWidth(i32* design_width)
{
    assert(design_width != nullptr);
    i32 v = s_scale.design_width;
    s_scale.design_width = *design_width;
    *design_width = v;
    return 0;
}

// The three-dimensional look of the stock fonts.
static bool gf_Look3D() { return win_GetMajorVersion() >= 4 && ctl_Get3DLevel() != 0; }

// Builds a slot record in place and makes it current.
static void gf_BuildSlot(u8* slot, i16 name_length, i16 font_id)
{
    memset(slot, 0, SLOT_SIZE);
    wr_i16(slot + FD_RECORD_LENGTH, (i16)(2 + FD_LENGTH_BLOCK + FK_LENGTH + FS_LENGTH + name_length));
    wr_i16(slot + FD_LENGTHS, FD_LENGTH_BLOCK);
    wr_i16(slot + FD_LENGTHS + 2, FK_LENGTH);
    wr_i16(slot + FD_LENGTHS + 4, FS_LENGTH);
    wr_i16(slot + FD_LENGTHS + 6, name_length);
    wr_i16(slot + FD_PARTS + FK_ID, font_id);
    fnt_SetDefParts(slot);
}

static bool gf_SlotInUse(const u8* slot) { return rd_i16(slot + FD_RECORD_LENGTH) != 0; }

// True when the record lies in one of the slot tables.
static bool gf_IsSlotRecord(const u8* record)
{
    auto in = [record](const u8(*table)[SLOT_SIZE]) {
        return record >= &table[0][0] && record < &table[0][0] + SLOT_COUNT * SLOT_SIZE;
    };
    return record != nullptr && (in(s_reserved) || in(s_stockIds));
}

// Marks the current slot record as holding a created font (name length 2).
static void gf_MarkCreated()
{
    u8* record = g_font.record;
    if (!gf_IsSlotRecord(record) || g_font.name_length == SLOT_CREATED_NAME) return;
    wr_i16(record + FD_LENGTHS + 6, SLOT_CREATED_NAME);
    wr_i16(record + FD_RECORD_LENGTH, (i16)(2 + FD_LENGTH_BLOCK + FK_LENGTH + FS_LENGTH + SLOT_CREATED_NAME));
    fnt_SetDefParts(record);
}

// Empties a slot; the current definition is forgotten when it was that slot.
static void gf_EmptySlot(u8* slot)
{
    if (g_font.record == slot) g_font = FontRecord{};
    memset(slot, 0, SLOT_SIZE);
}

// ---------------------------------------------------------------------------
// Aspect fit
// ---------------------------------------------------------------------------

i16 img_FitAspect(i16 source_width, i16 source_height, i16* x, i16* y, i16* width, i16* height)
{
    assert(x != nullptr && y != nullptr && width != nullptr && height != nullptr);
    if (source_width <= 0 || source_height <= 0) return 0;  // no shape to keep
    i32 sw = source_width, sh = source_height, w = *width, h = *height;
    i32 a = h * sw / sh;  // the width for the full height
    i32 b = w * sh / sw;  // the height for the full width
    if ((sh < sw && b <= h) || w < a) {
        *y = (i16)(*y + (h - b) / 2);
        *height = (i16)b;
    } else {
        *x = (i16)(*x + (w - a) / 2);
        *width = (i16)a;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Design scaling
// ---------------------------------------------------------------------------

// Decides the design scaling on the first call of the process: off in the
// panel editor, without ?OWD/?OHT, when they equal the screen size, and when
// a design size is so large that a screen pixel would be less than an eighth
// of a design pixel (the scale would be 0).
static void gf_DecideDesignScale()
{
    if (s_scaleDecided) return;
    s_scaleDecided = true;
    s_scale.design_width = -1;
    s_scale.design_height = -1;
    if (hook_InEditor() != 0) return;
    i32 dw = gf_SettingNumber("?OWD");
    i32 dh = gf_SettingNumber("?OHT");
    if (dw == 0 || dh == 0) return;

    i16 got = 0;
    HDC dc = engine_dc;
    HWND desktop = nullptr;
    if (dc == nullptr && print_mode == 0) {
        got = win_GetDC();
        dc = engine_dc;
    }
    if (dc == nullptr) {
        desktop = GetDesktopWindow();
        dc = GetDC(desktop);
    }
    i32 sw = GetDeviceCaps(dc, HORZRES);
    i32 sh = GetDeviceCaps(dc, VERTRES);
    if (desktop != nullptr) ReleaseDC(desktop, dc);
    if (got == 1) win_ReleaseDC(1);

    if (sw == dw && sh == dh) return;
    if (sw <= 0 || sh <= 0 || sw * 8 / dw == 0 || sh * 16 / dh == 0) return;

    s_scale.screen_width = sw;
    s_scale.screen_height = sh;
    gf_FreeAllFonts();  // rebuilt scaled from now on
    s_scale.design_width = dw;
    s_scale.design_height = dh;
    if (gf_FontOptionOn(6)) unit_SetScaling(sw, sh, dw, dh);
}

// Under "?OAR" = '1' the screen size is fitted to the design's aspect ratio.
static void gf_FitScreenAspect()
{
    const char* v = cfg_GetSetting("?OAR");
    if (v == nullptr || v[0] != '1') return;
    i16 x = 0, y = 0;
    i16 w = gf_Clamp16(s_scale.screen_width), h = gf_Clamp16(s_scale.screen_height);
    img_FitAspect(gf_Clamp16(s_scale.design_width), gf_Clamp16(s_scale.design_height), &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return;  // nothing left of the screen: keep it as it was
    if (w == s_scale.screen_width && h == s_scale.screen_height) return;
    s_scale.screen_width = w;
    s_scale.screen_height = h;
    if (gf_FontOptionOn(6)) unit_SetScaling(w, h, s_scale.design_width, s_scale.design_height);
}

// ---------------------------------------------------------------------------
// Selecting
// ---------------------------------------------------------------------------

i16 gf_SelectCurrentFont()
{
    HFONT font = gf_KeyHandle();
    if (font != nullptr) current_font_handle = font;
    if (engine_dc == nullptr || current_font_handle == nullptr) return 0;
    SelectObject(engine_dc, current_font_handle);
    if (print_mode == 0) SetTextCharacterExtra(engine_dc, gf_Key(FK_SPACING) / 1000);
    return 0;
}

i16 gf_GetEscapement()
{
    if (g_font.key == nullptr || g_font.key_length < FK_LENGTH) return 0;
    return gf_Clamp16((i32)rd_i16(g_font.key + FK_ESCAPEMENT) * 10);
}

// ---------------------------------------------------------------------------
// Fitting
// ---------------------------------------------------------------------------

// Where the fitting measures: the reference DC while painting to another
// device, the DC already held, the current window's, or the desktop's.
struct FitDevice {
    HDC dc;
    i16 got;       // 1: taken with win_GetDC
    HWND desktop;  // set: the desktop's DC, released at the end
};

static FitDevice gf_OpenFitDevice()
{
    FitDevice d = {nullptr, 0, nullptr};
    if (print_mode != 0) {
        d.dc = dc_GetReferenceDC();
    } else if (engine_dc != nullptr) {
        d.dc = engine_dc;
    } else if (unit_GetCurrentHwnd() != nullptr && win_GetDC() == 1) {
        d.dc = engine_dc;
        d.got = 1;
    }
    if (d.dc == nullptr) {
        d.desktop = GetDesktopWindow();
        d.dc = GetDC(d.desktop);
    }
    return d;
}

static void gf_CloseFitDevice(const FitDevice& d)
{
    if (d.desktop != nullptr) ReleaseDC(d.desktop, d.dc);
    if (d.got == 1) win_ReleaseDC(1);
}

static i32 gf_Extent(HDC dc, const char* text, i32 length)
{
    SIZE size = {0, 0};
    if (length > 0) GetTextExtentPoint32A(dc, text, length, &size);
    return size.cx;
}

i16 gf_FitFont(i16 stock, const char* face, i16* width)
{
    if (g_font.key == nullptr) return 0;
    const bool scaling = gf_Scaling();
    const i32 Hc = gf_Key(FK_HEIGHT), Wc = gf_Key(FK_WIDTH);
    const char* sample = nullptr;
    i32 n = 0;
    if (gf_Key(FK_ID) != 0 && gf_FontOptionOn(6)) n = cfg_GetMeasureSample(&sample);
    const bool S = n > 0 && sample != nullptr;  // sample mode
    const bool opt5 = gf_FontOptionOn(5) != 0;
    i32 H = Hc, W = Wc + ((gf_FontOptionOn(1) || S) ? 1 : 0);
    i32 spacing = 0;
    i32 weight;
    if (stock) weight = (!gf_FontOptionOn(0) && gf_Look3D()) ? 400 : 700;
    else weight = gf_Style(FS_WEIGHT) == 'b' ? 700 : 400;
    const i32 escapement = gf_GetEscapement();
    const u8 italic = gf_Style(FS_ITALIC), underline = gf_Style(FS_UNDERLINE), strike = gf_Style(FS_STRIKE);
    const u8 style_charset = gf_Style(FS_CHARSET);

    FitDevice device = gf_OpenFitDevice();
    HDC dc = device.dc;
    HGDIOBJ previous = current_font_handle != nullptr ? SelectObject(dc, current_font_handle) : nullptr;
    SetTextCharacterExtra(dc, 0);
    const HFONT stock_object = stock ? current_font_handle : nullptr;

    // Replaces the current font by a new one of that size and face. The
    // stock object a stock fit started with is never deleted; a font that
    // could not be created leaves the current one in place.
    auto recreate = [&](i32 h, i32 w, const char* with_face, u8 charset, i32 with_weight) {
        HFONT font = gf_NewFont(h, w, escapement, with_weight, italic, underline, strike, charset, OUT_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH, with_face);
        if (font == nullptr) return;
        HFONT old = current_font_handle;
        SelectObject(dc, font);
        if (old != nullptr && old != stock_object) gf_DropFont(old);
        current_font_handle = font;
        if (stock) gf_MarkCreated();
    };

    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    u8 pitch = 0;

    if (gf_FontOptionOn(0)) {
        // Height alone: the fallback faces lowered pixel by pixel.
        for (i32 step = 0; H > 1 && step < FIT_ITERATION_CAP; ++step) {
            GetTextMetricsA(dc, &tm);
            i32 height = tm.tmHeight;
            if (H == Hc) {
                pitch = tm.tmAveCharWidth == tm.tmMaxCharWidth ? 'f' : 0;
                gf_SetStyle(FS_PITCH, pitch);
                if (scaling && height < Hc - 1) height = Hc + 1;
            }
            if (height <= Hc && tm.tmAveCharWidth <= Wc) break;
            recreate(H, 0, pitch == 'f' ? "Courier New" : "Arial", ANSI_CHARSET, weight);
            --H;
        }
        GetTextMetricsA(dc, &tm);
    } else {
        i32 P = stock ? 1 : 0;
        bool first = true;
        pitch = (!(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) || tm.tmAveCharWidth == tm.tmMaxCharWidth) ? 'f' : 0;
        gf_SetStyle(FS_PITCH, pitch);
        i32 height = tm.tmHeight, average = tm.tmAveCharWidth;
        if (scaling && height < Hc - 1) {
            height = Hc + 1;
            average = Wc + 1;
            if (!stock) {
                ++H;
                ++W;
            }
        }
        const i32 L = width != nullptr ? *width : Wc;
        i32 Hb = 0, Wb = 0;
        bool forced = false;
        for (i32 step = 0; step < FIT_ITERATION_CAP; ++step) {
            i32 M, G, X = 0;
            if (S) {
                M = gf_Extent(dc, sample, n);
                G = Wc * n;
            } else {
                M = average;
                G = Wc;
            }
            if (scaling && opt5) X = gf_Extent(dc, "x", 1);
            const bool x_too_wide = scaling && opt5 && X > L;
            if (forced || (H > 1 && W > 1 && (height > Hc || M > G || x_too_wide))) {
                if (forced || height > Hc) --H;
                if (forced || M > G || x_too_wide) --W;
                forced = false;
                if (stock || P == 1) {
                    bool fixed = pitch == 'f';
                    recreate(H, W, fixed ? "Courier New" : "Arial", DEFAULT_CHARSET,
                             (fixed && (cfg_GetCharConversionMode() & 4)) ? 700 : weight);
                } else {
                    u8 charset = face == nullptr || face[0] == 0
                                     ? (u8)ANSI_CHARSET
                                     : (style_charset != 0 ? style_charset : (u8)DEFAULT_CHARSET);
                    recreate(H, W, face, charset, weight);
                }
                GetTextMetricsA(dc, &tm);
                height = tm.tmHeight;
                average = tm.tmAveCharWidth;
                first = false;
                continue;
            }
            // It fits (or cannot shrink any further).
            if (first || style_charset != 0 || (S && H > 1 && W > 1)) {
                if (S && P == 0 && G - M >= n) {
                    if (2 * Wc >= H) {
                        if (Hb != 0) H = Hb;
                        break;
                    }
                    if (Hb == 0) Hb = H;
                    H = H - 1;
                    W = Wc + 1;
                    forced = true;
                    continue;
                }
                break;
            }
            ++P;
            if (P == 1) {
                // A table font that had to shrink: remember it, then try the
                // fallback face at the full cell.
                if (S) {
                    Hb = H;
                    Wb = W;
                } else {
                    Hb = tm.tmHeight;
                    Wb = tm.tmAveCharWidth;
                }
                if (pitch == 'f' && (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) && tm.tmAveCharWidth != tm.tmMaxCharWidth)
                    Hb = Wb = 0;
                H = Hc + 1;
                W = Wc + 1;
                forced = true;
                continue;
            }
            if (P == 2) {
                if (stock) break;
                bool keep_fallback = Wb < W || (Wb == W && Hb < H) ||
                                     (S ? (Wb == 1 || Hb == 1) : (Wb > Wc || Hb > Hc));
                if (keep_fallback) break;
                // The given face at the size it shrank to.
                H = Hb + 1;
                W = Wb + 1;
                forced = true;
                continue;
            }
            break;
        }
    }

    // Finish: letter spacing, the measuring answer, the cell override.
    if (S) {
        i32 G = Wc * n, extent = gf_Extent(dc, sample, n);
        if (G > extent) {
            spacing = ((G - extent) / n) * 1000;
            i32 r = (G - extent) % n;
            if (gf_FontOptionOn(7) && r != 0) spacing += (n * 10) / r;
        }
    }
    const i32 x_width = gf_Extent(dc, "x", 1);
    const i16 V = gf_GetCellWidthOverride();
    if (V != 0 && Wc > x_width) spacing = (Wc - x_width) * 1000;
    gf_SetKey(FK_SPACING, spacing);

    if (previous != nullptr) SelectObject(dc, previous);
    if (width != nullptr && !scaling) {
        *width = gf_Clamp16(x_width);
        if (current_font_handle != nullptr && current_font_handle != stock_object) gf_DropFont(current_font_handle);
        current_font_handle = nullptr;
    }
    gf_CloseFitDevice(device);
    if (stock) {
        gf_SetKey(FK_WIDTH, tm.tmAveCharWidth);
        gf_SetKey(FK_HEIGHT, tm.tmHeight);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Stock, Tahoma and table fonts
// ---------------------------------------------------------------------------

i16 gf_SelectStockFont(char pitch)
{
    const bool look3d = gf_Look3D();
    const bool fixed = pitch == 'f';
    const i32 index = fixed ? (look3d ? 0 : 1) : (look3d ? 2 : 3);
    u8* slot = s_reserved[index];
    if (gf_SlotInUse(slot)) {
        fnt_SetDefParts(slot);
        if (gf_KeyHandle() != nullptr) current_font_handle = gf_KeyHandle();
        return 0;
    }

    static const int kObjects[4] = {ANSI_FIXED_FONT, SYSTEM_FIXED_FONT, 0, SYSTEM_FONT};
    int object = kObjects[index];
    if (index == 2) object = win_GetMajorVersion() >= 5 ? DEFAULT_GUI_FONT : ANSI_VAR_FONT;
    current_font_handle = (HFONT)GetStockObject(object);

    gf_BuildSlot(slot, SLOT_STOCK_NAME, fixed ? -1 : 0);
    gf_SetStyle(FS_PITCH, (u8)pitch);

    const bool option0 = gf_FontOptionOn(0) != 0;
    i32 w = 8, h = 16;
    if (!option0 && (index == 0 || index == 2)) {
        w = index == 0 ? 8 : 5;
        h = 13;
    }
    if (gf_Scaling()) {
        w = (i32)gf_ScaleBy(w, s_scale.screen_width, s_scale.design_width, 0);
        h = (i32)gf_ScaleBy(h, s_scale.screen_height, s_scale.design_height, 0);
    }
    gf_SetKey(FK_WIDTH, w);
    gf_SetKey(FK_HEIGHT, h);

    gf_FitFont(1, nullptr, nullptr);

    gf_SetKeyHandle(current_font_handle);
    gf_SetKey(FK_WIDTH, WL_DEFAULT_CELL_WIDTH);
    gf_SetKey(FK_HEIGHT, WL_DEFAULT_CELL_HEIGHT);
    return 0;
}

i16 gf_SelectTahomaFont()
{
    u8* slot = s_reserved[SLOT_TAHOMA];
    if (gf_SlotInUse(slot)) {
        fnt_SetDefParts(slot);
        if (gf_KeyHandle() != nullptr) current_font_handle = gf_KeyHandle();
        return 0;
    }
    gf_BuildSlot(slot, SLOT_CREATED_NAME, 0);
    i32 w = 5, h = 13;
    if (gf_Scaling()) {
        w = (i32)gf_ScaleBy(w, s_scale.screen_width, s_scale.design_width, 0);
        h = (i32)gf_ScaleBy(h, s_scale.screen_height, s_scale.design_height, 0);
    }
    gf_SetKey(FK_WIDTH, w);
    gf_SetKey(FK_HEIGHT, h);
    current_font_handle = gf_NewFont(h, w, 0, 0, gf_Style(FS_ITALIC), gf_Style(FS_UNDERLINE), gf_Style(FS_STRIKE),
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    gf_SetKeyHandle(current_font_handle);
    return 0;
}

i16 gf_CreateTableFont()
{
    if (g_font.key == nullptr) return 0;
    i32 weight = gf_Style(FS_WEIGHT) == 'b' ? 700 : 400;
    const u8 pitch = gf_Style(FS_PITCH) == 'f' ? FIXED_PITCH : VARIABLE_PITCH;
    char face[LF_FACESIZE];
    const bool has_face = gf_TrimmedFace(face);
    u8 charset = has_face ? (gf_Style(FS_CHARSET) != 0 ? gf_Style(FS_CHARSET) : (u8)DEFAULT_CHARSET) : (u8)ANSI_CHARSET;
    const u8 italic = gf_Style(FS_ITALIC), underline = gf_Style(FS_UNDERLINE), strike = gf_Style(FS_STRIKE);

    i32 extra = 0;
    u8 precision = OUT_DEFAULT_PRECIS, quality = DEFAULT_QUALITY;
    if (print_mode == 2) {
        // The printer version of a screen font.
        if (gf_FontOptionOn(4)) {
            weight = 0;
        } else {
            precision = OUT_TT_PRECIS;
            quality = DRAFT_QUALITY;
        }
        charset = dc_GetReferenceCharset();
    } else if (gf_Key(FK_WIDTH) != 0 && (gf_FontOptionOn(1) || gf_FontOptionOn(6))) {
        extra = 1;
    }

    const bool scaling = gf_Scaling();
    i16 bound = 0;
    bool has_bound = false;
    i16 saved_width = 0, saved_height = 0;
    if (scaling) {
        const i32 sw = s_scale.screen_width, dw = s_scale.design_width;
        if (print_mode != 2 && gf_FontOptionOn(5)) {
            // The width of "x" of an unscaled fit bounds the scaled fitting.
            current_font_handle = gf_NewFont(gf_Key(FK_HEIGHT), gf_Key(FK_WIDTH) + extra, 0, weight, italic, underline,
                                             strike, charset, precision, quality, pitch, face);
            i32 saved_design = -1;
            gf_SwapDesignWidth(&saved_design);
            i16 w = gf_Key(FK_WIDTH);
            gf_FitFont(0, has_face ? face : nullptr, &w);
            gf_SwapDesignWidth(&saved_design);
            i32 r = 2 * sw / dw;
            i32 a = r >= 5 ? 2 : (r >= 3 ? 1 : 0);
            bound = gf_Clamp16((int64_t)w * sw / dw - a);
            has_bound = true;
        }
        saved_width = gf_Key(FK_WIDTH);
        saved_height = gf_Key(FK_HEIGHT);
        gf_SetKey(FK_WIDTH, (i32)gf_ScaleBy(saved_width, sw, dw, gf_GetCellWidthOverride()));
        gf_SetKey(FK_HEIGHT, (i32)gf_ScaleBy(saved_height, s_scale.screen_height, s_scale.design_height, 0));
    }

    current_font_handle = gf_NewFont(gf_Key(FK_HEIGHT), gf_Key(FK_WIDTH) + extra, gf_GetEscapement(), weight, italic,
                                     underline, strike, charset, precision, quality, pitch, face);
    if (print_mode != 2 && gf_Key(FK_WIDTH) != 0) gf_FitFont(0, has_face ? face : nullptr, has_bound ? &bound : nullptr);

    gf_SetKeyHandle(current_font_handle);
    if (scaling) {
        gf_SetKey(FK_WIDTH, saved_width);
        gf_SetKey(FK_HEIGHT, saved_height);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Stock-id slots
// ---------------------------------------------------------------------------

i16 dc_GetStockFontSlot(i16 font_id, HDC* dc)
{
    if (font_id == 0) {
        if (s_boldCopy != nullptr) {
            if (current_font_handle == s_boldCopy) current_font_handle = nullptr;
            gf_DropFont(s_boldCopy);
            s_boldCopy = nullptr;
        }
        for (auto& slot : s_stockIds) gf_EmptySlot(slot);
        return 1;
    }
    if (font_id < -8 || font_id > -3) return 1;
    i32 index = -3 - font_id;
    if (index == 5) index = SLOT_SHARED_BOLD;
    u8* slot = s_stockIds[index];
    if (gf_SlotInUse(slot)) {
        fnt_SetDefParts(slot);
        return 1;
    }

    static const int kObjects[SLOT_COUNT] = {SYSTEM_FONT, ANSI_VAR_FONT, ANSI_VAR_FONT, OEM_FIXED_FONT,
                                             SYSTEM_FIXED_FONT};
    HWND desktop = nullptr;
    HDC target = dc != nullptr ? *dc : nullptr;
    if (target == nullptr) {
        desktop = GetDesktopWindow();
        target = GetDC(desktop);
    }
    gf_BuildSlot(slot, SLOT_STOCK_NAME, font_id);
    HFONT object = (HFONT)GetStockObject(kObjects[index]);
    SelectObject(target, object);
    TEXTMETRICA tm = {};
    GetTextMetricsA(target, &tm);
    const bool fixed = tm.tmAveCharWidth == tm.tmMaxCharWidth || !(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    gf_SetStyle(FS_PITCH, fixed ? 'f' : 0);
    gf_SetKey(FK_WIDTH, tm.tmAveCharWidth);
    gf_SetKey(FK_HEIGHT, tm.tmHeight);
    HFONT font = object;
    if (index == SLOT_SHARED_BOLD) {
        char face[101] = {};
        GetTextFaceA(target, (int)sizeof face - 1, face);
        font = gf_NewFont(tm.tmHeight, tm.tmAveCharWidth, 0, 700, tm.tmItalic, tm.tmUnderlined, tm.tmStruckOut,
                          tm.tmCharSet, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
        s_boldCopy = font;
    }
    gf_SetKeyHandle(font);
    if (desktop != nullptr) ReleaseDC(desktop, target);
    return 1;
}

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------

i16 gf_DeleteFont(u8* font_definition)
{
    if (font_definition == nullptr) return 0;
    fnt_SetDefParts(font_definition);
    HFONT font = gf_KeyHandle();
    if (font == nullptr) return 0;
    if (current_font_handle == font) current_font_handle = nullptr;
    gf_DropFont(font);
    gf_SetKeyHandle(nullptr);
    return 0;
}

i16 gf_FreeAllFonts()
{
    // A table not loaded yet has no fonts: it is not read just to be freed.
    i32 remaining = 0;
    u8* first = fnt_TableLoaded(FNT_FONTS) ? fnt_NextFontDef(nullptr, &remaining) : nullptr;
    for (u8* def = first; def != nullptr; def = fnt_NextFontDef(def, &remaining)) {
        HFONT font = gf_KeyHandle();
        if (font == nullptr) continue;
        gf_DropFont(font);
        gf_SetKeyHandle(nullptr);
    }
    for (auto& slot : s_reserved) {
        if (!gf_SlotInUse(slot)) continue;
        fnt_SetDefParts(slot);
        if (g_font.name_length != SLOT_STOCK_NAME && gf_KeyHandle() != nullptr) gf_DropFont(gf_KeyHandle());
        gf_EmptySlot(slot);
    }
    dc_GetStockFontSlot(0, nullptr);
    current_font_handle = nullptr;
    if (gf_IsSlotRecord(g_font.record)) g_font = FontRecord{};
    return 0;
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

// A shift byte of the current window as a shift count that keeps the value
// defined (a cell shifted to nothing falls back to the default below).
static i32 gf_ShiftOf(i32 offset)
{
    const u8* options = wl_CurOptions();
    i32 s = options != nullptr ? options[offset] : 0;
    return s > 16 ? 16 : s;
}

i16 gf_ComputeCellSize(u8 font_code, u16* cell_width8, u16* cell_height16)
{
    assert(cell_width8 != nullptr && cell_height16 != nullptr);
    if (font_code >= 3 && font_code <= 8 && !gf_FontOptionOn(6)) {
        // The stock font of id -code measured on the window's DC.
        i16 got = win_GetDC();
        HDC dc = engine_dc;
        HWND desktop = nullptr;
        if (dc == nullptr || print_mode != 0) {
            desktop = GetDesktopWindow();
            dc = GetDC(desktop);
        }
        dc_GetStockFontSlot((i16)-font_code, &dc);
        HGDIOBJ previous = gf_KeyHandle() != nullptr ? SelectObject(dc, gf_KeyHandle()) : nullptr;
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        i32 digits = gf_Extent(dc, "0123456789", 10) / 10;
        if (previous != nullptr) SelectObject(dc, previous);
        if (desktop != nullptr) ReleaseDC(desktop, dc);
        win_ReleaseDC(got);

        u32 h16 = (u32)(tm.tmHeight + tm.tmExternalLeading) * 16;
        i32 hs = gf_ShiftOf(WO_HEIGHT_SHIFT);
        if (hs != 0) h16 >>= hs;
        u32 w8 = (u32)(digits > tm.tmAveCharWidth ? digits : tm.tmAveCharWidth) * 8;
        i32 ws = gf_ShiftOf(WO_WIDTH_SHIFT);
        if (ws != 0) w8 >>= ws;
        *cell_width8 = (u16)(w8 > 0xFFFF ? 0xFFFF : w8);
        *cell_height16 = (u16)(h16 > 0xFFFF ? 0xFFFF : h16);
    } else {
        gf_DecideDesignScale();
        if (gf_Scaling() && font_code != 255) {
            gf_FitScreenAspect();
            int64_t w8 = gf_ScaleBy(*cell_width8, s_scale.screen_width, s_scale.design_width,
                                    gf_GetCellWidthOverride());
            int64_t h16 = gf_ScaleBy(*cell_height16, s_scale.screen_height, s_scale.design_height,
                                     gf_GetCellHeightOverride());
            *cell_width8 = (u16)(w8 > 0xFFFF ? 0xFFFF : w8);
            *cell_height16 = (u16)(h16 > 0xFFFF ? 0xFFFF : h16);
        }
    }
    // A cell of nothing would make every position 0: the default cell.
    if (*cell_width8 == 0) *cell_width8 = WL_DEFAULT_CELL_WIDTH * 8;
    if (*cell_height16 == 0) *cell_height16 = WL_DEFAULT_CELL_HEIGHT * 16;
    return 0;
}

i16 gf_RecalcWindowCells()
{
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    if (state == nullptr || options == nullptr) return 0;

    HWND desktop = nullptr;
    if (engine_dc == nullptr) {
        desktop = GetDesktopWindow();
        engine_dc = GetDC(desktop);
    }
    const u8 code = options[WO_CELL_UNITS];
    u16 w8 = (u16)(unit_CellWidth() > 8191 ? 0xFFFF : unit_CellWidth() * 8);
    u16 h16 = (u16)(unit_CellHeight() > 4095 ? 0xFFFF : unit_CellHeight() * 16);
    gf_ComputeCellSize(code, &w8, &h16);
    if (desktop != nullptr) {
        ReleaseDC(desktop, engine_dc);
        engine_dc = nullptr;
    }
    // The state may have moved if the list changed: find it again.
    state = wl_CurState();
    options = wl_CurOptions();
    if (state == nullptr || options == nullptr) return 0;
    wr_u16(state + WS_DEVICE_WIDTH8, w8);
    wr_u16(state + WS_DEVICE_HEIGHT16, h16);

    i32 cols = g_units.cols(rd_i16(state + WS_VISIBLE_COLS));
    i32 rows = g_units.rows(rd_i16(state + WS_VISIBLE_ROWS));
    if (code >= 3 && code <= 8) {
        options[WO_WIDTH_SHIFT] = 0;
        options[WO_HEIGHT_SHIFT] = 0;
        options[WO_CELL_UNITS] = 255;
    } else if (gf_Scaling()) {
        i32 fx = gf_ScaleX8(), fy = gf_ScaleY16();
        cols = (cols * 8 + fx - 1) / fx;
        rows = (rows * 16 + fy - 1) / fy;
    }
    wr_i16(state + WS_VISIBLE_COLS, gf_Clamp16(cols));
    wr_i16(state + WS_VISIBLE_ROWS, gf_Clamp16(rows));
    return 0;
}

i16 gf_HundredthsInchToCells(i16* width, i16* height)
{
    if (width != nullptr) *width = gf_Clamp16((i32)*width * 96 / (unit_CellWidth() * 100));
    if (height != nullptr) *height = gf_Clamp16((i32)*height * 96 / (unit_CellHeight() * 100));
    return 0;
}

i16 gf_GetEditKeyFlags() { return win_GetEditOptions(); }

// ---------------------------------------------------------------------------
// Position units (first forms)
// ---------------------------------------------------------------------------

// The window options' position-unit bit is not read yet: the default unit.
i32 dc_GetPosUnitX() { return 2; }

// The window options' position-unit bit is not read yet: the default unit.
i32 dc_GetPosUnitY() { return 4; }
