// Converse navigation inside repeat groups.
#include "runtime/fields/rgnav.h"

#include <cstddef>
#include <cstring>

#include "runtime/base/hooks.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldgroup.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/keytrans.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/scroll.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"

// Moves the cursor between the fields and occurrences of a repeat group and scrolls the group when
// the cursor runs past its visible edge. rpt_Converse loops over single converse steps: it runs
// the current field, turns the resulting command into a target field, and ends when the target
// lies outside the group or the action asks for an end. Up and down go through rpt_MoveOccurrence,
// and tab steps that run out of visible occurrences go through rpt_TabAcrossOccurrences. The steps
// share their state through the key words at the offsets below, and the selected field and group
// act as hidden arguments, so selection order matters throughout.
enum {
    RK_KEY = 0,
    RK_FIELD = 2,
    RK_OCCURRENCE = 8,
    RK_EVENT_OCC = 16,
    RK_DETAIL = 18,
    RK_FIRST = 32,
    RK_GROUP_ROW = 34,
    RK_HORIZONTAL = 36,
    RK_GROUP_COL = 38,
};

static i16 s_rowsWanted = 0;  // the group that asked its caller for rows

// Reading clears the request, so a second call returns 0 until rpt_Converse records another group.
i16 rpt_TakeRowsWanted()
{
    i16 id = s_rowsWanted;
    s_rowsWanted = 0;
    return id;
}

// Reads at most five characters of the setting as digits; a setting that is absent counts as 0, so
// bit tests on it fail.
static i16 rn_Setting(const char* key)
{
    const char* v = cfg_GetSetting(key);
    return v != nullptr ? ut_DigitsToU16(v, (i16)strnlen(v, 5)) : (i16)0;
}

// Occurrence numbers below 1 count as 1, so comparisons in this code can rely on a value of at
// least 1.
static i16 rn_Occurrence() { return fld_Num(FN_OCCURRENCE) < 1 ? (i16)1 : fld_Num(FN_OCCURRENCE); }
// The id shared by the copies of a field: the master's id for an occurrence field, otherwise the
// field's own id.
static i16 rn_Member() { return fld_CurIsOccurrence() ? fld_Num(FN_MASTER_ID) : fld_CurId(); }
// A step of -2 does not count as sideways scrolling; rpt_Converse uses that value to choose mode 2
// for up and down.
static bool rn_ScrollsAcross() { i16 s = rpt_Num(RN_HORIZONTAL_STEP); return s != 0 && s != -2; }

// True when field `id` is a field of group `group` (selects it).
static bool rn_InGroup(i16 id, i16 group)
{
    // The selection stays on the field even when the group does not match, so callers save and
    // restore it or select again afterwards. An id of 0 or less leaves the selection alone.
    return id > 0 && fld_SelectById(id) == 0 && fld_Num(FN_REPEAT_ID) == group;
}

// Tests the currently selected field, so callers select the candidate first, usually through
// rn_InGroup.
static bool rn_Enterable()
{
    char s = cfg_GetFieldSkipState();
    return s != 'y' && s != 'g';
}

// Walks back from a zero-based tab index while the entries share the group and occurrence of the
// current field, so the field at that index should be the selected one. With entries of
// occurrences 1,1,1,2,2,2 and index 5, the result is 3. Without a current field the occurrence is
// 0, which rn_Occurrence cannot return, so the index comes back unchanged.
i16 rpt_RunStartBackward(i16 index)
{
    CurrentField keep = fld_Current();
    i16 group = fld_HasCurrent() ? fld_Num(FN_REPEAT_ID) : (i16)0;
    i16 occ = fld_HasCurrent() ? rn_Occurrence() : (i16)0;
    i16 k = index;
    while (k > 0 && rn_InGroup(fld_TabOrderAt((i16)(k - 1)), group) && rn_Occurrence() == occ) --k;
    fld_Restore(keep);
    return k;
}

