// Field groups of the current panel: the current group record.
//
// Groups are GroupRecords in the groups section of the current panel object
// (runtime/store/panel.h):
//
//   +0   i16 record_length (the whole record, this word included)
//   +2   i16 part_lengths[]: [0] the table's own size (12; 8 in older
//        records), [1] numeric part, [2] character part, [3] variable part,
//        [4] member-list length (title offset), [5] title length
//   then the numeric part, the character part and the variable part
//
// The current group is kept as offsets from the start of the current panel
// object together with the panel's load serial, never as addresses: the
// object moves whenever it grows.
#pragma once

#include "runtime/base/base.h"

// Numeric part (i16 each).
enum {
    GN_ID = 0,
    GN_ROW = 2,
    GN_COLUMN = 4,
    GN_WIDTH = 6,
    GN_HEIGHT = 8,
    GN_MEMBER_COUNT = 10,
    GN_FONT_ID = 12,
};

// Character part.
enum {
    GC_NAME = 0,
    GC_ARROW_MODE = 30,
    GC_HIGHLIGHT_COLOUR = 31,        // ColourCode of the highlight; 0 = colour 2
    GC_HIGHLIGHTED_OCCURRENCE = 32,  // run time: occurrence whose members are highlighted, 0 none
    GC_GROUP_TYPE = 33,
    GC_FRAME_FLAG = 44,
    GC_FRAME_STYLE = 46,
};

// Where the current record of a group section lies: offsets from the start
// of the panel object (all 0 when none is current). Field groups and repeat
// groups keep their current record this way.
struct RecordOffsets {
    u16 serial;     // panel_serial of the panel the offsets belong to
    i32 record;     // the record
    i32 numeric;    // its numeric part; 0 = no current record
    i32 character;
    i32 variable;
    i16 table_length;  // the record's own length-table size (8 or 12, or more)
    i16 numeric_length;
    i16 character_length;
    i16 variable_length;
};

// The current field group's offsets.
using CurrentGroup = RecordOffsets;

// Makes the group with that id the current group. 0 found; -1 absent (or
// no panel is current), and then no group is current. Records whose lengths
// do not fit the section end the walk.
i16 grp_Find(i16 id);

// The selection as it stands, to put back with grp_Restore; grp_ClearCurrent
// leaves no group current.
CurrentGroup grp_Current();
void grp_Restore(const CurrentGroup& saved);
void grp_ClearCurrent();

// The current group's numeric and character parts; null when no group is
// current or the panel it was found in is no longer current. Good until the
// next call that may grow a memory object.
u8* grp_CurNumeric();
u8* grp_CurCharacter();

// A byte of the current group's character part; 0 beyond the stored part or
// without a current group.
u8 grp_Chr(int offset);

// ---------------------------------------------------------------------------
// Field groups: records, put, get, delete, members
// ---------------------------------------------------------------------------

enum {
    GR_TABLE = 2,          // the length table within a record
    GR_TABLE_SIZE = 12,    // the table of a new record: six entries
    GR_OLD_TABLE_SIZE = 8, // older records: four entries, no title
    GR_NUMERIC_SIZE = 14,
    GR_CHARACTER_SIZE = 48,
    GR_FIXED = 76,         // record length without the variable part
    GR_NUMERIC_WITH_FONT = 13,  // shorter numeric parts have no font_id
    GRP_MAX_ID = 500,
};

// When a well-formed record starts at `position` of the groups section (of
// `section_length` bytes), makes it the current group and answers its
// record_length; 0 past the end or at a record whose lengths do not fit
// (the walk ends there).
i16 grp_Nth(i16 section_length, i16 position);

// The lowest id from 1 to 500 that no group of the current panel uses; 0
// when all 500 are taken (or no panel is current).
i16 grp_NextFreeId();

