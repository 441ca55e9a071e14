// Field-level operations: finding fields by name, erasing their areas, the
// edit state, storing edited text, reading values back from controls and
// the clipboard commands.
#include "runtime/fields/fieldops.h"

#include <windows.h>

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/validate.h"
#include "runtime/store/fileio.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/panelwin.h"

// The edit state of the field being edited.
static char* s_inputText = nullptr;
static i16* s_inputLength = nullptr;
static u8* s_inputChanged = nullptr;
static i16 s_editedId = 0;  // the field that was current when the edit state was set

void fld_SetInputBuffers(char* text, i16* length, u8* changed)
{
    s_inputText = text;
    s_inputLength = length;
    s_inputChanged = changed;
    s_editedId = text != nullptr ? fld_CurId() : (i16)0;
}

char* fld_GetInputBuffer() { return s_inputText; }
i16* fld_GetInputLengthRef() { return s_inputLength; }
u8* fld_GetChangedFlagRef() { return s_inputChanged; }

i16 fld_RepaintInputText()
{
    if (!fld_HasCurrent() || fld_CurKind() != FK_ENTRY || s_inputText == nullptr || s_inputLength == nullptr) return 0;
    i16 length = *s_inputLength;
    if (length < 0) return 0;
    // The active-field colour while the field is edited, else its own; the
    // painting justification for input: none on panels that shift numerics.
    u8 colour = cnv_GetActiveColourLetter(fld_Chr(FC_CURRENT_COLOUR));
    if (colour == 0) colour = fld_GetColourLetter(1);
    const u8* a = pnl_CurAttributes();
    bool shifts = a != nullptr && a[offsetof(PanelHeaderAttributes, shift_numerics)] == 'y';
    char justify = (char)fld_Chr(FC_JUSTIFY);
    i16 saved = AlignLetter;
    if (!shifts && (justify == 'r' || justify == 'c')) AlignLetter = justify;
    // The text is drawn from a copy: the painter may move it about.
    std::vector<char> text(s_inputText, s_inputText + length);
    text.push_back(0);
    fld_PaintByKind(text.data(), 0, colour, length);
    AlignLetter = saved;
    return 0;
}

