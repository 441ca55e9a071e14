// Field-level operations: finding fields by name, erasing their areas, the
// edit state, storing edited text, reading values back from controls and
// the clipboard commands.
#include "runtime/fields/fieldops.h"

#include <windows.h>

#include <cassert>
#include <cstring>

#include "runtime/draw/draw.h"
#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/ctlsvc.h"

// The edit state of the field being edited.
static char* s_inputText = nullptr;
static i16* s_inputLength = nullptr;
static u8* s_inputChanged = nullptr;

void fld_SetInputBuffers(char* text, i16* length, u8* changed)
{
    s_inputText = text;
    s_inputLength = length;
    s_inputChanged = changed;
}

char* fld_GetInputBuffer() { return s_inputText; }
i16* fld_GetInputLengthRef() { return s_inputLength; }
u8* fld_GetChangedFlagRef() { return s_inputChanged; }

i16 fld_RepaintInputText() { return 0; }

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
    if (fld_Num32(FN_CONTROL_HANDLE) != 0)
        ctl_DestroyFieldControl();
    else
        fld_InvalidateArea();
    if (fld_HasCurrent()) fld_SetChr(FC_DATA_TYPE, type);
    return 0;
}

// ---------------------------------------------------------------------------
// Storing and reading values
// ---------------------------------------------------------------------------

// The caller's program data slice of the current field occurrence, or null.
static u8* fld_ProgramSlice()
{
    u8* data = fld_BoundArea(1);
    if (data == nullptr) return nullptr;
    i32 at = pnl_GetFieldDataOffset();
    return at < 0 ? nullptr : data + at;
}

i16 fld_StoreValue(const char* text, i16 length)
{
    if (!fld_HasCurrent() || text == nullptr || length < 0) return 1;
    PicField pf;
    if (!fld_GetPicField(&pf)) return 1;
    char converted[FLD_PASTE_MAX] = {};
    pic_ConvertValue(&pf, text, length, 'p', converted, (i16)sizeof converted);
    u8* slice = fld_ProgramSlice();
    if (slice == nullptr) return 1;
    i16 data_length = fld_Num(FN_DATA_LENGTH);
    i16 item_length = fld_Num(FN_ITEM_LENGTH);
    i16 n = (fld_CurKind() == FK_COMBO && item_length > 0 && item_length < data_length) ? item_length : data_length;
    if (n <= 0) return 1;
    if (n > (i16)sizeof converted) n = (i16)sizeof converted;
    memcpy(slice, converted, (size_t)n);
    return 0;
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
        bool on = control != nullptr && SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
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

// True when the current field is a secure field: its value never leaves it.
static bool fld_IsSecure()
{
    return (char)fld_Chr(FC_INPUT_STATE) == 's' || cfg_GetFieldStateAt(-1) == 's';
}

i16 fld_ClipboardCommand(char command, char* text, i16 capacity, i16* length)
{
    if (!fld_HasCurrent() || text == nullptr || length == nullptr || capacity < 0) return 1;
    if (capacity > FLD_CLIP_MAX) capacity = FLD_CLIP_MAX;
    switch (command) {
    case 'c':
    case 't': {
        if (fld_IsSecure()) return 1;
        i16 n = 0;
        const char* from = nullptr;
        if (s_inputText != nullptr && s_inputLength != nullptr) {
            from = s_inputText;
            n = *s_inputLength;
        } else {
            char source = 0;
            from = reinterpret_cast<const char*>(fld_GetCurrentValue(&n, &source));
        }
        if (n < 0) n = 0;
        if (n > capacity) n = capacity;
        if (from != nullptr && n > 0) memmove(text, from, (size_t)n);
        *length = n;
        if (command == 't' && s_inputText != nullptr && s_inputLength != nullptr) {
            if (*s_inputLength > 0) memset(s_inputText, ' ', (size_t)*s_inputLength);
            fld_MarkInputChanged();
            fld_RepaintInputText();
        }
        return 0;
    }
    case 'p': {
        if (s_inputText == nullptr || s_inputLength == nullptr) return 1;
        i16 room = *s_inputLength;
        if (room > FLD_PASTE_MAX) room = FLD_PASTE_MAX;
        i16 n = *length < 0 ? (i16)0 : *length;
        if (n > room) n = room;
        if (room > 0) memset(s_inputText, ' ', (size_t)room);
        for (i16 k = 0; k < n && text[k] != 0; ++k) s_inputText[k] = (u8)text[k] < ' ' ? ' ' : text[k];
        fld_MarkInputChanged();
        fld_RepaintInputText();
        return 0;
    }
    default:
        return 1;
    }
}

// ---------------------------------------------------------------------------
// Highlight
// ---------------------------------------------------------------------------

enum { FHL_ENTRY = OVR_VALUE + FHL_SLOT };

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
