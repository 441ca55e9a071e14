// Field groups of the current panel: finding groups, the current-group
// selection, putting, reading back and deleting group records, and linking
// their members.
//
// Drawing the frame and the converse steps of groups live with the fields
// (runtime/fields/fieldgroup.cpp).
#include "runtime/store/group.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldgroup.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"

// ===========================================================================
// Group records: what field groups and repeat groups share
// ===========================================================================

static CurrentGroup s_group = {};
static CurrentRepeat s_repeat = {};

// Smallest record that carries its length table's first four entries.
enum { GR_MIN_TABLE = 8, GR_MIN_RECORD = 2 + GR_MIN_TABLE };

// One kind of group record: the panel section holding them, its entry in
// the panel's length table, the current record, and whether the record's
// length table must have an even size.
struct GroupKind {
    RecordOffsets* current;
    PanelSection section;
    size_t length_entry;  // offset in PanelLengthTable
    bool even_table;
    i16 max_id;
    int member_count;  // numeric offset of the member count
};

static const GroupKind kFieldGroups = {&s_group, PSEC_GROUPS, offsetof(PanelLengthTable, group_length), false,
                                       GRP_MAX_ID, GN_MEMBER_COUNT};
static const GroupKind kRepeatGroups = {&s_repeat, PSEC_REPEATS, offsetof(PanelLengthTable, repeat_length), true,
                                        RPT_MAX_ID, RN_MEMBER_COUNT};

// Makes the record at byte `at` of the kind's section (of `length` bytes)
// current when its table and parts fit it. Its record_length, or 0
// (nothing current).
static i16 gr_SelectAt(const GroupKind& kind, u8* object, u8* section, i32 at, i32 length)
{
    RecordOffsets& cur = *kind.current;
    cur = {};
    if (at < 0 || at + GR_MIN_RECORD > length) return 0;
    u8* r = section + at;
    i32 record_length = rd_i16(r);
    if (record_length < GR_MIN_RECORD || at + record_length > length) return 0;
    i32 table = rd_i16(r + 2), numeric = rd_i16(r + 4), character = rd_i16(r + 6), variable = rd_i16(r + 8);
    if (table < GR_MIN_TABLE || (kind.even_table && (table & 1)) || numeric < 2 || character < 0 || variable < 0 ||
        2 + table + numeric + character > record_length)
        return 0;
    i32 base = (i32)(section - object) + at;
    cur.serial = pnl_Selection().serial;
    cur.record = base;
    cur.numeric = base + 2 + table;
    cur.character = cur.numeric + numeric;
    cur.variable = cur.character + character;
    cur.table_length = (i16)table;
    cur.numeric_length = (i16)numeric;
    cur.character_length = (i16)character;
    i32 rest = record_length - (2 + table + numeric + character);
    cur.variable_length = (i16)(variable < rest ? variable : rest);
    return (i16)record_length;
}

// The length of the record at byte `at`, or 0 for a record that cannot be
// walked past: the walk of the section ends there.
static i16 gr_RecordLengthAt(const u8* section, i32 at, i32 length)
{
    if (at + GR_MIN_RECORD > length) return 0;
    i32 n = rd_i16(section + at);
    return n >= GR_MIN_RECORD && at + n <= length ? (i16)n : 0;
}

// Makes the record with that id current. 0 found; -1 absent (nothing
// current).
static i16 gr_Find(const GroupKind& kind, i16 id)
{
    RecordOffsets& cur = *kind.current;
    cur = {};
    u8* object = pnl_Current();
    u8* section = pnl_CurSection(kind.section);
    if (object == nullptr || section == nullptr) return -1;
    i32 length = pnl_SectionLength(object, kind.section);
    for (i32 at = 0;;) {
        i16 n = gr_RecordLengthAt(section, at, length);
        if (n == 0) break;
        if (gr_SelectAt(kind, object, section, at, length) != 0 && rd_i16(object + cur.numeric) == id) return 0;
        at += n;
    }
    cur = {};
    return -1;
}

// Makes the record at `position` current within the first `section_length`
// bytes of the section; its length, or 0.
static i16 gr_Nth(const GroupKind& kind, i16 section_length, i16 position)
{
    *kind.current = {};
    u8* object = pnl_Current();
    u8* section = pnl_CurSection(kind.section);
    if (object == nullptr || section == nullptr) return 0;
    i32 length = pnl_SectionLength(object, kind.section);
    if (section_length < length) length = section_length;
    return gr_SelectAt(kind, object, section, position, length);
}

// The current panel object when the current record's offsets belong to it.
static u8* gr_Object(const GroupKind& kind)
{
    const RecordOffsets& cur = *kind.current;
    if (cur.numeric == 0) return nullptr;
    u8* object = pnl_Current();
    if (object == nullptr || pnl_Selection().serial != cur.serial) return nullptr;
    return object;
}

// The current record's numeric word at `offset`; 0 past its numeric part.
static i16 gr_Num(const GroupKind& kind, int offset)
{
    u8* object = gr_Object(kind);
    const RecordOffsets& cur = *kind.current;
    if (object == nullptr || offset < 0 || offset + 2 > cur.numeric_length) return 0;
    return rd_i16(object + cur.numeric + offset);
}

// The current record's character at `offset`; 0 past its character part.
static u8 gr_Chr(const GroupKind& kind, int offset)
{
    u8* object = gr_Object(kind);
    const RecordOffsets& cur = *kind.current;
    if (object == nullptr || offset < 0 || offset >= cur.character_length) return 0;
    return object[cur.character + offset];
}

// The lowest id from 1 to the kind's highest that no record uses; 0 when
// all are used or no panel is current. The current record stays.
static i16 gr_NextFreeId(const GroupKind& kind)
{
    u8* object = pnl_Current();
    if (object == nullptr) return 0;
    static bool used[((int)GRP_MAX_ID > (int)RPT_MAX_ID ? (int)GRP_MAX_ID : (int)RPT_MAX_ID) + 1];
    assert(kind.max_id < (i16)(sizeof used / sizeof used[0]));
    memset(used, 0, sizeof used);
    u8* section = pnl_CurSection(kind.section);
    if (section != nullptr) {
        RecordOffsets saved = *kind.current;
        i32 length = pnl_SectionLength(object, kind.section);
        for (i32 at = 0;;) {
            i16 n = gr_RecordLengthAt(section, at, length);
            if (n == 0) break;
            if (gr_SelectAt(kind, object, section, at, length) != 0) {
                i16 id = rd_i16(object + kind.current->numeric);
                if (id >= 1 && id <= kind.max_id) used[id] = true;
            }
            at += n;
        }
        *kind.current = saved;
    }
    for (i16 id = 1; id <= kind.max_id; ++id)
        if (!used[id]) return id;
    return 0;
}

// Adds delta to the kind's section length, the panel data total and the
// object's panel data length, selects the panel and its converse area again
// and re-locates the current record from its (changed) table.
static void gr_AdjustLengths(const GroupKind& kind, i32 delta)
{
    u8* object = pnl_Current();
    assert(object != nullptr);
    i32 record = kind.current->record;
    u8* table = object + PNL_DATA_OFS;
    wr_i16(table + kind.length_entry, (i16)(rd_i16(table + kind.length_entry) + delta));
    if (rd_i16(table + PLT_ENTRY_COUNT_OFS) >= 10)
        wr_i32(table + PLT_DATA_LENGTH_OFS, rd_i32(table + PLT_DATA_LENGTH_OFS) + delta);
    wr_i32(object + PNL_DATA_LENGTH_OFS, rd_i32(object + PNL_DATA_LENGTH_OFS) + delta);
    pnl_Select(object);
    pnl_SelectConverseArea(object);
    u8* section = pnl_CurSection(kind.section);
    *kind.current = {};
    if (record != 0 && section != nullptr)
        gr_SelectAt(kind, object, section, record - (i32)(section - object), pnl_SectionLength(object, kind.section));
}

