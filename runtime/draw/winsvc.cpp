// The error box, the fatal exit and the small window services of the window
// layer and the call interface: file location through the caller's locator,
// control plug-in queries, list texts, installed controls, locale formats,
// child window activation, the mouse wheel and the edit menu. Visual styles
// are runtime/draw/theme.cpp; shell open, the tray icon and the playback
// hook are runtime/draw/shell.cpp.
//
// The control plug-in queries are first forms that do nothing and give
// their neutral answers.
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/draw/msgbox.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fileio.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"

// Style of the error box: task-modal with the exclamation icon.
static const unsigned kErrorBoxStyle = MB_ICONEXCLAMATION | MB_TASKMODAL;

// The end-of-run function code.
static const i16 kEndRunCode = 16;

// The caller's file locator and whether a registration has happened (even
// one with a null locator).
static FileLocator s_locator = nullptr;
static bool s_locatorRegistered = false;

// Until the window layer exists the box leaves out what concerns the current
// window: ending the hover state of a field, owning the box by the current
// panel window, keeping the converse block's frame flag clear while it shows
// and making that window active and focused again afterwards. The box has
// no owner.
i16 wu_ErrorBox(const char* text, const char* title)
{
    if (text == nullptr) text = "";
    if (title == nullptr) title = "";
    bool question = text[0] == '$' && title[0] == '$';
    unsigned style = kErrorBoxStyle;
    if (question) {
        ++text;
        ++title;
        style |= MB_YESNO;
    }
    int answer = box_Show(nullptr, text, title, style);
    if (question && answer == IDYES) wu_FatalExit();
    return 0;
}

// The top-level windows of the window list, each with its children, are to
// be closed before the end of the run; there is no window list yet.
void wu_FatalExit()
{
    u8 block[16] = {};
    up_Call(kEndRunCode, block);
    box_FatalAppExit("Your application will now be closed");
}

void wu_ExitProcess()
{
    ExitProcess(0);
}

i16 wu_Beep()
{
    MessageBeep(0);
    return 0;
}

// Opens (mode 0 or above) or tests (other negative modes) the named file.
static i16 wu_TryFile(char* name, i16 mode)
{
    if (mode >= 0) return fio_Open(name, mode);
    return fio_Exists(name, mode) == 0 ? 0 : -1;
}

i16 wu_OpenLocatedFile(char* name, i16 mode)
{
    if (mode == -98) return s_locatorRegistered ? 0 : -1;
    if (name == nullptr) return -1;
    if (mode == -99) {
        if (s_locator == nullptr) return -1;
        return s_locator(name, 'p') != 0 ? 0 : -1;
    }
    i16 result = wu_TryFile(name, mode);
    if (result >= 0 || s_locator == nullptr) return result < 0 ? -1 : result;
    // The locator makes the file available under the name in the buffer (it
    // may rewrite the name); its own answer is not looked at.
    s_locator(name, 0);
    result = wu_TryFile(name, mode);
    return result < 0 ? -1 : result;
}

i16 wu_SetFileLocator(FileLocator locator)
{
    s_locatorRegistered = true;
    if (locator != nullptr) s_locator = locator;
    return 0;
}

i16 wu_GetRuntimeMode() { return 1; }

// Called after a panel was shown or redisplayed; does nothing.
i16 wu_PanelShownHook() { return 0; }

// No control plug-in is loaded yet: the query fails and the text is left as
// it is.
i16 wu_QueryControlPlugin(i16*, i16, char*) { return -1; }

// No control plug-in is loaded yet: nothing to notify.
i16 wu_NotifyControlPlugin(HWND, LPARAM) { return 0; }

// No custom-control fields exist yet: no snapshot is kept.
i16 wu_SaveControlSnapshots(i16) { return 0; }

// Reads item `index` of a list box (combo = false) or of a combo box's list
// into `slot` (slot_length bytes, blank-filled first), converted to OEM as
// ?IBM asks and cut to the slot. The item is read whole into a temporary of
// its own length, so that a long item never runs past the slot. Answers the
// item's length; 0 for an empty or missing item.
static i32 wu_ReadItemIntoSlot(HWND control, bool combo, i32 index, u8* slot, i32 slot_length)
{
    UINT length_message = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    UINT text_message = combo ? CB_GETLBTEXT : LB_GETTEXT;
    LRESULT length = SendMessageA(control, length_message, (WPARAM)index, 0);
    if (length <= 0) return 0;  // LB_ERR / CB_ERR: no such item
    std::vector<char> text((size_t)length + 1, 0);
    LRESULT got = SendMessageA(control, text_message, (WPARAM)index, (LPARAM)text.data());
    if (got <= 0) return 0;
    if (got > length) got = length;  // the temporary holds no more
    memset(slot, ' ', (size_t)slot_length);
    i32 n = (i32)got < slot_length ? (i32)got : slot_length;
    pic_AnsiToOem(n, text.data(), slot);
    return (i32)got;
}

