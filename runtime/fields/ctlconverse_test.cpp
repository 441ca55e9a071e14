// Control fields conversed in a real panel window: check boxes, list boxes,
// push buttons, edit controls and scroll bars driven by posted messages and
// keys, the values they leave in the caller's data, the special-list value
// of a directory list, the edit-change handling of a date field, and the
// context menu's Copy of the field being conversed.
//
// Every conversation runs under a watchdog: after a few seconds it closes
// the panel window (which ends any wait) and fails the test; if even that
// does not end the wait, it stops the program.
#include "runtime/fields/ctlconverse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/display.h"
#include "runtime/store/panel.h"
#include "runtime/store/prog.h"
#include "runtime/store/settings.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/window_testkit.h"

namespace {

using ctk::ClipboardText;
using ctk::EmptyTheClipboard;
using ctk::PostChars;
using ctk::PostKey;

// What a control's notification to its panel looks like.
void PostNotify(HWND panel, HWND control, WORD code)
{
    PostMessageA(panel, WM_COMMAND, MAKEWPARAM((WORD)GetDlgCtrlID(control), code), (LPARAM)control);
}

// Answers the popup menu of `thread` with Enter on its first item (Copy);
// without a popup within 5 s, Escape goes to `owner`.
std::thread ChooseFirstMenuItem(DWORD thread, HWND owner)
{
    return std::thread([=]() {
        HWND popup = nullptr;
        for (int k = 0; k < 250 && popup == nullptr; ++k) {
            popup = ctk::FindPopup(thread);
            if (popup == nullptr) Sleep(20);
        }
        if (popup == nullptr) {
            PostMessageA(owner, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
    });
}

// A panel window with field controls on which every key ends the
// conversation (panel attribute +71 bit 0x10), so that the tests do not
// depend on a key table.
class ControlConverse : public wtk::FieldControls {
protected:
    std::vector<u8> data = std::vector<u8>(64, ' ');
    std::vector<u8> states = std::vector<u8>(16, ' ');

    void SetUp() override
    {
        wtk::FieldControls::SetUp();
        if (HasFatalFailure()) return;
        EveryKeyEnds(true);
    }

    static void EveryKeyEnds(bool on)
    {
        u8* attributes = pnl_CurAttributes();
        ASSERT_NE(attributes, nullptr);
        u8& flags = attributes[offsetof(PanelHeaderAttributes, flags71)];
        flags = on ? (u8)(flags | 0x10) : (u8)(flags & ~0x10);
    }

    // Puts `d`, binds the data and state areas and shows the field, so that
    // its control exists; the field is current.
    void Show(const ftk::Def& d)
    {
        PutField(d);
        ftk::BindArea(1, data.data());
        ftk::BindArea(5, states.data());
        ASSERT_EQ(fld_SelectById(d.id), 0);
        fld_Show();
        ASSERT_EQ(fld_SelectById(d.id), 0);
        ASSERT_NE(Control(), nullptr);
    }

    // Runs one converse step under the watchdog while `script` gives its
    // input; the queue is emptied afterwards and the event slots reset.
    // `entry_key` is the key that brought the conversation to the field.
    i16 Converse(const std::function<i16()>& step, std::vector<std::function<void()>> script, i16 entry_key = 0)
    {
        evt_SetConversationRunning(true);
        cnv_SetKeyWord(0, entry_key);
        i16 action = ctk::RunScripted(Panel(), step, std::move(script), "the step");
        i16 id = fld_CurId();
        win_FlushMessages();
        evt_ResetSlots();
        if (id != 0) fld_SelectById(id);
        return action;
    }

    std::string Data(size_t at, size_t n) const { return std::string(data.begin() + at, data.begin() + at + n); }
};

}  // namespace

TEST_F(ControlConverse, CheckBoxIsToggledBySpaceAndByAClick)
{
    ftk::Def d;
    d.id = 1;
    d.kind = 'c';
    d.data_length = 1;
    d.display_length = 1;
    d.program_number = 1;
    d.text[FTXT_CAPTION - 1] = "Box";
    d.text[FTXT_DISCRETE - 1] = "YN";
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND box = Control();

    // Rounds one after the other, from an unchecked box.
    struct Case {
        const char* how;
        bool checked;  // afterwards
    } cases[] = {
        {"space", true},
        {"click", false},
        {"click", true},
        {"space", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.checked ? " checks" : " clears"));
        i16 action = Converse(fld_ConverseCheckBox, {[&]() {
                                  if (std::string(c.how) == "space") PostKey(box, VK_SPACE);
                                  else PostMessageA(box, BM_CLICK, 0, 0);
                              }});
        EXPECT_NE(action & 0x600, 0) << "the step ends by leaving or ending";
        EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), c.checked ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(fld_IsSelected(), c.checked ? 1 : 0);
        EXPECT_EQ(states[0], c.checked ? 'y' : 'n');
        EXPECT_EQ(data[0], c.checked ? 'Y' : 'N');
    }
}

