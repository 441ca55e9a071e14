// The entry-field editor driven by keys: an engine-drawn field in a real
// panel window, its keys stuffed into the event wait's queue, the result
// read from the caller's data area.
#include "runtime/fields/entryedit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/api/field_codes.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/field.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/picture.h"
#include "runtime/store/prog.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/window_testkit.h"

namespace {

// The keys of the fixture panel's key table (positions 1 to 18) and its exit
// keys: Enter ends, Escape ends and drops the typed input.
const i16 kKeyTable[18] = {KEY_LEFT, KEY_RIGHT, KEY_UP,   KEY_DOWN, KEY_TAB, KEY_BACKTAB,
                           0,        0,         KEY_DELETE, KEY_BACKSPACE, 0, KEY_INSERT,
                           KEY_HOME, KEY_END,   KEY_PGUP, KEY_PGDN, KEY_CTRL_LEFT, KEY_CTRL_RIGHT};
const i16 kExitKeys[2] = {KEY_ENTER, -KEY_ESCAPE};

const i16 kField = 5;
const i16 kRow = 2, kColumn = 3;

// Watchdog of one editing step: after the first period the timer posts
// Escape, which ends any step of the fixture's panel, and marks the test
// failed; a step that still does not return ends the process after the
// second period instead of hanging the run.
std::atomic<bool> g_step_running{false};
bool g_watchdog_fired = false;

void CALLBACK WatchdogTimer(HWND, UINT, UINT_PTR, DWORD)
{
    g_watchdog_fired = true;
    evt_PostKeyEvent(KEY_ESCAPE);
}

DWORD WINAPI WatchdogThread(LPVOID)
{
    for (int k = 0; k < 200; ++k) {
        Sleep(100);
        if (!g_step_running) return 0;
    }
    fprintf(stderr, "watchdog: the editing step did not return\n");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

struct FieldDesc {
    i16 display_length = 6;
    i16 data_length = 0;      // 0: display_length
    std::string format;
    u8 data_type = 0;
    u8 decimals = 0;
    char justify = 0;
    char special = 0;
    char usage = 0;
    char program_control = 0;
    char blank_first = 0;
    char state = ' ';
    char required = 0;
    i16 width = 0;            // tenths; 0: one cell per character up to 10 cells
};

// The program form of a screen text of the current field.
std::string ProgramOf(const std::string& shown)
{
    PicField f;
    fld_GetPicField(&f);
    char out[64] = {};
    i16 n = pic_ConvertValue(&f, shown.data(), (i16)shown.size(), 'p', out, (i16)sizeof out);
    return std::string(out, (size_t)(n < 64 ? n : 64));
}

class EntryEdit : public wtk::FieldControls {
protected:
    std::vector<u8> data;

    void SetUp() override
    {
        Settings("");
        wtk::FieldControls::SetUp();
        SetKeyTable();
        data.assign(800, ' ');
        api_SetDataArea(data.data());
        cnv_NoteAreaLength(data.data(), (i32)data.size());
    }

    void TearDown() override
    {
        cnv_ForgetAreaLengths();
        wtk::FieldControls::TearDown();
        Settings("");
    }

    // A settings text of one key ("DEC=4") under the program's prefix.
    static void Settings(const std::string& key)
    {
        std::string text = key.empty() ? key : std::string(prg_GetPrefix(), 3) + key;
        cfg_SetSettingsText((const u8*)text.data(), (i16)text.size());
        cfg_ForgetRuntimeSettings();
    }

    // Texts 3 (key table) and 4 (exit keys) of P1's header.
    static void SetKeyTable()
    {
        const i16 t3 = (i16)sizeof kKeyTable, t4 = (i16)sizeof kExitKeys;
        std::vector<u8> r(156 + t3 + t4, 0);
        i16 table[15] = {30, 48, 76, (i16)(t3 + t4), 0, 0, t3, t4, 0, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 15; ++k) wr_i16(&r[2 + 2 * k], table[k]);
        ASSERT_EQ(cnv_GetPanelDefinition(r.data()), 0);
        for (int k = 0; k < 18; ++k) wr_i16(&r[156 + 2 * k], kKeyTable[k]);
        for (int k = 0; k < 2; ++k) wr_i16(&r[156 + t3 + 2 * k], kExitKeys[k]);
        ASSERT_EQ(cnv_PutPanelDefinition(r.data(), pnl_Current()), 0);
    }

    // Puts the entry field and its program value (program form).
    void Field(const FieldDesc& s, const std::string& value)
    {
        ftk::Def d;
        d.id = kField;
        d.row = kRow;
        d.column = kColumn;
        d.tab = 1;
        d.display_length = s.display_length;
        d.data_length = s.data_length != 0 ? s.data_length : s.display_length;
        d.width = s.width != 0 ? s.width : (i16)(10 * (s.display_length < 10 ? s.display_length : 10));
        d.data_type = s.data_type;
        d.usage = s.usage;
        d.state = s.state;
        d.text[FTXT_FORMAT - 1] = s.format;
        PutField(d);
        fld_SetChr(FC_DECIMALS, s.decimals);
        fld_SetChr(FC_JUSTIFY, (u8)s.justify);
        fld_SetChr(FC_SPECIAL_FORMAT, (u8)s.special);
        fld_SetChr(FC_PROGRAM_CONTROL, (u8)s.program_control);
        fld_SetChr(FC_BLANK_FIRST, (u8)s.blank_first);
        fld_SetChr(FC_REQUIRED, (u8)s.required);
        // A special-format value is given in its screen form.
        std::string v = s.special == 'y' ? ProgramOf(value) : value;
        std::fill(data.begin(), data.end(), ' ');
        std::copy(v.begin(), v.end(), data.begin());
        fld_Show();
    }

    // Runs one editing step of the current field with `keys` stuffed, the
    // cursor `caret` positions into the field. Answers the action.
    i16 Edit(const std::vector<i16>& keys, i16 caret = 0)
    {
        std::vector<u8> codes(keys.size() * 2);
        for (size_t k = 0; k < keys.size(); ++k) wr_i16(&codes[2 * k], keys[k]);
        if (!keys.empty()) {
            EXPECT_EQ(key_StuffKeys(codes.data(), (i16)codes.size()), 0);
        }
        cnv_SetCursor(kRow, (i16)(kColumn + caret));
        cnv_SetInsertState(2);
        cnv_SetKeyWord(0, 0);
        evt_SetConversationRunning(true);
        g_watchdog_fired = false;
        g_step_running = true;
        HANDLE thread = CreateThread(nullptr, 0, WatchdogThread, nullptr, 0, nullptr);
        UINT_PTR timer = SetTimer(nullptr, 0, 5000, WatchdogTimer);
        i16 action = fld_EditEntryField();
        KillTimer(nullptr, timer);
        g_step_running = false;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        evt_SetConversationRunning(false);
        EXPECT_FALSE(g_watchdog_fired) << "the step was ended by the watchdog";
        // Every key was taken by this step, none beyond the one that ended it.
        i16 left[8];
        EXPECT_EQ(key_QueuedKeys(left, 8), 0);
        return action;
    }

    std::string Data(size_t n) const { return std::string(data.begin(), data.begin() + (long)n); }

    // The client area's pixels, caret hidden.
    std::vector<u32> Capture()
    {
        win_FlushMessages();
        HWND w = Panel();
        HideCaret(w);
        RECT rc;
        GetClientRect(w, &rc);
        const int width = rc.right, height = rc.bottom;
        HDC dc = GetDC(w);
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<u32> px((size_t)width * (size_t)height);
        GetDIBits(mem, bitmap, 0, (UINT)height, px.data(), &bi, DIB_RGB_COLORS);
        DeleteObject(bitmap);
        DeleteDC(mem);
        ReleaseDC(w, dc);
        ShowCaret(w);
        return px;
    }
};

std::vector<i16> Chars(const std::string& s)
{
    std::vector<i16> v;
    for (char c : s) v.push_back((i16)(u8)c);
    return v;
}

std::vector<i16> operator+(std::vector<i16> a, const std::vector<i16>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const FieldDesc kAlpha6{};
FieldDesc Alpha(i16 length, char usage = 0, char control = 0)
{
    FieldDesc s;
    s.display_length = length;
    s.usage = usage;
    s.program_control = control;
    return s;
}
FieldDesc WithState(char state, char required = 0)
{
    FieldDesc s;
    s.state = state;
    s.required = required;
    return s;
}
FieldDesc Numeric(const std::string& format, i16 length, i16 data_length, u8 decimals, char justify = 0)
{
    FieldDesc s;
    s.format = format;
    s.display_length = length;
    s.data_length = data_length;
    s.data_type = FDT_NUMERIC;
    s.decimals = decimals;
    s.justify = justify;
    return s;
}
FieldDesc Special(const std::string& format)
{
    FieldDesc s;
    s.format = format;
    s.display_length = (i16)format.size();
    s.special = 'y';
    return s;
}

}  // namespace

// One table of keystroke sequences: the field, its program value, the
// settings, the keys, the caret at entry, and what the step answers and
// leaves in the caller's data.
TEST_F(EntryEdit, KeystrokeSequencesEditTheFieldAndStoreWhenItIsLeft)
{
    const std::vector<i16> enter{KEY_ENTER}, tab{KEY_TAB};
    struct Case {
        const char* what;
        const char* settings;
        FieldDesc field;
        std::string value;
        std::vector<i16> keys;
        i16 caret;
        i16 flags;            // action & 0xFF00
        i16 command;          // action & 0xFF, -1 not checked
        std::string stored;   // program form; empty: ProgramOf(shown)
        std::string shown;
    } cases[] = {
        {"overwrite", "", kAlpha6, "ABCDEF", Chars("xy") + enter, 0, CA_END, -1, "xyCDEF", ""},
        {"overwrite from the caret", "", kAlpha6, "ABCDEF", Chars("x") + enter, 2, CA_END, -1, "ABxDEF", ""},
        {"insert drops the last character", "", kAlpha6, "ABCDEF",
         std::vector<i16>{KEY_INSERT} + Chars("xy") + enter, 0, CA_END, -1, "xyABCD", ""},
        {"insert toggled back to overwrite", "", kAlpha6, "ABCDEF",
         std::vector<i16>{KEY_INSERT, KEY_INSERT} + Chars("x") + enter, 0, CA_END, -1, "xBCDEF", ""},
        {"delete, then backspace", "", kAlpha6, "ABCDEF",
         std::vector<i16>{KEY_DELETE, KEY_RIGHT, KEY_BACKSPACE} + enter, 0, CA_END, -1, "CDEF  ", ""},
        {"End then typing appends", "", kAlpha6, "ABC   ",
         std::vector<i16>{KEY_END} + Chars("d") + enter, 0, CA_END, -1, "ABCd  ", ""},
        {"home and left at 0 stay in the field", "", kAlpha6, "ABCDEF",
         std::vector<i16>{KEY_RIGHT, KEY_HOME, KEY_LEFT} + Chars("z") + enter, 0, CA_END, -1, "zBCDEF", ""},
        {"caret left of the field is clamped", "", kAlpha6, "ABCDEF", Chars("x") + enter, -40, CA_END, -1,
         "xBCDEF", ""},
        {"caret far right of the field is clamped", "", Alpha(6, 'n'), "ABCDEF", Chars("x") + enter, 900, CA_END, -1,
         "ABCDEx", ""},
        {"literals are passed over", "", Special("99-99"), "12-34", Chars("5678"), 0, CA_LEAVE, 'm', "",
         "56-78"},
        {"the picture refuses a letter", "", Special("99-99"), "12-34", Chars("5x6") + enter, 0, CA_END, -1, "",
         "56-34"},
        {"a numeric field is blanked by the first digit", "", Numeric("ZZ9", 3, 3, 0), "045", Chars("7") + enter,
         0, CA_END, -1, "007", ""},
        {"not by a first Home", "", Numeric("ZZ9", 3, 3, 0), "045",
         std::vector<i16>{KEY_HOME} + Chars("7") + enter, 0, CA_END, -1, "745", ""},
        {"auto-skip at the end of the field", "", Alpha(3), "   ", Chars("abc"), 0, CA_LEAVE, 'm', "abc", ""},
        {"no auto-skip with usage n: the last position is overwritten", "", Alpha(3, 'n'), "   ",
         Chars("abcd") + enter, 0, CA_END, -1, "abd", ""},
        {"tab leaves", "", kAlpha6, "ABCDEF", Chars("q") + tab, 0, CA_LEAVE, 5, "qBCDEF", ""},
        {"a window scroll leaves with the text stored", "", kAlpha6, "ABCDEF",
         Chars("q") + std::vector<i16>{KEY_PGDN}, 0, CA_SCROLL, 16, "qBCDEF", ""},
        {"a protected field moves the caret but takes nothing", "", WithState('p'), "ABCDEF",
         Chars("xy") + std::vector<i16>{KEY_RIGHT, KEY_DELETE} + enter, 0, CA_END, -1, "ABCDEF", ""},
        {"a rejected text keeps the user in the field", "", WithState(' ', 'y'), "      ",
         enter + Chars("a") + enter, 0, CA_END, -1, "a     ", ""},
        {"auto-exit of program control a", "", Alpha(6, 0, 'a'), "ABCDEF", tab, 0, CA_LEAVE | CA_FIELD_EXIT, 5,
         "ABCDEF", ""},
        {"program control m exits only after a change", "", Alpha(6, 0, 'm'), "ABCDEF", tab, 0, CA_LEAVE, 5,
         "ABCDEF", ""},
        {"program control m after a change", "", Alpha(6, 0, 'm'), "ABCDEF", Chars("k") + tab, 0,
         CA_LEAVE | CA_FIELD_EXIT, 5, "kBCDEF", ""},
        {"calculator entry: digits enter from the right", "DEC=4", Numeric("ZZZ9.99", 7, 6, 2, 'r'), "000000",
         Chars("123") + enter, 0, CA_END, -1, "012300", ""},
        {"calculator entry: the decimal key moves into the fraction", "DEC=4", Numeric("ZZZ9.99", 7, 6, 2, 'r'),
         "000000", Chars("12.5") + enter, 0, CA_END, -1, "001250", ""},
        {"calculator entry: delete takes the last integer digit back", "DEC=4",
         Numeric("ZZZ9.99", 7, 6, 2, 'r'), "000000", Chars("123") + std::vector<i16>{KEY_DELETE} + enter, 0,
         CA_END, -1, "001200", ""},
        {"calculator entry: a full integer part refuses more digits", "DEC=4", Numeric("ZZ9", 3, 3, 0, 'r'),
         "000", Chars("12345") + enter, 0, CA_END, -1, "123", ""},
        {"the spare position takes the caret but no character", "DEC=16", Alpha(3, 'n'), "abc",
         std::vector<i16>{KEY_END} + Chars("z") + enter, 0, CA_END, -1, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        Field(c.field, c.value);
        i16 action = Edit(c.keys, c.caret);
        EXPECT_EQ(action & 0xFF00, c.flags);
        if (c.command >= 0) {
            EXPECT_EQ(action & 0xFF, c.command);
        }
        ASSERT_EQ(fld_SelectById(kField), 0);
        std::string expected = c.stored.empty() ? ProgramOf(c.shown) : c.stored;
        EXPECT_EQ(Data(expected.size()), expected);
        EXPECT_EQ(fld_GetInputBuffer(), nullptr) << "the edit state ends with the step";
    }
}

// The caret returns as the conversation's cursor column: field column plus
// the caret index.
TEST_F(EntryEdit, TheCursorColumnFollowsTheCaret)
{
    Field(kAlpha6, "ABCDEF");
    Edit(std::vector<i16>{KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
    EXPECT_EQ(cnv_CursorCol(), kColumn + 2);
}

// A field longer than the edit buffer edits its first 500 characters and
// keeps the rest of its value and its display length; with the spare
// "?DEC" position the buffer is not written past its end.
TEST_F(EntryEdit, AFieldLongerThanTheBufferKeepsItsTail)
{
    // End puts the caret behind the 500th character: on the spare position
    // when "?DEC" asks for one, else back on the last one.
    struct Case {
        const char* settings;
        int z_at;
        int y_at;  // -1: refused at the spare position
    } cases[] = {{"", 498, 499}, {"DEC=16", 499, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(c.settings);
        FieldDesc s = Alpha(600, 'n');
        s.width = 100;
        std::string value(600, 'a');
        value[599] = 'T';
        Field(s, value);
        i16 action = Edit(std::vector<i16>{KEY_END, KEY_LEFT} + Chars("zy") + std::vector<i16>{KEY_ENTER});
        EXPECT_EQ(action & 0xFF00, CA_END);
        ASSERT_EQ(fld_SelectById(kField), 0);
        EXPECT_EQ(fld_Num(FN_DISPLAY_LENGTH), 600);
        EXPECT_EQ(fld_Num(FN_WIDTH), 100);
        std::string expected = value;
        expected[(size_t)c.z_at] = 'z';
        if (c.y_at >= 0) expected[(size_t)c.y_at] = 'y';
        EXPECT_EQ(Data(600), expected);
    }
}

// A field of length 0 (with the spare position asked for too) takes keys
// without dividing by its length or writing anywhere.
TEST_F(EntryEdit, AFieldOfLengthZeroEndsCleanly)
{
    Settings("DEC=16");
    FieldDesc s = Alpha(0);
    s.width = 10;
    Field(s, "");
    data[0] = 'Q';
    i16 action = Edit(Chars("ab") + std::vector<i16>{KEY_DELETE, KEY_END, KEY_ENTER});
    EXPECT_EQ(action & 0xFF00, CA_END);
    EXPECT_EQ(data[0], 'Q');
}

// Escape is an exit key that drops the input: the caller's data keeps its
// value and the screen shows it again; Enter after the same keys stores
// and shows the typed text (so the screen comparison means something).
TEST_F(EntryEdit, DroppedInputRestoresScreenAndData)
{
    Field(kAlpha6, "ABCDEF");
    std::vector<u32> before = Capture();
    i16 action = Edit(Chars("xyz") + std::vector<i16>{KEY_BACKSPACE, KEY_DELETE, KEY_ESCAPE});
    EXPECT_EQ(action & (CA_END | CA_DROP), CA_END | CA_DROP);
    EXPECT_EQ(Data(6), "ABCDEF");
    EXPECT_EQ(Capture() == before, true) << "the program's value is shown again";

    ASSERT_EQ(fld_SelectById(kField), 0);
    Edit(Chars("xyz") + std::vector<i16>{KEY_ENTER});
    EXPECT_EQ(Data(6), "xyzDEF");
    EXPECT_EQ(Capture() == before, false);
}
