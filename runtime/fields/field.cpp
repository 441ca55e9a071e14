// Field records: the current field, selection, texts, where a field's
// value, caption and colour come from, and the section bookkeeping that the
// field code shares.
#include "runtime/fields/field.h"

#include <cassert>
#include <cstdint>
#include <vector>

#include "runtime/fields/converse.h"
#include "runtime/fields/picture.h"
#include "runtime/store/group.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/util.h"

static CurrentField s_cur = {};

// The converse calls' mode word (see fld_ConverseModeWord).
static i16 s_modeWord = 0;

// Today's date as the program date of a date field whose Value asks for it
// (see fld_GetValueText): the longest program date has a digit for every
// position of the longest picture and the two separators of the '/' layout.
static char s_today[PIC_MAX + 2];

// Repeat-group records as this file reads them: the length table at +2
// (entry 0 its size, entry 1 the numeric part's), the numeric part behind it.
enum {
    RG_ID = 0,
    RG_OCCURRENCE_ROWS = 10,
    RG_FIRST_VISIBLE = 16,
    RG_COLUMNS = 22,
    RG_BUFFER_NUMBER = 38,
    RG_OCCURRENCE_LENGTH = 40,
    RG_MEMBER_COUNT = 42,
};

// Converse-area words that hold the caller's data-area addresses.
enum {
    PCA_AREA1 = 4,
    PCA_AREA2 = 8,
    PCA_AREA3 = 12,
    PCA_AREA5 = 28,
};

// ---------------------------------------------------------------------------
// The panel object and its field section
// ---------------------------------------------------------------------------

// The current panel object with its data in memory, or null.
static u8* fld_Obj()
{
    u8* o = pnl_Current();
    if (o == nullptr || rd_i32(o + PNL_DATA_LENGTH_OFS) == 0) return nullptr;
    return o;
}

i32 fld_SectionLength()
{
    u8* o = fld_Obj();
    return o ? pnl_SectionLength(o, PSEC_FIELDS) : 0;
}

i16 fld_OffsetTableIds()
{
    u8* o = fld_Obj();
    return o ? (i16)(pnl_SectionLength(o, PSEC_OFFSET_TABLE) / 4) : 0;
}

i16 fld_RecordLengthAt(i32 at)
{
    u8* o = fld_Obj();
    if (o == nullptr) return 0;
    i32 len = pnl_SectionLength(o, PSEC_FIELDS);
    if (at < 0 || at + 2 > len) return 0;
    i16 rl = rd_i16(o + pnl_Selection().section[PSEC_FIELDS] + at);
    if (rl <= 0 || at + rl > len) return 0;
    return rl;
}

i32 fld_RecordOffsetOf(i16 id)
{
    u8* o = fld_Obj();
    if (o == nullptr || id < 1 || id > fld_OffsetTableIds()) return -1;
    i32 entry = rd_i32(o + pnl_Selection().section[PSEC_OFFSET_TABLE] + 4 * (id - 1));
    if (entry <= 0 || entry - 1 >= pnl_SectionLength(o, PSEC_FIELDS)) return -1;
    return entry - 1;
}

// The parts of one stored record, checked against the room it has.
struct RecordParts {
    i16 length;
    i16 table;
    i16 numeric;
    i16 character;
    i16 texts;
    bool occurrence;
};

// Checks the record at `rec` with `room` bytes to the section's end: its
// length, its table and parts must lie within it, the numeric part must hold
// at least an occurrence's 20 bytes, and a field must have entries 0 to 3.
// An occurrence's parts beyond its numeric part are not read.
static bool fld_CheckRecord(const u8* rec, i32 room, RecordParts* out)
{
    if (room < 6) return false;
    RecordParts p = {};
    p.length = rd_i16(rec + FR_LENGTH);
    if (p.length < 6 || p.length > room) return false;
    p.table = rd_i16(rec + FR_TABLE);
    if (p.table < OCC_TABLE_SIZE || (p.table & 1) || FR_TABLE + p.table > p.length) return false;
    p.numeric = rd_i16(rec + FR_TABLE + 2 * FRT_NUMERIC);
    if (p.numeric < FN_OWN_SIZE || FR_TABLE + p.table + p.numeric > p.length) return false;
    p.occurrence = rd_i16(rec + FR_TABLE + p.table + FN_OCCURRENCE) >= 2;
    if (!p.occurrence) {
        if (p.table < FR_MIN_TABLE) return false;
        p.character = rd_i16(rec + FR_TABLE + 2 * FRT_CHARACTER);
        p.texts = rd_i16(rec + FR_TABLE + 2 * FRT_TEXTS);
        if (p.character < 0 || p.texts < 0) return false;
        if ((i32)FR_TABLE + p.table + p.numeric + p.character + p.texts > p.length) return false;
    }
    *out = p;
    return true;
}

