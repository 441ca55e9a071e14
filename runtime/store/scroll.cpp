// Window scrolling and the paged window; repeat-group scrolling, buffer
// slots and scroll state (codes 57 and 106).
#include "runtime/store/scroll.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/textrows.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlscroll.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"

// Works out scroll positions for the current window and for repeat groups, stores them, moves the
// scroll bars and starts the redraw. The window half keeps offsets in the window state and a page
// number in this variable; scrolling past the top or bottom of a paged window turns the page by
// posting EVT_PAGE_CHANGED. The group half takes rows from one of two buffer slots in the converse
// area and posts the same event when the caller has to supply rows that are not buffered. Window,
// field and group are implicit "current" objects, so functions that select something else put the
// old selection back. The block functions at the end set or report these positions for a caller.
static PagedWindowState s_paged = {};

static i32 scr_Max(i32 a, i32 b) { return a > b ? a : b; }
static i32 scr_Clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The page count as a divisor: at least 1.
static i32 scr_PageCount() { return s_paged.page_count > 0 ? s_paged.page_count : 1; }

// The current page within 1 .. page count.
static i32 scr_Page() { return scr_Clamp(s_paged.page, 1, scr_PageCount()); }

// A width that is zero or negative falls back to the default, so wl_StepAcross can divide by the
// result.
static i16 scr_CellWidth(const u8* state)
{
    i16 w = rd_i16(state + WS_CELL_WIDTH);
    return w > 0 ? w : (i16)WL_DEFAULT_CELL_WIDTH;
}

// Same fallback as for the width; wl_StepDown divides by this.
static i16 scr_CellHeight(const u8* state)
{
    i16 h = rd_i16(state + WS_CELL_HEIGHT);
    return h > 0 ? h : (i16)WL_DEFAULT_CELL_HEIGHT;
}

// Turns a fixed pixel distance into whole columns, rounded down. Cells as wide as that distance or
// wider give 1, so an arrow command still moves.
i16 wl_StepAcross()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 1;
    i16 w = scr_CellWidth(state);
    return w < SCR_STEP_PIXELS_ACROSS ? (i16)(SCR_STEP_PIXELS_ACROSS / w) : (i16)1;
}

// The same for rows; without a current window the step is 1.
i16 wl_StepDown()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 1;
    i16 h = scr_CellHeight(state);
    return h < SCR_STEP_PIXELS_DOWN ? (i16)(SCR_STEP_PIXELS_DOWN / h) : (i16)1;
}

// The window's options must ask for paging and its id must be the one wl_SetPage recorded. An id
// of 0 means that no window has been recorded yet.
bool wl_IsPagedWindow()
{
    const u8* options = wl_CurOptions();
    if (options == nullptr || s_paged.window_id == 0) return false;
    return options[WO_SCROLL] == WL_SCROLL_PAGED && wl_CurId() == s_paged.window_id;
}

const PagedWindowState& wl_PagedWindow() { return s_paged; }

// Returns the stored number unchecked, 0 before a page is set. The scroll bar arithmetic uses
// scr_Page instead, which holds it within the page count.
i32 wl_GetPage() { return s_paged.page; }

i32 wl_GetPageCount() { return s_paged.page_count; }

void wl_ResetPagedWindow()
{
    s_paged = PagedWindowState{};
    // Takes a pending page change along with the page data it refers to; another pending key event
    // is left in place.
    if (evt_KeyEvent() == EVT_PAGE_CHANGED) evt_TakeKeyEvent();
}

// Gives 0 to 100 from the stored offsets. The letter 'v' asks for the vertical bar and other
// letters give the horizontal one.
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
        // With 100 virtual and 20 visible rows the range is 80, so an offset of 40 gives 40 * 100
        // / 80 = 50. A range below 1 gives 0 and avoids the division.
        position = range < 1 ? 0 : rd_i16(state + WS_SCROLL_ROWS) * 100 / range;
        position = scr_Clamp(position, 0, 100);
        // (page * 4 - 4) * 25 is (page - 1) * 100, so a page takes up an equal share of the bar.
        // Halfway down page 2 of 4 this is (100 + 50) / 4 = 37. The 64-bit product keeps large
        // page numbers from overflowing.
        if (paged) position = (i32)((((int64_t)scr_Page() * 4 - 4) * 25 + position) / scr_PageCount());
    } else {
        i32 room = (i32)rd_i16(state + WS_VIRTUAL_COLS) - rd_i16(state + WS_VISIBLE_COLS);
        position = room > 0 ? rd_i16(state + WS_SCROLL_COLS) * 100 / room : 0;
    }
    return (i16)scr_Clamp(position, 0, 100);
}

// A negative percentage asks for the position to be worked out from the window state, and values
// above 100 are cut. Returns 1 without a current window.
i16 wl_UpdateScrollBar(i16 percentage, char letter)
{
    if (wl_CurState() == nullptr) return 1;
    if (percentage < 0) percentage = wl_ScrollBarPosition(letter);
    if (percentage > 100) percentage = 100;
    ctl_SetScrollPosition(percentage, letter);
    return 0;
}

// Makes the current window the paged one and stores its page and page count. A value of 0 or less
// leaves the stored one alone, so a caller can change either without knowing the other. It posts
// no event; that is up to wl_Scroll.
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
    // The bar depends on page and count, so it is recalculated after a change of either and left
    // alone otherwise.
    if (changed) wl_UpdateScrollBar(-1, 'v');
    return 0;
}

