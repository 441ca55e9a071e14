// Parent frames: the "$par" windows that hold a child window with its
// toolbar and status bar.
#pragma once

#include "runtime/base/base.h"

// Opens the parent frame of the window entry (or caller block) `entry`, with
// the frame panel flag and name (the toolbar panel; may be null). 0.
i16 par_OpenWithParentFrame(u8* entry, i16 frame_panel_flag, const char* frame_panel_name);

// Writes the current window's id into its frame's name. 0.
i16 par_StampChildNumber();

// The parent frame gets the current window's title. 0.
i16 par_CopyTitleToParent();

// The parent frame gets the show letter. 0.
i16 par_SetParentShowState(char letter);
