// Field controls: ids, the shared creation steps, edit controls and the
// up-down controls of spin fields.
#include "runtime/windows/ctledit.h"

#include <commctrl.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/wndproc.h"

// Turns the current field into a Windows control and carries text, selection and scroll position
// between the two. ctl_CreateFieldControl picks a creator by field kind; a shared step makes the
// window and stores its handle in the field's record, from which the later functions take it
// again. Subclassing must follow creation, since it works on that stored handle. Saved window
// procedures, the control being edited, the scrolling flag and one cached setting live in statics
// until ctl_ResetEditControls clears them.
enum {
    CE_READ_DEFAULT = 500,     // bytes read back from a control by default
    CE_TEXT_MAX = 32000,       // longest text written or read as wide text
    CE_UPDOWN_STYLE = 0x500000B2,
    CE_MAX_SPIN_DIGITS = 9,    // 10^9 - 1 is the largest limit that fits an int
    CE_CONVERT_UTF8 = 0x20,    // character conversion mode: texts are UTF-8
    CE_EDIT_OWN_COLOURS = 0x08,  // edit-key flags: every edit takes field colours
    CE_PANEL_MARGINS = 0x01,   // panel attribute +71: entry field margins
};

// One procedure per family is enough because controls of one window class start with the same
// class procedure. The first one saved is kept and serves the later controls of the family.
static WNDPROC s_savedProc[CTL_SLOT_COUNT] = {};
// The display-text windows share the edit family's subclass procedure but
// not its class: their original procedure is kept apart, so that neither
// kind is ever chained to the other's class procedure.
static WNDPROC s_savedTextProc = nullptr;
static HWND s_editingControl = nullptr;
// Raised just while ctl_ScrollEditToChar sends its scroll message, so that code run by the
// resulting notifications can tell it from scrolling by the user.
static u8 s_scrollingByProgram = 0;
static i16 s_osb = -1;  // setting "?OSB": -1 unread, else 1 when '1'

void ctl_SetEditingControl(HWND control) { s_editingControl = control; }
HWND ctl_EditingControl() { return s_editingControl; }
u8 ctl_ScrollingByProgram() { return s_scrollingByProgram; }

void ctl_ResetEditControls()
{
    // Subclassed controls must be gone by now: with no saved procedure, ctl_EditProc falls back to
    // DefWindowProcA, and an edit control would stop behaving as one.
    for (WNDPROC& p : s_savedProc) p = nullptr;
    s_savedTextProc = nullptr;
    s_editingControl = nullptr;
    s_scrollingByProgram = 0;
    s_osb = -1;
}

WNDPROC ctl_SavedProc(i16 slot) { return slot >= 0 && slot < CTL_SLOT_COUNT ? s_savedProc[slot] : nullptr; }

// ---------------------------------------------------------------------------
// Control ids

i32 ctl_ControlId(i16 field_id, i32 base)
{
    // The range check keeps the three id ranges apart. Field 7 gives 1007, 6007 or 11007; field
    // 5001 on the system base would give 6001, which is field 1 on the colour base.
    if (field_id < 1 || field_id > FLD_ID_MAX) return 0;
    if (base != CTL_ID_SYSTEM_BASE && base != CTL_ID_COLOUR_BASE && base != CTL_ID_SPIN_BASE) return 0;
    return field_id + base;
}

i16 ctl_FieldIdOf(i32 control_id)
{
    if (control_id <= CTL_ID_SYSTEM_BASE || control_id > CTL_ID_SPIN_BASE) return 0;
    i32 field = control_id - CTL_ID_SYSTEM_BASE;
    // Id 6000 gives 5000 and stays on the system base. Id 6001 gives 5001, above the limit, so the
    // colour base applies and the answer is field 1.
    if (field > FLD_ID_MAX) field = control_id - CTL_ID_COLOUR_BASE;
    assert(field >= 1 && field <= FLD_ID_MAX);
    return (i16)field;
}

// ---------------------------------------------------------------------------
// Helpers

static HWND ce_Control() { return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE); }

static void ce_StoreControl(HWND control)
{
    u8* own = fld_CurOwn();
    // A null handle is stored too, so a failed creation clears whatever handle the field had
    // before.
    if (own != nullptr) wr_i32(own + FN_CONTROL_HANDLE, (i32)(uintptr_t)control);
    ctl_SetCurrentControl(control);
}

