// The converse event wait, the message pump and the end of the window layer.
//
// The wait does not decide anything about the keys itself: the window
// procedures record what happened in the event slots (a key, a clicked
// field, a window to switch to), and the wait loops until one of them is
// set. The pump's part is to send keyboard messages that reach a field
// control to the panel window when the panel, not the control, must see
// them (Tab, Enter, function keys ...), so that the panel window procedure
// turns them into converse keys.
//
// A WM_QUIT that the pump takes is not an event of the conversation, but it
// belongs to the program: it is kept with its exit code and posted again
// when the wait (or the flush) is over, so that the program's own message
// loop still sees it.
#include "runtime/windows/evtwait.h"

#include <cassert>
#include <cstddef>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/fieldwin.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/statusbar.h"
#include "runtime/windows/wndproc.h"

enum {
    EVT_TIMEOUT_TIMER = 1,      // the converse time-out timer's id on its window
    EVT_USER_CARET = 0,         // WM_USER codes of the panel window procedure
    EVT_USER_TIMEOUT = 1,
    EVT_CUSTOM_ASK = 2,
    EVT_CUSTOM_CONSUMED = 2,    // a custom control's answer: it took the key
    RESULT_SWITCH = -3,
    RESULT_PAGE = -7,
    RESULT_CLICK = -10,
    RESULT_SCROLL_CLICK = -18,
    PLAYBACK_UNBOUND = 0x01,
    PLAYBACK_RECORDING = 2,
    EDT_CLIPBOARD_KEYS = 0x04,  // "?EDT": Insert with Shift/Ctrl and Ctrl+C/V/X stay with the edit
    ATTR_ENTER_TO_PANEL = 0x20, // field attribute byte: Enter leaves a multi-line edit
    DATA_TYPE_CUSTOM = 5,
    SCAN_MINUS = 12,            // main keyboard minus and equals keys
    SCAN_EQUALS = 13,
    KEY_PLAIN_UP = 328,         // plain KeyCodes of the cursor keys
    KEY_PLAIN_PGUP = 329,
    KEY_PLAIN_DOWN = 336,
    KEY_PLAIN_PGDN = 337,
    ENGINE_QUIT_CODE = 0,
};

// ---------------------------------------------------------------------------
// Event slots

static i16 s_keyEvent = 0;
static i16 s_eventValue = 0;
static i16 s_eventField = 0;
static i16 s_switchWindow = 0;
static HWND s_focusRequest = nullptr;
static i16 s_clickedField = 0;
static i16 s_rightClickField = 0;
static u8 s_scrollClick = 0;
static bool s_conversing = false;
static HWND s_timeoutWindow = nullptr;
static i32 s_timeoutPeriod = 0;
static HWND s_pendingShow = nullptr;
static u8 s_caretState = CARET_NONE;
static u8 s_eraseKeyFlag = 0;
static u8 s_traceMode = 1;     // 0 once tracing was found off
static u8 s_playbackMode = 1;  // bit 0: the record/playback hook is not bound yet

// A WM_QUIT taken by the pump, kept for posting again.
static bool s_quitTaken = false;
static int s_quitCode = 0;
// True while the end of the run drains the queue up to its own WM_QUIT, and
// whether that quit was taken.
static bool s_drainingOwnQuit = false;
static bool s_ownQuitTaken = false;

