// Trace files and error reports of the dispatcher, and codes 16 and 135.
//
// Tracing starts once per process, with the first dispatched call, so every
// scenario runs in a child process (a TraceChild test) with the settings it
// sets itself; the parent test checks the trace files it left behind.
#include "runtime/api/trace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/fileio.h"
#include "runtime/store/mem.h"
#include "runtime/store/settings.h"
#include "runtime/testkit.h"

// Checks what dispatched calls leave behind: the lines and numbers of the trace files, the modes,
// and the boxes asked. Each TraceChild test skips itself outside a child process; a Trace test
// starts it by name with a temporary folder, which SetTraceSettings usually turns into the ?DIR
// setting. The child judges return values, modes and boxes as it goes, and the parent then reads
// the folder where files matter. The settings have to be in place before the call that starts
// tracing, because later changes go unnoticed until code 16 ends the run.
static const unsigned kQuestionStyle = MB_ICONEXCLAMATION | MB_TASKMODAL | MB_YESNO;
static const char kCaution[] = "Caution: this file overwrote previous VX3DBG.999";

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

static std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps CR LF as two bytes, so the line ends are compared too. A file that cannot
    // be opened reads as an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

static void WriteWhole(const std::string& path, const std::string& text)
{
    // In text mode the "\r\n" passed in would reach the disk as "\r\r\n".
    std::ofstream out(path, std::ios::binary);
    out << text;
}

static bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The lines joined as a trace file holds them.
static std::string Lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// The files of a folder, by name.
static std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    // The folder must end with its separator, because the pattern is appended directly.
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        // Skips "." and ".." as well as real subfolders, so the size of the result counts files
        // alone.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

static i32 Call(i16 code, u8* block) { return api_Dispatch(&code, block); }

static i32 Call(i16 code)
{
    u8 block[16] = {};
    return Call(code, block);
}

static i32 CallText(i16 code, const std::string& text, i16 n)
{
    // Bytes 0 and 1 stay zero, n goes to offset 2 and the text to offset 4, with a zero after it.
    // The count is separate from the text so that a test can pass -1 with a real text. "hello
    // trace" with 11 gives a block of 16 bytes.
    std::vector<u8> block(4 + text.size() + 1, 0);
    wr_i16(block.data() + 2, n);
    memcpy(block.data() + 4, text.data(), text.size());
    return Call(code, block.data());
}

static i32 SetPrefix(const char* prefix)
{
    // The prefix takes bytes 2 to 4 and the rest stays zero. Exactly three characters are copied,
    // so a shorter prefix would be read past its end.
    u8 block[6] = {};
    memcpy(block + 2, prefix, 3);
    return Call(86, block);
}

// Sets ?DBG and ?DIR of the prefix (a null value unsets the variable).
static void SetTraceSettings(const char* prefix, const char* dbg, const std::string& dir)
{
    // The prefix takes the place of '?', so "WTN" sets WTNDBG and WTNDIR in this process. An empty
    // folder unsets the second one.
    SetEnvironmentVariableA((std::string(prefix) + "DBG").c_str(), dbg);
    SetEnvironmentVariableA((std::string(prefix) + "DIR").c_str(), dir.empty() ? nullptr : dir.c_str());
}

// Runs TraceChild.<name> with the folder as its argument and expects it to
// pass.
static void RunChild(const std::string& name, const std::string& dir)
{
    ChildResult r = tk_RunChild("TraceChild." + name, dir);
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    // The exit code is also 0 when the name matches no test or the test skips itself; only the OK
    // line proves that the scenario ran.
    EXPECT_NE(r.output.find("[       OK ] TraceChild." + name), std::string::npos) << r.output;
}

struct BoxSeen {
    const char* text;
    const char* caption;
};

static void ExpectBoxes(const std::vector<BoxSeen>& expected)
{
    // A wrong count leaves this helper before an index can run past the boxes seen. The calling
    // test still goes on.
    ASSERT_EQ(tk_Boxes().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tk_Boxes()[i].text, expected[i].text) << i;
        EXPECT_EQ(tk_Boxes()[i].caption, expected[i].caption) << i;
        EXPECT_EQ(tk_Boxes()[i].flags, kQuestionStyle) << i;
    }
}

