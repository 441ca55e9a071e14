// Picture formats and value editing.
#include "runtime/fields/picture.h"

#include <cassert>
#include <string>
#include <vector>

#include "runtime/store/rtsettings.h"
#include "runtime/store/util.h"

// ---------------------------------------------------------------------------
// Code-page tables
//
// Field data is kept in the OEM code page 437 and shown in the ANSI code page
// 1252. The tables map every character both code pages have, with these
// deliberate exceptions: OEM 0x98 (y diaeresis) shows as ANSI 0xFD (y acute)
// and OEM 0xED (phi) as ANSI 0xD8 (O stroke), so that those two ANSI letters
// survive a round trip; OEM 0x9F, 0xAA, 0xF6 and 0xFF show as blanks. What
// the other side lacks becomes a blank (box drawing, most Greek and
// mathematical signs); ANSI capitals with accents that OEM lacks lose the
// accent. The euro sign has no OEM code of its own: ?EUR names one.

// OEM 0x80-0xFF to ANSI.
static const u8 kOemToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFD, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x20, 0x20,  // 90
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x20, 0x20, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // B0
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // C0
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // D0
    0x20, 0xDF, 0x20, 0x20, 0x20, 0x20, 0xB5, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xD8, 0x20, 0x20,  // E0
    0x20, 0xB1, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xB0, 0x20, 0xB7, 0x20, 0x20, 0xB2, 0x20, 0x20,  // F0
};

// OEM control codes 0x00-0x1F to ANSI: line feed and carriage return stay,
// the section sign (0x15) and 0x0F (shown as a diaeresis) have ANSI codes,
// everything else is a blank.
static const u8 kControlToAnsi[32] = {
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x0A, 0x20, 0x20, 0x0D, 0x20, 0xA8,  // 00
    0x20, 0x20, 0x20, 0x20, 0x20, 0xA7, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 10
};

// ANSI 0xA0-0xFF to OEM. No-break space, the not sign and y diaeresis become
// blanks; the section, diaeresis and pilcrow signs go to OEM control codes;
// both O strokes go to OEM 0xED and y acute to 0x98 (see above); the
// multiplication sign becomes 'O', a and o tilde and the division sign lose
// their marks.
static const u8 kAnsiToOem[96] = {
    0x20, 0xAD, 0x9B, 0x9C, 0x20, 0x9D, 0x20, 0x15, 0x0F, 0x20, 0xA6, 0xAE, 0x20, 0x20, 0x20, 0x20,  // A0
    0xF8, 0xF1, 0xFD, 0x20, 0x20, 0xE6, 0x14, 0xFA, 0x20, 0x20, 0xA7, 0xAF, 0xAC, 0xAB, 0x20, 0xA8,  // B0
    0x41, 0x41, 0x41, 0x41, 0x8E, 0x8F, 0x92, 0x80, 0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,  // C0
    0x20, 0xA5, 0x4F, 0x4F, 0x4F, 0x4F, 0x99, 0x4F, 0xED, 0x55, 0x55, 0x55, 0x9A, 0x59, 0x20, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0x61, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0x20, 0xA4, 0x95, 0xA2, 0x93, 0x6F, 0x94, 0x6F, 0xED, 0x97, 0xA3, 0x96, 0x81, 0x98, 0x20, 0x20,  // F0
};

enum { ANSI_EURO = 0x80 };

// One OEM code to ANSI with the euro code `euro` (0: none).
static u8 pic_OemByte(u8 c, u8 euro)
{
    if (c >= 0x80) return euro != 0 && c == euro ? (u8)ANSI_EURO : kOemToAnsi[c - 0x80];
    if (c < 0x20) return kControlToAnsi[c];
    return c;
}

// One ANSI code to OEM with the euro code `euro` (0: none).
static u8 pic_AnsiByte(u8 c, u8 euro)
{
    if (c >= 0xA0) return kAnsiToOem[c - 0xA0];
    if (c == ANSI_EURO && euro != 0) return euro;
    return c;
}

u8 pic_OemToAnsiChar(u8 code) { return pic_OemByte(code, cfg_GetEuroCode()); }

u8 pic_AnsiToOemChar(u8 code) { return pic_AnsiByte(code, cfg_GetEuroCode()); }

// The conversion mode's table flag, unless conversion is off.
static bool pic_UsesTables(i16 mode) { return (mode & PIC_IBM_OFF) == 0 && (mode & PIC_IBM_TABLES) != 0; }

i32 pic_OemToAnsi(i32 length, const void* source, void* destination)
{
    if (length <= 0 || source == nullptr || destination == nullptr) return 0;
    const u8* s = static_cast<const u8*>(source);
    u8* d = static_cast<u8*>(destination);
    i16 mode = cfg_GetCharConversionMode();
    if (pic_UsesTables(mode)) {
        u8 euro = cfg_GetEuroCode();
        for (i32 i = 0; i < length; ++i) d[i] = pic_OemByte(s[i], euro);
    } else if ((mode & PIC_IBM_OFF) == 0 && (mode & PIC_IBM_CLEAN_NULS) != 0) {
        // A text that begins with NUL is an area never filled: it stays so.
        bool keep_nuls = s[0] == 0;
        for (i32 i = 0; i < length; ++i) {
            u8 c = s[i];
            if ((c == 0 && !keep_nuls) || (c == 0x19 && i > 0)) c = ' ';
            d[i] = c;
        }
    } else if (d != s) {
        memmove(d, s, (size_t)length);
    }
    return length;
}