// The current group's variable part and its member list and title, each
// clamped to the stored variable part: the member count is at most what
// the member list holds, the title lies wholly inside the part. Null / 0
// without a current group.
u8* grp_CurVariable();
i16 grp_MemberCount();
i16 grp_MemberAt(i16 index);  // 0-based; 0 outside the list
const u8* grp_Title(i16* length);
i16 grp_Num(int offset);      // numeric word; 0 beyond the stored part

// True when `id` is one of the current group's members.
bool grp_HasMember(i16 id);

// Function code 28: inserts or replaces the group the caller's record
// describes, links its members and, on a displayed window, redraws its
// frame. 0; 1 for a malformed record, no current panel, no free id left or
// a panel that cannot hold the record.
i16 grp_Put(u8* block);

// Function codes 29 and 69: copies the group with the record's id into the
// record, every copy bounded by the caller's part. 0 found; 1 absent or a
// malformed record.
i16 grp_Get(u8* block);

// Function code 39: deletes the group with the record's id, erasing its
// frame and detaching its members. 0 deleted; 1 absent or malformed.
i16 grp_Delete(u8* block);

// Set / clear the group id of the current group's members (fields that do
// not exist are passed over); linking also keeps the members next to each
// other in the tab order. The current group stays current. 0.
i16 grp_LinkMembers();
i16 grp_DetachMembers();

// ===========================================================================
// Repeat groups: records, put, get, delete, layout and occurrence data
// ===========================================================================
//
// RepeatGroupRecords live in the repeat-group section of the current panel:
//
//   +0   i16 record_length
//   +2   i16 part_lengths[5]: [0] table size (10), [1] numeric part (44),
//        [2] character part (34), [3] variable part (even), [4] bytes of the
//        member list at the start of the variable part
//   then the numeric, character and variable parts
//
// The variable part holds the member ids and, after them, either a file
// reference (i16 -1, i16 name length, the name) or the occurrence texts
// (per member an i16 count, then per member an i16 text length, then the
// texts member by member). The occurrences of a group lie one after another
// in the program data record, occurrence_length bytes each, the members'
// values in member order.

// Numeric part (i16 each).
enum {
    RN_ID = 0,
    RN_ROW = 2,
    RN_COLUMN = 4,
    RN_WIDTH = 6,
    RN_HEIGHT = 8,
    RN_OCCURRENCE_ROWS = 10,
    RN_VISIBLE_ROWS = 12,
    RN_SPACING = 14,
    RN_FIRST_VISIBLE = 16,
    RN_PAGE_SIZE = 18,
    RN_VSCROLL_FIELD = 20,
    RN_COLUMNS = 22,
    RN_COLUMN_GAP = 26,
    RN_HORIZONTAL_OFFSET = 28,
    RN_HORIZONTAL_STEP = 30,
    RN_HSCROLL_FIELD = 32,
    RN_CURRENT_OCCURRENCE = 34,
    RN_BUFFER_NUMBER = 38,
    RN_OCCURRENCE_LENGTH = 40,
    RN_MEMBER_COUNT = 42,
};

// Character part.
enum {
    RC_BORDER_STYLE = 0,
    RC_NAVIGATION = 1,
    RC_REPEAT_FLAGS = 2,
    RC_RELAYOUT = 3,
};

enum {
    RR_TABLE = 2,
    RR_TABLE_SIZE = 10,
    RR_NUMERIC_SIZE = 44,
    RR_CHARACTER_SIZE = 34,
    RR_FIXED = 90,      // a record without its variable part
    RPT_MAX_ID = 100,
    RPT_FILE_MARK = -1, // first word of a file reference
};

// The current repeat group's offsets (numeric == 0: none current).
using CurrentRepeat = RecordOffsets;

// Makes the repeat group `id` current. 0 found; -1 absent (none current).
i16 rpt_Find(i16 id);

// When a well-formed record starts at byte `position` of the section (of at
// most `section_length` bytes), makes it current and answers its length; 0
// past the end or at a malformed record.
i16 rpt_Nth(i16 section_length, i16 position);

