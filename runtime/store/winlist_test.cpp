// The window list: ids, ?DUP names, order, definitions put and got, titles,
// closing with children (also along a cycle of parents), failed opens, the
// owner choice, entries that move, the unit converters and the end of the run.
#include "runtime/store/winlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"

using namespace ptk;

class WindowList : public ::testing::Test {
protected:
    void SetUp() override { EndRun(); }
    void TearDown() override { EndRun(); }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    static void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

    static i16 IdOf(const std::string& name)
    {
        std::vector<u8> b = WindowBlock(name, 0, 0, 0, "", 0);
        if (api_Call(34, b.data()) != 0) return 0;
        return rd_i16(&b[WE_STATE + WS_ID]);
    }

    // Code 33 with the parent id changed, everything else as it is.
    static void SetParent(const std::string& name, i16 parent)
    {
        std::vector<u8> b = WindowBlock(name, 0, 0, 0, "", 0);
        ASSERT_EQ(api_Call(34, b.data()), 0);
        wr_i16(&b[WE_STATE + WS_PARENT], parent);
        ASSERT_EQ(api_Call(33, b.data()), 0);
    }

    static void Close(const std::string& name)
    {
        ASSERT_EQ(wl_Select(IdOf(name)), 0);
        u8 none[2] = {};
        ASSERT_EQ(api_Call(12, none), 0);
    }
};

static std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    std::vector<std::string> v;
    for (const char* n : names) v.push_back(N8(n));
    return v;
}

TEST_F(WindowList, NewWindowsTakeTheLowestFreeIdAndGoToTheFront)
{
    for (const char* name : {"A", "B", "C", "D"}) ASSERT_EQ(OpenWindow(name), 0);
    EXPECT_EQ(WindowOrder(), Names({"D", "C", "B", "A"}));
    EXPECT_EQ(IdOf("A"), 1);
    EXPECT_EQ(IdOf("D"), 4);
    EXPECT_EQ(CurWindowName(), N8("D"));

    Close("C");
    Close("A");
    ASSERT_EQ(OpenWindow("E"), 0);
    EXPECT_EQ(IdOf("E"), 1);
    ASSERT_EQ(OpenWindow("F"), 0);
    EXPECT_EQ(IdOf("F"), 3);
    ASSERT_EQ(OpenWindow("G"), 0);
    EXPECT_EQ(IdOf("G"), 5);
    EXPECT_EQ(WindowOrder(), Names({"G", "F", "E", "D", "B"}));

    // Code 131 moves the first entry behind the last.
    u8 none[2] = {};
    ASSERT_EQ(api_Call(131, none), 0);
    EXPECT_EQ(WindowOrder(), Names({"F", "E", "D", "B", "G"}));
    EXPECT_EQ(CurWindowName(), N8("F"));
}

TEST_F(WindowList, ANameOpenTwiceIsRefusedUnlessDupAllowsIt)
{
    ASSERT_EQ(OpenWindow("MAIN"), 0);
    ASSERT_EQ(OpenWindow("OTHER"), 0);
    EXPECT_EQ(OpenWindow("MAIN"), 1);
    EXPECT_EQ(wl_Count(), 2);
    EXPECT_EQ(CurWindowName(), N8("OTHER"));  // the window current before stays so

    Settings("WTNDUP=1");
    ASSERT_EQ(OpenWindow("MAIN"), 0);
    EXPECT_EQ(CurWindowName(), "winid003");
    std::vector<u8> again = WindowBlock("MAIN");
    ASSERT_EQ(api_Call(0, again.data()), 0);
    EXPECT_EQ(CurWindowName(), "winid004");
    EXPECT_EQ(IdOf("winid004"), 4);
    // The caller's block tells the name the window got.
    EXPECT_EQ(std::string((char*)&again[WE_OPTIONS + WO_WINDOW_NAME], 8), "winid004");

    // An empty name (zeros) is open once like any other, while other
    // windows are open; a second one is renamed as well.
    std::vector<u8> unnamed = WindowBlock("");
    memset(&unnamed[WE_OPTIONS + WO_WINDOW_NAME], 0, 8);
    std::vector<u8> unnamed2 = unnamed;
    ASSERT_EQ(api_Call(0, unnamed.data()), 0);
    EXPECT_EQ(wl_CurId(), 5);
    EXPECT_EQ(CurWindowName(), std::string(8, '\0'));
    ASSERT_EQ(api_Call(0, unnamed2.data()), 0);
    EXPECT_EQ(CurWindowName(), "winid006");
    EXPECT_EQ(wl_Count(), 6);
}

