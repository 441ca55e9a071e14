// Error reports and trace files of the dispatcher.
#include "runtime/api/trace.h"

#include <windows.h>

#include <cassert>
#include <cstdio>

#include "runtime/draw/draw.h"
#include "runtime/store/fileio.h"
#include "runtime/store/prog.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"

static u8 s_traceMode = TRACE_NOT_STARTED;
static u8 s_errorMode = REPORT_NONE;
static i16 s_traceSlot = -1;  // the open trace file, -1 for none

// The first line of a trace file that took the last free number's place.
// The text is the same under every prefix.
static const char kCautionLine[] = "Caution: this file overwrote previous VX3DBG.999";

// Codes whose failure is a normal outcome ("not found", a cancelled dialog).
static const i16 kExemptCodes[] = {44, 56, 61, 62, 63, 66, 67, 68, 69};

enum { TRACE_LAST_NUMBER = 999 };

static bool trace_On() { return s_traceMode == TRACE_CALLS || s_traceMode == TRACE_FILES; }

i16 api_TraceMode() { return s_traceMode; }

i16 api_FullErrorMode() { return s_errorMode == REPORT_FULL ? 1 : 0; }

void api_ClearShortErrorMode()
{
    if (s_errorMode == REPORT_SHORT) s_errorMode = REPORT_NONE;
}

// Writes bytes to the open trace file in pieces the file layer takes.
static void trace_WriteRaw(const char* bytes, i32 n)
{
    assert(s_traceSlot >= 0);
    while (n > 0) {
        u16 piece = n > 0xFFFF ? (u16)0xFFFF : (u16)n;
        u16 written = fio_Write(s_traceSlot, bytes, piece);
        if (written != piece) return;  // a full disk ends the line here
        bytes += piece;
        n -= piece;
    }
}

i16 api_TraceWrite(const char* text, i32 n)
{
    if (s_traceSlot < 0 || text == nullptr || n <= 0) return 0;
    if (text[n - 1] == '\n') {
        trace_WriteRaw(text, n - 1);
        trace_WriteRaw("\r\n", 2);
    } else {
        trace_WriteRaw(text, n);
    }
    return 0;
}

// Writes the bytes as one line: a text that ends in a newline already ends
// its line, any other gets CR LF.
static void trace_WriteLine(const char* text, i32 n)
{
    api_TraceWrite(text, n);
    if (n > 0 && text[n - 1] == '\n') return;
    api_TraceWrite("\n", 1);
}

i16 api_TraceLine(const char* text)
{
    if (text != nullptr && trace_On()) trace_WriteLine(text, (i32)strlen(text));
    return s_traceMode;
}

i16 api_TraceBytes(const char* text, i32 n)
{
    if (text != nullptr && n > 0 && trace_On()) trace_WriteLine(text, n);
    return s_traceMode;
}

void api_TraceEndRun()
{
    if (s_traceSlot >= 0) {
        fio_Close(s_traceSlot);
        s_traceSlot = -1;
    }
    s_traceMode = TRACE_NOT_STARTED;
}

// Sets the modes from the first character of ?DBG (0 when it is absent).
static void trace_SetModes(char setting, u8* crash_dump_mode)
{
    s_traceMode = TRACE_OFF;
    s_errorMode = REPORT_NONE;
    switch (setting) {
    case 0:
        s_errorMode = memcmp(prg_GetPrefix(), "ZEV", 3) == 0 ? REPORT_FULL : REPORT_SHORT;
        break;
    case '1': s_errorMode = REPORT_FULL; break;
    case '2': s_traceMode = TRACE_CALLS; break;
    case '3': s_errorMode = REPORT_SHORT; break;
    case '4': s_traceMode = TRACE_FILES; break;
    case '5':
        s_traceMode = TRACE_FILES;
        if (crash_dump_mode != nullptr) *crash_dump_mode = 1;
        break;
    default: break;
    }
}

