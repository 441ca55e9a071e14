// The error box and its fatal question, the frame styles of window types,
// the child window services, the debug file and file location through the
// caller's locator.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/fileio.h"
#include "runtime/store/mem.h"
#include "runtime/testkit.h"

// These are the bits shared by the boxes that wu_ErrorBox puts up. The tests compare flags for
// equality, so an added or dropped style bit fails as surely as a wrong button set.
static const unsigned kBoxStyle = MB_ICONEXCLAMATION | MB_TASKMODAL;

// One call of wu_ErrorBox and its record: the two arguments, the strings that must reach the box,
// and the button bits expected beside kBoxStyle.
struct ErrorBoxCase {
    const char* text;
    const char* title;
    const char* shown_text;
    const char* shown_title;
    unsigned buttons;
};

TEST(ErrorBox, ShowsTextsAndButtonsByTheDollarRule)
{
    // A box becomes a Yes/No question when both strings start with a dollar, and then one dollar
    // is cut from each. With a dollar on one side, both strings are shown unchanged, dollar
    // included, with a plain OK button. The "$", "$" row shows that nothing has to follow the
    // dollar.
    const ErrorBoxCase cases[] = {
        {"Cannot open file", "Error", "Cannot open file", "Error", MB_OK},
        {"$Abort?", "$malloc failed", "Abort?", "malloc failed", MB_YESNO},
        {"$Abort?", "malloc failed", "$Abort?", "malloc failed", MB_OK},
        {"Abort?", "$malloc failed", "Abort?", "$malloc failed", MB_OK},
        {"$", "$", "", "", MB_YESNO},
        {"", "", "", "", MB_OK},
    };
    for (const ErrorBoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.title);
        tk_ClearBoxes();
        // No answer is scripted here, so the Yes/No rows rely on the recorder replying something
        // other than Yes by default; Yes would end the test program.
        EXPECT_EQ(wu_ErrorBox(c.text, c.title), 0);
        // This has to be an ASSERT, because the next line takes a reference to element 0.
        ASSERT_EQ(tk_Boxes().size(), 1u);
        const RecordedBox& b = tk_Boxes()[0];
        EXPECT_EQ(b.text, c.shown_text);
        EXPECT_EQ(b.caption, c.shown_title);
        EXPECT_EQ(b.flags, kBoxStyle | c.buttons);
    }
}

TEST(ErrorBox, NoToTheFatalQuestionReturns)
{
    tk_ClearBoxes();
    tk_ScriptAnswers({IDNO});
    EXPECT_EQ(wu_ErrorBox("$Abort?", "$malloc failed"), 0);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    // MB_TYPEMASK keeps just the button bits, so this check leaves icon and modality to the table
    // test.
    EXPECT_EQ(tk_Boxes()[0].flags & MB_TYPEMASK, (unsigned)MB_YESNO);
}

TEST(ErrorBox, NullTextsShowAnEmptyOkBox)
{
    tk_ClearBoxes();
    EXPECT_EQ(wu_ErrorBox(nullptr, nullptr), 0);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "");
    EXPECT_EQ(tk_Boxes()[0].flags, kBoxStyle | MB_OK);
}

