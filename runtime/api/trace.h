// Error reports and trace files of the dispatcher.
#pragma once

#include "runtime/base.h"

// The trace mode of the ?DBG setting (0 = no tracing).
i16 api_TraceMode();

// Before a call: starts tracing on the first call (sets *crash_dump_mode in
// crash-dump mode) and writes the call's "func=" line while tracing.
void api_TraceCall(i16 code, u8* crash_dump_mode);

// After a call: writes the "return=" line while tracing.
void api_TraceReturn(i16 code, i16 result);

// Reports a failed call (non-zero result) as the error mode says.
void api_ReportError(i16 code, i16 result);
