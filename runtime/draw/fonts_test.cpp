// Fonts and cell metrics on real GDI: the fixed-pitch face of the platform,
// the device cell of each font code, cells of nothing, the stock, small and
// table fonts fitted into their cells, the stock-id slots, freeing, the
// letter spacing and the design-resolution scaling (decided once per
// process, so each case runs in a child).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/panelwin.h"

using namespace ptk;

// The length is handed over as an i16, so a settings text has to stay below 32768 bytes.
static void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

// The client size of 400 x 300 plays no part in the expected numbers, which come from the cell
// fields of the window-list entry.
static HWND NewPlainWindow() { return dtk::NewPlainWindow("fonts", 400, 300); }

// A font definition record in the stored-file shape: i16 record length
// counting itself, the length block, a 16-byte key, a 6-byte style, the face.
static std::vector<u8> FontDef(i16 id, i16 width, i16 height, u8 pitch, u8 weight, const std::string& face,
                               u8 charset = 0)
{
    // The face length is rounded up to an even number: "Arial" has 5 letters and takes 6 bytes,
    // "Tahoma" has 6 and keeps 6. The zero fill of the vector supplies the padding byte.
    i16 name_length = (i16)((face.size() + 1) & ~1u);
    std::vector<u8> r(2 + 8 + 16 + 6 + name_length, 0);
    // The record length counts its own two bytes: for "Arial" it is 2 + 8 + 16 + 6 + 6 = 38.
    wr_i16(&r[0], (i16)r.size());
    // The length block is four i16 values: its own size, then the sizes of key, style and face.
    // With the i16 in front of it, the key starts at byte 10, the style at 26 and the face at 32,
    // which are the bases used below.
    wr_i16(&r[2], 8);
    wr_i16(&r[4], 16);
    wr_i16(&r[6], 6);
    wr_i16(&r[8], name_length);
    wr_i16(&r[10 + FK_ID], id);
    wr_i16(&r[10 + FK_WIDTH], width);
    wr_i16(&r[10 + FK_HEIGHT], height);
    r[26 + FS_PITCH] = pitch;
    r[26 + FS_WEIGHT] = weight;
    r[26 + FS_CHARSET] = charset;
    memcpy(&r[32], face.data(), face.size());
    return r;
}

// The key block holds the handle as a 32-bit number. Windows keeps GDI handles within 32 bits, so
// widening it through uintptr_t gives back a usable HFONT in a 64-bit build too.
static HFONT KeyHandle() { return (HFONT)(uintptr_t)rd_u32(g_font.key + FK_HANDLE); }

