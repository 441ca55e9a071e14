// Picture formats and value editing.
//
// A field's value has two forms: the program form in the caller's data
// record (digits without editing characters, a negative number carrying its
// sign in its last digit or in a separate sign byte, OEM code page, dates in
// the panel's program date layout) and the screen form that the user sees
// and types (edited through the field's picture, ANSI code page). This file
// expands pictures, formats program values for display, converts typed text
// back into program form (reporting what is wrong with it when validating),
// writes the COBOL PICTURE clause of a field, handles dates with their
// century window and converts text between the OEM and ANSI code pages.
//
// Nothing here reads a field record: the caller describes the field in a
// PicField (pic_FieldFromParts fills one from the record's parts). Every
// length that comes in is untrusted: a negative length means nothing, and no
// function reads or writes past the lengths it is given.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

enum {
    PIC_MAX = 500,            // characters of an expanded picture at most
    PIC_SIGN_MOVE_MAX = 100,  // numeric pictures longer than this keep their sign where it is
    PIC_CLAUSE_MAX = 24,      // characters of a PICTURE clause at most
};

// Error answers of pic_ConvertValue and pic_CheckDate; each is the negative
// number of its input-error message.
enum {
    PIC_ERR_NOT_NUMERIC = -1,
    PIC_ERR_NOT_ALPHABETIC = -5,
    PIC_ERR_TOO_LONG = -6,
    PIC_ERR_NOT_A_DATE = -7,
};

// Flag values of a field's program_data_flags (character part +73).
enum {
    PIC_PDF_OFFSET_GIVEN = 0x01,
    PIC_PDF_LENGTH_GIVEN = 0x02,    // data_length is the program length
    PIC_PDF_NUMBER_GIVEN = 0x04,
    PIC_PDF_DECIMALS_GIVEN = 0x08,  // decimals is the program value's decimal places
};

// Flag values of ?DEC (cfg_GetDecFlags) read here.
enum {
    PIC_DEC_COMMA = 0x01,             // decimal comma, thousands point
    PIC_DEC_NO_JUMP = 0x02,           // the decimal key does not jump to the decimal point
    PIC_DEC_FRACTION_SKIP = 0x08,     // a full fraction ends the field like a full text
    PIC_DEC_DECIMAL_IN_DIGITS = 0x40, // the decimal character passes in digit-only positions
};

// Flag values of the ?IBM conversion mode (cfg_GetCharConversionMode).
enum {
    PIC_IBM_TABLES = 0x01,      // convert through the code-page tables
    PIC_IBM_CLEAN_NULS = 0x04,  // without the tables: NUL and 0x19 bytes become blanks
    PIC_IBM_OFF = 0x08,         // no conversion at all (added inside the editor)
};

// What a picture reads of a field and its panel. Letters that are 0 or blank
// are not set. format may be null when format_length is 0.
struct PicField {
    const char* format;      // text 1, the picture as stored
    i16 format_length;
    i16 display_length;      // numeric part +26; -1 the expanded picture's length
    i16 data_length;         // numeric part +28
    i16 item_length;         // numeric part +30
    u8 decimals;             // character part +32
    char data_type;          // +30: 'n' numeric, 'd' date
    char kind;               // +69 control type letter
    char usage_option;       // +65
    char special_format;     // +61
    char justify;            // +58
    char fill_char;          // +59
    char blank_if_zero;      // +68
    char init_numeric;       // +37
    u8 program_data_flags;   // +73, PIC_PDF_*
    // Letters of the panel's header attributes.
    char assume_decimal;     // +23, 'y' set
    char format_numerics;    // +24
    char init_numerics;      // +26
    char date_format;        // +39: 'd' DMY, 'm' MDY, '/' MM/DD/YYYY, else YMD
};

// An expanded picture. Positions are 0-based; -1 when absent.
struct PicExpansion {
    char text[PIC_MAX];
    i16 length;
    i16 zero_suppress;  // last 'Z', 'z' or '$'
    i16 sign;           // 0 leading, last trailing, the 'C'/'D' of CR/DB
    i16 decimal;        // the last '.'
    i16 input_count;    // the program length the picture gives
};

