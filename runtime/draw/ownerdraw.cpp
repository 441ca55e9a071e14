// Field controls that the engine paints itself: owner-drawn push buttons,
// check boxes and radio buttons (WM_DRAWITEM of the panel window) and the
// display-only field windows.
//
// Each operation selects the window and field that Windows names by handle
// and control id, draws in the field's font and colours, and restores the
// engine's selection before it returns.
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstring>

#include "runtime/fields/field.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/context.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"

enum {
    OD_TEXT_MAX = 100,  // characters of a control's text that are drawn
    OD_MARK_SIZE = 16,  // side of the check or radio mark in pixels
};

// The window property that holds an owner-drawn button's check state:
// Windows keeps none for BS_OWNERDRAW buttons.
static const char kCheckProperty[] = "OwnerCheckState";

LRESULT dc_OwnerButtonCheck(HWND control, UINT message, WPARAM wparam)
{
    if (control == nullptr) return 0;
    WPARAM old = (WPARAM)(uintptr_t)GetPropA(control, kCheckProperty);
    if (message == BM_GETCHECK) return (LRESULT)old;
    if (message != BM_SETCHECK) return 0;
    WPARAM state = wparam > BST_INDETERMINATE ? BST_INDETERMINATE : wparam;
    if (state == BST_UNCHECKED) RemovePropA(control, kCheckProperty);
    else SetPropA(control, kCheckProperty, (HANDLE)(uintptr_t)state);
    if (state != old) InvalidateRect(control, nullptr, TRUE);
    return 0;
}

// Selects the window (pushing the engine's selection), its current panel and
// the field of the control id. True when a selection was pushed (the caller
// pops it); *have_field tells whether the field is current.
static bool od_SelectField(HWND window, i32 control_id, bool* have_field)
{
    *have_field = false;
    if (wp_PushContext(window) != 0) return false;
    const u8* options = wl_CurOptions();
    if (options != nullptr && options[WO_PANEL_NAME] != 0 && options[WO_PANEL_NAME] != ' ') {
        char name[8];
        memcpy(name, options + WO_PANEL_NAME, 8);
        pnl_Load(name);
    }
    i16 field_id = ctl_FieldIdOf(control_id);
    if (field_id > 0 && ctl_SelectField(field_id) == 0 && fld_HasCurrent()) *have_field = true;
    return true;
}

// Selects the current field's font into dc; answers the font that was
// selected there before (to be put back).
static HGDIOBJ od_SelectFieldFont(HDC dc)
{
    HGDIOBJ old = GetCurrentObject(dc, OBJ_FONT);
    fnt_SelectFont(fld_Num(FN_FONT_ID));
    HDC held = engine_dc;
    engine_dc = dc;
    gf_SelectCurrentFont();
    engine_dc = held;
    return old;
}

i16 dc_DrawOwnerButton(HWND window, i16 control_id, DRAWITEMSTRUCT* item)
{
    if (item == nullptr || item->hDC == nullptr || item->CtlType != ODT_BUTTON) return 0;
    HDC dc = item->hDC;
    HWND control = item->hwndItem;
    RECT box = item->rcItem;
    i32 height = box.bottom - box.top;
    bool entire = (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;

    // The field's colours: the panel window answers them as for any button
    // (text colour and mode into dc, the background brush back).
    HBRUSH back = nullptr;
    if (entire && control != nullptr)
        back = (HBRUSH)SendMessageA(window, WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)control);

    bool have_field = false;
    bool pushed = od_SelectField(window, control_id, &have_field);
    HGDIOBJ old_font = have_field ? od_SelectFieldFont(dc) : nullptr;
    char kind = have_field ? fld_CurKind() : 0;
    bool mark = kind == FK_CHECK || kind == FK_RADIO;
    bool checked = control != nullptr && dc_OwnerButtonCheck(control, BM_GETCHECK, 0) != BST_UNCHECKED;

    char text[OD_TEXT_MAX + 1] = {};
    if (control != nullptr) GetWindowTextA(control, text, sizeof text);
    RECT text_rect = box;
    if (mark) text_rect.left = box.left + height + 1;

    if (entire) {
        if (back != nullptr && back != wp_GetTransparentBrush()) FillRect(dc, &box, back);
        if (mark) {
            RECT m = {box.left, box.top, box.left + height, box.bottom};
            if (height > OD_MARK_SIZE) {
                m.top = box.top + (height - OD_MARK_SIZE) / 2;
                m.bottom = m.top + OD_MARK_SIZE;
                m.right = box.left + OD_MARK_SIZE;
            }
            if (wu_ThemeRequest(window, nullptr, 0, 0, 0, 0, 7, nullptr) != 0) {
                wu_ThemeRequest(window, dc, (i16)m.left, (i16)m.top, (i16)(m.right - m.left),
                                (i16)(m.bottom - m.top), kind == FK_RADIO ? 5 : 6,
                                checked ? (void*)1 : nullptr);
            } else {
                UINT state = (kind == FK_RADIO ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | DFCS_ADJUSTRECT;
                if (checked) state |= DFCS_CHECKED;
                DrawFrameControl(dc, &m, DFC_BUTTON, state);
            }
        }
        DrawTextA(dc, text, -1, &text_rect, 0);
    }
    if ((item->itemAction & ODA_FOCUS) != 0 || (entire && (item->itemState & ODS_FOCUS) != 0)) {
        SIZE extent = {};
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &extent);
        RECT f = {mark ? box.left + height : text_rect.left, box.top, 0, box.bottom};
        f.right = f.left + extent.cx + 1;
        DrawFocusRect(dc, &f);
    }

    if (old_font != nullptr) SelectObject(dc, old_font);
    if (pushed) wp_PopContext();
    return 0;
}

i16 dc_PaintStaticField(HWND window, HDC dc)
{
    if (window == nullptr || dc == nullptr) return 0;
    HWND parent = GetParent(window);
    bool have_field = false;
    bool pushed = parent != nullptr && od_SelectField(parent, GetDlgCtrlID(window), &have_field);
    if (!have_field) {
        if (pushed) wp_PopContext();
        return 0;
    }
    HGDIOBJ old_font = od_SelectFieldFont(dc);
    ColourCode colour = fld_GetColourLetter(0);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, clr_GetColourRef(colour, 'f'));
    RECT client;
    GetClientRect(window, &client);
    HBRUSH back = clr_GetBrush(colour, 'b');
    if (back != nullptr && back != wp_GetTransparentBrush()) FillRect(dc, &client, back);

    char text[OD_TEXT_MAX + 1] = {};
    GetWindowTextA(window, text, sizeof text);
    UINT format = DT_LEFT;
    u8 justify = fld_Chr(FC_JUSTIFY);
    if (justify == 'r') format = DT_RIGHT;
    else if (justify == 'c') format = DT_CENTER;
    if (fld_Chr(FC_USAGE_OPTION) == 'm')  // sub-kind 'm': multi-line text
        format |= DT_WORDBREAK | DT_NOPREFIX;
    DrawTextA(dc, text, -1, &client, format);

    SelectObject(dc, old_font);
    wp_PopContext();
    return 0;
}
