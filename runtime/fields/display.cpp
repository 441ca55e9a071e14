// Field display: engine-drawn entry fields through the cell-text drawing,
// control fields through their controls, the display state in the state
// byte, occurrence override entries and selection synchronisation.
#include "runtime/fields/display.h"

#include <windows.h>

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fileio.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcombo.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/ctlscroll.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/panelwin.h"

namespace {

enum {
    FD_TEXT_MAX = 500,        // longest text an engine-drawn field draws at once
    FD_DATA_TYPE_CUSTOM = 5,  // custom control
    FD_DATA_TYPE_DEFAULT_BUTTON = 1,
    FD_LAYOUT_PLAIN_TEXT = 0x40,  // layout flag: drawn as pass-through text, no border
    FD_STYLE_PASSTHROUGH = 27,
    FD_GREYED_COLOUR = 10,
    FD_TEXTFILE_PREFIX = 9,       // "TEXTFILE="
    FD_TEXTFILE_BLOCK = 32768,    // a text file is read in blocks of this size

    // Repeat-group record: numeric part offsets.
    FD_RG_ID = 0,
    FD_RG_FIRST_VISIBLE = 16,
};

// Attribute bits of the panel header that display reads.
enum : u8 {
    FD_A66_COLOUR_CHANGES = 0x20,  // a colour changed in the field wins over the argument
    FD_A66_MNEMONICS = 0x40,       // '~' marks the mnemonic of an entry field
    FD_A67_NO_DISPLAY = 0x02,      // nothing is shown
    FD_A30_BORDER_COLOUR = 0x20,   // colour 0 or 4 of a bordered field becomes 1
};

i16 s_displayState = FDS_NORMAL;
bool s_stateChanged = false;

u8 fd_Attribute(size_t offset)
{
    const u8* a = pnl_CurAttributes();
    return a != nullptr ? a[offset] : (u8)0;
}

bool fd_RepaintAll() { return fd_Attribute(offsetof(PanelHeaderAttributes, repaint_pending)) != 0; }

u8* fd_StateByte() { return pnl_CurStateByte(fld_GetOverrideKeyId()); }

bool fd_Displayed()
{
    const u8* sb = fd_StateByte();
    return sb != nullptr && (*sb & FSB_SHOWN) != 0;
}

void fd_SetDisplayed()
{
    if (u8* sb = fd_StateByte()) *sb |= FSB_SHOWN;
}

void fd_ClearDisplayed()
{
    if (u8* sb = fd_StateByte()) *sb &= (u8)~FSB_SHOWN;
}

HWND fd_Control() { return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE); }

// True while the user's input is being edited in this field's control.
bool fd_Editing()
{
    HWND c = fd_Control();
    return c != nullptr && ctl_EditingControl() == c;
}

// The caller's program value of the current field (data area 1 at its
// program-data offset) and its length; null when the area is not bound or
// the field has no data length.
u8* fd_ProgramValue(i16* length)
{
    *length = 0;
    u8* data = fld_BoundArea(1);
    i16 n = fld_Num(FN_DATA_LENGTH);
    if (data == nullptr || n < 1) return nullptr;
    // A field that the caller's area does not wholly hold has no program value.
    u8* slice = cnv_BoundSlice(data, pnl_GetFieldDataOffset(), n);
    if (slice == nullptr) return nullptr;
    *length = n;
    return slice;
}

// The cell position of the current field in its window: its row and column
// plus the panel's origin.
void fd_CellPosition(i16* row, i16* col)
{
    i16 prow = 0, pcol = 0;
    if (const u8* g = pnl_CurGeometry()) {
        prow = rd_i16(g + offsetof(PanelHeaderGeometry, row));
        pcol = rd_i16(g + offsetof(PanelHeaderGeometry, column));
    }
    *row = (i16)(prow + fld_Num(FN_ROW));
    *col = (i16)(pcol + fld_Num(FN_COLUMN));
}

i16 fd_Height()
{
    i16 h = fld_Num(FN_HEIGHT);
    return h > 0 ? h : (i16)10;  // the default height is one row
}

// Erases the current field's cell area in the panel's colour.
void fd_EraseArea()
{
    i16 row, col;
    fd_CellPosition(&row, &col);
    if (engine_dc != nullptr) drw_FillCellRect(row, 0, col, fld_Num(FN_WIDTH), fd_Height(), cnv_ResolveColourLetter(0));
}

// The frame code a border letter is drawn with, 0 for none.
FrameCode fd_BorderFrame(u8 border)
{
    if (border == 0 || border == ' ' || border == 'a') return FRAME_NONE;
    if (fld_Chr(FC_LAYOUT_FLAGS) & FD_LAYOUT_PLAIN_TEXT) return FRAME_NONE;
    return border == 'f' ? (FrameCode)'F' : (FrameCode)border;
}

// Draws the 3D or thin frame the engine puts around an edit, list or combo
// control ('3' as 'S', 't' as 'T'); hidden fields have it erased.
void fd_ControlBorder(bool hidden)
{
    u8 border = fld_Chr(FC_BORDER_TYPE);
    FrameCode code = border == '3' ? FRAME_CONTROL_3D : border == 't' ? FRAME_CONTROL_THIN : FRAME_NONE;
    if (code == FRAME_NONE) return;
    i16 got = win_GetDC();
    i16 row, col;
    fd_CellPosition(&row, &col);
    if (engine_dc != nullptr) {
        if (hidden)
            drw_DrawBox(row, col, fld_Num(FN_WIDTH), fd_Height(), FRAME_NONE, code, 0);
        else
            drw_DrawBox(row, col, fld_Num(FN_WIDTH), fd_Height(), code, FRAME_NONE, cnv_ResolveColourLetter(0));
    }
    win_ReleaseDC(got);
}

