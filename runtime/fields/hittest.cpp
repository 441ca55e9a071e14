// Hit tests of panel items.
//
// The tests work in the panel's cell grid. Fields are sized in tenths of a
// cell, so a cell is placed in a field by its row and column in tenths plus
// the fraction of the cell that was hit: in pixel mode the fraction comes
// from the mouse position; in cell mode a cell counts as hit by a field that
// is at least a cell high when the cell's lower part lies in the field.
// That way fields lower than a cell and fields one and a half cells high
// (push buttons, bordered fields) are hit where they are drawn.
#include "runtime/fields/hittest.h"

#include <cstddef>

#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/statics.h"
#include "runtime/store/units.h"
#include "runtime/windows/mouse.h"

enum {
    HIT_TALL_HEIGHT = 240,   // default height of push buttons and bordered fields: 240 / cell height
    HIT_PLAIN_HEIGHT = 160,  // default height of the others: 160 / cell height
    HIT_TENTHS = 10,
    HIT_NO_GROUP = 999,      // the group that is never hit

    // Group and repeat-group records: i16 record_length, the part-length
    // table (its first entry its own size), then numeric and character parts.
    HIT_MIN_TABLE = 6,
    HIT_MIN_NUMERIC = 10,    // id, row, column, width, height
};

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

// The current field's height in tenths; 0 stands for the default height.
static i32 hit_FieldHeight()
{
    i32 height = fld_Num(FN_HEIGHT);
    char kind = fld_CurKind();
    i32 cell = unit_CellHeight();
    if (kind == FK_COMBO) return HIT_PLAIN_HEIGHT / cell;
    if (height != 0) return height;
    bool tall = fld_Chr(FC_BORDER_TYPE) == 'l' || kind == FK_BUTTON;
    return (tall ? HIT_TALL_HEIGHT : HIT_PLAIN_HEIGHT) / cell;
}

// x mod n for any x (n > 0).
static i32 hit_Mod(i32 x, i32 n)
{
    i32 m = x % n;
    return m < 0 ? m + n : m;
}

i16 cnv_FieldContainsCell(i16 row, i16 column, i16 pixel)
{
    if (!fld_HasCurrent()) return 0;
    if (pixel != 0 && cfg_GetFieldStateAt(-1) == 'h') return 0;
    i32 height = hit_FieldHeight();
    i32 cell_w = unit_CellWidth(), cell_h = unit_CellHeight();
    i32 row_fraction = 0, column_fraction = 0;
    if (pixel != 0) {
        column_fraction = hit_Mod(mou_LastCellX(), cell_w) * HIT_TENTHS / cell_w;
        row_fraction = hit_Mod(mou_LastCellY(), cell_h) * HIT_TENTHS / cell_h;
    } else if (height >= HIT_TENTHS) {
        row_fraction = (cell_h * 5 - 5) * 2 / cell_h;
    }
    i32 r = row, c = column;
    i32 fr = fld_Num(FN_ROW), fc = fld_Num(FN_COLUMN);
    return r >= fr && (r - fr) * HIT_TENTHS + row_fraction < height && c >= fc &&
                   (c - fc) * HIT_TENTHS + column_fraction < fld_Num(FN_WIDTH)
               ? (i16)1
               : (i16)0;
}

// The panel's row and column in its window.
static void hit_PanelOrigin(i32* row, i32* column)
{
    const u8* g = pnl_CurGeometry();
    *row = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : 0;
    *column = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0;
}

