// Memory objects, the record heap and the allocation-failure stop.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/draw/msgbox.h"
#include "runtime/store/mem.h"
#include "runtime/testkit.h"

// Every test starts and ends with an empty table and no record heap.
class Mem : public testing::Test {
protected:
    void SetUp() override
    {
        ut_SetAllocFault(0);
        mem_FreeAll();
    }
    void TearDown() override
    {
        ut_SetAllocFault(0);
        mem_FreeAll();
    }
};

// The live objects in the order mem_Next visits them.
static std::vector<u8*> LiveObjects()
{
    std::vector<u8*> all;
    for (u8* p = mem_Next(nullptr); p != nullptr; p = mem_Next(p)) {
        all.push_back(p);
        if (all.size() > MEM_TABLE_SLOTS) break;  // a broken walk must still end
    }
    return all;
}

// Each test object carries its number at +6 (the name field).
static u8* AllocTagged(i32 length, i32 tag)
{
    u8* p = mem_Alloc(length);
    if (p != nullptr) wr_i32(p + 6, tag);
    return p;
}

static bool AllZero(const u8* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Leaves blocks of `bytes` filled with 0xCC free in the allocator, so that a
// block allocated next probably holds garbage and any missed zeroing shows.
static void DirtyAllocator(i32 bytes)
{
    for (int i = 0; i < 4; ++i) {
        void* p = ut_Alloc(bytes, 1);
        memset(p, 0xCC, (size_t)bytes);
        ut_Free(p);
    }
}

// ---------------------------------------------------------------------------
// The table of 500 slots
// ---------------------------------------------------------------------------

TEST_F(Mem, AllocZeroFillsAndWritesTheLength)
{
    DirtyAllocator(300);
    u8* p = mem_Alloc(300);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rd_i32(p), 300);
    EXPECT_TRUE(AllZero(p + 4, 296));
    EXPECT_EQ(mem_Alloc(15), nullptr);  // no room for the header
    EXPECT_EQ(mem_Alloc(-1), nullptr);
    u8* q = mem_Alloc(16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(rd_i32(q), 16);
    EXPECT_EQ(LiveObjects(), (std::vector<u8*>{p, q}));
}

TEST_F(Mem, CompactionAfterFreesLetsTheNextAllocationSucceed)
{
    std::vector<u8*> objects;
    for (int i = 0; i < MEM_TABLE_SLOTS; ++i) {
        objects.push_back(AllocTagged(32, i));
        ASSERT_NE(objects.back(), nullptr) << i;
    }
    // Free the first, the last and every seventh one in between.
    std::vector<u8*> expected;
    for (int i = 0; i < MEM_TABLE_SLOTS; ++i) {
        if (i == 0 || i == MEM_TABLE_SLOTS - 1 || i % 7 == 3)
            mem_Free(objects[i]);
        else
            expected.push_back(objects[i]);
    }
    // The 501st allocation compacts the table and takes the first free slot.
    u8* extra = AllocTagged(32, 1000);
    ASSERT_NE(extra, nullptr);
    expected.push_back(extra);
    // Every live object once, in slot order, at its old address and intact.
    EXPECT_EQ(LiveObjects(), expected);
    for (u8* p : expected) {
        EXPECT_EQ(rd_i32(p), 32);
        i32 tag = rd_i32(p + 6);
        if (p != extra) {
            EXPECT_EQ(objects[tag], p);
        }
    }
    // The slots freed by compaction are used again, up to 500 alive.
    while (expected.size() < MEM_TABLE_SLOTS) {
        u8* p = AllocTagged(32, 2000);
        ASSERT_NE(p, nullptr) << expected.size();
        expected.push_back(p);
    }
    EXPECT_EQ(mem_Alloc(32), nullptr);
    EXPECT_EQ(LiveObjects(), expected);
}

TEST_F(Mem, FullTableRefusesAndChangesNothing)
{
    std::vector<u8*> objects;
    for (int i = 0; i < MEM_TABLE_SLOTS; ++i) objects.push_back(AllocTagged(20, i));
    ASSERT_EQ(LiveObjects(), objects);
    EXPECT_EQ(mem_Alloc(20), nullptr);
    EXPECT_EQ(mem_Alloc(20), nullptr);
    EXPECT_EQ(LiveObjects(), objects);
    for (int i = 0; i < MEM_TABLE_SLOTS; ++i) EXPECT_EQ(rd_i32(objects[i] + 6), i);

    // Growing and shrinking reuse the object's own slot: they work in a full
    // table and keep its place in the walk.
    u8* grown = mem_Grow(objects[250], 100);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(rd_i32(grown), 120);
    objects[250] = grown;
    u8* shrunk = mem_Shrink(objects[499], 4);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(rd_i32(shrunk), 16);
    objects[499] = shrunk;
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(mem_Alloc(20), nullptr);

    // One free slot is enough again.
    mem_Free(objects[100]);
    EXPECT_NE(mem_Alloc(20), nullptr);
    EXPECT_EQ(mem_Alloc(20), nullptr);
}

TEST_F(Mem, FreeAndNextIgnoreAddressesOutsideTheTable)
{
    u8* a = mem_Alloc(40);
    u8* b = mem_Alloc(40);
    u8 stranger[40] = {};
    mem_Free(stranger);
    mem_Free(nullptr);
    EXPECT_EQ(LiveObjects(), (std::vector<u8*>{a, b}));
    EXPECT_EQ(mem_Next(stranger), nullptr);
    mem_Free(a);
    mem_Free(a);  // a second free of the same address finds no slot
    EXPECT_EQ(mem_Next(a), nullptr);
    EXPECT_EQ(LiveObjects(), (std::vector<u8*>{b}));
}

TEST_F(Mem, FreeAllEmptiesTheTableAndTheHeap)
{
    for (int i = 0; i < 300; ++i) mem_Alloc(64);
    mem_HeapGrow(mem_HeapNext(nullptr), 100);
    mem_FreeAll();
    EXPECT_EQ(mem_Next(nullptr), nullptr);
    EXPECT_EQ(mem_HeapChainLength(mem_HeapNext(nullptr)), 8);  // a fresh heap
    // The whole table is free again.
    for (int i = 0; i < MEM_TABLE_SLOTS; ++i) ASSERT_NE(mem_Alloc(16), nullptr) << i;
    EXPECT_EQ(mem_Alloc(16), nullptr);
}

TEST_F(Mem, NoOpCode88AnswersZero) { EXPECT_EQ(mem_NoOpCode88(), 0); }

// ---------------------------------------------------------------------------
// Growing and shrinking
// ---------------------------------------------------------------------------

TEST_F(Mem, GrowKeepsTheBytesAndZeroesExactlyTheNewTail)
{
    const i32 sizes[][2] = {{16, 1}, {100, 37}, {300, 0}, {1000, 70000}};  // {length, n}
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " + " + std::to_string(s[1]));
        u8* p = mem_Alloc(s[0]);
        for (i32 i = 4; i < s[0]; ++i) p[i] = (u8)(i * 7 + 1);
        DirtyAllocator(s[0] + s[1]);
        u8* q = mem_Grow(p, s[1]);
        ASSERT_NE(q, nullptr);
        EXPECT_NE(q, p);
        EXPECT_EQ(rd_i32(q), s[0] + s[1]);
        bool kept = true;
        for (i32 i = 4; i < s[0]; ++i) kept = kept && q[i] == (u8)(i * 7 + 1);
        EXPECT_TRUE(kept);
        EXPECT_TRUE(AllZero(q + s[0], (size_t)s[1]));
        EXPECT_EQ(LiveObjects(), std::vector<u8*>{q});
        mem_Free(q);
    }
}

