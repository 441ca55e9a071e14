// File slots, the ?DIR search path, opens and their fallbacks, the whole-file
// lock between two processes, runtime-library streams and the environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/api/trace.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/fileio.h"
#include "runtime/store/settings.h"
#include "runtime/testkit.h"

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

struct SavedVar {
    std::string name;
    // Tells an unset variable from one set to an empty text: the first is removed again on
    // restore, the second gets its empty value back.
    bool set;
    std::string value;
};

// Asks twice: without a buffer the system answers the size including the closing NUL, with one the
// length without it. For "abc" n is 4 and got is 3, so the resize drops the NUL from the copy.
static SavedVar SaveVar(const char* name)
{
    SavedVar s{name, false, ""};
    DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n > 0) {
        std::string v(n, '\0');
        DWORD got = GetEnvironmentVariableA(name, v.data(), n);
        v.resize(got);
        s.set = true;
        s.value = v;
    }
    return s;
}

// Passes null for a variable that was unset when saved, which makes the system remove it.
static void RestoreVar(const SavedVar& s)
{
    SetEnvironmentVariableA(s.name.c_str(), s.set ? s.value.c_str() : nullptr);
}

static void SetVar(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

// Writes a file directly with the system, past the layer.
static void PutFile(const std::string& path, const std::string& text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A fatal assertion leaves just this helper; the calling test goes on, with a recorded failure
    // and no file.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &done, nullptr);
    CloseHandle(h);
}

static std::string FileText(const std::string& path)
{
    // Shares reading and writing so that it can look at a file a slot still holds open with
    // sharing. A file opened without sharing refuses even this, so "<missing>" stands for such a
    // file too.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    return std::string(buf, got);
}

static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Everything from the start of an open slot.
static std::string SlotText(i16 slot)
{
    // Moves the slot's file position and leaves it behind the last byte read. For a file of up to
    // 4096 bytes that is its end, so a following fio_Write appends.
    fio_Seek(slot, 0, 0);
    char buf[4096];
    u16 got = fio_Read(slot, buf, sizeof buf);
    return std::string(buf, got);
}

static i16 InEditorYes() { return 1; }

static void SetEditor(bool on)
{
    if (!on) {
        hook_Install(hook_Inert());
        return;
    }
    EngineHooks hooks = {};
    hooks.InEditor = InEditorYes;
    hook_Install(&hooks);
}

static bool SlotIsFree(i16 slot)
{
    // Starts with a value fio_GetOsHandle gives neither for a free slot (0) nor for a number
    // outside the table (-1), so a call that wrote nothing would not pass as a free slot.
    i32 h = -2;
    fio_GetOsHandle(&h, slot);
    return h == 0;
}

// Every test starts without a search path or ?NLK, outside the editor, with
// short lock retries and no write fault, in its own current directory; it
// closes what it left open and puts everything back.
class FileIo : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the variables are cleared, or the cleared state would be what TearDown
        // restores. PATH is kept too because one test puts a directory in front of it.
        saved_ = {SaveVar("WTNDIR"), SaveVar("WTNNLK"), SaveVar("PATH")};
        SetVar("WTNDIR", nullptr);
        SetVar("WTNNLK", nullptr);
        SetEditor(false);
        // With 5 ms between attempts the five waits that precede a lock message take about 25 ms
        // instead of five seconds.
        fio_SetLockRetryDelay(5);
        fio_SetWriteFault(0, 0);
        tk_ClearBoxes();
        GetCurrentDirectoryA(sizeof cwd_, cwd_);
        // Slots in use before the test belong to someone else, so TearDown must not close them.
        for (i16 i = 0; i < FIO_SLOTS; ++i) open_before_[i] = !SlotIsFree(i);
    }
    void TearDown() override
    {
        // Also catches slots left open when a fatal assertion ended a test early, so that they do
        // not use up the table for the tests that follow.
        for (i16 i = 0; i < FIO_SLOTS; ++i)
            if (!open_before_[i]) fio_Close(i);
        SetCurrentDirectoryA(cwd_);
        for (const SavedVar& s : saved_) RestoreVar(s);
        SetEditor(false);
        fio_SetLockRetryDelay(1000);
        fio_SetWriteFault(0, 0);
        tk_ClearBoxes();
    }

    // A folder for this test with the subfolders "one", "two" and "cwd"; the
    // last becomes the current directory.
    std::string MakeDirs(const std::string& name)
    {
        // The paths are joined by plain appending, so the folder from tk_TempDir has to end with a
        // backslash, as the three subfolders do. SetUp has already noted the old current
        // directory, which TearDown goes back to.
        base_ = tk_TempDir(name);
        one_ = base_ + "one\\";
        two_ = base_ + "two\\";
        here_ = base_ + "cwd\\";
        for (const std::string& d : {one_, two_, here_}) CreateDirectoryA(d.c_str(), nullptr);
        SetCurrentDirectoryA(here_.c_str());
        return base_;
    }

    std::vector<SavedVar> saved_;
    char cwd_[MAX_PATH] = {};
    bool open_before_[FIO_SLOTS] = {};
    // Empty until MakeDirs has run; a test that uses them has to call it first.
    std::string base_, one_, two_, here_;
};

// ---------------------------------------------------------------------------
// Candidates of the search path
// ---------------------------------------------------------------------------

// Walks the whole list; checks on every step that nothing is written past
// the MAX_PATH bytes of the output, and that the end builds nothing.
static std::vector<std::string> AllCandidates(const char* list, const char* name)
{
    std::vector<std::string> all;
    // The 32 bytes beyond MAX_PATH are a guard zone: they lie in the array but outside what the
    // function may write.
    char out[MAX_PATH + 32];
    i16 position = 0;
    // Bounds the walk, so that a position that stopped advancing would end in a wrong result
    // instead of an endless loop.
    for (int guard = 0; guard < 50; ++guard) {
        // Refilled before each step, so that a stray write or a candidate built at the end shows
        // up in the step that caused it.
        memset(out, 'Z', sizeof out);
        i16 r = fio_NextDirCandidate(list, &position, name, out);
        for (size_t i = MAX_PATH; i < sizeof out; ++i)
            if (out[i] != 'Z') ADD_FAILURE() << "written past MAX_PATH at " << i;
        if (r == 0) {
            EXPECT_EQ(out[0], 'Z') << "the end built a candidate";
            break;
        }
        EXPECT_EQ(r, 1);
        all.push_back(out);
    }
    return all;
}

