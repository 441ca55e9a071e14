// Dragging of panel items at run time. Dragging is not built yet: no drag
// is ever armed or under way, there is no feedback window, and the calls
// below do nothing (each says what it does now).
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

// Dragging steps of the mouse handlers: step 1 arms, 2 picks the item under
// a double click's release, 3 finishes a pick, 0 turns dragging off. For now
// only the armed state is kept (steps 1 and 0); nothing is picked. 0.
i16 drag_TrackMouse(i16 step);

// Whether dragging is armed (capture letter 'd').
bool drag_Armed();

// A left button pressed at (x, y) of the panel window, and a mouse move
// (button held or not), while a frame is shown. No frame is ever shown yet:
// nothing happens. 0.
i16 drag_OnButtonDown(i16 x, i16 y);
i16 drag_OnMouseMove(i16 x, i16 y, i16 held);