TEST_F(Mem, ObjectsGrowBeyond64k)
{
    u8* p = mem_Alloc(60000);
    p = mem_Grow(p, 10000);
    p = mem_Grow(p, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rd_i32(p), 170000);
    p[169999] = 0x5A;
    p = mem_Shrink(p, 100000);
    EXPECT_EQ(rd_i32(p), 70000);
}

TEST_F(Mem, ShrinkKeepsTheFirstBytes)
{
    u8* p = mem_Alloc(64);
    for (int i = 4; i < 64; ++i) p[i] = (u8)i;
    u8* q = mem_Shrink(p, 24);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(rd_i32(q), 40);
    for (int i = 4; i < 40; ++i) EXPECT_EQ(q[i], (u8)i) << i;
    EXPECT_EQ(LiveObjects(), std::vector<u8*>{q});
}

TEST_F(Mem, ShrinkIntoTheHeaderIsRefused)
{
    u8* p = mem_Alloc(40);
    p[20] = 9;
    EXPECT_EQ(mem_Shrink(p, 25), p);  // would leave 15 bytes
    EXPECT_EQ(mem_Shrink(p, -1), p);
    EXPECT_EQ(rd_i32(p), 40);
    EXPECT_EQ(p[20], 9);
    EXPECT_EQ(LiveObjects(), std::vector<u8*>{p});
    u8* q = mem_Shrink(p, 24);  // down to the bare header
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(rd_i32(q), 16);
}

