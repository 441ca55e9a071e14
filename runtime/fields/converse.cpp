// The converse core: the conversation loop of the current panel, its run
// state, and the bounded access to the caller's converse block and data
// areas.
//
// Fields of repeat groups and of field groups are conversed as fields of
// their own, and a field that holds a panel passes the cursor on, until the
// repeat groups, the groups and the container panels bring their own steps.
#include "runtime/fields/converse.h"

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/store/group.h"
#include "runtime/store/scroll.h"
#include "runtime/store/units.h"
#include "runtime/fields/ctlconverse.h"
#include "runtime/fields/entryedit.h"
#include "runtime/fields/fieldgroup.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/hittest.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/rgnav.h"
#include "runtime/fields/taborder.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/mouse.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/session.h"

u8 cnv_ResolveColourLetter(u8 letter)
{
    if (letter != 0) return letter;
    const u8* attributes = pnl_CurAttributes();
    if (print_mode == 0 && attributes != nullptr) letter = attributes[offsetof(PanelHeaderAttributes, panel_colour)];
    if (letter != 0) return letter;
    const u8* options = wl_CurOptions();
    return options != nullptr ? options[WO_COLOUR] : (u8)0;
}

u8 cnv_GetActiveColourLetter(u8 letter)
{
    const char* setting = cfg_GetSetting("?CCO");
    if (setting != nullptr) {
        i16 n = ut_DigitsToU16(setting, (i16)strnlen(setting, 5));
        if (n > 0 && n <= 255) return (u8)n;
    }
    const u8* attributes = pnl_CurAttributes();
    if (attributes != nullptr && (attributes[offsetof(PanelHeaderAttributes, flags30)] & PA30_NO_CURRENT_COLOUR) != 0)
        return 0;
    if (letter != 0) return letter;
    return attributes != nullptr ? attributes[offsetof(PanelHeaderAttributes, current_colour)] : (u8)0;
}


// ---------------------------------------------------------------------------
// Key area and names area
// ---------------------------------------------------------------------------

i16 cnv_KeyWord(int offset)
{
    const ConverseLayout* c = api_CurrentConverse();
    if (c->key_area == nullptr || offset < 0 || offset + 2 > c->key_length) return 0;
    return rd_i16(reinterpret_cast<const u8*>(c->key_area) + offset);
}

i16 cnv_SetKeyWord(int offset, i16 value)
{
    const ConverseLayout* c = api_CurrentConverse();
    if (c->key_area == nullptr || offset < 0 || offset + 2 > c->key_length) return 1;
    wr_i16(reinterpret_cast<u8*>(c->key_area) + offset, value);
    return 0;
}

u8 cnv_NamesByte(int offset)
{
    const ConverseLayout* c = api_CurrentConverse();
    if (c->names == nullptr || offset < 0 || offset >= c->names_length) return 0;
    return reinterpret_cast<const u8*>(c->names)[offset];
}

i16 cnv_GetNames(int offset, char* out, int n)
{
    assert(out != nullptr && n >= 0);
    memset(out, ' ', (size_t)n);
    const ConverseLayout* c = api_CurrentConverse();
    if (c->names == nullptr || offset < 0 || offset >= c->names_length) return 0;
    int got = c->names_length - offset < n ? c->names_length - offset : n;
    memcpy(out, reinterpret_cast<const u8*>(c->names) + offset, (size_t)got);
    return (i16)got;
}

i16 cnv_SetNames(int offset, const void* bytes, int n)
{
    assert(bytes != nullptr && n >= 0);
    const ConverseLayout* c = api_CurrentConverse();
    if (c->names == nullptr || offset < 0 || offset >= c->names_length) return 0;
    int put = c->names_length - offset < n ? c->names_length - offset : n;
    memcpy(reinterpret_cast<u8*>(c->names) + offset, bytes, (size_t)put);
    return (i16)put;
}

// ---------------------------------------------------------------------------
// Run state
// ---------------------------------------------------------------------------

static i16 s_cursorRow = 0;
static i16 s_cursorCol = 0;
static i16 s_modeWord = 0;
static i16 s_selectionMode = 0;
static i16 s_firstStep = 0;
static i16 s_insertState = 0;
static i16 s_keepScroll = 0;

i16 cnv_CursorRow() { return s_cursorRow; }
i16 cnv_CursorCol() { return s_cursorCol; }
void cnv_SetCursor(i16 row, i16 col)
{
    s_cursorRow = row;
    s_cursorCol = col;
}
void cnv_GetCursorCell(i16* row, i16* col)
{
    if (row != nullptr) *row = s_cursorRow;
    if (col != nullptr) *col = s_cursorCol;
}
void cnv_SetCursorColumn(i16 col) { s_cursorCol = col; }
i16 cnv_ModeWord() { return s_modeWord; }
i16 cnv_SelectionMode() { return s_selectionMode; }
i16 cnv_FirstStep() { return s_firstStep; }
i16 cnv_InsertState() { return s_insertState; }
void cnv_SetInsertState(i16 state) { s_insertState = state; }
i16 cnv_KeepScroll() { return s_keepScroll; }
void cnv_SetKeepScroll(i16 keep) { s_keepScroll = keep; }

// ---------------------------------------------------------------------------
// Data area bounds
// ---------------------------------------------------------------------------

// The lengths the converse call was given for the areas it bound, by
// address. A handful of panels are bound at a time; the oldest entry gives
// way when the table is full.
enum { CNV_BOUND_SLOTS = 32 };
struct AreaBound {
    const u8* area;
    i32 length;
};
static AreaBound s_bounds[CNV_BOUND_SLOTS];
static int s_boundNext = 0;

void cnv_NoteAreaLength(const u8* area, i32 length)
{
    if (area == nullptr) return;
    for (AreaBound& b : s_bounds)
        if (b.area == area) {
            if (length > 0) {
                b.length = length;
            } else {
                b.area = nullptr;
                b.length = 0;
            }
            return;
        }
    if (length <= 0) return;
    s_bounds[s_boundNext] = AreaBound{area, length};
    s_boundNext = (s_boundNext + 1) % CNV_BOUND_SLOTS;
}

