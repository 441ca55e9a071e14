// The converse requests through the dispatcher: code 19 on a panel built with
// codes 5 and 7, the caller's converse block (key area, names area, data
// areas inside the block), the start of a conversation, and the failures
// that leave the block untouched.
#include "runtime/api/converse_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/msgbox.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldops.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/panelwin.h"

namespace {

using ctk::ConverseBlock;
using ctk::Entry;
using ctk::Header;
using ctk::KeyPoster;
using ctk::Keys;
using ctk::Stuff;
using ctk::Typed;
using ctk::Watchdog;

// The key table (text 3): left, right, up, down, Tab next, Shift+Tab
// previous; the exit keys (text 4): Enter, and Esc as a negated exit key
// that drops the input.
std::vector<std::string> FormTexts()
{
    return {"", "", Keys({331, 333, 328, 336, KEY_TAB, KEY_BACKTAB}), Keys({KEY_ENTER, -KEY_ESCAPE})};
}

class ConverseCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        EndRun();
        std::string path = tk_TempDir("cnvcodes") + "cnv.pan";
        std::vector<u8> create = ptk::OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }
    void TearDown() override { EndRun(); }
    static void EndRun() { ctk::EndRun(); }

    // Panel FORM, 40 x 10: NAME (id 1, row 1), CITY (id 2, row 3), a
    // display-only CODE (id 3, row 5; no tab position) and ZIP (id 4, row 7):
    // tab order 1, 2, 4.
    void BuildForm(std::vector<std::pair<int, u8>> attributes = {})
    {
        std::vector<u8> header = Header("FORM", 40, 10, std::move(attributes), FormTexts());
        ASSERT_EQ(api_Call(5, header.data()), 0);
        ASSERT_EQ(ftk::Put(Entry(1, 1, 2, 0, 10, "NAME")), 0);
        ASSERT_EQ(ftk::Put(Entry(2, 3, 2, 10, 8, "CITY")), 0);
        ASSERT_EQ(ftk::Put(Entry(3, 5, 2, 18, 4, "CODE", 'y')), 0);
        ASSERT_EQ(ftk::Put(Entry(4, 7, 2, 22, 5, "ZIP")), 0);
    }
};

// Key area and names offsets.
enum { K_KEY = 0, K_FIELD = 2, K_LIST = 4, K_TAB = 6, K_DETAIL = 18, K_MODE = 20, K_ROW = 22, K_COL = 24 };

TEST_F(ConverseCodes, TheStartFieldComesFromTheKeyAreaOrTheNamesInThatOrder)
{
    BuildForm();
    struct Case {
        const char* what;
        i16 field, list, tab;
        const char* name;
        const char* states;  // the caller's state letters for ids 1 to 4
        i16 expect;
    } cases[] = {
        {"field id", 2, 0, 0, "", "    ", 2},
        {"field id before the positions", 4, 1, 1, "NAME", "    ", 4},
        {"tab position", 0, 0, 3, "", "    ", 4},
        {"id-list position when no tab position", 0, 2, 0, "", "    ", 2},
        {"tab position out of range falls to the list position", 0, 4, 9, "", "    ", 4},
        {"field name", 0, 0, 0, "CITY", "    ", 2},
        {"a skipped field: the search starts after its tab position", 2, 0, 0, "", " y  ", 4},
        {"... and wraps round to the start", 4, 0, 0, "", "   y", 1},
        {"a display-only field without a tab position: from the start", 3, 0, 0, "", "    ", 1},
        {"an unknown id falls back to the first in tab order", 77, 0, 0, "", "    ", 1},
        {"nothing given: the first in tab order", 0, 0, 0, "", "    ", 1},
    };
    for (const Case& c : cases) {
        ConverseBlock b("FORM", 40, 122, {30, 0, 4});
        memcpy(b.Area(2), c.states, 4);
        b.SetKey(K_KEY, 777);
        b.SetKey(K_FIELD, c.field);
        b.SetKey(K_LIST, c.list);
        b.SetKey(K_TAB, c.tab);
        std::string name = c.name;
        name.resize(30, ' ');
        b.SetNames(8, name);
        b.SetNames(102, "n");  // do not wait: place the cursor and return
        Watchdog dog(10000);
        EXPECT_EQ(api_Call(19, b.bytes.data()), 0) << c.what;
        EXPECT_EQ(fld_CurId(), c.expect) << c.what;
        EXPECT_EQ(b.Key(K_KEY), 777) << c.what << ": the key word is not touched without a wait";
        if (fld_HasCurrent()) {
            EXPECT_EQ(cnv_CursorRow(), fld_Num(FN_ROW)) << c.what;
            EXPECT_EQ(cnv_CursorCol(), fld_Num(FN_COLUMN)) << c.what;
        }
    }
}

