// Repeat groups through their function codes: put, get and delete (20, 21,
// 37), the layout of the occurrences, the caller's data per occurrence, and
// scrolling by keys, by the group's scroll bar and by codes 57 and 106.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/layout.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/repeat_testkit.h"
#include "runtime/store/scroll.h"
#include "runtime/windows/ctlscroll.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/window_testkit.h"

namespace {

enum { KEY_FIRST = 32, KEY_HORIZONTAL = 36 };

// A panel window with two entry fields (8 and 4 bytes of data) and a
// vertical scroll bar, made a repeat group of 10 rows of which 4 fit.
class RepeatGroup : public wtk::FieldControls {
protected:
    static constexpr i16 kGroup = 5;
    std::vector<u8> area = std::vector<u8>(16 + 12 * 10 + 16, 0xEE);
    u8* data() { return area.data() + 16; }

    void SetUp() override
    {
        wtk::FieldControls::SetUp();
        if (HasFatalFailure()) return;
        ftk::Def a;
        a.id = 1, a.row = 2, a.column = 2, a.display_length = 8, a.data_length = 8, a.data_offset = 0;
        a.program_number = 1;
        ftk::Def b;
        b.id = 2, b.row = 2, b.column = 12, b.display_length = 4, b.data_length = 4, b.data_offset = 8;
        b.program_number = 2;
        ftk::Def bar;
        bar.id = 3, bar.row = 2, bar.column = 20, bar.width = 10, bar.height = 40, bar.kind = 'v', bar.state = 'y';
        bar.display_length = 2;
        ASSERT_EQ(ftk::Put(a), 0);
        ASSERT_EQ(ftk::Put(b), 0);
        ASSERT_EQ(ftk::Put(bar), 0);
        ASSERT_EQ(rtk::Put(Group()), 0);
        memset(data(), ' ', 120);
        ftk::BindArea(1, data());
    }

    static rtk::Repeat Group()
    {
        rtk::Repeat r;
        r.id = kGroup;
        r.members = {1, 2};
        r.vbar = 3;
        return r;
    }

    // The occurrence records of the panel as (master, occurrence, row, column, data offset).
    struct Occ {
        i16 master, occurrence, row, column, offset;
        bool operator==(const Occ& o) const
        {
            return master == o.master && occurrence == o.occurrence && row == o.row && column == o.column &&
                   offset == o.offset;
        }
    };
    static std::vector<Occ> Occurrences()
    {
        std::vector<Occ> out;
        i32 length = fld_SectionLength();
        for (i32 at = 0; at < length;) {
            i16 n = fld_RecordLengthAt(at);
            if (n <= 0) break;
            if (fld_SelectRecord(at) == 0 && fld_CurIsOccurrence())
                out.push_back({fld_Num(FN_MASTER_ID), fld_Num(FN_OCCURRENCE), fld_Num(FN_ROW), fld_Num(FN_COLUMN),
                               (i16)pnl_GetFieldDataOffset()});
            at += n;
        }
        fld_ClearCurrent();
        return out;
    }

    // Makes occurrence n (on screen) of member `id` current.
    static void Select(i16 id, i16 n)
    {
        ASSERT_EQ(rpt_Find(kGroup), 0);
        ASSERT_EQ(rpt_SelectOccurrenceField(id, id, n, true), 0);
    }