TEST_F(WindowList, IdsUpToOneHundredAndNoSecondHundred)
{
    char name[16];
    for (int i = 1; i <= 99; ++i) {
        snprintf(name, sizeof name, "W%02d", i);
        ASSERT_EQ(OpenWindow(name), 0) << i;
    }
    EXPECT_EQ(IdOf("W99"), 99);
    // With 1 to 99 in use the next window gets 100.
    ASSERT_EQ(OpenWindow("W100"), 0);
    EXPECT_EQ(IdOf("W100"), 100);
    EXPECT_EQ(wl_Count(), 100);
    // The 101st would be a second 100: refused, the previous window current.
    EXPECT_EQ(OpenWindow("W101"), 1);
    EXPECT_EQ(wl_Count(), 100);
    EXPECT_EQ(CurWindowName(), N8("W100"));
    EXPECT_EQ(IdOf("W101"), 0);
    // A put of a new window finds no id either.
    std::vector<u8> b = WindowBlock("PUT101");
    EXPECT_EQ(api_Call(33, b.data()), 1);
    EXPECT_EQ(wl_Count(), 100);
    // A freed id is the next one taken.
    Close("W50");
    ASSERT_EQ(OpenWindow("W101"), 0);
    EXPECT_EQ(IdOf("W101"), 50);
}

TEST_F(WindowList, AFailedOpenLeavesThePreviousWindowCurrent)
{
    ASSERT_EQ(OpenWindow("A"), 0);
    ASSERT_EQ(OpenWindow("B"), 0);
    ASSERT_EQ(wl_Select(IdOf("A")), 0);
    u8* a = wl_CurEntry();

    struct Case {
        const char* what;
        std::vector<u8> block;
    } cases[] = {
        {"name taken", WindowBlock("B")},
        {"panel to open is missing", WindowBlock("P", 0, 0)},
        {"malformed table", WindowBlock("C")},
    };
    memcpy(&cases[1].block[WE_OPTIONS + WO_PANEL_NAME], "NOPANEL ", 8);
    wr_i16(&cases[2].block[WE_TABLE], 7);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(api_Call(0, c.block.data()), 1);
        EXPECT_EQ(wl_CurEntry(), a);
        EXPECT_EQ(wl_CurId(), IdOf("A"));
        EXPECT_EQ(CurWindowName(), N8("A"));
        EXPECT_EQ(wl_Count(), 2);
    }
}

TEST_F(WindowList, GetByNameByIdAndTheFirstWindow)
{
    std::vector<u8> a = WindowBlock("A", 60, 20, 'y', "Title A", 20);
    ASSERT_EQ(api_Call(0, a.data()), 0);
    ASSERT_EQ(OpenWindow("B", 30, 10), 0);

    std::vector<u8> by_name = WindowBlock("A", 0, 0, 0, "", 20);
    wr_i16(&by_name[WE_TITLE_LEN], 0);
    ASSERT_EQ(api_Call(34, by_name.data()), 0);
    EXPECT_EQ(rd_i16(&by_name[WE_STATE + WS_VISIBLE_COLS]), 60);
    EXPECT_EQ(rd_i16(&by_name[WE_STATE + WS_VIRTUAL_ROWS]), 20);  // virtual size 0 took the visible size
    EXPECT_EQ(rd_i16(&by_name[WE_STATE + WS_CELL_WIDTH]), 8);     // cell size 0 became 8 x 16
    EXPECT_EQ(rd_i16(&by_name[WE_STATE + WS_CELL_HEIGHT]), 16);
    EXPECT_EQ(rd_i16(&by_name[WE_TITLE_LEN]), 7);
    EXPECT_EQ(std::string((char*)&by_name[WE_TITLE], 7), "Title A");

    std::vector<u8> by_id = WindowBlock("", 0, 0);
    memset(&by_id[WE_OPTIONS], 0, 8);
    wr_i16(&by_id[WE_STATE + WS_ID], IdOf("B"));
    ASSERT_EQ(api_Call(34, by_id.data()), 0);
    EXPECT_EQ(std::string((char*)&by_id[WE_OPTIONS], 8), N8("B"));

    std::vector<u8> first = WindowBlock("", 0, 0);
    memset(&first[WE_OPTIONS], 0, 8);
    ASSERT_EQ(api_Call(34, first.data()), 0);
    EXPECT_EQ(std::string((char*)&first[WE_OPTIONS], 8), N8("B"));  // B was opened last: it is first

    std::vector<u8> missing = WindowBlock("NONE");
    EXPECT_EQ(api_Call(34, missing.data()), 1);
    EXPECT_EQ(CurWindowName(), N8("B"));

    // A short caller state part gets only its own bytes; its options stay.
    std::vector<u8> short_block(2 + 8 + 4 + 8, 0xEE);
    wr_i16(&short_block[2], 8);
    wr_i16(&short_block[4], 4);
    wr_i16(&short_block[6], 8);
    wr_i16(&short_block[8], 0);
    memcpy(&short_block[14], N8("A").data(), 8);
    ASSERT_EQ(api_Call(34, short_block.data()), 0);
    EXPECT_EQ(rd_i16(&short_block[10]), 1);  // window id
    EXPECT_EQ(rd_i16(&short_block[12]), 0);  // parent
    EXPECT_EQ(std::string((char*)&short_block[14], 8), N8("A"));
}