TEST_F(ConverseCodes, AReturnOnEntryFieldEndsTheConversationWithMinus31AndFillsTheKeyArea)
{
    BuildForm();
    ftk::Def d = Entry(5, 8, 20, 27, 3, "QUICK");
    d.extra = FXF_RETURN_ON_ENTRY;
    ASSERT_EQ(ftk::Put(d), 0);
    ConverseBlock b("FORM", 40, 122, {30});
    memcpy(b.Area(0), "ALICE     PARIS   XXXX12345ABC", 30);
    b.SetKey(K_FIELD, 5);
    b.SetKey(K_DETAIL, 55);
    Watchdog dog(10000);
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    EXPECT_EQ(b.Key(K_KEY), -31);
    EXPECT_EQ(b.Key(K_DETAIL), 0);
    EXPECT_EQ(b.Key(K_FIELD), 5);
    EXPECT_EQ(b.Key(K_TAB), 4) << "CODE has no tab position";
    EXPECT_EQ(b.Key(K_LIST), 5);
    EXPECT_EQ(b.Key(8), 0) << "no occurrence outside repeat groups";
    EXPECT_EQ(b.Key(K_ROW), 8);
    EXPECT_EQ(b.Key(K_COL), 20);
    EXPECT_EQ(b.Key(10), 5) << "the event field";
    EXPECT_EQ(b.Key(26), 8);
    EXPECT_EQ(b.Key(28), 20);
    EXPECT_EQ(b.Names(8, 30), ptk::N8("QUICK") + std::string(22, ' '));
    EXPECT_EQ(b.Names(38, 30), ptk::N8("QUICK") + std::string(22, ' '));
    EXPECT_EQ(b.AreaText(0, 30), "ALICE     PARIS   XXXX12345ABC") << "nothing was typed: the data is as it was";
}

TEST_F(ConverseCodes, FailuresAnswerOneAndLeaveTheKeyAreaAlone)
{
    ConverseBlock none("");
    none.SetKey(K_KEY, 321);
    EXPECT_EQ(api_Call(4, none.bytes.data()), 1) << "code 4: blank name and no current panel";
    EXPECT_EQ(api_Call(19, none.bytes.data()), 1) << "code 19: blank name and no current panel";
    none.SetOpen('y', ' ');
    EXPECT_EQ(api_Call(19, none.bytes.data()), 1) << "open flag 'y' needs a panel name";
    ConverseBlock missing("NOPANEL");
    missing.SetKey(K_KEY, 321);
    EXPECT_EQ(api_Call(19, missing.bytes.data()), 1) << "a panel that cannot be loaded";
    BuildForm();
    EXPECT_EQ(api_Call(4, missing.bytes.data()), 1) << "code 4: the panel is not loaded in the window";
    EXPECT_EQ(none.Key(K_KEY), 321);
    EXPECT_EQ(missing.Key(K_KEY), 321);
}

TEST_F(ConverseCodes, OpenOnlyOpensTheWindowForThePanelWithoutConversing)
{
    ptk::PanelDesc desc;
    desc.name = "OPENME";
    std::vector<u8> body = ptk::PanelBody(desc);
    ASSERT_EQ(ptk::WriteRecord("OPENME", body), 0);
    ConverseBlock b("OPENME");
    b.SetOpen('y', 'o');
    b.SetKey(K_KEY, 5);
    b.SetKey(K_ROW, 99);
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    EXPECT_EQ(ptk::CurWindowName(), ptk::N8("OPENME"));
    EXPECT_NE(pnl_FindLoaded(ptk::N8("OPENME").c_str()), nullptr);
    EXPECT_EQ(b.Key(K_KEY), 5);
    EXPECT_EQ(b.Key(K_ROW), 99);
}

