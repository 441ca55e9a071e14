// Key translation during a conversation.
//
// Every key or event of a conversation passes through cnv_TranslateKey. The
// panel decides most of the translation through three lists among its header
// texts, each an array of i16 key codes:
//
//   text 3  the key table: positions 1 to 25, each a key code (0 none); a
//           position names an editing, moving or scrolling command;
//   text 4  the exit-key list: keys that end the conversation; -k makes k an
//           exit key that also drops the typed input;
//   text 5  the key translation pairs (replacement, key).
//
// Unset slots of these lists hold 0, so key 0 is never matched against
// them: a 0 that reached the translation would otherwise be taken for the
// first unset slot of every list.
#include "runtime/fields/keytrans.h"

#include <cstddef>

#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/hittest.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/menu.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/mouse.h"

enum {
    KT_TEXT_KEY_TABLE = 3,
    KT_TEXT_EXIT_KEYS = 4,
    KT_TEXT_PAIRS = 5,

    KT_EVERY_KEY = 513,      // first exit-key entry: every key ends
    KT_KEY_TABLE_SIZE = 25,

    KT_ALT_LETTER_FIRST = 272,
    KT_ALT_LETTER_LAST = 306,
    KT_ALT_DIGIT_FIRST = 376,
    KT_ALT_DIGIT_LAST = 385,

    KT_KA_EVENT_FIELD = 10,  // ConverseKeyArea event_field
    KT_NAMES_CLICK = 100,    // ConverseNames click letter
    KT_NAMES_WAIT = 102,     // ConverseNames wait letter

    KT_NO_COLOUR_PANEL = 4,  // panel colour that switches pairs and the default button off
};

// Keys and events the translation acts on by value.
enum : i16 {
    KT_ENTER = 13,
    KT_ESC = 27,
    KT_SPACE = 32,
    KT_EVT_TIMEOUT = -1,
    KT_EVT_TOGGLE = -2,
    KT_EVT_SWITCH = -3,
    KT_EVT_CLOSE = -5,
    KT_EVT_MENU = -6,
    KT_EVT_REDISPLAY = -7,
    KT_EVT_BUTTON_KEY = -8,
    KT_EVT_RESIZED = -9,
    KT_EVT_CLICK = -10,
    KT_EVT_RIGHT_CLICK = -11,
    KT_EVT_DOUBLE_CLICK = -12,
    KT_EVT_RIGHT_DOUBLE = -13,
    KT_EVT_SELECT_OUTSIDE = -14,
    KT_EVT_NOTIFY = -16,
    KT_EVT_END_OF_TEXT = -17,
    KT_EVT_SCROLL_CLICK = -18,
    KT_EVT_FIND = -20,
    KT_EVT_22 = -22,
    KT_EVT_SESSION_CLOSE = -23,
    KT_EVT_TRAY = -30,
    KT_EVT_TRAY_2 = -32,
};

// Actions the translation answers as a whole.
enum : i16 {
    KT_ACT_NOTIFY = 0x473,        // end, 's'
    KT_ACT_RIGHT_CLICK = 0x471,   // end, 0x71
    KT_ACT_OUTSIDE = 0x166,       // editing command 'f'
    KT_ACT_CLICK = 0x265,         // leave, 'e'
    KT_ACT_CLICK_DROP = 0xa65,    // leave, drop, 'e'
    KT_ACT_RESIZED = 0x46a,       // end, 'j'
    KT_ACT_REDISPLAY = 0x46e,     // end, 'n'
    KT_ACT_MENU = 0x46c,          // end, 'l'
    KT_ACT_SWITCH = 0x46b,        // end, 'k'
    KT_ACT_TOGGLE = 0x167,        // editing command 'g'
    KT_ACT_FIELD_HELP = 0xc70,    // end, drop, 'p'
    KT_ACT_PANEL_HELP = 0xc6f,    // end, drop, 'o'
    KT_ACT_NEGATED_EXIT = 0xc00,  // end, drop
    KT_CMD_INSERT = 12,
};

