// Key codes and keyboard translation, the key queue and the find dialog.
//
// The translators turn the Windows key messages of a panel window into the
// engine's KeyCode; the panel window procedure records what they answer as
// the pending key event. The key queue holds type-ahead (setting ?KBF) and
// the keys a program stuffs with function code 85; the event wait takes one
// queued code per wait. Everything runs on the thread that owns the panel
// windows.
#include "runtime/windows/keys.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include <commdlg.h>

#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/fields/picture.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"

const char kKeyRow[36] = "QWERTYUIOPPPPPASDFGHJKLLLLLLZXCVBNM";
static_assert(sizeof kKeyRow == 36, "35 keys and the terminator");

// ---------------------------------------------------------------------------
// Settings read once

struct KeySettings {
    bool kbf_read, f10_read, enk_read;
    char kbf;  // first character of ?KBF, 0 when absent
    bool f10;  // ?F10 is '1'
    i16 enk;   // 0, 1 or 2
};
static KeySettings s_set;

// The first character of a setting, 0 when it is absent or empty.
static char key_SettingChar(const char* name)
{
    const char* value = cfg_GetSetting(name);
    return value != nullptr ? value[0] : 0;
}

static char key_Kbf()
{
    if (!s_set.kbf_read) {
        s_set.kbf = key_SettingChar("?KBF");
        s_set.kbf_read = true;
    }
    return s_set.kbf;
}

static bool key_F10Setting()
{
    if (!s_set.f10_read) {
        s_set.f10 = key_SettingChar("?F10") == '1';
        s_set.f10_read = true;
    }
    return s_set.f10;
}

i16 key_GetEndKeyMode()
{
    if (!s_set.enk_read) {
        char c = key_SettingChar("?ENK");
        s_set.enk = c == '1' ? 1 : c == '2' ? 2 : 0;
        s_set.enk_read = true;
    }
    return s_set.enk;
}

i16 key_KeepsTypeAhead() { return key_Kbf() == '2' ? 1 : 0; }

// ---------------------------------------------------------------------------
// Translators

static bool key_Down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// A key message from the numeric keypad: the extended-key bit is clear.
static bool key_FromKeypad(LPARAM key_data) { return ((u32)key_data & 0x01000000u) == 0; }

static bool key_Pfk() { return cfg_GetPfkValue() != 0; }

i16 key_TranslateCursorKey(WPARAM virtual_key, i16 flags)
{
    bool ctrl = (flags & 1) != 0;
    switch (virtual_key) {
    case VK_UP: return ctrl ? KEY_CTRL_UP : KEY_UP;
    case VK_DOWN: return ctrl ? KEY_CTRL_DOWN : KEY_DOWN;
    case VK_PRIOR: return ctrl ? KEY_CTRL_PGUP : KEY_PGUP;
    case VK_NEXT: return ctrl ? KEY_CTRL_PGDN : KEY_PGDN;
    default: return 0;
    }
}

// F1 to F12 with the column chosen by Ctrl and Shift.
static i16 key_FunctionKey(WPARAM virtual_key, bool ctrl, bool shift)
{
    if (virtual_key == VK_F11) return ctrl && shift ? KEY_ALT_F11 : ctrl ? KEY_CTRL_F11 : shift ? KEY_SHIFT_F11 : KEY_F11;
    if (virtual_key == VK_F12) return ctrl && shift ? KEY_ALT_F12 : ctrl ? KEY_CTRL_F12 : shift ? KEY_SHIFT_F12 : KEY_F12;
    assert(virtual_key >= VK_F1 && virtual_key <= VK_F10);
    i16 n = (i16)(virtual_key - VK_F1);
    if (ctrl && shift) return (i16)(KEY_ALTF1 + n);
    if (ctrl) return (i16)(KEY_CTRL_F1 + n);
    if (shift) return (i16)(KEY_SHIFT_F1 + n);
    return (i16)(KEY_F1 + n);
}

// A cursor or editing key: with ?PFK on the keypad the character of its
// keypad position, else the Ctrl or plain code (Shift changes nothing).
static i16 key_EditKey(bool pad, char digit, bool ctrl, i16 ctrl_code, i16 plain_code)
{
    if (pad) return digit;
    return ctrl ? ctrl_code : plain_code;
}

