// Panel windows on the screen: real windows opened through function code 0
// and read back from Windows (styles, owners, parents, client sizes in
// cells), their placement against the system's scroll-bar metrics, show
// states, titles and icons, host windows (code 117) and destruction (code
// 12). Each window kind also leaves a screenshot (BMP) in the test's temp
// folder as an artefact; pixels are not compared.
#include "runtime/windows/panelwin.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/draw.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/store/prog.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/layer.h"

using namespace ptk;

namespace {

// Values that DescBlock writes into a code 0 block. A test sets the fields it cares about; the
// defaults describe a 40 x 10 window without parent, title mark or menu mark.
struct WinDesc {
    std::string name;
    i16 cols = 40;
    i16 rows = 10;
    char type = 0;
    char show = 'n';  // any letter without a meaning of its own: shown normally
    i16 parent = 0;
    // Row and column count position units (dc_GetPosUnitY and dc_GetPosUnitX pixels), not
    // character cells, and place the client area rather than the frame. They may also hold a
    // centring code such as WS_CENTRE_SCREEN.
    i16 row = 0;
    i16 column = 0;
    // Scroll bars are expected where the virtual size exceeds the visible one; the zeros here ask
    // for none.
    i16 virtual_cols = 0;
    i16 virtual_rows = 0;
    // The mark, not the title text, asks for a caption: the PLAIN case passes a title with mark 0
    // and is expected to have a bare border.
    i16 title_mark = 0;
    i16 menu_mark = 0;
    std::string title;
    u8 flags32 = 0;
    // 'm' is expected to give a vertical bar even when the virtual size fits, 'n' to suppress both
    // bars; 0 leaves it to the sizes.
    char scroll = 0;
    i16 cell_width = 0;
    i16 cell_height = 0;
};

// Handles what is waiting for this thread's windows and returns once the queue is empty, without
// blocking. Tests call it before reading a window back, so that posted messages and pending paints
// have taken effect.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// WindowBlock lays out name, size, show letter and title; the other fields are then written by
// offset into the state and options parts. The two pointers stay valid because the vector is not
// resized after they are taken.
std::vector<u8> DescBlock(const WinDesc& s)
{
    std::vector<u8> b = WindowBlock(s.name, s.cols, s.rows, s.show, s.title);
    u8* state = &b[WE_STATE];
    u8* options = &b[WE_OPTIONS];
    wr_i16(state + WS_PARENT, s.parent);
    wr_i16(state + WS_ROW, s.row);
    wr_i16(state + WS_COLUMN, s.column);
    wr_i16(state + WS_VIRTUAL_COLS, s.virtual_cols);
    wr_i16(state + WS_VIRTUAL_ROWS, s.virtual_rows);
    wr_i16(state + WS_TITLE_MARK, s.title_mark);
    wr_i16(state + WS_MENU_MARK, s.menu_mark);
    wr_i16(state + WS_CELL_WIDTH, s.cell_width);
    wr_i16(state + WS_CELL_HEIGHT, s.cell_height);
    options[WO_TYPE] = (u8)s.type;
    options[WO_FLAGS32] = s.flags32;
    options[WO_SCROLL] = (u8)s.scroll;
    return b;
}

// The entry keeps the handle as 32 bits. Window handles have no more than 32 significant bits, so
// widening the value gives back a usable HWND in a 64-bit build too.
HWND HandleOf(const u8* state) { return (HWND)(uintptr_t)rd_u32(state + WS_HWND); }

// Opens the window; answers its handle (0 when none was created).
HWND Open(const WinDesc& s, i32* result = nullptr)
{
    // A null answer covers three outcomes: code 0 failed, the list has no entry of that name, or
    // the entry holds a zero handle. A test that must tell them apart passes `result`, which takes
    // the raw return code.
    std::vector<u8> b = DescBlock(s);
    i32 r = api_Call(0, b.data());
    if (result != nullptr) *result = r;
    Pump();
    // The lookup also makes the entry current, which the wl_CurState call below relies on and
    // which lets callers read wl_CurState straight after Open.
    if (r != 0 || wl_FindByName(N8(s.name).c_str()) == 0) return nullptr;
    return HandleOf(wl_CurState());
}

// Selects the window by name (code 73).
void Select(const std::string& name) { ASSERT_EQ(CallName(73, name), 0) << name; }

// Reads one word of a window's state and leaves that window current, which matters to a caller
// that goes on to use the current window. A name that is not in the list gives -32768, the lowest
// i16, so that comparisons with real positions and sizes fail instead of passing by chance.
i16 StateWord(const std::string& name, int offset)
{
    if (wl_FindByName(N8(name).c_str()) == 0) return -32768;
    return rd_i16(wl_CurState() + offset);
}

LONG Style(HWND w) { return GetWindowLongA(w, GWL_STYLE); }
LONG ExStyle(HWND w) { return GetWindowLongA(w, GWL_EXSTYLE); }

SIZE ClientSize(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Cells the current window's client area shows, by its device cell: whole
// cells, as the size handling keeps them once the window is shown; a window
// sized by its host counts the partial cell its host gives it too.
void ExpectCellsMatchClient(const std::string& name, bool partial_counts = false)
{
    // Selects the window as a side effect; several tests read wl_CurState after this call. An
    // ASSERT that fails in here leaves only this helper, and the calling test runs on.
    ASSERT_NE(wl_FindByName(N8(name).c_str()), 0);
    const u8* state = wl_CurState();
    HWND w = HandleOf(state);
    SIZE c = ClientSize(w);
    // The cell width is kept times 8 and the height times 16, so that fractions of a pixel
    // survive. With a width of 64 (8 pixels), a client area 320 pixels wide shows 320 * 8 / 64 =
    // 40 columns.
    i32 w8 = rd_u16(state + WS_DEVICE_WIDTH8), h16 = rd_u16(state + WS_DEVICE_HEIGHT16);
    ASSERT_GT(w8, 0);
    ASSERT_GT(h16, 0);
    // Adding one less than the divisor rounds up. For 325 pixels and a width of 64, 2600 / 64
    // gives 40 columns, while (2600 + 63) / 64 gives 41, the partial column included.
    i32 round_w = partial_counts ? w8 - 1 : 0, round_h = partial_counts ? h16 - 1 : 0;
    EXPECT_EQ(rd_i16(state + WS_VISIBLE_COLS), (c.cx * 8 + round_w) / w8) << name;
    EXPECT_EQ(rd_i16(state + WS_VISIBLE_ROWS), (c.cy * 16 + round_h) / h16) << name;
}

// Writes what the screen shows of the window into a BMP file.
void Screenshot(HWND w, const std::string& dir, const std::string& name)
{
    // The copy is taken from the screen and not from the window, so pending paints have to be
    // handled first. Anything lying over the window appears in the picture too.
    Pump();
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes a bottom-up bitmap. BMP files store their rows in the same order, so
    // the bits can be written out unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY));
    // GDI may batch its drawing; the flush makes sure that the copy has reached `bits` before the
    // memory is read directly.
    GdiFlush();
    // Bitmap rows are padded to a multiple of four bytes: 101 pixels need 303 bytes and take (303
    // + 3) & ~3 = 304.
    size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    size_t image = stride * height;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // A 24-bit image has no colour table, so the pixels follow directly after the two headers.
    file.bfOffBits = sizeof file + sizeof(BITMAPINFOHEADER);
    file.bfSize = (DWORD)(file.bfOffBits + image);
    std::vector<unsigned char> out(file.bfSize);
    memcpy(out.data(), &file, sizeof file);
    memcpy(out.data() + sizeof file, &info.bmiHeader, sizeof(BITMAPINFOHEADER));
    memcpy(out.data() + file.bfOffBits, bits, image);
    EXPECT_TRUE(tk_WriteFile(dir + name + ".bmp", out));
    // The bitmap has to leave the DC before it is deleted; GDI does not delete an object that is
    // still selected.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Cells a scroll bar of `pixels` covers with a device cell of `scaled`
// (width x 8 or height x 16).
i32 Covered(i32 pixels, i32 scaled, i32 scale)
{
    // Rounds up to whole cells: the division gives the cells that fit, and one more is added
    // unless they cover the bar exactly. A 17 pixel bar with a scaled width of 64 gives 136 / 64 =
    // 2; two cells cover 16 pixels, so the answer is 3. A 16 pixel bar stays at 2.
    i32 cells = pixels * scale / scaled;
    if ((scaled * cells) / scale != pixels) ++cells;
    return cells;
}

LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Makes a plain visible window of this process that the engine knows nothing about, for use as a
// host or as a foreign handle. The caller destroys it.
HWND MakeHostWindow()
{
    // A window class lives as long as the process and registering the same name twice fails, so
    // the flag outlasts the single test. It is set only on success, which lets a later call try
    // again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PanelWinTestHost";
        registered = RegisterClassA(&wc) != 0;
    }
    HWND host = CreateWindowA("PanelWinTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 500, 360,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    Pump();
    return host;
}

// Gives each test a clean run. SetUp ends whatever run came before; TearDown closes the windows
// while the engine can still find them, handles the messages this leaves behind, and only then
// ends the run.
class PanelWindows : public ::testing::Test {
protected:
    std::string shots;

    void SetUp() override
    {
        EndRun();
        shots = tk_TempDir("panelwin_shots");
    }

    void TearDown() override
    {
        // Code 12 closes the current window, so the first entry is selected again on each pass;
        // one close may remove several entries, since panes go with their parent. The limit of 200
        // ends the loop should a close fail to shorten the list.
        for (int guard = 0; guard < 200 && wl_Count() > 0; ++guard) {
            wl_SelectFirst();
            u8 none[2] = {};
            api_Call(12, none);
        }
        Pump();
        EndRun();
    }

    // The reset drops the host window and the keep-embedded flag. A host left over from one test
    // would otherwise turn the ownerless windows of the next into its children.
    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
        win_ResetPanelWindows();
    }
};

// ---------------------------------------------------------------------------

TEST_F(PanelWindows, EachWindowTypeGetsItsFrameStyleAndShowsItsCells)
{
    // The frame bits are compared for equality after masking with WS_OVERLAPPEDWINDOW, so a frame
    // with too many bits fails as well. The extended bits are only required to be present; others
    // may be set.
    struct Case {
        const char* name;
        char type;
        i16 title_mark;
        i16 menu_mark;
        LONG frame;     // expected frame bits (WS_OVERLAPPEDWINDOW part)
        bool popup;     // WS_POPUP expected
        LONG ex_bits;   // extended bits that must be set
    };
    // Title and menu marks decide the frame when the type is 0: neither gives a bordered popup, a
    // title a dialog-like caption, a menu the full overlapped frame. Later tests use type 'z' to
    // get an overlapped window with neither mark.
    const Case cases[] = {
        {"PLAIN", 0, 0, 0, WS_BORDER, true, 0},
        {"TITLED", 0, 1, 0, WS_CAPTION | WS_SYSMENU, false, WS_EX_DLGMODALFRAME},
        {"MENUED", 0, 0, 1, WS_OVERLAPPEDWINDOW, false, 0},
        {"PANE_P", 'p', 0, 0, WS_BORDER, true, 0},
        {"DIALOG", 'd', 1, 0, WS_CAPTION | WS_SYSMENU, false, WS_EX_DLGMODALFRAME},
        {"TOOLWIN", 'f', 1, 0, WS_CAPTION | WS_SYSMENU, false, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE},
        {"SUNKEN", 's', 0, 0, 0, true, WS_EX_CLIENTEDGE},
        {"EDGED", 'e', 0, 0, 0, true, WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE},
        {"OTHER", 'z', 0, 0, WS_OVERLAPPEDWINDOW, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        WinDesc s;
        s.name = c.name;
        s.type = c.type;
        s.title_mark = c.title_mark;
        s.menu_mark = c.menu_mark;
        s.title = std::string("Window ") + c.name;
        // The windows stay open until TearDown, so each one is shifted against the one before to
        // keep it from being covered exactly.
        s.row = (i16)(20 + 10 * n);
        s.column = (i16)(20 + 20 * n);
        ++n;
        HWND w = Open(s);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(IsWindowVisible(w)) << c.name;
        EXPECT_EQ(Style(w) & WS_OVERLAPPEDWINDOW, c.frame) << c.name;
        EXPECT_EQ((Style(w) & WS_POPUP) != 0, c.popup) << c.name;
        EXPECT_EQ(Style(w) & WS_CHILD, 0) << c.name;
        EXPECT_EQ(ExStyle(w) & c.ex_bits, c.ex_bits) << c.name;
        // No virtual size beyond the visible one: no scroll bars.
        EXPECT_EQ(Style(w) & (WS_HSCROLL | WS_VSCROLL), 0) << c.name;
        EXPECT_EQ(GetMenu(w) != nullptr, c.menu_mark != 0) << c.name;
        ExpectCellsMatchClient(c.name);
        if (c.menu_mark == 0) {
            const u8* state = wl_CurState();
            // Multiplying before dividing keeps the fraction of the cell: with a scaled width of
            // 60, 40 * 60 / 8 is 300 pixels, whereas 40 * (60 / 8) would be 280.
            EXPECT_EQ(ClientSize(w).cx, 40 * rd_u16(state + WS_DEVICE_WIDTH8) / 8) << c.name;
            EXPECT_EQ(ClientSize(w).cy, 10 * rd_u16(state + WS_DEVICE_HEIGHT16) / 16) << c.name;
            EXPECT_EQ(rd_i16(state + WS_VISIBLE_COLS), 40) << c.name;
            EXPECT_EQ(rd_i16(state + WS_VISIBLE_ROWS), 10) << c.name;
        }
        if (c.title_mark != 0) {
            char text[64] = {};
            GetWindowTextA(w, text, sizeof text);
            EXPECT_EQ(std::string(text), s.title) << c.name;
        }
        Screenshot(w, shots, std::string("type_") + c.name);
    }
}

// A 16 x 16 icon file of one colour.
std::vector<unsigned char> IconFile()
{
    const int side = 16;
    // The image part is a 40 byte header, 16 * 16 * 4 = 1024 bytes of colour and 16 rows of 4 mask
    // bytes, together 1128. With the 6 byte file header and one 16 byte directory entry the file
    // has 1150 bytes.
    const u32 image = 40 + side * side * 4 + side * 4;
    std::vector<unsigned char> f(6 + 16 + image, 0);
    wr_i16(&f[2], 1);
    wr_i16(&f[4], 1);
    f[6] = side;
    f[7] = side;
    wr_i16(&f[10], 1);
    wr_i16(&f[12], 32);
    wr_u32(&f[14], image);
    // Offset of the image in the file, just past the file header and the directory entry: 6 + 16 =
    // 22.
    wr_u32(&f[18], 22);
    unsigned char* h = &f[22];
    wr_u32(h, 40);
    wr_i32(h + 4, side);
    // An icon's bitmap header counts the colour rows and the mask rows together, hence twice the
    // side.
    wr_i32(h + 8, side * 2);
    wr_i16(h + 12, 1);
    wr_i16(h + 14, 32);
    wr_u32(h + 20, side * side * 4 + side * 4);
    for (int i = 0; i < side * side; ++i) {
        unsigned char* px = h + 40 + i * 4;
        // Blue, green, red, alpha. The full alpha makes the pixel opaque; the mask that follows
        // the colours keeps the zeros the vector was filled with.
        px[0] = 0x20, px[1] = 0x40, px[2] = 0xE0, px[3] = 0xFF;
    }
    return f;
}

TEST_F(PanelWindows, APanelWindowIsTitledAndGetsThePanelsOwnIcon)
{
    std::string dir = tk_TempDir("panelwin_icon");
    std::vector<u8> create = OpenFileBlock(dir + "icons.pan");
    ASSERT_EQ(api_Call(24, create.data()), 0);
    ASSERT_TRUE(tk_WriteFile(dir + "ICONIC.ico", IconFile()));

    PanelDesc p;
    p.name = "ICONIC";
    p.width = 30;
    p.height = 8;
    p.title = "Orders with icon";
    p.attribute_bytes = {{offsetof(PanelHeaderAttributes, flags68), PA68_PANEL_ICON}};
    ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);
    // The second panel is a copy that differs only in its name and the missing icon flag, so a
    // difference in the icon can come only from these.
    PanelDesc q = p;
    q.name = "NOICON";
    q.attribute_bytes = {};
    ASSERT_EQ(WriteRecord(q.name, PanelBody(q)), 0);

    char previous[MAX_PATH];
    // The icon file is looked up by the panel's name without a folder, so the test makes the
    // folder with ICONIC.ico current while the windows are opened, and goes back afterwards.
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    HWND windows[2] = {};
    for (int k = 0; k < 2; ++k) {
        // Code 0 without a width, naming the panel: the window is the panel's.
        std::vector<u8> block = WindowBlock("IGNORED", 0, 0, 'n');
        memcpy(&block[WE_OPTIONS + WO_PANEL_NAME], N8(k == 0 ? "ICONIC" : "NOICON").data(), 8);
        ASSERT_EQ(api_Call(0, block.data()), 0);
        Pump();
        windows[k] = HandleOf(wl_CurState());
        ASSERT_TRUE(IsWindow(windows[k]));
    }
    SetCurrentDirectoryA(previous);

    for (HWND w : windows) {
        char text[64] = {};
        GetWindowTextA(w, text, sizeof text);
        EXPECT_EQ(std::string(text), "Orders with icon");
        EXPECT_EQ(Style(w) & WS_OVERLAPPEDWINDOW, WS_CAPTION | WS_SYSMENU);
    }
    // WM_GETICON answers an icon given to the window itself, not the icon of its class. Null for
    // the second window therefore means that none was set there, and the first window's icon has
    // to differ from the class icon.
    HICON icon = (HICON)SendMessageA(windows[0], WM_GETICON, ICON_BIG, 0);
    EXPECT_NE(icon, nullptr);
    EXPECT_NE(icon, win_GetClassIcon());
    EXPECT_EQ((HICON)SendMessageA(windows[1], WM_GETICON, ICON_BIG, 0), nullptr);
    Screenshot(windows[0], shots, "titled_with_icon");
}

TEST_F(PanelWindows, ATitleLongerThanItsPartIsCutToThePart)
{
    // Code 0 with a title length beyond the title part.
    WinDesc s;
    s.name = "LONGTTL";
    s.title_mark = 1;
    s.title = "Orders  ";
    std::vector<u8> b = DescBlock(s);
    // The block claims 3000 characters where the title has eight. The caption must stop at the
    // title part and then lose its trailing blanks, leaving "Orders".
    wr_i16(&b[WE_TITLE_LEN], 3000);
    ASSERT_EQ(api_Call(0, b.data()), 0);
    HWND w = HandleOf(wl_CurState());
    ASSERT_TRUE(IsWindow(w));
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    EXPECT_EQ(std::string(text), "Orders");

    // A caller's block standing for the window, whose length in use passes
    // its room: the caption takes the room's characters only.
    std::vector<u8> block = WindowBlock("LONGTTL", 40, 10, 'n', "Customer", 4);
    wr_i16(&block[WE_TITLE_LEN], 32000);
    wr_i16(&block[WE_STATE + WS_TITLE_MARK], 1);
    // The caption is set only through a handle that names a live window, so the block borrows the
    // handle of the window opened above. Its title part has room for 4 characters, which makes
    // "Customer" come out as "Cust".
    wr_u32(&block[WE_STATE + WS_HWND], (u32)(uintptr_t)w);
    wl_Point(block.data());
    win_SetTitleAndIcon();
    GetWindowTextA(w, text, sizeof text);
    EXPECT_EQ(std::string(text), "Cust");
    // Leaves the caller's block before the vector behind it is freed; otherwise the current window
    // would point into released memory.
    wl_SelectFirst();
}

TEST_F(PanelWindows, CentredDialogsSitInTheMiddleOfTheScreenOrOfTheirOwner)
{
    WinDesc main;
    main.name = "MAIN";
    main.type = 'z';
    main.cols = 60;
    main.rows = 20;
    main.row = 10;
    main.column = 20;
    HWND owner = Open(main);
    ASSERT_NE(owner, nullptr);

    struct Case {
        const char* name;
        i16 code;
    };
    // The centring code goes into both row and column in place of a position. MAIN is already
    // open, so the second dialog has an owner to be centred on.
    for (Case c : {Case{"ONSCREEN", WS_CENTRE_SCREEN}, Case{"ONOWNER", WS_CENTRE_OWNER}}) {
        WinDesc s;
        s.name = c.name;
        s.type = 'd';
        s.title_mark = 1;
        s.title = c.name;
        s.cols = 30;
        s.rows = 6;
        s.row = s.column = c.code;
        HWND w = Open(s);
        ASSERT_NE(w, nullptr) << c.name;
        // A dialog is owned by the window that owns the run's windows.
        EXPECT_EQ(GetWindow(w, GW_OWNER), owner) << c.name;
        EXPECT_EQ(Style(w) & WS_CHILD, 0) << c.name;
        // The centring codes are gone from the stored position.
        EXPECT_GE(StateWord(c.name, WS_ROW), 0) << c.name;
        EXPECT_GE(StateWord(c.name, WS_COLUMN), 0) << c.name;
        ExpectCellsMatchClient(c.name);
        RECT wr;
        GetWindowRect(w, &wr);
        i32 width = wr.right - wr.left, height = wr.bottom - wr.top;
        if (c.code == WS_CENTRE_SCREEN) {
            HDC dc = GetDC(w);
            i32 sw = GetDeviceCaps(dc, HORZRES), sh = GetDeviceCaps(dc, VERTRES);
            ReleaseDC(w, dc);
            // The whole window with its frame is centred, not its client area, which is why the
            // outer width and height are used.
            EXPECT_EQ(wr.left, (sw - width) / 2) << c.name;
            EXPECT_EQ(wr.top, (sh - height) / 2) << c.name;
        } else {
            RECT oc;
            GetClientRect(owner, &oc);
            POINT origin = {0, 0};
            ClientToScreen(owner, &origin);
            // The dialog is centred on the owner's client area, whose origin is first turned into
            // screen coordinates. With an origin of 100, a client width of 480 and a dialog 250
            // wide, the left edge is 100 + 230 / 2 = 215.
            EXPECT_EQ(wr.left, origin.x + (oc.right - width) / 2) << c.name;
            EXPECT_EQ(wr.top, origin.y + (oc.bottom - height) / 2) << c.name;
        }
        Screenshot(w, shots, std::string("centred_") + c.name);
    }
}

TEST_F(PanelWindows, ACentredDialogWithoutAnOwnerWindowCentresOnTheScreen)
{
    WinDesc s;
    s.name = "ALONE";
    s.type = 'd';
    s.cols = 30;
    s.rows = 6;
    // Asks for the owner's middle although no other window is open and SetUp has cleared the host,
    // so the owner lookup finds nothing and the screen has to serve instead.
    s.row = s.column = WS_CENTRE_OWNER;
    HWND w = Open(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
    RECT wr;
    GetWindowRect(w, &wr);
    HDC dc = GetDC(w);
    i32 sw = GetDeviceCaps(dc, HORZRES), sh = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(w, dc);
    EXPECT_EQ(wr.left, (sw - (wr.right - wr.left)) / 2);
    EXPECT_EQ(wr.top, (sh - (wr.bottom - wr.top)) / 2);
}

TEST_F(PanelWindows, AChildPaneLivesInItsParentsClientArea)
{
    WinDesc main;
    main.name = "FRAME";
    main.type = 'z';
    main.cols = 70;
    main.rows = 22;
    main.row = 5;
    main.column = 10;
    HWND parent = Open(main);
    ASSERT_NE(parent, nullptr);
    i16 parent_id = StateWord("FRAME", WS_ID);

    WinDesc pane;
    pane.name = "PANE";
    pane.type = 'n';
    pane.parent = parent_id;
    pane.cols = 20;
    pane.rows = 5;
    pane.row = 3;     // 12 pixels down
    pane.column = 6;  // 12 pixels across
    HWND child = Open(pane);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetWindow(child, GW_OWNER), nullptr);
    EXPECT_NE(Style(child) & WS_CHILD, 0);
    EXPECT_NE(Style(child) & WS_CLIPSIBLINGS, 0);
    EXPECT_EQ(Style(child) & WS_OVERLAPPEDWINDOW, 0);
    EXPECT_TRUE(IsWindowVisible(child));
    RECT r;
    GetWindowRect(child, &r);
    // Passing two points converts the whole rectangle from screen coordinates to the parent's
    // client area. The child has no frame, so its corner is exactly its position in units.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 6 * dc_GetPosUnitX());
    EXPECT_EQ(r.top, 3 * dc_GetPosUnitY());
    EXPECT_EQ(StateWord("PANE", WS_VISIBLE_COLS), 20);
    EXPECT_EQ(StateWord("PANE", WS_VISIBLE_ROWS), 5);
    ExpectCellsMatchClient("PANE");
    Screenshot(parent, shots, "child_pane");

    // A child whose parent has no Windows window is not created.
    WinDesc listed;
    listed.name = "LISTED";
    // Show letter 'y' gives a list entry with an id but no Windows window, which makes it a parent
    // that can be found yet cannot hold a child.
    listed.show = 'y';
    Open(listed);
    WinDesc orphan;
    orphan.name = "ORPHAN";
    orphan.parent = StateWord("LISTED", WS_ID);
    // Starts at a value other than the expected one, so that the check below proves the call
    // itself answered 0: not creating the orphan is no error.
    i32 result = -1;
    EXPECT_EQ(Open(orphan, &result), nullptr);
    EXPECT_EQ(result, 0);
}

TEST_F(PanelWindows, WindowsWithoutAnOwnerBecomeChildrenOfTheHostWindow)
{
    HWND host = MakeHostWindow();
    ASSERT_NE(host, nullptr);
    u8 block[4];
    wr_u32(block, (u32)(uintptr_t)host);
    EXPECT_EQ(api_Call(117, block), 0);
    EXPECT_EQ(rd_u32(block), (u32)(uintptr_t)host);  // the handle is no return field
    EXPECT_EQ(win_GetHostWindow(), host);

    WinDesc s;
    s.name = "INHOST";
    s.cols = 30;
    s.rows = 6;
    s.row = 7;
    s.column = 9;
    HWND w = Open(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetParent(w), host);
    EXPECT_NE(Style(w) & WS_CHILD, 0);
    EXPECT_EQ(Style(w) & (WS_POPUP | WS_OVERLAPPEDWINDOW), 0);
    RECT hc;
    GetClientRect(host, &hc);
    EXPECT_EQ(ClientSize(w).cx, hc.right);  // fills the host's client area
    EXPECT_EQ(ClientSize(w).cy, hc.bottom);
    EXPECT_EQ(StateWord("INHOST", WS_ROW), 0);
    EXPECT_EQ(StateWord("INHOST", WS_COLUMN), 0);
    // The size comes from the host's client area, which need not be a whole number of cells, so
    // the cut-off last column and row count as visible.
    ExpectCellsMatchClient("INHOST", true);
    Screenshot(host, shots, "in_host");

    // With the keep-embedded flag the engine leaves windows in the host.
    u8 zero[4] = {};
    // A zero handle does not clear the host; it sets the keep-embedded flag beside it. Closing
    // then removes the list entry and leaves the Windows window alive.
    EXPECT_EQ(api_Call(117, zero), 0);
    EXPECT_TRUE(win_KeepEmbedded());
    Select("INHOST");
    u8 none[2] = {};
    EXPECT_EQ(api_Call(12, none), 0);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(wl_Count(), 0);
    // The window has left the list, so TearDown can no longer close it. Destroying the host
    // destroys its child as well.
    DestroyWindow(host);
    Pump();
}

TEST_F(PanelWindows, AHostHandleThatIsNoWindowOfThisProcessIsRefused)
{
    std::vector<HWND> refused = {(HWND)(uintptr_t)0x1234567u};
    HWND desktop = GetDesktopWindow();
    DWORD pid = 0;
    GetWindowThreadProcessId(desktop, &pid);
    if (pid != GetCurrentProcessId()) refused.push_back(desktop);  // Wine's desktop lives in explorer
    HWND host = MakeHostWindow();
    DestroyWindow(host);
    refused.push_back(host);  // a window that is gone
    for (HWND h : refused) {
        u8 block[4];
        wr_u32(block, (u32)(uintptr_t)h);
        EXPECT_EQ(api_Call(117, block), 1) << h;
        EXPECT_EQ(win_GetHostWindow(), nullptr) << h;
    }
    WinDesc s;
    s.name = "TOPLEVEL";
    HWND w = Open(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Style(w) & WS_CHILD, 0);
    // For a popup window GetParent answers the owner, so null here rules out both a parent and an
    // owner.
    EXPECT_EQ(GetParent(w), nullptr);
}

TEST_F(PanelWindows, ScrollBarsTakeWholeCellsOfTheVisibleSize)
{
    // Bar sizes differ between systems, so the expected cells are worked out from the metrics in
    // force.
    const i32 bar_w = GetSystemMetrics(SM_CXVSCROLL);
    const i32 bar_h = GetSystemMetrics(SM_CYHSCROLL);
    struct Case {
        const char* name;
        i16 cols, rows, vcols, vrows;
        char scroll;
        u8 flags32;
        i16 cell_w, cell_h;
        bool hbar, vbar;
    };
    const Case cases[] = {
        {"VBAR", 80, 25, 80, 40, 0, 0, 8, 16, false, true},
        {"HBAR", 60, 20, 100, 20, 0, 0, 8, 16, true, false},
        {"BOTH", 60, 20, 100, 40, 0, 0, 8, 16, true, true},
        {"WIDECELL", 40, 12, 40, 30, 0, 0, 10, 20, false, true},
        {"PAGED", 40, 12, 40, 12, 'm', 0, 8, 16, false, true},
        {"NOSCROLL", 60, 20, 100, 40, 'n', 0, 8, 16, false, false},
        {"PANE", 60, 20, 100, 40, 0, 0x04, 8, 16, false, false},
        {"FITS", 60, 20, 60, 20, 0, 0, 8, 16, false, false},
    };
    for (const Case& c : cases) {
        WinDesc s;
        s.name = c.name;
        s.type = 'z';
        s.cols = c.cols;
        s.rows = c.rows;
        s.virtual_cols = c.vcols;
        s.virtual_rows = c.vrows;
        s.scroll = c.scroll;
        s.flags32 = c.flags32;
        s.cell_width = c.cell_w;
        s.cell_height = c.cell_h;
        s.row = 10;
        s.column = 10;
        HWND w = Open(s);
        ASSERT_NE(w, nullptr) << c.name;
        const u8* state = wl_CurState();
        const u8* options = wl_CurOptions();
        i32 w8 = rd_u16(state + WS_DEVICE_WIDTH8), h16 = rd_u16(state + WS_DEVICE_HEIGHT16);
        // A vertical bar costs columns and a horizontal bar costs rows. In VBAR, with a 17 pixel
        // bar and a device cell 8 pixels wide, 3 of the 80 columns go and 77 stay, a client width
        // of 77 * 64 / 8 = 616 pixels.
        i32 cols = c.cols - (c.vbar ? Covered(bar_w, w8, 8) : 0);
        i32 rows = c.rows - (c.hbar ? Covered(bar_h, h16, 16) : 0);
        EXPECT_EQ((Style(w) & WS_VSCROLL) != 0, c.vbar) << c.name;
        EXPECT_EQ((Style(w) & WS_HSCROLL) != 0, c.hbar) << c.name;
        EXPECT_EQ((options[WO_FLAGS36] & WO36_VBAR_SHOWN) != 0, c.vbar) << c.name;
        EXPECT_EQ((options[WO_FLAGS36] & WO36_HBAR_SHOWN) != 0, c.hbar) << c.name;
        EXPECT_EQ(ClientSize(w).cx, cols * w8 / 8) << c.name;
        EXPECT_EQ(ClientSize(w).cy, rows * h16 / 16) << c.name;
        EXPECT_EQ(rd_i16(state + WS_VISIBLE_COLS), cols) << c.name;
        EXPECT_EQ(rd_i16(state + WS_VISIBLE_ROWS), rows) << c.name;
        // A virtual size larger than the visible one stays; a pane's virtual
        // size is its visible size.
        bool pane = (c.flags32 & (WO32_SIZE_TO_FIT | WO32_TAB_CONTROL)) != 0;
        // The virtual width is compared with the width asked for, not with the one left beside the
        // bar. BOTH keeps its 100 columns; VBAR asked for 80 of 80, so its virtual width shrinks
        // to the visible columns.
        EXPECT_EQ(rd_i16(state + WS_VIRTUAL_COLS), !pane && c.vcols > c.cols ? c.vcols : cols) << c.name;
        if (std::string(c.name) == "VBAR") Screenshot(w, shots, "scroll_vbar");
        if (std::string(c.name) == "BOTH") Screenshot(w, shots, "scroll_both");
    }
}

TEST_F(PanelWindows, NegativePositionsMoveTheWindowOnScreenAndRaiseTheStoredRow)
{
    struct Case {
        const char* name;
        char type;
        i16 title_mark;
        i16 row, column;
    };
    const Case cases[] = {
        {"OVERLAP", 'z', 0, -3, -5},
        {"DIALOG", 'd', 1, -1, -1},
        {"ABOVE", 'p', 0, -40, 8},
    };
    for (const Case& c : cases) {
        WinDesc s;
        s.name = c.name;
        s.type = c.type;
        s.title_mark = c.title_mark;
        s.title = c.name;
        s.row = c.row;
        s.column = c.column;
        HWND w = Open(s);
        ASSERT_NE(w, nullptr) << c.name;
        RECT frame = {0, 0, 0, 0};
        // Adjusting an empty rectangle yields the frame alone, with negative left and top. Adding
        // these to the client position gives the outer corner the window would have had.
        AdjustWindowRectEx(&frame, Style(w) & ~(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS),
                           FALSE, ExStyle(w) & ~WS_EX_CONTEXTHELP);
        i32 top = c.row * dc_GetPosUnitY() + frame.top;
        i32 left = c.column * dc_GetPosUnitX() + frame.left;
        i32 row = c.row, column = c.column;
        // The stored position rises by the whole units that the outer corner lay off the screen.
        // With 4 pixel rows and a frame top of -31, row -3 gives top = -12 - 31 = -43, so the row
        // becomes -3 + 43 / 4 = 7 while the window itself goes to 0.
        if (top < 0) row += -top / dc_GetPosUnitY();
        if (left < 0) column += -left / dc_GetPosUnitX();
        RECT wr;
        GetWindowRect(w, &wr);
        EXPECT_EQ(wr.top, top < 0 ? 0 : top) << c.name;
        EXPECT_EQ(wr.left, left < 0 ? 0 : left) << c.name;
        EXPECT_EQ(StateWord(c.name, WS_ROW), row) << c.name;
        EXPECT_EQ(StateWord(c.name, WS_COLUMN), column) << c.name;
        EXPECT_GT(StateWord(c.name, WS_ROW), c.row) << c.name;
    }
}

TEST_F(PanelWindows, AbsurdSizesAndCellsGiveABoundedWindow)
{
    struct Case {
        const char* name;
        i16 cols, rows, vcols, vrows, cell_w, cell_h, row, column;
    };
    // Extremes of the 16-bit fields, for sizes, cells and positions in turn. Code 0 is expected to
    // answer 0 and create a window for each of them, with its values brought into range.
    const Case cases[] = {
        {"HUGE", 30000, 32767, 32767, 32767, 8, 16, 0, 0},
        {"NEGATIVE", -40, -7, -1, -32768, 8, 16, 0, 0},
        {"BIGCELL", 80, 25, 80, 25, 30000, 32000, 0, 0},
        {"BADCELL", 20, 5, 20, 5, -8, -16, 0, 0},
        {"FARAWAY", 20, 5, 20, 5, 8, 16, 32767, 32767},
        {"FARBACK", 20, 5, 20, 5, 8, 16, -32768, -32768},
    };
    for (const Case& c : cases) {
        WinDesc s;
        s.name = c.name;
        s.type = 'z';
        s.cols = c.cols;
        s.rows = c.rows;
        s.virtual_cols = c.vcols;
        s.virtual_rows = c.vrows;
        s.cell_width = c.cell_w;
        s.cell_height = c.cell_h;
        s.row = c.row;
        s.column = c.column;
        i32 result = -1;
        HWND w = Open(s, &result);
        EXPECT_EQ(result, 0) << c.name;
        ASSERT_NE(w, nullptr) << c.name;
        SIZE client = ClientSize(w);
        EXPECT_GE(client.cx, 0) << c.name;
        EXPECT_LE(client.cx, WIN_MAX_CLIENT_PIXELS) << c.name;
        EXPECT_LE(client.cy, WIN_MAX_CLIENT_PIXELS) << c.name;
        i16 cols = StateWord(c.name, WS_VISIBLE_COLS), rows = StateWord(c.name, WS_VISIBLE_ROWS);
        EXPECT_GE(cols, 0) << c.name;
        EXPECT_LE(cols, 999) << c.name;
        EXPECT_GE(rows, 0) << c.name;
        EXPECT_LE(rows, 999) << c.name;
        ExpectCellsMatchClient(c.name);
        EXPECT_GT(rd_u16(wl_CurState() + WS_DEVICE_WIDTH8), 0) << c.name;
        // The width is kept times 8, so this bounds the device cell at 256 pixels.
        EXPECT_LE(rd_u16(wl_CurState() + WS_DEVICE_WIDTH8), 256 * 8) << c.name;
    }
    // The lowest i16 is also what StateWord gives for a missing entry, so the check fails in that
    // case too.
    EXPECT_GE(StateWord("FARBACK", WS_ROW), -32768 + 1);  // raised, without wrapping

    // Far positions stay within reach of the largest client area.
    for (const char* name : {"FARAWAY", "FARBACK"}) {
        ASSERT_NE(wl_FindByName(N8(name).c_str()), 0);
        RECT r;
        GetWindowRect(HandleOf(wl_CurState()), &r);
        EXPECT_LE(r.left, WIN_MAX_CLIENT_PIXELS) << name;
        EXPECT_LE(r.top, WIN_MAX_CLIENT_PIXELS) << name;
        EXPECT_GE(r.left, -WIN_MAX_CLIENT_PIXELS) << name;
        EXPECT_GE(r.top, -WIN_MAX_CLIENT_PIXELS) << name;
    }
}

TEST_F(PanelWindows, ShowLettersHideMinimiseMaximiseDisableAndRemoveTheBoxes)
{
    WinDesc s;
    s.name = "SHOWN";
    s.type = 'z';
    s.row = 20;
    s.column = 40;
    HWND w = Open(s);
    ASSERT_NE(w, nullptr);
    const LONG boxes = WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    ASSERT_EQ(Style(w) & boxes, boxes);

    // GetMenuState answers -1 for a command that is not in the menu. The system menu is fetched
    // anew for each question, because resetting it to the default replaces the menu and makes an
    // older handle worthless.
    auto menu_has = [&](UINT command) { return GetMenuState(GetSystemMenu(w, FALSE), command, MF_BYCOMMAND) != (UINT)-1; };

    // 'q' removes the boxes, and a second 'q' keeps them removed.
    for (int k = 0; k < 2; ++k) {
        Select("SHOWN");
        win_SetShowState('q');
        EXPECT_EQ(Style(w) & boxes, 0) << "q #" << k + 1;
        EXPECT_FALSE(menu_has(SC_MINIMIZE));
        EXPECT_FALSE(menu_has(SC_MAXIMIZE));
        EXPECT_TRUE(IsWindowVisible(w));
    }
    // The calls from here on need no further Select, as SHOWN stays current until the dialog is
    // opened.
    win_SetShowState('r');
    EXPECT_EQ(Style(w) & boxes, boxes);
    EXPECT_TRUE(menu_has(SC_MINIMIZE));

    win_SetShowState('g');
    EXPECT_FALSE(IsWindowEnabled(w));
    win_SetShowState('n');
    EXPECT_TRUE(IsWindowEnabled(w));
    win_SetShowState('i');
    EXPECT_TRUE(IsIconic(w));
    win_SetShowState('a');
    EXPECT_TRUE(IsZoomed(w));
    win_SetShowState('n');
    EXPECT_FALSE(IsZoomed(w));
    win_SetShowState('x');
    EXPECT_FALSE(IsWindowVisible(w));

    // System menu flags 0x21: no Restore and no Close; Move stays.
    win_SetSystemMenu(0x21);
    EXPECT_FALSE(menu_has(SC_RESTORE));
    EXPECT_FALSE(menu_has(SC_CLOSE));
    EXPECT_TRUE(menu_has(SC_MOVE));
    // 0x18 is 0x08 and 0x10 together, Minimise and Maximise, which for an overlapped window also
    // takes the boxes away. The flags do not add up over calls: each call starts from the default
    // menu, so 0 afterwards brings back the boxes and Close.
    win_SetSystemMenu(0x18);
    EXPECT_EQ(Style(w) & boxes, 0);
    win_SetSystemMenu(0);
    EXPECT_EQ(Style(w) & boxes, boxes);
    EXPECT_TRUE(menu_has(SC_CLOSE));

    // A dialog has no boxes to remove: 'q' leaves its style alone.
    WinDesc d;
    d.name = "DLG";
    d.type = 'd';
    d.show = 'q';
    HWND dialog = Open(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Style(dialog) & WS_OVERLAPPEDWINDOW, WS_CAPTION | WS_SYSMENU);
}

TEST_F(PanelWindows, AHiddenWindowStaysHiddenAtItsFirstDisplay)
{
    WinDesc s;
    s.name = "HIDDEN";
    s.show = 'x';
    HWND w = Open(s);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(IsWindowVisible(w));
    u8 none[2] = {};
    // Code 3 is the first display, which applies the show letter once more after painting. The
    // window must not become visible on the way.
    EXPECT_EQ(api_Call(3, none), 0);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(wl_CurOptions()[WO_DISPLAY_STATE], WO_DISPLAY_SHOWN);
    // Painted now, into a DC of its own: the repaint-all mark is used up.
    EXPECT_EQ(wl_CurOptions()[WO_REPAINT_ALL], 0);
}

TEST_F(PanelWindows, RotatingTheWindowListMakesTheNewFirstWindowsHandleCurrent)
{
    WinDesc a, b;
    a.name = "ROTA";
    b.name = "ROTB";
    ASSERT_NE(Open(a), nullptr);
    ASSERT_NE(Open(b), nullptr);
    // Two windows and three rotations, so the order also wraps round. The engine keeps its current
    // handle apart from the entry, and each rotation has to bring the two together again.
    for (int k = 0; k < 3; ++k) {
        u8 none[2] = {};
        EXPECT_EQ(api_Call(131, none), 0);
        ASSERT_TRUE(wl_HasCurrent());
        EXPECT_EQ(win_CurrentHwnd(), HandleOf(wl_CurState())) << "rotation " << k + 1;
    }
}

TEST_F(PanelWindows, TheFirstDisplayDropsWhatWasTypedBeforeUnlessTypeAheadIsKept)
{
    struct Case {
        const char* what;
        std::string settings;
        i16 key, value;
        i16 left;  // the key event after the first display
    };
    const Case cases[] = {
        {"dropped", "", 13, 0, 0},
        {"kept with ?KBF 2", std::string(prg_GetPrefix()) + "KBF=2", 13, 0, 13},
        {"a pending -16 of value 255 survives", "", -16, 255, -16},
        {"another -16 goes", "", -16, 3, 0},
    };
    for (const Case& c : cases) {
        // The new text goes in before the cached values are forgotten, so that the next lookup
        // reads this case's settings and not a value kept from the case before.
        cfg_SetSettingsText((const u8*)c.settings.data(), (i16)c.settings.size());
        cfg_ForgetRuntimeSettings();
        key_ForgetSettings();
        WinDesc s;
        s.name = "TYPED";
        HWND w = Open(s);
        ASSERT_NE(w, nullptr) << c.what;
        // Clears any event still pending, so that the one posted next is the only one the display
        // can find.
        evt_TakeKeyEvent();
        evt_PostKeyEvent(c.key);
        evt_SetEventValue(c.value);
        // A clicked field is planted only where the key event is expected to be dropped. The final
        // check for 0 then shows that it was dropped as well; in the other cases it was 0 from the
        // start.
        evt_SetClickedField(c.left != 0 ? 0 : 4);
        u8 none[2] = {};
        EXPECT_EQ(api_Call(3, none), 0) << c.what;
        EXPECT_EQ(evt_KeyEvent(), c.left) << c.what;
        EXPECT_EQ(evt_ClickedField(), 0) << c.what;
        // A later display drops nothing more.
        evt_PostKeyEvent(27);
        EXPECT_EQ(api_Call(3, none), 0) << c.what;
        EXPECT_EQ(evt_KeyEvent(), 27) << c.what;
        evt_TakeKeyEvent();
        evt_SetEventValue(0);
        // Closes the window so that the next case can open TYPED afresh and have a first display
        // again.
        api_Call(12, none);
    }
    cfg_SetSettingsText((const u8*)"", 0);
    cfg_ForgetRuntimeSettings();
    key_ForgetSettings();
}

// Paints fetched from the queue, counted by a message hook.
int g_queuedPaints = 0;
LRESULT CALLBACK CountQueuedPaints(int code, WPARAM wparam, LPARAM lparam)
{
    // This hook sees only messages fetched from the queue. A paint that is sent straight to the
    // window procedure, as a forced update does, passes it by, so a count of 0 means that the
    // display did not leave painting to the queue.
    if (code == HC_ACTION && reinterpret_cast<const MSG*>(lparam)->message == WM_PAINT) ++g_queuedPaints;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(PanelWindows, ALaterDisplayPaintsItsControlsInOnePassBeforeItFlushesTheQueue)
{
    WinDesc s;
    s.name = "REPAINT";
    HWND w = Open(s);
    ASSERT_NE(w, nullptr);
    u8 none[2] = {};
    // Uses up the first display, so that the one measured below is a later display.
    ASSERT_EQ(api_Call(3, none), 0);
    HWND edits[3];
    for (int k = 0; k < 3; ++k) {
        edits[k] = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE, 8, 8 + 24 * k, 120, 20, w, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(edits[k], nullptr);
    }
    // Paints the new controls now, so that the only paints outstanding below are those caused by
    // the changed texts.
    Pump();
    for (HWND e : edits) SetWindowTextA(e, "changed");
    // Typed ahead: still dropped by the flush after the paint.
    PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 1);
    g_queuedPaints = 0;
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, CountQueuedPaints, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // During this one call the controls must be repainted and the typed key removed, without a
    // paint being fetched from the queue. The three checks after it cover an empty update region,
    // the paint count and the missing key message.
    EXPECT_EQ(api_Call(3, none), 0);
    UnhookWindowsHookEx(hook);
    for (HWND e : edits) EXPECT_FALSE(GetUpdateRect(e, nullptr, FALSE));
    EXPECT_EQ(g_queuedPaints, 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, w, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
}

TEST_F(PanelWindows, ClosingWindowsDestroysThemAndTheFirstWindowBecomesCurrent)
{
    WinDesc a, b, c;
    a.name = "FIRST";
    b.name = "SECOND";
    c.name = "THIRD";
    a.row = 10, b.row = 30, c.row = 50;
    HWND wa = Open(a), wb = Open(b), wc = Open(c);
    ASSERT_TRUE(wa && wb && wc);
    WinDesc pane;
    pane.name = "INNER";
    pane.type = 'n';
    pane.parent = StateWord("SECOND", WS_ID);
    pane.cols = 10;
    pane.rows = 3;
    HWND wp = Open(pane);
    ASSERT_NE(wp, nullptr);

    // Closing SECOND closes its pane with it.
    Select("SECOND");
    u8 none[2] = {};
    EXPECT_EQ(api_Call(12, none), 0);
    Pump();
    EXPECT_FALSE(IsWindow(wb));
    EXPECT_FALSE(IsWindow(wp));
    EXPECT_TRUE(IsWindow(wa));
    EXPECT_TRUE(IsWindow(wc));
    EXPECT_EQ(wl_Count(), 2);
    ASSERT_TRUE(wl_HasCurrent());
    HWND current = HandleOf(wl_CurState());
    EXPECT_EQ(win_CurrentHwnd(), current);
    // The entry, the window module and the units module each answer for the current handle; after
    // a close all three have to agree.
    EXPECT_EQ(unit_GetCurrentHwnd(), current);
    EXPECT_EQ(CurWindowName(), WindowOrder()[0]);

    // A window that Windows destroys leaves the list at once; with it
    // current, no window is current and there is nothing left to close.
    Select("THIRD");
    DestroyWindow(wc);
    // DestroyWindow delivers its messages before it returns, so the entry must be gone here
    // without pumping the queue.
    EXPECT_EQ(wl_Count(), 1);
    EXPECT_FALSE(wl_HasCurrent());
    // With no current window, code 12 answers 1 and leaves the remaining window FIRST alone.
    EXPECT_EQ(api_Call(12, none), 1);
    Select("FIRST");
    EXPECT_EQ(win_CurrentHwnd(), wa);

    EXPECT_EQ(api_Call(12, none), 0);
    EXPECT_FALSE(IsWindow(wa));
    EXPECT_FALSE(wl_HasCurrent());
    EXPECT_EQ(api_Call(12, none), 1);
}

// The messages a new panel window receives, each with the number of
// window-list entries that held its handle at that moment.
struct Seen {
    UINT message;
    int entries;
};
// The hook procedure gets no user pointer, so what it records is kept in globals, which the test
// resets before installing it.
std::vector<Seen> g_seen;
HWND g_watched = nullptr;
HHOOK g_hook = nullptr;
bool g_listUnchanged = false;  // a WM_SIZE sent during WM_CREATE changed no entry
bool g_sizeSent = false;

// A copy of the part in use, whose length stands in the first word of the list; comparing two
// copies shows whether an entry changed in between.
std::vector<u8> ListBytes()
{
    u8* list = wl_ListObject();
    return std::vector<u8>(list, list + rd_u16(list));
}

int EntriesWithHandle(HWND window)
{
    int n = 0;
    u8* list = wl_ListObject();
    // Entries lie one after the other behind the list head and each begins with its own length,
    // which leads to the next. The walk ends at the length in use.
    for (i32 at = WL_HEAD; at < rd_u16(list); at += rd_i16(list + at))
        if (HandleOf(list + at + WE_STATE) == window) ++n;
    return n;
}

// Windows calls this before the window procedure gets a sent message, so the count shows what that
// procedure would find. Posted messages do not pass through here.
LRESULT CALLBACK WatchCreation(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION) {
        // Takes the first window of the panel class as the one to watch; the class name keeps
        // other windows created along the way, such as controls, out of the record.
        if (m->message == WM_NCCREATE && g_watched == nullptr) {
            char name[64] = {};
            GetClassNameA(m->hwnd, name, sizeof name);
            if (std::string(name) == win_GetClassName(WCL_PANEL)) g_watched = m->hwnd;
        }
        if (m->hwnd == g_watched && g_watched != nullptr) {
            int n = EntriesWithHandle(m->hwnd);
            // The entry being created counts too, while it is current.
            if (wl_CurState() != nullptr && HandleOf(wl_CurState()) == m->hwnd && n == 0) ++n;
            g_seen.push_back({m->message, n});
            if (m->message == WM_CREATE && !g_sizeSent) {
                // A size message while the window is created, as Windows may
                // send one: the window procedure finds no entry to change.
                g_sizeSent = true;
                // SendMessage to a window of the same thread returns only after the message has
                // been handled, so the second copy shows its full effect. A client area of 3 x 3
                // pixels would change the visible cells if an entry were found.
                std::vector<u8> before = ListBytes();
                SendMessageA(m->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(3, 3));
                g_listUnchanged = ListBytes() == before;
            }
        }
    }
    return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(PanelWindows, MessagesDuringCreationFindNoEntryForTheNewHandle)
{
    // A handle that a definition brings along is no handle of its entry.
    HWND other = MakeHostWindow();
    WinDesc listed;
    listed.name = "FORGED";
    listed.show = 'y';
    std::vector<u8> block = DescBlock(listed);
    // The block carries the handle of a live window, and letter 'y' keeps code 0 from creating one
    // that would overwrite it. Finding no entry with this handle proves that the value was
    // discarded on the way in.
    wr_u32(&block[WE_STATE + WS_HWND], (u32)(uintptr_t)other);
    ASSERT_EQ(api_Call(0, block.data()), 0);
    EXPECT_EQ(EntriesWithHandle(other), 0);
    DestroyWindow(other);

    g_seen.clear();
    g_watched = nullptr;
    g_sizeSent = false;
    g_listUnchanged = false;
    g_hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    WinDesc s;
    s.name = "WATCHED";
    s.type = 'z';
    s.virtual_rows = 40;
    std::vector<u8> open = DescBlock(s);
    // Calls the engine directly and not through Open, which would pump the queue while the hook
    // still records.
    ASSERT_EQ(api_Call(0, open.data()), 0);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    ASSERT_NE(g_watched, nullptr);
    ASSERT_EQ(wl_FindByName(N8("WATCHED").c_str()), 1);
    EXPECT_EQ(HandleOf(wl_CurState()), g_watched);

    // CreateWindowEx sends WM_NCCREATE ... WM_CREATE (and the size message
    // sent from there), perhaps a first size and move; the placement after
    // it starts with WM_WINDOWPOSCHANGING.
    EXPECT_TRUE(g_sizeSent);
    EXPECT_TRUE(g_listUnchanged);
    size_t created = 0;
    while (created < g_seen.size() && g_seen[created].message != WM_CREATE) ++created;
    ASSERT_LT(created, g_seen.size());
    // The range from the first message up to the first WM_WINDOWPOSCHANGING after WM_CREATE is the
    // creation; no message in it may have found an entry.
    size_t end = created;
    while (end < g_seen.size() && g_seen[end].message != WM_WINDOWPOSCHANGING) ++end;
    int sizes = 0;
    for (size_t k = 0; k < end; ++k) {
        EXPECT_EQ(g_seen[k].entries, 0) << "message 0x" << std::hex << g_seen[k].message;
        if (g_seen[k].message == WM_SIZE) ++sizes;
    }
    EXPECT_GE(sizes, 1);
    // Later messages (the placement) find the entry.
    ASSERT_LT(end, g_seen.size());
    // By the last recorded message the handle is stored, and exactly one entry holds it.
    EXPECT_EQ(g_seen.back().entries, 1);
    // The 3 x 3 size message left no trace: all 10 rows are visible, since the vertical bar for 40
    // virtual rows costs columns only.
    EXPECT_EQ(StateWord("WATCHED", WS_VISIBLE_ROWS), 10);
    Pump();
}

}  // namespace
