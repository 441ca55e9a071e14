// Panel windows: creation, placement, display, show states, title, icon and
// destruction of the Windows window of the current window-list entry.
//
// The window list keeps its entries by id and moves them inside the heap
// whenever the list changes; and every Windows call that sends messages may
// reach the panel window procedure, which selects other windows for a while.
// So the code here never keeps an entry's address across such a call: it
// keeps the window's id (or, for a caller's block that stands for the current
// window, the block itself) and finds the entry again afterwards.
#include "runtime/windows/panelwin.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/fieldwin.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/statusbar.h"
#include "runtime/windows/wndproc.h"

// Window-layer state of panel windows.
static HWND s_hostWindow = nullptr;   // code 117: parent of windows without an owner
static bool s_keepEmbedded = false;   // code 117 with 0: windows inside the host stay
static HWND s_hostChild = nullptr;    // the last window opened in a caller's window
static i16 s_comboHeight = 0;         // pixels; 0 without "?ALN"
static HWND s_currentHwnd = nullptr;  // the engine's current window handle
static bool s_createdBefore = false;  // a panel window was created in this run

// The window whose DC win_GetDC took, so that the release goes back to it
// even when the current window changed in between.
static HWND s_dcWindow = nullptr;

// Nominal cells above this many pixels are taken as this size: the device
// cell is kept x 8 and x 16 in 16 bits.
static const i32 kMaxCellPixels = 256;
// Visible and virtual sizes are clamped to this many cells.
static const i16 kMaxCells = 999;
// Owner chains are followed at most this far (a cycle ends the walk).
static const int kMaxOwnerDepth = 64;

static const u32 kCaptionStyle = WS_CAPTION | WS_SYSMENU;

// ---------------------------------------------------------------------------
// Handles and the current entry

// A window handle as the entry keeps it (a 32-bit value).
static HWND win_HandleAt(const u8* p) { return (HWND)(uintptr_t)rd_u32(p); }
static void win_PutHandle(u8* p, const void* h) { wr_u32(p, (u32)(uintptr_t)h); }

// True for a live window of this process. Handles in entries and blocks come
// from callers too; nothing is done to a window that is gone or foreign.
static bool win_IsOwnWindow(HWND window)
{
    if (window == nullptr || !IsWindow(window)) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == GetCurrentProcessId();
}

// The current entry's window when it is one of this process, else 0.
static HWND win_CurWindow()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return nullptr;
    HWND window = win_HandleAt(state + WS_HWND);
    return win_IsOwnWindow(window) ? window : nullptr;
}

// How the current window is found again after a call that may select others.
struct WinMark {
    i16 id;      // window id in the list (0: a block)
    u8* block;   // the caller's block that stood for the current window
};

static WinMark win_Mark()
{
    WinMark m = {wl_CurId(), nullptr};
    u8* entry = wl_CurEntry();
    if (m.id == 0 || wl_Find(m.id) != entry) {
        m.id = 0;
        m.block = entry;
    }
    return m;
}

// Makes the marked window current again; false when its entry is gone.
static bool win_Reselect(const WinMark& m)
{
    if (m.id != 0) return wl_Select(m.id) == 0;
    wl_Point(m.block);
    return m.block != nullptr;
}

static char win_Type() { return (char)wl_CurOptions()[WO_TYPE]; }

// A valid cell count from a caller's value.
static i16 win_ClampCells(i16 n)
{
    if (n < 0) return 0;
    return n > kMaxCells ? kMaxCells : n;
}

static i32 win_ClampPixels(i32 n)
{
    if (n < 0) return 0;
    return n > WIN_MAX_CLIENT_PIXELS ? WIN_MAX_CLIENT_PIXELS : n;
}

static LONG win_ClampPosition(LONG n)
{
    const LONG most = WIN_MAX_CLIENT_PIXELS;
    if (n < -most) return -most;
    return n > most ? most : n;
}

HWND win_CurrentHwnd() { return s_currentHwnd; }

i16 win_SyncCurrentHwnd()
{
    s_currentHwnd = win_CurWindow();
    return 0;
}

i16 win_SyncHwndAfterSelect() { return win_SyncCurrentHwnd(); }

HWND win_GetHostWindow() { return s_hostWindow; }
bool win_KeepEmbedded() { return s_keepEmbedded; }
HWND win_GetHostChild() { return s_hostChild; }
i16 win_GetComboHeight() { return s_comboHeight; }

void win_ResetPanelWindows()
{
    s_hostWindow = nullptr;
    s_keepEmbedded = false;
    s_hostChild = nullptr;
    s_comboHeight = 0;
    s_currentHwnd = nullptr;
    s_createdBefore = false;
}

i16 win_RelayoutHook(i16) { return 0; }

// ---------------------------------------------------------------------------
// Owners and the host window

