// The effective input state: the always-skip flag, the caller's state area
// per field and per occurrence, the hidden bit of the state byte, the mode
// word, display-only conversations and sub-window fields.
#include "runtime/fields/inputstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/taborder.h"

using namespace ftk;

class InputState : public FieldPanel {
protected:
    // The caller's state area, with a guard byte in front of it.
    u8 buffer[64] = {};
    u8* area = buffer + 1;

    void SetUp() override
    {
        FieldPanel::SetUp();
        LoadEmpty();
        BindArea(3, area);
    }
};

static Def Field(i16 row, char state, i16 attr = 0)
{
    Def d;
    d.row = row;
    d.state = state;
    d.program_number = attr;
    return d;
}

TEST_F(InputState, TheStateAreaLetterDecidesForAFieldWithAnAttributeOffset)
{
    ASSERT_EQ(Put(Field(1, ' ', 1)), 0);
    ASSERT_EQ(Put(Field(2, 'p', 2)), 0);
    struct Case {
        u8 letter;
        char own_blank, own_p;  // the answers for own letters ' ' and 'p'
    } cases[] = {
        {0, ' ', 'p'},   {'o', 'y', 'y'}, {'y', 'y', 'y'}, {'s', 's', 's'}, {'g', 'g', 'g'}, {'h', 'h', 'h'},
        {'p', 'p', 'p'}, {'i', 0, 0},     {'n', 0, 0},     {'d', 0, 0},     {'x', ' ', 'p'}, {' ', ' ', 'p'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        area[0] = area[1] = c.letter;
        ASSERT_EQ(fld_SelectById(1), 0);
        EXPECT_EQ(cfg_GetFieldStateAt(-1), c.own_blank);
        ASSERT_EQ(fld_SelectById(2), 0);
        EXPECT_EQ(cfg_GetFieldStateAt(-1), c.own_p);
    }
    // Without an attribute offset, or with the areas detached by the mode
    // word, the area is not read.
    ASSERT_EQ(Put(Field(3, ' ', 0)), 0);
    area[0] = 'y';
    EXPECT_EQ(cfg_GetFieldStateAt(-1), ' ');
    ASSERT_EQ(fld_SelectById(1), 0);
    fld_SetConverseModeWord(1);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), ' ');
    fld_SetConverseModeWord(2);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'y');
}

TEST_F(InputState, TheAlwaysSkipFlagWinsOverTheStateArea)
{
    Def d = Field(1, ' ', 1);
    d.extra = FXF_WINDOWED_STATIC;
    ASSERT_EQ(Put(d), 0);
    area[0] = 'i';
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'y');
    EXPECT_EQ(cfg_GetFieldSkipState(), 'y');
}

TEST_F(InputState, EachOccurrenceReadsItsOwnLetter)
{
    // A repeat group of two members; the state area holds two letters per
    // occurrence, the master's first.
    Def master = Field(1, ' ', 1);
    master.repeat = 1;
    ASSERT_EQ(Put(master), 0);
    Def second = Field(1, ' ', 2);
    second.column = 30;
    second.repeat = 1;
    ASSERT_EQ(Put(second), 0);
    AddRepeatGroup(1, 0, 2, 10);
    for (i16 number = 2; number <= 4; ++number) {
        Def occ;
        occ.occurrence = number;
        occ.master = 1;
        occ.row = number;
        occ.numeric = 20;
        ASSERT_EQ(Put(occ), 0);
    }
    // ids 3, 4, 5 are occurrences 2, 3, 4 of field 1
    area[2 * 2] = 'o';  // occurrence 3 of the master
    area[2 * 2 + 1] = 'h';  // occurrence 3 of the second member
    struct Case {
        i16 id;
        char state;
    } cases[] = {{1, ' '}, {3, ' '}, {4, 'y'}, {5, ' '}, {2, ' '}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(fld_SelectById(c.id), 0);
        EXPECT_EQ(cfg_GetFieldStateAt(-1), c.state);
    }
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(3), 'y');
    EXPECT_EQ(cfg_GetFieldStateAt(2), ' ');
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(3), 'h');

    // Occurrence 0 counts as 1: never the byte before the field's.
    buffer[0] = 'y';
    area[0] = 'i';
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(0), 0);

    // Scrolled by one occurrence, the record of occurrence 2 shows absolute
    // occurrence 3.
    ASSERT_EQ(fld_ResizeSection(PSEC_REPEATS, 0, -90), 0);
    AddRepeatGroup(1, 1, 2, 10);
    ASSERT_EQ(fld_SelectById(3), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'y');
}

TEST_F(InputState, AFieldMadeEnterableByItsCallerJoinsTheTabOrderOnce)
{
    ASSERT_EQ(Put(Field(1, ' ', 0)), 0);
    ASSERT_EQ(Put(Field(2, 'y', 1)), 0);
    ASSERT_EQ(Put(Field(3, ' ', 0)), 0);
    ASSERT_EQ(TabOrder(), (std::vector<i16>{1, 3}));
    area[0] = 'i';
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 0);
    EXPECT_EQ(TabOrder(), (std::vector<i16>{1, 2, 3}));
    EXPECT_EQ(fld_CurId(), 2);
    EXPECT_SECTIONS_OK();
    // It is found by the tab search from then on.
    EXPECT_EQ(fld_NextInTabOrder(1, -1), 2);
}

TEST_F(InputState, AHiddenFieldReadsHiddenGreyedAndSkip)
{
    ASSERT_EQ(Put(Field(1, ' ', 0)), 0);
    *pnl_CurStateByte(1) = FSB_STATE_H;
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'h');
    EXPECT_EQ(cfg_GetFieldState(), 'g');
    EXPECT_EQ(cfg_GetFieldSkipState(), 'y');
    *pnl_CurStateByte(1) = 0;
    EXPECT_EQ(cfg_GetFieldStateAt(-1), ' ');
    EXPECT_EQ(cfg_GetFieldSkipState(), ' ');
}

TEST_F(InputState, ADisplayOnlyConversationSkipsEveryFieldButTheHiddenOnes)
{
    ASSERT_EQ(Put(Field(1, ' ', 1)), 0);
    ASSERT_EQ(Put(Field(2, 'h', 0)), 0);
    cfg_SetConverseCaptureLetter('o');
    ASSERT_EQ(fld_SelectById(1), 0);
    area[0] = 'i';
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'y');
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'h');
    cfg_SetConverseCaptureLetter('y');
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 0);
}

TEST_F(InputState, ASubWindowFieldOnAPanelInTheWindowsColourIsSkipped)
{
    Def d = Field(1, ' ', 0);
    d.kind = 'w';
    ASSERT_EQ(Put(d), 0);
    EXPECT_EQ(cfg_GetFieldStateAt(-1), ' ');
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, panel_colour)] = 4;
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'y');
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'y');
    EXPECT_EQ(cfg_GetFieldSkipState(), 'y');
}
