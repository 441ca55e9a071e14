// The panel window procedure: the class procedure of panel windows, tab
// pages and parent frames.
//
// It turns Windows messages into the converse events of the converse wait
// (the event slots of runtime/windows/scrollwin.h), paints the window's
// panels and keeps the engine's current window in step with the window that
// Windows talks about. A handler that works on a window other than the
// current one saves the engine's selection on the context stack
// (runtime/windows/context.h), selects that window and restores the
// selection afterwards; a window that no window-list entry holds (one still
// inside CreateWindowEx, or one of another part of the program) is left to
// DefWindowProcA, and its paint only validates it.
//
// Window-list entries move in the record heap whenever one is removed or
// grows, and most Windows calls here send messages that come back into this
// procedure: no handler keeps an entry's address across such a call; each
// finds its window again by id.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// The class procedure of the panel class.
LRESULT CALLBACK wp_PanelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Whether an event from `window`, other than the current window, may end the
// conversation: 1 when a conversation runs, its block allows other windows
// (ConverseNames byte 98 non-zero) and either the frame-converse flag is set,
// the two windows are a parent frame and its child, or the window belongs to
// the active container conversation; the window is then current under a
// context push that the caller pops. 0 otherwise, with nothing left pushed.
// Always notes the window as the focus request.
i16 wp_AcceptWindowEvent(HWND window);

// With a window: draws the caption of it and of each of its parents, while
// they are child windows with a caption, active, remembering the first.
// With null: draws the remembered ones inactive again and forgets them.
// Does nothing for the child window opened in a caller's window. 0.
i16 win_ShowChildCaptionActive(HWND window);

// The conversation is to switch to the window of the focus request: its id
// becomes switch_window. 0.
i16 win_NoteSwitchRequest();

// The handlers of the message table, each called with the window and the
// message's values.
i16 wp_OnPaint(HWND window);
i16 wp_OnSetFocus(HWND window);
i16 wp_OnKillFocus(HWND window, HWND new_focus);
i16 wp_OnActivate(HWND window, WPARAM state, HWND other);
// 1 MA_ACTIVATE, -1 MA_NOACTIVATEANDEAT, 0 default handling.
i16 wp_OnMouseActivate(HWND window, i16 hit_test);
i16 wp_OnClose(HWND window);
i16 wp_OnDestroy(HWND window);
i16 wp_OnControlRequest(HWND window, i16 code, LPARAM request);
i16 wp_OnCommand(HWND window, WPARAM wparam, LPARAM lparam);
// EN_UPDATE of the current field's edit control.
i16 wp_OnEditUpdate(HWND control);

// The update rectangle of the WM_PAINT being handled (drawing is clipped to
// it); all zero outside painting.
const RECT* wp_PaintRect();

// The next BN_CLICKED of a check box or radio button is ignored once (set on
// WM_SETFOCUS by the focus handling of the field controls).
void wp_SetSuppressButtonClick(u8 flag);
u8 wp_SuppressButtonClick();

// Set while the engine itself changes an edit control's text: the edit
// update handling does nothing meanwhile.
void wp_SetEditReentry(u8 flag);

// The embedded child window whose caption is drawn active (null none).
HWND wp_CaptionChild();

// End of a run: the procedure's own state is cleared.
void wp_ResetWindowProc();