// Marks the current window as wanting a repaint of its panels (a control
// changed its state).
void fd_MarkWindowForRepaint()
{
    if (u8* o = wl_CurOptions()) o[WO_FLAGS28] |= 0x80;
}

// --- painters -------------------------------------------------------------

i16 fd_PaintEntryField(const char* text, i16 start, u8 colour, i16 length)
{
    // Outside a paint the current window's DC is taken for the drawing.
    i16 got = win_GetDC();
    if (fld_EvaluateDisplayState() != 0) {
        if (s_displayState == FDS_HIDDEN)
            fd_EraseArea();
        else
            fd_ClearDisplayed();
    }
    if (s_displayState == FDS_HIDDEN || engine_dc == nullptr) {
        win_ReleaseDC(got);
        return 0;
    }
    if ((fd_Attribute(offsetof(PanelHeaderAttributes, flags66)) & FD_A66_COLOUR_CHANGES) && fld_Chr(FC_COLOUR) != 0)
        colour = fld_Chr(FC_COLOUR);

    i16 row, col;
    fd_CellPosition(&row, &col);
    i16 width = fld_Num(FN_WIDTH), height = fd_Height();
    u8 border = fld_Chr(FC_BORDER_TYPE);
    FrameCode frame = fd_BorderFrame(border);
    if (frame != FRAME_NONE && (fd_RepaintAll() || !fd_Displayed()))
        drw_DrawBox(row, col, width, height, frame, FRAME_NONE, colour);

    bool multiline = fld_Chr(FC_USAGE_OPTION) == 'm';
    if (start < 0) start = 0;
    if (length > FD_TEXT_MAX && !multiline) length = FD_TEXT_MAX;
    if (length < start) length = start;
    i16 n = (i16)(length - start);
    std::vector<char> buffer((size_t)n + 1, 0);
    char* shown = buffer.data();
    memcpy(shown, text + start, (size_t)n);
    // A multi-line text is the program value as it stands: it is drawn ANSI.
    if (multiline && fld_BoundArea(1) != nullptr) pic_OemToAnsi(n, text + start, shown);
    i16 underline = -1;
    if (cfg_GetFieldStateAt(-1) == 's') {
        // A secure field never shows its characters.
        for (i16 k = 0; k < n; ++k)
            if (shown[k] != ' ') shown[k] = '*';
    } else if (fd_Attribute(offsetof(PanelHeaderAttributes, flags66)) & FD_A66_MNEMONICS) {
        for (i16 k = 0; k < n; ++k) {
            bool lead = k > 0 && IsDBCSLeadByte((BYTE)shown[k - 1]);
            if (shown[k] == '~' && !lead) {
                memmove(shown + k, shown + k + 1, (size_t)(n - k));
                --n;
                underline = k;
                break;
            }
        }
    }
    if ((colour == 0 || colour == 4) && frame != FRAME_NONE &&
        (fd_Attribute(offsetof(PanelHeaderAttributes, flags30)) & FD_A30_BORDER_COLOUR))
        colour = 1;
    i16 style = (i16)(border == ' ' ? 0 : border);
    if (multiline)
        style = (i16)(style | ((fld_Chr(FC_CONTROL_FLAGS) & FCF_MULTILINE_SPECIAL) ? TEXT_MULTILINE | TEXT_MULTILINE_OPTION
                                                                                  : TEXT_MULTILINE));
    if (fld_Chr(FC_LAYOUT_FLAGS) & FD_LAYOUT_PLAIN_TEXT) style = FD_STYLE_PASSTHROUGH;
    drw_DrawTextItem(row, col, width, height, shown, colour, n, style);
    if (s_displayState == FDS_GREYED) drw_DrawTextItem(row, col, width, height, shown, FD_GREYED_COLOUR, n, style);
    if (underline >= 0) drw_UnderlineChar(row, col, underline, shown, colour);
    win_ReleaseDC(got);
    return 0;
}

// The whole text of the file named by `name` (`length` bytes, trimmed), read
// along the search path in blocks; the name itself when the file cannot be
// opened. NUL-terminated.
std::vector<char> fd_LoadTextFile(const char* name, i16 length)
{
    std::vector<char> path(name, name + length);
    while (!path.empty() && (path.back() == ' ' || path.back() == 0)) path.pop_back();
    size_t lead = 0;
    while (lead < path.size() && path[lead] == ' ') ++lead;
    path.erase(path.begin(), path.begin() + (std::ptrdiff_t)lead);
    path.push_back(0);
    std::vector<char> text;
    i32 number = fio_OpenRuntimeFile(path.data(), 0);
    FILE* stream = number >= 0 ? sys_OpenStream(number, "rb") : nullptr;
    if (stream == nullptr) return path;
    std::vector<char> block(FD_TEXTFILE_BLOCK);
    size_t got;
    while ((got = fread(block.data(), 1, block.size(), stream)) > 0) text.insert(text.end(), block.begin(), block.begin() + (std::ptrdiff_t)got);
    fclose(stream);
    // A NUL inside the file ends the text the control takes.
    text.push_back(0);
    return text;
}

// A multi-line edit whose Value names a text file ("TEXTFILE=" and the
// name): before its first display it shows that file (or the name when
// there is none) and becomes protected and read-only. True when it did.
bool fd_ShowTextFile(bool displayed)
{
    if (displayed || ctl_IsMultiLineEdit() == 0) return false;
    i16 vl = 0;
    const u8* value = fld_GetText(FTXT_VALUE, &vl);
    if (value == nullptr || vl <= FD_TEXTFILE_PREFIX || memcmp(value, "TEXTFILE=", FD_TEXTFILE_PREFIX) != 0) return false;
    std::vector<char> text =
        fd_LoadTextFile(reinterpret_cast<const char*>(value) + FD_TEXTFILE_PREFIX, (i16)(vl - FD_TEXTFILE_PREFIX));
    ctl_SetControlText(text.data(), -1);
    fld_SetChr(FC_INPUT_STATE, 'p');
    s_displayState = FDS_READ_ONLY;
    ctl_SetFieldState(FDS_READ_ONLY);
    return true;
}

