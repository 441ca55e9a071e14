// The panel window procedure: one small handler per message.
#include "runtime/windows/wndproc.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/container.h"
#include "runtime/fields/entryedit.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/validate.h"
#include "runtime/store/menu.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/context.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/drag.h"
#include "runtime/windows/fieldwin.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/parframe.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/session.h"
#include "runtime/windows/statusbar.h"
#include "runtime/windows/tabs.h"

#ifndef MM_MCINOTIFY
// Turns the messages of panel windows into what the conversation waits for: a key event, a clicked
// field, a switch window or a focus request. The procedure first answers messages that skip the
// program's message hook or run it themselves, gives unknown ones to DefWindowProcA, then runs the
// hook and calls a handler. A handler for a window other than the current one pushes that window's
// context and has to pop it before it returns. File statics carry state from one message to the
// next, such as the child drawn with an active caption and the rectangle of the running paint.
#define MM_MCINOTIFY 0x3B9
#endif

enum {
    WP_PLUGIN_NOTIFY = 0x360,  // custom-control plug-in notification
    WP_TRAY_ICON = WM_USER + 1,
    WP_TIMEOUT_TIMER = 1,
    WP_ALT_FIRST = 272,  // Alt+letter key codes
    WP_ALT_LAST = 306,
    WP_KEY_F1 = 315,
    WP_KEY_SHIFT_F1 = 340,
    WP_KEY_CTRL_F1 = 350,
    WP_KEY_ENTER = 13,
    WP_MAX_WALK = 64,  // parent and owner chains are followed at most this far
    // Room for 500 characters and the terminator, the longest one-line text wp_OnEditUpdate reads.
    WP_EDIT_BUFFER = 501,
    WP_EXIT_NEGATED = 0x800,
};

// State of the procedure.
static u8 s_menuKeyPending = 0;
// A combo box whose list has closed while 3D controls are in use; the next wp_OnPaint invalidates
// it and clears this.
static HWND s_invalidateAfterPaint = nullptr;
// One-shot flag: it swallows one click of an enabled radio button or check box and is then reset.
static u8 s_suppressButtonClick = 0;
// The innermost captioned child last drawn active, kept so that the same chain of captions can be
// drawn inactive later.
static HWND s_captionChild = nullptr;
// Set while the engine itself changes an edit control. The EN_UPDATE this raises arrives before
// the call returns and must not be taken for typing.
static u8 s_editReentry = 0;
// The update rectangle of the paint at each context level (one more level
// than the stack, for a paint that could not push).
static RECT s_paintRect[12];
// Slot of the running paint in s_paintRect; -1 outside a paint.
static i16 s_paintLevel = -1;

// Points into a slot that wp_OnPaint empties when it ends, so the rectangle has to be read during
// the paint and not kept. Outside a paint the answer is an empty rectangle, not null.
const RECT* wp_PaintRect()
{
    static const RECT none = {};
    return s_paintLevel >= 0 ? &s_paintRect[s_paintLevel] : &none;
}

void wp_SetSuppressButtonClick(u8 flag) { s_suppressButtonClick = flag; }
u8 wp_SuppressButtonClick() { return s_suppressButtonClick; }
void wp_SetEditReentry(u8 flag) { s_editReentry = flag; }
HWND wp_CaptionChild() { return s_captionChild; }

// Forgets the state without undoing its effects: no caption is redrawn and nothing is invalidated.
// Called inside a paint, it would make wp_PaintRect answer an empty rectangle for the rest of that
// paint.
void wp_ResetWindowProc()
{
    s_menuKeyPending = 0;
    s_invalidateAfterPaint = nullptr;
    s_suppressButtonClick = 0;
    s_captionChild = nullptr;
    s_editReentry = 0;
    s_paintLevel = -1;
}

// ---------------------------------------------------------------------------
// Helpers

// The Windows window of the current entry (0 none).
static HWND wp_Current() { return unit_GetCurrentHwnd(); }

static bool wp_IsChildStyle(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0; }

// The parent of a child window; null for a top-level window (whose
// GetParent would answer its owner).
static HWND wp_ParentOf(HWND window) { return wp_IsChildStyle(window) ? GetParent(window) : nullptr; }

static bool wp_HostActive() { return hook_HostActive() != 0; }

// The frame test of the window event: `name` (8 bytes) is a parent frame's
// name that carries window id `id`.
static bool wp_IsFrameOf(const char* name, i16 id) { return id != 0 && par_ChildIdOfFrame(name) == id; }

// Key event: posted only when there is one (a translation that gives no key
// leaves a pending event alone).
static void wp_PostKey(i16 key)
{
    if (key != 0) evt_PostKeyEvent(key);
}

// ---------------------------------------------------------------------------
// Window events of other windows

i16 wp_AcceptWindowEvent(HWND window)
{
    // Answers 1 with the context of `window` pushed, which the caller must pop, and 0 with nothing
    // left pushed. The focus request is set in both cases, so a caller that must not change it has
    // to save and restore it, as wp_OnMouseActivate does.
    evt_SetFocusRequest(window);
    if (!evt_ConversationRunning()) return 0;
    const ConverseLayout* converse = api_CurrentConverse();
    // names_length tells how much of the names block was supplied, so frame_flag may be read only
    // when the length reaches past its offset.
    if (converse->names == nullptr || converse->names_length <= (i16)offsetof(ConverseNames, frame_flag) ||
        converse->names->frame_flag == 0)
        return 0;
    // Id and name are copied before the push, because the push makes the entry of `window` the
    // current one.
    i16 previous_id = wl_CurId();
    char previous_name[NAME_LEN] = {};
    if (wl_CurOptions() != nullptr) memcpy(previous_name, wl_CurOptions() + WO_WINDOW_NAME, NAME_LEN);
    if (wp_PushContext(window) != 0) return 0;
    if (api_FrameConverseFlag() != 0) return 1;
    i16 this_id = wl_CurId();
    char this_name[NAME_LEN] = {};
    if (wl_CurOptions() != nullptr) memcpy(this_name, wl_CurOptions() + WO_WINDOW_NAME, NAME_LEN);
    // One of the two windows has to be the parent frame of the other, in either direction; an
    // active container is accepted as well.
    if (wp_IsFrameOf(previous_name, this_id) || wp_IsFrameOf(this_name, previous_id) || ctr_IsInActiveContainer() != 0)
        return 1;
    wp_PopContext();
    return 0;
}

// Pushes the context of the requested window just to turn its handle into a window id. With no
// request, or one that cannot be pushed, the switch window stays as it was.
i16 win_NoteSwitchRequest()
{
    HWND request = evt_FocusRequest();
    if (request == nullptr || wp_PushContext(request) != 0) return 0;
    evt_SetSwitchWindow(wl_CurId());
    wp_PopContext();
    return 0;
}

