// Handlers of the static item codes: put, get, iterate and delete the static
// items of the current panel.
//
// The block of each is a static record (runtime/store/statics.h) with the
// return field in place of its record length.
#pragma once

#include "runtime/base/base.h"

// Code 9: inserts or replaces the static item the block describes. 0; 1 for
// a malformed block or no current panel.
i16 api_PutStatic(u8* block);

// Code 10: copies the item found by the block's id (id 0: its row and
// column) into the block. 0; 1 absent or a malformed block.
i16 api_GetStatic(u8* block);

// Code 68: the next static item. A return field of -1 restarts at the first
// item; otherwise the walk first moves past the item returned last. The
// item's id, row and column are written into the numeric part and the item
// is copied as by code 10. 0; 1 at the end.
i16 api_GetNextStatic(u8* block);

// Code 82: deletes the item found by the block's id and erases its area. 0;
// 1 absent or a malformed block.
i16 api_DeleteStatic(u8* block);

// Forgets the iteration of code 68 (a new run starts at the first item).
void api_ResetStaticIteration();
