// Message boxes of code 48 through the real MessageBoxA, the dialog time-out
// watch, and the font, colour, file and folder dialogs, each answered by a
// watcher thread that works the dialog as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/base/base.h"
#include "runtime/draw/dialog_testkit.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/settings.h"
#include "runtime/testkit.h"

namespace {

// Replaces the whole settings text. The length goes over as an i16, so the text must stay under
// 32768 bytes; an empty text is how the fixture takes back what a test has set.
void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

// Real boxes: the test main's box hook is taken away while a test runs.
class RealDialogs : public ::testing::Test {
protected:
    // Holds the hook that SetUp took out, so that TearDown can put the same one back for tests
    // outside this fixture.
    BoxHook saved = nullptr;
    void SetUp() override
    {
        saved = box_SetHook(nullptr);
        Settings("");
        // Called for its side effect: it clears a pending time-out left by an earlier test. The
        // flag is static in the dialog code, so a leftover would make a later check for 0 fail.
        dlg_TakeTimeOut();
    }
    void TearDown() override
    {
        box_SetHook(saved);
        // The length of a minute is static too. Without this, the few hundred milliseconds set by
        // one test would cancel dialogs in the next one that has a time-out set.
        dlg_SetWatchMinute(60000);
        Settings("");
    }
};

// ---------------------------------------------------------------------------
// Code 48

// The block as callers build it: {12, 2, 4, T, C, N} with the caption of C
// bytes at +20 and the lines of N bytes after it; T covers both.
std::vector<u8> MessageBlock(i16 count, const char* letters, const std::string& caption,
                             const std::vector<std::string>& lines, i16 caption_len = 80, i16 line_len = 20)
{
    // The text part is sized by the lines given, not by count, so a test can pass a count that
    // does not match. One line with the defaults gives 80 + 20 = 100, hence a block of 120 bytes.
    i16 total = (i16)(caption_len + line_len * (i16)lines.size());
    // Blanks fill the unused ends of caption and lines; dlg_ShowMessageBlock trims them off again.
    std::vector<u8> b(20 + (size_t)total, ' ');
    wr_i16(&b[0], 0);
    // The first entry is the table's own size in bytes: six entries of two bytes. The parts
    // therefore start at 2 + 12 = 14, with the count there, the letters at 16 to 19 and the text
    // at 20.
    const i16 table[] = {12, 2, 4, total, caption_len, line_len};
    for (int i = 0; i < 6; ++i) wr_i16(&b[2 + 2 * i], table[i]);
    wr_i16(&b[14], count);
    memcpy(&b[16], letters, 4);
    // A caption longer than its field is cut, but the lines below are copied at full size, so no
    // line may be longer than line_len.
    memcpy(&b[20], caption.data(), caption.size() < (size_t)caption_len ? caption.size() : (size_t)caption_len);
    for (size_t i = 0; i < lines.size(); ++i)
        memcpy(&b[20 + caption_len + i * line_len], lines[i].data(), lines[i].size());
    return b;
}

// What a box showed, copied while it was open. The window is gone once dlg_ShowMessageBlock
// returns, so the test can compare only this copy.
struct SeenBox {
    std::string caption, text;
    HICON icon = nullptr;
    std::string buttons;  // letters of the buttons present: Y N C R O
    // Stays 0 when no button has the default style.
    int default_id = 0;
};

// Child window callback that stores the icon handle through p. It goes on after a match, so the
// last visible icon control would win; without one the caller's null stays.
BOOL CALLBACK FindIcon(HWND w, LPARAM p)
{
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    // SS_TYPEMASK strips the other style bits, so that the comparison sees just the kind of static
    // control.
    if (_stricmp(name, "Static") == 0 && (GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(w))
        *reinterpret_cast<HICON*>(p) = (HICON)SendMessageA(w, STM_GETICON, 0, 0);
    return TRUE;
}

// Reads a message box from outside through its child controls. It has to run before the button is
// pressed, while the controls still exist.
SeenBox Inspect(HWND box)
{
    SeenBox s;
    s.caption = dtk::TextOf(box);
    s.text = dtk::TextOf(GetDlgItem(box, 0xFFFF));
    EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&s.icon));
    // The order of this table, not the position on screen, fixes the order of the letters. Retry
    // and Cancel therefore read "CR", and OK and Cancel read "CO".
    const struct {
        int id;
        char letter;
    } ids[] = {{IDYES, 'Y'}, {IDNO, 'N'}, {IDCANCEL, 'C'}, {IDRETRY, 'R'}, {IDOK, 'O'}};
    for (const auto& i : ids) {
        HWND b = GetDlgItem(box, i.id);
        if (b != nullptr && IsWindowVisible(b)) s.buttons += i.letter;
    }
    for (const auto& i : ids) {
        HWND b = GetDlgItem(box, i.id);
        // The low four bits hold the button type; the remaining style bits would spoil a direct
        // comparison.
        if (b != nullptr && (GetWindowLongA(b, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) s.default_id = i.id;
    }
    return s;
}

// Runs each block through dlg_ShowMessageBlock and a real box, then checks both directions: what
// the box displayed and which letter came back in the block.
TEST_F(RealDialogs, MessageBoxOfACallersBlock)
{
    // Each block as callers build it (MessageBlock); the text part ends the
    // block, so a line read past it would fault.
    const struct {
        const char* name;
        // May differ from the number of lines. A count of 9 with two lines leaves 40 bytes after
        // the caption, and 40 / 20 = 2 lines are used; a count of 0 is raised to 1.
        i16 count;
        const char* letters;  // icon, buttons, cancel, answer slot
        std::string caption;
        std::vector<std::string> lines;
        LPCSTR icon;          // null: no icon
        const char* buttons;  // "": no box at all
        // Follows from the button letter: "qny?" asks for Yes, No and Cancel with the second
        // button as default, which is No. In "inx?" the third letter is not 'y', so Cancel is left
        // out.
        int default_id;
        // The button the watcher presses. It often differs from the default one, so the answer
        // letter must come from the press.
        int press;
        const char* shown_caption;
        // Lines are joined by a single carriage return, put in only once some text is there. For
        // "", "   ", "First  ", "", "Last" the first two add nothing, then "First", a return for
        // the empty line and a return before "Last" give "First\r\rLast".
        const char* text;
        // Expected content of the fourth letter afterwards. The blocks go in with '?', so an
        // unchanged '?' shows that nothing was written.
        char answer;
    } cases[] = {
        {"question, Yes No Cancel, Cancel pressed", 1, "qyy?", "Caption", {"Hello"},
         IDI_QUESTION, "YNC", IDYES, IDCANCEL, "Caption", "Hello", 'c'},
        {"button letter n makes No the default of three", 1, "qny?", "Caption", {"Hello"},
         IDI_QUESTION, "YNC", IDNO, IDYES, "Caption", "Hello", 'y'},
        {"information, Yes No with No the default", 1, "inx?", "Caption", {"Hello"},
         IDI_ASTERISK, "YN", IDNO, IDNO, "Caption", "Hello", 'n'},
        {"Yes and No", 1, "qy ?", "Caption", {"Hello"}, IDI_QUESTION, "YN", IDYES, IDYES, "Caption", "Hello", 'y'},
        {"exclamation, Retry Cancel", 1, "br ?", "Caption", {"Hello"},
         IDI_EXCLAMATION, "CR", IDRETRY, IDRETRY, "Caption", "Hello", 'r'},
        {"hand, OK Cancel", 1, "soy?", "Caption", {"Hello"}, IDI_HAND, "CO", IDOK, IDOK, "Caption", "Hello", 'o'},
        {"no icon, OK", 1, "xo ?", "Caption", {"Hello"}, nullptr, "O", IDOK, IDOK, "Caption", "Hello", 'o'},
        {"count -1 only beeps and leaves the answer", -1, "qyy?", "Caption", {"Hello"},
         nullptr, "", 0, 0, nullptr, nullptr, '?'},
        {"leading empty lines dropped, an inner one kept, caption trimmed", 5, "xo ?", "  Title  ",
         {"", "   ", "First  ", "", "Last"}, nullptr, "O", IDOK, IDOK, "  Title", "First\r\rLast", 'o'},
        {"count 0 still shows the first line", 0, "xo ?", "T", {"Only", "Never"},
         nullptr, "O", IDOK, IDOK, "T", "Only", 'o'},
        {"count beyond the text part is cut to it", 9, "xo ?", "T", {"One", "Two"},
         nullptr, "O", IDOK, IDOK, "T", "One\rTwo", 'o'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dtk::GuardedBlock b(MessageBlock(c.count, c.letters, c.caption, c.lines));
        bool box = c.buttons[0] != 0;
        SeenBox seen;
        bool found = false, gave_up = false;
        {
            // The call below blocks this thread until the box closes, so the press has to come
            // from the watcher. In the row that expects no box, one that appears all the same is
            // cancelled and does not hang the test.
            dtk::Watcher w(
                [&](HWND d) {
                    seen = Inspect(d);
                    dtk::Press(d, box ? c.press : IDCANCEL);
                },
                box ? 8000 : 500);
            EXPECT_EQ(dlg_ShowMessageBlock(b.data()), 0);
            // With count -1 the call returns at once; the pause gives the watcher time to notice a
            // box before found is read.
            if (!box) Sleep(200);
            found = w.found();
            gave_up = w.gave_up();
        }
        EXPECT_EQ(found, box);
        EXPECT_FALSE(gave_up);
        // Offset 19 is the fourth letter: 2 + 12 for the table, 2 for the count, then 3 letters
        // before it.
        EXPECT_EQ(b.data()[19], (u8)c.answer);
        // The row without a box has null for the expected caption and text, which must not reach
        // the string comparisons below.
        if (!box) continue;
        EXPECT_EQ(seen.caption, c.shown_caption);
        EXPECT_EQ(seen.text, c.text);
        // The stock icons are shared, so loading one again gives the same handle and the handles
        // can be compared directly.
        EXPECT_EQ(seen.icon, c.icon ? LoadIconA(nullptr, c.icon) : nullptr);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.default_id, c.default_id);
    }
}

// Feeds length tables that contradict the block. Impossible tables must be refused with 1; lengths
// that are merely too large must be cut to the text part.
TEST_F(RealDialogs, MessageBoxReadsAndWritesNothingOutsideItsParts)
{
    struct Case {
        const char* name;
        std::vector<i16> table;  // the length table, its own size first
        size_t size;             // bytes of the block
        // 1 means refused before a box is shown: by blk_Open for the odd or negative lengths, or
        // because part 1 is shorter than the two bytes of a count.
        i16 result;
        const char* text;        // expected box text; null: no box
    };
    // In the first row the caption length 200 is cut to the 30 bytes of the text part, which
    // leaves 30 - 30 = 0 bytes for lines and so an empty text. A line length of 0 gives no lines
    // either, without a division by it.
    const Case cases[] = {
        {"caption longer than the text part", {12, 2, 4, 30, 200, 10}, 20 + 30, 0, ""},
        {"line length 0 shows no line", {12, 2, 4, 90, 80, 0}, 20 + 90, 0, ""},
        {"answer slot outside part 2 is not written", {12, 2, 3, 100, 80, 20}, 19 + 100, 0, "Hello"},
        {"no line length entry", {10, 2, 4, 100, 80}, 18 + 100, 0, ""},
        {"odd table length", {11, 2, 4, 100, 80, 20}, 14, 1, nullptr},
        {"negative part length", {12, 2, -4, 100, 80, 20}, 14, 1, nullptr},
        {"no count part", {12, 0, 4, 100, 80, 20}, 14 + 4 + 100, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dtk::GuardedBlock b(c.size);
        memset(b.data(), ' ', c.size);
        for (size_t i = 0; i < c.table.size(); ++i) wr_i16(b.data() + 2 + 2 * i, c.table[i]);
        // Offset of part 1: the two leading bytes plus the table, so 14 for a table of 12 bytes
        // and 12 for one of 10.
        size_t parts = 2 + (size_t)c.table[0];
        // The setup has to respect the block size as well. The rows of 14 bytes end where the
        // parts would start, and writing a count there would leave the block.
        if (c.table.size() > 1 && c.table[1] >= 2 && parts + 2 <= c.size) wr_i16(b.data() + parts, 1);
        size_t letters = parts + (c.table.size() > 1 && c.table[1] > 0 ? c.table[1] : 0);
        // Writes three letters only, because one row gives part 2 just three bytes. There the
        // fourth would already be the first byte of the caption.
        if (letters + 3 <= c.size) memcpy(b.data() + letters, "xo ", 3);
        // The line "Hello" where a caption of 80 bytes ends.
        if (letters + 4 + 80 + 5 <= c.size) memcpy(b.data() + letters + (c.table[2] > 0 ? c.table[2] : 0) + 80, "Hello", 5);
        SeenBox seen;
        bool found = false;
        i16 result = 0;
        {
            dtk::Watcher w(
                [&](HWND box) {
                    seen = Inspect(box);
                    dtk::Press(box, IDOK);
                },
                3000);
            result = dlg_ShowMessageBlock(b.data());
            Sleep(c.text == nullptr ? 200 : 0);
            found = w.found();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(found, c.text != nullptr);
        // A null text stands for no box, so there is nothing to compare.
        if (c.text != nullptr) {
            EXPECT_EQ(seen.text, c.text);
        }
    }
}

// ---------------------------------------------------------------------------
// The time-out watch

// A window of the test thread that counts the commands and keys it gets.
struct Bystander {
    // Static because the window procedure has no object to work on; all instances share the
    // counts, and the constructor resets them.
    static inline int commands = 0, keys = 0;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == WM_COMMAND) ++commands;
        if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR) ++keys;
        return DefWindowProcA(w, m, wp, lp);
    }
    HWND window = nullptr;
    Bystander()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DlgBystander";
        RegisterClassA(&wc);
        window = CreateWindowA("DlgBystander", "bystander", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, wc.hInstance, nullptr);
        // With the focus here, keyboard input meant for a dialog that has already gone would
        // arrive at this window and be counted.
        SetFocus(window);
        // Reset last, so that messages caused by creating and focusing the window do not count.
        commands = keys = 0;
    }
    ~Bystander() { DestroyWindow(window); }
    // Posted messages reach Proc only when this thread fetches them. Without pumping, the counts
    // would stay 0 whatever had been posted.
    static void Pump()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
};

