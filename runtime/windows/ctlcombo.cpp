// Combo boxes of fields.
#include "runtime/windows/ctlcombo.h"

#include <cstring>

#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

// Creates the combo box of the current field, fills its list and puts values into it. Creation
// settles style and place, installs up to two window procedures, and fills the list while the
// control is still hidden. The other steps look the control up again from the field's record, so
// the field must be current first; without a live window they add, select or open nothing. The
// colour procedure chains to one class procedure shared by the combo boxes.
static WNDPROC s_comboClassProc = nullptr;  // the COMBOBOX class procedure, saved once

static HWND ctl_ComboControl()
{
    if (!fld_HasCurrent()) return nullptr;
    // The record holds the handle as 32 bits. A handle whose window has been destroyed counts as
    // none, and the current control is then set to null as well.
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (control != nullptr && !IsWindow(control)) control = nullptr;
    ctl_SetCurrentControl(control);
    return control;
}

static i32 ctl_ComboItemLength()
{
    i32 n = fld_GetItemLength();
    return n > CTL_ITEM_MAX ? CTL_ITEM_MAX : n;
}

i16 ctl_ComboKind()
{
    u8 kind = fld_Chr(FC_DATA_TYPE);
    // Data type 2 is tested first, so a simple combo stays simple even with input state 'p'.
    if (kind == 2) return 2;
    if (kind == 1 || fld_Chr(FC_INPUT_STATE) == 'p') return 1;
    return 0;
}

static LRESULT ctl_SendComboText(HWND control, UINT message, WPARAM wparam, const char* text)
{
    if (ctl_Utf8Mode()) {
        WCHAR wide[CTL_ITEM_MAX + 1];
        int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, CTL_ITEM_MAX + 1);
        // A failed conversion, also one for lack of room, sends an empty text rather than an
        // unfilled buffer.
        if (n <= 0) wide[0] = 0;
        wide[CTL_ITEM_MAX] = 0;
        return SendMessageW(control, message, wparam, (LPARAM)wide);
    }
    return SendMessageA(control, message, wparam, (LPARAM)text);
}

i16 ctl_AddComboItem(i16 length, const char* text)
{
    HWND control = ctl_ComboControl();
    if (control == nullptr) return 0;
    i32 item = ctl_ComboItemLength();
    if (text == nullptr || length < 0) length = 0;
    if (length > item) length = (i16)item;
    char buffer[CTL_ITEM_MAX + 1];
    i32 n = ctl_CopyControlText(text, length, buffer);
    if (n < 0) n = 0;
    // Blanks fill the item up to its full length: with item length 3, "de" is stored as "de ".
    memset(buffer + n, ' ', item - n);
    buffer[item] = 0;
    ctl_SendComboText(control, CB_ADDSTRING, 0, buffer);
    return 0;
}

i16 ctl_LoadComboItems(const char* value, i32 length, i32 start)
{
    HWND control = ctl_ComboControl();
    if (control == nullptr) return 0;
    SendMessageA(control, CB_RESETCONTENT, 0, 0);
    if (value == nullptr || length < 0) return 0;
    i32 item = fld_GetItemLength();
    // An item longer than CTL_ITEM_MAX is cut, but the loop still advances by the full item
    // length, so the next item starts at its own slot.
    i32 step = item > CTL_ITEM_MAX ? CTL_ITEM_MAX : item;
    i32 at = start < 0 ? 0 : start;
    // With item length 3, start 3 and the 9 bytes "---abcdef", this adds "abc" and "def" and ends
    // at 9. With 8 bytes it adds "abc" and leaves "de" to the step below.
    for (; at + item <= length; at += item) ctl_AddComboItem((i16)step, value + at);
    if (at < length) {
        i32 rest = ctl_TrimmedLength(value + at, length - at);
        if (rest > 0) ctl_AddComboItem((i16)(rest > CTL_ITEM_MAX ? CTL_ITEM_MAX : rest), value + at);
    }
    return 0;
}

i16 ctl_FillComboBox(const char* value, i32 length)
{
    return ctl_LoadComboItems(value, length, fld_GetItemLength());
}

i32 ctl_SelectComboString(const char* text)
{
    HWND control = ctl_ComboControl();
    if (control == nullptr || text == nullptr) return -1;
    // Index -1 makes Windows search from the top of the list. The match is by prefix and ignores
    // case.
    LRESULT at = ctl_SendComboText(control, CB_SELECTSTRING, (WPARAM)-1, text);
    return at == CB_ERR ? -1 : (i32)at;
}

i16 ctl_SetComboValue(const char* value, i32 length)
{
    HWND control = ctl_ComboControl();
    if (control == nullptr) return 0;
    i32 item = ctl_ComboItemLength();
    if (value == nullptr || length < 0) length = 0;
    if (length > item) length = item;
    char text[CTL_ITEM_MAX + 1];
    i32 n = ctl_CopyControlText(value, length, text);
    if (n < 0) n = 0;
    text[n] = 0;
    if (ctl_ComboKind() == 1) {
        if (ctl_SelectComboString(text) >= 0) return 0;
        // Nothing in the list matches. Without the behaviour flag the selection is cleared, so
        // that the previous value does not stay on show.
        if ((fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_RETURN_ON_DROPDOWN) == 0) {
            SendMessageA(control, CB_SETCURSEL, (WPARAM)-1, 0);
            return 0;
        }
        // The list becomes the value alone, selected.
        SendMessageA(control, CB_RESETCONTENT, 0, 0);
        ctl_AddComboItem((i16)n, text);
        SendMessageA(control, CB_SETCURSEL, 0, 0);
        return 0;
    }
    ctl_SetControlText(text, (i16)n);
    return 0;
}

