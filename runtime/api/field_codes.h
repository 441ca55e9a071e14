// Handlers of the field definition codes: put, get and delete a field of
// the current panel.
//
// The block of each is a field definition record (runtime/fields/field.h)
// with the return field in place of its record length.
#pragma once

#include "runtime/base/base.h"

// Code 7: creates or replaces the field the block describes. 0; 1 for a
// malformed block, an id below 0 or above 5000, or no current panel.
i16 api_PutField(u8* block);

// Code 8: copies the definition of the field with the block's id into the
// block (id 0 by the name in its character part, -1 the current field). 0;
// 1 when there is no such field or the block is malformed.
i16 api_GetField(u8* block);

// Code 36: deletes the field with the block's id and its occurrences. 0,
// also when no field has the id; 1 for a malformed block or an id below 0 or
// above 5000.
i16 api_DeleteField(u8* block);

// Codes 13, 42, 43 and 27: bind the block itself as the current panel's data
// area 1 (program data), 2 (colour letters), 3 (state letters) or 5 (field
// bytes). Codes 13, 42 and 43 bind nothing while the current window is a
// "$par" frame and ?TBF is '1'. -1: the block is the caller's data and keeps
// its first word.
i16 api_SetDataArea(u8* block);
i16 api_SetColourArea(u8* block);
i16 api_SetStateArea(u8* block);
i16 api_SetFieldByteArea(u8* block);

// Code 14: writes the address of data area 1 into the block's first four
// bytes (0 when none is bound or the mode word has flag 1). -1.
i16 api_GetDataArea(u8* block);

// Code 67: the next field definition of the current panel; a return field of
// -1 starts at the first. 0; 1 at the end or for a malformed block.
i16 api_GetNextField(u8* block);

// Code 138: the number of field ids of the current panel.
i16 api_GetFieldCount(u8* block);

// Code 58: gives the field (and occurrence) the block names the block's
// value and shows it. 0; 1 no such field or occurrence, malformed block.
i16 api_SetFieldValue(u8* block);

// Code 89: reads the named field's current value from its control into the
// block's Value text and its length entry. 0; 1 no such field, malformed
// block.
i16 api_GetFieldValue(u8* block);

// Code 84: makes the field (and occurrence) the block names current and
// hands the block's numeric words at +14 (start; negative values show the
// previous highlight again) and +28 (length) and its colour byte (+70) to
// the highlight tracking (fld_TrackPreviousField). An occurrence that the
// group does not show is not scrolled into view: the field itself stays
// selected. 0; 1 no such field, malformed block.
i16 api_SetCursorField(u8* block);
