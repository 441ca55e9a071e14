// Program-data and attribute-area layouts: the data offsets and program
// numbers of a panel's fields, the occurrence lengths of its repeat groups
// and the totals in the panel header.
#include "runtime/fields/layout.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "runtime/fields/field.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"

// Repeat-group record: the numeric part after the five-entry table.
enum {
    LR_NUMERIC = 12,
    LR_ID = 0,
    LR_OCC_ROWS = 10,
    LR_VISIBLE_ROWS = 12,
    LR_COLUMNS = 22,
    LR_OCC_LENGTH = 40,
    LR_MEMBER_COUNT = 42,
    LR_NUMERIC_SIZE = 44,
    GEO_PROGRAM_COUNT = 10,
    GEO_PROGRAM_LENGTH = 12,
    GEO_PROGRAM_LENGTH32 = 40,
    GEO_PROGRAM_COUNT32 = 44,
};

// Name sharing's lists (null names: off).
static char* s_names;
static i32 s_namesCap;
static i32* s_dataPos;
static i32* s_attrPos;
static i16* s_occLen;
static i32 s_entries;

void cnv_SetLayoutOutputs(char* names, i32 names_cap, i32* data_positions, i32* attr_positions,
                          i16* occurrence_lengths, i32 entries)
{
    bool on = names != nullptr && names_cap >= 2 && data_positions && attr_positions && occurrence_lengths &&
              entries > 0;
    s_names = on ? names : nullptr;
    s_namesCap = on ? names_cap : 0;
    s_dataPos = on ? data_positions : nullptr;
    s_attrPos = on ? attr_positions : nullptr;
    s_occLen = on ? occurrence_lengths : nullptr;
    s_entries = on ? entries : 0;
    if (on) s_names[0] = s_names[1] = 0;
}

// The current field's name without trailing blanks and NULs.
static i32 lay_FieldName(char* out)
{
    const u8* c = fld_CurCharacter();
    i32 n = fld_CurCharacterLength();
    if (n > (i32)LAYOUT_NAME_CHARS) n = LAYOUT_NAME_CHARS;
    if (c == nullptr || n < 0) n = 0;
    if (n > 0) memcpy(out, c, n);
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == 0)) --n;
    for (i32 k = 0; k < n; ++k)
        if (out[k] == 0) out[k] = ' ';
    out[n] = 0;
    return n;
}

// The index of `name` in the name list; with `add`, a name not found is
// appended (its positions cleared). -1 when absent (or no room to add it).
static i32 lay_NameIndex(const char* name, bool add)
{
    i32 at = 0, index = 0;
    while (at < s_namesCap && s_names[at] != 0) {
        i32 len = (i32)strnlen(s_names + at, s_namesCap - at);
        if (strcmp(s_names + at, name) == 0) return index;
        at += len + 1;
        ++index;
    }
    if (!add) return -1;
    i32 need = (i32)strlen(name) + 2;  // the name, its NUL and the list's end
    if (index >= s_entries || at + need > s_namesCap) return -1;
    memcpy(s_names + at, name, need - 1);
    s_names[at + need - 1] = 0;
    s_dataPos[index] = 0;
    s_attrPos[index] = 0;
    s_occLen[index] = 0;
    return index;
}

// The repeat group with that id: its record in the repeats section, or null.
static u8* lay_FindRepeat(i16 id)
{
    u8* o = pnl_Current();
    if (o == nullptr || id == 0) return nullptr;
    u8* sec = pnl_CurSection(PSEC_REPEATS);
    i32 len = pnl_SectionLength(o, PSEC_REPEATS);
    for (i32 at = 0; at + LR_NUMERIC + LR_NUMERIC_SIZE <= len;) {
        i16 rl = rd_i16(sec + at);
        if (rl < LR_NUMERIC + LR_NUMERIC_SIZE || at + rl > len) return nullptr;
        if (rd_i16(sec + at + 2) >= 10 && rd_i16(sec + at + 4) >= LR_NUMERIC_SIZE &&
            rd_i16(sec + at + LR_NUMERIC + LR_ID) == id)
            return sec + at;
        at += rl;
    }
    return nullptr;
}

