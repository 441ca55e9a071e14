// The parent-frame codes 75 to 79 on a framed window in real windows: the
// frame is a top-level window, the child a child window of its client; the
// codes refit, activate, show again and detach, and frames or children that
// are not open answer 1.
#include "runtime/api/frame_codes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/parframe.h"
#include "runtime/windows/statusbar.h"

using namespace ptk;

static const char kTestClass[] = "FrameCodesTestWindow";

class FrameCodes : public ::testing::Test {
protected:
    std::string path;
    std::vector<HWND> made;  // windows this test created by hand

    void SetUp() override
    {
        EndRun();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kTestClass;
        RegisterClassA(&wc);
        path = tk_TempDir("frames") + "frames.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override
    {
        EndRun();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (IsWindow(*it)) DestroyWindow(*it);
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    static HWND HwndOf(i16 id)
    {
        u8* e = wl_Find(id);
        return e ? (HWND)(uintptr_t)rd_u32(e + WE_STATE + WS_HWND) : nullptr;
    }

    // Gives window `id` a Windows window when the window layer has not made
    // one: a top-level window, or a child of its parent's window.
    void EnsureWindow(i16 id)
    {
        u8* e = wl_Find(id);
        ASSERT_NE(e, nullptr);
        if (IsWindow(HwndOf(id))) return;
        i16 parent = rd_i16(e + WE_STATE + WS_PARENT);
        HWND parent_hwnd = parent > 0 ? HwndOf(parent) : nullptr;
        DWORD style = parent_hwnd ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        HWND w = CreateWindowA(kTestClass, "", style, 0, 0, 400, 300, parent_hwnd, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
        ASSERT_NE(w, nullptr);
        made.push_back(w);
        wr_u32(wl_Find(id) + WE_STATE + WS_HWND, (u32)(uintptr_t)w);
        if (wl_Find(id)[WE_OPTIONS + WO_FLAGS32] & WO32_STATUS_BAR) {
            wl_Select(id);
            win_CreateStatusBar();
        }
    }

    // Opens window `name` in frame mode through code 0 with the frame mark
    // `mark` (the rows above it) and gives frame and child real windows.
    // Answers the child's id.
    i16 OpenFramed(const std::string& name, i16 mark)
    {
        std::vector<u8> b = WindowBlock(name, 40, 10, 0);
        b[WE_OPTIONS + WO_FLAGS32] = WO32_STATUS_BAR;
        wr_i16(&b[WE_STATE + WS_FRAME_MARK], mark);
        if (api_Call(0, b.data()) != 0) return 0;
        i16 child = wl_CurId();
        i16 frame = rd_i16(wl_CurState() + WS_PARENT);
        EnsureWindow(frame);
        EnsureWindow(child);
        wl_Select(child);
        return child;
    }

    static i16 IdOf(const std::string& name)
    {
        std::vector<u8> b = WindowBlock(name, 0, 0, 0, "", 0);
        if (api_Call(34, b.data()) != 0) return 0;
        return rd_i16(&b[WE_STATE + WS_ID]);
    }

    static std::string FrameNameOf(i16 child)
    {
        char name[8];
        par_FrameName(child, name);
        return std::string(name, 8);
    }
};

TEST_F(FrameCodes, AFramedWindowIsAChildOfItsFrameAndTheCodesMoveBetweenThem)
{
    i16 child = OpenFramed("ORDERS", 40);
    ASSERT_NE(child, 0);
    i16 frame = IdOf(FrameNameOf(child));
    ASSERT_NE(frame, 0);
    EXPECT_EQ(rd_i16(wl_Find(child) + WE_STATE + WS_PARENT), frame);
    EXPECT_EQ(rd_i16(wl_Find(child) + WE_STATE + WS_ROW), 40 / 4);
    EXPECT_EQ(rd_i16(wl_Find(child) + WE_STATE + WS_FRAME_MARK), 40);
    ASSERT_TRUE(IsWindow(HwndOf(frame)));
    EXPECT_EQ(GetParent(HwndOf(child)), HwndOf(frame));
    EXPECT_EQ(GetAncestor(HwndOf(child), GA_ROOT), HwndOf(frame));
    // The status bar belongs to the frame, not to the child.
    EXPECT_NE(stl_GetStatusBar(HwndOf(frame)), nullptr);
    EXPECT_EQ(stl_GetStatusBar(HwndOf(child)), nullptr);

    // 76 from the child: the frame becomes current; 77 from the frame: back
    // to the child.
    wl_Select(child);
    u8 none[2] = {};
    EXPECT_EQ(api_Call(76, none), 0);
    EXPECT_EQ(wl_CurId(), frame);
    EXPECT_EQ(api_Call(77, none), 0);
    EXPECT_EQ(wl_CurId(), child);

    // 78 shows the window in its frame again; it answers 0 with a frame and
    // without one.
    EXPECT_EQ(api_Call(78, none), 0);
    EXPECT_EQ(wl_CurId(), child);

    // 75: the frame takes the child's 8 x 16 cells and 3 rows of its own.
    std::vector<u8> fit = WindowBlock("ORDERS", 40, 3, 0);
    wr_i16(&fit[WE_STATE + WS_CELL_WIDTH], 8);
    wr_i16(&fit[WE_STATE + WS_CELL_HEIGHT], 16);
    i16 frame_rows_before = rd_i16(wl_Find(frame) + WE_STATE + WS_VISIBLE_ROWS);
    EXPECT_EQ(api_Call(75, fit.data()), 0);
    EXPECT_EQ(wl_CurId(), child);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_FRAME_MARK), 3);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_ROW), 16 * 3 / 4);
    u8* fs = wl_Find(frame) + WE_STATE;
    EXPECT_EQ(rd_i16(fs + WS_CELL_WIDTH), 8);
    EXPECT_EQ(rd_i16(fs + WS_CELL_HEIGHT), 16);
    // Rows in 1-pixel cells become 16-pixel rows; the 40 old frame rows give
    // way to the 3 new ones.
    EXPECT_EQ(rd_i16(fs + WS_VISIBLE_ROWS), frame_rows_before / 16 + 3 - 40 / 16);

    // 79 detaches: the child moves to the top of the frame; a second 79 has
    // no frame rows left to give up.
    i16 rows_before_detach = rd_i16(wl_Find(frame) + WE_STATE + WS_VISIBLE_ROWS);
    EXPECT_EQ(api_Call(79, none), 0);
    EXPECT_EQ(wl_CurId(), child);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_FRAME_MARK), -1);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_ROW), 0);
    EXPECT_EQ(rd_i16(wl_Find(frame) + WE_STATE + WS_VISIBLE_ROWS), rows_before_detach - 3);
    EXPECT_EQ(api_Call(79, none), 1);

    // A detached window still has its frame: 76, 77 and 78 reach it.
    EXPECT_EQ(api_Call(78, none), 0);
    EXPECT_EQ(wl_CurId(), child);
    EXPECT_EQ(api_Call(76, none), 0);
    EXPECT_EQ(wl_CurId(), frame);
    EXPECT_EQ(api_Call(77, none), 0);
    EXPECT_EQ(wl_CurId(), child);

    // Closing the child closes its frame with it.
    EXPECT_EQ(api_Call(12, none), 0);
    EXPECT_EQ(IdOf(FrameNameOf(child)), 0);
}