i32 cnv_AreaRoom(const u8* area, i32 offset, i32 n)
{
    if (n <= 0 || offset < 0) return 0;
    for (const AreaBound& b : s_bounds)
        if (b.area == area && area != nullptr) {
            if (offset >= b.length) return 0;
            return b.length - offset < n ? b.length - offset : n;
        }
    return n;
}

u8* cnv_BoundSlice(u8* area, i32 offset, i32 n)
{
    if (area == nullptr || offset < 0 || n < 0) return nullptr;
    if (n > 0 && cnv_AreaRoom(area, offset, n) < n) return nullptr;
    return area + offset;
}

void cnv_ForgetAreaLengths()
{
    memset(s_bounds, 0, sizeof s_bounds);
    s_boundNext = 0;
}

// ---------------------------------------------------------------------------
// Program value snapshot
// ---------------------------------------------------------------------------

enum { CNV_SNAPSHOT_MAX = 4096 };
static u8 s_snapshot[CNV_SNAPSHOT_MAX];
static i32 s_snapshotLength = 0;
static u8* s_snapshotAt = nullptr;
static i16 s_snapshotField = 0;

// The current field's slice of the program data and the bytes of it that lie
// inside the area; null when there is none.
static u8* cnv_FieldSlice(i32* length)
{
    *length = 0;
    if (!fld_HasCurrent()) return nullptr;
    u8* data = fld_BoundArea(1);
    if (data == nullptr) return nullptr;
    i32 at = pnl_GetFieldDataOffset();
    i32 n = cnv_AreaRoom(data, at, fld_Num(FN_DATA_LENGTH));
    if (at < 0 || n <= 0) return nullptr;
    *length = n;
    return data + at;
}

i16 cnv_SnapshotFieldData()
{
    s_snapshotAt = nullptr;
    s_snapshotLength = 0;
    s_snapshotField = 0;
    i32 n = 0;
    u8* slice = cnv_FieldSlice(&n);
    if (slice == nullptr || n > CNV_SNAPSHOT_MAX) return 1;
    memcpy(s_snapshot, slice, (size_t)n);
    s_snapshotAt = slice;
    s_snapshotLength = n;
    s_snapshotField = fld_CurId();
    return 0;
}

i16 cnv_RestoreFieldData()
{
    if (s_snapshotAt == nullptr || s_snapshotField == 0 || fld_CurId() != s_snapshotField) return 1;
    i32 n = 0;
    u8* slice = cnv_FieldSlice(&n);
    if (slice != s_snapshotAt || n != s_snapshotLength) return 1;
    memcpy(slice, s_snapshot, (size_t)n);
    return 0;
}

// ---------------------------------------------------------------------------
// Panel and window geometry
// ---------------------------------------------------------------------------

// Key area and names area offsets the loop works with.
enum {
    KA_KEY = 0, KA_CURSOR_FIELD = 2, KA_CURSOR_LIST = 4, KA_CURSOR_TAB = 6, KA_CURSOR_OCC = 8,
    KA_EVENT_FIELD = 10, KA_EVENT_LIST = 12, KA_EVENT_TAB = 14, KA_EVENT_OCC = 16, KA_DETAIL = 18,
    KA_MODE = 20, KA_CURSOR_ROW = 22, KA_CURSOR_COL = 24, KA_EVENT_ROW = 26, KA_EVENT_COL = 28,
    KA_REQUEST = 30, KA_GROUP_FIRST_ROW = 32, KA_EVENT_GROUP_ROW = 34, KA_GROUP_FIRST_COL = 36,
    KA_EVENT_GROUP_COL = 38,

    NM_PANEL = 0, NM_CURSOR_FIELD = 8, NM_EVENT_FIELD = 38, NM_CONTROL_INFO = 68, NM_WAIT = 102,
    NM_ENTRY = 103, NAME30 = 30,
};

// The current panel's geometry word at `offset` (0 without a panel).
static i16 cnv_Geometry(int offset)
{
    const u8* g = pnl_CurGeometry();
    return g != nullptr ? rd_i16(g + offset) : (i16)0;
}

static u8 cnv_Attribute(int offset)
{
    const u8* a = pnl_CurAttributes();
    return a != nullptr ? a[offset] : (u8)0;
}

static i16 cnv_WindowState(int offset)
{
    const u8* st = wl_CurState();
    return st != nullptr ? rd_i16(st + offset) : (i16)0;
}

// A virtual size given in hundredths of an inch, in cells of `cell` pixels.
static i16 cnv_HundredthsToCells(i16 hundredths, bool across)
{
    HDC dc = GetDC(nullptr);
    int dpi = dc != nullptr ? GetDeviceCaps(dc, across ? LOGPIXELSX : LOGPIXELSY) : 96;
    if (dc != nullptr) ReleaseDC(nullptr, dc);
    i32 cell = across ? cnv_WindowState(WS_CELL_WIDTH) : cnv_WindowState(WS_CELL_HEIGHT);
    if (cell <= 0) cell = across ? unit_CellWidth() : unit_CellHeight();
    if (cell <= 0) cell = across ? 8 : 16;
    return (i16)((i32)hundredths * dpi / 100 / cell);
}

// The panel's size in cells: the virtual size when one is set, else its
// width and height.
static void cnv_PanelCells(i16* width, i16* height)
{
    i16 w = cnv_Geometry(offsetof(PanelHeaderGeometry, total_width));
    i16 h = cnv_Geometry(offsetof(PanelHeaderGeometry, total_height));
    bool hundredths = (cnv_Attribute(offsetof(PanelHeaderAttributes, flags66)) & PA66_HUNDREDTHS_INCH) != 0;
    if (w > 0 && hundredths) w = cnv_HundredthsToCells(w, true);
    if (h > 0 && hundredths) h = cnv_HundredthsToCells(h, false);
    if (w <= 0) w = cnv_Geometry(offsetof(PanelHeaderGeometry, width));
    if (h <= 0) h = cnv_Geometry(offsetof(PanelHeaderGeometry, height));
    *width = w > 0 ? w : (i16)1;
    *height = h > 0 ? h : (i16)1;
}