// Creates the trace file: the first of prefix + "DBG.000" .. "DBG.999" that
// exists neither as named nor along ?DIR; when all do, "DBG.999" is
// overwritten and begins with the caution line. A file that cannot be
// created turns tracing off.
static void trace_OpenFile()
{
    char name[MAX_PATH];
    int len = snprintf(name, sizeof name, "%sDBG.000", prg_GetPrefix());
    assert(len > 3 && len < (int)sizeof name);
    char* digits = name + len - 3;

    bool all_taken = false;
    for (i16 n = 0;; ++n) {
        ut_IntToDigits(n, digits, 3);
        if (fio_Exists(name, -1) != 0) break;
        if (n == TRACE_LAST_NUMBER) {
            all_taken = true;
            break;
        }
    }

    s_traceSlot = fio_Create(name);
    if (s_traceSlot < 0) {
        s_traceMode = TRACE_OFF;
        return;
    }
    if (all_taken) api_TraceLine(kCautionLine);
    if (s_traceMode == TRACE_FILES) {
        fio_TraceModulePath(prg_GetPrefix());
        fio_TraceFileName(nullptr);
    }
}

i16 api_TraceCall(i16 code, u8* crash_dump_mode)
{
    if (s_traceMode == TRACE_NOT_STARTED) {
        // These two may set the prefix and the settings text that the start
        // reads.
        if (code == 86 || code == 92) return s_traceMode;
        const char* setting = cfg_GetSetting("?DBG");
        trace_SetModes(setting != nullptr ? setting[0] : 0, crash_dump_mode);
        if (s_traceMode == TRACE_OFF) return s_traceMode;
        trace_OpenFile();
    }
    if (trace_On()) {
        char line[] = "func=000";
        ut_IntToDigits(code, line + 5, 3);
        api_TraceLine(line);
        if (code == 16) api_TraceEndRun();
    }
    return s_traceMode;
}

void api_TraceReturn(i16, i16 result)
{
    if (!trace_On()) return;
    char line[] = "return=00";
    ut_IntToDigits(result, line + 7, 2);
    api_TraceLine(line);
}

i16 api_TraceKey(i16 key)
{
    if (s_traceMode == TRACE_NOT_STARTED) {
        // A conversation before any dispatched call: the program calls in
        // process only, and is not traced until the end of the run.
        s_traceMode = TRACE_OFF;
        return s_traceMode;
    }
    if (!trace_On()) return s_traceMode;
    // The name of the current window's current panel belongs here; there is
    // no window list yet, so the name is blank.
    char line[] = "key=0000 panel=        ";
    i32 size = key < 0 ? -(i32)key : key;
    if (key < 0) line[4] = '-';
    ut_IntToDigits((i16)size, line + 5, 3);
    api_TraceLine(line);
    if (key == -3) {
        // The panel of the window switched to, blank for the same reason.
        api_TraceLine("switch=        ");
    }
    return s_traceMode;
}

static bool trace_IsExempt(i16 code)
{
    for (i16 c : kExemptCodes)
        if (c == code) return true;
    return false;
}

i16 api_ReportError(i16 code, i16 result)
{
    if (s_errorMode == REPORT_NONE || trace_IsExempt(code)) return 0;

    char title[] = "$KDL error";
    memcpy(title + 1, prg_GetPrefix(), 3);

    const char* text = nullptr;
    char full[] = "$Function=000 Return=000 Would you like to abort the program?";
    if (s_errorMode == REPORT_SHORT) {
        switch (code) {
        case 1: text = "$open-file failed - abort?"; break;
        case 0: text = "$open-window failed - abort?"; break;
        case 19: text = "$converse-panel failed - abort?"; break;
        default: return 0;
        }
    } else if (s_errorMode == REPORT_FULL) {
        ut_IntToDigits(code, full + 10, 3);
        ut_IntToDigits(result, full + 21, 3);
        text = full;
    } else {
        return 0;
    }
    wu_ErrorBox(text, title);
    return 0;
}