TEST_F(Mem, GrowRefusesImpossibleLengths)
{
    u8* p = mem_Alloc(40);
    p[30] = 3;
    EXPECT_EQ(mem_Grow(p, INT32_MAX - 39), nullptr);  // one past what an i32 holds
    EXPECT_EQ(mem_Grow(p, -8), nullptr);
    EXPECT_EQ(rd_i32(p), 40);
    EXPECT_EQ(p[30], 3);
    EXPECT_EQ(LiveObjects(), std::vector<u8*>{p});
}

#ifdef NDEBUG
// Without assertions the release build refuses such objects untouched.
TEST_F(Mem, GrowAndShrinkRefuseObjectsOutsideTheTable)
{
    u8 stranger[64] = {};
    wr_i32(stranger, 64);
    stranger[40] = 1;
    EXPECT_EQ(mem_Grow(stranger, 8), nullptr);
    EXPECT_EQ(mem_Shrink(stranger, 8), nullptr);
    EXPECT_EQ(rd_i32(stranger), 64);
    EXPECT_EQ(stranger[40], 1);
    EXPECT_EQ(mem_Next(nullptr), nullptr);
}
#endif

// ---------------------------------------------------------------------------
// Shifting inside an object
// ---------------------------------------------------------------------------

struct ShiftCase {
    i32 position;
    i32 n;
    const char* after;  // the bytes behind the length word afterwards, '.' for a zero
};

// Object of 16 bytes holding "abcdefghijkl" at 4..15.
TEST_F(Mem, ShiftOpensAndClosesGapsInsideTheObject)
{
    const ShiftCase cases[] = {
        {6, 3, "ab...cdefghi"},    // gap opened, last bytes fall off
        {4, 1, ".abcdefghijk"},    // first byte after the length word
        {12, 3, "abcdefgh...i"},   // one byte left to move
        {13, 3, "abcdefghijkl"},   // gap reaches the end: nothing at all
        {15, 1, "abcdefghijkl"},
        {6, -2, "cdefghijkl.."},   // gap closed, freed end zeroed
        {15, -11, "l..........."},  // down to the length word exactly
        {5, -2, "abcdefghijkl"},   // would move over the length word
        {2, 1, "abcdefghijkl"},    // position inside the length word
        {0, 4, "abcdefghijkl"},
        {16, 1, "abcdefghijkl"},   // at the end
        {16, -1, "abcdefghijkl"},
        {40, -1, "abcdefghijkl"},  // beyond the end
        {-1, 1, "abcdefghijkl"},
        {-1, -1, "abcdefghijkl"},
        {8, 0, "abcdefghijkl"},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + ", " + std::to_string(c.n));
        u8* p = mem_Alloc(16);
        memcpy(p + 4, "abcdefghijkl", 12);
        mem_Shift(p, c.position, c.n);
        std::string after;
        for (int i = 4; i < 16; ++i) after += p[i] == 0 ? '.' : (char)p[i];
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(rd_i32(p), 16);
        mem_Free(p);
    }
}

