// Scroll-bar fields and the scroll notifications of panel windows.
#include "runtime/windows/ctlscroll.h"

#include <cstdlib>
#include <cstring>

#include <commctrl.h>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/ctlconverse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/scroll.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/context.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/wndproc.h"

enum {
    SCROLLBAR_FIELD_MAX = 1000,  // scroll-bar fields have field ids up to this
    SCROLLBAR_RANGE = 100,
    EVT_SCROLL_CLICK = -10,      // a scroll ends the wait as a click on a field
    KEY_SCROLLBAR_MOVED = 32,    // a scroll-bar field's value moved
};

// Setting "?NCS", read once: -1 unread.
static i32 s_ncs = -1;

void ctl_ResetScrollControls() { s_ncs = -1; }

static i32 ctl_NcsSetting()
{
    if (s_ncs < 0) {
        const char* value = cfg_GetSetting("?NCS");
        s_ncs = value != nullptr ? atoi(value) : 0;
        if (s_ncs < 0) s_ncs = 1;
    }
    return s_ncs;
}

static HWND ctl_FieldControl()
{
    if (!fld_HasCurrent()) return nullptr;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    return control != nullptr && IsWindow(control) ? control : nullptr;
}

// ---------------------------------------------------------------------------
// Creation and position

i16 ctl_CreateScrollBar()
{
    if (!fld_HasCurrent()) return 0;
    char kind = fld_CurKind();
    if (kind != FK_VSCROLL && kind != FK_HSCROLL) return 0;
    HWND parent = unit_GetCurrentHwnd();
    if (parent == nullptr) return 0;
    i32 x, y, w, h;
    ctl_FieldPixelRect(fld_Num(FN_HEIGHT), &x, &y, &w, &h);
    // (Bars that a repeat group of style 'l' stretches along the group keep
    // the field's own cells until repeat groups place them.)
    DWORD style = WS_CHILD | WS_VISIBLE | (kind == FK_VSCROLL ? SBS_VERT : SBS_HORZ);
    i32 base = (fld_GetColourLetter(0) >= 2 || (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_ALLOW_COLOUR_CHANGE) != 0)
                   ? CTL_ID_COLOUR_BASE
                   : CTL_ID_SYSTEM_BASE;
    i32 id = ctl_ControlId(fld_CurId(), base);
    if (id == 0) return 0;
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", style, x, y, w, h, parent, (HMENU)(uintptr_t)id,
                               wp_ModuleInstance(), nullptr);
    if (bar == nullptr) return 0;
    if (u8* own = fld_CurOwn()) wr_i32(own + FN_CONTROL_HANDLE, (i32)(uintptr_t)bar);
    ctl_SetCurrentControl(bar);
    SetScrollRange(bar, SB_CTL, 0, SCROLLBAR_RANGE, FALSE);
    UpdateWindow(bar);
    return 0;
}

i16 ctl_SetFieldScrollPosition(i16 position)
{
    HWND bar = ctl_FieldControl();
    if (bar == nullptr) return 0;
    char state = cfg_GetFieldStateAt(-1);
    if (state == 'g' || state == 'h') return 0;
    if (position < 0) position = 0;
    if (position > SCROLLBAR_RANGE) position = SCROLLBAR_RANGE;
    SetScrollPos(bar, SB_CTL, position, TRUE);
    return 0;
}

// ---------------------------------------------------------------------------
// Notifications

i16 ctl_ScrollActionOf(WORD code, char letter)
{
    bool v = letter == 'v';
    switch (code) {
    case SB_LINEUP: return v ? SCR_UP : SCR_LEFT;
    case SB_LINEDOWN: return v ? SCR_DOWN : SCR_RIGHT;
    case SB_PAGEUP: return v ? SCR_PAGE_UP : SCR_PAGE_LEFT;
    case SB_PAGEDOWN: return v ? SCR_PAGE_DOWN : SCR_PAGE_RIGHT;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return v ? SCR_VERTICAL_PERCENT : SCR_HORIZONTAL_PERCENT;
    default: return 0;
    }
}

