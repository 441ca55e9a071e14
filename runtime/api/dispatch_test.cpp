// The dispatcher, the in-process call and the batch.
#include "runtime/api/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testkit.h"

// Test handlers on a free code; each call is recorded.
static std::vector<std::string> s_calls;
static i16 s_answer = 0;

static i16 test_Answer(u8* block)
{
    s_calls.push_back("answer");
    if (block) block[2] = 'X';  // a handler may write its block
    return s_answer;
}

struct HandlerSwap {
    i16 code;
    ApiHandler old;
    HandlerSwap(i16 c, ApiHandler h) : code(c), old(api_SetHandler(c, h)) {}
    ~HandlerSwap() { api_SetHandler(code, old); }
};

TEST(Dispatch, ResultIsStoredExceptMinusOne)
{
    HandlerSwap swap(3, test_Answer);
    struct Case {
        i16 answer;
        i32 returned;
        i16 return_field;
    } cases[] = {
        {0, 0, 0},
        {2, 2, 2},
        {258, 258, 258},
        {-1, 0, 0x1234},  // left as the caller set it
        {-7, -7, -7},
    };
    for (const Case& c : cases) {
        s_answer = c.answer;
        u8 block[4];
        wr_i16(block, 0x1234);
        i16 code = 3;
        EXPECT_EQ(api_Dispatch(&code, block), c.returned) << c.answer;
        EXPECT_EQ(rd_i16(block), c.return_field) << c.answer;
        EXPECT_EQ(block[2], 'X');
    }
}

TEST(Dispatch, CodesWithoutHandlerAnswerOne)
{
    for (i16 code : {(i16)-1, (i16)150, (i16)1792, (i16)44}) {
        ASSERT_EQ(api_GetHandler(code), nullptr) << code;
        u8 block[4] = {9, 9, 9, 9};
        EXPECT_EQ(api_Dispatch(&code, block), 1) << code;
        EXPECT_EQ(rd_i16(block), 1) << code;
        EXPECT_EQ(block[2], 9);
    }
}

TEST(Dispatch, NullBlockIsNeverWritten)
{
    i16 code = 150;
    EXPECT_EQ(api_Dispatch(&code, nullptr), 1);
    EXPECT_EQ(api_Call(150, nullptr), 1);
    EXPECT_EQ(api_Batch(nullptr), 1);
}

TEST(InProcessCall, WritesOnlyTheLowByte)
{
    HandlerSwap swap(3, test_Answer);
    s_answer = 258;
    u8 block[4] = {0x11, 0x22, 0, 0};
    EXPECT_EQ(api_Call(3, block), 258);
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 0x22);
    EXPECT_EQ(api_LastResult(), 258);

    s_answer = -1;
    block[0] = 0x11;
    EXPECT_EQ(api_Call(3, block), 0);
    EXPECT_EQ(block[0], 0x11);
    EXPECT_EQ(api_LastResult(), -1);

    EXPECT_EQ(api_Call(150, block), 1);
    EXPECT_EQ(api_Call(-5, block), 1);
}

// Batch fixtures: each entry is a code and the L in its sub-block's return
// field; an entry takes 2 + L bytes (at least 4, so that L can be written).
struct BatchEntry {
    i16 code;
    i16 length;
};

static std::vector<u8> batch_Build(const std::vector<BatchEntry>& entries, i16 total_override = -999)
{
    std::vector<u8> b(4);
    for (const BatchEntry& e : entries) {
        size_t at = b.size();
        b.resize(at + 2 + (e.length > 2 ? e.length : 2));
        wr_i16(&b[at], e.code);
        wr_i16(&b[at + 2], e.length);
    }
    i16 total = (i16)(b.size() - 4);
    wr_i16(&b[2], total_override != -999 ? total_override : total);
    b.resize(b.size() + 16, 0xEE);  // bytes past the batch must stay untouched
    return b;
}

static i16 test_Record(u8* block)
{
    s_calls.push_back("len=" + std::to_string(rd_i16(block)));
    return 5;
}

