// The window and panel codes in their store form, on a panel file built
// through the codes: a window opened for a panel takes its definition from
// the panel's header, code 2 opens the default window, codes 18, 11 and 12.
#include "runtime/api/window_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/store/prog.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

using namespace ptk;

// Engine state such as the window list and the loaded panels is process-wide, so each test is
// bracketed by code 16 and works on a panel file made anew in SetUp. Tests mostly go through
// api_Call, as a caller would, and then look at the store directly with the wl_ and pnl_
// accessors.
class WindowCodes : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        // Ends whatever run came before, so that the test starts with no window open and its first
        // code 0 counts as the first of a run.
        EndRun();
        path = tk_TempDir("windows") + "windows.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override { EndRun(); }

    // Its result is not checked, because it is also called when there may be nothing to end.
    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    // Call this last in a test: it ends the run before reading the file, so the windows and panels
    // under test are gone afterwards. The extra code 16 from TearDown does no harm.
    void CheckFile()
    {
        EndRun();
        PfCheckReport report = pfc_CheckFile(path.c_str());
        EXPECT_TRUE(report.ok) << pfc_Describe(report);
    }
};


// Follows the branch of api_OpenWindow that hands over to wl_OpenPanel: no visible width, but a
// panel name. The sizes, texts and flags expected below come from the record written here, not
// from the caller's block.
TEST_F(WindowCodes, AWindowOpenedForAPanelTakesItsDefinitionFromTheHeader)
{
    PanelDesc p;
    p.name = "ORDERS";
    p.width = 50;
    p.height = 12;
    // Row and column are nonzero on purpose. The child window and its panel are expected at 0, 0,
    // which would prove nothing if the header said so too.
    p.row = 3;
    p.column = 4;
    p.total_width = 70;
    p.total_height = 30;
    p.title_rows = 1;
    p.cell_width = 9;
    p.cell_height = 18;
    p.title = "Order entry";
    p.fields = {{1, ' ', "a"}, {2, ' ', "b"}};
    // Each byte feeds a window option checked below. For example text_options 0x30 must arrive as
    // the two bits WO28_TEXT_OPTION_10 and WO28_TEXT_OPTION_20, and border type 'd' must end up on
    // the frame while the child gets 'n'.
    p.attribute_bytes = {
        {offsetof(PanelHeaderAttributes, panel_colour), 7},
        {offsetof(PanelHeaderAttributes, border_type), 'd'},
        {offsetof(PanelHeaderAttributes, text_options), 0x30},
        {offsetof(PanelHeaderAttributes, flags30), PA30_TEXT_IGNORES_CELL},
        {offsetof(PanelHeaderAttributes, flags66), PA66_3D},
        {offsetof(PanelHeaderAttributes, flags67), PA67_STATUS_BAR_MESSAGE | PA67_WINDOW_HELP},
        {offsetof(PanelHeaderAttributes, flags68), PA68_PIXELS | PA68_ANCHOR_FIELDS},
        {offsetof(PanelHeaderAttributes, flags69), PA69_VSCROLL_REPEAT},
    };
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);

    // Code 0 without a visible width, naming the panel.
    std::vector<u8> block = WindowBlock("IGNORED", 0, 0, 'y');
    // Both conditions are needed for the panel branch: zero visible columns and a first name byte
    // above blank. With a nonzero width the block would be opened as an ordinary window under its
    // own name.
    memcpy(&block[WE_OPTIONS + WO_PANEL_NAME], N8("ORDERS").data(), 8);
    ASSERT_EQ(api_Call(0, block.data()), 0);

    ASSERT_TRUE(wl_HasCurrent());
    u8* s = wl_CurState();
    u8* o = wl_CurOptions();
    EXPECT_EQ(CurWindowName(), N8("ORDERS"));
    EXPECT_EQ(std::string((char*)o + WO_PANEL_NAME, 8), N8("ORDERS"));
    EXPECT_EQ(rd_i16(s + WS_VISIBLE_COLS), 50);
    EXPECT_EQ(rd_i16(s + WS_VISIBLE_ROWS), 12);
    EXPECT_EQ(rd_i16(s + WS_VIRTUAL_COLS), 70);
    EXPECT_EQ(rd_i16(s + WS_VIRTUAL_ROWS), 30);
    // A status bar puts the window into a parent frame: the frame takes the
    // position, the frame style and the status bar; the child sits at the
    // frame's origin as a plain pane.
    EXPECT_EQ(rd_i16(s + WS_ROW), 0);
    EXPECT_EQ(rd_i16(s + WS_COLUMN), 0);
    EXPECT_EQ(rd_i16(s + WS_TITLE_MARK), 1);
    EXPECT_EQ(rd_i16(s + WS_CELL_WIDTH), 9);
    EXPECT_EQ(rd_i16(s + WS_CELL_HEIGHT), 18);
    // api_OpenWindow gives this mark to a window that has a status bar and whose name does not
    // begin with "$par". Since it is not positive, api_CurrentFrameParent answers 0 for this
    // window.
    EXPECT_EQ(rd_i16(s + WS_FRAME_MARK), -1);
    EXPECT_EQ(o[WO_COLOUR], 7);
    EXPECT_EQ(o[WO_TYPE], 'n');
    EXPECT_EQ(o[WO_FLAGS28], WO28_TEXT_OPTION_10 | WO28_TEXT_OPTION_20 | WO28_TEXT_IGNORES_CELL);
    // Two header bytes meet in this one: 3D from flags66 and pixels from flags68. Comparing the
    // whole byte also shows that the status bar bit is no longer on the child.
    EXPECT_EQ(o[WO_FLAGS32], WO32_3D | WO32_PIXELS);
    EXPECT_EQ(o[WO_FLAGS36], WO36_WINDOW_HELP | WO36_ANCHOR_FIELDS);
    EXPECT_EQ(o[WO_SCROLL], 'r');
    EXPECT_EQ(o[WO_SHOW], 'y');
    EXPECT_EQ(std::string((char*)wl_CurTitle(), wl_CurTitleLength()), "Order entry");

    // The frame took the window type and the status bar.
    i16 child = wl_CurId();
    // The frame's id has to be read while the child is still current. The wl_Cur accessors follow
    // the selection, so after wl_Select they are called again instead of using s and o.
    i16 frame = rd_i16(s + WS_PARENT);
    ASSERT_GT(frame, 0);
    ASSERT_EQ(wl_Select(frame), 0);
    EXPECT_EQ(wl_CurOptions()[WO_TYPE], 'd');
    EXPECT_NE(wl_CurOptions()[WO_FLAGS32] & WO32_STATUS_BAR, 0);
    ASSERT_EQ(wl_Select(child), 0);

    // The panel is loaded and current, placed at the window's origin.
    ASSERT_NE(pnl_Current(), nullptr);
    EXPECT_EQ(ObjectName(pnl_Current()), N8("ORDERS"));
    EXPECT_EQ(rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, row)), 0);
    EXPECT_EQ(rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, column)), 0);
    CheckFile();
}

