// Field groups through function codes 28, 29, 39 and 69: put, read back,
// iterate and delete; callers with old 8-byte tables, longer parts and
// malformed records; members linked into the tab order; ids running out.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/testkit.h"

namespace {

// ---------------------------------------------------------------------------
// Field groups
// ---------------------------------------------------------------------------

constexpr u8 kGuard = 0xEE;

// One group as a caller describes it, with the layout of its table and parts.
struct Grp {
    i16 id = 0, row = 1, column = 1, width = 200, height = 30, font = 0;
    i16 count = -1;  // member_count; -1 = the members' number
    std::vector<i16> members;
    std::string title;
    char type = 0, arrow = 0, style = 0;
    u8 flag = 0;
    int table = 12, numeric = 14, character = 48;
    int variable = -1;      // variable part length; -1 = members and title
    int title_offset = -1;  // entry [4]; -1 = after the members
    int title_length = -1;  // entry [5]; -1 = the title's length
};

// The caller's record for `g`, followed by guard bytes.
std::vector<u8> Block(const Grp& g, size_t guard = 16)
{
    int list = 2 * (int)g.members.size();
    int variable = g.variable >= 0 ? g.variable : list + (int)g.title.size();
    std::vector<u8> b(2 + g.table + g.numeric + g.character + variable + guard, 0);
    memset(&b[b.size() - guard], kGuard, guard);
    i32 entries[6] = {g.table, g.numeric, g.character, variable, g.title_offset >= 0 ? g.title_offset : list,
                      g.title_length >= 0 ? g.title_length : (i32)g.title.size()};
    for (int k = 0; k < 6 && 2 * k + 2 <= g.table; ++k) wr_i16(&b[2 + 2 * k], (i16)entries[k]);
    size_t n = 2 + g.table;
    i16 words[7] = {g.id, g.row, g.column, g.width, g.height, (i16)(g.count >= 0 ? g.count : (i16)g.members.size()),
                    g.font};
    for (int k = 0; k < 7 && 2 * k + 2 <= g.numeric; ++k) wr_i16(&b[n + 2 * k], words[k]);
    size_t c = n + g.numeric;
    auto put = [&](int ofs, u8 v) {
        if (ofs < g.character) b[c + ofs] = v;
    };
    std::string name = "GROUP";
    name.resize(30, ' ');
    for (int k = 0; k < 30 && k < g.character; ++k) b[c + k] = (u8)name[k];
    put(GC_ARROW_MODE, (u8)g.arrow);
    put(GC_GROUP_TYPE, (u8)g.type);
    put(GC_FRAME_FLAG, g.flag);
    put(GC_FRAME_STYLE, (u8)g.style);
    size_t v = c + g.character;
    for (size_t k = 0; k < g.members.size() && 2 * k + 2 <= (size_t)variable; ++k) wr_i16(&b[v + 2 * k], g.members[k]);
    for (size_t k = 0; k < g.title.size() && list + k < (size_t)variable; ++k) b[v + list + k] = (u8)g.title[k];
    return b;
}

i32 Call(i16 code, std::vector<u8>& b) { return api_Call(code, b.data()); }

i32 Put(const Grp& g)
{
    std::vector<u8> b = Block(g);
    return Call(28, b);
}

// A caller block of the given layout that asks for group `id`.
std::vector<u8> Ask(i16 id, int variable, int table = 12, int numeric = 14, int character = 48, int title_offset = 0,
                    int title_length = 0)
{
    Grp g;
    g.id = id;
    g.table = table;
    g.numeric = numeric;
    g.character = character;
    g.variable = variable;
    g.title_offset = title_offset;
    g.title_length = title_length;
    g.count = 0;
    std::vector<u8> b = Block(g);
    size_t c = 2 + table + numeric;
    memset(&b[c], 0, (size_t)character);  // nothing of the ask is left to be mistaken for an answer
    return b;
}

i16 Word(const std::vector<u8>& b, size_t at) { return rd_i16(&b[at]); }

// Guard bytes behind the record untouched.
void ExpectGuards(const std::vector<u8>& b, size_t guard = 16)
{
    for (size_t k = b.size() - guard; k < b.size(); ++k) EXPECT_EQ(b[k], kGuard) << "byte " << k;
}

// The ids of the group records in section order.
std::vector<i16> GroupIds()
{
    std::vector<i16> ids;
    i32 section = pnl_SectionLength(pnl_Current(), PSEC_GROUPS);
    for (i32 at = 0; at < section;) {
        i16 n = grp_Nth((i16)section, (i16)at);
        if (n <= 0) break;
        ids.push_back(grp_Num(GN_ID));
        at += n;
    }
    return ids;
}

class FieldGroups : public ftk::FieldPanel {
protected:
    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        LoadEmpty("GROUPS");
    }

