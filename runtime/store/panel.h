// Panel objects: a panel in memory and the current-panel selection.
//
// A panel in memory is one memory object (runtime/store/mem.h): the 16-byte
// object header, the panel's data length and converse-area length, the panel
// record body exactly as the panel file stores it, and behind it the converse
// area that holds the run-time state of the panel in its window. Every window
// has its own copy of each panel it shows: a panel is read from the panel file
// once and copied for other windows.
//
//   +0   MemoryObjectHeader (length, owner window id, name, kind 0)
//   +16  i32 panel_data_length (0 while the body is swapped out)
//   +20  i16 converse_area_length (0 until the area is created)
//   +22  u16 panel_serial: the load serial that names this object while it is
//        current (the engine's own; the record body starts behind it)
//   +24  panel data: PanelLengthTable, then the eight sections
//   +24 + panel_data_length: PanelConverseArea
//
// All panel work happens on the current panel. The selection keeps the
// current panel by its load serial and every part of it as an offset from the
// object's start: memory objects move whenever they grow or shrink, so no
// address into a panel object is kept across a call that may grow one.
// pnl_Current() finds the object again by its serial.
//
// All integers are little-endian; offsets are from the object's start unless
// a name says otherwise.
#pragma once

#include <cstddef>

#include "runtime/base/base.h"
#include "runtime/store/mem.h"

// ---------------------------------------------------------------------------
// The panel object
// ---------------------------------------------------------------------------

enum {
    PNL_DATA_LENGTH_OFS = 16,      // i32 panel_data_length
    PNL_CONVERSE_LENGTH_OFS = 20,  // i16 converse_area_length
    PNL_SERIAL_OFS = 22,           // u16 panel_serial
    PNL_DATA_OFS = 24,             // the panel data begins here
    PNL_OBJECT_HEAD = 24,          // bytes in front of the panel data
};

#pragma pack(push, 1)
// The first bytes of the panel data.
struct PanelLengthTable {
    i16 unused;               // not read (a stored record may hold its length here)
    i16 entry_count;          // i16 entries that follow: 12; fewer = an older layout; -1 = not a panel
    i16 header_length;        // section 1, PanelHeaderBlock
    i16 statics_length;       // section 2
    u16 fields_length16;      // section 3; 0 when it needs 32 bits (then fields_length32)
    i16 offset_table_length;  // section 4, one i32 per field id
    i16 id_list_length;       // section 5, i16 ids in display order
    i16 tab_list_length;      // section 6, i16 ids in tab order
    i16 repeat_length;        // section 7
    i16 group_length;         // section 8
    i32 data_length;          // entries 9-10: the whole panel data
    i32 fields_length32;      // entries 11-12: section 3 in 32 bits
};
#pragma pack(pop)
static_assert(sizeof(PanelLengthTable) == 28, "PanelLengthTable is 28 bytes");

enum {
    PLT_ENTRY_COUNT_OFS = 2,
    PLT_FIRST_ENTRY_OFS = 4,
    PLT_DATA_LENGTH_OFS = 20,
    PLT_FIELDS32_OFS = 24,
    PLT_CURRENT_ENTRIES = 12,  // entries of the current layout
    PLT_NOT_A_PANEL = -1,      // entry count of a record that is not a panel
    PLT_SECTIONS = 8,
};

// Sections of the panel data, in their order behind the length table.
enum PanelSection {
    PSEC_HEADER = 0,
    PSEC_STATICS = 1,
    PSEC_FIELDS = 2,
    PSEC_OFFSET_TABLE = 3,
    PSEC_ID_LIST = 4,
    PSEC_TAB_LIST = 5,
    PSEC_REPEATS = 6,
    PSEC_GROUPS = 7,
};

#pragma pack(push, 1)
// The header block's first part: geometry (i16 unless stated).
struct PanelHeaderGeometry {
    i16 width;              // columns
    i16 height;             // rows
    i16 row;                // row of the panel in its window
    i16 column;             // column of the panel in its window
    i16 field_count;
    i16 program_count;      // length of the caller's attribute tables (program_count32 when it does not fit)
    i16 program_length;     // length of the program data record (program_length32 when it does not fit)
    i16 help_key;           // KeyCode
    i16 override_key;       // KeyCode that ends the conversation and drops the input
    i16 help_field_id;      // run time: field whose help message is on the message line
    i16 title_rows;
    i16 default_button_id;  // run time: push button painted as the default button
    i16 reserved24;
    i16 menu_rows;
    i16 total_width;        // virtual width in columns
    i16 total_height;       // virtual height in rows
    i16 message_length;     // negative: the message line is the status bar
    i16 cell_width;
    i16 cell_height;
    i16 font_id;
    i32 program_length32;
    i32 program_count32;
};

