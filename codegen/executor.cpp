// The directive executor: value directives, record references, literal
// forms, conditions, variables, set and the value transforms.
#include "codegen/executor.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "codegen/colours.h"
#include "codegen/loops.h"
#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/msgbox.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/menu.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/store/statics.h"
#include "runtime/store/winlist.h"

// Executes the '$' directives of template lines and writes their values into the output line.
// gen_ExecuteDirective looks up the code, moves the position behind it and passes control to a
// variable, a transform, a record reference, a condition, an assignment or one of the loops.
// Values nest: an operand or offset may be a directive itself, which is run through the same
// function, written at a column of the line and read back from there. The state is shared in
// g_gen. gen_ResetState comes before a run and before gen_InstallHooks, and gen_BeginPanel clears
// what belongs to one panel.
GenState g_gen;

// ---------------------------------------------------------------------------
// Hooks of this program
// ---------------------------------------------------------------------------

static char gen_DefaultMessage(const char* text, const char* caption, char icon, char buttons)
{
    unsigned flags = icon == 's' ? MB_ICONSTOP : icon == 'i' ? MB_ICONINFORMATION : icon == 'q' ? MB_ICONQUESTION
                     : icon == 'b' ? MB_ICONEXCLAMATION : 0;
    if (buttons == 'y') flags |= MB_YESNO;
    else if (buttons == 'n') flags |= MB_YESNO | MB_DEFBUTTON2;
    // Only a Yes answers 'y'. Button letters other than 'y' and 'n' leave the plain OK box, whose
    // answer is 'n'.
    return box_Show(nullptr, text, caption, flags) == IDYES ? 'y' : 'n';
}

// Without an installed hook no toolbar panel can be reached, so mode 't' answers -1 as for a panel
// that names none.
static i16 gen_DefaultSwitchToolbar(char mode) { return mode == 't' ? -1 : 0; }

// Reads the definition of the panel named in the definition block again
// through function code 6.
static i16 gen_DefaultReloadPanelDef()
{
    if (g_gen.def == nullptr || g_gen.def_size < GEN_DEF_SIZE) return 1;
    // The name has to survive the clearing, since code 6 finds the panel by it; the length table
    // is written again after the memset.
    char name[8];
    memcpy(name, g_gen.def + 2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC, 8);
    memset(g_gen.def, 0, GEN_DEF_SIZE);
    const i16 table[4] = {GEN_DEF_TABLE, GEN_DEF_NUMERIC, GEN_DEF_CHARACTER, GEN_DEF_TEXTS};
    for (int k = 0; k < 4; ++k) wr_i16(g_gen.def + 2 + 2 * k, table[k]);
    memcpy(g_gen.def + 2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC, name, 8);
    return (i16)api_Call(6, g_gen.def);
}

static i16 gen_DefaultGetFileName(char* out, i16 cap)
{
    if (cap > 0) out[0] = 0;
    return 0;
}

static void gen_DefaultProgress() {}

// Every member is set from the start and gen_InstallHooks passes over null ones, so the calls
// below need no test.
GenHooks g_genHooks = {gen_DefaultMessage, gen_DefaultSwitchToolbar, gen_DefaultReloadPanelDef,
                       gen_DefaultGetFileName, gen_DefaultProgress};

void gen_InstallHooks(const GenHooks* hooks)
{
    // A null member keeps the hook that is in place.
    if (hooks->ShowMessage) g_genHooks.ShowMessage = hooks->ShowMessage;
    if (hooks->SwitchToolbar) g_genHooks.SwitchToolbar = hooks->SwitchToolbar;
    if (hooks->ReloadPanelDef) g_genHooks.ReloadPanelDef = hooks->ReloadPanelDef;
    if (hooks->GetFileName) g_genHooks.GetFileName = hooks->GetFileName;
    if (hooks->ShowProgress) g_genHooks.ShowProgress = hooks->ShowProgress;
}

void gen_ResetState()
{
    // The file and the slots are released first, because the memset wipes the pointers to them.
    if (g_gen.out_file != nullptr) fclose(g_gen.out_file);
    gen_FreeSlots();
    memset(&g_gen, 0, sizeof g_gen);
    // The hooks go back to the defaults as well, so a program installs its own after this call.
    g_genHooks = {gen_DefaultMessage, gen_DefaultSwitchToolbar, gen_DefaultReloadPanelDef, gen_DefaultGetFileName,
                  gen_DefaultProgress};
    gen_ResetLoops();
}

