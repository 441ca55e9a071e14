// Field definition, field value and data-area code handlers.
#include "runtime/api/field_codes.h"

#include <cstring>
#include <vector>

#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/fieldput.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/winlist.h"

i16 api_PutField(u8* block) { return fld_PutDefinition(block); }

i16 api_GetField(u8* block) { return fld_GetDefinition(block); }

i16 api_DeleteField(u8* block)
{
    if (!fld_IsWellFormedBlock(block)) return 1;
    i16 id = rd_i16(block + FR_TABLE + rd_i16(block + FR_TABLE));
    if (id < 0 || id > FLD_ID_MAX) return 1;
    fld_Delete(block);
    return 0;
}

// ---------------------------------------------------------------------------
// The caller's field block
// ---------------------------------------------------------------------------

// The parts of a well-formed field block that the value codes use.
struct FieldBlock {
    u8* num;
    i16 num_len;
    u8* chr;
    i16 chr_len;
    u8* value;        // the third text
    i16 value_len;
    u8* value_len_entry;  // its length table entry, null when the table has none
};

static bool api_OpenFieldBlock(u8* block, FieldBlock* f)
{
    *f = {};
    if (!fld_IsWellFormedBlock(block)) return false;
    i16 table = rd_i16(block + FR_TABLE);
    f->num_len = rd_i16(block + FR_TABLE + 2 * FRT_NUMERIC);
    f->chr_len = rd_i16(block + FR_TABLE + 2 * FRT_CHARACTER);
    f->num = block + FR_TABLE + table;
    f->chr = f->num + f->num_len;
    u8* texts = f->chr + f->chr_len;
    if (table >= 2 * (FRT_TEXT1 + 3)) {
        i32 at = rd_i16(block + FR_TABLE + 2 * FRT_TEXT1) + rd_i16(block + FR_TABLE + 2 * (FRT_TEXT1 + 1));
        f->value = texts + at;
        f->value_len_entry = block + FR_TABLE + 2 * (FRT_TEXT1 + 2);
        f->value_len = rd_i16(f->value_len_entry);
    }
    return true;
}

static u8 api_Chr(const FieldBlock& f, int offset) { return offset < f.chr_len ? f.chr[offset] : 0; }
static i16 api_Num(const FieldBlock& f, int offset) { return offset + 2 <= f.num_len ? rd_i16(f.num + offset) : 0; }

// Selects the field the block names (id, or the name for id 0) and its
// occurrence. 0 selected; 1 no such field; 2 the occurrence is not one of
// the occurrence records the group shows.
static i16 api_SelectFieldOccurrence(const FieldBlock& f)
{
    i16 id = api_Num(f, FN_FIELD_ID);
    if (id == 0) {
        if (f.chr_len < FC_NAME_LEN || fld_FindByName(f.chr) == 0) return 1;
    } else if (fld_SelectById(id) != 0) {
        return 1;
    }
    i16 occurrence = api_Num(f, FN_OCCURRENCE);
    char kind = fld_CurKind();
    if (occurrence <= 1 || fld_Num(FN_REPEAT_ID) == 0 || kind == FK_VSCROLL || kind == FK_HSCROLL) return 0;
    i16 master = fld_CurId();
    i32 len = fld_SectionLength();
    for (i32 at = 0; at < len;) {
        i16 rl = fld_RecordLengthAt(at);
        if (rl <= 0) break;
        if (fld_SelectRecord(at) == 0 && fld_CurIsOccurrence() && fld_Num(FN_MASTER_ID) == master &&
            fld_Num(FN_OCCURRENCE) == occurrence)
            return 0;
        at += rl;
    }
    fld_SelectById(master);
    return 2;
}

// ---------------------------------------------------------------------------
// Data areas
// ---------------------------------------------------------------------------

enum { CA_AREA1 = 4, CA_AREA2 = 8, CA_AREA3 = 12, CA_AREA5 = 28 };

// True while the current window is a parent frame whose panel keeps the
// areas of its child.
static bool api_FrameKeepsAreas()
{
    if (!wl_HasCurrent()) return false;
    const u8* options = wl_CurOptions();
    if (options == nullptr || memcmp(options + WO_WINDOW_NAME, "$par", 4) != 0) return false;
    const char* tbf = cfg_GetSetting("TBF");
    return tbf != nullptr && tbf[0] == '1';
}

static void api_Bind(int at, u8* area)
{
    // A bind without a length: whatever length was recorded for this
    // address by an earlier converse call no longer applies.
    cnv_NoteAreaLength(area, 0);
    u8* ca = pnl_CurConverseArea();
    if (ca != nullptr) wr_u32(ca + at, (u32)(uintptr_t)area);
}

i16 api_SetDataArea(u8* block)
{
    if (!api_FrameKeepsAreas()) api_Bind(CA_AREA1, block);
    return -1;
}