TEST_F(WindowCodes, LoadingWithoutAWindowOpensTheDefaultWindow)
{
    PanelDesc p;
    p.name = "FIRST";
    p.fields = {{1, ' ', "x"}};
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);
    PanelDesc q = p;
    q.name = "SECOND";
    ASSERT_EQ(WriteRecord(q.name, PanelBody(q)), 0);

    // With no window open, api_LoadPanel first calls wl_CreateDefault with the panel's name, which
    // is why the window is called FIRST. The load of SECOND finds a current window and adds none.
    ASSERT_EQ(CallName(2, "FIRST"), 0);
    EXPECT_EQ(wl_Count(), 1);
    EXPECT_EQ(CurWindowName(), N8("FIRST"));
    EXPECT_EQ(rd_i16(wl_CurState() + WS_VISIBLE_COLS), 80);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_VISIBLE_ROWS), 25);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_PANEL_NAME, 8), N8("FIRST"));

    ASSERT_EQ(CallName(2, "SECOND"), 0);
    EXPECT_EQ(wl_Count(), 1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_PANEL_NAME, 8), N8("SECOND"));
    // A load that does not answer PNL_LOADED skips the copy into WO_PANEL_NAME, so the window goes
    // on naming the last panel that was loaded.
    EXPECT_EQ(CallName(2, "MISSING"), 1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_PANEL_NAME, 8), N8("SECOND"));

    // Code 18 goes back to the first panel; the window follows.
    ASSERT_EQ(CallName(18, "FIRST"), 0);
    EXPECT_EQ(ObjectName(pnl_Current()), N8("FIRST"));
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_PANEL_NAME, 8), N8("FIRST"));
    CheckFile();
}

