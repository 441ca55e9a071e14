// Panel file format and index: entry packing, search order, free-area merges,
// removal, and the growth of the index into the data behind it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/store/fileio.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/pfindex.h"
#include "runtime/testkit.h"

// ---------------------------------------------------------------------------
// Fixture files, built byte by byte

static std::string Name8(const std::string& s)
{
    std::string n = s.substr(0, 8);
    n.resize(8, ' ');
    return n;
}

// A panel file image: the index head, entries kept sorted, records appended.
struct Image {
    std::vector<u8> bytes;

    explicit Image(u16 index_length = 1406)
    {
        bytes.assign(10 + index_length, 0);
        wr_u16(&bytes[8], index_length);
        wr_i32(&bytes[12], 10 + index_length);
    }
    i16 count() const { return rd_i16(&bytes[10]); }
    i32 end() const { return rd_i32(&bytes[12]); }
    u8* entry(int i) { return &bytes[16 + 14 * i]; }

    // Inserts an entry keeping names ascending and free entries first by offset.
    void list(const u8* name8, u32 offset, u32 length)
    {
        int n = count(), at = 0;
        bool is_free = true;
        for (int k = 0; k < 8; ++k) is_free = is_free && name8[k] == 0;
        while (at < n) {
            const u8* e = entry(at);
            bool e_free = true;
            for (int k = 0; k < 8; ++k) e_free = e_free && e[k] == 0;
            if (is_free ? (e_free && (rd_u32(e + 8) & 0x0FFFFFFF) < offset) : (e_free || memcmp(e, name8, 8) < 0))
                ++at;
            else
                break;
        }
        memmove(entry(at + 1), entry(at), 14 * (n - at));
        memcpy(entry(at), name8, 8);
        wr_u32(entry(at) + 8, offset | ((length >> 16) << 28));
        wr_u16(entry(at) + 12, (u16)length);
        wr_i16(&bytes[10], (i16)(n + 1));
    }

    // Appends a record whose body bytes are `fill`.
    void record(const std::string& name, u32 length, u8 fill = 'x')
    {
        std::string n = Name8(name);
        u32 offset = (u32)end();
        u32 header = length < 65536 ? 10 : 14;
        bytes.resize(offset + header + length, fill);
        memcpy(&bytes[offset], n.data(), 8);
        if (header == 10) {
            wr_u16(&bytes[offset + 8], (u16)length);
        } else {
            wr_u16(&bytes[offset + 8], 0);
            wr_u32(&bytes[offset + 10], length);
        }
        list((const u8*)n.data(), offset, length);
        wr_i32(&bytes[12], (i32)bytes.size());
    }

    // Appends a zeroed free area.
    void free_area(u32 length)
    {
        u32 offset = (u32)end();
        bytes.resize(offset + length, 0);
        static const u8 zero[8] = {};
        list(zero, offset, length);
        wr_i32(&bytes[12], (i32)bytes.size());
    }
};

static std::vector<u8> ReadAll(const std::string& path) { return tk_ReadFile(path); }

static void WriteAll(const std::string& path, const std::vector<u8>& bytes)
{
    ASSERT_TRUE(tk_WriteFile(path, bytes)) << path;
}


// Each test writes its image to a file, opens it and holds its index.
class PfIndex : public testing::Test {
protected:
    std::string dir;
    std::string path;
    i16 slot = -1;

    void SetUp() override
    {
        tk_ClearBoxes();
        dir = tk_TempDir("pfindex");
        path = dir + "index.pan";
    }
    void TearDown() override
    {
        pf_FreeIndexBuffer();
        if (slot >= 0) fio_Close(slot);
        tk_RemoveDir(dir);
    }
    void Load(const Image& image)
    {
        WriteAll(path, image.bytes);
        slot = fio_Open(path.c_str(), FIO_READWRITE);
        ASSERT_GE(slot, 0);
        ASSERT_EQ(pf_ReadIndex(slot), PF_OK);
    }
    void Close()
    {
        pf_FreeIndexBuffer();
        fio_Close(slot);
        slot = -1;
    }
    // The free entries as (offset, length), in index order.
    static std::vector<std::pair<u32, i32>> FreeEntries()
    {
        std::vector<std::pair<u32, i32>> out;
        for (i32 i = 0; i < pf_EntryCount() && pf_EntryIsFree(pf_Entry(i)); ++i)
            out.push_back({pf_EntryOffset(pf_Entry(i)), pf_EntryLength(pf_Entry(i))});
        return out;
    }
};