struct CandidateCase {
    const char* list;
    std::vector<std::string> expected;
};

// The variables are chosen for the joins: FIOT_SUB begins with a backslash, so it can follow
// FIOT_HOME directly, and FIOT_ROOT ends with one, so no second separator may be added before the
// file name.
TEST_F(FileIo, CandidatesFollowTheListInOrderAndExpandVariables)
{
    SetVar("FIOT_HOME", "D:\\U");
    SetVar("FIOT_SUB", "\\sub");
    SetVar("FIOT_ROOT", "C:\\");
    SetVar("FIOT_OPEN", "X");
    SetVar("FIOT_UNSET", nullptr);
    // An empty element still counts. "C:\A;" is 5 characters long and the first step leaves the
    // position at 5, which is not yet past the end, so one more element is read; its text is empty
    // and the added backslash gives "\x.pan". An unset variable and the empty name in "%%" add
    // nothing, and a name without its closing '%' runs to the end of its element, not into the
    // next one.
    const CandidateCase cases[] = {
        {"C:\\A;%FIOT_HOME%\\B", {"C:\\A\\x.pan", "D:\\U\\B\\x.pan"}},
        {"C:\\A\\", {"C:\\A\\x.pan"}},
        {"C:\\A;;D:\\B", {"C:\\A\\x.pan", "\\x.pan", "D:\\B\\x.pan"}},
        {"C:\\A;", {"C:\\A\\x.pan", "\\x.pan"}},
        {"%FIOT_UNSET%\\B", {"\\B\\x.pan"}},
        {"%FIOT_UNSET%", {"\\x.pan"}},
        {"C:\\%FIOT_OPEN;D:\\E", {"C:\\X\\x.pan", "D:\\E\\x.pan"}},  // no closing '%'
        {"C:\\%FIOT_OPEN", {"C:\\X\\x.pan"}},
        {"%FIOT_HOME%%FIOT_SUB%", {"D:\\U\\sub\\x.pan"}},
        {"%FIOT_ROOT%", {"C:\\x.pan"}},
        {"%%C:\\A", {"C:\\A\\x.pan"}},
    };
    for (const CandidateCase& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(AllCandidates(c.list, "x.pan"), c.expected);
    }
    // These names are not among the ones the fixture restores, so the test removes them itself.
    for (const char* v : {"FIOT_HOME", "FIOT_SUB", "FIOT_ROOT", "FIOT_OPEN"}) SetVar(v, nullptr);
}

TEST_F(FileIo, CandidatesThatDoNotFitAPathAreSkipped)
{
    // "C:\" + 253 characters + "\x.pan" is 259 characters: the longest that fits.
    std::string fits = "C:\\" + std::string(250, 'd');
    // One character more makes 260, which leaves no room for the NUL: after the backslash 255
    // bytes are used, 5 are left, and the 5 of "x.pan" are refused. With `fits` 6 are left.
    std::string longer = fits + "e";
    EXPECT_EQ(AllCandidates(fits.c_str(), "x.pan"), std::vector<std::string>{fits + "\\x.pan"});
    EXPECT_EQ(AllCandidates(longer.c_str(), "x.pan"), std::vector<std::string>{});
    // An element that does not fit is passed over within the same call, so the caller gets the
    // next candidate and never sees a gap.
    EXPECT_EQ(AllCandidates((longer + ";C:\\B").c_str(), "x.pan"), std::vector<std::string>{"C:\\B\\x.pan"});

    // The value is longer than the buffer for it, so the system answers the size needed, 301, and
    // the candidate is dropped rather than built from a cut value.
    SetVar("FIOT_LONG", std::string(300, 'v').c_str());
    EXPECT_EQ(AllCandidates("%FIOT_LONG%;C:\\B", "x.pan"), std::vector<std::string>{"C:\\B\\x.pan"});
    SetVar("FIOT_LONG", nullptr);
    std::string long_name(300, 'n');
    // Here the variable's name is too long for its own buffer; the element is refused before any
    // lookup.
    EXPECT_EQ(AllCandidates(("C:\\A;%" + long_name + "%").c_str(), "x.pan"),
              std::vector<std::string>{"C:\\A\\x.pan"});
}

TEST_F(FileIo, CandidatePositionOutsideTheListEndsTheWalk)
{
    char out[MAX_PATH] = "untouched";
    // "C:\A" has 4 characters, so 5 is the first position past the end; 4 itself would still yield
    // an empty last element. Negative positions end the walk as well, which matters because a list
    // too long for an i16 position leaves -1 there.
    for (i16 p : {(i16)-1, (i16)-32768, (i16)5, (i16)100}) {
        i16 position = p;
        EXPECT_EQ(fio_NextDirCandidate("C:\\A", &position, "x.pan", out), 0) << p;
        EXPECT_STREQ(out, "untouched");
    }
}

struct DirListCase {
    const char* dir;  // WTNDIR, or null for unset
    const char* name;
    const char* expected;  // null: no search path
};

