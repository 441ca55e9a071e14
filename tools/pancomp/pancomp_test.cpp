// The compression utility: pancomp.exe run as a child process on panel
// files made through the store, with a watcher that reads and answers its
// dialogs; and the record check in process on damaged records.
#include "tools/pancomp/pancomp.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/cgmain.h"
#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/pfstore.h"
#include "runtime/testkit.h"

using namespace ptk;

namespace {

// Drives the compression utility from two sides. The Pancomp tests build a panel file through the
// store, close it, run pancomp.exe as a child in a temporary folder while a polling loop answers
// its dialogs, then compare exit status, dialogs, log and the records read back from the target.
// The RecordCheck tests call pc_CheckRecord directly on byte vectors that were damaged on purpose.
// Both rest on the same builders, which compute record offsets from the lengths in the header. The
// store is state shared inside the test process, so every file opened here has to be closed before
// the child runs.
typedef std::vector<u8> Bytes;

// ---------------------------------------------------------------------------
// Records of the fixture

// Where the field records and the offset table of a v5 body begin.
i32 FieldsStart(const Bytes& b) { return 28 + rd_i16(&b[4]) + rd_i16(&b[6]); }
// The table follows the field section directly, so its place moves whenever the i32 section length
// at +24 changes. Code that alters that length must call this again instead of keeping an old
// result.
i32 OffsetTableAt(const Bytes& b) { return FieldsStart(b) + rd_i32(&b[24]); }

// A panel body of the current layout in the v5 expanded form (i16 length
// 0), its fields numbered in display and tab order as they stand.
Bytes Expanded(const PanelDesc& p)
{
    // PanelBody leaves a length in the first word. Setting it to 0 marks the expanded form, which
    // the check logs as "v5 expanded record" and does not revert.
    Bytes b = PanelBody(p);
    wr_i16(&b[0], 0);
    // The end is taken from the section length before the loop. Each step then advances by the
    // record's own length word, so the loop relies on well-formed records: a length of 0 would
    // never reach the end.
    i32 at = FieldsStart(b), end = at + rd_i32(&b[24]);
    for (i16 k = 1; at < end; ++k) {
        u8* r = &b[at];
        // The word at r + 2 is the length of the record's table, counted from that word itself.
        // Adding it to r + 2 therefore gives the start of the part behind the table, where both
        // numbers lie.
        wr_i16(r + 2 + rd_i16(r + 2) + FN_FIELD_NUMBER, k);
        wr_i16(r + 2 + rd_i16(r + 2) + FN_TAB_NUMBER, k);
        at += rd_u16(r);
    }
    return b;
}

// The menu name goes to +8 and the toolbar name to +57 of the character part, the places
// pc_CopyRecord reads for its two warnings. An empty name adds no bytes, so the panel then names
// no menu or toolbar.
PanelDesc Desc(const std::string& name, std::vector<FieldDesc> fields, const std::string& menu = "",
               const std::string& toolbar = "")
{
    PanelDesc p;
    p.name = name;
    p.title = "Title of " + name;
    p.fields = std::move(fields);
    std::string m = N8(menu), t = N8(toolbar);
    for (int k = 0; k < 8; ++k) {
        if (!menu.empty()) p.attribute_bytes.push_back({8 + k, (u8)m[k]});
        if (!toolbar.empty()) p.attribute_bytes.push_back({57 + k, (u8)t[k]});
    }
    return p;
}

// A menu record without items: length, -1, the table record {18, 2, 18, 0,
// 6, 2, 40, 20, 20}, the item count and the 18-byte part with the name.
Bytes MenuRecord(const std::string& name)
{
    // The sizes add up to 44: three words (6 bytes), the nine-word table up to +24, the item count
    // up to +26, then the 18-byte part that starts with the name. The word at +4 is 40 because it
    // leaves out the first 4 bytes. The kind -1 at +2 is what makes this a menu record.
    Bytes b(44, 0);
    wr_i16(&b[0], 44);
    wr_i16(&b[2], -1);
    wr_i16(&b[4], 40);
    const i16 table[9] = {18, 2, 18, 0, 6, 2, 40, 20, 20};
    for (int k = 0; k < 9; ++k) wr_i16(&b[6 + 2 * k], table[k]);
    memcpy(&b[26], N8(name).data(), 8);
    return b;
}

// The font table record: its block length, then one font definition.
Bytes FontRecord()
{
    // The word at +2 is a length here, not a record kind. The utility recognises this record by
    // its name "fontsrec" and copies it without the record check, so these 42 bytes must arrive
    // unchanged.
    Bytes b(42, 0);
    wr_i16(&b[0], 42);
    wr_i16(&b[2], 40);
    const i16 table[4] = {8, 16, 6, 8};
    for (int k = 0; k < 4; ++k) wr_i16(&b[4 + 2 * k], table[k]);
    wr_i16(&b[12], 1);
    wr_i16(&b[14], 8);
    wr_i16(&b[16], 16);
    memcpy(&b[34], "Arial   ", 8);
    return b;
}

// The v5 body with `spare` unused bytes behind the texts of field `id`:
// the record, the texts length, the section, the record and the offsets of
// the records behind it all grow.
Bytes WithSpareTexts(const Bytes& clean, i16 id, int spare)
{
    Bytes b = clean;
    i32 start = FieldsStart(b);
    i32 ids = rd_i16(&b[10]) / 4;
    // Offset entries count from 1, relative to the start of the field section, and entry 0 means
    // no record. An entry of 1 is therefore the first byte of the section, which is why 1 is taken
    // off.
    i32 at = start + rd_i32(&b[OffsetTableAt(b) + 4 * (id - 1)]) - 1;
    i32 rl = rd_u16(&b[at]);
    // The bytes go in at the end of the field's record, and everything behind them moves up by
    // `spare`. The length words changed below all lie in front of that point, so `at` stays valid.
    b.insert(b.begin() + at + rl, (size_t)spare, (u8)'Z');
    wr_u16(&b[at], (u16)(rl + spare));
    wr_i16(&b[at + 8], (i16)(rd_i16(&b[at + 8]) + spare));
    i32 fields = rd_i32(&b[24]) + spare;
    // This must be stored before the loop over the entries, because OffsetTableAt reads it to find
    // the table at its moved place.
    wr_i32(&b[24], fields);
    // A 16-bit length of 0 means that only the i32 at +24 counts, so 0 is kept. The first word is
    // treated the same way below, since 0 there marks the expanded form.
    if (rd_u16(&b[8]) != 0) wr_u16(&b[8], (u16)fields);
    wr_i32(&b[20], (i32)b.size());
    if (rd_i16(&b[0]) != 0) wr_i16(&b[0], (i16)b.size());
    for (i32 k = 0; k < ids; ++k) {
        u8* e = &b[OffsetTableAt(b) + 4 * k];
        // Only records behind the grown one have moved. The entry of the field itself equals at -
        // start after the subtraction and stays, and an empty entry becomes -1 and stays 0.
        if (rd_i32(e) - 1 > at - start) wr_i32(e, rd_i32(e) + spare);
    }
    return b;
}

// What the revert of a v5 body that carries pre-v5 values must give: the
// i32 words at +20 gone, i16 offset entries, kind 8, the lengths set.
Bytes Reverted(const Bytes& v5)
{
    // The table is found in the v5 bytes while the i32 section length still exists, since the copy
    // drops bytes 20 to 27. With a table of two entries the result is 12 bytes shorter: 8 for the
    // two i32 words and 2 for each entry.
    i32 table = OffsetTableAt(v5);
    i32 ids = rd_i16(&v5[10]) / 4;
    Bytes b(v5.begin(), v5.begin() + 20);
    b.insert(b.end(), v5.begin() + 28, v5.begin() + table);
    for (i32 k = 0; k < ids; ++k) {
        u8 e[2];
        wr_i16(e, (i16)rd_i32(&v5[table + 4 * k]));
        b.insert(b.end(), e, e + 2);
    }
    // Whatever follows the offset table is carried over unchanged. The length in the first word
    // can only be set after this, when the size is final.
    b.insert(b.end(), v5.begin() + table + 4 * ids, v5.end());
    wr_i16(&b[0], (i16)b.size());
    wr_i16(&b[2], 8);
    wr_u16(&b[8], (u16)rd_i32(&v5[24]));
    wr_i16(&b[10], (i16)(2 * ids));
    return b;
}

// ---------------------------------------------------------------------------
// Panel files through the store

std::vector<u8> OpenBlock(const std::string& path, const std::string& mode) { return OpenFileBlock(path, mode); }

// Closing is repeated until the store answers something other than 0, so files left open by an
// earlier step or an aborted test are closed as well. It runs before a fixture is built, after
// each file is written or read, and at teardown.
void EndRun()
{
    u8 end[2] = {};
    api_Call(16, end);
    while (pf_Close() == 0) {
    }
}

// Writes a panel file with these records; `before` runs first on the open
// file (to leave free areas behind).
void MakeFile(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& records,
              const std::function<void()>& before = nullptr)
{
    std::vector<u8> block = OpenBlock(path, "w ");
    // A fatal assertion leaves only this helper and skips the EndRun at its end. The file then
    // stays open until the EndRun of the next SetUp or TearDown closes it.
    ASSERT_EQ(pf_Create(block.data()), 0) << path;
    if (before) before();
    for (const auto& r : records) ASSERT_EQ(pf_Write(N8(r.first).c_str(), r.second.data(), (i32)r.second.size()), 0);
    EndRun();
}

// Every record of the file read back through function code 124, by name.
std::map<std::string, Bytes> ReadAll(const std::string& path)
{
    std::map<std::string, Bytes> out;
    std::vector<u8> block = OpenBlock(path, "  ");
    // A file that cannot be opened gives an empty map, so callers notice it through the record
    // count or a missing name rather than through an error here.
    if (api_Call(1, block.data()) != 0) return out;
    // The name buffer is both input and output of pf_NextName: zeros start the walk, and each name
    // returned leads to the next. Mode 0 delivers records only, without free-space entries.
    char name[8 + 300] = {};
    i16 handle = -1;
    i32 offset = 0;
    std::vector<std::string> names;
    while (pf_NextName(name, 0, &handle, &offset) == 0) names.push_back(std::string(name, 8));
    for (const std::string& n : names) {
        // Two calls are made for each record. The first has the name at +4 and answers the length
        // as an i32 at the start of the block. The second has the name at +2 of a buffer of that
        // length and fills it with the record, over the name.
        u8 ask[12] = {};
        memcpy(ask + 4, n.data(), 8);
        api_Call(124, ask);
        i32 length = rd_i32(ask);
        // The buffer is at least 12 bytes so that the request itself fits even when the record is
        // shorter. The resize after the call brings it back to the record's true length.
        Bytes body((size_t)(length > 12 ? length : 12), 0);
        memcpy(&body[2], n.data(), 8);
        api_Call(124, body.data());
        body.resize((size_t)length);
        out[n] = body;
    }
    u8 close[2] = {};
    api_Call(23, close);
    EndRun();
    return out;
}

// ---------------------------------------------------------------------------
// pancomp.exe as a child, with a watcher on its dialogs

struct SeenDialog {
    std::string title;
    std::string text;  // the static texts, joined by '|'
};

// What one child run showed, in the order it appeared. The exit code also keeps its initial
// STILL_ACTIVE when the child could not be started, so a failed start can never pass for PC_DONE.
struct PcRun {
    DWORD exit_code = STILL_ACTIVE;  // STILL_ACTIVE: it had to be killed
    std::vector<SeenDialog> dialogs;
};

// Passed by address through the LPARAM of EnumWindows: the process to look for goes in, and the
// window comes back, or null when the process shows no dialog at that moment.
struct DialogSearch {
    DWORD pid;
    HWND found;
};

// Stops at the first visible dialog of the child. The class name "#32770" is the one Windows gives
// its standard dialogs, so message boxes and the file dialog both match. Returning TRUE goes on to
// the next window, FALSE ends the enumeration.
BOOL CALLBACK FindChildDialog(HWND w, LPARAM p)
{
    DialogSearch* s = reinterpret_cast<DialogSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0) return TRUE;
    s->found = w;
    return FALSE;
}

