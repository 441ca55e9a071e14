// Putting, getting and deleting field definitions.
#include "runtime/fields/fieldput.h"

#include "runtime/fields/fieldops.h"

#include "runtime/fields/picture.h"

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcombo.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/ctlsvc.h"

enum {
    CALLER_TABLE_MAX = 256,   // no layout has a longer length table
    IMAGE_VALUE_KEEP = 264,   // bytes of an image's old Value compared after a put
    IMAGE_VALUE_COMPARE = 20, // ... when its item length is 0 (else item length + 8)
    OCC_TEMPLATE_LIMIT = 81,  // a new record up to this length is an occurrence
    HOOK_NEW = 1,
    HOOK_REPLACED = 0,
    HOOK_DELETED = 100,
};

// Words of the header's first part.
enum {
    GEO_FIELD_COUNT = offsetof(PanelHeaderGeometry, field_count),
    GEO_PROGRAM_COUNT = offsetof(PanelHeaderGeometry, program_count),
    GEO_PROGRAM_LENGTH = offsetof(PanelHeaderGeometry, program_length),
    GEO_HELP_FIELD = offsetof(PanelHeaderGeometry, help_field_id),
    GEO_DEFAULT_BUTTON = offsetof(PanelHeaderGeometry, default_button_id),
    GEO_PROGRAM_LENGTH32 = offsetof(PanelHeaderGeometry, program_length32),
    GEO_PROGRAM_COUNT32 = offsetof(PanelHeaderGeometry, program_count32),
};

static i16 fld_Even(i32 n) { return (i16)((n + 1) & ~1); }
static i16 fld_Min(i32 a, i32 b) { return (i16)(a < b ? a : b); }
static i16 fld_Max(i32 a, i32 b) { return (i16)(a > b ? a : b); }

// ---------------------------------------------------------------------------
// The caller's block
// ---------------------------------------------------------------------------

struct CallerField {
    u8* block;
    i16 table;
    i16 numeric;
    i16 character;
    i16 texts;
    u8* num;
    u8* chr;
    u8* txt;
    i16 text_count;             // texts the table has entries for
    i16 text_len[FTXT_COUNT];
    i32 text_at[FTXT_COUNT];    // offsets within the caller's texts part
};

static bool fld_OpenCaller(u8* block, CallerField* c)
{
    *c = {};
    if (block == nullptr) return false;
    i16 table = rd_i16(block + FR_TABLE);
    if (table < FR_MIN_TABLE || (table & 1) || table > CALLER_TABLE_MAX) return false;
    c->block = block;
    c->table = table;
    c->numeric = rd_i16(block + FR_TABLE + 2 * FRT_NUMERIC);
    c->character = rd_i16(block + FR_TABLE + 2 * FRT_CHARACTER);
    c->texts = rd_i16(block + FR_TABLE + 2 * FRT_TEXTS);
    if (c->numeric < 2 || c->character < 0 || c->texts < 0) return false;
    i32 count = table / 2 - FRT_TEXT1;
    c->text_count = (i16)(count < FTXT_COUNT ? count : FTXT_COUNT);
    i32 sum = 0;
    for (int k = 0; k < c->text_count; ++k) {
        i16 len = rd_i16(block + FR_TABLE + 2 * (FRT_TEXT1 + k));
        if (len < 0) return false;
        c->text_len[k] = len;
        c->text_at[k] = sum;
        sum += len;
    }
    if (sum > c->texts) return false;
    c->num = block + FR_TABLE + table;
    c->chr = c->num + c->numeric;
    c->txt = c->chr + c->character;
    return true;
}

bool fld_IsWellFormedBlock(u8* block)
{
    CallerField c;
    return fld_OpenCaller(block, &c);
}

static i16 fld_CallerWord(const CallerField& c, int offset)
{
    return offset + 2 <= c.numeric ? rd_i16(c.num + offset) : (i16)0;
}

// Converts text n between the caller's OEM code page and the ANSI code page
// the engine keeps its texts in (to_ansi on the way in), as ?IBM asks. Only
// the texts of FTXT_CONVERTED take part, the same ones both ways, so that a
// get gives back what the put was given.
static void fld_ConvertText(i16 n, u8* text, i32 length, bool to_ansi)
{
    if (!(FTXT_CONVERTED & (1 << n)) || text == nullptr || length <= 0) return;
    if (to_ansi)
        pic_OemToAnsi(length, text, text);
    else
        pic_AnsiToOem(length, text, text);
}

// ---------------------------------------------------------------------------
// Stored records
// ---------------------------------------------------------------------------

// A stored record's parts, read with the lengths it has: missing texts are
// empty, a text never runs past the texts part.
struct StoredField {
    const u8* rec;
    i16 length;
    i16 table;
    i16 numeric;
    i16 character;
    i16 texts;
    const u8* num;
    const u8* chr;
    const u8* txt;
    i16 text_count;
    i16 text_len[FTXT_COUNT];
    i32 text_at[FTXT_COUNT];
};

