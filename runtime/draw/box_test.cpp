// Boxes, frames and fills, probed as pixels of a 32-bit DIB section that is
// the engine's current DC: which rows and columns of each frame style carry
// which pen, fills, erasing by invalidation, frames around field controls
// (and around a control handle that names no window), boxes of unusable
// sizes and the two-colour gradient.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/panelwin.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr u32 kPrefill = 0x0A64C8;  // 10, 100, 200: no pen or brush of the engine has it

// A panel in a window whose Windows window is a plain window of the test, an
// 8 x 16 cell, and a DIB section as the engine's current DC.
class Boxes : public ftk::FieldPanel {
protected:
    HWND window = nullptr;
    dtk::Dib surface;
    HDC& dc = surface.dc;
    u32*& bits = surface.bits;

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        clr_FreeAllColours();
        LoadEmpty("BOXES");
        ASSERT_NE(wl_CurState(), nullptr);
        window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        u8* s = wl_CurState();
        dtk::BindCell(window);
        wr_i16(s + WS_SCROLL_COLS, 0);
        wr_i16(s + WS_SCROLL_ROWS, 0);
        ASSERT_EQ(ctl_Get3DLevel(), 0);  // the flat look
        ASSERT_EQ(win_GetComboHeight(), 0);

        ASSERT_TRUE(surface.Create(kWidth, kHeight));
        engine_dc = dc;
        Prefill();
    }

    void TearDown() override
    {
        engine_dc = nullptr;
        print_mode = 0;
        surface.Destroy();
        if (window != nullptr) DestroyWindow(window);
        clr_FreeAllColours();
        ftk::FieldPanel::TearDown();
    }

    void Prefill() { surface.Fill(kPrefill); }

    u32 At(int x, int y)
    {
        GdiFlush();
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0xFFFFFFFF;
        return bits[y * kWidth + x] & 0xFFFFFF;
    }

    static u32 Dib(COLORREF c) { return dtk::DibOf(c); }

    bool Untouched()
    {
        GdiFlush();
        for (int k = 0; k < kWidth * kHeight; ++k)
            if ((bits[k] & 0xFFFFFF) != kPrefill) return false;
        return true;
    }
};

// The named pens of the frame styles, as pixels.
struct Pens {
    u32 black, grey, white, shadow, highlight, face, prefill;
};

Pens NamedPens()
{
    auto dib = [](ColourCode c, u8 side) {
        COLORREF r = clr_GetColourRef(c, side);
        return (u32)GetRValue(r) << 16 | (u32)GetGValue(r) << 8 | GetBValue(r);
    };
    return {dib(4, 'f'), dib(5, 'b'), dib(5, 'f'), dib(9, 'b'), dib(9, 'f'), dib(8, 'b'), kPrefill};
}

// A probe: a pixel relative to the box rectangle (l, t, r, b) and the pen it
// must carry.
struct Probe {
    const char* where;
    int x, y;
    u32 colour;
};