// The key table: command and flags (field mode, cursor mode) per position.
// Positions 19 to 23 are not interpreted (command 0).
struct KeyTableRow {
    u8 command;
    i16 field_flags;
    i16 cursor_flags;
};
static const KeyTableRow kKeyTable[KT_KEY_TABLE_SIZE] = {
    {1, CNV_EDIT, CNV_EDIT},        // 1 cursor left
    {2, CNV_EDIT, CNV_EDIT},        // 2 cursor right
    {3, CNV_LEAVE, CNV_EDIT},       // 3 up
    {4, CNV_LEAVE, CNV_EDIT},       // 4 down
    {5, CNV_LEAVE, CNV_LEAVE},      // 5 next field
    {6, CNV_LEAVE, CNV_LEAVE},      // 6 previous field
    {5, CNV_LEAVE, CNV_LEAVE},      // 7 next field, second key
    {6, CNV_LEAVE, CNV_LEAVE},      // 8 previous field, second key
    {9, CNV_EDIT, CNV_EDIT},        // 9 delete at the cursor
    {10, CNV_EDIT, CNV_EDIT},       // 10 delete before the cursor
    {11, CNV_EDIT, CNV_EDIT},       // 11 erase to the end
    {12, CNV_EDIT, CNV_EDIT},       // 12 insert/overwrite toggle
    {13, CNV_EDIT, CNV_EDIT},       // 13 cursor to the start
    {14, CNV_EDIT, CNV_EDIT},       // 14 cursor to the end of the text
    {15, CNV_SCROLL, CNV_SCROLL},   // 15 page up
    {16, CNV_SCROLL, CNV_SCROLL},   // 16 page down
    {17, CNV_SCROLL, CNV_SCROLL},   // 17 page left
    {18, CNV_SCROLL, CNV_SCROLL},   // 18 page right
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // 19 to 23
    {24, CNV_LEAVE, CNV_LEAVE},     // 24 first field of the tab order
    {25, CNV_LEAVE, CNV_LEAVE},     // 25 last field of the tab order
};
enum { KT_POSITION_END_OF_TEXT = 14 };

// ---------------------------------------------------------------------------
// What the translation reads of the panel, the window and the conversation
// ---------------------------------------------------------------------------

// Header text n of the current panel as an array of key codes: its address
// (read with rd_i16) and the number of whole entries; null (0) when none.
static const u8* kt_KeyList(i16 n, i32* count)
{
    i16 length = 0;
    const u8* text = pnl_CurHeaderText(n, &length);
    *count = text != nullptr && length > 0 ? length / 2 : 0;
    return *count > 0 ? text : nullptr;
}

static u8 kt_Attribute(size_t offset)
{
    const u8* a = pnl_CurAttributes();
    return a != nullptr ? a[offset] : (u8)0;
}

static i16 kt_Geometry(size_t offset)
{
    const u8* g = pnl_CurGeometry();
    return g != nullptr ? rd_i16(g + offset) : (i16)0;
}

static u8 kt_WindowFlags28()
{
    const u8* o = wl_CurOptions();
    return o != nullptr ? o[WO_FLAGS28] : (u8)0;
}

// Field mode: a field is current and the window does not converse in cursor
// mode (its no-current-field byte is 0).
static bool kt_FieldMode()
{
    const u8* o = wl_CurOptions();
    return fld_HasCurrent() && (o == nullptr || o[WO_NO_CURRENT_FIELD] == 0);
}

// Mouse selection capture in mode 1 or 3 (the mnemonic and letter selection
// stay off then).
static bool kt_SelectionCapture() { return (mou_CaptureMode() & 1) != 0; }

// A mouse capture held by the current panel window.
static bool kt_WindowCaptured()
{
    return mou_CaptureMode() != MOU_CAPTURE_OFF && mou_CaptureWindow() != nullptr &&
           mou_CaptureWindow() == unit_GetCurrentHwnd();
}

