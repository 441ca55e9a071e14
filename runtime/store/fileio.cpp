// File access layer: the table of 20 file slots, the ?DIR search path, the
// whole-file lock with its retry loop, the runtime-library files and the
// small environment and directory services.
#include "runtime/store/fileio.h"

#include <fcntl.h>
#include <io.h>

#include <cassert>
#include <string>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"

// The Win32 handle of each slot; 0 marks a free slot.
static HANDLE s_slots[FIO_SLOTS];

// The last file name tried while tracing had not started yet.
static char s_lastName[MAX_PATH];

// The value buffer of fio_GetEnv.
enum { ENV_BUFFER = 255 };
static char s_envValue[ENV_BUFFER];

// The wait between two lock attempts.
static DWORD s_lockRetryDelay = 1000;

// Short-write fault: the countdown to the faulty write (0 = off) and how many
// bytes it leaves out (0 = all of them).
static i32 s_writeFaultCountdown = 0;
static i32 s_writeFaultShortBy = 0;

enum {
    LOCK_FAILURES_PER_BOX = 5,
    MODULE_PATH_MAX = 256,
};

static const char kLockMessage[] = "Cannot lock file (error=00000) - please check your system";
static const size_t kLockMessageDigits = 24;  // where "00000" starts
static const char kLockTitle[] = "File error";

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

// True for a slot number inside the table whose slot holds a handle.
static bool fio_IsOpen(i16 slot)
{
    return slot >= 0 && slot < FIO_SLOTS && s_slots[slot] != 0;
}

// The first free slot, or -1 when all 20 are taken.
static i16 fio_FreeSlot()
{
    for (i16 i = 0; i < FIO_SLOTS; ++i)
        if (s_slots[i] == 0) return i;
    return -1;
}

// Puts an opened handle into the first free slot; an open that failed
// answers -1. The slot is looked up only now: the settings lookups of an open
// may open the settings file and take the slot that was free before. When
// that took the last one, the handle is closed again and the answer is -1.
static i16 fio_Register(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE) return -1;
    assert(h != 0);
    i16 slot = fio_FreeSlot();
    if (slot < 0) {
        CloseHandle(h);
        return -1;
    }
    s_slots[slot] = h;
    return slot;
}

// ---------------------------------------------------------------------------
// Search path
// ---------------------------------------------------------------------------

// True when the name is a path of its own (a directory or a drive in it).
static bool fio_IsPath(const char* name)
{
    return strchr(name, '\\') != nullptr || strchr(name, ':') != nullptr;
}

const char* fio_GetDirList(const char* name)
{
    if (name == nullptr || fio_IsPath(name)) return nullptr;
    const char* list = cfg_GetSetting("?DIR");
    if (list == nullptr || list[0] == 0 || strcmp(list, "NULL") == 0) return nullptr;
    return list;
}

// Copies the search path for `name` into `list`, because the setting's text
// lasts only until the next lookup and the open loops look up other things
// (?NLK, the editor hook, the trace). False when there is none.
static bool fio_CopyDirList(const char* name, std::string* list)
{
    const char* v = fio_GetDirList(name);
    if (v == nullptr) return false;
    list->assign(v);
    return true;
}

// Appends n bytes to the candidate being built at out[*length]; false (and
// nothing written) when they would not leave room for the closing NUL.
static bool fio_Append(char* out, size_t* length, const char* text, size_t n)
{
    if (n >= (size_t)MAX_PATH - *length) return false;
    memcpy(out + *length, text, n);
    *length += n;
    return true;
}

