// Bitmap services checked as pixels of 32-bit DIB sections: alpha blending,
// the transparent copy, colour-table transparency and palettes that keep to
// the table the image declares, bitmap files with damaged headers (read
// from buffers that end at a guard page) and the capture of a real panel
// window written out as a bitmap file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

namespace {

typedef std::vector<u8> Bytes;

// A top-down 32-bit DIB section in a memory DC whose pixels are read and
// written with their alpha.
struct Surface : dtk::Dib {
    Surface(int w, int h) : dtk::Dib(w, h) {}
    u32& At(int x, int y) { return Raw(x, y); }
};

u32 Argb(u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; }

// The bytes copied to the end of a page whose next page is not accessible:
// a read past their end faults.
struct Guarded {
    u8* base = nullptr;
    u8* data = nullptr;
    i32 size = 0;
    explicit Guarded(const Bytes& b)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        DWORD page = si.dwPageSize;
        DWORD pages = (DWORD)((b.size() + page - 1) / page) + 1;
        base = static_cast<u8*>(VirtualAlloc(nullptr, pages * page, MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
        data = base + (pages - 1) * page - b.size();
        memcpy(data, b.data(), b.size());
        size = (i32)b.size();
    }
    ~Guarded() { VirtualFree(base, 0, MEM_RELEASE); }
};

// A bitmap file: 14-byte file header, 40-byte info header, the colour table
// and the pixel rows (bottom-up, rows padded to 4 bytes).
struct BmpDesc {
    i32 width = 4, height = 2;
    i16 bits = 8;
    u32 used = 0;                 // biClrUsed as written
    std::vector<u32> table;       // 0x00RRGGBB entries written
    Bytes pixels;                 // written as they stand
};

Bytes BmpFile(const BmpDesc& s)
{
    Bytes b(14 + 40, 0);
    b[0] = 'B';
    b[1] = 'M';
    wr_u32(&b[14], 40);
    wr_i32(&b[18], s.width);
    wr_i32(&b[22], s.height);
    wr_i16(&b[26], 1);
    wr_i16(&b[28], s.bits);
    wr_u32(&b[46], s.used);
    for (u32 c : s.table) {
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back((c >> 16) & 0xFF);
        b.push_back(0);
    }
    wr_u32(&b[10], (u32)b.size());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    wr_u32(&b[2], (u32)b.size());
    return b;
}

// A sound 4 x 2 8-bit image of four colours (biClrUsed 4): the bottom row
// red, the top row green.
BmpDesc SoundDesc()
{
    BmpDesc s;
    s.used = 4;
    s.table = {0xFF0000, 0x00FF00, 0xFFFFFF, 0x0000FF};
    s.pixels = {0, 0, 0, 0, 1, 1, 1, 1};
    return s;
}

class Bitmaps : public testing::Test {
protected:
    void TearDown() override { engine_dc = nullptr; }
};

}  // namespace

TEST_F(Bitmaps, AlphaBlendPutsPremultipliedPixelsOverTheBackground)
{
    Surface dst(4, 1), src(4, 1);
    // Background channels of 0 and 255 keep the blend exact whatever the rounding.
    dst.Fill(Argb(0, 255, 0, 255));
    src.At(0, 0) = Argb(128, 64, 100, 0);   // half covered
    src.At(1, 0) = Argb(255, 10, 20, 30);   // opaque
    src.At(2, 0) = Argb(0, 0, 0, 0);        // clear
    src.At(3, 0) = Argb(128, 128, 0, 128);  // half covered, full premultiplied white-magenta
    engine_dc = dst.dc;
    ASSERT_EQ(dc_AlphaBlend(engine_dc, 0, 0, 4, 1, src.dc, 0, 0, 4, 1), 1);
    // result = source + background x (255 - alpha) / 255
    auto blend = [](u32 s, u32 d, u32 a) { return s + d * (255 - a) / 255; };
    struct {
        int x;
        u32 a, r, g, b;
    } cases[] = {{0, 128, 64, 100, 0}, {1, 255, 10, 20, 30}, {2, 0, 0, 0, 0}, {3, 128, 128, 0, 128}};
    for (const auto& c : cases) {
        EXPECT_EQ(dst.Rgb(c.x, 0), RGB(blend(c.r, 255, c.a), blend(c.g, 0, c.a), blend(c.b, 255, c.a)))
            << "pixel " << c.x;
    }
}

TEST_F(Bitmaps, TransparentCopyLeavesTheTransparentColoursPixelsAlone)
{
    const COLORREF key = RGB(255, 0, 255);
    Surface dst(6, 6), src(4, 4);
    dst.Fill(Argb(0, 0, 0, 200));  // blue
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.At(x, y) = (x + y) % 2 == 0 ? Argb(0, 255, 0, 255) : Argb(0, 200, 30, 10);
    SetTextColor(src.dc, RGB(1, 2, 3));
    SetBkColor(src.dc, RGB(4, 5, 6));
    ASSERT_EQ(dc_TransparentBlt(dst.dc, src.dc, 1, 1, 4, 4, key), 0);
    // The source DC's colours are its own again afterwards.
    EXPECT_EQ(GetTextColor(src.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(src.dc), RGB(4, 5, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            bool transparent = !inside || ((x - 1) + (y - 1)) % 2 == 0;
            EXPECT_EQ(dst.Rgb(x, y), transparent ? RGB(0, 0, 200) : RGB(200, 30, 10)) << x << "," << y;
        }
}

TEST_F(Bitmaps, TransparentColourKeepsToTheDeclaredTable)
{
    // Two colours of four are white; the first pixel names entry 2 (white).
    // The pixel bytes right after the table look like white entries too: a
    // table read as 256 entries would rewrite them.
    struct Case {
        const char* what;
        i16 bits;
        ColourCode code;
        u8 first_pixel;
        bool replaced;
    } cases[] = {
        {"8 bits, transparent background", 8, 10, 2, true},
        {"8 bits, coloured background", 8, 1, 2, true},
        {"4 bits, key in the high half", 4, 1, 0x2F, true},
        {"8 bits, first pixel past the table", 8, 1, 9, false},
        {"4 bits, first pixel past the table", 4, 1, 0x9F, false},
    };
    for (const Case& c : cases) {
        BmpDesc s;
        s.bits = c.bits;
        s.width = 8;
        s.height = 1;
        s.used = 4;
        s.table = {0xFFFFFF, 0x102030, 0xFFFFFF, 0x405060};
        s.pixels = {c.first_pixel, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        Bytes file = BmpFile(s);
        Guarded g(file);
        DibView view;
        ASSERT_EQ(dc_ViewBitmapFile(g.data, g.size, &view), 0) << c.what;
        EXPECT_EQ(view.colours, 4) << c.what;
        ASSERT_EQ(dc_ApplyTransparentColour(&view, c.code), 0) << c.what;
        COLORREF want = c.code == 10 ? RGB(255, 255, 255) : clr_GetColourRef(c.code, 'b');
        u8* table = g.data + 14 + 40;
        for (int k = 0; k < 4; ++k) {
            bool white = k == 0 || k == 2;
            COLORREF got = RGB(table[k * 4 + 2], table[k * 4 + 1], table[k * 4]);
            COLORREF expect = white && c.replaced ? want : (COLORREF)(k == 1 ? RGB(0x10, 0x20, 0x30)
                                                                   : k == 3 ? RGB(0x40, 0x50, 0x60)
                                                                            : RGB(255, 255, 255));
            EXPECT_EQ(got, expect) << c.what << " entry " << k;
        }
        EXPECT_EQ(memcmp(g.data + 14 + 40 + 16, s.pixels.data(), s.pixels.size()), 0) << c.what << ": pixels kept";
    }
}

TEST_F(Bitmaps, PalettesOnPaletteDisplaysOnly)
{
    BmpDesc s = SoundDesc();
    Bytes file = BmpFile(s);
    Guarded g(file);
    DibView view;
    ASSERT_EQ(dc_ViewBitmapFile(g.data, g.size, &view), 0);

    HPALETTE own = nullptr, shared = nullptr;
    for (i16 colours : {16, 257, 16777})
        EXPECT_EQ(dc_CreateImagePalette(1, &view, &own, colours, &shared, nullptr), 0) << colours;
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(shared, nullptr);

    // The image's own palette holds the four declared colours, no more.
    ASSERT_EQ(dc_CreateImagePalette(1, &view, &own, 256, &shared, nullptr), 1);
    ASSERT_NE(own, nullptr);
    PALETTEENTRY e[256] = {};
    ASSERT_EQ(GetPaletteEntries(own, 0, 256, e), 4u);
    EXPECT_EQ(RGB(e[0].peRed, e[0].peGreen, e[0].peBlue), RGB(255, 0, 0));
    EXPECT_EQ(RGB(e[3].peRed, e[3].peGreen, e[3].peBlue), RGB(0, 0, 255));
    EXPECT_EQ(shared, nullptr);
    // Asked again (every paint of the image asks), the image keeps the
    // palette it has: no second palette is made.
    HPALETTE made = own;
    ASSERT_EQ(dc_CreateImagePalette(1, &view, &own, 256, &shared, nullptr), 1);
    EXPECT_EQ(own, made);
    DeleteObject(own);

    // The shared palette: 40 system entries, then the colour cube, made once.
    ASSERT_EQ(dc_CreateImagePalette(0, &view, &own, 256, &shared, nullptr), 1);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(GetPaletteEntries(shared, 0, 256, e), 256u);
    EXPECT_EQ(RGB(e[40].peRed, e[40].peGreen, e[40].peBlue), RGB(0, 0, 0));
    EXPECT_EQ(RGB(e[41].peRed, e[41].peGreen, e[41].peBlue), RGB(51, 0, 0));
    EXPECT_EQ(RGB(e[46].peRed, e[46].peGreen, e[46].peBlue), RGB(0, 51, 0));
    EXPECT_EQ(RGB(e[76].peRed, e[76].peGreen, e[76].peBlue), RGB(0, 0, 51));
    EXPECT_EQ(RGB(e[255].peRed, e[255].peGreen, e[255].peBlue), RGB(255, 255, 255));
    HPALETTE first = shared;
    ASSERT_EQ(dc_CreateImagePalette(0, &view, &own, 256, &shared, nullptr), 1);
    EXPECT_EQ(shared, first);
    DeleteObject(shared);
}

TEST_F(Bitmaps, DamagedBitmapFilesDrawNothing)
{
    std::string dir = tk_TempDir("damaged");
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"not BM", [](Bytes& b) { b[0] = 'X'; }},
        {"header size 20", [](Bytes& b) { wr_u32(&b[14], 20); }},
        {"header size 0x7FFFFFFF", [](Bytes& b) { wr_u32(&b[14], 0x7FFFFFFF); }},
        {"header size 124 past the end", [](Bytes& b) { wr_u32(&b[14], 124); }},
        {"huge width", [](Bytes& b) { wr_i32(&b[18], 100000); }},
        {"negative width", [](Bytes& b) { wr_i32(&b[18], -4); }},
        {"huge height", [](Bytes& b) { wr_i32(&b[22], 0x7FFFFFFF); }},
        {"huge top-down height", [](Bytes& b) { wr_i32(&b[22], -100000); }},
        {"sides that fit but rows that do not", [](Bytes& b) {
             wr_i32(&b[18], 30000);
             wr_i32(&b[22], 30000);
         }},
        {"zero height", [](Bytes& b) { wr_i32(&b[22], 0); }},
        {"no planes", [](Bytes& b) { wr_i16(&b[26], 0); }},
        {"bit count 7", [](Bytes& b) { wr_i16(&b[28], 7); }},
        {"300 colours", [](Bytes& b) { wr_u32(&b[46], 300); }},
        {"4-bit image with 20 colours", [](Bytes& b) { wr_i16(&b[28], 4); wr_u32(&b[46], 20); }},
        {"colour count past the end", [](Bytes& b) { wr_u32(&b[46], 256); }},
        {"JPEG compression", [](Bytes& b) { wr_u32(&b[30], BI_JPEG); }},
        {"run lengths past the end", [](Bytes& b) {
             wr_u32(&b[30], BI_RLE8);
             wr_u32(&b[34], 4096);
         }},
        {"pixel offset past the end", [](Bytes& b) { wr_u32(&b[10], (u32)b.size() + 100); }},
        {"pixel offset at the end", [](Bytes& b) { wr_u32(&b[10], (u32)b.size()); }},
        {"pixel offset inside the header", [](Bytes& b) { wr_u32(&b[10], 20); }},
        {"truncated pixel rows", [](Bytes& b) { b.resize(b.size() - 3); }},
        {"only a file header", [](Bytes& b) { b.resize(16); }},
    };
    Surface s(8, 8);
    engine_dc = s.dc;
    RECT r = {0, 0, 8, 8};

    // The sound file draws: red at the bottom, green on top.
    {
        Bytes file = BmpFile(SoundDesc());
        ASSERT_TRUE(tk_WriteFile(dir + "sound.bmp", file));
        Bytes read = tk_ReadFile(dir + "sound.bmp");
        Guarded g(read);
        s.Fill(Argb(0, 1, 2, 3));
        ASSERT_EQ(dc_DrawBitmapFile(g.data, g.size, &r), 0);
        EXPECT_EQ(s.Rgb(1, 7), RGB(255, 0, 0));
        EXPECT_EQ(s.Rgb(1, 0), RGB(0, 255, 0));
    }
    for (const Case& c : cases) {
        Bytes file = BmpFile(SoundDesc());
        c.damage(file);
        std::string path = dir + "damaged.bmp";
        ASSERT_TRUE(tk_WriteFile(path, file)) << c.what;
        Bytes read = tk_ReadFile(path);
        Guarded g(read);
        DibView view;
        EXPECT_EQ(dc_ViewBitmapFile(g.data, g.size, &view), 1) << c.what;
        EXPECT_EQ(view.info, nullptr) << c.what;
        s.Fill(Argb(0, 1, 2, 3));
        EXPECT_EQ(dc_DrawBitmapFile(g.data, g.size, &r), 1) << c.what;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(s.Rgb(x, y), RGB(1, 2, 3)) << c.what;
    }
    tk_RemoveDir(dir);
}

// ---------------------------------------------------------------------------
// Capture of a real panel window

namespace {

class WindowImage : public Bitmaps {
protected:
    std::vector<u8> converse;
    std::string dir;

    void SetUp() override
    {
        EndRun();
        dir = tk_TempDir("capture");
        ASSERT_EQ(dtk::StartPanelFile(dir + "cap.pan", 10, converse), 0);
        // The window only: no panel is loaded in it.
        ASSERT_NE(dtk::OpenPanelWindow("SHOT", 30, 8, 0, 0, false), 0);
    }
    void TearDown() override
    {
        Bitmaps::TearDown();
        EndRun();
        tk_RemoveDir(dir);
    }
    static void EndRun()
    {
        evt_SetConversationRunning(false);
        fld_ClearCurrent();
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        wp_ResetWindowProc();
    }
    static HWND Shot() { return (HWND)(uintptr_t)rd_u32(wl_CurState() + WS_HWND); }
};

// The surface as a bottom-up 32-bit bitmap file.
Bytes SurfaceFile(Surface& s, int width, int height)
{
    Bytes b(14 + 40, 0);
    b[0] = 'B';
    b[1] = 'M';
    wr_u32(&b[10], 54);
    wr_u32(&b[14], 40);
    wr_i32(&b[18], width);
    wr_i32(&b[22], height);
    wr_i16(&b[26], 1);
    wr_i16(&b[28], 32);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            u32 v = s.At(x, y);
            for (int k = 0; k < 4; ++k) b.push_back((v >> (8 * k)) & 0xFF);
        }
    wr_u32(&b[2], (u32)b.size());
    return b;
}

}  // namespace

TEST_F(WindowImage, CaptureOfAWindowIntoABitmapFile)
{
    HWND shot = Shot();
    ASSERT_NE(shot, nullptr);
    i16 current = wl_CurId();

    // A window not shown yet is shown for its image.
    {
        Surface first(8, 8);
        engine_dc = first.dc;
        print_mode = 0;
        if (wl_CurOptions()[WO_DISPLAY_STATE] != WO_DISPLAY_SHOWN) {
            RECT r = {0, 0, 8, 8};
            ASSERT_EQ(dc_BlitWindowImage("SHOT", &r, 'f'), 0);
            EXPECT_EQ(wl_CurOptions()[WO_DISPLAY_STATE], WO_DISPLAY_SHOWN);
            EXPECT_EQ(engine_dc, first.dc) << "the current DC is put back";
        }
        engine_dc = nullptr;
    }
    ASSERT_TRUE(IsWindowVisible(shot));
    win_FlushMessages();
    RECT wr;
    GetWindowRect(shot, &wr);
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);

