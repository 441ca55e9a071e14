// Record check of the compression utility: panel records checked and
// repaired in place before they are copied.
//
// A panel record as the panel file stores it (little-endian):
//   +0   i16 record length (0 in the v5 expanded form)
//   +2   i16 kind: the number of length entries, 8 (pre-v5) or 12 (v5);
//        -1 marks a menu record
//   +4   i16 entries: header block, statics, field records (u16), field
//        offset table, id list, tab list, repeat groups, groups
//   +20  i32 record length, +24 i32 field records length (v5 only)
//   +4 + 2 x kind: the sections in that order
// The field offset table holds one entry per field id (i16 in a pre-v5
// record, i32 in a v5 record): the 1-based position of the id's record in
// the field records section, 0 for an id not in use.
//
// A field record: u16 record length; i16 table size T at +2; i16 numeric
// and character part lengths at +4 and +6; i16 texts length at +8; the
// single lengths of the nine texts from +10 (entry 13 of a 30-byte table is
// the layout mark -1, not a text); the field id is the first i16 behind the
// table. Everything in a record comes from the file and is checked before it
// is used: the walk cuts or skips what does not fit and always moves on.
#include <cstdlib>
#include <cstring>

#include <cassert>
#include <vector>

#include "tools/pancomp/pancomp.h"

enum {
    PR_LENGTH = 0,
    PR_KIND = 2,
    PR_ENTRIES = 4,
    PR_HEADER_LEN = 4,
    PR_FIELDS16 = 8,
    PR_OFFSETS_LEN = 10,
    PR_WHOLE32 = 20,
    PR_FIELDS32 = 24,
    PR_V5_WORDS = 8,       // the two i32 words that only the v5 form has
    PR_SECTIONS = 8,
    PR_SEC_FIELDS = 2,
    PR_SEC_OFFSETS = 3,
    PR_KIND_PRE_V5 = 8,
    PR_KIND_V5 = 12,
    PR_KIND_MENU = -1,
    PR_PRE_V5_MAX = 32767,  // a pre-v5 record and its i16 offset entries

    FD_LENGTH = 0,
    FD_TABLE = 2,
    FD_NUMERIC = 4,
    FD_CHARACTER = 6,
    FD_TEXTS = 8,
    FD_TEXT1 = 10,
    FD_MIN_TABLE = 8,       // a table that reaches the texts length
    FD_TEXT_COUNT = 9,
};

// The section lengths of a record of `kind`, checked: none negative and all
// within the record behind the length table.
struct PcLayout {
    i32 table_end;  // where the sections begin: 4 + 2 x kind
    i32 length[PR_SECTIONS];
};

// Reads the layout; the field records length is the i32 at +24 with
// `fields32`, else the u16 at +8. False when the sections do not fit.
static bool pc_ReadLayout(const u8* record, i32 length, i16 kind, bool fields32, PcLayout* out)
{
    out->table_end = PR_ENTRIES + 2 * kind;
    if (out->table_end > length) return false;
    i64 total = out->table_end;
    for (int k = 0; k < PR_SECTIONS; ++k) {
        i32 n;
        if (k == PR_SEC_FIELDS) n = fields32 ? rd_i32(record + PR_FIELDS32) : rd_u16(record + PR_FIELDS16);
        else n = rd_i16(record + PR_ENTRIES + 2 * k);
        if (n < 0) return false;
        out->length[k] = n;
        total += n;
    }
    return total <= length;
}

// Removes n bytes at `at`; the rest of the record moves down.
static void pc_Remove(u8* record, i32* length, i32 at, i32 n)
{
    assert(at >= 0 && n >= 0 && at + n <= *length);
    memmove(record + at, record + at + n, (size_t)(*length - at - n));
    *length -= n;
}