static char ce_Usage() { return (char)fld_Chr(FC_USAGE_OPTION); }
static char ce_Border() { return (char)fld_Chr(FC_BORDER_TYPE); }
static bool ce_Password() { return fld_Chr(FC_INPUT_STATE) == 's'; }
static bool ce_MultiUsage(char u) { return u == 'm' || u == 's' || u == 'h'; }

i16 ctl_IsMultiLineEdit()
{
    if (!fld_HasCurrent() || fld_CurKind() != FK_EDIT) return 0;
    return ce_MultiUsage(ce_Usage()) && !ce_Password() ? 1 : 0;
}

static bool ce_IsClass(HWND control, const char* name)
{
    // Window class names ignore case, hence lstrcmpiA. A null control or a failed name query
    // counts as no match.
    char cls[32] = {};
    if (control == nullptr || GetClassNameA(control, cls, sizeof cls) == 0) return false;
    return lstrcmpiA(cls, name) == 0;
}

static bool ce_Utf8() { return (cfg_GetCharConversionMode() & CE_CONVERT_UTF8) != 0; }

// The panel's position in its window and the window's scroll offsets.
static void ce_Origin(i32* row, i32* column)
{
    const u8* g = pnl_CurGeometry();
    const u8* s = wl_CurState();
    i32 r = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : 0;
    i32 c = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0;
    if (s != nullptr) {
        // Scrolling moves the content the other way: a panel at row 5 in a window scrolled by 2
        // rows starts at row 3. Missing geometry or state counts as zero.
        r -= rd_i16(s + WS_SCROLL_ROWS);
        c -= rd_i16(s + WS_SCROLL_COLS);
    }
    *row = r;
    *column = c;
}

// ---------------------------------------------------------------------------
// Shared creation

i16 ctl_CreateChildControl(const char* class_name, const char* caption, DWORD style, i32 x, i32 y, i32 width,
                           i32 height, i32 id)
{
    assert(class_name != nullptr);
    HWND parent = win_CurrentHwnd();
    if (parent == nullptr || !fld_HasCurrent()) return 0;
    bool is_edit = lstrcmpiA(class_name, "EDIT") == 0;
    bool is_button = lstrcmpiA(class_name, "BUTTON") == 0;
    bool is_static = lstrcmpiA(class_name, win_GetClassName(WCL_STATIC)) == 0 || lstrcmpiA(class_name, "STATIC") == 0;
    char border = ce_Border();
    DWORD ex_style = 0;
    i16 level = ctl_Get3DLevel();
    // The client edge needs Windows 4 or later, a three-dimensional level and border 'l' or 'f'.
    // Buttons and text windows draw without it.
    if (win_GetMajorVersion() >= 4 && level != 0 && !is_button && !is_static && (border == 'l' || border == 'f')) {
        ex_style = WS_EX_CLIENTEDGE;
        if (is_edit && border == 'l') {
            // Moves an edit control with border 'l' up one pixel, and left one too when a combo
            // height is set. This changes the position passed in, not the size.
            y -= 1;
            if (win_GetComboHeight() != 0) x -= 1;
        }
    }
    HWND control = CreateWindowExA(ex_style, class_name, caption != nullptr ? caption : "", style, x, y, width, height,
                                   parent, (HMENU)(uintptr_t)id, wp_ModuleInstance(), nullptr);
    // Stored before the null test, so that after a failure neither the field nor the current
    // control refers to an older window.
    ce_StoreControl(control);
    if (control == nullptr) return 0;
    if (win_Ctl3dLoaded() && level != 0) {
        // The low style bits hold the button type; values up to BS_DEFPUSHBUTTON are the two push
        // button types. Check boxes and radio buttons go to the 3D library with any border, other
        // controls with border 'l', push buttons not at all.
        bool push = is_button && (style & 0x0F) <= BS_DEFPUSHBUTTON;
        if ((is_button && !push) || (border == 'l' && !push)) win_Ctl3dSubclassControl(control);
    }
    // Must come before WM_SETFONT, which sends whatever font is current at that moment. A font id
    // of 1 or more on the field keeps its own font.
    if (win_GetMajorVersion() > 4 && is_edit && (style & ES_PASSWORD) && fld_Num(FN_FONT_ID) < 1)
        gf_SelectTahomaFont();
    SendMessageA(control, WM_SETFONT, (WPARAM)current_font_handle, 0);
    if (is_edit) SendMessageA(control, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    return 0;
}

i16 ctl_SubclassControl(i16 slot, WNDPROC procedure)
{
    assert(slot >= 0 && slot < CTL_SLOT_COUNT);
    HWND control = ce_Control();
    if (control == nullptr || procedure == nullptr) return 0;
    // An owner-drawn button keeps its check state in the engine, so it needs
    // the engine's procedure whether it shows a hint or not.
    bool owner_drawn =
        slot == CTL_SLOT_BUTTON && (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
    // Without the hint flag the control keeps its own procedure, so its messages do not pass
    // through the engine's subclass procedure.
    if (!owner_drawn && !(fld_Chr(FC_CONTROL_FLAGS) & FCF_MESSAGE_AS_HINT)) return 0;
    char kind = fld_CurKind();
    if (!owner_drawn && (cfg_GetCharConversionMode() & CE_CONVERT_UTF8) &&
        (kind == FK_BUTTON || kind == FK_RADIO || kind == FK_CHECK))
        return 0;
    WNDPROC old = (WNDPROC)GetWindowLongPtrA(control, GWLP_WNDPROC);
    // A control that already has the procedure is left alone. Saving it as its own original would
    // make it call itself without end.
    if (old == procedure) return 0;
    WNDPROC* saved = &s_savedProc[slot];
    // A display-text window arrives in the edit slot but has another class, so its original goes
    // to the separate variable. ctl_EditProc makes the same class test to find it again.
    if (slot == CTL_SLOT_EDIT && !ce_IsClass(control, "EDIT")) saved = &s_savedTextProc;
    if (*saved == nullptr) *saved = old;
    SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)procedure);
    return 0;
}

