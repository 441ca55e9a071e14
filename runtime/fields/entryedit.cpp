// The entry-field editor: the converse step of an engine-drawn entry field.
//
// One step edits the current field in a fixed buffer of FLD_EDIT_BUFFER
// bytes: FLD_EDIT_MAX characters of text, the spare caret position that
// "?DEC" bit value 0x10 adds behind the last character, and a terminating
// NUL for the painters. Every length that reaches the buffer is cut to it.
//
// The caller's program data is written only when the field is left with
// an accepted text: typed text, deletions and the calculator re-formatting
// of right-aligned numeric entry all work on the buffer (the calculator
// round trip goes through a local program-form copy). A drop-input exit
// therefore finds the caller's slice untouched and shows its value again;
// the converse loop keeps a snapshot of the slice as a second guard.
#include "runtime/fields/entryedit.h"

#include <windows.h>

#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/keytrans.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/validate.h"
#include "runtime/fields/wordwrap.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/mouse.h"

static_assert(FLD_EDIT_BUFFER >= FLD_EDIT_MAX + 2, "the buffer holds the spare position and a NUL");

// Panel attribute letters read here.
enum {
    EE_ATTR_AUTO_SKIP = offsetof(PanelHeaderAttributes, cursor_skip),        // +18
    EE_ATTR_CURSOR_SHOW = offsetof(PanelHeaderAttributes, cursor_show),      // +19
    EE_ATTR_NO_ALIGN = offsetof(PanelHeaderAttributes, shift_numerics),      // +21
    EE_ATTR_BLANK_NUMERICS = offsetof(PanelHeaderAttributes, blank_numerics),// +22
    EE_ATTR_FLAGS68 = offsetof(PanelHeaderAttributes, flags68),              // +68
};

// "?DEC" bit values read here (the others are in runtime/fields/picture.h).
enum {
    EE_DEC_RIGHT_ENTRY = 0x04,
    EE_DEC_SPARE = 0x10,
    EE_DEC_ALWAYS_STORE = 0x20,
};

// ConverseNames offsets read and written here.
enum {
    EE_NAMES_ENTRY_LETTER = offsetof(ConverseNames, entry_letter),   // +103
    EE_NAMES_CHANGED = offsetof(ConverseNames, changed_flag),        // +104
};

// The Enter key's code.
enum { EE_KEY_ENTER = 13 };

// The converse area's flag byte: bit 0 a previous-field highlight is
// recorded.
enum { EE_AREA_FLAGS = 2 };

// --- engine state that survives a step -------------------------------------

static u8 g_last_changed = 0;     // changed mark of the last field edit
static char g_aligned = 0;        // aligned-display letter of the field being edited
static i16 g_pending_delete = 0;  // 0 none, 1 delete at the caret, 2 erase to the end
static i16 g_pending_exit_field = 0;

// --- the step's buffer -----------------------------------------------------

static char s_text[FLD_EDIT_BUFFER];
static i16 s_text_length = 0;   // the module pointer's length word
static u8 s_changed = 0;        // the module pointer's changed flag

u8 pnl_LastFieldChanged() { return g_last_changed; }
void pnl_SetLastFieldChanged(u8 mark) { g_last_changed = mark; }
char fld_AlignedLetter() { return g_aligned; }
i16 fld_PendingDelete() { return g_pending_delete; }
void fld_SetPendingDelete(i16 d) { g_pending_delete = (d == 1 || d == 2) ? d : (i16)0; }
i16 fld_PendingAutoExitField() { return g_pending_exit_field; }
void fld_SetPendingAutoExitField(i16 id) { g_pending_exit_field = id; }

// --- small readers ---------------------------------------------------------

static u8 ee_Attr(int offset)
{
    const u8* a = pnl_CurAttributes();
    return a != nullptr ? a[offset] : (u8)0;
}

static bool ee_IsNumeric() { return fld_Chr(FC_DATA_TYPE) == FDT_NUMERIC; }
static bool ee_IsDate() { return fld_Chr(FC_DATA_TYPE) == FDT_DATE; }
static bool ee_Special() { return fld_Chr(FC_SPECIAL_FORMAT) == 'y'; }

static bool ee_IsUpperOf(char c, const char* set)
{
    char u = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    return strchr(set, u) != nullptr && u != 0;
}

// The picture the caret follows: the date picture for date fields, else
// the Format text as stored; null (length 0) when there is none.
static const char* ee_Picture(i16* length)
{
    *length = 0;
    i16 n = 0;
    const char* format = reinterpret_cast<const char*>(fld_GetText(FTXT_FORMAT, &n));
    if (format == nullptr) n = 0;
    if (ee_IsDate()) {
        i16 dn = 0;
        const char* p = cfg_GetDatePictureFor(format, n, fld_Num(FN_DISPLAY_LENGTH), &dn);
        if (p != nullptr && dn > 0) {
            *length = dn;
            return p;
        }
    }
    *length = n;
    return n > 0 ? format : nullptr;
}

// Whether the auto-skip applies: usage_option not 'n', and either 'y' or
// the panel's auto-skip letter not 'n'.
static bool ee_AutoSkip()
{
    char usage = (char)fld_Chr(FC_USAGE_OPTION);
    if (usage == 'n') return false;
    return usage == 'y' || ee_Attr(EE_ATTR_AUTO_SKIP) != 'n';
}

// The raw caret letter before the insert state is applied.
static char ee_RawStyle()
{
    char entry = (char)cnv_NamesByte(EE_NAMES_ENTRY_LETTER);
    if (entry != 0 && entry != ' ' && entry != 's') return entry;
    if (fld_CurKind() == FK_IMAGE) return 'n';
    char own = (char)fld_Chr(FC_CURSOR_SHOW);
    if (own != 0 && own != ' ') return own;
    return (char)ee_Attr(EE_ATTR_CURSOR_SHOW);
}