// Works out the wanted offsets, holds them within the virtual area, stores them, and then either
// reports a page turn or moves the panel and one scroll bar. An unknown command changes nothing.
// Returns 1 without a current window and 0 otherwise.
i16 wl_Scroll(i16 command, i16 percentage)
{
    u8* state = wl_CurState();
    const u8* options = wl_CurOptions();
    if (state == nullptr || options == nullptr) return 1;
    // A window without scrolling that has both a minimum size and anchored fields keeps its
    // offsets; the command counts as done.
    if (options[WO_SCROLL] == WL_SCROLL_NONE && (options[WO_FLAGS32] & WO32_MIN_SIZE) != 0 &&
        (options[WO_FLAGS36] & WO36_ANCHOR_FIELDS) != 0)
        return 0;

    // Widened to 32 bits, since the products with a percentage would not fit in 16.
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
    // When a whole page fits into the window there is nothing to scroll inside it, so a vertical
    // move may turn the page at once.
    const bool whole_height = virtual_rows <= visible_rows;
    i32 h = old_h;
    i32 v = old_v;
    // Remembers that a page event is due; it is posted after the new offsets are stored.
    bool posted = false;

    // The cases just propose offsets, which may be negative or too large; the limits are applied
    // below.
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
            // With 4 pages, 50 percent gives page 2, and 10 percent gives 0, which is raised to 1.
            int64_t wanted = (int64_t)percentage * scr_PageCount() / 100;
            i32 page = wanted < 1 ? 1 : (wanted > scr_PageCount() ? scr_PageCount() : (i32)wanted);
            // A new page starts at its top row. A percentage that falls on the current page leaves
            // page and offset as they are.
            if (page != s_paged.page) {
                v = 0;
                s_paged.page = page;
                posted = true;
            }
        } else {
            // A room of 80 rows at 25 percent gives offset 20. If the virtual area is the smaller
            // one the result is negative and is brought back to 0 below.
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
        // A page turns back only if the offset was already at the top. From offset 3 a page up
        // stops at 0, and the next one turns the page.
        if (paged && (old_v == 0 || whole_height) && s_paged.page > 1) {
            turn = -1;
            // Going back lands at the bottom of the previous page, so the rows continue in reading
            // order.
            v = max_v;
        }
    } else if (v > max_v) {
        v = max_v;
        // Uses the stored page count as it is, so with an unset count of 0 there is no turning
        // forward.
        if (paged && (old_v >= max_v || whole_height) && s_paged.page < s_paged.page_count) {
            turn = 1;
            v = 0;
        }
    }
    h = scr_Clamp(h, 0, max_h);

    // The offsets must be stored before wl_SetPage, which recalculates the bar position from them.
    wr_i16(state + WS_SCROLL_COLS, (i16)h);
    wr_i16(state + WS_SCROLL_ROWS, (i16)v);
    if (turn != 0) {
        // The 0 keeps the page count.
        wl_SetPage(s_paged.page + turn, 0);
        posted = true;
    }
    if (posted) evt_PostKeyEvent(EVT_PAGE_CHANGED);

    // While a page change is pending, posted here or earlier, the panel is not moved and the bars
    // are not updated from here. The old offsets are passed on, as the new ones are already in the
    // state.
    if ((h != old_h || v != old_v) && evt_KeyEvent() != EVT_PAGE_CHANGED) {
        win_ScrollPanel((i16)old_v, (i16)old_h);
        // One bar is updated per call. A percentage command hands its own value to the bar, so
        // rounding the offset to whole rows does not make the bar jump; otherwise -1 has it
        // calculated.
        if (v == old_v && command != SCR_VERTICAL_PERCENT)
            wl_UpdateScrollBar(command == SCR_HORIZONTAL_PERCENT ? percentage : (i16)-1, 'h');
        else
            wl_UpdateScrollBar(command == SCR_VERTICAL_PERCENT ? percentage : (i16)-1, 'v');
    }
    return 0;
}

// ===========================================================================
// Repeat groups: scrolling, buffer slots and scroll state
// ===========================================================================


enum {
    RKA_FIRST = 32,       // key area: wanted first visible occurrence
    RKA_HORIZONTAL = 36,  // wanted horizontal offset
};

// Slots are 0 and 1. For another number, such as the -1 of rpt_CurSlot, the result is null, and
// the accessors below then return a default or do nothing.
static u8* rpt_Area(int slot) { return slot == 0 || slot == 1 ? pnl_CurConverseArea() : nullptr; }

// A value of 0 means that no caller supplies rows for this slot; rpt_RedisplayOccurrences decides
// by it whether to load the rows itself.
i32 rpt_SlotData(int slot)
{
    u8* ca = rpt_Area(slot);
    return ca ? rd_i32(ca + offsetof(PanelConverseArea, slot_data) + 4 * slot) : 0;
}
// Counts are 16-bit, hence 2 bytes per slot. A count of 0 marks the slot as free for
// rpt_SetPosition.
i16 rpt_SlotCount(int slot)
{
    u8* ca = rpt_Area(slot);
    return ca ? rd_i16(ca + offsetof(PanelConverseArea, slot_count) + 2 * slot) : (i16)0;
}
// The answer without a slot is -1, the same value that says nothing is buffered.
i16 rpt_SlotFirst(int slot)
{
    u8* ca = rpt_Area(slot);
    return ca ? rd_i16(ca + offsetof(PanelConverseArea, slot_first) + 2 * slot) : (i16)-1;
}
// Reads the attribute offset that rpt_SetSlotBases stored for the slot.
i32 rpt_SlotOwner(int slot)
{
    u8* ca = rpt_Area(slot);
    return ca ? rd_i32(ca + offsetof(PanelConverseArea, slot_attr_offset) + 4 * slot) : 0;
}
// Sets where the rows come from. Count and first buffered occurrence are separate and keep their
// old values.
void rpt_SetSlot(int slot, i32 data, i32 attributes, i32 table)
{
    u8* ca = rpt_Area(slot);
    if (ca == nullptr) return;
    wr_i32(ca + offsetof(PanelConverseArea, slot_data) + 4 * slot, data);
    wr_i32(ca + offsetof(PanelConverseArea, slot_attributes) + 4 * slot, attributes);
    wr_i32(ca + offsetof(PanelConverseArea, slot_table) + 4 * slot, table);
}
void rpt_SetSlotCount(int slot, i16 count)
{
    if (u8* ca = rpt_Area(slot)) wr_i16(ca + offsetof(PanelConverseArea, slot_count) + 2 * slot, count);
}
void rpt_SetSlotFirst(int slot, i16 first)
{
    if (u8* ca = rpt_Area(slot)) wr_i16(ca + offsetof(PanelConverseArea, slot_first) + 2 * slot, first);
}
// Stores the data and attribute offsets of the group's first member, set when the group is given
// its slot.
void rpt_SetSlotBases(int slot, i32 data_offset, i32 attr_offset)
{
    u8* ca = rpt_Area(slot);
    if (ca == nullptr) return;
    wr_i32(ca + offsetof(PanelConverseArea, slot_data_offset) + 4 * slot, data_offset);
    wr_i32(ca + offsetof(PanelConverseArea, slot_attr_offset) + 4 * slot, attr_offset);
}

