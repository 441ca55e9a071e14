// Panel file store: open files, records, iteration, locking, stems, swap file.
#include "runtime/store/pfstore.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/fileio.h"
#include "runtime/store/mem.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"

enum {
    PF_TABLE_LIMIT = FIO_SLOTS,  // more entries than file slots could never be used
    PF_PEEK_SHORT = 200,         // body bytes of iteration mode 2
    PF_PEEK_LONG = 300,          // and of mode 3
    PF_SCRATCH = 65536,
    PF_SWAP_ENTRIES = MEM_TABLE_SLOTS,
};

// ---------------------------------------------------------------------------
// State

static PanelFileSlot* s_table = nullptr;
static i16 s_tableSize = 0;
static bool s_tableMade = false;
static i16 s_lockDepth[PF_TABLE_LIMIT];          // lock levels held per entry
static char s_fullPath[PF_TABLE_LIMIT][MAX_PATH];  // each entry's full path, for matching

static i16 s_current = -1;       // table index of the current file
static bool s_indexHeld = false; // the index buffer holds the current file's index
static bool s_indexChecked = false;  // ... and pf_CheckIndex passed on it
static bool s_resync = false;    // a change failed half-way: read the index again

static bool s_settingsRead = false;
static i16 s_maxFiles = PF_DEFAULT_FILES;
static i16 s_noLock = 0;      // ?NLK
static bool s_findHere = false;  // ?FSW '1': look only in the current file

static char s_stem[PF_STEM_MAX];
static i32 s_stemLength = 0;
static bool s_stemSet = false;

// The record the last pf_Find answered, for the capacity of pf_Read.
static char s_foundName[NAME_LEN];
static i32 s_foundLength = 0;
static i16 s_foundSlot = -1;

// Header and body read or written in one piece.
static u8 s_scratch[PF_SCRATCH];

static const char kEmpty[1] = {0};

// ---------------------------------------------------------------------------
// Settings and the table

static void pf_ReadSettings()
{
    if (s_settingsRead) return;
    s_settingsRead = true;
    const char* v = cfg_GetSetting("?FIL");
    s_maxFiles = PF_DEFAULT_FILES;
    if (v != nullptr) s_maxFiles = (i16)std::min<u32>((u16)ut_DigitsToU16(v, (i16)strnlen(v, 0x7FFF)), PF_TABLE_LIMIT);
    v = cfg_GetSetting("?NLK");
    s_noLock = v != nullptr ? ut_DigitsToI16(v, (i16)strnlen(v, 0x7FFF)) : 0;
    v = cfg_GetSetting("?FSW");
    s_findHere = v != nullptr && v[0] == '1';
}

static void pf_EnsureTable()
{
    pf_ReadSettings();
    if (s_tableMade) return;
    s_tableMade = true;
    s_tableSize = s_maxFiles;
    if (s_tableSize > 0) {
        s_table = static_cast<PanelFileSlot*>(ut_Alloc(s_tableSize, (i16)sizeof(PanelFileSlot)));
        memset(s_table, 0, sizeof(PanelFileSlot) * (size_t)s_tableSize);
    }
    memset(s_lockDepth, 0, sizeof s_lockDepth);
}

void pf_ForgetSettings()
{
    s_settingsRead = false;
    bool any_open = false;
    for (i16 t = 0; t < s_tableSize; ++t) any_open = any_open || s_table[t].path[0] != 0;
    if (any_open) return;
    ut_Free(s_table);
    s_table = nullptr;
    s_tableSize = 0;
    s_tableMade = false;
}

static bool pf_InUse(i16 t) { return s_table != nullptr && t >= 0 && t < s_tableSize && s_table[t].path[0] != 0; }
static i16 pf_Handle(i16 t) { return (i16)s_table[t].handle; }
static bool pf_Shared(i16 t) { return (s_table[t].mode_flags & PF_MODE_SHARED) != 0; }
static bool pf_Writable(i16 t) { return (s_table[t].mode_flags & PF_MODE_WRITE) != 0; }

static void pf_ClearEntry(i16 t)
{
    memset(&s_table[t], 0, sizeof s_table[t]);
    s_lockDepth[t] = 0;
    s_fullPath[t][0] = 0;
    if (s_foundSlot == t) s_foundSlot = -1;
}

// ---------------------------------------------------------------------------
// Locks and the index of the current file

// Takes one lock level of a shared file; the first level locks the file.
static i16 pf_LockSlot(i16 t)
{
    if (!pf_Shared(t)) return PF_OK;
    if (s_lockDepth[t] == 0 && fio_Lock(pf_Handle(t)) != 0) return PF_IO_FAILED;
    ++s_lockDepth[t];
    return PF_OK;
}