// --- public helpers --------------------------------------------------------

char fld_GetCursorStyle() { return fld_GetCursorStyleFor(0); }

char fld_GetCursorStyleFor(i16 mode)
{
    if (mode == 2 && cnv_NamesByte(EE_NAMES_ENTRY_LETTER) == 's') return 's';
    if (mode == 2) mode = 0;
    char letter = ee_RawStyle();
    i16 bits = (i16)(cnv_InsertState() & 3);
    if (letter == 'v' && fld_IsRightAlignedEntry()) return mode == 1 ? (char)0 : 'v';
    if (letter == 'v' && (cfg_GetPfkValue() & 2) != 0) letter = 'b';
    if (mode == 1) return (char)(bits & 1);
    if (letter == 'v' && bits == 0) return 'b';
    if (letter != 'v' && letter != 'n' && bits == 1) return 'b';
    return letter;
}

i16 fld_TrimmedLength(const char* text, i16 length, i16* leading)
{
    if (leading != nullptr) *leading = 0;
    if (text == nullptr || length <= 0) return 0;
    i16 lead = 0;
    while (lead < length && text[lead] == ' ') ++lead;
    i16 end = length;
    while (end > lead && (text[end - 1] == ' ' || text[end - 1] == 0)) --end;
    if (leading != nullptr) *leading = lead;
    return (i16)(end - lead);
}

char fld_PictureLiteralAt(i16 position)
{
    if (!fld_HasCurrent() || position < 0) return 0;
    bool date = ee_IsDate();
    if (!date && !ee_Special()) return 0;
    i16 n = 0;
    const char* picture = ee_Picture(&n);
    if (picture == nullptr || position >= n) return 0;
    char c = picture[position];
    if (date) return ee_IsUpperOf(c, "MDYX9") ? (char)0 : c;
    return ee_IsUpperOf(c, "X9A") ? (char)0 : c;
}

i16 fld_IsRightAlignedEntry()
{
    if (!fld_HasCurrent()) return 0;
    if ((cfg_GetDecFlags() & EE_DEC_RIGHT_ENTRY) == 0 || fld_Chr(FC_JUSTIFY) != 'r') return 0;
    if (!ee_IsNumeric() && !ee_IsDate() && !ee_Special()) return 0;
    i16 n = 0;
    return (ee_Picture(&n) != nullptr && n >= 1) ? 1 : 0;
}

i16 fld_IsSignOrPointPos(i16 position)
{
    if (position < 0 || position >= s_text_length || s_text_length <= 0) return 0;
    if (!ee_IsNumeric()) return fld_PictureLiteralAt(position) != 0 ? 1 : 0;
    char c = s_text[position];
    return (c == cfg_GetDecimalChar() || c == cfg_GetThousandsChar() || c == '-' || c == '+') ? 1 : 0;
}

i16 fld_PictureDecimalPos()
{
    i16 n = 0;
    const char* format = reinterpret_cast<const char*>(fld_GetText(FTXT_FORMAT, &n));
    if (format == nullptr || n <= 0) return 0;
    for (i16 k = 0; k < n; ++k)
        if (format[k] == '.') return k;
    return fld_TrimmedLength(format, n, nullptr) + 0;
}

i16 fld_FormatProgramValue(char* out, i16 capacity)
{
    if (out == nullptr || capacity <= 0) return 0;
    memset(out, ' ', (size_t)capacity);
    if (!fld_HasCurrent()) return 0;
    i16 length = 0;
    char source = 0;
    const u8* value = fld_GetCurrentValue(&length, &source);
    if (value == nullptr) length = 0;
    PicField f;
    fld_GetPicField(&f);
    if (f.format_numerics != 'n' || value == nullptr || length <= 0 || value != fld_ProgramDataPointer())
        return pic_FormatForDisplay(&f, reinterpret_cast<const char*>(value), length, source, out, capacity);
    // "Format numerics" 'n': the program keeps its value in display form.
    // The value is formatted as on any other panel and written back over
    // the program data, ANSI to OEM.
    f.format_numerics = ' ';
    i16 got = pic_FormatForDisplay(&f, reinterpret_cast<const char*>(value), length, source, out, capacity);
    i16 n = got < 0 ? (i16)0 : got;
    if (n > length) n = length;
    u8* slice = fld_ProgramDataPointer();
    memset(slice, ' ', (size_t)length);
    pic_AnsiToOem(n, out, slice);
    return got;
}

i16 fld_PaintEntryText(const char* text, i16 length, i16 shift, u8 colour)
{
    if (text == nullptr || !fld_HasCurrent() || fld_CurKind() != FK_ENTRY) return 0;
    if (length > FLD_EDIT_MAX + 1) length = FLD_EDIT_MAX + 1;
    if (shift < 0) shift = 0;
    if (shift > length) shift = length;
    // The painter reads a NUL-terminated text: copy it, so that a caller's
    // text of exactly `length` bytes is never read past.
    char shown[FLD_EDIT_BUFFER];
    memcpy(shown, text, (size_t)length);
    shown[length] = 0;
    i16 saved = AlignLetter;
    AlignLetter = g_aligned;
    fld_PaintByKind(shown, shift, colour, length);
    AlignLetter = saved;
    return 0;
}

// Whether the field shows its picture while edited (special format or
// date): the text operations then work over input positions only.
static bool ee_ShowsPicture() { return ee_Special() || ee_IsDate(); }

static bool ee_InputPos(i16 position) { return !ee_ShowsPicture() || fld_PictureLiteralAt(position) == 0; }

