// Runtime settings in typed form and the input-error messages.
#include "runtime/store/rtsettings.h"

#include <windows.h>

#include <cassert>
#include <cstdio>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fileio.h"
#include "runtime/store/prog.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"

namespace {

// The typed settings. Each group has its own read mark, so that any value
// (65535 as well) can be held without being mistaken for "unread".
struct RuntimeSettings {
    // The batch of cfg_ReadRuntimeSettings.
    bool batch_read;
    i16 dec_flags;
    char decimal_char;
    char thousands_char;
    i16 sign_position;  // locale sign position with ?NUM '1', else 0
    i16 separate_sign;
    i16 ibm_value;       // ?IBM as given, without the editor's flag 8
    i16 century_pivot;
    u8 oic_flag, hid_flag, gri_flag, igi_flag;
    u8 euro_code;
    u8 noj_flags;
    u8 tbf_flag;
    u8 cco_value;
    u8 visual_styles;
    i16 cus_value;

    // Read on first use, again after a new settings text.
    bool timeout_read;
    i16 converse_timeout;
    bool font_options_read;
    char font_options[CFG_FONT_OPTIONS];
    bool sample_read;
    char measure_sample[CFG_MEASURE_SAMPLE_MAX + 1];
    i16 sample_length;

    // Read on first use, once.
    bool pfk_read;
    i16 pfk_value;
    bool own_read;
    i16 own_flags;
    bool case_read;
    char case_letter;
    bool language_read;
    i16 language_number;
    i16 date_mode;  // -1 unread, 0 own pictures, 1 global pattern
    char date_pattern[24];
    i16 date_pattern_length;

    // The input-error messages.
    bool messages_read;
    char input_error_texts[CFG_INPUT_ERRORS][CFG_INPUT_ERROR_MAX + 1];
    char input_error_title[CFG_INPUT_TITLE_MAX + 1];
};

}  // namespace

static RuntimeSettings s_rts;
static bool s_rtsInitialised = false;

static const char* const kBuiltInMessages[CFG_INPUT_ERRORS] = {
    "Input must be numeric",
    "Invalid value entered",
    "Input is out of range",
    "Input is required",
    "Input must be alphabetic",
    "Input exceeds field size",
    "Input must be a valid date",
    "Input must not have embedded blanks",
    "Please exit active application",
    "End session",
};
static const char kBuiltInTitle[] = "Input error";
static const char kDefaultSample[] = "abcdeghknopqsuxyz";
static const char kDefaultDatePattern[] = "MM/DD/YYYY";

// Puts every value back to its initial, unread state.
static void rts_Initialise()
{
    memset(&s_rts, 0, sizeof s_rts);
    s_rts.decimal_char = '.';
    s_rts.thousands_char = ',';
    s_rts.century_pivot = -2;
    s_rts.date_mode = -1;
    for (int i = 0; i < CFG_INPUT_ERRORS; ++i) {
        static_assert(sizeof s_rts.input_error_texts[0] == CFG_INPUT_ERROR_MAX + 1);
        assert(strlen(kBuiltInMessages[i]) <= CFG_INPUT_ERROR_MAX);
        strcpy(s_rts.input_error_texts[i], kBuiltInMessages[i]);
    }
    strcpy(s_rts.input_error_title, kBuiltInTitle);
    s_rtsInitialised = true;
}

static RuntimeSettings& rts()
{
    if (!s_rtsInitialised) rts_Initialise();
    return s_rts;
}

// Copies the value of setting `key` ("?XXX") into `out` (CFG_VALUE_MAX + 1
// bytes), so that further lookups cannot overwrite it. Answers its length,
// or -1 when no source has the key (an empty value counts as absent).
static i16 rts_Fetch(const char* key, char* out)
{
    const char* value = cfg_GetSetting(key);
    out[0] = 0;
    if (value == nullptr || value[0] == 0) return -1;
    size_t n = strnlen(value, CFG_VALUE_MAX);
    memcpy(out, value, n);
    out[n] = 0;
    return (i16)n;
}

// The decimal digits of the setting as a number; 0 when absent.
static i16 rts_Number(const char* key)
{
    char value[CFG_VALUE_MAX + 1];
    i16 n = rts_Fetch(key, value);
    return n < 0 ? 0 : ut_DigitsToU16(value, n);
}

// 1 when the setting's value begins with '1', else 0.
static u8 rts_BeginsWithOne(const char* key)
{
    char value[CFG_VALUE_MAX + 1];
    return rts_Fetch(key, value) > 0 && value[0] == '1' ? 1 : 0;
}

