// The compression utility's run: arguments or the file dialog and the three
// questions, the log, the source and target panel files, and the walk that
// copies each record.
#include "tools/pancomp/pancomp.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <set>
#include <string>

#include "runtime/api/dispatch.h"
#include "runtime/store/fileio.h"
#include "runtime/store/pfindex.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"
#include "runtime/store/util.h"

static const char kCaption[] = "Compression facility";
static const char kLogName[] = "checked.log";
static const char kDefaultTarget[] = "checked.pan";

static PcOptions s_options;
static FILE* s_log = nullptr;
static i16 s_source = -1;  // table entries of the store
static i16 s_target = -1;
static bool s_partial = false;  // a record was reported and left out

// ---------------------------------------------------------------------------
// Start-up

// ---------------------------------------------------------------------------
// Log and messages

bool pc_OpenLog()
{
    s_log = fopen(kLogName, "wb");
    return s_log != nullptr;
}

void pc_CloseLog()
{
    if (s_log != nullptr) fclose(s_log);
    s_log = nullptr;
}

void pc_Log(const char* format, ...)
{
    if (s_log == nullptr) return;
    va_list args;
    va_start(args, format);
    vfprintf(s_log, format, args);
    va_end(args);
    fputc('\n', s_log);
}

void pc_Report(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_log != nullptr) pc_Log("%s", text);
    else pc_MessageBox(text, kCaption, 0);
}

// The message block of function code 48: table {12, 2, 4, 160, 80, 80}, one
// line; icon, buttons and cancel letters and the answer letter at +16; the
// caption at +20 and the line at +100, both blank-padded.
enum {
    MB_BLOCK = 200,
    MB_COUNT = 14,
    MB_ICON = 16,
    MB_BUTTONS = 17,
    MB_CANCEL = 18,
    MB_ANSWER = 19,
    MB_CAPTION = 20,
    MB_TEXT = 100,
    MB_FIELD = 80,
};

// Copies `text` blank-padded into n bytes (cut when longer).
static void pc_PutPadded(u8* to, const char* text, size_t n)
{
    size_t len = text != nullptr ? strlen(text) : 0;
    if (len > n) len = n;
    memset(to, ' ', n);
    if (len > 0) memcpy(to, text, len);
}

int pc_MessageBox(const char* text, const char* caption, int ask)
{
    u8 block[MB_BLOCK];
    memset(block, 0, sizeof block);
    const i16 table[] = {12, 2, 4, 2 * MB_FIELD, MB_FIELD, MB_FIELD};
    for (int k = 0; k < 6; ++k) wr_i16(block + 2 + 2 * k, table[k]);
    wr_i16(block + MB_COUNT, 1);
    block[MB_ICON] = ask ? 'q' : 'i';
    block[MB_BUTTONS] = ask ? 'y' : 'o';
    block[MB_CANCEL] = 'n';
    pc_PutPadded(block + MB_CAPTION, caption, MB_FIELD);
    pc_PutPadded(block + MB_TEXT, text, MB_FIELD);
    api_Call(48, block);
    return block[MB_ANSWER] == 'y' ? 1 : 0;
}

// The file block of function code 63: table {10, 0, 2, 260, 260}, kind
// letter 't' and the option byte 2 at +12, the filter in the first half of
// the 260-byte area at +14 and the title in its second half at +144; the
// chosen path comes back in the area.
enum {
    FB_AREA = 14,
    FB_AREA_LEN = 260,
    FB_TITLE = FB_AREA + FB_AREA_LEN / 2,
    FB_BLOCK = FB_AREA + FB_AREA_LEN,
};

// The file dialog; false when no file was chosen.
static bool pc_ChooseSource(char* path, size_t capacity)
{
    u8 block[FB_BLOCK];
    memset(block, 0, sizeof block);
    const i16 table[] = {10, 0, 2, FB_AREA_LEN, FB_AREA_LEN};
    for (int k = 0; k < 5; ++k) wr_i16(block + 2 + 2 * k, table[k]);
    block[12] = 't';
    block[13] = 2;
    char title[FB_AREA_LEN / 2 + 1];
    snprintf(title, sizeof title, "Compression facility version %s", prg_GetVersion());
    pc_PutPadded(block + FB_AREA, "*.pan", FB_AREA_LEN / 2);
    pc_PutPadded(block + FB_TITLE, title, FB_AREA_LEN / 2);
    if (api_Call(63, block) != 0) return false;
    i16 n = ut_TrimmedLength(reinterpret_cast<char*>(block + FB_AREA), FB_AREA_LEN);
    if (n <= 0 || (size_t)n >= capacity) return false;
    memcpy(path, block + FB_AREA, (size_t)n);
    path[n] = 0;
    // A NUL inside the kept text ends it.
    return path[0] != 0;
}

