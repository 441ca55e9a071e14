// File and record codes through the dispatcher: open, close, create, delete,
// path stem, raw record read and write, the file handle.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/store/fileio.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"

using ptk::N8;


static i32 Call(i16 code, u8* block) { return api_Dispatch(&code, block); }


static i32 OpenFile(const std::string& path, const std::string& mode = "w ")
{
    std::vector<u8> b = ptk::OpenFileBlock(path, mode);
    return Call(1, b.data());
}

static i32 CreateFile_(const std::string& path, const std::string& mode = "w ")
{
    std::vector<u8> b = ptk::OpenFileBlock(path, mode);
    return Call(24, b.data());
}

static std::vector<u8> NameBlock(const std::string& name)
{
    std::vector<u8> b(10, 0);
    memcpy(&b[2], N8(name).data(), 8);
    return b;
}

// A record body of the layout codes 124 and 125 exchange: its length in the
// u16 at +0, or 0 there and the length in the i32 at +20.
static std::vector<u8> RecordBody(u32 length, u8 seed)
{
    std::vector<u8> b(length);
    for (u32 i = 0; i < length; ++i) b[i] = (u8)(seed + i * 3 + (i >> 8));
    if (length < 65536) {
        wr_u16(&b[0], (u16)length);
    } else {
        wr_u16(&b[0], 0);
        wr_i32(&b[20], (i32)length);
    }
    return b;
}

// Code 124 with the name at +4: the record's length.
static i32 RecordLength(const std::string& name)
{
    std::vector<u8> b(12, 0);
    memcpy(&b[4], N8(name).data(), 8);
    EXPECT_EQ(Call(124, b.data()), 0);
    return rd_i32(&b[0]);
}

// Code 124 with the name at +2: the body over a buffer of `size` bytes.
static std::vector<u8> ReadRecord(const std::string& name, size_t size)
{
    std::vector<u8> b(std::max<size_t>(size, 10), 0xEE);
    memcpy(&b[2], N8(name).data(), 8);
    EXPECT_EQ(Call(124, b.data()), 0);
    return b;
}

static std::vector<u8> ReadAll(const std::string& path) { return tk_ReadFile(path); }

class FileCodes : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        while (pf_Close() != -1) {
        }
        tk_ClearBoxes();
        dir = tk_TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        while (pf_Close() != -1) {
        }
        tk_RemoveDir(dir);
    }
    std::string P(const std::string& file) const { return dir + file; }
};

TEST_F(FileCodes, CodeTwentyFourCreatesTheEmptyFileByteForByte)
{
    ASSERT_EQ(CreateFile_(P("new.pan")), 0);
    std::vector<u8> golden(1416, 0);
    golden[8] = 0x7E;  // index_length 1406
    golden[9] = 0x05;
    golden[12] = 0x88;  // end_of_data 1416
    golden[13] = 0x05;
    EXPECT_EQ(ReadAll(P("new.pan")), golden);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("new.pan"));
    EXPECT_EQ(CreateFile_(P("new.pan")), 1);  // open already
    EXPECT_EQ(ReadAll(P("new.pan")), golden);
    PfCheckReport r = pfc_CheckFile(P("new.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.capacity, 100);
}

TEST_F(FileCodes, OpenAnswersForEveryKindOfFile)
{
    ASSERT_EQ(CreateFile_(P("a.pan")), 0);
    ASSERT_EQ(CreateFile_(P("b.pan")), 0);
    EXPECT_EQ(OpenFile(P("a.pan")), 0);  // open already: made current
    EXPECT_EQ(std::string(pf_CurrentPath()), P("a.pan"));
    tk_ClearBoxes();
    EXPECT_EQ(OpenFile(P("missing.pan")), 1);
    std::vector<u8> bad = ptk::OpenFileBlock(P("a.pan"));
    wr_i16(&bad[2], 6);  // a table without the name count
    EXPECT_EQ(Call(1, bad.data()), 1);
    wr_i16(&bad[2], 10);
    wr_i16(&bad[10], -3);
    EXPECT_EQ(Call(1, bad.data()), 1);
    EXPECT_EQ(rd_i16(&bad[0]), 1);  // the return field
    EXPECT_EQ(std::string(pf_CurrentPath()), P("a.pan"));
    EXPECT_EQ(Call(24, bad.data()), 1);
}

TEST_F(FileCodes, CloseMakesTheFirstRemainingFileCurrent)
{
    u8 none[2] = {};
    EXPECT_EQ(Call(23, none), 0);  // nothing open
    ASSERT_EQ(CreateFile_(P("one.pan")), 0);
    ASSERT_EQ(CreateFile_(P("two.pan")), 0);
    ASSERT_EQ(CreateFile_(P("three.pan")), 0);
    ASSERT_EQ(OpenFile(P("two.pan")), 0);
    EXPECT_EQ(Call(23, none), 0);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("one.pan"));
    EXPECT_EQ(Call(23, none), 0);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("three.pan"));
}