// Keeps the cursor cell on the panel's cells: a caller's key area may hold
// any row and column.
static void cnv_ClampCursor()
{
    i16 w = 0, h = 0;
    cnv_PanelCells(&w, &h);
    if (s_cursorRow < 0) s_cursorRow = 0;
    if (s_cursorCol < 0) s_cursorCol = 0;
    if (s_cursorRow > h - 1) s_cursorRow = (i16)(h - 1);
    if (s_cursorCol > w - 1) s_cursorCol = (i16)(w - 1);
}

// The window's cursor-mode byte: 1 while the conversation has no current
// field.
static void cnv_SetCursorMode(u8 on)
{
    u8* o = wl_CurOptions();
    if (o != nullptr) o[WO_NO_CURRENT_FIELD] = on;
}

static bool cnv_InCursorMode()
{
    const u8* o = wl_CurOptions();
    return o != nullptr && o[WO_NO_CURRENT_FIELD] != 0;
}

// True while this window holds the mouse selection capture.
static bool cnv_HoldsCapture()
{
    return mou_CaptureMode() != 0 && mou_CaptureWindow() != nullptr && mou_CaptureWindow() == win_CurrentHwnd();
}

static bool cnv_Setting(const char* key, i16* value)
{
    const char* v = cfg_GetSetting(key);
    *value = v != nullptr ? ut_DigitsToU16(v, (i16)strnlen(v, 5)) : (i16)0;
    return *value != 0;
}

// ---------------------------------------------------------------------------
// Fields by position
// ---------------------------------------------------------------------------

// The field may take the cursor: it can be selected and is not skipped.
static bool cnv_Enterable(i16 id)
{
    if (id <= 0 || fld_SelectById(id) != 0) return false;
    return cfg_GetFieldSkipState() != 'y';
}

// Calls `visit` with each field record of the current panel in record order
// (the field current); stops when it answers true. The current field after
// the walk is the last one visited.
template <typename Visit> static void cnv_WalkFields(Visit visit)
{
    i32 section = fld_SectionLength();
    i32 at = 0;
    for (;;) {
        i16 n = fld_SelectAtOffset(section, at);
        if (n <= 0) break;
        at += n;
        if (fld_HasCurrent() && visit()) return;
    }
}

// The vertical move of cnv_FieldBelow (direction 1) and cnv_FieldAbove (-1).
static i16 cnv_FieldVertical(i16 row, i16 col, int direction, bool wrapped)
{
    CurrentField start = fld_Current();
    i16 target_row = 0;
    bool have_row = false;
    i16 best = 0, first = 0;
    cnv_WalkFields([&]() {
        if (cfg_GetFieldSkipState() == 'y') return false;
        i16 r = fld_Num(FN_ROW), c = fld_Num(FN_COLUMN), id = fld_CurId();
        bool candidate = direction > 0 ? r > row : r < row;
        if (!candidate) return false;
        // Below: the first row past `row`; above: the nearest row before it.
        if (!have_row || (direction > 0 ? r < target_row : r > target_row)) {
            have_row = true;
            target_row = r;
            best = 0;
            first = 0;
        }
        if (r != target_row) return false;
        if (first == 0) first = id;
        if (c <= col) best = id;
        return false;
    });
    fld_Restore(start);
    if (have_row) return best != 0 ? best : first;
    if (wrapped) return 0;
    if ((char)cnv_Attribute(offsetof(PanelHeaderAttributes, cursor_wrap)) == 'n') return fld_CurId();
    return cnv_FieldVertical(direction > 0 ? (i16)-9999 : (i16)9999, col, direction, true);
}

i16 cnv_FieldBelow(i16 row, i16 col) { return cnv_FieldVertical(row, col, 1, false); }
i16 cnv_FieldAbove(i16 row, i16 col) { return cnv_FieldVertical(row, col, -1, false); }

i16 cnv_IsFieldInView()
{
    if (!fld_HasCurrent() || !wl_HasCurrent()) return 0;
    i32 row = (i32)cnv_Geometry(offsetof(PanelHeaderGeometry, row)) + fld_Num(FN_ROW);
    i32 col = (i32)cnv_Geometry(offsetof(PanelHeaderGeometry, column)) + fld_Num(FN_COLUMN);
    i32 top = cnv_WindowState(WS_SCROLL_ROWS), left = cnv_WindowState(WS_SCROLL_COLS);
    i32 rows = cnv_WindowState(WS_VISIBLE_ROWS), cols = cnv_WindowState(WS_VISIBLE_COLS);
    return row >= top && row < top + rows && col >= left && col < left + cols ? 1 : 0;
}

i16 cnv_FirstVisibleField()
{
    CurrentField start = fld_Current();
    i16 found = 0;
    if (fld_HasCurrent() && cfg_GetFieldSkipState() != 'y' && cnv_IsFieldInView()) {
        // The current field must lie wholly inside the visible columns.
        i32 col = (i32)cnv_Geometry(offsetof(PanelHeaderGeometry, column)) + fld_Num(FN_COLUMN);
        i32 right = (i32)cnv_WindowState(WS_SCROLL_COLS) + cnv_WindowState(WS_VISIBLE_COLS);
        if (col + fld_Num(FN_WIDTH) / 10 <= right) found = fld_CurId();
    }
    if (found == 0)
        cnv_WalkFields([&]() {
            if (cfg_GetFieldSkipState() == 'y' || !cnv_IsFieldInView()) return false;
            found = fld_CurId();
            return true;
        });
    fld_Restore(start);
    if (found != 0) evt_SetClickedField(found);
    return found;
}

