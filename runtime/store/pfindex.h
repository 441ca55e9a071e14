// Panel file format and index: the byte layout of a panel file, the entry and
// header helpers, and the index operations on the in-memory index buffer.
//
// A panel file is an indexed file of named records. It begins with the index
// record (name all zero) that lists every record's name, offset and length,
// sorted by name as unsigned bytes, with the free-area entries (name all
// zero) first in ascending offset order. Records follow, each behind a header
// that repeats its name and length. New and grown records are appended at
// end_of_data; freed space is listed as free areas and only the compression
// utility reclaims it. All integers are little-endian.
//
// The index buffer holds the whole index record of one file (the current
// panel file of the store); every index operation below works on it, and the
// operations that must change the file write to that file's slot.
//
// Crash safety: the one write of the index head and entries (or of the whole
// index record after a growth) is the commit point of every change. Data is
// written only where the committed index lists nothing (past end_of_data, or
// into areas that are no longer listed) before the commit; areas that the
// commit frees are zeroed after it.
#pragma once

#include "runtime/base/base.h"

#pragma pack(push, 1)
// The head of the index record at offset 0.
struct PanelFileIndex {
    char name[8];       // all zero: the index record's own name
    u16 index_length;   // bytes after this field: the record is 10 + index_length bytes
    i16 entry_count;    // entries in use
    i32 end_of_data;    // where the next record is appended
};

// One index entry.
struct PanelFileIndexEntry {
    char name[8];                 // record name; all zero = a free area
    u32 offset_and_length_high;   // bits 0-27 offset, bits 28-31 length bits 16-19
    u16 length_low;               // length bits 0-15
};

// The header in front of a record body: the short form for bodies below
// 65536 bytes, the long form (u16 0, then a u32) for longer ones.
struct PanelRecordHeader {
    char name[8];
    u16 length;
};
struct PanelRecordLongHeader {
    char name[8];
    u16 zero;
    u32 length;
};
#pragma pack(pop)
static_assert(sizeof(PanelFileIndex) == 16, "index head is 16 bytes");
static_assert(sizeof(PanelFileIndexEntry) == 14, "index entry is 14 bytes");
static_assert(sizeof(PanelRecordHeader) == 10, "short record header is 10 bytes");
static_assert(sizeof(PanelRecordLongHeader) == 14, "long record header is 14 bytes");
static_assert(offsetof(PanelFileIndex, index_length) == 8 && offsetof(PanelFileIndex, end_of_data) == 12,
              "index head layout");

enum {
    PF_HEAD_SIZE = 16,            // index head: name, index_length, entry_count, end_of_data
    PF_INDEX_BASE = 10,           // bytes of the index record in front of what index_length counts
    PF_ENTRY_SIZE = 14,
    PF_SHORT_HEADER = 10,
    PF_LONG_HEADER = 14,
    PF_NEW_INDEX_LENGTH = 1406,   // a new file: room for 100 entries
    PF_NEW_FILE_SIZE = 1416,
    PF_MAX_INDEX_LENGTH = 65516,  // largest index: 4679 entries
    PF_MAX_INDEX_RECORD = 65526,  // 10 + the largest index_length
    PF_MAX_ENTRIES = 4679,
    PF_LOW_SPACE_BYTES = 65390,   // 14 x (entries + 1) above this: "Please run compression program"
};

// Every length in the format is 20 bits wide; every offset 28 bits.
constexpr i32 PF_MAX_LENGTH = 0xFFFFF;
constexpr i32 PF_MAX_OFFSET = 0x0FFFFFFF;
constexpr i32 PF_LONG_BODY = 65536;  // bodies from here on take the long header

// Result codes of the panel file operations.
enum PfResult {
    PF_OK = 0,
    PF_REFUSED = 1,     // not found, not allowed, or an argument outside the format's limits
    PF_DAMAGED = 2,     // not a panel file, or its index does not hold together
    PF_IO_FAILED = 5,   // the file refused a read or a write
    PF_INDEX_FULL = 6,  // the index is full at its largest size, or the offsets are used up
};

// ---------------------------------------------------------------------------
// Entry and header helpers (entry and header pointers may be odd-aligned)

// Bits 0-27 of the entry's offset word.
u32 pf_EntryOffset(const u8* entry);

// The 20-bit length: bits 28-31 of the offset word as bits 16-19, plus the u16.
i32 pf_EntryLength(const u8* entry);

// Stores the offset in bits 0-27, keeping the length bits.
void pf_SetEntryOffset(u8* entry, u32 offset);

// Stores the u16 and, for lengths above 65535, bits 16-19 in bits 28-31 of
// the offset word (cleared for smaller lengths); the offset bits are kept.
void pf_SetEntryLength(u8* entry, i32 length);

// True for an entry whose eight name bytes are all zero (a free area).
bool pf_EntryIsFree(const u8* entry);

// True for a name whose eight bytes are all zero.
bool pf_NameIsZero(const char* name);

// 10 for a body length below 65536, else 14.
i16 pf_HeaderSize(i32 length);

// Writes the length field of a header (at +8) for a body length: the u16, or
// u16 0 and the u32. The name is the caller's. Answers the header size.
i16 pf_BuildHeader(u8* header, i32 length);

// The body length a header states (the u32 when the u16 is 0).
i32 pf_HeaderLength(const u8* header);

// After the first 10 bytes of a header were read from the slot's current
// position into `header`, reads the 4 further bytes when the u16 length is 0.
// Answers 0, or PF_IO_FAILED when they cannot be read.
i16 pf_ReadLongLength(i16 slot, u8* header);

// ---------------------------------------------------------------------------
// Index buffer

// Allocates a zero-filled index buffer of `size` bytes (the old one is
// freed) for the file in `slot`; answers it.
u8* pf_AllocIndexBuffer(i32 size, i16 slot);

