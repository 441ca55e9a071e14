// Window services on real panel windows and field controls: list texts read
// back into slots, the mouse wheel, the edit menu, locale formats and visual
// styles.
#include "runtime/draw/draw.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldops.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlcombo.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

namespace {

// A shown panel window of 40 x 10 cells over 40 rows, panel P1 loaded and
// current, on which the tests put fields through code 7.
class PanelServices : public ::testing::Test {
protected:
    // A member rather than a local of SetUp, so the bytes last as long as the test body does.
    std::vector<u8> converse;
    i16 window = 0;

    void SetUp() override
    {
        // Whatever run is still open is ended first, so each test starts its own. When an ASSERT
        // below fails, gtest skips the test body but still calls TearDown.
        EndRun();
        ASSERT_EQ(dtk::StartPanelFile(tk_TempDir("svc") + "svc.pan", 40, converse), 0);
        window = dtk::OpenPanelWindow("SVC", 40, 10, 40, 40);
        ASSERT_NE(window, 0);
        // Wheel turns of less than a notch are remembered between calls, and that remainder would
        // otherwise leak from one test into the next.
        wu_ResetWheel();
    }

    void TearDown() override { EndRun(); }

    static void EndRun() { dtk::EndRun(); }

    static HWND Panel() { return unit_GetCurrentHwnd(); }

    // Leaves the new field selected as the current one, which Control() and the ctl_Create calls
    // rely on. A failing ASSERT in here ends only this helper, not the test that called it.
    static void PutField(const ftk::Def& d)
    {
        ASSERT_EQ(ftk::Put(d), 0);
        ASSERT_EQ(fld_SelectById(d.id), 0);
    }

    // Reads the number from the current field, so the wanted field must be selected first. The
    // handle is kept in 32 bits and widened; Windows handles have no more significant bits than
    // that, even in a 64-bit process.
    static HWND Control() { return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE); }

    static i16 ScrollRow() { return rd_i16(wl_CurState() + WS_SCROLL_ROWS); }
};

// The item texts of a list (or combo) control cut and padded to `slot`.
std::string ExpectedSlots(HWND control, bool combo, i32 slot, i32 count)
{
    std::string out;
    // Mirrors the blank first slot of a combo: with slots of 10 and a count of 2 the result is 10
    // blanks plus two items, 30 bytes.
    if (combo) out.assign((size_t)slot, ' ');
    for (i32 k = 0; k < count; ++k) {
        LRESULT n = SendMessageA(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)k, 0);
        // The length messages leave out the terminating null, hence the extra byte.
        std::vector<char> t((size_t)n + 1, 0);
        SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)k, (LPARAM)t.data());
        std::string item(t.data());
        // One resize does both jobs: "alpha" gains five blanks, and the long item is cut to "a
        // very lon".
        item.resize((size_t)slot, ' ');
        out += item;
    }
    return out;
}

}  // namespace