// The header block's second part: names, letters and flag bytes.
struct PanelHeaderAttributes {
    char panel_name[8];
    char menu_name[8];
    u8 reserved16;
    u8 current_colour;          // ColourCode of the current field
    char cursor_skip;
    char cursor_show;
    char cursor_movement;
    char shift_numerics;
    char blank_numerics;
    char assume_decimal;
    char format_numerics;
    char cursor_wrap;
    char init_numerics;
    char backtab_overrides;
    u8 cell_units;              // a stock font code 3 to 8 gives the cell size
    u8 cell_height_increment;
    u8 flags30;                 // PA30_*
    u8 cell_width_divisor;
    u8 cell_height_divisor;
    u8 reserved33[5];
    u8 panel_colour;            // ColourCode; 4 = the window's colour
    char program_date_format;
    char help_panel[8];
    char text_options;
    u8 reserved49[8];
    char toolbar_name[8];
    u8 message_colour;          // ColourCode of the message line
    u8 flags66;                 // PA66_*
    u8 flags67;                 // PA67_*
    u8 flags68;                 // PA68_*
    u8 flags69;                 // PA69_*
    char tab_options;
    u8 flags71;                 // PA71_*
    u8 reserved72[2];
    char border_type;           // window border type letter
    u8 repaint_pending;         // 1 = paint the whole panel at its next display
};

// Section 1: the header block; the same shape is the record of codes 5 and 6.
struct PanelHeaderBlock {
    i16 block_length;
    i16 table[15];  // [0] 30, [1] 48, [2] 76, [3] texts total, [4]..[14] texts 1 to 11
    PanelHeaderGeometry geometry;
    PanelHeaderAttributes attributes;
    // the texts follow, back to back
};
#pragma pack(pop)
static_assert(sizeof(PanelHeaderGeometry) == 48, "PanelHeaderGeometry is 48 bytes");
static_assert(sizeof(PanelHeaderAttributes) == 76, "PanelHeaderAttributes is 76 bytes");
static_assert(sizeof(PanelHeaderBlock) == 156, "PanelHeaderBlock is 156 bytes up to its texts");
static_assert(offsetof(PanelHeaderAttributes, current_colour) == 17, "attribute layout");
static_assert(offsetof(PanelHeaderAttributes, cell_units) == 28, "attribute layout");
static_assert(offsetof(PanelHeaderAttributes, panel_colour) == 38, "attribute layout");
static_assert(offsetof(PanelHeaderAttributes, help_panel) == 40, "attribute layout");
static_assert(offsetof(PanelHeaderAttributes, toolbar_name) == 57, "attribute layout");
static_assert(offsetof(PanelHeaderAttributes, flags66) == 66, "attribute layout");
static_assert(offsetof(PanelHeaderAttributes, border_type) == 74, "attribute layout");

enum {
    PHB_TABLE_OFS = 2,        // the header table within the block
    PHB_TABLE_SIZE = 30,      // table[0]
    PHB_GEOMETRY_SIZE = 48,   // table[1]
    PHB_ATTRIBUTES_SIZE = 76, // table[2]
    PHB_TEXT_COUNT = 11,
};

// Header texts by number (the offset of text n is the sum of the n - 1
// lengths before it).
enum PanelText {
    PTXT_DESCRIPTION = 1,
    PTXT_TITLE = 2,
    PTXT_CURSOR_KEYS = 3,
    PTXT_CONTROL_KEYS = 4,
    PTXT_MESSAGE = 6,
    PTXT_USER_DATA = 7,
    PTXT_HELP_KEYWORD = 8,
};