i16 api_SetColourArea(u8* block)
{
    if (!api_FrameKeepsAreas()) api_Bind(CA_AREA2, block);
    return -1;
}

i16 api_SetStateArea(u8* block)
{
    if (!api_FrameKeepsAreas()) api_Bind(CA_AREA3, block);
    return -1;
}

i16 api_SetFieldByteArea(u8* block)
{
    api_Bind(CA_AREA5, block);
    return -1;
}

i16 api_GetDataArea(u8* block)
{
    if (block == nullptr) return -1;
    u8* ca = pnl_CurConverseArea();
    u32 address = ca != nullptr && !(fld_ConverseModeWord() & 1) ? rd_u32(ca + CA_AREA1) : 0;
    wr_u32(block, address);
    return -1;
}

// ---------------------------------------------------------------------------
// Iteration and count
// ---------------------------------------------------------------------------

static i32 s_fieldIterOffset = 0;

i16 api_GetNextField(u8* block)
{
    if (!fld_IsWellFormedBlock(block) || rd_i16(block + FR_TABLE + 2 * FRT_NUMERIC) < 2) return 1;
    if (rd_i16(block) == -1) {
        s_fieldIterOffset = 0;
    } else {
        i16 rl = fld_RecordLengthAt(s_fieldIterOffset);
        if (rl <= 0) return 1;
        s_fieldIterOffset += rl;
    }
    i16 rl = fld_RecordLengthAt(s_fieldIterOffset);
    if (rl <= 0) return 1;
    u8* record = pnl_CurSection(PSEC_FIELDS) + s_fieldIterOffset;
    i16 table = rd_i16(record + FR_TABLE);
    i16 id = rd_i16(record + FR_TABLE + table);
    wr_i16(block + FR_TABLE + rd_i16(block + FR_TABLE), id);
    return fld_GetDefinition(block) == 0 ? (i16)0 : (i16)1;
}

i16 api_GetFieldCount(u8*)
{
    u8* o = pnl_Current();
    if (o == nullptr) return 0;
    return (i16)(pnl_SectionLength(o, PSEC_ID_LIST) / 2);
}

// ---------------------------------------------------------------------------
// Field values
// ---------------------------------------------------------------------------

i16 api_SetFieldValue(u8* block)
{
    FieldBlock f;
    if (!api_OpenFieldBlock(block, &f)) return 1;
    if (api_SelectFieldOccurrence(f) != 0) return 1;

    PicField pf;
    fld_GetPicField(&pf);
    i16 program = pic_ConvertValue(&pf, "", 0, 'x', nullptr, 0);
    bool convert = (api_Chr(f, FC_PROGRAM_DATA_FLAGS) & 0x20) != 0;
    i16 mode = fld_ConverseModeWord();
    bool has_data = fld_BoundArea(1) != nullptr;
    if (f.value == nullptr || f.value_len < 1 || f.value_len < program || (has_data && !(mode & 1) && !convert)) {
        fld_Show();
        return 0;
    }

    // The block's value is shown through a binding of its own.
    if (convert && has_data) {
        u8* data = fld_BoundArea(1);
        i32 at = pnl_GetFieldDataOffset();
        if (at >= 0 && program > 0) pic_AnsiToOem(program, f.value, data + at);
    }
    u8* ca = pnl_CurConverseArea();
    if (ca == nullptr) return 1;
    u32 saved_area[3] = {rd_u32(ca + CA_AREA1), rd_u32(ca + CA_AREA2), rd_u32(ca + CA_AREA3)};
    i16 saved_offset = fld_Num(FN_DATA_OFFSET), saved_second = fld_Num(FN_PROGRAM_NUMBER);
    i16 saved_repeat = fld_Num(FN_REPEAT_ID), saved_length = fld_Num(FN_DATA_LENGTH);
    i32 saved_offset32 = fld_Num32(FN_DATA_OFFSET32);
    char kind = fld_CurKind();
    u8 colour = api_Chr(f, FC_COLOUR), state = api_Chr(f, FC_INPUT_STATE);

    fld_SetNum(FN_DATA_OFFSET, 0);
    fld_SetNum(FN_PROGRAM_NUMBER, 1);
    if (kind != FK_VSCROLL && kind != FK_HSCROLL) fld_SetNum(FN_REPEAT_ID, 0);
    if (saved_length == 0) fld_SetNum(FN_DATA_LENGTH, program);
    api_Bind(CA_AREA1, f.value);
    api_Bind(CA_AREA2, &colour);
    api_Bind(CA_AREA3, &state);
    fld_SetConverseModeWord((mode & 1) ? (i16)(mode & ~1) : (i16)(mode | 2));
    fld_Show();
    fld_SetConverseModeWord(mode);

    ca = pnl_CurConverseArea();
    if (ca != nullptr) {
        wr_u32(ca + CA_AREA1, saved_area[0]);
        wr_u32(ca + CA_AREA2, saved_area[1]);
        wr_u32(ca + CA_AREA3, saved_area[2]);
    }
    if (fld_HasCurrent()) {
        fld_SetNum(FN_DATA_OFFSET, saved_offset);
        fld_SetNum(FN_PROGRAM_NUMBER, saved_second);
        fld_SetNum(FN_REPEAT_ID, saved_repeat);
        fld_SetNum(FN_DATA_LENGTH, saved_length);
        (void)saved_offset32;
    }
    return 0;
}