TEST_F(PanelServices, ListTextsFillFixedSlotsWithoutOverflow)
{
    const std::string kLong = "a very long item text that is far longer than its slot";
    struct Case {
        const char* name;
        char kind;
        i32 capacity;
        // Whole slots only: a capacity of 25 holds two slots of 10, so 20 bytes are used and the
        // last five stay untouched.
        i32 expected_used;
        // Counts items without the combo's blank slot: 30 bytes in a combo are the blank and two
        // items, so this is 2 while three slots are filled.
        i32 items_read;
    } cases[] = {
        // Three items of 10; the capacity ends after the long third item.
        {"list, room for three", 'l', 30, 30, 3},
        {"list, room for two and a half", 'l', 25, 20, 2},
        {"list, room for everything", 'l', 200, 30, 3},
        // The combo's first slot is blank, then the items.
        {"combo, room for a blank and two", 'o', 30, 30, 2},
        {"combo, room for everything", 'o', 200, 40, 3},
        {"combo, no room for the blank slot", 'o', 9, 0, 0},
    };
    // Every case puts a field of its own, with ids 20 to 25.
    i16 id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftk::Def d;
        d.id = id++;
        d.kind = c.kind;
        d.usage = 'o';
        d.item_length = 10;
        d.height = 40;
        PutField(d);
        // A combo value's first slot is its edit text, not an item.
        std::string value = "alpha     beta      ";
        // The value is cut into items of item_length, so these 20 characters make two items. In
        // the combo branch the joined string is a temporary that lives until the call returns.
        if (c.kind == 'l') ctl_CreateListBox(value.data(), (i16)value.size());
        else ctl_CreateComboBox(("          " + value).data(), (i32)value.size() + 10);
        HWND control = Control();
        ASSERT_NE(control, nullptr);
        // The third item goes straight to the control, because a field value could not carry a
        // text longer than its slot. The expected slots are read back from the control too, so the
        // order in which it keeps its items does not matter.
        SendMessageA(control, c.kind == 'l' ? LB_ADDSTRING : CB_ADDSTRING, 0, (LPARAM)kLong.c_str());
        ASSERT_EQ(SendMessageA(control, c.kind == 'l' ? LB_GETCOUNT : CB_GETCOUNT, 0, 0), 3);

        // The 64 extra bytes are a guard zone behind the capacity that the callee is told about.
        std::vector<u8> buffer((size_t)c.capacity + 64, '#');
        // Goes in as the capacity and comes back as the number of bytes used.
        i32 size = c.capacity;
        EXPECT_EQ(wu_GetListTexts(buffer.data(), &size), c.expected_used);
        EXPECT_EQ(size, c.expected_used);
        std::string got(reinterpret_cast<const char*>(buffer.data()), (size_t)c.expected_used);
        std::string expected =
            c.expected_used == 0 ? "" : ExpectedSlots(control, c.kind == 'o', 10, c.items_read);
        EXPECT_EQ(got, expected);
        // Starts at the used length, not at the capacity, so a partly written last slot is caught
        // as well as an overrun.
        for (size_t k = (size_t)c.expected_used; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], '#') << k;
    }

    // Other fields give nothing and leave the size alone.
    ftk::Def e;
    e.id = 40;
    PutField(e);
    u8 buffer[16];
    i32 size = 16;
    EXPECT_EQ(wu_GetListTexts(buffer, &size), 0);
    // Differs from the combo without room for its blank slot, where the size is set to 0.
    EXPECT_EQ(size, 16);
}

TEST_F(PanelServices, WheelTurnsScrollTheWindowByWholeNotches)
{
    ASSERT_NE(Panel(), nullptr);
    // With a scroll bar field current the wheel would move that field instead of the window, as
    // the next test shows.
    fld_ClearCurrent();
    // Ten notches backward move the view ten lines down, away from the top.
    wu_OnMouseWheel(MAKEWPARAM(0, (WORD)(i16)-1200), 0);
    // Starting at row 10 leaves room in both directions. The cases then run through rows 7, 10, 9,
    // 10, 10 and 8, so no turn is clipped at the top.
    ASSERT_EQ(ScrollRow(), 10);

    struct Case {
        const char* name;
        // A notch is 120, positive when turned forward. Turns of 100, 40 and 100 add up to 100,
        // then 140 (one notch, 20 left), then 120 (another notch). After 40 forward, 120 backward
        // still gives a full notch, so a change of direction drops the remainder instead of
        // netting to -80.
        std::vector<i16> turns;
        // Negative when the view moves up, which is what forward turns do.
        i16 lines_down;
    } cases[] = {
        {"360 forward in one message", {360}, -3},
        {"360 backward in one message", {-360}, 3},
        {"three turns of 40", {40, 40, 40}, -1},
        {"40 forward, then 120 backward", {40, -120}, 1},
        {"less than a notch", {119}, 0},
        {"a remainder carried over", {100, 40, 100}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the remainder of the case before, such as the 119 left by "less than a notch".
        wu_ResetWheel();
        i16 before = ScrollRow();
        // The turn travels as an unsigned word in the high half of wParam: -360 becomes 65176 and
        // has to be read back as signed.
        for (i16 turn : c.turns) EXPECT_EQ(wu_OnMouseWheel(MAKEWPARAM(0, (WORD)turn), 0), 0);
        EXPECT_EQ(ScrollRow() - before, c.lines_down);
    }
}

TEST_F(PanelServices, WheelMovesTheCurrentScrollBarField)
{
    ftk::Def d;
    d.id = 30;
    d.kind = 'v';
    d.height = 50;
    d.width = 10;
    PutField(d);
    ctl_CreateScrollBar();
    HWND bar = Control();
    ASSERT_NE(bar, nullptr);
    // Selected again after the control is made, so that the wheel surely finds this field current.
    ASSERT_EQ(fld_SelectById(30), 0);
    wl_CurOptions()[WO_NO_CURRENT_FIELD] = 0;
    // Asks the control itself, so the check covers what the user sees and not only the field's own
    // data.
    i32 before = GetScrollPos(bar, SB_CTL);
    wu_OnMouseWheel(MAKEWPARAM(0, (WORD)(i16)-360), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL) - before, 3);
    EXPECT_EQ(ScrollRow(), 0);  // the window itself did not move
}

