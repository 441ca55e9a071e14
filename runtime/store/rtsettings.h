// Runtime settings in typed form, the language number, the date picture of
// date fields and the input-error messages with their title.
//
// The hot paths of field display and input editing read their settings here
// instead of searching the settings sources each time. Every value is read on
// its first use: the batch of settings that cfg_ReadRuntimeSettings reads
// together is read by whichever getter of it comes first, so a program that
// never opens a window still sees its settings. Most values then stay for
// the life of the process; ?TMO, ?FON and ?STR are read again after each new
// settings text (cfg_ResetCachedSettings).
#pragma once

#include "runtime/base/base.h"

enum {
    CFG_INPUT_ERRORS = 10,       // input-error messages 1 to 10
    CFG_INPUT_ERROR_MAX = 60,    // characters of one message at most
    CFG_INPUT_TITLE_MAX = 63,    // characters of the title at most
    CFG_FONT_OPTIONS = 20,       // option characters of ?FON
    CFG_MEASURE_SAMPLE_MAX = 20, // characters of the measuring sample at most
};

// Reads the batch ?DEC, ?SGN, ?IBM, ?CEN, ?OIC, ?HID, ?GRI, ?IGI, ?EUR, ?NOJ,
// ?TBF, ?CCO, ?NUM, ?VST, ?CUS when it has not been read yet; later calls do
// nothing. ?NUM '1' takes the decimal and thousands characters from the
// user's locale when the locale can be read; ?VST '1' switches visual styles
// on. Answers 0.
i16 cfg_ReadRuntimeSettings();

// The decimal point of numeric fields: '.', ',' with ?DEC flag 1, or the
// locale's with ?NUM '1'.
char cfg_GetDecimalChar();

// The thousands separator: ',', '.' with ?DEC flag 1, or the locale's with
// ?NUM '1'.
char cfg_GetThousandsChar();

// The sign position of the user's negative numbers when ?NUM is '1' and the
// locale could be read: 1 sign in front, 2 sign behind; 0 otherwise.
i16 cfg_GetNumSignPosition();

// The number of ?DEC (0 when absent): flag 1 decimal comma, 2 and 8 the
// decimal checks, 4 numeric beep, 0x10 and 0x20 the one-field converse.
i16 cfg_GetDecFlags();

// ?DEC flag 4 (a non-numeric input only beeps), 0x10 and 0x20, each as the
// masked value (0 when clear).
i16 cfg_GetNumericErrorBeep();
i16 cfg_GetDecFlag10();
i16 cfg_GetDecFlag20();

// 1 when ?SGN begins with '1': signed numeric items have a separate sign.
i16 cfg_GetSeparateSignFlag();

// The number of ?IBM, the OEM/ANSI conversion of field data; inside the
// editor a value other than 0 also carries flag 8 (conversion off).
i16 cfg_GetCharConversionMode();

// The number of ?CEN when its value begins with a digit, else -2 (not set).
i16 cfg_GetCenturyPivot();

// 1 when ?OIC, ?HID, ?GRI, ?IGI, ?TBF respectively begins with '1', else 0.
i16 cfg_GetOicFlag();
i16 cfg_GetHidFlag();
i16 cfg_GetGriFlag();
i16 cfg_GetIgiFlag();
i16 cfg_GetTbfFlag();

// The OEM code of the euro sign: the number of ?EUR when it is 128 to 255,
// else 0 (none).
u8 cfg_GetEuroCode();

// The number of ?NOJ as a byte; always 0 inside the editor.
i16 cfg_GetNojValue();

// The number of ?CCO as a byte.
i16 cfg_GetCcoValue();

// The number of ?CUS.
i16 cfg_GetCusValue();

// 1 when ?VST began with '1' when the batch was read, else 0.
i16 cfg_GetVisualStylesFlag();

// The converse time-out in minutes (?TMO), 0 when absent; always 0 inside
// the editor.
i16 cfg_GetConverseTimeout();

// The numbers of ?PFK and ?OWN, 0 when absent.
i16 cfg_GetPfkValue();
i16 cfg_GetOwnValue();

// The case letter of a field: its own letter when set (neither 0 nor blank);
// otherwise the first character of ?CAS lower-cased ('u', 'l', 'f'), except
// inside the editor (unless its help is suspended) and for a combo box ('o')
// in input state 'p', which get none (0). 0 also when ?CAS is absent.
char cfg_GetFieldCaseFor(char own_letter, char field_kind, char input_state);

// The case letter that the setting alone gives, for a field without a case
// letter of its own that is no combo box: cfg_GetFieldCaseFor(0, 0, 0).
// Fields do not exist yet; their callers use cfg_GetFieldCaseFor.
char cfg_GetFieldCase();

// The language number: ?LNG's number; else the position k (1-based) of the
// first two-letter code of ?LCD (one every 3 characters) equal to the first
// two characters of the environment variable VX3LANGUAGE, which also sets
// the environment variable prefix + "LNG" to k; else 0. Read once.
i16 cfg_GetLanguageNumber();

// The picture of a date field whose own picture is own_picture (own_length
// characters) and whose display length is display_length. Decided once from
// ?D<nn> (nn the language number as two digits, asked first when the number
// is not 0) or ?DTE: '1' the user's short date order ("MM/DD/YYYY" when the
// locale cannot give it), a 10-character value beginning with 'D', 'M' or 'Y'
// that value; these are global patterns. A global pattern is answered with
// the display length as *length_out (a field shorter than 10 under a pattern
// beginning with 'Y' gets the pattern from its third character), never
// longer than the pattern itself, and a negative display length answers the
// whole pattern. Anything else answers the field's own picture and length.
const char* cfg_GetDatePictureFor(const char* own_picture, i16 own_length, i16 display_length,
                                  i16* length_out);

// The date picture that the setting alone gives, for no field in particular:
// the global pattern with its whole length, or null and length 0 when date
// fields use their own pictures. Fields do not exist yet; their callers use
// cfg_GetDatePictureFor.
const char* cfg_GetDatePicture(i16* length_out);

// Points *options at the 20 option characters of ?FON (the value's first 20
// characters over twenty '0'); answers 20.
i16 cfg_GetFontOptions(const char** options);

// Points *sample at the font measuring sample (?STR cut to 20 characters, or
// "abcdeghknopqsuxyz"); answers its length. Not NUL-terminated for callers.
i16 cfg_GetMeasureSample(const char** sample);

// Marks ?TMO, ?FON and ?STR unread (a new settings text was given).
void cfg_ResetCachedSettings();

// Message n (1 to 10) of the input errors, NUL-terminated; "" for any other
// n. The first use reads the runtime settings and the message file named by
// ?MSG, once.
const char* cfg_GetInputErrorText(i16 n);

// The title of the input-error box, NUL-terminated ("Input error" unless the
// message file replaces it).
const char* cfg_GetInputErrorTitle();

// Shows input-error message n: message 1 with ?DEC flag 4 only beeps, every
// other message shows the error box with the title. Answers 0.
i16 cfg_ShowInputError(i16 n);

// Around display numerics: the character at the 1-based position is raised
// by 16 when it is below '0' (a blank becomes '0') and the answer is -1,
// else 0. A position below 1 changes nothing and answers 0.
i16 cfg_ShiftBlankToDigit(char* text, i16 position);

// Lowers the character at the 1-based position by 16 when the flag is not 0.
// Answers 0.
i16 cfg_ShiftDigitToBlank(char* text, i16 position, i16 flag);

// For tests: marks every setting of this file unread and restores the
// built-in messages and title, as at the start of the process.
void cfg_ForgetRuntimeSettings();
