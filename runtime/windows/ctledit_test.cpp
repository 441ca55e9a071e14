// Edit controls of entry fields on a real panel window: ids, classes and
// styles, values written and read back, spin fields, the field's colours
// answered through the panel window procedure, and the services that show,
// focus, redraw, move and destroy a field's control.
#include "runtime/windows/ctledit.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/wndproc.h"

using namespace ptk;

namespace {

// Sets (or with null clears) setting WTN<key> and forgets what was read.
void Setting(const char* key, const char* value)
{
    // A null value removes the variable from the process environment. Settings are kept once read,
    // so without the forget call below the engine would go on using the earlier value.
    SetEnvironmentVariableA((std::string("WTN") + key).c_str(), value);
    cfg_ForgetRuntimeSettings();
}

// How a test field is set up before its control is created.
struct EditField {
    // The order of the members matters: the case tables fill them by position, so {1, 0, 's', ' ',
    // 0, 0, 10, 8} is field 1 with no own colour, usage 's', state ' ', no justification or
    // border, display length 10 and data length 8. A new member belongs at the end, or those
    // tables shift.
    i16 id = 1;
    u8 colour = 0;
    char usage = 0;
    // The cases use 's' for a password field and 'p' for a protected one; a blank is an ordinary
    // entry field.
    char state = ' ';
    char justify = 0;
    char border = 0;
    i16 display_length = 10;
    i16 data_length = 10;
    // In tenths of a column: 100 is a field ten columns wide.
    i16 width = 100;
};

}  // namespace

// Gives each test a fresh run with one shown window and panel P1 loaded in it. Tests call Create,
// which makes a field current and builds its control; the service calls that follow work on that
// current field, so a test with several fields must select the wanted one again first.
class EditControls : public ::testing::Test {
protected:
    // Number of the test window, kept so that Field can select it again whatever a test made
    // current in between.
    i16 window = 0;
    // The panel's window: parent of the created controls and receiver of their messages.
    HWND panel = nullptr;

    // Runs after the end of the previous run, before the window layer starts.
    virtual void BeforeStart() {}

    void SetUp() override
    {
        // Clears what an earlier test left behind before anything new is opened, so the tests do
        // not depend on their order.
        EndRun();
        BeforeStart();
        std::string path = tk_TempDir("ctledit") + "ctledit.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        PanelDesc p;
        p.name = "P1";
        // The ids are chosen for the control id ranges: 4321 is far inside them and 5001 is the
        // first id beyond the highest allowed field, 5000.
        p.fields = {{1, ' ', "one"}, {2, ' ', "two"}, {3, ' ', "three"}, {4321, ' ', "far"}, {5001, ' ', "bad"}};
        ASSERT_EQ(WriteRecord("P1", PanelBody(p)), 0);

        std::vector<u8> b = WindowBlock("EDITS", 60, 16, 0, "EDITS");
        wr_i16(&b[WE_STATE + WS_TITLE_MARK], 1);
        b[WE_OPTIONS + WO_TYPE] = 'w';
        ASSERT_EQ(api_Call(0, b.data()), 0);
        ASSERT_NE(wl_FindByName(N8("EDITS").c_str()), 0);
        window = wl_CurId();
        // The panel name goes into the window options as exactly eight bytes, with no terminator.
        memcpy(wl_CurOptions() + WO_PANEL_NAME, N8("P1").data(), 8);
        ASSERT_EQ(pnl_Load(N8("P1").c_str()), 0);
        win_SyncCurrentHwnd();
        panel = win_CurrentHwnd();
        ASSERT_NE(panel, nullptr);
        // A child counts as visible only when its parents are visible too, so the visibility,
        // focus and repaint tests need the panel window on screen.
        ShowWindow(panel, SW_SHOW);
    }

    void TearDown() override
    {
        // The run ends before the setting is removed, and the removal also covers a test that
        // stopped at a failed assertion.
        EndRun();
        Setting("IBM", nullptr);
    }

    // Ends the run first and only then resets the process-wide state of events, window procedure
    // and controls. It is used before and after each test, so it must also work when no run is
    // open.
    static void EndRun()
    {
        evt_SetConversationRunning(false);
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        wp_ResetWindowProc();
        ctl_ResetControlServices();
        ctl_ResetEditControls();
        fld_SetConverseModeWord(0);
    }

