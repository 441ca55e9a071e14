// Test kit of the dialogs: a watcher thread that finds the dialog a test
// opened among the test thread's windows and answers it, blocks that end at
// a page nobody may touch, and a one-panel conversation through code 19 for
// the services that end up in a conversation (help keys, tray clicks).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"

namespace dtk {

inline bool IsDialog(HWND w)
{
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    return strcmp(name, "#32770") == 0 && IsWindowVisible(w);
}

struct Search {
    const std::vector<HWND>* skip;
    HWND found;
};

inline BOOL CALLBACK FindDialog(HWND w, LPARAM p)
{
    Search* s = reinterpret_cast<Search*>(p);
    if (!IsDialog(w)) return TRUE;
    for (HWND k : *s->skip)
        if (k == w) return TRUE;
    s->found = w;
    return FALSE;
}

// The first visible dialog of the thread that is not in `skip`, or null.
inline HWND ThreadDialog(DWORD thread, const std::vector<HWND>& skip = {})
{
    Search s = {&skip, nullptr};
    EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

inline std::string TextOf(HWND w)
{
    char text[5200] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Presses the dialog's button (or any command) by its id.
inline void Press(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// Watches the thread that makes it for a dialog not in `skip`; when one
// appears, `act` runs on the watcher's thread with it (it inspects the
// dialog and usually presses a button). A dialog still open `give_up_ms`
// after it was found is cancelled, so that no test can hang; `gave_up` then
// tells. The destructor waits for the watcher to end.
class Watcher {
public:
    explicit Watcher(std::function<void(HWND)> act, DWORD give_up_ms = 8000, std::vector<HWND> skip = {})
        : act_(std::move(act)), give_up_ms_(give_up_ms), skip_(std::move(skip)), thread_id_(GetCurrentThreadId())
    {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Watcher()
    {
        stop_ = true;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    bool found() const { return found_; }
    bool gave_up() const { return gave_up_; }

private:
    static DWORD WINAPI Run(LPVOID p)
    {
        Watcher* w = static_cast<Watcher*>(p);
        HWND dialog = nullptr;
        while (!w->stop_ && dialog == nullptr) {
            dialog = ThreadDialog(w->thread_id_, w->skip_);
            if (dialog == nullptr) Sleep(20);
        }
        if (dialog == nullptr) return 0;
        // Give the dialog its first paint and initialisation.
        Sleep(100);
        w->found_ = true;
        w->act_(dialog);
        DWORD waited = 0;
        while (IsWindow(dialog) && IsWindowVisible(dialog) && waited < w->give_up_ms_) {
            Sleep(20);
            waited += 20;
        }
        if (IsWindow(dialog) && IsWindowVisible(dialog)) {
            w->gave_up_ = true;
            Press(dialog, IDCANCEL);
        }
        return 0;
    }

    std::function<void(HWND)> act_;
    DWORD give_up_ms_;
    std::vector<HWND> skip_;
    DWORD thread_id_;
    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> found_{false};
    std::atomic<bool> gave_up_{false};
};

// `size` bytes that end where an inaccessible page begins: reading or
// writing one byte past the block faults.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t size) : size_(size)
    {
        size_t pages = (size + 4095) / 4096 + 1;
        base_ = static_cast<u8*>(VirtualAlloc(nullptr, pages * 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + (pages - 1) * 4096, 4096, PAGE_NOACCESS, &old);
        data_ = base_ + (pages - 1) * 4096 - size;
        memset(data_, 0, size);
    }
    GuardedBlock(const std::vector<u8>& bytes) : GuardedBlock(bytes.size()) { memcpy(data_, bytes.data(), bytes.size()); }
    ~GuardedBlock() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    u8* data() { return data_; }
    size_t size() const { return size_; }

private:
    u8* base_ = nullptr;
    u8* data_ = nullptr;
    size_t size_;
};

// ---------------------------------------------------------------------------
// A conversation of one panel

using ctk::StuffKeys;
using ctk::Watchdog;

enum : i16 { KEY_ENTER = 13, KEY_F1 = 256 + 59, KEY_F2 = 256 + 60 };

// Puts panel `name` (40 x 10 cells) into the current panel file with code 5:
// `help_key` in its geometry (+14), the key table and Enter as its exit key
// (texts 3 and 4), `help_keyword` as text 8.
inline i16 PutPanel(const std::string& name, i16 help_key, const std::string& help_keyword)
{
    std::vector<u8> r = ctk::Header(name, 40, 10, {},
                                    {"", "", ctk::Keys({331, 333, 328, 336, 9, 271}), ctk::Keys({KEY_ENTER}), "", "",
                                     "", help_keyword});
    wr_i16(&r[32 + offsetof(PanelHeaderGeometry, help_key)], help_key);
    return (i16)api_Call(5, r.data());
}

// Puts entry field `id` (10 bytes at data offset 10 * (id - 1), row id) into
// the current panel with code 7, with its own help key and help keyword.
inline i16 PutEntry(i16 id, const std::string& name, i16 help_key = 0, const std::string& help_keyword = "")
{
    ftk::Def d = ctk::Entry(id, id, 2, (i16)(10 * (id - 1)), 10, name);
    d.text[FTXT_HELP_KEYWORD - 1] = help_keyword;
    std::vector<u8> b = ftk::Block(d);
    wr_i16(&b[2 + d.table + FN_HELP_KEY], help_key);
    return (i16)api_Call(7, b.data());
}

// The block of code 19 for `panel`: a 38-byte table, the key area (40
// bytes), the names (122 bytes, the panel name first, blank elsewhere), the
// position and open flags, then one data area of `data` bytes, blank.
struct ConverseCall {
    enum { DETAIL = 18 };
    ctk::ConverseBlock block;
    explicit ConverseCall(const std::string& panel, i16 data = 20) : block(panel, 40, 122, {data})
    {
        memset(block.Area(0), ' ', (size_t)data);
    }
    i16 Key() const { return block.Key(0); }
    i16 Detail() const { return block.Key(DETAIL); }
    // Wait letter 'n': the conversation places the cursor and returns.
    void NoWait(bool on) { block.SetNames(102, on ? "n" : " "); }
    i16 Run()
    {
        Watchdog dog(20000);
        return (i16)api_Call(19, block.bytes.data());
    }
};

// Ends the run (code 16) and forgets what a conversation left behind.
inline void EndConversations() { ctk::EndRun(); }

}  // namespace dtk