static bool kt_ClicksEnd()
{
    u8 letter = cnv_NamesByte(KT_NAMES_CLICK);
    return letter == 'y' || letter == 'o';
}

static bool kt_IsButtonOrImage(char kind) { return kind == FK_BUTTON || kind == FK_IMAGE; }

static char kt_Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// The command-key filter of the command-string interface (key, mode):
// answers 0x400 for an accepted key, 0x800 for a help key. That interface
// keeps no command-key or help-key list in this engine yet, and without
// lists the filter accepts nothing and adds nothing: 0.
static i16 kt_FilterCommandKey(i16 key, i16 mode)
{
    (void)key;
    (void)mode;
    return 0;
}

// ---------------------------------------------------------------------------
// Exit keys
// ---------------------------------------------------------------------------

// Every key ends the conversation: the list starts with 513 on a panel whose
// name has a blank fifth character, or the panel takes all keys as control
// keys.
static bool kt_EveryKeyExits(const u8* list, i32 count)
{
    if ((kt_Attribute(offsetof(PanelHeaderAttributes, flags71)) & PA71_ALL_KEYS_CONTROL) != 0) return true;
    return count > 0 && rd_i16(list) == KT_EVERY_KEY &&
           kt_Attribute(offsetof(PanelHeaderAttributes, panel_name) + 4) == ' ';
}

i16 cnv_HasNoExitKeys()
{
    i32 count = 0;
    const u8* list = kt_KeyList(KT_TEXT_EXIT_KEYS, &count);
    if (kt_EveryKeyExits(list, count)) return 0;
    return count == 0 || rd_i16(list) == 0 ? 1 : 0;
}

i16 cnv_CheckExitKey(i16 key, i16 mode)
{
    if (key == 0) return 0;
    i16 filtered = kt_FilterCommandKey(key, 0);
    if (filtered != 0) return (filtered & CNV_END) != 0 ? filtered : (i16)0;

    i32 count = 0;
    const u8* list = kt_KeyList(KT_TEXT_EXIT_KEYS, &count);
    i16 action = 0;
    if (kt_EveryKeyExits(list, count)) {
        action = CNV_END;
    } else if (count > 0 && rd_i16(list) != 0) {
        for (i32 i = 0; i < count && action == 0; ++i) {
            i32 entry = rd_i16(list + 2 * i);
            if (entry == key) action = CNV_END;
            else if (entry < 0 && -entry == key) action = KT_ACT_NEGATED_EXIT;
        }
    }

    // An exit key that only grayed push buttons carry is no exit key.
    if ((action & CNV_END) != 0 && mode == 0 && (kt_WindowFlags28() & WO28_GREYED_BUTTON) != 0) {
        i16 negated = (i16)-key;
        if (cnv_HandleMnemonicKey(&negated) != 0) action = 0;
    }
    // The filter is given the key itself: it tests list membership of keys.
    if ((action & CNV_END) != 0) action = (i16)(action | kt_FilterCommandKey(key, 1));
    return action;
}

// ---------------------------------------------------------------------------
// Mnemonics, letter selection, select keys
// ---------------------------------------------------------------------------

// Walks the field records of the current panel in record order; `visit`
// answers true to stop. The current field is selected again afterwards.
template <typename Visit>
static void kt_WalkFields(Visit visit)
{
    CurrentField saved = fld_Current();
    i32 section = fld_SectionLength();
    for (i32 at = 0; at < section;) {
        i16 length = fld_SelectAtOffset(section, at);
        if (length <= 0) break;
        at += length;
        if (fld_HasCurrent() && visit()) break;
    }
    fld_Restore(saved);
}

