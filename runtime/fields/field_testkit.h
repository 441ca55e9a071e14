// Test support for the field code: caller blocks of field definitions built
// field by field, put and get through the function codes, a fixture panel
// loaded through the codes, and one consistency check of a panel's field
// sections. Only the test programs include this.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"

namespace ftk {

// One field definition as a caller describes it. The layout lengths say how
// long the caller's table and parts are (an older caller has a 20-byte table
// and a 44-byte numeric part).
struct Def {
    i16 id = 0;
    i16 occurrence = 0;
    i16 master = 0;
    i16 row = 1;
    i16 column = 1;
    i16 data_offset = 0;
    i16 field_number = 0;
    i16 tab = 0;
    i16 program_number = 0;
    // Block also writes these defaults into blocks where a test names nothing but an id, so they
    // reach the codes as well.
    i16 width = 100;
    i16 height = 0;
    i16 display_length = 10;
    i16 data_length = 0;
    i16 item_length = 0;
    i16 group = 0;
    i16 repeat = 0;
    i16 font = 0;
    i32 data_offset32 = 0;
    i32 program_number32 = 0;
    std::string name;
    char kind = ' ';
    char state = ' ';
    u8 data_type = 0;
    u8 layout = 0;
    u8 control = 0;
    u8 extra = 0;
    u8 pdflags = 0;
    u8 colour = 0;
    char usage = 0;
    std::string text[FTXT_COUNT];
    // Bytes in each part, not counts. Block and Decode take every offset from these lengths, so a
    // test can pair any table with any numeric or character part.
    int table = 30;
    int numeric = 52;
    int character = 74;
    int texts_part = -1;  // -1: the texts' sum rounded up to even
};

// Writes the word only when both its bytes lie before `end`, the end of its part. A field that a
// short layout lacks is dropped instead of spilling into the next part. Values wider than 16 bits
// lose their upper bits.
inline void PutWord(std::vector<u8>& b, size_t at, size_t end, i32 v)
{
    if (at + 2 <= end) wr_i16(&b[at], (i16)v);
}
// The same rule for four bytes: a long that would cross the end of its part is left out whole, not
// written in half.
inline void PutLong(std::vector<u8>& b, size_t at, size_t end, i32 v)
{
    if (at + 4 <= end) wr_i32(&b[at], v);
}

// The caller's block for `d`.
inline std::vector<u8> Block(const Def& d)
{
    // The table is words: four part lengths, then one length per text. 30 bytes leave 30 / 2 - 4 =
    // 11 places and 20 bytes leave 6, capped at FTXT_COUNT.
    int count = d.table / 2 - 4;
    if (count > FTXT_COUNT) count = FTXT_COUNT;
    // A table under 8 bytes has no room for text lengths; 4 bytes would give -2.
    if (count < 0) count = 0;
    size_t sum = 0;
    // Texts the table has no length word for are left out here and in the copy at the end, so a
    // short table silently loses them.
    for (int k = 0; k < count; ++k) sum += d.text[k].size();
    // An explicit texts_part is stated as it is, even when it is odd or too small for the texts.
    // With -1, texts of 5 bytes in all give a part of 6.
    int texts = d.texts_part >= 0 ? d.texts_part : (int)((sum + 1) & ~1u);
    // Sized for the larger of the stated part and the real texts, so the copy below stays inside
    // the vector when texts_part understates them. The default layout without texts takes 2 + 30 +
    // 52 + 74 = 158 bytes. The two bytes before the table stay zero.
    std::vector<u8> b(2 + d.table + d.numeric + d.character + (texts > (int)sum ? texts : (int)sum), 0);
    size_t t = 2, tend = 2 + d.table;
    PutWord(b, t + 0, tend, d.table);
    PutWord(b, t + 2, tend, d.numeric);
    PutWord(b, t + 4, tend, d.character);
    PutWord(b, t + 6, tend, texts);
    for (int k = 0; k < count; ++k) PutWord(b, t + 8 + 2 * k, tend, (i32)d.text[k].size());
    // This word needs a table of at least 28 bytes and the next one 30; PutWord drops both from a
    // 20-byte table.
    PutWord(b, t + 26, tend, -1);
    PutWord(b, t + 28, tend, 44);
    // The parts follow each other without gaps, so this start moves with the table length. `nend`
    // is the limit for each numeric write and also the start of the character part.
    size_t n = tend, nend = n + d.numeric;
    PutWord(b, n + FN_FIELD_ID, nend, d.id);
    PutWord(b, n + FN_OCCURRENCE, nend, d.occurrence);
    PutWord(b, n + FN_MASTER_ID, nend, d.master);
    PutWord(b, n + FN_ROW, nend, d.row);
    PutWord(b, n + FN_COLUMN, nend, d.column);
    PutWord(b, n + FN_DATA_OFFSET, nend, d.data_offset);
    PutWord(b, n + FN_FIELD_NUMBER, nend, d.field_number);
    PutWord(b, n + FN_TAB_NUMBER, nend, d.tab);
    PutWord(b, n + FN_PROGRAM_NUMBER, nend, d.program_number);
    PutWord(b, n + FN_WIDTH, nend, d.width);
    PutWord(b, n + FN_HEIGHT, nend, d.height);
    PutWord(b, n + FN_DISPLAY_LENGTH, nend, d.display_length);
    PutWord(b, n + FN_DATA_LENGTH, nend, d.data_length);
    PutWord(b, n + FN_ITEM_LENGTH, nend, d.item_length);
    PutWord(b, n + FN_GROUP_ID, nend, d.group);
    PutWord(b, n + FN_REPEAT_ID, nend, d.repeat);
    PutWord(b, n + FN_FONT_ID, nend, d.font);
    PutLong(b, n + FN_DATA_OFFSET32, nend, d.data_offset32);
    PutLong(b, n + FN_PROGRAM_NUMBER32, nend, d.program_number32);
    size_t c = nend, cend = c + d.character;
    std::string name = d.name;
    // Blank-padded or cut to exactly 30 characters; a character part shorter than that cuts the
    // name further.
    name.resize(30, ' ');
    for (size_t k = 0; k < 30 && c + k < cend; ++k) b[c + k] = (u8)name[k];
    // The counterpart of PutWord for single bytes: an offset past a short character part is
    // ignored.
    auto put = [&](int ofs, u8 v) {
        if (c + ofs < cend) b[c + ofs] = v;
    };
    put(FC_DATA_TYPE, d.data_type);
    put(FC_INPUT_STATE, (u8)d.state);
    put(FC_LAYOUT_FLAGS, d.layout);
    put(FC_CONTROL_FLAGS, d.control);
    put(FC_EXTRA_FLAGS, d.extra);
    put(FC_PROGRAM_DATA_FLAGS, d.pdflags);
    put(FC_CONTROL_TYPE, (u8)d.kind);
    put(FC_COLOUR, d.colour);
    put(FC_USAGE_OPTION, (u8)d.usage);
    // The texts lie back to back without padding between them, so a reader finds each one by
    // adding up the lengths before it. Bytes left over from rounding or from a larger texts_part
    // stay zero at the end.
    size_t at = cend;
    for (int k = 0; k < count; ++k) {
        memcpy(&b[at], d.text[k].data(), d.text[k].size());
        at += d.text[k].size();
    }
    return b;
}

// A block read back: the definition and its raw bytes.
struct Got {
    // Starts as 1 so that a Got no call has filled does not look like a result of 0, which the
    // fixture expects from a call that worked.
    i32 result = 1;
    Def def;
    std::vector<u8> block;
};

// Decodes a block of the shape Block makes (any layout lengths).
inline Def Decode(const std::vector<u8>& b)
{
    Def d;
    // The block must hold at least ten bytes, as these four reads have no range check. The lengths
    // come from the block itself, so they describe what the call left there, not what was asked
    // for.
    d.table = rd_i16(&b[2]);
    d.numeric = rd_i16(&b[4]);
    d.character = rd_i16(&b[6]);
    // Takes the stated length, not -1. A decoded Def that gets longer texts and is put again still
    // states the old part length unless texts_part is set back to -1.
    d.texts_part = rd_i16(&b[8]);
    size_t n = 2 + d.table, nend = n + d.numeric;
    // A field outside the part reads as 0 and replaces Def's default: in a layout too short for
    // the width, width becomes 0, not 100.
    auto w = [&](int ofs) -> i16 { return n + ofs + 2 <= nend ? rd_i16(&b[n + ofs]) : (i16)0; };
    auto l = [&](int ofs) -> i32 { return n + ofs + 4 <= nend ? rd_i32(&b[n + ofs]) : 0; };
    d.id = w(FN_FIELD_ID);
    d.occurrence = w(FN_OCCURRENCE);
    d.master = w(FN_MASTER_ID);
    d.row = w(FN_ROW);
    d.column = w(FN_COLUMN);
    d.data_offset = w(FN_DATA_OFFSET);
    d.field_number = w(FN_FIELD_NUMBER);
    d.tab = w(FN_TAB_NUMBER);
    d.program_number = w(FN_PROGRAM_NUMBER);
    d.width = w(FN_WIDTH);
    d.height = w(FN_HEIGHT);
    d.display_length = w(FN_DISPLAY_LENGTH);
    d.data_length = w(FN_DATA_LENGTH);
    d.item_length = w(FN_ITEM_LENGTH);
    d.group = w(FN_GROUP_ID);
    d.repeat = w(FN_REPEAT_ID);
    d.font = w(FN_FONT_ID);
    d.data_offset32 = l(FN_DATA_OFFSET32);
    d.program_number32 = l(FN_PROGRAM_NUMBER32);
    size_t c = nend, cend = c + d.character;
    auto ch = [&](int ofs) -> u8 { return c + ofs < cend ? b[c + ofs] : (u8)0; };
    d.name.clear();
    // Zero bytes count as characters of the name, since the trimming below takes off blanks alone.
    for (int k = 0; k < 30 && c + k < cend; ++k) d.name += (char)b[c + k];
    while (!d.name.empty() && d.name.back() == ' ') d.name.pop_back();
    d.data_type = ch(FC_DATA_TYPE);
    d.state = (char)ch(FC_INPUT_STATE);
    d.layout = ch(FC_LAYOUT_FLAGS);
    d.control = ch(FC_CONTROL_FLAGS);
    d.extra = ch(FC_EXTRA_FLAGS);
    d.pdflags = ch(FC_PROGRAM_DATA_FLAGS);
    d.kind = (char)ch(FC_CONTROL_TYPE);
    d.colour = ch(FC_COLOUR);
    d.usage = (char)ch(FC_USAGE_OPTION);
    // No lower cap is needed here: a negative count just keeps the loop from running.
    int count = d.table / 2 - 4;
    if (count > FTXT_COUNT) count = FTXT_COUNT;
    size_t at = cend;
    for (int k = 0; k < count; ++k) {
        i16 len = rd_i16(&b[2 + 8 + 2 * k]);
        // A negative length, or one that runs past the block, gives an empty text and leaves `at`
        // where it was, so later texts are read from that same place.
        if (len < 0 || at + len > b.size()) len = 0;
        d.text[k] = std::string(reinterpret_cast<const char*>(&b[at]), len);
        at += len;
    }
    return d;
}

// Code 7 with the block of `d`.
inline i32 Put(const Def& d)
{
    // The block ends with this function, so anything the call writes into it is lost. A test that
    // needs it calls Block and api_Call itself.
    std::vector<u8> b = Block(d);
    return api_Call(7, b.data());
}

// Code 8 for `id` with a block of the given layout and `room` bytes for the
// texts (their single lengths 0, so the texts come at once).
inline Got Get(i16 id, int table = 30, int numeric = 52, int character = 74, int room = 600)
{
    // The question carries Def's other defaults too, so whatever the call leaves unwritten decodes
    // as those values. Check `result` before reading `def`.
    Def ask;
    ask.id = id;
    ask.table = table;
    ask.numeric = numeric;
    ask.character = character;
    // With no texts given, Block zero-fills this room: by default 158 + 600 = 758 bytes in all.
    ask.texts_part = room;
    Got g;
    g.block = Block(ask);
    g.result = api_Call(8, g.block.data());
    g.def = Decode(g.block);
    return g;
}

// Code 36 with a block in the default layout; apart from the id it holds Def's defaults.
inline i32 Delete(i16 id)
{
    Def d;
    d.id = id;
    std::vector<u8> b = Block(d);
    return api_Call(36, b.data());
}

// The raw record of `id` in the current panel (empty when none).
inline std::vector<u8> RawRecord(i16 id)
{
    i32 at = fld_RecordOffsetOf(id);
    if (at < 0) return {};
    const u8* r = pnl_CurSection(PSEC_FIELDS) + at;
    // A record's first word is its own length, counting that word. The result is a copy, so a test
    // can compare it after later calls have changed the panel.
    return std::vector<u8>(r, r + rd_i16(r));
}

// Reads a section as a plain array of words. Zero entries are kept, so index k stays position k +
// 1; without a current panel the list is empty.
inline std::vector<i16> List(PanelSection s)
{
    std::vector<i16> v;
    u8* o = pnl_Current();
    if (o == nullptr) return v;
    i32 n = pnl_SectionLength(o, s) / 2;
    const u8* p = pnl_CurSection(s);
    for (i32 k = 0; k < n; ++k) v.push_back(rd_i16(p + 2 * k));
    return v;
}
inline std::vector<i16> IdList() { return List(PSEC_ID_LIST); }
inline std::vector<i16> TabOrder() { return List(PSEC_TAB_LIST); }

// The ids of the records in section order.
inline std::vector<i16> RecordIds()
{
    std::vector<i16> ids;
    for (i32 at = 0; at < fld_SectionLength();) {
        i16 rl = fld_RecordLengthAt(at);
        // Without this stop a zero length would keep the loop on the same record for good.
        if (rl <= 0) break;
        const u8* r = pnl_CurSection(PSEC_FIELDS) + at;
        // The id is the first word of the numeric part, which starts after the length word and the
        // table: at byte 32 with a 30-byte table, at byte 6 with the 4-byte table of an
        // occurrence.
        ids.push_back(rd_i16(r + 2 + rd_i16(r + 2)));
        at += rl;
    }
    return ids;
}

inline std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += e + "\n";
    return s;
}