// Applies the -1 mark behind the member ids: the occurrence rows become the
// visible rows.
static void lay_ApplyRowMark(u8* r)
{
    i16 rl = rd_i16(r);
    i16 table = rd_i16(r + 2);
    i32 var_at = 2 + table + rd_i16(r + 4) + rd_i16(r + 6);
    i16 var_len = rd_i16(r + 8);
    i16 list_len = table >= 10 ? rd_i16(r + 10) : 0;
    if (list_len < 0 || var_len < list_len + 2 || var_at + list_len + 2 > rl) return;
    if (rd_i16(r + var_at + list_len) == -1)
        wr_i16(r + LR_NUMERIC + LR_OCC_ROWS, rd_i16(r + LR_NUMERIC + LR_VISIBLE_ROWS));
}

// Tracks the groups (or repeat groups) laid out in one pass. True when `id`
// was already there; a full list answers false without remembering, and the
// caller lays the item out by itself.
struct LayTracked {
    i16 ids[LAYOUT_TRACKED_MAX];
    i32 count;
};
static bool lay_Seen(LayTracked* t, i16 id) {
    for (i32 k = 0; k < t->count; ++k)
        if (t->ids[k] == id) return true;
    return false;
}
static bool lay_Remember(LayTracked* t, i16 id)
{
    if (t->count >= LAYOUT_TRACKED_MAX) return false;
    t->ids[t->count++] = id;
    return true;
}

// Stores `offset` as the current field's data offset: the i16 word, or -1
// there with the i32 word for an offset above 32767. False when the field
// cannot hold it.
static bool lay_SetDataOffset(i64 offset)
{
    if (offset < 0 || offset > INT_MAX) return false;
    bool occurrence = fld_CurIsOccurrence();
    bool has32 = fld_CurNumericLength() >= FN_DATA_OFFSET32 + 4;
    if (offset > 32767) {
        // An occurrence's offset is found from its master's 32-bit offset.
        if (!occurrence && !has32) return false;
        fld_SetNum(FN_DATA_OFFSET, -1);
    } else {
        fld_SetNum(FN_DATA_OFFSET, (i16)offset);
    }
    if (!occurrence && has32) wr_i32(fld_CurDefinition() + FN_DATA_OFFSET32, (i32)offset);
    return true;
}

// The current field's own data offset as laid out before (offset given).
static i64 lay_GivenOffset() { return pnl_GetFieldDataOffset(); }

// The field walk's records: offsets in the field-records section.
static i32 lay_Records(i32* out, i32 cap)
{
    i32 n = 0, len = fld_SectionLength();
    for (i32 at = 0; n < cap;) {
        i16 rl = fld_SelectAtOffset(len, at);
        if (rl <= 0) break;
        out[n++] = at;
        at += rl;
    }
    return n;
}

enum { LAY_RECORDS_MAX = 20000 };
static i32 s_records[LAY_RECORDS_MAX];
static i32 s_recordCount;

static bool lay_Select(i32 k)
{
    return fld_SelectAtOffset(fld_SectionLength(), s_records[k]) > 0 && fld_HasCurrent();
}

