// Message boxes of function-code blocks, the dialog time-out watch and the
// font, colour, file and folder dialogs.
//
// Every modal dialog shown here runs between dlg_WatchDialogTimeout on and
// off. The watch is a second thread that waits for the minutes of "?TMO";
// when they run out while the dialog is still open, it finds the dialog
// among the engine thread's windows and posts it the cancel command. The
// next conversation then learns of the time-out through dlg_TakeTimeOut.
#include "runtime/draw/draw.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/draw/msgbox.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"

// ---------------------------------------------------------------------------
// The time-out watch

enum {
    WATCH_KNOWN_MAX = 32,     // dialogs already open when a watch starts
    MINUTE_MS = 60000,
    WATCH_SEARCH_ROUNDS = 100,  // after the time-out: look for the dialog up to 10 s
    WATCH_SEARCH_MS = 100,
};

// What the watch thread gets: its own duplicate of the stop event, whose
// windows to search, how long to wait, and the dialogs that were open before
// the watched one (those are never cancelled).
struct WatchStart {
    HANDLE stop_event;
    DWORD engine_thread;
    DWORD wait_ms;
    HWND known[WATCH_KNOWN_MAX];
    int known_count;
};

// The watch of the engine thread. `minutes` is 0 idle, above 0 watching,
// -1 after the thread cancelled the dialog; the thread writes only the -1,
// and the engine reads it only after the thread has ended.
static volatile LONG s_watchMinutes = 0;
static HANDLE s_watchEvent = nullptr;   // the engine thread's handle of the stop event
static HANDLE s_watchThread = nullptr;
static i16 s_watchDepth = 0;            // nested on calls; only the outermost watches
static i32 s_minuteMs = MINUTE_MS;
static bool s_timeOutPending = false;   // a watch fired; the next conversation ends with -1

// A top-level dialog-class window that can take input.
static bool dlg_IsOpenDialog(HWND window)
{
    char name[16] = {};
    if (GetClassNameA(window, name, sizeof name) == 0) return false;
    return strcmp(name, "#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window);
}

struct DialogSearch {
    const WatchStart* start;
    HWND found;
};

static BOOL CALLBACK dlg_FindNewDialog(HWND window, LPARAM param)
{
    DialogSearch* s = reinterpret_cast<DialogSearch*>(param);
    if (!dlg_IsOpenDialog(window)) return TRUE;
    for (int i = 0; i < s->start->known_count; ++i)
        if (s->start->known[i] == window) return TRUE;
    s->found = window;
    return FALSE;
}

static BOOL CALLBACK dlg_NoteKnownDialog(HWND window, LPARAM param)
{
    WatchStart* w = reinterpret_cast<WatchStart*>(param);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "#32770") == 0 && w->known_count < WATCH_KNOWN_MAX) w->known[w->known_count++] = window;
    return TRUE;
}

// The watch thread: waits for the stop event; when the time runs out first
// and the watched dialog is open (or opens within the search rounds), marks
// the time-out and posts the dialog IDCANCEL. A dialog that closed meanwhile is no longer among the
// thread's windows, and a command posted to a dialog that is being destroyed
// is dropped with its window, so nothing reaches any other window.
static DWORD WINAPI dlg_TimeoutThread(LPVOID param)
{
    WatchStart* start = static_cast<WatchStart*>(param);
    if (WaitForSingleObject(start->stop_event, start->wait_ms) == WAIT_TIMEOUT) {
        // A dialog that is slow to appear is looked for again for a while;
        // the stop event ends the search as soon as the dialog call returns.
        for (int round = 0; round < WATCH_SEARCH_ROUNDS; ++round) {
            DialogSearch search = {start, nullptr};
            EnumThreadWindows(start->engine_thread, dlg_FindNewDialog, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                InterlockedExchange(&s_watchMinutes, -1);
                PostMessageA(search.found, WM_COMMAND, IDCANCEL, 0);
                break;
            }
            if (WaitForSingleObject(start->stop_event, WATCH_SEARCH_MS) != WAIT_TIMEOUT) break;
        }
    }
    CloseHandle(start->stop_event);
    delete start;
    return 0;
}

