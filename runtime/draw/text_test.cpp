// Text items, rich text, letter-spacing advances, the mnemonic underline and
// the caret, checked as pixels in a 32-bit DIB section that is the engine's
// current DC, with a window-list entry of a real window behind it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/prog.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"

using namespace ptk;

namespace {

HWND NewPlainWindow() { return dtk::NewPlainWindow("text", 500, 300); }

constexpr COLORREF kClear = RGB(1, 2, 3);

struct Ink {
    int count = 0;  // pixels that are not the clear colour
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

class Text : public ::testing::Test {
protected:
    static constexpr int kW = 480, kH = 240;
    HWND window = nullptr;
    dtk::Dib surface;
    HDC& dc = surface.dc;
    u32*& bits = surface.bits;

    void SetUp() override
    {
        EndRun();
        cfg_SetSettingsText((const u8*)"", 0);
        window = NewPlainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(OpenWindow("TEXTWIN", 40, 10), 0);
        dtk::BindCell(window);
        wl_CurOptions()[WO_COLOUR] = 1;
        wl_CurOptions()[WO_REPAINT_ALL] = 0;

        ASSERT_TRUE(surface.Create(kW, kH));
        engine_dc = dc;
        gf_SelectStockFont('f');
        gf_SelectCurrentFont();
        AlignLetter = 0;
        partial_text = PartialText{0, 0, 0, 0};
        InputRepaintFlag = 0;
        Clear();
    }

    void TearDown() override
    {
        AlignLetter = 0;
        evt_SetCaretState(CARET_NONE);
        DestroyCaret();
        engine_dc = nullptr;
        surface.Destroy();
        gf_FreeAllFonts();
        EndRun();
        if (window != nullptr) DestroyWindow(window);
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    void Clear()
    {
        HBRUSH b = CreateSolidBrush(kClear);
        RECT r = {0, 0, kW, kH};
        FillRect(dc, &r, b);
        DeleteObject(b);
        GdiFlush();
    }

    COLORREF Pixel(int x, int y)
    {
        GdiFlush();
        return dtk::RgbOf(bits[y * kW + x]);
    }

    // Pixels of colour `c` (any colour but the clear one and `except` when
    // c is CLR_INVALID) inside r.
    Ink Find(RECT r, COLORREF c, COLORREF except = CLR_INVALID)
    {
        Ink ink;
        for (int y = r.top < 0 ? 0 : r.top; y < r.bottom && y < kH; ++y)
            for (int x = r.left < 0 ? 0 : r.left; x < r.right && x < kW; ++x) {
                COLORREF p = Pixel(x, y);
                bool hit = c == CLR_INVALID ? (p != kClear && p != except) : p == c;
                if (!hit) continue;
                ++ink.count;
                if (x < ink.left) ink.left = x;
                if (x > ink.right) ink.right = x;
                if (y < ink.top) ink.top = y;
                if (y > ink.bottom) ink.bottom = y;
            }
        return ink;
    }

    // Pixels that differ from the clear colour outside r.
    int OutsideCount(RECT r)
    {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && Pixel(x, y) != kClear) ++n;
        return n;
    }

    std::vector<u32> Snapshot() { return surface.Snapshot(); }

    // The cell rectangle of an item at row/col of width/height tenths.
    static RECT Cell(i16 row, i16 col, i16 width, i16 height)
    {
        return dtk::CellRect(row, col, width, height);
    }

    static void Draw(i16 row, i16 col, i16 width, i16 height, const std::string& text, ColourCode colour,
                     i16 frame)
    {
        ASSERT_EQ(drw_DrawTextItem(row, col, width, height, text.data(), colour, (i16)text.size(), frame), 0);
    }

    // The rich-text line height: the height of "x" in the current font.
    static int LineHeight()
    {
        SIZE s = {};
        GetTextExtentPoint32A(engine_dc, "x", 1, &s);
        return s.cy;
    }