static void rts_EnsureBatch()
{
    if (!rts().batch_read) cfg_ReadRuntimeSettings();
}

i16 cfg_ReadRuntimeSettings()
{
    RuntimeSettings& r = rts();
    if (r.batch_read) return 0;
    r.batch_read = true;  // first, so that anything called from here sees the values read so far

    r.dec_flags = rts_Number("?DEC");
    if (r.dec_flags & 1) {
        r.decimal_char = ',';
        r.thousands_char = '.';
    }
    r.separate_sign = rts_BeginsWithOne("?SGN");
    r.ibm_value = rts_Number("?IBM");

    char value[CFG_VALUE_MAX + 1];
    i16 n = rts_Fetch("?CEN", value);
    if (n > 0 && value[0] >= '0' && value[0] <= '9') r.century_pivot = ut_DigitsToU16(value, n);

    r.oic_flag = rts_BeginsWithOne("?OIC");
    r.hid_flag = rts_BeginsWithOne("?HID");
    r.gri_flag = rts_BeginsWithOne("?GRI");
    r.igi_flag = rts_BeginsWithOne("?IGI");

    u16 euro = (u16)rts_Number("?EUR");
    if (euro >= 128 && euro <= 255) r.euro_code = (u8)euro;

    // ?NOJ is not read inside the editor; the getter also answers 0 there in
    // case the batch was read before the editor's hooks were installed.
    if (!hook_InEditor()) r.noj_flags = (u8)rts_Number("?NOJ");
    r.tbf_flag = rts_BeginsWithOne("?TBF");
    r.cco_value = (u8)rts_Number("?CCO");

    if (rts_BeginsWithOne("?NUM")) {
        // The locale may not be readable: then the characters stay as they are.
        char decimal = r.decimal_char;
        char thousands = r.thousands_char;
        u8 sign = 0;
        if (wu_GetLocaleNumberFormat(&decimal, &thousands, &sign) == 1) {
            r.decimal_char = decimal;
            r.thousands_char = thousands;
            r.sign_position = sign;
        }
    }

    if (rts_BeginsWithOne("?VST")) {
        r.visual_styles = 1;
        wu_ThemeRequest(nullptr, nullptr, 0, 0, 0, 0, 4, nullptr);
    }
    r.cus_value = rts_Number("?CUS");
    return 0;
}

char cfg_GetDecimalChar() { rts_EnsureBatch(); return s_rts.decimal_char; }
char cfg_GetThousandsChar() { rts_EnsureBatch(); return s_rts.thousands_char; }
i16 cfg_GetNumSignPosition() { rts_EnsureBatch(); return s_rts.sign_position; }
i16 cfg_GetDecFlags() { rts_EnsureBatch(); return s_rts.dec_flags; }
i16 cfg_GetNumericErrorBeep() { rts_EnsureBatch(); return s_rts.dec_flags & 4; }
i16 cfg_GetDecFlag10() { rts_EnsureBatch(); return s_rts.dec_flags & 0x10; }
i16 cfg_GetDecFlag20() { rts_EnsureBatch(); return s_rts.dec_flags & 0x20; }
i16 cfg_GetSeparateSignFlag() { rts_EnsureBatch(); return s_rts.separate_sign; }
i16 cfg_GetCenturyPivot() { rts_EnsureBatch(); return s_rts.century_pivot; }
i16 cfg_GetOicFlag() { rts_EnsureBatch(); return s_rts.oic_flag; }
i16 cfg_GetHidFlag() { rts_EnsureBatch(); return s_rts.hid_flag; }
i16 cfg_GetGriFlag() { rts_EnsureBatch(); return s_rts.gri_flag; }
i16 cfg_GetIgiFlag() { rts_EnsureBatch(); return s_rts.igi_flag; }
i16 cfg_GetTbfFlag() { rts_EnsureBatch(); return s_rts.tbf_flag; }
u8 cfg_GetEuroCode() { rts_EnsureBatch(); return s_rts.euro_code; }
i16 cfg_GetCcoValue() { rts_EnsureBatch(); return s_rts.cco_value; }
i16 cfg_GetCusValue() { rts_EnsureBatch(); return s_rts.cus_value; }
i16 cfg_GetVisualStylesFlag() { rts_EnsureBatch(); return s_rts.visual_styles; }

i16 cfg_GetNojValue()
{
    rts_EnsureBatch();
    return hook_InEditor() ? 0 : s_rts.noj_flags;
}