// The group stores its buffer number from 1, so 2 means slot 1; numbers other than 1 and 2 mean
// that the group has no buffer.
int rpt_CurSlot()
{
    i16 b = rpt_Num(RN_BUFFER_NUMBER);
    return b == 1 || b == 2 ? b - 1 : -1;
}

// ---------------------------------------------------------------------------
// Slot entries
// ---------------------------------------------------------------------------

// Offset of the entry of `key` from the converse area's start, -1 none.
static i32 rpt_SlotEntryAt(i16 key)
{
    u8* ca = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (ca == nullptr || list == nullptr) return -1;
    i32 length = rd_i16(ca + PCA_OVERRIDE_LENGTH_OFS);
    // The loop needs 4 bytes at the position, enough for the length and key it reads there.
    for (i32 at = 0; at + 4 <= length;) {
        i32 n = rd_i16(list + at);
        // Entries are chained by their length. A length below 4 would stop the walk from advancing
        // and one past the end would leave the list, so both end the search.
        if (n < 4 || at + n > length) break;
        // An entry with the right key but shorter than RSE_SIZE is passed over, so callers can
        // read the fixed fields of what they get. The result is an offset because it stays usable
        // when the area is resized.
        if (rd_i16(list + at + RSE_KEY) == key && n >= RSE_SIZE) return (i32)(list - ca) + at;
        at += n;
    }
    return -1;
}

// The pointer holds until the converse area is resized, which rpt_GetSlotEntry may do; look the
// entry up again after that.
u8* rpt_FindSlotEntry(i16 key)
{
    i32 at = rpt_SlotEntryAt(key);
    return at < 0 ? nullptr : pnl_CurConverseArea() + at;
}

// Returns the entry of the key with at least the given size, growing it or adding it at the end of
// the list. Returns null when the size is out of range, the list would get too long or the area
// cannot be resized.
u8* rpt_GetSlotEntry(i16 key, i32 size)
{
    u8* ca = pnl_CurConverseArea();
    if (ca == nullptr || size < RSE_SIZE || size > 0x7FFE) return nullptr;
    // Rounds up to an even length: 21 becomes 22 and 20 stays 20.
    size = (size + 1) & ~1;
    i32 at = rpt_SlotEntryAt(key);
    i32 have = 0;
    if (at < 0) {
        u8* list = pnl_CurOverrideList();
        if (list == nullptr) return nullptr;
        at = (i32)(list - ca) + rd_i16(ca + PCA_OVERRIDE_LENGTH_OFS);
    } else {
        have = rd_i16(ca + at);
        // An entry that is large enough is returned as it is and not shrunk.
        if (have >= size) return ca + at;
    }
    i32 delta = size - have;
    // The list length is stored as a signed 16-bit number, which sets this limit.
    if (rd_i16(ca + PCA_OVERRIDE_LENGTH_OFS) + delta > 0x7FFE) return nullptr;
    // Room is made at the end of the entry, or of the list for a new one, so what the entry
    // already holds stays in front of it.
    if (fld_ResizeConverseArea(at + have, delta) != 0) return nullptr;
    // The resize may have moved the area, so its address is fetched again; at is an offset and
    // still fits.
    ca = pnl_CurConverseArea();
    wr_i16(ca + PCA_OVERRIDE_LENGTH_OFS, (i16)(rd_i16(ca + PCA_OVERRIDE_LENGTH_OFS) + delta));
    wr_i16(ca + at + RSE_LENGTH, (i16)size);
    wr_i16(ca + at + RSE_KEY, key);
    return ca + at;
}

// Returns the row data inside an entry, or null if the entry is missing or too short for the rows
// now visible. It depends on the current group for the number and length of the rows.
u8* rpt_SlotRows(i16 key)
{
    u8* entry = rpt_FindSlotEntry(key);
    if (entry == nullptr) return nullptr;
    i32 visible = rpt_Num(RN_VISIBLE_ROWS);
    if (visible < 0) visible = 0;
    // The layout is 14 bytes, then 4 bytes per visible row, then the rows. With 10 visible rows of
    // 50 bytes that is 14 + 40 + 500 = 554, and the rows begin at 54.
    i32 need = 14 + 4 * visible + (i32)rpt_Num(RN_OCCURRENCE_LENGTH) * visible;
    if (rd_i16(entry) < need) return nullptr;
    return entry + 14 + 4 * visible;
}

// The slot's position entry when it uses 32-bit positions.
static u8* rpt_WideEntry()
{
    int slot = rpt_CurSlot();
    if (slot < 0) return nullptr;
    // Position entries use negative keys: slot 0 has key -1 and slot 1 has key -2.
    u8* entry = rpt_FindSlotEntry((i16)-(slot + 1));
    return entry != nullptr && rd_i16(entry + RSE_MODE) == RSE_MODE_32BIT ? entry : nullptr;
}

// ---------------------------------------------------------------------------
// Scroll bars
// ---------------------------------------------------------------------------

static i32 rpt_Clamp(i64 v, i64 lo, i64 hi) { return (i32)(v < lo ? lo : (v > hi ? hi : v)); }

// At least 1, because it is a factor in the ranges below and a 0 would wipe them out.
static i32 rpt_Columns() { i16 c = rpt_Num(RN_COLUMNS); return c < 1 ? 1 : c; }
static i32 rpt_Rows() { i16 r = rpt_Num(RN_OCCURRENCE_ROWS); return r < 1 ? 1 : r; }
// May be 0, unlike the columns and rows; a negative number counts as 0.
static i32 rpt_Visible() { i16 v = rpt_Num(RN_VISIBLE_ROWS); return v < 0 ? 0 : v; }

