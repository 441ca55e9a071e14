// Mouse input. No click is turned into a converse event yet and no capture
// is set; the focus frame state is kept for the window procedure.
#include "runtime/windows/mouse.h"

static u8 s_focusFrame = 0;

u8 mou_CaptureMode() { return 0; }
HWND mou_CaptureWindow() { return nullptr; }
i16 mou_OnMouseMove(HWND, WPARAM, LPARAM) { return 0; }
i16 mou_OnLeftButtonDown(HWND, WPARAM, LPARAM) { return 0; }
i16 mou_OnLeftButton(HWND, WPARAM, LPARAM, i16) { return 0; }
i16 mou_OnRightButton(HWND, WPARAM, LPARAM, i16) { return 0; }
i16 mou_SetSelectionCapture(i16, i16) { return 0; }
i16 mou_SetCaptureArea() { return 0; }
i16 mou_RestoreUserCursor() { return 0; }
u8 mou_FocusFrameState() { return s_focusFrame; }
void mou_SetFocusFrameState(u8 state) { s_focusFrame = state; }
