// The window layer's start and end: the process-id digits, the five classes
// as Windows has them, a second start after the end, the class icon from a
// file beside the panel file, the settings kept for the run; the narrow or
// wide choice of the message wrapper, the redirect hooks, the system menu
// trim and the three-dimensional look level.
#include "runtime/windows/layer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"
#include "runtime/store/settings.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/fieldwin.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

static void EndRun()
{
    u8 end[2] = {};
    api_Call(16, end);
}

static void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

static std::string Key(const char* key) { return std::string(prg_GetPrefix()) + key; }

static std::string ProcessDigits()
{
    char digits[9];
    EXPECT_EQ(win_FormatProcessId(digits), 0);
    return digits;
}

// What Windows has registered under a class name.
static bool ClassInfo(const std::string& name, WNDCLASSEXA* wc)
{
    *wc = {};
    wc->cbSize = sizeof *wc;
    return GetClassInfoExA(wp_ModuleInstance(), name.c_str(), wc) != 0;
}

// Each test starts with the layer ended and no settings text.
class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        win_ShutdownWindowLayer();
        Settings("");
    }
    void TearDown() override
    {
        win_ShutdownWindowLayer();
        Settings("");
        EndRun();
    }
};

TEST(ProcessId, DigitsComeLowestByteFirstEachByteHighHalfFirst)
{
    struct Case {
        u32 id;
        const char* digits;
    } cases[] = {
        {0x00000000u, "00000000"}, {0x0000000Au, "0A000000"}, {0x00001234u, "34120000"},
        {0x12345678u, "78563412"}, {0xDEADBEEFu, "EFBEADDE"}, {0xFFFFFFFFu, "FFFFFFFF"},
    };
    for (const Case& c : cases) {
        char buffer[10];
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(win_FormatProcessIdOf(c.id, buffer), 0);
        EXPECT_STREQ(buffer, c.digits) << std::hex << c.id;
        EXPECT_EQ(buffer[9], 'x');  // nine bytes written, no more
    }
    char own[9];
    win_FormatProcessIdOf((u32)GetCurrentProcessId(), own);
    EXPECT_EQ(ProcessDigits(), own);
}

TEST_F(Layer, TheFirstWindowRegistersTheFiveClassesOnce)
{
    EXPECT_EQ(win_CreatePanelWindow(), 0);
    EXPECT_TRUE(win_LayerInitialised());
    EXPECT_EQ(win_CreatePanelWindow(), 0);
    EXPECT_EQ(win_InitWindowLayer(), 0);

    std::string digits = ProcessDigits();
    struct Case {
        i16 which;
        std::string name;
        WNDPROC procedure;
    } cases[] = {
        {WCL_PANEL, "KDL" + digits, wp_PanelWindowProc},   {WCL_SPLITTER, "SPL" + digits, wp_SplitterProc},
        {WCL_IMAGE_PANEL, "SPF", wp_ImagePanelProc},       {WCL_ICON, "ICO" + digits, wp_IconFieldProc},
        {WCL_STATIC, "STA" + digits, wp_StaticFieldProc},
    };
    ASSERT_NE(win_GetClassIcon(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(win_GetClassName(c.which)), c.name);
        WNDCLASSEXA wc;
        ASSERT_TRUE(ClassInfo(c.name, &wc));
        EXPECT_EQ(wc.lpfnWndProc, c.procedure);
        EXPECT_EQ(wc.style, (UINT)CS_DBLCLKS);
        EXPECT_EQ(wc.cbClsExtra, 0);
        EXPECT_EQ(wc.cbWndExtra, 0);
        EXPECT_EQ(wc.hInstance, wp_ModuleInstance());
        EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
        EXPECT_EQ(wc.hIcon, win_GetClassIcon());
        EXPECT_EQ(wc.hbrBackground, nullptr);
        EXPECT_EQ(wc.lpszMenuName, nullptr);
    }
    EXPECT_STREQ(win_GetClassName(WCL_COUNT), "");
    EXPECT_NE(win_GetFindReplaceMessage(), 0u);
    EXPECT_EQ(win_GetFindReplaceMessage(), RegisterWindowMessageA("commdlg_FindReplace"));

    // A window of the panel class gets the panel procedure and is painted
    // without Windows asking again.
    HWND window = CreateWindowA(win_GetClassName(WCL_PANEL), "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr,
                                nullptr, wp_ModuleInstance(), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNA);
    UpdateWindow(window);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
    DestroyWindow(window);
}

