// Pictures: expansion, display of program values, conversion of typed text
// with its errors, dates and their century window, PICTURE clauses, the
// code-page tables, and lengths that nobody should trust.
//
// Settings come from environment variables under the prefix WTN; every case
// starts from unread settings with the variables it may touch cleared.
#include "runtime/fields/picture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/store/rtsettings.h"

// Exercises the picture functions mainly through one large table: a row becomes a PicField, its op
// letter picks the function to call, and the answer and text are joined into one string for
// comparison. Separate tests cover what does not fit a row, such as sign placement by locale, the
// code-page tables, negative and oversized lengths, and reading a field from record parts. The
// tests share the process environment and the settings remembered from it, so variables must be
// set through Settings before a dependent function is called. The variables listed here are saved
// before a test and put back after it.
static const char* const kVariables[] = {
    "WTNDEC", "WTNSGN", "WTNIBM", "WTNCEN", "WTNEUR", "WTNNUM", "WTNDTE",
    "WTNLNG", "WTNLCD", "WTNCFG", "VX3LANGUAGE",
};

// Fixture that isolates the tests from the machine's own configuration. The environment belongs to
// the whole process, so a value left behind by one test would change the results of the next.
class Picture : public testing::Test {
protected:
    void SetUp() override
    {
        // Saving has to come before the Settings call below, because that call deletes these
        // variables.
        for (const char* name : kVariables) {
            char buf[1024];
            DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
            // GetEnvironmentVariableA answers 0 for a missing variable and the size it needs when
            // the buffer is too small. Only an answer from 1 to 1023 means that buf holds the
            // value.
            bool set = n > 0 && n < sizeof buf;
            // One entry goes into both vectors per variable, set or not, so index i in either of
            // them belongs to kVariables[i] when TearDown walks them.
            saved_.push_back(set ? std::string(buf, n) : std::string());
            was_set_.push_back(set);
        }
        // An empty list sets nothing, so the test body starts with the variables deleted and the
        // remembered settings dropped.
        Settings("");
    }

    void TearDown() override
    {
        // A null value makes SetEnvironmentVariableA delete the variable. One that was not set
        // before thus becomes absent again rather than empty.
        for (size_t i = 0; i < sizeof kVariables / sizeof kVariables[0]; ++i)
            SetEnvironmentVariableA(kVariables[i], was_set_[i] ? saved_[i].c_str() : nullptr);
        // Without this, settings read during the test would outlive it and hide the restored
        // variables from later code.
        cfg_ForgetRuntimeSettings();
    }

    // Clears the variables, sets those of "KEY=VALUE KEY=VALUE" under the
    // prefix and forgets what was read.
    static void Settings(const std::string& list)
    {
        // Clearing first keeps the rows of a table independent: a row with "DEC=1" must not leave
        // the decimal comma on for the next row. VX3LANGUAGE is cleared here too, but a list
        // cannot set it, since the names in a list get the WTN prefix.
        for (const char* name : kVariables) SetEnvironmentVariableA(name, nullptr);
        size_t at = 0;
        // For "DEC=1 CEN=50" the first pass finds the blank at 5 and sets WTNDEC to 1. The second
        // starts at 6, finds no blank, takes the end 12 and sets WTNCEN to 50. Then at is 13 and
        // the loop ends. A value cannot contain a blank, because a blank ends the item.
        while (at < list.size()) {
            size_t end = list.find(' ', at);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(at, end - at);
            size_t eq = item.find('=');
            // An item without '=' is skipped, which also covers the empty item that two blanks in
            // a row would give.
            if (eq != std::string::npos)
                SetEnvironmentVariableA(("WTN" + item.substr(0, eq)).c_str(), item.substr(eq + 1).c_str());
            at = end + 1;
        }
        // This must follow the changes above, so that the next query reads the new values instead
        // of remembered ones.
        cfg_ForgetRuntimeSettings();
    }

private:
    // Holds the old values in the order of kVariables, with an empty string for a variable that
    // was not set.
    std::vector<std::string> saved_;
    // Tells an absent variable from a saved value, which the text in saved_ alone does not say.
    std::vector<bool> was_set_;
};

// "{c*n}" stands for n times c, so that long texts fit in a table.
static std::string Text(const char* s)
{
    // Works on C strings, so the tables cannot carry a NUL byte through here. The code-page tests
    // that need NULs use std::string with explicit lengths.
    std::string out;
    for (const char* p = s; *p != 0; ++p) {
        // The test of p[1] comes before that of p[2], so a '{' at the very end does not read past
        // the terminator. A '{' without '*' in the third place is copied as an ordinary character.
        if (p[0] == '{' && p[1] != 0 && p[2] == '*') {
            char c = p[1];
            // atoi stops at the closing brace: "{X*500}" gives 500.
            int n = atoi(p + 3);
            out.append((size_t)n, c);
            // Moves to the brace, and the loop's own step then passes it. "{Z*499}." therefore
            // gives 499 times Z and then the point. A marker must have its closing brace.
            p = strchr(p, '}');
            continue;
        }
        out += *p;
    }
    return out;
}

// The field properties a case sets; everything else is not set.
struct Fld {
    // 0 stands for alphanumeric, as in kAlpha.
    char type = 0;      // 'n' numeric, 'd' date
    char kind = ' ';
    char usage = ' ';
    char special = ' ';
    char justify = ' ';
    char fill = ' ';
    char blank_if_zero = ' ';
    char init = ' ';    // the field's init_numeric
    // The PIC_PDF bits decide whether decimals and data_length count. Without
    // PIC_PDF_DECIMALS_GIVEN or PIC_PDF_LENGTH_GIVEN the picture alone determines the layout of
    // the program value.
    u8 flags = 0;       // program_data_flags
    u8 decimals = 0;
    i16 data_length = 0;
    // Matters when there is no picture: 4 then acts like X(4). A negative value means that no
    // length is given.
    i16 display_length = -1;
    char assume = ' ';  // the panel's letters
    char format_numerics = ' ';
    char init_numerics = ' ';
    // Layout of a date in the program value: ' ' is year, month, day; 'd' puts the day first, 'm'
    // the month first, and '/' stores MM/DD/YYYY with its slashes. The picture sets only the order
    // on the screen.
    char date_format = ' ';
};

// The shared field settings below keep the rows short. A row that needs another property writes
// its own initialiser, and whatever it leaves out takes the defaults of Fld.
static const Fld kAlpha = {};
static const Fld kNum = {.type = 'n'};
static const Fld kDate = {.type = 'd'};
static const Fld kDateDmy = {.type = 'd', .date_format = 'd'};
static const Fld kDateMdy = {.type = 'd', .date_format = 'm'};
static const Fld kDateSlash = {.type = 'd', .date_format = '/'};

// One row of the table. Its meaning hangs on op: the same input is a program value for 'f', typed
// text for 'v' and unused for 'e', 'k' and 't'.
struct PicCase {
    const char* what;
    const char* picture;
    Fld field;
    const char* settings;  // "DEC=1 CEN=50"
    // 'e' expand (expected: text|zero-suppression sign decimal input-count),
    // 'f' display a program value, 's' display a screen value,
    // 'p' 'v' 'c' convert typed text in that mode, 'k' PICTURE clause,
    // 'K' the clause through pic_ConvertValue without text, 'D' check a
    // program date, 't' today (7 March 2024) as a program date,
    // 'j' decimal jump position in the text, 'q' fraction complete with the
    // caret at the end of the text.
    char op;
    // Program values may carry a sign inside their last digit, and text may hold code-page bytes,
    // so this is raw data rather than readable text.
    const char* input;
    const char* expected;  // the text written (ignored for errors and 'D', 'j', 'q')
    // A length for expansion, display, conversion, clauses and today's date, a text position for
    // 'j', and 0 or 1 for 'q'. A failed conversion or date check has a negative error code here.
    int result;            // the answer
};

// Builds the field for the functions under test. It keeps a pointer into picture instead of a
// copy, so the caller's string must outlive the returned PicField.
static PicField MakeField(const PicCase& c, const std::string& picture)
{
    // Zeroes the members that a row cannot set, such as item_length.
    PicField f = {};
    f.format = picture.c_str();
    // The length leaves out the terminator and counts the picture as written, before repeats are
    // expanded: "X(5)" is 4.
    f.format_length = (i16)picture.size();
    f.data_type = c.field.type;
    f.kind = c.field.kind;
    f.usage_option = c.field.usage;
    f.special_format = c.field.special;
    f.justify = c.field.justify;
    f.fill_char = c.field.fill;
    f.blank_if_zero = c.field.blank_if_zero;
    f.init_numeric = c.field.init;
    f.program_data_flags = c.field.flags;
    f.decimals = c.field.decimals;
    f.data_length = c.field.data_length;
    f.display_length = c.field.display_length;
    f.assume_decimal = c.field.assume;
    f.format_numerics = c.field.format_numerics;
    f.init_numerics = c.field.init_numerics;
    f.date_format = c.field.date_format;
    return f;
}