// Sends WM_NCACTIVATE `active` from `window` up through its parents while
// each is a child window; answers the first one with a caption.
static HWND wp_ActivateCaptions(HWND window, BOOL active)
{
    // The walk goes from the inside out, so `first` is the captioned child nearest to the starting
    // window. It ends at the first window without WS_CHILD, whose caption gets no message from
    // here.
    HWND first = nullptr;
    for (int depth = 0; window != nullptr && depth < WP_MAX_WALK && wp_IsChildStyle(window); ++depth) {
        // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole
        // mask keeps a window with a mere border from counting as captioned.
        if ((GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
            SendMessageA(window, WM_NCACTIVATE, active, 0);
            if (first == nullptr) first = window;
        }
        window = GetParent(window);
    }
    return first;
}

// With a window, draws the captions from it upwards active and remembers the nearest; if there is
// none, the one remembered earlier stays. With null, draws the remembered chain inactive and
// forgets it. The host's child is left alone.
i16 win_ShowChildCaptionActive(HWND window)
{
    if (window != nullptr && window == win_GetHostChild()) return 0;
    if (window != nullptr) {
        HWND first = wp_ActivateCaptions(window, TRUE);
        if (first != nullptr) s_captionChild = first;
        return 0;
    }
    HWND remembered = s_captionChild;
    s_captionChild = nullptr;
    // IsWindow covers a remembered child that has been destroyed since.
    if (remembered != nullptr && IsWindow(remembered)) wp_ActivateCaptions(remembered, FALSE);
    return 0;
}

// ---------------------------------------------------------------------------
// Painting

i16 wp_OnPaint(HWND window)
{
    // A window whose context cannot be pushed is validated unpainted. Otherwise its update region
    // would remain and Windows would go on sending WM_PAINT.
    if (wp_PushContext(window) != 0) {
        ValidateRect(window, nullptr);
        return 0;
    }
    i16 id = wl_CurId();

    HWND feedback = drag_FeedbackWindow();
    // The area under the drag's feedback window is validated before BeginPaint takes the update
    // region, so it does not count towards this paint. The rectangle comes in screen coordinates
    // and is mapped as two points, its corners.
    if (feedback != nullptr && IsChild(window, feedback)) {
        RECT r;
        GetWindowRect(feedback, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        ValidateRect(window, &r);
    }

    // A paint may run inside another one, so the outer device context is kept and put back after
    // EndPaint.
    HDC previous_dc = engine_dc;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    engine_dc = dc;
    HGDIOBJ old_brush = dc != nullptr ? GetCurrentObject(dc, OBJ_BRUSH) : nullptr;
    COLORREF old_back = dc != nullptr ? GetBkColor(dc) : 0;
    int old_mode = dc != nullptr ? GetBkMode(dc) : 0;

    i16 level = wp_ContextDepth();
    // s_paintRect has 12 slots: a depth below 0 uses slot 0 and a depth of 14 would share slot 11.
    if (level < 0) level = 0;
    if (level > 11) level = 11;
    i16 outer_level = s_paintLevel;
    s_paintLevel = level;
    s_paintRect[level] = ps.rcPaint;

    u8* options = wl_CurOptions();
    // An empty update rectangle needs no drawing, except for a tab page, which is repainted all
    // the same. A window that is not in the shown state is merely marked as painted early.
    if (options != nullptr && (!IsRectEmpty(&ps.rcPaint) || options[WO_TYPE] == WL_TYPE_TAB_PAGE)) {
        if (options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN) {
            if (options[WO_REPAINT_ALL] != WO_REPAINT_FIRST) options[WO_REPAINT_ALL] = WO_REPAINT_PENDING;
            wl_Repaint(id);
            if (drag_Active()) drag_DrawFeedbackRect();
        } else {
            options[WO_DISPLAY_STATE] = WO_DISPLAY_EARLY;
        }
    }
    if (window == wp_DeferredControlsWindow()) dc_ShowDeferredControls();

    // From here wp_PaintRect answers for the outer paint again, or an empty rectangle when there
    // is none.
    s_paintRect[level] = RECT{};
    s_paintLevel = outer_level;
    wp_PopContext();

    // The context is popped by now, so this compares with the window that was current before the
    // paint. Only that window has the input text and the focus frame to draw again on top of the
    // fresh panel.
    if (window == wp_Current()) {
        if (fld_HasCurrent() && fld_CurKind() == FK_ENTRY) {
            // A transparent input text is drawn now rather than invalidated.
            drw_SetInputRepaintFlag(1);
            fld_RepaintInputText();
            drw_SetInputRepaintFlag(0);
        }
        if (mou_FocusFrameState() == 1) dc_ToggleFocusFrame();
    }
    dc_RefreshFocusFrame(window, 2);

    if (dc != nullptr) {
        // The old brush goes back before EndPaint, so that no brush of the engine stays selected
        // in the device context.
        if (old_brush != nullptr) SelectObject(dc, old_brush);
        SetBkColor(dc, old_back);
        SetBkMode(dc, old_mode);
    }
    EndPaint(window, &ps);
    engine_dc = previous_dc;
    // Taken and cleared before use, so one closed list causes one repaint. The handle may be stale
    // by now, hence IsWindow.
    HWND pending = s_invalidateAfterPaint;
    s_invalidateAfterPaint = nullptr;
    if (pending != nullptr && IsWindow(pending)) InvalidateRect(pending, nullptr, TRUE);
    return 0;
}

// ---------------------------------------------------------------------------
// Focus and activation

i16 wp_OnSetFocus(HWND window)
{
    u8 capture = mou_CaptureMode();
    // In the CARET_REBUILD state this is no change of focus: WM_USER code 0 calls here to recreate
    // the caret that WM_PAINT destroyed, and the mouse capture must stay as it is.
    if (capture != 0 && !(capture & 0x01) && evt_CaretState() != CARET_REBUILD && GetCapture() == window)
        mou_SetSelectionCapture(1, 1);

    const CaretPlace* caret = drw_GetCaretPlace();
    // A new caret is hidden. It is shown only when the noted place belongs to this window and has
    // a row; otherwise the state stays at CARET_CREATED.
    if (CreateCaret(window, nullptr, caret->width, caret->height)) {
        evt_SetCaretState(CARET_CREATED);
        if (caret->window == window && caret->row != -1) {
            SetCaretPos(caret->x, caret->y);
            ShowCaret(window);
            evt_SetCaretState(CARET_SHOWN);
        }
    }

    // The panel passes the focus on to the noted control or, when none is noted, to the current
    // window inside it. A noted control that lies elsewhere moves nothing, and the current window
    // is not tried then.
    HWND noted = ctl_NotedFocusControl();
    if (noted != nullptr) {
        if (IsChild(window, noted)) wp_SetFocus(noted);
    } else {
        HWND current = wp_Current();
        if (current != nullptr && current != window && IsChild(window, current)) wp_SetFocus(current);
    }
    return 0;
}

// The field of a field control's id (ControlIdScheme): id - 1000, or id -
// 6000 when that passes 5000; 0 for ids of 1000 and below.
static i16 wp_FieldOfControlId(i32 id)
{
    if (id <= 1000) return 0;
    // Control id 1007 gives field 7, and so does 6007: its 5007 passes the limit, and 6007 - 6000
    // is 7.
    i32 field = id - 1000;
    if (field > FLD_ID_MAX) field = id - 6000;
    return (i16)field;
}

i16 wp_OnKillFocus(HWND window, HWND new_focus)
{
    // Windows keeps one caret for all windows of a message queue, so the window that loses the
    // focus must destroy its own.
    if (evt_CaretState() != CARET_NONE) {
        DestroyCaret();
        evt_SetCaretState(CARET_NONE);
    }
    // While a switch to this very window is pending, the control that takes the focus names the
    // field the user went to, and that becomes the clicked field. Ids of 1000 and below belong to
    // no field.
    if (evt_SwitchWindow() != 0 && window == evt_FocusRequest() && new_focus != nullptr) {
        i32 id = GetDlgCtrlID(new_focus);
        if (id > 1000) evt_SetClickedField(wp_FieldOfControlId(id));
    }
    return 0;
}

// True when `window` is `ancestor` or lies inside it.
static bool wp_IsWithin(HWND ancestor, HWND window)
{
    return window != nullptr && (window == ancestor || IsChild(ancestor, window));
}

i16 wp_OnActivate(HWND window, WPARAM state, HWND)
{
    // The high word of `state` tells whether the window is minimised, so the low word alone is
    // compared.
    if (LOWORD(state) == WA_INACTIVE) {
        if (s_captionChild != nullptr) win_ShowChildCaptionActive(nullptr);
        return 0;
    }
    if (window == wp_Current()) return 0;
    // Acceptance serves as a test here. The context is popped at once, but the focus request now
    // names `window`, and the code below keeps or clears it.
    if (wp_AcceptWindowEvent(window) == 0) return 0;
    wp_PopContext();
    HWND current = wp_Current();
    // If the current window lies outside the activated one, the user has gone elsewhere and a
    // switch is noted unless one is pending. If it lies inside, the activated window is just the
    // frame around it: the request is dropped and the inner caption is drawn active.
    if (!wp_IsWithin(window, current)) {
        if (evt_SwitchWindow() == 0) win_NoteSwitchRequest();
    } else {
        evt_SetFocusRequest(nullptr);
        if (s_captionChild == nullptr) win_ShowChildCaptionActive(current);
    }
    return 0;
}

// Answers 1 for a window with a parent, 0 for one without and -1 for a refused window. The
// procedure turns 1 into MA_ACTIVATE and -1 into MA_NOACTIVATEANDEAT, which also discards the
// click; 0 is left to DefWindowProcA.
i16 wp_OnMouseActivate(HWND window, i16 hit_test)
{
    // wp_AcceptWindowEvent overwrites the focus request, so the old one is kept and put back on
    // both paths.
    HWND saved_request = evt_FocusRequest();
    if (window == wp_Current()) return rd_i16(wl_CurState() + WS_PARENT) != 0 ? 1 : 0;
    if (wp_AcceptWindowEvent(window) == 0) {
        evt_SetFocusRequest(saved_request);
        MessageBeep(0);
        return -1;
    }
    evt_SetFocusRequest(saved_request);
    i16 result = rd_i16(wl_CurState() + WS_PARENT) != 0 ? 1 : 0;
    i16 id = wl_CurId();
    if (s_captionChild != nullptr) win_ShowChildCaptionActive(nullptr);
    win_ShowChildCaptionActive(window);
    // A press on the title bar notes the switch here, and a switch that is already pending is not
    // replaced.
    if (evt_SwitchWindow() == 0 && hit_test == HTCAPTION) {
        evt_SetSwitchWindow(id);
        evt_SetFocusRequest(window);
    }
    wp_PopContext();
    return result;
}

// ---------------------------------------------------------------------------
// Closing and destruction

// The next window up from `window`: its parent, or its owner when it has
// none.
static HWND wp_Up(HWND window)
{
    HWND parent = wp_ParentOf(window);
    return parent != nullptr ? parent : GetWindow(window, GW_OWNER);
}

i16 wp_OnClose(HWND window)
{
    // A window other than the current one must be accepted first. A refused one is reported only
    // when bit 0x04 of the session state is set and it is, or contains, the current window or a
    // parent or owner of it; then EVT_SESSION_CLOSE is posted instead of EVT_CLOSE.
    if (window != wp_Current()) {
        if (wp_AcceptWindowEvent(window) == 0) {
            if (!(end_QueryEndSession(0) & 0x04)) return 0;
            HWND w = wp_Current();
            for (int depth = 0; w != nullptr && depth < WP_MAX_WALK; ++depth, w = wp_Up(w)) {
                if (wp_IsWithin(window, w)) {
                    evt_PostKeyEvent(EVT_SESSION_CLOSE);
                    return 0;
                }
            }
            return 0;
        }
        evt_SetSwitchWindow(wl_CurId());
        wp_PopContext();
    }
    // The procedure answers WM_CLOSE without DefWindowProcA, which would destroy the window.
    // Closing it is left to whoever reads this event.
    evt_PostKeyEvent(EVT_CLOSE);
    return 0;
}

i16 wp_OnDestroy(HWND window)
{
    bool pushed = false;
    // The window's entry has to be the selected one before it is removed. For a window other than
    // the current one the context is pushed; if that fails, the window has no entry to remove and
    // just the timers and notes below are cleaned up.
    bool selected = window == wp_Current() && wl_HasCurrent();
    if (!selected && wp_PushContext(window) == 0) selected = pushed = true;
    if (selected) {
        i16 id = wl_CurId();
        mci_StopMedia(0);
        // The entry goes (and the entries behind it move): the selection is
        // found again by id when the context is popped.
        if (id != 0) wl_RemoveEntry(id);
        win_SyncCurrentHwnd();
        if (pushed) wp_PopContext();
    }
    if (window == evt_TimeoutWindow()) {
        KillTimer(window, WP_TIMEOUT_TIMER);
        evt_SetTimeoutWindow(nullptr);
    }
    if (window == stl_GetIndicatorWindow()) KillTimer(window, STL_TIMER_ID);
    // Windows may give the same handle value to a later window, which must not be mistaken for
    // this one.
    if (window == s_captionChild) s_captionChild = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Custom-control requests and commands

i16 wp_OnControlRequest(HWND window, i16 code, LPARAM request)
{
    if (window != wp_Current()) {
        if (wp_AcceptWindowEvent(window) == 0) return 0;
        evt_SetSwitchWindow(wl_CurId());
        wp_PopContext();
    }
    // The low word is the field and the high word the value: 0x00030007 stands for field 7 with
    // value 3.
    i16 field = (i16)LOWORD(request);
    char text[30] = {};
    if (wu_QueryControlPlugin(&field, (i16)HIWORD(request), text) != 0) return 0;
    evt_PostKeyEvent(EVT_CONTROL_REQUEST);
    evt_SetEventField((i16)LOWORD(request));
    evt_SetEventValue((i16)HIWORD(request));
    // Code 5 is served before the handler returns, whereas code 2 just leaves the event to be
    // read.
    if (code == 5) {
        if (wp_HostActive()) hook_ServeNotifyRequest();
        else end_ServeRequest();
    }
    return 0;
}

// The notification codes WM_COMMAND handles.
static bool wp_IsHandledNotification(u16 code)
{
    // The numbers mean different things by control class: 4 is LBN_SETFOCUS for a list but
    // CBN_KILLFOCUS for a combo box. This is a first filter, and wp_OnCommand decides by the kind
    // of the field.
    switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 9:
    case EN_SETFOCUS: case EN_KILLFOCUS: case EN_UPDATE: case EN_HSCROLL:
        return true;
    default:
        return false;
    }
}

// The handle is kept as a 32-bit number. The step through u32 stops a value with its top bit set
// from being sign-extended in a 64-bit build.
static HWND wp_FieldControl() { return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE); }

// Searches the loaded panels of the current window for field `field` whose
// control is `control`; leaves it selected when found.
static bool wp_FindFieldByControl(i16 field, HWND control)
{
    char name[NAME_LEN] = {};
    i16 id = wl_CurId();
    while (pnl_NextLoaded(name) != 0) {
        u8* object = pnl_FindLoaded(name);
        if (object == nullptr) continue;
        pnl_Select(object);
        // Several loaded panels may hold the same field number, so the control handle decides
        // which one is meant.
        if (fld_SelectById(field) == 0 && wp_FieldControl() == control) return true;
        if (id != 0 && wl_Select(id) != 0) return false;
    }
    return false;
}

// Loads the current window's current panel (a window other than the one the
// conversation runs in).
static void wp_LoadWindowPanel()
{
    const u8* options = wl_CurOptions();
    // A first byte of blank or below means that the window names no panel.
    if (options == nullptr || (u8)options[WO_PANEL_NAME] <= ' ') return;
    char name[NAME_LEN];
    memcpy(name, options + WO_PANEL_NAME, NAME_LEN);
    pnl_Load(name);
}

// Selects the window and field of the command, lets the kind of field decide whether the command
// is taken (`done`), notes the clicked field and the switch window, and restores the earlier
// selection. After the push there is no early return: leaving before the last step would keep the
// context pushed or the wrong field current.
i16 wp_OnCommand(HWND window, WPARAM wparam, LPARAM lparam)
{
    u16 id = LOWORD(wparam);
    u16 code = HIWORD(wparam);
    if (!wp_IsHandledNotification(code)) return 0;

    bool other = false;
    if (window != wp_Current()) {
        if (wp_AcceptWindowEvent(window) == 0) return 0;
        wp_LoadWindowPanel();
        other = true;
    }
    const i16 window_id = wl_CurId();

    // WM_USER code 3 comes with lParam 1, not 0, so that its field command with code 0 is not read
    // as a menu choice.
    bool menu = id <= 1000 || (code == 0 && lparam == 0);
    bool done = false;
    bool lost = false;
    i16 field = 0;
    i16 previous = -1;    // -1 none; 0 this very field
    i16 previous_key = 0;
    char kind = 0;
    i16 key = 0;

    if (menu) {
        evt_PostKeyEvent(EVT_MENU);
        evt_SetEventField((i16)id);
        done = true;
    } else if (id < 11001) {
        // Ids 1001 to 11000 cover the two bands that wp_FieldOfControlId folds onto one field
        // number.
        field = wp_FieldOfControlId(id);
        // For another window `previous` stays -1, as popping its context brings the old selection
        // back.
        if (!other && fld_HasCurrent()) {
            previous = fld_CurId() == field ? 0 : fld_CurId();
            if (fld_CurKind() != FK_BUTTON && wl_CurOptions()[WO_NO_CURRENT_FIELD] == 0)
                previous_key = fld_Num(FN_HELP_KEY);
        }
        bool found = fld_SelectById(field) == 0;
        if (found) ctl_SetCurrentControl(wp_FieldControl());
        HWND control = (HWND)lparam;
        // lParam 1 comes from WM_USER code 3 and is no handle, so it is not compared.
        if (found && lparam != 0 && lparam != 1 && control != wp_FieldControl()) {
            // The control belongs to another panel of the window.
            found = false;
            if ((cfg_GetNojValue() & 0x02) || ctr_IsInActiveContainer() != 0) {
                // The search changes the panel selection, so the context is pushed and the pop at
                // the end undoes it. From here on the command is treated like one of another
                // window and asks for a switch.
                if (!other && wp_PushContext(window) == 0) {
                    other = true;
                    wp_LoadWindowPanel();
                }
                found = wp_FindFieldByControl(field, control);
            }
            if (!found && previous == -1) previous = field;
        }
        if (!found) {
            lost = true;
            evt_SetClickedField(previous);
        } else {
            kind = fld_CurKind();
            key = fld_Num(FN_HELP_KEY);
            // States 'y' and 'g' keep a field from taking commands. A button is the exception: it
            // posts Enter in both of them.
            char state = cfg_GetFieldState();
            bool enabled = state != 'y' && state != 'g';
            HWND own_control = wp_FieldControl();
            switch (kind) {
            case FK_BUTTON:
                done = true;
                evt_PostKeyEvent(WP_KEY_ENTER);
                // A button without a key of its own leaves it at Enter. With one, state 'y'
                // reports the key as the value of EVT_BUTTON_KEY, while an enabled button posts
                // the key itself.
                if (key != 0 && state != 'g') {
                    if (state == 'y') {
                        evt_PostKeyEvent(EVT_BUTTON_KEY);
                        evt_SetEventValue(key);
                        evt_SetEventField(field);
                        if (other) evt_SetSwitchWindow(window_id);
                    } else {
                        evt_PostKeyEvent(key);
                    }
                }
                break;
            case FK_RADIO:
            case FK_CHECK:
                if (enabled && code == BN_CLICKED) {
                    // The flag drops one click and is cleared. A click that arrives while a key
                    // event is pending is not reported either, so the earlier event stays.
                    if (s_suppressButtonClick != 0) {
                        s_suppressButtonClick = 0;
                    } else if (evt_KeyEvent() == 0) {
                        done = true;
                        evt_PostKeyEvent(EVT_CLICK_CHANGE);
                    }
                }
                break;
            case FK_LIST:
                if (!enabled) break;
                if (code == LBN_SETFOCUS) done = true;
                else if (code == LBN_SELCHANGE) evt_PostKeyEvent(EVT_CLICK_CHANGE);
                else if (code == LBN_DBLCLK) evt_PostKeyEvent(EVT_DOUBLE_CLICK);
                break;
            case FK_COMBO:
                if (!enabled) {
                    // A combo box that takes no input is closed again. The message is posted
                    // because CBN_DROPDOWN comes before the list is visible.
                    if (code == CBN_DROPDOWN && own_control != nullptr)
                        PostMessageA(own_control, CB_SHOWDROPDOWN, FALSE, 0);
                    break;
                }
                if (code == CBN_SETFOCUS) {
                    done = true;
                } else if (code == CBN_SELCHANGE) {
                    // With delayed selection a change counts once the choice is confirmed by
                    // CBN_SELENDOK. Otherwise every CBN_SELCHANGE counts, including those from
                    // moving through the list with the arrow keys.
                    if (!(fld_Chr(FC_CONTROL_FLAGS) & FCF_DELAYED_COMBO_SELECT)) evt_PostKeyEvent(EVT_CLICK_CHANGE);
                } else if (code == CBN_SELENDOK) {
                    if (fld_Chr(FC_CONTROL_FLAGS) & FCF_DELAYED_COMBO_SELECT) evt_PostKeyEvent(EVT_CLICK_CHANGE);
                } else if (code == CBN_EDITCHANGE) {
                    fld_MarkInputChanged();
                } else if (code == CBN_CLOSEUP) {
                    if (win_Ctl3dLoaded() && ctl_Get3DLevel() != 0) s_invalidateAfterPaint = own_control;
                } else if (code == CBN_DROPDOWN) {
                    if (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_RETURN_ON_DROPDOWN) {
                        evt_PostKeyEvent(EVT_CONTROL_REQUEST);
                        evt_SetEventField(-1);
                        evt_SetEventValue(0);
                    }
                }
                break;
            case FK_EDIT:
                if (!enabled) break;
                // EN_UPDATE comes after the text has changed and before it is drawn, so
                // wp_OnEditUpdate can correct it unseen. On losing the focus, the sent button-up
                // ends a mouse selection the control may still be tracking.
                if (code == EN_SETFOCUS) done = true;
                else if (code == EN_UPDATE) wp_OnEditUpdate(own_control);
                else if (code == EN_KILLFOCUS && own_control != nullptr)
                    SendMessageA(own_control, WM_LBUTTONUP, 0, 0);
                // (EN_HSCROLL: the other occurrences of a repeat group follow
                // once the entry-field editor paints them.)
                break;
            case FK_IMAGE:
                if (enabled && code == 0 && fld_Chr(FC_DATA_TYPE) == 5) done = true;
                break;
            default:
                break;
            }
        }
    }

    // A control that took the focus from another field without taking the
    // command (a skipped or grayed field): a list loses its selection, and
    // the focus goes back to the previous field. A field's own notification
    // (previous 0) changes nothing.
    if (!menu && !lost && !done && previous != 0 && field != previous) {
        bool focus = (kind == FK_LIST && code == LBN_SETFOCUS) || (kind == FK_COMBO && code == CBN_SETFOCUS) ||
                     (kind == FK_EDIT && code == EN_SETFOCUS) ||
                     (kind == FK_RADIO && evt_KeyEvent() == EVT_CLICK_CHANGE) || kind == FK_CHECK;
        if (focus) {
            // Posted, so the selection is removed after the list has finished its own handling of
            // the focus.
            if (kind == FK_LIST && wp_FieldControl() != nullptr)
                PostMessageA(wp_FieldControl(), LB_SETCURSEL, (WPARAM)-1, 0);
            // `previous` cannot be 0 here, so a value below 1 means that there was no current
            // field and the panel window itself asks for the focus.
            if (previous < 1) evt_SetFocusRequest(window);
            else evt_SetClickedField(previous);
        }
    }

    // Done: the command ends as a click on this field.
    if (done && evt_KeyEvent() != EVT_MENU && !lost) {
        u8* options = wl_CurOptions();
        bool no_field = options != nullptr && options[WO_NO_CURRENT_FIELD] != 0;
        // The click is noted when the conversation has to move: from another window, from another
        // field while the noted focus control is not this one, or in a window that runs without a
        // current field.
        if (other || (previous > 0 && ctl_NotedFocusControl() != ctl_CurrentControl()) || no_field) {
            evt_SetClickedField(field);
            if (!other && kind == FK_BUTTON && key != 0) {
                const u8* geometry = pnl_CurGeometry();
                // A button whose key is the panel's help or override key, the previous field's own
                // key or a negated exit key is noted with its number negated, field 12 as -12,
                // which sets it apart from an ordinary click.
                bool drops = (geometry != nullptr && (key == rd_i16(geometry + offsetof(PanelHeaderGeometry, help_key)) ||
                                                      key == rd_i16(geometry + offsetof(PanelHeaderGeometry, override_key)))) ||
                             key == previous_key || (cnv_CheckExitKey(key, 1) & WP_EXIT_NEGATED) != 0;
                if (drops) evt_SetClickedField((i16)-field);
            }
        }
    }
    if (done && other) {
        evt_SetSwitchWindow(window_id);
        evt_SetFocusRequest(window);
        const u8* attributes = pnl_CurAttributes();
        const u8* options = wl_CurOptions();
        // The field may have been found in a panel other than the one the window's options name.
        // That panel is remembered before the pop drops the selection.
        if (attributes != nullptr && options != nullptr &&
            memcmp(attributes + offsetof(PanelHeaderAttributes, panel_name), options + WO_PANEL_NAME, NAME_LEN) != 0)
            wl_RememberPanel();
    }

    if (!other) {
        // With -1 no field was current before, so the one selected here is cleared. With 0 the
        // command's own field was current and stays so; a menu command has selected none.
        if (previous == -1) {
            if (!menu) fld_ClearCurrent();
        } else if (previous != 0 && fld_SelectById(previous) == 0) {
            ctl_SetCurrentControl(wp_FieldControl());
        }
    } else {
        wp_PopContext();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Edit updates

// Sets the control's text as the engine's own change: modified, caret back.
static void wp_SetEditText(HWND control, const char* text, DWORD caret, DWORD sel_end)
{
    // SetWindowTextA clears the modify flag and moves the caret to the start, so both are set
    // again afterwards. The flag around it makes wp_OnEditUpdate ignore the update this raises.
    s_editReentry = 1;
    SetWindowTextA(control, text);
    SendMessageA(control, EM_SETMODIFY, TRUE, 0);
    SendMessageA(control, EM_SETSEL, caret, sel_end);
    s_editReentry = 0;
}

// The auto-skip key when the caret reached the limit and the field (or its
// panel) skips automatically.
static void wp_CheckAutoSkip(i32 caret, i32 limit)
{
    char own = (char)fld_Chr(FC_USAGE_OPTION);
    const u8* attributes = pnl_CurAttributes();
    char panel = attributes != nullptr ? (char)attributes[offsetof(PanelHeaderAttributes, cursor_skip)] : 'n';
    // 'y' or 'n' of the field wins, and other values leave it to the panel, where anything but 'n'
    // skips. With a limit of 10, the skip comes when the caret stands behind the tenth character.
    bool skips = own == 'y' || (own != 'n' && panel != 'n');
    if (skips && caret >= limit) evt_PostKeyEvent(KEY_AUTO_SKIP);
}

// Removes the character at `caret` (not the line break of a multi-line edit)
// when the caret is before the end of the text, and sets the text one
// shorter with the selection from the caret to `sel_end`.
static void wp_OvertypeChar(HWND control, DWORD caret, DWORD sel_end, i32* length, char* text)
{
    if ((i32)caret >= *length) return;
    if (ctl_IsMultiLineEdit() && text[caret] == '\r') return;
    // Typing X behind AB in ABCD gives ABXCD with the caret at 3. Two bytes, D and the terminator,
    // move down over the C, which leaves ABXD.
    memmove(text + caret, text + caret + 1, (size_t)(*length - (i32)caret));  // with the terminator
    --*length;
    wp_SetEditText(control, text, caret, sel_end);
}

// Takes the change back (EM_UNDO) and reads the text as it was into `old`
// (`capacity` bytes, terminated). Its length; -1 when the control cannot
// undo (the change then stays).
static i32 wp_UndoChange(HWND control, char* old, i32 capacity)
{
    if (SendMessageA(control, EM_CANUNDO, 0, 0) == 0) return -1;
    s_editReentry = 1;
    // Sent once per update: a second EM_UNDO would bring the change back.
    SendMessageA(control, EM_UNDO, 0, 0);
    s_editReentry = 0;
    i32 n = GetWindowTextA(control, old, capacity);
    if (n < 0) n = 0;
    if (n >= capacity) n = capacity - 1;
    old[n] = 0;
    return n;
}

// The change of a field that shows its picture (dates, picture editing):
// typed characters overwrite and pass over the picture's literals, erasing
// closes up the input positions. Answers the caret afterwards.
static DWORD wp_PictureUpdate(HWND control, char* text, i32 capacity, i32 length, DWORD caret, DWORD sel_end,
                              i32 limit, bool erasing)
{
    // After typing, the caret stands behind the new character: with a caret of 3 it is at place 2.
    i32 typed_at = (i32)caret - 1;
    if (!erasing && typed_at >= 0 && fld_PictureLiteralAt((i16)typed_at) == 0) {
        if ((i32)caret < limit && length > limit) {
            // Overtype of a full field. The typed character stands at
            // typed_at, the characters it pushed right from the caret on:
            // typing the first digit of a four-digit year blanks the old year
            // behind it (hence the text from one place further on).
            if (fld_Chr(FC_DATA_TYPE) == FDT_DATE) fld_IsYearStart(text + 1, (i16)(length - 1), (i16)typed_at);
            char literal = fld_PictureLiteralAt((i16)caret);
            // With limit 5 and a slash as the literal at place 2, typing 5 behind the 1 of 12/34
            // gives 152/34 with the caret at 2. The slash replaces the 2, one of the two slashes
            // is then removed, and 15/34 remains with the caret moved on to 3.
            if (literal != 0) text[caret] = literal;
            wp_OvertypeChar(control, caret, sel_end, &length, text);
            if (literal != 0 && (i32)caret + 1 <= length) {
                ++caret;
                s_editReentry = 1;
                SendMessageA(control, EM_SETSEL, caret, caret);
                s_editReentry = 0;
            }
        } else if ((i32)caret >= limit) {
            // Typed at the last place: the character pushed past the limit is cut off and the
            // caret stays at the end.
            if (length > limit) {
                text[limit] = 0;
                wp_SetEditText(control, text, (DWORD)limit, (DWORD)limit);
            }
            if ((i32)caret > limit) caret = (DWORD)limit;
        } else {
            // The text did not run past the limit: what stands before the
            // caret is written over the text as it was, which keeps the rest.
            std::vector<char> old((size_t)capacity, 0);
            // Typing 9 in front of the text 12 gives 912. Undo brings back 12, and the one
            // character before the caret is written over it: 92.
            i32 n = wp_UndoChange(control, old.data(), capacity);
            if (n >= 0) {
                for (i32 k = 0; k < (i32)caret && k < capacity - 1; ++k) old[(size_t)k] = text[k];
                // The text has grown by typing at its end, so it needs a new terminator behind the
                // typed character.
                if (n < (i32)caret) old[caret] = 0;
                wp_SetEditText(control, old.data(), caret, caret);
            }
        }
        return caret;
    }
    std::vector<char> old((size_t)capacity, 0);
    if (!erasing) {
        if (typed_at < 0) return caret;
        // Typed on a literal: the character goes to the next input position,
        // with blanks up to it and the literals in their places.
        char typed = text[typed_at];
        // `to` becomes the next place that is no literal, or the limit when there is none; in that
        // case the change is undone and the caret returns to where it was.
        i32 to = typed_at;
        while (to < limit && fld_PictureLiteralAt((i16)to) != 0) ++to;
        i32 n = wp_UndoChange(control, old.data(), capacity);
        if (n < 0) return caret;
        if (to >= limit || to >= capacity - 1) {
            wp_SetEditText(control, old.data(), (DWORD)typed_at, (DWORD)typed_at);
            return (DWORD)typed_at;
        }
        // Blanks go in first and the literals over them. With a slash at place 2, typing 3 behind
        // 12 undoes to 12, puts the slash at 2 and the 3 at 3, and ends the text at 4: 12/3.
        for (i32 k = n; k < to; ++k) old[(size_t)k] = ' ';
        for (i32 k = typed_at; k < to; ++k) old[(size_t)k] = fld_PictureLiteralAt((i16)k);
        old[(size_t)to] = typed;
        if (n <= to) old[(size_t)to + 1] = 0;
        caret = (DWORD)(to + 1);
        wp_SetEditText(control, old.data(), caret, caret);
        return caret;
    }
    // Erased at the caret: the later input characters move one input place
    // to the left, the literals stay and a blank is left behind.
    i32 n = wp_UndoChange(control, old.data(), capacity);
    if (n < 0) return caret;
    i32 at = (i32)caret;
    // Erasing the 2 of 12/34 leaves the caret at 1. After the undo, 3 moves to place 1 and 4 to
    // place 3, the slash is skipped and the last place becomes blank: 13/4 and a blank. If the
    // erased character was a literal, the old text is simply put back.
    if (at < n && fld_PictureLiteralAt((i16)at) == 0) {
        i32 previous = at;
        for (i32 k = at + 1; k < n; ++k) {
            if (fld_PictureLiteralAt((i16)k) != 0) continue;
            old[(size_t)previous] = old[(size_t)k];
            previous = k;
        }
        old[(size_t)previous] = ' ';
    }
    wp_SetEditText(control, old.data(), caret, caret);
    return caret;
}

// Corrects an edit control after the user's change: cuts it at the field's limit, then applies
// picture editing, the numeric check, or overtype and insert mode. Without bit 0x01 or 0x02 of the
// edit options, or without a current field, the control is left alone.
i16 wp_OnEditUpdate(HWND control)
{
    u8 options = win_GetEditOptions();
    if (s_editReentry != 0 || !(options & 0x03) || control == nullptr || !fld_HasCurrent()) return 0;
    // The text is read into a buffer of the call's own, bounded by it: a
    // one-line edit by its display length (at most 500), a multi-line edit
    // by its program length less one. The caller's data is only written
    // when the field is left.
    i32 limit = fld_Num(FN_DISPLAY_LENGTH);
    i32 capacity = WP_EDIT_BUFFER;
    if (ctl_IsMultiLineEdit()) {
        // A program length of 100 gives a limit of 99 characters and a buffer of 101 bytes. A
        // length of 0 or less leaves nothing to check against.
        capacity = fld_Num(FN_DATA_LENGTH);
        if (capacity <= 0) return 0;
        limit = capacity - 1;
        capacity += 1;
    } else if (limit < 0 || limit >= WP_EDIT_BUFFER) {
        limit = WP_EDIT_BUFFER - 1;
    }
    std::vector<char> buffer((size_t)capacity, 0);
    char* text = buffer.data();
    DWORD caret = 0, sel_end = 0;
    SendMessageA(control, EM_GETSEL, (WPARAM)&caret, (LPARAM)&sel_end);
    i32 length = GetWindowTextA(control, text, capacity);
    if (length < 0) length = 0;
    if (length >= capacity) length = capacity - 1;
    text[length] = 0;
    // What the control holds, which may be more than the buffer took.
    i32 held = GetWindowTextLengthA(control);
    // `held` above `length` shows that the buffer took just a part of the text. Picture editing is
    // skipped then, since it would write that part back as the whole.
    if (held < length) held = length;

    // Character mode: every change ends the wait with the key that made it.
    bool erasing = evt_EraseKeyFlag() != 0;
    const ConverseLayout* converse = api_CurrentConverse();
    if (converse->names != nullptr && converse->names_length > (i16)offsetof(ConverseNames, wait_mode) &&
        converse->names->wait_mode == '2') {
        // Erasing is reported as backspace, code 8. The step through u8 keeps characters above 127
        // positive: 0xE4 is posted as 228.
        if (erasing) evt_PostKeyEvent(8);
        else if (caret > 0 && (i32)caret <= length) evt_PostKeyEvent((i16)(u8)text[caret - 1]);
    }

    // An eleventh character typed at the end of a field with limit 10 leaves the caret at 11: the
    // text is cut to 10 characters and the caret set to 10. `held` has to follow, as the tests
    // below compare it with the new length and the limit.
    if ((i32)caret > limit) {
        text[limit] = 0;
        length = limit;
        held = limit;
        caret = caret > 0 ? caret - 1 : 0;
        if ((i32)caret > limit) caret = (DWORD)limit;
        wp_SetEditText(control, text, caret, caret);
    }
    if (sel_end < caret || (i32)sel_end > length) sel_end = caret;

    bool picture = fld_Chr(FC_DATA_TYPE) == FDT_DATE || fld_Chr(FC_SPECIAL_FORMAT) == 'y';
    if (picture && !ctl_IsMultiLineEdit() && held <= length) {
        caret = wp_PictureUpdate(control, text, capacity, length, caret, sel_end, limit, erasing);
        wp_CheckAutoSkip((i32)caret, limit);
    } else if (!erasing) {
        // A numeric field checks the typed character.
        bool rejected = false;
        if ((options & 0x40) && fld_Chr(FC_DATA_TYPE) == FDT_NUMERIC && caret > 0 && (i32)caret <= length) {
            // caret - 1 is the index of the typed character and also the place the caret returns
            // to once a rejected character has been undone.
            i16 n = pic_CheckKeyChar(text[caret - 1], (i16)(caret - 1));
            if (n != 0) {
                std::vector<char> old((size_t)capacity, 0);
                if (wp_UndoChange(control, old.data(), capacity) >= 0) wp_SetEditText(control, old.data(), caret - 1, caret - 1);
                pic_ShowKeyError(n);
                rejected = true;
            }
        }
        if (!rejected) {
            if ((cnv_InsertState() & 1) == 0) {
                // Overtype: a typed character takes the place of the one
                // after it.
                if (caret > 0 && (i32)caret <= length && (u8)text[caret - 1] >= 32) {
                    wp_OvertypeChar(control, caret, sel_end, &length, text);
                    wp_CheckAutoSkip((i32)caret, limit);
                }
            } else if (held > limit && (options & 0x40)) {
                // Insert: with the cut-at-limit option a text longer than
                // the limit is cut; a text that fits may auto-skip.
                text[limit] = 0;
                wp_SetEditText(control, text, caret, caret);
            } else if (held <= limit) {
                wp_CheckAutoSkip((i32)caret, limit);
            }
        }
    }
    // The erase mark holds for one change; left set, it would make the next typed character look
    // like an erasure.
    evt_SetEraseKeyFlag(0);
    return 0;
}

// ---------------------------------------------------------------------------
// System keys

// Bit `mask` of WindowOptions byte `offset` of `window` (found through the
// window list).
static bool wp_WindowOptionBit(HWND window, int offset, u8 mask)
{
    bool pushed = window != wp_Current();
    // A window whose context cannot be pushed answers false, as if the option were off.
    if (pushed && wp_PushContext(window) != 0) return false;
    const u8* options = wl_CurOptions();
    bool set = options != nullptr && (options[offset] & mask) != 0;
    if (pushed) wp_PopContext();
    return set;
}

// Posts the engine's key for Alt combinations and keeps Windows from acting on the same key again.
// s_menuKeyPending carries an Alt+letter that is a menu accelerator from its key-down to the
// SC_KEYMENU command that follows, which is then swallowed.
static LRESULT wp_OnSystemKey(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    prg_WindowMessageHook();
    if (fld_HasCurrent() && fld_CurKind() == FK_COMBO) ctl_CloseComboDropDown();
    if (mou_CaptureMode() == 1) mou_SetSelectionCapture(0, 2);
    else if (wp_HintState() != 0) wp_EndHint(0);

    HWND parent = wp_ParentOf(window);
    // An Alt key is translated once per press: on its key-up, or on its
    // key-down instead with character conversion bit 0x04. An F10 taken as a
    // function key is swallowed in both messages, so the menu bar never opens.
    if ((message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) && key_TranslateF10(message, wparam, lparam) != 0)
        return 0;
    UINT translated = (cfg_GetCharConversionMode() & 0x04) ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    if (message == translated) {
        i16 key = key_TranslateAltKey(wparam, 0);
        wp_PostKey(key);
        if (message == WM_SYSKEYDOWN && key >= WP_ALT_FIRST && key <= WP_ALT_LAST) {
            // A child window cannot have a menu bar, so its accelerators are looked up in the
            // entry of the parent.
            bool pushed = parent != nullptr && wp_PushContext(parent) == 0;
            const u8* state = wl_CurState();
            if (state != nullptr && rd_i16(state + WS_MENU_MARK) != 0 && mnu_FindAccelerator(key) != 0)
                s_menuKeyPending = 1;
            if (pushed) wp_PopContext();
        }
    }
    if (message == WM_SYSKEYUP) s_menuKeyPending = 0;
    if (message == WM_SYSCOMMAND) {
        // Windows uses the low four bits of this wParam internally, so they are masked off before
        // the comparison.
        UINT command = (UINT)(wparam & 0xFFF0);
        if (command == SC_KEYMENU) {
            if (s_menuKeyPending != 0) {
                s_menuKeyPending = 0;
                return 0;
            }
            // A child hands the menu command up to its parent, since the menu bar belongs to a
            // window further up.
            if (parent != nullptr) {
                SendMessageA(parent, WM_SYSCOMMAND, wparam, lparam);
                return 0;
            }
        } else if (command == SC_RESTORE && wp_WindowOptionBit(window, WO_SYSTEM_MENU, WO37_NO_RESTORE)) {
            return 0;
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// ---------------------------------------------------------------------------
// The smaller rows of the message table

static LRESULT wp_OnQueryEndSession()
{
    bool host = wp_HostActive();
    i16 answer = host ? end_QueryEndSessionHost(1) : end_QueryEndSession(1);
    // Returning 0 refuses the end of the session. Answer 1 does that, 3 hands the session end over
    // and agrees, and any other value just agrees.
    if (answer == 1) return 0;
    if (answer == 3) {
        if (host) end_HandOverEndHost();
        else end_HandOverSessionEnd();
    }
    return 1;
}

static LRESULT wp_OnEndSession(WPARAM ending)
{
    // 0 means that the session is not ending after all, for instance because another program
    // refused, so nothing is handed over.
    if (ending == 0) return 0;
    bool host = wp_HostActive();
    i16 mode = host ? end_QueryEndSessionHost(0) : end_QueryEndSession(0);
    // The low two bits decide, so 6 counts like 2; bit 0x04 is the one wp_OnClose looks at.
    if ((mode & 0x03) == 2) {
        if (host) end_HandOverEndHost();
        else end_HandOverSessionEnd();
    }
    return 0;
}

// State 1 is a frame on the screen and 2 one taken away while another application is active. The
// same toggle draws and removes it, so it must run exactly once per change of state; in other
// states nothing happens.
static void wp_OnActivateApp(WPARAM active)
{
    u8 frame = mou_FocusFrameState();
    if (frame == 1 && !active) {
        dc_ToggleFocusFrame();
        mou_SetFocusFrameState(2);
    } else if (frame == 2 && active) {
        dc_ToggleFocusFrame();
        mou_SetFocusFrameState(1);
    }
}

static LRESULT wp_OnTimer(HWND window, UINT_PTR timer, WPARAM wparam, LPARAM lparam)
{
    // The timer id alone does not decide: a timer is served for the window noted for it, and
    // others go to DefWindowProcA.
    if (timer == STL_TIMER_ID && window == stl_GetIndicatorWindow()) {
        stl_UpdateIndicators();
        return 0;
    }
    if (timer == WP_TIMEOUT_TIMER && window != nullptr && window == evt_TimeoutWindow()) {
        HWND top = GetAncestor(window, GA_ROOT);
        // WM_CANCELMODE makes the top-level window leave a modal state such as an open menu before
        // the timeout is reported.
        if (cfg_GetConverseTimeout() != 0 && top != nullptr) SendMessageA(top, WM_CANCELMODE, 0, 0);
        evt_PostKeyEvent(EVT_TIMEOUT);
        evt_SetEventValue(1);
        return 0;
    }
    return DefWindowProcA(window, WM_TIMER, wparam, lparam);
}

static LRESULT wp_OnMenuChar(HWND window, WPARAM wparam, LPARAM lparam)
{
    if (!(HIWORD(wparam) & MF_POPUP)) {
        // Virtual-key codes of letters equal the capitals, so f becomes F, the form in which
        // wp_OnSystemKey also passes an Alt key on.
        WPARAM ch = (WPARAM)toupper((unsigned char)LOWORD(wparam));
        i16 key = key_TranslateAltKey(ch, 0);
        i16 probe = key; // the mnemonic test may rewrite the key it is given
        // A letter that the panel takes as a mnemonic or an exit key closes the menu. The default
        // answer would ignore the letter and beep.
        if (key >= WP_ALT_FIRST && key <= WP_ALT_LAST && (cnv_HandleMnemonicKey(&probe) != 0 || cnv_CheckExitKey(key, 1) != 0))
            return MAKELRESULT(0, MNC_CLOSE);
    }
    return DefWindowProcA(window, WM_MENUCHAR, wparam, lparam);
}

static LRESULT wp_OnUser(HWND window, WPARAM code, LPARAM lparam)
{
    switch (code) {
    case 0:
        // Rebuilds the caret that WM_PAINT destroyed during a mouse capture. In other caret states
        // the message falls through to the default.
        if (evt_CaretState() != CARET_REBUILD) break;
        wp_OnSetFocus(window);
        return 0;
    case 1:
        evt_PostKeyEvent(EVT_TIMEOUT);
        evt_SetEventValue((i16)LOWORD(lparam));
        return 0;
    case 2:
    case 5:
        wp_OnControlRequest(window, (i16)code, lparam);
        return 0;
    case 3:
        // The low word becomes a control id with notification code 0, so 1007 acts like a click on
        // the control of field 7. lParam 1 marks it as a field command without a handle.
        wp_OnCommand(window, (WPARAM)LOWORD(lparam), 1);
        return 0;
    case 4:
        evt_PostKeyEvent((i16)LOWORD(lparam));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, WM_USER, code, lparam);
}

// ---------------------------------------------------------------------------
// The procedure

LRESULT CALLBACK wp_PanelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    // Rows without the program's message hook.
    case WM_QUERYENDSESSION:
        return wp_OnQueryEndSession();
    case WM_ENDSESSION:
        return wp_OnEndSession(wparam);
    case WM_GETMINMAXINFO:
        // A non-zero answer means that the size limits have been filled in and the default must
        // not replace them.
        if (wu_GetParentClientRect(window, reinterpret_cast<MINMAXINFO*>(lparam)) != 0) return 0;
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_NEXTDLGCTL:
        return 0;
    case WM_DRAWITEM:
        dc_DrawOwnerButton(window, (i16)wparam, reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
        return 0;
    case WM_NOTIFY:
        win_OnTabNotify(window, reinterpret_cast<const NMHDR*>(lparam));
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_PARENTNOTIFY:
        // A right press on a child control reaches the panel only as this notification to the
        // parent.
        if (LOWORD(wparam) == WM_RBUTTONDOWN && mou_OnRightButton(window, wparam, lparam, 3) == 1) return 0;
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_MOUSEWHEEL:
        if (wp_HostActive() && hook_HostInputMode() != 2) return 0;
        return wu_OnMouseWheel(wparam, lparam);
    case WP_TRAY_ICON:
        wu_OnTrayIconMouse(window, wparam, lparam);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSCOMMAND:
        return wp_OnSystemKey(window, message, wparam, lparam);
    default:
        break;
    }

    // The number of a registered message is known at run time, so it cannot be a case label; 0
    // means that there is none.
    UINT find_message = win_GetFindReplaceMessage();
    bool known = true;
    // This list and the switch below belong together. A message handled below but missing here
    // goes straight to DefWindowProcA, and one listed here without a case below would be taken for
    // the find-replace message.
    switch (message) {
    case WM_CREATE: case WM_DESTROY: case WM_MOVE: case WM_SIZE: case WM_ACTIVATE: case WM_SETFOCUS:
    case WM_KILLFOCUS: case WM_PAINT: case WM_CLOSE: case WM_ERASEBKGND: case WM_ACTIVATEAPP:
    case WM_MOUSEACTIVATE: case WM_HELP: case WM_KEYDOWN: case WM_CHAR: case WM_COMMAND: case WM_TIMER:
    case WM_HSCROLL: case WM_VSCROLL: case WM_MENUCHAR: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_PALETTECHANGED: case WP_PLUGIN_NOTIFY: case MM_MCINOTIFY: case WM_USER:
        break;
    default:
        known = find_message != 0 && message == find_message;
        break;
    }
    if (!known) return DefWindowProcA(window, message, wparam, lparam);

    prg_WindowMessageHook();
    // A case that ends in break still gets the default handling at the end; one that returns has
    // finished the message.
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        wp_OnDestroy(window);
        break;
    case WM_MOVE:
        win_OnMove(window, lparam);
        return 0;
    case WM_SIZE:
        win_OnSize(window, wparam, lparam);
        return 0;
    case WM_ACTIVATE:
        wp_OnActivate(window, wparam, (HWND)lparam);
        break;
    case WM_SETFOCUS:
        ctl_OnPanelFocus(window);
        wp_OnSetFocus(window);
        dc_RefreshFocusFrame(window, 1);
        break;
    case WM_KILLFOCUS:
        wp_OnKillFocus(window, (HWND)wparam);
        dc_RefreshFocusFrame(window, 0);
        break;
    case WM_PAINT:
        // The caret would get in the way of painting during a mouse capture, so it is destroyed.
        // The state tells WM_USER code 0 to create it again.
        if (mou_CaptureMode() != 0 && evt_CaretState() == CARET_SHOWN && drw_GetCaretPlace()->window == window) {
            DestroyCaret();
            evt_SetCaretState(CARET_REBUILD);
        }
        wp_OnPaint(window);
        return 0;
    case WM_CLOSE:
        wp_OnClose(window);
        return 0;
    case WM_ERASEBKGND:
        // Claims that the background has been erased, which prevents flicker but leaves the whole
        // update area to wp_OnPaint.
        return 1;
    case WM_ACTIVATEAPP:
        wp_OnActivateApp(wparam);
        break;
    case WM_MOUSEACTIVATE: {
        i16 answer = wp_OnMouseActivate(window, (i16)LOWORD(lparam));
        if (answer == 1) return MA_ACTIVATE;
        if (answer == -1) return MA_NOACTIVATEANDEAT;
        break;
    }
    case WM_HELP:
        ctl_OnHelpRequest(window, lparam);
        return 0;
    case WM_KEYDOWN: {
        i16 key = key_TranslateKeyDown(wparam, lparam);
        wp_PostKey(key);
        if (key == WP_KEY_F1 || key == WP_KEY_SHIFT_F1 || key == WP_KEY_CTRL_F1) ctl_SetHelpKeyFlag(1);
        key_QueueTypeAhead();
        return 0;
    }
    case WM_CHAR: {
        i16 key = key_TranslateChar(wparam, lparam);
        wp_PostKey(key);
        key_QueueTypeAhead();
        return 0;
    }
    case WM_COMMAND:
        wp_OnCommand(window, wparam, lparam);
        return 0;
    case WM_TIMER:
        return wp_OnTimer(window, (UINT_PTR)wparam, wparam, lparam);
    case WM_HSCROLL:
        ctl_OnScroll(window, wparam, (HWND)lparam, 'h');
        return 0;
    case WM_VSCROLL:
        // Under a host whose input mode is not 2, vertical scrolling is ignored. SB_ENDSCROLL
        // still passes, so that a scroll already begun can finish.
        if (wp_HostActive() && hook_HostInputMode() != 2 && LOWORD(wparam) != SB_ENDSCROLL) return 0;
        ctl_OnScroll(window, wparam, (HWND)lparam, 'v');
        return 0;
    case WM_MENUCHAR:
        return wp_OnMenuChar(window, wparam, lparam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        LRESULT brush = clr_OnCtlColor((HDC)wparam, (HWND)lparam, (i16)(win_GetEditOptions() & 0x08));
        // 0 means that there is no brush for this control, and the default colours apply.
        if (brush != 0) return brush;
        break;
    }
    case WM_MOUSEMOVE:
        if (mou_OnMouseMove(window, wparam, lparam) == 1) return 0;
        break;
    case WM_LBUTTONDOWN:
        mou_OnLeftButtonDown(window, wparam, lparam);
        mou_RestoreUserCursor();
        break;
    case WM_LBUTTONUP:
        mou_OnLeftButton(window, wparam, lparam, 1);
        mou_RestoreUserCursor();
        break;
    case WM_LBUTTONDBLCLK:
        mou_OnLeftButton(window, wparam, lparam, 2);
        break;
    case WM_RBUTTONUP:
        mou_OnRightButton(window, wparam, lparam, 1);
        break;
    case WM_RBUTTONDBLCLK:
        mou_OnRightButton(window, wparam, lparam, 2);
        break;
    case WM_PALETTECHANGED:
        ctl_OnPaletteChanged(window, wparam);
        break;
    case WP_PLUGIN_NOTIFY:
        wu_NotifyControlPlugin(window, lparam);
        return 0;
    case MM_MCINOTIFY:
        if (mci_OnNotify(wparam, lparam) != 0) return 0;
        break;
    case WM_USER:
        return wp_OnUser(window, wparam, lparam);
    default:
        // The registered find-replace message.
        key_OnFindMessage(window, lparam);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