i16 fld_MarkInputChanged()
{
    if (s_inputChanged == nullptr) return 1;
    *s_inputChanged = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Find by name
// ---------------------------------------------------------------------------

// Makes the field or master of the current panel named `name` current; its
// id, or 0 (no field current then).
static i16 fld_FindInCurrentPanel(const u8* name)
{
    i32 len = fld_SectionLength();
    for (i32 at = 0; at < len;) {
        i16 rl = fld_RecordLengthAt(at);
        if (rl <= 0) break;
        if (fld_SelectRecord(at) == 0 && !fld_CurIsOccurrence() && fld_CurCharacterLength() >= FC_NAME_LEN) {
            const u8* chr = fld_CurCharacter();
            if (chr[0] == name[0] && memcmp(chr, name, FC_NAME_LEN) == 0) return fld_CurId();
        }
        at += rl;
    }
    fld_ClearCurrent();
    return 0;
}

// Searches the panels of the current window, the current one first. The id
// found (its panel current), or 0.
static i16 fld_FindInWindow(const u8* name, const u8* first_panel)
{
    if (first_panel != nullptr) {
        i16 id = fld_FindInCurrentPanel(name);
        if (id != 0) return id;
    }
    char panel[8] = {};
    while (pnl_NextLoaded(panel) == 1) {
        u8* object = pnl_FindLoaded(panel);
        if (object == nullptr || object == first_panel) continue;
        if (pnl_Load(panel) != 0) continue;
        i16 id = fld_FindInCurrentPanel(name);
        if (id != 0) return id;
    }
    return 0;
}

i16 fld_FindByName(const u8* name)
{
    if (name == nullptr || name[0] <= ' ') return 0;
    u8* panel = pnl_Current();
    CurrentField saved = fld_Current();
    i16 window = wl_CurId();

    i16 id = fld_FindInWindow(name, panel);
    // Upwards through the parent windows; a cycle of parents ends after as
    // many steps as there are windows.
    i16 steps = wl_Count();
    while (id == 0 && wl_HasCurrent() && steps-- > 0) {
        i16 parent = rd_i16(wl_CurState() + WS_PARENT);
        if (parent <= 0 || wl_Select(parent) != 0) break;
        u8* options = wl_CurOptions();
        u8* own = nullptr;
        if (options != nullptr && options[WO_PANEL_NAME] > ' ') {
            if (pnl_Load(reinterpret_cast<char*>(options + WO_PANEL_NAME)) == 0) own = pnl_Current();
        }
        id = fld_FindInWindow(name, own);
    }
    if (id != 0) return id;

    if (window != 0) wl_Select(window);
    if (panel != nullptr) pnl_Select(panel);
    fld_Restore(saved);
    return 0;
}

// ---------------------------------------------------------------------------
// Erase
// ---------------------------------------------------------------------------

enum { FLD_LAST_IMAGE_TYPE = 10 };  // data types above this are media fields

i16 fld_InvalidateArea()
{
    if (!fld_HasCurrent() || !wl_HasCurrent()) return 1;
    u8* state = wl_CurState();
    u8* geo = pnl_CurGeometry();
    i32 cw = rd_i16(state + WS_CELL_WIDTH), ch = rd_i16(state + WS_CELL_HEIGHT);
    if (cw <= 0) cw = 8;
    if (ch <= 0) ch = 16;
    i32 prow = geo ? rd_i16(geo + offsetof(PanelHeaderGeometry, row)) : 0;
    i32 pcol = geo ? rd_i16(geo + offsetof(PanelHeaderGeometry, column)) : 0;
    char border = (char)fld_Chr(FC_BORDER_TYPE);
    i32 tenths = fld_Num(FN_HEIGHT);
    if (tenths == 0) {
        bool tall = border == 'l' || border == 'L' || border == 'a' || border == 'f';
        tenths = (tall ? 240 : 160) / ch;
    }
    i32 y = (prow + fld_Num(FN_ROW)) * ch;
    i32 x = (pcol + fld_Num(FN_COLUMN)) * cw;
    i32 w = fld_Num(FN_WIDTH) * cw / 10;
    i32 h = tenths * ch / 10;
    if (border == '3' || border == 't' || border == 'r' || border == 's') {
        y -= 2;
        x -= 2;
        w += 5;
        h += 5;
        // A thin frame around a combo-height control reaches further down.
        if (border == 't' && win_GetComboHeight() != 0) h += 10;
    }
    auto clip = [](i32 v) { return (i16)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    return drw_InvalidateNominalRect(clip(y), clip(x), clip(w), clip(h));
}

i16 fld_EraseArea()
{
    if (!fld_HasCurrent()) return 0;
    u8* sb = pnl_CurStateByte(fld_CurId());
    bool shown = (sb != nullptr && (*sb & FSB_SHOWN)) || fld_Num32(FN_CONTROL_HANDLE) != 0;
    u8 type = fld_Chr(FC_DATA_TYPE);
    if (!shown || (type & FDT_ERASING)) return 0;
    fld_SetChr(FC_DATA_TYPE, (u8)(type | FDT_ERASING));
    if (fld_Num32(FN_CONTROL_HANDLE) != 0) {
        // The engine's frame around the control goes with it: erased while
        // the control still gives its place.
        char border = (char)fld_Chr(FC_BORDER_TYPE);
        if (border == '3' || border == 't') {
            const u8* geo = pnl_CurGeometry();
            i16 prow = geo ? rd_i16(geo + offsetof(PanelHeaderGeometry, row)) : (i16)0;
            i16 pcol = geo ? rd_i16(geo + offsetof(PanelHeaderGeometry, column)) : (i16)0;
            drw_DrawBox((i16)(prow + fld_Num(FN_ROW)), (i16)(pcol + fld_Num(FN_COLUMN)), fld_Num(FN_WIDTH),
                        fld_Num(FN_HEIGHT), FRAME_NONE, border == '3' ? FRAME_CONTROL_3D : FRAME_CONTROL_THIN, 0);
        }
        ctl_DestroyFieldControl();
    } else if ((type & ~FDT_ERASING) > FLD_LAST_IMAGE_TYPE) {
        mci_StopMedia((u8)(type & ~FDT_ERASING));  // the media field's kind is its data type
    } else {
        fld_InvalidateArea();
    }
    if (fld_HasCurrent()) fld_SetChr(FC_DATA_TYPE, type);
    return 0;
}

// ---------------------------------------------------------------------------
// Storing and reading values
// ---------------------------------------------------------------------------

// The caller's program data slice of the current field occurrence, or null:
// the same slice its value is read from (a scrolled repeat group's
// occurrence lies first_visible occurrences further on; a buffered group's
// in its buffer rows).
static u8* fld_ProgramSlice() { return fld_ProgramDataPointer(); }

// True on panels whose attribute byte 67 has bit 7: values are kept in the
// override list besides the caller's data.
static bool fld_PanelKeepsValues()
{
    const u8* a = pnl_CurAttributes();
    return a != nullptr && (a[offsetof(PanelHeaderAttributes, flags67)] & 0x80) != 0;
}

i16 fld_StoreValue(const char* text, i16 length)
{
    if (!fld_HasCurrent() || text == nullptr || length < 0) return 1;
    PicField pf;
    if (!fld_GetPicField(&pf)) return 1;
    char converted[FLD_PASTE_MAX] = {};
    i16 program = pic_ConvertValue(&pf, text, length, 'p', converted, (i16)sizeof converted);
    if (program < 0) program = 0;
    if (program > (i16)sizeof converted) program = (i16)sizeof converted;
    i16 data_length = fld_Num(FN_DATA_LENGTH);
    i16 item_length = fld_Num(FN_ITEM_LENGTH);
    i16 n = (fld_CurKind() == FK_COMBO && item_length > 0 && item_length < data_length) ? item_length : data_length;
    if (n > (i16)sizeof converted) n = (i16)sizeof converted;
    u8* slice = fld_ProgramSlice();
    bool stored = false;
    if (slice != nullptr && n > 0) {
        // A program form shorter than the field's slot (a picture of fewer
        // places than its length) leaves blanks behind it, never NUL bytes.
        i16 copied = program < n ? program : n;
        if (copied > 0) memcpy(slice, converted, (size_t)copied);
        if (copied < n) memset(slice + copied, ' ', (size_t)(n - copied));
        stored = true;
    }
    // The pending-value entry keeps what the caller's data cannot hold (no
    // slice, a longer value) and everything while a converse mode word or
    // the panel's older data handling is in force; an existing entry always
    // follows the stored value.
    // A scroll bar's value entry holds its position, never a text.
    char kind = fld_CurKind();
    if (kind == FK_VSCROLL || kind == FK_HSCROLL) return stored ? 0 : 1;
    u8* pending = fld_FindOverride(OVK_VALUE, fld_Num(FN_OCCURRENCE));
    if (pending == nullptr &&
        (slice == nullptr || program > data_length || fld_ConverseModeWord() != 0 || fld_PanelKeepsValues()))
        pending = fld_CreateOverride(OVK_VALUE, fld_Num(FN_OCCURRENCE));
    if (pending != nullptr) {
        i16 slot = fld_GetValueSlotLength();
        memset(pending, 0, (size_t)slot);
        memcpy(pending, converted, (size_t)(slot < (i16)sizeof converted ? slot : (i16)sizeof converted));
        if (u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId())) *sb |= FSB_PENDING;
        stored = true;
    }
    return stored ? 0 : 1;
}

// The first (selected) or second Discrete value of the current field, `n`
// bytes each; null when there is none.
static const u8* fld_DiscreteValue(bool selected, i16 n, i16* got)
{
    i16 len = 0;
    const u8* d = fld_GetDiscreteValuesText(&len);
    *got = 0;
    if (d == nullptr || n <= 0) return nullptr;
    i16 at = selected ? (i16)0 : n;
    if (at >= len) return nullptr;
    *got = (i16)(len - at < n ? len - at : n);
    return d + at;
}

i16 fld_ReadControlValue(char* buffer, i16 capacity, i16* length, u8* chr, i16 chr_len, u8* num, i16 num_len)
{
    assert(length != nullptr);
    *length = 0;
    if (!fld_HasCurrent()) return 1;
    if (buffer == nullptr || capacity < 0) capacity = 0;
    PicField pf;
    fld_GetPicField(&pf);
    i16 program = pic_ConvertValue(&pf, "", 0, 'x', nullptr, 0);
    char kind = fld_CurKind();
    char style = (char)fld_Chr(FC_SPECIAL_FORMAT);
    bool multiline_edit = kind == FK_EDIT && (style == 'm' || style == 'M');
    if (capacity < program && !multiline_edit) {
        if (capacity > 0) memset(buffer, ' ', (size_t)capacity);
        return 0;
    }
    i16 limit = program > 0 && program < capacity ? program : capacity;
    if (capacity > 0) memset(buffer, ' ', (size_t)capacity);
    i16 got = 0;
    bool from_program = false;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);

    if (kind == FK_LIST && control != nullptr) {
        char usage = (char)fld_Chr(FC_USAGE_OPTION);
        if (chr_len > FC_BEHAVIOUR_FLAGS && (chr[FC_BEHAVIOUR_FLAGS] & FBF_RETURN_RIGHT_CLICK)) {
            got = ctl_GetItemUnderCursor(buffer, 0);
        } else if (usage == 'm' || usage == 'n') {
            i16 first = 1;
            bool advance = chr_len > FC_PROGRAM_DATA_FLAGS && (chr[FC_PROGRAM_DATA_FLAGS] & 0x20) &&
                           num_len >= FN_PROGRAM_NUMBER + 2;
            if (advance) first = rd_i16(num + FN_PROGRAM_NUMBER);
            if (first < 1) first = 1;
            i32 filled = ctl_GetSelectedItems(buffer, capacity, 0, first);
            got = (i16)(filled > capacity ? capacity : filled);
            if (advance) wr_i16(num + FN_PROGRAM_NUMBER, (i16)(first + filled / fld_GetItemLength()));
        } else {
            got = ctl_GetListSelection(buffer, 0, 0);
        }
        i16 last = 0;
        ctl_GetLastListIndex(&last);
        if (num_len >= FN_DATA_OFFSET + 2) wr_i16(num + FN_DATA_OFFSET, last);
        limit = capacity;
    } else if (multiline_edit && control != nullptr) {
        got = ctl_ReadWindowText(buffer, capacity);
        limit = capacity;
    } else if (kind == FK_ENTRY || kind == FK_EDIT || kind == FK_COMBO) {
        i16 n = 0;
        char source = 0;
        const u8* value = fld_GetCurrentValue(&n, &source);
        from_program = source == 'p';
        got = n < limit ? n : limit;
        if (value != nullptr && got > 0) memmove(buffer, value, (size_t)got);
    } else if (kind == FK_CHECK || kind == FK_RADIO) {
        // The control's check, or the field's mark while it has none.
        bool on = control != nullptr ? SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED : fld_IsSelected() != 0;
        const u8* v = fld_DiscreteValue(on, program, &got);
        if (v != nullptr && got > 0) memcpy(buffer, v, (size_t)(got < capacity ? got : capacity));
    }
    if (got < 0) got = 0;
    if (got > limit) got = limit;
    if (got > 0 && got < capacity) memset(buffer + got, ' ', (size_t)(capacity - got));
    if (!from_program && got > 0) pic_AnsiToOem(got, buffer, buffer);
    if (chr != nullptr && chr_len > FC_INPUT_STATE) chr[FC_INPUT_STATE] = (u8)cfg_GetFieldStateAt(fld_Num(FN_OCCURRENCE));
    *length = got;
    return 0;
}