// ---------------------------------------------------------------------------
// Files

// The open block of function codes 1 and 24 for `path` and the mode letter.
static i16 pc_OpenOrCreate(const char* path, char mode, bool create)
{
    size_t n = strlen(path);
    if (n == 0 || n >= PF_PATH_MAX) return PF_REFUSED;
    u8 block[sizeof(PanelFileOpenBlock) + PF_PATH_MAX];
    memset(block, 0, sizeof block);
    const i16 table[] = {10, 0, 2, (i16)n, (i16)n};
    for (int k = 0; k < 5; ++k) wr_i16(block + 2 + 2 * k, table[k]);
    block[12] = (u8)mode;
    block[13] = ' ';
    memcpy(block + 14, path, n);
    return create ? pf_Create(block) : pf_Open(block);
}

// The identity of an existing file (its volume and file index); false when
// it cannot be had.
static bool pc_FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok != 0;
}

// True when both names reach one file: the same identity, or (when the
// identities cannot be had) the same full path.
static bool pc_SameFile(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (pc_FileIdentity(a, &ia) && pc_FileIdentity(b, &ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    char fa[MAX_PATH], fb[MAX_PATH];
    DWORD na = GetFullPathNameA(a, MAX_PATH, fa, nullptr);
    DWORD nb = GetFullPathNameA(b, MAX_PATH, fb, nullptr);
    return na > 0 && na < MAX_PATH && nb > 0 && nb < MAX_PATH && lstrcmpiA(fa, fb) == 0;
}

// ---------------------------------------------------------------------------
// The walk

// The 8 characters of a name as they can be shown: bytes below blank as '?'.
static void pc_Shown(const char* name, char* out)
{
    for (int k = 0; k < NAME_LEN; ++k) out[k] = (u8)name[k] < ' ' ? '?' : name[k];
    out[NAME_LEN] = 0;
}

// A name without its trailing blanks and NULs, for "%s".
static void pc_Trimmed(const char* name, char* out)
{
    pc_Shown(name, out);
    i16 n = ut_TrimmedLength(name, NAME_LEN);
    out[n > 0 ? n : 0] = 0;
}

// The font and colour tables are records of their own shape, not panels:
// they are copied as they stand.
static bool pc_IsTableRecord(const char* name)
{
    return memcmp(name, "fontsrec", NAME_LEN) == 0 || memcmp(name, "colorrec", NAME_LEN) == 0;
}

// A free-space entry of the source: its first bytes (10, or fewer for a
// shorter area) must be zero.
static void pc_CheckFreeArea(i16 handle, i32 offset)
{
    i32 size = 10;
    for (i32 i = 0; i < pf_EntryCount() && pf_EntryIsFree(pf_Entry(i)); ++i) {
        if ((i32)pf_EntryOffset(pf_Entry(i)) == offset) {
            i32 n = pf_EntryLength(pf_Entry(i));
            if (n < size) size = n;
            break;
        }
    }
    u8 bytes[10];
    memset(bytes, 0xFF, sizeof bytes);
    bool zero = size > 0 && fio_Seek(handle, offset, 0) == offset && fio_Read(handle, bytes, (u16)size) == size;
    for (i32 k = 0; zero && k < size; ++k) zero = bytes[k] == 0;
    pc_Log(zero ? "good free space pointer %lx" : "bad free space pointer %lx", (unsigned long)(u32)offset);
}

// Copies the record `name` of the source into the target, under `new_name`
// when one is given; `single` for the run that copies one record only.
static void pc_CopyRecord(const char* name, const char* new_name, bool single)
{
    char shown[NAME_LEN + 1];
    pc_Shown(name, shown);
    pf_SwitchSlot(s_source);
    i32 length = pf_Find(name);
    if (length > 0 && pf_CurrentSlot() != s_source) {
        // Only another open file (the target) holds the name.
        pf_Unlock();
        length = 0;
    }
    u8* body = length > 0 ? static_cast<u8*>(malloc((size_t)length)) : nullptr;
    if (length > 0 && body == nullptr) pf_Unlock();
    if (body == nullptr || pf_Read(name, body, length) != length) {
        pf_SwitchSlot(s_source);
        pc_Report("bad record %c%c%c%c%c%c%c%c", shown[0], shown[1], shown[2], shown[3], shown[4], shown[5],
                  shown[6], shown[7]);
        free(body);
        s_partial = true;
        return;
    }
    if (s_options.compress && !pc_IsTableRecord(name)) {
        pc_Log("compressing %c%c%c%c%c%c%c%c", shown[0], shown[1], shown[2], shown[3], shown[4], shown[5], shown[6],
               shown[7]);
        i32 checked = pc_CheckRecord(body, length);
        if (checked < 0) {
            pc_Report("bad comprec %c%c%c%c%c%c%c%c", shown[0], shown[1], shown[2], shown[3], shown[4], shown[5],
                      shown[6], shown[7]);
            free(body);
            s_partial = true;
            return;
        }
        length = checked;
    }
    pc_Log("good record %c%c%c%c%c%c%c%c len %u", shown[0], shown[1], shown[2], shown[3], shown[4], shown[5],
           shown[6], shown[7], (unsigned)length);

    pf_SwitchSlot(s_target);
    i16 kind = length >= 4 && !pc_IsTableRecord(name) ? rd_i16(body + 2) : 0;
    bool panel = kind == 8 || kind == 12;
    // Where the record holds its own name: the panel name at the start of
    // the character part, or the menu name.
    i32 own_name = panel ? pc_CharacterPart(body, length, kind, NAME_LEN)
                         : kind == -1 ? pc_CharacterPart(body, length, 0, NAME_LEN) : -1;
    const char* write_name = name;
    if (!single) {
        if (s_options.menus) {
            pc_NoteMenu(body, length, panel ? pc_CharacterPart(body, length, kind, 16) : -1, kind);
            // Every panel of both files was noted before the walk: a menu
            // that none names is left out, so that the target keeps no
            // space where it would have been.
            if (pc_IsUnusedMenu(name, body, length)) {
                char menu[NAME_LEN + 1];
                pc_Trimmed(name, menu);
                pc_Log("unused menu %s", menu);
                free(body);
                pf_SwitchSlot(s_source);
                return;
            }
        }
    } else {
        if (new_name != nullptr) {
            if (own_name >= 0) memcpy(body + own_name, new_name, NAME_LEN);
            write_name = new_name;
        }
        i32 character = panel ? pc_CharacterPart(body, length, kind, 16) : -1;
        if (character >= 0) {
            char menu[NAME_LEN + 1];
            pc_Trimmed(reinterpret_cast<char*>(body + character + 8), menu);
            if (menu[0] != 0) pc_Report("Warning - menu record %s may need to be transferred also", menu);
        }
        i32 toolbar = panel ? pc_CharacterPart(body, length, kind, 65) : -1;
        if (toolbar >= 0) {
            char bar[NAME_LEN + 1];
            pc_Trimmed(reinterpret_cast<char*>(body + toolbar + 57), bar);
            if (bar[0] != 0) pc_Report("Warning - toolbar record %s may need to be transferred also", bar);
        }
    }
    if (pf_Write(write_name, body, length) != 0) {
        char target_shown[NAME_LEN + 1];
        pc_Shown(write_name, target_shown);
        pc_Report("Record %s cannot be written to the target", target_shown);
        s_partial = true;
    }
    free(body);
    pf_SwitchSlot(s_source);
}

// True for a name of blanks and zeros only (a free-space entry).
static bool pc_IsEmptyName(const char* name) { return ut_TrimmedLength(name, NAME_LEN) == 0; }

// Walks every record of the source (in the default mode the free-space
// entries first) and copies each one. The iteration goes by name through
// the source's index; a damaged index whose names are out of order could
// deliver a name again, so a name met twice ends the walk, and no walk takes
// more steps than the index has entries.
static void pc_WalkSource()
{
    char name[NAME_LEN + 300];
    memset(name, 0, sizeof name);
    char current[NAME_LEN];
    std::set<std::string> walked;
    i16 mode = s_options.records_only ? 0 : 1;
    i16 handle = -1;
    i32 offset = 0;
    for (i32 steps = 0;; ++steps) {
        pf_SwitchSlot(s_source);
        if (steps > pf_EntryCount() || pf_NextName(name, mode, &handle, &offset) != 0) break;
        if (pc_IsEmptyName(name)) {
            pc_CheckFreeArea(handle, offset);
            continue;
        }
        memcpy(current, name, NAME_LEN);
        if (!walked.insert(std::string(current, NAME_LEN)).second) {
            char shown[NAME_LEN + 1];
            pc_Shown(current, shown);
            pc_Report("bad record %c%c%c%c%c%c%c%c", shown[0], shown[1], shown[2], shown[3], shown[4], shown[5],
                      shown[6], shown[7]);
            s_partial = true;
            break;
        }
        pc_CopyRecord(current, nullptr, false);
        memcpy(name, current, NAME_LEN);
    }
}

// A name argument blank-padded (or cut) to 8 characters.
static void pc_PadName(const char* text, char* out)
{
    size_t n = strlen(text);
    if (n > NAME_LEN) n = NAME_LEN;
    memset(out, ' ', NAME_LEN);
    memcpy(out, text, n);
}

// Closes both panel files of the run (one entry when they are one file).
static void pc_CloseFiles()
{
    if (s_target >= 0 && s_target != s_source && pf_SwitchSlot(s_target) == PF_OK) pf_Close();
    if (s_source >= 0 && pf_SwitchSlot(s_source) == PF_OK) pf_Close();
    s_source = s_target = -1;
}

// Ends a run that could not be done: the message, the files closed.
static int pc_Fail(const char* message)
{
    pc_MessageBox(message, kCaption, 0);
    pc_CloseFiles();
    pc_CloseLog();
    pc_ForgetMenus();
    return PC_FAILED;
}

int pc_Main(int argc, char** argv)
{
    s_options = PcOptions{};
    s_partial = false;
    s_source = s_target = -1;
    pc_ForgetMenus();

    int next = 1;
    bool dialog = argc < 2 || (argc == 2 && argv[1][0] == '-');
    if (argc >= 2 && argv[1][0] == '-') {
        for (const char* p = argv[1] + 1; *p != 0; ++p) {
            switch (*p) {
            case 'c': case 'C': s_options.compress = true; break;
            case 'l': case 'L': s_options.log = true; break;
            case 'm': case 'M': s_options.menus = true; break;
            case 'x': case 'X': s_options.records_only = true; break;
            default: break;
            }
        }
        next = 2;
    }

    char chosen[MAX_PATH];
    const char* source = nullptr;
    const char* target = nullptr;
    const char* record = nullptr;
    const char* new_name = nullptr;
    if (dialog) {
        if (!pc_ChooseSource(chosen, sizeof chosen)) return PC_FAILED;
        source = chosen;
        s_options.log = pc_MessageBox("Generate log file?", kCaption, 1) == 1;
        s_options.compress = pc_MessageBox("Compress fields?", kCaption, 1) == 1;
        s_options.menus = pc_MessageBox("Check for unused menus?", kCaption, 1) == 1;
    } else {
        if (next < argc) source = argv[next++];
        if (next < argc) target = argv[next++];
        if (next < argc) record = argv[next++];
        if (next < argc) new_name = argv[next++];
    }
    if (source == nullptr || source[0] == 0) return pc_Fail("Source panel file cannot be opened");

    char record_name[NAME_LEN], copy_name[NAME_LEN];
    if (record != nullptr) pc_PadName(record, record_name);
    if (new_name != nullptr) pc_PadName(new_name, copy_name);
    bool single = record != nullptr;
    bool renamed = new_name != nullptr && memcmp(record_name, copy_name, NAME_LEN) != 0;

    if (s_options.log && !pc_OpenLog())
        pc_MessageBox("Log file checked.log cannot be created - going on without it", kCaption, 0);

    // The walk must never write into the file it reads: only a single
    // record copied under a new name may go into the source itself.
    const char* target_path = target != nullptr ? target : kDefaultTarget;
    bool same = pc_SameFile(source, target_path);
    if (same && !(single && renamed)) return pc_Fail("Target panel file is the source panel file");

    if (pc_OpenOrCreate(source, same ? 'w' : ' ', false) != PF_OK) return pc_Fail("Source panel file cannot be opened");
    s_source = pf_CurrentSlot();

    if (same) {
        // One file is source and target: the store holds it once.
        s_target = s_source;
    } else if (target == nullptr) {
        if (pc_OpenOrCreate(kDefaultTarget, 'w', true) != PF_OK) return pc_Fail("Target panel file cannot be created");
        pc_Log("%s has been created", kDefaultTarget);
    } else {
        i16 r = pc_OpenOrCreate(target, 'w', false);
        if (r == PF_REFUSED) {
            if (pc_OpenOrCreate(target, 'w', true) != PF_OK) return pc_Fail("Target panel file cannot be created");
            pc_Log("%s has been created", target);
        } else if (r != PF_OK) {
            return pc_Fail("Target panel file cannot be opened");
        }
    }
    if (!same) s_target = pf_CurrentSlot();
    if (s_target == s_source && !same) {
        // The store found the source open under the target's name.
        s_target = -1;
        return pc_Fail("Target panel file is the source panel file");
    }

    if (s_options.menus && !single) {
        // The menus that the panels of the target (those it held before
        // and those the walk brings) name.
        pf_SwitchSlot(s_target);
        pc_NotePanelMenus();
        pf_SwitchSlot(s_source);
        pc_NotePanelMenus();
    }
    pf_SwitchSlot(s_source);
    if (single) pc_CopyRecord(record_name, new_name != nullptr ? copy_name : nullptr, true);
    else pc_WalkSource();
    pc_CloseFiles();
    pc_CloseLog();
    pc_ForgetMenus();
    return s_partial ? PC_PARTIAL : PC_DONE;
}
