// Panel units and pixels: cells and tenths of cells of the current window
// turned into pixels, and the current window's handle.
//
// The four converters read the current window's device cell size, kept with
// extra precision (width x 8, height x 16). With no current window they
// count with the default cell of 8 x 16 pixels. When panels designed for
// another screen size are scaled, the scaled converters take their place in
// the table.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

typedef i32 (*UnitConverter)(i32 count);

// The table of converters, in this order: columns, rows, tenths of columns,
// tenths of rows.
struct UnitConverters {
    UnitConverter cols;
    UnitConverter rows;
    UnitConverter tenth_cols;
    UnitConverter tenth_rows;
};

// The converters in force (the plain ones until scaling is switched on).
extern UnitConverters g_units;

// (device cell width x 8) x x >> 3, rounding towards minus infinity.
i32 unit_ColsToPixels(i32 x);
// (device cell height x 16) x y >> 4.
i32 unit_RowsToPixels(i32 y);
// (device cell width x 8) x x / 80, truncated towards zero.
i32 unit_TenthColsToPixels(i32 x);
// (device cell height x 16) x y / 160, truncated towards zero.
i32 unit_TenthRowsToPixels(i32 y);

// The scaled converters: the current window's nominal cell size (8 x 16
// without a window) scaled from the design size to the screen size.
i32 unit_ScaledColsToPixels(i32 x);
i32 unit_ScaledRowsToPixels(i32 y);
i32 unit_ScaledTenthColsToPixels(i32 x);
i32 unit_ScaledTenthRowsToPixels(i32 y);

// Sets the screen and design sizes and puts the scaled converters in force;
// a design width or height of 0 puts the plain ones back.
void unit_SetScaling(i32 screen_width, i32 screen_height, i32 design_width, i32 design_height);

// The device cell size (width x 8, height x 16) the plain converters use:
// the current window's; 64 x 256 without a window; for a window whose device
// cell is not set yet (0), its nominal cell (unit_CellWidth/unit_CellHeight)
// x 8 and x 16. Never 0.
u16 unit_DeviceCellWidth8();
u16 unit_DeviceCellHeight16();

// The current window's nominal cell width and height in pixels (WindowState
// +32/+34). Cells come from panel files and callers' blocks, so a size of 0
// or less stands for the default cell of 8 x 16, as it does without a
// current window. Every division by a cell size goes through these.
i32 unit_CellWidth();
i32 unit_CellHeight();

// The same rule for a cell size read elsewhere: the size when above 0, else
// the default 8 (width) or 16 (height).
i32 unit_ValidCellWidth(i32 width);
i32 unit_ValidCellHeight(i32 height);

// The Windows handle of the current window; 0 when no window is current.
HWND unit_GetCurrentHwnd();
