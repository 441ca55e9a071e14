// Field records and the current field.
//
// Every field of a panel is one FieldRecord in the field-records section of
// the panel object (runtime/store/panel.h). The same shape is the block that
// callers pass to put a field and receive from get field, and it is stored
// unchanged inside panel records of the panel file:
//
//   +0   i16 record_length (in a caller's block: the return field)
//   +2   i16 part_lengths[], its first entry its own size in bytes
//   +2 + part_lengths[0]        FieldNumericPart (part_lengths[1] bytes)
//   then                        FieldCharacterPart (part_lengths[2] bytes)
//   then                        the nine texts back to back (part_lengths[3] bytes)
//
// A further occurrence of a repeated field is an OccurrenceRecord of 26
// bytes: its own position and numbers, and the master's definition.
//
// One field is current at a time. It is kept as offsets from the start of
// the current panel object, never as addresses: the object moves whenever it
// grows. After anything that may move records of the field-records section
// (a put, a delete) the field is selected again.
#pragma once

#include <cstddef>

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Record layout
// ---------------------------------------------------------------------------

#pragma pack(push, 1)
struct FieldNumericPart {
    i16 field_id;           // 1 to 5000
    i32 control_handle;     // the field's Windows control while it exists
    i16 occurrence;         // 0 or 1 a field or master; 2 and up an occurrence record
    i16 master_id;          // master of an occurrence, else 0
    i16 row;                // cells from the panel origin
    i16 column;
    i16 data_offset;        // offset in the caller's program data; -1: data_offset32
    i16 field_number;       // 1-based position in the field id list
    i16 tab_number;         // 1-based position in the tab order; 0 not in it
    i16 program_number;     // 1-based offset in the caller's attribute areas; -1: program_number32
    i16 width;              // tenths of a cell
    i16 height;             // tenths of a cell; 0 default height
    i16 display_length;     // -1: the length of the expanded Format text
    i16 data_length;        // length of the value in the program data
    i16 item_length;        // one list or combo entry
    i16 message_number;
    i16 help_key;
    i16 reserved36;         // kept as received
    i16 group_id;           // field group, 0 none
    i16 repeat_id;          // repeat group, 0 none
    i16 font_id;            // 0 panel font
    i32 data_offset32;      // present from a 48-byte numeric part on
    i32 program_number32;   // present in a 52-byte numeric part
};

struct FieldCharacterPart {
    char field_name[30];
    u8 data_type;           // 'n' numeric, 'd' date, 0 any; FDT_ERASING while erased
    char input_state;       // ' ', 'p', 'y', 'g', 's', 'h'
    u8 decimals;
    u8 reserved33[4];
    char init_numeric;      // 'n' do not initialise a numeric value
    u8 layout_flags;        // FLF_*
    u8 plugin_slot;         // run time: custom-control slot + 1
    char help_panel[8];
    u8 behaviour_flags;     // FBF_*
    u8 border_colour;       // ColourCode
    u8 anchor;              // FAN_*
    u8 control_flags;       // FCF_*
    u8 extra_flags;         // FXF_*
    u8 reserved53[3];
    char required;          // 'y' input required
    char program_control;   // ' ', 'a', 'm', 's', 'o'
    char justify;           // 'l', 'r', 'c', 's'
    char fill_char;
    u8 reserved60;
    char special_format;
    char case_letter;
    char embedded_blanks;
    u8 current_colour;      // ColourCode while current
    char usage_option;
    char cursor_show;
    char blank_first;
    char blank_if_zero;
    char control_type;      // FieldKind
    u8 colour;              // ColourCode, 0 panel default
    char mnemonic;
    char border_type;
    u8 program_data_flags;  // FPD_*
};

struct FieldRecord {
    i16 record_length;
    i16 part_lengths[15];
    FieldNumericPart numeric;
    FieldCharacterPart character;
    // the texts follow
};

