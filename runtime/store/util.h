// Text and number utilities on the fixed-length, blank-padded texts of COBOL
// callers: zero-filled digit fields, lenient reading of digit fields, the
// hexadecimal literal x"hh", trimmed lengths and today's date.
//
// Every text is addressed by pointer and length; nothing here writes a
// terminating NUL. A negative length means there is nothing to read.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Writes a 16-bit value as decimal digits.
// Width 0..5: the low 16 bits taken as unsigned (0..65535), right-aligned in
// exactly `width` digits with leading zeros; higher digits are dropped.
// Result 0.
// Width -1: the signed value, left-aligned in five positions padded with
// blanks; a negative value gets a leading '-' and takes six positions.
// Result: the characters of the number itself (digits plus sign).
// Any other width writes nothing and answers 1.
i16 ut_IntToDigits(i16 value, char* buffer, i16 width);

// Writes a 32-bit value as decimal digits.
// Width 1..9: right-aligned in exactly `width` digits with leading zeros,
// higher digits dropped. Width -1: eight digits, left-aligned and
// blank-padded in the eight positions. Result 0.
// Any other width writes nothing and answers 1. The value may not be
// negative: a negative value is written as 0 (as the width says) and the
// result is 1.
i16 ut_I32ToDigits(i32 value, char* buffer, i16 width);

// The number formed by the decimal digits among the first n characters; all
// other characters are skipped, so "1,234" and "12 34" both read 1234.
// Wraps at 16 bits.
i16 ut_DigitsToU16(const char* text, i16 n);

// As ut_DigitsToU16, and a '-' anywhere among the n characters makes the
// result negative ("-5", "5-" and "12-3" read -5, -5, -123).
i16 ut_DigitsToI16(const char* text, i16 n);

// As ut_DigitsToI16 with 32-bit arithmetic.
i32 ut_DigitsToI32(const char* text, i16 n);

// Writes the 5 characters of the literal x"hh" for the byte, digits in lower
// case. Result 0.
i16 ut_ByteToHexLiteral(u8 byte, char* buffer);

// The byte whose hexadecimal digits (0-9, A-F, a-f) stand at the third and
// fourth character of a literal x"hh"; -1 when either is no hexadecimal
// digit.
i16 ut_HexLiteralToByte(const char* text);

// n less the trailing blanks and NUL bytes; 0 for a text of nothing else.
i16 ut_TrimmedLength(const char* text, i16 n);

// 0 when each of the n bytes equals `c` (also for n <= 0), else -1.
i16 ut_IsAllChar(const char* text, i16 n, char c);

// 'a'-'z' become 'A'-'Z'; every other value comes back unchanged (no locale).
i16 ut_ToUpperAscii(i16 value);

// Writes today's local date as the 10 characters "MM/DD/YYYY". Result 0.
i16 ut_TodayText(char* buffer);

// Writes the date of `when` as the 10 characters "MM/DD/YYYY". Result 0.
i16 ut_TodayTextAt(char* buffer, const SYSTEMTIME* when);