// The largest first visible occurrence.
static i32 rpt_MaxFirst()
{
    // Rows are turned into occurrences: 100 rows, 10 of them visible, in 2 columns give 90 * 2 =
    // 180.
    i32 room = (rpt_Rows() - rpt_Visible()) * rpt_Columns();
    return room > 0 ? room : 0;
}

static bool rpt_WindowScrollsGroup()
{
    const u8* options = wl_CurOptions();
    return options != nullptr && options[WO_SCROLL] == WL_SCROLL_REPEAT;
}

static i16 rpt_HorizontalStep() { return rpt_Num(RN_HORIZONTAL_STEP); }
// Steps of 0 and -2 switch horizontal paging off. Other negative steps leave it on, and
// rpt_ScrollByKey then uses 5.
static bool rpt_ScrollsAcross() { i16 s = rpt_HorizontalStep(); return s != 0 && s != -2; }

// Display length of the current field (or of the group's first member).
static i32 rpt_DisplayLength()
{
    // If the current field already belongs to the group, no other field has to be selected.
    if (fld_HasCurrent() && fld_Num(FN_REPEAT_ID) == rpt_Num(RN_ID)) return fld_Num(FN_DISPLAY_LENGTH);
    CurrentField keep = fld_Current();
    i16 id = rpt_Num(RN_ID);
    i32 n = fld_SelectById(rpt_MemberAt(0)) == 0 ? fld_Num(FN_DISPLAY_LENGTH) : 0;
    // Field first, then group: the group is looked up again so that the caller finds both as they
    // were.
    fld_Restore(keep);
    rpt_Find(id);
    return n;
}

i16 rpt_VScrollPercent()
{
    if (!rpt_HasCurrent()) return 0;
    i64 first = rpt_Num(RN_FIRST_VISIBLE), rows = rpt_Rows();
    // With 32-bit positions the group's own numbers are relative to a row offset, so the offset is
    // added and the true total is used.
    if (u8* e = rpt_WideEntry()) {
        first += rd_i32(e + RSE_ROW_OFFSET);
        rows = rd_i32(e + RSE_TOTAL_ROWS);
    }
    // With one column, 1000 rows and 10 visible the range is 990, so first occurrence 495 gives 50
    // percent.
    i64 range = (rows - rpt_Visible()) * rpt_Columns();
    // When all rows fit there is no range; 1 avoids a division by zero.
    if (range <= 0) range = 1;
    return (i16)rpt_Clamp(first * 100 / range, 0, 100);
}

// The reverse of rpt_VScrollPercent. The result is relative to the row offset, and with 32-bit
// positions the call may also move that offset and drop the buffer.
i16 rpt_OccurrenceFromPercent(i16 percentage)
{
    if (!rpt_HasCurrent()) return 0;
    percentage = (i16)rpt_Clamp(percentage, 0, 100);
    u8* e = rpt_WideEntry();
    i64 rows = e ? rd_i32(e + RSE_TOTAL_ROWS) : rpt_Rows();
    i64 offset = e ? rd_i32(e + RSE_ROW_OFFSET) : 0;
    // The target is worked out over the full number of rows, and then the offset is taken off to
    // make it relative: 1000 rows, 10 visible and 50 percent give 495 with offset 0.
    i64 target = (rows - rpt_Visible()) * rpt_Columns() * percentage / 100 - offset;
    if (e == nullptr || (target >= 0 && target <= rpt_MaxFirst())) return (i16)rpt_Clamp(target, 0, rpt_MaxFirst());
    // Outside the rows the 16-bit positions reach: nothing is buffered and
    // the caller is asked for the rows from the target on.
    rpt_SetSlotFirst(rpt_CurSlot(), -1);
    // The offset takes over the whole target, so the relative position returned is 0.
    wr_i32(e + RSE_ROW_OFFSET, (i32)rpt_Clamp(target + offset, 0, INT32_MAX));
    return 0;
}

// Sets the position of scroll-bar field `id` (the current field is kept).
static void rpt_SetBarField(i16 id, i16 percentage)
{
    i16 group = rpt_Num(RN_ID);
    CurrentField keep = fld_Current();
    // A field that cannot be selected is skipped, and the selection is restored either way.
    if (fld_SelectById(id) == 0) ctl_SetFieldScrollPosition(percentage);
    fld_Restore(keep);
    rpt_Find(group);
}

// The group's own scroll-bar field comes first; the window's bar is used if there is no such field
// and the window scrolls the group. A negative percentage means the current position.
i16 rpt_SetVScroll(i16 percentage)
{
    if (!rpt_HasCurrent()) return 0;
    i16 bar = rpt_Num(RN_VSCROLL_FIELD);
    if (bar <= 0 && !rpt_WindowScrollsGroup()) return 0;
    if (percentage < 0) percentage = rpt_VScrollPercent();
    if (bar > 0)
        rpt_SetBarField(bar, percentage);
    else
        ctl_SetScrollPosition(percentage, 'v');
    return 0;
}

// There is no window bar to fall back on here: without a field, or when the group does not scroll
// across, nothing happens.
i16 rpt_SetHScroll(i16 percentage)
{
    if (!rpt_HasCurrent()) return 0;
    i16 bar = rpt_Num(RN_HSCROLL_FIELD);
    if (bar <= 0 || !rpt_ScrollsAcross()) return 0;
    if (percentage < 0) {
        i32 n = rpt_DisplayLength();
        // The last offset is the display length less 1, so a length of 11 and an offset of 5 give
        // 50. A length of 1 or less would divide by zero and gives 0.
        percentage = n <= 1 ? (i16)0 : (i16)rpt_Clamp((i64)rpt_Num(RN_HORIZONTAL_OFFSET) * 100 / (n - 1), 0, 100);
    }
    rpt_SetBarField(bar, percentage);
    return 0;
}

