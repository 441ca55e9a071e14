// Panel windows: creating, placing, showing, titling, activating and
// destroying the Windows window of the current window-list entry, and the
// host window that callers may hand over.
//
// Every operation works on the current window (runtime/store/winlist.h). A
// window whose show letter is 'y' has no Windows window; the window list
// calls none of these for it. The handle kept in a WindowState is only ever
// acted on when it names a live window of this process, so an entry whose
// handle is stale (the window is gone) or forged makes these calls do
// nothing.
//
// The window-list entry gets its handle only once CreateWindowEx has
// returned: a message that the new window receives while it is being created
// finds no entry for its handle.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Largest client area a panel window is given, in pixels each way, whatever
// sizes and cells a definition asks for.
enum { WIN_MAX_CLIENT_PIXELS = 8192 };

// Creates the Windows window of the current entry (class, styles, owner or
// parent from its options), its status bar and menu, places it, titles it
// and applies its show letter; stores the handle in the entry's state. A
// window that cannot be created leaves a zero handle. Through the redirect
// hook while the redirect flag is set. 0.
i16 win_CreatePanelWindow();

// Places and sizes the current window so that its client area shows its
// visible cells (scroll bars take whole cells), then stores the cells the
// client area really shows. Mode 1 first placement after creation, 2 keep
// the present top-left corner, 0 after a change (keeps the present width
// when the columns did not change). Through the redirect hook while the
// redirect flag is set. 0.
i16 win_PlacePanelWindow(i16 mode);

// The window that owns or parents the current window's new windows, dialogs
// and popup menus: mode 0 from the current window's options, 1 and 2 any
// window of the list; 0 when none. A window whose parent id is -1 answers
// the caller's window it was opened in. The current window stays current.
HWND win_GetOwnerHwnd(i16 mode);

// Function code 117: the first 32-bit value of the block is the host window,
// in which panel windows without an owner are created as children; 0 sets
// the keep-embedded flag instead (the engine then leaves windows inside the
// host alone when it closes them). 0; 1 when the handle is no window of
// this process (the host is then left as it was).
i16 win_SetHostWindow(const u8* block);

// The host window (0 none), the keep-embedded flag, and the last window
// created as a child of a caller's window (parent id -1).
HWND win_GetHostWindow();
bool win_KeepEmbedded();
HWND win_GetHostChild();

// A popup menu for a popup-menu window ('m') or a window that cannot carry a
// menu bar (a child window); otherwise a menu bar set on the current window.
// `owner` is the window the menu belongs to.
HMENU win_CreateMenuHandle(HWND owner);

// 1 when a window of frame style `style` can have scroll bars: an
// overlapped or frameless window, not of type 'e', and of type 's' only
// inside a parent frame. Else 0.
i16 win_HasScrollBars(u32 style);

// Makes the current window the foreground window, attaching to the
// foreground thread's input when a plain SetForegroundWindow is refused. 0.
i16 win_ForceForeground();

// win_CreateStatusBar (the status bar of the current window) is declared
// with the message line and status bar.
#include "runtime/windows/statusbar.h"

// Measures, once per run, the height of a drop-down combo box in the font of
// setting "?ALN" (0 when the setting is absent or "0"). 0.
i16 win_MeasureComboHeight();
i16 win_GetComboHeight();

// Displays or refreshes the current window: its first display paints it
// (a hidden window into a DC of its own) and applies its show letter, later
// ones repaint its panels. Through the redirect hook while the redirect flag
// is set. 0.
i16 win_ShowPanelWindow();

// Applies a show letter to the current window: 'x' hide, 'i' minimise, 'a'
// maximise, others show normally; then 'g' disables, any other enables; 'q'
// and 'r' also set the min/max boxes. 0.
i16 win_SetShowState(char letter);

// Overlapped windows only: 'q' removes the minimise and maximise boxes (and
// their system-menu items), 'r' restores them. Applying 'q' again keeps them
// removed. 0.
i16 win_SetMinMaxBoxes(char letter);

// Applies the system menu flags of a window definition: the default system
// menu less 0x01 Restore, 0x02 Move, 0x04 Size, 0x08 Minimise, 0x10
// Maximise, 0x20 Close; for overlapped windows 0x08 and 0x10 also remove the
// boxes (and their absence sets them). 0.
i16 win_SetSystemMenu(u8 flags);

// Sets the current window's caption from its title (trailing blanks cut),
// and, when the current panel asks for it, the icon file named after the
// panel as its large icon. 0.
i16 win_SetTitleAndIcon();

// Activates the current window; a child window is also brought to the top
// with an active caption. Through the redirect hook while the redirect flag
// is set. 0.
i16 win_ActivatePanelWindow();

// SetForegroundWindow and BringWindowToTop for the current window (code
// 139). 0.
i16 win_BringToForeground();

// Fills the current window's client area with its default colour (not while
// printing). 0.
i16 win_FillBackground();

// Destroys the current window's Windows window (and its menu); a visible
// top-level window first hands the focus to its owner. With a host window
// and the keep-embedded flag, windows inside the host are left alone. The
// entry, when it still exists, keeps a zero handle. Through the redirect
// hook while the redirect flag is set. 0.
i16 win_DestroyPanelWindow();

// Takes the current window's device context as the engine's current DC
// (engine_dc) unless one is held. 1 when it took one now, 0 when one was
// already held or the current window has no Windows window.
i16 win_GetDC();

// Ends a win_GetDC: when `got` is 1 (what win_GetDC answered), releases the
// DC and clears engine_dc. 0.
i16 win_ReleaseDC(i16 got);

// Invalidates the whole client area of the current window. 0.
i16 win_InvalidateWindow();

// The engine's current window handle: the current entry's handle, kept in
// step by the two calls below; 0 while a placement shows or hides scroll
// bars, so that the size messages this causes are ignored.
HWND win_CurrentHwnd();

// Keep the engine's current window handle in step with the current entry
// (after a selection). 0.
i16 win_SyncCurrentHwnd();
i16 win_SyncHwndAfterSelect();

// Called around a re-layout of the current window (1 before, 0 after); does
// nothing. 0.
i16 win_RelayoutHook(i16 before);

// Shows the focus and accelerator cues of the current window. 0.
i16 win_ShowKeyboardCues();

// End of the run: forgets the host window, the keep-embedded flag, the host
// child, the measured combo height and the current window handle.
void win_ResetPanelWindows();