// The mirror of rpt_RunStartBackward: the walk stops at the last entry of the tab order or at the
// first one of another group or occurrence.
i16 rpt_RunEndForward(i16 index)
{
    CurrentField keep = fld_Current();
    i16 group = fld_HasCurrent() ? fld_Num(FN_REPEAT_ID) : (i16)0;
    i16 occ = fld_HasCurrent() ? rn_Occurrence() : (i16)0;
    i16 k = index, n = fld_TabOrderCount();
    while (k + 1 < n && rn_InGroup(fld_TabOrderAt((i16)(k + 1)), group) && rn_Occurrence() == occ) ++k;
    fld_Restore(keep);
    return k;
}

// Ignores occurrences and walks to the end of the group's unbroken run in the tab order. With ids
// 10,21,22,23,30, where 21 to 23 are in the group, starting on 22 gives 23. The caller's selection
// is restored.
i16 rpt_LastMemberInTabRun()
{
    if (!fld_HasCurrent()) return 0;
    CurrentField keep = fld_Current();
    i16 group = fld_Num(FN_REPEAT_ID), id = fld_CurId();
    // Tab positions count from 1 and indexes from 0. A field without a position gives a negative
    // index, and its own id is then returned.
    i16 k = (i16)(fld_GetTabPosition(id) - 1), n = fld_TabOrderCount();
    while (k >= 0 && k + 1 < n && rn_InGroup(fld_TabOrderAt((i16)(k + 1)), group)) ++k;
    i16 last = k >= 0 ? fld_TabOrderAt(k) : id;
    fld_Restore(keep);
    return last;
}

// The backward counterpart: from 22 in the order 10,21,22,23,30, with 21 to 23 in the group, the
// result is 21.
i16 rpt_FirstMemberInTabRun()
{
    if (!fld_HasCurrent()) return 0;
    CurrentField keep = fld_Current();
    i16 group = fld_Num(FN_REPEAT_ID), id = fld_CurId();
    i16 k = (i16)(fld_GetTabPosition(id) - 1);
    while (k > 0 && rn_InGroup(fld_TabOrderAt((i16)(k - 1)), group)) --k;
    i16 first = k >= 0 ? fld_TabOrderAt(k) : id;
    fld_Restore(keep);
    return first;
}