TEST_F(WindowCodes, CodesWithoutAWindowAnswerOne)
{
    u8 none[2] = {};
    EXPECT_EQ(api_Call(11, none), 1);
    EXPECT_EQ(api_Call(12, none), 1);
    EXPECT_EQ(CallName(18, "ANY"), 1);
    std::vector<u8> get = WindowBlock("ANY");
    EXPECT_EQ(api_Call(34, get.data()), 1);
    // Rotating is the exception here: an empty list is no error and answers 0.
    EXPECT_EQ(api_Call(131, none), 0);
    // A block whose table does not hold together.
    std::vector<u8> bad = WindowBlock("BAD");
    // blk_Open refuses a negative part length, so code 0 answers 1 before it touches the window
    // list, and the count below stays 0.
    wr_i16(&bad[WE_STATE_LEN], -42);
    EXPECT_EQ(api_Call(0, bad.data()), 1);
    EXPECT_EQ(api_Call(33, bad.data()), 1);
    EXPECT_EQ(api_Call(34, bad.data()), 1);
    EXPECT_EQ(wl_Count(), 0);
}

TEST_F(WindowCodes, ClosingTheCurrentWindowSelectsThePanelOfTheNext)
{
    PanelDesc p;
    p.name = "PANEL";
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);
    ASSERT_EQ(OpenWindow("ONE"), 0);
    ASSERT_EQ(CallName(2, "PANEL"), 0);
    i16 one = wl_CurId();
    ASSERT_EQ(OpenWindow("TWO"), 0);
    ASSERT_EQ(CallName(2, "PANEL"), 0);
    // The same panel loaded in two windows makes two objects, one for each owner.
    ASSERT_EQ(ObjectCount(), 2);

    u8 none[2] = {};
    ASSERT_EQ(api_Call(12, none), 0);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(wl_CurId(), one);
    ASSERT_NE(pnl_Current(), nullptr);
    // Both objects bore the name PANEL, so the owner's id is compared as well: the selected one
    // must belong to ONE.
    EXPECT_EQ(rd_i16(pnl_Current() + 4), one);
    ASSERT_EQ(api_Call(12, none), 0);
    EXPECT_FALSE(wl_HasCurrent());
    EXPECT_EQ(pnl_Current(), nullptr);
    EXPECT_EQ(ObjectCount(), 0);
    CheckFile();
}

TEST_F(WindowCodes, ClearingAWindowFreesItsPanelsAndKeepsItsMenu)
{
    PanelDesc p;
    p.name = "PANEL";
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);
    ASSERT_EQ(OpenWindow("ONE"), 0);
    ASSERT_EQ(CallName(2, "PANEL"), 0);
    // The window's menu object, as a menu load leaves it.
    u8* menu = mem_Alloc(MEM_HEADER_SIZE);
    ASSERT_NE(menu, nullptr);
    wr_i16(menu + offsetof(MemoryObjectHeader, owner_window_id), wl_CurId());
    memcpy(menu + offsetof(MemoryObjectHeader, name), N8("MENU").data(), 8);
    wr_i16(menu + offsetof(MemoryObjectHeader, object_kind), MOK_MENU);
    ASSERT_EQ(ObjectCount(), 2);

    u8 none[2] = {};
    ASSERT_EQ(api_Call(11, none), 0);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(mem_Next(nullptr), menu);
    EXPECT_EQ(pnl_Current(), nullptr);
    EXPECT_EQ(wl_CurOptions()[WO_PANEL_NAME], 0);
    // The same value that api_OpenWindow gives a new window, so a cleared window is due for a full
    // repaint again.
    EXPECT_EQ(wl_CurOptions()[WO_REPAINT_ALL], WO_REPAINT_PENDING);

    // Closing the window frees the menu as well.
    ASSERT_EQ(api_Call(12, none), 0);
    EXPECT_EQ(ObjectCount(), 0);
    CheckFile();
}