// ---------------------------------------------------------------------------
// The current field
// ---------------------------------------------------------------------------

CurrentField fld_Current() { return s_cur; }
void fld_Restore(const CurrentField& saved) { s_cur = saved; }
void fld_ClearCurrent() { s_cur = {}; }

// The object when the current field's offsets are still good: the panel is
// the one they were taken in, and the own record still carries the id.
static u8* fld_CurObj()
{
    if (s_cur.definition == 0) return nullptr;
    u8* o = fld_Obj();
    if (o == nullptr || pnl_Selection().serial != s_cur.serial) return nullptr;
    i32 sec = pnl_Selection().section[PSEC_FIELDS];
    i32 len = pnl_SectionLength(o, PSEC_FIELDS);
    if (s_cur.record < sec || s_cur.own + FN_OWN_SIZE > sec + len || s_cur.texts > sec + len) return nullptr;
    if (rd_i16(o + s_cur.own + FN_FIELD_ID) != s_cur.id) return nullptr;
    // The definition's table must still give the parts where they were
    // taken (a put rewrites tables), its texts within the section; an
    // occurrence's definition is another record, which may have moved on
    // its own: it must still be its master.
    if (s_cur.part_lengths < sec || s_cur.definition + FN_OWN_SIZE > sec + len) return nullptr;
    const u8* t = o + s_cur.part_lengths;
    if (rd_i16(t + 2 * FRT_TABLE) != s_cur.definition - s_cur.part_lengths ||
        rd_i16(t + 2 * FRT_NUMERIC) != s_cur.character - s_cur.definition ||
        rd_i16(t + 2 * FRT_CHARACTER) != s_cur.texts - s_cur.character ||
        s_cur.texts + rd_i16(t + 2 * FRT_TEXTS) > sec + len)
        return nullptr;
    if (s_cur.own != s_cur.definition &&
        rd_i16(o + s_cur.definition + FN_FIELD_ID) != rd_i16(o + s_cur.own + FN_MASTER_ID))
        return nullptr;
    return o;
}

bool fld_HasCurrent() { return fld_CurObj() != nullptr; }

u8* fld_CurRecord()
{
    u8* o = fld_CurObj();
    return o ? o + s_cur.record : nullptr;
}
u8* fld_CurPartLengths()
{
    u8* o = fld_CurObj();
    return o ? o + s_cur.part_lengths : nullptr;
}
u8* fld_CurOwn()
{
    u8* o = fld_CurObj();
    return o ? o + s_cur.own : nullptr;
}
u8* fld_CurDefinition()
{
    u8* o = fld_CurObj();
    return o ? o + s_cur.definition : nullptr;
}
u8* fld_CurCharacter()
{
    u8* o = fld_CurObj();
    return o ? o + s_cur.character : nullptr;
}
u8* fld_CurTexts()
{
    u8* o = fld_CurObj();
    return o ? o + s_cur.texts : nullptr;
}

static i16 fld_TableEntry(int k)
{
    u8* t = fld_CurPartLengths();
    if (t == nullptr || 2 * k + 2 > rd_i16(t)) return 0;
    return rd_i16(t + 2 * k);
}

i16 fld_CurTableLength() { return fld_TableEntry(FRT_TABLE); }
i16 fld_CurNumericLength() { return fld_TableEntry(FRT_NUMERIC); }
i16 fld_CurCharacterLength() { return fld_TableEntry(FRT_CHARACTER); }
i16 fld_CurTextsLength() { return fld_TableEntry(FRT_TEXTS); }

// The part a numeric word at `offset` of `width` bytes comes from, or null.
static u8* fld_NumPlace(int offset, int width)
{
    if (offset < 0) return nullptr;
    if (offset + width <= FN_OWN_SIZE) return fld_CurOwn();
    if (offset + width > fld_CurNumericLength()) return nullptr;
    return fld_CurDefinition();
}

i16 fld_Num(int offset)
{
    u8* p = fld_NumPlace(offset, 2);
    return p ? rd_i16(p + offset) : 0;
}

i32 fld_Num32(int offset)
{
    u8* p = fld_NumPlace(offset, 4);
    return p ? rd_i32(p + offset) : 0;
}

void fld_SetNum(int offset, i16 value)
{
    u8* p = fld_NumPlace(offset, 2);
    if (p != nullptr) wr_i16(p + offset, value);
}

u8 fld_Chr(int offset)
{
    u8* c = fld_CurCharacter();
    if (c == nullptr || offset < 0 || offset >= fld_CurCharacterLength()) return 0;
    return c[offset];
}

