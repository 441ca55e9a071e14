// Device contexts, painting to a device, printing, the focus frame, owner-drawn
// buttons, display-only field windows and a few small services of the
// window layer (frame styles, the debug file, program start).
//
// There is no window list, no panel and no print library yet: nothing is
// painted, printed or shown, and the frame style is the one of a window
// without type letter, menu or title. The debug file is complete.
#include "runtime/draw/draw.h"

#include "runtime/store/fileio.h"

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

// The debug file: "kdl.dbg" (found along ?DIR, created in its first
// directory), or for the rest of the process the same name in the user's
// temp folder once it could be neither opened nor created.
static const char kDebugName[] = "kdl.dbg";
static char s_debugName[MAX_PATH] = "kdl.dbg";
static bool s_debugFallback = false;

// Opens the debug file at its end, creating it when it does not exist;
// answers its slot or -1.
static i16 dc_OpenDebugFile()
{
    i16 slot = fio_Open(s_debugName, FIO_READWRITE);
    if (slot >= 0) {
        if (fio_Seek(slot, 0, 2) >= 0) return slot;
        // Writing anywhere but at the end would overwrite an earlier dump.
        fio_Close(slot);
        return -1;
    }
    return fio_Create(s_debugName);
}

// Moves the debug file to the user's temp folder; false when that folder
// cannot be named.
static bool dc_UseFallbackDebugFile()
{
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n + sizeof kDebugName > sizeof s_debugName) return false;
    memcpy(s_debugName, folder, n);
    memcpy(s_debugName + n, kDebugName, sizeof kDebugName);
    s_debugFallback = true;
    return true;
}

i16 dc_AppendDebugFile(const void* bytes, i32 count)
{
    i16 slot = dc_OpenDebugFile();
    if (slot < 0 && !s_debugFallback && dc_UseFallbackDebugFile()) slot = dc_OpenDebugFile();
    if (slot < 0) return 0;  // nowhere to write: the bytes are dropped
    const u8* p = static_cast<const u8*>(bytes);
    while (p != nullptr && count > 0) {
        u16 piece = count > 0xFFFF ? (u16)0xFFFF : (u16)count;
        if (fio_Write(slot, p, piece) != piece) break;
        p += piece;
        count -= piece;
    }
    fio_Close(slot);
    return 0;
}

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

i32 dc_GetPenUnit()
{
    if (print_mode == 0 || engine_dc == nullptr) return 1;
    i32 unit = GetDeviceCaps(engine_dc, LOGPIXELSX) / 96;
    return unit > 0 ? unit : 1;
}

// First form: the screen's nearest colour through the current DC when one is
// held; there is no reference DC yet.
i16 dc_GetNearestColour(COLORREF* colour)
{
    if (colour != nullptr && engine_dc != nullptr) *colour = GetNearestColor(engine_dc, *colour);
    return 0;
}
