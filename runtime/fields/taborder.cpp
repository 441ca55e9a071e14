// The field id list and the tab order.
#include "runtime/fields/taborder.h"

#include <cassert>

#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/panel.h"

// Keeps two id lists inside the current panel object and searches them. Both lists are plain i16
// arrays in panel sections, so an insertion or removal resizes a section and then rewrites the
// field records' numbers through fld_RenumberFields. Placing a field without an explicit tab
// number leans on the id list, so the id has to be listed there before fld_InsertInTabOrder runs.
// Examining an entry means selecting its field, which changes the shared current field; the
// insertions and the tab search therefore save it first and restore it afterwards.
static u8 s_wrapState = TAB_NO_WRAP;

// Index of every id in the two lists while renumbering (1-based, 0 absent).
static i16 s_listPos[FLD_ID_MAX + 1];
static i16 s_tabPos[FLD_ID_MAX + 1];

// ---------------------------------------------------------------------------
// The two lists
// ---------------------------------------------------------------------------

static i16 fld_ListCount(PanelSection s)
{
    // An absent panel or one without data counts as an empty list, which lets callers loop without
    // testing for a panel themselves. The section length is in bytes, two for each id.
    u8* o = pnl_Current();
    if (o == nullptr || rd_i32(o + PNL_DATA_LENGTH_OFS) == 0) return 0;
    return (i16)(pnl_SectionLength(o, s) / 2);
}

static i16 fld_ListAt(PanelSection s, i16 index)
{
    // Out of range answers 0, the same value as a hole, so callers treat both as no field.
    if (index < 0 || index >= fld_ListCount(s)) return 0;
    return rd_i16(pnl_CurSection(s) + 2 * index);
}

static void fld_ListSet(PanelSection s, i16 index, i16 id)
{
    assert(index >= 0 && index < fld_ListCount(s));
    wr_i16(pnl_CurSection(s) + 2 * index, id);
}

static i16 fld_ListIndexOf(PanelSection s, i16 id)
{
    i16 n = fld_ListCount(s);
    const u8* list = n > 0 ? pnl_CurSection(s) : nullptr;
    for (i16 k = 0; k < n; ++k)
        if (rd_i16(list + 2 * k) == id) return k;
    return -1;
}

// Removes every entry of `id` from list s.
static i16 fld_ListRemove(PanelSection s, i16 id)
{
    // An id of 0 would match the holes of the tab order and close them up, shifting every explicit
    // position behind them.
    if (id == 0) return 0;
    // The search restarts after each removal because the resize shifts the entries behind it, and
    // it fetches the section address afresh.
    for (i16 k = fld_ListIndexOf(s, id); k >= 0; k = fld_ListIndexOf(s, id))
        if (fld_ResizeSection(s, 2 * k, -2) != 0) return PNL_NO_MEMORY;
    return 0;
}

i16 fld_IdListCount() { return fld_ListCount(PSEC_ID_LIST); }
i16 fld_IdListAt(i16 index) { return fld_ListAt(PSEC_ID_LIST, index); }
i16 fld_TabOrderCount() { return fld_ListCount(PSEC_TAB_LIST); }
i16 fld_TabOrderAt(i16 index) { return fld_ListAt(PSEC_TAB_LIST, index); }
i16 fld_IdListIndexOf(i16 id) { return id == 0 ? (i16)-1 : fld_ListIndexOf(PSEC_ID_LIST, id); }

// Absence gives -1 + 1 = 0, so a result above 0 is also the index just behind the entry.
i16 fld_GetTabPosition(i16 id) { return id == 0 ? (i16)0 : (i16)(fld_ListIndexOf(PSEC_TAB_LIST, id) + 1); }

u8 fld_GetTabWrapState() { return s_wrapState; }

bool fld_IsListedOut()
{
    char kind = fld_CurKind();
    return (kind == FK_VSCROLL || kind == FK_HSCROLL) && (fld_Chr(FC_PROGRAM_DATA_FLAGS) & FPD_GROUP_SCROLLBAR_2X);
}