TEST_F(ConverseCodes, DataAreasAreBoundInOrderWithTheir32BitLengths)
{
    BuildForm();
    // Area 1 by its 32-bit length (16-bit length 0) in a 38-byte table: area
    // 2 lies 5000 bytes further.
    ConverseBlock b("FORM", 40, 122, {0, 4, 4, 0, 0});
    wr_i32(&b.bytes[28], 5000);
    b.bytes.resize(b.bytes.size() + 5000, 0);
    b.SetNames(102, "n");
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    u8* area1 = &b.bytes[b.open + 2];
    EXPECT_EQ(fld_BoundArea(1), area1);
    EXPECT_EQ(fld_BoundArea(2), area1 + 5000);
    EXPECT_EQ(fld_BoundArea(3), area1 + 5004);
}

TEST_F(ConverseCodes, StoresNeverRunPastTheDataAreaLengthGivenToTheCall)
{
    BuildForm();
    // Area 1 holds 14 bytes: NAME (0..9) whole, CITY (10..17) only in part;
    // the colour area follows it in the block. A field the area does not
    // wholly hold has no program data: its value stays with the engine.
    ConverseBlock b("FORM", 40, 122, {14, 8});
    memcpy(b.Area(0), "..............", 14);
    memcpy(b.Area(1), "CCCCCCCC", 8);
    b.SetNames(102, "n");
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    fld_StoreValue("LONDON  ", 8);
    EXPECT_EQ(b.AreaText(0, 14), "..............");
    EXPECT_EQ(b.AreaText(1, 8), "CCCCCCCC") << "the colour area behind the data is intact";
    ASSERT_EQ(fld_SelectById(4), 0);
    fld_StoreValue("99999", 5);
    EXPECT_EQ(b.AreaText(1, 8), "CCCCCCCC") << "a field wholly past the area stores nothing there";
    ASSERT_EQ(fld_SelectById(1), 0);
    fld_StoreValue("BOB", 3);
    EXPECT_EQ(b.AreaText(0, 10), "BOB       ");

    // Bound again by code 13, which gives no length: the caller answers for
    // the area's size again, and the earlier length no longer holds.
    api_Call(13, b.Area(0));
    ASSERT_EQ(fld_SelectById(2), 0);
    fld_StoreValue("LONDON  ", 8);
    EXPECT_EQ(b.AreaText(0, 14), "BOB       LOND");
}

TEST_F(ConverseCodes, ACursorCellFromTheCallerIsKeptOnThePanel)
{
    // No fields: the conversation runs in cursor mode on the cell the key
    // area gives, which may lie anywhere.
    std::vector<u8> header = Header("EMPTY", 30, 6);
    ASSERT_EQ(api_Call(5, header.data()), 0);
    struct Case {
        i16 row, col, expect_row, expect_col;
    } cases[] = {{30000, 30000, 5, 29}, {3, 4, 3, 4}, {-1, -7, 0, 0}, {2, 400, 2, 29}};
    for (const Case& c : cases) {
        ConverseBlock b("EMPTY");
        b.SetKey(K_MODE, 1);
        b.SetKey(K_ROW, c.row);
        b.SetKey(K_COL, c.col);
        b.SetNames(102, "n");
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
        EXPECT_EQ(cnv_CursorRow(), c.expect_row) << c.row << "," << c.col;
        EXPECT_EQ(cnv_CursorCol(), c.expect_col) << c.row << "," << c.col;
        EXPECT_FALSE(fld_HasCurrent());
    }
}

