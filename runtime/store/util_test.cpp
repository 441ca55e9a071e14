// Digit fields, lenient digit reading, hex literals, trimmed lengths, dates.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/store/util.h"

// Buffers start as '#' so that every byte written, and every byte not
// written, shows.
static std::string Field(const char* buf, size_t n) { return std::string(buf, n); }

// One row of the table below: the call's two arguments, the buffer image expected afterwards and
// the expected result.
struct IntDigitsCase {
    i16 value;
    i16 width;
    const char* written;  // the first 8 bytes of the buffer afterwards
    i16 result;
};

// Walks the three kinds of width: 0 to 5 (zero-filled), -1 (left-aligned) and the refused ones.
// Comparing the whole buffer also catches a byte written too far.
TEST(IntToDigits, WritesFieldsOfEveryWidth)
{
    const IntDigitsCase cases[] = {
        {7, 3, "007#####", 0},
        {12345, 3, "345#####", 0},  // high digits dropped
        {12345, 5, "12345###", 0},
        {42, 1, "2#######", 0},
        {42, 2, "42######", 0},
        {42, 4, "0042####", 0},
        {9, 0, "########", 0},
        {-1, 5, "65535###", 0},  // unsigned low 16 bits
        {-32768, 5, "32768###", 0},
        {0, 5, "00000###", 0},
        // Width -1: left-aligned, blank-padded, sign in front.
        {0, -1, "0    ###", 1},
        {42, -1, "42   ###", 2},
        {10000, -1, "10000###", 5},
        {32767, -1, "32767###", 5},
        {100, -1, "100  ###", 3},
        {-42, -1, "-42   ##", 3},
        {-7, -1, "-7    ##", 2},
        {-32768, -1, "-32768##", 6},
        // Widths the field layout does not know write nothing.
        {42, 6, "########", 1},
        {42, -2, "########", 1},
        {42, 100, "########", 1},
    };
    for (const IntDigitsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " width " + std::to_string(c.width));
        char buf[8];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(ut_IntToDigits(c.value, buf, c.width), c.result);
        // The comparison is by length as well, so each expected text must have exactly 8
        // characters, '#' included.
        EXPECT_EQ(Field(buf, 8), c.written);
    }
}

struct I32DigitsCase {
    i32 value;
    i16 width;
    const char* written;  // the first 10 bytes of the buffer afterwards
    i16 result;
};

// As the 16-bit test, with two differences to keep in mind: width -1 answers 0 and not a length,
// and a negative value counts as an error although the field is still written.
TEST(I32ToDigits, WritesFieldsOfEveryWidth)
{
    const I32DigitsCase cases[] = {
        {1234, -1, "1234    ##", 0},
        {0, -1, "0       ##", 0},
        {12345678, -1, "12345678##", 0},
        {123456789, -1, "23456789##", 0},  // eight positions only
        {5, 1, "5#########", 0},
        {1234, 2, "34########", 0},
        {1234, 6, "001234####", 0},
        {70000, 5, "70000#####", 0},
        {123456789, 9, "123456789#", 0},
        {2147483647, 9, "147483647#", 0},
        // A negative value is written as 0.
        {-5, 4, "0000######", 1},
        {-5, -1, "0       ##", 1},
        // Unknown widths write nothing.
        {5, 0, "##########", 1},
        {5, 10, "##########", 1},
        {5, -2, "##########", 1},
        {-5, 0, "##########", 1},
    };
    for (const I32DigitsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " width " + std::to_string(c.width));
        char buf[10];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(ut_I32ToDigits(c.value, buf, c.width), c.result);
        // Ten bytes leave at least one '#' behind the widest field of nine digits.
        EXPECT_EQ(Field(buf, 10), c.written);
    }
}

// One text read by the three readers. The unsigned form also answers an i16, so its expected
// values above 32767 appear as negative numbers.
struct ReadCase {
    const char* text;
    i16 n;  // -1: the whole text
    i16 as_u16;
    i16 as_i16;
    i32 as_i32;
};

