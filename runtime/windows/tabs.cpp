// Tab pages. No tab control is made yet: a window has none, and no page
// name is given.
#include "runtime/windows/tabs.h"

HWND win_FindTabControl(HWND, i16) { return nullptr; }
i16 win_GetTabPageName(i16, char*) { return 0; }