i16 cnv_FieldAtCell(i16 row, i16 column, i16 pixel)
{
    if (pnl_Current() == nullptr) return 0;
    i32 origin_row = 0, origin_column = 0;
    hit_PanelOrigin(&origin_row, &origin_column);
    i16 r = (i16)(row - origin_row), c = (i16)(column - origin_column);
    const u8* a = pnl_CurAttributes();
    bool overlapping = a != nullptr && (a[offsetof(PanelHeaderAttributes, flags30)] & PA30_OVERLAID_ICONS) != 0;

    // The records lie in row order: the walk ends at the first one below the
    // cell. With overlapping fields the last one that contains it answers.
    CurrentField saved = fld_Current();
    i32 section = fld_SectionLength();
    i32 found_at = -1;
    i16 found = 0;
    for (i32 at = 0; at < section;) {
        i16 length = fld_SelectAtOffset(section, at);
        if (length <= 0) break;
        if (fld_HasCurrent()) {
            if (fld_Num(FN_ROW) > r) break;
            if (cnv_FieldContainsCell(r, c, pixel) != 0) {
                found_at = at;
                found = fld_CurId();
                if (!overlapping) break;
            }
        }
        at += length;
    }
    if (found_at < 0 || fld_SelectRecord(found_at) != 0) {
        fld_Restore(saved);
        return 0;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Static items
// ---------------------------------------------------------------------------

// A word of the current static's numeric part; 0 beyond it.
static i32 hit_StaticNum(int offset)
{
    const u8* numeric = sta_CurNumeric();
    if (numeric == nullptr || offset + 2 > sta_Current().numeric_length) return 0;
    return rd_i16(numeric + offset);
}

i16 cnv_StaticAtCell(i16 row, i16 column, i16* out_row, i16* out_column)
{
    u8* object = pnl_Current();
    if (object == nullptr) return 0;
    i32 origin_row = 0, origin_column = 0;
    hit_PanelOrigin(&origin_row, &origin_column);
    i32 r = row - origin_row, c = column - origin_column;
    i32 length32 = pnl_SectionLength(object, PSEC_STATICS);
    i16 section = (i16)(length32 > 32767 ? 32767 : length32);

    // The walk moves the current static; the one current before is put back.
    u8* saved = sta_CurRecord();
    i16 hit = 0;
    for (i16 position = 0; hit == 0;) {
        i16 length = sta_Nth(section, position);
        if (length <= 0) break;
        position = (i16)(position + length);
        i32 item_row = hit_StaticNum(SN_ROW), item_column = hit_StaticNum(SN_COLUMN);
        if (item_row > r) break;
        i32 height = hit_StaticNum(SN_HEIGHT), width = hit_StaticNum(SN_WIDTH);
        if (height == 0) height = HIT_PLAIN_HEIGHT / unit_CellHeight();
        if (height < HIT_TENTHS) height = HIT_TENTHS;
        if (width < HIT_TENTHS) width = HIT_TENTHS;
        if (r >= item_row && r < item_row + height / HIT_TENTHS && c >= item_column &&
            c < item_column + width / HIT_TENTHS) {
            if (out_row != nullptr) *out_row = (i16)item_row;
            if (out_column != nullptr) *out_column = (i16)item_column;
            hit = 1;
        }
    }
    if (saved != nullptr) sta_SelectParts(saved);
    else sta_ClearCurrent();
    return hit;
}

// ---------------------------------------------------------------------------
// Groups and repeat groups
// ---------------------------------------------------------------------------

// One record of the group or repeat-group section, as far as the hit tests
// read it: its rectangle and the letters that give it a margin.
struct HitRect {
    i32 id, row, column, width, height;
    const u8* character;
    i32 character_length;
};

// Walks the records of `section`; `visit` answers true to stop. Records
// whose lengths do not fit the section end the walk; records too short to
// carry a rectangle are passed over.
template <typename Visit>
static void hit_WalkSection(PanelSection which, Visit visit)
{
    u8* object = pnl_Current();
    const u8* section = pnl_CurSection(which);
    if (object == nullptr || section == nullptr) return;
    i32 length = pnl_SectionLength(object, which);
    for (i32 at = 0; at + 2 + HIT_MIN_TABLE <= length;) {
        const u8* r = section + at;
        i32 record_length = rd_i16(r);
        if (record_length < 2 + HIT_MIN_TABLE || at + record_length > length) break;
        i32 table = rd_i16(r + 2), numeric = rd_i16(r + 4), character = rd_i16(r + 6);
        if (table >= HIT_MIN_TABLE && numeric >= HIT_MIN_NUMERIC && character >= 0 &&
            2 + table + numeric <= record_length) {
            const u8* n = r + 2 + table;
            HitRect rect = {rd_i16(n), rd_i16(n + 2), rd_i16(n + 4), rd_i16(n + 6), rd_i16(n + 8), n + numeric, 0};
            i32 room = record_length - (2 + table + numeric);
            rect.character_length = character < room ? character : room;
            if (visit(rect)) return;
        }
        at += record_length;
    }
}

static bool hit_InRect(const HitRect& g, i32 margin, i32 row, i32 column)
{
    return row >= g.row - margin && row < g.row + g.height / HIT_TENTHS + margin && column >= g.column - margin &&
           column < g.column + g.width / HIT_TENTHS + margin;
}

static u8 hit_Letter(const HitRect& g, int offset)
{
    return offset < g.character_length ? g.character[offset] : (u8)0;
}

i16 cnv_GroupAtCell(i16 row, i16 column, i16 filter)
{
    i32 found = 0;
    hit_WalkSection(PSEC_GROUPS, [&](const HitRect& g) {
        if (g.id == HIT_NO_GROUP) return false;
        char type = (char)hit_Letter(g, GC_GROUP_TYPE);
        if ((filter == 1 && type == 'n') || (filter == 2 && type != 'n')) return false;
        u8 frame = hit_Letter(g, GC_FRAME_STYLE);
        i32 margin = (frame != 0 && frame != ' ') || g.height < HIT_TENTHS ? 1 : 0;
        if (hit_InRect(g, margin, row, column)) found = g.id;
        return false;
    });
    if (found == 0 || grp_Find((i16)found) != 0) return 0;
    return (i16)found;
}

// The current repeat group is kept by the repeat-group store, which does not
// exist yet: the group found is answered and no selection is made.
i16 cnv_RepeatGroupAtCell(i16 row, i16 column)
{
    i32 found = 0;
    hit_WalkSection(PSEC_REPEATS, [&](const HitRect& g) {
        u8 border = hit_Letter(g, 0);
        i32 margin = border != 0 && border != ' ' ? 1 : 0;
        if (!hit_InRect(g, margin, row, column)) return false;
        found = g.id;
        return true;
    });
    // The group found becomes the current repeat group.
    if (found != 0) rpt_Find((i16)found);
    return (i16)found;
}