// ---------------------------------------------------------------------------
// Trace lines
// ---------------------------------------------------------------------------

TEST(TraceChild, CallsAndResults)
{
    // In an ordinary run earlier tests may already have started tracing in this process, so the
    // scenario needs a child.
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "2", tk_ChildArg());

    // The prefix code runs before tracing starts and is not traced.
    EXPECT_EQ(SetPrefix("WTN"), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_NOT_STARTED);
    // The text must be missing from the file: the parent expects WTNDBG.000 to begin with
    // "func=088".
    EXPECT_EQ(api_TraceLine("not written"), TRACE_NOT_STARTED);

    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_CALLS);
    EXPECT_EQ(Call(150), 1);
    // The trace has room for three digits, so 1792 appears as "func=792".
    EXPECT_EQ(Call(1792), 1);
    EXPECT_EQ(CallText(64, "..........", 10), 0);
    // 1131 is written as "key=0131": the leading 0 is the sign place, followed by the last three
    // digits. Key -3 gives "key=-003" and a further "switch=" line.
    EXPECT_EQ(api_TraceKey(1131), TRACE_CALLS);
    EXPECT_EQ(api_TraceKey(-3), TRACE_CALLS);
    // The newline must not add an empty line: the parent expects one CR LF after this text.
    EXPECT_EQ(api_TraceLine("ends in its own newline\n"), TRACE_CALLS);
    EXPECT_EQ(api_TraceLine(nullptr), TRACE_CALLS);
    // The two literals join to "bytescut", so the count of 5, not the terminating NUL, must end
    // the line.
    EXPECT_EQ(api_TraceBytes("bytes" "cut", 5), TRACE_CALLS);
    EXPECT_EQ(CallText(135, "hello trace", 11), 0);
    // A negative count writes no text, which leaves "func=135" directly followed by "return=00".
    EXPECT_EQ(CallText(135, "negative", -1), 0);
    u8 locator[4] = {};  // code 126 answers -1, traced as 00
    EXPECT_EQ(Call(126, locator), 0);
    EXPECT_TRUE(tk_Boxes().empty());

    // Code 16 closes the file and ends the run: the objects are gone.
    ASSERT_NE(mem_Alloc(100), nullptr);
    EXPECT_EQ(Call(16), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_NOT_STARTED);
    // The block allocated above would still be found here if code 16 had not released it.
    EXPECT_EQ(mem_Next(nullptr), nullptr);

    // A second code 16 starts (and ends) a trace file of its own.
    EXPECT_EQ(Call(16), 0);
    // The parent expects "func=016" alone in WTNDBG.001: code 16 closes the file before its result
    // could be traced. The call below therefore opens WTNDBG.002.
    EXPECT_EQ(api_TraceMode(), TRACE_NOT_STARTED);
    EXPECT_EQ(Call(88), 0);
}

TEST(Trace, LinesOfCallsResultsKeysAndTexts)
{
    std::string dir = tk_TempDir("calls");
    RunChild("CallsAndResults", dir);
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.000"), Lines({
                                                 "func=088",
                                                 "return=00",
                                                 "func=150",
                                                 "return=01",
                                                 "func=792",
                                                 "return=01",
                                                 "func=064",
                                                 "return=00",
                                                 "key=0131 panel=        ",
                                                 "key=-003 panel=        ",
                                                 "switch=        ",
                                                 "ends in its own newline",
                                                 "bytes",
                                                 "func=135",
                                                 "hello trace",
                                                 "return=00",
                                                 "func=135",
                                                 "return=00",
                                                 "func=126",
                                                 "return=00",
                                                 "func=016",
                                             }));
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.001"), Lines({"func=016"}));
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.002"), Lines({"func=088", "return=00"}));
    EXPECT_EQ(FilesIn(dir).size(), 3u);
}

