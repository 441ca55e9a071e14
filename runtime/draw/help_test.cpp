// Help requests: the help file beside the first panel file, the format
// fixed by the first lookup, and the viewer calls each request makes. The
// viewers are replaced by recorders, so no help window is ever shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/dialog_testkit.h"
#include "runtime/draw/draw.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"
#include "runtime/windows/window_testkit.h"

namespace {

struct ViewerCall {
    char viewer;  // 'h' HtmlHelp, 'w' WinHelp
    std::string file;
    UINT command;
    std::string data;  // the topic, keyword or macro text
    bool index_on_fail = false;
};

std::vector<ViewerCall> g_calls;

// The keyword request of HtmlHelp, as the viewer reads it.
struct KeywordLink {
    int cbStruct;
    BOOL fReserved;
    LPCSTR pszKeywords;
    LPCSTR pszUrl, pszMsgText, pszMsgTitle, pszWindow;
    BOOL fIndexOnFail;
};

HWND WINAPI RecordHtml(HWND, LPCSTR file, UINT command, DWORD_PTR data)
{
    ViewerCall c{'h', file ? file : "", command, ""};
    if (command == 0x000D) {
        const KeywordLink* link = reinterpret_cast<const KeywordLink*>(data);
        c.data = link->pszKeywords;
        c.index_on_fail = link->fIndexOnFail != FALSE;
    } else if (data != 0) {
        c.data = reinterpret_cast<const char*>(data);
    }
    g_calls.push_back(c);
    return nullptr;
}

BOOL WINAPI RecordWinHelp(HWND, LPCSTR file, UINT command, ULONG_PTR data)
{
    ViewerCall c{'w', file ? file : "", command, ""};
    if (data != 0 && command != HELP_CONTENTS) c.data = reinterpret_cast<const char*>(data);
    g_calls.push_back(c);
    return TRUE;
}

// One folder for the process: the first panel file opened, APP.pan, names
// the default help file APP.chm or APP.hlp beside it.
class Help : public ::testing::Test {
public:
    static inline std::string dir;

protected:
    char saved_dir[MAX_PATH] = {};

