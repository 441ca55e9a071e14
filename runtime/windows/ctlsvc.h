// Field control services: the three-dimensional look level and the small
// helpers the controls and the drawing share.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// 0 flat; 1 or 2 (2 with the three-dimensional controls library or Windows 4
// or later) when the current window's options ask for a three-dimensional
// look or setting "?U3D" is '1'.
i16 ctl_Get3DLevel();

// ---------------------------------------------------------------------------
// Focus, help, palette and scroll notifications of panel windows
//
// Until the field controls are created, no control takes part: the focus
// handling notes no control, a help request shows nothing, a palette change
// repaints nothing and scroll notifications scroll nothing.

// WM_SETFOCUS of a panel window, before its own focus handling (may ask the
// window procedure to ignore the next button click). For now 0.
i16 ctl_OnPanelFocus(HWND window);

// WM_HELP of a panel window. A help request that follows a help key (the
// help-key flag is set) is ignored once, clearing the flag; any other shows
// nothing yet. 0.
i16 ctl_OnHelpRequest(HWND window, LPARAM help_info);

// The help-key flag: set when F1, Shift+F1 or Ctrl+F1 was translated, so
// that the WM_HELP Windows sends after it is not taken as a second request.
void ctl_SetHelpKeyFlag(u8 flag);
u8 ctl_HelpKeyFlag();

// WM_PALETTECHANGED. For now 0.
i16 ctl_OnPaletteChanged(HWND window, WPARAM changer);

// Closes the drop-down list of the current field's combo box. For now 0.
i16 ctl_CloseComboDropDown();

// WM_VSCROLL ('v') and WM_HSCROLL ('h') of a panel window or of a
// scroll-bar field (bar). For now 0.
i16 ctl_OnScroll(HWND window, WPARAM request, HWND bar, char letter);

// The control whose focus the focus functions noted (null none), and the
// current control (the current field's Windows control). For now only what
// the window procedure sets.
HWND ctl_NotedFocusControl();
void ctl_SetCurrentControl(HWND control);
HWND ctl_CurrentControl();