// FALSE leaves every message to the default dialog handling.
INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A modeless dialog of the test thread, open before any watch starts.
HWND OpenModelessDialog()
{
    // A dialog template in memory is followed by its menu, class and title. A zero word for each
    // means no menu, the standard dialog class and an empty title; that class is the one the watch
    // looks for.
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tpl = {};
    // It must be visible: dlg_FindNewDialog passes over hidden windows anyway, and then the list
    // of known dialogs would not be put to the test.
    tpl.t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    tpl.t.cx = 80;
    tpl.t.cy = 40;
    return CreateDialogIndirectA(GetModuleHandleA(nullptr), &tpl.t, nullptr, QuietDialog);
}

// Nobody answers the box, so the watch has to end it, while a dialog that was open earlier on the
// same thread must survive.
TEST_F(RealDialogs, WatchCancelsTheDialogLeftOpenAndOnlyThatOne)
{
    Settings("WTNTMO=1");
    // One minute from the setting now lasts 400 ms, so the watch waits 1 * 400 ms.
    dlg_SetWatchMinute(400);
    // Has to be open before the box is shown, because dlg_StartWatch notes the known dialogs once,
    // at its start.
    HWND earlier = OpenModelessDialog();
    ASSERT_NE(earlier, nullptr);
    std::vector<u8> b = MessageBlock(1, "xo ?", "Waiting", {"Nobody answers"});
    bool running = false, gave_up = false;
    {
        // The watcher presses nothing here; it just records whether the watch thread exists while
        // the box is open.
        dtk::Watcher w([&](HWND) { running = dlg_WatchRunning(); }, 8000, {earlier});
        EXPECT_EQ(dlg_ShowMessageBlock(b.data()), 0);
        gave_up = w.gave_up();
    }
    EXPECT_TRUE(running);
    EXPECT_FALSE(gave_up);
    // The box offers just OK, so 'c' can only stem from the IDCANCEL that the watch thread posted.
    EXPECT_EQ(b[19], 'c');
    EXPECT_FALSE(dlg_WatchRunning());
    EXPECT_TRUE(IsWindow(earlier) && IsWindowVisible(earlier));
    // The first call takes the time-out and clears it, so the second must answer 0.
    EXPECT_EQ(dlg_TakeTimeOut(), 1);
    EXPECT_EQ(dlg_TakeTimeOut(), 0);
    DestroyWindow(earlier);
}