i16 key_TranslateKeyDown(WPARAM virtual_key, LPARAM key_data)
{
    bool ctrl = key_Down(VK_CONTROL);
    bool shift = key_Down(VK_SHIFT);
    bool pad = key_FromKeypad(key_data) && key_Pfk();

    if (virtual_key >= '0' && virtual_key <= 'Z') return 0;  // the character follows as WM_CHAR
    switch (virtual_key) {
    case VK_TAB: return ctrl ? KEY_CTRL_TAB : 0;
    case VK_ESCAPE: return KEY_ESCAPE;
    case VK_LEFT: return key_EditKey(pad, '4', ctrl, KEY_CTRL_LEFT, KEY_LEFT);
    case VK_RIGHT: return key_EditKey(pad, '6', ctrl, KEY_CTRL_RIGHT, KEY_RIGHT);
    case VK_HOME: return key_EditKey(pad, '7', ctrl, KEY_CTRL_HOME, KEY_HOME);
    case VK_END: return key_EditKey(pad, '1', ctrl, KEY_CTRL_END, KEY_END);
    case VK_INSERT: return key_EditKey(pad, '0', ctrl, KEY_CTRL_INSERT, KEY_INSERT);
    case VK_DELETE: return key_EditKey(pad, '.', ctrl, KEY_CTRL_DELETE, KEY_DELETE);
    case VK_UP: return pad ? '8' : key_TranslateCursorKey(virtual_key, ctrl ? 1 : 0);
    case VK_DOWN: return pad ? '2' : key_TranslateCursorKey(virtual_key, ctrl ? 1 : 0);
    case VK_PRIOR: return pad ? '9' : key_TranslateCursorKey(virtual_key, ctrl ? 1 : 0);
    case VK_NEXT: return pad ? '3' : key_TranslateCursorKey(virtual_key, ctrl ? 1 : 0);
    case VK_CLEAR: return pad ? '5' : 0;
    case VK_NUMLOCK: return key_Pfk() ? KEY_F1 : 0;
    default: break;
    }
    if (virtual_key >= VK_F1 && virtual_key <= VK_F12) return key_FunctionKey(virtual_key, ctrl, shift);
    return 0;
}

i16 key_TranslateChar(WPARAM character, LPARAM key_data)
{
    if (character == 0 || character > 255) return 0;
    u32 scan = ((u32)key_data >> 16) & 0xFF;
    bool extended = !key_FromKeypad(key_data);

    if (character == KEY_TAB) {
        if (key_Down(VK_SHIFT)) return KEY_BACKTAB;
        if (key_Down(VK_CONTROL) && (cfg_GetCharConversionMode() & 0x04)) return KEY_CTRL_TAB;
        return KEY_TAB;
    }
    // The key-down of the same press has recorded the Escape already; once
    // that has been taken, the character must not give a second one.
    if (character == KEY_ESCAPE) return evt_KeyEvent() == KEY_ESCAPE ? KEY_ESCAPE : 0;
    if (character == '.' && scan != 0x34) return (i16)(u8)cfg_GetDecimalChar();
    if (key_Pfk()) {
        if (character == '/' && extended) return KEY_F2;
        if (character == '*' && scan != 0x09) return KEY_F3;
        if (character == '-' && scan != 0x0C) return KEY_F4;
        if (character == '+' && scan != 0x0D) return '-';
    }
    return (i16)character;
}

i16 key_TranslateAltKey(WPARAM virtual_key, i16 fallback)
{
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        const char* at = strchr(kKeyRow, (int)virtual_key);
        assert(at != nullptr);  // every letter is in the row
        return (i16)(KEY_ALT_FIRST + (at - kKeyRow));
    }
    if (virtual_key >= '1' && virtual_key <= '9') return (i16)(virtual_key + 327);
    if (virtual_key == '0') return KEY_ALT_0;
    if (virtual_key >= VK_F1 && virtual_key <= VK_F10) return (i16)(virtual_key + 248);
    if (virtual_key == VK_F11) return KEY_ALT_F11;
    if (virtual_key == VK_F12) return KEY_ALT_F12;
    return fallback;
}

i16 key_TranslateF10(UINT message, WPARAM virtual_key, LPARAM)
{
    if (virtual_key != VK_F10 || !key_F10Setting()) return 0;
    // The key is recorded by the message that translates Alt keys (key-up,
    // or key-down with character conversion bit 0x04); the other one of the
    // pair is only taken, so that one press gives one key.
    UINT records = (cfg_GetCharConversionMode() & 0x04) ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    if (message != records) return 1;
    bool ctrl = key_Down(VK_CONTROL), shift = key_Down(VK_SHIFT);
    evt_PostKeyEvent(key_FunctionKey(VK_F10, ctrl, shift));
    return 1;
}

char key_KeyCodeToChar(i16 key)
{
    if (key >= KEY_ALT_FIRST && key <= KEY_ALT_LAST) return kKeyRow[key - KEY_ALT_FIRST];
    if (key >= KEY_ALT_1 && key < KEY_ALT_0) return (char)('1' + (key - KEY_ALT_1));
    if (key == KEY_ALT_0) return '0';
    return 0;
}

