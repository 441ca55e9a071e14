// Memory objects, the record heap and the allocation primitive.
#include "runtime/store/mem.h"

#include <windows.h>

#include <cassert>
#include <cstdint>

#include "runtime/draw/draw.h"

// ---------------------------------------------------------------------------
// Allocation primitive
// ---------------------------------------------------------------------------

// Requests above 0 bytes still to go before one is made to fail; 0 = off.
static i32 s_allocFault = 0;

void ut_SetAllocFault(i32 countdown) { s_allocFault = countdown > 0 ? countdown : 0; }

// A moveable global block, locked; NULL when the system refuses.
static void* sys_GlobalAllocLock(SIZE_T bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (h == nullptr) return nullptr;
    void* p = GlobalLock(h);
    if (p == nullptr) GlobalFree(h);
    return p;
}

static void sys_GlobalUnlockFree(void* p)
{
    HGLOBAL h = GlobalHandle(p);
    assert(h != nullptr);
    if (h == nullptr) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

// Running out of memory is not survivable for the engine: the user is asked
// whether to abort; Yes takes the fatal exit inside wu_ErrorBox, No ends the
// process here without any further work.
[[noreturn]] static void ut_AllocFailed()
{
    wu_ErrorBox("$Abort?", "$malloc failed");
    ExitProcess(3);
}

// The one allocation path: `bytes` above 0, never NULL.
static void* ut_AllocBytes(int64_t bytes)
{
    assert(bytes > 0);
    bool refused = false;
    if (s_allocFault > 0 && --s_allocFault == 0) refused = true;
    // A 32-bit process cannot hold more than its address space.
    if (bytes > (int64_t)UINT32_MAX) refused = true;
    void* p = refused ? nullptr : sys_GlobalAllocLock((SIZE_T)bytes);
    if (p == nullptr) ut_AllocFailed();
    return p;
}

void* ut_Alloc(i32 count, i16 size)
{
    assert(count >= 0 && size >= 0);
    if (count <= 0 || size <= 0) return nullptr;
    return ut_AllocBytes((int64_t)count * size);
}

i16 ut_Free(void* block)
{
    if (block != nullptr) sys_GlobalUnlockFree(block);
    return 0;
}

void* ut_AllocSized(const i32* size)
{
    assert(size != nullptr);
    if (size == nullptr || *size <= 0) return nullptr;
    return ut_AllocBytes(*size);
}

// ---------------------------------------------------------------------------
// Memory objects
// ---------------------------------------------------------------------------

struct MemorySlot {
    u8* block;  // NULL = free slot
    i32 size;   // allocated size of the block
};

struct MemoryObjectTable {
    MemorySlot slots[MEM_TABLE_SLOTS];
    i16 next_slot;  // the slot the next allocation takes; only grows until compaction
};

static MemoryObjectTable s_table = {};

// The slot that holds `object`, or -1.
static int mem_FindSlot(const u8* object)
{
    if (object == nullptr) return -1;
    for (int i = 0; i < s_table.next_slot; ++i)
        if (s_table.slots[i].block == object) return i;
    return -1;
}

// Moves the live slots down, in order, into the lowest slots; the objects
// themselves stay where they are. next_slot becomes the number alive.
static void mem_Compact()
{
    int live = 0;
    for (int i = 0; i < s_table.next_slot; ++i) {
        if (s_table.slots[i].block == nullptr) continue;
        if (i != live) {
            s_table.slots[live] = s_table.slots[i];
            s_table.slots[i] = {nullptr, 0};
        }
        ++live;
    }
    s_table.next_slot = (i16)live;
}

u8* mem_Alloc(i32 length)
{
    if (length < MEM_HEADER_SIZE) return nullptr;
    if (s_table.next_slot >= MEM_TABLE_SLOTS) {
        mem_Compact();
        if (s_table.next_slot >= MEM_TABLE_SLOTS) return nullptr;
    }
    int slot = s_table.next_slot;
    u8* p = (u8*)ut_Alloc(length, 1);
    memset(p, 0, (size_t)length);
    wr_i32(p, length);
    s_table.slots[slot] = {p, length};
    s_table.next_slot = (i16)(slot + 1);
    return p;
}

// Replaces the slot's block by a new one of `new_length` bytes holding the
// first min(old, new) bytes of the old one, zeroes any new tail, writes the
// length and frees the old block.
static u8* mem_Reallocate(int slot, i32 new_length)
{
    MemorySlot& s = s_table.slots[slot];
    assert(rd_i32(s.block) == s.size);
    u8* p = (u8*)ut_Alloc(new_length, 1);
    i32 keep = s.size < new_length ? s.size : new_length;
    memcpy(p, s.block, (size_t)keep);
    if (new_length > keep) memset(p + keep, 0, (size_t)(new_length - keep));
    wr_i32(p, new_length);
    ut_Free(s.block);
    s.block = p;
    s.size = new_length;
    return p;
}

u8* mem_Grow(u8* object, i32 n)
{
    int slot = mem_FindSlot(object);
    assert(slot >= 0 && "mem_Grow of an object that is not in the table");
    if (slot < 0) return nullptr;
    i32 length = s_table.slots[slot].size;
    if (n < 0 || (int64_t)length + n > INT32_MAX) return nullptr;
    return mem_Reallocate(slot, length + n);
}

u8* mem_Shrink(u8* object, i32 n)
{
    int slot = mem_FindSlot(object);
    assert(slot >= 0 && "mem_Shrink of an object that is not in the table");
    if (slot < 0) return nullptr;
    i32 length = s_table.slots[slot].size;
    if (n < 0 || n > length - MEM_HEADER_SIZE) return object;
    return mem_Reallocate(slot, length - n);
}

// The gap operation shared by memory objects and heap objects. `head` is the
// size of the object's length word, which nothing may move over.
static void mem_ShiftBytes(u8* object, int64_t length, int64_t position, int64_t n, int head)
{
    if (n == 0 || position < head || position >= length) return;
    if (n > 0) {
        if (position + n >= length) return;  // the gap reaches the end: nothing to move
        memmove(object + position + n, object + position, (size_t)(length - position - n));
        memset(object + position, 0, (size_t)n);
    } else {
        int64_t gap = -n;
        if (position - gap < head) return;
        memmove(object + position - gap, object + position, (size_t)(length - position));
        memset(object + length - gap, 0, (size_t)gap);
    }
}

void mem_Shift(u8* object, i32 position, i32 n)
{
    assert(object != nullptr);
    if (object == nullptr) return;
    mem_ShiftBytes(object, rd_i32(object), position, n, 4);
}

void mem_Free(u8* object)
{
    int slot = mem_FindSlot(object);
    if (slot < 0) return;
    ut_Free(s_table.slots[slot].block);
    s_table.slots[slot] = {nullptr, 0};
}

u8* mem_Next(const u8* object)
{
    int from = 0;
    if (object != nullptr) {
        int slot = mem_FindSlot(object);
        if (slot < 0) return nullptr;
        from = slot + 1;
    }
    for (int i = from; i < s_table.next_slot; ++i)
        if (s_table.slots[i].block != nullptr) return s_table.slots[i].block;
    return nullptr;
}

// The end of the run releases every memory object (panels and menus) and the
// record heap (window list, font and colour tables), and closes every open
// panel file (pf_Close of runtime/store/pfstore.h answers -1 when none is left).
i16 pf_Close();

void mem_FreeAll()
{
    while (pf_Close() != -1) {
    }
    for (int i = 0; i < s_table.next_slot; ++i)
        if (s_table.slots[i].block != nullptr) ut_Free(s_table.slots[i].block);
    s_table = {};
    mem_HeapFree();
}

i16 mem_NoOpCode88() { return 0; }

// ---------------------------------------------------------------------------
// Record heap
// ---------------------------------------------------------------------------

static u8* s_heap = nullptr;

static void mem_HeapCreate()
{
    i32 size = HEAP_SIZE;
    s_heap = (u8*)ut_AllocSized(&size);
    memset(s_heap, 0, HEAP_SIZE);
    wr_u16(s_heap + 0, 4);
    wr_i16(s_heap + 2, HEAP_TAG_WINDOW_LIST);
    wr_u16(s_heap + 4, 4);
    wr_i16(s_heap + 6, HEAP_TAG_FONT_COLOUR);
}

static bool mem_InHeap(const u8* p)
{
    return s_heap != nullptr && p >= s_heap && p < s_heap + HEAP_SIZE;
}

// Walks the chain from the start. Answers the offset of the end marker and,
// in *at, the offset of the object at `object` (-1 when no object of the
// chain starts there). A length word that would lead past the heap ends the
// walk as if it were the end marker.
static i32 mem_HeapWalk(const u8* object, i32* at)
{
    *at = -1;
    i32 off = 0;
    while (off + 2 <= HEAP_SIZE) {
        u16 len = rd_u16(s_heap + off);
        if (len == 0) break;
        if (s_heap + off == object) *at = off;
        if (off + len + 2 > HEAP_SIZE) break;
        off += len;
    }
    return off;
}

[[noreturn]] static void mem_HeapTooLong()
{
    wu_ErrorBox("object length will exceed 64k", "Fatal memory error");
    wu_FatalExit();
}

u8* mem_HeapNext(const u8* object)
{
    if (s_heap == nullptr) mem_HeapCreate();
    if (object == nullptr) return s_heap;
    assert(mem_InHeap(object));
    if (!mem_InHeap(object)) return nullptr;
    i32 off = (i32)(object - s_heap);
    i32 next = off + rd_u16(object);
    if (next == off || next + 2 > HEAP_SIZE) return nullptr;
    if (rd_u16(s_heap + next) == 0) return nullptr;
    return s_heap + next;
}

u16 mem_HeapChainLength(const u8* object)
{
    if (object == nullptr) return 0;
    assert(mem_InHeap(object));
    if (!mem_InHeap(object)) return 0;
    i32 off = (i32)(object - s_heap);
    u16 sum = 0;
    while (off + 2 <= HEAP_SIZE) {
        u16 len = rd_u16(s_heap + off);
        if (len == 0) break;
        sum = (u16)(sum + len);
        off += len;
    }
    return sum;
}

u8* mem_HeapAppend(i16 n)
{
    if (s_heap == nullptr) mem_HeapCreate();
    if (n < 2) return nullptr;
    i32 at;
    i32 end = mem_HeapWalk(nullptr, &at);
    i32 free_behind = HEAP_SIZE - (end + 2);
    if (free_behind < n + HEAP_APPEND_RESERVE) return nullptr;
    u8* p = s_heap + end;
    memset(p, 0, (size_t)n + 2);
    wr_u16(p, (u16)n);
    return p;
}

void mem_HeapGrow(u8* object, i16 n)
{
    assert(n >= 0);
    if (n < 0 || !mem_InHeap(object)) return;
    i32 off;
    i32 end = mem_HeapWalk(object, &off);
    assert(off >= 0 && "mem_HeapGrow of an address that is no heap object");
    // An object whose length word leads past the heap ended the walk: it
    // has no bytes that could be moved.
    if (off < 0 || off >= end) return;
    i32 len = rd_u16(object);
    if (len + n > 65535) mem_HeapTooLong();
    if (end + 2 + n > HEAP_SIZE) mem_HeapTooLong();
    if (n == 0) return;
    // Everything behind the object, end marker included, moves up by n.
    i32 tail = off + len;
    memmove(s_heap + tail + n, s_heap + tail, (size_t)(end + 2 - tail));
    memset(s_heap + tail, 0, (size_t)n);
    wr_u16(object, (u16)(len + n));
}

void mem_HeapShift(u8* object, i32 position, i16 n)
{
    assert(mem_InHeap(object));
    if (!mem_InHeap(object)) return;
    i32 length = rd_u16(object);
    // The object must lie inside the heap as its length word says.
    if ((object - s_heap) + length > HEAP_SIZE) return;
    mem_ShiftBytes(object, length, position, n, 2);
}

void mem_HeapShrink(u8* object, i16 n)
{
    if (!mem_InHeap(object)) return;
    i32 off;
    i32 end = mem_HeapWalk(object, &off);
    assert(off >= 0 && "mem_HeapShrink of an address that is no heap object");
    if (off < 0 || off >= end) return;  // a length word that leads past the heap
    i32 len = rd_u16(object);
    if (n <= 0 || n > len - 2) return;
    // Everything behind the object, end marker included, moves down by n.
    i32 tail = off + len;
    memmove(s_heap + tail - n, s_heap + tail, (size_t)(end + 2 - tail));
    memset(s_heap + end + 2 - n, 0, (size_t)n);
    wr_u16(object, (u16)(len - n));
}

void mem_HeapFree()
{
    ut_Free(s_heap);
    s_heap = nullptr;
}