// Attribute flag bytes (values of the bits).
enum : u8 {
    PA30_IGNORE_EDITS = 0x02,
    PA30_NO_CURRENT_COLOUR = 0x04,
    PA30_TEXT_IGNORES_CELL = 0x08,
    PA30_TEXT_NO_TOP_BORDER = 0x10,
    PA30_SYSTEM_COLOURS_CUSTOM = 0x20,
    PA30_DOUBLE_CLICK_NOT_ENTER = 0x40,
    PA30_OVERLAID_ICONS = 0x80,

    PA66_3D = 0x01,
    PA66_HUNDREDTHS_INCH = 0x02,
    PA66_SIZE_TO_FIT = 0x04,
    PA66_OLD_SCROLLING = 0x08,
    PA66_OLD_TITLE = 0x10,
    PA66_OLD_HIDDEN_CHECK = 0x20,
    PA66_OLD_MNEMONICS = 0x40,
    PA66_ALWAYS_PASS_DATA = 0x80,

    PA67_MIN_WINDOW_SIZE = 0x01,
    PA67_NO_DISPLAY = 0x02,
    PA67_STATUS_BAR_MESSAGE = 0x04,
    PA67_POPUP_MENU = 0x08,
    PA67_WINDOW_HELP = 0x10,
    PA67_CLIP_CHILDREN = 0x20,
    PA67_SUNKEN_TOOLBAR = 0x40,
    PA67_OLD_DATA_HANDLING = 0x80,

    PA68_FORCE_CONTROL_FIELD = 0x01,
    PA68_PIXELS = 0x02,
    PA68_STATIC_MNEMONICS = 0x04,
    PA68_ANCHOR_FIELDS = 0x08,
    PA68_POPUP_HTML = 0x10,
    PA68_PANEL_ICON = 0x20,
    PA68_ANCHOR_EXISTING = 0x40,
    PA68_CONTAINER = 0x80,

    PA69_RETURN_ON_OPEN = 0x01,
    PA69_RETURN_ON_ENTRY = 0x02,
    PA69_RETURN_ON_EXIT = 0x04,
    PA69_RETURN_ON_CLOSE = 0x08,
    PA69_VSCROLL_REPEAT = 0x10,
    PA69_PROGRAM_INFO = 0x20,
    PA69_HIDE = 0x40,
    PA69_GRID = 0x80,

    PA71_ENTRY_MARGINS = 0x01,
    PA71_ENHANCED_DISPLAY = 0x02,
    PA71_SAME_OFFSET_DUPLICATES = 0x04,
    PA71_SAME_NUMBER_DUPLICATES = 0x08,
    PA71_ALL_KEYS_CONTROL = 0x10,
};

// The panel's text-option bits that become window option bits (0x10 to 0x80
// of the text options letter).
enum : u8 { PTO_WINDOW_BITS = 0xF0 };

// ---------------------------------------------------------------------------
// The converse area
// ---------------------------------------------------------------------------

#pragma pack(push, 1)
// The fixed head of the converse area; the state bytes follow (the byte of
// field id n at PCA_STATE_BASE + n), then, at PCA_FIXED + the state-byte
// count rounded up to even, the occurrence override list.
struct PanelConverseArea {
    i16 area_length;          // grows with the override list
    u8 area_flags;            // PCA_FLAG_*
    u8 unused3;
    i32 data_area;            // caller's data area 1, the program data record
    i32 colour_area;          // data area 2, colour letters
    i32 state_area;           // data area 3, input-state letters
    u8 unused16[12];
    i32 byte_area;            // data area 5, field bytes
    i32 slot_data[2];         // repeat-group buffer slots: data pointer
    i32 slot_attributes[2];   // attribute table pointer
    i32 slot_table[2];        // table-mode table pointer
    i16 slot_count[2];        // buffered occurrences
    i16 slot_first[2];        // first buffered occurrence (-1 = none)
    i32 slot_data_offset[2];  // program-data offset of the group's first member
    i32 slot_attr_offset[2];  // attribute offset of the first member (text-file slot: owning group id)
    i16 state_byte_count;     // field ids covered by state bytes
    i16 override_list_length; // bytes of the occurrence override list
};
#pragma pack(pop)
static_assert(sizeof(PanelConverseArea) == 84, "PanelConverseArea head is 84 bytes");
static_assert(offsetof(PanelConverseArea, byte_area) == 28, "converse area layout");
static_assert(offsetof(PanelConverseArea, state_byte_count) == 80, "converse area layout");

