// Putting, getting and deleting field definitions of the current panel.
//
// A caller's block is a FieldRecord with the return field in place of
// record_length: its length table, then the numeric part, the character part
// and the texts. Nothing in it is trusted. The table must be even and hold
// entries 0 to 3 (8 bytes or more); the part lengths and the single text
// lengths must not be negative, the numeric part must hold the id, and the
// single texts must fit the texts part. Every part is copied by the part
// rule: never more than the smaller of the caller's and the stored length,
// never past either record.
//
// The field-records section is kept in screen order (row, then column; a new
// record goes behind the records at the same cell), and after every put and
// delete the field offset table, the id list, the tab order, the state bytes
// and the header's field count agree with the records.
#pragma once

#include "runtime/base/base.h"

// Creates or replaces one field of the current panel (function code 7). The
// id in the caller's numeric part names the field to replace; 0 or an id that
// no field has creates one (0 takes the lowest free id). A caller's
// occurrence of 2 or more makes an occurrence record, whose master must be a
// field of the panel. A new record gets the current layout whatever the
// caller's; a replaced record's parts grow to the caller's and never shrink.
// 0 done; 1, and nothing changes, for a malformed block, an id below 0 or
// above 5000, an occurrence without a proper master, a put that would turn a
// field into an occurrence or back, a record that would pass 32767 bytes,
// or no current panel.
i16 fld_PutDefinition(u8* block);

// Copies the definition of a field into the caller's block (function code
// 8): id 0 finds the field by the name in the block's character part (masters
// and plain fields of the current panel), -1 takes the current field. The
// numeric part is the definition's with the field's own 20 bytes over it
// (an occurrence's position and numbers), tab_number 0 for a display-only
// field. Texts go one by one to the caller's places when the caller gives
// single lengths (or a texts part of 0), else the texts part at once with
// the stored single lengths. The current field is as it was afterwards.
// 0; 1 when no such field exists or the block is malformed.
i16 fld_GetDefinition(u8* block);

// Deletes the field named by the id in the block's numeric part, with its
// occurrence records and its override entries. 0 deleted; 1 when no field
// has the id or the block is malformed. No field is current afterwards.
i16 fld_Delete(u8* block);

// The same for a field id.
i16 fld_DeleteById(i16 id);

// True when `block` is a well-formed caller record (see above).
bool fld_IsWellFormedBlock(u8* block);

// Opens room for a record of `length` bytes at `at` in the field-records
// section and writes its length word and table: {30, 52, 74, length - 158}
// for a record longer than 81 bytes, else the occurrence table {4, 20}. 0 or 3.
i16 fld_InsertEmptyRecord(i32 at, i16 length);

// Takes id `wanted` (or, for 0, the first unused id of the offset table, else
// one past its end) for the record at `at`: the table grows to cover it, the
// entry becomes at + 1 and the header's field count goes up by one. The id,
// or 0 when none can be had (no id left below 5001, or the panel cannot grow).
i16 fld_AssignId(i32 at, i16 wanted);

// Gives field `id` a state byte of 0, growing the state bytes to cover it.
// 0 or 3.
i16 fld_CoverStateByte(i16 id);

// Rewrites the offset table from the records: every id's entry is its
// record's offset + 1, every other entry 0.
void fld_RebuildOffsetTable();