// Reads a record that selection has accepted.
static void fld_ReadStored(const u8* rec, StoredField* s)
{
    *s = {};
    s->rec = rec;
    s->length = rd_i16(rec + FR_LENGTH);
    s->table = rd_i16(rec + FR_TABLE);
    s->numeric = rd_i16(rec + FR_TABLE + 2 * FRT_NUMERIC);
    s->num = rec + FR_TABLE + s->table;
    if (s->table < FR_MIN_TABLE) return;
    s->character = rd_i16(rec + FR_TABLE + 2 * FRT_CHARACTER);
    s->texts = rd_i16(rec + FR_TABLE + 2 * FRT_TEXTS);
    s->chr = s->num + s->numeric;
    s->txt = s->chr + s->character;
    i32 count = s->table / 2 - FRT_TEXT1;
    s->text_count = (i16)(count < FTXT_COUNT ? count : FTXT_COUNT);
    i32 at = 0;
    for (int k = 0; k < s->text_count; ++k) {
        i16 len = rd_i16(rec + FR_TABLE + 2 * (FRT_TEXT1 + k));
        if (len < 0) len = 0;
        if (at + len > s->texts) len = at < s->texts ? (i16)(s->texts - at) : (i16)0;
        s->text_len[k] = len;
        s->text_at[k] = at;
        at += len;
    }
}

// The own numeric part of the record at `at` (section offset, rl bytes), read
// raw; null when it does not lie within the record.
static const u8* fld_RawOwn(i32 at, i16 rl)
{
    const u8* rec = pnl_CurSection(PSEC_FIELDS) + at;
    i16 table = rd_i16(rec + FR_TABLE);
    if (table < OCC_TABLE_SIZE || FR_TABLE + table + FN_OWN_SIZE > rl) return nullptr;
    return rec + FR_TABLE + table;
}

static bool fld_After(i16 row, i16 col, i16 at_row, i16 at_col)
{
    return row > at_row || (row == at_row && col > at_col);
}

// The place for a record at (row, col) in screen order: the offset of the
// first record, other than the one at `skip`, that lies after that cell, or
// where the walk ends; *preceding gets the id of the record before the place
// (0 when none).
static i32 fld_InsertPoint(i16 row, i16 col, i32 skip, i16* preceding)
{
    *preceding = 0;
    i32 len = fld_SectionLength();
    i32 at = 0;
    while (at < len) {
        i16 rl = fld_RecordLengthAt(at);
        if (rl <= 0) break;
        if (at != skip) {
            const u8* own = fld_RawOwn(at, rl);
            if (own != nullptr) {
                if (fld_After(rd_i16(own + FN_ROW), rd_i16(own + FN_COLUMN), row, col)) return at;
                *preceding = rd_i16(own + FN_FIELD_ID);
            }
        }
        at += rl;
    }
    return at;
}