// The 16-bit columns are the 32-bit sum cut to its low half: 70000 - 65536 = 4464, and 2147483647
// ends in sixteen one bits, which read as -1. A point or an exponent letter is skipped like other
// text, so "1.5E3" gives 153.
TEST(DigitsTo, ReadOnlyTheDigitsAndTheSign)
{
    const ReadCase cases[] = {
        {"1234", -1, 1234, 1234, 1234},
        {"1,234", -1, 1234, 1234, 1234},
        {"12 34", -1, 1234, 1234, 1234},
        {"  9", -1, 9, 9, 9},
        {"-5", -1, 5, -5, -5},
        {"5-", -1, 5, -5, -5},
        {"12-3", -1, 123, -123, -123},
        {"abc", -1, 0, 0, 0},
        {"", -1, 0, 0, 0},
        {"-", -1, 0, 0, 0},
        {"007", -1, 7, 7, 7},
        {"12345678", 3, 123, 123, 123},  // only the first n characters
        {"12345678", 0, 0, 0, 0},
        {"12345678", -5, 0, 0, 0},       // a negative n reads nothing
        {"65535", -1, -1, -1, 65535},    // 16-bit wrap-around
        {"65536", -1, 0, 0, 65536},
        {"70000", -1, 4464, 4464, 70000},
        {"-32768", -1, -32768, -32768, -32768},
        {"2147483647", -1, -1, -1, 2147483647},
        {"-2147483648", -1, 0, 0, INT32_MIN},
        {"4294967297", -1, 1, 1, 1},     // 32-bit wrap-around
        {"1.5E3", -1, 153, 153, 153},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" n " + std::to_string(c.n));
        // Since -1 is taken here for the whole text, a negative length has to be tested with
        // another value, as the row with -5 does.
        i16 n = c.n == -1 ? (i16)strlen(c.text) : c.n;
        EXPECT_EQ(ut_DigitsToU16(c.text, n), c.as_u16);
        EXPECT_EQ(ut_DigitsToI16(c.text, n), c.as_i16);
        EXPECT_EQ(ut_DigitsToI32(c.text, n), c.as_i32);
    }
}

