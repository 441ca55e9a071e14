// Key translation over one panel that carries every list the translation
// reads: translation pairs, a default push button, an exit-key list with a
// negated entry and unset slots, mnemonics of push buttons and of entry
// fields, the 25-position key table, help keys and the input-dropping key.
// Each case sets the current field and the few panel, conversation and
// event-slot values it needs; the panel is put back between cases.
#include "runtime/fields/keytrans.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/units.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/mouse.h"

using namespace ftk;

// The tables below name only the members a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

enum : i16 {
    F_ENTRY = 1,     // entry field: mnemonic 'N', field help key F5, value "~Name"
    F_DEFAULT = 2,   // the default push button, key code Ctrl+F2 (an exit key)
    F_CANCEL = 3,    // push button answering to Esc, mnemonic 'C'
    F_GREYED = 4,    // greyed push button, mnemonic 'S', key code Ctrl+F3
    F_CHECK = 5,     // check box, mnemonic 'K'
    F_SELECT = 6,    // entry field that returns when selected, value "~Quit"
};

enum : i16 {
    K_F1 = 315, K_F2 = 316, K_F3 = 317, K_F4 = 318, K_F5 = 319, K_F6 = 320, K_F7 = 321, K_F8 = 322,
    K_LEFT = 331, K_UP = 328, K_TAB = 9, K_INS = 338, K_PGDN = 337,
    K_CTRL_HOME = 375, K_CTRL_END = 373,
    K_DEFAULT_CODE = 351, K_GREYED_CODE = 352,
};

// The exit-key list: F3, Esc negated, the two button codes, unset slots.
const std::vector<i16> kExitKeys = {K_F3, -27, K_DEFAULT_CODE, K_GREYED_CODE, 0, 0};

using ctk::SetHeaderText;

void SetGeometry(size_t offset, i16 value) { wr_i16(pnl_CurGeometry() + offset, value); }

i16 AltKey(char letter) { return key_TranslateAltKey((WPARAM)letter, 0); }

class KeyTranslation : public FieldPanel {
protected:
    // A converse block with a key area and a names area.
    std::vector<u8> block = std::vector<u8>(12 + 40 + 122, 0);
    std::vector<u8> saved;
    u8 flags28 = 0;

