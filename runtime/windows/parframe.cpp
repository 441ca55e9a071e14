// Parent frames: opening, refitting, selecting and detaching the "$par"
// windows that hold a child window.
//
// Frame and child are two entries of the window list, and entries move
// inside the list object whenever one before them grows or the order
// changes: every operation keeps them by window id and asks the list for
// their parts again after each call that may change it.
#include "runtime/windows/parframe.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/panelwin.h"

static const char kFramePrefix[5] = {'$', 'p', 'a', 'r', '0'};

enum {
    kPosUnitRows = 4,     // pixels per vertical position unit of a framed child's row
    kMaxFrameRows = 999,  // rows a frame's panel takes at most
};

void par_FrameName(i16 id, char* name)
{
    memcpy(name, kFramePrefix, sizeof kFramePrefix);
    if (id < 0 || id > 999) id = 0;
    name[PAR_NAME_DIGITS] = (char)('0' + id / 100);
    name[PAR_NAME_DIGITS + 1] = (char)('0' + id / 10 % 10);
    name[PAR_NAME_DIGITS + 2] = (char)('0' + id % 10);
}

i16 par_ChildIdOfFrame(const char* name)
{
    if (name == nullptr || memcmp(name, kFramePrefix, 4) != 0) return 0;
    i16 id = 0;
    for (int k = 0; k < PAR_NAME_ID_LEN; ++k) {
        char c = name[PAR_NAME_DIGITS + k];
        if (c < '0' || c > '9') return 0;
        id = (i16)(id * 10 + (c - '0'));
    }
    return id >= 1 && id < WL_MAX_ID ? id : 0;
}

// The frame mark of the current window (0 without one).
static i16 par_CurMark()
{
    const u8* state = wl_CurState();
    return state != nullptr ? rd_i16(state + WS_FRAME_MARK) : 0;
}

