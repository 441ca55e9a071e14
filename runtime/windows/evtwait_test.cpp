// The converse event wait on real windows: the wait letters and their
// time-outs, poll waits, the result made of the event slots, the keys and
// commands that end a wait, a WM_QUIT that arrives meanwhile, the routing of
// keyboard messages from field controls to the panel window, the redirect
// flag, and the end of the run.
#include "runtime/windows/evtwait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/prog.h"
#include "runtime/store/settings.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

using namespace ptk;

namespace {

void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

std::string Key(const char* key) { return std::string(prg_GetPrefix()) + key; }

// Takes a pending WM_QUIT off the queue: its exit code, or -1 when none.
int TakeQuit()
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
    return (int)msg.wParam;
}

// A window class whose windows note the last key message they were given.
struct Noted {
    HWND window;
    UINT message;
    WPARAM key;
};
Noted g_noted;

LRESULT CALLBACK NotingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN) {
        g_noted = {window, message, wparam};
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

const char* NotingClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = NotingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "EvtWaitNoting";
        registered = RegisterClassA(&wc) != 0;
    }
    return "EvtWaitNoting";
}

// A window class whose windows destroy the window named in lParam when
// they are sent WM_APP: a window that goes away in the middle of a wait.
LRESULT CALLBACK DestroyingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_APP) {
        DestroyWindow((HWND)lparam);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

const char* DestroyingClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DestroyingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "EvtWaitDestroying";
        registered = RegisterClassA(&wc) != 0;
    }
    return "EvtWaitDestroying";
}

i16 s_hookCalls = 0;
u8 s_flagInHook = 0xFF;
i16 RedirectedWait()
{
    ++s_hookCalls;
    s_flagInHook = wp_RedirectFlag();
    return 42;
}

}  // namespace

class EventWait : public ::testing::Test {
protected:
    std::vector<u8> converse;
    i16 id = 0;
    HWND panel = nullptr;

    void SetUp() override { Start(); }

    // Ends the run before and opens window W1 on panel P1 with field 1
    // current, under these settings.
    void Start(const std::string& settings = "")
    {
        Close();
        Settings(settings);
        std::string path = tk_TempDir("evtwait") + "evtwait.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        PanelDesc p;
        p.name = "P1";
        p.fields = {{1, ' ', "one"}, {2, ' ', "two"}, {3, ' ', "btn"}};
        ASSERT_EQ(WriteRecord("P1", PanelBody(p)), 0);
        converse.assign(2 + 10 + 40 + 122, 0);
        wr_i16(&converse[2], 10);
        wr_i16(&converse[4], 40);
        wr_i16(&converse[6], 122);
        ASSERT_EQ(api_SetConverseBlock(converse.data()), 0);

        std::vector<u8> b = WindowBlock("W1", 40, 10, 0, "W1");
        b[WE_OPTIONS + WO_TYPE] = 'w';
        ASSERT_EQ(api_Call(0, b.data()), 0);
        ASSERT_NE(wl_FindByName(N8("W1").c_str()), 0);
        id = wl_CurId();
        memcpy(wl_CurOptions() + WO_PANEL_NAME, N8("P1").data(), 8);
        ASSERT_EQ(pnl_Load(N8("P1").c_str()), 0);
        ASSERT_EQ(fld_SelectById(1), 0);
        panel = (HWND)(uintptr_t)rd_u32(wl_CurState() + WS_HWND);
        ASSERT_NE(panel, nullptr);
        Drain();
        evt_ResetSlots();
    }

    void TearDown() override
    {
        Close();
        TakeQuit();
    }

    // Destroys the test's window (a class with windows cannot go) and ends
    // the run.
    void Close()
    {
        if (panel != nullptr && IsWindow(panel)) DestroyWindow(panel);
        panel = nullptr;
        EndRun();
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        wp_ResetWindowProc();
    }