    // Fields 1..n in rows 1..n, each in the tab order.
    static void PutFields(int n)
    {
        for (int k = 1; k <= n; ++k) {
            ftk::Def d;
            d.id = (i16)k;
            d.row = (i16)k;
            ASSERT_EQ(ftk::Put(d), 0);
        }
    }

    static i16 GroupOf(i16 field)
    {
        CurrentField saved = fld_Current();
        i16 g = fld_SelectById(field) == 0 ? fld_Num(FN_GROUP_ID) : -1;
        fld_Restore(saved);
        return g;
    }
};

TEST_F(FieldGroups, PutGetIterateAndDeleteThroughTheCodes)
{
    PutFields(4);
    Grp a;
    a.id = 1;
    a.row = 1;
    a.members = {1, 2};
    a.title = "Options";
    a.style = 'l';
    Grp b;
    b.id = 2;
    b.row = 3;
    b.members = {3};
    Grp d;
    d.id = 4;
    d.row = 5;
    ASSERT_EQ(Put(b), 0);
    ASSERT_EQ(Put(a), 0);
    ASSERT_EQ(Put(d), 0);
    EXPECT_EQ(GroupIds(), (std::vector<i16>{1, 2, 4})) << "records in row order";

    // Id 0 takes the lowest free id; a second group at the same place goes
    // behind the first.
    Grp fresh;
    fresh.row = 1;
    ASSERT_EQ(Put(fresh), 0);
    EXPECT_EQ(GroupIds(), (std::vector<i16>{1, 3, 2, 4}));
    EXPECT_EQ(GroupOf(1), 1);
    EXPECT_EQ(GroupOf(2), 1);
    EXPECT_EQ(GroupOf(3), 2);
    EXPECT_SECTIONS_OK();

    // Asking for sizes (entries [4] and [5] 0): the raw variable part, the
    // stored lengths, the title in OEM characters.
    std::vector<u8> sizes = Ask(1, 64);
    ASSERT_EQ(Call(29, sizes), 0);
    const size_t v = 2 + 12 + 14 + 48;
    EXPECT_EQ(Word(sizes, 2 + 6), 12) << "the stored variable length (4 + 7, even)";
    EXPECT_EQ(Word(sizes, 2 + 8), 4);
    EXPECT_EQ(Word(sizes, 2 + 10), 7);
    EXPECT_EQ(Word(sizes, 2 + 12 + GN_MEMBER_COUNT), 2);
    EXPECT_EQ(sizes[2 + 12 + 14 + GC_FRAME_STYLE], 'l');
    EXPECT_EQ(Word(sizes, v), 1);
    EXPECT_EQ(Word(sizes, v + 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&sizes[v + 4]), 7), "Options");
    ExpectGuards(sizes);

    // Asking with entries set: members and title where the caller's table
    // puts them.
    std::vector<u8> placed = Ask(1, 20, 12, 14, 48, 4, 3);
    ASSERT_EQ(Call(29, placed), 0);
    EXPECT_EQ(Word(placed, v), 1);
    EXPECT_EQ(Word(placed, v + 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&placed[v + 4]), 3), "Opt");
    EXPECT_EQ(placed[v + 7], 0) << "no more than the caller's title length";

    // Iteration: -1 restarts; the block returned asks for the next.
    std::vector<u8> it = Ask(0, 16);
    wr_i16(&it[0], -1);
    std::vector<i16> seen;
    for (int k = 0; k < 10; ++k) {
        i32 rc = Call(69, it);
        if (rc != 0) {
            EXPECT_EQ(rc, 1);
            break;
        }
        seen.push_back(Word(it, 2 + 12));
        wr_i16(&it[0], 0);
    }
    EXPECT_EQ(seen, (std::vector<i16>{1, 3, 2, 4}));

    // Delete detaches the members; the absent id answers 1.
    std::vector<u8> del = Ask(1, 0);
    ASSERT_EQ(Call(39, del), 0);
    EXPECT_EQ(GroupOf(1), 0);
    EXPECT_EQ(GroupOf(2), 0);
    EXPECT_EQ(GroupOf(3), 2);
    EXPECT_EQ(GroupIds(), (std::vector<i16>{3, 2, 4}));
    EXPECT_EQ(Call(39, del), 1);
    std::vector<u8> gone = Ask(1, 8);
    EXPECT_EQ(Call(29, gone), 1);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldGroups, OldTablesAndReplacements)
{
    PutFields(3);
    // An 8-byte table: the whole variable part is the member list.
    Grp old;
    old.id = 7;
    old.table = 8;
    old.members = {2, 3};
    ASSERT_EQ(Put(old), 0);
    EXPECT_EQ(GroupOf(2), 7);
    std::vector<u8> back = Ask(7, 8, 8);
    ASSERT_EQ(Call(29, back), 0);
    const size_t v8 = 2 + 8 + 14 + 48;
    EXPECT_EQ(Word(back, v8), 2);
    EXPECT_EQ(Word(back, v8 + 2), 3);
    EXPECT_EQ(Word(back, 2 + 6), 4) << "the stored variable length";
    ASSERT_EQ(grp_Find(7), 0);
    EXPECT_EQ(grp_MemberCount(), 2);
    i16 n = 0;
    EXPECT_EQ(grp_Title(&n), nullptr);

    // A replacement with longer parts grows the stored parts and keeps the
    // record's neighbours whole.
    Grp next;
    next.id = 8;
    next.row = 9;
    next.title = "After";
    ASSERT_EQ(Put(next), 0);
    Grp longer;
    longer.id = 7;
    longer.numeric = 20;
    longer.character = 60;
    longer.members = {2, 3};
    longer.title = "Now with a title";
    ASSERT_EQ(Put(longer), 0);
    EXPECT_SECTIONS_OK();
    ASSERT_EQ(grp_Find(7), 0);
    EXPECT_EQ(grp_Current().numeric_length, 20);
    EXPECT_EQ(grp_Current().character_length, 60);
    const u8* title = grp_Title(&n);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title), (size_t)n), "Now with a title");
    ASSERT_EQ(grp_Find(8), 0);
    title = grp_Title(&n);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title), (size_t)n), "After");
}