void evt_PostKeyEvent(i16 code) { s_keyEvent = code; }
i16 evt_KeyEvent() { return s_keyEvent; }
i16 evt_TakeKeyEvent()
{
    i16 code = s_keyEvent;
    s_keyEvent = 0;
    return code;
}
void evt_SetEventValue(i16 value) { s_eventValue = value; }
i16 evt_EventValue() { return s_eventValue; }
void evt_SetEventField(i16 field) { s_eventField = field; }
i16 evt_EventField() { return s_eventField; }
void evt_SetSwitchWindow(i16 id) { s_switchWindow = id; }
i16 evt_SwitchWindow() { return s_switchWindow; }
void evt_SetFocusRequest(HWND window) { s_focusRequest = window; }
HWND evt_FocusRequest() { return s_focusRequest; }
void evt_SetClickedField(i16 field) { s_clickedField = field; }
i16 evt_ClickedField() { return s_clickedField; }
void evt_SetRightClickField(i16 field) { s_rightClickField = field; }
i16 evt_RightClickField() { return s_rightClickField; }
void evt_SetScrollClick(u8 mark) { s_scrollClick = mark; }
u8 evt_ScrollClick() { return s_scrollClick; }
void evt_SetConversationRunning(bool running) { s_conversing = running; }
bool evt_ConversationRunning() { return s_conversing; }
void evt_SetTimeoutWindow(HWND window) { s_timeoutWindow = window; }
HWND evt_TimeoutWindow() { return s_timeoutWindow; }
i32 evt_TimeoutPeriod() { return s_timeoutPeriod; }
void evt_SetPendingShow(HWND window) { s_pendingShow = window; }
HWND evt_PendingShow() { return s_pendingShow; }
void evt_SetCaretState(u8 state) { s_caretState = state; }
u8 evt_CaretState() { return s_caretState; }
void evt_SetEraseKeyFlag(u8 flag) { s_eraseKeyFlag = flag; }
u8 evt_EraseKeyFlag() { return s_eraseKeyFlag; }

void evt_ResetSlots()
{
    s_keyEvent = s_eventValue = s_eventField = s_switchWindow = s_clickedField = s_rightClickField = 0;
    s_focusRequest = s_timeoutWindow = s_pendingShow = nullptr;
    s_timeoutPeriod = 0;
    s_scrollClick = s_eraseKeyFlag = 0;
    s_conversing = false;
    s_caretState = CARET_NONE;
    s_traceMode = 1;
}

// ---------------------------------------------------------------------------
// Helpers

// The current window-list entry's window handle (null without one).
static HWND evt_CurrentWindow()
{
    const u8* state = wl_CurState();
    return state != nullptr ? (HWND)(uintptr_t)rd_u32(state + WS_HWND) : nullptr;
}

// The current field's character part when the current window has a current
// field (option byte 31 zero, a panel and a field selected) and the part
// reaches the control letter; else null.
static const u8* evt_CurrentFieldPart()
{
    const u8* options = wl_CurOptions();
    if (options == nullptr || options[WO_NO_CURRENT_FIELD] != 0) return nullptr;
    if (pnl_Current() == nullptr || !fld_HasCurrent()) return nullptr;
    if (fld_CurCharacterLength() <= FC_CONTROL_TYPE) return nullptr;
    return fld_CurCharacter();
}

// The wait letter of the current converse block (byte 102 of its names
// area), null when the block has no names area that reaches it (the wait
// then runs in the default mode); and the seconds byte (105), 0 likewise.
static char* evt_WaitLetterSlot()
{
    const ConverseLayout* converse = api_CurrentConverse();
    if (converse == nullptr || converse->names == nullptr ||
        converse->names_length <= (i16)offsetof(ConverseNames, wait_mode))
        return nullptr;
    return &converse->names->wait_mode;
}

static u8 evt_WaitSeconds()
{
    const ConverseLayout* converse = api_CurrentConverse();
    if (converse == nullptr || converse->names == nullptr ||
        converse->names_length <= (i16)offsetof(ConverseNames, wait_seconds))
        return 0;
    return (u8)converse->names->wait_seconds;
}

// The letter a one-shot wait letter is rewritten to; any other letter is
// kept.
static char evt_RewrittenLetter(char letter)
{
    switch (letter) {
    case WAIT_ONCE_TMO: return 0;
    case WAIT_ONCE_POLL: return WAIT_POLL;
    case WAIT_ONCE_KEEP: return WAIT_KEEP;
    case WAIT_ONCE_SECONDS: return WAIT_SECONDS;
    default: return letter;
    }
}

static bool evt_IsOneShot(char letter)
{
    return letter == WAIT_ONCE_TMO || letter == WAIT_ONCE_POLL || letter == WAIT_ONCE_KEEP ||
           letter == WAIT_ONCE_SECONDS;
}

static void evt_KillTimeout()
{
    if (s_timeoutWindow == nullptr) return;
    KillTimer(s_timeoutWindow, EVT_TIMEOUT_TIMER);
    s_timeoutWindow = nullptr;
}

// Posts again a WM_QUIT that the pump took, with its exit code.
static void evt_RepostQuit()
{
    if (!s_quitTaken) return;
    s_quitTaken = false;
    PostQuitMessage(s_quitCode);
}