// The metrics of a font on a screen DC.
static TEXTMETRICA MetricsOf(HFONT font, i32* digits_width = nullptr)
{
    HDC dc = GetDC(nullptr);
    // The previous font is remembered and selected back before the DC is released, because callers
    // delete the measured font afterwards and GDI wants a font out of every DC by then.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    // The digit width is the extent of all ten digits divided by ten and truncated, so an extent
    // of 65 pixels counts as 6.
    if (digits_width != nullptr) {
        SIZE s = {};
        GetTextExtentPoint32A(dc, "0123456789", 10, &s);
        *digits_width = s.cx / 10;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm;
}

// Returns the values the font was requested with, not those of the face the platform matched to
// it. Tests use it to see what was passed to the creation call, and MetricsOf to see the result.
static LOGFONTA LogFontOf(HFONT font)
{
    LOGFONTA lf = {};
    GetObjectA(font, sizeof lf, &lf);
    return lf;
}

// The shared bold copy of ANSI_VAR_FONT, made as the platform makes it.
static HFONT BoldCopyOfAnsiVar()
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    char face[101] = {};
    // The buffer is one byte longer than the count passed and starts as zeros, so the face name
    // stays terminated.
    GetTextFaceA(dc, 100, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // A positive height asks for a cell height, which is what tmHeight measures; a negative one
    // would ask for a character height. The caller owns the returned font and has to delete it.
    return CreateFontA(tm.tmHeight, tm.tmAveCharWidth, 0, 0, 700, tm.tmItalic, tm.tmUnderlined, tm.tmStruckOut,
                       tm.tmCharSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// A window-list entry whose Windows window is a plain window of the test,
// so that win_GetDC finds it.
class Fonts : public ::testing::Test {
protected:
    // Stays null when SetUp fails before the window exists, and TearDown tests for that.
    HWND window = nullptr;

    void SetUp() override
    {
        // Run, settings and fonts are process-wide, so each case first ends the run, clears the
        // settings and frees the fonts left by the case before.
        EndRun();
        Settings("");
        gf_FreeAllFonts();
        window = NewPlainWindow();
        ASSERT_NE(window, nullptr);
        // The entry has to be open before anything is written through wl_CurState, which gives the
        // state block of the current window.
        ASSERT_EQ(OpenWindow("FONTWIN", 10, 5), 0);
        wr_i32(wl_CurState() + WS_HWND, (i32)(uintptr_t)window);
    }

    void TearDown() override
    {
        // The Windows window is destroyed last, so the list entry does not hold a dead handle
        // while the fonts are freed and the run is ended.
        gf_FreeAllFonts();
        EndRun();
        if (window != nullptr) DestroyWindow(window);
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    // Sets the current window's nominal cell, font code and shift bytes, and
    // visible size, with no device cell yet.
    static void SetCells(i16 cell_w, i16 cell_h, u8 code, u8 width_shift, u8 height_shift, i16 cols = 10,
                         i16 rows = 5)
    {
        u8* s = wl_CurState();
        u8* o = wl_CurOptions();
        wr_i16(s + WS_CELL_WIDTH, cell_w);
        wr_i16(s + WS_CELL_HEIGHT, cell_h);
        // The device cell is kept in eighths of a pixel across and sixteenths down, so 8 x 16
        // pixels are stored as 64 and 256. Zero in both means that no device cell has been set
        // yet.
        wr_u16(s + WS_DEVICE_WIDTH8, 0);
        wr_u16(s + WS_DEVICE_HEIGHT16, 0);
        wr_i16(s + WS_VISIBLE_COLS, cols);
        wr_i16(s + WS_VISIBLE_ROWS, rows);
        o[WO_CELL_UNITS] = code;
        o[WO_WIDTH_SHIFT] = width_shift;
        o[WO_HEIGHT_SHIFT] = height_shift;
    }
};

TEST_F(Fonts, CourierNewIsFixedPitchWithEvenWidths)
{
    // A width of 0 lets the platform choose the width that belongs to the height of 16.
    HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New");
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SIZE narrow = {}, wide = {};
    // Eight of a very narrow letter and eight of a very wide one have equal extents only if each
    // character advances by the same amount.
    GetTextExtentPoint32A(dc, "iiiiiiii", 8, &narrow);
    GetTextExtentPoint32A(dc, "WWWWWWWW", 8, &wide);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(font);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit set means variable pitch";
    EXPECT_EQ(narrow.cx, wide.cx);
    // The extent has to be an exact multiple of the average width, so columns can be placed by
    // multiplying, with no rounding left over.
    EXPECT_EQ(narrow.cx, 8 * tm.tmAveCharWidth);
}

// One font code with the stock object it should measure and the right shifts applied to the
// measured cell.
struct StockCellCase {
    u8 code;
    int stock_object;  // 0: the bold copy of ANSI_VAR_FONT
    u8 width_shift, height_shift;
};

// gf_RecalcWindowCells measures the font of the code, stores the device cell, turns the visible
// size into pixels and sets the code to 255 with both shifts cleared. The second call then finds
// 255 and takes the nominal cell instead of measuring again.
TEST_F(Fonts, StockFontCodesMeasureTheirCellOnceThenKeepIt)
{
    const StockCellCase cases[] = {
        {3, SYSTEM_FONT, 0, 0},      {4, 0, 0, 0},       {5, ANSI_VAR_FONT, 0, 0}, {6, OEM_FIXED_FONT, 0, 0},
        {7, SYSTEM_FIXED_FONT, 0, 0}, {8, 0, 0, 0},       {3, SYSTEM_FONT, 1, 2},   {7, SYSTEM_FIXED_FONT, 2, 1},
    };
    for (const StockCellCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " shifts " + std::to_string(c.width_shift) + "/" +
                     std::to_string(c.height_shift));
        SetCells(8, 16, c.code, c.width_shift, c.height_shift);
        HFONT font = c.stock_object != 0 ? (HFONT)GetStockObject(c.stock_object) : BoldCopyOfAnsiVar();
        i32 digits = 0;
        TEXTMETRICA tm = MetricsOf(font, &digits);
        // The bold copy belongs to the test and is deleted once measured; stock objects belong to
        // the system and are left alone.
        if (c.stock_object == 0) DeleteObject(font);
        // The line height includes the external leading. The multiplication comes before the
        // shift, so a height of 16 without leading and a shift of 2 give 256 >> 2 = 64, which is 4
        // pixels.
        u32 h16 = (u32)(tm.tmHeight + tm.tmExternalLeading) * 16 >> c.height_shift;
        // The wider of the digit width and the average width counts, so that a column of numbers
        // fits even in a face whose digits are wider than its average letter.
        u32 w8 = (u32)(digits > tm.tmAveCharWidth ? digits : tm.tmAveCharWidth) * 8 >> c.width_shift;

        ASSERT_EQ(gf_RecalcWindowCells(), 0);
        u8* s = wl_CurState();
        u8* o = wl_CurOptions();
        EXPECT_EQ(rd_u16(s + WS_DEVICE_WIDTH8), w8);
        EXPECT_EQ(rd_u16(s + WS_DEVICE_HEIGHT16), h16);
        // Columns times eighths, divided by 8, gives pixels: 10 columns of a 64-eighths cell
        // become 80. Rows use sixteenths in the same way.
        EXPECT_EQ(rd_i16(s + WS_VISIBLE_COLS), (i16)((w8 * 10) >> 3));
        EXPECT_EQ(rd_i16(s + WS_VISIBLE_ROWS), (i16)((h16 * 5) >> 4));
        EXPECT_EQ(o[WO_CELL_UNITS], 255);
        EXPECT_EQ(o[WO_WIDTH_SHIFT], 0);
        EXPECT_EQ(o[WO_HEIGHT_SHIFT], 0);

        // Measured once: from now on the nominal cell is the cell.
        wr_i16(s + WS_VISIBLE_COLS, 10);
        // The first call replaced the column count with pixels, so it was put back to 10 above;
        // otherwise the second call would multiply it again. The nominal 8 x 16 then gives 64, 256
        // and 10 x 64 >> 3 = 80.
        ASSERT_EQ(gf_RecalcWindowCells(), 0);
        EXPECT_EQ(rd_u16(s + WS_DEVICE_WIDTH8), 64);
        EXPECT_EQ(rd_u16(s + WS_DEVICE_HEIGHT16), 256);
        EXPECT_EQ(rd_i16(s + WS_VISIBLE_COLS), 80);
    }
}

// Codes outside 3 to 8 measure no font and ignore the shifts: with a shift of 1 the width would be
// 28 eighths, but 7 x 8 = 56 is expected. The code also stays as it was and does not become 255.
TEST_F(Fonts, OtherFontCodesKeepTheNominalCell)
{
    for (u8 code : {0, 1, 2, 9, 254}) {
        SCOPED_TRACE(code);
        SetCells(7, 14, code, 1, 1);
        ASSERT_EQ(gf_RecalcWindowCells(), 0);
        const u8* s = wl_CurState();
        EXPECT_EQ(rd_u16(s + WS_DEVICE_WIDTH8), 56);
        EXPECT_EQ(rd_u16(s + WS_DEVICE_HEIGHT16), 224);
        // 10 columns of 7 pixels and 5 rows of 14 pixels both come to 70.
        EXPECT_EQ(rd_i16(s + WS_VISIBLE_COLS), 70);
        EXPECT_EQ(rd_i16(s + WS_VISIBLE_ROWS), 70);
        EXPECT_EQ(wl_CurOptions()[WO_CELL_UNITS], code);
    }
}

// A nominal cell that is zero, negative or shifted away, with the device cell that replaces it.
struct ZeroCellCase {
    i16 cell_w, cell_h;
    u8 code, width_shift, height_shift;
    u16 device_w8, device_h16;  // what the window gets
};

// Each axis falls back on its own: a 0 x 20 cell becomes 64 eighths by 320 sixteenths, so the
// missing width turns into 8 pixels while the height of 20 is kept.
TEST_F(Fonts, ACellOfNothingFallsBackToEightBySixteen)
{
    const ZeroCellCase cases[] = {
        {0, 0, 0, 0, 0, 64, 256},
        {-3, -1, 0, 0, 0, 64, 256},
        {0, 20, 0, 0, 0, 64, 320},
        {9, 0, 1, 0, 0, 72, 256},
        // Shifted to nothing: the measured stock cell is no cell at all.
        {8, 16, 3, 16, 16, 64, 256},
        {8, 16, 7, 200, 200, 64, 256},
    };
    for (const ZeroCellCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell_w) + "x" + std::to_string(c.cell_h) + " code " + std::to_string(c.code));
        // With shifts of 16 or 200 nothing is left of the measured size. A zero cell must not
        // reach the window, since any division by the cell size would then fail.
        SetCells(c.cell_w, c.cell_h, c.code, c.width_shift, c.height_shift);
        // Before any device cell is set the converters count with the same cell.
        EXPECT_EQ(unit_ColsToPixels(10), (i32)c.device_w8 * 10 >> 3);
        ASSERT_EQ(gf_RecalcWindowCells(), 0);
        EXPECT_EQ(rd_u16(wl_CurState() + WS_DEVICE_WIDTH8), c.device_w8);
        EXPECT_EQ(rd_u16(wl_CurState() + WS_DEVICE_HEIGHT16), c.device_h16);

        u16 w8 = 0, h16 = 0;
        // The two sizes are read as well as written; zeros going in come out as the 8 x 16 cell.
        gf_ComputeCellSize(0, &w8, &h16);
        EXPECT_EQ(w8, 64);
        EXPECT_EQ(h16, 256);
    }
}

// A window cell, a size in hundredths of an inch and the whole cells it comes to.
struct InchCase {
    i16 cell_w, cell_h;
    i16 width, height;
    i16 cols, rows;
};

// The size is taken at 96 pixels to the inch and divided by the cell, rounding down. For 250 x 50
// and an 8 x 16 cell that is 24000 / 800 = 30 columns and 4800 / 1600 = 3 rows.
TEST_F(Fonts, HundredthsOfAnInchBecomeCellsOfTheWindow)
{
    const InchCase cases[] = {
        {8, 16, 100, 100, 12, 6},   // 96 x 100 div 800, div 1600
        {8, 16, 250, 50, 30, 3},
        {0, 0, 100, 100, 12, 6},    // a cell of nothing counts as 8 x 16
        {-5, -5, 100, 100, 12, 6},
        {10, 20, 32767, 32767, 3145, 1572},
    };
    for (const InchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell_w) + "x" + std::to_string(c.cell_h));
        SetCells(c.cell_w, c.cell_h, 0, 0, 0);
        // The largest i16 is among the inputs because 32767 x 96 = 3145632 needs more than 16 bits
        // before it is divided by 10 x 100, giving 3145.
        i16 w = c.width, h = c.height;
        ASSERT_EQ(gf_HundredthsInchToCells(&w, &h), 0);
        EXPECT_EQ(w, c.cols);
        EXPECT_EQ(h, c.rows);
    }
    SetCells(8, 16, 0, 0, 0);
    i16 h = 100;
    // Either pointer may be null; the other axis is converted all the same.
    EXPECT_EQ(gf_HundredthsInchToCells(nullptr, &h), 0);
    EXPECT_EQ(h, 6);
    i16 w = 100;
    EXPECT_EQ(gf_HundredthsInchToCells(&w, nullptr), 0);
    EXPECT_EQ(w, 12);
}

