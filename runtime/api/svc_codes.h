// Handlers of the service codes: version, program prefix, no operation,
// the editor entry, the end of the run and trace texts.
#pragma once

#include "runtime/base/base.h"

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

// Code 16, the end of the run: closes the trace file (when the dispatcher
// has not already), closes the settings file and forgets the settings text,
// frees the copies of large variable parts and every memory object. The next
// call starts afresh; running it twice in a row is harmless. Answers 0.
i16 api_EndRun(u8* block);

// Code 135: writes the text of the TextBlock (i16 length at +2, text from +4)
// as a trace line while tracing. Answers 0.
i16 api_TraceText(u8* block);