// ---------------------------------------------------------------------------
// Clipboard commands
// ---------------------------------------------------------------------------

bool fld_IsSecure()
{
    return (char)fld_Chr(FC_INPUT_STATE) == 's' || cfg_GetFieldStateAt(-1) == 's';
}

// ?CUS bits 0x1 and 0x2: the whole-repeat clipboard commands.
enum { FLD_CUS_WHOLE = 0x3, FLD_WORD_COLUMN_MIN = 30 };

// True when the current field is the field being edited: the edit state is
// set and was set for this field.
static bool fld_IsEdited()
{
    return s_inputText != nullptr && s_inputLength != nullptr && fld_HasCurrent() && fld_CurId() == s_editedId;
}

// The number of characters the current field takes as input: the item
// length of list and combo boxes, else the display length; 0 to 500.
static i16 fld_InputLength()
{
    char kind = fld_CurKind();
    i16 n = kind == FK_COMBO || kind == FK_LIST ? fld_Num(FN_ITEM_LENGTH) : fld_Num(FN_DISPLAY_LENGTH);
    if (n < 0) n = 0;
    if (n > FLD_PASTE_MAX) n = FLD_PASTE_MAX;
    return n;
}

// `value` (`n` bytes from `source`) as the current field's display shows
// it: formatted through its picture for entry fields and single-line edit
// controls, as it stands for the other kinds.
static std::string fld_DisplayForm(const u8* value, i16 n, char source)
{
    if (value == nullptr || n < 0) n = 0;
    char kind = fld_CurKind();
    bool multiline = (kind == FK_ENTRY && fld_Chr(FC_USAGE_OPTION) == 'm') ||
                     (kind == FK_EDIT && (fld_Chr(FC_SPECIAL_FORMAT) == 'm' || fld_Chr(FC_SPECIAL_FORMAT) == 'M'));
    if ((kind != FK_ENTRY && kind != FK_EDIT) || multiline)
        return std::string(reinterpret_cast<const char*>(value != nullptr ? value : reinterpret_cast<const u8*>("")),
                           (size_t)n);
    PicField f;
    fld_GetPicField(&f);
    i16 shown = fld_Num(FN_DISPLAY_LENGTH);
    i16 capacity = shown > n ? shown : n;
    if (capacity < (i16)PIC_MAX) capacity = (i16)PIC_MAX;
    std::string text((size_t)capacity, ' ');
    i16 got = pic_FormatForDisplay(&f, reinterpret_cast<const char*>(value), n, source, &text[0], capacity);
    if (got < 0) got = 0;
    text.resize((size_t)(shown > 0 ? (shown < capacity ? shown : capacity) : (got < capacity ? got : capacity)));
    return text;
}

// The text the current field gives to the clipboard: the input text of the
// field being edited, else what its display shows; a secure field gives
// blanks of its length, so that its characters never leave it.
static std::string fld_ClipText()
{
    std::string text;
    char kind = fld_CurKind();
    if (fld_IsEdited()) {
        i16 n = *s_inputLength < 0 ? (i16)0 : *s_inputLength;
        text.assign(s_inputText, (size_t)n);
    } else if ((kind == FK_EDIT || kind == FK_COMBO) && fld_Num32(FN_CONTROL_HANDLE) != 0) {
        // The control shows the field's text, with what the user typed.
        std::vector<char> shown(FLD_CLIP_MAX + 1, 0);
        i16 n = ctl_ReadWindowText(shown.data(), (i16)shown.size());
        text.assign(shown.data(), (size_t)(n < 0 ? 0 : n));
    } else {
        i16 n = 0;
        char source = 0;
        const u8* value = fld_GetCurrentValue(&n, &source);
        text = fld_DisplayForm(value, n, source);
    }
    if (fld_IsSecure()) text.assign(text.size(), ' ');
    return text;
}