// The first 20 bytes of a FieldNumericPart: what an occurrence has of its own.
struct OccurrenceNumericPart {
    i16 field_id;
    i32 control_handle;
    i16 occurrence;
    i16 master_id;
    i16 row;
    i16 column;
    i16 data_offset;
    i16 field_number;
    i16 tab_number;
};

struct OccurrenceRecord {
    i16 record_length;    // 26
    i16 part_lengths[2];  // {4, 20}
    OccurrenceNumericPart numeric;
};
#pragma pack(pop)
static_assert(sizeof(FieldNumericPart) == 52, "FieldNumericPart is 52 bytes");
static_assert(sizeof(FieldCharacterPart) == 74, "FieldCharacterPart is 74 bytes");
static_assert(sizeof(FieldRecord) == 158, "FieldRecord is 158 bytes up to its texts");
static_assert(sizeof(OccurrenceNumericPart) == 20, "an occurrence's own numeric part is 20 bytes");
static_assert(sizeof(OccurrenceRecord) == 26, "OccurrenceRecord is 26 bytes");
static_assert(offsetof(FieldNumericPart, data_offset32) == 44, "numeric part layout");
static_assert(offsetof(FieldNumericPart, group_id) == 38, "numeric part layout");
static_assert(offsetof(FieldCharacterPart, help_panel) == 40, "character part layout");
static_assert(offsetof(FieldCharacterPart, required) == 56, "character part layout");
static_assert(offsetof(FieldCharacterPart, control_type) == 69, "character part layout");

// Byte offsets for the accessors of runtime/base/base.h.
enum {
    FR_LENGTH = 0,
    FR_TABLE = 2,

    // part_lengths entries
    FRT_TABLE = 0,          // the table's own size
    FRT_NUMERIC = 1,
    FRT_CHARACTER = 2,
    FRT_TEXTS = 3,
    FRT_TEXT1 = 4,          // entries 4 to 12: texts 1 to 9
    FRT_MARK = 13,          // -1 in the current layout
    FRT_BASE_NUMERIC = 14,  // 44: the numeric part without its 32-bit words

    FR_TABLE_SIZE = 30,     // the current layout's table
    FR_MIN_TABLE = 8,       // entries 0 to 3 at least
    FR_HEAD = 158,          // a new record without its texts
    FR_LAYOUT_MARK = -1,

    FN_FIELD_ID = 0,
    FN_CONTROL_HANDLE = 2,
    FN_OCCURRENCE = 6,
    FN_MASTER_ID = 8,
    FN_ROW = 10,
    FN_COLUMN = 12,
    FN_DATA_OFFSET = 14,
    FN_FIELD_NUMBER = 16,
    FN_TAB_NUMBER = 18,
    FN_PROGRAM_NUMBER = 20,
    FN_WIDTH = 22,
    FN_HEIGHT = 24,
    FN_DISPLAY_LENGTH = 26,
    FN_DATA_LENGTH = 28,
    FN_ITEM_LENGTH = 30,
    FN_MESSAGE_NUMBER = 32,
    FN_HELP_KEY = 34,
    FN_GROUP_ID = 38,
    FN_REPEAT_ID = 40,
    FN_FONT_ID = 42,
    FN_DATA_OFFSET32 = 44,
    FN_PROGRAM_NUMBER32 = 48,
    FN_OWN_SIZE = 20,       // what an occurrence has of its own
    FN_BASE_SIZE = 44,      // without the 32-bit words
    FN_SIZE = 52,