enum {
    PCA_STATE_BASE = 83,    // state byte of field id n at +83 + n
    PCA_FIXED = 86,         // area length without state bytes and overrides
    PCA_FLAGS_OFS = 2,
    PCA_STATE_COUNT_OFS = 80,
    PCA_OVERRIDE_LENGTH_OFS = 82,
};

// area_flags (bits 0 and 1).
enum : u8 {
    PCA_FLAG_PREVIOUS_HIGHLIGHT = 0x01,  // a previous-field highlight is recorded
    PCA_FLAG_RELAID_OUT = 0x02,          // fields re-laid out for the window's size
};

// FieldStateByte: one per field id, run time only. The three high bits
// override the field's own input-state letter.
enum : u8 {
    FSB_SHOWN = 0x01,        // displayed since its definition or value last changed
    FSB_PENDING = 0x02,      // a pending value is in the override list
    FSB_COLOUR = 0x04,       // a colour override entry exists
    FSB_SELECTED = 0x08,
    FSB_STATE_Y = 0x20,      // run-time input state 'y'
    FSB_STATE_G = 0x40,      // run-time input state 'g' (greyed)
    FSB_STATE_H = 0x80,      // run-time input state 'h' (hidden)
    FSB_STATE_MASK = 0xE0,
};

// The 86 + N bytes of a new converse area for N field ids (N rounded up to
// even, so that the area stays even).
inline i32 pnl_ConverseAreaSize(i32 field_ids) { return PCA_FIXED + ((field_ids + 1) & ~1); }

// ---------------------------------------------------------------------------
// The current panel
// ---------------------------------------------------------------------------

// Offsets of the current panel's parts, from the object's start. All are 0
// while no panel is current. A swapped-out object (data length 0) keeps the
// offsets it had.
struct PanelSelection {
    u16 serial;                 // panel_serial of the current object; 0 = none
    i32 length_table;           // always 24
    i32 header_block;           // 24 + 4 + 2 x entry count
    i32 header_table;           // header block + 2
    i32 geometry;               // part 1
    i32 attributes;             // part 2
    i32 texts;                  // the header texts
    i32 section[PLT_SECTIONS];  // the eight sections (section[0] = header block)
    i32 converse_area;          // 24 + panel_data_length
    i32 override_list;          // converse area + 86 + N rounded to even; 0 without an area
};

// The current selection (offsets; the serial names the object).
const PanelSelection& pnl_Selection();

// The current panel object, found again by its serial (it moves when it
// grows); null when no panel is current or it is gone. The address is good
// until the next call that may grow, shrink or free a memory object.
u8* pnl_Current();

// Addresses of the current panel's parts, computed from the offsets on each
// call; null when no panel is current.
u8* pnl_CurLengthTable();
u8* pnl_CurHeaderBlock();
u8* pnl_CurGeometry();    // PanelHeaderGeometry
u8* pnl_CurAttributes();  // PanelHeaderAttributes
u8* pnl_CurTexts();
u8* pnl_CurSection(PanelSection section);
u8* pnl_CurConverseArea();  // null also while the object has no area
u8* pnl_CurOverrideList();

// The panel size that grid panels lay out in: the size the editor imposes
// (its panel-size hooks) or, when none is imposed, the current panel's own
// height in rows and width in columns; 0 when no panel is current.
i16 pnl_GridHeight();
i16 pnl_GridWidth();

// The state byte of field id 1..state_byte_count of the current panel; null
// for any other id or without a converse area.
u8* pnl_CurStateByte(i16 field_id);

// Length of a section from the length table of `object` (the 32-bit entry
// for the field records when the 16-bit one is 0); 0 for an older layout
// that lacks the entry.
i32 pnl_SectionLength(const u8* object, PanelSection section);

// Forgets the current panel: no panel is current afterwards.
void pnl_ClearSelection();

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

// Results of pnl_Load.
enum {
    PNL_LOADED = 0,
    PNL_NOT_FOUND = 1,  // empty name, found nowhere, a menu, or not a valid panel record
    PNL_NO_MEMORY = 3,  // no memory object free
    PNL_SWAPPED = 4,    // loaded after another window's copy was swapped out
};