// The pitch letter picks the slot: 'f' gives id -1 and 'v' gives id 0. The key records the nominal
// 8 x 16 even where the font chosen for it is smaller.
TEST_F(Fonts, StockFontsFitTheirCellAndRecordEightBySixteen)
{
    for (const char* fon : {"", "WTNFON=1", "WTNFON=01"}) {
        SCOPED_TRACE(fon);
        Settings(fon);
        for (char pitch : {'f', 'v'}) {
            SCOPED_TRACE(pitch);
            // A filled slot is returned as it is, so it has to be emptied for the new settings and
            // pitch to take effect.
            gf_FreeAllFonts();
            ASSERT_EQ(gf_SelectStockFont(pitch), 0);
            ASSERT_NE(g_font.record, nullptr);
            EXPECT_EQ(g_font.key_length, 16);
            EXPECT_EQ(g_font.style_length, 6);
            // The stored length has to agree with its parts although these slots carry no face
            // name; their name length of 1 or 2 serves as a mark.
            EXPECT_EQ(rd_i16(g_font.record), 2 + 8 + 16 + 6 + g_font.name_length);
            EXPECT_TRUE(g_font.name_length == 1 || g_font.name_length == 2);
            EXPECT_EQ(rd_i16(g_font.key + FK_ID), pitch == 'f' ? -1 : 0);
            EXPECT_EQ(rd_i16(g_font.key + FK_WIDTH), 8);
            EXPECT_EQ(rd_i16(g_font.key + FK_HEIGHT), 16);
            HFONT font = KeyHandle();
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(current_font_handle, font);
            TEXTMETRICA tm = MetricsOf(font);
            // Fitting means not exceeding the cell. The font may be smaller, so the metrics are
            // compared as upper bounds.
            EXPECT_LE(tm.tmHeight, 16);
            EXPECT_LE(tm.tmAveCharWidth, 8);
            // A stock object is kept as it is (name length 1), a created
            // font is marked for deletion (2).
            bool is_stock = false;
            for (int object : {ANSI_FIXED_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT, SYSTEM_FONT})
                is_stock = is_stock || font == GetStockObject(object);
            EXPECT_EQ(g_font.name_length, is_stock ? 1 : 2);

            // The second selection takes the slot as it is.
            u8* record = g_font.record;
            i32 created = gf_CreatedFontCount();
            ASSERT_EQ(gf_SelectStockFont(pitch), 0);
            // An unchanged record, handle and creation count together show that the slot was
            // reused and not rebuilt into an equal font.
            EXPECT_EQ(g_font.record, record);
            EXPECT_EQ(KeyHandle(), font);
            EXPECT_EQ(gf_CreatedFontCount(), created);
        }
    }
}

