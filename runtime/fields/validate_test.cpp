// Input validation: the checks in their order with the message each
// rejection shows, the texts accepted values end up as, signed ranges,
// dropped and kept input, and callers' buffers of any length.
#include "runtime/fields/validate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"

using namespace ftk;

// The tables below name only the members a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

class Validate : public FieldPanel {
protected:
    void SetUp() override
    {
        FieldPanel::SetUp();
        cfg_ForgetRuntimeSettings();
        evt_ResetSlots();
        api_SetFrameConverseFlag(0);
        tk_ClearBoxes();
        LoadEmpty();
        // Fields 1 and 3 come before and after the validated field 2 in the
        // tab order.
        for (i16 id : {1, 3}) {
            Def d;
            d.id = id;
            d.row = id;
            d.tab = id;
            ASSERT_EQ(Put(d), 0);
        }
    }

    void TearDown() override
    {
        evt_ResetSlots();
        api_SetFrameConverseFlag(0);
        pic_FinishValidation(0, nullptr);  // forget a kept text
        FieldPanel::TearDown();
    }
};

// What a case sets on field 2 and its panel.
struct FieldSetup {
    u8 type = 0;            // 'n', 'd' or 0
    char kind = ' ';
    std::string format;
    i16 length = 5;         // display length
    std::string range;
    std::string discrete;
    char required = 0, justify = 0, letter_case = 0, embedded = 0, init_numeric = 0;
    u8 backtab = 0;         // the panel's "Btab overrides reqd." letter
    char special = 0;       // special_format
};