    // Lets every queued message through, as the program's own loop would.
    static void Drain()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT) DispatchMessageA(&msg);
    }

    ConverseNames* Names() { return reinterpret_cast<ConverseNames*>(&converse[52]); }

    void Mode(char letter, u8 seconds = 0)
    {
        Names()->wait_mode = letter;
        Names()->wait_seconds = (char)seconds;
    }
};

TEST_F(EventWait, TimedWaitsEndWithMinusOneAndRewriteTheirOneShotLetters)
{
    struct Case {
        char entry;
        char after;
        bool timer_kept;
    } cases[] = {
        {'a', 'a', false},
        {'b', 'a', false},
        {'t', 't', true},
        {'u', 't', true},
    };
    for (const Case& c : cases) {
        evt_ResetSlots();
        Mode(c.entry, 1);
        DWORD start = GetTickCount();
        EXPECT_EQ(evt_WaitEvent(), -1) << c.entry;
        DWORD took = GetTickCount() - start;
        EXPECT_GE(took, 900u) << c.entry;
        EXPECT_LT(took, 5000u) << c.entry;
        EXPECT_EQ(evt_EventValue(), 1) << c.entry;
        EXPECT_EQ(Names()->wait_mode, c.after) << c.entry;
        EXPECT_EQ(evt_TimeoutWindow() != nullptr, c.timer_kept) << c.entry;
        if (evt_TimeoutWindow() != nullptr) KillTimer(evt_TimeoutWindow(), 1);
    }
}

TEST_F(EventWait, AKeptTimerRunsOnAcrossWaitsOfTheSamePeriod)
{
    Mode('t', 5);
    PostMessageA(panel, WM_CHAR, 'x', 0);
    EXPECT_EQ(evt_WaitEvent(), 'x');
    HWND timer = evt_TimeoutWindow();
    ASSERT_EQ(timer, panel);
    EXPECT_EQ(evt_TimeoutPeriod(), 5000);

    // Same period: the timer goes on.
    PostMessageA(panel, WM_CHAR, 'y', 0);
    EXPECT_EQ(evt_WaitEvent(), 'y');
    EXPECT_EQ(evt_TimeoutWindow(), panel);

    // A seconds wait of 0 stops it.
    Mode('a', 0);
    PostMessageA(panel, WM_CHAR, 'z', 0);
    EXPECT_EQ(evt_WaitEvent(), 'z');
    EXPECT_EQ(evt_TimeoutWindow(), nullptr);
    EXPECT_EQ(evt_TimeoutPeriod(), 0);
}

TEST_F(EventWait, PollWaitsEndAfterTheIdlePassesOrWithAQueuedKey)
{
    Mode('c');
    EXPECT_EQ(evt_WaitEvent(), -1);
    EXPECT_EQ(evt_EventValue(), 1);
    EXPECT_EQ(Names()->wait_mode, 'k');
    EXPECT_EQ(evt_TimeoutWindow(), nullptr);  // a poll starts no timer

    evt_ResetSlots();
    PostMessageA(panel, WM_CHAR, 'q', 0);
    EXPECT_EQ(evt_WaitEvent(), 'q');
    EXPECT_EQ(Names()->wait_mode, 'k');
}

