// Dragging of panel items: no drag is under way yet.
#include "runtime/windows/drag.h"

HWND drag_FeedbackWindow() { return nullptr; }
bool drag_Active() { return false; }
i16 drag_DrawFeedbackRect() { return 0; }
i16 drag_FollowScroll(i16) { return 0; }