    bool GuardsIntact() const
    {
        for (int k = 0; k < 16; ++k)
            if (area[k] != 0xEE || area[area.size() - 1 - k] != 0xEE) return false;
        return true;
    }
};

TEST_F(RepeatGroup, LayoutCreatesTheVisibleOccurrencesBelowTheMembers)
{
    ASSERT_EQ(rpt_Find(kGroup), 0);
    EXPECT_EQ(rpt_Num(RN_VISIBLE_ROWS), 4);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_LENGTH), 12);
    std::vector<Occ> want;
    for (i16 k = 2; k <= 4; ++k) {
        want.push_back({1, k, (i16)(2 + k - 1), 2, (i16)(12 * (k - 1))});
        want.push_back({2, k, (i16)(2 + k - 1), 12, (i16)(8 + 12 * (k - 1))});
    }
    EXPECT_EQ(Occurrences(), want);
    for (i16 id : {1, 2, 3}) {
        ASSERT_EQ(fld_SelectById(id), 0);
        EXPECT_EQ(fld_Num(FN_REPEAT_ID), kGroup) << id;
    }
    // The data area covers every occurrence, the attribute area one byte per
    // member and occurrence.
    EXPECT_GE(cnv_GetDataLength(), 12 * 10);
    EXPECT_GE(cnv_GetAttrAreaLength(), 2 * 10);
    // A second layout replaces the occurrences instead of adding to them.
    ASSERT_EQ(rpt_Find(kGroup), 0);
    ASSERT_EQ(rpt_LayOut(), 0);
    EXPECT_EQ(Occurrences().size(), want.size());
    EXPECT_SECTIONS_OK();
}

TEST_F(RepeatGroup, TwoColumnsNumberAcrossAndCountInTheAreaLengths)
{
    std::vector<u8> del = rtk::Block(Group());
    ASSERT_EQ(api_Call(37, del.data()), 0);
    rtk::Repeat r = Group();
    r.columns = 2;
    r.rows = 3;
    r.height = 20;  // two rows of occurrences: 1 2 / 3 4
    ASSERT_EQ(rtk::Put(r), 0);
    ASSERT_EQ(rpt_Find(kGroup), 0);
    EXPECT_EQ(rpt_Num(RN_VISIBLE_ROWS), 2);
    std::vector<Occ> got = Occurrences();
    ASSERT_EQ(got.size(), 6u);
    // occurrence 2 beside occurrence 1, 3 below it
    EXPECT_EQ(got[0].occurrence, 2);
    EXPECT_EQ(got[0].row, 2);
    EXPECT_GT(got[0].column, 12);
    auto third = std::find_if(got.begin(), got.end(), [](const Occ& o) { return o.occurrence == 3; });
    ASSERT_NE(third, got.end());
    EXPECT_EQ(third->row, 3);
    EXPECT_EQ(third->column, 2);
    // columns x rows occurrences of data
    EXPECT_GE(cnv_GetDataLength(), 12 * 6);
    EXPECT_GE(cnv_GetAttrAreaLength(), 2 * 6);
}

TEST_F(RepeatGroup, GetCopiesBackAndDeleteDetaches)
{
    rtk::Repeat ask;
    ask.id = kGroup;
    ask.members = {0, 0};
    std::vector<u8> b = rtk::Block(ask);
    ASSERT_EQ(api_Call(21, b.data()), 0);
    const u8* n = b.data() + 2 + 10;
    EXPECT_EQ(rd_i16(n + RN_OCCURRENCE_ROWS), 10);
    EXPECT_EQ(rd_i16(n + RN_VISIBLE_ROWS), 4);
    EXPECT_EQ(rd_i16(n + RN_VSCROLL_FIELD), 3);
    const u8* v = n + 44 + 34;
    EXPECT_EQ(rd_i16(v), 1);
    EXPECT_EQ(rd_i16(v + 2), 2);

    // A caller with short parts gets no more than they hold.
    rtk::Repeat small;
    small.id = kGroup;
    small.numeric = 10;
    small.character = 2;
    small.members = {};
    std::vector<u8> sb = rtk::Block(small);
    size_t end = sb.size();
    sb.insert(sb.end(), 16, 0xEE);
    ASSERT_EQ(api_Call(21, sb.data()), 0);
    EXPECT_EQ(rd_i16(sb.data() + 2 + 10 + RN_WIDTH), 300);
    EXPECT_EQ(std::vector<u8>(sb.begin() + (long)end, sb.end()), std::vector<u8>(16, 0xEE));

    rtk::Repeat absent;
    absent.id = 9;
    std::vector<u8> nb = rtk::Block(absent);
    EXPECT_EQ(api_Call(21, nb.data()), 1);

    std::vector<u8> del = rtk::Block(ask);
    EXPECT_EQ(api_Call(37, del.data()), 0);
    EXPECT_NE(rpt_Find(kGroup), 0);
    EXPECT_TRUE(Occurrences().empty());
    for (i16 id : {1, 2, 3}) {
        ASSERT_EQ(fld_SelectById(id), 0);
        EXPECT_EQ(fld_Num(FN_REPEAT_ID), 0) << id;
    }
    EXPECT_EQ(pnl_SectionLength(pnl_Current(), PSEC_REPEATS), 0);
    EXPECT_SECTIONS_OK();
}