// Everything that must agree among the current panel's field records, its
// offset table, id list, tab order, state bytes, header and lengths.
inline std::vector<std::string> CheckFieldSections()
{
    // Problems are collected, not stopped at, so one damaged record can bring several follow-up
    // messages; the first is usually the one to look at.
    std::vector<std::string> e;
    u8* o = pnl_Current();
    if (o == nullptr) return {"no current panel"};
    auto err = [&](const std::string& s) { e.push_back(s); };

    // The few numeric words the later checks need, copied out of each well-formed record together
    // with its offset in the section.
    struct Rec {
        i32 at;
        i16 id, occ, master, row, col, field_number, tab_number;
        // Set for a 'v' or 'h' field with FPD_GROUP_SCROLLBAR_2X: it has a record and an offset
        // entry but must be absent from the id list, with field_number 0.
        bool listed_out;
    };
    std::vector<Rec> recs;
    const u8* sec = pnl_CurSection(PSEC_FIELDS);
    i32 len = pnl_SectionLength(o, PSEC_FIELDS);
    i32 at = 0;
    while (at < len) {
        if (at + 2 > len) {
            err("a record head runs past the section");
            break;
        }
        const u8* r = sec + at;
        i16 rl = rd_i16(r);
        // With a bad length the next record cannot be found, so the walk ends and the check after
        // the loop reports the unfilled section as well.
        if (rl <= 0 || at + rl > len) {
            err("record at " + std::to_string(at) + " has length " + std::to_string(rl));
            break;
        }
        i16 table = rd_i16(r + 2), numeric = rd_i16(r + 4);
        // The numeric part needs 20 bytes because the words read below reach up to its byte 19.
        // The length is still good here, so just this record is passed over and the walk goes on.
        if (table < 4 || (table & 1) || numeric < 20 || 2 + table + numeric > rl) {
            err("record at " + std::to_string(at) + " has a bad table");
            at += rl;
            continue;
        }
        const u8* own = r + 2 + table;
        Rec x = {at, rd_i16(own), rd_i16(own + 6), rd_i16(own + 8), rd_i16(own + 10), rd_i16(own + 12),
                 rd_i16(own + 16), rd_i16(own + 18), false};
        // Occurrence 0 or 1 marks a full record with all four parts; from 2 on it is a short
        // record that leans on its master.
        if (x.occ < 2) {
            i16 character = rd_i16(r + 6), texts = rd_i16(r + 8);
            if (table < 8 || 2 + table + numeric + character + texts != rl)
                err("field " + std::to_string(x.id) + ": parts do not add up to the record");
            if (texts & 1) err("field " + std::to_string(x.id) + ": odd texts part");
            i32 sum = 0;
            // Adds up as many of the nine text lengths as the table holds: six for 20 bytes, since
            // the seventh would end at byte 22.
            for (int k = 0; k < 9 && 2 * (4 + k) + 2 <= table; ++k) sum += rd_i16(r + 2 + 2 * (4 + k));
            if (sum > texts) err("field " + std::to_string(x.id) + ": texts longer than the texts part");
            const u8* chr = own + numeric;
            // A character part too short to hold the byte counts as 0, so such a field is never
            // listed out.
            char kind = character > FC_CONTROL_TYPE ? (char)chr[FC_CONTROL_TYPE] : 0;
            u8 pd = character > FC_PROGRAM_DATA_FLAGS ? chr[FC_PROGRAM_DATA_FLAGS] : 0;
            x.listed_out = (kind == 'v' || kind == 'h') && (pd & FPD_GROUP_SCROLLBAR_2X);
        } else if (rl != 26 || table != 4 || numeric != 20) {
            err("occurrence " + std::to_string(x.id) + " is not a 26-byte record");
        }
        recs.push_back(x);
        at += rl;
    }
    if (at != len) err("the records do not fill the section");

    std::set<i16> ids;
    for (size_t k = 0; k < recs.size(); ++k) {
        const Rec& x = recs[k];
        if (!ids.insert(x.id).second) err("id " + std::to_string(x.id) + " twice");
        if (k > 0) {
            // Rows must not fall, nor columns within a row. Two records at the same place are
            // accepted.
            const Rec& p = recs[k - 1];
            if (p.row > x.row || (p.row == x.row && p.col > x.col))
                err("field " + std::to_string(x.id) + " out of screen order");
        }
    }
    // Answers the first record with the id. The pointers stay good because `recs` no longer grows
    // from here on.
    auto find = [&](i16 id) -> const Rec* {
        for (const Rec& x : recs)
            if (x.id == id) return &x;
        return nullptr;
    };
    for (const Rec& x : recs) {
        if (x.occ >= 2) {
            // The master must be a full record itself; an occurrence may not hang on another
            // occurrence.
            const Rec* m = find(x.master);
            if (m == nullptr || m->occ >= 2) err("occurrence " + std::to_string(x.id) + " without a proper master");
        }
    }

    // Offset table.
    i32 n_ids = pnl_SectionLength(o, PSEC_OFFSET_TABLE) / 4;
    const u8* table = pnl_CurSection(PSEC_OFFSET_TABLE);
    int used = 0;
    for (i32 k = 0; k < n_ids; ++k) {
        // Entry k belongs to id k + 1 and holds the record's offset plus 1, so that 0 can mean
        // unused. For id 3 at offset 0, entry 2 holds 1.
        i32 entry = rd_i32(table + 4 * k);
        if (entry == 0) continue;
        ++used;
        const Rec* x = find((i16)(k + 1));
        if (x == nullptr || x->at + 1 != entry) err("offset entry of id " + std::to_string(k + 1) + " is wrong");
    }
    // Entries in use were each matched to a record above, so with unique ids an equal count also
    // shows that no record lacks its entry.
    if (used != (int)recs.size()) err("offset table has " + std::to_string(used) + " entries in use");
    // The table must end at the highest id in use; unused entries are allowed just in the middle.
    if (n_ids > 0 && rd_i32(table + 4 * (n_ids - 1)) == 0) err("offset table ends in an unused entry");
    for (const Rec& x : recs)
        if (x.id < 1 || x.id > n_ids) err("id " + std::to_string(x.id) + " outside the offset table");

    // Id list.
    std::vector<i16> list = IdList();
    std::vector<i16> listed;
    for (const Rec& x : recs)
        if (!x.listed_out) listed.push_back(x.id);
    if (list.size() != listed.size()) err("id list has " + std::to_string(list.size()) + " entries");
    std::set<i16> in_list;
    for (size_t k = 0; k < list.size(); ++k) {
        const Rec* x = find(list[k]);
        if (x == nullptr || x->listed_out) err("id list holds " + std::to_string(list[k]));
        if (!in_list.insert(list[k]).second) err("id list holds " + std::to_string(list[k]) + " twice");
        // field_number is the 1-based place in the id list, so the first listed field has 1.
        if (x != nullptr && x->field_number != (i16)(k + 1))
            err("field_number of " + std::to_string(x->id) + " is " + std::to_string(x->field_number));
        if (x != nullptr && x->occ >= 2) {
            bool master_before = false;
            for (size_t j = 0; j < k; ++j)
                if (list[j] == x->master) master_before = true;
            if (!master_before) err("occurrence " + std::to_string(x->id) + " listed before its master");
        }
    }
    // Fields and masters are listed in the order of their records.
    std::vector<i16> plain_records, plain_list;
    // Occurrences are left out of this comparison: their place in the list is bound by their
    // master alone, not by the screen.
    for (const Rec& x : recs)
        if (x.occ < 2 && !x.listed_out) plain_records.push_back(x.id);
    for (i16 id : list) {
        const Rec* x = find(id);
        if (x != nullptr && x->occ < 2) plain_list.push_back(id);
    }
    if (plain_records != plain_list) err("id list is not in screen order");
    for (const Rec& x : recs)
        if (x.listed_out && x.field_number != 0) err("listed-out field has a field_number");

    // Tab order.
    std::vector<i16> tabs = TabOrder();
    std::set<i16> in_tabs;
    for (size_t k = 0; k < tabs.size(); ++k) {
        // Zero entries are gaps that keep the positions after them, so several may occur and they
        // do not count as duplicates.
        if (tabs[k] == 0) continue;
        if (find(tabs[k]) == nullptr) err("tab order holds " + std::to_string(tabs[k]));
        if (!in_tabs.insert(tabs[k]).second) err("tab order holds " + std::to_string(tabs[k]) + " twice");
    }
    for (const Rec& x : recs) {
        // Stays 0 for a field outside the tab order, and its tab_number must then be 0 too. With
        // tabs {5, 0, 7}, field 7 must have 3, as the gap counts.
        i16 pos = 0;
        for (size_t k = 0; k < tabs.size(); ++k)
            if (tabs[k] == x.id) pos = (i16)(k + 1);
        if (x.tab_number != pos) err("tab_number of " + std::to_string(x.id) + " is " + std::to_string(x.tab_number));
    }

    // Header, converse area and lengths.
    u8* g = pnl_CurGeometry();
    // The header counts all records, occurrences and listed-out fields included, unlike the id
    // list.
    if (rd_i16(g + 8) != (i16)recs.size()) err("field count is " + std::to_string(rd_i16(g + 8)));
    u8* area = pnl_CurConverseArea();
    if (area == nullptr) {
        err("no converse area");
    } else {
        i16 count = rd_i16(area + PCA_STATE_COUNT_OFS);
        // State bytes go by id, not by record: a single field with id 9 needs a count of at least
        // 9.
        for (const Rec& x : recs)
            if (x.id > count) err("id " + std::to_string(x.id) + " has no state byte");
        i16 alen = rd_i16(area);
        // The area's length is kept twice, in its own first word and in the object's head, and
        // both must change together.
        if (alen != rd_i16(o + PNL_CONVERSE_LENGTH_OFS)) err("converse area lengths differ");
        if (alen != pnl_ConverseAreaSize(count) + rd_i16(area + PCA_OVERRIDE_LENGTH_OFS))
            err("converse area length does not match its state bytes and overrides");
    }
    i32 data = rd_i32(o + PNL_DATA_LENGTH_OFS);
    if (rd_i32(o + PNL_DATA_OFS + PLT_DATA_LENGTH_OFS) != data) err("whole-data length differs");
    // Starts with the 28 bytes of the panel data that belong to no section.
    i32 sum = 28;
    for (int k = 0; k < PLT_SECTIONS; ++k) sum += pnl_SectionLength(o, (PanelSection)k);
    if (sum != data) err("sections do not add up to the panel data");
    if (rd_i32(o) != PNL_OBJECT_HEAD + data + rd_i16(o + PNL_CONVERSE_LENGTH_OFS)) err("object length is wrong");
    // The 16-bit length may be 0 whatever the 32-bit one says; otherwise it must equal the lower
    // 16 bits of the 32-bit length.
    u16 f16 = rd_u16(o + PNL_DATA_OFS + 8);
    if (f16 != 0 && f16 != (u16)rd_i32(o + PNL_DATA_OFS + PLT_FIELDS32_OFS)) err("field section lengths differ");
    return e;
}

