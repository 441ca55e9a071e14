// The status bar and the message line in real windows: the bar found by its
// handle also when a field control has its id, part lists and plain parts
// read back from the bar, the indicators and their timer, and the message
// line drawn across the window's bottom row.
#include "runtime/windows/statusbar.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/draw.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

using namespace ptk;

static const char kTestClass[] = "StatusBarTestWindow";
static const COLORREF kWindowBackground = RGB(0, 160, 0);

class StatusLine : public ::testing::Test {
protected:
    std::string path;
    std::vector<HWND> made;

    void SetUp() override
    {
        EndRun();
        stl_Reset();
        static HBRUSH s_brush = CreateSolidBrush(kWindowBackground);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = s_brush;
        wc.lpszClassName = kTestClass;
        RegisterClassA(&wc);
        path = tk_TempDir("statusbar") + "statusbar.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override
    {
        stl_Reset();
        EndRun();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (IsWindow(*it)) DestroyWindow(*it);
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    // Opens window `name` of cols x rows cells and gives it a visible
    // top-level Windows window when the window layer has not made one; the
    // window is current.
    HWND OpenWindowWithHwnd(const std::string& name, i16 cols, i16 rows)
    {
        std::vector<u8> b = WindowBlock(name, cols, rows, 0);
        if (api_Call(0, b.data()) != 0) return nullptr;
        HWND w = unit_GetCurrentHwnd();
        if (!IsWindow(w)) {
            w = CreateWindowA(kTestClass, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 360, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
            made.push_back(w);
            wr_u32(wl_CurState() + WS_HWND, (u32)(uintptr_t)w);
        }
        ShowWindow(w, SW_SHOWNORMAL);
        UpdateWindow(w);
        Pump();
        return w;
    }

    static std::string PartText(HWND bar, int part)
    {
        char text[300] = {};
        SendMessageA(bar, SB_GETTEXTA, part, (LPARAM)text);
        return text;
    }

    static std::vector<int> Parts(HWND bar)
    {
        int edges[STL_MAX_PARTS + 1] = {};
        int n = (int)SendMessageA(bar, SB_GETPARTS, STL_MAX_PARTS + 1, (LPARAM)edges);
        return std::vector<int>(edges, edges + n);
    }

    static void Show(const std::string& text)
    {
        stl_ShowMessageLine(0, text.data(), (i16)text.size());
    }

    // Writes and loads panel `name` into the current window: `rows` high,
    // with the attribute bytes given.
    static void LoadPanel(const std::string& name, i16 rows, std::vector<std::pair<int, u8>> attributes = {},
                          i16 message_length = 0)
    {
        PanelDesc p;
        p.name = name;
        p.width = 40;
        p.height = rows;
        p.attribute_bytes = attributes;
        std::vector<u8> body = PanelBody(p);
        // The message-length word of the geometry part.
        wr_i16(&body[28 + 32 + offsetof(PanelHeaderGeometry, message_length)], message_length);
        ASSERT_EQ(WriteRecord(name, body), 0);
        ASSERT_EQ(CallName(2, name), 0);
    }
};

TEST_F(StatusLine, TheStatusBarIsFoundByItsHandleNotByItsId)
{
    HWND w = OpenWindowWithHwnd("MAIN", 60, 20);
    ASSERT_NE(w, nullptr);
    // A field control that got the status bar's id before the bar exists.
    HWND spin = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, w, (HMENU)(INT_PTR)STL_STATUS_ID,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(stl_GetStatusBar(w), nullptr);

    ASSERT_EQ(win_CreateStatusBar(), 0);
    HWND bar = stl_GetStatusBar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar, spin);
    EXPECT_EQ(GetParent(bar), w);
    EXPECT_EQ(GetDlgCtrlID(bar), STL_STATUS_ID);
    char cls[64] = {};
    GetClassNameA(bar, cls, sizeof cls);
    EXPECT_STREQ(cls, STATUSCLASSNAMEA);

    // A second call gives the window no second bar.
    ASSERT_EQ(win_CreateStatusBar(), 0);
    EXPECT_EQ(stl_GetStatusBar(w), bar);
    int bars = 0;
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        GetClassNameA(c, cls, sizeof cls);
        if (strcmp(cls, STATUSCLASSNAMEA) == 0) ++bars;
    }
    EXPECT_EQ(bars, 1);

    // A status text goes to the bar; the field keeps its text.
    LoadPanel("HELP", 20, {{offsetof(PanelHeaderAttributes, flags67), PA67_STATUS_BAR_MESSAGE}});
    Show("Ready");
    EXPECT_EQ(PartText(bar, 0), "Ready");
    char field_text[32] = {};
    GetWindowTextA(spin, field_text, sizeof field_text);
    EXPECT_STREQ(field_text, "");

    // A bar destroyed on its own is no bar.
    DestroyWindow(bar);
    EXPECT_EQ(stl_GetStatusBar(w), nullptr);
    Show("Nowhere");  // nothing to write into, and no crash
}

TEST_F(StatusLine, PartListsAndPlainPartsReadBack)
{
    HWND w = OpenWindowWithHwnd("MAIN", 60, 20);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(win_CreateStatusBar(), 0);
    HWND bar = stl_GetStatusBar(w);
    ASSERT_NE(bar, nullptr);
    LoadPanel("HELP", 20, {{offsetof(PanelHeaderAttributes, flags67), PA67_STATUS_BAR_MESSAGE}});

    // Width 100 tenths with a plain text, 60 tenths borderless with the
    // time, the rest with Caps Lock.
    Show("/100/ /Order entry/60/n/$TIM/-1/ /$CAP/");
    i32 first = g_units.tenth_cols(100);
    std::vector<int> expected = {first, first + g_units.tenth_cols(60), -1};
    EXPECT_EQ(Parts(bar), expected);
    EXPECT_EQ(first, unit_ColsToPixels(10));
    EXPECT_EQ(PartText(bar, 0), "Order entry");
    LRESULT style1 = SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0);
    EXPECT_EQ(HIWORD(style1) & SBT_NOBORDERS, SBT_NOBORDERS);
    LRESULT style0 = SendMessageA(bar, SB_GETTEXTLENGTHA, 0, 0);
    EXPECT_EQ(HIWORD(style0) & SBT_NOBORDERS, 0);

