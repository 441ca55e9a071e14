// The panel window procedure on real windows: painting, focus and
// activation, closing, destruction and commands, and the engine's selection
// kept across every message sent to a window other than the current one.
#include "runtime/windows/wndproc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/context.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"

using namespace ptk;

namespace {

// Sends messages to real windows and checks what the panel window procedure leaves in the event
// slots, the window list and the engine's selection. The fixture starts each test with a new panel
// file that holds panel P1 with fields 1 and 2, and with a registered converse block. Tests create
// windows with Open, fix the starting point with Select, send a message and read the result back;
// Now turns the selection into a value that can be compared before and after. Recorded events stay
// in the slots between messages, so cases that expect a particular event clear them first with
// evt_ResetSlots.
struct Selection {
    i16 window;
    std::string panel;
    i16 field;
    bool operator==(const Selection& o) const { return window == o.window && panel == o.panel && field == o.field; }
};

// Copies the eight name bytes at offset 6 of the current panel instead of keeping a pointer, so a
// snapshot stays valid when a later message changes the selection. Without a current panel the
// name is empty, and without a current field the id is 0.
Selection Now()
{
    const u8* panel = pnl_Current();
    return {wl_CurId(), panel ? std::string((const char*)panel + 6, 8) : std::string(), fld_HasCurrent() ? fld_CurId() : (i16)0};
}

// GoogleTest finds this operator when a comparison fails and prints the selection in words; it has
// to stay in the namespace of Selection to be found.
std::ostream& operator<<(std::ostream& os, const Selection& s)
{
    return os << "window " << s.window << " panel '" << s.panel << "' field " << s.field;
}

}  // namespace

class PanelWindowProc : public ::testing::Test {
protected:
    // Registered with the engine by address in SetUp and edited afterwards through Names(), so it
    // must not be resized during a test.
    std::vector<u8> converse;

    void SetUp() override
    {
        // Ends whatever an earlier test left behind before the new file is opened.
        EndRun();
        std::string path = tk_TempDir("wndproc") + "wndproc.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        PanelDesc p;
        p.name = "P1";
        p.fields = {{1, ' ', "one"}, {2, ' ', "two"}};
        ASSERT_EQ(WriteRecord("P1", PanelBody(p)), 0);
        // A converse block whose names allow other windows.
        converse.assign(2 + 10 + 40 + 122, 0);
        // The lengths of the three areas behind the first two bytes: 10, 40 and 122. The names
        // area therefore begins at 2 + 10 + 40 = 52, the offset that Names() uses, and a change of
        // the first two lengths must be made there too.
        wr_i16(&converse[2], 10);
        wr_i16(&converse[4], 40);
        wr_i16(&converse[6], 122);
        ASSERT_EQ(api_SetConverseBlock(converse.data()), 0);
    }

    void TearDown() override { EndRun(); }

    // Runs before and after each test. The result of the call is not checked, so it can also run
    // when no run is open or when a test stopped halfway.
    static void EndRun()
    {
        evt_SetConversationRunning(false);
        api_SetFrameConverseFlag(0);
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        wp_ResetWindowProc();
    }

    // The names area of the converse block.
    ConverseNames* Names() { return reinterpret_cast<ConverseNames*>(&converse[52]); }

    // A conversation that accepts events of every window.
    void AcceptOtherWindows()
    {
        // The three settings work together: the close test shows that a message to another window
        // records nothing when one of them is missing. They stay in force until EndRun or a test
        // changes them.
        evt_SetConversationRunning(true);
        Names()->frame_flag = 'y';
        api_SetFrameConverseFlag('y');
    }

    // Opens a shown top-level window with a caption (owned by no other),
    // with panel P1 loaded and current; its id.
    static i16 Open(const std::string& name, i16 cols = 40, i16 rows = 10)
    {
        // A step that fails returns 0, which the tests take as "no window"; the name serves as
        // window name and as caption.
        std::vector<u8> b = WindowBlock(name, cols, rows, 0, name);
        wr_i16(&b[WE_STATE + WS_TITLE_MARK], 1);
        b[WE_OPTIONS + WO_TYPE] = 'w';  // an overlapped window
        if (api_Call(0, b.data()) != 0) return 0;
        if (wl_FindByName(N8(name).c_str()) == 0) return 0;
        i16 id = wl_CurId();
        // The window's own options get the panel name as well, before the panel is loaded for it.
        memcpy(wl_CurOptions() + WO_PANEL_NAME, N8("P1").data(), 8);
        if (pnl_Load(N8("P1").c_str()) != 0) return 0;
        return id;
    }

