// The function-code dispatcher and the in-process call.
//
// Every runtime request is a 16-bit function code and a parameter block.
// api_Dispatch serves callers outside the engine (the exported entries):
// it traces, stores the result in the block's return field and reports
// failures. api_Call serves the engine's own clients and does neither.
#pragma once

#include "runtime/base/base.h"

enum { API_CODE_COUNT = 150 };

// A handler takes the caller's block and answers 0 (success), a positive
// failure code (1 not found or not allowed, 2 cannot open, 3 no memory, ...),
// or -1: the handler wrote its answer over the block itself (or the call has
// none) and the return field is left alone.
typedef i16 (*ApiHandler)(u8* block);

// The dispatcher: reads the code through `code` (an i16, any alignment),
// runs its handler, stores the result in the block's return field (except
// for -1, which becomes 0), reports a failure and answers the result.
// Codes without a handler, below 0 or of 150 and above answer 1.
i32 api_Dispatch(const void* code, u8* block);

// The in-process call: runs the handler, keeps its raw result for
// api_LastResult, writes the result's low byte into the first byte of the
// return field (nothing for -1) and answers the result (0 for -1).
i32 api_Call(i16 code, u8* block);

// The raw result of the last in-process call.
i16 api_LastResult();

// Function code 145: runs a list of calls in process.
//   +0 i16 return field; +2 i16 batch length T; entries from +4, each an i16
//   code followed by a sub-block whose return field holds its length L.
// An entry with L below 2, or one that does not end within T, stops the
// batch there. Answers 0.
i16 api_Batch(u8* block);

// The handler of the codes this system does not offer: answers 1.
i16 api_Unsupported(u8* block);

// The handler in the table for `code` (null: none); for tests and for the
// deliverables that carry a handler of their own.
ApiHandler api_GetHandler(i16 code);

// Replaces the handler of `code` (0 to 149); answers the one it replaces.
ApiHandler api_SetHandler(i16 code, ApiHandler handler);

// Crash-dump mode: set once by the trace start when ?DBG asks for it.
u8 api_CrashDumpMode();

// Registers the call interface's entries in the table of calls up (the
// in-process call, trace lines, opening windows, selecting panels), so that
// the layers below reach them. Runs when the engine is linked in and again
// harmlessly when called.
void api_RegisterCalls();
