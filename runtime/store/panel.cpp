// Panel objects: loading, finding, selecting and swapping panels in memory.
#include "runtime/store/panel.h"

#include <cassert>

#include "runtime/base/hooks.h"
#include "runtime/fields/field.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/winlist.h"

// The current selection. Everything in it is an offset from the start of the
// current object, which is named by its serial.
static PanelSelection s_sel = {};

// The serial the next panel object gets (never 0).
static u16 s_nextSerial = 1;

// Bytes of a field record the secret scan reads.
enum {
    FR_TABLE_OFS = 2,        // part_lengths
    FR_OCCURRENCE_OFS = 6,   // within the numeric part
    FR_FIELD_ID_OFS = 0,     // within the numeric part
    FR_INPUT_STATE_OFS = 31, // within the character part
    FR_VALUE_ENTRY = 6,      // part_lengths entry of text 3, the Value
    FR_TEXT1_ENTRY = 4,
    OVR_FLAGS_OFS = 6,
    OVR_VALUE_OFS = 8,
    OVR_HAS_VALUE = 0x01,
    FIELD_ID_MAX = 5000,
};

static bool pnl_NamesEqual(const char* a, const char* b) { return memcmp(a, b, NAME_LEN) == 0; }

static i16 pnl_Kind(const u8* object) { return rd_i16(object + offsetof(MemoryObjectHeader, object_kind)); }
static i16 pnl_Owner(const u8* object) { return rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id)); }
static const char* pnl_Name(const u8* object)
{
    return reinterpret_cast<const char*>(object + offsetof(MemoryObjectHeader, name));
}
static i32 pnl_DataLength(const u8* object) { return rd_i32(object + PNL_DATA_LENGTH_OFS); }
static i16 pnl_ConverseLength(const u8* object) { return rd_i16(object + PNL_CONVERSE_LENGTH_OFS); }
static u16 pnl_Serial(const u8* object) { return rd_u16(object + PNL_SERIAL_OFS); }

// A panel object of the full layout (kind 0 and long enough for its head).
static bool pnl_IsPanel(const u8* object)
{
    return pnl_Kind(object) == MOK_PANEL && rd_i32(object) >= PNL_OBJECT_HEAD;
}

static u16 pnl_TakeSerial()
{
    // A serial still in use by a live object is skipped, so that a wrap of
    // the counter never names two objects.
    for (;;) {
        u16 serial = s_nextSerial++;
        if (s_nextSerial == 0) s_nextSerial = 1;
        if (serial != 0 && pnl_FindBySerial(serial) == nullptr) return serial;
    }
}

u8* pnl_FindBySerial(u16 serial)
{
    if (serial == 0) return nullptr;
    for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o))
        if (pnl_IsPanel(o) && pnl_Serial(o) == serial) return o;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Length table
// ---------------------------------------------------------------------------

static i16 pnl_EntryCount(const u8* object) { return rd_i16(object + PNL_DATA_OFS + PLT_ENTRY_COUNT_OFS); }

i32 pnl_SectionLength(const u8* object, PanelSection section)
{
    i16 entries = pnl_EntryCount(object);
    if ((int)section >= entries) return 0;
    const u8* table = object + PNL_DATA_OFS;
    if (section == PSEC_FIELDS) {
        u16 short_length = rd_u16(table + PLT_FIRST_ENTRY_OFS + 2 * PSEC_FIELDS);
        if (short_length == 0 && entries >= PLT_CURRENT_ENTRIES) return rd_i32(table + PLT_FIELDS32_OFS);
        return short_length;
    }
    return rd_i16(table + PLT_FIRST_ENTRY_OFS + 2 * section);
}

