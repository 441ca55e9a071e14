// Test kit of conversations: panels put through codes 5 and 7, the code-19
// converse block as a caller lays it out, keys stuffed through code 85 or
// posted to the panel window as the keyboard and mouse would deliver them,
// a timer script that gives one converse step its input, a watchdog that
// fails a conversation that never ends, and the clipboard and popup-menu
// probes of the edit menu.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/base/block.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/panelwin.h"

namespace ctk {

// ---------------------------------------------------------------------------
// Watchdog

// Fails a conversation that does not come back in time, so that a hung loop
// fails the run at once instead of blocking it. Without a panel it stops
// the program after `ms` milliseconds; with one it first closes `panel`
// (which ends any wait; Fired() then tells) and stops the program only when
// that does not end the conversation within `ms` more either.
class Watchdog {
public:
    explicit Watchdog(DWORD ms) : Watchdog(nullptr, ms) {}
    Watchdog(HWND panel, DWORD ms) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        HANDLE done = done_;
        std::atomic<bool>* fired = &fired_;
        thread_ = std::thread([=]() {
            if (WaitForSingleObject(done, ms) != WAIT_TIMEOUT) return;
            if (panel != nullptr) {
                fired->store(true);
                PostMessageA(panel, WM_CLOSE, 0, 0);
                if (WaitForSingleObject(done, ms) != WAIT_TIMEOUT) return;
            }
            fprintf(stderr, "watchdog: the conversation did not return\n");
            fflush(stderr);
            ExitProcess(99);
        });
    }
    ~Watchdog()
    {
        SetEvent(done_);
        thread_.join();
        CloseHandle(done_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool Fired() const { return fired_.load(); }

private:
    HANDLE done_;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Panels through codes 5 and 7

// A panel header record for code 5 of `width` x `height` cells: attribute
// bytes at their offsets, header texts 1 to n.
inline std::vector<u8> Header(const std::string& name, i16 width, i16 height,
                              std::vector<std::pair<int, u8>> attributes = {}, std::vector<std::string> texts = {})
{
    size_t sum = 0;
    for (const std::string& t : texts) sum += t.size();
    std::vector<u8> r(2 + 30 + 48 + 76 + sum, 0);
    wr_i16(&r[2], 30);
    wr_i16(&r[4], 48);
    wr_i16(&r[6], 76);
    wr_i16(&r[8], (i16)sum);
    for (size_t k = 0; k < texts.size() && k < 11; ++k) wr_i16(&r[10 + 2 * k], (i16)texts[k].size());
    wr_i16(&r[2 + 30 + 0], width);
    wr_i16(&r[2 + 30 + 2], height);
    memcpy(&r[2 + 30 + 48], ptk::N8(name).data(), 8);
    for (auto& a : attributes) r[2 + 30 + 48 + a.first] = a.second;
    size_t at = 2 + 30 + 48 + 76;
    for (const std::string& t : texts) {
        memcpy(&r[at], t.data(), t.size());
        at += t.size();
    }
    return r;
}

// Key codes as a header text (i16 each): the key table, the exit keys.
inline std::string Keys(const std::vector<i16>& keys)
{
    std::string s(keys.size() * 2, 0);
    for (size_t k = 0; k < keys.size(); ++k) wr_i16(reinterpret_cast<u8*>(&s[2 * k]), keys[k]);
    return s;
}

// An engine-drawn entry field for code 7 (ftk::Put): `length` bytes at data
// offset `offset`, ten units a byte wide, its program number its id. Its
// attribute offset is its id: the field's letter in the state area is byte
// id - 1.
inline ftk::Def Entry(i16 id, i16 row, i16 column, i16 offset, i16 length, const std::string& name,
                      char state = ' ')
{
    ftk::Def d;
    d.id = id;
    d.row = row;
    d.column = column;
    d.data_offset = offset;
    d.data_length = length;
    d.display_length = length;
    d.width = (i16)(length * 10);
    d.name = name;
    d.state = state;
    d.program_number = id;
    d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    return d;
}

// Replaces header text n (1 to 11) of the current panel with `words`.
inline void SetHeaderText(int n, const std::vector<i16>& words)
{
    u8* block = pnl_CurHeaderBlock();
    ASSERT_NE(block, nullptr);
    i32 at = 2 + 30 + 48 + 76;
    for (int k = 1; k < n; ++k) at += rd_i16(block + 2 + 2 * (3 + k));
    i32 old_length = rd_i16(block + 2 + 2 * (3 + n));
    i32 new_length = 2 * (i32)words.size();
    i32 delta = new_length - old_length;
    if (delta != 0) {
        ASSERT_EQ(fld_ResizeSection(PSEC_HEADER, at + (delta > 0 ? old_length : new_length), delta), 0);
    }
    block = pnl_CurHeaderBlock();
    wr_i16(block, (i16)(rd_i16(block) + delta));
    wr_i16(block + 2 + 2 * 3, (i16)(rd_i16(block + 2 + 2 * 3) + delta));
    wr_i16(block + 2 + 2 * (3 + n), (i16)new_length);
    for (size_t k = 0; k < words.size(); ++k) wr_i16(block + at + 2 * k, words[k]);
}

// ---------------------------------------------------------------------------
// The converse block of code 19

// A converse block: table of `table` bytes, key area, names area, position,
// open flags, then up to five data areas, all inside the block as a caller
// lays it out. The names area holds the panel name and is blank elsewhere
// (a blank wait letter waits).
struct ConverseBlock {
    std::vector<u8> bytes;
    size_t key = 0, names = 0, position = 0, open = 0, area[5] = {};

    explicit ConverseBlock(const std::string& panel, i16 key_length = 40, i16 names_length = 122,
                           std::vector<i32> areas = {}, i16 table = 38)
    {
        i32 total = 0;
        for (i32 a : areas) total += a;
        bytes.assign(2 + table + key_length + names_length + 6 + 2 + total + 16, 0);
        wr_i16(&bytes[2], table);
        wr_i16(&bytes[4], key_length);
        wr_i16(&bytes[6], names_length);
        wr_i16(&bytes[8], 6);
        wr_i16(&bytes[10], 2);
        for (size_t k = 0; k < areas.size() && k < 5; ++k)
            if (12 + 2 * k + 2 <= (size_t)(2 + table)) wr_i16(&bytes[12 + 2 * k], (i16)areas[k]);
        key = 2 + table;
        names = key + key_length;
        position = names + names_length;
        open = position + 6;
        size_t at = open + 2;
        for (size_t k = 0; k < 5; ++k) {
            area[k] = at;
            if (k < areas.size()) at += areas[k];
        }
        std::string n = ptk::N8(panel);
        for (int k = 0; k < 8 && k < names_length; ++k) bytes[names + k] = (u8)n[k];
        for (int k = 8; k < names_length; ++k) bytes[names + k] = ' ';
    }
    i16 Key(int offset) const { return rd_i16(&bytes[key + offset]); }
    void SetKey(int offset, i16 v) { wr_i16(&bytes[key + offset], v); }
    std::string Names(int offset, int n) const
    {
        return std::string(reinterpret_cast<const char*>(&bytes[names + offset]), n);
    }
    void SetNames(int offset, const std::string& s) { memcpy(&bytes[names + offset], s.data(), s.size()); }
    void SetOpen(char a, char b)
    {
        bytes[open] = (u8)a;
        bytes[open + 1] = (u8)b;
    }
    u8* Area(int k) { return &bytes[area[k]]; }
    std::string AreaText(int k, int n) const
    {
        return std::string(reinterpret_cast<const char*>(&bytes[area[k]]), n);
    }
};

// Ends the run (code 16) and forgets what a conversation left behind: the
// running mark, the frame's converse flag, the current field, the event
// slots, the key queue and the recorded data-area lengths.
inline void EndRun()
{
    evt_SetConversationRunning(false);
    api_SetFrameConverseFlag(0);
    fld_ClearCurrent();
    u8 end[2] = {};
    api_Call(16, end);
    evt_ResetSlots();
    key_FreeKeyQueue();
    cnv_ForgetAreaLengths();
}

// ---------------------------------------------------------------------------
// Input

// Code 85: queues the keys as if typed; the call's result.
inline i16 StuffKeys(const std::vector<i16>& keys)
{
    std::vector<u8> b(4 + 2 * keys.size(), 0);
    wr_i16(&b[2], (i16)(2 * keys.size()));
    for (size_t k = 0; k < keys.size(); ++k) wr_i16(&b[4 + 2 * k], keys[k]);
    return (i16)api_Call(85, b.data());
}

// Code 85, which must take the keys.
inline void Stuff(const std::vector<i16>& keys) { ASSERT_EQ(StuffKeys(keys), 0); }

// The key codes of typing `text`.
inline std::vector<i16> Typed(const std::string& text)
{
    std::vector<i16> keys;
    for (char c : text) keys.push_back((i16)(u8)c);
    return keys;
}

// A key pressed and released on `target`.
inline void PostKey(HWND target, WPARAM vk)
{
    LPARAM scan = (LPARAM)MapVirtualKeyA((UINT)vk, 0) << 16;
    PostMessageA(target, WM_KEYDOWN, vk, scan | 1);
    PostMessageA(target, WM_KEYUP, vk, scan | 0xC0000001);
}

// The characters of `text` typed on `target`.
inline void PostChars(HWND target, const std::string& text)
{
    for (char c : text) PostMessageA(target, WM_CHAR, (WPARAM)(u8)c, 1);
}

// Posts keyboard messages to the panel window once the conversation waits,
// as the keyboard would deliver them; kClick posts a left click in the
// middle of a cell instead. The destructor waits for the poster to end.
class KeyPoster {
public:
    static const UINT kClick = WM_APP + 1;  // wparam: row << 8 | column
    struct Key {
        UINT message;
        WPARAM wparam;
    };
    explicit KeyPoster(std::vector<Key> keys) : keys_(std::move(keys))
    {
        thread_ = CreateThread(nullptr, 0, &KeyPoster::Run, this, 0, nullptr);
    }
    ~KeyPoster()
    {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    KeyPoster(const KeyPoster&) = delete;
    KeyPoster& operator=(const KeyPoster&) = delete;

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        KeyPoster* p = static_cast<KeyPoster*>(self);
        HWND window = nullptr;
        for (int k = 0; k < 500 && window == nullptr; ++k) {
            Sleep(10);
            if (evt_ConversationRunning()) window = win_CurrentHwnd();
        }
        if (window == nullptr) return 1;
        Sleep(50);
        for (const Key& key : p->keys_) {
            if (key.message == kClick) {
                // A left click in the middle of cell (row, column).
                const u8* st = wl_CurState();
                int cw = st != nullptr && rd_i16(st + WS_CELL_WIDTH) > 0 ? rd_i16(st + WS_CELL_WIDTH) : 8;
                int ch = st != nullptr && rd_i16(st + WS_CELL_HEIGHT) > 0 ? rd_i16(st + WS_CELL_HEIGHT) : 16;
                int row = (int)(key.wparam >> 8), col = (int)(key.wparam & 0xFF);
                LPARAM at = MAKELPARAM(col * cw + cw / 2, row * ch + ch / 2);
                PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
                PostMessageA(window, WM_LBUTTONUP, 0, at);
                continue;
            }
            PostMessageA(window, key.message, key.wparam, 1);
        }
        return 0;
    }
    std::vector<Key> keys_;
    HANDLE thread_;
};

// ---------------------------------------------------------------------------
// A scripted converse step

// The user's input of one converse step: each entry runs from a timer inside
// the wait once the queue is empty, so that every input is taken by the
// step before the next one comes.
inline std::vector<std::function<void()>> g_script;
inline size_t g_scriptNext = 0;

inline void CALLBACK ScriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    // An input that runs a modal loop of its own (a menu) gets no further
    // ticks meanwhile.
    static bool running = false;
    if (running || g_scriptNext >= g_script.size()) return;
    running = true;
    g_script[g_scriptNext++]();
    running = false;
}

// Runs `step` (a converse step answering its action) while `script` gives
// its input, under a watchdog that closes `panel` after 5 s. Fails the test
// when the watchdog had to end the step or input was left over (`what`
// names the step in that message). The action.
inline i16 RunScripted(HWND panel, const std::function<i16()>& step, std::vector<std::function<void()>> script,
                       const char* what)
{
    g_script = std::move(script);
    g_scriptNext = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
    i16 action;
    bool fired;
    {
        Watchdog dog(panel, 5000);
        action = step();
        fired = dog.Fired();
    }
    KillTimer(nullptr, timer);
    EXPECT_FALSE(fired) << "the conversation did not end by itself";
    EXPECT_EQ(g_scriptNext, g_script.size()) << what << " ended before all input was given";
    g_script.clear();
    return action;
}

// ---------------------------------------------------------------------------
// Clipboard and popup menus

// The clipboard's text; "<none>" without text, "<closed>" when it cannot be
// opened.
inline std::string ClipboardText()
{
    if (!OpenClipboard(nullptr)) return "<closed>";
    std::string text = "<none>";
    HANDLE data = GetClipboardData(CF_TEXT);
    if (const char* p = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
        text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

inline void EmptyTheClipboard()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

inline BOOL CALLBACK NotePopup(HWND w, LPARAM out)
{
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    if (strcmp(name, "#32768") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
    }
    return TRUE;
}

// The visible popup menu of `thread`, or null.
inline HWND FindPopup(DWORD thread)
{
    HWND popup = nullptr;
    EnumThreadWindows(thread, NotePopup, (LPARAM)&popup);
    return popup;
}

}  // namespace ctk
