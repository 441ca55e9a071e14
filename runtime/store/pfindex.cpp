// Panel file format and index: helpers, the index buffer and its operations.
#include "runtime/store/pfindex.h"

#include <algorithm>
#include <cassert>

#include "runtime/draw/draw.h"
#include "runtime/store/fileio.h"
#include "runtime/store/mem.h"

enum {
    PF_IO_PIECE = 65535,     // largest single read or write of the file layer
    PF_ZERO_PIECE = 32768,   // zeroing and copying move this much per call
    PF_MERGE_LIMIT = 1 << 20,
};

// The 32-bit word at entry + 8 holds the offset in its low 28 bits and bits 16 to 19 of the length
// in its top 4; the low 16 length bits follow at entry + 12.
static const u32 PF_OFFSET_MASK = 0x0FFFFFFFu;

static const char kLowSpaceText[] = "Please run compression program";
static const char kLowSpaceTitle[] = "Low index space warning";

// The index record of the file in s_file: head, entries, zeroed room.
static u8* s_index = nullptr;
// Must equal PF_INDEX_BASE plus the stored index length whenever pf_WriteWholeIndex runs, which
// asserts it.
static i32 s_indexSize = 0;
static i16 s_file = -1;

// Nothing writes to this array, so it keeps the zeros of static storage and serves as the source
// for zeroing file areas.
static u8 s_zeros[PF_ZERO_PIECE];
// Scratch shared by pf_CopyArea and pf_ZeroIfStale; its content is good only until the next piece
// is read.
static u8 s_copy[PF_ZERO_PIECE];

// ---------------------------------------------------------------------------
// Entry and header helpers

u32 pf_EntryOffset(const u8* entry) { return rd_u32(entry + 8) & PF_OFFSET_MASK; }

i32 pf_EntryLength(const u8* entry)
{
    // Joins both parts: for a length of 0x12345 the top 4 bits hold 1 and the u16 holds 0x2345.
    return (i32)(((rd_u32(entry + 8) >> 28) << 16) | rd_u16(entry + 12));
}

void pf_SetEntryOffset(u8* entry, u32 offset)
{
    assert(offset <= PF_OFFSET_MASK);
    // Keeps the top 4 bits, which belong to the length, so offset and length can be set in either
    // order.
    wr_u32(entry + 8, (rd_u32(entry + 8) & ~PF_OFFSET_MASK) | (offset & PF_OFFSET_MASK));
}

void pf_SetEntryLength(u8* entry, i32 length)
{
    assert(length >= 0 && length <= PF_MAX_LENGTH);
    u32 high = length > 0xFFFF ? ((u32)length >> 16) & 0xF : 0;
    wr_u32(entry + 8, (rd_u32(entry + 8) & PF_OFFSET_MASK) | (high << 28));
    wr_u16(entry + 12, (u16)(length & 0xFFFF));
}

bool pf_NameIsZero(const char* name)
{
    for (int i = 0; i < NAME_LEN; ++i)
        if (name[i] != 0) return false;
    return true;
}

bool pf_EntryIsFree(const u8* entry) { return pf_NameIsZero(reinterpret_cast<const char*>(entry)); }

i16 pf_HeaderSize(i32 length) { return length < PF_LONG_BODY ? PF_SHORT_HEADER : PF_LONG_HEADER; }

// Fills in only the length fields and returns the header size; the 8 name bytes are left to the
// caller. A 0 in the short field marks the long form, whose real length follows in 4 bytes.
i16 pf_BuildHeader(u8* header, i32 length)
{
    if (length < PF_LONG_BODY) {
        wr_u16(header + 8, (u16)length);
        return PF_SHORT_HEADER;
    }
    wr_u16(header + 8, 0);
    wr_u32(header + 10, (u32)length);
    return PF_LONG_HEADER;
}