// One data slice for the current field at *running (name sharing first).
// `group_occ` collects the name indexes of first-occurrence repeat members.
// False on overflow.
static bool lay_DataSlice(i64* running, bool advance, i32* pending, i32* pending_count)
{
    i16 dl = fld_Num(FN_DATA_LENGTH);
    i64 at = *running;
    u8 flags = fld_Chr(FC_PROGRAM_DATA_FLAGS);
    char name[LAYOUT_NAME_CHARS + 1];
    if (s_names != nullptr && !(flags & FPD_OFFSET_GIVEN) && lay_FieldName(name) > 0) {
        i16 occ = fld_Num(FN_OCCURRENCE);
        i32 ix = lay_NameIndex(name, false);
        if (ix >= 0 && s_dataPos[ix] != 0) {
            at = (i64)s_dataPos[ix] - 1 + (occ >= 2 ? (i64)(occ - 1) * s_occLen[ix] : 0);
            advance = false;
        } else {
            if (ix < 0) ix = lay_NameIndex(name, true);
            if (ix >= 0 && *running < INT_MAX) {
                s_dataPos[ix] = (i32)(*running + 1);
                if (pending != nullptr && occ < 2 && *pending_count < LAYOUT_TRACKED_MAX)
                    pending[(*pending_count)++] = ix;
            }
        }
    }
    if (!lay_SetDataOffset(at)) return false;
    if (advance) *running += dl;
    return *running <= INT_MAX;
}

i16 cnv_ComputeDataLayout(i32 start)
{
    if (pnl_Current() == nullptr) return 1;
    s_recordCount = lay_Records(s_records, LAY_RECORDS_MAX);
    LayTracked groups = {}, repeats = {};
    i64 running = start;
    bool overflow = false;
    for (i32 k = 0; k < s_recordCount && !overflow; ++k) {
        if (!lay_Select(k) || fld_Num(FN_DATA_LENGTH) == 0) continue;
        const i64 before = running;
        u8 flags = fld_Chr(FC_PROGRAM_DATA_FLAGS);
        i16 rep = fld_Num(FN_REPEAT_ID), grp = fld_Num(FN_GROUP_ID);
        u8* r = lay_FindRepeat(rep);
        if (r != nullptr && lay_Seen(&repeats, rep)) continue;
        if (r != nullptr && lay_Remember(&repeats, rep)) {
            if (flags & FPD_OFFSET_GIVEN) running = lay_GivenOffset();
            lay_ApplyRowMark(r);
            const i64 group_start = running;
            i16 columns = rd_i16(r + LR_NUMERIC + LR_COLUMNS);
            i16 rows = rd_i16(r + LR_NUMERIC + LR_OCC_ROWS);
            if (columns < 1) columns = 1;
            if (rows < 1) rows = 1;
            // The members occurrence by occurrence; a group of one column in
            // record order.
            i32 max_occ = 1;
            for (i32 j = k; j < s_recordCount; ++j)
                if (lay_Select(j) && fld_Num(FN_REPEAT_ID) == rep && fld_Num(FN_OCCURRENCE) > max_occ)
                    max_occ = fld_Num(FN_OCCURRENCE);
            i32 occ_len = 0;
            i32 pending[LAYOUT_TRACKED_MAX], pending_count = 0;
            for (i32 n = columns < 2 ? 0 : 1; n <= (columns < 2 ? 0 : max_occ) && !overflow; ++n) {
                for (i32 j = k; j < s_recordCount && !overflow; ++j) {
                    if (!lay_Select(j) || fld_Num(FN_REPEAT_ID) != rep || fld_Num(FN_DATA_LENGTH) == 0) continue;
                    i16 occ = fld_Num(FN_OCCURRENCE);
                    if (n != 0 && (occ < 1 ? 1 : occ) != n) continue;
                    if (occ < 2) occ_len += fld_Num(FN_DATA_LENGTH);
                    if (!lay_DataSlice(&running, true, pending, &pending_count)) overflow = true;
                }
            }
            // Room for the occurrences that have no records.
            i64 whole = group_start + (i64)rows * columns * occ_len;
            if (running < whole) running = whole;
            if (running > INT_MAX) overflow = true;
            // Records moved nothing in the section: r is still good.
            wr_i16(r + LR_NUMERIC + LR_OCC_LENGTH, (i16)(occ_len > 32767 ? 32767 : occ_len));
            for (i32 p = 0; p < pending_count; ++p) s_occLen[pending[p]] = (i16)(occ_len > 32767 ? 32767 : occ_len);
        } else if (grp != 0 && !(flags & FPD_GROUP_SCROLLBAR_2X) && r == nullptr && grp_Find(grp) == 0 &&
                   !lay_Seen(&groups, grp) && lay_Remember(&groups, grp)) {
            char type = (char)grp_Chr(GC_GROUP_TYPE);
            bool shared = type == 'a' || type == 's';
            if (flags & FPD_OFFSET_GIVEN) running = lay_GivenOffset();
            i16 first_length = fld_Num(FN_DATA_LENGTH);
            const i64 slice = running;
            for (i32 j = k; j < s_recordCount && !overflow; ++j) {
                if (!lay_Select(j) || fld_Num(FN_GROUP_ID) != grp || fld_Num(FN_DATA_LENGTH) == 0) continue;
                if (fld_Num(FN_REPEAT_ID) != 0 && lay_FindRepeat(fld_Num(FN_REPEAT_ID)) != nullptr) continue;
                if (fld_Chr(FC_PROGRAM_DATA_FLAGS) & FPD_GROUP_SCROLLBAR_2X) continue;
                if (shared) running = slice;
                if (!lay_DataSlice(&running, !shared, nullptr, nullptr)) overflow = true;
            }
            if (shared) running = slice + first_length;
        } else if (grp != 0 && !(flags & FPD_GROUP_SCROLLBAR_2X) && r == nullptr && lay_Seen(&groups, grp)) {
            continue;  // laid out with its group
        } else {
            if (flags & FPD_OFFSET_GIVEN) {
                running = lay_GivenOffset();
                if (!lay_SetDataOffset(running)) overflow = true;
                running += fld_Num(FN_DATA_LENGTH);
            } else if (!lay_DataSlice(&running, true, nullptr, nullptr)) {
                overflow = true;
            }
        }
        if (running < before) running = before;
        if (running > INT_MAX) overflow = true;
    }
    fld_ClearCurrent();
    if (overflow) return -1;
    i64 total = running - start;
    u8* g = pnl_CurGeometry();
    wr_i16(g + GEO_PROGRAM_LENGTH, total > 32767 ? (i16)-1 : (i16)total);
    wr_i32(g + GEO_PROGRAM_LENGTH32, (i32)total);
    return 0;
}

