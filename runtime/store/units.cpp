// Panel units and pixels.
#include "runtime/store/units.h"

#include "runtime/store/winlist.h"

// Turns counts of cells and tenths of cells into pixels for the current window, and answers that
// window's Windows handle. Callers convert through this table, which starts with the plain
// converters; unit_SetScaling stores the sizes and exchanges the four entries together. Each
// conversion asks wl_CurState anew, so its result belongs to the window current at that moment and
// must not be kept across a change of window.
UnitConverters g_units = {unit_ColsToPixels, unit_RowsToPixels, unit_TenthColsToPixels, unit_TenthRowsToPixels};

static i32 s_screenWidth = 0;
static i32 s_screenHeight = 0;
static i32 s_designWidth = 0;
static i32 s_designHeight = 0;

i32 unit_ValidCellWidth(i32 width) { return width > 0 ? width : (i32)WL_DEFAULT_CELL_WIDTH; }
i32 unit_ValidCellHeight(i32 height) { return height > 0 ? height : (i32)WL_DEFAULT_CELL_HEIGHT; }

i32 unit_CellWidth()
{
    const u8* state = wl_CurState();
    return unit_ValidCellWidth(state != nullptr ? rd_i16(state + WS_CELL_WIDTH) : 0);
}

i32 unit_CellHeight()
{
    const u8* state = wl_CurState();
    return unit_ValidCellHeight(state != nullptr ? rd_i16(state + WS_CELL_HEIGHT) : 0);
}

// A device cell value made from a nominal cell: cut to what 16 bits hold.
static u16 unit_Cap16(i32 v) { return (u16)(v > 0xFFFF ? 0xFFFF : v); }

u16 unit_DeviceCellWidth8()
{
    const u8* state = wl_CurState();
    u16 device = state != nullptr ? rd_u16(state + WS_DEVICE_WIDTH8) : (u16)0;
    return device != 0 ? device : unit_Cap16(unit_CellWidth() * 8);
}

u16 unit_DeviceCellHeight16()
{
    const u8* state = wl_CurState();
    u16 device = state != nullptr ? rd_u16(state + WS_DEVICE_HEIGHT16) : (u16)0;
    return device != 0 ? device : unit_Cap16(unit_CellHeight() * 16);
}

// With a device width of 64 (8 pixels x 8), 3 columns give 64 x 3 >> 3 = 24 pixels.
i32 unit_ColsToPixels(i32 x) { return ((i32)unit_DeviceCellWidth8() * x) >> 3; }
i32 unit_RowsToPixels(i32 y) { return ((i32)unit_DeviceCellHeight16() * y) >> 4; }
// The divisor joins the stored factor 8 and the 10 of the tenths: at width 64, 25 tenths give 1600
// / 80 = 20.
i32 unit_TenthColsToPixels(i32 x) { return (i32)unit_DeviceCellWidth8() * x / 80; }
i32 unit_TenthRowsToPixels(i32 y) { return (i32)unit_DeviceCellHeight16() * y / 160; }

i32 unit_ScaledColsToPixels(i32 x)
{
    // Keeps a direct call from dividing by zero while no design width is set.
    if (s_designWidth == 0) return unit_ColsToPixels(x);
    // Dividing last loses a fraction once: cell 8, screen 1024, design 800 and x 10 give 81920 /
    // 800 = 102.
    return unit_CellWidth() * s_screenWidth * x / s_designWidth;
}

i32 unit_ScaledRowsToPixels(i32 y)
{
    if (s_designHeight == 0) return unit_RowsToPixels(y);
    return unit_CellHeight() * s_screenHeight * y / s_designHeight;
}

i32 unit_ScaledTenthColsToPixels(i32 x)
{
    if (s_designWidth == 0) return unit_TenthColsToPixels(x);
    return unit_CellWidth() * x * s_screenWidth / (s_designWidth * 10);
}

i32 unit_ScaledTenthRowsToPixels(i32 y)
{
    if (s_designHeight == 0) return unit_TenthRowsToPixels(y);
    return unit_CellHeight() * s_screenHeight * y / (s_designHeight * 10);
}

void unit_SetScaling(i32 screen_width, i32 screen_height, i32 design_width, i32 design_height)
{
    s_screenWidth = screen_width;
    s_screenHeight = screen_height;
    s_designWidth = design_width;
    s_designHeight = design_height;
    // One size of 0 puts back the plain converters for both directions, so columns and rows are
    // never scaled by different rules.
    if (design_width != 0 && design_height != 0)
        g_units = {unit_ScaledColsToPixels, unit_ScaledRowsToPixels, unit_ScaledTenthColsToPixels,
                   unit_ScaledTenthRowsToPixels};
    else
        g_units = {unit_ColsToPixels, unit_RowsToPixels, unit_TenthColsToPixels, unit_TenthRowsToPixels};
}

HWND unit_GetCurrentHwnd()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return nullptr;
    return (HWND)(uintptr_t)rd_u32(state + WS_HWND);
}