// Starts the watch for the minutes of "?TMO"; nothing when they are 0.
static void dlg_StartWatch()
{
    i16 minutes = cfg_GetConverseTimeout();
    if (minutes <= 0) return;
    char name[32] = "KDLTMO";
    win_FormatProcessId(name + 6);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name);
    if (event == nullptr) return;
    WatchStart* start = new WatchStart{};
    start->engine_thread = GetCurrentThreadId();
    start->wait_ms = (DWORD)minutes * (DWORD)s_minuteMs;
    EnumThreadWindows(start->engine_thread, dlg_NoteKnownDialog, reinterpret_cast<LPARAM>(start));
    // The thread closes its own handle, whenever it ends; the engine's stays
    // valid until the stop.
    if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &start->stop_event, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        delete start;
        CloseHandle(event);
        return;
    }
    s_watchMinutes = minutes;
    HANDLE thread = CreateThread(nullptr, 0, dlg_TimeoutThread, start, 0, nullptr);
    if (thread == nullptr) {
        CloseHandle(start->stop_event);
        delete start;
        CloseHandle(event);
        s_watchMinutes = 0;
        return;
    }
    s_watchEvent = event;
    s_watchThread = thread;
}

// Stops the watch: wakes the thread and waits until it has left, so that it
// can post nothing after this returns; a time-out it marked becomes the
// pending time-out of the next conversation.
static void dlg_StopWatch()
{
    if (s_watchThread == nullptr) return;
    assert(s_watchEvent != nullptr);
    SetEvent(s_watchEvent);
    WaitForSingleObject(s_watchThread, INFINITE);
    if (s_watchMinutes == -1) s_timeOutPending = true;
    CloseHandle(s_watchThread);
    CloseHandle(s_watchEvent);
    s_watchThread = nullptr;
    s_watchEvent = nullptr;
    s_watchMinutes = 0;
}

i16 dlg_WatchDialogTimeout(i16 on, i16)
{
    assert(s_watchDepth >= 0);
    if (on != 0) {
        if (s_watchDepth++ == 0) dlg_StartWatch();
        return 0;
    }
    if (s_watchDepth == 0) return 0;  // an off without its on
    if (--s_watchDepth == 0) dlg_StopWatch();
    return 0;
}

i16 dlg_TakeTimeOut()
{
    if (!s_timeOutPending) return 0;
    s_timeOutPending = false;
    return 1;
}

i32 dlg_SetWatchMinute(i32 ms)
{
    i32 old = s_minuteMs;
    if (ms > 0) s_minuteMs = ms;
    return old;
}

bool dlg_WatchRunning() { return s_watchThread != nullptr; }

HWND dlg_GetThreadForegroundWindow()
{
    HWND w = GetForegroundWindow();
    if (w == nullptr) return nullptr;
    return GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() ? w : nullptr;
}

HWND dlg_GetProcessForegroundWindow()
{
    HWND w = GetForegroundWindow();
    if (w == nullptr) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid == GetCurrentProcessId() ? w : nullptr;
}

// The box door runs the watch around the box it shows.
i16 dlg_MessageBox(HWND owner, const char* text, const char* caption, u32 style)
{
    return (i16)box_Show(owner, text, caption, style);
}

// ---------------------------------------------------------------------------
// Message box of function code 48
//
// Callers build {12, 2, 4, text length, caption length, line length}: part 1
// the line count, part 2 the four letters, part 3 the caption followed by
// the lines. Part 3's length bounds what is read of caption and lines.

enum {
    MB_CAPTION_MAX = 203,
    MB_TEXT_MAX = 4999,
};

