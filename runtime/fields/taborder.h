// The field id list and the tab order of the current panel.
//
// Two sections of the panel object order its fields, both made of i16 field
// ids: the field id list holds every field id in screen order (masters
// before the occurrences of their repeat group; scroll bars of the older
// group layout are kept out), and the tab order holds the ids that the Tab
// key visits, in visiting order. The tab order may hold 0 entries: holes
// left by an explicit tab number beyond its end, which a later insertion at
// that position fills without growing the list.
//
// Each field's field_number (1-based index in the id list) and tab_number
// (1-based index in the tab order, 0 when absent) are kept current in every
// record after each change of either list.
#pragma once

#include "runtime/base/base.h"

// TabWrapState: how the last next/previous search ended.
enum : u8 {
    TAB_NO_WRAP = 0,
    TAB_WRAPPED = 1,      // the step wrapped round the panel
    TAB_SUB_PANEL = 2,    // the step moved into another container sub-panel
};

// Entries of the id list and the tab order, and the entry at an index (0 for
// an index outside the list).
i16 fld_IdListCount();
i16 fld_IdListAt(i16 index);
i16 fld_TabOrderCount();
i16 fld_TabOrderAt(i16 index);

// The 0-based index of `id` in the id list, or -1.
i16 fld_IdListIndexOf(i16 id);

// True when the current field is a scroll bar that the id list leaves out.
bool fld_IsListedOut();

// Inserts the current field's id (new_id) into the id list after
// preceding_id, the id of the record before it in the field-records section
// (0 when it is the first), or, for an occurrence, among the occurrences of
// its repeat group in screen order. Sets its field_number. The current field
// stays current. 0, or 3 when the panel cannot grow.
i16 fld_InsertInIdList(i16 preceding_id, i16 new_id);

// Removes every entry of `id` from the id list. 0 or 3.
i16 fld_RemoveFromIdList(i16 id);

// field_number := 1 + the current field's index in the id list (0 when it is
// not listed).
void fld_SetIdListPosition();

// Inserts the current field (whose id is given) into the tab order and sets
// its tab_number. A tab_number above 0 asks for that position (holes are
// left up to it); a tab_number of 0 or less places it after the nearest
// field before it in screen order that has a tab position, past the run of
// another field group; a tab_number beyond the largest field id goes to the
// end. 0 or 3.
i16 fld_InsertInTabOrder(i16 id);

// Removes every entry of the current field's id from the tab order and sets
// its tab_number to 0. 0 or 3.
i16 fld_RemoveFromTabOrder();

// Removes every entry of `id` from the tab order (any field). 0 or 3.
i16 fld_RemoveIdFromTabOrder(i16 id);

// The 1-based index of `id` in the tab order, 0 when absent.
i16 fld_GetTabPosition(i16 id);

// The id of the next (previous) field after (before) `id` in the tab order
// that can take input: a non-zero entry whose field can be selected, has no
// "No tab stop" and whose skip state is not 'y' ('g' counting as 'y'). mode
// is the occurrence whose input state counts (-1 the field's own). The
// panel's cursor-wrap letter decides at the end of the list: 'n' stays on
// the start, 'r' wraps and reports it (TAB_WRAPPED), anything else wraps
// quietly. When no entry can take input the search ends after one round and
// answers `id` itself; an empty tab order answers 0. The current field stays
// as it was.
i16 fld_NextInTabOrder(i16 id, i16 mode);
i16 fld_PrevInTabOrder(i16 id, i16 mode);

// The TabWrapState of the last next/previous search.
u8 fld_GetTabWrapState();

// Writes every record's field_number and tab_number from the two lists.
void fld_RenumberFields();