TEST_F(WindowList, APutChangesTheEntryAndAnotherTitleGrowsItInPlace)
{
    ASSERT_EQ(api_Call(0, WindowBlock("A", 80, 25, 'y', "short", 6).data()), 0);
    ASSERT_EQ(api_Call(0, WindowBlock("B", 40, 12, 'y', "bee", 4).data()), 0);
    std::vector<std::string> before = WindowOrder();
    std::vector<u8> b_before = WindowBlock("B", 0, 0, 0, "", 4);
    wr_i16(&b_before[WE_TITLE_LEN], 0);
    ASSERT_EQ(api_Call(34, b_before.data()), 0);

    // The first entry in the list is B; A follows. A put of B with a longer
    // title grows B in place and moves A up intact.
    std::string long_title(150, 'T');
    std::vector<u8> put = WindowBlock("B", 50, 14, 'y', long_title);
    wr_i16(&put[WE_STATE + WS_ID], 77);          // ids are the list's own
    wr_i32(&put[WE_STATE + WS_HWND], 0x1234);    // and handles the window layer's
    put[WE_OPTIONS + WO_SCROLL] = 'p';
    ASSERT_EQ(api_Call(33, put.data()), 0);
    EXPECT_EQ(WindowOrder(), before);  // a put that applies does not reorder

    std::vector<u8> got = WindowBlock("B", 0, 0, 0, "", 200);
    wr_i16(&got[WE_TITLE_LEN], 0);
    ASSERT_EQ(api_Call(34, got.data()), 0);
    EXPECT_EQ(rd_i16(&got[WE_STATE + WS_VISIBLE_COLS]), 50);
    EXPECT_EQ(rd_i16(&got[WE_STATE + WS_ID]), 2);
    EXPECT_EQ(rd_i32(&got[WE_STATE + WS_HWND]), 0);
    EXPECT_EQ(rd_i16(&got[WE_TITLE_LEN]), 150);
    EXPECT_EQ(rd_i16(&got[WE_TITLE_ROOM]), 150);
    EXPECT_EQ(std::string((char*)&got[WE_TITLE], 150), long_title);
    EXPECT_EQ(got[WE_OPTIONS + WO_SCROLL], 0);  // 'p' kept the previous letter

    std::vector<u8> a = WindowBlock("A", 0, 0, 0, "", 6);
    wr_i16(&a[WE_TITLE_LEN], 0);
    ASSERT_EQ(api_Call(34, a.data()), 0);
    EXPECT_EQ(rd_i16(&a[WE_STATE + WS_VISIBLE_COLS]), 80);
    EXPECT_EQ(std::string((char*)&a[WE_TITLE], 5), "short");
    EXPECT_EQ(rd_i16(&a[WE_STATE + WS_ID]), 1);

    // A put whose title part is absent keeps the title; a shorter one never
    // shrinks the room.
    std::vector<u8> name_only(2 + 8 + 8, 0);
    wr_i16(&name_only[2], 8);
    wr_i16(&name_only[4], 0);
    wr_i16(&name_only[6], 8);
    memcpy(&name_only[10], N8("B").data(), 8);
    ASSERT_EQ(api_Call(33, name_only.data()), 0);
    ASSERT_EQ(api_Call(33, WindowBlock("B", 50, 14, 'y', "x").data()), 0);
    ASSERT_EQ(wl_Select(2), 0);
    EXPECT_EQ(wl_CurTitleRoom(), 150);
    EXPECT_EQ(wl_CurTitleLength(), 1);
}