TEST_F(FileIo, SearchPathOnlyForBareNamesAndNotForNull)
{
    // A backslash or a colon anywhere makes the name a path, so "C:x.pan" counts although it has
    // no directory. Lower-case "null" is not the special word and comes back as an ordinary list.
    const DirListCase cases[] = {
        {nullptr, "x.pan", nullptr},
        {"NULL", "x.pan", nullptr},
        {"null", "x.pan", "null"},  // compared exactly
        {"C:\\A;C:\\B", "x.pan", "C:\\A;C:\\B"},
        {"C:\\A", "sub\\x.pan", nullptr},
        {"C:\\A", "C:x.pan", nullptr},
        {"C:\\A", "\\x.pan", nullptr},
    };
    for (const DirListCase& c : cases) {
        SCOPED_TRACE(std::string(c.dir ? c.dir : "(unset)") + " " + c.name);
        SetVar("WTNDIR", c.dir);
        // The text lasts only until the next settings lookup, so it is compared at once and not
        // kept across rounds.
        const char* list = fio_GetDirList(c.name);
        if (c.expected == nullptr)
            EXPECT_EQ(list, nullptr);
        else
            EXPECT_STREQ(list, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Opening along the search path
// ---------------------------------------------------------------------------

enum Opener { OPEN, RUNTIME, OPENFILE };

// Opens with the given operation, reads everything and closes again;
// "<none>" when the open failed.
static std::string OpenAndRead(Opener how, const char* name, i16 flags = 0)
{
    char buf[4096];
    switch (how) {
    case OPEN: {
        i16 slot = fio_Open(name, flags);
        // Separates the promised -1 from any other negative answer, so that a wrong failure code
        // does not pass for a plain failed open.
        if (slot < 0) return slot == -1 ? "<none>" : "<bad slot>";
        std::string text = SlotText(slot);
        fio_Close(slot);
        return text;
    }
    case RUNTIME: {
        i32 number = fio_OpenRuntimeFile(name, flags);
        if (number < 0) return number == -1 ? "<none>" : "<bad number>";
        // From here the stream owns the number, and fclose closes the number and the system handle
        // with it. Only when no stream could be attached does the number have to be closed by
        // itself.
        FILE* f = sys_OpenStream(number, "rb");
        if (f == nullptr) {
            _close(number);
            return "<no stream>";
        }
        size_t got = fread(buf, 1, sizeof buf, f);
        fclose(f);
        return std::string(buf, got);
    }
    case OPENFILE: {
        i32 h = fio_OpenFileHandle(name, flags);
        if (h == -1) return "<none>";
        DWORD got = 0;
        // The handle from OpenFile is an ordinary system handle held in an i32; it uses no slot,
        // so it is read and closed with the system calls directly.
        ReadFile((HANDLE)(intptr_t)h, buf, sizeof buf, &got, nullptr);
        CloseHandle((HANDLE)(intptr_t)h);
        return std::string(buf, got);
    }
    }
    return "";
}

struct OpenCase {
    Opener how;
    const char* dir;  // "list" for one;two, or a WTNDIR value, or null
    const char* name;
    bool editor;
    const char* expected;
};

// The three openers share the list but differ after it: fio_Open tries the plain name in the
// editor or for a name ending in ".cbx", fio_OpenRuntimeFile only in the editor, and
// fio_OpenFileHandle not at all once there is a list.
TEST_F(FileIo, OpensAlongTheSearchPathThenThePlainNameWhereAllowed)
{
    MakeDirs("open");
    CreateDirectoryA((here_ + "sub").c_str(), nullptr);
    CreateDirectoryA((one_ + "sub").c_str(), nullptr);
    PutFile(two_ + "only2.dat", "two");
    PutFile(one_ + "both.dat", "one");
    PutFile(two_ + "both.dat", "two");
    PutFile(here_ + "here.dat", "cwd");
    PutFile(here_ + "fixture.cbx", "template");
    PutFile(here_ + "sub\\f.dat", "cwd sub");
    PutFile(one_ + "sub\\f.dat", "one sub");
    PutFile(one_ + "here.dat", "not this one");
    std::string list = base_ + "one;" + two_;  // with and without the final backslash
    std::string absolute = here_ + "here.dat";

    // fixture.cbx lies only in the current directory, so with the list set it shows that
    // difference. "sub\f.dat" exists below both one and the current directory; its backslash rules
    // out the search path, so the copy in the current directory is the right one.
    const OpenCase cases[] = {
        {OPEN, "list", "only2.dat", false, "two"},
        {OPEN, "list", "both.dat", false, "one"},
        {OPEN, "list", "fixture.cbx", false, "template"},
        {OPEN, "list", "kdl.CBX", false, "<none>"},
        {OPEN, "list", "sub\\f.dat", false, "cwd sub"},
        {OPEN, "list", "missing.dat", true, "<none>"},
        {OPEN, "NULL", "fixture.cbx", false, "template"},
        {OPEN, nullptr, "fixture.cbx", false, "template"},
        {RUNTIME, "list", "only2.dat", false, "two"},
        {RUNTIME, "list", "fixture.cbx", false, "<none>"},
        {RUNTIME, "list", "fixture.cbx", true, "template"},
        {RUNTIME, nullptr, "fixture.cbx", false, "template"},
        {RUNTIME, "list", "sub\\f.dat", false, "cwd sub"},
        {OPENFILE, "list", "only2.dat", false, "two"},
        {OPENFILE, "list", "both.dat", false, "one"},
        {OPENFILE, "list", "fixture.cbx", true, "<none>"},
        {OPENFILE, nullptr, "fixture.cbx", false, "template"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(std::string("opener ") + std::to_string(c.how) + " dir " + (c.dir ? c.dir : "(unset)") +
                     " name " + c.name + (c.editor ? " in the editor" : ""));
        // The list contains the test's own folder and is known only at run time, so the table
        // holds the word "list" in its place.
        SetVar("WTNDIR", c.dir == nullptr ? nullptr : strcmp(c.dir, "list") == 0 ? list.c_str() : c.dir);
        SetEditor(c.editor);
        EXPECT_EQ(OpenAndRead(c.how, c.name), c.expected);
    }
    // here.dat lies in the current directory only: the code generator's
    // panel file is not taken from there, the editor's is.
    SetVar("WTNDIR", (two_ + ";" + base_ + "nowhere").c_str());
    SetEditor(false);
    EXPECT_EQ(OpenAndRead(OPEN, "here.dat"), "<none>");
    SetEditor(true);
    EXPECT_EQ(OpenAndRead(OPEN, "here.dat"), "cwd");
    SetEditor(false);
    // An absolute name bypasses the search path, so the rule about the plain name after a list
    // does not apply and the open succeeds outside the editor.
    EXPECT_EQ(OpenAndRead(OPEN, absolute.c_str()), "cwd");
    SetVar("WTNDIR", nullptr);
    EXPECT_EQ(OpenAndRead(OPEN, "here.dat"), "cwd");
}

// The file is found in two steps: opening the bare name fails in the current directory, then
// OpenFile looks along the system's search order and the full path it reports is opened.
TEST_F(FileIo, PlainNameFallsBackToTheSystemSearchOrder)
{
    MakeDirs("syspath");
    std::string on_path = base_ + "onpath";
    CreateDirectoryA(on_path.c_str(), nullptr);
    PutFile(on_path + "\\pathonly.dat", "from PATH");
    // Read again here because the new directory goes in front of the old value; the fixture
    // restores PATH afterwards.
    SavedVar path = SaveVar("PATH");
    SetVar("PATH", (on_path + ";" + path.value).c_str());
    EXPECT_EQ(OpenAndRead(OPEN, "pathonly.dat"), "from PATH");
    EXPECT_EQ(OpenAndRead(RUNTIME, "pathonly.dat"), "from PATH");
    // With a search path the plain name is not tried outside the editor.
    SetVar("WTNDIR", one_.c_str());
    EXPECT_EQ(OpenAndRead(OPEN, "pathonly.dat"), "<none>");
    SetEditor(true);
    EXPECT_EQ(OpenAndRead(OPEN, "pathonly.dat"), "from PATH");
}

struct ShareCase {
    const char* nlk;  // WTNNLK, or null
    i16 flags;        // of the second open
    bool opens;
};

// The first opener reads and writes with shared access; a second open must
// allow writing by others to get in.
TEST_F(FileIo, ReadOnlyOpensShareWritingWithFlagFourOrNlkTwo)
{
    MakeDirs("share");
    std::string path = here_ + "g.dat";
    PutFile(path, "g");
    // Stays open for the whole loop. Its write access is what a later open without write sharing
    // collides with, whatever that open wants to do itself.
    i16 writer = fio_Open(path.c_str(), FIO_READWRITE | FIO_SHARE);
    ASSERT_GE(writer, 0);
    // Without flag 4 a read-only open consults ?NLK and needs exactly the value 2, so "1" changes
    // nothing. An open for writing does not look at the setting.
    const ShareCase cases[] = {
        {nullptr, 0, false},
        {"1", 0, false},
        {"2", 0, true},
        {"2", FIO_READWRITE, false},  // ?NLK 2 is for read-only opens
        {nullptr, FIO_SHARE, true},
        {nullptr, FIO_SHARE | FIO_READWRITE, true},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(std::string("nlk ") + (c.nlk ? c.nlk : "(unset)") + " flags " + std::to_string(c.flags));
        SetVar("WTNNLK", c.nlk);
        i16 slot = fio_Open(path.c_str(), c.flags);
        EXPECT_EQ(slot >= 0, c.opens);
        // Needs no test for a failed open: closing slot -1 does nothing.
        fio_Close(slot);
    }
    fio_Close(writer);
}

struct RuntimeShareCase {
    i16 runtime_flags;
    i16 other_flags;
    bool other_opens;
};

// The runtime file is opened first and the slot second, with sharing, so that a refusal comes from
// what the runtime file denies.
TEST_F(FileIo, RuntimeFileShareModes)
{
    MakeDirs("rtshare");
    std::string path = here_ + "r.dat";
    PutFile(path, "r");
    // Flag 2 without flag 4 shares nothing, so even a reader that shares everything is kept out.
    // With flag 4 the second opener may write, whether or not the runtime file does.
    const RuntimeShareCase cases[] = {
        {0, FIO_SHARE, true},                   // deny write: readers welcome
        {0, FIO_SHARE | FIO_READWRITE, false},  // ... writers not
        {FIO_READWRITE, FIO_SHARE, false},      // deny reading and writing
        {FIO_SHARE, FIO_SHARE | FIO_READWRITE, true},
        {FIO_SHARE | FIO_READWRITE, FIO_SHARE | FIO_READWRITE, true},
    };
    for (const RuntimeShareCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.runtime_flags) + " then " + std::to_string(c.other_flags));
        i32 number = fio_OpenRuntimeFile(path.c_str(), c.runtime_flags);
        ASSERT_GE(number, 0);
        i16 slot = fio_Open(path.c_str(), c.other_flags);
        EXPECT_EQ(slot >= 0, c.other_opens);
        fio_Close(slot);
        // Closes the system handle too, since the runtime number has taken it over; left open, its
        // share mode would spoil the next round.
        _close(number);
    }
}

TEST_F(FileIo, RuntimeFilesAreBinaryAndTakeStreams)
{
    MakeDirs("stream");
    std::string path = here_ + "s.dat";
    // The literal is split after \x1a because the following c is a hexadecimal digit and would
    // otherwise become part of the escape. The length is given as 7: a, CR, LF, b, 0x1A, c, LF.
    const std::string bytes("a\r\nb\x1a" "c\n", 7);  // text mode would turn CR LF and stop at 0x1A
    PutFile(path, bytes);
    i32 number = fio_OpenRuntimeFile(path.c_str(), 0);
    ASSERT_GE(number, 0);
    char buf[32];
    EXPECT_EQ(_read(number, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf, 7), bytes);
    _close(number);

    number = fio_OpenRuntimeFile(path.c_str(), FIO_READWRITE);
    ASSERT_GE(number, 0);
    FILE* f = sys_OpenStream(number, "r+b");
    ASSERT_NE(f, nullptr);
    // Offset 2 is the LF, so the two new characters replace the LF and the b; the file keeps its 7
    // bytes and the CR stays as it was.
    fseek(f, 2, SEEK_SET);
    fwrite("XY", 1, 2, f);
    fclose(f);
    EXPECT_EQ(FileText(path), std::string("a\rXY\x1a" "c\n", 7));

    // A read-only runtime file refuses writes.
    number = fio_OpenRuntimeFile(path.c_str(), 0);
    ASSERT_GE(number, 0);
    EXPECT_EQ(_write(number, "zz", 2), -1);
    _close(number);
    EXPECT_EQ(sys_OpenStream(-1, "rb"), nullptr);
}

// ---------------------------------------------------------------------------
// Creating
// ---------------------------------------------------------------------------

TEST_F(FileIo, CreateGoesIntoTheFirstDirectoryTruncatesAndDoesNotShare)
{
    MakeDirs("create");
    SetVar("WTNDIR", (one_ + ";" + two_).c_str());
    // The file exists with contents beforehand, so that an end position of 0 after the create
    // proves it was emptied.
    PutFile(one_ + "new.dat", "old contents");
    i16 slot = fio_Create("new.dat");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(fio_Seek(slot, 0, 2), 0);  // truncated
    EXPECT_EQ(FileText(one_ + "new.dat"), "<missing>");  // not shared while open
    EXPECT_FALSE(Exists(two_ + "new.dat"));
    EXPECT_FALSE(Exists(here_ + "new.dat"));
    EXPECT_EQ(fio_Write(slot, "fresh", 5), 5);
    // The full path leads straight to the file. Asking for shared access does not help: the
    // created file is held without sharing, so the second open fails.
    EXPECT_EQ(fio_Open((one_ + "new.dat").c_str(), FIO_SHARE), -1);
    fio_Close(slot);
    EXPECT_EQ(FileText(one_ + "new.dat"), "fresh");

    // A path as given; a name too long for a path is refused.
    SetVar("WTNDIR", nullptr);
    slot = fio_Create("plain.dat");
    ASSERT_GE(slot, 0);
    fio_Close(slot);
    EXPECT_TRUE(Exists(here_ + "plain.dat"));
    EXPECT_EQ(fio_Create(std::string(300, 'n').c_str()), -1);
}

TEST_F(FileIo, CreateNeverFallsThroughToALaterDirectory)
{
    MakeDirs("createlong");
    // 263 characters cannot fit in a path. fio_Create takes a single step along the list and gives
    // up when it fails, whereas the open functions would skip this element and go on to the second
    // directory.
    std::string too_long = "C:\\" + std::string(260, 'd');
    SetVar("WTNDIR", (too_long + ";" + two_).c_str());
    EXPECT_EQ(fio_Create("made.dat"), -1);
    EXPECT_FALSE(Exists(two_ + "made.dat"));
    EXPECT_FALSE(Exists(here_ + "made.dat"));
}

// ---------------------------------------------------------------------------
// The slot table
// ---------------------------------------------------------------------------

TEST_F(FileIo, TwentySlotsThenMinusOneAndAFreedSlotIsReused)
{
    MakeDirs("slots");
    std::string path = here_ + "f.dat";
    PutFile(path, "f");
    fio_GetDirList("f.dat");  // any settings file the lookup opens takes its slot now
    std::vector<i16> free_slots;
    for (i16 i = 0; i < FIO_SLOTS; ++i)
        if (SlotIsFree(i)) free_slots.push_back(i);
    // One slot would be enough to fill the table, but the second part frees a slot from the middle
    // and wants others around it.
    ASSERT_GE(free_slots.size(), 2u);
    std::vector<i16> got;
    // Flag 4 lets the same file be opened again and again and also spares the ?NLK lookup, and the
    // full path spares the ?DIR lookup. So no settings file can take one of the counted slots
    // during the loop.
    for (size_t i = 0; i < free_slots.size(); ++i) got.push_back(fio_Open(path.c_str(), FIO_SHARE));
    EXPECT_EQ(got, free_slots);  // first free slot first
    EXPECT_EQ(fio_Open(path.c_str(), FIO_SHARE), -1);
    // A full table refuses before the file is touched.
    EXPECT_EQ(fio_Create((here_ + "never.dat").c_str()), -1);
    // Creating would have made the file at once, so its absence shows that the slot check came
    // first.
    EXPECT_FALSE(Exists(here_ + "never.dat"));
    i32 number = fio_OpenRuntimeFile(path.c_str(), FIO_SHARE);  // runtime files take no slot
    EXPECT_GE(number, 0);
    if (number >= 0) _close(number);

    i16 middle = free_slots[free_slots.size() / 2];
    EXPECT_EQ(fio_Close(middle), 0);
    EXPECT_TRUE(SlotIsFree(middle));
    // All other slots are still taken, so the freed number is the only right answer.
    EXPECT_EQ(fio_Open(path.c_str(), FIO_SHARE), middle);
}

// The first lookup of a setting opens the settings file, which takes a slot
// of its own; an open or create whose lookup does that must not hand out
// the same slot, nor overwrite the settings file's handle.
struct SettingsFirstCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    i16 (*open)(const char* path);
};

TEST_F(FileIo, SettingsFileOpenedDuringAnOpenKeepsItsOwnSlot)
{
    MakeDirs("cfgslot");
    PutFile(here_ + "data.dat", "data");
    const SettingsFirstCase cases[] = {
        {"open read-only (looks up ?NLK and ?DIR)", [](const char* p) { return fio_Open(p, 0); }},
        {"create (looks up ?DIR)", [](const char* p) { return fio_Create(p); }},
    };
    for (const SettingsFirstCase& c : cases) {
        SCOPED_TRACE(c.what);
        PutFile(here_ + "WTNMYOWN.CFG", "WTNXYZ=1\r\n");
        // Closed so that the next lookup has to open the settings file again, in the middle of the
        // call under test.
        cfg_CloseSettingsFile();
        std::vector<bool> was_free;
        for (i16 i = 0; i < FIO_SLOTS; ++i) was_free.push_back(SlotIsFree(i));
        // The name must be bare: with a directory in it ?DIR would not be looked up, and a create
        // would then open no settings file.
        i16 slot = c.open("data.dat");
        ASSERT_GE(slot, 0);
        i16 settings = cfg_OpenSettingsFile();  // already open: answers its slot
        ASSERT_GE(settings, 0);
        EXPECT_NE(slot, settings);
        // Different slot numbers alone are not enough; comparing the handles as well shows that
        // neither slot was overwritten with the other's.
        i32 a = 0, b = 0;
        fio_GetOsHandle(&a, slot);
        fio_GetOsHandle(&b, settings);
        EXPECT_NE(a, b);
        fio_Close(slot);
        cfg_CloseSettingsFile();
        DeleteFileA((here_ + "WTNMYOWN.CFG").c_str());
        // With both files closed the table must look as it did before the call, which would reveal
        // a slot taken and lost.
        for (i16 i = 0; i < FIO_SLOTS; ++i) EXPECT_EQ(SlotIsFree(i), (bool)was_free[i]) << i;
    }
    cfg_CloseSettingsFile();
}

TEST_F(FileIo, ReadWriteAndSeekFromEachOrigin)
{
    MakeDirs("rws");
    i16 slot = fio_Create((here_ + "rw.dat").c_str());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(fio_Write(slot, "hello world", 11), 11);
    EXPECT_EQ(fio_Seek(slot, 0, 0), 0);
    char buf[16] = {};
    EXPECT_EQ(fio_Read(slot, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // The read left the position at 5, so one step on from there is 6, the w of "world".
    EXPECT_EQ(fio_Seek(slot, 1, 1), 6);
    EXPECT_EQ(fio_Read(slot, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(fio_Read(slot, buf, 5), 0);  // end of file
    // The file has 11 bytes, and 3 back from the end is 8.
    EXPECT_EQ(fio_Seek(slot, -3, 2), 8);
    EXPECT_EQ(fio_Seek(slot, 3, 7), 3);  // any other origin: from the start
    EXPECT_EQ(fio_Seek(slot, 4, -1), 4);
    EXPECT_EQ(fio_Read(slot, buf, 1), 1);
    EXPECT_EQ(buf[0], 'o');
    // A position before the start of the file is refused by the system, which comes back as -1.
    EXPECT_EQ(fio_Seek(slot, -1, 0), -1);
    EXPECT_EQ(fio_Read(slot, buf, 0), 0);
    i32 h = 0;
    EXPECT_EQ(fio_GetOsHandle(&h, slot), 0);
    EXPECT_NE(h, 0);
    EXPECT_NE(h, -1);
    // Shows that the handle survives the trip through an i32: widened again, it still names the
    // open disk file.
    EXPECT_EQ(GetFileType((HANDLE)(intptr_t)h), (DWORD)FILE_TYPE_DISK);
    fio_Close(slot);
}

TEST_F(FileIo, SlotsThatAreNotOpenAreLeftAlone)
{
    i16 free_slot = -1;
    // Searches from the top down, so the free slot is taken from the end of the table.
    for (i16 i = FIO_SLOTS - 1; i >= 0 && free_slot < 0; --i)
        if (SlotIsFree(i)) free_slot = i;
    ASSERT_GE(free_slot, 0);
    // Takes the numbers just outside the table on both sides, the extremes of i16 and a free slot
    // inside it. All must be refused without using a handle, and only fio_GetOsHandle tells them
    // apart: 0 for the free slot, -1 outside.
    for (i16 slot : {(i16)-1, (i16)FIO_SLOTS, (i16)100, (i16)-32768, (i16)32767, free_slot}) {
        SCOPED_TRACE(slot);
        char buf[8] = "keepme";
        EXPECT_EQ(fio_Read(slot, buf, 4), 0);
        EXPECT_STREQ(buf, "keepme");
        EXPECT_EQ(fio_Write(slot, buf, 4), 0);
        EXPECT_EQ(fio_Seek(slot, 0, 0), -1);
        EXPECT_EQ(fio_Lock(slot), 1);
        EXPECT_EQ(fio_Unlock(slot), 1);
        EXPECT_EQ(fio_Close(slot), 0);
        i32 h = 12345;
        EXPECT_EQ(fio_GetOsHandle(&h, slot), 0);
        EXPECT_EQ(h, slot == free_slot ? 0 : -1);
    }
    EXPECT_TRUE(tk_Boxes().empty());
}

TEST_F(FileIo, WriteFaultShortensOneWrite)
{
    MakeDirs("fault");
    i16 slot = fio_Create((here_ + "w.dat").c_str());
    ASSERT_GE(slot, 0);
    // The second write from now is cut by 3. The first takes the countdown from 2 to 1 and is
    // whole, the second takes it to 0 and writes 10 - 3 = 7 bytes, and the third finds the fault
    // off.
    fio_SetWriteFault(2, 3);
    EXPECT_EQ(fio_Write(slot, "abcdefghij", 10), 10);
    EXPECT_EQ(fio_Write(slot, "abcdefghij", 10), 7);
    EXPECT_EQ(fio_Write(slot, "ABCDEFGHIJ", 10), 10);  // one write only
    EXPECT_EQ(SlotText(slot), "abcdefghijabcdefgABCDEFGHIJ");

    fio_SetWriteFault(1, 0);
    // The slot is checked before the countdown, so this call leaves the fault waiting for the next
    // real write.
    EXPECT_EQ(fio_Write(-1, "x", 1), 0);  // writes to no file do not count
    EXPECT_EQ(fio_Write(slot, "nothing", 7), 0);
    // A shortfall larger than the request means no bytes at all; 7 - 50 must not wrap round to a
    // huge unsigned count.
    fio_SetWriteFault(1, 50);
    EXPECT_EQ(fio_Write(slot, "nothing", 7), 0);
    fio_SetWriteFault(1, 2);
    fio_SetWriteFault(0, 2);  // off again
    EXPECT_EQ(fio_Write(slot, "!", 1), 1);
    // The suppressed writes did not move the file position, so the "!" follows directly after the
    // 27 bytes from before.
    EXPECT_EQ(SlotText(slot), "abcdefghijabcdefgABCDEFGHIJ!");
}

// ---------------------------------------------------------------------------
// Existence
// ---------------------------------------------------------------------------

struct ExistsCase {
    const char* name;  // "@" stands for the folder two\ ("@x" = two\x)
    i16 mode;
    i16 result;
    const char* name_after;  // same notation
};

TEST_F(FileIo, ExistsSearchesForBareNamesAndCopiesThePathBack)
{
    MakeDirs("exists");
    CreateDirectoryA((two_ + "sub").c_str(), nullptr);
    PutFile(two_ + "snd.wav", "w");
    PutFile(two_ + "sub\\deep.wav", "w");
    PutFile(here_ + "local.wav", "w");
    SetVar("WTNDIR", (one_ + ";" + two_).c_str());
    // Only modes -1 and -2 go on to the search path, and only -2 changes the name. Mode -3 behaves
    // like 0: the name is tried as given and nothing else.
    const ExistsCase cases[] = {
        {"snd.wav", 0, -1, "snd.wav"},
        {"snd.wav", -1, 0, "snd.wav"},
        {"snd.wav", -2, 0, "@snd.wav"},
        {"snd.wav", -3, -1, "snd.wav"},
        {"nope.wav", -2, -1, "nope.wav"},
        {"local.wav", -2, 0, "local.wav"},  // found as named first
        {"sub\\deep.wav", -2, -1, "sub\\deep.wav"},  // a path is not searched
        {"@snd.wav", 0, 0, "@snd.wav"},
    };
    auto expand = [&](const char* s) { return s[0] == '@' ? two_ + (s + 1) : std::string(s); };
    for (const ExistsCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        // Must hold MAX_PATH bytes, because mode -2 copies a whole candidate path over the short
        // name.
        char name[MAX_PATH] = {};
        strcpy(name, expand(c.name).c_str());
        EXPECT_EQ(fio_Exists(name, c.mode), c.result);
        EXPECT_EQ(std::string(name), expand(c.name_after));
    }
}

// ---------------------------------------------------------------------------
// Locking
// ---------------------------------------------------------------------------

static const char kLockText[] = "Cannot lock file (error=00033) - please check your system";

// The child part of the two-process test: takes the lock, says so, holds it
// until the parent lets it go (or 20 s pass), then releases it.
TEST(FileLockChild, HoldsTheLockUntilReleased)
{
    // In an ordinary run this test has no parent and no events to open, so it skips itself; its
    // body runs in the process that the lock test starts.
    if (!tk_IsChild()) GTEST_SKIP();
    std::string arg = tk_ChildArg();
    // The argument is the file path, a bar and the common start of the event names. A bar cannot
    // occur in a Windows file name, so the first one is the separator.
    size_t bar = arg.find('|');
    ASSERT_NE(bar, std::string::npos);
    std::string path = arg.substr(0, bar), events = arg.substr(bar + 1);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "_ready").c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (events + "_release").c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(release, nullptr);
    i16 slot = fio_Open(path.c_str(), FIO_READWRITE | FIO_SHARE);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(fio_Lock(slot), 0);
    // Signalled only once the lock is held, so the parent's first attempt is sure to meet it.
    SetEvent(ready);
    DWORD waited = WaitForSingleObject(release, 20000);
    // Unlocks before the wait's result is checked, so the parent gets the range even after a
    // timeout. The timeout then fails this test, and the parent sees that in the exit code.
    EXPECT_EQ(fio_Unlock(slot), 0);
    fio_Close(slot);
    EXPECT_EQ(waited, (DWORD)WAIT_OBJECT_0);
    CloseHandle(ready);
    CloseHandle(release);
}

// Chained in front of the test main's box recorder: the first lock message
// lets the child go.
static BoxHook s_recorder = nullptr;
// Null while no child waits; the hook then only passes the box on to the recorder.
static HANDLE s_releaseChild = nullptr;

static int ReleasingHook(const char* text, const char* caption, unsigned flags)
{
    // Recorded first, so the box is already on the list when the child is released and fio_Lock
    // can return.
    int answer = s_recorder(text, caption, flags);
    if (s_releaseChild != nullptr && strcmp(caption, "File error") == 0) SetEvent(s_releaseChild);
    return answer;
}

// fio_Lock returns only when it gets the range or meets another kind of error, so the test ties
// the child's release to the message box itself. That makes the box certain to appear before the
// lock succeeds.
TEST_F(FileIo, LockWaitsForAnotherProcessAndTellsTheUser)
{
    MakeDirs("lock");
    std::string path = here_ + "shared.pan";
    PutFile(path, std::string(100, 'p'));
    // The process number keeps the event names of two test runs at the same time apart.
    std::string events = "fileio_test_lock_" + std::to_string(GetCurrentProcessId());
    // Both events are manual-reset and stay set once signalled, so it does no harm that `release`
    // is set a second time further down. They must exist before the child starts, which opens them
    // but does not create them.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (events + "_ready").c_str());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (events + "_release").c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(release, nullptr);
    HANDLE child = tk_StartChild("FileLockChild.HoldsTheLockUntilReleased", path + "|" + events);
    ASSERT_NE(child, nullptr);
    // Waiting for the child process as well ends the wait early if it dies before locking; the
    // answer is then that of index 1 and the assertion fails.
    HANDLE either[2] = {ready, child};
    ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 30000), (DWORD)WAIT_OBJECT_0) << "the child did not lock";

    i16 slot = fio_Open(path.c_str(), FIO_READWRITE | FIO_SHARE);
    ASSERT_GE(slot, 0);
    s_releaseChild = release;
    s_recorder = box_SetHook(ReleasingHook);
    // Five failures are followed by a 5 ms wait each; the sixth shows the box, whose hook frees
    // the child. A later attempt then succeeds.
    i16 locked = fio_Lock(slot);
    box_SetHook(s_recorder);
    s_releaseChild = nullptr;
    EXPECT_EQ(locked, 0);
    // At least one, not exactly one: if the child is slow to let go, another round of failures
    // shows another box.
    ASSERT_GE(tk_Boxes().size(), 1u);
    for (const RecordedBox& b : tk_Boxes()) {
        EXPECT_EQ(b.text, kLockText);
        EXPECT_EQ(b.caption, "File error");
        EXPECT_EQ(b.flags & MB_TYPEMASK, (unsigned)MB_OK);
    }

    // Needed if the lock was won without a box: the child would otherwise sit out its 20 seconds.
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(child, 30000), (DWORD)WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(child, &code);
    EXPECT_EQ(code, 0u);
    // Now this process holds the range: another handle cannot take it.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Such locks belong to the handle, not the process, so a second handle is refused even here.
    EXPECT_FALSE(LockFile(other, 0, 0, FIO_LOCK_LENGTH, 0));
    EXPECT_EQ(fio_Unlock(slot), 0);
    EXPECT_TRUE(LockFile(other, 0, 0, FIO_LOCK_LENGTH, 0));
    CloseHandle(other);
    CloseHandle(child);
    CloseHandle(ready);
    CloseHandle(release);
}

// The second fio_Lock is refused by the system because the slot's own handle already holds the
// range. fio_Lock then releases that lock, waits once and takes it anew, far below the failures
// that bring up a box.
TEST_F(FileIo, LockOnTheSlotsOwnLockSucceedsWithoutABox)
{
    MakeDirs("ownlock");
    std::string path = here_ + "own.pan";
    PutFile(path, "own");
    i16 slot = fio_Open(path.c_str(), FIO_READWRITE | FIO_SHARE);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(fio_Lock(slot), 0);
    EXPECT_EQ(fio_Lock(slot), 0);
    EXPECT_TRUE(tk_Boxes().empty());
    EXPECT_EQ(fio_Unlock(slot), 0);
}

TEST_F(FileIo, LockGivesUpAtOnceWhenTheSystemRefusesForAnotherReason)
{
    MakeDirs("badlock");
    std::string path = here_ + "bad.pan";
    PutFile(path, "bad");
    i16 slot = fio_Open(path.c_str(), FIO_READWRITE | FIO_SHARE);
    ASSERT_GE(slot, 0);
    i32 h = 0;
    fio_GetOsHandle(&h, slot);
    // The slot still holds the old number, so it counts as open, but LockFile fails with an
    // invalid-handle error. That is not a lock held elsewhere, so no retry follows.
    ASSERT_TRUE(CloseHandle((HANDLE)(intptr_t)h));  // the slot's handle is gone behind its back
    // The full second is set on purpose: a single retry would already break the 500 ms limit
    // below.
    fio_SetLockRetryDelay(1000);
    DWORD start = GetTickCount();
    EXPECT_EQ(fio_Lock(slot), 1);
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_TRUE(tk_Boxes().empty());
    // Still needed although the handle is gone: fio_Close ignores the failed close and marks the
    // slot free.
    fio_Close(slot);
}

// ---------------------------------------------------------------------------
// Environment and current directory
// ---------------------------------------------------------------------------

TEST_F(FileIo, GetEnvCutsLongValuesAndAnswersNullForUnsetOrEmpty)
{
    SavedVar saved = SaveVar("FIOT_E");
    SetVar("FIOT_E", nullptr);
    EXPECT_EQ(fio_GetEnv("FIOT_E"), nullptr);
    SetVar("FIOT_E", "");
    EXPECT_EQ(fio_GetEnv("FIOT_E"), nullptr);
    // The buffer has 255 bytes: 254 characters and the NUL just fit, and 255 is the first length
    // that takes the second, longer fetch and is cut.
    for (size_t n : {1u, 254u, 255u, 256u, 5000u}) {
        SCOPED_TRACE(n);
        std::string value;
        // A running alphabet rather than one repeated letter, so a value cut or copied at the
        // wrong place would differ.
        for (size_t i = 0; i < n; ++i) value += (char)('a' + i % 26);
        SetVar("FIOT_E", value.c_str());
        const char* got = fio_GetEnv("FIOT_E");
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), value.substr(0, 254));
    }
    EXPECT_EQ(fio_SetEnv("FIOT_E", "set here"), 0);
    char buf[32] = {};
    EXPECT_EQ(GetEnvironmentVariableA("FIOT_E", buf, sizeof buf), 8u);
    EXPECT_STREQ(buf, "set here");
    EXPECT_EQ(fio_SetEnv("FIOT_E", nullptr), 0);
    EXPECT_EQ(GetEnvironmentVariableA("FIOT_E", buf, sizeof buf), 0u);
    EXPECT_EQ(fio_SetEnv("", "x"), 1);
    RestoreVar(saved);
}