TEST_F(RepeatGroup, ValuesAreReadAndWrittenPerOccurrenceAtTheFirstVisibleRow)
{
    Select(2, 3);
    EXPECT_EQ(rpt_FieldDataPointer(), data() + 8 + 2 * 12);
    ASSERT_EQ(fld_StoreValue("ABCD", 4), 0);
    EXPECT_EQ(memcmp(data() + 8 + 24, "ABCD", 4), 0);

    ASSERT_EQ(rpt_Find(kGroup), 0);
    rpt_SetNum(RN_FIRST_VISIBLE, 6);  // occurrence 3 on screen is the ninth
    Select(1, 3);
    EXPECT_EQ(rpt_FieldDataPointer(), data() + 8 * 12);
    ASSERT_EQ(fld_StoreValue("NINTH", 5), 0);
    EXPECT_EQ(memcmp(data() + 96, "NINTH   ", 8), 0);
    EXPECT_TRUE(GuardsIntact());
}

TEST_F(RepeatGroup, AttributeBytesStopAtTheEndOfTheTable)
{
    std::vector<u8> table(2 * 10, 'x');
    table[2 * 9] = 'L';  // member 1, occurrence 10
    Select(1, 1);
    EXPECT_EQ(rpt_OccurrenceAttribute(table.data(), 'a', 10), 'L');
    EXPECT_EQ(rpt_OccurrenceAttribute(table.data(), 'a', 11), 0);
    EXPECT_EQ(rpt_OccurrenceAttribute(table.data(), 't', 11), 'o');
}

