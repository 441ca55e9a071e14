// Fonts, character-cell metrics and text measuring.
//
// First form: there is no font table and no window list yet. No GDI font is
// created, selected or deleted; sizes keep their design values; texts are
// measured as one cell column per character; position units and edit-key
// flags answer their defaults.
#include "runtime/draw/draw.h"

#include <cassert>

HFONT current_font_handle = nullptr;

// No font is selected until font definitions exist.
i16 gf_SelectCurrentFont() { return 0; }

// No stock font is created until font definitions exist.
i16 gf_SelectStockFont(char) { return 0; }

// No stock-font slot is made current until font definitions exist.
i16 dc_SelectStockFont(i16) { return 0; }

// No small font is created until font definitions exist.
i16 gf_SelectTahomaFont() { return 0; }

// No GDI font is created until font definitions exist.
i16 gf_CreateTableFont() { return 0; }

// There is no GDI font to delete yet.
i16 gf_DeleteFont(u8*) { return 0; }

// There are no GDI fonts to delete yet.
i16 gf_FreeAllFonts() { return 0; }

// No design size is read from the settings yet, so the cell values stay as
// they are (panels are shown at their design size).
i16 gf_ComputeCellSize(u8, [[maybe_unused]] u16* cell_width8, [[maybe_unused]] u16* cell_height16)
{
    assert(cell_width8 != nullptr && cell_height16 != nullptr);
    return 0;
}

// There is no current window whose cells could be recomputed.
i16 gf_RecalcWindowCells() { return 0; }

// There is no current window whose cell size could convert the values; they
// are left as they are.
i16 gf_HundredthsInchToCells(i16*, i16*) { return 0; }

// Setting "?EDT" is not read yet: no edit-key flag is set.
i16 gf_GetEditKeyFlags() { return 0; }

// Text width in tenths of a column plus 1. No font is measured yet: every
// character counts as one cell column.
i16 dc_MeasureTextWidth([[maybe_unused]] const char* text, i16 length, i16)
{
    assert(text != nullptr || length <= 0);
    i32 n = length > 0 ? length : 0;
    i32 w = n * 10 + 1;
    return (i16)(w > 32767 ? 32767 : w);
}

// Height of the text wrapped to width tenths, in tenths of a row plus 1. No
// font is measured yet: every character counts as one cell column, so the
// text takes as many rows as its columns need (at least one).
i16 dc_MeasureTextHeight([[maybe_unused]] const char* text, i16 length, i16, i16 width)
{
    assert(text != nullptr || length <= 0);
    i32 cols = length > 0 ? length : 0;
    i32 per_row = width / 10;
    i32 rows = 1;
    if (per_row > 0 && cols > per_row) rows = (cols + per_row - 1) / per_row;
    i32 h = rows * 10 + 1;
    return (i16)(h > 32767 ? 32767 : h);
}

// No window options exist yet: the default unit.
i32 dc_GetPosUnitX() { return 2; }

// No window options exist yet: the default unit.
i32 dc_GetPosUnitY() { return 4; }
