// Keyboard translation on a real panel window: key messages posted with the
// scan codes a keyboard gives, the modifier state of the thread set around
// them; the key queue with type-ahead and stuffed keys (code 85); the find
// dialog (code 143).
#include "runtime/windows/keys.h"

#include <gtest/gtest.h>

#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/wndproc.h"

using namespace ptk;

namespace {

enum Mods { NONE = 0, SHIFT = 1, CTRL = 2 };

void SetModifiers(int mods)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    auto set = [&](int vk, bool down) { state[vk] = down ? 0x80 : 0; };
    set(VK_SHIFT, mods & SHIFT);
    set(VK_LSHIFT, mods & SHIFT);
    set(VK_CONTROL, mods & CTRL);
    set(VK_LCONTROL, mods & CTRL);
    set(VK_MENU, false);
    SetKeyboardState(state);
}

// lParam of a key message: repeat 1, the key's real scan code, the extended
// bit for keys outside the keypad.
LPARAM KeyData(UINT vk, bool extended, bool up = false)
{
    UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    LPARAM data = 1 | (LPARAM)(scan << 16);
    if (extended) data |= 1 << 24;
    if (up) data |= (LPARAM)0xC0000000u;
    return data;
}

LPARAM CharData(UINT scan, bool extended = false)
{
    LPARAM data = 1 | (LPARAM)(scan << 16);
    if (extended) data |= 1 << 24;
    return data;
}

// Dispatches what is queued; with `translate` key-downs also give their
// characters, as in the event wait.
void Pump(bool translate = false)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (translate) TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void SetSettings(const char* text)
{
    cfg_SetSettingsText((const u8*)text, (i16)strlen(text));
    cfg_ForgetRuntimeSettings();
    key_ForgetSettings();
}

std::vector<i16> Queued()
{
    i16 keys[64];
    i16 n = key_QueuedKeys(keys, 64);
    return std::vector<i16>(keys, keys + n);
}

// The keys that successive waits take from the queue.
std::vector<i16> PopAll()
{
    std::vector<i16> keys;
    for (int i = 0; i < 64; i++) {
        key_PopStuffedKey();
        i16 k = evt_TakeKeyEvent();
        if (k == 0) break;
        keys.push_back(k);
    }
    return keys;
}

// A code-85 block: i16 return, i16 byte length, the codes.
std::vector<u8> StuffBlock(const std::vector<i16>& codes, i16 length = -32768)
{
    std::vector<u8> b(4 + 2 * codes.size() + 2, 0);
    wr_i16(&b[2], length == -32768 ? (i16)(2 * codes.size()) : length);
    for (size_t i = 0; i < codes.size(); i++) wr_i16(&b[4 + 2 * i], codes[i]);
    return b;
}

}  // namespace

class Keys : public ::testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override
    {
        EndRun();
        std::string path = tk_TempDir("keys") + "keys.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        PanelDesc p;
        p.name = "P1";
        p.fields = {{1, ' ', "one"}, {2, 's', "two"}};
        ASSERT_EQ(WriteRecord("P1", PanelBody(p)), 0);
        std::vector<u8> b = WindowBlock("KEYS", 40, 10, 0, "KEYS");
        wr_i16(&b[WE_STATE + WS_TITLE_MARK], 1);
        b[WE_OPTIONS + WO_TYPE] = 'w';
        ASSERT_EQ(api_Call(0, b.data()), 0);
        ASSERT_NE(wl_FindByName(N8("KEYS").c_str()), 0);
        memcpy(wl_CurOptions() + WO_PANEL_NAME, N8("P1").data(), 8);
        ASSERT_EQ(pnl_Load(N8("P1").c_str()), 0);
        win_SyncCurrentHwnd();
        window = (HWND)(uintptr_t)rd_u32(wl_CurEntry() + WE_STATE + WS_HWND);
        ASSERT_NE(window, nullptr);
        Pump();
        SetSettings("");
        SetModifiers(NONE);
        evt_TakeKeyEvent();
    }

    void TearDown() override
    {
        SetModifiers(NONE);
        EndRun();
        SetSettings("");
    }

    static void EndRun()
    {
        evt_SetConversationRunning(false);
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        wp_ResetWindowProc();
    }

    // Posts one message to the panel window with the modifiers held and
    // answers the key event it leaves (taken).
    i16 Post(UINT message, WPARAM wparam, LPARAM lparam, int mods = NONE)
    {
        evt_TakeKeyEvent();
        SetModifiers(mods);
        PostMessageA(window, message, wparam, lparam);
        Pump();
        SetModifiers(NONE);
        return evt_TakeKeyEvent();
    }
};

