// Field control services.
#include "runtime/windows/ctlsvc.h"

#include <cstring>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlcombo.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/tabs.h"
#include "runtime/windows/wndproc.h"

// Setting "?U3D", read once: -1 unread, else 1 when it is '1' and 0 otherwise.
static i16 s_u3d = -1;

// The window's own option is asked first and "?U3D" only when it is not set, so the setting can
// turn the look on but never off. With the option clear and "?U3D" equal to "1", major version 10
// gives 2, and version 3 without the library gives 1.
i16 ctl_Get3DLevel()
{
    const u8* options = wl_CurOptions();
    bool three_d = options != nullptr && (options[WO_FLAGS32] & WO32_3D) != 0;
    if (!three_d) {
        // The setting is read at the first call that needs it and kept in s_u3d.
        // ctl_ResetControlServices leaves that value alone, so a later change of the setting has
        // no effect in this process.
        if (s_u3d < 0) {
            const char* value = cfg_GetSetting("?U3D");
            s_u3d = value != nullptr && value[0] == '1' ? 1 : 0;
        }
        three_d = s_u3d == 1;
    }
    if (!three_d) return 0;
    // The engine draws the look itself only before Windows 4 without the
    // three-dimensional controls library.
    return win_GetMajorVersion() < 4 && !win_Ctl3dLoaded() ? 1 : 2;
}

static u8 s_helpKeyFlag = 0;
// May hold null or the handle of a window that is already gone: cs_LoadControl stores what the
// field record says before it tests it.
static HWND s_currentControl = nullptr;
static HWND s_lastFocused = nullptr;
static u8 s_tabFocusState = 0;

enum {
    CS_DATA_HIDDEN = 0x80,      // data_type bit: hidden for a transparent background
    CS_STATE_DISPLAYED = 0x01,  // field state byte: displayed
    CS_STATE_HIDDEN = 0x80,     // field state byte: hidden
    CS_CUSTOM_CONTROL = 5,      // data_type of an image field that is a custom control
    CS_MEASURE_MAX = 500,
    CS_LINK_TEXT = 8,
    CS_OPT36_CONTROLS = 0x02,   // window options +36: controls are repainted with the window
};

// Only forgets the handles and flags; no window is destroyed here.
void ctl_ResetControlServices()
{
    s_helpKeyFlag = 0;
    s_currentControl = nullptr;
    s_lastFocused = nullptr;
    s_tabFocusState = 0;
}

void ctl_SetHelpKeyFlag(u8 flag) { s_helpKeyFlag = flag; }
u8 ctl_HelpKeyFlag() { return s_helpKeyFlag; }
HWND ctl_NotedFocusControl() { return s_lastFocused; }
void ctl_SetCurrentControl(HWND control) { s_currentControl = control; }
HWND ctl_CurrentControl() { return s_currentControl; }
void ctl_SetTabFocusState(u8 state) { s_tabFocusState = state; }
u8 ctl_TabFocusState() { return s_tabFocusState; }

// The current field's control, made the current control; null without a
// field or control, or when the handle is no live window.
static HWND cs_LoadControl()
{
    if (!fld_HasCurrent()) return nullptr;
    // Window handles keep to 32 bits on 64-bit Windows too, so the record's 32-bit number is
    // enough. The cast through u32 keeps a handle with its top bit set from being sign-extended.
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    s_currentControl = control;
    return control != nullptr && IsWindow(control) ? control : nullptr;
}

static bool cs_PaintingToDevice() { return print_mode != 0; }

static bool cs_Transparent(HWND control)
{
    HBRUSH transparent = wp_GetTransparentBrush();
    // The brush belongs to the window class, so the answer holds for every control of that class.
    // Without the null test, a class that has no background brush would match while no transparent
    // brush exists.
    return transparent != nullptr && (HBRUSH)GetClassLongPtrA(control, GCLP_HBRBACKGROUND) == transparent;
}

static bool cs_IsEdit(HWND control)
{
    char cls[16] = {};
    GetClassNameA(control, cls, sizeof cls);
    return lstrcmpiA(cls, "EDIT") == 0;
}

