// List boxes and combo boxes on a real panel window: styles and ids by the
// field's options, items from the value (item by item, the combo's first
// slot skipped, tab columns), selection set and read back, directory items,
// multi-selection, and items or values longer than their buffers.
#include "runtime/windows/ctllist.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcombo.h"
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

// Reads the items back from the control itself, in the order it holds them, so a sorted list gives
// its sorted order and not that of the field's value. Each item is asked for its length first, so
// one of any length comes back whole and a cut seen by a test was made when the list was filled.
std::vector<std::string> ListItems(HWND w)
{
    std::vector<std::string> items;
    LRESULT n = SendMessageA(w, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        // LB_GETTEXTLEN leaves out the closing zero that LB_GETTEXT writes, hence the extra byte.
        std::vector<char> t((size_t)SendMessageA(w, LB_GETTEXTLEN, k, 0) + 1, 0);
        SendMessageA(w, LB_GETTEXT, k, (LPARAM)t.data());
        items.push_back(t.data());
    }
    return items;
}

// The same reading for a combo box, which has CB_ messages of its own for its list. It works for
// all three combo types, as it never touches the edit part or the selection.
std::vector<std::string> ComboItems(HWND w)
{
    std::vector<std::string> items;
    LRESULT n = SendMessageA(w, CB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        std::vector<char> t((size_t)SendMessageA(w, CB_GETLBTEXTLEN, k, 0) + 1, 0);
        SendMessageA(w, CB_GETLBTEXT, k, (LPARAM)t.data());
        items.push_back(t.data());
    }
    return items;
}

using Items = std::vector<std::string>;

}  // namespace

// Each case cuts the value into slots of five characters, one item per slot. "bravoalphachar" has
// 14 characters, so the last slot is one short and is filled up to "char ". The seven characters
// of "bravo  " leave only two blanks after the first item, and these make no item. With special
// format 't' each pair of blanks becomes a tab: "a   b" has three, so one tab and one blank
// remain.
TEST_F(FieldControls, ListBoxesTakeTheirStyleAndItemsFromTheField)
{
    struct Case {
        const char* what;
        char usage;
        char special;
        std::string value;
        Items expect;
        bool sorted, multi, hscroll;
    } cases[] = {
        {"sorted single selection by default", 0, 0, "bravoalphachar", {"alpha", "bravo", "char "}, true, false, false},
        {"'o' keeps the order", 'o', 0, "bravoalpha", {"bravo", "alpha"}, false, false, false},
        {"'n' keeps the order, several selections", 'n', 'h', "bravoalpha", {"bravo", "alpha"}, false, true, true},
        {"'m' sorted, several selections", 'm', 0, "bravoalpha", {"alpha", "bravo"}, true, true, false},
        {"a blank rest adds nothing", 'o', 0, "bravo  ", {"bravo"}, false, false, false},
        {"tab columns", 'o', 't', "ab  c", {"ab\tc"}, false, false, false},
        {"an odd blank stays", 'o', 't', "a   b", {"a\t b"}, false, false, false},
    };
    // Raised before use, so the cases get field ids 41 to 47 and no two controls share an id.
    i16 id = 40;
    for (const Case& c : cases) {
        ftk::Def d;
        d.id = ++id;
        d.kind = 'l';
        d.item_length = 5;
        d.usage = c.usage;
        d.height = 50;
        d.text[FTXT_VALUE - 1] = c.value;
        PutField(d);
        // Must be set before the list box is created, because the tabs are put in while the items
        // are filled.
        fld_SetChr(FC_SPECIAL_FORMAT, (u8)c.special);
        ctl_CreateListBox(c.value.data(), (i16)c.value.size());
        HWND w = Control();
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(ClassOf(w), "LISTBOX") << c.what;
        // The control id is the field id plus 1000, so the first case expects 1041.
        EXPECT_EQ(GetDlgCtrlID(w), id + 1000) << c.what;
        DWORD style = StyleOf(w);
        EXPECT_TRUE(style & WS_VISIBLE) << c.what;
        EXPECT_TRUE(style & LBS_USETABSTOPS) << c.what;
        EXPECT_TRUE(style & LBS_NOTIFY) << c.what;
        EXPECT_EQ((style & LBS_SORT) == LBS_SORT, c.sorted) << c.what;
        EXPECT_EQ((style & LBS_MULTIPLESEL) != 0, c.multi) << c.what;
        // (The list shows and hides its horizontal bar itself: its extent tells.)
        EXPECT_EQ(SendMessageA(w, LB_GETHORIZONTALEXTENT, 0, 0) > 0, c.hscroll) << c.what;
        EXPECT_EQ(ListItems(w), c.expect) << c.what;
    }
}