void fld_RenumberFields()
{
    u8* o = pnl_Current();
    if (o == nullptr || rd_i32(o + PNL_DATA_LENGTH_OFS) == 0) return;
    memset(s_listPos, 0, sizeof s_listPos);
    memset(s_tabPos, 0, sizeof s_tabPos);
    // Walking backwards lets the lowest index overwrite later ones, so a duplicated id gets the
    // same position that fld_ListIndexOf finds.
    for (i16 k = fld_IdListCount() - 1; k >= 0; --k) {
        i16 id = fld_IdListAt(k);
        if (id >= 1 && id <= FLD_ID_MAX) s_listPos[id] = (i16)(k + 1);
    }
    for (i16 k = fld_TabOrderCount() - 1; k >= 0; --k) {
        i16 id = fld_TabOrderAt(k);
        if (id >= 1 && id <= FLD_ID_MAX) s_tabPos[id] = (i16)(k + 1);
    }
    u8* sec = pnl_CurSection(PSEC_FIELDS);
    i32 len = fld_SectionLength();
    for (i32 at = 0; at < len;) {
        i16 rl = fld_RecordLengthAt(at);
        // A length of zero or less would never advance the walk, or would move it backwards.
        if (rl <= 0) break;
        u8* rec = sec + at;
        i16 table = rd_i16(rec + FR_TABLE);
        i16 numeric = table >= OCC_TABLE_SIZE ? rd_i16(rec + FR_TABLE + 2) : 0;
        // Numbers are written only when the occurrence table has an even, sufficient size and the
        // numeric part fits inside the record; other records are passed over unchanged.
        if (table >= OCC_TABLE_SIZE && !(table & 1) && numeric >= FN_OWN_SIZE &&
            FR_TABLE + table + numeric <= rl) {
            u8* own = rec + FR_TABLE + table;
            i16 id = rd_i16(own + FN_FIELD_ID);
            bool known = id >= 1 && id <= FLD_ID_MAX;
            wr_i16(own + FN_FIELD_NUMBER, known ? s_listPos[id] : (i16)0);
            wr_i16(own + FN_TAB_NUMBER, known ? s_tabPos[id] : (i16)0);
        }
        at += rl;
    }
}

// ---------------------------------------------------------------------------
// The id list
// ---------------------------------------------------------------------------

// Screen position of the current field.
struct CellPos {
    i16 row;
    i16 column;
};

static CellPos fld_CurPos() { return {fld_Num(FN_ROW), fld_Num(FN_COLUMN)}; }

// Row first, then column: row 2 column 10 lies before row 3 column 2. Equal positions are not
// before each other.
static bool fld_Before(CellPos a, CellPos b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }

// The repeat group of the current field's definition and its master (the
// master's own id for a field).
static i16 fld_CurMasterId() { return fld_CurIsOccurrence() ? fld_Num(FN_MASTER_ID) : fld_CurId(); }