// Puts `length` bytes of `text` into the current field: the field being
// edited takes them into its input buffer (control characters as blanks,
// changed, repainted); another field stores them as its value and is shown
// again. A field the user could not change (display-only, protected,
// greyed or hidden) takes nothing. 0; 1 nothing put.
static i16 fld_PutInput(const char* text, i16 length)
{
    char state = cfg_GetFieldStateAt(-1);
    if (state == 'y' || state == 'p' || state == 'g' || state == 'h') return 1;
    if (length < 0) length = 0;
    if (fld_IsEdited()) {
        i16 room = *s_inputLength;
        if (room > FLD_PASTE_MAX) room = FLD_PASTE_MAX;
        if (room < 0) room = 0;
        i16 n = length < room ? length : room;
        if (room > 0) memset(s_inputText, ' ', (size_t)room);
        for (i16 k = 0; k < n && text[k] != 0; ++k) s_inputText[k] = (u8)text[k] < ' ' ? ' ' : text[k];
        fld_MarkInputChanged();
        fld_RepaintInputText();
        return 0;
    }
    char clean[FLD_PASTE_MAX];
    i16 n = length < (i16)sizeof clean ? length : (i16)sizeof clean;
    for (i16 k = 0; k < n; ++k) clean[k] = (u8)text[k] < ' ' ? ' ' : text[k];
    if (fld_StoreValue(clean, n) != 0) return 1;
    if (u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId())) *sb &= (u8)~FSB_SHOWN;
    fld_Show();
    return 0;
}

// A chunk of pasted text for the current field (fld_PutTextIntoField): a
// numeric field first skips leading non-digits; the field takes its input
// length. Moves *at past what was taken. 0; 1 nothing left or taken.
static i16 fld_PutTextIntoField(const char* text, i16 length, i16* at)
{
    if (fld_Chr(FC_DATA_TYPE) == FDT_NUMERIC)
        while (*at < length && !(text[*at] >= '0' && text[*at] <= '9')) ++*at;
    if (*at >= length) return 1;
    i16 n = fld_InputLength();
    if (n > length - *at) n = (i16)(length - *at);
    i16 from = *at;
    *at = (i16)(*at + n);
    return fld_PutInput(text + from, n);
}

// The ids of the fields a row command works on, the current field first:
// the members of its field group, or the fields that follow it on its row
// within reach (each next id on the same row whose column lies within the
// width of the field before it; hidden fields are passed over). The current
// field is the same afterwards.
static std::vector<i16> fld_RowFields()
{
    std::vector<i16> ids;
    if (!fld_HasCurrent()) return ids;
    CurrentField saved = fld_Current();
    i16 first = fld_CurId();
    i16 group = fld_Num(FN_GROUP_ID);
    if (group != 0) {
        CurrentGroup keep = grp_Current();
        if (grp_Find(group) == 0) {
            for (i16 k = 0; k < grp_MemberCount(); ++k)
                if (i16 id = grp_MemberAt(k); id > 0) ids.push_back(id);
        }
        grp_Restore(keep);
        fld_Restore(saved);
        if (!ids.empty()) return ids;
    }
    ids.push_back(first);
    i16 row = fld_Num(FN_ROW);
    i32 left = fld_Num(FN_COLUMN);
    i32 right = left + fld_Num(FN_WIDTH) / 10;
    for (i32 id = first + 1; id <= FLD_ID_MAX; ++id) {
        if (fld_SelectById((i16)id) != 0) break;  // fld_NextFieldOnRow: the next id only
        if (cfg_GetFieldStateAt(-1) == 'h') continue;
        i32 column = fld_Num(FN_COLUMN);
        if (fld_Num(FN_ROW) != row || column < left || column > right) break;
        ids.push_back((i16)id);
        left = column;
        right = column + fld_Num(FN_WIDTH) / 10;
    }
    fld_Restore(saved);
    return ids;
}

// The repeat group of the current field, for the column commands.
struct ClipRepeat {
    i16 master;         // the member's master id
    i16 from;           // the current field's occurrence (1-based)
    i32 visible;        // occurrences on screen
    i32 total;          // occurrences of the whole table
    i32 first_visible;
    i32 length;         // occurrence_length
    i16 members;
    bool in_program;    // the values lie in the program data record
};

static bool fld_FindClipRepeat(ClipRepeat* r)
{
    if (!fld_HasCurrent() || fld_Num(FN_REPEAT_ID) == 0) return false;
    CurrentRepeat keep = rpt_Current();
    bool found = rpt_FindOfField() == 0;
    if (found) {
        r->master = fld_CurIsOccurrence() ? fld_Num(FN_MASTER_ID) : fld_CurId();
        r->from = fld_Num(FN_OCCURRENCE) < 1 ? (i16)1 : fld_Num(FN_OCCURRENCE);
        r->visible = rpt_VisibleOccurrences();
        r->total = rpt_TotalOccurrences();
        r->first_visible = rpt_Num(RN_FIRST_VISIBLE) < 0 ? 0 : rpt_Num(RN_FIRST_VISIBLE);
        r->length = rpt_Num(RN_OCCURRENCE_LENGTH);
        r->members = rpt_MemberCount() > 0 ? rpt_MemberCount() : rpt_Num(RN_MEMBER_COUNT);
        r->in_program = rpt_Num(RN_BUFFER_NUMBER) == 0 && fld_BoundArea(1) != nullptr;
    }
    rpt_Restore(keep);
    return found;
}

// Makes occurrence k (1-based, on screen) of the repeat-group member
// `master` current. False when there is none.
static bool fld_SelectOccurrence(i16 master, i32 k)
{
    if (k <= 1) return fld_SelectById(master) == 0;
    if (fld_SelectById(master) != 0) return false;
    CurrentRepeat keep = rpt_Current();
    bool ok = rpt_FindOfField() == 0 && rpt_SelectOccurrenceField(0, master, (i16)k, true) == 0;
    rpt_Restore(keep);
    return ok;
}