// One attribute number for the current field at *running (name sharing
// first). `store` is off for the later occurrences of a one-column repeat
// group: their bytes follow from the master's number.
static bool lay_AttrNumber(i64* running, bool store)
{
    i64 at = *running;
    bool advance = true;
    u8 flags = fld_Chr(FC_PROGRAM_DATA_FLAGS);
    bool occurrence = fld_CurIsOccurrence();
    char name[LAYOUT_NAME_CHARS + 1];
    if (s_names != nullptr && !occurrence && !(flags & FPD_NUMBER_GIVEN) && lay_FieldName(name) > 0) {
        i32 ix = lay_NameIndex(name, true);
        if (ix >= 0 && s_attrPos[ix] != 0) {
            at = s_attrPos[ix];
            advance = false;
        } else if (ix >= 0 && *running <= INT_MAX) {
            s_attrPos[ix] = (i32)*running;
        }
    }
    if (store && !occurrence) {
        if (at > INT_MAX) return false;
        bool has32 = fld_CurNumericLength() >= FN_PROGRAM_NUMBER32 + 4;
        if (at > 32767 && !has32) return false;
        fld_SetNum(FN_PROGRAM_NUMBER, at > 32767 ? (i16)-1 : (i16)at);
        if (has32) wr_i32(fld_CurDefinition() + FN_PROGRAM_NUMBER32, (i32)at);
    }
    if (advance) *running += 1;
    return *running <= INT_MAX;
}