// Appends each non-empty static text to the string behind the LPARAM. Statics without text, such
// as a message box icon, are passed over, so a plain box yields just its message without a leading
// '|'.
BOOL CALLBACK CollectStatics(HWND w, LPARAM p)
{
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (_stricmp(cls, "Static") != 0) return TRUE;
    char text[512] = {};
    GetWindowTextA(w, text, sizeof text);
    std::string* out = reinterpret_cast<std::string*>(p);
    if (text[0] != 0) *out += (out->empty() ? "" : "|") + std::string(text);
    return TRUE;
}

// Finds the first visible edit control at any depth of the dialog, which serves as the box for the
// file name. The handle stays null when there is none, and the caller then cancels the dialog.
BOOL CALLBACK FindEdit(HWND w, LPARAM p)
{
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (_stricmp(cls, "Edit") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }
    return TRUE;
}

// Expects pancomp.exe in the folder of the running test program. When the path has no backslash,
// find_last_of gives npos, npos + 1 wraps to 0, and the bare file name remains.
std::string ProgramPath()
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string s = self;
    return s.substr(0, s.find_last_of('\\') + 1) + "pancomp.exe";
}

// Runs pancomp.exe with `args` in the folder `dir`. Each dialog it shows is
// read and answered: a file dialog gets `chosen` typed (Cancel when empty),
// a message box the next of `answers` (IDOK once they are used up). A child
// still running after `timeout_ms` is killed.
PcRun RunPancomp(const std::string& dir, const std::string& args, std::vector<int> answers = {},
               const std::string& chosen = "", DWORD timeout_ms = 60000)
{
    PcRun run;
    std::string cmd = "\"" + ProgramPath() + "\"" + (args.empty() ? "" : " " + args);
    // CreateProcessA takes the command line as a non-const pointer, so it gets a writable copy
    // with its own terminating zero. The program path is quoted because it may contain blanks.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) return run;
    CloseHandle(pi.hThread);
    size_t next_answer = 0;
    DWORD start = GetTickCount();
    // The wait doubles as the polling interval: every 20 ms without an exit, the loop looks for a
    // dialog to answer. It ends as soon as the process does.
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        // The difference is taken in unsigned arithmetic, so it stays right when the tick counter
        // wraps around to 0 during a run.
        if (GetTickCount() - start > timeout_ms) {
            TerminateProcess(pi.hProcess, STILL_ACTIVE);
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hProcess);
            run.exit_code = STILL_ACTIVE;
            return run;
        }
        DialogSearch s = {pi.dwProcessId, nullptr};
        EnumWindows(FindChildDialog, reinterpret_cast<LPARAM>(&s));
        if (s.found == nullptr) continue;
        Sleep(150);  // its initialisation
        SeenDialog seen;
        char title[512] = {};
        GetWindowTextA(s.found, title, sizeof title);
        seen.title = title;
        // The prefix "Compression facility version" tells the file dialog from the message boxes,
        // whose caption is "Compression facility" alone. Static texts are collected for message
        // boxes only, so a file dialog is recorded with an empty text.
        bool file_dialog = seen.title.rfind("Compression facility version", 0) == 0;
        if (!file_dialog) EnumChildWindows(s.found, CollectStatics, reinterpret_cast<LPARAM>(&seen.text));
        run.dialogs.push_back(seen);
        int press = IDOK;
        if (file_dialog) {
            HWND edit = nullptr;
            EnumChildWindows(s.found, FindEdit, reinterpret_cast<LPARAM>(&edit));
            if (chosen.empty() || edit == nullptr) {
                press = IDCANCEL;
            } else {
                // The path is set as the whole content of the edit control, so a filter or name
                // already standing there is replaced. The OK command posted below then accepts it.
                SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
            }
        } else if (next_answer < answers.size()) {
            press = answers[next_answer++];
        }
        // The command is posted, not sent, so the watcher does not wait inside the child's
        // handler. That handler may close this dialog and go straight on to the next one.
        PostMessageA(s.found, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
        // Wait until it is gone, so that it is never answered twice.
        for (int k = 0; k < 250 && IsWindow(s.found) && IsWindowVisible(s.found); ++k) Sleep(20);
    }
    GetExitCodeProcess(pi.hProcess, &run.exit_code);
    CloseHandle(pi.hProcess);
    return run;
}

