// Window scrolling: steps for several cell sizes, pages, percentages,
// clamping at both ends, the scroll bars, and the paged window turning pages
// with event -7.
#include "runtime/store/scroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/hooks.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/scrollwin.h"

// What the window layer was asked to do, seen through the redirect hooks.
struct ScrollCall {
    i16 prev_row;
    i16 prev_col;
};
struct BarCall {
    i16 position;
    char letter;
};
static std::vector<ScrollCall> s_scrolls;
static std::vector<BarCall> s_bars;

static i16 RecordScroll(i16 prev_row, i16 prev_col)
{
    s_scrolls.push_back({prev_row, prev_col});
    return 0;
}

static i16 RecordBar(i16 position, char letter)
{
    s_bars.push_back({position, letter});
    return 0;
}

// The geometry of the test window.
struct Geometry {
    i16 cell_w, cell_h;
    i16 visible_cols, visible_rows;
    i16 virtual_cols, virtual_rows;
    i16 h, v;
};

class Scroll : public testing::Test {
protected:
    u8 block[WE_HEAD] = {};

    void SetUp() override
    {
        wl_ResetPagedWindow();
        evt_TakeKeyEvent();
        s_scrolls.clear();
        s_bars.clear();
        EngineHooks hooks = {};
        hooks.ScrollPanel = RecordScroll;
        hooks.SetScrollPos = RecordBar;
        hook_Install(&hooks);
        wp_SetRedirectMode(1);
    }

    void TearDown() override
    {
        wp_SetRedirectMode(0);
        hook_Install(hook_Inert());
        wl_Point(nullptr);
        wl_ResetPagedWindow();
        evt_TakeKeyEvent();
    }

    // Makes a window of this geometry current (a block that stands for the
    // current window).
    void Window(const Geometry& g, char scroll_letter = 'r', i16 id = 7)
    {
        memset(block, 0, sizeof block);
        wr_i16(block + WE_TABLE, WE_TABLE_SIZE);
        wr_i16(block + WE_STATE_LEN, WS_SIZE);
        wr_i16(block + WE_OPTIONS_LEN, WO_SIZE);
        u8* s = block + WE_STATE;
        wr_i16(s + WS_ID, id);
        wr_i16(s + WS_CELL_WIDTH, g.cell_w);
        wr_i16(s + WS_CELL_HEIGHT, g.cell_h);
        wr_i16(s + WS_VISIBLE_COLS, g.visible_cols);
        wr_i16(s + WS_VISIBLE_ROWS, g.visible_rows);
        wr_i16(s + WS_VIRTUAL_COLS, g.virtual_cols);
        wr_i16(s + WS_VIRTUAL_ROWS, g.virtual_rows);
        wr_i16(s + WS_SCROLL_COLS, g.h);
        wr_i16(s + WS_SCROLL_ROWS, g.v);
        memcpy(block + WE_OPTIONS + WO_WINDOW_NAME, "SCROLLER", 8);
        block[WE_OPTIONS + WO_SCROLL] = scroll_letter;
        block[WE_OPTIONS + WO_SHOW] = 'y';
        wl_Point(block);
        s_scrolls.clear();
        s_bars.clear();
    }

    // A paged window at page `page` of `count`.
    void PagedWindow(const Geometry& g, i32 page, i32 count)
    {
        Window(g, 'm');
        wl_SetPage(page, count);
        s_bars.clear();
    }

    i16 H() { return rd_i16(block + WE_STATE + WS_SCROLL_COLS); }
    i16 V() { return rd_i16(block + WE_STATE + WS_SCROLL_ROWS); }
};

// 80 x 25 cells showing a 200 x 100 area.
static const Geometry kBig = {8, 16, 80, 25, 200, 100, 10, 10};

