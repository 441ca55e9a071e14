// The message line and the status bar of panel windows.
//
// A panel shows one line of text (typically the help text of its current
// field) either as a message line drawn across the bottom of its window, or
// in the status bar of the window. A status bar text may describe several
// parts with their widths and name live indicators (Caps Lock, Num Lock,
// date, time, insert mode) that a 200 ms timer keeps up to date.
//
// Each window keeps the handle of its own status bar; the bar is always
// found by that handle, never by its control id (16000), which a field
// control may carry too.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

enum {
    STL_STATUS_ID = 16000,      // control id of a status bar
    STL_MAX_PARTS = 20,         // parts of one part list at most
    STL_MAX_TEXT = 255,         // characters of a status text at most
    STL_TIMER_ID = 2,           // the indicator timer
    STL_TIMER_MS = 200,
    STL_MIN_LINE_HEIGHT = 19,   // pixels of a message line at least
    STL_TEXT_X = 8,             // left edge of the message line's text
};

// The indicators a status part may show.
enum {
    STL_IND_CAPS = 0,
    STL_IND_NUM,
    STL_IND_DATE,
    STL_IND_TIME,
    STL_IND_INSERT,
    STL_IND_COUNT,
};

// Creates the status bar of the current window (a child of it, with a size
// grip when the window has the full overlapped frame) and keeps its handle
// for the window. A window keeps one status bar: a second call gives it no
// second one. 0.
i16 win_CreateStatusBar();

// The status bar of `window`, or null when it has none.
HWND stl_GetStatusBar(HWND window);

// Shows `length` characters of `text` for the current panel: as the message
// line of its window, or in the status bar when the panel says so (status
// flag of its attributes, or a message length of -2: the status bar of the
// top-level window). `separator` non-zero draws a line above the message
// line. Nothing is shown without a current panel and window. 0.
i16 stl_ShowMessageLine(i16 separator, const char* text, i16 length);

// Refreshes the texts of the indicator parts (WM_TIMER id 2 of the window
// that holds the indicator timer). 0.
i16 stl_UpdateIndicators();

// What the message line showed last, for the window procedures and tests:
// the window, the band it filled (client coordinates), and whether it was
// drawn at all by the last stl_ShowMessageLine.
struct MessageLineState {
    HWND window;
    RECT band;
    bool drawn;
};
const MessageLineState& stl_GetMessageLineState();

// The indicator parts now (part index or -1 for each STL_IND_*) and the
// window that holds their timer (null when none runs).
const i16* stl_GetIndicatorParts();
HWND stl_GetIndicatorWindow();

// End of the run: the indicator timer stops and nothing is remembered.
void stl_Reset();