// Checks a panel body of `length` bytes (at `body`) that came from outside
// the engine: a file record or a caller buffer. The length table must have
// 1 to 12 entries and lie within the body, no section length may be
// negative, the sections must fit the body behind the table, a whole-data
// length must not pass the body, and the header block must hold its table
// and both parts in full. True when the body can be used.
static bool pnl_BodyIsSound(const u8* body, i32 length)
{
    if (length < PLT_FIRST_ENTRY_OFS) return false;
    i16 entries = rd_i16(body + PLT_ENTRY_COUNT_OFS);
    if (entries < 1 || entries > PLT_CURRENT_ENTRIES) return false;
    i32 at = PLT_FIRST_ENTRY_OFS + 2 * entries;
    if (at > length) return false;

    long long total = at;
    for (int k = 0; k < PLT_SECTIONS && k < entries; ++k) {
        i32 n;
        if (k == PSEC_FIELDS) {
            n = rd_u16(body + PLT_FIRST_ENTRY_OFS + 2 * k);
            if (n == 0 && entries >= PLT_CURRENT_ENTRIES) n = rd_i32(body + PLT_FIELDS32_OFS);
        } else {
            n = rd_i16(body + PLT_FIRST_ENTRY_OFS + 2 * k);
        }
        if (n < 0) return false;
        total += n;
    }
    if (total > length) return false;
    if (entries >= 10) {
        i32 whole = rd_i32(body + PLT_DATA_LENGTH_OFS);
        if (whole < 0 || whole > length) return false;
    }

    // The header block: its table, part 1 and part 2 in full, and the texts
    // that the table announces, all inside the block.
    i32 header_length = rd_i16(body + PLT_FIRST_ENTRY_OFS);
    const u8* header = body + at;
    if (header_length < (i32)sizeof(PanelHeaderBlock)) return false;
    i32 table_size = rd_i16(header + PHB_TABLE_OFS);
    i32 part1 = rd_i16(header + PHB_TABLE_OFS + 2);
    i32 part2 = rd_i16(header + PHB_TABLE_OFS + 4);
    i32 texts = rd_i16(header + PHB_TABLE_OFS + 6);
    if (table_size < 8 || (table_size & 1) || part1 < PHB_GEOMETRY_SIZE || part2 < PHB_ATTRIBUTES_SIZE || texts < 0)
        return false;
    if (PHB_TABLE_OFS + table_size + part1 + part2 + texts > header_length) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

const PanelSelection& pnl_Selection() { return s_sel; }

u8* pnl_Current() { return pnl_FindBySerial(s_sel.serial); }

void pnl_ClearSelection() { s_sel = {}; }

// The header offsets from a header block at `base` + `block` (the header
// table at block + 2, part 1 behind the table, part 2 behind part 1, the
// texts behind part 2).
static void pnl_HeaderOffsets(const u8* base, i32 block, PanelSelection* out)
{
    const u8* table = base + block + PHB_TABLE_OFS;
    out->header_block = block;
    out->header_table = block + PHB_TABLE_OFS;
    out->geometry = out->header_table + rd_i16(table);
    out->attributes = out->geometry + rd_i16(table + 2);
    out->texts = out->attributes + rd_i16(table + 4);
}

void pnl_SelectHeader(const u8* block, PanelSelection* out)
{
    if (block != nullptr) {
        assert(out != nullptr);
        pnl_HeaderOffsets(block, 0, out);
        return;
    }
    u8* object = pnl_Current();
    if (object == nullptr || pnl_DataLength(object) == 0) return;
    pnl_HeaderOffsets(object, s_sel.header_block, &s_sel);
}

void pnl_SelectConverseArea(u8* object)
{
    if (object == nullptr || !pnl_IsPanel(object)) return;
    s_sel.converse_area = PNL_DATA_OFS + pnl_DataLength(object);
    if (pnl_ConverseLength(object) > 0) {
        i16 count = rd_i16(object + s_sel.converse_area + PCA_STATE_COUNT_OFS);
        s_sel.override_list = s_sel.converse_area + pnl_ConverseAreaSize(count > 0 ? count : 0);
    } else {
        s_sel.override_list = 0;
    }
}

void pnl_Select(u8* object)
{
    if (object == nullptr || !pnl_IsPanel(object)) {
        pnl_ClearSelection();
        return;
    }
    if (pnl_Serial(object) == 0) wr_u16(object + PNL_SERIAL_OFS, pnl_TakeSerial());
    if (s_sel.serial != pnl_Serial(object)) {
        // Another object: its offsets come from its own table (a swapped-out
        // one has none to give yet).
        s_sel = {};
        s_sel.serial = pnl_Serial(object);
    }
    if (pnl_DataLength(object) != 0) {
        s_sel.length_table = PNL_DATA_OFS;
        i32 at = (i32)PNL_DATA_OFS + PLT_FIRST_ENTRY_OFS + 2 * pnl_EntryCount(object);
        for (int k = 0; k < PLT_SECTIONS; ++k) {
            s_sel.section[k] = at;
            at += pnl_SectionLength(object, (PanelSection)k);
        }
        pnl_HeaderOffsets(object, s_sel.section[PSEC_HEADER], &s_sel);
    }
    pnl_SelectConverseArea(object);
}

// The current object with its data in memory, or null.
static u8* pnl_CurWithData()
{
    u8* object = pnl_Current();
    if (object == nullptr || pnl_DataLength(object) == 0) return nullptr;
    return object;
}

u8* pnl_CurLengthTable()
{
    u8* o = pnl_CurWithData();
    return o ? o + s_sel.length_table : nullptr;
}
u8* pnl_CurHeaderBlock()
{
    u8* o = pnl_CurWithData();
    return o ? o + s_sel.header_block : nullptr;
}
u8* pnl_CurGeometry()
{
    u8* o = pnl_CurWithData();
    return o ? o + s_sel.geometry : nullptr;
}
i16 pnl_GridHeight()
{
    i16 imposed = hook_PanelHeight();
    if (imposed >= 0) return imposed;
    const u8* g = pnl_CurGeometry();
    return g ? rd_i16(g + offsetof(PanelHeaderGeometry, height)) : 0;
}

i16 pnl_GridWidth()
{
    i16 imposed = hook_PanelWidth();
    if (imposed >= 0) return imposed;
    const u8* g = pnl_CurGeometry();
    return g ? rd_i16(g + offsetof(PanelHeaderGeometry, width)) : 0;
}

u8* pnl_CurAttributes()
{
    u8* o = pnl_CurWithData();
    return o ? o + s_sel.attributes : nullptr;
}
u8* pnl_CurTexts()
{
    u8* o = pnl_CurWithData();
    return o ? o + s_sel.texts : nullptr;
}
u8* pnl_CurSection(PanelSection section)
{
    u8* o = pnl_CurWithData();
    return o ? o + s_sel.section[section] : nullptr;
}
u8* pnl_CurConverseArea()
{
    u8* o = pnl_Current();
    if (o == nullptr || pnl_ConverseLength(o) == 0) return nullptr;
    return o + s_sel.converse_area;
}
u8* pnl_CurOverrideList()
{
    u8* o = pnl_Current();
    if (o == nullptr || pnl_ConverseLength(o) == 0) return nullptr;
    return o + s_sel.override_list;
}

u8* pnl_CurStateByte(i16 field_id)
{
    u8* area = pnl_CurConverseArea();
    if (area == nullptr || field_id < 1 || field_id > rd_i16(area + PCA_STATE_COUNT_OFS)) return nullptr;
    return area + PCA_STATE_BASE + field_id;
}

i16 pnl_GrowCurrent(i32 n)
{
    u8* object = pnl_Current();
    if (object == nullptr) return PNL_NO_MEMORY;
    u8* moved = mem_Grow(object, n);
    if (moved == nullptr) return PNL_NO_MEMORY;
    pnl_Select(moved);
    return 0;
}

i16 unit_PanelTextOffset(i16 n)
{
    u8* header = pnl_CurHeaderBlock();
    if (header == nullptr || n <= 0) return 0;
    i16 table_size = rd_i16(header + PHB_TABLE_OFS);
    i16 present = (i16)(table_size / 2 - 4);  // text entries the table holds
    if (n > PHB_TEXT_COUNT) n = PHB_TEXT_COUNT;
    if (n > present) n = present;
    i32 sum = 0;
    for (i16 k = 0; k < n; ++k) sum += rd_i16(header + PHB_TABLE_OFS + 8 + 2 * k);
    return (i16)sum;
}

const u8* pnl_CurHeaderText(i16 n, i16* length)
{
    *length = 0;
    u8* header = pnl_CurHeaderBlock();
    if (header == nullptr || n < 1 || n > PHB_TEXT_COUNT) return nullptr;
    i16 table_size = rd_i16(header + PHB_TABLE_OFS);
    if (8 + 2 * n > table_size) return nullptr;
    i16 len = rd_i16(header + PHB_TABLE_OFS + 6 + 2 * n);
    if (len <= 0) return nullptr;
    i32 start = s_sel.texts + unit_PanelTextOffset((i16)(n - 1));
    // The block's own length word comes from the record as stored: the text
    // must also lie within the header section that the length table gives.
    i32 block = rd_i16(header);
    i32 section = pnl_SectionLength(pnl_Current(), PSEC_HEADER);
    i32 end = s_sel.header_block + (block < section ? block : section);
    if (start < s_sel.texts || start + len > end) return nullptr;
    *length = len;
    return pnl_Current() + start;
}

// ---------------------------------------------------------------------------
// Finding
// ---------------------------------------------------------------------------

// The panel or menu object of that name owned by `owner`.
static u8* pnl_FindOwned(const char* name, i16 owner)
{
    for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o)) {
        i16 kind = pnl_Kind(o);
        if ((kind == MOK_PANEL || kind == MOK_MENU) && pnl_Owner(o) == owner && pnl_NamesEqual(pnl_Name(o), name))
            return o;
    }
    return nullptr;
}