TEST_F(FieldGroups, LinkedMembersStandTogetherInTheTabOrder)
{
    PutFields(4);
    ASSERT_EQ(ftk::TabOrder(), (std::vector<i16>{1, 2, 3, 4}));
    Grp g;
    g.id = 1;
    g.members = {1, 3};
    ASSERT_EQ(Put(g), 0);
    EXPECT_EQ(ftk::TabOrder(), (std::vector<i16>{1, 3, 2, 4}));
    EXPECT_SECTIONS_OK();

    // A member later in the tab order than its target moves forward too.
    Grp h;
    h.id = 2;
    h.members = {4, 2};
    ASSERT_EQ(Put(h), 0);
    EXPECT_EQ(ftk::TabOrder(), (std::vector<i16>{1, 3, 4, 2}));
    EXPECT_SECTIONS_OK();
}

// Records and calls no caller or panel file should be able to turn into a
// read or write outside the record or the block.
TEST_F(FieldGroups, MalformedRecordsAndBlocks)
{
    PutFields(2);
    Grp base;
    base.id = 1;
    base.members = {1, 2};
    base.title = "Base";
    ASSERT_EQ(Put(base), 0);

    struct Case {
        const char* what;
        i16 code;
        std::vector<u8> block;
        i32 result;
    };
    std::vector<Case> cases;
    {
        std::vector<u8> short_table(2 + 6 + 16, 0);  // table of two parts: no variable part
        wr_i16(&short_table[2], 6);
        wr_i16(&short_table[4], 14);
        wr_i16(&short_table[6], 0);
        cases.push_back({"put, table without a variable part", 28, short_table, 1});
        cases.push_back({"get, table without a variable part", 29, short_table, 1});
        cases.push_back({"iterate, table without a variable part", 69, short_table, 1});
        std::vector<u8> negative = Ask(1, 8);
        wr_i16(&negative[2 + 6], -4);
        cases.push_back({"put, negative variable length", 28, negative, 1});
        cases.push_back({"get, negative variable length", 29, negative, 1});
        cases.push_back({"delete, negative variable length", 39, negative, 1});
        std::vector<u8> odd = Ask(1, 8);
        wr_i16(&odd[2], 11);
        cases.push_back({"get, odd table length", 29, odd, 1});
        cases.push_back({"get, absent id", 29, Ask(99, 8), 1});
        cases.push_back({"delete, absent id", 39, Ask(99, 8), 1});
        Grp no_numeric;
        no_numeric.numeric = 0;
        cases.push_back({"put, no numeric part", 28, Block(no_numeric), 1});
    }
    for (Case& c : cases) {
        std::vector<u8> before = c.block;
        EXPECT_EQ(api_Call(c.code, c.block.data()), c.result) << c.what;
        for (size_t k = 2; k < before.size(); ++k)
            if (c.block[k] != before[k]) {
                ADD_FAILURE() << c.what << ": byte " << k << " written";
                break;
            }
    }
    EXPECT_EQ(api_Call(28, nullptr), 1);
    EXPECT_EQ(api_Call(29, nullptr), 1);
    EXPECT_EQ(GroupIds(), (std::vector<i16>{1}));
    EXPECT_SECTIONS_OK();

    // A member count beyond the member list and a title outside the
    // variable part are cut to what the record holds.
    Grp liar;
    liar.id = 2;
    liar.row = 4;
    liar.members = {1};
    liar.count = 400;
    liar.title_offset = 30000;
    liar.title_length = 30000;
    ASSERT_EQ(Put(liar), 0);
    ASSERT_EQ(grp_Find(2), 0);
    EXPECT_EQ(grp_MemberCount(), 1);
    i16 n = -1;
    grp_Title(&n);
    EXPECT_EQ(n, 0);
    std::vector<u8> got = Ask(2, 4, 12, 14, 48, 2, 2);
    ASSERT_EQ(Call(29, got), 0);
    ExpectGuards(got);
    EXPECT_SECTIONS_OK();

    // The same, written into a record as a panel file might hold it.
    ASSERT_EQ(grp_Find(1), 0);
    u8* record = pnl_Current() + grp_Current().record;
    wr_i16(record + GR_TABLE + 8, 500);   // title offset beyond the variable part
    wr_i16(record + GR_TABLE + 10, 200);  // and a title longer than the record
    wr_i16(grp_CurNumeric() + GN_MEMBER_COUNT, 90);
    ASSERT_EQ(grp_Find(1), 0);
    EXPECT_EQ(grp_MemberCount(), 4) << "no more members than the variable part holds";
    grp_Title(&n);
    EXPECT_EQ(n, 0);
    std::vector<u8> sizes = Ask(1, 6);
    ASSERT_EQ(Call(29, sizes), 0);
    ExpectGuards(sizes);
    std::vector<u8> placed = Ask(1, 6, 12, 14, 48, 4, 40);
    ASSERT_EQ(Call(29, placed), 0);
    ExpectGuards(placed);
    EXPECT_EQ(grp_LinkMembers(), 0);

    // A get into short parts writes nothing past them, the title neither.
    ASSERT_EQ(Put(base), 0);
    std::vector<u8> small = Ask(1, 6, 12, 4, 10, 4, 4);
    ASSERT_EQ(Call(29, small), 0);
    ExpectGuards(small);
    const size_t v = 2 + 12 + 4 + 10;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&small[v + 4]), 2), "Ba");
}