i16 ctl_TrackControlMouse(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Moves are passed on during a capture, and just when the capturing window is this control's
    // parent. The message still reaches the control, since the callers go on to the original
    // procedure.
    if (message == WM_MOUSEMOVE && mou_CaptureMode() != 0) {
        HWND parent = GetParent(control);
        if (parent != nullptr && parent == mou_CaptureWindow()) mou_OnMouseMove(parent, wparam, lparam);
    }
    // The hint states (move, timer, button down, leave) go to the hint
    // window once field hints are shown; none is shown yet.
    return 0;
}

LRESULT CALLBACK ctl_EditProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    ctl_TrackControlMouse(control, message, wparam, lparam);
    WNDPROC saved = ce_IsClass(control, "EDIT") ? s_savedProc[CTL_SLOT_EDIT] : s_savedTextProc;
    if (saved == nullptr) return DefWindowProcA(control, message, wparam, lparam);
    // The wide or narrow call follows the engine's text flag, so that character messages are read
    // in the form the original procedure is given.
    return wp_WideTextFlag() ? CallWindowProcW(saved, control, message, wparam, lparam)
                             : CallWindowProcA(saved, control, message, wparam, lparam);
}

// ---------------------------------------------------------------------------
// Edit control creation

// The control id base of the current field: the field's own colours when it
// has a colour, an active-field colour, or the edit-key flags or its
// behaviour flags ask for it.
static i32 ce_IdBase()
{
    // The first reason found decides. The id base matters later, because the id alone tells
    // whether a control takes the field's colours or the system's.
    if (fld_GetColourLetter(0) >= 1) return CTL_ID_COLOUR_BASE;
    if (cnv_GetActiveColourLetter(fld_Chr(FC_CURRENT_COLOUR)) != 0) return CTL_ID_COLOUR_BASE;
    if (win_GetEditOptions() & CE_EDIT_OWN_COLOURS) return CTL_ID_COLOUR_BASE;
    if (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_ALLOW_COLOUR_CHANGE) return CTL_ID_COLOUR_BASE;
    return CTL_ID_SYSTEM_BASE;
}

