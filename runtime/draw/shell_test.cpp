// Shell services: documents opened through their association, programs
// started and waited for, the tray icon of panel windows and its clicks.
// The program started is the helper shell_child.exe beside this test.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/draw/dialog_testkit.h"
#include "runtime/draw/draw.h"
#include "runtime/testkit.h"
#include "runtime/windows/window_testkit.h"

namespace {

// Swaps the file name of the running test for the helper's and keeps the folder with its last
// backslash. For example, C:\t\shell_test.exe gives C:\t\shell_child.exe.
std::string ChildPath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of('\\') + 1) + "shell_child.exe";
}

// Builds the block that the wu_ calls read: two bytes left zero, a 16-bit length at offset 2 and
// the text from offset 4 without a closing zero. "x" gives 5 bytes with length 1.
std::vector<u8> TextBlock(const std::string& text)
{
    std::vector<u8> b(4 + text.size(), 0);
    wr_i16(&b[2], (i16)text.size());
    memcpy(&b[4], text.data(), text.size());
    return b;
}

std::string ReadText(const std::string& path)
{
    std::vector<unsigned char> bytes = tk_ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The helper's mark file and its delay, passed through the environment.
class Shell : public ::testing::Test {
protected:
    std::string dir, mark;
    void SetUp() override
    {
        dir = tk_TempDir("shell");
        mark = dir + "mark.txt";
        // A mark file left by an earlier run would look like proof that the helper ran.
        DeleteFileA(mark.c_str());
        // A child process inherits the environment as it stands when it starts, so both variables
        // must be set before a test opens anything.
        SetEnvironmentVariableA("SHELL_CHILD_MARK", mark.c_str());
        SetEnvironmentVariableA("SHELL_CHILD_MS", "0");
    }
    void TearDown() override
    {
        // A null value removes the variable, so programs started later do not inherit it.
        SetEnvironmentVariableA("SHELL_CHILD_MARK", nullptr);
        SetEnvironmentVariableA("SHELL_CHILD_MS", nullptr);
    }
};

// Registers the helper as the "open" handler of the ".vx3shell" documents.
struct Association {
    Association()
    {
        HKEY k = nullptr;
        RegCreateKeyExA(HKEY_CLASSES_ROOT, ".vx3shell", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
        // The unnamed value of the extension key names the document class. 13 is the 12 characters
        // of the name plus the closing zero, which REG_SZ data includes.
        RegSetValueExA(k, nullptr, 0, REG_SZ, (const BYTE*)"vx3shell.doc", 13);
        RegCloseKey(k);
        // The quotes keep a path with blanks in one piece. The shell puts the document's path in
        // place of %1, so the helper gets it as its first argument.
        std::string command = "\"" + ChildPath() + "\" \"%1\"";
        RegCreateKeyExA(HKEY_CLASSES_ROOT, "vx3shell.doc\\shell\\open\\command", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr);
        RegSetValueExA(k, nullptr, 0, REG_SZ, (const BYTE*)command.c_str(), (DWORD)command.size() + 1);
        RegCloseKey(k);
    }
    ~Association()
    {
        // RegDeleteKeyA fails on a key that still has subkeys, so the deepest key goes first.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "vx3shell.doc\\shell\\open\\command");
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "vx3shell.doc\\shell\\open");
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "vx3shell.doc\\shell");
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "vx3shell.doc");
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ".vx3shell");
    }
};

TEST_F(Shell, DocumentOpensThroughItsAssociation)
{
    Association association;
    std::string doc = dir + "letter.vx3shell";
    tk_WriteFile(doc, {'h', 'i'});
    // Blanks before and after the option and behind the name must all be dropped. The -w makes the
    // call return after the helper has ended, so the mark file can be read at once without
    // polling.
    std::vector<u8> b = TextBlock("  -w  " + doc + "   ");
    EXPECT_EQ(wu_OpenDocument(b.data()), 0);
    EXPECT_EQ(ReadText(mark), "opened:" + doc);
}

// A window of the test thread that counts the messages it gets.
struct Counter {
    // Static because the window procedure is a plain callback without a Counter object.
    static inline int got = 0;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == WM_APP) ++got;
        return DefWindowProcA(w, m, wp, lp);
    }
    HWND window = nullptr;
    Counter()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ShellCounter";
        RegisterClassA(&wc);
        window = CreateWindowA("ShellCounter", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        got = 0;
    }
    ~Counter() { DestroyWindow(window); }
};