TEST_F(WindowCodes, SelectingAWindowByNameMovesItToTheFrontAndSelectsItsPanel)
{
    PanelDesc p;
    p.name = "PANEL";
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);
    ASSERT_EQ(OpenWindow("A"), 0);
    ASSERT_EQ(CallName(2, "PANEL"), 0);
    ASSERT_EQ(OpenWindow("B"), 0);
    ASSERT_EQ(OpenWindow("C"), 0);
    ASSERT_EQ(WindowOrder(), (std::vector<std::string>{N8("C"), N8("B"), N8("A")}));
    // Drops the selection so that a current panel found further down can only come from code 73.
    pnl_ClearSelection();

    // The first window is selected in place; a later one moves to the front
    // with its definition as it was.
    EXPECT_EQ(CallName(73, "C"), 0);
    EXPECT_EQ(WindowOrder(), (std::vector<std::string>{N8("C"), N8("B"), N8("A")}));
    // A is not first, so wl_FindByName answers 2 and api_SelectWindow stores it again by name
    // only. C, B, A becomes A, C, B, and the width and show byte checked below must survive the
    // empty state and options parts.
    EXPECT_EQ(CallName(73, "A"), 0);
    EXPECT_EQ(WindowOrder(), (std::vector<std::string>{N8("A"), N8("C"), N8("B")}));
    EXPECT_EQ(CurWindowName(), N8("A"));
    EXPECT_EQ(rd_i16(wl_CurState() + WS_VISIBLE_COLS), 80);
    EXPECT_EQ(wl_CurOptions()[WO_SHOW], 'y');
    ASSERT_NE(pnl_Current(), nullptr);
    EXPECT_EQ(ObjectName(pnl_Current()), N8("PANEL"));

    // Codes 15 and 139 select as 73; a window without a Windows window is
    // not activated.
    EXPECT_EQ(CallName(15, "B"), 0);
    EXPECT_EQ(CurWindowName(), N8("B"));
    EXPECT_EQ(CallName(139, "C"), 0);
    EXPECT_EQ(CurWindowName(), N8("C"));

    // An unknown name answers 1 and the current window stays.
    for (int code : {73, 15, 139}) {
        // Codes 15 and 139 run through api_SelectWindow first, so its 1 ends them before anything
        // is activated, and the previous window is selected again by its id.
        EXPECT_EQ(CallName((i16)code, "NOSUCH"), 1) << code;
        EXPECT_EQ(CurWindowName(), N8("C")) << code;
    }
    // An empty name is the first window.
    std::vector<u8> empty(10, 0);
    EXPECT_EQ(api_Call(73, empty.data()), 0);
    EXPECT_EQ(CurWindowName(), WindowOrder()[0]);
}

TEST_F(WindowCodes, DisplayingAListOnlyWindowShowsNothingAndClearsTheField)
{
    ASSERT_EQ(OpenWindow("LISTED"), 0);
    u8 none[2] = {};
    EXPECT_EQ(api_Call(3, none), 0);
    EXPECT_EQ(wl_CurOptions()[WO_DISPLAY_STATE], WO_DISPLAY_NONE);
    // api_OpenWindow zeroes the handle and creates no Windows window for a list-only entry, and
    // displaying it skips win_ShowPanelWindow as well.
    EXPECT_EQ(rd_u32(wl_CurState() + WS_HWND), 0u);
}

TEST_F(WindowCodes, TheFirstWindowOfARunSetsTheConverseModeWordFromSav)
{
    struct Case {
        const char* sav;
        i16 mode;
    };
    const Case cases[] = {{nullptr, 0}, {"1", 2}, {"2", 5}, {"3", 0}};
    for (const Case& c : cases) {
        // Only the first window of a run sets the word, so each case needs a run of its own.
        EndRun();
        std::string text = c.sav != nullptr ? std::string(prg_GetPrefix()) + "SAV=" + c.sav : std::string();
        cfg_SetSettingsText((const u8*)text.data(), (i16)text.size());
        cfg_ForgetRuntimeSettings();
        // No case expects 7, so even an expected 0 shows that the word was really written.
        fld_SetConverseModeWord(7);
        std::vector<u8> first = WindowBlock("FIRST");
        ASSERT_EQ(api_Call(0, first.data()), 0);
        EXPECT_EQ(fld_ConverseModeWord(), c.mode) << (c.sav ? c.sav : "absent");
        // Later windows of the run leave the word alone.
        fld_SetConverseModeWord(7);
        std::vector<u8> second = WindowBlock("SECOND");
        ASSERT_EQ(api_Call(0, second.data()), 0);
        EXPECT_EQ(fld_ConverseModeWord(), 7);
    }
    // TearDown only ends the run. The mode word and the settings text are put back here so that
    // later tests do not inherit them.
    fld_SetConverseModeWord(0);
    cfg_SetSettingsText((const u8*)"", 0);
    cfg_ForgetRuntimeSettings();
}
