// Error reports and trace files. Tracing and reports are off: no trace mode
// is ever set, so no line is written and no failure is shown.
#include "runtime/api/trace.h"

i16 api_TraceMode() { return 0; }

void api_TraceCall(i16, u8*) {}

void api_TraceReturn(i16, i16) {}

void api_ReportError(i16, i16) {}