    // Looks the entry up anew on each call, because entries move when an earlier window is
    // destroyed. The entry stores the handle in 32 bits, which is enough since window handles have
    // only 32 significant bits in 64-bit programs too. An id that is not in the list gives null.
    static HWND Hwnd(i16 id)
    {
        const u8* e = wl_Find(id);
        return e ? (HWND)(uintptr_t)rd_u32(e + WE_STATE + WS_HWND) : nullptr;
    }

    // Makes window `id` current with P1 and field `field` current.
    static void Select(i16 id, i16 field)
    {
        // The order matters: the panel is loaded for the current window and the field is chosen in
        // the current panel. A failed ASSERT leaves only this helper; the failure is recorded but
        // the calling test goes on.
        ASSERT_EQ(wl_Select(id), 0);
        win_SyncCurrentHwnd();
        ASSERT_EQ(pnl_Load(N8("P1").c_str()), 0);
        ASSERT_EQ(fld_SelectById(field), 0);
    }

    // Empties the thread's queue and returns without waiting. Key messages are not translated, so
    // no WM_CHAR arises here.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
};

// B is current while A gets the messages. The refusing pass has to come first, because
// AcceptOtherWindows is not undone within the test.
TEST_F(PanelWindowProc, MessagesToAnotherWindowKeepTheSelection)
{
    i16 a = Open("AAA"), b = Open("BBB");
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    HWND ha = Hwnd(a);
    ASSERT_NE(ha, nullptr);

    // For WM_COMMAND the low word of wparam is the id and the high word the notification code. A
    // menu command has lparam 0; the 1 in the field command only stands for "from a control" and
    // is no real handle.
    struct Case {
        const char* what;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    } cases[] = {
        {"size", WM_SIZE, SIZE_RESTORED, MAKELPARAM(123, 77)},
        {"move", WM_MOVE, 0, MAKELPARAM(40, 30)},
        {"set focus", WM_SETFOCUS, 0, 0},
        {"kill focus", WM_KILLFOCUS, 0, 0},
        {"activate", WM_ACTIVATE, WA_ACTIVE, 0},
        {"deactivate", WM_ACTIVATE, WA_INACTIVE, 0},
        {"mouse activate on caption", WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)},
        {"menu command", WM_COMMAND, MAKEWPARAM(7, 0), 0},
        {"field command", WM_COMMAND, MAKEWPARAM(1001, EN_SETFOCUS), 1},
        {"command by WM_USER", WM_USER, 3, 9},
        {"control request", WM_USER, 2, MAKELPARAM(1, 3)},
        {"close", WM_CLOSE, 0, 0},
        {"restore", WM_SYSCOMMAND, SC_RESTORE, 0},
        {"character", WM_CHAR, 'a', 0},
        {"timer", WM_TIMER, 1, 0},
    };
    for (bool accepting : {false, true}) {
        if (accepting) AcceptOtherWindows();
        for (const Case& c : cases) {
            // Selected anew for each case, so that one case that disturbs the selection does not
            // make the following ones fail.
            Select(b, 2);
            Selection before = Now();
            SendMessageA(ha, c.message, c.wparam, c.lparam);
            EXPECT_EQ(Now(), before) << c.what << (accepting ? " (accepted)" : "");
            // Depth 0 means that each context saved while the message was handled has been
            // restored, nested messages included.
            EXPECT_EQ(wp_ContextDepth(), 0) << c.what;
        }
        // A paint of the other window.
        Select(b, 2);
        Selection before = Now();
        // Invalidating only marks the area; UpdateWindow then sends WM_PAINT directly, past the
        // queue, so the result can be checked at once.
        InvalidateRect(ha, nullptr, TRUE);
        UpdateWindow(ha);
        EXPECT_EQ(Now(), before) << "paint";
        EXPECT_EQ(wp_ContextDepth(), 0);
    }
}