// ---------------------------------------------------------------------------
// Entries and headers

TEST(PfEntry, LengthsAboveSixteenBitsUseTheTopFourOffsetBits)
{
    struct Case {
        u32 offset;
        i32 length;
        u32 word;  // the u32 as stored
        u16 low;
    } cases[] = {
        {1416, 100, 1416, 100},
        {1416, 65535, 1416, 65535},
        {1416, 65536, 1416 | 0x10000000u, 0},
        {1416, 70000, 1416 | 0x10000000u, 4464},
        {0x0FFFFFFF, 0xFFFFF, 0xFFFFFFFFu, 0xFFFF},
    };
    for (const Case& c : cases) {
        u8 e[14] = {};
        pf_SetEntryOffset(e, c.offset);
        pf_SetEntryLength(e, c.length);
        EXPECT_EQ(rd_u32(e + 8), c.word) << c.length;
        EXPECT_EQ(rd_u16(e + 12), c.low) << c.length;
        EXPECT_EQ(pf_EntryOffset(e), c.offset);
        EXPECT_EQ(pf_EntryLength(e), c.length);
    }
    // A shorter length clears the high bits again and keeps the offset.
    u8 e[14] = {};
    pf_SetEntryOffset(e, 5000);
    pf_SetEntryLength(e, 70000);
    pf_SetEntryLength(e, 100);
    EXPECT_EQ(rd_u32(e + 8), 5000u);
    EXPECT_EQ(pf_EntryLength(e), 100);
}

TEST(PfEntry, HeadersTakeTheLongFormFrom65536Bytes)
{
    u8 h[14];
    memset(h, 0xEE, sizeof h);
    EXPECT_EQ(pf_HeaderSize(65535), 10);
    EXPECT_EQ(pf_BuildHeader(h, 65535), 10);
    EXPECT_EQ(rd_u16(h + 8), 65535);
    EXPECT_EQ(h[10], 0xEE);  // nothing behind the short form
    EXPECT_EQ(pf_HeaderLength(h), 65535);

    EXPECT_EQ(pf_HeaderSize(70000), 14);
    EXPECT_EQ(pf_BuildHeader(h, 70000), 14);
    EXPECT_EQ(rd_u16(h + 8), 0);
    EXPECT_EQ(rd_u32(h + 10), 70000u);
    EXPECT_EQ(pf_HeaderLength(h), 70000);
}

// ---------------------------------------------------------------------------
// Search

TEST_F(PfIndex, SearchComparesNamesAsUnsignedBytes)
{
    Image image;
    image.record("BETA", 5);
    image.record("ALPHA", 5);
    image.record("\xC4RGER", 5);  // a byte above 127 sorts after every letter
    image.record("ZULU", 5);
    Load(image);

    i32 position = 0;
    EXPECT_EQ(pf_SearchIndex(Name8("ALPHA").c_str(), &position), 1);
    EXPECT_EQ(position, 16);
    EXPECT_EQ(pf_SearchIndex(Name8("ZULU").c_str(), &position), 1);
    EXPECT_EQ(position, 16 + 2 * 14);
    EXPECT_EQ(pf_SearchIndex(Name8("\xC4RGER").c_str(), &position), 1);
    EXPECT_EQ(position, 16 + 3 * 14);
    EXPECT_EQ(pf_SearchIndex(Name8("CHARLIE").c_str(), &position), 0);
    EXPECT_EQ(position, 16 + 2 * 14);  // where it would go
    EXPECT_EQ(pf_SearchIndex("\0\0\0\0\0\0\0\0", &position), 0);  // the free-area name is no record
}

