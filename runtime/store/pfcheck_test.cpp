// The panel file checker: valid files pass with the right summary, each kind
// of damage is caught with its own problem line, and damaged, truncated or
// random images never crash it, never make it read past the image, and
// always let it finish.
#include <gtest/gtest.h>
#include <windows.h>

#include <cassert>
#include <functional>
#include <string>
#include <vector>

#include "runtime/store/pfcheck_tool.h"
#include "runtime/testkit.h"

// ---------------------------------------------------------------------------
// Building panel file images byte by byte.

typedef std::vector<u8> Image;

// Pads with spaces to NAME_LEN, so "ALPHA" becomes "ALPHA" and three spaces; a longer name is cut.
// An empty name would give all spaces, not the zero bytes that mark a free entry, so AddEntry
// takes an empty string for those instead.
static std::string Name8(const char* name)
{
    std::string padded(name);
    padded.resize(NAME_LEN, ' ');
    return padded;
}

static i16 Count(const Image& f) { return rd_i16(&f[10]); }
static i32 EndOfData(const Image& f) { return rd_i32(&f[12]); }
// Entries start behind the 16-byte head, 14 bytes each: entry 2 is at 44. With i equal to the
// count this is the end of the last entry, so five entries end at 86.
static u32 EntryPos(int i) { return 16 + 14 * (u32)i; }

// An empty file whose index record has `index_length` bytes after its
// length field; end_of_data is right behind the index.
static Image NewFile(u16 index_length = 1406)
{
    // The 10 bytes are the zero name and the length field, which index_length does not count. The
    // default gives 10 + 1406 = 1416 bytes, with room for (1406 - 6) / 14 = 100 entries.
    Image f(10 + (size_t)index_length, 0);
    wr_u16(&f[8], index_length);
    wr_i16(&f[10], 0);
    wr_i32(&f[12], 10 + index_length);
    return f;
}

static void WriteEntry(Image& f, int i, const std::string& name, u32 offset, u32 length)
{
    // A non-empty name must hold at least NAME_LEN bytes, because that many are copied. An empty
    // one leaves the name bytes zero, which is what makes the entry a free area.
    u8* e = &f[EntryPos(i)];
    memset(e, 0, 14);
    if (!name.empty()) memcpy(e, name.data(), NAME_LEN);
    // The length is split: bits 16-19 share a word with the 28-bit offset and the low 16 bits
    // follow. For 70000 the word gets 1 in its top four bits and the u16 gets 70000 - 65536 =
    // 4464. Length bits from 20 up are shifted out, so callers stay at or below 1048575.
    wr_u32(e + 8, (offset & 0x0FFFFFFFu) | ((length >> 16) << 28));
    wr_u16(e + 12, (u16)(length & 0xFFFF));
}

static bool EntryIsFree(const Image& f, int i)
{
    static const u8 zeros[NAME_LEN] = {};
    return memcmp(&f[EntryPos(i)], zeros, NAME_LEN) == 0;
}

// Adds an index entry where the store keeps it: free entries (empty name)
// first in offset order, then the names ascending as unsigned bytes.
static void AddEntry(Image& f, const std::string& name, u32 offset, u32 length)
{
    int count = Count(f);
    int at = 0;
    while (at < count) {
        bool free = EntryIsFree(f, at);
        if (name.empty()) {
            // A free entry stops at the first record entry or the first free entry with a greater
            // offset, so it always lands within the leading free group.
            if (!free || (rd_u32(&f[EntryPos(at) + 8]) & 0x0FFFFFFFu) > offset) break;
        } else if (!free && memcmp(&f[EntryPos(at)], name.data(), NAME_LEN) > 0) {
            // Free entries are stepped over, and the search ends at the first greater name. An
            // equal name does not stop it, so a duplicate would go in behind its twin.
            break;
        }
        ++at;
    }
    // The slot after the new entry must not start beyond the index record. With 99 entries
    // present, EntryPos(100) is 1416 and still fits the default index; a 101st entry does not. A
    // failed ASSERT leaves only this helper, with the entry not added.
    ASSERT_LE(EntryPos(count + 1), 10u + rd_u16(&f[8])) << "the test image's index is full";
    // The entries behind the insertion point move up one slot first, otherwise WriteEntry would
    // overwrite the one at that place. Source and target overlap, hence memmove.
    memmove(&f[EntryPos(at + 1)], &f[EntryPos(at)], 14 * (size_t)(count - at));
    WriteEntry(f, at, name, offset, length);
    wr_i16(&f[10], (i16)(count + 1));
}