// The program value of the current member (the master selected) for the
// relative occurrence k below the visible ones: first_visible + k - 1
// occurrences past the first. Null when it is not in the caller's data.
static u8* fld_OccurrenceSlice(const ClipRepeat& r, i32 k)
{
    u8* data = fld_BoundArea(1);
    if (data == nullptr || r.length <= 0) return nullptr;
    i32 at = pnl_GetFieldDataOffset() + (r.first_visible + k - 1) * r.length;
    return cnv_BoundSlice(data, at, fld_Num(FN_DATA_LENGTH));
}

// The word or number at position `p` of `text` (leading blanks skipped; a
// number ends at the first blank, other text at two blanks).
static std::string fld_WordAt(const std::string& text, i32 p)
{
    size_t at = p < 0 ? 0 : (size_t)p;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) return std::string();
    bool number = (text[at] >= '0' && text[at] <= '9') || text[at] == '-' || text[at] == '+';
    size_t end = at;
    while (end < text.size()) {
        if (text[end] == ' ' && (number || (end + 1 < text.size() && text[end + 1] == ' ') || end + 1 == text.size()))
            break;
        ++end;
    }
    return text.substr(at, end - at);
}

// Appends `piece` to `out` when the whole of it fits in `limit` bytes; false
// when it does not (the collection ends).
static bool fld_Collect(std::string& out, const std::string& piece, size_t limit)
{
    if (out.size() + piece.size() > limit) return false;
    out += piece;
    return true;
}

// Copy a column ('r', 'y'): the current member's text in every visible
// occurrence from the current one down, each followed by CR LF; with ?CUS
// whole-repeat bits and the values in the program data, the occurrences
// below the visible ones too while rows are left and they fit. 'r' on a
// single-member group of long occurrences takes only the word or number at
// `column` from each text.
static std::string fld_CopyColumn(char command, i16 column, size_t limit)
{
    std::string out;
    ClipRepeat r;
    if (!fld_FindClipRepeat(&r)) return out;
    bool whole = (cfg_GetCusValue() & FLD_CUS_WHOLE) != 0;
    bool words = command == 'r' && r.members == 1 && r.length > FLD_WORD_COLUMN_MIN && !whole;
    i32 position = column - fld_Num(FN_COLUMN);
    i16 input = fld_InputLength();
    for (i32 k = r.from; k <= r.visible; ++k) {
        if (!fld_SelectOccurrence(r.master, k)) break;
        std::string text = fld_ClipText();
        if (words) text = fld_WordAt(text, position);
        if (!fld_Collect(out, text + "\r\n", limit)) return out;
    }
    if (!whole || !r.in_program || fld_SelectById(r.master) != 0) return out;
    bool secure = fld_IsSecure();
    // Below the visible rows a room of an input length and CR LF is kept.
    size_t reach = (size_t)(FLD_CLIP_MAX - 2 - input);
    if (reach > limit) reach = limit;
    for (i32 k = r.visible + 1; r.first_visible + k <= r.total; ++k) {
        u8* slice = fld_OccurrenceSlice(r, k);
        if (slice == nullptr) break;
        std::string text = fld_DisplayForm(slice, fld_Num(FN_DATA_LENGTH), 'p');
        if (secure) text.assign(text.size(), ' ');
        if (!fld_Collect(out, text + "\r\n", reach)) break;
    }
    return out;
}

// One line of pasted text for the current field (fld_PutLineIntoField): the
// line ends at LF, CR is dropped, control characters become blanks; the
// field takes at most its display length (and 500 characters) of it, and a
// longer line is cut at its last blank within that length unless ?CUS has
// its whole-repeat bits, so that no word is cut in half. What the field
// cannot take is dropped: each line stays one occurrence. Moves *at past the
// line and fills `line` (blank-padded to *line_length, the field's length).
static void fld_TakeLine(const char* text, i16 length, i16* at, char* line, i16* line_length)
{
    i16 room = fld_Num(FN_DISPLAY_LENGTH);
    if (room <= 0 || room > FLD_PASTE_MAX) room = FLD_PASTE_MAX;
    memset(line, ' ', FLD_PASTE_MAX);
    std::string whole;
    i16 k = *at;
    for (; k < length && text[k] != '\n'; ++k)
        if (text[k] != '\r') whole += (u8)text[k] < ' ' ? ' ' : text[k];
    *at = (i16)(k < length ? k + 1 : k);
    size_t n = whole.size() < (size_t)room ? whole.size() : (size_t)room;
    if (whole.size() > (size_t)room && (cfg_GetCusValue() & FLD_CUS_WHOLE) == 0) {
        size_t blank = whole.rfind(' ', (size_t)room);
        if (blank != std::string::npos && blank > 0) n = blank;
    }
    memcpy(line, whole.data(), n);
    *line_length = room;
}

// Justifies and re-cases `line` for the current field without rejecting it.
static void fld_JustifyLine(char* line, i16 line_length)
{
    i16 action = VAL_ACT_DROP_INPUT;
    pic_ValidateInput(line, line_length, &action, nullptr, nullptr, 0);
}

// Paste into a column ('s'): the lines go into the visible occurrences from
// the current one down, then, for a group whose values are in the program
// data, into the occurrences below while rows are left.
static i16 fld_PasteColumn(const char* text, i16 length)
{
    ClipRepeat r;
    if (!fld_FindClipRepeat(&r)) return 1;
    i16 at = 0;
    char line[FLD_PASTE_MAX];
    i16 line_length = 0;
    for (i32 k = r.from; k <= r.visible && at < length; ++k) {
        if (!fld_SelectOccurrence(r.master, k)) break;
        fld_TakeLine(text, length, &at, line, &line_length);
        fld_JustifyLine(line, line_length);
        fld_PutInput(line, line_length);
    }
    if (!r.in_program || fld_SelectById(r.master) != 0) return 0;
    char state = cfg_GetFieldStateAt(-1);
    if (state == 'y' || state == 'p' || state == 'g' || state == 'h') return 0;
    for (i32 k = r.visible + 1; at < length && r.first_visible + k <= r.total; ++k) {
        u8* slice = fld_OccurrenceSlice(r, k);
        if (slice == nullptr) break;
        fld_TakeLine(text, length, &at, line, &line_length);
        fld_JustifyLine(line, line_length);
        // The picture is taken afresh: its texts lie in the panel object.
        PicField pf;
        if (!fld_GetPicField(&pf)) break;
        char converted[FLD_PASTE_MAX] = {};
        pic_ConvertValue(&pf, line, line_length, 'p', converted, (i16)sizeof converted);
        i16 n = fld_Num(FN_DATA_LENGTH);
        memcpy(slice, converted, (size_t)(n < (i16)sizeof converted ? n : (i16)sizeof converted));
    }
    return 0;
}

