// Push buttons, check boxes and radio buttons on a real panel window:
// class, style, control id and caption of the created controls, mnemonic
// conversion, the default-button mark and the check state that only the
// engine sets.
#include "runtime/windows/ctlbutton.h"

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
#include "runtime/windows/ctlcombo.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/window_testkit.h"
#include "runtime/windows/wndproc.h"

namespace {

// The real panel window every test here works on.
using FieldControls = wtk::FieldControls;

std::string Convert(const std::string& s, i16 mode)
{
    std::vector<char> out(s.size() * 2 + 1, 0);
    i16 n = ctl_ConvertMnemonics((i16)s.size(), s.data(), out.data(), mode);
    return std::string(out.data(), n);
}

}  // namespace

TEST(ButtonCaptions, MnemonicsAndBlanks)
{
    struct Case {
        const char* source;
        i16 mode;
        const char* expect;
    } cases[] = {
        {"~Save", 1, "&Save"},
        {"~Save", 0, "Save"},
        {"A & B", 1, "A && B"},
        {"&", 1, "&&"},
        {"R&D", 1, "R&D"},       // not alone: a mnemonic mark already
        {"A & B", 0, "A & B"},
        {"", 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.source, c.mode), c.expect) << c.source << " mode " << c.mode;

    char buffer[CTL_CAPTION_MAX + 2];
    EXPECT_STREQ(ctl_PrepareCaption(" ~Ok ", buffer, 5), "&Ok");
    EXPECT_STREQ(ctl_PrepareCaption(" Ok", buffer, 3), "Ok");
    EXPECT_STREQ(ctl_PrepareCaption("Ok ", buffer, 3), "Ok ");  // only a caption with a leading blank loses the last
    // A caption far above the buffer is cut, never overrun.
    std::string huge(4000, '&');
    char* cut = ctl_PrepareCaption(huge.c_str(), buffer, (i16)huge.size());
    EXPECT_LE(strlen(cut), (size_t)CTL_CAPTION_MAX);
}

TEST_F(FieldControls, ButtonsAreCreatedWithTheirClassStyleIdAndCaption)
{
    struct Case {
        const char* what;
        char kind;
        i16 id;
        char state;
        u8 control;
        std::string caption;
        DWORD type;              // BS_* in the low four bits
        bool visible;
        bool multiline;
        i32 expect_id;
        const char* expect_text;
    } cases[] = {
        {"push button", 'p', 7, ' ', 0, "~Save", BS_PUSHBUTTON, true, false, 1007, "&Save"},
        {"hidden push button", 'p', 8, 'h', 0, "Go", BS_PUSHBUTTON, false, false, 1008, "Go"},
        {"multi-line push button", 'p', 9, ' ', FCF_MULTILINE_BUTTON, " Two lines ", BS_PUSHBUTTON, true, true, 1009,
         "Two lines"},
        // Check boxes and radio buttons take the colour base on Windows 4 and later.
        {"check box", 'c', 10, ' ', 0, "~Print  ", BS_CHECKBOX, true, false, 0, "&Print"},
        {"radio button", 'r', 4321, ' ', 0, "One & two", BS_RADIOBUTTON, true, false, 0, "One && two"},
    };
    for (const Case& c : cases) {
        ftk::Def d;
        d.id = c.id;
        d.kind = c.kind;
        d.state = c.state;
        d.control = c.control;
        d.row = 2;
        d.column = 3;
        d.width = 120;
        d.text[FTXT_CAPTION - 1] = c.caption;
        PutField(d);
        if (c.kind == 'p')
            ctl_CreatePushButton(c.caption.data(), (i16)c.caption.size());
        else
            ctl_CreateCheckRadio(c.caption.data());
        HWND w = Control();
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(GetParent(w), Panel()) << c.what;
        EXPECT_EQ(ClassOf(w), "BUTTON") << c.what;
        DWORD style = StyleOf(w);
        EXPECT_EQ(style & 0x0F, c.type) << c.what;
        EXPECT_TRUE(style & WS_CHILD) << c.what;
        EXPECT_EQ((style & WS_VISIBLE) != 0, c.visible) << c.what;
        EXPECT_EQ((style & BS_MULTILINE) != 0, c.multiline) << c.what;
        i32 expect_id = c.expect_id != 0 ? c.expect_id
                                         : c.id + (win_GetMajorVersion() >= 4 ? 6000 : 1000);
        EXPECT_EQ(GetDlgCtrlID(w), expect_id) << c.what;
        EXPECT_EQ(ctl_FieldIdOf(GetDlgCtrlID(w)), c.id) << c.what;
        EXPECT_EQ(TextOf(w), c.expect_text) << c.what;
        EXPECT_EQ(ctl_CurrentControl(), w) << c.what;
        // Placed on the field's cells: row 2, column 3 of the panel.
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, Panel(), (POINT*)&r, 2);
        EXPECT_EQ(r.left, g_units.cols(3)) << c.what;
        EXPECT_EQ(r.top, g_units.rows(2)) << c.what;
        EXPECT_EQ(r.right - r.left, g_units.tenth_cols(120)) << c.what;
    }
}