// A negative number without a separate sign has its last digit lowered by 0x10: -12 is "01" and
// 0x22, since '2' is 0x32. A lowered '0' becomes a blank, so "01 " is -10. For 'e', "-ZZ9.99"
// gives "2 0 4 5": the last suppressed place at index 2, the sign at 0, the point at 4 and five
// input places; -1 means none. For 'v', " 12.34 " under ZZZ9.99 is stored as "001234", with four
// integer places, two decimals and no point.
static const PicCase kCases[] = {
    // --- Expansion: the text, then zero-suppression, sign and decimal
    // positions and the input count.
    {"repeat count", "9(3).99", kNum, "", 'e', "", "999.99|-1 -1 3 5", 6},
    {"thousands picture", "ZZ,ZZ9.99", kNum, "", 'e', "", "ZZ,ZZ9.99|4 -1 6 7", 9},
    {"leading sign", "-ZZ9.99", kNum, "", 'e', "", "-ZZ9.99|2 0 4 5", 7},
    {"trailing sign", "ZZ9-", kNum, "", 'e', "", "ZZ9-|1 3 -1 3", 4},
    {"CR sign", "ZZ9.99CR", kNum, "", 'e', "", "ZZ9.99CR|1 6 3 5", 8},
    {"DB sign", "ZZ9DB", kNum, "", 'e', "", "ZZ9DB|1 3 -1 3", 5},
    {"separate sign counts one more", "+ZZ9", kNum, "SGN=1", 'e', "", "+ZZ9|2 0 -1 4", 4},
    {"floating dollar counts one less", "$$$9.99", kNum, "", 'e', "", "$$$9.99|2 -1 4 5", 7},
    {"dollar second", "-$$9", kNum, "", 'e', "", "-$$9|2 0 -1 2", 4},
    {"the last point is the decimal point", "9.9.9", kNum, "", 'e', "", "9.9.9|-1 -1 3 3", 5},
    {"alphanumeric", "X(5)", kAlpha, "", 'e', "", "XXXXX|-1 -1 -1 5", 5},
    {"letters and digits", "A(2)9(2)", kAlpha, "", 'e', "", "AA99|-1 -1 -1 4", 4},
    {"lower-case input letters", "x(2)a", kAlpha, "", 'e', "", "xxa|-1 -1 -1 3", 3},
    {"trailing blanks ignored", "X(2)   ", kAlpha, "", 'e', "", "XX|-1 -1 -1 2", 2},
    {"no positions for alphanumerics", "-ZZ9.99", kAlpha, "", 'e', "", "-ZZ9.99|-1 -1 -1 5", 7},
    {"date letters are input in dates", "MM/DD/YYYY", kDate, "", 'e', "", "MM/DD/YYYY|-1 -1 -1 8", 10},
    {"date letters are literals elsewhere", "MM/DD", kAlpha, "", 'e', "", "MM/DD|-1 -1 -1 0", 5},
    {"'/' dates count every position", "MM/DD/YYYY", kDateSlash, "", 'e', "", "MM/DD/YYYY|-1 -1 -1 10", 10},
    {"multi-line counts every position", "X(3)-9", {.usage = 'm'}, "", 'e', "", "XXX-9|-1 -1 -1 5", 5},
    {"special format is not expanded", "9(3)", {.type = 'n', .special = 'y'}, "", 'e', "", "9(3)|-1 -1 -1 1", 4},
    {"count 0 is literal", "X(0)9", kAlpha, "", 'e', "", "X(0)9|-1 -1 -1 2", 5},
    {"negative count is literal", "X(-2)", kAlpha, "", 'e', "", "X(-2)|-1 -1 -1 1", 5},
    {"empty count is literal", "X()", kAlpha, "", 'e', "", "X()|-1 -1 -1 1", 3},
    {"count without ')' is literal", "X(3", kAlpha, "", 'e', "", "X(3|-1 -1 -1 1", 3},
    {"count without a character is literal", "(3)X", kAlpha, "", 'e', "", "(3)X|-1 -1 -1 1", 4},
    {"count with letters is literal", "X(3a)", kAlpha, "", 'e', "", "X(3a)|-1 -1 -1 2", 5},
    {"overflowing count saturates", "X(99999999999)", kAlpha, "", 'e', "", "{X*500}|-1 -1 -1 500", 500},
    {"a count of 500 fits", "X(500)", kAlpha, "", 'e', "", "{X*500}|-1 -1 -1 500", 500},
    {"a repeat past 500 stops before it", "9(3)X(600)", kNum, "", 'e', "", "999X|-1 -1 -1 4", 4},
    {"a character past 500 stops", "Z(499).9", kNum, "", 'e', "", "{Z*499}.|-1 -1 -1 500", 500},

    // --- Display of program values.
    {"zero suppression and separators", "ZZ,ZZ9.99", kNum, "", 'f', "0123456", " 1,234.56", 9},
    {"decimal comma swaps separators", "ZZ,ZZ9.99", kNum, "DEC=1", 'f', "0123456", " 1.234,56", 9},
    {"suppressed thousands separator", "ZZ,ZZ9.99", kNum, "", 'f', "0000123", "     1.23", 9},
    {"leading minus, negative", "-ZZ9", kNum, "", 'f', "01\x22", " -12", 4},
    {"leading minus, positive", "-ZZ9", kNum, "", 'f', "012", "  12", 4},
    {"leading plus, positive", "+ZZ9", kNum, "", 'f', "012", " +12", 4},
    {"leading plus, negative", "+ZZ9", kNum, "", 'f', "01\x22", " -12", 4},
    {"leading sign, full value", "-ZZ9", kNum, "", 'f', "12\x23", "-123", 4},
    {"trailing minus, negative", "ZZ9-", kNum, "", 'f', "01\x22", " 12-", 4},
    {"trailing minus, positive", "ZZ9-", kNum, "", 'f', "012", " 12 ", 4},
    {"CR, negative", "ZZ9CR", kNum, "", 'f', "01\x22", " 12CR", 5},
    {"CR, positive", "ZZ9CR", kNum, "", 'f', "012", " 12  ", 5},
    {"DB, negative", "ZZ9DB", kNum, "", 'f', "01\x22", " 12DB", 5},
    {"a last digit 0 lowered is a blank", "-ZZ9", kNum, "", 'f', "01 ", " -10", 4},
    {"negative zero is zero", "-ZZ9", kNum, "", 'f', "00 ", "   0", 4},
    {"blank value is not negative", "-ZZ9", kNum, "", 'f', "   ", "   0", 4},
    {"negative zero shows no CR", "ZZ9CR", kNum, "", 'f', "00 ", "  0  ", 5},
    {"negative zero fraction", "-ZZ9.99", kNum, "", 'f', "0000 ", "   0.00", 7},
    {"sign repaired without a sign position", "ZZ9", kNum, "", 'f', "01\x22", " 12", 3},
    {"separate sign minus", "-ZZ9", kNum, "SGN=1", 'f', "012-", " -12", 4},
    {"separate sign plus", "-ZZ9", kNum, "SGN=1", 'f', "012+", "  12", 4},
    {"separate sign, any other byte is plus", "+ZZ9", kNum, "SGN=1", 'f', "0123", " +12", 4},
    {"separate sign, short value uses the last digit", "-ZZ9", kNum, "SGN=1", 'f', "01\x22", " -12", 4},
    {"decimal point put back", "ZZZ.ZZ", kNum, "", 'f', "00005", "   .05", 6},
    {"leading sign before the point put back", "-ZZZ.ZZ", kNum, "", 'f', "0000\x25", "   -.05", 7},
    {"all suppressed", "ZZZ.ZZ", kNum, "", 'f', "00000", "      ", 6},
    {"suppression stops at the last Z", "ZZ9.99", kNum, "", 'f', "00005", "  0.05", 6},
    {"floating dollar", "$$$9.99", kNum, "", 'f', "12345", "$123.45", 7},
    {"floating dollar, small value", "$$$9.99", kNum, "", 'f', "00005", "  $0.05", 7},
    {"floating dollar and sign", "-$$9", kNum, "", 'f', "1\x22", "-$12", 4},
    {"floating dollar, positive", "-$$9", kNum, "", 'f', "12", " $12", 4},
    {"short value gets the fill", "ZZZ9", {.type = 'n', .fill = '*'}, "", 'f', "12", "**12", 4},
    {"value cut to the input count", "ZZ9", kNum, "", 'f', "98765", "987", 3},
    {"length given keeps the value", "ZZ9", {.type = 'n', .flags = PIC_PDF_LENGTH_GIVEN}, "", 'f', "98765", "765", 3},
    {"fewer picture places than decimals", "ZZ9.99", {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 3}, "",
     'f', "12345", " 12.34", 6},
    {"more picture places than decimals", "ZZ9.99", {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 1}, "",
     'f', "1234", "123.40", 6},
    {"decimals given only for program values", "ZZ9.99",
     {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 1}, "", 's', "01234", " 12.34", 6},
    {"blank if zero", "ZZ9.99", {.type = 'n', .blank_if_zero = 'y'}, "", 'f', "00000", "      ", 6},
    {"blank if zero keeps a value", "ZZ9.99", {.type = 'n', .blank_if_zero = 'y'}, "", 'f', "00001", "  0.01", 6},
    {"blank value initialised", "ZZ9", kNum, "", 'f', "   ", "  0", 3},
    {"blank value kept blank by the field", "ZZ9", {.type = 'n', .init = 'n'}, "", 'f', " 12", "   ", 3},
    {"blank value kept blank by the panel", "ZZ9", {.type = 'n', .init_numerics = 'n'}, "", 'f', "", "   ", 3},
    {"justify left", "ZZ9.99", {.type = 'n', .justify = 'l'}, "", 'f', "01234", "12.34 ", 6},
    {"format numerics off copies", "ZZ9.99", {.type = 'n', .format_numerics = 'n'}, "", 'f', "00123", "00123", 5},
    {"no picture copies", "", kAlpha, "", 'f', "abc", "abc", 3},
    {"multi-line copies", "X(5)", {.kind = 'e', .usage = 's'}, "", 'f', "hello world", "hello world", 11},
    {"images copy", "X(5)", {.kind = 'i'}, "", 'f', "pic.bmp", "pic.bmp", 7},
    {"alphanumeric left to right", "X(5)", kAlpha, "", 'f', "AB", "AB   ", 5},
    {"alphanumeric fill", "X(5)", {.fill = '_'}, "", 'f', "A C", "A_C__", 5},
    {"alphanumeric literals", "XX-XX", kAlpha, "", 'f', "abcd", "ab-cd", 5},
    {"justify right", "X(5)", {.justify = 'r'}, "", 'f', "AB", "   AB", 5},
    {"OEM shown as ANSI", "X(4)", kAlpha, "IBM=1", 'f', "Gr\x81n", "Gr\xFCn", 4},
    {"box drawing shows as a blank", "X(3)", kAlpha, "IBM=1", 'f', "\x84\xC4" "a", "\xE4 a", 3},
    {"screen values are not converted", "X(4)", kAlpha, "IBM=1", 's', "Gr\x81n", "Gr\x81n", 4},
    {"the euro code", "X(3)", kAlpha, "IBM=1 EUR=213", 'f', "\xD5 5", "\x80 5", 3},
    {"date YMD", "MM/DD/YYYY", kDate, "", 'f', "20240131", "01/31/2024", 10},
    {"date DMY", "MM/DD/YYYY", kDateDmy, "", 'f', "31012024", "01/31/2024", 10},
    {"date MDY", "MM/DD/YYYY", kDateMdy, "", 'f', "01312024", "01/31/2024", 10},
    {"date with slashes", "MM/DD/YYYY", kDateSlash, "", 'f', "01/31/2024", "01/31/2024", 10},
    {"date in another order", "DD.MM.YY", kDate, "", 'f', "240131", "31.01.24", 8},
    {"short date value gets zeros", "MM/DD/YYYY", kDate, "", 'f', "2024", "00/00/2024", 10},
    {"zero date blank if zero", "MM/DD/YYYY", {.type = 'd', .blank_if_zero = 'y'}, "", 'f', "00000000",
     "          ", 10},
    {"date picture of the setting", "MM/DD/YYYY", kDate, "DTE=DD.MM.YYYY", 'f', "20240131", "31.01.2024", 10},
    {"blank date kept blank", "MM/DD/YYYY", {.type = 'd', .init = 'n'}, "", 'f', "        ", "          ", 10},

    // --- Conversion of typed text.
    {"number", "ZZZ9.99", kNum, "", 'v', " 12.34 ", "001234", 6},
    {"too many decimals", "ZZZ9.99", kNum, "", 'v', "12.345", "", PIC_ERR_TOO_LONG},
    {"too many integer digits", "ZZZ9.99", kNum, "", 'v', "12345.6", "", PIC_ERR_TOO_LONG},
    {"lenient mode drops what does not fit", "ZZZ9.99", kNum, "", 'c', "12345.6", "234560", 6},
    {"leading zeros never overflow", "ZZZ9.99", kNum, "", 'v', "00012.3", "001230", 6},
    {"thousands separators", "ZZZ9.99", kNum, "", 'v', "1,234.5", "123450", 6},
    {"decimal comma", "ZZZ9.99", kNum, "DEC=1", 'v', "1.234,5", "123450", 6},
    {"not numeric", "ZZZ9.99", kNum, "", 'v', "12a", "", PIC_ERR_NOT_NUMERIC},
    {"not numeric, lenient", "ZZZ9.99", kNum, "", 'c', "12a", "001200", 6},
    {"two decimal points", "ZZZ9.99", kNum, "", 'v', "1.2.3", "", PIC_ERR_NOT_NUMERIC},
    {"decimal point without one in the picture", "ZZZ9", kNum, "", 'v', "1.5", "", PIC_ERR_NOT_NUMERIC},
    {"sign without a sign position", "ZZZ9", kNum, "", 'v', "-12", "", PIC_ERR_NOT_NUMERIC},
    {"Z is never typed", "ZZZ9", kNum, "", 'v', "1Z", "", PIC_ERR_NOT_NUMERIC},
    {"picture characters may be typed", "$$$9.99", kNum, "", 'v', "$12.50", "01250", 5},
    {"negative, leading sign", "-ZZ9", kNum, "", 'v', "-12", "01\x22", 3},
    {"trailing minus typed", "-ZZ9", kNum, "", 'v', "12-", "01\x22", 3},
    {"negative zero is zero", "-ZZ9", kNum, "", 'v', "-0", "000", 3},
    {"negative last digit 0", "-ZZ9", kNum, "", 'v', "-10", "01 ", 3},
    {"CR typed", "ZZ9CR", kNum, "", 'v', "12CR", "01\x22", 3},
    {"CR not typed", "ZZ9CR", kNum, "", 'v', "12", "012", 3},
    {"DB typed", "ZZ9DB", kNum, "", 'v', "12DB", "01\x22", 3},
    {"separate sign minus", "-ZZ9", kNum, "SGN=1", 'v', "-12", "012-", 4},
    {"separate sign plus", "-ZZ9", kNum, "SGN=1", 'v', "12", "012+", 4},
    {"assumed decimal", "ZZZ9.99", {.type = 'n', .assume = 'y'}, "", 'v', "1234", "001234", 6},
    {"assumed decimal, right-aligned text", "ZZZ9.99", {.type = 'n', .assume = 'y'}, "", 'v', "   1234", "001234", 6},
    {"assumed decimal, few digits", "ZZZ9.99", {.type = 'n', .assume = 'y'}, "", 'v', "5", "000005", 6},
    {"assumed decimal, typed decimal wins", "ZZZ9.99", {.type = 'n', .assume = 'y'}, "", 'v', "12.5", "001250", 6},
    {"assumed decimal, no room", "ZZZ9.99", {.type = 'n', .assume = 'y'}, "", 'v', "1234567", "", PIC_ERR_TOO_LONG},
    {"assumed decimal, no room, lenient", "ZZZ9.99", {.type = 'n', .assume = 'y'}, "", 'c', "1234567", "234567", 6},
    {"assumed decimal without places", "ZZZ9", {.type = 'n', .assume = 'y'}, "", 'v', "1234", "1234", 4},
    {"decimals given when storing", "ZZ9.99", {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 3}, "", 'p',
     " 12.34", "12340", 5},
    {"decimals given are not for validation", "ZZ9.99",
     {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 3}, "", 'v', " 12.34", "01234", 5},
    {"decimals given without a picture point", "ZZ9", {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 1},
     "", 'p', "12", "120", 3},
    {"length given when storing", "ZZ9.99", {.type = 'n', .flags = PIC_PDF_LENGTH_GIVEN, .data_length = 8}, "", 'p',
     " 12.34", "00001234", 8},
    {"length given is not for validation", "ZZ9.99",
     {.type = 'n', .flags = PIC_PDF_LENGTH_GIVEN, .data_length = 8}, "", 'v', " 12.34", "01234", 5},
    {"blank numeric initialised", "ZZ9", kNum, "", 'v', "   ", "000", 3},
    {"blank numeric kept blank", "ZZ9", {.type = 'n', .init = 'n'}, "", 'v', "   ", "   ", 3},
    {"stored as OEM", "X(4)", kAlpha, "IBM=1", 'p', "Gr\xFCn", "Gr\x81n", 4},
    {"validation does not convert", "X(4)", kAlpha, "IBM=1", 'v', "Gr\xFCn", "Gr\xFCn", 4},
    {"euro stored as its code", "X(2)", kAlpha, "IBM=1 EUR=213", 'p', "\x80" "5", "\xD5" "5", 2},
    {"letters", "A(3)", kAlpha, "", 'v', "abc", "abc", 3},
    {"blank among letters", "A(3)", kAlpha, "", 'v', "a c", "a c", 3},
    {"not alphabetic", "A(3)", kAlpha, "", 'v', "ab1", "", PIC_ERR_NOT_ALPHABETIC},
    {"digit position", "X9(2)", kAlpha, "", 'v', "a12", "a12", 3},
    {"digit position not numeric", "X9(2)", kAlpha, "", 'v', "a1b", "", PIC_ERR_NOT_NUMERIC},
    {"literals are not stored", "XX-XX", kAlpha, "", 'v', "ab-cd", "abcd", 4},
    {"fill for blanks", "X(4)", {.fill = '_'}, "", 'v', "a b", "a_b_", 4},
    {"no picture: the input length in X", "", {.display_length = 4}, "", 'v', "ab", "ab  ", 4},
    {"special numeric takes digits only", "999", {.type = 'n', .special = 'y'}, "", 'v', "1.2", "",
     PIC_ERR_NOT_NUMERIC},
    {"decimal character passes with flag 0x40", "999", {.type = 'n', .special = 'y'}, "DEC=64", 'v', "1.2", "1.2", 3},

    // --- Dates.
    {"date YMD", "MM/DD/YYYY", kDate, "", 'v', "01/31/2024", "20240131", 8},
    {"date DMY", "MM/DD/YY", kDateDmy, "", 'v', "12/31/24", "311224", 6},
    {"date MDY", "MM/DD/YY", kDateMdy, "", 'v', "12/31/24", "123124", 6},
    {"date with slashes", "MM/DD/YYYY", kDateSlash, "", 'v', "01/31/2024", "01/31/2024", 10},
    {"slashes pre-filled", "DD.MM.YYYY", kDateSlash, "", 'v', "31.01.2024", "01/31/2024", 10},
    {"literals may be blank", "MM/DD/YYYY", kDate, "", 'v', "01 31 2024", "20240131", 8},
    {"wrong literal", "MM/DD/YYYY", kDate, "", 'v', "01-31-2024", "", PIC_ERR_NOT_A_DATE},
    {"not a digit", "MM/DD/YYYY", kDate, "", 'v', "0a/31/2024", "", PIC_ERR_NOT_A_DATE},
    {"empty date", "MM/DD/YYYY", kDate, "", 'v', "  /  /    ", "00000000", 8},
    {"day 32", "MM/DD/YYYY", kDate, "", 'v', "01/32/2024", "", PIC_ERR_NOT_A_DATE},
    {"day 0", "MM/DD/YYYY", kDate, "", 'v', "01/00/2024", "", PIC_ERR_NOT_A_DATE},
    {"month 0", "MM/DD/YYYY", kDate, "", 'v', "00/10/2024", "", PIC_ERR_NOT_A_DATE},
    {"month 13", "MM/DD/YYYY", kDate, "", 'v', "13/01/2024", "", PIC_ERR_NOT_A_DATE},
    {"April 31", "MM/DD/YYYY", kDate, "", 'v', "04/31/2024", "", PIC_ERR_NOT_A_DATE},
    {"February 29 in a leap year", "MM/DD/YYYY", kDate, "", 'v', "02/29/2024", "20240229", 8},
    {"February 29 in 2023", "MM/DD/YYYY", kDate, "", 'v', "02/29/2023", "", PIC_ERR_NOT_A_DATE},
    {"February 29 in 1900", "MM/DD/YYYY", kDate, "", 'v', "02/29/1900", "", PIC_ERR_NOT_A_DATE},
    {"February 29 in 2000", "MM/DD/YYYY", kDate, "", 'v', "02/29/2000", "20000229", 8},
    {"February 29 in 2100", "MM/DD/YYYY", kDate, "", 'v', "02/29/2100", "", PIC_ERR_NOT_A_DATE},
    {"February 30 is stored leniently", "MM/DD/YYYY", kDate, "", 'c', "02/30/2024", "20240230", 8},
    {"pivot: below it the 2000s", "MM/DD/YYYY", kDate, "CEN=50", 'v', "01/31/49", "20490131", 8},
    {"pivot: from it the 1900s", "MM/DD/YYYY", kDate, "CEN=50", 'v', "01/31/50", "19500131", 8},
    {"pivot: a full year stays", "MM/DD/YYYY", kDate, "CEN=50", 'v', "01/31/1949", "19490131", 8},
    {"pivot: empty date stays empty", "MM/DD/YYYY", kDate, "CEN=50", 'v', "  /  /    ", "00000000", 8},
    {"pivot: empty '/' date stays empty", "MM/DD/YYYY", kDateSlash, "CEN=50", 'v', "  /  /    ", "00/00/0000", 10},
    {"pivot: years before 1900", "MM/DD/YYYY", kDate, "CEN=50", 'v', "01/31/1850", "", PIC_ERR_NOT_A_DATE},
    {"pivot: years after 2199", "MM/DD/YYYY", kDate, "CEN=50", 'v', "01/31/2200", "", PIC_ERR_NOT_A_DATE},
    {"no pivot: any year", "MM/DD/YYYY", kDate, "", 'v', "01/31/1850", "18500131", 8},
    {"no pivot: two year digits stay", "MM/DD/YYYY", kDate, "", 'c', "01/31/49", "49000131", 8},
    {"two-digit leap year 2000", "MM/DD/YY", kDate, "CEN=50", 'v', "02/29/00", "000229", 6},
    {"two-digit 00 is 1900 under pivot 0", "MM/DD/YY", kDate, "CEN=0", 'v', "02/29/00", "", PIC_ERR_NOT_A_DATE},
    {"two-digit year without pivot", "MM/DD/YY", kDate, "", 'v', "02/29/00", "000229", 6},
    {"no year: February 29", "MM/DD", kDate, "", 'v', "02/29", "0229", 4},
    {"date picture of the setting", "MM/DD/YYYY", kDate, "DTE=DD.MM.YYYY", 'v', "31.01.2024", "20240131", 8},
    {"check: empty value", "MM/DD/YYYY", kDate, "", 'D', "", "", 0},
    {"check: short value reads zeros", "MM/DD/YYYY", kDate, "", 'D', "202401", "", PIC_ERR_NOT_A_DATE},
    {"check: a blank is no digit", "MM/DD/YYYY", kDate, "", 'D', "2024 131", "", PIC_ERR_NOT_A_DATE},
    {"today YMD", "MM/DD/YYYY", kDate, "", 't', "", "20240307", 8},
    {"today with slashes", "MM/DD/YYYY", kDateSlash, "", 't', "", "03/07/2024", 10},
    {"today DMY, two-digit year", "DD.MM.YY", kDateDmy, "", 't', "", "070324", 6},

    // --- PICTURE clauses.
    {"signed with decimals", "-ZZ9.99", kNum, "", 'k', "", "S9(03)V9(02)", 12},
    {"separate sign", "-ZZ9.99", kNum, "SGN=1", 'k', "", "S9(03)V9(02)", 12},
    {"no decimals", "ZZZ9", kNum, "", 'k', "", "9(004)", 6},
    {"only decimals", ".99", kNum, "", 'k', "", "V9(02)", 6},
    {"decimals given", "ZZ9", {.type = 'n', .flags = PIC_PDF_DECIMALS_GIVEN, .decimals = 1}, "", 'k', "",
     "9(02)V9(01)", 11},
    {"length given", "ZZ9.99", {.type = 'n', .flags = PIC_PDF_LENGTH_GIVEN, .data_length = 12}, "", 'k', "",
     "9(10)V9(02)", 11},
    {"long numbers keep every digit", "9(200).9(150)", kNum, "", 'k', "", "9(200)V9(150)", 13},
    {"alphanumeric", "X(30)", kAlpha, "", 'k', "", "X(00030)", 8},
    {"no picture", "", {.display_length = 30}, "", 'k', "", "X(00030)", 8},
    {"date", "MM/DD/YYYY", kDate, "", 'k', "", "9(00008)", 8},
    {"date with slashes", "MM/DD/YYYY", kDateSlash, "", 'k', "", "X(00010)", 8},
    {"numeric without formatting", "ZZ9", {.type = 'n', .format_numerics = 'n'}, "", 'k', "", "X(00003)", 8},
    {"clause through the conversion", "-ZZ9.99", kNum, "", 'K', "", "S9(03)V9(02)", 12},

    // --- Editor helpers.
    {"decimal jump", "ZZ9.99", kNum, "", 'j', " 12.34", "", 3},
    {"decimal jump to the picture's point", "ZZ9.99", kNum, "", 'j', "12", "", 3},
    {"decimal jump with the decimal comma", "ZZ9.99", kNum, "DEC=1", 'j', "  1,5", "", 3},
    {"no decimal jump with flag 2", "ZZ9.99", kNum, "DEC=2", 'j', " 12.34", "", -1},
    {"no decimal jump in alphanumerics", "ZZ9.99", kAlpha, "", 'j', " 12.34", "", -1},
    {"fraction complete", "ZZ9.99-", kNum, "DEC=8", 'q', "12.34", "", 1},
    {"fraction not complete", "ZZ9.99", kNum, "DEC=8", 'q', "12.3", "", 0},
    {"fraction check needs flag 8", "ZZ9.99", kNum, "", 'q', "12.34", "", 0},
};

