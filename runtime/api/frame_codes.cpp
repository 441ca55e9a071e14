// Parent-frame code handlers.
#include "runtime/api/frame_codes.h"

#include <cstring>

#include "runtime/base/block.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/menuwin.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/parframe.h"

enum {
    kConversionKeepsFrameAreas = 0x04,  // ?IBM flag: the frame's panel keeps its own data areas
    kAreaData = 1,
    kAreaColour = 2,
    kAreaState = 3,
};

i16 api_SizeParentFrame(u8* block)
{
    BlockView view;
    if (block == nullptr || blk_Open(block, &view) != 0) return 1;
    // The definition in the full entry layout, zeros where the caller gives
    // less.
    u8 entry[WE_HEAD] = {};
    i32 state_length = 0, options_length = 0;
    const u8* state = blk_Part(&view, 1, &state_length);
    const u8* options = blk_Part(&view, 2, &options_length);
    blk_CopyPart(entry + WE_STATE, WS_SIZE, state, state_length, 0);
    blk_CopyPart(entry + WE_OPTIONS, WO_SIZE, options, options_length, 0);
    return par_FitParentFrame(entry);
}

i16 api_SelectParentFrame(u8*) { return par_ActivateParentFrame(); }

i16 api_ShowParentFrame(u8*) { return par_ActivateFrameChild(); }

// Displays the current window unless it has no Windows window.
static void api_ShowCurrentWindow()
{
    const u8* options = wl_CurOptions();
    if (options != nullptr && options[WO_SHOW] != WL_SHOW_LIST_ONLY) win_ShowPanelWindow();
}

i16 api_ShowInParentFrame(u8*)
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 0;
    i16 mark = rd_i16(state + WS_FRAME_MARK);
    if (mark == -1) {
        // A detached window: its frame is shown again with its menu.
        i16 child = wl_CurId();
        if (wl_Select(rd_i16(state + WS_PARENT)) != 0) return 0;
        win_SyncHwndAfterSelect();
        win_ShowMenu();
        api_ShowCurrentWindow();
        wl_Select(child);
        win_SyncHwndAfterSelect();
        return 0;
    }
    if (mark <= 0) return 0;

    // The frame's panel works on the same data areas as the window's.
    u8* data = fld_BoundArea(kAreaData);
    u8* colour = fld_BoundArea(kAreaColour);
    u8* states = fld_BoundArea(kAreaState);
    if (par_SelectParentFrame() != 0) return 0;
    if (!(cfg_GetCharConversionMode() & kConversionKeepsFrameAreas) && !cfg_GetTbfFlag()) {
        u8* area = pnl_CurConverseArea();
        if (area != nullptr) {
            wr_u32(area + offsetof(PanelConverseArea, data_area), (u32)(uintptr_t)data);
            wr_u32(area + offsetof(PanelConverseArea, colour_area), (u32)(uintptr_t)colour);
            wr_u32(area + offsetof(PanelConverseArea, state_area), (u32)(uintptr_t)states);
        }
    }
    u8* options = wl_CurOptions();
    if (options[WO_REPAINT_ALL] != 0) {
        options[WO_REPAINT_ALL] = 0;
        u8* attributes = pnl_CurAttributes();
        if (attributes != nullptr) attributes[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    }
    api_ShowCurrentWindow();
    par_SelectFrameChild();
    return 0;
}

i16 api_DetachParentFrame(u8*) { return par_DetachFromParentFrame(); }
