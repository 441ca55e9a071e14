// Window scrolling and the paged window.
//
// A window shows a part of its panel's virtual area: the visible columns and
// rows at the scroll offsets of its WindowState (runtime/store/winlist.h).
// The scroll commands move those offsets by steps, pages and percentages,
// keep them inside the virtual area and keep the scroll bars in step.
//
// One window at a time is the paged window (scroll letter 'm'): the
// application holds its data in numbered pages, and scrolling past the top
// or the bottom of the virtual area turns to the previous or next page and
// posts event -7 (runtime/windows/scrollwin.h), which ends the conversation
// so that the application can supply the page.
#pragma once

#include "runtime/base/base.h"

// The scroll commands (ScrollAction).
enum ScrollCommand : i16 {
    SCR_LEFT = 1,
    SCR_RIGHT = 2,
    SCR_UP = 3,
    SCR_DOWN = 4,
    SCR_PAGE_UP = 15,
    SCR_PAGE_DOWN = 16,
    SCR_PAGE_LEFT = 17,
    SCR_PAGE_RIGHT = 18,
    SCR_VERTICAL_PERCENT = 104,    // the vertical position from a percentage
    SCR_HORIZONTAL_PERCENT = 105,  // the horizontal position from a percentage
};

enum {
    EVT_PAGE_CHANGED = -7,  // the page or position changed: the panel must be shown anew
    SCR_STEP_PIXELS_ACROSS = 8,
    SCR_STEP_PIXELS_DOWN = 16,
};

enum : char { WL_SCROLL_NONE = 'n', WL_SCROLL_PAGED = 'm' };

// The paged window: its id (0 none), the current page and the page count.
struct PagedWindowState {
    i16 window_id;
    i32 page;
    i32 page_count;
};

// Scrolls the current window by `command`; `percentage` goes with commands
// 104 and 105. The offsets stay within 0 .. virtual size - visible size (0
// when the virtual size is the smaller). On the paged window scrolling up at
// the top turns to the previous page (offset at the bottom), scrolling down
// at the bottom to the next page (offset 0), and command 104 selects the page
// at that percentage of the page count; each page turn posts event -7. When
// an offset changed and no event -7 is pending, the client area scrolls and
// the scroll bar follows. A window with scroll letter 'n', the minimum-size
// flag and the anchor-fields flag does not scroll. 0; 1 without a current
// window.
i16 wl_Scroll(i16 command, i16 percentage);

// One step across in columns and one step down in rows for the current
// window's cell size: about 8 by 16 pixels, at least one cell. A cell size
// of 0 or less counts as the default 8 x 16.
i16 wl_StepAcross();
i16 wl_StepDown();

// Sets the current window's vertical ('v') or horizontal ('h') scroll bar;
// a negative percentage is computed from the offsets (wl_ScrollBarPosition),
// one above 100 counts as 100.
// 0; 1 without a current window.
i16 wl_UpdateScrollBar(i16 percentage, char letter);

// The bar position 0 to 100 that the current window's offsets give: on the
// paged window the vertical bar covers all pages. 0 without a current window.
i16 wl_ScrollBarPosition(char letter);

// The current window becomes the paged window; a page or a count that is
// above 0 and differs from the stored one replaces it, and on any change the
// vertical bar is set. 0; 1 without a current window.
i16 wl_SetPage(i32 page, i32 page_count);

// The current page and page count of the paged window.
i32 wl_GetPage();
i32 wl_GetPageCount();

// True when the current window is the paged window (its id and scroll
// letter 'm').
bool wl_IsPagedWindow();

// The paged-window state.
const PagedWindowState& wl_PagedWindow();

// End of the run: no paged window, and no page event left pending.
void wl_ResetPagedWindow();
