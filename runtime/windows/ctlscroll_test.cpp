// Scroll-bar fields and the scroll notifications of a real panel window:
// the bars' class, style, id and range; WM_VSCROLL and WM_HSCROLL of a
// scroll-bar field moving its position and ending the wait with key 32;
// notifications that name no scroll-bar field changing nothing; the
// window's own bar scrolling the window and ending the wait as a click on
// the first visible field; and a spin field's up-down marking its edit.
#include "runtime/windows/ctlscroll.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/ctlconverse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/context.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/window_testkit.h"
#include "runtime/windows/wndproc.h"

namespace {

// The real panel window every test here works on.
using FieldControls = wtk::FieldControls;

// Puts a scroll-bar field and creates its bar; the bar.
HWND MakeBar(i16 id, char kind, char state = ' ')
{
    ftk::Def d;
    d.id = id;
    d.kind = kind;
    d.state = state;
    d.row = 3;
    d.column = 30;
    d.width = kind == 'v' ? 20 : 100;
    d.height = kind == 'v' ? 50 : 10;
    EXPECT_EQ(ftk::Put(d), 0);
    EXPECT_EQ(fld_SelectById(id), 0);
    ctl_CreateScrollBar();
    return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
}

}  // namespace

TEST_F(FieldControls, ScrollBarFieldsAreScrollBarControlsOfRange100)
{
    for (char kind : {'v', 'h'}) {
        i16 id = kind == 'v' ? 5 : 6;
        HWND bar = MakeBar(id, kind);
        ASSERT_NE(bar, nullptr) << kind;
        EXPECT_EQ(GetParent(bar), Panel());
        EXPECT_EQ(ClassOf(bar), "SCROLLBAR");
        DWORD style = StyleOf(bar);
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_EQ(style & SBS_VERT, kind == 'v' ? (DWORD)SBS_VERT : 0u);
        EXPECT_EQ(GetDlgCtrlID(bar), id + 1000);
        EXPECT_EQ(ctl_CurrentControl(), bar);
        int low = -1, high = -1;
        GetScrollRange(bar, SB_CTL, &low, &high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 100);
        RECT r;
        GetWindowRect(bar, &r);
        MapWindowPoints(nullptr, Panel(), (POINT*)&r, 2);
        EXPECT_EQ(r.left, g_units.cols(30));
        EXPECT_EQ(r.top, g_units.rows(3));
    }
}

TEST_F(FieldControls, TheProgramSetsAFieldBarsPosition)
{
    HWND bar = MakeBar(5, 'v');
    ASSERT_NE(bar, nullptr);
    struct Case {
        i16 set;
        int expect;
    } cases[] = {{40, 40}, {150, 100}, {-3, 0}, {100, 100}};
    for (const Case& c : cases) {
        ctl_SetScrollPosition(c.set, 'f');
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.expect) << c.set;
    }
    // A greyed or hidden bar is left alone.
    for (char state : {'g', 'h'}) {
        HWND other = MakeBar(state == 'g' ? 7 : 8, 'h', state);
        ASSERT_NE(other, nullptr);
        ctl_SetScrollPosition(60, 'f');
        EXPECT_EQ(GetScrollPos(other, SB_CTL), 0) << state;
    }
}