TEST_F(Layer, AfterTheEndASecondStartRegistersTheSameNamesAgain)
{
    ASSERT_EQ(win_InitWindowLayer(), 1);
    std::vector<std::string> first;
    for (i16 k = 0; k < WCL_COUNT; ++k) first.push_back(win_GetClassName(k));

    EXPECT_EQ(win_ShutdownWindowLayer(), 0);
    EXPECT_FALSE(win_LayerInitialised());
    WNDCLASSEXA wc;
    for (i16 k = 0; k < WCL_COUNT; ++k) EXPECT_FALSE(ClassInfo(first[k], &wc)) << first[k];
    EXPECT_EQ(win_ShutdownWindowLayer(), 0);  // a second end does nothing

    EXPECT_EQ(win_InitWindowLayer(), 1);
    for (i16 k = 0; k < WCL_COUNT; ++k) {
        EXPECT_EQ(std::string(win_GetClassName(k)), first[k]);
        EXPECT_TRUE(ClassInfo(first[k], &wc)) << first[k];
    }
}

TEST_F(Layer, TheSettingsAreReadAtEachStart)
{
    struct Case {
        std::string text;
        u8 edit_options;
        u16 poll_rounds;
    } cases[] = {
        {"", 0, 1000},
        {Key("EDT") + "=4 " + Key("CHK") + "=0", 4, 0},  // a poll ends after one idle pass
        {Key("EDT") + "=300", 44, 1000},                  // the low byte
        {Key("CHK") + "=1,500", 0, 1500},                 // the digits of the whole value
        {Key("CHK") + "=70000", 0, (u16)70000},           // 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings(c.text);
        ASSERT_EQ(win_InitWindowLayer(), 1);
        EXPECT_EQ(win_GetEditOptions(), c.edit_options);
        EXPECT_EQ(win_GetPollRounds(), c.poll_rounds);
        // Changing the settings later changes nothing until the next start.
        Settings(Key("EDT") + "=9 " + Key("CHK") + "=9");
        EXPECT_EQ(win_InitWindowLayer(), 0);
        EXPECT_EQ(win_GetEditOptions(), c.edit_options);
        EXPECT_EQ(win_GetPollRounds(), c.poll_rounds);
        win_ShutdownWindowLayer();
    }
}

// ---------------------------------------------------------------------------
// The class icon, in a child: the file beside the first panel file opened
// decides it for the whole process.

// A 32 x 32 icon file, every pixel opaque red.
static std::vector<unsigned char> RedIconFile()
{
    const int side = 32, pixels = side * side * 4, mask = side * 4, image = 40 + pixels + mask;
    std::vector<unsigned char> b(6 + 16 + image, 0);
    auto put16 = [&](size_t at, int v) { b[at] = (unsigned char)v, b[at + 1] = (unsigned char)(v >> 8); };
    auto put32 = [&](size_t at, int v) { put16(at, v & 0xFFFF), put16(at + 2, (v >> 16) & 0xFFFF); };
    put16(2, 1);  // icon
    put16(4, 1);  // one image
    b[6] = side;
    b[7] = side;
    put16(6 + 4, 1);   // planes
    put16(6 + 6, 32);  // bits per pixel
    put32(6 + 8, image);
    put32(6 + 12, 22);
    size_t h = 22;
    put32(h, 40);
    put32(h + 4, side);
    put32(h + 8, 2 * side);  // colour rows and mask rows
    put16(h + 12, 1);
    put16(h + 14, 32);
    for (int k = 0; k < side * side; ++k) {
        size_t p = h + 40 + 4 * (size_t)k;
        b[p + 2] = 0xFF;  // red
        b[p + 3] = 0xFF;  // opaque
    }
    return b;  // the mask rows stay zero: nothing is transparent
}

static COLORREF IconCentre(HICON icon)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 32, 32};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    COLORREF c = GetPixel(dc, 16, 16);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