// The 18 characters of the value make three items of six. The number given to ctl_SelectListItem
// decides how it selects: a positive one is a position counted from 1, -1 looks the text up, and 0
// clears the selection.
TEST_F(FieldControls, ListSelectionIsSetAndReadBack)
{
    ftk::Def d;
    d.id = 50;
    d.kind = 'l';
    d.usage = 'o';
    d.item_length = 6;
    d.height = 60;
    std::string value = "one   two   ab  cd";
    PutField(d);
    fld_SetChr(FC_SPECIAL_FORMAT, 't');
    ctl_CreateListBox(value.data(), (i16)value.size());
    HWND w = Control();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageA(w, LB_GETCOUNT, 0, 0), 3);

    // Position 2 is the control's index 1, although the text passed starts with the first item.
    ctl_SelectListItem(value.data(), 2);
    EXPECT_EQ(SendMessageA(w, LB_GETCURSEL, 0, 0), 1);
    char buffer[20];
    // The filler shows which bytes are written. With offset 2 and item length 6, only bytes 2 to 7
    // may change, and no closing zero may follow them.
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ctl_GetListSelection(buffer, 2, 0), 6);
    EXPECT_EQ(std::string(buffer, 10), "##two   ##");
    i16 last = -1;
    // Counted from 0 like the control's own index, unlike the position passed to
    // ctl_SelectListItem.
    ctl_GetLastListIndex(&last);
    EXPECT_EQ(last, 1);

    // The tab column reads back as two blanks.
    ctl_SelectListItem("ab  cd", -1);
    EXPECT_EQ(SendMessageA(w, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(ctl_GetListSelection(buffer, 0, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "ab  cd");

    ctl_SelectListItem(value.data(), 0);
    EXPECT_EQ(SendMessageA(w, LB_GETCURSEL, 0, 0), LB_ERR);
    // No selection, and an index past the items, read as an empty slot.
    EXPECT_EQ(ctl_GetListSelection(buffer, 0, 0), 0);
    EXPECT_EQ(std::string(buffer, 6), "      ");
    EXPECT_EQ(ctl_ReadListItem(99, buffer, 0, 0), 0);

    // Refilling replaces the items.
    ctl_FillListBox("new   ", 6);
    // Format 't' still holds on a refill: of the three blanks after "new", two become the tab and
    // one stays.
    EXPECT_EQ(ListItems(w), (Items{"new\t "}));
}

TEST_F(FieldControls, MultiSelectionListsSelectAndReadSeveralItems)
{
    ftk::Def d;
    d.id = 51;
    d.kind = 'l';
    d.usage = 'n';
    d.item_length = 3;
    d.height = 60;
    std::string value = "aaabbbcccddd";
    PutField(d);
    ctl_CreateListBox(value.data(), (i16)value.size());
    HWND w = Control();
    ASSERT_NE(w, nullptr);

    // The third slot is blank, so "bbb" after it is never reached and two items end up selected.
    ctl_SetSelectedItems("cccaaa   bbb", 12);  // up to the first blank item
    EXPECT_EQ(SendMessageA(w, LB_GETSELCOUNT, 0, 0), 2);
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    // Items come back in list order, not in the order they were asked for: "cccaaa" was set,
    // "aaaccc" is read.
    EXPECT_EQ(ctl_GetSelectedItems(buffer, 16, 0, 1), 6);
    EXPECT_EQ(std::string(buffer, 6), "aaaccc");
    // From the second selected item on, and only whole slots.
    EXPECT_EQ(ctl_GetSelectedItems(buffer, 5, 0, 2), 3);
    EXPECT_EQ(std::string(buffer, 3), "ccc");
    // Two bytes cannot hold a slot of three, so nothing is returned.
    EXPECT_EQ(ctl_GetSelectedItems(buffer, 2, 0, 1), 0);

    // A slot starting with byte 0 followed by one starting with byte 255 selects every item; the
    // reverse order below clears them all. The explicit length is needed because the zero byte
    // would otherwise end the string at once.
    std::string all = std::string("\x00xx", 3) + "\xFFxx";
    ctl_SetSelectedItems(all.data(), 6);
    EXPECT_EQ(SendMessageA(w, LB_GETSELCOUNT, 0, 0), 4);
    std::string none = "\xFFxx" + std::string("\x00xx", 3);
    ctl_SetSelectedItems(none.data(), 6);
    EXPECT_EQ(SendMessageA(w, LB_GETSELCOUNT, 0, 0), 0);
}

// The fourth argument of ctl_ReadListItem picks how an item is unwrapped: 5 for drives, 2 for
// directory entries, 0 for the text as it stands.
TEST_F(FieldControls, DirectoryItemsReadBackBare)
{
    ftk::Def d;
    d.id = 52;
    d.kind = 'l';
    d.usage = 'o';
    d.item_length = 12;
    d.height = 60;
    std::string value = "DRVLIST";
    PutField(d);
    ctl_CreateListBox(value.data(), (i16)value.size());
    HWND w = Control();
    ASSERT_NE(w, nullptr);
    Items drives = ListItems(w);
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].substr(0, 2), "[-");

    // Exactly one item length, with no room for a closing zero, so the checks below build strings
    // of a given length.
    char buffer[12];
    // A drive gives -1 instead of a length, yet the slot is filled: "[-c-]" becomes "C:" and ten
    // blanks.
    EXPECT_EQ(ctl_ReadListItem(0, buffer, 0, 5), -1);
    EXPECT_EQ(buffer[0], (char)toupper((u8)drives[0][2]));
    EXPECT_EQ(std::string(buffer + 1, 11), ":          ");

    // Directory lists: brackets go, the parent is two dots.
    SendMessageA(w, LB_RESETCONTENT, 0, 0);
    SendMessageA(w, LB_ADDSTRING, 0, (LPARAM) "[..]");
    SendMessageA(w, LB_ADDSTRING, 0, (LPARAM) "[sub]");
    EXPECT_EQ(ctl_ReadListItem(0, buffer, 0, 2), 2);
    EXPECT_EQ(std::string(buffer, 4), "..  ");
    EXPECT_EQ(ctl_ReadListItem(1, buffer, 0, 2), 3);
    EXPECT_EQ(std::string(buffer, 4), "sub ");
    // Other modes keep the brackets.
    EXPECT_EQ(ctl_ReadListItem(1, buffer, 0, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "[sub]");

    // The text is rewritten in place and grows from two characters to five, which with the closing
    // zero fills all six bytes.
    char drive[6] = "D:";
    ctl_FormatDriveItem(drive);
    EXPECT_STREQ(drive, "[-d-]");

    // The special lists created empty.
    for (const char* keyword : {"FILELIST", "DIRLIST", "TEXTLIST"}) {
        ftk::Def e = d;
        // Gives FILELIST id 53, DIRLIST 54 and TEXTLIST 55.
        e.id = (i16)(53 + (keyword[0] == 'D') + 2 * (keyword[0] == 'T'));
        PutField(e);
        ctl_CreateListBox(keyword, (i16)strlen(keyword));
        EXPECT_EQ(SendMessageA(Control(), LB_GETCOUNT, 0, 0), 0) << keyword;
    }
}

TEST_F(FieldControls, ItemsLongerThanTheirBufferAreCut)
{
    // An item length far above the item buffer: the items are cut, and a
    // value shorter than one item is one trimmed item.
    ftk::Def d;
    d.id = 60;
    d.kind = 'l';
    d.usage = 'o';
    d.item_length = 900;
    d.height = 40;
    // Two full slots of 900 characters: two items for the list box, but one for the combo box.
    std::string value(1800, 'x');
    PutField(d);
    ctl_CreateListBox(value.data(), (i16)value.size());
    HWND w = Control();
    ASSERT_NE(w, nullptr);
    Items items = ListItems(w);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].size(), (size_t)CTL_ITEM_MAX);
    std::vector<char> slot(900, '#');
    EXPECT_EQ(ctl_ReadListItem(0, slot.data(), 0, 0), CTL_ITEM_MAX);
    // The rest of the slot after the cut text is filled with blanks up to the item length, so no
    // '#' is left.
    EXPECT_EQ(slot[899], ' ');

    ftk::Def c = d;
    c.id = 61;
    c.kind = 'o';
    PutField(c);
    ctl_CreateComboBox(value.data(), (i32)value.size());
    items = ComboItems(Control());
    ASSERT_EQ(items.size(), 1u);  // the first slot is not an item
    EXPECT_EQ(items[0].size(), (size_t)CTL_ITEM_MAX);
    ctl_SetComboValue(value.data(), (i32)value.size());  // cut, not overrun
}