    void SetUp() override
    {
        FieldPanel::SetUp();
        evt_ResetSlots();
        mou_Reset();
        ASSERT_EQ(ptk::OpenWindow("KEYWIN"), 0);
        LoadEmpty("KEYS");
        struct Field {
            i16 id, row;
            char kind, state, mnemonic, control;
            i16 key;
            u8 data_type;
            std::string value;
        } fields[] = {
            {F_ENTRY, 1, ' ', ' ', 'N', ' ', K_F5, 0, "~Name"},
            {F_DEFAULT, 3, 'p', ' ', 'D', ' ', K_DEFAULT_CODE, 1, "OK"},
            {F_CANCEL, 5, 'p', ' ', 'C', ' ', 27, 0, "Cancel"},
            {F_GREYED, 7, 'p', 'g', 'S', ' ', K_GREYED_CODE, 0, "Save"},
            {F_CHECK, 9, 'c', ' ', 'K', ' ', 0, 0, ""},
            {F_SELECT, 11, ' ', ' ', 0, 's', 0, 0, "~Quit"},
        };
        for (const Field& f : fields) {
            Def d;
            d.id = f.id;
            d.row = f.row;
            d.tab = f.id;
            d.kind = f.kind;
            d.state = f.state;
            d.data_type = f.data_type;
            d.text[FTXT_VALUE - 1] = f.value;
            ASSERT_EQ(Put(d), 0);
            ASSERT_EQ(fld_SelectById(f.id), 0);
            fld_SetChr(FC_MNEMONIC, (u8)f.mnemonic);
            fld_SetChr(FC_PROGRAM_CONTROL, (u8)f.control);
            fld_SetNum(FN_HELP_KEY, f.key);
            fld_SetChr(FC_DATA_TYPE, f.data_type);
        }
        SetHeaderText(3, {K_LEFT, 333, K_UP, 336, K_TAB, 271, 0, 0, 339, 8, 0, K_INS, 327, 335, 329, K_PGDN, 371, 372,
                          0, 0, 0, 0, 0, K_CTRL_HOME, K_CTRL_END});
        SetHeaderText(4, kExitKeys);
        SetHeaderText(5, {K_TAB, K_TAB, 3, 'B', 3, K_F1, K_TAB, K_F2, 0, 0});
        SetGeometry(offsetof(PanelHeaderGeometry, default_button_id), F_DEFAULT);
        SetGeometry(offsetof(PanelHeaderGeometry, help_key), K_F4);
        SetGeometry(offsetof(PanelHeaderGeometry, override_key), K_F6);

        wr_i16(&block[2], 10);
        wr_i16(&block[4], 40);
        wr_i16(&block[6], 122);
        ASSERT_EQ(api_SetConverseBlock(block.data()), 0);

        // The window's menu: F7, F8 and the exit key F3 are accelerators; F8's
        // item is of kind 'o'.
        struct Item {
            i16 id, key;
            char kind;
        } items[] = {{21, K_F7, ' '}, {22, K_F8, 'o'}, {23, K_F3, ' '}};
        const i16 item_size = 22, count = 3;
        std::vector<u8> menu(40 + count * item_size, 0);
        const i16 table[9] = {18, 2, 18, (i16)(count * item_size), 6, 2, 14, 4, 10};
        for (int k = 0; k < 9; ++k) wr_i16(&menu[2 + 2 * k], table[k]);
        wr_i16(&menu[20], count);
        memcpy(&menu[22], "KEYMENU ", 8);
        for (int i = 0; i < count; ++i) {
            u8* item = &menu[40 + i * item_size];
            wr_i16(item, items[i].id);
            wr_i16(item + 4, items[i].key);
            item[6] = (u8)items[i].kind;
            item[7] = ' ';
            memset(item + 8, ' ', 14);
        }
        ASSERT_EQ(api_Call(17, menu.data()), 0);
        ASSERT_NE(pnl_Current(), nullptr);
        flags28 = wl_CurOptions()[WO_FLAGS28] & (u8)~(WO28_MENU_ACCELERATORS | WO28_GREYED_BUTTON);

        u8* object = pnl_Current();
        saved.assign(object, object + rd_i32(object));
    }

    void TearDown() override
    {
        u8 none[4] = {0, 0, 2, 0};
        api_SetConverseBlock(none);
        evt_ResetSlots();
        mou_Reset();
        FieldPanel::TearDown();
    }

    // Puts the panel and the conversation back as SetUp left them.
    void Reset()
    {
        SetHeaderText(4, kExitKeys);  // a case may have changed the list's length
        u8* object = pnl_Current();
        ASSERT_EQ((size_t)rd_i32(object), saved.size());
        memcpy(object, saved.data(), saved.size());
        wl_CurOptions()[WO_FLAGS28] = flags28;
        mou_PixelToCell(0, 0);  // the last click at the panel's corner, on no field
        std::fill(block.begin() + 12, block.end(), 0);
        evt_ResetSlots();
    }

public:
    u8* Attributes() { return pnl_CurAttributes(); }
    ConverseKeyArea* KeyArea() { return reinterpret_cast<ConverseKeyArea*>(&block[12]); }
    ConverseNames* Names() { return reinterpret_cast<ConverseNames*>(&block[12 + 40]); }
};

constexpr i16 ANY = -32768;

struct Case {
    const char* what;
    i16 key;
    i16 action;
    i16 key_after;
    i16 current = F_ENTRY;  // 0: cursor mode, no current field
    std::function<void(KeyTranslation&)> setup = nullptr;
    i16 clicked_after = ANY;
    i16 event_value_after = ANY;
};

}  // namespace

