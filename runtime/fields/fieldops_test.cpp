// Field-level operations on a panel loaded with code 2: storing edited text
// into the caller's data, finding fields by name, erasing, and the clipboard
// commands with secure fields.
#include "runtime/fields/fieldops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"

using namespace ftk;

class FieldOps : public FieldPanel {
protected:
    void TearDown() override
    {
        fld_SetInputBuffers(nullptr, nullptr, nullptr);
        FieldPanel::TearDown();
    }
};

static Def Entry(i16 row, i16 offset, i16 length, const std::string& name = "", char state = ' ')
{
    Def d;
    d.row = row;
    d.data_offset = offset;
    d.data_length = length;
    d.display_length = length;
    d.program_number = row;
    d.name = name;
    d.state = state;
    d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    return d;
}

static std::string Name30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

TEST_F(FieldOps, StoreValuePutsTheTextAtTheFieldsDataOffset)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 2, 4)), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    // Without a data area the value is kept as the field's pending value.
    EXPECT_EQ(fld_StoreValue("ab", 2), 0);
    i16 n = 0;
    char source = 0;
    const u8* v = fld_GetCurrentValue(&n, &source);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(source, 'p');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v), 2), "ab");
    EXPECT_NE(*pnl_CurStateByte(1) & FSB_PENDING, 0);
}

TEST_F(FieldOps, StoredValuesGoToTheCallersDataAndToAPendingEntryWhenOneIsNeeded)
{
    // Field 1 plain, field 2 with a value longer than its data length
    // (picture of 6 positions over 2 data bytes).
    struct Case {
        const char* what;
        i16 mode_word;
        bool pending;
    };
    const Case cases[] = {
        {"plain store", 0, false},
        {"a converse mode word keeps it besides", 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LoadEmpty();
        ASSERT_EQ(Put(Entry(1, 2, 4)), 0);
        char data[8];
        memcpy(data, "xxold yy", 8);
        BindArea(1, data);
        fld_SetConverseModeWord(k.mode_word);
        ASSERT_EQ(fld_SelectById(1), 0);
        EXPECT_EQ(fld_StoreValue("ab", 2), 0);
        EXPECT_EQ(std::string(data, 8), "xxab  yy");
        EXPECT_EQ((*pnl_CurStateByte(1) & FSB_PENDING) != 0, k.pending);
        // An entry that exists always follows the stored value.
        if (k.pending) {
            EXPECT_EQ(fld_StoreValue("cd", 2), 0);
            ASSERT_NE(fld_FindOverride(OVK_VALUE, 1), nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(fld_FindOverride(OVK_VALUE, 1)), 2), "cd");
        }
        fld_SetConverseModeWord(0);
    }
}

TEST_F(FieldOps, FindByNameMakesTheFieldCurrentOrLeavesTheSelectionAlone)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 4, "ALPHA")), 0);
    ASSERT_EQ(Put(Entry(2, 4, 4, "BETA")), 0);
    ASSERT_EQ(fld_SelectById(1), 0);

    std::string beta = Name30("BETA");
    EXPECT_EQ(fld_FindByName(reinterpret_cast<const u8*>(beta.data())), 2);
    EXPECT_EQ(fld_CurId(), 2);

    ASSERT_EQ(fld_SelectById(1), 0);
    for (const std::string& miss : {Name30("GAMMA"), Name30(" BETA"), Name30("BET")}) {
        SCOPED_TRACE(miss);
        EXPECT_EQ(fld_FindByName(reinterpret_cast<const u8*>(miss.data())), 0);
        EXPECT_EQ(fld_CurId(), 1);
    }
}

TEST_F(FieldOps, EraseOfAShownFieldLeavesItsDataTypeAsItWas)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 4)), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    *pnl_CurStateByte(1) |= FSB_SHOWN;
    u8 type = fld_Chr(FC_DATA_TYPE);
    EXPECT_EQ(fld_EraseArea(), 0);
    EXPECT_EQ(fld_Chr(FC_DATA_TYPE), type);
}