i16 fld_InsertInIdList(i16 preceding_id, i16 new_id)
{
    if (!fld_HasCurrent() || new_id == 0) return 0;
    if (fld_IsListedOut()) {
        fld_SetNum(FN_FIELD_NUMBER, 0);
        return 0;
    }
    CurrentField saved = fld_Current();
    CellPos pos = fld_CurPos();
    i16 n = fld_IdListCount();
    i16 f = 0;

    if (!fld_CurIsOccurrence()) {
        // After the record before it, and past every entry that lies before
        // it on screen and every occurrence.
        if (preceding_id != 0) {
            i16 p = fld_IdListIndexOf(preceding_id);
            f = p < 0 ? (i16)0 : (i16)(p + 1);
        }
        while (f < n) {
            if (fld_SelectById(fld_IdListAt(f)) != 0) break;
            // The entry was selected just above, so the position and the occurrence test are its
            // own. A master at exactly the same position stops the walk, and the new field goes in
            // front of it.
            if (!fld_Before(fld_CurPos(), pos) && !fld_CurIsOccurrence()) break;
            ++f;
        }
    } else {
        // Among the entries of its repeat group, behind the group's masters,
        // in screen order among the group's occurrences.
        i16 group = fld_Num(FN_REPEAT_ID);
        i16 master = fld_Num(FN_MASTER_ID);
        // Leaves the tested entry selected; the loops below rely on that when they ask for its
        // position and whether it is an occurrence. Without a repeat group id, sharing the master
        // decides.
        auto same_group = [&](i16 id) -> bool {
            if (fld_SelectById(id) != 0) return false;
            if (group != 0) return fld_Num(FN_REPEAT_ID) == group;
            return fld_CurMasterId() == master;
        };
        i16 m = fld_IdListIndexOf(master);
        // An unlisted master puts the new occurrence at the end, since both loops below then have
        // nothing to visit.
        f = m < 0 ? n : m;
        // Stops at the group's first occurrence, or else at its last listed master. With masters
        // 1, 2 and occurrences 10, 11 on row 2, f becomes 2; a new occurrence on row 3 then passes
        // both and is inserted at index 4.
        for (i16 k = f; k < n; ++k) {
            if (!same_group(fld_IdListAt(k))) continue;
            f = k;
            if (fld_CurIsOccurrence()) break;
        }
        while (f < n && same_group(fld_IdListAt(f)) && (fld_Before(fld_CurPos(), pos) || !fld_CurIsOccurrence()))
            ++f;
    }

    // The searches above moved the current field, so the caller's selection is put back before the
    // list changes.
    fld_Restore(saved);
    if (fld_ResizeSection(PSEC_ID_LIST, 2 * f, 2) != 0) return PNL_NO_MEMORY;
    fld_ListSet(PSEC_ID_LIST, f, new_id);
    fld_RenumberFields();
    return 0;
}

i16 fld_RemoveFromIdList(i16 id)
{
    i16 r = fld_ListRemove(PSEC_ID_LIST, id);
    fld_RenumberFields();
    return r;
}

void fld_SetIdListPosition()
{
    if (!fld_HasCurrent()) return;
    i16 k = fld_IsListedOut() ? (i16)-1 : fld_IdListIndexOf(fld_CurId());
    fld_SetNum(FN_FIELD_NUMBER, (i16)(k + 1));
}

// ---------------------------------------------------------------------------
// The tab order
// ---------------------------------------------------------------------------

// From position e (just after a member of group `group`), the position past
// the run of that group: past the group's members and past entries whose
// record lies before the new field's record (`offset` within the section),
// up to the first other entry or a hole.
static i16 fld_SkipGroupRun(i16 e, i16 group, i32 offset)
{
    i16 n = fld_TabOrderCount();
    while (e < n) {
        i16 id = fld_TabOrderAt(e);
        if (id == 0 || fld_SelectById(id) != 0) break;
        // The run ends only at an entry that is outside the group and whose record lies behind the
        // new field's. The selection made here is left for the caller to undo.
        if (fld_Num(FN_GROUP_ID) != group && fld_RecordOffsetOf(id) > offset) break;
        ++e;
    }
    return e;
}