i16 fd_PaintEditControl(const char* text, i16 start, i16 length)
{
    bool changed = fld_EvaluateDisplayState() != 0;
    bool displayed = fd_Displayed();
    if (fd_RepaintAll() || !displayed || changed) fd_ControlBorder(s_displayState == FDS_HIDDEN);
    if (fd_ShowTextFile(displayed)) {
        ctl_UpdateFormattedEdit();
        return 0;
    }
    bool windowed_static = (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) != 0;
    if (!fd_Editing() || !displayed || (windowed_static && fd_RepaintAll())) {
        if (start < 0 || start > length) start = 0;
        ctl_SetControlText(text + start, (i16)(length - start));
    }
    if (changed || !displayed) ctl_SetFieldState(s_displayState);
    if (!displayed) ctl_UpdateFormattedEdit();
    return 0;
}

i16 fd_PaintPushButton(const char* text, i16 length)
{
    bool changed = fld_EvaluateDisplayState() != 0;
    bool displayed = fd_Displayed();
    if (changed || !displayed) ctl_SetFieldState(s_displayState);
    if (displayed && (fld_Chr(FC_EXTRA_FLAGS) & FXF_BUTTON_FIELDS_AREA)) ctl_SetButtonText(text, length);
    if (s_displayState != FDS_NORMAL)
        fd_MarkWindowForRepaint();
    if (fld_Chr(FC_DATA_TYPE) == FD_DATA_TYPE_DEFAULT_BUTTON)
        if (u8* g = pnl_CurGeometry()) wr_i16(g + offsetof(PanelHeaderGeometry, default_button_id), fld_CurId());
    return 0;
}

// True when the current check box's or radio button's Value equals its first
// Discrete value, compared over data_length (the Value's own length for a
// field without a program value). Stored texts lose their trailing blanks:
// both sides compare blank-padded, so a Value "1" is the first of the
// values "1 0 " of a two-byte field.
bool fd_ValueIsFirstDiscrete()
{
    i16 vl = 0, dl = 0;
    const u8* value = fld_GetValueText(&vl);
    const u8* discrete = fld_GetDiscreteValuesText(&dl);
    if (value == nullptr || discrete == nullptr) return false;
    i16 n = fld_Num(FN_DATA_LENGTH);
    if (n <= 0) n = vl;
    for (i16 k = 0; k < n; ++k) {
        u8 a = k < vl ? value[k] : (u8)' ';
        u8 b = k < dl ? discrete[k] : (u8)' ';
        if (a != b) return false;
    }
    return true;
}

i16 fd_PaintCheckRadio(const char* text)
{
    bool changed = fld_EvaluateDisplayState() != 0;
    bool displayed = fd_Displayed();
    // The mark of this occurrence: a repeat-group field keeps one for each.
    i16 occurrence = fld_Num(FN_OCCURRENCE);
    bool was = fld_IsSelected() != 0;
    if (!displayed && fd_ValueIsFirstDiscrete()) fld_SetSelected(FLD_SEL_ON | FLD_SEL_MARKS_ONLY, occurrence);
    bool marked = fld_IsSelected() != 0;
    i16 now = fld_ApplyListSelections(1, marked ? 1 : 0);
    bool selection_changed = (now == 1) != was;
    if ((now == 1) != marked) fld_SetSelected((i16)(FLD_SEL_MARKS_ONLY | (now == 1 ? FLD_SEL_ON : 0)), occurrence);
    if (changed || !displayed) ctl_SetFieldState(s_displayState);
    if (!(displayed && !selection_changed && fld_Num(FN_REPEAT_ID) == 0 && !fd_Editing() && !fd_RepaintAll()))
        ctl_SetButtonCheck(now == 1 ? 1 : 0, text);
    return 0;
}

// The special-contents kind (FDL_*) a list Value names, 0 for plain entries.
enum { FDL_FILES = 1, FDL_DIRS, FDL_FONTS, FDL_CONTROLS, FDL_DRIVES, FDL_TEXTFILE };

i16 fd_SpecialListKind(const char* text, i16 length)
{
    static const char* const names[] = {"FILELIST", "DIRLIST", "FONTLIST", "OCXLIST", "DRVLIST", "TEXTLIST"};
    if (text == nullptr || length <= 0) return 0;
    for (i16 k = 0; k < 6; ++k) {
        size_t n = strlen(names[k]);
        if ((size_t)length >= n && memcmp(text, names[k], n) == 0) return (i16)(k + 1);
    }
    return 0;
}

// Selects the entry of `control` equal to `length` bytes of `text` (ANSI),
// both compared blank-padded to `width` characters; nothing is selected when
// no entry is equal. Answers the 1-based entry number, 0 none.
i16 fd_SelectEqualEntry(HWND control, const char* text, i16 length, i16 width)
{
    LRESULT count = SendMessageA(control, LB_GETCOUNT, 0, 0);
    std::vector<char> entry;
    for (LRESULT k = 0; k < count && k < 0x7FFF; ++k) {
        LRESULT n = SendMessageA(control, LB_GETTEXTLEN, (WPARAM)k, 0);
        if (n == LB_ERR || n < 0) continue;
        entry.assign((size_t)n + 1, 0);
        SendMessageA(control, LB_GETTEXT, (WPARAM)k, (LPARAM)entry.data());
        bool same = true;
        for (i16 c = 0; c < width && same; ++c) {
            char a = c < n ? entry[(size_t)c] : ' ';
            char b = c < length ? text[c] : ' ';
            same = a == b;
        }
        if (same) {
            SendMessageA(control, LB_SETCURSEL, (WPARAM)k, 0);
            return (i16)(k + 1);
        }
    }
    SendMessageA(control, LB_SETCURSEL, (WPARAM)-1, 0);
    return 0;
}