// ---------------------------------------------------------------------------
// The start field
// ---------------------------------------------------------------------------

// Puts the cursor on the current (start) field's cell.
static void cnv_PlaceOn(i16 mode)
{
    s_cursorRow = fld_Num(FN_ROW);
    s_cursorCol = fld_Num(FN_COLUMN);
    if (mode == 2) {
        // The column is the caller's offset into the field, kept inside it.
        i16 offset = cnv_KeyWord(KA_CURSOR_COL);
        i16 width = (i16)(fld_Num(FN_WIDTH) / 10);
        if (offset < 0) offset = 0;
        if (width > 0 && offset > width - 1) offset = (i16)(width - 1);
        s_cursorCol = (i16)(s_cursorCol + offset);
    }
    cnv_ClampCursor();
}

i16 cnv_SelectStartField(i16 mode, i16 first_step)
{
    cnv_SetCursorMode(0);
    if (fld_TabOrderCount() == 0 || cnv_HoldsCapture() || (mode & 4)) {
        cnv_SetCursorMode(1);
        fld_ClearCurrent();
        return 1;
    }
    i16 start = 0;
    if ((mode & 1) && cnv_FieldAtCell((i16)(s_cursorRow + cnv_Geometry(offsetof(PanelHeaderGeometry, row))),
                                      (i16)(s_cursorCol + cnv_Geometry(offsetof(PanelHeaderGeometry, column))),
                                      0) != 0 &&
        fld_HasCurrent() && cfg_GetFieldSkipState() != 'y')
        start = fld_CurId();
    i16 tab_from = 0;
    if (start == 0) {
        i16 id = cnv_KeyWord(KA_CURSOR_FIELD);
        if (id == 0) {
            i16 tab = cnv_KeyWord(KA_CURSOR_TAB), list = cnv_KeyWord(KA_CURSOR_LIST);
            if (tab >= 1 && tab <= fld_TabOrderCount()) {
                id = fld_TabOrderAt((i16)(tab - 1));
            } else if (list >= 1 && list <= fld_IdListCount()) {
                id = fld_IdListAt((i16)(list - 1));
            } else if (cnv_NamesByte(NM_CURSOR_FIELD) > ' ') {
                char name[NAME30];
                cnv_GetNames(NM_CURSOR_FIELD, name, NAME30);
                CurrentField keep = fld_Current();
                id = fld_FindByName(reinterpret_cast<const u8*>(name));
                if (id == 0) fld_Restore(keep);
            }
        }
        if (id > 0 && fld_SelectById(id) == 0) {
            bool forced = cnv_NamesByte(NM_WAIT) == 'n' && cnv_NamesByte(NM_ENTRY) == 'x';
            char skip = cfg_GetFieldSkipState();
            if (skip != 'y' || forced) {
                start = id;
            } else {
                tab_from = fld_GetTabPosition(id);
            }
        }
    }
    if (start == 0) {
        // The tab order from the dropped field's position to its end, then
        // once from its start.
        i16 count = fld_TabOrderCount();
        for (i16 k = 0; k < count && start == 0; ++k) {
            i16 id = fld_TabOrderAt((i16)((tab_from + k) % count));
            if (cnv_Enterable(id)) start = id;
        }
    }
    // The state of a wanted occurrence at the first step belongs to the
    // repeat groups, which come later: a field counts by its own state.
    (void)first_step;
    if (start == 0) {
        cnv_SetCursorMode(1);
        fld_ClearCurrent();
        s_cursorRow = cnv_WindowState(WS_SCROLL_ROWS);
        s_cursorCol = cnv_WindowState(WS_SCROLL_COLS);
        cnv_ClampCursor();
        return 1;
    }
    fld_SelectById(start);
    cnv_SetKeyWord(KA_CURSOR_FIELD, start);
    cnv_PlaceOn(mode);
    return 0;
}

// ---------------------------------------------------------------------------
// Converse of one field
// ---------------------------------------------------------------------------

// Field-panel steps in a row that waited for nothing (see cnv_RunConverse).
static i16 s_idleSteps = 0;

// Field-panel step of a sub-window field ('w'). Declared first form: the
// field holds another panel, whose conversation comes with the container
// panels; the cursor moves on to the next field without a wait.
static i16 cnv_ConverseFieldPanel()
{
    ++s_idleSteps;
    return (i16)(CNV_LEAVE | (i16)CNV_CMD_NEXT_FIELD);
}

static i16 cnv_ReportedId();

// Scrolls the current field's start cell into view (controls).
static void cnv_ScrollFieldIntoView()
{
    if (s_keepScroll) return;
    i16 row = (i16)(cnv_Geometry(offsetof(PanelHeaderGeometry, row)) + fld_Num(FN_ROW));
    i16 col = (i16)(cnv_Geometry(offsetof(PanelHeaderGeometry, column)) + fld_Num(FN_COLUMN));
    scr_ScrollIntoView(row, col, -1, nullptr, 0);
}

i16 fld_Converse()
{
    if (!fld_HasCurrent()) return 0;
    if ((fld_Chr(FC_EXTRA_FLAGS) & FXF_RETURN_ON_ENTRY) && cnv_KeyWord(KA_KEY) != -31) {
        // "Return on entry": the first arrival ends the conversation.
        cnv_SetKeyWord(KA_KEY, -31);
        return CNV_EXIT;
    }
    hlp_ShowHelpLine(0, cnv_ReportedId());
    pnl_SetLastFieldChanged(0);
    char kind = fld_CurKind();
    if (kind != FK_BUTTON && cnv_Geometry(offsetof(PanelHeaderGeometry, default_button_id)) != 0) fld_ShowDefaultButton(1);
    i16 action = 0;
    char control = (char)fld_Chr(FC_CONTROL_TYPE);
    if (control == 0 || control == ' ') {
        action = fld_EditEntryField();
    } else if (control == FK_SUBWINDOW) {
        action = cnv_ConverseFieldPanel();
    } else {
        cnv_ScrollFieldIntoView();
        switch (control) {
        case FK_EDIT:
        case FK_COMBO: action = fld_ConverseEditControl(); break;
        case FK_BUTTON: action = fld_ConversePushButton(); break;
        case FK_CHECK:
        case FK_RADIO: action = fld_ConverseCheckBox(); break;
        case FK_LIST: action = fld_ConverseListBox(); break;
        case FK_VSCROLL:
        case FK_HSCROLL: action = fld_ConverseScrollBar(); break;
        case FK_IMAGE: action = fld_ConverseImage(); break;
        default: action = fld_EditEntryField(); break;
        }
    }
    s_keepScroll = 0;
    end_ServeRequest();
    return action;
}