i32 pc_CharacterPart(const u8* record, i32 length, i16 kind, i32 need)
{
    if (record == nullptr || kind < 0 || kind > PR_KIND_V5) return -1;
    i32 header = PR_ENTRIES + 2 * kind;
    if (length < PR_ENTRIES + 2 || header + 6 > length) return -1;
    i32 block = rd_i16(record + PR_HEADER_LEN);
    i32 table = rd_i16(record + header + 2);
    i32 part1 = rd_i16(record + header + 4);
    if (block < 0 || table < 0 || part1 < 0) return -1;
    i32 at = header + 2 + table + part1;
    if (at + need > header + block || at + need > length) return -1;
    return at;
}

// Reverts a v5 record that carries pre-v5 values to the pre-v5 form: the
// two i32 words at +20 go, the i32 offset entries become i16 entries, the
// kind becomes 8. A record that the pre-v5 form cannot hold (longer than
// its i16 words, or with a field section that only the i32 word states)
// keeps the v5 form: its i16 length becomes 0, which marks that form. False
// when the record's sections do not fit it.
static bool pc_Revert(u8* record, i32* length, bool* reverted)
{
    *reverted = false;
    PcLayout lay;
    if (!pc_ReadLayout(record, *length, PR_KIND_V5, false, &lay)) return false;
    i32 ids = lay.length[PR_SEC_OFFSETS] / 4;
    i32 removed = PR_V5_WORDS + (lay.length[PR_SEC_OFFSETS] - 2 * ids);
    bool fields_only_wide = rd_u16(record + PR_FIELDS16) == 0 && rd_i32(record + PR_FIELDS32) != 0;
    if (*length - removed > PR_PRE_V5_MAX || fields_only_wide) {
        pc_Log("record too long for pre-v5 values - kept as v5 expanded record");
        wr_i16(record + PR_LENGTH, 0);
        return true;
    }
    // Narrow the offset table in place: entry k moves from 4k to 2k, and
    // its old bytes are read before anything is written over them.
    i32 table = lay.table_end + lay.length[0] + lay.length[1] + lay.length[PR_SEC_FIELDS];
    for (i32 k = 0; k < ids; ++k) {
        i32 v = rd_i32(record + table + 4 * k);
        wr_i16(record + table + 2 * k, (i16)(v >= 0 && v <= PR_PRE_V5_MAX ? v : 0));
    }
    pc_Remove(record, length, table + 2 * ids, lay.length[PR_SEC_OFFSETS] - 2 * ids);
    wr_i16(record + PR_OFFSETS_LEN, (i16)(2 * ids));
    pc_Remove(record, length, PR_WHOLE32, PR_V5_WORDS);
    wr_i16(record + PR_KIND, PR_KIND_PRE_V5);
    *reverted = true;
    return true;
}

// The sum of the single text lengths of the field record at `rec` (its
// table of `table` bytes), rounded up to even; -1 when the table holds no
// single length or one of them is negative.
static i32 pc_TextsNeeded(const u8* rec, i32 table)
{
    i32 count = (table - FD_MIN_TABLE) / 2;
    if (count > FD_TEXT_COUNT) count = FD_TEXT_COUNT;
    if (count < 1) return -1;
    i32 sum = 0;
    for (i32 k = 0; k < count; ++k) {
        i16 n = rd_i16(rec + FD_TEXT1 + 2 * k);
        if (n < 0) return -1;
        sum += n;
    }
    return (sum + 1) & ~1;
}