std::string Describe(const PcRun& run)
{
    std::string s = "exit " + std::to_string(run.exit_code) + "\n";
    for (const SeenDialog& d : run.dialogs) s += "[" + d.title + "] " + d.text + "\n";
    return s;
}

// Splits on line feeds only; the log is opened in binary mode, so its lines end in exactly that
// byte. Text left behind the last line feed gets a marker, which makes a comparison with expected
// lines fail if the log stops in the middle of a line.
std::vector<std::string> Lines(const std::string& path)
{
    Bytes b = tk_ReadFile(path);
    std::vector<std::string> lines;
    std::string cur;
    for (u8 c : b) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += (char)c;
        }
    }
    if (!cur.empty()) lines.push_back(cur + "<no line feed>");
    return lines;
}

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += e + "\n";
    return s;
}

// ---------------------------------------------------------------------------
// The fixture file: panels in the v5 expanded form, one whose texts carry
// spare bytes, one v5 body with pre-v5 values, a toolbar panel, two menus
// (one that no panel names), the font table, and two free areas.

class Pancomp : public ::testing::Test {
protected:
    std::string dir;
    std::string source;
    // The record bodies as they were built, kept as the expected values. Tests compare them byte
    // by byte with what ReadAll finds in a target.
    Bytes main_panel, toolbar, spare, spare_clean, old_panel, used_menu, lost_menu, fonts, keeper;
    // The image of the source file after it was written and closed. A test that damages the file
    // on disk has to store the damaged image here too, or ExpectSourceUntouched compares against
    // the wrong bytes.
    Bytes source_bytes;

    void SetUp() override
    {
        EndRun();
        dir = tk_TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        source = dir + "old.pan";
        // The only panel of the source that names a menu and a toolbar. MAINMENU is therefore in
        // use, while LOSTMENU is named by nothing in this file.
        main_panel = Expanded(Desc("MAINPAN", {{1, ' ', "alpha"}, {2, ' ', "beta"}}, "MAINMENU", "$tbarone"));
        toolbar = Expanded(Desc("$tbarone", {{1, ' ', "tool"}}));
        spare_clean = Expanded(Desc("SPAREPAN", {{1, ' ', "one"}, {2, ' ', "second"}, {3, ' ', "x"}}));
        // Both forms are kept: the one with 6 spare bytes behind field 2 goes into the source, and
        // the other is exactly what the check must turn it into.
        spare = WithSpareTexts(spare_clean, 2, 6);
        // Not passed through Expanded, so its first word keeps a length. That is the mark of
        // pre-v5 values which makes the check revert this record.
        old_panel = PanelBody(Desc("OLDPAN", {{1, ' ', "a"}, {2, ' ', "bb"}}));
        used_menu = MenuRecord("MAINMENU");
        lost_menu = MenuRecord("LOSTMENU");
        fonts = FontRecord();
        keeper = Expanded(Desc("KEEPER", {{1, ' ', "k"}}));
        MakeFile(source,
                 {{"MAINPAN", main_panel},
                  {"$tbarone", toolbar},
                  {"SPAREPAN", spare},
                  {"OLDPAN", old_panel},
                  {"MAINMENU", used_menu},
                  {"LOSTMENU", lost_menu},
                  {"fontsrec", fonts}},
                 [this] {
                     // A record that grows leaves its old area free; a
                     // deleted one leaves another.
                     Bytes small(50, 'q');
                     // MakeFile writes the real MAINPAN after this callback has run. Replacing
                     // this 50-byte placeholder with the longer body is the growth that frees the
                     // first area.
                     ASSERT_EQ(pf_Write("MAINPAN ", small.data(), 50), 0);
                     ASSERT_EQ(pf_Write("GONE    ", small.data(), 50), 0);
                     // KEEPER enters the file only here, not through the record list. Together
                     // with the seven listed records it gives the eight that later tests count.
                     ASSERT_EQ(pf_Write("KEEPER  ", keeper.data(), (i32)keeper.size()), 0);
                     ASSERT_EQ(pf_Delete("GONE    "), 0);
                 });
        source_bytes = tk_ReadFile(source);
    }

    void TearDown() override { EndRun(); }

    std::vector<PfCheckFree> SourceFreeAreas() { return pfc_CheckFile(source.c_str()).free_areas; }

    void ExpectSourceUntouched() { EXPECT_TRUE(tk_ReadFile(source) == source_bytes) << "the source was written"; }

    // The target passes the checker and holds no free space.
    void ExpectCompact(const std::string& path)
    {
        // The report must be free of errors, list no free areas and find no bytes outside the
        // index. The three together show that copying record by record packed the target.
        PfCheckReport report = pfc_CheckFile(path.c_str());
        EXPECT_TRUE(report.ok) << pfc_Describe(report);
        EXPECT_TRUE(report.free_areas.empty()) << pfc_Describe(report);
        EXPECT_EQ(report.unlisted_bytes, 0u) << pfc_Describe(report);
    }
};

