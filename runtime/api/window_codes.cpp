// Window and panel code handlers.
#include "runtime/api/window_codes.h"

#include "runtime/windows/menuwin.h"

#include <cassert>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/store/settings.h"
#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/parframe.h"

enum {
    kLoadMenuCode = 25,
    kShowInParentFrameCode = 78,
    kFrameMarkEnd = WS_FRAME_MARK + 2,  // a state part this long carries the frame mark
};

static const char kParPrefix[4] = {'$', 'p', 'a', 'r'};

// Copies a caller's window definition into `out`, a block of the entry
// layout with the full state and options and a title room of at most 200
// (each part by the copy rule, zeros where the caller gives less). Answers
// 0 and the caller's state length, or 1 for a malformed block.
static i16 api_NormalizeDefinition(u8* block, u8* out, i32* state_length)
{
    BlockView view;
    if (blk_Open(block, &view) != 0) return 1;
    i32 s_len = 0, o_len = 0, t_room = 0;
    u8* state = blk_Part(&view, 1, &s_len);
    u8* options = blk_Part(&view, 2, &o_len);
    u8* title = blk_Part(&view, 3, &t_room);
    i32 t_len = view.part_count >= 4 ? blk_PartLength(&view, 4) : t_room;

    i32 room = t_room > WL_TITLE_MAX ? WL_TITLE_MAX : t_room;
    room = (room + 1) & ~1;
    memset(out, 0, WE_HEAD + room);
    wr_i16(out + WE_TABLE, WE_TABLE_SIZE);
    wr_i16(out + WE_STATE_LEN, WS_SIZE);
    wr_i16(out + WE_OPTIONS_LEN, WO_SIZE);
    wr_i16(out + WE_TITLE_ROOM, (i16)room);
    if (t_len > room) t_len = room;
    if (t_len > t_room) t_len = t_room;
    wr_i16(out + WE_TITLE_LEN, (i16)t_len);
    blk_CopyPart(out + WE_STATE, WS_SIZE, state, s_len);
    blk_CopyPart(out + WE_OPTIONS, WO_SIZE, options, o_len);
    blk_CopyPart(out + WE_TITLE, room, title, t_room);
    *state_length = s_len;
    return 0;
}

// The window's name block for the menu load (code 25).
static void api_LoadWindowMenu()
{
    u8* options = wl_CurOptions();
    u8 block[2 + NAME_LEN] = {};
    memcpy(block + 2, options + WO_MENU_NAME, NAME_LEN);
    api_Call(kLoadMenuCode, block);
}

// The first window of a run sets the converse mode word from "?SAV": '1'
// gives 2, '2' gives 5, anything else 0 (always 0 inside the editor).
static void api_SetModeWordOnFirstOpen()
{
    if (!wl_TakeFirstOpen()) return;
    const char* sav = cfg_GetSetting("?SAV");
    i16 mode = 0;
    if (sav != nullptr && sav[0] == '1') mode = 2;
    if (sav != nullptr && sav[0] == '2') mode = 5;
    if (hook_InEditor()) mode = 0;
    fld_SetConverseModeWord(mode);
}