TEST(Batch, RunsEntriesInOrderUntilTheEnd)
{
    HandlerSwap a(3, test_Record);
    struct Case {
        const char* what;
        std::vector<BatchEntry> entries;
        i16 total;  // -999: the entries' own length
        std::vector<std::string> calls;
    } cases[] = {
        {"two entries", {{3, 10}, {3, 4}}, -999, {"len=10", "len=4"}},
        {"nothing with T 0", {{3, 10}}, 0, {}},
        {"nothing with T negative", {{3, 10}}, -4, {}},
        {"stops at L below 2", {{3, 6}, {3, 1}, {3, 6}}, -999, {"len=6"}},
        {"stops at L negative", {{3, -8}, {3, 6}}, 20, {}},
        {"stops where an entry runs past T", {{3, 6}, {3, 40}}, 12, {"len=6"}},
        {"stops when T ends inside the code word", {{3, 6}}, 10, {"len=6"}},
    };
    for (const Case& c : cases) {
        s_calls.clear();
        std::vector<u8> b = batch_Build(c.entries, c.total);
        std::vector<u8> before = b;
        EXPECT_EQ(api_Batch(b.data()), 0) << c.what;
        EXPECT_EQ(s_calls, c.calls) << c.what;
        // Each entry that ran has its result's low byte; bytes after the
        // batch are untouched.
        for (size_t i = b.size() - 16; i < b.size(); ++i) ASSERT_EQ(b[i], 0xEE) << c.what;
    }
}

TEST(Batch, SecondEntryFollowsTheFirstByItsLength)
{
    HandlerSwap a(3, test_Record);
    s_calls.clear();
    std::vector<u8> b = batch_Build({{3, 10}, {3, 2}});
    EXPECT_EQ(rd_i16(&b[4 + 12]), 3);  // the second code sits at 4 + 12
    api_Batch(b.data());
    EXPECT_EQ(b[6], 5);
    EXPECT_EQ(b[6 + 12], 5);
    ASSERT_EQ(s_calls.size(), 2u);
}

TEST(Batch, NestedBatchStaysInsideItsEntry)
{
    HandlerSwap a(3, test_Record);
    s_calls.clear();
    // Outer batch: one entry of code 145 whose sub-block is 12 bytes; the inner
    // batch claims a length of 100, far past its entry.
    std::vector<u8> b(4 + 2 + 12 + 32, 0);
    wr_i16(&b[2], 14);
    wr_i16(&b[4], 145);
    u8* inner = &b[6];
    wr_i16(inner, 12);
    wr_i16(inner + 2, 100);
    wr_i16(inner + 4, 3);  // inner entry 1: code 3, L 4: fits in the entry
    wr_i16(inner + 6, 4);
    wr_i16(inner + 10, 3);  // inner entry 2 would start outside the outer entry
    wr_i16(&b[18], 3);
    wr_i16(&b[20], 4);
    EXPECT_EQ(api_Batch(b.data()), 0);
    EXPECT_EQ(s_calls, std::vector<std::string>{"len=4"});
}

TEST(Batch, NestedBatchInATinyEntryReadsNothingPastIt)
{
    // The outer batch ends where an inaccessible page begins; its one entry
    // is a code-145 sub-block of L bytes, too short for a batch length.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    u8* pages = static_cast<u8*>(VirtualAlloc(nullptr, 2 * si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old));
    for (i16 len : {(i16)2, (i16)3}) {
        u8* b = pages + si.dwPageSize - (4 + 2 + len);
        wr_i16(b + 2, (i16)(2 + len));
        wr_i16(b + 4, 145);
        wr_i16(b + 6, len);
        EXPECT_EQ(api_Batch(b), 0) << len;
        EXPECT_EQ(b[6], 0) << len;  // the inner batch answered 0
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(Batch, ThroughTheDispatcherTheBatchAnswersZero)
{
    std::vector<u8> b = batch_Build({{150, 4}});
    i16 code = 145;
    EXPECT_EQ(api_Dispatch(&code, b.data()), 0);
    EXPECT_EQ(rd_i16(&b[0]), 0);
    EXPECT_EQ(b[6], 1);
}