// Converse of a field of a repeat group: at the first step a wanted
// occurrence (key area +8) scrolls the group to it; selection mode 1 puts
// the group at key area +32/+36, otherwise they report the group's
// position. Then the group's own navigation runs the field.
static i16 cnv_ConverseRepeatField()
{
    if (rpt_FindOfField() != 0) return fld_Converse();
    const i16 first_step = cnv_FirstStep();
    const i32 columns = rpt_Num(RN_COLUMNS) < 1 ? 1 : rpt_Num(RN_COLUMNS);
    const i32 page = (i32)rpt_Num(RN_VISIBLE_ROWS) * columns;
    i32 wanted = cnv_KeyWord(KA_CURSOR_OCC);
    i32 first = rpt_Num(RN_FIRST_VISIBLE);
    if (first_step && wanted > 0) {
        if (first >= wanted) {
            cnv_SetKeyWord(KA_GROUP_FIRST_ROW, (i16)(wanted - 1));
            rpt_SetNum(RN_CURRENT_OCCURRENCE, 1);
            s_selectionMode = 1;
        } else if (wanted > first + page) {
            i32 total = rpt_TotalOccurrences();
            if (wanted > total) wanted = total;
            cnv_SetKeyWord(KA_GROUP_FIRST_ROW, (i16)(wanted - page > 0 ? wanted - page : 0));
            rpt_SetNum(RN_CURRENT_OCCURRENCE, (i16)page);
            s_selectionMode = 1;
        } else {
            rpt_SetNum(RN_CURRENT_OCCURRENCE, (i16)(wanted - first));
        }
    }
    if (s_selectionMode == 1) {
        i32 max_first = ((i32)rpt_Num(RN_OCCURRENCE_ROWS) - rpt_Num(RN_VISIBLE_ROWS)) * columns;
        i32 want_first = cnv_KeyWord(KA_GROUP_FIRST_ROW);
        if (want_first > max_first) want_first = max_first;
        if (want_first < 0) want_first = 0;
        i16 want_h = cnv_KeyWord(KA_GROUP_FIRST_COL);
        cnv_SetKeyWord(KA_GROUP_FIRST_ROW, (i16)want_first);
        if (want_first != first || want_h != rpt_Num(RN_HORIZONTAL_OFFSET)) {
            CurrentField keep = fld_Current();
            rpt_SetNum(RN_FIRST_VISIBLE, (i16)want_first);
            rpt_SetNum(RN_HORIZONTAL_OFFSET, want_h < 0 ? (i16)0 : want_h);
            rpt_RefreshAfterScroll(2);
            fld_Restore(keep);
            rpt_FindOfField();
        }
    } else {
        cnv_SetKeyWord(KA_GROUP_FIRST_ROW, (i16)first);
        cnv_SetKeyWord(KA_GROUP_FIRST_COL, rpt_Num(RN_HORIZONTAL_OFFSET));
    }
    return rpt_Converse(first_step);
}

// Converse of a field of a field group: the group's members are conversed
// as one unit until the cursor leaves the group.
static i16 cnv_ConverseGroupField() { return grp_ConverseSelectGroup(); }

// ---------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------

static i16 s_noWait = 0;

// The mouse cell of the last click, relative to the panel (rounded towards
// minus infinity).
static void cnv_MouseCell(i16* row, i16* col)
{
    i32 cw = cnv_WindowState(WS_CELL_WIDTH), ch = cnv_WindowState(WS_CELL_HEIGHT);
    if (cw <= 0) cw = unit_CellWidth() > 0 ? unit_CellWidth() : 8;
    if (ch <= 0) ch = unit_CellHeight() > 0 ? unit_CellHeight() : 16;
    i32 x = mou_LastCellX(), y = mou_LastCellY();
    i32 c = x >= 0 ? x / cw : -((-x + cw - 1) / cw);
    i32 r = y >= 0 ? y / ch : -((-y + ch - 1) / ch);
    *row = (i16)(r - cnv_Geometry(offsetof(PanelHeaderGeometry, row)));
    *col = (i16)(c - cnv_Geometry(offsetof(PanelHeaderGeometry, column)));
}

// The field's name into a 30-byte part of the names area.
static void cnv_NameField(int offset)
{
    char name[NAME30];
    memset(name, ' ', sizeof name);
    const u8* c = fld_CurCharacter();
    i16 n = fld_CurCharacterLength();
    if (c != nullptr && n > 0) memcpy(name, c, (size_t)(n < (i16)NAME30 ? n : (i16)NAME30));
    cnv_SetNames(offset, name, NAME30);
}

// The field id that the key area reports for the current field: occurrences
// above 1 report their master.
static i16 cnv_ReportedId()
{
    i16 id = fld_CurId();
    if (fld_CurIsOccurrence() && fld_Num(FN_MASTER_ID) > 0) id = fld_Num(FN_MASTER_ID);
    return id;
}

