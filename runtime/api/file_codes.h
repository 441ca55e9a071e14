// Handlers of the file codes of the call interface: the caller's file
// locator, and the panel file and record codes.
#pragma once

#include "runtime/base/base.h"

// Code 126: registers the caller's file locator, whose 32-bit address stands
// at +0 (0 keeps the locator already registered), and stops the short error
// reports. The block holds the address, not a return field, so the answer is
// -1 and the block stays as it is; 1 for a null block.
i16 api_SetFileLocator(u8* block);

// Code 1: opens the panel file of the open block and makes it current
// (pf_Open). 0; 1 not found or a malformed block; 2 cannot open, too many
// files or not a panel file.
i16 api_OpenFile(u8* block);

// Code 23: closes the current panel file (pf_Close). Answers 0.
i16 api_CloseFile(u8* block);

// Code 24: creates an empty panel file and makes it current (pf_Create).
// 0; 1 open already, no free entry, cannot be created, or a malformed block.
i16 api_CreateFile(u8* block);

// Code 60: deletes the record named at +2 from the current panel file
// (pf_Delete). 0; 1 not found or no file; 2 damaged index; 5 write failed.
i16 api_DeleteRecord(u8* block);

// Code 83: the name at +2, blanks cut and '.' added, becomes the stem of
// side file names (pf_SetPathStem). 0; 1 for a null block.
i16 api_SetSiblingBase(u8* block);

// Code 124: a name at +2 (first byte not 0) reads that record's body over
// the block from +0; a 0 at +2 and the name at +4 answers the record's
// length (0: none) as an i32 at +0. The name is looked up in every open file
// and remembered for code 125. Answers -1; 1 for a null block.
i16 api_ReadRecord(u8* block);

// Code 125: writes the block as the body of the record named by the last
// code 124: its length is the u16 at +0, or when that is 0 the i32 at +20.
// Answers -1 when written, else pf_Write's failure (1 refused, also without
// a remembered name; 2 damaged index; 5 write failed; 6 index full), which
// then lands in the block's first word.
i16 api_WriteRecord(u8* block);

// Code 127: the Win32 handle of the current panel file (-1: none) as an i32
// at +0. Answers -1; 1 for a null block.
i16 api_GetFileHandle(u8* block);

// ---------------------------------------------------------------------------
// Menu codes: the menu of the current window (runtime/store/menu.h).

// Code 25: loads the menu named at +2 for the current window (creating the
// default 80 x 25 window named after it when no window is open) and selects
// the window's current panel again. 0; 1 not found, not a menu or no
// window; 3 no memory.
i16 api_LoadMenu(u8* block);

// Code 17: merges the caller's menu record into the current window's menu of
// the name in its part 2, or makes a new menu of it (creating the default
// window with the menu flag when no window is open), then shows the menu and
// selects the window's current panel again. 0; 1 a malformed record or no
// window; 3 no memory.
i16 api_MergeMenu(u8* block);

// Code 26: writes the current window's menu to the current panel file under
// its name and opens the file's handle again. 0 (also without a menu, when
// nothing is written); else pf_Write's failure.
i16 api_WriteMenu(u8* block);

// Code 38: copies the items of the current window's menu into the caller's
// menu record (mnu_GetItems). 0; 1 no menu or a malformed record.
i16 api_GetMenu(u8* block);

// Code 46: replaces the item with the record's id, or adds it behind the
// last item of its parent. Code 51: inserts the item in front of the item
// whose id stands in its parent field. Code 52: deletes the item with the
// record's id and every item beneath it. Each then selects the window's
// current panel again. 0; 1 no menu, no such item or a malformed record;
// 3 no memory.
i16 api_PutMenuItem(u8* block);
i16 api_InsertMenuItem(u8* block);
i16 api_DeleteMenuItem(u8* block);

// Code 47: copies the item with the record's id into the record. 0; 1 no
// menu, no such item or a malformed record.
i16 api_GetMenuItem(u8* block);

// Code 55: releases the current window's menu and clears the window's menu
// accelerator flag. 0; 1 without a window.
i16 api_ReleaseMenu(u8* block);
