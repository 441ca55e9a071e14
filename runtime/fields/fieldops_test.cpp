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
#include "runtime/draw/draw.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/prog.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"

using namespace ftk;

// Checks the field operations against real panel data: a test loads an empty panel, puts
// definitions built with Entry, binds its own buffer as the caller's data and selects a field,
// then calls an operation and compares bytes. The operations work on the currently selected field,
// so selection comes before the call, and many tests also check that the selection is unchanged
// afterwards. Input buffers, the converse mode word and the settings text are shared state that
// outlives a single call, so they are put back after use. RowClipboard and ColumnClipboard add
// fixed screen layouts for the clipboard commands that span several fields.
class FieldOps : public FieldPanel {
protected:
    void TearDown() override
    {
        // The registered input buffers are locals of a test body, so the pointers are dropped here
        // even when a failed ASSERT left the test before its own reset.
        fld_SetInputBuffers(nullptr, nullptr, nullptr);
        FieldPanel::TearDown();
    }
};

// Builds a one-row definition whose program number equals its row. The id is not set, and the
// tests count on ids being handed out in the order of the puts: Entry(4, ...) put third becomes
// field 3, not field 4.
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
    // Marks offset, length and number as given by the caller. A test that wants the length left
    // open replaces this word.
    d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    return d;
}

// Pads a name with blanks to the 30 characters that names are compared over. The argument must not
// be longer than 30, because the unsigned subtraction would wrap around.
static std::string Name30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

// No data area is bound here, so the stored text can only be seen through fld_GetCurrentValue:
// source 'p' and the FSB_PENDING bit show where it was kept.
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
    // Only the two stored characters are compared; the length returned in n is left unchecked.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v), 2), "ab");
    EXPECT_NE(*pnl_CurStateByte(1) & FSB_PENDING, 0);
}

// Runs the same store under two converse mode words. The caller's bytes come out alike in both;
// only the pending entry differs.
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
        // The field covers bytes 2 to 5, which hold "old ". Storing "ab" must blank the rest of
        // the field, giving "ab  ", while the "xx" and "yy" around it show that nothing outside
        // was written.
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
            // A second store must update the entry made by the first one. Otherwise the pending
            // entry would still say "ab" while the caller's data says "cd".
            EXPECT_EQ(fld_StoreValue("cd", 2), 0);
            ASSERT_NE(fld_FindOverride(OVK_VALUE, 1), nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(fld_FindOverride(OVK_VALUE, 1)), 2), "cd");
        }
        // Back to 0, so that mode word 2 does not carry over into whatever runs next.
        fld_SetConverseModeWord(0);
    }
}

TEST_F(FieldOps, AProgramFormShorterThanItsSlotIsFollowedByBlanksNotNulBytes)
{
    // A picture of five places over a six-byte slot whose length the
    // program form does not take.
    LoadEmpty();
    Def d = Entry(1, 1, 6);
    // Replaces the flags from Entry without FPD_LENGTH_GIVEN, which is what lets the program form
    // be shorter than the six-byte slot.
    d.pdflags = FPD_OFFSET_GIVEN | FPD_NUMBER_GIVEN;
    d.data_type = 'n';
    // Text numbers start at 1 while the array starts at 0, hence the subtraction here and wherever
    // else a text is set.
    d.text[FTXT_FORMAT - 1] = "ZZ9.99";
    ASSERT_EQ(Put(d), 0);
    char data[9];
    // The slot is bytes 1 to 6. The picture has five digit places, so 1.5 becomes "00150" without
    // its decimal point, and the sixth byte must turn into a blank instead of keeping its '#'. The
    // final "y#" proves the write stopped at the slot's end.
    memcpy(data, "x######y#", 9);
    BindArea(1, data);
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(fld_StoreValue("1.5", 3), 0);
    EXPECT_EQ(std::string(data, 9), std::string("x00150 y#"));
}

// A hit returns the field's id and selects it; a miss returns 0 and leaves field 1 selected.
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
    // The misses are an unknown name, a known name shifted by a leading blank, and a mere
    // beginning of a known name: padded "BET" differs from "BETA" in the fourth character.
    for (const std::string& miss : {Name30("GAMMA"), Name30(" BETA"), Name30("BET")}) {
        SCOPED_TRACE(miss);
        EXPECT_EQ(fld_FindByName(reinterpret_cast<const u8*>(miss.data())), 0);
        EXPECT_EQ(fld_CurId(), 1);
    }
}