TEST_F(RealDialogs, ErrorBoxIsWatchedToo)
{
    Settings("WTNTMO=1");
    dlg_SetWatchMinute(300);
    bool gave_up = false;
    {
        dtk::Watcher w([](HWND) {});
        EXPECT_EQ(wu_ErrorBox("Something failed", "Error"), 0);
        gave_up = w.gave_up();
    }
    EXPECT_FALSE(gave_up);
    // The pending flag is set in dlg_StopWatch alone, so a 1 here proves that the error box ran
    // between a watch start and stop.
    EXPECT_EQ(dlg_TakeTimeOut(), 1);
}

TEST_F(RealDialogs, DialogClosedJustBeforeTheTimeOutGetsNoStrayKey)
{
    // The minute is long enough for a loaded machine to show the box and
    // answer it; the watch's time then runs out after the box has gone.
    Settings("WTNTMO=1");
    dlg_SetWatchMinute(1500);
    Bystander bystander;
    std::vector<u8> b = MessageBlock(1, "xo ?", "Answered", {"In time"});
    {
        dtk::Watcher w([&](HWND box) { dtk::Press(box, IDOK); });
        // When this returns, dlg_StopWatch has woken the watch thread and waited for its end, well
        // before the 1500 ms are over.
        EXPECT_EQ(dlg_ShowMessageBlock(b.data()), 0);
    }
    EXPECT_EQ(b[19], 'o');
    // Past the time-out: nothing arrives anywhere.
    for (int i = 0; i < 30; ++i) {
        // 30 rounds of 60 ms make 1800 ms, longer than the 1500 ms of the watch, so the original
        // time-out passes inside this loop.
        Sleep(60);
        Bystander::Pump();
    }
    EXPECT_EQ(Bystander::commands, 0);
    EXPECT_EQ(Bystander::keys, 0);
    EXPECT_EQ(dlg_TakeTimeOut(), 0);
}