// Searches the tab order from the current field for an enterable field in a further occurrence,
// and scrolls once if the group's run ends first. Direction is 1 or -1. Mode 0 lands on the first
// enterable field when going up, mode 2 prefers the same member, and mode 1 takes the first field
// found. The returned field is also left selected.
i16 rpt_MoveOccurrence(i16 direction, i16 mode)
{
    if (!fld_HasCurrent() || rpt_FindOfField() != 0) return fld_CurId();
    const i16 group = rpt_Num(RN_ID);
    const i16 start_id = fld_CurId(), start_occ = rn_Occurrence(), member = rn_Member();
    const i16 old_first = rpt_Num(RN_FIRST_VISIBLE);
    i16 columns = rpt_Num(RN_COLUMNS) < 1 ? (i16)1 : rpt_Num(RN_COLUMNS);
    // In a grid, one step down skips a whole row of occurrences. With 3 columns and several rows,
    // moving down from occurrence 2 accepts occurrence 5 or higher.
    i16 stride = rpt_Num(RN_OCCURRENCE_ROWS) > 1 && columns > 1 ? columns : (i16)1;
    i16 n = fld_TabOrderCount();
    i16 k = (i16)(fld_GetTabPosition(start_id) - 1);
    i16 from_occ = start_occ;
    bool any = false;  // after a scroll every occurrence counts
    // The guard bounds the walk in relation to the length of the tab order.
    for (int guard = 0; k >= 0 && guard < 4 * n + 8; ++guard) {
        k = (i16)(k + direction);
        bool in = k >= 0 && k < n && rn_InGroup(fld_TabOrderAt(k), group);
        if (in) {
            i16 occ = rn_Occurrence();
            bool further = direction > 0 ? occ >= from_occ + stride : occ <= from_occ - stride;
            if ((any || (occ != from_occ && further)) && rn_Enterable()) {
                i16 found = fld_CurId();
                // Walking backward meets the last fields of an occurrence first, so mode 0 goes
                // back to the start of its run and searches forward.
                if (mode == 0 && direction < 0) {
                    // The first enterable field of that occurrence.
                    i16 s = rpt_RunStartBackward(k);
                    for (i16 j = s; j <= k; ++j)
                        if (rn_InGroup(fld_TabOrderAt(j), group) && rn_Enterable()) {
                            found = fld_CurId();
                            break;
                        }
                } else if (mode == 2) {
                    // Mode 2 looks for the starting member in the new occurrence. If it cannot be
                    // selected or entered, the field found by the walk stands.
                    rpt_Find(group);
                    CurrentField keep = fld_Current();
                    if (rpt_SelectOccurrenceField(member, member, occ, true) == 0 && rn_Enterable())
                        found = fld_CurId();
                    else
                        fld_Restore(keep);
                }
                rpt_Find(group);
                if (rpt_Num(RN_FIRST_VISIBLE) != old_first) {
                    // rpt_Converse later copies this key word back into the group's first visible
                    // row, so an old value here would undo the scroll. It is set before the
                    // refresh and again after it, from the group's number at that moment.
                    cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
                    rpt_RefreshAfterScroll(2);
                    rpt_Find(group);
                    cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
                }
                fld_SelectById(found);
                return found;
            }
            continue;
        }
        // Off the group's run: scroll by one occurrence when the group can.
        rpt_Find(group);
        i16 first = rpt_Num(RN_FIRST_VISIBLE);
        // The first visible number starts at 0 and counts occurrences, not rows. With 10 rows, 4
        // of them visible, and 3 columns, the limit is (10 - 4) * 3 = 18.
        i32 max_first = ((i32)rpt_Num(RN_OCCURRENCE_ROWS) - rpt_Num(RN_VISIBLE_ROWS)) * columns;
        bool can = direction < 0 ? first >= 1 : first < max_first;
        // At most one scroll is made in a call; running off the group a second time ends the
        // search.
        if (!can || any) break;
        rpt_SetNum(RN_FIRST_VISIBLE, (i16)(first + direction * stride));
        any = true;
        // The occurrence at the edge now shows the next (previous) row: the
        // cursor stays in it, on the same member going down, on the first
        // enterable field going up in mode 0.
        if (direction > 0) {
            rpt_Find(group);
            CurrentField keep = fld_Current();
            // The occurrence number stays the same while its contents shift. Moving down from
            // occurrence 5 can therefore return the very same field id although the group has
            // scrolled, so callers cannot judge success by the id alone.
            if (rpt_SelectOccurrenceField(member, member, start_occ, true) == 0) {
                i16 f = fld_CurId();
                rpt_Find(group);
                cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
                rpt_RefreshAfterScroll(2);
                rpt_Find(group);
                cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
                fld_SelectById(f);
                return f;
            }
            fld_Restore(keep);
        } else {
            rpt_Find(group);
            CurrentField keep = fld_Current();
            if (rpt_SelectOccurrenceField(member, member, start_occ, true) == 0) {
                i16 f = fld_CurId();
                if (mode == 0) {
                    // first enterable field of that occurrence
                    i16 s = rpt_RunStartBackward((i16)(fld_GetTabPosition(f) - 1));
                    for (i16 j = s; j < n; ++j)
                        if (rn_InGroup(fld_TabOrderAt(j), group) && rn_Enterable()) {
                            f = fld_CurId();
                            break;
                        }
                }
                rpt_Find(group);
                cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
                rpt_RefreshAfterScroll(2);
                rpt_Find(group);
                cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
                fld_SelectById(f);
                return f;
            }
            fld_Restore(keep);
        }
    }
    // Nowhere to go: the group stays where it was.
    rpt_Find(group);
    rpt_SetNum(RN_FIRST_VISIBLE, old_first);
    fld_SelectById(start_id);
    return start_id;
}