// ---------------------------------------------------------------------------
// Redisplay
// ---------------------------------------------------------------------------

i16 rpt_VisibleRangeNotBuffered()
{
    int slot = rpt_CurSlot();
    // A group without a buffer has nothing to miss and counts as buffered.
    if (slot < 0) return 0;
    i32 first = rpt_SlotFirst(slot), count = rpt_SlotCount(slot);
    i32 fv = rpt_Num(RN_FIRST_VISIBLE);
    i32 shown = rpt_Visible() < rpt_Rows() ? rpt_Visible() : rpt_Rows();
    // A slot from 20 with 30 occurrences covers 20 to 49. With 10 shown, first visible 40 still
    // fits, since 40 + 10 = 50, but 41 does not.
    if (first == -1 || fv < first || first + count < fv + shown) return -1;
    return 0;
}

static bool rpt_Shown()
{
    const u8* options = wl_CurOptions();
    return options != nullptr && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN;
}

// Shows the fields of the group again at its stored position. Returns EVT_PAGE_CHANGED without
// drawing when the caller first has to supply the rows, and 0 otherwise.
i16 rpt_RedisplayOccurrences()
{
    if (!rpt_HasCurrent()) return 0;
    i16 id = rpt_Num(RN_ID);
    int slot = rpt_CurSlot();
    if (slot >= 0 && rpt_VisibleRangeNotBuffered() == -1) {
        if (rpt_SlotData(slot) != 0) {
            // The caller supplies the rows: the conversation returns.
            evt_PostKeyEvent(EVT_PAGE_CHANGED);
            return EVT_PAGE_CHANGED;
        }
        // With no rows from the caller the runtime loads them itself. That may change the current
        // group, so it is looked up again by id.
        rpt_LoadFile();
        if (rpt_Find(id) != 0) return 0;
    }
    CurrentField keep = fld_Current();
    // Starts at the record of the first member, or at the beginning if that has none, and goes on
    // to the end of the section.
    i32 start = fld_RecordOffsetOf(rpt_MemberAt(0));
    if (start < 0) start = 0;
    i32 length = fld_SectionLength();
    for (i32 at = start; at < length;) {
        i16 n = fld_RecordLengthAt(at);
        // A length of 0 or less would keep the loop on the same record.
        if (n <= 0) break;
        if (fld_SelectRecord(at) == 0 && fld_Num(FN_REPEAT_ID) == id) {
            fld_Show();
            // An image field is painted explicitly in addition to being shown.
            if (fld_CurKind() == FK_IMAGE) fld_PaintValue();
        }
        // The group is made current again after a field is handled, because selecting or showing
        // it may have changed it.
        rpt_Find(id);
        at += n;
    }
    fld_Restore(keep);
    u8* ca = pnl_CurConverseArea();
    if (ca != nullptr && (ca[PCA_FLAGS_OFS] & PCA_FLAG_PREVIOUS_HIGHLIGHT)) fld_TrackPreviousField(-2, 0, 0);
    // Restored a second time, since tracking the previous field may have selected another one.
    fld_Restore(keep);
    rpt_Find(id);
    return 0;
}

// Draws the group at the position wanted in the key area without adopting it: the two positions
// are set for the time of drawing and then put back.
i16 rpt_Redisplay()
{
    if (!rpt_HasCurrent()) return 0;
    i16 id = rpt_Num(RN_ID);
    i16 old_first = rpt_Num(RN_FIRST_VISIBLE), old_h = rpt_Num(RN_HORIZONTAL_OFFSET);
    rpt_SetNum(RN_FIRST_VISIBLE, cnv_KeyWord(RKA_FIRST));
    rpt_SetNum(RN_HORIZONTAL_OFFSET, cnv_KeyWord(RKA_HORIZONTAL));
    CurrentField keep = fld_Current();
    rpt_RedisplayOccurrences();
    // Forces the pending paint now, while the wanted positions are still in the group; a later
    // paint would use the old ones.
    if (HWND w = win_CurrentHwnd()) UpdateWindow(w);
    fld_Restore(keep);
    if (rpt_Find(id) != 0) return 0;
    // Handed back to the key area before the old value returns, because the redisplay may have
    // changed it.
    cnv_SetKeyWord(RKA_FIRST, rpt_Num(RN_FIRST_VISIBLE));
    rpt_SetNum(RN_FIRST_VISIBLE, old_first);
    rpt_SetNum(RN_HORIZONTAL_OFFSET, old_h);
    return 0;
}

// Scroll bars after a move: the horizontal one when only H moved (or the
// group has no vertical bar), else the vertical one, at P / H.
static void rpt_AfterScroll(bool v_changed, bool h_changed, i16 p, i16 h)
{
    // The bar functions read their position from the group when given -1, so the new values are
    // put in briefly and these are restored at the end.
    i16 keep_first = rpt_Num(RN_FIRST_VISIBLE), keep_h = rpt_Num(RN_HORIZONTAL_OFFSET);
    if (!v_changed || (rpt_Num(RN_VSCROLL_FIELD) <= 0 && !rpt_WindowScrollsGroup())) {
        if (h_changed && rpt_Num(RN_HSCROLL_FIELD) > 0) {
            rpt_SetNum(RN_HORIZONTAL_OFFSET, h);
            rpt_SetHScroll(-1);
        }
    } else {
        rpt_SetNum(RN_FIRST_VISIBLE, p);
        rpt_SetVScroll(-1);
    }
    rpt_SetNum(RN_FIRST_VISIBLE, keep_first);
    rpt_SetNum(RN_HORIZONTAL_OFFSET, keep_h);
}

// Set while a group is being scrolled. Callers save and restore it, so a nested call can tell that
// it is not the outermost one.
static bool s_rptScrolling = false;