// Opens a zeroed gap of n bytes at object offset `at` (the object grows by
// n first). false when it cannot grow or the kind's section would pass the
// 16-bit length its table entry holds.
static bool gr_OpenGap(const GroupKind& kind, i32 at, i32 n)
{
    u8* object = pnl_Current();
    if (object == nullptr || pnl_SectionLength(object, kind.section) + n > 0x7FFF) return false;
    if (pnl_GrowCurrent(n) != 0) return false;
    mem_Shift(pnl_Current(), at, n);
    return true;
}

// Grows part k (0 the length table, 1 numeric, 2 character, 3 variable) of
// the current record to `want` bytes when it is shorter, opening the gap at
// the end of that part; parts never shrink. false when the panel cannot
// grow or the record would pass the i16 range.
static bool gr_GrowPart(const GroupKind& kind, int k, i32 want)
{
    static_assert((int)GR_TABLE == (int)RR_TABLE, "both records keep their length table after the length word");
    const RecordOffsets& cur = *kind.current;
    i32 have = k == 0 ? cur.table_length
             : k == 1 ? cur.numeric_length
             : k == 2 ? cur.character_length
                      : cur.variable_length;
    if (want <= have) return true;
    i32 delta = want - have;
    assert(gr_Object(kind) != nullptr);
    u8* record = pnl_Current() + cur.record;
    if (rd_i16(record) + delta > 0x7FFE) return false;
    i32 end = k == 0 ? cur.record + GR_TABLE + have
            : k == 1 ? cur.numeric + have
            : k == 2 ? cur.character + have
                     : cur.variable + have;
    if (!gr_OpenGap(kind, end, delta)) return false;
    record = pnl_Current() + cur.record;
    wr_i16(record + GR_TABLE + 2 * k, (i16)want);
    wr_i16(record, (i16)(rd_i16(record) + delta));
    gr_AdjustLengths(kind, delta);
    return kind.current->numeric != 0;
}

// Whether the current panel's window is shown.
static bool gr_WindowShown()
{
    const u8* options = wl_CurOptions();
    return options != nullptr && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN;
}

// The caller's numeric word at `offset`; 0 past the part it gave.
static i16 gr_CallerWord(const u8* numeric, i32 numeric_length, int offset)
{
    return offset + 2 <= numeric_length ? rd_i16(numeric + offset) : 0;
}

// The current record's variable part; null when none is current.
static u8* gr_Variable(const GroupKind& kind)
{
    u8* object = gr_Object(kind);
    return object != nullptr ? object + kind.current->variable : nullptr;
}

// Table entry k of the current record; 0 beyond its table.
static i16 gr_TableEntry(const GroupKind& kind, int k)
{
    u8* object = gr_Object(kind);
    const RecordOffsets& cur = *kind.current;
    if (object == nullptr || 2 * k + 2 > cur.table_length) return 0;
    return rd_i16(object + cur.record + GR_TABLE + 2 * k);
}

// Bytes of the member list: entry [4] of a record whose table has it, else
// the whole variable part; never beyond the stored variable part; 0 when
// no record is current.
static i16 gr_MemberListLength(const GroupKind& kind)
{
    const RecordOffsets& cur = *kind.current;
    if (gr_Object(kind) == nullptr) return 0;
    i32 n = cur.table_length >= 10 ? gr_TableEntry(kind, 4) : cur.variable_length;
    if (n < 0) n = 0;
    if (n > cur.variable_length) n = cur.variable_length;
    return (i16)n;
}

// The member count, cut to what the member list holds.
static i16 gr_MemberCount(const GroupKind& kind)
{
    i16 count = gr_Num(kind, kind.member_count);
    i16 room = (i16)(gr_MemberListLength(kind) / 2);
    if (count < 0) count = 0;
    return count < room ? count : room;
}

// Member `index` (0-based) of the current record; 0 outside the list.
static i16 gr_MemberAt(const GroupKind& kind, i16 index)
{
    u8* variable = gr_Variable(kind);
    if (variable == nullptr || index < 0 || index >= gr_MemberCount(kind)) return 0;
    return rd_i16(variable + 2 * index);
}

// ===========================================================================
// Field groups
// ===========================================================================

// Makes the record at byte `at` of the groups section (of `length` bytes)
// current when it is well formed. Its record_length, or 0 (nothing current).
static i16 grp_SelectAt(u8* object, u8* section, i32 at, i32 length)
{
    return gr_SelectAt(kFieldGroups, object, section, at, length);
}

// A record that cannot be walked past: the walk of the section ends.
static i16 grp_RecordLengthAt(const u8* section, i32 at, i32 length)
{
    return gr_RecordLengthAt(section, at, length);
}

i16 grp_Find(i16 id)
{
    return gr_Find(kFieldGroups, id);
}

i16 grp_Nth(i16 section_length, i16 position)
{
    return gr_Nth(kFieldGroups, section_length, position);
}

CurrentGroup grp_Current() { return s_group; }
void grp_Restore(const CurrentGroup& saved) { s_group = saved; }
void grp_ClearCurrent() { s_group = {}; }

// The current panel object when the group offsets belong to it.
static u8* grp_Object()
{
    return gr_Object(kFieldGroups);
}

u8* grp_CurNumeric()
{
    u8* object = grp_Object();
    return object != nullptr ? object + s_group.numeric : nullptr;
}

u8* grp_CurCharacter()
{
    u8* object = grp_Object();
    return object != nullptr ? object + s_group.character : nullptr;
}

u8 grp_Chr(int offset)
{
    return gr_Chr(kFieldGroups, offset);
}

// ---------------------------------------------------------------------------
// The current group's parts
// ---------------------------------------------------------------------------

static u8* grp_CurRecord()
{
    u8* object = grp_Object();
    return object != nullptr ? object + s_group.record : nullptr;
}

u8* grp_CurVariable() { return gr_Variable(kFieldGroups); }

i16 grp_Num(int offset)
{
    return gr_Num(kFieldGroups, offset);
}

static i16 grp_TableEntry(int k) { return gr_TableEntry(kFieldGroups, k); }
static i16 grp_MemberListLength() { return gr_MemberListLength(kFieldGroups); }
i16 grp_MemberCount() { return gr_MemberCount(kFieldGroups); }
i16 grp_MemberAt(i16 index) { return gr_MemberAt(kFieldGroups, index); }

bool grp_HasMember(i16 id)
{
    if (id == 0) return false;
    for (i16 k = 0, n = grp_MemberCount(); k < n; ++k)
        if (grp_MemberAt(k) == id) return true;
    return false;
}

const u8* grp_Title(i16* length)
{
    *length = 0;
    u8* variable = grp_CurVariable();
    if (variable == nullptr || s_group.table_length < GR_TABLE_SIZE) return nullptr;
    i32 at = grp_TableEntry(4), n = grp_TableEntry(5);
    if (at < 0 || at > s_group.variable_length || n <= 0) return nullptr;
    if (n > s_group.variable_length - at) n = s_group.variable_length - at;
    *length = (i16)n;
    return variable + at;
}

i16 grp_NextFreeId()
{
    return gr_NextFreeId(kFieldGroups);
}

// ---------------------------------------------------------------------------
// The caller's record
// ---------------------------------------------------------------------------

// The caller's parts, located through its checked table: entry [0] is the
// table's own size, [1]..[3] the numeric, character and variable parts (the
// variable part directly after the character part), [4] and [5] the title
// offset and length when the table reaches them.
struct CallerGroup {
    BlockView view;
    i16 table_length;
    u8* numeric;
    i32 numeric_length;
    u8* character;
    i32 character_length;
    u8* variable;
    i32 variable_length;
    bool has_title_offset;  // entry [4]
    bool has_title_length;  // entry [5]
    i16 title_offset;
    i16 title_length;
};