i32 wu_GetListTexts(u8* buffer, i32* size)
{
    if (buffer == nullptr || size == nullptr || !fld_HasCurrent()) return 0;
    char kind = fld_CurKind();
    if (kind != FK_LIST && kind != FK_COMBO) return 0;
    bool combo = kind == FK_COMBO;
    i32 slot = fld_Num(FN_ITEM_LENGTH);
    i32 capacity = *size;
    i32 used = 0;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (slot > 0 && control != nullptr && IsWindow(control)) {
        // A combo box's first slot is the place of its edit text.
        if (combo && slot <= capacity) {
            memset(buffer, ' ', (size_t)slot);
            used = slot;
        }
        for (i32 index = 0; used + slot <= capacity && (!combo || used > 0); ++index) {
            if (wu_ReadItemIntoSlot(control, combo, index, buffer + used, slot) == 0) break;
            used += slot;
        }
    }
    *size = used;
    return used;
}

i16 wu_BuildDatePicture(const char* format, char* out)
{
    assert(out != nullptr);
    i32 at = 0;
    for (const char* p = format != nullptr ? format : ""; *p != 0 && at < WU_DATE_PICTURE_MAX;) {
        char c = *p;
        const char* part = nullptr;
        if (c == 'M') part = "MM";
        else if (c == 'd') part = "DD";
        else if (c == 'y') part = "YYYY";
        if (part == nullptr) {
            out[at++] = c;
            ++p;
            continue;
        }
        while (*p == c) ++p;  // the whole run gives one part
        for (; *part != 0 && at < WU_DATE_PICTURE_MAX; ++part) out[at++] = *part;
    }
    out[at] = 0;
    return (i16)at;
}

i16 wu_GetLocaleDatePicture(char* buffer)
{
    if (buffer == nullptr) return 1;
    // Read whole (a user format may be up to 80 characters), then cut to
    // the characters a picture takes.
    char format[96] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, format, sizeof format) == 0) format[0] = 0;
    format[WU_DATE_PICTURE_MAX] = 0;
    wu_BuildDatePicture(format, buffer);
    return 1;
}

i16 wu_GetLocaleNumberFormat(char* decimal, char* thousands, u8* sign_mode)
{
    char text[8] = {};
    if (decimal != nullptr && GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text) > 0)
        *decimal = text[0];
    memset(text, 0, sizeof text);
    if (thousands != nullptr && GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) > 0)
        *thousands = text[0];
    memset(text, 0, sizeof text);
    if (sign_mode != nullptr) {
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_INEGNUMBER, text, sizeof text);
        switch (text[0]) {
        case '1': case '2': *sign_mode = 1; break;
        case '3': case '4': *sign_mode = 2; break;
        default: *sign_mode = 0; break;
        }
    }
    return 1;
}