TEST_F(Boxes, EveryFrameStyleDrawsItsRowsAndColumns)
{
    const i16 row = 4, col = 5, width = 200, height = 30;
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row);
    const i32 W = g_units.tenth_cols(width), H = g_units.tenth_rows(height);
    const i32 cw = g_units.cols(1), ch = g_units.rows(1);
    Pens p = NamedPens();

    // The rectangle of each style from the cell: thin and 3D frames reach 2
    // pixels out, group, repeat, bevel and shadow styles half a cell out,
    // line boxes without a height take 240 / cell height tenths.
    struct Rect {
        i32 l, t, r, b;
    };
    auto thin = Rect{x0 - 2, y0 - 2, x0 - 2 + W + 4, y0 - 2 + H + 4};
    auto sunken = Rect{x0 - 2, y0 - 2, x0 - 2 + W + 5, y0 - 2 + H + 5};
    i32 hl = x0 + cw / 2 - cw, ht = y0 + ch / 2 - ch;
    auto half = Rect{hl, ht, hl + W + cw + 1, ht + H + ch + 1};
    i32 line_h = g_units.tenth_rows(240 / unit_CellHeight());
    auto line = Rect{x0, y0, x0 + W, y0 + line_h};

    struct Case {
        FrameCode code;
        i16 height;
        Rect rect;
        std::vector<Probe> probes;  // x, y as offsets: see Resolve
    };
    // Offsets: x < 1000 from l, 1000..1999 from the middle, >= 2000 from r
    // (minus 2000); likewise for y with t, middle and b.
    auto X = [](int dx, const Rect& r) { return dx >= 1500 ? r.r + (dx - 2000) : dx >= 500 ? (r.l + r.r) / 2 + (dx - 1000) : r.l + dx; };
    auto Y = [](int dy, const Rect& r) { return dy >= 1500 ? r.b + (dy - 2000) : dy >= 500 ? (r.t + r.b) / 2 + (dy - 1000) : r.t + dy; };
    const int M = 1000, E = 2000;

    std::vector<Case> cases = {
        {'3', height, sunken,
         {{"outer top", M, 0, p.black}, {"outer left", 0, M, p.black}, {"outer bottom", M, E - 1, p.black},
          {"outer right", E - 1, M, p.black}, {"inner top", M, 1, p.grey}, {"inner left", 1, M, p.grey},
          {"inner bottom", M, E - 2, p.white}, {"inner right", E - 2, M, p.white}, {"inside", M, M, p.prefill},
          {"above", M, -1, p.prefill}}},
        {'t', height, thin,
         {{"top", M, 1, p.black}, {"left", 1, M, p.black}, {"bottom", M, E - 2, p.white}, {"right", E - 2, M, p.white},
          {"outside top", M, 0, p.prefill}, {"outside left", 0, M, p.prefill}, {"inside", M, M, p.prefill}}},
        {'Q', height, half,
         {{"top", M, 0, p.black}, {"left", 0, M, p.black}, {"bottom", M, E - 1, p.black}, {"right", E - 1, M, p.black},
          {"inside", M, 1, p.prefill}, {"outside", M, -1, p.prefill}}},
        {'P', height, half,
         {{"outer top", M, 0, p.shadow}, {"inner top", M, 1, p.black}, {"outer bottom", M, E - 1, p.highlight},
          {"inner bottom", M, E - 2, p.face}, {"outer left", 0, M, p.shadow}, {"inner left", 1, M, p.black},
          {"outer right", E - 1, M, p.highlight}, {"inner right", E - 2, M, p.face}, {"inside", M, M, p.prefill}}},
        {'l', 0, line,
         {{"top", M, 0, p.black}, {"bottom", M, E - 1, p.black}, {"below", M, E, p.prefill}, {"inside", M, M, p.prefill}}},
        {'a', height, half, {{"top", M, 0, p.black}, {"inside the line", M, 1, p.prefill}}},
        {'A', height, half,
         {{"outline", M, 0, p.black}, {"upper edge", M, 1, p.black}, {"lower edge", M, E - 2, p.black},
          {"outline bottom", M, E - 1, p.black}, {"inside", M, 2, p.prefill}}},
        {'B', height, half,
         {{"top", M, 0, p.highlight}, {"second top", M, 1, p.highlight}, {"bottom", M, E - 1, p.shadow},
          {"second bottom", M, E - 2, p.shadow}, {"inside", M, 2, p.prefill}}},
        // 'D': right and bottom one pixel in, a black bevel, the shadow
        // outline one pixel inside it, a highlight edge inside that and the
        // highlight line on the shrunk bottom.
        {'D', height, Rect{half.l, half.t, half.r - 1, half.b - 1},
         {{"bevel top", M, 0, p.black}, {"outline top", M, 1, p.shadow}, {"edge top", M, 2, p.highlight},
          {"bevel bottom", M, E - 2, p.black}, {"outline bottom", M, E - 1, p.shadow}, {"shadow line", M, E, p.highlight}}},
        // 'E': as 'D' with a highlight bevel and black edges.
        {'E', height, Rect{half.l, half.t, half.r - 1, half.b - 1},
         {{"bevel top", M, 0, p.highlight}, {"outline top", M, 1, p.shadow}, {"edge top", M, 2, p.black},
          {"bevel bottom", M, E - 2, p.highlight}, {"outline bottom", M, E - 1, p.shadow}, {"black line", M, E, p.black}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("frame ") + (char)c.code);
        Prefill();
        ASSERT_EQ(drw_DrawBox(row, col, width, c.height, c.code, 0, 0), 0);
        for (const Probe& pr : c.probes) {
            int x = X(pr.x, c.rect), y = Y(pr.y, c.rect);
            EXPECT_EQ(At(x, y), pr.colour) << pr.where << " at " << x << "," << y;
        }
    }
}

