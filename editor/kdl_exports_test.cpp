// KDL.dll as a COBOL program meets it: bound at run time by name, called
// with a pointer to the function code and a pointer to the block.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "runtime/base/base.h"
#include "runtime/testkit.h"

typedef i32(__cdecl* KdlEntry)(const void* code, u8* block);

static HMODULE s_kdl = nullptr;

static KdlEntry kdl_Entry(const char* name)
{
    if (s_kdl == nullptr) s_kdl = LoadLibraryA("KDL.dll");
    if (s_kdl == nullptr) return nullptr;
    return reinterpret_cast<KdlEntry>(GetProcAddress(s_kdl, name));
}

TEST(KdlExports, AllFiveEntriesAreExported)
{
    for (const char* name : {"kdl", "KDL", "_kdl", "_KDL", "kdld"})
        EXPECT_NE(kdl_Entry(name), nullptr) << name;
}

TEST(KdlExports, VersionIsCutToTheCallersLength)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    struct Case {
        i16 n;
        const char* expect;  // the 10 bytes of the text area after the call
    } cases[] = {
        {3, "5.2#######"},
        {6, "5.2.91####"},
        {20, "5.2.91####"},
        {0, "##########"},
    };
    for (const Case& c : cases) {
        u8 block[14];
        memset(block, '#', sizeof block);
        wr_i16(block, 77);
        wr_i16(block + 2, c.n);
        i16 code = 64;
        EXPECT_EQ(kdld(&code, block), 0) << c.n;
        EXPECT_EQ(rd_i16(block), 0) << c.n;
        EXPECT_EQ(std::string((char*)block + 4, 10), c.expect) << c.n;
    }
}

TEST(KdlExports, ResultZeroEntriesLeaveTheOutcomeInTheBlock)
{
    for (const char* name : {"kdl", "KDL", "_kdl", "_KDL"}) {
        KdlEntry e = kdl_Entry(name);
        ASSERT_NE(e, nullptr);
        u8 block[4] = {0x55, 0x55, 0, 0};
        i16 code = 150;
        EXPECT_EQ(e(&code, block), 0) << name;
        EXPECT_EQ(rd_i16(block), 1) << name;
        code = 88;
        EXPECT_EQ(e(&code, block), 0) << name;
        EXPECT_EQ(rd_i16(block), 0) << name;
    }
}

TEST(KdlExports, CodesOutsideTheTableAnswerOne)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    // 1792 is 7 written big-endian, as a COBOL binary field holds it.
    for (i16 code : {(i16)150, (i16)-1, (i16)1792, (i16)32767, (i16)-32768}) {
        u8 block[8];
        memset(block, 0xAB, sizeof block);
        EXPECT_EQ(kdld(&code, block), 1) << code;
        EXPECT_EQ(rd_i16(block), 1) << code;
        for (int i = 2; i < 8; ++i) EXPECT_EQ(block[i], 0xAB) << code;
    }
}

TEST(KdlExports, UnsupportedCodesAnswerOneAndTouchNothingElse)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    const i16 codes[] = {87,  90,  91,  98,  99,  100, 101, 102, 103, 104, 105, 107, 108, 109, 110,
                         111, 112, 113, 114, 115, 116, 118, 119, 129, 130, 134, 136, 140, 148};
    for (i16 code : codes) {
        u8 block[64];
        for (int i = 0; i < 64; ++i) block[i] = (u8)(0x30 + i);
        EXPECT_EQ(kdld(&code, block), 1) << code;
        EXPECT_EQ(rd_i16(block), 1) << code;
        for (int i = 2; i < 64; ++i) ASSERT_EQ(block[i], (u8)(0x30 + i)) << code;
    }
}

TEST(KdlExports, CodeReadFromAnOddAddress)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    u8 area[32] = {};
    wr_i16(area + 1, 64);  // the code at an odd address
    u8* block = area + 5;  // and the block too
    wr_i16(block + 2, 6);
    EXPECT_EQ(kdld(area + 1, block), 0);
    EXPECT_EQ(std::string((char*)block + 4, 6), "5.2.91");
}

TEST(KdlExports, EditorCodeAnswersOneWithoutAnEditor)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    u8 block[144] = {};
    i16 code = 65;
    EXPECT_EQ(kdld(&code, block), 1);
    EXPECT_EQ(rd_i16(block), 1);
}

TEST(KdlExports, PrefixAcceptsOnlyLettersAndDigits)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    i16 code = 86;
    u8 block[5] = {0, 0, 'A', 'B', 'C'};
    EXPECT_EQ(kdld(&code, block), 0);
    memcpy(block + 2, "A.\\", 3);
    EXPECT_EQ(kdld(&code, block), 1);
    memcpy(block + 2, "KDL", 3);
    EXPECT_EQ(kdld(&code, block), 0);
}

TEST(KdlExports, BatchRunsItsEntriesInOrder)
{
    KdlEntry kdld = kdl_Entry("kdld");
    ASSERT_NE(kdld, nullptr);
    // Entry 1: code 64 with a 10-byte sub-block; entry 2: code 150.
    u8 block[4 + 12 + 6] = {};
    wr_i16(block + 2, 12 + 6);
    wr_i16(block + 4, 64);
    wr_i16(block + 6, 10);   // L: the sub-block's length, in its return field
    wr_i16(block + 8, 6);    // its text length
    wr_i16(block + 16, 150);
    wr_i16(block + 18, 4);
    i16 code = 145;
    EXPECT_EQ(kdld(&code, block), 0);
    EXPECT_EQ(rd_i16(block), 0);
    EXPECT_EQ(block[6], 0);  // low byte of the first entry's result
    EXPECT_EQ(std::string((char*)block + 10, 6), "5.2.91");
    EXPECT_EQ(block[18], 1);  // the second entry ran and answered 1
}