// The panel window goes away while a poll runs: the end message has no
// window to go to, and the poll still ends.
TEST_F(EventWait, APollEndsWhenItsWindowIsDestroyedDuringIt)
{
    HWND helper = CreateWindowA(DestroyingClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(helper, nullptr);
    PostMessageA(helper, WM_APP, 0, (LPARAM)panel);
    Mode('k');
    EXPECT_EQ(evt_WaitEvent(), -1);
    EXPECT_EQ(evt_EventValue(), 1);
    EXPECT_FALSE(IsWindow(panel));
    DestroyWindow(helper);
}

TEST_F(EventWait, PollRoundsComeFromTheSettingWhenTheLayerStarts)
{
    EXPECT_EQ(win_GetPollRounds(), 1000);
    Start(Key("CHK") + "=3");  // the next window starts the layer again with the setting
    EXPECT_EQ(win_GetPollRounds(), 3);
    Mode('k');
    EXPECT_EQ(evt_WaitEvent(), -1);
    EXPECT_EQ(evt_EventValue(), 1);
}

TEST_F(EventWait, OtherWaitLettersWaitAsTheDefaultMode)
{
    for (char letter : {(char)0, 'x', 'K', '1'}) {
        evt_ResetSlots();
        Mode(letter, 1);
        PostMessageA(panel, WM_CHAR, 'a', 0);
        EXPECT_EQ(evt_WaitEvent(), 'a') << (int)letter;
        EXPECT_EQ(Names()->wait_mode, letter);
        EXPECT_EQ(evt_TimeoutWindow(), nullptr);  // "?TMO" is 0: no timer
    }
}

TEST_F(EventWait, OneShotLettersSkipTheFocusStep)
{
    HWND edit = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, panel, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    struct Case {
        char letter;
        char after;
        bool focus_moves;
    } cases[] = {
        {'s', 0, false},
        {'b', 'a', false},
        {'a', 'a', true},
        {0, 0, true},
    };
    for (const Case& c : cases) {
        SetFocus(edit);
        ASSERT_EQ(GetFocus(), edit);
        evt_ResetSlots();
        Mode(c.letter, 30);
        evt_SetFocusRequest(panel);
        PostMessageA(panel, WM_CHAR, 'k', 0);
        EXPECT_EQ(evt_WaitEvent(), 'k') << (int)c.letter;
        EXPECT_EQ(Names()->wait_mode, c.after) << (int)c.letter;
        // Field 1 has no control: the focus step gives the focus to the panel.
        EXPECT_EQ(GetFocus(), c.focus_moves ? panel : edit) << (int)c.letter;
        EXPECT_EQ(evt_FocusRequest(), nullptr);
    }
    DestroyWindow(edit);
}

TEST_F(EventWait, KeysCommandsAndClicksPostedDuringAWaitEndIt)
{
    // A character typed into the panel window.
    PostMessageA(panel, WM_CHAR, 'A', 0);
    EXPECT_EQ(evt_WaitEvent(), 'A');

    // An event code posted through the window layer's own message.
    PostMessageA(panel, WM_USER, 4, (LPARAM)(u16)-9);
    EXPECT_EQ(evt_WaitEvent(), -9);

    // A menu command: event -6 with the item's id.
    PostMessageA(panel, WM_COMMAND, MAKEWPARAM(7, 0), 0);
    EXPECT_EQ(evt_WaitEvent(), -6);
    EXPECT_EQ(evt_EventField(), 7);

    // A push button of a window without a current field: a click on it.
    ASSERT_EQ(fld_SelectById(3), 0);
    fld_CurCharacter()[FC_CONTROL_TYPE] = 'p';
    ASSERT_EQ(fld_SelectById(1), 0);
    wl_CurOptions()[WO_NO_CURRENT_FIELD] = 1;
    PostMessageA(panel, WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), 1);
    EXPECT_EQ(evt_WaitEvent(), -10);
    EXPECT_EQ(evt_ClickedField(), 3);
    // The button's Enter stays for the next wait, which answers it at once.
    evt_SetClickedField(0);
    EXPECT_EQ(evt_WaitEvent(), 13);
}