// Runs one case; answers what it produced as "result:text".
static std::string RunCase(const PicCase& c)
{
    // These two strings own the bytes that f and the calls below point to, so they have to live
    // until the end of the function.
    std::string picture = Text(c.picture);
    std::string input = Text(c.input);
    PicField f = MakeField(c, picture);
    // The buffer is larger than the cap passed to the functions and filled with '#'. The checks
    // after the switch look at that filler to detect writes beyond the permitted range.
    std::vector<char> out(1024, '#');
    i16 cap = 1000;
    int result = 0;
    int written = 0;  // characters of out to report
    switch (c.op) {
    case 'e': {
        // Expansion does not use out, so this branch returns at once and skips the buffer checks.
        PicExpansion e;
        result = pic_ExpandRepeats(&f, f.format, f.format_length, &e);
        // Room enough: a bar, four numbers of at most 11 characters, three blanks and the
        // terminator make 49.
        char positions[64];
        snprintf(positions, sizeof positions, "|%d %d %d %d", e.zero_suppress, e.sign, e.decimal, e.input_count);
        // The text is taken by its length, which is also checked, because the result put in front
        // of it comes from the call's own answer.
        return std::to_string(result) + ":" + std::string(e.text, (size_t)e.length) + positions;
    }
    case 'f':
    case 's':
        // The 'p' marks a program value. It switches on the OEM conversion and the decimals given
        // by the program; with 0 both are left alone, as the 's' rows show: "Gr\x81n" stays as it
        // is under IBM=1.
        result = pic_FormatForDisplay(&f, input.data(), (i16)input.size(), c.op == 'f' ? 'p' : 0, out.data(), cap);
        written = result;
        break;
    case 'p':
    case 'v':
    case 'c':
        // The op letter is passed on as the mode: 'p' stores for the program, 'v' validates and
        // 'c' converts leniently. With "12345.6" in ZZZ9.99, 'v' reports the value as too long,
        // while 'c' drops the leading 1 and answers "234560".
        result = pic_ConvertValue(&f, input.data(), (i16)input.size(), c.op, out.data(), cap);
        // Error codes are negative, and as a length one would turn into a huge size_t below, so an
        // error reports no text.
        written = result > 0 ? result : 0;
        break;
    case 'k':
        result = written = pic_PictureClause(&f, out.data(), cap);
        break;
    case 'K':
        // A null text makes the conversion answer the PICTURE clause of the field instead of a
        // value, so the result must equal that of 'k'.
        result = written = pic_ConvertValue(&f, nullptr, 0, 'p', out.data(), cap);
        break;
    case 'D':
        // The input is a date in program layout, not in picture layout: "202401" is read as year
        // 2024 and month 01 with zeros for the day, which is refused.
        result = pic_CheckDate(f.format, f.format_length, f.date_format, input.data(), (i16)input.size());
        break;
    case 't': {
        // A fixed day keeps the expected texts constant. Only year, month and day are filled in;
        // the weekday and the time stay 0.
        SYSTEMTIME when = {};
        when.wYear = 2024, when.wMonth = 3, when.wDay = 7;
        result = written = pic_TodayForPicture(f.format, f.format_length, f.date_format, out.data(), cap, &when);
        break;
    }
    case 'j':
        // The decimal character comes from the settings, so with DEC=1 the comma in "  1,5" is
        // found at index 3. With no decimal character in the text, the answer is the point of the
        // picture, 3 in ZZ9.99.
        result = pic_DecimalJumpPosition(&f, input.data(), (i16)input.size(), cfg_GetDecimalChar());
        break;
    case 'q':
        // The last argument is the caret, put after the last character: "12.34" fills both decimal
        // places, "12.3" does not.
        result = pic_FractionComplete(&f, input.data(), (i16)input.size(), (i16)input.size());
        break;
    default:
        // Records the failure without leaving the function, so the remaining rows still run.
        ADD_FAILURE() << "unknown op " << c.op;
    }
    // cap is the first index the callee was not allowed to touch.
    EXPECT_EQ(out[(size_t)cap], '#') << "wrote past the buffer";
    // The display functions blank the whole buffer; the others write their answer only.
    if (c.op != 'f' && c.op != 's') {
        // For a conversion that fails, written is 0, so this also demands that the first byte of
        // the buffer is untouched. Display rows are left out because there the blanks after the
        // answer are intended.
        EXPECT_EQ(out[(size_t)written], '#') << "wrote past its answer";
    }
    // Joining number and text lets one comparison check both, as in "6:001234".
    return std::to_string(result) + ":" + std::string(out.data(), (size_t)written);
}