    // Selects the window and field `id` and sets the field up as an edit.
    void Field(const EditField& s)
    {
        // Window, panel and field are selected in this order because the setters below write to
        // whichever field is current. They have to run before the control is created, since its
        // styles, id and size come from these values.
        ASSERT_EQ(wl_Select(window), 0);
        win_SyncCurrentHwnd();
        ASSERT_EQ(pnl_Load(N8("P1").c_str()), 0);
        ASSERT_EQ(fld_SelectById(s.id), 0);
        fld_SetChr(FC_CONTROL_TYPE, FK_EDIT);
        fld_SetChr(FC_COLOUR, s.colour);
        fld_SetChr(FC_USAGE_OPTION, (u8)s.usage);
        fld_SetChr(FC_INPUT_STATE, (u8)s.state);
        fld_SetChr(FC_JUSTIFY, (u8)s.justify);
        fld_SetChr(FC_BORDER_TYPE, (u8)s.border);
        fld_SetNum(FN_DISPLAY_LENGTH, s.display_length);
        fld_SetNum(FN_DATA_LENGTH, s.data_length);
        fld_SetNum(FN_WIDTH, s.width);
    }

    // Sets the field up and creates its edit control; the control.
    HWND Create(const EditField& s)
    {
        Field(s);
        // A failed ASSERT inside Field leaves only Field. Without this check a control would be
        // created for whatever field happened to be current.
        if (::testing::Test::HasFatalFailure()) return nullptr;
        EXPECT_EQ(ctl_CreateEditControl(), 0);
        // The field record holds the handle as a 32-bit number. Going through u32 widens it with
        // zeros, so a set top bit is not spread into the upper half of a 64-bit handle.
        return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    }

    static std::string Text(HWND control)
    {
        // Large enough for the longest text compared here, 500 characters; anything from 600 bytes
        // up would be cut by GetWindowTextA.
        char buffer[600] = {};
        GetWindowTextA(control, buffer, sizeof buffer);
        return buffer;
    }
};

// A control id is base plus field id, for example 6000 + 4321 = 10321, and the ranges of the two
// edit bases meet without overlap: 1001 to 6000 and 6001 to 11000. The range therefore tells both
// the field and whether it has its own colour.
TEST(ControlIds, FieldIdsMapToControlIdsAndBack)
{
    struct Case {
        i16 field;
        i32 base;
        i32 id;
    } cases[] = {
        {1, CTL_ID_SYSTEM_BASE, 1001},    {5000, CTL_ID_SYSTEM_BASE, 6000}, {1, CTL_ID_COLOUR_BASE, 6001},
        {4321, CTL_ID_COLOUR_BASE, 10321}, {5000, CTL_ID_COLOUR_BASE, 11000}, {4321, CTL_ID_SPIN_BASE, 15321},
        // Out of range: no id, so that no notification finds a wrong field.
        {0, CTL_ID_SYSTEM_BASE, 0},       {5001, CTL_ID_SYSTEM_BASE, 0},   {5001, CTL_ID_COLOUR_BASE, 0},
        {-3, CTL_ID_COLOUR_BASE, 0},      {7, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctl_ControlId(c.field, c.base), c.id) << c.field << " on " << c.base;
        // Ids of up-down controls are left out because they do not map back to a field: 15321 is
        // among the ids below that must give 0.
        if (c.id != 0 && c.base != CTL_ID_SPIN_BASE) {
            EXPECT_EQ(ctl_FieldIdOf(c.id), c.field) << c.id;
        }
    }
    // These lie just outside the ranges or far from them: 1000 would be field 0 and 11001 field
    // 5001, while -6001 catches a lookup that ignores the sign.
    for (i32 not_field : {0, 7, 1000, 11001, 15321, 16000, -6001}) EXPECT_EQ(ctl_FieldIdOf(not_field), 0) << not_field;
}

