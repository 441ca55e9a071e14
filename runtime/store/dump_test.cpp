// The crash dump of a fault inside a guarded runtime call.
//
// Each fault happens in a child process (a DumpChild test) whose ?DIR names
// a folder of its own, so that kdl.dbg lands there; the parent reads it.
#include "runtime/store/dump.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

// The free function code the faulting handlers are installed on.
static const i16 kFaultCode = 3;

// The two objects every child allocates: their lengths, and the byte at
// offset i behind the header.
static const i32 kSmallObject = 100;
static const i32 kLargeObject = 40000;  // more than one piece of the dump's scratch buffer
static u8 PatternByte(i32 object_length, i32 i) { return (u8)(i * 7 + object_length); }

// ---------------------------------------------------------------------------
// The child side
// ---------------------------------------------------------------------------

static int* volatile s_null = nullptr;
static volatile int s_zero = 0;

static i16 NullWrite(u8*)
{
    *s_null = 7;
    return 0;
}

static i16 DivideByZero(u8*)
{
    volatile int quotient = 10 / s_zero;
    (void)quotient;
    return 0;
}

static i16 IllegalInstruction(u8*)
{
    __builtin_trap();
}

static LRESULT CALLBACK FaultingWindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    if (message == WM_USER + 1) *s_null = 8;
    return DefWindowProcA(window, message, wp, lp);
}

// Runs a window procedure that faults.
static i16 FaultInWindowProcedure(u8*)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FaultingWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DumpTestFaulting";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("DumpTestFaulting", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return 9;
    SendMessageA(window, WM_USER + 1, 0, 0);
    return 0;
}

// Exceptions that the system raises and handles itself pass by the guard.
static i16 DebugOutput(u8*)
{
    OutputDebugStringA("a guarded call writes debug output\n");
    return 5;
}

// Prints every box the child is shown.
static int PrintingHook(const char* text, const char* caption, unsigned flags)
{
    printf("box [%s] [%s] %#x\n", text, caption, flags);
    return IDOK;
}

// Prints the box, then faults while the dump is still being written.
static int FaultingHook(const char* text, const char* caption, unsigned flags)
{
    PrintingHook(text, caption, flags);
    *s_null = 9;
    return IDOK;
}