namespace {

// What the helper thread saw of the popup menu.
struct MenuSeen {
    // Runs parallel to `greyed`, both indexed by menu position. The helper thread fills them
    // without a lock, so the test may read them only after joining it.
    std::vector<std::string> texts;
    std::vector<bool> greyed;
    bool found = false;
};

using ctk::ClipboardText;
using ctk::EmptyTheClipboard;
using ctk::FindPopup;

// Waits (at most 5 s) for the popup menu of `thread`, records its items and
// answers it with the keys; without a popup, Escape goes to `owner`.
std::thread AnswerMenu(DWORD thread, HWND owner, std::vector<WPARAM> keys, MenuSeen* seen)
{
    // Captures by value, so the thread has its own copy of the keys. Only the pointer `seen` is
    // copied, so the caller must keep the record alive until the join.
    return std::thread([=]() {
        HWND popup = nullptr;
        for (int k = 0; k < 250 && popup == nullptr; ++k) {
            popup = FindPopup(thread);
            if (popup == nullptr) Sleep(20);
        }
        if (popup == nullptr) {
            // The test thread may still be held by a menu that was not found; the Escape is there
            // to end it, so that the join is reached.
            PostMessageA(owner, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        seen->found = true;
        HMENU menu = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0);
        for (int k = 0; menu != nullptr && k < GetMenuItemCount(menu); ++k) {
            char text[64] = {};
            // Items are addressed by position, since the helper does not know their command ids.
            GetMenuStringA(menu, (UINT)k, text, sizeof text, MF_BYPOSITION);
            seen->texts.push_back(text);
            seen->greyed.push_back((GetMenuState(menu, (UINT)k, MF_BYPOSITION) & MF_GRAYED) != 0);
        }
        // Posted only after the items are recorded, because the keys close the menu. Down
        // highlights the first item, Copy, and Return chooses it.
        for (WPARAM key : keys) PostMessageA(popup, WM_KEYDOWN, key, 0);
    });
}

}  // namespace

TEST_F(PanelServices, EditMenuRunsTheCommandTheTrackingReturns)
{
    // An engine-drawn field: Copy takes its input text while it is being
    // edited (then it may be pasted into), else the text it shows.
    ftk::Def d;
    d.id = 5;
    d.display_length = 5;
    d.width = 200;
    // The FTXT numbers count from 1, the text array from 0.
    d.text[FTXT_VALUE - 1] = "hello";
    PutField(d);
    // Exactly five bytes with no terminating null, which C++ does not allow as a string
    // initializer, hence the memcpy. The length is passed separately.
    char input[5];
    memcpy(input, "hello", 5);
    i16 input_length = 5;
    u8 changed = 0;

    struct Case {
        const char* name;
        bool current;                 // the right-clicked field is the current field
        std::vector<WPARAM> keys;     // the answer to the menu
        bool paste_greyed;
        std::string clipboard;        // afterwards
    } cases[] = {
        {"current field, Copy chosen", true, {VK_DOWN, VK_RETURN}, false, "hello"},
        {"not current, cancelled", false, {VK_ESCAPE}, true, "<none>"},
        {"not current, Copy chosen", false, {VK_DOWN, VK_RETURN}, true, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "hello" copied by the first case would still be there and spoil the
        // cancelled one.
        EmptyTheClipboard();
        if (c.current) {
            ASSERT_EQ(fld_SelectById(5), 0);
            fld_SetInputBuffers(input, &input_length, &changed);
        } else {
            fld_ClearCurrent();
        }
        MenuSeen seen;
        // Must start before the menu opens, since wu_ShowEditMenu does not return until the menu
        // is answered. The popup belongs to this thread, so its id is what the helper searches by.
        std::thread helper = AnswerMenu(GetCurrentThreadId(), Panel(), c.keys, &seen);
        EXPECT_EQ(wu_ShowEditMenu(Panel(), 10, 10, 5, 1), 0);
        // Joined before the first ASSERT on the result: leaving the scope with a joinable thread
        // would terminate the program.
        helper.join();
        ASSERT_TRUE(seen.found);
        ASSERT_EQ(seen.texts.size(), 2u);
        EXPECT_EQ(seen.texts[0], "&Copy");
        EXPECT_EQ(seen.texts[1], "&Paste");
        EXPECT_FALSE(seen.greyed[0]);
        EXPECT_EQ(seen.greyed[1], c.paste_greyed);
        // Nothing of the choice is left in the queue as a menu command.
        EXPECT_NE(evt_KeyEvent(), -6);
        EXPECT_EQ(ClipboardText(), c.clipboard);
        // Takes back the addresses of the local buffers, so the cases without a current field run
        // with no input text set.
        fld_SetInputBuffers(nullptr, nullptr, nullptr);
    }
}

TEST(DatePicture, FormatsBecomePicturesWithinTwentyOneBytes)
{
    struct Case {
        const char* format;
        // Each run of d, M or y becomes DD, MM or YYYY whatever its length, and other characters
        // are copied. Ten single d's with nine slashes would need 29 characters, so the picture
        // stops after the seventh DD, at exactly 20.
        const char* picture;
    } cases[] = {
        {"d.M.yyyy", "DD.MM.YYYY"},
        {"yyyy-MM-dd", "YYYY-MM-DD"},
        {"M/d/yy", "MM/DD/YYYY"},
        {"dd MMMM yyyy", "DD MM YYYY"},
        {"", ""},
        // Each single 'y' grows to four characters: cut at twenty.
        {"y.y.y.y.y.y.y.y.y.y", "YYYY.YYYY.YYYY.YYYY."},
        {"d/d/d/d/d/d/d/d/d/d", "DD/DD/DD/DD/DD/DD/DD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Room for the longest picture and its null, then eight guard bytes.
        char out[WU_DATE_PICTURE_MAX + 1 + 8];
        memset(out, '#', sizeof out);
        // Returns the picture's length, unlike wu_GetLocaleDatePicture below, which returns 1 for
        // success.
        EXPECT_EQ(wu_BuildDatePicture(c.format, out), (i16)strlen(c.picture));
        EXPECT_STREQ(out, c.picture);
        for (size_t k = WU_DATE_PICTURE_MAX + 1; k < sizeof out; ++k) ASSERT_EQ(out[k], '#');
    }

    // The user's own format.
    char out[WU_DATE_PICTURE_MAX + 1 + 8];
    memset(out, '#', sizeof out);
    EXPECT_EQ(wu_GetLocaleDatePicture(out), 1);
    EXPECT_LE(strlen(out), (size_t)WU_DATE_PICTURE_MAX);
    for (size_t k = WU_DATE_PICTURE_MAX + 1; k < sizeof out; ++k) ASSERT_EQ(out[k], '#');

    // A user format longer than twenty characters gives the picture of its
    // first twenty, not an empty one.
    char saved[96] = {};
    // The format set next is a lasting setting of the user's account, so nothing is changed unless
    // the old one has been saved.
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, saved, sizeof saved), 0);
    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "dd/MM/yyyy - dd/MM/yyyy"));
    memset(out, '#', sizeof out);
    EXPECT_EQ(wu_GetLocaleDatePicture(out), 1);
    // The first twenty characters are "dd/MM/yyyy - dd/MM/y". The lone y would grow to YYYY, but
    // 19 characters are already taken, so one Y fits.
    EXPECT_STREQ(out, "DD/MM/YYYY - DD/MM/Y");
    // The checks since the change are EXPECTs, which carry on after a failure, so the user's
    // format is put back either way.
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, saved);
}

