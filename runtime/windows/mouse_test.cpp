// Mouse input on a real panel window: clicks and double clicks on fields,
// right clicks, the capture modes, the automatic scroll past an edge, pixel
// to cell conversion, the character under the mouse and the cursor shapes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/units.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/window_testkit.h"

namespace {

const i16 kWatchdogKey = 9999;
bool g_watchdogFired = false;

void CALLBACK WatchdogTimer(HWND, UINT, UINT_PTR, DWORD)
{
    g_watchdogFired = true;
    evt_PostKeyEvent(kWatchdogKey);
}

// Notes that a pop-up menu opened (its WM_INITMENUPOPUP), and a timer that
// closes it again.
bool g_menuSeen = false;
LRESULT CALLBACK MenuWatch(int code, WPARAM wparam, LPARAM lparam)
{
    const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && m != nullptr && m->message == WM_INITMENUPOPUP) g_menuSeen = true;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}
void CALLBACK MenuCloser(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

class Mouse : public wtk::FieldControls {
protected:
    i16 dcw = 8, dch = 16;  // device cell width and height in pixels

    void SetUp() override
    {
        mou_Reset();
        SetEnvironmentVariableA("WTNCUS", nullptr);
        SetEnvironmentVariableA("WTNNOJ", nullptr);
        cfg_ForgetRuntimeSettings();
        wtk::FieldControls::SetUp();
        const u8* st = wl_CurState();
        dcw = (i16)(rd_u16(st + WS_DEVICE_WIDTH8) / 8);
        dch = (i16)(rd_u16(st + WS_DEVICE_HEIGHT16) / 16);
        ASSERT_GT(dcw, 0);
        ASSERT_GT(dch, 0);
        g_watchdogFired = false;
    }

    void TearDown() override
    {
        mou_Reset();
        SetEnvironmentVariableA("WTNCUS", nullptr);
        SetEnvironmentVariableA("WTNNOJ", nullptr);
        cfg_ForgetRuntimeSettings();
        wtk::FieldControls::TearDown();
    }

    // The centre of window cell (row, column), in client pixels.
    LPARAM At(i16 row, i16 column) const
    {
        return MAKELPARAM(column * dcw + dcw / 2, row * dch + dch / 2);
    }

    // Puts an entry field of `width` tenths at (row, column).
    static void Entry(i16 id, i16 row, i16 column, i16 width = 100)
    {
        ftk::Def d;
        d.id = id;
        d.row = row;
        d.column = column;
        d.width = width;
        d.name = "F" + std::to_string(id);
        PutField(d);
    }

    // Runs the converse wait with a watchdog; the result.
    static i16 Wait()
    {
        UINT_PTR timer = SetTimer(nullptr, 0, 3000, WatchdogTimer);
        i16 result = evt_WaitEvent();
        KillTimer(nullptr, timer);
        EXPECT_FALSE(g_watchdogFired) << "the wait did not end";
        return result;
    }

    // Posts the messages to the panel window and pumps them.
    void Post(std::initializer_list<std::pair<UINT, LPARAM>> messages, WPARAM keys = 0)
    {
        for (const auto& m : messages) PostMessageA(Panel(), m.first, keys, m.second);
        win_FlushMessages();
    }

    void Click(LPARAM at) { Post({{WM_LBUTTONDOWN, at}, {WM_LBUTTONUP, at}}); }

    // Sets the capture letter of the converse names and applies it.
    void ApplyCapture(char letter, i16 second = 0)
    {
        converse[2 + 10 + 40 + 101] = (u8)letter;
        wr_i16(&converse[2 + 10 + 18], second);
        ASSERT_EQ(wl_SetMouseCapture(), 0);
        EXPECT_EQ(converse[2 + 10 + 40 + 101], 0) << "the letter is cleared once applied";
    }
};

// ---------------------------------------------------------------------------
// Left clicks

TEST_F(Mouse, ClicksEndTheWaitWithTheClickedField)
{
    Entry(1, 2, 2);
    Entry(2, 4, 2);
    ASSERT_EQ(fld_SelectById(1), 0);

    struct Case {
        const char* what;
        i16 row, column;
        i16 result;   // of the wait
        i16 clicked;  // clicked_field
    } cases[] = {
        {"another field", 4, 3, -10, 2},
        {"the current field", 2, 3, -10, 0},
        {"outside every field", 8, 30, -10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        evt_ResetSlots();
        Click(At(c.row, c.column));
        EXPECT_EQ(Wait(), c.result);
        EXPECT_EQ(evt_ClickedField(), c.clicked);
        EXPECT_EQ(fld_CurId(), 1) << "the current field is selected again";
    }
}

TEST_F(Mouse, AReleaseWithoutAPressInTheSameWindowIsIgnored)
{
    Entry(1, 2, 2);
    Post({{WM_LBUTTONUP, At(2, 3)}});
    EXPECT_EQ(evt_KeyEvent(), 0);

    // The press went to another panel window.
    i16 other = Open("BBB", 20, 5, 5);
    ASSERT_NE(other, 0);
    HWND second = (HWND)(uintptr_t)rd_u32(wl_Find(other) + WE_STATE + WS_HWND);
    ASSERT_EQ(wl_Select(window), 0);
    win_SyncCurrentHwnd();
    PostMessageA(second, WM_LBUTTONDOWN, MK_LBUTTON, At(1, 1));
    win_FlushMessages();
    ASSERT_EQ(wl_Select(window), 0);
    win_SyncCurrentHwnd();
    evt_ResetSlots();
    Post({{WM_LBUTTONUP, At(2, 3)}});
    EXPECT_EQ(evt_KeyEvent(), 0);
    EXPECT_EQ(evt_ClickedField(), 0);
}

TEST_F(Mouse, ADoubleClickGivesAClickThenADoubleClick)
{
    Entry(1, 2, 2);
    Entry(2, 4, 2);
    ASSERT_EQ(fld_SelectById(1), 0);
    LPARAM at = At(4, 3);
    Click(at);
    EXPECT_EQ(Wait(), -10);
    EXPECT_EQ(evt_ClickedField(), 2);

    // The conversation moved to the clicked field.
    evt_ResetSlots();
    ASSERT_EQ(fld_SelectById(2), 0);
    Post({{WM_LBUTTONDBLCLK, at}});
    EXPECT_EQ(evt_KeyEvent(), 0) << "the double click itself ends nothing";
    Post({{WM_LBUTTONUP, at}});
    EXPECT_EQ(Wait(), -12);
    EXPECT_EQ(evt_ClickedField(), 0);

    // The flag went with that release: the next click is a plain one.
    evt_ResetSlots();
    Click(at);
    EXPECT_EQ(Wait(), -10);
}

TEST_F(Mouse, ImageFieldsDeliverTheirKey)
{
    Entry(1, 2, 2);
    struct Case {
        const char* what;
        char state;
        i16 key;
        i16 event;  // key_event after the release
        i16 value;  // event_value
        bool drops; // clicked_field negative: the key drops the input
    } cases[] = {
        {"a key code", ' ', 400, 400, 0, false},
        {"display only with a key code", 'y', 401, -8, 401, false},
        {"no key code", ' ', 0, 0, 0, false},
        {"greyed: a plain click", 'g', 402, -10, 0, false},
        {"the current field's key", ' ', 403, 403, 0, true},
    };
    ASSERT_EQ(fld_SelectById(1), 0);
    fld_SetNum(FN_HELP_KEY, 403);
    i16 id = 10;
    for (const Case& c : cases) {
        ftk::Def d;
        d.id = id;
        d.row = 6;
        d.column = (i16)(2 + (id - 10) * 8);
        d.width = 40;
        d.height = 10;
        d.kind = 'i';
        d.state = c.state;
        d.name = "IMG" + std::to_string(id);
        PutField(d);
        fld_SetNum(FN_HELP_KEY, c.key);
        ++id;
    }
    id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fld_SelectById(1), 0);
        evt_ResetSlots();
        Click(At(6, (i16)(3 + (id - 10) * 8)));
        EXPECT_EQ(evt_KeyEvent(), c.event);
        EXPECT_EQ(evt_EventValue(), c.value);
        if (c.event == -8) EXPECT_EQ(evt_EventField(), id);
        EXPECT_EQ(evt_ClickedField(), c.drops ? -id : id);
        ++id;
    }
}