i16 cnv_HandleMnemonicKey(i16* key)
{
    if (key == nullptr || *key == 0 || kt_SelectionCapture()) return 0;
    i16 k = *key;
    i16 result = 0;

    if (k < 0) {
        // Do only grayed push buttons (and image fields unless "?IGI" says
        // otherwise) carry the negated key?
        const char* igi = cfg_GetSetting("?IGI");
        bool images = igi == nullptr || igi[0] == 0 || igi[0] == '0';
        i32 wanted = -(i32)k;
        kt_WalkFields([&]() {
            char kind = fld_CurKind();
            if (!(kind == FK_BUTTON || (kind == FK_IMAGE && images))) return false;
            if (fld_Num(FN_HELP_KEY) != wanted) return false;
            if (cfg_GetFieldState() != 'g') {
                result = 0;
                return true;
            }
            result = 1;
            return false;
        });
        return result;
    }

    // The character: the key itself for a character key, the letter or digit
    // of an Alt key; other extended keys have none.
    char ch = k < 256 ? (char)k : k >= KT_ALT_LETTER_FIRST ? key_KeyCodeToChar(k) : (char)0;
    ch = kt_Upper(ch);
    bool entry_mnemonics =
        (kt_Attribute(offsetof(PanelHeaderAttributes, flags68)) & PA68_STATIC_MNEMONICS) != 0;
    kt_WalkFields([&]() {
        char kind = fld_CurKind();
        char mnemonic = kt_Upper((char)fld_Chr(FC_MNEMONIC));
        if (kt_IsButtonOrImage(kind)) {
            if (k == KT_ESC) {
                if (kind == FK_BUTTON && fld_Num(FN_HELP_KEY) == KT_ESC) {
                    result = 1;
                    return true;
                }
                return false;
            }
            if (ch == 0 || mnemonic != ch) return false;
            i16 code = fld_Num(FN_HELP_KEY);
            if (code != 0) *key = code;
            evt_SetEventValue(fld_CurId());
            result = cfg_GetFieldState() == 'g' ? 2 : 1;
            return true;
        }
        if (!entry_mnemonics || k == KT_ESC || ch == 0 || mnemonic != ch) return false;
        if (cnv_CheckExitKey(k, 1) == 0 && cfg_GetFieldSkipState() != 'y') {
            evt_SetClickedField(fld_CurId());
            *key = KT_EVT_CLICK;
            if (kind == FK_CHECK || kind == FK_RADIO) evt_PostKeyEvent(KT_EVT_TOGGLE);
            result = 1;
        }
        return true;
    });
    return result;
}

i16 cnv_SelectByLetter(i16* key)
{
    if (key == nullptr || kt_SelectionCapture()) return 0;
    char ch = (char)*key;
    char upper = kt_Upper(ch);
    if (upper == 0) return 0;
    kt_WalkFields([&]() {
        if (fld_CurKind() != FK_ENTRY || cfg_GetFieldSkipState() == 'y') return false;
        bool hit = kt_Upper((char)fld_Chr(FC_MNEMONIC)) == upper;
        i16 length = 0;
        const u8* value = fld_GetText(FTXT_VALUE, &length);
        for (i16 i = 0; !hit && value != nullptr && i + 1 < length; ++i)
            hit = value[i] == '~' && kt_Upper((char)value[i + 1]) == upper;
        if (!hit) return false;
        evt_SetClickedField(fld_CurId());
        *key = KT_EVT_CLICK;
        evt_PostKeyEvent(KT_ENTER);
        return true;
    });
    return 0;
}

// The cell of the last click, relative to the current panel.
static void kt_ClickCell(i16* row, i16* column)
{
    i32 r = mou_LastCellY() / unit_CellHeight();
    i32 c = mou_LastCellX() / unit_CellWidth();
    if (mou_LastCellY() < 0 && mou_LastCellY() % unit_CellHeight() != 0) --r;
    if (mou_LastCellX() < 0 && mou_LastCellX() % unit_CellWidth() != 0) --c;
    *row = (i16)(r - kt_Geometry(offsetof(PanelHeaderGeometry, row)));
    *column = (i16)(c - kt_Geometry(offsetof(PanelHeaderGeometry, column)));
}