static i16 ce_CreateSpin(HWND edit, i32 x, i32 y, i32 width, i32 height)
{
    i32 field = fld_CurId();
    i32 digits = fld_Num(FN_DATA_LENGTH);
    if (digits < 1) digits = 1;
    // Three digits give an upper limit of 999. Twelve digits are held to nine, giving 999999999; a
    // tenth factor of 10 would overflow the 32-bit product.
    if (digits > CE_MAX_SPIN_DIGITS) digits = CE_MAX_SPIN_DIGITS;
    i32 upper = 1;
    for (i32 k = 0; k < digits; ++k) upper *= 10;
    upper -= 1;
    i32 h = height;
    // In the three-dimensional look the arrows are two pixels lower than the edit control beside
    // them.
    if (ctl_Get3DLevel() != 0 && win_GetMajorVersion() >= 4) h -= 2;
    static bool initialised = false;
    // The up-down class must be registered before the first such window is created; once per
    // process is enough.
    if (!initialised) {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&icc);
        initialised = true;
    }
    // The 32-bit range and position messages: a 16-bit range would wrap from
    // five digits on.
    HWND spin = CreateWindowExA(0, UPDOWN_CLASSA, "", CE_UPDOWN_STYLE, x + width, y, height, h, win_CurrentHwnd(),
                                (HMENU)(uintptr_t)ctl_ControlId((i16)field, CTL_ID_SPIN_BASE), wp_ModuleInstance(),
                                nullptr);
    if (spin == nullptr) return 0;
    // The buddy comes first, then range and position, so that the start value 0 is set on a
    // control that already knows its limits.
    SendMessageA(spin, UDM_SETBUDDY, (WPARAM)edit, 0);
    SendMessageA(spin, UDM_SETRANGE32, 0, upper);
    SendMessageA(spin, UDM_SETPOS32, 0, 0);
    // The buddy was resized for the arrows: put it back on its cells.
    MoveWindow(edit, x, y, width, height, FALSE);
    MoveWindow(spin, x + width, y, height, h, TRUE);
    return 0;
}