TEST(NumberFormat, ComesFromTheUserLocale)
{
    char decimal = 0, thousands = 0;
    // Outside the possible results 0 to 2, so a sign that is never written shows up.
    u8 sign = 9;
    EXPECT_EQ(wu_GetLocaleNumberFormat(&decimal, &thousands, &sign), 1);
    char text[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text);
    EXPECT_EQ(decimal, text[0]);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text);
    EXPECT_EQ(thousands, text[0]);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_INEGNUMBER, text, sizeof text);
    // Windows numbers the negative formats 0 for parentheses, 1 and 2 for a leading minus, 3 and 4
    // for a trailing one. The pairs differ only by a blank, which is why they share a result.
    u8 expected = (text[0] == '1' || text[0] == '2') ? 1 : (text[0] == '3' || text[0] == '4') ? 2 : 0;
    EXPECT_EQ(sign, expected);
    // A caller may leave out the results it does not want.
    EXPECT_EQ(wu_GetLocaleNumberFormat(nullptr, nullptr, nullptr), 1);
}

TEST(VisualStyles, ThemeLibraryComesFromTheSystemDirectory)
{
    // A system class needs no registration, and without WS_VISIBLE the window never appears.
    HWND w = CreateWindowExA(0, "BUTTON", "b", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    COLORREF colour = 0x12345678;
    EXPECT_EQ(wu_ThemeRequest(w, nullptr, 0, 0, 0, 0, 2, &colour), 0);
    EXPECT_EQ(wu_ThemeRequest(w, nullptr, 0, 0, 0, 0, 3, nullptr), 0);
    // The answer depends on the machine's settings, so the test only asks that a second call
    // agrees.
    i16 active = wu_ThemeRequest(w, nullptr, 0, 0, 0, 0, 7, nullptr);
    EXPECT_EQ(wu_ThemeRequest(w, nullptr, 0, 0, 0, 0, 7, nullptr), active);  // remembered

    // GetModuleHandle finds only a library that is already loaded, so this has to follow the
    // requests above.
    HMODULE module = GetModuleHandleA("uxtheme.dll");
    ASSERT_NE(module, nullptr);
    char path[MAX_PATH] = {}, dir[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path);
    GetSystemDirectoryA(dir, sizeof dir);
    EXPECT_EQ(lstrcmpiA(path, (std::string(dir) + "\\uxtheme.dll").c_str()), 0) << path;
    DestroyWindow(w);
}

TEST_F(PanelServices, ControlListShowsRegisteredControls)
{
    // A control class registered for the test, taken away afterwards.
    const char* kKey = "Software\\Classes\\CLSID\\{6B1D3C52-0F4E-4A57-9E61-3C0D5A2B7E11}";
    HKEY key = nullptr;
    // Writing under HKEY_LOCAL_MACHINE normally takes administrator rights; without them the test
    // fails here.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Writes the subkey's default value; a null value creates the bare subkey. The size of a
    // REG_SZ includes its null, hence the + 1.
    auto set_sub = [&](const char* sub, const char* value) {
        HKEY k = nullptr;
        RegCreateKeyExA(key, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (value != nullptr) RegSetValueExA(k, nullptr, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
        RegCloseKey(k);
    };
    set_sub("Control", nullptr);
    set_sub("ProgID", "Test.Gauge.1");
    set_sub("LocalServer32", "C:\\gauge\\gauge.exe");
    RegCloseKey(key);

    ftk::Def d;
    d.id = 50;
    d.kind = 'l';
    d.usage = 'o';
    d.item_length = 80;
    d.height = 40;
    PutField(d);
    // One blank item of 80, just enough to create the list.
    std::string value(80, ' ');
    ctl_CreateListBox(value.data(), (i16)value.size());
    HWND list = Control();
    ASSERT_NE(list, nullptr);
    // Removes that blank item, which has no " - " and would fail the check on every line below.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(dc_FillControlList(), 0);
    // Deleted before the results are checked; the list control holds its own copy of the lines by
    // now.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);

    bool found = false;
    LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        std::vector<char> t((size_t)SendMessageA(list, LB_GETTEXTLEN, k, 0) + 1, 0);
        SendMessageA(list, LB_GETTEXT, k, (LPARAM)t.data());
        if (std::string(t.data()) == "Test.Gauge.1 - C:\\gauge\\gauge.exe") found = true;
        // The machine's other controls are listed too, so their lines are checked only for the
        // separator between name and server path.
        EXPECT_NE(std::string(t.data()).find(" - "), std::string::npos) << t.data();
    }
    EXPECT_TRUE(found) << n << " lines";
}