TEST_F(EditControls, CreatedWithClassStylesIdAndPlace)
{
    struct Case {
        const char* what;
        EditField field;
        i32 id;
        // All of these bits must be set in the created control, and none of the bits in the next
        // member.
        DWORD present;
        DWORD absent;
    } cases[] = {
        {"plain", {1}, 1001, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, ES_MULTILINE | ES_PASSWORD | WS_BORDER},
        {"own colour", {2, 2}, 6002, ES_AUTOHSCROLL, ES_MULTILINE},
        {"far field with colour", {4321, 3}, 10321, ES_AUTOHSCROLL, 0},
        {"multi-line with scroll bar", {1, 0, 's'}, 1001, ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN,
         WS_HSCROLL},
        {"both scroll bars", {1, 0, 'h'}, 1001, ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL, 0},
        {"password never multi-line", {1, 0, 'm', 's'}, 1001, ES_PASSWORD | ES_AUTOHSCROLL, ES_MULTILINE},
        {"protected multi-line takes no Enter", {1, 0, 'm', 'p'}, 1001, ES_MULTILINE, ES_WANTRETURN},
        {"right", {1, 0, 0, ' ', 'r'}, 1001, ES_RIGHT, ES_CENTER},
        {"centred", {1, 0, 0, ' ', 'c'}, 1001, ES_CENTER, ES_RIGHT},
        // (The edit class draws a WS_BORDER itself and takes the style bit
        // away, so only the rest of the style shows.)
        {"line border", {1, 0, 0, ' ', 0, 'l'}, 1001, ES_AUTOHSCROLL, ES_MULTILINE},
    };
    for (const Case& c : cases) {
        HWND edit = Create(c.field);
        ASSERT_NE(edit, nullptr) << c.what;
        char cls[32] = {};
        GetClassNameA(edit, cls, sizeof cls);
        // Window class names are compared without regard to case. CharUpperA changes the buffer in
        // place and returns it.
        EXPECT_STREQ(CharUpperA(cls), "EDIT") << c.what;
        EXPECT_EQ(GetDlgCtrlID(edit), c.id) << c.what;
        EXPECT_EQ(ctl_FieldIdOf(GetDlgCtrlID(edit)), c.field.id) << c.what;
        EXPECT_EQ(GetParent(edit), panel) << c.what;
        EXPECT_EQ(ctl_CurrentControl(), edit) << c.what;
        EXPECT_EQ(Text(edit), "") << c.what;
        DWORD style = (DWORD)GetWindowLongA(edit, GWL_STYLE);
        EXPECT_EQ(style & c.present, c.present) << c.what << std::hex << " style " << style;
        EXPECT_EQ(style & c.absent, 0u) << c.what << std::hex << " style " << style;

        // On the field's cells, the field width wide.
        RECT r;
        GetWindowRect(edit, &r);
        // Maps the rectangle as two points from the screen to the panel's client area, the
        // coordinates in which the expected place is calculated.
        MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
        const u8* g = pnl_CurGeometry();
        // A field's position is relative to its panel, so the panel's own column and row are added
        // before the change to pixels.
        i32 x = g_units.cols(rd_i16(g + offsetof(PanelHeaderGeometry, column)) + fld_Num(FN_COLUMN));
        i32 y = g_units.rows(rd_i16(g + offsetof(PanelHeaderGeometry, row)) + fld_Num(FN_ROW));
        EXPECT_NEAR(r.left, x, 1) << c.what;
        EXPECT_NEAR(r.top, y, 1) << c.what;
        if (!(style & WS_VSCROLL)) {
            EXPECT_EQ(r.right - r.left, g_units.tenth_cols(c.field.width)) << c.what;
        }

        // Create left this field current, so the call needs no argument. It must also zero the
        // stored handle; otherwise the next case on field 1 would start with a handle to a dead
        // window.
        ASSERT_EQ(ctl_DestroyFieldControl(), 0);
        EXPECT_FALSE(IsWindow(edit)) << c.what;
        EXPECT_EQ(fld_Num32(FN_CONTROL_HANDLE), 0) << c.what;
    }
}

TEST_F(EditControls, FieldOutsideTheIdRangeGetsNoControl)
{
    EditField s;
    s.id = 5001;
    Field(s);
    // The result 1 reports the refusal. The stored handle stays 0, and the panel has no child
    // window at all, so no control was made and then left behind.
    ASSERT_EQ(ctl_CreateEditControl(), 1);
    EXPECT_EQ(fld_Num32(FN_CONTROL_HANDLE), 0);
    EXPECT_EQ(ctl_CreateFieldControl(nullptr, 0), 1);
    EXPECT_EQ(GetWindow(panel, GW_CHILD), nullptr);
}

TEST_F(EditControls, DefaultHeightFollowsTheBorder)
{
    if (win_GetComboHeight() != 0) GTEST_SKIP() << "the combo alignment height decides";
    struct Case {
        char border;
        i32 tenths_per_16;  // tenths of a row with 16-pixel cells
    } cases[] = {{'l', 240}, {'f', 224}, {0, 192}};
    for (const Case& c : cases) {
        EditField s;
        s.border = c.border;
        HWND edit = Create(s);
        ASSERT_NE(edit, nullptr);
        RECT r;
        GetWindowRect(edit, &r);
        // The table value divided by the cell height gives tenths of a row. With 16-pixel cells
        // 'l' gives 240 / 16 = 15 tenths, or 24 pixels; 'f' gives 14 tenths and no border 12.
        // Smaller cells give more tenths, so the height in pixels stays about the same.
        EXPECT_EQ(r.bottom - r.top, g_units.tenth_rows(c.tenths_per_16 / unit_CellHeight())) << c.border;
        ctl_DestroyFieldControl();
    }
}

