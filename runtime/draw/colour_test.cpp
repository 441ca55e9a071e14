// Colours, pens and brushes, checked as the pixels they draw in a 32-bit
// DIB section: the built-in codes, colour table definitions, the editor's
// colours, the full cache, print mode and the WM_CTLCOLOR* answers of field
// controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/context.h"

namespace {

// Draws with the brushes and pens the engine answers for a colour code and reads the resulting
// pixels back, so a wrong handle shows as a wrong colour. Table colours go in as byte records
// through PutColour; Fill and Line then fetch the brush or pen, draw on a cleared surface and
// sample one pixel. The engine keeps its state in globals (current DC, print mode, hooks, colour
// cache), so Pixels resets them before and after a test. FieldControls instead calls
// clr_OnCtlColor on real child windows and checks the answered brush and the colours left in the
// DC.
typedef std::vector<u8> Bytes;

// Members stand in the order of descriptor bytes 1 to 6, and the tests fill them by position:
// {'t', 0, 12, 0, 0, 0} is palette entry 12, {'r', 0, 0, 10, 20, 30} an RGB value.
struct Desc {
    u8 kind = 0, system = 0, palette = 0, r = 0, g = 0, b = 0;
};

Desc Rgb(u8 r, u8 g, u8 b) { return {'r', 0, 0, r, g, b}; }

// Fills bytes 1 to 6 of an 8-byte descriptor. Byte 0 holds the cache handle and is left alone, so
// a zeroed buffer stays marked as not yet resolved.
void PutDesc(u8* at, const Desc& d)
{
    at[1] = d.kind;
    at[2] = d.system;
    at[3] = d.palette;
    at[4] = d.r;
    at[5] = d.g;
    at[6] = d.b;
}

// A caller's colour record: {8, 2, 24, 0}, id, foreground, background,
// gradient end.
Bytes ColourRec(i16 id, const Desc& fg, const Desc& bg, const Desc& end = {})
{
    // 12 header bytes and three descriptors of 8 bytes, at 12, 20 and 28. The zero fill also
    // supplies the last header value at offset 8 and the empty cache handles.
    Bytes b(36, 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], 2);
    wr_i16(&b[6], 24);
    wr_i16(&b[10], id);
    PutDesc(&b[12], fg);
    PutDesc(&b[20], bg);
    PutDesc(&b[28], end);
    return b;
}

// An ASSERT needs a function returning void, and a failed one leaves only this helper: the calling
// test runs on with the colour undefined.
void PutColour(i16 id, const Desc& fg, const Desc& bg, const Desc& end = {})
{
    Bytes rec = ColourRec(id, fg, bg, end);
    ASSERT_EQ(fnt_PutColourDef(rec.data()), 0);
    // The record is passed writable, so the id is read back to show that the call kept it.
    ASSERT_EQ(rd_i16(&rec[10]), id);
}

// A 16 x 16 32-bit DIB section selected into a memory DC that is the
// engine's current DC; the colour cache, the colour table and the hooks are
// reset around each test.
class Pixels : public testing::Test {
protected:
    static constexpr int kSize = 16;
    // Must be declared before dc and bits, which are references to its members; through them the
    // handles that Create fills in during SetUp become visible.
    dtk::Dib surface;
    HDC& dc = surface.dc;
    u32*& bits = surface.bits;
    std::string dir;
    char old_dir[MAX_PATH] = {};

    void SetUp() override
    {
        // A folder of its own, so that no fonts file is found.
        GetCurrentDirectoryA(MAX_PATH, old_dir);
        dir = tk_TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        SetCurrentDirectoryA(dir.c_str());
        prg_SetPrefix("WTN");
        // Starts from an empty cache, so tests can count on entry numbers: the first colour
        // resolved gets entry 1.
        Reset();

        ASSERT_TRUE(surface.Create(kSize, kSize));
        // Set only once the surface exists; when Create fails, the ASSERT leaves SetUp before this
        // line.
        engine_dc = dc;
    }