TEST_F(Shell, WaitedProgramKeepsMessagesFlowingAndTheQuitComesBack)
{
    // Keeps the helper running long enough for the queued messages to be handled while
    // wu_OpenDocument waits.
    SetEnvironmentVariableA("SHELL_CHILD_MS", "600");
    Counter counter;
    std::vector<u8> b = TextBlock("-w " + ChildPath());
    // A first run lets the shell make what it keeps; the second must give
    // back every handle it took.
    ASSERT_EQ(wu_OpenDocument(b.data()), 0);
    // Removes the first run's mark, so the check below proves that the second run wrote it.
    DeleteFileA(mark.c_str());
    DWORD handles_before = 0, handles_after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles_before);
    // Both arrive while the program runs: the first is dispatched, the quit
    // is kept for the caller's own loop.
    PostMessageA(counter.window, WM_APP, 0, 0);
    // PeekMessageA reports a quit after the other posted messages, so WM_APP is dispatched first.
    // wu_OpenDocument takes the quit out of the queue, keeps its code 7 and posts it again once
    // the wait is over.
    PostQuitMessage(7);
    DWORD start = GetTickCount();
    EXPECT_EQ(wu_OpenDocument(b.data()), 0);
    // The limit is 100 ms below the helper's delay to allow for the coarse tick count. Unsigned
    // subtraction stays right when the count wraps.
    EXPECT_GE(GetTickCount() - start, 500u);
    EXPECT_EQ(ReadText(mark), "opened:");
    EXPECT_EQ(Counter::got, 1);
    MSG m = {};
    // Also takes the quit out of this thread's queue, where it would end the message loop of a
    // later test.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    GetProcessHandleCount(GetCurrentProcess(), &handles_after);
    EXPECT_EQ(handles_after, handles_before);
}