std::string Hex(u32 v)
{
    char b[16];
    snprintf(b, sizeof b, "%lx", (unsigned long)v);
    return b;
}

// The full run with check and log. It verifies the records of the target byte by byte and the log
// line by line, so a change to the wording or order of any log message shows up here.
TEST_F(Pancomp, CompressAndLogCopiesEveryRecordIntoACompactTarget)
{
    PcRun run = RunPancomp(dir, "-lc old.pan new.pan");
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    // With a log open, pc_Report writes there instead of showing a box, so no dialog may appear at
    // all.
    EXPECT_TRUE(run.dialogs.empty()) << Describe(run);
    ExpectSourceUntouched();
    ExpectCompact(dir + "new.pan");

    Bytes reverted = Reverted(old_panel);
    std::map<std::string, Bytes> got = ReadAll(dir + "new.pan");
    std::map<std::string, Bytes> want = {
        {N8("$tbarone"), toolbar},   {N8("KEEPER"), keeper}, {N8("LOSTMENU"), lost_menu},
        {N8("MAINMENU"), used_menu}, {N8("MAINPAN"), main_panel},    {N8("OLDPAN"), reverted},
        {N8("SPAREPAN"), spare_clean}, {N8("fontsrec"), fonts}};
    // Equal counts, together with every expected name being found, show that the target holds
    // these records and no others.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& w : want) {
        ASSERT_TRUE(got.count(w.first)) << w.first;
        EXPECT_TRUE(got[w.first] == w.second) << w.first << " differs";
    }

    // The log: the target, the free areas of the source, then each record in
    // index order with what its check did.
    std::vector<std::string> want_log = {"new.pan has been created"};
    // Without option 'x' the walk delivers the free-space entries ahead of the records, so their
    // lines stand directly behind the line for the target.
    for (const PfCheckFree& f : SourceFreeAreas()) want_log.push_back("good free space pointer " + Hex(f.offset));
    // Builds the lines of one checked record: the announcement, what the check reported, then the
    // result. The length is the one after the check, because pc_CopyRecord takes over the new
    // length before it logs "good record".
    auto record = [&](const std::string& name, std::vector<std::string> checks, size_t len) {
        want_log.push_back("compressing " + N8(name));
        want_log.insert(want_log.end(), checks.begin(), checks.end());
        want_log.push_back("good record " + N8(name) + " len " + std::to_string(len));
    };
    // The names follow in byte order, as the index holds them: '$' comes before the capitals, and
    // the capitals before the small letters of "fontsrec".
    record("$tbarone", {"v5 expanded record"}, toolbar.size());
    record("KEEPER", {"v5 expanded record"}, keeper.size());
    record("LOSTMENU", {"menu record - ignoring"}, lost_menu.size());
    record("MAINMENU", {"menu record - ignoring"}, used_menu.size());
    record("MAINPAN", {"v5 expanded record"}, main_panel.size());
    record("OLDPAN", {"v5 expanded record with pre-v5 values - reverting to pre-v5"}, reverted.size());
    // Adding the length of the first field record to the start of the section gives the second
    // record, and +8 in it is its texts length. The check must lower that word by the 6 spare
    // bytes.
    i32 texts = rd_i16(&spare[FieldsStart(spare) + rd_u16(&spare[FieldsStart(spare)]) + 8]);
    record("SPAREPAN",
           {"v5 expanded record", "id=2 var-len shortened from " + std::to_string(texts) + " to " +
                                      std::to_string(texts - 6)},
           spare_clean.size());
    // A table record skips the check, so it has no "compressing" line in front of it.
    want_log.push_back("good record fontsrec len " + std::to_string(fonts.size()));
    EXPECT_EQ(Join(Lines(dir + "checked.log")), Join(want_log));
}

// Opens the target in this process and calls up the repaired panel, to show that the engine itself
// accepts the result and not only the byte comparison. Each loaded field record must equal the one
// in the body that never had spare bytes.
TEST_F(Pancomp, TheEngineLoadsTheRecordsTheCheckRepaired)
{
    ASSERT_EQ(RunPancomp(dir, "-c old.pan new.pan").exit_code, (DWORD)PC_DONE);
    std::vector<u8> block = OpenBlock(dir + "new.pan", "  ");
    ASSERT_EQ(api_Call(1, block.data()), 0);
    ASSERT_EQ(OpenWindow("W"), 0);
    ASSERT_EQ(CallName(2, "SPAREPAN"), 0);
    EXPECT_EQ(ftk::Join(ftk::CheckFieldSections()), "");
    for (i16 id = 1; id <= 3; ++id) {
        Bytes got = ftk::RawRecord(id);
        // The same record as in the body that never had spare bytes.
        const u8* clean = &spare_clean[FieldsStart(spare_clean) + rd_i32(&spare_clean[OffsetTableAt(spare_clean) + 4 * (id - 1)]) - 1];
        EXPECT_TRUE(got == Bytes(clean, clean + rd_u16(clean))) << "field " << id;
    }
}

TEST_F(Pancomp, RunningTheCheckAgainChangesNothing)
{
    ASSERT_EQ(RunPancomp(dir, "-c old.pan once.pan").exit_code, (DWORD)PC_DONE);
    ASSERT_EQ(RunPancomp(dir, "-c once.pan twice.pan").exit_code, (DWORD)PC_DONE);
    std::map<std::string, Bytes> once = ReadAll(dir + "once.pan"), twice = ReadAll(dir + "twice.pan");
    // The sizes are compared before the loop because twice[...] inserts an empty entry for a name
    // it lacks. Such an entry then also fails the comparison of its bytes.
    EXPECT_EQ(once.size(), twice.size());
    for (const auto& r : once) EXPECT_TRUE(twice[r.first] == r.second) << r.first;
}

TEST_F(Pancomp, UnusedMenusAreDroppedAndLogged)
{
    // Capital option letters must work like small ones. Option 'c' is left out, which lets the
    // checks below tell dropping menus apart from repairing panels.
    PcRun run = RunPancomp(dir, "-LM old.pan new.pan");
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    std::map<std::string, Bytes> got = ReadAll(dir + "new.pan");
    EXPECT_EQ(got.count(N8("LOSTMENU")), 0u);
    EXPECT_TRUE(got[N8("MAINMENU")] == used_menu);
    // Without "c" the records go across as they are.
    EXPECT_TRUE(got[N8("OLDPAN")] == old_panel);
    EXPECT_TRUE(got[N8("SPAREPAN")] == spare);
    std::vector<std::string> log = Lines(dir + "checked.log");
    std::set<std::string> lines(log.begin(), log.end());
    EXPECT_TRUE(lines.count("unused menu LOSTMENU")) << Join(log);
    EXPECT_FALSE(lines.count("unused menu MAINMENU")) << Join(log);
    ExpectCompact(dir + "new.pan");
}

TEST_F(Pancomp, AMenuThatAPanelOfTheTargetNamesIsKept)
{
    // The target exists beforehand and holds a panel that names LOSTMENU. pc_Main notes the menus
    // of both files before the walk, so the menu is in use although no panel of the source names
    // it.
    MakeFile(dir + "new.pan", {{"OTHER", Expanded(Desc("OTHER", {}, "LOSTMENU"))}});
    PcRun run = RunPancomp(dir, "-m old.pan new.pan");
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    std::map<std::string, Bytes> got = ReadAll(dir + "new.pan");
    EXPECT_TRUE(got[N8("LOSTMENU")] == lost_menu);
    // The eight records of the source, LOSTMENU among them, and the OTHER that the target already
    // held.
    EXPECT_EQ(got.size(), 9u);
}

