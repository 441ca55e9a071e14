// Resizing, moving and scrolling real panel windows: whole cells and scroll
// bars after a resize by the user, offsets kept inside the virtual area, the
// -9 event, stored positions, and the client area scrolled by the pixel
// difference of the offsets.
#include "runtime/windows/scrollwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

using namespace ptk;

class WindowSizing : public ::testing::Test {
protected:
    void SetUp() override { EndRun(); }
    void TearDown() override { EndRun(); }

    static void EndRun()
    {
        evt_SetConversationRunning(false);
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
    }

    // Opens a shown overlapped window (it has a caption) of cols x rows
    // over a virtual area; its id (current).
    static i16 Open(const std::string& name, i16 cols, i16 rows, i16 virt_cols, i16 virt_rows)
    {
        std::vector<u8> b = WindowBlock(name, cols, rows, 0, name);
        wr_i16(&b[WE_STATE + WS_TITLE_MARK], 1);
        b[WE_OPTIONS + WO_TYPE] = 'w';  // an overlapped window
        wr_i16(&b[WE_STATE + WS_VIRTUAL_COLS], virt_cols);
        wr_i16(&b[WE_STATE + WS_VIRTUAL_ROWS], virt_rows);
        if (api_Call(0, b.data()) != 0) return 0;
        if (wl_FindByName(N8(name).c_str()) == 0) return 0;
        win_SyncCurrentHwnd();
        return wl_CurId();
    }

    static HWND Hwnd(i16 id) { return (HWND)(uintptr_t)rd_u32(wl_Find(id) + WE_STATE + WS_HWND); }
    static i16 State(i16 id, int offset) { return rd_i16(wl_Find(id) + WE_STATE + offset); }

    // Device cell of the window, in pixels x 8 and x 16.
    static i32 W8(i16 id) { return rd_u16(wl_Find(id) + WE_STATE + WS_DEVICE_WIDTH8); }
    static i32 H16(i16 id) { return rd_u16(wl_Find(id) + WE_STATE + WS_DEVICE_HEIGHT16); }

