// Static items of a panel: finding, putting, reading back, deleting, drawing
// and erasing them, and the "?RGB" setting that decides whether static texts
// paint their background.
#include "runtime/store/statics.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/units.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"

static bool s_rgbRead = false;
static i16 s_rgb = -1;  // the "?RGB" value; raised by one while a static is drawn

static CurrentStatic s_cur = {};

i16 sta_SettingRgb()
{
    if (!s_rgbRead) {
        s_rgbRead = true;
        const char* value = cfg_GetSetting("?RGB");
        if (value != nullptr) s_rgb = ut_DigitsToU16(value, (i16)strnlen(value, 1));
    }
    return s_rgb;
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

static i16 sta_Even(i32 n) { return (i16)((n + 1) & ~1); }

// Offset of the statics section in the current panel object and its length;
// -1 when no panel is current.
static i32 sta_SectionStart(i16* length)
{
    u8* object = pnl_Current();
    *length = 0;
    if (object == nullptr || pnl_Selection().section[PSEC_STATICS] == 0) return -1;
    i32 n = pnl_SectionLength(object, PSEC_STATICS);
    *length = (i16)(n < 0 ? 0 : n > 0x7FFF ? 0x7FFF : n);
    return pnl_Selection().section[PSEC_STATICS];
}

// True when the record's table and parts lie within its record_length, and
// the record within `room` bytes.
static bool sta_IsWellFormed(const u8* record, i32 room)
{
    if (room < SR_TABLE + SR_TABLE_SIZE) return false;
    i16 length = rd_i16(record + SR_LENGTH);
    if (length < SR_TABLE + SR_TABLE_SIZE || length > room) return false;
    i16 table = rd_i16(record + SR_TABLE);
    if (table < SR_TABLE_SIZE || (table & 1) != 0 || SR_TABLE + table > length) return false;
    i32 total = SR_TABLE + table;
    for (int k = 1; k <= 3; ++k) {
        i16 part = rd_i16(record + SR_TABLE + 2 * k);
        if (part < 0) return false;
        total += part;
    }
    return total <= length && rd_i16(record + SR_TABLE + SR_ENTRY_TEXT_LENGTH) >= 0;
}

void sta_SelectParts(const u8* record)
{
    u8* object = pnl_Current();
    assert(object != nullptr && record > object);
    s_cur.serial = pnl_Selection().serial;
    s_cur.record = (i32)(record - object);
    s_cur.table = s_cur.record + SR_TABLE;
    s_cur.numeric_length = rd_i16(record + SR_TABLE + 2);
    s_cur.type_length = rd_i16(record + SR_TABLE + 4);
    s_cur.text_part_length = rd_i16(record + SR_TABLE + SR_ENTRY_TEXT_PART);
    s_cur.numeric = s_cur.table + rd_i16(record + SR_TABLE);
    s_cur.type = s_cur.numeric + s_cur.numeric_length;
    s_cur.text = s_cur.type + s_cur.type_length;
}

const CurrentStatic& sta_Current() { return s_cur; }

void sta_ClearCurrent() { s_cur = {}; }

// Selects the current static's parts again from its record offset (after
// the object moved or a part grew).
static void sta_Reselect()
{
    u8* object = pnl_Current();
    if (object == nullptr || s_cur.numeric == 0) return;
    sta_SelectParts(object + s_cur.record);
}

u8* sta_CurRecord()
{
    u8* object = pnl_Current();
    if (object == nullptr || s_cur.numeric == 0 || s_cur.serial != pnl_Selection().serial) return nullptr;
    return object + s_cur.record;
}

u8* sta_CurNumeric()
{
    u8* r = sta_CurRecord();
    return r == nullptr ? nullptr : r - s_cur.record + s_cur.numeric;
}

u8* sta_CurType()
{
    u8* r = sta_CurRecord();
    return r == nullptr ? nullptr : r - s_cur.record + s_cur.type;
}

u8* sta_CurText()
{
    u8* r = sta_CurRecord();
    return r == nullptr ? nullptr : r - s_cur.record + s_cur.text;
}

// A word of the current static's numeric part; 0 beyond the stored part.
static i16 sta_Num(int offset)
{
    u8* n = sta_CurNumeric();
    return n != nullptr && offset + 2 <= s_cur.numeric_length ? rd_i16(n + offset) : 0;
}

static void sta_SetNum(int offset, i16 value)
{
    u8* n = sta_CurNumeric();
    if (n != nullptr && offset + 2 <= s_cur.numeric_length) wr_i16(n + offset, value);
}

// A byte of the current static's type part; 0 beyond the stored part.
static u8 sta_Type(int offset)
{
    u8* t = sta_CurType();
    return t != nullptr && offset < s_cur.type_length ? t[offset] : 0;
}

// The stored text length in characters, within the text part.
static i16 sta_TextLength()
{
    u8* r = sta_CurRecord();
    if (r == nullptr) return 0;
    i16 n = rd_i16(r + SR_TABLE + SR_ENTRY_TEXT_LENGTH);
    return n < 0 ? 0 : n > s_cur.text_part_length ? s_cur.text_part_length : n;
}

i16 sta_Nth(i16 section_length, i16 position)
{
    i16 length = 0;
    i32 start = sta_SectionStart(&length);
    if (start < 0 || position < 0 || position >= section_length || section_length > length) return 0;
    u8* record = pnl_Current() + start + position;
    if (!sta_IsWellFormed(record, section_length - position)) return 0;
    sta_SelectParts(record);
    return rd_i16(record + SR_LENGTH);
}

i16 sta_Find(i16 id, i16 row, i16 column, i16* insert)
{
    i16 section = 0;
    if (sta_SectionStart(&section) < 0) {
        if (insert != nullptr) *insert = 0;
        return 0;
    }
    id = (i16)(id & STA_ID_MASK);
    i16 position = 0;
    for (;;) {
        i16 length = sta_Nth(section, position);
        if (length == 0) break;
        i16 r = sta_Num(SN_ROW), c = sta_Num(SN_COLUMN);
        bool match = id == 0 ? (r == row && c == column) : (sta_Num(SN_ID) & STA_ID_MASK) == id;
        if (match) {
            if (insert != nullptr) *insert = position;
            return length;
        }
        if (insert != nullptr && (r > row || (r == row && c > column))) {
            *insert = position;
            sta_ClearCurrent();
            return 0;
        }
        position = (i16)(position + length);
    }
    if (insert != nullptr) *insert = position;
    sta_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// The caller's record
// ---------------------------------------------------------------------------

// The caller's parts, located through its checked table.
struct CallerStatic {
    BlockView view;
    u8* numeric;
    i32 numeric_length;
    u8* type;
    i32 type_length;
    u8* text;
    i32 text_part_length;
    bool has_text_length;  // the table reaches entry [4]
    i16 text_length;
};

// Opens the caller's record. false for a null or malformed block (a negative
// length, parts past the largest block).
static bool sta_OpenCaller(u8* block, CallerStatic* out)
{
    *out = {};
    if (blk_Open(block, &out->view) != 0) return false;
    out->numeric = blk_Part(&out->view, 1, &out->numeric_length);
    out->type = blk_Part(&out->view, 2, &out->type_length);
    out->text = blk_Part(&out->view, 3, &out->text_part_length);
    out->has_text_length = out->view.part_count >= 4;
    out->text_length = out->has_text_length ? blk_PartLength(&out->view, 4) : 0;
    return true;
}

static i16 sta_CallerWord(const CallerStatic& c, int offset)
{
    return offset + 2 <= c.numeric_length ? rd_i16(c.numeric + offset) : 0;
}

static i16 sta_Max(i16 a, i16 b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// Put, get, delete
// ---------------------------------------------------------------------------

// Adds delta to the statics section length, the panel data total and the
// object's panel data length, and selects the panel and the current static
// again.
static void sta_AdjustLengths(i32 delta)
{
    u8* object = pnl_Current();
    assert(object != nullptr);
    u8* table = object + PNL_DATA_OFS;
    wr_i16(table + offsetof(PanelLengthTable, statics_length),
           (i16)(rd_i16(table + offsetof(PanelLengthTable, statics_length)) + delta));
    if (rd_i16(table + PLT_ENTRY_COUNT_OFS) >= 10)
        wr_i32(table + PLT_DATA_LENGTH_OFS, rd_i32(table + PLT_DATA_LENGTH_OFS) + delta);
    wr_i32(object + PNL_DATA_LENGTH_OFS, rd_i32(object + PNL_DATA_LENGTH_OFS) + delta);
    pnl_Select(object);
    pnl_SelectConverseArea(object);
    sta_Reselect();
}

// Opens a zeroed gap of n bytes at object offset `at` in the current panel
// (the object grows by n first). false when it cannot grow or the statics
// section would pass the 16-bit length its table entry holds.
static bool sta_OpenGap(i32 at, i32 n)
{
    u8* object = pnl_Current();
    if (object == nullptr || pnl_SectionLength(object, PSEC_STATICS) + n > 0x7FFF) return false;
    if (pnl_GrowCurrent(n) != 0) return false;
    mem_Shift(pnl_Current(), at, n);
    return true;
}

// Makes a new record of `length` bytes (fixed table, numeric and type
// parts; the rest text part) at `position` of the statics section and makes
// it current. false when the panel cannot grow.
static bool sta_Create(i16 position, i16 length)
{
    assert(length >= SR_FIXED && (length & 1) == 0);
    i16 section = 0;
    i32 start = sta_SectionStart(&section);
    if (start < 0 || !sta_OpenGap(start + position, length)) return false;
    u8* record = pnl_Current() + start + position;
    wr_i16(record + SR_LENGTH, length);
    wr_i16(record + SR_TABLE, SR_TABLE_SIZE);
    wr_i16(record + SR_TABLE + 2, SR_NUMERIC_SIZE);
    wr_i16(record + SR_TABLE + 4, SR_TYPE_SIZE);
    wr_i16(record + SR_TABLE + SR_ENTRY_TEXT_PART, (i16)(length - SR_FIXED));
    wr_i16(record + SR_TABLE + SR_ENTRY_TEXT_LENGTH, 0);
    sta_SelectParts(record);
    sta_AdjustLengths(length);
    return true;
}

// Grows part k (1 numeric, 2 type, 3 text) of the current static to `want`
// bytes when it is shorter; parts never shrink. false when the panel cannot
// grow or the record would pass the i16 range.
static bool sta_GrowPart(int k, i32 want)
{
    i16 have = k == 1 ? s_cur.numeric_length : k == 2 ? s_cur.type_length : s_cur.text_part_length;
    if (want <= have) return true;
    i32 delta = want - have;
    u8* record = sta_CurRecord();
    if (rd_i16(record + SR_LENGTH) + delta > 0x7FFE) return false;
    i32 end = (k == 1 ? s_cur.numeric : k == 2 ? s_cur.type : s_cur.text) + have;
    if (!sta_OpenGap(end, delta)) return false;
    record = sta_CurRecord();
    wr_i16(record + SR_TABLE + 2 * k, (i16)(have + delta));
    wr_i16(record + SR_LENGTH, (i16)(rd_i16(record + SR_LENGTH) + delta));
    sta_AdjustLengths(delta);
    return true;
}

static bool sta_WindowShown()
{
    const u8* options = wl_CurOptions();
    return options != nullptr && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN;
}

i16 sta_Put(u8* block)
{
    CallerStatic c;
    if (!sta_OpenCaller(block, &c) || pnl_Current() == nullptr) return 1;
    i16 insert = 0;
    bool found = sta_Find(sta_CallerWord(c, SN_ID), sta_CallerWord(c, SN_ROW), sta_CallerWord(c, SN_COLUMN),
                          &insert) != 0;
    i16 old_width = 0, old_height = 0;
    if (found) {
        old_width = sta_Num(SN_WIDTH);
        old_height = sta_Num(SN_HEIGHT);
    } else {
        i32 text_room = sta_Even(c.text_part_length);
        if (text_room + SR_FIXED > 0x7FFE) return 1;
        if (!sta_Create(insert, (i16)(text_room + SR_FIXED))) return 1;
    }
    // Every part is made at least as long as the caller's, so that each
    // copy below stays inside the stored part.
    if (!sta_GrowPart(1, c.numeric_length) || !sta_GrowPart(2, sta_Even(c.type_length)) ||
        !sta_GrowPart(3, sta_Even(c.text_part_length)))
        return 1;

    u8* record = sta_CurRecord();
    assert(record != nullptr);
    if (c.numeric_length > 0) memcpy(sta_CurNumeric(), c.numeric, (size_t)c.numeric_length);
    if (c.type_length > 0) memcpy(sta_CurType(), c.type, (size_t)c.type_length);
    u8* text = sta_CurText();
    if (c.text_part_length > 0) {
        if (sta_Type(ST_KIND) == 'l') memcpy(text, c.text, (size_t)c.text_part_length);
        else pic_OemToAnsi(c.text_part_length, c.text, text);
    }
    if (c.has_text_length) {
        i16 n = c.text_length > s_cur.text_part_length ? s_cur.text_part_length : c.text_length;
        wr_i16(record + SR_TABLE + SR_ENTRY_TEXT_LENGTH, n);
    }

    if (sta_Num(SN_WIDTH) == 0) {
        i16 n = ut_TrimmedLength(reinterpret_cast<const char*>(sta_CurText()), sta_TextLength());
        sta_SetNum(SN_WIDTH, dc_MeasureTextWidth(reinterpret_cast<const char*>(sta_CurText()), n, sta_Num(SN_FONT_ID)));
    }
    if (sta_Num(SN_HEIGHT) == 0 && sta_Type(ST_KIND) == 'm') {
        i16 n = ut_TrimmedLength(reinterpret_cast<const char*>(sta_CurText()), sta_TextLength());
        sta_SetNum(SN_HEIGHT, dc_MeasureTextHeight(reinterpret_cast<const char*>(sta_CurText()), n,
                                                   sta_Num(SN_FONT_ID), sta_Num(SN_WIDTH)));
    }
    fld_ClearCurrent();

    if (sta_WindowShown()) {
        if (!found) {
            sta_DrawText();
        } else {
            i16 width = sta_Num(SN_WIDTH), height = sta_Num(SN_HEIGHT);
            sta_SetNum(SN_WIDTH, sta_Max(width, old_width));
            sta_SetNum(SN_HEIGHT, sta_Max(height, old_height));
            sta_EraseArea();
            sta_SetNum(SN_WIDTH, width);
            sta_SetNum(SN_HEIGHT, height);
        }
    }
    hook_StaticChanged(found ? 0 : 1);
    return 0;
}

i16 sta_CopyOut(u8* block)
{
    CallerStatic c;
    if (!sta_OpenCaller(block, &c) || sta_CurRecord() == nullptr) return 1;
    blk_CopyPart(c.numeric, c.numeric_length, sta_CurNumeric(), s_cur.numeric_length);
    if (c.numeric_length >= 2) wr_i16(c.numeric + SN_ID, (i16)(sta_Num(SN_ID) & STA_ID_MASK));
    blk_CopyPart(c.type, c.type_length, sta_CurType(), s_cur.type_length);

    i16 stored_length = sta_TextLength();
    i32 count;
    if (c.text_part_length >= 1 && c.has_text_length && c.text_length == 0) {
        // The caller asks for the sizes: as much of the text part as fits,
        // and the stored lengths in its table.
        count = c.text_part_length < s_cur.text_part_length ? c.text_part_length : s_cur.text_part_length;
        if (c.text_part_length >= s_cur.text_part_length) wr_i16(block + SR_TABLE + SR_ENTRY_TEXT_PART, s_cur.text_part_length);
        wr_i16(block + SR_TABLE + SR_ENTRY_TEXT_LENGTH, stored_length);
    } else {
        i32 want = c.has_text_length ? c.text_length : c.text_part_length;
        count = want < stored_length ? want : stored_length;
        if (count > c.text_part_length) count = c.text_part_length;
    }
    if (count > 0) {
        if (sta_Type(ST_KIND) == 'l') memcpy(c.text, sta_CurText(), (size_t)count);
        else pic_AnsiToOem(count, sta_CurText(), c.text);
    }
    return 0;
}

i16 sta_Get(u8* block)
{
    CallerStatic c;
    if (!sta_OpenCaller(block, &c)) return 1;
    CurrentStatic saved = s_cur;
    i16 section = 0;
    i32 start = sta_SectionStart(&section);
    bool keep = saved.numeric != 0 && start >= 0 && saved.serial == pnl_Selection().serial &&
                saved.record >= start && saved.record < start + section;
    i16 result = 1;
    if (sta_Find(sta_CallerWord(c, SN_ID), sta_CallerWord(c, SN_ROW), sta_CallerWord(c, SN_COLUMN), nullptr) != 0)
        result = sta_CopyOut(block);
    if (keep) s_cur = saved;
    else sta_ClearCurrent();
    return result;
}

i16 sta_Delete(u8* block)
{
    CallerStatic c;
    if (!sta_OpenCaller(block, &c)) return 1;
    i16 length =
        sta_Find(sta_CallerWord(c, SN_ID), sta_CallerWord(c, SN_ROW), sta_CallerWord(c, SN_COLUMN), nullptr);
    if (length == 0) return 1;
    hook_StaticChanged(100);
    if (sta_WindowShown()) sta_EraseArea();
    i32 record = s_cur.record;
    u8* object = pnl_Current();
    mem_Shift(object, record + length, -length);
    object = mem_Shrink(object, length);
    assert(object != nullptr);
    sta_ClearCurrent();
    sta_AdjustLengths(-length);
    fld_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing and erasing
// ---------------------------------------------------------------------------

// The panel's row and column in its window.
static void sta_PanelOffset(i16* row, i16* column)
{
    const u8* g = pnl_CurGeometry();
    *row = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : 0;
    *column = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0;
}

// A boxed text without a height of its own is 24 nominal pixels high.
enum { STA_BOXED_DEFAULT_PIXELS = 240 };

i16 sta_DrawText()
{
    if (sta_CurRecord() == nullptr || (sta_Type(ST_KIND) & STK_ERASING) != 0) return 0;
    sta_SettingRgb();
    ++s_rgb;

    u8 kind = sta_Type(ST_KIND);
    bool full_type = s_cur.type_length >= 4;
    u8 flags = full_type ? sta_Type(ST_FLAGS) : 0;
    u8 colour = cnv_ResolveColourLetter(sta_Type(ST_COLOUR));
    fnt_SelectFont(sta_Num(SN_FONT_ID));
    sta_Reselect();  // the font selection may move objects

    static char work[STA_MNEMONIC_ROOM + 1];  // the text without its tilde, NUL-ended for the underline
    const char* text = reinterpret_cast<const char*>(sta_CurText());
    i16 count, length;
    if (kind == 'l') {
        count = 1;
        length = -1;
        if (s_cur.text_part_length < 1) text = " ";  // no character stored: the blank's shape
    } else {
        count = length = ut_TrimmedLength(text, sta_TextLength());
    }

    i16 mnemonic = -1;
    const u8* attributes = pnl_CurAttributes();
    bool mnemonics = attributes != nullptr &&
                     (attributes[offsetof(PanelHeaderAttributes, flags68)] & PA68_STATIC_MNEMONICS) != 0;
    if (count > 1 && mnemonics) {
        const void* tilde = memchr(text, '~', (size_t)count);
        i16 at = tilde == nullptr ? -1 : (i16)(static_cast<const char*>(tilde) - text);
        // A tilde as the last character marks nothing: the text stays as it is.
        if (at >= 0 && at + 1 < count) {
            i16 n = 0;
            for (i16 k = 0; k < count && n < STA_MNEMONIC_ROOM; ++k)
                if (k != at) work[n++] = text[k];
            work[n] = 0;
            if (at < n) mnemonic = at;
            text = work;
            count = length = n;
        }
    }

    i16 frame;
    if (full_type && (flags & STF_PASS_THROUGH) != 0) frame = 27;
    else if (kind == 'a') frame = 'a';
    else if (kind == 'm') frame = (flags & STF_WRAP_VARIANT) != 0 ? 0x180 : 0x80;
    else if (kind == 'l') frame = full_type ? (i16)(flags & STF_SHADED) : 0;
    else frame = 0;

    u8 align = full_type ? sta_Type(ST_ALIGNMENT) : 0;
    bool aligned = align == 'r' || align == 'c' || align == 'v';
    if (aligned) AlignLetter = align;

    i16 prow = 0, pcol = 0;
    sta_PanelOffset(&prow, &pcol);
    i16 row = (i16)(sta_Num(SN_ROW) + prow), column = (i16)(sta_Num(SN_COLUMN) + pcol);
    if (frame == 'a') {
        // The text drawing insets a boxed text but draws no box: the box
        // (half a cell around the text's rectangle) is drawn first, filled in
        // the item's colour unless statics leave their background alone.
        i16 height = sta_Num(SN_HEIGHT);
        if (height == 0) height = (i16)(STA_BOXED_DEFAULT_PIXELS / unit_CellHeight());
        drw_DrawBox(row, column, sta_Num(SN_WIDTH), height, FRAME_STATIC_TEXT, FRAME_NONE, s_rgb < 2 ? colour : (u8)0);
        sta_Reselect();
    }
    scr_DrawBoxLine(row, column, sta_Num(SN_WIDTH), sta_Num(SN_HEIGHT), text, colour, length, frame);
    if (mnemonic >= 0) drw_UnderlineChar(row, column, mnemonic, text, colour);
    if (aligned) AlignLetter = 0;

    --s_rgb;
    sta_Reselect();
    return 0;
}

i16 sta_InvalidateArea()
{
    const u8* state = wl_CurState();
    if (sta_CurRecord() == nullptr || state == nullptr) return 0;
    i16 w = rd_i16(state + WS_CELL_WIDTH), h = rd_i16(state + WS_CELL_HEIGHT);
    if (w <= 0 || h <= 0) return 0;
    i16 prow = 0, pcol = 0;
    sta_PanelOffset(&prow, &pcol);
    u8 kind = (u8)(sta_Type(ST_KIND) & ~STK_ERASING);
    i32 y = (sta_Num(SN_ROW) + prow) * h - (kind == 'l' ? 1 : 0);
    i16 height = sta_Num(SN_HEIGHT);
    i32 pixels_high = height == 0 ? ((kind == 'a' ? 240 : 160) / h) * h / 10 : height * h / 10;
    i32 x = (sta_Num(SN_COLUMN) + pcol) * w;
    i32 pixels_wide = sta_Num(SN_WIDTH) * w / 10;
    if (kind == 'a') {
        // The box of a boxed text lies half a cell around its rectangle.
        y -= h - h / 2;
        x -= w - w / 2;
        pixels_high += h + 1;
        pixels_wide += w + 1;
    }
    CurrentStatic saved = s_cur;
    drw_InvalidateNominalRect((i16)y, (i16)x, (i16)pixels_wide, (i16)pixels_high);
    s_cur = saved;
    sta_Reselect();
    return 0;
}

i16 sta_EraseArea()
{
    u8* type = sta_CurType();
    if (type == nullptr || s_cur.type_length < 2) return sta_InvalidateArea();
    type[ST_KIND] |= STK_ERASING;
    sta_InvalidateArea();
    type = sta_CurType();
    if (type != nullptr) type[ST_KIND] &= (u8)~STK_ERASING;
    return 0;
}