TEST_F(Scroll, OneTableOfCommandsOnAnOrdinaryWindow)
{
    struct Case {
        const char* what;
        Geometry g;
        i16 command, percentage;
        i16 h, v;           // offsets afterwards
        char bar;           // the bar set, 0 none
        i16 bar_position;
    } cases[] = {
        // Steps: one cell from 8 x 16 on, more cells for smaller cells; a cell
        // size of 0 is the default cell.
        {"right 8", kBig, SCR_RIGHT, 0, 11, 10, 'h', 11 * 100 / 120},
        {"right 4", {4, 16, 80, 25, 200, 100, 10, 10}, SCR_RIGHT, 0, 12, 10, 'h', 10},
        {"right 3", {3, 16, 80, 25, 200, 100, 10, 10}, SCR_RIGHT, 0, 12, 10, 'h', 10},
        {"right 0", {0, 16, 80, 25, 200, 100, 10, 10}, SCR_RIGHT, 0, 11, 10, 'h', 9},
        {"right -5", {-5, 16, 80, 25, 200, 100, 10, 10}, SCR_RIGHT, 0, 11, 10, 'h', 9},
        {"right 20", {20, 16, 80, 25, 200, 100, 10, 10}, SCR_RIGHT, 0, 11, 10, 'h', 9},
        {"left 2", {2, 16, 80, 25, 200, 100, 10, 10}, SCR_LEFT, 0, 6, 10, 'h', 5},
        {"down 16", kBig, SCR_DOWN, 0, 10, 11, 'v', 11 * 100 / 75},
        {"down 8", {8, 8, 80, 25, 200, 100, 10, 10}, SCR_DOWN, 0, 10, 12, 'v', 16},
        {"down 5", {8, 5, 80, 25, 200, 100, 10, 10}, SCR_DOWN, 0, 10, 13, 'v', 17},
        {"down 0", {8, 0, 80, 25, 200, 100, 10, 10}, SCR_DOWN, 0, 10, 11, 'v', 14},
        {"up 4", {8, 4, 80, 25, 200, 100, 10, 10}, SCR_UP, 0, 10, 6, 'v', 8},
        // Pages.
        {"page down", kBig, SCR_PAGE_DOWN, 0, 10, 35, 'v', 46},
        {"page up", kBig, SCR_PAGE_UP, 0, 10, 0, 'v', 0},
        {"page right", kBig, SCR_PAGE_RIGHT, 0, 90, 10, 'h', 75},
        {"page left", kBig, SCR_PAGE_LEFT, 0, 0, 10, 'h', 0},
        // Clamping at both ends.
        {"page down at the end", {8, 16, 80, 25, 200, 100, 10, 70}, SCR_PAGE_DOWN, 0, 10, 75, 'v', 100},
        {"page right at the end", {8, 16, 80, 25, 200, 100, 100, 10}, SCR_PAGE_RIGHT, 0, 120, 10, 'h', 100},
        {"down at the bottom", {8, 16, 80, 25, 200, 100, 10, 75}, SCR_DOWN, 0, 10, 75, 0, 0},
        {"up at the top", {8, 16, 80, 25, 200, 100, 10, 0}, SCR_UP, 0, 10, 0, 0, 0},
        {"left at the edge", {8, 16, 80, 25, 200, 100, 0, 10}, SCR_LEFT, 0, 0, 10, 0, 0},
        // A virtual area smaller than the window: nothing to scroll, never a
        // negative offset.
        {"down, small area", {8, 16, 80, 25, 60, 20, 0, 0}, SCR_DOWN, 0, 0, 0, 0, 0},
        {"page right, small area", {8, 16, 80, 25, 60, 20, 0, 0}, SCR_PAGE_RIGHT, 0, 0, 0, 0, 0},
        {"50 %, small area", {8, 16, 80, 25, 60, 20, 0, 0}, SCR_VERTICAL_PERCENT, 50, 0, 0, 0, 0},
        {"stale offsets, small area", {8, 16, 80, 25, 60, 20, 5, 5}, SCR_UP, 0, 0, 0, 'v', 0},
        // Percentages: the bar takes the percentage given.
        {"vertical 50 %", kBig, SCR_VERTICAL_PERCENT, 50, 10, 37, 'v', 50},
        {"vertical 100 %", kBig, SCR_VERTICAL_PERCENT, 100, 10, 75, 'v', 100},
        {"vertical 150 %", kBig, SCR_VERTICAL_PERCENT, 150, 10, 75, 'v', 100},
        {"horizontal 25 %", kBig, SCR_HORIZONTAL_PERCENT, 25, 30, 10, 'h', 25},
        {"horizontal -10 %", kBig, SCR_HORIZONTAL_PERCENT, -10, 0, 10, 'h', 0},
        // Other commands change nothing.
        {"unknown command", kBig, 99, 0, 10, 10, 0, 0},
    };
    for (const Case& c : cases) {
        Window(c.g);
        EXPECT_EQ(wl_Scroll(c.command, c.percentage), 0) << c.what;
        EXPECT_EQ(H(), c.h) << c.what;
        EXPECT_EQ(V(), c.v) << c.what;
        bool moved = c.h != c.g.h || c.v != c.g.v;
        ASSERT_EQ(s_scrolls.size(), moved ? 1u : 0u) << c.what;
        if (moved) {
            EXPECT_EQ(s_scrolls[0].prev_row, c.g.v) << c.what;
            EXPECT_EQ(s_scrolls[0].prev_col, c.g.h) << c.what;
        }
        ASSERT_EQ(s_bars.size(), c.bar != 0 ? 1u : 0u) << c.what;
        if (c.bar != 0) {
            EXPECT_EQ(s_bars[0].letter, c.bar) << c.what;
            EXPECT_EQ(s_bars[0].position, c.bar_position) << c.what;
        }
        EXPECT_EQ(evt_KeyEvent(), 0) << c.what;
    }
}