// The directory path of a "FILELIST" or "DIRLIST" list from its program
// value, into `path` (MAX_PATH bytes); its length. A blank value becomes the
// current directory, written back into the program value; a "DIRLIST" path
// always ends in one '\' (a doubled one is reduced, also in the program
// value).
i16 fd_ListPath(i16 kind, char* path)
{
    i16 plen = 0;
    u8* program = fd_ProgramValue(&plen);
    path[0] = 0;
    if (program == nullptr) return 0;
    const i16 room = MAX_PATH - 6;  // the lister appends "*.*"
    if (ut_IsAllChar(reinterpret_cast<const char*>(program), plen, ' ') == 0 || program[0] == 0) {
        fio_GetCurrentDir(path, room);
        i16 n = (i16)strlen(path);
        if (n == 0 || path[n - 1] != '\\') path[n++] = '\\';
        path[n] = 0;
        memset(program, ' ', (size_t)plen);
        pic_AnsiToOem(n < plen ? n : plen, path, program);
        return n;
    }
    i16 n = plen < room ? plen : room;
    pic_OemToAnsi(n, program, path);
    for (i16 k = 0; k < n; ++k)
        if (path[k] == '/') path[k] = '\\';
    n = ut_TrimmedLength(path, n);
    if (kind == FDL_DIRS) {
        if (n >= 2 && path[n - 1] == '\\' && path[n - 2] == '\\') {
            --n;
            if (n < plen) program[n] = ' ';
        }
        if (n == 0 || path[n - 1] != '\\') path[n++] = '\\';
    } else {
        i16 slash = -1;
        for (i16 k = 0; k < n; ++k)
            if (path[k] == '\\') slash = k;
        bool wildcard = false;
        for (i16 k = (i16)(slash + 1); k < n; ++k)
            if (path[k] == '*' || path[k] == '?') wildcard = true;
        if (!wildcard) n = (i16)(slash + 1);
    }
    path[n] = 0;
    return n;
}

// The part of a kept path that is compared: up to and including its last
// '\' (a wildcard pattern after it is not compared).
i16 fd_PathStem(const char* path, i16 n)
{
    for (i16 k = (i16)(n - 1); k >= 0; --k)
        if (path[k] == '\\') return (i16)(k + 1);
    return n;
}

// Special list contents of the current list box by kind (FDL_*). The lists
// of fonts, controls and drives are filled when the control is created; a
// text-file list is filled before its first display. A non-blank program
// value then selects the entry equal to it. Directory lists list the path
// of their program value, again only when it changed since the last time
// (the path is kept in the field's value entry).
i16 fd_FillSpecialList(i16 kind)
{
    HWND control = fd_Control();
    if (control == nullptr || kind < FDL_FILES || kind > FDL_TEXTFILE) return 0;
    bool displayed = fd_Displayed();
    if (kind == FDL_FILES || kind == FDL_DIRS) {
        char path[MAX_PATH];
        i16 n = fd_ListPath(kind, path);
        i16 slot_length = fld_GetValueSlotLength();
        i16 key = fld_OverrideKey(-1, true);
        u8* e = fld_FindOverrideEntry(key, true, false);
        if (displayed && e != nullptr) {
            const char* kept = reinterpret_cast<const char*>(e + OVR_VALUE);
            i16 kl = ut_TrimmedLength(kept, slot_length);
            i16 a = fd_PathStem(kept, kl), b = fd_PathStem(path, n);
            if (a == b && memcmp(kept, path, (size_t)a) == 0) return 0;
        }
        ctl_ListDirectory(path, n, kind == FDL_DIRS ? (i16)2 : (i16)0);
        // The path is kept beside the caller's data, not as a pending value.
        if (e == nullptr) e = fld_ProvideOverrideEntry(key, (OVR_VALUE + slot_length + 1 + 1) & ~1);
        if (e != nullptr) {
            memset(e + OVR_VALUE, ' ', (size_t)slot_length);
            memcpy(e + OVR_VALUE, path, (size_t)(n < slot_length ? n : slot_length));
        }
        return 0;
    }
    if (kind == FDL_TEXTFILE && !displayed) fld_FillListFromTextFile();
    i16 plen = 0;
    u8* program = fd_ProgramValue(&plen);
    if (program == nullptr || ut_IsAllChar(reinterpret_cast<const char*>(program), plen, ' ') == 0 || program[0] == 0)
        return 0;
    std::vector<char> ansi((size_t)plen + 8, 0);
    pic_OemToAnsi(plen, program, ansi.data());
    if (kind == FDL_TEXTFILE) {
        i16 item = fld_GetItemLength();
        fd_SelectEqualEntry(control, ansi.data(), plen < item ? plen : item, item);
        return 0;
    }
    i16 lead = 0;
    while (lead < plen && ansi[(size_t)lead] == ' ') ++lead;
    i16 n = ut_TrimmedLength(ansi.data() + lead, (i16)(plen - lead));
    const char* wanted = ansi.data() + lead;
    char drive[8];
    if (kind == FDL_DRIVES && n >= 2 && ansi[(size_t)lead + 1] == ':') {
        memcpy(drive, wanted, 2);
        ctl_FormatDriveItem(drive);
        wanted = drive;
        n = (i16)strlen(drive);
    }
    fd_SelectEqualEntry(control, wanted, n, n);
    return 0;
}