// Gives one level back; the last one unlocks the file.
static void pf_UnlockSlot(i16 t)
{
    if (!pf_Shared(t) || s_lockDepth[t] == 0) return;
    if (--s_lockDepth[t] == 0) fio_Unlock(pf_Handle(t));
}

// Reads the index of entry t (the current file) into the buffer.
static i16 pf_LoadIndex(i16 t)
{
    assert(t == s_current);
    s_indexChecked = false;
    i16 r = pf_ReadIndex(pf_Handle(t));
    s_indexHeld = r == PF_OK;
    return r;
}

// Brings the index of the current file up to date: a shared file's always,
// another's when the buffer does not hold it.
static i16 pf_Refresh(i16 t)
{
    if (pf_Shared(t) || !s_indexHeld || pf_IndexFile() != pf_Handle(t)) return pf_LoadIndex(t);
    return PF_OK;
}

// Locks the current file and brings its index up to date; unlocked again on
// failure.
static i16 pf_Begin(i16 t)
{
    if (pf_LockSlot(t) != PF_OK) return PF_IO_FAILED;
    i16 r = pf_Refresh(t);
    if (r != PF_OK) pf_UnlockSlot(t);
    return r;
}

// As pf_Begin, for a change: the index must also hold together.
static i16 pf_BeginChange(i16 t)
{
    i16 r = pf_Begin(t);
    if (r != PF_OK) return r;
    if (!s_indexChecked) {
        r = pf_CheckIndex(fio_Seek(pf_Handle(t), 0, 2));
        if (r != PF_OK) {
            pf_UnlockSlot(t);
            return r;
        }
        s_indexChecked = true;
    }
    s_resync = false;
    return PF_OK;
}

// Ends a change: after a failure half-way the buffer takes what the file
// holds again. Unlocks.
static void pf_EndChange(i16 t)
{
    if (s_resync) pf_LoadIndex(t);
    s_resync = false;
    pf_UnlockSlot(t);
}

// Writes the index back: the commit of a change.
static i16 pf_Commit(i32 extra)
{
    if (pf_WriteIndex(extra) == PF_OK) return PF_OK;
    s_resync = true;
    return PF_IO_FAILED;
}

// Makes entry t current without reading its index.
static void pf_Enter(i16 t)
{
    s_current = t;
    s_indexHeld = false;
    s_indexChecked = false;
    pf_FreeIndexBuffer();
}

i16 pf_SwitchSlot(i16 index)
{
    if (!pf_InUse(index)) return PF_REFUSED;
    if (index == s_current && s_indexHeld && pf_IndexFile() == pf_Handle(index)) return PF_OK;
    pf_Enter(index);
    if (pf_LockSlot(index) != PF_OK) return PF_DAMAGED;
    i16 r = pf_LoadIndex(index);
    pf_UnlockSlot(index);
    return r == PF_OK ? PF_OK : PF_DAMAGED;
}

i16 pf_CurrentSlot() { return s_current; }

// ---------------------------------------------------------------------------
// Paths

void pf_SlashesToBackslashes(char* text, i16 n)
{
    if (text == nullptr) return;
    for (i16 i = 0; i < n; ++i)
        if (text[i] == '/') text[i] = '\\';
}

// The stem of a path: up to and including the last '.' of its file name, or
// the whole path and a '.'.
static void pf_SetStemFromPath(const char* path)
{
    i32 n = (i32)strnlen(path, PF_STEM_MAX - 2);
    i32 name_start = 0;
    for (i32 k = 0; k < n; ++k)
        if (path[k] == '\\' || path[k] == '/' || path[k] == ':') name_start = k + 1;
    i32 dot = -1;
    for (i32 k = name_start; k < n; ++k)
        if (path[k] == '.') dot = k;
    if (dot >= 0) {
        memcpy(s_stem, path, (size_t)dot + 1);
        s_stemLength = dot + 1;
    } else {
        memcpy(s_stem, path, (size_t)n);
        s_stem[n] = '.';
        s_stemLength = n + 1;
    }
    s_stem[s_stemLength] = 0;
    s_stemSet = true;
}

char* pf_SiblingPath(const char* extension)
{
    i32 room = PF_STEM_MAX - 1 - s_stemLength;
    i32 n = extension != nullptr ? (i32)strnlen(extension, (size_t)room) : 0;
    memcpy(s_stem + s_stemLength, extension, (size_t)n);
    s_stem[s_stemLength + n] = 0;
    return s_stem;
}