i16 fld_ClipboardText(char command, char* text, i16 capacity, i16* length, i16 column)
{
    if (!fld_HasCurrent() || text == nullptr || length == nullptr || capacity < 0) return 1;
    if (capacity > FLD_CLIP_MAX) capacity = FLD_CLIP_MAX;
    CurrentField saved = fld_Current();
    std::string out;
    i16 result = 0;
    switch (command) {
    case 'c':
    case 't': {
        if (fld_IsSecure()) return 1;
        out = fld_ClipText();
        if (command == 't' && fld_IsEdited()) {
            if (*s_inputLength > 0) memset(s_inputText, ' ', (size_t)*s_inputLength);
            fld_MarkInputChanged();
            fld_RepaintInputText();
        }
        break;
    }
    case 'o':
        for (i16 id : fld_RowFields()) {
            if (fld_SelectById(id) != 0) continue;
            if (!fld_Collect(out, fld_ClipText(), (size_t)capacity)) break;
        }
        break;
    case 'r':
    case 'y':
        out = fld_CopyColumn(command, column, (size_t)capacity);
        break;
    case 'p': {
        if (!fld_IsEdited()) return 1;
        i16 n = *length < 0 ? (i16)0 : *length > capacity ? capacity : *length;
        return fld_PutInput(text, n);
    }
    case 'a': {
        i16 n = *length < 0 ? (i16)0 : *length > capacity ? capacity : *length;
        i16 at = 0;
        for (i16 id : fld_RowFields()) {
            if (at >= n) break;
            if (fld_SelectById(id) != 0) continue;
            fld_PutTextIntoField(text, n, &at);
        }
        fld_Restore(saved);
        return 0;
    }
    case 's': {
        i16 n = *length < 0 ? (i16)0 : *length > capacity ? capacity : *length;
        result = fld_PasteColumn(text, n);
        fld_Restore(saved);
        return result;
    }
    default:
        return 1;
    }
    fld_Restore(saved);
    i16 n = (i16)(out.size() < (size_t)capacity ? out.size() : (size_t)capacity);
    if (n > 0) memcpy(text, out.data(), (size_t)n);
    *length = n;
    return 0;
}

// The block of function codes 53 and 54 around a clipboard text: table
// {10, 0, 0, capacity, length}, the text from offset 12.
enum { FLD_CLIP_BLOCK = 2000, FLD_CLIP_TABLE = 10, FLD_CLIP_TEXT = 2 + FLD_CLIP_TABLE };

i16 fld_ClipboardCommand(char command, i16 field_id, i16 column)
{
    CurrentField saved = fld_Current();
    if (field_id > 0 && fld_SelectById(field_id) != 0) {
        fld_Restore(saved);
        return 1;
    }
    if (!fld_HasCurrent()) return 1;
    std::vector<u8> block(FLD_CLIP_BLOCK, 0);
    wr_i16(&block[2], FLD_CLIP_TABLE);
    wr_i16(&block[8], FLD_CLIP_BLOCK - FLD_CLIP_TEXT);
    char* text = reinterpret_cast<char*>(&block[FLD_CLIP_TEXT]);
    i16 result = 1;
    bool paste = command == 'p' || command == 'a' || command == 's';
    if (paste) {
        wr_i16(&block[8], FLD_CLIP_MAX);
        if (clip_PasteText(block.data()) == 0) {
            i16 length = rd_i16(&block[10]);
            result = fld_ClipboardText(command, text, FLD_CLIP_MAX, &length, column);
        }
    } else {
        i16 length = 0;
        result = fld_ClipboardText(command, text, FLD_CLIP_MAX, &length, column);
        if (result == 0) {
            wr_i16(&block[10], length);
            result = clip_CopyText(block.data());
        }
    }
    fld_Restore(saved);
    return result;
}

// ---------------------------------------------------------------------------
// Highlight
// ---------------------------------------------------------------------------

enum { FHL_ENTRY = (int)OVR_VALUE + (int)FHL_SLOT };

u8* fld_FindHighlight()
{
    u8* area = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (area == nullptr || list == nullptr) return nullptr;
    i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
    for (i32 at = 0; at + OVR_VALUE <= total;) {
        i16 el = rd_i16(list + at + OVR_LENGTH);
        if (el < OVR_VALUE || at + el > total) break;
        if (rd_i16(list + at + OVR_KEY) == FHL_KEY && rd_i16(list + at + OVR_OCCURRENCE) == 1 && el >= FHL_ENTRY)
            return list + at + OVR_VALUE;
        at += el;
    }
    return nullptr;
}

// The highlight record, created at the end of the override list when
// missing; null when the converse area cannot grow.
static u8* fld_CreateHighlight()
{
    if (u8* slot = fld_FindHighlight()) return slot;
    u8* area = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (area == nullptr || list == nullptr) return nullptr;
    i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
    i32 at = (i32)(list - area) + total;
    if (fld_ResizeConverseArea(at, FHL_ENTRY) != 0) return nullptr;
    area = pnl_CurConverseArea();
    wr_i16(area + PCA_OVERRIDE_LENGTH_OFS, (i16)(total + FHL_ENTRY));
    u8* e = area + at;
    memset(e, 0, FHL_ENTRY);
    wr_i16(e + OVR_LENGTH, FHL_ENTRY);
    wr_i16(e + OVR_KEY, FHL_KEY);
    wr_i16(e + OVR_OCCURRENCE, 1);
    return e + OVR_VALUE;
}

static void fld_SetHighlightMark(bool on)
{
    u8* area = pnl_CurConverseArea();
    if (area == nullptr) return;
    if (on)
        area[PCA_FLAGS_OFS] |= PCA_FLAG_PREVIOUS_HIGHLIGHT;
    else
        area[PCA_FLAGS_OFS] &= (u8)~PCA_FLAG_PREVIOUS_HIGHLIGHT;
}

// Shows the recorded field again; the current field is kept.
static void fld_ShowRecordedField(i16 id)
{
    CurrentField saved = fld_Current();
    if (id > 0 && fld_SelectById(id) == 0) fld_Show();
    fld_Restore(saved);
}

