// Resizing, moving and scrolling panel windows.
//
// Every Windows call below that changes a window (ShowScrollBar, ShowWindow,
// ScrollWindow, UpdateWindow) sends messages that come back into the panel
// window procedure, which may select other windows for a while and, when a
// window is destroyed meanwhile, remove entries from the window list. So no
// entry address is kept across such a call: the window is found again by its
// id.
#include "runtime/windows/scrollwin.h"

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/panel.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlscroll.h"
#include "runtime/windows/context.h"
#include "runtime/windows/drag.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/menuwin.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/statusbar.h"
#include "runtime/windows/tabs.h"
#include "runtime/windows/wndproc.h"

// ---------------------------------------------------------------------------
// Helpers

static HWND sw_EntryHwnd(const u8* state) { return (HWND)(uintptr_t)rd_u32(state + WS_HWND); }

// True when the current window's panel shows its message line in the status
// bar (a negative message length).
static bool sw_MessageInStatusBar()
{
    const u8* geometry = pnl_CurGeometry();
    return geometry != nullptr && rd_i16(geometry + offsetof(PanelHeaderGeometry, message_length)) < 0;
}

static bool sw_GradientBackground()
{
    const u8* options = wl_CurOptions();
    return options != nullptr && clr_GetColourKind(options[WO_COLOUR], 'b') == 'g';
}

static bool sw_DesignScaling()
{
    const DesignScale* scale = gf_GetDesignScale();
    return scale != nullptr && scale->design_width > 0;
}

// The flags of WindowOptions byte 32 of the current window, or of its parent
// when it has one (a pane's frame flags are its parent's).
static u8 sw_FrameFlags()
{
    const u8* state = wl_CurState();
    i16 parent = rd_i16(state + WS_PARENT);
    if (parent > 0) {
        const u8* entry = wl_Find(parent);
        if (entry != nullptr) return entry[WE_OPTIONS + WO_FLAGS32];
    }
    return wl_CurOptions()[WO_FLAGS32];
}

static bool sw_IsPane() { return (wl_CurOptions()[WO_FLAGS32] & WO32_SIZE_TO_FIT) || (sw_FrameFlags() & WO32_SIZE_TO_FIT); }

// The conversation wants event -9 on moves and resizes.
static bool sw_ReportsMoves()
{
    if (!evt_ConversationRunning()) return false;
    const ConverseLayout* converse = api_CurrentConverse();
    return converse->names != nullptr && converse->names_length > (i16)offsetof(ConverseNames, report_moves) &&
           converse->names->report_moves != 0;
}

// The current window's panel is the conversation's panel.
static bool sw_IsConversePanel()
{
    const ConverseLayout* converse = api_CurrentConverse();
    const u8* options = wl_CurOptions();
    return converse->names != nullptr && converse->names_length >= NAME_LEN && options != nullptr &&
           (u8)options[WO_PANEL_NAME] > ' ' &&
           memcmp(converse->names->panel_name, options + WO_PANEL_NAME, NAME_LEN) == 0;
}

// The top-most window up the owner chain of `window` that has a minimise box.
static HWND sw_MinimisableTop(HWND window)
{
    HWND top = nullptr;
    for (int depth = 0; window != nullptr && depth < 64; ++depth, window = GetWindow(window, GW_OWNER))
        if (GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZEBOX) top = window;
    return top;
}

// Hides a window whose background is the transparent brush; the pump shows
// it again so that what lies behind it is drawn.
static void sw_HideTransparent(HWND window)
{
    const u8* options = wl_CurOptions();
    if (options == nullptr) return;
    if (clr_GetBrush(options[WO_COLOUR], 'b') != wp_GetTransparentBrush()) return;
    ShowWindow(window, SW_HIDE);
    evt_SetPendingShow(window);
}

// Where the current window is found again: by id, or the caller's block
// that stands for it.
struct SwMark {
    i16 id;
    u8* block;
};
static SwMark sw_Mark()
{
    SwMark m = {wl_CurId(), nullptr};
    if (m.id == 0) m.block = wl_CurEntry();
    return m;
}
static bool sw_Reselect(const SwMark& m)
{
    if (m.id != 0) return wl_Select(m.id) == 0;
    wl_Point(m.block);
    return m.block != nullptr;
}

// Size handlings begun; a nested handling (caused by showing or hiding a
// scroll bar) has done the whole work for the new client size.
static u32 s_sizeSerial = 0;

// ---------------------------------------------------------------------------
// Size