i32 pc_CheckRecord(u8* record, i32 length)
{
    if (record == nullptr || length < PR_ENTRIES) return -1;
    i16 kind = rd_i16(record + PR_KIND);
    if (kind == PR_KIND_MENU) {
        pc_Log("menu record - ignoring");
        return length;
    }
    bool wide;  // v5: i32 offset entries and the i32 words at +20 and +24
    if (kind == PR_KIND_PRE_V5) {
        pc_Log("pre-v5 record");
        wide = false;
    } else if (kind == PR_KIND_V5) {
        if (length < PR_ENTRIES + 2 * PR_KIND_V5) return -1;
        wide = true;
        if (rd_i16(record + PR_LENGTH) == 0) {
            pc_Log("v5 expanded record");
        } else {
            pc_Log("v5 expanded record with pre-v5 values - reverting to pre-v5");
            bool reverted = false;
            if (!pc_Revert(record, &length, &reverted)) return -1;
            if (reverted) {
                kind = PR_KIND_PRE_V5;
                wide = false;
            }
        }
        if (wide) {
            i32 stored = rd_i32(record + PR_WHOLE32);
            if (stored != length) {
                pc_Log("fixing bad length value rec=%d internal=%d", length, stored);
                wr_i32(record + PR_WHOLE32, length);
            }
        }
    } else {
        return -1;
    }

    PcLayout lay;
    if (!pc_ReadLayout(record, length, kind, wide, &lay)) return -1;
    bool had_short_fields = rd_u16(record + PR_FIELDS16) != 0;
    const i32 start = lay.table_end + lay.length[0] + lay.length[1];
    i32 fields = lay.length[PR_SEC_FIELDS];
    const i32 entry_size = wide ? 4 : 2;
    const i32 ids = lay.length[PR_SEC_OFFSETS] / entry_size;
    std::vector<u8> met((size_t)ids, 0);

    i32 pos = start;
    while (pos < start + fields) {
        i32 end = start + fields;
        i32 room = end - pos;
        i32 rl = room >= 2 ? rd_u16(record + pos + FD_LENGTH) : 0;
        if (rl < 4 || rl > room) {
            // The record cannot be walked past (a length of 0 would never
            // move on): the section ends before it.
            i32 cut = pos - start;
            pc_Log("total fld-len shortened from %d to %d", fields, cut);
            pc_Remove(record, &length, pos, end - pos);
            fields = cut;
            break;
        }
        u8* rec = record + pos;
        i32 table = rd_i16(rec + FD_TABLE);
        if (table >= 2 && (table & 1) == 0 && FD_TABLE + table + 2 <= rl) {
            i16 id = rd_i16(rec + FD_TABLE + table);
            if (table >= FD_MIN_TABLE) {
                i32 numeric = rd_i16(rec + FD_NUMERIC);
                i32 character = rd_i16(rec + FD_CHARACTER);
                i32 texts = rd_i16(rec + FD_TEXTS);
                i32 texts_at = FD_TABLE + table + numeric + character;
                i32 need = pc_TextsNeeded(rec, table);
                if (numeric >= 0 && character >= 0 && texts > 0 && need >= 0 && need < texts &&
                    texts_at + texts <= rl) {
                    i32 spare = texts - need;
                    pc_Log("id=%d var-len shortened from %d to %d", id, texts, need);
                    pc_Remove(record, &length, pos + texts_at + need, spare);
                    rec = record + pos;
                    wr_i16(rec + FD_TEXTS, (i16)need);
                    rl -= spare;
                    wr_u16(rec + FD_LENGTH, (u16)rl);
                    fields -= spare;
                }
            }
            if (id >= 1 && id <= ids) {
                u8* entry = record + start + fields + entry_size * (id - 1);
                if (wide) wr_i32(entry, pos - start + 1);
                else wr_u16(entry, (u16)(pos - start + 1));
                met[(size_t)(id - 1)] = 1;
            }
        }
        pos += rl;
    }
    // An entry that no record of the walk claimed points at nothing that is
    // still where it was: the id is not in use.
    for (i32 k = 0; k < ids; ++k) {
        if (met[(size_t)k]) continue;
        u8* entry = record + start + fields + entry_size * k;
        if (wide) wr_i32(entry, 0);
        else wr_u16(entry, 0);
    }

    if (wide) {
        wr_i32(record + PR_FIELDS32, fields);
        wr_i32(record + PR_WHOLE32, length);
        // The engine reads the 16-bit word whenever it is not 0.
        if (had_short_fields) wr_u16(record + PR_FIELDS16, (u16)(fields <= 0xFFFF ? fields : 0));
    } else {
        wr_u16(record + PR_FIELDS16, (u16)fields);
        wr_u16(record + PR_LENGTH, (u16)(length <= 0xFFFF ? length : 0));
    }
    return length;
}