// Data type 0, 1 or 2 picks drop-down, list or simple, and state 'p' turns type 0 into a list.
// Usage 'o' sorts here, whereas in a list box it keeps the order of the value.
TEST_F(FieldControls, ComboBoxesByKind)
{
    struct Case {
        const char* what;
        u8 data_type;
        char state;
        char usage;
        DWORD type;
        bool sorted;
    } cases[] = {
        {"drop-down combo", 0, ' ', 0, CBS_DROPDOWN, false},
        {"drop-down list", 1, ' ', 0, CBS_DROPDOWNLIST, false},
        {"protected drop-down combo is a list", 0, 'p', 0, CBS_DROPDOWNLIST, false},
        {"simple combo, sorted", 2, ' ', 'o', CBS_SIMPLE, true},
    };
    i16 id = 70;
    for (const Case& c : cases) {
        ftk::Def d;
        d.id = ++id;
        d.kind = 'o';
        d.data_type = c.data_type;
        d.state = c.state;
        d.usage = c.usage;
        d.item_length = 4;
        d.height = 60;
        std::string value = "xxxxpeararumfig";
        PutField(d);
        ctl_CreateComboBox(value.data(), (i32)value.size());
        HWND w = Control();
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(ClassOf(w), "COMBOBOX") << c.what;
        DWORD style = StyleOf(w);
        // The combo type is a number in the two low bits, not a set of flags: CBS_DROPDOWNLIST is
        // 3 and contains the bits of the other two, so the whole value is compared.
        EXPECT_EQ(style & 3, c.type) << c.what;
        EXPECT_TRUE(style & WS_VISIBLE) << c.what;
        EXPECT_EQ((style & CBS_SORT) != 0, c.sorted) << c.what;
        // The id base depends on the Windows major version: field 71 becomes 6071 from version 4
        // on, else 1071.
        i32 expect_id = id + (win_GetMajorVersion() >= 4 ? 6000 : 1000);
        EXPECT_EQ(GetDlgCtrlID(w), expect_id) << c.what;
        // Three items: the first slot is skipped.
        Items expect = c.sorted ? Items{"arum", "fig ", "pear"} : Items{"pear", "arum", "fig "};
        EXPECT_EQ(ComboItems(w), expect) << c.what;
    }
}