i16 pf_SetPathStem(const char* name)
{
    if (name == nullptr) return PF_REFUSED;
    i16 n = ut_TrimmedLength(name, NAME_LEN);
    memcpy(s_stem, name, (size_t)n);
    s_stem[n] = '.';
    s_stem[n + 1] = 0;
    s_stemLength = n + 1;
    s_stemSet = true;
    return PF_OK;
}

const char* pf_CurrentPath() { return s_current >= 0 ? s_table[s_current].path : kEmpty; }

i16 pf_GetOsHandle(i32* handle)
{
    if (handle == nullptr) return PF_OK;
    if (s_current < 0)
        *handle = -1;
    else
        fio_GetOsHandle(handle, pf_Handle(s_current));
    return PF_OK;
}

// ---------------------------------------------------------------------------
// Opening and closing

// Reads the open block: mode flags and the trimmed name with '\' for '/'.
// Answers 0, or 1 for a malformed block or an empty or overlong name.
static i16 pf_ReadOpenBlock(u8* block, u16* flags, char* path)
{
    BlockView view;
    if (blk_Open(block, &view) != 0 || view.part_count < 4) return PF_REFUSED;
    i32 letters = 2 + view.table_length + blk_PartLength(&view, 1);
    i16 mode_length = blk_PartLength(&view, 2);
    char first = mode_length >= 1 ? (char)block[letters] : 0;
    char second = mode_length >= 2 ? (char)block[letters + 1] : 0;
    const char* name = reinterpret_cast<const char*>(block + letters + mode_length);
    i16 n = (i16)strnlen(name, (size_t)blk_PartLength(&view, 4));
    n = ut_TrimmedLength(name, n);
    if (n <= 0 || n >= PF_PATH_MAX) return PF_REFUSED;
    memcpy(path, name, (size_t)n);
    path[n] = 0;
    pf_SlashesToBackslashes(path, n);

    pf_ReadSettings();
    *flags = first == 'w' ? PF_MODE_WRITE : 0;
    if (second == 'y' && !(s_noLock == 1 && hook_InEditor() == 0)) *flags |= PF_MODE_SHARED;
    return PF_OK;
}

static void pf_FullPath(const char* path, char* full)
{
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) lstrcpynA(full, path, MAX_PATH);
}

// The entry whose full path is `full` (without case), or -1.
static i16 pf_FindOpenPath(const char* full)
{
    for (i16 t = 0; t < s_tableSize; ++t)
        if (pf_InUse(t) && lstrcmpiA(s_fullPath[t], full) == 0) return t;
    return -1;
}

static bool pf_FileIdentity(i16 slot, BY_HANDLE_FILE_INFORMATION* info)
{
    i32 os = -1;
    fio_GetOsHandle(&os, slot);
    if (os == -1 || os == 0) return false;
    return GetFileInformationByHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(os)), info) != 0;
}

// The entry that has the file of `slot` open under another name, or -1.
static i16 pf_FindOpenFile(i16 slot)
{
    BY_HANDLE_FILE_INFORMATION mine, other;
    if (!pf_FileIdentity(slot, &mine)) return -1;
    for (i16 t = 0; t < s_tableSize; ++t) {
        if (!pf_InUse(t) || !pf_FileIdentity(pf_Handle(t), &other)) continue;
        if (mine.dwVolumeSerialNumber == other.dwVolumeSerialNumber && mine.nFileIndexHigh == other.nFileIndexHigh &&
            mine.nFileIndexLow == other.nFileIndexLow)
            return t;
    }
    return -1;
}

static i16 pf_FreeEntry()
{
    for (i16 t = 0; t < s_tableSize; ++t)
        if (!pf_InUse(t)) return t;
    return -1;
}

// Makes `previous` current again after a failed open (none: no file).
static void pf_Restore(i16 previous)
{
    if (previous >= 0 && pf_InUse(previous)) {
        pf_SwitchSlot(previous);
    } else {
        s_current = -1;
        s_indexHeld = false;
        pf_FreeIndexBuffer();
    }
}