// Lowest id of 1..100 no repeat group of the panel uses; 0 when all are
// taken or no panel is current.
i16 rpt_NextFreeId();

CurrentRepeat rpt_Current();
void rpt_Restore(const CurrentRepeat& saved);
void rpt_ClearCurrent();
bool rpt_HasCurrent();

// Makes the current field's repeat group current. 0; -1 when the field
// belongs to none (or it is gone).
i16 rpt_FindOfField();

// Numeric words of the current group: 0 beyond the stored part; a set
// beyond it is dropped.
i16 rpt_Num(int offset);
void rpt_SetNum(int offset, i16 value);
u8 rpt_Chr(int offset);
void rpt_SetChr(int offset, u8 value);

// Members, clamped to the stored member list (entry [4] and the variable
// part): 0-based index; 0 outside the list. rpt_MemberIndex is the index of
// `id`, -1 when it is no member.
i16 rpt_MemberCount();
i16 rpt_MemberAt(i16 index);
i16 rpt_MemberIndex(i16 id);

// The file reference's name (not terminated) and its length clamped to the
// variable part; null when the group has none.
const u8* rpt_FileName(i16* length);

// Occurrences of the whole table (columns x occurrence_rows, each at least
// 1) and occurrences on screen (columns x visible_rows).
i32 rpt_TotalOccurrences();
i32 rpt_VisibleOccurrences();

// Function code 20: inserts or replaces the group the caller's record
// describes, lays it out when it is new (or had no members) and draws its
// border on a displayed window. Every part is copied by the part rule, none
// past the stored part. 0; 1 for a malformed record, no current panel, no
// free id (nothing stored) or a panel that cannot grow.
i16 rpt_Put(u8* block);

// Function code 21: copies the group with the record's id into the record,
// every copy bounded by the caller's parts. 0; 1 absent or malformed.
i16 rpt_Get(u8* block);

// Function code 37: deletes the group with the record's id, its occurrence
// records and its border; members and scroll bars are detached. 0; 1 absent
// or malformed.
i16 rpt_Delete(u8* block);

// Lays out the current group: occurrence_length, visible_rows, one
// occurrence record per visible member occurrence (earlier ones replaced),
// the tab order and the panel's data and attribute lengths. 0; 1 none current.
i16 rpt_LayOut();

// Deletes the current group's occurrence records and sets the repeat group
// id of its members and scroll-bar fields to 0. The group stays current. 0.
i16 rpt_DetachMembers();

// Draw / erase the current group's border (when it has a style and the
// window is shown); drawing also loads a text-file group's rows. 0.
i16 rpt_DrawBorder();
i16 rpt_EraseBorder();

// From the group's first member record on, makes current the first field
// record of the current group that is `id` or an occurrence of `master` with
// occurrence number n (exact), or n and later and not in skip state. 0; 1.
i16 rpt_SelectOccurrenceField(i16 id, i16 master, i16 n, bool exact);

// The first record of the current group not in skip state (inside the
// window's visible area when it scrolls the group), else the first member.
i16 rpt_FirstEnterableField();

// The occurrence text of the current field for its absolute occurrence
// (first_visible + its occurrence number), or null with *length 0.
const u8* rpt_GetOccurrenceText(i16* length);

// Address of the current field occurrence's value (its repeat group is
// found): the program data record, the caller's buffer or the text-file
// rows, with the group's first_visible and the buffer's first buffered
// occurrence applied; null when nothing is bound or the value would lie
// outside what is bound.
u8* rpt_FieldDataPointer();

// The per-occurrence attribute byte of the current field in `table` (kind
// 'a' attribute table, 't' table-mode table) for occurrence n (1-based;
// -1 the field's own on screen). Occurrences past the table answer 'o' for
// 't' and 0 for 'a'.
u8 rpt_OccurrenceAttribute(const u8* table, char kind, i16 n);