TEST(LayerChild, ClassIconFromTheFileBesideThePanelFile)
{
    if (!tk_IsChild()) GTEST_SKIP();
    std::string dir = tk_ChildArg();
    // Before the layer starts: the platform's version and the default rounds.
    EXPECT_EQ(win_GetMajorVersion(), (u8)(GetVersion() & 0xFF));
    EXPECT_EQ(win_GetPollRounds(), 1000);

    std::vector<u8> create = ptk::OpenFileBlock(dir + "icons.pan");
    ASSERT_EQ(api_Call(24, create.data()), 0);
    ASSERT_EQ(std::string(pf_SiblingPath("ico")), dir + "icons.ico");

    // No icon file: the application icon.
    ASSERT_EQ(win_InitWindowLayer(), 1);
    EXPECT_EQ(win_GetClassIcon(), LoadIconA(nullptr, IDI_APPLICATION));
    win_ShutdownWindowLayer();

    // A file that holds no icon: still the application icon.
    ASSERT_TRUE(tk_WriteFile(dir + "icons.ico", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'}));
    ASSERT_EQ(win_InitWindowLayer(), 1);
    EXPECT_EQ(win_GetClassIcon(), LoadIconA(nullptr, IDI_APPLICATION));
    win_ShutdownWindowLayer();

    // The icon file's icon, on every class.
    ASSERT_TRUE(tk_WriteFile(dir + "icons.ico", RedIconFile()));
    ASSERT_EQ(win_InitWindowLayer(), 1);
    HICON icon = win_GetClassIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(IconCentre(icon), RGB(255, 0, 0));
    WNDCLASSEXA wc;
    for (i16 k : {WCL_PANEL, WCL_SPLITTER, WCL_IMAGE_PANEL, WCL_ICON}) {
        ASSERT_TRUE(ClassInfo(win_GetClassName(k), &wc));
        EXPECT_EQ(wc.hIcon, icon);
    }
    win_ShutdownWindowLayer();
    EndRun();
}

TEST(LayerIcon, ClassIconFromTheFileBesideThePanelFile)
{
    ChildResult r = tk_RunChild("LayerChild.ClassIconFromTheFileBesideThePanelFile", tk_TempDir("icon"));
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    EXPECT_NE(r.output.find("[       OK ] LayerChild."), std::string::npos) << r.output;
}

// ---------------------------------------------------------------------------
// Messages, focus and updates

// A narrow window that notes the text pointer each WM_SETTEXT brings: the
// caller's own pointer when the narrow form was sent, a converted copy when
// the wide form was.
static LPARAM s_textSeen = 0;

static LRESULT CALLBACK NoteTextProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SETTEXT) {
        s_textSeen = lp;
        return 1;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class Send : public ftk::FieldPanel {
protected:
    HWND window = nullptr;

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        LoadEmpty();
        ftk::Def d;
        d.name = "F1";
        ASSERT_EQ(ftk::Put(d), 0);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = NoteTextProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LayerNoteText";
        RegisterClassA(&wc);
        window = CreateWindowA("LayerNoteText", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        wp_SetWideTextFlag(0);
        wp_SetRedirectMode(0);
        hook_Install(hook_Inert());
        ftk::FieldPanel::TearDown();
    }

    // True when the message arrived in the wide form.
    bool SentWide()
    {
        static const wchar_t text[] = L"ab";
        s_textSeen = 0;
        EXPECT_EQ(wp_SendMessage(window, WM_SETTEXT, 0, (LPARAM)text), 1);
        EXPECT_NE(s_textSeen, 0);
        return s_textSeen != (LPARAM)text;
    }
};

TEST_F(Send, TheCurrentFieldChoosesTheNarrowOrTheWideForm)
{
    struct Case {
        char kind;
        bool wide_bit_clear;  // attribute bit 0x08 clear
        bool wide_bit_set;    // attribute bit 0x08 set
    } cases[] = {
        {'o', false, false}, {'p', true, true},   {'r', true, true},   {'c', true, true},
        {'e', true, false},  {'l', true, false},  {'v', true, false},  {'h', true, false},
        {'i', true, false},  {'w', true, false},  {' ', true, false},
    };
    ASSERT_EQ(fld_SelectById(1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind '") + c.kind + "'");
        fld_SetChr(FC_CONTROL_TYPE, (u8)c.kind);
        for (u8 other_bits : {(u8)0x00, (u8)0xF7}) {
            fld_SetChr(FC_CONTROL_FLAGS, other_bits);
            wp_SetWideTextFlag(0);
            EXPECT_FALSE(SentWide()) << "wide-text flag clear";
            wp_SetWideTextFlag(1);
            EXPECT_EQ(SentWide(), c.wide_bit_clear) << "bit 0x08 clear";
            fld_SetChr(FC_CONTROL_FLAGS, (u8)(other_bits | 0x08));
            EXPECT_EQ(SentWide(), c.wide_bit_set) << "bit 0x08 set";
        }
    }
}

// The redirect layer's hooks, noting what they got.
static HWND s_hookWindow = nullptr;
static UINT s_hookMessage = 0;
static u8 s_flagInHook = 0xFF;
static int s_updates = 0;

static LRESULT NoteSend(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    s_hookWindow = w;
    s_hookMessage = m;
    s_flagInHook = wp_RedirectFlag();
    return (LRESULT)(wp + lp);
}

static i16 NoteUpdate(HWND w)
{
    s_hookWindow = w;
    ++s_updates;
    return 0;
}

TEST_F(Send, WhileTheRedirectFlagIsSetTheHooksDoTheWork)
{
    EngineHooks hooks = {};
    hooks.SendMessage = NoteSend;
    hooks.UpdateWindow = NoteUpdate;
    hook_Install(&hooks);

    // Flag clear: the window gets the message, no hook runs.
    s_textSeen = 0;
    s_updates = 0;
    EXPECT_EQ(wp_SendMessage(window, WM_SETTEXT, 0, (LPARAM) "x"), 1);
    EXPECT_NE(s_textSeen, 0);
    EXPECT_EQ(wp_UpdateWindow(window), 0);
    EXPECT_EQ(s_updates, 0);
    EXPECT_EQ(s_hookWindow, nullptr);

    EXPECT_EQ(wp_SetRedirectMode(3), 3);
    EXPECT_EQ(wp_SetRedirectMode(-1), 3);
    s_textSeen = 0;
    EXPECT_EQ(wp_SendMessage(window, WM_SETTEXT, 5, 7), 12);
    EXPECT_EQ(s_hookWindow, window);
    EXPECT_EQ(s_hookMessage, (UINT)WM_SETTEXT);
    EXPECT_EQ(s_flagInHook, 0);             // cleared while the hook runs
    EXPECT_EQ(wp_SetRedirectMode(-1), 3);   // and set again after it
    EXPECT_EQ(s_textSeen, 0);               // the window got nothing

    s_hookWindow = nullptr;
    EXPECT_EQ(wp_UpdateWindow(window), 0);
    EXPECT_EQ(s_updates, 1);
    EXPECT_EQ(s_hookWindow, window);
}

// ---------------------------------------------------------------------------
// The current window: system menu and three-dimensional look

class CurrentWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        EndRun();
        ASSERT_EQ(ptk::OpenWindow("LAYERW"), 0);
        ASSERT_NE(wl_CurOptions(), nullptr);
    }
    void TearDown() override { EndRun(); }
};

TEST_F(CurrentWindow, TrimmingTheSystemMenuKeepsMoveAndClose)
{
    HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    // Items of every sort around the two that stay, one of them first.
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 0x7770, "first");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)CreatePopupMenu(), "popup");
    AppendMenuA(menu, MF_STRING, 0x7780, "last");
    ASSERT_GT(GetMenuItemCount(menu), 4);

    EXPECT_EQ(win_TrimSystemMenu(), 0);  // no Windows window yet: nothing to do
    EXPECT_GT(GetMenuItemCount(menu), 4);

    wr_i32(wl_CurState() + WS_HWND, (i32)(uintptr_t)window);
    EXPECT_EQ(win_TrimSystemMenu(), 0);
    std::vector<UINT> left;
    for (int k = 0; k < GetMenuItemCount(menu); ++k) left.push_back(GetMenuItemID(menu, k));
    EXPECT_EQ(left, (std::vector<UINT>{SC_MOVE, SC_CLOSE}));

    wr_i32(wl_CurState() + WS_HWND, 0);
    DestroyWindow(window);
}