TEST_F(Mem, ShiftWorksAtPositionsBeyond64k)
{
    u8* p = mem_Alloc(70000);
    p[69000] = 1;
    p[69899] = 2;
    mem_Shift(p, 69000, 100);
    EXPECT_EQ(p[69000], 0);
    EXPECT_EQ(p[69100], 1);
    EXPECT_EQ(p[69999], 2);
    mem_Shift(p, 69100, -100);
    EXPECT_EQ(p[69000], 1);
    EXPECT_EQ(p[69899], 2);
    EXPECT_TRUE(AllZero(p + 69900, 100));
    EXPECT_EQ(rd_i32(p), 70000);
}

// ---------------------------------------------------------------------------
// Record heap
// ---------------------------------------------------------------------------

// The heap's first byte and the offset of `p` in it.
static u8* Heap() { return mem_HeapNext(nullptr); }
static i32 At(const u8* p) { return (i32)(p - Heap()); }

TEST_F(Mem, NewHeapHoldsTheTwoTaggedObjects)
{
    u8* first = mem_HeapNext(nullptr);
    ASSERT_NE(first, nullptr);
    const u8 head[] = {4, 0, 0xFF, 0xFF, 4, 0, 0xFE, 0xFF, 0, 0};
    EXPECT_EQ(memcmp(first, head, sizeof head), 0);
    EXPECT_TRUE(AllZero(first + 8, HEAP_SIZE - 8));
    u8* second = mem_HeapNext(first);
    EXPECT_EQ(second, first + 4);
    EXPECT_EQ(mem_HeapNext(second), nullptr);
    EXPECT_EQ(mem_HeapChainLength(first), 8);
    EXPECT_EQ(mem_HeapChainLength(second), 4);
    EXPECT_EQ(mem_HeapChainLength(nullptr), 0);
    EXPECT_EQ(mem_HeapNext(nullptr), first);  // created once
}

TEST_F(Mem, HeapFreeStartsAFreshHeap)
{
    mem_HeapGrow(Heap(), 50);
    mem_HeapAppend(10);
    mem_HeapFree();
    u8* first = mem_HeapNext(nullptr);
    EXPECT_EQ(rd_u16(first), 4);
    EXPECT_EQ(mem_HeapChainLength(first), 8);
    EXPECT_TRUE(AllZero(first + 8, HEAP_SIZE - 8));
}

TEST_F(Mem, HeapGrowAndShrinkMoveTheObjectsBehind)
{
    u8* first = Heap();
    // The second object carries contents: "XYZ123" after its head.
    mem_HeapGrow(mem_HeapNext(first), 6);
    memcpy(mem_HeapNext(first) + 4, "XYZ123", 6);
    first[3] = 0x7F;  // a mark in the first object's tag

    mem_HeapGrow(first, 10);
    EXPECT_EQ(rd_u16(first), 14);
    EXPECT_EQ(first[3], 0x7F);
    EXPECT_TRUE(AllZero(first + 4, 10));
    u8* second = mem_HeapNext(first);
    ASSERT_EQ(At(second), 14);
    EXPECT_EQ(rd_u16(second), 10);
    EXPECT_EQ(rd_i16(second + 2), HEAP_TAG_FONT_COLOUR);
    EXPECT_EQ(memcmp(second + 4, "XYZ123", 6), 0);
    EXPECT_EQ(mem_HeapNext(second), nullptr);
    EXPECT_EQ(mem_HeapChainLength(first), 24);
    EXPECT_TRUE(AllZero(first + 24, HEAP_SIZE - 24));

    mem_HeapShrink(first, 10);
    EXPECT_EQ(rd_u16(first), 4);
    second = mem_HeapNext(first);
    ASSERT_EQ(At(second), 4);
    EXPECT_EQ(rd_u16(second), 10);
    EXPECT_EQ(memcmp(second + 4, "XYZ123", 6), 0);
    EXPECT_EQ(mem_HeapChainLength(first), 14);
    // The ten bytes left behind the chain are zero again.
    EXPECT_TRUE(AllZero(first + 14, HEAP_SIZE - 14));

    // The last object shrinks and grows too.
    mem_HeapShrink(second, 3);
    EXPECT_EQ(rd_u16(second), 7);
    EXPECT_EQ(memcmp(second + 4, "XYZ", 3), 0);
    EXPECT_TRUE(AllZero(first + 11, HEAP_SIZE - 11));
    mem_HeapGrow(second, 3);
    EXPECT_TRUE(AllZero(second + 7, 3));
}

