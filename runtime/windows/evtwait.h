// The converse event wait, the message pump and the end of the window layer.
//
// While a panel is conversed the converse core asks for the next event with
// evt_WaitEvent. The wait runs the thread's message loop until a window
// procedure records an event in the slots below (a key, a click on a field,
// a window switch), then turns them into one result: a KeyCode or a negative
// EventCode. Everything here runs on the runtime's calling thread.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Event slots (ConverseEventState and the parts of EventWaitState that the
// window procedures write)

// The key event slot: a window procedure or a scroll posts a KeyCode or a
// negative EventCode there, and the wait returns it.
void evt_PostKeyEvent(i16 code);

// The key event posted and not yet taken; 0 when none.
i16 evt_KeyEvent();

// Answers the pending key event and clears the slot.
i16 evt_TakeKeyEvent();

// The slots that go with a key event: its value and field, the window the
// conversation is to switch to (window id, 0 none), the window that asked
// for the focus (null none), the field that was clicked (negative: a key of
// that push button drops the input; 0 none), the field under the last right
// click, and the scroll-click mark (a clicked-field event that came from a
// scroll action: the wait answers -18 instead of -10 and clears the mark).
void evt_SetEventValue(i16 value);
i16 evt_EventValue();
void evt_SetEventField(i16 field);
i16 evt_EventField();
void evt_SetSwitchWindow(i16 id);
i16 evt_SwitchWindow();
void evt_SetFocusRequest(HWND window);
HWND evt_FocusRequest();
void evt_SetClickedField(i16 field);
i16 evt_ClickedField();
void evt_SetRightClickField(i16 field);
i16 evt_RightClickField();
void evt_SetScrollClick(u8 mark);
u8 evt_ScrollClick();

// True while a conversation runs (set by the converse loop around its
// wait).
void evt_SetConversationRunning(bool running);
bool evt_ConversationRunning();

// The window that holds the converse time-out timer (timer 1; null none),
// and the timer's period in milliseconds.
void evt_SetTimeoutWindow(HWND window);
HWND evt_TimeoutWindow();
i32 evt_TimeoutPeriod();

// A window hidden after a move or resize because its background is
// transparent; the pump shows it again without activation (null none).
void evt_SetPendingShow(HWND window);
HWND evt_PendingShow();

// The caret state: 0 no caret; 1 created (or hidden for a scroll); 2 shown;
// 3 destroyed during painting, to be rebuilt; 4 created but hidden between
// waits.
enum : u8 { CARET_NONE = 0, CARET_CREATED = 1, CARET_SHOWN = 2, CARET_REBUILD = 3, CARET_HIDDEN = 4 };
void evt_SetCaretState(u8 state);
u8 evt_CaretState();

// The last key-down that the pump let through to an edit-field control was
// Backspace or Delete (read by the edit-change handling).
void evt_SetEraseKeyFlag(u8 flag);
u8 evt_EraseKeyFlag();

// Clears every slot above (the time-out timer is forgotten, not killed) and
// starts result tracing afresh (end of a run, and between tests).
void evt_ResetSlots();

// ---------------------------------------------------------------------------
// The wait

// What the pump knows of the current field. `field_kind` is 0 when the
// current window has no current field (its option byte 31 set, no panel or
// no field selected); the other letters are then not used. `window` is
// always the current panel window.
struct PumpContext {
    char field_kind;   // control letter (FieldCharacterPart byte 69)
    char input_state;  // byte 31
    char sub_kind;     // byte 65
    u8 data_type;      // byte 30 (5 marks a custom control)
    HWND window;       // the current panel window
    HWND control;      // the current field's control window
    u8 attributes;     // byte 51
};

// Wait-mode letters of the converse names area (byte 102).
enum : char {
    WAIT_ONCE_TMO = 's',      // once: "?TMO" minutes, no focus step; rewritten to 0
    WAIT_ONCE_POLL = 'c',     // once: poll, no focus step; rewritten to 'k'
    WAIT_POLL = 'k',          // poll: ends after the idle passes of "?CHK"
    WAIT_ONCE_KEEP = 'u',     // once: seconds, timer kept; rewritten to 't'
    WAIT_KEEP = 't',          // byte 105 seconds, timer kept after the wait
    WAIT_ONCE_SECONDS = 'b',  // once: seconds, timer killed; rewritten to 'a'
    WAIT_SECONDS = 'a',       // byte 105 seconds, timer killed after the wait
};

// The next converse result. While the redirect flag is set the flag is
// cleared, the redirect layer's wait hook answers, and the flag is set
// again; otherwise evt_EventLoop.
i16 evt_WaitEvent();

// Pumps messages until a window procedure records an event, then answers
// it: -3 when switch_window is set; -7 when the key event is -7 (cleared);
// the key event (cleared) when no field was clicked; else -18 after a
// scroll click (mark cleared) or -10. The wait letter of the current
// converse block chooses the time-out and is rewritten for one-shot letters.
// A WM_QUIT taken meanwhile does not end the wait; it is posted again, with
// its exit code, when the wait returns.
i16 evt_EventLoop();

// Takes and dispatches the next message of the thread (blocking), first
// showing a pending window. Keyboard messages of field controls are sent to
// the panel window as the current field's kind asks (context null: every
// message goes unchanged). 0 when WM_QUIT was taken (its exit code is kept
// for re-posting), else 1.
i16 evt_PumpMessage(const PumpContext* context);

// Non-zero when any message is queued for the thread.
i16 evt_HasMessage();

// Pumps every queued message (with a context while a window is current). A
// WM_QUIT taken meanwhile is posted again at the end. 0.
i16 win_FlushMessages();

// Fills `context` from the current window and field. 0.
i16 evt_FillPumpContext(PumpContext* context);

// A key message whose virtual key is F1 sets the help-key flag on WM_KEYDOWN
// and clears it on any other message. 0.
i16 evt_NoteHelpKey(const MSG* message);

// End of the run (function code 16). When the window layer was started:
// forgets the pending show, resets the help count, flushes the queue, frees
// the cached colours and images, calls the media shutdown hook, posts a
// WM_QUIT of its own and pumps until it is taken (a quit of the program's
// that was pending already is posted again afterwards), kills the time-out
// timer, unloads
// the print library and ends the window layer (every window class is
// unregistered, so the next window starts the layer and registers them
// again). Otherwise frees the cached colours and images and unloads the
// print library only. In every case forgets the host window, the
// status-line indicators, the wait's slots and the window procedure's state.
// Memory objects are freed by the caller afterwards. 0.
i16 evt_Shutdown();