TEST_F(Mouse, ADisplayOnlyGroupMemberPassesTheClickToAnEnterableOne)
{
    Entry(1, 2, 2);
    struct Case {
        const char* what;
        char second_state;  // of the group's other member
        u8 layout;          // layout flags of the clicked member
        i16 clicked;
    } cases[] = {
        {"the first enterable member", ' ', 0, 4},
        {"none enterable: the skipped field itself", 'y', 0, 3},
        {"none enterable, layout bit 2: dropped", 'y', 0x02, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ftk::Def a;
        a.id = 3;
        a.row = 4;
        a.column = 2;
        a.group = 5;
        a.state = 'y';
        a.layout = c.layout;
        a.name = "G3";
        PutField(a);
        ftk::Def b = a;
        b.id = 4;
        b.row = 6;
        b.state = c.second_state;
        b.layout = 0;
        b.name = "G4";
        PutField(b);
        ASSERT_EQ(fld_SelectById(1), 0);
        evt_ResetSlots();
        Click(At(4, 3));
        EXPECT_EQ(evt_ClickedField(), c.clicked);
        EXPECT_EQ(Wait(), -10);
    }
}

TEST_F(Mouse, WithNojBit4AnotherLoadedPanelDeliversAFieldKey)
{
    // P2 is loaded in the same window with a display-only entry field under
    // program control at a cell where P1 has nothing.
    ptk::PanelDesc p;
    p.name = "P2";
    p.total_height = 40;
    ASSERT_EQ(ptk::WriteRecord("P2", ptk::PanelBody(p)), 0);
    ASSERT_EQ(pnl_Load(ptk::N8("P2").c_str()), 0);
    ftk::Def d;
    d.id = 7;
    d.row = 8;
    d.column = 2;
    d.state = 'y';
    d.name = "KEYED";
    PutField(d);
    fld_SetChr(FC_PROGRAM_CONTROL, 's');
    fld_SetNum(FN_HELP_KEY, 315);
    ASSERT_EQ(pnl_Load(ptk::N8("P1").c_str()), 0);
    Entry(1, 2, 2);
    u8* own = pnl_Current();

    struct Case {
        const char* noj;
        i16 event;
    } cases[] = {{nullptr, -10}, {"4", 315}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noj ? c.noj : "no ?NOJ");
        SetEnvironmentVariableA("WTNNOJ", c.noj);
        cfg_ForgetRuntimeSettings();
        ASSERT_EQ(fld_SelectById(1), 0);
        evt_ResetSlots();
        Click(At(8, 3));
        EXPECT_EQ(evt_KeyEvent(), c.event);
        EXPECT_EQ(evt_ClickedField(), 0) << "a field of another panel is never clicked";
        EXPECT_EQ(pnl_Current(), own);
        EXPECT_EQ(fld_CurId(), 1);
    }
}