// Appends a record (header and a body of non-zero pattern bytes) at
// end_of_data and lists it; answers its offset.
static u32 AppendRecord(Image& f, const char* name, u32 length)
{
    // New data goes at end_of_data, not at the vector's end, and the resize then makes the two
    // agree. Bytes placed behind end_of_data beforehand would be overwritten or cut off.
    u32 offset = (u32)EndOfData(f);
    std::string n = Name8(name);
    u32 header = length < 65536 ? 10 : 14;
    f.resize(offset + header + length, 0);
    memcpy(&f[offset], n.data(), NAME_LEN);
    if (header == 10) {
        wr_u16(&f[offset + 8], (u16)length);
    } else {
        // A zero in the u16 announces the long header, whose real length follows as a u32. This is
        // unambiguous because a short header never states length 0.
        wr_u16(&f[offset + 8], 0);
        wr_u32(&f[offset + 10], length);
    }
    // The pattern runs from 0x41 to 0x57 and never hits zero, so body bytes that end up in a free
    // area or an unlisted gap through damage show as non-zero there.
    for (u32 i = 0; i < length; ++i) f[offset + header + i] = (u8)(0x41 + i % 23);
    wr_i32(&f[12], (i32)(offset + header + length));
    AddEntry(f, n, offset, length);
    return offset;
}

// Appends `length` zero bytes at end_of_data, listed as a free area or not.
static u32 AppendZeros(Image& f, u32 length, bool listed)
{
    // With `listed` false only the bytes and end_of_data change. The checker then finds a gap
    // between entries, which is valid as long as it stays zero and is counted in unlisted_bytes.
    u32 offset = (u32)EndOfData(f);
    f.resize(offset + length, 0);
    wr_i32(&f[12], (i32)(offset + length));
    if (listed) AddEntry(f, "", offset, length);
    return offset;
}

// The sample file of most cases. Areas in file order:
//   1416  ALPHA, 10 + 100            1526  free, 110
//   1636  BRAVO, 14 + 70000          71650 free, 50
//   71700 20 unlisted zero bytes     71720 CHARLIE, 10 + 300  (end 72030)
// Entries: 0 free@1526, 1 free@71650, 2 ALPHA, 3 BRAVO, 4 CHARLIE.
static Image Sample()
{
    // The tests below use these offsets and entry positions as literal numbers, so a change of any
    // length or of the order of calls means updating them too. Entry positions differ from file
    // order because AddEntry sorts each entry into place.
    Image f = NewFile();
    AppendRecord(f, "ALPHA", 100);
    AppendZeros(f, 110, true);
    AppendRecord(f, "BRAVO", 70000);
    AppendZeros(f, 50, true);
    AppendZeros(f, 20, false);
    AppendRecord(f, "CHARLIE", 300);
    return f;
}

// Damage helpers: they change only the named field.
static void SetEntryName(Image& f, int i, const char* name)
{
    // Only the index changes; the record header in the data keeps its old name. A rename therefore
    // also brings a header mismatch line besides the problem a case is after.
    std::string n = Name8(name);
    memcpy(&f[EntryPos(i)], n.data(), NAME_LEN);
}
static void SetEntryOffset(Image& f, int i, u32 offset)
{
    u32 packed = rd_u32(&f[EntryPos(i) + 8]);
    // The offset is ORed in without a mask, so it must fit in 28 bits or it would alter the length
    // bits above.
    wr_u32(&f[EntryPos(i) + 8], (packed & 0xF0000000u) | offset);
}
static void SetEntryLength(Image& f, int i, u32 length)
{
    u32 packed = rd_u32(&f[EntryPos(i) + 8]);
    wr_u32(&f[EntryPos(i) + 8], (packed & 0x0FFFFFFFu) | ((length >> 16) << 28));
    wr_u16(&f[EntryPos(i) + 12], (u16)length);
}
static void SwapEntries(Image& f, int i, int j)
{
    // Whole entries trade places, so each still matches its own area and header, and only the
    // ordering rules are broken.
    u8 t[14];
    memcpy(t, &f[EntryPos(i)], 14);
    memcpy(&f[EntryPos(i)], &f[EntryPos(j)], 14);
    memcpy(&f[EntryPos(j)], t, 14);
}