TEST_F(Picture, EachCaseOfTheTable)
{
    // The checks inside are EXPECT, not ASSERT, so one failing row does not hide those after it.
    // SCOPED_TRACE adds the row's name, picture, op, input and settings to the failure message.
    for (const PicCase& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + " [" + c.picture + "] op " + c.op + " '" + c.input + "' " + c.settings);
        // The settings must be in place before RunCase, since the first query in a row remembers
        // what it reads.
        Settings(c.settings);
        // An error row expects only its code and a colon. For 'j' a negative number is a normal
        // answer, "no position", and not an error.
        std::string expected = std::to_string(c.result) + ":" + (c.result < 0 && c.op != 'j' ? "" : Text(c.expected));
        EXPECT_EQ(RunCase(c), expected);
    }
}

// The sign of a numeric picture goes to the side of the user's negative
// numbers under ?NUM; the locale decides which side that is.
TEST_F(Picture, NumSettingMovesTheSignToTheLocaleSide)
{
    // The setting must be on before the position is asked for.
    Settings("NUM=1");
    // The expectations depend on this answer, so the test passes under any locale: 1 puts the sign
    // in front, 2 puts it behind, and another value leaves the picture as written.
    i16 order = cfg_GetNumSignPosition();
    // Working space that the caller provides for a rearranged picture. The returned pointer may
    // refer to it, so it must live as long as the result is used.
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 n = 0;
    PicField f = {};
    f.data_type = 'n';
    f.format = "ZZ9-";
    f.format_length = 4;
    const char* p = pic_EffectivePicture(&f, buffer, &n);
    // The text is built from n rather than read up to a terminator, because the function gives its
    // length separately.
    EXPECT_EQ(std::string(p, (size_t)n), order == 1 ? "-ZZ9" : "ZZ9-");
    // The same test from the other side. The length is still 4, so format_length need not change.
    f.format = "-ZZ9";
    p = pic_EffectivePicture(&f, buffer, &n);
    EXPECT_EQ(std::string(p, (size_t)n), order == 2 ? "ZZ9-" : "-ZZ9");

    // Pictures too long to rearrange keep their sign.
    std::string longer = std::string(PIC_SIGN_MOVE_MAX, '9') + "-";
    f.format = longer.c_str();
    f.format_length = (i16)longer.size();
    p = pic_EffectivePicture(&f, buffer, &n);
    // Compares addresses, not texts: the very pointer passed in must come back, which shows that
    // nothing was copied into the buffer.
    EXPECT_EQ(p, longer.c_str());

    // Without the setting the locale must not matter, whichever side it prefers.
    Settings("");
    f.format = "ZZ9-";
    f.format_length = 4;
    p = pic_EffectivePicture(&f, buffer, &n);
    EXPECT_EQ(std::string(p, (size_t)n), "ZZ9-");
}

