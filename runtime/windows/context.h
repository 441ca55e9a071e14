// The context stack: the engine's current window, panel and field saved
// while a handler works on a window that Windows names by its handle.
//
// Every handler that works on a window other than the current one pushes
// the selection, selecting that window, and pops it when it is done; pushes
// and pops pair up within one handler, so the stack is empty between
// runtime calls. It holds 10 levels.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Saves the current window, panel, field (with its group) and the converse
// mode word, and makes the window-list entry whose Windows handle is
// `window` the current window, with no current field and the previous panel
// still selected. 0 when pushed; 1 when no entry has that handle, the
// handle is 0 or the stack is full (nothing is pushed, the selection is
// unchanged).
i16 wp_PushContext(HWND window);

// Restores the selection of the last push: the window, its panel (found
// again by name among the window's loaded panels, then among any window's),
// the field exactly as it was current (no field when none was) and its
// group, and the mode word. Does nothing on an empty stack. 0.
i16 wp_PopContext();

// Levels in use (0 when empty).
i16 wp_ContextDepth();