// The small font has its own slot, built on the first selection and reused on the second.
TEST_F(Fonts, TheSmallFontIsTahomaInAFiveByThirteenCell)
{
    i32 created = gf_CreatedFontCount();
    ASSERT_EQ(gf_SelectTahomaFont(), 0);
    EXPECT_EQ(gf_CreatedFontCount(), created + 1);
    EXPECT_EQ(g_font.name_length, 2);
    // 2 + 8 + 16 + 6 + 2 = 34: the face part holds two bytes, although the font itself is created
    // as Tahoma.
    EXPECT_EQ(rd_i16(g_font.record), 34);
    EXPECT_EQ(rd_i16(g_font.key + FK_WIDTH), 5);
    EXPECT_EQ(rd_i16(g_font.key + FK_HEIGHT), 13);
    HFONT font = KeyHandle();
    ASSERT_NE(font, nullptr);
    LOGFONTA lf = LogFontOf(font);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    EXPECT_EQ(lf.lfHeight, 13);
    EXPECT_EQ(lf.lfWidth, 5);

    ASSERT_EQ(gf_SelectTahomaFont(), 0);
    EXPECT_EQ(KeyHandle(), font);
    EXPECT_EQ(gf_CreatedFontCount(), created + 1);

    gf_FreeAllFonts();
    // GetObjectType returns 0 for a handle that no longer names a GDI object, which is how these
    // cases tell a deleted font.
    EXPECT_EQ(GetObjectType(font), 0u) << "the created small font is deleted";
}

// A font definition and the pitch byte expected in its style block once the font has been made.
struct TableFontCase {
    const char* face;
    i16 width, height;
    u8 pitch, weight;
    char fitted_pitch;  // the pitch byte afterwards; '?' when the face is not known
};

TEST_F(Fonts, TableFontsAreFittedIntoTheirCells)
{
    const TableFontCase cases[] = {
        {"Courier New", 8, 16, 'f', 0, 'f'},  {"Courier New", 6, 12, 'f', 'b', 'f'},
        {"Arial", 7, 14, 0, 0, 0},            {"Arial", 10, 20, 0, 'b', 0},
        {"Times New Roman", 9, 18, 0, 0, 0},  {"Tahoma", 5, 13, 0, 0, 0},
        {"NoSuchFaceAnywhere", 8, 16, 0, 0, '?'}, {"", 8, 16, 0, 0, '?'},
    };
    for (const TableFontCase& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<u8> def = FontDef(7, c.width, c.height, c.pitch, c.weight, c.face);
        // Splits the record into the parts that g_font describes, which gf_CreateTableFont then
        // works on. The vector has to outlive this, as gf_DeleteFont is given the same record
        // again.
        fnt_SetDefParts(def.data());
        ASSERT_EQ(gf_CreateTableFont(), 0);
        HFONT font = KeyHandle();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(current_font_handle, font);
        // Fitting may create the font with smaller dimensions than asked for, but the key keeps
        // the requested cell, so a later creation starts from the same numbers.
        EXPECT_EQ(rd_i16(g_font.key + FK_WIDTH), c.width) << "the definition keeps its cell";
        EXPECT_EQ(rd_i16(g_font.key + FK_HEIGHT), c.height);
        TEXTMETRICA tm = MetricsOf(font);
        EXPECT_LE(tm.tmHeight, c.height);
        EXPECT_LE(tm.tmAveCharWidth, c.width);
        // 600 lies between the normal weight of 400 and the bold weight of 700, so either side
        // leaves room for faces with slightly different weights.
        EXPECT_EQ(tm.tmWeight >= 600, c.weight == 'b');
        // The pitch byte is rewritten from the face's metrics.
        if (c.fitted_pitch != '?') {
            // A fixed-pitch face gives 'f' and a variable one 0. For an unknown or empty face the
            // platform substitutes one of its own, so the pitch cannot be foretold and is left
            // unchecked.
            EXPECT_EQ(g_font.style[FS_PITCH], (u8)c.fitted_pitch);
        }

        gf_DeleteFont(def.data());
        EXPECT_EQ(rd_u32(g_font.key + FK_HANDLE), 0u) << "the handle is cleared";
        EXPECT_EQ(GetObjectType(font), 0u) << "the font is deleted";
    }
}

// Here the font is fitted by the width of a whole sample text, not by the average character width.
// What the sample leaves free of its ten cells is stored as letter spacing in the key.
TEST_F(Fonts, InSampleModeTheSampleFitsItsCellsAndTheRestBecomesSpacing)
{
    const char* sample = "abcdefghij";
    // Option 7 adds the remainder as the interval of widened characters.
    for (bool fraction : {false, true}) {
        // The digits after WTNFON are switches counted from 0: position 6 turns on the sample mode
        // and position 7 the fraction. WTNSTR gives the same ten letters that are measured below.
        Settings(fraction ? "WTNFON=00000011 WTNSTR=abcdefghij" : "WTNFON=0000001 WTNSTR=abcdefghij");
        for (const char* face : {"Arial", "Courier New", "Times New Roman"}) {
            for (i16 width : {6, 8, 11}) {
                SCOPED_TRACE(std::string(face) + " " + std::to_string(width) + (fraction ? " fraction" : ""));
                std::vector<u8> def = FontDef(12, width, 16, 0, 0, face);
                fnt_SetDefParts(def.data());
                ASSERT_EQ(gf_CreateTableFont(), 0);
                HDC dc = GetDC(window);
                HGDIOBJ old = SelectObject(dc, KeyHandle());
                SIZE size = {};
                GetTextExtentPoint32A(dc, sample, 10, &size);
                TEXTMETRICA tm = {};
                GetTextMetricsA(dc, &tm);
                SelectObject(dc, old);
                ReleaseDC(window, dc);
                // Ten letters have to fit into ten cells, so a width of 8 allows 80 pixels.
                EXPECT_LE(size.cx, width * 10);
                EXPECT_LE(tm.tmHeight, 16);
                // Whole pixels per character of what the sample lacks.
                i32 lack = width * 10 - size.cx, spacing = lack / 10 * 1000;
                // Whole pixels are stored in thousands and the fraction is added below them. If 23
                // pixels are lacking, 23 / 10 gives 2000 and 100 / 3 adds 33, so 2033 is stored. A
                // remainder of 0 adds nothing and would otherwise divide by zero.
                if (fraction && lack % 10 != 0) spacing += 100 / (lack % 10);
                EXPECT_EQ(rd_i16(g_font.key + FK_SPACING), spacing);
                gf_DeleteFont(def.data());
            }
        }
    }
}