// A new record is made as long as every part the caller brings, and a
// caller whose table is shorter than the stored one copies no table
// entries from beyond its own.
TEST_F(FieldGroups, NewRecordsHoldTheCallersLongerParts)
{
    Grp first;
    first.id = 1;
    first.row = 2;
    first.title = "First";
    ASSERT_EQ(Put(first), 0);
    Grp wide;
    wide.id = 2;
    wide.row = 1;  // goes in front of the first record
    wide.table = 16;
    wide.numeric = 30;
    wide.character = 80;
    wide.members = {};
    wide.title = "Wide";
    std::vector<u8> b = Block(wide);
    wr_i16(&b[2 + 12], 0x1234);  // table entry [6]
    for (int k = 14; k < 30; ++k) b[2 + 16 + k] = 0x5A;
    ASSERT_EQ(Call(28, b), 0);
    EXPECT_SECTIONS_OK();
    EXPECT_EQ(GroupIds(), (std::vector<i16>{2, 1}));
    ASSERT_EQ(grp_Find(2), 0);
    EXPECT_EQ(grp_Current().table_length, 16);
    EXPECT_EQ(grp_Current().numeric_length, 30);
    EXPECT_EQ(grp_Current().character_length, 80);
    EXPECT_EQ(grp_Num(28), 0x5A5A);
    i16 n = 0;
    const u8* t = grp_Title(&n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), (size_t)n), "Wide");
    ASSERT_EQ(grp_Find(1), 0);
    t = grp_Title(&n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), (size_t)n), "First") << "the neighbour is intact";

    // Replacing it with an 8-byte table keeps the stored title entries.
    Grp plain;
    plain.id = 2;
    plain.row = 1;
    plain.table = 8;
    ASSERT_EQ(Put(plain), 0);
    ASSERT_EQ(grp_Find(2), 0);
    u8* record = pnl_Current() + grp_Current().record;
    EXPECT_EQ(rd_i16(record + GR_TABLE + 12), 0x1234);
    EXPECT_SECTIONS_OK();
}