// ---------------------------------------------------------------------------
// Right clicks

TEST_F(Mouse, RightClicksEndTheWaitOrOpenTheEditMenu)
{
    Entry(1, 2, 2);
    Entry(2, 4, 2);
    struct Case {
        const char* what;
        char click_letter;  // converse names +100
        const char* cus;    // ?CUS
        i16 event;
        bool menu;          // the edit menu opened
        i16 right_field;
    } cases[] = {
        {"panel level by the click letter", 'r', nullptr, -11, false, 2},
        {"click letter 'o' likewise", 'o', nullptr, -11, false, 2},
        {"no panel level, not under the host window", 0, nullptr, 0, false, 0},
        {"edit menu by ?CUS bit 1", 0, "1", 0, true, 2},
        {"?CUS bit 2 gives the edit menu without the letter", 0, "2", 0, true, 2},
        {"?CUS bit 2 with the letter 'r': panel level", 'r', "2", -11, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mou_Reset();  // the right-click mode is decided once per run
        SetEnvironmentVariableA("WTNCUS", c.cus);
        cfg_ForgetRuntimeSettings();
        converse[2 + 10 + 40 + 100] = (u8)c.click_letter;
        ASSERT_EQ(fld_SelectById(1), 0);
        evt_ResetSlots();
        evt_SetConversationRunning(true);
        g_menuSeen = false;
        HHOOK watch = SetWindowsHookExA(WH_CALLWNDPROC, MenuWatch, nullptr, GetCurrentThreadId());
        UINT_PTR closer = SetTimer(nullptr, 0, 150, MenuCloser);
        Post({{WM_RBUTTONUP, At(4, 3)}});
        KillTimer(nullptr, closer);
        UnhookWindowsHookEx(watch);
        EXPECT_EQ(evt_KeyEvent(), c.event);
        EXPECT_EQ(g_menuSeen, c.menu);
        EXPECT_EQ(evt_RightClickField(), c.right_field);
        EXPECT_EQ(fld_CurId(), 1) << "the current field is selected again";
    }

    // A right double click: the release after it gives -13, once.
    converse[2 + 10 + 40 + 100] = 'r';
    evt_ResetSlots();
    evt_SetConversationRunning(true);
    Post({{WM_RBUTTONDBLCLK, At(4, 3)}, {WM_RBUTTONUP, At(4, 3)}});
    EXPECT_EQ(evt_KeyEvent(), -13);
    evt_PostKeyEvent(0);
    Post({{WM_RBUTTONUP, At(4, 3)}});
    EXPECT_EQ(evt_KeyEvent(), -11);
    evt_SetConversationRunning(false);
    converse[2 + 10 + 40 + 100] = 0;
}

TEST_F(Mouse, RightButtonOnAChildControlAndOutsideAConversation)
{
    Entry(1, 2, 2);
    ASSERT_EQ(fld_SelectById(1), 0);
    converse[2 + 10 + 40 + 100] = 'r';
    // Outside a conversation nothing happens.
    Post({{WM_RBUTTONUP, At(2, 3)}});
    EXPECT_EQ(evt_KeyEvent(), 0);

    evt_SetConversationRunning(true);
    // A press on a child control is taken only over a field with the
    // right-click behaviour flag.
    EXPECT_EQ(mou_OnRightButton(Panel(), MAKEWPARAM(WM_RBUTTONDOWN, 0), At(2, 3), 3), 0);
    EXPECT_EQ(evt_KeyEvent(), 0);
    fld_SetChr(FC_BEHAVIOUR_FLAGS, 0x02);
    EXPECT_EQ(mou_OnRightButton(Panel(), MAKEWPARAM(WM_RBUTTONDOWN, 0), At(2, 3), 3), 1);
    EXPECT_EQ(evt_KeyEvent(), -11);
    evt_SetConversationRunning(false);
    converse[2 + 10 + 40 + 100] = 0;
}

// ---------------------------------------------------------------------------
// Pixels and characters

TEST_F(Mouse, PixelToCellFollowsTheMeasuredCellAndTheScroll)
{
    u8* st = wl_CurState();
    i32 cw = rd_i16(st + WS_CELL_WIDTH), ch = rd_i16(st + WS_CELL_HEIGHT);
    i32 dw8 = rd_u16(st + WS_DEVICE_WIDTH8), dh16 = rd_u16(st + WS_DEVICE_HEIGHT16);
    // The first pixel of device cell k, and the last one of cell k - 1.
    auto start_x = [&](i32 k) { return (k * dw8 + 7) / 8; };
    auto start_y = [&](i32 k) { return (k * dh16 + 15) / 16; };
    struct Case {
        i32 k_col, k_row;
        i16 hs, vs;
        bool last_pixel_before;  // the pixel before the cell's first
    } cases[] = {
        {0, 0, 0, 0, false}, {3, 2, 0, 0, false}, {3, 2, 0, 0, true},
        {1, 1, 5, 7, false}, {10, 9, 2, 0, true},
    };
    for (const Case& c : cases) {
        wr_i16(st + WS_SCROLL_COLS, c.hs);
        wr_i16(st + WS_SCROLL_ROWS, c.vs);
        i32 x = start_x(c.k_col), y = start_y(c.k_row);
        i32 col = c.k_col, row = c.k_row;
        if (c.last_pixel_before) {
            --x;
            --y;
            --col;
            --row;
        }
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " scroll " << c.hs << "," << c.vs);
        ASSERT_EQ(mou_PixelToCell((i16)x, (i16)y), 0);
        EXPECT_EQ(mou_LastCellX() / cw, col + c.hs);
        EXPECT_EQ(mou_LastCellY() / ch, row + c.vs);
    }
    wr_i16(st + WS_SCROLL_COLS, 0);
    wr_i16(st + WS_SCROLL_ROWS, 0);
}