i16 cnv_CheckSelectKey(i16* key, i16 flags)
{
    if (key == nullptr || !kt_FieldMode()) return flags;
    if (*key == KT_EVT_CLICK) {
        i16 row = 0, column = 0;
        kt_ClickCell(&row, &column);
        if (cnv_FieldContainsCell(row, column, 1) == 0) return flags;
    }
    char kind = fld_CurKind();
    if (kind == FK_CHECK || kind == FK_RADIO) {
        *key = KT_EVT_TOGGLE;
        return (i16)(flags | KT_ACT_TOGGLE);
    }
    char control = (char)fld_Chr(FC_PROGRAM_CONTROL);
    if (control == 's' || control == 'o') {
        char state = (char)fld_Chr(FC_INPUT_STATE);
        bool typed_space = *key == KT_SPACE && (kind == FK_EDIT || kind == FK_ENTRY) && (state == 0 || state == ' ');
        if (!typed_space) {
            *key = KT_EVT_TOGGLE;
            return (i16)(flags | CNV_END);
        }
    }
    return flags;
}

i16 cnv_MenuCommandFlag()
{
    return mnu_CommandItemIsKindO(evt_EventField()) != 0 ? (i16)CNV_DROP : (i16)0;
}

// ---------------------------------------------------------------------------
// The translation
// ---------------------------------------------------------------------------

// The key-table action of `key` (event -17 counts as position 14); 0 when
// no position holds it.
static i16 kt_KeyTableAction(i16 key, bool field_mode)
{
    i32 count = 0;
    const u8* table = kt_KeyList(KT_TEXT_KEY_TABLE, &count);
    if (count > KT_KEY_TABLE_SIZE) count = KT_KEY_TABLE_SIZE;
    i32 position = 0;
    if (key == KT_EVT_END_OF_TEXT) {
        position = KT_POSITION_END_OF_TEXT;
    } else if (key != 0) {
        for (i32 i = 0; i < count && position == 0; ++i)
            if (kKeyTable[i].command != 0 && rd_i16(table + 2 * i) == key) position = i + 1;
    }
    if (position == 0) return 0;
    const KeyTableRow& row = kKeyTable[position - 1];
    return (i16)(row.command | (field_mode ? row.field_flags : row.cursor_flags));
}

// An accelerator of the menu of the window's parent frame (of the window
// itself when it lies in none): the item id, 0 when none; *kind_o tells an
// item of kind 'o'. The window selection is put back.
static i16 kt_FindAccelerator(i16 key, bool* kind_o)
{
    *kind_o = false;
    u8* entry = wl_CurEntry();
    const u8* state = wl_CurState();
    u8* frame = nullptr;
    if (state != nullptr && rd_i16(state + WS_FRAME_MARK) != 0 && rd_i16(state + WS_PARENT) > 0)
        frame = wl_Find(rd_i16(state + WS_PARENT));
    if (frame != nullptr) wl_Point(frame);
    i16 id = mnu_FindAccelerator(key);
    if (id != 0) *kind_o = mnu_CommandItemIsKindO(id) != 0;
    if (frame != nullptr) wl_Point(entry);
    return id;
}

// Step 2: Enter on a panel with a default push button becomes that button's
// key code, unless the focus is on another push button.
static void kt_DefaultButton(i16* key)
{
    i16 id = kt_Geometry(offsetof(PanelHeaderGeometry, default_button_id));
    if (id <= 0) return;
    CurrentField saved = fld_Current();
    bool on_other_button = fld_HasCurrent() && fld_CurKind() == FK_BUTTON && fld_CurId() != id;
    if (!on_other_button && fld_SelectById(id) == 0 && fld_CurKind() == FK_BUTTON && fld_Chr(FC_DATA_TYPE) == 1 &&
        fld_Num(FN_HELP_KEY) != 0)
        *key = fld_Num(FN_HELP_KEY);
    fld_Restore(saved);
}