// Opens `path` with the mode flags as the current file (pf_Open from step 2).
static i16 pf_OpenPath(const char* path, u16 flags)
{
    pf_EnsureTable();
    char full[MAX_PATH];
    pf_FullPath(path, full);
    i16 open_already = pf_FindOpenPath(full);
    if (open_already >= 0) return pf_SwitchSlot(open_already) == PF_OK ? PF_OK : PF_DAMAGED;
    i16 t = pf_FreeEntry();
    if (t < 0) return PF_DAMAGED;

    i16 handle = fio_Open(path, (i16)(flags & (PF_MODE_WRITE | PF_MODE_SHARED)));
    if (handle < 0) {
        char probe[MAX_PATH];
        lstrcpynA(probe, path, MAX_PATH);
        return fio_Exists(probe, -1) == 0 ? PF_DAMAGED : PF_REFUSED;
    }
    i16 same = pf_FindOpenFile(handle);
    if (same >= 0) {
        fio_Close(handle);
        return pf_SwitchSlot(same) == PF_OK ? PF_OK : PF_DAMAGED;
    }

    i16 previous = s_current;
    PanelFileSlot& entry = s_table[t];
    memset(&entry, 0, sizeof entry);
    entry.handle = handle;
    entry.mode_flags = flags;
    lstrcpynA(entry.path, path, PF_PATH_MAX);
    lstrcpynA(s_fullPath[t], full, MAX_PATH);
    s_lockDepth[t] = 0;
    pf_Enter(t);

    i16 r = pf_LockSlot(t);
    if (r == PF_OK) {
        r = pf_LoadIndex(t);
        // A writer that died after a commit may have left stale bytes in
        // areas that are free or listed nowhere: zero them now, under the lock.
        if (r == PF_OK && (flags & PF_MODE_WRITE) && pf_CheckIndex(fio_Seek(handle, 0, 2)) == PF_OK) {
            s_indexChecked = true;
            pf_ZeroStaleBytes();
        }
        pf_UnlockSlot(t);
    }
    if (r != PF_OK) {
        fio_Close(handle);
        pf_ClearEntry(t);
        s_current = -1;
        pf_Restore(previous);
        return PF_DAMAGED;
    }
    if (!s_stemSet) pf_SetStemFromPath(path);
    return PF_OK;
}

i16 pf_Open(u8* block)
{
    u16 flags = 0;
    char path[PF_PATH_MAX];
    if (pf_ReadOpenBlock(block, &flags, path) != PF_OK) return PF_REFUSED;
    return pf_OpenPath(path, flags);
}

// The bytes of a new, empty panel file.
static void pf_BuildEmptyFile(u8* bytes)
{
    memset(bytes, 0, PF_NEW_FILE_SIZE);
    wr_u16(bytes + 8, PF_NEW_INDEX_LENGTH);
    wr_i16(bytes + 10, 0);
    wr_i32(bytes + 12, PF_NEW_FILE_SIZE);
}

i16 pf_Create(u8* block)
{
    u16 flags = 0;
    char path[PF_PATH_MAX];
    if (pf_ReadOpenBlock(block, &flags, path) != PF_OK) return PF_REFUSED;
    pf_EnsureTable();
    char full[MAX_PATH];
    pf_FullPath(path, full);
    i16 open_already = pf_FindOpenPath(full);
    if (open_already >= 0) {
        pf_SwitchSlot(open_already);
        return PF_REFUSED;
    }
    if (pf_FreeEntry() < 0) return PF_REFUSED;

    i16 handle = fio_Create(path);
    if (handle < 0) return PF_REFUSED;
    static u8 empty[PF_NEW_FILE_SIZE];
    pf_BuildEmptyFile(empty);
    bool written = fio_Write(handle, empty, PF_NEW_FILE_SIZE) == PF_NEW_FILE_SIZE;
    fio_Close(handle);
    if (!written) return PF_REFUSED;
    return pf_OpenPath(path, flags) == PF_OK ? PF_OK : PF_REFUSED;
}

i16 pf_Close()
{
    if (s_current < 0) return -1;
    i16 t = s_current;
    fio_Close(pf_Handle(t));  // closing the handle also ends its locks
    pf_ClearEntry(t);
    s_current = -1;
    s_indexHeld = false;
    pf_FreeIndexBuffer();
    for (i16 k = 0; k < s_tableSize; ++k) {
        if (pf_InUse(k)) {
            pf_SwitchSlot(k);
            break;
        }
    }
    return 0;
}

i16 pf_Reopen()
{
    if (s_current < 0) return PF_REFUSED;
    i16 t = s_current;
    fio_Close(pf_Handle(t));
    s_lockDepth[t] = 0;
    i16 handle = fio_Open(s_table[t].path, (i16)(s_table[t].mode_flags & (PF_MODE_WRITE | PF_MODE_SHARED)));
    if (handle < 0) {
        s_table[t].handle = -1;
        pf_ClearEntry(t);
        s_current = -1;
        pf_FreeIndexBuffer();
        for (i16 k = 0; k < s_tableSize; ++k) {
            if (pf_InUse(k)) {
                pf_SwitchSlot(k);
                break;
            }
        }
        return PF_REFUSED;
    }
    s_table[t].handle = handle;
    s_current = -1;
    pf_SwitchSlot(t);
    return PF_OK;
}