// Opens the caller's record. false for a null or malformed block or one
// whose table does not reach the variable part.
static bool grp_OpenCaller(u8* block, CallerGroup* out)
{
    *out = {};
    if (blk_Open(block, &out->view) != 0 || out->view.part_count < 3) return false;
    out->table_length = out->view.table_length;
    out->numeric = blk_Part(&out->view, 1, &out->numeric_length);
    out->character = blk_Part(&out->view, 2, &out->character_length);
    out->variable = blk_Part(&out->view, 3, &out->variable_length);
    out->has_title_offset = out->view.part_count >= 4;
    out->has_title_length = out->view.part_count >= 5;
    out->title_offset = out->has_title_offset ? blk_PartLength(&out->view, 4) : 0;
    out->title_length = out->has_title_length ? blk_PartLength(&out->view, 5) : 0;
    return true;
}

static i16 grp_CallerWord(const CallerGroup& c, int offset)
{
    return gr_CallerWord(c.numeric, c.numeric_length, offset);
}

static u8 grp_CallerChr(const CallerGroup& c, int offset)
{
    return offset < c.character_length ? c.character[offset] : (u8)0;
}

static i32 grp_Even(i32 n) { return (n + 1) & ~1; }

// ---------------------------------------------------------------------------
// Put, get, delete
// ---------------------------------------------------------------------------

// Adds delta to the groups section length, the panel data total and the
// object's panel data length, selects the panel and its converse area again
// and re-locates the current group's parts from its (changed) table.
static void grp_AdjustLengths(i32 delta)
{
    gr_AdjustLengths(kFieldGroups, delta);
}

// Opens a zeroed gap of n bytes at object offset `at` (the object grows by
// n first). false when it cannot grow or the groups section would pass the
// 16-bit length its table entry holds.
static bool grp_OpenGap(i32 at, i32 n)
{
    return gr_OpenGap(kFieldGroups, at, n);
}

// Byte position within the groups section where a group at row/column
// goes: before the first record whose row is greater, or whose row is
// equal and column greater.
static i32 grp_InsertPosition(i16 row, i16 column)
{
    u8* object = pnl_Current();
    u8* section = pnl_CurSection(PSEC_GROUPS);
    if (object == nullptr || section == nullptr) return 0;
    i32 length = pnl_SectionLength(object, PSEC_GROUPS);
    i32 at = 0;
    for (;;) {
        i16 n = grp_RecordLengthAt(section, at, length);
        if (n == 0) break;
        if (grp_SelectAt(object, section, at, length) != 0) {
            i16 r = grp_Num(GN_ROW), c = grp_Num(GN_COLUMN);
            if (r > row || (r == row && c > column)) break;
        }
        at += n;
    }
    s_group = {};
    return at;
}

// Makes a new record of `variable` bytes of variable part (even) at section
// position `at` with the engine's fixed table, numeric and character parts,
// and makes it current. false when the panel cannot grow.
static bool grp_Create(i32 at, i32 variable)
{
    assert((variable & 1) == 0 && variable >= 0);
    i32 length = GR_FIXED + variable;
    u8* section = pnl_CurSection(PSEC_GROUPS);
    if (section == nullptr || length > 0x7FFE) return false;
    i32 start = (i32)(section - pnl_Current());
    if (!grp_OpenGap(start + at, length)) return false;
    u8* object = pnl_Current();
    u8* record = object + start + at;
    wr_i16(record, (i16)length);
    wr_i16(record + GR_TABLE, GR_TABLE_SIZE);
    wr_i16(record + GR_TABLE + 2, GR_NUMERIC_SIZE);
    wr_i16(record + GR_TABLE + 4, GR_CHARACTER_SIZE);
    wr_i16(record + GR_TABLE + 6, (i16)variable);
    s_group = {};
    s_group.record = start + at;  // re-located by the length adjustment
    grp_AdjustLengths(length);
    return s_group.numeric != 0;
}

// Grows part k (0 the length table, 1 numeric, 2 character, 3 variable) of
// the current group to `want` bytes when it is shorter, opening the gap at
// the end of that part; parts never shrink. false when the panel cannot
// grow or the record would pass the i16 range.
static bool grp_GrowPart(int k, i32 want)
{
    return gr_GrowPart(kFieldGroups, k, want);
}

static bool grp_WindowShown()
{
    return gr_WindowShown();
}

i16 grp_Put(u8* block)
{
    CallerGroup c;
    if (!grp_OpenCaller(block, &c) || pnl_Current() == nullptr || pnl_CurSection(PSEC_GROUPS) == nullptr) return 1;
    if (c.numeric_length < 2) return 1;
    i16 id = grp_CallerWord(c, GN_ID);
    i16 allocated = 0;
    if (id == 0) {
        // A new group takes the next free id; with none left nothing is
        // stored (an id of 0 would name no group).
        allocated = grp_NextFreeId();
        if (allocated == 0) return 1;
    }
    bool found = allocated == 0 && grp_Find(id) == 0;
    i16 remembered_count = 0;
    u8 remembered_style = 0;
    if (!found) {
        if (grp_Even(c.variable_length) + GR_FIXED > 0x7FFE) return 1;
        i32 at = grp_InsertPosition(grp_CallerWord(c, GN_ROW), grp_CallerWord(c, GN_COLUMN));
        if (!grp_Create(at, grp_Even(c.variable_length))) return 1;
        if (c.table_length <= GR_OLD_TABLE_SIZE)
            wr_i16(grp_CurRecord() + GR_TABLE + 8, (i16)c.variable_length);
    } else {
        remembered_count = grp_Num(GN_MEMBER_COUNT);
        i16 title_length = 0;
        grp_Title(&title_length);
        bool same_frame = grp_Chr(GC_FRAME_STYLE) == grp_CallerChr(c, GC_FRAME_STYLE) &&
                          grp_Chr(GC_FRAME_FLAG) == grp_CallerChr(c, GC_FRAME_FLAG);
        // A frame that moves or changes its size is erased and drawn again
        // even when its style stays.
        bool same_place = true;
        for (int w = GN_ROW; w <= GN_HEIGHT; w += 2)
            if (w + 2 <= c.numeric_length && grp_CallerWord(c, w) != grp_Num(w)) same_place = false;
        if (same_frame && same_place && title_length == 0) remembered_style = grp_Chr(GC_FRAME_STYLE);
        else if (grp_WindowShown()) grp_EraseFrame();
    }
    // Every part is made at least as long as the caller's, a new record's
    // too, so that each copy below stays inside the stored part.
    if (!grp_GrowPart(0, c.table_length) || !grp_GrowPart(1, c.numeric_length) ||
        !grp_GrowPart(2, c.character_length) || !grp_GrowPart(3, grp_Even(c.variable_length)))
        return 1;
    u8* record = grp_CurRecord();
    assert(record != nullptr);
    if (found && c.table_length <= GR_OLD_TABLE_SIZE && s_group.table_length >= 10)
        wr_i16(record + GR_TABLE + 8, (i16)c.variable_length);
    // Table entries from [4] on, as far as both tables reach.
    i32 entries = (c.table_length < s_group.table_length ? c.table_length : s_group.table_length) - GR_OLD_TABLE_SIZE;
    if (entries > 0) memcpy(record + GR_TABLE + GR_OLD_TABLE_SIZE, block + GR_TABLE + GR_OLD_TABLE_SIZE, (size_t)entries);
    memcpy(grp_CurNumeric(), c.numeric, (size_t)c.numeric_length);
    if (allocated != 0) wr_i16(grp_CurNumeric() + GN_ID, allocated);
    if (c.character_length > 0) memcpy(grp_CurCharacter(), c.character, (size_t)c.character_length);
    if (c.variable_length > 0) memcpy(grp_CurVariable(), c.variable, (size_t)c.variable_length);
    // A title outside the variable part is cut to what the part holds.
    if (s_group.table_length >= GR_TABLE_SIZE) {
        i32 at = grp_TableEntry(4), n = grp_TableEntry(5);
        if (at < 0 || at > s_group.variable_length) at = s_group.variable_length;
        if (n < 0) n = 0;
        if (n > s_group.variable_length - at) n = s_group.variable_length - at;
        wr_i16(record + GR_TABLE + 8, (i16)at);
        wr_i16(record + GR_TABLE + 10, (i16)n);
    }
    if (grp_WindowShown()) {
        i16 title_length = 0;
        grp_Title(&title_length);
        if (grp_Chr(GC_FRAME_STYLE) != remembered_style || grp_Chr(GC_FRAME_FLAG) != 0 || title_length > 0)
            grp_DrawFrame();
    }
    if (!found || remembered_count == 0) grp_LinkMembers();
    hook_GroupChanged(found ? 0 : 1);
    return 0;
}