TEST_F(Mouse, TheCharacterUnderTheClick)
{
    Entry(1, 2, 4, 200);
    const char text[] = "abcdefgh";
    const i16 length = 8;
    i32 column_px = unit_ColsToPixels(4);
    // x of the middle of character k (1-based) of text + from.
    auto middle = [&](i16 from, i16 k) {
        i32 before = ctl_MeasureTextWidth(text + from, (i16)(k - 1));
        i32 through = ctl_MeasureTextWidth(text + from, k);
        return column_px + (before + through) / 2;
    };
    struct Case {
        const char* what;
        i16 start;
        i32 x;
        i16 index;
    } cases[] = {
        {"first character", 1, middle(0, 1), 1},
        {"third character", 1, middle(0, 3), 3},
        {"beyond the text", 1, column_px + ctl_MeasureTextWidth(text, length) + 3 * dcw, 9},
        {"left of the field", 1, column_px - dcw, 1},
        {"text shown from the third", 3, middle(2, 2), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mou_PixelToCell((i16)c.x, (i16)(2 * dch + 1));
        EXPECT_EQ(mou_CharIndexAtX(4, text, c.start, length, 200), c.index);
    }
}

// ---------------------------------------------------------------------------
// Capture

TEST_F(Mouse, CaptureLettersStartAndEndTheCapture)
{
    HWND panel = Panel();
    ApplyCapture('x');
    EXPECT_EQ(mou_CaptureMode(), 3);
    EXPECT_EQ(GetCapture(), panel);
    EXPECT_EQ(mou_CaptureWindow(), panel);
    RECT client = {};
    GetClientRect(panel, &client);
    RECT area = mou_CaptureArea();
    EXPECT_TRUE(EqualRect(&area, &client));

    // A press inside and a release outside the area end the wait with -14.
    Post({{WM_LBUTTONDOWN, MAKELPARAM(5, 5)}}, MK_LBUTTON);
    Post({{WM_LBUTTONUP, MAKELPARAM(client.right + 20, 5)}});
    EXPECT_EQ(Wait(), -14);

    ApplyCapture('n');
    EXPECT_EQ(mou_CaptureMode(), 0);
    EXPECT_NE(GetCapture(), panel);

    // 'v': mode 3 with a second window named by the key area word +18.
    i16 other = Open("BBB", 20, 5, 5);
    ASSERT_NE(other, 0);
    HWND second = (HWND)(uintptr_t)rd_u32(wl_Find(other) + WE_STATE + WS_HWND);
    ASSERT_EQ(wl_Select(window), 0);
    win_SyncCurrentHwnd();
    ApplyCapture('v', other);
    EXPECT_EQ(mou_CaptureMode(), 3);
    EXPECT_EQ(mou_SecondWindow(), second);
    ApplyCapture('n');
    EXPECT_EQ(mou_SecondWindow(), nullptr);

    // 'y' with the mouse away from the window arms the capture (mode 2);
    // the mouse coming back takes it again. Only where the display lets the
    // pointer be moved.
    RECT screen = {};
    GetWindowRect(panel, &screen);
    POINT away = {screen.right + 50, screen.bottom + 50}, now = {};
    SetCursorPos(away.x, away.y);
    GetCursorPos(&now);
    if (now.x == away.x && now.y == away.y) {
        ApplyCapture('y');
        EXPECT_EQ(mou_CaptureMode(), 2);
        POINT inside = {client.right / 2, client.bottom / 2};
        ClientToScreen(panel, &inside);
        SetCursorPos(inside.x, inside.y);
        SendMessageA(panel, WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2, client.bottom / 2));
        EXPECT_EQ(mou_CaptureMode(), 1);
        EXPECT_EQ(GetCapture(), panel);
        // Leaving the area without the button arms it again.
        SendMessageA(panel, WM_MOUSEMOVE, 0, MAKELPARAM(client.right + 10, 5));
        EXPECT_EQ(mou_CaptureMode(), 2);
        EXPECT_NE(GetCapture(), panel);
    }
    ApplyCapture('n');
}