// Fills *out from a field record's numeric part (44 to 52 bytes), its
// character part (74 bytes), its Format text and the panel's header
// attributes (at least 40 bytes). Parts shorter than the layout read as 0
// where they end; null parts read as 0 throughout. Answers 0.
i16 pic_FieldFromParts(const u8* numeric, i16 numeric_length, const u8* character, i16 character_length,
                       const char* format, i16 format_length, const u8* attributes, i16 attributes_length,
                       PicField* out);

// The fill character of the displayed value: fill_char when set, else '0'
// for numeric and date fields, else a blank.
char pic_FillChar(const PicField* f);

// 1 when the picture character c is an input position: 'X', 'A', '9', 'Z',
// '$' in either case, and 'M', 'D', 'Y' in either case in date fields
// (data_type 'd'); else 0.
i16 pic_IsInputChar(char c, char data_type);

// The characters a field accepts: item_length for list and combo boxes,
// else display_length.
i16 pic_InputLength(const PicField* f);

// The picture that formats the field's values. Date fields: the date
// picture of ?DTE (cfg_GetDatePictureFor), else the Format. Numeric fields
// under ?NUM '1' whose Format is at most PIC_SIGN_MOVE_MAX characters: the
// Format with a trailing '+'/'-' moved to the front (negative numbers signed
// in front) or a leading one moved to the end (signed behind), written into
// buffer (PIC_SIGN_MOVE_MAX bytes). Otherwise the Format. The length goes to
// *length_out; the answer is null when there is no picture.
const char* pic_EffectivePicture(const PicField* f, char* buffer, i16* length_out);

// Expands the repeat counts of picture (length characters, trailing blanks
// ignored): c(n) is c n times in all. A count with no digits, of 0, or
// without its ')' is no count: its characters are literals; counts above
// PIC_MAX count as PIC_MAX. When the result would pass PIC_MAX characters it
// stops before that character or repeat, with its length as the input count
// and no positions. special_format 'y' takes the picture as it stands. The
// positions are found for numeric fields without special_format 'y'. The
// input count is the number of input positions; the expanded length for
// multi-line entry styles and for date fields on '/' panels; one less for a
// numeric picture whose first or second character is '$'; one more with a
// sign position and ?SGN. Answers out->length.
i16 pic_ExpandRepeats(const PicField* f, const char* picture, i16 length, PicExpansion* out);

// The screen form of value (value_length bytes; source 'p': program form,
// OEM, converted to ANSI) through the field's effective picture, written
// over out_capacity blanks of out. Answers the screen form's length (cut to
// out_capacity). A zero value is never shown with a minus sign, CR or DB.
i16 pic_FormatForDisplay(const PicField* f, const char* value, i16 value_length, char source, char* out,
                         i16 out_capacity);

// Converts typed text (text_length characters; missing ones count as
// blanks) into program form. Mode 'p' stores: the text goes from ANSI to
// OEM first and the PIC_PDF_LENGTH_GIVEN / PIC_PDF_DECIMALS_GIVEN flags are
// honoured; mode 'v' validates and answers PIC_ERR_* on the first fault;
// other modes convert leniently. Writes at most out_capacity bytes and
// answers the program length (which may be more). With a null out it only
// answers the program length; with a null text it writes the PICTURE clause
// into out instead (pic_PictureClause).
i16 pic_ConvertValue(const PicField* f, const char* text, i16 text_length, char mode, char* out,
                     i16 out_capacity);

// The COBOL PICTURE clause of the field's program value: "S9(03)V9(02)" and
// the like for numeric fields, "X(00030)" (or '9' for date fields) for the
// rest. Writes at most out_capacity characters, answers the clause's length.
i16 pic_PictureClause(const PicField* f, char* out, i16 out_capacity);