    // The client area in a colour of its own, so that the image shows it.
    HDC own = GetDC(shot);
    RECT client;
    GetClientRect(shot, &client);
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 60));
    FillRect(own, &client, brush);
    DeleteObject(brush);
    ReleaseDC(shot, own);
    GdiFlush();

    Surface s(width + 20, height + 20);
    s.Fill(Argb(0, 1, 2, 3));
    engine_dc = s.dc;
    RECT r = {0, 0, 1, 1};
    ASSERT_EQ(dc_BlitWindowImage("SHOT.PRN", &r, 'i'), 0);
    EXPECT_EQ(wl_CurId(), current);
    EXPECT_EQ(r.right, dc_Scale96X((i16)width));
    EXPECT_EQ(r.bottom, dc_Scale96Y((i16)height));
    int cw = r.right < s.width ? r.right : s.width, ch = r.bottom < s.height ? r.bottom : s.height;

    // Where the client area lies inside the whole window.
    POINT origin = {0, 0};
    ClientToScreen(shot, &origin);
    int cx = origin.x - wr.left + client.right / 2, cy = origin.y - wr.top + client.bottom / 2;
    if (r.right == width && r.bottom == height) {
        EXPECT_EQ(s.Rgb(cx, cy), RGB(10, 200, 60));
    }

    Bytes file = SurfaceFile(s, cw, ch);
    std::string path = dir + "shot.bmp";
    ASSERT_TRUE(tk_WriteFile(path, file));
    Bytes read = tk_ReadFile(path);
    DibView view;
    ASSERT_EQ(dc_ViewBitmapFile(read.data(), (i32)read.size(), &view), 0);
    EXPECT_EQ(view.width, dc_Scale96X((i16)width));
    EXPECT_EQ(view.height, dc_Scale96Y((i16)height));

    // An unknown window draws nothing and leaves the selection alone.
    s.Fill(Argb(0, 1, 2, 3));
    RECT none = {0, 0, 5, 5};
    EXPECT_EQ(dc_BlitWindowImage("NOSUCH", &none, 'i'), 0);
    EXPECT_EQ(none.right, 5);
    EXPECT_EQ(s.Rgb(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(wl_CurId(), current);

    // Fill and aspect fits of the same image.
    RECT fill = {0, 0, 10, 10};
    ASSERT_EQ(dc_BlitWindowImage("SHOT", &fill, 'f'), 0);
    EXPECT_EQ(fill.right, 10);
    EXPECT_EQ(fill.bottom, 10);
    EXPECT_NE(s.Rgb(5, 5), RGB(1, 2, 3));
    RECT aspect = {0, 0, 100, 100};
    ASSERT_EQ(dc_BlitWindowImage("SHOT", &aspect, 'a'), 0);
    i16 ax = 0, ay = 0, aw = 100, ah = 100;
    img_FitAspect((i16)width, (i16)height, &ax, &ay, &aw, &ah);
    EXPECT_EQ(aspect.left, ax);
    EXPECT_EQ(aspect.top, ay);
    EXPECT_EQ(aspect.right - aspect.left, aw);
    EXPECT_EQ(aspect.bottom - aspect.top, ah);
}