TEST_F(FieldOps, ClipboardCommandsOnTheFieldBeingEdited)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 6, "OPEN")), 0);
    ASSERT_EQ(Put(Entry(2, 6, 6, "SECRET", 's')), 0);

    struct Case {
        const char* what;
        i16 field;
        char command;
        const char* paste;   // for 'p'
        i16 result;
        const char* clip;    // what the text buffer holds afterwards
        const char* input;   // the input text afterwards
        u8 changed;
    } cases[] = {
        {"copy", 1, 'c', nullptr, 0, "hello ", "hello ", 0},
        {"cut blanks the input", 1, 't', nullptr, 0, "hello ", "      ", 1},
        {"paste turns control characters into blanks", 1, 'p', "a\tb\r\nxyz", 0, "a\tb\r\nxyz", "a b  x", 1},
        {"secure copy refused", 2, 'c', nullptr, 1, "untouched", "hello ", 0},
        {"secure cut refused", 2, 't', nullptr, 1, "untouched", "hello ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char input[6];
        memcpy(input, "hello ", 6);
        i16 input_length = 6;
        u8 changed = 0;
        ASSERT_EQ(fld_SelectById(c.field), 0);
        fld_SetInputBuffers(input, &input_length, &changed);

        char clip[32] = {};
        std::string start = c.paste ? c.paste : "untouched";
        memcpy(clip, start.data(), start.size());
        i16 length = (i16)start.size();
        EXPECT_EQ(fld_ClipboardCommand(c.command, clip, (i16)sizeof clip, &length), c.result);
        EXPECT_EQ(std::string(clip, strlen(c.clip)), c.clip);
        EXPECT_EQ(std::string(input, 6), c.input);
        EXPECT_EQ(changed, c.changed);
        fld_SetInputBuffers(nullptr, nullptr, nullptr);
    }
}

TEST_F(FieldOps, SecureFieldValueNeverLeavesThroughCopyWithoutAnEdit)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 6, "SECRET", 's')), 0);
    char data[6];
    memcpy(data, "pass12", 6);
    api_Call(13, reinterpret_cast<u8*>(data));
    ASSERT_EQ(fld_SelectById(1), 0);
    char clip[16] = {};
    i16 length = 0;
    EXPECT_EQ(fld_ClipboardCommand('c', clip, (i16)sizeof clip, &length), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(clip), "");
}

TEST_F(FieldOps, HighlightIsRecordedOnceAndColourZeroOnlyTakesItOff)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 6)), 0);
    ASSERT_EQ(Put(Entry(2, 6, 6)), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    ASSERT_EQ(fld_TrackPreviousField(1, 3, 'R'), 0);
    u8* slot = fld_FindHighlight();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(rd_i16(slot + FHL_FIELD), 2);
    EXPECT_EQ(rd_i16(slot + FHL_START), 1);
    EXPECT_EQ(rd_i16(slot + FHL_LENGTH), 3);
    EXPECT_EQ(slot[FHL_COLOUR], 'R');
    EXPECT_TRUE(pnl_CurConverseArea()[PCA_FLAGS_OFS] & PCA_FLAG_PREVIOUS_HIGHLIGHT);
    EXPECT_EQ(fld_CurId(), 2);
    EXPECT_SECTIONS_OK();

    // A second highlight reuses the record; colour 0 only removes the mark.
    i16 overrides = rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS);
    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(fld_TrackPreviousField(0, 2, 0), 0);
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), overrides);
    EXPECT_FALSE(pnl_CurConverseArea()[PCA_FLAGS_OFS] & PCA_FLAG_PREVIOUS_HIGHLIGHT);
    EXPECT_EQ(rd_i16(fld_FindHighlight() + FHL_FIELD), 2);
    EXPECT_EQ(fld_CurId(), 1);
}