TEST_F(Keys, KeyDownGivesTheCodesOfTheKeyTable)
{
    struct Case {
        UINT vk;
        bool extended;
        int mods;
        i16 key;
    } cases[] = {
        {VK_F1, false, NONE, 315},  {VK_F1, false, SHIFT, 340},        {VK_F1, false, CTRL, 350},
        {VK_F1, false, CTRL | SHIFT, 360},
        {VK_F3, false, SHIFT, 342}, {VK_F3, false, CTRL | SHIFT, 362}, {VK_F10, false, NONE, 324},
        {VK_F10, false, SHIFT, 349}, {VK_F10, false, CTRL, 359},       {VK_F10, false, CTRL | SHIFT, 369},
        {VK_F11, false, NONE, 389}, {VK_F11, false, SHIFT, 391},       {VK_F11, false, CTRL, 393},
        {VK_F11, false, CTRL | SHIFT, 395},
        {VK_F12, false, NONE, 390}, {VK_F12, false, SHIFT, 392},       {VK_F12, false, CTRL, 394},
        {VK_F12, false, CTRL | SHIFT, 396},
        {VK_TAB, false, NONE, 0},   {VK_TAB, false, CTRL, 404},        {VK_ESCAPE, false, NONE, 27},
        {VK_HOME, true, NONE, 327}, {VK_HOME, true, SHIFT, 327},       {VK_HOME, true, CTRL, 375},
        {VK_UP, true, NONE, 328},   {VK_UP, true, CTRL, 397},          {VK_PRIOR, true, NONE, 329},
        {VK_PRIOR, true, CTRL, 388}, {VK_LEFT, true, NONE, 331},       {VK_LEFT, true, SHIFT, 331},
        {VK_LEFT, true, CTRL, 371}, {VK_RIGHT, true, NONE, 333},       {VK_RIGHT, true, CTRL, 372},
        {VK_END, true, NONE, 335},  {VK_END, true, CTRL, 373},         {VK_DOWN, true, NONE, 336},
        {VK_DOWN, true, CTRL, 401}, {VK_NEXT, true, NONE, 337},        {VK_NEXT, true, CTRL, 374},
        {VK_INSERT, true, NONE, 338}, {VK_INSERT, true, CTRL, 402},    {VK_DELETE, true, NONE, 339},
        {VK_DELETE, true, CTRL, 403},
        // The keypad without ?PFK: the same codes as the cursor block.
        {VK_LEFT, false, NONE, 331}, {VK_DELETE, false, NONE, 339},    {VK_UP, false, CTRL, 397},
        {VK_CLEAR, false, NONE, 0}, {VK_NUMLOCK, true, NONE, 0},
        // Letters and digits come as characters.
        {'A', false, NONE, 0},      {'7', false, CTRL, 0},             {VK_SHIFT, false, SHIFT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk << " ext " << c.extended << " mods " << c.mods);
        EXPECT_EQ(Post(WM_KEYDOWN, c.vk, KeyData(c.vk, c.extended), c.mods), c.key);
    }
}

