// List boxes of fields: creation, items, special lists, selection.
//
// A list value is a run of items of the field's item length; a shorter last
// item is blank-trimmed. With special format 't' or 'h' every pair of blanks
// in an item becomes a tab on the way into the control and every tab two
// blanks on the way back. Items are handled in buffers of CTL_ITEM_MAX bytes
// (runtime/windows/ctlbutton.h): longer items are cut.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// 'l': see runtime/windows/ctlcreate.h.
i16 ctl_CreateListBox(const char* value, i16 length);

// Adds one item of `length` bytes (blank-padded to the item length). 0.
i16 ctl_AddListItem(i16 length, const char* text);

// Empties the list and fills it from `value` ("FONTLIST": the font
// families). 0.
i16 ctl_FillListBox(const char* value, i32 length);

// Adds the installed font families. 0.
i16 ctl_AddFontFamilies();

// Lists a directory: an empty path or one ending in '\' gets "*.*"; mode 2
// lists directories and drives, any other mode files. `path` has room for
// length + 4 bytes. 0.
i16 ctl_ListDirectory(char* path, i16 length, i16 mode);

// n 0 removes the selection; -1 selects the value itself, n > 0 the n-th
// item of the value. 0.
i16 ctl_SelectListItem(const char* value, i16 n);

// Selects the first item that begins with `text` (terminated). 0.
i16 ctl_SelectListString(const char* text);

// "C:" becomes "[-c-]" in place (`text` has room for 6 bytes). 0.
i16 ctl_FormatDriveItem(char* text);

// Reads item `index` into the item-length slot at buffer + position (blank-
// filled first). Modes 2 and 5 give bracketed directory items back bare
// ("..", a drive letter and a colon: answered as -1). Answers the length,
// 0 for no such item.
i16 ctl_ReadListItem(i32 index, char* buffer, i32 position, i16 mode);

// The selected item (LB_GETCURSEL) read as ctl_ReadListItem does.
i16 ctl_GetListSelection(char* buffer, i32 position, i16 mode);

// The index of the item read last. 0.
i16 ctl_GetLastListIndex(i16* index);

// Multi-selection lists: from the 1-based `first` selected item on, one
// item per item-length slot while a whole slot fits in buffer_length bytes.
// Answers the bytes filled.
i32 ctl_GetSelectedItems(char* buffer, i32 buffer_length, i16 mode, i16 first);

// Clears every selection, then selects the items of the value that the list
// holds, up to the first blank item (0x00 then 0xFF selects all). 0.
i16 ctl_SetSelectedItems(const char* value, i16 length);

// Reads the item under the mouse cursor into buffer; its length or 0.
i16 ctl_GetItemUnderCursor(char* buffer, i16 mode);

// UpdateWindow on the current control when it is a multi-line or right or
// centre aligned edit. 0.
i16 ctl_UpdateFormattedEdit();

// The subclass procedure of list boxes (slot 2).
LRESULT CALLBACK ctl_ListProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);

// Blanks pairs to tabs (to_tabs) or tabs to two blanks, from source
// (length bytes) into destination of `capacity` bytes; answers the output
// length.
i32 ctl_ConvertTabs(const char* source, i32 length, char* destination, i32 capacity, bool to_tabs);