// True when the current list's Value text is the handle of a copied
// variable part: its entries were filled from the copy, not from the text.
bool fd_ValueIsCopiedPart()
{
    i16 vl = 0;
    const u8* value = fld_GetText(FTXT_VALUE, &vl);
    if (value == nullptr || vl <= 0) return false;
    u8* data = const_cast<u8*>(value);
    u32 length = (u32)vl;
    return up_VarPartHandle(&data, -2, &length) == 1;
}

i16 fd_PaintListBox(const char* text, i16 length)
{
    bool changed = fld_EvaluateDisplayState() != 0;
    bool displayed = fd_Displayed();
    if (fd_RepaintAll() || !displayed || changed) fd_ControlBorder(s_displayState == FDS_HIDDEN);
    if (i16 special = fd_SpecialListKind(text, length)) {
        fd_FillSpecialList(special);
        if (changed || !displayed) ctl_SetFieldState(s_displayState);
        return 0;
    }
    if (fd_ValueIsCopiedPart()) {
        fld_SyncListFromData();
        if (changed || !displayed) ctl_SetFieldState(s_displayState);
        return 0;
    }
    i16 count = fld_GetListEntryCount();
    i16 current = 0;
    HWND control = fd_Control();
    if (control != nullptr) {
        LRESULT sel = SendMessageA(control, LB_GETCURSEL, 0, 0);
        if (sel != LB_ERR) current = (i16)(sel + 1);
    }
    i16 now = fld_ApplyListSelections(count, current);
    // The list's mark follows the entry selected now.
    if (now != fld_IsSelected()) {
        if (now == 0) fld_SetSelected(FLD_SEL_MARKS_ONLY, fld_IsSelected());
        else fld_SetSelected(FLD_SEL_MARKS_ONLY | FLD_SEL_ON, now);
    }
    if (now != current) ctl_SelectListItem(text, length > 0 ? now : (i16)0);
    if (changed || !displayed) ctl_SetFieldState(s_displayState);
    return 0;
}

i16 fd_PaintComboBox(const char* text, i16 length)
{
    bool changed = fld_EvaluateDisplayState() != 0;
    bool displayed = fd_Displayed();
    if (fd_RepaintAll() || !displayed || changed) fd_ControlBorder(s_displayState == FDS_HIDDEN);
    if (!fd_Editing()) ctl_SetComboValue(text, length);
    if (changed || !displayed) ctl_SetFieldState(s_displayState);
    return 0;
}

i16 fd_PaintScrollBar()
{
    if (fld_Num(FN_REPEAT_ID) != 0) return 0;
    bool changed = fld_EvaluateDisplayState() != 0;
    u8* kept = fld_FindOverride(OVK_VALUE, 1);
    i16 old = kept != nullptr ? rd_i16(kept) : (i16)-1;
    i16 position = old < 0 ? (i16)0 : old;
    const u8* bytes = fld_BoundArea(5);
    i32 attr = pnl_GetFieldAttrOffset();
    i16 plen = 0;
    u8* program = fd_ProgramValue(&plen);
    if (bytes != nullptr && attr > 0) {
        u8 b = bytes[attr - 1];
        position = b > 100 ? (i16)0 : (i16)b;
    } else if (program != nullptr) {
        if (ut_IsAllChar(reinterpret_cast<const char*>(program), plen, ' ') == 0 || program[0] == 0) {
            char digits[8];
            i16 n = (i16)snprintf(digits, sizeof digits, "%0*d", plen < 7 ? (int)plen : 7, (int)position);
            memcpy(program, digits, (size_t)(n < plen ? n : plen));
        } else {
            position = ut_DigitsToU16(reinterpret_cast<const char*>(program), plen);
            if (position < 0 || position > 100) position = 0;
        }
    }
    if (position != old) {
        if (u8* slot = fld_CreateOverride(OVK_VALUE, 1)) wr_i16(slot, position);
        ctl_SetFieldScrollPosition(position);
    }
    if (changed || !fd_Displayed()) ctl_SetFieldState(s_displayState);
    return 0;
}

}  // namespace

void fld_ForgetShownValues()
{
    u8* area = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (area == nullptr || list == nullptr) return;
    i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
    for (i32 at = 0; at + OVR_VALUE <= total;) {
        i16 el = rd_i16(list + at + OVR_LENGTH);
        if (el < OVR_VALUE || at + el > total) break;
        list[at + OVR_FLAGS] &= (u8)~OVF_REFRESH_SHOWN;
        at += el;
    }
}

i16 fld_SyncListFromData()
{
    HWND control = fld_HasCurrent() ? fd_Control() : nullptr;
    if (control == nullptr || fld_CurKind() != FK_LIST) return 0;
    i16 plen = 0;
    u8* program = fd_ProgramValue(&plen);
    if (program == nullptr) return 0;
    i16 item = fld_GetItemLength();
    i16 n = plen < item ? plen : item;
    bool empty = program[0] == 0 || ut_IsAllChar(reinterpret_cast<const char*>(program), plen, ' ') == 0;
    if (!empty) {
        std::vector<char> ansi((size_t)n + 1, 0);
        pic_OemToAnsi(n, program, ansi.data());
        return fd_SelectEqualEntry(control, ansi.data(), n, item);
    }
    LRESULT selected = SendMessageA(control, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR || selected < 0) return 0;
    LRESULT tl = SendMessageA(control, LB_GETTEXTLEN, (WPARAM)selected, 0);
    if (tl == LB_ERR || tl < 0) return 0;
    std::vector<char> entry((size_t)tl + 1, 0);
    SendMessageA(control, LB_GETTEXT, (WPARAM)selected, (LPARAM)entry.data());
    i16 m = (i16)(tl < n ? tl : n);
    memset(program, ' ', (size_t)plen);
    pic_AnsiToOem(m, entry.data(), program);
    return (i16)(selected + 1);
}

