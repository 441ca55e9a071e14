// Parameter blocks: checked tables, the copy rule, the converse layout and
// the handle text.
#include "runtime/base/block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testkit.h"

// A block of the length-table shape: return field, table, parts.
static std::vector<u8> blk_Make(const std::vector<i16>& lengths, u8 fill = 0)
{
    // Only positive lengths add to the buffer, so a case with a negative entry still gets room for
    // its other parts. The sum is 32-bit because three parts of 32767 make 98301, too much for an
    // i16.
    i32 parts = 0;
    for (i16 l : lengths) parts += l > 0 ? l : 0;
    // Two bytes of return field, two of table length, two per entry, then the parts. For {3, 0, 5}
    // that is 2 + 2 + 6 + 8 = 18 bytes.
    std::vector<u8> b(2 + 2 + 2 * lengths.size() + parts, fill);
    wr_i16(&b[0], 0);
    // The table length counts its own word but not the return field, so three entries give 8 and
    // the parts start at 2 + 8 = 10.
    wr_i16(&b[2], (i16)(2 + 2 * lengths.size()));
    for (size_t i = 0; i < lengths.size(); ++i) wr_i16(&b[4 + 2 * i], lengths[i]);
    return b;
}

TEST(BlockView, TablesAreCheckedBeforeUse)
{
    struct Case {
        const char* what;
        i16 table_length;
        std::vector<i16> lengths;
        i16 result;
    } cases[] = {
        {"plain", 8, {3, 5, 0}, 0},
        {"table of its own word only", 2, {}, 0},
        {"odd table length", 7, {3, 5, 0}, 1},
        {"table length 0", 0, {}, 1},
        {"negative table length", -4, {}, 1},
        {"negative part length", 6, {3, -1}, 1},
        {"long parts", 8, {32767, 32767, 32767}, 0},
    };
    // The table is first built to match its entries, then its length word is overwritten with the
    // case's value. That is how an odd, zero or negative table length gets into an otherwise
    // well-formed block.
    for (const Case& c : cases) {
        std::vector<u8> b = blk_Make(c.lengths);
        wr_i16(&b[2], c.table_length);
        BlockView v;
        EXPECT_EQ(blk_Open(b.data(), &v), c.result) << c.what;
        // `v` is not initialised here, so a count of 0 after a refusal has to be written by
        // blk_Open itself. Callers may then ask for parts without reading a table that failed the
        // check.
        if (c.result != 0) EXPECT_EQ(v.part_count, 0) << c.what;
    }
    BlockView v;
    EXPECT_EQ(blk_Open(nullptr, &v), 1);
}

TEST(BlockView, PartsAreLocatedThroughTheTable)
{
    // The parts start at offset 10. Part 1 fills 10 to 12, part 2 takes no room, and part 3
    // therefore starts at 13.
    std::vector<u8> b = blk_Make({3, 0, 5});
    BlockView v;
    ASSERT_EQ(blk_Open(b.data(), &v), 0);
    EXPECT_EQ(v.part_count, 3);
    i32 len;
    EXPECT_EQ(blk_Part(&v, 1, &len), b.data() + 10);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(blk_Part(&v, 2, &len), nullptr);  // absent
    EXPECT_EQ(len, 0);
    EXPECT_EQ(blk_Part(&v, 3, &len), b.data() + 13);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(blk_Part(&v, 4, &len), nullptr);  // beyond the table
    // Parts count from 1, so 0 is answered like a part beyond the table, not as the table itself.
    EXPECT_EQ(blk_Part(&v, 0, &len), nullptr);
    EXPECT_EQ(blk_PartLength(&v, 4), 0);
}

TEST(CopyRule, EachPartMovesTheSmallerLength)
{
    struct Case {
        const char* what;
        i32 dst_len, src_len;
        int fill;
        const char* expect;  // the 8 destination bytes afterwards
    } cases[] = {
        {"destination shorter", 3, 6, -1, "abc....."},
        {"equal", 6, 6, -1, "abcdef.."},
        {"destination longer keeps its rest", 6, 3, -1, "abc....."},
        {"destination longer, blank-filled", 6, 3, ' ', "abc   .."},
        {"destination absent", 0, 6, -1, "........"},
        {"source absent", 6, 0, -1, "........"},
        {"source absent, zero-filled", 4, 0, 'z', "zzzz...."},
        {"negative lengths move nothing", -2, 6, ' ', "........"},
    };
    for (const Case& c : cases) {
        // Each case starts from eight dots, so the expected text shows the bytes that were written
        // and also those that had to stay. With dst_len 6, src_len 3 and a blank fill, the fill
        // stops at byte 6 and the last two dots survive.
        char dst[8];
        memset(dst, '.', 8);
        blk_CopyPart((u8*)dst, c.dst_len, (const u8*)"abcdef", c.src_len, c.fill);
        // The length is given explicitly because `dst` has no terminating zero.
        EXPECT_EQ(std::string(dst, 8), c.expect) << c.what;
    }
}