HWND win_GetOwnerHwnd(i16 mode)
{
    const u8* state = wl_CurState();
    if (state == nullptr) return nullptr;
    if (rd_i16(state + WS_PARENT) == WS_PARENT_CALLER) {
        // The caller's window stands in the menu-handle bytes until the
        // window is created; once a menu handle has replaced it, the window
        // itself knows its parent.
        HWND caller = win_HandleAt(state + WS_MENU_HANDLE);
        if (win_IsOwnWindow(caller)) return caller;
        HWND window = win_CurWindow();
        return window != nullptr ? GetParent(window) : nullptr;
    }
    WinMark mark = win_Mark();
    char name[NAME_LEN];
    memcpy(name, wl_CurOptions() + WO_WINDOW_NAME, NAME_LEN);
    HWND owner = nullptr;
    if (wl_SelectOwner(mode == 0 ? name : nullptr, mode != 0) == 0) owner = win_CurWindow();
    if (!win_Reselect(mark)) wl_Point(nullptr);
    return owner;
}

// The last window of the owner chain that starts at `window`.
static HWND win_TopOfOwnerChain(HWND window)
{
    for (int depth = 0; window != nullptr && depth < kMaxOwnerDepth; ++depth) {
        HWND next = GetWindow(window, GW_OWNER);
        if (next == nullptr) break;
        window = next;
    }
    return window;
}

i16 win_SetHostWindow(const u8* block)
{
    if (block == nullptr) return 1;
    HWND host = win_HandleAt(block);
    if (host == nullptr) {
        s_keepEmbedded = true;
        return 0;
    }
    if (!win_IsOwnWindow(host)) return 1;
    s_hostWindow = host;
    return 0;
}

// True when the current window was made a child of the host window.
static bool win_IsHostChild(HWND window)
{
    if (s_hostWindow == nullptr || window == nullptr) return false;
    if (rd_i16(wl_CurState() + WS_PARENT) != 0) return false;
    return (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) && GetParent(window) == s_hostWindow;
}

// ---------------------------------------------------------------------------
// Styles

i16 win_HasScrollBars(u32 style)
{
    if (style != WS_OVERLAPPEDWINDOW && style != 0) return 0;
    char type = win_Type();
    if (type == 'e') return 0;
    if (type == 's' && rd_i16(wl_CurState() + WS_FRAME_MARK) == 0) return 0;
    return 1;
}

// The extended style that frames a window of this frame style and type.
static u32 win_FrameExStyle(u32 style, char type)
{
    if (style == kCaptionStyle) return type == 'f' ? WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW : WS_EX_DLGMODALFRAME;
    if (type == 's') return WS_EX_CLIENTEDGE;
    if (type == 'e') return WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;
    return 0;
}

// ---------------------------------------------------------------------------
// Creation

i16 win_ForceForeground()
{
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    SetForegroundWindow(window);
    HWND foreground = GetForegroundWindow();
    if (foreground == window) return 0;
    DWORD mine = GetCurrentThreadId();
    DWORD theirs = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    bool attached = theirs != 0 && theirs != mine && AttachThreadInput(mine, theirs, TRUE);
    SetForegroundWindow(window);
    BringWindowToTop(window);
    if (attached) AttachThreadInput(mine, theirs, FALSE);
    return 0;
}