i32 pic_AnsiToOem(i32 length, const void* source, void* destination)
{
    if (length <= 0 || source == nullptr || destination == nullptr) return 0;
    const u8* s = static_cast<const u8*>(source);
    u8* d = static_cast<u8*>(destination);
    if (pic_UsesTables(cfg_GetCharConversionMode())) {
        u8 euro = cfg_GetEuroCode();
        for (i32 i = 0; i < length; ++i) d[i] = pic_AnsiByte(s[i], euro);
    } else if (d != s) {
        memmove(d, s, (size_t)length);
    }
    return length;
}

// ---------------------------------------------------------------------------
// Field description

// Byte `offset` of a part of `length` bytes; 0 beyond its end.
static u8 pic_PartByte(const u8* part, i16 length, int offset)
{
    return part != nullptr && offset < length ? part[offset] : 0;
}

// Word `offset` of a part of `length` bytes; 0 when it does not lie whole
// inside.
static i16 pic_PartWord(const u8* part, i16 length, int offset)
{
    return part != nullptr && offset + 2 <= length ? rd_i16(part + offset) : 0;
}

i16 pic_FieldFromParts(const u8* numeric, i16 numeric_length, const u8* character, i16 character_length,
                       const char* format, i16 format_length, const u8* attributes, i16 attributes_length,
                       PicField* out)
{
    assert(out != nullptr);
    *out = PicField{};
    out->format = format;
    out->format_length = format != nullptr && format_length > 0 ? format_length : 0;
    out->display_length = pic_PartWord(numeric, numeric_length, 26);
    out->data_length = pic_PartWord(numeric, numeric_length, 28);
    out->item_length = pic_PartWord(numeric, numeric_length, 30);
    out->data_type = (char)pic_PartByte(character, character_length, 30);
    out->decimals = pic_PartByte(character, character_length, 32);
    out->init_numeric = (char)pic_PartByte(character, character_length, 37);
    out->justify = (char)pic_PartByte(character, character_length, 58);
    out->fill_char = (char)pic_PartByte(character, character_length, 59);
    out->special_format = (char)pic_PartByte(character, character_length, 61);
    out->usage_option = (char)pic_PartByte(character, character_length, 65);
    out->blank_if_zero = (char)pic_PartByte(character, character_length, 68);
    out->kind = (char)pic_PartByte(character, character_length, 69);
    out->program_data_flags = pic_PartByte(character, character_length, 73);
    out->assume_decimal = (char)pic_PartByte(attributes, attributes_length, 23);
    out->format_numerics = (char)pic_PartByte(attributes, attributes_length, 24);
    out->init_numerics = (char)pic_PartByte(attributes, attributes_length, 26);
    out->date_format = (char)pic_PartByte(attributes, attributes_length, 39);
    return 0;
}

static bool pic_IsNumeric(const PicField* f) { return f->data_type == 'n'; }
static bool pic_IsDate(const PicField* f) { return f->data_type == 'd'; }
static bool pic_IsDigit(char c) { return c >= '0' && c <= '9'; }
static bool pic_IsNonZeroDigit(char c) { return c >= '1' && c <= '9'; }

// An entry field (engine-drawn or edit control) of a multi-line style.
static bool pic_IsMultiLine(const PicField* f)
{
    bool entry = f->kind == ' ' || f->kind == 0 || f->kind == 'e';
    return entry && (f->usage_option == 'm' || f->usage_option == 's' || f->usage_option == 'h');
}

// The panel or the field asks not to initialise numeric values.
static bool pic_NoNumericInit(const PicField* f) { return f->init_numerics == 'n' || f->init_numeric == 'n'; }

char pic_FillChar(const PicField* f)
{
    if (f->fill_char != 0 && f->fill_char != ' ') return f->fill_char;
    return pic_IsNumeric(f) || pic_IsDate(f) ? '0' : ' ';
}

i16 pic_IsInputChar(char c, char data_type)
{
    switch (c) {
    case 'X': case 'x': case 'A': case 'a': case '9': case 'Z': case 'z': case '$':
        return 1;
    case 'M': case 'm': case 'D': case 'd': case 'Y': case 'y':
        return data_type == 'd' ? 1 : 0;
    default:
        return 0;
    }
}

i16 pic_InputLength(const PicField* f)
{
    i16 n = f->kind == 'l' || f->kind == 'o' ? f->item_length : f->display_length;
    return n > 0 ? n : 0;
}

// ---------------------------------------------------------------------------
// Pictures

const char* pic_EffectivePicture(const PicField* f, char* buffer, i16* length_out)
{
    const char* p = f->format;
    i16 n = p != nullptr && f->format_length > 0 ? f->format_length : 0;
    if (pic_IsDate(f)) {
        p = cfg_GetDatePictureFor(p, n, f->display_length, &n);
        if (p == nullptr || n < 0) n = 0;
    } else if (pic_IsNumeric(f) && n > 0 && buffer != nullptr) {
        i16 order = cfg_GetNumSignPosition();
        i16 t = ut_TrimmedLength(p, n);
        if (order != 0 && t > 1 && t <= PIC_SIGN_MOVE_MAX) {
            bool trailing = p[t - 1] == '+' || p[t - 1] == '-';
            bool leading = p[0] == '+' || p[0] == '-';
            if (order == 1 && trailing) {
                buffer[0] = p[t - 1];
                memcpy(buffer + 1, p, (size_t)(t - 1));
                p = buffer;
                n = t;
            } else if (order == 2 && leading) {
                memcpy(buffer, p + 1, (size_t)(t - 1));
                buffer[t - 1] = p[0];
                p = buffer;
                n = t;
            }
        }
    }
    if (length_out != nullptr) *length_out = p != nullptr ? n : 0;
    return n > 0 ? p : nullptr;
}

