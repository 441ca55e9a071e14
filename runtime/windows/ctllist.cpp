// List boxes of fields.
#include "runtime/windows/ctllist.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/units.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

// Creates a Windows list box for the current field, fills it from the field's value or a keyword
// list, and moves items and selections between the control and caller buffers. Text on its way in
// runs through ctl_PrepareItem and ctl_SendText, and text on its way out through ctl_ReadListItem,
// which undoes the tab conversion. The helpers find their window through ctl_ListControl, so a
// current field with a live control must exist before they have any effect. Reads share one static
// index, which ctl_GetLastListIndex hands back afterwards.
static i32 s_lastIndex = 0;  // the index of the item read last

// The current field's control, loaded from its record.
static HWND ctl_ListControl()
{
    // With no current field the current control stays as it was; past this point it is always
    // replaced, even by null.
    if (!fld_HasCurrent()) return nullptr;
    // The handle is kept as a number in the field record; going through u32 zero-extends it to
    // pointer width instead of spreading a sign bit.
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    // The record can outlive its window, so a handle that no longer names a window counts as no
    // control.
    if (control != nullptr && !IsWindow(control)) control = nullptr;
    ctl_SetCurrentControl(control);
    return control;
}

// The item length, 1 to CTL_ITEM_MAX.
static i32 ctl_ItemLength()
{
    i32 n = fld_GetItemLength();
    return n > CTL_ITEM_MAX ? CTL_ITEM_MAX : n;
}

// Both ctl_PrepareItem and the tab stops in the control depend on this choice; ctl_ReadListItem
// expands tabs whatever the format is.
static bool ctl_HasTabColumns()
{
    char f = (char)fld_Chr(FC_SPECIAL_FORMAT);
    return f == 't' || f == 'h';
}

// True when `value` begins with `keyword` over the keyword's whole length.
static bool ctl_IsKeyword(const char* value, i32 length, const char* keyword)
{
    // Only the beginning is compared, so a value padded with blanks after the keyword still
    // matches, and so does an ordinary value that starts with the same letters.
    i32 n = (i32)strlen(keyword);
    return value != nullptr && length >= n && memcmp(value, keyword, n) == 0;
}

// Works left to right in one pass and writes no terminator, so callers add their own. Three blanks
// become a tab and one blank; going back, the tab gives two blanks and the length is three again.
i32 ctl_ConvertTabs(const char* source, i32 length, char* destination, i32 capacity, bool to_tabs)
{
    i32 out = 0;
    for (i32 k = 0; k < length && out < capacity; ++k) {
        char c = source[k];
        // The second blank must lie inside the length; a lone last blank is copied as it is.
        if (to_tabs && c == ' ' && k + 1 < length && source[k + 1] == ' ') {
            destination[out++] = '\t';
            ++k;
        } else if (!to_tabs && c == '\t') {
            destination[out++] = ' ';
            // A tab that meets the last free byte yields one blank only, so the output never
            // passes the capacity.
            if (out < capacity) destination[out++] = ' ';
        } else {
            destination[out++] = c;
        }
    }
    return out;
}

// Sends a terminated text with message `message` (LB_ADDSTRING, ...),
// as UTF-16 from UTF-8 in UTF-8 mode.
static LRESULT ctl_SendText(HWND control, UINT message, WPARAM wparam, const char* text)
{
    if (ctl_Utf8Mode()) {
        WCHAR wide[CTL_ITEM_MAX + 1];
        int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, CTL_ITEM_MAX + 1);
        // A failed conversion sends an empty text rather than uninitialised characters.
        if (n <= 0) wide[0] = 0;
        wide[CTL_ITEM_MAX] = 0;
        return SendMessageW(control, message, wparam, (LPARAM)wide);
    }
    return SendMessageA(control, message, wparam, (LPARAM)text);
}

