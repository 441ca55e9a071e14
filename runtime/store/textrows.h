// Repeat groups filled from text files: one line of the file per
// occurrence, read as fixed columns.
//
// A text-file group keeps a window of visible_rows lines in a buffer slot
// (runtime/store/scroll.h) whose data pointer is 0 and whose attribute
// offset word names the owning group. Its slot entry (key -(slot number))
// holds:
//   +0  i16 entry length, +2 i16 key,
//   +4  u8 end-of-file flag, +5 u8 rows-read flag (0 until the first read),
//   +6  i32 list-file handle,
//   +10 i32 x (visible_rows + 1) line start offsets (the last: the line
//       after the last buffered row),
//   then visible_rows rows of occurrence_length bytes, blank-padded.
// One list file is open at a time, until rpt_CloseListFile.
#pragma once

#include "runtime/base/base.h"

enum {
    TRE_EOF = 4,
    TRE_READ = 5,
    TRE_HANDLE = 6,
    TRE_OFFSETS = 10,
    TRE_BLOCK = 1024,
    TRE_NAME_MAX = 79,
};

// Opens the current group's file as the list file (shared reading, along
// the "?DIR" search, else through the located-file opener); the previous
// list file is closed after the new open. The handle, or -1.
i16 rpt_OpenListFile();

// Brings the lines first_visible .. first_visible + visible_rows - 1 of the
// current group's file into its slot, reading only what the move needs. A
// line reads the same whichever way the window moved: the first
// occurrence_length characters of the line, carriage returns dropped,
// blank-padded. Meeting the end of the file sets occurrence_rows to the
// line count and keeps the window inside it; until then the row count grows
// by 100 (never past 32000). A group whose file cannot be opened, or for
// which no slot is free, is left without rows. 0.
i16 rpt_LoadFile();

// Closes the list file (end of the run). 0.
i16 rpt_CloseListFile();