HMENU win_CreateMenuHandle(HWND owner)
{
    HWND window = win_CurWindow();
    if (owner == nullptr) owner = window;
    bool popup = wl_CurOptions()[WO_SHOW] == WL_SHOW_POPUP_MENU || window == nullptr ||
                 (GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
    if (popup) return CreatePopupMenu();
    HMENU menu = CreateMenu();
    if (menu != nullptr && !SetMenu(owner, menu)) {
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

i16 win_MeasureComboHeight()
{
    s_comboHeight = 0;
    const char* value = cfg_GetSetting("?ALN");
    if (value == nullptr || value[0] == 0 || strcmp(value, "0") == 0) return 0;
    bool negative = value[0] == '-';
    i32 id = 0;
    for (const char* p = negative ? value + 1 : value; *p >= '0' && *p <= '9' && id < 10000; ++p)
        id = id * 10 + (*p - '0');
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    u16 w8 = (u16)(unit_CellWidth() * 8), h16 = (u16)(unit_CellHeight() * 16);
    gf_ComputeCellSize(wl_CurOptions()[WO_CELL_UNITS], &w8, &h16);
    fnt_SelectFont((i16)(negative ? -id : id));
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, window, nullptr,
                                 wp_ModuleInstance(), nullptr);
    if (combo == nullptr) return 0;
    if (current_font_handle != nullptr) SendMessageA(combo, WM_SETFONT, (WPARAM)current_font_handle, FALSE);
    RECT r;
    if (GetWindowRect(combo, &r)) s_comboHeight = (i16)(r.bottom - r.top);
    DestroyWindow(combo);
    return 0;
}

i16 win_CreatePanelWindow()
{
    if (wp_RedirectFlag()) return hook_CreatePanelWindow();
    // The window layer starts on the first window of a run.
    bool first = win_InitWindowLayer() == 1 || !s_createdBefore;
    if (!wl_HasCurrent()) return 0;
    // A field hint shown or waiting ends before a window comes up.
    u8 hint = wp_HintState();
    if (hint == 2 || hint == 3) {
        s_currentHwnd = nullptr;
        wp_EndHint(0);
    }
    if (!wl_HasCurrent()) return 0;
    WinMark mark = win_Mark();
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    // The entry gets its handle once the window exists; what a definition
    // brought in these bytes is no window of ours.
    win_PutHandle(state + WS_HWND, nullptr);

    char type = (char)options[WO_TYPE];
    u32 frame = dc_GetWindowStyle();
    u32 style = frame;
    u32 ex_style = 0;
    if (options[WO_FLAGS36] & WO36_WINDOW_HELP) ex_style |= WS_EX_CONTEXTHELP;
    if (type == 's') ex_style |= WS_EX_CLIENTEDGE;
    if (type == 'e') ex_style |= WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;
    u32 scroll_style = win_HasScrollBars(frame) ? WS_HSCROLL | WS_VSCROLL : 0;
    const char* class_name = win_GetClassName(type == 'v' || type == 'h' ? WCL_SPLITTER : WCL_PANEL);

    i16 parent_id = rd_i16(state + WS_PARENT);
    i16 one_shot = 0;
    if (parent_id == WS_PARENT_ONE_SHOT_2 || parent_id == WS_PARENT_ONE_SHOT_3) {
        one_shot = parent_id;
        parent_id = 0;
        wr_i16(state + WS_PARENT, 0);
    }

    HWND owner = nullptr;
    bool in_host = false;
    if (parent_id == 0) {
        if (s_hostWindow == nullptr || win_GetOwnerHwnd(1) != nullptr) {
            bool unowned = (frame == WS_OVERLAPPEDWINDOW && type != 'r') || type == 'o';
            if (!unowned) owner = win_TopOfOwnerChain(win_GetOwnerHwnd(0));
        }
        if (s_hostWindow != nullptr && !win_IsOwnWindow(s_hostWindow)) s_hostWindow = nullptr;
        if (s_hostWindow != nullptr && owner == nullptr) {
            in_host = true;
            owner = s_hostWindow;
            style = WS_CHILD | WS_CLIPSIBLINGS;
            wr_i16(wl_CurState() + WS_ROW, 0);
            wr_i16(wl_CurState() + WS_COLUMN, 0);
        }
        if (owner == nullptr && one_shot == WS_PARENT_ONE_SHOT_2) owner = dlg_GetThreadForegroundWindow();
        if (!in_host && (frame == WS_BORDER || frame == 0)) style |= WS_POPUP;
    } else {
        style |= WS_CHILD | WS_CLIPSIBLINGS;
        owner = win_GetOwnerHwnd(0);
        // A child window needs a live parent of ours; without one it is not
        // created.
        if (!win_IsOwnWindow(owner)) owner = nullptr;
        if (owner != nullptr && parent_id == WS_PARENT_CALLER) wu_DeactivateTopChild(owner, nullptr);
    }
    if (!win_Reselect(mark)) return 0;

    if (frame == kCaptionStyle) ex_style |= win_FrameExStyle(frame, type);
    if (wl_CurOptions()[WO_FLAGS36] & WO36_CLIP_CHILDREN) style |= WS_CLIPCHILDREN;
    if (ex_style == 0) style |= scroll_style;

    HWND window = nullptr;
    if (!(style & WS_CHILD) || owner != nullptr)
        window = CreateWindowExA(ex_style, class_name, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, owner, nullptr, wp_ModuleInstance(), nullptr);
    if (window == nullptr) return 0;  // the entry keeps a zero handle
    if (!win_Reselect(mark)) {
        // The entry went while the window was created.
        DestroyWindow(window);
        return 0;
    }
    win_PutHandle(wl_CurState() + WS_HWND, window);
    s_currentHwnd = window;
    s_createdBefore = true;
    if (ex_style != 0) win_TrimSystemMenu();
    if (type == 'v' || type == 'h') SetWindowLongPtrA(window, GWLP_USERDATA, type == 'v' ? 1 : 2);

    if (first && win_Reselect(mark)) win_MeasureComboHeight();
    if (win_Reselect(mark) && (wl_CurOptions()[WO_FLAGS32] & WO32_STATUS_BAR)) win_CreateStatusBar();
    // A menu bar takes client height: it is attached before the placement
    // so that the frame is measured with it.
    if (win_Reselect(mark) && rd_i16(wl_CurState() + WS_MENU_MARK) != 0) {
        HMENU menu = win_CreateMenuHandle(window);
        if (win_Reselect(mark)) win_PutHandle(wl_CurState() + WS_MENU_HANDLE, menu);
    }
    if (win_Reselect(mark)) win_PlacePanelWindow(1);
    if (win_Reselect(mark) && rd_i16(wl_CurState() + WS_TITLE_MARK) != 0) win_SetTitleAndIcon();

    if (!win_Reselect(mark)) return 0;
    char show = (char)wl_CurOptions()[WO_SHOW];
    bool stays_hidden = show == WL_SHOW_HIDDEN || show == WL_SHOW_POPUP_MENU || cfg_GetHidFlag() != 0;
    if (!stays_hidden) win_SetShowState(show);

    if (!win_Reselect(mark)) return 0;
    if (parent_id == WS_PARENT_CALLER) {
        wu_BringToTopActive(window);
        s_hostChild = window;
    } else if (parent_id != 0) {
        // The new child becomes the active one: any other child caption
        // drawn active goes inactive first.
        win_ShowChildCaptionActive(nullptr);
        SetActiveWindow(window);
        BringWindowToTop(window);
        win_ShowChildCaptionActive(window);
    }

    if (!stays_hidden && win_Reselect(mark)) {
        i16 own = cfg_GetOwnValue();
        if ((cfg_GetCharConversionMode() & 0x04) || one_shot == WS_PARENT_ONE_SHOT_3 || (own & 0x06)) {
            if (first || (own & 0x04) || wl_Count() == 1) win_ForceForeground();
        }
    }
    win_Reselect(mark);
    return 0;
}

// ---------------------------------------------------------------------------
// Placement

// Cells that a scroll bar of `pixels` covers: whole cells, one more when the
// bar does not end on a cell edge.
static i16 win_CoveredCells(i32 pixels, i32 cell_scaled, i32 scale, UnitConverter to_pixels)
{
    i32 cells = pixels * scale / cell_scaled;
    if (to_pixels(cells) != pixels) ++cells;
    return (i16)cells;
}

i16 win_PlacePanelWindow(i16 mode)
{
    if (wp_RedirectFlag()) return hook_PlacePanelWindow(mode);
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    WinMark mark = win_Mark();
    HWND previous_current = s_currentHwnd;
    u32 style = dc_GetWindowStyle();
    char type = win_Type();
    i16 parent_id = rd_i16(wl_CurState() + WS_PARENT);
    bool child = parent_id != 0;
    bool host_child = win_IsHostChild(window);
    bool in_frame = rd_i16(wl_CurState() + WS_FRAME_MARK) != 0 && child &&
                    (GetWindowLongA(window, GWL_STYLE) & WS_CHILD);

    // Device cell: the nominal cell, adjusted for the window's font.
    i32 cell_w = unit_CellWidth(), cell_h = unit_CellHeight();
    if (cell_w > kMaxCellPixels) cell_w = kMaxCellPixels;
    if (cell_h > kMaxCellPixels) cell_h = kMaxCellPixels;
    u16 w8 = (u16)(cell_w * 8), h16 = (u16)(cell_h * 16);
    gf_ComputeCellSize(wl_CurOptions()[WO_CELL_UNITS], &w8, &h16);
    if (!win_Reselect(mark)) return 0;
    if (w8 == 0) w8 = 8;
    if (h16 == 0) h16 = 16;
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    wr_u16(state + WS_DEVICE_WIDTH8, w8);
    wr_u16(state + WS_DEVICE_HEIGHT16, h16);

    // Sizes from the definition, made sane.
    i16 old_cols = rd_i16(state + WS_VISIBLE_COLS), old_rows = rd_i16(state + WS_VISIBLE_ROWS);
    i16 cols = win_ClampCells(old_cols), rows = win_ClampCells(old_rows);
    i16 virt_cols = win_ClampCells(rd_i16(state + WS_VIRTUAL_COLS));
    i16 virt_rows = win_ClampCells(rd_i16(state + WS_VIRTUAL_ROWS));
    char scroll = (char)options[WO_SCROLL];

    RECT present;
    GetClientRect(window, &present);
    i32 present_cols = (present.right - present.left) * 8 / w8;

    // Scroll bars take whole cells of the visible size.
    i32 bar_height = 0, bar_width = 0;
    i16 covered_rows = 0, covered_cols = 0;
    if (win_HasScrollBars(style) && !(options[WO_FLAGS32] & (WO32_SIZE_TO_FIT | WO32_TAB_CONTROL))) {
        bool check_h = mode != 0 || child || (options[WO_FLAGS36] & WO36_HBAR_SHOWN) || present_cols != cols;
        if (check_h && cols < virt_cols && scroll != 'n') {
            bar_height = GetSystemMetrics(SM_CYHSCROLL);
            covered_rows = win_CoveredCells(bar_height, h16, 16, g_units.rows);
        }
        if ((rows < virt_rows && scroll != 'n') || scroll == 'm') {
            bar_width = GetSystemMetrics(SM_CXVSCROLL);
            covered_cols = win_CoveredCells(bar_width, w8, 8, g_units.cols);
        }
    }

    // Position.
    i16 row = rd_i16(state + WS_ROW), column = rd_i16(state + WS_COLUMN);
    bool centre_screen = row == WS_CENTRE_SCREEN && column == WS_CENTRE_SCREEN;
    bool centre_owner = row == WS_CENTRE_OWNER && column == WS_CENTRE_OWNER;
    if (centre_screen || centre_owner) {
        row = column = 0;
        wr_i16(state + WS_ROW, 0);
        wr_i16(state + WS_COLUMN, 0);
    }
    i32 unit_x = dc_GetPosUnitX(), unit_y = dc_GetPosUnitY();
    if (unit_x <= 0) unit_x = 1;
    if (unit_y <= 0) unit_y = 1;
    // Panels drawn for another screen size are placed at the same share of
    // this screen.
    const DesignScale* scale = gf_GetDesignScale();
    bool scaled = scale != nullptr && scale->design_width > 0 && scale->design_height > 0;
    RECT r;
    r.top = row * unit_y;
    r.left = column * unit_x;
    if (scaled) {
        r.top = (LONG)((long long)r.top * scale->screen_height / scale->design_height);
        r.left = (LONG)((long long)r.left * scale->screen_width / scale->design_width);
    }
    // Positions come from callers' definitions: a window is never put
    // further away than the largest client area reaches.
    r.top = win_ClampPosition(r.top);
    r.left = win_ClampPosition(r.left);
    i32 client_h = rows > covered_rows ? g_units.rows(rows - covered_rows) : 0;
    i32 client_w = cols > covered_cols ? g_units.cols(cols - covered_cols) : 0;
    r.bottom = r.top + win_ClampPixels(client_h);
    r.right = r.left + win_ClampPixels(client_w);

    // The bars: no current window handle meanwhile, so that the size
    // messages they cause are not taken for a resize by the user.
    s_currentHwnd = nullptr;
    ShowScrollBar(window, SB_HORZ, bar_height != 0);
    if (!win_Reselect(mark)) return 0;
    if (bar_height != 0) {
        r.bottom += bar_height;
        wl_CurOptions()[WO_FLAGS36] |= WO36_HBAR_SHOWN;
    } else {
        wl_CurOptions()[WO_FLAGS36] &= (u8)~WO36_HBAR_SHOWN;
    }
    if (bar_width != 0 || scroll != 'm') ShowScrollBar(window, SB_VERT, bar_width != 0);
    if (!win_Reselect(mark)) return 0;
    if (bar_width != 0) {
        r.right += bar_width;
        wl_CurOptions()[WO_FLAGS36] |= WO36_VBAR_SHOWN;
    } else if (scroll != 'm') {
        wl_CurOptions()[WO_FLAGS36] &= (u8)~WO36_VBAR_SHOWN;
    }
    s_currentHwnd = previous_current;

    // Frame.
    bool has_menu = rd_i16(wl_CurState() + WS_MENU_MARK) != 0 && GetMenu(window) != nullptr &&
                    !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
    if (style == kCaptionStyle || type == 's' || type == 'e')
        AdjustWindowRectEx(&r, style, has_menu, win_FrameExStyle(style, type));
    else
        AdjustWindowRect(&r, style, has_menu);

    // A window that would start above or left of its parent's origin (or the
    // screen's) moves in, and its stored position follows.
    if (mode != 0 || (child && IsZoomed(window))) {
        if (r.top < 0) {
            i32 shift = -r.top;
            r.top += shift;
            r.bottom += shift;
            i32 units = shift;
            if (scaled && scale->screen_height > 0)
                units = (i32)((long long)units * scale->design_height / scale->screen_height);
            wr_i16(wl_CurState() + WS_ROW, (i16)(rd_i16(wl_CurState() + WS_ROW) + units / unit_y));
        }
        if (r.left < 0) {
            i32 shift = -r.left;
            r.left += shift;
            r.right += shift;
            i32 units = shift;
            if (scaled && scale->screen_width > 0)
                units = (i32)((long long)units * scale->design_width / scale->screen_width);
            wr_i16(wl_CurState() + WS_COLUMN, (i16)(rd_i16(wl_CurState() + WS_COLUMN) + units / unit_x));
        }
        if (has_menu) r.bottom += 1;
    }

    i32 width = r.right - r.left, height = r.bottom - r.top;
    u32 packed = 0;
    if (in_frame) {
        HWND frame = GetParent(window);
        if (frame != nullptr && !IsIconic(frame)) {
            RECT fc;
            GetClientRect(frame, &fc);
            HWND bar = stl_GetStatusBar(frame);
            if (bar != nullptr) {
                RECT br;
                GetWindowRect(bar, &br);
                fc.bottom -= br.bottom - br.top;
            }
            MoveWindow(window, 0, 0, fc.right, fc.bottom > 0 ? fc.bottom : 0, TRUE);
        }
    } else if (host_child) {
        RECT hc;
        GetClientRect(s_hostWindow, &hc);
        i32 host_height = hc.bottom - r.top;
        MoveWindow(window, r.left, r.top, hc.right, host_height > 0 ? host_height : 0, TRUE);
    } else {
        if (mode != 0 && (wl_CurOptions()[WO_FLAGS32] & WO32_STATUS_BAR)) {
            HWND bar = stl_GetStatusBar(window);
            RECT br;
            if (bar != nullptr && GetWindowRect(bar, &br)) height += br.bottom - br.top;
        }
        RECT now;
        GetWindowRect(window, &now);
        if (child) MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&now), 2);
        if (mode == 2) {
            r.left = now.left;
            r.top = now.top;
        }
        if (mode == 0 && !child && present_cols == cols) width = now.right - now.left;
        if (centre_owner) {
            HWND owner = win_GetOwnerHwnd(2);
            if (!win_Reselect(mark)) return 0;
            if (owner == window) owner = GetWindow(window, GW_OWNER);
            if (owner == nullptr) {
                centre_owner = false;
                centre_screen = true;
            } else {
                RECT oc;
                GetClientRect(owner, &oc);
                POINT origin = {0, 0};
                ClientToScreen(owner, &origin);
                if (child) ScreenToClient(GetParent(window), &origin);
                r.left = origin.x + (oc.right - width) / 2;
                r.top = origin.y + (oc.bottom - height) / 2;
            }
        }
        if (centre_screen) {
            HDC dc = GetDC(window);
            i32 screen_w = GetDeviceCaps(dc, HORZRES), screen_h = GetDeviceCaps(dc, VERTRES);
            ReleaseDC(window, dc);
            r.left = (screen_w - width) / 2;
            r.top = (screen_h - height) / 2;
        }
        MoveWindow(window, r.left, r.top, width, height, TRUE);
        if (wl_CurOptions() != nullptr && win_Reselect(mark) && (wl_CurOptions()[WO_FLAGS32] & WO32_MIN_SIZE))
            packed = ((u32)(u16)height << 16) | (u16)width;
    }
    if (!win_Reselect(mark)) return 0;
    if (mode != 0 && type != 'v' && type != 'h') SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)packed);

    // The cells the client area really shows.
    RECT client;
    GetClientRect(window, &client);
    state = wl_CurState();
    i16 new_cols = win_ClampCells((i16)(((client.right - client.left) * 8 + w8 - 1) / w8));
    i16 new_rows = win_ClampCells((i16)(((client.bottom - client.top) * 16 + h16 - 1) / h16));
    wr_i16(state + WS_VISIBLE_COLS, new_cols);
    wr_i16(state + WS_VISIBLE_ROWS, new_rows);
    if (rd_i16(state + WS_VIRTUAL_COLS) == old_cols) wr_i16(state + WS_VIRTUAL_COLS, new_cols);
    if (rd_i16(state + WS_VIRTUAL_ROWS) == old_rows) wr_i16(state + WS_VIRTUAL_ROWS, new_rows);
    if (mou_CaptureMode() != 0 && mou_CaptureWindow() == window) mou_SetCaptureArea();
    s_currentHwnd = previous_current;
    return 0;
}

