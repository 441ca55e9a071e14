// Cell lines, line characters, group box titles, the focus mark, inverted
// rectangles (also through function code 144) and text measuring, probed as
// pixels of a 32-bit DIB section that is the engine's current DC.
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
#include "runtime/windows/mouse.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr u32 kPrefill = 0x0A64C8;

class Lines : public ftk::FieldPanel {
protected:
    HWND window = nullptr;
    dtk::Dib surface;
    HDC& dc = surface.dc;
    u32*& bits = surface.bits;

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        clr_FreeAllColours();
        mou_SetFocusFrameState(0);
        LoadEmpty("LINES");
        ASSERT_NE(wl_CurState(), nullptr);
        window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        dtk::BindCell(window);

        ASSERT_TRUE(surface.Create(kWidth, kHeight));
        engine_dc = dc;
        Prefill();
    }

    void TearDown() override
    {
        mou_SetFocusFrameState(0);
        engine_dc = nullptr;
        surface.Destroy();
        if (window != nullptr) DestroyWindow(window);
        clr_FreeAllColours();
        ftk::FieldPanel::TearDown();
    }

    void Prefill() { surface.Fill(kPrefill); }

    // A pattern in which every pixel differs from its neighbours.
    void Pattern()
    {
        GdiFlush();
        for (int k = 0; k < kWidth * kHeight; ++k) bits[k] = (u32)(k * 2654435761u) & 0xFFFFFF;
    }

    std::vector<u32> Snapshot() { return surface.Snapshot(); }

    u32 At(int x, int y)
    {
        GdiFlush();
        return bits[y * kWidth + x] & 0xFFFFFF;
    }

    static u32 Dib(COLORREF c) { return dtk::DibOf(c); }
};

TEST(LineShapes, EveryCodeHasTheShapeOfItsGroup)
{
    struct Group {
        u8 shape;
        std::vector<int> codes;
    };
    const Group groups[] = {
        {0, {183, 184, 187, 191}}, {1, {201, 213, 214, 218}}, {2, {192, 200, 211, 212}},
        {3, {188, 189, 190, 217}}, {4, {197, 206, 215, 216}}, {5, {194, 203, 209, 210}},
        {6, {196, 205, 220, 223}}, {7, {180, 181, 182, 185}}, {8, {195, 198, 199, 204}},
        {9, {193, 202, 207, 208}}, {10, {176, 177, 178, 179, 186, 219, 221, 222}},
    };
    int seen = 0;
    for (const Group& g : groups)
        for (int code : g.codes) {
            EXPECT_EQ(dc_LineCharShape((u8)code), g.shape) << code;
            ++seen;
        }
    EXPECT_EQ(seen, 48);  // every code of 176..223 is in one group
    for (int code : {0, 65, 175, 224, 255}) EXPECT_EQ(dc_LineCharShape((u8)code), 10) << code;
}

TEST_F(Lines, HorizontalLineCharacterRunsAlongTheMiddleRow)
{
    const i16 row = 3, col = 5;
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row), cw = g_units.cols(1), ch = g_units.rows(1);
    u32 pen = Dib(clr_GetColourRef(1, 'f'));
    ASSERT_NE(pen, kPrefill);
    ASSERT_EQ(dc_DrawLineChar(row, col, 196, 1, 0), 0);
    for (int y = y0 - 2; y <= y0 + ch + 1; ++y)
        for (int x = x0 - 2; x <= x0 + cw + 1; ++x) {
            bool on = y == y0 + ch / 2 && x >= x0 && x < x0 + cw;
            EXPECT_EQ(At(x, y), on ? pen : kPrefill) << x << "," << y;
        }
}

// Every line character draws the arms of its shape from the cell's centre to
// the middle of the edges it names, and nothing in the cell's corners.
TEST_F(Lines, EveryLineCharacterDrawsTheArmsOfItsShape)
{
    enum { L = 1, R = 2, U = 4, D = 8 };
    const int arms[11] = {L | D, R | D, U | R, L | U, L | R | U | D, L | R | D, L | R, U | D | L, U | D | R, L | R | U, U | D};
    const i16 row = 3, col = 5;
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row), cw = g_units.cols(1), ch = g_units.rows(1);
    const i32 cx = x0 + cw / 2, cy = y0 + ch / 2;
    const u32 pen = Dib(clr_GetColourRef(1, 'f'));
    for (int code = 176; code <= 223; ++code) {
        SCOPED_TRACE(code);
        Prefill();
        ASSERT_EQ(dc_DrawLineChar(row, col, (u8)code, 1, 0), 0);
        const int a = arms[dc_LineCharShape((u8)code)];
        EXPECT_EQ(At(x0 + 1, cy) == pen, (a & L) != 0) << "left arm";
        EXPECT_EQ(At(x0 + cw - 2, cy) == pen, (a & R) != 0) << "right arm";
        EXPECT_EQ(At(cx, y0 + 1) == pen, (a & U) != 0) << "upper arm";
        EXPECT_EQ(At(cx, y0 + ch - 2) == pen, (a & D) != 0) << "lower arm";
        EXPECT_EQ(At(cx, cy), pen) << "centre";
        EXPECT_EQ(At(x0 + 1, y0 + 1), kPrefill) << "corner";
        EXPECT_EQ(At(x0 + cw - 2, y0 + ch - 2), kPrefill) << "corner";
    }
}