i16 pic_ExpandRepeats(const PicField* f, const char* picture, i16 length, PicExpansion* out)
{
    assert(f != nullptr && out != nullptr);
    out->length = 0;
    out->zero_suppress = out->sign = out->decimal = -1;
    out->input_count = 0;
    i16 n = picture != nullptr && length > 0 ? ut_TrimmedLength(picture, length) : 0;
    bool special = f->special_format == 'y';

    int len = 0;
    bool overflow = false;
    for (int i = 0; i < n && !overflow;) {
        char c = picture[i];
        if (!special && c == '(' && len > 0) {
            // A count is digits and a ')'; anything else leaves the '(' a literal.
            int j = i + 1, count = 0;
            while (j < n && pic_IsDigit(picture[j])) {
                count = count * 10 + (picture[j] - '0');
                if (count > PIC_MAX) count = PIC_MAX;
                ++j;
            }
            if (j > i + 1 && j < n && picture[j] == ')' && count > 0) {
                if (len + count - 1 > PIC_MAX) {
                    overflow = true;
                    break;
                }
                memset(out->text + len, out->text[len - 1], (size_t)(count - 1));
                len += count - 1;
                i = j + 1;
                continue;
            }
        }
        if (len >= PIC_MAX) {
            overflow = true;
            break;
        }
        out->text[len++] = c;
        ++i;
    }
    assert(len <= PIC_MAX);
    out->length = (i16)len;
    if (overflow) {
        out->input_count = (i16)len;
        return out->length;
    }

    int count = 0;
    for (int k = 0; k < len; ++k) count += pic_IsInputChar(out->text[k], f->data_type);
    if (pic_IsMultiLine(f) || (pic_IsDate(f) && f->date_format == '/')) count = len;

    if (pic_IsNumeric(f) && !special && len > 0) {
        const char* t = out->text;
        for (int k = 0; k < len; ++k) {
            if (t[k] == 'Z' || t[k] == 'z' || t[k] == '$') out->zero_suppress = (i16)k;
            if (t[k] == '.') out->decimal = (i16)k;
        }
        if (t[0] == '+' || t[0] == '-')
            out->sign = 0;
        else if (t[len - 1] == '+' || t[len - 1] == '-')
            out->sign = (i16)(len - 1);
        else if (len >= 2 && ((t[len - 2] == 'C' && t[len - 1] == 'R') || (t[len - 2] == 'D' && t[len - 1] == 'B')))
            out->sign = (i16)(len - 2);
    }
    bool numeric_picture = pic_IsNumeric(f) && len > 0 && out->text[0] != 'X' && out->text[0] != 'x';
    if (numeric_picture && (out->text[0] == '$' || (len > 1 && out->text[1] == '$'))) --count;
    if (out->sign >= 0 && cfg_GetSeparateSignFlag()) ++count;
    out->input_count = (i16)(count > 0 ? count : 0);
    return out->length;
}

// Expands the field's effective picture.
static void pic_ExpandField(const PicField* f, PicExpansion* e)
{
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 n = 0;
    const char* p = pic_EffectivePicture(f, buffer, &n);
    pic_ExpandRepeats(f, p, n, e);
}

// A numeric field whose picture does not begin with 'X': its value is a
// number, laid out from the right.
static bool pic_IsNumericPicture(const PicField* f, const PicExpansion* e)
{
    return pic_IsNumeric(f) && e->length > 0 && e->text[0] != 'X' && e->text[0] != 'x';
}

// The input positions after the picture's decimal point.
static int pic_DecimalPlaces(const PicExpansion* e, char data_type)
{
    if (e->decimal < 0) return 0;
    int places = 0;
    for (int k = e->decimal + 1; k < e->length; ++k) places += pic_IsInputChar(e->text[k], data_type);
    return places;
}

// ---------------------------------------------------------------------------
// Dates

// The letter of a date position ('M', 'D', 'Y') or 0.
static char pic_DateLetter(char c)
{
    if (c == 'M' || c == 'm') return 'M';
    if (c == 'D' || c == 'd') return 'D';
    if (c == 'Y' || c == 'y') return 'Y';
    return 0;
}

i16 pic_CountDateLetters(const char* picture, i16 length, char letter)
{
    char wanted = pic_DateLetter(letter);
    if (picture == nullptr || wanted == 0) return 0;
    i16 count = 0;
    for (i16 k = 0; k < length; ++k)
        if (pic_DateLetter(picture[k]) == wanted) ++count;
    return count;
}

// Where the digits of each date part start in the program layout.
struct DateLayout {
    int m, d, y;              // digits of each part in the picture
    int m_at, d_at, y_at;     // first program position of each part
    int length;               // program date length
    int slash1, slash2;       // separators of the '/' layout, -1 in the others
};

static DateLayout pic_Layout(const char* picture, i16 length, char date_format)
{
    DateLayout l = {};
    l.m = pic_CountDateLetters(picture, length, 'M');
    l.d = pic_CountDateLetters(picture, length, 'D');
    l.y = pic_CountDateLetters(picture, length, 'Y');
    l.slash1 = l.slash2 = -1;
    switch (date_format) {
    case 'd':
        l.d_at = 0, l.m_at = l.d, l.y_at = l.d + l.m;
        break;
    case 'm':
        l.m_at = 0, l.d_at = l.m, l.y_at = l.m + l.d;
        break;
    case '/':
        l.m_at = 0, l.slash1 = l.m, l.d_at = l.m + 1, l.slash2 = l.m + 1 + l.d, l.y_at = l.m + l.d + 2;
        break;
    default:
        l.y_at = 0, l.m_at = l.y, l.d_at = l.y + l.m;
        break;
    }
    l.length = l.m + l.d + l.y + (date_format == '/' ? 2 : 0);
    return l;
}