// Trims `n` bytes of `src` and appends them, OEM converted, to out (at most
// `room` bytes); answers the count appended.
static i32 dlg_AppendConverted(char* out, i32 room, const u8* src, i32 n)
{
    if (n > 0x7FFF) n = 0x7FFF;
    i32 len = ut_TrimmedLength(reinterpret_cast<const char*>(src), (i16)n);
    if (len > room) len = room;
    if (len <= 0) return 0;
    pic_OemToAnsi(len, src, out);
    return len;
}

static u32 dlg_BoxStyle(char icon, char buttons, char cancel)
{
    u32 style = MB_TASKMODAL;
    switch (icon) {
    case 'b': style |= MB_ICONEXCLAMATION; break;
    case 's': style |= MB_ICONHAND; break;
    case 'i': style |= MB_ICONASTERISK; break;
    case 'q': style |= MB_ICONQUESTION; break;
    default: break;
    }
    if (buttons == 'y' || buttons == 'n') {
        style |= cancel == 'y' ? MB_YESNOCANCEL : MB_YESNO;
        if (buttons == 'n') style |= MB_DEFBUTTON2;
    } else if (buttons == 'r') {
        style |= MB_RETRYCANCEL;
    } else if (cancel == 'y') {
        style |= MB_OKCANCEL;
    }
    return style;
}

static char dlg_AnswerLetter(int id)
{
    switch (id) {
    case IDCANCEL: return 'c';
    case IDNO: return 'n';
    case IDRETRY: return 'r';
    case IDYES: return 'y';
    default: return 'o';
    }
}

i16 dlg_ShowMessageBlock(u8* block)
{
    BlockView v;
    if (blk_Open(block, &v) != 0) return 1;
    i32 count_len = 0, letters_len = 0, text_len = 0;
    u8* count_part = blk_Part(&v, 1, &count_len);
    u8* letters = blk_Part(&v, 2, &letters_len);
    u8* text = blk_Part(&v, 3, &text_len);
    if (count_part == nullptr || count_len < 2) return 1;
    i16 count = rd_i16(count_part);
    if (count == -1) {
        wu_Beep();
        return 0;
    }
    char icon = letters_len > 0 ? (char)letters[0] : 0;
    char buttons = letters_len > 1 ? (char)letters[1] : 0;
    char cancel = letters_len > 2 ? (char)letters[2] : 0;

    i32 caption_len = blk_PartLength(&v, 4);
    i32 line_len = blk_PartLength(&v, 5);
    if (caption_len > text_len) caption_len = text_len;
    static char caption[MB_CAPTION_MAX + 1];
    static char message[MB_TEXT_MAX + 1];
    i32 c = text != nullptr ? dlg_AppendConverted(caption, MB_CAPTION_MAX, text, caption_len) : 0;
    caption[c] = 0;

    // The lines that part 3 holds after the caption; at least the first one
    // is used even for a count of 0.
    i32 lines_room = text_len - caption_len;
    i32 available = line_len > 0 ? lines_room / line_len : 0;
    i32 lines = count < 1 ? 1 : count;
    if (lines > available) lines = available;
    i32 m = 0;
    for (i32 i = 0; i < lines; ++i) {
        const u8* line = text + caption_len + i * line_len;
        if (m > 0 && m < MB_TEXT_MAX) message[m++] = '\r';
        m += dlg_AppendConverted(message + m, MB_TEXT_MAX - m, line, line_len);
    }
    message[m] = 0;

    HWND owner = win_GetOwnerHwnd(1);
    if (owner == nullptr) owner = dlg_GetThreadForegroundWindow();
    int answer = dlg_MessageBox(owner, message, caption, dlg_BoxStyle(icon, buttons, cancel));
    if (letters_len > 3) letters[3] = (u8)dlg_AnswerLetter(answer);
    return 0;
}

// ---------------------------------------------------------------------------
// Common dialogs