TEST_F(FrameCodes, WindowsWithoutAFrameAnswerOne)
{
    ASSERT_EQ(OpenWindow("PLAIN", 40, 10), 0);
    i16 plain = wl_CurId();
    u8 none[2] = {};
    std::vector<u8> fit = WindowBlock("PLAIN", 40, 3, 0);
    struct Case {
        i16 code;
        u8* block;
        i32 answer;
    } cases[] = {{75, fit.data(), 1}, {76, none, 1}, {77, none, 1}, {78, none, 0}, {79, none, 1}};
    for (const Case& c : cases) {
        wl_Select(plain);
        EXPECT_EQ(api_Call(c.code, c.block), c.answer) << "code " << c.code;
        EXPECT_EQ(wl_CurId(), plain) << "code " << c.code;
    }
    // Code 75 without a block, or with a malformed one.
    EXPECT_EQ(api_Call(75, nullptr), 1);
}

TEST_F(FrameCodes, AFrameOrChildThatIsNotOpenAnswersOne)
{
    i16 child = OpenFramed("ORDERS", 40);
    ASSERT_NE(child, 0);
    i16 frame = IdOf(FrameNameOf(child));
    ASSERT_NE(frame, 0);
    u8 none[2] = {};

    // The frame no longer carries the child's number: 76 finds no frame of
    // that name, and 77 from the frame no child.
    u8* frame_name = wl_Find(frame) + WE_OPTIONS + WO_WINDOW_NAME;
    memcpy(frame_name, FrameNameOf(99).data(), 8);
    wl_Select(child);
    EXPECT_EQ(api_Call(76, none), 1);
    EXPECT_EQ(wl_CurId(), child);
    wl_Select(frame);
    EXPECT_EQ(api_Call(77, none), 1);
    EXPECT_EQ(wl_CurId(), frame);
    memcpy(wl_Find(frame) + WE_OPTIONS + WO_WINDOW_NAME, "$par0x1 ", 8);
    wl_Select(frame);
    EXPECT_EQ(api_Call(77, none), 1);

    // The child's parent is no open window (its frame went away): the frame
    // name finds nothing either.
    wr_i16(wl_Find(child) + WE_STATE + WS_PARENT, 98);
    ASSERT_EQ(wl_Select(child), 0);
    EXPECT_EQ(api_Call(76, none), 1);
    EXPECT_EQ(api_Call(79, none), 1);
    std::vector<u8> fit = WindowBlock("ORDERS", 40, 3, 0);
    EXPECT_EQ(api_Call(75, fit.data()), 1);
    EXPECT_EQ(api_Call(78, none), 0);
    EXPECT_EQ(wl_CurId(), child);
}