// The id of the first field at or past the window's scroll offsets (top row
// first, then leftmost); 0 when none. The selection is the same afterwards.
static i16 ctl_FirstVisibleFieldId()
{
    CurrentField saved = fld_Current();
    i32 rows = 0, cols = 0;
    if (const u8* s = wl_CurState()) {
        rows = rd_i16(s + WS_SCROLL_ROWS);
        cols = rd_i16(s + WS_SCROLL_COLS);
    }
    i16 best = 0, best_row = 0, best_col = 0;
    i32 section = fld_SectionLength();
    for (i32 at = 0; at < section;) {
        i16 n = fld_SelectAtOffset(section, at);
        if (n <= 0) break;
        if (fld_HasCurrent() && !fld_CurIsOccurrence()) {
            i16 row = fld_Num(FN_ROW), col = fld_Num(FN_COLUMN);
            if (row >= rows && col >= cols &&
                (best == 0 || row < best_row || (row == best_row && col < best_col))) {
                best = fld_CurId();
                best_row = row;
                best_col = col;
            }
        }
        at += n;
    }
    fld_Restore(saved);
    return best;
}

// A repeat group's own bar (the current field): scrolls the group on the
// key area's wanted positions (loaded from the group when the previous
// field is not in it) and ends the wait as a click, on the group's first
// enterable field for a vertical bar or another group, else on the previous
// field. When the scroll asks the caller for rows (-7) the group keeps the
// new positions.
static void ctl_ScrollRepeatGroup(const CurrentField& previous, i16 action, i16 position, char letter)
{
    enum { KEY_FIRST = 32, KEY_HORIZONTAL = 36 };
    i16 group = fld_Num(FN_REPEAT_ID);
    CurrentField bar = fld_Current();
    fld_Restore(previous);
    i16 previous_id = fld_HasCurrent() ? fld_CurId() : (i16)0;
    i16 previous_group = fld_HasCurrent() ? fld_Num(FN_REPEAT_ID) : (i16)0;
    fld_Restore(bar);
    if (group == 0 || rpt_Find(group) != 0) return;
    bool other = previous_group != group;
    i16 kept_first = cnv_KeyWord(KEY_FIRST), kept_horizontal = cnv_KeyWord(KEY_HORIZONTAL);
    if (other) {
        cnv_SetKeyWord(KEY_FIRST, rpt_Num(RN_FIRST_VISIBLE));
        cnv_SetKeyWord(KEY_HORIZONTAL, rpt_Num(RN_HORIZONTAL_OFFSET));
    }
    rpt_ScrollByKey(action, position, other ? 1 : 0);
    if (rpt_Find(group) != 0) return;
    if (evt_KeyEvent() == EVT_PAGE_CHANGED) {
        rpt_SetNum(RN_FIRST_VISIBLE, cnv_KeyWord(KEY_FIRST));
        rpt_SetNum(RN_HORIZONTAL_OFFSET, cnv_KeyWord(KEY_HORIZONTAL));
        if (other) {
            cnv_SetKeyWord(KEY_FIRST, kept_first);
            cnv_SetKeyWord(KEY_HORIZONTAL, kept_horizontal);
        }
        hook_ServeControlRequest();
        return;
    }
    if (evt_ClickedField() == 0) {
        i16 target = letter == 'v' || other || previous_id == 0 ? rpt_FirstEnterableField() : previous_id;
        if (target != 0) {
            evt_SetClickedField(target);
            evt_SetScrollClick(1);
            evt_PostKeyEvent(KEY_EVT_CLICK);
        }
    }
}