TEST_F(RealDialogs, NoWatchWithoutTheSetting)
{
    // Starts as true, so that the test also fails if the watcher never saw the box.
    bool running = true;
    std::vector<u8> b = MessageBlock(1, "xo ?", "Plain", {"Box"});
    {
        dtk::Watcher w([&](HWND box) {
            running = dlg_WatchRunning();
            dtk::Press(box, IDOK);
        });
        dlg_ShowMessageBlock(b.data());
    }
    EXPECT_FALSE(running);
}

TEST_F(RealDialogs, WatchCallsNestAndAnUnpairedStopIsHarmless)
{
    Settings("WTNTMO=1");
    // An off at depth 0 must leave the depth at 0. If it went to -1, the next on would count up to
    // 0 and the pairs would no longer match.
    EXPECT_EQ(dlg_WatchDialogTimeout(0, 0), 0);
    dlg_WatchDialogTimeout(1, 0);
    dlg_WatchDialogTimeout(1, 0);
    EXPECT_TRUE(dlg_WatchRunning());
    // The depth goes from 2 to 1 and the thread stays; only the step to 0 ends it.
    dlg_WatchDialogTimeout(0, 0);
    EXPECT_TRUE(dlg_WatchRunning());
    dlg_WatchDialogTimeout(0, 0);
    EXPECT_FALSE(dlg_WatchRunning());
    // The watch was stopped long before its full minute, so no time-out may be left over.
    EXPECT_EQ(dlg_TakeTimeOut(), 0);
}

// ---------------------------------------------------------------------------
// Font and colour dialogs

// A font definition block {8, key, style, name}.
std::vector<u8> FontBlock(i16 key_len, const char* style6, const std::string& face, i16 name_len = 32)
{
    // Ten bytes come before the key: two leading ones and a table of four entries. A key of 16
    // bytes then puts the six style bytes at 26 and the face name at 32.
    std::vector<u8> b(10 + (size_t)key_len + 6 + (size_t)name_len, 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], key_len);
    wr_i16(&b[6], 6);
    wr_i16(&b[8], name_len);
    wr_i16(&b[10], 7);  // font id
    // Copies five letters and the zero after them, which is the character set byte. The zero there
    // makes dlg_ChooseFont add CF_SCRIPTSONLY.
    memcpy(&b[10 + key_len], style6, 6);
    memset(&b[16 + key_len], ' ', (size_t)name_len);
    memcpy(&b[16 + key_len], face.data(), face.size());
    return b;
}