// The shown bit is set by hand, as nothing is displayed here. The data type is read before the
// erase and compared after it, so an erase that changed it for its own use would have to restore
// it.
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

// Runs copy, cut and paste against registered input buffers. In the paste case the tab, CR and LF
// of "a\tb\r\nxyz" each become one blank and the text is cut at six characters, giving "a b  x".
// The changed flag is set only when the input text was altered, so a copy and the refused commands
// leave it 0.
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
        // The buffer starts with the text to paste or with a marker. A refused command must leave
        // the marker standing, which proves that no part of the secure text was written.
        std::string start = c.paste ? c.paste : "untouched";
        memcpy(clip, start.data(), start.size());
        i16 length = (i16)start.size();
        EXPECT_EQ(fld_ClipboardText(c.command, clip, (i16)sizeof clip, &length, 0), c.result);
        // Compares only as many characters as expected, since the rest of the marker may still
        // follow a shorter copied text.
        EXPECT_EQ(std::string(clip, strlen(c.clip)), c.clip);
        EXPECT_EQ(std::string(input, 6), c.input);
        EXPECT_EQ(changed, c.changed);
        // The buffers belong to this pass of the loop, so they are unregistered before they go out
        // of scope.
        fld_SetInputBuffers(nullptr, nullptr, nullptr);
    }
}

// The secure refusal must not depend on an edit in progress: with no input buffers registered the
// copy still returns 1, and both the buffer and the length stay empty.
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
    EXPECT_EQ(fld_ClipboardText('c', clip, (i16)sizeof clip, &length, 0), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(clip), "");
}

// Covers the single highlight record in the converse area: which field, start, length and colour
// it holds, and the flag that says it is in force. Field 2 is marked first, then colour 0 is given
// with field 1 current.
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
    // The override length was noted just before, so a second record added for field 1 would show
    // up as growth.
    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(fld_TrackPreviousField(0, 2, 0), 0);
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), overrides);
    EXPECT_FALSE(pnl_CurConverseArea()[PCA_FLAGS_OFS] & PCA_FLAG_PREVIOUS_HIGHLIGHT);
    // The record is looked up again rather than read through the earlier pointer. It still names
    // field 2, because colour 0 clears the flag without rewriting the record for field 1.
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
    // Filled with '.' so that a written 'y' or 'n' can be told from a byte that was never touched.
    memset(selections, '.', sizeof selections);
    BindArea(1, data);
    BindArea(5, selections);

    Def check = Entry(1, 0, 1);
    check.kind = FK_CHECK;
    check.program_number = 1;
    // With a data length of 1 this holds two Discrete values: 'Y' is stored when the box is marked
    // and 'N' when it is cleared.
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
    // Entries are cut from the Value every 5 characters: "apple", "pear " and "plum", the last one
    // blank short of its full width. The display length of 15 makes room for three.
    list.item_length = 5;
    list.display_length = 15;
    list.text[FTXT_VALUE - 1] = "applepear plum";
    ASSERT_EQ(Put(list), 0);
    ASSERT_EQ(fld_SelectById(3), 0);
    EXPECT_EQ(fld_IsSelected(), 0);
    fld_SetSelected(FLD_SEL_ON, 3);
    EXPECT_EQ(fld_IsSelected(), 3);
    // Entry numbers and program numbers both count from 1, so entry 3 of the list with program
    // number 4 lands at index (4 - 1) + (3 - 1) = 5.
    EXPECT_EQ(selections[5], 'y');
    fld_SetSelected(FLD_SEL_ON, 2);
    EXPECT_EQ(fld_IsSelected(), 2) << "the mark moves to the new entry";
    EXPECT_EQ(std::string(data + 10, 5), "     ") << "a list's program value is left to its display";
    fld_SetSelected(0, 2);
    EXPECT_EQ(fld_IsSelected(), 0);
    // Clearing the only marked entry must also drop the state bit, so that the bit and the
    // override entry agree.
    EXPECT_EQ(*pnl_CurStateByte(3) & FSB_SELECTED, 0);
}

// The state bit is shared by the whole group, while fld_IsSelected answers for the selected
// field's own occurrence. Marking 2 alone therefore reads as not selected on occurrence 1, and
// clearing 1 later leaves the bit on because of 2.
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

