// Colours, pens and brushes by colour code and side.
//
// A colour code and a side ('f' foreground, anything else background) name a
// ColourDescriptor: the built-in pairs of codes 1 to 10, the colour
// definitions of the loaded colour table (codes 11 and up), the editor's own
// colours (251 to 253, only inside the editor) and the editor's custom colour
// (code 6). The colour behind a descriptor is kept in a cache of 50 entries,
// each a COLORREF with a brush and a one-pixel pen made once; the entry's
// handle (its number + 1) is written into byte 0 of the descriptor, so that a
// resolved descriptor needs no new search. When the cache is full, further
// colours share entry 1.
//
// Descriptor bytes: 0 cache handle, 1 kind letter, 2 system colour index,
// 3 palette index, 4..6 red, green, blue; byte 7 is not read. A handle byte
// is trusted only while its entry is in use and holds the descriptor's
// colour: handles written before an entry was freed are looked up again.
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstring>

#include "runtime/base/hooks.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/context.h"
#include "runtime/windows/ctlsvc.h"

// Descriptor byte offsets.
enum {
    CDS_HANDLE = 0,
    CDS_KIND = 1,
    CDS_SYSTEM = 2,
    CDS_PALETTE = 3,
    CDS_RED = 4,
    CDS_GREEN = 5,
    CDS_BLUE = 6,
    CDS_SIZE = 8,
    CDS_KEY = 6,  // bytes 1..6 name the colour
};

// Kind letters the cache acts on; any other kind is a system colour.
enum : u8 {
    CK_PATTERN = 'x',
    CK_PALETTE = 't',
    CK_RGB = 'r',
    CK_GRADIENT = 'g',
    CK_GRADIENT_END_H = 'h',
    CK_GRADIENT_END_V = 'v',
};

// System colour indexes of byte 2.
enum : u8 { SYS_DEFAULT = 0, SYS_TRANSPARENT = 12, SYS_LAST = 14 };

enum { CLR_ENTRIES = 50, CLR_BUILTIN_LAST = 10, CLR_CUSTOM = 6, CLR_PATTERN_CODE = 4 };
enum { CLR_EDITOR_FIRST = 251, CLR_EDITOR_COUNT = 3 };

static_assert(CLR_ENTRIES < 256, "cache handles are one byte");

// ---------------------------------------------------------------------------
// Tables

// The GetSysColor index of system colour indexes 1..14 (12 is transparent:
// the window colour, with the NULL_BRUSH).
static const int s_systemColour[SYS_LAST + 1] = {
    COLOR_WINDOW,        COLOR_WINDOWTEXT, COLOR_WINDOW,     COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT,
    COLOR_MENUTEXT,      COLOR_MENU,       COLOR_BTNTEXT,    COLOR_BTNFACE,       COLOR_BTNHIGHLIGHT,
    COLOR_BTNSHADOW,     COLOR_GRAYTEXT,   COLOR_WINDOW,     COLOR_INFOTEXT,      COLOR_INFOBK,
};

// The 16-colour palette of kind 't'.
static const COLORREF s_palette[16] = {
    RGB(0, 0, 0),       RGB(0, 0, 128),   RGB(0, 128, 0),   RGB(0, 128, 128),
    RGB(128, 0, 0),     RGB(128, 0, 128), RGB(128, 128, 0), RGB(204, 204, 204),
    RGB(128, 128, 128), RGB(0, 0, 255),   RGB(0, 255, 0),   RGB(0, 255, 255),
    RGB(255, 0, 0),     RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 255, 255),
};

// The built-in pairs of codes 1..10 (row 0 and row 6 are not used: code 0
// resolves to 1 or 8, code 6 comes from the editor). Each row holds
// foreground, background and an empty gradient end, so that the descriptor
// behind a background is always readable.
#define SYS(i) {0, 0, (i), 0, 0, 0, 0, 0}
#define PAL(i) {0, CK_PALETTE, 0, (i), 0, 0, 0, 0}
#define NONE {0, 0, 0, 0, 0, 0, 0, 0}
static u8 s_builtin[CLR_BUILTIN_LAST + 1][3][CDS_SIZE] = {
    {NONE, NONE, NONE},
    {SYS(1), SYS(2), NONE},                                   // window text on window
    {SYS(3), SYS(4), NONE},                                   // highlight
    {SYS(5), SYS(6), NONE},                                   // menu
    {PAL(0), {0, CK_PATTERN, 0, 0, 0, 0, 0, 0}, NONE},        // black on the design grid
    {PAL(15), PAL(8), NONE},                                  // white on grey
    {NONE, NONE, NONE},                                       // the editor's custom colour
    {SYS(13), SYS(14), NONE},                                 // hint colours
    {SYS(7), SYS(8), NONE},                                   // button face
    {SYS(9), SYS(10), NONE},                                  // highlight on shadow
    {SYS(11), SYS(12), NONE},                                 // grey text, transparent
};

