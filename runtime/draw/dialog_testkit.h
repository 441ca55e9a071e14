// Test kit of the dialogs: a watcher thread that finds the dialog a test
// opened among the test thread's windows and answers it, and blocks that end
// at a page nobody may touch.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/base/base.h"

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

}  // namespace dtk