static PfCheckReport Check(const Image& f) { return pfc_CheckBytes(f.data(), (u32)f.size()); }

static bool HasProblem(const PfCheckReport& r, const std::string& text)
{
    // Looks for a fragment of a line, so a case can leave out the variable tail, and extra problem
    // lines do no harm.
    for (const std::string& p : r.problems) {
        if (p.find(text) != std::string::npos) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Valid files.

TEST(PfCheckValid, EmptyFileIs1416BytesWithRoomFor100Entries)
{
    // Built by hand from literal numbers, so that comparing it with NewFile checks the builder as
    // well as the checker.
    Image f(1416, 0);
    wr_u16(&f[8], 1406);
    wr_i32(&f[12], 1416);
    EXPECT_EQ(NewFile(), f);  // the builder starts from the same bytes

    PfCheckReport r = Check(f);
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.file_size, 1416u);
    EXPECT_EQ(r.index_length, 1406);
    EXPECT_EQ(r.entry_count, 0);
    EXPECT_EQ(r.end_of_data, 1416);
    EXPECT_EQ(r.capacity, 100);
    EXPECT_TRUE(r.records.empty());
    EXPECT_TRUE(r.free_areas.empty());
    EXPECT_EQ(r.unlisted_bytes, 0u);
    EXPECT_EQ(r.bytes_past_end, 0u);
}

TEST(PfCheckValid, ShortAndLongRecordsFreeAreasAndAGap)
{
    Image f = Sample();
    // The 70000-byte record: length bits 16-19 hold 1, the u16 4464, and its
    // header is the long form.
    EXPECT_EQ(rd_u32(&f[EntryPos(3) + 8]) >> 28, 1u);
    EXPECT_EQ(rd_u16(&f[EntryPos(3) + 12]), 4464);
    EXPECT_EQ(rd_u16(&f[1636 + 8]), 0);
    EXPECT_EQ(rd_u32(&f[1636 + 10]), 70000u);

    PfCheckReport r = Check(f);
    // This must be an ASSERT, as must the size checks below: the lines after them index into the
    // vectors.
    ASSERT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.file_size, 72030u);
    EXPECT_EQ(r.end_of_data, 72030);
    EXPECT_EQ(r.entry_count, 5);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(r.records[0].name, "ALPHA   ");
    EXPECT_EQ(r.records[0].offset, 1416u);
    EXPECT_EQ(r.records[0].length, 100u);
    EXPECT_EQ(r.records[0].header_size, 10u);
    EXPECT_EQ(r.records[1].name, "BRAVO   ");
    EXPECT_EQ(r.records[1].offset, 1636u);
    EXPECT_EQ(r.records[1].length, 70000u);
    EXPECT_EQ(r.records[1].header_size, 14u);
    EXPECT_EQ(r.records[2].name, "CHARLIE ");
    EXPECT_EQ(r.records[2].offset, 71720u);
    ASSERT_EQ(r.free_areas.size(), 2u);
    EXPECT_EQ(r.free_areas[0].offset, 1526u);
    EXPECT_EQ(r.free_areas[0].length, 110u);
    EXPECT_EQ(r.free_areas[1].offset, 71650u);
    EXPECT_EQ(r.free_areas[1].length, 50u);
    EXPECT_EQ(r.unlisted_bytes, 20u);
    EXPECT_EQ(r.bytes_past_end, 0u);

    // pfc_FindRecord pads the name itself, so the plain "BRAVO" matches the stored padded one. The
    // pointer leads into r.records and lasts only as long as `r` is left unchanged.
    const PfCheckRecord* bravo = pfc_FindRecord(r, "BRAVO");
    ASSERT_NE(bravo, nullptr);
    EXPECT_EQ(bravo->length, 70000u);
    EXPECT_EQ(pfc_FindRecord(r, "DELTA"), nullptr);
    EXPECT_NE(pfc_Describe(r).find("'BRAVO   ' at 1636, header 14, body 70000"), std::string::npos);
}

struct ValidCase {
    const char* what;
    std::function<Image()> build;
};