// Records the field the step ran on as the event field (+10 to +16, +26/+28,
// +34, names +38).
static void cnv_RecordEventField(u8 command)
{
    if (command == CNV_CMD_RIGHT_CLICK && evt_RightClickField() > 0) fld_SelectById(evt_RightClickField());
    if (!fld_HasCurrent()) return;
    cnv_SetKeyWord(KA_EVENT_FIELD, cnv_ReportedId());
    cnv_SetKeyWord(KA_EVENT_LIST, fld_Num(FN_FIELD_NUMBER));
    cnv_SetKeyWord(KA_EVENT_TAB, fld_Num(FN_TAB_NUMBER));
    if (fld_Num(FN_REPEAT_ID) == 0) {
        cnv_SetKeyWord(KA_EVENT_OCC, 0);
        if (!(s_selectionMode == 2 && fld_CurKind() == FK_EDIT)) cnv_SetKeyWord(KA_EVENT_GROUP_ROW, 0);
    } else {
        i16 occ = fld_Num(FN_OCCURRENCE);
        cnv_SetKeyWord(KA_EVENT_OCC, (i16)((occ > 1 ? occ : 1) + cnv_KeyWord(KA_EVENT_GROUP_ROW)));
    }
    if (s_modeWord == 2) {
        cnv_SetKeyWord(KA_EVENT_ROW, 0);
        cnv_SetKeyWord(KA_EVENT_COL, (i16)(s_cursorCol - fld_Num(FN_COLUMN)));
    } else {
        cnv_SetKeyWord(KA_EVENT_ROW, fld_Num(FN_ROW));
        cnv_SetKeyWord(KA_EVENT_COL, fld_Num(FN_COLUMN));
    }
    cnv_NameField(NM_EVENT_FIELD);
    if (command == CNV_CMD_RIGHT_CLICK) {
        i16 id = cnv_KeyWord(KA_CURSOR_FIELD);
        if (id > 0) fld_SelectById(id);
    }
}

// The field a backward move into `next` lands on: entering another group
// whose arrow mode is 'n' lands on that group's first enterable member in
// tab order. The current field is left as it was.
static i16 cnv_GroupEntry(i16 current, i16 next)
{
    CurrentField keep = fld_Current();
    i16 old_group = current > 0 && fld_SelectById(current) == 0 ? fld_Num(FN_GROUP_ID) : (i16)0;
    i16 group = fld_SelectById(next) == 0 ? fld_Num(FN_GROUP_ID) : (i16)0;
    i16 land = next;
    if (group != 0 && group != old_group && grp_Find(group) == 0 && (char)grp_Chr(GC_ARROW_MODE) == 'n') {
        for (i16 k = 0; k < fld_TabOrderCount(); ++k) {
            i16 id = fld_TabOrderAt(k);
            if (cnv_Enterable(id) && fld_Num(FN_GROUP_ID) == group) {
                land = id;
                break;
            }
        }
    }
    fld_Restore(keep);
    return land;
}

// Moves key area +2 by the step's command. Answers the action, with flags
// the move adds.
static i16 cnv_Navigate(i16 action)
{
    u8 command = (u8)(action & 0xFF);
    i16 current = cnv_KeyWord(KA_CURSOR_FIELD);
    char wrap = (char)cnv_Attribute(offsetof(PanelHeaderAttributes, cursor_wrap));
    i16 key = cnv_KeyWord(KA_KEY);
    i16 noj = 0;
    cnv_Setting("?NOJ", &noj);
    switch (command) {
    case CNV_CMD_CLICK: {
        // The wait leaves the clicked field set; once the move is made it is
        // cleared, or every later wait would answer the same click again.
        i16 clicked = evt_ClickedField();
        if (clicked < 0) clicked = (i16)-clicked;
        if (!(action & (CNV_END | CNV_EXIT))) evt_SetClickedField(0);
        if (clicked > 0) cnv_SetKeyWord(KA_CURSOR_FIELD, clicked);
        if (noj != 0 && key == -10) {
            if (noj & 2) action = (i16)(action | CNV_EXIT);
            if (noj & 1) {
                bool stays = true;
                if (current > 0 && fld_SelectById(current) == 0 && fld_Chr(FC_INPUT_STATE) == 'p' &&
                    fld_Chr(FC_PROGRAM_CONTROL) == 's')
                    stays = false;
                if (stays) {
                    cnv_SetKeyWord(KA_CURSOR_FIELD, cnv_KeyWord(KA_EVENT_FIELD));
                    action = (i16)(action & ~CNV_EXIT);
                }
            }
        }
        break;
    }
    case CNV_CMD_NEXT:
    case CNV_CMD_NEXT_FIELD:
    case CNV_CMD_PREVIOUS: {
        i16 next = command == CNV_CMD_PREVIOUS ? fld_PrevInTabOrder(current, -1) : fld_NextInTabOrder(current, -1);
        u8 state = fld_GetTabWrapState();
        if (state == TAB_SUB_PANEL) {
            cnv_SetKeyWord(KA_KEY, -3);
            return (i16)(CNV_END | (i16)CNV_CMD_SWITCH);
        }
        if (state == TAB_WRAPPED && wrap == 'r') action = (i16)(action | CNV_EXIT);
        if (command == CNV_CMD_PREVIOUS && next != current && next > 0) next = cnv_GroupEntry(current, next);
        if (next > 0) cnv_SetKeyWord(KA_CURSOR_FIELD, next);
        break;
    }
    case CNV_CMD_FIRST:
        if (fld_TabOrderCount() > 0) cnv_SetKeyWord(KA_CURSOR_FIELD, fld_TabOrderAt(0));
        break;
    case CNV_CMD_LAST:
        if (fld_TabOrderCount() > 0) cnv_SetKeyWord(KA_CURSOR_FIELD, fld_TabOrderAt((i16)(fld_TabOrderCount() - 1)));
        break;
    case CNV_CMD_UP:
    case CNV_CMD_DOWN:
        if ((char)cnv_Attribute(offsetof(PanelHeaderAttributes, cursor_movement)) == 'v') {
            i16 id = command == CNV_CMD_UP ? cnv_FieldAbove(s_cursorRow, s_cursorCol)
                                           : cnv_FieldBelow(s_cursorRow, s_cursorCol);
            if (id > 0) cnv_SetKeyWord(KA_CURSOR_FIELD, id);
        }
        break;
    default: break;
    }
    return action;
}