    void TearDown() override
    {
        // Runs while the DC still exists, since the engine may have a pen of its own selected in
        // it. engine_dc is cleared before the surface goes, so that it does not name a deleted DC.
        Reset();
        engine_dc = nullptr;
        surface.Destroy();
        // Windows does not remove a folder that is the process's current directory, so the old one
        // is restored before tk_RemoveDir.
        SetCurrentDirectoryA(old_dir);
        tk_RemoveDir(dir);
    }

    static void Reset()
    {
        print_mode = 0;
        clr_SetColourOverride(nullptr);
        hook_Install(hook_Inert());
        clr_FreeAllColours();
        // Closes one after another until pf_Close answers -1, so nothing a test left open reaches
        // the next one.
        while (pf_Close() != -1) {
        }
    }

    COLORREF Pixel(int x, int y)
    {
        // GDI batches drawing calls; without the flush the bits read directly from memory could be
        // older than the last FillRect or LineTo.
        GdiFlush();
        u32 v = bits[y * kSize + x];
        // A DIB pixel holds red in the high byte and blue in the low one, a COLORREF the reverse.
        // 0x00C86432 thus becomes RGB(200, 100, 50).
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

    void Clear(COLORREF c)
    {
        // A brush made here and not fetched from the engine, so clearing the surface takes no
        // entry of the colour cache.
        HBRUSH b = CreateSolidBrush(c);
        RECT r = {0, 0, kSize, kSize};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }

    // The colour a FillRect with the code's brush leaves (on a cleared
    // surface of an unlikely colour).
    COLORREF Fill(ColourCode code, u8 side)
    {
        Clear(RGB(1, 2, 3));
        RECT r = {0, 0, kSize, kSize};
        // The brush belongs to the engine and is used again by later calls, so it is not deleted
        // here.
        FillRect(dc, &r, clr_GetBrush(code, side));
        return Pixel(3, 3);
    }

    // The colour of a line drawn with the code's pen.
    COLORREF Line(ColourCode code, u8 side)
    {
        Clear(RGB(1, 2, 3));
        // The previous pen is put back after drawing: GDI does not delete a pen that is still
        // selected in a DC, and the engine must be able to free its own.
        HGDIOBJ old = SelectObject(dc, clr_GetPen(code, side));
        MoveToEx(dc, 0, 8, nullptr);
        // LineTo leaves out its end point, so ending at kSize draws x = 0 to 15, the full row.
        LineTo(dc, kSize, 8);
        SelectObject(dc, old);
        return Pixel(4, 8);
    }
};

// --- Editor hooks ------------------------------------------------------

u8 g_customSlot[2][8];
i16 InEditorYes() { return 1; }
// Any side other than 'f' answers the second slot, the background.
const u8* CustomSlot(char side) { return g_customSlot[side == 'f' ? 0 : 1]; }

// Starts from the inert hooks and replaces only what the test needs. Without custom, the process
// counts as the editor but EditorColourSlot stays inert.
void InstallEditor(bool custom)
{
    EngineHooks h = *hook_Inert();
    h.InEditor = InEditorYes;
    if (custom) h.EditorColourSlot = CustomSlot;
    hook_Install(&h);
}

// --- Built-in codes ----------------------------------------------------

TEST_F(Pixels, BuiltInCodesDrawTheirSystemAndPaletteColours)
{
    struct Case {
        ColourCode code;
        u8 side;
        // System colours are asked for at run time, so the expectations hold under any Windows
        // colour scheme.
        COLORREF expected;
    } cases[] = {
        {1, 'f', GetSysColor(COLOR_WINDOWTEXT)},    {1, 'b', GetSysColor(COLOR_WINDOW)},
        {0, 'f', GetSysColor(COLOR_WINDOWTEXT)},    {0, 'b', GetSysColor(COLOR_WINDOW)},
        {2, 'f', GetSysColor(COLOR_HIGHLIGHTTEXT)}, {2, 'b', GetSysColor(COLOR_HIGHLIGHT)},
        {3, 'f', GetSysColor(COLOR_MENUTEXT)},      {3, 'b', GetSysColor(COLOR_MENU)},
        {4, 'f', RGB(0, 0, 0)},                     {5, 'f', RGB(255, 255, 255)},
        {5, 'b', RGB(128, 128, 128)},               {7, 'f', GetSysColor(COLOR_INFOTEXT)},
        {7, 'b', GetSysColor(COLOR_INFOBK)},        {8, 'f', GetSysColor(COLOR_BTNTEXT)},
        {8, 'b', GetSysColor(COLOR_BTNFACE)},       {9, 'f', GetSysColor(COLOR_BTNHIGHLIGHT)},
        {9, 'b', GetSysColor(COLOR_BTNSHADOW)},     {10, 'f', GetSysColor(COLOR_GRAYTEXT)},
        {6, 'b', GetSysColor(COLOR_WINDOW)},  // no editor: no custom colour, drawn as code 1
    };
    // Brush, pen and COLORREF are separate ways to the same colour and have to agree. Backgrounds
    // 4 and 10 are not in the table because they are no solid colours; they have tests of their
    // own.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << (int)c.code << " side " << c.side);
        EXPECT_EQ(Fill(c.code, c.side), c.expected);
        EXPECT_EQ(Line(c.code, c.side), c.expected);
        EXPECT_EQ(clr_GetColourRef(c.code, c.side), c.expected);
    }
}