// 5b of the wait: the focus goes to the current field's control when the
// field has a control that takes the focus and is enabled for input, else to
// the panel window.
static void evt_RestoreFocus()
{
    const u8* part = evt_CurrentFieldPart();
    bool to_control = false;
    if (part != nullptr) {
        char kind = (char)part[FC_CONTROL_TYPE];
        bool takes_focus = kind != 'i' || part[FC_DATA_TYPE] == DATA_TYPE_CUSTOM || part[FC_USAGE_OPTION] == 'w';
        const u8* state = pnl_CurStateByte(fld_CurId());
        to_control = kind != 0 && kind != ' ' && takes_focus && state != nullptr && (*state & 0x01);
    }
    if (to_control)
        ctl_FocusFieldControl();
    else
        ctl_FocusPanelWindow();
}

// ---------------------------------------------------------------------------
// The pump

i16 evt_HasMessage()
{
    MSG msg;
    return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) ? 1 : 0;
}

i16 evt_NoteHelpKey(const MSG* message)
{
    assert(message != nullptr);
    if (message->wParam == VK_F1) ctl_SetHelpKeyFlag(message->message == WM_KEYDOWN ? 1 : 0);
    return 0;
}

i16 evt_FillPumpContext(PumpContext* context)
{
    assert(context != nullptr);
    *context = {};
    context->window = evt_CurrentWindow();
    const u8* part = evt_CurrentFieldPart();
    if (part == nullptr) return 0;
    context->field_kind = (char)part[FC_CONTROL_TYPE];
    context->input_state = (char)part[FC_INPUT_STATE];
    context->sub_kind = (char)part[FC_USAGE_OPTION];
    context->data_type = part[FC_DATA_TYPE];
    context->control = ctl_CurrentControl();
    context->attributes = part[FC_CONTROL_FLAGS];
    return 0;
}

static bool evt_IsKeyMessage(UINT message) { return message == WM_KEYDOWN || message == WM_KEYUP; }

static bool evt_IsFunctionKey(WPARAM vk) { return vk >= VK_F1 && vk <= VK_F24; }

static bool evt_IsExitKey(i16 code) { return cnv_CheckExitKey(code, 1) != 0; }

// The plain KeyCode of Up, Down, Page Up and Page Down; 0 for other keys.
static i16 evt_PlainCursorCode(WPARAM vk)
{
    switch (vk) {
    case VK_UP: return KEY_PLAIN_UP;
    case VK_DOWN: return KEY_PLAIN_DOWN;
    case VK_PRIOR: return KEY_PLAIN_PGUP;
    case VK_NEXT: return KEY_PLAIN_PGDN;
    default: return 0;
    }
}

// End and Home follow the end-key option: End with 1 or 2, Home with 2.
static bool evt_EndHomeToPanel(WPARAM vk)
{
    i16 mode = key_GetEndKeyMode();
    if (vk == VK_END) return mode == 1 || mode == 2;
    if (vk == VK_HOME) return mode == 2;
    return false;
}

static bool evt_IsMultiLineKind(char sub_kind)
{
    return sub_kind == 'm' || sub_kind == 's' || sub_kind == 'h' || sub_kind == 'b';
}

// Edit, list box and combo box controls ('e', 'l', 'o'): true when the
// message goes to the panel.
static bool evt_EditKeyToPanel(const MSG* msg, const PumpContext* c)
{
    bool edit = c->field_kind == 'e';
    bool enter_stays = edit && c->input_state == 0 &&
                       (c->sub_kind == 'm' || c->sub_kind == 's' || c->sub_kind == 'h');
    if (msg->message == WM_CHAR) {
        WPARAM ch = msg->wParam;
        if (ch >= 32 || ch == VK_BACK) return false;
        if (ch == VK_RETURN && enter_stays) return false;
        if ((ch == 3 || ch == 22 || ch == 24) && (win_GetEditOptions() & EDT_CLIPBOARD_KEYS)) return false;
        return true;
    }
    if (!evt_IsKeyMessage(msg->message)) return false;
    WPARAM vk = msg->wParam;
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
        return !edit && c->input_state == 'p';
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        return evt_IsExitKey(evt_PlainCursorCode(vk)) || (edit && !evt_IsMultiLineKind(c->sub_kind));
    case VK_RETURN:
        return !(enter_stays && !(c->attributes & ATTR_ENTER_TO_PANEL));
    case VK_TAB:
    case VK_ESCAPE:
        return true;
    case VK_INSERT: {
        bool held = (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000);
        return !((win_GetEditOptions() & EDT_CLIPBOARD_KEYS) && held);
    }
    case VK_BACK:
    case VK_DELETE:
        if (edit && msg->message == WM_KEYDOWN) s_eraseKeyFlag = 1;
        return false;
    case VK_END:
    case VK_HOME:
        return evt_EndHomeToPanel(vk);
    default:
        if (evt_IsFunctionKey(vk)) {
            evt_NoteHelpKey(msg);
            return true;
        }
        return false;
    }
}