// ---------------------------------------------------------------------------
// Records

// Reads the record of `length` body bytes at `offset` into `buffer` when its
// header repeats `name` and the length in the form that length needs.
static i32 pf_ReadRecordAt(i16 slot, u32 offset, const char* name, i32 length, u8* buffer)
{
    i16 header_size = pf_HeaderSize(length);
    i32 size = header_size + length;
    bool whole = size <= PF_SCRATCH;
    if (pf_ReadAt(slot, offset, s_scratch, whole ? size : header_size) != PF_OK) return 0;
    u16 short_length = rd_u16(s_scratch + 8);
    bool form = length < PF_LONG_BODY ? short_length == length : short_length == 0;
    if (memcmp(s_scratch, name, NAME_LEN) != 0 || !form || pf_HeaderLength(s_scratch) != length) return 0;
    if (whole) {
        memcpy(buffer, s_scratch + header_size, (size_t)length);
        return length;
    }
    return pf_ReadAt(slot, offset + (u32)header_size, buffer, length) == PF_OK ? length : 0;
}

// True when the header at the entry's offset repeats the entry.
static bool pf_HeaderMatches(i16 slot, u32 offset, const char* name, i32 length)
{
    u8 header[PF_LONG_HEADER];
    i16 header_size = pf_HeaderSize(length);
    if (pf_ReadAt(slot, offset, header, header_size) != PF_OK) return false;
    return memcmp(header, name, NAME_LEN) == 0 && pf_HeaderLength(header) == length;
}

// Looks the name up in entry t, the current file. Answers the length with
// the lock held, or 0 unlocked.
static i32 pf_FindHere(i16 t, const char* name)
{
    if (pf_Begin(t) != PF_OK) return 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        i32 position;
        if (pf_SearchIndex(name, &position) != 1) break;
        i32 i = (position - PF_HEAD_SIZE) / PF_ENTRY_SIZE;
        u32 offset;
        i32 size;
        if (!pf_EntryArea(i, &offset, &size)) break;
        i32 length = pf_EntryLength(pf_Entry(i));
        // A reader without locks sees another process's rewrite by the header.
        if (s_noLock == 2 && !pf_Writable(t) && !pf_Shared(t) && !pf_HeaderMatches(pf_Handle(t), offset, name, length)) {
            if (pf_LoadIndex(t) != PF_OK) break;
            continue;
        }
        memcpy(s_foundName, name, NAME_LEN);
        s_foundLength = length;
        s_foundSlot = t;
        return length;
    }
    pf_UnlockSlot(t);
    return 0;
}

i32 pf_Find(const char* name)
{
    if (s_current < 0 || name == nullptr || pf_NameIsZero(name)) return 0;
    i16 start = s_current;
    i32 length = pf_FindHere(start, name);
    if (length > 0 || s_findHere) return length;
    for (i16 t = 0; t < s_tableSize; ++t) {
        if (t == start || !pf_InUse(t)) continue;
        pf_Enter(t);
        length = pf_FindHere(t, name);
        if (length > 0) return length;
    }
    s_current = -1;
    pf_SwitchSlot(start);
    return 0;
}

i32 pf_Read(const char* name, u8* buffer, i32 capacity)
{
    if (s_current < 0 || name == nullptr || buffer == nullptr) return 0;
    i16 t = s_current;
    // Without the hold of pf_Find the read takes a lock level of its own.
    bool held = pf_Shared(t) && s_lockDepth[t] > 0;
    if (!held && pf_Begin(t) != PF_OK) return 0;
    if (held && !s_indexHeld && pf_LoadIndex(t) != PF_OK) {
        pf_UnlockSlot(t);
        return 0;
    }
    if (capacity < 0 && s_foundSlot == t && memcmp(s_foundName, name, NAME_LEN) == 0) capacity = s_foundLength;
    i32 result = 0;
    i32 position;
    if (capacity >= 0 && pf_SearchIndex(name, &position) == 1) {
        i32 i = (position - PF_HEAD_SIZE) / PF_ENTRY_SIZE;
        u32 offset;
        i32 size;
        i32 length = pf_EntryLength(pf_Entry(i));
        if (pf_EntryArea(i, &offset, &size) && length <= capacity)
            result = pf_ReadRecordAt(pf_Handle(t), offset, name, length, buffer);
    }
    pf_UnlockSlot(t);
    return result;
}