TEST_F(Mem, HeapShrinkIntoTheLengthWordIsRefused)
{
    u8* first = Heap();
    mem_HeapGrow(first, 6);
    first[9] = 0x11;
    std::vector<u8> before(first, first + HEAP_SIZE);
    mem_HeapShrink(first, 9);  // would leave one byte
    mem_HeapShrink(first, -2);
    EXPECT_EQ(memcmp(first, before.data(), HEAP_SIZE), 0);
    mem_HeapShrink(first, 8);  // down to the bare length word
    EXPECT_EQ(rd_u16(first), 2);
    EXPECT_EQ(At(mem_HeapNext(first)), 2);
    EXPECT_EQ(mem_HeapChainLength(first), 6);
}

// A length word that leads past the end of the heap ends the chain there:
// growing or shrinking that object moves nothing and writes nothing.
TEST_F(Mem, HeapObjectWhoseLengthLeadsPastTheHeapIsLeftAlone)
{
    struct Case {
        bool grow;
        i16 n;
    } cases[] = {{true, 1}, {true, 2}, {false, 1}, {false, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grow) + ", " + std::to_string(c.n));
        mem_HeapFree();
        u8* first = Heap();
        u8* second = mem_HeapNext(first);
        wr_u16(second, 65532);  // 4 + 65532 + the end marker: beyond 65536
        std::vector<u8> before(first, first + HEAP_SIZE);
        if (c.grow)
            mem_HeapGrow(second, c.n);
        else
            mem_HeapShrink(second, c.n);
        EXPECT_EQ(memcmp(first, before.data(), HEAP_SIZE), 0);
    }
}

TEST_F(Mem, HeapGrowFillsTheHeapToTheLastByte)
{
    u8* first = Heap();
    mem_HeapGrow(first, 32767);
    u8* second = mem_HeapNext(first);
    mem_HeapGrow(second, 32759);  // chain plus end marker: exactly 65536 bytes
    EXPECT_EQ(rd_u16(first), 32771);
    EXPECT_EQ(rd_u16(second), 32763);
    EXPECT_EQ(mem_HeapChainLength(first), 65534);
    EXPECT_EQ(rd_u16(first + 65534), 0);
    EXPECT_EQ(mem_HeapNext(second), nullptr);
    EXPECT_EQ(mem_HeapAppend(2), nullptr);
}

