// Window layer state shared with the call interface: the module instance
// that window classes are registered for, and the redirect flag.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// While the redirect flag is non-zero, the window operations that a hosting
// deliverable takes over (focus, activate, create, show, place, destroy,
// wait, send, update, scroll, menu, caret) call their redirect hooks instead
// of doing their own work.
u8 wp_RedirectFlag();

// Sets the redirect flag to v unless v is -1; answers the flag.
i16 wp_SetRedirectMode(i16 v);

// The module whose instance handle window classes and resources use: the
// library's own when the engine lives in a DLL, else the program's.
void wp_SetModuleInstance(HINSTANCE instance);
HINSTANCE wp_ModuleInstance();

// The Windows major version, stored when the window layer starts (the stock
// font choice and the three-dimensional looks test it).
u8 win_GetMajorVersion();

// The low byte of the number in setting "?EDT", read when the window layer
// starts: edit and colour options of the field controls.
u8 win_GetEditOptions();
