// The converse core's parts that stand on their own: vertical moves between
// fields, the first field in view, the bounded access to a caller's converse
// block, and the program value kept across a field step.
#include "runtime/fields/converse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldops.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"

using namespace ftk;

namespace {

class Converse : public FieldPanel {
protected:
    void TearDown() override
    {
        evt_ResetSlots();
        cnv_ForgetAreaLengths();
        FieldPanel::TearDown();
    }

    // An entry field of `length` bytes at `offset`, `state` its input state,
    // without a program number.
    static void Field(i16 id, i16 row, i16 column, i16 offset = 0, i16 length = 4, char state = ' ')
    {
        Def d = ctk::Entry(id, row, column, offset, length, "F" + std::to_string(id), state);
        d.program_number = 0;
        d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN;
        ASSERT_EQ(Put(d), 0);
    }
};

// A grid of fields (record order is row order):
//   row 2: id 1 at col 5, id 2 at col 20
//   row 4: id 3 at col 10 (skipped)
//   row 6: id 4 at col 2,  id 5 at col 15, id 6 at col 30
//   row 9: id 7 at col 12
TEST_F(Converse, VerticalMovesTakeTheNearestRowAndTheFieldAtOrLeftOfTheColumn)
{
    for (char wrap : {' ', 'n'}) {
        LoadEmpty("GRID", {{offsetof(PanelHeaderAttributes, cursor_wrap), (u8)wrap}});
        Field(1, 2, 5);
        Field(2, 2, 20);
        Field(3, 4, 10, 0, 4, 'y');
        Field(4, 6, 2);
        Field(5, 6, 15);
        Field(6, 6, 30);
        Field(7, 9, 12);
        ASSERT_EQ(fld_SelectById(7), 0);
        struct Case {
            const char* what;
            int direction;
            i16 row, col, expect;
        } cases[] = {
            {"below: the skipped row 4 is passed over", 1, 2, 10, 4},
            {"below: last field at or left of the column", 1, 2, 17, 5},
            {"below: column left of every field takes the row's first", 1, 2, 1, 4},
            {"below: far right", 1, 4, 79, 6},
            {"above: nearest row before", -1, 9, 16, 5},
            {"above: from row 6 passes the skipped row", -1, 6, 25, 2},
            {"below from the last row wraps to the top", 1, 9, 6, 1},
            {"above from the first row wraps to the bottom", -1, 2, 40, 7},
        };
        for (const Case& c : cases) {
            bool wraps = c.expect == 1 && c.direction > 0 && c.row == 9;
            wraps = wraps || (c.expect == 7 && c.direction < 0 && c.row == 2);
            i16 got = c.direction > 0 ? cnv_FieldBelow(c.row, c.col) : cnv_FieldAbove(c.row, c.col);
            if (wraps && wrap == 'n')
                EXPECT_EQ(got, 7) << c.what << ": wrap letter 'n' keeps the current field";
            else
                EXPECT_EQ(got, c.expect) << c.what << " (wrap '" << wrap << "')";
            EXPECT_EQ(fld_CurId(), 7) << "the current field stays";
        }
        u8 end[2] = {};
        api_Call(16, end);
        std::vector<u8> create = ptk::OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }
}

TEST_F(Converse, TheFirstVisibleFieldIsTheCurrentOneWhenInViewElseTheFirstInRecordOrder)
{
    ptk::PanelDesc desc;
    desc.name = "VIEW";
    desc.width = 100;
    desc.height = 50;
    Load(desc);
    Field(1, 0, 0);
    Field(2, 30, 5);
    Field(3, 31, 5, 0, 4, 'y');
    Field(4, 32, 70, 0, 20);
    Field(5, 33, 6);
    u8* st = wl_CurState();
    ASSERT_NE(st, nullptr);
    wr_i16(st + WS_VISIBLE_ROWS, 10);
    wr_i16(st + WS_VISIBLE_COLS, 80);
    wr_i16(st + WS_SCROLL_ROWS, 30);
    wr_i16(st + WS_SCROLL_COLS, 0);

    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(cnv_IsFieldInView(), 0);
    EXPECT_EQ(cnv_FirstVisibleField(), 2) << "field 1 lies above the visible rows";
    EXPECT_EQ(evt_ClickedField(), 2);
    EXPECT_EQ(fld_CurId(), 1) << "the current field is selected again";

    evt_SetClickedField(0);
    ASSERT_EQ(fld_SelectById(5), 0);
    EXPECT_EQ(cnv_IsFieldInView(), 1);
    EXPECT_EQ(cnv_FirstVisibleField(), 5) << "the current field first";

    // Field 4 starts in view but runs past the visible columns: as the
    // current field it gives way to the first in record order.
    ASSERT_EQ(fld_SelectById(4), 0);
    EXPECT_EQ(cnv_IsFieldInView(), 1);
    EXPECT_EQ(cnv_FirstVisibleField(), 2);

    wr_i16(st + WS_SCROLL_ROWS, 50);
    evt_SetClickedField(0);
    EXPECT_EQ(cnv_FirstVisibleField(), 0);
    EXPECT_EQ(evt_ClickedField(), 0) << "nothing in view: no clicked field";
}

// A converse block with parts of the given lengths and a guard byte pattern
// behind each part.
struct Parts {
    std::vector<u8> bytes;
    size_t key, names, behind;
    Parts(i16 key_length, i16 names_length)
    {
        bytes.assign(2 + 6 + key_length + names_length + 16, 0xAB);
        wr_i16(&bytes[2], 6);
        wr_i16(&bytes[4], key_length);
        wr_i16(&bytes[6], names_length);
        key = 8;
        names = key + key_length;
        behind = names + names_length;
    }
};

TEST_F(Converse, KeyAndNamesAccessStopsAtTheCallersPartLengths)
{
    Parts p(6, 12);
    ASSERT_EQ(api_SetConverseBlock(p.bytes.data()), 0);
    EXPECT_EQ(cnv_SetKeyWord(4, 77), 0);
    EXPECT_EQ(cnv_KeyWord(4), 77);
    EXPECT_EQ(cnv_SetKeyWord(6, 1), 1) << "+6 lies past a 6-byte key area";
    EXPECT_EQ(cnv_KeyWord(6), 0);
    EXPECT_EQ(cnv_SetKeyWord(-2, 1), 1);
    EXPECT_EQ(cnv_SetNames(8, "ABCDEFGH", 8), 4) << "cut at the names part's end";
    char got[8];
    EXPECT_EQ(cnv_GetNames(8, got, 8), 4);
    EXPECT_EQ(std::string(got, 8), "ABCD    ");
    EXPECT_EQ(cnv_NamesByte(12), 0);
    EXPECT_EQ(cnv_SetNames(102, "n", 1), 0);
    for (size_t k = p.behind; k < p.bytes.size(); ++k) ASSERT_EQ(p.bytes[k], 0xAB) << "byte " << k;
    EXPECT_EQ(p.bytes[p.names], 0xAB) << "the key area write did not spill into the names";
}

TEST_F(Converse, ADroppedFieldStepGetsTheProgramValueItWasEnteredWith)
{
    LoadEmpty("SNAP");
    Field(1, 1, 1, 0, 6);
    Field(2, 2, 1, 6, 4);
    char data[12];
    memcpy(data, "ORIGINVALU..", 12);
    api_Call(13, reinterpret_cast<u8*>(data));
    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(cnv_SnapshotFieldData(), 0);
    memcpy(data, "TYPED!", 6);  // what keystroke-by-keystroke stores leave behind
    EXPECT_EQ(cnv_RestoreFieldData(), 0);
    EXPECT_EQ(std::string(data, 12), "ORIGINVALU..");

    // Another field current: its slice is not the one taken.
    memcpy(data, "TYPED!", 6);
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(cnv_RestoreFieldData(), 1);
    EXPECT_EQ(std::string(data, 12), "TYPED!VALU..");

    // The slice is bounded by a recorded area length.
    cnv_NoteAreaLength(reinterpret_cast<u8*>(data), 8);
    ASSERT_EQ(cnv_SnapshotFieldData(), 0);
    memcpy(data + 6, "XXXX", 4);
    EXPECT_EQ(cnv_RestoreFieldData(), 0);
    EXPECT_EQ(std::string(data, 12), "TYPED!VAXX..") << "only the two bytes inside the area come back";
}

TEST_F(Converse, AreaRoomCutsWritesAtARecordedLength)
{
    u8 a[4] = {}, b[4] = {};
    EXPECT_EQ(cnv_AreaRoom(a, 0, 10), 10) << "no length recorded: the caller's length is unknown";
    cnv_NoteAreaLength(a, 20);
    struct Case {
        const u8* area;
        i32 offset, n, expect;
    } cases[] = {
        {a, 0, 10, 10}, {a, 15, 10, 5}, {a, 20, 1, 0}, {a, 25, 3, 0}, {a, -1, 3, 0}, {b, 15, 10, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(cnv_AreaRoom(c.area, c.offset, c.n), c.expect) << c.offset;
    cnv_NoteAreaLength(a, 0);
    EXPECT_EQ(cnv_AreaRoom(a, 25, 3), 3) << "forgotten";
}

}  // namespace