TEST_F(Keys, KeypadGivesDigitsWithPfk)
{
    SetSettings("WTNPFK=1");
    struct Case {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        i16 key;
    } cases[] = {
        {WM_KEYDOWN, VK_LEFT, KeyData(VK_LEFT, false), '4'},
        {WM_KEYDOWN, VK_RIGHT, KeyData(VK_RIGHT, false), '6'},
        {WM_KEYDOWN, VK_HOME, KeyData(VK_HOME, false), '7'},
        {WM_KEYDOWN, VK_END, KeyData(VK_END, false), '1'},
        {WM_KEYDOWN, VK_INSERT, KeyData(VK_INSERT, false), '0'},
        {WM_KEYDOWN, VK_DELETE, KeyData(VK_DELETE, false), '.'},
        {WM_KEYDOWN, VK_UP, KeyData(VK_UP, false), '8'},
        {WM_KEYDOWN, VK_DOWN, KeyData(VK_DOWN, false), '2'},
        {WM_KEYDOWN, VK_PRIOR, KeyData(VK_PRIOR, false), '9'},
        {WM_KEYDOWN, VK_NEXT, KeyData(VK_NEXT, false), '3'},
        {WM_KEYDOWN, VK_CLEAR, KeyData(VK_CLEAR, false), '5'},
        {WM_KEYDOWN, VK_NUMLOCK, KeyData(VK_NUMLOCK, true), 315},
        // The cursor block keeps its codes.
        {WM_KEYDOWN, VK_LEFT, KeyData(VK_LEFT, true), 331},
        {WM_KEYDOWN, VK_NEXT, KeyData(VK_NEXT, true), 337},
        // Keypad operators (scan codes 0x35 extended, 0x37, 0x4A, 0x4E).
        {WM_CHAR, '/', CharData(0x35, true), 316},
        {WM_CHAR, '*', CharData(0x37), 317},
        {WM_CHAR, '-', CharData(0x4A), 318},
        {WM_CHAR, '+', CharData(0x4E), '-'},
        // The same characters from the main keyboard.
        {WM_CHAR, '/', CharData(0x35), '/'},
        {WM_CHAR, '*', CharData(0x09), '*'},
        {WM_CHAR, '-', CharData(0x0C), '-'},
        {WM_CHAR, '+', CharData(0x0D), '+'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message << " wparam " << c.wparam);
        EXPECT_EQ(Post(c.message, c.wparam, c.lparam), c.key);
    }
}

TEST_F(Keys, CharactersTabAndDecimalPoint)
{
    struct Case {
        WPARAM ch;
        LPARAM lparam;
        int mods;
        i16 key;
    } cases[] = {
        {'a', CharData(0x1E), NONE, 'a'},
        {'A', CharData(0x1E), SHIFT, 'A'},
        {1, CharData(0x1E), CTRL, 1},
        {13, CharData(0x1C), NONE, 13},
        {9, CharData(0x0F), NONE, 9},
        {9, CharData(0x0F), SHIFT, 271},
        {9, CharData(0x0F), CTRL, 9},  // Ctrl+Tab as a character only with ?IBM bit 4
        {'.', CharData(0x34), NONE, '.'},
        {'.', CharData(0x53), NONE, (i16)(u8)cfg_GetDecimalChar()},
        {'-', CharData(0x4A), NONE, '-'},  // no ?PFK
        {0x1D0, CharData(0x1E), NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "char " << c.ch << " mods " << c.mods);
        EXPECT_EQ(Post(WM_CHAR, c.ch, c.lparam, c.mods), c.key);
    }
}

TEST_F(Keys, EscapeIsOneKey)
{
    // Without type-ahead: the wait takes the key-down's 27, and the
    // character that follows gives nothing more.
    LPARAM data = KeyData(VK_ESCAPE, false);
    EXPECT_EQ(Post(WM_KEYDOWN, VK_ESCAPE, data), 27);
    EXPECT_EQ(Post(WM_CHAR, 27, data), 0);
    // Both messages before the wait takes the key: still one 27.
    evt_TakeKeyEvent();
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, data);
    PostMessageA(window, WM_CHAR, 27, data);
    Pump();
    EXPECT_EQ(evt_TakeKeyEvent(), 27);
    // With type-ahead the key-down is queued once and the character adds none.
    SetSettings("WTNKBF=1");
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, data);
    PostMessageA(window, WM_CHAR, 27, data);
    Pump();
    EXPECT_EQ(PopAll(), std::vector<i16>({27}));
}

