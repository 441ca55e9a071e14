// Hit tests over one small panel whose items overlap: fields of one cell, a
// push button one and a half cells high, an entry field lying over the
// button, a hidden field, a field half a cell wide and high, a combo box
// with a height of its own, a bordered field; two static items; groups with
// and without margins (and the group that is never hit); two repeat groups.
// Each table gives cells and what lies there, in cell mode and in pixel mode
// (the fraction of the cell taken from the mouse position).
#include "runtime/fields/hittest.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/group.h"
#include "runtime/store/units.h"
#include "runtime/windows/mouse.h"

using namespace ftk;

// The tables below name only the members a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Appends a record to a section of the current panel.
void Append(PanelSection section, const std::vector<u8>& record)
{
    i32 at = pnl_SectionLength(pnl_Current(), section);
    ASSERT_EQ(fld_ResizeSection(section, at, (i32)record.size()), 0);
    memcpy(pnl_CurSection(section) + at, record.data(), record.size());
}

std::vector<u8> Record(std::vector<i16> table, std::vector<i16> numeric, i32 character_length)
{
    i32 length = 2 + 2 * (i32)table.size() + 2 * (i32)numeric.size() + character_length;
    std::vector<u8> r(length, 0);
    wr_i16(&r[0], (i16)length);
    for (size_t k = 0; k < table.size(); ++k) wr_i16(&r[2 + 2 * k], table[k]);
    size_t n = 2 + 2 * table.size();
    for (size_t k = 0; k < numeric.size(); ++k) wr_i16(&r[n + 2 * k], numeric[k]);
    return r;
}

void AddStatic(i16 row, i16 column, i16 width, i16 height)
{
    std::vector<u8> r = Record({10, 12, 4, 2, 1}, {0, row, column, width, height, 0}, 4 + 2);
    r[2 + 10 + 12 + 1] = ' ';  // kind: one-line text
    r[2 + 10 + 12 + 4] = 'x';
    Append(PSEC_STATICS, r);
}

void AddGroup(i16 id, i16 row, i16 column, i16 width, i16 height, char type, char frame)
{
    std::vector<u8> r = Record({8, 14, 48, 0}, {id, row, column, width, height, 0, 0}, 48);
    size_t c = 2 + 8 + 14;
    r[c + GC_GROUP_TYPE] = (u8)type;
    r[c + GC_FRAME_STYLE] = (u8)frame;
    Append(PSEC_GROUPS, r);
}

void AddRepeat(i16 id, i16 row, i16 column, i16 width, i16 height, char border)
{
    std::vector<i16> numeric(22, 0);
    numeric[0] = id;
    numeric[1] = row;
    numeric[2] = column;
    numeric[3] = width;
    numeric[4] = height;
    numeric[5] = 1;   // occurrence rows
    numeric[11] = 1;  // columns
    std::vector<u8> r = Record({10, 44, 34, 0, 0}, numeric, 34);
    r[2 + 10 + 44] = (u8)border;
    Append(PSEC_REPEATS, r);
}

class HitTest : public FieldPanel {
protected:
    void SetUp() override
    {
        FieldPanel::SetUp();
        mou_Reset();
        LoadEmpty("HITS");
        struct Field {
            i16 id, row, column, width, height;
            char kind, state, border;
        } fields[] = {
            {1, 2, 2, 100, 0, ' ', ' ', 0},   // one cell high, ten wide
            {2, 5, 2, 80, 0, 'p', ' ', 0},    // push button: one and a half cells
            {3, 5, 6, 100, 0, ' ', ' ', 0},   // over the button's right half
            {4, 8, 2, 50, 0, ' ', 'h', 0},    // hidden
            {5, 9, 2, 5, 5, ' ', ' ', 0},     // half a cell each way
            {6, 11, 2, 100, 50, 'o', ' ', 0}, // combo box: its height is not its area
            {7, 13, 2, 50, 0, ' ', ' ', 'l'}, // bordered: one and a half cells
        };
        for (const Field& f : fields) {
            Def d;
            d.id = f.id;
            d.row = f.row;
            d.column = f.column;
            d.width = f.width;
            d.height = f.height;
            d.kind = f.kind;
            d.state = f.state;
            ASSERT_EQ(Put(d), 0);
            ASSERT_EQ(fld_SelectById(f.id), 0);
            fld_SetChr(FC_BORDER_TYPE, (u8)f.border);
        }
        AddStatic(2, 20, 50, 0);
        AddStatic(4, 20, 0, 30);
        AddGroup(999, 20, 2, 200, 100, ' ', 0);
        AddGroup(1, 20, 2, 100, 30, ' ', 0);
        AddGroup(2, 21, 5, 30, 10, 'n', 'x');
        AddGroup(3, 25, 2, 50, 5, ' ', 0);
        AddRepeat(1, 30, 2, 100, 20, 0);
        AddRepeat(2, 31, 5, 50, 20, 'R');
        fld_ClearCurrent();
    }

    void TearDown() override
    {
        mou_Reset();
        FieldPanel::TearDown();
    }

    void SetOverlapping(bool on)
    {
        u8& flags = pnl_CurAttributes()[offsetof(PanelHeaderAttributes, flags30)];
        flags = on ? (u8)(flags | PA30_OVERLAID_ICONS) : (u8)(flags & ~PA30_OVERLAID_ICONS);
    }

    void SetOrigin(i16 row, i16 column)
    {
        wr_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, row), row);
        wr_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, column), column);
    }
};

}  // namespace