// Makes the buffer n bytes longer; the new bytes are zero. Answers it.
u8* pf_GrowIndexBuffer(i32 n);

// Frees the buffer; no index is held afterwards.
void pf_FreeIndexBuffer();

// The buffer (null when none), its size, and the slot of its file (-1).
u8* pf_IndexBuffer();
i32 pf_IndexBufferSize();
i16 pf_IndexFile();

// Fields of the index in the buffer (0 without a buffer).
u16 pf_IndexLength();
i16 pf_EntryCount();
i32 pf_EndOfData();
void pf_SetEndOfData(i32 end);
i32 pf_FirstDataPosition();  // 10 + index_length
i32 pf_Capacity();           // (index_length - 6) / 14
bool pf_IndexIsFull();       // no room for one more entry

// Entry number i (0 = first) of the buffer; the entry at byte `position`.
u8* pf_Entry(i32 i);
inline i32 pf_EntryPosition(i32 i) { return PF_HEAD_SIZE + PF_ENTRY_SIZE * i; }

// Reads the index record of the file in `slot` into a new buffer and checks
// everything the engine relies on to use it safely: the name is all zero,
// 6 <= index_length <= 65516, the whole record can be read, 0 <= entry_count
// <= capacity, and first data position <= end_of_data <= the 28-bit offset
// range. The room after the entries is zeroed in memory. Answers 0, or
// PF_DAMAGED (no buffer is then held).
i16 pf_ReadIndex(i16 slot);

// The checks a change of the file needs beyond pf_ReadIndex: every entry
// has a length above 0 and an area within [first data position,
// end_of_data); free entries stand first in ascending offset order; names
// ascend strictly; no two areas overlap; end_of_data is not past the end of
// the file (`file_size`). Answers 0 or PF_DAMAGED.
i16 pf_CheckIndex(i32 file_size);

// The area of entry i: its offset and size (header included for a record).
// False when the area lies outside [first data position, end_of_data).
bool pf_EntryArea(i32 i, u32* offset, i32* size);

// ---------------------------------------------------------------------------
// Index operations

// Binary search by 8-byte unsigned comparison. Answers 1 when found, else 0;
// `position` is the entry's byte offset in the buffer, or the offset at which
// the name would be inserted (16 for an empty index).
i16 pf_SearchIndex(const char* name, i32* position);

// True when listing the free area would merge it into an existing free entry
// (so that no new entry, and no room, is needed).
bool pf_FreeAreaWouldMerge(u32 offset, i32 length);

// Adds an entry: a free area (name null) is merged into at most one
// adjacent free entry when the sum stays below 1048576 (the one that ends
// where it begins, else the one that begins where it ends), otherwise
// inserted in offset order among the free entries; a named record goes to
// `position` (0: the insertion position pf_SearchIndex reports). A full index
// is grown first (pf_GrowIndex, which writes the file: call it so only while
// the buffer holds what the file holds) and the offset is carried along when
// it lay in the moved area or at the old end of data. Answers 1 added, 0
// merged, or minus a PfResult: -PF_REFUSED for a name already listed or a
// length outside 1..1048575, -PF_INDEX_FULL when the index cannot grow, or the
// growth's failure.
i16 pf_AddIndexEntry(const char* name, i32 position, u32 offset, i32 length);

// Removes the entry at byte `position`: the entries behind it move down, the
// slot freed at the end is zeroed, entry_count falls by 1.
void pf_RemoveIndexEntry(i32 position);

// Where the last growth moved its area: from, to, and the area's size.
struct PfGrowth {
    u32 moved_from;
    u32 moved_to;
    i32 moved_size;  // 0: no area moved (the index took over unlisted bytes)
};

// Grows the index into the data behind it. The area at the first data
// position (a record or a free area) is copied to end_of_data, its entry
// takes the new offset (a free entry moves behind the other free entries),
// end_of_data rises by its size, and the index grows by that size but never
// past an index record of 65526 bytes; the whole index record is then written
// at offset 0 (the commit), and any rest of the old area beyond the growth is
// zeroed. Bytes at the first data position that no entry lists are taken
// over without a move. Answers 0; PF_INDEX_FULL at the largest index or when
// the move would pass the 28-bit offsets; PF_DAMAGED when an entry starts
// inside the index or the area at the first data position overlaps another;
// PF_IO_FAILED when the file refuses (the buffer then no longer matches the
// file: read the index again).
i16 pf_GrowIndex(PfGrowth* growth = nullptr);

// Zeroes what is not zero in the bytes between the index and end_of_data
// that belong to no record (free areas and bytes listed nowhere): the stale
// bytes a process that died after a commit can leave. Only for an index that
// pf_CheckIndex passed. Answers 0 or PF_IO_FAILED.
i16 pf_ZeroStaleBytes();

// Writes n zero bytes into the index's file at `offset`. Answers 0 or
// PF_IO_FAILED.
i16 pf_ZeroArea(u32 offset, i32 n);

// Writes the head and the entries in use (plus `extra` entry slots behind
// them, so that slots freed by a removal are zeroed on disk too) at offset 0.
// Answers 0 or PF_IO_FAILED.
i16 pf_WriteIndex(i32 extra = 0);

// Writes the whole index record (10 + index_length bytes) at offset 0.
i16 pf_WriteWholeIndex();

// Reads n bytes at `offset` of the slot's file (in pieces); answers 0 or
// PF_IO_FAILED.
i16 pf_ReadAt(i16 slot, u32 offset, void* buffer, i32 n);

// Writes n bytes at `offset` (in pieces); answers 0 or PF_IO_FAILED.
i16 pf_WriteAt(i16 slot, u32 offset, const void* buffer, i32 n);