TEST_F(Pixels, TransparentBackgroundIsTheNullBrushAndPaintsNothing)
{
    EXPECT_EQ(clr_GetBrush(10, 'b'), (HBRUSH)GetStockObject(NULL_BRUSH));
    EXPECT_EQ(clr_GetBrush(10, 'b'), clr_GetNullBrush());
    // The clearing colour is still there: the fill touched no pixel.
    EXPECT_EQ(Fill(10, 'b'), RGB(1, 2, 3));
    // A COLORREF cannot say "transparent", so the window colour is answered instead.
    EXPECT_EQ(clr_GetColourRef(10, 'b'), GetSysColor(COLOR_WINDOW));
}

TEST_F(Pixels, GridPatternPutsOneTextColourDotInEachEightByEight)
{
    Clear(RGB(1, 2, 3));
    // The pattern takes its two colours from the DC, so both are set to values that can be told
    // apart in the pixels.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    RECT r = {0, 0, kSize, kSize};
    FillRect(dc, &r, clr_GetBrush(4, 'b'));
    int red = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            COLORREF p = Pixel(x, y);
            if (p == RGB(255, 0, 0)) ++red;
            else EXPECT_EQ(p, RGB(255, 255, 255)) << x << "," << y;
        }
    // A 16 x 16 surface holds two 8 x 8 cells each way, so 2 * 2 = 4 dots, each in the last row
    // and column of its cell.
    EXPECT_EQ(red, 4);
    EXPECT_EQ(Pixel(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(clr_GetColourKind(4, 'b'), 'x');
}

TEST_F(Pixels, InfoBrushIsLightYellow)
{
    Clear(RGB(1, 2, 3));
    RECT r = {0, 0, kSize, kSize};
    FillRect(dc, &r, clr_GetInfoBrush());
    // A fixed colour, unlike the background of code 7, which follows COLOR_INFOBK.
    EXPECT_EQ(Pixel(5, 5), RGB(255, 255, 225));
    // Repeated calls answer the same handle, so callers share one brush and none of them owns it.
    EXPECT_EQ(clr_GetInfoBrush(), clr_GetInfoBrush());
}

TEST_F(Pixels, RgbPairOfBuiltInCodes)
{
    ColourDescriptor pair[2] = {};
    // A marker value, to show that clr_GetRgbPair fills in kind and RGB without clearing the rest
    // of the descriptor.
    pair[0].system_index = 7;
    ASSERT_EQ(clr_GetRgbPair(5, pair), 0);
    EXPECT_EQ(pair[0].kind, 'r');
    EXPECT_EQ(RGB(pair[0].red, pair[0].green, pair[0].blue), RGB(255, 255, 255));
    EXPECT_EQ(pair[0].system_index, 7);  // left as it was
    EXPECT_EQ(RGB(pair[1].red, pair[1].green, pair[1].blue), RGB(128, 128, 128));
    // With the inert hooks there is no custom colour, so code 6 has no pair to give and the answer
    // is 1 instead of 0.
    EXPECT_EQ(clr_GetRgbPair(6, pair), 1);
}

// --- Colour table ------------------------------------------------------

TEST_F(Pixels, TableColoursDrawTheirDefinitionAndUndefinedCodesDrawAsCodeOne)
{
    PutColour(11, Rgb(10, 20, 30), Rgb(200, 100, 50));
    PutColour(12, {0, 0, 0, 0, 0, 0}, {'t', 0, 12, 0, 0, 0});  // system default on palette red
    EXPECT_EQ(Fill(11, 'b'), RGB(200, 100, 50));
    EXPECT_EQ(Line(11, 'f'), RGB(10, 20, 30));
    EXPECT_EQ(Fill(12, 'b'), RGB(255, 0, 0));
    EXPECT_EQ(Fill(12, 'f'), GetSysColor(COLOR_WINDOW));  // index 0 without 3D look
    EXPECT_EQ(Fill(99, 'b'), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(Line(99, 'f'), GetSysColor(COLOR_WINDOWTEXT));
    // The fallback to code 1 also holds for the kind, so a caller that branches on it treats an
    // undefined code like code 1.
    EXPECT_EQ(clr_GetColourKind(99, 'b'), clr_GetColourKind(1, 'b'));
    EXPECT_EQ(clr_GetColourKind(12, 'b'), 't');
}

TEST_F(Pixels, EqualColourBytesShareOneCacheEntry)
{
    // The foregrounds are equal and the backgrounds differ in the blue byte only (92 and 93), the
    // smallest difference that must still give two entries.
    PutColour(20, Rgb(1, 1, 1), Rgb(90, 91, 92));
    PutColour(21, Rgb(1, 1, 1), Rgb(90, 91, 93));
    EXPECT_EQ(clr_ResolveColour(20, 'f'), clr_ResolveColour(21, 'f'));
    EXPECT_EQ(clr_GetBrush(20, 'f'), clr_GetBrush(21, 'f'));
    EXPECT_NE(clr_ResolveColour(20, 'b'), clr_ResolveColour(21, 'b'));

    // The same colour as a hand-made descriptor finds that entry too.
    u8 d[8] = {0, 'r', 0, 0, 1, 1, 1, 0};
    EXPECT_EQ(clr_CacheColour(d, 'f'), 0);
    // clr_CacheColour answers 0 for success and writes the entry number into byte 0 of the
    // descriptor.
    EXPECT_EQ(d[0], clr_ResolveColour(20, 'f'));
}

TEST_F(Pixels, FiftyFirstColourDrawsWithEntryOne)
{
    // Ids 11 to 61 with red 100 to 150. Both sides of an id are equal, so brush and pen use one
    // entry and the count is exactly one per id.
    for (int k = 0; k < 51; ++k) PutColour((i16)(11 + k), Rgb((u8)(100 + k), 7, 9), Rgb((u8)(100 + k), 7, 9));
    // The first colour resolved takes entry 1; fifty fill the cache.
    for (int k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Fill((ColourCode)(11 + k), 'b'), RGB(100 + k, 7, 9));
        EXPECT_EQ(clr_ResolveColour((ColourCode)(11 + k), 'b'), k + 1);
    }
    // Id 61 is the fifty-first colour and finds no free entry, so it gets entry 1, which id 11
    // took first with red 100.
    EXPECT_EQ(clr_ResolveColour(61, 'b'), 1);
    EXPECT_EQ(Fill(61, 'b'), RGB(100, 7, 9));
    EXPECT_EQ(Line(61, 'f'), RGB(100, 7, 9));
    EXPECT_EQ(Fill(61, 'b'), RGB(100, 7, 9));  // still no entry of its own
    EXPECT_EQ(Fill(1, 'b'), RGB(100, 7, 9));   // nor has code 1 now

    clr_FreeAllColours();
    PutColour(61, Rgb(150, 7, 9), Rgb(150, 7, 9));
    // With the cache emptied, id 61 gets an entry of its own and draws its true red of 150.
    EXPECT_EQ(Fill(61, 'b'), RGB(150, 7, 9));
}

TEST_F(Pixels, OverrideAnswersForEveryCodeUntilCleared)
{
    ColourDescriptor red = {};
    red.kind = 'r';
    red.red = 255;
    clr_SetColourOverride(&red);
    // Setting the override also resolves it: the caller's descriptor comes back with a cache
    // handle.
    EXPECT_NE(red.cache_handle, 0);
    EXPECT_EQ(Fill(1, 'b'), RGB(255, 0, 0));
    // A different code and the other side, to show that the override does not depend on either.
    EXPECT_EQ(Line(2, 'f'), RGB(255, 0, 0));
    clr_SetColourOverride(nullptr);
    EXPECT_EQ(Fill(1, 'b'), GetSysColor(COLOR_WINDOW));
}

// --- Editor colours ----------------------------------------------------

TEST_F(Pixels, EditorCodesOnlyInsideTheEditorAndNoneBeyond253)
{
    // Outside the editor 251 is a table id (the table never defines one
    // above 250): not the editor's grey but code 1.
    EXPECT_EQ(clr_GetDescriptor(251, 'b'), nullptr);
    EXPECT_EQ(Fill(251, 'b'), GetSysColor(COLOR_WINDOW));

    InstallEditor(false);
    EXPECT_EQ(Fill(251, 'b'), RGB(192, 192, 192));
    EXPECT_EQ(Line(251, 'f'), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(Fill(252, 'b'), RGB(240, 240, 255));
    EXPECT_EQ(Fill(253, 'b'), RGB(183, 211, 252));
    EXPECT_EQ(clr_GetColourKind(253, 'b'), 'g');
    const u8* d = clr_GetDescriptor(253, 'b');
    ASSERT_NE(d, nullptr);
    // A gradient's end colour is a second descriptor right behind the first, 8 bytes on, just as
    // ColourRec puts it at 28 after the background at 20.
    EXPECT_EQ(d[8 + 1], 'h');
    EXPECT_EQ(RGB(d[8 + 4], d[8 + 5], d[8 + 6]), RGB(240, 240, 255));
    // Being in the editor does not make these two codes valid: they have no descriptor and are
    // drawn as code 1.
    for (ColourCode code : {(ColourCode)254, (ColourCode)255}) {
        EXPECT_EQ(clr_GetDescriptor(code, 'b'), nullptr);
        EXPECT_EQ(Fill(code, 'b'), GetSysColor(COLOR_WINDOW));
    }
}

TEST_F(Pixels, FreeAllClearsEditorAndBuiltInHandles)
{
    InstallEditor(false);
    EXPECT_EQ(Fill(251, 'b'), RGB(192, 192, 192));
    // The pointer is kept across clr_FreeAllColours, which has to clear the handle byte in this
    // same descriptor; a handle left over would name an entry that no longer exists.
    u8* d = clr_GetDescriptor(251, 'b');
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d[0], 0);
    clr_FreeAllColours();
    EXPECT_EQ(d[0], 0);
    // Resolved afresh into the emptied cache: its own colour, not a freed entry's.
    EXPECT_EQ(Fill(2, 'b'), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(Fill(251, 'b'), RGB(192, 192, 192));
}

TEST_F(Pixels, CustomColourComesFromTheEditorAndIsFreedAlone)
{
    // The slots are global and outlive a test, so they are emptied before use.
    memset(g_customSlot, 0, sizeof g_customSlot);
    // Same byte layout as PutDesc writes: kind at 1, system index at 2, red at 4.
    g_customSlot[0][1] = 'r';
    g_customSlot[0][4] = 11;
    g_customSlot[1][1] = 0;  // the window colour: the same bytes as code 1's background
    g_customSlot[1][2] = 2;
    InstallEditor(true);
    EXPECT_EQ(Line(6, 'f'), RGB(11, 0, 0));
    EXPECT_EQ(Fill(6, 'b'), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(Fill(1, 'b'), GetSysColor(COLOR_WINDOW));  // shares the entry code 6 made
    EXPECT_EQ(Fill(2, 'b'), GetSysColor(COLOR_HIGHLIGHT));

    g_customSlot[0][4] = 22;
    // Makes code 6 look its colour up again, so that the changed slot (red 22 instead of 11)
    // shows.
    clr_FreeCustomColours();
    EXPECT_EQ(Line(6, 'f'), RGB(22, 0, 0));
    // Code 1 had the freed entry's handle: looked up again, not drawn with a
    // deleted brush.
    EXPECT_EQ(Fill(1, 'b'), GetSysColor(COLOR_WINDOW));
    // Code 2 has an entry of its own, which freeing the custom colours must leave usable.
    EXPECT_EQ(Fill(2, 'b'), GetSysColor(COLOR_HIGHLIGHT));
}

// --- Print mode --------------------------------------------------------

TEST_F(Pixels, PrintModeDrawsDefaultCodesBlackOnWhite)
{
    print_mode = 1;
    EXPECT_EQ(Line(0, 'f'), RGB(0, 0, 0));
    EXPECT_EQ(Line(1, 'f'), RGB(0, 0, 0));
    EXPECT_EQ(Fill(0, 'b'), RGB(255, 255, 255));
    EXPECT_EQ(Fill(1, 'b'), RGB(255, 255, 255));
    // Only the default codes turn black on white; code 2 keeps its system colours in print mode.
    EXPECT_EQ(Fill(2, 'b'), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(Line(2, 'f'), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(Fill(99, 'b'), RGB(255, 255, 255));  // undefined: code 1, also in print
    print_mode = 0;
    EXPECT_EQ(Fill(1, 'b'), GetSysColor(COLOR_WINDOW));
}

TEST_F(Pixels, PrintPenHasThePenUnitWidthAndIsReplacedPerColour)
{
    print_mode = 1;
    HPEN first = clr_GetPen(2, 'f');
    LOGPEN lp = {};
    ASSERT_EQ(GetObjectA(first, sizeof lp, &lp), (int)sizeof lp);
    // In print mode the pen unit is the DC's horizontal dpi divided by 96, at least 1: a 96-dpi DC
    // gives 1, a 192-dpi DC gives 2.
    EXPECT_EQ(lp.lopnWidth.x, dc_GetPenUnit());
    EXPECT_EQ(lp.lopnColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(clr_GetPen(2, 'f'), first);  // the same colour keeps its pen

    // Screen pens are kept apart from the print pen: asking for one answers another handle and
    // leaves the print pen alive.
    print_mode = 0;
    HPEN screen = clr_GetPen(2, 'f');
    EXPECT_NE(screen, first);
    print_mode = 1;

    // There is one print pen at a time, so a different colour replaces it. The new pen is selected
    // first, because GDI would not delete the old one while the DC still held it.
    HPEN second = clr_GetPen(5, 'b');
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), second);  // selected when it replaced the first
    EXPECT_EQ(GetObjectType(first), 0u);               // deleted
    EXPECT_EQ(Line(5, 'b'), RGB(128, 128, 128));

    clr_ReleasePrintPen(nullptr);
    // The stock pen takes the place of the released one, so that the pen can be deleted and the DC
    // keeps a valid object.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetObjectType(second), 0u);
    clr_ReleasePrintPen(nullptr);  // none left: nothing happens
}

// --- Field controls ----------------------------------------------------

class FieldControls : public ftk::FieldPanel {
protected:
    HWND parent = nullptr;
    std::vector<HWND> controls;
    HDC dc = nullptr;

    void SetUp() override
    {
        // The base class goes first: LoadEmpty and the window list below rely on what it sets up.
        ftk::FieldPanel::SetUp();
        clr_FreeAllColours();
        LoadEmpty("COLOURS");
        ASSERT_NE(wl_CurState(), nullptr);
        parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        // Enters the real window in the current window-list entry; clr_OnCtlColor finds the entry
        // through the control's parent. The field holds 32 bits, which is enough since Windows
        // handles have no more significant bits.
        wr_i32(wl_CurState() + WS_HWND, (i32)(uintptr_t)parent);
        // Needs no bitmap: the tests only read back the colours and background mode set in it.
        dc = CreateCompatibleDC(nullptr);
    }

    void TearDown() override
    {
        // Children before their parent: destroying the parent would destroy them too and leave
        // stale handles in the list.
        for (HWND c : controls) DestroyWindow(c);
        DestroyWindow(parent);
        DeleteDC(dc);
        print_mode = 0;
        ftk::FieldPanel::TearDown();
    }

    // Puts a field and makes its control (an edit, list box or button).
    HWND Field(i16 id, char kind, u8 colour, char state = ' ')
    {
        ftk::Def d;
        d.id = id;
        // Row and id are the same, so fields with different ids do not share a row.
        d.row = id;
        d.kind = kind;
        d.colour = colour;
        d.state = state;
        EXPECT_EQ(ftk::Put(d), 0);
        const char* cls = kind == 'l' ? "LISTBOX" : kind == 'e' ? "EDIT" : "BUTTON";
        // The control id is 6000 plus the field id, from which clr_OnCtlColor gets back to the
        // field: control 6007 is field 7.
        HWND c = CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, 80, 60, parent, (HMENU)(uintptr_t)(6000 + id), nullptr,
                                 nullptr);
        EXPECT_NE(c, nullptr);
        controls.push_back(c);
        return c;
    }
};

TEST_F(FieldControls, AnswersTheFieldsColours)
{
    struct Case {
        const char* what;
        char kind;
        u8 colour;
        char state;
        i16 flags;
        i16 answer_code;  // -1: not handled (0); -2: the NULL_BRUSH
    } cases[] = {
        {"edit with its own colour", 'e', 2, ' ', 0, 2},
        {"edit without colour", 'e', 0, ' ', 0, -1},
        {"edit without colour, edit-key flag 8", 'e', 0, ' ', 8, 1},
        {"greyed edit without colour, flag 8", 'e', 0, 'g', 8, -1},
        {"push button without colour: the panel's default", 'p', 0, ' ', 0, 1},
        {"transparent edit", 'e', 10, ' ', 0, -1},
        {"transparent list", 'l', 10, ' ', 0, -1},
        {"transparent check box", 'c', 10, ' ', 0, -2},
        {"check box in hint colours", 'c', 7, ' ', 0, 7},
    };
    // Each case puts a new field with the next id, so no case sees the colour or state of an
    // earlier one.
    i16 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND control = Field(id, c.kind, c.colour, c.state);
        // Known starting values, so that a mode or colour later found in the DC must have been set
        // by the call.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(1, 2, 3));
        SetTextColor(dc, RGB(4, 5, 6));
        LRESULT got = clr_OnCtlColor(dc, control, c.flags);
        if (c.answer_code == -1) {
            EXPECT_EQ(got, 0);
        } else if (c.answer_code == -2) {
            EXPECT_EQ((HBRUSH)got, clr_GetNullBrush());
            EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
            // The background colour is white here and not the window colour that clr_GetColourRef
            // gives for code 10.
            EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
            EXPECT_EQ(GetTextColor(dc), clr_GetColourRef((ColourCode)c.colour, 'f'));
        } else {
            ColourCode code = (ColourCode)c.answer_code;
            EXPECT_EQ((HBRUSH)got, clr_GetBrush(code, 'b'));
            EXPECT_EQ(GetBkColor(dc), clr_GetColourRef(code, 'b'));
            EXPECT_EQ(GetTextColor(dc), clr_GetColourRef(code, 'f'));
        }
        ++id;
    }
}

TEST_F(FieldControls, WriteProtectionQuestionAndControlsThatAreNotFields)
{
    HWND locked = Field(1, 'e', 2, 'y');
    HWND open = Field(2, 'e', 2, ' ');
    // A null DC turns the call into a question: 1 when the field is write-protected (state 'y'),
    // otherwise 0. No brush is answered.
    EXPECT_EQ(clr_OnCtlColor(nullptr, locked, 0), 1);
    EXPECT_EQ(clr_OnCtlColor(nullptr, open, 0), 0);

    // Control id 6000 would be field 0, which does not exist. Flag 8 is passed because it gives
    // even an uncoloured edit field an answer, so the 0 can only come from the missing field.
    HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, parent, (HMENU)6000, nullptr, nullptr);
    controls.push_back(other);
    EXPECT_EQ(clr_OnCtlColor(dc, other, 8), 0);
    HWND missing = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, parent, (HMENU)6099, nullptr, nullptr);
    controls.push_back(missing);
    EXPECT_EQ(clr_OnCtlColor(dc, missing, 8), 0);  // no field 99
}