i16 ctl_OpenComboDropDown()
{
    HWND control = ctl_ComboControl();
    if (control != nullptr && fld_CurKind() == FK_COMBO) SendMessageA(control, CB_SHOWDROPDOWN, TRUE, 0);
    return 0;
}

LRESULT CALLBACK ctl_ComboColourProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR: {
        LRESULT brush = clr_OnCtlColor((HDC)wparam, control, (i16)win_GetEditOptions());
        // A brush of 0 means that no field colours apply; the message then goes on to the class
        // procedure.
        if (brush != 0) return brush;
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        // Without a device context the call serves as a query: the answer 1 swallows the click, so
        // the control does not react to it.
        if (clr_OnCtlColor(nullptr, control, (i16)win_GetEditOptions()) == 1) return 0;
        break;
    default:
        break;
    }
    if (s_comboClassProc == nullptr) return DefWindowProcA(control, message, wparam, lparam);
    if (wp_WideTextFlag() != 0) return CallWindowProcW(s_comboClassProc, control, message, wparam, lparam);
    return CallWindowProcA(s_comboClassProc, control, message, wparam, lparam);
}

LRESULT CALLBACK ctl_ComboProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    ctl_TrackControlMouse(control, message, wparam, lparam);
    WNDPROC saved = ctl_SavedProc(CTL_SLOT_COMBO);
    if (saved == nullptr) return DefWindowProcA(control, message, wparam, lparam);
    return CallWindowProcA(saved, control, message, wparam, lparam);
}

i16 ctl_CreateComboBox(const char* value, i32 length)
{
    if (!fld_HasCurrent()) return 0;
    // An absent value still gives a combo box, with an empty list.
    if (value == nullptr || length < 0) length = 0;
    i16 kind = ctl_ComboKind();
    u8 behaviour = fld_Chr(FC_BEHAVIOUR_FLAGS);
    char border = (char)fld_Chr(FC_BORDER_TYPE);
    bool lib3d = win_Ctl3dLoaded() && ctl_Get3DLevel() != 0;
    DWORD style = WS_CHILD | WS_VSCROLL;
    bool colour_base = false;
    if (kind == 2) {
        style |= CBS_SIMPLE;
    } else if (kind == 1) {
        style |= CBS_DROPDOWNLIST;
    } else {
        style |= CBS_DROPDOWN;
        if (lib3d) colour_base = true;
    }
    if (fld_Chr(FC_USAGE_OPTION) == 'o') style |= CBS_SORT;
    char state = (char)fld_Chr(FC_INPUT_STATE);
    // Forced upper or lower case is looked up just for input states blank and 0.
    if (state == ' ' || state == 0) {
        char fcase = cfg_GetFieldCaseFor((char)fld_Chr(FC_CASE), FK_COMBO, state);
        if (fcase == 'l') style |= CBS_LOWERCASE;
        if (fcase == 'u') style |= CBS_UPPERCASE;
    }
    if ((behaviour & FBF_EXACT_LIST_HEIGHT) != 0) style |= CBS_NOINTEGRALHEIGHT;
    if (fld_GetColourLetter(0) >= 2 || win_GetMajorVersion() >= 4 || (behaviour & FBF_ALLOW_COLOUR_CHANGE) != 0)
        colour_base = true;

    i32 x, y, w, h;
    ctl_FieldPixelRect(fld_Num(FN_HEIGHT), &x, &y, &w, &h);
    if (border == 't') y -= 1;
    if (win_GetComboHeight() != 0 && (border == 't' || border == ' ' || border == 0)) {
        // These shifts add up: with a combo height set, border 't' moves the control up by 2
        // pixels and left by 1, a blank border by 1 each way.
        y -= 1;
        x -= 1;
    }
    i32 id = ctl_ControlId(fld_CurId(), colour_base ? CTL_ID_COLOUR_BASE : CTL_ID_SYSTEM_BASE);
    if (id == 0) return 0;
    ctl_CreateChildControl("COMBOBOX", "", style, x, y, w, h, id);
    HWND control = ctl_CurrentControl();
    if (control == nullptr) return 0;

    // The colour procedure goes in before the hint procedure, which therefore ends up in front of
    // it when both are installed.
    if (colour_base && !(lib3d && border == 'l')) {
        WNDPROC old = (WNDPROC)(LONG_PTR)SetWindowLongA(control, GWL_WNDPROC, (LONG)(LONG_PTR)ctl_ComboColourProc);
        if (s_comboClassProc == nullptr) s_comboClassProc = old;
    }
    ctl_SubclassControl(CTL_SLOT_COMBO, ctl_ComboProc);

    // (A value given as a variable-part handle reaches this point decoded.)
    ctl_FillComboBox(value, length);
    // The style has no WS_VISIBLE, so the list was filled unseen. SW_SHOWNA shows the control
    // without activating it.
    ShowWindow(control, SW_SHOWNA);
    const u8* options = wl_CurOptions();
    if (options != nullptr && options[WO_REPAINT_ALL] != 0) UpdateWindow(control);
    return 0;
}