i16 api_OpenWindow(u8* block)
{
    cfg_ReadRuntimeSettings();
    u8 def[WE_HEAD + WL_TITLE_MAX];
    i32 state_length = 0;
    if (api_NormalizeDefinition(block, def, &state_length) != 0) return 1;

    // The definition stands for the current window while it is opened; on
    // failure the window current before becomes current again.
    u8* previous_block = nullptr;
    i16 previous_id = wl_CurId();
    if (wl_CurEntry() != nullptr && wl_Find(previous_id) != wl_CurEntry()) previous_block = wl_CurEntry();
    auto restore = [&]() {
        if (previous_block != nullptr)
            wl_Point(previous_block);
        else if (wl_Select(previous_id) != 0)
            wl_Point(nullptr);
    };
    wl_Point(def);

    u8* state = def + WE_STATE;
    u8* options = def + WE_OPTIONS;
    if (rd_i16(state + WS_VISIBLE_COLS) == 0 && (u8)options[WO_PANEL_NAME] > ' ') {
        char panel[NAME_LEN];
        memcpy(panel, options + WO_PANEL_NAME, NAME_LEN);
        i16 result = wl_OpenPanel(panel, nullptr, rd_i16(state + WS_PARENT), options[WO_SHOW]);
        if (result != 0) restore();
        return result;
    }

    // Only the window layer puts a handle here, once the window exists.
    wr_u32(state + WS_HWND, 0);
    if (rd_i16(state + WS_CELL_WIDTH) == 0) wr_i16(state + WS_CELL_WIDTH, WL_DEFAULT_CELL_WIDTH);
    if (rd_i16(state + WS_CELL_HEIGHT) == 0) wr_i16(state + WS_CELL_HEIGHT, WL_DEFAULT_CELL_HEIGHT);

    if (state_length >= kFrameMarkEnd) {
        if ((options[WO_FLAGS32] & WO32_STATUS_BAR) && rd_i16(state + WS_FRAME_MARK) == 0 &&
            memcmp(options + WO_WINDOW_NAME, kParPrefix, sizeof kParPrefix) != 0)
            wr_i16(state + WS_FRAME_MARK, -1);
        if (rd_i16(state + WS_FRAME_MARK) != 0) par_OpenWithParentFrame(def, 0, nullptr);
    }

    wl_NoOpBeforeCreate();
    char* name = reinterpret_cast<char*>(options + WO_WINDOW_NAME);
    i16 id = wl_NewId(name);
    if (id == 0 || (name[0] != 0 && wl_FindByName(name) != 0)) {
        // No id, or the name (also a "winid" name given under ?DUP) is open.
        // An empty name is no name to look up (it would find the first
        // window); wl_NewId has already refused a second empty name.
        restore();
        return 1;
    }
    wl_Point(def);

    wr_i16(state + WS_ID, id);
    if (rd_i16(state + WS_VIRTUAL_COLS) == 0) wr_i16(state + WS_VIRTUAL_COLS, rd_i16(state + WS_VISIBLE_COLS));
    if (rd_i16(state + WS_VIRTUAL_ROWS) == 0) wr_i16(state + WS_VIRTUAL_ROWS, rd_i16(state + WS_VISIBLE_ROWS));
    options[WO_REPAINT_ALL] = WO_REPAINT_PENDING;
    if (options[WO_SHOW] == WL_SHOW_POPUP_MENU && rd_i16(state + WS_MENU_MARK) == 0) options[WO_SHOW] = 0;
    if (wl_StoreDef(def) != 0) {
        restore();
        return 1;
    }
    assert(wl_CurId() == id);

    if (wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_CreatePanelWindow();
    if (rd_i16(wl_CurState() + WS_MENU_MARK) != 0 && (u8)wl_CurOptions()[WO_MENU_NAME] > ' ') api_LoadWindowMenu();
    pnl_ClearSelection();
    fld_ClearCurrent();
    api_SetModeWordOnFirstOpen();
    if (rd_i16(wl_CurState() + WS_FRAME_MARK) != 0) par_StampChildNumber();

    // The caller's block carries the name the window got ("winid" and its
    // id under ?DUP), so that the caller can select it again.
    BlockView view;
    i32 options_length = 0;
    u8* caller_options = blk_Open(block, &view) == 0 ? blk_Part(&view, 2, &options_length) : nullptr;
    blk_CopyPart(caller_options, options_length, options + WO_WINDOW_NAME, NAME_LEN);
    return 0;
}

i16 api_LoadPanel(u8* block)
{
    if (block == nullptr) return 1;
    char name[NAME_LEN];
    memcpy(name, blk_Name(block), NAME_LEN);
    if (name[0] == 0) return PNL_NOT_FOUND;
    if (!wl_HasCurrent() && wl_Count() == 0) {
        i16 opened = wl_CreateDefault(name, 0);
        if (opened != 0) return opened;
    }
    i16 result = pnl_Load(name);
    if (result == PNL_LOADED && wl_HasCurrent()) memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
    return result;
}

i16 api_ClearWindow(u8*)
{
    if (!wl_HasCurrent()) return 1;
    return wl_Clear(wl_CurId());
}

i16 api_CloseWindow(u8*)
{
    if (!wl_HasCurrent()) return 1;
    wl_Close(wl_CurId());
    if (wl_HasCurrent()) {
        u8 select[2 + NAME_LEN] = {};
        memcpy(select + 2, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
        if ((u8)select[2] <= ' ' || api_SelectPanel(select) != 0) pnl_ClearSelection();
        if (wl_HasCurrent() && wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_SyncHwndAfterSelect();
    } else {
        pnl_ClearSelection();
    }
    fld_ClearCurrent();
    return 0;
}

i16 api_SelectPanel(u8* block)
{
    if (block == nullptr) return 1;
    char name[NAME_LEN];
    memcpy(name, blk_Name(block), NAME_LEN);
    u8* object = pnl_FindLoaded(name);
    if (object == nullptr) return 1;
    if (rd_i16(object + offsetof(MemoryObjectHeader, object_kind)) != MOK_PANEL ||
        rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id)) != wl_CurId())
        return 1;
    pnl_Select(object);
    fld_ClearCurrent();  // a selected panel has no current field
    if (wl_HasCurrent()) memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
    return 0;
}

i16 api_DisplayWindow(u8*)
{
    if (!wl_HasCurrent()) return 0;
    u8* options = wl_CurOptions();
    if (options[WO_SHOW] == WL_SHOW_POPUP_MENU) {
        // A menu-only window has nothing to show but its menu.
        wl_RedrawMenu();
        return 0;
    }
    if (options[WO_REPAINT_ALL] == 0) {
        api_ReshowParentMenu();
    } else {
        u8 none[2] = {};
        api_Call(kShowInParentFrameCode, none);
    }
    if (wl_HasCurrent() && wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_ShowPanelWindow();
    fld_ClearCurrent();
    return 0;
}

i16 api_SelectWindow(u8* block)
{
    if (block == nullptr) return 1;
    char name[NAME_LEN];
    memcpy(name, blk_Name(block), NAME_LEN);
    i16 previous = wl_CurId();
    u8* previous_block = wl_CurEntry();
    if (previous != 0 && wl_Find(previous) == previous_block) previous_block = nullptr;
    i16 found = wl_FindByName(name);
    if (found == 0) {
        // No such window: the current window stays what it was.
        if (previous_block != nullptr)
            wl_Point(previous_block);
        else if (previous == 0 || wl_Select(previous) != 0)
            wl_Point(nullptr);
        return 1;
    }
    if (found == 2) {
        // Stored again with only its name, the window moves to the front of
        // the list and keeps everything else.
        u8 move[2 + 8 + NAME_LEN] = {};
        wr_i16(move + 2, 8);
        wr_i16(move + 4, 0);
        wr_i16(move + 6, NAME_LEN);
        wr_i16(move + 8, 0);
        memcpy(move + 10, wl_CurOptions() + WO_WINDOW_NAME, NAME_LEN);
        wl_StoreDef(move);
        u8 select[2 + NAME_LEN] = {};
        memcpy(select + 2, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
        if ((u8)select[2] > ' ') api_SelectPanel(select);
    }
    if (wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_SyncHwndAfterSelect();
    return 0;
}

i16 api_ActivateWindow(u8* block)
{
    if (api_SelectWindow(block) != 0) return 1;
    if (wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_ActivatePanelWindow();
    return 0;
}

i16 api_ForegroundWindow(u8* block)
{
    if (api_ActivateWindow(block) != 0) return 1;
    if (wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_BringToForeground();
    return 0;
}

i16 api_SetHostWindow(u8* block)
{
    // The block is the handle itself: its first bytes are no return field.
    return win_SetHostWindow(block) == 0 ? -1 : 1;
}

i16 api_PutWindow(u8* block) { return wl_PutDef(block, false); }

i16 api_GetWindow(u8* block) { return wl_GetDef(block); }

i16 api_RotateWindowList(u8*)
{
    i16 result = wl_RotateFirstToEnd();
    // The engine's window handle follows the new first window.
    if (wl_HasCurrent() && wl_CurOptions()[WO_SHOW] != WL_SHOW_LIST_ONLY) win_SyncHwndAfterSelect();
    return result;
}

// ---------------------------------------------------------------------------
// Parent frames

static i16 s_frameChildId = 0;  // the window that api_SwitchToParentFrame(1) left

// The parent id of the current window when it lies in a parent frame, else 0.
static i16 api_CurrentFrameParent()
{
    const u8* state = wl_CurState();
    if (state == nullptr || rd_i16(state + WS_FRAME_MARK) <= 0) return 0;
    return rd_i16(state + WS_PARENT);
}

void api_SwitchToParentFrame(i16 on)
{
    if (on) {
        s_frameChildId = 0;
        i16 parent = api_CurrentFrameParent();
        if (parent > 0) {
            i16 child = wl_CurId();
            if (wl_Select(parent) == 0) s_frameChildId = child;
        }
        return;
    }
    if (s_frameChildId != 0) wl_Select(s_frameChildId);
    s_frameChildId = 0;
}

void api_ReshowParentMenu()
{
    i16 parent = api_CurrentFrameParent();
    if (parent <= 0) return;
    i16 child = wl_CurId();
    if (wl_Select(parent) != 0) return;
    win_ShowMenu();
    wl_Select(child);
}
