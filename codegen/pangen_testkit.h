// Test support for the generation run and the program: panel files built
// through the function codes, the panel's stored layout read back, and a
// reader of the copy members the default template writes. Only the test
// programs include this.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codegen/cgmain.h"
#include "codegen/executor.h"
#include "codegen/run.h"
#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"

namespace cgk {

typedef std::vector<u8> Bytes;

// A panel header of the full layout (code 5); `toolbar` names a toolbar
// panel, `container` marks a container panel.
inline Bytes Header(const std::string& name, const std::string& toolbar = "", bool container = false)
{
    const std::string title = "Demo " + name;
    Bytes r(2 + 30 + 48 + 76 + title.size(), 0);
    const i16 table[5] = {30, 48, 76, (i16)title.size(), (i16)title.size()};
    for (int k = 0; k < 5; ++k) wr_i16(&r[2 + 2 * k], table[k]);
    u8* g = &r[2 + 30];
    wr_i16(g + 0, 60);
    wr_i16(g + 2, 20);
    u8* a = &r[2 + 30 + 48];
    memcpy(a, ptk::N8(name).data(), 8);
    memset(a + 8, ' ', 8);
    memset(a + 57, ' ', 8);
    if (!toolbar.empty()) memcpy(a + 57, ptk::N8(toolbar).data(), 8);
    if (container) a[68] |= PA68_CONTAINER;
    memcpy(&r[2 + 30 + 48 + 76], title.data(), title.size());
    return r;
}

// The bytes a PICTURE takes (display usage).
inline i32 PictureSize(const std::string& pic)
{
    i32 n = 0;
    for (size_t k = 0; k < pic.size(); ++k) {
        char c = pic[k];
        if (c == 'V' || c == 'v' || c == 'S' || c == 's' || (c == '.' && k + 1 == pic.size())) continue;
        if (c == '(') {
            size_t e = pic.find(')', k);
            n += std::stoi(pic.substr(k + 1, e - k - 1)) - 1;
            k = e;
            continue;
        }
        ++n;
    }
    return n;
}

// One field as the fixtures describe it.
struct F {
    i16 id;
    std::string name;
    std::string format;
    char kind = ' ';
    u8 type = 0;
    i16 group = 0;
    i16 repeat = 0;
    std::string value = "";
    u8 pdflags = 0;
    i16 offset = 0;
    i16 display = -1;  // -1: the picture's size
};

inline void PutField(const F& f, i16 row)
{
    ftk::Def d;
    d.id = f.id;
    d.name = f.name;
    d.row = row;
    d.column = 10;
    d.kind = f.kind;
    d.data_type = f.type;
    d.group = f.group;
    d.repeat = f.repeat;
    d.pdflags = f.pdflags;
    d.data_offset = f.offset;
    d.display_length = f.display >= 0 ? f.display : (i16)PictureSize(f.format);
    d.data_length = d.display_length;
    d.text[FTXT_FORMAT - 1] = f.format;
    d.text[FTXT_VALUE - 1] = f.value;
    ASSERT_EQ(ftk::Put(d), 0) << "field " << f.id;
}

// A group record of `type` with these members in the current panel.
inline void AddGroup(i16 id, const std::string& name, char type, const std::vector<i16>& members)
{
    u8* o = pnl_Current();
    i32 at = pnl_SectionLength(o, PSEC_GROUPS);
    const i16 list = (i16)(2 * members.size());
    const i16 length = (i16)(2 + 12 + 14 + 48 + list);
    ASSERT_EQ(fld_ResizeSection(PSEC_GROUPS, at, length), 0);
    u8* r = pnl_CurSection(PSEC_GROUPS) + at;
    wr_i16(r, length);
    const i16 t[6] = {12, 14, 48, list, list, 0};
    for (int k = 0; k < 6; ++k) wr_i16(r + 2 + 2 * k, t[k]);
    wr_i16(r + 14, id);
    wr_i16(r + 14 + 10, (i16)members.size());
    memset(r + 28, ' ', 30);
    memcpy(r + 28, name.data(), name.size());
    r[28 + 33] = (u8)type;
    for (size_t k = 0; k < members.size(); ++k) wr_i16(r + 76 + 2 * k, members[k]);
}

// A repeat group of `rows` occurrence rows and `columns` columns.
inline void AddRepeat(i16 id, i16 members, i16 rows, i16 columns = 1)
{
    ftk::AddRepeatGroup(id, 0, members, 0);
    u8* o = pnl_Current();
    u8* sec = pnl_CurSection(PSEC_REPEATS);
    i32 len = pnl_SectionLength(o, PSEC_REPEATS);
    u8* r = sec + len - 90;
    wr_i16(r + 12 + 10, rows);
    wr_i16(r + 12 + 22, columns);
}

// Opens a window for `name`, puts the header and the fields, lets `extra`
// add more, writes the panel to the file and closes the window.
template <typename Extra>
inline void WritePanel(const Bytes& header, const std::vector<F>& fields, Extra extra)
{
    std::string name(reinterpret_cast<const char*>(&header[2 + 30 + 48]), 8);
    ASSERT_EQ(ptk::OpenWindow(name), 0);
    Bytes h = header;
    ASSERT_EQ(api_Call(5, h.data()), 0);
    i16 row = 1;
    for (const F& f : fields) PutField(f, row++);
    extra();
    u8 none[4] = {};
    ASSERT_EQ(api_Call(22, none), 0) << name;
    api_Call(12, none);
}
inline void WritePanel(const Bytes& header, const std::vector<F>& fields)
{
    WritePanel(header, fields, [] {});
}

// The demo panel file: DEMO (every kind of field, statics, a group of one
// selected member, a repeat group, a field sharing CUST-NAME's offset, a
// field whose name has the full 30 characters, the toolbar panel $tbar01),
// ORDERS, and the toolbar panel.
inline void MakeDemoFile(const std::string& path)
{
    Bytes create = ptk::OpenFileBlock(path);
    ASSERT_EQ(api_Call(24, create.data()), 0);
    WritePanel(Header("$tbar01"), {{1, "TB-FIND", "X(8)"}, {2, "TB-GO", "", 'p', 0, 0, 0, "Go"}});
    std::vector<F> demo = {
        {1, "CUST-NAME", "X(20)"},
        {2, "AMOUNT", "9(5)", ' ', 'n'},
        {3, "PRICE", "ZZ,ZZ9.99", ' ', 'n'},
        {4, "DUE-DATE", "MM/DD/YYYY", ' ', 'd'},
        {5, "OK-BTN", "", 'p', 0, 0, 0, "OK"},
        {6, "OPT-A", "X", 'r', 0, 1},
        {7, "OPT-B", "X", 'r', 0, 1},
        {8, "ITEM", "X(6)", ' ', 0, 0, 1},
        {9, "QTY", "9(3)", ' ', 'n', 0, 1},
        {10, "NOTE", "X(12)"},
        {11, "NAME-ALIAS", "X(20)", ' ', 0, 0, 0, "", FPD_OFFSET_GIVEN, 0},
        {12, "CUSTOMER-DELIVERY-ADDRESS-LINE", "X(4)"},
    };
    WritePanel(Header("DEMO", "$tbar01"), demo, [] {
        AddGroup(1, "OPTIONS", 's', {6, 7});
        AddRepeat(1, 2, 5);
        std::string text = "Customer";
        Bytes st(2 + 10 + 12 + 4 + 8, 0);
        const i16 t[5] = {10, 12, 4, 8, 8};
        for (int k = 0; k < 5; ++k) wr_i16(&st[2 + 2 * k], t[k]);
        wr_i16(&st[14], 1);
        wr_i16(&st[16], 1);
        st[25] = ' ';
        memcpy(&st[28], text.data(), 8);
        ASSERT_EQ(api_Call(9, st.data()), 0);
    });
    WritePanel(Header("ORDERS"), {{1, "ORDER-NO", "9(6)", ' ', 'n'}, {2, "ORDER-TEXT", "X(30)"}});
    u8 none[4] = {};
    api_Call(23, none);
}

// The layout that the panel file holds for a panel: its lengths and the
// data offset and program number of every field by name.
struct StoredLayout {
    i32 data_length = 0;
    i32 attr_length = 0;
    std::map<std::string, i32> offset;
    std::map<std::string, i32> number;
};

inline std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(" \0", std::string::npos, 2);
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads a panel back from the open panel file into a window of its own.
inline StoredLayout ReadLayout(const std::string& name)
{
    StoredLayout l;
    u8 none[4] = {};
    EXPECT_EQ(ptk::OpenWindow("readback"), 0);
    EXPECT_EQ(ptk::CallName(2, name), 0) << name;
    Bytes def(3000, 0);
    const i16 t[4] = {30, 48, 76, 2500};
    for (int k = 0; k < 4; ++k) wr_i16(&def[2 + 2 * k], t[k]);
    memcpy(&def[2 + 30 + 48], ptk::N8(name).data(), 8);
    EXPECT_EQ(api_Call(6, def.data()), 0);
    const u8* g = &def[2 + 30];
    l.data_length = rd_i16(g + 12) == -1 ? rd_i32(g + 40) : rd_i16(g + 12);
    l.attr_length = rd_i16(g + 10) == -1 ? rd_i32(g + 44) : rd_i16(g + 10);
    i32 len = fld_SectionLength();
    for (i32 at = 0;;) {
        i16 rl = fld_SelectAtOffset(len, at);
        if (rl <= 0) break;
        at += rl;
        if (!fld_HasCurrent() || fld_CurIsOccurrence()) continue;
        std::string n = Trim(std::string(reinterpret_cast<const char*>(fld_CurCharacter()), 30));
        l.offset[n] = pnl_GetFieldDataOffset();
        l.number[n] = pnl_GetFieldAttrOffset();
    }
    api_Call(12, none);
    return l;
}

// A copy member read back: per 01 record its length, and the offset of
// every elementary item by name (inside an OCCURS, in its first
// occurrence). Knows the PICTURE forms the default template writes.
struct Member {
    std::map<std::string, i32> length;
    std::map<std::string, std::map<std::string, i32>> offset;
};

inline Member ReadMember(const std::string& text)
{
    Member m;
    std::string record;
    i32 at = 0, occurs = 0, group_at = 0, group_size = 0;
    auto close_group = [&] {
        if (occurs > 0) at = group_at + occurs * group_size;
        occurs = 0;
    };
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 8 || line[6] == '*') continue;
        std::vector<std::string> w;
        for (size_t k = 0; k < line.size();) {
            while (k < line.size() && line[k] == ' ') ++k;
            size_t b = k;
            while (k < line.size() && line[k] != ' ') ++k;
            if (k > b) w.push_back(line.substr(b, k - b));
        }
        if (w.size() < 2) continue;
        std::string name = w[1];
        if (!name.empty() && name.back() == '.') name.pop_back();
        if (w[0] == "01") {
            close_group();
            if (!record.empty()) m.length[record] = at;
            record = name;
            at = 0;
        } else if (w[0] == "05") {
            close_group();
            if (w.size() >= 4 && w[2] == "OCCURS") {
                occurs = std::stoi(w[3]);
                group_at = at;
                group_size = 0;
            } else if (w.size() >= 4 && w[2] == "PIC") {
                if (name != "FILLER") m.offset[record][name] = at;
                at += PictureSize(w[3]);
            }
        } else if (w[0] == "10" && w.size() >= 4 && w[2] == "PIC") {
            m.offset[record][name] = at;
            i32 size = PictureSize(w[3]);
            at += size;
            group_size += size;
        }
    }
    close_group();
    if (!record.empty()) m.length[record] = at;
    return m;
}

}  // namespace cgk
