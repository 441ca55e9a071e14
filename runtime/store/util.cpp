// Text and number utilities.
#include "runtime/store/util.h"

#include <cassert>

// Writes `value` right-aligned as exactly `width` digits with leading zeros;
// digits that do not fit are dropped.
static void ut_WriteDigits(u32 value, char* buffer, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = (char)('0' + value % 10);
        value /= 10;
    }
}

// Moves the digits of a zero-filled field of `width` positions to its start,
// dropping leading zeros (the last digit always stays), and blank-fills the
// positions freed at the end. Answers the number of digits kept.
static int ut_LeftAlignDigits(char* buffer, int width)
{
    int zeros = 0;
    while (zeros < width - 1 && buffer[zeros] == '0') ++zeros;
    int digits = width - zeros;
    memmove(buffer, buffer + zeros, (size_t)digits);
    memset(buffer + digits, ' ', (size_t)zeros);
    return digits;
}

i16 ut_IntToDigits(i16 value, char* buffer, i16 width)
{
    if (width >= 0 && width <= 5) {
        ut_WriteDigits((u16)value, buffer, width);
        return 0;
    }
    if (width != -1) return 1;
    bool negative = value < 0;
    u32 magnitude = negative ? (u32)(-(i32)value) : (u32)value;
    ut_WriteDigits(magnitude, buffer, 5);
    int digits = ut_LeftAlignDigits(buffer, 5);
    if (!negative) return (i16)digits;
    memmove(buffer + 1, buffer, 5);
    buffer[0] = '-';
    return (i16)(digits + 1);
}

i16 ut_I32ToDigits(i32 value, char* buffer, i16 width)
{
    if (width != -1 && (width < 1 || width > 9)) return 1;
    i16 result = 0;
    if (value < 0) {
        value = 0;
        result = 1;
    }
    if (width == -1) {
        ut_WriteDigits((u32)value, buffer, 8);
        ut_LeftAlignDigits(buffer, 8);
    } else {
        ut_WriteDigits((u32)value, buffer, width);
    }
    return result;
}

// The digits among the n characters read from the last to the first, with
// 32-bit wrap-around; *negative tells whether a '-' was among them.
static u32 ut_ReadDigits(const char* text, i16 n, bool* negative)
{
    *negative = false;
    if (text == nullptr || n <= 0) return 0;
    u32 sum = 0, power = 1;
    for (int i = n - 1; i >= 0; --i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            sum += (u32)(c - '0') * power;
            power *= 10;
        } else if (c == '-') {
            *negative = true;
        }
    }
    return sum;
}

// Only the low 16 bits of the 32-bit sum and power matter for the 16-bit
// forms: arithmetic modulo 2^32 agrees with arithmetic modulo 2^16 there.
i16 ut_DigitsToU16(const char* text, i16 n)
{
    bool negative;
    return (i16)(u16)ut_ReadDigits(text, n, &negative);
}

i16 ut_DigitsToI16(const char* text, i16 n)
{
    bool negative;
    u16 v = (u16)ut_ReadDigits(text, n, &negative);
    if (negative) v = (u16)(0u - v);
    return (i16)v;
}

i32 ut_DigitsToI32(const char* text, i16 n)
{
    bool negative;
    u32 v = ut_ReadDigits(text, n, &negative);
    if (negative) v = 0u - v;
    return (i32)v;
}

i16 ut_ByteToHexLiteral(u8 byte, char* buffer)
{
    static const char hex[] = "0123456789abcdef";
    buffer[0] = 'x';
    buffer[1] = '"';
    buffer[2] = hex[byte >> 4];
    buffer[3] = hex[byte & 15];
    buffer[4] = '"';
    return 0;
}

// The value of one hexadecimal digit, or -1.
static int ut_HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

i16 ut_HexLiteralToByte(const char* text)
{
    assert(text != nullptr);
    if (text == nullptr) return -1;
    int hi = ut_HexDigitValue(text[2]);
    if (hi < 0) return -1;
    int lo = ut_HexDigitValue(text[3]);
    if (lo < 0) return -1;
    return (i16)(hi * 16 + lo);
}

i16 ut_TrimmedLength(const char* text, i16 n)
{
    if (text == nullptr || n <= 0) return 0;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return n;
}

i16 ut_IsAllChar(const char* text, i16 n, char c)
{
    for (int i = 0; i < n; ++i)
        if (text[i] != c) return -1;
    return 0;
}

i16 ut_ToUpperAscii(i16 value)
{
    if (value >= 'a' && value <= 'z') return (i16)(value - 'a' + 'A');
    return value;
}

i16 ut_TodayTextAt(char* buffer, const SYSTEMTIME* when)
{
    ut_WriteDigits(when->wMonth, buffer, 2);
    buffer[2] = '/';
    ut_WriteDigits(when->wDay, buffer + 3, 2);
    buffer[5] = '/';
    ut_WriteDigits(when->wYear, buffer + 6, 4);
    return 0;
}

i16 ut_TodayText(char* buffer)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return ut_TodayTextAt(buffer, &now);
}