// Setting "?CDB" '1' switches the font, colour and file dialogs off.
static bool dlg_DialogsOff()
{
    const char* v = cfg_GetSetting("?CDB");
    return v != nullptr && v[0] == '1';
}

i16 dlg_ChooseFont(u8* block)
{
    if (dlg_DialogsOff()) return 1;
    BlockView v;
    if (blk_Open(block, &v) != 0) return 1;
    i32 key_len = 0, style_len = 0, name_len = 0;
    u8* key = blk_Part(&v, 1, &key_len);
    u8* style = blk_Part(&v, 2, &style_len);
    u8* name = blk_Part(&v, 3, &name_len);

    LOGFONTA font = {};
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = dlg_GetThreadForegroundWindow();
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS;
    cf.nFontType = SCREEN_FONTTYPE;
    // The print library's printer DC (for a 'W' prefix) is not asked for
    // yet: the dialog offers the screen fonts.
    if (style == nullptr || style_len <= FS_CHARSET || style[FS_CHARSET] == 0) cf.Flags |= CF_SCRIPTSONLY;

    dlg_WatchDialogTimeout(1, 61);
    BOOL chosen = ChooseFontA(&cf);
    DWORD error = chosen ? 0 : CommDlgExtendedError();
    dlg_WatchDialogTimeout(0, 61);
    if (!chosen) return error != 0 ? 1 : 0;  // cancelled: the definition stays

    HFONT handle = CreateFontIndirectA(&font);
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    TEXTMETRICA tm = {};
    HGDIOBJ old = handle != nullptr ? SelectObject(dc, handle) : nullptr;
    GetTextMetricsA(dc, &tm);
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(desktop, dc);
    if (handle != nullptr) DeleteObject(handle);

    if (key_len >= FK_WIDTH + 2) wr_i16(key + FK_WIDTH, (i16)tm.tmAveCharWidth);
    if (key_len >= FK_HEIGHT + 2) wr_i16(key + FK_HEIGHT, (i16)tm.tmHeight);
    if (key_len >= FK_MIN_LENGTH) wr_i16(key + FK_SPACING, (i16)cf.iPointSize);
    // TMPF_FIXED_PITCH set means a variable-pitch font.
    bool fixed = tm.tmAveCharWidth == tm.tmMaxCharWidth || (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    if (style_len > FS_PITCH && fixed) style[FS_PITCH] = 'f';
    if (style_len > FS_WEIGHT && font.lfWeight == FW_BOLD) style[FS_WEIGHT] = 'b';
    if (style_len > FS_ITALIC && font.lfItalic) style[FS_ITALIC] = 'y';
    if (style_len > FS_STRIKE && font.lfStrikeOut) style[FS_STRIKE] = 'y';
    if (style_len > FS_UNDERLINE && font.lfUnderline) style[FS_UNDERLINE] = 'y';
    if (style_len > FS_CHARSET) style[FS_CHARSET] = font.lfCharSet;
    if (name != nullptr) {
        i32 n = (i32)strnlen(font.lfFaceName, LF_FACESIZE);
        if (n > name_len) n = name_len;
        memcpy(name, font.lfFaceName, (size_t)n);
        memset(name + n, ' ', (size_t)(name_len - n));
    }
    return 0;
}

i16 dlg_ChooseColour(u8* block)
{
    if (dlg_DialogsOff()) return 1;
    BlockView v;
    if (blk_Open(block, &v) != 0) return 1;
    i32 colour_len = 0;
    u8* colours = blk_Part(&v, 2, &colour_len);

    static COLORREF custom[16];
    for (COLORREF& c : custom) c = RGB(255, 255, 255);
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = dlg_GetThreadForegroundWindow();
    cc.lpCustColors = custom;
    dlg_WatchDialogTimeout(1, 62);
    BOOL chosen = ChooseColorA(&cc);
    DWORD error = chosen ? 0 : CommDlgExtendedError();
    dlg_WatchDialogTimeout(0, 62);
    if (!chosen) return error != 0 ? 1 : 0;

    for (i32 i = 0; i < 3 && (i + 1) * 8 <= colour_len; ++i) {
        u8* d = colours + i * 8;
        if (d[1] != '?') continue;
        d[1] = 'r';
        d[4] = GetRValue(cc.rgbResult);
        d[5] = GetGValue(cc.rgbResult);
        d[6] = GetBValue(cc.rgbResult);
        break;
    }
    return 0;
}

// The file dialog block, located: the mode letter and option byte of part 2
// and the text area of L bytes (the entry at +10) that follows part 2.
struct FileBlock {
    char mode;
    u8 options;
    u8* area;
    i32 length;
};

enum : u8 {
    FD_SHORT_PATH = 0x01,
    FD_NO_CHANGE_DIR = 0x02,
    FD_INITIAL_NAME = 0x04,
    FD_MULTI_SELECT = 0x08,
    FD_PATTERN_AS_NAME = 0x10,
};

enum { FD_PATTERN_MAX = 111 };

// Locates the parts; 1 when the block has no mode letter or no text area.
// The area never reaches past the parts the table describes after part 2.
static i16 dlg_OpenFileBlock(u8* block, FileBlock* out)
{
    BlockView v;
    if (blk_Open(block, &v) != 0) return 1;
    i32 letters_len = 0;
    u8* letters = blk_Part(&v, 2, &letters_len);
    if (letters == nullptr) return 1;
    i32 after = blk_PartLength(&v, 3) + blk_PartLength(&v, 4);
    i32 length = blk_PartLength(&v, 4);
    if (length > after) length = after;
    if (length <= 0) return 1;
    out->mode = (char)letters[0];
    out->options = letters_len > 1 ? letters[1] : 0;
    out->area = letters + letters_len;
    out->length = length;
    return 0;
}

// The first `n` bytes of `text` without trailing blanks and NULs, at most
// `max` of them.
static std::string dlg_Trimmed(const u8* text, i32 n, i32 max)
{
    if (n > 0x7FFF) n = 0x7FFF;
    i32 len = ut_TrimmedLength(reinterpret_cast<const char*>(text), (i16)n);
    if (len > max) len = max;
    std::string s(reinterpret_cast<const char*>(text), (size_t)(len > 0 ? len : 0));
    // A NUL inside the kept text ends it.
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

static int CALLBACK dlg_BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data != 0) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

i16 dlg_BrowseFolder(u8* block)
{
    FileBlock f;
    if (dlg_OpenFileBlock(block, &f) != 0) return 1;
    i32 half = f.length / 2;
    std::string start = dlg_Trimmed(f.area, half, MAX_PATH - 1);
    std::string title = dlg_Trimmed(f.area + half, half, MAX_PATH - 1);
    char display[MAX_PATH] = {};
    BROWSEINFOA bi = {};
    bi.hwndOwner = dlg_GetThreadForegroundWindow();
    bi.pszDisplayName = display;
    bi.lpszTitle = title.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    if ((f.options & FD_INITIAL_NAME) && !start.empty()) {
        bi.lpfn = dlg_BrowseCallback;
        bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
    }
    dlg_WatchDialogTimeout(1, 63);
    LPITEMIDLIST item = SHBrowseForFolderA(&bi);
    dlg_WatchDialogTimeout(0, 63);
    char path[MAX_PATH] = {};
    bool got = item != nullptr && SHGetPathFromIDListA(item, path);
    if (item != nullptr) {
        IMalloc* shell_malloc = nullptr;
        if (SUCCEEDED(SHGetMalloc(&shell_malloc)) && shell_malloc != nullptr) {
            shell_malloc->Free(item);
            shell_malloc->Release();
        }
    }
    if (!got) {
        memset(f.area, 0, (size_t)f.length);
        return 0;
    }
    i32 n = (i32)strlen(path);
    if (n > f.length) n = f.length;
    memcpy(f.area, path, (size_t)n);
    memset(f.area + n, ' ', (size_t)(f.length - n));
    return 0;
}

i16 dlg_FileDialog(u8* block)
{
    if (dlg_DialogsOff()) return 1;
    FileBlock f;
    if (dlg_OpenFileBlock(block, &f) != 0) return 1;
    if (f.mode == 'd') return dlg_BrowseFolder(block);

    bool halves = f.mode == 't' || f.mode == 's';
    i32 first_len = halves ? f.length / 2 : f.length;
    std::string first = dlg_Trimmed(f.area, first_len, 0x7FFF);
    std::string pattern = (f.options & FD_INITIAL_NAME) ? std::string() : first.substr(0, FD_PATTERN_MAX);
    std::string title;
    if (halves) title = dlg_Trimmed(f.area + f.length / 2, f.length / 2, 0x7FFF);
    else if (f.mode == 'n') title = "New";
    else if (f.mode == 'a') title = "Save As";

    std::string filter;
    if (!pattern.empty()) {
        filter += "Select files (" + pattern + ")";
        filter += '\0';
        filter += pattern;
        filter += '\0';
    }
    filter += "All files (*.*)";
    filter += '\0';
    filter += "*.*";
    filter += '\0';
    filter += '\0';

    std::string initial;
    if (f.options & FD_INITIAL_NAME) initial = first;
    else if (f.options & FD_PATTERN_AS_NAME) initial = ".\\" + (pattern.empty() ? std::string("*.*") : pattern);
    // The dialog writes into a buffer of the area's size; the caller's area
    // gets the result afterwards.
    std::vector<char> buffer((size_t)f.length + 1, 0);
    size_t n = initial.size() < (size_t)f.length ? initial.size() : (size_t)f.length - 1;
    memcpy(buffer.data(), initial.data(), n);

    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dlg_GetThreadForegroundWindow();
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = (DWORD)f.length;
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    if (f.options & FD_NO_CHANGE_DIR) ofn.Flags |= OFN_NOCHANGEDIR;
    if (f.options & FD_MULTI_SELECT) ofn.Flags |= OFN_EXPLORER | OFN_ALLOWMULTISELECT;

    dlg_WatchDialogTimeout(1, 63);
    BOOL chosen = f.mode == 's' ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    DWORD error = chosen ? 0 : CommDlgExtendedError();
    dlg_WatchDialogTimeout(0, 63);
    if (!chosen) {
        // Cancelled (0), or no dialog or a result the area cannot hold (1).
        memset(f.area, 0, (size_t)f.length);
        return error != 0 ? 1 : 0;
    }

    bool multi = (f.options & FD_MULTI_SELECT) != 0;
    i32 used = 0;
    char short_path[MAX_PATH] = {};
    DWORD short_len = 0;
    if (f.options & FD_SHORT_PATH) short_len = GetShortPathNameA(buffer.data(), short_path, MAX_PATH);
    if (short_len > 0 && short_len < MAX_PATH) {
        used = (i32)short_len < f.length ? (i32)short_len : f.length;
        memcpy(f.area, short_path, (size_t)used);
    } else if (multi) {
        // The directory, then the names, each ended by a zero byte; a second
        // zero byte ends the list.
        used = 0;
        while (used < f.length) {
            i32 item = (i32)strnlen(buffer.data() + used, (size_t)(f.length - used));
            used += item + 1;
            if (item == 0) break;
        }
        if (used > f.length) used = f.length;
        memcpy(f.area, buffer.data(), (size_t)used);
    } else {
        used = (i32)strnlen(buffer.data(), (size_t)f.length);
        memcpy(f.area, buffer.data(), (size_t)used);
    }
    memset(f.area + used, multi ? 0 : ' ', (size_t)(f.length - used));
    return 0;
}
