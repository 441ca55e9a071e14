// Memory objects, the record heap and the allocation primitive under both.
//
// Panels and menus live in memory objects: separately allocated, zero-filled
// blocks registered in one table of 500 slots, each beginning with its own
// 32-bit length and a 16-byte named header. The window list and the font and
// colour tables live in the record heap: one 64 KB block holding a chain of
// objects, each beginning with a u16 length, that grow and shrink in place by
// moving the rest of the chain.
//
// Objects are addressed by plain pointers. Growing or shrinking a memory
// object moves it: the caller must use the returned address from then on and
// keep selections into an object as offsets from its start.
#pragma once

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Allocation primitive
// ---------------------------------------------------------------------------

// Allocates count x size bytes of moveable global memory (GlobalAlloc with
// GMEM_MOVEABLE, then GlobalLock); the bytes are not cleared. A request of 0
// bytes (or a negative count or size) answers NULL and shows nothing. When the
// system cannot satisfy a request the box "$Abort?" / "$malloc failed" asks
// whether to abort: Yes ends the program through the fatal exit, No ends the
// process at once with exit code 3. So a request above 0 never answers NULL.
void* ut_Alloc(i32 count, i16 size);

// Releases a block from ut_Alloc (GlobalHandle, GlobalUnlock, GlobalFree).
// NULL is ignored. Result 0.
i16 ut_Free(void* block);

// ut_Alloc of the size held in the 32-bit word at `size`, count 1; sizes
// beyond the i16 range are allowed here (the record heap is 65536 bytes).
void* ut_AllocSized(const i32* size);

// Fault injection for tests: with countdown > 0 the countdown-th request
// above 0 bytes from now fails as if the system had refused it (and then
// takes the failure path above); 0 switches it off.
void ut_SetAllocFault(i32 countdown);

// ---------------------------------------------------------------------------
// Memory objects
// ---------------------------------------------------------------------------

#pragma pack(push, 1)
// The first 16 bytes of every memory object. The allocator writes `length`
// and zero-fills the rest; the loaders fill the other fields.
struct MemoryObjectHeader {
    i32 length;           // whole object in bytes, header included
    i16 owner_window_id;  // window whose object this is; -3 = from a caller buffer, not attached
    char name[8];         // panel or menu name, blank-padded
    i16 object_kind;      // MemoryObjectKind
};
#pragma pack(pop)
static_assert(sizeof(MemoryObjectHeader) == 16, "MemoryObjectHeader is 16 bytes");

enum MemoryObjectKind {
    MOK_PANEL = 0,
    MOK_MENU = -1,
    MOK_CALLER_PANEL = -3,  // a panel still in the caller-buffer layout
};

enum {
    MEM_TABLE_SLOTS = 500,
    MEM_HEADER_SIZE = 16,
    HEAP_SIZE = 65536,
    HEAP_APPEND_RESERVE = 4096,
};

// Takes a table slot (compacting the table when the slots above the last one
// taken are used up), allocates `length` bytes, zero-fills them and writes
// `length` at +0. NULL when 500 objects are alive, and then nothing changes;
// NULL also for a length below the 16-byte header.
u8* mem_Alloc(i32 length);

// Returns the object n bytes longer: a new block receives the whole object,
// the n new bytes at its end are zero, `length` is updated, the old block is
// freed and the object's table slot takes the new block (so no free slot is
// needed). The object moves. Refused with NULL, the object left as it was,
// for n < 0 or a length that would not fit an i32, and for an object that
// is not in the table.
u8* mem_Grow(u8* object, i32 n);

// Returns the object n bytes shorter: a new block receives its first
// length - n bytes, `length` is updated, the old block is freed, and the slot
// takes the new block. The object moves. Shrinking into the header (n above
// length - 16) or by n < 0 is refused: the object comes back unchanged. NULL
// for an object that is not in the table.
u8* mem_Shrink(u8* object, i32 n);

// Moves the bytes from `position` to the object's end by n without changing
// its length. n > 0 opens a zeroed gap of n bytes at the position (the last n
// bytes fall off: grow first); n < 0 closes the -n bytes that end at the
// position and zeroes the -n bytes freed at the end (shrink afterwards).
// Does nothing when the position is outside [0, length), when nothing is
// left to move, or when bytes would move over the i32 length word (a
// position below 4, or position + n below 4).
void mem_Shift(u8* object, i32 position, i32 n);

// Releases the object and clears its slot; an address no slot holds is
// ignored.
void mem_Free(u8* object);

// The live objects in slot order: NULL gives the first, otherwise the one
// after `object`. NULL at the end, and when `object` is not in the table.
u8* mem_Next(const u8* object);

// End of the run: frees every memory object, empties the table and frees the
// record heap, so that the engine can start again from empty state.
void mem_FreeAll();

// Function code 88: does nothing. Result 0.
i16 mem_NoOpCode88();

// ---------------------------------------------------------------------------
// Record heap
// ---------------------------------------------------------------------------

// Object tags of the two objects a new heap holds.
enum {
    HEAP_TAG_WINDOW_LIST = -1,  // offset 0
    HEAP_TAG_FONT_COLOUR = -2,  // offset 4
};

// Creates the heap on first use. NULL gives the first object (the window
// list); otherwise the object after `object`, or NULL when it is the last.
u8* mem_HeapNext(const u8* object);

// Bytes from `object` to the end marker (for the first object: the bytes in
// use, end marker not counted). 0 for NULL.
u16 mem_HeapChainLength(const u8* object);

// Appends a zeroed object of n bytes, its length word set to n, at the end of
// the chain. NULL, and nothing changes, for n < 2 or unless at least
// n + 4096 bytes are free behind the end marker.
u8* mem_HeapAppend(i16 n);

// Makes the object n bytes longer at its end: the objects behind it move up
// by n, the new bytes are zero, the length word grows by n. An object that
// would exceed 65535 bytes, or a chain that would no longer fit the heap, is
// fatal: "object length will exceed 64k" / "Fatal memory error" and the
// fatal exit. n < 0, or an address that is no object of the chain, is
// ignored.
void mem_HeapGrow(u8* object, i16 n);

// The gap operation of mem_Shift on a heap object, bounded by its u16 length
// and never over its length word (position or position + n below 2). The
// position is an i32 because an object may be longer than 32767 bytes.
void mem_HeapShift(u8* object, i32 position, i16 n);

// Cuts the last n bytes off the object: the objects behind it move down by
// n, the bytes freed at the end of the chain are zeroed, the length word
// drops by n. Refused (nothing changes) for n < 0 or n above length - 2.
void mem_HeapShrink(u8* object, i16 n);

// Releases the heap; the next mem_HeapNext creates a fresh one.
void mem_HeapFree();
