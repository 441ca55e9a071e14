// Handlers of the converse requests: code 19 (select or open the window and
// the panel of a converse block, bind the caller's data areas, display and
// converse) and code 4 (converse), with the loop that keeps one window's
// conversation going across window switches and help requests.
//
// Container conversations (panels inside panels) and help panels are served
// elsewhere once they exist; until then the calls below take the plain path:
// no container conversation is ever active, and a help request shows the
// help text through the help service or goes on conversing.
#include "runtime/api/converse_codes.h"

#include <cassert>
#include <cstring>

#include "runtime/api/field_codes.h"
#include "runtime/api/file_codes.h"
#include "runtime/api/frame_codes.h"
#include "runtime/api/window_codes.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"

static u8 s_converseDepth = 0;
static i16 s_pendingSwitch = 0;

static void api_ActivateByName(const char* name);

u8 api_ConverseDepth() { return s_converseDepth; }

// The names-area byte offsets this file writes.
enum { NM_PANEL = 0, NM_FRAME = 98, NM_CAPTURE = 101, NM_CHANGED = 104, NM_NEXT_PANEL = 106 };

static bool api_Blank8(const char* name)
{
    for (int k = 0; k < NAME_LEN; ++k)
        if ((u8)name[k] > ' ') return false;
    return true;
}

// The block's panel name (blank when the names part does not reach it).
static void api_BlockPanelName(char* name)
{
    cnv_GetNames(NM_PANEL, name, NAME_LEN);
}

// The panel object of that name owned by the current window, or null.
static u8* api_FindInWindow(const char* name)
{
    u8* object = pnl_FindLoaded(name);
    if (object == nullptr || !wl_HasCurrent()) return nullptr;
    if (rd_i16(object + offsetof(MemoryObjectHeader, object_kind)) != MOK_PANEL) return nullptr;
    if (rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id)) != wl_CurId()) return nullptr;
    return object;
}