// Fills map[k] with the program position of picture position k (-1 for no
// date letter).
static void pic_DateMap(const char* picture, i16 length, char date_format, i16* map)
{
    DateLayout l = pic_Layout(picture, length, date_format);
    int seen_m = 0, seen_d = 0, seen_y = 0;
    for (i16 k = 0; k < length; ++k) {
        switch (pic_DateLetter(picture[k])) {
        case 'M': map[k] = (i16)(l.m_at + seen_m++); break;
        case 'D': map[k] = (i16)(l.d_at + seen_d++); break;
        case 'Y': map[k] = (i16)(l.y_at + seen_y++); break;
        default: map[k] = -1; break;
        }
    }
}

i16 pic_DateProgramPosition(const char* picture, i16 length, i16 position, char date_format)
{
    if (picture == nullptr || position < 0 || position >= length) return -1;
    char letter = pic_DateLetter(picture[position]);
    if (letter == 0) return -1;
    DateLayout l = pic_Layout(picture, length, date_format);
    int before = pic_CountDateLetters(picture, position, letter);
    int at = letter == 'M' ? l.m_at : letter == 'D' ? l.d_at : l.y_at;
    return (i16)(at + before);
}

i16 pic_DateProgramLength(const char* picture, i16 length, char date_format)
{
    if (picture == nullptr || length <= 0) return date_format == '/' ? 2 : 0;
    return (i16)pic_Layout(picture, length, date_format).length;
}

i16 pic_GetCentury(i16 yy)
{
    i16 pivot = cfg_GetCenturyPivot();
    if (pivot < 0) return -1;
    return yy < pivot ? 20 : 19;
}

i16 pic_ExpandYear(i16 yy)
{
    i16 century = pic_GetCentury(yy);
    return century < 0 ? yy : (i16)(century * 100 + yy);
}

// Reads `count` digits from program position `at`; positions past the value
// read as '0'. Answers -1 when a position holds no digit.
static int pic_ReadPart(const char* value, i16 value_length, int at, int count)
{
    int n = 0;
    for (int k = 0; k < count; ++k) {
        char c = at + k < value_length ? value[at + k] : '0';
        if (!pic_IsDigit(c)) return -1;
        if (n < 100000) n = n * 10 + (c - '0');
    }
    return n;
}

static bool pic_IsGregorianLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

