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

// The current group's offsets (all 0 when none is current).
struct CurrentGroup {
    u16 serial;     // panel_serial of the panel the offsets belong to
    i32 record;     // the record
    i32 numeric;    // its numeric part; 0 = no current group
    i32 character;
    i32 variable;
    i16 numeric_length;
    i16 character_length;
    i16 variable_length;
};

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
