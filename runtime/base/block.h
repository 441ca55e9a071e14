// Parameter blocks: the shapes of the blocks that callers pass, the part copy
// rule, the converse block and the handle text for large variable parts.
//
// A block belongs to the caller and nothing in it is trusted: every length is
// checked when the block is opened, and the engine reads and writes only the
// parts that the checked length table describes.
#pragma once

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// General blocks
//
//   +0  i16 return field
//   +2  i16 table length in bytes, its own word included
//   +4  i16 part lengths, one per part
//   +2 + table length: the parts back to back

enum { BLK_MAX_TOTAL = 0x40000000 };  // no block can describe more than this

// A block whose length table has been checked: the table length is even and
// at least 2, every part length is 0 or more, and the parts add up to less
// than BLK_MAX_TOTAL.
struct BlockView {
    u8* block;
    i16 table_length;
    i16 part_count;  // table_length / 2 - 1
};

// Checks the table of `block`. Result 0 and `view` set, or 1 for a null or
// malformed block (view then describes no parts).
i16 blk_Open(u8* block, BlockView* view);

// Length of part k (1 = the first part); 0 when the table has no entry k.
i16 blk_PartLength(const BlockView* view, int k);

// Start of part k and its length; null (length 0) when the part is absent.
u8* blk_Part(const BlockView* view, int k, i32* length);

// The part copy rule: moves min(dst_len, src_len) bytes and answers that
// count. The destination's bytes beyond it keep what they held; with
// `fill` >= 0 they are set to that byte instead. A length below 0 counts as 0.
i32 blk_CopyPart(u8* dst, i32 dst_len, const u8* src, i32 src_len, int fill = -1);

// Applies the copy rule part by part between two records of the length-table
// shape: part k of `src` goes to part k of `dst` for every k both have.
void blk_CopyParts(const BlockView* dst, const BlockView* src, int fill = -1);

// NameBlock: i16 return field, 8-character name at +2.
inline char* blk_Name(u8* block) { return reinterpret_cast<char*>(block + 2); }

// TextBlock: i16 return field, i16 text length at +2, text from +4. The
// length is answered through `length`; result null for a null block or a
// negative length.
u8* blk_Text(u8* block, i16* length);

// ---------------------------------------------------------------------------
// Converse block: the block of the converse calls

#pragma pack(push, 1)
struct ConverseKeyArea {
    i16 key_code;
    i16 cursor_field;
    i16 cursor_list_pos;
    i16 cursor_tab_pos;
    i16 cursor_occurrence;
    i16 event_field;
    i16 event_list_pos;
    i16 event_tab_pos;
    i16 event_occurrence;
    i16 event_detail;
    i16 option_bits;
    i16 cursor_row;
    i16 cursor_col;
    i16 event_row;
    i16 event_col;
    i16 request_mode;
    i16 group_first_row;
    i16 event_group_row;
    i16 group_first_col;
    i16 event_group_col;
};
static_assert(sizeof(ConverseKeyArea) == 40, "key area layout");

struct ConverseNames {
    char panel_name[8];
    char cursor_field_name[30];
    char event_field_name[30];
    char control_info[30];
    char frame_flag;
    char report_moves;
    char click_letter;
    char capture_letter;
    char wait_mode;
    char entry_letter;
    char changed_flag;
    char wait_seconds;
    char next_panel_name[8];
    char subpanel_name[8];
};
static_assert(sizeof(ConverseNames) == 122, "names area layout");
static_assert(offsetof(ConverseNames, frame_flag) == 98, "names area layout");
static_assert(offsetof(ConverseNames, next_panel_name) == 106, "names area layout");

struct ConversePosition {
    i16 position_mode;  // 0 none, 1 place at row/column, 2 move by row/column
    i16 row;
    i16 column;
};
static_assert(sizeof(ConversePosition) == 6, "position layout");

struct ConverseOpenFlags {
    char open;  // 'y' open a window first, 'x' reset the panel in its window
    char mode;  // 'o' only open, 't' show in the parent frame again, 'n' do not display
};
static_assert(sizeof(ConverseOpenFlags) == 2, "open flags layout");
#pragma pack(pop)

// Table entries of the converse block, as byte offsets from the block.
enum {
    CNV_TABLE_LENGTH = 2,
    CNV_KEY_LENGTH = 4,
    CNV_NAMES_LENGTH = 6,
    CNV_POSITION_LENGTH = 8,
    CNV_OPEN_FLAGS_LENGTH = 10,
    CNV_AREA1_LENGTH = 12,  // data areas 1 to 5 follow at 12, 14, 16, 18, 20
    CNV_AREA1_LENGTH32 = 28,  // 32-bit lengths of areas 1 to 3 at 28, 32, 36
    CNV_FULL_TABLE = 38,
};

// The parts of a converse block, located through its length table. Entries
// that the table does not reach count as 0; a part of length 0 is absent
// (null). Data areas 1 to 3 take their 32-bit lengths when the 16-bit entry
// is 0 and the table reaches the 32-bit word (table length above 29, 33, 37).
// Area 4 is located (area 5 follows it) but never bound.
struct ConverseLayout {
    u8* block;
    i16 table_length;
    ConverseKeyArea* key_area;
    i16 key_length;
    ConverseNames* names;
    i16 names_length;
    ConversePosition* position;
    i16 position_length;
    ConverseOpenFlags* open_flags;
    i16 open_flags_length;
    u8* area[5];
    i32 area_length[5];
};

// Locates the parts of a converse block. Result 0, or 1 for a null block or a
// malformed table (a negative or odd table length, a negative part length,
// parts adding up past BLK_MAX_TOTAL); `out` then holds no parts.
i16 blk_OpenConverse(u8* block, ConverseLayout* out);

// Points the engine's converse state at a converse block (called at the start
// of every converse call and after every nested conversation). Result 0, or 1
// for a malformed block, which leaves the state as it was.
i16 api_SetConverseBlock(u8* block);

// The converse block the engine works with now (parts null before the first).
const ConverseLayout* api_CurrentConverse();

// The frame-converse flag of the conversation under way (0 when none): set
// by the converse request, read by the window layer, which then lets windows
// other than the conversation's end the wait.
char api_FrameConverseFlag();
void api_SetFrameConverseFlag(char flag);