TEST(TraceChild, FileNamesInModeFour)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "4", tk_ChildArg());
    // The settings file is looked for (and found missing) first, so that the
    // last name the file layer tries before tracing starts is this one.
    cfg_GetSetting("?XYZ");
    char before[MAX_PATH] = "before.xyz";
    fio_Exists(before, 0);
    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_FILES);
    // This lookup happens while tracing is on, so its line follows "return=00", whereas
    // "before.xyz" is written when tracing starts and stands ahead of "func=088".
    char during[MAX_PATH] = "during.xyz";
    fio_Exists(during, 0);
    EXPECT_EQ(api_CrashDumpMode(), 0);
}

TEST(Trace, ModeFourNamesTheFilesTried)
{
    std::string dir = tk_TempDir("files");
    RunChild("FileNamesInModeFour", dir);
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.000"), Lines({"before.xyz", "func=088", "return=00", "during.xyz"}));
}

// ---------------------------------------------------------------------------
// Trace file numbers
// ---------------------------------------------------------------------------

TEST(TraceChild, TraceUnderOwnPrefix)
{
    if (!tk_IsChild()) GTEST_SKIP();
    // Without a setting under WTN, a trace file can come only from the settings of TRN. SetPrefix
    // has to precede the first traced call, which reads the settings of the current prefix.
    SetTraceSettings("WTN", nullptr, "");
    SetTraceSettings("TRN", "2", tk_ChildArg());
    EXPECT_EQ(SetPrefix("TRN"), 0);
    EXPECT_EQ(Call(88), 0);
}

TEST(Trace, TakesTheNextFreeNumber)
{
    std::string dir = tk_TempDir("number");
    // Takes the numbers 000 to 004, so 005 is the first free one.
    for (int n = 0; n < 5; ++n) WriteWhole(dir + "TRNDBG.00" + std::to_string(n), "old\r\n");
    RunChild("TraceUnderOwnPrefix", dir);
    EXPECT_EQ(ReadWhole(dir + "TRNDBG.005"), Lines({"func=088", "return=00"}));
    for (int n = 0; n < 5; ++n) EXPECT_EQ(ReadWhole(dir + "TRNDBG.00" + std::to_string(n)), "old\r\n") << n;
    EXPECT_FALSE(FileExists(dir + "TRNDBG.006"));
}

TEST(TraceChild, TraceOneCall)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "2", tk_ChildArg());
    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_CALLS);
}

TEST(Trace, AllNumbersTakenOverwritesTheLastWithACaution)
{
    std::string dir = tk_TempDir("wrap");
    char name[32];
    for (int n = 0; n < 1000; ++n) {
        snprintf(name, sizeof name, "WTNDBG.%03d", n);
        WriteWhole(dir + name, "old\r\n");
    }
    RunChild("TraceOneCall", dir);
    // The old content must be gone, with the caution ahead of the first call. Its neighbour 998
    // and the first file 000 stay as they were.
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.999"), Lines({kCaution, "func=088", "return=00"}));
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.998"), "old\r\n");
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.000"), "old\r\n");
}

TEST(TraceChild, UnwritableFolder)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "2", tk_ChildArg() + "missing\\");
    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_OFF);
    EXPECT_EQ(Call(150), 1);
    EXPECT_EQ(CallText(64, "......", 6), 0);
    EXPECT_EQ(Call(16), 0);
    // Code 16 made tracing start afresh, so this call tries to create the file again, fails again
    // and leaves the mode at 0.
    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_OFF);
    EXPECT_TRUE(tk_Boxes().empty());
}

TEST(Trace, FolderThatCannotBeWrittenTurnsTracingOff)
{
    std::string dir = tk_TempDir("unwritable");
    RunChild("UnwritableFolder", dir);
    EXPECT_TRUE(FilesIn(dir).empty());
    EXPECT_FALSE(FileExists(dir + "missing"));
}

TEST(TraceChild, KeyBeforeAnyCall)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "2", tk_ChildArg());
    // A conversation before any dispatched call switches tracing off ...
    EXPECT_EQ(api_TraceKey(13), TRACE_OFF);
    // The mode is now 0 and no longer 255, so this call does not read ?DBG although it asks for
    // tracing.
    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_OFF);
    // ... until the end of the run.
    EXPECT_EQ(Call(16), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_NOT_STARTED);
    EXPECT_EQ(Call(88), 0);
    EXPECT_EQ(api_TraceMode(), TRACE_CALLS);
}

