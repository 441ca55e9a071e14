// Panel file store: the open panel files, the current one, records by name,
// the name iteration, the locking protocol between processes, the path stem
// of side files and the swap file of panel bodies.
//
// Up to ?FIL panel files (4 when unset) are open at once; one of them is the
// current panel file, whose index the store holds (runtime/store/pfindex.h).
// A file opened with the letter 'y' is shared with other processes: every
// operation that relies on its index locks the whole file, reads the index
// again and unlocks when done. Locks nest: a lock taken while the same file
// is locked already only counts.
//
// Every change is ordered so that a process that dies at any point leaves a
// file whose index holds together and whose records are each in their old or
// their new version: new bytes go where the committed index lists nothing,
// the index write commits, and the areas that the commit frees are zeroed
// afterwards. A process that dies after a commit may leave stale bytes in
// areas that are free or listed nowhere; the next open for writing zeroes
// them.
#pragma once

#include "runtime/base/base.h"
#include "runtime/store/pfindex.h"

#pragma pack(push, 1)
// One entry of the open-file table.
struct PanelFileSlot {
    i32 handle;       // file slot of the file access layer
    u16 mode_flags;   // PF_MODE_WRITE, PF_MODE_SHARED
    char path[262];   // the path as opened, NUL-terminated; "" = free entry
};
#pragma pack(pop)
static_assert(sizeof(PanelFileSlot) == 268, "an open-file entry is 268 bytes");

enum {
    PF_MODE_WRITE = 2,   // opened for reading and writing ('w')
    PF_MODE_SHARED = 4,  // shared with other processes, with whole-file locks ('y')
    PF_PATH_MAX = 260,
    PF_STEM_MAX = 264,
    PF_DEFAULT_FILES = 4,
    PF_SWAP_MAX = 65535,  // largest body the swap file takes
};

#pragma pack(push, 1)
// The fixed front of the block of function codes 1 and 24 (its usual
// layout; the store locates the parts through the length table).
struct PanelFileOpenBlock {
    i16 return_field;
    i16 table_length;     // 10
    i16 numeric_length;   // 0
    i16 mode_length;      // 2: the name begins this far behind the mode letters
    i16 name_length;      // not read
    i16 name_count;       // name characters to take (trailing blanks and NULs cut)
    char mode_letters[2]; // 'w' read and write; 'y' shared with locking
};
#pragma pack(pop)
static_assert(sizeof(PanelFileOpenBlock) == 14, "the open block's front is 14 bytes");

// ---------------------------------------------------------------------------
// Opening and closing

// Opens the panel file the block names and makes it current. A file already
// open (the same full path, compared without case, or the same file reached
// by another name) only becomes current. 'w' opens for writing, 'y' adds
// shared use with locking (not with ?NLK 1 outside the editor); every '/' of
// the name becomes '\'. A file opened for writing first gets its stale free
// bytes zeroed. Answers 0; 1 for a file that does not exist or a malformed
// block; 2 when it cannot be opened, is not a valid panel file, or every
// table entry is in use. On failure the file current before stays current.
i16 pf_Open(u8* block);

// Creates an empty panel file (1416 bytes) and opens it with the block's mode
// as the current file. Answers 0; 1 when it is open already (it becomes
// current), when no table entry is free, when it cannot be created or opened,
// or for a malformed block (the file current before then stays current).
i16 pf_Create(u8* block);

// Closes the current file and makes the first remaining open file current.
// Answers 0, or -1 when there is no current file.
i16 pf_Close();

// The table index of the current file; -1 when none.
i16 pf_CurrentSlot();

// Makes the file of table entry `index` current (reading its index, under its
// lock when it is shared). Answers 0; 1 for an entry not in use; 2 when its
// index cannot be read (no index is held then).
i16 pf_SwitchSlot(i16 index);

// Closes the current file's handle and opens it again with its mode. Answers
// 0; 1 when there is no current file or it cannot be opened again (it is then
// closed as by pf_Close).
i16 pf_Reopen();

// ---------------------------------------------------------------------------
// Records