// Makes window `id` current, with its current panel selected when it is
// loaded (no panel otherwise, no current field) and the engine's window
// handle following; with `activate`, a window that has a Windows window is
// activated too. This is the work of function codes 73 and 15 for a window
// known by id. 0; 1 when there is no such window (nothing changes).
static i16 par_SelectId(i16 id, bool activate)
{
    if (id <= 0 || wl_Select(id) != 0) return 1;
    const u8* options = wl_CurOptions();
    u8 block[2 + NAME_LEN] = {};
    memcpy(block + 2, options + WO_PANEL_NAME, NAME_LEN);
    if ((u8)block[2] <= ' ' || up_SelectPanel(block) != 0) {
        pnl_ClearSelection();
        fld_ClearCurrent();
    }
    win_SyncHwndAfterSelect();
    if (activate && wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_ActivatePanelWindow();
    return 0;
}

// The id of the current window's frame: its parent, when the current window
// has a frame mark and that parent is open. 0 otherwise.
static i16 par_CurFrameId()
{
    const u8* state = wl_CurState();
    if (state == nullptr || rd_i16(state + WS_FRAME_MARK) == 0) return 0;
    i16 parent = rd_i16(state + WS_PARENT);
    return parent > 0 && wl_Find(parent) != nullptr ? parent : 0;
}

// Places the current window unless it has no Windows window.
static void par_PlaceCurrent()
{
    const u8* options = wl_CurOptions();
    if (options != nullptr && options[WO_SHOW] != WL_SHOW_LIST_ONLY) win_PlacePanelWindow(0);
}

// ---------------------------------------------------------------------------
// Opening

i16 par_OpenWithParentFrame(u8* entry, i16 frame_panel_flag, const char* frame_panel_name)
{
    if (entry == nullptr) return 0;
    // The child is a list entry (kept by id from here on) or the caller's
    // block of code 0 (which does not move).
    i16 child_id = rd_i16(entry + WE_STATE + WS_ID);
    bool listed = child_id > 0 && wl_Find(child_id) == entry;
    auto point_child = [&]() {
        if (listed)
            wl_Select(child_id);
        else
            wl_Point(entry);
    };
    auto child = [&]() -> u8* {
        point_child();
        return wl_CurEntry();
    };

    wl_Point(entry);
    if (wu_GetRuntimeMode() == 0) {
        wr_i16(entry + WE_STATE + WS_FRAME_MARK, 0);
        return 0;
    }

    bool with_panel = frame_panel_flag != 0;
    char child_show = (char)entry[WE_OPTIONS + WO_SHOW];
    if (with_panel) entry[WE_OPTIONS + WO_SHOW] = WL_SHOW_LIST_ONLY;  // the frame waits for its rows

    // The frame starts as a copy of the child, in cells of one pixel.
    i32 room = rd_i16(entry + WE_TITLE_ROOM);
    if (room < 0) room = 0;
    if (room > WL_TITLE_MAX) room = WL_TITLE_MAX;
    u8 work[WE_HEAD + WL_TITLE_MAX];
    memcpy(work, entry, WE_HEAD + room);
    wr_i16(work + WE_TITLE_ROOM, (i16)room);
    if (rd_i16(work + WE_TITLE_LEN) > room) wr_i16(work + WE_TITLE_LEN, (i16)room);
    wl_Point(work);
    gf_RecalcWindowCells();
    u8* ws = work + WE_STATE;
    u8* wo = work + WE_OPTIONS;
    i16 mark = rd_i16(ws + WS_FRAME_MARK);
    i16 frame_rows = mark > 0 ? mark : 0;
    wr_i16(ws + WS_ID, 0);
    wr_u32(ws + WS_HWND, 0);
    wr_i16(ws + WS_VISIBLE_ROWS, (i16)(rd_i16(ws + WS_VISIBLE_ROWS) + frame_rows));
    wr_i16(ws + WS_VIRTUAL_COLS, rd_i16(ws + WS_VISIBLE_COLS));
    wr_i16(ws + WS_VIRTUAL_ROWS, rd_i16(ws + WS_VISIBLE_ROWS));
    wr_i16(ws + WS_CELL_WIDTH, 1);
    wr_i16(ws + WS_CELL_HEIGHT, 1);
    wr_i16(ws + WS_FRAME_MARK, 0);
    par_FrameName(0, reinterpret_cast<char*>(wo + WO_WINDOW_NAME));
    memset(wo + WO_PANEL_NAME, 0, NAME_LEN);
    wo[WO_FLAGS32] |= WO32_SIZE_TO_FIT;
    wo[WO_SCROLL] = 'n';
    wo[WO_COLOUR] = 0;

    if (up_OpenWindow(work) != 0) {
        // No frame: the child opens as a window of its own.
        u8* c = child();
        if (c != nullptr) {
            wr_i16(c + WE_STATE + WS_FRAME_MARK, 0);
            c[WE_OPTIONS + WO_SHOW] = (u8)child_show;
        }
        return 0;
    }
    i16 frame_id = wl_CurId();
    assert(frame_id > 0);

    if (with_panel) {
        u8* fo = wl_CurOptions();
        if (frame_panel_name != nullptr && (u8)frame_panel_name[0] > ' ') {
            memcpy(fo + WO_PANEL_NAME, frame_panel_name, NAME_LEN);
            i16 loaded = pnl_Load(frame_panel_name);
            if (loaded == PNL_LOADED || loaded == PNL_SWAPPED) {
                frame_rows = rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, height));
                if (frame_rows < 0) frame_rows = 0;
                u8* fs = wl_CurState();
                wr_i16(fs + WS_VISIBLE_ROWS, (i16)(rd_i16(fs + WS_VISIBLE_ROWS) + frame_rows));
            }
        }
        wl_Select(frame_id);
        wl_CurOptions()[WO_SHOW] = (u8)child_show;
        if (child_show != WL_SHOW_LIST_ONLY) win_CreatePanelWindow();
        if (listed) {
            wl_Select(frame_id);
            par_FrameName(child_id, reinterpret_cast<char*>(wl_CurOptions() + WO_WINDOW_NAME));
            par_SelectId(child_id, false);
        }
        u8* c = child();
        if (frame_rows != 0) wr_i16(c + WE_STATE + WS_FRAME_MARK, frame_rows);
        c[WE_OPTIONS + WO_SHOW] = (u8)child_show;
    }

    u8* c = child();
    u8* cs = c + WE_STATE;
    u8* co = c + WE_OPTIONS;
    wr_i16(cs + WS_PARENT, frame_id);
    wr_i16(cs + WS_ROW, (i16)(frame_rows / kPosUnitRows));
    wr_i16(cs + WS_COLUMN, 0);
    wr_i16(cs + WS_MENU_MARK, 0);
    memset(co + WO_MENU_NAME, 0, NAME_LEN);
    co[WO_TYPE] = (co[WO_FLAGS36] & WO36_SUNKEN_TOOLBAR) ? 's' : 'n';
    co[WO_FLAGS32] &= (u8)~WO32_STATUS_BAR;
    if (co[WO_SHOW] == 'a' || co[WO_SHOW] == 'i') co[WO_SHOW] = 0;
    return 0;
}