// Bad caller records: nothing read or written outside the record, and the
// panel's records stay whole.
TEST_F(RepeatGroup, CallerRecordsAreCopiedByThePartRule)
{
    // Longer numeric and character parts than the engine's, and a group
    // after it that must come through untouched.
    rtk::Repeat wide = Group();
    wide.id = 7;
    wide.numeric = 60;
    wide.character = 50;
    wide.members = {};
    wide.rows = 3;
    std::vector<u8> b = rtk::Block(wide);
    memset(b.data() + 2 + 10 + 44, 0x77, 16);  // beyond the engine's numeric part
    ASSERT_EQ(api_Call(20, b.data()), 0);
    ASSERT_EQ(rpt_Find(kGroup), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), 10);
    ASSERT_EQ(rpt_Find(7), 0);
    EXPECT_EQ(rpt_Current().numeric_length, 44);

    // A table of four entries (no member-list length) and a member count
    // beyond the list.
    rtk::Repeat shorter;
    shorter.id = 8;
    shorter.table = 8;
    shorter.members = {1};
    shorter.member_count = 50;
    ASSERT_EQ(rtk::Put(shorter), 0);
    ASSERT_EQ(rpt_Find(8), 0);
    EXPECT_EQ(rpt_MemberCount(), 0);

    rtk::Repeat counted;
    counted.id = 9;
    counted.members = {1};
    counted.member_count = 50;
    ASSERT_EQ(rtk::Put(counted), 0);
    ASSERT_EQ(rpt_Find(9), 0);
    EXPECT_EQ(rpt_MemberCount(), 1);

    // Occurrence texts: two of two bytes, then a count and a length that
    // run past the variable part.
    rtk::Repeat texts;
    texts.id = 10;
    texts.members = {2};
    texts.rows = 3;
    texts.extra = {2, 0, 2, 0, 'A', 'B', 'C', 'D'};
    ASSERT_EQ(rtk::Put(texts), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    i16 length = -1;
    const u8* text = rpt_GetOccurrenceText(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string((const char*)text, (size_t)length), "AB");
    texts.extra = {5, 0, 40, 0, 'A', 'B'};  // 5 texts of 40 bytes, 2 bytes given
    ASSERT_EQ(rtk::Put(texts), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(rpt_GetOccurrenceText(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_SECTIONS_OK();
}

TEST_F(RepeatGroup, PutWithEveryIdTakenStoresNothing)
{
    for (int k = 0; k < RPT_MAX_ID - 1; ++k) {
        rtk::Repeat r;
        r.members = {};
        ASSERT_EQ(rtk::Put(r), 0) << k;
    }
    i32 before = pnl_SectionLength(pnl_Current(), PSEC_REPEATS);
    rtk::Repeat one_more;
    one_more.members = {};
    EXPECT_EQ(rtk::Put(one_more), 1);
    EXPECT_EQ(pnl_SectionLength(pnl_Current(), PSEC_REPEATS), before);
    EXPECT_NE(rpt_Find(0), 0);
}

// ---------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------

TEST_F(RepeatGroup, ScrollKeysMoveTheWantedRowWithinTheTable)
{
    struct Step {
        i16 command, percentage, first;
    } steps[] = {
        {SCR_PAGE_DOWN, 0, 4}, {SCR_PAGE_DOWN, 0, 6}, {SCR_DOWN, 0, 6}, {SCR_UP, 0, 5},
        {SCR_PAGE_UP, 0, 1},   {SCR_UP, 0, 0},        {SCR_UP, 0, 0},   {SCR_VERTICAL_PERCENT, 100, 6},
        {SCR_VERTICAL_PERCENT, 50, 3},
    };
    Select(1, 1);
    cnv_SetKeyWord(KEY_FIRST, 0);
    for (const Step& s : steps) {
        ASSERT_EQ(rpt_Find(kGroup), 0);
        ASSERT_EQ(rpt_ScrollByKey(s.command, s.percentage, 1), 0);
        EXPECT_EQ(cnv_KeyWord(KEY_FIRST), s.first) << s.command << " " << s.percentage;
        ASSERT_EQ(rpt_Find(kGroup), 0);
        EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 0) << "the group keeps its row until the step takes it";
    }
}

TEST_F(RepeatGroup, TheGroupsScrollBarScrollsItAndEndsTheWaitOnTheGroup)
{
    ASSERT_EQ(fld_SelectById(3), 0);
    ctl_CreateScrollBar();
    HWND bar = Control();
    ASSERT_NE(bar, nullptr);
    Select(1, 1);
    cnv_SetKeyWord(KEY_FIRST, 0);
    fld_ClearCurrent();
    evt_ResetSlots();
    SendMessageA(Panel(), WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), (LPARAM)bar);
    EXPECT_EQ(cnv_KeyWord(KEY_FIRST), 4);
    EXPECT_EQ(evt_ClickedField(), 1);
    EXPECT_NE(evt_ScrollClick(), 0);
}

TEST_F(RepeatGroup, Code57ClampsAndCode106ReportsTheWidePositions)
{
    // Rows in the program data record, positions from part 7.
    rtk::Scroll s;
    s.word[0] = kGroup;
    s.word[2] = 1, s.word[3] = 100;       // first visible far past the end
    s.word[1] = -50;                      // a current occurrence before the first
    s.word[7] = 1, s.word[8] = 12;        // 12 rows
    std::vector<u8> b = rtk::ScrollBlock(s);
    ASSERT_EQ(api_Call(57, b.data()), 0);
    ASSERT_EQ(rpt_Find(kGroup), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), 12);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 8);
    EXPECT_EQ(rpt_Num(RN_CURRENT_OCCURRENCE), 0);

    rtk::Scroll z;
    z.word[0] = kGroup;
    z.word[7] = 1, z.word[8] = -3;  // no rows at all
    std::vector<u8> zb = rtk::ScrollBlock(z);
    ASSERT_EQ(api_Call(57, zb.data()), 0);
    ASSERT_EQ(rpt_Find(kGroup), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), 1);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 0);

    // 32-bit positions: the first buffered row is cut to 16000 and the rest
    // becomes the row offset; 106 reports them whole.
    rtk::Scroll w;
    w.word[0] = kGroup;
    w.word[4] = -3;
    w.word[2] = -1;
    w.word[7] = -1;
    w.part7 = true;
    w.wide[0] = 100002, w.wide[1] = 100000, w.wide[2] = 100000, w.wide[3] = 100000000;
    std::vector<u8> wb = rtk::ScrollBlock(w);
    ASSERT_EQ(api_Call(57, wb.data()), 0);
    ASSERT_EQ(rpt_Find(kGroup), 0);
    int slot = rpt_CurSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(rpt_SlotFirst(slot), 16000);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), RPT_MAX_ROWS);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 16000);
    EXPECT_EQ(rpt_Num(RN_CURRENT_OCCURRENCE), 2);

    rtk::Scroll ask;
    ask.word[0] = kGroup;
    ask.part7 = true;
    std::vector<u8> ab = rtk::ScrollBlock(ask);
    ASSERT_EQ(api_Call(106, ab.data()), 0);
    EXPECT_EQ(rtk::Part7(ab, 0), 100002);
    EXPECT_EQ(rtk::Part7(ab, 1), 100000);
    EXPECT_EQ(rtk::Part7(ab, 2), 100000);
    EXPECT_EQ(rtk::Part7(ab, 3), 100000000);

    // A thumb at 50 % of 100 million rows lies outside the 16-bit positions:
    // nothing is buffered and the row offset moves to the target (computed
    // without overflow).
    ASSERT_EQ(rpt_Find(kGroup), 0);
    EXPECT_EQ(rpt_OccurrenceFromPercent(50), 0);
    ASSERT_EQ(api_Call(106, ab.data()), 0);
    EXPECT_EQ(rtk::Part7(ab, 2), -1);
    EXPECT_EQ(rtk::Part7(ab, 1), (100000000 - 4) / 2 + 16000);

    // Without part 7, or for a group without position entry, 106 answers 1.
    rtk::Scroll bare;
    bare.word[0] = kGroup;
    std::vector<u8> bb = rtk::ScrollBlock(bare);
    EXPECT_EQ(api_Call(106, bb.data()), 1);
    bare.word[0] = 9;
    bare.part7 = true;
    bb = rtk::ScrollBlock(bare);
    EXPECT_EQ(api_Call(57, bb.data()), 1);
}