TEST_F(ControlConverse, ListSelectionIsStoredIntoTheCallersData)
{
    ftk::Def d;
    d.id = 1;
    d.kind = 'l';
    d.item_length = 4;
    d.display_length = 12;
    d.data_length = 4;
    d.data_offset = 8;
    d.height = 30;
    d.text[FTXT_VALUE - 1] = "AAA BBB CCC ";
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND list = Control();
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);

    struct Case {
        const char* how;
        int index;
        const char* stored;
        i16 entry;
    } cases[] = {
        {"Enter on the selection", 1, "BBB ", 2},
        {"a click that changed the selection", 2, "CCC ", 3},
        {"Enter on the first entry", 0, "AAA ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        i16 action = Converse(fld_ConverseListBox, {[&]() {
                                  SendMessageA(list, LB_SETCURSEL, (WPARAM)c.index, 0);
                                  if (c.index == 2) PostNotify(Panel(), list, LBN_SELCHANGE);
                                  else PostKey(list, VK_RETURN);
                              }});
        EXPECT_NE(action & 0x600, 0);
        EXPECT_EQ(Data(8, 4), c.stored);
        EXPECT_EQ(Data(0, 8), std::string(8, ' ')) << "nothing is written before the field's slice";
        EXPECT_EQ(Data(12, 4), std::string(4, ' ')) << "nothing is written past the field's slice";
        EXPECT_EQ(fld_IsSelected(), c.entry);
    }
}

TEST_F(ControlConverse, PushButtonEndsTheConversationWithItsKey)
{
    ftk::Def d;
    d.id = 2;
    d.kind = 'p';
    d.text[FTXT_VALUE - 1] = "Help";
    ASSERT_NO_FATAL_FAILURE(Show(d));
    fld_SetNum(FN_HELP_KEY, 315);
    HWND button = Control();

    for (const char* how : {"click", "Enter"}) {
        SCOPED_TRACE(how);
        i16 action = Converse(fld_ConversePushButton, {[&]() {
                                  if (std::string(how) == "click") PostMessageA(button, BM_CLICK, 0, 0);
                                  else PostKey(button, VK_RETURN);
                              }});
        EXPECT_NE(action & 0x400, 0);
        EXPECT_EQ(cnv_KeyWord(0), 315) << "the button's key code ends the conversation";
    }
}

TEST_F(ControlConverse, EditControlTextIsStoredWhenTheFieldIsLeft)
{
    ftk::Def d;
    d.id = 3;
    d.kind = 'e';
    d.width = 150;
    d.display_length = 10;
    d.data_length = 10;
    d.data_offset = 20;
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND edit = Control();

    // Typed text is stored blank-padded into the field's slice only.
    i16 action = Converse(fld_ConverseEditControl, {[&]() { PostChars(edit, "abc"); },
                                                    [&]() { PostKey(edit, VK_RETURN); }});
    EXPECT_NE(action & 0x400, 0);
    EXPECT_EQ(Data(20, 10), "abc       ");
    EXPECT_EQ(Data(30, 4), "    ");
    EXPECT_EQ(ctl_EditingControl(), nullptr) << "no control stays marked as edited";

    // Leaving without a change writes nothing: the caller's own bytes stay.
    memcpy(&data[20], "keep this ", 10);
    action = Converse(fld_ConverseEditControl, {[&]() { PostKey(edit, VK_TAB); }});
    EXPECT_NE(action & 0x600, 0);
    EXPECT_EQ(Data(20, 10), "keep this ");
}

