// Window-layer calls of window scrolling (runtime/store/scroll.h): scrolling
// the current window's client area, setting its scroll bars, and the key
// event slot of the converse wait through which a page turn hands event -7
// to the conversation.
//
// While the redirect flag is set (runtime/windows/layer.h) the client-area
// scroll and the scroll-bar position go to their redirect hooks
// (runtime/base/hooks.h). Otherwise the client area and the bars are not moved
// yet: those calls answer 0 and change nothing, so that the scrolling code
// stays the same when they get their bodies.
#pragma once

#include "runtime/base/base.h"

// Scrolls the current window's client area from the previous offsets (rows,
// columns) to the offsets its WindowState holds now. Answers 0.
i16 win_ScrollPanel(i16 prev_row_offset, i16 prev_col_offset);

// Sets the position (0 to 100) of a scroll bar: 'v' the current window's
// vertical bar, 'h' its horizontal bar, any other letter the current field's
// scroll-bar control. Answers 0.
i16 ctl_SetScrollPosition(i16 position, char letter);

// The key event slot of the converse wait: a window procedure or a scroll
// posts a KeyCode or a negative EventCode there, and the wait returns it.
void evt_PostKeyEvent(i16 code);

// The key event posted and not yet taken; 0 when none.
i16 evt_KeyEvent();

// Answers the pending key event and clears the slot.
i16 evt_TakeKeyEvent();