TEST_F(Shell, RequestsThatOpenNothing)
{
    // A request without a name counts as done and gives 0; a name the shell cannot open gives 1.
    const struct {
        const char* name;
        std::string text;
        i16 result;
    } cases[] = {
        {"only blanks", "     ", 0},
        {"only an option", " -w ", 0},
        {"a file that does not exist", "-w " + dir + "missing.vx3none", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> b = TextBlock(c.text);
        EXPECT_EQ(wu_OpenDocument(b.data()), c.result);
    }
    // A length that is negative reads no text.
    std::vector<u8> b = TextBlock("x");
    // The length is tested before the text is looked at, so the "x" behind it must not be taken as
    // a name.
    wr_i16(&b[2], -5);
    EXPECT_EQ(wu_OpenDocument(b.data()), 0);
    // SetUp deleted the mark, so its absence shows that no request started the helper.
    EXPECT_EQ(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Shell, RunProgramStartsTheCommandLine)
{
    EXPECT_EQ(dc_RunProgram(("\"" + ChildPath() + "\" argument").c_str()), 0);
    // dc_RunProgram does not wait for the program, so the test polls for up to 100 x 50 ms = 5
    // seconds. The helper creates the file before it writes, so empty text means "not yet".
    for (int i = 0; i < 100 && ReadText(mark).empty(); ++i) Sleep(50);
    EXPECT_EQ(ReadText(mark), "opened:argument");
    EXPECT_EQ(dc_RunProgram((dir + "missing.exe").c_str()), 1);
    // Refused before WinExec is called.
    EXPECT_EQ(dc_RunProgram(""), 1);
}

// ---------------------------------------------------------------------------
// Tray icon

// Whether the shell still has an icon of the window: modifying one it does
// not have fails.
bool TrayHasIcon(HWND window)
{
    NOTIFYICONDATAA data = {};
    // Size 88 and id 1 must match what shell.cpp uses, because the shell knows an icon by its
    // window and id. A successful probe also changes the icon's tip to "probe".
    data.cbSize = 88;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    strcpy(data.szTip, "probe");
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

class TrayIcon : public wtk::FieldControls {};

TEST_F(TrayIcon, IconIsAddedChangedAndRemoved)
{
    HWND panel = Panel();
    std::vector<u8> tip = TextBlock("First tip   ");
    EXPECT_EQ(wu_SetTrayIcon(tip.data()), 0);
    EXPECT_EQ(wu_TrayIconWindow(), panel);
    EXPECT_TRUE(TrayHasIcon(panel));
    std::vector<u8> second = TextBlock("Second tip");
    // The icon is there already, so NIM_ADD fails and the tip is changed through NIM_MODIFY.
    EXPECT_EQ(wu_SetTrayIcon(second.data()), 0);
    EXPECT_EQ(wu_TrayIconWindow(), panel);
    // A text that starts with a zero byte asks for removal, even though its length is 1.
    std::vector<u8> empty = TextBlock(std::string(1, '\0'));
    EXPECT_EQ(wu_SetTrayIcon(empty.data()), 0);
    EXPECT_EQ(wu_TrayIconWindow(), nullptr);
    EXPECT_FALSE(TrayHasIcon(panel));
}

TEST_F(TrayIcon, OneIconAtATimeAndNoneOutlivesItsWindowOrTheRun)
{
    HWND first = Panel();
    std::vector<u8> tip = TextBlock("First");
    ASSERT_EQ(wu_SetTrayIcon(tip.data()), 0);
    i16 other = Open("BBB", 20, 5, 5);
    ASSERT_NE(other, 0);
    HWND second = win_CurrentHwnd();
    ASSERT_NE(second, first);
    std::vector<u8> tip2 = TextBlock("Second");
    ASSERT_EQ(wu_SetTrayIcon(tip2.data()), 0);
    // Setting an icon for another window first deletes the one in place.
    EXPECT_FALSE(TrayHasIcon(first));
    EXPECT_TRUE(TrayHasIcon(second));

    // Closing the window takes its icon away.
    std::vector<u8> close(2 + 8, 0);
    // The window name fills its 8 characters with blanks and starts at offset 2 of the call's
    // block.
    memcpy(&close[2], "BBB     ", 8);
    EXPECT_EQ(api_Call(12, close.data()), 0);
    EXPECT_EQ(wu_TrayIconWindow(), nullptr);
    EXPECT_FALSE(TrayHasIcon(second));

    // The end of the run takes the remaining one away.
    ASSERT_EQ(wl_FindByName(ptk::N8("AAA").c_str()) != 0, true);
    // wu_SetTrayIcon takes its window from win_CurrentHwnd, so that handle must follow the
    // selection to AAA now that BBB is closed.
    win_SyncCurrentHwnd();
    ASSERT_EQ(wu_SetTrayIcon(tip.data()), 0);
    EndRun();
    EXPECT_EQ(wu_TrayIconWindow(), nullptr);
    EXPECT_FALSE(TrayHasIcon(first));
}

TEST_F(TrayIcon, ClicksBecomeTheTrayEvent)
{
    HWND panel = Panel();
    const struct {
        LPARAM mouse;
        bool posted;
        i16 value;
    } cases[] = {{WM_LBUTTONUP, true, -10}, {WM_RBUTTONUP, true, -11}, {WM_MOUSEMOVE, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mouse);
        evt_SetEventValue(0);
        MSG m;
        // Empties the queue of older WM_USER messages, so one found below was posted by this case.
        while (PeekMessageA(&m, panel, WM_USER, WM_USER, PM_REMOVE)) {
        }
        EXPECT_EQ(wu_OnTrayIconMouse(panel, 1, c.mouse), 0);
        EXPECT_EQ(evt_EventValue(), c.value);
        bool posted = PeekMessageA(&m, panel, WM_USER, WM_USER, PM_REMOVE) != FALSE;
        EXPECT_EQ(posted, c.posted);
        if (posted) {
            // The message carries the fixed pair 4 and -30; which button was clicked travels
            // separately as the event value. A mouse move returns before either is set.
            EXPECT_EQ(m.wParam, 4u);
            EXPECT_EQ(m.lParam, -30);
        }
    }
}

// Posts the shell's callback message of a tray icon click to `window` once a
// conversation waits, as the notification area does.
class TrayClicker {
public:
    TrayClicker(HWND window, LPARAM mouse) : window_(window), mouse_(mouse)
    {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~TrayClicker()
    {
        // The thread uses this object, so it must end before the members go away.
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        TrayClicker* c = static_cast<TrayClicker*>(self);
        // Waits at most 500 x 10 ms = 5 seconds for the conversation and then posts the click in
        // either case. The further 50 ms let the conversation reach its wait.
        for (int k = 0; k < 500 && !evt_ConversationRunning(); ++k) Sleep(10);
        Sleep(50);
        // The same message that wu_SetTrayIcon registers as the icon's callback: WM_USER + 1 with
        // the icon id in wParam and the mouse message in lParam.
        PostMessageA(c->window_, WM_USER + 1, 1, c->mouse_);
        return 0;
    }
    HWND window_;
    LPARAM mouse_;
    HANDLE thread_;
};

TEST_F(TrayIcon, ClickOnTheIconEndsTheConversationWithTheTrayEvent)
{
    ASSERT_EQ(dtk::PutPanel("TRAY", 0, ""), 0);
    ASSERT_EQ(dtk::PutEntry(1, "NAME"), 0);
    const struct {
        LPARAM mouse;
        i16 value;
    } cases[] = {{WM_LBUTTONUP, -10}, {WM_RBUTTONUP, -11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The panel's window is opened first, and the icon added for it.
        dtk::ConverseCall open("TRAY");
        // Lets Run return without waiting for input, so the icon can be added before the
        // conversation that the click ends.
        open.NoWait(true);
        ASSERT_EQ(open.Run(), 0);
        std::vector<u8> tip = TextBlock("Waiting");
        ASSERT_EQ(api_Call(141, tip.data()), 0);
        HWND window = wu_TrayIconWindow();
        ASSERT_NE(window, nullptr);

        dtk::ConverseCall call("TRAY");
        {
            // Must exist before Run, which blocks this thread until the click arrives. The end of
            // the block joins the clicking thread before the results are read.
            TrayClicker click(window, c.mouse);
            EXPECT_EQ(call.Run(), 0);
        }
        EXPECT_EQ(call.Key(), -30);
        EXPECT_EQ(call.Detail(), c.value);
    }
    std::vector<u8> none = TextBlock(std::string(1, '\0'));
    EXPECT_EQ(api_Call(141, none.data()), 0);
}

}  // namespace