TEST_F(Scroll, FixedWindowDoesNotScroll)
{
    Window(kBig, 'n');
    block[WE_OPTIONS + WO_FLAGS32] = WO32_MIN_SIZE;
    block[WE_OPTIONS + WO_FLAGS36] = WO36_ANCHOR_FIELDS;
    wl_Scroll(SCR_PAGE_DOWN, 0);
    EXPECT_EQ(V(), 10);
    EXPECT_TRUE(s_scrolls.empty());

    // Either flag alone, or another letter, scrolls.
    block[WE_OPTIONS + WO_FLAGS36] = 0;
    wl_Scroll(SCR_PAGE_DOWN, 0);
    EXPECT_EQ(V(), 35);
    block[WE_OPTIONS + WO_FLAGS36] = WO36_ANCHOR_FIELDS;
    block[WE_OPTIONS + WO_SCROLL] = 'r';
    wl_Scroll(SCR_PAGE_DOWN, 0);
    EXPECT_EQ(V(), 60);
}

TEST_F(Scroll, NoCurrentWindow)
{
    wl_Point(nullptr);
    EXPECT_EQ(wl_Scroll(SCR_DOWN, 0), 1);
    EXPECT_EQ(wl_UpdateScrollBar(-1, 'v'), 1);
    EXPECT_EQ(wl_SetPage(2, 3), 1);
    EXPECT_EQ(wl_ScrollBarPosition('v'), 0);
    EXPECT_TRUE(s_bars.empty());
}

// ---------------------------------------------------------------------------
// The paged window

// 20 rows of 60 visible per page.
static const Geometry kPage = {8, 16, 80, 20, 80, 60, 0, 0};

