// Combo boxes of fields: creation, items, the value and the drop-down list.
//
// Combo kind, from the field's data_type: 2 simple combo (always-open list
// with an edit), 1 drop-down list (no free text), 0 a drop-down combo with an
// edit, except that input state 'p' also makes it a drop-down list. A combo
// value is a run of item-length items whose first slot is not an item: the
// items start at the second slot. Items are handled in CTL_ITEM_MAX bytes
// (runtime/windows/ctlbutton.h); longer items are cut.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// 'o': see runtime/windows/ctlcreate.h.
i16 ctl_CreateComboBox(const char* value, i32 length);

// Adds one item (blank-padded to the item length, cut at it). 0.
i16 ctl_AddComboItem(i16 length, const char* text);

// Empties the list and adds the items of value from byte `start` on: whole
// items, then the blank-trimmed rest when not empty (so length 0 with
// start 0 adds nothing; see ctl_SetComboValue). 0.
i16 ctl_LoadComboItems(const char* value, i32 length, i32 start);

// ctl_LoadComboItems from the second slot. 0.
i16 ctl_FillComboBox(const char* value, i32 length);

// Selects the first item that begins with `text`; the index or -1.
i32 ctl_SelectComboString(const char* text);

// Sets the value: drop-down lists select the matching item (none matching:
// no selection, or with behaviour flag 8 the list becomes that one value,
// selected); other combos take the text into their edit. 0.
i16 ctl_SetComboValue(const char* value, i32 length);

// Opens the drop-down list of the current combo field. 0.
i16 ctl_OpenComboDropDown();

// The subclass procedures of combo boxes (slot 3) and their colour subclass.
LRESULT CALLBACK ctl_ComboProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ctl_ComboColourProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);

// The combo kind of the current field (0, 1, 2 as above; 1 for kind 0 with
// input state 'p').
i16 ctl_ComboKind();