// The text of an item prepared for the control: padded or cut to the item
// length, copied for the control, tab-converted, terminated.
static void ctl_PrepareItem(const char* text, i32 length, char* out)
{
    // Adding, selecting and finding all prepare their text here, because a padded or tabbed item
    // is only found again by a text in the same form.
    i32 item = ctl_ItemLength();
    char padded[CTL_ITEM_MAX + 1];
    if (text == nullptr || length < 0) length = 0;
    if (length > item) length = item;
    i32 n = ctl_CopyControlText(text, length, padded);
    if (n < 0) n = 0;
    memset(padded + n, ' ', item - n);
    if (ctl_HasTabColumns()) {
        // Padding comes before the conversion, so trailing blanks turn into tabs as well. The
        // output is never longer than the input, which leaves room for the terminator in a buffer
        // of CTL_ITEM_MAX + 1 bytes.
        n = ctl_ConvertTabs(padded, item, out, CTL_ITEM_MAX, true);
    } else {
        memcpy(out, padded, item);
        n = item;
    }
    out[n] = 0;
}

i16 ctl_AddListItem(i16 length, const char* text)
{
    HWND control = ctl_ListControl();
    if (control == nullptr) return 0;
    char item[CTL_ITEM_MAX + 1];
    ctl_PrepareItem(text, length, item);
    ctl_SendText(control, LB_ADDSTRING, 0, item);
    return 0;
}

// Adds the items of a list value: whole items, then the blank-trimmed rest.
static void ctl_AddValueItems(const char* value, i32 length)
{
    if (value == nullptr || length <= 0) return;
    // Stepping by the cut length would start the next item in the middle of a long one. With item
    // length 10 and a value of 25 bytes, items start at 0 and 10, and the rest of 5 bytes is
    // trimmed and added if not blank.
    i32 item = fld_GetItemLength();  // the value's own step, whatever is cut
    i32 at = 0;
    for (; at + item <= length; at += item) ctl_AddListItem((i16)(item > CTL_ITEM_MAX ? CTL_ITEM_MAX : item), value + at);
    i32 rest = ctl_TrimmedLength(value + at, length - at);
    if (rest > 0) ctl_AddListItem((i16)(rest > CTL_ITEM_MAX ? CTL_ITEM_MAX : rest), value + at);
}

static int CALLBACK ctl_AddFontFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM list)
{
    // Family names go in directly, without the padding and tab conversion other items get.
    SendMessageA((HWND)list, LB_ADDSTRING, 0, (LPARAM)font->lfFaceName);
    // A nonzero answer keeps the enumeration going.
    return 1;
}

i16 ctl_AddFontFamilies()
{
    HWND control = ctl_ListControl();
    if (control == nullptr) return 0;
    // (The print library's printer context is asked for by the forms program;
    // without the library the panel window's context serves.)
    HWND window = unit_GetCurrentHwnd();
    HDC dc = GetDC(window);
    if (dc == nullptr) return 0;
    // With a null family name the callback is called for one font of each family; the list's
    // handle travels as the callback's parameter.
    EnumFontFamiliesA(dc, nullptr, (FONTENUMPROCA)ctl_AddFontFamily, (LPARAM)control);
    ReleaseDC(window, dc);
    return 0;
}