TEST_F(KeyTranslation, TranslatesKeysAndEventsIntoActions)
{
    auto attribute = [](size_t offset, u8 value) {
        return [=](KeyTranslation& t) { t.Attributes()[offset] = value; };
    };
    // The last click inside cell (row, column) of the window.
    auto click_at = [](i16 row, i16 column) {
        return [=](KeyTranslation&) {
            mou_PixelToCell((i16)(unit_ColsToPixels(column) + 1), (i16)(unit_RowsToPixels(row) + 1));
        };
    };
    auto clicked = [](i16 id) { return [=](KeyTranslation&) { evt_SetClickedField(id); }; };
    const Case cases[] = {
        // Translation pairs.
        {"a pair of the key with itself makes Tab literal: no key table", K_TAB, 0, K_TAB},
        {"a printable key is never replaced by a control value", 'B', 0, 'B'},
        {"F1 replaced by 3", K_F1, 0, 3},
        {"F2 replaced by Tab, which the key table then moves on", K_F2, 0x205, K_TAB},
        {"pairs are off on a panel of colour 4", K_F2, 0, K_F2, F_ENTRY,
         attribute(offsetof(PanelHeaderAttributes, panel_colour), 4)},
        // The default push button.
        {"Enter becomes the default button's key, an exit key", 13, 0x400, K_DEFAULT_CODE},
        {"Enter on the default button itself", 13, 0x400, K_DEFAULT_CODE, F_DEFAULT},
        {"Enter on another push button stays Enter", 13, 0, 13, F_CANCEL},
        {"no default button on a panel of colour 4", 13, 0, 13, F_ENTRY,
         attribute(offsetof(PanelHeaderAttributes, panel_colour), 4)},
        {"a double click is Enter, after the default button's turn", -12, 0, 13},
        {"a double click ends when the panel says so", -12, 0x400, -12, F_ENTRY,
         attribute(offsetof(PanelHeaderAttributes, flags30), PA30_DOUBLE_CLICK_NOT_ENTER)},
        // The key table, field and cursor mode.
        {"Left", K_LEFT, 0x101, K_LEFT},
        {"Up leaves the field in field mode", K_UP, 0x203, K_UP},
        {"Up moves the cursor in cursor mode", K_UP, 0x103, K_UP, 0},
        {"Shift+Tab", 271, 0x206, 271, F_CHECK},
        {"Ins", K_INS, 0x10c, K_INS},
        {"PgDn scrolls", K_PGDN, 0x1010, K_PGDN},
        {"position 24", K_CTRL_HOME, 0x218, K_CTRL_HOME},
        {"position 25", K_CTRL_END, 0x219, K_CTRL_END},
        {"event -17 is the end-of-text position", -17, 0x10e, -17},
        // Exit keys and the key 0 that matches no unset slot.
        {"F3 is an exit key", K_F3, 0x400, K_F3},
        {"Esc listed as -27 ends and drops the input", 27, 0xc00, 27},
        {"key 0 matches no unset slot of any list", 0, 0, 0, F_SELECT},
        {"every key ends: 513 first on a name with a blank fifth character", 'x', 0x400, 'x', F_ENTRY,
         [](KeyTranslation& t) {
             SetHeaderText(4, {513});
             memcpy(t.Attributes() + offsetof(PanelHeaderAttributes, panel_name), "KEYS    ", 8);
         }},
        {"513 on a name without the blank is only a key code", 'x', 0, 'x', F_ENTRY,
         [](KeyTranslation& t) {
             SetHeaderText(4, {513});
             memcpy(t.Attributes() + offsetof(PanelHeaderAttributes, panel_name), "KEYSPANL", 8);
         }},
        {"every key ends with the all-keys flag", 'x', 0x400, 'x', F_ENTRY,
         attribute(offsetof(PanelHeaderAttributes, flags71), PA71_ALL_KEYS_CONTROL)},
        // Mnemonics.
        {"Alt+C presses Cancel: Esc, replaced", AltKey('C'), 0xc72, 27, F_ENTRY, nullptr, ANY, F_CANCEL},
        {"Alt+S on a greyed button is ignored", AltKey('S'), 0, K_GREYED_CODE},
        {"Alt+N is no entry-field mnemonic without the panel flag", AltKey('N'), 0, AltKey('N'), F_SELECT},
        {"Alt+N clicks the entry field", AltKey('N'), 0x265, -10, F_SELECT,
         attribute(offsetof(PanelHeaderAttributes, flags68), PA68_STATIC_MNEMONICS), F_ENTRY},
        {"Alt+K clicks the check box", AltKey('K'), 0x265, -10, F_ENTRY,
         attribute(offsetof(PanelHeaderAttributes, flags68), PA68_STATIC_MNEMONICS), F_CHECK},
        // Letter selection.
        {"a letter after '~' in a value selects its field", 'q', 0x265, -10, F_ENTRY,
         attribute(offsetof(PanelHeaderAttributes, flags66), PA66_OLD_MNEMONICS), F_SELECT},
        {"a letter that is a field's mnemonic", 'n', 0x265, -10, F_SELECT,
         attribute(offsetof(PanelHeaderAttributes, flags66), PA66_OLD_MNEMONICS), F_ENTRY},
        // A closed window.
        {"closing gives Esc when a push button answers to it", -5, 0xc00, 27},
        {"closing without such a button drops the input", -5, 0xc00, -5, F_ENTRY,
         [](KeyTranslation&) {
             fld_SelectById(F_CANCEL);
             fld_SetNum(FN_HELP_KEY, 0);
         }},
        // Events.
        {"time-out", -1, 0xc00, -1},
        {"custom-control notification", -16, 0x473, -16},
        {"right click", -11, 0x471, -11},
        {"window resized", -9, 0x46a, -9},
        {"event -7", -7, 0x46e, -7},
        {"menu command", -6, 0x46c, -6},
        {"window switched", -3, 0x46b, -3},
        {"selection click outside, clicks do not end", -14, 0, -14},
        {"selection click outside, clicks end", -14, 0x400, -14, F_ENTRY,
         [](KeyTranslation& t) { t.Names()->click_letter = 'y'; }},
        {"click outside the fields", -10, 0x166, -10},
        {"click outside the fields, clicks end", -10, 0x566, -10, F_ENTRY,
         [](KeyTranslation& t) { t.Names()->click_letter = 'o'; }},
        {"a click on the current check box toggles it", -10, 0x167, -2, F_CHECK, click_at(9, 2)},
        {"a click on the current return-if-selected field ends", -10, 0x566, -2, F_SELECT, click_at(11, 2)},
        {"a click on the panel beside the current check box", -10, 0x166, -10, F_CHECK, click_at(9, 30)},
        {"click on another field", -10, 0x265, -10, F_ENTRY, clicked(F_CHECK), F_CHECK},
        {"click that drops the input", -10, 0xa65, -10, F_ENTRY, clicked(-F_CHECK), F_CHECK},
        {"scroll click on another field", -18, 0x265, -18, F_ENTRY, clicked(F_CHECK), F_CHECK},
        {"a skipped button's key: replaced, and an exit key", -8, 0x472, K_F3, F_ENTRY,
         [](KeyTranslation&) { evt_SetEventValue(K_F3); }},
        {"toggle", -2, 0x167, -2},
        {"space toggles a check box", ' ', 0x167, -2, F_CHECK},
        {"space typed into a return-if-selected entry field", ' ', 0, ' ', F_SELECT},
        {"space on a protected return-if-selected field selects it", ' ', 0x400, -2, F_SELECT,
         [](KeyTranslation&) { fld_SetChr(FC_INPUT_STATE, 'p'); }},
        // The wait letter '1'.
        {"wait letter 1: Ins toggles and does not end", K_INS, 0x10c, K_INS, F_ENTRY,
         [](KeyTranslation& t) { t.Names()->wait_mode = '1'; }},
        {"wait letter 1: any other key ends", K_LEFT, 0x501, K_LEFT, F_ENTRY,
         [](KeyTranslation& t) { t.Names()->wait_mode = '1'; }},
        // Menu accelerators, looked for only while the window says it has any.
        {"F7 without the window's accelerator flag", K_F7, 0, K_F7},
        {"F7 is a menu accelerator", K_F7, 0x46c, -6, F_ENTRY,
         [](KeyTranslation&) { wl_CurOptions()[WO_FLAGS28] |= WO28_MENU_ACCELERATORS; }, ANY, 21},
        {"F8's item of kind 'o' drops the input", K_F8, 0xc6c, -6, F_ENTRY,
         [](KeyTranslation&) { wl_CurOptions()[WO_FLAGS28] |= WO28_MENU_ACCELERATORS; }, ANY, 22},
        {"an exit key is not taken as an accelerator", K_F3, 0x400, K_F3, F_ENTRY,
         [](KeyTranslation&) { wl_CurOptions()[WO_FLAGS28] |= WO28_MENU_ACCELERATORS; }},
        // Dropping key and help keys.
        {"the dropping key", K_F6, 0x800, K_F6},
        {"the field's help key", K_F5, 0xc70, K_F5},
        {"the panel help key", K_F4, 0xc6f, K_F4},
        {"a push button asks the field of the event", K_F5, 0xc70, K_F5, F_CANCEL,
         [](KeyTranslation& t) { t.KeyArea()->event_field = F_ENTRY; }},
        {"the field's help key is no help key in cursor mode", K_F5, 0, K_F5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // The current field is selected around the setup, which may select
        // another one to change it.
        fld_ClearCurrent();
        if (c.current != 0) {
            ASSERT_EQ(fld_SelectById(c.current), 0);
        }
        if (c.setup) c.setup(*this);
        fld_ClearCurrent();
        if (c.current != 0) {
            ASSERT_EQ(fld_SelectById(c.current), 0);
        }
        i16 key = c.key;
        EXPECT_EQ(cnv_TranslateKey(&key), c.action);
        EXPECT_EQ(key, c.key_after);
        EXPECT_EQ(fld_CurId(), c.current) << "the current field stays";
        if (c.clicked_after != ANY) {
            EXPECT_EQ(evt_ClickedField(), c.clicked_after);
        }
        if (c.event_value_after != ANY) {
            EXPECT_EQ(evt_EventValue(), c.event_value_after);
        }
    }
}

TEST_F(KeyTranslation, ExitKeyListsAndTheirMnemonicTests)
{
    struct ExitCase {
        const char* what;
        std::vector<i16> list;
        i16 key;
        i16 exit;
        i16 no_exit_keys;
    } cases[] = {
        {"listed", {K_F3, 0}, K_F3, 0x400, 0},
        {"negated", {-K_F3}, K_F3, 0xc00, 0},
        {"not listed", {K_F3}, K_F4, 0, 0},
        {"key 0 against unset slots", {K_F3, 0, 0}, 0, 0, 0},
        {"a first entry of 0 means none", {0, K_F3}, K_F3, 0, 1},
        {"an empty list means none", {}, K_F3, 0, 1},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        SetHeaderText(4, c.list);
        EXPECT_EQ(cnv_CheckExitKey(c.key, 0), c.exit);
        EXPECT_EQ(cnv_HasNoExitKeys(), c.no_exit_keys);
    }

    // With a greyed push button painted in the window, an exit key that only
    // greyed buttons carry is no exit key; mode 1 does not ask.
    Reset();
    wl_CurOptions()[WO_FLAGS28] |= WO28_GREYED_BUTTON;
    EXPECT_EQ(cnv_CheckExitKey(K_GREYED_CODE, 0), 0);
    EXPECT_EQ(cnv_CheckExitKey(K_GREYED_CODE, 1), 0x400);
    EXPECT_EQ(cnv_CheckExitKey(K_DEFAULT_CODE, 0), 0x400) << "an enabled button carries it";
    wl_CurOptions()[WO_FLAGS28] &= (u8)~WO28_GREYED_BUTTON;
    EXPECT_EQ(cnv_CheckExitKey(K_GREYED_CODE, 0), 0x400);

    // Negated keys ask whether only greyed push buttons carry the key.
    i16 greyed = (i16)-K_GREYED_CODE, enabled = (i16)-K_DEFAULT_CODE, nobody = (i16)-K_F4;
    EXPECT_EQ(cnv_HandleMnemonicKey(&greyed), 1);
    EXPECT_EQ(cnv_HandleMnemonicKey(&enabled), 0);
    EXPECT_EQ(cnv_HandleMnemonicKey(&nobody), 0);
    i16 zero = 0;
    EXPECT_EQ(cnv_HandleMnemonicKey(&zero), 0);
}
