// Handlers of the window and panel codes in their store form: open, put,
// get, clear, close and rotate windows; load and select panels.
//
// Windows are kept in the window list (runtime/store/winlist.h) and panels
// in memory objects (runtime/store/panel.h); the Windows windows themselves
// are the window layer's.
#pragma once

#include "runtime/base/base.h"

// Code 0: opens a window from a window definition (the entry layout; its
// parts are located through its length table). A definition with no visible
// width that names a panel opens a window for that panel. Answers 0; 1 when
// the block is malformed, the name is open already (without ?DUP '1'), no
// window id is free, or the panel cannot be opened. On failure the window
// that was current before is current again.
i16 api_OpenWindow(u8* block);

// Code 2 (NameBlock): loads the panel into the current window, first
// opening the default 80 x 25 window named after it when none is open; on 0
// its name becomes the window's current panel name. Answers the load's
// result (0, 1, 3, 4).
i16 api_LoadPanel(u8* block);

// Code 3: displays the current window: a menu-only window ('m') redraws its
// menu; any other is shown in its parent frame again (code 78) on its first
// display, or has its frame's menu shown again later, and is then displayed
// or refreshed. No current field afterwards. 0.
i16 api_DisplayWindow(u8* block);

// Code 73 (NameBlock): makes the window of that name current (an empty name,
// first byte 0: the first window); a window that is not first moves to the
// front of the list and gets its current panel selected. The engine's
// current window handle follows. 0; 1 when there is no such window (the
// current window then stays).
i16 api_SelectWindow(u8* block);

// Code 15 (NameBlock): selects the window as code 73 and, unless it has no
// Windows window ('y'), activates it. 0; 1 no such window.
i16 api_ActivateWindow(u8* block);

// Code 139 (NameBlock): code 15, then the window is brought to the
// foreground. As code 15.
i16 api_ForegroundWindow(u8* block);

// Code 117: the block is an i32 window handle, the host window in which
// panel windows without an owner are created; 0 keeps windows inside the
// host from being destroyed by the engine. -1 (the block is left as it is);
// 1 when the handle is no window of this process.
i16 api_SetHostWindow(u8* block);

// Code 11: unloads every panel of the current window and clears it. 0; 1
// without a current window.
i16 api_ClearWindow(u8* block);

// Code 12: closes the current window with its child windows; the window
// then current gets its current panel selected. 0; 1 without a current
// window.
i16 api_CloseWindow(u8* block);

// Code 18 (NameBlock): makes the loaded panel of that name in the current
// window current; it becomes the window's current panel name. 0; 1 when it
// is not loaded there or comes from a caller buffer being closed.
i16 api_SelectPanel(u8* block);

// Code 33: stores the definition in the entry of the window it names and
// applies the changes. 0; 1 for a malformed block.
i16 api_PutWindow(u8* block);

// Code 34: copies the definition of the window it names into it. 0; 1 when
// there is no such window.
i16 api_GetWindow(u8* block);

// Code 131: moves the first window to the end of the list. 0.
i16 api_RotateWindowList(u8* block);

// Work on a window that lives in a "$par" parent frame is done on the
// frame's window (a child in a frame shows its frame's menu).
// (1): when the current window lies in a frame, remembers it and makes the
// frame's window current; otherwise remembers nothing. (0): makes the
// remembered window current again.
void api_SwitchToParentFrame(i16 on);

// When the current window lies in a frame: redraws the frame's menu and
// makes the window current again.
void api_ReshowParentMenu();
