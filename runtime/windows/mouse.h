// Mouse input of panel windows: clicks, the mouse capture modes, the user's
// cursor and the focus frame around a control.
//
// Until clicks are turned into converse events, no mouse message is handled
// here (each handler answers 0: not handled) and no capture is ever set.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// The mouse capture mode (0 none) and the window that holds it (null none).
u8 mou_CaptureMode();
HWND mou_CaptureWindow();

// WM_MOUSEMOVE: 1 when handled. For now 0.
i16 mou_OnMouseMove(HWND window, WPARAM keys, LPARAM position);

// WM_LBUTTONDOWN. For now 0.
i16 mou_OnLeftButtonDown(HWND window, WPARAM keys, LPARAM position);

// Left button released (mode 1) or double-clicked (mode 2). For now 0.
i16 mou_OnLeftButton(HWND window, WPARAM keys, LPARAM position, i16 mode);

// Right button released (1), double-clicked (2), or pressed on a child
// control (3, position in the panel window). 1 when handled. For now 0.
i16 mou_OnRightButton(HWND window, WPARAM keys, LPARAM position, i16 mode);

// Starts (mode 1) or ends (mode 0) the selection capture. For now 0.
i16 mou_SetSelectionCapture(i16 mode, i16 flag);

// Recomputes the capture area after the capture window moved or changed
// size. For now 0.
i16 mou_SetCaptureArea();

// Sets the user's cursor again when one is defined. For now none is: 0.
i16 mou_RestoreUserCursor();

// The focus frame drawn by the engine around the current control: 0 none,
// 1 drawn, 2 taken away while the application is inactive.
u8 mou_FocusFrameState();
void mou_SetFocusFrameState(u8 state);
