// Panel-definition codes: each handler finds the panel the block names and
// hands the work to the panel painter and definition component.
#include "runtime/api/panel_codes.h"

#include <cstring>

#include "runtime/api/window_codes.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"

// The panel name of a header record (first 8 bytes of its attribute part);
// false when the record's table does not reach a whole name.
static bool pc_RecordName(u8* block, char* name)
{
    if (block == nullptr) return false;
    i16 table = rd_i16(block + 2);
    // The table length counts from +2 and includes its own word, so 6 is the least that holds the
    // two part lengths read below.
    if (table < 6 || (table & 1) != 0) return false;
    i16 part1 = rd_i16(block + 4), part2 = rd_i16(block + 6);
    if (part1 < 0 || part2 < NAME_LEN) return false;
    // With a table of 30 and a first part of 48 the name starts at 2 + 30 + 48 = 80.
    memcpy(name, block + 2 + table + part1, NAME_LEN);
    return (u8)name[0] > ' ';
}

// Opens a default window named after the panel only when no window exists at all; with windows
// open but none current it also answers 0. A nonzero answer is passed on by the callers.
static i16 pc_EnsureWindow(const char* name)
{
    if (wl_HasCurrent() || wl_Count() != 0) return 0;
    return wl_CreateDefault(name, 0);
}

// The loaded panel `name` of the current window (any window with `any`).
static u8* pc_FindPanel(const char* name, bool any)
{
    if (!any || !wl_HasCurrent()) return pnl_FindLoaded(name);
    i16 id = wl_CurId();
    u8* state = wl_CurState();
    // The lookup runs with the window id set to 0 so that it is not tied to the current window;
    // the real id must be back before anything else uses the state.
    wr_i16(state + WS_ID, 0);
    u8* object = pnl_FindLoaded(name);
    wr_i16(state + WS_ID, id);
    return object;
}

static bool pc_IsPanel(const u8* object)
{
    return object != nullptr && rd_i16(object + offsetof(MemoryObjectHeader, object_kind)) == MOK_PANEL;
}

i16 api_PutPanel(u8* block)
{
    char name[NAME_LEN];
    if (!pc_RecordName(block, name)) return 1;
    i16 opened = pc_EnsureWindow(name);
    if (opened != 0) return opened;
    u8* object = pnl_FindLoaded(name);
    // A name held by an object of another kind is refused, while null goes on and lets the painter
    // create the panel.
    if (object != nullptr && !pc_IsPanel(object)) return 1;
    if (object != nullptr && rd_i32(object + PNL_DATA_LENGTH_OFS) == 0) {
        object = pnl_SwapIn(object);  // a swapped-out panel is brought back first
        if (object == nullptr) return 1;
    }
    i16 result = cnv_PutPanelDefinition(block, object);
    if (result == 0 && wl_HasCurrent()) memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
    return result;
}

i16 api_GetPanel(u8* block)
{
    char name[NAME_LEN];
    if (!pc_RecordName(block, name)) return 1;
    i16 opened = pc_EnsureWindow(name);
    if (opened != 0) return opened;
    // The word after the table is the first of part one. Reading it before the length test stays
    // inside the record, as pc_RecordName has required 8 bytes of part two.
    bool any = rd_i16(block + 2 + rd_i16(block + 2)) == -1 && rd_i16(block + 4) >= 2;
    u8* object = pc_FindPanel(name, any);
    if (!pc_IsPanel(object)) return 1;
    i16 owner = rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id));
    if (owner == -3) return 1;
    // The panel lies in another window: that window becomes current and stays so, and the panel is
    // looked up again there.
    if (any && owner != wl_CurId()) {
        if (wl_Select(owner) != 0) return 1;
        object = pnl_FindLoaded(name);
        if (object == nullptr) return 1;
    }
    if (rd_i32(object + PNL_DATA_LENGTH_OFS) == 0) {
        object = pnl_SwapIn(object);
        if (object == nullptr) return 1;
    }
    // cnv_GetPanelDefinition gets only the block, so the panel must be selected first.
    pnl_Select(object);
    return cnv_GetPanelDefinition(block);
}

