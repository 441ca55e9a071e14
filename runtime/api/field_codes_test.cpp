// Field value and data-area codes on a panel loaded with code 2: binding the
// caller's data, colour and state areas, iterating and counting fields,
// setting a value (code 58), reading it back (code 89), and blocks with
// lengths that do not add up.
#include "runtime/api/field_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/panel.h"

using namespace ftk;

// The tests share one pattern: LoadEmpty gives a panel without fields, Put adds them, and the
// codes under test then get raw byte blocks through api_Call or api_Dispatch. The fields must be
// put first, because the blocks address them by the ids they receive in order of creation, 1, 2,
// 3.
class FieldCodes : public FieldPanel {};

// The id is left unset, so that the panel gives the next one, and one length serves for both data
// and display. The flags mark offset, length and number as given: Entry(1, 1, 2, 4, 1) covers
// bytes 2 to 5 of data area 1.
static Def Entry(i16 row, i16 column, i16 offset, i16 length, i16 attr, const std::string& name = "")
{
    Def d;
    d.row = row;
    d.column = column;
    d.data_offset = offset;
    d.data_length = length;
    d.display_length = length;
    d.program_number = attr;
    d.name = name;
    d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    return d;
}

// A value-code block for field `id` whose Value text is `value`.
static std::vector<u8> ValueBlock(i16 id, const std::string& value, u8 pdflags = 0)
{
    Def d;
    d.id = id;
    d.pdflags = pdflags;
    // The FTXT_ numbers count from 1, the text array from 0.
    d.text[FTXT_VALUE - 1] = value;
    return Block(d);
}

// The Value text of a value-code block, by its length entry.
static std::string ValueOf(const std::vector<u8>& b)
{
    i16 table = rd_i16(&b[2]);
    // The length table starts at +2, behind the return field, and its first entry is its own size.
    // The parts in front of the Value text are added to that; the entry at +8 is not part of the
    // sum. The text's own length stands at +14.
    i32 at = 2 + table + rd_i16(&b[4]) + rd_i16(&b[6]) + rd_i16(&b[10]) + rd_i16(&b[12]);
    return std::string(reinterpret_cast<const char*>(&b[at]), rd_i16(&b[14]));
}

TEST_F(FieldCodes, DataAreaCodesBindTheCallersBlocksWithoutWritingIntoThem)
{
    LoadEmpty();
    char data[8] = "DATA", colour[4] = "c", state[4] = "s", bytes[4] = "b";
    // Through the exported entry: the result -1 leaves the caller's first
    // word alone.
    i16 code = 13;
    api_Dispatch(&code, reinterpret_cast<u8*>(data));
    EXPECT_EQ(std::string(data, 4), "DATA");
    api_Call(42, reinterpret_cast<u8*>(colour));
    api_Call(43, reinterpret_cast<u8*>(state));
    api_Call(27, reinterpret_cast<u8*>(bytes));
    EXPECT_EQ(std::string(colour) + state + bytes, "csb");
    EXPECT_EQ(fld_BoundArea(1), reinterpret_cast<u8*>(data));
    EXPECT_EQ(fld_BoundArea(2), reinterpret_cast<u8*>(colour));
    EXPECT_EQ(fld_BoundArea(3), reinterpret_cast<u8*>(state));
    EXPECT_EQ(fld_BoundArea(5), reinterpret_cast<u8*>(bytes));

    u8 out[4] = {1, 1, 1, 1};
    api_Call(14, out);
    // The block has room for four bytes, so the expected address is cut to 32 bits as well.
    EXPECT_EQ(rd_u32(out), (u32)(uintptr_t)data);
    // Data area 1 has been bound all along, so the 0 that follows comes from the mode flag alone.
    fld_SetConverseModeWord(1);
    api_Call(14, out);
    EXPECT_EQ(rd_u32(out), 0u);
}

TEST_F(FieldCodes, BoundColourAndStateLettersApplyToTheField)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 1, 0, 5, 2)), 0);
    // The field has program number 2, which picks the second letter of each area. The letters
    // beside it differ, so an index that is off by one would show.
    char colour[3] = {'a', 'R', 'b'}, state[3] = {' ', 'g', ' '};
    api_Call(42, reinterpret_cast<u8*>(colour));
    api_Call(43, reinterpret_cast<u8*>(state));
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(fld_GetColourLetter(0), 'R');
    EXPECT_EQ(cfg_GetFieldStateAt(-1), 'g');
}