// In the full 3D look repeat-group boxes and line boxes become bevels and
// group boxes the 'd' shadow style.
TEST_F(Boxes, FullThreeDLookSwapsStyles)
{
    const i16 row = 4, col = 5, width = 200, height = 30;
    Pens p = NamedPens();
    wl_CurOptions()[WO_FLAGS32] |= WO32_3D;
    ASSERT_EQ(ctl_Get3DLevel(), 2);
    struct Case {
        FrameCode code, as;
    } cases[] = {{'R', 'P'}, {'Q', 'd'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("frame ") + (char)c.code);
        Prefill();
        ASSERT_EQ(drw_DrawBox(row, col, width, height, c.as, 0, 0), 0);
        GdiFlush();
        std::vector<u32> expected(bits, bits + kWidth * kHeight);
        EXPECT_FALSE(Untouched());
        Prefill();
        ASSERT_EQ(drw_DrawBox(row, col, width, height, c.code, 0, 0), 0);
        GdiFlush();
        EXPECT_TRUE(std::vector<u32>(bits, bits + kWidth * kHeight) == expected);
    }
    // 'l' keeps its own rectangle and draws the two-pixel bevel in it.
    Prefill();
    ASSERT_EQ(drw_DrawBox(row, col, width, 0, 'l', 0, 0), 0);
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row), mid = x0 + g_units.tenth_cols(width) / 2;
    const i32 bottom = y0 + g_units.tenth_rows(240 / unit_CellHeight());
    EXPECT_EQ(At(mid, y0), p.shadow);
    EXPECT_EQ(At(mid, y0 + 1), p.black);
    EXPECT_EQ(At(mid, bottom - 1), p.highlight);
    EXPECT_EQ(At(mid, bottom - 2), p.face);
    EXPECT_EQ(At(mid, bottom), kPrefill);
    wl_CurOptions()[WO_FLAGS32] &= (u8)~WO32_3D;
}

TEST_F(Boxes, FillStylesFillInsideTheirEdges)
{
    const i16 row = 3, col = 4, width = 100, height = 20;
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row);
    const i32 W = g_units.tenth_cols(width), H = g_units.tenth_rows(height);
    u32 fill = Dib(clr_GetColourRef(2, 'b'));
    ASSERT_NE(fill, kPrefill);

    // 't' with a fill colour: the inside is filled one pixel in, the edge
    // columns stay as they were.
    ASSERT_EQ(drw_DrawBox(row, col, width, height, 't', 0, 2), 0);
    i32 l = x0 - 2, t = y0 - 2, r = x0 - 2 + W + 4, b = y0 - 2 + H + 4;
    EXPECT_EQ(At((l + r) / 2, (t + b) / 2), fill);
    EXPECT_EQ(At(l, (t + b) / 2), kPrefill);
    EXPECT_EQ(At(r - 1, (t + b) / 2), kPrefill);

    // No frame with a fill colour: exactly the item's rectangle.
    Prefill();
    ASSERT_EQ(drw_DrawBox(row, col, width, height, 0, 0, 2), 0);
    EXPECT_EQ(At(x0, y0), fill);
    EXPECT_EQ(At(x0 + W - 1, y0 + H - 1), fill);
    EXPECT_EQ(At(x0 - 1, y0), kPrefill);
    EXPECT_EQ(At(x0 + W, y0 + H - 1), kPrefill);
    EXPECT_EQ(At(x0, y0 + H), kPrefill);
}

TEST_F(Boxes, EraseOnlyInvalidatesTheOldFramesArea)
{
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    ValidateRect(window, nullptr);
    const i16 row = 2, col = 3, width = 80, height = 20;
    ASSERT_EQ(drw_DrawBox(row, col, width, height, 0, 't', 0), 0);
    EXPECT_TRUE(Untouched());
    RECT update = {};
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    i32 l = g_units.cols(col) - 2, t = g_units.rows(row) - 2;
    EXPECT_EQ(update.left, l);
    EXPECT_EQ(update.top, t);
    EXPECT_EQ(update.right, l + g_units.tenth_cols(width) + 4);
    EXPECT_EQ(update.bottom, t + g_units.tenth_rows(height) + 4);
}