TEST_F(EventWait, TheResultIsMadeOfTheEventSlots)
{
    struct Case {
        const char* what;
        i16 key, clicked, switched;
        u8 scroll;
        i16 result, key_after;
    } cases[] = {
        {"switch wins", 13, 4, 2, 0, -3, 13},
        {"page request wins over a click", -7, 4, 0, 0, -7, 0},
        {"a click keeps the key", 13, 4, 0, 0, -10, 13},
        {"a scroll click", 0, 4, 0, 1, -18, 0},
        // The mouse records its click as the key too: that code is the click
        // itself and does not stay for the next wait.
        {"a field click", -10, 4, 0, 0, -10, 0},
        {"a field click from a scroll action", -10, 4, 0, 1, -18, 0},
        {"a double click keeps its code", -12, 4, 0, 0, -10, -12},
        {"a key alone", 27, 0, 0, 0, 27, 0},
    };
    for (const Case& c : cases) {
        evt_ResetSlots();
        evt_PostKeyEvent(c.key);
        evt_SetClickedField(c.clicked);
        evt_SetSwitchWindow(c.switched);
        evt_SetScrollClick(c.scroll);
        EXPECT_EQ(evt_WaitEvent(), c.result) << c.what;
        EXPECT_EQ(evt_KeyEvent(), c.key_after) << c.what;
        EXPECT_EQ(evt_ScrollClick(), 0) << c.what;
        EXPECT_EQ(evt_ClickedField(), c.clicked) << c.what;    // left for the converse core
        EXPECT_EQ(evt_SwitchWindow(), c.switched) << c.what;
    }
}

TEST_F(EventWait, AQuitTakenDuringAWaitIsPostedAgainWhenItReturns)
{
    // Nothing else queued: the wait takes the quit first, then times out.
    Mode('a', 1);
    PostQuitMessage(7);
    EXPECT_EQ(evt_WaitEvent(), -1);
    EXPECT_EQ(TakeQuit(), 7);

    // A flush puts it back as well.
    PostQuitMessage(5);
    PostMessageA(panel, WM_NULL, 0, 0);
    EXPECT_EQ(win_FlushMessages(), 0);
    EXPECT_EQ(TakeQuit(), 5);
    EXPECT_EQ(TakeQuit(), -1);
}

TEST_F(EventWait, TheEndOfTheRunKeepsOnlyTheProgramsQuit)
{
    Close();
    EXPECT_EQ(TakeQuit(), -1);  // the engine's own quit is gone

    Start();
    PostQuitMessage(9);
    Close();
    EXPECT_EQ(TakeQuit(), 9);
}