// ---------------------------------------------------------------------------
// Code pages

static u8 OemToAnsi(u8 c)
{
    u8 out = 0;
    // Goes through the buffer function with a length of 1, so the result depends on ?IBM and ?EUR.
    // With ?IBM unset the byte comes back unchanged.
    pic_OemToAnsi(1, &c, &out);
    return out;
}

static u8 AnsiToOem(u8 c)
{
    u8 out = 0;
    // Counterpart for the other direction, also subject to the settings.
    pic_AnsiToOem(1, &c, &out);
    return out;
}

// Walks the upper half in both directions and then the ranges that must stay. Exact texts for
// single letters are left to the next test; this one looks for entries that contradict each other.
TEST_F(Picture, CodePageTablesRoundTripWhereTheyAreBijective)
{
    // Flag 1 turns the tables on. No euro code is set, so 0x80 has no special meaning here.
    Settings("IBM=1");
    int mapped = 0;
    for (int c = 0x80; c <= 0xFF; ++c) {
        u8 a = OemToAnsi((u8)c);
        // A blank stands for an OEM character without an ANSI counterpart. Many codes share it, so
        // it cannot lead back.
        if (a == ' ') continue;
        ++mapped;
        EXPECT_GE(a, 0xA0) << "OEM " << c;
        // Names both codes on failure, since the fault may lie in either table.
        EXPECT_EQ(AnsiToOem(a), c) << "OEM " << c << " through ANSI " << (int)a;
    }
    // The loop skips blanked codes, so tables with too many blanks would pass it unnoticed. The
    // fixed count catches an entry that is lost or added.
    EXPECT_EQ(mapped, 51);
    for (int a = 0xA0; a <= 0xFF; ++a) {
        u8 o = AnsiToOem((u8)a);
        // Several ANSI letters share one plain letter: 0xC0 becomes 'A', and 'A' stays 'A' on the
        // way back. 0xF8 shares OEM 0xED with 0xD8, and 0xED goes back to 0xD8, so the small
        // letter cannot survive the trip.
        if (o < 0x80 || a == 0xF8) continue;  // blanks, base letters, control codes; o stroke below
        EXPECT_EQ(OemToAnsi(o), a) << "ANSI " << a << " through OEM " << (int)o;
    }
    // Plain ASCII and the ANSI range the OEM table does not cover stay.
    for (int c = 0x20; c < 0x80; ++c) {
        EXPECT_EQ(OemToAnsi((u8)c), c);
        EXPECT_EQ(AnsiToOem((u8)c), c);
    }
    for (int c = 0x80; c < 0xA0; ++c) EXPECT_EQ(AnsiToOem((u8)c), c);
    // Control codes stay only in this direction. From OEM to ANSI they have a table of their own,
    // in which 0x0F becomes 0xA8.
    for (int c = 0; c < 0x20; ++c) EXPECT_EQ(AnsiToOem((u8)c), c);
}