// Loads the panel `name` (8 bytes) into the current window and makes it
// current with its converse area, with no current field: the window's own copy when it has one,
// else a copy of another window's (head and panel data, with a fresh
// converse area), else the record from the panel files. A record read from
// a file must be a well-formed panel body (length table of 1 to 12 entries
// whose sections fit the record, a header block long enough for its parts);
// anything else answers 1 and leaves no object behind.
i16 pnl_Load(const char* name);

// The panel or menu object `name` owned by the current window (any owner
// when the current window id is 0). An object from a caller buffer (owner
// -3) only when nothing else matches. Null when none.
u8* pnl_FindLoaded(const char* name);

// Iterates the panels (kind 0) of the current window in memory-object order:
// an empty buffer (first byte 0) gives the first, a name the one after it;
// the name is copied into the 8-byte buffer. 1 delivered, 0 at the end.
i16 pnl_NextLoaded(char* name);

// Makes `object` the current panel and computes every offset of the
// selection from its length table (a swapped-out object keeps the offsets
// it had). The converse area is selected too.
void pnl_Select(u8* object);

// The offsets of the header table, parts 1 and 2 and the texts. With a block
// given, the block is the base (header block at 0) and the offsets are
// written into `out` (the selection is untouched); with null, the current
// panel's header is selected.
void pnl_SelectHeader(const u8* block, PanelSelection* out = nullptr);

// The converse area's offset (24 + panel_data_length) and, when the area
// exists, the override list's (area + 86 + the state-byte count rounded up
// to even), for the current panel.
void pnl_SelectConverseArea(u8* object);

// Grows the current panel object by n bytes (zeroed at its end) and selects
// it again at its new address. 0, or 3 when it cannot grow (nothing changes).
i16 pnl_GrowCurrent(i32 n);

// The offset of header text n + 1 within the current panel's texts: the sum
// of the first n text lengths (0 for n <= 0; n is cut to 11).
i16 unit_PanelTextOffset(i16 n);

// Address and length of header text n (1 to 11) of the current panel; null
// (length 0) when there is none or it does not lie within the header block
// as both its length word and the length table bound it.
const u8* pnl_CurHeaderText(i16 n, i16* length);

// Frees a panel object: its swapped-out body is forgotten and, when it was
// current, no panel is current afterwards.
void pnl_Unload(u8* object);

// Frees every panel and menu object owned by window `id`.
void pnl_UnloadWindow(i16 id);

// Moves the panel data of `object` to the swap file under its serial: the
// converse area moves down behind the head, the object shrinks by the data
// length and its data length becomes 0. 0 swapped; 1 not (nothing to swap,
// the body is larger than the swap file takes, or the file failed), and the
// object is as it was. The object moves: use pnl_FindBySerial afterwards.
i16 pnl_SwapOut(u8* object);

// Brings the body of a swapped-out object back (the reverse of pnl_SwapOut)
// and answers the object's new address; the object itself when it was not
// swapped out; null when the body cannot be read back or the object cannot
// grow (it stays swapped out).
u8* pnl_SwapIn(u8* object);

// A new panel object (kind 0, no owner) for a body of `data_length` bytes,
// zero-filled, with its data length and a fresh load serial written; null
// when no memory object is free.
u8* pnl_NewObject(i32 data_length);

// The live panel object with this serial; null when none.
u8* pnl_FindBySerial(u16 serial);

// The bytes of `object` (its first `length` bytes, as far as they can be
// read) that hold secret texts: the Value text and the pending values of
// every field whose input state is 's' (password). `fn` is called once per
// range with its offset and length, every range within [0, length). A
// damaged object gives the ranges that can be told apart safely.
typedef void (*PanelSecretFn)(void* context, i32 offset, i32 length);
void pnl_ForEachSecret(const u8* object, i32 length, PanelSecretFn fn, void* context);

// The container steps of a panel shown inside a field. Container panels do
// not exist yet: each gives its inert answer (0).
i16 pnl_ShowFieldPanel();
i16 pnl_AttachFieldPanel(i32 area1, i32 area2, i32 area3, i16 inside);
i16 pnl_EnterFieldPanel();

// End of the run (after mem_FreeAll): forgets the current panel, the
// swapped-out bodies and the load serials.
void pnl_Reset();