// For a long header the 4 bytes at header + 10 must already be loaded, since they are read as soon
// as the short field is 0. pf_ReadLongLength loads them.
i32 pf_HeaderLength(const u8* header)
{
    u16 short_length = rd_u16(header + 8);
    if (short_length != 0) return short_length;
    return (i32)rd_u32(header + 10);
}

// Reads from the current file position, so it must directly follow the read of the short header.
// For a short header it reads nothing, and the position stays at the start of the body.
i16 pf_ReadLongLength(i16 slot, u8* header)
{
    if (rd_u16(header + 8) != 0) return PF_OK;
    return fio_Read(slot, header + 10, 4) == 4 ? PF_OK : PF_IO_FAILED;
}

// ---------------------------------------------------------------------------
// Plain reads and writes at an offset

i16 pf_ReadAt(i16 slot, u32 offset, void* buffer, i32 n)
{
    // The seek returns the position reached, so any other value means failure. With n of 0 the
    // call only seeks.
    if (n < 0 || fio_Seek(slot, (i32)offset, 0) != (i32)offset) return PF_IO_FAILED;
    u8* at = static_cast<u8*>(buffer);
    while (n > 0) {
        // The count is passed as a u16, so larger transfers are split: 100000 bytes go as 65535
        // and then 34465.
        u16 piece = (u16)std::min<i32>(n, PF_IO_PIECE);
        if (fio_Read(slot, at, piece) != piece) return PF_IO_FAILED;
        at += piece;
        n -= piece;
    }
    return PF_OK;
}

i16 pf_WriteAt(i16 slot, u32 offset, const void* buffer, i32 n)
{
    if (n < 0 || fio_Seek(slot, (i32)offset, 0) != (i32)offset) return PF_IO_FAILED;
    const u8* at = static_cast<const u8*>(buffer);
    while (n > 0) {
        u16 piece = (u16)std::min<i32>(n, PF_IO_PIECE);
        // A short write counts as failure, and pieces already written stay in the file.
        if (fio_Write(slot, at, piece) != piece) return PF_IO_FAILED;
        at += piece;
        n -= piece;
    }
    return PF_OK;
}

// Works on the file bound to the index buffer, so it needs a buffer allocated for a slot first.
i16 pf_ZeroArea(u32 offset, i32 n)
{
    if (n < 0 || fio_Seek(s_file, (i32)offset, 0) != (i32)offset) return PF_IO_FAILED;
    while (n > 0) {
        u16 piece = (u16)std::min<i32>(n, PF_ZERO_PIECE);
        if (fio_Write(s_file, s_zeros, piece) != piece) return PF_IO_FAILED;
        n -= piece;
    }
    return PF_OK;
}

// ---------------------------------------------------------------------------
// Index buffer

u8* pf_AllocIndexBuffer(i32 size, i16 slot)
{
    assert(size >= PF_HEAD_SIZE && size <= PF_MAX_INDEX_RECORD);
    pf_FreeIndexBuffer();
    s_index = static_cast<u8*>(ut_Alloc(size, 1));
    memset(s_index, 0, (size_t)size);
    s_indexSize = size;
    s_file = slot;
    return s_index;
}

// Moves the index to a new block, so entry pointers taken earlier are invalid afterwards. The
// stored index length is not touched here; pf_WidenIndex updates it.
u8* pf_GrowIndexBuffer(i32 n)
{
    assert(s_index != nullptr && n >= 0 && s_indexSize + n <= PF_MAX_INDEX_RECORD);
    u8* bigger = static_cast<u8*>(ut_Alloc(s_indexSize + n, 1));
    memcpy(bigger, s_index, (size_t)s_indexSize);
    memset(bigger + s_indexSize, 0, (size_t)n);
    ut_Free(s_index);
    s_index = bigger;
    s_indexSize += n;
    return s_index;
}

// Forgets the slot as well as the memory, but does not close the file.
void pf_FreeIndexBuffer()
{
    ut_Free(s_index);
    s_index = nullptr;
    s_indexSize = 0;
    s_file = -1;
}

