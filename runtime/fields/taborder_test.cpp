// The field id list and the tab order, through fields put with code 7:
// explicit tab numbers that leave holes and fill them, unchecked tab numbers,
// field groups kept together, the next and previous searches with each wrap
// letter, and panels where nothing can take input.
#include "runtime/fields/taborder.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"

using namespace ftk;

class TabOrderTest : public FieldPanel {};

static Def Field(i16 row, i16 column, i16 tab = 0, i16 group = 0)
{
    Def d;
    d.row = row;
    d.column = column;
    d.tab = tab;
    d.group = group;
    return d;
}

static void SetWrap(char letter) { pnl_CurAttributes()[offsetof(PanelHeaderAttributes, cursor_wrap)] = (u8)letter; }

TEST_F(TabOrderTest, ExplicitTabNumbersLeaveHolesThatLaterFieldsFill)
{
    LoadEmpty();
    struct Step {
        const char* what;
        i16 id;  // 0 a new field
        i16 row;
        i16 tab;
        std::vector<i16> order;
    } steps[] = {
        {"automatic", 0, 1, 0, {1}},
        {"beyond the end", 0, 2, 5, {1, 0, 0, 0, 2}},
        {"into a hole", 0, 3, 3, {1, 0, 3, 0, 2}},
        {"automatic fills the hole after the field before it", 0, 4, 0, {1, 0, 3, 4, 2}},
        {"negative counts as automatic", 0, 5, -7, {1, 0, 3, 4, 5, 2}},
        {"huge goes to the end", 0, 6, 30000, {1, 0, 3, 4, 5, 2, 6}},
        {"first on screen goes first", 0, 0, 0, {7, 1, 0, 3, 4, 5, 2, 6}},
        {"a replaced field moves to its new number", 2, 2, 2, {7, 2, 1, 0, 3, 4, 5, 6}},
        {"a replaced field into the hole", 6, 6, 4, {7, 2, 1, 6, 3, 4, 5}},
        {"the same number keeps the place", 3, 3, 5, {7, 2, 1, 6, 3, 4, 5}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Def d = Field(s.row, 1, s.tab);
        d.id = s.id;
        ASSERT_EQ(Put(d), 0);
        EXPECT_EQ(TabOrder(), s.order);
        EXPECT_SECTIONS_OK();
    }
}

TEST_F(TabOrderTest, ANewFieldGoesBehindTheRunOfAnotherFieldGroup)
{
    LoadEmpty();
    ASSERT_EQ(Put(Field(1, 1)), 0);         // 1
    ASSERT_EQ(Put(Field(2, 1, 0, 5)), 0);   // 2, group 5
    ASSERT_EQ(Put(Field(2, 40, 0, 5)), 0);  // 3, group 5
    ASSERT_EQ(TabOrder(), (std::vector<i16>{1, 2, 3}));

    // Between the members on screen, outside their group: behind the run.
    ASSERT_EQ(Put(Field(2, 20)), 0);  // 4
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1, 2, 3, 4}));
    EXPECT_SECTIONS_OK();

    // A member of the same group stays next to the member before it.
    ASSERT_EQ(Put(Field(2, 10, 0, 5)), 0);  // 5
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1, 2, 5, 3, 4}));
    EXPECT_SECTIONS_OK();

    // Past the run and past entries whose records lie before the new one.
    ASSERT_EQ(Put(Field(1, 50, 5)), 0);  // 6, behind the run by number
    ASSERT_EQ(TabOrder(), (std::vector<i16>{1, 2, 5, 3, 6, 4}));
    ASSERT_EQ(Put(Field(2, 5)), 0);  // 7, just behind member 2 on screen
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1, 2, 5, 3, 6, 7, 4}));
    EXPECT_SECTIONS_OK();
}

TEST_F(TabOrderTest, DisplayOnlyFieldsAndFieldsWithoutATabStopStayOutUntilMadeEnterable)
{
    LoadEmpty();
    Def shown = Field(1, 1);
    shown.state = 'y';
    ASSERT_EQ(Put(shown), 0);
    Def no_stop = Field(2, 1);
    no_stop.control = FCF_NO_TAB_STOP;
    ASSERT_EQ(Put(no_stop), 0);
    Def greyed = Field(3, 1);
    greyed.state = 'g';
    ASSERT_EQ(Put(greyed), 0);
    EXPECT_EQ(TabOrder(), std::vector<i16>{});

    // The display-only field put as unprotected joins; put back, it leaves.
    shown.id = 1;
    shown.state = ' ';
    ASSERT_EQ(Put(shown), 0);
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1}));
    shown.state = 'y';
    ASSERT_EQ(Put(shown), 0);
    EXPECT_EQ(TabOrder(), std::vector<i16>{});
    EXPECT_SECTIONS_OK();

    // A scroll bar of the older group layout has no place in the id list.
    Def bar = Field(4, 1);
    bar.kind = 'v';
    bar.pdflags = FPD_GROUP_SCROLLBAR_2X;
    ASSERT_EQ(Put(bar), 0);
    EXPECT_EQ(IdList(), (std::vector<i16>{1, 2, 3}));
    EXPECT_EQ(Get(4).def.field_number, 0);
    EXPECT_EQ(Get(3).def.field_number, 3);
    EXPECT_SECTIONS_OK();
}

