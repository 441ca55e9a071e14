// Panel file store: opening, records written, grown, shrunk, moved and
// deleted, the iteration, several files, locks shared by processes, crashes
// at any point of a write, damaged files, the path stem and the swap file.
// Every scenario ends with the independent format checker on its file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/store/fileio.h"
#include "runtime/store/mem.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/pfindex.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/settings.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"

// ---------------------------------------------------------------------------
// Helpers

typedef unsigned long long u64;


using ptk::N8;


static i16 Open(const std::string& path, const std::string& mode = "w ")
{
    std::vector<u8> b = ptk::OpenFileBlock(path, mode);
    return pf_Open(b.data());
}

static i16 Create(const std::string& path, const std::string& mode = "w ")
{
    std::vector<u8> b = ptk::OpenFileBlock(path, mode);
    return pf_Create(b.data());
}

static void CloseAll()
{
    while (pf_Close() != -1) {
    }
}

static void Settings(const std::string& text)
{
    cfg_SetSettingsText(reinterpret_cast<const u8*>(text.data()), (i16)text.size());
    pf_ForgetSettings();
}

// Bodies that say what they are: name, version and length, then a pattern
// of all three, so that any record found can be told apart from every other
// version of it.
static std::vector<u8> Body(const std::string& name, u32 version, u32 length)
{
    std::vector<u8> b(length);
    u32 h = version * 2654435761u;
    for (char c : N8(name)) h = h * 31 + (u8)c;
    for (u32 i = 0; i < length; ++i) b[i] = (u8)((h >> (i % 24)) + i * 7 + (i >> 9));
    if (length >= 16) {
        memcpy(&b[0], N8(name).data(), 8);
        wr_u32(&b[8], version);
        wr_u32(&b[12], length);
    }
    return b;
}

// The version a body of at least 16 bytes states when it is exactly the
// body of that version; 0 otherwise.
static u32 VersionOf(const std::string& name, const u8* body, u32 length)
{
    if (length < 16 || memcmp(body, N8(name).data(), 8) != 0 || rd_u32(body + 12) != length) return 0;
    u32 version = rd_u32(body + 8);
    std::vector<u8> want = Body(name, version, length);
    return memcmp(want.data(), body, length) == 0 ? version : 0;
}

static i16 Put(const std::string& name, const std::vector<u8>& body)
{
    return pf_Write(N8(name).c_str(), body.data(), (i32)body.size());
}

// The record as the store reads it; empty when it cannot be read.
static std::vector<u8> Get(const std::string& name)
{
    i32 n = pf_Find(N8(name).c_str());
    if (n <= 0) return {};
    std::vector<u8> b((size_t)n);
    if (pf_Read(N8(name).c_str(), b.data()) != n) b.clear();
    return b;
}

static std::vector<u8> ReadAll(const std::string& path) { return tk_ReadFile(path); }

static void WriteAll(const std::string& path, const std::vector<u8>& bytes)
{
    ASSERT_TRUE(tk_WriteFile(path, bytes)) << path;
}

#define EXPECT_CHECKED(path)                                  \
    do {                                                      \
        PfCheckReport report_ = pfc_CheckFile((path).c_str()); \
        EXPECT_TRUE(report_.ok) << pfc_Describe(report_);     \
    } while (0)

// True when every problem of the report is about stale bytes: bytes that a
// writer which died after its commit left in free areas or in bytes that no
// entry lists.
static bool OnlyStaleBytes(const PfCheckReport& r)
{
    for (const std::string& p : r.problems)
        if (p.find("non-zero bytes in the free area") == std::string::npos &&
            p.find("non-zero bytes in the unlisted gap") == std::string::npos)
            return false;
    return true;
}

// The records of a file image as the checker lists them, with the version
// each body states (0: a body that is no version of its record).
static std::map<std::string, u32> Versions(const std::vector<u8>& bytes, const PfCheckReport& r)
{
    std::map<std::string, u32> out;
    for (const PfCheckRecord& rec : r.records) {
        u32 start = rec.offset + rec.header_size;
        u32 v = start + rec.length <= bytes.size() ? VersionOf(rec.name, &bytes[start], rec.length) : 0;
        out[rec.name] = v;
    }
    return out;
}

class PfStore : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        fio_SetWriteFault(0, 0);
        CloseAll();
        Settings("");
        tk_ClearBoxes();
        dir = tk_TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        fio_SetWriteFault(0, 0);
        fio_SetLockRetryDelay(1000);
        CloseAll();
        pf_SwapDeleteAll();
        Settings("");
        tk_RemoveDir(dir);
    }
    std::string P(const std::string& file) const { return dir + file; }
};

// ---------------------------------------------------------------------------
// Opening and closing

TEST_F(PfStore, TheSameFileOpenedAgainOnlyBecomesCurrent)
{
    ASSERT_EQ(Create(P("Main.pan")), 0);
    ASSERT_EQ(Create(P("Main.pa")), 0);  // a name that is a prefix of the other
    EXPECT_EQ(pf_CurrentSlot(), 1);
    EXPECT_EQ(Open(P("Main.pan")), 0);
    EXPECT_EQ(pf_CurrentSlot(), 0);
    EXPECT_EQ(Open(P("Main.pa")), 0);
    EXPECT_EQ(pf_CurrentSlot(), 1);  // not taken for the longer name

    // Other spellings of the same path: case, slashes, a detour.
    std::string upper = P("MAIN.PAN");
    std::string slashes = P("Main.pan");
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    std::string detour = dir + "..\\" + dir.substr(dir.find_last_of('\\', dir.size() - 2) + 1) + "Main.pan";
    for (const std::string& name : {upper, slashes, detour}) {
        ASSERT_EQ(Open(P("Main.pa")), 0);
        EXPECT_EQ(Open(name), 0) << name;
        EXPECT_EQ(pf_CurrentSlot(), 0) << name;
    }
    EXPECT_EQ(pf_Close(), 0);
    EXPECT_EQ(pf_Close(), 0);
    EXPECT_EQ(pf_Close(), -1);
}

TEST_F(PfStore, TheTableHoldsFourFilesUnlessTheSettingSaysOtherwise)
{
    for (int i = 0; i < 5; ++i) {
        CloseAll();
        ASSERT_EQ(Create(P("f" + std::to_string(i) + ".pan")), 0);
    }
    CloseAll();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Open(P("f" + std::to_string(i) + ".pan")), 0);
    EXPECT_EQ(Open(P("f4.pan")), 2);
    EXPECT_EQ(pf_CurrentSlot(), 3);  // the last one opened stays current
    EXPECT_EQ(std::string(pf_CurrentPath()), P("f3.pan"));
    EXPECT_EQ(Create(P("f9.pan")), 1);
    CloseAll();

    Settings("WTNFIL=2");
    ASSERT_EQ(Open(P("f0.pan")), 0);
    ASSERT_EQ(Open(P("f1.pan")), 0);
    EXPECT_EQ(Open(P("f2.pan")), 2);
}

TEST_F(PfStore, FailedOpensLeaveTheCurrentFileCurrent)
{
    ASSERT_EQ(Create(P("good.pan")), 0);
    ASSERT_EQ(Put("KEEP", Body("KEEP", 1, 40)), 0);
    std::vector<u8> not_panel(2000, 'x');
    WriteAll(P("text.pan"), not_panel);

    EXPECT_EQ(Open(P("text.pan")), 2);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("good.pan"));
    EXPECT_EQ(Get("KEEP"), Body("KEEP", 1, 40));
    EXPECT_EQ(Open(P("missing.pan")), 1);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("good.pan"));
    EXPECT_EQ(Open(""), 1);
    EXPECT_EQ(Open("   "), 1);
    std::vector<u8> bad = ptk::OpenFileBlock(P("good.pan"), "w ");
    wr_i16(&bad[2], 9);  // odd table length
    EXPECT_EQ(pf_Open(bad.data()), 1);
    wr_i16(&bad[2], 10);
    wr_i16(&bad[4], -1);
    EXPECT_EQ(pf_Open(bad.data()), 1);
    EXPECT_EQ(pf_Open(nullptr), 1);
    EXPECT_EQ(pf_CurrentSlot(), 0);
}