    const i16* parts = stl_GetIndicatorParts();
    EXPECT_EQ(parts[STL_IND_TIME], 1);
    EXPECT_EQ(parts[STL_IND_CAPS], 2);
    EXPECT_EQ(parts[STL_IND_NUM], -1);
    EXPECT_EQ(stl_GetIndicatorWindow(), w);

    // The indicators show the time and the Caps Lock state; the borderless
    // style stays.
    char before[100] = {}, after[100] = {};
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, before, sizeof before);
    EXPECT_EQ(stl_UpdateIndicators(), 0);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, after, sizeof after);
    std::string time = PartText(bar, 1);
    EXPECT_TRUE(time == before || time == after) << time;
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(PartText(bar, 2), (GetKeyState(VK_CAPITAL) & 1) ? "CAP" : "");
    EXPECT_EQ(HIWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0)) & SBT_NOBORDERS, SBT_NOBORDERS);

    // The 200 ms timer arrives at the window.
    MSG msg;
    bool timer = false;
    for (DWORD start = GetTickCount(); !timer && GetTickCount() - start < 2000;) {
        if (PeekMessageA(&msg, w, WM_TIMER, WM_TIMER, PM_REMOVE))
            timer = msg.wParam == STL_TIMER_ID;
        else
            Sleep(20);
    }
    EXPECT_TRUE(timer);

    // Plain parts: each word after a slash goes into the next part.
    Show("/one/two");
    EXPECT_EQ(PartText(bar, 0), "one");
    EXPECT_EQ(PartText(bar, 1), "two");
    // A text without a leading delimiter is part 0.
    Show("Saved");
    EXPECT_EQ(PartText(bar, 0), "Saved");
    EXPECT_EQ(PartText(bar, 1), "two");
}