TEST_F(Fonts, ABlankFaceIsCreatedWithoutAFaceInTheAnsiCharset)
{
    // A cell width of 0 is not fitted: the font is the one created.
    for (const std::string& face : {std::string(4, '\0'), std::string(8, ' '), std::string("  \0\0", 4)}) {
        // The charset of 2 is passed to show that it is dropped: a face of NULs, of blanks or of
        // both counts as no face, and the font is created with ANSI_CHARSET.
        std::vector<u8> def = FontDef(9, 0, 16, 0, 0, face, 2);
        fnt_SetDefParts(def.data());
        ASSERT_EQ(gf_CreateTableFont(), 0);
        LOGFONTA lf = LogFontOf(KeyHandle());
        EXPECT_STREQ(lf.lfFaceName, "");
        EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
        EXPECT_EQ(lf.lfHeight, 16);
        gf_DeleteFont(def.data());
    }
    // A face keeps the style's charset.
    std::vector<u8> def = FontDef(9, 0, 16, 0, 0, "Arial", EASTEUROPE_CHARSET);
    fnt_SetDefParts(def.data());
    ASSERT_EQ(gf_CreateTableFont(), 0);
    LOGFONTA lf = LogFontOf(KeyHandle());
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // The request keeps its charset because a real face name was given, in contrast to the blank
    // faces above.
    EXPECT_EQ(lf.lfCharSet, EASTEUROPE_CHARSET);
    gf_DeleteFont(def.data());
}

TEST_F(Fonts, StockIdSlotsAreMeasuredOnceAndMinusFourAndMinusEightShareOne)
{
    // Each id is the negative of the window font code for the same object: -3 matches code 3, the
    // system font. Ids -4 and -8 both mean the bold copy and are handled separately below.
    const struct {
        i16 id;
        int object;
    } plain[] = {{-3, SYSTEM_FONT}, {-5, ANSI_VAR_FONT}, {-6, OEM_FIXED_FONT}, {-7, SYSTEM_FIXED_FONT}};
    for (const auto& c : plain) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(dc_SelectStockFont(c.id), 0);
        HFONT object = (HFONT)GetStockObject(c.object);
        EXPECT_EQ(current_font_handle, object);
        EXPECT_EQ(KeyHandle(), object);
        EXPECT_EQ(rd_i16(g_font.key + FK_ID), c.id);
        // A name length of 1 marks a font that is not to be deleted, which holds for a stock
        // object.
        EXPECT_EQ(g_font.name_length, 1);
        TEXTMETRICA tm = MetricsOf(object);
        // These slots record the real metrics of the font, unlike the stock fonts of ids 0 and -1,
        // which record 8 x 16.
        EXPECT_EQ(rd_i16(g_font.key + FK_WIDTH), tm.tmAveCharWidth);
        EXPECT_EQ(rd_i16(g_font.key + FK_HEIGHT), tm.tmHeight);
    }

    i32 created = gf_CreatedFontCount();
    ASSERT_EQ(dc_SelectStockFont(-8), 0);
    u8* shared = g_font.record;
    HFONT bold = current_font_handle;
    EXPECT_EQ(gf_CreatedFontCount(), created + 1);
    EXPECT_EQ(rd_i16(g_font.key + FK_ID), -8) << "the first of the two fixes the id";
    EXPECT_GE(MetricsOf(bold).tmWeight, 700);
    ASSERT_EQ(dc_SelectStockFont(-4), 0);
    // -4 finds the slot already filled through -8, so record, handle and id all remain those of
    // the first selection.
    EXPECT_EQ(g_font.record, shared);
    EXPECT_EQ(current_font_handle, bold);
    EXPECT_EQ(rd_i16(g_font.key + FK_ID), -8);
    EXPECT_EQ(gf_CreatedFontCount(), created + 1);

    // Ids outside -3..-8 change nothing.
    ASSERT_EQ(dc_SelectStockFont(-9), 0);
    ASSERT_EQ(dc_SelectStockFont(-2), 0);
    EXPECT_EQ(g_font.record, shared);

    // Id 0 deletes the bold copy and empties the slots.
    EXPECT_EQ(dc_GetStockFontSlot(0, nullptr), 1);
    EXPECT_EQ(GetObjectType(bold), 0u);
    ASSERT_EQ(dc_SelectStockFont(-4), 0);
    // After the slots were emptied, -4 comes first and now fixes the id that -8 fixed before.
    EXPECT_EQ(rd_i16(g_font.key + FK_ID), -4);
    // The count of created fonts does not go down on deletion, so the rebuilt bold copy makes it
    // two more than at the start.
    EXPECT_EQ(gf_CreatedFontCount(), created + 2);
}

TEST_F(Fonts, FreeingDeletesCreatedFontsAndKeepsStockObjects)
{
    Settings("WTNFON=1");  // height-only fitting: the stock slots are usually re-created
    gf_SelectTahomaFont();
    // Each handle is saved right after its selection, because the next selection moves g_font on
    // to another slot.
    HFONT tahoma = KeyHandle();
    gf_SelectStockFont('v');
    HFONT proportional = KeyHandle();
    // Whether this slot holds a stock object or a created font depends on the fonts of the
    // machine, so the mark is read here and decides below whether deletion is expected.
    bool created = g_font.name_length == 2;
    dc_SelectStockFont(-4);
    HFONT bold = KeyHandle();
    // A stock object is selected last, so the current font is one that outlives the freeing; the
    // current handle has to be reset even so.
    dc_SelectStockFont(-3);

    ASSERT_EQ(gf_FreeAllFonts(), 0);
    EXPECT_EQ(GetObjectType(tahoma), 0u);
    EXPECT_EQ(GetObjectType(bold), 0u);
    if (created) {
        EXPECT_EQ(GetObjectType(proportional), 0u);
    }
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), (DWORD)OBJ_FONT);
    EXPECT_EQ(current_font_handle, nullptr);
    EXPECT_EQ(g_font.record, nullptr) << "no slot stays current after it was emptied";

    // Everything is built again on the next use.
    i32 count = gf_CreatedFontCount();
    gf_SelectTahomaFont();
    EXPECT_EQ(gf_CreatedFontCount(), count + 1);
    EXPECT_NE(KeyHandle(), nullptr);
}