// Number of 'M', 'D' or 'Y' (letter in either case) in the picture.
i16 pic_CountDateLetters(const char* picture, i16 length, char letter);

// The program position of the date letter at picture position `position`
// in the layout of date_format; -1 when that position holds no date letter.
i16 pic_DateProgramPosition(const char* picture, i16 length, i16 position, char date_format);

// The length of a program date of the picture in the layout of date_format.
i16 pic_DateProgramLength(const char* picture, i16 length, char date_format);

// 0 when the program date (value_length bytes; missing ones read as '0') is
// a real date of the picture, or empty (all zero); else PIC_ERR_NOT_A_DATE.
// February has 29 days in leap years of the Gregorian calendar when the
// year's century is known (four year digits, or two with ?CEN set), in
// every fourth year otherwise, and always when the picture has no year.
// With four year digits and ?CEN set the year must lie in 1900 to 2199.
i16 pic_CheckDate(const char* picture, i16 length, char date_format, const char* value, i16 value_length);

// The century (19 or 20) of a two-digit year under ?CEN: 20 below the
// pivot, else 19; -1 when ?CEN is not set.
i16 pic_GetCentury(i16 yy);

// The four-digit year of a two-digit year under ?CEN; yy itself when ?CEN
// is not set.
i16 pic_ExpandYear(i16 yy);

// Today's date (or `when` when not null) as a program date of the picture:
// month, day and year (its last Y-count digits) at their program positions,
// the separators of the '/' layout between. Writes at most out_capacity
// bytes and answers the program date's length.
i16 pic_TodayForPicture(const char* picture, i16 length, char date_format, char* out, i16 out_capacity,
                        const SYSTEMTIME* when);

// For the entry-field editor: when key is the decimal character, the field
// numeric and ?DEC without PIC_DEC_NO_JUMP, the position of the decimal
// character in text (the picture's decimal point when the text has none);
// else -1.
i16 pic_DecimalJumpPosition(const PicField* f, const char* text, i16 text_length, char key);

// For the entry-field editor: 1 when ?DEC has PIC_DEC_FRACTION_SKIP, the
// field is numeric and the caret (0-based) has passed as many places after
// the text's decimal character as the picture has decimal places; else 0.
i16 pic_FractionComplete(const PicField* f, const char* text, i16 text_length, i16 caret);

// In-place justification of n characters: the non-blank span moves to the
// left, to the right or to the middle (one blank more on the right when the
// blanks do not divide evenly).
void pic_JustifyLeft(char* text, i16 n);
void pic_JustifyRight(char* text, i16 n);
void pic_JustifyCentre(char* text, i16 n);

// In-place case changes of n ANSI characters: all upper case, all lower
// case, or the first non-blank character upper case.
void pic_UpperCase(char* text, i16 n);
void pic_LowerCase(char* text, i16 n);
void pic_UpperFirst(char* text, i16 n);

// Copies length bytes from source to destination (the same buffer converts
// in place), from OEM to ANSI as ?IBM asks: PIC_IBM_OFF a plain copy;
// PIC_IBM_TABLES 0x80-0xFF through the OEM-to-ANSI table (the ?EUR code
// becomes 0x80), 0x00-0x1F through the control table; PIC_IBM_CLEAN_NULS
// NUL bytes become blanks unless the text begins with one, 0x19 bytes after
// the first position become blanks; otherwise a plain copy. Answers the
// bytes written (0 for a negative length or a null pointer).
i32 pic_OemToAnsi(i32 length, const void* source, void* destination);

// As pic_OemToAnsi from ANSI to OEM: with PIC_IBM_TABLES (and not
// PIC_IBM_OFF) 0xA0-0xFF go through the ANSI-to-OEM table and 0x80 becomes
// the ?EUR code when one is set; every other byte, and every byte in the
// other modes, is copied.
i32 pic_AnsiToOem(i32 length, const void* source, void* destination);

// One code through the tables, whatever ?IBM says.
u8 pic_OemToAnsiChar(u8 code);
u8 pic_AnsiToOemChar(u8 code);