u8* pf_IndexBuffer() { return s_index; }
i32 pf_IndexBufferSize() { return s_indexSize; }
i16 pf_IndexFile() { return s_file; }

u16 pf_IndexLength() { return s_index ? rd_u16(s_index + 8) : 0; }
i16 pf_EntryCount() { return s_index ? rd_i16(s_index + 10) : 0; }
i32 pf_EndOfData() { return s_index ? rd_i32(s_index + 12) : 0; }

void pf_SetEndOfData(i32 end)
{
    assert(s_index != nullptr && end >= 0 && end <= PF_MAX_OFFSET);
    wr_i32(s_index + 12, end);
}

static void pf_SetIndexLength(u16 length) { wr_u16(s_index + 8, length); }
static void pf_SetEntryCount(i16 count) { wr_i16(s_index + 10, count); }

i32 pf_FirstDataPosition() { return PF_INDEX_BASE + pf_IndexLength(); }

// The index length also counts 6 bytes of the head, the entry count and end_of_data, so they come
// off first: a length of 34 gives (34 - 6) / 14 = 2 entries.
i32 pf_Capacity()
{
    i32 length = pf_IndexLength();
    return length >= 6 ? (length - 6) / PF_ENTRY_SIZE : 0;
}

// Asks whether one more entry would fit: with length 34 there are 28 bytes of room, enough for a
// second entry (28) but not for a third (42).
bool pf_IndexIsFull() { return (i32)pf_IndexLength() - 6 < PF_ENTRY_SIZE * (pf_EntryCount() + 1); }

u8* pf_Entry(i32 i)
{
    // The bound is the buffer, not the entry count, because pf_InsertEntry needs the address of
    // the free slot just behind the last entry.
    assert(s_index != nullptr && i >= 0 && pf_EntryPosition(i) + PF_ENTRY_SIZE <= s_indexSize);
    return s_index + pf_EntryPosition(i);
}

// Drops the old index first, so after a failure no index is loaded. Read errors are reported as
// PF_DAMAGED too. Only the head is checked here; the entries and end_of_data against the file size
// are left to pf_CheckIndex.
i16 pf_ReadIndex(i16 slot)
{
    pf_FreeIndexBuffer();
    i32 file_size = fio_Seek(slot, 0, 2);
    u8 head[PF_HEAD_SIZE];
    if (file_size < PF_HEAD_SIZE || pf_ReadAt(slot, 0, head, PF_HEAD_SIZE) != PF_OK) return PF_DAMAGED;
    if (!pf_NameIsZero(reinterpret_cast<const char*>(head))) return PF_DAMAGED;
    i32 length = rd_u16(head + 8);
    i32 count = rd_i16(head + 10);
    i32 end = rd_i32(head + 12);
    if (length < 6 || length > PF_MAX_INDEX_LENGTH) return PF_DAMAGED;
    i32 first = PF_INDEX_BASE + length;
    if (file_size < first) return PF_DAMAGED;
    // Keeps the entry read below inside the buffer, which is sized from the index length and not
    // from the count.
    if (count < 0 || count > (length - 6) / PF_ENTRY_SIZE) return PF_DAMAGED;
    if (end < first || end > PF_MAX_OFFSET) return PF_DAMAGED;

    pf_AllocIndexBuffer(first, slot);
    memcpy(s_index, head, PF_HEAD_SIZE);
    // Only listed entries are read; the remaining room keeps the zeros of the allocation whatever
    // the file holds there.
    if (pf_ReadAt(slot, PF_HEAD_SIZE, s_index + PF_HEAD_SIZE, PF_ENTRY_SIZE * count) != PF_OK) {
        pf_FreeIndexBuffer();
        return PF_DAMAGED;
    }
    return PF_OK;
}