TEST_F(Mouse, ACaptureLetterBeyondAShortNamesPartIsNotRead)
{
    // Names part of 101 bytes: byte 101 is the first byte of the next part.
    std::vector<u8> b(2 + 10 + 40 + 101 + 6, 0);
    wr_i16(&b[2], 10);
    wr_i16(&b[4], 40);
    wr_i16(&b[6], 101);
    wr_i16(&b[8], 6);
    b[2 + 10 + 40 + 101] = 'x';
    ASSERT_EQ(api_SetConverseBlock(b.data()), 0);
    EXPECT_EQ(wl_SetMouseCapture(), 0);
    EXPECT_EQ(mou_CaptureMode(), 0);
    EXPECT_EQ(b[2 + 10 + 40 + 101], 'x');
    ASSERT_EQ(api_SetConverseBlock(converse.data()), 0);
}

TEST_F(Mouse, PullingPastAnEdgeScrollsAtMostEvery50ms)
{
    HWND panel = Panel();
    ApplyCapture('x');
    RECT client = {};
    GetClientRect(panel, &client);
    // Sent, not posted: a pointer move of the display taken meanwhile would
    // let the button go.
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(mou_CaptureMode(), 3);

    auto vscroll = [&] { return rd_i16(wl_Find(window) + WE_STATE + WS_SCROLL_ROWS); };
    LPARAM below = MAKELPARAM(5, client.bottom + 10);
    EXPECT_EQ(mou_EdgeHitTest(5, (i16)(client.bottom + 10)), 4);
    EXPECT_EQ(mou_EdgeHitTest(5, -10), 0) << "at the top the window cannot scroll up";

    // The second move must come within 50 ms of the first step; a loaded
    // machine may deschedule the test between them, so the pair is tried
    // again (each try leaves 70 ms for the next step to be allowed).
    auto now_ms = [] {
        LARGE_INTEGER f, c;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&c);
        return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
    };
    i16 first = 0;
    bool timed = false;
    for (int attempt = 0; attempt < 5 && !timed; ++attempt) {
        if (attempt > 0) Sleep(70);
        i16 before = vscroll();
        SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, below);
        double stepped = now_ms();
        first = vscroll();
        EXPECT_GT(first, before) << "a step once 50 ms have passed";
        SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, below);
        i16 second = vscroll();
        if (now_ms() - stepped < 40.0) {
            timed = true;
            EXPECT_EQ(second, first) << "a second step within 50 ms";
        }
        first = second;
    }
    EXPECT_TRUE(timed) << "no pair of moves came within 40 ms";
    Sleep(70);
    SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, below);
    EXPECT_GT(vscroll(), first);
    EXPECT_EQ(mou_EdgeHitTest(5, -10), 3) << "scrolled down, the top edge scrolls up";

    // Without the button a point outside is only outside.
    SendMessageA(panel, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(mou_EdgeHitTest(5, (i16)(client.bottom + 10)), -1);
    ApplyCapture('n');
}

