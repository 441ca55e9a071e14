// Handlers of the panel-definition codes: put and get a panel header (5, 6),
// write a panel to the panel file (22), copy it under a new name (35), bring
// a swapped-out body back (50), iterate panel names (56), display a panel
// above the others (70) and remove it from its window (71).
#pragma once

#include "runtime/base/base.h"

// Code 5 (panel header record): creates the default window when none is
// open, then creates or fills the definition of the panel named in the
// record's attribute part; on 0 it is the window's current panel. 0; 1 for a
// malformed record; 3 no memory.
i16 api_PutPanel(u8* block);

// Code 6 (panel header record): copies the definition of the panel named in
// the record into it; a first geometry word of -1 looks in every window.
// 0; 1 not loaded, being closed, or a malformed record.
i16 api_GetPanel(u8* block);

// Code 22: writes the window's current panel to the current panel file and
// reopens the file's handle. 0; 1 no current panel; else the store's result.
i16 api_WritePanel(u8* block);

// Code 35 (NameBlock): copies the current panel under the name. The result
// of the copy (0, 4 through the swap file, 3 no memory, 1 no panel).
i16 api_CopyPanel(u8* block);

// Code 50 (NameBlock): brings the body of the named panel back from the swap
// file. 0; 1 no such panel or the body cannot be read back.
i16 api_SwapInPanel(u8* block);

// Code 56 (NameBlock): the next panel name after the one in the block, from
// the current panel file (first byte 0 starts there) or from the panels
// loaded in the current window (first byte 0xFF starts there). 0; 1 at the end.
i16 api_NextPanelName(u8* block);

// Code 70 (NameBlock): paints the named loaded panel above the others.
// 0; 1 not loaded; 3 no memory.
i16 api_DisplayPanel(u8* block);

// Code 71 (NameBlock): removes the named panel from its window. 0; 1 not loaded.
i16 api_ClearPanel(u8* block);

// End of the run: the name iteration starts in file mode again.
void api_ResetPanelCodes();