TEST_F(PanelWindowProc, PaintValidatesAndRepaintsThePanels)
{
    i16 a = Open("AAA");
    ASSERT_NE(a, 0);
    HWND ha = Hwnd(a);
    RECT r;

    // Before the first display a paint only notes that it came early.
    wl_Find(a)[WE_OPTIONS + WO_DISPLAY_STATE] = WO_DISPLAY_NONE;
    InvalidateRect(ha, nullptr, TRUE);
    UpdateWindow(ha);
    // No update area may remain, even when nothing was drawn: Windows would otherwise keep
    // producing WM_PAINT for the window.
    EXPECT_FALSE(GetUpdateRect(ha, &r, FALSE));
    EXPECT_EQ(wl_Find(a)[WE_OPTIONS + WO_DISPLAY_STATE], WO_DISPLAY_EARLY);

    // Displayed: every panel is painted and the marks are cleared.
    u8* options = wl_Find(a) + WE_OPTIONS;
    options[WO_DISPLAY_STATE] = WO_DISPLAY_SHOWN;
    options[WO_REPAINT_ALL] = 0;
    // Set by hand so that the paint has a mark to clear.
    options[WO_FLAGS28] |= WO28_GREYED_BUTTON;
    InvalidateRect(ha, nullptr, TRUE);
    UpdateWindow(ha);
    EXPECT_FALSE(GetUpdateRect(ha, &r, FALSE));
    // Fetched again, so that the checks do not rest on a pointer taken before the paint ran.
    options = wl_Find(a) + WE_OPTIONS;
    EXPECT_EQ(options[WO_FLAGS28] & WO28_GREYED_BUTTON, 0);
    EXPECT_EQ(options[WO_REPAINT_ALL], 0);
    EXPECT_EQ(wp_ContextDepth(), 0);
    // The paint rectangle is empty again once the paint is over.
    const RECT* paint = wp_PaintRect();
    EXPECT_TRUE(IsRectEmpty(paint));
}

TEST_F(PanelWindowProc, AWindowOutsideTheListIsOnlyValidated)
{
    i16 a = Open("AAA");
    ASSERT_NE(a, 0);
    Select(a, 1);
    // The first 16-bit word of the list object is its length, so this copies the whole list for a
    // comparison byte by byte.
    std::vector<u8> list(wl_ListObject(), wl_ListObject() + rd_u16(wl_ListObject()));
    Selection before = Now();

    // Created, sized, painted and destroyed without any entry holding it:
    // the messages of its creation change nothing either.
    HWND stray = CreateWindowExA(0, win_GetClassName(WCL_PANEL), "stray", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                 200, 100, nullptr, nullptr, wp_ModuleInstance(), nullptr);
    ASSERT_NE(stray, nullptr);
    SendMessageA(stray, WM_SIZE, SIZE_RESTORED, MAKELPARAM(333, 222));
    SendMessageA(stray, WM_MOVE, 0, MAKELPARAM(50, 60));
    InvalidateRect(stray, nullptr, TRUE);
    UpdateWindow(stray);
    RECT r;
    EXPECT_FALSE(GetUpdateRect(stray, &r, FALSE));
    SendMessageA(stray, WM_CLOSE, 0, 0);
    // A close of a window without an entry is not reported as an event.
    EXPECT_EQ(evt_KeyEvent(), 0);
    DestroyWindow(stray);

    // Compared after the destruction, so the check covers that message as well. A size of 333 by
    // 222 written into the entry of the current window A, for instance, would show up here.
    EXPECT_EQ(std::vector<u8>(wl_ListObject(), wl_ListObject() + rd_u16(wl_ListObject())), list);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(wp_ContextDepth(), 0);
}