i16 ctl_CreateEditControl()
{
    if (!fld_HasCurrent()) return 0;
    i16 field = fld_CurId();
    i32 base = ce_IdBase();
    // Checked before any window exists, so that refusing the field leaves nothing to undo.
    i32 id = ctl_ControlId(field, base);
    if (id == 0) return 1;  // no id outside 1..5000 would find the field again

    char border = ce_Border();
    char usage = ce_Usage();
    bool password = ce_Password();
    i32 cell_height = unit_CellHeight();
    i32 tenths = fld_Num(FN_HEIGHT);
    bool explicit_height = tenths != 0;
    // The default depends on the cell height: at 16 pixels, border 'l' gives 240 / 16 = 15 tenths,
    // one and a half rows, 'f' gives 14 and the others 12.
    if (!explicit_height) tenths = (border == 'l' || border == 'L') ? 240 / cell_height
                                   : border == 'f'                  ? 224 / cell_height
                                                                    : 192 / cell_height;
    i32 row = 0, column = 0;
    ce_Origin(&row, &column);
    i32 x = g_units.cols(column + fld_Num(FN_COLUMN));
    i32 y = g_units.rows(row + fld_Num(FN_ROW));
    i32 width = g_units.tenth_cols(fld_Num(FN_WIDTH));

    // A display-only field takes this short path: border, justification and case styles are not
    // applied to the window, and no edit control is made.
    if (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) {
        // Display-only: a window of the engine's display-text class.
        ctl_CreateChildControl(win_GetClassName(WCL_STATIC), "", WS_CHILD | WS_VISIBLE, x, y, width,
                               g_units.tenth_rows(tenths), id);
        ctl_SubclassControl(CTL_SLOT_EDIT, ctl_EditProc);
        if (HWND text_window = ce_Control()) UpdateWindow(text_window);
        return 0;
    }

    DWORD style = WS_CHILD | WS_VISIBLE;
    if (border == 'l' || border == 'L') style |= WS_BORDER;
    // An explicit height grows by a tenth for border 't': 40 tenths become 44. A default height is
    // left as it is and may be replaced by the combo height below.
    if (border == 't' && explicit_height) tenths += tenths / 10;
    // The password style works in single-line edits, so input state 's' wins over a multi-line
    // usage.
    if (ce_MultiUsage(usage) && !password) {
        style |= ES_MULTILINE;
        // Usages 's' and 'h' scroll vertically, and 'h' horizontally as well, which turns off word
        // wrap. Usage 'm' gets neither bar and wraps.
        if (usage == 's' || usage == 'h') style |= WS_VSCROLL | ES_AUTOVSCROLL;
        if (usage == 'h') style |= WS_HSCROLL | ES_AUTOHSCROLL;
        char state = (char)fld_Chr(FC_INPUT_STATE);
        // With this style Enter starts a new line instead of pressing the default button. It is
        // given to fields open for input, unless their flags refuse it.
        if ((state == ' ' || state == 0) && !(fld_Chr(FC_CONTROL_FLAGS) & FCF_NO_RETURN_MULTILINE))
            style |= ES_WANTRETURN;
    } else {
        style |= ES_AUTOHSCROLL;
    }
    char justify = (char)fld_Chr(FC_JUSTIFY);
    if (justify == 'r') style |= ES_RIGHT;
    if (justify == 'c') style |= ES_CENTER;
    if (password) style |= ES_PASSWORD;
    char field_case = cfg_GetFieldCaseFor((char)fld_Chr(FC_CASE), fld_CurKind(), (char)fld_Chr(FC_INPUT_STATE));
    if (field_case == 'u') style |= ES_UPPERCASE;
    if (field_case == 'l') style |= ES_LOWERCASE;
    const u8* state = wl_CurState();
    if (state != nullptr && rd_i16(state + WS_PARENT) != 0) style |= WS_CLIPSIBLINGS;

    i32 height = g_units.tenth_rows(tenths);
    i32 combo = win_GetComboHeight();
    // Without a height of its own, the edit lines up with the combo boxes: a combo height of 21
    // with border 'l' gives 23 in the three-dimensional look and 21 otherwise.
    if (!explicit_height && combo != 0) {
        if (border == 'l' || border == 'L') height = combo + (ctl_Get3DLevel() != 0 ? 2 : 0);
        else if (border == 't') height = combo - 2;
        else if (border == 'f') height = combo + 1;
    }
    if (style & WS_VSCROLL) {
        // The setting is read at the first field with a vertical bar and then kept, so a later
        // change has no effect until ctl_ResetEditControls.
        if (s_osb < 0) {
            const char* v = cfg_GetSetting("?OSB");
            s_osb = v != nullptr && v[0] == '1' ? 1 : 0;
        }
        if (s_osb == 1) {
            i32 bar = GetSystemMetrics(SM_CXVSCROLL);
            width = g_units.tenth_cols((fld_Num(FN_WIDTH) * unit_CellWidth() - 10 * bar)) + bar;
        }
    }

    ctl_CreateChildControl("EDIT", "", style, x, y, width, height, id);
    HWND edit = ce_Control();
    if (edit == nullptr) return 0;
    ctl_SubclassControl(CTL_SLOT_EDIT, ctl_EditProc);
    // The spin arrows come after the edit, because they need its handle as their buddy.
    if (usage == 'b') ce_CreateSpin(edit, x, y, width, height);
    const u8* attributes = pnl_CurAttributes();
    if (attributes != nullptr && (attributes[offsetof(PanelHeaderAttributes, flags71)] & CE_PANEL_MARGINS))
        SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 2));
    if (!(style & ES_MULTILINE)) UpdateWindow(edit);
    return 0;
}

// ---------------------------------------------------------------------------
// Creation by kind

i16 ctl_CreateFieldControl(const char* value, i32 length)
{
    if (!fld_HasCurrent()) return 1;
    // Refuses ids outside 1..5000 for every kind at once, before a creator runs. The system base
    // serves just as a range test here.
    if (ctl_ControlId(fld_CurId(), CTL_ID_SYSTEM_BASE) == 0) return 1;
    if (length < 0) length = 0;
    if (value == nullptr) length = 0;
    switch (fld_CurKind()) {
    case FK_EDIT: return ctl_CreateEditControl();
    // Held to 32767 before narrowing: a length of 40000 would otherwise turn into -25536. The
    // combo creator takes the full 32-bit length and needs no such limit.
    case FK_BUTTON: return ctl_CreatePushButton(value, (i16)(length > 32767 ? 32767 : length));
    case FK_RADIO:
    case FK_CHECK: return ctl_CreateCheckRadio(value);
    case FK_LIST: return ctl_CreateListBox(value, (i16)(length > 32767 ? 32767 : length));
    case FK_COMBO: return ctl_CreateComboBox(value, length);
    case FK_VSCROLL:
    case FK_HSCROLL: return ctl_CreateScrollBar();
    default: return 1;
    }
}