    FC_NAME = 0,
    FC_NAME_LEN = 30,
    FC_DATA_TYPE = 30,
    FC_INPUT_STATE = 31,
    FC_DECIMALS = 32,
    FC_INIT_NUMERIC = 37,
    FC_LAYOUT_FLAGS = 38,
    FC_PLUGIN_SLOT = 39,
    FC_HELP_PANEL = 40,
    FC_BEHAVIOUR_FLAGS = 48,
    FC_BORDER_COLOUR = 49,
    FC_ANCHOR = 50,
    FC_CONTROL_FLAGS = 51,
    FC_EXTRA_FLAGS = 52,
    FC_REQUIRED = 56,
    FC_PROGRAM_CONTROL = 57,
    FC_JUSTIFY = 58,
    FC_FILL_CHAR = 59,
    FC_SPECIAL_FORMAT = 61,
    FC_CASE = 62,
    FC_EMBEDDED_BLANKS = 63,
    FC_CURRENT_COLOUR = 64,
    FC_USAGE_OPTION = 65,
    FC_CURSOR_SHOW = 66,
    FC_BLANK_FIRST = 67,
    FC_BLANK_IF_ZERO = 68,
    FC_CONTROL_TYPE = 69,
    FC_COLOUR = 70,
    FC_MNEMONIC = 71,
    FC_BORDER_TYPE = 72,
    FC_PROGRAM_DATA_FLAGS = 73,
    FC_SIZE = 74,

    OCC_RECORD_LENGTH = 26,
    OCC_TABLE_SIZE = 4,

    FLD_ID_MAX = 5000,      // field ids 1 to 5000 (control ids depend on it)
    FLD_RECORD_MAX = 32767, // record_length is an i16
};

// The nine texts, by number.
enum FieldText {
    FTXT_FORMAT = 1,        // the picture
    FTXT_CAPTION = 2,       // radio button or check box text
    FTXT_VALUE = 3,         // initial or fixed value, button text, list contents
    FTXT_CLASS = 4,         // custom-control or image class; never converted
    FTXT_RANGE = 5,
    FTXT_DISCRETE = 6,      // discrete values
    FTXT_MESSAGE = 7,
    FTXT_USER_DATA = 8,
    FTXT_HELP_KEYWORD = 9,
    FTXT_COUNT = 9,
};

// The texts that pass through the OEM/ANSI conversion, one bit per text
// number: every text but the Class text, which names a library or an image
// class. The same set is converted on the way in and on the way out.
enum : u16 {
    FTXT_CONVERTED = (1 << FTXT_FORMAT) | (1 << FTXT_CAPTION) | (1 << FTXT_VALUE) | (1 << FTXT_RANGE) |
                     (1 << FTXT_DISCRETE) | (1 << FTXT_MESSAGE) | (1 << FTXT_USER_DATA) |
                     (1 << FTXT_HELP_KEYWORD),
};

// FieldKind: the control-type letter. A blank (or 0) is the engine-drawn
// entry field.
enum : char {
    FK_ENTRY = ' ',
    FK_EDIT = 'e',
    FK_BUTTON = 'p',
    FK_RADIO = 'r',
    FK_CHECK = 'c',
    FK_COMBO = 'o',
    FK_LIST = 'l',
    FK_IMAGE = 'i',
    FK_VSCROLL = 'v',
    FK_HSCROLL = 'h',
    FK_SUBWINDOW = 'w',
};

// Values of the flag bytes of the character part.
enum : u8 {
    FDT_NUMERIC = 'n',               // data_type
    FDT_DATE = 'd',
    FDT_ERASING = 0x80,              // set while the field's area is erased

    FLF_AUTO_INPUT_2X = 0x01,        // layout_flags
    FLF_DISABLED_IN_GROUP_2X = 0x02,
    FLF_NO_DELETE_ON_RESIZE = 0x04,
    FLF_NO_BRING_TO_TOP = 0x08,
    FLF_DYNAMIC_HTML = 0x10,
    FLF_MULTIPLE_IMAGE_BUTTON = 0x20,
    FLF_DYNAMIC_ICON_MODS = 0x80,

    FBF_EXACT_LIST_HEIGHT = 0x01,    // behaviour_flags
    FBF_RETURN_RIGHT_CLICK = 0x02,
    FBF_ALLOW_COLOUR_CHANGE = 0x04,
    FBF_RETURN_ON_DROPDOWN = 0x08,
    FBF_HOLD_MULTI_SCROLL = 0x10,
    FBF_DROPDOWN_ON_FOCUS = 0x20,
    FBF_PROGRAM_CONTROL_HTML = 0x40,
    FBF_REFRESH_ON_CHANGE = 0x80,