i16 fld_CloseUpLiterals(char* text, i16 length, i16 position)
{
    if (text == nullptr || length <= 0) return 0;
    if (position > length) position = length;
    i16 previous = -1;
    for (i16 k = 0; k < position; ++k) {
        if (!ee_InputPos(k)) continue;
        if (previous >= 0) text[previous] = text[k];
        previous = k;
    }
    if (previous >= 0 && previous < length) text[previous] = ' ';
    return 0;
}

i16 fld_DeleteAtCursor(char* text, i16 length, i16 shift, u8 colour, i16 position, i16 mode,
                       i16 right_aligned, i16* digits)
{
    if (text == nullptr || length <= 0 || position < 0 || position >= length) return 0;
    if (mode == 2) {
        for (i16 k = position; k < length; ++k)
            if (ee_InputPos(k)) text[k] = ' ';
    } else if (right_aligned != 0) {
        // Calculator entry: the input characters left of the position move
        // one input position right, the first input position gets a blank
        // ('0' for dates).
        i16 k = position;
        for (;;) {
            i16 from = (i16)(k - 1);
            while (from >= 0 && !ee_InputPos(from)) --from;
            if (from < 0) break;
            text[k] = text[from];
            k = from;
        }
        text[k] = ee_IsDate() ? '0' : ' ';
        if (digits != nullptr) *digits = (i16)(*digits + 1);
    } else {
        i16 k = position;
        for (;;) {
            i16 next = (i16)(k + 1);
            while (next < length && !ee_InputPos(next)) ++next;
            if (next >= length) break;
            text[k] = text[next];
            k = next;
        }
        text[k] = ' ';
    }
    fld_PaintEntryText(text, length, shift, colour);
    return 0;
}

i16 fld_OpenGapAtCursor(char* text, i16 length, i16 shift, u8 colour, i16 position)
{
    if (text == nullptr || length <= 0 || position < 0 || position >= length) return 0;
    // Walk from the last input position back to the position, each taking
    // the character of the input position before it: the last one drops.
    i16 k = (i16)(length - 1);
    while (k > position && !ee_InputPos(k)) --k;
    while (k > position) {
        i16 from = (i16)(k - 1);
        while (from > position && !ee_InputPos(from)) --from;
        text[k] = text[from];
        k = from;
    }
    text[position] = ' ';
    fld_PaintEntryText(text, length, shift, colour);
    return 0;
}

i16 fld_TypeSign(char* text, i16* caret, i16 length, char key)
{
    if (text == nullptr || caret == nullptr || length <= 0 || !ee_IsNumeric()) return 0;
    if (key == '-') {
        if (text[0] == '-') {
            if (*caret > 0) *caret = (i16)(*caret - 1);
        } else {
            text[length - 1] = '-';
        }
        return 1;
    }
    if (key == '+') {
        if (text[0] == '-') {
            text[0] = ' ';
            *caret = (i16)(*caret >= 2 ? *caret - 2 : 0);
        } else if (*caret > 0) {
            *caret = (i16)(*caret - 1);
        }
        return 1;
    }
    return 0;
}

i16 fld_ApplyAutoExit(i16 action, i16 changed)
{
    g_last_changed = changed != 0 ? 1 : 0;
    const ConverseLayout* cv = api_CurrentConverse();
    if (changed != 0 && cv != nullptr && cv->names_length > EE_NAMES_CHANGED) {
        const char y = 'y';
        cnv_SetNames(EE_NAMES_CHANGED, &y, 1);
    }
    if (!fld_HasCurrent()) return action;
    const i16 id = fld_CurId();
    if (g_pending_exit_field != 0 && g_pending_exit_field != id) g_pending_exit_field = 0;

    const char kind = fld_CurKind();
    const char control = (char)fld_Chr(FC_PROGRAM_CONTROL);
    const bool flag68 = (ee_Attr(EE_ATTR_FLAGS68) & 1) != 0;
    const u8 command = (u8)(action & 0xFF);
    const i16 key = cnv_KeyWord(0);
    bool exits = true;
    if ((kind == FK_BUTTON || kind == FK_IMAGE) && (action & CA_END) != 0) exits = false;
    bool leaves = (action & CA_LEAVE) != 0 ||
                  ((action & CA_END) != 0 && flag68 && g_pending_exit_field == 0 && command != 'g');
    if (!leaves) exits = false;
    if (!(control == 'a' || control == 'o' || (control == 'm' && changed != 0))) exits = false;
    if (command == 'e' && evt_ClickedField() == id && key != -18) exits = false;
    if (!exits) return action;

    action = (i16)(action | CA_FIELD_EXIT);
    if (flag68 && (action & CA_LEAVE) == 0) {
        // The ending key goes back so that the next conversation receives it
        // at once; this field does not exit again until another is edited.
        evt_PostKeyEvent(key);
        g_pending_exit_field = id;
    } else {
        g_pending_exit_field = 0;
    }
    return action;
}

// --- the step --------------------------------------------------------------

namespace {

struct Step {
    i16 L = 0;              // edit length (spare position included)
    i16 field_length = 0;   // edit length without the spare position
    bool spare = false;
    i16 c = 0, s = 0, h = 0;
    bool R = false;         // right-aligned (calculator) entry of a numeric field
    bool R_any = false;     // right-aligned entry in the wider sense (dates, special)
    bool B = false, B_entry = false;
    char P = 0;
    char A = 0;
    bool typed = false;
    i16 spin = 0;
    i16 digits = 0;
    i16 decimal_pos = -1;
    u8 colour = 0, normal_colour = 0;
    bool active_colour = false;
    bool began_with_click = false;
    bool bz_suspended = false;
    bool bz_until_end = false;
    i16 saved_display_length = 0, saved_width = 0;
    bool display_cut = false, width_grown = false;
    i16 last_command = 0;
    bool wrapped = false;   // a line of a word-wrapped text
};

}  // namespace