// A fault that nothing handles ends the child with the exception code: the
// system's own way out would start a debugger under Wine and never end.
static LONG WINAPI EndOnUnhandledFault(EXCEPTION_POINTERS* info)
{
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct FaultKind {
    const char* name;
    ApiHandler handler;
    const void* fault_function;  // where the instruction pointer must be
};

static const FaultKind kFaults[] = {
    {"null", NullWrite, (const void*)NullWrite},
    {"divide", DivideByZero, (const void*)DivideByZero},
    {"trap", IllegalInstruction, (const void*)IllegalInstruction},
    {"window", FaultInWindowProcedure, (const void*)FaultingWindowProc},
    {"debugprint", DebugOutput, nullptr},
    {"outside", NullWrite, nullptr},  // a fault after the guarded calls, outside them
};

static const FaultKind* FindFault(const std::string& name)
{
    for (const FaultKind& f : kFaults)
        if (name == f.name) return &f;
    return nullptr;
}

static void FillObject(u8* object, i32 length)
{
    for (i32 i = MEM_HEADER_SIZE; i < length; ++i) object[i] = PatternByte(length, i);
}

// Argument: folder | fault kind | ?DBG value ("-" unset) | box hook ("print" or "fault").
TEST(DumpChild, FaultInGuardedCall)
{
    if (!tk_IsChild()) GTEST_SKIP();
    std::vector<std::string> parts;
    std::stringstream arg(tk_ChildArg());
    for (std::string p; std::getline(arg, p, '|');) parts.push_back(p);
    ASSERT_EQ(parts.size(), 4u);
    const FaultKind* fault = FindFault(parts[1]);
    ASSERT_NE(fault, nullptr);

    SetEnvironmentVariableA("WTNDIR", parts[0].c_str());
    SetEnvironmentVariableA("WTNDBG", parts[2] == "-" ? nullptr : parts[2].c_str());
    box_SetHook(parts[3] == "fault" ? FaultingHook : PrintingHook);
    SetUnhandledExceptionFilter(EndOnUnhandledFault);

    u8* small = mem_Alloc(kSmallObject);
    u8* large = mem_Alloc(kLargeObject);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    FillObject(small, kSmallObject);
    FillObject(large, kLargeObject);

    u8 block[8] = {};
    if (parts[1] == "outside") {
        i16 code = 88;
        EXPECT_EQ(api_Dispatch(&code, block), 0);
        printf("call returned\n");
        fault->handler(block);
        printf("fault survived\n");
        return;
    }
    api_SetHandler(kFaultCode, fault->handler);
    i16 code = kFaultCode;
    i32 result = api_Dispatch(&code, block);
    printf("call returned %d\n", (int)result);
}

// Argument: folder. Two windows and a panel with a password field whose
// value and pending value are secrets, then a fault in a guarded call.
TEST(DumpChild, FaultWithPanelAndWindows)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetEnvironmentVariableA("WTNDIR", tk_ChildArg().c_str());
    SetEnvironmentVariableA("WTNDBG", "5");
    box_SetHook(PrintingHook);
    SetUnhandledExceptionFilter(EndOnUnhandledFault);

    ASSERT_EQ(ptk::OpenWindow("FIRST"), 0);
    ASSERT_EQ(ptk::OpenWindow("SECOND"), 0);
    ptk::PanelDesc p;
    p.name = "LOGIN";
    p.fields = {{1, ' ', "PLAINVALUE"}, {2, 's', "SECRETPASS"}, {3, ' ', "OTHERPLAIN"}};
    std::vector<u8> body = ptk::PanelBody(p);
    u8* o = mem_Alloc(PNL_OBJECT_HEAD + (i32)body.size());
    ASSERT_NE(o, nullptr);
    wr_i16(o + 4, wl_CurId());
    memcpy(o + 6, ptk::N8("LOGIN").data(), 8);
    wr_i32(o + PNL_DATA_LENGTH_OFS, (i32)body.size());
    memcpy(o + PNL_DATA_OFS, body.data(), body.size());
    ASSERT_EQ(pnl_Load(ptk::N8("LOGIN").c_str()), 0);  // its own object, given its converse area

    // A pending value of each of fields 2 and 3 in the override list.
    const i16 entry = 20;
    ASSERT_EQ(pnl_GrowCurrent(2 * entry), 0);
    u8* list = pnl_CurOverrideList();
    const char* pending[2] = {"PENDINGSECRET", "PENDINGPLAIN"};
    for (int k = 0; k < 2; ++k) {
        u8* e = list + k * entry;
        wr_i16(e, entry);
        wr_i16(e + 2, (i16)(2 + k));
        e[6] = 0x01;
        memcpy(e + 8, pending[k], strlen(pending[k]));
    }
    u8* area = pnl_CurConverseArea();
    wr_i16(area, (i16)(rd_i16(area) + 2 * entry));
    wr_i16(area + PCA_OVERRIDE_LENGTH_OFS, 2 * entry);
    u8* object = pnl_Current();
    wr_i16(object + PNL_CONVERSE_LENGTH_OFS, (i16)(rd_i16(object + PNL_CONVERSE_LENGTH_OFS) + 2 * entry));

    api_SetHandler(kFaultCode, NullWrite);
    u8 block[8] = {};
    i16 code = kFaultCode;
    i32 result = api_Dispatch(&code, block);
    printf("call returned %d\n", (int)result);
}

// ---------------------------------------------------------------------------
// The parent side
// ---------------------------------------------------------------------------

static std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

static bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

static ChildResult RunFault(const std::string& dir, const char* kind, const char* dbg = "5", const char* hook = "print")
{
    return tk_RunChild("DumpChild.FaultInGuardedCall", dir + "|" + kind + "|" + dbg + "|" + hook);
}

// The bytes of an object as the child left it.
static std::string ExpectedObject(i32 length)
{
    std::string bytes(length, '\0');
    wr_i32(&bytes[0], length);
    for (i32 i = MEM_HEADER_SIZE; i < length; ++i) bytes[i] = (char)PatternByte(length, i);
    return bytes;
}

// Both objects behind their marks: how every dump of these children ends.
static std::string ExpectedObjects()
{
    return "mblk" + ExpectedObject(kSmallObject) + "mblk" + ExpectedObject(kLargeObject);
}

static std::string ProgramPath()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n > 100 ? 100 : n);
}