i16 pic_CheckDate(const char* picture, i16 length, char date_format, const char* value, i16 value_length)
{
    if (picture == nullptr || length < 0) length = 0;
    if (value == nullptr || value_length < 0) value_length = 0;
    DateLayout l = pic_Layout(picture, length, date_format);
    int year = pic_ReadPart(value, value_length, l.y_at, l.y);
    int month = pic_ReadPart(value, value_length, l.m_at, l.m);
    int day = pic_ReadPart(value, value_length, l.d_at, l.d);
    if (year < 0 || month < 0 || day < 0) return PIC_ERR_NOT_A_DATE;
    if (year == 0 && month == 0 && day == 0) return 0;  // an empty date
    if ((l.m > 0 && month == 0) || (l.d > 0 && day == 0) || month > 12) return PIC_ERR_NOT_A_DATE;

    bool pivot_set = cfg_GetCenturyPivot() >= 0;
    bool leap;
    if (l.y == 0)
        leap = true;  // no year: February 29 may be meant
    else if (l.y >= 4)
        leap = pic_IsGregorianLeap(year);
    else if (pivot_set)
        leap = pic_IsGregorianLeap(pic_ExpandYear((i16)year));
    else
        leap = year % 4 == 0;  // the century is unknown
    static const int kDays[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = l.m == 0 ? 31 : kDays[month];
    if (month == 2 && leap) days = 29;
    if (day > days) return PIC_ERR_NOT_A_DATE;
    if (l.y == 4 && pivot_set && (year < 1900 || year > 2199)) return PIC_ERR_NOT_A_DATE;
    return 0;
}

// Writes the last `count` digits of n at program position `at` (within
// capacity).
static void pic_WritePart(char* out, int capacity, int at, int count, int n)
{
    for (int k = count - 1; k >= 0; --k) {
        if (at + k < capacity) out[at + k] = (char)('0' + n % 10);
        n /= 10;
    }
}

i16 pic_TodayForPicture(const char* picture, i16 length, char date_format, char* out, i16 out_capacity,
                        const SYSTEMTIME* when)
{
    if (picture == nullptr || length < 0) length = 0;
    if (out == nullptr || out_capacity < 0) out_capacity = 0;
    SYSTEMTIME now;
    if (when == nullptr) {
        GetLocalTime(&now);
        when = &now;
    }
    DateLayout l = pic_Layout(picture, length, date_format);
    int n = l.length < out_capacity ? l.length : out_capacity;
    memset(out, '0', (size_t)n);
    if (l.slash1 >= 0 && l.slash1 < n) out[l.slash1] = '/';
    if (l.slash2 >= 0 && l.slash2 < n) out[l.slash2] = '/';
    pic_WritePart(out, n, l.m_at, l.m, when->wMonth);
    pic_WritePart(out, n, l.d_at, l.d, when->wDay);
    pic_WritePart(out, n, l.y_at, l.y, when->wYear);
    return (i16)l.length;
}

// ---------------------------------------------------------------------------
// Display

// Zero suppression over the positions up to the last zero-suppression
// position, the floating '$' and the floating leading sign. Answers where a
// leading sign now stands (-1 when it has no place left); other signs stay.
static int pic_SuppressZeros(const PicField* f, const PicExpansion* e, char* o)
{
    int zs = e->zero_suppress;
    int len = e->length;
    assert(zs >= 0 && zs < len);
    char sign = 0;
    int stop = -1;
    bool passed_decimal = false;
    bool dollar = false;
    for (int i = 0; i <= zs; ++i) {
        if (e->text[i] == '$') dollar = true;
        bool input = pic_IsInputChar(e->text[i], f->data_type) != 0;
        if (input && pic_IsNonZeroDigit(o[i])) {
            stop = i;
            break;
        }
        if (!input) {
            if (o[i] == '+' || o[i] == '-') sign = o[i];
            if (i == e->decimal) passed_decimal = true;
            o[i] = ' ';
        } else if (o[i] == '0') {
            o[i] = ' ';
        }
    }
    for (int i = zs + 1; i < len && !dollar; ++i) dollar = e->text[i] == '$';

    // The first kept character: the digit that stopped the scan, or the
    // decimal point that is put back in front of it; after a full scan the
    // next digit or decimal point, if any.
    int first = -1;
    if (stop >= 0 && passed_decimal) {
        o[e->decimal] = e->text[e->decimal];
        for (int j = e->decimal + 1; j < stop; ++j)
            o[j] = pic_IsInputChar(e->text[j], f->data_type) ? '0' : e->text[j];
        first = e->decimal;
    } else if (stop >= 0) {
        first = stop;
    } else {
        for (int j = zs + 1; j < len && first < 0; ++j)
            if (pic_IsInputChar(e->text[j], f->data_type) || j == e->decimal) first = j;
    }
    if (first < 0) return -1;
    if (dollar && first > 0) o[--first] = '$';
    if (e->sign == 0 && sign != 0 && first > 0) {
        o[first - 1] = sign;
        return first - 1;
    }
    return e->sign == 0 ? -1 : e->sign;
}

i16 pic_FormatForDisplay(const PicField* f, const char* value, i16 value_length, char source, char* out,
                         i16 out_capacity)
{
    assert(f != nullptr);
    if (out == nullptr || out_capacity < 0) out_capacity = 0;
    if (value == nullptr || value_length < 0) value_length = 0;
    if (out_capacity > 0) memset(out, ' ', (size_t)out_capacity);
    bool from_program = source == 'p';

    char buffer[PIC_SIGN_MOVE_MAX];
    i16 picture_length = 0;
    const char* picture = pic_EffectivePicture(f, buffer, &picture_length);
    if (ut_TrimmedLength(picture, picture_length) == 0 || (f->format_numerics == 'n' && from_program) ||
        pic_IsMultiLine(f) || f->kind == 'i') {
        i16 n = value_length < out_capacity ? value_length : out_capacity;
        if (from_program)
            pic_OemToAnsi(n, value, out);
        else if (n > 0)
            memcpy(out, value, (size_t)n);
        return n;
    }

    PicExpansion e;
    pic_ExpandRepeats(f, picture, picture_length, &e);
    i16 shown = e.length < out_capacity ? e.length : out_capacity;
    bool numeric = pic_IsNumeric(f), date = pic_IsDate(f);
    if ((numeric || date) && (value_length == 0 || value[0] == ' ') && pic_NoNumericInit(f)) return shown;

    if ((f->program_data_flags & PIC_PDF_LENGTH_GIVEN) == 0 && value_length > e.input_count)
        value_length = e.input_count;
    std::vector<char> v((size_t)value_length);
    if (from_program)
        pic_OemToAnsi(value_length, value, v.data());
    else if (value_length > 0)
        memcpy(v.data(), value, (size_t)value_length);
    int vlen = value_length;

    // The sign: in the last digit (that digit lowered by 16), or in a
    // separate last byte under ?SGN.
    bool negative = false;
    if (e.sign >= 0 && vlen > 0) {
        if (!cfg_GetSeparateSignFlag() || vlen < e.input_count) {
            if ((u8)v[vlen - 1] < '0') {
                negative = true;
                v[vlen - 1] = (char)(v[vlen - 1] + 16);
            }
        } else {
            if (v[vlen - 1] == '-') negative = true;
            --vlen;
        }
    }

    char o[PIC_MAX];
    memcpy(o, e.text, (size_t)e.length);
    char fill = pic_FillChar(f);
    i16 date_map[PIC_MAX];
    if (date) pic_DateMap(e.text, e.length, f->date_format, date_map);
    bool numeric_picture = pic_IsNumericPicture(f, &e);
    bool right_to_left = f->justify == 'r' || f->justify == 's' || (numeric_picture && f->special_format != 'y');

    int skip = 0;  // input positions from the right that only get the fill
    if (right_to_left) {
        if (numeric_picture && e.sign < 0 && vlen > 0 && (u8)v[vlen - 1] < '0') v[vlen - 1] = (char)(v[vlen - 1] + 16);
        if (from_program && (f->program_data_flags & PIC_PDF_DECIMALS_GIVEN) != 0) {
            int places = pic_DecimalPlaces(&e, f->data_type);
            if (places < f->decimals) {
                vlen -= f->decimals - places;
                if (vlen < 0) vlen = 0;
            } else {
                skip = places - f->decimals;
            }
        }
    }
    int next = right_to_left ? vlen - 1 : 0;  // the value character for the next input position
    for (int step = 0; step < e.length; ++step) {
        int i = right_to_left ? e.length - 1 - step : step;
        if (!pic_IsInputChar(e.text[i], f->data_type)) continue;
        char c = ' ';
        if (date && date_map[i] >= 0) {
            if (date_map[i] < vlen) c = v[(size_t)date_map[i]];
        } else if (skip > 0) {
            --skip;
        } else if (right_to_left) {
            if (next >= 0) c = v[(size_t)next--];
        } else if (next < vlen) {
            c = v[(size_t)next++];
        }
        o[i] = c == ' ' ? fill : c;
    }

    // A value without a digit 1-9 is zero: never negative.
    bool any_digit = false;
    for (int i = 0; i < e.length && !any_digit; ++i)
        any_digit = pic_IsInputChar(e.text[i], f->data_type) && pic_IsNonZeroDigit(o[i]);
    if (!any_digit) negative = false;

    int sign_at = e.sign;
    if (e.zero_suppress >= 0) sign_at = pic_SuppressZeros(f, &e, o);
    if (sign_at >= 0) {
        char picture_sign = e.text[e.sign];
        if (picture_sign == '+' || picture_sign == '-') {
            if (negative)
                o[sign_at] = '-';
            else if (picture_sign == '-')
                o[sign_at] = ' ';
            else
                o[sign_at] = '+';
        } else if (!negative && sign_at + 1 < e.length) {
            o[sign_at] = o[sign_at + 1] = ' ';  // CR or DB
        }
    }

    if ((numeric || date) && f->blank_if_zero == 'y') {
        bool nonzero = false;
        for (int i = 0; i < e.length && !nonzero; ++i) nonzero = pic_IsNonZeroDigit(o[i]);
        if (!nonzero) memset(o, ' ', (size_t)e.length);
    }

    if (numeric) {
        char decimal = cfg_GetDecimalChar(), thousands = cfg_GetThousandsChar();
        if (decimal != '.' || thousands != ',') {
            for (int i = 0; i < e.length; ++i) {
                if (o[i] == ',')
                    o[i] = thousands;
                else if (o[i] == '.')
                    o[i] = decimal;
            }
        }
        if (f->justify == 'l') pic_JustifyLeft(o, e.length);
    }
    memcpy(out, o, (size_t)shown);
    return shown;
}

// ---------------------------------------------------------------------------
// Conversion to program form

// The program length: data_length when storing with the length given, else
// the picture's input count.
static int pic_ProgramLength(const PicField* f, const PicExpansion* e, char mode)
{
    if (mode == 'p' && (f->program_data_flags & PIC_PDF_LENGTH_GIVEN) != 0)
        return f->data_length > 0 ? f->data_length : 0;
    return e->input_count;
}

// Expands the field's picture, or stands in the input length in 'X' with no
// positions when the field has none.
static void pic_ConversionPicture(const PicField* f, PicExpansion* e)
{
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 n = 0;
    const char* p = pic_EffectivePicture(f, buffer, &n);
    if (ut_TrimmedLength(p, n) > 0) {
        pic_ExpandRepeats(f, p, n, e);
        return;
    }
    i16 length = pic_InputLength(f);
    if (length > PIC_MAX) length = PIC_MAX;
    memset(e->text, 'X', (size_t)length);
    e->length = e->input_count = length;
    e->zero_suppress = e->sign = e->decimal = -1;
}

// Numeric field, numeric picture: the typed number into digits laid out
// around the program value's decimal position. Answers 0 or an error.
static int pic_ConvertNumber(const PicField* f, const PicExpansion* e, const char* t, char mode, char* p, int length)
{
    bool validating = mode == 'v';
    bool separate_sign = e->sign >= 0 && cfg_GetSeparateSignFlag();
    int digits = length - (separate_sign ? 1 : 0);
    if (digits < 0) digits = 0;
    int places = pic_DecimalPlaces(e, f->data_type);
    if (mode == 'p' && (f->program_data_flags & PIC_PDF_DECIMALS_GIVEN) != 0) places = f->decimals;
    if (places > digits) places = digits;
    int integer_places = digits - places;
    char decimal = cfg_GetDecimalChar(), thousands = cfg_GetThousandsChar();

    int n = e->length;
    int from = 0, to = n;  // the span of the text that is read
    int typed_decimal = -1;
    for (int i = 0; i < n && typed_decimal < 0; ++i)
        if (t[i] == decimal) typed_decimal = i;
    bool assumed = false;
    if (typed_decimal < 0 && f->assume_decimal == 'y' && places > 0) {
        while (from < n && t[from] == ' ') ++from;
        while (to > from && t[to - 1] == ' ') --to;
        if (from == 0 && to == n && n > 0) {
            // No room for the decimal character the text would get.
            if (validating) return PIC_ERR_TOO_LONG;
            ++from;
        }
        assumed = true;
    }

    std::string integer, fraction;
    bool negative = false;
    for (int i = from; i < to; ++i) {
        char c = t[i];
        if (c == ' ') continue;
        if (pic_IsDigit(c)) {
            (i > typed_decimal && typed_decimal >= 0 ? fraction : integer) += c;
            continue;
        }
        bool allowed;
        if (c == decimal)
            allowed = e->decimal >= 0 && i == typed_decimal;  // a second one is no number
        else if (c == thousands)
            allowed = true;
        else if (c == '+' || c == '-')
            allowed = e->sign >= 0;
        else if (c == 'Z' || c == 'z')
            allowed = false;
        else
            allowed = memchr(e->text, c, (size_t)n) != nullptr;
        if (!allowed) {
            if (validating) return PIC_ERR_NOT_NUMERIC;
            continue;
        }
        if (e->sign >= 0 && (c == '-' || c == 'C' || c == 'D')) negative = true;
    }
    if (assumed) {
        // The last `places` digits typed are the fraction.
        size_t split = integer.size() > (size_t)places ? integer.size() - (size_t)places : 0;
        fraction = std::string((size_t)places - (integer.size() - split), '0') + integer.substr(split);
        integer.resize(split);
    }
    size_t zeros = 0;  // leading zeros carry no value and never overflow
    while (zeros < integer.size() && integer[zeros] == '0') ++zeros;
    if (validating && (integer.size() - zeros > (size_t)integer_places || fraction.size() > (size_t)places))
        return PIC_ERR_TOO_LONG;

    memset(p, '0', (size_t)digits);
    for (int k = 0; k < integer_places && k < (int)integer.size(); ++k)
        p[integer_places - 1 - k] = integer[integer.size() - 1 - (size_t)k];
    for (int k = 0; k < places && k < (int)fraction.size(); ++k) p[integer_places + k] = fraction[(size_t)k];

    bool nonzero = false;
    for (int k = 0; k < digits && !nonzero; ++k) nonzero = pic_IsNonZeroDigit(p[k]);
    if (!nonzero) negative = false;
    if (separate_sign)
        p[digits] = negative ? '-' : '+';
    else if (negative && digits > 0)
        p[digits - 1] = (char)(p[digits - 1] - 16);
    return 0;
}

// Every other field, position by position. Answers 0 or an error.
static int pic_ConvertPositions(const PicField* f, const PicExpansion* e, const char* t, char mode, char* p, int length)
{
    bool validating = mode == 'v';
    bool numeric = pic_IsNumeric(f), date = pic_IsDate(f);
    char fill = pic_FillChar(f);
    memset(p, fill, (size_t)length);
    i16 date_map[PIC_MAX];
    if (date) {
        pic_DateMap(e->text, e->length, f->date_format, date_map);
        DateLayout l = pic_Layout(e->text, e->length, f->date_format);
        if (l.slash1 >= 0 && l.slash1 < length) p[l.slash1] = '/';
        if (l.slash2 >= 0 && l.slash2 < length) p[l.slash2] = '/';
    }
    char decimal = cfg_GetDecimalChar();
    bool decimal_passes = (cfg_GetDecFlags() & PIC_DEC_DECIMAL_IN_DIGITS) != 0;
    int next = 0;
    for (int i = 0; i < e->length; ++i) {
        char pc = e->text[i], c = t[i];
        if (!pic_IsInputChar(pc, f->data_type)) {
            if (date && c != ' ' && c != pc && validating) return PIC_ERR_NOT_A_DATE;
            if (date && f->date_format == '/') ++next;  // literal positions count there
            continue;
        }
        int at = date && date_map[i] >= 0 ? date_map[i] : next++;
        if (validating && c != ' ') {
            char upper = (char)ut_ToUpperAscii(pc);
            if (upper == 'A' && !(ut_ToUpperAscii(c) >= 'A' && ut_ToUpperAscii(c) <= 'Z')) return PIC_ERR_NOT_ALPHABETIC;
            if ((upper == '9' || numeric || date) && !pic_IsDigit(c) && !(numeric && c == decimal && decimal_passes))
                return date ? PIC_ERR_NOT_A_DATE : PIC_ERR_NOT_NUMERIC;
        }
        if (at < length) p[at] = c == ' ' ? fill : c;
    }

    // A two-digit year typed into a four-digit year takes its century from
    // the pivot.
    bool empty = true;  // every date digit '0'
    if (date)
        for (int i = 0; i < e->length && empty; ++i)
            empty = date_map[i] < 0 || date_map[i] >= length || p[date_map[i]] == '0';
    if (date && !empty && pic_CountDateLetters(e->text, e->length, 'Y') == 4 && cfg_GetCenturyPivot() >= 0) {
        int typed = 0, yy = 0;
        for (int i = 0; i < e->length; ++i)
            if (pic_DateLetter(e->text[i]) == 'Y' && pic_IsDigit(t[i])) {
                ++typed;
                yy = yy * 10 + (t[i] - '0');
            }
        if (typed < 3) {
            int year = pic_ExpandYear((i16)yy);
            for (int i = e->length - 1; i >= 0; --i)
                if (pic_DateLetter(e->text[i]) == 'Y' && date_map[i] < length) {
                    p[date_map[i]] = (char)('0' + year % 10);
                    year /= 10;
                }
        }
    }
    if (validating && date && pic_CheckDate(e->text, e->length, f->date_format, p, (i16)length) != 0)
        return PIC_ERR_NOT_A_DATE;
    return 0;
}

i16 pic_ConvertValue(const PicField* f, const char* text, i16 text_length, char mode, char* out,
                     i16 out_capacity)
{
    assert(f != nullptr);
    PicExpansion e;
    pic_ConversionPicture(f, &e);
    int length = pic_ProgramLength(f, &e, mode);
    if (text == nullptr) return out == nullptr ? (i16)length : pic_PictureClause(f, out, out_capacity);
    if (out == nullptr) return (i16)length;
    if (out_capacity < 0) out_capacity = 0;
    if (text_length < 0) text_length = 0;

    // The text as long as the picture; what the caller did not give is blank.
    char t[PIC_MAX];
    int given = text_length < e.length ? text_length : e.length;
    memset(t, ' ', sizeof t);
    if (mode == 'p')
        pic_AnsiToOem(given, text, t);
    else
        memcpy(t, text, (size_t)given);

    std::vector<char> p((size_t)length + 1);
    int result = 0;
    bool numeric = pic_IsNumeric(f), date = pic_IsDate(f);
    if ((numeric || date) && pic_NoNumericInit(f) && ut_IsAllChar(t, e.length, ' ') == 0)
        memset(p.data(), ' ', (size_t)length);
    else if (pic_IsNumericPicture(f, &e) && f->special_format != 'y')
        result = pic_ConvertNumber(f, &e, t, mode, p.data(), length);
    else
        result = pic_ConvertPositions(f, &e, t, mode, p.data(), length);
    if (result != 0) return (i16)result;
    memcpy(out, p.data(), (size_t)(length < out_capacity ? length : out_capacity));
    return (i16)length;
}

// ---------------------------------------------------------------------------
// PICTURE clause

// Appends n in at least `width` digits.
static void pic_PutNumber(char* clause, int* at, int n, int width)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count < width) digits[count++] = '0';
    while (count > 0) clause[(*at)++] = digits[--count];
}