    FAN_RIGHT = 0x01,                // anchor
    FAN_BOTTOM = 0x02,
    FAN_FREE_LEFT = 0x04,
    FAN_FREE_TOP = 0x08,

    FCF_NO_ICON_BOTTOM_BORDER = 0x01, // control_flags
    FCF_DELAYED_COMBO_SELECT = 0x02,
    FCF_NO_TAB_STOP = 0x04,
    FCF_MESSAGE_AS_HINT = 0x08,
    FCF_MULTILINE_BUTTON = 0x10,
    FCF_NO_RETURN_MULTILINE = 0x20,
    FCF_MULTILINE_SPECIAL = 0x80,

    FXF_DEFAULT_IF_BLANK = 0x01,     // extra_flags
    FXF_RETURN_ON_ENTRY = 0x02,
    FXF_HELP_AS_ICON_HREF = 0x04,
    FXF_WINDOWED_STATIC = 0x08,      // also: the field always skips
    FXF_NO_ICON_BG_CLEAR = 0x10,
    FXF_BUTTON_FIELDS_AREA = 0x20,

    FPD_OFFSET_GIVEN = 0x01,         // program_data_flags
    FPD_LENGTH_GIVEN = 0x02,
    FPD_NUMBER_GIVEN = 0x04,
    FPD_DECIMALS_GIVEN = 0x08,
    FPD_GROUP_SCROLLBAR_2X = 0x10,   // a scroll bar kept out of the field id list
};

// OccurrenceOverride entries of the converse area's override list.
enum {
    OVR_LENGTH = 0,     // i16 entry length
    OVR_KEY = 2,        // i16 key id (the override key id of the field; -1 previous field)
    OVR_OCCURRENCE = 4, // i16 occurrence key
    OVR_FLAGS = 6,
    OVR_COLOUR = 7,
    OVR_VALUE = 8,      // the pending value slot
    OVR_ATTRIBUTE_SIZE = 10,
};
enum : u8 {
    OVF_VALUE = 0x01,       // a pending value follows
    OVF_SELECTED = 0x02,
    OVF_REFRESH_SHOWN = 0x10,
};

// ---------------------------------------------------------------------------
// The current field
// ---------------------------------------------------------------------------

// Offsets from the start of the current panel object. For a field or master
// the own and definition numeric parts are the same; for an occurrence the
// own part is the occurrence's 20 bytes and the other parts are the master's.
// definition == 0: no field is current.
struct CurrentField {
    u16 serial;          // panel_serial of the panel the offsets belong to
    i16 id;              // the own record's field_id, checked on every use
    i32 record;          // the own record
    i32 part_lengths;    // the definition record's length table
    i32 own;             // own numeric part
    i32 definition;      // definition numeric part
    i32 character;
    i32 texts;
};

// The selection as it stands (to restore it later with fld_Restore).
CurrentField fld_Current();
void fld_Restore(const CurrentField& saved);
void fld_ClearCurrent();

// True when a field is current and its offsets still name its record in the
// current panel.
bool fld_HasCurrent();

// Addresses of the current field's parts, computed on each call; null when
// no field is current. Good until the next call that may grow an object.
u8* fld_CurRecord();        // the own record
u8* fld_CurPartLengths();   // the definition's length table
u8* fld_CurOwn();
u8* fld_CurDefinition();
u8* fld_CurCharacter();
u8* fld_CurTexts();

// Lengths of the definition's parts (0 without a current field).
i16 fld_CurTableLength();
i16 fld_CurNumericLength();
i16 fld_CurCharacterLength();
i16 fld_CurTextsLength();

// A numeric word of the current field: the first 20 bytes from the own part
// (an occurrence's position and numbers), the rest from the definition; 0
// beyond the stored part or without a current field.
i16 fld_Num(int offset);
i32 fld_Num32(int offset);
void fld_SetNum(int offset, i16 value);