struct ParsedDump {
    unsigned vdumy = 0;
    unsigned ip = 0;
    std::vector<unsigned> frames;  // the bp of each frame line
    size_t stack_bytes = 0;
    size_t end = 0;                // where the next dump would begin
};

// Checks one dump from `at` and reads its numbers.
static ::testing::AssertionResult ParseDump(const std::string& file, size_t at, ParsedDump* out)
{
    std::string head = ProgramPath() + "\ndll version 5.2.91\nvdumy=";
    if (file.compare(at, head.size(), head) != 0)
        return ::testing::AssertionFailure() << "no path and version line at " << at;
    size_t p = at + head.size();
    int used = 0;
    if (sscanf(file.c_str() + p, "%x ip=%x\n%n", &out->vdumy, &out->ip, &used) != 2 || used == 0)
        return ::testing::AssertionFailure() << "no vdumy line";
    p += used;
    while (file.compare(p, 3, "bp=") == 0) {
        unsigned bp = 0, retn = 0;
        used = 0;
        if (sscanf(file.c_str() + p, "bp=%x retn=%x\n%n", &bp, &retn, &used) != 2 || used == 0)
            return ::testing::AssertionFailure() << "bad frame line";
        out->frames.push_back(bp);
        p += used;
    }
    if (file.compare(p, 4, "stak") != 0) return ::testing::AssertionFailure() << "no stak mark";
    p += 4;
    size_t objects = file.find(ExpectedObjects(), p);
    if (objects == std::string::npos) return ::testing::AssertionFailure() << "the objects are missing";
    out->stack_bytes = objects - p;
    out->end = objects + ExpectedObjects().size();
    return ::testing::AssertionSuccess();
}

static size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

static const char kDumpBox[] = "box [kdl.dbg has been generated] [Fatal error] 0x2030";

TEST(CrashDump, FaultsWriteTheDumpAndEndTheProcess)
{
    for (const char* kind : {"null", "divide", "trap", "window"}) {
        SCOPED_TRACE(kind);
        std::string dir = tk_TempDir(std::string("fault_") + kind);
        ChildResult r = RunFault(dir, kind);
        EXPECT_EQ(r.exit_code, (DWORD)DUMP_EXIT_CODE) << r.output;
        EXPECT_NE(r.output.find(kDumpBox), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("call returned"), std::string::npos) << r.output;

        std::string file = ReadWhole(dir + "kdl.dbg");
        ParsedDump d;
        ASSERT_TRUE(ParseDump(file, 0, &d)) << file.substr(0, 400);
        EXPECT_EQ(d.end, file.size());  // nothing follows the memory objects

        // The instruction pointer lies in the faulting function: measured from
        // the engine's fixed function, as the load address cancels out.
        const FaultKind* f = FindFault(kind);
        uintptr_t expected = (uintptr_t)f->fault_function - (uintptr_t)&dump_EmptyService;
        uintptr_t offset = (uintptr_t)d.ip - (uintptr_t)d.vdumy;
        EXPECT_GE(offset, expected);
        EXPECT_LT(offset, expected + 64);

        // Frames from the fault outwards, inside the stack, and the raw stack.
        ASSERT_FALSE(d.frames.empty());
        for (size_t i = 0; i < d.frames.size(); ++i) {
            EXPECT_EQ(d.frames[i] % 4, 0u) << i;
            if (i > 0) {
                EXPECT_GT(d.frames[i], d.frames[i - 1]) << i;
            }
        }
        EXPECT_GT(d.stack_bytes, 0u);
    }
}

TEST(CrashDump, SecondDumpIsAppendedBehindTheFirst)
{
    std::string dir = tk_TempDir("twice");
    ChildResult first = RunFault(dir, "null");
    EXPECT_EQ(first.exit_code, (DWORD)DUMP_EXIT_CODE) << first.output;
    std::string after_first = ReadWhole(dir + "kdl.dbg");
    ChildResult second = RunFault(dir, "divide");
    EXPECT_EQ(second.exit_code, (DWORD)DUMP_EXIT_CODE) << second.output;

    std::string file = ReadWhole(dir + "kdl.dbg");
    ASSERT_GT(file.size(), after_first.size());
    EXPECT_EQ(file.compare(0, after_first.size(), after_first), 0);
    ParsedDump one, two;
    ASSERT_TRUE(ParseDump(file, 0, &one));
    EXPECT_EQ(one.end, after_first.size());
    ASSERT_TRUE(ParseDump(file, one.end, &two));
    EXPECT_EQ(two.end, file.size());
}