i16 ctl_CreateListBox(const char* value, i16 length)
{
    if (!fld_HasCurrent()) return 0;
    if (value == nullptr || length < 0) length = 0;
    char usage = (char)fld_Chr(FC_USAGE_OPTION);
    char special = (char)fld_Chr(FC_SPECIAL_FORMAT);
    char border = (char)fld_Chr(FC_BORDER_TYPE);
    u8 behaviour = fld_Chr(FC_BEHAVIOUR_FLAGS);
    DWORD style = WS_CHILD | WS_VSCROLL | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | LBS_USETABSTOPS;
    // Usage 'o' and 'n' keep the order of the value, everything else is sorted. Together with the
    // next line, 'n' is unsorted with multiple selection, 'm' sorted with multiple selection and
    // 'o' unsorted with single selection.
    if (usage != 'o' && usage != 'n') style |= LBS_SORT;
    if (usage == 'm' || usage == 'n') style |= LBS_MULTIPLESEL | LBS_EXTENDEDSEL;
    if (special == 'h' || special == 'n') style |= WS_HSCROLL;
    if ((behaviour & FBF_EXACT_LIST_HEIGHT) != 0) style |= LBS_NOINTEGRALHEIGHT;

    i32 x, y, w, h;
    ctl_FieldPixelRect(fld_Num(FN_HEIGHT), &x, &y, &w, &h);
    bool aligned = win_GetComboHeight() != 0;
    if (border == 'l') {
        style |= WS_BORDER;
        if (aligned && ctl_Get3DLevel() == 0) x += 1;
    } else if (border == 't') {
        y += 1;
        if (aligned) x += 1;
    }
    i32 base = (fld_GetColourLetter(0) >= 2 || (behaviour & FBF_ALLOW_COLOUR_CHANGE) != 0) ? CTL_ID_COLOUR_BASE
                                                                                           : CTL_ID_SYSTEM_BASE;
    i32 id = ctl_ControlId(fld_CurId(), base);
    if (id == 0) return 0;
    ctl_CreateChildControl("LISTBOX", "", style, x, y, w, h, id);
    HWND control = ctl_CurrentControl();
    if (control == nullptr) return 0;
    // Subclassing comes before filling, so ctl_ListProc already sees the messages that add the
    // items.
    ctl_SubclassControl(CTL_SLOT_LIST, ctl_ListProc);

    i32 item = fld_GetItemLength();
    i32 items_in_value = 0;
    if (ctl_IsKeyword(value, length, "FILELIST") || ctl_IsKeyword(value, length, "DIRLIST") ||
        ctl_IsKeyword(value, length, "TEXTLIST")) {
        // filled by the conversation
    } else if (ctl_IsKeyword(value, length, "FONTLIST")) {
        // This and ctl_AddValueItems look the control up again through the field's record, so the
        // record must hold the new handle by now.
        ctl_AddFontFamilies();
    } else if (ctl_IsKeyword(value, length, "OCXLIST")) {
        dc_FillControlList();  // the installed controls, into the field's new list box
    } else if (ctl_IsKeyword(value, length, "DRVLIST")) {
        SendMessageA(control, LB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, (LPARAM) "");
    } else {
        ctl_AddValueItems(value, length);
        // Rounds up to count a shorter last item: 25 bytes at item length 10 make 3. A blank rest
        // is counted although it is not added.
        items_in_value = (length + item - 1) / item;
    }

    // Framed lists measure their rows once with filler items.
    if (border == '3' || border == 't') {
        LRESULT item_height = SendMessageA(control, LB_GETITEMHEIGHT, 0, 0);
        if (item_height > 0) {
            // Enough rows to overfill the box: a height of 100 with rows of 16 gives 6 + 2 = 8, so
            // a value of 3 items gets 5 fillers. The loop stops at 1000 in any case.
            i32 wanted = h / (i32)item_height + 2;
            i32 added = 0;
            for (i32 k = items_in_value; k < wanted && added < 1000; ++k, ++added)
                SendMessageA(control, LB_ADDSTRING, 0, (LPARAM) "z");
            // The fillers sort last only when unsorted; find them by text.
            for (; added > 0; --added) {
                LRESULT at = SendMessageA(control, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "z");
                if (at == LB_ERR) break;
                // The last "z" first: search on from the one found.
                LRESULT last = at;
                // The search wraps round at the end of the list, so an index that does not grow
                // means the last match is reached. With "z" at 3, 4 and 5 it goes 3, 4, 5, then
                // back to 3, and 5 is deleted. In an unsorted list this spares an item "z" of the
                // value, which stands before the fillers.
                for (;;) {
                    LRESULT next = SendMessageA(control, LB_FINDSTRINGEXACT, last, (LPARAM) "z");
                    if (next == LB_ERR || next <= last) break;
                    last = next;
                }
                SendMessageA(control, LB_DELETESTRING, last, 0);
            }
        }
    }

    // At least one item high.
    LRESULT item_height = SendMessageA(control, LB_GETITEMHEIGHT, 0, 0);
    RECT r;
    GetWindowRect(control, &r);
    i32 height = r.bottom - r.top;
    // Grows the window one pixel at a time until a row fits, for at most 200 steps; an error
    // answer for the row height skips the loop.
    for (int guard = 0; item_height > 0 && height < item_height && guard < 200; ++guard) {
        ++height;
        SetWindowPos(control, nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(control, &r);
        if (r.bottom - r.top < height) break;  // the list keeps its own height
        height = r.bottom - r.top;
    }

    if (special == 'h' || special == 'n') {
        HDC dc = GetDC(control);
        SIZE size = {};
        HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
        // A null font means the control uses the system font, so the context keeps its own
        // default.
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        GetTextExtentPoint32A(dc, "A", 1, &size);
        if (old) SelectObject(dc, old);
        ReleaseDC(control, dc);
        // The scroll range is estimated from the width of "A": 40 characters of 8 pixels give 320.
        // A list box does not work this out by itself, and without it the horizontal bar has
        // nothing to scroll.
        SendMessageA(control, LB_SETHORIZONTALEXTENT, (WPARAM)(fld_GetItemLength() * size.cx), 0);
    }
    ShowWindow(control, SW_SHOWNA);
    return 0;
}

i16 ctl_FillListBox(const char* value, i32 length)
{
    HWND control = ctl_ListControl();
    if (control == nullptr) return 0;
    SendMessageA(control, LB_RESETCONTENT, 0, 0);
    // Only this keyword is recognised on a refill; the others known to ctl_CreateListBox would be
    // added as plain items.
    if (ctl_IsKeyword(value, length, "FONTLIST"))
        ctl_AddFontFamilies();
    else
        ctl_AddValueItems(value, length);
    return 0;
}

i16 ctl_ListDirectory(char* path, i16 length, i16 mode)
{
    HWND control = ctl_ListControl();
    if (control == nullptr || path == nullptr) return 0;
    if (length < 0) length = 0;
    if (length == 0 || path[length - 1] == '\\')
        memcpy(path + length, "*.*", 4);
    else
        path[length] = 0;
    // LB_DIR appends to what the list holds, so the old items must go first.
    SendMessageA(control, LB_RESETCONTENT, 0, 0);
    // DDL_EXCLUSIVE keeps ordinary files out of the mode 2 list; attribute 0 lists read-write
    // files without special attributes.
    UINT attributes = mode == 2 ? (DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE) : 0;
    SendMessageA(control, LB_DIR, attributes, (LPARAM)path);
    return 0;
}

i16 ctl_SelectListString(const char* text)
{
    HWND control = ctl_ListControl();
    if (control == nullptr || text == nullptr) return 0;
    ctl_SendText(control, LB_SELECTSTRING, (WPARAM)-1, text);
    return 0;
}

i16 ctl_SelectListItem(const char* value, i16 n)
{
    HWND control = ctl_ListControl();
    if (control == nullptr) return 0;
    if (n == 0 || value == nullptr) {
        SendMessageA(control, LB_SETCURSEL, (WPARAM)-1, 0);
        return 0;
    }
    i32 item = fld_GetItemLength();
    // For n 3 and item length 10 the text starts at offset 20. No length is passed in, so the
    // value must really hold n whole items.
    const char* text = n > 0 ? value + (i32)(n - 1) * item : value;
    char prepared[CTL_ITEM_MAX + 1];
    ctl_PrepareItem(text, item, prepared);
    return ctl_SelectListString(prepared);
}

i16 ctl_FormatDriveItem(char* text)
{
    if (text == nullptr) return 0;
    // The letter is read before the first byte is overwritten. The result has the form in which
    // LB_DIR lists drives, and ctl_ReadListItem turns it back.
    char letter = (char)tolower((u8)text[0]);
    text[0] = '[';
    text[1] = '-';
    text[2] = letter;
    text[3] = '-';
    text[4] = ']';
    text[5] = 0;
    return 0;
}

i16 ctl_ReadListItem(i32 index, char* buffer, i32 position, i16 mode)
{
    HWND control = ctl_ListControl();
    if (buffer == nullptr) return 0;
    i32 item = fld_GetItemLength();
    char* slot = buffer + position;
    // The slot is blanked before any check that can fail, so a failed read leaves blanks. The
    // buffer must hold position plus a whole item length.
    memset(slot, ' ', item);
    // Recorded even when the read fails; with no selection ctl_GetListSelection passes LB_ERR, and
    // that becomes the last index.
    s_lastIndex = index;
    if (control == nullptr) return 0;
    LRESULT text_length = ctl_Utf8Mode() ? SendMessageW(control, LB_GETTEXTLEN, index, 0)
                                         : SendMessageA(control, LB_GETTEXTLEN, index, 0);
    if (text_length == LB_ERR || text_length < 0) return 0;
    std::vector<char> text;
    if (ctl_Utf8Mode()) {
        std::vector<WCHAR> wide((size_t)text_length + 1);
        SendMessageW(control, LB_GETTEXT, index, (LPARAM)wide.data());
        text.assign(512 + 1, 0);
        int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, text.data(), 512, nullptr, nullptr);
        // The count includes the terminator, and a failed conversion answers 0, which leaves an
        // empty text.
        text[n > 0 ? n - 1 : 0] = 0;
    } else {
        text.assign((size_t)text_length + 1, 0);
        SendMessageA(control, LB_GETTEXT, index, (LPARAM)text.data());
    }
    i32 raw = (i32)strlen(text.data());
    // Sized for the worst case of nothing but tabs, each becoming two blanks, so the expansion is
    // never cut; the extra byte stays zero.
    std::vector<char> expanded((size_t)raw * 2 + 1);
    i32 n = ctl_ConvertTabs(text.data(), raw, expanded.data(), raw * 2, false);
    const char* t = expanded.data();
    if ((mode == 2 || mode == 5) && n > 0 && t[0] == '[') {
        if (n >= 4 && memcmp(t, "[..]", 4) == 0) {
            memcpy(slot, "..", item < 2 ? item : 2);
            return 2;
        }
        if (n >= 5 && t[1] == '-' && t[3] == '-' && t[4] == ']') {
            // "[-c-]" gives "C:" here. The answer -1 tells a drive from a directory, whose answer
            // is its length.
            slot[0] = (char)toupper((u8)t[2]);
            if (item >= 2) slot[1] = ':';
            return -1;
        }
        i32 k = 1;
        while (k < n && t[k] != ']') ++k;
        // For "[WINDOWS]" k stops at 8, the closing bracket, leaving 7 bytes to copy from behind
        // the opening one.
        i32 bare = k - 1;
        if (bare > item) bare = item;
        memcpy(slot, t + 1, bare);
        return (i16)bare;
    }
    if (n > item) n = item;
    memcpy(slot, t, n);
    return (i16)n;
}