TEST_F(EditControls, ValuesWrittenAndReadBackUnchangedCallerBuffer)
{
    struct Case {
        const char* what;
        EditField field;
        bool bind_data;
        std::string value;  // what the caller passes (length = its size)
        std::string shown;  // what the control then holds
        // Its size is also the capacity passed to the read. In the multi-line case the ten bytes
        // passed are held to one less than the data length of 8, so the control shows the seven
        // bytes "line1\r\n", and the read pads them with one blank to 8.
        std::string read;   // what a read returns, blank-padded
    } cases[] = {
        {"one line, trailing blanks dropped", {1}, false, "abc  ", "abc", "abc       "},
        {"one line, full", {1}, false, "0123456789", "0123456789", "0123456789"},
        {"right justified drops leading blanks", {1, 0, 0, ' ', 'r'}, false, "   42", "42", "42        "},
        {"multi-line with program data", {1, 0, 's', ' ', 0, 0, 10, 8}, true, "line1\r\nx  ", "line1\r\n",
         "line1\r\n "},
    };
    for (const Case& c : cases) {
        HWND edit = Create(c.field);
        ASSERT_NE(edit, nullptr) << c.what;
        std::vector<u8> data(64, 0);
        if (c.bind_data) ftk::BindArea(1, data.data());

        // The caller's bytes with a guard byte right behind them.
        std::vector<char> caller(c.value.begin(), c.value.end());
        caller.push_back('#');
        const std::vector<char> before = caller;
        ASSERT_EQ(ctl_SetControlText(caller.data(), (i16)c.value.size()), 0) << c.what;
        EXPECT_EQ(caller, before) << c.what << ": the caller's buffer changed";
        EXPECT_EQ(Text(edit), c.shown) << c.what;

        // Not modified by the user: the buffer stays as it was.
        std::vector<char> out(c.read.size() + 1, '*');
        EXPECT_EQ(ctl_GetControlText(out.data(), (i32)c.read.size()), 0) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end()), std::string(c.read.size() + 1, '*')) << c.what;

        // Modified: read back blank-padded, and never past its size.
        SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
        EXPECT_EQ(ctl_GetControlText(out.data(), (i32)c.read.size()), 1) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end() - 1), c.read) << c.what;
        EXPECT_EQ(out.back(), '*') << c.what;
        EXPECT_EQ(SendMessageA(edit, EM_GETMODIFY, 0, 0), 0) << c.what;
        // The area is unbound before `data` goes out of scope, so the engine keeps no pointer to
        // freed memory.
        if (c.bind_data) ftk::BindArea(1, nullptr);
        ctl_DestroyFieldControl();
    }
}

TEST_F(EditControls, ConvertedValueRoundTripsWithoutTouchingTheCaller)
{
    // The value 1 turns on bit 1 of the conversion mode. The conversion also needs a multi-line
    // edit with a bound data area, hence usage 'm' and the binding below.
    Setting("IBM", "1");
    ASSERT_NE(cfg_GetCharConversionMode() & 1, 0);
    EditField s;
    s.usage = 'm';
    s.display_length = 12;
    s.data_length = 12;
    HWND edit = Create(s);
    ASSERT_NE(edit, nullptr);
    std::vector<u8> data(64, 0);
    ftk::BindArea(1, data.data());

    // OEM umlauts: the control shows them in ANSI; reading converts back.
    const char oem[] = "\x84\x94\x81 abc";
    std::vector<char> caller(oem, oem + 7);
    caller.push_back('#');
    const std::vector<char> before = caller;
    ASSERT_EQ(ctl_SetControlText(caller.data(), 7), 0);
    EXPECT_EQ(caller, before);
    EXPECT_EQ(Text(edit), "\xe4\xf6\xfc abc");

    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    std::vector<char> out(12, '*');
    EXPECT_EQ(ctl_GetControlText(out.data(), 12), 1);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 7), std::string(oem, 7));
    // The field is 12 bytes long, so the seven bytes of text are followed by five blanks.
    EXPECT_EQ(std::string(out.begin() + 7, out.end()), std::string(5, ' '));
    ftk::BindArea(1, nullptr);
}