struct ByteCase {
    u8 from;
    u8 to;
};

TEST_F(Picture, CodePageTablesKeepTheirDeliberateExceptions)
{
    Settings("IBM=1");
    // Line feed and carriage return must survive so that multi-line text keeps its lines. Other
    // control codes listed here become blanks, and 0x0F and 0x15 become printable signs.
    const ByteCase oem_to_ansi[] = {
        {0x84, 0xE4}, {0x81, 0xFC}, {0x80, 0xC7}, {0xE1, 0xDF},                // common letters
        {0x98, 0xFD}, {0xED, 0xD8},                                            // y acute and O stroke
        {0x9F, ' '}, {0xAA, ' '}, {0xF6, ' '}, {0xFF, ' '},                    // blanked
        {0xB0, ' '}, {0xC4, ' '}, {0xDB, ' '}, {0xE0, ' '}, {0xFB, ' '},       // box drawing, Greek, maths
        {0x0A, 0x0A}, {0x0D, 0x0D}, {0x0F, 0xA8}, {0x15, 0xA7},               // the control table
        {0x00, ' '}, {0x09, ' '}, {0x14, ' '}, {0x1F, ' '},
    };
    for (const ByteCase& c : oem_to_ansi) {
        EXPECT_EQ(OemToAnsi(c.from), c.to) << "OEM " << (int)c.from;
        // The single-character function must agree with the buffer function while ?IBM is on.
        EXPECT_EQ(pic_OemToAnsiChar(c.from), c.to) << "OEM " << (int)c.from;
    }
    // Accented letters without an OEM code fall back to their base letter, as 0xC3 does to 'A',
    // and signs without one become a blank. The codes 0x0F, 0x14 and 0x15 lie below 0x20, although
    // they are the targets of printable ANSI signs.
    const ByteCase ansi_to_oem[] = {
        {0xE4, 0x84}, {0xA0, ' '}, {0xAC, ' '}, {0xFF, ' '}, {0xA7, 0x15}, {0xA8, 0x0F}, {0xB6, 0x14},
        {0xD8, 0xED}, {0xF8, 0xED}, {0xFD, 0x98}, {0xC0, 'A'}, {0xC3, 'A'}, {0xC8, 'E'}, {0xCA, 'E'},
        {0xCB, 'E'}, {0xCC, 'I'}, {0xCF, 'I'}, {0xD2, 'O'}, {0xD5, 'O'}, {0xD7, 'O'}, {0xD9, 'U'},
        {0xDB, 'U'}, {0xDD, 'Y'}, {0xE3, 'a'}, {0xF5, 'o'}, {0xF7, 'o'}, {0xA9, ' '}, {0xDE, ' '},
        {0x80, 0x80},  // no euro code set
    };
    for (const ByteCase& c : ansi_to_oem) {
        EXPECT_EQ(AnsiToOem(c.from), c.to) << "ANSI " << (int)c.from;
        EXPECT_EQ(pic_AnsiToOemChar(c.from), c.to) << "ANSI " << (int)c.from;
    }
}

TEST_F(Picture, EuroCodeMapsToTheAnsiEuroBothWays)
{
    // 213 is 0xD5 in decimal. With it set, the euro code takes precedence over the tables: in the
    // test above, ANSI 0x80 stays 0x80 because no code is set.
    Settings("IBM=1 EUR=213");
    EXPECT_EQ(OemToAnsi(0xD5), 0x80);
    EXPECT_EQ(AnsiToOem(0x80), 0xD5);
    EXPECT_EQ(pic_OemToAnsiChar(0xD5), 0x80);
    EXPECT_EQ(pic_AnsiToOemChar(0x80), 0xD5);
    // The tables alone ignore ?IBM.
    Settings("EUR=213");
    // With ?IBM unset the buffer function only copies, so not even the euro code is applied. The
    // single-character functions below still map it, so a caller that must respect ?IBM cannot
    // rely on them alone.
    EXPECT_EQ(OemToAnsi(0xD5), 0xD5);
    EXPECT_EQ(pic_OemToAnsiChar(0xD5), 0x80);
    EXPECT_EQ(pic_OemToAnsiChar(0x84), 0xE4);
}

// Uses std::string because the texts contain NUL bytes, which a C string would end at.
struct ModeCase {
    const char* settings;
    bool to_ansi;
    std::string from;
    std::string to;
};

