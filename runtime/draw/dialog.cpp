// Message boxes of function-code blocks, the font, colour and file dialogs,
// the dialog time-out watch (clipboard text is runtime/draw/clip.cpp).
//
// First form: no dialog is shown and the clipboard is not used yet. The
// dialogs answer 1 (not available) and leave the caller's blocks as they
// are.
#include "runtime/draw/draw.h"

// No box is shown yet: the block, and its answer letter, are left as the
// caller set them.
i16 dlg_ShowMessageBlock(u8*) { return 0; }

// The font dialog is not available yet.
i16 dlg_ChooseFont(u8*) { return 1; }

// The colour dialog is not available yet.
i16 dlg_ChooseColour(u8*) { return 1; }

// The file and folder dialogs are not available yet.
i16 dlg_FileDialog(u8*) { return 1; }

HWND dlg_GetThreadForegroundWindow()
{
    HWND w = GetForegroundWindow();
    if (w == nullptr) return nullptr;
    return GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() ? w : nullptr;
}

// No dialog is watched yet: setting "?TMO" is not read.
i16 dlg_WatchDialogTimeout(i16, i16) { return 0; }
