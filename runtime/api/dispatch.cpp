// Dispatcher, function-code table, in-process call and batch.
#include "runtime/api/dispatch.h"

#include <cassert>

#include "runtime/api/clip_codes.h"
#include "runtime/api/converse_codes.h"
#include "runtime/api/dialog_codes.h"
#include "runtime/api/draw_codes.h"
#include "runtime/api/field_codes.h"
#include "runtime/api/font_codes.h"
#include "runtime/api/file_codes.h"
#include "runtime/api/frame_codes.h"
#include "runtime/api/group_codes.h"
#include "runtime/api/key_codes.h"
#include "runtime/api/panel_codes.h"
#include "runtime/api/static_codes.h"
#include "runtime/api/svc_codes.h"
#include "runtime/api/trace.h"
#include "runtime/api/varpart.h"
#include "runtime/api/window_codes.h"
#include "runtime/store/settings.h"
#include "runtime/store/dump.h"
#include "runtime/base/hooks.h"

// Codes this system does not offer; they share one handler.
static const i16 kUnsupportedCodes[] = {87,  90,  91,  98,  99,  100, 101, 102, 103, 104,
                                        105, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                                        116, 118, 119, 129, 130, 134, 136, 140, 148};
// Makes a code added to or dropped from the list above a compile error until the count is changed
// too.
static_assert(sizeof kUnsupportedCodes / sizeof kUnsupportedCodes[0] == 29, "29 unsupported codes");

struct CodeEntry {
    i16 code;
    ApiHandler handler;
};

// The order of the rows is free, since each handler is stored at its own code. A code must lie
// within 0 to 149, appear once and not be in kUnsupportedCodes as well. A code in neither list,
// such as 44, keeps a null entry and answers 1.
static const CodeEntry kHandlers[] = {
    {16, api_EndRun},
    {64, api_GetVersion},
    {65, api_RunEditor},
    {86, api_SetProductPrefix},
    {85, api_StuffKeys},
    {143, api_FindDialog},
    {144, api_InvertRectangle},
    {88, api_NoOperation},
    {92, api_SetSettingsText},
    {126, api_SetFileLocator},
    {1, api_OpenFile},
    {23, api_CloseFile},
    {24, api_CreateFile},
    {60, api_DeleteRecord},
    {83, api_SetSiblingBase},
    {124, api_ReadRecord},
    {125, api_WriteRecord},
    {127, api_GetFileHandle},
    {17, api_MergeMenu},
    {25, api_LoadMenu},
    {26, api_WriteMenu},
    {38, api_GetMenu},
    {46, api_PutMenuItem},
    {47, api_GetMenuItem},
    {51, api_InsertMenuItem},
    {52, api_DeleteMenuItem},
    {55, api_ReleaseMenu},
    {0, api_OpenWindow},
    {2, api_LoadPanel},
    {11, api_ClearWindow},
    {12, api_CloseWindow},
    {18, api_SelectPanel},
    {33, api_PutWindow},
    {34, api_GetWindow},
    {131, api_RotateWindowList},
    {3, api_DisplayWindow},
    {15, api_ActivateWindow},
    {73, api_SelectWindow},
    {117, api_SetHostWindow},
    {139, api_ForegroundWindow},
    {75, api_SizeParentFrame},
    {76, api_SelectParentFrame},
    {77, api_ShowParentFrame},
    {78, api_ShowInParentFrame},
    {79, api_DetachParentFrame},
    {135, api_TraceText},
    {145, api_Batch},
    {147, api_GetSetting},
    {5, api_PutPanel},
    {6, api_GetPanel},
    {22, api_WritePanel},
    {35, api_CopyPanel},
    {50, api_SwapInPanel},
    {56, api_NextPanelName},
    {70, api_DisplayPanel},
    {71, api_ClearPanel},
    {7, api_PutField},
    {8, api_GetField},
    {36, api_DeleteField},
    {9, api_PutStatic},
    {10, api_GetStatic},
    {68, api_GetNextStatic},
    {82, api_DeleteStatic},
    {28, api_PutGroup},
    {29, api_GetGroup},
    {39, api_DeleteGroup},
    {69, api_GetNextGroup},
    {20, api_PutRepeat},
    {21, api_GetRepeat},
    {37, api_DeleteRepeat},
    {57, api_SetRepeatScroll},
    {106, api_GetRepeatScroll},
    {13, api_SetDataArea},
    {14, api_GetDataArea},
    {27, api_SetFieldByteArea},
    {42, api_SetColourArea},
    {43, api_SetStateArea},
    {58, api_SetFieldValue},
    {67, api_GetNextField},
    {89, api_GetFieldValue},
    {84, api_SetCursorField},
    {138, api_GetFieldCount},
    {30, api_PutFont},
    {31, api_GetFont},
    {32, api_SaveFonts},
    {122, api_DeleteFont},
    {40, api_PutColour},
    {45, api_GetColour},
    {41, api_SaveColours},
    {123, api_DeleteColour},
    {4, api_Converse},
    {19, api_ConversePanel},
    {53, api_CopyToClipboard},
    {54, api_PasteFromClipboard},
    {48, api_MessageBox},
    {61, api_ChooseFont},
    {62, api_ChooseColour},
    {63, api_ChooseFile},
    {97, api_RunProgram},
    {141, api_TrayIcon},
    {142, api_ShellOpen},
};