void fld_SetChr(int offset, u8 value)
{
    u8* c = fld_CurCharacter();
    if (c != nullptr && offset >= 0 && offset < fld_CurCharacterLength()) c[offset] = value;
}

i16 fld_CurId() { return fld_HasCurrent() ? s_cur.id : 0; }

bool fld_CurIsOccurrence() { return fld_HasCurrent() && s_cur.own != s_cur.definition; }

char fld_CurKind()
{
    char k = (char)fld_Chr(FC_CONTROL_TYPE);
    return k == 0 ? (char)FK_ENTRY : k;
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

i16 fld_SelectRecord(i32 at)
{
    s_cur = {};
    u8* o = fld_Obj();
    if (o == nullptr) return -1;
    i32 sec = pnl_Selection().section[PSEC_FIELDS];
    i32 len = pnl_SectionLength(o, PSEC_FIELDS);
    if (at < 0 || at >= len) return -1;
    RecordParts p;
    if (!fld_CheckRecord(o + sec + at, len - at, &p)) return -1;

    CurrentField c = {};
    c.serial = pnl_Selection().serial;
    c.record = sec + at;
    c.own = sec + at + FR_TABLE + p.table;
    c.id = rd_i16(o + c.own + FN_FIELD_ID);
    if (p.occurrence) {
        // The definition is the master's: it must be there and be a field
        // or master itself, so that selection never goes further.
        i16 master = rd_i16(o + c.own + FN_MASTER_ID);
        i32 mat = fld_RecordOffsetOf(master);
        if (mat < 0 || mat == at) return -1;
        RecordParts m;
        if (!fld_CheckRecord(o + sec + mat, len - mat, &m) || m.occurrence) return -1;
        if (rd_i16(o + sec + mat + FR_TABLE + m.table + FN_FIELD_ID) != master) return -1;
        c.part_lengths = sec + mat + FR_TABLE;
        c.definition = c.part_lengths + m.table;
        c.character = c.definition + m.numeric;
        c.texts = c.character + m.character;
    } else {
        c.part_lengths = sec + at + FR_TABLE;
        c.definition = c.own;
        c.character = c.definition + p.numeric;
        c.texts = c.character + p.character;
    }
    s_cur = c;
    return 0;
}

i16 fld_SelectAtOffset(i32 section_length, i32 offset)
{
    if (offset >= section_length) return 0;
    i16 rl = fld_RecordLengthAt(offset);
    if (rl <= 0) return 0;
    fld_SelectRecord(offset);
    return rl;
}

i16 fld_SelectById(i16 id)
{
    i32 at = fld_RecordOffsetOf(id);
    if (at < 0 || fld_SelectRecord(at) != 0) {
        s_cur = {};
        return -1;
    }
    if (s_cur.id != id) {
        s_cur = {};
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

i16 unit_FieldTextOffset(i16 n)
{
    i16 table = fld_CurTableLength();
    i32 sum = 0;
    for (i16 k = 1; k <= n && k <= FTXT_COUNT; ++k) {
        int e = FRT_TEXT1 + k - 1;
        if (2 * e + 2 > table) break;
        i16 len = fld_TableEntry(e);
        if (len > 0) sum += len;
    }
    return sum > 0x7FFF ? (i16)0x7FFF : (i16)sum;
}

const u8* fld_GetText(i16 n, i16* length)
{
    *length = 0;
    if (n < 1 || n > FTXT_COUNT || !fld_HasCurrent()) return nullptr;
    int e = FRT_TEXT1 + n - 1;
    if (2 * e + 2 > fld_CurTableLength()) return nullptr;
    i16 len = fld_TableEntry(e);
    if (len <= 0) return nullptr;
    i32 at = unit_FieldTextOffset((i16)(n - 1));
    i32 room = fld_CurTextsLength() - at;
    if (room <= 0) return nullptr;
    *length = len < room ? len : (i16)room;
    return fld_CurTexts() + at;
}

const u8* fld_GetValueText(i16* length)
{
    i16 stored = 0;
    const u8* v = fld_GetText(FTXT_VALUE, &stored);
    *length = 0;
    if (v == nullptr) return nullptr;
    i16 trimmed = ut_TrimmedLength(reinterpret_cast<const char*>(v), stored);
    // A numeric value keeps one trailing position that its data length
    // counts: the place of a separate sign.
    if (fld_Chr(FC_DATA_TYPE) == FDT_NUMERIC && stored == trimmed + 1 && fld_Num(FN_DATA_LENGTH) == trimmed + 1)
        trimmed = stored;
    if (trimmed == 0) return nullptr;
    // "t" in a date field stands for the day the value is read.
    if (fld_Chr(FC_DATA_TYPE) == FDT_DATE && v[0] == 't') {
        i16 n = fld_TodayForPicture(s_today, (i16)sizeof s_today);
        if (n > (i16)sizeof s_today) n = (i16)sizeof s_today;
        if (n <= 0) return nullptr;
        *length = n;
        return reinterpret_cast<const u8*>(s_today);
    }
    *length = trimmed;
    return v;
}

bool fld_GetPicField(PicField* out)
{
    assert(out != nullptr);
    *out = PicField{};
    if (!fld_HasCurrent()) return false;
    i16 n = 0;
    const u8* format = fld_GetText(FTXT_FORMAT, &n);
    // A loaded panel's attributes part is never shorter than the layout's.
    pic_FieldFromParts(fld_CurDefinition(), fld_CurNumericLength(), fld_CurCharacter(), fld_CurCharacterLength(),
                       reinterpret_cast<const char*>(format), n, pnl_CurAttributes(), PHB_ATTRIBUTES_SIZE, out);
    return true;
}

i16 fld_TodayForPicture(char* out, i16 out_capacity)
{
    PicField f;
    if (!fld_GetPicField(&f)) return 0;
    // The positions are those the field's values are converted and shown
    // with: the effective picture, expanded.
    char buffer[PIC_SIGN_MOVE_MAX];
    i16 n = 0;
    const char* picture = pic_EffectivePicture(&f, buffer, &n);
    PicExpansion e;
    pic_ExpandRepeats(&f, picture, n, &e);
    if (pic_CountDateLetters(e.text, e.length, 'M') + pic_CountDateLetters(e.text, e.length, 'D') +
            pic_CountDateLetters(e.text, e.length, 'Y') ==
        0)
        return 0;
    return pic_TodayForPicture(e.text, e.length, f.date_format, out, out_capacity, nullptr);
}

const u8* fld_GetCaptionText(i16* length) { return fld_GetText(FTXT_CAPTION, length); }
const u8* fld_GetRangeText(i16* length) { return fld_GetText(FTXT_RANGE, length); }
const u8* fld_GetDiscreteValuesText(i16* length) { return fld_GetText(FTXT_DISCRETE, length); }

// ---------------------------------------------------------------------------
// Repeat groups, as far as fields read them
// ---------------------------------------------------------------------------

struct RepeatInfo {
    i16 first_visible;
    i16 occurrence_length;
    i16 member_count;
    i16 buffer_number;
};

// The numbers of repeat group `id` of the current panel; false when the
// section has no such group.
static bool fld_FindRepeat(i16 id, RepeatInfo* out)
{
    u8* o = fld_Obj();
    if (o == nullptr || id == 0) return false;
    const u8* sec = o + pnl_Selection().section[PSEC_REPEATS];
    i32 len = pnl_SectionLength(o, PSEC_REPEATS);
    i32 at = 0;
    while (at + 6 <= len) {
        i16 rl = rd_i16(sec + at);
        if (rl <= 0 || at + rl > len) break;
        i16 table = rd_i16(sec + at + 2);
        i16 numeric = table >= 4 ? rd_i16(sec + at + 4) : 0;
        const u8* num = sec + at + 2 + table;
        if (table >= 4 && numeric >= 2 && 2 + table + numeric <= rl && rd_i16(num + RG_ID) == id) {
            auto word = [&](int ofs) -> i16 { return ofs + 2 <= numeric ? rd_i16(num + ofs) : (i16)0; };
            out->first_visible = word(RG_FIRST_VISIBLE);
            out->occurrence_length = word(RG_OCCURRENCE_LENGTH);
            out->member_count = word(RG_MEMBER_COUNT);
            out->buffer_number = word(RG_BUFFER_NUMBER);
            if (out->first_visible < 0) out->first_visible = 0;
            if (out->member_count < 0) out->member_count = 0;
            return true;
        }
        at += rl;
    }
    return false;
}

// The own occurrence number, 0 counting as 1.
static i16 fld_OwnOccurrence()
{
    i16 occ = fld_Num(FN_OCCURRENCE);
    return occ < 1 ? (i16)1 : occ;
}

// ---------------------------------------------------------------------------
// Program offsets and the caller's areas
// ---------------------------------------------------------------------------

i32 pnl_GetFieldDataOffset()
{
    if (!fld_HasCurrent()) return 0;
    i16 own = fld_Num(FN_DATA_OFFSET);
    if (own >= 0) return own;
    i32 base = fld_Num32(FN_DATA_OFFSET32);
    i16 occ = fld_Num(FN_OCCURRENCE);
    RepeatInfo r;
    if (occ >= 2 && fld_FindRepeat(fld_Num(FN_REPEAT_ID), &r)) base += (i32)(occ - 1) * r.occurrence_length;
    return base;
}

i32 pnl_GetFieldAttrOffset()
{
    if (!fld_HasCurrent()) return 0;
    i16 n = fld_Num(FN_PROGRAM_NUMBER);
    if (n >= 0) return n;
    return fld_Num32(FN_PROGRAM_NUMBER32);
}

u8 fld_OccurrenceAttribute(const u8* area, i16 occurrence)
{
    i32 attr = pnl_GetFieldAttrOffset();
    if (area == nullptr || attr <= 0) return 0;
    const u8* table = area + (attr - 1);
    // Inside a repeat group: bounded by the table's occurrences, buffers
    // applied.
    return rpt_OccurrenceAttribute(table, 'a', occurrence);
}

i16 fld_ConverseModeWord() { return s_modeWord; }
void fld_SetConverseModeWord(i16 mode) { s_modeWord = mode; }

u8* fld_BoundArea(int area)
{
    if (s_modeWord & 1) return nullptr;
    u8* ca = pnl_CurConverseArea();
    if (ca == nullptr) return nullptr;
    int at = area == 1 ? PCA_AREA1 : area == 2 ? PCA_AREA2 : area == 3 ? PCA_AREA3 : area == 5 ? PCA_AREA5 : -1;
    if (at < 0) return nullptr;
    u32 address = rd_u32(ca + at);
    return address ? reinterpret_cast<u8*>((uintptr_t)address) : nullptr;
}

u8* fld_ProgramDataPointer()
{
    u8* data = fld_BoundArea(1);
    if (data == nullptr) return nullptr;
    i32 at = pnl_GetFieldDataOffset();
    RepeatInfo r;
    if (fld_FindRepeat(fld_Num(FN_REPEAT_ID), &r)) {
        if (r.buffer_number != 0) return rpt_FieldDataPointer();  // the rows of the group's buffer
        at += (i32)r.occurrence_length * r.first_visible;
    }
    // A field that the caller's area does not wholly hold has no program data.
    return cnv_BoundSlice(data, at, fld_Num(FN_DATA_LENGTH));
}

// ---------------------------------------------------------------------------
// Override entries
// ---------------------------------------------------------------------------

i16 fld_GetOverrideKeyId()
{
    if (!fld_HasCurrent()) return 0;
    i16 master = fld_Num(FN_MASTER_ID);
    if (fld_Num(FN_OCCURRENCE) >= 2 && master != 0) return master;
    return fld_Num(FN_FIELD_ID);
}

i16 fld_GetItemLength()
{
    i16 n = fld_Num(FN_ITEM_LENGTH);
    return n < 1 ? (i16)1 : n;
}

i16 fld_GetListEntryCount()
{
    i16 shown = fld_Num(FN_DISPLAY_LENGTH);
    return shown <= 0 ? (i16)0 : (i16)(shown / fld_GetItemLength());
}

i16 fld_GetValueSlotLength()
{
    char kind = fld_CurKind();
    if (kind == FK_VSCROLL || kind == FK_HSCROLL) return 2;
    if (kind == FK_LIST) {
        i32 slot = (i32)fld_GetItemLength() + 2;  // no wrap for a damaged item length
        return slot > 0x7FFF ? (i16)0x7FFF : (i16)slot;
    }
    if (kind == FK_COMBO) return fld_GetItemLength();
    i16 shown = fld_Num(FN_DISPLAY_LENGTH), data = fld_Num(FN_DATA_LENGTH);
    return shown > data ? shown : data;
}

// True when the current panel keeps program values the older way (its
// attribute byte 67 has bit 7).
static bool fld_OldDataHandling()
{
    u8* attributes = pnl_CurAttributes();
    return attributes && (attributes[offsetof(PanelHeaderAttributes, flags67)] & PA67_OLD_DATA_HANDLING);
}

i16 fld_OverrideKey(i16 occ, bool value)
{
    char kind = fld_CurKind();
    if (occ < 1) occ = 1;
    RepeatInfo r;
    if (fld_FindRepeat(fld_Num(FN_REPEAT_ID), &r)) {
        bool relative = value && (kind == FK_IMAGE || (s_modeWord != 0 && fld_BoundArea(1) != nullptr) ||
                                  fld_OldDataHandling());
        if (!relative) occ = (i16)(occ + r.first_visible);
    }
    return occ;
}

// The occurrence key of the current field's own occurrence.
static i16 fld_OverrideOccurrence(bool value) { return fld_OverrideKey(fld_OwnOccurrence(), value); }

u8* fld_FindOverrideEntry(i16 key_occ, bool slot_needed, bool value_flag)
{
    u8* area = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (area == nullptr || list == nullptr || !fld_HasCurrent()) return nullptr;
    i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
    i16 key = fld_GetOverrideKeyId();
    bool any_occurrence = fld_CurKind() == FK_LIST;
    i16 slot = fld_GetValueSlotLength();
    for (i32 at = 0; at + OVR_VALUE <= total;) {
        u8* e = list + at;
        i16 el = rd_i16(e + OVR_LENGTH);
        if (el < OVR_VALUE || at + el > total) break;
        if (rd_i16(e + OVR_KEY) == key && (any_occurrence || rd_i16(e + OVR_OCCURRENCE) == key_occ)) {
            if (!slot_needed) return e;
            if (el >= OVR_VALUE + slot && (!value_flag || (e[OVR_FLAGS] & OVF_VALUE))) return e;
        }
        at += el;
    }
    return nullptr;
}

u8* fld_ProvideOverrideEntry(i16 key_occ, i32 size)
{
    u8* area = pnl_CurConverseArea();
    u8* list = pnl_CurOverrideList();
    if (area == nullptr || list == nullptr || size > 0x7FFF) return nullptr;
    i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
    u8* same = fld_FindOverrideEntry(key_occ, false, false);
    i32 at = same != nullptr ? (i32)(same - list) : total;
    i32 old = same != nullptr ? rd_i16(same + OVR_LENGTH) : 0;
    i32 grow = size > old ? size - old : 0;
    i32 list_at = pnl_Selection().override_list - pnl_Selection().converse_area;
    if (grow > 0) {
        if (total + grow > 0x7FFF) return nullptr;
        if (fld_ResizeConverseArea(list_at + at + old, grow) != 0) return nullptr;
        area = pnl_CurConverseArea();
        wr_i16(area + PCA_OVERRIDE_LENGTH_OFS, (i16)(total + grow));
    }
    u8* e = pnl_CurOverrideList() + at;
    if (same == nullptr) {
        wr_i16(e + OVR_KEY, fld_GetOverrideKeyId());
        wr_i16(e + OVR_OCCURRENCE, key_occ);
    }
    if (grow > 0) wr_i16(e + OVR_LENGTH, (i16)(old + grow));
    return e;
}

// The entry of the current field's occurrence (see fld_OverrideKey).
static const u8* fld_LookupOverride(bool value)
{
    return fld_FindOverrideEntry(fld_OverrideOccurrence(value), value, value);
}

// The value entry of the current field's occurrence, created when missing:
// an entry of its key and occurrence without room for the slot (an
// attribute entry, or a value entry of a shorter slot) grows in place to
// 8 + slot + 1 bytes rounded up to even, else a new entry of that size goes
// at the end of the list; a new slot is zero-filled. The state byte of the
// key id gets the pending bit, also when the entry was there. Null when the
// converse area cannot grow; the panel object may move.
static u8* fld_ProvideValueEntry()
{
    i16 occ = fld_OverrideOccurrence(true);
    u8* e = fld_FindOverrideEntry(occ, true, true);
    if (e == nullptr) {
        i32 slot = fld_GetValueSlotLength();
        if (slot < 1) return nullptr;
        e = fld_ProvideOverrideEntry(occ, (OVR_VALUE + slot + 1 + 1) & ~1);
        if (e == nullptr) return nullptr;
    }
    e[OVR_FLAGS] |= OVF_VALUE;
    if (u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId())) *sb |= FSB_PENDING;
    return e;
}

// ---------------------------------------------------------------------------
// Current value and colour
// ---------------------------------------------------------------------------

// Rewrites the first n bytes of a program slice in their display form, as
// panels whose "Format numerics" letter is 'n' keep program values: the
// picture formats them as a program value with that letter cleared (which
// would leave them as they are), and the display text goes back ANSI to OEM.
static void fld_FormatSlice(u8* slice, i16 n)
{
    PicField f;
    if (n <= 0 || !fld_GetPicField(&f)) return;
    f.format_numerics = 0;
    // Room for the whole slice: a value without a picture is only copied.
    std::vector<char> shown((size_t)(n > (i16)PIC_MAX ? n : (i16)PIC_MAX));
    pic_FormatForDisplay(&f, reinterpret_cast<const char*>(slice), n, 'p', shown.data(), (i16)shown.size());
    pic_AnsiToOem(n, shown.data(), slice);
}

// Fills an empty program slice from the definition: zeros for numeric and
// date fields, blanks otherwise (blanks also when the panel or the field
// asks not to initialise numerics), then the pending value or the Value
// text over it, ANSI to OEM; on panels that keep numerics formatted the
// slice is then put in its display form.
static void fld_InitialiseSlice(u8* slice, const u8* pending)
{
    char kind = fld_CurKind();
    i16 data = fld_Num(FN_DATA_LENGTH), item = fld_Num(FN_ITEM_LENGTH);
    i16 n = (kind == FK_COMBO && item < data) ? item : data;
    if (n <= 0) return;
    u8* attributes = pnl_CurAttributes();
    char date_format = attributes ? (char)attributes[offsetof(PanelHeaderAttributes, program_date_format)] : 0;
    char format_numerics = attributes ? attributes[offsetof(PanelHeaderAttributes, format_numerics)] : 0;
    char init_numerics = attributes ? attributes[offsetof(PanelHeaderAttributes, init_numerics)] : 0;
    u8 type = fld_Chr(FC_DATA_TYPE);
    bool zero = type == FDT_NUMERIC || (type == FDT_DATE && !(fld_Chr(FC_BLANK_IF_ZERO) == 'y' && date_format == '/'));
    if (format_numerics == 'n' || init_numerics == 'n' || fld_Chr(FC_INIT_NUMERIC) == 'n') zero = false;
    memset(slice, zero ? '0' : ' ', n);

    const u8* src = nullptr;
    i16 len = 0;
    if (pending != nullptr && s_modeWord == 0) {
        src = pending + OVR_VALUE;
        len = fld_GetValueSlotLength();
    } else {
        src = fld_GetValueText(&len);
        if (kind == FK_IMAGE && len > 8) {
            src += 8;
            len = (i16)(len - 8);
        }
    }
    if (src != nullptr && len > 0) pic_AnsiToOem(len < n ? len : n, src, slice);
    if (format_numerics == 'n') fld_FormatSlice(slice, n);
}

// Keeps the program slice of an entry field or combo box (data bytes) in the
// field's pending-value entry, OEM to ANSI, so that the value outlives the
// caller's area; the rest of the slot is blank.
static void fld_KeepSliceAsPending(const u8* slice, i16 data)
{
    u8* e = fld_ProvideValueEntry();
    if (e == nullptr) return;
    i16 slot = fld_GetValueSlotLength();
    i16 n = data < slot ? data : slot;
    pic_OemToAnsi(n, slice, e + OVR_VALUE);
    if (slot > n) memset(e + OVR_VALUE + n, ' ', (size_t)(slot - n));
}

const u8* fld_GetCurrentValue(i16* length, char* source)
{
    *length = 0;
    *source = 0;
    if (!fld_HasCurrent()) return nullptr;
    char kind = fld_CurKind();
    u8* state = pnl_CurStateByte(fld_GetOverrideKeyId());
    const u8* pending = (state && (*state & FSB_PENDING)) ? fld_LookupOverride(true) : nullptr;

    if (pending != nullptr && kind != FK_LIST && kind != FK_IMAGE) {
        i16 n = fld_GetValueSlotLength();
        i16 data = fld_Num(FN_DATA_LENGTH);
        if ((fld_Chr(FC_PROGRAM_DATA_FLAGS) & FPD_LENGTH_GIVEN) && n > data) n = data < 0 ? (i16)0 : data;
        *length = n;
        *source = 'p';
        return pending + OVR_VALUE;
    }

    i16 data = fld_Num(FN_DATA_LENGTH);
    if (data >= 1 && (kind != FK_IMAGE || fld_Num(FN_ITEM_LENGTH) != 0)) {
        u8* slice = fld_ProgramDataPointer();
        if (slice != nullptr) {
            bool blank = ut_IsAllChar(reinterpret_cast<const char*>(slice), data, ' ') == 0;
            if (kind != FK_LIST && (slice[0] == 0 || ((fld_Chr(FC_EXTRA_FLAGS) & FXF_DEFAULT_IF_BLANK) && blank)))
                fld_InitialiseSlice(slice, pending);
            else if ((s_modeWord != 0 || fld_OldDataHandling()) &&
                     (kind == FK_ENTRY || kind == FK_EDIT || kind == FK_COMBO))
                fld_KeepSliceAsPending(slice, data);
            *length = data;
            *source = 'p';
            return slice;
        }
    }

    i16 len = 0;
    const u8* v = fld_GetValueText(&len);
    if (v != nullptr && kind == FK_IMAGE && fld_Num(FN_ITEM_LENGTH) != 0 && len > 8) {
        v += 8;
        len = (i16)(len - 8);
    }
    *length = len;
    return v;
}

u8 fld_GetColourLetter(i16 resolve)
{
    (void)resolve;  // the converse core's resolution leaves a letter as it is until it exists
    if (!fld_HasCurrent()) return 0;
    u8 colour = fld_Chr(FC_COLOUR);
    u8* area = fld_BoundArea(2);
    if (pnl_GetFieldAttrOffset() > 0 && area != nullptr) {
        u8 letter = fld_OccurrenceAttribute(area, -1);
        return letter != 0 ? letter : colour;
    }
    if (s_modeWord & 1) {
        u8* state = pnl_CurStateByte(fld_GetOverrideKeyId());
        if (state && (*state & FSB_COLOUR)) {
            const u8* e = fld_LookupOverride(false);
            if (e != nullptr && e[OVR_COLOUR] != 0) colour = e[OVR_COLOUR];
        }
    }
    return colour;
}

// ---------------------------------------------------------------------------
// Panel sections
// ---------------------------------------------------------------------------

// Writes the length of section s into the current panel's length table.
static void fld_SetSectionLength(u8* o, int s, i32 length)
{
    u8* table = o + PNL_DATA_OFS;
    i16 entries = rd_i16(table + PLT_ENTRY_COUNT_OFS);
    if (s == PSEC_FIELDS) {
        wr_u16(table + PLT_FIRST_ENTRY_OFS + 2 * s, length < 0x10000 ? (u16)length : (u16)0);
        if (entries >= PLT_CURRENT_ENTRIES) wr_i32(table + PLT_FIELDS32_OFS, length);
    } else {
        wr_i16(table + PLT_FIRST_ENTRY_OFS + 2 * s, (i16)length);
    }
}

// Adds n to the panel data's lengths: the whole-data entry and the object's.
static void fld_AddDataLength(u8* o, i32 n)
{
    if (rd_i16(o + PNL_DATA_OFS + PLT_ENTRY_COUNT_OFS) >= 10)
        wr_i32(o + PNL_DATA_OFS + PLT_DATA_LENGTH_OFS, rd_i32(o + PNL_DATA_OFS + PLT_DATA_LENGTH_OFS) + n);
    wr_i32(o + PNL_DATA_LENGTH_OFS, rd_i32(o + PNL_DATA_LENGTH_OFS) + n);
}

// Opens n bytes at object offset `pos` (n > 0) or closes -n bytes from it.
static i16 fld_ShiftObject(i32 pos, i32 n)
{
    if (n > 0) {
        if (pnl_GrowCurrent(n) != 0) return PNL_NO_MEMORY;
        u8* o = pnl_Current();
        if (pos < rd_i32(o) - n) mem_Shift(o, pos, n);
        return 0;
    }
    if (n < 0) {
        u8* o = pnl_Current();
        if (pos - n < rd_i32(o)) mem_Shift(o, pos - n, n);
        u8* moved = mem_Shrink(o, -n);
        assert(moved != nullptr);
        pnl_Select(moved);
    }
    return 0;
}

i16 fld_ResizeSection(int s, i32 at, i32 n)
{
    u8* o = fld_Obj();
    if (o == nullptr || s < 0 || s >= PLT_SECTIONS) return PNL_NO_MEMORY;
    if (n == 0) return 0;
    i32 len = pnl_SectionLength(o, (PanelSection)s);
    assert(at >= 0 && at <= len && (n > 0 || at - n <= len));
    if (at < 0 || at > len || (n < 0 && at - n > len)) return PNL_NO_MEMORY;
    if (s != PSEC_FIELDS && len + n > 0x7FFF) return PNL_NO_MEMORY;
    if (len + (long long)n > 0x7FFFFFFF - rd_i32(o)) return PNL_NO_MEMORY;
    i32 pos = pnl_Selection().section[s] + at;
    if (fld_ShiftObject(pos, n) != 0) return PNL_NO_MEMORY;
    o = pnl_Current();
    fld_SetSectionLength(o, s, len + n);
    fld_AddDataLength(o, n);
    pnl_Select(o);
    return 0;
}

i16 fld_ResizeConverseArea(i32 at, i32 n)
{
    u8* area = pnl_CurConverseArea();
    if (area == nullptr) return PNL_NO_MEMORY;
    if (n == 0) return 0;
    u8* o = pnl_Current();
    i16 length = rd_i16(o + PNL_CONVERSE_LENGTH_OFS);
    assert(at >= 0 && at <= length && (n > 0 || at - n <= length));
    if (length + n > 0x7FFF || length + n < PCA_FIXED) return PNL_NO_MEMORY;
    i32 pos = pnl_Selection().converse_area + at;
    if (fld_ShiftObject(pos, n) != 0) return PNL_NO_MEMORY;
    o = pnl_Current();
    wr_i16(o + PNL_CONVERSE_LENGTH_OFS, (i16)(length + n));
    wr_i16(o + pnl_Selection().converse_area, (i16)(length + n));
    pnl_Select(o);
    return 0;
}