static void PutField2(const FieldSetup& s)
{
    Def d;
    d.id = 2;
    d.row = 2;
    d.tab = 2;
    d.data_type = s.type;
    d.kind = s.kind;
    d.display_length = s.length;
    d.text[FTXT_FORMAT - 1] = s.format;
    d.text[FTXT_RANGE - 1] = s.range;
    d.text[FTXT_DISCRETE - 1] = s.discrete;
    ASSERT_EQ(Put(d), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    fld_SetChr(FC_REQUIRED, (u8)s.required);
    fld_SetChr(FC_JUSTIFY, (u8)s.justify);
    fld_SetChr(FC_CASE, (u8)s.letter_case);
    fld_SetChr(FC_EMBEDDED_BLANKS, (u8)s.embedded);
    fld_SetChr(FC_INIT_NUMERIC, (u8)s.init_numeric);
    fld_SetChr(FC_SPECIAL_FORMAT, (u8)s.special);
    pnl_CurAttributes()[27] = s.backtab;
}

// A program number of the field's length: a negative one has its last
// digit lowered by 16.
static std::string Signed(const std::string& digits, bool negative)
{
    std::string v = digits;
    if (negative) v.back() = (char)(v.back() - 16);
    return v;
}

TEST_F(Validate, EachCheckRejectsWithItsMessageOrLeavesTheTextAsItShouldBe)
{
    const i16 TAB = 9;  // leaving forwards
    // -10 to 5 in a signed three-digit field; the bytes of -10 ("01 ") sort
    // above those of 5 ("005"), so only a numeric comparison gets it right.
    const std::string signed_range = Signed("010", true) + "005";
    struct Case {
        const char* what;
        FieldSetup s;
        i16 action;
        i16 clicked;  // the pending clicked field
        std::string input;
        i16 result;
        int message;     // the box shown, 0 none
        std::string text;  // the text afterwards ("" as typed)
    } cases[] = {
        // Required input, and the backtab letter that overrides it.
        {"required blank", {.required = 'y'}, TAB, 0, "     ", -1, 4, ""},
        {"required blank, back on a 'b' panel", {.required = 'y', .backtab = 'b'}, 6, 0, "     ", 0, 0, ""},
        {"required blank, command 8 on an 'a' panel", {.required = 'y', .backtab = 'a'}, 8, 0, "     ", 0, 0, ""},
        {"required blank, click on an earlier field", {.required = 'y', .backtab = 'b'}, 'e', 1, "     ", 0, 0, ""},
        {"required blank, click on a later field", {.required = 'y', .backtab = 'b'}, 'e', 3, "     ", -1, 4, ""},
        {"required blank, back without the letter", {.required = 'y'}, 6, 0, "     ", -1, 4, ""},
        {"required numeric of zeros", {.type = 'n', .format = "999", .length = 3, .required = 'y'}, TAB, 0, "000",
         -1, 4, ""},
        {"required numeric of zeros, not initialised",
         {.type = 'n', .format = "999", .length = 3, .required = 'y', .init_numeric = 'n'}, TAB, 0, "000", 0, 0,
         ""},
        {"required with a value", {.required = 'y'}, TAB, 0, "ab   ", 0, 0, ""},
        // A blank text skips every later check.
        {"blank, not required, with a range", {.format = "999", .length = 3, .range = "100200"}, TAB, 0, "   ", 0,
         0, ""},
        // Justification and case.
        {"justify right", {.justify = 'r'}, TAB, 0, "ab   ", 0, 0, "   ab"},
        {"justify centre", {.justify = 'c'}, TAB, 0, "a    ", 0, 0, "  a  "},
        {"justify left", {.justify = 'l'}, TAB, 0, "   ab", 0, 0, "ab   "},
        {"justify skipped for dates", {.type = 'd', .format = "MM/DD/YY", .length = 8, .justify = 'r'}, TAB, 0,
         "01/02/03", 0, 0, "01/02/03"},
        {"upper case", {.letter_case = 'u'}, TAB, 0, "abC  ", 0, 0, "ABC  "},
        {"lower case", {.letter_case = 'l'}, TAB, 0, "AbC  ", 0, 0, "abc  "},
        {"first letter capital", {.letter_case = 'f'}, TAB, 0, " john", 0, 0, " John"},
        // Embedded blanks.
        {"two words", {.embedded = 'n'}, TAB, 0, "ab cd", -1, 8, ""},
        {"one word between blanks", {.embedded = 'n'}, TAB, 0, " abc ", 0, 0, ""},
        {"two words allowed", {}, TAB, 0, "ab cd", 0, 0, ""},
        // Size of an edit control's text.
        {"edit text longer than the field", {.kind = 'e'}, TAB, 0, "abcdefg", -1, 6, ""},
        {"edit text longer only by blanks", {.kind = 'e'}, TAB, 0, "abcde  ", 0, 0, ""},
        // The picture's rules.
        {"not numeric", {.type = 'n', .format = "999", .length = 3}, TAB, 0, "1a2", -1, 1, ""},
        {"not alphabetic", {.format = "AAA", .length = 3}, TAB, 0, "a1b", -1, 5, ""},
        {"too many decimals", {.type = 'n', .format = "999.99", .length = 6}, TAB, 0, "12.345", -1, 6, ""},
        {"impossible date", {.type = 'd', .format = "MM/DD/YY", .length = 8}, TAB, 0, "02/30/03", -1, 7, ""},
        // Range, unsigned.
        {"at the low bound", {.type = 'n', .format = "999", .length = 3, .range = "005010"}, TAB, 0, "005", 0, 0,
         ""},
        {"at the high bound", {.type = 'n', .format = "999", .length = 3, .range = "005010"}, TAB, 0, "010", 0, 0,
         ""},
        {"above the high bound", {.type = 'n', .format = "999", .length = 3, .range = "005010"}, TAB, 0, "011", -1,
         3, ""},
        {"below the low bound", {.type = 'n', .format = "999", .length = 3, .range = "005010"}, TAB, 0, "004", -1,
         3, ""},
        {"high bound only", {.type = 'n', .format = "999", .length = 3, .range = std::string("\0\0\0" "010", 6)},
         TAB, 0, "001", 0, 0, ""},
        // Range, signed: numbers, not bytes.
        {"-3 inside -10 to 5", {.type = 'n', .format = "-999", .length = 4, .range = signed_range}, TAB, 0,
         "-3  ", 0, 0, ""},
        {"-10 at the low bound", {.type = 'n', .format = "-999", .length = 4, .range = signed_range}, TAB, 0,
         "-10 ", 0, 0, ""},
        {"-11 below", {.type = 'n', .format = "-999", .length = 4, .range = signed_range}, TAB, 0, "-11 ", -1, 3,
         ""},
        {"5 at the high bound", {.type = 'n', .format = "-999", .length = 4, .range = signed_range}, TAB, 0,
         "5   ", 0, 0, ""},
        {"6 above", {.type = 'n', .format = "-999", .length = 4, .range = signed_range}, TAB, 0, "6   ", -1, 3,
         ""},
        {"-0.5 inside -1.00 to 0.25",
         {.type = 'n', .format = "-9.99", .length = 5, .range = Signed("100", true) + "025"}, TAB, 0, "-0.5 ", 0, 0,
         ""},
        {"-1.5 below -1.00 to 0.25",
         {.type = 'n', .format = "-9.99", .length = 5, .range = Signed("100", true) + "025"}, TAB, 0, "-1.5 ", -1,
         3, ""},
        // Discrete values, with and without a range.
        {"out of range but a discrete value",
         {.type = 'n', .format = "999", .length = 3, .range = "001005", .discrete = "009"}, TAB, 0, "009", 0, 0, ""},
        {"out of range and no discrete value",
         {.type = 'n', .format = "999", .length = 3, .range = "001005", .discrete = "009"}, TAB, 0, "008", -1, 2,
         ""},
        {"in range, not a discrete value",
         {.type = 'n', .format = "999", .length = 3, .range = "001005", .discrete = "009"}, TAB, 0, "003", 0, 0, ""},
        {"a discrete value", {.format = "XXX", .length = 3, .discrete = "AAABBB"}, TAB, 0, "BBB", 0, 0, ""},
        {"not a discrete value", {.format = "XXX", .length = 3, .discrete = "AAABBB"}, TAB, 0, "CCC", -1, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (fld_SelectById(2) == 0) {
            ASSERT_EQ(Delete(2), 0);
        }
        PutField2(c.s);
        tk_ClearBoxes();
        evt_SetClickedField(c.clicked);
        std::string text = c.input;
        i16 action = c.action, cursor = 3, scroll = 2;
        i16 result = pic_ValidateInput(text.data(), (i16)text.size(), &action, &cursor, &scroll, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(action, c.action);
        if (c.message == 0) {
            EXPECT_TRUE(tk_Boxes().empty());
            EXPECT_EQ(evt_ClickedField(), c.clicked);
        } else {
            ASSERT_EQ(tk_Boxes().size(), 1u);
            EXPECT_EQ(tk_Boxes()[0].text, cfg_GetInputErrorText((i16)c.message));
            EXPECT_EQ(tk_Boxes()[0].caption, cfg_GetInputErrorTitle());
            // The conversation stays in the field, the cursor at its start.
            EXPECT_EQ(evt_ClickedField(), 0);
            EXPECT_EQ(cursor, 0);
            EXPECT_EQ(scroll, 0);
        }
        EXPECT_EQ(text, c.text.empty() ? c.input : c.text);
    }
}

TEST_F(Validate, ARejectedRightJustifiedTextMovesLeftWithTheCursorAtItsEnd)
{
    PutField2({.type = 'n', .format = "99999", .length = 5, .justify = 'r'});
    std::string text = "  1x2";
    i16 action = 9, cursor = 4, scroll = 1;
    EXPECT_EQ(pic_ValidateInput(text.data(), (i16)text.size(), &action, &cursor, &scroll, 0), -1);
    EXPECT_EQ(text, "1x2  ");
    EXPECT_EQ(cursor, 3);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, cfg_GetInputErrorText(1));
}

TEST_F(Validate, DroppedInputAndPanelsWithoutValidationRejectNothing)
{
    PutField2({.type = 'n', .format = "999", .length = 3, .required = 'y'});
    struct Case {
        const char* what;
        i16 action;
        u8 flags30, flags66;
        i16 action_after;
    } cases[] = {
        {"dropped input", 9 | VAL_ACT_DROP_INPUT, 0, 0, 9 | VAL_ACT_DROP_INPUT},
        {"validation off", 9, PA30_IGNORE_EDITS, 0, 9 | VAL_ACT_DROP_INPUT},
        {"validation off, data always passed", 9, PA30_IGNORE_EDITS, PA66_ALWAYS_PASS_DATA,
         9 | VAL_ACT_DROP_INPUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pnl_CurAttributes()[30] = c.flags30;
        pnl_CurAttributes()[66] = c.flags66;
        tk_ClearBoxes();
        for (const char* input : {"   ", "abc", "000"}) {
            std::string text = input;
            i16 action = c.action;
            EXPECT_EQ(pic_ValidateInput(text.data(), 3, &action, nullptr, nullptr, 0), 0) << input;
            if (c.flags30 != 0) {
                EXPECT_EQ(action, c.action_after) << input;
            }
        }
        EXPECT_TRUE(tk_Boxes().empty());
    }
    // A good value on a panel that always passes data clears the drop bit.
    pnl_CurAttributes()[30] = 0;
    pnl_CurAttributes()[66] = PA66_ALWAYS_PASS_DATA;
    std::string text = "123";
    i16 action = 9 | VAL_ACT_DROP_INPUT;
    EXPECT_EQ(pic_ValidateInput(text.data(), 3, &action, nullptr, nullptr, 0), 0);
    EXPECT_EQ(action, 9);
}

TEST_F(Validate, AFrameConversationKeepsTheTextAndLeavesWithoutAMessage)
{
    PutField2({.type = 'n', .format = "999", .length = 3});
    api_SetFrameConverseFlag('x');
    std::string text = "1x3";
    i16 action = (i16)(0x1200 | VAL_CMD_KEEP);
    EXPECT_EQ(pic_ValidateInput(text.data(), 3, &action, nullptr, nullptr, 0), 0);
    EXPECT_EQ(action, (i16)(0x1200 | VAL_CMD_KEPT));
    EXPECT_TRUE(tk_Boxes().empty());
    ASSERT_TRUE(pic_HasKeptText());

    evt_SetClickedField(0);
    char back[VAL_KEPT_MAX + 1];
    memset(back, '#', sizeof back);
    EXPECT_EQ(pic_RestoreKeptText(back, (i16)sizeof back), 1);
    // Only the field's three bytes come back; the rest of the buffer is left alone.
    EXPECT_EQ(std::string(back, 3), "1x3");
    EXPECT_EQ(back[3], '#');
    EXPECT_EQ(back[VAL_KEPT_MAX], '#');
    EXPECT_EQ(evt_ClickedField(), 2);
    EXPECT_EQ(pic_RestoreKeptText(back, (i16)sizeof back), 0);

    // A good value empties the kept text; outside a frame nothing is kept.
    text = "123";
    action = VAL_CMD_KEEP;
    EXPECT_EQ(pic_ValidateInput(text.data(), 3, &action, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(pic_HasKeptText());
    api_SetFrameConverseFlag('y');
    text = "1x3";
    action = VAL_CMD_KEEP;
    EXPECT_EQ(pic_ValidateInput(text.data(), 3, &action, nullptr, nullptr, 0), -1);
    EXPECT_EQ(tk_Boxes().size(), 1u);
}

TEST_F(Validate, CallerBuffersOfAnyLengthAreNeverOverrun)
{
    // A field of 400 characters right-justified and upper-cased, and the
    // caller's buffer shorter than it: only the buffer's bytes change.
    PutField2({.length = 400, .justify = 'r', .letter_case = 'u'});
    std::vector<char> buffer(16, '#');
    memcpy(buffer.data(), "ab", 2);
    memset(buffer.data() + 2, ' ', 6);
    i16 action = 9;
    EXPECT_EQ(pic_ValidateInput(buffer.data(), 8, &action, nullptr, nullptr, 0), 0);
    EXPECT_EQ(std::string(buffer.data(), 8), "        ");  // "AB" went to the far right
    EXPECT_EQ(std::string(buffer.data() + 8, 8), "########");

    // An edit control with a text far longer than the engine's limit.
    if (fld_SelectById(2) == 0) {
            ASSERT_EQ(Delete(2), 0);
        }
    PutField2({.kind = 'e', .length = 5});
    std::string big(2000, 'x');
    action = 9;
    EXPECT_EQ(pic_ValidateInput(big.data(), (i16)big.size(), &action, nullptr, nullptr, 0), -1);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, cfg_GetInputErrorText(6));

    // A Range text holding only part of its high bound, and a discrete
    // list whose last entry is cut short.
    if (fld_SelectById(2) == 0) {
            ASSERT_EQ(Delete(2), 0);
        }
    PutField2({.format = "XXX", .length = 3, .range = "AAAC", .discrete = "ZZZQ"});
    for (const char* input : {"ABC", "C  ", "Q  "}) {
        std::string text = input;
        action = 9;
        tk_ClearBoxes();
        i16 result = pic_ValidateInput(text.data(), 3, &action, nullptr, nullptr, 0);
        SCOPED_TRACE(input);
        // The high bound is "C  ": ABC and C pass, Q fails the range and is
        // no whole discrete entry.
        if (input[0] == 'Q') {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(tk_Boxes().size(), 1u);
            EXPECT_EQ(tk_Boxes()[0].text, cfg_GetInputErrorText(2));
        } else {
            EXPECT_EQ(result, 0);
        }
    }
    // No buffer at all.
    action = 9;
    EXPECT_EQ(pic_ValidateInput(nullptr, 0, &action, nullptr, nullptr, 0), 0);
}

TEST_F(Validate, TypedKeysAreCheckedByTypeAndPicture)
{
    struct Case {
        const char* what;
        FieldSetup s;
        char key;
        i16 position;
        i16 answer;
    } cases[] = {
        {"digit in a number", {.type = 'n', .format = "ZZ9.99"}, '7', 0, 0},
        {"sign in a number", {.type = 'n', .format = "ZZ9.99"}, '-', 0, 0},
        {"decimal point in a number", {.type = 'n', .format = "ZZ9.99"}, '.', 0, 0},
        {"thousands comma in a number", {.type = 'n', .format = "ZZ9.99"}, ',', 0, 0},
        {"letter in a number", {.type = 'n', .format = "ZZ9.99"}, 'a', 0, 1},
        {"blank in a number", {.type = 'n', .format = "ZZ9.99"}, ' ', 0, 1},
        {"blank in a number not initialised", {.type = 'n', .format = "ZZ9.99", .init_numeric = 'n'}, ' ', 0, 0},
        {"slash in a date", {.type = 'd', .format = "MM/DD/YY"}, '/', 2, 1},
        {"digit in a date", {.type = 'd', .format = "MM/DD/YY"}, '3', 0, 0},
        {"digit in an A picture", {.format = "AAA"}, '3', 0, 5},
        {"letter in an A picture", {.format = "AAA"}, 'q', 0, 0},
        {"letter in a 9 picture", {.format = "999"}, 'q', 0, 1},
        {"blank in a 9 picture", {.format = "999"}, ' ', 0, 0},
        {"the first character decides", {.format = "9XX"}, 'q', 2, 1},
        {"special format: the position decides", {.format = "9XA", .special = 'y'}, 'q', 1, 0},
        {"special format: the position decides (A)", {.format = "9XA", .special = 'y'}, '1', 2, 5},
        {"no picture", {}, '#', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (fld_SelectById(2) == 0) {
            ASSERT_EQ(Delete(2), 0);
        }
        PutField2(c.s);
        EXPECT_EQ(pic_CheckKeyChar(c.key, c.position), c.answer);
        tk_ClearBoxes();
        EXPECT_EQ(pic_CheckTypedKey(c.key, c.position), c.answer == 0 ? 1 : 0);
        if (c.answer == 0) {
            EXPECT_TRUE(tk_Boxes().empty());
        } else {
            ASSERT_EQ(tk_Boxes().size(), 1u);
            EXPECT_EQ(tk_Boxes()[0].text, cfg_GetInputErrorText(c.answer));
        }
    }
}

TEST_F(Validate, ASeparateSignByteIsReadAsTheSignOfTheRange)
{
    SetEnvironmentVariableA("WTNSGN", "1");
    cfg_ForgetRuntimeSettings();
    // -10 to 5 with the sign in a byte of its own after the digits.
    PutField2({.type = 'n', .format = "-999", .length = 4, .range = "010-005+"});
    struct Case {
        const char* input;
        i16 result;
    } cases[] = {{"-3  ", 0}, {"-10 ", 0}, {"5   ", 0}, {"-11 ", -1}, {"6   ", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        tk_ClearBoxes();
        std::string text = c.input;
        i16 action = 9;
        EXPECT_EQ(pic_ValidateInput(text.data(), 4, &action, nullptr, nullptr, 0), c.result);
        EXPECT_EQ(tk_Boxes().size(), c.result == 0 ? 0u : 1u);
    }
    SetEnvironmentVariableA("WTNSGN", nullptr);
    cfg_ForgetRuntimeSettings();
}