TEST_F(StatusLine, ANewPartListEndsTheIndicatorsOfTheOldOne)
{
    HWND w = OpenWindowWithHwnd("MAIN", 60, 20);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(win_CreateStatusBar(), 0);
    HWND bar = stl_GetStatusBar(w);
    LoadPanel("HELP", 20, {{offsetof(PanelHeaderAttributes, flags67), PA67_STATUS_BAR_MESSAGE}});

    Show("/100/ /Order/60/ /$TIM/-1/ /$INS/");
    ASSERT_EQ(stl_GetIndicatorParts()[STL_IND_TIME], 1);
    stl_UpdateIndicators();
    EXPECT_EQ(PartText(bar, 2), "OVR");

    // The new list has texts where the indicators were.
    Show("\\200\\ \\Customer\\-1\\ \\Total\\");
    EXPECT_EQ(Parts(bar).size(), 2u);
    for (int k = 0; k < STL_IND_COUNT; ++k) EXPECT_EQ(stl_GetIndicatorParts()[k], -1) << k;
    EXPECT_EQ(stl_GetIndicatorWindow(), nullptr);
    stl_UpdateIndicators();
    EXPECT_EQ(PartText(bar, 0), "Customer");
    EXPECT_EQ(PartText(bar, 1), "Total");
}

TEST_F(StatusLine, IndicatorsEndWithTheWindowThatHoldsTheirTimer)
{
    HWND w = OpenWindowWithHwnd("CLOCK", 60, 20);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(win_CreateStatusBar(), 0);
    LoadPanel("HELP", 20, {{offsetof(PanelHeaderAttributes, flags67), PA67_STATUS_BAR_MESSAGE}});
    Show("/100/ /$CAP/-1/ /Text/");
    ASSERT_EQ(stl_GetIndicatorWindow(), w);
    // Windows may hand the handle to a later window: a timer window that is
    // gone is no timer window.
    u8 none[2] = {};
    api_Call(12, none);
    if (IsWindow(w)) DestroyWindow(w);
    Pump();
    EXPECT_EQ(stl_GetIndicatorWindow(), nullptr);
    EXPECT_EQ(stl_GetIndicatorParts()[STL_IND_CAPS], -1);
    EXPECT_EQ(stl_UpdateIndicators(), 0);
}

TEST_F(StatusLine, AFramedWindowsTextGoesToTheFramesBarAndMinusTwoToTheTopLevels)
{
    HWND top = OpenWindowWithHwnd("TOP", 60, 20);
    ASSERT_EQ(win_CreateStatusBar(), 0);
    HWND top_bar = stl_GetStatusBar(top);
    i16 top_id = wl_CurId();
    HWND framewin = OpenWindowWithHwnd("FRAME", 60, 20);
    ASSERT_EQ(win_CreateStatusBar(), 0);
    HWND frame_bar = stl_GetStatusBar(framewin);
    i16 frame_id = wl_CurId();
    wr_i16(wl_CurState() + WS_PARENT, top_id);  // the frame lies inside TOP

    // A child inside the frame; its own window has no bar.
    HWND child = OpenWindowWithHwnd("CHILD", 40, 10);
    wr_i16(wl_CurState() + WS_PARENT, frame_id);
    wr_i16(wl_CurState() + WS_FRAME_MARK, 3);
    ASSERT_NE(child, nullptr);
    LoadPanel("HELP", 10, {{offsetof(PanelHeaderAttributes, flags67), PA67_STATUS_BAR_MESSAGE}});
    Show("In the frame");
    EXPECT_EQ(PartText(frame_bar, 0), "In the frame");
    EXPECT_EQ(PartText(top_bar, 0), "");

    LoadPanel("TOPHELP", 10, {}, -2);
    Show("At the top");
    EXPECT_EQ(PartText(top_bar, 0), "At the top");
    EXPECT_EQ(PartText(frame_bar, 0), "In the frame");
    EXPECT_FALSE(stl_GetMessageLineState().drawn);
}