TEST(PfCheckValid, OtherShapesThatTheStoreLeaves)
{
    const ValidCase cases[] = {
        {"an index with every slot in use",
         [] {
             Image f = NewFile();
             // The names are sorted as bytes, not as numbers, so R10 stands before R2. The
             // hundredth entry ends at 16 + 1400 = 1416, exactly the end of the index, which
             // leaves no index room to check.
             for (int i = 0; i < 100; ++i) AppendRecord(f, ("R" + std::to_string(i)).c_str(), 1 + i);
             return f;
         }},
        {"a grown index of 1916 bytes",
         [] {
             // 1910 / 14 gives 136 entries with 6 bytes left over. Those spare bytes belong to the
             // index room and must be zero as well.
             Image f = NewFile(1916);
             AppendRecord(f, "MOVED", 500);
             return f;
         }},
        {"the largest index",
         [] {
             // This is the limit itself, with room for 4679 entries; one more, 65517, is a damage
             // case below.
             Image f = NewFile(65516);
             AppendRecord(f, "ONE", 5);
             return f;
         }},
        {"a name with a byte above 127 after plain letters",
         [] {
             Image f = NewFile();
             // As an unsigned byte 0xC4 sorts after 'Z', so this entry ends up behind ZULU
             // although it is added first. A comparison with signed chars would expect the
             // opposite order.
             AppendRecord(f, "\xC4NDERN", 8);
             AppendRecord(f, "ZULU", 8);
             return f;
         }},
        {"bodies at the header-form boundary",
         [] {
             Image f = NewFile();
             // 65535 is the largest length the short header can state. 65536 takes the long one,
             // and in its index entry the low 16 bits are 0 with only the upper length bits set.
             AppendRecord(f, "EDGE1", 65535);
             AppendRecord(f, "EDGE2", 65536);
             return f;
         }},
        {"the largest free area and adjacent free areas",
         [] {
             Image f = NewFile();
             // 1048575 is 2^20 - 1, the most that the 4 + 16 length bits can hold. The next area
             // starts exactly where this one ends, which counts neither as an overlap nor as a
             // gap.
             AppendZeros(f, 1048575, true);
             AppendZeros(f, 7, true);
             AppendRecord(f, "LAST", 1);
             return f;
         }},
        {"unlisted zero bytes right behind the index",
         [] {
             Image f = NewFile();
             AppendZeros(f, 300, false);
             AppendRecord(f, "AFTER", 30);
             return f;
         }},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image f = c.build();
        PfCheckReport r = Check(f);
        EXPECT_TRUE(r.ok) << pfc_Describe(r);
        EXPECT_EQ(r.capacity, (rd_u16(&f[8]) - 6) / 14);
        // Each parsed entry becomes either a record or a free area, so the two lists together must
        // account for the whole entry count.
        EXPECT_EQ((int)(r.records.size() + r.free_areas.size()), (int)Count(f));
    }
}

