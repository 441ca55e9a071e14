// Mouse input of panel windows: clicks, the mouse capture modes, the user's
// cursor and the focus frame around a control.
//
// The panel window procedure hands its mouse messages here. A left click on
// a field ends the converse wait as a click (-10, the field in
// clicked_field), a double click with -12; right clicks end it with -11 or
// -13 or open the edit menu of an entry field; a click on an image field
// delivers the field's key. A conversation may ask for mouse capture (the
// capture letter of its converse names): the mouse is then followed across
// the capture area (the capture window's client rectangle), the window
// scrolls by itself when the mouse is pulled past an edge, and a release
// outside ends the wait with -14 (capture mode 3).
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Capture modes.
enum : u8 {
    MOU_CAPTURE_OFF = 0,
    MOU_CAPTURE_INSIDE = 1,  // captured while the mouse is inside the area
    MOU_CAPTURE_ARMED = 2,   // released; taken again when the mouse comes back
    MOU_CAPTURE_ALL = 3,     // every mouse input, at once
};

// The mouse capture mode (0 none) and the window that holds it (null none).
u8 mou_CaptureMode();
HWND mou_CaptureWindow();

// The second window of a capture (null none) and the capture area in the
// capture window's client pixels.
HWND mou_SecondWindow();
RECT mou_CaptureArea();

// WM_MOUSEMOVE of a panel window (and, during a capture, of its field
// controls in the control's own coordinates): follows the capture, scrolls
// past the edges at most every 50 ms, sets the kept cursor. 1 when it set
// the cursor (the caller does not restore the class cursor), else 0.
i16 mou_OnMouseMove(HWND window, WPARAM keys, LPARAM position);

// WM_LBUTTONDOWN: notes the press (and, in mode 3, whether it was inside the
// capture area), then mou_OnLeftButton kind 0. 0.
i16 mou_OnLeftButtonDown(HWND window, WPARAM keys, LPARAM position);

// A left button pressed (kind 0), released (1) or double-clicked (2): the
// clicked field, the click events -10 / -12, the -14 of a release outside a
// mode-3 capture, image field keys. 0.
i16 mou_OnLeftButton(HWND window, WPARAM keys, LPARAM position, i16 kind);

// Right button released (1), double-clicked (2), or pressed on a child
// control (3, position in the panel window): -11 / -13, the edit menu of an
// entry field or the window's menu as a pop-up. 1 when a kind-3 press was
// taken, else 0.
i16 mou_OnRightButton(HWND window, WPARAM keys, LPARAM position, i16 kind);

// Mode 0 releases the capture (flag 0 also forgets the second window; flag
// 2 leaves the mode at 2); modes 1 and 3 start capturing for the current
// panel window; 4 and 5 start 1 and 3 with the second window whose id is
// `flag`. 0.
i16 mou_SetSelectionCapture(i16 mode, i16 flag);

// Sets the capture area to the client rectangle of the capture window
// (after it moved, changed size or scrolled). 0.
i16 mou_SetCaptureArea();

// Remembers the window of window id `id` as the second window of a capture,
// with its client size (null when there is no such window). 0.
i16 mou_SetSecondWindow(i16 id);

// Where (x, y) of the capture window lies: 0 inside the capture area; -1
// outside; while the left button is held past an edge, 1 to 4 (the
// ScrollAction left, right, up, down) when the window can scroll that way,
// 0 when it cannot.
i16 mou_EdgeHitTest(i16 x, i16 y);

// `state` when non-zero; otherwise 2 when `window` holds the mouse capture,
// else 0.
i16 mou_CheckCapture(u8 state, HWND window);

// Converts client pixels of the current window into nominal cell pixels
// (scroll offset included), kept as the last cell position. 0.
i16 mou_PixelToCell(i16 x, i16 y);

// The last cell position of mou_PixelToCell (nominal cell pixels).
i16 mou_LastCellX();
i16 mou_LastCellY();

// The index (from `start`, 1-based) of the character of an entry field's
// text under the last cell position, for the caret: `column` is the field's
// column, `text` + `start` - 1 the shown text of `length` characters,
// `width` the field width in tenths of a column (aligned texts are placed
// in it). A position beyond the text gives the place after its last
// character.
i16 mou_CharIndexAtX(i16 column, const char* text, i16 start, i16 length, i16 width);

// Function code 59: 1 to 10 keep and set a shape of the cursor table; above
// 10 answers 1 and changes nothing; -2 answers 1 when a cursor is kept,
// else 0; -1 leaves a kept cursor and otherwise sets the arrow; 0 and other
// negatives set the arrow and drop the kept cursor. 0 unless stated.
i16 mou_SetCursorShape(i16 n);

// Function code 149: loads the cursor file `name` (blank-trimmed, at most
// 259 characters; .cur or .ani), keeps and sets it; the same name again only
// sets it. 1 when the file cannot be loaded (no cursor is kept then), else 0.
i16 mou_SetCursorFile(const char* name, i16 length);

// The kept cursor (null: the class cursor shows).
HCURSOR mou_KeptCursor();

// Sets the kept cursor again when there is one. 1 when set, else 0.
i16 mou_RestoreUserCursor();

// The focus frame drawn by the engine around the current control: 0 none,
// 1 drawn, 2 taken away while the application is inactive (the drawing
// code also uses 3: drawn, then removed with its window's focus).
u8 mou_FocusFrameState();
void mou_SetFocusFrameState(u8 state);

// Draws the focus frame around the current control when it is not drawn,
// and takes a drawn one away. 0.
i16 ctl_DrawFocusFrame();
i16 ctl_EraseFocusFrame();

// End of a run (and between tests): releases a capture, drops the kept and
// file cursors and forgets every flag.
void mou_Reset();
