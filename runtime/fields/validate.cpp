// Input validation of entry fields and its messages.
#include "runtime/fields/validate.h"

#include <windows.h>

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/windows/evtwait.h"

// Header attribute bytes read here.
enum {
    VA_INIT_NUMERICS = 26,
    VA_BACKTAB_OVERRIDES = 27,
    VA_FLAGS30 = 30,
    VA_FLAGS66 = 66,
};

// The text kept by a frame conversation that leaves a field with 'k'.
static char s_kept[VAL_KEPT_MAX];
static i16 s_keptLength = 0;  // the bytes of s_kept that came from the field
static bool s_hasKept = false;

static u8 val_Attribute(int offset)
{
    const u8* a = pnl_CurAttributes();
    if (a == nullptr || offset < 0 || offset >= PHB_ATTRIBUTES_SIZE) return 0;
    return a[offset];
}

static bool val_IsMultiLine(char usage) { return usage == 'm' || usage == 's' || usage == 'h'; }

static bool val_AllBlank(const char* text, i16 n)
{
    for (i16 k = 0; k < n; ++k)
        if (text[k] != ' ' && text[k] != 0) return false;
    return true;
}

static bool val_HasDigit1To9(const char* text, i16 n)
{
    for (i16 k = 0; k < n; ++k)
        if (text[k] >= '1' && text[k] <= '9') return true;
    return false;
}

// Length without trailing blanks and NUL bytes.
static i16 val_Trimmed(const char* text, i16 n)
{
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
    return n;
}

// A blank between two non-blank characters.
static bool val_HasEmbeddedBlank(const char* text, i16 n)
{
    i16 first = 0;
    while (first < n && text[first] == ' ') ++first;
    i16 last = val_Trimmed(text, n);
    for (i16 k = first; k < last; ++k)
        if (text[k] == ' ') return true;
    return false;
}

// True when the field's numeric values are read as numbers: a numeric
// field whose picture is numeric (not beginning with 'X') and not taken as
// it stands. *sign_at gets the picture's sign position (-1 none).
static bool val_NumericPicture(const PicField* f, i16* sign_at)
{
    *sign_at = -1;
    if (f->data_type != 'n' || f->special_format == 'y') return false;
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 length = 0;
    const char* picture = pic_EffectivePicture(f, buffer, &length);
    if (picture == nullptr || length <= 0) return false;
    if (picture[0] == 'X' || picture[0] == 'x') return false;
    static PicExpansion e;  // large: kept off the stack
    pic_ExpandRepeats(f, picture, length, &e);
    *sign_at = e.sign;
    return true;
}

// A signed program number of n bytes: *negative and its digits (blanks and
// other non-digits as '0') written into digits (n bytes); answers the digit
// count. A separate sign is the last byte; otherwise a negative number has
// its last digit lowered by 16.
static i16 val_DecodeNumber(const char* value, i16 n, bool separate_sign, bool* negative, char* digits)
{
    *negative = false;
    i16 count = n;
    if (separate_sign && n > 0) {
        *negative = value[n - 1] == '-';
        count = n - 1;
    }
    bool nonzero = false;
    for (i16 k = 0; k < count; ++k) {
        u8 c = (u8)value[k];
        if (k == count - 1 && !separate_sign && c < '0' && c + 16 >= '0' && c + 16 <= '9') {
            *negative = true;
            c = (u8)(c + 16);
        }
        digits[k] = (c >= '0' && c <= '9') ? (char)c : '0';
        if (digits[k] != '0') nonzero = true;
    }
    if (!nonzero) *negative = false;  // zero is never negative
    return count;
}