// ---------------------------------------------------------------------------
// Cursors

TEST_F(Mouse, TheEndOfTheRunForgetsTheCaptureAndTheKeptCursor)
{
    ASSERT_EQ(mou_SetSelectionCapture(3, 0), 0);
    ASSERT_EQ(mou_CaptureMode(), 3);
    ASSERT_EQ(mou_SetCursorShape(6), 0);
    u8 end[2] = {};
    api_Call(16, end);
    EXPECT_EQ(mou_CaptureMode(), 0);
    EXPECT_EQ(mou_CaptureWindow(), nullptr);
    EXPECT_EQ(mou_KeptCursor(), nullptr);
    EXPECT_EQ(mou_SetCursorShape(-2), 0) << "no cursor is kept into the next run";
}

TEST_F(Mouse, CursorShapesOfTheTable)
{
    struct Case {
        i16 n;
        LPCSTR shape;
    } cases[] = {
        {1, IDC_UPARROW}, {2, IDC_SIZENWSE}, {3, IDC_SIZENS}, {4, IDC_SIZENESW}, {5, IDC_SIZEWE},
        {6, IDC_WAIT},    {7, IDC_SIZENWSE}, {8, IDC_SIZENS}, {9, IDC_SIZENESW}, {10, IDC_SIZEWE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(mou_SetCursorShape(c.n), 0);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, c.shape));
        EXPECT_EQ(mou_SetCursorShape(-2), 1);
    }
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(mou_SetCursorShape(6), 0);
    EXPECT_EQ(mou_SetCursorShape(11), 1);
    EXPECT_EQ(mou_KeptCursor(), wait) << "11 changes nothing";
    EXPECT_EQ(mou_SetCursorShape(-1), 0);
    EXPECT_EQ(mou_KeptCursor(), wait) << "-1 keeps a kept cursor";

    // A kept cursor is set on every move over the panel window.
    SetCursor(arrow);
    EXPECT_EQ(mou_OnMouseMove(Panel(), 0, MAKELPARAM(3, 3)), 1);
    EXPECT_EQ(GetCursor(), wait);

    EXPECT_EQ(mou_SetCursorShape(0), 0);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(mou_SetCursorShape(-2), 0);
    EXPECT_EQ(mou_OnMouseMove(Panel(), 0, MAKELPARAM(3, 3)), 0) << "the class cursor shows again";
    EXPECT_EQ(mou_SetCursorShape(-1), 0);
    EXPECT_EQ(GetCursor(), arrow);
}