TEST_F(EditControls, WritingKeepsTheClickedFieldsSelection)
{
    HWND edit = Create(EditField{});
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(ctl_SetControlText("abcdefgh", 8), 0);
    ASSERT_EQ(ctl_SetEditSelection(2, 3), 0);
    // Makes field 1 the clicked field, which is what keeps its selection. Setting the text of an
    // edit control by itself would put the caret back at the start and lose the three selected
    // characters.
    evt_SetClickedField(1);
    ASSERT_EQ(ctl_SetControlText("ABCDEFGH", 8), 0);
    i16 start = -1, length = -1;
    ctl_GetEditSelection(&start, &length);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    evt_SetClickedField(0);

    // The first two values are passed in, the last two are expected back. Length -1 gives an empty
    // selection at 3, and -2 gives all 8 characters of the text.
    struct Sel {
        i16 position, length, start, got;
    } sels[] = {{3, -1, 3, 0}, {0, -2, 0, 8}, {1, 4, 1, 4}};
    for (const Sel& s : sels) {
        ctl_SetEditSelection(s.position, s.length);
        ctl_GetEditSelection(&start, &length);
        EXPECT_EQ(start, s.start) << s.position << "," << s.length;
        EXPECT_EQ(length, s.got) << s.position << "," << s.length;
    }
}

// The top of the range is the largest number with as many digits as the data length: 3 digits give
// 999. Five and seven digits go beyond 32767, the limit of the 16-bit up-down messages, so the
// range and position are read with the 32-bit ones.
TEST_F(EditControls, SpinCountsToItsDataLengthWithoutWrapping)
{
    for (i16 digits : {3, 5, 7}) {
        EditField s;
        s.id = 3;
        s.usage = 'b';
        s.data_length = digits;
        s.display_length = digits;
        HWND edit = Create(s);
        ASSERT_NE(edit, nullptr);
        // The up-down control has its own id, 11000 plus the field id, here 11003 + 3000 = 14003.
        HWND spin = GetDlgItem(panel, 3 + 11000);
        ASSERT_NE(spin, nullptr) << digits;
        EXPECT_EQ((HWND)SendMessageA(spin, UDM_GETBUDDY, 0, 0), edit);
        i32 low = -1, high = -1;
        SendMessageA(spin, UDM_GETRANGE32, (WPARAM)&low, (LPARAM)&high);
        i32 top = digits == 3 ? 999 : digits == 5 ? 99999 : 9999999;
        EXPECT_EQ(low, 0) << digits;
        EXPECT_EQ(high, top) << digits;
        // Right beside the edit, as high as it.
        RECT re, rs;
        GetWindowRect(edit, &re);
        GetWindowRect(spin, &rs);
        EXPECT_EQ(rs.left, re.right) << digits;
        EXPECT_EQ(rs.top, re.top) << digits;

        SendMessageA(spin, UDM_SETPOS32, 0, top - 1);
        // One step up by the arrow key reaches the top and stays there.
        SendMessageA(spin, WM_KEYDOWN, VK_UP, 0);
        // In a control that wraps, this second press would go from the top to 0.
        SendMessageA(spin, WM_KEYDOWN, VK_UP, 0);
        BOOL error = FALSE;
        EXPECT_EQ((i32)SendMessageA(spin, UDM_GETPOS32, 0, (LPARAM)&error), top) << digits;
        // The number must stand in the edit without group separators: 9999999, not 9,999,999.
        EXPECT_EQ(Text(edit), std::to_string(top)) << digits;

        ASSERT_EQ(ctl_DestroyFieldControl(), 0);
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_FALSE(IsWindow(spin)) << "the up-down control goes with its field";
    }
}