TEST_F(ConverseCodes, ShortKeyAndNamesPartsAreNeverWrittenPastTheirLength)
{
    BuildForm();
    ftk::Def d = Entry(5, 8, 20, 27, 3, "QUICK");
    d.extra = FXF_RETURN_ON_ENTRY;
    ASSERT_EQ(ftk::Put(d), 0);
    {
        // A 12-byte key area: the names area follows at once, and the end of
        // the conversation writes key words up to +38.
        ConverseBlock b("FORM", 12, 122);
        b.SetKey(K_FIELD, 5);
        Watchdog dog(10000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
        EXPECT_EQ(b.Key(K_KEY), -31);
        EXPECT_EQ(b.Key(10), 5) << "the event field still fits";
        EXPECT_EQ(b.Names(0, 38), ptk::N8("FORM") + ptk::N8("QUICK") + std::string(22, ' '))
            << "no key word landed in the names area";
    }
    {
        // A 10-byte names area (the panel name and two bytes), followed by
        // the position part, the open flags and a data area.
        ConverseBlock b("FORM", 40, 10, {6});
        memcpy(b.Area(0), "DDDDDD", 6);
        b.SetKey(K_FIELD, 5);
        std::vector<u8> names_before(b.bytes.begin() + b.names, b.bytes.begin() + b.names + 10);
        std::vector<u8> behind(b.bytes.begin() + b.position, b.bytes.end());
        Watchdog dog(10000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
        EXPECT_TRUE(std::equal(behind.begin(), behind.end(), b.bytes.begin() + b.position))
            << "nothing behind the names part changed";
        EXPECT_TRUE(std::equal(names_before.begin(), names_before.begin() + 8, b.bytes.begin() + b.names));
    }
}

// The data area of FORM as the caller fills it: NAME, CITY, CODE, ZIP.
const char kFormData[] = "ALICE     PARIS   XX0175001";

TEST_F(ConverseCodes, TypedValuesReachTheCallersDataAndTheEndingKeyFillsTheKeyArea)
{
    BuildForm();
    ConverseBlock b("FORM", 40, 122, {27});
    memcpy(b.Area(0), "                  XX0175001", 27);
    std::vector<i16> keys = Typed("BOB");
    keys.push_back(KEY_TAB);
    for (i16 k : Typed("LYON")) keys.push_back(k);
    keys.push_back(KEY_ENTER);
    Stuff(keys);
    Watchdog dog(15000);
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    EXPECT_EQ(b.AreaText(0, 27), "BOB       LYON    XX0175001") << "program form; CODE and ZIP untouched";
    EXPECT_EQ(b.Key(K_KEY), KEY_ENTER);
    EXPECT_EQ(b.Key(K_DETAIL), 0);
    EXPECT_EQ(b.Key(K_FIELD), 2) << "ended in CITY";
    EXPECT_EQ(b.Key(K_TAB), 2);
    EXPECT_EQ(b.Key(K_LIST), 2);
    EXPECT_EQ(b.Key(10), 2) << "the event field";
    EXPECT_EQ(b.Key(K_ROW), 3);
    EXPECT_EQ(b.Names(8, 30), ptk::N8("CITY") + std::string(22, ' '));
    EXPECT_EQ(b.Names(38, 30), ptk::N8("CITY") + std::string(22, ' '));
}

TEST_F(ConverseCodes, ADropExitKeepsTheValueTheFieldWasEnteredWith)
{
    // An engine-drawn field and an edit control (which may store as the
    // text changes): either way the caller gets back what it passed in.
    for (char kind : {' ', 'e'}) {
        EndRun();
        SetUp();
        std::vector<u8> header = Header("DROP", 40, 10, {}, FormTexts());
        ASSERT_EQ(api_Call(5, header.data()), 0);
        ftk::Def d = Entry(1, 2, 2, 0, 8, "TOWN");
        d.kind = kind;
        ASSERT_EQ(ftk::Put(d), 0);
        ConverseBlock b("DROP", 40, 122, {10});
        memcpy(b.Area(0), "PARIS   ##", 10);
        std::vector<i16> keys = Typed("ROMA");
        keys.push_back(KEY_ESCAPE);
        Stuff(keys);
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
        EXPECT_EQ(b.Key(K_KEY), KEY_ESCAPE) << "kind '" << kind << "'";
        EXPECT_EQ(b.Key(K_FIELD), 1);
        EXPECT_EQ(b.AreaText(0, 10), "PARIS   ##") << "kind '" << kind << "': the typed text is dropped";
    }
}

TEST_F(ConverseCodes, InCursorModeTheCursorStaysOnThePanelsCells)
{
    // No fields: the arrows move the cursor cell, which stops at the edges.
    std::vector<u8> header = Header("CELLS", 6, 4, {}, FormTexts());
    ASSERT_EQ(api_Call(5, header.data()), 0);
    const i16 left = 331, right = 333, up = 328, down = 336;
    struct Case {
        const char* what;
        i16 row, col;
        std::vector<i16> keys;
        i16 expect_row, expect_col;
    } cases[] = {
        {"up and left stop at 0", 0, 0, {up, left, up}, 0, 0},
        {"down and right stop at height - 1 and width - 1", 2, 4, {down, down, down, right, right}, 3, 5},
        {"moves inside", 1, 1, {right, down}, 2, 2},
    };
    for (const Case& c : cases) {
        ConverseBlock b("CELLS");
        b.SetKey(K_MODE, 1);
        b.SetKey(K_ROW, c.row);
        b.SetKey(K_COL, c.col);
        std::vector<i16> keys = c.keys;
        keys.push_back(KEY_ENTER);
        Stuff(keys);
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0) << c.what;
        EXPECT_EQ(b.Key(K_KEY), KEY_ENTER) << c.what;
        EXPECT_EQ(b.Key(K_FIELD), 0) << c.what;
        EXPECT_EQ(b.Key(K_ROW), c.expect_row) << c.what;
        EXPECT_EQ(b.Key(K_COL), c.expect_col) << c.what;
    }
}

TEST_F(ConverseCodes, TabFromTheLastFieldFollowsThePanelsWrapLetter)
{
    struct Case {
        char wrap;
        std::vector<i16> keys;
        i16 key, detail, field;
    } cases[] = {
        // A field exit: the conversation ends with Tab in +18, the cursor
        // on the field the Tab moved to.
        {'r', {KEY_TAB}, -4, KEY_TAB, 1},
        {'n', {KEY_TAB, KEY_ENTER}, KEY_ENTER, 0, 4},  // the cursor stays in ZIP until Enter
        {' ', {KEY_TAB, KEY_ENTER}, KEY_ENTER, 0, 1},  // wraps to NAME
    };
    for (const Case& c : cases) {
        EndRun();
        SetUp();
        BuildForm({{offsetof(PanelHeaderAttributes, cursor_wrap), (u8)c.wrap}});
        ConverseBlock b("FORM", 40, 122, {27});
        memcpy(b.Area(0), kFormData, 27);
        b.SetKey(K_FIELD, 4);
        Stuff(c.keys);
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0) << c.wrap;
        EXPECT_EQ(b.Key(K_KEY), c.key) << "wrap '" << c.wrap << "'";
        EXPECT_EQ(b.Key(K_DETAIL), c.detail) << "wrap '" << c.wrap << "'";
        EXPECT_EQ(b.Key(K_FIELD), c.field) << "wrap '" << c.wrap << "'";
        EXPECT_EQ(b.AreaText(0, 27), kFormData) << "nothing typed, nothing changed";
    }
}