TEST_F(PanelWindowProc, CloseEndsTheWaitForTheCurrentOrAnAcceptedWindow)
{
    i16 a = Open("AAA"), b = Open("BBB");
    ASSERT_NE(b, 0);
    // The current window needs no permission. For the other window, each of the three rows that
    // expect 0 takes away one condition of the last row: the running conversation, the block's
    // flag, or the frame converse flag.
    struct Case {
        const char* what;
        bool other;
        bool conversing;
        char frame_flag;   // ConverseNames byte 98
        char frame_converse;
        i16 key;
        // The id of the window to switch to, 0 for none; a close of the current window asks for no
        // switch.
        i16 switch_to;
    } cases[] = {
        {"current window", false, false, 0, 0, EVT_CLOSE, 0},
        {"other window, no conversation", true, false, 'y', 'y', 0, 0},
        {"other window, block allows no others", true, true, 0, 'y', 0, 0},
        {"other window, not related", true, true, 'y', 0, 0, 0},
        {"other window, frame converse", true, true, 'y', 'y', EVT_CLOSE, a},
    };
    for (const Case& c : cases) {
        evt_ResetSlots();
        evt_SetConversationRunning(c.conversing);
        Names()->frame_flag = c.frame_flag;
        api_SetFrameConverseFlag(c.frame_converse);
        Select(b, 2);
        SendMessageA(c.other ? Hwnd(a) : Hwnd(b), WM_CLOSE, 0, 0);
        EXPECT_EQ(evt_KeyEvent(), c.key) << c.what;
        EXPECT_EQ(evt_SwitchWindow(), c.switch_to) << c.what;
        // The rows share both windows, so a close that destroyed one would also spoil the rows
        // after it.
        EXPECT_TRUE(IsWindow(Hwnd(a)) && IsWindow(Hwnd(b))) << c.what << ": a close only reports";
    }
}

TEST_F(PanelWindowProc, CommandsOfMenusAndFieldControls)
{
    i16 b = Open("BBB");
    ASSERT_NE(b, 0);
    HWND hb = Hwnd(b);

    // Menu commands, also through WM_USER 3; other notifications are ignored.
    Select(b, 2);
    SendMessageA(hb, WM_COMMAND, MAKEWPARAM(7, 0), 0);
    EXPECT_EQ(evt_KeyEvent(), EVT_MENU);
    EXPECT_EQ(evt_EventField(), 7);
    // Without the reset the menu event just recorded would satisfy the next check by itself.
    evt_ResetSlots();
    // WM_USER with wparam 3 carries the command id in lparam, here 9.
    SendMessageA(hb, WM_USER, 3, 9);
    EXPECT_EQ(evt_KeyEvent(), EVT_MENU);
    EXPECT_EQ(evt_EventField(), 9);
    evt_ResetSlots();
    SendMessageA(hb, WM_COMMAND, MAKEWPARAM(1001, 6), 1);
    EXPECT_EQ(evt_KeyEvent(), 0);

    // Field controls by their kind (field 1, control id 1001).
    struct Case {
        const char* what;
        char kind;
        u16 code;
        i16 key_code;  // the field's key (FieldNumericPart +34)
        i16 before;    // key event already recorded
        // A push button gives its field's key, or 13 when that key is 0: 400 stays 400. A check
        // box click does not replace a key already recorded, so 65 stays 65.
        i16 expect;
    } cases[] = {
        {"push button", 'p', BN_CLICKED, 0, 0, 13},
        {"push button with a key", 'p', BN_CLICKED, 400, 0, 400},
        {"check box", 'c', BN_CLICKED, 0, 0, EVT_CLICK_CHANGE},
        {"check box after a key", 'c', BN_CLICKED, 0, 65, 65},
        {"radio button", 'r', BN_CLICKED, 0, 0, EVT_CLICK_CHANGE},
        {"list selection", 'l', LBN_SELCHANGE, 0, 0, EVT_CLICK_CHANGE},
        {"list double click", 'l', LBN_DBLCLK, 0, 0, EVT_DOUBLE_CLICK},
        {"combo selection", 'o', CBN_SELCHANGE, 0, 0, EVT_CLICK_CHANGE},
        {"edit focus", 'e', EN_SETFOCUS, 0, 0, 0},
    };
    for (const Case& c : cases) {
        evt_ResetSlots();
        // Field 1 is made current only to set its kind and key; the message then arrives with
        // field 2 current. Select loads P1 again, so the test relies on these values surviving the
        // reload.
        Select(b, 1);
        fld_SetChr(FC_CONTROL_TYPE, (u8)c.kind);
        fld_SetNum(FN_HELP_KEY, c.key_code);
        Select(b, 2);
        if (c.before != 0) evt_PostKeyEvent(c.before);
        SendMessageA(hb, WM_COMMAND, MAKEWPARAM(1001, c.code), 1);
        EXPECT_EQ(evt_KeyEvent(), c.expect) << c.what;
        // The field that was current is current again.
        EXPECT_EQ(Now().field, 2) << c.what;
        EXPECT_EQ(wp_ContextDepth(), 0) << c.what;
    }

    // A check-box click that follows the focus handling is ignored once.
    evt_ResetSlots();
    Select(b, 1);
    fld_SetChr(FC_CONTROL_TYPE, 'c');
    // The mark works for a single click: the first one records nothing and sets it back to 0, the
    // second is reported as usual.
    wp_SetSuppressButtonClick(1);
    SendMessageA(hb, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 1);
    EXPECT_EQ(evt_KeyEvent(), 0);
    EXPECT_EQ(wp_SuppressButtonClick(), 0);
    SendMessageA(hb, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 1);
    EXPECT_EQ(evt_KeyEvent(), EVT_CLICK_CHANGE);
}

