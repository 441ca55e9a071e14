// Field-level operations on a panel loaded with code 2: storing edited text
// into the caller's data, finding fields by name, erasing, and the clipboard
// commands with secure fields.
#include "runtime/fields/fieldops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    EXPECT_EQ(fld_StoreValue("ab", 2), 1) << "nothing to store into without a data area";

    char data[8];
    memcpy(data, "xxold yy", 8);
    api_Call(13, reinterpret_cast<u8*>(data));
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(fld_StoreValue("ab", 2), 0);
    EXPECT_EQ(std::string(data, 8), "xxab  yy");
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