// ---------------------------------------------------------------------------
// Display state
// ---------------------------------------------------------------------------

i16 fld_EvaluateDisplayState()
{
    u8* sb = fd_StateByte();
    if (!fld_HasCurrent()) return 0;
    char letter;
    if ((fld_ConverseModeWord() & 1) != 0) {
        u8 bits = sb != nullptr ? *sb : (u8)0;
        letter = (bits & FSB_STATE_H) ? 'h' : (bits & FSB_STATE_G) ? 'g' : (bits & FSB_STATE_Y) ? 'y' : ' ';
    } else {
        letter = cfg_GetFieldStateAt(-1);
    }
    char kind = fld_CurKind();
    u8 old = sb != nullptr ? (u8)(*sb & FSB_STATE_MASK) : (u8)0;
    u8 bits = 0;
    if (letter == 'g') {
        s_displayState = FDS_GREYED;
        bits = FSB_STATE_G;
    } else if ((letter == 'y' || letter == 'p') && (kind == FK_ENTRY || kind == FK_EDIT)) {
        s_displayState = FDS_READ_ONLY;
        bits = FSB_STATE_G | FSB_STATE_Y;
    } else if (letter == 'h') {
        s_displayState = FDS_HIDDEN;
        bits = FSB_STATE_H | FSB_STATE_G;
    } else {
        s_displayState = (old & FSB_STATE_G) ? FDS_UNGREYED : FDS_NORMAL;
    }
    if (sb != nullptr) *sb = (u8)((*sb & ~FSB_STATE_MASK) | bits);
    s_stateChanged = bits != old;
    return s_stateChanged ? 1 : 0;
}

i16 fld_DisplayState() { return s_displayState; }

// ---------------------------------------------------------------------------
// Occurrence overrides
// ---------------------------------------------------------------------------

u8* fld_FindOverride(i16 kind, i16 occurrence)
{
    assert(kind == OVK_VALUE || kind == OVK_ATTRIBUTE);
    if (!fld_HasCurrent()) return nullptr;
    i16 key = fld_OverrideKey(occurrence, kind == OVK_VALUE);
    u8* e = kind == OVK_VALUE ? fld_FindOverrideEntry(key, true, true) : fld_FindOverrideEntry(key, false, false);
    if (e == nullptr) return nullptr;
    return kind == OVK_VALUE ? e + OVR_VALUE : e + OVR_FLAGS;
}

u8* fld_CreateOverride(i16 kind, i16 occurrence)
{
    assert(kind == OVK_VALUE || kind == OVK_ATTRIBUTE);
    if (!fld_HasCurrent()) return nullptr;
    if (u8* found = fld_FindOverride(kind, occurrence)) {
        if (u8* sb = fd_StateByte()) *sb |= kind == OVK_VALUE ? FSB_PENDING : FSB_COLOUR;
        return found;
    }
    i16 key = fld_OverrideKey(occurrence, kind == OVK_VALUE);
    i32 size = kind == OVK_VALUE ? ((OVR_VALUE + fld_GetValueSlotLength() + 1 + 1) & ~1) : (i32)OVR_ATTRIBUTE_SIZE;
    u8* e = fld_ProvideOverrideEntry(key, size);
    if (e == nullptr) return nullptr;
    if (kind == OVK_VALUE) e[OVR_FLAGS] |= OVF_VALUE;
    if (u8* sb = fd_StateByte()) *sb |= kind == OVK_VALUE ? FSB_PENDING : FSB_COLOUR;
    return kind == OVK_VALUE ? e + OVR_VALUE : e + OVR_FLAGS;
}

i16 fld_RememberShownValue(const char* value, i16 length)
{
    if (!fld_HasCurrent()) return 1;
    i16 slot = fld_GetValueSlotLength();
    i16 n = length < 0 ? (i16)0 : length > slot ? slot : length;
    std::vector<u8> wanted((size_t)slot, 0);
    if (n > 0) memcpy(wanted.data(), value, (size_t)n);
    i16 key = fld_OverrideKey(fld_Num(FN_OCCURRENCE), true);
    u8* e = fld_FindOverrideEntry(key, true, false);
    if (e == nullptr) {
        i16 plen = 0;
        if (fd_ProgramValue(&plen) == nullptr) return 1;
        // The shown value is kept beside the caller's data without marking it
        // pending: a pending value would hide later changes of the data.
        e = fld_ProvideOverrideEntry(key, (OVR_VALUE + slot + 1 + 1) & ~1);
        if (e == nullptr) return 1;
        e[OVR_FLAGS] |= OVF_REFRESH_SHOWN;
        memcpy(e + OVR_VALUE, wanted.data(), (size_t)slot);
        return 1;
    }
    bool same = memcmp(e + OVR_VALUE, wanted.data(), (size_t)slot) == 0;
    if (same && fd_Displayed() && (e[OVR_FLAGS] & (OVF_REFRESH_SHOWN | OVF_VALUE))) return 0;
    if (!same) memcpy(e + OVR_VALUE, wanted.data(), (size_t)slot);
    e[OVR_FLAGS] |= OVF_REFRESH_SHOWN;
    return 1;
}

// ---------------------------------------------------------------------------
// Selections
// ---------------------------------------------------------------------------