// Field 1 is turned into a list, and its focus notification arrives while either field 1 or field
// 2 is current.
TEST_F(PanelWindowProc, AFocusNotificationSendsTheFocusBackOnlyFromAFieldThatRefusesIt)
{
    i16 b = Open("BBB");
    ASSERT_NE(b, 0);
    HWND hb = Hwnd(b);
    struct Case {
        const char* what;
        i16 current;  // the field current when the list (field 1) takes the focus
        char state;   // the list's input state
        i16 clicked;  // -1: anything but the previous field
    } cases[] = {
        {"the list's own notification changes nothing", 1, ' ', 0},
        {"... also when it is skipped", 1, 'y', 0},
        {"an enterable list taking the focus from field 2 is clicked", 2, ' ', -1},
        {"a skipped list sends the focus back to field 2", 2, 'y', 2},
    };
    for (const Case& c : cases) {
        evt_ResetSlots();
        Select(b, 1);
        fld_SetChr(FC_CONTROL_TYPE, 'l');
        fld_SetChr(FC_INPUT_STATE, (u8)c.state);
        Select(b, c.current);
        SendMessageA(hb, WM_COMMAND, MAKEWPARAM(1001, LBN_SETFOCUS), 1);
        EXPECT_EQ(evt_FocusRequest(), nullptr) << c.what << ": the window is not asked for the focus";
        // The row with -1 only rules out that field 2 is named as the clicked field; the others
        // expect an exact value, 0 for none.
        if (c.clicked >= 0)
            EXPECT_EQ(evt_ClickedField(), c.clicked) << c.what;
        else
            EXPECT_NE(evt_ClickedField(), c.current) << c.what;
        EXPECT_EQ(Now().field, c.current) << c.what;
    }
}