TEST(CopyRule, RecordsMeetPartByPart)
{
    // The caller's older layout: part 1 shorter, part 2 longer, no part 3.
    std::vector<u8> caller = blk_Make({2, 6}, '.');
    // Every part length differs from its partner in the caller's record, so both directions of the
    // smaller-length rule are met in one call.
    std::vector<u8> engine = blk_Make({4, 3, 5});
    BlockView cv, ev;
    ASSERT_EQ(blk_Open(caller.data(), &cv), 0);
    ASSERT_EQ(blk_Open(engine.data(), &ev), 0);
    i32 l;
    memcpy(blk_Part(&ev, 1, &l), "ABCD", 4);
    memcpy(blk_Part(&ev, 2, &l), "xyz", 3);
    memcpy(blk_Part(&ev, 3, &l), "12345", 5);
    // Part 1 moves min(2, 4) = 2 bytes and part 2 moves min(6, 3) = 3. Part 3 exists only in the
    // engine's record, so it has no destination. Without a fill argument the caller's remaining
    // bytes are kept.
    blk_CopyParts(&cv, &ev);
    EXPECT_EQ(std::string((char*)blk_Part(&cv, 1, &l), 2), "AB");
    // Part 2 begins with the engine's bytes; the rest stays as the caller set it.
    EXPECT_EQ(std::string((char*)blk_Part(&cv, 2, &l), 6), "xyz...");
}

// A full converse block with given table entries.
static std::vector<u8> cnv_Make(i16 table_length, const std::vector<i16>& entries, i32 extra = 64)
{
    // The size covers the return field, the table and the four fixed parts at full length; `extra`
    // is the room for the data areas, which a caller with longer areas has to raise.
    std::vector<u8> b(2 + table_length + 40 + 122 + 6 + 2 + extra, 0);
    wr_i16(&b[2], table_length);
    // Entry i ends at byte 4 + 2i + 2 and the table ends at 2 + table_length. Entries past that
    // end are dropped, since they would overwrite the parts: a table length of 6 takes two
    // entries.
    for (size_t i = 0; i < entries.size() && 4 + 2 * i + 2 <= 2 + (size_t)table_length; ++i)
        wr_i16(&b[4 + 2 * i], entries[i]);
    return b;
}

TEST(ConverseBlock, FullLayoutPartsSitAtTheirOffsets)
{
    // The table ends at 2 + 38 = 40, where the key area begins. Adding 40, 122, 6 and 2 in turn
    // gives 80, 202, 208 and 210, the last being the start of data area 1.
    std::vector<u8> b = cnv_Make(38, {40, 122, 6, 2, 10, 3, 3, 4, 3});
    ConverseLayout c;
    ASSERT_EQ(blk_OpenConverse(b.data(), &c), 0);
    EXPECT_EQ((u8*)c.key_area, b.data() + 40);
    EXPECT_EQ((u8*)c.names, b.data() + 80);
    EXPECT_EQ((u8*)c.position, b.data() + 202);
    EXPECT_EQ((u8*)c.open_flags, b.data() + 208);
    // Each area starts where the one before it ends: 210 + 10 = 220, then 223, 226 and 230. Area 4
    // counts here as well, because area 5 is found by stepping over it.
    const i32 at[5] = {210, 220, 223, 226, 230};
    const i32 len[5] = {10, 3, 3, 4, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.area[i], b.data() + at[i]) << i;
        EXPECT_EQ(c.area_length[i], len[i]) << i;
    }
}

