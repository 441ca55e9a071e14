// Error reports and trace files of the dispatcher.
//
// Two modes steer what the dispatcher does around a call, both set from the
// setting ?DBG by the first dispatched call (other than codes 86 and 92):
// the error report mode (which failed calls ask the user whether to abort)
// and the trace mode (whether calls, results and conversation keys go to a
// numbered trace file prefix + "DBG.000" .. prefix + "DBG.999").
//
//   ?DBG      trace mode  error mode              crash-dump mode
//   absent    0           1 under prefix ZEV, else 3   off
//   '1'       0           1                       off
//   '2'       2           0                       off
//   '3'       0           3                       off
//   '4'       4           0                       off
//   '5'       4           0                       on
//   other     0           0                       off
//
// Every line of the trace file ends with CR LF.
#pragma once

#include "runtime/base/base.h"
#include "runtime/base/hooks.h"

// Trace modes.
enum : u8 {
    TRACE_OFF = 0,
    TRACE_CALLS = 2,        // calls, results and conversation keys
    TRACE_FILES = 4,        // as TRACE_CALLS, and the files opened and modules found
    TRACE_NOT_STARTED = 255,  // the next dispatched call starts tracing
};
static_assert((int)TRACE_FILES == (int)UPCALL_TRACE_FILES && (int)TRACE_NOT_STARTED == (int)UPCALL_TRACE_NOT_STARTED,
              "the calls up answer the trace modes");

// Error report modes.
enum : u8 {
    REPORT_NONE = 0,
    REPORT_FULL = 1,   // every failed call (except the exempt codes) asks
    REPORT_SHORT = 3,  // only codes 0, 1 and 19 ask, each with its own text
};

// The trace mode (TRACE_NOT_STARTED before the first dispatched call).
i16 api_TraceMode();

// Before a dispatched call. While tracing has not started, codes 86 and 92
// return at once; any other code starts it: reads ?DBG, sets both modes,
// sets *crash_dump_mode to 1 for ?DBG '5' (the flag may be null) and, when
// tracing, creates the first free trace file. While tracing, writes
// "func=" + three digits of the code; for code 16 the trace file is then
// closed and tracing starts afresh with the next call. Answers the trace
// mode. A trace file that cannot be created leaves the trace mode at 0.
i16 api_TraceCall(i16 code, u8* crash_dump_mode);

// After a dispatched call: writes "return=" + two digits of the result while
// tracing.
void api_TraceReturn(i16 code, i16 result);

// Reports a failed call (non-zero result) in the error box as the error mode
// says, titled "$" + prefix + " error": full mode shows "$Function=000
// Return=000 Would you like to abort the program?" with the code and the
// result; short mode shows the texts of codes 0, 1 and 19 and nothing for
// other codes. Codes 44, 56, 61, 62, 63, 66, 67, 68 and 69 are never
// reported. Yes in the box ends the program. Answers 0.
i16 api_ReportError(i16 code, i16 result);

// After a conversation: writes "key=" + sign ('-' or '0') + three digits of
// the key's size + " panel=" + the current panel's name, and after key -3 a
// "switch=" line naming the panel switched to. Before tracing has started
// this switches tracing off (until the next end of the run). Answers the
// trace mode.
i16 api_TraceKey(i16 key);

// Writes a NUL-terminated text as a trace line while tracing (modes 2 and 4);
// a null text writes nothing. Answers the trace mode (255 before tracing has
// started), which is how other parts ask for it.
i16 api_TraceLine(const char* text);

// Writes n bytes as a trace line while tracing (code 135). A null text or
// n <= 0 writes nothing. Answers the trace mode.
i16 api_TraceBytes(const char* text, i32 n);

// Appends n bytes to the trace file when one is open, whatever the mode:
// when the last byte is a newline, the first n - 1 bytes and CR LF are
// written, else the n bytes. Answers 0.
i16 api_TraceWrite(const char* text, i32 n);

// 1 when the error mode is full reports, else 0.
i16 api_FullErrorMode();

// Short reports stop (mode 3 becomes 0); full and no reports stay (code 126).
void api_ClearShortErrorMode();

// End of the run: closes the trace file when one is open and sets the trace
// mode back to 255, so that the next dispatched call reads ?DBG again.
void api_TraceEndRun();
