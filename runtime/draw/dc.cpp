// Device contexts, painting to a device, printing, the focus frame, owner-drawn
// buttons, display-only field windows and a few small services of the
// window layer (frame styles, the debug file, program start).
//
// First form: there is no window list, no panel and no print library yet.
// Nothing is painted, printed or shown; the frame style follows the type
// letter table, with no current window.
#include "runtime/draw/draw.h"

HDC engine_dc = nullptr;
i16 print_mode = 0;

// Nothing is painted until panels and windows exist.
i16 dc_PaintPanelToDC(u8*) { return 0; }

// Nothing is printed until fields and the print library exist.
i16 dc_PrintCheckRadio(i16, const char*, HDC) { return 0; }

// Nothing is printed until windows and the print dialog service exist.
i16 dc_PrintWindow(const char*) { return 0; }

// Nothing is printed until windows exist.
i16 dc_PrintCurrentWindow() { return 0; }

// The print library is not loaded by this build yet: nothing to unload.
void dc_FreePrintLibrary() {}

// Nothing is inverted until windows exist.
i16 dc_InvertRect(i16, i16, i16, i16) { return 0; }

u32 dc_WindowStyleFor(char type_letter, bool has_menu, bool has_title)
{
    switch (type_letter) {
    case 0:
        if (has_menu) return WS_OVERLAPPEDWINDOW;
        if (has_title) return WS_CAPTION | WS_SYSMENU;
        return WS_BORDER;
    case 'p':
    case 't':
        return WS_BORDER;
    case 'd':
    case 'o':
    case 'f':
        return WS_CAPTION | WS_SYSMENU;
    case 'n':
    case 's':
    case 'e':
    case 'v':
    case 'h':
        return 0;
    default:
        return WS_OVERLAPPEDWINDOW;
    }
}

// There is no current window yet: the style of a window without type letter,
// menu or title.
u32 dc_GetWindowStyle() { return dc_WindowStyleFor(0, false, false); }

// Nothing is written until the file access layer exists; the bytes are
// dropped.
i16 dc_AppendDebugFile(const void*, i32) { return 0; }

// No list box field exists yet to fill.
i16 dc_FillControlList() { return 0; }

// Programs are not started by this build yet: answered as refused.
i16 dc_RunProgram(const char*) { return 1; }

// Accepts the text and does nothing.
i16 dc_DiscardRequest(const char*, i16) { return 0; }

// There is no current field to frame yet.
i16 dc_ToggleFocusFrame() { return 0; }

// There is no focus frame to keep in step yet.
i16 dc_RefreshFocusFrame(HWND, i16) { return 0; }

// No field windows exist yet, so none is waiting to be shown.
i16 dc_ShowDeferredControls() { return 0; }

// Nothing is painted until fields exist; the window keeps what Windows drew.
i16 dc_PaintStaticField(HWND, HDC) { return 0; }

// Nothing is drawn until field controls exist.
i16 dc_DrawOwnerButton(HWND, i16, DRAWITEMSTRUCT*) { return 0; }