// Flag 8 switches the conversion off. It is set (not added: a value that
// already has flag 8 would otherwise turn into 0x10 and switch conversion
// back on) whenever the editor is running, so the order of start-up and the
// first use does not matter.
i16 cfg_GetCharConversionMode()
{
    rts_EnsureBatch();
    i16 mode = s_rts.ibm_value;
    if (mode != 0 && hook_InEditor()) mode |= 8;
    return mode;
}

i16 cfg_GetConverseTimeout()
{
    if (hook_InEditor()) return 0;
    RuntimeSettings& r = rts();
    if (!r.timeout_read) {
        r.converse_timeout = rts_Number("?TMO");
        r.timeout_read = true;
    }
    return r.converse_timeout;
}

i16 cfg_GetPfkValue()
{
    RuntimeSettings& r = rts();
    if (!r.pfk_read) {
        r.pfk_value = rts_Number("?PFK");
        r.pfk_read = true;
    }
    return r.pfk_value;
}

i16 cfg_GetOwnValue()
{
    RuntimeSettings& r = rts();
    if (!r.own_read) {
        r.own_flags = rts_Number("?OWN");
        r.own_read = true;
    }
    return r.own_flags;
}

char cfg_GetFieldCaseFor(char own_letter, char field_kind, char input_state)
{
    if (own_letter != 0 && own_letter != ' ') return own_letter;
    if (hook_InEditor() && help_SuspendHelp(-1) != 1) return 0;
    if (field_kind == 'o' && input_state == 'p') return 0;
    RuntimeSettings& r = rts();
    if (!r.case_read) {
        char value[CFG_VALUE_MAX + 1];
        char c = rts_Fetch("?CAS", value) > 0 ? value[0] : 0;
        r.case_letter = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
        r.case_read = true;
    }
    return r.case_letter;
}

// There is no current field yet: no own letter and no combo box.
char cfg_GetFieldCase() { return cfg_GetFieldCaseFor(0, 0, 0); }

i16 cfg_GetLanguageNumber()
{
    RuntimeSettings& r = rts();
    if (r.language_read) return r.language_number;
    r.language_read = true;
    r.language_number = 0;

    char value[CFG_VALUE_MAX + 1];
    i16 n = rts_Fetch("?LNG", value);
    if (n > 0) {
        r.language_number = ut_DigitsToU16(value, n);
        return r.language_number;
    }
    char language[256];
    DWORD got = GetEnvironmentVariableA("VX3LANGUAGE", language, sizeof language);
    if (got < 2 || got >= sizeof language) return 0;
    n = rts_Fetch("?LCD", value);
    for (i16 k = 1; n > 0 && 3 * (k - 1) + 2 <= n; ++k) {
        const char* code = value + 3 * (k - 1);
        if (code[0] != language[0] || code[1] != language[1]) continue;
        r.language_number = k;
        // Programs started from here see the same language.
        char name[8];
        snprintf(name, sizeof name, "%sLNG", prg_GetPrefix());
        char digits[8];
        i16 count = ut_IntToDigits(k, digits, -1);
        digits[count] = 0;
        SetEnvironmentVariableA(name, digits);
        break;
    }
    return r.language_number;
}

// Decides once between the fields' own pictures and a global pattern.
static void rts_DecideDatePicture()
{
    RuntimeSettings& r = rts();
    if (r.date_mode >= 0) return;
    r.date_mode = 0;

    char value[CFG_VALUE_MAX + 1];
    i16 n = -1;
    i16 language = cfg_GetLanguageNumber();
    if (language != 0) {
        char key[5] = {'?', 'D', 0, 0, 0};
        ut_IntToDigits(language, key + 2, 2);
        n = rts_Fetch(key, value);
    }
    if (n < 0) n = rts_Fetch("?DTE", value);
    if (n <= 0) return;

    if (value[0] == '1') {
        // The locale service writes at most 20 characters and a NUL.
        char picture[32] = {};
        if (wu_GetLocaleDatePicture(picture) != 0 && picture[0] != 0) {
            size_t length = strnlen(picture, sizeof r.date_pattern - 1);
            memcpy(r.date_pattern, picture, length);
            r.date_pattern[length] = 0;
        } else {
            strcpy(r.date_pattern, kDefaultDatePattern);
        }
    } else if (n == 10 && (value[0] == 'D' || value[0] == 'M' || value[0] == 'Y')) {
        memcpy(r.date_pattern, value, 10);
        r.date_pattern[10] = 0;
    } else {
        return;
    }
    r.date_pattern_length = (i16)strlen(r.date_pattern);
    r.date_mode = 1;
}