i16 api_FindSelectPanel(const char* name)
{
    assert(name != nullptr);
    u8* object = api_FindInWindow(name);
    if (object == nullptr) return 1;
    pnl_Select(object);
    fld_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// Code 19
// ---------------------------------------------------------------------------

// Makes the block's panel current in the current window, loading it there
// when no window has it. 0; 1 when there is none to converse.
static i16 api_SelectBlockPanel(const ConverseLayout& layout)
{
    char name[NAME_LEN];
    api_BlockPanelName(name);
    if (api_Blank8(name)) return pnl_Current() != nullptr && wl_HasCurrent() ? 0 : 1;
    if (api_FindSelectPanel(name) != 0) {
        u8 load[2 + NAME_LEN] = {};
        memcpy(load + 2, name, NAME_LEN);
        i16 loaded = api_LoadPanel(load);
        if (loaded != PNL_LOADED && loaded != PNL_SWAPPED) return 1;
        if (layout.position != nullptr && layout.position_length >= (i16)sizeof(ConversePosition) &&
            rd_i16(reinterpret_cast<const u8*>(layout.position)) != 0)
            cnv_SetPanelPosition(reinterpret_cast<const u8*>(layout.position));
    }
    if (!wl_HasCurrent() || pnl_Current() == nullptr) return 1;
    memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
    return 0;
}

// Open flag 'x': the panel at the window's origin, its title the window's.
static void api_ResetPanelInWindow()
{
    u8* g = pnl_CurGeometry();
    if (g == nullptr) return;
    wr_i16(g + offsetof(PanelHeaderGeometry, row), 0);
    wr_i16(g + offsetof(PanelHeaderGeometry, column), 0);
    i16 length = 0;
    const u8* title = pnl_CurHeaderText(PTXT_TITLE, &length);
    if (title != nullptr && length > 0) wl_SetTitle(reinterpret_cast<const char*>(title), length);
}

// A panel with menu rows that names a menu gets it in a top-level window
// that has none yet.
static void api_LoadPanelMenu()
{
    const u8* g = pnl_CurGeometry();
    const u8* a = pnl_CurAttributes();
    const u8* st = wl_CurState();
    if (g == nullptr || a == nullptr || st == nullptr) return;
    if (rd_i16(g + offsetof(PanelHeaderGeometry, menu_rows)) == 0) return;
    const char* menu = reinterpret_cast<const char*>(a + offsetof(PanelHeaderAttributes, menu_name));
    if (api_Blank8(menu)) return;
    if (rd_i16(st + WS_PARENT) != 0 || rd_u32(st + WS_MENU_HANDLE) != 0 || rd_i16(st + WS_MENU_MARK) != 0) return;
    u8 block[2 + NAME_LEN] = {};
    memcpy(block + 2, menu, NAME_LEN);
    api_LoadMenu(block);
}

// Binds the data areas that follow the open flags. Every area's length is
// recorded, so that nothing the conversation stores runs past the caller's
// area.
static void api_BindAreas(const ConverseLayout& layout)
{
    static i16 (*const bind[5])(u8*) = {api_SetDataArea, api_SetColourArea, api_SetStateArea, nullptr,
                                         api_SetFieldByteArea};
    for (int k = 0; k < 5; ++k) {
        if (bind[k] == nullptr || layout.area[k] == nullptr || layout.area_length[k] <= 0) continue;
        if (k == 0 && (fld_ConverseModeWord() & 4)) fld_SetConverseModeWord(4);
        bind[k](layout.area[k]);
        cnv_NoteAreaLength(layout.area[k], layout.area_length[k]);
    }
}

i16 api_ConversePanel(u8* block)
{
    if (api_SetConverseBlock(block) != 0) return 1;
    ConverseLayout layout = *api_CurrentConverse();
    char open = 0, mode = 0;
    if (layout.open_flags != nullptr) {
        if (layout.open_flags_length >= 1) open = layout.open_flags->open;
        if (layout.open_flags_length >= 2) mode = layout.open_flags->mode;
    }
    if (open == 'y') {
        char name[NAME_LEN];
        api_BlockPanelName(name);
        if (api_Blank8(name)) return 1;
        const ConversePosition* position = nullptr;
        if (layout.position != nullptr && layout.position_length >= (i16)sizeof(ConversePosition) &&
            rd_i16(reinterpret_cast<const u8*>(layout.position)) != 0)
            position = layout.position;
        if (wl_OpenPanel(name, position, 0, 0) != 0) return 1;
        memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
        if (mode == 'o') return 0;
        if (api_SetConverseBlock(block) != 0) return 1;
        layout = *api_CurrentConverse();
    } else {
        if (api_SelectBlockPanel(layout) != 0) return 1;
        if (open == 'x') api_ResetPanelInWindow();
        api_LoadPanelMenu();
        if (api_SetConverseBlock(block) != 0) return 1;
        layout = *api_CurrentConverse();
    }
    api_BindAreas(layout);
    const u8* options = wl_CurOptions();
    if (mode == 't' || (options != nullptr && options[WO_DISPLAY_STATE] == WO_DISPLAY_NONE &&
                        rd_i16(wl_CurState() + WS_FRAME_MARK) != 0))
        api_ShowInParentFrame(block);
    if (mode != 'n' || open == 'y') api_DisplayWindow(block);
    i16 result = api_Converse(block);
    if (fld_ConverseModeWord() & 4) fld_SetConverseModeWord((i16)(fld_ConverseModeWord() | 1));
    return result;
}

// ---------------------------------------------------------------------------
// Code 4 and the loop of one window
// ---------------------------------------------------------------------------

i16 api_Converse(u8* block)
{
    if (api_SetConverseBlock(block) != 0) return 1;
    const ConverseLayout* layout = api_CurrentConverse();
    if (layout->names_length > NM_CHANGED) {
        const char blank = ' ';
        cnv_SetNames(NM_CHANGED, &blank, 1);
    }
    if (s_converseDepth == 0) api_SetFrameConverseFlag((char)cnv_NamesByte(NM_FRAME));
    ++s_converseDepth;
    i16 result = api_ConverseLoop(block);
    assert(s_converseDepth > 0);
    --s_converseDepth;
    if (s_converseDepth == 0) {
        // The block may have been rebound by a nested call.
        api_SetConverseBlock(block);
        const char flag = api_FrameConverseFlag();
        cnv_SetNames(NM_FRAME, &flag, 1);
        api_SetFrameConverseFlag(0);
    }
    if (fld_ConverseModeWord() & 4) {
        // Save mode: nothing may write into the caller's key area after the
        // call, so the engine lets go of the block.
        static u8 s_noParts[4] = {0, 0, 2, 0};
        api_SetConverseBlock(s_noParts);
    }
    return result;
}

// The window the user switched to: the wait's switch slot, else the window
// current after the conversation.
static i16 api_SwitchedTo()
{
    i16 id = evt_SwitchWindow();
    return id != 0 ? id : wl_CurId();
}

// Activates the window of that name (code 15 path).
static void api_ActivateByName(const char* name)
{
    u8 nb[2 + NAME_LEN] = {};
    memcpy(nb + 2, name, NAME_LEN);
    api_ActivateWindow(nb);
}

static i16 api_RunWindowLoop(u8* block);

i16 api_ConverseLoop(u8* block)
{
    if (api_SetConverseBlock(block) != 0) return 1;
    // The capture letter makes the conversation display only ('o') and sets
    // the mouse capture; the window list clears it in the block, so it is
    // taken once for the whole request.
    char capture = (char)cnv_NamesByte(NM_CAPTURE);
    char outer = cfg_GetConverseCaptureLetter();
    cfg_SetConverseCaptureLetter(capture);
    wl_SetMouseCapture();
    i16 result = api_RunWindowLoop(block);
    cfg_SetConverseCaptureLetter(outer);
    return result;
}

// The passes of api_ConverseLoop.
static i16 api_RunWindowLoop(u8* block)
{
    if (!wl_HasCurrent()) return 1;
    char origin[NAME_LEN];
    memcpy(origin, wl_CurOptions() + WO_WINDOW_NAME, NAME_LEN);
    i16 frame_id = 0;
    if (rd_i16(wl_CurState() + WS_FRAME_MARK) != 0 && rd_i16(wl_CurState() + WS_PARENT) > 0) {
        frame_id = rd_i16(wl_CurState() + WS_PARENT);
        const char y = 'y';
        cnv_SetNames(NM_FRAME, &y, 1);
    }
    if (s_pendingSwitch != 0 && s_pendingSwitch != frame_id) s_pendingSwitch = 0;
    for (;;) {
        char name[NAME_LEN];
        api_BlockPanelName(name);
        if (api_Blank8(name)) {
            if (!wl_HasCurrent() || pnl_Current() == nullptr) {
                s_pendingSwitch = 0;
                return 1;
            }
        } else {
            if (api_FindSelectPanel(name) != 0) {
                s_pendingSwitch = 0;
                return 1;
            }
            memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
        }
        i16 outcome;
        if (s_pendingSwitch != 0) {
            wl_Select(s_pendingSwitch);
            s_pendingSwitch = 0;
            outcome = CNV_CMD_SWITCH;
        } else {
            outcome = (i16)(cnv_RunConverse() & 0xFF);
        }
        if (outcome == CNV_CMD_SWITCH && frame_id != 0 && api_SwitchedTo() == frame_id) {
            // The user went to the parent frame: its panel is conversed in
            // a conversation of its own, then this window's goes on.
            if (api_FrameConverseFlag() == 0) api_ActivateByName(origin);
            i16 answer = par_ConverseOtherWindow(origin, api_FrameConverseFlag(), block);
            if (api_SetConverseBlock(block) != 0) return 1;
            if (wl_HasCurrent()) cnv_SetNames(NM_PANEL, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
            if (answer == 0) continue;
            outcome = answer;
        } else if (outcome == CNV_CMD_SWITCH) {
            i16 noj = 0;
            if (const char* v = cfg_GetSetting("?NOJ")) noj = ut_DigitsToU16(v, (i16)strnlen(v, 5));
            bool at_origin = wl_HasCurrent() && memcmp(wl_CurOptions() + WO_WINDOW_NAME, origin, NAME_LEN) == 0;
            if (api_FrameConverseFlag() != 0 || s_converseDepth > 1 || (cnv_NamesByte(NM_FRAME) > ' ') ||
                ((noj & 2) && at_origin))
                return 0;
            // A top-level conversation keeps its window: the origin window
            // becomes active again and its panel is conversed on.
            api_ActivateByName(origin);
            if (api_SetConverseBlock(block) != 0) return 1;
            if (wl_HasCurrent()) cnv_SetNames(NM_PANEL, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
            continue;
        }
        if (outcome == CNV_CMD_PANEL_HELP || outcome == CNV_CMD_FIELD_HELP ||
            (outcome == CNV_CMD_MENU && cnv_KeyWord(18) == 998)) {
            if (api_ConverseHelp(outcome, block) == 0) continue;
            return 0;
        }
        return 0;
    }
}

i16 api_ConverseHelp(i16 outcome, u8* block)
{
    if (api_SetConverseBlock(block) != 0) return 1;
    if (wl_HasCurrent()) cnv_SetNames(NM_PANEL, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
    char text[80];
    memset(text, ' ', sizeof text);
    i16 kind = -1;
    if (outcome == CNV_CMD_PANEL_HELP || outcome == CNV_CMD_MENU) {
        i16 length = 0;
        const u8* help = pnl_CurHeaderText(PTXT_HELP_KEYWORD, &length);
        if (help != nullptr && length > 0) {
            memcpy(text, help, (size_t)(length < 80 ? length : 80));
            kind = 3;
        } else {
            kind = 0;
        }
    } else if (outcome == CNV_CMD_FIELD_HELP) {
        i16 id = cnv_KeyWord(10);
        if (id > 0 && fld_SelectById(id) == 0) {
            i16 length = 0;
            const u8* help = fld_GetText(FTXT_HELP_KEYWORD, &length);
            if (help != nullptr && length > 0)
                memcpy(text, help, (size_t)(length < 80 ? length : 80));
            else if (const u8* c = fld_CurCharacter())
                memcpy(text, c, FC_NAME_LEN);
            kind = 3;
        }
    }
    if (kind < 0) return 0;
    if (help_ShowHelp(kind, text) != 0) return 0;
    // No help file served it. Help panels come with the field help; until
    // then a parent frame's conversation ends, any other goes on.
    return wl_HasCurrent() && memcmp(wl_CurOptions() + WO_WINDOW_NAME, "$par", 4) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The conversation of another window
// ---------------------------------------------------------------------------

// Key area offsets read and written here.
enum { KA_KEY = 0, KA_FIELD = 2, KA_EVENT_FIELD = 10, KA_DETAIL = 18, NM_CURSOR_NAME = 8, NM_EVENT_NAME = 38 };

i16 par_ConverseOtherWindow(const char* origin, char frame_flag, u8* block)
{
    assert(origin != nullptr);
    char origin_name[NAME_LEN];
    memcpy(origin_name, origin, NAME_LEN);

    // A fresh block of its own: table (6, 40, 122), frame flag 'y'.
    u8 inner[8 + 40 + 122] = {};
    wr_i16(inner + 2, 6);
    wr_i16(inner + 4, 40);
    wr_i16(inner + 6, 122);
    u8* inner_names = inner + 8 + 40;
    inner_names[NM_FRAME] = 'y';
    if (api_SetConverseBlock(inner) != 0) return 1;
    if (wl_HasCurrent()) memcpy(inner_names + NM_PANEL, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
    cnv_SetCursor(0, 0);
    if (cnv_SelectStartField(0, 0) != 0) inner_names[102] = 'k';  // no field: poll once
    bool inner_ok = api_ConverseLoop(inner) == 0;
    i16 key = rd_i16(inner + 8 + KA_KEY);
    i16 inner_detail = rd_i16(inner + 8 + KA_DETAIL);

    bool at_origin = wl_HasCurrent() && memcmp(wl_CurOptions() + WO_WINDOW_NAME, origin_name, NAME_LEN) == 0;
    api_ActivateByName(origin_name);
    if (key == -3 || key == -1) {
        if (at_origin || frame_flag == 0 || key == -1) {
            api_SetConverseBlock(block);
            return 0;
        }
    } else if (key != -5 && key != -6 && key != -9) {
        inner_detail = key;
        key = -15;
    }

    if (api_SetConverseBlock(block) != 0) return 1;
    if (key != -3) {
        // The caller's cursor field becomes the field it was on; the event
        // field is the one the other window ended in.
        for (int k = 0; k < 4; ++k) cnv_SetKeyWord(KA_FIELD + 2 * k, cnv_KeyWord(KA_EVENT_FIELD + 2 * k));
        char name[30];
        cnv_GetNames(NM_EVENT_NAME, name, 30);
        cnv_SetNames(NM_CURSOR_NAME, name, 30);
        for (int k = 0; k < 3; ++k) cnv_SetKeyWord(KA_EVENT_FIELD + 2 * k, rd_i16(inner + 8 + KA_FIELD + 2 * k));
        cnv_SetNames(NM_EVENT_NAME, inner_names + NM_CURSOR_NAME, 30);
    }
    if (wl_HasCurrent()) cnv_SetNames(NM_PANEL, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
    cnv_SetKeyWord(KA_KEY, key);
    cnv_SetKeyWord(KA_DETAIL, inner_detail);

    if (key == -15 && inner_ok) {
        i16 id = cnv_KeyWord(KA_FIELD);
        if (id > 0 && fld_SelectById(id) == 0 && fld_CurKind() != FK_BUTTON && fld_Num(FN_HELP_KEY) != 0 &&
            fld_Num(FN_HELP_KEY) == inner_detail)
            return CNV_CMD_FIELD_HELP;
        const u8* g = pnl_CurGeometry();
        if (g != nullptr && inner_detail != 0 && rd_i16(g + offsetof(PanelHeaderGeometry, help_key)) == inner_detail)
            return CNV_CMD_PANEL_HELP;
    }
    if (key == -6 && inner_detail == 998) return CNV_CMD_PANEL_HELP;
    return 1;
}
