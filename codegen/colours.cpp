// Colours, colour style numbers and the layout grid.
#include "codegen/colours.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/statics.h"

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

static const char* const kPaletteNames[16] = {
    "Black",     "Blue",       "Green",       "Cyan",       "Red",  "Magenta",       "Brown",  "Light grey",
    "Dark grey", "Light blue", "Light green", "Light cyan", "Pink", "Light magenta", "Yellow", "White",
};

// The 16-colour palette of palette descriptors, as red, green, blue.
static const u8 kPalette[16][3] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0},   {204, 204, 204}, {128, 128, 128}, {0, 0, 255}, {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// CD_RED is the first of three bytes in a row: red, green, blue.
enum { CD_KIND = 1, CD_PALETTE = 3, CD_RED = 4 };  // bytes of a ColourDescriptor
enum { GEN_GROUP_COLOUR = 44 };                     // a group's ColourCode in its character part

static i32 gen_PutString(i32 col, const char* s) { return gen_PutBytes(col, s, (i32)strlen(s)); }

i32 gen_WriteColour(i32 col, u8 colour, char side, i16 hex)
{
    bool fg = side == 'f';
    // Codes 1 to 9 are answered without a descriptor. In name form they all give "Default"; in hex
    // form 1, 2, 7 and 8 have fixed values, so code 2 as background gives 0000FF, and the others
    // give "Default" too.
    if (colour >= 1 && colour <= 9) {
        const char* fixed = nullptr;
        if (hex) {
            switch (colour) {
            case 1: fixed = fg ? "000000" : "FFFFFF"; break;
            case 2: fixed = fg ? "FFFFFF" : "0000FF"; break;
            case 7: fixed = fg ? "000000" : "FFFFC0"; break;
            case 8: fixed = fg ? "000000" : "EEEEEE"; break;
            default: break;
            }
        }
        return gen_PutString(col, fixed ? fixed : "Default");
    }
    if (colour >= 10) {
        const u8* d = fnt_GetColourDescriptor(colour, fg ? 'f' : 'b');
        if (d != nullptr) {
            char b[8];
            if (d[CD_KIND] == 't') {
                // The mask keeps the index inside the 16 entries of both palette tables. Index 7
                // gives "Light grey" or cccccc.
                u8 i = d[CD_PALETTE] & 15;
                if (!hex) return gen_PutString(col, kPaletteNames[i]);
                snprintf(b, sizeof b, "%02x%02x%02x", kPalette[i][0], kPalette[i][1], kPalette[i][2]);
                return gen_PutString(col, b);
            }
            // Direct colours have no name, so in name form they fall through to "Default", as a
            // missing descriptor does.
            if ((d[CD_KIND] == 'r' || d[CD_KIND] == 'g') && hex) {
                snprintf(b, sizeof b, "%02x%02x%02x", d[CD_RED], d[CD_RED + 1], d[CD_RED + 2]);
                return gen_PutString(col, b);
            }
        }
    }
    return gen_PutString(col, "Default");
}

// The colour code of the current item.
static u8 gen_ItemColour()
{
    // The order decides which item counts: a group first, then a static, then the panel itself
    // when no field loop runs, and the current field last.
    if (g_gen.loop_flags & 4) return grp_Chr(GEN_GROUP_COLOUR);
    if (g_gen.static_mode || (g_gen.loop_flags & 2)) {
        const u8* t = sta_CurType();
        return t != nullptr ? t[ST_COLOUR] : 0;
    }
    if (!(g_gen.loop_flags & 1)) {
        if (g_gen.def == nullptr || g_gen.def_size < 8) return 0;
        i32 table = rd_i16(g_gen.def + 2), numeric = rd_i16(g_gen.def + 4), character = rd_i16(g_gen.def + 6);
        // Byte 38 of the character part is read, so that part has to be longer than 38 bytes, the
        // table has to hold the three lengths used here, and the byte has to lie inside the
        // buffer. Otherwise the colour is 0, which gen_WriteColour turns into "Default".
        if (table < 6 || character <= 38 || numeric < 0 || 2 + table + numeric + 38 >= g_gen.def_size) return 0;
        return g_gen.def[2 + table + numeric + 38];
    }
    if (!fld_HasCurrent()) return 0;
    char kind = (char)fld_Chr(FC_CONTROL_TYPE);
    // A selected image field shows its current colour.
    if (kind == FK_IMAGE && fld_Chr(FC_SPECIAL_FORMAT) == 't' && fld_Chr(FC_CURRENT_COLOUR) != 0 && fld_IsSelected())
        return fld_Chr(FC_CURRENT_COLOUR);
    return fld_GetColourLetter(kind == 0 || kind == ' ' ? 1 : 0);
}

i32 gen_ColourDirective(i32 col, i16 code)
{
    u8 colour = gen_ItemColour();
    char side = code == GD_FG_NAME || code == GD_FG_HEX ? 'f' : 'b';
    return gen_WriteColour(col, colour, side, code == GD_FG_HEX || code == GD_BG_HEX);
}

i32 gen_ColourStyleNumber(u8 colour, i32 col, i16 code)
{
    if (colour < 10) return gen_PutString(col, "0");
    i32 number = 0;
    const u8* d = fnt_GetColourDescriptor(colour, code == GD_STYLE_BG ? 'b' : 'f');
    if (d != nullptr && d[CD_KIND] == 't') {
        u8 i = d[CD_PALETTE];
        // Palette index 9 gives 9 % 8 + 1 + 4096 = 4098. With a background of index 3,
        // GD_STYLE_BOTH adds 3 * 32 + 32 + 65536 = 65664, together 69762. A descriptor of another
        // kind leaves the number at 0.
        number = (i % 8) + 1 + (i < 8 ? 2048 : 4096);
        if (code == GD_STYLE_BOTH) {
            const u8* b = fnt_GetColourDescriptor(colour, 'b');
            if (b != nullptr && b[CD_KIND] == 't') {
                u8 j = b[CD_PALETTE];
                number += (j % 8) * 32 + 32 + (j < 8 ? 65536 : 131072);
            }
        }
    }
    return gen_WriteNumber32(col, number);
}

// ---------------------------------------------------------------------------
// Layout grid
// ---------------------------------------------------------------------------

static std::vector<i16> s_columns;  // distinct columns, then the right extent
static std::vector<i16> s_rows;     // distinct rows, then the bottom extent
// The counts leave out the extent at the end of each list, so list[index + 1] exists for every
// counted index.
static i16 s_columnCount, s_rowCount;

// The grid cells an item handled earlier occupies, with indexes counted from 0. gen_GridItem
// compares each new item with these.
struct GenSpan {
    i16 row_index, row_span, column_index, column_span;
};
static std::vector<GenSpan> s_spans;
// The results of the last gen_GridItem, kept until gen_GridValue writes them.
static i16 s_cellHeight93, s_columnSpan94, s_rowSpan95, s_column96, s_skip99;

static i16 gen_DefWord(int offset) { return gen_RecordWord(g_gen.def, g_gen.def_size, 1, offset); }

static void gen_AddDistinct(std::vector<i16>& list, i16 v)
{
    // Keeps the list sorted and free of duplicates, which the span counts in gen_GridItem depend
    // on.
    auto at = std::lower_bound(list.begin(), list.end(), v);
    if (at == list.end() || *at != v) list.insert(at, v);
}

void gen_BuildGrid()
{
    s_columns.clear();
    s_rows.clear();
    u8* o = pnl_Current();
    i32 right = 0, bottom = 0;
    if (o != nullptr) {
        // Both walks move the current field and the current static, so the selections are saved
        // here and put back at the end.
        CurrentField saved = fld_Current();
        CurrentStatic st = sta_Current();
        i16 slen = (i16)pnl_SectionLength(o, PSEC_STATICS);
        for (i32 at = 0;;) {
            i16 rl = sta_Nth(slen, (i16)at);
            if (rl == 0) break;
            at += rl;
            // Statics of kind 'l' add no column or row, with or without the erasing bit.
            if ((sta_CurType()[ST_KIND] & ~STK_ERASING) == 'l') continue;
            const u8* n = sta_CurNumeric();
            i16 row = rd_i16(n + SN_ROW), column = rd_i16(n + SN_COLUMN);
            gen_AddDistinct(s_columns, column);
            gen_AddDistinct(s_rows, row);
            // Widths and heights are in tenths of a cell while positions are in whole cells:
            // column 5 with width 123 ends at 173.
            right = std::max(right, column * 10 + rd_i16(n + SN_WIDTH));
            bottom = std::max(bottom, row * 10 + rd_i16(n + SN_HEIGHT));
        }
        i32 len = fld_SectionLength();
        for (i32 at = 0;;) {
            i16 rl = fld_SelectAtOffset(len, at);
            if (rl <= 0) break;
            at += rl;
            if (!fld_HasCurrent()) continue;
            i16 row = fld_Num(FN_ROW), column = fld_Num(FN_COLUMN);
            gen_AddDistinct(s_columns, column);
            gen_AddDistinct(s_rows, row);
            right = std::max(right, column * 10 + fld_Num(FN_WIDTH));
            bottom = std::max(bottom, row * 10 + fld_Num(FN_HEIGHT));
        }
        // The current item is selected again.
        fld_Restore(saved);
        // The static is selected again by its record offset, and only if one was selected before.
        if (st.numeric != 0 && pnl_Current() != nullptr) sta_SelectParts(pnl_Current() + st.record);
    }
    // Counted before the extents are added. The extents are rounded up to whole cells, so 173
    // becomes 18; a panel without items still gets one entry, 0, in each list.
    s_columnCount = (i16)s_columns.size();
    s_rowCount = (i16)s_rows.size();
    s_columns.push_back((i16)((right + 9) / 10));
    s_rows.push_back((i16)((bottom + 9) / 10));
    g_gen.grid_built = 1;
}

void gen_GridReset() { s_spans.clear(); }

static i16 gen_IndexOf(const std::vector<i16>& list, i16 count, i16 v)
{
    // A value that is not in the list answers 0, the first column or row.
    for (i16 k = 0; k < count; ++k)
        if (list[k] == v) return k;
    return 0;
}

void gen_GridItem(const GenGridItem* items, i32 count, i32 index)
{
    if (!g_gen.grid_built) {
        gen_BuildGrid();
        const GenGridItem& it = items[index];
        // After a late build the item is selected afresh: a static by its offset in the section, a
        // field by its id.
        if (it.is_static) sta_Nth((i16)pnl_SectionLength(pnl_Current(), PSEC_STATICS), (i16)it.at);
        else fld_SelectById((i16)it.at);
    }
    i32 cell = gen_DefWord(36);
    i16 row, column;
    i32 width, height;
    if (items[index].is_static) {
        const u8* n = sta_CurNumeric();
        row = rd_i16(n + SN_ROW);
        column = rd_i16(n + SN_COLUMN);
        width = rd_i16(n + SN_WIDTH) / 10;
        height = cell * rd_i16(n + SN_HEIGHT) / 10;
    } else {
        row = fld_Num(FN_ROW);
        column = fld_Num(FN_COLUMN);
        width = fld_Num(FN_WIDTH) / 10;
        i16 h = fld_Num(FN_HEIGHT);
        char kind = (char)fld_Chr(FC_CONTROL_TYPE);
        // Heights in pixels: kind 'o' takes 24 whatever its own height. A height of 0 becomes 24
        // for a lined entry field or kind 'p' and 16 for the rest, and a lined 'e' field with a
        // height of its own loses one pixel.
        bool entry = kind == 0 || kind == ' ' || kind == 'e';
        bool lined = fld_Chr(FC_BORDER_TYPE) == 'l';
        height = cell * h / 10;
        if (kind == 'o') height = 24;
        else if (h == 0) height = (entry && lined) || kind == 'p' ? 24 : 16;
        else if (kind == 'e' && lined) height -= 1;
    }
    // 9999 stands for "no item follows", so the last item counts as the last of its row.
    i16 next_row = 9999, next_column = 9999;
    if (index + 1 < count) {
        next_row = items[index + 1].row;
        next_column = items[index + 1].column;
    }
    i16 ci = gen_IndexOf(s_columns, s_columnCount, column), ri = gen_IndexOf(s_rows, s_rowCount, row);
    i32 v96 = ci + 1, v99 = ci + 1;
    // The height of the grid row in pixels, up to the next distinct row or the bottom extent.
    i32 v93 = (s_rows[ri + 1] - row) * cell;
    // The last item of a row, or one taller than its row, ends at its own right edge; another item
    // is stretched to the column of the next one.
    i32 end = (row < next_row || v93 < height) ? column + width : next_column;
    i32 v94 = 0;
    // Counts the columns that begin before that end: with columns 0, 10 and 20, an item at 0
    // followed by one at 20 spans 2.
    for (i16 k = ci; k < s_columnCount && s_columns[k] < end; ++k) ++v94;
    i32 v95 = 1;
    if (v93 < height) {
        v95 = 0;
        // With rows 0, 2 and 4, a cell of 16 and a height of 48, the rows at 0 and 32 pixels begin
        // inside the item and the one at 64 does not, so the span is 2.
        for (i16 k = ri; k < s_rowCount && (s_rows[k] - row) * cell < height; ++k) ++v95;
    }
    for (const GenSpan& s : s_spans) {
        bool in_rows = ri >= s.row_index && ri < s.row_index + s.row_span;
        if (s.column_index < ci && in_rows) {
            // Among the earlier items to the left that reach into this row, v96 takes the first
            // column, counted from 1, and v99 the columns left free behind the one that ends last.
            // For column index 3 and an item at index 0 that spans 2, both become 1.
            if (s.column_index + 1 < v96) v96 = s.column_index + 1;
            if (ci - v99 <= s.column_index + s.column_span) v99 = ci - (s.column_index + s.column_span);
        } else if (s.column_index > ci && s.column_index < ci + v94 && ri > s.row_index &&
                   ri < s.row_index + s.row_span) {
            // An item from a higher row that reaches down into this one cuts the span short at its
            // column.
            v94 = s.column_index - ci;
        }
    }
    // Still ci + 1 means that no item lies to the left, which is written as 0.
    if (v99 > ci) v99 = 0;
    s_cellHeight93 = (i16)v93;
    s_columnSpan94 = (i16)v94;
    s_rowSpan95 = (i16)v95;
    s_column96 = (i16)v96;
    s_skip99 = (i16)v99;
    // Added after the values are computed, so that an item is not compared with itself.
    s_spans.push_back({ri, (i16)v95, ci, (i16)v94});
}

i32 gen_GridValue(i32 col, i16 code)
{
    if (!g_gen.grid_built) gen_BuildGrid();
    switch (code) {
    case GD_GRID_WIDTH: {
        i32 n = gen_TextNumber(g_gen.vars[10], (i32)strlen(g_gen.vars[10]));
        i32 cell = gen_DefWord(34);
        // var-10 chooses the column: 0 gives the margin left of the first one, a number past the
        // last gives -1. With columns 5 and 12 and a cell width of 8, column 1 is 56 wide.
        if (n == 0) return gen_WriteNumber32(col, s_columns[0] * cell);
        if (n < 0 || n > s_columnCount) return gen_WriteNumber16(col, -1);
        return gen_WriteNumber32(col, (s_columns[n] - s_columns[n - 1]) * cell);
    }
    case GD_GRID_HEIGHT: return gen_WriteNumber16(col, s_cellHeight93);
    case GD_GRID_COLSPAN: return gen_WriteNumber16(col, s_columnSpan94);
    case GD_GRID_ROWSPAN: return gen_WriteNumber16(col, s_rowSpan95);
    case GD_GRID_COLUMN: return gen_WriteNumber16(col, s_column96);
    case GD_GRID_SKIP: return gen_WriteNumber16(col, s_skip99);
    default: return 0;
    }
}