// Push buttons, radio buttons and check boxes: every key but Space (and,
// for a check box, the plus and minus keys) goes to the panel.
static bool evt_ButtonKeyToPanel(const MSG* msg, const PumpContext* c)
{
    WPARAM vk = msg->wParam;
    if (vk == VK_SPACE) return false;
    if (c->field_kind == 'c') {
        u8 scan = (u8)((msg->lParam >> 16) & 0xFF);
        if (vk == VK_SUBTRACT || vk == VK_ADD || scan == SCAN_MINUS || scan == SCAN_EQUALS) return false;
    }
    evt_NoteHelpKey(msg);
    return true;
}

// Scroll bars keep the arrow keys and the page keys.
static bool evt_ScrollKeyToPanel(const MSG* msg)
{
    switch (msg->wParam) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT:
        return false;
    default:
        return true;
    }
}

// Image-kind fields: 1 the key goes to the panel, 0 it stays, 2 a custom
// control took the message (nothing is dispatched).
static int evt_ImageKeyRoute(MSG* msg, const PumpContext* c)
{
    if (c->data_type != DATA_TYPE_CUSTOM) return 1;
    WPARAM vk = msg->wParam;
    if (vk == VK_TAB || vk == VK_RETURN || c->sub_kind == 'a') {
        if (c->sub_kind == 'a' && c->control != nullptr &&
            wp_SendMessage(c->control, WM_USER, EVT_CUSTOM_ASK, (LPARAM)msg) == EVT_CUSTOM_CONSUMED)
            return 2;
        if (c->sub_kind != 't') return 1;
    }
    if (vk == VK_ESCAPE || evt_IsFunctionKey(vk)) return 1;
    if ((vk == VK_PRIOR || vk == VK_NEXT) && evt_IsExitKey(evt_PlainCursorCode(vk))) return 1;
    if (evt_EndHomeToPanel(vk)) return 1;
    return 0;
}

// Re-targets a keyboard message as the current field asks: 1 dispatch it
// (its window possibly replaced by the panel's), 0 do not dispatch (a custom
// control consumed it).
static int evt_RouteMessage(MSG* msg, const PumpContext* c)
{
    UINT m = msg->message;
    WPARAM vk = msg->wParam;
    if (c == nullptr) return 1;  // nowhere to send it: as it stands
    if (m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) {
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= VK_F1 && vk <= VK_F12)) {
            msg->hwnd = c->window;
            return 1;
        }
    }
    i16 tab_state = ctl_TabFocusState();
    if (c->field_kind == 0 && tab_state != 2) {
        if (evt_IsKeyMessage(m) && c->window != nullptr && IsChild(c->window, msg->hwnd)) msg->hwnd = c->window;
        return 1;
    }
    if (tab_state == 2 && (vk == VK_LEFT || vk == VK_RIGHT)) return 1;
    bool to_panel = false;
    switch (c->field_kind) {
    case 'e':
    case 'l':
    case 'o':
        if (m == WM_KEYDOWN) s_eraseKeyFlag = 0;
        to_panel = evt_EditKeyToPanel(msg, c);
        break;
    default:
        if (!evt_IsKeyMessage(m)) return 1;
        switch (c->field_kind) {
        case 'p':
        case 'r':
        case 'c':
            to_panel = evt_ButtonKeyToPanel(msg, c);
            break;
        case 'v':
        case 'h':
            to_panel = evt_ScrollKeyToPanel(msg);
            break;
        case 'i': {
            int route = evt_ImageKeyRoute(msg, c);
            if (route == 2) return 0;
            to_panel = route == 1;
            break;
        }
        default:
            break;
        }
    }
    if (to_panel && c->window != nullptr) msg->hwnd = c->window;
    return 1;
}