// Paints the step's text from its shift in its colour.
static void ee_Paint(const Step& st) { fld_PaintEntryText(s_text, st.L, st.s, st.colour); }

// Left-justifies the edit text in place.
static void ee_LeftJustify(i16 length) { pic_JustifyLeft(s_text, length); }

// The index of the decimal character in the text, or -1.
static i16 ee_TextDecimal(i16 length)
{
    const char d = cfg_GetDecimalChar();
    for (i16 k = 0; k < length; ++k)
        if (s_text[k] == d) return k;
    return -1;
}

// Calculator entry: the text goes to program form and back through the
// picture in local buffers (the caller's data is not touched), then is
// left-justified; the decimal position is taken again.
static void ee_Reformat(Step& st)
{
    PicField f;
    fld_GetPicField(&f);
    char program[FLD_EDIT_BUFFER];
    i16 n = pic_ConvertValue(&f, s_text, st.field_length, 'p', program, (i16)sizeof program);
    if (n < 0) n = 0;
    if (n > (i16)sizeof program) n = (i16)sizeof program;
    char shown[FLD_EDIT_BUFFER];
    memset(shown, ' ', sizeof shown);
    pic_FormatForDisplay(&f, program, n, 'p', shown, st.field_length);
    memcpy(s_text, shown, (size_t)st.field_length);
    ee_LeftJustify(st.field_length);
    i16 t = ee_TextDecimal(st.field_length);
    st.decimal_pos = t >= 0 ? t : fld_TrimmedLength(s_text, st.field_length, nullptr);
}

// The number of integer digits the picture holds (digit positions before
// its decimal point).
static i16 ee_IntegerCapacity()
{
    PicField f;
    fld_GetPicField(&f);
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 n = 0;
    const char* picture = pic_EffectivePicture(&f, buffer, &n);
    if (picture == nullptr) return 0;
    static PicExpansion expansion;  // no allocation while a field is edited
    PicExpansion* x = &expansion;
    pic_ExpandRepeats(&f, picture, n, x);
    i16 count = 0;
    i16 end = x->decimal >= 0 ? x->decimal : x->length;
    for (i16 k = 0; k < end && k < x->length; ++k)
        if (ee_IsUpperOf(x->text[k], "9Z$")) ++count;
    return count;
}

// The number of digits before the decimal position of the text, leading
// zeros not counted.
static i16 ee_IntegerDigits(const Step& st)
{
    i16 count = 0;
    bool leading = true;
    for (i16 k = 0; k < st.decimal_pos && k < st.field_length; ++k) {
        char c = s_text[k];
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++count;
    }
    return count;
}

// One typed character in calculator entry: digits enter at the end of the
// integer part and push it left; the decimal character moves the caret
// into the fraction, where digits overwrite; '-' and '+' set and remove
// the sign. Answers true when the text changed.
static bool ee_CalculatorKey(Step& st, char key)
{
    const char d = cfg_GetDecimalChar();
    if (key == '-' || key == '+') {
        i16 caret = st.c;
        if (key == '-' && s_text[0] != '-') {
            // The sign goes in front of the left-justified text.
            char copy[FLD_EDIT_BUFFER];
            memcpy(copy, s_text, (size_t)st.field_length);
            s_text[0] = '-';
            memcpy(s_text + 1, copy, (size_t)(st.field_length - 1));
            ee_Reformat(st);
            st.c = st.decimal_pos;
            return true;
        }
        fld_TypeSign(s_text, &caret, st.field_length, key);
        ee_Reformat(st);
        st.c = st.decimal_pos;
        return key == '+';
    }
    if (key == d || key == '.') {
        i16 t = ee_TextDecimal(st.field_length);
        if (t < 0) return false;  // an integer picture has no fraction
        st.c = (i16)(t + 1);
        return false;
    }
    if (key < '0' || key > '9') return false;
    if (st.c <= st.decimal_pos) {
        if (ee_IntegerDigits(st) >= ee_IntegerCapacity()) return false;  // the integer part is full
        i16 at = st.decimal_pos;
        if (at >= st.field_length) return false;
        // Insert the digit at the end of the integer part; the text is
        // left-justified, so the last position is blank and drops.
        memmove(s_text + at + 1, s_text + at, (size_t)(st.field_length - at - 1));
        s_text[at] = key;
        ee_Reformat(st);
        st.c = st.decimal_pos;
        ++st.digits;
        return true;
    }
    // In the fraction: overwrite while places remain.
    i16 trimmed = fld_TrimmedLength(s_text, st.field_length, nullptr);
    if (st.c >= trimmed) return false;
    s_text[st.c] = key;
    ee_Reformat(st);
    ++st.c;
    ++st.digits;
    return true;
}

// Stores the edited text as the field's value. A field longer than the
// buffer was edited in its first FLD_EDIT_MAX characters: the rest of its
// display text is taken from its value as it stands, so that the store
// does not blank it. The display length is given back first.
static void ee_Store(Step& st)
{
    if (!st.display_cut) {
        fld_StoreValue(s_text, st.field_length);
        return;
    }
    fld_SetNum(FN_DISPLAY_LENGTH, st.saved_display_length);
    st.display_cut = false;
    std::vector<char> full((size_t)st.saved_display_length, ' ');
    fld_FormatProgramValue(full.data(), st.saved_display_length);
    memcpy(full.data(), s_text, (size_t)st.field_length);
    fld_StoreValue(full.data(), st.saved_display_length);
}

// Whether the last position of the text holds a character (a NUL counts
// as blank).
static bool ee_LastPositionUsed(const Step& st)
{
    if (st.field_length <= 0) return false;
    char c = s_text[st.field_length - 1];
    return c != ' ' && c != 0;
}