// The editor's own colours 251..253: foreground, background, gradient end.
static u8 s_editor[CLR_EDITOR_COUNT][3][CDS_SIZE] = {
    {SYS(1), {0, CK_RGB, 0, 0, 192, 192, 192, 0}, NONE},
    {SYS(1), {0, CK_RGB, 0, 0, 240, 240, 255, 0}, NONE},
    {SYS(1), {0, CK_GRADIENT, 0, 0, 183, 211, 252, 0}, {0, CK_GRADIENT_END_H, 0, 0, 240, 240, 255, 0}},
};
#undef SYS
#undef PAL
#undef NONE

// ---------------------------------------------------------------------------
// State

// The cache: parallel arrays. Key byte 0 is the entry number + 1 (0 = free),
// bytes 1..6 the descriptor's bytes 1..6.
static HBRUSH s_brush[CLR_ENTRIES];
static u8 s_key[CLR_ENTRIES][CDS_SIZE];
static HPEN s_pen[CLR_ENTRIES];
static COLORREF s_colour[CLR_ENTRIES];

static u8 s_override = 0;              // handle answered for every code; 0 none
static u8 s_customHandle[2] = {};      // entries made for code 6: [0] foreground, [1] background
static HWND s_editingControl = nullptr;
static HDC s_ctlDC = nullptr;          // the DC of the WM_CTLCOLOR* being answered
static HBITMAP s_patternBitmap = nullptr;
static HBRUSH s_nullBrush = nullptr;
static HBRUSH s_infoBrush = nullptr;
static HPEN s_themePen = nullptr;
static HPEN s_printPen = nullptr;
static i16 s_printPenEntry = -1;       // handle whose colour the printer pen has; -1 none

static bool clr_IsForeground(u8 side) { return side == 'f'; }
static int clr_SideIndex(u8 side) { return clr_IsForeground(side) ? 0 : 1; }

// ---------------------------------------------------------------------------
// The cache

HBRUSH clr_GetNullBrush()
{
    if (s_nullBrush == nullptr) s_nullBrush = (HBRUSH)GetStockObject(NULL_BRUSH);
    return s_nullBrush;
}

// The 8 x 8 grid pattern: rows 0..6 all ones, row 7 0xFE, so one dot of
// text colour per 8 x 8 pixels on the background colour.
static HBRUSH clr_MakePatternBrush()
{
    if (s_patternBitmap == nullptr) {
        static const WORD rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
        s_patternBitmap = CreateBitmap(8, 8, 1, 1, rows);
    }
    return CreatePatternBrush(s_patternBitmap);
}

// The colour of a palette index as the device shows it: the control's DC
// while a WM_CTLCOLOR* is answered, else the current DC.
static COLORREF clr_PaletteColour(u8 index)
{
    COLORREF c = s_palette[index < 16 ? index : 0];
    if (s_ctlDC != nullptr) {
        COLORREF nearest = GetNearestColor(s_ctlDC, c);
        if (nearest != CLR_INVALID) c = nearest;
    } else {
        dc_GetNearestColour(&c);
    }
    return c;
}

// Fills entry i for the descriptor: COLORREF and brush by kind, then a
// solid brush when none was made and the one-pixel pen.
static void clr_MakeEntry(int i, const u8* d)
{
    HBRUSH brush = nullptr;
    COLORREF c;
    switch (d[CDS_KIND]) {
    case CK_PATTERN:
        c = RGB(0, 0, 0);
        brush = clr_MakePatternBrush();
        break;
    case CK_PALETTE:
        c = clr_PaletteColour(d[CDS_PALETTE]);
        break;
    case CK_RGB:
    case CK_GRADIENT:
    case CK_GRADIENT_END_H:
    case CK_GRADIENT_END_V:
        c = RGB(d[CDS_RED], d[CDS_GREEN], d[CDS_BLUE]);
        break;
    default: {
        u8 index = d[CDS_SYSTEM];
        // The default index and indexes beyond the table take the default
        // colour: button face in three-dimensional look, else the window.
        if (index == SYS_DEFAULT || index > SYS_LAST) index = ctl_Get3DLevel() != 0 ? 8 : 2;
        c = GetSysColor(s_systemColour[index]);
        if (index == SYS_TRANSPARENT) brush = clr_GetNullBrush();
        break;
    }
    }
    if (brush == nullptr) brush = CreateSolidBrush(c);
    s_brush[i] = brush;
    s_colour[i] = c;
    s_pen[i] = CreatePen(PS_SOLID, 1, c);
    s_key[i][0] = (u8)(i + 1);
    memcpy(&s_key[i][1], d + 1, CDS_KEY);
}

