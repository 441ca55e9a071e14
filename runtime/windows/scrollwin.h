// Resizing, moving and scrolling panel windows.
//
// When the user or the program resizes, minimises, maximises or moves a
// panel window, its WindowState (runtime/store/winlist.h) follows: visible
// cells (whole cells only; a partial cell at the right or bottom edge is kept
// apart), scroll bars, scroll offsets, show letter and position. When a
// window's scroll offsets change, its client area scrolls by the pixel
// difference, and linked windows follow.
//
// While the redirect flag is set (runtime/windows/layer.h) the client-area
// scroll and the scroll-bar position go to their redirect hooks
// (runtime/base/hooks.h).
#pragma once

#include <windows.h>

#include "runtime/base/base.h"
#include "runtime/windows/evtwait.h"  // the event slots that the handlers here fill

// Window option bits used here besides those of runtime/store/winlist.h.
enum : u8 {
    WO32_LINKED_SCROLL = 0x40,  // windows of the same parent follow this window's scrolling
};

enum {
    EVT_CLOSE = -5,             // the window was closed
    EVT_SWITCH = -3,            // the conversation moves to switch_window
    EVT_MENU = -6,              // a menu command (event field = its id)
    EVT_CLICK_CHANGE = -2,      // a list, combo, check box or radio button changed
    EVT_TIMEOUT = -1,           // time-out or poll end (event value says which)
    EVT_BUTTON_KEY = -8,        // a skipped push button that carries a key
    EVT_RESIZED = -9,           // the window was moved or resized
    EVT_DOUBLE_CLICK = -12,     // a list box double click
    EVT_CONTROL_REQUEST = -16,  // a custom-control or drop-down request
    EVT_SESSION_CLOSE = -23,    // closing an enclosing window while the session ends
    KEY_AUTO_SKIP = 31,         // the auto-skip key of entry fields
};

// ---------------------------------------------------------------------------
// Size and move

// WM_SIZE of a panel window: `type` the SIZE_* code, `size` the client width
// in the low word and height in the high word. Ignored while the window
// layer has no current window handle (before the first window, and while a
// placement shows or hides scroll bars), and for a handle that no window-list
// entry holds (a window still inside CreateWindowEx). A window other than the
// current one is worked on under a context push; the selection is the same
// afterwards. 0.
i16 win_OnSize(HWND window, WPARAM type, LPARAM size);

// WM_MOVE of a panel window: the client origin (signed x in the low word, y
// in the high word) becomes the window's stored position in position units,
// except for pane windows. 0.
i16 win_OnMove(HWND window, LPARAM origin);

// Runs the size handling of the current window again, first one pixel wider,
// then at its true client size, so that every size-dependent step runs even
// when the size did not change. Through the redirect hook while the redirect
// flag is set. 0.
i16 win_ForceResize();

// ---------------------------------------------------------------------------
// Scrolling

// Scrolls the current window's client area from the previous offsets (rows,
// columns) to the offsets its WindowState holds now, by the pixel difference
// of the two; linked windows follow. Through the redirect hook while the
// redirect flag is set. 0.
i16 win_ScrollPanel(i16 prev_row_offset, i16 prev_col_offset);

// Every other window of parent `parent_id` with show letter 0 follows a
// scroll of window `window_id`: a wide window (fewer visible rows than
// columns) horizontally, to column offset h_pixels / its cell width, by dx;
// any other vertically, to row offset v_pixels / its cell height, by dy.
// Window `window_id` is current afterwards. 0.
i16 win_ScrollLinkedPanels(i16 window_id, i16 parent_id, i32 h_pixels, i32 v_pixels, i32 dx, i32 dy);

// Sets the position (0 to 100, the range of a window's scroll bars) of a
// scroll bar: 'v' the current window's vertical bar, 'h' its horizontal bar;
// any other letter the current field's scroll-bar control
// (ctl_SetFieldScrollPosition, runtime/windows/ctlscroll.h). 0.
i16 ctl_SetScrollPosition(i16 position, char letter);