TEST_F(FileCodes, RecordsGoThroughCodes124And125)
{
    ASSERT_EQ(CreateFile_(P("raw.pan")), 0);
    // A new record: 124 finds nothing, 125 writes it under that name.
    EXPECT_EQ(RecordLength("PANEL1"), 0);
    std::vector<u8> body = RecordBody(300, 1);
    std::vector<u8> block = body;
    EXPECT_EQ(Call(125, block.data()), 0);
    EXPECT_EQ(block, body);  // the block is the record: nothing written into it
    EXPECT_EQ(RecordLength("PANEL1"), 300);
    std::vector<u8> got = ReadRecord("PANEL1", 300);
    EXPECT_EQ(got, body);

    // Changed and written back under the same name.
    body = RecordBody(450, 2);
    block = body;
    EXPECT_EQ(Call(125, block.data()), 0);
    EXPECT_EQ(ReadRecord("PANEL1", 450), body);

    // 64 KB and more: the length stands in the i32 at +20.
    EXPECT_EQ(RecordLength("BIGPANEL"), 0);
    body = RecordBody(70000, 3);
    block = body;
    EXPECT_EQ(Call(125, block.data()), 0);
    EXPECT_EQ(RecordLength("BIGPANEL"), 70000);
    EXPECT_EQ(ReadRecord("BIGPANEL", 70000), body);

    // A name no file holds: the length form answers 0, the body form leaves
    // the block as it was.
    EXPECT_EQ(RecordLength("NOWHERE"), 0);
    std::vector<u8> untouched = ReadRecord("NOWHERE", 40);
    std::vector<u8> want(40, 0xEE);
    memcpy(&want[2], N8("NOWHERE").data(), 8);
    want[0] = want[1] = 0xEE;
    EXPECT_EQ(untouched, want);
    PfCheckReport r = pfc_CheckFile(P("raw.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.records.size(), 2u);
}

TEST_F(FileCodes, CodeOneTwentyFourFindsRecordsInEveryOpenFile)
{
    ASSERT_EQ(CreateFile_(P("first.pan")), 0);
    ASSERT_EQ(CreateFile_(P("second.pan")), 0);
    EXPECT_EQ(RecordLength("ONLY2"), 0);
    std::vector<u8> body = RecordBody(64, 9);
    EXPECT_EQ(Call(125, body.data()), 0);
    ASSERT_EQ(OpenFile(P("first.pan")), 0);
    EXPECT_EQ(RecordLength("ONLY2"), 64);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("second.pan"));  // where it was found
}

// Code 125 writes only under a name that code 124 gave it, and passes on
// every failure of the write.
TEST_F(FileCodes, CodeTwentyFiveRefusesAndReports)
{
    ASSERT_EQ(CreateFile_(P("ro.pan")), 0);
    std::vector<u8> body = RecordBody(50, 4);
    // The name at +4 is all zero: the free-area name, never a record.
    std::vector<u8> zero(12, 0);
    EXPECT_EQ(Call(124, zero.data()), 0);
    std::vector<u8> block = body;
    EXPECT_EQ(Call(125, block.data()), 1);
    EXPECT_EQ(rd_i16(&block[0]), 1);
    EXPECT_EQ(ReadAll(P("ro.pan")).size(), 1416u);

    // A length of 0 in both places.
    EXPECT_EQ(RecordLength("REC"), 0);
    std::vector<u8> empty(24, 0);
    EXPECT_EQ(Call(125, empty.data()), 1);

    // A long length at +20 that the block cannot hold: refused, nothing read
    // past the block.
    for (i32 claimed : {0x7FFFFFFF, 0x7FFFFFF5, 0x100000}) {
        std::vector<u8> huge(24, 0);
        wr_i32(&huge[20], claimed);
        EXPECT_EQ(Call(125, huge.data()), 1) << claimed;
    }
    EXPECT_EQ(ReadAll(P("ro.pan")).size(), 1416u);

    // A read-only file.
    u8 none[2] = {};
    Call(23, none);
    ASSERT_EQ(OpenFile(P("ro.pan"), "  "), 0);
    EXPECT_EQ(RecordLength("REC"), 0);
    block = body;
    EXPECT_EQ(Call(125, block.data()), 1);
    EXPECT_EQ(ReadAll(P("ro.pan")).size(), 1416u);
}

TEST_F(FileCodes, CodeSixtyDeletes)
{
    std::vector<u8> name = NameBlock("GONE");
    EXPECT_EQ(Call(60, name.data()), 1);  // no file open
    ASSERT_EQ(CreateFile_(P("del.pan")), 0);
    EXPECT_EQ(RecordLength("GONE"), 0);
    std::vector<u8> body = RecordBody(80, 5);
    ASSERT_EQ(Call(125, body.data()), 0);
    EXPECT_EQ(Call(60, name.data()), 0);
    EXPECT_EQ(RecordLength("GONE"), 0);
    EXPECT_EQ(Call(60, name.data()), 1);
    PfCheckReport r = pfc_CheckFile(P("del.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.free_areas.size(), 1u);
}

TEST_F(FileCodes, CodeEightyThreeSetsTheStemOfSideFiles)
{
    std::vector<u8> name = NameBlock("MYAPP");
    EXPECT_EQ(Call(83, name.data()), 0);
    EXPECT_STREQ(pf_SiblingPath("ico"), "MYAPP.ico");
    EXPECT_EQ(Call(83, nullptr), 1);
}

TEST_F(FileCodes, CodeOneTwentySevenAnswersTheHandle)
{
    u8 block[4];
    wr_i32(block, 12345);
    EXPECT_EQ(Call(127, block), 0);
    EXPECT_EQ(rd_i32(block), -1);
    ASSERT_EQ(CreateFile_(P("h.pan")), 0);
    EXPECT_EQ(Call(127, block), 0);
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(rd_i32(block)));
    EXPECT_EQ(GetFileSize(h, nullptr), 1416u);
}

// The length form of code 124 reads nothing after the find, so it must not
// keep the lock of a shared file: another process writes at once.
TEST_F(FileCodes, TheLengthOfASharedRecordLeavesTheFileUnlocked)
{
    ASSERT_EQ(CreateFile_(P("shared.pan"), "wy"), 0);
    EXPECT_EQ(RecordLength("MINE"), 0);
    std::vector<u8> body = RecordBody(60, 6);
    ASSERT_EQ(Call(125, body.data()), 0);
    EXPECT_EQ(RecordLength("MINE"), 60);
    ChildResult child = tk_RunChild("FileCodesChild.WritesASharedRecord", P("shared.pan"), 20000);
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    EXPECT_EQ(RecordLength("THEIRS"), 70);
}

TEST(FileCodesChild, WritesASharedRecord)
{
    if (!tk_IsChild()) GTEST_SKIP();
    fio_SetLockRetryDelay(10);
    ASSERT_EQ(OpenFile(tk_ChildArg(), "wy"), 0);
    EXPECT_EQ(RecordLength("THEIRS"), 0);
    std::vector<u8> body = RecordBody(70, 7);
    ASSERT_EQ(Call(125, body.data()), 0);
}