TEST_F(ControlConverse, OnFormatNumericsPanelsTheStoredNumberGoesBackInDisplayForm)
{
    for (char letter : {' ', 'n'}) {
        SCOPED_TRACE(std::string("format numerics '") + letter + "'");
        pnl_CurAttributes()[offsetof(PanelHeaderAttributes, format_numerics)] = (u8)letter;
        ftk::Def d;
        d.id = 4;
        d.kind = 'e';
        d.data_type = 'n';
        d.width = 150;
        d.display_length = 6;
        d.data_length = 6;
        d.data_offset = 40;
        d.text[FTXT_FORMAT - 1] = "ZZ9.99";
        ASSERT_NO_FATAL_FAILURE(Show(d));
        HWND edit = Control();
        SetWindowTextA(edit, "");
        i16 action = Converse(fld_ConverseEditControl, {[&]() { PostChars(edit, "1.5"); },
                                                        [&]() { PostKey(edit, VK_RETURN); }});
        EXPECT_NE(action & 0x400, 0);
        // Elsewhere the program keeps the digits of the picture alone.
        EXPECT_EQ(Data(40, letter == 'n' ? 6 : 5), letter == 'n' ? "  1.50" : "00150");
        EXPECT_EQ(TextOf(edit), "  1.50");
        ftk::Delete(4);
    }
}

TEST_F(ControlConverse, RequiredEditControlLeftEmptyStaysWithItsMessage)
{
    ftk::Def d;
    d.id = 3;
    d.kind = 'e';
    d.width = 150;
    d.display_length = 10;
    d.data_length = 10;
    ASSERT_NO_FATAL_FAILURE(Show(d));
    fld_SetChr(FC_REQUIRED, 'y');
    HWND edit = Control();
    tk_ClearBoxes();

    // Enter on the empty field is rejected (a message box), the user stays;
    // the text typed then goes through.
    i16 action = Converse(fld_ConverseEditControl, {[&]() { PostKey(edit, VK_RETURN); },
                                                    [&]() { PostChars(edit, "x"); },
                                                    [&]() { PostKey(edit, VK_RETURN); }});
    EXPECT_NE(action & 0x400, 0);
    EXPECT_FALSE(tk_Boxes().empty()) << "the rejection is shown";
    EXPECT_EQ(Data(0, 10), "x         ");
}

TEST_F(ControlConverse, ScrollBarKeyClampsShowsAndStoresThePosition)
{
    ftk::Def d;
    d.id = 4;
    d.kind = 'v';
    d.width = 10;
    d.height = 50;
    d.data_length = 3;
    d.data_offset = 40;
    d.program_number = 2;
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND bar = Control();

    struct Case {
        i16 from;
        i16 command;
        i16 value;
        i16 expect;
    } cases[] = {
        {95, 16, 0, 100},   // page down stops at the end
        {5, 15, 0, 0},      // page up stops at 0
        {50, 1, 0, 49},
        {50, 4, 0, 51},
        {50, 104, 120, 100},
        {50, 105, -4, 0},
        {7, 0, 0, 7},       // no move: the position stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.command));
        fld_ScrollBarKey(104, c.from);
        EXPECT_EQ(fld_ScrollBarKey(c.command, c.value), c.expect);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.expect);
        char digits[4];
        snprintf(digits, sizeof digits, "%03d", c.expect);
        EXPECT_EQ(Data(40, 3), digits);
        EXPECT_EQ(data[43], ' ') << "no digit past the data length";
        EXPECT_EQ(states[1], (u8)c.expect);
    }

}