TEST_F(EditControls, ColourMessageAnsweredWithTheFieldsColours)
{
    EditField s;
    s.id = 2;
    s.colour = 3;
    HWND edit = Create(s);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(GetDlgCtrlID(edit), 6002);
    // Another field is made current on purpose: the panel procedure has to find field 2 from
    // control id 6002 and put field 1 back when it has answered.
    fld_SelectById(1);
    CurrentField before = fld_Current();

    HDC dc = GetDC(edit);
    // Sent as the edit itself does before painting: wparam is its device context, which the panel
    // procedure fills with text and background colours, and the returned brush paints the rest of
    // the background.
    LRESULT brush = SendMessageA(panel, WM_CTLCOLOREDIT, (WPARAM)dc, (LPARAM)edit);
    EXPECT_EQ((HBRUSH)brush, clr_GetBrush(3, 'b'));
    EXPECT_EQ(GetBkColor(dc), clr_GetColourRef(3, 'b'));
    EXPECT_EQ(GetTextColor(dc), clr_GetColourRef(3, 'f'));
    ReleaseDC(edit, dc);
    EXPECT_EQ(fld_CurId(), before.id) << "the engine's field is the same afterwards";

    // A field with no colour of its own uses the system colours: id 1001.
    HWND plain = Create(EditField{});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetDlgCtrlID(plain), 1001);
}

TEST_F(EditControls, StateShowsHidesDisablesAndProtects)
{
    HWND edit = Create(EditField{});
    ASSERT_NE(edit, nullptr);
    // The order of the rows counts, since a state can leave parts of the one before. State 3 hides
    // the control but keeps its read-only style: it is off in the first row and on in the sixth,
    // which follows state 2.
    struct Case {
        i16 state;
        bool visible, enabled, read_only;
    } cases[] = {{3, false, true, false}, {1, true, false, false}, {2, true, true, true}, {0, true, true, false},
                 {2, true, true, true},  {3, false, true, true},  {4, true, true, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(ctl_SetFieldState(c.state), 0);
        EXPECT_EQ(IsWindowVisible(edit) != 0, c.visible) << c.state;
        EXPECT_EQ(IsWindowEnabled(edit) != 0, c.enabled) << c.state;
        EXPECT_EQ((GetWindowLongA(edit, GWL_STYLE) & ES_READONLY) != 0, c.read_only) << c.state;
    }
}

TEST_F(EditControls, FocusGoesToTheControlUnlessAnotherWindowWasClicked)
{
    HWND one = Create(EditField{});
    EditField s2;
    s2.id = 2;
    HWND two = Create(s2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);

    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(ctl_FocusFieldControl(), 0);
    // GetFocus reports the focus within the calling thread, so the check does not need the test
    // window to be in the foreground.
    EXPECT_EQ(GetFocus(), one);
    EXPECT_EQ(ctl_NotedFocusControl(), one);

    // The user just clicked another window's field: the pending switch is
    // consumed and the focus is not taken back.
    ASSERT_EQ(fld_SelectById(2), 0);
    evt_SetSwitchWindow(9);
    evt_SetClickedField(4);
    // The call returns 0 although it does not move the focus, so a caller cannot tell from the
    // result that the control has it.
    ASSERT_EQ(ctl_FocusFieldControl(), 0);
    EXPECT_EQ(GetFocus(), one);
    EXPECT_EQ(evt_SwitchWindow(), 0);

    // Without a pending switch the clicked field is cleared and it focuses.
    ASSERT_EQ(ctl_FocusFieldControl(), 0);
    EXPECT_EQ(GetFocus(), two);
    EXPECT_EQ(evt_ClickedField(), 0);

    ASSERT_EQ(ctl_FocusPanelWindow(), 0);
    EXPECT_EQ(GetFocus(), panel);
    EXPECT_EQ(ctl_NotedFocusControl(), nullptr);
}

TEST_F(EditControls, RedrawPaintsAtOnceAndMoveFollowsTheOffsets)
{
    HWND edit = Create(EditField{});
    ASSERT_NE(edit, nullptr);
    // Paints what is still pending from creation, so that the update region tested below comes
    // from the InvalidateRect call alone.
    UpdateWindow(panel);
    InvalidateRect(edit, nullptr, TRUE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(edit, &update, FALSE));
    ASSERT_EQ(ctl_RedrawControl(), 0);
    // No message loop runs here, so an empty update region means the control was painted within
    // the call and not left for a later WM_PAINT.
    EXPECT_FALSE(GetUpdateRect(edit, &update, FALSE));

    RECT before;
    GetWindowRect(edit, &before);
    const u8* g = pnl_CurGeometry();
    i32 panel_row = rd_i16(g + offsetof(PanelHeaderGeometry, row));
    i32 panel_col = rd_i16(g + offsetof(PanelHeaderGeometry, column));
    fld_SetNum(FN_ROW, 5);
    fld_SetNum(FN_COLUMN, 9);
    // The offsets are rows, then columns, and are subtracted from the field's place: row 5 - 2 = 3
    // and column 9 - 3 = 6, counted from the panel's position. Only the place changes; the size
    // stays.
    ASSERT_EQ(ctl_MoveFieldControl(2, 3), 0);
    RECT after;
    GetWindowRect(edit, &after);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&after), 2);
    EXPECT_EQ(after.left, g_units.cols(panel_col + 9 - 3));
    EXPECT_EQ(after.top, g_units.rows(panel_row + 5 - 2));
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

