// Dragging of panel items: only the armed state is kept; no item is ever
// picked, so there is no frame, feedback window or drag under way.
#include "runtime/windows/drag.h"

static i16 s_state = 0;  // 0 off, 1 armed

HWND drag_FeedbackWindow() { return nullptr; }
bool drag_Active() { return false; }
i16 drag_DrawFeedbackRect() { return 0; }
i16 drag_FollowScroll(i16) { return 0; }

i16 drag_TrackMouse(i16 step)
{
    if (step == 1 && s_state == 0) s_state = 1;
    else if (step == 0) s_state = 0;
    return 0;
}

bool drag_Armed() { return s_state != 0; }
i16 drag_OnButtonDown(i16, i16) { return 0; }
i16 drag_OnMouseMove(i16, i16, i16) { return 0; }