TEST_F(PfIndex, SearchOfAnEmptyIndexPointsAtTheFirstSlot)
{
    Load(Image());
    i32 position = -1;
    EXPECT_EQ(pf_SearchIndex(Name8("ANY").c_str(), &position), 0);
    EXPECT_EQ(position, 16);
}

// ---------------------------------------------------------------------------
// Free areas

// Areas 1, 2, 3 lie back to back from the first data position; they are
// freed in the order given and the free entries that result are compared.
TEST_F(PfIndex, FreeAreasMergeIntoOneNeighbourAtMost)
{
    struct Case {
        std::vector<int> order;
        std::vector<std::pair<int, int>> expected;  // (first area, last area) of each free entry
    } cases[] = {
        {{1, 2}, {{1, 2}}},
        {{2, 1}, {{1, 2}}},
        {{1, 3, 2}, {{1, 2}, {3, 3}}},  // no merge joins three areas
        {{3, 1, 2}, {{1, 2}, {3, 3}}},
        {{2, 3, 1}, {{1, 3}}},  // 2 and 3 are one area already: a merge of two
        {{1, 3}, {{1, 1}, {3, 3}}},
    };
    const u32 base = 1416;
    const i32 size[4] = {0, 110, 60, 200};
    u32 start[4] = {0, base, base + 110, base + 170};
    for (const Case& c : cases) {
        Image image;
        image.record("A1", 100);
        image.record("A2", 50);
        image.record("A3", 190);
        Load(image);
        // Take the records out of the index the way a delete does.
        for (int a : c.order) {
            i32 position;
            ASSERT_EQ(pf_SearchIndex(Name8("A" + std::to_string(a)).c_str(), &position), 1);
            pf_RemoveIndexEntry(position);
            ASSERT_GE(pf_AddIndexEntry(nullptr, 0, start[a], size[a]), 0);
        }
        std::vector<std::pair<u32, i32>> want;
        for (auto& span : c.expected) {
            i32 length = 0;
            for (int a = span.first; a <= span.second; ++a) length += size[a];
            want.push_back({start[span.first], length});
        }
        EXPECT_EQ(FreeEntries(), want) << "order of " << c.order.size() << " starting " << c.order[0];
        EXPECT_EQ(pf_CheckIndex(1 << 20), PF_OK);
        Close();
    }
}

// A free area between two free neighbours joins the one in front only; the
// one behind keeps its place, so no byte is listed twice.
TEST_F(PfIndex, AnAreaBetweenTwoFreeAreasIsNeverListedTwice)
{
    Image image;
    image.free_area(100);
    image.record("MIDDLE", 40);
    image.free_area(100);
    Load(image);
    i32 position;
    ASSERT_EQ(pf_SearchIndex(Name8("MIDDLE").c_str(), &position), 1);
    pf_RemoveIndexEntry(position);
    EXPECT_EQ(pf_AddIndexEntry(nullptr, 0, 1516, 50), 0);
    std::vector<std::pair<u32, i32>> want = {{1416, 150}, {1566, 100}};
    EXPECT_EQ(FreeEntries(), want);
    EXPECT_EQ(pf_CheckIndex(1 << 20), PF_OK);
}

TEST_F(PfIndex, MergedFreeAreasStayBelowTwentyBits)
{
    Image image;
    image.free_area(1000);
    Load(image);
    // An area that would make the sum reach 1048576 gets its own entry.
    const i32 big = 0x100000 - 1000;
    EXPECT_EQ(pf_AddIndexEntry(nullptr, 0, 2416, big), 1);
    std::vector<std::pair<u32, i32>> want = {{1416, 1000}, {2416, big}};
    EXPECT_EQ(FreeEntries(), want);
    // A small one behind it still merges.
    EXPECT_EQ(pf_AddIndexEntry(nullptr, 0, 2416 + (u32)big, 10), 0);
    EXPECT_EQ(FreeEntries()[1], (std::pair<u32, i32>{2416, big + 10}));
}

