// Panel windows: creating, placing, showing, titling, activating and
// destroying the Windows window of the current window-list entry.
//
// Every operation works on the current window (runtime/store/winlist.h). A
// window whose show letter is 'y' has no Windows window; the window list
// calls none of these for it.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Creates the Windows window of the current entry and stores its handle in
// the entry's state. 0.
i16 win_CreatePanelWindow();

// Places and sizes the current window: mode 1 first placement after
// creation, 2 keep the present top-left corner, 0 after a change. 0.
i16 win_PlacePanelWindow(i16 mode);

// The window that owns or parents the current window's new windows (mode 0
// from the current window's options, 1 and 2 any window); 0 when none.
HWND win_GetOwnerHwnd(i16 mode);

// Creates the status bar of the current window. 0.
i16 win_CreateStatusBar();

// Displays or refreshes the current window. 0.
i16 win_ShowPanelWindow();

// Applies a show letter to the current window. 0.
i16 win_SetShowState(char letter);

// Applies the system menu flags of a window definition. 0.
i16 win_SetSystemMenu(u8 flags);

// Sets the current window's caption from its title, and its panel icon. 0.
i16 win_SetTitleAndIcon();

// Activates the current window. 0.
i16 win_ActivatePanelWindow();

// Destroys the current window's Windows window. 0.
i16 win_DestroyPanelWindow();

// Takes the current window's device context as the engine's current DC
// (engine_dc) unless one is held, hiding the caret while it is shown. 1 when
// it took one now, 0 when one was already held or the current window has no
// Windows window.
i16 win_GetDC();

// Ends a win_GetDC: shows the caret again and, when `got` is 1 (what
// win_GetDC answered), releases the DC and clears engine_dc. 0.
i16 win_ReleaseDC(i16 got);

// Invalidates the whole client area of the current window. 0.
i16 win_InvalidateWindow();

// Keep the engine's current window handle in step with the current entry
// (after a selection). 0.
i16 win_SyncCurrentHwnd();
i16 win_SyncHwndAfterSelect();