i16 clr_CacheColour(u8* descriptor, u8 /*side*/)
{
    assert(descriptor != nullptr);
    int free_entry = -1;
    for (int i = 0; i < CLR_ENTRIES; ++i) {
        if (s_key[i][0] == 0) {
            if (free_entry < 0) free_entry = i;
            continue;
        }
        if (memcmp(&s_key[i][1], descriptor + 1, CDS_KEY) == 0) {
            descriptor[CDS_HANDLE] = (u8)(i + 1);
            return 0;
        }
    }
    if (free_entry < 0) {
        descriptor[CDS_HANDLE] = 1;  // a full cache: the colours of entry 1
        return 0;
    }
    clr_MakeEntry(free_entry, descriptor);
    descriptor[CDS_HANDLE] = (u8)(free_entry + 1);
    return 1;
}

// True when the descriptor's handle names an entry in use: one that holds
// its colour, or entry 1 standing in while the cache is full.
static bool clr_HandleValid(const u8* d)
{
    u8 h = d[CDS_HANDLE];
    if (h == 0 || h > CLR_ENTRIES || s_key[h - 1][0] != h) return false;
    if (memcmp(&s_key[h - 1][1], d + 1, CDS_KEY) == 0) return true;
    if (h != 1) return false;
    for (int i = 0; i < CLR_ENTRIES; ++i)
        if (s_key[i][0] == 0) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Descriptors and resolution

u8* clr_GetDescriptor(ColourCode code, u8 side)
{
    char s = clr_IsForeground(side) ? 'f' : 'b';
    if (code == CLR_CUSTOM) return const_cast<u8*>(hook_EditorColourSlot(s));
    if (code >= CLR_EDITOR_FIRST && hook_InEditor() != 0) {
        int n = code - CLR_EDITOR_FIRST;
        return n < CLR_EDITOR_COUNT ? s_editor[n][clr_SideIndex(side)] : nullptr;
    }
    return fnt_GetColourDescriptor(code, s);
}

// The descriptor a code and side resolve to (never null), and whether it is
// the editor's custom colour.
static u8* clr_ResolveDescriptor(ColourCode code, u8 side, bool* custom)
{
    *custom = false;
    u8* d = nullptr;
    if (code > CLR_BUILTIN_LAST) {
        d = clr_GetDescriptor(code, side);
        if (d != nullptr) return d;
        code = 1;  // undefined colours draw as code 1
    }
    int s = clr_SideIndex(side);
    if (code == CLR_CUSTOM) {
        d = clr_GetDescriptor(code, side);
        if (d != nullptr) {
            *custom = true;
            return d;
        }
        code = 1;  // no editor: no custom colour
    }
    if (print_mode != 0) {
        // On another device the default colours are black on white.
        if (code == 0 || code == 1) return s == 0 ? s_builtin[4][0] : s_builtin[5][0];
    } else if (code == 0) {
        code = ctl_Get3DLevel() != 0 ? 8 : 1;
    }
    return s_builtin[code][s];
}

u8 clr_ResolveColour(ColourCode code, u8 side)
{
    if (s_override != 0) return s_override;
    bool custom = false;
    u8* d = clr_ResolveDescriptor(code, side, &custom);
    if (!clr_HandleValid(d)) {
        d[CDS_HANDLE] = 0;
        if (clr_CacheColour(d, side) == 1 && custom) s_customHandle[clr_SideIndex(side)] = d[CDS_HANDLE];
    }
    assert(d[CDS_HANDLE] >= 1 && d[CDS_HANDLE] <= CLR_ENTRIES);
    return d[CDS_HANDLE];
}

HBRUSH clr_GetBrush(ColourCode code, u8 side)
{
    HBRUSH brush = s_brush[clr_ResolveColour(code, side) - 1];
    if (code == CLR_PATTERN_CODE && !clr_IsForeground(side)) drw_AlignBrushOrigin(brush);
    return brush;
}

COLORREF clr_GetColourRef(ColourCode code, u8 side) { return s_colour[clr_ResolveColour(code, side) - 1]; }

i16 clr_ReleasePrintPen(HPEN pen)
{
    if (s_printPen == nullptr) return 0;
    if (engine_dc != nullptr) SelectObject(engine_dc, pen != nullptr ? (HGDIOBJ)pen : GetStockObject(BLACK_PEN));
    DeleteObject(s_printPen);
    s_printPen = nullptr;
    s_printPenEntry = -1;
    return 0;
}

HPEN clr_GetPen(ColourCode code, u8 side)
{
    u8 h = clr_ResolveColour(code, side);
    if (print_mode == 0) return s_pen[h - 1];
    if (s_printPen == nullptr || s_printPenEntry != h) {
        HPEN pen = CreatePen(PS_SOLID, dc_GetPenUnit(), s_colour[h - 1]);
        clr_ReleasePrintPen(pen);  // selects the new pen when an old one goes
        s_printPen = pen;
        s_printPenEntry = h;
    }
    return s_printPen;
}

i16 clr_GetColourKind(ColourCode code, u8 side)
{
    if (code > CLR_BUILTIN_LAST) {
        const u8* d = clr_GetDescriptor(code, side);
        if (d != nullptr) return d[CDS_KIND];
        code = 0;
    }
    if (code == CLR_CUSTOM) {
        const u8* d = clr_GetDescriptor(code, side);
        return d != nullptr ? d[CDS_KIND] : 0;
    }
    if (code == 0) code = 1;
    return s_builtin[code][clr_SideIndex(side)][CDS_KIND];
}

i16 clr_GetRgbPair(ColourCode code, ColourDescriptor* pair)
{
    assert(pair != nullptr);
    if (code == CLR_CUSTOM) return 1;
    for (int i = 0; i < 2; ++i) {
        COLORREF c = clr_GetColourRef(code, i == 0 ? 'f' : 'b');
        pair[i].kind = CK_RGB;
        pair[i].red = GetRValue(c);
        pair[i].green = GetGValue(c);
        pair[i].blue = GetBValue(c);
    }
    return 0;
}

void clr_SetColourOverride(ColourDescriptor* descriptor)
{
    if (descriptor == nullptr) {
        s_override = 0;
        return;
    }
    u8* d = reinterpret_cast<u8*>(descriptor);
    if (!clr_HandleValid(d)) {
        d[CDS_HANDLE] = 0;
        clr_CacheColour(d, 'b');
    }
    s_override = d[CDS_HANDLE];
}

HBRUSH clr_GetInfoBrush()
{
    if (s_infoBrush == nullptr) s_infoBrush = CreateSolidBrush(RGB(255, 255, 225));
    return s_infoBrush;
}

HPEN clr_GetThemeBorderPen(HWND window)
{
    if (s_themePen == nullptr) {
        // Without themes the border keeps the shadow colour of a 3D edge.
        COLORREF c = GetSysColor(COLOR_BTNSHADOW);
        wu_ThemeRequest(window, nullptr, 0, 0, 0, 0, 2, &c);
        s_themePen = CreatePen(PS_SOLID, 1, c);
    }
    return s_themePen;
}

// Deletes the objects of entry i and frees it.
static void clr_FreeEntry(int i)
{
    if (s_key[i][0] == 0) return;
    if (s_brush[i] != nullptr && s_brush[i] != s_nullBrush) DeleteObject(s_brush[i]);
    if (s_pen[i] != nullptr) DeleteObject(s_pen[i]);
    s_brush[i] = nullptr;
    s_pen[i] = nullptr;
    s_colour[i] = 0;
    memset(s_key[i], 0, CDS_SIZE);
}

// Clears the handle bytes of the editor's custom descriptors.
static void clr_ForgetCustomHandles()
{
    static const char sides[2] = {'f', 'b'};
    for (char side : sides) {
        u8* d = const_cast<u8*>(hook_EditorColourSlot(side));
        if (d != nullptr) d[CDS_HANDLE] = 0;
    }
}

void clr_FreeCustomColours()
{
    for (u8& h : s_customHandle) {
        if (h != 0) clr_FreeEntry(h - 1);
        h = 0;
    }
    clr_ForgetCustomHandles();
}

void clr_FreeAllColours()
{
    clr_ReleasePrintPen(nullptr);
    for (int i = 0; i < CLR_ENTRIES; ++i) clr_FreeEntry(i);
    if (s_patternBitmap != nullptr) DeleteObject(s_patternBitmap);
    s_patternBitmap = nullptr;
    fnt_DropTableBlock(FNT_COLOURS);
    for (auto& row : s_builtin)
        for (auto& d : row) d[CDS_HANDLE] = 0;
    for (auto& row : s_editor)
        for (auto& d : row) d[CDS_HANDLE] = 0;
    clr_ForgetCustomHandles();
    s_customHandle[0] = s_customHandle[1] = 0;
    s_override = 0;
    if (s_infoBrush != nullptr) DeleteObject(s_infoBrush);
    s_infoBrush = nullptr;
    if (s_themePen != nullptr) DeleteObject(s_themePen);
    s_themePen = nullptr;
}

// ---------------------------------------------------------------------------
// Field controls

i16 clr_MarkEditingControl(i16 flag)
{
    s_editingControl = flag != 0 && fld_HasCurrent() ? (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE) : nullptr;
    return 0;
}

// What the colour answer of a field control decides, with the DC given.
static LRESULT clr_FieldControlColours(HDC dc, HWND control, i16 flags)
{
    char state = cfg_GetFieldState();
    if (dc == nullptr) return state == 'y' ? 1 : 0;

    char type = fld_Chr(FC_CONTROL_TYPE);
    u8 c;
    if (control == s_editingControl) {
        c = cnv_GetActiveColourLetter(fld_Chr(FC_CURRENT_COLOUR));
    } else {
        c = fld_GetColourLetter(0);
        if (c == 0 && type == FK_EDIT && (flags & 8) != 0 && state != 'g') c = 1;
        // The highlighted occurrence of the field's group (occurrence 0
        // counts as 1) takes the group's highlight colour.
        u8 highlighted = grp_Chr(GC_HIGHLIGHTED_OCCURRENCE);
        i16 occurrence = fld_Num(FN_OCCURRENCE);
        if (occurrence == 0) occurrence = 1;
        if (fld_Num(FN_GROUP_ID) != 0 && highlighted != 0 && highlighted == occurrence) {
            c = grp_Chr(GC_HIGHLIGHT_COLOUR);
            if (c == 0) c = 2;
        }
    }
    if (c == 0 && type != FK_BUTTON && type != FK_RADIO && type != FK_CHECK) return 0;
    if (c == 0) {
        c = cnv_ResolveColourLetter(0);
        if (c == 4) {
            const u8* options = wl_CurOptions();
            c = options != nullptr ? options[WO_COLOUR] : 0;
        }
    }

    LRESULT result;
    HBRUSH brush = clr_GetBrush(c, 'b');
    if (brush == clr_GetNullBrush()) {
        bool windowed = (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) != 0;
        if ((type == FK_EDIT && !windowed) || type == FK_LIST || type == FK_COMBO) return 0;
        SetBkMode(dc, TRANSPARENT);
        SetBkColor(dc, RGB(255, 255, 255));
        result = (LRESULT)brush;
    } else {
        SetBkColor(dc, clr_GetColourRef(c, 'b'));
        result = (LRESULT)brush;
    }
    SetTextColor(dc, clr_GetColourRef(c, 'f'));

    // A write-protected list stays at its first item.
    if (type == FK_LIST && state == 'y' && SendMessageA(control, LB_GETTOPINDEX, 0, 0) != 0)
        PostMessageA(control, LB_SETTOPINDEX, 0, 0);
    return result;
}

LRESULT clr_OnCtlColor(HDC dc, HWND control, i16 flags)
{
    i16 id = (i16)GetWindowLongA(control, GWL_ID);
    if (id < 6001) return 0;

    HWND parent = (HWND)GetWindowLongPtrA(control, GWLP_HWNDPARENT);
    bool pushed = parent != unit_GetCurrentHwnd();
    CurrentField saved_field = fld_Current();
    CurrentGroup saved_group = grp_Current();
    if (pushed) {
        if (wp_PushContext(parent) != 0) return 0;
        const u8* options = wl_CurOptions();
        u8* panel = options != nullptr ? pnl_FindLoaded(reinterpret_cast<const char*>(options + WO_PANEL_NAME)) : nullptr;
        if (panel == nullptr) {
            wp_PopContext();
            return 0;
        }
        pnl_Select(panel);
        pnl_SelectConverseArea(panel);
    }

    s_ctlDC = dc;
    LRESULT result = 0;
    if (fld_SelectById((i16)(id - 6000)) == 0) {
        i16 group = fld_Num(FN_GROUP_ID);
        if (group == 0 || grp_Find(group) != 0) grp_ClearCurrent();
        result = clr_FieldControlColours(dc, control, flags);
    }
    s_ctlDC = nullptr;

    // Put back exactly what was current, "no current field" included.
    if (pushed) {
        wp_PopContext();
    } else {
        fld_Restore(saved_field);
        grp_Restore(saved_group);
    }
    return result;
}
