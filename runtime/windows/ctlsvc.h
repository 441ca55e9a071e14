// Field control services: the operations through which the field code and
// the converse core reach the current field's Windows control (show, hide,
// disable, write-protect, check, focus, refresh, redraw, move, destroy),
// the three-dimensional look level, the panel window messages that concern
// fields (help request, focus, palette change), link fields and small
// wrappers.
//
// Every operation on a control first loads the current control from the
// current field's position record.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// 0 flat; 1 or 2 (2 with the three-dimensional controls library or Windows 4
// or later) when the current window's options ask for a three-dimensional
// look or setting "?U3D" is '1'.
i16 ctl_Get3DLevel();

// ---------------------------------------------------------------------------
// State of the current field's control

// 3 hide; 1 show disabled; 2 show enabled and read-only; any other value show
// enabled (an edit becomes writable again). Nothing while painting to a
// device. 0.
i16 ctl_SetFieldState(i16 state);

// Sets the check state of the current check box or radio button; while
// painting to a device the field is drawn instead (with `value` as its
// label). 0, or the drawing's result.
i16 ctl_SetButtonCheck(i16 state, const char* value);

// The window layer's run mode: always 1.
i16 ctl_GetControlMode();

// Gives the keyboard focus to the current field's control, unless a pending
// window switch after a click on another window is to win, the wait mode
// focuses nothing, or a tab control takes the focus. 0.
i16 ctl_FocusFieldControl();

// The tab control of a tab page takes the focus (tab focus state 1, then 2):
// 1 while it does; else the state becomes 0 and the answer 0.
i16 ctl_TakeTabFocus();
// The tab focus state: 0 none, 1 the tab control is asked to take the focus,
// 2 it has it, 3 reset on the next focus change.
void ctl_SetTabFocusState(u8 state);
u8 ctl_TabFocusState();

// Gives the keyboard focus to the current panel window itself. 0.
i16 ctl_FocusPanelWindow();

// Refreshes the current control: custom controls are told to, check boxes
// and owner-drawn radio buttons are invalidated (hidden over a transparent
// background). 0.
i16 ctl_RefreshControl();

// Destroys the current field's control (and a spin field's up-down control)
// and clears its handle. 0.
i16 ctl_DestroyFieldControl();

// A non-zero flag stops and closes the media of media fields. 0.
i16 ctl_StopMedia(i16 flag);

// The width in pixels of `length` bytes of `text` (at most 500 characters)
// in the current font on the current panel window.
i32 ctl_MeasureTextWidth(const char* text, i16 length);

// Repaints the current control's frame and client area at once. 0.
i16 ctl_RedrawControl();
// Updates the current panel window. 0.
i16 ctl_UpdatePanelWindow();

// Direction 1 stores the current control handle into the current field's
// record, 0 loads it from there. 1 when the handle is not null, else 0.
i16 ctl_AccessControlHandle(i16 direction);

// After a scroll or relayout: places the current control on its cells for
// the given row and column offsets of the window, keeping its size. 0.
i16 ctl_MoveFieldControl(i16 old_row_offset, i16 old_column_offset);

// CharUpperBuffA and CharLowerBuffA in place. 0.
i16 ctl_UpperCaseBuffer(char* buffer, i32 length);
i16 ctl_LowerCaseBuffer(char* buffer, i32 length);

// Makes field `field_id` current. 0 when selected, else non-zero.
i16 ctl_SelectField(i16 field_id);

// Around container panels (1, 0) and asked with -1; does nothing. 0.
i16 win_ContainerHook(i16 value);

// Opens the current field's link text (text 8) with the shell. 0.
i16 ctl_OpenFieldLink();

// The system's vertical scroll bar width and horizontal scroll bar height.
i32 win_VScrollWidth();
i32 win_HScrollHeight();

// ---------------------------------------------------------------------------
// Panel window messages that concern fields

// WM_SETFOCUS of a panel window, before its own focus handling: when the
// window is (or is related to) the current panel window and the current
// field is an unselected radio button first in the tab order, the click
// Windows is about to send is to be ignored. 0.
i16 ctl_OnPanelFocus(HWND window);

// WM_HELP of a panel window. A request that follows the F1 key (the
// help-key flag is set) only clears the flag. Otherwise the panel's help
// key is posted; a request that names a field control posts that field's
// key code instead when it has one, and makes the field the clicked field
// when it is not the current one. 0.
i16 ctl_OnHelpRequest(HWND window, LPARAM help_info);

// The help-key flag: set when F1, Shift+F1 or Ctrl+F1 was translated, so
// that the WM_HELP Windows sends after it is not taken as a second request.
void ctl_SetHelpKeyFlag(u8 flag);
u8 ctl_HelpKeyFlag();

// WM_PALETTECHANGED: while a palette is in use, every panel window is
// repainted unless a panel window changed the palette. 0.
i16 ctl_OnPaletteChanged(HWND window, WPARAM changer);

// Closes the drop-down list of the current field when it is a combo box. 0.
i16 ctl_CloseComboDropDown();

// WM_VSCROLL ('v') and WM_HSCROLL ('h') of a panel window or of a
// scroll-bar field (bar); the scroll-bar controls' code. 0.
i16 ctl_OnScroll(HWND window, WPARAM request, HWND bar, char letter);

// The control last given the focus by the focus functions (null none), and
// the current control (the control of the field the engine works on).
HWND ctl_NotedFocusControl();
void ctl_SetCurrentControl(HWND control);
HWND ctl_CurrentControl();

// End of a run: the services' own state is cleared.
void ctl_ResetControlServices();