TEST_F(HitTest, FieldAtCell)
{
    const i32 ch = unit_CellHeight(), cw = unit_CellWidth();
    // (dy, dx): pixels into the cell for pixel mode; dy -1 is cell mode.
    struct Case {
        const char* what;
        i16 row, column;
        i32 dy, dx;
        i16 expected;
        bool overlapping = false;
        i16 origin = 0;  // the panel's row and column in its window
    } cases[] = {
        {"a one-cell field, first cell", 2, 2, -1, 0, 1},
        {"its last column", 2, 11, -1, 0, 1},
        {"past its width", 2, 12, -1, 0, 0},
        {"the row below it", 3, 2, -1, 0, 0},
        {"the lower part of its cell, by pixel", 2, 2, ch - 1, 0, 1},
        {"a push button on its row", 5, 3, -1, 0, 2},
        {"the button's second row in cell mode", 6, 3, -1, 0, 0},
        {"the button's second row, upper part by pixel", 6, 3, 1, 0, 2},
        {"the button's second row, lower part by pixel", 6, 3, ch * 3 / 4, 0, 0},
        {"overlapping fields: the first in record order", 5, 7, -1, 0, 2},
        {"overlapping fields with the panel's flag: the last", 5, 7, -1, 0, 3, true},
        {"the flag changes nothing where one field lies", 5, 3, -1, 0, 2, true},
        {"a hidden field in cell mode", 8, 3, -1, 0, 4},
        {"a hidden field is never hit by a click", 8, 3, 1, 1, 0},
        {"a half-cell field in cell mode", 9, 2, -1, 0, 5},
        {"a half-cell field, left upper quarter by pixel", 9, 2, 1, 1, 5},
        {"a half-cell field, right half by pixel", 9, 2, 1, cw * 3 / 4, 0},
        {"a half-cell field, lower half by pixel", 9, 2, ch * 3 / 4, 1, 0},
        {"a combo box on its row", 11, 2, -1, 0, 6},
        {"a combo box's set height is not its area", 12, 2, -1, 0, 0},
        {"a bordered field's second row, upper part by pixel", 14, 2, 1, 0, 7},
        {"a bordered field's second row in cell mode", 14, 2, -1, 0, 0},
        {"an empty cell", 0, 0, -1, 0, 0},
        {"window cells count from the panel's origin", 3, 3, -1, 0, 1, false, 1},
        {"the cell the origin moved away from", 2, 2, -1, 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOverlapping(c.overlapping);
        SetOrigin(c.origin, c.origin);
        ASSERT_EQ(fld_SelectById(6), 0);
        i16 pixel = c.dy >= 0 ? 1 : 0;
        if (pixel) mou_PixelToCell((i16)(c.column * cw + c.dx), (i16)(c.row * ch + c.dy));
        EXPECT_EQ(cnv_FieldAtCell(c.row, c.column, pixel), c.expected);
        EXPECT_EQ(fld_CurId(), c.expected != 0 ? c.expected : 6) << "found becomes current, else nothing changes";
    }
}

TEST_F(HitTest, StaticsGroupsAndRepeatGroupsAtCell)
{
    struct StaticCase {
        i16 row, column;
        i16 hit, item_row, item_column;
    } statics[] = {
        {2, 20, 1, 2, 20}, {2, 24, 1, 2, 20}, {2, 25, 0}, {3, 20, 0},
        // A height of 3 rows, a width of 0 taken as one column.
        {4, 20, 1, 4, 20}, {6, 20, 1, 4, 20}, {7, 20, 0}, {5, 21, 0},
    };
    for (const StaticCase& c : statics) {
        SCOPED_TRACE(testing::Message() << "static at " << c.row << "," << c.column);
        i16 r = -1, col = -1;
        EXPECT_EQ(cnv_StaticAtCell(c.row, c.column, &r, &col), c.hit);
        if (c.hit) {
            EXPECT_EQ(r, c.item_row);
            EXPECT_EQ(col, c.item_column);
        }
    }

    struct GroupCase {
        const char* what;
        i16 row, column, filter;
        i16 expected;
    } groups[] = {
        {"one group; 999 under it is never hit", 20, 2, 0, 1},
        {"two groups: the last", 21, 5, 0, 2},
        {"filter 1 passes over type 'n'", 21, 5, 1, 1},
        {"filter 2 takes only type 'n'", 21, 5, 2, 2},
        {"filter 2 elsewhere", 20, 2, 2, 0},
        {"a framed group's margin", 20, 4, 0, 2},
        {"a low group's margin", 24, 1, 0, 3},
        {"below the low group's margin", 26, 2, 0, 0},
        {"below an unframed group, no margin", 23, 11, 0, 0},
    };
    for (const GroupCase& c : groups) {
        SCOPED_TRACE(c.what);
        grp_ClearCurrent();
        EXPECT_EQ(cnv_GroupAtCell(c.row, c.column, c.filter), c.expected);
        const u8* numeric = grp_CurNumeric();
        EXPECT_EQ(numeric != nullptr ? rd_i16(numeric + GN_ID) : 0, c.expected) << "the group found is current";
    }

    struct RepeatCase {
        const char* what;
        i16 row, column;
        i16 expected;
    } repeats[] = {
        {"inside the first", 30, 2, 1},
        {"inside both: the first", 31, 5, 1},
        {"only the second", 32, 10, 2},
        {"the bordered group's margin", 33, 4, 2},
        {"past the margin", 34, 4, 0},
        {"no margin without a border", 29, 2, 0},
    };
    for (const RepeatCase& c : repeats) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cnv_RepeatGroupAtCell(c.row, c.column), c.expected);
    }
}