// Builds the candidate of the element that starts at list[start] and ends
// before `end` (a ';' or the terminating NUL). False when the candidate does
// not fit MAX_PATH bytes; `out` may then hold a partial text.
static bool fio_BuildCandidate(const char* list, size_t start, size_t end, const char* name, char* out)
{
    size_t length = 0;
    size_t i = start;
    while (i < end) {
        if (list[i] != '%') {
            if (!fio_Append(out, &length, list + i, 1)) return false;
            ++i;
            continue;
        }
        // A variable name up to the closing '%', or to the element's end.
        size_t name_start = i + 1;
        size_t name_end = name_start;
        while (name_end < end && list[name_end] != '%') ++name_end;
        char variable[MAX_PATH];
        size_t name_length = name_end - name_start;
        if (name_length >= sizeof variable) return false;
        memcpy(variable, list + name_start, name_length);
        variable[name_length] = 0;
        char value[MAX_PATH];
        DWORD n = name_length == 0 ? 0 : GetEnvironmentVariableA(variable, value, sizeof value);
        if (n >= sizeof value) return false;  // longer than any path can be
        if (!fio_Append(out, &length, value, n)) return false;
        i = name_end < end ? name_end + 1 : end;
    }
    if ((length == 0 || out[length - 1] != '\\') && !fio_Append(out, &length, "\\", 1)) return false;
    if (!fio_Append(out, &length, name, strlen(name))) return false;
    out[length] = 0;
    return true;
}

// One step of the walk along the list: the element at *position, which then
// moves past the element's ';' (or past the end of the list). 0 once the
// position is past the end (or negative); -1 for an element whose candidate
// does not fit; 1 with the candidate in `out`.
static i16 fio_CandidateStep(const char* list, i16* position, const char* name, char* out)
{
    size_t list_length = strlen(list);
    if (*position < 0 || (size_t)*position > list_length) return 0;
    size_t start = (size_t)*position;
    const char* semicolon = strchr(list + start, ';');
    size_t end = semicolon != nullptr ? (size_t)(semicolon - list) : list_length;
    // A list too long for the i16 position ends here rather than wrapping.
    *position = end + 1 > 0x7FFF ? -1 : (i16)(end + 1);
    char candidate[MAX_PATH];
    if (!fio_BuildCandidate(list, start, end, name, candidate)) return -1;
    strcpy(out, candidate);
    return 1;
}