i16 fld_TrackPreviousField(i16 start, i16 length, u8 colour)
{
    u8* slot = fld_CreateHighlight();
    if (slot == nullptr) return 3;
    u8* area = pnl_CurConverseArea();
    bool shown = area != nullptr && (area[PCA_FLAGS_OFS] & PCA_FLAG_PREVIOUS_HIGHLIGHT);
    i16 recorded = rd_i16(slot + FHL_FIELD);
    if (start >= 0) {
        if (shown) {
            fld_SetHighlightMark(false);
            fld_ShowRecordedField(recorded);
        }
        if (colour != 0 && fld_HasCurrent()) {
            slot = fld_FindHighlight();
            if (slot == nullptr) return 3;
            wr_i16(slot + FHL_FIELD, fld_CurId());
            wr_i16(slot + FHL_OCCURRENCE, fld_Num(FN_OCCURRENCE));
            wr_i16(slot + FHL_START, start);
            wr_i16(slot + FHL_LENGTH, length);
            slot[FHL_COLOUR] = colour;
            slot[FHL_COLOUR + 1] = 0;
            fld_Show();
            fld_SetHighlightMark(true);
        }
        return 0;
    }
    if (recorded <= 0) return 0;
    if (start == -3 && fld_CurId() != recorded) return 0;
    fld_ShowRecordedField(recorded);
    return 0;
}

// ---------------------------------------------------------------------------
// Selection marks
// ---------------------------------------------------------------------------

// True when the current field keeps its selection in the override list.
static bool fld_SelectionInOverrides()
{
    return fld_CurKind() == FK_LIST || fld_Num(FN_REPEAT_ID) != 0;
}

// Calls `visit` with each override entry of the current field's key id
// (entries of other keys and the previous-field entry are passed over);
// stops when it answers true and answers that entry, else null.
template <typename Visit>
static u8* fld_ScanOwnEntries(Visit visit)
{
    u8* area = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (area == nullptr || list == nullptr) return nullptr;
    i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
    i16 key = fld_GetOverrideKeyId();
    for (i32 at = 0; at + OVR_VALUE <= total;) {
        u8* e = list + at;
        i16 el = rd_i16(e + OVR_LENGTH);
        if (el < OVR_VALUE || at + el > total) break;
        if (rd_i16(e + OVR_KEY) == key && visit(e)) return e;
        at += el;
    }
    return nullptr;
}

i16 fld_SetSelected(i16 mode, i16 occurrence)
{
    if (!fld_HasCurrent()) return 1;
    bool on = (mode & FLD_SEL_ON) != 0;
    if (occurrence < 1) occurrence = 1;
    char kind = fld_CurKind();
    if (fld_SelectionInOverrides()) {
        bool list = kind == FK_LIST;
        if (on) {
            if (list) {
                // One selected entry: the mark moves to the new one.
                fld_ScanOwnEntries([](u8* e) { e[OVR_FLAGS] &= (u8)~OVF_SELECTED; return false; });
            }
            u8* flags = fld_CreateOverride(OVK_ATTRIBUTE, occurrence);
            if (flags == nullptr) return 3;
            *flags |= OVF_SELECTED;
            // A list box's entry matches every occurrence and keeps the
            // entry number it was selected with.
            if (list) wr_i16(flags - OVR_FLAGS + OVR_OCCURRENCE, occurrence);
        } else {
            i16 key_occ = fld_OverrideKey(occurrence, false);
            fld_ScanOwnEntries([&](u8* e) {
                if (list || rd_i16(e + OVR_OCCURRENCE) == key_occ) e[OVR_FLAGS] &= (u8)~OVF_SELECTED;
                return false;
            });
        }
        bool any = fld_ScanOwnEntries([](u8* e) { return (e[OVR_FLAGS] & OVF_SELECTED) != 0; }) != nullptr;
        if (u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId()))
            *sb = any ? (u8)(*sb | FSB_SELECTED) : (u8)(*sb & ~FSB_SELECTED);
    } else if (u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId())) {
        *sb = on ? (u8)(*sb | FSB_SELECTED) : (u8)(*sb & ~FSB_SELECTED);
    }
    if (mode & FLD_SEL_MARKS_ONLY) return 0;

    i32 attr = pnl_GetFieldAttrOffset();
    if (u8* bytes = fld_BoundArea(5); bytes != nullptr && attr > 0) bytes[attr + occurrence - 2] = on ? 'y' : 'n';
    if (kind == FK_LIST) return 0;
    u8* program = fld_ProgramSlice();
    i16 n = fld_Num(FN_DATA_LENGTH);
    i16 dl = 0;
    const u8* discrete = fld_GetDiscreteValuesText(&dl);
    if (program == nullptr || n <= 0 || discrete == nullptr) return 0;
    i16 got = 0;
    const u8* v = fld_DiscreteValue(on, n, &got);
    memset(program, ' ', (size_t)n);
    if (v != nullptr && got > 0) pic_AnsiToOem(got, v, program);
    return 0;
}

i16 fld_IsSelected()
{
    if (!fld_HasCurrent()) return 0;
    if (fld_CurKind() == FK_LIST) {
        u8* e = fld_ScanOwnEntries([](u8* x) { return (x[OVR_FLAGS] & OVF_SELECTED) != 0; });
        return e != nullptr ? rd_i16(e + OVR_OCCURRENCE) : (i16)0;
    }
    if (fld_Num(FN_REPEAT_ID) != 0) {
        i16 key_occ = fld_OverrideKey(fld_Num(FN_OCCURRENCE), false);
        u8* e = fld_ScanOwnEntries([&](u8* x) {
            return (x[OVR_FLAGS] & OVF_SELECTED) != 0 && rd_i16(x + OVR_OCCURRENCE) == key_occ;
        });
        return e != nullptr ? (i16)1 : (i16)0;
    }
    const u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId());
    return sb != nullptr && (*sb & FSB_SELECTED) ? (i16)1 : (i16)0;
}