// The body length of the record `name` (8 bytes), looked up in the current
// file and then (unless ?FSW is '1') in the other open files in table order;
// the file that holds it becomes current. 0 when no file holds it (the file
// current before stays current). A shared file stays locked when the record
// was found, until pf_Read or pf_Unlock. With ?NLK 2 a record found in a file
// read without locks is checked against its header; when another process
// has rewritten it, the index is read again and the name looked up again.
i32 pf_Find(const char* name);

// Reads the body of the record `name` of the current file into `buffer`,
// which holds `capacity` bytes (-1: the length the last pf_Find answered for
// this name). Reads only when the record's header repeats its name and
// length and the body fits. Answers the bytes read, 0 on failure. Releases
// the lock of pf_Find in every case.
i32 pf_Read(const char* name, u8* buffer, i32 capacity = -1);

// Writes the record `name` (a body of 1 to 1048561 bytes: with its header
// the area must fit the 20-bit lengths of the free list) into the current file: a new name is appended at the end of data; a longer body
// moves there and its old area becomes free; a body of the same or smaller
// length stays at its offset (the tail it no longer needs becomes free).
// Answers 0; PF_REFUSED when no file is current, the file is read-only, the
// name is empty (all blanks or zeros) or the length is outside the limits;
// PF_DAMAGED when the index does not hold together; PF_IO_FAILED when the
// file refused a read or write before the new version was committed;
// PF_INDEX_FULL when the index cannot take another entry or the offsets are
// used up.
i16 pf_Write(const char* name, const u8* data, i32 length);

// Deletes the record: its entry goes, its area becomes free and is zeroed.
// Answers 0; 1 when no file is current, it is read-only, or it does not hold
// the name; PF_DAMAGED or PF_IO_FAILED as for pf_Write.
i16 pf_Delete(const char* name);

// The name iteration, in index order. An empty name (blanks or zeros) asks
// for the first record, a name for the record after it (also when that name
// has gone meanwhile). Modes 2 and 3 add the first 200 or 300 body bytes
// behind the 8 name bytes. Mode 1 with an empty name first walks the free
// areas: *offset holds the previous free area's offset (0 at first); the
// next one's offset and the file slot of the current file come back, the
// name stays empty. Answers 0 delivered, 1 at the end. Each call locks and
// unlocks a shared file on its own.
i16 pf_NextName(char* name, i16 mode, i16* handle, i32* offset);

// Releases one lock level of the current file (the hold of pf_Find).
void pf_Unlock();

// ---------------------------------------------------------------------------
// Paths and handles

// The path stem with `extension` behind its '.', in the stem buffer.
char* pf_SiblingPath(const char* extension);

// Sets the path stem from an 8-character name: trailing blanks cut, then '.'.
// Answers 0.
i16 pf_SetPathStem(const char* name);

// The current file's path ("" when none).
const char* pf_CurrentPath();

// Writes the Win32 handle of the current file, or -1 when none. Answers 0.
i16 pf_GetOsHandle(i32* handle);

// Replaces every '/' among the first n characters by '\'.
void pf_SlashesToBackslashes(char* text, i16 n);

// Forgets ?FIL, ?NLK and ?FSW, so that the next use reads them again; the
// open-file table is dropped too when no file is open.
void pf_ForgetSettings();

// ---------------------------------------------------------------------------
// Swap file: panel bodies moved out of memory, in one file of this process
// in the temp folder, each under its caller's key.

// Stores the body under `key` (replacing what the key held). Answers 0, or 1
// when it is not stored (length outside 1..65535, or the file failed): the
// caller then keeps the body in memory.
i16 pf_SwapWrite(i32 key, const u8* data, i32 length);

// The length stored under `key` (0: none); with a buffer, the body is read
// into it too (0 when that fails).
i32 pf_SwapRead(i32 key, u8* buffer);

// Forgets the body of `key`; the file is deleted with the last one. Answers 0.
i16 pf_SwapDelete(i32 key);

// Forgets every body and deletes the swap file.
void pf_SwapDeleteAll();

// The swap file's path ("" while there is none).
const char* pf_SwapPath();