// The control's rectangle in client coordinates of its parent.
static RECT cs_ParentRect(HWND control)
{
    RECT r = {};
    GetWindowRect(control, &r);
    // The two points are the rectangle's top left and bottom right corners; the null source window
    // stands for screen coordinates, which is what GetWindowRect delivers.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Hides a control over a transparent background when it lies in the clip
// rectangle of a panel that is to be repainted whole (the panel then shows
// through); else repaints it.
static void cs_HideOrRedraw(HWND control)
{
    const u8* attributes = pnl_CurAttributes();
    bool pending = attributes != nullptr && attributes[offsetof(PanelHeaderAttributes, repaint_pending)] != 0;
    if (cs_Transparent(control) && pending && ctl_IsInContextRect()) {
        ShowWindow(control, SW_HIDE);
        // The mark shares its byte with the data type, so it is added as a bit: 0x05 becomes 0x85.
        // ctl_DestroyFieldControl takes it off again and then has the panel painted.
        fld_SetChr(FC_DATA_TYPE, (u8)(fld_Chr(FC_DATA_TYPE) | CS_DATA_HIDDEN));
    } else {
        ctl_RedrawControl();
    }
}

static bool cs_FieldDisplayed()
{
    const u8* state = pnl_CurStateByte(fld_CurId());
    return state != nullptr && (*state & CS_STATE_DISPLAYED) != 0;
}

// ---------------------------------------------------------------------------
// State

i16 ctl_SetFieldState(i16 state)
{
    if (cs_PaintingToDevice()) return 0;
    HWND control = cs_LoadControl();
    if (control == nullptr) return 0;
    if (state == 3) {
        ShowWindow(control, SW_HIDE);
        return 0;
    }
    // SW_SHOWNA shows the control without activating it, so a change of state does not pull the
    // focus away from where the user is typing.
    ShowWindow(control, SW_SHOWNA);
    EnableWindow(control, state == 1 ? FALSE : TRUE);
    // Both the field kind and the window class must say edit before read-only is lifted. States 0
    // and 1 both reach that step, so a disabled edit is also left writable for when it is enabled
    // again.
    bool edit = fld_CurKind() == FK_EDIT && cs_IsEdit(control);
    if (state == 2) SendMessageA(control, EM_SETREADONLY, TRUE, 0);
    else if (edit) SendMessageA(control, EM_SETREADONLY, FALSE, 0);
    if (edit) ctl_RedrawControl();
    return 0;
}

i16 ctl_SetButtonCheck(i16 state, const char* value)
{
    // While printing, the control window is not touched: the mark is drawn on engine_dc from the
    // arguments, and a field whose state byte has the hidden bit is left out.
    if (cs_PaintingToDevice()) {
        if (!fld_HasCurrent()) return 0;
        const u8* byte = pnl_CurStateByte(fld_CurId());
        if (byte != nullptr && (*byte & CS_STATE_HIDDEN)) return 0;
        return dc_PrintCheckRadio(state, value != nullptr ? value : "", engine_dc);
    }
    HWND control = cs_LoadControl();
    if (control == nullptr) return 0;
    SendMessageA(control, BM_SETCHECK, (WPARAM)state, 0);
    if (fld_GetColourLetter(0) >= 1 && cs_FieldDisplayed()) cs_HideOrRedraw(control);
    return 0;
}

i16 ctl_GetControlMode() { return 1; }

// ---------------------------------------------------------------------------
// Focus

// The steps every focus request starts with. True when it is to go on.
static bool cs_FocusAllowed()
{
    // Has side effects, so call it once per focus request. With switch window 7 and clicked field
    // 12 the first call clears the switch, keeps the click and answers false; a second call would
    // find no switch and wipe the click.
    if (evt_SwitchWindow() == 0) {
        evt_SetClickedField(0);
    } else {
        evt_SetSwitchWindow(0);
        if (evt_ClickedField() != 0) return false;
    }
    if (s_tabFocusState == 3) s_tabFocusState = 0;
    const ConverseLayout* converse = api_CurrentConverse();
    // The length must be greater than the offset for the byte itself to lie inside the names area;
    // a shorter area means no wait mode, and the focus request goes on.
    if (converse != nullptr && converse->names != nullptr &&
        converse->names_length > (i16)offsetof(ConverseNames, wait_mode)) {
        char mode = converse->names->wait_mode;
        if (mode == 's' || mode == 'c' || mode == 'u' || mode == 'b') return false;
    }
    return true;
}

static void cs_ShowChildCaptions()
{
    const u8* state = wl_CurState();
    HWND panel = win_CurrentHwnd();
    if (state != nullptr && rd_i16(state + WS_PARENT) != 0 && panel != nullptr) win_ShowChildCaptionActive(panel);
}

i16 ctl_FocusFieldControl()
{
    if (wp_RedirectFlag() != 0) {
        // The redirect flag is down while the hook runs, so a focus request made from inside it
        // takes the direct path below instead of calling the hook again.
        wp_SetRedirectMode(0);
        hook_FocusControl();
        wp_SetRedirectMode(1);
        return 0;
    }
    if (!cs_FocusAllowed()) return 0;
    HWND control = cs_LoadControl();
    if (control == nullptr) return 0;
    // Changes the stacking order only; position, size and activation stay as they are.
    if (!(fld_Chr(FC_LAYOUT_FLAGS) & FLF_NO_BRING_TO_TOP))
        SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (GetFocus() != control || s_tabFocusState != 0) {
        char kind = fld_CurKind();
        // Windows sends a click to a plain radio button that gets the focus. For an unchecked one
        // that would count as the user's choice, so the mark is set before the focus moves.
        if (kind == FK_RADIO && SendMessageA(control, BM_GETCHECK, 0, 0) == BST_UNCHECKED &&
            (GetWindowLongA(control, GWL_STYLE) & 0x0F) == BS_RADIOBUTTON)
            wp_SetSuppressButtonClick(1);
        bool list_open = false;
        // A combo box with an edit part has the focus in that inner window, so GetFocus() differs
        // from the combo's handle even while it is in use. With its list down, the focus is left
        // where it is.
        if (kind == FK_COMBO && (GetWindowLongA(control, GWL_STYLE) & 0x03) != CBS_DROPDOWNLIST)
            list_open = SendMessageA(control, CB_GETDROPPEDSTATE, 0, 0) != 0;
        // The tab control is asked first; when it takes the focus the field's control does not get
        // it, yet is still noted below as the last focused control.
        if (!list_open && ctl_TakeTabFocus() == 0) wp_SetFocus(control);
    }
    cs_ShowChildCaptions();
    s_lastFocused = control;
    return 0;
}

i16 ctl_TakeTabFocus()
{
    const u8* options = wl_CurOptions();
    // Traced for a tab page: state 1 gives the tab control the focus, sets state 2 and answers 1.
    // Later calls answer 1 as long as the tab control still has the focus; once it has lost it,
    // the state falls to 0 and the caller focuses its own target.
    if (s_tabFocusState != 0 && options != nullptr && options[WO_TYPE] == 't') {
        HWND page = win_CurrentHwnd();
        HWND tab = page != nullptr ? win_FindTabControl(GetParent(page), 0) : nullptr;
        if (s_tabFocusState == 1 && tab != nullptr) {
            wp_SetFocus(tab);
            s_tabFocusState = 2;
            return 1;
        }
        if (tab != nullptr && GetFocus() == tab) return 1;
    }
    s_tabFocusState = 0;
    return 0;
}

i16 ctl_FocusPanelWindow()
{
    if (wp_RedirectFlag() != 0) {
        wp_SetRedirectMode(0);
        hook_FocusPanel();
        wp_SetRedirectMode(1);
        return 0;
    }
    // Cleared ahead of the checks, so the noted control is forgotten even when the request is then
    // refused.
    s_lastFocused = nullptr;
    if (!cs_FocusAllowed()) return 0;
    win_SyncCurrentHwnd();
    HWND panel = win_CurrentHwnd();
    if (panel == nullptr) return 0;
    if (ctl_TakeTabFocus() == 0) wp_SetFocus(panel);
    // (The cursor shape is the mouse code's; the arrow stays as it is.)
    cs_ShowChildCaptions();
    return 0;
}

// ---------------------------------------------------------------------------
// Refresh, redraw, move, destroy

i16 ctl_RefreshControl()
{
    HWND control = cs_LoadControl();
    if (control == nullptr) return 0;
    char kind = fld_CurKind();
    if (kind == FK_IMAGE && fld_Chr(FC_DATA_TYPE) == CS_CUSTOM_CONTROL) {
        SendMessageA(control, WM_USER, 1, 0);
        return 0;
    }
    // The mask 0x0B drops the bit of BS_RADIOBUTTON (4), so that style gives 0 and is left alone,
    // while the owner-drawn style 0x0B passes.
    bool owner_radio = kind == FK_RADIO && (GetWindowLongA(control, GWL_STYLE) & 0x0B) != 0 &&
                       (GetWindowLongA(control, GWL_STYLE) & 0x0F) != BS_RADIOBUTTON;
    if (kind == FK_CHECK || owner_radio) {
        if (cs_Transparent(control)) ShowWindow(control, SW_HIDE);
        else InvalidateRect(control, nullptr, TRUE);
    }
    return 0;
}

i16 ctl_DestroyFieldControl()
{
    if (!fld_HasCurrent()) return 0;
    HWND control = cs_LoadControl();
    HWND panel = win_CurrentHwnd();
    char kind = fld_CurKind();
    if (control != nullptr) {
        if (kind == FK_COMBO && ctl_ComboKind() == 0 && ctl_Get3DLevel() != 0 && win_Ctl3dLoaded() &&
            panel != nullptr) {
            // The rectangle has to be taken while the window still exists. It grows by one pixel
            // on each side to take in a frame around the combo box: (10,20)-(110,40) becomes
            // (9,19)-(111,41).
            RECT r = cs_ParentRect(control);
            InflateRect(&r, 1, 1);
            InvalidateRect(panel, &r, TRUE);
        }
        DestroyWindow(control);
    }
    // The up-down control of a spin field goes with it, also when the edit
    // itself was already gone.
    if (kind == FK_EDIT && fld_Chr(FC_USAGE_OPTION) == 'b' && panel != nullptr) {
        HWND spin = GetDlgItem(panel, ctl_ControlId(fld_CurId(), CTL_ID_SPIN_BASE));
        if (spin != nullptr) DestroyWindow(spin);
    }
    u8* own = fld_CurOwn();
    // The handle in the record is cleared even when the window was already gone; otherwise a later
    // load could pick up a number that Windows has since given to another window.
    if (own != nullptr) wr_i32(own + FN_CONTROL_HANDLE, 0);
    s_currentControl = nullptr;
    if (s_lastFocused == control) s_lastFocused = nullptr;
    if ((fld_Chr(FC_DATA_TYPE) & CS_DATA_HIDDEN) && kind != FK_ENTRY) {
        fld_SetChr(FC_DATA_TYPE, (u8)(fld_Chr(FC_DATA_TYPE) & ~CS_DATA_HIDDEN));
        if (wp_GetTransparentBrush() != nullptr && panel != nullptr) UpdateWindow(panel);
    }
    return 0;
}

i16 ctl_StopMedia(i16 flag)
{
    if (flag != 0) mci_StopMedia((u8)flag);
    return 0;
}

i32 ctl_MeasureTextWidth(const char* text, i16 length)
{
    if (text == nullptr || length <= 0) return 0;
    if (length > CS_MEASURE_MAX) length = CS_MEASURE_MAX;
    i16 got = win_GetDC();
    if (engine_dc == nullptr) return 0;
    gf_SelectCurrentFont();
    std::vector<wchar_t> wide((size_t)length + 1, 0);
    UINT code_page = (cfg_GetCharConversionMode() & 0x20) ? CP_UTF8 : CP_ACP;
    // The length counts bytes, and no byte yields more than one UTF-16 unit in either code page,
    // so a buffer of that many units is enough. A failed conversion gives 0 and a width of 0.
    int n = MultiByteToWideChar(code_page, 0, text, length, wide.data(), length);
    SIZE size = {};
    if (n > 0) GetTextExtentPoint32W(engine_dc, wide.data(), n, &size);
    win_ReleaseDC(got);
    return size.cx;
}

i16 ctl_RedrawControl()
{
    HWND control = cs_LoadControl();
    if (control == nullptr) return 0;
    const u8* options = wl_CurOptions();
    char border = (char)fld_Chr(FC_BORDER_TYPE);
    bool under = fld_CurKind() == FK_IMAGE && options != nullptr && !(options[WO_FLAGS36] & CS_OPT36_CONTROLS) &&
                 (cs_Transparent(control) || border == 'm' || border == 'k');
    // What shows in such an image field is partly the panel beneath, so the parent repaints that
    // area, erasing it first. This happens at its next WM_PAINT, whereas the path below paints at
    // once.
    if (under) {
        RECT r = cs_ParentRect(control);
        InvalidateRect(GetParent(control), &r, TRUE);
        return 0;
    }
    SendMessageA(control, WM_NCPAINT, 1, 0);
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    return 0;
}

i16 ctl_UpdatePanelWindow()
{
    HWND panel = win_CurrentHwnd();
    if (panel != nullptr) wp_UpdateWindow(panel);
    return 0;
}

i16 ctl_AccessControlHandle(i16 direction)
{
    // Without a current field nothing is copied in either direction; the answer only tells whether
    // a current control is noted.
    if (!fld_HasCurrent()) return s_currentControl != nullptr ? 1 : 0;
    if (direction == 1) {
        u8* own = fld_CurOwn();
        if (own != nullptr) wr_i32(own + FN_CONTROL_HANDLE, (i32)(uintptr_t)s_currentControl);
    } else {
        s_currentControl = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    }
    return s_currentControl != nullptr ? 1 : 0;
}

i16 ctl_MoveFieldControl(i16 old_row_offset, i16 old_column_offset)
{
    HWND control = cs_LoadControl();
    if (control == nullptr) return 0;
    const u8* g = pnl_CurGeometry();
    i32 panel_row = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : 0;
    i32 panel_col = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0;
    // The offsets are taken off in cells before the conversion to pixels: panel column 10, field
    // column 5 and offset 3 give column 12.
    i32 x = g_units.cols(panel_col + fld_Num(FN_COLUMN) - old_column_offset);
    i32 y = g_units.rows(panel_row + fld_Num(FN_ROW) - old_row_offset);
    RECT now = cs_ParentRect(control);
    i32 stored = fld_Num(FN_HEIGHT);
    // A stored height of 0 means the record has none, so the control's present pixel height is
    // kept. The width comes from the record in every case.
    i32 height = stored != 0 ? g_units.tenth_rows(stored) : now.bottom - now.top;
    i32 width = g_units.tenth_cols(fld_Num(FN_WIDTH));
    MoveWindow(control, x, y, width, height, TRUE);
    HWND parent = GetParent(control);
    InvalidateRect(parent, nullptr, FALSE);
    const u8* options = wl_CurOptions();
    if (options != nullptr && (options[WO_FLAGS36] & CS_OPT36_CONTROLS)) InvalidateRect(control, nullptr, FALSE);
    return 0;
}

i16 ctl_UpperCaseBuffer(char* buffer, i32 length)
{
    // The length decides how much is converted, so the buffer needs no terminating zero.
    if (buffer != nullptr && length > 0) CharUpperBuffA(buffer, (DWORD)length);
    return 0;
}

i16 ctl_LowerCaseBuffer(char* buffer, i32 length)
{
    if (buffer != nullptr && length > 0) CharLowerBuffA(buffer, (DWORD)length);
    return 0;
}

// Selects the field; its repeat group is selected with it once repeat
// groups are kept in step here (for now only the field).
i16 ctl_SelectField(i16 field_id) { return fld_SelectById(field_id) == 0 ? 0 : 1; }

i16 win_ContainerHook(i16) { return 0; }

i16 ctl_OpenFieldLink()
{
    if (!fld_HasCurrent()) return 0;
    const u8* record = fld_CurRecord();
    if (record == nullptr || rd_i16(record) <= 25) return 0;
    i16 length = 0;
    const u8* text = fld_GetText(CS_LINK_TEXT, &length);
    if (text == nullptr) return 0;
    while (length > 0 && text[length - 1] == ' ') --length;
    i16 lead = 0;
    while (lead < length && text[lead] == ' ') ++lead;
    if (length - lead <= 0) return 0;
    // The block holds two zero bytes, the 16-bit length, the text and a closing zero. "  a.txt "
    // with length 8 is trimmed to 5 characters and gives a block of 10 bytes.
    std::vector<u8> block((size_t)(4 + length - lead + 1), 0);
    wr_i16(&block[2], (i16)(length - lead));
    memcpy(&block[4], text + lead, (size_t)(length - lead));
    wu_OpenDocument(block.data());
    return 0;
}

i32 win_VScrollWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
i32 win_HScrollHeight() { return GetSystemMetrics(SM_CYHSCROLL); }

// ---------------------------------------------------------------------------
// Panel window messages

i16 ctl_OnPanelFocus(HWND window)
{
    HWND current = win_CurrentHwnd();
    if (window == nullptr || current == nullptr || !fld_HasCurrent()) return 0;
    bool related = window == current || GetParent(window) == current || GetParent(current) == window;
    if (!related || fld_CurKind() != FK_RADIO || fld_Num(FN_TAB_NUMBER) != 1) return 0;
    // Read straight from the record instead of through cs_LoadControl, so that a focus message
    // does not change the current control.
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (control != nullptr && IsWindow(control) && SendMessageA(control, BM_GETCHECK, 0, 0) == BST_UNCHECKED)
        wp_SetSuppressButtonClick(1);
    return 0;
}

i16 ctl_OnHelpRequest(HWND, LPARAM help_info)
{
    if (s_helpKeyFlag != 0) {
        s_helpKeyFlag = 0;
        return 0;
    }
    const u8* g = pnl_CurGeometry();
    if (g == nullptr) return 0;
    i16 key = rd_i16(g + offsetof(PanelHeaderGeometry, help_key));
    const HELPINFO* info = reinterpret_cast<const HELPINFO*>(help_info);
    if (info != nullptr && info->cbSize >= sizeof(HELPINFO) && info->iContextType == HELPINFO_WINDOW) {
        i16 field = ctl_FieldIdOf(info->iCtrlId);
        if (field != 0) {
            // Looking up the named field's key means selecting it, so the current field is saved
            // first and put back afterwards, also when the selection fails.
            CurrentField saved = fld_Current();
            i16 current = fld_HasCurrent() ? fld_CurId() : 0;
            if (fld_SelectById(field) == 0) {
                if (field != current) evt_SetClickedField(field);
                // A field without a key of its own leaves the panel's: panel key 300 with field
                // key 0 posts 300, with field key 310 it posts 310.
                i16 own_key = fld_Num(FN_HELP_KEY);
                if (own_key != 0) key = own_key;
            }
            fld_Restore(saved);
        }
    }
    // Posting overwrites the key event slot, so a key of 0 must not be posted: it would erase an
    // event that is still waiting.
    if (key != 0) evt_PostKeyEvent(key);
    return 0;
}

i16 ctl_OnPaletteChanged(HWND, WPARAM changer)
{
    if (palette_in_use == nullptr) return 0;
    HWND changing = (HWND)changer;
    i16 current = wl_CurId();
    bool panel_changed = false;
    for (u8* e = wl_Next(nullptr, nullptr); e != nullptr; e = wl_Next(e, nullptr)) {
        HWND w = (HWND)(uintptr_t)rd_u32(e + WE_STATE + WS_HWND);
        // The changer may be a panel window or a control directly inside one; both count as a
        // panel's own change. Repainting for those could realize the palette again and bring on
        // the same message without end.
        if (w != nullptr && (w == changing || w == GetParent(changing))) panel_changed = true;
    }
    if (!panel_changed) {
        for (u8* e = wl_Next(nullptr, nullptr); e != nullptr; e = wl_Next(e, nullptr)) {
            HWND w = (HWND)(uintptr_t)rd_u32(e + WE_STATE + WS_HWND);
            if (w != nullptr && IsWindow(w)) InvalidateRect(w, nullptr, TRUE);
        }
    }
    // The window that was current on entry is selected again after the walks, and the current
    // handle is brought in line only after that.
    if (current != 0) wl_Select(current);
    win_SyncCurrentHwnd();
    return 0;
}

i16 ctl_CloseComboDropDown()
{
    if (!fld_HasCurrent() || fld_CurKind() != FK_COMBO) return 0;
    HWND control = cs_LoadControl();
    if (control != nullptr) SendMessageA(control, CB_SHOWDROPDOWN, FALSE, 0);
    return 0;
}
