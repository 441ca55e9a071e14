// Test support: panel records built byte by byte, a panel file written
// through the function codes, window definition blocks, and counts of the
// memory objects. Only the test programs include this.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"

namespace ptk {

inline std::string N8(const std::string& s)
{
    std::string n = s.substr(0, 8);
    n.resize(8, ' ');
    return n;
}

struct FieldDesc {
    i16 id;
    char input_state;   // ' ', 's' password, ...
    std::string value;  // text 3
};

struct PanelDesc {
    std::string name;
    i16 width = 40;
    i16 height = 10;
    i16 row = 0;
    i16 column = 0;
    i16 total_width = 0;
    i16 total_height = 0;
    i16 title_rows = 1;
    i16 menu_rows = 0;
    i16 cell_width = 0;
    i16 cell_height = 0;
    std::string title;
    std::vector<FieldDesc> fields;
    i16 max_id = -1;  // ids the offset table covers; -1: the largest field id
    std::vector<std::pair<int, u8>> attribute_bytes;  // (offset in PanelHeaderAttributes, value)
};

inline void Put16(std::vector<u8>& b, size_t at, i32 v) { wr_i16(&b[at], (i16)v); }
inline void Put32(std::vector<u8>& b, size_t at, i32 v) { wr_i32(&b[at], v); }

// One field record: 158 bytes and its texts (the Value as text 3).
inline std::vector<u8> FieldRecordBytes(const FieldDesc& f)
{
    i32 texts = (i32)((f.value.size() + 1) & ~1u);
    std::vector<u8> r(158 + texts, 0);
    Put16(r, 0, (i32)r.size());
    i16 table[15] = {30, 52, 74, (i16)texts, 0, 0, (i16)f.value.size(), 0, 0, 0, 0, 0, 0, -1, 44};
    for (int k = 0; k < 15; ++k) Put16(r, 2 + 2 * k, table[k]);
    size_t num = 32, chr = 32 + 52, txt = 32 + 52 + 74;
    Put16(r, num + 0, f.id);
    Put16(r, num + 10, f.id);        // row
    Put16(r, num + 26, (i16)f.value.size());  // display length
    std::string name = "FIELD" + std::to_string(f.id);
    name.resize(30, ' ');
    memcpy(&r[chr], name.data(), 30);
    r[chr + 31] = (u8)f.input_state;
    memcpy(&r[txt], f.value.data(), f.value.size());
    return r;
}

// A panel body of the current layout: the length table (its first word the
// body's length, as code 125 takes it), the header block with description
// and title, no statics, the field records, the offset table, the id and tab
// lists, no repeat groups and no groups.
inline std::vector<u8> PanelBody(const PanelDesc& p)
{
    i16 max_id = p.max_id;
    if (max_id < 0) {
        max_id = 0;
        for (const FieldDesc& f : p.fields) max_id = f.id > max_id ? f.id : max_id;
    }
    i32 title_texts = (i32)((p.title.size() + 1) & ~1u);
    i32 header = 156 + title_texts;
    std::vector<u8> fields;
    std::vector<i32> offsets(max_id, 0);
    for (const FieldDesc& f : p.fields) {
        if (f.id >= 1 && f.id <= max_id) offsets[f.id - 1] = (i32)fields.size() + 1;
        std::vector<u8> r = FieldRecordBytes(f);
        fields.insert(fields.end(), r.begin(), r.end());
    }
    i32 offset_table = 4 * max_id;
    i32 lists = 2 * (i32)p.fields.size();
    i32 total = 28 + header + (i32)fields.size() + offset_table + 2 * lists;

    std::vector<u8> b(total, 0);
    Put16(b, 0, total < 65536 ? total : 0);
    Put16(b, 2, 12);
    Put16(b, 4, header);
    Put16(b, 6, 0);
    Put16(b, 8, fields.size() < 65536 ? (i32)fields.size() : 0);
    Put16(b, 10, offset_table);
    Put16(b, 12, lists);
    Put16(b, 14, lists);
    Put16(b, 16, 0);
    Put16(b, 18, 0);
    Put32(b, 20, total);
    Put32(b, 24, (i32)fields.size());

    size_t h = 28;
    Put16(b, h, header);
    i16 table[15] = {30, 48, 76, (i16)title_texts, 0, (i16)p.title.size(), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 15; ++k) Put16(b, h + 2 + 2 * k, table[k]);
    size_t g = h + 32, a = h + 80;
    Put16(b, g + 0, p.width);
    Put16(b, g + 2, p.height);
    Put16(b, g + 4, p.row);
    Put16(b, g + 6, p.column);
    Put16(b, g + 8, (i16)p.fields.size());
    Put16(b, g + 20, p.title_rows);
    Put16(b, g + 26, p.menu_rows);
    Put16(b, g + 28, p.total_width);
    Put16(b, g + 30, p.total_height);
    Put16(b, g + 34, p.cell_width);
    Put16(b, g + 36, p.cell_height);
    std::string name = N8(p.name);
    memcpy(&b[a], name.data(), 8);
    for (const auto& ab : p.attribute_bytes) b[a + ab.first] = ab.second;
    memcpy(&b[h + 156], p.title.data(), p.title.size());

    size_t at = h + header;
    memcpy(&b[at], fields.data(), fields.size());
    at += fields.size();
    for (i32 k = 0; k < max_id; ++k) Put32(b, at + 4 * k, offsets[k]);
    at += offset_table;
    for (size_t k = 0; k < p.fields.size(); ++k) Put16(b, at + 2 * k, p.fields[k].id);
    at += lists;
    for (size_t k = 0; k < p.fields.size(); ++k) Put16(b, at + 2 * k, p.fields[k].id);
    return b;
}

// The block of codes 1 and 24 in its usual layout.
inline std::vector<u8> OpenFileBlock(const std::string& path, const std::string& mode = "w ")
{
    std::vector<u8> b(14 + path.size(), 0);
    wr_i16(&b[2], 10);
    wr_i16(&b[6], 2);
    wr_i16(&b[8], (i16)path.size());
    wr_i16(&b[10], (i16)path.size());
    b[12] = mode.size() > 0 ? (u8)mode[0] : (u8)' ';
    b[13] = mode.size() > 1 ? (u8)mode[1] : (u8)' ';
    memcpy(&b[14], path.data(), path.size());
    return b;
}

// Code 124 with the name at +4 (remembers it), then code 125 with the body.
// Answers code 125's result (0 when written).
inline i32 WriteRecord(const std::string& name, std::vector<u8> body)
{
    u8 ask[12] = {};
    memcpy(ask + 4, N8(name).data(), 8);
    api_Call(124, ask);
    if (body.size() < 2) body.resize(2, 0);
    return api_Call(125, body.data());
}

// A NameBlock.
inline std::vector<u8> NameBlock(const std::string& name)
{
    std::vector<u8> b(10, 0);
    memcpy(&b[2], N8(name).data(), 8);
    return b;
}

inline i32 CallName(i16 code, const std::string& name)
{
    std::vector<u8> b = NameBlock(name);
    return api_Call(code, b.data());
}

// A window definition block of the entry layout.
inline std::vector<u8> WindowBlock(const std::string& name, i16 cols = 80, i16 rows = 25, char show = 'y',
                                   const std::string& title = "", i16 room = -1)
{
    if (room < 0) room = (i16)title.size();
    std::vector<u8> b(WE_HEAD + (room > 0 ? room : 0), 0);
    wr_i16(&b[WE_TABLE], WE_TABLE_SIZE);
    wr_i16(&b[WE_STATE_LEN], WS_SIZE);
    wr_i16(&b[WE_OPTIONS_LEN], WO_SIZE);
    wr_i16(&b[WE_TITLE_ROOM], room);
    wr_i16(&b[WE_TITLE_LEN], (i16)title.size());
    wr_i16(&b[WE_STATE + WS_VISIBLE_COLS], cols);
    wr_i16(&b[WE_STATE + WS_VISIBLE_ROWS], rows);
    memcpy(&b[WE_OPTIONS + WO_WINDOW_NAME], N8(name).data(), 8);
    b[WE_OPTIONS + WO_SHOW] = (u8)show;
    if (room > 0) memcpy(&b[WE_TITLE], title.data(), title.size() < (size_t)room ? title.size() : room);
    return b;
}

inline i32 OpenWindow(const std::string& name, i16 cols = 80, i16 rows = 25)
{
    std::vector<u8> b = WindowBlock(name, cols, rows);
    return api_Call(0, b.data());
}

// Live memory objects.
inline int ObjectCount()
{
    int n = 0;
    for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o)) ++n;
    return n;
}

// The window names in list order.
inline std::vector<std::string> WindowOrder()
{
    std::vector<std::string> names;
    u8* list = wl_ListObject();
    for (i32 at = WL_HEAD; at < rd_u16(list); at += rd_i16(list + at))
        names.push_back(std::string(reinterpret_cast<char*>(list + at + WE_OPTIONS), 8));
    return names;
}

inline std::string CurWindowName()
{
    u8* o = wl_CurOptions();
    return o ? std::string(reinterpret_cast<char*>(o), 8) : std::string();
}

inline std::string ObjectName(const u8* object)
{
    return std::string(reinterpret_cast<const char*>(object + 6), 8);
}

}  // namespace ptk
