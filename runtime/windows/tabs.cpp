// Tab pages. No tab control is made yet: a window has none, no page name is
// given, and no pane is laid out; a tab selection that a tab control reports
// switches the conversation to its page.
#include "runtime/windows/tabs.h"

#include "runtime/store/units.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/wndproc.h"

HWND win_FindTabControl(HWND, i16) { return nullptr; }
i16 win_GetTabPageName(i16, char*) { return 0; }

i16 win_OnTabNotify(HWND, const NMHDR* header)
{
    if (header == nullptr || header->code != (UINT)TCN_SELCHANGE || header->hwndFrom == nullptr) return 0;
    i32 index = (i32)SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    TCITEMA item = {};
    item.mask = TCIF_PARAM;
    if (!SendMessageA(header->hwndFrom, TCM_GETITEMA, (WPARAM)index, (LPARAM)&item)) return 0;
    HWND page = (HWND)item.lParam;
    if (page == nullptr || page == unit_GetCurrentHwnd()) return 0;
    evt_SetFocusRequest(page);
    win_NoteSwitchRequest();
    return 0;
}

i16 win_ResizeTabControl(i32, i32) { return 0; }
i16 win_LayoutChildPanes(i32, i32) { return 0; }