i16 fio_NextDirCandidate(const char* list, i16* position, const char* name, char* out)
{
    if (list == nullptr || position == nullptr || name == nullptr || out == nullptr) return 0;
    for (;;) {
        i16 r = fio_CandidateStep(list, position, name, out);
        if (r >= 0) return r;
    }
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

// Opens an existing file with CreateFileA after passing its name to the trace.
static HANDLE fio_TryOpen(const char* path, DWORD access, DWORD share)
{
    fio_TraceFileName(path);
    return CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The plain name as given, then where the system's search order
// (OpenFile with OF_EXIST) finds it.
static HANDLE fio_OpenPlain(const char* name, DWORD access, DWORD share)
{
    HANDLE h = fio_TryOpen(name, access, share);
    if (h != INVALID_HANDLE_VALUE) return h;
    OFSTRUCT found = {};
    found.cBytes = sizeof found;
    if (OpenFile(name, &found, OF_EXIST) == HFILE_ERROR) return INVALID_HANDLE_VALUE;
    return fio_TryOpen(found.szPathName, access, share);
}

// Every candidate of the search path in turn; when none opens, the plain name
// only where `plain_after_list` allows it. Without a search path the plain
// name.
static HANDLE fio_OpenAlongPath(const char* name, DWORD access, DWORD share, bool plain_after_list)
{
    std::string list;
    if (fio_CopyDirList(name, &list)) {
        char candidate[MAX_PATH];
        i16 position = 0;
        while (fio_NextDirCandidate(list.c_str(), &position, name, candidate)) {
            HANDLE h = fio_TryOpen(candidate, access, share);
            if (h != INVALID_HANDLE_VALUE) return h;
        }
        if (!plain_after_list) return INVALID_HANDLE_VALUE;
    }
    return fio_OpenPlain(name, access, share);
}

static bool fio_EndsWith(const char* name, const char* tail)
{
    size_t n = strlen(name), t = strlen(tail);
    return n >= t && strcmp(name + n - t, tail) == 0;
}

// Sharing of fio_Open: read and write for flag 4, and for a read-only open
// while ?NLK is 2 (panel files read without locking); else reading only.
static DWORD fio_OpenShareMode(i16 flags)
{
    if (flags & FIO_SHARE) return FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (!(flags & FIO_READWRITE)) {
        const char* nlk = cfg_GetSetting("?NLK");
        if (nlk != nullptr && ut_DigitsToI16(nlk, (i16)strnlen(nlk, 0x7FFF)) == 2)
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
    return FILE_SHARE_READ;
}

static DWORD fio_Access(i16 flags)
{
    return (flags & FIO_READWRITE) ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

i16 fio_Create(const char* name)
{
    if (name == nullptr) return -1;
    char path[MAX_PATH];
    std::string list;
    if (fio_CopyDirList(name, &list)) {
        i16 position = 0;
        if (fio_CandidateStep(list.c_str(), &position, name, path) != 1) return -1;
    } else {
        if (strlen(name) >= sizeof path) return -1;
        strcpy(path, name);
    }
    // Before creating (after the lookup, which may open the settings file):
    // a truncated file could not even be used.
    if (fio_FreeSlot() < 0) return -1;
    fio_TraceFileName(path);
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return fio_Register(h);
}

i16 fio_Open(const char* name, i16 flags)
{
    if (name == nullptr) return -1;
    if (fio_FreeSlot() < 0) return -1;
    DWORD share = fio_OpenShareMode(flags);
    bool plain_after_list = hook_InEditor() != 0 || fio_EndsWith(name, ".cbx");
    HANDLE h = fio_OpenAlongPath(name, fio_Access(flags), share, plain_after_list);
    return fio_Register(h);
}

i32 fio_OpenRuntimeFile(const char* name, i16 flags)
{
    if (name == nullptr) return -1;
    // Deny none for flag 4, deny reading and writing for flag 2, else deny writing.
    DWORD share = (flags & FIO_SHARE)       ? FILE_SHARE_READ | FILE_SHARE_WRITE
                  : (flags & FIO_READWRITE) ? 0
                                            : FILE_SHARE_READ;
    HANDLE h = fio_OpenAlongPath(name, fio_Access(flags), share, hook_InEditor() != 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The runtime file takes the handle over; without _O_TEXT it is binary.
    int number = _open_osfhandle((intptr_t)h, (flags & FIO_READWRITE) ? _O_RDWR : _O_RDONLY);
    if (number < 0) {
        CloseHandle(h);
        return -1;
    }
    return number;
}

FILE* sys_OpenStream(i32 number, const char* mode)
{
    if (number < 0 || mode == nullptr) return nullptr;
    return _fdopen(number, mode);
}

i32 fio_OpenFileHandle(const char* name, i16 flags)
{
    if (name == nullptr) return -1;
    UINT style = (flags & FIO_READWRITE) ? OF_READWRITE : OF_READ;
    style |= (flags & FIO_SHARE)       ? OF_SHARE_DENY_NONE
             : (flags & FIO_READWRITE) ? OF_SHARE_EXCLUSIVE
                                       : OF_SHARE_DENY_WRITE;
    OFSTRUCT info = {};
    info.cBytes = sizeof info;
    std::string list;
    if (!fio_CopyDirList(name, &list)) {
        fio_TraceFileName(name);
        HFILE h = OpenFile(name, &info, style);
        return h == HFILE_ERROR ? -1 : (i32)h;
    }
    char candidate[MAX_PATH];
    i16 position = 0;
    while (fio_NextDirCandidate(list.c_str(), &position, name, candidate)) {
        fio_TraceFileName(candidate);
        HFILE h = OpenFile(candidate, &info, style);
        if (h != HFILE_ERROR) return (i32)h;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Reading, writing, moving, closing
// ---------------------------------------------------------------------------

u16 fio_Read(i16 slot, void* buffer, u16 n)
{
    if (!fio_IsOpen(slot) || buffer == nullptr) return 0;
    DWORD got = 0;
    if (!ReadFile(s_slots[slot], buffer, n, &got, nullptr)) return 0;
    assert(got <= n);
    return (u16)got;
}

u16 fio_Write(i16 slot, const void* buffer, u16 n)
{
    if (!fio_IsOpen(slot) || buffer == nullptr) return 0;
    DWORD asked = n;
    if (s_writeFaultCountdown > 0 && --s_writeFaultCountdown == 0)
        asked = (s_writeFaultShortBy <= 0 || (DWORD)s_writeFaultShortBy >= asked) ? 0 : asked - s_writeFaultShortBy;
    DWORD written = 0;
    if (asked > 0 && !WriteFile(s_slots[slot], buffer, asked, &written, nullptr)) return 0;
    assert(written <= n);
    return (u16)written;
}

i32 fio_Seek(i16 slot, i32 offset, i16 origin)
{
    if (!fio_IsOpen(slot)) return -1;
    DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
    DWORD position = SetFilePointer(s_slots[slot], offset, nullptr, method);
    if (position == INVALID_SET_FILE_POINTER) return -1;
    return (i32)position;
}

i16 fio_Close(i16 slot)
{
    if (!fio_IsOpen(slot)) return 0;
    CloseHandle(s_slots[slot]);
    s_slots[slot] = 0;
    return 0;
}

i16 fio_GetOsHandle(i32* handle, i16 slot)
{
    if (handle == nullptr) return 0;
    *handle = (slot >= 0 && slot < FIO_SLOTS) ? (i32)(intptr_t)s_slots[slot] : -1;
    return 0;
}

void fio_SetWriteFault(i32 countdown, i32 short_by)
{
    s_writeFaultCountdown = countdown > 0 ? countdown : 0;
    s_writeFaultShortBy = short_by;
}

// ---------------------------------------------------------------------------
// Names: delete, existence
// ---------------------------------------------------------------------------

i16 fio_Delete(const char* name)
{
    if (name != nullptr) DeleteFileA(name);
    return 0;
}

static bool fio_HasAttributes(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

i16 fio_Exists(char* name, i16 mode)
{
    if (name == nullptr) return -1;
    fio_TraceFileName(name);
    if (fio_HasAttributes(name)) return 0;
    if (mode != -1 && mode != -2) return -1;
    std::string list;
    if (!fio_CopyDirList(name, &list)) return -1;
    char candidate[MAX_PATH];
    i16 position = 0;
    while (fio_NextDirCandidate(list.c_str(), &position, name, candidate)) {
        if (!fio_HasAttributes(candidate)) continue;
        if (mode == -2) strcpy(name, candidate);  // the caller's buffer holds MAX_PATH bytes
        return 0;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Locking
// ---------------------------------------------------------------------------

// Shows the lock failure with the error code's low 16 bits in its digits.
static void fio_ShowLockFailure(DWORD error)
{
    char text[sizeof kLockMessage];
    memcpy(text, kLockMessage, sizeof text);
    ut_IntToDigits((i16)(u16)(error & 0xFFFF), text + kLockMessageDigits, 5);
    wu_ErrorBox(text, kLockTitle);
}

// Only a range locked through another handle is worth waiting for; any other
// refusal (a handle that is no file, a closed handle) would never go away.
static bool fio_IsHeldElsewhere(DWORD error)
{
    return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION;
}

i16 fio_Lock(i16 slot)
{
    if (!fio_IsOpen(slot)) return 1;
    HANDLE h = s_slots[slot];
    int failures = 0;
    for (;;) {
        if (LockFile(h, 0, 0, FIO_LOCK_LENGTH, 0)) return 0;
        DWORD error = GetLastError();
        if (!fio_IsHeldElsewhere(error)) return 1;
        if (failures < LOCK_FAILURES_PER_BOX) {
            // The range may be this very handle's own lock.
            UnlockFile(h, 0, 0, FIO_LOCK_LENGTH, 0);
            Sleep(s_lockRetryDelay);
            ++failures;
            continue;
        }
        fio_ShowLockFailure(error);
        failures = 0;
    }
}

i16 fio_Unlock(i16 slot)
{
    if (!fio_IsOpen(slot)) return 1;
    UnlockFile(s_slots[slot], 0, 0, FIO_LOCK_LENGTH, 0);
    return 0;
}

void fio_SetLockRetryDelay(DWORD ms) { s_lockRetryDelay = ms; }

// ---------------------------------------------------------------------------
// Environment and current directory
// ---------------------------------------------------------------------------

const char* fio_GetEnv(const char* variable)
{
    if (variable == nullptr) return nullptr;
    DWORD n = GetEnvironmentVariableA(variable, s_envValue, sizeof s_envValue);
    if (n == 0) return nullptr;
    if (n < sizeof s_envValue) return s_envValue;
    // Too long for the buffer (n is the size it needs): fetch it whole, keep
    // the first 254 characters.
    std::string whole(n, '\0');
    DWORD got = GetEnvironmentVariableA(variable, whole.data(), n);
    if (got == 0 || got >= n) return nullptr;  // changed in between
    memcpy(s_envValue, whole.data(), sizeof s_envValue - 1);
    s_envValue[sizeof s_envValue - 1] = 0;
    return s_envValue;
}

i16 fio_SetEnv(const char* variable, const char* value)
{
    if (variable == nullptr) return 1;
    return SetEnvironmentVariableA(variable, value) ? 0 : 1;
}

i16 fio_GetCurrentDir(char* buffer, i16 n)
{
    if (buffer == nullptr || n <= 0) return 0;
    char whole[MAX_PATH];
    DWORD got = GetCurrentDirectoryA(sizeof whole, whole);
    if (got == 0 || got >= sizeof whole) got = 0;
    size_t keep = got < (DWORD)(n - 1) ? got : (size_t)(n - 1);
    memcpy(buffer, whole, keep);
    buffer[keep] = 0;
    return 0;
}

i16 fio_ChangeDir(const char* directory)
{
    if (directory == nullptr) return 1;
    return SetCurrentDirectoryA(directory) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Trace hooks
// ---------------------------------------------------------------------------

// Before tracing starts the name is kept, so that the trace can name the last
// file tried once it starts; while file names are traced it is written.
i16 fio_TraceFileName(const char* name)
{
    i16 mode = up_TraceLine(nullptr);
    if (mode == UPCALL_TRACE_NOT_STARTED) {
        if (name != nullptr) {
            size_t n = strnlen(name, sizeof s_lastName - 1);
            memcpy(s_lastName, name, n);
            s_lastName[n] = 0;
        }
    } else if (mode == UPCALL_TRACE_FILES) {
        const char* text = name != nullptr ? name : s_lastName;
        if (text[0] != 0) up_TraceLine(text);
    }
    return 0;
}

// A three-letter module name stands for the program prefix, whose module may
// carry one of these endings.
static const char* const kModuleEndings[] = {"SRV", "CLI", "LOCAL"};

i16 fio_TraceModulePath(const char* module)
{
    if (module == nullptr) return 0;
    HMODULE h = GetModuleHandleA(module);
    if (h == nullptr && strlen(module) == 3) {
        for (const char* ending : kModuleEndings) {
            char name[16];
            memcpy(name, module, 3);
            strcpy(name + 3, ending);
            h = GetModuleHandleA(name);
            if (h != nullptr) break;
        }
    }
    if (h == nullptr) return 0;
    char path[MODULE_PATH_MAX];
    DWORD n = GetModuleFileNameA(h, path, sizeof path);
    if (n == 0) return 0;
    path[n < sizeof path ? n : sizeof path - 1] = 0;  // a cut path may lack its NUL
    up_TraceLine(path);
    return 0;
}
