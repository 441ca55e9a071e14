// Dragging of panel items at run time. No drag is ever under way yet: there
// is no feedback window, and the calls do nothing.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// The window that shows the drag feedback (null when none), and whether a
// drag is under way.
HWND drag_FeedbackWindow();
bool drag_Active();

// Draws the feedback rectangle of the drag under way. For now 0.
i16 drag_DrawFeedbackRect();

// 1 before the current window's contents scroll, 0 after. For now 0.
i16 drag_FollowScroll(i16 starting);