// Runs after the plain tab step has put its target into the field key word. If that target left
// the group, wrapped round or did not move, and the group can still scroll, the target is replaced
// by a field reached through rpt_MoveOccurrence. Otherwise the key word stands. The moved flag is
// written only when a new target is set.
void rpt_TabAcrossOccurrences(u8 command, i16 previous_occurrence, i16 previous_field, i16* moved)
{
    i16 key_field = cnv_KeyWord(RK_FIELD);
    i16 group = rpt_Num(RN_ID);
    bool forward = command == CNV_CMD_NEXT || command == CNV_CMD_NEXT_FIELD || command == CNV_CMD_RIGHT;
    bool backward = command == CNV_CMD_PREVIOUS || command == CNV_CMD_LEFT;
    if (!forward && !backward) return;
    bool left = !rn_InGroup(key_field, group);
    i16 occ = left ? (i16)0 : rn_Occurrence();
    rpt_Find(group);
    i32 columns = rpt_Num(RN_COLUMNS) < 1 ? 1 : rpt_Num(RN_COLUMNS);
    i32 max_first = ((i32)rpt_Num(RN_OCCURRENCE_ROWS) - rpt_Num(RN_VISIBLE_ROWS)) * columns;
    i16 first = rpt_Num(RN_FIRST_VISIBLE);
    if (forward) {
        // Going forward, a target in a lower occurrence means the tab order wrapped: from
        // occurrence 5 to occurrence 1, for example. Line by line within the visible occurrences,
        // the plain step is enough.
        bool ran_out = left || occ < previous_occurrence || key_field == previous_field;
        if (!ran_out || first >= max_first) return;
    } else {
        bool ran_out = left || occ > previous_occurrence || key_field == previous_field;
        if (!ran_out || first < 1) return;
    }
    // rpt_MoveOccurrence starts from the selected field, so the field the step began on must be
    // selected again first.
    if (fld_SelectById(previous_field) != 0) return;
    cnv_SetKeyWord(RK_FIRST, first);
    i16 f = rpt_MoveOccurrence(forward ? (i16)1 : (i16)-1, 1);
    rpt_Find(group);
    bool scrolled = rpt_Num(RN_FIRST_VISIBLE) != first;
    // The group's own row follows the move (the step takes +32 afterwards).
    cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
    // The same field counts as no move only if the group did not scroll either; the plain step's
    // target then remains.
    if (f == previous_field && !scrolled) return;
    // Forward: the first enterable field of that occurrence; backward: its
    // last one.
    if (fld_SelectById(f) == 0) {
        i16 at = (i16)(fld_GetTabPosition(f) - 1);
        if (at >= 0) {
            i16 s = forward ? rpt_RunStartBackward(at) : rpt_RunEndForward(at);
            // The search may run on into a neighbouring occurrence when this one has no enterable
            // field, but it stops at the group's edge.
            for (i16 j = s; j >= 0 && j < fld_TabOrderCount(); j = (i16)(forward ? j + 1 : j - 1)) {
                if (!rn_InGroup(fld_TabOrderAt(j), group)) break;
                if (rn_Enterable()) {
                    f = fld_CurId();
                    break;
                }
            }
        }
    }
    rpt_Find(group);
    cnv_SetKeyWord(RK_FIELD, f);
    *moved = 1;
    fld_SelectById(f);
}