// Blanks at the end make no difference in either direction: "pear" matches the stored "pear ", and
// "plum   " matches although it is longer than an entry. A character other than a blank beyond the
// entry width, as in "plum  x", spoils the match, and an empty text finds nothing.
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
    // The length counts, not the terminator: only "type" of "typed" may reach the data.
    i16 length = 4;
    u8 changed = 0;
    fld_SetInputBuffers(text, &length, &changed);
    // Field 2 is tried first so that the final comparison also proves its bytes 4 to 7 stayed
    // blank after the refusal.
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(fld_CommitInput(), 1) << "the multi-line style is not committed";
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(fld_CommitInput(), 0);
    EXPECT_EQ(std::string(data, 8), "type    ");
    fld_SetInputBuffers(nullptr, nullptr, nullptr);
    EXPECT_EQ(fld_CommitInput(), 1) << "nothing is being edited";
}

// A settings text of one key ("CUS=1") under the program's prefix; empty
// clears it.
static void Settings(const std::string& key)
{
    // An empty key gives an empty text without the prefix, which is how TearDown removes a setting
    // again.
    std::string text = key.empty() ? key : std::string(prg_GetPrefix(), 3) + key;
    cfg_SetSettingsText((const u8*)text.data(), (i16)text.size());
    // Comes after the new text is set, so that the settings are next read from it and not kept
    // from the earlier one.
    cfg_ForgetRuntimeSettings();
}

// A row of fields: 1 at column 1 (4 cells), 2 secure right after it, 3
// numeric after that, 4 protected after 3; field 5 lies further on the row,
// out of reach, and field 6 on the next row.
class RowClipboard : public FieldOps {
protected:
    char data[40];

    void SetUp() override
    {
        FieldOps::SetUp();
        LoadEmpty();
        // Unlike plain Entry fields, these get explicit ids, and the program number follows the id
        // because four of them share row 1 with field 5. The width is ten units per cell, so
        // fields 1 to 4 touch: 1 + 4 = 5, 5 + 3 = 8, 8 + 2 = 10.
        auto field = [](i16 id, i16 column, i16 offset, i16 length) {
            Def d = Entry(1, offset, length);
            d.id = id;
            d.column = column;
            d.width = (i16)(length * 10);
            d.program_number = id;
            return d;
        };
        ASSERT_EQ(Put(field(1, 1, 0, 4)), 0);
        Def secure = field(2, 5, 4, 3);
        secure.state = 's';
        ASSERT_EQ(Put(secure), 0);
        Def numeric = field(3, 8, 7, 2);
        numeric.data_type = FDT_NUMERIC;
        ASSERT_EQ(Put(numeric), 0);
        Def protect = field(4, 10, 11, 2);
        protect.state = 'p';
        ASSERT_EQ(Put(protect), 0);
        ASSERT_EQ(Put(field(5, 30, 9, 2)), 0);
        Def below = field(6, 1, 13, 2);
        below.row = 2;
        ASSERT_EQ(Put(below), 0);
        // By offset: "AAAA" is field 1, "PWD" field 2, "42" field 3, "XX" field 5, "PP" field 4
        // and "YY" field 6. Field 5 sits between 3 and 4 in the data but far off on screen, so a
        // copy that followed the data instead of the columns would be caught.
        memcpy(data, "AAAAPWD42XXPPYY", 15);
        BindArea(1, data);
    }
};

TEST_F(RowClipboard, CopyingARowTakesTheFieldsWithinReachAndBlanksTheSecureOne)
{
    ASSERT_EQ(fld_SelectById(1), 0);
    char clip[64] = {};
    i16 length = 0;
    ASSERT_EQ(fld_ClipboardText('o', clip, (i16)sizeof clip, &length, 0), 0);
    EXPECT_EQ(std::string(clip, length), "AAAA   42PP") << "fields 1, 2 (blanked), 3 and 4; not 5 nor 6";
    EXPECT_EQ(fld_CurId(), 1);

    // A copy that would pass the buffer ends before the text that does not fit.
    length = 0;
    // With room for 6, "AAAA" fits, but the three blanks of field 2 would make 7. That field is
    // left out whole instead of being cut to two characters.
    ASSERT_EQ(fld_ClipboardText('o', clip, 6, &length, 0), 0);
    EXPECT_EQ(std::string(clip, length), "AAAA");
}

