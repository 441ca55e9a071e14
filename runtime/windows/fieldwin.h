// The small window classes of the window layer: splitter bars, image fields
// of kind 6, icon fields (and their hint windows) and display-only fields
// drawn by the engine.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// The class procedures. For now each validates what asks to be painted and
// leaves every other message to DefWindowProcA.
LRESULT CALLBACK wp_SplitterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK wp_ImagePanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK wp_IconFieldProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK wp_StaticFieldProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The hint of icon fields: 0 no hint; 1 the field has none; 2 shown; 3
// waiting for the delay; 5 ended by a button press. No hint is ever shown
// yet: 0.
u8 wp_HintState();

// Ends the hint of the hint owner (mode 0, 2 or 5). For now 0.
i16 wp_EndHint(i16 mode);

// The panel window whose field controls were hidden for a transparent
// repaint (null when none). None is yet.
HWND wp_DeferredControlsWindow();
