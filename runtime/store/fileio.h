// File access layer: small integer file handles, the ?DIR search path,
// whole-file locks with retries, runtime-library streams.
//
// Every file the engine touches is opened here. A handle is a slot number
// 0 to 19; -1 stands for no file.
#pragma once

#include <cstdio>

#include <windows.h>

#include "runtime/base/base.h"

enum {
    FIO_SLOTS = 20,
    FIO_READWRITE = 2,  // open flag: read and write (else read only)
    FIO_SHARE = 4,      // open flag: share reading and writing with others
    FIO_LOCK_LENGTH = 9999999,
};

// Creates (or truncates) a file for reading and writing, not shared; a bare
// name goes into the first directory of the search path. Slot or -1; -1
// also when that path does not fit MAX_PATH bytes or no slot is free, both
// found out before the file is touched.
i16 fio_Create(const char* name);

// Opens an existing file (flags FIO_READWRITE, FIO_SHARE) along the search
// path, then as named where that is allowed. Slot or -1.
i16 fio_Open(const char* name, i16 flags);

// Reads / writes up to n bytes (at most 65535); answers the bytes moved
// (0 at end of file or on error, or for a slot that is not open).
u16 fio_Read(i16 slot, void* buffer, u16 n);
u16 fio_Write(i16 slot, const void* buffer, u16 n);

// Moves the file position from the start (origin 0 and any value other than
// 1 and 2), the current position (1) or the end (2); answers the new
// position, or -1 for a slot that is not open or a failed move.
i32 fio_Seek(i16 slot, i32 offset, i16 origin);

// Closes the slot's handle and frees the slot; answers 0 (also for a slot
// that is not open, which is left alone).
i16 fio_Close(i16 slot);

// Deletes a file; failure is ignored. Answers 0.
i16 fio_Delete(const char* name);

// 0 when the file exists, else -1. Modes -1 and -2 also search the ?DIR
// directories for a bare name; -2 copies the path found over `name` (the
// caller's buffer holds MAX_PATH bytes).
i16 fio_Exists(char* name, i16 mode);

// Locks the first 9999999 bytes of the file, waiting until it can: retries
// once a second while another process holds the range, and after every fifth
// failure shows "Cannot lock file (error=00000) - please check your system".
// Answers 0, or 1 when the slot is not open or the system refuses for a
// reason other than a lock held elsewhere.
i16 fio_Lock(i16 slot);

// Unlocks the same range; answers 0, or 1 when the slot is not open.
i16 fio_Unlock(i16 slot);

// Test seam: the wait between two lock attempts (1000 ms as the engine starts).
void fio_SetLockRetryDelay(DWORD ms);

// Test seam for short writes: with countdown > 0 the countdown-th fio_Write
// on an open slot from now writes `short_by` bytes fewer than asked (none at
// all for short_by 0) and answers the bytes it really wrote; the fault then
// switches itself off. Countdown 0 switches it off.
void fio_SetWriteFault(i32 countdown, i32 short_by);

// Writes the Win32 handle of the slot into *handle (0 for a free slot, -1
// for a slot outside 0 to 19); answers 0.
i16 fio_GetOsHandle(i32* handle, i16 slot);

// Opens a file as a numbered file of the C runtime (binary), for streams:
// along the search path, the plain name after it only in the editor; without
// a search path the plain name. Runtime file number or -1.
i32 fio_OpenRuntimeFile(const char* name, i16 flags);

// Attaches a buffered stream to a number from fio_OpenRuntimeFile.
FILE* sys_OpenStream(i32 number, const char* mode);

// Opens a file with OpenFile (the print library's bitmaps); handle or -1.
i32 fio_OpenFileHandle(const char* name, i16 flags);

// The search path for `name`: null when the name is a path ('\' or ':'),
// or ?DIR is not set, empty or "NULL". The text is the settings lookup's
// answer and stays valid only until the next lookup.
const char* fio_GetDirList(const char* name);

// Builds the next candidate path of the search path into `out` (MAX_PATH
// bytes) from *position on, expanding %VAR%; answers 1, or 0 past the end.
// A candidate that would not fit MAX_PATH bytes is skipped, never cut.
i16 fio_NextDirCandidate(const char* list, i16* position, const char* name, char* out);

// An environment variable's value (up to 254 characters) in a static buffer
// that the next call overwrites; null when unset or empty.
const char* fio_GetEnv(const char* variable);

// Sets (a null value: removes) an environment variable of the process;
// answers 0, or 1 when the system refuses.
i16 fio_SetEnv(const char* variable, const char* value);

// The current directory, cut to n - 1 characters and NUL-terminated; answers 0.
i16 fio_GetCurrentDir(char* buffer, i16 n);

// Changes the current directory; answers 0, or 1 when the system refuses.
i16 fio_ChangeDir(const char* directory);

// Trace hooks: the name of a file being opened (null: the last one), and the
// full path of a loaded module.
i16 fio_TraceFileName(const char* name);
i16 fio_TraceModulePath(const char* module);