// The text is dealt out in screen order: "wxyz" to field 1, "abc" to field 2, then the numeric
// field looks for its first digit. Only the '7' is checked there, not what becomes of the 'Q'
// after it.
TEST_F(RowClipboard, PastingIntoARowDealsTheTextOutByInputLength)
{
    ASSERT_EQ(fld_SelectById(1), 0);
    std::string text = "wxyzabc-x7Q5";
    i16 length = (i16)text.size();
    ASSERT_EQ(fld_ClipboardText('a', text.data(), (i16)text.size(), &length, 0), 0);
    EXPECT_EQ(std::string(data, 4), "wxyz");
    EXPECT_EQ(std::string(data + 4, 3), "abc") << "a secure field takes input";
    // The numeric field passes over "-x" and takes two characters from the
    // first digit on; the protected field after it takes nothing.
    EXPECT_EQ(data[7], '7');
    EXPECT_EQ(std::string(data + 11, 2), "PP");
    EXPECT_EQ(std::string(data + 9, 2), "XX") << "out of reach";
    EXPECT_EQ(fld_CurId(), 1);
}

// A repeat group of one member: master 1 and occurrences 2 to 4 on screen
// (rows 1 to 4), six occurrences of 4 bytes in the caller's data, scrolled
// by one so that the first visible occurrence is the record's second.
class ColumnClipboard : public FieldOps {
protected:
    char data[32];

    void SetUp() override
    {
        FieldOps::SetUp();
        LoadEmpty();
        AddRepeatGroup(1, 1, 1, 4);
        // The group has to be current before rpt_SetNum can change its numbers.
        ASSERT_EQ(rpt_Find(1), 0);
        rpt_SetNum(RN_VISIBLE_ROWS, 4);
        rpt_SetNum(RN_OCCURRENCE_ROWS, 6);
        Def master = Entry(1, 0, 4);
        master.id = 1;
        master.repeat = 1;
        ASSERT_EQ(Put(master), 0);
        // The master goes in first, because fld_PutDefinition refuses an occurrence whose master
        // cannot be selected. Offsets follow the occurrence number: 4 for the second, 12 for the
        // fourth.
        for (i16 k = 2; k <= 4; ++k) {
            Def occ;
            occ.occurrence = k;
            occ.master = 1;
            occ.row = k;
            occ.column = 1;
            occ.data_offset = (i16)(4 * (k - 1));
            // An occurrence stores only its own 20 numeric bytes, so its block carries a numeric
            // part of that size and no character part.
            occ.table = 30;
            occ.numeric = 20;
            occ.character = 0;
            ASSERT_EQ(Put(occ), 0);
        }
        // Because of the scroll, visible occurrence 1 stands for "BBBB" and visible occurrence 4
        // for "EEEE"; "FFFF" lies below the visible rows.
        memcpy(data, "AAAABBBBCCCCDDDDEEEEFFFF", 24);
        BindArea(1, data);
    }
    void TearDown() override
    {
        Settings("");
        FieldOps::TearDown();
    }

    // The id of visible occurrence k of the member.
    static i16 Occurrence(i16 k)
    {
        // Ids of occurrences are handed out by the put, so they are searched for by number. An
        // occurrence number below 1 counts as 1, which finds the master. The search changes the
        // selection as it goes.
        for (i16 id = 1; id <= fld_OffsetTableIds(); ++id)
            if (fld_SelectById(id) == 0 && (fld_Num(FN_OCCURRENCE) < 1 ? 1 : fld_Num(FN_OCCURRENCE)) == k) return id;
        return 0;
    }
};