TEST_F(TabOrderTest, NextAndPreviousFollowTheWrapLetter)
{
    LoadEmpty();
    ASSERT_EQ(Put(Field(1, 1)), 0);  // 1
    Def no_stop = Field(2, 1, 2);
    no_stop.control = FCF_NO_TAB_STOP;
    ASSERT_EQ(Put(no_stop), 0);  // 2, in the order but never visited
    Def greyed = Field(3, 1, 3);
    greyed.state = 'g';
    ASSERT_EQ(Put(greyed), 0);  // 3, greyed counts as skip
    ASSERT_EQ(Put(Field(4, 1)), 0);  // 4
    Def outside = Field(5, 1);
    outside.state = 'y';
    ASSERT_EQ(Put(outside), 0);  // 5, not in the tab order
    ASSERT_EQ(TabOrder(), (std::vector<i16>{1, 2, 3, 4}));

    struct Case {
        char wrap;
        i16 from;
        int dir;
        i16 answer;
        u8 state;
    } cases[] = {
        {' ', 1, +1, 4, TAB_NO_WRAP}, {' ', 4, +1, 1, TAB_NO_WRAP}, {'r', 4, +1, 1, TAB_WRAPPED},
        {'n', 4, +1, 4, TAB_NO_WRAP}, {'r', 1, +1, 4, TAB_NO_WRAP}, {' ', 1, -1, 4, TAB_NO_WRAP},
        {'r', 1, -1, 4, TAB_WRAPPED}, {'n', 1, -1, 1, TAB_NO_WRAP}, {'r', 4, -1, 1, TAB_NO_WRAP},
        {' ', 5, +1, 1, TAB_NO_WRAP}, {' ', 5, -1, 4, TAB_NO_WRAP}, {'r', 2, +1, 4, TAB_NO_WRAP},
    };
    ASSERT_EQ(fld_SelectById(5), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.wrap) + " from " + std::to_string(c.from) + (c.dir > 0 ? " next" : " prev"));
        SetWrap(c.wrap);
        i16 got = c.dir > 0 ? fld_NextInTabOrder(c.from, -1) : fld_PrevInTabOrder(c.from, -1);
        EXPECT_EQ(got, c.answer);
        EXPECT_EQ(fld_GetTabWrapState(), c.state);
        EXPECT_EQ(fld_CurId(), 5);  // the current field stays
    }
}

TEST_F(TabOrderTest, TheOnlyEnterableFieldAnswersItselfAfterOneRound)
{
    LoadEmpty();
    ASSERT_EQ(Put(Field(1, 1)), 0);
    Def skipped = Field(2, 1, 2);
    skipped.state = 'y';
    ASSERT_EQ(Put(skipped), 0);
    ASSERT_EQ(TabOrder(), (std::vector<i16>{1, 2}));

    SetWrap('r');
    EXPECT_EQ(fld_NextInTabOrder(1, -1), 1);
    EXPECT_EQ(fld_GetTabWrapState(), TAB_WRAPPED);
    SetWrap('n');
    EXPECT_EQ(fld_NextInTabOrder(1, -1), 1);
    EXPECT_EQ(fld_GetTabWrapState(), TAB_NO_WRAP);
}

TEST_F(TabOrderTest, ASearchWhereNothingCanTakeInputStillEnds)
{
    LoadEmpty();
    EXPECT_EQ(fld_NextInTabOrder(1, -1), 0);  // an empty tab order
    for (i16 k = 1; k <= 4; ++k) {
        Def d = Field(k, 1, k);
        d.state = k % 2 ? 'y' : 'h';
        ASSERT_EQ(Put(d), 0);
    }
    // Holes too.
    Def distant = Field(5, 1, 9);
    distant.control = FCF_NO_TAB_STOP;
    ASSERT_EQ(Put(distant), 0);
    ASSERT_EQ(TabOrder(), (std::vector<i16>{1, 2, 3, 4, 0, 0, 0, 0, 5}));
    for (char wrap : {' ', 'r', 'n'}) {
        SCOPED_TRACE(wrap);
        SetWrap(wrap);
        EXPECT_EQ(fld_NextInTabOrder(2, -1), 2);
        EXPECT_EQ(fld_PrevInTabOrder(2, -1), 2);
        EXPECT_EQ(fld_NextInTabOrder(0, -1), 0);
    }
}

TEST_F(TabOrderTest, OccurrencesAreListedBehindTheirGroupsMastersInScreenOrder)
{
    LoadEmpty();
    Def a = Field(2, 1);
    a.repeat = 1;
    Def b = Field(2, 20);
    b.repeat = 1;
    ASSERT_EQ(Put(a), 0);             // 1
    ASSERT_EQ(Put(b), 0);             // 2
    ASSERT_EQ(Put(Field(9, 1)), 0);   // 3, below the group
    AddRepeatGroup(1, 0, 2, 10);
    auto occurrence = [](i16 master, i16 number, i16 row, i16 column) {
        Def d;
        d.occurrence = number;
        d.master = master;
        d.row = row;
        d.column = column;
        d.numeric = 20;
        return Put(d);
    };
    ASSERT_EQ(occurrence(2, 2, 3, 20), 0);  // 4
    ASSERT_EQ(occurrence(1, 2, 3, 1), 0);   // 5
    ASSERT_EQ(occurrence(1, 3, 4, 1), 0);   // 6
    EXPECT_EQ(IdList(), (std::vector<i16>{1, 2, 5, 4, 6, 3}));
    EXPECT_EQ(RecordIds(), (std::vector<i16>{1, 2, 5, 4, 6, 3}));
    EXPECT_SECTIONS_OK();
}