TEST_F(Lines, BoxOfLineCharactersJoinsAtTheCorners)
{
    // ┌──┐ / │  │ / └──┘ in cells (2..5, 4..7).
    const u8 box[3][4] = {{218, 196, 196, 191}, {179, 0, 0, 179}, {192, 196, 196, 217}};
    const i16 top = 2, left = 4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (box[r][c] != 0) {
                ASSERT_EQ(dc_DrawLineChar((i16)(top + r), (i16)(left + c), box[r][c], 1, 0), 0);
            }
    u32 pen = Dib(clr_GetColourRef(1, 'f'));
    const i32 cw = g_units.cols(1), ch = g_units.rows(1);
    const i32 x_left = g_units.cols(left) + cw / 2, x_right = g_units.cols(left + 3) + cw / 2;
    const i32 y_top = g_units.rows(top) + ch / 2, y_bottom = g_units.rows(top + 2) + ch / 2;
    // The top and bottom lines run without a gap from one corner's centre to
    // the other's, the sides likewise.
    for (int x = x_left; x <= x_right; ++x) {
        EXPECT_EQ(At(x, y_top), pen) << "top " << x;
        EXPECT_EQ(At(x, y_bottom), pen) << "bottom " << x;
    }
    for (int y = y_top; y <= y_bottom; ++y) {
        EXPECT_EQ(At(x_left, y), pen) << "left " << y;
        EXPECT_EQ(At(x_right, y), pen) << "right " << y;
    }
    // Nothing outside the corners.
    EXPECT_EQ(At(x_left - 1, y_top), kPrefill);
    EXPECT_EQ(At(x_left, y_top - 1), kPrefill);
    EXPECT_EQ(At(x_right + 1, y_bottom), kPrefill);
    EXPECT_EQ(At(x_right, y_bottom + 1), kPrefill);
    EXPECT_EQ(At((x_left + x_right) / 2, (y_top + y_bottom) / 2), kPrefill);
}

TEST_F(Lines, CellLinesTakeTheirLengthInTenths)
{
    const i16 row = 2, col = 3;
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row);
    u32 pen = Dib(clr_GetColourRef(1, 'f'));
    // 35 tenths of a column: 3.5 columns through the middle of the row.
    ASSERT_EQ(dc_DrawHorizontalLine(row, col, 35, 1, 0), 0);
    const i32 y = y0 + g_units.rows(1) / 2, end = x0 + g_units.tenth_cols(35);
    EXPECT_EQ(At(x0, y), pen);
    EXPECT_EQ(At(end - 1, y), pen);
    EXPECT_EQ(At(end, y), kPrefill);
    EXPECT_EQ(At(x0 - 1, y), kPrefill);
    EXPECT_EQ(At(x0, y - 1), kPrefill);

    Prefill();
    ASSERT_EQ(dc_DrawVerticalLine(row, col, 25, 1, 1), 0);  // shade in the flat look: one line
    const i32 x = x0 + g_units.cols(1) / 2, bottom = y0 + g_units.tenth_rows(25);
    EXPECT_EQ(At(x, y0), pen);
    EXPECT_EQ(At(x, bottom - 1), pen);
    EXPECT_EQ(At(x, bottom), kPrefill);
    EXPECT_EQ(At(x - 1, y0 + 3), kPrefill);

    // Shaded in the full 3D look: code 9's background one pixel to the left,
    // its foreground in the line's place, whatever colour was asked for.
    wl_CurOptions()[WO_FLAGS32] |= WO32_3D;
    ASSERT_EQ(ctl_Get3DLevel(), 2);
    Prefill();
    ASSERT_EQ(dc_DrawVerticalLine(row, col, 25, 1, 1), 0);
    EXPECT_EQ(At(x - 1, y0 + 3), Dib(clr_GetColourRef(9, 'b')));
    EXPECT_EQ(At(x, y0 + 3), Dib(clr_GetColourRef(9, 'f')));
    Prefill();
    ASSERT_EQ(dc_DrawHorizontalLine(row, col, 35, 1, 1), 0);
    EXPECT_EQ(At(x0 + 3, y - 1), Dib(clr_GetColourRef(9, 'b')));
    EXPECT_EQ(At(x0 + 3, y), Dib(clr_GetColourRef(9, 'f')));
    wl_CurOptions()[WO_FLAGS32] &= (u8)~WO32_3D;
}