// The child prints every box it is shown, with whether memory objects are
// still alive, and answers Yes to a question.
static int PrintingHook(const char* text, const char* caption, unsigned flags)
{
    // A non-null first object from mem_Next means that something is still allocated. The parent
    // test searches for this line literally, so the format here and the strings there must change
    // together.
    printf("box [%s] [%s] %#x objects=%d\n", text, caption, flags, mem_Next(nullptr) != nullptr ? 1 : 0);
    return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

TEST(ErrorBoxChild, AnswersYesToTheFatalQuestion)
{
    // Yes ends the process, so the body may run only in a child started by tk_RunChild; in an
    // ordinary run the test skips itself.
    if (!tk_IsChild()) GTEST_SKIP();
    box_SetHook(PrintingHook);
    // This allocation is what makes the first box report objects=1, so that the later objects=0
    // proves a release took place.
    ASSERT_NE(mem_Alloc(64), nullptr);
    wu_ErrorBox("$Abort?", "$malloc failed");
    // Reached only if the call returns, which the parent takes as a failure when it finds this
    // text in the output.
    printf("error box returned\n");
}

TEST(ErrorBox, YesToTheFatalQuestionEndsTheProgram)
{
    ChildResult r = tk_RunChild("ErrorBoxChild.AnswersYesToTheFatalQuestion", "");
    char question[128];
    // The flags come to 0x30 | 0x2000 | 0x4 = 0x2034, printed with the same %#x as in the hook.
    snprintf(question, sizeof question, "box [Abort?] [malloc failed] %#x objects=1", (unsigned)(kBoxStyle | MB_YESNO));
    size_t asked = r.output.find(question);
    // The end of the run has freed the objects before the program is closed.
    size_t closed = r.output.find("box [Your application will now be closed] [] 0x10 objects=0");
    EXPECT_NE(asked, std::string::npos) << r.output;
    EXPECT_NE(closed, std::string::npos) << r.output;
    // npos is the largest size_t, so this comparison alone would pass with the closing box
    // missing; the two checks above rule that out.
    EXPECT_LT(asked, closed) << r.output;
    EXPECT_EQ(r.output.find("error box returned"), std::string::npos) << r.output;
    EXPECT_NE(r.exit_code, 0u);
    // STILL_ACTIVE (259) is what Windows reports for a process that has not ended, so it must not
    // pass as a real exit code.
    EXPECT_NE(r.exit_code, (DWORD)STILL_ACTIVE);
}

struct StyleCase {
    char letter;
    bool menu;
    bool title;
    u32 style;
};

TEST(WindowStyle, FollowsTheTypeLetter)
{
    // The expected values are spelled as numbers and compared with the SDK macros at the end of
    // the test. Here 0xC00000 for the caption plus 0x80000 for the system menu gives 0xC80000.
    const u32 kCaption = 0xC80000;  // WS_CAPTION | WS_SYSMENU
    const u32 kOverlapped = 0xCF0000;
    const u32 kBorder = 0x800000;
    const StyleCase cases[] = {
        // No letter: menu, then title, then a plain border.
        {0, true, true, kOverlapped},
        {0, true, false, kOverlapped},
        {0, false, true, kCaption},
        {0, false, false, kBorder},
        // Letters ignore menu and title.
        {'p', true, true, kBorder},
        {'t', false, false, kBorder},
        {'d', false, false, kCaption},
        {'o', true, true, kCaption},
        {'f', false, false, kCaption},
        {'n', true, true, 0},
        {'s', false, false, 0},
        {'e', true, false, 0},
        {'v', false, true, 0},
        {'h', false, false, 0},
        // Any other letter, upper case included.
        {'x', false, false, kOverlapped},
        {'P', false, false, kOverlapped},
        {'E', true, true, kOverlapped},
        // A blank letter is no type letter, as in the window list.
        {' ', false, false, WS_BORDER},
        {' ', true, false, kOverlapped},
    };
    for (const StyleCase& c : cases) {
        // The letter is printed as a number because 0 and the blank would be invisible in the
        // trace.
        SCOPED_TRACE(testing::Message() << "letter " << (int)c.letter << " menu " << c.menu
                                        << " title " << c.title);
        EXPECT_EQ(dc_WindowStyleFor(c.letter, c.menu, c.title), c.style);
    }
    EXPECT_EQ(kOverlapped, (u32)WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(kCaption, (u32)(WS_CAPTION | WS_SYSMENU));
}

TEST(WindowStyle, WithoutCurrentWindowIsThePlainBorder)
{
    // The call takes no argument and works from process-wide state, so a test that left a window
    // current before this one would change the result.
    EXPECT_EQ(dc_GetWindowStyle(), (u32)WS_BORDER);
}

// ---------------------------------------------------------------------------
// Child window services
// ---------------------------------------------------------------------------

// The WM_NCACTIVATE messages the test windows received: window and flag.
static std::vector<std::pair<HWND, WPARAM>> s_ncActivations;

static LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    // The message is recorded and still passed on, so the windows keep their default activation
    // behaviour.
    if (message == WM_NCACTIVATE) s_ncActivations.push_back({window, wp});
    return DefWindowProcA(window, message, wp, lp);
}

// A visible top-level parent with a client area of 400 x 300 pixels.
class ChildWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DrawTestWindow";
        // The result is ignored on purpose: the class outlives each test, so registering it again
        // fails while the existing class remains usable.
        RegisterClassA(&wc);
        RECT r = {0, 0, 400, 300};
        // Grows the rectangle by frame and caption, so that the client area, not the whole window,
        // comes to 400 x 300.
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        parent = CreateWindowA("DrawTestWindow", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
        // The expectations use the client size read back here, not the one asked for, since the
        // system has the last word on a window's size.
        GetClientRect(parent, &client);
        // Creating and showing the parent can itself send WM_NCACTIVATE; each test starts from an
        // empty record.
        s_ncActivations.clear();
    }
    void TearDown() override
    {
        // Destroying the parent destroys its children too, so windows made by Child need no
        // cleanup of their own.
        if (parent) DestroyWindow(parent);
    }
    HWND Child(DWORD style, LONG packed_size)
    {
        HWND w = CreateWindowA("DrawTestWindow", "child", WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 80, parent,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        // The size goes into the window's user data, width in the low word and height in the high
        // word: 200 x 100 is 100 * 65536 + 200 = 6553800. Zero means no size.
        SetWindowLongPtrA(w, GWLP_USERDATA, packed_size);
        return w;
    }
    HWND parent = nullptr;
    RECT client = {};
};

// Two independent rules are checked. A packed size with both halves nonzero sets the minimum track
// size, and having a parent sets the maximum from the parent's client area. The result is 1 when
// at least one applies, so a child without a size still answers 1.
TEST_F(ChildWindows, MinMaxFromPackedSizeAndParentClientArea)
{
    HWND top_level = CreateWindowA("DrawTestWindow", "top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(top_level, GWLP_USERDATA, MAKELONG(150, 90));
    struct Case {
        const char* what;
        HWND window;
        i16 result;
        bool min_set;
        bool max_set;
        POINT min;
    } cases[] = {
        {"child 200 x 100", Child(0, MAKELONG(200, 100)), 1, true, true, {200, 100}},
        {"child without size", Child(0, 0), 1, false, true, {}},
        {"child with no height", Child(0, MAKELONG(200, 0)), 1, false, true, {}},
        {"top level 150 x 90", top_level, 1, true, false, {150, 90}},
    };
    // With an empty client area the maximum checks below would compare against zeros and prove
    // little.
    ASSERT_GT(client.right, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MINMAXINFO info;
        // The fill pattern makes an unwritten field recognisable; the copy taken next is the
        // reference for fields that must stay as they were.
        memset(&info, 0x7E, sizeof info);
        MINMAXINFO untouched = info;
        EXPECT_EQ(wu_GetParentClientRect(c.window, &info), c.result);
        if (c.min_set) {
            EXPECT_EQ(info.ptMinTrackSize.x, c.min.x);
            EXPECT_EQ(info.ptMinTrackSize.y, c.min.y);
        } else {
            EXPECT_EQ(memcmp(&info.ptMinTrackSize, &untouched.ptMinTrackSize, sizeof(POINT)), 0);
        }
        if (c.max_set) {
            EXPECT_EQ(info.ptMaxSize.x, client.right);
            EXPECT_EQ(info.ptMaxSize.y, client.bottom);
            EXPECT_EQ(info.ptMaxPosition.x, 0);
            EXPECT_EQ(info.ptMaxPosition.y, 0);
            EXPECT_EQ(info.ptMaxTrackSize.x, client.right);
            EXPECT_EQ(info.ptMaxTrackSize.y, client.bottom);
        } else {
            EXPECT_EQ(memcmp(&info.ptMaxSize, &untouched.ptMaxSize, sizeof(POINT)), 0);
            EXPECT_EQ(memcmp(&info.ptMaxTrackSize, &untouched.ptMaxTrackSize, sizeof(POINT)), 0);
        }
    }
    HWND plain = CreateWindowA("DrawTestWindow", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    MINMAXINFO info;
    memset(&info, 0x7E, sizeof info);
    // A top-level window without a packed size meets neither rule, so the answer is 0 and the
    // structure keeps its fill bytes.
    EXPECT_EQ(wu_GetParentClientRect(plain, &info), 0);
    EXPECT_EQ(info.ptMinTrackSize.x, 0x7E7E7E7E);
    EXPECT_EQ(wu_GetParentClientRect(plain, nullptr), 0);
    DestroyWindow(plain);
    DestroyWindow(top_level);
}

TEST_F(ChildWindows, RaisingAChildDeactivatesTheTopOne)
{
    HWND a = Child(WS_CAPTION, 0);
    HWND b = Child(WS_CAPTION, 0);
    BringWindowToTop(a);
    ASSERT_EQ(GetTopWindow(parent), a);
    // Creating the children and raising a may have sent activations already; only those caused by
    // the calls below may count.
    s_ncActivations.clear();

    // A target that is not the window itself changes nothing.
    EXPECT_EQ(wu_RaiseChildWindow(b, a), 0);
    EXPECT_TRUE(s_ncActivations.empty());
    EXPECT_EQ(GetTopWindow(parent), a);

    EXPECT_EQ(wu_RaiseChildWindow(b, b), 0);
    ASSERT_EQ(s_ncActivations.size(), 2u);
    // The order matters as well: the old top child loses its active caption before the raised one
    // gains it.
    EXPECT_EQ(s_ncActivations[0], std::make_pair(a, (WPARAM)FALSE));
    EXPECT_EQ(s_ncActivations[1], std::make_pair(b, (WPARAM)TRUE));
    EXPECT_EQ(GetTopWindow(parent), b);

    // The top child itself is not deactivated; neither is one without caption.
    s_ncActivations.clear();
    // b is on top here and is also the window passed as the exception, so no message goes out.
    EXPECT_EQ(wu_DeactivateTopChild(parent, b), 0);
    HWND plain = Child(0, 0);
    BringWindowToTop(plain);
    EXPECT_EQ(wu_DeactivateTopChild(parent, a), 0);
    // Raising a window without a caption must not send an activation to it either.
    EXPECT_EQ(wu_BringToTopActive(plain), 0);
    EXPECT_TRUE(s_ncActivations.empty());
    EXPECT_EQ(wu_DeactivateTopChild(nullptr, a), 0);
}

// ---------------------------------------------------------------------------
// Debug file
// ---------------------------------------------------------------------------

static std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps the bytes as written, and a missing file reads as an empty string, so the
    // comparison fails visibly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

static bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(DebugFile, AppendsAlongTheSearchPath)
{
    std::string dir = tk_TempDir("debugfile");
    SetEnvironmentVariableA("WTNDIR", dir.c_str());
    // 150000 bytes do not fit a 16-bit length. The repeating alphabet exposes lost or repeated
    // blocks: 65536 % 26 is 16, so a slip of 64 KB shifts the letters by 16.
    std::string large(150000, 'x');
    for (size_t i = 0; i < large.size(); ++i) large[i] = (char)('a' + i % 26);
    EXPECT_EQ(dc_AppendDebugFile("first", 5), 0);
    EXPECT_EQ(dc_AppendDebugFile(large.data(), (i32)large.size()), 0);
    EXPECT_EQ(dc_AppendDebugFile("last", 4), 0);
    // The length decides, not the text: with 0 nothing of "none" may appear in the file.
    EXPECT_EQ(dc_AppendDebugFile("none", 0), 0);
    SetEnvironmentVariableA("WTNDIR", nullptr);
    EXPECT_EQ(ReadWhole(dir + "kdl.dbg"), "first" + large + "last");
}

static std::string TempFallback()
{
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    return std::string(tmp) + "kdl.dbg";
}

TEST(DebugFileChild, NowhereToWrite)
{
    // The fallback lasts for the rest of the process, so it is provoked in a child, where it
    // cannot redirect the other debug file test.
    if (!tk_IsChild()) GTEST_SKIP();
    SetEnvironmentVariableA("WTNDIR", tk_ChildArg().c_str());
    EXPECT_EQ(dc_AppendDebugFile("first ", 6), 0);
    // The temp folder stays the place even when the search path could serve.
    SetEnvironmentVariableA("WTNDIR", nullptr);
    EXPECT_EQ(dc_AppendDebugFile("second", 6), 0);
}

TEST(DebugFile, FallsBackToTheTempFolder)
{
    std::string fallback = TempFallback();
    // The debug file is appended to, so a leftover from an earlier run would spoil the exact
    // comparison.
    DeleteFileA(fallback.c_str());
    std::string missing = tk_TempDir("nowhere") + "missing\\";
    ChildResult r = tk_RunChild("DebugFileChild.NowhereToWrite", missing);
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    EXPECT_EQ(ReadWhole(fallback), "first second");
    // The missing folder must not be created as a side effect of trying to write there.
    EXPECT_FALSE(FileExists(missing));
    DeleteFileA(fallback.c_str());
}

// ---------------------------------------------------------------------------
// File location through the caller's locator
// ---------------------------------------------------------------------------

static int s_locatorCalls = 0;
static std::string s_source;  // the file the copying locator provides

// Copies the source file to the name asked for; answers 1 for panels.
static i32 __cdecl CopyingLocator(char* name, i32 mode)
{
    ++s_locatorCalls;
    if (mode == 'p') return 1;
    // The answer is 0 although the file is now there. UselessLocator answers the same, so for
    // files success shows in the second attempt to open, not in this value.
    CopyFileA(s_source.c_str(), name, FALSE);
    return 0;
}

// Provides nothing and says no to panels.
static i32 __cdecl UselessLocator(char*, i32)
{
    ++s_locatorCalls;
    return 0;
}

// Points the name at the source file instead.
static i32 __cdecl RenamingLocator(char* name, i32)
{
    ++s_locatorCalls;
    // The name is overwritten in place, so the caller's buffer must have room for a longer path;
    // the tests pass MAX_PATH bytes.
    strcpy(name, s_source.c_str());
    return 0;
}

// Gives the locator a writable copy of the path. A name changed by the locator is lost here, so
// the renaming case calls wu_OpenLocatedFile itself.
static i16 OpenLocated(const std::string& path, i16 mode)
{
    char name[MAX_PATH];
    strcpy(name, path.c_str());
    return wu_OpenLocatedFile(name, mode);
}

static std::string ReadSlot(i16 slot)
{
    char buffer[64] = {};
    // Reads at most 64 bytes, enough for the short test files, and closes the slot so that the
    // caller need not.
    u16 n = fio_Read(slot, buffer, sizeof buffer);
    fio_Close(slot);
    return std::string(buffer, n);
}

TEST(LocatorChild, Registration)
{
    // A null registration does not remove a stored locator, so the unregistered state is tested in
    // a fresh process.
    if (!tk_IsChild()) GTEST_SKIP();
    std::string dir = tk_ChildArg();
    s_source = dir + "source.txt";
    std::ofstream(s_source, std::ios::binary) << "located";

    // Nothing registered: a missing file fails at once, both questions say no.
    EXPECT_EQ(OpenLocated(dir + "missing1.txt", 0), -1);
    EXPECT_EQ(OpenLocated(dir + "missing1.txt", -1), -1);
    EXPECT_EQ(OpenLocated(dir + "missing1.txt", -98), -1);
    EXPECT_EQ(OpenLocated("PANEL", -99), -1);

    // Code 126 with a null address: registered, but no locator is stored.
    u8 block[6] = {0, 0, 0, 0, 0x5A, 0x5A};
    i16 code = 126;
    EXPECT_EQ(api_Dispatch(&code, block), 0);
    const u8 untouched[6] = {0, 0, 0, 0, 0x5A, 0x5A};
    // The four address bytes and the two marker bytes behind them must all come back unchanged.
    EXPECT_EQ(memcmp(block, untouched, sizeof block), 0);
    EXPECT_EQ(OpenLocated(dir + "missing1.txt", -98), 0);
    // Mode -98 now answers yes, but the panel question needs an actual locator to ask and still
    // fails.
    EXPECT_EQ(OpenLocated("PANEL", -99), -1);
    EXPECT_EQ(OpenLocated(dir + "missing1.txt", 0), -1);
}

TEST(Locator, RegistrationWithoutALocator)
{
    ChildResult r = tk_RunChild("LocatorChild.Registration", tk_TempDir("registration"));
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    // A skipped test also exits with 0; the OK line proves that the child really ran the body.
    EXPECT_NE(r.output.find("[       OK ] LocatorChild.Registration"), std::string::npos) << r.output;
}

TEST(Locator, AsksTheLocatorOnceAndTriesAgain)
{
    std::string dir = tk_TempDir("locator");
    s_source = dir + "source.txt";
    std::ofstream(s_source, std::ios::binary) << "located";

    // Code 126 registers through the block's address; the block keeps it.
    u8 block[4];
    // The block holds the address in four bytes, so the cast keeps the whole pointer only in a
    // 32-bit build.
    wr_u32(block, (u32)(uintptr_t)&CopyingLocator);
    u8 copy[4];
    memcpy(copy, block, 4);
    i16 code = 126;
    EXPECT_EQ(api_Dispatch(&code, block), 0);
    EXPECT_EQ(memcmp(block, copy, 4), 0);

    s_locatorCalls = 0;
    i16 slot = OpenLocated(dir + "opened.txt", 0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ReadSlot(slot), "located");
    EXPECT_EQ(s_locatorCalls, 1);

    // A file that exists needs no locator.
    slot = OpenLocated(dir + "opened.txt", 0);
    ASSERT_GE(slot, 0);
    fio_Close(slot);
    EXPECT_EQ(s_locatorCalls, 1);

    // Mode -3 also goes through the locator but answers 0 instead of an open slot, so there is
    // nothing to close.
    EXPECT_EQ(OpenLocated(dir + "tested.txt", -3), 0);
    EXPECT_TRUE(FileExists(dir + "tested.txt"));
    EXPECT_EQ(s_locatorCalls, 2);
    // The locator's 1 for a panel turns into 0 here, and its 0 into -1 further down.
    EXPECT_EQ(OpenLocated("PANEL", -99), 0);
    EXPECT_EQ(s_locatorCalls, 3);

    // A null registration keeps the locator.
    EXPECT_EQ(wu_SetFileLocator(nullptr), 0);
    EXPECT_EQ(OpenLocated(dir + "x", -98), 0);
    s_locatorCalls = 0;
    slot = OpenLocated(dir + "again.txt", 0);
    ASSERT_GE(slot, 0);
    fio_Close(slot);
    EXPECT_EQ(s_locatorCalls, 1);

    // A locator that provides nothing is asked once; the request fails.
    wu_SetFileLocator(UselessLocator);
    s_locatorCalls = 0;
    EXPECT_EQ(OpenLocated(dir + "never.txt", 0), -1);
    EXPECT_EQ(OpenLocated(dir + "never.txt", -3), -1);
    EXPECT_EQ(OpenLocated("PANEL", -99), -1);
    // Three requests make three calls: a failed second attempt does not ask the locator again.
    EXPECT_EQ(s_locatorCalls, 3);

    // The retry uses the name as the locator left it.
    wu_SetFileLocator(RenamingLocator);
    s_locatorCalls = 0;
    char name[MAX_PATH];
    strcpy(name, (dir + "elsewhere.txt").c_str());
    slot = wu_OpenLocatedFile(name, 0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ReadSlot(slot), "located");
    // The new name is also visible to the caller, whose buffer now holds the path that was really
    // opened.
    EXPECT_EQ(std::string(name), s_source);
    EXPECT_EQ(s_locatorCalls, 1);
    EXPECT_EQ(wu_OpenLocatedFile(nullptr, 0), -1);
}
