// Window scrolling and the paged window.
#include "runtime/store/scroll.h"

#include "runtime/store/winlist.h"
#include "runtime/windows/scrollwin.h"

static PagedWindowState s_paged = {};

static i32 scr_Max(i32 a, i32 b) { return a > b ? a : b; }
static i32 scr_Clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The page count as a divisor: at least 1.
static i32 scr_PageCount() { return s_paged.page_count > 0 ? s_paged.page_count : 1; }

// The current page within 1 .. page count.
static i32 scr_Page() { return scr_Clamp(s_paged.page, 1, scr_PageCount()); }

static i16 scr_CellWidth(const u8* state)
{
    i16 w = rd_i16(state + WS_CELL_WIDTH);
    return w > 0 ? w : (i16)WL_DEFAULT_CELL_WIDTH;
}

static i16 scr_CellHeight(const u8* state)
{
    i16 h = rd_i16(state + WS_CELL_HEIGHT);
    return h > 0 ? h : (i16)WL_DEFAULT_CELL_HEIGHT;
}

i16 wl_StepAcross()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 1;
    i16 w = scr_CellWidth(state);
    return w < SCR_STEP_PIXELS_ACROSS ? (i16)(SCR_STEP_PIXELS_ACROSS / w) : (i16)1;
}

i16 wl_StepDown()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 1;
    i16 h = scr_CellHeight(state);
    return h < SCR_STEP_PIXELS_DOWN ? (i16)(SCR_STEP_PIXELS_DOWN / h) : (i16)1;
}

bool wl_IsPagedWindow()
{
    const u8* options = wl_CurOptions();
    if (options == nullptr || s_paged.window_id == 0) return false;
    return options[WO_SCROLL] == WL_SCROLL_PAGED && wl_CurId() == s_paged.window_id;
}

const PagedWindowState& wl_PagedWindow() { return s_paged; }

i32 wl_GetPage() { return s_paged.page; }

i32 wl_GetPageCount() { return s_paged.page_count; }

void wl_ResetPagedWindow()
{
    s_paged = PagedWindowState{};
    if (evt_KeyEvent() == EVT_PAGE_CHANGED) evt_TakeKeyEvent();
}

i16 wl_ScrollBarPosition(char letter)
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 0;
    i32 position = 0;
    if (letter == 'v') {
        i32 virtual_rows = rd_i16(state + WS_VIRTUAL_ROWS);
        i32 visible_rows = rd_i16(state + WS_VISIBLE_ROWS);
        bool paged = wl_IsPagedWindow();
        // On a page before the last the bar runs on into the next page.
        i32 range = paged && scr_Page() < scr_PageCount() ? virtual_rows : virtual_rows - visible_rows;
        position = range < 1 ? 0 : rd_i16(state + WS_SCROLL_ROWS) * 100 / range;
        position = scr_Clamp(position, 0, 100);
        if (paged) position = (i32)((((int64_t)scr_Page() * 4 - 4) * 25 + position) / scr_PageCount());
    } else {
        i32 room = (i32)rd_i16(state + WS_VIRTUAL_COLS) - rd_i16(state + WS_VISIBLE_COLS);
        position = room > 0 ? rd_i16(state + WS_SCROLL_COLS) * 100 / room : 0;
    }
    return (i16)scr_Clamp(position, 0, 100);
}

i16 wl_UpdateScrollBar(i16 percentage, char letter)
{
    if (wl_CurState() == nullptr) return 1;
    if (percentage < 0) percentage = wl_ScrollBarPosition(letter);
    if (percentage > 100) percentage = 100;
    ctl_SetScrollPosition(percentage, letter);
    return 0;
}

i16 wl_SetPage(i32 page, i32 page_count)
{
    if (wl_CurState() == nullptr) return 1;
    bool changed = false;
    i16 id = wl_CurId();
    if (s_paged.window_id != id) {
        s_paged.window_id = id;
        changed = true;
    }
    if (page > 0 && page != s_paged.page) {
        s_paged.page = page;
        changed = true;
    }
    if (page_count > 0 && page_count != s_paged.page_count) {
        s_paged.page_count = page_count;
        changed = true;
    }
    if (changed) wl_UpdateScrollBar(-1, 'v');
    return 0;
}