// Compares two program values of n bytes: below 0 when a < b, 0 equal,
// above 0 when a > b. Values of numeric pictures compare as signed numbers
// (their decimal places are fixed by the picture, so the digits align);
// every other value compares byte by byte.
static int val_Compare(const PicField* f, const char* a, const char* b, i16 n)
{
    i16 sign_at = -1;
    if (!val_NumericPicture(f, &sign_at)) return memcmp(a, b, (size_t)n);
    bool separate = sign_at >= 0 && cfg_GetSeparateSignFlag() != 0;
    static char da[PIC_MAX + 8], db[PIC_MAX + 8];
    bool na = false, nb = false;
    i16 ca = val_DecodeNumber(a, n, separate, &na, da);
    val_DecodeNumber(b, n, separate, &nb, db);
    if (na != nb) return na ? -1 : 1;
    int m = memcmp(da, db, (size_t)ca);
    return na ? -m : m;
}

// Copies bound k (0 low, 1 high) of the Range text into out (n bytes,
// blanks where the text ends). False when the bound is absent (its first
// byte 0 or beyond the text).
static bool val_RangeBound(const u8* range, i16 range_length, i16 k, i16 n, char* out)
{
    i32 start = (i32)k * n;
    if (range == nullptr || start >= range_length || range[start] == 0) return false;
    for (i16 j = 0; j < n; ++j) out[j] = start + j < range_length ? (char)range[start + j] : ' ';
    return true;
}

// The range and discrete-values check of the program value (n bytes):
// 0 accepted, else the message number.
static i16 val_CheckRangeAndValues(const PicField* f, const char* value, i16 n)
{
    if (n <= 0) return 0;
    i16 range_length = 0, discrete_length = 0;
    const u8* range = fld_GetRangeText(&range_length);
    const u8* discrete = fld_GetDiscreteValuesText(&discrete_length);
    if (range == nullptr) range_length = 0;
    if (discrete == nullptr) discrete_length = 0;
    static char bound[PIC_MAX + 8];
    if (range_length > 0) {
        char answer = 'y';
        if (val_RangeBound(range, range_length, 0, n, bound) && val_Compare(f, value, bound, n) < 0) answer = 'n';
        if (answer != 'n' && val_RangeBound(range, range_length, 1, n, bound) &&
            val_Compare(f, value, bound, n) > 0)
            answer = 'n';
        if (answer == 'y') return 0;
        if (discrete_length <= 0) return VAL_MSG_OUT_OF_RANGE;
    }
    if (discrete_length > 0) {
        for (i32 at = 0; at + n <= discrete_length; at += n)
            if (memcmp(discrete + at, value, (size_t)n) == 0) return 0;
        return VAL_MSG_NOT_DISCRETE;
    }
    return 0;
}

// True when the required check is overridden: on panels whose backtab
// letter is 'b' or 'a', leaving backwards, or clicking a field earlier in
// the tab order.
static bool val_BacktabOverrides(i16 command)
{
    u8 letter = val_Attribute(VA_BACKTAB_OVERRIDES);
    if (letter != 'b' && letter != 'a') return false;
    if (command == VAL_CMD_PREVIOUS || command == VAL_CMD_BACK) return true;
    if (command != VAL_CMD_CLICK) return false;
    i16 clicked = evt_ClickedField();
    if (clicked < 0) clicked = (i16)-clicked;
    if (clicked == 0) return false;
    i16 own_tab = fld_Num(FN_TAB_NUMBER);
    CurrentField saved = fld_Current();
    i16 clicked_tab = fld_SelectById(clicked) == 0 ? fld_Num(FN_TAB_NUMBER) : 0;
    fld_Restore(saved);
    return clicked_tab > 0 && own_tab > 0 && clicked_tab < own_tab;
}

