// The program pangen.exe run as its own process on a demo panel file made
// through the function codes: the copy members it writes with the default
// template, its exit status, and the layout it leaves in the panel file.
// The members and the record lengths the engine laid out are also left in
// the folder CG_COBOL_OUT names, where the COBOL compiler checks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "codegen/pangen_testkit.h"
#include "runtime/store/pfcheck_tool.h"

using namespace cgk;

namespace {

class Pangen : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        EndRun();
        dir = tk_TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        MakeDemoFile(dir + "demo.pan");
        EndRun();
    }
    void TearDown() override { EndRun(); }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    // The texts of the message boxes the program showed in the last run.
    std::vector<std::string> boxes;

    // Answers every message box of the process `pid` with OK and records
    // its text.
    struct BoxSweep {
        DWORD pid;
        std::vector<std::string>* texts;
    };
    static BOOL CALLBACK AnswerBox(HWND w, LPARAM lp)
    {
        BoxSweep* sweep = reinterpret_cast<BoxSweep*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        char cls[16] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (pid != sweep->pid || strcmp(cls, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
        char text[256] = {};
        GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
        sweep->texts->push_back(text);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
        return TRUE;
    }

    // Runs pangen.exe (built into the folder "pangen" beside the test
    // programs' folder) in the test's folder; answers its exit status.
    // The message boxes it shows are answered (and recorded in `boxes`).
    DWORD Run(const std::string& args)
    {
        boxes.clear();
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string exe = self;
        exe = exe.substr(0, exe.find_last_of('\\'));
        exe = exe.substr(0, exe.find_last_of('\\') + 1) + "pangen\\pangen.exe";
        std::string line = "\"" + exe + "\" " + args;
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
            return 0xFFFFFFFF;
        DWORD code = STILL_ACTIVE;
        BoxSweep sweep = {pi.dwProcessId, &boxes};
        DWORD waited = 0;
        while (WaitForSingleObject(pi.hProcess, 200) == WAIT_TIMEOUT && waited < 60000) {
            waited += 200;
            std::vector<std::string> seen;
            sweep.texts = &seen;
            EnumWindows(AnswerBox, reinterpret_cast<LPARAM>(&sweep));
            // A box still closing is seen twice: each text is kept once.
            for (const std::string& t : seen)
                if (boxes.empty() || boxes.back() != t) boxes.push_back(t);
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
        else TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return code;
    }

    std::string Get(const std::string& name)
    {
        std::ifstream in(dir + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& name) { return GetFileAttributesA((dir + name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    // The folder for the COBOL check, as a Windows path; empty when unset.
    static std::string CobolDir()
    {
        char v[MAX_PATH] = {};
        if (GetEnvironmentVariableA("CG_COBOL_OUT", v, MAX_PATH) == 0) return "";
        std::string d = v;
        if (!d.empty() && d[0] == '/') d = "Z:" + d;
        for (char& c : d)
            if (c == '/') c = '\\';
        CreateDirectoryA(d.c_str(), nullptr);
        return d + "\\";
    }

    // Leaves a member and the lengths its records must have for the check.
    void Hand(const std::string& member, const std::vector<std::pair<std::string, i32>>& lengths)
    {
        std::string out = CobolDir();
        if (out.empty()) return;
        std::ofstream(out + member + ".cpy", std::ios::binary) << Get(member + ".cpy");
        std::ofstream len(out + member + ".len", std::ios::binary);
        for (const auto& l : lengths) len << l.first << " " << l.second << "\n";
    }

    void OpenFile()
    {
        Bytes open = ptk::OpenFileBlock(dir + "demo.pan");
        ASSERT_EQ(api_Call(1, open.data()), 0);
    }
};

TEST_F(Pangen, WritesTheMemberThePanelFileDescribes)
{
    ASSERT_EQ(Run("demo.pan DEMO kdl.cbx"), 0u);
    ASSERT_TRUE(Exists("DEMO.cpy"));
    Member m = ReadMember(Get("DEMO.cpy"));
    OpenFile();
    StoredLayout demo = ReadLayout("DEMO");
    StoredLayout toolbar = ReadLayout("$tbar01");
    EndRun();

    // The records have the lengths the engine laid out; the toolbar
    // panel's data follows the panel's own.
    EXPECT_GT(demo.data_length, 0);
    EXPECT_EQ(m.length["DEMO-DATA"], demo.data_length);
    EXPECT_EQ(m.length["DEMO-ATTR"], demo.attr_length);
    EXPECT_EQ(m.length["DEMO-TDATA"], demo.data_length + toolbar.data_length);
    EXPECT_EQ(m.length["DEMO-TATTR"], demo.attr_length + toolbar.attr_length);
    EXPECT_EQ(toolbar.offset["TB-FIND"], demo.data_length);

    // Every item of the member sits at the offset the panel file holds.
    for (const char* name : {"CUST-NAME", "AMOUNT", "PRICE", "DUE-DATE", "OPT-A", "ITEM", "QTY", "NOTE"}) {
        ASSERT_TRUE(m.offset["DEMO-DATA"].count(name)) << name;
        EXPECT_EQ(m.offset["DEMO-DATA"][name], demo.offset[name]) << name;
        EXPECT_EQ(m.offset["DEMO-ATTR"][std::string(name) + "-A"] + 1, demo.number[name]) << name;
    }
    // A name of 30 characters is a data name as it stands; "-A" would make
    // it longer than a COBOL name may be, so its attribute item is named
    // by the field id. No name of the member is longer than 30.
    const char* longname = "CUSTOMER-DELIVERY-ADDRESS-LINE";
    EXPECT_EQ(m.offset["DEMO-DATA"][longname], demo.offset[longname]);
    ASSERT_TRUE(m.offset["DEMO-ATTR"].count("FIELD-ID-12-A"));
    EXPECT_EQ(m.offset["DEMO-ATTR"]["FIELD-ID-12-A"] + 1, demo.number[longname]);
    for (const auto& record : m.offset)
        for (const auto& item : record.second) EXPECT_LE(item.first.size(), 30u) << item.first;

    // The field sharing CUST-NAME's slice and the second member of the
    // one-of group are described by the items they share.
    EXPECT_EQ(demo.offset["NAME-ALIAS"], demo.offset["CUST-NAME"]);
    EXPECT_EQ(demo.offset["OPT-B"], demo.offset["OPT-A"]);
    EXPECT_FALSE(m.offset["DEMO-DATA"].count("NAME-ALIAS"));
    EXPECT_FALSE(m.offset["DEMO-DATA"].count("OK-BTN"));

    PfCheckReport report = pfc_CheckFile((dir + "demo.pan").c_str());
    EXPECT_TRUE(report.ok) << pfc_Describe(report);
    Hand("DEMO", {{"DEMO-DATA", demo.data_length},
                  {"DEMO-ATTR", demo.attr_length},
                  {"DEMO-TDATA", demo.data_length + toolbar.data_length},
                  {"DEMO-TATTR", demo.attr_length + toolbar.attr_length}});
}

// The exit status says whether the run worked: 1 when a file could not be
// opened, a panel was not found or the template is missing (each after its
// message), 2 when the file dialog was left without a choice.
TEST_F(Pangen, ExitStatusTellsWhetherTheRunWorked)
{
    struct Case {
        const char* args;
        const char* dialogs_off;  // the setting that switches file dialogs off, or null
        DWORD status;
        const char* message;      // null: no message box
    } cases[] = {
        {"demo.pan ORDERS", nullptr, 0, nullptr},
        {"missing.pan ORDERS", nullptr, 1, "Panel file cannot be opened"},
        {"demo.pan NOPANEL", nullptr, 1, "Panel not found"},
        {"demo.pan ORDERS none.cbx", nullptr, 1, "Cannot open template file"},
        {"", "WTNCDB", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        if (c.dialogs_off) SetEnvironmentVariableA(c.dialogs_off, "1");
        DWORD status = Run(c.args);
        if (c.dialogs_off) SetEnvironmentVariableA(c.dialogs_off, nullptr);
        EXPECT_EQ(status, c.status);
        if (c.message) {
            // Under Wine a box of a child process is at times not shown at
            // all (MessageBox returns at once): the text is checked when
            // the box was there to be answered.
            if (!boxes.empty()) {
                EXPECT_NE(std::find(boxes.begin(), boxes.end(), c.message), boxes.end());
            }
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(Pangen, AllPanelsButToolbarPanels)
{
    ASSERT_EQ(Run("demo.pan *"), 0u);
    EXPECT_TRUE(Exists("DEMO.cpy"));
    EXPECT_TRUE(Exists("ORDERS.cpy"));
    EXPECT_FALSE(Exists("$tbar01.cpy"));
    OpenFile();
    StoredLayout orders = ReadLayout("ORDERS");
    EndRun();
    EXPECT_EQ(orders.data_length, 36);
    EXPECT_EQ(ReadMember(Get("ORDERS.cpy")).length["ORDERS-DATA"], 36);
    Hand("ORDERS", {{"ORDERS-DATA", orders.data_length}, {"ORDERS-ATTR", orders.attr_length}});
}

}  // namespace