i16 api_GetFieldValue(u8* block)
{
    FieldBlock f;
    if (!api_OpenFieldBlock(block, &f)) return 1;
    if (api_SelectFieldOccurrence(f) == 1) return 1;
    if (f.value_len_entry == nullptr) return 1;
    i16 length = 0;
    fld_ReadControlValue(reinterpret_cast<char*>(f.value), f.value_len, &length, f.chr, f.chr_len, f.num, f.num_len);
    wr_i16(f.value_len_entry, length);
    return 0;
}

// Repeat-group record: numeric part offsets read here.
enum {
    RGR_NUMERIC = 12,
    RGR_ID = 0,
    RGR_OCCURRENCE_ROWS = 10,
    RGR_VISIBLE_ROWS = 12,
    RGR_FIRST_VISIBLE = 16,
    RGR_COLUMNS = 22,
};

// The numeric part of repeat group `id` of the current panel, or null.
static u8* api_FindRepeatGroup(i16 id)
{
    u8* o = pnl_Current();
    if (o == nullptr || id == 0) return nullptr;
    u8* sec = pnl_CurSection(PSEC_REPEATS);
    i32 len = pnl_SectionLength(o, PSEC_REPEATS);
    for (i32 at = 0; sec != nullptr && at + RGR_NUMERIC + RGR_COLUMNS + 2 <= len;) {
        i16 rl = rd_i16(sec + at);
        if (rl <= 0 || at + rl > len) break;
        if (rl >= RGR_NUMERIC + RGR_COLUMNS + 2 && rd_i16(sec + at + RGR_NUMERIC + RGR_ID) == id)
            return sec + at + RGR_NUMERIC;
        at += rl;
    }
    return nullptr;
}

// Redisplays the fields of the current field's repeat group after its first
// visible row changed. For now every field of the group is shown again; the
// group's own scrolling (buffers, scroll bars) comes with the repeat-group
// step.
static void api_RefreshRepeatGroup(i16 group)
{
    i32 len = fld_SectionLength();
    for (i32 at = 0; at < len;) {
        i16 rl = fld_RecordLengthAt(at);
        if (rl <= 0) break;
        if (fld_SelectRecord(at) == 0 && fld_Num(FN_REPEAT_ID) == group) fld_Show();
        at += rl;
    }
    fld_ClearCurrent();
}

i16 api_SetCursorField(u8* block)
{
    FieldBlock f;
    if (!api_OpenFieldBlock(block, &f)) return 1;
    i16 selected = api_SelectFieldOccurrence(f);
    if (selected == 1) return 1;
    if (selected == 2) {
        // The occurrence lies outside the visible rows: it becomes the first
        // visible one, unless that would leave the last page short.
        i16 group = fld_Num(FN_REPEAT_ID);
        i16 field = fld_CurId();
        if (u8* r = api_FindRepeatGroup(group)) {
            i16 occurrence = api_Num(f, FN_OCCURRENCE);
            i32 columns = rd_i16(r + RGR_COLUMNS) < 1 ? 1 : rd_i16(r + RGR_COLUMNS);
            i32 page = columns * (rd_i16(r + RGR_VISIBLE_ROWS) < 1 ? 1 : rd_i16(r + RGR_VISIBLE_ROWS));
            i32 total = rd_i16(r + RGR_OCCURRENCE_ROWS);
            i32 first = occurrence - 1;
            if (first > total - page) first = total - page;
            if (first < 0) first = 0;
            wr_i16(r + RGR_FIRST_VISIBLE, (i16)first);
            api_RefreshRepeatGroup(group);
            // The occurrence now shown: its record numbers occurrences from
            // the first visible one.
            FieldBlock relative = f;
            std::vector<u8> num(f.num, f.num + f.num_len);
            wr_i16(num.data() + FN_OCCURRENCE, (i16)(occurrence - first));
            relative.num = num.data();
            if (api_SelectFieldOccurrence(relative) == 1 && fld_SelectById(field) != 0) return 1;
        }
    }
    fld_TrackPreviousField(api_Num(f, FN_DATA_OFFSET), api_Num(f, FN_DATA_LENGTH), api_Chr(f, FC_COLOUR));
    return 0;
}