i16 ctl_OnScroll(HWND window, WPARAM request, HWND bar, char letter)
{
    // 1. The field of the bar: none for the window's own bars.
    i32 field = 0;
    if (bar != nullptr && bar != window) {
        i32 id = GetDlgCtrlID(bar);
        field = id - CTL_ID_SYSTEM_BASE;
        if (field > FLD_ID_MAX && field <= 2 * FLD_ID_MAX) field = id - CTL_ID_COLOUR_BASE;
        if (field <= 0) return 0;  // not a field control
    }

    // 2. Another window must take the event; it is worked on under a push.
    bool pushed = false;
    if (window != unit_GetCurrentHwnd()) {
        if (wp_AcceptWindowEvent(window) == 0) return 0;
        pushed = true;
        const u8* options = wl_CurOptions();
        if (options != nullptr) {
            char name[NAME_LEN + 1] = {};
            memcpy(name, options + WO_PANEL_NAME, NAME_LEN);
            pnl_Load(name);
        }
        bool own_bar = field == 0;
        char style = options != nullptr ? (char)options[WO_SCROLL] : 0;
        if (!(own_bar && style != 'r' && ctl_NcsSetting() != 0)) evt_SetSwitchWindow(wl_CurId());
    }
    // 3. The up-down control of a spin field: its edit is to be read back.
    if (field > SCROLLBAR_FIELD_MAX) {
        // Only an up-down control is asked for its buddy: other controls of
        // these ids (bars of fields above 1000, the status window) would
        // take the message as one of their own.
        char class_name[32] = {};
        GetClassNameA(bar, class_name, sizeof class_name);
        if (lstrcmpiA(class_name, UPDOWN_CLASSA) == 0) {
            HWND buddy = (HWND)SendMessageA(bar, UDM_GETBUDDY, 0, 0);
            if (buddy != nullptr && IsWindow(buddy)) SendMessageA(buddy, EM_SETMODIFY, TRUE, 0);
        }
        if (pushed) wp_PopContext();
        return 0;
    }

    CurrentField previous = fld_Current();

    // 4. A field bar: selected, and it must be a scroll-bar field.
    bool group_bar = false;
    if (field != 0) {
        if (!fld_HasCurrent() || fld_CurId() != field) {
            if (fld_SelectById((i16)field) != 0) {
                fld_Restore(previous);
                if (pushed) wp_PopContext();
                return 0;
            }
        }
        char kind = fld_CurKind();
        if (kind != FK_VSCROLL && kind != FK_HSCROLL) {
            fld_Restore(previous);
            if (pushed) wp_PopContext();
            return 0;
        }
        if (cfg_GetFieldSkipState() == 'y') {
            group_bar = true;
        } else {
            evt_SetClickedField((i16)field);
        }
    }

    // 5. The scroll code.
    WORD code = LOWORD(request);
    i16 position = (i16)HIWORD(request);
    i16 action = ctl_ScrollActionOf(code, letter);
    if (code == SB_ENDSCROLL) hook_ServeControlRequest();

    // 7. The action.
    if (action != 0) {
        if (field == 0) {
            wl_Scroll(action, position);
            if (evt_KeyEvent() == EVT_PAGE_CHANGED) {
                hook_ServeControlRequest();
            } else {
                const u8* options = wl_CurOptions();
                char style = options != nullptr ? (char)options[WO_SCROLL] : 0;
                bool has_field = previous.definition != 0;
                if (has_field) evt_SetClickedField(0);
                if (!has_field || style == 'r' || ctl_NcsSetting() == 0) {
                    // The wait ends as a click on the first visible field.
                    evt_SetEventField(has_field ? ctl_FirstVisibleFieldId() : 0);
                    evt_PostKeyEvent(EVT_SCROLL_CLICK);
                } else {
                    // The window stays where it was scrolled: the scroll
                    // state letter (not the wait letter) tells the converse.
                    const ConverseLayout* converse = api_CurrentConverse();
                    if (converse->names != nullptr &&
                        converse->names_length > (i16)offsetof(ConverseNames, entry_letter))
                        converse->names->entry_letter = 's';
                }
            }
        } else if (group_bar) {
            ctl_ScrollRepeatGroup(previous, action, position, letter);
        } else {
            fld_ScrollBarKey(action, position);
            evt_PostKeyEvent(KEY_SCROLLBAR_MOVED);
        }
    }

    // 8. The selection as it was.
    fld_Restore(previous);
    if (pushed) wp_PopContext();
    return 0;
}