// Gives the bytes an entry covers in the file and whether they lie between the index and
// end_of_data. A free area has no header, while a record with a short header and a length of 100
// covers 110 bytes. Both outputs are set even when the result is false.
bool pf_EntryArea(i32 i, u32* offset, i32* size)
{
    const u8* e = pf_Entry(i);
    i32 length = pf_EntryLength(e);
    *offset = pf_EntryOffset(e);
    *size = pf_EntryIsFree(e) ? length : pf_HeaderSize(length) + length;
    return length > 0 && (int64_t)*offset >= pf_FirstDataPosition() && (int64_t)*offset + *size <= pf_EndOfData();
}

// Start and end of each listed area, for the overlap test.
struct PfSpan {
    // Half-open, so an area may start exactly where the one before it ends.
    u32 start;
    u32 end;
};
// Shared by pf_CheckIndex and pf_ZeroStaleBytes, each of which fills it anew; what it holds
// between calls has no meaning.
static PfSpan s_spans[PF_MAX_ENTRIES];

// Enforces the order the other operations rely on: free entries first by rising offset, then
// records by rising name. Bytes that no entry lists are accepted, overlapping areas are not.
i16 pf_CheckIndex(i32 file_size)
{
    if (s_index == nullptr) return PF_DAMAGED;
    i32 count = pf_EntryCount();
    assert(count >= 0 && count <= PF_MAX_ENTRIES);
    if (pf_EndOfData() > file_size) return PF_DAMAGED;
    bool seen_record = false;
    const u8* previous = nullptr;
    for (i32 i = 0; i < count; ++i) {
        const u8* e = pf_Entry(i);
        u32 offset;
        i32 size;
        if (!pf_EntryArea(i, &offset, &size)) return PF_DAMAGED;
        if (pf_EntryIsFree(e)) {
            if (seen_record) return PF_DAMAGED;
            // No record has been seen yet, so the previous entry is a free one and the offsets can
            // be compared.
            if (previous != nullptr && pf_EntryOffset(previous) >= offset) return PF_DAMAGED;
        } else {
            // An equal name fails as well, so a name can occur only once.
            if (seen_record && memcmp(previous, e, NAME_LEN) >= 0) return PF_DAMAGED;
            seen_record = true;
        }
        previous = e;
        s_spans[i] = {offset, offset + (u32)size};
    }
    std::sort(s_spans, s_spans + count, [](const PfSpan& a, const PfSpan& b) { return a.start < b.start; });
    for (i32 i = 1; i < count; ++i)
        if (s_spans[i].start < s_spans[i - 1].end) return PF_DAMAGED;  // sorted by start: the previous reaches furthest
    return PF_OK;
}

// ---------------------------------------------------------------------------
// Index operations

// The 8 name bytes as one number that orders like the bytes compared as
// unsigned values, first byte first.
static inline uint64_t pf_NameKey(const void* name)
{
    // On a little-endian machine the swap makes the first name byte the most significant one, so a
    // single integer compare gives the same order as memcmp in pf_CheckIndex.
    uint64_t key;
    memcpy(&key, name, NAME_LEN);
    return __builtin_bswap64(key);
}