TEST_F(FieldControls, LeavesTheCurrentFieldAsItWas)
{
    HWND one = Field(1, 'e', 2);
    Field(2, 'e', 3);

    fld_ClearCurrent();
    EXPECT_NE(clr_OnCtlColor(dc, one, 0), 0);
    EXPECT_FALSE(fld_HasCurrent());  // none was current: none is

    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_NE(clr_OnCtlColor(dc, one, 0), 0);
    ASSERT_TRUE(fld_HasCurrent());
    EXPECT_EQ(fld_CurId(), 2);
    // Each context entered during the calls was left again; a depth above 0 would mean that one
    // was never restored.
    EXPECT_EQ(wp_ContextDepth(), 0);
}

TEST_F(FieldControls, ControlOfAnotherWindowIsAnsweredInItsOwnContext)
{
    HWND one = Field(1, 'e', 2);
    i16 first_window = wl_CurId();
    ASSERT_EQ(ptk::OpenWindow("OTHER"), 0);
    ASSERT_NE(wl_FindByName(ptk::N8("OTHER").c_str()), 0);
    // Read after OTHER was found, so it is the id of the window that is current when the question
    // for the first window's control arrives.
    i16 other_window = wl_CurId();
    ASSERT_NE(other_window, first_window);
    // Panel and field selection are emptied so that the checks below can tell whether the call
    // left one behind.
    pnl_ClearSelection();
    fld_ClearCurrent();

    LRESULT got = clr_OnCtlColor(dc, one, 0);
    EXPECT_EQ((HBRUSH)got, clr_GetBrush(2, 'b'));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(wl_CurId(), other_window);
    EXPECT_EQ(pnl_Current(), nullptr);
    EXPECT_FALSE(fld_HasCurrent());
    EXPECT_EQ(wp_ContextDepth(), 0);

    // A parent that no window-list entry has is not answered.
    HWND stray = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Control id 6001 would match field 1 of the first window; the id alone must not be enough
    // when the parent is unknown.
    HWND child = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, stray, (HMENU)6001, nullptr, nullptr);
    EXPECT_EQ(clr_OnCtlColor(dc, child, 0), 0);
    EXPECT_EQ(wl_CurId(), other_window);
    EXPECT_EQ(wp_ContextDepth(), 0);
    // Takes its child with it, which is why the child is not added to controls.
    DestroyWindow(stray);
}

