// Splitter, image-field, icon-field and static-field windows.
//
// Nothing is drawn into these windows yet and none of them turns mouse input
// into converse events: a paint request only validates the window, so that
// Windows stops asking, and every other message takes the default handling.
#include "runtime/windows/fieldwin.h"

static LRESULT fw_DefaultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK wp_SplitterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return fw_DefaultProc(window, message, wparam, lparam);
}

LRESULT CALLBACK wp_ImagePanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return fw_DefaultProc(window, message, wparam, lparam);
}

LRESULT CALLBACK wp_IconFieldProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return fw_DefaultProc(window, message, wparam, lparam);
}

LRESULT CALLBACK wp_StaticFieldProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return fw_DefaultProc(window, message, wparam, lparam);
}

u8 wp_HintState() { return 0; }
i16 wp_EndHint(i16) { return 0; }
HWND wp_DeferredControlsWindow() { return nullptr; }