// Mode 2 draws at the group's own position and updates both bars; other modes draw at the position
// in the key area and leave the bars alone.
i16 rpt_RefreshAfterScroll(i16 mode)
{
    if (!rpt_HasCurrent()) return 0;
    bool was = s_rptScrolling;
    s_rptScrolling = true;
    if (mode == 2) {
        rpt_RedisplayOccurrences();
        rpt_SetVScroll(-1);
        rpt_SetHScroll(-1);
    } else {
        rpt_Redisplay();
    }
    s_rptScrolling = was;
    // Called by the outermost scroll alone, so nested ones do not report the panel several times.
    if (!was) wu_PanelShownHook();
    return 0;
}

// Moves the group by one command, starting from the positions in the key area and writing the new
// ones back there. Returns 1 if there is no current group.
i16 rpt_ScrollByKey(i16 command, i16 percentage, i16 no_commit)
{
    if (!rpt_HasCurrent()) return 1;
    i16 id = rpt_Num(RN_ID);
    i32 old_p = cnv_KeyWord(RKA_FIRST), old_h = cnv_KeyWord(RKA_HORIZONTAL);
    i64 p = old_p, h = old_h;
    i32 page = rpt_Num(RN_PAGE_SIZE);
    // Without a page size of its own a page is what is visible: 3 columns of 10 rows give 30
    // occurrences.
    if (page < 1) page = rpt_Columns() * rpt_Visible();
    i32 hstep = rpt_HorizontalStep() < 1 ? 5 : rpt_HorizontalStep();
    // Forces a redraw for percentage commands even if the number stays the same, since
    // rpt_OccurrenceFromPercent can move the row offset and return the same relative position.
    bool thumb = false;
    switch (command) {
    case SCR_UP: p -= 1; break;
    case SCR_DOWN: p += 1; break;
    case SCR_LEFT: h -= 1; break;
    case SCR_RIGHT: h += 1; break;
    case SCR_PAGE_UP: p -= page; break;
    case SCR_PAGE_DOWN: p += page; break;
    case SCR_PAGE_LEFT: if (rpt_ScrollsAcross()) h -= hstep; break;
    case SCR_PAGE_RIGHT: if (rpt_ScrollsAcross()) h += hstep; break;
    case SCR_VERTICAL_PERCENT:
        // When all rows are visible the vertical bar has nothing to move.
        if (rpt_Visible() < rpt_Rows()) {
            p = rpt_OccurrenceFromPercent(percentage);
            thumb = true;
        }
        break;
    case SCR_HORIZONTAL_PERCENT:
        // A display length of 41 at 50 percent gives offset 20.
        h = (i64)(rpt_DisplayLength() - 1) * rpt_Clamp(percentage, 0, 100) / 100;
        thumb = true;
        break;
    default: break;
    }
    i32 max_h = rpt_DisplayLength() - 1;
    p = rpt_Clamp(p, 0, rpt_MaxFirst());
    // With no display length the limit would be -1, so it is held at 0.
    h = rpt_Clamp(h, 0, max_h > 0 ? max_h : 0);
    bool v_changed = p != old_p || command == SCR_VERTICAL_PERCENT;
    bool h_changed = h != old_h || command == SCR_HORIZONTAL_PERCENT;
    bool was = s_rptScrolling;
    if (p != old_p || h != old_h || thumb) {
        s_rptScrolling = true;
        // Typed input is committed before the rows move, while the group still stands at the old
        // position. A caller can prevent this with no_commit.
        if (p != old_p && rpt_Num(RN_FIRST_VISIBLE) == old_p && no_commit == 0) {
            fld_CommitInput();
            rpt_Find(id);
        }
        // Has to precede rpt_Redisplay, which takes its position from these two words.
        cnv_SetKeyWord(RKA_FIRST, (i16)p);
        cnv_SetKeyWord(RKA_HORIZONTAL, (i16)h);
        rpt_Redisplay();
        rpt_Find(id);
        s_rptScrolling = was;
    }
    CurrentField keep = fld_Current();
    rpt_AfterScroll(v_changed, h_changed, (i16)p, (i16)h);
    fld_Restore(keep);
    rpt_Find(id);
    // Skipped when called from within another scroll, which reports the panel itself.
    if (!was && (p != old_p || h != old_h || thumb)) wu_PanelShownHook();
    return 0;
}

// ---------------------------------------------------------------------------
// Function codes 57 and 106
// ---------------------------------------------------------------------------

struct ScrollBlockView {
    BlockView view;
    // Part 1, read as 16-bit words through rpt_BlockWord.
    u8* numeric;
    i32 numeric_length;
    u8* part7;  // four i32, null when absent or too short
};

// Part 1 with at least one word is required. Part 7 is optional and its absence is no error, so
// callers have to test part7 before relying on it.
static bool rpt_OpenScrollBlock(u8* block, ScrollBlockView* out)
{
    *out = {};
    if (blk_Open(block, &out->view) != 0 || out->view.part_count < 1) return false;
    out->numeric = blk_Part(&out->view, 1, &out->numeric_length);
    if (out->numeric == nullptr || out->numeric_length < 2) return false;
    if (out->view.table_length >= 15 && out->view.part_count >= 7 && blk_PartLength(&out->view, 7) != 0) {
        i32 n = 0;
        u8* p = blk_Part(&out->view, 7, &n);
        if (p != nullptr && n >= 16) out->part7 = p;
    }
    return true;
}

// A word beyond the end of the part reads as 0, so a short block means "not given". Ten bytes hold
// words 0 to 4; word 5 would need twelve.
static i16 rpt_BlockWord(const ScrollBlockView& b, int index)
{
    return 2 * index + 2 <= b.numeric_length ? rd_i16(b.numeric + 2 * index) : (i16)0;
}

// The index runs from 0 to 3, which the 16 bytes checked on opening cover.
static i32 rpt_Part7(const ScrollBlockView& b, int index) { return b.part7 ? rd_i32(b.part7 + 4 * index) : 0; }

// The data and attribute offsets of the group's first member.
static void rpt_FirstMemberOffsets(i32* data, i32* attr)
{
    *data = *attr = 0;
    i16 id = rpt_Num(RN_ID);
    CurrentField keep = fld_Current();
    if (fld_SelectById(rpt_MemberAt(0)) == 0) {
        *data = pnl_GetFieldDataOffset();
        *attr = pnl_GetFieldAttrOffset();
    }
    fld_Restore(keep);
    rpt_Find(id);
}