TEST_F(RepeatGroup, Code57TakesAFreeSlotOnlyAndBoundsTheRowsToTheBlock)
{
    // A caller buffer given in part 4 holds 2 rows: a count of 9 is cut.
    rtk::Scroll s;
    s.word[0] = kGroup;
    s.word[4] = 2;
    s.word[5] = 0;
    s.word[6] = 9;
    s.part_length[1] = 24;  // part 4
    std::vector<u8> b = rtk::ScrollBlock(s);
    ASSERT_EQ(api_Call(57, b.data()), 0);
    ASSERT_EQ(rpt_Find(kGroup), 0);
    int slot = rpt_CurSlot();
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(rpt_SlotCount(slot), 2);

    // Two other groups: the second finds slot 2, the third none.
    rtk::Repeat g = Group();
    g.members = {};
    g.vbar = 0;
    g.id = 6;
    ASSERT_EQ(rtk::Put(g), 0);
    g.id = 7;
    ASSERT_EQ(rtk::Put(g), 0);
    rtk::Scroll t;
    t.word[4] = 3;
    t.word[6] = 5;
    t.word[0] = 6;
    std::vector<u8> tb = rtk::ScrollBlock(t);
    ASSERT_EQ(api_Call(57, tb.data()), 0);
    ASSERT_EQ(rpt_Find(6), 0);
    EXPECT_EQ(rpt_CurSlot(), 1);
    t.word[0] = 7;
    tb = rtk::ScrollBlock(t);
    EXPECT_EQ(api_Call(57, tb.data()), 1);
}

}  // namespace