TEST_F(Mem, HeapAppendNeedsRoomForTheObjectAnd4096Bytes)
{
    const i16 n = 100;
    // Free behind the end marker of a new heap: 65536 - 10 bytes. Grow the
    // first object so that exactly n + 4096 stay free.
    const i32 fill = HEAP_SIZE - 10 - (n + HEAP_APPEND_RESERVE);
    struct Case { i16 extra; bool fits; } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        mem_HeapFree();
        u8* first = Heap();
        mem_HeapGrow(first, (i16)(fill / 2));
        mem_HeapGrow(mem_HeapNext(first), (i16)(fill - fill / 2 + c.extra));
        std::vector<u8> before(first, first + HEAP_SIZE);
        u8* p = mem_HeapAppend(n);
        if (!c.fits) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(memcmp(first, before.data(), HEAP_SIZE), 0);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(At(p), 8 + fill);
        EXPECT_EQ(rd_u16(p), n);
        EXPECT_TRUE(AllZero(p + 2, n - 2));
        EXPECT_EQ(mem_HeapNext(mem_HeapNext(first)), p);
        EXPECT_EQ(mem_HeapNext(p), nullptr);
        EXPECT_EQ(mem_HeapChainLength(first), 8 + fill + n);
        EXPECT_EQ(mem_HeapChainLength(p), n);
        EXPECT_TRUE(AllZero(p + n, (size_t)(HEAP_SIZE - At(p) - n)));
    }
}

TEST_F(Mem, HeapAppendRefusesObjectsSmallerThanTheLengthWord)
{
    EXPECT_EQ(mem_HeapAppend(1), nullptr);
    EXPECT_EQ(mem_HeapAppend(0), nullptr);
    EXPECT_EQ(mem_HeapAppend(-4), nullptr);
    EXPECT_EQ(mem_HeapChainLength(Heap()), 8);
    u8* p = mem_HeapAppend(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(At(p), 8);
    EXPECT_EQ(mem_HeapChainLength(Heap()), 10);
}

// Heap object of 16 bytes holding "abcdefghijklmn" at 2..15, the second
// object behind it.
TEST_F(Mem, HeapShiftStaysInsideTheObject)
{
    const ShiftCase cases[] = {
        {6, 3, "abcd...efghijk"},
        {2, 1, ".abcdefghijklm"},  // first byte after the length word
        {4, -2, "cdefghijklmn.."},  // down to the length word exactly
        {4, -3, "abcdefghijklmn"},  // would move over the length word
        {1, 1, "abcdefghijklmn"},
        {13, 3, "abcdefghijklmn"},  // gap reaches the end
        {16, -1, "abcdefghijklmn"},
        {-1, 2, "abcdefghijklmn"},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + ", " + std::to_string(c.n));
        mem_HeapFree();
        u8* first = Heap();
        mem_HeapGrow(first, 12);
        memcpy(first + 2, "abcdefghijklmn", 14);
        mem_HeapShift(first, c.position, (i16)c.n);
        std::string after;
        for (int i = 2; i < 16; ++i) after += first[i] == 0 ? '.' : (char)first[i];
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(rd_u16(first), 16);
        u8* second = mem_HeapNext(first);
        ASSERT_EQ(At(second), 16);
        EXPECT_EQ(rd_u16(second), 4);
        EXPECT_EQ(rd_i16(second + 2), HEAP_TAG_FONT_COLOUR);
    }
    // The freed end of a closed gap is zero.
    mem_HeapFree();
    u8* first = Heap();
    mem_HeapGrow(first, 12);
    memcpy(first + 2, "abcdefghijklmn", 14);
    mem_HeapShift(first, 10, -4);
    EXPECT_EQ(memcmp(first + 2, "abcdijklmn", 10), 0);
    EXPECT_TRUE(AllZero(first + 12, 4));
}

// ---------------------------------------------------------------------------
// Fatal paths, each in a child process
// ---------------------------------------------------------------------------

// The child's boxes go to its standard output; questions get the answer its
// argument names ("yes" or anything else for No).
static int s_childAnswer = IDNO;

static int PrintingHook(const char* text, const char* caption, unsigned flags)
{
    printf("box [%s] [%s]\n", text, caption);
    fflush(stdout);
    return (flags & MB_TYPEMASK) == MB_YESNO ? s_childAnswer : IDOK;
}

static void StartChild()
{
    s_childAnswer = tk_ChildArg().find("yes") != std::string::npos ? IDYES : IDNO;
    box_SetHook(PrintingHook);
    mem_FreeAll();
}

