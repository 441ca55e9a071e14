// Device contexts, painting to a device, printing and a few
// small services of the window layer (frame styles, the debug file, program
// start).
//
// The services of the current device context on the screen (clip, objects,
// nearest colour, stock fonts, pen unit, 96-dpi scaling) and the debug file
// are complete. Painting onto another device and printing are not built yet:
// nothing is painted or printed and no reference DC is ever set (so the
// values of a painting answer 0).
#include "runtime/draw/draw.h"

#include <cassert>
#include <cstring>

#include "runtime/store/fileio.h"
#include "runtime/store/winlist.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/rtsettings.h"
#include "runtime/windows/panelwin.h"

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

u32 dc_WindowStyleFor(char type_letter, bool has_menu, bool has_title)
{
    switch (type_letter) {
    case 0:
    case ' ':  // a blank type letter is no type letter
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

// Without a current window: the style of a window without type letter, menu
// or title.
u32 dc_GetWindowStyle()
{
    const u8* state = wl_CurState();
    const u8* options = wl_CurOptions();
    if (state == nullptr || options == nullptr) return dc_WindowStyleFor(0, false, false);
    return dc_WindowStyleFor((char)options[WO_TYPE], rd_i16(state + WS_MENU_MARK) != 0,
                             rd_i16(state + WS_TITLE_MARK) != 0);
}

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

// Accepts the text and does nothing.
i16 dc_DiscardRequest(const char*, i16) { return 0; }

// First form until printing renders pages: the text item is drawn in the
// font already selected, so there is nothing to fit or to release.
i16 dc_FitPrinterFont(i16) { return 0; }

// First form until printing renders pages: pass-through text is dropped.
i16 dc_PrinterPassThrough(const char*, i16) { return 0; }

// No field windows exist yet, so none is waiting to be shown.
i16 dc_ShowDeferredControls() { return 0; }

// ---------------------------------------------------------------------------
// The current device context on the screen
// ---------------------------------------------------------------------------

// The state of a painting onto another device: set by that painting, 0
// (none) on the screen.
static HDC s_referenceDC = nullptr;
static u8 s_referenceCharset = 0;
static i16 s_referenceLineHeight = 0;
static HRGN s_printClip = nullptr;
static i32 s_rowStretchNumerator = 0;    // 0 = no row stretch
static i32 s_rowStretchDenominator = 0;

i32 dc_GetPenUnit()
{
    if (print_mode == 0 || engine_dc == nullptr) return 1;
    i32 unit = GetDeviceCaps(engine_dc, LOGPIXELSX) / 96;
    return unit > 0 ? unit : 1;  // a pen is never thinner than one pixel
}

i16 dc_GetNearestColour(COLORREF* colour)
{
    if (colour == nullptr) return 0;
    if (print_mode != 0) {
        if (s_referenceDC != nullptr) *colour = GetNearestColor(s_referenceDC, *colour);
        return 0;
    }
    i16 got = win_GetDC();
    if (engine_dc != nullptr) *colour = GetNearestColor(engine_dc, *colour);
    win_ReleaseDC(got);
    return 0;
}

i16 dc_SelectClip(HRGN region)
{
    if (engine_dc == nullptr) return 0;
    if (region == nullptr) SelectClipRgn(engine_dc, s_printClip);
    else if (s_printClip == nullptr) SelectClipRgn(engine_dc, region);
    else ExtSelectClipRgn(engine_dc, region, RGN_AND);
    return 0;
}

i16 dc_SelectObject(HGDIOBJ object)
{
    if (engine_dc != nullptr && object != nullptr) SelectObject(engine_dc, object);
    return 0;
}

HDC dc_GetReferenceDC() { return print_mode != 0 ? s_referenceDC : nullptr; }
u8 dc_GetReferenceCharset() { return print_mode != 0 ? s_referenceCharset : (u8)0; }
i16 dc_GetReferenceLineHeight() { return print_mode != 0 ? s_referenceLineHeight : (i16)0; }

i16 dc_CopyMeasureSample(char* buffer)
{
    assert(buffer != nullptr);
    const char* sample = nullptr;
    i16 n = cfg_GetMeasureSample(&sample);
    if (sample == nullptr || n < 0) n = 0;
    if (n > 20) n = 20;
    memcpy(buffer, sample, (size_t)n);
    return n;
}

i16 dc_SelectStockFont(i16 font_id)
{
    if (font_id < -8 || font_id > -3) return 0;
    i16 got = 0;
    HDC dc = nullptr;
    if (print_mode != 0) {
        dc = s_referenceDC;
    } else {
        got = win_GetDC();
        dc = engine_dc;
    }
    dc_GetStockFontSlot(font_id, &dc);  // the desktop's DC when there is none
    if (g_font.key != nullptr && g_font.key_length >= FK_HANDLE + 4)
        current_font_handle = (HFONT)(uintptr_t)rd_u32(g_font.key + FK_HANDLE);
    win_ReleaseDC(got);
    return 0;
}

// LOGPIXELSX or LOGPIXELSY of the current DC; 96 without one.
static i32 dc_PixelsPerInch(int index)
{
    i32 dpi = engine_dc != nullptr ? GetDeviceCaps(engine_dc, index) : 96;
    return dpi > 0 ? dpi : 96;
}

i32 dc_Scale96X(i16 value) { return dc_PixelsPerInch(LOGPIXELSX) * value / 96; }

i32 dc_Scale96Y(i16 value)
{
    i32 v = dc_PixelsPerInch(LOGPIXELSY) * value / 96;
    if (s_rowStretchNumerator != 0 && s_rowStretchDenominator != 0)
        v = (i32)((int64_t)v * s_rowStretchNumerator / s_rowStretchDenominator);
    return v;
}