TEST_F(Fonts, TheCurrentFontIsSelectedWithTheWholePixelsOfItsSpacing)
{
    std::vector<u8> def = FontDef(3, 0, 16, 0, 0, "Arial");
    fnt_SetDefParts(def.data());
    ASSERT_EQ(gf_CreateTableFont(), 0);
    // win_GetDC finds the plain window through the handle SetUp put into the entry and leaves its
    // DC in engine_dc. The result of 1 is what win_ReleaseDC gets back below.
    ASSERT_EQ(win_GetDC(), 1);
    for (i16 spacing : {0, 999, 1000, 3500}) {
        wr_i16(g_font.key + FK_SPACING, spacing);
        ASSERT_EQ(gf_SelectCurrentFont(), 0);
        EXPECT_EQ(GetCurrentObject(engine_dc, OBJ_FONT), (HGDIOBJ)KeyHandle());
        // The spacing is in thousandths of a pixel and only whole pixels reach the DC: 999 gives
        // 0, 1000 gives 1 and 3500 gives 3.
        EXPECT_EQ(GetTextCharacterExtra(engine_dc), spacing / 1000);
    }
    // The DC is given back before the font is deleted, since a font should not be deleted while it
    // is selected into a DC.
    win_ReleaseDC(1);
    gf_DeleteFont(def.data());
}

TEST_F(Fonts, TheEscapementCountsOnlyInAFullKeyBlock)
{
    std::vector<u8> def = FontDef(3, 0, 16, 0, 0, "Arial");
    // The key holds whole degrees while GDI counts escapement in tenths, so 45 becomes 450.
    wr_i16(&def[10 + FK_ESCAPEMENT], 45);
    fnt_SetDefParts(def.data());
    EXPECT_EQ(gf_GetEscapement(), 450);
    // A key block shorter than the full 16 bytes is treated as having no escapement, although the
    // bytes behind it still hold 45.
    g_font.key_length = 12;
    EXPECT_EQ(gf_GetEscapement(), 0);
}

// Every way of selecting a font, once each: table fonts, the stock fonts of
// ids 0 and -1, the stock-id slots, the small font and a style font.
static void SelectEveryKindOfFont()
{
    // Id 1 comes again at the end, so a table font is also selected after the stock slots have
    // been current. Both -4 and -8 are listed although they share one slot.
    for (i16 id : {1, 2, 99, 0, -1, -3, -4, -5, -6, -7, -8, 1}) fnt_SelectFont(id);
    gf_SelectTahomaFont();
    // The style record begins with two i16 values and has the face from byte 4. The zero fill ends
    // the name after its five letters.
    u8 style[34] = {};
    wr_i16(style, 12);
    wr_i16(style + 2, 1 | 2);
    memcpy(style + 4, "Arial", 5);
    fnt_SelectStyleFont(style);
}

// Two counts are watched: fonts created since the start of the process and fonts alive now. The
// first reveals a font made again even if the old one was deleted, the second a font that was left
// behind.
TEST_F(Fonts, SelectingAgainMakesNoFontAndFreeingLeavesNone)
{
    // Taken before any definition is stored, this is the level the live count has to return to at
    // the end of a run.
    const i32 start = gf_LiveFontCount();
    // Two table fonts, fitted into cells smaller than their faces' natural
    // size, so that the fitting replaces fonts on the way.
    for (const auto& f : {std::make_pair((i16)1, std::string("Arial ")), std::make_pair((i16)2, std::string("Courier New "))}) {
        std::vector<u8> rec = FontDef(f.first, 6, 11, 0, 'b', f.second);
        rec[0] = rec[1] = 0;  // a caller's record: a return field in place of the length
        ASSERT_EQ(fnt_PutFontDef(rec.data()), 0);
    }

    SelectEveryKindOfFont();
    // The first pass may create fonts, so the counts for comparison are taken after it. The five
    // further passes must leave both unchanged.
    i32 created = gf_CreatedFontCount();
    i32 alive = gf_LiveFontCount();
    for (int round = 0; round < 5; ++round) SelectEveryKindOfFont();
    EXPECT_EQ(gf_CreatedFontCount(), created) << "a font that exists is made again";
    EXPECT_EQ(gf_LiveFontCount(), alive);

    // The end of a run deletes every font made for it (the platform does not
    // count GDI objects here, so the fonts made are counted instead).
    fnt_ReloadFonts();
    const i32 after_end = gf_LiveFontCount();
    EXPECT_EQ(after_end, start);
    // Repeated runs show that nothing piles up: a single font left behind by each run would raise
    // the count by one every time.
    for (int run = 0; run < 3; ++run) {
        for (const auto& f : {std::make_pair((i16)1, std::string("Arial ")), std::make_pair((i16)2, std::string("Courier New "))}) {
            std::vector<u8> rec = FontDef(f.first, 6, 11, 0, 'b', f.second);
            rec[0] = rec[1] = 0;
            ASSERT_EQ(fnt_PutFontDef(rec.data()), 0);
        }
        SelectEveryKindOfFont();
        fnt_ReloadFonts();
        EXPECT_EQ(gf_LiveFontCount(), after_end) << "run " << run;
    }
}

// The source shape, the box it is to be shown in and the box expected afterwards.
struct AspectCase {
    i16 sw, sh, x, y, w, h;
    i16 ex, ey, ew, eh;
};