TEST_F(Scroll, PagedWindowTurnsPages)
{
    struct Case {
        const char* what;
        i32 page, count;
        i16 v;         // offset before
        i16 command, percentage;
        i32 page_after;
        i16 v_after;
        bool event;
    } cases[] = {
        {"down at the bottom of page 3 of 5", 3, 5, 40, SCR_DOWN, 0, 4, 0, true},
        {"page down at the bottom", 3, 5, 40, SCR_PAGE_DOWN, 0, 4, 0, true},
        {"down at the bottom of the last page", 5, 5, 40, SCR_DOWN, 0, 5, 40, false},
        {"down inside the page", 3, 5, 10, SCR_DOWN, 0, 3, 11, false},
        {"page down to the bottom stops there", 3, 5, 30, SCR_PAGE_DOWN, 0, 3, 40, false},
        {"up at the top of page 2", 2, 5, 0, SCR_UP, 0, 1, 40, true},
        {"page up at the top of page 4", 4, 5, 0, SCR_PAGE_UP, 0, 3, 40, true},
        {"up at the top of page 1", 1, 5, 0, SCR_UP, 0, 1, 0, false},
        {"page up to the top stops there", 2, 5, 5, SCR_PAGE_UP, 0, 2, 0, false},
        {"50 % of 10 pages", 1, 10, 12, SCR_VERTICAL_PERCENT, 50, 5, 0, true},
        {"0 % is the first page", 4, 10, 12, SCR_VERTICAL_PERCENT, 0, 1, 0, true},
        {"100 % is the last page", 4, 10, 12, SCR_VERTICAL_PERCENT, 100, 10, 0, true},
        {"the same page", 5, 10, 12, SCR_VERTICAL_PERCENT, 55, 5, 12, false},
        {"200 % is the last page", 4, 10, 12, SCR_VERTICAL_PERCENT, 200, 10, 0, true},
    };
    for (const Case& c : cases) {
        Geometry g = kPage;
        g.v = c.v;
        PagedWindow(g, c.page, c.count);
        evt_TakeKeyEvent();
        ASSERT_TRUE(wl_IsPagedWindow()) << c.what;
        wl_Scroll(c.command, c.percentage);
        EXPECT_EQ(wl_GetPage(), c.page_after) << c.what;
        EXPECT_EQ(V(), c.v_after) << c.what;
        EXPECT_EQ(evt_TakeKeyEvent(), c.event ? EVT_PAGE_CHANGED : 0) << c.what;
        // A page turn hands over to the application: the client area is not
        // scrolled meanwhile.
        bool moved = !c.event && c.v_after != c.v;
        EXPECT_EQ(s_scrolls.size(), moved ? 1u : 0u) << c.what;
    }
}

TEST_F(Scroll, PagedWindowWithTheWholeHeightVisible)
{
    Geometry g = {8, 16, 80, 25, 80, 20, 0, 0};
    PagedWindow(g, 2, 3);
    wl_Scroll(SCR_DOWN, 0);
    EXPECT_EQ(wl_GetPage(), 3);
    EXPECT_EQ(V(), 0);
    EXPECT_EQ(evt_TakeKeyEvent(), EVT_PAGE_CHANGED);
    wl_Scroll(SCR_DOWN, 0);  // the last page
    EXPECT_EQ(wl_GetPage(), 3);
    EXPECT_EQ(evt_TakeKeyEvent(), 0);
    wl_Scroll(SCR_UP, 0);
    EXPECT_EQ(wl_GetPage(), 2);
    EXPECT_EQ(V(), 0);  // no room: the bottom is the top
    EXPECT_EQ(evt_TakeKeyEvent(), EVT_PAGE_CHANGED);
}

TEST_F(Scroll, PendingPageEventHoldsTheClientArea)
{
    Geometry g = kPage;
    g.v = 40;
    PagedWindow(g, 1, 3);
    wl_Scroll(SCR_DOWN, 0);
    EXPECT_EQ(evt_KeyEvent(), EVT_PAGE_CHANGED);
    // Until the conversation takes the event, offsets change but the client
    // area and the bar wait for the page.
    s_bars.clear();
    wl_Scroll(SCR_DOWN, 0);
    EXPECT_EQ(V(), 1);
    EXPECT_TRUE(s_scrolls.empty());
    EXPECT_TRUE(s_bars.empty());
    evt_TakeKeyEvent();
    wl_Scroll(SCR_DOWN, 0);
    EXPECT_EQ(V(), 2);
    EXPECT_EQ(s_scrolls.size(), 1u);
}