// True when a record at `at` (rl bytes) moved to (row, col) still stands in
// screen order between its neighbours.
static bool fld_InOrderAt(i32 at, i16 rl, i16 row, i16 col)
{
    i32 walk = 0, prev = -1;
    while (walk < at) {
        i16 n = fld_RecordLengthAt(walk);
        if (n <= 0) return false;
        prev = walk;
        walk += n;
    }
    if (prev >= 0) {
        const u8* own = fld_RawOwn(prev, fld_RecordLengthAt(prev));
        if (own != nullptr && fld_After(rd_i16(own + FN_ROW), rd_i16(own + FN_COLUMN), row, col)) return false;
    }
    i16 next_len = fld_RecordLengthAt(at + rl);
    if (next_len > 0) {
        const u8* own = fld_RawOwn(at + rl, next_len);
        if (own != nullptr && fld_After(row, col, rd_i16(own + FN_ROW), rd_i16(own + FN_COLUMN))) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Building the record
// ---------------------------------------------------------------------------

// A field record from the stored one (null for a new record) and the
// caller's block. A new record has the current layout. A stored record keeps
// its shorter table and numeric part when the caller's current-layout block
// carries nothing beyond them; otherwise each part grows to the caller's
// (the table and the numeric and character parts no further than the current
// layout). Texts the caller's table lists replace the stored ones; the others
// stay. False when the record would pass FLD_RECORD_MAX bytes.
static bool fld_BuildFieldRecord(const u8* stored, const CallerField& c, i16 id, std::vector<u8>& out)
{
    StoredField s = {};
    if (stored != nullptr) {
        fld_ReadStored(stored, &s);
    } else {
        s.table = FR_TABLE_SIZE;
        s.numeric = FN_SIZE;
        s.character = FC_SIZE;
    }
    i16 ct = fld_Min(c.table, FR_TABLE_SIZE);
    i16 cn = fld_Min(c.numeric, FN_SIZE);
    i16 cc = fld_Even(fld_Min(c.character, FC_SIZE));

    bool keep = false;
    if (stored != nullptr && s.table < c.table && c.table == FR_TABLE_SIZE &&
        rd_i16(c.block + FR_TABLE + 2 * FRT_BASE_NUMERIC) == s.numeric && c.numeric >= s.numeric) {
        keep = true;
        for (i16 k = s.numeric; k < c.numeric; ++k)
            if (c.num[k] != 0) keep = false;
        for (int k = s.text_count; k < c.text_count; ++k)
            if (c.text_len[k] != 0) keep = false;
    }
    i16 table = keep ? s.table : fld_Max(s.table, ct);
    i16 numeric = keep ? s.numeric : fld_Max(s.numeric, cn);
    i16 character = fld_Max(s.character, cc);
    int count = table / 2 - FRT_TEXT1;
    if (count > FTXT_COUNT) count = FTXT_COUNT;

    std::vector<u8> texts;
    i16 lens[FTXT_COUNT] = {};
    for (int k = 0; k < count; ++k) {
        size_t from = texts.size();
        if (k < c.text_count) {
            texts.insert(texts.end(), c.txt + c.text_at[k], c.txt + c.text_at[k] + c.text_len[k]);
            if (c.text_len[k] > 0) fld_ConvertText((i16)(k + 1), texts.data() + from, c.text_len[k], true);
            lens[k] = c.text_len[k];
        } else if (k < s.text_count) {
            texts.insert(texts.end(), s.txt + s.text_at[k], s.txt + s.text_at[k] + s.text_len[k]);
            lens[k] = s.text_len[k];
        }
    }
    i32 sum = (i32)texts.size();
    i32 texts_part = s.texts;
    if (fld_Even(c.texts) > texts_part) texts_part = fld_Even(c.texts);
    if (fld_Even(sum) > texts_part) texts_part = fld_Even(sum);
    i32 total = FR_TABLE + table + numeric + character + texts_part;
    if (total > FLD_RECORD_MAX || texts_part > 0x7FFF) return false;

    out.assign(total, 0);
    u8* r = out.data();
    wr_i16(r + FR_LENGTH, (i16)total);
    u8* t = r + FR_TABLE;
    wr_i16(t + 2 * FRT_TABLE, table);
    wr_i16(t + 2 * FRT_NUMERIC, numeric);
    wr_i16(t + 2 * FRT_CHARACTER, character);
    wr_i16(t + 2 * FRT_TEXTS, (i16)texts_part);
    for (int k = 0; k < count; ++k) wr_i16(t + 2 * (FRT_TEXT1 + k), lens[k]);
    if (table > 2 * FRT_MARK) wr_i16(t + 2 * FRT_MARK, FR_LAYOUT_MARK);
    if (table > 2 * FRT_BASE_NUMERIC) wr_i16(t + 2 * FRT_BASE_NUMERIC, FN_BASE_SIZE);

    u8* num = t + table;
    if (stored != nullptr) memcpy(num, s.num, s.numeric);
    memcpy(num, c.num, fld_Min(c.numeric, numeric));
    wr_i16(num + FN_FIELD_ID, id);
    u8* chr = num + numeric;
    if (stored != nullptr) memcpy(chr, s.chr, s.character);
    memcpy(chr, c.chr, fld_Min(c.character, character));
    if (sum > 0) memcpy(chr + character, texts.data(), sum);
    return true;
}

// An occurrence record: the stored one (its bytes kept) or a new one of 26
// bytes, with the caller's first 20 numeric bytes as its own.
static void fld_BuildOccurrence(const u8* stored, const CallerField& c, i16 id, std::vector<u8>& out)
{
    if (stored != nullptr) {
        out.assign(stored, stored + rd_i16(stored + FR_LENGTH));
    } else {
        out.assign(OCC_RECORD_LENGTH, 0);
        wr_i16(out.data() + FR_LENGTH, OCC_RECORD_LENGTH);
        wr_i16(out.data() + FR_TABLE, OCC_TABLE_SIZE);
        wr_i16(out.data() + FR_TABLE + 2, FN_OWN_SIZE);
    }
    u8* own = out.data() + FR_TABLE + rd_i16(out.data() + FR_TABLE);
    memcpy(own, c.num, fld_Min(c.numeric, FN_OWN_SIZE));
    wr_i16(own + FN_FIELD_ID, id);
}

// ---------------------------------------------------------------------------
// Offset table, ids and state bytes
// ---------------------------------------------------------------------------

void fld_RebuildOffsetTable()
{
    u8* table = pnl_CurSection(PSEC_OFFSET_TABLE);
    i16 ids = fld_OffsetTableIds();
    if (table == nullptr || ids == 0) return;
    memset(table, 0, 4 * ids);
    i32 len = fld_SectionLength();
    for (i32 at = 0; at < len;) {
        i16 rl = fld_RecordLengthAt(at);
        if (rl <= 0) break;
        const u8* own = fld_RawOwn(at, rl);
        if (own != nullptr) {
            i16 id = rd_i16(own + FN_FIELD_ID);
            if (id >= 1 && id <= ids) wr_i32(table + 4 * (id - 1), at + 1);
        }
        at += rl;
    }
}

// The id a new field without one gets: the first unused entry of the offset
// table, else one past its end; 0 when none is left.
static i16 fld_FreeId()
{
    i16 ids = fld_OffsetTableIds();
    const u8* table = pnl_CurSection(PSEC_OFFSET_TABLE);
    for (i16 k = 0; k < ids; ++k)
        if (rd_i32(table + 4 * k) == 0) return (i16)(k + 1);
    return ids < FLD_ID_MAX ? (i16)(ids + 1) : (i16)0;
}

// The header's counts of fields (field count), of attribute bytes (program
// count) and of program data (program length), and their setters. The
// 16-bit word holds -1 when the 32-bit one carries the value; a header whose
// first part is too short for the 32-bit words keeps values below 32768.
static i16 fld_GeometryLength()
{
    u8* header = pnl_CurHeaderBlock();
    return header ? rd_i16(header + PHB_TABLE_OFS + 2) : (i16)0;
}

static i32 fld_GetHeaderValue(int ofs16, int ofs32)
{
    u8* g = pnl_CurGeometry();
    if (g == nullptr) return 0;
    i16 v = rd_i16(g + ofs16);
    if (v == -1 && fld_GeometryLength() >= ofs32 + 4) return rd_i32(g + ofs32);
    return v;
}

static void fld_SetHeaderValue(int ofs16, int ofs32, i32 value)
{
    u8* g = pnl_CurGeometry();
    if (g == nullptr || value < 0) return;
    if (value < 0x8000) {
        wr_i16(g + ofs16, (i16)value);
        if (fld_GeometryLength() >= ofs32 + 4) wr_i32(g + ofs32, value);
    } else if (fld_GeometryLength() >= ofs32 + 4) {
        wr_i16(g + ofs16, -1);
        wr_i32(g + ofs32, value);
    }
}

static void fld_AddFieldCount(i16 n)
{
    u8* g = pnl_CurGeometry();
    if (g == nullptr) return;
    i16 count = rd_i16(g + GEO_FIELD_COUNT) + n;
    wr_i16(g + GEO_FIELD_COUNT, count < 0 ? (i16)0 : count);
}

i16 fld_AssignId(i32 at, i16 wanted)
{
    i16 id = wanted != 0 ? wanted : fld_FreeId();
    if (id < 1 || id > FLD_ID_MAX) return 0;
    i16 ids = fld_OffsetTableIds();
    if (id > ids && fld_ResizeSection(PSEC_OFFSET_TABLE, 4 * ids, 4 * (id - ids)) != 0) return 0;
    wr_i32(pnl_CurSection(PSEC_OFFSET_TABLE) + 4 * (id - 1), at + 1);
    fld_AddFieldCount(1);
    return id;
}

i16 fld_InsertEmptyRecord(i32 at, i16 length)
{
    if (fld_ResizeSection(PSEC_FIELDS, at, length) != 0) return PNL_NO_MEMORY;
    u8* r = pnl_CurSection(PSEC_FIELDS) + at;
    wr_i16(r + FR_LENGTH, length);
    if (length > OCC_TEMPLATE_LIMIT) {
        i16 t[FR_TABLE_SIZE / 2] = {FR_TABLE_SIZE, FN_SIZE, FC_SIZE, (i16)(length - FR_HEAD)};
        t[FRT_MARK] = FR_LAYOUT_MARK;
        t[FRT_BASE_NUMERIC] = FN_BASE_SIZE;
        for (int k = 0; k < FR_TABLE_SIZE / 2; ++k) wr_i16(r + FR_TABLE + 2 * k, t[k]);
    } else {
        wr_i16(r + FR_TABLE, OCC_TABLE_SIZE);
        wr_i16(r + FR_TABLE + 2, FN_OWN_SIZE);
    }
    return 0;
}

i16 fld_CoverStateByte(i16 id)
{
    u8* area = pnl_CurConverseArea();
    if (area == nullptr || id < 1) return 0;
    i16 count = rd_i16(area + PCA_STATE_COUNT_OFS);
    if (count < id) {
        i16 region = fld_Even(count < 0 ? 0 : count);  // the state bytes an even area holds
        if (region < id) {
            i16 grow = fld_Even(id - region);
            if (fld_ResizeConverseArea(PCA_STATE_BASE + 1 + region, grow) != 0) return PNL_NO_MEMORY;
            area = pnl_CurConverseArea();
            count = id;
        } else {
            count = region;
        }
        wr_i16(area + PCA_STATE_COUNT_OFS, count);
        pnl_Select(pnl_Current());  // the override list moved behind the new bytes
    }
    u8* sb = pnl_CurStateByte(id);
    if (sb != nullptr) *sb = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Screen and data-area bookkeeping of a replaced field
// ---------------------------------------------------------------------------

// What a replaced field looked like before the put.
struct OldLook {
    char input_state;
    i16 width;
    i16 height;
    i16 font_id;
    i16 row;
    i16 column;
    char usage;
    u8 colour;
    char justify;
    char special;
    i32 handle;
    i16 value_length;
    u8 value[IMAGE_VALUE_KEEP];
};

static void fld_RememberLook(OldLook* old)
{
    *old = {};
    old->input_state = (char)fld_Chr(FC_INPUT_STATE);
    old->width = fld_Num(FN_WIDTH);
    old->height = fld_Num(FN_HEIGHT);
    old->font_id = fld_Num(FN_FONT_ID);
    old->row = fld_Num(FN_ROW);
    old->column = fld_Num(FN_COLUMN);
    old->usage = (char)fld_Chr(FC_USAGE_OPTION);
    old->colour = fld_Chr(FC_COLOUR);
    old->justify = (char)fld_Chr(FC_JUSTIFY);
    old->special = (char)fld_Chr(FC_SPECIAL_FORMAT);
    old->handle = fld_Num32(FN_CONTROL_HANDLE);
    if (fld_CurKind() == FK_IMAGE) {
        i16 n = 0;
        const u8* v = fld_GetText(FTXT_VALUE, &n);
        old->value_length = fld_Min(n, IMAGE_VALUE_KEEP);
        if (v != nullptr) memcpy(old->value, v, old->value_length);
    }
}

// True when the current list's Value names special list contents.
static bool fld_ValueNamesSpecialList()
{
    static const char* const names[] = {"FILELIST", "DIRLIST", "FONTLIST", "OCXLIST", "DRVLIST", "TEXTLIST"};
    i16 n = 0;
    const u8* v = fld_GetText(FTXT_VALUE, &n);
    if (v == nullptr) return false;
    for (const char* name : names) {
        size_t k = strlen(name);
        if ((size_t)n >= k && memcmp(v, name, k) == 0) return true;
    }
    return false;
}

// Refreshes the contents of the current field's control in place: a push
// button's text from its Value, a radio button's or check box's from its
// Caption, a combo or list box's entries from its current value when the
// item length is below the data length, else from its Value (a list that
// names special contents keeps them).
static void fld_RefreshControlContents()
{
    char kind = fld_CurKind();
    i16 n = 0;
    if (kind == FK_BUTTON) {
        const u8* v = fld_GetText(FTXT_VALUE, &n);
        std::vector<char> text(v != nullptr ? v : reinterpret_cast<const u8*>(""), (v != nullptr ? v : reinterpret_cast<const u8*>("")) + n);
        text.push_back(0);
        ctl_SetButtonText(text.data(), n);
    } else if (kind == FK_RADIO || kind == FK_CHECK) {
        const u8* v = fld_GetCaptionText(&n);
        std::vector<char> text(v != nullptr ? v : reinterpret_cast<const u8*>(""), (v != nullptr ? v : reinterpret_cast<const u8*>("")) + n);
        text.push_back(0);
        ctl_SetButtonText(text.data(), n);
    } else if (kind == FK_COMBO || (kind == FK_LIST && !fld_ValueNamesSpecialList())) {
        const u8* v = nullptr;
        if (fld_Num(FN_ITEM_LENGTH) < fld_Num(FN_DATA_LENGTH)) {
            char source = 0;
            v = fld_GetCurrentValue(&n, &source);
        } else {
            v = fld_GetText(FTXT_VALUE, &n);
        }
        // The entries are copied first: filling the control may move the panel.
        std::vector<char> entries(v != nullptr ? v : reinterpret_cast<const u8*>(""), (v != nullptr ? v : reinterpret_cast<const u8*>("")) + n);
        entries.push_back(0);
        if (kind == FK_COMBO)
            ctl_FillComboBox(entries.data(), n);
        else
            ctl_FillListBox(entries.data(), n);
    }
}

// Brings the screen up to date with a replaced field:
// - without a control (or not displayed), in a shown window: a field whose
//   size (for an image also its image names, usage and special format) is
//   unchanged keeps its area (a media image is shown again from its Value);
//   otherwise its area is erased with the larger of the old and new width,
//   and with the old height when that was larger or the default (0) and the
//   new one is below 11; an image also loses its displayed mark;
// - displayed with a control: an unchanged look refreshes the control's
//   contents in place; a changed one destroys the control (the next display
//   creates it anew), unless the field has "No delete on resize", whose
//   control is moved to its cells.
static void fld_UpdateScreen(const OldLook& old)
{
    u8* sb = pnl_CurStateByte(fld_CurId());
    if (sb == nullptr) return;
    char kind = fld_CurKind();
    i16 width = fld_Num(FN_WIDTH), height = fld_Num(FN_HEIGHT);
    bool same_size = width == old.width && height == old.height;
    i32 handle = fld_Num32(FN_CONTROL_HANDLE);
    if (!(*sb & FSB_SHOWN) || handle == 0) {
        u8* options = wl_CurOptions();
        if (options == nullptr || options[WO_DISPLAY_STATE] != WO_DISPLAY_SHOWN) return;
        bool same = same_size;
        if (kind == FK_IMAGE) {
            i16 item = fld_Num(FN_ITEM_LENGTH);
            i16 n = fld_Min(item == 0 ? IMAGE_VALUE_COMPARE : item + 8, IMAGE_VALUE_KEEP);
            i16 len = 0;
            const u8* v = fld_GetText(FTXT_VALUE, &len);
            i16 a = fld_Min(len, n), b = fld_Min(old.value_length, n);
            if (a != b || (a > 0 && memcmp(v, old.value, a) != 0)) same = false;
            if ((char)fld_Chr(FC_USAGE_OPTION) != old.usage || (char)fld_Chr(FC_SPECIAL_FORMAT) != old.special)
                same = false;
        }
        if (same) {
            u8 type = fld_Chr(FC_DATA_TYPE);
            i16 len = 0;
            const u8* v = fld_GetText(FTXT_VALUE, &len);
            if (kind == FK_IMAGE && (type == 'c' || type == 'x') && v != nullptr && len > 8) {
                std::string name(reinterpret_cast<const char*>(v) + 8, (size_t)(len - 8));
                mci_ShowMediaField(name.c_str());
            }
            return;
        }
        // The old area goes: as wide as the wider of the two, as high as the
        // old one when that reached further.
        i16 erase_height = height;
        if (old.height > height || (old.height == 0 && height < 11)) erase_height = old.height;
        fld_SetNum(FN_WIDTH, fld_Max(width, old.width));
        fld_SetNum(FN_HEIGHT, erase_height);
        fld_EraseArea();
        fld_SetNum(FN_WIDTH, width);
        fld_SetNum(FN_HEIGHT, height);
        if (kind == FK_IMAGE) *sb &= (u8)~FSB_SHOWN;
        return;
    }
    bool same = same_size && fld_Num(FN_FONT_ID) == old.font_id && (char)fld_Chr(FC_USAGE_OPTION) == old.usage &&
                fld_Chr(FC_COLOUR) == old.colour && (char)fld_Chr(FC_JUSTIFY) == old.justify && kind != FK_IMAGE;
    bool keep_control = fld_Chr(FC_LAYOUT_FLAGS) & FLF_NO_DELETE_ON_RESIZE;
    if (keep_control && (fld_Num(FN_ROW) != old.row || fld_Num(FN_COLUMN) != old.column)) same = false;
    if (same) {
        fld_RefreshControlContents();
    } else if (keep_control) {
        const u8* state = wl_CurState();
        ctl_MoveFieldControl(state != nullptr ? rd_i16(state + WS_SCROLL_ROWS) : (i16)0,
                             state != nullptr ? rd_i16(state + WS_SCROLL_COLS) : (i16)0);
    } else {
        ctl_DestroyFieldControl();
        if ((sb = pnl_CurStateByte(fld_CurId())) != nullptr) *sb &= (u8)~(FSB_SHOWN | FSB_STATE_G);
    }
}

// The converse data area and the attribute area cover the field.
static void fld_CoverDataAreas()
{
    i16 data = fld_Num(FN_DATA_LENGTH);
    i32 end = pnl_GetFieldDataOffset() + (data > 0 ? data : 0);
    if (end > fld_GetHeaderValue(GEO_PROGRAM_LENGTH, GEO_PROGRAM_LENGTH32))
        fld_SetHeaderValue(GEO_PROGRAM_LENGTH, GEO_PROGRAM_LENGTH32, end);
    i32 attr = pnl_GetFieldAttrOffset();
    if (attr > fld_GetHeaderValue(GEO_PROGRAM_COUNT, GEO_PROGRAM_COUNT32))
        fld_SetHeaderValue(GEO_PROGRAM_COUNT, GEO_PROGRAM_COUNT32, attr);
}

// A display length of -1 stands for the length of the expanded Format text
// (its repeat counts written out); a field without a Format keeps it.
static void fld_SetDisplayLengthFromFormat()
{
    PicField f;
    if (!fld_GetPicField(&f) || f.format_length <= 0) return;
    PicExpansion e;
    fld_SetNum(FN_DISPLAY_LENGTH, pic_ExpandRepeats(&f, f.format, f.format_length, &e));
}

static bool fld_SkipLetter(char state) { return state == 'y' || state == 'g' || state == 'h'; }

// Tab order of a replaced field (`wanted` the caller's tab number, 0 none).
static void fld_ReplaceTabPosition(i16 id, i16 wanted, char old_state)
{
    char now = (char)fld_Chr(FC_INPUT_STATE);
    bool no_tab = fld_Chr(FC_CONTROL_FLAGS) & FCF_NO_TAB_STOP;
    i16 present = fld_GetTabPosition(id);
    if (wanted == 0 || wanted == present || now == 'y') {
        if ((now == 'y' || no_tab) && old_state != 'y') {
            fld_RemoveFromTabOrder();
        } else if (old_state == 'y' && !fld_SkipLetter(now) && !no_tab && present == 0) {
            fld_SetNum(FN_TAB_NUMBER, 0);
            fld_InsertInTabOrder(id);
        }
        return;
    }
    fld_RemoveFromTabOrder();
    fld_SetNum(FN_TAB_NUMBER, wanted);
    fld_InsertInTabOrder(id);
}

// ---------------------------------------------------------------------------
// Put
// ---------------------------------------------------------------------------

i16 fld_PutDefinition(u8* block)
{
    CallerField c;
    if (!fld_OpenCaller(block, &c) || pnl_CurSection(PSEC_FIELDS) == nullptr) return 1;
    i16 id = fld_CallerWord(c, FN_FIELD_ID);
    if (id < 0 || id > FLD_ID_MAX) return 1;
    bool occurrence = fld_CallerWord(c, FN_OCCURRENCE) >= 2;

    // The record to replace: the id's, when its entry names it.
    i32 at = -1;
    if (id != 0) {
        i32 o = fld_RecordOffsetOf(id);
        if (o >= 0) {
            if (fld_SelectRecord(o) != 0 || fld_CurId() != id) return 1;
            if (fld_CurIsOccurrence() != occurrence) return 1;
            at = o;
        }
    }
    if (occurrence) {
        i16 master = fld_CallerWord(c, FN_MASTER_ID);
        if (master == 0 || master == id || fld_SelectById(master) != 0 || fld_CurIsOccurrence()) return 1;
    }
    bool replace = at >= 0;
    if (!replace && id == 0) {
        id = fld_FreeId();
        if (id == 0) return 1;
    }

    // The new bytes of the record, built before anything changes.
    std::vector<u8> rec;
    OldLook old = {};
    const u8* stored = nullptr;
    if (replace) {
        fld_SelectRecord(at);
        fld_RememberLook(&old);
        stored = pnl_CurSection(PSEC_FIELDS) + at;
    }
    if (occurrence)
        fld_BuildOccurrence(stored, c, id, rec);
    else if (!fld_BuildFieldRecord(stored, c, id, rec))
        return 1;
    const u8* own = rec.data() + FR_TABLE + rd_i16(rec.data() + FR_TABLE);
    i16 row = rd_i16(own + FN_ROW), col = rd_i16(own + FN_COLUMN);
    i16 length = (i16)rec.size();

    // Its place in screen order.
    i16 preceding = 0;
    i32 place;
    bool moved = false;
    if (replace) {
        i16 old_length = fld_RecordLengthAt(at);
        if (fld_InOrderAt(at, old_length, row, col)) {
            place = at;
            if (length > old_length && fld_ResizeSection(PSEC_FIELDS, at + old_length, length - old_length) != 0)
                return 1;
            // A stored record may be longer than its parts (bytes beyond its
            // texts): the rebuilt record holds only its parts, so the rest is
            // closed instead of being left behind to read as a record.
            if (length < old_length && fld_ResizeSection(PSEC_FIELDS, at + length, length - old_length) != 0)
                return 1;
        } else {
            if (fld_ResizeSection(PSEC_FIELDS, at, -old_length) != 0) return 1;
            place = fld_InsertPoint(row, col, -1, &preceding);
            if (fld_ResizeSection(PSEC_FIELDS, place, length) != 0) return 1;
            moved = true;
        }
    } else {
        place = fld_InsertPoint(row, col, -1, &preceding);
        if (fld_AssignId(place, id) != id || fld_InsertEmptyRecord(place, length) != 0) return 1;
    }
    memcpy(pnl_CurSection(PSEC_FIELDS) + place, rec.data(), length);
    fld_RebuildOffsetTable();
    if (fld_SelectById(id) != 0) return 1;

    // The definition as it now stands.
    if (!occurrence) {
        char kind = fld_CurKind();
        if ((kind == FK_LIST || kind == FK_COMBO) && fld_Num(FN_ITEM_LENGTH) == 0) fld_SetNum(FN_ITEM_LENGTH, 1);
        if (fld_Num(FN_DISPLAY_LENGTH) == -1) fld_SetDisplayLengthFromFormat();
        if (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) fld_SetChr(FC_INPUT_STATE, 'y');
    }
    i16 wanted = fld_CallerWord(c, FN_TAB_NUMBER);
    if (wanted < 0) wanted = 0;

    if (!replace) {
        wr_i32(fld_CurOwn() + FN_CONTROL_HANDLE, 0);
        fld_SetNum(FN_FIELD_NUMBER, 0);
        fld_SetNum(FN_TAB_NUMBER, 0);
        fld_InsertInIdList(preceding, id);
        char state = (char)fld_Chr(FC_INPUT_STATE);
        bool no_tab = fld_Chr(FC_CONTROL_FLAGS) & FCF_NO_TAB_STOP;
        if ((!fld_SkipLetter(state) && !no_tab) || wanted > 0) {
            fld_SetNum(FN_TAB_NUMBER, wanted);
            fld_InsertInTabOrder(id);
        }
        fld_CoverStateByte(id);
        if (u8* g = pnl_CurGeometry()) wr_i16(g + GEO_HELP_FIELD, 0);
    } else {
        wr_i32(fld_CurOwn() + FN_CONTROL_HANDLE, old.handle);
        if (moved) {
            fld_RemoveFromIdList(id);
            fld_InsertInIdList(preceding, id);
        }
        fld_SetIdListPosition();
        fld_ReplaceTabPosition(id, wanted, old.input_state);
        fld_UpdateScreen(old);
    }
    fld_CoverDataAreas();
    fld_RenumberFields();
    hook_FieldChanged(replace ? HOOK_REPLACED : HOOK_NEW);
    fld_SelectById(id);
    return 0;
}

// ---------------------------------------------------------------------------
// Get
// ---------------------------------------------------------------------------

// Makes the field or master named `name` (30 characters) current; 0, or -1
// when the current panel has none (a name beginning with a control character
// or a blank finds nothing).
static i16 fld_SelectByName(const u8* name)
{
    if (name[0] <= ' ') return -1;
    i32 len = fld_SectionLength();
    for (i32 at = 0; at < len;) {
        i16 rl = fld_RecordLengthAt(at);
        if (rl <= 0) break;
        if (fld_SelectRecord(at) == 0 && !fld_CurIsOccurrence() && fld_CurCharacterLength() >= FC_NAME_LEN) {
            const u8* chr = fld_CurCharacter();
            if (chr[0] == name[0] && memcmp(chr, name, FC_NAME_LEN) == 0) return 0;
        }
        at += rl;
    }
    fld_ClearCurrent();
    return -1;
}

// Copies the current field's texts into the caller's block.
static void fld_CopyTextsOut(const CallerField& c)
{
    bool single = c.texts == 0;
    for (int k = 0; k < c.text_count; ++k)
        if (c.text_len[k] != 0) single = true;

    i16 stored_count = (i16)(fld_CurTableLength() / 2 - FRT_TEXT1);
    if (stored_count > FTXT_COUNT) stored_count = FTXT_COUNT;
    if (single) {
        for (int k = 0; k < c.text_count; ++k) {
            i16 len = 0;
            const u8* text = fld_GetText((i16)(k + 1), &len);
            i16 n = fld_Min(len, c.text_len[k]);
            if (text == nullptr || n <= 0) continue;
            memcpy(c.txt + c.text_at[k], text, n);
            fld_ConvertText((i16)(k + 1), c.txt + c.text_at[k], n, false);
        }
        return;
    }

    // The texts part at once, as far as the caller's room goes; the single
    // lengths follow what was copied.
    i16 stored = fld_CurTextsLength();
    i16 n = fld_Min(stored, c.texts);
    if (n > 0) memcpy(c.txt, fld_CurTexts(), n);
    if (stored <= c.texts) wr_i16(c.block + FR_TABLE + 2 * FRT_TEXTS, stored);
    i32 at = 0;
    for (int k = 0; k < c.text_count && k < stored_count; ++k) {
        i16 len = 0;
        fld_GetText((i16)(k + 1), &len);
        i16 room = at < n ? (i16)(n - at) : (i16)0;
        i16 given = fld_Min(len, room);
        wr_i16(c.block + FR_TABLE + 2 * (FRT_TEXT1 + k), given);
        fld_ConvertText((i16)(k + 1), c.txt + at, given, false);
        at += given;
    }
    if (c.table == FR_TABLE_SIZE) {
        wr_i16(c.block + FR_TABLE + 2 * FRT_MARK, FR_LAYOUT_MARK);
        wr_i16(c.block + FR_TABLE + 2 * FRT_BASE_NUMERIC, FN_BASE_SIZE);
    }
}

i16 fld_GetDefinition(u8* block)
{
    CallerField c;
    if (!fld_OpenCaller(block, &c) || pnl_CurSection(PSEC_FIELDS) == nullptr) return 1;
    i16 id = fld_CallerWord(c, FN_FIELD_ID);
    if (id < -1 || id > FLD_ID_MAX) return 1;
    if (id == 0 && c.character < FC_NAME_LEN) return 1;

    CurrentField saved = fld_Current();
    bool had = fld_HasCurrent();
    i16 found;
    if (id == -1)
        found = had ? 0 : (i16)-1;
    else if (id == 0)
        found = fld_SelectByName(c.chr);
    else
        found = fld_SelectById(id);
    if (found != 0) {
        if (had) fld_Restore(saved);
        else fld_ClearCurrent();
        return 1;
    }

    fld_SetIdListPosition();
    i16 tab = (char)fld_Chr(FC_INPUT_STATE) == 'y' ? (i16)0 : fld_GetTabPosition(fld_CurId());
    memcpy(c.num, fld_CurDefinition(), fld_Min(c.numeric, fld_CurNumericLength()));
    memcpy(c.num, fld_CurOwn(), fld_Min(c.numeric, FN_OWN_SIZE));
    if (c.numeric >= FN_TAB_NUMBER + 2) wr_i16(c.num + FN_TAB_NUMBER, tab);
    memcpy(c.chr, fld_CurCharacter(), fld_Min(c.character, fld_CurCharacterLength()));
    fld_CopyTextsOut(c);

    if (had) fld_Restore(saved);
    else fld_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// Delete
// ---------------------------------------------------------------------------

// Removes every override entry whose key is one of `keys`.
static void fld_RemoveOverrides(const std::vector<i16>& keys)
{
    for (;;) {
        u8* area = pnl_CurConverseArea();
        u8* list = pnl_CurOverrideList();
        if (area == nullptr || list == nullptr) return;
        i16 total = rd_i16(area + PCA_OVERRIDE_LENGTH_OFS);
        i32 at = 0, hit = -1;
        i16 hit_len = 0;
        while (at + OVR_VALUE <= total) {
            i16 el = rd_i16(list + at + OVR_LENGTH);
            if (el < OVR_VALUE || at + el > total) break;
            i16 key = rd_i16(list + at + OVR_KEY);
            for (i16 k : keys)
                if (k == key) hit = at;
            if (hit >= 0) {
                hit_len = el;
                break;
            }
            at += el;
        }
        if (hit < 0) return;
        i32 from_area = (i32)(list - area) + hit;
        if (fld_ResizeConverseArea(from_area, -hit_len) != 0) return;
        area = pnl_CurConverseArea();
        wr_i16(area + PCA_OVERRIDE_LENGTH_OFS, (i16)(total - hit_len));
    }
}

// Removes one record (by its id) and what refers to it: its state byte, its
// entries in the tab order and the id list, its offset table entry (trailing
// unused entries go too) and the header's counts.
static void fld_RemoveRecord(i16 id, bool counts_attribute)
{
    i32 at = fld_RecordOffsetOf(id);
    if (at < 0) return;
    i16 rl = fld_RecordLengthAt(at);
    u8* sb = pnl_CurStateByte(id);
    if (sb != nullptr) *sb = 0;
    fld_RemoveIdFromTabOrder(id);
    fld_RemoveFromIdList(id);

    u8* table = pnl_CurSection(PSEC_OFFSET_TABLE);
    wr_i32(table + 4 * (id - 1), 0);
    i16 ids = fld_OffsetTableIds();
    i16 keep = ids;
    while (keep > 0 && rd_i32(table + 4 * (keep - 1)) == 0) --keep;
    if (keep < ids) fld_ResizeSection(PSEC_OFFSET_TABLE, 4 * keep, -4 * (ids - keep));

    if (rl > 0) fld_ResizeSection(PSEC_FIELDS, at, -rl);
    fld_RebuildOffsetTable();
    fld_AddFieldCount(-1);
    if (counts_attribute) {
        i32 count = fld_GetHeaderValue(GEO_PROGRAM_COUNT, GEO_PROGRAM_COUNT32);
        if (count > 0) fld_SetHeaderValue(GEO_PROGRAM_COUNT, GEO_PROGRAM_COUNT32, count - 1);
    }
    if (u8* g = pnl_CurGeometry()) {
        if (rd_i16(g + GEO_HELP_FIELD) == id) wr_i16(g + GEO_HELP_FIELD, 0);
        if (rd_i16(g + GEO_DEFAULT_BUTTON) == id) wr_i16(g + GEO_DEFAULT_BUTTON, 0);
    }
}

i16 fld_DeleteById(i16 id)
{
    fld_ClearCurrent();
    if (id < 1 || id > FLD_ID_MAX) return 1;
    i32 at = fld_RecordOffsetOf(id);
    if (at < 0) return 1;
    i16 rl = fld_RecordLengthAt(at);
    const u8* own = rl > 0 ? fld_RawOwn(at, rl) : nullptr;
    if (own == nullptr || rd_i16(own + FN_FIELD_ID) != id) return 1;
    bool is_occurrence = rd_i16(own + FN_OCCURRENCE) >= 2;

    hook_FieldChanged(HOOK_DELETED);
    // The field leaves the screen before its record goes.
    if (fld_SelectById(id) == 0) fld_EraseArea();
    fld_ClearCurrent();
    // A field takes its occurrences with it; their overrides are kept under
    // the master's id.
    std::vector<i16> keys = {id};
    if (!is_occurrence) {
        i32 len = fld_SectionLength();
        for (i32 walk = 0; walk < len;) {
            i16 n = fld_RecordLengthAt(walk);
            if (n <= 0) break;
            const u8* o = fld_RawOwn(walk, n);
            if (o != nullptr && rd_i16(o + FN_OCCURRENCE) >= 2 && rd_i16(o + FN_MASTER_ID) == id)
                keys.push_back(rd_i16(o + FN_FIELD_ID));
            walk += n;
        }
    }
    fld_RemoveOverrides(keys);
    for (size_t k = 1; k < keys.size(); ++k) fld_RemoveRecord(keys[k], false);
    fld_RemoveRecord(id, !is_occurrence);
    fld_RenumberFields();
    fld_ClearCurrent();
    return 0;
}

i16 fld_Delete(u8* block)
{
    CallerField c;
    if (!fld_OpenCaller(block, &c)) return 1;
    return fld_DeleteById(fld_CallerWord(c, FN_FIELD_ID));
}