TEST_F(Lines, GroupTitleInterruptsTheFrameLine)
{
    const i16 row = 4, col = 3, width = 250, height = 40;
    ASSERT_EQ(drw_DrawBox(row, col, width, height, 'Q', 0, 0), 0);
    const i32 cw = g_units.cols(1), ch = g_units.rows(1);
    const i32 x0 = g_units.cols(col), y0 = g_units.rows(row);
    const i32 frame_y = y0 + ch / 2 - ch;
    u32 black = Dib(clr_GetColourRef(4, 'f'));
    ASSERT_EQ(At(x0 + 20, frame_y), black);

    ASSERT_EQ(dc_DrawBoxTitle(row, col, "Title   ", 8, 'Q', 0), 0);
    // The title's font is left in the current DC: measure the trimmed text.
    SIZE size = {};
    GetTextExtentPoint32W(dc, L"Title", 5, &size);
    const i32 left = x0 + 8 + cw / 2 - cw, top = y0 - size.cy - 1;
    ASSERT_GE(frame_y, top);  // the frame line lies within the title's rows
    ASSERT_LT(frame_y, top + size.cy);
    u32 back = Dib(clr_GetColourRef(0, 'b'));
    EXPECT_EQ(At(left + 1, frame_y), back);  // the opaque margin before the text
    EXPECT_EQ(At(left - 2, frame_y), black);
    EXPECT_EQ(At(left + size.cx + 4, frame_y), black);
    bool text = false;  // some pixel of the text in the text colour
    u32 fore = Dib(clr_GetColourRef(0, 'f'));
    for (int y = top; y < top + size.cy; ++y)
        for (int x = left + 2; x < left + 2 + size.cx; ++x) text = text || At(x, y) == fore;
    EXPECT_TRUE(text);

    // Frame code 0 erases: nothing drawn, the title's area invalidated.
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    ValidateRect(window, nullptr);
    std::vector<u32> before = Snapshot();
    ASSERT_EQ(dc_DrawBoxTitle(row, col, "Title", 5, 0, 'Q'), 0);
    EXPECT_EQ(Snapshot(), before);
    RECT update = {};
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_EQ(update.left, left);
    EXPECT_EQ(update.top, top);
    EXPECT_EQ(update.right, left + size.cx + 4);
    EXPECT_EQ(update.bottom, top + size.cy);
}