void gen_BeginPanel(i16 container_window)
{
    // Clears what must not carry over from the panel before. The variables, no_sp_lv and trace are
    // left as they are, so a directive that set them still holds for the next panel.
    g_gen.unique_offset = 0;
    g_gen.underscore = 0;
    // Makes the next grid directive collect the columns and rows of the new panel.
    g_gen.grid_built = 0;
    g_gen.join = 0;
    g_gen.slot = 0;
    g_gen.static_mode = 0;
    g_gen.loop_flags = 0;
    g_gen.repeat_at = 0;
    g_gen.decimal = cfg_GetDecimalChar();
    g_gen.container_window = container_window;
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

i32 gen_PutBytes(i32 col, const void* p, i32 n)
{
    // Every value reaches the line through this function. Text past out_cap is cut and the answer
    // is the number of bytes really stored, so callers can add it to their column. With no buffer,
    // a column outside it or nothing to write, the answer is 0.
    if (g_gen.out == nullptr || col < 0 || n <= 0 || col >= g_gen.out_cap) return 0;
    if (n > g_gen.out_cap - col) n = g_gen.out_cap - col;
    // memmove, as the source may lie in the output line itself.
    memmove(g_gen.out + col, p, n);
    return n;
}

static i32 gen_PutText(i32 col, const char* s) { return gen_PutBytes(col, s, (i32)strlen(s)); }

i32 gen_WriteNumber16(i32 col, i16 v)
{
    // Enough for the longest case, "-32768" and its NUL.
    char b[8];
    snprintf(b, sizeof b, "%d", (int)v);
    return gen_PutText(col, b);
}

i32 gen_WriteUnsigned16(i32 col, u16 v)
{
    char b[8];
    snprintf(b, sizeof b, "%u", (unsigned)v);
    return gen_PutText(col, b);
}

// Every digit of the magnitude and the sign: a 32-bit value needs ten
// digits, and cutting it to fewer would write a different number.
i32 gen_WriteNumber32(i32 col, i32 v)
{
    char b[16];
    snprintf(b, sizeof b, "%lld", (long long)v);
    return gen_PutText(col, b);
}

i32 gen_WriteText(i32 col, const u8* p, i32 n)
{
    // An empty text still gives one blank, so the output shows that a value stood there.
    if (n <= 0 || p == nullptr) return gen_PutText(col, " ");
    // Without the no_sp_lv flag a text that begins with NUL is written as LV and one of blanks
    // alone as SP. gen_LiteralByte turns these forms back into bytes.
    if (!g_gen.no_sp_lv) {
        if (p[0] == 0) return gen_PutText(col, "LV");
        i32 k = 0;
        while (k < n && p[k] == ' ') ++k;
        if (k == n) return gen_PutText(col, "SP");
    }
    // A single byte outside the printable range is written in hex: 10 becomes X'0A'. The test
    // comes before the trimming, which would remove a lone NUL.
    if (n == 1 && (p[0] < 32 || p[0] > 126)) {
        char b[8];
        snprintf(b, sizeof b, "X'%02X'", (unsigned)p[0]);
        return gen_PutText(col, b);
    }
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
    if (n == 0) return gen_PutText(col, " ");
    return gen_PutBytes(col, p, n);
}

i32 gen_TextNumber(const char* p, i32 n)
{
    i64 v = 0;
    bool negative = false;
    for (i32 k = 0; k < n; ++k) {
        // Characters other than digits and '-' are skipped and a minus counts wherever it stands,
        // so "1,234-" gives -1234.
        if (p[k] == '-') negative = true;
        else if (p[k] >= '0' && p[k] <= '9' && v <= INT_MAX) v = v * 10 + (p[k] - '0');
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return (i32)v;
}

static int gen_HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    // Only capital digits are accepted, which is how gen_WriteText writes them.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

i32 gen_LiteralByte(const char* p, i32 n)
{
    // The form has to fill the operand exactly: X'41' gives 65. A text that is no literal form
    // answers -1, as 0 is the value of LV.
    if (n == 5 && p[0] == 'X' && p[1] == '\'' && p[4] == '\'') {
        int h = gen_HexDigit(p[2]), l = gen_HexDigit(p[3]);
        if (h >= 0 && l >= 0) return h * 16 + l;
    }
    // With no_sp_lv set, SP and LV are ordinary two-letter texts.
    if (n == 2 && !g_gen.no_sp_lv) {
        if (p[0] == 'S' && p[1] == 'P') return ' ';
        if (p[0] == 'L' && p[1] == 'V') return 0;
    }
    return -1;
}

// Writes a text of `n` bytes with trailing blanks removed; nothing when
// empty.
static i32 gen_PutTrimmed(i32 col, const char* p, i32 n)
{
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
    return gen_PutBytes(col, p, n);
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

i16 gen_RecordWord(const u8* record, i32 record_length, int part, int offset)
{
    if (record == nullptr || record_length < 4) return 0;
    i16 table = rd_i16(record + 2);
    // Word 0 of the table is its own length and word k the length of part k, so reading part k
    // needs at least 2 * (k + 1) table bytes. A field that is missing reads as 0, the same as a
    // stored 0.
    if (table < 2 * (part + 1) || 2 + table > record_length) return 0;
    i32 at = 2 + table;
    for (int k = 1; k < part; ++k) at += rd_i16(record + 2 + 2 * k);
    i16 length = rd_i16(record + 2 + 2 * part);
    // Both bytes have to lie inside the part and inside the record. With a table of 8 bytes,
    // offset 34 of part 1 is read at 2 + 8 + 34 = 44.
    if (offset < 0 || offset + 2 > length || at + offset + 2 > record_length) return 0;
    return rd_i16(record + at + offset);
}

// A well-formed record of the length-table shape at `at` of a section of
// `length` bytes: its record length, or 0.
static i16 gen_RecordAt(const u8* section, i32 length, i32 at)
{
    if (section == nullptr || at < 0 || at + 4 > length) return 0;
    i16 rl = rd_i16(section + at);
    // A length of at least 4 makes a walk over the section move on with each record, so damaged
    // data ends it instead of looping.
    if (rl < 4 || at + rl > length) return 0;
    i16 table = rd_i16(section + at + 2);
    if (table < 4 || (table & 1) || 2 + table > rl) return 0;
    return rl;
}

i16 gen_SelectRepeat(i16 id)
{
    // Cleared before the search, so a failed one leaves no block selected.
    g_gen.repeat_at = 0;
    u8* o = pnl_Current();
    if (o == nullptr || id == 0) return -1;
    const u8* sec = pnl_CurSection(PSEC_REPEATS);
    i32 len = pnl_SectionLength(o, PSEC_REPEATS);
    for (i32 at = 0;;) {
        i16 rl = gen_RecordAt(sec, len, at);
        if (rl == 0) return -1;
        if (gen_RecordWord(sec + at, rl, 1, 0) == id) {
            // Stored as offset + 1, so that 0 can mean "none" while a block at offset 0 is still
            // selectable.
            g_gen.repeat_at = at + 1;
            return 0;
        }
        at += rl;
    }
}

u8* gen_CurRepeat()
{
    u8* o = pnl_Current();
    if (o == nullptr || g_gen.repeat_at <= 0) return nullptr;
    u8* sec = pnl_CurSection(PSEC_REPEATS);
    i32 len = pnl_SectionLength(o, PSEC_REPEATS);
    // An offset is kept and not a pointer, and the record is checked again on each call, since the
    // current panel may have changed since the selection.
    if (gen_RecordAt(sec, len, g_gen.repeat_at - 1) == 0) return nullptr;
    return sec + g_gen.repeat_at - 1;
}

// The four parts of a record family as the reference reads them.
struct GenParts {
    // When false the other members mean nothing; callers clear the structure first, as the
    // functions below leave it untouched when a record does not fit.
    bool available;
    const u8* part[4];  // L, N, C, V
    i32 length[4];
    const u8* table;    // the table whose entries 3.. give the single texts
    i32 table_length;
};

// The parts of a length-table record (record_length first).
static void gen_PartsOfRecord(const u8* r, i32 rl, GenParts* out)
{
    if (r == nullptr || rl < 4) return;
    i16 table = rd_i16(r + 2);
    if (table < 2 || 2 + table > rl) return;
    out->available = true;
    out->part[0] = r + 2;
    out->length[0] = table;
    out->table = r + 2;
    out->table_length = table;
    i32 at = 2 + table;
    for (int k = 1; k <= 3; ++k) {
        // Part k has a length only if the table reaches its word. A missing or negative length
        // counts as 0, and one that runs past the record is cut at its end.
        i16 len = 2 * k + 2 <= table ? rd_i16(r + 2 + 2 * k) : 0;
        if (len < 0) len = 0;
        if (at + len > rl) len = (i16)(rl - at > 0 ? rl - at : 0);
        out->part[k] = r + at;
        out->length[k] = len;
        at += len;
    }
}

// The parts of a caller block of the length-table shape (return field
// first) in a buffer of `size` bytes: the table's first three parts, each
// cut to what the buffer holds.
static void gen_PartsOfBlock(u8* b, i32 size, GenParts* out)
{
    if (b == nullptr || size < 4) return;
    // The first word of a block is the return field and no length, so the buffer size given by the
    // caller is the limit.
    i16 table = rd_i16(b + 2);
    if (table < 2 || (table & 1) || 2 + table > size) return;
    out->available = true;
    out->part[0] = b + 2;
    out->length[0] = table;
    out->table = b + 2;
    out->table_length = table;
    i32 at = 2 + table;
    for (int k = 1; k <= 3; ++k) {
        i32 len = 2 * k + 2 <= table ? rd_i16(b + 2 + 2 * k) : 0;
        if (len < 0) len = 0;
        if (at + len > size) len = size - at > 0 ? size - at : 0;
        out->part[k] = b + at;
        out->length[k] = len;
        at += len;
    }
}

// The field family: a copy of the numeric part whose first 20 bytes are the
// current occurrence's own.
static u8 s_fieldNumeric[FN_SIZE];

static void gen_FieldParts(GenParts* out)
{
    if (g_gen.static_mode || !fld_HasCurrent()) return;
    // The id-list and tab positions are brought up to date first.
    fld_SetIdListPosition();
    // A field with input state 'y' gets tab number 0, without asking for its position.
    fld_SetNum(FN_TAB_NUMBER, fld_Chr(FC_INPUT_STATE) == 'y' ? (i16)0 : fld_GetTabPosition(fld_CurId()));
    i32 n = fld_CurNumericLength();
    if (n > FN_SIZE) n = FN_SIZE;
    if (n < 0) n = 0;
    // Cleared first so that a short numeric part does not show values of the field read before.
    memset(s_fieldNumeric, 0, sizeof s_fieldNumeric);
    memcpy(s_fieldNumeric, fld_CurDefinition(), n);
    // Laid over the definition last, so the occurrence's own values win. The result points to one
    // static buffer and is valid until the next field reference.
    memcpy(s_fieldNumeric, fld_CurOwn(), n < FN_OWN_SIZE ? n : FN_OWN_SIZE);
    out->available = true;
    out->part[0] = fld_CurPartLengths();
    out->length[0] = fld_CurTableLength();
    out->table = out->part[0];
    out->table_length = out->length[0];
    out->part[1] = s_fieldNumeric;
    out->length[1] = n;
    out->part[2] = fld_CurCharacter();
    out->length[2] = fld_CurCharacterLength();
    out->part[3] = fld_CurTexts();
    out->length[3] = fld_CurTextsLength();
}

static void gen_StaticParts(GenParts* out)
{
    // Answers only while static_mode is set, the counterpart of gen_FieldParts, which refuses in
    // that mode.
    if (!g_gen.static_mode) return;
    u8* r = sta_CurRecord();
    if (r == nullptr) return;
    const CurrentStatic& c = sta_Current();
    out->available = true;
    out->part[0] = r + 2;
    out->length[0] = rd_i16(r + 2);
    out->table = r + 2;
    out->table_length = out->length[0];
    out->part[1] = sta_CurNumeric();
    out->length[1] = c.numeric_length;
    out->part[2] = sta_CurType();
    out->length[2] = c.type_length;
    out->part[3] = sta_CurText();
    out->length[3] = c.text_part_length;
}

static void gen_GroupParts(GenParts* out)
{
    if (g_gen.static_mode || grp_CurNumeric() == nullptr) return;
    CurrentGroup g = grp_Current();
    u8* o = pnl_Current();
    // The group keeps its record as an offset, so the address is formed from the current panel.
    gen_PartsOfRecord(o + g.record, rd_i16(o + g.record), out);
}

static void gen_RepeatParts(GenParts* out)
{
    if (g_gen.static_mode) return;
    u8* r = gen_CurRepeat();
    if (r != nullptr) gen_PartsOfRecord(r, rd_i16(r), out);
}

// The default font definition of a font id that is 0 or not defined.
static u8 s_defaultFont[33];

static void gen_FontParts(GenParts* out)
{
    i16 id;
    // The font follows the item at hand: the static's font id, the field's in a field loop,
    // otherwise the word at 38 of the panel's numeric part.
    if (g_gen.static_mode || (g_gen.loop_flags & 2)) id = sta_CurNumeric() ? rd_i16(sta_CurNumeric() + SN_FONT_ID) : 0;
    else if ((g_gen.loop_flags & 1) && fld_HasCurrent()) id = fld_Num(FN_FONT_ID);
    else id = gen_RecordWord(g_gen.def, g_gen.def_size, 1, 38);
    if (id != 0) {
        i32 remaining = 0;
        for (u8* d = fnt_NextFontDef(nullptr, &remaining); d != nullptr; d = fnt_NextFontDef(d, &remaining)) {
            u8 *lengths = nullptr, *key = nullptr;
            fnt_SplitDefRecord(d, &lengths, &key, nullptr, nullptr);
            if (key != nullptr && rd_i16(key + FK_ID) == id) {
                gen_PartsOfRecord(d, rd_i16(d), out);
                return;
            }
        }
    }
    // Reached for id 0 and for an id that no definition has. The parts of 8, 16, 6 and 1 bytes
    // make 31, and with the 2 bytes of the length word the 33 bytes of the buffer.
    memset(s_defaultFont, 0, sizeof s_defaultFont);
    wr_i16(s_defaultFont, 31);
    const i16 table[4] = {8, 16, 6, 1};
    for (int k = 0; k < 4; ++k) wr_i16(s_defaultFont + 2 + 2 * k, table[k]);
    gen_PartsOfRecord(s_defaultFont, sizeof s_defaultFont, out);
}

static void gen_FamilyParts(i16 family, GenParts* out)
{
    // Everything starts as not available, so a family without a case here, such as the colours,
    // gives nothing for N, L, C and V.
    memset(out, 0, sizeof *out);
    switch (family) {
    case GD_PANEL_REF: gen_PartsOfBlock(g_gen.def, g_gen.def_size, out); break;
    case GD_FIELD_REF: gen_FieldParts(out); break;
    case GD_STATIC_REF: gen_StaticParts(out); break;
    case GD_GROUP_REF: gen_GroupParts(out); break;
    case GD_REPEAT_REF: gen_RepeatParts(out); break;
    case GD_MENU_REF: gen_PartsOfBlock(g_gen.menu, g_gen.menu_size, out); break;
    case GD_WINDOW_REF: {
        u8* e = wl_CurEntry();
        if (e != nullptr) gen_PartsOfRecord(e, rd_i16(e + WE_LENGTH), out);
        break;
    }
    case GD_CONVERSE_REF: {
        const ConverseLayout* c = api_CurrentConverse();
        if (c == nullptr || c->block == nullptr) break;
        // The parts come from the layout of the running converse call. An area that is not there
        // gets length 0, and no text part is set.
        out->available = true;
        out->part[0] = c->block + 2;
        out->length[0] = c->table_length;
        out->table = out->part[0];
        out->table_length = out->length[0];
        out->part[1] = reinterpret_cast<const u8*>(c->key_area);
        out->length[1] = c->key_area ? c->key_length : 0;
        out->part[2] = reinterpret_cast<const u8*>(c->names);
        out->length[2] = c->names ? c->names_length : 0;
        break;
    }
    case GD_FONT_REF: gen_FontParts(out); break;
    default: break;
    }
}

// The raw engine object behind a family for R references, or null.
static const u8* gen_RawObject(i16 family, i32* length)
{
    *length = 0;
    // Panel, menu, fonts and colours have a raw form; an R reference to another family writes
    // nothing.
    switch (family) {
    case GD_PANEL_REF: {
        u8* o = pnl_Current();
        if (o == nullptr) return nullptr;
        *length = rd_i32(o + PNL_DATA_LENGTH_OFS);
        return o + PNL_DATA_OFS;
    }
    case GD_MENU_REF: {
        u8* m = mnu_Current();
        if (m == nullptr) return nullptr;
        *length = rd_i32(m);
        return m;
    }
    case GD_FONT_REF: return fnt_GetTableBlock(FNT_FONTS, length);
    case GD_COLOUR_REF: return fnt_GetTableBlock(FNT_COLOURS, length);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Record references
// ---------------------------------------------------------------------------

// Executes a nested reference value directive at line[*pos] ('$') at `col`
// and reads what it wrote as a number; nothing stays in the output line.
// *ok is false when no reference value stands there.
static i32 gen_NestedNumber(const char* line, i32* pos, i32 col, bool* ok)
{
    *ok = false;
    if (line[*pos] != '$' || !gen_IsReferenceValue(line + *pos + 1)) return 0;
    i16 cont = 0;
    // The value is written into the output line at col for the moment, read back, and overwritten
    // by what the caller writes there.
    i32 r = gen_ExecuteDirective(line, pos, col, 1, &cont);
    if (r < 0) return 0;
    *ok = true;
    return gen_TextNumber(reinterpret_cast<const char*>(g_gen.out + col), r);
}

// Reads a decimal number (or a nested reference value) at line[*pos].
static bool gen_ReadNumber(const char* line, i32* pos, i32 col, i32* value)
{
    if (line[*pos] == '$') {
        bool ok;
        *value = gen_NestedNumber(line, pos, col, &ok);
        return ok;
    }
    i64 v = 0;
    i32 start = *pos;
    while (line[*pos] >= '0' && line[*pos] <= '9') {
        // Further digits are read but not added, so the value stays below 1000000000 and fits 32
        // bits.
        if (v < 100000000) v = v * 10 + (line[*pos] - '0');
        ++*pos;
    }
    *value = (i32)v;
    // At least one digit has to stand there.
    return *pos > start;
}

// Reads a length: decimal, a letter N (-1), U (-2), L (-3), or a nested
// reference value.
static bool gen_ReadLength(const char* line, i32* pos, i32 col, i32* value)
{
    char c = line[*pos];
    if (c == 'N' || c == 'n') { *value = -1; ++*pos; return true; }
    if (c == 'U' || c == 'u') { *value = -2; ++*pos; return true; }
    if (c == 'L' || c == 'l') { *value = -3; ++*pos; return true; }
    return gen_ReadNumber(line, pos, col, value);
}

static bool gen_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static char gen_Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

// The number at p (n bytes available) by a length code.
static i32 gen_WriteWordAt(i32 col, const u8* p, i32 available, i32 length)
{
    // Lengths 2 and N read a signed 16-bit word, U an unsigned one, 4 and L a 32-bit value. Too
    // few bytes write nothing, while a length that has no number form writes "0".
    if (length == 2 || length == -1) return available >= 2 ? gen_WriteNumber16(col, rd_i16(p)) : 0;
    if (length == -2) return available >= 2 ? gen_WriteUnsigned16(col, rd_u16(p)) : 0;
    if (length == 4 || length == -3) return available >= 4 ? gen_WriteNumber32(col, rd_i32(p)) : 0;
    return gen_PutText(col, "0");
}

enum { GEN_REF_MAX = 0x1000000 };

// Parses one record reference behind the family directive (line[*pos] is
// the type letter or word) and writes its value at col.
static i32 gen_Reference(const char* line, i32* pos, i32 col, i16 family, bool numeric_form)
{
    // Two spellings lead to the same read. The numeric form gives the offset from 0, as N34(2) or
    // N(34)(2); the word form counts from 1 and may add a second number, as NUM(35:2) or
    // NUM(33+2:2), where the first letter of the word sets the type. All four read the word at
    // offset 34.
    char type = gen_Upper(line[*pos]);
    char text_letter = 'A';
    i32 offset = 0, addend = 0, length = 0;
    bool ok = true;
    if (numeric_form) {
        if (!gen_IsLetter(line[*pos])) return 0;
        ++*pos;
        // Only V carries a second letter, which chooses the text.
        if (type == 'V') {
            if (!gen_IsLetter(line[*pos])) return 0;
            text_letter = gen_Upper(line[(*pos)++]);
        }
        if (line[*pos] == '(') {
            ++*pos;
            ok = gen_ReadNumber(line, pos, col, &offset) && line[*pos] == ')';
            if (ok) ++*pos;
        } else {
            ok = gen_ReadNumber(line, pos, col, &offset);
        }
        if (!ok || line[*pos] != '(') return 0;
        ++*pos;
        if (!gen_ReadLength(line, pos, col, &length) || line[*pos] != ')') return 0;
        ++*pos;
    } else {
        // The type word: five letters for V (the fifth the text letter), four
        // for C, three for the rest; a shorter word ends at its last letter.
        i32 word = type == 'V' ? 5 : type == 'C' ? 4 : 3, k = 0;
        while (k < word && gen_IsLetter(line[*pos + k])) ++k;
        if (k == 0) return 0;
        // The last letter of the word chooses the text; a lone V keeps 'A'.
        if (type == 'V' && k >= 2) text_letter = gen_Upper(line[*pos + k - 1]);
        *pos += k;
        if (line[*pos] != '(') return 0;
        ++*pos;
        if (!gen_ReadNumber(line, pos, col, &offset)) return 0;
        if (line[*pos] == '+') {
            ++*pos;
            if (!gen_ReadNumber(line, pos, col, &addend)) return 0;
        }
        if (line[*pos] != ':') return 0;
        ++*pos;
        if (!gen_ReadLength(line, pos, col, &length) || line[*pos] != ')') return 0;
        ++*pos;
        // Formed in 64 bits and cut to the 32-bit range, since nested values can be as large as
        // INT_MAX.
        i64 from_one = (i64)offset - 1 + addend;
        offset = from_one < INT_MIN ? INT_MIN : from_one > INT_MAX ? INT_MAX : (i32)from_one;
    }
    // No part is this long: offsets and lengths beyond it read nothing, and
    // the sums below stay within 32 bits.
    if (length == 0 || offset > GEN_REF_MAX || length > GEN_REF_MAX) return 0;

    if (type == 'R') {
        i32 raw_length = 0;
        const u8* raw = gen_RawObject(family, &raw_length);
        if (raw == nullptr || offset < 0 || offset >= raw_length) return 0;
        // A length letter reads one number from the object; a count writes that many bytes as two
        // hex digits each.
        if (length < 0) return gen_WriteWordAt(col, raw + offset, raw_length - offset, length);
        if (length > raw_length - offset) return 0;
        i32 written = 0;
        for (i32 k = 0; k < length; ++k) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02X", (unsigned)raw[offset + k]);
            i32 w = gen_PutBytes(col + written, hex, 2);
            written += w;
            // The line is full, so the remaining bytes could not be stored.
            if (w < 2) break;
        }
        return written;
    }

    GenParts parts;
    gen_FamilyParts(family, &parts);
    // The word form turns position 0 into offset -1, which is refused here.
    if (!parts.available || offset < 0) return 0;
    switch (type) {
    case 'N':
    case 'L': {
        int k = type == 'N' ? 1 : 0;
        if (parts.part[k] == nullptr || offset >= parts.length[k]) return 0;
        // The bytes the number takes have to lie inside the part; a count that is no number length
        // needs none and ends as "0".
        i32 need = (length == 4 || length == -3) ? 4 : (length == 2 || length < 0) ? 2 : 0;
        if (offset + need > parts.length[k]) return 0;
        return gen_WriteWordAt(col, parts.part[k] + offset, parts.length[k] - offset, length);
    }
    case 'C':
        // The whole piece has to lie inside the character part; it is not cut as a V text is.
        if (length < 0 || parts.part[2] == nullptr || offset + length > parts.length[2]) return 0;
        return gen_WriteText(col, parts.part[2] + offset, length);
    case 'V': {
        if (parts.part[3] == nullptr || family == GD_CONVERSE_REF) return 0;
        // Letter A begins at the first text and covers the whole text part. A later letter starts
        // behind the texts before it and has its own length: with table words 4 and 5 holding 20
        // and 10, B begins at 20 and is 10 long.
        int index = text_letter - 'A';
        if (index < 0) return 0;
        i32 start = 0, text_length = 0;
        auto entry = [&](int e) -> i32 {
            return 2 * e + 2 <= parts.table_length ? rd_i16(parts.table + 2 * e) : -1;
        };
        if (index == 0) {
            text_length = parts.length[3];
        } else {
            // Text letter k starts behind the single texts before it.
            for (int e = 4; e < 4 + index; ++e) {
                i32 l = entry(e);
                if (l < 0) return 0;
                start += l;
            }
            text_length = entry(4 + index);
            if (text_length < 0) text_length = 0;
        }
        if (start > parts.length[3]) return 0;
        // A length that runs past the text part is cut; the offset then counts inside the chosen
        // text.
        if (start + text_length > parts.length[3]) text_length = parts.length[3] - start;
        text_length -= offset;
        if (text_length <= 0) return 0;
        const u8* p = parts.part[3] + start + offset;
        // A length letter reads a number only when exactly 2 bytes are left in the text; otherwise
        // "0" is written.
        if (length < 0) return text_length == 2 ? gen_WriteNumber16(col, rd_i16(p)) : gen_PutText(col, "0");
        if (length > text_length) length = text_length;
        return gen_WriteText(col, p, length);
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Value transforms
// ---------------------------------------------------------------------------

static i32 gen_PanelWord(int offset) { return gen_RecordWord(g_gen.def, g_gen.def_size, 1, offset); }

// A byte of the definition's character part, 0 when outside it.
static u8 gen_PanelChr(int offset)
{
    GenParts p;
    memset(&p, 0, sizeof p);
    gen_PartsOfBlock(g_gen.def, g_gen.def_size, &p);
    if (!p.available || offset < 0 || offset >= p.length[2]) return 0;
    return p.part[2][offset];
}

// The shift counts of the cell units, bytes of the panel's character part:
// the column shift is the cell width divisor at +31, the row shift the cell
// height divisor at +32. A count past 15 is taken
// as 15, so that no shift goes beyond the value's width.
static int gen_Shift(int offset)
{
    int s = gen_PanelChr(offset);
    return s > 15 ? 15 : s;
}
enum { GEN_COLUMN_SHIFT = 31, GEN_ROW_SHIFT = 32 };

// "q.dd" with the sign of n kept.
static i32 gen_WriteFraction(i32 col, bool negative, i64 whole, i64 hundredths)
{
    // The sign is written on its own, so that a value between -1 and 0 keeps it although its whole
    // part is 0.
    char b[40];
    snprintf(b, sizeof b, "%s%lld%c%02lld", negative ? "-" : "", (long long)whole, g_gen.decimal ? g_gen.decimal : '.',
             (long long)(hundredths % 100));
    return gen_PutText(col, b);
}

static i32 gen_Transform(const char* line, i32* pos, i32 col, i16 code)
{
    // A transform applies to the reference value that stands directly behind it; with something
    // else there it writes nothing and leaves the position alone.
    if (line[*pos] != '$' || !gen_IsReferenceValue(line + *pos + 1)) return 0;
    i16 cont = 0;
    i32 r = gen_ExecuteDirective(line, pos, col, 1, &cont);
    if (r <= 0) return r < 0 ? r : 0;
    // The value is copied out because the result goes to the same columns of the line.
    char v[GEN_LINE_MAX * 4];
    if (r > (i32)sizeof v - 1) r = (i32)sizeof v - 1;
    memcpy(v, g_gen.out + col, r);
    v[r] = 0;
    i32 n = gen_TextNumber(v, r);
    bool neg = n < 0;
    // Formed in 64 bits, as the smallest 32-bit number has no positive counterpart.
    i64 m = neg ? -(i64)n : (i64)n;
    // Three times the value's room plus a NUL, as GD_FORM_ENCODE can turn one byte into three.
    char b[GEN_LINE_MAX * 4 * 3 + 1];
    switch (code) {
    case GD_TENTHS:
        // Shows tenths as a decimal number: 125 becomes 12.5 and -5 becomes -0.5.
        snprintf(b, sizeof b, "%s%lld%c%lld", neg ? "-" : "", (long long)(m / 10), g_gen.decimal ? g_gen.decimal : '.',
                 (long long)(m % 10));
        return gen_PutText(col, b);
    // The largest number stays as it is instead of wrapping to a negative one.
    case GD_PLUS_ONE: return gen_WriteNumber32(col, (i32)((i64)n + 1 > INT_MAX ? INT_MAX : n + 1));
    case GD_COL_PIXELS:
    case GD_ROW_PIXELS: {
        // The numeric part of the definition holds the cell width at 34 and the cell height at 36.
        // 25 tenths with a cell of 8 are 20 pixels.
        i64 cell = gen_PanelWord(code == GD_COL_PIXELS ? 34 : 36);
        i64 px = (i64)n * cell / 10;
        snprintf(b, sizeof b, "%lld", (long long)px);
        return gen_PutText(col, b);
    }
    case GD_TILDE_AMP:
        for (i32 k = 0; k < r; ++k)
            if (v[k] == '~') v[k] = '&';
        return gen_PutBytes(col, v, r);
    case GD_STYLE_BOTH:
    case GD_STYLE_FG:
    case GD_STYLE_BG: {
        // A colour code below 32 or above 126 arrives in the form gen_WriteText gave it, so X'0C'
        // is read back as colour 12; another value counts by its first byte.
        i32 lit = gen_LiteralByte(v, r);
        u8 colour = lit >= 0 ? (u8)lit : (u8)v[0];
        return gen_ColourStyleNumber(colour, col, code);
    }
    case GD_UNITS_COL1:
    case GD_UNITS_ROW1:
    case GD_UNITS_ROW0:
    case GD_UNITS_COL0: {
        int s = gen_Shift(code == GD_UNITS_COL1 || code == GD_UNITS_COL0 ? GEN_COLUMN_SHIFT : GEN_ROW_SHIFT);
        // Divides by a power of two and keeps two decimals: 20 with a shift of 3 gives q 2 and a
        // rest of 4, which is 50 hundredths, so "2.50". The two codes that count from 1 write
        // "3.50".
        i64 q = m >> s;
        i64 frac = ((m - (q << s)) * 100) >> s;
        return gen_WriteFraction(col, neg, code == GD_UNITS_COL1 || code == GD_UNITS_ROW1 ? q + 1 : q, frac);
    }
    case GD_TENTHS_ROWS:
    case GD_TENTHS_COLS: {
        int s = gen_Shift(code == GD_TENTHS_ROWS ? GEN_ROW_SHIFT : GEN_COLUMN_SHIFT);
        // The same for a value in tenths: 125 with a shift of 2 gives 12 >> 2 = 3, and (125 - 120)
        // * 10 >> 2 = 12, so "3.12".
        i64 q = (m / 10) >> s;
        i64 frac = ((m - ((q * 10) << s)) * 10) >> s;
        return gen_WriteFraction(col, neg, q, frac);
    }
    case GD_STRIP: {
        // Drops the blanks in front and every tilde.
        i32 k = 0, o = 0;
        while (k < r && v[k] == ' ') ++k;
        for (; k < r; ++k)
            if (v[k] != '~') b[o++] = v[k];
        return gen_PutBytes(col, b, o);
    }
    case GD_FORM_ENCODE: {
        i32 o = 0;
        for (i32 k = 0; k < r; ++k) {
            // Unsigned, so that a byte above 127 gives two hex digits. A blank becomes '+',
            // letters and digits stay, and each other byte becomes '%' with its hex value.
            unsigned char c = (unsigned char)v[k];
            if (c == ' ') b[o++] = '+';
            else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) b[o++] = (char)c;
            else o += snprintf(b + o, 4, "%%%02x", c);
        }
        return gen_PutBytes(col, b, o);
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Conditions
// ---------------------------------------------------------------------------

static bool gen_AllNumeric(const char* p, i32 n)
{
    // An empty operand is no number, so it is compared as text.
    if (n == 0) return false;
    for (i32 k = 0; k < n; ++k)
        if (!((p[k] >= '0' && p[k] <= '9') || p[k] == '-')) return false;
    return true;
}

// Compares two operands by operator: 1 '=', 2 '!=', 3 '<', 4 '<=', 5 '>', 6 '>='.
static bool gen_Compare(const char* a, i32 an, const char* b, i32 bn, int op)
{
    // Equality compares bytes even between numbers: "07" and "7" are not equal, although '<=' and
    // '>=' both hold for them since those compare by value.
    if (op == 1) return an == bn && memcmp(a, b, an) == 0;
    if (op == 2) return !(an == bn && memcmp(a, b, an) == 0);
    int c;
    if (gen_AllNumeric(a, an) && gen_AllNumeric(b, bn)) {
        i32 x = gen_TextNumber(a, an), y = gen_TextNumber(b, bn);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        c = 0;
        // The shorter text counts as filled up with blanks, so trailing blanks do not change the
        // order.
        i32 n = an > bn ? an : bn;
        for (i32 k = 0; k < n && c == 0; ++k) {
            u8 x = k < an ? (u8)a[k] : ' ', y = k < bn ? (u8)b[k] : ' ';
            c = x < y ? -1 : x > y ? 1 : 0;
        }
    }
    switch (op) {
    case 3: return c < 0;
    case 4: return c <= 0;
    case 5: return c > 0;
    case 6: return c >= 0;
    default: return false;
    }
}

// Reads an operator at line[*pos]; 0 none.
static int gen_Operator(const char* line, i32* pos, bool numeric_form)
{
    char c = line[*pos], d = line[*pos + 1];
    if (c == '=') { ++*pos; return 1; }
    // A '!' alone means "not equal" as well.
    if (c == '!') { *pos += d == '=' ? 2 : numeric_form ? 1 : 1; return 2; }
    if (c == '<') { if (d == '=') { *pos += 2; return 4; } ++*pos; return 3; }
    if (c == '>') { if (d == '=') { *pos += 2; return 6; } ++*pos; return 5; }
    return 0;
}

// Replaces an operand that is a literal form by its byte; answers the new
// length.
static i32 gen_FoldLiteral(i32 at, i32 n)
{
    // An operand that was cut at the end of the line is left as it is.
    if (at + n > g_gen.out_cap) return n;
    i32 lit = gen_LiteralByte(reinterpret_cast<const char*>(g_gen.out + at), n);
    if (lit < 0) return n;
    // Lets X'41' equal A and SP equal a single blank, because both operands pass through here
    // before the comparison.
    g_gen.out[at] = (u8)lit;
    return 1;
}

i32 gen_Condition(const char* line, i32* pos, i32 col, i16 mode, i16 numeric_form)
{
    // Both operands are built in the output line, the first at col and the second directly behind
    // it. Nothing there is counted as output, since the answer is 0, -1 or the truth value and not
    // a width.
    i32 len1 = 0, len2 = 0;
    int op = 0;
    bool first_time = false, control = false, quoted = false;
    i32 p = *pos;
    if (!numeric_form) {
        while (line[p] == ' ') ++p;
        if (strncmp(line + p, "first-time", 10) == 0) {
            first_time = true;
            p += 10;
        }
    }
    i32 o2 = 0;  // where the second operand starts in the output
    while (!first_time && line[p] != 0) {
        char c = line[p];
        i32* len = op ? &len2 : &len1;
        i32 at = op ? col + o2 + len2 : col + len1;
        if (numeric_form) {
            // In the numeric form the second operand stands in parentheses, as in a=(b). A ')'
            // before the operator belongs to the first operand.
            if (op && c == ')') { ++p; break; }
            if ((unsigned char)c < ' ') break;
        } else {
            if ((unsigned char)c < ' ') break;
            if (c == '"') { quoted = !quoted; ++p; continue; }
            // Outside quotes a blank ends the condition once the second operand has text; before
            // that it is skipped. Quotes are dropped and keep the blanks between them.
            if (c == ' ' && !quoted) {
                if (op && len2 > 0) break;
                ++p;
                continue;
            }
        }
        // Only the first operator counts; after it these characters are operand text.
        if (!op && (c == '=' || c == '!' || c == '<' || c == '>')) {
            op = gen_Operator(line, &p, numeric_form != 0);
            o2 = len1;
            if (numeric_form) {
                if (line[p] != '(') break;
                ++p;
            }
            continue;
        }
        if (c == '$') {
            i16 cont = 0;
            i32 r = gen_ExecuteDirective(line, &p, at, 0, &cont);
            if (r < 0) return r;
            // A directive that writes nothing makes the condition false, whatever the operator is.
            if (r == 0) control = true;
            *len += r;
            continue;
        }
        *len += gen_PutBytes(at, &c, 1);
        ++p;
    }
    *pos = p;
    bool result;
    if (first_time) {
        // Asks the current loop slot whether it is in its first pass; outside of a slot the answer
        // is false.
        result = g_gen.slot > 0 && g_gen.first_pass[g_gen.slot];
    } else if (op == 0 || control) {
        result = false;
    } else {
        len1 = gen_FoldLiteral(col, len1);
        len2 = gen_FoldLiteral(col + o2, len2);
        i32 end = col + o2 + len2;
        // A comparison with an operand that left the line would read past the buffer, so it is
        // false.
        if (end > g_gen.out_cap || col + len1 > g_gen.out_cap) result = false;
        else
            result = gen_Compare(reinterpret_cast<const char*>(g_gen.out + col), len1,
                                 reinterpret_cast<const char*>(g_gen.out + col + o2), len2, op);
    }
    // Mode 3 hands back the truth value and runs nothing. Mode 1 passes 1 or 2 to gen_RunBlock for
    // true or false, other modes pass 0; a negative result comes back as -1 so that callers can
    // stop.
    if (mode == 3) return result ? 1 : 0;
    return gen_RunBlock(mode == 1 ? (result ? 1 : 2) : 0) < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Set
// ---------------------------------------------------------------------------

static void gen_SetVar(int v, const char* p, i32 n)
{
    // A longer value is cut to GEN_VAR_MAX characters; the NUL stands behind them.
    if (n > GEN_VAR_MAX) n = GEN_VAR_MAX;
    if (n < 0) n = 0;
    memmove(g_gen.vars[v], p, n);
    g_gen.vars[v][n] = 0;
}

static i32 gen_SetVariable(const char* line, i32* pos, i32 col, bool numeric_form)
{
    i32 p = *pos;
    while (line[p] == ' ') ++p;
    if (line[p] != '$') return 0;
    i32 length = 0;
    i16 code = gen_LookupDirective(line + p + 1, &length);
    int v = gen_VariableNumber(code);
    // The target has to be a variable; with another directive nothing is set and the position
    // stays where it was.
    if (v < 0) return 0;
    p += length + 1;
    static const char kOps[] = "=+-*/%#&@";
    while (line[p] != 0 && (unsigned char)line[p] >= ' ' && strchr(kOps, line[p]) == nullptr) ++p;
    char op = line[p] != 0 && strchr(kOps, line[p]) != nullptr ? line[p] : 0;
    // Without an operator the variable is emptied.
    if (op == 0) {
        g_gen.vars[v][0] = 0;
        *pos = p;
        return 0;
    }
    ++p;
    // The value is built in the output line from col on.
    i32 n = 0;
    if (numeric_form) {
        while (line[p] != 0 && line[p] != '(' && (unsigned char)line[p] >= ' ') ++p;
        if (line[p] == '(') ++p;
    } else {
        while (line[p] == ' ') ++p;
    }
    // In the word form the value is a quoted text or runs to the next blank; in the numeric form
    // it runs to ')'.
    bool quoted = !numeric_form && line[p] == '"';
    if (quoted) ++p;
    while (line[p] != 0 && (unsigned char)line[p] >= ' ') {
        char c = line[p];
        if (numeric_form && c == ')') break;
        if (quoted && c == '"') break;
        if (!numeric_form && !quoted && c == ' ') break;
        if (c == '$') {
            i16 cont = 0;
            // Directives are also executed inside quotes, and what they write becomes part of the
            // value. A negative result ends the assignment with the variable unchanged.
            i32 r = gen_ExecuteDirective(line, &p, col + n, 0, &cont);
            if (r < 0) return r;
            n += r;
            continue;
        }
        n += gen_PutBytes(col + n, &c, 1);
        ++p;
    }
    *pos = p;
    const char* value = reinterpret_cast<const char*>(g_gen.out + col);
    char* var = g_gen.vars[v];
    switch (op) {
    case '=': gen_SetVar(v, value, n); break;
    case '#': {
        i32 lit = gen_LiteralByte(value, n);
        // Gives the code of the first character: "A" becomes 65, X'0A' becomes 10 and an empty
        // value 0.
        int c = lit >= 0 ? lit : n > 0 ? (u8)value[0] : 0;
        char b[8];
        snprintf(b, sizeof b, "%d", c);
        gen_SetVar(v, b, (i32)strlen(b));
        break;
    }
    case '@': {
        i32 i = gen_TextNumber(value, n);
        i32 vl = (i32)strlen(var);
        // Picks one character by its position from 0: "abc" with 1 becomes "b". A position outside
        // the text gives a blank.
        char c = i >= 0 && i < vl ? var[i] : ' ';
        gen_SetVar(v, &c, 1);
        break;
    }
    default: {
        // 64-bit arithmetic, cut back to 32 bits: no combination of values
        // (the smallest number divided by -1, a zero divisor) can trap.
        i64 a = gen_TextNumber(var, (i32)strlen(var)), b = gen_TextNumber(value, n), r = 0;
        switch (op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = b == 0 ? 0 : a / b; break;
        case '%': r = b == 0 ? 0 : a % b; break;
        case '&': r = a & b; break;
        }
        // Keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648.
        i32 out = (i32)(u32)(u64)r;
        char t[16];
        snprintf(t, sizeof t, "%lld", (long long)out);
        gen_SetVar(v, t, (i32)strlen(t));
        break;
    }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Simple values
// ---------------------------------------------------------------------------

// The field name, or "FIELD-ID-" and the id; with the underscore flag every
// "-" becomes "_". Blanks and NUL bytes at the end are not part of a name.
static i32 gen_ItemName(i32 col, const u8* name, i32 name_length, const char* prefix, i16 id, bool numbered)
{
    char b[48];
    i32 n = name_length < 30 ? name_length : 30;
    if (n < 0) n = 0;
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == 0)) --n;
    // A name that is empty, or an item that asks for numbering, gets the prefix and its id, such
    // as FIELD-ID-12, or FIELD_ID_12 with the underscore flag. A name is cut at 30 characters.
    if (n == 0 || numbered) {
        n = snprintf(b, sizeof b, "%s%d", prefix, (int)id);
    } else {
        memcpy(b, name, n);
    }
    if (g_gen.underscore)
        for (i32 k = 0; k < n; ++k)
            if (b[k] == '-') b[k] = '_';
    return gen_PutBytes(col, b, n);
}

static bool gen_InFieldContext() { return !g_gen.static_mode && fld_HasCurrent(); }

static i32 gen_FieldFormat(i32 col, i16 write)
{
    if (!gen_InFieldContext()) return 0;
    PicField f;
    if (!fld_GetPicField(&f)) return 0;
    char clause[PIC_CLAUSE_MAX + 1];
    i16 n = pic_ConvertValue(&f, nullptr, 0, 'p', clause, PIC_CLAUSE_MAX);
    if (n > PIC_CLAUSE_MAX) n = PIC_CLAUSE_MAX;
    if (n <= 0) return 0;
    i32 w = gen_PutBytes(col, clause, n);
    // A signed clause with the separate-sign setting takes two lines. The first one is written out
    // here.
    if (write && clause[0] == 'S' && cfg_GetSeparateSignFlag() == 1) {
        i32 e = gen_PutBytes(col + w, "\r\n", 2);
        gen_WriteLine(col + w + e);
        i32 room = col < g_gen.out_cap ? col : g_gen.out_cap;
        // What stood before col has gone out with the first line, so it is blanked and the second
        // line keeps the same indent. The answer counts only the new text.
        if (room > 0) memset(g_gen.out, ' ', room);
        return gen_PutText(col, "SIGN TRAILING SEPARATE");
    }
    return w;
}

static i32 gen_FieldValue(i32 col)
{
    if (!gen_InFieldContext()) return 0;
    PicField f;
    if (!fld_GetPicField(&f)) return 0;
    i16 vl = 0;
    const u8* value = fld_GetText(FTXT_VALUE, &vl);
    i16 display = fld_Num(FN_DISPLAY_LENGTH);
    // A length that is missing or larger than the buffer is taken as PIC_MAX.
    if (display <= 0 || display > PIC_MAX) display = PIC_MAX;
    char b[PIC_MAX];
    memset(b, ' ', sizeof b);
    i16 n = pic_FormatForDisplay(&f, reinterpret_cast<const char*>(value), value ? vl : 0, 0, b, display);
    if (n > display) n = display;
    if (n < 0) n = 0;
    // A numeric value loses its editing: "1,234.50" becomes "1234.50". The rest is filled with
    // blanks, which gen_PutTrimmed then removes.
    if (fld_Chr(FC_DATA_TYPE) == 'n') {
        i32 o = 0;
        for (i32 k = 0; k < n; ++k)
            if ((b[k] >= '0' && b[k] <= '9') || b[k] == '.' || b[k] == '-' || b[k] == '+') b[o++] = b[k];
        memset(b + o, ' ', display - o);
        n = display;
    }
    return gen_PutTrimmed(col, b, n);
}

static i32 gen_RepeatOccurrences(i32 col)
{
    if (!gen_InFieldContext()) return 0;
    u8* r = gen_CurRepeat();
    // A field outside of a repeat block occurs once.
    if (r == nullptr) return gen_PutText(col, "1");
    i32 rows = gen_RecordWord(r, rd_i16(r), 1, 10), cols = gen_RecordWord(r, rd_i16(r), 1, 22);
    // A count of 0 is taken as 1, so a block that repeats in one direction does not multiply to 0.
    if (rows == 0) rows = 1;
    if (cols == 0) cols = 1;
    return gen_WriteNumber32(col, rows * cols);
}

static i32 gen_Setting(const char* line, i32* pos, i32 col)
{
    char name[5] = {'?', 0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // The three characters behind the directive name the setting; a blank or the end of the
        // line among them gives nothing.
        if ((unsigned char)line[*pos] < '!') return 0;
        name[1 + k] = line[(*pos)++];
    }
    const char* value = cfg_GetSetting(name);
    return value ? gen_PutText(col, value) : 0;
}

// Code 114: the panel shown by the container field chosen by the number in
// var-10, eight characters; eight blanks when the generated panel is no
// container panel, the number is 0 or no container field of the panel has
// it as its help key. The container panel's own fields are searched while
// it is the current panel (not while its subpanels are generated, which
// gives eight blanks), and sub-panels nested in its subpanels are not. The
// field selection is restored afterwards.
static i32 gen_ShownSubpanel(i32 col)
{
    char name[8];
    memset(name, ' ', 8);
    i32 key = gen_TextNumber(g_gen.vars[10], (i32)strlen(g_gen.vars[10]));
    // The range test comes first because the help key it is compared with is a 16-bit word.
    if (key != 0 && key >= SHRT_MIN && key <= SHRT_MAX && g_gen.container_window != 0 && g_gen.subpanel_depth == 0 &&
        (gen_PanelChr(68) & 0x80) && pnl_Current() != nullptr) {
        CurrentField saved = fld_Current();
        i32 len = fld_SectionLength();
        for (i32 at = 0;;) {
            i16 rl = fld_SelectAtOffset(len, at);
            if (rl <= 0) break;
            at += rl;
            // Further occurrences are passed over, so the first field that has the key decides.
            if (!fld_HasCurrent() || fld_CurIsOccurrence() || fld_Chr(FC_CONTROL_TYPE) != FK_SUBWINDOW ||
                fld_Num(FN_HELP_KEY) != key)
                continue;
            i16 n = 0;
            const u8* v = fld_GetText(FTXT_VALUE, &n);
            if (v == nullptr || n <= 0) continue;
            // A short value keeps the blanks behind it and NUL bytes become blanks, so the name
            // fills its eight characters.
            for (i32 k = 0; k < 8 && k < n; ++k) name[k] = v[k] == 0 ? ' ' : (char)v[k];
            break;
        }
        fld_Restore(saved);
    }
    return gen_PutBytes(col, name, 8);
}

// Copies the four characters from the '$' on: a directive that no runner
// handles here stays in the output as text.
static i32 gen_CopyAsText(const char* line, i32 at, i32 col)
{
    i32 n = 0;
    while (n < 4 && line[at + n] != 0) ++n;
    return gen_PutBytes(col, line + at, n);
}

i32 gen_ExecuteDirective(const char* line, i32* pos, i32 col, i16 write, i16* cont)
{
    // The caller has to stand on the '$'. On return the position is behind the directive and its
    // arguments, and the answer is the number of characters written or a negative value to stop.
    assert(line[*pos] == '$');
    i32 at = *pos, length = 3;
    i16 code = gen_LookupDirective(line + at + 1, &length);
    // A digit behind the '$' marks the numeric spelling, which references, conditions and
    // assignments parse differently from the word spelling.
    bool numeric_form = line[at + 1] >= '0' && line[at + 1] <= '9';
    if (code == GD_NONE) {
        // An unknown directive is copied as text. The position moves on by at least one character
        // even when the line is full, so the caller's loop cannot stand still.
        i32 w = gen_CopyAsText(line, at, col);
        *pos = at + (w > 0 ? w : 1);
        return w;
    }
    *pos = at + length + 1;
    // Without an output line the directive is passed over, and its arguments are left for the
    // caller.
    if (g_gen.out == nullptr) return 0;
    i16 v = gen_VariableNumber(code);
    if (v >= 0) return gen_PutBytes(col, g_gen.vars[v], (i32)strlen(g_gen.vars[v]));
    if (gen_IsTransform(code)) return gen_Transform(line, pos, col, code);

    GenParts panel;
    memset(&panel, 0, sizeof panel);
    gen_PartsOfBlock(g_gen.def, g_gen.def_size, &panel);
    switch (code) {
    case GD_NEW_FILE:
    case GD_NEW_FILE_ASK: return gen_NewFile(line, pos, col, code, write);
    case GD_PANEL_NAME:
        if (panel.length[2] < 8) return 0;
        return gen_PutTrimmed(col, reinterpret_cast<const char*>(panel.part[2]), 8);
    case GD_PANEL_PROG_LEN:
    case GD_PANEL_PROG_CNT: {
        int o16 = code == GD_PANEL_PROG_LEN ? 12 : 10, o32 = code == GD_PANEL_PROG_LEN ? 40 : 44;
        if (panel.length[1] < o16 + 2) return 0;
        i16 w = rd_i16(panel.part[1] + o16);
        // A negative 16-bit word says that the value is held in the 32-bit field further on, if
        // the numeric part reaches that far.
        if (w >= 0) return gen_WriteNumber16(col, w);
        return panel.length[1] >= o32 + 4 ? gen_WriteNumber32(col, rd_i32(panel.part[1] + o32)) : 0;
    }
    case GD_FIELDS_PROG_LEN:
    case GD_FIELDS_PROG_NUM:
    case GD_BASE_FIELDS:
    case GD_FIELDS_TAB:
    case GD_FIELDS_STATICS:
    case GD_ALL_FIELDS: return gen_FieldLoop(code, write);
    case GD_FIELD_NAME:
        if (g_gen.static_mode) return gen_PutText(col, " ");
        if (!fld_HasCurrent()) return 0;
        return gen_ItemName(col, fld_CurCharacter(), fld_CurCharacterLength(), "FIELD-ID-", fld_CurId(),
                            fld_Num(FN_OCCURRENCE) > 1);
    case GD_FIELD_FMT: return gen_FieldFormat(col, write);
    case GD_REPEAT_VERT_OCC: return gen_RepeatOccurrences(col);
    case GD_FIELD_ID: return gen_InFieldContext() ? gen_WriteNumber16(col, fld_CurId()) : 0;
    case GD_PROGRESS: g_genHooks.ShowProgress(); return 0;
    case GD_FILE_NAME: {
        // Room for a name of 260 characters and its NUL.
        char b[261];
        i16 n = g_genHooks.GetFileName(b, (i16)sizeof b);
        if (n > (i16)sizeof b) n = (i16)sizeof b;
        return gen_PutBytes(col, b, n);
    }
    case GD_FIELD_FILLER: return gen_WriteNumber32(col, g_gen.filler);
    case GD_FIELD_REF:
    case GD_GROUP_REF:
    case GD_PANEL_REF:
    case GD_STATIC_REF:
    case GD_MENU_REF:
    case GD_REPEAT_REF:
    case GD_FONT_REF:
    case GD_COLOUR_REF:
    case GD_WINDOW_REF:
    case GD_CONVERSE_REF: return gen_Reference(line, pos, col, code, numeric_form);
    case GD_IF: return gen_Condition(line, pos, col, write, numeric_form);
    case GD_STATICS:
    case GD_GROUPS:
    case GD_REPEATS: return gen_ItemLoop(code, write);
    case GD_DOLLAR: return gen_PutText(col, "$");
    case GD_SET:
        // An operand is executed with write 0, so an assignment inside a condition or a value
        // changes no variable.
        if (!write) return 0;
        return gen_SetVariable(line, pos, col, numeric_form);
    case GD_UNTIL_EXIT: return gen_UntilExitLoop(write);
    case GD_FG_NAME:
    case GD_BG_NAME:
    case GD_FG_HEX:
    case GD_BG_HEX: return gen_ColourDirective(col, code);
    case GD_TOOLBAR: return gen_ToolbarBlock(write);
    case GD_DECIMAL: return gen_PutBytes(col, &g_gen.decimal, 1);
    case GD_FIELD_VALUE: return gen_FieldValue(col);
    case GD_GRID_WIDTH:
    case GD_GRID_HEIGHT:
    case GD_GRID_COLSPAN:
    case GD_GRID_ROWSPAN:
    case GD_GRID_COLUMN:
    case GD_GRID_SKIP: return gen_GridValue(col, code);
    case GD_GROUP_NAME: {
        u8* c = grp_CurCharacter();
        if (c == nullptr) return 0;
        return gen_ItemName(col, c, grp_Current().character_length, "GROUP-ID-", rd_i16(grp_CurNumeric() + GN_ID),
                            false);
    }
    // These directives write nothing and set a flag for the ones that follow; no_sp_lv and
    // underscore have no directive here that clears them.
    case GD_NO_SP_LV: g_gen.no_sp_lv = 1; return 0;
    case GD_CLOSE_PAREN: return gen_PutText(col, ")");
    case GD_UNDERSCORE: g_gen.underscore = 1; return 0;
    case GD_JOIN:
        g_gen.join = 1;
        *cont = 1;
        return 0;
    case GD_INPUT_STATE: {
        if (!gen_InFieldContext()) return 0;
        i16 occ = fld_Num(FN_OCCURRENCE);
        // A field without an occurrence number is looked up as the first one.
        char c = cfg_GetFieldStateAt(occ == 0 ? 1 : occ);
        return c ? gen_PutBytes(col, &c, 1) : 0;
    }
    case GD_PANEL_SUBPANELS: return gen_PanelAndSubpanels(write);
    case GD_SHOWN_SUBPANEL: return gen_ShownSubpanel(col);
    case GD_SUBPANEL_KIND: return g_gen.sub_kind ? gen_PutBytes(col, &g_gen.sub_kind, 1) : 0;
    case GD_SETTING: return gen_Setting(line, pos, col);
    case GD_TRACE_ON: g_gen.trace = 1; return 0;
    case GD_PARENT_NAME: return gen_PutTrimmed(col, g_gen.parent_name, 8);
    case GD_LANGUAGES: return gen_LanguageBlock(line, pos, write);
    case GD_QUOTE: return gen_PutText(col, "\"");
    // A known code without a case here stays in the output as text.
    default: return gen_CopyAsText(line, at, col);
    }
}