TEST(PfCheckValid, BytesPastEndOfDataAreReportedInTheSummaryOnly)
{
    Image f = Sample();
    // end_of_data stays at 72030, so these bytes lie outside everything the index describes. They
    // are counted, three of the four as non-zero, without making the file invalid.
    f.insert(f.end(), {1, 2, 0, 3});  // a writer that stopped before its index write
    PfCheckReport r = Check(f);
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.bytes_past_end, 4u);
    EXPECT_EQ(r.nonzero_past_end, 3u);
    EXPECT_NE(pfc_Describe(r).find("past end_of_data 4 bytes (3 not zero)"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Damage, one kind at a time.

struct DamageCase {
    const char* what;
    std::function<void(Image&)> damage;
    const char* problem;  // text found in one problem line
};

TEST(PfCheckDamage, EachKindIsCaughtWithItsOwnLine)
{
    // Expected lines show positions and values after the damage. Swapping entries 2 and 3 puts
    // ALPHA at 3; a free area at 1526 grown to 120 ends at 1646 and so overlaps BRAVO in
    // 1636..1646; a count of 4 ends the entries at 16 + 56 = 72, so CHARLIE's entry turns into
    // non-zero index room.
    const DamageCase cases[] = {
        {"unsorted entries", [](Image& f) { SwapEntries(f, 2, 3); },
         "entry 3 'ALPHA   ' at 1416, length 100: entries not in name order (after entry 2 'BRAVO   '"},
        {"duplicate names", [](Image& f) { SetEntryName(f, 4, "BRAVO"); },
         "entry 4 'BRAVO   ' at 71720, length 300: duplicate name"},
        {"a free entry after a record entry", [](Image& f) { SwapEntries(f, 1, 2); },
         "free entry 2 at 71650, length 50: free entry after record entry"},
        {"free entries out of offset order", [](Image& f) { SwapEntries(f, 0, 1); },
         "free entry 1 at 1526, length 110: free entries out of offset order"},
        {"a free area running into the next record", [](Image& f) { SetEntryLength(f, 0, 120); },
         "entry 3 'BRAVO   ' at 1636, length 70000 overlaps free entry 0 at 1526, length 120 (bytes 1636..1646)"},
        {"two records on the same bytes",
         [](Image& f) {
             // Entry 4 is made an exact copy of ALPHA's claim, including the name in the header at
             // 1416. With offset and end equal, the checker orders the two by entry position, so
             // it is entry 4 that is reported as overlapping entry 2.
             SetEntryOffset(f, 4, 1416);
             SetEntryLength(f, 4, 100);
             SetEntryName(f, 4, "ALPHA");
             // Entry 2 gets another name so that the two claims differ in name and the overlap is
             // not just a duplicate entry.
             SetEntryName(f, 2, "AARDVARK");
         },
         "overlaps entry 2 'AARDVARK' at 1416"},
        {"an entry past end_of_data", [](Image& f) { wr_i32(&f[12], EndOfData(f) - 1); },
         "entry 4 'CHARLIE ' at 71720, length 300: the area reaches past end_of_data 72029 to 72030"},
        {"an entry past the end of the file", [](Image& f) { SetEntryLength(f, 1, 400); },
         "free entry 1 at 71650, length 400: the area reaches past the end of the file (72030 bytes) to 72050"},
        {"a truncated file", [](Image& f) { f.pop_back(); },
         "entry 4 'CHARLIE ' at 71720, length 300: the area reaches past the end of the file (72029 bytes)"},
        {"an entry inside the index", [](Image& f) { SetEntryOffset(f, 0, 1400); },
         "free entry 0 at 1400, length 110: starts inside the index record (bytes 0..1416)"},
        {"a header name mismatch", [](Image& f) { f[1416] = 'X'; },
         "entry 2 'ALPHA   ' at 1416, length 100: the record header names 'XLPHA   '"},
        {"a header length mismatch", [](Image& f) { wr_u16(&f[1416 + 8], 99); },
         "entry 2 'ALPHA   ' at 1416, length 100: the header states 99 bytes"},
        {"a long header length mismatch", [](Image& f) { wr_u32(&f[1636 + 10], 70001); },
         "entry 3 'BRAVO   ' at 1636, length 70000: the long header states 70001 bytes"},
        {"a short header for a long body", [](Image& f) { wr_u16(&f[1636 + 8], 4464); },
         "entry 3 'BRAVO   ' at 1636, length 70000: short header (stating 4464 bytes)"},
        {"a long header for a short body", [](Image& f) { wr_u16(&f[1416 + 8], 0); },
         "entry 2 'ALPHA   ' at 1416, length 100: long header (u16 0)"},
        {"length bits 16-19 set on a short record",
         [](Image& f) { wr_u32(&f[EntryPos(2) + 8], rd_u32(&f[EntryPos(2) + 8]) | 0x10000000u); },
         "entry 2 'ALPHA   ' at 1416, length 65636: short header (stating 100 bytes)"},
        {"a record of length 0", [](Image& f) { SetEntryLength(f, 2, 0); },
         "entry 2 'ALPHA   ' at 1416, length 0: record body of length 0"},
        {"a free area of length 0", [](Image& f) { SetEntryLength(f, 1, 0); },
         "free entry 1 at 71650, length 0: free area of length 0"},
        {"non-zero bytes in a free area", [](Image& f) { f[71657] = 1; },
         "free entry 1 at 71650, length 50: 1 non-zero bytes in the free area (first at 71657)"},
        {"non-zero bytes in the index room", [](Image& f) { f[1415] = ' '; },
         "1 non-zero bytes in the index room 86..1416 after the entries (first at 1415)"},
        {"a non-zero byte in an unlisted gap", [](Image& f) { f[71710] = 5; },
         "1 non-zero bytes in the unlisted gap 71700..71720 that no entry lists (first at 71710)"},
        {"end_of_data below the index", [](Image& f) { wr_i32(&f[12], 1000); },
         "end_of_data 1000 lies below the end of the index record (1416)"},
        {"a negative end_of_data", [](Image& f) { wr_i32(&f[12], -5); },
         "end_of_data -5 lies below the end of the index record"},
        {"end_of_data past the file", [](Image& f) { wr_i32(&f[12], 72040); },
         "end_of_data 72040 is past the end of the file (72030 bytes)"},
        {"an index_length beyond the limit", [](Image& f) { wr_u16(&f[8], 65517); },
         "index_length 65517 is beyond the limit 65516"},
        {"an index_length below a new file's", [](Image& f) { wr_u16(&f[8], 1300); },
         "index_length 1300 is below 1406"},
        {"an index record longer than the file", [](Image& f) { f.resize(1000); },
         "the index record (10 + index_length = 1416 bytes) reaches past the end of the file (1000 bytes)"},
        {"a negative count", [](Image& f) { wr_i16(&f[10], -1); }, "entry_count -1 is negative"},
        {"a count beyond the capacity", [](Image& f) { wr_i16(&f[10], 101); },
         "entry_count 101 is beyond the 100 entries"},
        {"a count one too high", [](Image& f) { wr_i16(&f[10], 6); },
         "free entry 5 at 0, length 0: free entry after record entry"},
        {"a count one too low", [](Image& f) { wr_i16(&f[10], 4); },
         "non-zero bytes in the index room 72..1416 after the entries (first at 72)"},
        {"a first byte that is not zero", [](Image& f) { f[3] = 'P'; },
         "not a panel file: the first 8 bytes are not all zero (byte 3 is 0x50)"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh sample, so damage does not carry over to the next one.
        Image f = Sample();
        c.damage(f);
        PfCheckReport r = Check(f);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.ok, r.problems.empty());
        // Other lines may appear as well, since one change often breaks several rules; the case
        // only asks that its own is among them.
        EXPECT_TRUE(HasProblem(r, c.problem)) << "expected: " << c.problem << "\n" << pfc_Describe(r);
    }
}

TEST(PfCheckDamage, EveryProblemIsReportedNotJustTheFirst)
{
    Image f = Sample();
    f[1416] = 'X';       // header name of ALPHA
    f[71657] = 1;        // free area
    f[71710] = 5;        // unlisted gap
    // Swaps BRAVO and CHARLIE only. ALPHA stays entry 2, which the check of the described text
    // below depends on.
    SwapEntries(f, 3, 4);
    PfCheckReport r = Check(f);
    EXPECT_TRUE(HasProblem(r, "the record header names 'XLPHA   '"));
    EXPECT_TRUE(HasProblem(r, "non-zero bytes in the free area"));
    EXPECT_TRUE(HasProblem(r, "non-zero bytes in the unlisted gap"));
    EXPECT_TRUE(HasProblem(r, "entries not in name order"));
    std::string text = pfc_Describe(r);
    EXPECT_NE(text.find("problem: entry 2 'ALPHA   '"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Reading files.

static void WriteFileBytes(const std::string& path, const Image& f)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, f.data(), (DWORD)f.size(), &written, nullptr));
    EXPECT_EQ(written, f.size());
    // The handle shares nothing, so pfc_CheckFile could not open the file until it is closed.
    CloseHandle(h);
}

TEST(PfCheckFile, ReadsTheWholeFileAlsoWhileAnotherHandleWritesIt)
{
    std::string dir = tk_TempDir("pfcheck");
    std::string path = dir + "sample.pan";
    Image f = Sample();
    WriteFileBytes(path, f);

    PfCheckReport r = pfc_CheckFile(path.c_str());
    EXPECT_TRUE(r.ok) << pfc_Describe(r);
    EXPECT_EQ(r.file_size, 72030u);
    EXPECT_EQ(r.records.size(), 3u);

    // Opened for writing the way a store shares a file with other processes.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 71657 lies inside the free area 71650..71700, so a single non-zero byte there breaks a rule
    // without touching any record.
    DWORD moved = SetFilePointer(h, 71657, nullptr, FILE_BEGIN);
    ASSERT_EQ(moved, 71657u);
    DWORD written = 0;
    u8 one = 1;
    ASSERT_TRUE(WriteFile(h, &one, 1, &written, nullptr));
    // The check runs while the writing handle is still open. It works because both sides share
    // reading and writing; if pfc_CheckFile did not share writing, its open would fail here.
    r = pfc_CheckFile(path.c_str());
    CloseHandle(h);
    EXPECT_TRUE(HasProblem(r, "free entry 1 at 71650, length 50: 1 non-zero bytes in the free area")) << pfc_Describe(r);
}

TEST(PfCheckFile, AMissingFileIsAProblem)
{
    std::string path = tk_TempDir("pfcheck-missing") + "absent.pan";
    PfCheckReport r = pfc_CheckFile(path.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(HasProblem(r, "cannot open")) << pfc_Describe(r);
}

// ---------------------------------------------------------------------------
// Hostile input: the checker must stay inside the image and finish.

// A copy of the image whose last byte is the last byte before a page that
// cannot be read, so any read past the image ends the test program.
struct GuardedImage {
    // The start of the allocation, kept because that is the address VirtualFree needs. `bytes`
    // points further in, to where the image begins.
    void* block;
    u8* bytes;
    u32 size;
};

static GuardedImage GuardedCopy(const u8* data, u32 size)
{
    const u32 page = 4096;
    u32 data_pages = (size + page - 1) / page;
    // An empty image still gets one data page, so `bytes` is then the first byte of the guard page
    // and even a read of one byte faults.
    if (data_pages == 0) data_pages = 1;
    GuardedImage g;
    g.block = VirtualAlloc(nullptr, (data_pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    assert(g.block != nullptr);
    DWORD old;
    BOOL guarded = VirtualProtect((u8*)g.block + data_pages * page, page, PAGE_NOACCESS, &old);
    assert(guarded);
    (void)guarded;
    // The image is pushed against the guard page and the slack lies in front of it. For 5000 bytes
    // there are two data pages, and the image starts at 8192 - 5000 = 3192 within the block.
    g.bytes = (u8*)g.block + data_pages * page - size;
    g.size = size;
    // An empty vector may hand over a null pointer, which memcpy must not be given even for a
    // length of 0.
    if (size != 0) memcpy(g.bytes, data, size);
    return g;
}

static void FreeGuarded(GuardedImage& g) { VirtualFree(g.block, 0, MEM_RELEASE); }

// Deterministic pseudo-random numbers (xorshift32).
static u32 g_seed = 0x2545F491u;
// The state must never be zero, or every later number would be zero too. It is shared by the tests
// in this program, so the numbers a test draws depend on which tests ran before it.
static u32 Random()
{
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return g_seed;
}

// A small file with every kind of area, for the hostile-input loops.
static Image SmallSample()
{
    // Areas: ALPHA at 1416, free at 1466, BRAVO at 1496, 6 unlisted bytes at 1526, CHARLIE at
    // 1532, free at 1554, end at 1564. The five entries end at 86.
    Image f = NewFile();
    AppendRecord(f, "ALPHA", 40);
    AppendZeros(f, 30, true);
    AppendRecord(f, "BRAVO", 20);
    AppendZeros(f, 6, false);
    AppendRecord(f, "CHARLIE", 12);
    AppendZeros(f, 10, true);
    return f;
}

static PfCheckReport CheckGuarded(const u8* data, u32 size)
{
    GuardedImage g = GuardedCopy(data, size);
    PfCheckReport r = pfc_CheckBytes(g.bytes, g.size);
    // The image can go before the report is used, because the report holds its own copies of names
    // and problem texts.
    FreeGuarded(g);
    EXPECT_EQ(r.ok, r.problems.empty());
    // The text is dropped; the call is there so that describing a report on damaged input is
    // exercised too.
    pfc_Describe(r);
    return r;
}

TEST(PfCheckHostile, EveryTruncationIsCaught)
{
    Image f = SmallSample();
    ASSERT_TRUE(Check(f).ok) << pfc_Describe(Check(f));
    // Below 16 bytes the head is incomplete, below 1416 the index record does not fit, and from
    // there to 1563 end_of_data 1564 lies past the file, so each size breaks at least one rule.
    for (u32 size = 0; size < f.size(); ++size) {
        PfCheckReport r = CheckGuarded(f.data(), size);
        EXPECT_FALSE(r.ok) << "truncated to " << size;
    }
}

// Marks the bytes whose change the checker must notice: all but record
// bodies and the offset and length fields of free entries (a free area that
// shrinks or moves within zero bytes is still a sound file).
static std::vector<bool> WatchedBytes(const Image& f)
{
    std::vector<bool> watched(f.size(), true);
    // The offsets of this report index straight into `watched`, so the image passed in must be a
    // valid one.
    PfCheckReport r = Check(f);
    for (const PfCheckRecord& rec : r.records) {
        for (u32 i = 0; i < rec.length; ++i) watched[rec.offset + rec.header_size + i] = false;
    }
    for (int i = 0; i < Count(f); ++i) {
        if (!EntryIsFree(f, i)) continue;
        // Only bytes 8 to 13 are exempt. The name bytes stay watched: a non-zero one turns the
        // free area into a record whose header, being zero bytes, cannot match the name.
        for (u32 b = 8; b < 14; ++b) watched[EntryPos(i) + b] = false;
    }
    return watched;
}

TEST(PfCheckHostile, EverySingleByteChangeOutsideBodiesIsCaught)
{
    for (const Image& base : {SmallSample(), Sample()}) {
        ASSERT_TRUE(Check(base).ok);
        std::vector<bool> watched = WatchedBytes(base);
        std::vector<u32> positions;
        for (u32 i = 0; i < base.size(); ++i) {
            if (watched[i]) positions.push_back(i);
        }
        GuardedImage g = GuardedCopy(base.data(), (u32)base.size());
        for (int round = 0; round < 2000; ++round) {
            u32 at = positions[Random() % positions.size()];
            // The value is 1 to 255, never 0, so the XOR always changes the byte.
            u8 flip = (u8)(1 + Random() % 255);
            g.bytes[at] ^= flip;
            PfCheckReport r = pfc_CheckBytes(g.bytes, g.size);
            EXPECT_FALSE(r.ok) << "byte " << at << " xor " << (int)flip;
            // The same XOR restores the byte, so one guarded copy serves all rounds and each of
            // them tests a single change.
            g.bytes[at] ^= flip;
        }
        FreeGuarded(g);
    }
}

TEST(PfCheckHostile, RandomDamageAndGarbageNeverCrash)
{
    Image base = SmallSample();
    // Several changes at once anywhere, each image also cut at a random size.
    for (int round = 0; round < 3000; ++round) {
        Image f = base;
        int changes = 1 + (int)(Random() % 8);
        for (int i = 0; i < changes; ++i) {
            u32 at = Random() % (u32)f.size();
            // Mostly the index head and entries, where the damage steers the checker.
            if (Random() % 2 == 0) at = Random() % (16 + 14 * 6);
            f[at] = (u8)Random();
        }
        // The cut comes after the changes, so the positions above are drawn from the full image
        // and the modulus is never zero. Sizes run from 0 up to the full length.
        if (Random() % 4 == 0) f.resize(Random() % (f.size() + 1));
        CheckGuarded(f.data(), (u32)f.size());
    }
    // Garbage with a believable head: random index sizes, counts and entries.
    for (int round = 0; round < 1000; ++round) {
        u32 size = Random() % 3000;
        Image f(size);
        for (u8& b : f) b = (u8)Random();
        // The head fields reach up to byte 15; shorter images stay pure garbage.
        if (size >= 16) {
            memset(&f[0], 0, 8);
            // Half of the values are near what an image of under 3000 bytes could hold, so the
            // checker gets as far as the entries. The other half use the full range of the field,
            // including negative counts and a negative end_of_data.
            wr_u16(&f[8], (u16)(Random() % 2 == 0 ? Random() % 3000 : Random()));
            wr_i16(&f[10], (i16)(Random() % 2 == 0 ? Random() % 220 : Random()));
            wr_i32(&f[12], (i32)(Random() % 2 == 0 ? Random() % 4000 : Random()));
        }
        CheckGuarded(f.data(), (u32)f.size());
    }
    // No verdict is expected for these images. Getting here without a fault is the result, along
    // with the agreement of `ok` and the problem list that CheckGuarded tests each time.
    SUCCEED();
}