// A macro, so that a failure is reported at the test's own line. It expects rather than asserts,
// so the test runs on, and the do/while makes it one statement after an `if`.
#define EXPECT_SECTIONS_OK()                                    \
    do {                                                        \
        std::vector<std::string> problems_ = ftk::CheckFieldSections(); \
        EXPECT_TRUE(problems_.empty()) << ftk::Join(problems_); \
    } while (0)

// Adds a repeat-group record to the current panel's repeat-group section.
inline void AddRepeatGroup(i16 id, i16 first_visible, i16 member_count, i16 occurrence_length, i16 buffer = 0)
{
    u8* o = pnl_Current();
    i32 at = pnl_SectionLength(o, PSEC_REPEATS);
    // Grows the section by one record at its end. A failed assertion returns from this helper
    // alone; the calling test goes on.
    ASSERT_EQ(fld_ResizeSection(PSEC_REPEATS, at, 90), 0);
    // Fetched after the resize, since a pointer taken before it need not point into the grown
    // section.
    u8* r = pnl_CurSection(PSEC_REPEATS) + at;
    wr_i16(r, 90);
    // The part lengths add up to the record: 2 + 10 + 44 + 34 = 90. The numeric part therefore
    // starts at byte 12.
    i16 t[5] = {10, 44, 34, 0, 0};
    for (int k = 0; k < 5; ++k) wr_i16(r + 2 + 2 * k, t[k]);
    u8* n = r + 12;
    wr_i16(n + 0, id);
    wr_i16(n + 10, 20);  // occurrence rows
    wr_i16(n + 16, first_visible);
    wr_i16(n + 22, 1);   // columns
    wr_i16(n + 38, buffer);
    wr_i16(n + 40, occurrence_length);
    wr_i16(n + 42, member_count);
}