TEST_F(FieldControls, CheckStatesAreTheEnginesAlone)
{
    // Neither kind is automatic: a click notifies but does not change the
    // state; the converse sets it.
    for (char kind : {'c', 'r'}) {
        ftk::Def d;
        d.id = kind == 'c' ? 11 : 12;
        d.kind = kind;
        d.text[FTXT_CAPTION - 1] = "Box";
        PutField(d);
        ctl_CreateCheckRadio("Box");
        HWND w = Control();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(SendMessageA(w, BM_GETCHECK, 0, 0), BST_UNCHECKED) << kind;
        SendMessageA(w, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessageA(w, BM_GETCHECK, 0, 0), BST_UNCHECKED) << kind;
        SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_EQ(SendMessageA(w, BM_GETCHECK, 0, 0), BST_CHECKED) << kind;
    }
}

TEST_F(FieldControls, ButtonTextAndDefaultMark)
{
    ftk::Def d;
    d.id = 20;
    d.kind = 'p';
    PutField(d);
    ctl_CreatePushButton("Old", 3);
    HWND w = Control();
    ASSERT_NE(w, nullptr);

    ctl_SetButtonText(" ~New ", 6);
    EXPECT_EQ(TextOf(w), "&New");
    // A length past a short text's end is the caller's to keep; a negative one counts as none.
    ctl_SetButtonText("x", -5);
    EXPECT_EQ(TextOf(w), "");

    ctl_SetDefaultButton(1);
    EXPECT_EQ(StyleOf(w) & 0x0F, (DWORD)BS_DEFPUSHBUTTON);
    ctl_SetDefaultButton(1);
    EXPECT_EQ(StyleOf(w) & 0x0F, (DWORD)BS_DEFPUSHBUTTON);

    // After a conversation ended by time-out the mark stays.
    wr_i16(&converse[12], -1);
    ctl_SetDefaultButton(0);
    EXPECT_EQ(StyleOf(w) & 0x0F, (DWORD)BS_DEFPUSHBUTTON);
    wr_i16(&converse[12], 0);
    ctl_SetDefaultButton(0);
    EXPECT_EQ(StyleOf(w) & 0x0F, (DWORD)BS_PUSHBUTTON);

    // Check boxes get their caption trimmed and converted.
    ftk::Def c;
    c.id = 21;
    c.kind = 'c';
    c.text[FTXT_CAPTION - 1] = "Box";
    PutField(c);
    ctl_CreateCheckRadio("Box");
    ctl_SetButtonText("~Other   ", 9);
    EXPECT_EQ(TextOf(Control()), "&Other");
}

TEST_F(FieldControls, FieldsWithHintsAreSubclassedAndKeepWorking)
{
    struct Case {
        char kind;
        WNDPROC expect;
    } cases[] = {
        {'p', ctl_ButtonProc},
        {'c', ctl_ButtonProc},
        {'l', ctl_ListProc},
        {'o', ctl_ComboProc},
    };
    i16 id = 90;
    for (const Case& c : cases) {
        for (u8 flags : {(u8)0, (u8)FCF_MESSAGE_AS_HINT}) {
            ftk::Def d;
            d.id = ++id;
            d.kind = c.kind;
            d.control = flags;
            d.item_length = 3;
            d.height = 40;
            d.text[FTXT_CAPTION - 1] = "Cap";
            PutField(d);
            std::string value = "---abcdef";
            ctl_CreateFieldControl(c.kind == 'p' || c.kind == 'c' ? "Cap" : value.data(), c.kind == 'p' || c.kind == 'c' ? 3 : (i32)value.size());
            HWND w = Control();
            ASSERT_NE(w, nullptr) << c.kind;
            WNDPROC proc = (WNDPROC)GetWindowLongA(w, GWL_WNDPROC);
            EXPECT_EQ(proc == c.expect, flags != 0) << c.kind << " flags " << (int)flags;
            // Messages still reach the control through the saved procedure.
            if (c.kind == 'l') EXPECT_EQ(SendMessageA(w, LB_GETCOUNT, 0, 0), 3) << c.kind;
            else if (c.kind == 'o') EXPECT_EQ(SendMessageA(w, CB_GETCOUNT, 0, 0), 2) << c.kind;
            else EXPECT_EQ(TextOf(w), "Cap") << c.kind;
        }
    }
}