TEST_F(Scroll, OnlyThePagedWindowTurnsPages)
{
    Geometry g = kPage;
    g.v = 40;
    PagedWindow(g, 2, 5);
    // Another window with letter 'm' is not the paged window.
    Window(g, 'm', 8);
    EXPECT_FALSE(wl_IsPagedWindow());
    wl_Scroll(SCR_DOWN, 0);
    EXPECT_EQ(wl_GetPage(), 2);
    EXPECT_EQ(evt_KeyEvent(), 0);
    // Nor is the paged window once its letter is no longer 'm'.
    Window(g, 'r', 7);
    EXPECT_FALSE(wl_IsPagedWindow());
    wl_Scroll(SCR_DOWN, 0);
    EXPECT_EQ(wl_GetPage(), 2);
    EXPECT_EQ(evt_KeyEvent(), 0);
}

TEST_F(Scroll, VerticalBarCoversAllPages)
{
    struct Case {
        i32 page, count;
        i16 v;
        i16 position;
    } cases[] = {
        {2, 4, 0, 25},   // page 2 of 4 at its top
        {1, 4, 0, 0},
        {1, 4, 30, 12},  // 30 of a 60-row range: half a page
        {4, 4, 40, 100}, // the last page at its bottom
        {4, 4, 0, 75},
        {3, 0, 0, 0},    // no page count: one page
        {0, 0, 20, 50},  // neither page nor count stored: one page
    };
    for (const Case& c : cases) {
        Geometry g = kPage;
        g.v = c.v;
        Window(g, 'm');
        wl_ResetPagedWindow();
        wl_SetPage(c.page, c.count);
        EXPECT_EQ(wl_ScrollBarPosition('v'), c.position) << c.page << "/" << c.count << " at " << c.v;
    }
    // An ordinary window's bars.
    Window(kBig);
    EXPECT_EQ(wl_ScrollBarPosition('v'), 13);
    EXPECT_EQ(wl_ScrollBarPosition('h'), 8);
    Window({8, 16, 80, 25, 60, 20, 0, 0});
    EXPECT_EQ(wl_ScrollBarPosition('v'), 0);
    EXPECT_EQ(wl_ScrollBarPosition('h'), 0);
}

TEST_F(Scroll, SetPageKeepsWhatIsNotGivenAndSetsTheBarOnChange)
{
    Window(kPage, 'm');
    wl_SetPage(2, 4);
    ASSERT_EQ(s_bars.size(), 1u);
    EXPECT_EQ(s_bars[0].letter, 'v');
    EXPECT_EQ(s_bars[0].position, 25);
    s_bars.clear();
    wl_SetPage(0, 0);  // nothing given, nothing changes
    wl_SetPage(2, 4);  // the same
    EXPECT_TRUE(s_bars.empty());
    wl_SetPage(3, 0);
    EXPECT_EQ(wl_GetPage(), 3);
    EXPECT_EQ(wl_GetPageCount(), 4);
    EXPECT_EQ(s_bars.size(), 1u);
    wl_SetPage(-1, -5);  // negative values are not pages
    EXPECT_EQ(wl_GetPage(), 3);
    EXPECT_EQ(wl_GetPageCount(), 4);
    EXPECT_EQ(wl_PagedWindow().window_id, 7);
}

TEST_F(Scroll, EndOfRunForgetsThePagedWindow)
{
    Geometry g = kPage;
    g.v = 40;
    PagedWindow(g, 1, 3);
    wl_Scroll(SCR_DOWN, 0);
    ASSERT_EQ(evt_KeyEvent(), EVT_PAGE_CHANGED);
    i16 code = 16;
    EXPECT_EQ(api_Dispatch(&code, nullptr), 0);
    EXPECT_EQ(wl_PagedWindow().window_id, 0);
    EXPECT_EQ(wl_GetPage(), 0);
    EXPECT_EQ(wl_GetPageCount(), 0);
    EXPECT_EQ(evt_KeyEvent(), 0);
}