TEST_F(Picture, ConversionModes)
{
    using std::string;
    // Flag 1 applies the tables, 4 blanks NUL and 0x19 on the way to ANSI, and 8 switches both
    // off, so 9 and 12 copy. Texts with a NUL need the explicit length. Under flag 4 the first
    // byte matters: a leading NUL keeps the NULs, and a leading 0x19 stays. The split literal
    // "\x19" "A" stops the compiler from reading A as another hex digit.
    const ModeCase cases[] = {
        {"", true, string("\x84\0\x19", 3), string("\x84\0\x19", 3)},       // no ?IBM: a copy
        {"IBM=9", true, string("\x84\0", 2), string("\x84\0", 2)},          // flag 8: off
        {"IBM=9", false, "\xE4", "\xE4"},
        {"IBM=1", true, string("A\x84\0\r\n", 5), string("A\xE4 \r\n", 5)},
        {"IBM=1", false, "A\xE4\x81", "A\x84\x81"},
        {"IBM=4", true, string("A\0B\x19\x84", 5), "A B \x84"},             // NULs and 0x19 blanked
        {"IBM=4", true, string("\0\0\x19", 3), string("\0\0 ", 3)},         // begins with NUL: NULs stay
        {"IBM=4", true, string("\x19" "A", 2), string("\x19" "A", 2)},      // 0x19 first stays
        {"IBM=4", false, string("A\0\xE4", 3), string("A\0\xE4", 3)},       // no tables back
        {"IBM=5", true, string("\0\x84", 2), string(" \xE4", 2)},           // the tables win
        {"IBM=12", true, string("A\0", 2), string("A\0", 2)},               // off
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(string(c.settings) + (c.to_ansi ? " to ANSI" : " to OEM"));
        Settings(c.settings);
        // Into a buffer, and in place.
        string out(c.from.size(), '#');
        // One byte becomes one byte, so the answer equals the input length and the target needs no
        // extra room.
        i32 n = c.to_ansi ? pic_OemToAnsi((i32)c.from.size(), c.from.data(), out.data())
                          : pic_AnsiToOem((i32)c.from.size(), c.from.data(), out.data());
        EXPECT_EQ(n, (i32)c.from.size());
        EXPECT_EQ(out, c.to);
        // Source and target may be the same buffer. A conversion that looked again at bytes it had
        // already replaced would fail here.
        string in_place = c.from;
        if (c.to_ansi)
            pic_OemToAnsi((i32)in_place.size(), in_place.data(), in_place.data());
        else
            pic_AnsiToOem((i32)in_place.size(), in_place.data(), in_place.data());
        EXPECT_EQ(in_place, c.to);
    }
}

// ---------------------------------------------------------------------------
// Lengths from callers and records

TEST_F(Picture, NegativeLengthsMeanNothing)
{
    // The lengths in this test are negative or null-paired. A negative one must be treated as
    // empty and must not turn into a huge count.
    Settings("IBM=1");
    char buf[8] = "abcdefg";
    EXPECT_EQ(pic_OemToAnsi(-1, buf, buf), 0);
    EXPECT_EQ(pic_AnsiToOem(-5, buf, buf), 0);
    // A null source also answers 0 and leaves the target alone, although the length is positive.
    EXPECT_EQ(pic_OemToAnsi(3, nullptr, buf), 0);
    EXPECT_STREQ(buf, "abcdefg");

    PicField f = {};
    f.data_type = 'n';
    f.format = "ZZ9";
    f.format_length = 3;
    char out[8];
    memset(out, '#', sizeof out);
    // The length -4 hides the text "123", so the value counts as blank. A blank number is
    // initialised to 0 and shown with zero suppression, and the rest of the eight bytes is
    // blanked.
    EXPECT_EQ(pic_FormatForDisplay(&f, "123", -4, 'p', out, 8), 3);
    EXPECT_EQ(std::string(out, 8), "  0     ");  // an empty value, initialised
    memset(out, '#', sizeof out);
    // A negative buffer size leaves no room at all, so not even the blanking may write; the '#'
    // checked next shows it.
    EXPECT_EQ(pic_FormatForDisplay(&f, "123", 3, 'p', out, -2), 0);
    EXPECT_EQ(out[0], '#');
    // The 3 is the number of input places in ZZ9. The text "12" is ignored, and the blank number
    // is stored as zeros.
    EXPECT_EQ(pic_ConvertValue(&f, "12", -7, 'v', out, 8), 3);  // blank text
    EXPECT_EQ(std::string(out, 3), "000");

    // A negative picture length is no picture: the input length in 'X'.
    f.data_type = 0;
    f.format_length = -3;
    f.display_length = 2;
    EXPECT_EQ(pic_ConvertValue(&f, "ab", 2, 'v', out, 8), 2);
    EXPECT_EQ(std::string(out, 2), "ab");
    f.display_length = -1;
    // Neither a picture nor an input length remains, so the field has no places and nothing is
    // stored.
    EXPECT_EQ(pic_ConvertValue(&f, "ab", 2, 'v', out, 8), 0);

    // A negative data length given: nothing to store.
    f.format = "X(3)";
    f.format_length = 4;
    f.program_data_flags = PIC_PDF_LENGTH_GIVEN;
    f.data_length = -9;
    // The data length given by the program wins over the three places of X(3), and a negative one
    // counts as 0.
    EXPECT_EQ(pic_ConvertValue(&f, "abc", 3, 'p', out, 8), 0);
    // February 30 is chosen because it would be refused if it were looked at, so the 0 proves that
    // the check never reached it.
    EXPECT_EQ(pic_CheckDate("MM/DD/YYYY", -1, 0, "20240230", 8), 0);  // no picture: nothing to check
    EXPECT_EQ(pic_CheckDate("MM/DD/YYYY", 10, 0, "20240230", -8), 0);  // no value: an empty date
}

// Uses values beyond the 500 characters that an expanded picture can hold. A sentinel byte behind
// the stated buffer size shows whether a function wrote too far.
TEST_F(Picture, LongLengthsNeverOverrun)
{
    // A program length beyond the longest picture.
    PicField f = {};
    // The count is above 500 and is cut to that, so the picture itself has 500 places.
    f.format = "X(600)";
    f.format_length = 6;
    f.program_data_flags = PIC_PDF_LENGTH_GIVEN;
    // The program field is 200 bytes longer than the picture, so storing has to continue after the
    // last picture place.
    f.data_length = 700;
    std::string typed(500, 'a');
    // One byte more than the largest buffer size used below; index 700 is the sentinel.
    std::vector<char> out(701, '#');
    EXPECT_EQ(pic_ConvertValue(&f, typed.data(), (i16)typed.size(), 'p', out.data(), 700), 700);
    EXPECT_EQ(std::string(out.data(), 500), typed);
    // Beyond the picture the program value is filled with blanks, the fill for alphanumeric
    // fields.
    EXPECT_EQ(std::string(out.data() + 500, 200), std::string(200, ' '));
    EXPECT_EQ(out[700], '#');

    // A buffer shorter than the program value gets what fits; the answer
    // still tells the whole length.
    std::fill(out.begin(), out.end(), '#');
    // The answer 700 is the length the value needs, not the number of bytes written, which is 10.
    // A caller must compare it with its buffer size before using it as a length.
    EXPECT_EQ(pic_ConvertValue(&f, typed.data(), (i16)typed.size(), 'p', out.data(), 10), 700);
    EXPECT_EQ(out[9], 'a');
    EXPECT_EQ(out[10], '#');

    // A display value longer than the picture.
    std::string value(700, 'v');
    std::fill(out.begin(), out.end(), '#');
    // The display answer counts only what was shown: 500 of the 700 bytes, as many as the picture
    // has places.
    EXPECT_EQ(pic_FormatForDisplay(&f, value.data(), (i16)value.size(), 'p', out.data(), 500), 500);
    EXPECT_EQ(std::string(out.data(), 500), std::string(500, 'v'));
    EXPECT_EQ(out[500], '#');

    // Right to left through a long numeric value: its leading part is cut.
    f.data_type = 'n';
    // Has six characters like "X(600)", so format_length stays right.
    f.format = "9(400)";
    // PIC_PDF_LENGTH_GIVEN is still set, so the whole value is used and filled in from the right.
    // The 400 places take the 400 twos, and the 300 leading ones fall away. Without that flag a
    // value is first cut to the input count from the left, as 98765 under ZZ9 gives 987.
    value = std::string(300, '1') + std::string(400, '2');
    std::fill(out.begin(), out.end(), '#');
    EXPECT_EQ(pic_FormatForDisplay(&f, value.data(), (i16)value.size(), 'p', out.data(), 600), 400);
    EXPECT_EQ(std::string(out.data(), 400), std::string(400, '2'));
    EXPECT_EQ(std::string(out.data() + 400, 200), std::string(200, ' '));  // the rest of the buffer blank
    EXPECT_EQ(out[600], '#');

    // An unformatted copy never passes the buffer.
    f.format_numerics = 'n';
    std::fill(out.begin(), out.end(), '#');
    EXPECT_EQ(pic_FormatForDisplay(&f, value.data(), (i16)value.size(), 'p', out.data(), 600), 600);
    EXPECT_EQ(out[600], '#');
}