// ---------------------------------------------------------------------------
// Display and show states

// Repaints the marked window's panels (the window list paints them into the
// engine's DC). A caller's block that stands for the window has no id in the
// list: its client area is invalidated for the window procedure instead.
static void win_RepaintPanels(const WinMark& mark, HWND window)
{
    if (mark.id != 0)
        wl_Repaint(mark.id);
    else
        InvalidateRect(window, nullptr, TRUE);
}

// What the user did before the window was displayed is dropped, unless the
// display belongs to a switch between windows or keys typed ahead are kept.
// True when it may be dropped; `flush` tells whether the queue is flushed.
static bool win_DropsTypeAhead(bool* flush)
{
    *flush = false;
    if (evt_SwitchWindow() != 0 || evt_KeyEvent() == -7) return false;
    *flush = !(cfg_GetCharConversionMode() & 0x04) && key_KeepsTypeAhead() == 0;
    return true;
}

i16 win_ShowKeyboardCues()
{
    HWND window = win_CurWindow();
    if (window != nullptr) SendMessageA(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    return 0;
}

i16 win_ShowPanelWindow()
{
    if (wp_RedirectFlag()) return hook_ShowPanelWindow();
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    WinMark mark = win_Mark();
    u8* options = wl_CurOptions();
    u8 previous = options[WO_DISPLAY_STATE];
    options[WO_DISPLAY_STATE] = WO_DISPLAY_SHOWN;
    if (previous == WO_DISPLAY_NONE) {
        options[WO_REPAINT_ALL] = WO_REPAINT_FIRST;
        char show = (char)options[WO_SHOW];
        if (show == WL_SHOW_HIDDEN || cfg_GetHidFlag() != 0) {
            // A window that stays hidden is painted now, into a DC of its
            // own: WM_PAINT does not come while it is hidden.
            i16 got = win_GetDC();
            win_RepaintPanels(mark, window);
            if (!win_Reselect(mark)) {
                win_ReleaseDC(got);
                return 0;
            }
            win_ReleaseDC(got);
            if (show != WL_SHOW_HIDDEN) win_SetShowState(show);
        }
        // The window procedure paints the first display.
        if (IsWindow(window)) wp_UpdateWindow(window);
    } else {
        i16 got = win_GetDC();
        if (options[WO_REPAINT_ALL] != 0) options[WO_REPAINT_ALL] = WO_REPAINT_FIRST;
        win_RepaintPanels(mark, window);
        win_Reselect(mark);
        win_ReleaseDC(got);
    }
    if (!win_Reselect(mark)) return 0;
    bool flush = false;
    bool drop = win_DropsTypeAhead(&flush);
    if (drop) {
        fld_ClearCurrent();
        if (flush) {
            // The flush dispatches every queued message, the paints of the
            // controls whose text the repaint just set among them. They are
            // painted here in one pass over the window instead of one
            // WM_PAINT fetched from the queue per control.
            if (IsWindow(window)) wp_UpdateWindow(window);
            win_FlushMessages();
        }
    }
    if (previous != WO_DISPLAY_SHOWN) {
        if (win_Reselect(mark) && win_GetMajorVersion() >= 5) win_ShowKeyboardCues();
        if (drop && flush) {
            // A pending -16 with the value 255 survives the first display.
            if (!(evt_KeyEvent() == -16 && evt_EventValue() == 255)) evt_TakeKeyEvent();
            evt_SetSwitchWindow(0);
            evt_SetClickedField(0);
        }
    }
    win_Reselect(mark);
    return 0;
}

i16 win_SetShowState(char letter)
{
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    WinMark mark = win_Mark();
    switch (letter) {
    case 'x':
        ShowWindow(window, SW_HIDE);
        return 0;
    case 'i':
        ShowWindow(window, SW_MINIMIZE);
        break;
    case 'a':
        ShowWindow(window, SW_MAXIMIZE);
        break;
    default:
        ShowWindow(window, SW_SHOWNORMAL);
        if (win_Reselect(mark) && (cfg_GetOwnValue() & 0x08)) win_ForceForeground();
        break;
    }
    EnableWindow(window, letter != 'g');
    if ((letter == 'q' || letter == 'r') && win_Reselect(mark)) win_SetMinMaxBoxes(letter);
    return 0;
}

// Redraws the frame of a window whose styles or system menu changed.
static void win_RedrawFrame(HWND window)
{
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

i16 win_SetMinMaxBoxes(char letter)
{
    HWND window = win_CurWindow();
    if (window == nullptr || dc_GetWindowStyle() != WS_OVERLAPPEDWINDOW) return 0;
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (letter == 'q') {
        HMENU system = GetSystemMenu(window, FALSE);
        if (system != nullptr && DeleteMenu(system, SC_MINIMIZE, MF_BYCOMMAND)) DeleteMenu(system, SC_MAXIMIZE, MF_BYCOMMAND);
        // Removed, whatever they were: a second 'q' keeps them removed.
        style &= ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    } else if (letter == 'r') {
        GetSystemMenu(window, TRUE);
        style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    } else {
        return 0;
    }
    SetWindowLongA(window, GWL_STYLE, style);
    SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
    return 0;
}

i16 win_SetSystemMenu(u8 flags)
{
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    GetSystemMenu(window, TRUE);
    HMENU system = GetSystemMenu(window, FALSE);
    if (system == nullptr) return 0;
    static const struct {
        u8 bit;
        UINT command;
    } kItems[] = {{0x01, SC_RESTORE}, {0x02, SC_MOVE},     {0x04, SC_SIZE},
                  {0x08, SC_MINIMIZE}, {0x10, SC_MAXIMIZE}, {0x20, SC_CLOSE}};
    for (const auto& item : kItems)
        if (flags & item.bit) DeleteMenu(system, item.command, MF_BYCOMMAND);
    if (dc_GetWindowStyle() == WS_OVERLAPPEDWINDOW) {
        LONG style = GetWindowLongA(window, GWL_STYLE);
        style = (flags & 0x08) ? style & ~WS_MINIMIZEBOX : style | WS_MINIMIZEBOX;
        style = (flags & 0x10) ? style & ~WS_MAXIMIZEBOX : style | WS_MAXIMIZEBOX;
        SetWindowLongA(window, GWL_STYLE, style);
    }
    win_RedrawFrame(window);
    return 0;
}

// True when the panel name can name an icon file beside the program: no
// path characters, so that a name from a panel file cannot reach elsewhere.
static bool win_IsPlainFileName(const char* name, i32 length)
{
    if (length <= 0) return false;
    for (i32 i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)name[i];
        if (c <= ' ' || strchr("\\/:*?\"<>|.", c) != nullptr) return false;
    }
    return true;
}

// Sets the icon file named after the current panel as the large icon of
// `target`, when the panel asks for its own icon and the file is found.
static void win_SetPanelIcon(HWND target)
{
    const u8* options = wl_CurOptions();
    const u8* attributes = pnl_CurAttributes();
    if ((u8)options[WO_PANEL_NAME] <= ' ' || pnl_Current() == nullptr || attributes == nullptr) return;
    if (!(attributes[offsetof(PanelHeaderAttributes, flags68)] & PA68_PANEL_ICON)) return;
    const char* name = reinterpret_cast<const char*>(options + WO_PANEL_NAME);
    i32 length = NAME_LEN;
    while (length > 0 && (u8)name[length - 1] <= ' ') --length;
    if (!win_IsPlainFileName(name, length)) return;
    char path[MAX_PATH] = {};
    memcpy(path, name, length);
    memcpy(path + length, ".ico", 5);
    if (wu_OpenLocatedFile(path, -2) != 0) return;  // the class icon stays
    HICON icon = ExtractIconA(wp_ModuleInstance(), path, 0);
    if (icon == nullptr || icon == (HICON)1) return;
    HICON old = (HICON)SendMessageA(target, WM_SETICON, ICON_BIG, (LPARAM)icon);
    if (old != nullptr && old != win_GetClassIcon() && old != icon) DestroyIcon(old);
}

i16 win_SetTitleAndIcon()
{
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    i32 length = wl_CurTitleLength();
    i32 room = wl_CurTitleRoom();
    // The length in use never reaches past the title part.
    if (length > room) length = room;
    if (length > WL_TITLE_MAX) length = WL_TITLE_MAX;
    const u8* title = wl_CurTitle();
    while (length > 0 && title[length - 1] <= ' ') --length;
    if (length > 0) {
        char text[WL_TITLE_MAX + 1];
        memcpy(text, title, length);
        text[length] = 0;
        WinMark mark = win_Mark();
        SetWindowTextA(window, text);
        if (!win_Reselect(mark)) return 0;
    }
    HWND target = window;
    if (rd_i16(wl_CurState() + WS_FRAME_MARK) > 0 && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) &&
        GetParent(window) != nullptr)
        target = GetParent(window);
    win_SetPanelIcon(target);
    return 0;
}