TEST_F(WindowList, TitlesAreCutAt200AndTheRoomNeverDrifts)
{
    std::string t250(250, 'x');
    std::vector<u8> b = WindowBlock("A", 80, 25, 'y', t250);
    ASSERT_EQ(api_Call(0, b.data()), 0);
    EXPECT_EQ(wl_CurTitleLength(), 200);
    EXPECT_EQ(wl_CurTitleRoom(), 200);

    // A caller's title length beyond its own title part is cut to the part.
    std::vector<u8> lying = WindowBlock("B", 80, 25, 'y', "abc", 4);
    wr_i16(&lying[WE_TITLE_LEN], 180);
    ASSERT_EQ(api_Call(0, lying.data()), 0);
    EXPECT_EQ(wl_CurTitleRoom(), 4);
    EXPECT_LE(wl_CurTitleLength(), 4);
    // Also into an entry whose room (200 for A) is larger than the part.
    for (const char* name : {"B", "A"}) {
        std::vector<u8> lying_put = WindowBlock(name, 80, 25, 'y', "abcd", 4);
        wr_i16(&lying_put[WE_TITLE_LEN], 30000);
        ASSERT_EQ(api_Call(33, lying_put.data()), 0);
        ASSERT_EQ(wl_Select(IdOf(name)), 0);
        EXPECT_EQ(wl_CurTitleLength(), 4) << name;
    }

    ASSERT_EQ(wl_Select(1), 0);
    for (int i = 0; i < 5; ++i) wl_SetTitleText(t250.data(), 250);
    EXPECT_EQ(wl_CurTitleLength(), 200);
    EXPECT_EQ(wl_CurTitleRoom(), 200);
    wl_SetTitleText("ab", 2);
    EXPECT_EQ(wl_CurTitleLength(), 2);
    EXPECT_EQ(wl_CurTitleRoom(), 200);
    EXPECT_EQ(std::string((char*)wl_CurTitle(), 3), std::string("ab\0", 3));
    wl_SetTitleText("neg", -5);
    EXPECT_EQ(wl_CurTitleLength(), 0);

    // Growing a title moves the entries behind it; the current window is
    // found again by its id.
    ASSERT_EQ(wl_Select(2), 0);  // B stands first, A behind it
    u8* a_before = wl_Find(1);
    wl_SetTitleText(t250.data(), 120);
    EXPECT_NE(wl_Find(1), a_before);
    EXPECT_EQ(wl_CurId(), 2);
    EXPECT_EQ(wl_CurTitleLength(), 120);
    ASSERT_EQ(wl_Select(1), 0);
    EXPECT_EQ(CurWindowName(), N8("A"));
}

TEST_F(WindowList, ClosingAWindowClosesItsChildrenAndGrandchildren)
{
    for (const char* name : {"TOP", "CHILD", "GRAND", "OTHER", "CHILD2"}) ASSERT_EQ(OpenWindow(name), 0);
    SetParent("CHILD", IdOf("TOP"));
    SetParent("CHILD2", IdOf("TOP"));
    SetParent("GRAND", IdOf("CHILD"));
    Close("TOP");
    EXPECT_EQ(WindowOrder(), Names({"OTHER"}));
    EXPECT_EQ(CurWindowName(), N8("OTHER"));
}

TEST_F(WindowList, ACycleOfParentsEndsTheClose)
{
    for (const char* name : {"A", "B", "C", "D", "SELF"}) ASSERT_EQ(OpenWindow(name), 0);
    SetParent("B", IdOf("A"));
    SetParent("C", IdOf("B"));
    SetParent("A", IdOf("C"));  // A -> C -> B -> A
    SetParent("SELF", IdOf("SELF"));
    Close("B");
    EXPECT_EQ(WindowOrder(), Names({"SELF", "D"}));
    Close("SELF");
    EXPECT_EQ(WindowOrder(), Names({"D"}));
}