TEST(Trace, ConversationBeforeAnyCallSwitchesTracingOffUntilTheEndOfTheRun)
{
    std::string dir = tk_TempDir("key");
    RunChild("KeyBeforeAnyCall", dir);
    // Only the last of the three calls is traced. The first call and code 16 ran with tracing off
    // and did not use up a file number.
    EXPECT_EQ(ReadWhole(dir + "WTNDBG.000"), Lines({"func=088", "return=00"}));
    EXPECT_EQ(FilesIn(dir).size(), 1u);
}

// ---------------------------------------------------------------------------
// The setting and the modes
// ---------------------------------------------------------------------------

TEST(TraceChild, SettingValues)
{
    if (!tk_IsChild()) GTEST_SKIP();
    enum Report { NONE, SHORT, FULL };
    // One value of ?DBG, null for unset, and what it must lead to. The row "13" expects the same
    // as "1" because the first character decides, and "x" stands for the unlisted values.
    struct Row {
        const char* dbg;
        i16 trace_mode;
        Report report;
        u8 crash_dump;
    } rows[] = {
        {nullptr, TRACE_OFF, SHORT, 0}, {"1", TRACE_OFF, FULL, 0},   {"2", TRACE_CALLS, NONE, 0},
        {"3", TRACE_OFF, SHORT, 0},     {"4", TRACE_FILES, NONE, 0}, {"x", TRACE_OFF, NONE, 0},
        {"13", TRACE_OFF, FULL, 0},     {"5", TRACE_FILES, NONE, 1},  // crash-dump mode stays on: last
    };
    // Each row ends the run with code 16, so the next call reads ?DBG anew.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dbg ? r.dbg : "absent");
        SetTraceSettings("WTN", r.dbg, tk_ChildArg());
        // Boxes of the previous row would otherwise be counted for this one.
        tk_ClearBoxes();
        EXPECT_EQ(Call(88), 0);
        EXPECT_EQ(api_TraceMode(), r.trace_mode);
        EXPECT_EQ(api_FullErrorMode(), r.report == FULL ? 1 : 0);
        EXPECT_EQ(api_CrashDumpMode(), r.crash_dump);
        // Code 1 fails here and is reported in both short and full mode, with different texts, so
        // this one call tells the three report modes apart.
        EXPECT_EQ(Call(1), 1);
        if (r.report == NONE) {
            EXPECT_TRUE(tk_Boxes().empty());
        } else if (r.report == SHORT) {
            ExpectBoxes({{"open-file failed - abort?", "WTN error"}});
        } else {
            ExpectBoxes({{"Function=001 Return=001 Would you like to abort the program?", "WTN error"}});
        }
        EXPECT_EQ(Call(16), 0);
    }
}

TEST(Trace, SettingValuesChooseTheModes) { RunChild("SettingValues", tk_TempDir("values")); }

// ---------------------------------------------------------------------------
// Error reports
// ---------------------------------------------------------------------------

static i16 s_answer = 0;
// Registered for code 3 so that the test can choose the result of a dispatched call through
// s_answer.
static i16 AnswerHandler(u8*) { return s_answer; }

TEST(TraceChild, FullReports)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "1", tk_ChildArg());
    EXPECT_EQ(Call(150), 1);
    EXPECT_EQ(Call(12), 1);
    // Answers that are not failures, and negative results.
    api_SetHandler(3, AnswerHandler);
    // Of these four answers 0 and -1 raise no box. -7 is shown as 529: as an unsigned 16-bit value
    // it is 65529, of which the last three digits remain. 258 is shown unchanged.
    for (i16 answer : {(i16)0, (i16)-1, (i16)-7, (i16)258}) {
        s_answer = answer;
        Call(3);
    }
    // Codes whose failure is a normal outcome.
    for (i16 code : {44, 56, 61, 62, 63, 66, 67, 68, 69}) EXPECT_EQ(Call(code), 1) << code;
    ExpectBoxes({
        {"Function=150 Return=001 Would you like to abort the program?", "WTN error"},
        {"Function=012 Return=001 Would you like to abort the program?", "WTN error"},
        {"Function=003 Return=529 Would you like to abort the program?", "WTN error"},
        {"Function=003 Return=258 Would you like to abort the program?", "WTN error"},
    });
}