i16 fld_ApplyListSelections(i16 count, i16 current)
{
    if (!fld_HasCurrent() || count < 1) return current;
    char kind = fld_CurKind();
    u8* bytes = fld_BoundArea(5);
    i32 attr = pnl_GetFieldAttrOffset();
    if (bytes != nullptr && attr > 0) bytes += attr - 1; else bytes = nullptr;
    i16 chosen = 0;
    if (bytes != nullptr) {
        for (i16 k = 1; k <= count; ++k) {
            u8& b = bytes[k - 1];
            if (b == 'y') chosen = k;
            else if (b == 'n') { if (k == current) current = 0; }
            else b = 'n';
        }
    }
    i16 plen = 0;
    u8* program = fd_ProgramValue(&plen);
    if (program != nullptr) {
        bool empty = program[0] == 0 || ut_IsAllChar(reinterpret_cast<const char*>(program), plen, ' ') == 0;
        if (kind == FK_LIST) {
            i16 vl = 0;
            const u8* stored = fld_GetText(FTXT_VALUE, &vl);
            i16 item = fld_GetItemLength();
            i16 n = plen < item ? plen : item;
            // The entries, the last one padded with blanks (stored texts lose
            // their trailing blanks).
            i32 count_items = stored != nullptr ? (vl + item - 1) / item : 0;
            std::vector<u8> padded((size_t)(count_items * item), ' ');
            if (stored != nullptr) memcpy(padded.data(), stored, (size_t)vl);
            auto item_at = [&](i16 k) -> const u8* {
                return k >= 1 && k <= count_items ? padded.data() + (i32)(k - 1) * item : nullptr;
            };
            if (chosen == 0) {
                if (empty) {
                    if (const u8* t = item_at(current)) {
                        memset(program, ' ', (size_t)plen);
                        pic_AnsiToOem(n, t, program);
                    }
                } else {
                    std::vector<u8> oem((size_t)n);
                    for (i16 k = 1; item_at(k) != nullptr; ++k) {
                        pic_AnsiToOem(n, item_at(k), oem.data());
                        if (memcmp(oem.data(), program, (size_t)n) == 0) { current = k; break; }
                    }
                }
            } else if (const u8* t = item_at(chosen)) {
                memset(program, ' ', (size_t)plen);
                pic_AnsiToOem(n, t, program);
            }
        } else if (kind == FK_CHECK || kind == FK_RADIO) {
            i16 dl = 0;
            const u8* discrete = fld_GetDiscreteValuesText(&dl);
            i16 data = fld_Num(FN_DATA_LENGTH);
            if (chosen == 0) {
                if (empty) {
                    memset(program, ' ', (size_t)plen);
                    if (discrete != nullptr && dl > data) {
                        i16 m = (i16)(dl - data) < plen ? (i16)(dl - data) : plen;
                        memcpy(program, discrete + data, (size_t)m);
                    }
                } else if (discrete != nullptr) {
                    // The stored Discrete values lose their trailing blanks.
                    bool same = true;
                    for (i16 k = 0; k < plen && same; ++k) same = program[k] == (k < dl ? discrete[k] : (u8)' ');
                    current = same ? (i16)1 : (i16)0;
                }
            } else if (discrete != nullptr) {
                memset(program, ' ', (size_t)plen);
                memcpy(program, discrete, (size_t)(dl < plen ? dl : plen));
            }
        }
    }
    if (chosen != 0) current = chosen;
    if (bytes != nullptr && chosen == 0 && current != 0 && current <= count) bytes[current - 1] = 'y';
    return current;
}

// ---------------------------------------------------------------------------
// Controls and painting by kind
// ---------------------------------------------------------------------------

i16 fld_CreateControl(const char* value, i32 length)
{
    if (!fld_HasCurrent()) return 0;
    fnt_SelectFont(fld_Num(FN_FONT_ID));
    char kind = fld_CurKind();
    if (kind == FK_ENTRY || kind == FK_IMAGE || kind == FK_SUBWINDOW) return 0;
    ctl_CreateFieldControl(value, length);
    return 0;
}

i16 fld_PaintByKind(const char* text, i16 start, u8 colour, i16 length)
{
    if (!fld_HasCurrent()) return 0;
    if (text == nullptr) { text = ""; length = 0; }
    switch (fld_CurKind()) {
    case FK_ENTRY: return fd_PaintEntryField(text, start, colour, length);
    case FK_EDIT: return fd_PaintEditControl(text, start, length);
    case FK_BUTTON: return fd_PaintPushButton(text, length);
    case FK_CHECK:
    case FK_RADIO: return fd_PaintCheckRadio(text);
    case FK_LIST: return fd_PaintListBox(text, length);
    case FK_COMBO: return fd_PaintComboBox(text, length);
    case FK_VSCROLL:
    case FK_HSCROLL: return fd_PaintScrollBar();
    case FK_IMAGE: return fld_PaintValue();
    default: return 0;
    }
}

i16 fld_PaintValue()
{
    if (!fld_HasCurrent()) return 0;
    bool displayed = fd_Displayed();
    if (!displayed && fld_EvaluateDisplayState() != 0 && s_displayState != FDS_NORMAL)
        fd_MarkWindowForRepaint();
    const u8* sb = fd_StateByte();
    u8 type = fld_Chr(FC_DATA_TYPE);
    HWND control = fd_Control();
    if (sb != nullptr && (*sb & FSB_STATE_H) && control == nullptr && type <= 10) {
        if (type == FD_DATA_TYPE_CUSTOM) fld_SetChr(FC_LAYOUT_FLAGS, (u8)(fld_Chr(FC_LAYOUT_FLAGS) & ~0x02));
        if (!displayed) {
            fd_SetDisplayed();
            fd_EraseArea();
        }
        return 0;
    }
    if (!fd_RepaintAll() && displayed) return 0;
    i16 length = 0;
    char source = 0;
    const u8* value = fld_GetCurrentValue(&length, &source);
    if (value != nullptr && fld_Num(FN_ITEM_LENGTH) == 0 && source == 'p' && length > 8) {
        value += 8;
        length = (i16)(length - 8);
    }
    u8 selected = (type == 3 || type == 4) && fld_IsSelected() != 0 ? 1 : 0;
    if (engine_dc != nullptr && value != nullptr)
        img_DrawImageField(reinterpret_cast<const char*>(value), selected, length);
    if (control != nullptr && s_stateChanged) ctl_SetFieldState(s_displayState);
    fd_SetDisplayed();
    return 0;
}

