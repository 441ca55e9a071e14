// The context stack of the window layer.
//
// A level keeps the current window by its id (window-list entries move in
// the record heap) or, while a caller's block stands for the current window,
// by the block's address; the panel by its name; the field and its group by
// their selections, which name the panel they belong to by its load serial.
#include "runtime/windows/context.h"

#include <cassert>
#include <cstring>

#include "runtime/fields/field.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/panelwin.h"

enum { CTX_LEVELS = 10 };

// Mode word bits the push looks at.
enum : i16 { CTX_MODE_OTHER_WINDOWS = 0x04, CTX_MODE_NO_DATA = 0x01 };

struct ContextLevel {
    i16 window_id;        // 0: the block below (or no window)
    u8* window_block;     // a caller's block standing for the current window
    char panel[NAME_LEN]; // first byte 0: no panel was selected
    i16 field_id;         // 0: no field was current
    CurrentField field;
    CurrentGroup group;
    i16 mode;
};

static ContextLevel s_levels[CTX_LEVELS];
static u8 s_depth = 0;

i16 wp_ContextDepth() { return s_depth; }

// The handle kept in a window entry.
static HWND ctx_EntryHwnd(const u8* entry) { return (HWND)(uintptr_t)rd_u32(entry + WE_STATE + WS_HWND); }

i16 wp_PushContext(HWND window)
{
    if (window == nullptr || s_depth >= CTX_LEVELS) return 1;
    HWND current = unit_GetCurrentHwnd();

    ContextLevel& level = s_levels[s_depth];
    level = {};
    level.mode = fld_ConverseModeWord();
    level.window_id = wl_CurId();
    level.window_block = level.window_id == 0 ? wl_CurEntry() : nullptr;
    const u8* panel = pnl_Current();
    if (panel != nullptr) memcpy(level.panel, panel + 6, NAME_LEN);
    if (fld_HasCurrent()) {
        level.field_id = fld_CurId();
        level.field = fld_Current();
        level.group = grp_Current();
    }
    ++s_depth;

    if ((level.mode & CTX_MODE_OTHER_WINDOWS) != 0 && window != current)
        fld_SetConverseModeWord((i16)(level.mode | CTX_MODE_NO_DATA));

    bool found = window == current;
    for (u8* e = nullptr; !found;) {
        e = wl_Next(e, nullptr);  // each entry returned becomes current
        if (e == nullptr) break;
        found = ctx_EntryHwnd(e) == window;
    }
    if (!found) {
        wp_PopContext();
        return 1;
    }
    fld_ClearCurrent();
    grp_ClearCurrent();
    win_SyncCurrentHwnd();
    return 0;
}

// Selects the loaded panel `name` of the current window, or of any window
// when the current one has none of that name. False when there is none.
static bool ctx_SelectPanel(const char* name)
{
    u8* object = pnl_FindLoaded(name);
    if (object == nullptr) {
        i16 id = wl_CurId();
        u8* block = id == 0 ? wl_CurEntry() : nullptr;
        wl_Point(nullptr);
        object = pnl_FindLoaded(name);
        if (id != 0) wl_Select(id);
        else wl_Point(block);
    }
    if (object == nullptr) return false;
    pnl_Select(object);
    pnl_SelectConverseArea(object);
    return true;
}

i16 wp_PopContext()
{
    if (s_depth == 0) return 0;
    --s_depth;
    const ContextLevel& level = s_levels[s_depth];

    if (level.window_id != 0) {
        if (wl_Select(level.window_id) != 0) wl_Point(nullptr);
    } else {
        wl_Point(level.window_block);
    }
    win_SyncCurrentHwnd();

    bool panel = level.panel[0] != 0 && ctx_SelectPanel(level.panel);
    if (!panel) pnl_ClearSelection();

    fld_ClearCurrent();
    grp_ClearCurrent();
    if (panel && level.field_id != 0) {
        // The very selection that was current (an occurrence stays that
        // occurrence) while it still names its record; else by id.
        fld_Restore(level.field);
        if (!fld_HasCurrent() || fld_CurId() != level.field_id) {
            fld_ClearCurrent();
            fld_SelectById(level.field_id);
        }
        if (fld_HasCurrent()) {
            grp_Restore(level.group);
            i16 group_id = fld_Num(FN_GROUP_ID);
            u8* numeric = grp_CurNumeric();
            if (group_id == 0) grp_ClearCurrent();
            else if (numeric == nullptr || rd_i16(numeric + GN_ID) != group_id) grp_Find(group_id);
        }
    }
    fld_SetConverseModeWord(level.mode);
    return 0;
}