TEST_F(ConverseCodes, ADialogCancelledByTheTimeOutWatchEndsTheNextConversationWithMinusOne)
{
    BuildForm();
    // A message box nobody answers, under a one-"minute" watch of 300 ms.
    const char* tmo = "WTNTMO=1";
    cfg_SetSettingsText(reinterpret_cast<const u8*>(tmo), (i16)strlen(tmo));
    i32 minute = dlg_SetWatchMinute(300);
    BoxHook hook = box_SetHook(nullptr);
    {
        Watchdog dog(15000);
        dlg_MessageBox(nullptr, "Nobody answers", "Waiting", MB_OK);
    }
    box_SetHook(hook);
    dlg_SetWatchMinute(minute);
    cfg_SetSettingsText(reinterpret_cast<const u8*>(""), 0);

    ConverseBlock b("FORM", 40, 122, {27});
    memcpy(b.Area(0), kFormData, 27);
    std::vector<i16> ahead = Typed("ZZ");
    ahead.push_back(KEY_ENTER);
    Stuff(ahead);
    {
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.Key(K_KEY), -1) << "the time-out comes before the keys typed ahead";
    EXPECT_EQ(b.Key(K_FIELD), 1);
    EXPECT_EQ(b.AreaText(0, 27), kFormData);

    // Only once: the conversation after it takes the keys typed ahead.
    {
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.Key(K_KEY), KEY_ENTER);
    EXPECT_EQ(b.AreaText(0, 10), "ZZICE     ");
}