void pf_Unlock()
{
    if (s_current >= 0) pf_UnlockSlot(s_current);
}

// Writes header and body at `offset`.
static i16 pf_WriteRecordAt(i16 slot, u32 offset, const char* name, const u8* data, i32 length)
{
    memcpy(s_scratch, name, NAME_LEN);
    i16 header_size = pf_BuildHeader(s_scratch, length);
    i32 first = std::min<i32>(length, 65535 - header_size);
    memcpy(s_scratch + header_size, data, (size_t)first);
    if (pf_WriteAt(slot, offset, s_scratch, header_size + first) != PF_OK) return PF_IO_FAILED;
    return pf_WriteAt(slot, offset + (u32)(header_size + first), data + first, length - first);
}

// Grows the index until it has room for one more entry. Each growth is a
// commit of its own, made before the change that needs the room touches
// anything.
static i16 pf_MakeRoom()
{
    while (pf_IndexIsFull()) {
        if (PF_ENTRY_SIZE * (pf_EntryCount() + 1) > PF_LOW_SPACE_BYTES)
            wu_ErrorBox("Please run compression program", "Low index space warning");
        i16 r = pf_GrowIndex();
        if (r == PF_IO_FAILED) s_resync = true;
        if (r != PF_OK) return r;
    }
    return PF_OK;
}

// The part of a freed area that a free entry can list: its 20-bit length.
// The bytes of a longer area (a record of the largest lengths, written by
// another writer) beyond it are zeroed and listed nowhere until the
// compression utility reclaims them.
static i32 pf_ListableFree(i32 size) { return std::min(size, PF_MAX_LENGTH); }

// pf_Write under the lock, on an index that holds together.
static i16 pf_WriteLocked(i16 t, const char* name, const u8* data, i32 length)
{
    i16 slot = pf_Handle(t);
    i32 size = pf_HeaderSize(length) + length;
    i32 position;
    bool found = pf_SearchIndex(name, &position) == 1;
    u32 old_offset = 0;
    i32 old_size = 0;
    i32 old_length = 0;
    if (found) pf_EntryArea((position - PF_HEAD_SIZE) / PF_ENTRY_SIZE, &old_offset, &old_size);
    if (found) old_length = pf_EntryLength(pf_Entry((position - PF_HEAD_SIZE) / PF_ENTRY_SIZE));

    bool needs_entry = !found;
    if (found && length > old_length) needs_entry = !pf_FreeAreaWouldMerge(old_offset, old_size);
    if (found && length < old_length)
        needs_entry = !pf_FreeAreaWouldMerge(old_offset + (u32)size, pf_ListableFree(old_size - size));
    if (needs_entry && pf_IndexIsFull()) {
        i16 r = pf_MakeRoom();
        if (r != PF_OK) return r;
        // The growth may have moved this very record.
        found = pf_SearchIndex(name, &position) == 1;
        if (found) pf_EntryArea((position - PF_HEAD_SIZE) / PF_ENTRY_SIZE, &old_offset, &old_size);
    }
    i32 i = (position - PF_HEAD_SIZE) / PF_ENTRY_SIZE;
    i32 end = pf_EndOfData();
    if ((int64_t)end + size > PF_MAX_OFFSET) return PF_INDEX_FULL;

    // The new version goes past the end of data, where nothing is listed.
    if (pf_WriteRecordAt(slot, (u32)end, name, data, length) != PF_OK) return PF_IO_FAILED;

    if (!found) {
        i16 added = pf_AddIndexEntry(name, position, (u32)end, length);
        assert(added == 1);
        if (added != 1) return PF_DAMAGED;
        pf_SetEndOfData(end + size);
        return pf_Commit(0);
    }

    u8* e = pf_Entry(i);
    pf_SetEntryOffset(e, (u32)end);
    pf_SetEntryLength(e, length);
    pf_SetEndOfData(end + size);
    if (length > old_length) {
        i16 added = pf_AddIndexEntry(nullptr, 0, old_offset, old_size);
        assert(added == 0 || added == 1);
        i16 r = pf_Commit(0);
        if (r != PF_OK) return r;
        pf_ZeroArea(old_offset, old_size);  // a failure only leaves stale free bytes
        return PF_OK;
    }

    // Same length or shorter: committed at the end first; the old area is
    // then listed nowhere and takes the new version back in place, its tail
    // zeroed, and a second commit moves the record home and gives the end of
    // data back.
    i16 r = pf_Commit(0);
    if (r != PF_OK) return r;
    if (pf_WriteRecordAt(slot, old_offset, name, data, length) != PF_OK ||
        pf_ZeroArea(old_offset + (u32)size, old_size - size) != PF_OK)
        return PF_OK;  // the record stays at the end, committed there
    e = pf_Entry(i);
    pf_SetEntryOffset(e, old_offset);
    pf_SetEndOfData(end);
    if (old_size > size) {
        i16 added = pf_AddIndexEntry(nullptr, 0, old_offset + (u32)size, pf_ListableFree(old_size - size));
        assert(added == 0 || added == 1);
    }
    pf_Commit(0);  // on failure the index read again holds the first commit
    return PF_OK;
}