// The column copy starts at the selected occurrence and ends each text with CR LF, the last one
// included. Without the setting it stops at "EEEE", the last visible row; with it the sixth and
// last occurrence is added.
TEST_F(ColumnClipboard, CopyingAColumnTakesTheVisibleOccurrencesFromTheClickedOneDown)
{
    struct Case {
        const char* what;
        const char* cus;
        i16 from;
        const char* text;
    } cases[] = {
        {"from the second visible one", "", 2, "CCCC\r\nDDDD\r\nEEEE\r\n"},
        {"all visible ones", "", 1, "BBBB\r\nCCCC\r\nDDDD\r\nEEEE\r\n"},
        {"?CUS adds the rows below while the table has them", "CUS=1", 3, "DDDD\r\nEEEE\r\nFFFF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.cus);
        i16 id = Occurrence(c.from);
        ASSERT_NE(id, 0);
        ASSERT_EQ(fld_SelectById(id), 0);
        char clip[128] = {};
        i16 length = 0;
        ASSERT_EQ(fld_ClipboardText('y', clip, (i16)sizeof clip, &length, 0), 0);
        EXPECT_EQ(std::string(clip, length), c.text);
        EXPECT_EQ(fld_CurId(), id);
    }
}

// In the first case visible occurrence 2 is the third record, so writing starts at byte 8, and "33
// 44 55" is cut to "33" since its first four characters end within a word. In the second, writing
// starts at byte 16: "33 4" is cut hard, "7" goes to the last record, and "8" and "9" have no
// record left and are dropped.
TEST_F(ColumnClipboard, PastingIntoAColumnFillsOneOccurrencePerLineOfTheScrolledGroup)
{
    struct Case {
        const char* what;
        const char* cus;
        i16 from;
        const char* text;
        const char* after;
    } cases[] = {
        {"lines from the clicked occurrence; a long line cut at its last blank", "", 2, "11\r\n22\n33 44 55\n",
         "AAAABBBB11  22  33  FFFF"},
        {"with ?CUS a long line is cut hard, and lines go on below the visible rows", "CUS=1", 4,
         "33 44\r\n7\r\n8\n9\n", "AAAABBBBCCCCDDDD33 47   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.cus);
        // A paste changes the data, so it is restored for each case.
        memcpy(data, "AAAABBBBCCCCDDDDEEEEFFFF", 24);
        i16 id = Occurrence(c.from);
        ASSERT_NE(id, 0);
        ASSERT_EQ(fld_SelectById(id), 0);
        std::string text = c.text;
        i16 length = (i16)text.size();
        ASSERT_EQ(fld_ClipboardText('s', text.data(), (i16)text.size(), &length, 0), 0);
        EXPECT_EQ(std::string(data, 24), c.after);
        EXPECT_EQ(fld_CurId(), id);
    }
}

TEST_F(FieldOps, CopyingAColumnOfLongOccurrencesTakesTheWordAtTheClickedColumn)
{
    LoadEmpty();
    AddRepeatGroup(1, 0, 1, 40);
    ASSERT_EQ(rpt_Find(1), 0);
    rpt_SetNum(RN_VISIBLE_ROWS, 3);
    Def master = Entry(1, 0, 40);
    master.id = 1;
    master.repeat = 1;
    // The group starts at column 5, so a click at column 7 points at character 7 - 5 + 1 = 3.
    master.column = 5;
    ASSERT_EQ(Put(master), 0);
    for (i16 k = 2; k <= 3; ++k) {
        Def occ;
        occ.occurrence = k;
        occ.master = 1;
        occ.row = k;
        occ.column = 5;
        occ.data_offset = (i16)(40 * (k - 1));
        occ.table = 30;
        occ.numeric = 20;
        occ.character = 0;
        ASSERT_EQ(Put(occ), 0);
    }
    std::string rows[3] = {"ab   12 34 x", "ab alpha beta  gamma", "ab"};
    char data[120];
    memset(data, ' ', sizeof data);
    for (int k = 0; k < 3; ++k) memcpy(data + 40 * k, rows[k].data(), rows[k].size());
    BindArea(1, data);
    ASSERT_EQ(fld_SelectById(1), 0);
    char clip[200] = {};
    i16 length = 0;
    // Column 7 is the third character of each text.
    ASSERT_EQ(fld_ClipboardText('r', clip, (i16)sizeof clip, &length, 7), 0);
    // The click falls on a blank in the first two rows, and the copy begins at the next word. "12"
    // ends at the single blank after it, while "alpha beta" runs across one blank and ends at the
    // double one. The third row has nothing there but still gives an empty line.
    EXPECT_EQ(std::string(clip, length), "12\r\nalpha beta\r\n\r\n");
    // 'y' takes the whole texts.
    length = 0;
    ASSERT_EQ(fld_ClipboardText('y', clip, (i16)sizeof clip, &length, 7), 0);
    EXPECT_EQ(std::string(clip, 42), std::string(data, 40) + "\r\n");
}

// The clipboard commands of the edit menu go through the Windows clipboard;
// a secure field leaves whatever the clipboard held.
TEST_F(FieldOps, ClipboardCommandsExchangeTextWithTheWindowsClipboard)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 6, "OPEN")), 0);
    ASSERT_EQ(Put(Entry(2, 6, 6, "SECRET", 's')), 0);
    char data[12];
    memcpy(data, "hello pass12", 12);
    BindArea(1, data);

    // Builds the block clip_CopyText takes: a 12-byte head followed by the text, with the text's
    // length in the words at 8 and 10.
    auto put = [](const std::string& text) {
        std::vector<u8> b(12 + text.size(), 0);
        wr_i16(&b[2], 10);
        wr_i16(&b[8], (i16)text.size());
        wr_i16(&b[10], (i16)text.size());
        memcpy(&b[12], text.data(), text.size());
        return clip_CopyText(b.data());
    };
    auto held = []() {
        std::vector<u8> b(12 + 100, 0);
        wr_i16(&b[2], 10);
        wr_i16(&b[8], 100);
        if (clip_PasteText(b.data()) != 0) return std::string("<none>");
        return std::string(reinterpret_cast<char*>(&b[12]), rd_i16(&b[10]));
    };
    ASSERT_EQ(put("before"), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(fld_ClipboardCommand('c', 1, 0), 0);
    EXPECT_EQ(held(), "hello ");
    EXPECT_EQ(fld_CurId(), 2) << "the clicked field is not left current";

    EXPECT_EQ(fld_ClipboardCommand('c', 2, 0), 1);
    EXPECT_EQ(fld_ClipboardCommand('t', 0, 0), 1);
    EXPECT_EQ(fld_ClipboardCommand('o', 2, 0), 0);
    EXPECT_EQ(held(), "      ") << "a secure field gives blanks in a row";

    // Paste into the field being edited.
    ASSERT_EQ(put("typed\r\n"), 0);
    ASSERT_EQ(fld_SelectById(1), 0);
    char input[6];
    memcpy(input, "      ", 6);
    i16 input_length = 6;
    u8 changed = 0;
    fld_SetInputBuffers(input, &input_length, &changed);
    EXPECT_EQ(fld_ClipboardCommand('p', 1, 0), 0);
    EXPECT_EQ(std::string(input, 6), "typed ");
    EXPECT_EQ(changed, 1);
    fld_SetInputBuffers(nullptr, nullptr, nullptr);
    EXPECT_EQ(fld_ClipboardCommand('c', 9, 0), 1) << "no such field";
}