// A byte of the current field's character part; 0 beyond the stored part.
u8 fld_Chr(int offset);
void fld_SetChr(int offset, u8 value);

i16 fld_CurId();            // own field_id, 0 without a current field
bool fld_CurIsOccurrence(); // own occurrence >= 2
char fld_CurKind();         // FieldKind; 0 and blank both answer FK_ENTRY

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

// The field-records section of the current panel: its length (0 without a
// panel) and the length of the record at `at` within it, when one lies there
// whole: 0 at or past the end, and 0 for a record whose length is 0 or less
// or runs past the section, so that a walk ends there.
i32 fld_SectionLength();
i16 fld_RecordLengthAt(i32 at);

// Makes the record at `at` (offset within the field-records section) current.
// An occurrence selects its master by id first (through the offset table);
// its master must exist and must not be an occurrence itself. 0 selected;
// -1 when the record is malformed or its master is missing, and then no
// field is current.
i16 fld_SelectRecord(i32 at);

// Walking step: when offset < section_length, selects the record there and
// answers its record_length (also when it cannot be selected; then no field
// is current); else 0. A record of length 0 or less answers 0.
i16 fld_SelectAtOffset(i32 section_length, i32 offset);

// 0 when the field is selected; -1 when id <= 0, the id lies beyond the
// offset table, its entry is 0, the record there has another id, or the
// record cannot be selected.
i16 fld_SelectById(i16 id);

// The offset within the field-records section of the record of `id` by the
// offset table, or -1.
i32 fld_RecordOffsetOf(i16 id);

// The number of ids the offset table covers.
i16 fld_OffsetTableIds();

// ---------------------------------------------------------------------------
// Texts, value, caption, colour
// ---------------------------------------------------------------------------

// Text n (1 to 9) of the current field's definition and its stored length;
// null (length 0) when the text is empty or the record's table has no entry
// for it. A text is never answered past the texts part.
const u8* fld_GetText(i16 n, i16* length);

// The offset of text n + 1 within the current field's texts: the sum of the
// first n text lengths.
i16 unit_FieldTextOffset(i16 n);

// The Value text without trailing blanks and NUL bytes; a numeric field
// whose stored length and data_length are both one more than that keeps the
// trailing position (a separate sign). Null (0) when empty. A date field
// whose Value begins with 't' answers today's date as its program date
// instead (fld_TodayForPicture), from a buffer of this file that the next
// such call rewrites; null when its picture has no date positions.
const u8* fld_GetValueText(i16* length);

struct PicField;  // runtime/fields/picture.h

// Describes the current field for the picture code: its definition's
// numeric and character parts, its Format text (as stored, ANSI) and the
// current panel's header letters. False, and *out all zero, without a
// current field.
bool fld_GetPicField(PicField* out);

// Today's date as the current field's program date: month, day and the
// year's last digits at their program positions in the layout of the
// panel's program date format, the positions taken from the field's
// expanded effective picture ('/' between the parts in the '/' layout).
// Writes at most out_capacity bytes and answers the program date's length;
// 0 without a current field or when the picture has no date letter.
i16 fld_TodayForPicture(char* out, i16 out_capacity);

// Caption, Range and Discrete values texts as stored; null when empty.
const u8* fld_GetCaptionText(i16* length);
const u8* fld_GetRangeText(i16* length);
const u8* fld_GetDiscreteValuesText(i16* length);

// The value the field shows now and where it comes from: *source 'p' from
// the program (a pending value or the caller's data), 0 from the definition.
// The address may lie in the caller's data area or in the panel object.
// An empty program slice (first byte 0, or all blank with "Default value if
// blank") is first filled from the definition, converted ANSI to OEM, and on
// panels whose "Format numerics" letter is 'n' rewritten in its display
// form. Under a converse mode word (or the panel's older data handling) the
// slice of an entry field or combo box is also kept, OEM to ANSI, in the
// field's pending-value entry, which is created when missing: the panel
// object may then grow.
const u8* fld_GetCurrentValue(i16* length, char* source);