TEST_F(ConverseCodes, KeyMessagesPostedToTheWindowDriveTheConversation)
{
    BuildForm();
    ConverseBlock b("FORM", 40, 122, {27});
    memcpy(b.Area(0), kFormData, 27);
    b.SetKey(K_FIELD, 4);
    Watchdog dog(15000);
    KeyPoster poster({{WM_CHAR, '9'}, {WM_CHAR, '9'}, {WM_KEYDOWN, VK_TAB}, {WM_CHAR, '\t'},
                      {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}});
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    EXPECT_EQ(b.AreaText(0, 27), "ALICE     PARIS   XX0199001") << "typed over the start of ZIP";
    EXPECT_EQ(b.Key(K_KEY), KEY_ENTER);
    EXPECT_EQ(b.Key(K_FIELD), 1) << "Tab wrapped to NAME";
}

TEST_F(ConverseCodes, AMenuCommandEndsWithItsIdInTheDetailWord)
{
    BuildForm();
    ConverseBlock b("FORM", 40, 122, {27});
    memcpy(b.Area(0), kFormData, 27);
    b.SetKey(K_FIELD, 2);
    b.SetKey(K_DETAIL, 55);
    Watchdog dog(15000);
    {
        KeyPoster poster({{WM_COMMAND, MAKEWPARAM(7, 0)}});
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.Key(K_KEY), -6);
    EXPECT_EQ(b.Key(K_DETAIL), 7) << "the menu item's id";
    EXPECT_EQ(b.Key(K_FIELD), 2);
}

// Clicks into window `w` once a conversation waits.
DWORD WINAPI ClickOnceConversing(LPVOID w)
{
    for (int k = 0; k < 500 && !evt_ConversationRunning(); ++k) Sleep(10);
    Sleep(50);
    PostMessageA((HWND)w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageA((HWND)w, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    return 0;
}

TEST_F(ConverseCodes, AWindowSwitchReportsTheFieldItHappenedIn)
{
    BuildForm();
    // A second window, on panel OTHER of the file; then FORM's window is
    // current again.
    char form_window[8];
    memcpy(form_window, wl_CurOptions() + WO_WINDOW_NAME, 8);
    ptk::PanelDesc desc;
    desc.name = "OTHER";
    ASSERT_EQ(ptk::WriteRecord("OTHER", ptk::PanelBody(desc)), 0);
    ConverseBlock open("OTHER");
    open.SetOpen('y', 'o');
    ASSERT_EQ(api_Call(19, open.bytes.data()), 0);
    HWND other = win_CurrentHwnd();
    u8 nb[2 + 8] = {};
    memcpy(nb + 2, form_window, 8);
    ASSERT_EQ(api_Call(73, nb), 0);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, win_CurrentHwnd());

    ConverseBlock b("FORM", 40, 122, {27});
    memcpy(b.Area(0), kFormData, 27);
    b.SetKey(K_FIELD, 2);
    b.SetKey(10, 77);
    b.SetNames(98, "y");  // a conversation that ends when the user goes elsewhere
    Watchdog dog(15000);
    HANDLE clicker = CreateThread(nullptr, 0, &ClickOnceConversing, other, 0, nullptr);
    ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    WaitForSingleObject(clicker, INFINITE);
    CloseHandle(clicker);
    EXPECT_EQ(b.Key(K_KEY), -3);
    EXPECT_EQ(b.Key(10), 2) << "the event field is the field the switch left";
    EXPECT_EQ(b.Names(38, 30), ptk::N8("CITY") + std::string(22, ' '));
}

TEST_F(ConverseCodes, TheFieldsHelpLineIsShownWhenItsStepBegins)
{
    // A panel whose message line is the status bar (message length -1).
    std::vector<u8> header = Header("HELPS", 40, 10, {}, FormTexts());
    wr_i16(&header[2 + 30 + offsetof(PanelHeaderGeometry, message_length)], -1);
    ASSERT_EQ(api_Call(5, header.data()), 0);
    ftk::Def one = Entry(1, 1, 2, 0, 10, "NAME");
    one.text[FTXT_MESSAGE - 1] = "Your name";
    ASSERT_EQ(ftk::Put(one), 0);
    ftk::Def two = Entry(2, 3, 2, 10, 8, "CITY");
    two.text[FTXT_MESSAGE - 1] = "Where you live";
    ASSERT_EQ(ftk::Put(two), 0);
    struct Case {
        i16 start;
        std::vector<i16> keys;
        i16 shown;
    } cases[] = {
        {1, {KEY_ENTER}, 1},
        {1, {KEY_TAB, KEY_ENTER}, 2},
    };
    for (const Case& c : cases) {
        ConverseBlock b("HELPS", 40, 122, {18});
        b.SetKey(K_FIELD, c.start);
        Stuff(c.keys);
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
        EXPECT_EQ(rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, help_field_id)), c.shown)
            << c.keys.size() << " keys";
    }
}