TEST_F(ControlConverse, ConversedScrollBarStoresAPageDownOnItsBar)
{
    ftk::Def d;
    d.id = 4;
    d.kind = 'v';
    d.width = 10;
    d.height = 50;
    d.data_length = 3;
    d.data_offset = 40;
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND bar = Control();

    // A page down on the bar moves it from 95 to 100 and stores the
    // position; the step ends as a click on the bar.
    fld_ScrollBarKey(104, 95);
    memset(&data[40], ' ', 3);
    i16 action = Converse(fld_ConverseScrollBar,
                          {[&]() { PostMessageA(Panel(), WM_VSCROLL, SB_PAGEDOWN, (LPARAM)bar); }});
    EXPECT_NE(action & 0x600, 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
    EXPECT_EQ(Data(40, 3), "100");
}

TEST(SpecialLists, KindsAreNamedByTheStartOfTheValue)
{
    struct Case {
        const char* value;
        i16 kind;
    } cases[] = {
        {"FILELIST*.txt", 1}, {"DIRLIST", 2}, {"FONTLIST", 3}, {"OCXLIST", 4},
        {"DRVLIST", 5},      {"TEXTLIST names.txt", 6}, {"DIRLIS", 0}, {"filelist", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fld_SpecialListKind(c.value, (i16)strlen(c.value)), c.kind) << c.value;
    EXPECT_EQ(fld_SpecialListKind(nullptr, 8), 0);
    EXPECT_EQ(fld_SpecialListKind("DIRLIST", 3), 0) << "only the given length is read";
}

TEST_F(ControlConverse, DirectoryListChoiceBecomesAPathEndingInASeparator)
{
    ftk::Def d;
    d.id = 5;
    d.kind = 'l';
    d.item_length = 20;
    d.display_length = 60;
    d.data_length = 24;
    d.height = 40;
    d.text[FTXT_VALUE - 1] = "DIRLIST";
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND list = Control();

    struct Case {
        const char* value;   // the field's value before
        const char* item;    // the item chosen
        const char* stored;  // blank-padded to the data length
    } cases[] = {
        {"C:\\dir\\sub\\", "[..]", "C:\\dir\\"},
        {"C:\\dir\\", "[new]", "C:\\dir\\new\\"},
        {"C:\\dir", "[new]", "C:\\dir\\new\\"},
        {"C:\\dir\\sub\\", "[-d-]", "D:\\"},
        {"C:\\a-rather-long-path\\", "[deeper-still]", "C:\\a-rather-long-path\\de"},  // cut at the data length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " + " + c.item);
        memset(data.data(), ' ', data.size());
        memcpy(data.data(), c.value, strlen(c.value));
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)c.item);
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        char chosen[64] = {};
        EXPECT_EQ(fld_StoreSpecialListChoice(chosen, (i16)sizeof chosen, 2), 0);
        std::string expect = c.stored;
        expect.resize(24, ' ');
        EXPECT_EQ(Data(0, 24), expect);
        EXPECT_EQ(Data(24, 4), "    ") << "nothing past the data length";
    }

    // Without a program data record nothing is stored.
    ftk::BindArea(1, nullptr);
    char chosen[64] = {};
    EXPECT_EQ(fld_StoreSpecialListChoice(chosen, (i16)sizeof chosen, 2), 1);
}