i16 par_StampChildNumber()
{
    i16 child_id = wl_CurId();
    i16 frame_id = par_CurFrameId();
    if (child_id <= 0 || frame_id == 0) return 0;
    u8* frame = wl_Find(frame_id);
    char* name = reinterpret_cast<char*>(frame + WE_OPTIONS + WO_WINDOW_NAME);
    if (memcmp(name, kFramePrefix, 4) == 0) par_FrameName(child_id, name);
    return 0;
}

// ---------------------------------------------------------------------------
// Selecting

enum {
    kActivateWindowCode = 15,
    kSelectWindowCode = 73,
};

// Function code 15 (activate) or 73 (select) for the window named `name`
// (8 bytes). An empty name would name the first window, so a window known
// by id that has none is selected directly.
static i16 par_CallSelect(const char* name, i16 id, bool activate)
{
    if (name[0] == 0) return par_SelectId(id, activate);
    u8 block[2 + NAME_LEN] = {};
    memcpy(block + 2, name, NAME_LEN);
    return (i16)up_Call(activate ? kActivateWindowCode : kSelectWindowCode, block);
}

// The frame "$par0" + the current window's id, selected or activated.
static i16 par_GoToFrame(bool activate)
{
    const u8* state = wl_CurState();
    if (state == nullptr || rd_i16(state + WS_FRAME_MARK) == 0) return 1;
    char name[NAME_LEN];
    par_FrameName(wl_CurId(), name);
    return par_CallSelect(name, 0, activate);
}

i16 par_ActivateParentFrame() { return par_GoToFrame(true); }
i16 par_SelectParentFrame() { return par_GoToFrame(false); }

// The child whose id the current frame's name carries, selected or
// activated.
static i16 par_GoToChild(bool activate)
{
    const u8* options = wl_CurOptions();
    if (options == nullptr) return 1;
    i16 child_id = par_ChildIdOfFrame(reinterpret_cast<const char*>(options + WO_WINDOW_NAME));
    const u8* child = child_id != 0 ? wl_Find(child_id) : nullptr;
    if (child == nullptr) return 1;
    char name[NAME_LEN];
    memcpy(name, child + WE_OPTIONS + WO_WINDOW_NAME, NAME_LEN);
    return par_CallSelect(name, child_id, activate);
}

i16 par_ActivateFrameChild() { return par_GoToChild(true); }
i16 par_SelectFrameChild() { return par_GoToChild(false); }

// ---------------------------------------------------------------------------
// Refitting and detaching