// ---------------------------------------------------------------------------
// Writing and reading values

static i32 ce_TrimRight(const char* text, i32 length)
{
    while (length > 0 && text[length - 1] == ' ') --length;
    // Removes blanks alone; tabs, line ends and NUL bytes stay. A text of blanks gives 0.
    return length;
}

static bool ce_TransparentBackground(HWND control)
{
    HBRUSH transparent = wp_GetTransparentBrush();
    // Compared by handle, not by colour. The null test matters because a class without a
    // background brush would otherwise match a missing transparent brush.
    return transparent != nullptr && (HBRUSH)GetClassLongPtrA(control, GCLP_HBRBACKGROUND) == transparent;
}

// Sends `text` (terminated) as the control's text: UTF-8 as wide text when
// the conversion mode asks for it.
static void ce_SendText(HWND control, const char* text)
{
    if (ce_Utf8()) {
        std::vector<wchar_t> wide(CE_TEXT_MAX + 1, 0);
        int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), CE_TEXT_MAX);
        // When the conversion fails, also for lack of room, the control receives an empty text.
        if (n <= 0) wide[0] = 0;
        wide[CE_TEXT_MAX] = 0;
        SendMessageW(control, WM_SETTEXT, 0, (LPARAM)wide.data());
    } else {
        SendMessageA(control, WM_SETTEXT, 0, (LPARAM)text);
    }
}

i16 ctl_SetControlText(const char* text, i16 length)
{
    if (!fld_HasCurrent()) return 1;
    HWND control = ce_Control();
    if (control == nullptr) return 1;
    ctl_SetCurrentControl(control);
    if (text == nullptr) text = "";
    char kind = fld_CurKind();
    // Multi-line usage selects the first way of reading the length below; every other control,
    // combo edits and buttons included, takes the second.
    bool multi = kind == FK_EDIT && ce_MultiUsage(ce_Usage());

    // The value is worked on in a copy of its own: the caller's bytes (often
    // the program data itself) are never converted or terminated in place.
    std::vector<char> copy;
    if (multi) {
        // For a multi-line edit, -1 means up to the NUL byte, at most CE_TEXT_MAX bytes, with
        // trailing blanks kept. Other negative lengths count by their size, so -20 means 20 bytes.
        if (length == -1) {
            i32 n = (i32)strnlen(text, CE_TEXT_MAX);
            copy.assign(text, text + n);
        } else {
            i32 n = length < 0 ? -(i32)length : length;
            i32 data_length = fld_Num(FN_DATA_LENGTH);
            bool bound = fld_BoundArea(1) != nullptr;
            // A bound field keeps one byte of its data length free: with data length 10, a text of
            // 12 bytes is cut to 9.
            if (bound && data_length > 0 && n >= data_length) n = data_length - 1;
            n = ce_TrimRight(text, n);
            copy.assign(text, text + n);
            // Bound program data is held in the OEM character set. ctl_GetControlText converts
            // back under the same test, so a text survives the round trip through the control.
            if (bound && n > 0) pic_OemToAnsi(n, copy.data(), copy.data());
        }
    } else {
        i32 n = length < 0 ? -(i32)length : length;
        // A positive length trims trailing blanks; a negative one takes the same number of bytes
        // with the blanks kept.
        if (length > 0) n = ce_TrimRight(text, n);
        copy.assign(text, text + n);
    }
    char justify = (char)fld_Chr(FC_JUSTIFY);
    if (justify == 'r' || justify == 'c') {
        // Blanks at either end would push right-aligned or centred text off its place, so both
        // ends are stripped.
        size_t lead = 0;
        while (lead < copy.size() && copy[lead] == ' ') ++lead;
        copy.erase(copy.begin(), copy.begin() + (std::ptrdiff_t)lead);
        copy.resize((size_t)ce_TrimRight(copy.data(), (i32)copy.size()));
    }
    copy.push_back(0);

    bool is_edit = kind == FK_EDIT && ce_IsClass(control, "EDIT");
    DWORD sel_start = 0, sel_end = 0;
    // Setting the text resets the caret and selection. They are saved for the field last clicked
    // and put back after the text.
    bool keep_selection = is_edit && evt_ClickedField() == fld_CurId();
    if (keep_selection) SendMessageA(control, EM_GETSEL, (WPARAM)&sel_start, (LPARAM)&sel_end);
    bool keep_line = is_edit && ce_Usage() == 's' && (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_HOLD_MULTI_SCROLL);
    LRESULT first_line = keep_line ? SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0) : 0;

    // An edit control can notify its parent while the text is being set, before SendMessage
    // returns. The flag is up for just that time, so the window procedure can tell such a change
    // from typing.
    wp_SetEditReentry(1);
    ce_SendText(control, copy.data());
    wp_SetEditReentry(0);

    if (is_edit) {
        if (keep_line) {
            LRESULT now = SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0);
            SendMessageA(control, EM_LINESCROLL, 0, first_line - now);
        }
        if (keep_selection) SendMessageA(control, EM_SETSEL, sel_start, sel_end);
        if (win_GetMajorVersion() > 4 && (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_ALLOW_COLOUR_CHANGE))
            SendMessageA(control, WM_NCPAINT, 1, 0);
    } else if (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) {
        const u8* state = pnl_CurStateByte(fld_CurId());
        if (state != nullptr && (*state & 0x01)) {
            const u8* attributes = pnl_CurAttributes();
            bool pending = attributes != nullptr && attributes[offsetof(PanelHeaderAttributes, repaint_pending)] != 0;
            // During a pending repaint a transparent text window inside the paint area is hidden
            // and marked with bit 0x80 in the data type, the other bits staying as they are.
            // Otherwise it is simply redrawn with its background erased.
            if (ce_TransparentBackground(control) && pending && ctl_IsInContextRect()) {
                ShowWindow(control, SW_HIDE);
                fld_SetChr(FC_DATA_TYPE, (u8)(fld_Chr(FC_DATA_TYPE) | 0x80));
            } else {
                InvalidateRect(control, nullptr, TRUE);
            }
        }
    }
    return 0;
}