TEST_F(Boxes, ControlFramesFollowTheControlAndIgnoreHandlesOfNoWindow)
{
    ftk::Def d;
    d.id = 1;
    d.row = 3;
    d.column = 4;
    d.width = 100;
    d.kind = 'e';
    ASSERT_EQ(ftk::Put(d), 0);
    ASSERT_TRUE(fld_HasCurrent());
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 90, 22, window, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    RECT wr = {};
    GetWindowRect(edit, &wr);
    const i32 cw = wr.right - wr.left, chh = wr.bottom - wr.top;
    Pens p = NamedPens();

    struct Case {
        const char* what;
        HWND handle;
        bool drawn;
    };
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    const Case cases[] = {
        {"live edit control", edit, true},
        {"destroyed window", gone, false},
        {"no handle", nullptr, false},
        {"forged handle", (HWND)(uintptr_t)0x7FFF1234, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefill();
        wr_i32(fld_CurOwn() + FN_CONTROL_HANDLE, (i32)(uintptr_t)c.handle);
        ASSERT_EQ(drw_DrawBox(d.row, d.column, d.width, 0, 'S', 0, 0), 0);
        if (!c.drawn) {
            EXPECT_TRUE(Untouched());
            continue;
        }
        // 'S' around an edit: 2 pixels left, 3 up, the control's size + 4.
        i32 l = g_units.cols(d.column) - 2, t = g_units.rows(d.row) - 3;
        i32 r = l + cw + 4, b = t + chh + 4;
        i32 mx = (l + r) / 2, my = (t + b) / 2;
        EXPECT_EQ(At(mx, t), p.black);
        EXPECT_EQ(At(l, my), p.black);
        EXPECT_EQ(At(mx, b - 1), p.black);
        EXPECT_EQ(At(r - 1, my), p.black);
        EXPECT_EQ(At(mx, t + 1), p.shadow);
        EXPECT_EQ(At(mx, b - 2), p.highlight);
        EXPECT_EQ(At(mx, b), kPrefill);
    }
    DestroyWindow(edit);
}

TEST_F(Boxes, UnusableSizesDrawNothingOrAreClamped)
{
    struct Case {
        i16 width, height;
        FrameCode code;
        bool anything;
    };
    const Case cases[] = {
        {0, 0, 'Q', true},  // half a cell around nothing is still a frame
        {-400, 20, 'l', false},
        {80, -32000, 'l', false},
        {-32768, -32768, 'Q', false},
        {32767, 32767, '3', true},
        {32767, 32767, 'P', true},
        {-32768, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + (char)(c.code ? c.code : '0'));
        Prefill();
        EXPECT_EQ(drw_DrawBox(2, 2, c.width, c.height, c.code, 0, 2), 0);
        EXPECT_EQ(!Untouched(), c.anything);
    }
    // Cell fills of negative sizes fill nothing.
    Prefill();
    EXPECT_EQ(drw_FillCellRect(1, 0, 1, -50, 20, 2), 0);
    EXPECT_EQ(drw_FillNominalRect(4, 4, 10, -3, 2), 0);
    EXPECT_TRUE(Untouched());
}

TEST_F(Boxes, GradientRunsFromTheBackgroundToItsEnd)
{
    // Colour 20: a gradient background from (250, 10, 0) to (0, 40, 250),
    // horizontal; colour 21 the same, vertical ('v' in the end's kind).
    auto rec = [](i16 id, u8 end_kind) {
        std::vector<u8> b(36, 0);
        wr_i16(&b[2], 8);
        wr_i16(&b[4], 2);
        wr_i16(&b[6], 24);
        wr_i16(&b[10], id);
        u8 fg[8] = {0, 'r', 0, 0, 0, 0, 0, 0};
        u8 bg[8] = {0, 'g', 0, 0, 250, 10, 0, 0};
        u8 end[8] = {0, end_kind, 0, 0, 0, 40, 250, 0};
        memcpy(&b[12], fg, 8);
        memcpy(&b[20], bg, 8);
        memcpy(&b[28], end, 8);
        return b;
    };
    std::vector<u8> h = rec(20, 'r'), v = rec(21, 'v');
    ASSERT_EQ(fnt_PutColourDef(h.data()), 0);
    ASSERT_EQ(fnt_PutColourDef(v.data()), 0);
    ASSERT_EQ(clr_GetColourKind(20, 'b'), 'g');

    const u32 from = 250u << 16 | 10u << 8 | 0u, to = 0u << 16 | 40u << 8 | 250u;
    // Each channel of the far edge lies within one step of the end colour.
    auto near_end = [&](u32 c, int steps) {
        for (int shift : {16, 8, 0}) {
            int got = (int)(c >> shift & 0xFF), want = (int)(to >> shift & 0xFF), start = (int)(from >> shift & 0xFF);
            int step = (abs(want - start) + steps - 1) / steps;
            if (abs(got - want) > step) return false;
        }
        return true;
    };

    RECT r = {10, 20, 110, 60};
    ASSERT_EQ(drw_GradientFill(&r, 20), 0);
    EXPECT_EQ(At(10, 20), from);
    EXPECT_EQ(At(10, 59), from);  // horizontal: the whole left column
    EXPECT_TRUE(near_end(At(109, 59), 100)) << std::hex << At(109, 59);
    EXPECT_EQ(At(109, 20), At(109, 59));
    EXPECT_EQ(At(9, 20), kPrefill);
    EXPECT_EQ(At(110, 59), kPrefill);

    Prefill();
    RECT rv = {10, 20, 50, 120};
    ASSERT_EQ(drw_FillRect(&rv, 21), 0);  // a gradient colour fills as a gradient
    EXPECT_EQ(At(10, 20), from);
    EXPECT_EQ(At(49, 20), from);  // vertical: the whole top row
    EXPECT_TRUE(near_end(At(49, 119), 100)) << std::hex << At(49, 119);
    EXPECT_EQ(At(10, 119), At(49, 119));
}

}  // namespace