    static int Extent(const char* text, int n)
    {
        SIZE s = {};
        GetTextExtentPoint32A(engine_dc, text, n, &s);
        return s.cx;
    }
};

constexpr i16 kRich = TEXT_MULTILINE | TEXT_MULTILINE_OPTION;

TEST_F(Text, PlainTextLandsInItsCellInTheForegroundColour)
{
    const COLORREF ink = clr_GetColourRef(1, 'f');
    const COLORREF back = clr_GetColourRef(1, 'b');
    struct Case {
        const char* name;
        i16 frame;
    } cases[] = {{"single line", 0}, {"word-wrapped", TEXT_MULTILINE}, {"static text frame", FRAME_STATIC_TEXT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Draw(2, 3, 100, 10, "HELLO WORLD", 1, c.frame);
        RECT cell = Cell(2, 3, 100, 10);
        EXPECT_GT(Find(cell, ink).count, 10);
        EXPECT_GT(Find(cell, back).count, 10);  // the background is filled
        EXPECT_EQ(OutsideCount(cell), 0);
    }
}

TEST_F(Text, AlignmentShiftsTheInk)
{
    const COLORREF ink = clr_GetColourRef(1, 'f');
    RECT cell = Cell(1, 2, 300, 10);  // 30 columns, far wider than the text
    int lefts[3] = {};
    int rights[3] = {};
    const i16 letters[3] = {0, 'c', 'r'};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(letters[k]);
        Clear();
        AlignLetter = letters[k];
        Draw(1, 2, 300, 10, "ABC", 1, 0);
        AlignLetter = 0;
        Ink found = Find(cell, ink);
        ASSERT_GT(found.count, 0);
        lefts[k] = found.left;
        rights[k] = found.right;
        EXPECT_EQ(OutsideCount(cell), 0);
    }
    int width = rights[0] - lefts[0];
    EXPECT_LT(lefts[0], cell.left + 8);
    EXPECT_GT(lefts[1], lefts[0] + 50);
    EXPECT_GT(lefts[2], lefts[1] + 50);
    EXPECT_NEAR(rights[2], cell.right - 1, 8);
    EXPECT_NEAR((lefts[1] + rights[1]) / 2, (cell.left + cell.right) / 2, 8);
    EXPECT_EQ(rights[1] - lefts[1], width);
}

// Escapes against the plain texts they must draw exactly like.
TEST_F(Text, RichTextEscapesDrawAsTheirPlainForms)
{
    struct Case {
        const char* rich;
        const char* plain;  // rich text without escapes
    } cases[] = {
        {"A\\\\B", "\\sXA\\B"},       // a doubled escape draws one escape character
        {"A\\qB", "AB"},               // an escape without meaning drops both characters
        {"A\\sXXnB", "A\\nB"},         // s makes the next character the escape
        {"A\\c0", "A0"},               // colour escape without its digits
        {"A\\f1", "A1"},               // font escape without its digits
        {"A\\s", "A"},                 // s without its character
        {"A\\a\"BOLD", "A\"BOLD"},     // named style without its closing quote
        {"A\\aB", "AB"},               // named style without its opening quote
        {"A\\a\"\"B", "AB"},           // the empty style restores the base look
        {"AB\\", "AB\\\\"},            // an escape as the last character is text
        {"A\\c002\\c000B", "AB"},      // colour 0 restores the base colour
    };
    RECT cell = Cell(1, 1, 400, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rich);
        Clear();
        Draw(1, 1, 400, 40, c.rich, 1, kRich);
        std::vector<u32> rich = Snapshot();
        Clear();
        Draw(1, 1, 400, 40, c.plain, 1, kRich);
        std::vector<u32> plain = Snapshot();
        EXPECT_TRUE(rich == plain);
        EXPECT_GT(Find(cell, clr_GetColourRef(1, 'f')).count, 0);
    }
}

TEST_F(Text, RichTextBreaksLinesAndChangesColour)
{
    const COLORREF ink = clr_GetColourRef(1, 'f');
    const COLORREF second = clr_GetColourRef(2, 'f');
    const COLORREF second_back = clr_GetColourRef(2, 'b');
    ASSERT_NE(second_back, clr_GetColourRef(1, 'b'));
    RECT cell = Cell(1, 1, 400, 40);
    int line = LineHeight();
    RECT first_line = {cell.left, cell.top, cell.right, cell.top + line};
    RECT lower = {cell.left, cell.top + line, cell.right, cell.bottom};

    Draw(1, 1, 400, 40, "A\\n\\c002B", 1, kRich);
    Ink a = Find(first_line, ink);
    Ink b = Find(lower, second_back);  // the segment background of code 2
    EXPECT_GT(a.count, 0);
    EXPECT_GT(b.count, 0);
    EXPECT_EQ(Find(first_line, second_back).count, 0);
    EXPECT_GT(Find(lower, second).count + Find(lower, second_back).count, 0);
    EXPECT_LE(b.left, a.left + 8);  // B starts the second line at the left

    // A line feed breaks the line too; without a break there is no second line.
    Clear();
    Draw(1, 1, 400, 40, "A\nB", 1, kRich);
    EXPECT_GT(Find(lower, ink).count, 0);
    Clear();
    Draw(1, 1, 400, 40, "AB", 1, kRich);
    EXPECT_EQ(Find(lower, ink).count, 0);

    // The escape character changed to X: X then n breaks the line.
    Clear();
    Draw(1, 1, 400, 40, "A\\sXXnB", 1, kRich);
    EXPECT_GT(Find(lower, ink).count, 0);
}

TEST_F(Text, RichTextWrapsWordsAndCentresEachLine)
{
    const COLORREF ink = clr_GetColourRef(1, 'f');
    RECT cell = Cell(1, 1, 100, 60);  // 10 columns, 6 rows
    int line = LineHeight();
    Draw(1, 1, 100, 60, "AAAA BBBB CCCC", 1, kRich);
    RECT second = {cell.left, cell.top + line, cell.right, cell.top + 2 * line};
    EXPECT_GT(Find(second, ink).count, 0);
    EXPECT_EQ(OutsideCount(cell), 0);

    Clear();
    AlignLetter = 'c';
    Draw(1, 1, 100, 60, "AA\\nAAAAAA", 1, kRich);
    AlignLetter = 0;
    RECT first = {cell.left, cell.top, cell.right, cell.top + line};
    Ink short_line = Find(first, ink);
    Ink long_line = Find(RECT{cell.left, cell.top + line, cell.right, cell.bottom}, ink);
    ASSERT_GT(short_line.count, 0);
    ASSERT_GT(long_line.count, 0);
    EXPECT_NEAR((short_line.left + short_line.right) / 2, (long_line.left + long_line.right) / 2, 4);
    EXPECT_GT(short_line.left, long_line.left + 8);

    // Blanks that start a new line are neither measured nor drawn, so a
    // centred line that starts with them lies where the same line without
    // them lies.
    int lefts[2] = {};
    const char* texts[2] = {"AAAAAA\\nAA", "AAAAAA\\n   AA"};
    for (int k = 0; k < 2; ++k) {
        Clear();
        AlignLetter = 'c';
        Draw(1, 1, 100, 60, texts[k], 1, kRich);
        AlignLetter = 0;
        Ink second_line = Find(RECT{cell.left, cell.top + line, cell.right, cell.bottom}, ink);
        ASSERT_GT(second_line.count, 0);
        lefts[k] = second_line.left;
    }
    EXPECT_EQ(lefts[1], lefts[0]);
}

TEST_F(Text, NarrowRectanglesAndOversizedWordsTerminate)
{
    // Narrower than one character: every word still moves the layout on.
    Draw(1, 1, 3, 40, "WWWW WWWW WWWW", 1, kRich);
    Draw(1, 1, 3, 40, "\\c002WW\\n\\nW", 1, kRich);
    EXPECT_EQ(OutsideCount(Cell(1, 1, 3, 40)), 0);

    // A word wider than the rectangle loses characters from its end.
    Clear();
    RECT cell = Cell(1, 1, 30, 40);
    Draw(1, 1, 30, 40, "ABCDEFGHIJKLMNOP", 1, kRich);
    EXPECT_EQ(OutsideCount(cell), 0);
    EXPECT_GT(Find(cell, clr_GetColourRef(1, 'f')).count, 0);
}

TEST_F(Text, RectanglesOfNoOrImpossibleSizeDrawNothing)
{
    struct Case {
        i16 row, col, width, height;
    } cases[] = {
        {1, 1, 0, 10},         {1, 1, -50, 10},     {1, 1, 50, -10},     {1, 1, 1, 10},
        {1, 30000, 100, 10},   {30000, 1, 100, 10}, {1, 1, 32767, 32767}, {-30000, 1, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << c.width << "x" << c.height);
        for (i16 frame : {(i16)0, kRich, (i16)TEXT_MULTILINE}) {
            Clear();
            Draw(c.row, c.col, c.width, c.height, "HELLO", 1, frame);
            EXPECT_EQ(OutsideCount(RECT{0, 0, 0, 0}), 0);
        }
    }
}

TEST_F(Text, TransparentItemsWaitForTheParentUnlessTheInputTextIsRepainted)
{
    // Colour code 10 has the transparent background.
    RECT cell = Cell(1, 1, 100, 10);
    ShowWindow(window, SW_SHOWNA);
    ValidateRect(window, nullptr);
    Draw(1, 1, 100, 10, "HELLO", 10, 0);
    EXPECT_EQ(OutsideCount(RECT{0, 0, 0, 0}), 0);
    RECT update = {};
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    ValidateRect(window, nullptr);

    InputRepaintFlag = 1;
    Draw(1, 1, 100, 10, "HELLO", 10, 0);
    InputRepaintFlag = 0;
    Ink ink = Find(cell, clr_GetColourRef(10, 'f'));
    EXPECT_GT(ink.count, 0);
    EXPECT_EQ(OutsideCount(cell), 0);
    EXPECT_GT(Find(cell, kClear).count, 0);  // the background stays as it was
}

TEST_F(Text, PartialTextDrawsOnlyItsPartWhereItStands)
{
    RECT cell = Cell(1, 1, 200, 10);
    Draw(1, 1, 200, 10, "AAAABBBB", 1, 0);
    std::vector<u32> whole = Snapshot();
    Clear();
    partial_text = PartialText{1, 4, 4, 2};
    Draw(1, 1, 200, 10, "AAAABBBB", 1, 0);
    partial_text = PartialText{0, 0, 0, 0};
    int skipped = Extent("AAAA", 4);
    Ink part = Find(cell, clr_GetColourRef(2, 'b'));
    ASSERT_GT(part.count, 0);
    EXPECT_GE(part.left, cell.left + skipped);
    EXPECT_EQ(Find(RECT{cell.left, cell.top, cell.left + skipped, cell.bottom}, CLR_INVALID).count, 0);
    (void)whole;
}

TEST_F(Text, SpacingAdvancesWidenEveryTenthsIntervalAndNeverWriteBeforeTheArray)
{
    ASSERT_NE(g_font.key, nullptr);
    ASSERT_GE(g_font.key_length, FK_SPACING + 2);
    const i16 saved = rd_i16(g_font.key + FK_SPACING);
    const WCHAR* text = L"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const i16 n = 52;
    int base[500] = {};
    GCP_RESULTSW r = {};
    r.lStructSize = sizeof(r);
    r.lpDx = base;
    r.nGlyphs = 500;
    ASSERT_NE(GetCharacterPlacementW(engine_dc, text, n, 0, &r, 0), 0u);

    struct Case {
        i16 spacing;
        std::vector<int> widened;  // indexes that gain a pixel (repeats count twice)
        i16 carry;
    } cases[] = {
        {250, {24, 49}, 74 - 52},
        {1100, {9, 19, 29, 39, 49}, 59 - 52},
        {5, {}, 0},  // filled below: (k x 5) div 10 - 1 for k = 2 .. while below n
    };
    for (int k = 2;; ++k) {
        int index = (k * 5) / 10 - 1;
        if (index >= n) {
            cases[2].carry = (i16)(index - n);
            break;
        }
        cases[2].widened.push_back(index);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        wr_i16(g_font.key + FK_SPACING, c.spacing);
        std::vector<i32> store(502, 0x5A5A5A5A);
        i32* array = &store[1];
        i16 carry = -1;
        ASSERT_EQ(drw_BuildSpacingAdvances(text, n, &array, &carry), 0);
        ASSERT_EQ(array, &store[1]);
        EXPECT_EQ(store[0], 0x5A5A5A5A);  // nothing before the array
        std::vector<int> expected(base, base + n);
        for (int i : c.widened) expected[i] += 1;
        for (int i = 0; i < n; ++i) EXPECT_EQ(array[i], expected[i]) << "index " << i;
        EXPECT_EQ(carry, c.carry);
    }

    // No remainder, or a text over 500 characters: no array.
    for (i16 spacing : {(i16)0, (i16)2000}) {
        wr_i16(g_font.key + FK_SPACING, spacing);
        std::vector<i32> store(500);
        i32* array = store.data();
        drw_BuildSpacingAdvances(text, n, &array, nullptr);
        EXPECT_EQ(array, nullptr);
    }
    wr_i16(g_font.key + FK_SPACING, 250);
    std::vector<WCHAR> long_text(600, L'A');
    std::vector<i32> store(500);
    i32* array = store.data();
    drw_BuildSpacingAdvances(long_text.data(), 600, &array, nullptr);
    EXPECT_EQ(array, nullptr);
    wr_i16(g_font.key + FK_SPACING, saved);
}

TEST_F(Text, MnemonicUnderlineLiesAtTheAscentPlusOne)
{
    const COLORREF ink = clr_GetColourRef(1, 'f');
    TEXTMETRICA tm = {};
    GetTextMetricsA(engine_dc, &tm);
    ASSERT_EQ(drw_UnderlineChar(2, 3, 1, "HELLO", 1), 0);
    int x = g_units.cols(3) + Extent("H", 1);
    int w = Extent("E", 1);
    int y = g_units.rows(2) + tm.tmAscent + 1;
    RECT line = {x, y, x + w, y + 1};
    EXPECT_EQ(Find(line, ink).count, w);
    EXPECT_EQ(OutsideCount(line), 0);

    // An index at or past the text's end underlines nothing, even when the
    // memory after the text holds more characters.
    char buffer[16] = "HELLO";
    std::memset(buffer + 6, 'W', 8);
    for (i16 index : {(i16)5, (i16)6, (i16)9, (i16)32000}) {
        SCOPED_TRACE(index);
        Clear();
        ASSERT_EQ(drw_UnderlineChar(2, 3, index, buffer, 1), 0);
        EXPECT_EQ(OutsideCount(RECT{0, 0, 0, 0}), 0);
    }
}

TEST_F(Text, ItemsWithoutHeightTakeTheComboHeightInPixels)
{
    const std::string settings = std::string(prg_GetPrefix(), 3) + "ALN=1";
    cfg_SetSettingsText((const u8*)settings.data(), (i16)settings.size());
    win_MeasureComboHeight();
    const int combo = win_GetComboHeight();
    cfg_SetSettingsText((const u8*)"", 0);
    if (combo == 0) GTEST_SKIP() << "no combo box height measured";
    const COLORREF back = clr_GetColourRef(1, 'b');
    // Frame 't' takes the combo height less 2 pixels and has no inset.
    Draw(1, 1, 100, 0, "HELLO", 1, FRAME_THIN);
    Ink filled = Find(Cell(1, 1, 100, 400), back);
    win_MeasureComboHeight();  // no setting now: the height is 0 again
    ASSERT_GT(filled.count, 0);
    EXPECT_EQ(filled.top, g_units.rows(1));
    EXPECT_EQ(filled.bottom - filled.top + 1, combo - 2);
}

TEST_F(Text, CaretOfUnalignedAndAlignedFields)
{
    evt_SetCaretState(CARET_CREATED);
    const int row_y = g_units.rows(2) + g_units.rows(1) - 1;  // no current field: under the row
    struct Case {
        const char* name;
        i16 align;
        i16 caret_col;
        const char* text;
        i16 width;
        i16 result;
        int x;  // expected caret x, from column 3
    } cases[] = {
        {"column 0", 0, 0, "HELLO", 100, 0, 0},
        {"column 2", 0, 2, "HELLO", 100, 0, Extent("HE", 2)},
        {"right-aligned", 'r', 2, "HELLO", 100, 0,
         Extent("HE", 2) + g_units.tenth_cols(100) - Extent("HELLO", 5)},
        {"centred", 'c', 0, "HELLO", 100, 0, (g_units.tenth_cols(100) - Extent("HELLO", 5)) / 2},
        {"aligned past the edge clamps", 'r', 15, "HELLOHELLOHELLO", 40, 0, g_units.tenth_cols(40) - 8},
        {"column past the text end", 0, 700, "AB", 100, 0, Extent("AB", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignLetter = c.align;
        // The text sits in a buffer followed by more characters the caret
        // must not measure.
        char buffer[64] = {};
        std::strcpy(buffer, c.text);
        std::memset(buffer + std::strlen(c.text) + 1, 'W', 20);
        EXPECT_EQ(drw_PlaceCaret(2, 3, c.caret_col, buffer, c.width, 'u'), c.result);
        AlignLetter = 0;
        POINT at = {};
        ASSERT_TRUE(GetCaretPos(&at));
        EXPECT_EQ(at.x, g_units.cols(3) + c.x);
        EXPECT_EQ(at.y, row_y);
        EXPECT_EQ(drw_GetCaretPlace()->row, 2);
        EXPECT_EQ(evt_CaretState(), CARET_HIDDEN);
    }

    // An unaligned field whose caret passes its right edge asks the caller to scroll.
    EXPECT_EQ(drw_PlaceCaret(2, 3, 15, "HELLOHELLOHELLO", 40, 'u'), 1);

    // Hiding forgets the position and asks for a new caret.
    EXPECT_EQ(drw_PlaceCaret(2, 3, 0, "", 40, 'n'), 0);
    EXPECT_EQ(evt_CaretState(), CARET_CREATED);
    EXPECT_EQ(drw_GetCaretPlace()->y, -1);

    // A caret destroyed for painting keeps its state and position.
    evt_SetCaretState(CARET_CREATED);
    drw_PlaceCaret(2, 3, 0, "HELLO", 100, 'u');
    evt_SetCaretState(CARET_REBUILD);
    drw_PlaceCaret(3, 5, 0, "HELLO", 100, 'u');
    EXPECT_EQ(evt_CaretState(), CARET_REBUILD);
    POINT at = {};
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at.x, g_units.cols(3));
}

TEST_F(Text, AlignTextOffsetTrimsBlanksAndAddsTheShift)
{
    const WCHAR* text = L"  AB  ";
    const WCHAR* p = text;
    i16 n = 6;
    AlignLetter = 'r';
    i16 off = drw_AlignTextOffset(&p, &n, 100);
    AlignLetter = 0;
    EXPECT_EQ(p, text + 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(off, 100 - Extent("AB", 2));
    EXPECT_EQ(drw_GetTextShift(1), 0);
}

}  // namespace