const char* cfg_GetDatePictureFor(const char* own_picture, i16 own_length, i16 display_length,
                                  i16* length_out)
{
    rts_DecideDatePicture();
    if (s_rts.date_mode != 1) {
        if (length_out != nullptr) *length_out = own_picture != nullptr ? own_length : 0;
        return own_picture;
    }
    const char* pattern = s_rts.date_pattern;
    i16 available = s_rts.date_pattern_length;
    if (display_length >= 0 && display_length < 10 && pattern[0] == 'Y' && available > 2) {
        pattern += 2;  // a two-digit year form
        available -= 2;
    }
    // The caller reads as many characters as it is told: never more than the
    // pattern has.
    i16 length = display_length;
    if (length < 0 || length > available) length = available;
    if (length_out != nullptr) *length_out = length;
    return pattern;
}

// There is no current field yet: no own picture, and the global pattern is
// answered whole.
const char* cfg_GetDatePicture(i16* length_out) { return cfg_GetDatePictureFor(nullptr, 0, -1, length_out); }

i16 cfg_GetFontOptions(const char** options)
{
    RuntimeSettings& r = rts();
    if (!r.font_options_read) {
        memset(r.font_options, '0', sizeof r.font_options);
        char value[CFG_VALUE_MAX + 1];
        i16 n = rts_Fetch("?FON", value);
        if (n > CFG_FONT_OPTIONS) n = CFG_FONT_OPTIONS;
        if (n > 0) memcpy(r.font_options, value, (size_t)n);
        r.font_options_read = true;
    }
    if (options != nullptr) *options = r.font_options;
    return CFG_FONT_OPTIONS;
}

i16 cfg_GetMeasureSample(const char** sample)
{
    RuntimeSettings& r = rts();
    if (!r.sample_read) {
        char value[CFG_VALUE_MAX + 1];
        i16 n = rts_Fetch("?STR", value);
        if (n > 0) {
            if (n > CFG_MEASURE_SAMPLE_MAX) n = CFG_MEASURE_SAMPLE_MAX;
            memcpy(r.measure_sample, value, (size_t)n);
        } else {
            n = (i16)strlen(kDefaultSample);
            memcpy(r.measure_sample, kDefaultSample, (size_t)n);
        }
        r.measure_sample[n] = 0;
        r.sample_length = n;
        r.sample_read = true;
    }
    if (sample != nullptr) *sample = r.measure_sample;
    return r.sample_length;
}

void cfg_ResetCachedSettings()
{
    RuntimeSettings& r = rts();
    r.timeout_read = false;
    r.font_options_read = false;
    r.sample_read = false;
}

// ---------------------------------------------------------------------------
// Input-error messages
// ---------------------------------------------------------------------------

enum { MSG_BLOCK = 80, MSG_LINE_MAX = CFG_INPUT_TITLE_MAX + 1 /* the '-' of a title line */ };

// The messages and title as the message file leaves them; taken only when
// the whole part of the file that counts was plain text.
struct MessageDraft {
    char texts[CFG_INPUT_ERRORS][CFG_INPUT_ERROR_MAX + 1];
    char title[CFG_INPUT_TITLE_MAX + 1];
    int next_message;  // 0-based slot the next line replaces
    bool first_line;
    char line[MSG_LINE_MAX];
    int line_length;    // characters kept of the line, at most MSG_LINE_MAX
    bool line_started;  // the line has at least one character (kept or not)
};

// Takes one finished line into the draft.
static void msg_EndLine(MessageDraft& d)
{
    assert(d.line_length <= MSG_LINE_MAX);
    bool first = d.first_line;
    d.first_line = false;
    if (first && d.line_started && d.line[0] == '-') {
        int n = d.line_length - 1;
        memcpy(d.title, d.line + 1, (size_t)n);
        d.title[n] = 0;
    } else {
        assert(d.next_message < CFG_INPUT_ERRORS);
        if (d.line_started) {
            int n = d.line_length < CFG_INPUT_ERROR_MAX ? d.line_length : CFG_INPUT_ERROR_MAX;
            memcpy(d.texts[d.next_message], d.line, (size_t)n);
            d.texts[d.next_message][n] = 0;
        }
        ++d.next_message;  // an empty line keeps the message it stands for
    }
    d.line_length = 0;
    d.line_started = false;
}