TEST_F(FrameCodes, RefitWithoutRowsTakesTheNamedPanelsRows)
{
    PanelDesc tools;
    tools.name = "TOOLS";
    tools.height = 2;
    tools.width = 40;
    ASSERT_EQ(WriteRecord(tools.name, PanelBody(tools)), 0);
    i16 child = OpenFramed("ORDERS", 40);
    ASSERT_NE(child, 0);
    i16 frame = IdOf(FrameNameOf(child));

    std::vector<u8> fit = WindowBlock("ORDERS", 40, 0, 0);
    wr_i16(&fit[WE_STATE + WS_CELL_WIDTH], 8);
    wr_i16(&fit[WE_STATE + WS_CELL_HEIGHT], 16);
    memcpy(&fit[WE_OPTIONS + WO_PANEL_NAME], N8("TOOLS").data(), 8);
    wl_Select(child);
    EXPECT_EQ(api_Call(75, fit.data()), 0);
    EXPECT_EQ(wl_CurId(), child);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_FRAME_MARK), 2);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_ROW), 16 * 2 / 4);
    EXPECT_EQ(std::string((char*)wl_Find(frame) + WE_OPTIONS + WO_PANEL_NAME, 8), N8("TOOLS"));

    // A panel that cannot be loaded gives no rows: the child stays framed
    // with a mark of -1 and sits at the frame's top.
    memcpy(&fit[WE_OPTIONS + WO_PANEL_NAME], N8("MISSING").data(), 8);
    EXPECT_EQ(api_Call(75, fit.data()), 0);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_FRAME_MARK), -1);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_ROW), 0);
}

TEST_F(FrameCodes, RefitWithAbsurdRowsOrCellsKeepsTheChildWithinReach)
{
    struct Case {
        const char* what;
        i16 rows, cell_height;
    };
    const Case cases[] = {
        {"huge rows", 32767, 16},
        {"huge cells", 40, 32000},
        {"both", 32767, 32767},
    };
    for (const Case& c : cases) {
        EndRun();
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        i16 child = OpenFramed("ORDERS", 40);
        ASSERT_NE(child, 0) << c.what;
        std::vector<u8> fit = WindowBlock("ORDERS", 40, c.rows, 0);
        wr_i16(&fit[WE_STATE + WS_CELL_WIDTH], 8);
        wr_i16(&fit[WE_STATE + WS_CELL_HEIGHT], c.cell_height);
        wl_Select(child);
        EXPECT_EQ(api_Call(75, fit.data()), 0) << c.what;
        ASSERT_EQ(wl_CurId(), child) << c.what;
        // The mark stays a row count and the row a position, never wrapped
        // into negative values.
        EXPECT_GT(rd_i16(wl_CurState() + WS_FRAME_MARK), 0) << c.what;
        EXPECT_LE(rd_i16(wl_CurState() + WS_FRAME_MARK), 999) << c.what;
        EXPECT_GE(rd_i16(wl_CurState() + WS_ROW), 0) << c.what;
    }
}
