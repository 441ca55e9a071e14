// Handlers of the field-group codes: put, get, iterate and delete the field
// groups of the current panel.
//
// The block of each is a group record (runtime/store/group.h) with the
// return field in place of its record length.
#pragma once

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Field groups
// ---------------------------------------------------------------------------

// Code 28: inserts or replaces the group the block describes and redraws
// it. 0; 1 for a malformed block, no current panel or no free id left.
i16 api_PutGroup(u8* block);

// Code 29: copies the group with the block's id into the block. 0; 1 absent
// or a malformed block.
i16 api_GetGroup(u8* block);

// Code 39: deletes the group with the block's id. 0; 1 absent or malformed.
i16 api_DeleteGroup(u8* block);

// Code 69: the next field group. A return field of -1 restarts at the first
// group; otherwise the walk first moves past the group returned last. The
// group's id is written as the numeric part's first word and the group is
// copied as by code 29. 0; 1 at the end.
i16 api_GetNextGroup(u8* block);

// Forgets the iteration of code 69.
void api_ResetGroupIteration();

// ---------------------------------------------------------------------------
// Repeat groups
// ---------------------------------------------------------------------------

// Code 20: inserts or replaces the repeat group the block describes (a
// RepeatGroupRecord, runtime/store/group.h). 0; 1 when nothing could be
// stored (a malformed block, no current panel, no free id left).
i16 api_PutRepeat(u8* block);

// Code 21: copies the repeat group with the block's id into it. 0; 1 absent.
i16 api_GetRepeat(u8* block);

// Code 37: deletes the repeat group with the block's id. 0, also when no
// group has the id.
i16 api_DeleteRepeat(u8* block);

// Codes 57 and 106: set / read the scroll state of a repeat group (group id
// -1: the paged window's page), runtime/store/scroll.h. That result.
i16 api_SetRepeatScroll(u8* block);
i16 api_GetRepeatScroll(u8* block);