i16 key_ClickCode() { return KEY_EVT_CLICK; }
i16 key_DoubleClickCode() { return KEY_EVT_DOUBLE_CLICK; }
i16 key_CloseCode() { return KEY_EVT_CLOSE; }

i16 key_TraceCode(i16 key)
{
    if (key >= 32 && key <= 255 && fld_HasCurrent() && fld_Chr(FC_INPUT_STATE) == 's') return '*';
    return key;
}

// ---------------------------------------------------------------------------
// Key queue: packed from the front, a slot holding 0 is free.

static char s_queueState;   // 0 undecided, 'n' off, 'y' active
static i16* s_queue;
static i16 s_slots;

static i16 key_QueuedCount()
{
    i16 n = 0;
    while (n < s_slots && s_queue[n] != 0) n++;
    return n;
}

i16 key_FreeKeyQueue()
{
    free(s_queue);
    s_queue = nullptr;
    s_slots = 0;
    s_queueState = 0;
    return 0;
}

i16 key_ForgetSettings()
{
    key_FreeKeyQueue();
    s_set = KeySettings{};
    return 0;
}

i16 key_QueuedKeys(i16* out, i16 max)
{
    if (s_queueState != 'y') return 0;
    i16 n = key_QueuedCount();
    if (n > max) n = max;
    for (i16 i = 0; i < n; i++) out[i] = s_queue[i];
    return n;
}

i16 key_QueueTypeAhead()
{
    if (s_queueState == 0) {
        char kbf = key_Kbf();
        if (kbf == '1' || kbf == '2') {
            s_queue = (i16*)calloc(KEY_TYPEAHEAD_SLOTS, sizeof(i16));
            if (s_queue == nullptr) {
                s_queueState = 'n';
                return 0;
            }
            s_slots = KEY_TYPEAHEAD_SLOTS;
            s_queueState = 'y';
        } else {
            s_queueState = 'n';
        }
    }
    if (s_queueState != 'y') return 0;
    i16 key = evt_TakeKeyEvent();
    if (key == 0) return 0;
    i16 free_slot = key_QueuedCount();
    if (free_slot < s_slots) s_queue[free_slot] = key;  // a full queue drops the key
    return 0;
}

i16 key_PopStuffedKey()
{
    if (s_queueState != 'y' || evt_KeyEvent() != 0 || s_slots == 0 || s_queue[0] == 0) return 0;
    i16 key = s_queue[0];
    evt_PostKeyEvent(key);
    if (key == -1) evt_SetEventValue(2);
    memmove(s_queue, s_queue + 1, (size_t)(s_slots - 1) * sizeof(i16));
    s_queue[s_slots - 1] = 0;
    return 0;
}

// Replaces the queue by the `count` codes (zeros skipped) followed by the
// keys still queued, in at least the slots of type-ahead. 0; 3 out of memory
// (the old queue is then kept).
static i16 key_ReplaceQueue(const u8* codes, i16 count)
{
    i16 pending = s_queueState == 'y' ? key_QueuedCount() : 0;
    i32 total = count + pending;
    i32 slots = total < KEY_TYPEAHEAD_SLOTS ? KEY_TYPEAHEAD_SLOTS : total;
    i16* queue = (i16*)calloc((size_t)slots, sizeof(i16));
    if (queue == nullptr) return 3;
    i32 n = 0;
    for (i16 i = 0; i < count; i++) {
        i16 code = rd_i16(codes + 2 * i);
        if (code != 0) queue[n++] = code;
    }
    for (i16 i = 0; i < pending; i++) queue[n++] = s_queue[i];
    assert(n <= slots);
    free(s_queue);
    s_queue = queue;
    s_slots = (i16)slots;
    s_queueState = 'y';
    return 0;
}

// True when the foreground window belongs to this process, so that keys
// typed through the system keyboard reach our windows and no other program.
static bool key_OwnWindowInFront()
{
    HWND front = GetForegroundWindow();
    if (front == nullptr) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    return pid == GetCurrentProcessId();
}

static void key_SendVirtualKey(BYTE virtual_key, bool up)
{
    BYTE scan = (BYTE)MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC);
    keybd_event(virtual_key, scan, up ? KEYEVENTF_KEYUP : 0, 0);
}