TEST_F(FieldCodes, GetNextFieldWalksTheFieldsAndEndsWithOne)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 1, 0, 3, 1, "FIRST")), 0);
    ASSERT_EQ(Put(Entry(2, 1, 3, 3, 2, "SECOND")), 0);
    ASSERT_EQ(Put(Entry(3, 1, 6, 3, 3, "THIRD")), 0);
    EXPECT_EQ(api_Call(138, nullptr), 3);

    Def ask;
    // The code writes each definition into this block, so its text part needs room for the names.
    ask.texts_part = 200;
    std::vector<u8> b = Block(ask);
    wr_i16(&b[0], -1);
    std::vector<std::string> names;
    // The same block goes in again without a new -1, so each call carries on behind the field of
    // the call before.
    while (api_Call(67, b.data()) == 0) {
        Def got = Decode(b);
        // Names come back padded with blanks; the cut at the first blank makes them comparable.
        names.push_back(got.name.substr(0, got.name.find(' ')));
        // Ends the test at a fourth name, should the walk not stop by itself.
        ASSERT_LE(names.size(), 3u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
    // A further call at the end answers 1 again and does not start over; that takes a return field
    // of -1.
    EXPECT_EQ(api_Call(67, b.data()), 1);

    // Starting again with -1 gives the first field once more.
    wr_i16(&b[0], -1);
    ASSERT_EQ(api_Call(67, b.data()), 0);
    EXPECT_EQ(Decode(b).name.substr(0, 5), "FIRST");
}

TEST_F(FieldCodes, SetFieldValueWritesThroughOnlyWhenAskedToConvert)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 1, 2, 4, 1)), 0);
    char data[8] = {'x', 'x', 'o', 'l', 'd', ' ', 'y', 'y'};
    api_Call(13, reinterpret_cast<u8*>(data));

    // The field covers bytes 2 to 5, "old ". Two bytes of value are fewer than its length of 4, so
    // even with flag 0x20 the data stays; four bytes replace the slice only when the flag is set.
    struct Case {
        const char* what;
        std::string value;
        u8 flags;
        i32 result;
        const char* data_after;
    } cases[] = {
        {"short value only shows the field", "ab", 0x20, 0, "xxold yy"},
        {"bound data without conversion", "abcd", 0, 0, "xxold yy"},
        {"conversion writes the field's slice", "abcd", 0x20, 0, "xxabcdyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same bytes, whatever the one before wrote.
        memcpy(data, "xxold yy", 8);
        std::vector<u8> b = ValueBlock(1, c.value, c.flags);
        EXPECT_EQ(api_Call(58, b.data()), c.result);
        EXPECT_EQ(std::string(data, 8), c.data_after);
        // Setting a value must leave the binding of the area and the field's data offset as they
        // were.
        EXPECT_EQ(fld_BoundArea(1), reinterpret_cast<u8*>(data));
        ASSERT_EQ(fld_SelectById(1), 0);
        EXPECT_EQ(fld_Num(FN_DATA_OFFSET), 2);
    }
    std::vector<u8> none = ValueBlock(9, "abcd", 0x20);
    EXPECT_EQ(api_Call(58, none.data()), 1);
}

TEST_F(FieldCodes, GetFieldValueReadsTheFieldsValueIntoTheValueText)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 1, 2, 4, 1)), 0);
    char data[8] = {'x', 'x', 'a', 'b', 'c', 'd', 'y', 'y'};
    api_Call(13, reinterpret_cast<u8*>(data));

    // The dots make room for six bytes. The value has four, so the length entry must drop to 4 for
    // ValueOf to give exactly "abcd".
    std::vector<u8> b = ValueBlock(1, "......");
    ASSERT_EQ(api_Call(89, b.data()), 0);
    EXPECT_EQ(ValueOf(b), "abcd");

    // Two bytes cannot hold the value of four: the code still answers 0, but sets the length to 0
    // and does not hand out a cut value.
    std::vector<u8> shorter = ValueBlock(1, "..");
    ASSERT_EQ(api_Call(89, shorter.data()), 0);
    EXPECT_EQ(rd_i16(&shorter[14]), 0);

    std::vector<u8> none = ValueBlock(7, "......");
    EXPECT_EQ(api_Call(89, none.data()), 1);
}

