// Test support for repeat groups: the caller's record of codes 20, 21 and
// 37 built part by part, and a scroll-state block of codes 57 and 106.
#pragma once

#include <cstring>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/store/group.h"

namespace rtk {

// A repeat group as a caller describes it.
struct Repeat {
    i16 id = 0;
    i16 row = 2, column = 1, width = 300, height = 40;
    i16 rows = 10;       // occurrence_rows
    i16 spacing = 0, first = 0, page = 0, vbar = 0, columns = 1, gap = 0;
    i16 hstep = 0, hbar = 0, buffer = 0, member_count = -1;  // -1: the list's size
    u8 border = 0;
    char navigation = 0;
    std::vector<i16> members;
    std::vector<u8> extra;  // after the member list: a file reference or occurrence texts
    int table = 10, numeric = 44, character = 34;
};

inline std::vector<u8> Block(const Repeat& r)
{
    i32 list = 2 * (i32)r.members.size();
    i32 variable = list + (i32)r.extra.size();
    std::vector<u8> b(2 + r.table + r.numeric + r.character + variable, 0);
    u8* t = b.data() + 2;
    i16 entries[5] = {(i16)r.table, (i16)r.numeric, (i16)r.character, (i16)variable, (i16)list};
    for (int k = 0; k < 5 && 2 * k + 2 <= r.table; ++k) wr_i16(t + 2 * k, entries[k]);
    u8* n = t + r.table;
    auto word = [&](int at, i16 v) {
        if (at + 2 <= r.numeric) wr_i16(n + at, v);
    };
    word(RN_ID, r.id);
    word(RN_ROW, r.row);
    word(RN_COLUMN, r.column);
    word(RN_WIDTH, r.width);
    word(RN_HEIGHT, r.height);
    word(RN_OCCURRENCE_ROWS, r.rows);
    word(RN_SPACING, r.spacing);
    word(RN_FIRST_VISIBLE, r.first);
    word(RN_PAGE_SIZE, r.page);
    word(RN_VSCROLL_FIELD, r.vbar);
    word(RN_COLUMNS, r.columns);
    word(RN_COLUMN_GAP, r.gap);
    word(RN_HORIZONTAL_STEP, r.hstep);
    word(RN_HSCROLL_FIELD, r.hbar);
    word(RN_BUFFER_NUMBER, r.buffer);
    word(RN_MEMBER_COUNT, r.member_count < 0 ? (i16)r.members.size() : r.member_count);
    u8* c = n + r.numeric;
    if (r.character > RC_BORDER_STYLE) c[RC_BORDER_STYLE] = r.border;
    if (r.character > RC_NAVIGATION) c[RC_NAVIGATION] = (u8)r.navigation;
    u8* v = c + r.character;
    for (size_t k = 0; k < r.members.size(); ++k) wr_i16(v + 2 * k, r.members[k]);
    if (!r.extra.empty()) memcpy(v + list, r.extra.data(), r.extra.size());
    return b;
}

inline i32 Put(const Repeat& r)
{
    std::vector<u8> b = Block(r);
    return api_Call(20, b.data());
}

// A file reference for Repeat::extra.
inline std::vector<u8> FileReference(const std::string& name)
{
    std::vector<u8> e(4 + ((name.size() + 1) & ~size_t(1)), 0);
    wr_i16(e.data(), RPT_FILE_MARK);
    wr_i16(e.data() + 2, (i16)name.size());
    memcpy(e.data() + 4, name.data(), name.size());
    return e;
}

// A scroll-state block: numeric words [0..8], parts 3 to 6 of the given
// sizes (zero-filled) and, when `part7` is set, the four i32 of part 7.
struct Scroll {
    i16 word[9] = {};
    i32 part_length[4] = {};  // parts 3 to 6
    bool part7 = false;
    i32 wide[4] = {};
};

inline std::vector<u8> ScrollBlock(const Scroll& s)
{
    i32 parts = 0;
    for (i32 n : s.part_length) parts += n;
    std::vector<u8> b(2 + 16 + 18 + parts + 16, 0);
    u8* t = b.data() + 2;
    wr_i16(t, 16);
    wr_i16(t + 2, 18);
    wr_i16(t + 4, 0);
    for (int k = 0; k < 4; ++k) wr_i16(t + 6 + 2 * k, (i16)s.part_length[k]);
    wr_i16(t + 14, s.part7 ? 16 : 0);
    for (int k = 0; k < 9; ++k) wr_i16(b.data() + 18 + 2 * k, s.word[k]);
    u8* p7 = b.data() + 18 + 18 + parts;
    for (int k = 0; k < 4; ++k) wr_i32(p7 + 4 * k, s.wide[k]);
    return b;
}

inline i32 Part7(const std::vector<u8>& b, int k) { return rd_i32(b.data() + b.size() - 16 + 4 * k); }

}  // namespace rtk