i16 win_ActivatePanelWindow()
{
    if (wp_RedirectFlag()) return hook_ActivateWindow();
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    WinMark mark = win_Mark();
    // A child caption drawn active for another window goes inactive.
    win_ShowChildCaptionActive(nullptr);
    SetActiveWindow(window);
    if (!win_Reselect(mark)) return 0;
    if (rd_i16(wl_CurState() + WS_PARENT) != 0 && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
        if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNA);
        BringWindowToTop(window);
        win_ShowChildCaptionActive(window);
    }
    if (!win_Reselect(mark)) return 0;
    s_currentHwnd = window;
    if (evt_SwitchWindow() == 0) {
        fld_ClearCurrent();
        win_FlushMessages();
        win_Reselect(mark);
    }
    return 0;
}

i16 win_BringToForeground()
{
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    SetForegroundWindow(window);
    BringWindowToTop(window);
    return 0;
}

i16 win_FillBackground()
{
    if (print_mode != 0) return 0;
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    ColourCode colour = wl_CurOptions()[WO_COLOUR];
    i16 got = win_GetDC();
    if (engine_dc != nullptr) {
        RECT client;
        GetClientRect(window, &client);
        if (clr_GetColourKind(colour, 'b') == 'g') {
            drw_GradientFill(&client, colour);
        } else {
            HBRUSH brush = clr_GetBrush(colour, 'b');
            if (brush != nullptr) FillRect(engine_dc, &client, brush);
        }
    }
    win_ReleaseDC(got);
    return 0;
}

