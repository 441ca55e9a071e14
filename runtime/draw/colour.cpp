// Colours, pens and brushes by colour code and side.
//
// First form: there is no colour cache and no colour table yet. Every code
// answers the window's default colours: the system window-text colour for
// the foreground and the system window colour for the background, with
// stock pens and system brushes, which are never deleted.
#include "runtime/draw/draw.h"

#include <cassert>

static bool clr_IsForeground(u8 side) { return side == 'f'; }

// Stock pens stand in for the colour cache.
HPEN clr_GetPen(ColourCode, u8 side)
{
    return (HPEN)GetStockObject(clr_IsForeground(side) ? BLACK_PEN : WHITE_PEN);
}

// System colour brushes stand in for the colour cache.
HBRUSH clr_GetBrush(ColourCode, u8 side)
{
    return GetSysColorBrush(clr_IsForeground(side) ? COLOR_WINDOWTEXT : COLOR_WINDOW);
}

COLORREF clr_GetColourRef(ColourCode, u8 side)
{
    return GetSysColor(clr_IsForeground(side) ? COLOR_WINDOWTEXT : COLOR_WINDOW);
}

// Every colour is a system colour for now: kind 0.
i16 clr_GetColourKind(ColourCode, u8) { return 0; }

// The system's hint background brush stands in for the light yellow one.
HBRUSH clr_GetInfoBrush() { return GetSysColorBrush(COLOR_INFOBK); }

// Writes the default colours as explicit-RGB descriptors; bytes 0, 2, 3 and
// 7 of each are left as they were. Code 6 (the editor's colour) has none.
i16 clr_GetRgbPair(ColourCode code, ColourDescriptor* pair)
{
    assert(pair != nullptr);
    if (code == 6) return 1;
    for (int i = 0; i < 2; ++i) {
        COLORREF c = clr_GetColourRef(code, i == 0 ? 'f' : 'b');
        pair[i].kind = 'r';
        pair[i].red = GetRValue(c);
        pair[i].green = GetGValue(c);
        pair[i].blue = GetBValue(c);
    }
    return 0;
}

// No override is kept until the colour cache exists.
void clr_SetColourOverride(ColourDescriptor*) {}

// No field controls exist yet to remember.
i16 clr_MarkEditingControl(i16) { return 0; }

// No field controls exist yet: nothing is handled here, Windows paints.
LRESULT clr_OnCtlColor(HDC, HWND, i16) { return 0; }

// Nothing is cached yet, so nothing is deleted.
void clr_FreeAllColours() {}