i16 evt_PumpMessage(const PumpContext* context)
{
    if (s_pendingShow != nullptr) {
        HWND show = s_pendingShow;
        s_pendingShow = nullptr;
        win_FlushMessages();
        Sleep(0);
        ShowWindow(show, SW_SHOWNA);
        if (context != nullptr && context->window != nullptr) SetActiveWindow(context->window);
    }
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        if (got == 0 && s_drainingOwnQuit) {
            s_ownQuitTaken = true;
        } else if (got == 0) {
            s_quitTaken = true;
            s_quitCode = (int)msg.wParam;
        }
        return 0;
    }
    if (key_FindDialogWindow() != nullptr && key_IsFindDialogMessage(&msg)) return 1;
    if (evt_RouteMessage(&msg, context) == 0) return 1;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return 1;
}

i16 win_FlushMessages()
{
    PumpContext context;
    bool with_context = evt_CurrentWindow() != nullptr;
    if (with_context) evt_FillPumpContext(&context);
    while (evt_HasMessage()) {
        if (evt_PumpMessage(with_context ? &context : nullptr) == 0 && !s_quitTaken) break;  // own quit or error
    }
    evt_RepostQuit();
    return 0;
}

// ---------------------------------------------------------------------------
// The wait

i16 evt_WaitEvent()
{
    u8 flag = wp_RedirectFlag();
    if (flag != 0) {
        wp_SetRedirectMode(0);
        i16 result = hook_WaitEvent();
        wp_SetRedirectMode(flag);
        return result;
    }
    return evt_EventLoop();
}

// Starts, keeps or stops the time-out timer for a wait of `letter` (after
// the rewrite).
static void evt_SetUpTimeout(char letter)
{
    i32 period;
    if (letter == WAIT_SECONDS || letter == WAIT_KEEP) {
        period = (i32)evt_WaitSeconds() * 1000;
        if (s_timeoutWindow != nullptr && (period == 0 || period != s_timeoutPeriod)) evt_KillTimeout();
    } else {
        period = (i32)cfg_GetConverseTimeout() * 60000;
    }
    s_timeoutPeriod = period;
    if (period != 0 && s_timeoutWindow == nullptr) {
        HWND window = evt_CurrentWindow();
        if (window != nullptr && SetTimer(window, EVT_TIMEOUT_TIMER, (UINT)period, nullptr) != 0)
            s_timeoutWindow = window;
    }
}

static void evt_PopStuffedKey() { key_PopStuffedKey(); }