TEST_F(EditControls, HandleAccessAndHelpRequestOfAField)
{
    HWND edit = Create(EditField{});
    ASSERT_NE(edit, nullptr);
    // With the current control cleared, the handle can only come back from the field's position
    // record.
    ctl_SetCurrentControl(nullptr);
    EXPECT_EQ(ctl_AccessControlHandle(0), 1);
    EXPECT_EQ(ctl_CurrentControl(), edit);

    // A help request on field 2's control, with field 1 current: field 2's
    // key code is the event and field 2 the clicked field.
    EditField s2;
    s2.id = 2;
    HWND two = Create(s2);
    ASSERT_NE(two, nullptr);
    fld_SetNum(FN_HELP_KEY, 400);
    ASSERT_EQ(fld_SelectById(1), 0);
    // Drops any key event still waiting, so that the 400 read below comes from the help request.
    evt_TakeKeyEvent();
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(two);
    info.hItemHandle = two;
    ASSERT_EQ(ctl_OnHelpRequest(panel, (LPARAM)&info), 0);
    EXPECT_EQ(evt_KeyEvent(), 400);
    EXPECT_EQ(evt_ClickedField(), 2);
    EXPECT_EQ(fld_CurId(), 1);

    // After F1 the request is only consumed.
    evt_TakeKeyEvent();
    // The flag works once: the next request produces no key event and clears it, so a later
    // request is answered normally again.
    ctl_SetHelpKeyFlag(1);
    ASSERT_EQ(ctl_OnHelpRequest(panel, (LPARAM)&info), 0);
    EXPECT_EQ(evt_KeyEvent(), 0);
    EXPECT_EQ(ctl_HelpKeyFlag(), 0);
}

// Typing into edit controls with the edit-key options "check each key" (1)
// and "cut at the limit" (0x40).
class EditUpdates : public EditControls {
protected:
    void BeforeStart() override
    {
        static const char text[] = "WTNEDT=65";
        // 65 is 0x40 + 1, both options together. The length leaves out the terminating zero of the
        // array.
        cfg_SetSettingsText((const u8*)text, (i16)(sizeof text - 1));
    }
    void TearDown() override
    {
        // The base class ends the run first, while the settings it was started with are still in
        // place.
        EditControls::TearDown();
        cfg_SetSettingsText((const u8*)"", 0);
    }
};

TEST_F(EditUpdates, TypingIsCutAtTheLimitAndNeverReachesTheProgramData)
{
    ASSERT_EQ(win_GetEditOptions(), 65);
    struct Case {
        const char* what;
        EditField field;
        size_t typed;
        size_t kept;
    } cases[] = {
        {"multi-line: its program length less one", {1, 0, 's', ' ', 0, 0, 10, 8}, 12, 7},
        {"one line: its display length", {1, 0, 0, ' ', 0, 0, 6, 6}, 9, 6},
        {"one line longer than the read buffer", {1, 0, 0, ' ', 0, 0, 900, 900}, 700, 500},
    };
    // The data length of 8 leaves 7 of 12 characters, the display length of 6 leaves 6 of 9, and
    // in the last case the 700 typed characters are below the field's 900 but still end at 500.
    for (const Case& c : cases) {
        HWND edit = Create(c.field);
        ASSERT_NE(edit, nullptr) << c.what;
        std::vector<u8> data(1024, 'Z');
        ftk::BindArea(1, data.data());
        std::string typed;
        // The running alphabet makes the kept text comparable by position: a cut at the front or
        // in the middle would show, not just a wrong length.
        for (size_t k = 0; k < c.typed; ++k) typed += (char)('a' + k % 26);
        // Typed in one go: the edit control reports the change to the panel
        // window (EN_UPDATE) with the caret behind the text.
        SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)typed.c_str());
        EXPECT_EQ(Text(edit), typed.substr(0, c.kept)) << c.what;
        EXPECT_EQ(data, std::vector<u8>(1024, 'Z')) << c.what << ": the program data changed";
        ftk::BindArea(1, nullptr);
        ctl_DestroyFieldControl();
    }
}