TEST_F(Pancomp, RecordsOnlyWalkWritesTheDefaultTargetWithoutFreeSpaceLines)
{
    // A quoted source name with a blank is one argument.
    ASSERT_TRUE(MoveFileA(source.c_str(), (dir + "my old.pan").c_str()));
    PcRun run = RunPancomp(dir, "-xl \"my old.pan\"");
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    std::vector<std::string> log = Lines(dir + "checked.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "checked.pan has been created");
    for (const std::string& l : log) EXPECT_EQ(l.find("free space"), std::string::npos) << l;
    // No target was named, so the records land in checked.pan. Option 'x' leaves out only the
    // free-space entries and must not change the number of records.
    EXPECT_EQ(ReadAll(dir + "checked.pan").size(), 8u);
    ExpectCompact(dir + "checked.pan");
}

// ---------------------------------------------------------------------------
// One record under a new name

TEST_F(Pancomp, OneRecordUnderANewNameWarnsOfItsMenuAndToolbar)
{
    // The fourth word is the new name. Without option 'l' the two warnings come as message boxes,
    // menu first. They do not count as records left out, so the status is still PC_DONE.
    PcRun run = RunPancomp(dir, "old.pan new.pan MAINPAN COPYPAN");
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    ASSERT_EQ(run.dialogs.size(), 2u) << Describe(run);
    EXPECT_EQ(run.dialogs[0].title, "Compression facility");
    EXPECT_EQ(run.dialogs[0].text, "Warning - menu record MAINMENU may need to be transferred also");
    EXPECT_EQ(run.dialogs[1].title, "Compression facility");
    EXPECT_EQ(run.dialogs[1].text, "Warning - toolbar record $tbarone may need to be transferred also");

    std::map<std::string, Bytes> got = ReadAll(dir + "new.pan");
    // The menu and the toolbar are only warned about and not copied along, so one record is all
    // the target may hold.
    ASSERT_EQ(got.size(), 1u);
    Bytes want = main_panel;
    memcpy(&want[28 + 80], "COPYPAN ", 8);  // the panel's own name in its character part
    EXPECT_TRUE(got[N8("COPYPAN")] == want);
    ExpectSourceUntouched();
}

// pf_Find can find a name in another open file. pc_CopyRecord compares the slot afterwards and
// treats a hit outside the source as a missing record; otherwise the target's own OTHER would be
// copied to COPY.
TEST_F(Pancomp, ARecordOnlyTheTargetHoldsIsNotCopiedFromThere)
{
    Bytes other = Expanded(Desc("OTHER", {}));
    MakeFile(dir + "new.pan", {{"OTHER", other}});
    PcRun run = RunPancomp(dir, "old.pan new.pan OTHER COPY");
    EXPECT_EQ(run.exit_code, (DWORD)PC_PARTIAL) << Describe(run);
    ASSERT_EQ(run.dialogs.size(), 1u) << Describe(run);
    EXPECT_EQ(run.dialogs[0].text, "bad record OTHER");
    std::map<std::string, Bytes> got = ReadAll(dir + "new.pan");
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[N8("OTHER")] == other);
}

TEST_F(Pancomp, OneRecordMayBeCopiedIntoItsOwnFileUnderANewName)
{
    // OLD.PAN and old.pan are one file on Windows. The run is allowed because it copies a single
    // record under a different name; the store then holds the file once, as source and target
    // together.
    PcRun run = RunPancomp(dir, "-l old.pan OLD.PAN LOSTMENU SPAREMNU");
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    PfCheckReport report = pfc_CheckFile(source.c_str());
    EXPECT_TRUE(report.ok) << pfc_Describe(report);
    std::map<std::string, Bytes> got = ReadAll(source);
    EXPECT_EQ(got.size(), 9u);
    // A menu record holds its own name too, and the copy must carry the new one there. Apart from
    // those 8 bytes it equals LOSTMENU, so a freshly built record serves as the expected value.
    Bytes want = MenuRecord("SPAREMNU");
    EXPECT_TRUE(got[N8("SPAREMNU")] == want);
    EXPECT_TRUE(got[N8("LOSTMENU")] == lost_menu);
}

// Each case reaches the source file by another route: the same name, another spelling of the path,
// the default target, and a single record without a really new name. In the last one both names
// are given but equal, which does not count as renaming.
TEST_F(Pancomp, AWholeRunIntoTheSourceIsRefused)
{
    struct Case {
        const char* args;
        const char* source_name;  // the source file's name in the folder
    } cases[] = {
        {"-lc old.pan old.pan", "old.pan"},
        {"-c old.pan .\\OLD.PAN", "old.pan"},
        {"-x checked.pan", "checked.pan"},              // the default target
        {"old.pan old.pan MAINPAN", "old.pan"},         // one record, its own name
        {"old.pan old.pan MAINPAN MAINPAN", "old.pan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string path = dir + c.source_name;
        // The fixture exists as old.pan only. The case that needs a source called checked.pan gets
        // a copy with the same bytes, so source_bytes holds for both.
        if (path != source) {
            ASSERT_TRUE(CopyFileA(source.c_str(), path.c_str(), FALSE));
        }
        PcRun run = RunPancomp(dir, c.args);
        EXPECT_EQ(run.exit_code, (DWORD)PC_FAILED) << Describe(run);
        // pc_Fail shows its message box even when a log is open, so the case with option 'l'
        // expects one dialog as well.
        ASSERT_EQ(run.dialogs.size(), 1u) << Describe(run);
        EXPECT_EQ(run.dialogs[0].text, "Target panel file is the source panel file");
        EXPECT_TRUE(tk_ReadFile(path) == source_bytes);
    }
}

// ---------------------------------------------------------------------------
// Failures of the run

TEST_F(Pancomp, FileFailuresEndTheRunWithTheirMessage)
{
    // A file that is not a panel file.
    ASSERT_TRUE(tk_WriteFile(dir + "junk.pan", Bytes(100, 'j')));
    // The cases follow the order of pc_Main. The source is opened first, so in the first two
    // new.pan is not reached. In the last, opening is refused, creation is tried, and it fails
    // because the folder does not exist.
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"missing.pan new.pan", "Source panel file cannot be opened"},
        {"junk.pan new.pan", "Source panel file cannot be opened"},
        {"old.pan junk.pan", "Target panel file cannot be opened"},
        {"old.pan nosuchdir\\new.pan", "Target panel file cannot be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        PcRun run = RunPancomp(dir, c.args);
        EXPECT_EQ(run.exit_code, (DWORD)PC_FAILED) << Describe(run);
        ASSERT_EQ(run.dialogs.size(), 1u) << Describe(run);
        EXPECT_EQ(run.dialogs[0].text, c.message);
    }
    // A target is created only after pf_Open answers PF_REFUSED. Any other error ends the run, so
    // an existing file that is not a panel file must keep its content.
    EXPECT_TRUE(tk_ReadFile(dir + "junk.pan") == Bytes(100, 'j'));
    ExpectSourceUntouched();
}