// Characters from 0x80 up are OEM characters; they are shown as ANSI when
// ?IBM asks for the conversion (flag 1 without flag 8, the editor's flag 8
// not counted), through the engine's OEM-to-ANSI table; the euro code
// becomes 0x80.
static void msg_ConvertText(char* text, i16 ibm_value, u8 euro_code)
{
    if ((ibm_value & 1) == 0 || (ibm_value & 8) != 0) return;
    for (char* p = text; *p != 0; ++p) {
        u8 c = (u8)*p;
        if (c < 0x80) continue;
        if (euro_code != 0 && c == euro_code) {
            *p = (char)0x80;
            continue;
        }
        *p = (char)pic_OemToAnsiChar(c);
    }
}

// Reads the message file named by ?MSG over the messages and title. A file
// that is missing, cannot be read or holds anything but text lines (a control
// character other than CR, LF or tab) changes nothing. A Ctrl-Z ends the
// text as the end of the file does.
static void msg_ReadMessageFile()
{
    char name[MAX_PATH];
    const char* value = cfg_GetSetting("?MSG");
    if (value == nullptr || value[0] == 0) return;
    size_t name_length = strlen(value);
    if (name_length >= sizeof name) return;
    memcpy(name, value, name_length + 1);

    i16 slot = fio_Open(name, FIO_SHARE);
    if (slot < 0) return;

    MessageDraft d;
    memcpy(d.texts, s_rts.input_error_texts, sizeof d.texts);
    memcpy(d.title, s_rts.input_error_title, sizeof d.title);
    d.next_message = 0;
    d.first_line = true;
    d.line_length = 0;
    d.line_started = false;

    bool text_only = true;
    bool done = false;
    u8 block[MSG_BLOCK];
    while (!done) {
        u16 got = fio_Read(slot, block, sizeof block);
        if (got == 0) break;
        assert(got <= sizeof block);
        for (u16 i = 0; i < got && !done; ++i) {
            u8 c = block[i];
            if (c == '\r') continue;
            if (c == 0x1A) {
                done = true;
            } else if (c == '\n') {
                msg_EndLine(d);
                done = d.next_message >= CFG_INPUT_ERRORS;  // the rest is ignored
            } else if (c < 0x20 && c != '\t') {
                text_only = false;
                done = true;
            } else {
                if (d.line_length < MSG_LINE_MAX) d.line[d.line_length++] = (char)c;
                d.line_started = true;
            }
        }
        if (got < sizeof block) break;
    }
    fio_Close(slot);
    if (!text_only) return;
    // A last line without a line end ends at the end of the file.
    if (d.line_started && d.next_message < CFG_INPUT_ERRORS) msg_EndLine(d);

    for (int i = 0; i < CFG_INPUT_ERRORS; ++i) msg_ConvertText(d.texts[i], s_rts.ibm_value, s_rts.euro_code);
    msg_ConvertText(d.title, s_rts.ibm_value, s_rts.euro_code);
    memcpy(s_rts.input_error_texts, d.texts, sizeof d.texts);
    memcpy(s_rts.input_error_title, d.title, sizeof d.title);
}

// The first use reads the settings and the message file. The mark is a flag
// of its own: a replacement title need not begin with 'I'.
static void msg_EnsureMessages()
{
    RuntimeSettings& r = rts();
    if (r.messages_read) return;
    cfg_ReadRuntimeSettings();
    r.messages_read = true;
    msg_ReadMessageFile();
}

const char* cfg_GetInputErrorText(i16 n)
{
    msg_EnsureMessages();
    if (n < 1 || n > CFG_INPUT_ERRORS) return "";
    return s_rts.input_error_texts[n - 1];
}

const char* cfg_GetInputErrorTitle()
{
    msg_EnsureMessages();
    return s_rts.input_error_title;
}

// The focus goes back to the field's control (edit and combo controls) or to
// the panel window once field controls exist; until then only the message
// is shown.
i16 cfg_ShowInputError(i16 n)
{
    const char* text = cfg_GetInputErrorText(n);
    if (n < 1 || n > CFG_INPUT_ERRORS) return 0;
    if (n == 1 && cfg_GetNumericErrorBeep() != 0) {
        wu_Beep();
        return 0;
    }
    wu_ErrorBox(text, s_rts.input_error_title);
    return 0;
}

i16 cfg_ShiftBlankToDigit(char* text, i16 position)
{
    if (text == nullptr || position < 1) return 0;
    u8 c = (u8)text[position - 1];
    if (c >= '0') return 0;
    text[position - 1] = (char)(c + 16);
    return -1;
}

i16 cfg_ShiftDigitToBlank(char* text, i16 position, i16 flag)
{
    if (text == nullptr || position < 1 || flag == 0) return 0;
    text[position - 1] = (char)((u8)text[position - 1] - 16);
    return 0;
}

void cfg_ForgetRuntimeSettings() { rts_Initialise(); }