// Indexed by code. Static storage starts as null, which stands for "no handler" and is what the
// assert in api_BuildTable relies on.
static ApiHandler s_table[API_CODE_COUNT];
static bool s_tableReady = false;
// Set by api_TraceCall through the pointer that api_Dispatch passes; nonzero sends later handler
// runs through dump_CallMarked.
static u8 s_crashDumpMode = 0;
// Written by api_Call alone and kept raw, so it can hold the -1 that callers see as 0.
static i16 s_lastResult = 0;

// Fills the table the first time a code is looked up.
static void api_BuildTable()
{
    // These go in first, so the assert below also catches a code that is both unsupported and
    // handled.
    for (i16 code : kUnsupportedCodes) s_table[code] = api_Unsupported;
    for (const CodeEntry& e : kHandlers) {
        assert(s_table[e.code] == nullptr);
        s_table[e.code] = e.handler;
    }
    s_tableReady = true;
}

static ApiHandler api_Lookup(i16 code)
{
    // The range is checked before the table is touched, because codes come straight from callers
    // and batch blocks.
    if (code < 0 || code >= API_CODE_COUNT) return nullptr;
    if (!s_tableReady) api_BuildTable();
    return s_table[code];
}

ApiHandler api_GetHandler(i16 code) { return api_Lookup(code); }

// Null is a valid `handler` and leaves the code answering 1. A null answer means either that there
// was no handler before or that the code is out of range.
ApiHandler api_SetHandler(i16 code, ApiHandler handler)
{
    if (code < 0 || code >= API_CODE_COUNT) return nullptr;
    // The lookup also builds the table if needed. Storing first would let a later build collide
    // with the replacement.
    ApiHandler old = api_Lookup(code);
    s_table[code] = handler;
    return old;
}

i16 api_Unsupported(u8*) { return 1; }

u8 api_CrashDumpMode() { return s_crashDumpMode; }

// Runs the handler of `code`; a code without one answers 1.
static i16 api_RunHandler(i16 code, u8* block)
{
    ApiHandler h = api_Lookup(code);
    if (h == nullptr) return 1;
    return h(block);
}

// A result of 258 is returned whole but puts only 2 into block[0]; block[1] stays as it was.
i32 api_Call(i16 code, u8* block)
{
    i16 result = api_RunHandler(code, block);
    // Stored after the handler returns, so calls nested in it, such as batch entries, are replaced
    // by the outer result.
    s_lastResult = result;
    if (result == -1) return 0;
    if (block != nullptr) block[0] = (u8)(result & 0xFF);
    return result;
}