i16 pf_Write(const char* name, const u8* data, i32 length)
{
    if (s_current < 0 || name == nullptr || data == nullptr) return PF_REFUSED;
    i16 t = s_current;
    if (!pf_Writable(t)) return PF_REFUSED;
    if (ut_TrimmedLength(name, NAME_LEN) == 0) return PF_REFUSED;
    if (length <= 0 || length > PF_MAX_LENGTH || pf_HeaderSize(length) + length > PF_MAX_LENGTH) return PF_REFUSED;
    i16 r = pf_BeginChange(t);
    if (r != PF_OK) return r;
    r = pf_WriteLocked(t, name, data, length);
    pf_EndChange(t);
    return r;
}

i16 pf_Delete(const char* name)
{
    if (s_current < 0 || name == nullptr || pf_NameIsZero(name)) return PF_REFUSED;
    i16 t = s_current;
    if (!pf_Writable(t)) return PF_REFUSED;
    i16 r = pf_BeginChange(t);
    if (r != PF_OK) return r;
    i32 position;
    if (pf_SearchIndex(name, &position) != 1) {
        pf_EndChange(t);
        return PF_REFUSED;
    }
    u32 offset;
    i32 size;
    pf_EntryArea((position - PF_HEAD_SIZE) / PF_ENTRY_SIZE, &offset, &size);
    i16 old_count = pf_EntryCount();
    pf_RemoveIndexEntry(position);
    i16 added = pf_AddIndexEntry(nullptr, 0, offset, pf_ListableFree(size));  // the removal left room
    assert(added == 0 || added == 1);
    r = pf_Commit(old_count - pf_EntryCount());  // zeroes the slot freed on disk too
    if (r == PF_OK) pf_ZeroArea(offset, size);
    pf_EndChange(t);
    return r;
}

// pf_NextName under the lock.
static i16 pf_NextLocked(i16 t, char* name, i16 mode, i16* handle, i32* offset)
{
    i32 count = pf_EntryCount();
    bool empty = ut_TrimmedLength(name, NAME_LEN) == 0;
    if (mode == 1 && empty) {
        u32 previous = offset != nullptr && *offset > 0 ? (u32)*offset : 0;
        for (i32 i = 0; i < count && pf_EntryIsFree(pf_Entry(i)); ++i) {
            u32 at = pf_EntryOffset(pf_Entry(i));
            if (at <= previous) continue;
            if (offset != nullptr) *offset = (i32)at;
            if (handle != nullptr) *handle = pf_Handle(t);
            memset(name, 0, NAME_LEN);
            return 0;
        }
    }
    i32 i = 0;
    if (!empty) {
        i32 position;
        bool found = pf_SearchIndex(name, &position) == 1;
        i = (position - PF_HEAD_SIZE) / PF_ENTRY_SIZE + (found ? 1 : 0);
    }
    while (i < count && pf_EntryIsFree(pf_Entry(i))) ++i;
    if (i >= count) return 1;
    const u8* e = pf_Entry(i);
    memcpy(name, e, NAME_LEN);
    if (mode == 2 || mode == 3) {
        i32 length = pf_EntryLength(e);
        i32 want = std::min<i32>(length, mode == 2 ? PF_PEEK_SHORT : PF_PEEK_LONG);
        u32 at;
        i32 size;
        i16 header_size = pf_HeaderSize(length);
        u8 peek[(int)PF_LONG_HEADER + (int)PF_PEEK_LONG];
        if (pf_EntryArea(i, &at, &size) && pf_ReadAt(pf_Handle(t), at, peek, header_size + want) == PF_OK &&
            memcmp(peek, name, NAME_LEN) == 0 && pf_HeaderLength(peek) == length)
            memcpy(name + NAME_LEN, peek + header_size, (size_t)want);
    }
    return 0;
}

i16 pf_NextName(char* name, i16 mode, i16* handle, i32* offset)
{
    if (s_current < 0 || name == nullptr) return 1;
    i16 t = s_current;
    if (pf_Begin(t) != PF_OK) return 1;
    i16 r = pf_NextLocked(t, name, mode, handle, offset);
    pf_UnlockSlot(t);
    return r;
}