static bool lay_IsScrollBar() { return fld_CurKind() == FK_VSCROLL || fld_CurKind() == FK_HSCROLL; }

static void lay_NoAttribute()
{
    if (fld_CurIsOccurrence()) return;
    fld_SetNum(FN_PROGRAM_NUMBER, 0);
    if (fld_CurNumericLength() >= FN_PROGRAM_NUMBER32 + 4) wr_i32(fld_CurDefinition() + FN_PROGRAM_NUMBER32, 0);
}

i16 cnv_ComputeAttrLayout(i32 first)
{
    if (pnl_Current() == nullptr) return 1;
    s_recordCount = lay_Records(s_records, LAY_RECORDS_MAX);
    LayTracked repeats = {};
    i64 running = first;
    bool overflow = false;
    for (i32 k = 0; k < s_recordCount && !overflow; ++k) {
        if (!lay_Select(k)) continue;
        const i64 before = running;
        u8 flags = fld_Chr(FC_PROGRAM_DATA_FLAGS);
        i16 rep = fld_Num(FN_REPEAT_ID);
        u8* r = lay_FindRepeat(rep);
        if (r != nullptr && lay_Seen(&repeats, rep)) continue;
        if (r != nullptr && lay_Remember(&repeats, rep)) {
            i16 columns = rd_i16(r + LR_NUMERIC + LR_COLUMNS);
            i16 rows = rd_i16(r + LR_NUMERIC + LR_OCC_ROWS);
            i16 members = rd_i16(r + LR_NUMERIC + LR_MEMBER_COUNT);
            if (columns < 1) columns = 1;
            if (rows < 1) rows = 1;
            const i64 group_start = running;
            i32 numbered = 0;
            for (i32 j = k; j < s_recordCount && !overflow; ++j) {
                if (!lay_Select(j) || fld_Num(FN_REPEAT_ID) != rep) continue;
                if (lay_IsScrollBar()) {
                    lay_NoAttribute();
                    continue;
                }
                if (!fld_CurIsOccurrence()) {
                    ++numbered;
                    if (!lay_AttrNumber(&running, true)) overflow = true;
                } else if (columns < 2) {
                    running += 1;  // its byte follows from the master's number
                }
            }
            if (members < numbered) members = (i16)numbered;
            // The whole table: every occurrence of every row and column.
            i64 whole = group_start + (i64)rows * columns * members;
            if (running < whole) running = whole;
        } else if (lay_IsScrollBar() && (flags & FPD_GROUP_SCROLLBAR_2X)) {
            lay_NoAttribute();
        } else if (flags & FPD_NUMBER_GIVEN) {
            running = pnl_GetFieldAttrOffset() + 1;
        } else if (!lay_AttrNumber(&running, true)) {
            overflow = true;
        }
        if (running < before) running = before;
        if (running > INT_MAX) overflow = true;
    }
    fld_ClearCurrent();
    if (overflow) return -1;
    i64 total = running - first;
    u8* g = pnl_CurGeometry();
    wr_i16(g + GEO_PROGRAM_COUNT, total > 32767 ? (i16)-1 : (i16)total);
    wr_i32(g + GEO_PROGRAM_COUNT32, (i32)total);
    return 0;
}

i32 cnv_GetDataLength()
{
    if (pnl_Current() == nullptr) return 0;
    const u8* g = pnl_CurGeometry();
    i16 n = rd_i16(g + GEO_PROGRAM_LENGTH);
    return n == -1 ? rd_i32(g + GEO_PROGRAM_LENGTH32) : n;
}

i32 cnv_GetAttrAreaLength()
{
    if (pnl_Current() == nullptr) return 0;
    const u8* g = pnl_CurGeometry();
    i16 n = rd_i16(g + GEO_PROGRAM_COUNT);
    return n == -1 ? rd_i32(g + GEO_PROGRAM_COUNT32) : n;
}