TEST_F(WindowList, TheOwnerIsAMenuTypeWindowWithAHandle)
{
    // Entries that a put creates keep the handle the caller gives.
    struct W {
        const char* name;
        i32 hwnd;
        char type;
    } windows[] = {{"PLAIN", 0x100, 0}, {"NOHANDLE", 0, 'm'}, {"MENU", 0x200, 'm'}, {"LAST", 0x300, 'r'}};
    for (const W& w : windows) {
        std::vector<u8> b = WindowBlock(w.name);
        wr_i32(&b[WE_STATE + WS_HWND], w.hwnd);
        b[WE_OPTIONS + WO_TYPE] = (u8)w.type;
        ASSERT_EQ(api_Call(33, b.data()), 0);
    }
    ASSERT_EQ(wl_SelectOwner(nullptr, false), 0);
    EXPECT_EQ(CurWindowName(), N8("MENU"));
    ASSERT_EQ(wl_SelectOwner(nullptr, true), 0);
    EXPECT_EQ(CurWindowName(), N8("PLAIN"));
    ASSERT_EQ(wl_SelectOwner(N8("MENU").c_str(), false), 0);  // only windows after MENU count
    EXPECT_EQ(CurWindowName(), N8("LAST"));
    EXPECT_EQ(wl_SelectOwner(N8("LAST").c_str(), false), -1);
}

TEST_F(WindowList, TheUnitConvertersWithAndWithoutAWindow)
{
    ASSERT_FALSE(wl_HasCurrent());
    EXPECT_EQ(unit_GetCurrentHwnd(), nullptr);
    EXPECT_EQ(unit_ColsToPixels(10), 80);
    EXPECT_EQ(unit_RowsToPixels(3), 48);
    EXPECT_EQ(unit_TenthColsToPixels(25), 20);
    EXPECT_EQ(unit_TenthRowsToPixels(5), 8);

    ASSERT_EQ(OpenWindow("A"), 0);
    u8* state = wl_CurState();
    wr_u16(state + WS_DEVICE_WIDTH8, 60);  // 7.5 pixels
    wr_u16(state + WS_DEVICE_HEIGHT16, 256);
    wr_i32(state + WS_HWND, 0x4242);
    EXPECT_EQ(unit_ColsToPixels(3), 22);
    EXPECT_EQ(unit_ColsToPixels(-3), -23);
    EXPECT_EQ(unit_RowsToPixels(3), 48);
    EXPECT_EQ(unit_GetCurrentHwnd(), (HWND)0x4242);

    unit_SetScaling(1024, 768, 640, 480);
    EXPECT_EQ(g_units.cols(10), 128);
    unit_SetScaling(0, 0, 0, 0);
    EXPECT_EQ(g_units.cols(3), 22);
}

TEST_F(WindowList, TheEndOfTheRunForgetsEveryWindow)
{
    ASSERT_EQ(OpenWindow("A"), 0);
    ASSERT_EQ(OpenWindow("B"), 0);
    wl_RememberPanel();
    EndRun();
    EXPECT_FALSE(wl_HasCurrent());
    EXPECT_EQ(wl_CurId(), 0);
    EXPECT_EQ(wl_Count(), 0);
    wl_RestoreAfterConverse();
    EXPECT_FALSE(wl_HasCurrent());
    ASSERT_EQ(OpenWindow("B"), 0);
    EXPECT_EQ(IdOf("B"), 1);
}

TEST_F(WindowList, TitlesComeInAsOemAndAreKeptAsAnsiWhenAsked)
{
    struct Case {
        const char* ibm;  // ?IBM
        u8 stored;        // what OEM 0x84 (a-umlaut) is kept as
    } cases[] = {{nullptr, 0x84}, {"1", 0xE4}};
    for (const Case& c : cases) {
        SetEnvironmentVariableA("WTNIBM", c.ibm);
        cfg_ForgetRuntimeSettings();
        std::string name = c.ibm ? "CONV" : "PLAIN";
        ASSERT_EQ(api_Call(0, WindowBlock(name, 80, 25, 'y', "K\x84se", 4).data()), 0);
        ASSERT_EQ(wl_CurTitleLength(), 4);
        EXPECT_EQ(wl_CurTitle()[1], c.stored) << (c.ibm ? c.ibm : "none");
        // A get gives the caller OEM text again, asking with and without
        // a title length.
        for (i16 asked : {0, 4}) {
            std::vector<u8> got = WindowBlock(name, 0, 0, 0, "", 4);
            wr_i16(&got[WE_TITLE_LEN], asked);
            ASSERT_EQ(api_Call(34, got.data()), 0);
            EXPECT_EQ(std::string((char*)&got[WE_TITLE], 4), "K\x84se") << (c.ibm ? c.ibm : "none") << asked;
        }
    }
    SetEnvironmentVariableA("WTNIBM", nullptr);
    cfg_ForgetRuntimeSettings();
}
