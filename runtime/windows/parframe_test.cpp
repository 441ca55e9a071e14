// Parent frames as window-list entries: the frame that code 0 and a panel
// with a toolbar open, its name and rows, the child's place in it, the
// frame's title, and the frame names that carry a child's id.
#include "runtime/windows/parframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/draw.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

using namespace ptk;

class ParentFrames : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        EndRun();
        path = tk_TempDir("parframe") + "parframe.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override { EndRun(); }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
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

    // The visible rows a frame starts with for a child of `rows` rows of
    // cells of 8 x 16: the child's rows as the window layer converts them for
    // the frame's 1-pixel cells.
    static i16 FrameRowsFor(i16 rows)
    {
        i16 current = wl_CurId();
        std::vector<u8> probe = WindowBlock("PROBE", 40, rows, 'y');
        wr_i16(&probe[WE_STATE + WS_CELL_WIDTH], 8);
        wr_i16(&probe[WE_STATE + WS_CELL_HEIGHT], 16);
        wl_Point(probe.data());
        gf_RecalcWindowCells();
        i16 converted = rd_i16(&probe[WE_STATE + WS_VISIBLE_ROWS]);
        if (wl_Select(current) != 0) wl_Point(nullptr);
        return converted;
    }
};

TEST(ParentFrameNames, TheFrameNameCarriesTheChildsId)
{
    char name[8];
    par_FrameName(12, name);
    EXPECT_EQ(std::string(name, 8), "$par0012");
    par_FrameName(7, name);
    EXPECT_EQ(std::string(name, 8), "$par0007");

    struct Case {
        const char* name;
        i16 id;
    } cases[] = {
        {"$par0012", 12}, {"$par0099", 99}, {"$par0001", 1}, {"$par0000", 0}, {"$par0100", 0},
        {"$par0x12", 0},  {"$par00 7", 0},  {"MAIN    ", 0}, {"$PAR0012", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(par_ChildIdOfFrame(c.name), c.id) << c.name;
    EXPECT_EQ(par_ChildIdOfFrame(nullptr), 0);
}

TEST_F(ParentFrames, CodeZeroInFrameModeOpensTheFrameFirst)
{
    std::vector<u8> b = WindowBlock("ORDERS", 40, 10, 'y', "Orders");
    b[WE_OPTIONS + WO_FLAGS32] = WO32_STATUS_BAR | WO32_3D;
    b[WE_OPTIONS + WO_FLAGS36] = WO36_SUNKEN_TOOLBAR;
    wr_i16(&b[WE_STATE + WS_MENU_MARK], 1);
    memcpy(&b[WE_OPTIONS + WO_MENU_NAME], N8("MAINMENU").data(), 8);
    ASSERT_EQ(api_Call(0, b.data()), 0);

    i16 child = wl_CurId();
    EXPECT_EQ(CurWindowName(), N8("ORDERS"));
    i16 frame = IdOf(FrameNameOf(child));
    ASSERT_NE(frame, 0);
    EXPECT_NE(frame, child);

    // The child: inside the frame at its top, no menu of its own, frameless,
    // no longer in frame mode; the frame mark says it has no rows above it.
    u8* cs = wl_Find(child) + WE_STATE;
    u8* co = wl_Find(child) + WE_OPTIONS;
    EXPECT_EQ(rd_i16(cs + WS_PARENT), frame);
    EXPECT_EQ(rd_i16(cs + WS_ROW), 0);
    EXPECT_EQ(rd_i16(cs + WS_COLUMN), 0);
    EXPECT_EQ(rd_i16(cs + WS_FRAME_MARK), -1);
    EXPECT_EQ(rd_i16(cs + WS_MENU_MARK), 0);
    EXPECT_EQ(std::string((char*)co + WO_MENU_NAME, 8), std::string(8, '\0'));
    EXPECT_EQ(co[WO_TYPE], 's');  // sunken toolbar border
    EXPECT_EQ(co[WO_FLAGS32] & WO32_STATUS_BAR, 0);

    // The frame: a pane window in 1-pixel cells that keeps the menu, the
    // title and the status bar.
    u8* fs = wl_Find(frame) + WE_STATE;
    u8* fo = wl_Find(frame) + WE_OPTIONS;
    EXPECT_EQ(rd_i16(fs + WS_FRAME_MARK), 0);
    EXPECT_EQ(rd_i16(fs + WS_CELL_WIDTH), 1);
    EXPECT_EQ(rd_i16(fs + WS_CELL_HEIGHT), 1);
    EXPECT_EQ(rd_i16(fs + WS_VISIBLE_ROWS), FrameRowsFor(10));
    EXPECT_EQ(rd_i16(fs + WS_VIRTUAL_ROWS), rd_i16(fs + WS_VISIBLE_ROWS));
    EXPECT_EQ(rd_i16(fs + WS_MENU_MARK), 1);
    EXPECT_EQ(std::string((char*)fo + WO_MENU_NAME, 8), N8("MAINMENU"));
    EXPECT_EQ(fo[WO_FLAGS32], WO32_STATUS_BAR | WO32_3D | WO32_SIZE_TO_FIT);
    EXPECT_EQ(fo[WO_SCROLL], 'n');
    EXPECT_EQ(fo[WO_COLOUR], 0);
    EXPECT_EQ((u8)fo[WO_PANEL_NAME], 0);
    u8* fe = wl_Find(frame);
    EXPECT_EQ(std::string((char*)fe + WE_TITLE, rd_i16(fe + WE_TITLE_LEN)), "Orders");
}

TEST_F(ParentFrames, APanelWithAToolbarSitsBelowTheToolbarRows)
{
    PanelDesc tools;
    tools.name = "TOOLS";
    tools.width = 40;
    tools.height = 40;  // rows of the frame's 1-pixel cells
    ASSERT_EQ(WriteRecord(tools.name, PanelBody(tools)), 0);
    PanelDesc p;
    p.name = "ORDERS";
    p.width = 40;
    p.height = 10;
    p.cell_width = 8;
    p.cell_height = 16;
    p.attribute_bytes = {};
    for (int k = 0; k < 8; ++k)
        p.attribute_bytes.push_back({(int)offsetof(PanelHeaderAttributes, toolbar_name) + k, (u8)N8("TOOLS")[k]});
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);

    // Window ids 1 to 6 are taken, so that the child gets 7.
    for (int k = 1; k <= 6; ++k) ASSERT_EQ(OpenWindow("W" + std::to_string(k), 10, 5), 0);
    std::vector<u8> b = WindowBlock("ANY", 0, 0, 'y');
    memcpy(&b[WE_OPTIONS + WO_PANEL_NAME], N8("ORDERS").data(), 8);
    ASSERT_EQ(api_Call(0, b.data()), 0);

    i16 child = IdOf("ORDERS");
    ASSERT_EQ(child, 7);
    i16 frame = IdOf("$par0007");
    ASSERT_NE(frame, 0);
    u8* cs = wl_Find(child) + WE_STATE;
    EXPECT_EQ(rd_i16(cs + WS_PARENT), frame);
    EXPECT_EQ(rd_i16(cs + WS_FRAME_MARK), 40);
    EXPECT_EQ(rd_i16(cs + WS_ROW), 40 / 4);
    u8* fs = wl_Find(frame) + WE_STATE;
    EXPECT_EQ(rd_i16(fs + WS_VISIBLE_ROWS), FrameRowsFor(10) + 40);
    EXPECT_EQ(std::string((char*)wl_Find(frame) + WE_OPTIONS + WO_PANEL_NAME, 8), N8("TOOLS"));

    // The child is current with its own panel, the toolbar stays loaded in
    // the frame.
    EXPECT_EQ(wl_CurId(), child);
    ASSERT_NE(pnl_Current(), nullptr);
    EXPECT_EQ(ObjectName(pnl_Current()), N8("ORDERS"));
    wl_Select(frame);
    EXPECT_NE(pnl_FindLoaded(N8("TOOLS").c_str()), nullptr);
}

TEST_F(ParentFrames, TheFrameTakesTheChildsTitleCutTo200)
{
    std::vector<u8> b = WindowBlock("ORDERS", 40, 10, 'y', "", 0);
    b[WE_OPTIONS + WO_FLAGS32] = WO32_STATUS_BAR;
    ASSERT_EQ(api_Call(0, b.data()), 0);
    i16 child = wl_CurId();
    i16 frame = IdOf(FrameNameOf(child));
    ASSERT_NE(frame, 0);
    // Entries behind the frame move when its title grows.
    ASSERT_EQ(OpenWindow("LATER", 10, 5), 0);

    std::string title(250, 'T');
    for (int k = 0; k < 250; ++k) title[k] = (char)('a' + k % 26);
    wl_Select(child);
    wl_SetTitleText(title.data(), (i16)title.size());
    EXPECT_EQ(par_CopyTitleToParent(), 0);
    EXPECT_EQ(wl_CurId(), child);
    u8* fe = wl_Find(frame);
    ASSERT_EQ(rd_i16(fe + WE_TITLE_LEN), 200);
    EXPECT_EQ(std::string((char*)fe + WE_TITLE, 200), title.substr(0, 200));
    EXPECT_EQ(IdOf("LATER"), 3);
    EXPECT_EQ(std::string((char*)wl_Find(child) + WE_OPTIONS, 8), N8("ORDERS"));
}

TEST_F(ParentFrames, AStampedFrameCarriesTheChildsNumberOnlyOnce)
{
    std::vector<u8> b = WindowBlock("ORDERS", 40, 10, 'y');
    b[WE_OPTIONS + WO_FLAGS32] = WO32_STATUS_BAR;
    ASSERT_EQ(api_Call(0, b.data()), 0);
    i16 child = wl_CurId();
    i16 frame = IdOf(FrameNameOf(child));
    ASSERT_NE(frame, 0);
    // A second framed window gets a frame of its own.
    std::vector<u8> b2 = WindowBlock("OTHER", 40, 10, 'y');
    b2[WE_OPTIONS + WO_FLAGS32] = WO32_STATUS_BAR;
    ASSERT_EQ(api_Call(0, b2.data()), 0);
    i16 child2 = wl_CurId();
    i16 frame2 = IdOf(FrameNameOf(child2));
    ASSERT_NE(frame2, 0);
    EXPECT_NE(frame2, frame);
    EXPECT_EQ(rd_i16(wl_Find(child2) + WE_STATE + WS_PARENT), frame2);

    // Stamping again for a window that is not framed changes nothing.
    ASSERT_EQ(OpenWindow("PLAIN", 10, 5), 0);
    EXPECT_EQ(par_StampChildNumber(), 0);
    EXPECT_EQ(IdOf(FrameNameOf(child)), frame);
    EXPECT_EQ(IdOf(FrameNameOf(child2)), frame2);
}