TEST_F(Lines, InvertingTwiceRestoresEveryPixel)
{
    Pattern();
    std::vector<u32> before = Snapshot();
    const i16 row = 2, col = 3, width = 75, height = 25;
    const i32 l = g_units.cols(col), t = g_units.rows(row);
    const i32 r = l + g_units.tenth_cols(width), b = t + g_units.tenth_rows(height);
    u32 inside = At(l + 3, t + 3), corner = At(l, t), outside = At(r, b);
    ASSERT_EQ(dc_InvertRect(row, col, width, height), 0);
    EXPECT_EQ(At(l + 3, t + 3), ~inside & 0xFFFFFF);
    EXPECT_EQ(At(l, t), ~corner & 0xFFFFFF);  // the border too
    EXPECT_EQ(At(r - 1, b - 1), ~before[(b - 1) * kWidth + r - 1] & 0xFFFFFF);
    EXPECT_EQ(At(r, b), outside);

    // Function code 144 with the same rectangle puts it back.
    // Its block: return field, a table of one part, the part's unread word
    // and then row, column, width and height.
    u8 block[16] = {};
    wr_i16(block + 2, 4);
    wr_i16(block + 4, 10);
    wr_i16(block + 8, row);
    wr_i16(block + 10, col);
    wr_i16(block + 12, width);
    wr_i16(block + 14, height);
    EXPECT_EQ(api_Call(144, block), 0);
    EXPECT_EQ(Snapshot(), before);
    // A part too short for the four values, or a malformed table, inverts nothing.
    wr_i16(block + 4, 8);
    EXPECT_EQ(api_Call(144, block), 1);
    wr_i16(block + 2, 3);
    EXPECT_EQ(api_Call(144, block), 1);
    EXPECT_EQ(Snapshot(), before);

    // Empty and negative sizes invert nothing.
    for (i16 w : {0, -10}) {
        EXPECT_EQ(dc_InvertRect(row, col, w, height), 0);
        EXPECT_EQ(dc_InvertRect(row, col, width, w), 0);
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Lines, FocusMarkToggledTwiceRestoresTheWindow)
{
    ftk::Def d;
    d.id = 1;
    d.row = 3;
    d.column = 6;
    d.width = 120;
    d.height = 10;
    ASSERT_EQ(ftk::Put(d), 0);
    ASSERT_TRUE(fld_HasCurrent());
    Pattern();
    std::vector<u32> before = Snapshot();

    ASSERT_EQ(dc_ToggleFocusFrame(), 0);
    EXPECT_EQ(mou_FocusFrameState(), 1);
    std::vector<u32> marked = Snapshot();
    const i32 l = g_units.cols(d.column) - 2, t = g_units.rows(d.row) - 2;
    const i32 r = l + g_units.tenth_cols(d.width) + 4, b = t + g_units.tenth_rows(d.height) + 4;
    const i32 mx = (l + r) / 2, my = (t + b) / 2;
    EXPECT_EQ(At(l, my), ~before[my * kWidth + l] & 0xFFFFFF);  // the outline is inverted
    EXPECT_EQ(At(mx, t), ~before[t * kWidth + mx] & 0xFFFFFF);
    EXPECT_EQ(At(mx, my), before[my * kWidth + mx]);  // the field itself is not
    EXPECT_EQ(At(mx, t - 4), before[(t - 4) * kWidth + mx]);

    ASSERT_EQ(dc_ToggleFocusFrame(), 0);
    EXPECT_EQ(mou_FocusFrameState(), 0);
    EXPECT_EQ(Snapshot(), before);

    // Its window losing and regaining the focus removes and restores it; a
    // repaint while it is shown draws it again.
    ASSERT_EQ(dc_ToggleFocusFrame(), 0);
    ASSERT_EQ(dc_RefreshFocusFrame(window, 0), 0);
    EXPECT_EQ(mou_FocusFrameState(), 3);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(dc_RefreshFocusFrame(window, 1), 0);
    EXPECT_EQ(mou_FocusFrameState(), 1);
    EXPECT_EQ(Snapshot(), marked);
    GdiFlush();
    std::copy(before.begin(), before.end(), bits);  // what a repaint leaves
    ASSERT_EQ(dc_RefreshFocusFrame(window, 2), 0);
    EXPECT_EQ(mou_FocusFrameState(), 1);
    EXPECT_EQ(Snapshot(), marked);
    // Another window's events leave it alone.
    ASSERT_EQ(dc_RefreshFocusFrame(GetDesktopWindow(), 0), 0);
    EXPECT_EQ(mou_FocusFrameState(), 1);

    // A field whose focus-frame letter is 'n' never shows the mark.
    mou_SetFocusFrameState(0);
    std::copy(before.begin(), before.end(), bits);
    fld_SetChr(FC_CURSOR_SHOW, 'n');
    ASSERT_EQ(dc_ToggleFocusFrame(), 0);
    EXPECT_EQ(mou_FocusFrameState(), 0);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Lines, MeasuringMatchesTheFontsExtent)
{
    // The font that id 0 stands for, measured by the platform.
    fnt_SelectFont(0);
    HFONT font = (HFONT)(uintptr_t)rd_u32(g_font.key + FK_HANDLE);
    if (font == nullptr) font = current_font_handle;
    ASSERT_NE(font, nullptr);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    const char text[] = "Measure me, Wine";
    SIZE size = {};
    GetTextExtentPoint32A(screen, text, (int)strlen(text), &size);
    const char wrap[] = "one two three four five six seven eight nine ten";
    RECT r = {0, 0, g_units.tenth_cols(60), 0};
    DrawTextA(screen, wrap, (int)strlen(wrap), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);

    EXPECT_EQ(dc_MeasureTextWidth(text, (i16)strlen(text), 0), size.cx * 80 / unit_DeviceCellWidth8() + 1);
    EXPECT_EQ(engine_dc, dc);  // the current DC is put back
    i16 height = dc_MeasureTextHeight(wrap, (i16)strlen(wrap), 0, 60);
    EXPECT_EQ(height, (r.bottom - r.top) * 160 / unit_DeviceCellHeight16() + 1);
    EXPECT_GT(height, dc_MeasureTextHeight("one", 3, 0, 60));  // it did wrap
    EXPECT_EQ(engine_dc, dc);

    EXPECT_EQ(dc_MeasureTextWidth("", 0, 0), 1);
    EXPECT_EQ(dc_MeasureTextWidth(nullptr, 5, 0), 1);
    EXPECT_EQ(dc_MeasureTextHeight("", 0, 0, 60), 1);
}

}  // namespace