TEST_F(EditControls, TextWidthIsMeasuredInTheCurrentFont)
{
    i32 one = ctl_MeasureTextWidth("abcd", 4);
    EXPECT_GT(one, 0);
    // The width is a sum over the characters, so the same four letters twice measure exactly
    // double.
    EXPECT_EQ(ctl_MeasureTextWidth("abcdabcd", 8), 2 * one);
    EXPECT_EQ(ctl_MeasureTextWidth("abcd", 0), 0);
    // At most 500 characters are measured.
    std::string long_text(800, 'a');
    EXPECT_EQ(ctl_MeasureTextWidth(long_text.c_str(), 800), ctl_MeasureTextWidth(long_text.c_str(), 500));
    EXPECT_EQ(win_VScrollWidth(), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(win_HScrollHeight(), GetSystemMetrics(SM_CYHSCROLL));
}

TEST_F(EditControls, Utf8TextLongerInBytesIsCutAtACharacterNotLost)
{
    Setting("IBM", "32");
    ASSERT_NE(cfg_GetCharConversionMode() & 0x20, 0);
    struct Case {
        const char* what;
        std::string typed;  // UTF-8
        // One byte is needed for the terminator, so size 6 leaves room for 5: two two-byte
        // characters take 4 and a third would need 6. In the next case 4 bytes hold "a" and one
        // such character, and the second is dropped whole.
        i16 size;           // buffer size of the read, terminator included
        std::string read;
    } cases[] = {
        {"fits", "abc", 8, "abc"},
        {"two-byte characters cut between characters", "\xc3\xa4\xc3\xb6\xc3\xbc", 6, "\xc3\xa4\xc3\xb6"},
        {"a character that would be split is left out", "a\xc3\xa4\xc3\xb6", 5, "a\xc3\xa4"},
        {"three-byte characters", "\xe2\x82\xac\xe2\x82\xac", 6, "\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        EditField s;
        HWND edit = Create(s);
        ASSERT_NE(edit, nullptr) << c.what;
        wchar_t wide[64] = {};
        MultiByteToWideChar(CP_UTF8, 0, c.typed.c_str(), -1, wide, 64);
        // The characters are set as UTF-16, so the UTF-8 bytes compared below come from the
        // conversion in the read.
        SetWindowTextW(edit, wide);
        std::vector<char> out((size_t)c.size + 1, '*');
        i16 n = ctl_ReadWindowText(out.data(), c.size);
        EXPECT_EQ(std::string(out.data(), (size_t)n), c.read) << c.what;
        EXPECT_EQ(out[(size_t)n], 0) << c.what;
        EXPECT_EQ(out[(size_t)c.size], '*') << c.what << ": written past the buffer";
        ctl_DestroyFieldControl();
    }
}

TEST_F(EditControls, DisplayTextWindowsAndEditsKeepTheirOwnClassProcedure)
{
    // Both kinds show their message as a hint and are subclassed; whichever
    // comes first, each must still behave as its own class.
    auto make = [&](i16 id, bool display_only) {
        EditField s;
        s.id = id;
        Field(s);
        // Set after Field, which does not touch these two flags, and before the creation, which
        // depends on them.
        fld_SetChr(FC_CONTROL_FLAGS, FCF_MESSAGE_AS_HINT);
        fld_SetChr(FC_EXTRA_FLAGS, display_only ? FXF_WINDOWED_STATIC : 0);
        EXPECT_EQ(ctl_CreateEditControl(), 0);
        return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    };
    HWND text_window = make(1, true);
    HWND edit = make(2, false);
    ASSERT_NE(text_window, nullptr);
    ASSERT_NE(edit, nullptr);
    // Both windows have the same procedure, so it must pass messages on to the saved procedure of
    // the window's own class, not to one shared by both.
    EXPECT_EQ((WNDPROC)GetWindowLongPtrA(edit, GWLP_WNDPROC), ctl_EditProc);
    EXPECT_EQ((WNDPROC)GetWindowLongPtrA(text_window, GWLP_WNDPROC), ctl_EditProc);
    // An edit answers edit messages: a selection is kept and read back.
    SetWindowTextA(edit, "abcdef");
    SendMessageA(edit, EM_SETSEL, 1, 4);
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    // The selection runs from 1 up to but not including 4. If the edit's messages went to the
    // procedure of the text window's class, both values would stay 0.
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(to, 4u);
    EXPECT_EQ(Text(edit), "abcdef");
    SetWindowTextA(text_window, "shown");
    EXPECT_EQ(Text(text_window), "shown");
}