// Ties byte offsets in three record parts to members of PicField, first with parts long enough to
// hold every offset used and then with parts cut short.
TEST_F(Picture, FieldFromPartsReadsTheRecordAndStopsAtShortParts)
{
    u8 numeric[52] = {};
    // The three lengths are different numbers, so reading a word at the wrong one of these offsets
    // would show.
    wr_i16(numeric + 26, 9);
    wr_i16(numeric + 28, 7);
    wr_i16(numeric + 30, 4);
    u8 character[74] = {};
    character[30] = 'n';
    character[32] = 2;
    character[37] = 'n';
    character[58] = 'r';
    character[59] = '*';
    character[61] = 'y';
    character[65] = 'm';
    character[68] = 'y';
    character[69] = 'e';
    // Offset 73 is the last byte of the 74, so the first call also checks that the very end of a
    // part is still read.
    character[73] = PIC_PDF_DECIMALS_GIVEN;
    u8 attributes[76] = {};
    attributes[23] = 'y';
    attributes[24] = 'n';
    attributes[26] = 'n';
    attributes[39] = '/';
    // Left without initial values on purpose: what the checks find must have been written by the
    // call.
    PicField f;
    EXPECT_EQ(pic_FieldFromParts(numeric, 52, character, 74, "ZZ9", 3, attributes, 76, &f), 0);
    EXPECT_EQ(f.display_length, 9);
    EXPECT_EQ(f.data_length, 7);
    EXPECT_EQ(f.item_length, 4);
    EXPECT_EQ(f.data_type, 'n');
    EXPECT_EQ(f.decimals, 2);
    EXPECT_EQ(f.init_numeric, 'n');
    EXPECT_EQ(f.justify, 'r');
    EXPECT_EQ(f.fill_char, '*');
    EXPECT_EQ(f.special_format, 'y');
    EXPECT_EQ(f.usage_option, 'm');
    EXPECT_EQ(f.blank_if_zero, 'y');
    EXPECT_EQ(f.kind, 'e');
    EXPECT_EQ(f.program_data_flags, PIC_PDF_DECIMALS_GIVEN);
    EXPECT_EQ(f.assume_decimal, 'y');
    EXPECT_EQ(f.format_numerics, 'n');
    EXPECT_EQ(f.init_numerics, 'n');
    EXPECT_EQ(f.date_format, '/');
    EXPECT_EQ(f.format_length, 3);

    // Parts that end early read as 0 beyond their ends.
    EXPECT_EQ(pic_FieldFromParts(numeric, 29, character, 60, nullptr, 5, attributes, 24, &f), 0);
    EXPECT_EQ(f.display_length, 9);
    // The word starts at 28, but the part ends after that byte. Half a word is not used. The
    // struct still held 7 from the first call, so 0 also shows that the old value was overwritten.
    EXPECT_EQ(f.data_length, 0);  // the word does not lie whole inside
    EXPECT_EQ(f.justify, 'r');
    EXPECT_EQ(f.special_format, 0);
    EXPECT_EQ(f.assume_decimal, 'y');
    EXPECT_EQ(f.format_numerics, 0);
    EXPECT_EQ(f.format_length, 0);
    // A null part counts as empty even when its length says 52, and a negative picture length
    // becomes 0.
    EXPECT_EQ(pic_FieldFromParts(nullptr, 52, nullptr, -1, "X", -1, nullptr, 76, &f), 0);
    EXPECT_EQ(f.display_length, 0);
    EXPECT_EQ(f.format_length, 0);
}

// ---------------------------------------------------------------------------
// Small helpers

struct TextCase {
    // The functions change the text in place and keep its length, so one signature serves for
    // alignment and for letter case.
    void (*change)(char*, i16);
    const char* name;
    const char* from;
    const char* to;
};

TEST_F(Picture, JustificationAndCase)
{
    // With an odd number of spare blanks the smaller half goes in front: "abc" in six places has
    // three spare, one before and two after. The letter-case rows include 0xE4 and 0xC4, so they
    // cover ANSI letters beyond plain ASCII.
    const TextCase cases[] = {
        {pic_JustifyLeft, "left", "  ab c ", "ab c   "},
        {pic_JustifyRight, "right", " ab c  ", "   ab c"},
        {pic_JustifyCentre, "centre", "ab     ", "  ab   "},
        {pic_JustifyCentre, "centre, uneven", "abc   ", " abc  "},
        {pic_JustifyLeft, "all blank", "    ", "    "},
        {pic_UpperCase, "upper", "ab\xE4z1", "AB\xC4Z1"},
        {pic_LowerCase, "lower", "AB\xC4Z1", "ab\xE4z1"},
        {pic_UpperFirst, "first", "  m\xFCller", "  M\xFCller"},
        {pic_UpperFirst, "first, blank", "   ", "   "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy that can be changed, since the table points to string literals.
        std::string text = c.from;
        c.change(text.data(), (i16)text.size());
        EXPECT_EQ(text, c.to);
        // Runs on the finished text, so any change made under a negative length would show against
        // the same expected value.
        c.change(text.data(), -1);  // nothing to change
        EXPECT_EQ(text, c.to);
    }
}

TEST_F(Picture, SmallQueries)
{
    PicField f = {};
    // A zero fill_char counts as not set, and the type then decides: blank for text, '0' for
    // numbers and dates. A fill character that is set wins over the type.
    EXPECT_EQ(pic_FillChar(&f), ' ');
    f.data_type = 'n';
    EXPECT_EQ(pic_FillChar(&f), '0');
    f.data_type = 'd';
    EXPECT_EQ(pic_FillChar(&f), '0');
    f.fill_char = '*';
    EXPECT_EQ(pic_FillChar(&f), '*');

    f.display_length = 12;
    f.item_length = 30;
    // Kind 0 takes the display length, while kinds 'l' and 'o' take the item length. A negative
    // item length is answered as 0, so callers get no negative count.
    EXPECT_EQ(pic_InputLength(&f), 12);
    f.kind = 'l';
    EXPECT_EQ(pic_InputLength(&f), 30);
    f.kind = 'o';
    EXPECT_EQ(pic_InputLength(&f), 30);
    f.item_length = -4;
    EXPECT_EQ(pic_InputLength(&f), 0);

    // The second argument is the data type. Date letters are input places only in a date field;
    // elsewhere M, D and Y are literals.
    for (char c : std::string("XxAa9Zz$")) EXPECT_EQ(pic_IsInputChar(c, 0), 1) << c;
    for (char c : std::string("MmDdYy")) {
        EXPECT_EQ(pic_IsInputChar(c, 0), 0) << c;
        EXPECT_EQ(pic_IsInputChar(c, 'd'), 1) << c;
    }
    for (char c : std::string(".,-+/ B0(")) EXPECT_EQ(pic_IsInputChar(c, 'd'), 0) << c;

    // Upper and lower case count together in both the picture and the letter asked for. A letter
    // other than D, M or Y answers 0.
    EXPECT_EQ(pic_CountDateLetters("MM/dd/YYyy", 10, 'y'), 4);
    EXPECT_EQ(pic_CountDateLetters("MM/dd/YYyy", 10, 'D'), 2);
    EXPECT_EQ(pic_CountDateLetters("MM/dd/YYyy", 10, 'X'), 0);
    // Position 0 is the first M, and in YYYYMMDD the month starts at 4. Position 4 is the second
    // D, which comes last at 7. With the day first, DDMMYYYY, the last Y at 9 also lands on 7.
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 0, 0), 4);
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 4, 0), 7);
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 9, 'd'), 7);
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 3, '/'), 3);
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 6, '/'), 6);
    // Position 2 is a slash, which has no place in a date stored without slashes, and 10 lies just
    // past the end.
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 2, 0), -1);
    EXPECT_EQ(pic_DateProgramPosition("MM/DD/YYYY", 10, 10, 0), -1);
    EXPECT_EQ(pic_DateProgramLength("MM/DD/YYYY", 10, 0), 8);
    EXPECT_EQ(pic_DateProgramLength("MM/DD/YYYY", 10, '/'), 10);

    // A two-digit year below the pivot belongs to the 2000s; from the pivot on it belongs to the
    // 1900s. With no pivot the century is -1, and the year stays as it was.
    Settings("CEN=50");
    EXPECT_EQ(pic_GetCentury(49), 20);
    EXPECT_EQ(pic_GetCentury(50), 19);
    EXPECT_EQ(pic_ExpandYear(49), 2049);
    EXPECT_EQ(pic_ExpandYear(50), 1950);
    Settings("");
    EXPECT_EQ(pic_GetCentury(49), -1);
    EXPECT_EQ(pic_ExpandYear(49), 49);

    // Today's date from the clock has the layout of the picture.
    char today[10];
    // A null time makes the function read the clock, so the test cannot expect a fixed text. It
    // checks the length, one slash and that the result is accepted as a valid date.
    EXPECT_EQ(pic_TodayForPicture("MM/DD/YYYY", 10, '/', today, 10, nullptr), 10);
    EXPECT_EQ(today[2], '/');
    EXPECT_EQ(pic_CheckDate("MM/DD/YYYY", 10, '/', today, 10), 0);
}