TEST_F(CurrentWindow, TheWindowOptionsAskForTheThreeDimensionalLook)
{
    // Under Wine the platform is Windows 4 or later: the system draws the look.
    ASSERT_GE(win_GetMajorVersion(), 4);
    EXPECT_EQ(ctl_Get3DLevel(), 0);
    wl_CurOptions()[WO_FLAGS32] |= WO32_3D;
    EXPECT_EQ(ctl_Get3DLevel(), 2);
    wl_CurOptions()[WO_FLAGS32] = (u8)~WO32_3D;
    EXPECT_EQ(ctl_Get3DLevel(), 0);
    // Read once: a setting that comes later changes nothing.
    Settings(Key("U3D") + "=1");
    EXPECT_EQ(ctl_Get3DLevel(), 0);
    Settings("");
}

TEST(LayerChild, SettingU3DAsksForTheThreeDimensionalLook)
{
    if (!tk_IsChild()) GTEST_SKIP();
    EndRun();
    Settings(Key("U3D") + "=" + tk_ChildArg());
    ASSERT_EQ(ptk::OpenWindow("LAYERW"), 0);
    printf("level %d\n", ctl_Get3DLevel());
    EndRun();
}

TEST(LayerU3D, OnlyTheDigitOneAsksForTheLook)
{
    struct Case {
        const char* value;
        const char* level;
    } cases[] = {{"1", "level 2"}, {"0", "level 0"}, {"2", "level 0"}, {"y", "level 0"}};
    for (const Case& c : cases) {
        ChildResult r = tk_RunChild("LayerChild.SettingU3DAsksForTheThreeDimensionalLook", c.value);
        EXPECT_EQ(r.exit_code, 0u) << r.output;
        EXPECT_NE(r.output.find(c.level), std::string::npos) << c.value << "\n" << r.output;
    }
}