TEST_F(FieldControls, ScrollNotificationsMoveAFieldBarAndEndTheWait)
{
    HWND vbar = MakeBar(5, 'v');
    HWND hbar = MakeBar(6, 'h');
    // A bar in colours of its own has the colour id base.
    ftk::Def coloured;
    coloured.id = 12;
    coloured.kind = 'v';
    coloured.height = 50;
    ASSERT_EQ(ftk::Put(coloured), 0);
    ASSERT_EQ(fld_SelectById(12), 0);
    fld_SetChr(FC_BEHAVIOUR_FLAGS, FBF_ALLOW_COLOUR_CHANGE);
    ctl_CreateScrollBar();
    HWND cbar = Control();
    ASSERT_NE(vbar, nullptr);
    ASSERT_NE(hbar, nullptr);
    ASSERT_NE(cbar, nullptr);
    EXPECT_EQ(GetDlgCtrlID(cbar), 6012);
    struct Case {
        const char* what;
        HWND bar;
        UINT message;
        WORD code;
        WORD thumb;
        int from, expect;
        bool event;
    } cases[] = {
        {"line down", vbar, WM_VSCROLL, SB_LINEDOWN, 0, 10, 11, true},
        {"line up", vbar, WM_VSCROLL, SB_LINEUP, 0, 10, 9, true},
        {"page down", vbar, WM_VSCROLL, SB_PAGEDOWN, 0, 10, 20, true},
        {"page down at the end", vbar, WM_VSCROLL, SB_PAGEDOWN, 0, 95, 100, true},
        {"page up at the start", vbar, WM_VSCROLL, SB_PAGEUP, 0, 5, 0, true},
        {"thumb to the middle", vbar, WM_VSCROLL, SB_THUMBPOSITION, 50, 10, 50, true},
        {"thumb tracking", vbar, WM_VSCROLL, SB_THUMBTRACK, 77, 10, 77, true},
        {"left at the start", hbar, WM_HSCROLL, SB_LINELEFT, 0, 0, 0, true},
        {"right", hbar, WM_HSCROLL, SB_LINERIGHT, 0, 0, 1, true},
        {"page right", hbar, WM_HSCROLL, SB_PAGERIGHT, 0, 30, 40, true},
        {"end of scroll", vbar, WM_VSCROLL, SB_ENDSCROLL, 0, 10, 10, false},
        {"top (not a step)", vbar, WM_VSCROLL, SB_TOP, 0, 10, 10, false},
        {"coloured bar", cbar, WM_VSCROLL, SB_LINEDOWN, 0, 10, 11, true},
    };
    // Another field is current; it stays current.
    ftk::Def other;
    other.id = 9;
    ASSERT_EQ(ftk::Put(other), 0);
    for (const Case& c : cases) {
        // The bar's position is the field's own value: set it as a field.
        ASSERT_EQ(fld_SelectById(c.bar == vbar ? 5 : c.bar == hbar ? 6 : 12), 0);
        fld_ScrollBarKey(104, (i16)c.from);
        ASSERT_EQ(fld_SelectById(9), 0);
        evt_ResetSlots();
        SendMessageA(Panel(), c.message, MAKEWPARAM(c.code, c.thumb), (LPARAM)c.bar);
        EXPECT_EQ(GetScrollPos(c.bar, SB_CTL), c.expect) << c.what;
        EXPECT_EQ(evt_KeyEvent(), c.event ? 32 : 0) << c.what;
        EXPECT_EQ(evt_ClickedField(), c.bar == vbar ? 5 : c.bar == hbar ? 6 : 12) << c.what;
        EXPECT_EQ(fld_CurId(), 9) << c.what;
    }
}

TEST_F(FieldControls, NotificationsOfOtherControlsScrollNothing)
{
    HWND vbar = MakeBar(5, 'v');
    ASSERT_NE(vbar, nullptr);
    // A push button field, a control in the menu-command id range, a
    // control id whose field does not exist, and a bar that only scrolls a
    // repeat group (skip state) in a panel without one.
    ftk::Def b;
    b.id = 10;
    b.kind = 'p';
    ASSERT_EQ(ftk::Put(b), 0);
    ASSERT_EQ(fld_SelectById(10), 0);
    ctl_CreatePushButton("B", 1);
    HWND button = Control();
    HWND menu_range = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 50, Panel(),
                                      (HMENU)500, nullptr, nullptr);
    HWND missing = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 50, Panel(),
                                   (HMENU)1999, nullptr, nullptr);
    HWND skipped = MakeBar(11, 'v', 'y');
    for (HWND w : {button, menu_range, missing, skipped}) {
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(fld_SelectById(5), 0);
        evt_ResetSlots();
        i16 rows_before = rd_i16(wl_CurState() + WS_SCROLL_ROWS);
        SendMessageA(Panel(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)w);
        EXPECT_EQ(evt_KeyEvent(), 0) << GetDlgCtrlID(w);
        EXPECT_EQ(evt_ClickedField(), 0) << GetDlgCtrlID(w);
        EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), rows_before) << GetDlgCtrlID(w);
        EXPECT_EQ(fld_CurId(), 5) << GetDlgCtrlID(w);
        EXPECT_EQ(GetScrollPos(vbar, SB_CTL), 0);
    }
}