i16 fld_InsertInTabOrder(i16 id)
{
    if (!fld_HasCurrent() || id == 0) return 0;
    CurrentField saved = fld_Current();
    i16 n = fld_TabOrderCount();
    i16 wanted = fld_Num(FN_TAB_NUMBER);
    i16 e;

    if (wanted > FLD_ID_MAX) {
        e = n;
    } else if (wanted > 0) {
        e = (i16)(wanted - 1);
    } else {
        i16 self = fld_IdListIndexOf(id);
        i16 group = fld_Num(FN_GROUP_ID);
        i32 offset = fld_RecordOffsetOf(id);
        // Without a place in the id list there is no screen order to go by, so the field goes to
        // the end.
        if (self < 0) {
            e = n;
        } else {
            e = 0;
            i16 before = 0;
            // Looks back through screen order for the nearest field with a tab stop. Its 1-based
            // position 3 is index 2, so e = 3 is directly behind it; if none is found, e stays 0
            // and the field comes first.
            for (i16 k = (i16)(self - 1); k >= 0; --k) {
                i16 p = fld_GetTabPosition(fld_IdListAt(k));
                if (p > 0) {
                    e = p;
                    before = fld_IdListAt(k);
                    break;
                }
            }
            // Fields of another group stay together: the new field goes
            // behind their run.
            if (before != 0 && fld_SelectById(before) == 0) {
                i16 other = fld_Num(FN_GROUP_ID);
                if (other != 0 && other != group) e = fld_SkipGroupRun(e, other, offset);
            }
        }
    }
    fld_Restore(saved);

    if (e < n) {
        // A hole is simply overwritten, keeping later positions; an occupied entry is pushed back
        // by one.
        if (fld_TabOrderAt(e) != 0 && fld_ResizeSection(PSEC_TAB_LIST, 2 * e, 2) != 0) return PNL_NO_MEMORY;
    } else if (fld_ResizeSection(PSEC_TAB_LIST, 2 * n, 2 * (e + 1 - n)) != 0) {
        return PNL_NO_MEMORY;
    }
    fld_ListSet(PSEC_TAB_LIST, e, id);
    fld_RenumberFields();
    return 0;
}

i16 fld_RemoveIdFromTabOrder(i16 id)
{
    i16 r = fld_ListRemove(PSEC_TAB_LIST, id);
    fld_RenumberFields();
    return r;
}

i16 fld_RemoveFromTabOrder()
{
    if (!fld_HasCurrent()) return 0;
    i16 r = fld_RemoveIdFromTabOrder(fld_CurId());
    fld_SetNum(FN_TAB_NUMBER, 0);
    return r;
}

// Whether the entry can take input for the search.
static bool fld_TabAccepts(i16 id, i16 mode)
{
    // Selecting the field is also what makes the flag and skip state below refer to it; the caller
    // restores the current field.
    if (id == 0 || fld_SelectById(id) != 0) return false;
    if (fld_Chr(FC_CONTROL_FLAGS) & FCF_NO_TAB_STOP) return false;
    return cfg_GetFieldSkipStateAt(mode) != 'y';
}

// One search through the tab order in direction dir (+1 next, -1 previous).
static i16 fld_StepTabOrder(i16 id, i16 mode, int dir)
{
    // Reset before the empty-list return, so the state never carries over from an earlier search.
    s_wrapState = TAB_NO_WRAP;
    i16 n = fld_TabOrderCount();
    if (n == 0) return 0;
    CurrentField saved = fld_Current();
    u8* attributes = pnl_CurAttributes();
    char wrap = attributes ? attributes[offsetof(PanelHeaderAttributes, cursor_wrap)] : 0;

    i16 start = (i16)(fld_GetTabPosition(id) - 1);
    // An id absent from the tab order starts just outside the list: at -1 going forward, so index
    // 0 is tried first, or at n going back, so the last entry is.
    if (start < 0 && dir < 0) start = n;
    i16 answer = id;
    i32 pos = start;
    // One round visits every entry once, the start last.
    for (i16 step = 0; step < n; ++step) {
        pos += dir;
        if (pos >= n || pos < 0) {
            // Breaking here leaves the answer at the starting id. Without panel attributes the
            // letter is 0, which wraps quietly.
            if (wrap == 'n') break;
            if (wrap == 'r') s_wrapState = TAB_WRAPPED;
            // With three entries and a start at index 2, a forward search tries 0, 1 and then 2
            // itself.
            pos = dir > 0 ? 0 : n - 1;
        }
        i16 candidate = fld_TabOrderAt((i16)pos);
        if (fld_TabAccepts(candidate, mode)) {
            answer = candidate;
            break;
        }
    }
    fld_Restore(saved);
    return answer;
}

i16 fld_NextInTabOrder(i16 id, i16 mode) { return fld_StepTabOrder(id, mode, +1); }
i16 fld_PrevInTabOrder(i16 id, i16 mode) { return fld_StepTabOrder(id, mode, -1); }