i16 api_LastResult() { return s_lastResult; }

i32 api_Dispatch(const void* code_ptr, u8* block)
{
    // A null code pointer becomes -1, which fails the range check below and so answers 1.
    i16 code = code_ptr != nullptr ? rd_i16(code_ptr) : (i16)-1;
    // Must come before the handler runs, as it may switch on the crash-dump mode tested below.
    if (api_TraceMode() != 0) api_TraceCall(code, &s_crashDumpMode);

    i16 result = 1;
    if (code >= 0 && code < API_CODE_COUNT) {
        if (s_crashDumpMode) {
            dump_CallMarked(code, block);
            // The result is picked up from s_lastResult, so the marked call has to go through
            // api_Call, the one place that sets it. A raw -1 survives this way and is handled
            // below.
            result = s_lastResult;
        } else {
            result = api_RunHandler(code, block);
        }
    }

    if (result == -1) {
        result = 0;
    } else {
        // The whole word is stored here, unlike in api_Call: 258 fills both bytes of the return
        // field.
        if (block != nullptr) wr_i16(block, result);
        if (result != 0) api_ReportError(code, result);
    }
    // The mode is asked again: the trace start or code 16 may have changed it.
    if (api_TraceMode() != 0) api_TraceReturn(code, result);
    return result;
}

// The end of the entries that the batch running now may touch: a batch run
// as an entry of another stays inside that entry.
static const u8* s_batchLimit = nullptr;

// Walks the entries by offset `o` from block + 4. Entries with L 10 and 4 give T = 18: their codes
// sit at offsets 0 and 12, and the walk ends at 18. Results of the entries do not stop the batch
// or change its answer.
i16 api_Batch(u8* block)
{
    if (block == nullptr) return 1;
    // An entry too short to hold a batch length holds no entries either;
    // its length word would lie past the entry.
    if (s_batchLimit != nullptr && block + 4 > s_batchLimit) return 0;
    i16 total = rd_i16(block + 2);
    // A negative T counts as 0, so the batch is empty.
    const u8* end = block + 4 + (total > 0 ? total : 0);
    // For a nested batch in a 12-byte entry that claims T = 100, the end is cut to 12 bytes and
    // `limit` becomes 12 - 4 = 8.
    if (s_batchLimit != nullptr && end > s_batchLimit) end = s_batchLimit;
    i32 limit = (i32)(end - (block + 4));

    const u8* outer = s_batchLimit;
    i32 o = 0;
    while (o < limit) {
        if (o + 4 > limit) break;  // no room for a code and a length
        i16 code = rd_i16(block + 4 + o);
        i16 len = rd_i16(block + 6 + o);
        // L counts its own length word, so 2 is the smallest valid value; this also makes `o`
        // advance by at least 4 each round.
        if (len < 2 || o + 2 + len > limit) break;
        // Set before the call, so that an entry that is itself a batch finds its own end as the
        // limit.
        s_batchLimit = block + 6 + o + len;
        // The call may overwrite the low byte of the length word with its result, so `len` has to
        // be read beforehand.
        api_Call(code, block + 6 + o);
        o += len + 2;
    }
    // Brings back the limit of the enclosing batch, or null at the outermost level, so that a
    // later batch is not cut by a stale end.
    s_batchLimit = outer;
    return 0;
}

void api_RegisterCalls()
{
    // Static because its address is handed to call_Register and must stay valid after this
    // function returns.
    static const EngineCalls calls = {
        .Call = api_Call,
        .TraceLine = api_TraceLine,
        .OpenWindow = api_OpenWindow,
        .SelectPanel = api_SelectPanel,
        .TraceKey = api_TraceKey,
        .VarPartHandle = api_VarPartHandle,
    };
    call_Register(&calls);
}

// Every program that links the dispatcher has the calls up from the start.
static const bool s_callsRegistered = (api_RegisterCalls(), true);