i16 grp_Get(u8* block)
{
    CallerGroup c;
    if (!grp_OpenCaller(block, &c)) return 1;
    CurrentGroup saved = s_group;
    if (grp_Find(grp_CallerWord(c, GN_ID)) != 0) {
        s_group = saved;
        return 1;
    }
    blk_CopyPart(c.numeric, c.numeric_length, grp_CurNumeric(), s_group.numeric_length);
    blk_CopyPart(c.character, c.character_length, grp_CurCharacter(), s_group.character_length);
    const u8* variable = grp_CurVariable();
    bool stored_titled = s_group.table_length >= GR_TABLE_SIZE;
    i16 stored_title_length = 0;
    const u8* title = grp_Title(&stored_title_length);
    i16 stored_title_offset = stored_titled ? grp_MemberListLength() : (i16)(grp_MemberCount() * 2);
    // Writes up to n title characters at caller offset `at`, inside the
    // caller's variable part, converted to OEM.
    auto put_title = [&](i32 at, i32 n) {
        if (title == nullptr || at < 0 || at >= c.variable_length) return;
        if (n > c.variable_length - at) n = c.variable_length - at;
        if (n > 0) pic_AnsiToOem(n, title, c.variable + at);
    };
    bool asks_sizes = c.variable_length >= 1 && c.title_offset == 0 && c.title_length == 0;
    if (asks_sizes) {
        blk_CopyPart(c.variable, c.variable_length, variable, s_group.variable_length);
        if (c.variable_length >= s_group.variable_length) wr_i16(block + GR_TABLE + 6, s_group.variable_length);
        if (c.has_title_offset) wr_i16(block + GR_TABLE + 8, stored_title_offset);
        if (c.has_title_length && stored_titled) {
            wr_i16(block + GR_TABLE + 10, stored_title_length);
            put_title(stored_title_offset, stored_title_length);
        }
    } else {
        if (c.has_title_offset) {
            i32 n = c.title_offset < grp_MemberListLength() ? c.title_offset : grp_MemberListLength();
            blk_CopyPart(c.variable, c.variable_length, variable, n);
        }
        if (c.has_title_length && stored_titled)
            put_title(c.title_offset, c.title_length < stored_title_length ? c.title_length : stored_title_length);
    }
    s_group = saved;
    return 0;
}