TEST_F(PfIndex, RemovalZeroesTheSlotThatFallsFree)
{
    Image image;
    image.record("A", 1);
    image.record("B", 1);
    image.record("C", 1);
    Load(image);
    i32 position;
    ASSERT_EQ(pf_SearchIndex(Name8("A").c_str(), &position), 1);
    pf_RemoveIndexEntry(position);
    EXPECT_EQ(pf_EntryCount(), 2);
    EXPECT_EQ(std::string((const char*)pf_Entry(0), 8), Name8("B"));
    const u8* freed = pf_IndexBuffer() + 16 + 2 * 14;
    for (int k = 0; k < 14; ++k) EXPECT_EQ(freed[k], 0) << k;
}

TEST_F(PfIndex, RecordEntriesRefuseTheFreeNameAndDuplicates)
{
    Image image;
    image.record("A", 1);
    Load(image);
    EXPECT_EQ(pf_AddIndexEntry("\0\0\0\0\0\0\0\0", 0, 2000, 5), -PF_REFUSED);
    EXPECT_EQ(pf_AddIndexEntry(Name8("A").c_str(), 0, 2000, 5), -PF_REFUSED);
    EXPECT_EQ(pf_AddIndexEntry(Name8("B").c_str(), 0, 2000, 0), -PF_REFUSED);
    EXPECT_EQ(pf_AddIndexEntry(Name8("B").c_str(), 0, 2000, 0x100000), -PF_REFUSED);
    EXPECT_EQ(pf_EntryCount(), 1);
}

// ---------------------------------------------------------------------------
// Growth

// 100 records fill a new index; adding the 101st moves the first record
// (500 bytes at 1416) to the end and gives its 510 bytes to the index.
TEST_F(PfIndex, TheHundredAndFirstEntryGrowsTheIndexByTheFirstArea)
{
    Image image;
    image.record("R000", 500, 'f');
    for (int i = 1; i < 100; ++i) image.record("R" + std::string(i < 10 ? "00" : "0") + std::to_string(i), 20);
    Load(image);
    ASSERT_TRUE(pf_IndexIsFull());
    i32 old_end = pf_EndOfData();

    ASSERT_EQ(pf_AddIndexEntry(Name8("R100").c_str(), 0, (u32)old_end, 30), 1);
    EXPECT_EQ(pf_IndexLength(), 1916);
    EXPECT_EQ(pf_Capacity(), 136);
    EXPECT_EQ(pf_EntryCount(), 101);
    i32 position;
    ASSERT_EQ(pf_SearchIndex(Name8("R000").c_str(), &position), 1);
    EXPECT_EQ(pf_EntryOffset(pf_IndexBuffer() + position), (u32)old_end);
    EXPECT_EQ(pf_EndOfData(), old_end + 510);
    // The new record's place was the old end of data: it went behind the moved one.
    ASSERT_EQ(pf_SearchIndex(Name8("R100").c_str(), &position), 1);
    EXPECT_EQ(pf_EntryOffset(pf_IndexBuffer() + position), (u32)(old_end + 510));

    // Put the new record's bytes where its entry says, commit, and check.
    std::vector<u8> rec(40, 'n');
    memcpy(rec.data(), Name8("R100").data(), 8);
    wr_u16(&rec[8], 30);
    ASSERT_EQ(pf_WriteAt(slot, (u32)(old_end + 510), rec.data(), 40), PF_OK);
    pf_SetEndOfData(old_end + 550);
    ASSERT_EQ(pf_WriteIndex(), PF_OK);
    Close();
    PfCheckReport r = pfc_CheckFile(path.c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    std::vector<u8> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), (size_t)old_end + 510);
    EXPECT_EQ(bytes[old_end + 10], 'f');  // the moved body
    EXPECT_EQ(std::string((const char*)&bytes[old_end], 8), Name8("R000"));
}