// Selection marks by kind: a check box keeps its mark in the state byte and
// writes the caller's selection byte and its Discrete value; a list box keeps
// one selected entry in its override entry; a repeat-group field marks each
// occurrence on its own.
TEST_F(FieldOps, SelectionMarksByKind)
{
    LoadEmpty();
    char data[20];
    memset(data, ' ', sizeof data);
    char selections[20];
    memset(selections, '.', sizeof selections);
    BindArea(1, data);
    BindArea(5, selections);

    Def check = Entry(1, 0, 1);
    check.kind = FK_CHECK;
    check.program_number = 1;
    check.text[FTXT_DISCRETE - 1] = "YN";
    ASSERT_EQ(Put(check), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(fld_SetSelected(FLD_SEL_ON, 0), 0);
    EXPECT_EQ(fld_IsSelected(), 1);
    EXPECT_EQ(data[0], 'Y');
    EXPECT_EQ(selections[0], 'y');
    EXPECT_EQ(fld_SetSelected(0, 1), 0);
    EXPECT_EQ(fld_IsSelected(), 0);
    EXPECT_EQ(data[0], 'N');
    EXPECT_EQ(selections[0], 'n');
    // Marks only: the caller's bytes stay.
    EXPECT_EQ(fld_SetSelected(FLD_SEL_ON | FLD_SEL_MARKS_ONLY, 1), 0);
    EXPECT_EQ(fld_IsSelected(), 1);
    EXPECT_EQ(data[0], 'N');
    EXPECT_EQ(selections[0], 'n');

    // A single Discrete value: clearing blanks the program value.
    Def one = Entry(2, 1, 2);
    one.kind = FK_CHECK;
    one.text[FTXT_DISCRETE - 1] = "ON";
    ASSERT_EQ(Put(one), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    fld_SetSelected(FLD_SEL_ON, 1);
    EXPECT_EQ(std::string(data + 1, 2), "ON");
    fld_SetSelected(0, 1);
    EXPECT_EQ(std::string(data + 1, 2), "  ");

    Def list = Entry(4, 10, 5);
    list.kind = FK_LIST;
    list.program_number = 4;
    list.item_length = 5;
    list.display_length = 15;
    list.text[FTXT_VALUE - 1] = "applepear plum";
    ASSERT_EQ(Put(list), 0);
    ASSERT_EQ(fld_SelectById(3), 0);
    EXPECT_EQ(fld_IsSelected(), 0);
    fld_SetSelected(FLD_SEL_ON, 3);
    EXPECT_EQ(fld_IsSelected(), 3);
    EXPECT_EQ(selections[5], 'y');
    fld_SetSelected(FLD_SEL_ON, 2);
    EXPECT_EQ(fld_IsSelected(), 2) << "the mark moves to the new entry";
    EXPECT_EQ(std::string(data + 10, 5), "     ") << "a list's program value is left to its display";
    fld_SetSelected(0, 2);
    EXPECT_EQ(fld_IsSelected(), 0);
    EXPECT_EQ(*pnl_CurStateByte(3) & FSB_SELECTED, 0);
}

TEST_F(FieldOps, RepeatGroupOccurrencesAreMarkedOnTheirOwn)
{
    LoadEmpty();
    AddRepeatGroup(1, 0, 1, 1);
    Def d = Entry(1, 0, 1);
    d.kind = FK_CHECK;
    d.repeat = 1;
    ASSERT_EQ(Put(d), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    fld_SetSelected(FLD_SEL_ON | FLD_SEL_MARKS_ONLY, 2);
    EXPECT_EQ(fld_IsSelected(), 0) << "occurrence 1 is not marked";
    fld_SetSelected(FLD_SEL_ON | FLD_SEL_MARKS_ONLY, 1);
    EXPECT_EQ(fld_IsSelected(), 1);
    fld_SetSelected(FLD_SEL_MARKS_ONLY, 1);
    EXPECT_EQ(fld_IsSelected(), 0);
    EXPECT_NE(*pnl_CurStateByte(1) & FSB_SELECTED, 0) << "occurrence 2 still carries its mark";
}

TEST_F(FieldOps, ListEntriesAreFoundBlankPadded)
{
    LoadEmpty();
    Def list = Entry(1, 0, 5);
    list.kind = FK_LIST;
    list.item_length = 5;
    list.display_length = 15;
    list.text[FTXT_VALUE - 1] = "applepear plum";
    ASSERT_EQ(Put(list), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    const struct {
        std::string text;
        i16 number;
    } cases[] = {{"apple", 1}, {"pear", 2}, {"pear ", 2}, {"plum", 3}, {"plum   ", 3}, {"plum  x", 0}, {"kiwi", 0},
                 {"", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(fld_FindListEntry(k.text.data(), (i16)k.text.size()), k.number);
    }
}

TEST_F(FieldOps, CommitStoresTheInputOfAnEngineDrawnFieldBeingEdited)
{
    LoadEmpty();
    char data[8];
    memset(data, ' ', sizeof data);
    BindArea(1, data);
    ASSERT_EQ(Put(Entry(1, 0, 4)), 0);
    Def multi = Entry(2, 4, 4);
    multi.usage = 'm';
    ASSERT_EQ(Put(multi), 0);

    char text[8] = "typed";
    i16 length = 4;
    u8 changed = 0;
    fld_SetInputBuffers(text, &length, &changed);
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(fld_CommitInput(), 1) << "the multi-line style is not committed";
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(fld_CommitInput(), 0);
    EXPECT_EQ(std::string(data, 8), "type    ");
    fld_SetInputBuffers(nullptr, nullptr, nullptr);
    EXPECT_EQ(fld_CommitInput(), 1) << "nothing is being edited";
}
