// Fatal-error dump and the exception guard.
//
// The guard is a vectored exception handler, installed with the first
// guarded call. It acts only while a guarded call runs on the thread that
// entered it, and only for faults of the processor (access violations,
// illegal or privileged instructions, divisions by zero, stack overflow,
// bounds and floating-point faults); the exceptions that the system and the
// runtime library raise and handle themselves (debug output, thread names,
// breakpoints, C++ exceptions) pass by. Being vectored, it sees a fault
// before any frame handler, also one inside a window procedure.
#include "runtime/store/dump.h"

#include <cstdio>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/prog.h"
#include "runtime/store/winlist.h"

// The guarded call running now: its thread, how deep guarded calls are
// nested on it and the stack position its outermost entry marked.
static DWORD s_guardThread = 0;
static i32 s_guardDepth = 0;
static const u8* s_stackTop = nullptr;
static PVOID s_guardHandle = nullptr;

// Set when a dump begins.
static volatile LONG s_dumping = 0;

// Objects pass through here on their way to the dump file.
enum { DUMP_SCRATCH_SIZE = 32768 };
static u8 s_scratch[DUMP_SCRATCH_SIZE];

i16 dump_EmptyService() { return 0; }

static bool dump_IsFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
        return true;
    default:
        return false;
    }
}

// Ends the process without running anything more of it.
[[noreturn]] static void dump_EndProcess()
{
    TerminateProcess(GetCurrentProcess(), DUMP_EXIT_CODE);
    for (;;) ExitProcess(DUMP_EXIT_CODE);
}

static void dump_AppendText(const char* text) { dc_AppendDebugFile(text, (i32)strlen(text)); }

// How many of the n bytes from p can be read: memory objects are read by
// their stored length, which the fault may have damaged.
static i32 dump_ReadableLength(const u8* p, i32 n)
{
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    i32 ok = 0;
    while (ok < n) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(p + ok, &info, sizeof info) == 0) break;
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) || !(info.Protect & readable)) break;
        uintptr_t end = (uintptr_t)info.BaseAddress + info.RegionSize;
        uintptr_t want = (uintptr_t)p + (uintptr_t)n;
        ok = (i32)((end < want ? end : want) - (uintptr_t)p);
    }
    return ok;
}

// The piece of an object in the scratch buffer: the secrets inside it are
// blanked there.
struct DumpPiece {
    i32 offset;
    i32 length;
};

static void dump_BlankSecret(void* context, i32 offset, i32 length)
{
    const DumpPiece* piece = static_cast<const DumpPiece*>(context);
    i32 from = offset > piece->offset ? offset : piece->offset;
    i32 to = offset + length < piece->offset + piece->length ? offset + length : piece->offset + piece->length;
    if (from < to) memset(s_scratch + (from - piece->offset), ' ', to - from);
}

// Appends one memory object behind its mark ("mblk", "memp"), copied piece
// by piece through the scratch buffer. Password fields' values and pending
// values are blanked in the copy.
static void dump_AppendObject(const u8* object, const char* mark)
{
    dump_AppendText(mark);
    i32 length = dump_ReadableLength(object, MEM_HEADER_SIZE) == MEM_HEADER_SIZE ? rd_i32(object) : 0;
    if (length < MEM_HEADER_SIZE) length = MEM_HEADER_SIZE;
    length = dump_ReadableLength(object, length);
    for (i32 offset = 0; offset < length; offset += DUMP_SCRATCH_SIZE) {
        i32 piece = length - offset < DUMP_SCRATCH_SIZE ? length - offset : DUMP_SCRATCH_SIZE;
        memcpy(s_scratch, object + offset, piece);
        DumpPiece where = {offset, piece};
        pnl_ForEachSecret(object, length, dump_BlankSecret, &where);
        dc_AppendDebugFile(s_scratch, piece);
    }
}

// Appends each window-list entry behind its "winp" mark, as far as the
// list's lengths hold together.
static void dump_AppendWindowList()
{
    if (!wl_ListExists()) return;
    const u8* list = wl_ListObject();
    if (dump_ReadableLength(list, WL_HEAD) != WL_HEAD) return;
    i32 total = rd_u16(list);
    if (total > HEAP_SIZE || dump_ReadableLength(list, total) != total) return;
    for (i32 at = WL_HEAD; at + 2 <= total;) {
        i32 length = rd_u16(list + at);
        if (length < 2 || at + length > total) break;
        dump_AppendText("winp");
        dc_AppendDebugFile(list + at, length);
        at += length;
    }
}

// One line per stack frame, from the frame pointer at the fault outwards.
// A frame pointer is read only when it lies 4-aligned between the fault's
// stack pointer and the marked stack top; the walk stops when the next one
// is not above the current one.
static void dump_WalkFrames(const CONTEXT* context, char* line, size_t size)
{
    if (s_stackTop == nullptr) return;
    uintptr_t low = context->Esp;
    uintptr_t top = (uintptr_t)s_stackTop;
    uintptr_t bp = context->Ebp;
    while (bp >= low && bp < top && (bp & 3) == 0) {
        const u32* frame = reinterpret_cast<const u32*>(bp);
        snprintf(line, size, "bp=%x retn=%x\n", (unsigned)bp, (unsigned)frame[1]);
        dump_AppendText(line);
        uintptr_t next = frame[0];
        if (next <= bp) break;
        bp = next;
    }
}

void dump_WriteCrashDump(const CONTEXT* context)
{
    if (InterlockedExchange(&s_dumping, 1) != 0) dump_EndProcess();

    static char line[128];
    static char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n > 100) n = 100;
    dc_AppendDebugFile(path, (i32)n);

    snprintf(line, sizeof line, "\ndll version %s\n", prg_GetVersion());
    dump_AppendText(line);
    snprintf(line, sizeof line, "vdumy=%x ip=%x\n", (unsigned)(uintptr_t)&dump_EmptyService,
             (unsigned)context->Eip);
    dump_AppendText(line);

    dump_WalkFrames(context, line, sizeof line);

    dump_AppendText("stak");
    const u8* frame = static_cast<const u8*>(__builtin_frame_address(0));
    if (s_stackTop != nullptr && frame < s_stackTop) dc_AppendDebugFile(frame, (i32)(s_stackTop - frame));

    for (const u8* object = mem_Next(nullptr); object != nullptr; object = mem_Next(object))
        dump_AppendObject(object, "mblk");

    const u8* panel = pnl_Current();
    if (panel != nullptr) dump_AppendObject(panel, "memp");
    dump_AppendWindowList();

    wu_ErrorBox("kdl.dbg has been generated", "Fatal error");
}

static LONG CALLBACK dump_GuardFilter(EXCEPTION_POINTERS* info)
{
    if (s_guardDepth == 0 || GetCurrentThreadId() != s_guardThread) return EXCEPTION_CONTINUE_SEARCH;
    if (!dump_IsFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    dump_WriteCrashDump(info->ContextRecord);
    dump_EndProcess();
}

i32 dump_CallMarked(i16 code, u8* block)
{
    if (s_guardHandle == nullptr) s_guardHandle = AddVectoredExceptionHandler(1, dump_GuardFilter);
    bool outermost = s_guardDepth == 0;
    if (outermost) {
        s_guardThread = GetCurrentThreadId();
        s_stackTop = static_cast<const u8*>(__builtin_frame_address(0));
    }
    ++s_guardDepth;
    i32 result = up_Call(code, block);
    --s_guardDepth;
    if (outermost) s_stackTop = nullptr;
    return result;
}