TEST_F(ControlConverse, ContextMenuCopiesTheConversedFieldButNotAPassword)
{
    struct Case {
        char state;
        const char* clipboard;
    } cases[] = {
        {' ', "secret"},
        {'s', "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("input state '") + c.state + "'");
        ftk::Def d;
        d.id = 6;
        d.kind = 'e';
        d.state = c.state;
        d.width = 150;
        d.display_length = 10;
        d.data_length = 10;
        memset(data.data(), ' ', data.size());
        memcpy(data.data(), "secret", 6);
        ASSERT_NO_FATAL_FAILURE(Show(d));
        HWND edit = Control();
        ASSERT_EQ(TextOf(edit), "secret") << "the control holds the value";
        EmptyTheClipboard();

        // While the field is conversed its context menu is opened and Copy
        // chosen; then Tab leaves.
        HWND panel = Panel();
        std::thread helper;
        i16 action = Converse(fld_ConverseEditControl, {[&]() {
                                                            helper = ChooseFirstMenuItem(GetCurrentThreadId(), panel);
                                                            wu_ShowEditMenu(panel, 10, 10, 6, 1);
                                                        },
                                                        [&]() { PostKey(edit, VK_TAB); }});
        if (helper.joinable()) helper.join();
        EXPECT_NE(action & 0x600, 0);
        EXPECT_EQ(ClipboardText(), c.clipboard);
        ftk::Delete(6);
    }
}

namespace {

// Edit controls with the edit-change handling switched on
// (setting "?EDT" 1, read when the window layer starts; the environment
// keeps it across the end of the run that every fixture begins with).
class EditChanges : public ControlConverse {
protected:
    std::string variable = std::string(prg_GetPrefix()) + "EDT";

    void SetUp() override
    {
        SetEnvironmentVariableA(variable.c_str(), "1");
        ControlConverse::SetUp();
    }
    void TearDown() override
    {
        ControlConverse::TearDown();
        SetEnvironmentVariableA(variable.c_str(), nullptr);
    }

    // Shows date field 7, an edit control of the picture DD/MM/YY over six
    // digits of data; it is current.
    void ShowDateField()
    {
        ftk::Def d;
        d.id = 7;
        d.kind = 'e';
        d.data_type = 'd';
        d.width = 150;
        d.display_length = 8;
        d.data_length = 6;
        d.text[FTXT_FORMAT - 1] = "DD/MM/YY";
        ASSERT_NO_FATAL_FAILURE(Show(d));
    }
};

}  // namespace

TEST_F(EditChanges, TypingOverAFullDateReplacesAndSkipsTheSeparators)
{
    ASSERT_NO_FATAL_FAILURE(ShowDateField());
    HWND edit = Control();
    ASSERT_EQ(win_GetEditOptions() & 0x03, 0x01) << "the edit-change handling is on";
    evt_SetConversationRunning(true);
    cnv_SetInsertState(0);  // overtype

    struct Case {
        DWORD caret;
        char typed;
        const char* text;  // afterwards
        DWORD caret_after;
    } cases[] = {
        {0, '3', "32/05/24", 1},  // the digit under the caret is replaced
        {1, '9', "19/05/24", 3},  // and the caret skips the separator behind it
        {3, '7', "12/75/24", 4},  // right behind a separator
        {7, '8', "12/05/28", 8},  // the last place: nothing grows past the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "' at " + std::to_string(c.caret));
        SetWindowTextA(edit, "12/05/24");
        SendMessageA(edit, EM_SETSEL, c.caret, c.caret);
        SendMessageA(edit, WM_CHAR, (WPARAM)(u8)c.typed, 1);
        EXPECT_EQ(TextOf(edit), c.text);
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        EXPECT_EQ(start, c.caret_after);
    }
}

TEST_F(EditChanges, ADateTypedOnASeparatorOrErasedKeepsTheSeparatorsInPlace)
{
    ASSERT_NO_FATAL_FAILURE(ShowDateField());
    HWND edit = Control();
    evt_SetConversationRunning(true);
    struct Case {
        const char* what;
        DWORD caret;
        WPARAM key;  // a character, or 8 (Backspace) with the erase flag
        const char* text;
        DWORD caret_after;
    } cases[] = {
        {"typed on the separator: the digit lands behind it", 2, '7', "12/75/24", 4},
        {"erased: the later digits close up over the separator", 5, 8, "12/02/4 ", 4},
        {"erased a separator: nothing moves", 3, 8, "12/05/24", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextA(edit, "12/05/24");
        SendMessageA(edit, EM_SETSEL, c.caret, c.caret);
        evt_SetEraseKeyFlag(c.key == 8 ? 1 : 0);
        SendMessageA(edit, WM_CHAR, c.key, 1);
        EXPECT_EQ(TextOf(edit), c.text);
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        EXPECT_EQ(start, c.caret_after);
    }
}

TEST_F(EditChanges, OtherFieldsOvertypeOnlyOutsideInsertMode)
{
    ftk::Def d;
    d.id = 8;
    d.kind = 'e';
    d.width = 150;
    d.display_length = 10;
    d.data_length = 10;
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND edit = Control();
    evt_SetConversationRunning(true);
    struct Case {
        i16 insert_state;
        DWORD caret;
        const char* text;
    } cases[] = {
        {0, 1, "aXcd"},   // overtype: the character after the caret goes
        {0, 4, "abcdX"},  // at the end nothing is left to replace
        {1, 1, "aXbcd"},  // insert mode: the control's own insertion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.insert_state) + " at " + std::to_string(c.caret));
        cnv_SetInsertState(c.insert_state);
        SetWindowTextA(edit, "abcd");
        SendMessageA(edit, EM_SETSEL, c.caret, c.caret);
        SendMessageA(edit, WM_CHAR, 'X', 1);
        EXPECT_EQ(TextOf(edit), c.text);
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        EXPECT_EQ(start, c.caret + 1);
    }
}

TEST_F(ControlConverse, DefaultButtonLookFollowsTheFocus)
{
    // Button 1 is the panel's first push button, button 2 its default one,
    // field 3 an edit control that has the focus.
    for (i16 id : {1, 2}) {
        ftk::Def b;
        b.id = id;
        b.kind = 'p';
        b.column = (i16)(id * 12);
        b.data_type = id == 2 ? 1 : 0;
        b.text[FTXT_VALUE - 1] = id == 2 ? "Ok" : "Other";
        ASSERT_NO_FATAL_FAILURE(Show(b));
    }
    ftk::Def e;
    e.id = 3;
    e.kind = 'e';
    e.row = 3;
    ASSERT_NO_FATAL_FAILURE(Show(e));
    wr_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, default_button_id), 2);
    auto is_default = [](i16 id) {
        CurrentField saved = fld_Current();
        EXPECT_EQ(fld_SelectById(id), 0);
        bool d = (StyleOf(Control()) & 0x0F) == BS_DEFPUSHBUTTON;
        fld_Restore(saved);
        return d;
    };
    auto marked = [](i16 id) { return (*pnl_CurStateByte(id) & 0x08) != 0; };

    // The first button wrongly carries the default look: showing the
    // default button takes it away.
    ASSERT_EQ(fld_SelectById(1), 0);
    ctl_SetDefaultButton(1);
    ASSERT_EQ(fld_SelectById(3), 0);
    fld_ShowDefaultButton(1);
    EXPECT_EQ(fld_CurId(), 3) << "the current field stays";
    EXPECT_TRUE(is_default(2));
    EXPECT_TRUE(marked(2));
    EXPECT_FALSE(is_default(1));

    fld_ShowDefaultButton(1);  // already shown: nothing changes
    EXPECT_TRUE(is_default(2));

    fld_ShowDefaultButton(0);
    EXPECT_FALSE(is_default(2));
    EXPECT_FALSE(marked(2));
    EXPECT_EQ(fld_CurId(), 3);
}