// Picks a face and the size in the font dialog and presses OK; the face
// chosen.
std::string PickFont(HWND dialog, const char* prefer, const char* size)
{
    HWND faces = GetDlgItem(dialog, 0x470);
    HWND sizes = GetDlgItem(dialog, 0x472);
    LRESULT at = SendMessageA(faces, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)prefer);
    // The preferred face may not be installed. The first in the list is taken then, which is why
    // the caller compares with the returned name and not with the one it asked for.
    if (at == CB_ERR) at = 0;
    SendMessageA(faces, CB_SETCURSEL, at, 0);
    // CB_SETCURSEL does not notify the parent window. Without this message the dialog would go on
    // with the face it had before.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), (LPARAM)faces);
    char face[LF_FACESIZE] = {};
    SendMessageA(faces, CB_GETLBTEXT, at, (LPARAM)face);
    // Looked up after the face, since the sizes on offer depend on the face chosen.
    LRESULT s = SendMessageA(sizes, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)size);
    if (s != CB_ERR) {
        SendMessageA(sizes, CB_SETCURSEL, s, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x472, CBN_SELCHANGE), (LPARAM)sizes);
    }
    dtk::Press(dialog, IDOK);
    return face;
}

TEST_F(RealDialogs, ChosenFontIsWrittenBackIntoTheDefinition)
{
    dtk::GuardedBlock b(FontBlock(16, "vnnnn\0", "Arial"));
    std::string face;
    {
        dtk::Watcher w([&](HWND d) { face = PickFont(d, "Courier New", "12"); });
        EXPECT_EQ(dlg_ChooseFont(b.data()), 0);
    }
    // An empty name would mean that the watcher never worked the dialog; the checks below would
    // then compare nothing useful.
    ASSERT_FALSE(face.empty());
    const u8* key = b.data() + 10;
    const u8* style = key + 16;
    std::string name((const char*)style + 6, 32);
    // The name field carries no terminator; dlg_ChooseFont fills it with blanks up to its full
    // length.
    std::string expect = face + std::string(32 - face.size(), ' ');
    EXPECT_EQ(name, expect);
    EXPECT_EQ(rd_i16(key + 10), 120);  // 12 points in tenths

    HDC screen = GetDC(nullptr);
    // Builds the same font independently of the dialog to get the expected measures. A negative
    // height asks for the character height: at 96 dpi, 12 points are 12 * 96 / 72 = 16 pixels.
    HFONT f = CreateFontA(-MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                          style[5], 0, 0, 0, 0, face.c_str());
    HGDIOBJ old = SelectObject(screen, f);
    TEXTMETRICA tm = {};
    GetTextMetricsA(screen, &tm);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC.
    SelectObject(screen, old);
    DeleteObject(f);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(rd_i16(key + 2), tm.tmAveCharWidth);
    EXPECT_EQ(rd_i16(key + 4), tm.tmHeight);
    bool fixed = tm.tmAveCharWidth == tm.tmMaxCharWidth || !(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    // The 'v' is the input value: dlg_ChooseFont writes an 'f' for a fixed font and otherwise
    // leaves the byte alone. The same holds for the 'n' bytes checked next.
    EXPECT_EQ(style[0], fixed ? 'f' : 'v');
    EXPECT_EQ(style[1], 'n');
    EXPECT_EQ(style[2], 'n');
}

TEST_F(RealDialogs, FontKeyBlockShorterThanTwelveGetsNoPointSize)
{
    // Key of 10 bytes and a face field of 4: nothing is written past either.
    dtk::GuardedBlock b(FontBlock(10, "vnnnn\0", "Ab", 4));
    u8 before[10];
    memcpy(before, b.data() + 10, 10);
    {
        dtk::Watcher w([&](HWND d) { PickFont(d, "Courier New", "12"); });
        EXPECT_EQ(dlg_ChooseFont(b.data()), 0);
    }
    EXPECT_EQ(rd_i16(b.data() + 10), 7);
    // The height at key offset 4 went in as 0, so a change shows that the fields which do fit were
    // still written.
    EXPECT_NE(rd_i16(b.data() + 14), rd_i16(before + 4));
    EXPECT_NE(b.data()[26], 'A');
    // With a key of 10 bytes the style starts at offset 20. A point size written at key offset 10
    // would fill bytes 20 and 21 with 120 and 0, and the 'n' would be lost.
    EXPECT_EQ(b.data()[21], 'n');  // the style block after the key is not the point size
}

TEST_F(RealDialogs, CancelledFontDialogLeavesTheDefinition)
{
    std::vector<u8> b = FontBlock(16, "vnnnn\0", "Arial");
    std::vector<u8> before = b;
    {
        dtk::Watcher w([&](HWND d) { dtk::Press(d, IDCANCEL); });
        // Cancelling is no failure: CommDlgExtendedError gives 0, and the function returns 0
        // before it writes anything.
        EXPECT_EQ(dlg_ChooseFont(b.data()), 0);
    }
    EXPECT_EQ(b, before);
}

// A colour definition {8, 2, 24, name} whose descriptors have these kinds.
std::vector<u8> ColourBlock(const char kinds[3])
{
    // Ten bytes of header, a two-byte key, three descriptors of eight bytes from offset 12, and an
    // eight-byte name.
    std::vector<u8> b(10 + 2 + 24 + 8, 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], 2);
    wr_i16(&b[6], 24);
    wr_i16(&b[8], 8);
    wr_i16(&b[10], 20);
    for (int i = 0; i < 3; ++i) {
        b[12 + 8 * i + 1] = (u8)kinds[i];
        // A value other than the picked 10, so that a descriptor overwritten by mistake shows up.
        b[12 + 8 * i + 4] = 1;
    }
    return b;
}