// A free area at the first data position moves behind the other free
// entries, which stay in offset order.
TEST_F(PfIndex, AFreeAreaAtTheFirstDataPositionMovesBehindTheOtherFreeEntries)
{
    Image image(6 + 14 * 3);
    image.free_area(30);
    image.record("A", 10);
    image.free_area(20);
    Load(image);
    u32 first = (u32)pf_FirstDataPosition();
    u32 old_end = (u32)pf_EndOfData();
    PfGrowth growth;
    ASSERT_EQ(pf_GrowIndex(&growth), PF_OK);
    EXPECT_EQ(growth.moved_from, first);
    EXPECT_EQ(growth.moved_to, old_end);
    EXPECT_EQ(growth.moved_size, 30);
    std::vector<std::pair<u32, i32>> want = {{first + 30 + 20, 20}, {old_end, 30}};
    EXPECT_EQ(FreeEntries(), want);
    Close();
    PfCheckReport r = pfc_CheckFile(path.c_str());
    EXPECT_TRUE(r.problems.size() == 1 && r.problems[0].find("index_length") != std::string::npos)
        << pfc_Describe(r);  // only the small fixture index itself is unusual
}

// At the largest index (4679 entries) nothing can grow: the addition is
// refused and the file stays as it was.
TEST_F(PfIndex, AFullIndexOfTheLargestSizeRefusesTheAddition)
{
    Image image(65516);
    for (int i = 0; i < 4679; ++i) {
        char n[9];
        wsprintfA(n, "N%07d", i);
        image.record(n, 1);
    }
    Load(image);
    ASSERT_TRUE(pf_IndexIsFull());
    std::vector<u8> before = ReadAll(path);
    tk_ClearBoxes();
    EXPECT_EQ(pf_AddIndexEntry(Name8("ZZZ").c_str(), 0, (u32)pf_EndOfData(), 5), -PF_INDEX_FULL);
    EXPECT_EQ(pf_EntryCount(), 4679);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Please run compression program");
    EXPECT_EQ(tk_Boxes()[0].caption, "Low index space warning");
    Close();
    EXPECT_EQ(ReadAll(path), before);
}

// With 4670 entries in a full index the warning is shown and the addition
// still succeeds, since the index can grow once more.
TEST_F(PfIndex, LowIndexSpaceWarnsAndStillGrows)
{
    Image image(6 + 14 * 4670);
    for (int i = 0; i < 4670; ++i) {
        char n[9];
        wsprintfA(n, "N%07d", i);
        image.record(n, 200);
    }
    Load(image);
    tk_ClearBoxes();
    EXPECT_EQ(pf_AddIndexEntry(nullptr, 0, (u32)pf_EndOfData() + 500, 7), 1);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Please run compression program");
    // The index took 130 of the first record's 210 bytes (up to 65526); the
    // other 80 are listed nowhere and zero.
    EXPECT_EQ(pf_IndexLength(), 65516);
    EXPECT_EQ(pf_Capacity(), 4679);
}

// The growth reads only the entries in use, and an entry that starts inside
// the index marks the file as damaged: nothing is moved or written.
TEST_F(PfIndex, GrowthRefusesAnEntryInsideTheIndex)
{
    Image image(6 + 14 * 3);
    image.record("A", 10);
    image.record("B", 10);
    wr_u32(image.entry(0) + 8, 30);  // A "starts" inside the index record
    // A stray entry behind entry_count that claims the first data position.
    memcpy(image.entry(2), "ZZZZZZZZ", 8);
    wr_u32(image.entry(2) + 8, 58);
    wr_u16(image.entry(2) + 12, 10);
    Load(image);
    std::vector<u8> before = ReadAll(path);
    EXPECT_EQ(pf_GrowIndex(), PF_DAMAGED);
    EXPECT_EQ(pf_IndexLength(), 6 + 14 * 3);
    Close();
    EXPECT_EQ(ReadAll(path), before);

    // The same through an addition to a full index.
    Image full(6 + 14 * 2);
    full.record("A", 10);
    full.record("B", 10);
    wr_u32(full.entry(1) + 8, 20);
    Load(full);
    before = ReadAll(path);
    EXPECT_EQ(pf_AddIndexEntry(Name8("C").c_str(), 0, (u32)pf_EndOfData(), 3), -PF_DAMAGED);
    Close();
    EXPECT_EQ(ReadAll(path), before);
}