// Finds the first entry whose name is not below the wanted one and returns 1 on an exact match.
// Otherwise the position is where the name would have to be inserted. Free entries can stay in the
// search because their zero names sort before every record.
i16 pf_SearchIndex(const char* name, i32* position)
{
    i32 lo = 0, hi = pf_EntryCount();
    if (s_index == nullptr || pf_NameIsZero(name)) {
        *position = PF_HEAD_SIZE;
        return 0;
    }
    uint64_t key = pf_NameKey(name);
    const u8* entries = s_index + PF_HEAD_SIZE;
    // With entries free, AAA, CCC and the name BBB, mid 1 is below it (lo = 2), then mid 2 is not
    // (hi = 2), so BBB belongs at index 2.
    while (lo < hi) {
        i32 mid = lo + (hi - lo) / 2;
        if (pf_NameKey(entries + PF_ENTRY_SIZE * mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *position = pf_EntryPosition(lo);
    return lo < pf_EntryCount() && pf_NameKey(entries + PF_ENTRY_SIZE * lo) == key ? 1 : 0;
}

enum PfMergeKind { PF_INSERT, PF_MERGE_LEFT, PF_MERGE_RIGHT };

struct PfMergePlan {
    PfMergeKind kind;
    i32 index;  // the entry merged into, or where the new entry goes
};

// Where a free area goes: into the free entry that ends where it begins, else
// into the first free entry above it when it ends where that one begins, else
// a new entry in offset order. One merge at most, so that no area is listed
// twice and no merge joins three areas.
static PfMergePlan pf_PlanFreeArea(u32 offset, i32 length)
{
    i32 count = pf_EntryCount();
    i32 i = 0;
    for (; i < count && pf_EntryIsFree(pf_Entry(i)); ++i) {
        const u8* e = pf_Entry(i);
        u32 e_offset = pf_EntryOffset(e);
        i32 e_length = pf_EntryLength(e);
        // The limit keeps a merged length within the 20 bits an entry can store: 600000 + 500000
        // would reach 1100000, over 1048575, so such areas stay separate. As an example of a
        // merge, an entry at 100 with length 50 takes in an area at 150 with length 30 and becomes
        // length 80.
        if ((int64_t)e_offset + e_length == offset && e_length + length < PF_MERGE_LIMIT) return {PF_MERGE_LEFT, i};
        if (e_offset > offset) {
            if ((int64_t)offset + length == e_offset && e_length + length < PF_MERGE_LIMIT) return {PF_MERGE_RIGHT, i};
            return {PF_INSERT, i};
        }
    }
    return {PF_INSERT, i};
}

// When true, pf_AddIndexEntry can list this area without a new slot, and so without growing the
// index.
bool pf_FreeAreaWouldMerge(u32 offset, i32 length)
{
    return s_index != nullptr && pf_PlanFreeArea(offset, length).kind != PF_INSERT;
}

// Opens a slot at entry index i and fills it.
static void pf_InsertEntry(i32 i, const char* name, u32 offset, i32 length)
{
    i32 count = pf_EntryCount();
    // The caller must have made room already; the entries from i on move up one slot.
    assert(i >= 0 && i <= count && count < pf_Capacity());
    u8* at = pf_Entry(i);
    memmove(at + PF_ENTRY_SIZE, at, (size_t)(count - i) * PF_ENTRY_SIZE);
    if (name != nullptr)
        memcpy(at, name, NAME_LEN);
    else
        memset(at, 0, NAME_LEN);
    wr_u32(at + 8, 0);
    pf_SetEntryOffset(at, offset);
    pf_SetEntryLength(at, length);
    pf_SetEntryCount((i16)(count + 1));
}

// Returns 1 for a new entry, 0 when a free area was merged into an existing entry, and a negated
// status on failure. A null name means a free area. The change is made in memory only, unless the
// index has to grow, which writes it to the file.
i16 pf_AddIndexEntry(const char* name, i32 position, u32 offset, i32 length)
{
    if (s_index == nullptr) return -PF_DAMAGED;
    if (length <= 0 || length > PF_MAX_LENGTH || offset > PF_OFFSET_MASK) return -PF_REFUSED;
    if (name != nullptr && pf_NameIsZero(name)) return -PF_REFUSED;
    for (;;) {
        i32 at;
        if (name == nullptr) {
            PfMergePlan plan = pf_PlanFreeArea(offset, length);
            if (plan.kind != PF_INSERT) {
                u8* e = pf_Entry(plan.index);
                // The merged area now begins at the new, lower offset; after a left merge the
                // start stays and only the length grows.
                if (plan.kind == PF_MERGE_RIGHT) pf_SetEntryOffset(e, offset);
                pf_SetEntryLength(e, pf_EntryLength(e) + length);
                return 0;
            }
            at = plan.index;
        } else {
            i32 found_at;
            if (pf_SearchIndex(name, &found_at) == 1) return -PF_REFUSED;
            // A position above 0 is taken as the caller gave it and counts bytes from the start of
            // the index record, so PF_HEAD_SIZE + 28 means entry 2.
            if (position <= 0) position = found_at;
            at = (position - PF_HEAD_SIZE) / PF_ENTRY_SIZE;
            assert((position - PF_HEAD_SIZE) % PF_ENTRY_SIZE == 0 && at <= pf_EntryCount());
        }
        // One growth may win less than the 14 bytes an entry needs, for example when an 11-byte
        // record was moved away, so the loop keeps growing until an entry fits.
        if (!pf_IndexIsFull()) {
            pf_InsertEntry(at, name, offset, length);
            return 1;
        }
        if (PF_ENTRY_SIZE * (pf_EntryCount() + 1) > PF_LOW_SPACE_BYTES) wu_ErrorBox(kLowSpaceText, kLowSpaceTitle);
        // Saved before growing, because pf_GrowIndex can move end_of_data and an area meant for
        // the old end has to follow it.
        i32 old_end = pf_EndOfData();
        PfGrowth growth;
        i16 r = pf_GrowIndex(&growth);
        if (r != PF_OK) return (i16)-r;
        // Growth may have relocated the very bytes being listed. If an area of 200 bytes moved
        // from 1000 to 5000, an offset of 1100 becomes 5100. An offset equal to the old end of
        // 5000 becomes 5200 instead, since the moved bytes now occupy the old end.
        if (growth.moved_size > 0 && offset >= growth.moved_from && offset < growth.moved_from + (u32)growth.moved_size)
            offset += growth.moved_to - growth.moved_from;
        else if ((i32)offset == old_end)
            offset = (u32)pf_EndOfData();
        position = 0;  // entries may have moved: look the place up again
    }
}

// Changes only the buffer. The area becomes unlisted unless the caller adds it again as a free
// one.
void pf_RemoveIndexEntry(i32 position)
{
    i32 count = pf_EntryCount();
    i32 i = (position - PF_HEAD_SIZE) / PF_ENTRY_SIZE;
    assert(s_index != nullptr && i >= 0 && i < count && (position - PF_HEAD_SIZE) % PF_ENTRY_SIZE == 0);
    if (s_index == nullptr || i < 0 || i >= count) return;
    u8* at = pf_Entry(i);
    memmove(at, at + PF_ENTRY_SIZE, (size_t)(count - 1 - i) * PF_ENTRY_SIZE);
    // Clears the slot left over at the end, so the room behind the entries stays zero.
    memset(pf_Entry(count - 1), 0, PF_ENTRY_SIZE);
    pf_SetEntryCount((i16)(count - 1));
}

// Copies n bytes of the file from `from` to `to` (to lies behind from + n).
static i16 pf_CopyArea(u32 from, u32 to, i32 n)
{
    // Copies front to back in pieces, which is correct only because the target does not overlap
    // the source.
    while (n > 0) {
        i32 piece = std::min<i32>(n, PF_ZERO_PIECE);
        if (pf_ReadAt(s_file, from, s_copy, piece) != PF_OK) return PF_IO_FAILED;
        if (pf_WriteAt(s_file, to, s_copy, piece) != PF_OK) return PF_IO_FAILED;
        from += (u32)piece;
        to += (u32)piece;
        n -= piece;
    }
    return PF_OK;
}

// Moves free entry i behind the other free entries (its offset became the
// highest of them all).
static void pf_MoveFreeEntryLast(i32 i)
{
    // Restores the rising offset order that pf_PlanFreeArea and pf_CheckIndex depend on, without
    // passing the first record.
    i32 last = i;
    while (last + 1 < pf_EntryCount() && pf_EntryIsFree(pf_Entry(last + 1))) ++last;
    if (last == i) return;
    u8 saved[PF_ENTRY_SIZE];
    memcpy(saved, pf_Entry(i), PF_ENTRY_SIZE);
    memmove(pf_Entry(i), pf_Entry(i + 1), (size_t)(last - i) * PF_ENTRY_SIZE);
    memcpy(pf_Entry(last), saved, PF_ENTRY_SIZE);
}

// Takes `n` more bytes into the index record (zero room) and commits.
static i16 pf_WidenIndex(i32 n)
{
    // The buffer grows before the stored length changes, so both agree when the whole index is
    // written. If that write fails, the index in memory has already been widened.
    pf_GrowIndexBuffer(n);
    pf_SetIndexLength((u16)(pf_IndexLength() + n));
    return pf_WriteWholeIndex();
}

// Wins room from the bytes directly behind the index: an unlisted gap, fresh space at end_of_data,
// or the area of the first entry, which is copied to the end of the data beforehand. Growth
// reports such a move so that callers can correct offsets they hold.
i16 pf_GrowIndex(PfGrowth* growth)
{
    PfGrowth dummy;
    if (growth == nullptr) growth = &dummy;
    *growth = {0, 0, 0};
    if (s_index == nullptr) return PF_DAMAGED;
    i32 first = pf_FirstDataPosition();
    i32 end = pf_EndOfData();
    if (first >= PF_MAX_INDEX_RECORD) return PF_INDEX_FULL;
    i32 room_left = PF_MAX_INDEX_RECORD - first;

    // The entry at the first data position, and the lowest offset of all.
    i32 count = pf_EntryCount();
    i32 at_first = -1;
    i32 lowest = end;
    for (i32 i = 0; i < count; ++i) {
        i32 offset = (i32)pf_EntryOffset(pf_Entry(i));
        if (offset < first) return PF_DAMAGED;  // an entry inside the index
        if (offset == first && at_first < 0) at_first = i;
        lowest = std::min(lowest, offset);
    }

    // With no entries, lowest is still end_of_data, so any bytes up to there count as an unlisted
    // gap.
    if (at_first < 0) {
        if (lowest > first) {
            // Bytes that no entry lists: the index takes them over as they are
            // (the commit writes zero room over them).
            return pf_WidenIndex(std::min(lowest - first, room_left));
        }
        // No data behind the index at all: the index reaches into the end.
        i32 n = std::min<i32>(PF_NEW_INDEX_LENGTH - 6, room_left);
        if ((int64_t)end + n > PF_MAX_OFFSET) return PF_INDEX_FULL;
        // The index swallows the n bytes behind the old end, so end_of_data moves along and again
        // equals the first data position.
        pf_SetEndOfData(end + n);
        return pf_WidenIndex(n);
    }

    u8* e = pf_Entry(at_first);
    bool is_free = pf_EntryIsFree(e);
    i32 length = pf_EntryLength(e);
    i32 size = is_free ? length : pf_HeaderSize(length) + length;
    if (length <= 0 || (int64_t)first + size > end) return PF_DAMAGED;
    // No other entry may begin inside this area, because the index is about to overwrite it. This
    // also catches a second entry at the same offset.
    for (i32 i = 0; i < count; ++i)
        if (i != at_first && (int64_t)pf_EntryOffset(pf_Entry(i)) < (int64_t)first + size) return PF_DAMAGED;
    if ((int64_t)end + size > PF_MAX_OFFSET) return PF_INDEX_FULL;

    // The copy lands past end_of_data, where the index lists nothing.
    if (pf_CopyArea((u32)first, (u32)end, size) != PF_OK) return PF_IO_FAILED;
    // The entry changes only after the copy succeeded. Until the widened index is written, the
    // index in the file still points to the old place, whose bytes are untouched.
    pf_SetEntryOffset(e, (u32)end);
    if (is_free) pf_MoveFreeEntryLast(at_first);
    pf_SetEndOfData(end + size);
    // A moved area can be larger than the index may still grow: with size 200 and 50 bytes of room
    // left, the index takes 50 and the other 150 become unlisted.
    i32 taken = std::min(size, room_left);
    *growth = {(u32)first, (u32)end, size};
    if (pf_WidenIndex(taken) != PF_OK) return PF_IO_FAILED;
    // What the index did not take over is listed nowhere now: zero it. A
    // failure here leaves stale bytes that no entry lists, nothing more.
    if (size > taken) pf_ZeroArea((u32)(first + taken), size - taken);
    return PF_OK;
}

// Writes the head, the entries and `extra` slots behind them, never beyond the buffer. After a
// removal from 5 entries to 4, an extra of 1 also overwrites the old fifth entry in the file with
// zeros.
i16 pf_WriteIndex(i32 extra)
{
    if (s_index == nullptr) return PF_IO_FAILED;
    i32 n = PF_HEAD_SIZE + PF_ENTRY_SIZE * (pf_EntryCount() + extra);
    n = std::min(n, s_indexSize);
    return pf_WriteAt(s_file, 0, s_index, n);
}

i16 pf_WriteWholeIndex()
{
    if (s_index == nullptr) return PF_IO_FAILED;
    assert(s_indexSize == PF_INDEX_BASE + pf_IndexLength());
    return pf_WriteAt(s_file, 0, s_index, s_indexSize);
}

// Zeroes the pieces of [from, to) that hold anything but zeros.
static i16 pf_ZeroIfStale(u32 from, u32 to)
{
    // Reads before writing, so pieces that are already zero cost no write; one nonzero byte causes
    // its whole piece to be rewritten.
    while (from < to) {
        i32 piece = (i32)std::min<u32>(to - from, PF_ZERO_PIECE);
        if (pf_ReadAt(s_file, from, s_copy, piece) != PF_OK) return PF_IO_FAILED;
        bool stale = false;
        for (i32 k = 0; k < piece && !stale; ++k) stale = s_copy[k] != 0;
        if (stale && pf_WriteAt(s_file, from, s_zeros, piece) != PF_OK) return PF_IO_FAILED;
        from += (u32)piece;
    }
    return PF_OK;
}

// Zeroes everything between the index and end_of_data that no record covers, free areas and
// unlisted gaps alike. Entries must lie within those bounds, or it fails before writing anything.
i16 pf_ZeroStaleBytes()
{
    if (s_index == nullptr) return PF_IO_FAILED;
    i32 n = 0;
    for (i32 i = 0; i < pf_EntryCount(); ++i) {
        u32 offset;
        i32 size;
        bool inside = pf_EntryArea(i, &offset, &size);
        assert(inside);
        if (!inside) return PF_IO_FAILED;
        // Only records are collected, so free areas fall into the gaps between the spans.
        if (!pf_EntryIsFree(pf_Entry(i))) s_spans[n++] = {offset, offset + (u32)size};
    }
    std::sort(s_spans, s_spans + n, [](const PfSpan& a, const PfSpan& b) { return a.start < b.start; });
    u32 cursor = (u32)pf_FirstDataPosition();
    for (i32 k = 0; k < n; ++k) {
        // With the first data position at 100, records at [150, 200) and [200, 260) and the end at
        // 300, this clears [100, 150), and the tail [260, 300) is cleared after the loop.
        if (s_spans[k].start > cursor && pf_ZeroIfStale(cursor, s_spans[k].start) != PF_OK) return PF_IO_FAILED;
        cursor = std::max(cursor, s_spans[k].end);
    }
    u32 end = (u32)pf_EndOfData();
    if (cursor < end) return pf_ZeroIfStale(cursor, end);
    return PF_OK;
}