TEST_F(PanelWindowProc, ActivationAndFocusRows)
{
    i16 a = Open("AAA"), b = Open("BBB");
    ASSERT_NE(b, 0);
    HWND ha = Hwnd(a), hb = Hwnd(b);

    // A click into a window that the conversation does not allow is eaten.
    Select(b, 2);
    // The slots have not been cleared here, so the request is compared with its earlier value
    // instead of null.
    HWND request = evt_FocusRequest();
    EXPECT_EQ(SendMessageA(ha, WM_MOUSEACTIVATE, (WPARAM)ha, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATEANDEAT);
    EXPECT_EQ(evt_FocusRequest(), request);
    EXPECT_EQ(evt_SwitchWindow(), 0);
    // The current window activates as usual.
    EXPECT_EQ(SendMessageA(hb, WM_MOUSEACTIVATE, (WPARAM)hb, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)), MA_ACTIVATE);

    // Allowed: a click on the caption asks to switch to that window.
    AcceptOtherWindows();
    // Only the eating answer is ruled out; the other activation results are accepted.
    EXPECT_NE(SendMessageA(ha, WM_MOUSEACTIVATE, (WPARAM)ha, MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)),
              MA_NOACTIVATEANDEAT);
    EXPECT_EQ(evt_SwitchWindow(), a);
    EXPECT_EQ(evt_FocusRequest(), ha);

    // Activation of another allowed window notes the switch.
    evt_ResetSlots();
    // Set again after the reset, so the case does not depend on what the reset leaves of the
    // conversation.
    AcceptOtherWindows();
    SendMessageA(ha, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(evt_SwitchWindow(), a);

    // Focus: the caret is created with the focus and goes with it.
    SendMessageA(hb, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(evt_CaretState(), CARET_CREATED);
    SendMessageA(hb, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(evt_CaretState(), CARET_NONE);

    // Keys: characters as themselves; the erase-background row paints nothing.
    evt_ResetSlots();
    SendMessageA(hb, WM_CHAR, 'x', 0);
    EXPECT_EQ(evt_KeyEvent(), 'x');
    // A result other than 0 tells Windows that the background is done, so it is not erased before
    // the paint.
    EXPECT_EQ(SendMessageA(hb, WM_ERASEBKGND, 0, 0), 1);
    SendMessageA(hb, WM_USER, 1, 5);
    EXPECT_EQ(evt_KeyEvent(), EVT_TIMEOUT);
    EXPECT_EQ(evt_EventValue(), 5);
    // With wparam 4 the lparam itself becomes the key event. No reset comes between these
    // messages: 'x', the timeout and 77 each replace the event before.
    SendMessageA(hb, WM_USER, 4, 77);
    EXPECT_EQ(evt_KeyEvent(), 77);
}

// A is the first of three entries, so its removal shifts the entries of B and C while C is
// current.
TEST_F(PanelWindowProc, DestroyingAnEarlierWindowKeepsTheCurrentOne)
{
    i16 a = Open("AAA"), b = Open("BBB"), c = Open("CCC");
    ASSERT_NE(c, 0);
    HWND ha = Hwnd(a), hc = Hwnd(c);
    Select(c, 2);

    // The entries behind A move down when its entry goes.
    ASSERT_TRUE(DestroyWindow(ha));
    EXPECT_EQ(wl_Find(a), nullptr);
    EXPECT_EQ(wl_Count(), 2);
    // The outer parentheses keep the preprocessor from splitting the braces at their commas into
    // extra macro arguments.
    EXPECT_EQ(Now(), (Selection{c, N8("P1"), 2}));
    EXPECT_EQ(CurWindowName(), N8("CCC"));
    // The handle is read from the moved entry and must still be that of C.
    EXPECT_EQ(Hwnd(c), hc);
    EXPECT_NE(wl_Find(b), nullptr);
    EXPECT_EQ(wp_ContextDepth(), 0);

    // Destroying the current window leaves no current window.
    ASSERT_TRUE(DestroyWindow(hc));
    EXPECT_EQ(wl_Find(c), nullptr);
    EXPECT_EQ(wl_CurId(), 0);
    // The engine's current handle must be cleared too, or it would refer to a destroyed window.
    EXPECT_EQ(win_CurrentHwnd(), nullptr);
    EXPECT_EQ(wl_Count(), 1);
}

TEST_F(PanelWindowProc, RestoreIsRefusedWhenTheWindowSuppressesIt)
{
    i16 a = Open("AAA");
    ASSERT_NE(a, 0);
    HWND ha = Hwnd(a);
    ShowWindow(ha, SW_MINIMIZE);
    Pump();
    // Checked first, since a window that is not minimized could not show that the restore was
    // refused.
    ASSERT_TRUE(IsIconic(ha));
    wl_Find(a)[WE_OPTIONS + WO_SYSTEM_MENU] |= WO37_NO_RESTORE;
    SendMessageA(ha, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsIconic(ha));
    // The complement is an int, so it is cast back to a byte; only this bit is cleared. The same
    // message then restores the window, which shows that the bit alone caused the refusal.
    wl_Find(a)[WE_OPTIONS + WO_SYSTEM_MENU] &= (u8)~WO37_NO_RESTORE;
    SendMessageA(ha, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(ha));
}