// The program data of the current field occurrence in the caller's data
// area (the slice fld_GetCurrentValue reads), or null.
u8* fld_ProgramDataPointer();

// The field's current ColourCode: the caller's colour area byte, else an
// override entry's colour, else the definition's colour. `resolve` asks for
// the converse core's colour resolution.
u8 fld_GetColourLetter(i16 resolve);

// The id under which occurrence overrides are kept: master_id for an
// occurrence with a master, else field_id.
i16 fld_GetOverrideKeyId();

// The pending-value slot length: 2 for scroll bars, item_length + 2 for
// list boxes, item_length for combo boxes, else the larger of display_length
// and data_length. An item length below 1 counts as 1; the slot is never
// longer than 32767.
i16 fld_GetValueSlotLength();

// The item length of a list or combo box for dividing by it: never below 1.
i16 fld_GetItemLength();

// The number of entries a list box shows: display_length / item length.
i16 fld_GetListEntryCount();

// ---------------------------------------------------------------------------
// Program offsets
// ---------------------------------------------------------------------------

// The program-data offset of the current field occurrence: its own
// data_offset when not negative, else the definition's data_offset32 (0 for
// a numeric part shorter than 48 bytes) plus (occurrence - 1) times the
// repeat group's occurrence data length for an occurrence of 2 or more.
i32 pnl_GetFieldDataOffset();

// The attribute offset (1-based; 0 none): program_number when not negative,
// else program_number32 (0 for a numeric part shorter than 52 bytes).
i32 pnl_GetFieldAttrOffset();

// The caller's attribute byte for the current field from an attribute area
// (colour or state letters), per occurrence: occurrence -1 is the field's
// own, 0 counts as 1. Outside repeat groups the byte at the attribute offset;
// inside, the group's member_count bytes per occurrence from the first
// visible one. 0 when the field has no attribute offset or the area is null.
u8 fld_OccurrenceAttribute(const u8* area, i16 occurrence);

// ---------------------------------------------------------------------------
// Converse state the field code reads
// ---------------------------------------------------------------------------

// The converse calls' mode word: flag 1 makes the caller's data areas count
// as absent; any flag keeps program values in the override list too. 0 until
// the converse calls set it.
i16 fld_ConverseModeWord();
void fld_SetConverseModeWord(i16 mode);

// The caller's data area 1, 2, 3 or 5 of the current panel; null when not
// bound or while the mode word has flag 1.
u8* fld_BoundArea(int area);

// ---------------------------------------------------------------------------
// Panel sections
// ---------------------------------------------------------------------------

// Opens n zero bytes at `at` (offset within section s, 0 to its length) of
// the current panel, or closes -n bytes from `at` for n < 0: the section's
// length table entry, the whole-data length, panel_data_length and the
// object's length follow, and the panel is selected again. 0, or 3 when the
// object cannot grow (nothing changes).
i16 fld_ResizeSection(int section, i32 at, i32 n);

// Opens (n > 0) or closes (n < 0) bytes at `at` (offset from the converse
// area's start) of the current panel's converse area: its length word,
// converse_area_length and the object follow. 0 or 3.
i16 fld_ResizeConverseArea(i32 at, i32 n);

// Occurrence overrides of the current field. The key of its entries for
// occurrence `occ` (below 1 as 1): repeat-group fields add the group's first
// visible occurrence, except for value entries (`value`) of images, of a
// bound data area under a mode word and on panels with the older data
// handling.
i16 fld_OverrideKey(i16 occ, bool value);

// Its entry of key `key_occ` (list boxes match every occurrence): with
// `slot_needed` only one holding a whole value slot and, with `value_flag`,
// flagged as carrying a value. Null when none.
u8* fld_FindOverrideEntry(i16 key_occ, bool slot_needed, bool value_flag);

// Creates the entry of key `key_occ`, or grows the first one of that key in
// place, to at least `size` bytes; the panel object may move. Null when the
// converse area cannot grow.
u8* fld_ProvideOverrideEntry(i16 key_occ, i32 size);
