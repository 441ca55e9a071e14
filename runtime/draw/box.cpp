// Boxes, frames, cell lines, fills and invalidation of cell rectangles.
//
// First form: there is no window list yet, so there is no window to draw on
// or invalidate. Every drawing operation accepts its arguments, draws
// nothing and answers 0. The brush-origin alignment of pattern brushes is
// real.
#include "runtime/draw/draw.h"

#include "runtime/store/units.h"
#include "runtime/store/winlist.h"

// Nothing is drawn or erased until windows exist.
i16 drw_DrawBox(i16, i16, i16, i16, FrameCode, FrameCode, ColourCode) { return 0; }

// Nothing is drawn or erased until windows exist.
i16 dc_DrawBoxTitle(i16, i16, const char*, i16, FrameCode, FrameCode) { return 0; }

// Nothing is drawn until windows exist.
i16 dc_DrawVerticalLine(i16, i16, i16, ColourCode, i16) { return 0; }

// Nothing is drawn until windows exist.
i16 dc_DrawHorizontalLine(i16, i16, i16, ColourCode, i16) { return 0; }

// Nothing is drawn until windows exist.
i16 dc_DrawLineChar(i16, i16, u8, ColourCode, i16) { return 0; }

// Nothing is drawn until windows exist.
i16 drw_UnderlineChar(i16, i16, i16, const char*, ColourCode) { return 0; }

// Nothing is filled until windows exist.
i16 drw_FillCellRect(i16, i16, i16, i16, i16, ColourCode) { return 0; }

// Nothing is filled until windows exist.
i16 drw_FillNominalRect(i16, i16, i16, i16, ColourCode) { return 0; }

// Nothing is filled until the colour cache and windows exist.
i16 drw_GradientFill(RECT*, ColourCode) { return 0; }

// Nothing is invalidated until windows exist.
i16 drw_InvalidateNominalRect(i16, i16, i16, i16) { return 0; }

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
