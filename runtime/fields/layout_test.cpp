// Program-data and attribute layouts on small panels built through the
// function codes: groups sharing or following one slice, repeat groups with
// room for every occurrence, name sharing, totals above 32767 in their
// 32-bit form, offsets that overflow, and offsets given by the panel.
#include "runtime/fields/layout.h"

#include <gtest/gtest.h>

#include <climits>

#include "runtime/fields/field_testkit.h"
#include "runtime/store/group.h"

namespace {

// Builds a small panel in the current-panel slot, runs the two layout passes over it, and reads
// the results back from the field records, the repeat records and the header. The helpers append
// to whichever panel is current, so a test loads an empty panel first, adds fields and group
// records, and only then computes. Field order matters, because the passes hand out space in
// record order. Name sharing is state kept by the layout code rather than by the panel, so a test
// that turns it on also turns it off.
class Layout : public ftk::FieldPanel {
protected:
    void Field(i16 id, const std::string& name, i16 length, i16 group = 0, i16 repeat = 0, u8 flags = 0,
               i32 offset = 0, char kind = ' ')
    {
        // A failed ASSERT in a void helper leaves only the helper; the calling test goes on.
        ftk::Def d;
        d.id = id;
        d.name = name;
        d.row = id;
        d.kind = kind;
        d.data_length = length;
        d.display_length = length;
        d.group = group;
        d.repeat = repeat;
        d.pdflags = flags;
        // An offset beyond the i16 range is given as -1 in the word plus the full value in the
        // 32-bit field, the same form the layout writes.
        if (offset > 32767) {
            d.data_offset = -1;
            d.data_offset32 = offset;
        } else {
            d.data_offset = (i16)offset;
        }
        ASSERT_EQ(ftk::Put(d), 0) << id;
    }

    // A group record whose members are `members`.
    void Group(i16 id, char type, std::vector<i16> members)
    {
        u8* o = pnl_Current();
        i32 at = pnl_SectionLength(o, PSEC_GROUPS);
        const i16 list = (i16)(2 * members.size());
        // Length word, six-word table, 14 numeric bytes, 48 character bytes, then the member list.
        // The parts therefore start at 2, 14, 28 and 76; three members give a record of 82 bytes.
        const i16 length = (i16)(2 + 12 + 14 + 48 + list);
        ASSERT_EQ(fld_ResizeSection(PSEC_GROUPS, at, length), 0);
        // Fetched after the resize, so that it points into the section as it now stands.
        u8* r = pnl_CurSection(PSEC_GROUPS) + at;
        wr_i16(r, length);
        const i16 t[6] = {12, 14, 48, list, list, 0};
        for (int k = 0; k < 6; ++k) wr_i16(r + 2 + 2 * k, t[k]);
        wr_i16(r + 14, id);
        wr_i16(r + 14 + 10, (i16)members.size());
        r[28 + GC_GROUP_TYPE] = (u8)type;
        for (size_t k = 0; k < members.size(); ++k) wr_i16(r + 76 + 2 * k, members[k]);
    }

    // A repeat group; answers its record's offset in the section.
    i32 Repeat(i16 id, i16 members, i16 rows, i16 visible, i16 columns)
    {
        // The old end of the section is where the new record starts. An offset, unlike a pointer,
        // stays usable if the section is resized later.
        i32 at = pnl_SectionLength(pnl_Current(), PSEC_REPEATS);
        ftk::AddRepeatGroup(id, 0, members, 0);
        u8* r = pnl_CurSection(PSEC_REPEATS) + at;
        wr_i16(r + 12 + 10, rows);
        wr_i16(r + 12 + 12, visible);
        wr_i16(r + 12 + 22, columns);
        return at;
    }