i16 ctl_GetListSelection(char* buffer, i32 position, i16 mode)
{
    HWND control = ctl_ListControl();
    i32 index = control ? (i32)SendMessageA(control, LB_GETCURSEL, 0, 0) : LB_ERR;
    return ctl_ReadListItem(index, buffer, position, mode);
}

i16 ctl_GetLastListIndex(i16* index)
{
    if (index != nullptr) *index = (i16)s_lastIndex;
    return 0;
}

i32 ctl_GetSelectedItems(char* buffer, i32 buffer_length, i16 mode, i16 first)
{
    HWND control = ctl_ListControl();
    if (control == nullptr || buffer == nullptr) return 0;
    LRESULT count = SendMessageA(control, LB_GETSELCOUNT, 0, 0);
    // A single-selection list answers LB_ERR to this message and so ends here.
    if (count == LB_ERR || count <= 0) return 0;
    std::vector<int> selected((size_t)count);
    count = SendMessageA(control, LB_GETSELITEMS, (WPARAM)count, (LPARAM)selected.data());
    if (count == LB_ERR || count <= 0) return 0;
    i32 item = fld_GetItemLength();
    i32 filled = 0;
    // A `first` of 0 or 1 starts at the first selected item. With 35 bytes and item length 10,
    // three slots are filled and 30 is answered. Each read also moves the last index.
    for (i32 k = first > 0 ? first - 1 : 0; k < count && filled + item <= buffer_length; ++k) {
        ctl_ReadListItem(selected[k], buffer, filled, mode);
        filled += item;
    }
    return filled;
}