// ---------------------------------------------------------------------------
// Showing a field
// ---------------------------------------------------------------------------

i16 fld_Show()
{
    if (!fld_HasCurrent()) return 0;
    u8 type = fld_Chr(FC_DATA_TYPE);
    if (type & 0x80) return 0;
    u8 colour = fld_GetColourLetter(1);
    fnt_SelectFont(fld_Num(FN_FONT_ID));
    char kind = fld_CurKind();

    const u8* value = nullptr;
    i16 length = 0;
    char source = 0;
    if (kind == FK_RADIO || kind == FK_CHECK) {
        value = fld_GetCaptionText(&length);
    } else if (kind == FK_BUTTON && !(fld_Chr(FC_EXTRA_FLAGS) & FXF_BUTTON_FIELDS_AREA)) {
        value = fld_GetText(FTXT_VALUE, &length);
    } else {
        value = fld_GetCurrentValue(&length, &source);
    }
    if (value == nullptr) length = 0;

    bool windowed_static = (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) != 0;
    bool multiline = (kind == FK_EDIT && ctl_IsMultiLineEdit() != 0) ||
                     (kind == FK_ENTRY && fld_Chr(FC_USAGE_OPTION) == 'm');
    bool unformatted = kind == FK_LIST || kind == FK_COMBO || (multiline && !windowed_static) ||
                       type == FD_DATA_TYPE_CUSTOM || kind == FK_RADIO || kind == FK_CHECK || kind == FK_BUTTON;
    std::vector<char> text;
    if (unformatted) {
        text.assign(value != nullptr ? reinterpret_cast<const char*>(value) : "",
                    value != nullptr ? reinterpret_cast<const char*>(value) + length : "");
    } else {
        PicField f;
        fld_GetPicField(&f);
        i16 shown = fld_Num(FN_DISPLAY_LENGTH);
        i16 capacity = shown > length ? shown : length;
        if (capacity < (i16)PIC_MAX) capacity = (i16)PIC_MAX;
        text.assign((size_t)capacity, ' ');
        i16 n = pic_FormatForDisplay(&f, reinterpret_cast<const char*>(value), length, source, text.data(), capacity);
        text.resize((size_t)(shown > 0 ? (shown < capacity ? shown : capacity) : n));
    }
    i16 text_length = (i16)text.size();

    bool displayed = fd_Displayed();
    if (kind == FK_EDIT && windowed_static) {
        if (fld_RememberShownValue(text.data(), text_length) == 0 && !fd_RepaintAll() && displayed) return 0;
    }
    if (kind == FK_ENTRY) {
        if (source == 'p' && value != nullptr && length > 0 && value[0] == 0xFF) return 0;
        if (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_REFRESH_ON_CHANGE) {
            // Drawn once and unchanged since: left as it is on screen, in a
            // full repaint too. Painting the panel's background takes the
            // marks away (fld_ForgetShownValues), so such a field is drawn
            // again once in every repaint that painted over it.
            const u8* entry = fld_FindOverrideEntry(fld_OverrideKey(fld_Num(FN_OCCURRENCE), true), true, false);
            bool drawn = entry != nullptr && (entry[OVR_FLAGS] & OVF_REFRESH_SHOWN) != 0;
            if (fld_RememberShownValue(text.data(), text_length) == 0 && drawn && displayed) return 0;
        }
    }
    if (fd_Attribute(offsetof(PanelHeaderAttributes, flags67)) & FD_A67_NO_DISPLAY) return 0;

    if (!displayed) {
        if (kind == FK_LIST || kind == FK_COMBO) {
            i16 vl = 0;
            const u8* items = fld_GetText(FTXT_VALUE, &vl);
            fld_CreateControl(reinterpret_cast<const char*>(items), items != nullptr ? vl : 0);
        } else {
            fld_CreateControl(text.data(), text_length);
        }
    }
    if (kind == FK_LIST) {
        // The list paints its selection against its entries.
        i16 vl = 0;
        const u8* items = fld_GetText(FTXT_VALUE, &vl);
        text.assign(items != nullptr ? reinterpret_cast<const char*>(items) : "",
                    items != nullptr ? reinterpret_cast<const char*>(items) + vl : "");
        text_length = (i16)text.size();
    } else if (kind == FK_COMBO && source == 'p') {
        std::vector<char> ansi(text.size() + 1, 0);
        pic_OemToAnsi(text_length, reinterpret_cast<const u8*>(text.data()), reinterpret_cast<u8*>(ansi.data()));
        memcpy(text.data(), ansi.data(), text.size());
    }

    char justify = (char)fld_Chr(FC_JUSTIFY);
    i16 saved_align = AlignLetter;
    if (justify == 'r' || justify == 'c') AlignLetter = justify;
    text.push_back(0);
    fld_PaintByKind(text.data(), 0, colour, text_length);
    AlignLetter = saved_align;
    if (kind != FK_IMAGE && kind != FK_SUBWINDOW) fd_SetDisplayed();
    return 0;
}
