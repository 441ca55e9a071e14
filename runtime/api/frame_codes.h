// Handlers of the parent-frame codes 75 to 79: refit, select and show the
// "$par" frame of the current window, and detach the window from it.
//
// The frames themselves are the window layer's (runtime/windows/parframe.h).
#pragma once

#include "runtime/base/base.h"

// Code 75 (a window definition: the child's cell size and visible rows; 0
// rows takes the rows of the panel it names): refits the current window's
// frame. 0; 1 when the current window has no frame or the block is
// malformed.
i16 api_SizeParentFrame(u8* block);

// Code 76: activates the frame "$par0" + the current window's id. 0; 1 when
// the window has no frame or that frame is not open.
i16 api_SelectParentFrame(u8* block);

// Code 77: from a frame, makes its child current and activates it. 0; 1 when
// the current window is not a frame or its child is not open.
i16 api_ShowParentFrame(u8* block);

// Code 78: shows the current window in its frame again: a detached window's
// frame is redisplayed with its menu; a framed window's frame gets the
// window's data areas and is displayed. 0.
i16 api_ShowInParentFrame(u8* block);

// Code 79: detaches the current window from its frame. 0; 1 when it is not
// in a frame.
i16 api_DetachParentFrame(u8* block);