// The writer's left-aligned form must survive the lenient reader, both with its trailing blanks
// and cut to the answered length.
TEST(DigitsTo, ReadBackWhatIntToDigitsWrote)
{
    for (i16 v : {(i16)0, (i16)1, (i16)-1, (i16)99, (i16)-12345, (i16)32767, (i16)-32768}) {
        // Six positions: five digits and the sign, which "-12345" and "-32768" fill completely.
        char buf[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        i16 len = ut_IntToDigits(v, buf, -1);
        EXPECT_EQ(ut_DigitsToI16(buf, 6), v);
        EXPECT_EQ(ut_DigitsToI16(buf, len), v);
    }
}

TEST(HexLiteral, WritesLowerCaseDigits)
{
    const struct { u8 byte; const char* literal; } cases[] = {
        {0, "x\"00\""}, {31, "x\"1f\""}, {255, "x\"ff\""}, {160, "x\"a0\""}, {9, "x\"09\""},
    };
    for (const auto& c : cases) {
        // The initializer puts a NUL in the sixth byte; the last check below relies on it to see a
        // write past the literal.
        char buf[6] = "#####";
        EXPECT_EQ(ut_ByteToHexLiteral(c.byte, buf), 0);
        EXPECT_EQ(Field(buf, 5), c.literal);
        EXPECT_EQ(buf[5], 0);  // nothing beyond the five characters
    }
}

TEST(HexLiteral, ReadsBothCases)
{
    // The reader looks at the third and fourth characters alone, so X'9B' gives 9 x 16 + 11 = 155.
    // In the last row the third character is the terminating NUL, which is no digit, and the
    // fourth is never read.
    const struct { const char* literal; i16 byte; } cases[] = {
        {"x\"1F\"", 31}, {"x\"1f\"", 31}, {"x\"00\"", 0}, {"x\"FF\"", 255}, {"x\"fF\"", 255},
        {"x\"a0\"", 160}, {"X'9B'", 155},  // only the two digits matter
        {"x\"G0\"", -1}, {"x\"0g\"", -1}, {"x\" 1\"", -1}, {"x\"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(ut_HexLiteralToByte(c.literal), c.byte);
    }
    // Writing and reading back must agree for the 256 byte values. Five bytes are enough for the
    // buffer because the writer adds no NUL and the reader needs none.
    for (int b = 0; b < 256; ++b) {
        char buf[5];
        ut_ByteToHexLiteral((u8)b, buf);
        ASSERT_EQ(ut_HexLiteralToByte(buf), b);
    }
}

TEST(TrimmedLength, DropsTrailingBlanksAndNuls)
{
    // The length is given beside each text because some hold NUL bytes, where strlen would stop
    // too early.
    const struct { const char* text; i16 n; i16 length; } cases[] = {
        {"AB  ", 4, 2},
        {"A\0\0\0", 4, 1},
        {"    ", 4, 0},
        {"\0 \0 ", 4, 0},
        {" A B ", 5, 4},  // inner and leading blanks stay
        {"ABCD", 4, 4},
        {"AB\0 ", 4, 2},
        {"ABCD", 2, 2},
        {"ABCD", 0, 0},
        {"ABCD", -3, 0},
    };
    for (const auto& c : cases) {
        // The count is kept at 0 or above, since a negative one would turn into a huge size_t in
        // the string constructor.
        SCOPED_TRACE(std::string(c.text, c.n > 0 ? c.n : 0) + " n " + std::to_string(c.n));
        EXPECT_EQ(ut_TrimmedLength(c.text, c.n), c.length);
    }
}

TEST(IsAllChar, ComparesEveryByte)
{
    EXPECT_EQ(ut_IsAllChar("    ", 4, ' '), 0);
    EXPECT_EQ(ut_IsAllChar("   x", 4, ' '), -1);
    EXPECT_EQ(ut_IsAllChar("x   ", 4, ' '), -1);
    // The differing fourth byte lies outside the length and must not count.
    EXPECT_EQ(ut_IsAllChar("   x", 3, ' '), 0);
    EXPECT_EQ(ut_IsAllChar("\0\0", 2, '\0'), 0);
    EXPECT_EQ(ut_IsAllChar("abc", 0, ' '), 0);
    EXPECT_EQ(ut_IsAllChar("abc", -1, ' '), 0);
}

TEST(ToUpperAscii, ChangesOnlyLowerCaseLetters)
{
    EXPECT_EQ(ut_ToUpperAscii('a'), 'A');
    EXPECT_EQ(ut_ToUpperAscii('z'), 'Z');
    EXPECT_EQ(ut_ToUpperAscii('m'), 'M');
    // Neighbours of the letter range, a value outside ASCII, and 256 + 'a', whose low byte alone
    // would look like a lower-case letter: the full 16 bits must be compared.
    for (i16 v : {(i16)'A', (i16)'Z', (i16)'0', (i16)'`', (i16)'{', (i16)'@', (i16)0xE4, (i16)-1, (i16)0, (i16)(256 + 'a')})
        EXPECT_EQ(ut_ToUpperAscii(v), v) << v;
}

TEST(TodayText, WritesMonthDayYear)
{
    SYSTEMTIME when = {};
    when.wYear = 2031;
    when.wMonth = 3;
    when.wDay = 5;
    char buf[12];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(ut_TodayTextAt(buf, &when), 0);
    // The two '#' left at the end show that no NUL follows the ten characters.
    EXPECT_EQ(Field(buf, 12), "03/05/2031##");

    when.wYear = 1999;
    when.wMonth = 12;
    when.wDay = 31;
    ut_TodayTextAt(buf, &when);
    EXPECT_EQ(Field(buf, 10), "12/31/1999");
}

TEST(TodayText, WritesTheLocalDate)
{
    char buf[12];
    memset(buf, '#', sizeof buf);
    SYSTEMTIME before, after;
    // The clock is read before and after the call, so the test also holds when midnight falls
    // between: the text must match one of the two dates.
    GetLocalTime(&before);
    EXPECT_EQ(ut_TodayText(buf), 0);
    GetLocalTime(&after);
    char expected[2][11];
    ut_TodayTextAt(expected[0], &before);
    ut_TodayTextAt(expected[1], &after);
    std::string got = Field(buf, 10);
    EXPECT_TRUE(got == Field(expected[0], 10) || got == Field(expected[1], 10)) << got;
    EXPECT_EQ(Field(buf + 10, 2), "##");
}