TEST_F(FieldGroups, NoIdIsStoredWhenAllAreTaken)
{
    // Five hundred short records as an older panel file holds them.
    const i32 size = 2 + 8 + 2;
    ASSERT_EQ(fld_ResizeSection(PSEC_GROUPS, 0, size * GRP_MAX_ID), 0);
    u8* section = pnl_CurSection(PSEC_GROUPS);
    for (int k = 0; k < GRP_MAX_ID; ++k) {
        u8* r = section + k * size;
        wr_i16(r, size);
        wr_i16(r + 2, 8);
        wr_i16(r + 4, 2);
        wr_i16(r + 6, 0);
        wr_i16(r + 8, 0);
        wr_i16(r + 10, (i16)(k + 1));
    }
    EXPECT_EQ(grp_NextFreeId(), 0);
    i32 before = pnl_SectionLength(pnl_Current(), PSEC_GROUPS);
    Grp fresh;
    EXPECT_EQ(Put(fresh), 1);
    EXPECT_EQ(pnl_SectionLength(pnl_Current(), PSEC_GROUPS), before);
    EXPECT_EQ(grp_Find(0), -1);

    // With one id freed, that id is taken.
    std::vector<u8> del = Ask(321, 0);
    ASSERT_EQ(Call(39, del), 0);
    EXPECT_EQ(Put(fresh), 0);
    EXPECT_EQ(grp_Find(321), 0);
    EXPECT_SECTIONS_OK();
}

}  // namespace