    // Resizes the window as the user would: its frame so that the client
    // area (without scroll bars) is width x height pixels.
    static void ResizeClient(HWND window, i32 width, i32 height)
    {
        RECT r = {0, 0, width, height};
        AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(window, GWL_STYLE) & ~(WS_HSCROLL | WS_VSCROLL), FALSE,
                           (DWORD)GetWindowLongA(window, GWL_EXSTYLE));
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

TEST_F(WindowSizing, AResizeKeepsWholeCellsAndTheBarsTheAreaNeeds)
{
    struct Case {
        const char* what;
        i16 virt_cols, virt_rows;
        i32 cols_x2, rows_x2;  // the client size asked for, in half cells
        bool hbar, vbar;
        i16 expect_virt_cols;  // -1: unchanged
    } cases[] = {
        {"both bars for a larger area", 80, 30, 41, 11, true, true, 80},
        {"no bars when all fits", 20, 5, 61, 21, false, false, 20},
        {"only the vertical bar", 20, 60, 61, 21, false, true, 20},
        {"a virtual width within the partial column", 30, 5, 59, 21, false, false, 29},
    };
    for (const Case& c : cases) {
        i16 id = Open("SIZED", 40, 10, c.virt_cols, c.virt_rows);
        ASSERT_NE(id, 0) << c.what;
        HWND window = Hwnd(id);
        i32 w8 = W8(id), h16 = H16(id);
        ASSERT_GT(w8, 0) << c.what;
        ASSERT_GT(h16, 0) << c.what;
        ResizeClient(window, c.cols_x2 * w8 / 16, c.rows_x2 * h16 / 32);

        RECT client;
        GetClientRect(window, &client);
        LONG style = GetWindowLongA(window, GWL_STYLE);
        EXPECT_EQ((style & WS_HSCROLL) != 0, c.hbar) << c.what;
        EXPECT_EQ((style & WS_VSCROLL) != 0, c.vbar) << c.what;
        // The scroll bars take their own width from the client area.
        RECT frame;
        GetWindowRect(window, &frame);
        // Whole cells of the client area that remains.
        EXPECT_EQ(State(id, WS_VISIBLE_COLS), client.right * 8 / w8) << c.what;
        EXPECT_EQ(State(id, WS_VISIBLE_ROWS), client.bottom * 16 / h16) << c.what;
        u8 flags = wl_Find(id)[WE_OPTIONS + WO_FLAGS36];
        EXPECT_EQ((flags & WO36_HBAR_SHOWN) != 0, c.hbar) << c.what;
        EXPECT_EQ((flags & WO36_VBAR_SHOWN) != 0, c.vbar) << c.what;
        EXPECT_EQ(State(id, WS_VIRTUAL_COLS), c.expect_virt_cols) << c.what;
        if (c.vbar) {
            int low = -1, high = -1;
            GetScrollRange(window, SB_VERT, &low, &high);
            EXPECT_EQ(low, 0) << c.what;
            EXPECT_EQ(high, 100) << c.what;
        }
        if (c.hbar) {
            // The bar is as high as the system says.
            RECT without;
            GetClientRect(window, &without);
            EXPECT_EQ(c.rows_x2 * h16 / 32 - without.bottom, GetSystemMetrics(SM_CYHSCROLL)) << c.what;
        }
        EndRun();
    }
}

TEST_F(WindowSizing, OffsetsStayInsideTheVirtualArea)
{
    i16 id = Open("OFFSETS", 40, 10, 80, 30);
    ASSERT_NE(id, 0);
    HWND window = Hwnd(id);
    wr_i16(wl_Find(id) + WE_STATE + WS_SCROLL_COLS, 35);
    wr_i16(wl_Find(id) + WE_STATE + WS_SCROLL_ROWS, 15);
    ResizeClient(window, 60 * W8(id) / 8 + 4, 20 * H16(id) / 16 + 4);
    i16 cols = State(id, WS_VISIBLE_COLS), rows = State(id, WS_VISIBLE_ROWS);
    EXPECT_EQ(State(id, WS_SCROLL_COLS), 80 - cols);
    EXPECT_EQ(State(id, WS_SCROLL_ROWS), 30 - rows);
}

TEST_F(WindowSizing, ResizeAndMoveReportMinusNineWhenAsked)
{
    std::vector<u8> block(2 + 10 + 40 + 122, 0);
    wr_i16(&block[2], 10);
    wr_i16(&block[4], 40);
    wr_i16(&block[6], 122);
    ASSERT_EQ(api_SetConverseBlock(block.data()), 0);
    ConverseNames* names = reinterpret_cast<ConverseNames*>(&block[52]);

    i16 id = Open("MOVED", 40, 10, 40, 10);
    ASSERT_NE(id, 0);
    HWND window = Hwnd(id);
    evt_SetConversationRunning(true);

    ResizeClient(window, 30 * W8(id) / 8, 8 * H16(id) / 16);
    EXPECT_EQ(evt_KeyEvent(), 0) << "not asked for";
    names->report_moves = 1;
    ResizeClient(window, 32 * W8(id) / 8, 8 * H16(id) / 16);
    EXPECT_EQ(evt_TakeKeyEvent(), EVT_RESIZED);

    // A move stores the position in position units.
    SetWindowPos(window, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(State(id, WS_COLUMN), origin.x / dc_GetPosUnitX());
    EXPECT_EQ(State(id, WS_ROW), origin.y / dc_GetPosUnitY());
    EXPECT_EQ(evt_TakeKeyEvent(), EVT_RESIZED);
    api_SetConverseBlock(nullptr);
}

TEST_F(WindowSizing, ScrollPanelMovesTheClientAreaByThePixelDifference)
{
    i16 id = Open("SCROLLED", 40, 10, 80, 30);
    ASSERT_NE(id, 0);
    HWND window = Hwnd(id);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    UpdateWindow(window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    i32 cw = unit_ColsToPixels(1), ch = unit_RowsToPixels(1);
    const COLORREF mark = RGB(255, 0, 0);
    const i32 x0 = 10 * cw, y0 = 6 * ch;
    HDC dc = GetDC(window);
    RECT spot = {x0, y0, x0 + 4, y0 + 4};
    HBRUSH red = CreateSolidBrush(mark);
    FillRect(dc, &spot, red);
    DeleteObject(red);
    ASSERT_EQ(GetPixel(dc, x0 + 1, y0 + 1), mark);
    ReleaseDC(window, dc);

    // Two columns right and one row down: the contents move left and up.
    wr_i16(wl_CurState() + WS_SCROLL_COLS, 2);
    wr_i16(wl_CurState() + WS_SCROLL_ROWS, 1);
    EXPECT_EQ(win_ScrollPanel(0, 0), 0);
    dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, x0 - 2 * cw + 1, y0 - ch + 1), mark);
    EXPECT_NE(GetPixel(dc, x0 + 1, y0 + 1), mark);
    ReleaseDC(window, dc);
    EXPECT_EQ(wl_CurId(), id);
}

static i16 s_hookRows = -1, s_hookCols = -1;
static i16 RecordScroll(i16 rows, i16 cols)
{
    s_hookRows = rows;
    s_hookCols = cols;
    return 0;
}

TEST_F(WindowSizing, ScrollPanelGoesToTheHookWhileRedirected)
{
    EngineHooks hooks = {};
    hooks.ScrollPanel = RecordScroll;
    hook_Install(&hooks);
    wp_SetRedirectMode(1);
    win_ScrollPanel(3, 4);
    wp_SetRedirectMode(0);
    hook_Install(hook_Inert());
    EXPECT_EQ(s_hookRows, 3);
    EXPECT_EQ(s_hookCols, 4);
}