// Every number of the index head is checked before it is used.
TEST_F(PfStore, BadIndexHeadsAreNoPanelFiles)
{
    struct Case {
        const char* what;
        void (*damage)(std::vector<u8>&);
    } cases[] = {
        {"a name byte", [](std::vector<u8>& b) { b[3] = 'A'; }},
        {"index_length 0", [](std::vector<u8>& b) { wr_u16(&b[8], 0); }},
        {"index_length 5", [](std::vector<u8>& b) { wr_u16(&b[8], 5); }},
        {"index_length 65517", [](std::vector<u8>& b) { wr_u16(&b[8], 65517); }},
        {"index_length 65535", [](std::vector<u8>& b) { wr_u16(&b[8], 65535); }},
        {"index longer than the file", [](std::vector<u8>& b) { wr_u16(&b[8], 3000); }},
        {"entry_count -1", [](std::vector<u8>& b) { wr_i16(&b[10], -1); }},
        {"entry_count -32768", [](std::vector<u8>& b) { wr_i16(&b[10], -32768); }},
        {"entry_count beyond the room", [](std::vector<u8>& b) { wr_i16(&b[10], 101); }},
        {"end_of_data inside the index", [](std::vector<u8>& b) { wr_i32(&b[12], 1415); }},
        {"end_of_data negative", [](std::vector<u8>& b) { wr_i32(&b[12], -1); }},
        {"end_of_data past 28 bits", [](std::vector<u8>& b) { wr_i32(&b[12], 0x10000000); }},
        {"cut inside the head", [](std::vector<u8>& b) { b.resize(12); }},
        {"cut inside the entries", [](std::vector<u8>& b) { b.resize(40); }},
        {"empty", [](std::vector<u8>& b) { b.clear(); }},
    };
    ASSERT_EQ(Create(P("base.pan")), 0);
    ASSERT_EQ(Put("ONE", Body("ONE", 1, 50)), 0);
    ASSERT_EQ(Put("TWO", Body("TWO", 1, 50)), 0);
    CloseAll();
    std::vector<u8> base = ReadAll(P("base.pan"));
    ASSERT_EQ(Open(P("base.pan"), "  "), 0);
    for (const Case& c : cases) {
        std::vector<u8> bytes = base;
        c.damage(bytes);
        WriteAll(P("bad.pan"), bytes);
        EXPECT_EQ(Open(P("bad.pan")), 2) << c.what;
        EXPECT_EQ(std::string(pf_CurrentPath()), P("base.pan")) << c.what;
        EXPECT_EQ(ReadAll(P("bad.pan")), bytes) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Records

TEST_F(PfStore, TheHundredAndFirstRecordGrowsTheIndex)
{
    ASSERT_EQ(Create(P("grow.pan")), 0);
    ASSERT_EQ(Put("R000", Body("R000", 1, 500)), 0);
    for (int i = 1; i < 100; ++i) {
        char n[9];
        wsprintfA(n, "R%03d", i);
        ASSERT_EQ(Put(n, Body(n, 1, 20 + i)), 0);
    }
    PfCheckReport before = pfc_CheckFile(P("grow.pan").c_str());
    ASSERT_TRUE(before.ok) << pfc_Describe(before);
    ASSERT_EQ(before.index_length, 1406);
    ASSERT_EQ(pfc_FindRecord(before, "R000")->offset, 1416u);

    ASSERT_EQ(Put("R100", Body("R100", 1, 30)), 0);
    PfCheckReport r = pfc_CheckFile(P("grow.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.index_length, 1916);
    EXPECT_EQ(r.capacity, 136);
    EXPECT_EQ(r.entry_count, 101);
    EXPECT_EQ(pfc_FindRecord(r, "R000")->offset, (u32)before.end_of_data);
    EXPECT_EQ(pfc_FindRecord(r, "R100")->offset, (u32)before.end_of_data + 510);
    for (int i = 0; i <= 100; ++i) {
        char n[9];
        wsprintfA(n, "R%03d", i);
        EXPECT_EQ(Get(n), Body(n, 1, i == 0 ? 500 : i == 100 ? 30 : 20 + i)) << n;
    }
}

TEST_F(PfStore, RecordsGrowShrinkAndMove)
{
    ASSERT_EQ(Create(P("rw.pan")), 0);
    ASSERT_EQ(Put("FIRST", Body("FIRST", 1, 100)), 0);
    ASSERT_EQ(Put("SECOND", Body("SECOND", 1, 300)), 0);

    // Longer: to the end of data; the old 110 bytes become one free entry.
    ASSERT_EQ(Put("FIRST", Body("FIRST", 2, 200)), 0);
    PfCheckReport r = pfc_CheckFile(P("rw.pan").c_str());
    ASSERT_TRUE(r.ok) << pfc_Describe(r);
    ASSERT_EQ(r.free_areas.size(), 1u);
    EXPECT_EQ(r.free_areas[0].offset, 1416u);
    EXPECT_EQ(r.free_areas[0].length, 110u);
    EXPECT_EQ(pfc_FindRecord(r, "FIRST")->offset, 1416u + 110 + 310);
    EXPECT_EQ(Get("FIRST"), Body("FIRST", 2, 200));

    // A long record shrunk stays where it is; its tail becomes free.
    ASSERT_EQ(Put("BIG", Body("BIG", 1, 70000)), 0);
    u32 big_at = pfc_FindRecord(pfc_CheckFile(P("rw.pan").c_str()), "BIG")->offset;
    ASSERT_EQ(Put("BIG", Body("BIG", 2, 100)), 0);
    r = pfc_CheckFile(P("rw.pan").c_str());
    ASSERT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(pfc_FindRecord(r, "BIG")->offset, big_at);
    EXPECT_EQ(pfc_FindRecord(r, "BIG")->header_size, 10u);
    ASSERT_EQ(r.free_areas.size(), 2u);
    EXPECT_EQ(r.free_areas[1].offset, big_at + 110);
    EXPECT_EQ(r.free_areas[1].length, 70000u - 100 + 14 - 10);
    EXPECT_EQ(Get("BIG"), Body("BIG", 2, 100));

    // The same length: rewritten in place, and rewriting again does not let
    // the file grow any further.
    u32 second_at = pfc_FindRecord(r, "SECOND")->offset;
    ASSERT_EQ(Put("SECOND", Body("SECOND", 2, 300)), 0);
    size_t size_after_one = ReadAll(P("rw.pan")).size();
    for (u32 v = 3; v < 8; ++v) ASSERT_EQ(Put("SECOND", Body("SECOND", v, 300)), 0);
    r = pfc_CheckFile(P("rw.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(pfc_FindRecord(r, "SECOND")->offset, second_at);
    EXPECT_EQ(ReadAll(P("rw.pan")).size(), size_after_one);
    EXPECT_EQ(Get("SECOND"), Body("SECOND", 7, 300));
    EXPECT_EQ(r.free_areas.size(), 2u);
}

TEST_F(PfStore, ALongRecordHasTheLongHeaderAndTheHighLengthBits)
{
    ASSERT_EQ(Create(P("long.pan")), 0);
    ASSERT_EQ(Put("HUGE", Body("HUGE", 1, 70000)), 0);
    std::vector<u8> bytes = ReadAll(P("long.pan"));
    ASSERT_GE(bytes.size(), 1416u + 14 + 70000);
    const u8* entry = &bytes[16];
    EXPECT_EQ(rd_u32(entry + 8) >> 28, 1u);
    EXPECT_EQ(rd_u32(entry + 8) & 0x0FFFFFFF, 1416u);
    EXPECT_EQ(rd_u16(entry + 12), 4464);
    EXPECT_EQ(rd_u16(&bytes[1416 + 8]), 0);
    EXPECT_EQ(rd_u32(&bytes[1416 + 10]), 70000u);
    EXPECT_EQ(pf_Find(N8("HUGE").c_str()), 70000);
    EXPECT_EQ(Get("HUGE"), Body("HUGE", 1, 70000));

    // The largest body the format can list (with its header, 20 bits).
    ASSERT_EQ(Put("MAX", Body("MAX", 1, 0xFFFFF - 14)), 0);
    EXPECT_EQ(Get("MAX"), Body("MAX", 1, 0xFFFFF - 14));
    EXPECT_CHECKED(P("long.pan"));
}

TEST_F(PfStore, FreedNeighboursMergeInEveryOrder)
{
    struct Case {
        std::vector<std::string> order;
        size_t free_entries;
    } cases[] = {
        {{"A", "B"}, 1},
        {{"B", "A"}, 1},
        {{"A", "C", "B"}, 2},
        {{"C", "A", "B"}, 2},
        {{"B", "C", "A"}, 1},
        {{"A", "B", "C"}, 1},
    };
    for (const Case& c : cases) {
        CloseAll();
        ASSERT_EQ(Create(P("merge.pan")), 0);
        for (const char* n : {"A", "B", "C", "D"}) ASSERT_EQ(Put(n, Body(n, 1, 90)), 0);
        for (const std::string& n : c.order) ASSERT_EQ(pf_Delete(N8(n).c_str()), 0) << n;
        PfCheckReport r = pfc_CheckFile(P("merge.pan").c_str());
        EXPECT_TRUE(r.ok) << pfc_Describe(r);
        EXPECT_EQ(r.free_areas.size(), c.free_entries) << c.order[0] << c.order[1];
        EXPECT_EQ(r.records.size(), 4 - c.order.size());
        EXPECT_EQ(Get("D"), Body("D", 1, 90));
    }
    EXPECT_EQ(pf_Delete(N8("A").c_str()), 1);  // gone already
}

// The first record's area is the one the growth gives to the index: its
// free tail must be computed where the record is after the growth.
TEST_F(PfStore, TheFirstRecordShrunkWhileTheIndexIsFull)
{
    ASSERT_EQ(Create(P("full.pan")), 0);
    ASSERT_EQ(Put("A000", Body("A000", 1, 500)), 0);
    for (int i = 1; i < 100; ++i) {
        char n[9];
        wsprintfA(n, "A%03d", i);
        ASSERT_EQ(Put(n, Body(n, 1, 40)), 0);
    }
    ASSERT_EQ(pfc_CheckFile(P("full.pan").c_str()).entry_count, 100);
    ASSERT_EQ(Put("A000", Body("A000", 2, 100)), 0);
    PfCheckReport r = pfc_CheckFile(P("full.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_GT(r.index_length, 1406);
    for (const PfCheckFree& f : r.free_areas) EXPECT_GE(f.offset, 10u + r.index_length);
    EXPECT_EQ(Get("A000"), Body("A000", 2, 100));
    for (int i = 1; i < 100; ++i) {
        char n[9];
        wsprintfA(n, "A%03d", i);
        EXPECT_EQ(Get(n), Body(n, 1, 40)) << n;
    }

    // The same for a first record that grows, and one deleted.
    CloseAll();
    ASSERT_EQ(Create(P("full2.pan")), 0);
    for (int i = 0; i < 100; ++i) {
        char n[9];
        wsprintfA(n, "B%03d", i);
        ASSERT_EQ(Put(n, Body(n, 1, 40)), 0);
    }
    ASSERT_EQ(Put("B000", Body("B000", 2, 4000)), 0);
    ASSERT_EQ(pf_Delete(N8("B050").c_str()), 0);
    EXPECT_CHECKED(P("full2.pan"));
    EXPECT_EQ(Get("B000"), Body("B000", 2, 4000));
}

TEST_F(PfStore, NamesAndLengthsOutsideTheFormatAreRefused)
{
    ASSERT_EQ(Create(P("limits.pan")), 0);
    std::vector<u8> body(2000000, 'b');
    EXPECT_EQ(pf_Write("\0\0\0\0\0\0\0\0", body.data(), 10), PF_REFUSED);  // the free-area name
    EXPECT_EQ(pf_Write("        ", body.data(), 10), PF_REFUSED);
    EXPECT_EQ(pf_Write(nullptr, body.data(), 10), PF_REFUSED);
    EXPECT_EQ(pf_Write(N8("X").c_str(), body.data(), 0), PF_REFUSED);
    EXPECT_EQ(pf_Write(N8("X").c_str(), body.data(), -5), PF_REFUSED);
    EXPECT_EQ(pf_Write(N8("X").c_str(), body.data(), 0xFFFFF - 13), PF_REFUSED);  // 14 + body over 20 bits
    EXPECT_EQ(pf_Write(N8("X").c_str(), body.data(), 2000000), PF_REFUSED);
    EXPECT_EQ(pf_Write(N8("X").c_str(), body.data(), 0x7FFFFFFF), PF_REFUSED);  // header + body past i32
    EXPECT_EQ(pf_Write(N8("X").c_str(), body.data(), 0x7FFFFFF5), PF_REFUSED);
    EXPECT_EQ(pf_Write(N8("X").c_str(), nullptr, 10), PF_REFUSED);
    EXPECT_EQ(ReadAll(P("limits.pan")).size(), 1416u);
    EXPECT_EQ(pf_Find("\0\0\0\0\0\0\0\0"), 0);
    EXPECT_CHECKED(P("limits.pan"));
}

// A record of the largest length the format holds (1048575 bytes, written by
// another writer): its area of 1048589 bytes is longer than a free entry can
// list. Deleting it or rewriting it much shorter lists what a free entry
// holds, zeroes the whole area and keeps the file sound.
TEST_F(PfStore, TheLargestRecordOfTheFormatCanBeDeletedOrShrunk)
{
    const i32 big = 0xFFFFF;
    struct Case {
        const char* what;
        i32 new_length;  // 0: deleted
    } cases[] = {{"deleted", 0}, {"shrunk to 3 bytes", 3}, {"shrunk to 1000 bytes", 1000}};
    for (const Case& c : cases) {
        std::vector<u8> bytes(1416 + 14 + big, 0);
        wr_u16(&bytes[8], 1406);
        wr_i16(&bytes[10], 1);
        wr_i32(&bytes[12], (i32)bytes.size());
        memcpy(&bytes[16], N8("BIG").data(), 8);
        wr_u32(&bytes[24], 1416u | (0xFu << 28));
        wr_u16(&bytes[28], 0xFFFF);
        memcpy(&bytes[1416], N8("BIG").data(), 8);
        wr_u32(&bytes[1426], (u32)big);
        for (i32 k = 0; k < big; ++k) bytes[1430 + k] = (u8)(k * 7 + 1);
        WriteAll(P("big.pan"), bytes);
        ASSERT_EQ(Open(P("big.pan")), 0) << c.what;
        ASSERT_EQ(pf_Find(N8("BIG").c_str()), big) << c.what;
        pf_Unlock();
        if (c.new_length == 0) {
            EXPECT_EQ(pf_Delete(N8("BIG").c_str()), 0) << c.what;
            EXPECT_EQ(pf_Find(N8("BIG").c_str()), 0) << c.what;
        } else {
            EXPECT_EQ(Put("BIG", Body("BIG", 2, (u32)c.new_length)), 0) << c.what;
            EXPECT_EQ(Get("BIG"), Body("BIG", 2, (u32)c.new_length)) << c.what;
        }
        EXPECT_EQ(Put("AFTER", Body("AFTER", 1, 50)), 0) << c.what;
        EXPECT_EQ(Get("AFTER"), Body("AFTER", 1, 50)) << c.what;
        CloseAll();
        PfCheckReport r = pfc_CheckFile(P("big.pan").c_str());
        EXPECT_TRUE(r.ok) << c.what << ": " << pfc_Describe(r);
        std::vector<u8> after = ReadAll(P("big.pan"));
        u32 kept = c.new_length == 0 ? 1416u : 1416u + 10u + (u32)c.new_length;
        for (u32 p = kept; p < 1416u + 14u + (u32)big; ++p)
            if (after[p] != 0) {
                ADD_FAILURE() << c.what << ": byte " << p << " of the old area is not zero";
                break;
            }
    }
}

// A file with its end of data just below the 28-bit offsets: a record that
// would end past them is refused.
TEST_F(PfStore, TheEndOfDataStaysWithinTwentyEightBits)
{
    std::vector<u8> head(1416, 0);
    wr_u16(&head[8], 1406);
    wr_i32(&head[12], 0x0FFFFF00);
    WriteAll(P("edge.pan"), head);
    HANDLE h = CreateFileA(P("edge.pan").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, 0x0FFFFF00, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
    ASSERT_EQ(Open(P("edge.pan"), "w "), 0);
    EXPECT_EQ(Put("FITS", Body("FITS", 1, 200)), 0);
    EXPECT_EQ(Put("PAST", Body("PAST", 1, 100)), PF_INDEX_FULL);
    EXPECT_EQ(Get("FITS"), Body("FITS", 1, 200));
    EXPECT_EQ(pf_Find(N8("PAST").c_str()), 0);
    CloseAll();
    DeleteFileA(P("edge.pan").c_str());
}

TEST_F(PfStore, FailedWritesAreReportedAndLeaveTheOldVersion)
{
    ASSERT_EQ(Create(P("fail.pan")), 0);
    ASSERT_EQ(Put("REC", Body("REC", 1, 300)), 0);
    // A read-only file refuses every change.
    CloseAll();
    ASSERT_EQ(Open(P("fail.pan"), "  "), 0);
    std::vector<u8> before = ReadAll(P("fail.pan"));
    EXPECT_EQ(Put("REC", Body("REC", 2, 300)), PF_REFUSED);
    EXPECT_EQ(Put("NEW", Body("NEW", 1, 30)), PF_REFUSED);
    EXPECT_EQ(pf_Delete(N8("REC").c_str()), PF_REFUSED);
    EXPECT_EQ(ReadAll(P("fail.pan")), before);
    CloseAll();

    // Short writes: the record keeps its old version.
    ASSERT_EQ(Open(P("fail.pan")), 0);
    for (i32 short_by : {0, 1, 200}) {
        fio_SetWriteFault(1, short_by);
        EXPECT_EQ(Put("REC", Body("REC", 2, 600)), PF_IO_FAILED) << short_by;
        EXPECT_EQ(Get("REC"), Body("REC", 1, 300));
        fio_SetWriteFault(1, short_by);
        EXPECT_EQ(Put("NEW", Body("NEW", 1, 30)), PF_IO_FAILED) << short_by;
        EXPECT_EQ(pf_Find(N8("NEW").c_str()), 0);
    }
    fio_SetWriteFault(0, 0);
    EXPECT_CHECKED(P("fail.pan"));
    EXPECT_EQ(Put("REC", Body("REC", 3, 600)), 0);  // and then it works again
    EXPECT_EQ(Get("REC"), Body("REC", 3, 600));
    EXPECT_CHECKED(P("fail.pan"));
}

TEST_F(PfStore, DeletingNeedsAFileAndTheName)
{
    EXPECT_EQ(pf_Delete(N8("ANY").c_str()), 1);  // no file open
    ASSERT_EQ(Create(P("del.pan")), 0);
    ASSERT_EQ(Put("ANY", Body("ANY", 1, 40)), 0);
    ASSERT_EQ(Put("BOB", Body("BOB", 1, 40)), 0);
    EXPECT_EQ(pf_Delete(N8("NONE").c_str()), 1);
    EXPECT_EQ(pf_Delete(N8("ANY").c_str()), 0);
    EXPECT_EQ(pf_Find(N8("ANY").c_str()), 0);
    // BOB's area joins ANY's free one: two entries become one, and the slot
    // that falls free is zeroed in the file too.
    EXPECT_EQ(pf_Delete(N8("BOB").c_str()), 0);
    std::vector<u8> bytes = ReadAll(P("del.pan"));
    EXPECT_EQ(rd_i16(&bytes[10]), 1);
    for (int k = 16 + 14; k < 16 + 28; ++k) EXPECT_EQ(bytes[k], 0) << k;
    PfCheckReport r = pfc_CheckFile(P("del.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    ASSERT_EQ(r.free_areas.size(), 1u);
    EXPECT_EQ(r.free_areas[0].length, 100u);
}

TEST_F(PfStore, FindLooksThroughEveryOpenFile)
{
    ASSERT_EQ(Create(P("one.pan")), 0);
    ASSERT_EQ(Put("IN1", Body("IN1", 1, 20)), 0);
    ASSERT_EQ(Create(P("two.pan")), 0);
    ASSERT_EQ(Put("IN2", Body("IN2", 1, 20)), 0);
    ASSERT_EQ(Create(P("three.pan")), 0);
    ASSERT_EQ(Put("IN3", Body("IN3", 1, 20)), 0);
    ASSERT_EQ(Open(P("one.pan")), 0);

    EXPECT_EQ(pf_Find(N8("IN2").c_str()), 20);
    EXPECT_EQ(pf_CurrentSlot(), 1);
    EXPECT_EQ(std::string(pf_CurrentPath()), P("two.pan"));
    std::vector<u8> got(20);
    EXPECT_EQ(pf_Read(N8("IN2").c_str(), got.data()), 20);
    EXPECT_EQ(got, Body("IN2", 1, 20));

    ASSERT_EQ(Open(P("one.pan")), 0);
    EXPECT_EQ(pf_Find(N8("NOWHERE").c_str()), 0);
    EXPECT_EQ(pf_CurrentSlot(), 0);
    EXPECT_EQ(Get("IN1"), Body("IN1", 1, 20));  // its index is held again
    EXPECT_EQ(Get("IN3"), Body("IN3", 1, 20));
    EXPECT_EQ(pf_CurrentSlot(), 2);

    // With ?FSW '1' only the current file is searched.
    CloseAll();
    Settings("WTNFSW=1");
    ASSERT_EQ(Open(P("one.pan")), 0);
    ASSERT_EQ(Open(P("two.pan")), 0);
    EXPECT_EQ(pf_Find(N8("IN1").c_str()), 0);
    EXPECT_EQ(pf_CurrentSlot(), 1);
    EXPECT_CHECKED(P("one.pan"));
    EXPECT_CHECKED(P("two.pan"));
    EXPECT_CHECKED(P("three.pan"));
}

// ?NLK 2: a file read without locks sees a record that another writer has
// moved by its header, reads the index again and finds the new version.
TEST_F(PfStore, ReadersWithoutLocksSeeRewrittenRecords)
{
    ASSERT_EQ(Create(P("nlk.pan")), 0);
    ASSERT_EQ(Put("REC", Body("REC", 1, 100)), 0);
    ASSERT_EQ(Put("OTHER", Body("OTHER", 1, 40)), 0);
    CloseAll();
    std::vector<u8> before = ReadAll(P("nlk.pan"));
    ASSERT_EQ(Open(P("nlk.pan")), 0);
    ASSERT_EQ(Put("REC", Body("REC", 2, 200)), 0);  // moves; its old area is zeroed
    CloseAll();
    std::vector<u8> rewritten = ReadAll(P("nlk.pan"));
    WriteAll(P("nlk.pan"), before);

    Settings("WTNNLK=2");
    ASSERT_EQ(Open(P("nlk.pan"), "  "), 0);
    HANDLE h = CreateFileA(P("nlk.pan").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, rewritten.data(), (DWORD)rewritten.size(), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, rewritten.size());
    EXPECT_EQ(pf_Find(N8("REC").c_str()), 200);
    EXPECT_EQ(Get("REC"), Body("REC", 2, 200));
    EXPECT_EQ(Get("OTHER"), Body("OTHER", 1, 40));
}

// pf_Read writes no more than the buffer the length of pf_Find was for.
TEST_F(PfStore, AReadNeverPassesTheFoundLength)
{
    ASSERT_EQ(Create(P("cap.pan")), 0);
    ASSERT_EQ(Put("R", Body("R", 1, 100)), 0);
    ASSERT_EQ(pf_Find(N8("R").c_str()), 100);
    ASSERT_EQ(Put("R", Body("R", 2, 400)), 0);  // changed between find and read
    std::vector<u8> buffer(100);
    EXPECT_EQ(pf_Read(N8("R").c_str(), buffer.data()), 0);
    std::vector<u8> bigger(400);
    EXPECT_EQ(pf_Read(N8("R").c_str(), bigger.data(), 400), 400);
    EXPECT_EQ(bigger, Body("R", 2, 400));
    EXPECT_EQ(pf_Read(N8("OTHER").c_str(), bigger.data()), 0);  // never found: no length known
}

TEST_F(PfStore, AFileReopenedAfterAWriteReadsTheNewRecord)
{
    ASSERT_EQ(Create(P("re.pan")), 0);
    ASSERT_EQ(Put("MENU", Body("MENU", 1, 64)), 0);
    i32 before = 0, after = 0;
    pf_GetOsHandle(&before);
    ASSERT_EQ(pf_Reopen(), 0);
    pf_GetOsHandle(&after);
    EXPECT_NE(after, -1);
    EXPECT_EQ(pf_CurrentSlot(), 0);
    EXPECT_EQ(Get("MENU"), Body("MENU", 1, 64));
    ASSERT_EQ(Put("MENU", Body("MENU", 2, 80)), 0);
    EXPECT_EQ(Get("MENU"), Body("MENU", 2, 80));
    CloseAll();
    EXPECT_EQ(pf_Reopen(), 1);
    i32 none = 0;
    pf_GetOsHandle(&none);
    EXPECT_EQ(none, -1);
    EXPECT_CHECKED(P("re.pan"));
}

TEST_F(PfStore, TheIterationDeliversNamesBodiesAndFreeAreas)
{
    ASSERT_EQ(Create(P("iter.pan")), 0);
    ASSERT_EQ(Put("CHARLIE", Body("CHARLIE", 1, 120)), 0);
    ASSERT_EQ(Put("ALPHA", Body("ALPHA", 1, 500)), 0);
    ASSERT_EQ(Put("GONE1", Body("GONE1", 1, 30)), 0);
    ASSERT_EQ(Put("BRAVO", Body("BRAVO", 1, 250)), 0);
    ASSERT_EQ(Put("GONE2", Body("GONE2", 1, 30)), 0);
    ASSERT_EQ(pf_Delete(N8("GONE1").c_str()), 0);
    ASSERT_EQ(pf_Delete(N8("GONE2").c_str()), 0);
    PfCheckReport r = pfc_CheckFile(P("iter.pan").c_str());
    ASSERT_EQ(r.free_areas.size(), 2u);

    // Mode 0: the names in order.
    char buf[8 + 300 + 8];
    std::vector<std::string> names;
    memset(buf, ' ', 8);
    while (pf_NextName(buf, 0, nullptr, nullptr) == 0) names.push_back(std::string(buf, 8));
    EXPECT_EQ(names, (std::vector<std::string>{N8("ALPHA"), N8("BRAVO"), N8("CHARLIE")}));

    // Modes 2 and 3: the first 200 or 300 body bytes, fewer for a short body.
    struct Case {
        i16 mode;
        const char* after;
        const char* name;
        u32 length, bytes;
    } cases[] = {
        {2, "", "ALPHA", 500, 200}, {3, "", "ALPHA", 500, 300}, {3, "ALPHA", "BRAVO", 250, 250},
        {2, "BRAVO", "CHARLIE", 120, 120}, {3, "BRAVO", "CHARLIE", 120, 120},
    };
    for (const Case& c : cases) {
        memset(buf, 0x5A, sizeof buf);
        memcpy(buf, N8(c.after).data(), 8);
        if (c.after[0] == 0) memset(buf, 0, 8);
        ASSERT_EQ(pf_NextName(buf, c.mode, nullptr, nullptr), 0);
        EXPECT_EQ(std::string(buf, 8), N8(c.name));
        std::vector<u8> body = Body(c.name, 1, c.length);
        EXPECT_EQ(memcmp(buf + 8, body.data(), c.bytes), 0) << c.name << c.mode;
        EXPECT_EQ((u8)buf[8 + c.bytes], 0x5A) << c.name << c.mode;  // nothing more
    }
    memcpy(buf, N8("CHARLIE").data(), 8);
    EXPECT_EQ(pf_NextName(buf, 0, nullptr, nullptr), 1);
    memcpy(buf, N8("BETA").data(), 8);  // a name that is not there: the one after it
    ASSERT_EQ(pf_NextName(buf, 0, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(buf, 8), N8("BRAVO"));

    // Mode 1: the free areas first, then the records.
    std::vector<u32> free_seen;
    i32 offset = 0;
    i16 handle = -1;
    memset(buf, 0, 8);
    for (int guard = 0; guard < 10; ++guard) {
        ASSERT_EQ(pf_NextName(buf, 1, &handle, &offset), 0);
        if (std::string(buf, 8) != std::string(8, '\0')) break;
        free_seen.push_back((u32)offset);
        u8 area[10];
        ASSERT_EQ(fio_Seek(handle, offset, 0), offset);
        ASSERT_EQ(fio_Read(handle, area, 10), 10);
        EXPECT_EQ(std::vector<u8>(area, area + 10), std::vector<u8>(10, 0));
    }
    EXPECT_EQ(free_seen, (std::vector<u32>{r.free_areas[0].offset, r.free_areas[1].offset}));
    EXPECT_EQ(std::string(buf, 8), N8("ALPHA"));
    EXPECT_CHECKED(P("iter.pan"));
}

// ---------------------------------------------------------------------------
// Locks

// A lock taken while the file is locked already counts a level instead of
// waiting for the lock it holds itself; an iteration holds nothing between
// calls.
TEST_F(PfStore, NestedLocksDoNotWaitAndNothingStaysLocked)
{
    ASSERT_EQ(Create(P("lock.pan"), "wy"), 0);
    for (const char* n : {"A", "B", "C"}) ASSERT_EQ(Put(n, Body(n, 1, 30)), 0);
    fio_SetLockRetryDelay(5000);
    DWORD start = GetTickCount();
    ASSERT_EQ(pf_Find(N8("B").c_str()), 30);  // holds the lock
    char buf[8] = {};
    ASSERT_EQ(pf_NextName(buf, 0, nullptr, nullptr), 0);  // nested
    ASSERT_EQ(pf_Find(N8("C").c_str()), 30);              // nested
    pf_Unlock();
    std::vector<u8> got(30);
    EXPECT_EQ(pf_Read(N8("B").c_str(), got.data(), 30), 30);
    EXPECT_EQ(got, Body("B", 1, 30));
    ASSERT_EQ(Put("D", Body("D", 1, 30)), 0);
    EXPECT_LT(GetTickCount() - start, 2000u);

    // Stop an iteration early: another process can still write.
    memset(buf, 0, 8);
    ASSERT_EQ(pf_NextName(buf, 0, nullptr, nullptr), 0);
    ChildResult child = tk_RunChild("PfStoreChild.WritesOneRecord", P("lock.pan"), 20000);
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    EXPECT_EQ(Get("CHILD"), Body("CHILD", 1, 77));
    EXPECT_CHECKED(P("lock.pan"));
}

TEST(PfStoreChild, WritesOneRecord)
{
    if (!tk_IsChild()) GTEST_SKIP();
    fio_SetLockRetryDelay(10);
    ASSERT_EQ(Open(tk_ChildArg(), "wy"), 0);
    ASSERT_EQ(Put("CHILD", Body("CHILD", 1, 77)), 0);
    CloseAll();
}

// Two processes write 200 records each into one shared file.
TEST_F(PfStore, TwoProcessesShareOneFile)
{
    ASSERT_EQ(Create(P("shared.pan"), "wy"), 0);
    CloseAll();
    // Both writers open the file, then wait for one signal to start together.
    std::string go = "pfstore_go_" + std::to_string(GetCurrentProcessId());
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, go.c_str());
    ASSERT_NE(start, nullptr);
    HANDLE a = tk_StartChild("PfStoreChild.Writes200Records", go + "|" + P("shared.pan") + "|A");
    HANDLE b = tk_StartChild("PfStoreChild.Writes200Records", go + "|" + P("shared.pan") + "|B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Sleep(300);
    SetEvent(start);
    HANDLE both[2] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 60000), WAIT_OBJECT_0);
    DWORD code_a = 1, code_b = 1;
    GetExitCodeProcess(a, &code_a);
    GetExitCodeProcess(b, &code_b);
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(start);
    EXPECT_EQ(code_a, 0u);
    EXPECT_EQ(code_b, 0u);

    ASSERT_EQ(Open(P("shared.pan"), "  "), 0);
    int readable = 0;
    for (char who : {'A', 'B'}) {
        for (int i = 0; i < 200; ++i) {
            char n[9];
            wsprintfA(n, "%c%03d", who, i);
            readable += Get(n) == Body(n, 1, 30 + (i * 37) % 900) ? 1 : 0;
        }
    }
    EXPECT_EQ(readable, 400);
    PfCheckReport r = pfc_CheckFile(P("shared.pan").c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.records.size(), 400u);
}

TEST(PfStoreChild, Writes200Records)
{
    if (!tk_IsChild()) GTEST_SKIP();
    std::string arg = tk_ChildArg();
    size_t bar = arg.find('|');
    std::string go = arg.substr(0, bar);
    std::string path = arg.substr(bar + 1, arg.size() - bar - 3);
    char who = arg.back();
    fio_SetLockRetryDelay(1);
    ASSERT_EQ(Open(path, "wy"), 0);
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, go.c_str());
    ASSERT_NE(start, nullptr);
    WaitForSingleObject(start, 20000);
    CloseHandle(start);
    for (int i = 0; i < 200; ++i) {
        char n[9];
        wsprintfA(n, "%c%03d", who, i);
        ASSERT_EQ(Put(n, Body(n, 1, 30 + (i * 37) % 900)), 0) << n;
        if (i % 3 == 0) {  // rewrite some, so that areas move and free up
            ASSERT_EQ(Put(n, Body(n, 0, 10)), 0);
            ASSERT_EQ(Put(n, Body(n, 1, 30 + (i * 37) % 900)), 0);
        }
    }
    CloseAll();
}

// ---------------------------------------------------------------------------
// Crash safety

// The operations of one crash run, the same in the writer and the verifier:
// writes of new versions (longer, shorter, equal, long-header) and deletes.
struct CrashOp {
    int k;
    bool remove;
    u32 length;
};

enum { kCrashNames = 24 };

// The body length of record k in the base file.
static u32 BaseLength(int k) { return 16 + (u32)((k + 1) * 97) % 1500; }

static std::string CrashName(int k)
{
    char n[9];
    wsprintfA(n, "K%03d", k);
    return n;
}

static CrashOp NextCrashOp(std::mt19937& rng)
{
    CrashOp op;
    op.k = (int)(rng() % kCrashNames);
    op.remove = rng() % 10 == 0;
    u32 kind = rng() % 40;
    op.length = kind == 0 ? 65536 + rng() % 8000 : kind < 4 ? 16 + rng() % 8 : 16 + rng() % 2000;
    return op;
}

// The base file of every run: the records K000.. at version 1.
static std::map<std::string, u32> CrashBase(const std::string& path)
{
    std::map<std::string, u32> versions;
    EXPECT_EQ(Create(path), 0);
    for (int k = 0; k < kCrashNames; ++k) {
        EXPECT_EQ(Put(CrashName(k), Body(CrashName(k), 1, BaseLength(k))), 0);
        versions[N8(CrashName(k))] = 1;
    }
    CloseAll();
    return versions;
}

// The version of op j (counted from 0) of a run.
static u32 CrashVersion(u32 j) { return j + 2; }

// Finds a point j of the run at which the file holds exactly the state after
// op j, except that the record of op j+1 may hold its state after op j+1.
static bool MatchesSomePoint(std::map<std::string, u32> state, const std::map<std::string, u32>& file, u32 seed,
                             u32* point)
{
    // Names whose version differs between the file and the state.
    std::map<std::string, bool> differ;
    std::vector<std::string> all;
    for (int k = 0; k < kCrashNames; ++k) all.push_back(N8(CrashName(k)));
    for (auto& kv : file) all.push_back(kv.first);
    auto version_in = [](const std::map<std::string, u32>& m, const std::string& n) {
        auto it = m.find(n);
        return it == m.end() ? 0u : it->second;
    };
    size_t differing = 0;
    for (const std::string& n : all) {
        bool d = version_in(state, n) != version_in(file, n);
        if (differ.count(n) == 0) {
            differ[n] = d;
            differing += d ? 1 : 0;
        }
    }
    std::mt19937 rng(seed);
    for (u32 j = 0; j < 2000000; ++j) {
        CrashOp op = NextCrashOp(rng);
        std::string n = N8(CrashName(op.k));
        u32 next = op.remove && version_in(state, n) != 0 ? 0 : CrashVersion(j);
        // Before op j: the state after op j-1 (or the base).
        if (differing == 0 || (differing == 1 && differ[n] && version_in(file, n) == next)) {
            *point = j;
            return true;
        }
        if (next == 0)
            state.erase(n);
        else
            state[n] = next;
        bool d = next != version_in(file, n);
        differing += (d ? 1 : 0) - (differ[n] ? 1 : 0);
        differ[n] = d;
    }
    return false;
}

// Runs the ops of a seed until killed.
TEST(PfStoreChild, WritesUntilKilled)
{
    if (!tk_IsChild()) GTEST_SKIP();
    std::string arg = tk_ChildArg();
    size_t bar = arg.find('|');
    std::string path = arg.substr(0, bar);
    u32 seed = (u32)strtoul(arg.c_str() + bar + 1, nullptr, 10);
    ASSERT_EQ(Open(path), 0);
    HANDLE go = CreateFileA((path + ".go").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(go);
    std::mt19937 rng(seed);
    std::map<std::string, bool> present;
    for (int k = 0; k < kCrashNames; ++k) present[CrashName(k)] = true;
    for (u32 j = 0;; ++j) {
        CrashOp op = NextCrashOp(rng);
        std::string n = CrashName(op.k);
        if (op.remove && present[n]) {
            ASSERT_EQ(pf_Delete(N8(n).c_str()), 0);
            present[n] = false;
        } else {
            ASSERT_EQ(Put(n, Body(n, CrashVersion(j), op.length)), 0) << j;
            present[n] = true;
        }
    }
}

// Checks a file a writer left: it may hold stale bytes (its writer died
// after a commit), nothing else; every record is a whole version of the
// point the writer reached. Opening it for writing then zeroes the stale
// bytes and the checker passes.
static void ExpectCrashSafe(const std::string& path, const std::map<std::string, u32>& base, u32 seed, int* stale_runs)
{
    std::vector<u8> bytes = ReadAll(path);
    PfCheckReport r = pfc_CheckBytes(bytes.data(), (u32)bytes.size());
    EXPECT_TRUE(OnlyStaleBytes(r)) << "seed " << seed << "\n" << pfc_Describe(r);
    if (!r.ok) ++*stale_runs;
    std::map<std::string, u32> file = Versions(bytes, r);
    for (auto& kv : file) EXPECT_NE(kv.second, 0u) << "seed " << seed << ": " << kv.first << " is no whole version";
    u32 point = 0;
    EXPECT_TRUE(MatchesSomePoint(base, file, seed, &point)) << "seed " << seed << ": records of no single point";

    ASSERT_EQ(Open(path), 0);
    for (auto& kv : file) {
        std::vector<u8> got = Get(kv.first);
        EXPECT_EQ(VersionOf(kv.first, got.data(), (u32)got.size()), kv.second) << kv.first;
    }
    CloseAll();
    PfCheckReport after = pfc_CheckFile(path.c_str());
    EXPECT_TRUE(after.ok) << "seed " << seed << "\n" << pfc_Describe(after);
}

// A writer killed at random points: 100 runs from the same base file.
TEST_F(PfStore, AWriterKilledAtAnyPointLeavesWholeVersions)
{
    std::map<std::string, u32> base = CrashBase(P("base.pan"));
    std::vector<u8> base_bytes = ReadAll(P("base.pan"));
    std::mt19937 delays(20240611);
    int stale_runs = 0, killed_writing = 0;
    for (u32 run = 0; run < 100; ++run) {
        std::string path = P("crash.pan");
        WriteAll(path, base_bytes);
        DeleteFileA((path + ".go").c_str());
        u32 seed = 1000 + run;
        // The program file can be away for a moment while a build links it anew.
        HANDLE child = nullptr;
        for (int attempt = 0; attempt < 50 && child == nullptr; ++attempt) {
            if (attempt > 0) Sleep(100);
            child = tk_StartChild("PfStoreChild.WritesUntilKilled", path + "|" + std::to_string(seed));
        }
        ASSERT_NE(child, nullptr) << "run " << run << ", error " << GetLastError();
        DWORD start = GetTickCount();
        while (GetFileAttributesA((path + ".go").c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 20000 &&
               WaitForSingleObject(child, 0) == WAIT_TIMEOUT)
            Sleep(1);
        Sleep(delays() % 40);
        bool was_running = WaitForSingleObject(child, 0) == WAIT_TIMEOUT;
        TerminateProcess(child, 9);
        WaitForSingleObject(child, 10000);
        CloseHandle(child);
        ASSERT_TRUE(was_running) << "the writer stopped on its own in run " << run;
        ++killed_writing;
        ExpectCrashSafe(path, base, seed, &stale_runs);
        if (HasFailure()) break;
    }
    printf("[   INFO   ] %d writers killed, %d left stale bytes that the next open zeroed\n", killed_writing,
           stale_runs);
}

// The same in process at every write of each kind of change: the k-th
// write of the change fails as if the process had died right there.
TEST_F(PfStore, ADeathAtEveryWriteOfEachChangeLeavesWholeVersions)
{
    struct Change {
        const char* what;
        const char* name;
        i32 length;  // 0: delete
    } changes[] = {
        {"a new record", "NEW", 700},
        {"a longer body (moved)", "K003", 3000},
        {"a shorter body", "K005", 20},
        {"the same length", "K006", (i32)BaseLength(6)},
        {"a long body", "K007", 70000},
        {"a long body shrunk", "K009", 30},
        {"a delete", "K008", 0},
        {"the first record shrunk", "K000", 17},
    };
    // Two bases: K000.. with room in the index, and the same with fillers up
    // to a full index of 100 entries, where every change first grows it.
    for (bool full : {false, true}) {
        CloseAll();
        ASSERT_EQ(Create(P("base.pan")), 0);
        for (int k = 0; k < kCrashNames; ++k) {
            u32 length = k == 9 ? 66000 : BaseLength(k);
            ASSERT_EQ(Put(CrashName(k), Body(CrashName(k), 1, length)), 0);
        }
        for (int k = 0; full && k < 100 - kCrashNames; ++k) {
            char n[9];
            wsprintfA(n, "Z%03d", k);
            ASSERT_EQ(Put(n, Body(n, 1, 40)), 0);
        }
        CloseAll();
        std::vector<u8> base = ReadAll(P("base.pan"));
        ASSERT_EQ(pfc_CheckBytes(base.data(), (u32)base.size()).entry_count, full ? 100 : kCrashNames);

        for (const Change& c : changes) {
            std::string what = std::string(c.what) + (full ? " (full index)" : "");
            for (i32 k = 1; k <= 12; ++k) {
                std::string path = P("step.pan");
                WriteAll(path, base);
                ASSERT_EQ(Open(path), 0);
                std::vector<u8> old = Get(c.name);
                std::vector<u8> fresh = c.length > 0 ? Body(c.name, 2, (u32)c.length) : std::vector<u8>();
                fio_SetWriteFault(k, 0);
                i16 r = c.length > 0 ? Put(c.name, fresh) : pf_Delete(N8(c.name).c_str());
                fio_SetWriteFault(0, 0);
                CloseAll();

                std::vector<u8> bytes = ReadAll(path);
                PfCheckReport report = pfc_CheckBytes(bytes.data(), (u32)bytes.size());
                EXPECT_TRUE(OnlyStaleBytes(report)) << what << ", write " << k << "\n" << pfc_Describe(report);
                ASSERT_EQ(Open(path), 0);
                std::vector<u8> now = Get(c.name);
                EXPECT_TRUE(now == old || now == fresh) << what << ", write " << k << ": " << now.size() << " bytes";
                if (r == 0) {
                    EXPECT_EQ(now, fresh) << what << ", write " << k;  // a success is committed
                }
                for (int j = 0; j < kCrashNames; ++j) {
                    if (N8(CrashName(j)) == N8(c.name)) continue;
                    std::vector<u8> other = Get(CrashName(j));
                    EXPECT_EQ(VersionOf(CrashName(j), other.data(), (u32)other.size()), 1u)
                        << what << ", write " << k << ": " << CrashName(j);
                }
                CloseAll();
                PfCheckReport after = pfc_CheckFile(path.c_str());
                EXPECT_TRUE(after.ok) << what << ", write " << k << "\n" << pfc_Describe(after);
                if (HasFailure()) return;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged files

// A small file of a few records and a free area, as the store writes it.
static std::vector<u8> SmallFixture(const std::string& path)
{
    EXPECT_EQ(Create(path), 0);
    EXPECT_EQ(Put("PANEL1", Body("PANEL1", 1, 60)), 0);
    EXPECT_EQ(Put("GONE", Body("GONE", 1, 40)), 0);
    EXPECT_EQ(Put("MENU1", Body("MENU1", 1, 120)), 0);
    EXPECT_EQ(Put("PANEL2", Body("PANEL2", 1, 90)), 0);
    EXPECT_EQ(pf_Delete(N8("GONE").c_str()), 0);
    CloseAll();
    return ReadAll(path);
}

// Opens a damaged file, reads everything it offers and tries to write;
// whatever the damage, the store answers and never writes into the areas
// of the records the file lists, nor shrinks the file.
static void UseDamagedFile(const std::string& path, const std::vector<u8>& bytes, const std::string& what)
{
    WriteAll(path, bytes);
    PfCheckReport damaged = pfc_CheckBytes(bytes.data(), (u32)bytes.size());
    i16 opened = Open(path);
    ASSERT_TRUE(opened == 0 || opened == 2) << what << ": " << opened;
    if (opened == 0) {
        char buf[8 + 300];
        memset(buf, 0, sizeof buf);
        for (int guard = 0; guard < 200 && pf_NextName(buf, 3, nullptr, nullptr) == 0; ++guard) {
            i32 n = pf_Find(buf);
            if (n <= 0) continue;
            std::vector<u8> got((size_t)n);
            i32 read = pf_Read(buf, got.data());
            if (read == 0) continue;
            ASSERT_EQ(read, n) << what;
            // A record read is the bytes behind a header that repeats its entry.
            bool listed = false;
            for (const PfCheckRecord& rec : damaged.records) {
                if (rec.name != std::string(buf, 8) || rec.length != (u32)n) continue;
                u64 start = (u64)rec.offset + rec.header_size;
                listed = listed || (start + (u32)n <= bytes.size() && memcmp(got.data(), &bytes[start], (size_t)n) == 0);
            }
            EXPECT_TRUE(listed) << what << ": a read of " << n << " bytes that the file does not hold";
        }
        i32 offset = 0;
        i16 handle = -1;
        memset(buf, 0, 8);
        for (int guard = 0; guard < 200 && pf_NextName(buf, 1, &handle, &offset) == 0; ++guard) {
        }
        i16 w = Put("ADDED", Body("ADDED", 1, 50));
        EXPECT_TRUE(w == 0 || w == PF_DAMAGED || w == PF_INDEX_FULL) << what << ": " << w;
        if (w == 0) {
            EXPECT_EQ(Get("ADDED"), Body("ADDED", 1, 50)) << what;
        }
    }
    CloseAll();
    std::vector<u8> after = ReadAll(path);
    ASSERT_GE(after.size(), bytes.size()) << what;
    for (const PfCheckRecord& rec : damaged.records) {
        u64 from = rec.offset, to = std::min<u64>((u64)rec.offset + rec.header_size + rec.length, bytes.size());
        for (u64 p = from; p < to; ++p)
            if (after[p] != bytes[p]) {
                ADD_FAILURE() << what << ": byte " << p << " of record " << rec.name << " changed";
                return;
            }
    }
}

TEST_F(PfStore, ATruncatedFileAnswersAndWritesNothingOutside)
{
    std::vector<u8> fixture = SmallFixture(P("small.pan"));
    ASSERT_LT(fixture.size(), 2000u);
    for (size_t cut = 0; cut < fixture.size(); ++cut) {
        UseDamagedFile(P("cut.pan"), std::vector<u8>(fixture.begin(), fixture.begin() + (long)cut),
                       "cut at " + std::to_string(cut));
        if (HasFailure()) return;
    }
}

TEST_F(PfStore, RandomByteFlipsAnswerAndWriteNothingOutside)
{
    std::vector<u8> fixture = SmallFixture(P("small.pan"));
    std::mt19937 rng(77);
    for (int round = 0; round < 3000; ++round) {
        std::vector<u8> bytes = fixture;
        int flips = 1 + (int)(rng() % 4);
        std::string what = "round " + std::to_string(round) + ":";
        for (int f = 0; f < flips; ++f) {
            // Half of the flips hit the index head and entries.
            size_t at = rng() % 2 ? rng() % (16 + 14 * 4) : rng() % bytes.size();
            u8 mask = (u8)(1u << (rng() % 8));
            if (rng() % 4 == 0) mask = (u8)rng();
            bytes[at] ^= mask ? mask : 1;
            what += " " + std::to_string(at);
        }
        UseDamagedFile(P("flip.pan"), bytes, what);
        if (HasFailure()) return;
    }
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(PfStore, SiblingPathsAndSlashes)
{
    char text[] = "a/b/c.pan";
    pf_SlashesToBackslashes(text, 4);
    EXPECT_STREQ(text, "a\\b\\c.pan");
    EXPECT_EQ(pf_SetPathStem("MYAPP   "), 0);
    EXPECT_STREQ(pf_SiblingPath("cur"), "MYAPP.cur");
    EXPECT_STREQ(pf_SiblingPath("ico"), "MYAPP.ico");
    EXPECT_STREQ(pf_SiblingPath("x.y"), "MYAPP.x.y");
    EXPECT_STREQ(pf_SiblingPath("z"), "MYAPP.z");  // the stem does not take the extension's dot
}

// The first file a process opens sets the stem; a '.' of a directory name
// is no extension.
TEST(PfStoreChild, PrintsTheStemOfTheFirstFile)
{
    if (!tk_IsChild()) GTEST_SKIP();
    std::string dir = tk_ChildArg();
    ASSERT_EQ(Create(dir + "app.v2\\panels", "w "), 0);
    ASSERT_EQ(Create(dir + "app.v2\\other.pan", "w "), 0);
    printf("stem=[%s]\n", pf_SiblingPath("cur"));
    CloseAll();
}

TEST_F(PfStore, TheStemIsCutInTheFileNameOnly)
{
    CreateDirectoryA(P("app.v2").c_str(), nullptr);
    ChildResult child = tk_RunChild("PfStoreChild.PrintsTheStemOfTheFirstFile", dir);
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    EXPECT_NE(child.output.find("stem=[" + dir + "app.v2\\panels.cur]"), std::string::npos) << child.output;
}

// ---------------------------------------------------------------------------
// Swap file

TEST_F(PfStore, TheSwapFileKeepsSeveralBodiesOfThisProcess)
{
    std::vector<u8> a = Body("A", 1, 5000), b = Body("B", 1, 65535), c = Body("C", 1, 300);
    ASSERT_EQ(pf_SwapWrite(1, a.data(), (i32)a.size()), 0);
    ASSERT_EQ(pf_SwapWrite(2, b.data(), (i32)b.size()), 0);
    ASSERT_EQ(pf_SwapWrite(3, c.data(), (i32)c.size()), 0);
    std::string path = pf_SwapPath();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    EXPECT_EQ(path.rfind(temp, 0), 0u) << path;  // in the temp folder
    EXPECT_EQ(path.find("pan_file.tmp"), std::string::npos);

    std::vector<u8> got(70000);
    EXPECT_EQ(pf_SwapRead(2, nullptr), 65535);
    EXPECT_EQ(pf_SwapRead(2, got.data()), 65535);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), got.begin()));
    EXPECT_EQ(pf_SwapRead(1, got.data()), 5000);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));

    // Replacing a body keeps the others; a body above 65535 bytes is not taken.
    std::vector<u8> a2 = Body("A", 2, 9000);
    ASSERT_EQ(pf_SwapWrite(1, a2.data(), (i32)a2.size()), 0);
    std::vector<u8> huge = Body("H", 1, 70000);
    EXPECT_EQ(pf_SwapWrite(4, huge.data(), (i32)huge.size()), 1);
    EXPECT_EQ(pf_SwapRead(4, nullptr), 0);
    EXPECT_EQ(pf_SwapRead(1, got.data()), 9000);
    EXPECT_TRUE(std::equal(a2.begin(), a2.end(), got.begin()));
    EXPECT_EQ(pf_SwapRead(3, got.data()), 300);
    EXPECT_TRUE(std::equal(c.begin(), c.end(), got.begin()));

    pf_SwapDelete(1);
    pf_SwapDelete(2);
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    pf_SwapDelete(3);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);  // gone with the last body
    EXPECT_EQ(pf_SwapRead(3, nullptr), 0);
}
