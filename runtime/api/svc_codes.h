// Handlers of the service codes: version, program prefix, no operation,
// the editor entry.
#pragma once

#include "runtime/base.h"

// Code 64: copies "5.2.91" into the text area (i16 length n at +2, text from
// +4), at most n bytes; the rest of the area stays as it was. 1 for n < 0.
i16 api_GetVersion(u8* block);

// Code 65: hands the block to the editor entry hook (1 without an editor).
i16 api_RunEditor(u8* block);

// Code 86: replaces the program prefix with the 3 bytes at +2 (letters and
// digits only; 1 otherwise, keeping the old prefix).
i16 api_SetProductPrefix(u8* block);

// Code 88: does nothing; answers 0.
i16 api_NoOperation(u8* block);