i16 win_InvalidateWindow()
{
    HWND window = win_CurWindow();
    if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
    return 0;
}

// ---------------------------------------------------------------------------
// Destruction

i16 win_DestroyPanelWindow()
{
    if (wp_RedirectFlag()) return hook_DestroyPanelWindow();
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;  // never created, or Windows destroyed it already
    WinMark mark = win_Mark();
    u8* state = wl_CurState();
    if (rd_i16(state + WS_MENU_MARK) != 0) {
        HMENU menu = (HMENU)(uintptr_t)rd_u32(state + WS_MENU_HANDLE);
        if (menu != nullptr && IsMenu(menu)) {
            if (GetMenu(window) == menu) SetMenu(window, nullptr);
            DestroyMenu(menu);
        }
        if (!win_Reselect(mark)) return 0;
        win_PutHandle(wl_CurState() + WS_MENU_HANDLE, nullptr);
    }
    bool destroy = true;
    if (s_hostWindow != nullptr && s_keepEmbedded) destroy = !IsChild(s_hostWindow, window);
    if (destroy) {
        bool top_level = !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
        if (top_level && IsWindowVisible(window)) {
            HWND owner = win_GetOwnerHwnd(2);
            if (!win_Reselect(mark)) return 0;
            if (owner == window || !win_IsOwnWindow(owner)) owner = GetWindow(window, GW_OWNER);
            if (owner != nullptr) SetFocus(owner);
        }
        wu_RemoveTrayIcon(window);  // the window's tray icon goes with it
        DestroyWindow(window);
    }
    if (s_hostChild == window) s_hostChild = nullptr;
    if (s_currentHwnd == window) s_currentHwnd = nullptr;
    if (s_dcWindow == window && engine_dc != nullptr) {
        // The DC held for the window goes with it.
        ReleaseDC(window, engine_dc);
        engine_dc = nullptr;
        s_dcWindow = nullptr;
    }
    // The entry, when its destruction left it in the list, has no window.
    if (destroy && win_Reselect(mark)) win_PutHandle(wl_CurState() + WS_HWND, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// The engine's device context

// The caret, while shown, is hidden for the drawing (calls pair up: every
// win_GetDC is ended by one win_ReleaseDC).
i16 win_GetDC()
{
    if (evt_CaretState() == CARET_SHOWN) HideCaret(nullptr);
    if (engine_dc != nullptr) return 0;
    HWND window = win_CurWindow();
    if (window == nullptr) return 0;
    engine_dc = GetDC(window);
    if (engine_dc == nullptr) return 0;
    s_dcWindow = window;
    return 1;
}

i16 win_ReleaseDC(i16 got)
{
    if (evt_CaretState() == CARET_SHOWN) ShowCaret(nullptr);
    if (got != 1 || engine_dc == nullptr) return 0;
    ReleaseDC(s_dcWindow, engine_dc);
    engine_dc = nullptr;
    s_dcWindow = nullptr;
    return 0;
}