// Step 11: a field help key. In field mode the current field's key, except
// for push buttons and image fields, whose key is their own code: for those
// the field of the event is asked instead.
static bool kt_IsFieldHelpKey(i16 key)
{
    if (!kt_FieldMode()) return false;
    if (!kt_IsButtonOrImage(fld_CurKind())) return fld_Num(FN_HELP_KEY) == key;
    CurrentField saved = fld_Current();
    bool hit = fld_SelectById(cnv_KeyWord(KT_KA_EVENT_FIELD)) == 0 && !kt_IsButtonOrImage(fld_CurKind()) &&
               fld_Num(FN_HELP_KEY) == key;
    fld_Restore(saved);
    return hit;
}

i16 cnv_TranslateKey(i16* key)
{
    if (key == nullptr) return 0;
    i16 action = 0;
    bool replaced = false, literal = false, grayed_mnemonic = false;
    bool field_mode = kt_FieldMode();
    bool plain_panel = kt_Attribute(offsetof(PanelHeaderAttributes, panel_colour)) == KT_NO_COLOUR_PANEL;

    // 1. Translation pairs (replacement, key): the first pair of the key decides.
    if (!plain_panel && *key != 0) {
        i32 count = 0;
        const u8* pairs = kt_KeyList(KT_TEXT_PAIRS, &count);
        for (i32 i = 0; i + 1 < count; i += 2) {
            i16 replacement = rd_i16(pairs + 2 * i), from = rd_i16(pairs + 2 * i + 2);
            if (from != *key) continue;
            if (replacement == from) literal = true;
            else if (!(*key >= 33 && *key <= 254 && replacement <= 26)) *key = replacement;
            break;
        }
    }

    // 2. The default push button.
    if (*key == KT_ENTER && !plain_panel) kt_DefaultButton(key);

    // 3. Letter selection.
    if ((kt_Attribute(offsetof(PanelHeaderAttributes, flags66)) & PA66_OLD_MNEMONICS) != 0) {
        i16 k = *key;
        if ((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || (k >= '0' && k <= '9'))
            action = (i16)(action | cnv_SelectByLetter(key));
    }

    // 4. A skipped push button's key.
    if (*key == KT_EVT_BUTTON_KEY) {
        *key = evt_EventValue();
        replaced = true;
    }

    // 5. Double click.
    if (*key == KT_EVT_DOUBLE_CLICK) {
        if ((kt_Attribute(offsetof(PanelHeaderAttributes, flags30)) & PA30_DOUBLE_CLICK_NOT_ENTER) != 0)
            action = (i16)(action | CNV_END);
        else *key = KT_ENTER;
    }

    // 6. Alt+letter and Alt+digit as mnemonics.
    if ((*key >= KT_ALT_LETTER_FIRST && *key <= KT_ALT_LETTER_LAST) ||
        (*key >= KT_ALT_DIGIT_FIRST && *key <= KT_ALT_DIGIT_LAST)) {
        i16 matched = cnv_HandleMnemonicKey(key);
        if (matched == 1) replaced = true;
        else if (matched == 2) grayed_mnemonic = true;
    }

    // 7. A closed window is Esc when a push button answers to Esc.
    if (*key == KT_EVT_CLOSE) {
        i16 esc = KT_ESC;
        if (cnv_HandleMnemonicKey(&esc) == 1) *key = KT_ESC;
        else action = (i16)(action | KT_ACT_NEGATED_EXIT);
    }

    // 8. Events and special keys.
    i16 k = *key;
    switch (k) {
    case KT_EVT_22:
    case KT_EVT_SESSION_CLOSE:
    case KT_EVT_TIMEOUT: action = (i16)(action | KT_ACT_NEGATED_EXIT); break;
    case KT_EVT_NOTIFY: action = (i16)(action | KT_ACT_NOTIFY); break;
    case KT_EVT_RIGHT_CLICK:
    case KT_EVT_RIGHT_DOUBLE: action = (i16)(action | KT_ACT_RIGHT_CLICK); break;
    case KT_EVT_SELECT_OUTSIDE:
        if (kt_ClicksEnd()) action = (i16)(action | CNV_END);
        break;
    case KT_EVT_CLICK:
    case KT_EVT_SCROLL_CLICK: {
        i16 clicked = evt_ClickedField();
        if (clicked == 0) {
            i16 a = KT_ACT_OUTSIDE;
            if (k == KT_EVT_CLICK) {
                a = cnv_CheckSelectKey(key, a);
                if (kt_ClicksEnd()) a = (i16)(a | CNV_END);
            }
            action = (i16)(action | a);
        } else if (clicked < 0) {
            evt_SetClickedField((i16)-clicked);
            action = (i16)(action | KT_ACT_CLICK_DROP);
        } else {
            action = (i16)(action | KT_ACT_CLICK);
        }
        break;
    }
    case KT_EVT_RESIZED: action = (i16)(action | KT_ACT_RESIZED); break;
    case KT_EVT_REDISPLAY: action = (i16)(action | KT_ACT_REDISPLAY); break;
    case KT_EVT_MENU: action = (i16)(action | KT_ACT_MENU | cnv_MenuCommandFlag()); break;
    case KT_EVT_SWITCH: {
        const u8* state = wl_CurState();
        bool in_frame = state != nullptr && rd_i16(state + WS_FRAME_MARK) != 0;
        action = (i16)(action | KT_ACT_SWITCH);
        if (in_frame && evt_KeyEvent() == KT_EVT_MENU) action = (i16)(action | cnv_MenuCommandFlag());
        break;
    }
    case KT_EVT_TOGGLE: action = (i16)(action | cnv_CheckSelectKey(key, KT_ACT_TOGGLE)); break;
    case KT_EVT_FIND:
    case KT_EVT_TRAY:
    case KT_EVT_TRAY_2: action = (i16)(action | CNV_END); break;
    case KT_SPACE: action = (i16)(action | cnv_CheckSelectKey(key, 0)); break;
    default:
        if (literal && field_mode && fld_CurKind() == FK_ENTRY) action = (i16)(action | cnv_CheckSelectKey(key, 0));
        else if (!literal) action = (i16)(action | kt_KeyTableAction(k, field_mode));
        break;
    }

    // 9. The end test.
    if (cnv_NamesByte(KT_NAMES_WAIT) == '1') {
        if ((action & 0xff) != KT_CMD_INSERT) action = (i16)(action | CNV_END);
    } else if ((action & CNV_END) == 0) {
        i16 exit = cnv_CheckExitKey(*key, 0);
        action = (i16)(action | exit);
        if (exit == 0 && (*key < 32 || *key > 255) && *key != 0 &&
            (kt_WindowFlags28() & WO28_MENU_ACCELERATORS) != 0) {
            bool kind_o = false;
            i16 item = kt_FindAccelerator(*key, &kind_o);
            if (item != 0) {
                // The item id goes where a menu command's id goes, the
                // event field; the event value keeps it as well.
                evt_SetEventField(item);
                evt_SetEventValue(item);
                *key = KT_EVT_MENU;
                action = (i16)(action | KT_ACT_MENU | (kind_o ? (i16)CNV_DROP : (i16)0));
            }
        }
    }

    // 10. The input-dropping key.
    i16 drop_key = kt_Geometry(offsetof(PanelHeaderGeometry, override_key));
    if (*key != 0 && *key == drop_key) action = (i16)(action | CNV_DROP);

    // 11. Field help and panel help.
    if ((action & 0xff) == 0 && *key != 0 && !kt_WindowCaptured()) {
        if (kt_IsFieldHelpKey(*key)) action = (i16)(action | KT_ACT_FIELD_HELP);
        else if (*key == kt_Geometry(offsetof(PanelHeaderGeometry, help_key))) action = (i16)(action | KT_ACT_PANEL_HELP);
    }

    // 12. A grayed mnemonic is ignored; a replaced key without a command is
    // reported as replaced.
    if (grayed_mnemonic) return 0;
    if (replaced && (action & 0xff) == 0) action = (i16)(action | CNV_CMD_REPLACED);
    return action;
}