TEST_F(FileIo, CurrentDirectoryIsCutToTheBufferAndChangesOnlyWhenItExists)
{
    MakeDirs("curdir");
    // Without a final backslash, because that is how the system reports a directory below the
    // root.
    std::string target = base_ + "one";
    EXPECT_EQ(fio_ChangeDir(target.c_str()), 0);
    char buf[MAX_PATH];
    EXPECT_EQ(fio_GetCurrentDir(buf, sizeof buf), 0);
    EXPECT_STRCASEEQ(buf, target.c_str());
    memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(fio_GetCurrentDir(buf, 4), 0);
    // Four bytes of room give three characters and the NUL; the comparison covers all four, and
    // the next line checks that the fifth was not touched.
    EXPECT_EQ(std::string(buf, 4), target.substr(0, 3) + '\0');
    EXPECT_EQ(buf[4], 'Z');
    EXPECT_EQ(fio_ChangeDir((base_ + "nowhere").c_str()), 1);
    fio_GetCurrentDir(buf, sizeof buf);
    EXPECT_STRCASEEQ(buf, target.c_str());
}

// ---------------------------------------------------------------------------
// Trace hooks
// ---------------------------------------------------------------------------

// Before tracing starts a name is only remembered; the start writes the last
// one, and with file names traced every name goes in as its own line.
TEST_F(FileIo, TraceRemembersNamesUntilTracingStartsThenWritesThem)
{
    MakeDirs("trace");
    // This variable is not in the fixture's list, so the test saves and restores it itself.
    SavedVar dbg = SaveVar("WTNDBG");
    SetVar("WTNDBG", "4");
    api_TraceEndRun();
    ASSERT_EQ(api_TraceMode(), TRACE_NOT_STARTED);
    fio_GetDirList("x.pan");  // any settings file is looked for now, not during the start
    fio_TraceFileName("first.pan");
    // Only one name is remembered, so this one replaces "first.pan", which must not appear in the
    // trace.
    fio_TraceFileName("remembered.pan");
    api_TraceCall(1, nullptr);
    ASSERT_EQ(api_TraceMode(), TRACE_FILES);
    fio_TraceFileName("opened.pan");
    // A name of three letters is also tried with each ending, here QQQSRV, QQQCLI and QQQLOCAL;
    // when none is loaded no line is written.
    fio_TraceModulePath("QQQ");  // not loaded, nor with any ending
    fio_TraceModulePath("kernel32");
    char kernel[MAX_PATH];
    GetModuleFileNameA(GetModuleHandleA("kernel32"), kernel, sizeof kernel);
    api_TraceEndRun();
    RestoreVar(dbg);

    // The remembered name comes before the call that started the trace, and the unknown module
    // leaves no gap between "opened.pan" and the path of kernel32.
    std::string expected = std::string("remembered.pan\r\nfunc=001\r\nopened.pan\r\n") + kernel + "\r\n";
    EXPECT_EQ(FileText(here_ + "WTNDBG.000"), expected);
}