// Runs converse steps until the cursor leaves the group or the action ends the converse, then
// shapes the action and field key word so the caller can continue from there. A field outside a
// repeat group goes straight to fld_Converse.
i16 rpt_Converse(i16 first_step)
{
    if (!fld_HasCurrent() || rpt_FindOfField() != 0) return fld_Converse();
    const i16 group = rpt_Num(RN_ID);
    const char navigation = (char)rpt_Chr(RC_NAVIGATION);
    // The column offset inside the field at which the next step places the cursor.
    i16 carry = 0;
    if (rn_ScrollsAcross() && rpt_Num(RN_HORIZONTAL_OFFSET) != 0 && cnv_CursorCol() == fld_Num(FN_COLUMN)) {
        carry = rpt_Num(RN_HORIZONTAL_OFFSET);
    }
    // The start field.
    i16 clicked = evt_ClickedField() < 0 ? (i16)-evt_ClickedField() : evt_ClickedField();
    bool named = first_step && (cnv_KeyWord(RK_OCCURRENCE) > 0 ||
                                (cnv_KeyWord(RK_KEY) == -7 && clicked != 0 && clicked != fld_CurId()));
    if (named || (navigation == 0 && clicked == 0)) {
        if (first_step) carry = (i16)(cnv_CursorCol() - fld_Num(FN_COLUMN));
        i16 current = rpt_Num(RN_CURRENT_OCCURRENCE);
        if (current == 1) current = 0;
        i16 id = fld_CurId(), member = rn_Member();
        CurrentField keep = fld_Current();
        if (rpt_SelectOccurrenceField(member, member, current, false) == 0) {
            cnv_SetKeyWord(RK_FIELD, fld_CurId());
            // The offset was measured in the old field, so it is dropped when the cursor lands on
            // a different one.
            if (fld_CurId() != id && fld_CurId() != member) carry = 0;
        } else {
            fld_Restore(keep);
        }
        rpt_Find(group);
    }
    // The field the latest step ran on. It is selected again at the end and serves as the caller's
    // starting point.
    i16 recorded = fld_CurId();
    cnv_SetKeyWord(RK_GROUP_ROW, rpt_Num(RN_FIRST_VISIBLE));
    cnv_SetKeyWord(RK_GROUP_COL, rpt_Num(RN_HORIZONTAL_OFFSET));
    cnv_SetKeyWord(RK_EVENT_OCC, fld_Num(FN_OCCURRENCE));
    // This word and the horizontal one are working copies of the group's scroll position. They are
    // written back to the group after each step that stays in the loop, so any scroll has to
    // update them.
    cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
    cnv_SetKeyWord(RK_HORIZONTAL, rpt_Num(RN_HORIZONTAL_OFFSET));
    if (rpt_Num(RN_CURRENT_OCCURRENCE) == 0) rpt_SetNum(RN_CURRENT_OCCURRENCE, 1);

    i16 action = 0;
    // Once set, moved stays set for the rest of the loop, so an earlier scroll still affects the
    // action returned at the end.
    bool moved = false, run_end = false;
    for (int guard = 0; guard < 10000; ++guard) {
        cnv_SetCursor(fld_Num(FN_ROW), (i16)(fld_Num(FN_COLUMN) + carry));
        // The offset serves one step only; a command that wants to keep the column must set it
        // again.
        carry = 0;
        // Taken before the step because the step can change the selected field. The group's
        // current occurrence is set from it afterwards.
        i16 n = rn_Occurrence();
        i16 previous_field = fld_CurId();
        // A pending page change replaces the normal step: the group id is kept for
        // rpt_TakeRowsWanted and the event is translated like a key.
        if (evt_KeyEvent() == EVT_PAGE_CHANGED) {
            // The caller is to supply the rows.
            evt_TakeKeyEvent();
            i16 key = EVT_PAGE_CHANGED;
            cnv_SetKeyWord(RK_KEY, key);
            cnv_SetKeyWord(RK_DETAIL, group);
            s_rowsWanted = group;
            action = cnv_TranslateKey(&key);
        } else if (cfg_GetFieldSkipState() == 'y') {
            hook_FocusPanel();
            scr_ScrollIntoView(fld_Num(FN_ROW), fld_Num(FN_COLUMN), 0, nullptr, 0);
            i16 key = scr_WaitEvent();
            cnv_SetKeyWord(RK_KEY, key);
            action = cnv_TranslateKey(&key);
        } else if (fld_Num(FN_GROUP_ID) == 0) {
            action = fld_Converse();
        } else {
            if (rpt_Find(group) == 0) rpt_SetNum(RN_CURRENT_OCCURRENCE, n);
            action = grp_ConverseSelectGroup();
        }
        if (rpt_Find(group) != 0) break;
        rpt_SetNum(RN_CURRENT_OCCURRENCE, n);
        u8 command = (u8)(action & 0xFF);
        // For this command the recorded field and position words keep their values from the step
        // before.
        if (command != CNV_CMD_EVENT7) {
            if (fld_HasCurrent()) recorded = fld_CurId();
            cnv_SetKeyWord(RK_GROUP_ROW, rpt_Num(RN_FIRST_VISIBLE));
            cnv_SetKeyWord(RK_GROUP_COL, rpt_Num(RN_HORIZONTAL_OFFSET));
            cnv_SetKeyWord(RK_EVENT_OCC, n);
        }
        bool leave = false;
        i16 here = previous_field;
        switch (command) {
        case CNV_CMD_CLICK: {
            i16 c = evt_ClickedField() < 0 ? (i16)-evt_ClickedField() : evt_ClickedField();
            if (c != 0) cnv_SetKeyWord(RK_FIELD, c);
            if (rn_ScrollsAcross()) carry = cnv_KeyWord(RK_HORIZONTAL);
            break;
        }
        case CNV_CMD_NEXT:
        case CNV_CMD_NEXT_FIELD:
        case CNV_CMD_RIGHT:
            if (command == CNV_CMD_NEXT_FIELD && navigation == 'w')
                carry = (i16)(cnv_CursorCol() - fld_Num(FN_COLUMN));
            cnv_SetKeyWord(RK_FIELD, fld_NextInTabOrder(here, -1));
            break;
        case CNV_CMD_PREVIOUS:
        case CNV_CMD_LEFT:
            cnv_SetKeyWord(RK_FIELD, fld_PrevInTabOrder(here, -1));
            // Moving left enters the previous field at its last column: a display length of 8
            // gives an offset of 7. The group test also selects that field, so the length read is
            // its own.
            if (command == CNV_CMD_LEFT && rn_InGroup(cnv_KeyWord(RK_FIELD), group))
                carry = (i16)(fld_Num(FN_DISPLAY_LENGTH) - 1);
            break;
        case CNV_CMD_DOWN:
        case CNV_CMD_UP: {
            // With a single row of several occurrences there is nothing above or below, so up and
            // down leave the group when navigation is set.
            if (rpt_Num(RN_COLUMNS) > 1 && rpt_Num(RN_OCCURRENCE_ROWS) < 2 && navigation != 0) {
                leave = true;
                break;
            }
            fld_SelectById(here);
            i16 f = rpt_MoveOccurrence(command == CNV_CMD_DOWN ? (i16)1 : (i16)-1,
                                       rpt_Num(RN_HORIZONTAL_STEP) == -2 ? (i16)2 : (i16)0);
            rpt_Find(group);
            cnv_SetKeyWord(RK_FIELD, f);
            const u8* attributes = pnl_CurAttributes();
            char arrow = attributes != nullptr ? (char)attributes[offsetof(PanelHeaderAttributes, cursor_movement)] : 0;
            // Only when every row is visible does an unchanged field prove that nothing moved,
            // since a scroll can return the same id.
            if (f == here && arrow == 'v' && rpt_Num(RN_VISIBLE_ROWS) >= rpt_Num(RN_OCCURRENCE_ROWS)) {
                leave = true;
                break;
            }
            moved = true;
            cnv_SetKeyWord(RK_FIRST, rpt_Num(RN_FIRST_VISIBLE));
            if (rn_ScrollsAcross() || navigation == 'w') carry = (i16)(cnv_CursorCol() - fld_Num(FN_COLUMN));
            break;
        }
        case SCR_PAGE_UP:
        case SCR_PAGE_DOWN: {
            rpt_ScrollByKey(command, 0, 0);
            rpt_Find(group);
            i16 c = evt_ClickedField() < 0 ? (i16)-evt_ClickedField() : evt_ClickedField();
            const u8* options = wl_CurOptions();
            // The new cursor field is the clicked one if there is one, then the first visible
            // field if the window option asks for it, and finally the group's first enterable
            // field.
            i16 target = c;
            if (target == 0) {
                if (options != nullptr && options[WO_SCROLL] == WL_SCROLL_REPEAT)
                    target = cnv_FirstVisibleField();
                if (target == 0) target = rpt_FirstEnterableField();
            }
            cnv_SetKeyWord(RK_FIELD, target);
            // The scroll has been carried out here, so its flags are removed from the action
            // before the caller can see them.
            action = (i16)(action & ~CNV_SCROLL & ~CNV_LEAVE);
            moved = true;
            break;
        }
        case SCR_PAGE_LEFT:
        case SCR_PAGE_RIGHT:
            // A group that does not scroll sideways treats these commands like any other and
            // leaves only if the action says so.
            if (rn_ScrollsAcross()) {
                rpt_ScrollByKey(command, 0, 0);
                rpt_Find(group);
                action = (i16)(action & ~CNV_SCROLL & ~CNV_LEAVE);
                carry = cnv_KeyWord(RK_HORIZONTAL);
                break;
            }
            [[fallthrough]];
        default:
            if (action & CNV_LEAVE) leave = true;
            break;
        }
        if (rpt_Find(group) != 0) break;
        if (leave) break;

        // The field the cursor goes to.
        i16 target = cnv_KeyWord(RK_FIELD);
        i16 now = 0;
        if (target > 0 && fld_SelectById(target) == 0) now = rn_Occurrence();
        rpt_Find(group);
        i16 moved_flag = moved ? 1 : 0;
        if (navigation == 'a' || navigation == 'w' ||
            (command == CNV_CMD_NEXT_FIELD && (rn_Setting("?IBM") & 4) != 0)) {
            rpt_TabAcrossOccurrences(command, n, here, &moved_flag);
            moved = moved_flag != 0;
            target = cnv_KeyWord(RK_FIELD);
            if (target > 0 && fld_SelectById(target) == 0) now = rn_Occurrence();
        }
        if (rpt_Find(group) != 0) break;
        rpt_SetNum(RN_FIRST_VISIBLE, cnv_KeyWord(RK_FIRST));
        rpt_SetNum(RN_HORIZONTAL_OFFSET, cnv_KeyWord(RK_HORIZONTAL));

        bool inside = target > 0 && rn_InGroup(target, group);
        rpt_Find(group);
        // Here a tab step stays in the loop only within one occurrence. With three occurrences of
        // two fields, tabbing from the second field of occurrence 1 targets occurrence 2, so the
        // field word becomes the last field of occurrence 3 and the caller steps on from the
        // group's end.
        if ((command == CNV_CMD_NEXT || command == CNV_CMD_PREVIOUS) && inside &&
            (navigation == 0 || navigation == 'w') && (now != n || fld_GetTabWrapState() == 2)) {
            // Leave through the group's end in the tab order.
            fld_SelectById(here);
            cnv_SetKeyWord(RK_FIELD, command == CNV_CMD_NEXT ? rpt_LastMemberInTabRun() : rpt_FirstMemberInTabRun());
            run_end = true;
            break;
        }
        if (command == CNV_CMD_CLICK && cnv_KeyWord(RK_KEY) == -10 && (rn_Setting("?NOJ") & 1) && inside) {
            fld_SelectById(here);
            bool stays = !(fld_Chr(FC_INPUT_STATE) == 'p' && fld_Chr(FC_PROGRAM_CONTROL) == 's');
            // The cursor stays on the current field and the exit flag is cleared, so the loop can
            // go on unless the action also carries the end flag.
            if (stays) {
                cnv_SetKeyWord(RK_FIELD, here);
                action = (i16)(action & ~CNV_EXIT);
            }
        }
        if (action & (CNV_END | CNV_EXIT)) break;
        if (!inside) break;
        // The click has been used; left in place, it would become the target of a later page up or
        // down.
        if (command == CNV_CMD_CLICK) evt_SetClickedField(0);
        fld_SelectById(cnv_KeyWord(RK_FIELD));
        rpt_Find(group);
    }

    if (!run_end) {
        u8 command = (u8)(action & 0xFF);
        i16 target = cnv_KeyWord(RK_FIELD);
        // (An end for rows wanted keeps its command: the caller is told -7.)
        if (moved && command != CNV_CMD_EVENT7 && rn_InGroup(target, group)) {
            // The caller is told of a click on the target, which takes it to the field reached
            // inside the group. Only the low command byte is replaced; the flags above it survive.
            action = (i16)((action & ~0xFF) | CNV_CMD_CLICK);
            evt_SetClickedField(target);
            cnv_SetKeyWord(RK_FIELD, recorded);
        } else if (command == CNV_CMD_NEXT || command == CNV_CMD_NEXT_FIELD || command == CNV_CMD_RIGHT ||
                   command == CNV_CMD_PREVIOUS || command == CNV_CMD_LEFT) {
            // The loop moves on from the field the step ran on.
            cnv_SetKeyWord(RK_FIELD, recorded);
        }
    }
    // The caller gets back the field of the last recorded step as the selected one, with its
    // repeat group found again.
    fld_SelectById(recorded);
    rpt_FindOfField();
    return action;
}