i16 api_WritePanel(u8*)
{
    if (!wl_HasCurrent()) return 1;
    char name[NAME_LEN];
    memcpy(name, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
    u8* object = pnl_FindLoaded(name);
    if (!pc_IsPanel(object)) return 1;
    pnl_Select(object);
    i16 result = cnv_WritePanel();
    if (result == 0) pf_Reopen();
    return result;
}

i16 api_CopyPanel(u8* block)
{
    if (block == nullptr || (u8)blk_Name(block)[0] <= ' ') return 1;
    return cnv_CopyPanelAs(blk_Name(block));
}

i16 api_SwapInPanel(u8* block)
{
    if (block == nullptr) return 1;
    return cnv_SwapInPanelData(blk_Name(block));
}

static bool s_loadedMode = false;  // iterating the current window's loaded panels

// The block's name is both cursor and result: a successful call replaces it by the name that
// follows, and the mode lasts between calls until a new start or the end.
i16 api_NextPanelName(u8* block)
{
    if (block == nullptr) return 1;
    char* name = blk_Name(block);
    if ((u8)name[0] == 0xFF) {
        s_loadedMode = true;
        memset(name, 0, NAME_LEN);
    } else if (name[0] == 0) {
        s_loadedMode = false;
    }
    if (s_loadedMode) {
        if (pnl_NextLoaded(name) == 1) return 0;
        s_loadedMode = false;
        return 1;
    }
    // Each name is loaded as well; a record that does not load as a panel is skipped and the
    // search goes on from its name.
    for (;;) {
        i16 handle = 0;
        i32 offset = 0;
        if (pf_NextName(name, 0, &handle, &offset) != 0) return 1;
        u8 load[2 + NAME_LEN] = {};
        memcpy(load + 2, name, NAME_LEN);
        i16 result = api_LoadPanel(load);
        if (result == PNL_LOADED || result == PNL_SWAPPED) return 0;
    }
}

i16 api_DisplayPanel(u8* block)
{
    if (block == nullptr || !wl_HasCurrent()) return 1;
    char name[NAME_LEN];
    memcpy(name, blk_Name(block), NAME_LEN);
    u8* object = pnl_FindLoaded(name);
    if (!pc_IsPanel(object) || rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id)) != wl_CurId())
        return 1;
    bool current = memcmp(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN) == 0;
    // pnl_NextLoaded overwrites its argument, hence the copy. With A and B loaded in that order
    // and B current, showing B moves nothing, while showing A puts it behind B.
    char next[NAME_LEN];
    memcpy(next, name, NAME_LEN);
    bool followed = pnl_NextLoaded(next) == 1;
    if (!current || followed) {
        // A fresh block puts the panel last: it is painted above the others.
        u8* moved = mem_Grow(object, 0);
        if (moved == nullptr) return 3;
        object = moved;
    }
    u8 select[2 + NAME_LEN] = {};
    memcpy(select + 2, name, NAME_LEN);
    if (api_SelectPanel(select) != 0) return 1;
    u8* attributes = pnl_CurAttributes();
    // Only 0 is raised to 2; a repaint request already pending keeps its value.
    if (attributes != nullptr && attributes[offsetof(PanelHeaderAttributes, repaint_pending)] == 0)
        attributes[offsetof(PanelHeaderAttributes, repaint_pending)] = 2;
    return cnv_PaintPanel(name);
}

i16 api_ClearPanel(u8* block)
{
    if (block == nullptr || !wl_HasCurrent()) return 1;
    char name[NAME_LEN];
    memcpy(name, blk_Name(block), NAME_LEN);
    u8* object = pnl_FindLoaded(name);
    if (!pc_IsPanel(object)) return 1;
    pnl_Select(object);
    // The area is worked out in pixels before the unload, since the geometry belongs to the panel.
    const u8* g = pnl_CurGeometry();
    i16 h = rd_i16(wl_CurState() + WS_CELL_HEIGHT), w = rd_i16(wl_CurState() + WS_CELL_WIDTH);
    i16 top = 0, left = 0, width = 0, height = 0;
    if (g != nullptr) {
        top = (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, row)) * h);
        left = (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, column)) * w);
        width = (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, width)) * w);
        height = (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, height)) * h);
        // Takes in one pixel above and below: row 2, height 5 and cells of 16 give 32 and 80,
        // widened to 31 and 82.
        if (top > 0) {
            top = (i16)(top - 1);
            height = (i16)(height + 2);
        }
    }
    ctl_StopMedia(1);
    cnv_RemovePanelControls(name);
    cnv_UnloadPanel(name);
    char last[NAME_LEN] = {};
    char it[NAME_LEN] = {};
    bool any = false;
    // Walks to the end of the list, so the last panel left, which is painted topmost, becomes
    // current.
    while (pnl_NextLoaded(it) == 1) {
        memcpy(last, it, NAME_LEN);
        any = true;
    }
    if (any) {
        u8 select[2 + NAME_LEN] = {};
        memcpy(select + 2, last, NAME_LEN);
        api_SelectPanel(select);
    } else {
        memset(wl_CurOptions() + WO_PANEL_NAME, 0, NAME_LEN);
        fld_ClearCurrent();
    }
    if (wl_CurOptions()[WO_SHOW] != 'y') drw_InvalidateNominalRect(top, left, width, height);
    return 0;
}

void api_ResetPanelCodes() { s_loadedMode = false; }