i16 ctl_SetSelectedItems(const char* value, i16 length)
{
    HWND control = ctl_ListControl();
    if (control == nullptr) return 0;
    // Index -1 addresses all items, so the new selection replaces the old one instead of adding to
    // it.
    SendMessageA(control, LB_SETSEL, FALSE, -1);
    if (value == nullptr || length <= 0) return 0;
    i32 item = fld_GetItemLength();
    if (length >= 2 * item) {
        // Only the first bytes of the first two items are looked at. The reverse pair, 0xFF then
        // 0x00, selects nothing, which the clearing above has already done.
        if ((u8)value[0] == 0x00 && (u8)value[item] == 0xFF) {
            SendMessageA(control, LB_SETSEL, TRUE, -1);
            return 0;
        }
        if ((u8)value[0] == 0xFF && (u8)value[item] == 0x00) return 0;
    }
    for (i32 at = 0; at + item <= length; at += item) {
        if (ctl_TrimmedLength(value + at, item) == 0) break;
        char prepared[CTL_ITEM_MAX + 1];
        ctl_PrepareItem(value + at, item, prepared);
        // The search starts at the top each time, so of several equal items in the list only the
        // first is selected; values the list lacks are passed over.
        LRESULT found = ctl_SendText(control, LB_FINDSTRINGEXACT, (WPARAM)-1, prepared);
        if (found != LB_ERR) SendMessageA(control, LB_SETSEL, TRUE, found);
    }
    return 0;
}