// ---------------------------------------------------------------------------
// Swap file

struct PfSwapEntry {
    i32 key;
    u32 offset;    // where its u16 length and body stand in the file
    i32 capacity;  // bytes reserved there (a freed entry keeps them for reuse)
    i32 length;
    bool used;
};

static PfSwapEntry s_swap[PF_SWAP_ENTRIES];
static i32 s_swapEntries = 0;  // entries of s_swap ever taken
static u32 s_swapEnd = 0;
static i16 s_swapSlot = -1;
static char s_swapPath[MAX_PATH];
static bool s_swapExitHook = false;

const char* pf_SwapPath() { return s_swapSlot >= 0 ? s_swapPath : kEmpty; }

static void pf_SwapAtExit() { pf_SwapDeleteAll(); }

// Creates this process's swap file in the temp folder (a new file of its
// own name) when there is none.
static i16 pf_SwapOpen()
{
    if (s_swapSlot >= 0) return PF_OK;
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH - 14) return PF_IO_FAILED;
    if (GetTempFileNameA(folder, "pan", 0, s_swapPath) == 0) return PF_IO_FAILED;
    s_swapSlot = fio_Open(s_swapPath, FIO_READWRITE);
    if (s_swapSlot < 0) {
        DeleteFileA(s_swapPath);
        return PF_IO_FAILED;
    }
    s_swapEnd = 0;
    s_swapEntries = 0;
    if (!s_swapExitHook) {
        s_swapExitHook = true;
        atexit(pf_SwapAtExit);
    }
    return PF_OK;
}

static PfSwapEntry* pf_SwapFind(i32 key)
{
    for (i32 i = 0; i < s_swapEntries; ++i)
        if (s_swap[i].used && s_swap[i].key == key) return &s_swap[i];
    return nullptr;
}

i16 pf_SwapWrite(i32 key, const u8* data, i32 length)
{
    if (data == nullptr || length <= 0 || length > PF_SWAP_MAX) return 1;
    if (pf_SwapOpen() != PF_OK) return 1;
    i32 need = length + 2;
    PfSwapEntry* entry = pf_SwapFind(key);
    if (entry != nullptr && entry->capacity < need) {
        entry->used = false;  // its place stays for a smaller body
        entry = nullptr;
    }
    for (i32 i = 0; entry == nullptr && i < s_swapEntries; ++i)
        if (!s_swap[i].used && s_swap[i].capacity >= need) entry = &s_swap[i];
    if (entry == nullptr) {
        if (s_swapEntries >= PF_SWAP_ENTRIES || s_swapEnd + (u32)need > (u32)PF_MAX_OFFSET) return 1;
        entry = &s_swap[s_swapEntries++];
        *entry = {key, s_swapEnd, need, 0, false};
        s_swapEnd += (u32)need;
    }
    u8 prefix[2];
    wr_u16(prefix, (u16)length);
    if (pf_WriteAt(s_swapSlot, entry->offset, prefix, 2) != PF_OK ||
        pf_WriteAt(s_swapSlot, entry->offset + 2, data, length) != PF_OK) {
        entry->used = false;
        return 1;
    }
    entry->key = key;
    entry->length = length;
    entry->used = true;
    return 0;
}

i32 pf_SwapRead(i32 key, u8* buffer)
{
    PfSwapEntry* entry = pf_SwapFind(key);
    if (entry == nullptr) return 0;
    if (buffer == nullptr) return entry->length;
    u8 prefix[2];
    if (pf_ReadAt(s_swapSlot, entry->offset, prefix, 2) != PF_OK || rd_u16(prefix) != entry->length) return 0;
    if (pf_ReadAt(s_swapSlot, entry->offset + 2, buffer, entry->length) != PF_OK) return 0;
    return entry->length;
}

i16 pf_SwapDelete(i32 key)
{
    PfSwapEntry* entry = pf_SwapFind(key);
    if (entry != nullptr) entry->used = false;
    for (i32 i = 0; i < s_swapEntries; ++i)
        if (s_swap[i].used) return 0;
    pf_SwapDeleteAll();
    return 0;
}

void pf_SwapDeleteAll()
{
    if (s_swapSlot >= 0) {
        fio_Close(s_swapSlot);
        DeleteFileA(s_swapPath);
    }
    s_swapSlot = -1;
    s_swapPath[0] = 0;
    s_swapEntries = 0;
    s_swapEnd = 0;
}