TEST_F(Pancomp, ALogThatCannotBeCreatedIsReportedOnceAndTheRunGoesOn)
{
    // A directory that already has the log's name makes fopen fail. The run must say so once and
    // then copy all eight records without a log.
    ASSERT_TRUE(CreateDirectoryA((dir + "checked.log").c_str(), nullptr));
    PcRun run = RunPancomp(dir, "-l old.pan new.pan");
    EXPECT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    ASSERT_EQ(run.dialogs.size(), 1u) << Describe(run);
    EXPECT_EQ(run.dialogs[0].text, "Log file checked.log cannot be created - going on without it");
    EXPECT_EQ(ReadAll(dir + "new.pan").size(), 8u);
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(Pancomp, DamagedRecordsAreReportedAndLeftOut)
{
    // The record header of OLDPAN no longer repeats its name; SPAREPAN's
    // second field record claims a length of 0; MAINPAN claims a header
    // block longer than the record.
    PfCheckReport report = pfc_CheckFile(source.c_str());
    Bytes file = source_bytes;
    const PfCheckRecord* old_rec = pfc_FindRecord(report, "OLDPAN");
    const PfCheckRecord* spare_rec = pfc_FindRecord(report, "SPAREPAN");
    const PfCheckRecord* main_rec = pfc_FindRecord(report, "MAINPAN");
    ASSERT_TRUE(old_rec && spare_rec && main_rec);
    // A record in the file begins with a header that repeats its name, and the body follows
    // header_size bytes later. The damage to OLDPAN therefore hits the header, while the other two
    // hit words inside the body.
    file[old_rec->offset] = 'X';
    i32 second = FieldsStart(spare) + rd_u16(&spare[FieldsStart(spare)]);
    wr_u16(&file[spare_rec->offset + spare_rec->header_size + second], 0);
    wr_i16(&file[main_rec->offset + main_rec->header_size + 4], 30000);
    ASSERT_TRUE(tk_WriteFile(source, file));
    // The damaged image becomes the reference, since it is now the file that the run must leave
    // unchanged.
    source_bytes = file;

    // The time limit is shorter than usual: a walk over field records that stood still on the
    // length of 0 would show up as a killed child.
    PcRun run = RunPancomp(dir, "-lc old.pan new.pan", {}, "", 30000);
    ASSERT_EQ(run.exit_code, (DWORD)PC_PARTIAL) << Describe(run);
    ExpectSourceUntouched();
    ExpectCompact(dir + "new.pan");
    std::map<std::string, Bytes> got = ReadAll(dir + "new.pan");
    EXPECT_EQ(got.count(N8("OLDPAN")), 0u);
    EXPECT_EQ(got.count(N8("MAINPAN")), 0u);
    // SPAREPAN keeps its first field; the section ends before the second.
    ASSERT_EQ(got.count(N8("SPAREPAN")), 1u);
    const Bytes& cut = got[N8("SPAREPAN")];
    // The zero length stands at the start of the second record, so the section shrinks to the
    // length of the first. Fields 2 and 3 are gone, their offset entries are 0, and field 1 keeps
    // the entry 1, the first byte of the section.
    EXPECT_EQ(rd_i32(&cut[24]), rd_u16(&spare[FieldsStart(spare)]));
    EXPECT_EQ(rd_i32(&cut[20]), (i32)cut.size());
    EXPECT_EQ(rd_i32(&cut[OffsetTableAt(cut)]), 1);
    EXPECT_EQ(rd_i32(&cut[OffsetTableAt(cut) + 4]), 0);
    EXPECT_EQ(rd_i32(&cut[OffsetTableAt(cut) + 8]), 0);

    std::vector<std::string> log = Lines(dir + "checked.log");
    std::set<std::string> lines(log.begin(), log.end());
    // Log lines show all 8 characters of a name, so the blanks that pad it belong to the expected
    // text.
    EXPECT_TRUE(lines.count("bad record OLDPAN  ")) << Join(log);
    EXPECT_TRUE(lines.count("bad comprec MAINPAN ")) << Join(log);
    EXPECT_TRUE(lines.count("total fld-len shortened from " + std::to_string(rd_i32(&spare[24])) + " to " +
                            std::to_string(second - FieldsStart(spare))))
        << Join(log);
}

TEST_F(Pancomp, AnIndexOutOfOrderEndsTheWalk)
{
    // Two entries of the index change places: names no longer ascend.
    Bytes file = source_bytes;
    // The index as these bytes use it: the entry count at +10, then 14-byte entries from +16, each
    // beginning with the 8-character name.
    i16 count = rd_i16(&file[10]);
    int a = -1, b = -1;
    for (int i = 0; i < count; ++i) {
        std::string n(reinterpret_cast<char*>(&file[16 + 14 * i]), 8);
        if (n == "MAINMENU") a = i;
        if (n == "OLDPAN  ") b = i;
    }
    ASSERT_TRUE(a >= 0 && b >= 0);
    // Whole entries change places, not just the names. Each entry still points at its own record,
    // and only the ascending order is broken.
    for (int k = 0; k < 14; ++k) std::swap(file[16 + 14 * a + k], file[16 + 14 * b + k]);
    ASSERT_TRUE(tk_WriteFile(source, file));

    PcRun run = RunPancomp(dir, "-l old.pan new.pan", {}, "", 30000);
    // The walk may end early and with any status, but it must end. Which records it reached is
    // left open; the loop below demands only that each one copied is a complete record of the
    // source.
    ASSERT_NE(run.exit_code, (DWORD)STILL_ACTIVE) << "the walk did not end";
    ExpectCompact(dir + "new.pan");
    // What went across went across whole.
    std::map<std::string, Bytes> want = {{N8("$tbarone"), toolbar}, {N8("KEEPER"), keeper},
                                         {N8("LOSTMENU"), lost_menu}, {N8("MAINMENU"), used_menu},
                                         {N8("MAINPAN"), main_panel}, {N8("OLDPAN"), old_panel},
                                         {N8("SPAREPAN"), spare},     {N8("fontsrec"), fonts}};
    for (const auto& r : ReadAll(dir + "new.pan")) {
        ASSERT_TRUE(want.count(r.first)) << r.first;
        EXPECT_TRUE(r.second == want[r.first]) << r.first;
    }
}

TEST_F(Pancomp, WithoutALogTheBadRecordsAreShownInBoxes)
{
    PfCheckReport report = pfc_CheckFile(source.c_str());
    const PfCheckRecord* old_rec = pfc_FindRecord(report, "OLDPAN");
    ASSERT_TRUE(old_rec);
    Bytes file = source_bytes;
    // The second letter of the name in the record header is changed. The message still says
    // OLDPAN, because it shows the name from the index.
    file[old_rec->offset + 1] = 'Y';
    ASSERT_TRUE(tk_WriteFile(source, file));
    PcRun run = RunPancomp(dir, "-c old.pan new.pan");
    EXPECT_EQ(run.exit_code, (DWORD)PC_PARTIAL) << Describe(run);
    std::vector<std::string> texts;
    for (const SeenDialog& d : run.dialogs) texts.push_back(d.title + ": " + d.text);
    // A box shows its line without the trailing blanks.
    EXPECT_EQ(Join(texts), "Compression facility: bad record OLDPAN\n");
}

// ---------------------------------------------------------------------------
// Without arguments: the file dialog and the three questions

TEST_F(Pancomp, WithoutArgumentsTheDialogAndQuestionsChooseTheRun)
{
    // Log yes, compress yes, menus no.
    PcRun run = RunPancomp(dir, "", {IDYES, IDYES, IDNO}, source);
    ASSERT_EQ(run.exit_code, (DWORD)PC_DONE) << Describe(run);
    // The file dialog and three questions. With the log chosen, the reports of the run go there,
    // so no further box may follow.
    ASSERT_EQ(run.dialogs.size(), 4u) << Describe(run);
    EXPECT_EQ(run.dialogs[0].title, std::string("Compression facility version 5.2.91"));
    EXPECT_EQ(run.dialogs[1].text, "Generate log file?");
    EXPECT_EQ(run.dialogs[2].text, "Compress fields?");
    EXPECT_EQ(run.dialogs[3].text, "Check for unused menus?");
    for (int k = 1; k < 4; ++k) EXPECT_EQ(run.dialogs[k].title, "Compression facility");

    std::map<std::string, Bytes> got = ReadAll(dir + "checked.pan");
    EXPECT_TRUE(got[N8("OLDPAN")] == Reverted(old_panel));  // compressed
    EXPECT_EQ(got.count(N8("LOSTMENU")), 1u);                  // menus kept
    std::vector<std::string> log = Lines(dir + "checked.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "checked.pan has been created");
    ExpectSourceUntouched();
}

TEST_F(Pancomp, ACancelledFileDialogEndsTheRunWithoutQuestions)
{
    // Options alone count as no arguments, so the file dialog appears. Cancelling returns
    // PC_FAILED at once, without a message and before any target is created, which the two checks
    // below pin down.
    PcRun run = RunPancomp(dir, "-c", {}, "");
    EXPECT_EQ(run.exit_code, (DWORD)PC_FAILED) << Describe(run);
    ASSERT_EQ(run.dialogs.size(), 1u) << Describe(run);
    EXPECT_EQ(GetFileAttributesA((dir + "checked.pan").c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---------------------------------------------------------------------------
// The record check on damaged and unusual records, in process

class RecordCheck : public ::testing::Test {
protected:
    std::string dir;
    char saved[MAX_PATH] = {};
    void SetUp() override
    {
        dir = tk_TempDir("check");
        // pc_OpenLog creates checked.log in the current directory. The tests therefore move into
        // their own folder first, and TearDown closes the log before it moves back.
        GetCurrentDirectoryA(MAX_PATH, saved);
        SetCurrentDirectoryA(dir.c_str());
        ASSERT_TRUE(pc_OpenLog());
    }
    void TearDown() override
    {
        pc_CloseLog();
        SetCurrentDirectoryA(saved);
    }
    // Closing the log puts its lines on disk so that they can be read, and opening it again
    // empties the file. Each call thus returns only the lines written since the one before, which
    // the loops over damage cases depend on.
    std::vector<std::string> Log()
    {
        pc_CloseLog();
        std::vector<std::string> l = Lines(dir + "checked.log");
        pc_OpenLog();
        return l;
    }
};

// A record with room behind it: the check must neither read nor write there.
struct Guarded {
    Bytes bytes;
    // Takes a copy and adds 64 bytes of 0xEE behind it. Check is given the record's length without
    // them, so a write past the end shows up in TailKept as a changed byte.
    explicit Guarded(const Bytes& b) : bytes(b) { bytes.resize(b.size() + 64, 0xEE); }
    i32 Check(i32 length) { return pc_CheckRecord(bytes.data(), length); }
    bool TailKept(size_t from) const
    {
        for (size_t k = from; k < bytes.size(); ++k)
            if (bytes[k] != 0xEE) return false;
        return true;
    }
};

TEST_F(RecordCheck, DamagedFieldRecordsAreCutOrSkipped)
{
    const Bytes clean = Expanded(Desc("P", {{1, ' ', "one"}, {2, ' ', "second"}, {3, ' ', "x"}}));
    const i32 start = FieldsStart(clean);
    const i32 first = rd_u16(&clean[start]);
    const i32 second_at = start + first;
    const i32 fields = rd_i32(&clean[24]);
    // Two kinds of damage with different results. A wrong record length hides where the next
    // record begins, so the section is cut there and only the first field stays. Damage inside a
    // record leaves its length usable, so the section keeps its full length.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        i32 fields_after;   // the field section's length afterwards
        const char* line;   // a log line the check must write ("" none)
    } cases[] = {
        {"second record's length 0", [&](Bytes& b) { wr_u16(&b[second_at], 0); }, first,
         "total fld-len shortened from"},
        {"second record's length past the section", [&](Bytes& b) { wr_u16(&b[second_at], 30000); }, first,
         "total fld-len shortened from"},
        {"second record's length 2", [&](Bytes& b) { wr_u16(&b[second_at], 2); }, first,
         "total fld-len shortened from"},
        {"a table larger than its record", [&](Bytes& b) { wr_i16(&b[second_at + 2], 20000); }, fields, ""},
        {"a negative table", [&](Bytes& b) { wr_i16(&b[second_at + 2], -8); }, fields, ""},
        {"a negative text length", [&](Bytes& b) { wr_i16(&b[second_at + 10], -40); }, fields, ""},
        {"a negative texts length", [&](Bytes& b) { wr_i16(&b[second_at + 8], -2); }, fields, ""},
        {"texts reaching past the record", [&](Bytes& b) { wr_i16(&b[second_at + 8], 400); }, fields, ""},
        {"an id above the offset table", [&](Bytes& b) { wr_i16(&b[second_at + 32], 999); }, fields, ""},
        {"an id of 0", [&](Bytes& b) { wr_i16(&b[second_at + 32], 0); }, fields, ""},
        {"a negative id", [&](Bytes& b) { wr_i16(&b[second_at + 32], -3); }, fields, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = clean;
        c.damage(b);
        Guarded g(b);
        i32 n = g.Check((i32)b.size());
        ASSERT_GT(n, 0);
        EXPECT_TRUE(g.TailKept(b.size())) << "wrote past the record";
        Bytes out(g.bytes.begin(), g.bytes.begin() + n);
        EXPECT_EQ(rd_i32(&out[24]), c.fields_after);
        EXPECT_EQ(rd_i32(&out[20]), n);
        // The record shrinks by exactly what the field section lost: nothing when fields_after
        // equals fields, else the length of the second and third records together.
        EXPECT_EQ(n, (i32)clean.size() - (fields - c.fields_after));
        // Every offset entry points at a record that carries its id, or is 0.
        i32 table = OffsetTableAt(out);
        for (i32 id = 1; id <= 3; ++id) {
            i32 e = rd_i32(&out[table + 4 * (id - 1)]);
            if (e == 0) continue;
            ASSERT_LE(e, c.fields_after);
            const u8* r = &out[start + e - 1];
            // The first word behind a record's table is its id, so an entry that is not 0 must
            // lead to a record with the matching number. A record whose id was damaged may have no
            // entry at all.
            EXPECT_EQ(rd_i16(r + 2 + rd_i16(r + 2)), id);
        }
        std::vector<std::string> log = Log();
        if (c.line[0] != 0) {
            bool seen = false;
            for (const std::string& l : log) seen = seen || l.rfind(c.line, 0) == 0;
            EXPECT_TRUE(seen) << Join(log);
        }
    }
}

TEST_F(RecordCheck, RecordsThatAreNotPanelsOrWhoseSectionsDoNotFitAreRefused)
{
    const Bytes clean = Expanded(Desc("P", {{1, ' ', "one"}}));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"kind 5", [](Bytes& b) { wr_i16(&b[2], 5); }},
        {"kind 0", [](Bytes& b) { wr_i16(&b[2], 0); }},
        {"a header block past the record", [](Bytes& b) { wr_i16(&b[4], 30000); }},
        {"a negative statics length", [](Bytes& b) { wr_i16(&b[6], -2); }},
        {"a field section past the record", [](Bytes& b) { wr_i32(&b[24], 0x7FFFFFF0); }},
        {"a negative field section", [](Bytes& b) { wr_i32(&b[24], -100); }},
        {"a negative group length", [](Bytes& b) { wr_i16(&b[18], -1); }},
    };
    // Every case must give -1 before anything is written behind the record. The field section of
    // 0x7FFFFFF0 bytes also tests the arithmetic: adding the 28 header bytes to it already passes
    // the range of an i32.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = clean;
        c.damage(b);
        Guarded g(b);
        EXPECT_EQ(g.Check((i32)b.size()), -1);
        EXPECT_TRUE(g.TailKept(b.size()));
    }
    // Three bytes do not even hold the kind word at +2, so the length has to be checked before the
    // kind is read. The 20-byte record below has its kind but ends before the i32 words at +20 and
    // +24.
    u8 tiny[3] = {1, 2, 3};
    EXPECT_EQ(pc_CheckRecord(tiny, 3), -1);
    // A v5 record of 12 entries cut inside its length table.
    Guarded g(Bytes(clean.begin(), clean.begin() + 20));
    EXPECT_EQ(g.Check(20), -1);
}

TEST_F(RecordCheck, ShrinkingAV5RecordSetsItsSixteenBitFieldLength)
{
    // A v5 expanded record whose 16-bit field length is set as well: the
    // engine reads that word whenever it is not 0.
    Bytes clean = Expanded(Desc("P", {{1, ' ', "one"}, {2, ' ', "second"}}));
    wr_u16(&clean[8], (u16)rd_i32(&clean[24]));
    Bytes b = WithSpareTexts(clean, 1, 10);
    // Confirms that the fixture is in the wanted state: both length words set and equal, with the
    // 10 spare bytes counted in each.
    ASSERT_EQ(rd_u16(&b[8]), (u16)rd_i32(&b[24]));
    i32 n = pc_CheckRecord(b.data(), (i32)b.size());
    ASSERT_EQ(n, (i32)clean.size());
    b.resize((size_t)n);
    EXPECT_TRUE(b == clean);
    EXPECT_EQ(rd_u16(&b[8]), (u16)rd_i32(&b[24]));
}

TEST_F(RecordCheck, AStaleWholeLengthIsFixedAndLogged)
{
    Bytes b = Expanded(Desc("P", {{1, ' ', "one"}}));
    // The true length comes from the caller, so the value 7 can be replaced without touching
    // anything else, and the record keeps its size.
    wr_i32(&b[20], 7);
    ASSERT_EQ(pc_CheckRecord(b.data(), (i32)b.size()), (i32)b.size());
    EXPECT_EQ(rd_i32(&b[20]), (i32)b.size());
    std::vector<std::string> log = Log();
    EXPECT_EQ(Join(log), "v5 expanded record\nfixing bad length value rec=" + std::to_string(b.size()) +
                             " internal=7\n");
}

TEST_F(RecordCheck, ARecordTooLongForPreV5ValuesKeepsTheV5Form)
{
    // Two values of 17000 bytes: the reverted record would pass the i16
    // words of the pre-v5 form.
    Bytes b = PanelBody(Desc("BIG", {{1, ' ', std::string(17000, 'a')}, {2, ' ', std::string(17000, 'b')}}));
    // The two values alone take 34000 bytes, more than the 32767 an i16 can hold, so the lengths
    // and offsets of the reverted form could not be stored.
    ASSERT_GT(b.size(), 32767u);
    // Apart from the first word nothing may change. With 0 there the record is a plain v5 expanded
    // one and keeps kind 12.
    Bytes want = b;
    wr_i16(&want[0], 0);
    i32 n = pc_CheckRecord(b.data(), (i32)b.size());
    ASSERT_EQ(n, (i32)want.size());
    EXPECT_EQ(rd_i16(&b[2]), 12);
    EXPECT_TRUE(b == want);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 2u) << Join(log);
    EXPECT_EQ(log[0], "v5 expanded record with pre-v5 values - reverting to pre-v5");
}

TEST_F(RecordCheck, APreV5RecordHasItsSixteenBitOffsetsSet)
{
    // The revert's result with a stale offset entry: the walk sets it again.
    Bytes b = Reverted(PanelBody(Desc("OLD", {{1, ' ', "a"}, {2, ' ', "bb"}})));
    Bytes want = b;
    // The pre-v5 header is 20 bytes long, not 28, and its field length is the 16-bit word at +8.
    // Entries are 2 bytes wide, so table + 2 is the entry of field 2.
    i32 table = 20 + rd_i16(&b[4]) + rd_i16(&b[6]) + rd_u16(&b[8]);
    wr_i16(&b[table + 2], 77);
    ASSERT_EQ(pc_CheckRecord(b.data(), (i32)b.size()), (i32)b.size());
    EXPECT_TRUE(b == want);
    EXPECT_EQ(Join(Log()), "pre-v5 record\n");
}

// Covers runs of blanks and tabs, a quoted word with a blank in it, a quote that is never closed,
// and more words than are kept: of eleven words the first nine remain.
TEST(CommandLine, SplitsWordsAsTheStartUpDoes)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  -lc   old.pan\tnew.pan ", {"-lc", "old.pan", "new.pan"}},
        {"\"C:\\My Panels\\a.pan\" b", {"C:\\My Panels\\a.pan", "b"}},
        {"\"open", {"open"}},
        {"1 2 3 4 5 6 7 8 9 10 11", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<char> buffer(strlen(c.line) + 2 + CG_MAX_ARGS + 1, 0);
        char* argv[CG_MAX_ARGS + 2] = {};
        int argc = cg_SplitCommandLine(c.line, buffer.data(), argv);
        // The count includes argument 0, which is an empty string. It is asserted before the loop
        // so that only filled entries of argv are compared.
        ASSERT_EQ(argc, (int)c.words.size() + 1);
        EXPECT_STREQ(argv[0], "");
        for (size_t k = 0; k < c.words.size(); ++k) EXPECT_EQ(argv[k + 1], c.words[k]);
    }
}

}  // namespace