TEST(CrashDump, FaultWhileDumpingEndsAtOnce)
{
    std::string dir = tk_TempDir("refault");
    ChildResult r = RunFault(dir, "null", "5", "fault");
    EXPECT_EQ(r.exit_code, (DWORD)DUMP_EXIT_CODE) << r.output;
    EXPECT_EQ(CountOf(r.output, "box ["), 1u) << r.output;
    std::string file = ReadWhole(dir + "kdl.dbg");
    ParsedDump d;
    ASSERT_TRUE(ParseDump(file, 0, &d));
    EXPECT_EQ(d.end, file.size());  // one dump, not a second one of the second fault
}

TEST(CrashDump, HandledSystemExceptionsPassTheGuard)
{
    std::string dir = tk_TempDir("debugprint");
    ChildResult r = RunFault(dir, "debugprint");
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    EXPECT_NE(r.output.find("call returned 5"), std::string::npos) << r.output;
    EXPECT_FALSE(FileExists(dir + "kdl.dbg"));
}

TEST(CrashDump, UnguardedFaultsWriteNoDump)
{
    struct Case {
        const char* dir;
        const char* kind;
        const char* dbg;
    } cases[] = {
        {"unguarded_none", "null", "-"},  // no ?DBG
        {"unguarded_2", "null", "2"},     // tracing without crash-dump mode
        {"outside", "outside", "5"},      // crash-dump mode, but no call running
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        std::string dir = tk_TempDir(c.dir);
        ChildResult r = RunFault(dir, c.kind, c.dbg);
        EXPECT_EQ(r.exit_code, (DWORD)EXCEPTION_ACCESS_VIOLATION) << r.output;
        EXPECT_EQ(r.output.find("box ["), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("survived"), std::string::npos) << r.output;
        EXPECT_FALSE(FileExists(dir + "kdl.dbg"));
    }
}

TEST(CrashDump, EmptyServiceAnswersZero) { EXPECT_EQ(dump_EmptyService(), 0); }

TEST(CrashDump, TheCurrentPanelAndTheWindowsFollowWithPasswordsBlanked)
{
    std::string dir = tk_TempDir("panel_windows");
    ChildResult r = tk_RunChild("DumpChild.FaultWithPanelAndWindows", dir);
    EXPECT_EQ(r.exit_code, (DWORD)DUMP_EXIT_CODE) << r.output;
    std::string file = ReadWhole(dir + "kdl.dbg");
    ASSERT_EQ(file.compare(0, ProgramPath().size(), ProgramPath()), 0);

    EXPECT_EQ(CountOf(file, "mblk"), 1u);
    EXPECT_EQ(CountOf(file, "memp"), 1u);
    EXPECT_EQ(CountOf(file, "winp"), 2u);
    size_t mblk = file.find("mblk"), memp = file.find("memp"), winp = file.find("winp");
    EXPECT_LT(mblk, memp);
    EXPECT_LT(memp, winp);
    // Both copies of the panel: the plain values as they are, the password
    // field's value and its pending value blanked.
    EXPECT_EQ(CountOf(file, "PLAINVALUE"), 2u);
    EXPECT_EQ(CountOf(file, "OTHERPLAIN"), 2u);
    EXPECT_EQ(CountOf(file, "PENDINGPLAIN"), 2u);
    EXPECT_EQ(CountOf(file, "SECRETPASS"), 0u);
    EXPECT_EQ(CountOf(file, "PENDINGSECRET"), 0u);
    EXPECT_EQ(CountOf(file, "FIELD2"), 2u);  // only the values go, not the record
    // Each window entry whole: its 16-bit length, then its bytes; the second
    // ends the dump.
    size_t second = file.find("winp", winp + 4);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(rd_u16(&file[winp + 4]), WE_HEAD);
    EXPECT_EQ(second, winp + 4 + WE_HEAD);
    EXPECT_EQ(file.size(), second + 4 + WE_HEAD);
    EXPECT_EQ(file.compare(winp + 4 + WE_OPTIONS, 8, ptk::N8("SECOND")), 0);
    EXPECT_EQ(file.compare(second + 4 + WE_OPTIONS, 8, ptk::N8("FIRST")), 0);
}