i16 grp_Delete(u8* block)
{
    CallerGroup c;
    if (!grp_OpenCaller(block, &c)) return 1;
    i16 id = grp_CallerWord(c, GN_ID);
    if (grp_Find(id) != 0) return 1;
    hook_GroupChanged(100);
    if (grp_Find(id) != 0) return 1;
    if (grp_WindowShown()) grp_EraseFrame();
    grp_DetachMembers();
    if (grp_Find(id) != 0) return 1;
    u8* object = pnl_Current();
    i32 record = s_group.record;
    i16 length = rd_i16(object + record);
    mem_Shift(object, record + length, -length);
    object = mem_Shrink(object, length);
    assert(object != nullptr);
    s_group = {};
    grp_AdjustLengths(-length);
    fld_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

i16 grp_LinkMembers()
{
    CurrentField field = fld_Current();
    i16 id = grp_Num(GN_ID);
    i16 count = grp_MemberCount();
    i16 previous = 0;  // tab position of the last member that is not skipped
    for (i16 k = 0; k < count; ++k) {
        // Moving a member in the tab order resizes a section in front of
        // the groups: the group is found again for every member.
        if (grp_Find(id) != 0) break;
        i16 member = grp_MemberAt(k);
        if (member == 0 || fld_SelectById(member) != 0) continue;
        fld_SetNum(FN_GROUP_ID, id);
        if (fld_Chr(FC_INPUT_STATE) == 'y') continue;
        i16 at = fld_GetTabPosition(member);
        if (previous != 0 && at != 0 && at != previous + 1) {
            // Out of place: taken out and inserted again just behind the
            // previous member (one place less when it stood before it).
            i16 target = (i16)(at < previous + 1 ? previous : previous + 1);
            fld_RemoveFromTabOrder();
            fld_SetNum(FN_TAB_NUMBER, target);
            fld_InsertInTabOrder(member);
            fld_SetIdListPosition();
            at = fld_GetTabPosition(member);
        }
        if (at != 0) previous = at;
    }
    fld_Restore(field);
    grp_Find(id);
    return 0;
}

i16 grp_DetachMembers()
{
    CurrentGroup saved = s_group;
    CurrentField field = fld_Current();
    i16 count = grp_MemberCount();
    for (i16 k = 0; k < count; ++k) {
        s_group = saved;
        i16 member = grp_MemberAt(k);
        if (member != 0 && fld_SelectById(member) == 0) fld_SetNum(FN_GROUP_ID, 0);
    }
    fld_Restore(field);
    s_group = saved;
    return 0;
}

// Repeat groups use the field put, the layout lengths, the conversation's
// bounds of the caller's areas, the box drawing and the buffer slots.
#include <climits>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/fieldput.h"
#include "runtime/fields/layout.h"
#include "runtime/store/scroll.h"
#include "runtime/store/textrows.h"

// ===========================================================================
// Repeat groups: records, put, get, delete, layout and occurrence data
// ===========================================================================

i16 rpt_Find(i16 id)
{
    if (id == 0) {
        s_repeat = {};
        return -1;
    }
    return gr_Find(kRepeatGroups, id);
}

i16 rpt_Nth(i16 section_length, i16 position)
{
    return gr_Nth(kRepeatGroups, section_length, position);
}

CurrentRepeat rpt_Current() { return s_repeat; }
void rpt_Restore(const CurrentRepeat& saved) { s_repeat = saved; }
void rpt_ClearCurrent() { s_repeat = {}; }

static u8* rpt_Object()
{
    return gr_Object(kRepeatGroups);
}

bool rpt_HasCurrent() { return rpt_Object() != nullptr; }

i16 rpt_FindOfField()
{
    i16 id = fld_HasCurrent() ? fld_Num(FN_REPEAT_ID) : (i16)0;
    if (id == 0) {
        s_repeat = {};
        return -1;
    }
    return rpt_Find(id);
}

i16 rpt_Num(int offset)
{
    return gr_Num(kRepeatGroups, offset);
}

void rpt_SetNum(int offset, i16 value)
{
    u8* object = rpt_Object();
    if (object == nullptr || offset < 0 || offset + 2 > s_repeat.numeric_length) return;
    wr_i16(object + s_repeat.numeric + offset, value);
}

u8 rpt_Chr(int offset)
{
    return gr_Chr(kRepeatGroups, offset);
}

void rpt_SetChr(int offset, u8 value)
{
    u8* object = rpt_Object();
    if (object == nullptr || offset < 0 || offset >= s_repeat.character_length) return;
    object[s_repeat.character + offset] = value;
}

static u8* rpt_Variable() { return gr_Variable(kRepeatGroups); }

// The member list in whole entries: what lies behind it starts even.
static i16 rpt_MemberListLength() { return (i16)(gr_MemberListLength(kRepeatGroups) & ~1); }
i16 rpt_MemberCount() { return gr_MemberCount(kRepeatGroups); }
i16 rpt_MemberAt(i16 index) { return gr_MemberAt(kRepeatGroups, index); }

i16 rpt_MemberIndex(i16 id)
{
    if (id == 0) return -1;
    for (i16 k = 0, n = rpt_MemberCount(); k < n; ++k)
        if (rpt_MemberAt(k) == id) return k;
    return -1;
}

// The data behind the member list and its length (0 none).
static const u8* rpt_Extra(i32* length)
{
    *length = 0;
    u8* variable = rpt_Variable();
    if (variable == nullptr) return nullptr;
    i32 list = rpt_MemberListLength();
    *length = s_repeat.variable_length - list;
    return *length > 0 ? variable + list : nullptr;
}

const u8* rpt_FileName(i16* length)
{
    *length = 0;
    i32 n = 0;
    const u8* extra = rpt_Extra(&n);
    if (extra == nullptr || n < 4 || rd_i16(extra) != RPT_FILE_MARK) return nullptr;
    i32 name = rd_i16(extra + 2);
    if (name < 0) name = 0;
    if (name > n - 4) name = n - 4;
    *length = (i16)name;
    return extra + 4;
}

static i32 rpt_AtLeast1(i16 v) { return v < 1 ? 1 : v; }
i32 rpt_TotalOccurrences() { return rpt_AtLeast1(rpt_Num(RN_COLUMNS)) * rpt_AtLeast1(rpt_Num(RN_OCCURRENCE_ROWS)); }
i32 rpt_VisibleOccurrences()
{
    i16 v = rpt_Num(RN_VISIBLE_ROWS);
    return rpt_AtLeast1(rpt_Num(RN_COLUMNS)) * (v < 0 ? 0 : v);
}

i16 rpt_NextFreeId()
{
    return gr_NextFreeId(kRepeatGroups);
}

// ---------------------------------------------------------------------------
// The caller's record
// ---------------------------------------------------------------------------

struct CallerRepeat {
    BlockView view;
    u8* table;  // entry [0] at table[0]
    i16 table_length;
    u8* numeric;
    i32 numeric_length;
    u8* character;
    i32 character_length;
    u8* variable;
    i32 variable_length;
    i32 member_list;  // entry [4] (0 when the table lacks it), within 0..variable_length
    bool has_member_list;
};

static bool rpt_OpenCaller(u8* block, CallerRepeat* out)
{
    *out = {};
    if (blk_Open(block, &out->view) != 0 || out->view.part_count < 3) return false;
    out->table = block + 2;
    out->table_length = out->view.table_length;
    out->numeric = blk_Part(&out->view, 1, &out->numeric_length);
    out->character = blk_Part(&out->view, 2, &out->character_length);
    out->variable = blk_Part(&out->view, 3, &out->variable_length);
    if (out->numeric_length < 2) return false;
    if (out->variable == nullptr) out->variable_length = 0;
    if (out->character == nullptr) out->character_length = 0;
    out->has_member_list = out->view.part_count >= 4;
    i32 list = out->has_member_list ? blk_PartLength(&out->view, 4) : 0;
    if (list < 0) list = 0;
    if (list > out->variable_length) list = out->variable_length;
    out->member_list = list;
    return true;
}

static i16 rpt_CallerWord(const CallerRepeat& c, int offset)
{
    return gr_CallerWord(c.numeric, c.numeric_length, offset);
}

// True when the caller's variable part holds a file reference after its
// member list.
static bool rpt_CallerHasFile(const CallerRepeat& c)
{
    return c.variable_length - c.member_list >= 4 && rd_i16(c.variable + c.member_list) == RPT_FILE_MARK;
}

// ---------------------------------------------------------------------------
// Put, get, delete
// ---------------------------------------------------------------------------

// Adds delta to the repeat-group section length, the panel data total and
// the object's data length, selects the panel again and re-locates the
// current group (by its record offset).
static void rpt_AdjustLengths(i32 delta)
{
    gr_AdjustLengths(kRepeatGroups, delta);
}

static bool rpt_OpenGap(i32 at, i32 n)
{
    return gr_OpenGap(kRepeatGroups, at, n);
}

// A new record at the end of the section with the engine's fixed parts and
// `variable` bytes of variable part; it becomes current.
static bool rpt_Create(i32 variable)
{
    assert((variable & 1) == 0 && variable >= 0);
    i32 length = RR_FIXED + variable;
    u8* section = pnl_CurSection(PSEC_REPEATS);
    if (section == nullptr || length > 0x7FFE) return false;
    i32 start = (i32)(section - pnl_Current()) + pnl_SectionLength(pnl_Current(), PSEC_REPEATS);
    if (!rpt_OpenGap(start, length)) return false;
    u8* record = pnl_Current() + start;
    wr_i16(record, (i16)length);
    const i16 t[4] = {RR_TABLE_SIZE, RR_NUMERIC_SIZE, RR_CHARACTER_SIZE, (i16)variable};
    for (int k = 0; k < 4; ++k) wr_i16(record + RR_TABLE + 2 * k, t[k]);
    s_repeat = {};
    s_repeat.record = start;
    rpt_AdjustLengths(length);
    return s_repeat.numeric != 0;
}

// Grows part k (1 numeric, 2 character, 3 variable) of the current group to
// `want` bytes; parts never shrink.
static bool rpt_GrowPart(int k, i32 want)
{
    return gr_GrowPart(kRepeatGroups, k, want);
}

static bool rpt_WindowShown()
{
    return gr_WindowShown();
}

// Sets the repeat group id of field `id` (when it exists).
static void rpt_MarkField(i16 id, i16 group)
{
    if (id <= 0) return;
    CurrentField keep = fld_Current();
    if (fld_SelectById(id) == 0 && !fld_CurIsOccurrence()) fld_SetNum(FN_REPEAT_ID, group);
    fld_Restore(keep);
}

i16 rpt_Put(u8* block)
{
    CallerRepeat c;
    if (!rpt_OpenCaller(block, &c) || pnl_Current() == nullptr || pnl_CurSection(PSEC_REPEATS) == nullptr) return 1;
    i16 id = rpt_CallerWord(c, RN_ID);
    if (id < 0 || id > RPT_MAX_ID) return 1;
    i16 allocated = 0;
    if (id == 0) {
        // With every id taken nothing is stored: id 0 would name no group.
        allocated = rpt_NextFreeId();
        if (allocated == 0) return 1;
        id = allocated;
    }
    bool found = allocated == 0 && rpt_Find(id) == 0;
    i16 remembered_count = 0;
    u8 remembered_style = 0;
    i32 variable = (c.variable_length + 1) & ~1;
    if (found) {
        remembered_count = rpt_Num(RN_MEMBER_COUNT);
        remembered_style = rpt_Chr(RC_BORDER_STYLE);
        if (!rpt_GrowPart(1, c.numeric_length) || !rpt_GrowPart(2, c.character_length) ||
            !rpt_GrowPart(3, variable))
            return 1;
    } else if (!rpt_Create(variable)) {
        return 1;
    }
    u8* object = pnl_Current();
    u8* record = object + s_repeat.record;
    // Table entries from [4] on, as far as both tables reach; the member
    // list never claims more than the stored variable part.
    for (i32 k = 4; 2 * k + 2 <= c.table_length && 2 * k + 2 <= s_repeat.table_length; ++k) {
        i16 v = rd_i16(c.table + 2 * k);
        if (k == 4) v = (i16)(c.member_list < s_repeat.variable_length ? c.member_list : s_repeat.variable_length);
        wr_i16(record + RR_TABLE + 2 * k, v);
    }
    blk_CopyPart(object + s_repeat.numeric, s_repeat.numeric_length, c.numeric, c.numeric_length, 0);
    rpt_SetNum(RN_ID, id);
    if (rpt_Num(RN_OCCURRENCE_ROWS) < 1) rpt_SetNum(RN_OCCURRENCE_ROWS, 1);
    if (rpt_Num(RN_COLUMNS) < 1 || rpt_CallerHasFile(c)) rpt_SetNum(RN_COLUMNS, 1);
    object = pnl_Current();
    if (c.character_length > 0)
        blk_CopyPart(object + s_repeat.character, s_repeat.character_length, c.character, c.character_length, 0);
    blk_CopyPart(object + s_repeat.variable, s_repeat.variable_length, c.variable, c.variable_length, 0);

    if (allocated != 0 || !found || remembered_count == 0) rpt_LayOut();
    if (rpt_Find(id) != 0) return 1;
    rpt_MarkField(rpt_Num(RN_VSCROLL_FIELD), id);
    rpt_MarkField(rpt_Num(RN_HSCROLL_FIELD), id);
    if (rpt_WindowShown()) {
        if (!found) {
            rpt_DrawBorder();
        } else if (rpt_Chr(RC_BORDER_STYLE) == remembered_style) {
            i16 n = 0;
            if (rpt_FileName(&n) != nullptr) rpt_LoadFile();
        } else {
            u8 style = rpt_Chr(RC_BORDER_STYLE);
            rpt_SetChr(RC_BORDER_STYLE, remembered_style);
            rpt_EraseBorder();
            rpt_SetChr(RC_BORDER_STYLE, style);
            rpt_DrawBorder();
        }
    }
    rpt_Find(id);
    hook_RepeatChanged(found ? 0 : 1);
    rpt_Find(id);
    return 0;
}

i16 rpt_Get(u8* block)
{
    CallerRepeat c;
    if (!rpt_OpenCaller(block, &c)) return 1;
    if (rpt_Find(rpt_CallerWord(c, RN_ID)) != 0) return 1;
    u8* object = pnl_Current();
    blk_CopyPart(c.numeric, c.numeric_length, object + s_repeat.numeric, s_repeat.numeric_length, 0);
    if (c.character_length > 0)
        blk_CopyPart(c.character, c.character_length, object + s_repeat.character, s_repeat.character_length, 0);
    i32 list = rpt_MemberListLength();
    if (c.variable_length <= 0 || c.member_list != 0) {
        i32 n = c.member_list < list ? c.member_list : list;
        if (n > 0) memcpy(c.variable, object + s_repeat.variable, (size_t)n);
        i32 extra = s_repeat.variable_length - list;
        i32 room = c.variable_length - c.member_list;
        if (extra > 0 && room > 0)
            memcpy(c.variable + c.member_list, object + s_repeat.variable + list, (size_t)(extra < room ? extra : room));
    } else {
        i32 n = c.variable_length < s_repeat.variable_length ? c.variable_length : s_repeat.variable_length;
        memcpy(c.variable, object + s_repeat.variable, (size_t)n);
        if (c.has_member_list) wr_i16(c.table + 8, (i16)list);
    }
    return 0;
}

// Ids of the occurrence records (2 and up) of the current group's members.
static std::vector<i16> rpt_OccurrenceIds()
{
    std::vector<i16> ids;
    CurrentField keep = fld_Current();
    i32 length = fld_SectionLength();
    for (i32 at = 0; at < length;) {
        i16 n = fld_RecordLengthAt(at);
        if (n <= 0) break;
        if (fld_SelectRecord(at) == 0 && fld_CurIsOccurrence() && rpt_MemberIndex(fld_Num(FN_MASTER_ID)) >= 0)
            ids.push_back(fld_CurId());
        at += n;
    }
    fld_Restore(keep);
    return ids;
}

static void rpt_DeleteOccurrences()
{
    i16 id = rpt_Num(RN_ID);
    for (i16 occurrence : rpt_OccurrenceIds()) {
        fld_DeleteById(occurrence);
        rpt_Find(id);
    }
}

i16 rpt_DetachMembers()
{
    i16 id = rpt_Num(RN_ID);
    rpt_DeleteOccurrences();
    if (rpt_Find(id) != 0) return 0;
    for (i16 k = 0, n = rpt_MemberCount(); k < n; ++k) {
        rpt_MarkField(rpt_MemberAt(k), 0);
        rpt_Find(id);
    }
    rpt_MarkField(rpt_Num(RN_VSCROLL_FIELD), 0);
    rpt_MarkField(rpt_Num(RN_HSCROLL_FIELD), 0);
    rpt_Find(id);
    return 0;
}

i16 rpt_Delete(u8* block)
{
    CallerRepeat c;
    if (!rpt_OpenCaller(block, &c)) return 1;
    i16 id = rpt_CallerWord(c, RN_ID);
    if (rpt_Find(id) != 0) return 1;
    hook_RepeatChanged(100);
    if (rpt_Find(id) != 0) return 1;
    rpt_EraseBorder();
    rpt_DetachMembers();
    if (rpt_Find(id) != 0) return 1;
    u8* object = pnl_Current();
    i32 record = s_repeat.record;
    i16 length = rd_i16(object + record);
    mem_Shift(object, record + length, -length);
    object = mem_Shrink(object, length);
    assert(object != nullptr);
    s_repeat = {};
    rpt_AdjustLengths(-length);
    fld_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

static i16 rpt_CellHeightPixels()
{
    const u8* state = wl_CurState();
    i16 h = state != nullptr ? rd_i16(state + WS_CELL_HEIGHT) : (i16)0;
    return h > 0 ? h : (i16)WL_DEFAULT_CELL_HEIGHT;
}

static i16 rpt_CellWidthPixels()
{
    const u8* state = wl_CurState();
    i16 w = state != nullptr ? rd_i16(state + WS_CELL_WIDTH) : (i16)0;
    return w > 0 ? w : (i16)WL_DEFAULT_CELL_WIDTH;
}

// Raises the panel's program-data length to `data_end` and its attribute
// area length to `attr_end` (the i32 words when the i16 ones overflow).
static void rpt_RaiseAreaLengths(i32 data_end, i32 attr_end)
{
    u8* g = pnl_CurGeometry();
    if (g == nullptr) return;
    auto raise = [&](int word, int word32, i32 want) {
        if (want <= cnv_GetDataLength() && word == offsetof(PanelHeaderGeometry, program_length)) return;
        if (want <= cnv_GetAttrAreaLength() && word == offsetof(PanelHeaderGeometry, program_count)) return;
        if (want <= 0x7FFF) {
            wr_i16(g + word, (i16)want);
        } else {
            wr_i16(g + word, -1);
            wr_i32(g + word32, want);
        }
    };
    raise(offsetof(PanelHeaderGeometry, program_length), offsetof(PanelHeaderGeometry, program_length32), data_end);
    raise(offsetof(PanelHeaderGeometry, program_count), offsetof(PanelHeaderGeometry, program_count32), attr_end);
}

// Stores one occurrence record through the field put.
static void rpt_PutOccurrence(i16 master, i16 occurrence, i16 row, i16 column, i16 data_offset, i16 tab)
{
    u8 block[2 + 8 + FN_OWN_SIZE] = {};
    wr_i16(block + 2, 8);
    wr_i16(block + 4, FN_OWN_SIZE);
    u8* n = block + 10;
    wr_i16(n + FN_OCCURRENCE, occurrence);
    wr_i16(n + FN_MASTER_ID, master);
    wr_i16(n + FN_ROW, row);
    wr_i16(n + FN_COLUMN, column);
    wr_i16(n + FN_DATA_OFFSET, data_offset);
    wr_i16(n + FN_TAB_NUMBER, tab);
    fld_PutDefinition(block);
}

i16 rpt_LayOut()
{
    if (!rpt_HasCurrent()) return 1;
    const i16 id = rpt_Num(RN_ID);
    CurrentField keep = fld_Current();
    rpt_DeleteOccurrences();
    if (rpt_Find(id) != 0) return 1;

    const i16 rows = (i16)rpt_AtLeast1(rpt_Num(RN_OCCURRENCE_ROWS));
    const i16 columns = (i16)rpt_AtLeast1(rpt_Num(RN_COLUMNS));
    const i16 count = rpt_MemberCount();
    std::vector<i16> members(count);
    for (i16 k = 0; k < count; ++k) members[k] = rpt_MemberAt(k);
    i32 bottom = rpt_Num(RN_ROW) + rpt_Num(RN_HEIGHT) / 10;
    if (i16 hbar = rpt_Num(RN_HSCROLL_FIELD); hbar > 0 && fld_SelectById(hbar) == 0) {
        i16 h = fld_Num(FN_HEIGHT);
        bottom -= h >= 11 ? h / 10 : 1;
    }
    rpt_Find(id);
    i16 spacing = rpt_Num(RN_SPACING);
    const bool blank_rows = s_repeat.character_length >= 4 && (rpt_Chr(RC_REPEAT_FLAGS) & 1);
    i32 gap = rpt_Num(RN_COLUMN_GAP);
    gap = gap < 0 ? -1 : gap * 8 / rpt_CellWidthPixels();

    // Occurrence 1: the members themselves.
    i32 occurrence_length = 0, min_data = INT32_MAX, min_attr = INT32_MAX;
    i32 first_row = 0, first_col = 0, height = 1, step = 1, tail = 0, width = 0;
    i16 previous_tab = 0, last_tab = 0;
    struct Member { i16 id, row, column, offset; bool has_data, enterable; };
    std::vector<Member> info;
    for (i16 k = 0; k < count; ++k) {
        if (members[k] <= 0 || fld_SelectById(members[k]) != 0 || fld_CurIsOccurrence()) continue;
        Member m{members[k], fld_Num(FN_ROW), fld_Num(FN_COLUMN), 0, fld_Num(FN_DATA_LENGTH) > 0, true};
        fld_SetNum(FN_REPEAT_ID, id);
        if (info.empty()) {
            first_row = m.row;
            first_col = m.column;
            i16 h10 = fld_Num(FN_HEIGHT);
            height = h10 == 0 || fld_CurKind() == FK_COMBO ? 16 / rpt_CellHeightPixels() : h10 / 10;
            if (height < 1) height = 1;
            i32 first_height = height;
            if (spacing < 0) {
                step = 1;
                height -= 1;
                if (height < 1) height = 1;
            } else if (blank_rows) {
                step = 1;
                height += spacing;
            } else {
                step = spacing + 1;
            }
            tail = step * height - first_height;
            if (tail < 0) tail = 0;
        } else if (spacing >= 0 && !blank_rows && m.row - first_row > spacing * height) {
            spacing = (i16)((m.row - first_row) / height);
            step = spacing + 1;
        }
        width = (m.column - first_col) * 10 + fld_Num(FN_WIDTH);
        i32 data = pnl_GetFieldDataOffset();
        m.offset = (i16)data;
        if (m.has_data) {
            occurrence_length += fld_Num(FN_DATA_LENGTH);
            if (data < min_data) min_data = data;
        }
        i32 attr = pnl_GetFieldAttrOffset();
        if (attr > 0 && attr < min_attr) min_attr = attr;
        char state = (char)fld_Chr(FC_INPUT_STATE);
        m.enterable = state != 'y' && state != 'h';
        if (m.enterable) {
            i16 at = fld_GetTabPosition(m.id);
            if (previous_tab != 0 && at != previous_tab + 1) {
                fld_RemoveFromTabOrder();
                fld_SetNum(FN_TAB_NUMBER, (i16)(at != 0 && at < previous_tab + 1 ? previous_tab : previous_tab + 1));
                fld_InsertInTabOrder(m.id);
                fld_SetIdListPosition();
                at = fld_GetTabPosition(m.id);
            }
            if (at != 0) previous_tab = at;
        }
        info.push_back(m);
        rpt_Find(id);
    }
    last_tab = previous_tab;
    rpt_Find(id);
    rpt_SetNum(RN_OCCURRENCE_LENGTH, (i16)occurrence_length);
    rpt_SetNum(RN_SPACING, spacing);
    i16 visible = rows;

    // Further occurrences, across the columns first.
    i16 occurrence = 0;
    for (i16 r = 0; r < rows && !info.empty(); ++r) {
        if (r >= 1 && bottom < (r + 1) * step * height + first_row - tail) {
            visible = r;
            break;
        }
        for (i16 c = 0; c < columns; ++c) {
            ++occurrence;
            if (occurrence == 1) continue;
            for (const Member& m : info) {
                i32 offset = 0;
                if (m.has_data && m.offset >= 0) {
                    offset = (i32)occurrence_length * (occurrence - 1) + m.offset;
                    if (offset >= 32768) offset = -1;
                } else if (m.has_data) {
                    offset = -1;
                }
                i16 tab = 0;
                if (m.enterable && last_tab != 0) tab = ++last_tab;
                rpt_PutOccurrence(m.id, occurrence, (i16)(m.row + r * step * height),
                                  (i16)(m.column + c * (width / 10 + gap)), (i16)offset, tab);
            }
            rpt_Find(id);
        }
    }
    if (rpt_Find(id) != 0) return 1;
    rpt_SetNum(RN_VISIBLE_ROWS, visible);
    if (!info.empty()) {
        i32 total = (i32)columns * rows;
        if (min_data != INT32_MAX) rpt_RaiseAreaLengths(min_data + occurrence_length * total, 0);
        if (min_attr != INT32_MAX) rpt_RaiseAreaLengths(0, min_attr + (i32)count * total - 1);
    }
    fld_Restore(keep);
    rpt_Find(id);
    return 0;
}

// ---------------------------------------------------------------------------
// Border
// ---------------------------------------------------------------------------

static void rpt_Box(FrameCode frame, FrameCode erase)
{
    const u8* g = pnl_CurGeometry();
    i16 prow = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : (i16)0;
    i16 pcol = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : (i16)0;
    drw_DrawBox((i16)(rpt_Num(RN_ROW) + prow), (i16)(rpt_Num(RN_COLUMN) + pcol), rpt_Num(RN_WIDTH),
                rpt_Num(RN_HEIGHT), frame, erase, 0);
}

i16 rpt_DrawBorder()
{
    if (!rpt_HasCurrent()) return 0;
    i16 id = rpt_Num(RN_ID);
    u8 style = rpt_Chr(RC_BORDER_STYLE);
    if (style != 0 && rpt_WindowShown()) rpt_Box((FrameCode)(style == 'l' ? 'R' : style), (FrameCode)0);
    rpt_Find(id);
    i16 n = 0;
    if (rpt_FileName(&n) != nullptr) rpt_LoadFile();
    rpt_Find(id);
    return 0;
}

i16 rpt_EraseBorder()
{
    if (!rpt_HasCurrent() || !rpt_WindowShown()) return 0;
    u8 style = rpt_Chr(RC_BORDER_STYLE);
    if (style == 0) return 0;
    i16 id = rpt_Num(RN_ID);
    rpt_SetChr(RC_BORDER_STYLE, 0);
    rpt_Box((FrameCode)0, (FrameCode)(style == 'l' ? 'R' : style));
    rpt_Find(id);
    rpt_SetChr(RC_BORDER_STYLE, style);
    return 0;
}

// ---------------------------------------------------------------------------
// Occurrence fields and their data
// ---------------------------------------------------------------------------

// Calls f on every field record of the current group from the first
// member's record on (the record is current); f answers true to stop. The
// current group is found again around each call.
template <typename F>
static bool rpt_WalkFields(F f)
{
    i16 id = rpt_Num(RN_ID);
    i32 start = fld_RecordOffsetOf(rpt_MemberAt(0));
    if (start < 0) start = 0;
    i32 length = fld_SectionLength();
    for (i32 at = start; at < length;) {
        i16 n = fld_RecordLengthAt(at);
        if (n <= 0) break;
        if (fld_SelectRecord(at) == 0 && fld_Num(FN_REPEAT_ID) == id) {
            if (f()) return true;
            rpt_Find(id);
        }
        at += n;
    }
    return false;
}

static bool rpt_Skipped()
{
    char state = (char)fld_Chr(FC_INPUT_STATE);
    u8* sb = pnl_CurStateByte(fld_CurIsOccurrence() ? fld_Num(FN_MASTER_ID) : fld_CurId());
    return state == 'y' || state == 'g' || (sb != nullptr && (*sb & (FSB_STATE_Y | FSB_STATE_G)) != 0);
}

i16 rpt_SelectOccurrenceField(i16 id, i16 master, i16 n, bool exact)
{
    if (!rpt_HasCurrent()) return 1;
    i16 group = rpt_Num(RN_ID);
    CurrentField keep = fld_Current();
    bool hit = rpt_WalkFields([&]() {
        i16 own = fld_CurId();
        bool occ = fld_CurIsOccurrence();
        i16 m = occ ? fld_Num(FN_MASTER_ID) : own;
        if (!(own == id || own == master || m == master || (occ && m == id))) return false;
        i16 k = fld_Num(FN_OCCURRENCE) < 1 ? (i16)1 : fld_Num(FN_OCCURRENCE);
        return exact ? k == n : (k >= n && !rpt_Skipped());
    });
    rpt_Find(group);
    if (!hit) fld_Restore(keep);
    return hit ? 0 : 1;
}

i16 rpt_FirstEnterableField()
{
    if (!rpt_HasCurrent()) return 0;
    i16 group = rpt_Num(RN_ID);
    i16 first = rpt_MemberAt(0);
    const u8* options = wl_CurOptions();
    bool in_view = options != nullptr && options[WO_SCROLL] == WL_SCROLL_REPEAT;
    CurrentField keep = fld_Current();
    i16 found = 0;
    rpt_WalkFields([&]() {
        if (rpt_Skipped()) return false;
        if (in_view && cnv_IsFieldInView() == 0) return false;
        found = fld_CurId();
        return true;
    });
    fld_Restore(keep);
    rpt_Find(group);
    return found != 0 ? found : first;
}

const u8* rpt_GetOccurrenceText(i16* length)
{
    *length = 0;
    if (!fld_HasCurrent()) return nullptr;
    CurrentRepeat saved = s_repeat;
    const u8* result = nullptr;
    if (rpt_FindOfField() == 0) {
        i16 member = fld_CurIsOccurrence() ? fld_Num(FN_MASTER_ID) : fld_CurId();
        i16 index = rpt_MemberIndex(member), count = rpt_MemberCount();
        i32 n = 0;
        const u8* extra = rpt_Extra(&n);
        // counts and lengths must lie inside the variable part
        if (index >= 0 && extra != nullptr && rd_i16(extra) != RPT_FILE_MARK && n >= 4 * count) {
            i16 occ = fld_Num(FN_OCCURRENCE) < 1 ? (i16)1 : fld_Num(FN_OCCURRENCE);
            i32 k = (i32)rpt_Num(RN_FIRST_VISIBLE) + occ - 1;  // absolute, from 0
            i32 texts = 4 * count, skip = 0;
            for (i16 m = 0; m < index; ++m) {
                i32 cm = rd_i16(extra + 2 * m), lm = rd_i16(extra + 2 * (count + m));
                if (cm < 0 || lm < 0) return s_repeat = saved, nullptr;
                skip += cm * lm;
            }
            i32 cm = rd_i16(extra + 2 * index), lm = rd_i16(extra + 2 * (count + index));
            i32 at = texts + skip + k * lm;
            if (cm > k && lm > 0 && k >= 0 && at + lm <= n) {
                *length = (i16)lm;
                result = extra + at;
            }
        }
    }
    s_repeat = saved;
    return result;
}

u8* rpt_FieldDataPointer()
{
    if (!fld_HasCurrent()) return nullptr;
    u8* data = fld_BoundArea(1);
    i32 own = pnl_GetFieldDataOffset();
    i32 n = fld_Num(FN_DATA_LENGTH);
    CurrentRepeat saved = s_repeat;
    u8* result = nullptr;
    if (rpt_FindOfField() != 0) {
        result = data != nullptr ? cnv_BoundSlice(data, own, n) : nullptr;
    } else {
        i32 length = rpt_Num(RN_OCCURRENCE_LENGTH);
        i32 first = rpt_Num(RN_FIRST_VISIBLE);
        if (first < 0) first = 0;
        i16 b = rpt_Num(RN_BUFFER_NUMBER);
        u8* ca = pnl_CurConverseArea();
        if (b != 1 && b != 2) {
            if (data != nullptr) result = cnv_BoundSlice(data, own + length * first, n);
        } else if (ca != nullptr) {
            int i = b - 1;
            u32 pointer = rd_u32(ca + offsetof(PanelConverseArea, slot_data) + 4 * i);
            i32 buffered = rd_i16(ca + offsetof(PanelConverseArea, slot_count) + 2 * i);
            i32 from = rd_i16(ca + offsetof(PanelConverseArea, slot_first) + 2 * i);
            i32 base_offset = rd_i32(ca + offsetof(PanelConverseArea, slot_data_offset) + 4 * i);
            // The value lies at (first_visible - first buffered) rows into the
            // buffer plus the occurrence's offset from the first member; it
            // must lie wholly inside the buffered rows.
            i32 at = (first - from) * length + own - base_offset;
            bool held = from >= 0 && buffered > 0 && at >= 0 && at + n <= buffered * length;
            if (held) {
                if (pointer == 0) {
                    u8* rows = rpt_SlotRows((i16)-(i + 1));
                    if (rows != nullptr) result = rows + at;
                } else if (pointer == 1) {
                    if (data != nullptr) result = cnv_BoundSlice(data, base_offset + at, n);
                } else if (pointer != 2) {
                    // a caller buffer of `buffered` rows
                    result = reinterpret_cast<u8*>((uintptr_t)pointer) + at;
                }
                // pointer 2 (the command-string interface's virtual rows) has no rows here
            }
        }
    }
    s_repeat = saved;
    return result;
}

u8 rpt_OccurrenceAttribute(const u8* table, char kind, i16 n)
{
    if (table == nullptr || !fld_HasCurrent()) return 0;
    CurrentRepeat saved = s_repeat;
    u8 result = 0;
    if (rpt_FindOfField() != 0) {
        result = table[0];
    } else {
        i16 own = fld_Num(FN_OCCURRENCE) < 1 ? (i16)1 : fld_Num(FN_OCCURRENCE);
        i32 k = n == -1 ? (i32)rpt_Num(RN_FIRST_VISIBLE) + own - 1 : (i32)(n < 1 ? 1 : n) - 1;
        // member_count bytes per occurrence (the word itself: the table's
        // shape does not depend on the stored member list)
        i32 count = rpt_Num(RN_MEMBER_COUNT) < 0 ? 0 : rpt_Num(RN_MEMBER_COUNT);
        i16 b = rpt_Num(RN_BUFFER_NUMBER);
        if (k < 0 || k >= rpt_TotalOccurrences()) {
            // Both kinds stop at the end of the table.
            result = kind == 't' ? (u8)'o' : (u8)0;
        } else if (b != 1 && b != 2) {
            result = table[count * k];
        } else if (u8* ca = pnl_CurConverseArea()) {
            int i = b - 1;
            int slot = kind == 't' ? offsetof(PanelConverseArea, slot_table) : offsetof(PanelConverseArea, slot_attributes);
            u32 pointer = rd_u32(ca + slot + 4 * i);
            i32 from = rd_i16(ca + offsetof(PanelConverseArea, slot_first) + 2 * i);
            i32 buffered = rd_i16(ca + offsetof(PanelConverseArea, slot_count) + 2 * i);
            if (pointer == 1) {
                bool inside = from >= 0 && k >= from && k < from + buffered;
                result = inside ? table[count * (k - from)] : (u8)0;
            } else if (pointer != 0 && pointer != 2) {
                i32 row = k - from;
                if (from >= 0 && row >= 0 && row < buffered) {
                    i32 attr_base = rd_i32(ca + offsetof(PanelConverseArea, slot_attr_offset) + 4 * i);
                    i32 index = count * row + pnl_GetFieldAttrOffset() - attr_base;
                    if (index >= 0 && index < count * buffered)
                        result = reinterpret_cast<const u8*>((uintptr_t)pointer)[index];
                }
            }
        }
    }
    s_repeat = saved;
    return result;
}