TEST_F(ControlConverse, EditTextIsSelectedOnEntryByKeyboardOnly)
{
    ftk::Def d;
    d.id = 3;
    d.kind = 'e';
    d.width = 150;
    d.display_length = 10;
    d.data_length = 10;
    memcpy(data.data(), "hello", 5);
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND edit = Control();
    std::string variable = std::string(prg_GetPrefix()) + "EDT";

    struct Case {
        const char* what;
        i16 entry_key;
        const char* edt;  // setting "?EDT", null: none
        char blank_first;
        bool selected;    // the whole text while the user is in the field
    } cases[] = {
        {"tabbed into", 9, nullptr, ' ', true},
        {"clicked into", -10, nullptr, ' ', false},
        {"clicked into, ?EDT keeps the selection", -10, "16", ' ', true},
        {"tabbed into, not blanked first", 9, nullptr, 'n', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvironmentVariableA(variable.c_str(), c.edt);
        fld_SetChr(FC_BLANK_FIRST, (u8)c.blank_first);
        DWORD start = 99, end = 99;
        Converse(fld_ConverseEditControl,
                 {[&]() { SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end); },
                  [&]() { PostKey(edit, VK_TAB); }},
                 c.entry_key);
        if (c.selected) {
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, 5u) << "up to the text's trimmed length";
        } else {
            EXPECT_EQ(start, end) << "no selection";
        }
        // Leaving takes the selection away.
        DWORD after_start = 99, after_end = 98;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&after_start, (LPARAM)&after_end);
        EXPECT_EQ(after_start, after_end);
    }
    SetEnvironmentVariableA(variable.c_str(), nullptr);
}