// The value's first slot "----" is skipped, which leaves "pear" at index 0 and "plum" at index 1.
TEST_F(FieldControls, ComboValuesSelectOrReplace)
{
    ftk::Def d;
    d.id = 80;
    d.kind = 'o';
    d.data_type = 1;
    d.item_length = 4;
    d.height = 60;
    std::string value = "----pearplum";
    PutField(d);
    ctl_CreateComboBox(value.data(), (i32)value.size());
    HWND w = Control();
    ASSERT_NE(w, nullptr);

    ctl_SetComboValue("plum", 4);
    EXPECT_EQ(SendMessageA(w, CB_GETCURSEL, 0, 0), 1);
    // A text that is not in the list clears the selection and leaves both items in place.
    ctl_SetComboValue("kiwi", 4);
    EXPECT_EQ(SendMessageA(w, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(w, CB_GETCOUNT, 0, 0), 2);

    // With behaviour flag 8 the list becomes the value alone, selected.
    fld_SetChr(FC_BEHAVIOUR_FLAGS, FBF_RETURN_ON_DROPDOWN);
    ctl_SetComboValue("kiwi", 4);
    EXPECT_EQ(ComboItems(w), (Items{"kiwi"}));
    EXPECT_EQ(SendMessageA(w, CB_GETCURSEL, 0, 0), 0);

    // Filling replaces what the list holds, so "kiwi" goes and the first slot is skipped again.
    ctl_FillComboBox(value.data(), (i32)value.size());
    EXPECT_EQ(ComboItems(w), (Items{"pear", "plum"}));

    // A drop-down combo with an edit takes the text into its edit.
    ftk::Def e = d;
    e.id = 81;
    e.data_type = 0;
    PutField(e);
    ctl_CreateComboBox(value.data(), (i32)value.size());
    ctl_SetComboValue("fig ", 4);
    // The blank that pads the value to the item length does not reach the edit.
    EXPECT_EQ(TextOf(Control()), "fig");
}