void PickColour(HWND dialog)
{
    // Three different values, so that swapped colour components would be noticed.
    SetDlgItemTextA(dialog, 706, "10");
    SetDlgItemTextA(dialog, 707, "20");
    SetDlgItemTextA(dialog, 708, "30");
    dtk::Press(dialog, IDOK);
}

TEST_F(RealDialogs, ChosenColourGoesIntoTheFirstMarkedDescriptor)
{
    const struct {
        const char* kinds;
        int filled;  // -1 none
    } cases[] = {{"r?r", 1}, {"??r", 0}, {"rrr", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds);
        std::vector<u8> b = ColourBlock(c.kinds);
        std::vector<u8> before = b;
        {
            dtk::Watcher w(PickColour);
            EXPECT_EQ(dlg_ChooseColour(b.data()), 0);
        }
        for (int i = 0; i < 3; ++i) {
            const u8* d = &b[12 + 8 * i];
            if (i == c.filled) {
                EXPECT_EQ(d[1], 'r');
                EXPECT_EQ(d[4], 10);
                EXPECT_EQ(d[5], 20);
                EXPECT_EQ(d[6], 30);
            } else {
                // Compares all eight bytes, so a stray write anywhere in another descriptor is
                // found.
                EXPECT_EQ(0, memcmp(d, &before[12 + 8 * i], 8)) << "descriptor " << i;
            }
        }
    }
}

TEST_F(RealDialogs, CommonDialogsLeftOpenAreClosedByTheWatch)
{
    Settings("WTNTMO=1");
    dlg_SetWatchMinute(400);
    std::vector<u8> font = FontBlock(16, "vnnnn\0", "Arial");
    std::vector<u8> colour = ColourBlock("?rr");
    std::vector<u8> file(14 + 40, ' ');
    // Five entries take 10 bytes, so the parts start at 12. Part 1 is empty, part 2 holds mode and
    // options, and the text area of 40 bytes starts at 14.
    const i16 table[] = {10, 0, 2, 40, 40};
    for (int i = 0; i < 5; ++i) wr_i16(&file[2 + 2 * i], table[i]);
    file[12] = 'n';
    file[13] = 0;
    const struct {
        const char* name;
        i16 (*show)(u8*);
        std::vector<u8>* block;
        // The rows copy the blocks here, before any dialog has run. Font and colour must come back
        // unchanged, while a cancelled file dialog zeroes its text area.
        std::vector<u8> after;  // the block once the dialog has gone
    } cases[] = {
        {"font", dlg_ChooseFont, &font, font},
        {"colour", dlg_ChooseColour, &colour, colour},
        {"file", dlg_FileDialog, &file, [&] {
             std::vector<u8> z = file;
             memset(&z[14], 0, 40);
             return z;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false, gave_up = false;
        {
            // The watcher does nothing, so the dialogs can end only through the watch, or by the
            // watcher giving up, which is checked below.
            dtk::Watcher w([](HWND) {});
            EXPECT_EQ(c.show(c.block->data()), 0);
            found = w.found();
            gave_up = w.gave_up();
        }
        EXPECT_TRUE(found);
        EXPECT_FALSE(gave_up);
        EXPECT_EQ(*c.block, c.after);
        // Taking the time-out also clears it, so each row has to raise its own.
        EXPECT_EQ(dlg_TakeTimeOut(), 1);
    }
}

TEST_F(RealDialogs, DialogsSwitchedOffAnswerOneWithoutAWindow)
{
    Settings("WTNCDB=1");
    std::vector<u8> font = FontBlock(16, "vnnnn\0", "Arial");
    std::vector<u8> colour = ColourBlock("?rr");
    // The table is well formed: part 2 has 2 bytes and the area 40. The answer 1 therefore comes
    // from the switch and not from a refused block.
    std::vector<u8> file(14 + 2 + 40, 0);
    wr_i16(&file[2], 10);
    wr_i16(&file[6], 2);
    wr_i16(&file[10], 40);
    file[12] = 'n';
    dtk::Watcher w([](HWND d) { dtk::Press(d, IDCANCEL); }, 500);
    EXPECT_EQ(dlg_ChooseFont(font.data()), 1);
    EXPECT_EQ(dlg_ChooseColour(colour.data()), 1);
    EXPECT_EQ(dlg_FileDialog(file.data()), 1);
    Sleep(200);
    EXPECT_FALSE(w.found());
}

// ---------------------------------------------------------------------------
// File and folder dialogs

// The block of code 63: {10, 0, 2, L, L}, mode letter and options at +12,
// the text area of L bytes at +14 (first half, second half).
std::vector<u8> FileBlock(char mode, u8 options, i16 length, const std::string& first,
                          const std::string& second = "")
{
    std::vector<u8> b(14 + (size_t)length, ' ');
    wr_i16(&b[0], 0);
    const i16 table[] = {10, 0, 2, length, length};
    for (int i = 0; i < 5; ++i) wr_i16(&b[2 + 2 * i], table[i]);
    b[12] = (u8)mode;
    b[13] = options;
    memcpy(&b[14], first.data(), first.size());
    // The second text starts at half the length: at 14 + 100 = 114 for a length of 200. The first
    // text must stay below that when both are given.
    if (!second.empty()) memcpy(&b[14 + length / 2], second.data(), second.size());
    return b;
}

// Built from a range and not from a pointer, so zero bytes inside the area are kept for
// comparison.
std::string Area(const std::vector<u8>& b) { return std::string(b.begin() + 14, b.end()); }

struct SeenFileDialog {
    std::string title, ok_text, name;
    std::vector<std::string> filters;
};

BOOL CALLBACK FindEdit(HWND w, LPARAM p)
{
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    if (_stricmp(name, "Edit") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(p) = w;
        // Ends the enumeration, so the first visible edit control is the one used.
        return FALSE;
    }
    return TRUE;
}

// Reads the dialog, types `typed` as the file name and presses OK (or
// Cancel for an empty text).
SeenFileDialog WorkFileDialog(HWND d, const std::string& typed)
{
    SeenFileDialog s;
    s.title = dtk::TextOf(d);
    // The wording of this button is what tells a save dialog from an open dialog.
    s.ok_text = dtk::TextOf(GetDlgItem(d, IDOK));
    HWND types = GetDlgItem(d, 0x470);
    LRESULT n = SendMessageA(types, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && n != CB_ERR; ++i) {
        char text[200] = {};
        SendMessageA(types, CB_GETLBTEXT, i, (LPARAM)text);
        s.filters.push_back(text);
    }
    HWND edit = nullptr;
    EnumChildWindows(d, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr) s.name = dtk::TextOf(edit);
    // What the dialog showed has been read by now, so the result is complete for a cancelled
    // dialog as well.
    if (typed.empty()) {
        dtk::Press(d, IDCANCEL);
        return s;
    }
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)typed.c_str());
    dtk::Press(d, IDOK);
    return s;
}