// The size handling proper, on the current window (window).
static void sw_OnSize(HWND window, WPARAM type, LPARAM size, bool accepted, bool frame_accepted)
{
    const u32 serial = ++s_sizeSerial;
    SwMark mark = sw_Mark();
    i32 width = (i32)LOWORD(size), height = (i32)HIWORD(size);

    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    const i16 old_cols = rd_i16(state + WS_VISIBLE_COLS), old_rows = rd_i16(state + WS_VISIBLE_ROWS);
    const char old_show = (char)options[WO_SHOW];

    if (type == SIZE_MINIMIZED) {
        wr_i16(state + WS_VISIBLE_COLS, 0);
        wr_i16(state + WS_VISIBLE_ROWS, 0);
        options[WO_SHOW] = 'i';
        if (!frame_accepted) {
            HWND top = sw_MinimisableTop(window);
            if (top != nullptr && top != window && !IsIconic(top)) ShowWindow(top, SW_MINIMIZE);
            if (!sw_Reselect(mark)) return;
        }
        if ((wl_CurOptions()[WO_FLAGS36] & WO36_ANCHOR_FIELDS) && old_show == 'a') {
            // Keep the maximised layout: the window goes through maximised
            // again while hidden.
            wr_i16(wl_CurState() + WS_VISIBLE_COLS, old_cols);
            wr_i16(wl_CurState() + WS_VISIBLE_ROWS, old_rows);
            wl_CurOptions()[WO_SHOW] = 'a';
            static bool s_cycling = false;
            if (!s_cycling) {
                s_cycling = true;
                ShowWindow(window, SW_HIDE);
                ShowWindow(window, SW_SHOWMAXIMIZED);
                ShowWindow(window, SW_RESTORE);
                ShowWindow(window, SW_MINIMIZE);
                s_cycling = false;
            }
            if (!sw_Reselect(mark)) return;
        }
    } else {
        if (type == SIZE_MAXIMIZED) options[WO_SHOW] = 'a';
        else if (type == SIZE_RESTORED && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN && old_show != WL_SHOW_HIDDEN)
            options[WO_SHOW] = 0;
        if (old_cols == 0 && !accepted) {
            HWND top = sw_MinimisableTop(window);
            if (top != nullptr && top != window && IsIconic(top)) ShowWindow(top, SW_RESTORE);
            if (!sw_Reselect(mark)) return;
        }

        // Whole cells; the partial column and row are kept apart.
        i32 w8 = unit_DeviceCellWidth8(), h16 = unit_DeviceCellHeight16();
        i16 cols = (i16)(width * 8 / w8), rows = (i16)(height * 16 / h16);
        i16 partial_col = (i16)((width * 8 % w8) != 0 ? 1 : 0);
        i16 partial_row = (i16)((height * 16 % h16) != 0 ? 1 : 0);
        if (unit_CellWidth() == 1) ++partial_col;
        if (unit_CellHeight() == 1) ++partial_row;
        state = wl_CurState();
        options = wl_CurOptions();
        wr_i16(state + WS_VISIBLE_COLS, cols);
        wr_i16(state + WS_VISIBLE_ROWS, rows);

        // Scroll bars.
        char scroll = (char)options[WO_SCROLL];
        if (options[WO_FLAGS32] & (WO32_SIZE_TO_FIT | WO32_TAB_CONTROL)) {
            wr_i16(state + WS_VIRTUAL_COLS, cols);
            wr_i16(state + WS_VIRTUAL_ROWS, rows);
        } else if (scroll != 'n' && win_HasScrollBars(dc_GetWindowStyle())) {
            i16 virt_cols = rd_i16(state + WS_VIRTUAL_COLS), virt_rows = rd_i16(state + WS_VIRTUAL_ROWS);
            bool need_h = cols + partial_col < virt_cols;
            bool need_v = rows + partial_row < virt_rows || scroll == 'r';
            bool shown_h = (options[WO_FLAGS36] & WO36_HBAR_SHOWN) != 0;
            bool shown_v = (options[WO_FLAGS36] & WO36_VBAR_SHOWN) != 0;
            bool change_h = need_h != shown_h;
            bool change_v = need_v != shown_v && !(shown_v && scroll == 'm');
            if (change_h) {
                options[WO_FLAGS36] = (u8)(need_h ? options[WO_FLAGS36] | WO36_HBAR_SHOWN
                                                  : options[WO_FLAGS36] & ~WO36_HBAR_SHOWN);
            }
            if (change_v) {
                options[WO_FLAGS36] = (u8)(need_v ? options[WO_FLAGS36] | WO36_VBAR_SHOWN
                                                  : options[WO_FLAGS36] & ~WO36_VBAR_SHOWN);
            }
            // Showing or hiding a bar changes the client area: the size
            // message that this sends does the whole work for the new size.
            if (change_h) ShowScrollBar(window, SB_HORZ, need_h);
            if (!sw_Reselect(mark)) return;
            if (change_v) ShowScrollBar(window, SB_VERT, need_v);
            if (!sw_Reselect(mark)) return;
            if (s_sizeSerial != serial) return;
            state = wl_CurState();
            options = wl_CurOptions();
        }

        // A virtual size within the partial cell is the visible size.
        i16 virt_cols = rd_i16(state + WS_VIRTUAL_COLS), virt_rows = rd_i16(state + WS_VIRTUAL_ROWS);
        if (virt_cols > cols && virt_cols <= cols + partial_col) wr_i16(state + WS_VIRTUAL_COLS, virt_cols = cols);
        if (virt_rows > rows && virt_rows <= rows + partial_row) wr_i16(state + WS_VIRTUAL_ROWS, virt_rows = rows);

        // Offsets that leave empty space at the right or bottom.
        i16 old_h = rd_i16(state + WS_SCROLL_COLS), old_v = rd_i16(state + WS_SCROLL_ROWS);
        i16 new_h = old_h, new_v = old_v;
        if (old_h > 0 && virt_cols < old_h + cols) new_h = (i16)(virt_cols - cols > 0 ? virt_cols - cols : 0);
        if (old_v > 0 && virt_rows < old_v + rows) new_v = (i16)(virt_rows - rows > 0 ? virt_rows - rows : 0);
        wr_i16(state + WS_SCROLL_COLS, new_h);
        wr_i16(state + WS_SCROLL_ROWS, new_v);
        if (new_h != old_h || new_v != old_v) {
            InvalidateRect(window, nullptr, TRUE);
            if (!sw_Reselect(mark)) return;
            win_ScrollPanel(old_v, old_h);
            if (!sw_Reselect(mark)) return;
        } else if (sw_MessageInStatusBar() && wl_CurOptions()[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN) {
            InvalidateRect(window, nullptr, TRUE);
            if (!sw_Reselect(mark)) return;
        }

        // Background, panes, tab control, status bar.
        if (sw_GradientBackground()) InvalidateRect(window, nullptr, TRUE);
        if (!sw_Reselect(mark)) return;
        u8 flags32 = wl_CurOptions()[WO_FLAGS32];
        if (flags32 & WO32_SIZE_TO_FIT) win_LayoutChildPanes(width, height);
        if (!sw_Reselect(mark)) return;
        u32 style = dc_GetWindowStyle();
        bool in_frame = rd_i16(wl_CurState() + WS_FRAME_MARK) != 0;
        if ((flags32 & WO32_TAB_CONTROL) && (in_frame || style == WS_OVERLAPPEDWINDOW || style == 0))
            win_ResizeTabControl(width, height);
        if (!sw_Reselect(mark)) return;
        HWND bar = stl_GetStatusBar(window);
        if (bar != nullptr) SendMessageA(bar, WM_SIZE, 0, 0);
        if (!sw_Reselect(mark)) return;

        // Fields anchored to the window's edges follow the new size.
        options = wl_CurOptions();
        if ((options[WO_FLAGS36] & WO36_ANCHOR_FIELDS) && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN) {
            if (old_show == 'i' && type == SIZE_MAXIMIZED) {
                wr_i16(wl_CurState() + WS_VISIBLE_ROWS, 0);
                wl_CurOptions()[WO_SHOW] = 'i';
                static bool s_remaximising = false;
                if (!s_remaximising) {
                    s_remaximising = true;
                    ShowWindow(window, SW_RESTORE);
                    ShowWindow(window, SW_MAXIMIZE);
                    s_remaximising = false;
                }
            } else if (wp_PushContext(window) == 0) {
                wl_Relayout(old_cols, old_rows);
                wp_PopContext();
                InvalidateRect(window, nullptr, TRUE);
            }
            if (!sw_Reselect(mark)) return;
        }
    }

    if (mou_CaptureMode() != 0 && mou_CaptureWindow() == window) mou_SetCaptureArea();
    if (!sw_Reselect(mark)) return;

    bool concerned = window == unit_GetCurrentHwnd() || evt_SwitchWindow() != 0 || sw_IsConversePanel();
    if (concerned && rd_i16(wl_CurState() + WS_VISIBLE_COLS) != 0 && !(wl_CurOptions()[WO_FLAGS32] & WO32_SIZE_TO_FIT) &&
        sw_ReportsMoves())
        evt_PostKeyEvent(EVT_RESIZED);
    sw_HideTransparent(window);
}

i16 win_OnSize(HWND window, WPARAM type, LPARAM size)
{
    // Before the first window, and while a placement shows or hides scroll
    // bars, size messages are not the user's.
    if (win_CurrentHwnd() == nullptr || window == nullptr) return 0;
    bool pushed = false, accepted = false, frame_accepted = false;
    if (window != unit_GetCurrentHwnd()) {
        if (wp_AcceptWindowEvent(window) != 0) {
            pushed = accepted = true;
            frame_accepted = api_FrameConverseFlag() != 0;
            bool pane = (sw_FrameFlags() & WO32_SIZE_TO_FIT) != 0;
            if (wl_CurOptions()[WO_TYPE] == WL_TYPE_TAB_PAGE || pane) evt_SetFocusRequest(nullptr);
            else evt_SetSwitchWindow(wl_CurId());
        } else {
            // A window that no entry holds (one still being created) is
            // left alone.
            if (wp_PushContext(window) != 0) return 0;
            pushed = true;
        }
    }
    if (wl_CurState() != nullptr && sw_EntryHwnd(wl_CurState()) == window)
        sw_OnSize(window, type, size, accepted, frame_accepted);
    if (pushed) wp_PopContext();
    return 0;
}

// ---------------------------------------------------------------------------
// Move

// A pixel value as position units: with design scaling it is scaled back and
// rounded up when not exact.
static i16 sw_ToUnits(i32 pixels, i32 unit, i32 screen, i32 design)
{
    if (unit <= 0) unit = 1;
    if (screen > 0 && design > 0) {
        int64_t scaled = (int64_t)pixels * design;
        int64_t q = scaled / screen;
        if (scaled % screen != 0 && scaled > 0) ++q;
        pixels = (i32)q;
    }
    return (i16)(pixels / unit);
}

i16 win_OnMove(HWND window, LPARAM origin)
{
    if (window == nullptr || !wl_HasCurrent()) return 0;
    bool pushed = false;
    if (window != unit_GetCurrentHwnd()) {
        if (wp_PushContext(window) != 0) return 0;
        pushed = true;
    }
    if (wl_CurState() != nullptr && sw_EntryHwnd(wl_CurState()) == window) {
        SwMark mark = sw_Mark();
        bool pane = sw_IsPane();
        if (!pane) {
            i32 x = (i16)LOWORD(origin), y = (i16)HIWORD(origin);
            const DesignScale* scale = gf_GetDesignScale();
            bool scaled = scale != nullptr && scale->design_width > 0;
            i16 column = sw_ToUnits(x, dc_GetPosUnitX(), scaled ? scale->screen_width : 0, scaled ? scale->design_width : 0);
            i16 row = sw_ToUnits(y, dc_GetPosUnitY(), scaled ? scale->screen_height : 0, scaled ? scale->design_height : 0);
            wr_i16(wl_CurState() + WS_COLUMN, column);
            wr_i16(wl_CurState() + WS_ROW, row);
        }
        if (mou_CaptureMode() != 0 && mou_CaptureWindow() == window) mou_SetCaptureArea();
        if (sw_Reselect(mark)) {
            bool concerned = window == unit_GetCurrentHwnd() || evt_SwitchWindow() != 0 || pane;
            if (concerned && rd_i16(wl_CurState() + WS_VISIBLE_COLS) > 0 && sw_ReportsMoves())
                evt_PostKeyEvent(EVT_RESIZED);
            sw_HideTransparent(window);
        }
    }
    if (pushed) wp_PopContext();
    return 0;
}

i16 win_ForceResize()
{
    if (wp_RedirectFlag() != 0) return hook_RelayoutWindow();
    const u8* state = wl_CurState();
    if (state == nullptr) return 0;
    HWND window = sw_EntryHwnd(state);
    if (window == nullptr || !IsWindow(window)) return 0;
    LONG style = GetWindowLongA(window, GWL_STYLE);
    WPARAM type = (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
    RECT client;
    GetClientRect(window, &client);
    win_OnSize(window, type, MAKELPARAM(client.right + 1, client.bottom));
    GetClientRect(window, &client);
    win_OnSize(window, type, MAKELPARAM(client.right, client.bottom));
    return 0;
}

// ---------------------------------------------------------------------------
// Scrolling

i16 win_ScrollPanel(i16 prev_row_offset, i16 prev_col_offset)
{
    if (wp_RedirectFlag() != 0) return hook_ScrollPanel(prev_row_offset, prev_col_offset);
    const u8* state = wl_CurState();
    if (state == nullptr) return 0;
    HWND window = sw_EntryHwnd(state);
    if (window == nullptr || !IsWindow(window)) return 0;
    SwMark mark = sw_Mark();

    bool caret_hidden = evt_CaretState() == CARET_SHOWN;
    if (caret_hidden) {
        HideCaret(window);
        evt_SetCaretState(CARET_CREATED);
    }
    drag_FollowScroll(1);
    // The drag code may have moved the list: take the entry again.
    state = sw_Reselect(mark) ? wl_CurState() : nullptr;
    if (state != nullptr) {
        i16 col = rd_i16(state + WS_SCROLL_COLS), row = rd_i16(state + WS_SCROLL_ROWS);
        i32 dx = g_units.cols(prev_col_offset) - g_units.cols(col);
        i32 dy = g_units.rows(prev_row_offset) - g_units.rows(row);
        i16 id = rd_i16(state + WS_ID), parent = rd_i16(state + WS_PARENT);
        bool linked = (wl_CurOptions()[WO_FLAGS32] & WO32_LINKED_SCROLL) != 0;
        i32 h_pixels = (i32)col * unit_CellWidth(), v_pixels = (i32)row * unit_CellHeight();
        ScrollWindow(window, dx, dy, nullptr, nullptr);
        if (linked && sw_Reselect(mark)) win_ScrollLinkedPanels(id, parent, h_pixels, v_pixels, dx, dy);
        if (sw_Reselect(mark) && (sw_MessageInStatusBar() || sw_DesignScaling() || sw_GradientBackground()))
            InvalidateRect(window, nullptr, TRUE);
    }
    wp_UpdateWindow(window);
    drag_FollowScroll(0);
    if (caret_hidden) {
        ShowCaret(window);
        evt_SetCaretState(CARET_SHOWN);
    }
    sw_Reselect(mark);
    return 0;
}

i16 win_ScrollLinkedPanels(i16 window_id, i16 parent_id, i32 h_pixels, i32 v_pixels, i32 dx, i32 dy)
{
    // The followers are collected first: scrolling and updating them sends
    // messages that may change the list.
    i16 ids[WL_MAX_ID + 1];
    int count = 0;
    for (u8* e = wl_Next(nullptr, nullptr); e != nullptr && count < WL_MAX_ID; e = wl_Next(e, nullptr)) {
        i16 id = rd_i16(e + WE_STATE + WS_ID);
        if (id != window_id && rd_i16(e + WE_STATE + WS_PARENT) == parent_id && e[WE_OPTIONS + WO_SHOW] == 0)
            ids[count++] = id;
    }
    for (int i = 0; i < count; ++i) {
        if (wl_Select(ids[i]) != 0) continue;
        u8* state = wl_CurState();
        HWND follower = sw_EntryHwnd(state);
        if (follower == nullptr || !IsWindow(follower)) continue;
        if (rd_i16(state + WS_VISIBLE_ROWS) < rd_i16(state + WS_VISIBLE_COLS)) {
            wr_i16(state + WS_SCROLL_COLS, (i16)(h_pixels / unit_CellWidth()));
            ScrollWindow(follower, dx, 0, nullptr, nullptr);
        } else {
            wr_i16(state + WS_SCROLL_ROWS, (i16)(v_pixels / unit_CellHeight()));
            ScrollWindow(follower, 0, dy, nullptr, nullptr);
        }
        wp_UpdateWindow(follower);
    }
    if (wl_Select(window_id) != 0) wl_Point(nullptr);
    win_SyncCurrentHwnd();
    return 0;
}

i16 ctl_SetScrollPosition(i16 position, char letter)
{
    if (wp_RedirectFlag() != 0) return hook_SetScrollPos(position, letter);
    if (letter != 'v' && letter != 'h') return ctl_SetFieldScrollPosition(position);
    const u8* state = wl_CurState();
    if (state == nullptr) return 0;
    HWND window = sw_EntryHwnd(state);
    if (window == nullptr || !IsWindow(window)) return 0;
    if (position < 0) position = 0;
    if (position > 100) position = 100;
    SetScrollPos(window, letter == 'v' ? SB_VERT : SB_HORZ, position, TRUE);
    return 0;
}
