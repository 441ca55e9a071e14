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