i16 ctl_ReadWindowText(char* buffer, i16 size)
{
    HWND control = ctl_CurrentControl();
    if (buffer == nullptr || size < 1 || control == nullptr) return 0;
    buffer[0] = 0;
    if (ce_Utf8()) {
        // size - 1 characters may take up to three bytes each: convert in
        // full, then keep the whole characters that fit, so that a text
        // longer in bytes than in characters is cut rather than lost.
        std::vector<wchar_t> wide((size_t)size + 1, 0);
        int n = GetWindowTextW(control, wide.data(), size);
        if (n <= 0) return 0;
        std::vector<char> utf8((size_t)n * 3 + 1, 0);
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), n * 3, nullptr, nullptr);
        if (bytes < 0) bytes = 0;
        // The cut must not split a character. With size 5, "abc" and a two-byte character make 5
        // bytes; 4 would end inside the last one, so the loop steps back to 3.
        if (bytes > size - 1) {
            bytes = size - 1;
            while (bytes > 0 && ((u8)utf8[(size_t)bytes] & 0xC0) == 0x80) --bytes;
        }
        memcpy(buffer, utf8.data(), (size_t)bytes);
        buffer[bytes] = 0;
        return (i16)bytes;
    }
    int n = GetWindowTextA(control, buffer, size);
    if (n < 0) n = 0;
    if (n >= size) n = size - 1;
    buffer[n] = 0;
    return (i16)n;
}