    static void SetUpTestSuite()
    {
        dir = tk_TempDir("help");
        std::vector<u8> create = ptk::OpenFileBlock(dir + "APP.pan");
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void SetUp() override
    {
        help_Forget();
        help_SetViewers(RecordHtml, RecordWinHelp);
        g_calls.clear();
        for (const char* f : {"APP.chm", "APP.hlp", "OTHER.chm", "OTHER.hlp"}) DeleteFileA((dir + f).c_str());
        GetCurrentDirectoryA(MAX_PATH, saved_dir);
        SetCurrentDirectoryA(dir.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(saved_dir);
        help_SetViewers(nullptr, nullptr);
        help_Forget();
    }
    void Make(const char* name) { ASSERT_TRUE(tk_WriteFile(dir + name, {'h'})); }
    std::string Path(const char* name) { return dir + name; }
    // The request as callers pass it: 80 characters, blank-padded.
    static std::string Text(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
};

TEST_F(Help, EachRequestReachesTheViewerWithItsCommandAndText)
{
    const struct {
        const char* name;
        const char* file;  // the help file beside APP.pan
        i16 type;
        std::string text;
        std::vector<ViewerCall> calls;
    } cases[] = {
        {"topic under HTML Help", "APP.chm", 2, "Orders", {{'h', "APP.chm", 0x0000, "Orders"}}},
        {"keyword under HTML Help opens the file, then looks up with the index",
         "APP.chm", 3, "Totals", {{'h', "APP.chm", 0x0000, ""}, {'h', "APP.chm", 0x000D, "Totals", true}}},
        {"contents under HTML Help", "APP.chm", 3, "HELP_CONTENTS", {{'h', "APP.chm", 0x0001, ""}}},
        {"other types show the contents", "APP.chm", 1, "", {{'h', "APP.chm", 0x0001, ""}}},
        {"macro has no HTML Help call", "APP.chm", 3, "@Macro()", {}},
        {"topic under WinHelp", "APP.hlp", 2, "Orders", {{'w', "APP.hlp", HELP_KEY, "Orders"}}},
        {"keyword under WinHelp", "APP.hlp", 3, "Totals", {{'w', "APP.hlp", HELP_KEY, "Totals"}}},
        {"contents under WinHelp", "APP.hlp", 3, "HELP_CONTENTS", {{'w', "APP.hlp", HELP_CONTENTS, ""}}},
        {"macro under WinHelp", "APP.hlp", 3, "@Macro()", {{'w', "APP.hlp", HELP_COMMAND, "Macro()"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        help_Forget();
        g_calls.clear();
        for (const char* f : {"APP.chm", "APP.hlp"}) DeleteFileA((dir + f).c_str());
        Make(c.file);
        EXPECT_EQ(help_ShowHelp(c.type, Text(c.text).c_str()), 1);
        ASSERT_EQ(g_calls.size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(g_calls[i].viewer, c.calls[i].viewer);
            EXPECT_EQ(g_calls[i].file, Path(c.calls[i].file.c_str()));
            EXPECT_EQ(g_calls[i].command, c.calls[i].command);
            EXPECT_EQ(g_calls[i].data, c.calls[i].data);
            EXPECT_EQ(g_calls[i].index_on_fail, c.calls[i].index_on_fail);
        }
    }
}

TEST_F(Help, ChmComesBeforeHlpAndTheFirstLookupFixesTheFormat)
{
    Make("APP.chm");
    Make("APP.hlp");
    EXPECT_EQ(help_ShowHelp(2, Text("One").c_str()), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].file, Path("APP.chm"));

    // Only a WinHelp file at first: from then on only ".hlp" files count,
    // even for another file that has both.
    help_Forget();
    g_calls.clear();
    DeleteFileA(Path("APP.chm").c_str());
    EXPECT_EQ(help_ShowHelp(2, Text("One").c_str()), 1);
    Make("OTHER.chm");
    Make("OTHER.hlp");
    EXPECT_EQ(help_ShowHelp(3, Text("/OTHER/Topic").c_str()), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].viewer, 'w');
    EXPECT_EQ(g_calls[1].file, Path("OTHER.hlp"));
    EXPECT_EQ(g_calls[1].data, "Topic");
}

TEST_F(Help, AnotherHelpFileIsNamedBetweenSlashes)
{
    Make("OTHER.chm");
    EXPECT_EQ(help_ShowHelp(3, Text("/OTHER/Invoices").c_str()), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].file, Path("OTHER.chm"));
    EXPECT_EQ(g_calls[1].data, "Invoices");
    // A missing one answers 0 and leaves the default file unlooked-for.
    g_calls.clear();
    EXPECT_EQ(help_ShowHelp(2, Text("/NOWHERE/Topic").c_str()), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(help_SuspendHelp(-1), -1);
}

TEST_F(Help, WithoutAHelpFileEveryLaterRequestAnswersZero)
{
    EXPECT_EQ(help_ShowHelp(2, Text("Topic").c_str()), 0);
    EXPECT_EQ(help_SuspendHelp(-1), 1);
    Make("APP.chm");  // too late: the default file was looked for once
    EXPECT_EQ(help_ShowHelp(3, Text("Topic").c_str()), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Help, SuspendedHelpAnswersZeroUntilRestored)
{
    Make("APP.chm");
    EXPECT_EQ(help_ShowHelp(2, Text("Topic").c_str()), 1);
    help_SuspendHelp(1);
    EXPECT_EQ(help_SuspendHelp(-1), 1);
    EXPECT_EQ(help_ShowHelp(2, Text("Topic").c_str()), 0);
    help_SuspendHelp(0);
    EXPECT_EQ(help_SuspendHelp(-1), 0);
    EXPECT_EQ(help_ShowHelp(2, Text("Topic").c_str()), 1);
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Help, ProgramRequestStartsEvenWhileHelpIsSuspended)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string exe = self;
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "shell_child.exe";
    std::string mark = dir + "started.txt";
    DeleteFileA(mark.c_str());
    SetEnvironmentVariableA("SHELL_CHILD_MARK", mark.c_str());
    help_SuspendHelp(1);
    EXPECT_EQ(help_ShowHelp(3, Text("!" + exe + " from-help").c_str()), 1);
    std::vector<unsigned char> got;
    for (int i = 0; i < 100 && got.empty(); ++i) {
        Sleep(50);
        got = tk_ReadFile(mark);
    }
    EXPECT_EQ(std::string(got.begin(), got.end()), "opened:from-help");
    EXPECT_EQ(help_ShowHelp(3, Text("!" + dir + "missing.exe").c_str()), 0);
    help_SuspendHelp(0);
    SetEnvironmentVariableA("SHELL_CHILD_MARK", nullptr);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Help, WinHelpCallsAreCountedUntilReset)
{
    Make("APP.hlp");
    help_ShowHelp(2, Text("A").c_str());
    help_ShowHelp(3, Text("HELP_CONTENTS").c_str());
    EXPECT_EQ(help_WinHelpCount(), 2);
    help_ResetWinHelpCount();
    EXPECT_EQ(help_WinHelpCount(), 0);
}

TEST_F(Help, DefaultHelpFileIsTheOneBesideTheFirstPanelFileWhereverTheCurrentDirectoryIs)
{
    Make("APP.chm");
    std::string elsewhere = tk_TempDir("help-elsewhere");
    tk_WriteFile(elsewhere + "APP.chm", {'h'});
    SetCurrentDirectoryA(elsewhere.c_str());
    EXPECT_EQ(help_ShowHelp(2, Text("Orders").c_str()), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].file, Path("APP.chm"));
}

TEST_F(Help, HelpKeysInAConversationReachTheViewerAndTheConversationGoesOn)
{
    // Panel ASK in APP.pan: F1 is its help key with the keyword "Orders";
    // its field CITY has F2 with "CityHelp". Each help key shows its help,
    // then Enter ends the conversation.
    Make("APP.chm");
    ASSERT_EQ(dtk::PutPanel("ASK", dtk::KEY_F1, "Orders"), 0);
    ASSERT_EQ(dtk::PutEntry(1, "CITY", dtk::KEY_F2, "CityHelp"), 0);
    const struct {
        const char* name;
        i16 key;
        std::string keyword;
    } cases[] = {
        {"the panel's help key", dtk::KEY_F1, "Orders"},
        {"the field's help key", dtk::KEY_F2, "CityHelp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        dtk::ConverseCall call("ASK");
        ASSERT_EQ(dtk::StuffKeys({c.key, dtk::KEY_ENTER}), 0);
        EXPECT_EQ(call.Run(), 0);
        EXPECT_EQ(call.Key(), dtk::KEY_ENTER);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].file, Path("APP.chm"));
        EXPECT_EQ(g_calls[0].command, 0x0000u);
        EXPECT_EQ(g_calls[1].command, 0x000Du);
        EXPECT_EQ(g_calls[1].data, c.keyword);
    }
    dtk::EndConversations();
}

// Help for the current panel: its first header text is the keyword. The
// help suite above opened APP.pan first, so APP.chm stays the help file.
class PanelHelp : public wtk::FieldControls {};

TEST_F(PanelHelp, CurrentPanelsFirstTextIsTheKeyword)
{
    ASSERT_FALSE(Help::dir.empty());
    help_Forget();
    help_SetViewers(RecordHtml, RecordWinHelp);
    ASSERT_TRUE(tk_WriteFile(Help::dir + "APP.chm", {'h'}));
    const struct {
        const char* panel;
        std::string title;
        UINT last_command;
        std::string keyword;
    } cases[] = {
        {"P2", "Order entry", 0x000D, "Order entry"},
        {"P3", "", 0x0001, ""},  // no text: the contents
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        g_calls.clear();
        ptk::PanelDesc p;
        p.name = c.panel;
        p.title = c.title;  // moved to the first text below
        std::vector<u8> body = ptk::PanelBody(p);
        // The kit makes the text its second header text; the help topic is
        // the first.
        ptk::Put16(body, 28 + 2 + 2 * 4, (i32)c.title.size());
        ptk::Put16(body, 28 + 2 + 2 * 5, 0);
        ASSERT_EQ(ptk::WriteRecord(c.panel, body), 0);
        memcpy(wl_CurOptions() + WO_PANEL_NAME, ptk::N8(c.panel).data(), 8);
        ASSERT_EQ(pnl_Load(ptk::N8(c.panel).c_str()), 0);
        EXPECT_EQ(help_ShowHelp(0, nullptr), 1);
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.back().command, c.last_command);
        EXPECT_EQ(g_calls.back().data, c.keyword);
    }
    help_SetViewers(nullptr, nullptr);
    help_Forget();
    DeleteFileA((Help::dir + "APP.chm").c_str());
}

}  // namespace