// Bytes at the first data position that no entry lists (the rest of an
// earlier capped growth, say) are taken over by the index as they are.
TEST_F(PfIndex, UnlistedBytesAtTheFirstDataPositionJoinTheIndex)
{
    Image image(6 + 14 * 2);
    image.record("A", 10);
    image.record("B", 10);
    // A goes: its area (44..64) is listed nowhere and zero.
    memset(&image.bytes[44], 0, 20);
    memmove(image.entry(0), image.entry(1), 14);
    memset(image.entry(1), 0, 14);
    wr_i16(&image.bytes[10], 1);
    Load(image);
    ASSERT_EQ(pf_GrowIndex(), PF_OK);
    EXPECT_EQ(pf_IndexLength(), 34 + 20);
    i32 position;
    ASSERT_EQ(pf_SearchIndex(Name8("B").c_str(), &position), 1);
    EXPECT_EQ(pf_EntryOffset(pf_IndexBuffer() + position), 64u);  // B did not move
    Close();
    std::vector<u8> bytes = ReadAll(path);
    EXPECT_EQ(rd_u16(&bytes[8]), 54);
}

TEST_F(PfIndex, ZeroingWritesExactlyTheArea)
{
    Image image;
    image.record("A", 2000, 'a');
    Load(image);
    ASSERT_EQ(pf_ZeroArea(1416 + 5, 1500), PF_OK);
    Close();
    std::vector<u8> bytes = ReadAll(path);
    EXPECT_EQ(bytes[1416 + 4], ' ');  // the header's name
    for (u32 k = 1416 + 5; k < 1416 + 1505; ++k) ASSERT_EQ(bytes[k], 0) << k;
    EXPECT_EQ(bytes[1416 + 1505], 'a');
    EXPECT_EQ(bytes.size(), 1416u + 2010);
}

// ---------------------------------------------------------------------------
// Reading and checking an index

TEST_F(PfIndex, ACheckedIndexRejectsEveryInconsistency)
{
    struct Case {
        const char* what;
        void (*damage)(Image&);
    } cases[] = {
        {"records out of order", [](Image& m) {
             u8 t[14];
             memcpy(t, m.entry(1), 14);
             memcpy(m.entry(1), m.entry(2), 14);
             memcpy(m.entry(2), t, 14);
         }},
        {"a duplicate name", [](Image& m) { memcpy(m.entry(2), m.entry(1), 8); }},
        {"a free entry among records", [](Image& m) { memset(m.entry(2), 0, 8); }},
        {"overlapping records", [](Image& m) { wr_u32(m.entry(2) + 8, rd_u32(m.entry(1) + 8) + 4); }},
        {"an area past the end of data", [](Image& m) { wr_i32(&m.bytes[12], m.end() - 1); }},
        {"a body of length 0", [](Image& m) { wr_u16(m.entry(1) + 12, 0); }},
        {"end of data past the file", [](Image& m) { wr_i32(&m.bytes[12], m.end() + 1); }},
    };
    for (const Case& c : cases) {
        Image image;
        image.free_area(16);
        image.record("A", 10);
        image.record("B", 10);
        image.record("C", 10);
        c.damage(image);
        Load(image);
        EXPECT_EQ(pf_CheckIndex((i32)image.bytes.size()), PF_DAMAGED) << c.what;
        Close();
    }
    Image sound;
    sound.free_area(16);
    sound.record("A", 10);
    Load(sound);
    EXPECT_EQ(pf_CheckIndex((i32)sound.bytes.size()), PF_OK);
}