i16 par_FitParentFrame(const u8* entry)
{
    if (entry == nullptr || par_CurMark() == 0) return 1;
    i16 child_id = wl_CurId();
    i16 frame_id = par_CurFrameId();
    if (child_id <= 0 || frame_id == 0) return 1;
    i16 mark = par_CurMark();
    i32 old_rows = mark > 0 ? mark : 0;
    const u8* es = entry + WE_STATE;
    const u8* eo = entry + WE_OPTIONS;
    i32 new_width = rd_i16(es + WS_CELL_WIDTH);
    i32 new_height = rd_i16(es + WS_CELL_HEIGHT);

    i32 new_rows = rd_i16(es + WS_VISIBLE_ROWS);
    if (new_rows == 0) {
        // The rows of the panel the definition names, loaded into the frame.
        wr_i16(wl_CurState() + WS_FRAME_MARK, 1);
        new_rows = -1;
        if (par_SelectId(frame_id, true) == 0 && (u8)eo[WO_PANEL_NAME] > ' ') {
            char panel[NAME_LEN];
            memcpy(panel, eo + WO_PANEL_NAME, NAME_LEN);
            i16 loaded = pnl_Load(panel);
            if (loaded == PNL_LOADED || loaded == PNL_SWAPPED) {
                new_rows = rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, height));
                memcpy(wl_CurOptions() + WO_PANEL_NAME, panel, NAME_LEN);
            }
        }
        par_SelectId(child_id, true);
    }
    // Rows and cells come from the caller's definition or a panel file.
    if (new_rows > kMaxFrameRows) new_rows = kMaxFrameRows;
    wr_i16(wl_CurState() + WS_FRAME_MARK, (i16)new_rows);
    if (new_rows < 0) new_rows = 0;

    // The frame takes the child's cells: its sizes are rescaled to them.
    par_SelectId(frame_id, false);
    u8* fs = wl_CurState();
    i32 frame_width = unit_ValidCellWidth(rd_i16(fs + WS_CELL_WIDTH));
    i32 frame_height = unit_ValidCellHeight(rd_i16(fs + WS_CELL_HEIGHT));
    if (new_width <= 0) new_width = frame_width;
    if (new_height <= 0) new_height = frame_height;
    if (new_width != frame_width) {
        wr_i16(fs + WS_VISIBLE_COLS, (i16)(rd_i16(fs + WS_VISIBLE_COLS) * frame_width / new_width));
        wr_i16(fs + WS_CELL_WIDTH, (i16)new_width);
    }
    if (new_height != frame_height) {
        wr_i16(fs + WS_VISIBLE_ROWS, (i16)(rd_i16(fs + WS_VISIBLE_ROWS) * frame_height / new_height));
        old_rows = old_rows * frame_height / new_height;
        wr_i16(fs + WS_CELL_HEIGHT, (i16)new_height);
    }
    wr_i16(fs + WS_VISIBLE_ROWS, (i16)(rd_i16(fs + WS_VISIBLE_ROWS) + new_rows - old_rows));
    par_PlaceCurrent();

    par_SelectId(child_id, false);
    i32 child_row = new_height * new_rows / kPosUnitRows;
    wr_i16(wl_CurState() + WS_ROW, (i16)(child_row > 32767 ? 32767 : child_row));
    par_PlaceCurrent();
    return 0;
}

i16 par_DetachFromParentFrame()
{
    i16 mark = par_CurMark();
    if (mark <= 0) return 1;
    i16 child_id = wl_CurId();
    i16 frame_id = par_CurFrameId();
    if (child_id <= 0 || frame_id == 0) return 1;

    par_SelectId(frame_id, true);
    wl_Clear(frame_id);
    par_SelectId(child_id, true);
    u8* cs = wl_CurState();
    wr_i16(cs + WS_ROW, 0);
    wr_i16(cs + WS_FRAME_MARK, -1);
    par_PlaceCurrent();

    par_SelectId(frame_id, false);
    u8* fs = wl_CurState();
    wr_i16(fs + WS_VISIBLE_ROWS, (i16)(rd_i16(fs + WS_VISIBLE_ROWS) - mark));
    par_PlaceCurrent();
    par_SelectId(child_id, false);
    return 0;
}

// ---------------------------------------------------------------------------
// Title and show state

i16 par_CopyTitleToParent()
{
    i16 child_id = wl_CurId();
    i16 frame_id = par_CurFrameId();
    if (child_id <= 0 || frame_id == 0) return 0;
    char title[WL_TITLE_MAX];
    i16 length = wl_CurTitleLength();
    if (length < 0) length = 0;
    if (length > WL_TITLE_MAX) length = WL_TITLE_MAX;
    if (length > wl_CurTitleRoom()) length = wl_CurTitleRoom();
    memcpy(title, wl_CurTitle(), length);
    wl_Select(frame_id);
    wl_SetTitle(title, length);
    wl_Select(child_id);
    return 0;
}

i16 par_SetParentShowState(char letter)
{
    i16 child_id = wl_CurId();
    i16 frame_id = par_CurFrameId();
    if (child_id <= 0 || frame_id == 0) return 0;
    wl_Select(frame_id);
    if (wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_SetShowState(letter);
    wl_Select(child_id);
    return 0;
}

i16 par_StartupHook() { return 0; }