TEST_F(Keys, AltKeysAndF10)
{
    struct Case {
        WPARAM vk;
        i16 key;
    } cases[] = {
        {'Q', 272}, {'W', 273}, {'P', 281}, {'A', 286}, {'L', 294}, {'Z', 300}, {'M', 306},
        {'1', 376}, {'9', 384}, {'0', 385}, {VK_F1, 360}, {VK_F3, 362}, {VK_F10, 369},
        {VK_F11, 395}, {VK_F12, 396}, {VK_MENU, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk);
        EXPECT_EQ(Post(WM_SYSKEYUP, c.vk, KeyData((UINT)c.vk, false, true) | (1 << 29)), c.key);
    }
    EXPECT_EQ(key_KeyCodeToChar(281), 'P');
    EXPECT_EQ(key_KeyCodeToChar(294), 'L');
    EXPECT_EQ(key_KeyCodeToChar(385), '0');
    EXPECT_EQ(key_KeyCodeToChar(376), '1');
    EXPECT_EQ(key_KeyCodeToChar(316), 0);
    EXPECT_EQ(key_KeyCodeToChar(271), 0);

    // ?F10 '1': F10 is a function key and the menu bar is not activated.
    SetSettings("WTNF10=1");
    EXPECT_EQ(Post(WM_SYSKEYUP, VK_F10, KeyData(VK_F10, false, true)), 324);
    EXPECT_EQ(Post(WM_SYSKEYUP, VK_F10, KeyData(VK_F10, false, true), SHIFT), 349);
    EXPECT_EQ(Post(WM_SYSKEYUP, VK_F10, KeyData(VK_F10, false, true), CTRL | SHIFT), 369);
    EXPECT_EQ(key_TranslateF10(WM_SYSKEYUP, VK_F9, 0), 0);
}

// One press of an Alt key or of F10 gives one key: the key-down and the
// key-up of the press are both dispatched, only one of them records the key.
TEST_F(Keys, AnAltKeyOrF10GivesOneKeyPerPress)
{
    struct Case {
        const char* settings;
        WPARAM vk;
        i16 on_down, on_up;
    } cases[] = {
        {"", 'Q', 0, 272},
        {"WTNIBM=4\r\n", 'Q', 272, 0},
        {"WTNF10=1\r\n", VK_F10, 0, 324},
        {"WTNF10=1\r\nWTNIBM=4\r\n", VK_F10, 324, 0},
        {"WTNIBM=4\r\n", VK_F10, 369, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "settings " << c.settings << " vk " << c.vk);
        SetSettings(c.settings);
        EXPECT_EQ(Post(WM_SYSKEYDOWN, c.vk, KeyData((UINT)c.vk, false) | (1 << 29)), c.on_down);
        EXPECT_EQ(Post(WM_SYSKEYUP, c.vk, KeyData((UINT)c.vk, false, true) | (1 << 29)), c.on_up);
    }
    SetSettings("");
}

TEST_F(Keys, TypeAheadKeepsTwentyKeysOnePerWait)
{
    SetSettings("WTNKBF=1");
    std::vector<i16> typed;
    for (int i = 0; i < 21; i++) {
        PostMessageA(window, WM_CHAR, 'a' + i, CharData(0x1E));
        if (i < 20) typed.push_back((i16)('a' + i));
    }
    Pump();
    EXPECT_EQ(evt_KeyEvent(), 0);  // every key went into the queue
    EXPECT_EQ(PopAll(), typed);    // the 21st is lost
    EXPECT_EQ(key_KeepsTypeAhead(), 0);
    SetSettings("WTNKBF=2");
    EXPECT_EQ(key_KeepsTypeAhead(), 1);
}