i16 pic_PictureClause(const PicField* f, char* out, i16 out_capacity)
{
    assert(f != nullptr);
    PicExpansion e;
    pic_ConversionPicture(f, &e);
    int length = pic_ProgramLength(f, &e, 'p');
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 n = 0;
    const char* picture = pic_EffectivePicture(f, buffer, &n);

    char clause[PIC_CLAUSE_MAX];
    int at = 0;
    if (pic_IsNumeric(f) && ut_TrimmedLength(picture, n) > 0 && f->format_numerics != 'n') {
        bool sign = e.sign >= 0;
        int digits = length - (sign && cfg_GetSeparateSignFlag() ? 1 : 0);
        if (digits < 0) digits = 0;
        int places = pic_DecimalPlaces(&e, f->data_type);
        if ((f->program_data_flags & PIC_PDF_DECIMALS_GIVEN) != 0) places = f->decimals;
        if (places > digits) places = digits;
        if (sign) clause[at++] = 'S';
        if (places == 0) {
            clause[at++] = '9', clause[at++] = '(';
            pic_PutNumber(clause, &at, digits, 3);
            clause[at++] = ')';
        } else {
            if (digits > places) {
                clause[at++] = '9', clause[at++] = '(';
                pic_PutNumber(clause, &at, digits - places, 2);
                clause[at++] = ')';
            }
            clause[at++] = 'V', clause[at++] = '9', clause[at++] = '(';
            pic_PutNumber(clause, &at, places, 2);
            clause[at++] = ')';
        }
    } else {
        bool digits_only = pic_IsDate(f) && f->format_numerics != 'n' && f->date_format != '/';
        clause[at++] = digits_only ? '9' : 'X';
        clause[at++] = '(';
        pic_PutNumber(clause, &at, length, 5);
        clause[at++] = ')';
    }
    assert(at <= PIC_CLAUSE_MAX);
    if (out == nullptr || out_capacity < 0) out_capacity = 0;
    memcpy(out, clause, (size_t)(at < out_capacity ? at : out_capacity));
    return (i16)at;
}