TEST_F(EditChanges, CharacterModeEndsOnTheFirstChangeWithTheTextStored)
{
    ftk::Def d;
    d.id = 3;
    d.kind = 'e';
    d.width = 150;
    d.display_length = 10;
    d.data_length = 10;
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND edit = Control();
    EveryKeyEnds(false);
    converse[2 + 10 + 40 + offsetof(ConverseNames, wait_mode)] = '2';

    i16 action = Converse(fld_ConverseEditControl, {[&]() { PostChars(edit, "q"); }});
    EXPECT_NE(action & 0x400, 0);
    EXPECT_EQ(cnv_KeyWord(0), 'q') << "the character that changed the text";
    EXPECT_EQ(Data(0, 10), "q         ");
}

TEST_F(ControlConverse, ListItemsLongerThanTheUsualBufferStayInTheirSlot)
{
    // Items of 600 bytes: the control keeps the first 500 of each, and the
    // item read back fills a whole slot of the field's item length, past the
    // usual 500-byte buffer; the caller's slice gets the item blank-padded
    // and nothing beyond.
    data.assign(1300, ' ');
    ftk::Def d;
    d.id = 1;
    d.kind = 'l';
    d.item_length = 600;
    d.display_length = 1200;
    d.data_length = 600;
    d.data_offset = 10;
    d.height = 30;
    d.text[FTXT_VALUE - 1] = std::string(600, 'A') + std::string(600, 'B');
    ASSERT_NO_FATAL_FAILURE(Show(d));
    HWND list = Control();
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);

    Converse(fld_ConverseListBox, {[&]() {
                 SendMessageA(list, LB_SETCURSEL, 1, 0);
                 PostKey(list, VK_RETURN);
             }});
    EXPECT_EQ(Data(10, 600), std::string(500, 'B') + std::string(100, ' '));
    EXPECT_EQ(Data(0, 10), std::string(10, ' '));
    EXPECT_EQ(Data(610, 10), std::string(10, ' '));
}

TEST_F(ControlConverse, ImageFieldAnswersEnterWithItsKeyAndGetsItsColourBack)
{
    // A toggle image: shown in its current colour while current, in its own
    // colour again afterwards.
    ftk::Def d;
    d.id = 8;
    d.kind = 'i';
    d.state = 'p';
    d.colour = 3;
    d.width = 40;
    d.height = 20;
    ASSERT_NO_FATAL_FAILURE(PutField(d));
    fld_SetNum(FN_HELP_KEY, 316);
    fld_SetChr(FC_SPECIAL_FORMAT, 't');
    fld_SetChr(FC_CURRENT_COLOUR, 5);

    u8 colour_inside = 0;
    i16 action = Converse(fld_ConverseImage, {[&]() {
                              colour_inside = fld_Chr(FC_COLOUR);
                              PostKey(Panel(), VK_RETURN);
                          }});
    EXPECT_NE(action & 0x400, 0);
    EXPECT_EQ(cnv_KeyWord(0), 316) << "Enter becomes the field's key code";
    EXPECT_EQ(colour_inside, 5);
    EXPECT_EQ(fld_Chr(FC_COLOUR), 3);
}