TEST_F(FieldControls, TheWindowsOwnBarScrollsTheWindowAndClicksTheFirstVisibleField)
{
    // Fields at rows 1 and 4; the window shows 10 of 40 rows.
    for (i16 id : {1, 2}) {
        ftk::Def d;
        d.id = id;
        d.row = id == 1 ? 1 : 4;
        d.column = 2;
        ASSERT_EQ(ftk::Put(d), 0);
    }
    ASSERT_EQ(fld_SelectById(1), 0);
    evt_ResetSlots();
    SendMessageA(Panel(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    i16 rows = rd_i16(wl_CurState() + WS_SCROLL_ROWS);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(evt_KeyEvent(), -10);
    EXPECT_EQ(evt_EventField(), rows <= 1 ? 1 : 2);
    EXPECT_EQ(fld_CurId(), 1);

    // Thumb to the end: the offset stays inside the virtual area.
    evt_ResetSlots();
    SendMessageA(Panel(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), 0);
    rows = rd_i16(wl_CurState() + WS_SCROLL_ROWS);
    EXPECT_GT(rows, 4);
    EXPECT_LE(rows, 40 - rd_i16(wl_CurState() + WS_VISIBLE_ROWS));
    EXPECT_EQ(evt_KeyEvent(), -10);
    EXPECT_EQ(evt_EventField(), 0);  // no field below the offset
}

TEST_F(FieldControls, ASpinFieldsUpDownMarksItsEditModified)
{
    HWND edit = CreateWindowExA(0, "EDIT", "5", WS_CHILD, 0, 0, 40, 20, Panel(), (HMENU)1001, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    HWND updown = CreateUpDownControl(WS_CHILD | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 40, 0, 16, 20,
                                      Panel(), 11001, nullptr, edit, 999, 0, 5);
    ASSERT_NE(updown, nullptr);
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    evt_ResetSlots();
    SendMessageA(Panel(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 6), (LPARAM)updown);
    EXPECT_NE(SendMessageA(edit, EM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(evt_KeyEvent(), 0);
}

TEST_F(FieldControls, AnotherWindowsBarScrollsOnlyWhenItsEventIsAccepted)
{
    HWND first = Panel();
    i16 second = Open("BBB", 40, 10, 40);
    ASSERT_NE(second, 0);
    ASSERT_EQ(wl_CurId(), second);
    auto rows_of = [&](i16 id) { return rd_i16(wl_Find(id) + WE_STATE + WS_SCROLL_ROWS); };

    // No conversation: refused, nothing scrolls.
    evt_ResetSlots();
    SendMessageA(first, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(rows_of(window), 0);
    EXPECT_EQ(evt_KeyEvent(), 0);
    EXPECT_EQ(wl_CurId(), second);

    // A conversation that takes events of every window: the first window
    // scrolls, the conversation is to switch to it, and the second window
    // stays current.
    evt_SetConversationRunning(true);
    reinterpret_cast<ConverseNames*>(&converse[52])->frame_flag = 'y';
    api_SetFrameConverseFlag('y');
    evt_ResetSlots();
    evt_SetConversationRunning(true);
    SendMessageA(first, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_GT(rows_of(window), 0);
    EXPECT_EQ(rows_of(second), 0);
    EXPECT_EQ(evt_SwitchWindow(), window);
    EXPECT_EQ(evt_KeyEvent(), -10);
    EXPECT_EQ(wl_CurId(), second);
    EXPECT_EQ(wp_ContextDepth(), 0);
}

TEST_F(FieldControls, WithNcsTheWindowsOwnBarKeepsItsPlaceThroughTheScrollStateLetter)
{
    static const char text[] = "WTNNCS=1";
    cfg_SetSettingsText((const u8*)text, (i16)(sizeof text - 1));
    ctl_ResetScrollControls();
    for (i16 id : {1, 2}) {
        ftk::Def d;
        d.id = id;
        d.row = id == 1 ? 1 : 4;
        d.column = 2;
        ASSERT_EQ(ftk::Put(d), 0);
    }
    ASSERT_EQ(fld_SelectById(1), 0);
    ConverseNames* names = reinterpret_cast<ConverseNames*>(&converse[52]);
    names->wait_mode = 0;
    names->entry_letter = 0;
    evt_ResetSlots();
    evt_SetClickedField(2);
    SendMessageA(Panel(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_GT(rd_i16(wl_CurState() + WS_SCROLL_ROWS), 0);
    // The scroll state goes into the entry letter; the wait letter, which
    // decides whether anything is focused, stays as it was.
    EXPECT_EQ(names->entry_letter, 's');
    EXPECT_EQ(names->wait_mode, 0);
    EXPECT_EQ(evt_KeyEvent(), 0);
    EXPECT_EQ(evt_ClickedField(), 0);
    cfg_SetSettingsText((const u8*)"", 0);
    ctl_ResetScrollControls();
}