// A field of a field group copies and pastes the texts of all members, in
// the group's order, wherever they lie.
TEST_F(FieldOps, RowCommandsOfAGroupMemberTakeTheWholeGroup)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 0, 3)), 0);
    ASSERT_EQ(Put(Entry(5, 3, 2)), 0);
    ASSERT_EQ(Put(Entry(9, 5, 3)), 0);
    // Code 28: a group record with the member list {2, 1} (12-byte table).
    std::vector<u8> g(2 + 12 + 14 + 48 + 4, 0);
    i16 table[6] = {12, 14, 48, 4, 4, 0};
    for (int k = 0; k < 6; ++k) wr_i16(&g[2 + 2 * k], table[k]);
    i16 words[7] = {1, 1, 1, 200, 40, 2, 0};
    for (int k = 0; k < 7; ++k) wr_i16(&g[14 + 2 * k], words[k]);
    wr_i16(&g[28 + 48], 2);
    wr_i16(&g[28 + 48 + 2], 1);
    ASSERT_EQ(api_Call(28, g.data()), 0);
    char data[8];
    memcpy(data, "abcdeXYZ", 8);
    BindArea(1, data);
    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(fld_Num(FN_GROUP_ID), 1) << "the put group links its members";

    char clip[32] = {};
    i16 length = 0;
    ASSERT_EQ(fld_ClipboardText('o', clip, (i16)sizeof clip, &length, 0), 0);
    EXPECT_EQ(std::string(clip, length), "deabc") << "field 2, then field 1; not field 3";
    std::string text = "12345";
    length = (i16)text.size();
    ASSERT_EQ(fld_ClipboardText('a', text.data(), (i16)text.size(), &length, 0), 0);
    // The paste follows the member order too: field 2 takes "12" into bytes 3 and 4, field 1 takes
    // "345" into bytes 0 to 2, and field 3 outside the group keeps "XYZ".
    EXPECT_EQ(std::string(data, 8), "34512XYZ");
}