i16 ctl_GetItemUnderCursor(char* buffer, i16 mode)
{
    HWND control = ctl_ListControl();
    if (control == nullptr || buffer == nullptr) return 0;
    POINT p;
    GetCursorPos(&p);
    // LB_ITEMFROMPOINT expects client coordinates, while the cursor position comes in screen
    // coordinates.
    ScreenToClient(control, &p);
    LRESULT hit = SendMessageA(control, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    if (HIWORD(hit) != 0) return 0;  // outside the client area
    return ctl_ReadListItem(LOWORD(hit), buffer, 0, mode);
}

i16 ctl_UpdateFormattedEdit()
{
    HWND control = ctl_ListControl();
    if (control == nullptr || fld_CurKind() != FK_EDIT) return 0;
    char usage = (char)fld_Chr(FC_USAGE_OPTION);
    char justify = (char)fld_Chr(FC_JUSTIFY);
    // UpdateWindow paints the invalid area at once instead of waiting for the next paint message;
    // other edits are left to that message.
    if (usage == 'm' || usage == 's' || usage == 'h' || justify == 'r' || justify == 'c') UpdateWindow(control);
    return 0;
}

LRESULT CALLBACK ctl_ListProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Mouse tracking sees each message before the list box's own procedure does.
    ctl_TrackControlMouse(control, message, wparam, lparam);
    WNDPROC saved = ctl_SavedProc(CTL_SLOT_LIST);
    if (saved == nullptr) return DefWindowProcA(control, message, wparam, lparam);
    // The saved procedure must be called in the character width it was saved for, or text in
    // messages would be misread.
    if (wp_WideTextFlag() != 0) return CallWindowProcW(saved, control, message, wparam, lparam);
    return CallWindowProcA(saved, control, message, wparam, lparam);
}
