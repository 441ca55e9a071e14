// The window layer: its start on the first panel window (the five window
// classes and the settings it keeps for the run), its end, and the thin
// wrappers through which the engine sends messages, sets the focus and
// updates windows, so that a hosting deliverable can take them over while the
// redirect flag is set.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Start and end

// Initialises the window layer once per run: common controls, the five window
// classes, the three-dimensional controls library below Windows 4, the
// settings "?RGB", "?EDT" and "?CHK", and the find-replace message. 1 when it
// initialised now, 0 when it already was. A class that cannot be registered
// is not reported (the window creation that needs it fails later).
i16 win_InitWindowLayer();

// The window-layer part of the end of a run: unregisters all five window
// classes (a class of a window that still exists stays), unregisters and
// frees the three-dimensional controls library and marks the layer not
// initialised, so that the next window creation starts it again. Does nothing
// when the layer is not initialised. 0.
i16 win_ShutdownWindowLayer();

// True between win_InitWindowLayer and win_ShutdownWindowLayer.
bool win_LayerInitialised();

// The window classes.
enum WindowClass : i16 {
    WCL_PANEL = 0,        // "KDL" + process id: panel windows, tab pages, parent frames
    WCL_SPLITTER = 1,     // "SPL" + process id: splitter bars
    WCL_IMAGE_PANEL = 2,  // "SPF": image fields of kind 6
    WCL_ICON = 3,         // "ICO" + process id: image fields shown as windows, hints
    WCL_STATIC = 4,       // "STA" + process id: display-only fields drawn by the engine
    WCL_COUNT = 5,
};

// The name of a window class; "" before the first initialisation and for an
// unknown class.
const char* win_GetClassName(i16 which);

// The icon the window classes were registered with (0 before the first
// initialisation).
HICON win_GetClassIcon();

// ---------------------------------------------------------------------------
// Process id

// Writes `id` into buffer (at least 9 bytes) as 8 upper-case hexadecimal
// digits and a zero: the id's four bytes in memory order, lowest byte first,
// each as two digits, high half first. 0x00001234 gives "34120000".
i16 win_FormatProcessIdOf(u32 id, char* buffer);

// As win_FormatProcessIdOf for this process. 0.
i16 win_FormatProcessId(char* buffer);

// ---------------------------------------------------------------------------
// State kept for the run

// While the redirect flag is non-zero, the window operations that a hosting
// deliverable takes over (focus, activate, create, show, place, destroy,
// wait, send, update, scroll, menu, caret) call their redirect hooks instead
// of doing their own work.
u8 wp_RedirectFlag();

// Sets the redirect flag to v unless v is -1; answers the flag.
i16 wp_SetRedirectMode(i16 v);

// The module whose instance handle window classes and resources use: set by
// the program's start-up or the library's entry, else the program's module
// (taken as the instance when the layer starts).
void wp_SetModuleInstance(HINSTANCE instance);
HINSTANCE wp_ModuleInstance();

// The Windows major version: stored when the window layer starts, and read
// from the platform before that (the stock font choice and the
// three-dimensional looks test it).
u8 win_GetMajorVersion();

// The low byte of the number in setting "?EDT" (0 when absent), read when the
// window layer starts: edit and colour options of the field controls.
u8 win_GetEditOptions();

// Idle passes after which a poll wait ends: 1000, or the number in setting
// "?CHK" when the layer started with it. Compared unsigned.
u16 win_GetPollRounds();

// The message number registered for "commdlg_FindReplace" (0 before the
// layer started).
UINT win_GetFindReplaceMessage();

// True when the three-dimensional controls library is loaded (only ever
// below Windows 4).
bool win_Ctl3dLoaded();

// Lets the three-dimensional controls library subclass a new control; does
// nothing without the library. 0.
i16 win_Ctl3dSubclassControl(HWND control);

// ---------------------------------------------------------------------------
// Wrappers

// The wide-text flag: the current field's control shows wide text. Set and
// cleared by the field controls; clear at start.
void wp_SetWideTextFlag(u8 flag);
u8 wp_WideTextFlag();

// True when a message to a control of this kind letter (FieldCharacterPart
// byte 69) with these control flags (byte 51) goes in the wide form while the
// wide-text flag is set: with bit 0x08 clear every kind but a combo box
// ('o'); with bit 0x08 set only push buttons, radio buttons and check boxes.
bool wp_WideSendFor(char kind, u8 control_flags);

// Sends a window message: through the redirect layer's send hook while the
// redirect flag is set (the flag cleared during the call); else narrow
// unless the wide-text flag is set and the current field asks for the wide
// form (wp_WideSendFor). The message's result.
LRESULT wp_SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// SetFocus. 0.
i16 wp_SetFocus(HWND window);

// UpdateWindow, or the redirect layer's update hook while the redirect flag
// is set. 0.
i16 wp_UpdateWindow(HWND window);

// The brush that stands for a transparent background: colour code 10's
// background brush, fetched on first use. A control whose background brush
// is this one counts as transparent.
HBRUSH wp_GetTransparentBrush();

// Removes every item of the current window's system menu except Move and
// Close. 0.
i16 win_TrimSystemMenu();

// Does nothing; the crash dump writes its address as a reference point for
// code addresses. 0.
i16 wp_CrashDumpAnchor();
