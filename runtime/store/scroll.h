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

// ===========================================================================
// Repeat groups: scrolling, buffer slots and scroll state
// ===========================================================================
//
// The current repeat group (runtime/store/group.h) shows visible_rows rows
// of a longer table. During a conversation the key area's +32 holds the
// wanted first visible occurrence and +36 the wanted horizontal offset; the
// scroll commands change those, the redisplay shows the group there.
//
// Buffer slots (slot i = buffer_number - 1) are in the panel's converse
// area (PanelConverseArea slot_*): a data pointer 0 = the rows of the
// group's text file, 1 = rows inside the program data record, 2 = the
// command-string interface's virtual rows, else a caller buffer. Each slot
// may have a position entry in the override list under key -(slot number):
// i16 length, i16 key, i16 mode (2 = 32-bit positions), i16, i32 row
// offset, i32 total rows.

enum {
    RSE_LENGTH = 0,
    RSE_KEY = 2,
    RSE_MODE = 4,
    RSE_ROW_OFFSET = 8,
    RSE_TOTAL_ROWS = 12,
    RSE_SIZE = 16,
    RSE_MODE_32BIT = 2,
    RPT_MAX_FIRST_BUFFERED = 16000,
    RPT_MAX_ROWS = 32000,
};

// Slot accessors of the current panel's converse area, slot 0 or 1 (zero /
// no effect without an area or for another slot).
i32 rpt_SlotData(int slot);
i16 rpt_SlotCount(int slot);
i16 rpt_SlotFirst(int slot);
i32 rpt_SlotOwner(int slot);      // the attribute-offset word: a text-file slot's owning group
void rpt_SetSlot(int slot, i32 data, i32 attributes, i32 table);
void rpt_SetSlotCount(int slot, i16 count);
void rpt_SetSlotFirst(int slot, i16 first);
void rpt_SetSlotBases(int slot, i32 data_offset, i32 attr_offset);

// The current group's slot (0 or 1), -1 without a buffer.
int rpt_CurSlot();

// The override-list entry of key `key` (-1 or -2), or null. rpt_GetSlotEntry
// grows it (or appends it) to at least `size` bytes, new bytes zero; null
// when the converse area cannot grow. rpt_SlotRows is a text-file slot's
// row buffer (entry + 14 + 4 x visible_rows of the current group), null
// without an entry or when the entry is too short to hold the rows.
u8* rpt_FindSlotEntry(i16 key);
u8* rpt_GetSlotEntry(i16 key, i32 size);
u8* rpt_SlotRows(i16 key);

// Scrolls the current group by a scroll command (3/4 up/down, 1/2
// left/right, 15/16 page up/down, 17/18 page left/right, 104/105 thumb with
// `percentage`), on key area +32/+36, clamped to the table; redisplays and
// sets the scroll bars. With no_commit 0 the current field's input is
// committed before the group moves. 0; 1 no current group.
i16 rpt_ScrollByKey(i16 command, i16 percentage, i16 no_commit);

// The group's scroll bars (a negative percentage from the positions). 0.
i16 rpt_SetVScroll(i16 percentage);
i16 rpt_SetHScroll(i16 percentage);
i16 rpt_VScrollPercent();
i16 rpt_OccurrenceFromPercent(i16 percentage);

// Shows the group at key area +32/+36 and puts the group's own positions
// back; key area +32 := the position shown. 0.
i16 rpt_Redisplay();
// Shows every field record of the group; when the visible rows are not
// buffered, a caller buffer ends the conversation with event -7 (key area
// +18 the group id) and a text-file slot reads its rows. 0; -7 rows wanted.
i16 rpt_RedisplayOccurrences();
i16 rpt_RefreshAfterScroll(i16 mode);
// -1 when the visible rows are not all in the group's buffer, else 0.
i16 rpt_VisibleRangeNotBuffered();

// Function codes 57 and 106 (the RepeatScrollBlock). 0; 1 no such group,
// both slots taken, a missing part 7 (106) or a group without position entry.
i16 rpt_SetPosition(u8* block);
i16 rpt_GetPosition(u8* block);