static bool rpt_SaveMode()
{
    const char* v = cfg_GetSetting("?SAV");
    // Looks at no more than 5 characters; the lowest bit decides, so "3" switches it on and "2"
    // does not.
    i16 n = v != nullptr ? ut_DigitsToU16(v, (i16)strnlen(v, 5)) : (i16)0;
    return (n & 1) != 0;
}

// Applies a block to the paged window (id -1) or to a repeat group. For a group the buffer slot
// comes first, then the row count, the first visible and the current occurrence, as each step
// depends on the ones before. The screen is updated last. Returns 1 if the block, the group or a
// needed part is not usable.
i16 rpt_SetPosition(u8* block)
{
    ScrollBlockView b;
    if (!rpt_OpenScrollBlock(block, &b)) return 1;
    i16 id = rpt_BlockWord(b, 0);
    if (id == -1) {
        i32 page = rpt_BlockWord(b, 1);
        // A page of 0 in the 16-bit word sends the reader to the 32-bit value in part 7.
        if (page == 0) page = rpt_Part7(b, 0);
        i32 count = 0;
        if (rpt_BlockWord(b, 7) == 1) count = rpt_BlockWord(b, 8);
        else if (rpt_BlockWord(b, 7) == -1 && b.part7) count = rpt_Part7(b, 3);
        return wl_SetPage(page, count);
    }
    // An id of 0 stands for group 1.
    if (rpt_Find(id == 0 ? (i16)1 : id) != 0) return 1;
    id = rpt_Num(RN_ID);
    // The absolute value selects where the rows come from, and a negative sign adds 32-bit
    // positions from part 7. Mode 0 leaves the buffer as it is.
    const i16 mode = rpt_BlockWord(b, 4);
    const i16 amode = (i16)std::abs((int)mode);
    if (amode > 4) return 1;
    bool changed = false, rows_changed = false;
    // Changes are collected in this copy and written back near the end, so no pointer into the
    // converse area has to survive the calls in between.
    u8 entry[RSE_SIZE] = {};
    bool has_entry = false;
    int slot = rpt_CurSlot();
    if (mode == 0) {
        if (b.part7 && slot >= 0) {
            if (u8* e = rpt_FindSlotEntry((i16)-(slot + 1))) {
                memcpy(entry, e, RSE_SIZE);
                has_entry = true;
            }
        }
    } else {
        // A group without a buffer takes the first slot whose count is 0 and notes where its first
        // member lies.
        if (slot < 0) {
            if (rpt_SlotCount(0) == 0) slot = 0;
            else if (rpt_SlotCount(1) == 0) slot = 1;
            else return 1;  // both slots taken
            rpt_SetNum(RN_BUFFER_NUMBER, (i16)(slot + 1));
            i32 data = 0, attr = 0;
            rpt_FirstMemberOffsets(&data, &attr);
            rpt_SetSlotBases(slot, data, attr);
        }
        i32 count = rpt_BlockWord(b, 6);
        if (count < 0) count = 0;
        i32 occurrence_length = rpt_Num(RN_OCCURRENCE_LENGTH);
        // Part 3 carries the three slot values directly, 4 bytes each, so 12 bytes are needed.
        if (amode == 1) {
            i32 n = 0;
            u8* p = blk_Part(&b.view, 3, &n);
            if (p == nullptr || n < 12) return 1;
            rpt_SetSlot(slot, rd_i32(p), rd_i32(p + 4), rd_i32(p + 8));
        } else if (amode == 2) {
            u8* ca = pnl_CurConverseArea();
            if (ca == nullptr) return 1;
            i32 lengths[3] = {};
            // Parts 4, 5 and 6 stand for data, attributes and table. The slot gets the address of
            // the part and not a copy; a missing or empty part leaves the slot's old value.
            for (int k = 0; k < 3; ++k) {
                i32 n = 0;
                u8* p = blk_Part(&b.view, 4 + k, &n);
                lengths[k] = p != nullptr ? n : 0;
                int at = k == 0 ? offsetof(PanelConverseArea, slot_data)
                       : k == 1 ? offsetof(PanelConverseArea, slot_attributes)
                                : offsetof(PanelConverseArea, slot_table);
                if (p != nullptr && n > 0) wr_i32(ca + at + 4 * slot, (i32)(uintptr_t)p);
            }
            // The rows given in the block: never more than part 4 holds.
            if (occurrence_length > 0 && lengths[0] > 0 && count > lengths[0] / occurrence_length)
                count = lengths[0] / occurrence_length;
            // The attributes limit the count too, at one byte per member: 60 bytes with 6 members
            // are enough for 10 occurrences.
            i32 members = rpt_MemberCount();
            if (members > 0 && lengths[1] > 0 && count > lengths[1] / members) count = lengths[1] / members;
        } else if (amode == 3) {
            // Markers instead of addresses. They are not 0, so a redisplay outside the buffered
            // rows asks the caller instead of loading.
            rpt_SetSlot(slot, 1, 1, 1);
        } else if (amode == 4) {
            rpt_SetSlot(slot, 2, 2, 2);
        }
        rpt_SetSlotCount(slot, (i16)rpt_Clamp(count, 0, 0x7FFF));
        if (mode < 0 && b.part7) {
            u8* e = rpt_GetSlotEntry((i16)-(slot + 1), RSE_SIZE);
            if (e == nullptr) return 1;
            memcpy(entry, e, RSE_SIZE);
            has_entry = true;
            wr_i16(entry + RSE_MODE, RSE_MODE_32BIT);
            i64 wanted = rpt_Part7(b, 2);
            if (wanted < 0) wanted = 0;
            i32 old_offset = rd_i32(entry + RSE_ROW_OFFSET);
            // Both sides are counted from the first of all rows, so the same place split
            // differently does not count as a change.
            if (wanted != (i64)rpt_SlotFirst(slot) + old_offset) {
                // The position is split: as much as allowed goes into the 16-bit number and the
                // rest into the offset. A wanted row 500 past the limit gives the limit and an
                // offset of 500.
                i32 first = rpt_Clamp(wanted, 0, RPT_MAX_FIRST_BUFFERED);
                i32 offset = (i32)(wanted - first);
                rpt_SetSlotFirst(slot, (i16)first);
                wr_i32(entry + RSE_ROW_OFFSET, offset);
                // If the offset grows by 500, the first visible occurrence drops by 500, so the
                // same rows stay in view as far as the range allows.
                rpt_SetNum(RN_FIRST_VISIBLE,
                           (i16)rpt_Clamp((i64)rpt_Num(RN_FIRST_VISIBLE) - ((i64)offset - old_offset), 0, 0x7FFF));
                changed = true;
            }
        } else if (mode > 0) {
            i16 first = rpt_BlockWord(b, 5);
            // Numbers below -1 count as -1, which means that nothing is buffered.
            if (first < -1) first = -1;
            if (first != rpt_SlotFirst(slot)) changed = true;
            rpt_SetSlotFirst(slot, first);
        }
    }
    // Is 0 without an entry, so the conversions below work for both kinds of position.
    const i64 row_offset = has_entry ? rd_i32(entry + RSE_ROW_OFFSET) : 0;

    // Rows first, so that the positions can be held inside them.
    i16 rows_mode = rpt_BlockWord(b, 7);
    i32 rows = rpt_Num(RN_OCCURRENCE_ROWS);
    if (rows_mode == 1) {
        rows = rpt_BlockWord(b, 8);
    } else if (rows_mode == -1 && b.part7) {
        // The group gets the rows counted from the offset on, within its limit, while the entry
        // keeps the full total.
        rows = rpt_Clamp((i64)rpt_Part7(b, 3) - row_offset, 1, RPT_MAX_ROWS);
        if (has_entry) wr_i32(entry + RSE_TOTAL_ROWS, rpt_Part7(b, 3));
    }
    rows = rpt_Clamp(rows, 1, RPT_MAX_ROWS);
    if (rows != rpt_Num(RN_OCCURRENCE_ROWS)) {
        rpt_SetNum(RN_OCCURRENCE_ROWS, (i16)rows);
        rows_changed = changed = true;
    }

    // Stays at the old value if the block gives none, but is still checked against the new row
    // count.
    i64 first = rpt_Num(RN_FIRST_VISIBLE);
    i16 first_mode = rpt_BlockWord(b, 2);
    if (first_mode == 1) first = rpt_BlockWord(b, 3);
    else if (first_mode == -1 && b.part7) first = (i64)rpt_Part7(b, 1) - row_offset;
    first = rpt_Clamp(first, 0, rpt_MaxFirst());
    if (first != rpt_Num(RN_FIRST_VISIBLE)) changed = true;
    rpt_SetNum(RN_FIRST_VISIBLE, (i16)first);

    i64 current = rpt_Num(RN_CURRENT_OCCURRENCE);
    i16 wanted = rpt_BlockWord(b, 1);
    // The block counts from the first row and the group from the first visible one: wanted 25 with
    // first visible 20 is stored as 5.
    if (wanted != 0) current = (i64)wanted - first;
    else if (b.part7) current = (i64)rpt_Part7(b, 0) - first - row_offset;
    current = rpt_Clamp(current, 0, rpt_VisibleOccurrences());
    rpt_SetNum(RN_CURRENT_OCCURRENCE, (i16)current);

    if (has_entry && slot >= 0) {
        // The first 4 bytes are left alone, and the entry is looked up afresh because the area may
        // have been resized.
        if (u8* e = rpt_FindSlotEntry((i16)-(slot + 1))) memcpy(e + 4, entry + 4, RSE_SIZE - 4);
    }
    if (changed && rpt_Shown()) {
        // With mode 3 or an odd ?SAV the rows are not drawn here; just the two bars are moved.
        if (amode != 3 && !rpt_SaveMode())
            rpt_RefreshAfterScroll(2);
        else {
            rpt_SetVScroll(-1);
            rpt_SetHScroll(-1);
        }
    }
    (void)rows_changed;
    // The redraw may have changed the current group, so the one from the block is made current
    // again.
    rpt_Find(id);
    return 0;
}