// Restores what the step changed of the field record and the module state.
static void ee_EndStep(Step& st)
{
    if (st.display_cut) fld_SetNum(FN_DISPLAY_LENGTH, st.saved_display_length);
    if (st.width_grown) fld_SetNum(FN_WIDTH, st.saved_width);
    fld_SetInputBuffers(nullptr, nullptr, nullptr);
    g_aligned = 0;
}

i16 fld_EditEntryField()
{
    if (!fld_HasCurrent() || pnl_Current() == nullptr) return 0;
    HWND window = unit_GetCurrentHwnd();
    if (window == nullptr) return 0;

    Step st;
    // 1. Insert state, right-aligned entry, the click that began the step,
    //    the aligned-display letter.
    if (cnv_InsertState() & 2) cnv_SetInsertState(ee_RawStyle() == 'v' ? 1 : 0);
    st.R_any = fld_IsRightAlignedEntry() != 0;
    st.R = st.R_any && ee_IsNumeric();
    st.began_with_click = cnv_KeyWord(0) == -10 && evt_ClickedField() == fld_CurId();
    st.wrapped = wrap_IsWrappedLine() != 0;
    const char justify = (char)fld_Chr(FC_JUSTIFY);
    st.A = ((justify == 'r' || justify == 'c') && ee_Attr(EE_ATTR_NO_ALIGN) != 'y') ? justify : (char)0;
    g_aligned = st.A;

    // 2. Edit length, cut to the buffer; the spare "?DEC" position.
    const char kind = fld_CurKind();
    const char usage = (char)fld_Chr(FC_USAGE_OPTION);
    i16 L = (kind == FK_COMBO || kind == FK_LIST) ? fld_Num(FN_ITEM_LENGTH) : fld_Num(FN_DISPLAY_LENGTH);
    if (L < 0) L = 0;
    st.saved_display_length = fld_Num(FN_DISPLAY_LENGTH);
    st.saved_width = fld_Num(FN_WIDTH);
    if (L > FLD_EDIT_MAX) {
        // The display length of a multi-line display is kept; its text is
        // still edited through the buffer's FLD_EDIT_MAX characters.
        if (usage != 'm' && kind != FK_COMBO && kind != FK_LIST) {
            fld_SetNum(FN_DISPLAY_LENGTH, FLD_EDIT_MAX);
            st.display_cut = true;
        }
        L = FLD_EDIT_MAX;
    }
    st.field_length = L;
    if ((cfg_GetDecFlags() & EE_DEC_SPARE) != 0 && L > 0) {
        const u8* wstate = wl_CurState();
        const u8* g = pnl_CurGeometry();
        i16 right = (i16)(fld_Num(FN_COLUMN) + (g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0) +
                          st.saved_width / 10);
        i16 cols = wstate != nullptr ? rd_i16(wstate + WS_VIRTUAL_COLS) : 0;
        if (cols <= 0 && wstate != nullptr) cols = rd_i16(wstate + WS_VISIBLE_COLS);
        if (right < cols) {
            st.spare = true;
            i32 grown = st.saved_width + 2 * (i32)st.saved_width / L;
            fld_SetNum(FN_WIDTH, (i16)(grown > 32767 ? 32767 : grown));
            st.width_grown = true;
            ++L;
        }
    }
    assert(L <= FLD_EDIT_MAX + 1);
    st.L = L;
    memset(s_text, ' ', sizeof s_text);
    s_text[FLD_EDIT_BUFFER - 1] = 0;
    s_text_length = st.field_length;
    s_changed = 0;
    fld_SetInputBuffers(s_text, &s_text_length, &s_changed);

    // 3. blank_if_zero suspended while the value is formatted.
    if (fld_Chr(FC_BLANK_IF_ZERO) == 'y' && (fld_Chr(FC_REQUIRED) == 'y' || st.R_any) &&
        (cfg_GetCharConversionMode() & 4) == 0) {
        st.bz_suspended = true;
        st.bz_until_end = st.R_any;
        fld_SetChr(FC_BLANK_IF_ZERO, ' ');
    }

    // 4. Focus and the text.
    wp_SetFocus(window);
    fld_FormatProgramValue(s_text, st.field_length);
    if (pic_RestoreKeptText(s_text, st.field_length) != 0) s_changed = 1;
    if (st.bz_suspended && !st.bz_until_end) fld_SetChr(FC_BLANK_IF_ZERO, 'y');

    // 5. Colour and font. Group highlight colours come with field groups.
    st.normal_colour = fld_GetColourLetter(1);
    u8 active = cnv_GetActiveColourLetter(fld_Chr(FC_CURRENT_COLOUR));
    st.active_colour = active != 0;
    st.colour = active != 0 ? active : st.normal_colour;
    fnt_SelectFont(fld_Num(FN_FONT_ID));

    // 6. Caret. The cursor column comes from the caller and is clamped to
    //    the field.
    const i16 field_column = fld_Num(FN_COLUMN);
    i16 leading = 0;
    i16 trimmed = fld_TrimmedLength(s_text, st.field_length, &leading);
    if (st.wrapped && g_pending_delete != 0) {
        // The line below asked to continue here: the caret goes onto the
        // last character, which the pending delete removes.
        st.c = (i16)(leading + trimmed - 1);
    } else if (st.A == 0 || ee_Special() || ee_IsDate() || (cnv_ModeWord() & 2) != 0) {
        st.c = (i16)(cnv_CursorCol() - field_column);
    } else {
        st.c = trimmed;
        if (st.R) {
            i16 dp = fld_PictureDecimalPos();
            st.decimal_pos = (i16)(dp - leading);
            i16 first = leading < st.field_length ? (i16)(u8)s_text[leading] : 0;
            if (first != '0') st.c = (s_text[leading] == '-' && leading + 1 < st.field_length && s_text[leading + 1] == '0') ? 1 : 0;
        }
    }
    if (st.c < 0) st.c = 0;
    if (st.c > st.L) st.c = st.L;

    // 8. First paint.
    if (st.A == 0 && !st.R) {
        if (st.active_colour) ee_Paint(st);
    } else {
        ee_LeftJustify(st.field_length);
        if (st.R) {
            i16 t = ee_TextDecimal(st.field_length);
            st.decimal_pos = t >= 0 ? t : fld_TrimmedLength(s_text, st.field_length, nullptr);
            // A zero value starts an empty integer part: the first digit
            // replaces it.
            if (st.c == 0 || s_text[0] == '0') st.c = st.decimal_pos;
        }
        ee_Paint(st);
    }

    // 9. A field that repaints on change marks its occurrence's override
    //    for the step.
    const i16 occurrence = fld_Num(FN_OCCURRENCE) > 0 ? fld_Num(FN_OCCURRENCE) : (i16)1;
    const bool mark_override = (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_REFRESH_ON_CHANGE) != 0;
    if (mark_override) {
        if (u8* flags = fld_CreateOverride(OVK_ATTRIBUTE, occurrence)) *flags = (u8)(*flags | OVF_REFRESH_SHOWN);
    }

    // The blank-on-first-key flag and protection.
    const char state = cfg_GetFieldSkipState();
    st.P = usage == 'm' ? 'p' : state;
    st.B = fld_Chr(FC_BLANK_FIRST) == 'y' ||
           (ee_IsNumeric() && st.P != 'p' && !st.R_any && ee_Attr(EE_ATTR_BLANK_NUMERICS) != 'n');
    st.B_entry = st.B;
    if (usage == 'm') st.spin = 2;

    i16 action = 0;
    bool from_move = false;  // the command came from an auto-move, not from a key
    for (;;) {
        // 1. Auto-move off picture literals (and sign and point positions
        //    in right-aligned entry of dates and special formats).
        bool on_literal = (st.spin <= 1 && st.c < st.field_length && fld_PictureLiteralAt(st.c) != 0) ||
                          (st.R_any && !st.R && fld_IsSignOrPointPos(st.c) != 0);
        if (on_literal) {
            if (st.c < st.L - 1) {
                action = (i16)(CA_EDIT | ((st.last_command == 1 && st.c > 0) ? 1 : 2));
            } else {
                ++st.spin;
                if (st.typed && ee_AutoSkip()) action = CA_NEXT_FIELD;
                else action = (i16)(CA_EDIT | 1);
            }
            from_move = true;
        } else {
            // 2. Pending delete, resets, home position.
            if (g_pending_delete != 0 && (st.c < st.L || st.R_any) && st.P != 'p') {
                i16 at = st.c;
                if (st.R && g_pending_delete == 1 && st.c == st.decimal_pos && st.c > 0) at = (i16)(st.c - 1);
                if (at < st.field_length) {
                    fld_DeleteAtCursor(s_text, st.field_length, st.s, st.colour, at, g_pending_delete,
                                       st.R_any ? 1 : 0, &st.digits);
                    if (st.wrapped) {
                        // The words of the lines below flow back up.
                        ee_Store(st);
                        wrap_PullWordsUp(s_text);
                        memset(s_text, ' ', (size_t)st.field_length);
                        fld_FormatProgramValue(s_text, st.field_length);
                        ee_Paint(st);
                    }
                    if (st.R) {
                        ee_Reformat(st);
                        st.c = st.decimal_pos;
                        ee_Paint(st);
                    }
                    s_changed = 1;
                }
            }
            g_pending_delete = 0;
            if (st.spin > 1) st.c = 0;
            st.spin = 0;
            st.typed = false;
            st.h = st.c;
            const i16 t = fld_TrimmedLength(s_text, st.field_length, nullptr);
            if ((st.c >= st.L && st.A == 0 && st.c > 0) ||
                (st.A != 0 && st.c != 0 && fld_GetCursorStyle() != 'v' && t == st.c && !st.R))
                st.c = (i16)(st.c - 1);
            if (st.c >= st.L && st.c > 0) st.c = (i16)(st.L - 1);

            // 3. Scroll the caret into view; the text shifts when the caret
            //    does not fit into the field.
            if (st.c < st.s) {
                st.s = st.c;
                ee_Paint(st);
            }
            const u8* g = pnl_CurGeometry();
            i16 prow = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : 0;
            i16 pcol = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0;
            i16 saved = AlignLetter;
            AlignLetter = st.A;
            i16 placed = scr_ScrollIntoView((i16)(prow + fld_Num(FN_ROW)), (i16)(pcol + field_column),
                                            (i16)(st.c - st.s), s_text + st.s, fld_Num(FN_WIDTH));
            AlignLetter = saved;
            if ((placed & 0xFF) != 0 && st.s < st.c) {
                ++st.s;
                ee_Paint(st);
                continue;
            }

            // 4. The next event, translated.
            g_aligned = 0;
            i16 key = scr_WaitEvent();
            g_aligned = st.A;
            cnv_SetKeyWord(0, key);
            action = cnv_TranslateKey(&key);
            cnv_SetKeyWord(0, key);
            from_move = false;
            // Enter on a line of a word-wrapped text splits it: it never
            // leaves the field.
            if (st.wrapped && key == EE_KEY_ENTER) action = (i16)(action & ~(CA_LEAVE | CA_END));
        }

        const u8 command = (u8)(action & 0xFF);
        if ((action & CA_EDIT) != 0) {
            const bool b_before = st.B;
            if (!from_move) st.B = false;  // any editing key consumes the blank-on-first-key flag
            st.last_command = command;
            switch (command) {
            case 10:
                // At the start of a wrapped line the character before is
                // the last one of the line above; with no line above there
                // is nothing to delete.
                if (st.P != 'p' && !st.R_any && (st.c > 0 || (st.wrapped && wrap_HasPreviousLine() != 0))) {
                    g_pending_delete = 1;
                    action = (i16)((action & ~0xFF) | 1);  // a left move that deletes
                    goto left;
                }
                break;
            case 1:
            left:
                if (st.c == 0) {
                    st.c = st.h;
                    if (st.wrapped && wrap_HasPreviousLine() != 0) action = (i16)(action | CA_LEAVE);
                } else {
                    --st.c;
                    if (st.c < st.s) {
                        st.s = st.c;
                        ee_Paint(st);
                    }
                }
                st.last_command = 1;
                break;
            case 2:
                if (st.A == 0) {
                    if (st.c < st.L - 1) {
                        ++st.c;
                    } else {
                        st.c = st.h;
                        if (st.wrapped && wrap_HasNextLine() != 0) action = (i16)(action | CA_LEAVE);
                    }
                } else {
                    i16 t = fld_TrimmedLength(s_text, st.field_length, nullptr);
                    if (st.c + 1 < t) ++st.c;
                    else st.c = st.h < t - 1 ? st.h : (i16)(t - 1);
                    if (st.c < 0) st.c = 0;
                }
                break;
            case 'f': {
                bool stays = st.began_with_click && (st.A != 0 || fld_TrimmedLength(s_text, st.field_length, nullptr) == 0);
                if (!stays) {
                    i16 index = mou_CharIndexAtX(field_column, s_text, (i16)(st.s + 1), (i16)(st.L - st.s),
                                                 fld_Num(FN_WIDTH));
                    i16 c = (i16)(st.s + index - 1);
                    if (c > st.L - 1) c = (i16)(st.L - 1);
                    if (c < 0) c = 0;
                    st.c = c;
                }
                if (stays || (st.c == 0 && st.A == 0)) st.B = b_before;
                st.began_with_click = false;
                break;
            }
            case 9:
                if (st.P != 'p' && !(st.spare && st.c == st.L - 1)) g_pending_delete = 1;
                break;
            case 11:
                if (st.P != 'p') g_pending_delete = 2;
                break;
            case 12:
                // Insert and overwrite change places unless the field's own
                // default is still to be taken.
                if ((cnv_InsertState() & 2) == 0) cnv_SetInsertState((i16)(cnv_InsertState() ^ 1));
                break;
            case 13:
                st.c = 0;
                if (st.s != 0) {
                    st.s = 0;
                    ee_Paint(st);
                }
                break;
            case 14: {
                i16 lead = 0;
                i16 t = fld_TrimmedLength(s_text, st.field_length, &lead);
                st.c = (i16)(lead + t);
                break;
            }
            case 'g':
                if (kind == FK_COMBO) s_changed = 1;
                break;
            default:
                break;
            }
            if ((action & (CA_LEAVE | CA_END | CA_SCROLL)) == 0) continue;
        }

        // Leaving, ending and scrolling the window (which may take the
        // cursor elsewhere) validate the text first.
        if ((action & (CA_LEAVE | CA_END | CA_SCROLL)) != 0) {
            if (st.P == 'p') break;
            i16 cursor = st.c, scroll = st.s;
            i16 r = pic_ValidateInput(s_text, st.field_length, &action, &cursor, &scroll, st.colour);
            if (r == 0) break;
            // Rejected: the user stays where validation put the caret.
            st.c = cursor < 0 ? (i16)0 : (cursor > st.L ? st.L : cursor);
            st.s = scroll < 0 ? (i16)0 : (scroll > st.c ? st.c : scroll);
            st.B = st.B_entry;
            continue;
        }

        // Characters.
        i16 key = cnv_KeyWord(0);
        const bool enter = st.wrapped && key == EE_KEY_ENTER;
        if (st.P == 'p' || ((key < 32 || key > 255) && !enter)) continue;
        if (st.spare && st.c >= st.L - 1) continue;  // nothing is typed at the spare position
        char ch = (char)(u8)key;
        st.typed = true;
        if (st.R) {
            if (ee_CalculatorKey(st, ch)) s_changed = 1;
            ee_Paint(st);
            continue;
        }
        if (st.c >= st.field_length && !(st.A != 0 && st.B)) continue;
        if (!enter && pic_CheckTypedKey(ch, st.c < st.field_length ? st.c : (i16)0) == 0) continue;
        if (st.wrapped) {
            // Typing after a paragraph end continues the paragraph.
            i16 end = st.c;
            while (end > 0 && (s_text[end - 1] == ' ' || s_text[end - 1] == 0)) --end;
            if (end > 0 && (u8)s_text[end - 1] == WRAP_PARAGRAPH) s_text[end - 1] = ' ';
        }
        if (enter) {
            // The text from the caret moves to a new line below and this
            // line ends its paragraph; the next line is conversed.
            st.B = false;
            ee_Store(st);
            i16 caret = st.c;
            if (wrap_SplitAtCursor(s_text, &caret) == 0) continue;
            const i16 at = st.c;
            memset(s_text, ' ', (size_t)st.field_length);
            fld_FormatProgramValue(s_text, st.field_length);
            s_text[at] = (char)WRAP_PARAGRAPH;
            ee_Paint(st);
            s_changed = 1;
            st.c = caret;
            action = CA_NEXT_FIELD;
            break;
        }
        if (st.B) {
            st.B = false;
            PicField f;
            fld_GetPicField(&f);
            i16 j = (cfg_GetDecFlags() & PIC_DEC_NO_JUMP) == 0 ? pic_DecimalJumpPosition(&f, s_text, st.field_length, ch)
                                                              : (i16)-1;
            if (j >= 0 && j < st.field_length) {
                st.c = j;
            } else {
                for (i16 k = 0; k < st.field_length; ++k)
                    if (!ee_ShowsPicture() || ee_InputPos(k)) s_text[k] = ' ';
                if (st.A != 0) st.c = 0;
            }
        } else {
            if (ee_IsDate()) {
                i16 n = 0;
                const char* picture = ee_Picture(&n);
                if (picture != nullptr && st.c + 4 <= n && st.c + 4 <= st.field_length &&
                    ee_IsUpperOf(picture[st.c], "Y") && (st.c == 0 || !ee_IsUpperOf(picture[st.c - 1], "Y")) &&
                    ee_IsUpperOf(picture[st.c + 1], "Y") && ee_IsUpperOf(picture[st.c + 2], "Y") &&
                    ee_IsUpperOf(picture[st.c + 3], "Y"))
                    memset(s_text + st.c, ' ', 4);
            }
            if (fld_GetCursorStyleFor(1) != 0) {
                if (st.wrapped && ee_LastPositionUsed(st)) {
                    // Room for the key: the line's last word moves down.
                    // A text that cannot make room refuses the key rather
                    // than lose its last character to the gap.
                    ee_Store(st);
                    i16 moved = 0;
                    if (wrap_PushLastWord(s_text, &moved) == 0) continue;
                    ee_Paint(st);
                    s_changed = 1;
                    const i16 kept = (i16)(st.field_length - moved);
                    if (kept <= st.c) {
                        // The caret went down with the word: the key is
                        // typed there on the next line.
                        evt_PostKeyEvent(key);
                        st.c = (i16)(st.c - kept);
                        action = CA_NEXT_FIELD;
                        break;
                    }
                }
                fld_OpenGapAtCursor(s_text, st.field_length, st.s, st.colour, st.c);
            }
        }
        if (st.c >= st.field_length) continue;
        const char cs = cfg_GetFieldCaseFor((char)fld_Chr(FC_CASE), kind, state);
        if (cs == 'u') CharUpperBuffA(&ch, 1);
        else if (cs == 'l') CharLowerBuffA(&ch, 1);
        s_text[st.c] = ch;
        ee_Paint(st);
        s_changed = 1;
        ++st.c;
        PicField f;
        fld_GetPicField(&f);
        bool full = st.c >= st.field_length || pic_FractionComplete(&f, s_text, st.field_length, st.c) != 0;
        if (full && ee_AutoSkip() && st.wrapped && st.c >= st.field_length) {
            // The line is full: its last word goes down and the caret
            // follows it; a text that cannot make room keeps the caret on
            // this line.
            ee_Store(st);
            i16 moved = 0;
            i16 r = ee_LastPositionUsed(st) ? wrap_PushLastWord(s_text, &moved) : (i16)0;
            if (r == 0 && moved < 0) {
                st.c = (i16)(st.c - 1);
                continue;
            }
            ee_Paint(st);
            st.c = r != 0 ? moved : (i16)0;
            action = CA_NEXT_FIELD;
            break;
        }
        if (full && ee_AutoSkip()) {
            action = CA_NEXT_FIELD;
            i16 cursor = st.c, scroll = st.s;
            if (pic_ValidateInput(s_text, st.field_length, &action, &cursor, &scroll, st.colour) == 0) break;
            st.c = cursor < 0 ? (i16)0 : (cursor > st.L ? st.L : cursor);
            st.s = scroll < 0 ? (i16)0 : (scroll > st.c ? st.c : scroll);
            st.B = st.B_entry;
        }
    }

    // End of the step.
    if (mark_override) {
        if (u8* flags = fld_FindOverride(OVK_ATTRIBUTE, occurrence)) *flags = (u8)(*flags & ~OVF_REFRESH_SHOWN);
    }
    action = fld_ApplyAutoExit(action, s_changed);
    if (st.bz_suspended) fld_SetChr(FC_BLANK_IF_ZERO, 'y');
    bool stored_or_reloaded = false;
    if ((action & CA_DROP) != 0) {
        // The typed input is dropped: the caller's value is shown again.
        memset(s_text, ' ', (size_t)st.L);
        fld_FormatProgramValue(s_text, st.field_length);
        stored_or_reloaded = true;
    } else if (s_changed != 0 || (cfg_GetDecFlags() & EE_DEC_ALWAYS_STORE) != 0) {
        if (st.P != 'p') ee_Store(st);
        memset(s_text, ' ', (size_t)st.L);
        fld_FormatProgramValue(s_text, st.field_length);
        stored_or_reloaded = true;
    }
    if (stored_or_reloaded || st.A != 0 || st.active_colour || st.bz_suspended || st.s != 0) {
        if (!stored_or_reloaded && st.A != 0) {
            memset(s_text, ' ', (size_t)st.L);
            fld_FormatProgramValue(s_text, st.field_length);
        }
        st.s = 0;
        // The field's own look: aligned as its justify asks, normal colour.
        g_aligned = st.A;
        if (st.width_grown) fld_SetNum(FN_WIDTH, st.saved_width);
        st.width_grown = false;
        fld_PaintEntryText(s_text, st.field_length, 0, st.normal_colour);
    }
    // A recorded previous-field highlight is shown again on this field.
    const u8* area = pnl_CurConverseArea();
    if (area != nullptr && (area[EE_AREA_FLAGS] & 1) != 0) fld_TrackPreviousField(-3, 0, 0);
    cnv_SetCursorColumn((i16)(field_column + st.c));
    ee_EndStep(st);
    return action;
}
