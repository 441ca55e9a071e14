// Tab pages of panel windows: the tab control of a window and its pages,
// and the layout of a window's panes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "runtime/base/base.h"

// The last child of class "SysTabControl32" of `window` (0 when none); with
// hide_pages non-zero every panel-class child is hidden on the way.
HWND win_FindTabControl(HWND window, i16 hide_pages);

// Writes the window name of the page behind tab `index` of the current
// window into the 8-byte buffer (left as it is when there is none). 0.
i16 win_GetTabPageName(i16 index, char* name);

// WM_NOTIFY of a panel window: a TCN_SELCHANGE of a tab control whose newly
// selected page (the tab's item data) is not the current window notes that
// page as the focus request and the window to switch to. 0.
i16 win_OnTabNotify(HWND window, const NMHDR* header);

// Moves the current window's tab control to (0, 0, width, height) and its
// pages to the new display area. No window holds a tab control yet: 0.
i16 win_ResizeTabControl(i32 width, i32 height);

// Lays out the child panes of the current window (a window of option flag
// 0x04) around its splitter for a client area of width x height pixels.
// The panes are not laid out yet: 0.
i16 win_LayoutChildPanes(i32 width, i32 height);