TEST_F(Keys, StuffedKeysComeOnePerWait)
{
    struct Case {
        const char* what;
        std::vector<i16> codes;
        i16 length;  // -32768: twice the count
        i16 result;
        std::vector<i16> popped;
    } cases[] = {
        {"two keys", {13, 27}, -32768, 0, {13, 27}},
        {"a time-out", {-1}, -32768, 0, {-1}},
        {"zeros are no keys", {13, 0, 27}, -32768, 0, {13, 27}},
        {"odd length", {13, 27}, 3, 0, {13}},
        {"negative length", {13}, -2, 1, {}},
        {"too long", {13}, 30000, 1, {}},
        {"empty", {13}, 0, 0, {}},
        {"extended and unknown codes pass", {339, 999}, -32768, 0, {339, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        key_ForgetSettings();
        std::vector<u8> b = StuffBlock(c.codes, c.length);
        EXPECT_EQ(api_Call(85, b.data()), c.result);
        std::vector<i16> popped;
        for (int i = 0; i < 10; i++) {
            key_PopStuffedKey();
            i16 k = evt_TakeKeyEvent();
            if (k == 0) break;
            popped.push_back(k);
            if (k == -1) {
                EXPECT_EQ(evt_EventValue(), 2);
            }
            evt_SetEventValue(0);
        }
        EXPECT_EQ(popped, c.popped);
    }
}

TEST_F(Keys, StuffingKeepsTheKeyboardAndTypedKeys)
{
    // An empty list leaves no zero-slot queue behind: typing still works.
    std::vector<u8> empty = StuffBlock({});
    EXPECT_EQ(api_Call(85, empty.data()), 0);
    EXPECT_EQ(Post(WM_CHAR, 'x', CharData(0x2D)), 'x');

    // A one-key list leaves room for the keys typed afterwards.
    std::vector<u8> one = StuffBlock({13});
    EXPECT_EQ(api_Call(85, one.data()), 0);
    for (char c : std::string("abc")) PostMessageA(window, WM_CHAR, c, CharData(0x1E));
    Pump();
    EXPECT_EQ(PopAll(), std::vector<i16>({13, 'a', 'b', 'c'}));

    // Keys typed before the program stuffs come after the stuffed ones.
    SetSettings("WTNKBF=1");
    PostMessageA(window, WM_CHAR, 'q', CharData(0x10));
    Pump();
    std::vector<u8> two = StuffBlock({13, 27});
    EXPECT_EQ(api_Call(85, two.data()), 0);
    EXPECT_EQ(PopAll(), std::vector<i16>({13, 27, 'q'}));
}

TEST_F(Keys, SynthesisedKeysTypeTheirCharacters)
{
    // Typed through the system keyboard when our window is in front, queued
    // otherwise; either way the waits see the characters, with '.' and '-'
    // as themselves (not Delete and Insert).
    SetSettings("WTNKBF=1");
    SetForegroundWindow(window);
    SetFocus(window);
    Pump();
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    bool in_front = GetForegroundWindow() != nullptr && pid == GetCurrentProcessId();
    std::vector<u8> b = StuffBlock({-1, 'A', '.', '-', 13});
    EXPECT_EQ(api_Call(85, b.data()), 0);
    if (in_front) {
        for (int i = 0; i < 20 && Queued().size() < 4; i++) {
            Sleep(20);
            Pump(true);
        }
    }
    SCOPED_TRACE(in_front ? "typed through the system" : "queued");
    EXPECT_EQ(PopAll(), std::vector<i16>({'A', '.', '-', 13}));
}

TEST_F(Keys, FindDialogIsOwnedByThePanelWindow)
{
    std::vector<u8> b(4 + 10, 0);
    wr_i16(&b[0], 0);
    ASSERT_EQ(key_FindTextDialog(b.data()), 0);
    HWND dialog = key_FindDialogWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), window);

    // A find message with another block than the dialog's is ignored.
    FINDREPLACEA fake = {};
    fake.lStructSize = sizeof fake;
    fake.Flags = FR_FINDNEXT;
    SendMessageA(window, win_GetFindReplaceMessage(), 0, (LPARAM)&fake);
    EXPECT_EQ(evt_TakeKeyEvent(), 0);

    // Find Next: event -20; the program then reads the text.
    SetDlgItemTextA(dialog, 0x480, "needle");
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
    Pump();
    EXPECT_EQ(evt_TakeKeyEvent(), -20);
    wr_i16(&b[0], 0);
    wr_i16(&b[2], 10);
    memset(&b[4], 'x', 10);
    EXPECT_EQ(api_Call(143, b.data()), 0);
    EXPECT_EQ(std::string((const char*)&b[4], 10), "needle    ");
    wr_i16(&b[2], 3);
    memset(&b[4], 'x', 10);
    wr_i16(&b[0], 0);
    EXPECT_EQ(api_Call(143, b.data()), 0);
    EXPECT_EQ(std::string((const char*)&b[4], 10), "neexxxxxxx");
    EXPECT_EQ(key_FindDialogWindow(), dialog);  // reading did not open another

    // Closing the dialog: event -20 and the dialog is forgotten.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDCANCEL));
    Pump();
    EXPECT_EQ(evt_TakeKeyEvent(), -20);
    EXPECT_EQ(key_FindDialogWindow(), nullptr);

    // The text is kept for the next dialog; mode -1 closes it.
    wr_i16(&b[0], 0);
    ASSERT_EQ(key_FindTextDialog(b.data()), 0);
    dialog = key_FindDialogWindow();
    ASSERT_NE(dialog, nullptr);
    char text[40] = {};
    GetDlgItemTextA(dialog, 0x480, text, sizeof text);
    EXPECT_STREQ(text, "needle");
    wr_i16(&b[0], -1);
    EXPECT_EQ(key_FindTextDialog(b.data()), 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(key_FindDialogWindow(), nullptr);
    wr_i16(&b[0], -1);
    EXPECT_EQ(key_FindTextDialog(b.data()), 0);  // no dialog: nothing
    EXPECT_EQ(key_FindDialogWindow(), nullptr);
}

TEST_F(Keys, FindDialogNeedsAPanelWindow)
{
    EndRun();
    std::vector<u8> b(4 + 10, 0);
    EXPECT_EQ(key_FindTextDialog(b.data()), 1);
    EXPECT_EQ(key_FindDialogWindow(), nullptr);
}

TEST_F(Keys, PasswordFieldsTraceStars)
{
    ASSERT_EQ(fld_SelectById(2), 0);  // input state 's'
    EXPECT_EQ(key_TraceCode('a'), '*');
    EXPECT_EQ(key_TraceCode(13), 13);
    EXPECT_EQ(key_TraceCode(-3), -3);
    ASSERT_EQ(fld_SelectById(1), 0);
    EXPECT_EQ(key_TraceCode('a'), 'a');
}

TEST_F(Keys, SynthesisedKeysAreQueuedWhileAnotherProgramIsInFront)
{
    // The desktop window belongs to another process; keys typed through the
    // system now would reach whatever has the focus there.
    SetForegroundWindow(GetDesktopWindow());
    Pump();
    HWND front = GetForegroundWindow();
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    if (front != nullptr && pid == GetCurrentProcessId()) GTEST_SKIP() << "the foreground stays with this process";
    std::vector<u8> b = StuffBlock({-1, 'A', 13});
    EXPECT_EQ(api_Call(85, b.data()), 0);
    EXPECT_EQ(Queued(), std::vector<i16>({'A', 13}));
    EXPECT_EQ(PopAll(), std::vector<i16>({'A', 13}));
}
