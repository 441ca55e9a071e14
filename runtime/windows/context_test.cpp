// The context stack: a push selects the window-list entry of a handle, a pop
// puts back the window, panel, field and mode word exactly as they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/fields/field_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/context.h"

namespace {

class Context : public ftk::FieldPanel {
protected:
    // Three windows in the list, each with a handle of its own (the handles
    // are only compared, never used as windows).
    i16 ids[3] = {};
    i16 panel_window = 0;
    HWND handles[3] = {(HWND)0x1110, (HWND)0x2220, (HWND)0x3330};

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        LoadEmpty("CONTEXT");
        ftk::Def d;
        d.id = 1;
        ASSERT_EQ(ftk::Put(d), 0);
        d.id = 2;
        d.row = 2;
        ASSERT_EQ(ftk::Put(d), 0);
        panel_window = wl_CurId();
        ASSERT_NE(panel_window, 0);
        ASSERT_EQ(ptk::OpenWindow("SECOND"), 0);
        ASSERT_EQ(ptk::OpenWindow("THIRD"), 0);
        int k = 0;
        for (u8* e = wl_Next(nullptr, nullptr); e != nullptr && k < 3; e = wl_Next(e, nullptr), ++k) {
            ids[k] = rd_i16(e + WE_STATE + WS_ID);
            wr_i32(e + WE_STATE + WS_HWND, (i32)(uintptr_t)handles[k]);
        }
        ASSERT_EQ(k, 3);
    }

    void TearDown() override
    {
        while (wp_ContextDepth() > 0) wp_PopContext();
        ftk::FieldPanel::TearDown();
    }

    // Makes the panel's window and the panel current, with field `field`
    // (0: none).
    void SelectPanelWindow(i16 field)
    {
        ASSERT_EQ(wl_Select(panel_window), 0);
        u8* panel = pnl_FindLoaded("CONTEXT ");
        ASSERT_NE(panel, nullptr);
        pnl_Select(panel);
        if (field != 0) ASSERT_EQ(fld_SelectById(field), 0);
        else fld_ClearCurrent();
    }
};

TEST_F(Context, PushSelectsTheEntryOfTheHandleAndPopRestores)
{
    SelectPanelWindow(2);
    i16 home = wl_CurId();
    u8* panel = pnl_Current();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(wp_PushContext(handles[k]), 0);
        EXPECT_EQ(wl_CurId(), ids[k]);
        EXPECT_FALSE(fld_HasCurrent());
        EXPECT_EQ(pnl_Current(), panel);  // the previous panel stays selected
        EXPECT_EQ(wp_ContextDepth(), 1);
        EXPECT_EQ(wp_PopContext(), 0);
        EXPECT_EQ(wl_CurId(), home);
        EXPECT_EQ(pnl_Current(), panel);
        ASSERT_TRUE(fld_HasCurrent());
        EXPECT_EQ(fld_CurId(), 2);
        EXPECT_EQ(wp_ContextDepth(), 0);
    }
}

TEST_F(Context, NoCurrentFieldStaysNoCurrentField)
{
    SelectPanelWindow(0);
    ASSERT_EQ(wp_PushContext(handles[1]), 0);
    ASSERT_EQ(fld_SelectById(1), 0);  // the handler works on a field there
    wp_PopContext();
    EXPECT_FALSE(fld_HasCurrent());
}

TEST_F(Context, UnknownHandlesPushNothing)
{
    SelectPanelWindow(1);
    i16 home = wl_CurId();
    for (HWND h : {(HWND)0x9990, (HWND) nullptr}) {
        EXPECT_EQ(wp_PushContext(h), 1);
        EXPECT_EQ(wp_ContextDepth(), 0);
        EXPECT_EQ(wl_CurId(), home);
        ASSERT_TRUE(fld_HasCurrent());
        EXPECT_EQ(fld_CurId(), 1);
    }
    EXPECT_EQ(wp_PopContext(), 0);  // an empty stack: nothing happens
    EXPECT_EQ(wl_CurId(), home);
}

TEST_F(Context, TenLevelsThenRefused)
{
    SelectPanelWindow(1);
    i16 home = wl_CurId();
    for (int k = 0; k < 10; ++k) ASSERT_EQ(wp_PushContext(handles[k % 3]), 0) << k;
    EXPECT_EQ(wp_PushContext(handles[0]), 1);
    EXPECT_EQ(wp_ContextDepth(), 10);
    for (int k = 0; k < 10; ++k) wp_PopContext();
    EXPECT_EQ(wl_CurId(), home);
    EXPECT_EQ(fld_CurId(), 1);
}

TEST_F(Context, OtherWindowMarksTheModeWordUntilThePop)
{
    SelectPanelWindow(0);
    HWND home = (HWND)(uintptr_t)rd_u32(wl_CurState() + WS_HWND);
    fld_SetConverseModeWord(0x04);
    ASSERT_EQ(wp_PushContext(home == handles[0] ? handles[1] : handles[0]), 0);
    EXPECT_EQ(fld_ConverseModeWord(), 0x05);
    wp_PopContext();
    EXPECT_EQ(fld_ConverseModeWord(), 0x04);
    ASSERT_EQ(wp_PushContext(home), 0);  // its own window: unchanged
    EXPECT_EQ(fld_ConverseModeWord(), 0x04);
    wp_PopContext();
}

}  // namespace
