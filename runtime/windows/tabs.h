// Tab pages of panel windows: the tab control of a window and its pages.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// The last child of class "SysTabControl32" of `window` (0 when none); with
// hide_pages non-zero every panel-class child is hidden on the way.
HWND win_FindTabControl(HWND window, i16 hide_pages);

// Writes the window name of the page behind tab `index` of the current
// window into the 8-byte buffer (left as it is when there is none). 0.
i16 win_GetTabPageName(i16 index, char* name);
