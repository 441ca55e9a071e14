// Program-data and attribute-area layouts of the current panel.
//
// Every field owns a slice of the caller's program-data record at its data
// offset and one byte of the caller's attribute areas at its program number.
// The layout gives them out in record order: single fields one after the
// other, the members of a group following (or, for a group of one selected
// member, sharing) one slice, a repeat group room for all its occurrences.
// The totals go into the panel header: program length at geometry +12
// (program_length32 at +40) and attribute-area length at +10
// (program_count32 at +44); a total above 32767 is stored as -1 in the i16
// word with the full value in the i32 one.
//
// Offsets are 32-bit: a record of 40000 bytes is valid. A field whose offset
// does not fit its i16 word gets -1 there and the offset in data_offset32;
// an offset that passes 2^31 - 1 is an overflow.
//
// Name sharing: with a name list set (cnv_SetLayoutOutputs), fields of equal
// names share one data slice and one attribute byte.
#pragma once

#include "runtime/base/base.h"

enum {
    LAYOUT_NAME_CHARS = 30,   // a field name is compared on at most 30 characters
    LAYOUT_TRACKED_MAX = 100, // groups and repeat groups remembered in one pass
};

// Remembers where name sharing keeps its lists: the names (each NUL-ended,
// the list ended by a second NUL) in `names_cap` bytes; per name an i32 data
// position, an i32 attribute position (a stored position is the position +
// 1; 0 none yet) and an i16 occurrence length, `entries` of each. A null
// `names` (or no room) switches name sharing off. A name that no longer fits
// the lists is laid out without sharing.
void cnv_SetLayoutOutputs(char* names, i32 names_cap, i32* data_positions, i32* attr_positions,
                          i16* occurrence_lengths, i32 entries);

// Lays out the program data of the current panel from `start`: data offsets
// of the fields, occurrence lengths of the repeat groups, and the panel's
// program length (end minus start). 0; -1 when an offset overflowed (the
// layout is then incomplete and the length is not stored); 1 without a
// current panel.
i16 cnv_ComputeDataLayout(i32 start);

// Lays out the attribute bytes of the current panel from program number
// `first`: program numbers of the fields and the attribute-area length
// (end minus first). 0; -1 on overflow; 1 without a current panel.
i16 cnv_ComputeAttrLayout(i32 first);

// The current panel's program-data length and attribute-area length as the
// header holds them (the i32 forms when the i16 word is -1); 0 without a
// current panel.
i32 cnv_GetDataLength();
i32 cnv_GetAttrAreaLength();