i16 ctl_GetControlText(char* buffer, i32 capacity)
{
    if (!fld_HasCurrent() || buffer == nullptr || capacity < 1) return 0;
    HWND control = ce_Control();
    if (control == nullptr) return 0;
    ctl_SetCurrentControl(control);
    bool is_edit = fld_CurKind() == FK_EDIT;
    i32 size = CE_READ_DEFAULT;
    bool convert = false;
    i16 modified = 1;
    if (is_edit) {
        // Unmodified edits answer 0 below and leave the buffer untouched, so the caller keeps its
        // old value. Other controls have no such mark and count as modified.
        modified = SendMessageA(control, EM_GETMODIFY, 0, 0) != 0 ? 1 : 0;
        i32 display = fld_Num(FN_DISPLAY_LENGTH);
        if (display > 0) size = display;
        if (ce_MultiUsage(ce_Usage())) {
            // Must precede the read: from here on the edit control includes its soft line breaks
            // in the text it returns.
            if (fld_Chr(FC_SPECIAL_FORMAT) == 'e') SendMessageA(control, EM_FMTLINES, TRUE, 0);
            if (fld_BoundArea(1) != nullptr) {
                size = fld_Num(FN_DATA_LENGTH);
                convert = true;
            }
        }
    }
    if (size > capacity) size = capacity;
    // Also keeps size + 1 within 16 bits for the call below.
    if (size > CE_TEXT_MAX) size = CE_TEXT_MAX;
    if (!modified) return 0;
    if (size >= 1) {
        std::vector<char> text((size_t)size + 1, 0);
        i16 n = ctl_ReadWindowText(text.data(), (i16)(size + 1));
        if (n > size) n = (i16)size;
        if (convert && n > 0) pic_AnsiToOem(n, text.data(), text.data());
        memcpy(buffer, text.data(), (size_t)n);
        // The value is filled with blanks up to size and not terminated: "ab" read with size 5
        // gives "ab" and three blanks.
        memset(buffer + n, ' ', (size_t)(size - n));
    }
    // Cleared after the read, so that the next call reports a change just when the text was
    // modified again.
    if (is_edit) SendMessageA(control, EM_SETMODIFY, FALSE, 0);
    return modified;
}

// ---------------------------------------------------------------------------
// Selection and scrolling

i16 ctl_SetEditSelection(i16 position, i16 length)
{
    HWND control = fld_HasCurrent() ? ce_Control() : ctl_CurrentControl();
    if (control == nullptr) return 0;
    // Three lengths are special: 0 removes the selection, -1 puts the caret at the position, and
    // -2 selects the whole text. Position 3 with length 4 selects characters 3 to 6, the end 7
    // being exclusive.
    if (length == 0) {
        SendMessageA(control, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
    } else if (length == -1) {
        SendMessageA(control, EM_SETSEL, position, position);
    } else if (length == -2) {
        // Ends a mouse selection still in progress, which could otherwise change the new selection
        // on the next move.
        SendMessageA(control, WM_LBUTTONUP, 0, 0);
        SendMessageA(control, EM_SETSEL, 0, -1);
    } else {
        SendMessageA(control, EM_SETSEL, position, (LPARAM)(position + length));
    }
    return 0;
}

i16 ctl_GetEditSelection(i16* start, i16* length)
{
    HWND control = fld_HasCurrent() ? ce_Control() : ctl_CurrentControl();
    // Zero start values make a missing control answer position 0 and length 0.
    DWORD from = 0, to = 0;
    if (control != nullptr) SendMessageA(control, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    if (start != nullptr) *start = (i16)from;
    if (length != nullptr) *length = (i16)(to - from);
    return 0;
}

i16 ctl_ScrollEditToChar(i16 index)
{
    HWND control = fld_HasCurrent() ? ce_Control() : ctl_CurrentControl();
    // The control being edited is not scrolled, so the text does not move under the user's caret.
    if (control == nullptr || control == s_editingControl) return 0;
    LRESULT first = SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0);
    s_scrollingByProgram = 1;
    SendMessageA(control, EM_LINESCROLL, (WPARAM)(index - first), 0);
    s_scrollingByProgram = 0;
    return 0;
}

i16 ctl_IsInContextRect()
{
    HWND control = ctl_CurrentControl();
    HWND panel = win_CurrentHwnd();
    const RECT* clip = wp_PaintRect();
    // With nothing to compare, the control counts as inside the paint area.
    if (control == nullptr || panel == nullptr || IsRectEmpty(clip)) return 1;
    RECT r;
    GetWindowRect(control, &r);
    // The window rectangle comes in screen coordinates and must be mapped to the panel's client
    // area before it is compared with the paint rectangle.
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
    RECT both;
    return IntersectRect(&both, &r, clip) ? 1 : 0;
}