// The object `name` of any window (-3 objects only when nothing else has the
// name).
static u8* pnl_FindAnyOwner(const char* name)
{
    u8* buffer_object = nullptr;
    for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o)) {
        i16 kind = pnl_Kind(o);
        if (kind != MOK_PANEL && kind != MOK_MENU && kind != MOK_CALLER_PANEL) continue;
        if (!pnl_NamesEqual(pnl_Name(o), name)) continue;
        if (pnl_Owner(o) == -3 || kind == MOK_CALLER_PANEL) {
            if (buffer_object == nullptr) buffer_object = o;
            continue;
        }
        return o;
    }
    return buffer_object;
}

u8* pnl_FindLoaded(const char* name)
{
    i16 current = wl_CurId();
    if (current == 0) return pnl_FindAnyOwner(name);
    u8* own = pnl_FindOwned(name, current);
    if (own != nullptr) return own;
    for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o))
        if (pnl_Owner(o) == -3 && pnl_NamesEqual(pnl_Name(o), name)) return o;
    return nullptr;
}

i16 pnl_NextLoaded(char* name)
{
    i16 current = wl_CurId();
    bool take = name[0] == 0;
    for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o)) {
        if (pnl_Kind(o) != MOK_PANEL || pnl_Owner(o) != current) continue;
        if (take) {
            memcpy(name, pnl_Name(o), NAME_LEN);
            return 1;
        }
        if (pnl_NamesEqual(pnl_Name(o), name)) take = true;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

// A new object for a panel body of `data_length` bytes, its head written
// (data length, serial); null when no memory object is free.
u8* pnl_NewObject(i32 data_length)
{
    u8* object = mem_Alloc(PNL_OBJECT_HEAD + data_length);
    if (object == nullptr) return nullptr;
    wr_i32(object + PNL_DATA_LENGTH_OFS, data_length);
    wr_u16(object + PNL_SERIAL_OFS, pnl_TakeSerial());
    return object;
}

// Reads the record `name` from the panel files into a new object. 0 and the
// object; 1 when no file holds it or it is no sound panel; 3 no memory.
static i16 pnl_ReadFromFile(const char* name, u8** out)
{
    i32 length = pf_Find(name);
    if (length <= 0) return PNL_NOT_FOUND;
    u8* object = pnl_NewObject(length);
    if (object == nullptr) {
        pf_Unlock();
        return PNL_NO_MEMORY;
    }
    if (pf_Read(name, object + PNL_DATA_OFS, length) != length || !pnl_BodyIsSound(object + PNL_DATA_OFS, length)) {
        mem_Free(object);
        return PNL_NOT_FOUND;
    }
    *out = object;
    return 0;
}

// Copies another window's panel: its head and its panel data, not its
// converse area (that belongs to the other window and points at its caller's
// data areas); the copy gets an area of its own. A swapped-out source is
// brought back first. 0 and the copy; 1 when the source's body cannot be
// had; 3 no memory.
static i16 pnl_CopyPanel(u8* source, u8** out)
{
    if (pnl_DataLength(source) == 0) {
        source = pnl_SwapIn(source);
        if (source == nullptr || pnl_DataLength(source) == 0) return PNL_NOT_FOUND;
    }
    i32 length = pnl_DataLength(source);
    // Only a full object table refuses a new object; swapping the source's
    // body out would free no slot, so the shortage is answered at once and
    // the source stays in memory.
    u8* copy = pnl_NewObject(length);
    if (copy == nullptr) return PNL_NO_MEMORY;
    memcpy(copy + PNL_DATA_OFS, source + PNL_DATA_OFS, length);
    *out = copy;
    return 0;
}

// Converts a caller-buffer object (kind -3, its body from +16) into a panel
// object of the full layout. 0 and the object; 1 when its body is no sound
// panel; 3 no memory.
static i16 pnl_CopyCallerPanel(u8* source, u8** out)
{
    i32 length = rd_i32(source) - MEM_HEADER_SIZE;
    if (length <= 0 || !pnl_BodyIsSound(source + MEM_HEADER_SIZE, length)) return PNL_NOT_FOUND;
    u8* copy = pnl_NewObject(length);
    if (copy == nullptr) return PNL_NO_MEMORY;
    memcpy(copy + PNL_DATA_OFS, source + MEM_HEADER_SIZE, length);
    *out = copy;
    return 0;
}

// Creates the converse area of the current panel when it has none: one
// state byte per field id, 86 + N bytes with N rounded up to even. 0, or 3
// when the object cannot grow.
static i16 pnl_CreateConverseArea()
{
    u8* object = pnl_Current();
    assert(object != nullptr);
    if (pnl_ConverseLength(object) != 0) return 0;
    i32 ids = pnl_SectionLength(object, PSEC_OFFSET_TABLE) / 4;
    i32 size = pnl_ConverseAreaSize(ids);
    if (pnl_GrowCurrent(size) != 0) return PNL_NO_MEMORY;
    object = pnl_Current();
    u8* area = object + PNL_DATA_OFS + pnl_DataLength(object);
    wr_i16(area, (i16)size);
    wr_i16(area + PCA_STATE_COUNT_OFS, (i16)ids);
    wr_i16(area + PCA_OVERRIDE_LENGTH_OFS, 0);
    wr_i16(object + PNL_CONVERSE_LENGTH_OFS, (i16)size);
    pnl_Select(object);
    return 0;
}

i16 pnl_Load(const char* name)
{
    if (name == nullptr || name[0] == 0) return PNL_NOT_FOUND;
    char key[NAME_LEN];
    memcpy(key, name, NAME_LEN);  // the name may lie in an object that moves
    i16 current = wl_CurId();

    u8* object = pnl_FindOwned(key, current);
    bool fresh = false;
    if (object != nullptr) {
        if (pnl_Kind(object) != MOK_PANEL) return PNL_NOT_FOUND;
    } else {
        u8* other = pnl_FindAnyOwner(key);
        i16 result;
        if (other == nullptr)
            result = pnl_ReadFromFile(key, &object);
        else if (pnl_Kind(other) == MOK_MENU)
            return PNL_NOT_FOUND;
        else if (pnl_Kind(other) == MOK_CALLER_PANEL)
            result = pnl_CopyCallerPanel(other, &object);
        else
            result = pnl_CopyPanel(other, &object);
        if (result != 0) return result;
        fresh = true;
        // Older layouts would be converted here; the sections of the layout
        // they have are used as they stand.
        wr_i16(object + offsetof(MemoryObjectHeader, owner_window_id), current);
        memcpy(object + offsetof(MemoryObjectHeader, name), key, NAME_LEN);
        wr_i16(object + offsetof(MemoryObjectHeader, object_kind), MOK_PANEL);
    }

    pnl_Select(object);
    if (fresh) {
        u8* attributes = pnl_CurAttributes();
        attributes[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    }
    if (pnl_CreateConverseArea() != 0) {
        if (fresh) pnl_Unload(pnl_Current());
        return PNL_NO_MEMORY;
    }
    // A load starts the panel without a current field, also when the window
    // had it loaded already (a field selected earlier would otherwise come
    // back as soon as the same panel is current again).
    fld_ClearCurrent();
    return PNL_LOADED;
}

// ---------------------------------------------------------------------------
// Unloading and swapping
// ---------------------------------------------------------------------------

void pnl_Unload(u8* object)
{
    if (object == nullptr) return;
    if (pnl_IsPanel(object)) {
        u16 serial = pnl_Serial(object);
        if (pnl_DataLength(object) == 0 && serial != 0) pf_SwapDelete(serial);
        if (serial != 0 && serial == s_sel.serial) pnl_ClearSelection();
    }
    mem_Free(object);
}

void pnl_UnloadWindow(i16 id)
{
    for (;;) {
        u8* found = nullptr;
        for (u8* o = mem_Next(nullptr); o != nullptr; o = mem_Next(o)) {
            i16 kind = pnl_Kind(o);
            if ((kind == MOK_PANEL || kind == MOK_MENU) && pnl_Owner(o) == id) {
                found = o;
                break;
            }
        }
        if (found == nullptr) return;
        pnl_Unload(found);
    }
}

i16 pnl_SwapOut(u8* object)
{
    if (object == nullptr || !pnl_IsPanel(object)) return 1;
    i32 length = pnl_DataLength(object);
    if (length <= 0 || length > PF_SWAP_MAX) return 1;
    if (pnl_Serial(object) == 0) wr_u16(object + PNL_SERIAL_OFS, pnl_TakeSerial());
    u16 serial = pnl_Serial(object);
    if (pf_SwapWrite(serial, object + PNL_DATA_OFS, length) != 0) return 1;
    i16 area = pnl_ConverseLength(object);
    memmove(object + PNL_DATA_OFS, object + PNL_DATA_OFS + length, area);
    wr_i32(object + PNL_DATA_LENGTH_OFS, 0);
    u8* moved = mem_Shrink(object, length);
    assert(moved != nullptr);
    if (serial == s_sel.serial) pnl_SelectConverseArea(moved);
    return 0;
}

u8* pnl_SwapIn(u8* object)
{
    if (object == nullptr || !pnl_IsPanel(object)) return nullptr;
    if (pnl_DataLength(object) != 0) return object;
    u16 serial = pnl_Serial(object);
    i32 length = pf_SwapRead(serial, nullptr);
    if (length <= 0) return nullptr;
    u8* body = static_cast<u8*>(ut_Alloc(length, 1));
    if (pf_SwapRead(serial, body) != length) {
        ut_Free(body);
        return nullptr;
    }
    u8* grown = mem_Grow(object, length);
    if (grown == nullptr) {
        ut_Free(body);
        return nullptr;
    }
    i16 area = pnl_ConverseLength(grown);
    memmove(grown + PNL_DATA_OFS + length, grown + PNL_DATA_OFS, area);
    memcpy(grown + PNL_DATA_OFS, body, length);
    ut_Free(body);
    wr_i32(grown + PNL_DATA_LENGTH_OFS, length);
    pf_SwapDelete(serial);
    if (serial == s_sel.serial) {
        s_sel.serial = 0;  // its offsets are computed afresh
        pnl_Select(grown);
    }
    return grown;
}

// ---------------------------------------------------------------------------
// Secrets
// ---------------------------------------------------------------------------

// Field ids whose input state is 's', one bit each.
static u8 s_secretIds[FIELD_ID_MAX / 8 + 1];

void pnl_ForEachSecret(const u8* object, i32 length, PanelSecretFn fn, void* context)
{
    if (object == nullptr || length < PNL_OBJECT_HEAD || pnl_Kind(object) != MOK_PANEL) return;
    i32 data = pnl_DataLength(object);
    if (data <= 0 || PNL_DATA_OFS + (long long)data > length) return;
    const u8* body = object + PNL_DATA_OFS;
    if (data < PLT_FIRST_ENTRY_OFS) return;
    i16 entries = rd_i16(body + PLT_ENTRY_COUNT_OFS);
    if (entries < 3 || PLT_FIRST_ENTRY_OFS + 2 * entries > data) return;

    // Where the field records lie: behind the table, the header and statics.
    long long start = PLT_FIRST_ENTRY_OFS + 2 * entries;
    start += rd_i16(body + PLT_FIRST_ENTRY_OFS) < 0 ? 0 : rd_i16(body + PLT_FIRST_ENTRY_OFS);
    start += rd_i16(body + PLT_FIRST_ENTRY_OFS + 2) < 0 ? 0 : rd_i16(body + PLT_FIRST_ENTRY_OFS + 2);
    long long fields = rd_u16(body + PLT_FIRST_ENTRY_OFS + 4);
    if (fields == 0 && entries >= PLT_CURRENT_ENTRIES) fields = rd_i32(body + PLT_FIELDS32_OFS);
    if (fields < 0) fields = 0;
    long long end = start + fields;
    if (end > data) end = data;

    memset(s_secretIds, 0, sizeof s_secretIds);
    bool any = false;
    long long r = start;
    while (r + 10 <= end) {
        i16 record_length = rd_i16(body + r);
        if (record_length < 10 || r + record_length > end) break;
        const u8* rec = body + r;
        i32 table = rd_i16(rec + FR_TABLE_OFS);
        i32 numeric = table >= 4 ? rd_i16(rec + FR_TABLE_OFS + 2) : 0;
        i32 character = table >= 6 ? rd_i16(rec + FR_TABLE_OFS + 4) : 0;
        long long num_at = FR_TABLE_OFS + (long long)table;
        long long chr_at = num_at + numeric;
        long long txt_at = chr_at + character;
        if (table >= 4 && numeric >= 8 && character > FR_INPUT_STATE_OFS && table < record_length &&
            txt_at <= record_length && rd_i16(rec + num_at + FR_OCCURRENCE_OFS) < 2 &&
            rec[chr_at + FR_INPUT_STATE_OFS] == 's') {
            i16 id = rd_i16(rec + num_at + FR_FIELD_ID_OFS);
            if (id >= 1 && id <= FIELD_ID_MAX) {
                s_secretIds[id / 8] |= (u8)(1 << (id % 8));
                any = true;
            }
            // The Value is text 3: behind texts 1 and 2.
            if (2 + 2 * FR_VALUE_ENTRY <= table) {
                i32 skip = 0;
                bool ok = true;
                for (int k = FR_TEXT1_ENTRY; k < FR_VALUE_ENTRY; ++k) {
                    i16 n = rd_i16(rec + FR_TABLE_OFS + 2 * k);
                    if (n < 0) ok = false;
                    skip += n;
                }
                i16 value = rd_i16(rec + FR_TABLE_OFS + 2 * FR_VALUE_ENTRY);
                long long v_at = txt_at + skip;
                if (ok && value > 0) {
                    long long v_end = v_at + value;
                    if (v_end > record_length) v_end = record_length;
                    if (v_at < v_end) fn(context, (i32)(PNL_DATA_OFS + r + v_at), (i32)(v_end - v_at));
                }
            }
        }
        r += record_length;
    }
    if (!any) return;

    // Pending values of those fields in the override list.
    i16 area_length = pnl_ConverseLength(object);
    long long area = PNL_DATA_OFS + (long long)data;
    if (area_length < PCA_FIXED || area + area_length > length) return;
    i16 count = rd_i16(object + area + PCA_STATE_COUNT_OFS);
    i16 overrides = rd_i16(object + area + PCA_OVERRIDE_LENGTH_OFS);
    if (count < 0 || overrides <= 0) return;
    long long o = area + pnl_ConverseAreaSize(count);
    long long o_end = o + overrides;
    if (o_end > area + area_length) o_end = area + area_length;
    while (o + OVR_VALUE_OFS <= o_end) {
        i16 entry = rd_i16(object + o);
        if (entry < OVR_VALUE_OFS || o + entry > o_end) break;
        i16 key = rd_i16(object + o + 2);
        if (key >= 1 && key <= FIELD_ID_MAX && (s_secretIds[key / 8] & (1 << (key % 8))) &&
            (object[o + OVR_FLAGS_OFS] & OVR_HAS_VALUE) && entry > OVR_VALUE_OFS)
            fn(context, (i32)(o + OVR_VALUE_OFS), entry - OVR_VALUE_OFS);
        o += entry;
    }
}

// ---------------------------------------------------------------------------
// Container panels
// ---------------------------------------------------------------------------

// Panels shown inside fields of a container panel are not offered yet: no
// field panel is ever shown, attached or entered.
i16 pnl_ShowFieldPanel() { return 0; }
i16 pnl_AttachFieldPanel(i32, i32, i32, i16) { return 0; }
i16 pnl_EnterFieldPanel() { return 0; }

void pnl_Reset()
{
    pnl_ClearSelection();
    pf_SwapDeleteAll();  // bodies of objects the run's end has freed
    s_nextSerial = 1;
}