TEST_F(ConverseCodes, AClickOnAnotherFieldMovesThereUnlessNOJSaysOtherwise)
{
    struct Case {
        const char* settings;
        i16 key, detail, field;
    } cases[] = {
        {"", KEY_ENTER, 0, 2},          // the click moves to CITY, Enter ends there
        {"WTNNOJ=1", KEY_ENTER, 0, 1},  // the cursor stays in NAME
        {"WTNNOJ=2", -4, -10, 2},       // the click ends the conversation as a field exit
    };
    for (const Case& c : cases) {
        EndRun();
        SetUp();
        cfg_SetSettingsText(reinterpret_cast<const u8*>(c.settings), (i16)strlen(c.settings));
        BuildForm();
        ConverseBlock b("FORM", 40, 122, {27});
        memcpy(b.Area(0), kFormData, 27);
        Watchdog dog(15000);
        {
            KeyPoster poster({{KeyPoster::kClick, (3 << 8) | 4}, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}});
            ASSERT_EQ(api_Call(19, b.bytes.data()), 0) << c.settings;
        }
        EXPECT_EQ(b.Key(K_KEY), c.key) << c.settings;
        EXPECT_EQ(b.Key(K_DETAIL), c.detail) << c.settings;
        EXPECT_EQ(b.Key(K_FIELD), c.field) << c.settings;
        key_FreeKeyQueue();
        while (evt_HasMessage()) win_FlushMessages();
    }
    cfg_SetSettingsText(reinterpret_cast<const u8*>(""), 0);
}

TEST_F(ConverseCodes, APanelWhoseFieldsAllPassOnWithoutWaitingReturns)
{
    // Fields that hold other panels move the cursor on without a wait; with
    // nothing else to enter the conversation must come back, not spin.
    std::vector<u8> header = Header("HOLDERS", 40, 10, {}, FormTexts());
    ASSERT_EQ(api_Call(5, header.data()), 0);
    for (i16 id = 1; id <= 2; ++id) {
        ftk::Def d = Entry(id, (i16)(id * 2), 2, 0, 4, "SUB" + std::to_string(id));
        d.kind = FK_SUBWINDOW;
        ASSERT_EQ(ftk::Put(d), 0);
    }
    ConverseBlock b("HOLDERS");
    b.SetKey(K_KEY, 444);
    Watchdog dog(10000);
    EXPECT_EQ(api_Call(19, b.bytes.data()), 0);
    EXPECT_EQ(b.Key(K_KEY), 444);
}

TEST_F(ConverseCodes, ModeWordTwoPlacesTheCaretInsideTheFieldAndReportsItRelative)
{
    BuildForm();
    struct Case {
        i16 offset;       // key area +24 on the way in
        const char* typed;
        const char* name;  // NAME afterwards
        i16 reported;     // key area +24 on the way out
    } cases[] = {
        {3, "X", "ALIXE     ", 4},
        {0, "", "ALICE     ", 0},
        {300, "", "ALICE     ", 9},  // an offset past the field stays on its last cell
        {-5, "", "ALICE     ", 0},
    };
    for (const Case& c : cases) {
        ConverseBlock b("FORM", 40, 122, {27});
        memcpy(b.Area(0), kFormData, 27);
        b.SetKey(K_MODE, 2);
        b.SetKey(K_FIELD, 1);
        b.SetKey(K_COL, c.offset);
        std::vector<i16> keys = Typed(c.typed);
        keys.push_back(KEY_ENTER);
        Stuff(keys);
        Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0) << c.offset;
        EXPECT_EQ(b.AreaText(0, 10), c.name) << c.offset;
        EXPECT_EQ(b.Key(K_KEY), KEY_ENTER) << c.offset;
        EXPECT_EQ(b.Key(K_COL), c.reported) << c.offset;
        EXPECT_EQ(b.Key(K_ROW), 1) << c.offset;
    }
}

}  // namespace