i16 evt_EventLoop()
{
    HWND current = evt_CurrentWindow();
    if (s_caretState == CARET_HIDDEN) {
        ShowCaret(current);
        s_caretState = CARET_SHOWN;
    }

    char* slot = evt_WaitLetterSlot();
    char entry = slot != nullptr ? *slot : 0;
    if (slot != nullptr) *slot = evt_RewrittenLetter(entry);
    char letter = evt_RewrittenLetter(entry);
    bool poll = entry == WAIT_POLL || entry == WAIT_ONCE_POLL;
    bool focus_step = !evt_IsOneShot(entry);

    u32 idle = 0;
    if (!poll) evt_SetUpTimeout(letter);

    PumpContext context;
    evt_FillPumpContext(&context);
    // A dialog that the time-out watch cancelled since the last wait: the
    // time-out code -1 is queued ahead of the keys, so that this wait ends
    // with it as an unattended screen would.
    if (dlg_TakeTimeOut() != 0) {
        u8 code[2];
        wr_i16(code, -1);
        key_StuffKeys(code, (i16)sizeof code);
    }
    evt_PopStuffedKey();
    if (s_playbackMode & PLAYBACK_UNBOUND) s_playbackMode = (u8)wu_PlaybackHook(s_playbackMode, 0);

    while (s_switchWindow == 0 && s_clickedField == 0 && s_keyEvent == 0) {
        if (s_focusRequest != nullptr) {
            HWND now = evt_CurrentWindow();
            if (s_focusRequest != now) {
                s_switchWindow = wl_CurId();
                win_ActivatePanelWindow();
                s_switchWindow = 0;
            }
            if (focus_step) evt_RestoreFocus();
            s_focusRequest = nullptr;
        }
        if (s_caretState == CARET_REBUILD && !evt_HasMessage()) {
            HWND now = evt_CurrentWindow();
            if (now != nullptr) PostMessageA(now, WM_USER, EVT_USER_CARET, 0);
        }
        if (poll) {
            if (evt_HasMessage()) {
                idle = 0;
                evt_PumpMessage(&context);
            } else {
                bool dragging = !(mou_CaptureMode() & 0x01) && wp_HintState() == 0 && GetCapture() != nullptr;
                if (dragging) {
                    idle = 0;
                } else if (idle > (u32)win_GetPollRounds() || (mou_CaptureMode() & 0x01)) {
                    // No window to carry the end message (none, or destroyed
                    // since the wait began): the poll ends here, or it would
                    // spin for ever.
                    if (context.window == nullptr ||
                        !PostMessageA(context.window, WM_USER, EVT_USER_TIMEOUT, 1)) {
                        s_keyEvent = -1;
                        s_eventValue = 1;
                    }
                } else {
                    ++idle;
                }
            }
        } else {
            evt_PumpMessage(&context);
        }
        evt_PopStuffedKey();
    }

    i16 result;
    if (s_switchWindow != 0) {
        result = RESULT_SWITCH;
    } else if (s_keyEvent == RESULT_PAGE) {
        result = RESULT_PAGE;
        s_keyEvent = 0;
    } else if (s_clickedField == 0) {
        result = s_keyEvent;
        s_keyEvent = 0;
    } else if (s_scrollClick != 0) {
        result = RESULT_SCROLL_CLICK;
        s_scrollClick = 0;
    } else {
        result = RESULT_CLICK;
    }
    // A key recorded with the click stays for the next wait; the click's own
    // code does not, or the next wait would answer a click outside every
    // field once the converse core has taken the clicked field.
    if ((result == RESULT_CLICK || result == RESULT_SCROLL_CLICK) && s_keyEvent == RESULT_CLICK) s_keyEvent = 0;

    char after = slot != nullptr ? *slot : 0;
    if (s_timeoutWindow != nullptr && after != WAIT_KEEP) evt_KillTimeout();

    if (s_traceMode != 0) s_traceMode = (u8)up_TraceKey(key_TraceCode(result));
    if (s_playbackMode == PLAYBACK_RECORDING) wu_PlaybackHook(PLAYBACK_RECORDING, result);

    if (s_caretState == CARET_SHOWN) {
        HideCaret(evt_CurrentWindow());
        s_caretState = CARET_HIDDEN;
    }
    evt_RepostQuit();
    return result;
}

// ---------------------------------------------------------------------------
// End of the run

// Pumps the queue up to a WM_QUIT of the engine's own. A quit of the
// program's that is pending already is taken first and posted again
// afterwards, so that the program's exit code survives the end of the run.
static void evt_DrainQueue()
{
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        s_quitTaken = true;
        s_quitCode = (int)msg.wParam;
    }
    PostQuitMessage(ENGINE_QUIT_CODE);
    s_drainingOwnQuit = true;
    s_ownQuitTaken = false;
    // A flush inside the pump may take the quit as well: stop on the mark.
    while (!s_ownQuitTaken) {
        if (evt_PumpMessage(nullptr) == 0 && !s_ownQuitTaken) break;  // the queue failed
    }
    s_drainingOwnQuit = false;
    evt_RepostQuit();
}

i16 evt_Shutdown()
{
    bool started = win_LayerInitialised();
    if (started) {
        s_pendingShow = nullptr;
        help_ResetWinHelpCount();
        win_FlushMessages();
        clr_FreeAllColours();
        img_FreeAllImages();
        mci_ShutdownHook();
        evt_DrainQueue();
        evt_KillTimeout();
        dc_FreePrintLibrary();
        win_ShutdownWindowLayer();
    } else {
        clr_FreeAllColours();
        img_FreeAllImages();
        dc_FreePrintLibrary();
    }
    win_ResetPanelWindows();
    ctl_ResetControlServices();  // the edit subclass keeps its saved procedures: controls may outlive the run
    stl_Reset();
    evt_ResetSlots();
    wp_ResetWindowProc();
    mou_Reset();
    return 0;
}