class FileDialogs : public RealDialogs {
protected:
    // Ends in a backslash: file names are appended directly, and tests that need the bare folder
    // cut the last character off.
    std::string dir;
    char saved_dir[MAX_PATH] = {};
    void SetUp() override
    {
        RealDialogs::SetUp();
        dir = tk_TempDir("files");
        for (const char* f : {"a.txt", "b.txt", "c.txt", "long file name.txt", "one.pan"})
            tk_WriteFile(dir + f, {'x'});
        // The file dialogs can change the current directory of the whole process, so it is saved
        // here and put back in TearDown.
        GetCurrentDirectoryA(MAX_PATH, saved_dir);
        SetCurrentDirectoryA(dir.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(saved_dir);
        RealDialogs::TearDown();
    }
    // n must not be smaller than the length of s; the unsigned difference would wrap to a huge
    // count.
    std::string Padded(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }
};

// Modes 't' and 's' split the area: the pattern comes from the first half and the title from the
// second. For the other modes the whole area is the pattern and the title is fixed or left to the
// dialog.
TEST_F(FileDialogs, ModeLettersChooseDialogTitleAndFilter)
{
    const std::vector<std::string> pan_filters = {"Select files (*.pan)", "All files (*.*)"};
    const struct {
        char mode;
        std::string first, second;
        const char* title;  // null: the dialog's own
        // True for 's' alone. Mode 'a' carries the title "Save As" but still goes through
        // GetOpenFileNameA.
        bool save;
        std::vector<std::string> filters;
    } cases[] = {
        {'n', "*.pan", "", "New", false, pan_filters},
        {'a', "*.pan", "", "Save As", false, pan_filters},
        {'t', "*.pan", "Pick a panel file", "Pick a panel file", false, pan_filters},
        {'s', "*.pan", "Store it", "Store it", true, pan_filters},
        {'o', "", "", nullptr, false, {"All files (*.*)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode));
        std::vector<u8> b = FileBlock(c.mode, 0, 200, c.first, c.second);
        SeenFileDialog seen;
        std::string chosen = dir + "one.pan";
        {
            dtk::Watcher w([&](HWND d) { seen = WorkFileDialog(d, chosen); });
            EXPECT_EQ(dlg_FileDialog(b.data()), 0);
        }
        if (c.title != nullptr) {
            EXPECT_EQ(seen.title, c.title);
        }
        EXPECT_EQ(seen.ok_text.find("Save") != std::string::npos, c.save) << seen.ok_text;
        EXPECT_EQ(seen.filters, c.filters);
        EXPECT_EQ(Area(b), Padded(chosen, 200));
    }
}

TEST_F(FileDialogs, OptionBitsShapeTheRequestAndTheResult)
{
    char short_path[MAX_PATH] = {};
    // A short name exists only for a file that is there, so this relies on the files written in
    // SetUp.
    ASSERT_GT(GetShortPathNameA((dir + "long file name.txt").c_str(), short_path, MAX_PATH), 0u);
    const struct {
        const char* name;
        u8 options;
        std::string first;
        std::string typed;
        std::string shown_name;  // the file name the dialog starts with
        std::string result;
    } cases[] = {
        {"initial file name instead of a pattern", 0x04, "start.txt", dir + "a.txt", "start.txt", Padded(dir + "a.txt", 200)},
        {"short path", 0x01, "*.txt", dir + "long file name.txt", "", Padded(short_path, 200)},
        {"pattern as the file name", 0x10, "*.txt", dir + "b.txt", ".\\*.txt", Padded(dir + "b.txt", 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> b = FileBlock('n', c.options, 200, c.first);
        SeenFileDialog seen;
        {
            dtk::Watcher w([&](HWND d) { seen = WorkFileDialog(d, c.typed); });
            EXPECT_EQ(dlg_FileDialog(b.data()), 0);
        }
        // The row with an initial name is the one whose starting text and filters are checked.
        // That option leaves the pattern empty, so just the general filter remains.
        if (c.options == 0x04) {
            EXPECT_EQ(seen.name, c.shown_name);
            EXPECT_EQ(seen.filters, std::vector<std::string>{"All files (*.*)"});
        }
        EXPECT_EQ(Area(b), c.result);
    }
}

TEST_F(FileDialogs, NoChangeDirKeepsTheCurrentDirectory)
{
    std::string other = tk_TempDir("other");
    tk_WriteFile(other + "x.txt", {'x'});
    std::vector<u8> b = FileBlock('n', 0x02, 200, "*.txt");
    {
        dtk::Watcher w([&](HWND d) { WorkFileDialog(d, other + "x.txt"); });
        EXPECT_EQ(dlg_FileDialog(b.data()), 0);
    }
    char now[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, now);
    // The current directory is reported without a trailing backslash, while dir has one.
    EXPECT_EQ(std::string(now) + "\\", dir);
    EXPECT_EQ(Area(b), Padded(other + "x.txt", 200));
}

TEST_F(FileDialogs, ThreeFilesComeBackAsAZeroSeparatedList)
{
    std::vector<u8> b = FileBlock('n', 0x08, 200, "*.txt");
    {
        dtk::Watcher w([&](HWND d) {
            // The dialog may start in the folder it showed last: go to the
            // test's folder first, then pick the three names there.
            WorkFileDialog(d, dir);
            // Gives the dialog time to change to the folder before the names are typed; otherwise
            // they could be looked up in the old one.
            Sleep(300);
            WorkFileDialog(d, "\"a.txt\" \"b.txt\" \"c.txt\"");
        });
        EXPECT_EQ(dlg_FileDialog(b.data()), 0);
    }
    std::string folder = dir.substr(0, dir.size() - 1);
    // The last name is followed by two zero bytes: its own end and the end of the list. Adding
    // single characters keeps them, where a literal with embedded zeros would be cut short.
    std::string list = folder + '\0' + "a.txt" + '\0' + "b.txt" + '\0' + "c.txt" + '\0' + '\0';
    EXPECT_EQ(Area(b), list + std::string(200 - list.size(), '\0'));
}

TEST_F(FileDialogs, CancelAndATooSmallAreaLeaveZeros)
{
    {
        std::vector<u8> b = FileBlock('n', 0, 200, "*.txt");
        dtk::Watcher w([&](HWND d) { WorkFileDialog(d, ""); });
        EXPECT_EQ(dlg_FileDialog(b.data()), 0);
        // The area went in with the pattern and blanks, so zeros show that cancelling clears it
        // and does not merely leave it.
        EXPECT_EQ(Area(b), std::string(200, '\0'));
    }
    {
        // The chosen path cannot fit the area: no result, and the failure
        // is answered.
        dtk::GuardedBlock b(FileBlock('n', 0, 12, "*.txt"));
        dtk::Watcher w([&](HWND d) { WorkFileDialog(d, dir + "long file name.txt"); });
        // The dialog is told of a 12-byte buffer, which the full path exceeds. It fails with an
        // extended error, and that turns the answer into 1 where a plain cancel gives 0.
        EXPECT_EQ(dlg_FileDialog(b.data()), 1);
        EXPECT_EQ(std::string((const char*)b.data() + 14, 12), std::string(12, '\0'));
    }
}

TEST_F(FileDialogs, FileBlockLengthsAreBoundedByItsParts)
{
    const struct {
        const char* name;
        std::vector<i16> table;
        size_t size;
    } cases[] = {
        // A text area length beyond what the table describes after part 2.
        {"area longer than the parts", {10, 0, 2, 0, 0}, 14},
        {"no mode letter", {10, 0, 0, 40, 40}, 12 + 40},
        {"odd table", {9, 0, 2, 40, 40}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dtk::GuardedBlock b(c.size);
        for (size_t i = 0; i < c.table.size(); ++i) wr_i16(b.data() + 2 + 2 * i, c.table[i]);
        // The odd-table row is just 12 bytes long, so it has no byte 12 to write to.
        if (c.size > 12) b.data()[12] = 'n';
        dtk::Watcher w([](HWND d) { dtk::Press(d, IDCANCEL); }, 500);
        EXPECT_EQ(dlg_FileDialog(b.data()), 1);
        Sleep(100);
        EXPECT_FALSE(w.found());
    }
}

TEST_F(FileDialogs, FolderBrowserStartsAtTheGivenFolder)
{
    std::string folder = dir.substr(0, dir.size() - 1);
    {
        std::vector<u8> b = FileBlock('d', 0x04, 240, folder, "Choose");
        // OK is pressed without choosing anything, so the folder that comes back is the one
        // dlg_BrowseCallback selected at the start.
        dtk::Watcher w([&](HWND d) { dtk::Press(d, IDOK); });
        EXPECT_EQ(dlg_FileDialog(b.data()), 0);
        EXPECT_EQ(Area(b), Padded(folder, 240));
    }
    {
        std::vector<u8> b = FileBlock('d', 0x04, 240, folder, "Choose");
        dtk::Watcher w([&](HWND d) { dtk::Press(d, IDCANCEL); });
        EXPECT_EQ(dlg_FileDialog(b.data()), 0);
        // A cancelled folder browser also answers 0, with the whole area zeroed: both the start
        // folder and the title are gone.
        EXPECT_EQ(Area(b), std::string(240, '\0'));
    }
}

}  // namespace