TEST(Trace, FullModeReportsEveryFailureButTheExemptCodes)
{
    std::string dir = tk_TempDir("full");
    RunChild("FullReports", dir);
    EXPECT_TRUE(FilesIn(dir).empty());  // no trace file in this mode
}

TEST(TraceChild, ShortReports)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", nullptr, tk_ChildArg());
    // The boxes come in the order of the calls, 1, 0 and 19; the last three codes fail without
    // asking.
    for (i16 code : {1, 0, 19, 87, 150, 44}) EXPECT_EQ(Call(code), 1) << code;
    ExpectBoxes({
        {"open-file failed - abort?", "WTN error"},
        {"open-window failed - abort?", "WTN error"},
        {"converse-panel failed - abort?", "WTN error"},
    });
    // Registering a file locator ends the short reports.
    tk_ClearBoxes();
    u8 locator[4] = {};
    EXPECT_EQ(Call(126, locator), 0);
    EXPECT_EQ(Call(1), 1);
    EXPECT_TRUE(tk_Boxes().empty());
}

TEST(Trace, ShortModeAsksOnlyForCodesZeroOneAndNineteen) { RunChild("ShortReports", tk_TempDir("short")); }

TEST(TraceChild, ZevPrefix)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", nullptr, "");
    SetTraceSettings("ZEV", nullptr, "");
    EXPECT_EQ(SetPrefix("ZEV"), 0);
    // Short mode stays silent for code 87, so a box here shows that the prefix alone chose full
    // reports.
    EXPECT_EQ(Call(87), 1);
    ExpectBoxes({{"Function=087 Return=001 Would you like to abort the program?", "ZEV error"}});
}

TEST(Trace, PrefixZevReportsInFullWithoutTheSetting) { RunChild("ZevPrefix", ""); }

// Prints every box and answers Yes to questions.
static int YesHook(const char* text, const char* caption, unsigned flags)
{
    // The parent finds these lines in the child's output. The objects value tells whether engine
    // memory was still held when the box came up, which dates the box before or after the end of
    // the run.
    printf("box [%s] [%s] %#x objects=%d\n", text, caption, flags, mem_Next(nullptr) != nullptr ? 1 : 0);
    // The mask removes the icon and modality bits, leaving the button set to compare.
    return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

TEST(TraceChild, YesToAReport)
{
    if (!tk_IsChild()) GTEST_SKIP();
    SetTraceSettings("WTN", "1", tk_ChildArg());
    box_SetHook(YesHook);
    ASSERT_NE(mem_Alloc(64), nullptr);
    Call(150);
    // Must not be reached: the parent checks that this text is missing.
    printf("call returned\n");
}

TEST(Trace, YesToAReportEndsTheProgramAfterTheEndOfTheRun)
{
    // RunChild does not fit here, because this child is meant to end in the middle of its test
    // with a non-zero exit code.
    ChildResult r = tk_RunChild("TraceChild.YesToAReport", tk_TempDir("yes"));
    char question[160];
    snprintf(question, sizeof question,
             "box [Function=150 Return=001 Would you like to abort the program?] [WTN error] %#x objects=1",
             kQuestionStyle);
    size_t asked = r.output.find(question);
    // 0x10 is the error icon with a single OK button. With objects=0 the run has been ended before
    // this box appears, while the question was asked with objects=1.
    size_t closed = r.output.find("box [Your application will now be closed] [] 0x10 objects=0");
    EXPECT_NE(asked, std::string::npos) << r.output;
    EXPECT_NE(closed, std::string::npos) << r.output;
    EXPECT_LT(asked, closed) << r.output;
    EXPECT_EQ(r.output.find("call returned"), std::string::npos) << r.output;
    EXPECT_NE(r.exit_code, 0u);
    // STILL_ACTIVE is what Windows answers for a process that has not ended, so it would not prove
    // an exit.
    EXPECT_NE(r.exit_code, (DWORD)STILL_ACTIVE);
}