// The parent of a child window; null for a top-level window (whose
// GetParent would be its owner).
static HWND wu_ChildParent(HWND window)
{
    if (window == nullptr || !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return nullptr;
    return GetParent(window);
}

static bool wu_HasCaption(HWND window)
{
    return (GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

i16 wu_GetParentClientRect(HWND window, MINMAXINFO* info)
{
    if (window == nullptr || info == nullptr) return 0;
    i16 set = 0;
    // The window layer keeps the minimum size packed: width low, height high.
    u32 packed = (u32)GetWindowLongPtrA(window, GWLP_USERDATA);
    LONG width = LOWORD(packed);
    LONG height = HIWORD(packed);
    if (width != 0 && height != 0) {
        info->ptMinTrackSize.x = width;
        info->ptMinTrackSize.y = height;
        set = 1;
    }
    HWND parent = wu_ChildParent(window);
    RECT client;
    if (parent != nullptr && GetClientRect(parent, &client)) {
        info->ptMaxSize.x = client.right - client.left;
        info->ptMaxSize.y = client.bottom - client.top;
        info->ptMaxPosition.x = 0;
        info->ptMaxPosition.y = 0;
        info->ptMaxTrackSize = info->ptMaxSize;
        set = 1;
    }
    return set;
}

i16 wu_BringToTopActive(HWND window)
{
    if (window == nullptr) return 0;
    BringWindowToTop(window);
    if (wu_HasCaption(window)) SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
    return 0;
}

i16 wu_DeactivateTopChild(HWND parent, HWND window)
{
    if (parent == nullptr) return 0;
    HWND top = GetTopWindow(parent);
    if (top != nullptr && top != window && wu_HasCaption(top)) SendMessageA(top, WM_NCACTIVATE, FALSE, 0);
    return 0;
}

i16 wu_RaiseChildWindow(HWND window, HWND target)
{
    if (window == nullptr || window != target) return 0;
    wu_DeactivateTopChild(wu_ChildParent(window), window);
    wu_BringToTopActive(window);
    return 0;
}

// ---------------------------------------------------------------------------
// Installed controls
// ---------------------------------------------------------------------------

// The default value of subkey `name` of `key` into `out` (size bytes, always
// terminated). False when the key or a text value is missing.
static bool wu_ReadKeyText(HKEY key, const char* name, char* out, DWORD size)
{
    out[0] = 0;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD got = size - 1;
    LONG rc = RegQueryValueExA(sub, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out), &got);
    RegCloseKey(sub);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = 0;
        return false;
    }
    out[got < size ? got : size - 1] = 0;
    return out[0] != 0;
}

static bool wu_HasSubkey(HKEY key, const char* name)
{
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return false;
    RegCloseKey(sub);
    return true;
}

i16 dc_FillControlList()
{
    if (!fld_HasCurrent()) return 0;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (control == nullptr || !IsWindow(control)) return 0;
    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return 0;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD name_length = sizeof name;
        LONG rc = RegEnumKeyExA(classes, index, name, &name_length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        HKEY entry = nullptr;
        if (RegOpenKeyExA(classes, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
        char prog_id[WU_PROGID_MAX + 1];
        if ((wu_HasSubkey(entry, "Control") || wu_HasSubkey(entry, "Insertable")) &&
            wu_ReadKeyText(entry, "ProgID", prog_id, sizeof prog_id)) {
            char server[MAX_PATH + 1];
            if (!wu_ReadKeyText(entry, "InProcServer32", server, sizeof server))
                wu_ReadKeyText(entry, "LocalServer32", server, sizeof server);
            std::string line = std::string(prog_id) + " - " + server;
            SendMessageA(control, LB_ADDSTRING, 0, (LPARAM)line.c_str());
        }
        RegCloseKey(entry);
    }
    RegCloseKey(classes);
    return 0;
}

// ---------------------------------------------------------------------------
// Repeat groups as the wheel and the edit menu see them
// ---------------------------------------------------------------------------

// Numeric words of a repeat group record.
enum {
    WU_RG_ID = 0,
    WU_RG_ROW = 2,
    WU_RG_COLUMN = 4,
    WU_RG_WIDTH = 6,
    WU_RG_HEIGHT = 8,
    WU_RG_VBAR_FIELD = 20,
    WU_RG_MEMBER_COUNT = 42,
};

// The numeric part of repeat group `id` of the current panel (id 0: the
// first group whose area holds the cell row, column), copied into `out`
// (WU_RG_MEMBER_COUNT + 2 bytes, zero beyond the stored part). False when no
// such group. Records whose lengths do not fit the section end the walk.
static bool wu_FindRepeatGroup(i16 id, i16 row, i16 column, u8* out)
{
    u8* object = pnl_Current();
    if (object == nullptr) return false;
    const u8* section = pnl_CurSection(PSEC_REPEATS);
    i32 length = pnl_SectionLength(object, PSEC_REPEATS);
    if (section == nullptr) return false;
    for (i32 at = 0; at + 6 <= length;) {
        i16 record_length = rd_i16(section + at);
        if (record_length <= 0 || at + record_length > length) break;
        i16 table = rd_i16(section + at + 2);
        i16 numeric = table >= 4 ? rd_i16(section + at + 4) : 0;
        if (table >= 4 && (table & 1) == 0 && numeric >= 2 && 2 + table + numeric <= record_length) {
            const u8* part = section + at + 2 + table;
            i32 n = numeric < WU_RG_MEMBER_COUNT + 2 ? numeric : WU_RG_MEMBER_COUNT + 2;
            memset(out, 0, WU_RG_MEMBER_COUNT + 2);
            memcpy(out, part, (size_t)n);
            bool hit = false;
            if (id != 0) {
                hit = rd_i16(out + WU_RG_ID) == id;
            } else {
                i16 top = rd_i16(out + WU_RG_ROW), left = rd_i16(out + WU_RG_COLUMN);
                i16 rows = (i16)(rd_i16(out + WU_RG_HEIGHT) / 10), cols = (i16)(rd_i16(out + WU_RG_WIDTH) / 10);
                hit = row >= top && row < top + rows && column >= left && column < left + cols;
            }
            if (hit) return true;
        }
        at += record_length;
    }
    return false;
}

// The control of field `id`; null when the field or its control is missing.
// The current field is the same afterwards.
static HWND wu_FieldControl(i16 id)
{
    CurrentField saved = fld_Current();
    HWND control = nullptr;
    if (id > 0 && fld_SelectById(id) == 0) control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    fld_Restore(saved);
    return control != nullptr && IsWindow(control) ? control : nullptr;
}

// ---------------------------------------------------------------------------
// Mouse wheel
// ---------------------------------------------------------------------------

// Wheel rotation not yet turned into line steps.
static i16 s_wheelRemainder = 0;

// The scroll-bar control the wheel moves: the current scroll-bar field, or
// the scroll-bar field of the current field's repeat group (or of the
// repeat group whose area holds the field). Null: the window's own bar.
static HWND wu_WheelTarget()
{
    const u8* options = wl_CurOptions();
    if (options == nullptr || options[WO_NO_CURRENT_FIELD] != 0 || !fld_HasCurrent()) return nullptr;
    if (fld_CurKind() == FK_VSCROLL) {
        HWND own = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
        return own != nullptr && IsWindow(own) ? own : nullptr;
    }
    u8 group[WU_RG_MEMBER_COUNT + 2];
    i16 repeat = fld_Num(FN_REPEAT_ID);
    bool found = repeat != 0 ? wu_FindRepeatGroup(repeat, 0, 0, group)
                             : wu_FindRepeatGroup(0, fld_Num(FN_ROW), fld_Num(FN_COLUMN), group);
    if (!found) return nullptr;
    return wu_FieldControl(rd_i16(group + WU_RG_VBAR_FIELD));
}

LRESULT wu_OnMouseWheel(WPARAM wp, LPARAM)
{
    i32 turn = (i16)HIWORD(wp);
    // A turn the other way drops what the last turns left.
    if (turn != 0 && s_wheelRemainder != 0 && (turn > 0) != (s_wheelRemainder > 0)) s_wheelRemainder = 0;
    i32 total = s_wheelRemainder + turn;
    i32 steps = total / WHEEL_DELTA;
    s_wheelRemainder = (i16)(total % WHEEL_DELTA);
    if (steps == 0) return 0;
    HWND window = unit_GetCurrentHwnd();
    if (window == nullptr) return 0;
    HWND bar = wu_WheelTarget();
    WPARAM code = steps > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (i32 k = steps > 0 ? steps : -steps; k > 0; --k) ctl_OnScroll(window, code, bar, 'v');
    ctl_OnScroll(window, SB_ENDSCROLL, bar, 'v');
    return 0;
}

void wu_ResetWheel() { s_wheelRemainder = 0; }

// ---------------------------------------------------------------------------
// Edit menu
// ---------------------------------------------------------------------------

// ?CUS bits: the single-letter cut and the whole-repeat items.
enum { WU_CUS_CUT = 0x1, WU_CUS_WHOLE = 0x2 };

// Items of the edit menu: command id, text, editable (greyed unless the field
// may be edited), clipboard letter.
struct EditMenuItem {
    u8 id;
    const char* text;
    bool editable;
    char letter;
};
static const EditMenuItem kCut = {8, "Cu&t", true, 't'};
static const EditMenuItem kCopy = {1, "&Copy", false, 'c'};
static const EditMenuItem kPaste = {2, "&Paste", true, 'p'};
static const EditMenuItem kCopyGroup = {3, "C&opy group", false, 'o'};
static const EditMenuItem kPasteGroup = {4, "P&aste group", true, 'a'};
static const EditMenuItem kCopyColumn = {5, "Copy &repeat column", false, 'r'};
static const EditMenuItem kCopyRepeat = {6, "Cop&y repeat", false, 'y'};
static const EditMenuItem kPasteRepeat = {7, "Pa&ste repeat", true, 's'};
static const EditMenuItem kCopyWhole = {5, "Copy &repeat", false, 'r'};
static const char kEditLetters[9] = {0, 'c', 'p', 'o', 'a', 'r', 'y', 's', 't'};

static void wu_AppendItem(HMENU menu, const EditMenuItem& item, bool editable)
{
    UINT flags = MF_STRING | (item.editable && !editable ? MF_GRAYED : MF_ENABLED);
    AppendMenuA(menu, flags, item.id, item.text);
}

// The ?CUS bits (0 when unset).
static u16 wu_CusBits()
{
    const char* value = cfg_GetSetting("?CUS");
    if (value == nullptr) return 0;
    return (u16)ut_DigitsToU16(value, (i16)strlen(value));
}

// Whether the group items apply to the current field: it has no group and
// the field with the next id is an entry field on its row starting at or
// before its right end, or its group is a copy group. The current field is
// the same afterwards.
static bool wu_GroupItemsAllowed(u16 cus)
{
    i16 group = fld_Num(FN_GROUP_ID);
    if (group != 0) {
        CurrentGroup saved = grp_Current();
        bool copy_group = grp_Find(group) == 0 && grp_Chr(GC_GROUP_TYPE) == 'c';
        grp_Restore(saved);
        return copy_group;
    }
    if ((cus & (WU_CUS_CUT | WU_CUS_WHOLE)) != 0) return false;
    i16 id = fld_CurId();
    i16 row = fld_Num(FN_ROW);
    i32 right = fld_Num(FN_COLUMN) + fld_Num(FN_WIDTH) / 10;
    CurrentField saved = fld_Current();
    bool next = false;
    if (id < FLD_ID_MAX && fld_SelectById((i16)(id + 1)) == 0) {
        u8 control = fld_Chr(FC_CONTROL_TYPE);
        next = (control == ' ' || control == 0) && fld_Num(FN_ROW) == row && fld_Num(FN_COLUMN) <= right;
    }
    fld_Restore(saved);
    return next;
}

// Runs the chosen clipboard command on the clicked field (0: the current
// one) through the field's clipboard commands. Those never let a secure
// field's text reach the clipboard.
static void wu_RunClipboardCommand(char letter, i16 field_id, i16 value)
{
    if (letter != 0) fld_ClipboardCommand(letter, field_id, value);
}

i16 wu_ShowEditMenu(HWND window, i16 x, i16 y, i16 field_id, i16 value)
{
    if (window == nullptr) return 0;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return 0;
    u16 cus = wu_CusBits();
    bool editable = false, group_items = false, in_repeat = false, single_member = false;
    CurrentField saved = fld_Current();
    if (field_id > 0 && fld_HasCurrent() && fld_CurId() == field_id) {
        // The field being edited has an input buffer; it must also be one
        // the cursor may enter.
        char state = cfg_GetFieldSkipState();
        editable = fld_GetInputBuffer() != nullptr && (state == 0 || state == ' ');
    }
    if (field_id > 0 && fld_SelectById(field_id) == 0) {
        group_items = wu_GroupItemsAllowed(cus);
        u8 repeat[WU_RG_MEMBER_COUNT + 2];
        i16 repeat_id = fld_Num(FN_REPEAT_ID);
        in_repeat = repeat_id != 0 && wu_FindRepeatGroup(repeat_id, 0, 0, repeat);
        single_member = in_repeat && rd_i16(repeat + WU_RG_MEMBER_COUNT) == 1;
    }
    fld_Restore(saved);

    if ((cus & (WU_CUS_CUT | WU_CUS_WHOLE)) != 0) wu_AppendItem(menu, kCut, editable);
    wu_AppendItem(menu, kCopy, editable);
    wu_AppendItem(menu, kPaste, editable);
    if (group_items) {
        wu_AppendItem(menu, kCopyGroup, editable);
        wu_AppendItem(menu, kPasteGroup, editable);
    }
    if (in_repeat && (cus & (WU_CUS_CUT | WU_CUS_WHOLE)) == 0) {
        wu_AppendItem(menu, kCopyColumn, editable);
        if (single_member) {
            wu_AppendItem(menu, kCopyRepeat, editable);
            wu_AppendItem(menu, kPasteRepeat, editable);
        }
    } else if (in_repeat) {
        wu_AppendItem(menu, kCopyWhole, editable);
        wu_AppendItem(menu, kPasteRepeat, editable);
    }

    POINT at = {x, y};
    ClientToScreen(window, &at);
    // The chosen command comes back from the tracking itself: nothing is
    // posted to the window for it.
    UINT command = (UINT)TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr);
    DestroyMenu(menu);
    win_FlushMessages();
    if (command >= 1 && command <= 8) wu_RunClipboardCommand(kEditLetters[command], field_id, value);
    return 0;
}