// One step in field mode. Answers the action.
static i16 cnv_FieldStep()
{
    if (s_firstStep) hlp_ShowHelpLine(1, cnv_ReportedId());
    s_insertState = 2;
    cnv_SnapshotFieldData();
    i16 action;
    if (fld_Num(FN_REPEAT_ID) != 0) {
        action = cnv_ConverseRepeatField();
    } else if (fld_Num(FN_GROUP_ID) != 0) {
        action = cnv_ConverseGroupField();
    } else {
        if (s_selectionMode == 2 && fld_CurKind() == FK_EDIT)
            ctl_SetEditSelection(cnv_KeyWord(KA_GROUP_FIRST_ROW), cnv_KeyWord(KA_GROUP_FIRST_COL));
        action = fld_Converse();
    }
    // Input dropped: the program value the field had when it was entered.
    if (action & CNV_DROP) cnv_RestoreFieldData();
    u8 command = (u8)(action & 0xFF);

    i16 ncs = 0;
    cnv_Setting("?NCS", &ncs);
    if (action & CNV_SCROLL) {
        CurrentField keep = fld_Current();
        wl_Scroll(command, 0);
        evt_SetClickedField(0);
        if (ncs == 0) {
            if (cnv_FirstVisibleField() != 0)
                action = (i16)((action & ~0xFF) | CNV_CMD_CLICK);
            else
                s_keepScroll = 1;
        } else {
            const u8 s = 's';
            cnv_SetNames(NM_ENTRY, &s, 1);
        }
        fld_Restore(keep);
        command = (u8)(action & 0xFF);
    } else if (ncs != 0 && cnv_NamesByte(NM_ENTRY) == 's') {
        const u8 zero = 0;
        cnv_SetNames(NM_ENTRY, &zero, 1);
    }

    char kind = fld_HasCurrent() ? fld_CurKind() : (char)0;
    // A push button or image field that did not end as a field exit leaves
    // the event field as it was, except for a window switch and a right
    // click on a field, which report where they happened.
    bool silent = (kind == FK_BUTTON || kind == FK_IMAGE) && !(action & CNV_EXIT) && command != CNV_CMD_SWITCH &&
                  !(command == CNV_CMD_RIGHT_CLICK && evt_RightClickField() > 0);
    if (!silent) cnv_RecordEventField(command);
    return cnv_Navigate(action);
}

// One step in cursor mode. Answers the action.
static i16 cnv_CursorStep()
{
    HWND window = win_CurrentHwnd();
    if (window != nullptr) SetFocus(window);
    i16 key = scr_WaitEvent();
    cnv_SetKeyWord(KA_KEY, key);
    fld_ClearCurrent();
    i16 action = cnv_TranslateKey(&key);
    cnv_SetKeyWord(KA_KEY, key);
    u8 command = (u8)(action & 0xFF);
    i16 w = 0, h = 0;
    cnv_PanelCells(&w, &h);
    if (command == CNV_CMD_CLICK) {
        i16 clicked = evt_ClickedField();
        if (clicked < 0) clicked = (i16)-clicked;
        evt_SetClickedField(0);
        if (clicked > 0 && fld_SelectById(clicked) == 0) {
            s_cursorRow = fld_Num(FN_ROW);
            s_cursorCol = fld_Num(FN_COLUMN);
            fld_ClearCurrent();
        }
    }
    if (action & CNV_SCROLL) {
        wl_Scroll(command, 0);
        s_cursorRow = cnv_WindowState(WS_SCROLL_ROWS);
        s_cursorCol = cnv_WindowState(WS_SCROLL_COLS);
    } else if (action & CNV_EDIT) {
        switch (command) {
        case CNV_CMD_LEFT: if (s_cursorCol > 0) --s_cursorCol; break;
        case CNV_CMD_RIGHT: if (s_cursorCol < w - 1) ++s_cursorCol; break;
        case CNV_CMD_UP: if (s_cursorRow > 0) --s_cursorRow; break;
        case CNV_CMD_DOWN: if (s_cursorRow < h - 1) ++s_cursorRow; break;
        case CNV_CMD_OUTSIDE: cnv_MouseCell(&s_cursorRow, &s_cursorCol); break;
        default: break;
        }
    }
    cnv_ClampCursor();
    return action;
}