i16 fld_FindListEntry(const char* text, i16 length)
{
    if (!fld_HasCurrent() || text == nullptr || length < 0) return 0;
    i16 item = fld_GetItemLength();
    i16 vl = 0;
    const u8* entries = fld_GetText(FTXT_VALUE, &vl);
    if (entries == nullptr || vl <= 0) return 0;
    // Stored texts lose their trailing blanks: the last entry may be short,
    // and so may the text looked for; both compare as blank-padded.
    auto same = [&](const u8* entry, i16 have) {
        for (i16 k = 0; k < item; ++k) {
            u8 a = k < have ? entry[k] : (u8)' ';
            u8 b = k < length ? (u8)text[k] : (u8)' ';
            if (a != b) return false;
        }
        for (i16 k = item; k < length; ++k)
            if (text[k] != ' ') return false;
        return true;
    };
    i16 number = 1;
    for (i32 at = 0; at < vl; at += item, ++number) {
        i16 have = (i16)(vl - at < item ? vl - at : item);
        if (same(entries + at, have)) return number;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Commit of the field being edited
// ---------------------------------------------------------------------------

// Rewrites the current field's program value in its display form, ANSI to
// OEM ("Format numerics" 'n': the caller keeps the formatted text).
static void fld_FormatBack()
{
    PicField pf;
    if (!fld_GetPicField(&pf) || pf.format_numerics != 'n') return;
    u8* program = fld_ProgramSlice();
    i16 n = fld_Num(FN_DATA_LENGTH);
    if (program == nullptr || n <= 0) return;
    pf.format_numerics = ' ';
    char shown[FLD_PASTE_MAX];
    memset(shown, ' ', sizeof shown);
    i16 got = pic_FormatForDisplay(&pf, reinterpret_cast<const char*>(program), n, 'p', shown, (i16)sizeof shown);
    if (got < 0) got = 0;
    if (got > n) got = n;
    memset(program, ' ', (size_t)n);
    pic_AnsiToOem(got, shown, program);
}

i16 fld_CommitInput()
{
    if (!fld_HasCurrent()) return 1;
    char kind = fld_CurKind();
    if (kind == FK_ENTRY) {
        if (fld_Chr(FC_USAGE_OPTION) == 'm' || s_inputText == nullptr || s_inputLength == nullptr) return 1;
        i16 n = *s_inputLength;
        if (n < 0) return 1;
        if (fld_StoreValue(s_inputText, n) != 0) return 1;
        fld_FormatBack();
        return 0;
    }
    if (kind != FK_EDIT && kind != FK_COMBO) return 1;
    if (fld_Num32(FN_CONTROL_HANDLE) == 0 || ctl_IsMultiLineEdit() != 0) return 1;
    char text[FLD_PASTE_MAX];
    memset(text, ' ', sizeof text);
    i16 shown = fld_Num(FN_DISPLAY_LENGTH);
    if (shown <= 0 || shown > (i16)sizeof text) shown = (i16)sizeof text;
    bool modified = ctl_GetControlText(text, shown) != 0;
    // An edit control says itself whether its text changed; a combo box also
    // counts as changed when its changed flag is set.
    bool flagged = kind == FK_COMBO && s_inputChanged != nullptr && *s_inputChanged != 0;
    if (kind == FK_COMBO && !flagged) {
        // A combo box is always read: it changed when it differs from the
        // value it shows.
        i16 vl = 0;
        char source = 0;
        const u8* value = fld_GetCurrentValue(&vl, &source);
        i16 a = ut_TrimmedLength(text, shown);
        i16 b = value != nullptr ? ut_TrimmedLength(reinterpret_cast<const char*>(value), vl) : (i16)0;
        modified = a != b || (a > 0 && memcmp(text, value, (size_t)a) != 0);
    }
    if (!modified && !flagged) return 1;
    if (fld_StoreValue(text, shown) != 0) return 1;
    if (s_inputChanged != nullptr) *s_inputChanged = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// List from a text file
// ---------------------------------------------------------------------------

enum { FLD_TEXTLIST_PREFIX = 9, FLD_TEXTLIST_LINE = 512 };

i16 fld_FillListFromTextFile()
{
    if (!fld_HasCurrent() || fld_CurKind() != FK_LIST) return 1;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (control == nullptr) return 1;
    i16 vl = 0;
    const u8* value = fld_GetText(FTXT_VALUE, &vl);
    if (value == nullptr || vl <= FLD_TEXTLIST_PREFIX) return 1;
    char name[MAX_PATH];
    i16 n = (i16)(vl - FLD_TEXTLIST_PREFIX);
    if (n >= (i16)sizeof name) n = (i16)(sizeof name - 1);
    memcpy(name, value + FLD_TEXTLIST_PREFIX, (size_t)n);
    n = ut_TrimmedLength(name, n);
    name[n] = 0;
    if (n == 0) return 1;
    i32 number = fio_OpenRuntimeFile(name, 0);
    if (number < 0) return 2;
    FILE* stream = sys_OpenStream(number, "rb");
    if (stream == nullptr) return 2;
    SendMessageA(control, LB_RESETCONTENT, 0, 0);
    char line[FLD_TEXTLIST_LINE + 2];
    while (fgets(line, sizeof line - 1, stream) != nullptr) {
        size_t len = strlen(line);
        bool whole = len > 0 && line[len - 1] == '\n';
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) --len;
        if (len > FLD_TEXTLIST_LINE) len = FLD_TEXTLIST_LINE;
        ctl_AddListItem((i16)len, line);
        // The rest of a line longer than the entry's room is passed over.
        if (!whole) {
            int c;
            while ((c = fgetc(stream)) != EOF && c != '\n') {
            }
        }
    }
    fclose(stream);
    return 0;
}

i16 fld_IsYearStart(char* text, i16 length, i16 position)
{
    if (text == nullptr || position < 0 || position >= length || !fld_HasCurrent()) return 0;
    if (fld_Chr(FC_DATA_TYPE) != FDT_DATE || cfg_GetCenturyPivot() == -2) return 0;
    i16 n = 0;
    const char* format = reinterpret_cast<const char*>(fld_GetText(FTXT_FORMAT, &n));
    if (format == nullptr) n = 0;
    i16 pn = 0;
    const char* picture = cfg_GetDatePictureFor(format, n, fld_Num(FN_DISPLAY_LENGTH), &pn);
    if (picture == nullptr || position + 4 > pn) return 0;
    for (int k = 0; k < 4; ++k)
        if ((picture[position + k] & 0xDF) != 'Y') return 0;
    if (position > 0 && (picture[position - 1] & 0xDF) == 'Y') return 0;  // not the first 'Y'
    for (i16 k = position; k < position + 4 && k < length; ++k) text[k] = ' ';
    return 1;
}