// One side of the box is kept and the other shrunk to the source's shape, with the space gained
// split evenly. 640 x 480 in 1280 x 1024 keeps the width, needs 1280 x 480 / 640 = 960 in height,
// and half of the 64 pixels left over moves y to 32.
TEST(FitAspect, ShrinksToTheSourceShapeAndCentres)
{
    const AspectCase cases[] = {
        {640, 480, 0, 0, 1280, 1024, 0, 32, 1280, 960},
        {640, 480, 0, 32, 1280, 960, 0, 32, 1280, 960},  // fitted already: unchanged
        {100, 200, 10, 10, 100, 100, 35, 10, 50, 100},
        {200, 100, 0, 0, 100, 100, 0, 25, 100, 50},
        {100, 100, 0, 0, 300, 100, 100, 0, 100, 100},
        {0, 100, 1, 2, 3, 4, 1, 2, 3, 4},                // no source shape: unchanged
    };
    for (const AspectCase& c : cases) {
        // The box is rewritten in place, so the function works on copies and the table stays
        // constant.
        i16 x = c.x, y = c.y, w = c.w, h = c.h;
        ASSERT_EQ(img_FitAspect(c.sw, c.sh, &x, &y, &w, &h), 0);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

// ---------------------------------------------------------------------------
// Design-resolution scaling, in children (the decision is taken once)
// ---------------------------------------------------------------------------

static i16 InEditorYes() { return 1; }

// The child: takes the settings text of its argument ("EDITOR " first
// installs the editor hook), computes cells and fonts and prints key=value.
TEST_F(Fonts, DesignScaleChild)
{
    // In an ordinary run of all tests this one is skipped; it does its work when RunScaleChild
    // starts it in a process of its own.
    if (!tk_IsChild()) GTEST_SKIP();
    std::string arg = tk_ChildArg();
    if (arg.rfind("EDITOR ", 0) == 0) {
        EngineHooks hooks = {};
        hooks.InEditor = InEditorYes;
        // The hook and the settings have to be in place before the first cell computation, because
        // the scaling is decided once and later changes would have no effect.
        hook_Install(&hooks);
        arg = arg.substr(7);
    }
    Settings(arg);
    SetCells(8, 16, 0, 0, 0, 10, 5);
    ASSERT_EQ(gf_RecalcWindowCells(), 0);
    // The pointer is kept and read again at the end, where it shows the values in force after the
    // painting.
    const DesignScale* d = gf_GetDesignScale();
    const u8* s = wl_CurState();
    printf("design=%d,%d screen=%d,%d\n", d->design_width, d->design_height, d->screen_width, d->screen_height);
    printf("cell=%u,%u\n", rd_u16(s + WS_DEVICE_WIDTH8), rd_u16(s + WS_DEVICE_HEIGHT16));
    printf("visible=%d,%d\n", rd_i16(s + WS_VISIBLE_COLS), rd_i16(s + WS_VISIBLE_ROWS));
    // The sizes go in as an 8 x 16 cell in eighths and sixteenths. Code 255 marks them as measured
    // already, so they should come back unscaled.
    u16 w8 = 64, h16 = 256;
    gf_ComputeCellSize(255, &w8, &h16);
    printf("measured=%u,%u\n", w8, h16);

    gf_SelectStockFont('v');
    TEXTMETRICA tm = MetricsOf(KeyHandle());
    printf("stock=%d,%d stockfont=%ld,%ld\n", rd_i16(g_font.key + FK_WIDTH), rd_i16(g_font.key + FK_HEIGHT),
           tm.tmAveCharWidth, tm.tmHeight);
    gf_SelectTahomaFont();
    printf("tahoma=%d,%d\n", rd_i16(g_font.key + FK_WIDTH), rd_i16(g_font.key + FK_HEIGHT));
    std::vector<u8> def = FontDef(5, 8, 16, 0, 0, "Arial");
    fnt_SetDefParts(def.data());
    gf_CreateTableFont();
    tm = MetricsOf(KeyHandle());
    printf("table=%d,%d tablefont=%ld,%ld\n", rd_i16(g_font.key + FK_WIDTH), rd_i16(g_font.key + FK_HEIGHT),
           tm.tmAveCharWidth, tm.tmHeight);
    // The converter in use is a function pointer in g_units, so comparing it with the plain
    // function tells which set was installed.
    printf("converters=%s\n", g_units.cols == unit_ColsToPixels ? "plain" : "scaled");
    gf_DeleteFont(def.data());

    // A painting onto another device swaps the scaling out for its run: cells
    // computed then are not scaled, and the decision is not taken again.
    i32 off = 0;
    // The call exchanges its argument with the design width. After the first call off holds the
    // old width and scaling is off; the second call puts that width back.
    gf_SwapDesignWidth(&off);
    w8 = 64, h16 = 256;
    gf_ComputeCellSize(0, &w8, &h16);
    printf("painted=%u,%u\n", w8, h16);
    gf_SwapDesignWidth(&off);
    printf("afterpaint=%d,%d\n", d->design_width, d->design_height);
    fflush(stdout);
}

// The child's key=value lines.
static std::map<std::string, std::string> RunScaleChild(const std::string& arg)
{
    // Runs the one child test by its full name. The argument reaches it through tk_ChildArg.
    ChildResult r = tk_RunChild("Fonts.DesignScaleChild", arg);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a map.
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // One line may hold several pairs, such as stock and stockfont, so it is split at
            // blanks first. Words without an equals sign, or starting with one, are passed over.
            size_t eq = word.find('=');
            if (eq != std::string::npos && eq > 0) values[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return values;
}

// Builds the same "a,b" form the child prints, so expected and printed values can be compared as
// strings.
static std::string Pair(long a, long b) { return std::to_string(a) + "," + std::to_string(b); }

static void ScreenSize(i32* w, i32* h)
{
    HDC dc = GetDC(nullptr);
    *w = GetDeviceCaps(dc, HORZRES);
    *h = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
}

TEST(DesignScale, StaysOffWhenItWouldChangeNothingOrCannotWork)
{
    i32 sw, sh;
    ScreenSize(&sw, &sh);
    // The cases lack a side, give zero or no number, match the screen exactly, run in the editor
    // or are too large. With a screen 1920 wide, 1920 x 8 / 99999 is 0, and the visible size could
    // not be divided by that.
    const std::string cases[] = {
        "",
        "WTNOWD=640",
        "WTNOWD=640 WTNOHT=0",
        "WTNOWD=0 WTNOHT=480",
        "WTNOWD=abc WTNOHT=480",
        "WTNOWD=" + std::to_string(sw) + " WTNOHT=" + std::to_string(sh),
        "EDITOR WTNOWD=640 WTNOHT=480",
        // So large that a screen pixel is less than an eighth of a design pixel.
        "WTNOWD=99999 WTNOHT=480",
        "WTNOWD=640 WTNOHT=4000000000",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        std::map<std::string, std::string> v = RunScaleChild(c);
        // -1,-1 is the sign that scaling was decided against. The remaining values are then those
        // of an unscaled 8 x 16 cell, for instance 10 x 64 >> 3 = 80 visible columns.
        EXPECT_EQ(v["design"], "-1,-1");
        EXPECT_EQ(v["cell"], "64,256");
        EXPECT_EQ(v["visible"], "80,80");
        EXPECT_EQ(v["measured"], "64,256");
        EXPECT_EQ(v["stock"], "8,16");
        EXPECT_EQ(v["tahoma"], "5,13");
        EXPECT_EQ(v["table"], "8,16");
        EXPECT_EQ(v["converters"], "plain");
        EXPECT_EQ(v["painted"], "64,256");
        EXPECT_EQ(v["afterpaint"], "-1,-1");
    }
}

// Settings for one child with the design size they contain, whether the shape is kept, the width
// given by WTNOCW (0 for none) and which converters are expected.
struct ScaleCase {
    std::string settings;
    i32 dw, dh;
    bool aspect;
    i32 width_override;
    bool scaled_converters;
};

TEST(DesignScale, ScalesCellsAndFontsFromTheDesignToTheScreen)
{
    i32 sw, sh;
    ScreenSize(&sw, &sh);
    const ScaleCase cases[] = {
        {"WTNOWD=640 WTNOHT=480", 640, 480, false, 0, false},
        {"WTNOWD=800 WTNOHT=600 WTNOAR=1", 800, 600, true, 0, false},
        {"WTNOWD=640 WTNOHT=480 WTNOCW=7", 640, 480, false, 7, false},
        {"WTNOWD=640 WTNOHT=480 WTNFON=0000001", 640, 480, false, 0, true},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.settings);
        // The size to scale to starts as the whole screen. Keeping the shape of 800 x 600 on 1920
        // x 1080 would need a height of 1440, so the height stays 1080 and the width becomes 1080
        // x 800 / 600 = 1440.
        i32 ssw = sw, ssh = sh;
        if (c.aspect) {
            // The screen shrunk to the design's shape.
            if (sw * c.dh / c.dw <= sh) ssh = sw * c.dh / c.dw;
            else ssw = sh * c.dw / c.dh;
        }
        std::map<std::string, std::string> v = RunScaleChild(c.settings);
        EXPECT_EQ(v["design"], Pair(c.dw, c.dh));
        EXPECT_EQ(v["screen"], Pair(ssw, ssh));
        // An override scales its own width to whole pixels first and takes the ratio from that.
        // With 7, a design of 640 and a screen of 1366, 7 x 1366 / 640 is 14 and 14 x 64 / 7 =
        // 128, while the direct way gives 64 x 1366 / 640 = 136. The order of the integer
        // divisions therefore matters.
        u32 w8 = c.width_override ? (u32)((c.width_override * ssw / c.dw) * 64 / c.width_override)
                                  : (u32)(64 * ssw / c.dw);
        u32 h16 = (u32)(256 * ssh / c.dh);
        EXPECT_EQ(v["cell"], Pair(w8, h16));
        // The visible size in pixels, then in screen pixels per design pixel.
        i32 fx = ssw * 8 / c.dw, fy = ssh * 16 / c.dh;
        i32 cols = (i32)(w8 * 10 >> 3), rows = (i32)(h16 * 5 >> 4);
        // The division rounds up, so a partly covered design pixel counts. For 640 x 480 on 1920 x
        // 1080 the cell is 192 by 576, giving 240 x 180 pixels; with factors of 24 and 36 both
        // sides come back to 80.
        EXPECT_EQ(v["visible"], Pair((cols * 8 + fx - 1) / fx, (rows * 16 + fy - 1) / fy));
        // A measured cell (code 255) is not scaled again.
        EXPECT_EQ(v["measured"], "64,256");
        // Stock slots record 8 x 16 whatever they were fitted to.
        EXPECT_EQ(v["stock"], "8,16");
        // The small font records the scaled cell: on 1920 x 1080 with a 640 x 480 design that is
        // 15 x 29, the 29.25 being cut down.
        EXPECT_EQ(v["tahoma"], Pair(5 * ssw / c.dw, 13 * ssh / c.dh));
        // The proportional stock font is fitted into the scaled 8 x 16 cell,
        // the table font into its scaled cell, which it does not keep.
        long fw = 0, fh = 0;
        // A missing or malformed value reads as an empty string from the map and fails here,
        // before the two numbers are compared.
        ASSERT_EQ(sscanf(v["stockfont"].c_str(), "%ld,%ld", &fw, &fh), 2);
        EXPECT_LE(fw, 8 * ssw / c.dw);
        EXPECT_LE(fh, 16 * ssh / c.dh);
        EXPECT_EQ(v["table"], "8,16");
        ASSERT_EQ(sscanf(v["tablefont"].c_str(), "%ld,%ld", &fw, &fh), 2);
        // The table font's width follows the same two-step rounding as the window cell when an
        // override is set, here for a cell 8 pixels wide.
        i32 table_w = c.width_override ? (c.width_override * ssw / c.dw) * 8 / c.width_override : 8 * ssw / c.dw;
        EXPECT_LE(fw, table_w);
        EXPECT_LE(fh, 16 * ssh / c.dh);
        // The scaled converters are expected only in the case that turns on the sample mode;
        // scaling by itself leaves the plain ones in place.
        EXPECT_EQ(v["converters"], c.scaled_converters ? "scaled" : "plain");
        EXPECT_EQ(v["painted"], "64,256");
        // The design size is back after the painting, so the swap did not lose or retake the
        // decision.
        EXPECT_EQ(v["afterpaint"], Pair(c.dw, c.dh));
    }
}