// The counterpart of rpt_SetPosition, which fills part 7 in the order that function reads it. A
// group needs part 7 and a position entry, otherwise the result is 1.
i16 rpt_GetPosition(u8* block)
{
    ScrollBlockView b;
    if (!rpt_OpenScrollBlock(block, &b)) return 1;
    i16 id = rpt_BlockWord(b, 0);
    if (id == -1) {
        // The page goes into word 1 if the part has room for it, and in full 32 bits into part 7
        // if that is present.
        if (b.numeric_length >= 4) wr_i16(b.numeric + 2, (i16)wl_GetPage());
        if (b.part7) wr_i32(b.part7, wl_GetPage());
        return 0;
    }
    if (b.part7 == nullptr) return 1;
    if (rpt_Find(id == 0 ? (i16)1 : id) != 0) return 1;
    int slot = rpt_CurSlot();
    u8* e = slot >= 0 ? rpt_FindSlotEntry((i16)-(slot + 1)) : nullptr;
    if (e == nullptr) return 1;
    i64 offset = rd_i32(e + RSE_ROW_OFFSET), first = rpt_Num(RN_FIRST_VISIBLE);
    // Relative numbers are made absolute: offset 40000, first visible 20 and current 5 are
    // reported as 40025 and, in the next value, 40020.
    wr_i32(b.part7, (i32)(rpt_Num(RN_CURRENT_OCCURRENCE) + offset + first));
    wr_i32(b.part7 + 4, (i32)(offset + first));
    i16 buffered = rpt_SlotFirst(slot);
    // A -1 is passed on unchanged, since adding the offset would make "nothing buffered" look like
    // a row.
    wr_i32(b.part7 + 8, buffered < 0 ? -1 : (i32)(buffered + offset));
    wr_i32(b.part7 + 12, rd_i32(e + RSE_TOTAL_ROWS));
    return 0;
}