// Types one code through the system keyboard: a character through the key
// and shift state that produce it, F1 to F10 as themselves; any other code
// is skipped.
static void key_TypeCode(i16 code)
{
    int virtual_key = 0, shifts = 0;
    if (code >= KEY_F1 && code <= KEY_F10) {
        virtual_key = VK_F1 + (code - KEY_F1);
    } else if (code == KEY_BACKSPACE || code == KEY_TAB || code == KEY_ENTER || code == KEY_ESCAPE) {
        virtual_key = code;  // VK_BACK, VK_TAB, VK_RETURN, VK_ESCAPE
    } else if (code >= 1 && code <= 26) {
        virtual_key = 'A' + code - 1;
        shifts = 2;
    } else if (code >= 32 && code <= 255) {
        SHORT scan = VkKeyScanA((CHAR)(u8)code);
        if (scan == -1) return;
        virtual_key = scan & 0xFF;
        shifts = (scan >> 8) & 0x07;
    } else {
        return;
    }
    if (shifts & 1) key_SendVirtualKey(VK_SHIFT, false);
    if (shifts & 2) key_SendVirtualKey(VK_CONTROL, false);
    if (shifts & 4) key_SendVirtualKey(VK_MENU, false);
    key_SendVirtualKey((BYTE)virtual_key, false);
    key_SendVirtualKey((BYTE)virtual_key, true);
    if (shifts & 4) key_SendVirtualKey(VK_MENU, true);
    if (shifts & 2) key_SendVirtualKey(VK_CONTROL, true);
    if (shifts & 1) key_SendVirtualKey(VK_SHIFT, true);
}

i16 key_StuffKeys(const u8* codes, i16 length)
{
    if (codes == nullptr || length < 0 || length > KEY_STUFF_MAX_BYTES) return 1;
    i16 count = (i16)(length / 2);  // an odd last byte is no code
    if (count == 0) return 0;
    if (rd_i16(codes) == -1 && count > 1) {
        if (key_OwnWindowInFront()) {
            for (i16 i = 1; i < count; i++) key_TypeCode(rd_i16(codes + 2 * i));
            return 0;
        }
        // Another program is in front and would receive the keys: they are
        // queued for our own waits instead.
        codes += 2;
        count--;
    }
    bool any = false;
    for (i16 i = 0; i < count && !any; i++) any = rd_i16(codes + 2 * i) != 0;
    if (!any) return 0;  // nothing to queue: the queue stays as it is
    return key_ReplaceQueue(codes, count) == 0 ? 0 : 3;
}

// ---------------------------------------------------------------------------
// Find dialog

static HWND s_findWindow;
static FINDREPLACEA s_find;
static_assert(sizeof(FINDREPLACEA) == 40, "the find block of 32-bit Windows");
static char s_findText[KEY_FIND_TEXT];

HWND key_FindDialogWindow()
{
    if (s_findWindow != nullptr && !IsWindow(s_findWindow)) s_findWindow = nullptr;  // gone with its owner
    return s_findWindow;
}

i16 key_FindTextDialog(u8* block)
{
    if (block == nullptr) return 1;
    i16 mode = rd_i16(block);
    if (key_FindDialogWindow() == nullptr) {
        if (mode < 0) return 0;
        HWND owner = win_CurrentHwnd();
        if (owner == nullptr || !IsWindow(owner)) return 1;
        memset(&s_find, 0, sizeof s_find);
        s_find.lStructSize = sizeof s_find;
        s_find.hwndOwner = owner;
        s_find.lpstrFindWhat = s_findText;
        s_find.wFindWhatLen = KEY_FIND_TEXT;
        s_find.Flags = FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD;
        s_findText[KEY_FIND_TEXT - 1] = 0;
        s_findWindow = FindTextA(&s_find);
        return s_findWindow != nullptr ? 0 : 1;
    }
    if (mode == -1) {
        DestroyWindow(s_findWindow);
        s_findWindow = nullptr;
        return 0;
    }
    i16 n = rd_i16(block + 2);
    if (n < 0) return 1;
    u8* text = block + 4;
    memset(text, ' ', (size_t)n);
    i32 copied = blk_CopyPart(text, n, (const u8*)s_findText, (i32)strnlen(s_findText, KEY_FIND_TEXT));
    if (cfg_GetCharConversionMode() & 0x10) {
        for (i32 i = 0; i < copied; i++)
            if (text[i] > 159) text[i] = pic_AnsiToOemChar(text[i]);
    }
    return 0;
}

i16 key_OnFindMessage(HWND, LPARAM find_data)
{
    // Only the dialog's own block is read: the message number is public.
    if ((const FINDREPLACEA*)find_data != &s_find) return 0;
    if (s_find.Flags & FR_DIALOGTERM) {
        s_findWindow = nullptr;
        evt_PostKeyEvent(KEY_EVT_FIND);
    } else if (s_find.Flags & FR_FINDNEXT) {
        evt_PostKeyEvent(KEY_EVT_FIND);
    }
    return 0;
}

i16 key_IsFindDialogMessage(MSG* message)
{
    if (message == nullptr || key_FindDialogWindow() == nullptr) return 0;
    return IsDialogMessageA(s_findWindow, message) ? 1 : 0;
}
