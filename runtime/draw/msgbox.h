// The one door through which the engine shows modal message boxes.
//
// Every message box and error box of the engine goes through box_Show. A test
// (or a deliverable that runs without a user) installs a hook: the hook sees
// the text, the caption and the MB_* flags, and its answer (IDOK, IDYES, ...)
// is taken as the user's answer, so that no box can ever block a run.
#pragma once

#include <windows.h>

// Answer of a modal box: the button id (IDOK, IDYES, IDNO, IDCANCEL, ...).
typedef int (*BoxHook)(const char* text, const char* caption, unsigned flags);

// Installs the hook (NULL removes it); returns the hook it replaces.
BoxHook box_SetHook(BoxHook hook);

// Shows a modal box owned by `owner` (may be NULL) with MessageBoxA, under
// the dialog time-out watch (dlg_WatchDialogTimeout), or asks the hook when
// one is installed. Texts are NUL-terminated.
int box_Show(HWND owner, const char* text, const char* caption, unsigned flags);

// Ends the process with the system's fatal-application exit and `text`. With
// a hook installed the text is shown through the hook (MB_OK | MB_ICONSTOP,
// empty caption) and the process ends with exit code 255 instead, because the
// system's call would show a box of its own that nothing could answer.
[[noreturn]] void box_FatalAppExit(const char* text);