TEST_F(FieldControls, WriteProtectedListReturnsToItsFirstItem)
{
    HWND list = Field(1, 'l', 2, 'y');
    // Twenty items do not fit in a list 60 pixels high, so the top index can move at all; the
    // ASSERT below makes sure that it did.
    for (int k = 0; k < 20; ++k) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "item");
    SendMessageA(list, LB_SETTOPINDEX, 5, 0);
    ASSERT_NE(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_NE(clr_OnCtlColor(dc, list, 0), 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Checked only after the message queue has been emptied, as the list need not be back at the
    // top when clr_OnCtlColor returns.
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(FieldControls, EditingControlTakesTheActiveColour)
{
    HWND edit = Field(1, 'e', 2);
    ASSERT_EQ(fld_SelectById(1), 0);
    // The active colour 5 differs from the field's defined colour 2, so the answered brush shows
    // which of the two was used.
    fld_SetChr(FC_CURRENT_COLOUR, 5);
    wr_i32(fld_CurOwn() + FN_CONTROL_HANDLE, (i32)(uintptr_t)edit);
    // While the mark is set, the control stored in the field gets the active colour; taking it
    // away brings back the defined one without any change to the field.
    clr_MarkEditingControl(1);
    EXPECT_EQ((HBRUSH)clr_OnCtlColor(dc, edit, 0), clr_GetBrush(5, 'b'));
    clr_MarkEditingControl(0);
    EXPECT_EQ((HBRUSH)clr_OnCtlColor(dc, edit, 0), clr_GetBrush(2, 'b'));
}

}  // namespace