TEST_F(FieldCodes, BlocksWhoseLengthsDoNotAddUpAnswerOne)
{
    LoadEmpty();
    ASSERT_EQ(Put(Entry(1, 1, 0, 4, 1)), 0);
    struct Case {
        const char* what;
        int entry;  // length table entry to spoil
        i16 value;
    } cases[] = {
        {"negative numeric part", 1, -4},
        {"negative text length", 6, -1},
        {"texts longer than their part", 6, 3000},
        {"odd table", 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (i16 code : {58, 89, 67}) {
            // A fresh block for each call keeps the spoiled entry the only difference from a
            // well-formed one.
            std::vector<u8> b = ValueBlock(1, "abcd", 0x20);
            // Entry n stands at 2 + 2 * n, so entry 6, the length of the Value text, is at +14.
            wr_i16(&b[2 + 2 * c.entry], c.value);
            EXPECT_EQ(api_Call(code, b.data()), 1) << code;
        }
    }
}

TEST_F(FieldCodes, GetFieldValueOfMarkFieldsAnswersTheirDiscreteValue)
{
    LoadEmpty();
    Def check = Entry(1, 1, 0, 1, 1);
    check.kind = FK_CHECK;
    check.text[FTXT_DISCRETE - 1] = "YN";
    Def radio = Entry(2, 1, 1, 1, 2);
    radio.kind = FK_RADIO;
    ASSERT_EQ(Put(check), 0);
    ASSERT_EQ(Put(radio), 0);

    std::vector<u8> b = ValueBlock(1, "....");
    ASSERT_EQ(api_Call(89, b.data()), 0);
    EXPECT_EQ(ValueOf(b), "N") << "a check box that is not checked answers the second value";

    // The block starts with a length of 4, so an empty result shows that the code really wrote the
    // length entry.
    std::vector<u8> r = ValueBlock(2, "....");
    ASSERT_EQ(api_Call(89, r.data()), 0);
    EXPECT_EQ(ValueOf(r), "") << "a radio button without Discrete values answers length 0";
}

TEST_F(FieldCodes, DeletedFieldIsGoneForTheValueCodesAndItsIdComesBack)
{
    LoadEmpty();
    for (i16 row = 1; row <= 3; ++row) ASSERT_EQ(Put(Entry(row, 1, 0, 2, row)), 0);
    // The field is selected and its state byte marked as shown before the delete, so the code has
    // to remove a field that is both current and on display.
    ASSERT_EQ(fld_SelectById(3), 0);
    *pnl_CurStateByte(3) |= FSB_SHOWN;
    EXPECT_EQ(Delete(3), 0);
    EXPECT_EQ(Get(3).result, 1);
    std::vector<u8> b = ValueBlock(3, "..");
    EXPECT_EQ(api_Call(89, b.data()), 1);
    EXPECT_EQ(api_Call(138, nullptr), 2);
    // With ids 1 and 2 left, the next field put takes 3, the id that was freed, and becomes the
    // current field.
    ASSERT_EQ(Put(Entry(5, 1, 0, 2, 3)), 0);
    EXPECT_EQ(fld_CurId(), 3);
}

// Code 84 on an occurrence the repeat group does not show scrolls the group
// so that it is the first visible row, or so that the last page is full.
TEST_F(FieldCodes, SetCursorFieldScrollsTheGroupToAnOccurrenceOutOfView)
{
    LoadEmpty();
    AddRepeatGroup(1, 0, 1, 2);
    // The group's record starts 12 bytes into the section; its visible rows stand at +12 and its
    // first visible row at +16.
    u8* group = pnl_CurSection(PSEC_REPEATS) + 12;
    wr_i16(group + 12, 3);  // visible rows
    Def master = Entry(1, 1, 0, 2, 1);
    master.id = 1;
    master.repeat = 1;
    ASSERT_EQ(Put(master), 0);
    for (i16 occ = 2; occ <= 3; ++occ) {
        Def o;
        o.occurrence = occ;
        o.master = 1;
        o.row = occ;
        o.numeric = 20;
        ASSERT_EQ(Put(o), 0);
    }
    // Looks the section up at each call and so does not depend on the pointer taken before the
    // fields were put.
    auto first_visible = [] { return rd_i16(pnl_CurSection(PSEC_REPEATS) + 12 + 16); };
    // The first row counts from 0. Occurrence 3 is already among the three visible rows, so
    // nothing scrolls; 10 moves to the top, first row 9; 19 would give 18, but 17 + 3 rows already
    // reaches the last occurrence, 20, so it stops at 17.
    const struct {
        i16 occurrence;
        i16 first;
    } cases[] = {{3, 0}, {10, 9}, {19, 17}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.occurrence);
        // Back to the top, so that no case starts from the scroll position of the one before.
        wr_i16(pnl_CurSection(PSEC_REPEATS) + 12 + 16, 0);
        Def d;
        d.id = 1;
        d.occurrence = k.occurrence;
        std::vector<u8> b = Block(d);
        EXPECT_EQ(api_Call(84, b.data()), 0);
        EXPECT_EQ(first_visible(), k.first);
    }
}
