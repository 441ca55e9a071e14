// Media fields: sound and video.
//
// First form: there are no media fields yet. Nothing is played, stopped or
// closed, and no media notification is ours.
#include "runtime/draw/draw.h"

// Nothing is played until media fields exist.
i16 mci_ShowMediaField(const char*) { return 0; }

// No media device is open yet.
i16 mci_StopMedia(u8) { return 0; }

// No media device is open, so no notification is handled here.
i16 mci_OnNotify(WPARAM, LPARAM) { return 0; }

// Called when the window layer shuts down; does nothing.
i16 mci_ShutdownHook() { return 0; }