i16 pic_ValidateInput(char* text, i16 text_capacity, i16* action, i16* cursor, i16* scroll, u8 colour)
{
    i16 ignored = 0;
    if (action == nullptr) action = &ignored;
    if (text == nullptr || text_capacity < 0) text_capacity = 0;
    if (pnl_Current() == nullptr || !fld_HasCurrent()) return 0;

    // 1. Validation switched off for the panel.
    if (val_Attribute(VA_FLAGS30) & PA30_IGNORE_EDITS) {
        *action = (i16)(*action | VAL_ACT_DROP_INPUT);
        return pic_FinishValidation(1, action);
    }
    PicField f;
    if (!fld_GetPicField(&f)) return 0;
    // 2. Multi-line entry styles are free text.
    char kind = fld_CurKind();
    if ((kind == FK_ENTRY || kind == FK_EDIT) && val_IsMultiLine(f.usage_option)) return 0;

    // 3. The text as long as the field's input length, in a buffer of our
    // own: a caller's buffer shorter than that reads as blanks beyond its
    // end and gets back only what fits.
    static char work[PIC_MAX];
    i16 n = pic_InputLength(&f);
    if (n < 0) n = 0;
    if (n > PIC_MAX) n = PIC_MAX;
    memset(work, ' ', sizeof work);
    memcpy(work, text, (size_t)(text_capacity < n ? text_capacity : n));
    i16 command = (i16)(*action & 0xFF);
    if (api_FrameConverseFlag() == 'x' && command == VAL_CMD_KEEP) {
        memset(s_kept, ' ', sizeof s_kept);
        s_keptLength = text_capacity < n ? text_capacity : n;  // the field's own length
        if (s_keptLength > (i16)VAL_KEPT_MAX) s_keptLength = (i16)VAL_KEPT_MAX;
        if (s_keptLength < 0) s_keptLength = 0;
        memcpy(s_kept, text, (size_t)s_keptLength);
        s_hasKept = true;
    } else {
        s_hasKept = false;
    }

    i16 failure = 0;
    bool numeric_or_date = f.data_type == 'n' || f.data_type == 'd';
    bool init_off = f.init_numerics == 'n' || f.init_numeric == 'n';
    bool required_mark = false;
    // 4. Required input.
    if ((u8)fld_Chr(FC_REQUIRED) == 'y' && !val_BacktabOverrides(command)) {
        if (val_AllBlank(work, n))
            failure = VAL_MSG_REQUIRED;
        else if (numeric_or_date && !init_off && !val_HasDigit1To9(work, n))
            required_mark = true;
    }
    // 5. A blank text needs nothing more.
    if (failure == 0 && val_AllBlank(work, n)) return pic_FinishValidation(0, action);

    if (failure == 0) {
        // 6. Justification.
        if (f.special_format != 'y' && f.data_type != 'd') {
            if (f.justify == 'l') pic_JustifyLeft(work, n);
            else if (f.justify == 'r') pic_JustifyRight(work, n);
            else if (f.justify == 'c') pic_JustifyCentre(work, n);
        }
        // 7. Case.
        char case_letter = cfg_GetFieldCaseFor((char)fld_Chr(FC_CASE), kind, cfg_GetFieldState());
        if (case_letter == 'u') pic_UpperCase(work, n);
        else if (case_letter == 'l') pic_LowerCase(work, n);
        else if (case_letter == 'f') pic_UpperFirst(work, n);
        memcpy(text, work, (size_t)(text_capacity < n ? text_capacity : n));
        // 8. Embedded blanks.
        if ((char)fld_Chr(FC_EMBEDDED_BLANKS) == 'n' && val_HasEmbeddedBlank(work, n))
            failure = VAL_MSG_EMBEDDED_BLANKS;
    }
    // 9. An edit control holds more than the field takes.
    if (failure == 0 && kind == FK_EDIT) {
        i16 whole = text_capacity < PIC_MAX ? text_capacity : (i16)PIC_MAX;
        if (val_Trimmed(text, whole) > n) failure = VAL_MSG_TOO_LONG;
    }
    // 10. The picture's rules.
    static char value[PIC_MAX + 8];
    i16 length = 0;
    if (failure == 0) {
        length = pic_ConvertValue(&f, work, n, 'v', value, (i16)sizeof value);
        if (length < 0) failure = (i16)-length;
        else if (required_mark) failure = VAL_MSG_REQUIRED;
        if (length > (i16)sizeof value) length = (i16)sizeof value;
    }
    // 11. Range and discrete values.
    if (failure == 0) failure = val_CheckRangeAndValues(&f, value, length);

    if (failure != 0) {
        i16 shown = text_capacity < n ? text_capacity : n;
        pic_ShowValidationError(failure, text, shown, cursor, scroll, colour, action);
        return pic_FinishValidation(-1, action);
    }
    return pic_FinishValidation(0, action);
}