i16 wl_Scroll(i16 command, i16 percentage)
{
    u8* state = wl_CurState();
    const u8* options = wl_CurOptions();
    if (state == nullptr || options == nullptr) return 1;
    if (options[WO_SCROLL] == WL_SCROLL_NONE && (options[WO_FLAGS32] & WO32_MIN_SIZE) != 0 &&
        (options[WO_FLAGS36] & WO36_ANCHOR_FIELDS) != 0)
        return 0;

    const i32 visible_cols = rd_i16(state + WS_VISIBLE_COLS);
    const i32 visible_rows = rd_i16(state + WS_VISIBLE_ROWS);
    const i32 virtual_cols = rd_i16(state + WS_VIRTUAL_COLS);
    const i32 virtual_rows = rd_i16(state + WS_VIRTUAL_ROWS);
    const i32 old_h = rd_i16(state + WS_SCROLL_COLS);
    const i32 old_v = rd_i16(state + WS_SCROLL_ROWS);
    // A virtual area smaller than the window leaves no room to scroll.
    const i32 max_h = scr_Max(0, virtual_cols - visible_cols);
    const i32 max_v = scr_Max(0, virtual_rows - visible_rows);
    const bool paged = wl_IsPagedWindow();
    const bool whole_height = virtual_rows <= visible_rows;
    i32 h = old_h;
    i32 v = old_v;
    bool posted = false;

    switch (command) {
    case SCR_LEFT: h -= wl_StepAcross(); break;
    case SCR_RIGHT: h += wl_StepAcross(); break;
    case SCR_UP: v -= wl_StepDown(); break;
    case SCR_DOWN: v += wl_StepDown(); break;
    case SCR_PAGE_UP: v -= visible_rows; break;
    case SCR_PAGE_DOWN: v += visible_rows; break;
    case SCR_PAGE_LEFT: h -= visible_cols; break;
    case SCR_PAGE_RIGHT: h += visible_cols; break;
    case SCR_VERTICAL_PERCENT:
        if (paged) {
            int64_t wanted = (int64_t)percentage * scr_PageCount() / 100;
            i32 page = wanted < 1 ? 1 : (wanted > scr_PageCount() ? scr_PageCount() : (i32)wanted);
            if (page != s_paged.page) {
                v = 0;
                s_paged.page = page;
                posted = true;
            }
        } else {
            v = (virtual_rows - visible_rows) * percentage / 100;
        }
        break;
    case SCR_HORIZONTAL_PERCENT: h = (virtual_cols - visible_cols) * percentage / 100; break;
    default: break;
    }

    // The vertical offset stays within the area; on the paged window a
    // scroll beyond the top or the bottom that starts there turns the page.
    i32 turn = 0;
    if (v < 0) {
        v = 0;
        if (paged && (old_v == 0 || whole_height) && s_paged.page > 1) {
            turn = -1;
            v = max_v;
        }
    } else if (v > max_v) {
        v = max_v;
        if (paged && (old_v >= max_v || whole_height) && s_paged.page < s_paged.page_count) {
            turn = 1;
            v = 0;
        }
    }
    h = scr_Clamp(h, 0, max_h);

    wr_i16(state + WS_SCROLL_COLS, (i16)h);
    wr_i16(state + WS_SCROLL_ROWS, (i16)v);
    if (turn != 0) {
        wl_SetPage(s_paged.page + turn, 0);
        posted = true;
    }
    if (posted) evt_PostKeyEvent(EVT_PAGE_CHANGED);

    if ((h != old_h || v != old_v) && evt_KeyEvent() != EVT_PAGE_CHANGED) {
        win_ScrollPanel((i16)old_v, (i16)old_h);
        if (v == old_v && command != SCR_VERTICAL_PERCENT)
            wl_UpdateScrollBar(command == SCR_HORIZONTAL_PERCENT ? percentage : (i16)-1, 'h');
        else
            wl_UpdateScrollBar(command == SCR_VERTICAL_PERCENT ? percentage : (i16)-1, 'v');
    }
    return 0;
}