    static i32 Offset(i16 id)
    {
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        // The lookup also changes the current field.
        EXPECT_EQ(fld_SelectById(id), 0);
        return pnl_GetFieldDataOffset();
    }
    static i32 Number(i16 id)
    {
        EXPECT_EQ(fld_SelectById(id), 0);
        return pnl_GetFieldAttrOffset();
    }
    static i16 RepeatWord(i32 at, int offset) { return rd_i16(pnl_CurSection(PSEC_REPEATS) + at + 12 + offset); }
};

TEST_F(Layout, GroupsShareOrFollowOneSlice)
{
    struct Case {
        char type;
        // Types 'a' and 's' restart each member at the same slice, so the group takes 4 bytes; 'c'
        // puts the members one after the other, 3 * 4 = 12.
        i32 length;
    } cases[] = {{'a', 4}, {'s', 4}, {'c', 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LoadEmpty(std::string("GRP") + c.type);
        Field(1, "A", 4, 1);
        Field(2, "B", 4, 1);
        Field(3, "C", 4, 1);
        Field(4, "AFTER", 2);
        Group(1, c.type, {1, 2, 3});
        ASSERT_EQ(cnv_ComputeDataLayout(0), 0);
        EXPECT_EQ(cnv_GetDataLength(), c.length + 2);
        EXPECT_EQ(Offset(4), c.length);
        EXPECT_EQ(Offset(3), c.type == 'c' ? 8 : 0);
    }
}

TEST_F(Layout, RepeatGroupReservesEveryOccurrence)
{
    LoadEmpty();
    Field(1, "HEAD", 2);
    Field(2, "ITEM", 3, 0, 1);
    Field(3, "QTY", 5, 0, 1);
    Field(4, "TAIL", 1);
    // One occurrence is 3 + 5 = 8 bytes. Only the first has field records, so the pass reserves 10
    // rows * 1 column * 8 = 80 from offset 2, and TAIL lands at 82.
    i32 at = Repeat(1, 2, 10, 4, 1);
    ASSERT_EQ(cnv_ComputeDataLayout(0), 0);
    EXPECT_EQ(RepeatWord(at, 40), 8);
    EXPECT_EQ(Offset(2), 2);
    EXPECT_EQ(Offset(3), 5);
    EXPECT_EQ(Offset(4), 2 + 80);
    EXPECT_EQ(cnv_GetDataLength(), 83);

    // Attribute bytes: one per member and occurrence, the scroll bar kept
    // out of the area.
    ASSERT_EQ(cnv_ComputeAttrLayout(1), 0);
    EXPECT_EQ(Number(1), 1);
    EXPECT_EQ(Number(2), 2);
    EXPECT_EQ(Number(3), 3);
    // The group starts at number 2 and takes 10 * 1 * 2 = 20 bytes, though only two members have
    // records.
    EXPECT_EQ(Number(4), 2 + 20);
    EXPECT_EQ(cnv_GetAttrAreaLength(), 22);
}

TEST_F(Layout, RowMarkMakesOccurrenceRowsTheVisibleRows)
{
    LoadEmpty();
    Field(1, "ITEM", 4, 0, 1);
    // The group's variable part: its member list and the -1 mark behind it.
    i32 at = Repeat(1, 1, 10, 3, 1);
    // The four new bytes hold a two-byte member list at 90 and the mark at 92. The record length
    // must grow to 94 as well, or the mark would lie outside the record and be ignored.
    ASSERT_EQ(fld_ResizeSection(PSEC_REPEATS, at + 90, 4), 0);
    u8* r = pnl_CurSection(PSEC_REPEATS) + at;
    wr_i16(r, 94);
    wr_i16(r + 8, 4);
    wr_i16(r + 10, 2);
    wr_i16(r + 90, 1);
    wr_i16(r + 92, -1);
    ASSERT_EQ(cnv_ComputeDataLayout(0), 0);
    // The 10 rows become the 3 visible ones before room is reserved: 3 * 4 = 12.
    EXPECT_EQ(cnv_GetDataLength(), 12);
    EXPECT_EQ(RepeatWord(at, 10), 3);
}

TEST_F(Layout, ScrollBarOfItsOwnUsesNoAttributeByte)
{
    LoadEmpty();
    Field(1, "A", 2);
    // The attribute pass does not skip fields of zero data length; kind and flag together keep
    // this one from taking a number.
    Field(2, "BAR", 0, 0, 0, FPD_GROUP_SCROLLBAR_2X, 0, 'v');
    Field(3, "B", 2);
    ASSERT_EQ(cnv_ComputeAttrLayout(1), 0);
    EXPECT_EQ(Number(2), 0);
    EXPECT_EQ(Number(3), 2);
    EXPECT_EQ(cnv_GetAttrAreaLength(), 2);
}

TEST_F(Layout, NameSharingGivesEqualNamesOneSlice)
{
    for (bool sharing : {false, true}) {
        SCOPED_TRACE(sharing);
        LoadEmpty(sharing ? "SHARED" : "APART");
        Field(1, "TOTAL", 6);
        Field(2, "OTHER", 2);
        Field(3, "TOTAL", 6);
        std::vector<char> names(200);
        std::vector<i32> data(10), attr(10);
        std::vector<i16> occ(10);
        // One list serves both passes: the data pass adds the names, and the attribute pass finds
        // them with no attribute position yet.
        if (sharing) cnv_SetLayoutOutputs(names.data(), (i32)names.size(), data.data(), attr.data(), occ.data(), 10);
        EXPECT_EQ(cnv_ComputeDataLayout(0), 0);
        EXPECT_EQ(cnv_ComputeAttrLayout(1), 0);
        // The layout keeps raw pointers into these vectors, which end with the loop body. The
        // passes above use EXPECT so that a failure still reaches this call.
        cnv_SetLayoutOutputs(nullptr, 0, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(Offset(3), sharing ? 0 : 8);
        EXPECT_EQ(Number(3), sharing ? 1 : 3);
        EXPECT_EQ(cnv_GetDataLength(), sharing ? 8 : 14);
        EXPECT_EQ(cnv_GetAttrAreaLength(), sharing ? 2 : 3);
    }
}

TEST_F(Layout, NameListThatIsFullLaysOutWithoutSharing)
{
    LoadEmpty();
    Field(1, "FIRST", 2);
    Field(2, "SECOND", 2);
    Field(3, "SECOND", 2);
    // Room for one name only: the second name is not remembered.
    std::vector<char> names(8, 'x');
    std::vector<i32> data(1), attr(1);
    std::vector<i16> occ(1);
    cnv_SetLayoutOutputs(names.data(), (i32)names.size(), data.data(), attr.data(), occ.data(), 1);
    EXPECT_EQ(cnv_ComputeDataLayout(0), 0);
    cnv_SetLayoutOutputs(nullptr, 0, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(Offset(3), 4);
    EXPECT_EQ(std::string(names.data()), "FIRST");
}

// Offsets are 32-bit: a record of more than 32767 bytes is laid out and
// stored in the 32-bit words; only an offset past 2^31 - 1 fails.
TEST_F(Layout, LargeRecordsUseTheirThirtyTwoBitForms)
{
    LoadEmpty();
    for (i16 id = 1; id <= 5; ++id) Field(id, "BIG" + std::to_string(id), 9000);
    ASSERT_EQ(cnv_ComputeDataLayout(0), 0);
    // Field 5 starts at 4 * 9000 = 36000, so both its offset and the total need the 32-bit form.
    EXPECT_EQ(cnv_GetDataLength(), 45000);
    EXPECT_EQ(rd_i16(pnl_CurGeometry() + 12), -1);
    EXPECT_EQ(rd_i32(pnl_CurGeometry() + 40), 45000);
    ASSERT_EQ(fld_SelectById(5), 0);
    EXPECT_EQ(fld_Num(FN_DATA_OFFSET), -1);
    EXPECT_EQ(pnl_GetFieldDataOffset(), 36000);
}

TEST_F(Layout, OverflowIsReportedAndStoresNoLength)
{
    LoadEmpty();
    Field(1, "A", 4);
    // The offset itself fits; adding the 100 bytes passes INT_MAX.
    Field(2, "FAR", 100, 0, 0, FPD_OFFSET_GIVEN, INT_MAX - 10);
    // A marker value: the pass returns before it writes the header, so 7 must survive.
    wr_i16(pnl_CurGeometry() + 12, 7);
    EXPECT_EQ(cnv_ComputeDataLayout(0), -1);
    EXPECT_EQ(rd_i16(pnl_CurGeometry() + 12), 7);
}

TEST_F(Layout, GivenOffsetNeverMovesTheRunningOffsetBack)
{
    LoadEmpty();
    Field(1, "NAME", 20);
    // ALIAS overlays the start of NAME and would leave the running offset at 10; the pass restores
    // it to 20.
    Field(2, "ALIAS", 10, 0, 0, FPD_OFFSET_GIVEN, 0);
    Field(3, "NEXT", 4);
    ASSERT_EQ(cnv_ComputeDataLayout(0), 0);
    EXPECT_EQ(Offset(2), 0);
    EXPECT_EQ(Offset(3), 20);
    EXPECT_EQ(cnv_GetDataLength(), 24);
}

TEST_F(Layout, StartOffsetMovesEveryFieldAndNotTheLength)
{
    LoadEmpty();
    Field(1, "A", 3);
    Field(2, "B", 5);
    ASSERT_EQ(cnv_ComputeDataLayout(100), 0);
    EXPECT_EQ(Offset(1), 100);
    EXPECT_EQ(Offset(2), 103);
    // The length is end minus start, 108 - 100.
    EXPECT_EQ(cnv_GetDataLength(), 8);
}

}  // namespace