// Binds a caller's data area (1, 2, 3 or 5) to the current panel.
inline void BindArea(int area, void* p)
{
    // Any number other than 1, 2 or 3 lands on the place of area 5.
    int ofs = area == 1 ? 4 : area == 2 ? 8 : area == 3 ? 12 : 28;
    // Stores the bare address in 32 bits, so it is whole only where pointers are that size. The
    // caller's memory must outlive each call that uses the binding.
    wr_i32(pnl_CurConverseArea() + ofs, (i32)(uintptr_t)p);
}

// A fixture with a panel file and a panel of no fields loaded through code 2.
class FieldPanel : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        // Clears what an earlier test in the same process may have left: an open run, the current
        // field and the converse settings.
        EndRun();
        fld_ClearCurrent();
        fld_SetConverseModeWord(0);
        cfg_SetConverseCaptureLetter(0);
        path = tk_TempDir("fields") + "fields.pan";
        std::vector<u8> create = ptk::OpenFileBlock(path);
        // When this assertion fails, the framework skips the test body but still runs TearDown.
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override
    {
        fld_ClearCurrent();
        fld_SetConverseModeWord(0);
        cfg_SetConverseCaptureLetter(0);
        EndRun();
    }

    // The result is ignored on purpose-neutral grounds: SetUp calls this too, when there may be no
    // run to end.
    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    // Writes and loads the panel.
    void Load(ptk::PanelDesc panel)
    {
        // The record must be in the panel file before code 2 can load it by name. These assertions
        // leave Load alone, so a test that goes on after a failure may have no current panel.
        ASSERT_EQ(ptk::WriteRecord(panel.name, ptk::PanelBody(panel)), 0);
        ASSERT_EQ(ptk::CallName(2, panel.name), 0);
        ASSERT_NE(pnl_Current(), nullptr);
    }

    // The description gets a name and the attribute bytes and no fields, so tests add their fields
    // through Put.
    void LoadEmpty(const std::string& name = "FIELDS", std::vector<std::pair<int, u8>> attributes = {})
    {
        ptk::PanelDesc p;
        p.name = name;
        p.attribute_bytes = std::move(attributes);
        Load(p);
    }
};

}  // namespace ftk