TEST(ConverseBlock, LongLengthsAreReadOnlyWhereTheTableReaches)
{
    struct Case {
        const char* what;
        i16 table_length;
        i16 short_lengths[3];
        i32 long_lengths[3];
        i32 expect[3];
    } cases[] = {
        {"table 38: all three long", 38, {0, 0, 0}, {100, 7, 9}, {100, 7, 9}},
        {"table 30: only area 1 long", 30, {0, 5, 0}, {100, 7, 9}, {100, 5, 0}},
        {"table 34: areas 1 and 2 long", 34, {0, 0, 0}, {100, 7, 9}, {100, 7, 0}},
        {"short lengths win when set", 38, {4, 5, 6}, {100, 7, 9}, {4, 5, 6}},
        {"table 28: no long words", 28, {0, 0, 0}, {100, 7, 9}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The block is built with the full table so that all three 32-bit words have room,
        // whatever length the case then declares.
        std::vector<u8> b = cnv_Make(38, {40, 122, 6, 2, c.short_lengths[0], c.short_lengths[1], c.short_lengths[2]}, 200);
        for (int i = 0; i < 3; ++i) wr_i32(&b[28 + 4 * i], c.long_lengths[i]);
        // Shortening the table hides words that are still present in memory. The word at 28 ends
        // at byte 32, so a table length of 30 (ending at 2 + 30) just reaches it, while 28 does
        // not and area 1 stays at 0.
        wr_i16(&b[2], c.table_length);
        ConverseLayout l;
        ASSERT_EQ(blk_OpenConverse(b.data(), &l), 0) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(l.area_length[i], c.expect[i]) << c.what << " area " << i + 1;
        // The key area follows the table whatever its length.
        EXPECT_EQ((u8*)l.key_area, b.data() + 2 + c.table_length) << c.what;
    }
}

TEST(ConverseBlock, ShortTablesAndBadLengths)
{
    // A table that ends after the names entry: the later parts are absent.
    std::vector<u8> b = cnv_Make(6, {40, 122});
    ConverseLayout c;
    // `c` now holds a real key area. The refusals below reuse it, so their null check shows that a
    // failed open clears earlier parts.
    ASSERT_EQ(blk_OpenConverse(b.data(), &c), 0);
    EXPECT_NE(c.names, nullptr);
    EXPECT_EQ(c.position, nullptr);
    EXPECT_EQ(c.area[0], nullptr);

    struct Bad {
        const char* what;
        i16 table_length;
        std::vector<i16> entries;
        i32 long1;
    } bad[] = {
        {"odd table", 37, {40, 122, 6, 2}, 0},
        {"negative key length", 38, {-40, 122, 6, 2}, 0},
        {"negative area length", 38, {40, 122, 6, 2, 0, -3}, 0},
        {"negative long length", 38, {40, 122, 6, 2, 0}, -100},
        {"huge long length", 38, {40, 122, 6, 2, 0}, 0x7FFFFFF0},
    };
    for (const Bad& x : bad) {
        // Built with table length 38 so that the word at 28 lies inside the table; the case's own
        // length is written last.
        std::vector<u8> blk = cnv_Make(38, x.entries);
        // This word counts only while the 16-bit entry of area 1 is 0, as in the last two cases.
        // 0x7FFFFFF0 alone is past BLK_MAX_TOTAL, and adding the 170 bytes of fixed parts would
        // overflow a signed 32-bit sum.
        wr_i32(&blk[28], x.long1);
        wr_i16(&blk[2], x.table_length);
        EXPECT_EQ(blk_OpenConverse(blk.data(), &c), 1) << x.what;
        EXPECT_EQ(c.key_area, nullptr) << x.what;
    }
}

TEST(ConverseBlock, EngineStateFollowsTheLastGoodBlock)
{
    std::vector<u8> good = cnv_Make(38, {40, 122, 6, 2});
    ASSERT_EQ(api_SetConverseBlock(good.data()), 0);
    // The state points into the caller's block, not into a copy, so the block has to stay alive
    // while the engine works with it.
    EXPECT_EQ((u8*)api_CurrentConverse()->key_area, good.data() + 40);
    // A key length of -1 makes the table malformed. The refusal must come before the state is
    // touched, so the good block is still current afterwards.
    std::vector<u8> bad = cnv_Make(38, {-1});
    EXPECT_EQ(api_SetConverseBlock(bad.data()), 1);
    EXPECT_EQ((u8*)api_CurrentConverse()->key_area, good.data() + 40);
}

TEST(TextBlock, NegativeLengthIsRefused)
{
    u8 b[8] = {};
    i16 n;
    // Four bytes of text from +4 end exactly at the end of the 8-byte block.
    wr_i16(b + 2, 4);
    EXPECT_EQ(blk_Text(b, &n), b + 4);
    EXPECT_EQ(n, 4);
    wr_i16(b + 2, -1);
    EXPECT_EQ(blk_Text(b, &n), nullptr);
    // The length is set to 0 along with the null result, so a caller never sees the -1 as a count.
    EXPECT_EQ(n, 0);
}