TEST_F(EventWait, KeysOfFieldControlsGoToThePanelAsTheFieldKindAsks)
{
    HWND top = CreateWindowA(NotingClass(), "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowA(NotingClass(), "", WS_CHILD, 0, 0, 50, 20, top, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(child, nullptr);
    Drain();

    struct Case {
        const char* what;
        char kind;      // 0: no current field control
        char sub_kind;
        u8 data_type;
        UINT message;
        WPARAM key;
        bool to_panel;
    } cases[] = {
        {"no field: key-down to the panel", 0, 0, 0, WM_KEYDOWN, 'A', true},
        {"no field: characters stay", 0, 0, 0, WM_CHAR, 'a', false},
        {"Alt+letter to the panel", 'e', 0, 0, WM_SYSKEYDOWN, 'X', true},
        {"edit: Tab", 'e', 0, 0, WM_KEYDOWN, VK_TAB, true},
        {"edit: letters stay", 'e', 0, 0, WM_KEYDOWN, 'A', false},
        {"edit: Left stays", 'e', 0, 0, WM_KEYDOWN, VK_LEFT, false},
        {"edit: Down in a single-line edit", 'e', 0, 0, WM_KEYDOWN, VK_DOWN, true},
        {"edit: Down in a multi-line edit stays", 'e', 'm', 0, WM_KEYDOWN, VK_DOWN, false},
        {"edit: Enter", 'e', 0, 0, WM_KEYDOWN, VK_RETURN, true},
        {"edit: Enter in a multi-line edit stays", 'e', 'm', 0, WM_KEYDOWN, VK_RETURN, false},
        {"edit: F5", 'e', 0, 0, WM_KEYDOWN, VK_F5, true},
        {"edit: Delete stays", 'e', 0, 0, WM_KEYDOWN, VK_DELETE, false},
        {"edit: End stays without ?ENK", 'e', 0, 0, WM_KEYDOWN, VK_END, false},
        {"edit: control character", 'e', 0, 0, WM_CHAR, 1, true},
        {"edit: Backspace character stays", 'e', 0, 0, WM_CHAR, 8, false},
        {"edit: Enter character of a multi-line edit stays", 'e', 's', 0, WM_CHAR, 13, false},
        {"check box: Space stays", 'c', 0, 0, WM_KEYDOWN, VK_SPACE, false},
        {"check box: plus stays", 'c', 0, 0, WM_KEYDOWN, VK_ADD, false},
        {"push button: plus", 'p', 0, 0, WM_KEYDOWN, VK_ADD, true},
        {"push button: characters stay", 'p', 0, 0, WM_CHAR, 'a', false},
        {"scroll bar: Up stays", 'v', 0, 0, WM_KEYDOWN, VK_UP, false},
        {"scroll bar: Tab", 'v', 0, 0, WM_KEYDOWN, VK_TAB, true},
        {"image: every key", 'i', 0, 0, WM_KEYDOWN, 'A', true},
        {"custom control: letters stay", 'i', 0, 5, WM_KEYDOWN, 'A', false},
        {"custom control: Tab", 'i', 0, 5, WM_KEYDOWN, VK_TAB, true},
        {"custom control 't': Tab stays", 'i', 't', 5, WM_KEYDOWN, VK_TAB, false},
        {"custom control: Escape", 'i', 't', 5, WM_KEYDOWN, VK_ESCAPE, true},
    };
    for (const Case& c : cases) {
        PumpContext context = {};
        context.window = top;
        context.field_kind = c.kind;
        context.sub_kind = c.sub_kind;
        context.data_type = c.data_type;
        context.control = child;
        g_noted = {};
        PostMessageA(child, c.message, c.key, 0);
        EXPECT_EQ(evt_PumpMessage(&context), 1) << c.what;
        EXPECT_EQ(g_noted.window, c.to_panel ? top : child) << c.what;
        EXPECT_EQ(g_noted.message, c.message) << c.what;
        Drain();  // the characters that TranslateMessage made
    }

    // Without a context every message goes where it was sent.
    for (UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR}) {
        g_noted = {};
        PostMessageA(child, message, 'B', 0);
        EXPECT_EQ(evt_PumpMessage(nullptr), 1);
        EXPECT_EQ(g_noted.window, child) << message;
        Drain();
    }
    DestroyWindow(top);
}

TEST_F(EventWait, WhileRedirectedTheHookWaits)
{
    EngineHooks hooks = {};
    hooks.WaitEvent = RedirectedWait;
    hook_Install(&hooks);
    s_hookCalls = 0;
    wp_SetRedirectMode(1);
    evt_PostKeyEvent(13);  // would end a wait of its own at once
    EXPECT_EQ(evt_WaitEvent(), 42);
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_EQ(s_flagInHook, 0);         // the flag is clear while the hook runs
    EXPECT_EQ(wp_RedirectFlag(), 1);    // and set again afterwards
    EXPECT_EQ(evt_KeyEvent(), 13);      // the own slots are untouched
    wp_SetRedirectMode(0);
    hook_Install(hook_Inert());
}

TEST_F(EventWait, TheEndOfTheRunUnregistersEveryClassAndTheNextWindowRegistersThem)
{
    std::vector<std::string> classes;
    for (i16 k = 0; k < WCL_COUNT; ++k) classes.push_back(win_GetClassName(k));
    HINSTANCE instance = wp_ModuleInstance();
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    for (const std::string& name : classes) ASSERT_TRUE(GetClassInfoExA(instance, name.c_str(), &info)) << name;

    Close();
    EXPECT_FALSE(win_LayerInitialised());
    for (const std::string& name : classes) EXPECT_FALSE(GetClassInfoExA(instance, name.c_str(), &info)) << name;

    Start();
    EXPECT_TRUE(win_LayerInitialised());
    for (const std::string& name : classes) EXPECT_TRUE(GetClassInfoExA(instance, name.c_str(), &info)) << name;
}