TEST_F(StatusLine, TheMessageLineFillsTheBottomRow)
{
    HWND w = OpenWindowWithHwnd("MAIN", 60, 20);
    ASSERT_NE(w, nullptr);
    LoadPanel("LINE", 20);
    RECT client;
    GetClientRect(w, &client);

    // The client area in a colour of its own, whatever the window's class
    // paints.
    HDC fill = GetDC(w);
    HBRUSH background = CreateSolidBrush(kWindowBackground);
    FillRect(fill, &client, background);
    DeleteObject(background);
    ReleaseDC(w, fill);

    std::string text = "Enter the customer number";
    stl_ShowMessageLine(1, text.data(), (i16)text.size());
    const MessageLineState& line = stl_GetMessageLineState();
    ASSERT_TRUE(line.drawn);
    EXPECT_EQ(line.window, w);
    EXPECT_EQ(line.band.bottom, client.bottom);
    EXPECT_EQ(line.band.left, client.left);
    EXPECT_EQ(line.band.right, client.right);
    i32 height = line.band.bottom - line.band.top;
    EXPECT_GE(height, STL_MIN_LINE_HEIGHT);
    HDC measure = GetDC(w);
    HGDIOBJ old = current_font_handle ? SelectObject(measure, current_font_handle) : nullptr;
    TEXTMETRICA tm = {};
    GetTextMetricsA(measure, &tm);
    if (old) SelectObject(measure, old);
    ReleaseDC(w, measure);
    EXPECT_EQ(height, tm.tmHeight > STL_MIN_LINE_HEIGHT ? (i32)tm.tmHeight : (i32)STL_MIN_LINE_HEIGHT);

    // The bottom row of cells lies in the band: its pixels are the band's,
    // not the window's background, and the text is drawn in it; the row
    // above the band keeps the background.
    i32 cell = unit_RowsToPixels(1);
    ASSERT_GT(cell, 0);
    HDC dc = GetDC(w);
    COLORREF band_pixel = GetPixel(dc, client.right - 4, client.bottom - cell / 2);
    COLORREF above = GetPixel(dc, client.right - 4, line.band.top - 3 - cell / 2);
    bool text_pixel = false;
    COLORREF fg = clr_GetColourRef(0, 'f');
    for (int y = line.band.top; y < line.band.bottom && !text_pixel; ++y)
        for (int x = STL_TEXT_X; x < STL_TEXT_X + 80 && !text_pixel; ++x) text_pixel = GetPixel(dc, x, y) == fg;
    ReleaseDC(w, dc);
    EXPECT_NE(band_pixel, kWindowBackground);
    EXPECT_EQ(band_pixel, clr_GetColourRef(0, 'b'));
    EXPECT_EQ(above, kWindowBackground);
    EXPECT_TRUE(text_pixel);
}

TEST_F(StatusLine, NoMessageLineInAWindowTooSmallForItsPanel)
{
    HWND w = OpenWindowWithHwnd("MAIN", 60, 10);
    ASSERT_NE(w, nullptr);
    wr_i16(wl_CurState() + WS_VIRTUAL_ROWS, 30);  // the window shows 10 of 30 rows
    LoadPanel("LINE", 30);
    Show("Hidden");
    EXPECT_FALSE(stl_GetMessageLineState().drawn);

    // A tab page counts its parent's rows: a parent that shows them all lets
    // the line be drawn.
    i16 page = wl_CurId();
    HWND parent = OpenWindowWithHwnd("PARENT", 60, 30);
    ASSERT_NE(parent, nullptr);
    i16 parent_id = wl_CurId();
    ASSERT_EQ(wl_Select(page), 0);
    wr_i16(wl_CurState() + WS_PARENT, parent_id);
    wl_CurOptions()[WO_TYPE] = WL_TYPE_TAB_PAGE;
    ASSERT_EQ(CallName(18, "LINE"), 0);
    Show("Shown");
    EXPECT_TRUE(stl_GetMessageLineState().drawn);
}