TEST(MemChild, HeapGrowth)
{
    if (!tk_IsChild()) GTEST_SKIP();
    StartChild();
    u8* first = mem_HeapNext(nullptr);
    mem_HeapGrow(first, 32767);
    if (tk_ChildArg() == "object") {
        // 32771 + 32765 = 65536 bytes for one object.
        printf("growing the object\n");
        mem_HeapGrow(first, 32765);
    } else {
        // The second object stays below 64k, the chain does not fit.
        printf("growing the chain\n");
        mem_HeapGrow(mem_HeapNext(first), 32760);
    }
    printf("growth returned\n");
}

TEST(MemFatal, HeapGrowthPast64kEndsTheProgram)
{
    for (const char* arg : {"object", "chain"}) {
        SCOPED_TRACE(arg);
        ChildResult r = tk_RunChild("MemChild.HeapGrowth", arg);
        EXPECT_NE(r.exit_code, 0u);
        EXPECT_NE(r.exit_code, (DWORD)STILL_ACTIVE);
        EXPECT_NE(r.output.find(std::string("growing the ") + arg), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("box [object length will exceed 64k] [Fatal memory error]"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("box [Your application will now be closed]"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("growth returned"), std::string::npos) << r.output;
    }
}

TEST(MemChild, AllocationFailure)
{
    if (!tk_IsChild()) GTEST_SKIP();
    StartChild();
    ut_SetAllocFault(2);
    // A request of 0 bytes neither counts nor asks.
    if (ut_Alloc(0, 8) == nullptr) printf("zero bytes: null\n");
    u8* a = mem_Alloc(100);
    printf("first allocation %s\n", a != nullptr ? "ok" : "null");
    fflush(stdout);
    u8* b = mem_Alloc(100);
    printf("second allocation returned %p\n", (void*)b);
}

TEST(MemFatal, AllocationFailureAsksAndEndsTheProcess)
{
    struct Case {
        const char* answer;
        DWORD exit_code;  // 0: any non-zero code
        bool fatal_exit;
    } cases[] = {
        {"no", 3, false},
        {"yes", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ChildResult r = tk_RunChild("MemChild.AllocationFailure", c.answer);
        if (c.exit_code != 0)
            EXPECT_EQ(r.exit_code, c.exit_code);
        else
            EXPECT_TRUE(r.exit_code != 0 && r.exit_code != 3 && r.exit_code != (DWORD)STILL_ACTIVE)
                << r.exit_code;
        EXPECT_NE(r.output.find("zero bytes: null"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("first allocation ok"), std::string::npos) << r.output;
        // The box door gets the question without the '$' marks.
        size_t box = r.output.find("box [Abort?] [malloc failed]");
        EXPECT_NE(box, std::string::npos) << r.output;
        EXPECT_LT(r.output.find("first allocation ok"), box);
        EXPECT_EQ(r.output.find("box [Abort?]", box + 1), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Your application will now be closed") != std::string::npos, c.fatal_exit)
            << r.output;
        EXPECT_EQ(r.output.find("second allocation returned"), std::string::npos) << r.output;
    }
}

TEST_F(Mem, AllocationFaultIsOffAfterZero)
{
    ut_SetAllocFault(5);
    ut_SetAllocFault(0);
    tk_ClearBoxes();
    for (int i = 0; i < 10; ++i) ASSERT_NE(mem_Alloc(32), nullptr);
    EXPECT_TRUE(tk_Boxes().empty());
    EXPECT_EQ(ut_Alloc(0, 4), nullptr);
    EXPECT_EQ(ut_Alloc(4, 0), nullptr);
    EXPECT_TRUE(tk_Boxes().empty());
    i32 size = 65536;
    void* big = ut_AllocSized(&size);
    ASSERT_NE(big, nullptr);
    memset(big, 1, 65536);
    EXPECT_EQ(ut_Free(big), 0);
}