i16 pic_FinishValidation(i16 result, i16* action)
{
    i16 ignored = 0;
    if (action == nullptr) action = &ignored;
    if (result == 0) {
        if (val_Attribute(VA_FLAGS66) & PA66_ALWAYS_PASS_DATA) *action = (i16)(*action & ~VAL_ACT_DROP_INPUT);
        s_hasKept = false;
        return 0;
    }
    if (*action & VAL_ACT_DROP_INPUT) return 0;
    if (s_hasKept) {
        *action = (i16)((*action & 0xFF00) | (*action & 0x80) | VAL_CMD_KEPT);
        return 0;
    }
    return -1;
}

i16 pic_ShowValidationError(i16 n, char* text, i16 text_length, i16* cursor, i16* scroll, u8 colour,
                            const i16* action)
{
    (void)colour;  // the repaint takes the field's own colours
    if ((action != nullptr && (*action & VAL_ACT_DROP_INPUT)) || s_hasKept) return -1;
    if (text == nullptr || text_length < 0) text_length = 0;
    i16 at = 0;
    char kind = fld_CurKind();
    char justify = (char)fld_Chr(FC_JUSTIFY);
    if (kind == FK_ENTRY && (justify == 'r' || justify == 'c') && text_length > 0) {
        pic_JustifyLeft(text, text_length);
        at = val_Trimmed(text, text_length);
    }
    if (cursor != nullptr) *cursor = at;
    if (scroll != nullptr) *scroll = 0;
    // Clear the pending event so that the conversation stays in the field.
    evt_SetClickedField(0);
    evt_TakeKeyEvent();
    evt_SetSwitchWindow(0);
    if (kind == FK_ENTRY) fld_RepaintInputText();
    cfg_ShowInputError(n);
    return -1;
}

i16 pic_CheckKeyChar(char c, i16 position)
{
    PicField f;
    if (!fld_GetPicField(&f)) return 0;
    bool init_off = f.init_numerics == 'n' || f.init_numeric == 'n';
    bool digit = c >= '0' && c <= '9';
    if (f.data_type == 'n') {
        if (digit || c == cfg_GetDecimalChar() || c == cfg_GetThousandsChar() || c == '-' || c == '+') return 0;
        if (c == ' ' && init_off) return 0;
        return VAL_MSG_NOT_NUMERIC;
    }
    if (f.data_type == 'd') {
        if (digit || (c == ' ' && init_off)) return 0;
        return VAL_MSG_NOT_NUMERIC;
    }
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 length = 0;
    const char* picture = pic_EffectivePicture(&f, buffer, &length);
    if (picture == nullptr || length <= 0) return 0;
    char p = picture[0];
    if (f.special_format == 'y') {
        if (position < 0 || position >= length) return 0;
        p = picture[position];
    }
    if (p == 'A' || p == 'a') return (c == ' ' || IsCharAlphaA(c)) ? 0 : VAL_MSG_NOT_ALPHABETIC;
    if (p == '9') return (c == ' ' || digit) ? 0 : VAL_MSG_NOT_NUMERIC;
    return 0;
}

i16 pic_CheckTypedKey(char c, i16 position)
{
    i16 n = pic_CheckKeyChar(c, position);
    if (n == 0) return 1;
    pic_ShowKeyError(n);
    return 0;
}

i16 pic_ShowKeyError(i16 n)
{
    cfg_ShowInputError(n);
    return 0;
}

i16 pic_RestoreKeptText(char* buffer, i16 capacity)
{
    if (!s_hasKept) return 0;
    if (buffer != nullptr && capacity > 0)
        // Only what was kept goes back: a shorter field restores its own bytes.
        memcpy(buffer, s_kept, (size_t)(capacity < s_keptLength ? capacity : s_keptLength));
    s_hasKept = false;
    evt_SetClickedField(fld_CurId());
    return 1;
}

bool pic_HasKeptText() { return s_hasKept; }