// The end of the conversation: fills the key area and the names area.
// Answers true when the loop goes on.
static bool cnv_FinishConversation(i16 action, bool field_mode)
{
    u8 command = (u8)(action & 0xFF);
    i16 key = cnv_KeyWord(KA_KEY);
    cnv_SetKeyWord(KA_DETAIL, 0);
    if (!(action & CNV_EXIT)) {
        switch (command) {
        // The menu command id goes with the event as its field (the window
        // procedure's and the accelerators' alike).
        case CNV_CMD_MENU: cnv_SetKeyWord(KA_DETAIL, evt_EventField()); break;
        case CNV_CMD_SWITCH: {
            wl_RestoreAfterConverse();
            const u8* o = wl_CurOptions();
            if (o != nullptr) cnv_SetNames(NM_PANEL, o + WO_PANEL_NAME, 8);
            i16 clicked = evt_ClickedField();
            if (clicked < 0) clicked = (i16)-clicked;
            if (clicked > 0) {
                cnv_SetKeyWord(KA_CURSOR_FIELD, clicked);
            } else {
                cnv_SetKeyWord(KA_CURSOR_FIELD, 0);
                cnv_SetKeyWord(KA_CURSOR_LIST, 0);
                cnv_SetKeyWord(KA_CURSOR_TAB, 0);
                char blank[NAME30];
                memset(blank, ' ', sizeof blank);
                cnv_SetNames(NM_CURSOR_FIELD, blank, NAME30);
            }
            // A menu command of a parent frame: the wait answered the switch
            // and left the command's event in its slot.
            if (evt_KeyEvent() == -6) cnv_SetKeyWord(KA_DETAIL, evt_EventField());
            break;
        }
        case CNV_CMD_EVENT7: {
            i16 clicked = evt_ClickedField();
            if (clicked > 0) cnv_SetKeyWord(KA_CURSOR_FIELD, clicked);
            // Rows of a repeat group wanted: the group's id goes with -7.
            if (i16 group = rpt_TakeRowsWanted()) cnv_SetKeyWord(KA_DETAIL, group);
            break;
        }
        case CNV_CMD_REPLACED: cnv_SetKeyWord(KA_DETAIL, evt_EventValue()); break;
        case CNV_CMD_NOTIFY: {
            cnv_SetKeyWord(KA_DETAIL, evt_EventValue());
            i16 field = cnv_KeyWord(KA_EVENT_FIELD);
            char info[NAME30];
            memset(info, ' ', sizeof info);
            i16 detail = wu_QueryControlPlugin(&field, 0, info);
            cnv_SetKeyWord(KA_DETAIL, detail);
            cnv_SetNames(NM_CONTROL_INFO, info, NAME30);
            break;
        }
        case CNV_CMD_REJECTED: cnv_SetKeyWord(KA_KEY, -19); break;
        default: break;
        }
        if (command == CNV_CMD_RIGHT_CLICK || (key == -10 && (s_modeWord & 8)) || key == -30 || key == -32) {
            i16 r = 0, c = 0;
            cnv_MouseCell(&r, &c);
            cnv_SetKeyWord(KA_EVENT_ROW, r);
            cnv_SetKeyWord(KA_EVENT_COL, c);
            if (key == -30 || key == -32) cnv_SetKeyWord(KA_DETAIL, evt_EventValue());
        }
    } else if (key != -31) {
        cnv_SetKeyWord(KA_DETAIL, key);
        cnv_SetKeyWord(KA_KEY, -4);
    }

    bool go_on = false;
    i16 id = cnv_KeyWord(KA_CURSOR_FIELD);
    if (field_mode && id != 0 && fld_SelectById(id) == 0) {
        s_cursorRow = fld_Num(FN_ROW);
        // Mode word 2 keeps the column inside the field, reported relative.
        if (s_modeWord != 2) s_cursorCol = fld_Num(FN_COLUMN);
        cnv_SetKeyWord(KA_CURSOR_LIST, fld_Num(FN_FIELD_NUMBER));
        cnv_SetKeyWord(KA_CURSOR_TAB, fld_Num(FN_TAB_NUMBER));
        cnv_NameField(NM_CURSOR_FIELD);
        if (fld_Num(FN_REPEAT_ID) == 0) {
            cnv_SetKeyWord(KA_CURSOR_OCC, 0);
        } else {
            i16 occ = fld_Num(FN_OCCURRENCE);
            if (occ < 1) occ = 1;
            cnv_SetKeyWord(KA_CURSOR_OCC, occ);
            if (occ > 1) cnv_SetKeyWord(KA_CURSOR_FIELD, cnv_ReportedId());
        }
        i16 help_key = fld_Num(FN_HELP_KEY);
        i16 detail = cnv_KeyWord(KA_DETAIL);
        if ((char)fld_Chr(FC_USAGE_OPTION) == 'i' && cnv_KeyWord(KA_KEY) == -4 &&
            (detail == 13 || (help_key != 0 && detail == help_key)))
            go_on = true;
    }
    evt_SetClickedField(0);
    cnv_ClampCursor();
    cnv_SetKeyWord(KA_CURSOR_ROW, s_cursorRow);
    cnv_SetKeyWord(KA_CURSOR_COL, s_modeWord == 2 && fld_HasCurrent() ? (i16)(s_cursorCol - fld_Num(FN_COLUMN)) : s_cursorCol);
    return go_on;
}

i16 cnv_RunConverse()
{
    s_cursorRow = 0;
    s_cursorCol = 0;
    s_modeWord = cnv_KeyWord(KA_MODE);
    if ((s_modeWord & 1) || cnv_HoldsCapture()) {
        i16 r = cnv_KeyWord(KA_CURSOR_ROW), c = cnv_KeyWord(KA_CURSOR_COL);
        if (r >= 0 || cnv_HoldsCapture()) s_cursorRow = r;
        if (c >= 0 || cnv_HoldsCapture()) s_cursorCol = c;
    }
    cnv_ClampCursor();
    s_selectionMode = cnv_KeyWord(KA_REQUEST);
    s_firstStep = 1;
    s_idleSteps = 0;
    i16 result = 0;
    u8 wait = cnv_NamesByte(NM_WAIT);
    s_noWait = wait == 'n' || (wait == 0 && cnv_HasNoExitKeys()) ? 1 : 0;
    bool running = evt_ConversationRunning();
    evt_SetConversationRunning(true);
    for (;;) {
        cnv_SelectStartField(s_modeWord, s_firstStep);
        if (s_noWait) break;
        bool field_mode = !cnv_InCursorMode();
        i16 idle = s_idleSteps;
        result = field_mode ? cnv_FieldStep() : cnv_CursorStep();
        if (s_idleSteps == idle) {
            s_idleSteps = 0;
        } else if (s_idleSteps > fld_TabOrderCount()) {
            // Every field passed on without waiting: nothing can end the
            // conversation, so it returns as a conversation without a wait.
            result = 0;
            break;
        }
        if (result & (CNV_END | CNV_EXIT)) {
            if (!cnv_FinishConversation(result, field_mode && !cnv_InCursorMode())) break;
        }
        s_modeWord = 0;
        s_firstStep = 0;
        s_selectionMode = 0;
    }
    evt_SetConversationRunning(running);
    s_keepScroll = 0;
    s_firstStep = 0;
    drw_ForgetCaretPos();
    return result;
}