// A 32 x 32 monochrome cursor file with its hot spot at (hx, hy).
std::vector<unsigned char> CursorFile(u8 hx, u8 hy)
{
    std::vector<unsigned char> f(6 + 16 + 40 + 8 + 128 + 128, 0);
    wr_i16(&f[2], 2);  // cursor
    wr_i16(&f[4], 1);
    f[6] = 32;
    f[7] = 32;
    wr_i16(&f[10], hx);
    wr_i16(&f[12], hy);
    wr_i32(&f[14], 40 + 8 + 256);
    wr_i32(&f[18], 22);
    u8* h = &f[22];
    wr_i32(h, 40);
    wr_i32(h + 4, 32);
    wr_i32(h + 8, 64);
    wr_i16(h + 12, 1);
    wr_i16(h + 14, 1);
    h[40 + 4] = h[40 + 5] = h[40 + 6] = 0xff;  // palette: black, white
    for (int i = 0; i < 128; ++i) f[22 + 48 + i] = (u8)(i & 1 ? 0xf0 : 0x0f);
    return f;
}

TEST_F(Mouse, CursorFiles)
{
    std::string dir = tk_TempDir("cur");
    std::string one = dir + "one.cur", two = dir + "two.cur";
    ASSERT_TRUE(tk_WriteFile(one, CursorFile(1, 1)));
    ASSERT_TRUE(tk_WriteFile(two, CursorFile(9, 9)));

    std::string padded = "  " + one + "   ";
    ASSERT_EQ(mou_SetCursorFile(padded.c_str(), (i16)padded.size()), 0);
    HCURSOR first = mou_KeptCursor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetCursor(), first);

    ASSERT_EQ(mou_SetCursorFile(two.c_str(), (i16)two.size()), 0);
    HCURSOR second = mou_KeptCursor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetCursor(), second);

    // The same name again is not loaded again, also after the arrow.
    mou_SetCursorShape(0);
    ASSERT_EQ(mou_SetCursorFile(two.c_str(), (i16)two.size()), 0);
    EXPECT_EQ(mou_KeptCursor(), second);
    EXPECT_EQ(GetCursor(), second);

    std::string missing = dir + "none.cur";
    std::string too_long(300, 'a');
    struct Case {
        const char* what;
        std::string name;
    } failures[] = {{"missing file", missing}, {"not a cursor", dir}, {"name beyond 259", too_long}, {"blank", "   "}};
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mou_SetCursorFile(two.c_str(), (i16)two.size()), 0);
        EXPECT_EQ(mou_SetCursorFile(c.name.c_str(), (i16)c.name.size()), 1);
        EXPECT_EQ(mou_KeptCursor(), nullptr);
    }
    mou_Reset();
    tk_RemoveDir(dir);
}

}  // namespace