// ---------------------------------------------------------------------------
// Editor helpers

i16 pic_DecimalJumpPosition(const PicField* f, const char* text, i16 text_length, char key)
{
    if (!pic_IsNumeric(f) || key != cfg_GetDecimalChar() || (cfg_GetDecFlags() & PIC_DEC_NO_JUMP) != 0) return -1;
    if (text != nullptr)
        for (i16 i = 0; i < text_length; ++i)
            if (text[i] == key) return i;
    PicExpansion e;
    pic_ExpandField(f, &e);
    return e.decimal;
}

i16 pic_FractionComplete(const PicField* f, const char* text, i16 text_length, i16 caret)
{
    if (!pic_IsNumeric(f) || (cfg_GetDecFlags() & PIC_DEC_FRACTION_SKIP) == 0 || text == nullptr) return 0;
    PicExpansion e;
    pic_ExpandField(f, &e);
    if (e.decimal < 0) return 0;
    char decimal = cfg_GetDecimalChar();
    for (i16 i = 0; i < text_length; ++i)
        if (text[i] == decimal) return caret - i - 1 >= pic_DecimalPlaces(&e, f->data_type) ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Justification and case

// The non-blank span [*first, *last] of the text; false when it is all blank.
static bool pic_Span(const char* text, i16 n, int* first, int* last)
{
    if (text == nullptr || n <= 0) return false;
    int a = 0, b = n - 1;
    while (a < n && text[a] == ' ') ++a;
    if (a == n) return false;
    while (text[b] == ' ') --b;
    *first = a, *last = b;
    return true;
}

// Moves the span [first, last] to start at `to`, blanks around it.
static void pic_MoveSpan(char* text, i16 n, int first, int last, int to)
{
    int width = last - first + 1;
    assert(to >= 0 && to + width <= n);
    memmove(text + to, text + first, (size_t)width);
    memset(text, ' ', (size_t)to);
    memset(text + to + width, ' ', (size_t)(n - to - width));
}

void pic_JustifyLeft(char* text, i16 n)
{
    int a, b;
    if (pic_Span(text, n, &a, &b)) pic_MoveSpan(text, n, a, b, 0);
}

void pic_JustifyRight(char* text, i16 n)
{
    int a, b;
    if (pic_Span(text, n, &a, &b)) pic_MoveSpan(text, n, a, b, n - (b - a + 1));
}

void pic_JustifyCentre(char* text, i16 n)
{
    int a, b;
    if (pic_Span(text, n, &a, &b)) pic_MoveSpan(text, n, a, b, (n - (b - a + 1)) / 2);
}

void pic_UpperCase(char* text, i16 n)
{
    if (text != nullptr && n > 0) CharUpperBuffA(text, (DWORD)n);
}

void pic_LowerCase(char* text, i16 n)
{
    if (text != nullptr && n > 0) CharLowerBuffA(text, (DWORD)n);
}

void pic_UpperFirst(char* text, i16 n)
{
    int a, b;
    if (pic_Span(text, n, &a, &b)) CharUpperBuffA(text + a, 1);
}
