// Menu definitions: loading, merging, writing and releasing a window's menu,
// and the single-item operations.
#include "runtime/store/menu.h"

#include <windows.h>

#include <cassert>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/menuwin.h"

// The current menu: its owner window and name, and its parts as offsets from
// the object's start. part1 == 0 means that no menu is selected.
struct MenuSelection {
    i16 owner;
    char name[NAME_LEN];
    i32 part1;
    i32 part2;
    i32 items;
};

static MenuSelection s_sel = {};

// ---------------------------------------------------------------------------
// Small helpers

static i16 mnu_TableEntry(const u8* object, int k) { return rd_i16(object + MNU_TABLE_OFS + 2 * k); }

static void mnu_SetTableEntry(u8* object, int k, i16 v) { wr_i16(object + MNU_TABLE_OFS + 2 * k, v); }

// Writes the two record lengths from the object's length.
static void mnu_SetRecordLengths(u8* object)
{
    i32 length = rd_i32(object);
    wr_i16(object + MNU_RECORD_OFS, (i16)(length - MNU_RECORD_OFS));
    wr_i16(object + MNU_TABLE_RECORD_OFS, (i16)(length - MNU_TABLE_RECORD_OFS));
}

static bool mnu_NameIsEmpty(const char* name)
{
    for (int i = 0; i < NAME_LEN; ++i)
        if (name[i] != ' ' && name[i] != 0) return false;
    return true;
}

static i32 mnu_Even(i32 n) { return (n + 1) & ~1; }

// Converts n bytes in place from the OEM to the ANSI character set as ?IBM
// asks (the euro code of ?EUR becomes the ANSI euro sign 0x80).
static void mnu_OemToAnsi(u8* text, i32 n) { pic_OemToAnsi(n, text, text); }

// The reverse of mnu_OemToAnsi.
static void mnu_AnsiToOem(u8* text, i32 n) { pic_AnsiToOem(n, text, text); }

// The current window's show letter is 'y': no Windows window exists for it.
static bool mnu_WindowNotCreated()
{
    u8* options = wl_CurOptions();
    return options == nullptr || options[WO_SHOW] == WL_SHOW_LIST_ONLY;
}

// ---------------------------------------------------------------------------
// Layout and selection

i16 mnu_CheckLayout(const u8* record, i32 available, MenuLayout* out)
{
    *out = MenuLayout{};
    if (record == nullptr || available < 4) return 1;
    // The table itself must lie within the bytes at hand before it is read.
    if ((i32)rd_i16(record + 2) > available - 2) return 1;
    BlockView view;
    if (blk_Open(const_cast<u8*>(record), &view) != 0) return 1;
    if (view.part_count < MNU_TABLE_ENTRIES - 1) return 1;
    MenuLayout l;
    l.table_length = view.table_length;
    l.part1 = blk_PartLength(&view, MNU_T_PART1);
    l.part2 = blk_PartLength(&view, MNU_T_PART2);
    l.items = blk_PartLength(&view, MNU_T_ITEMS);
    l.item_part1 = blk_PartLength(&view, MNU_T_ITEM_PART1);
    l.item_part2 = blk_PartLength(&view, MNU_T_ITEM_PART2);
    l.item_part3 = blk_PartLength(&view, MNU_T_ITEM_PART3);
    l.text1 = blk_PartLength(&view, MNU_T_TEXT1);
    l.text2 = blk_PartLength(&view, MNU_T_TEXT2);
    l.item_size = (i32)l.item_part1 + l.item_part2 + l.item_part3;
    if (l.part1 < MNU_MIN_PART1 || l.part2 < MNU_MIN_PART2) return 1;
    if (l.item_part1 < MNU_MIN_ITEM_PART1 || l.item_part2 < MNU_MIN_ITEM_PART2) return 1;
    if ((i32)l.text1 + l.text2 > l.item_part3) return 1;
    if (2 + (i32)l.table_length + l.part1 + l.part2 + l.items > available) return 1;
    *out = l;
    return 0;
}

// The layout of a menu object; false when it does not hold together.
static bool mnu_ObjectLayout(const u8* object, MenuLayout* out)
{
    i32 length = rd_i32(object);
    return mnu_CheckLayout(object + MNU_TABLE_RECORD_OFS, length - MNU_TABLE_RECORD_OFS, out) == 0;
}

static bool mnu_IsLiveObject(const u8* object)
{
    for (u8* p = mem_Next(nullptr); p != nullptr; p = mem_Next(p))
        if (p == object) return true;
    return false;
}

u8* mnu_FindObject(i16 owner, const char* name)
{
    for (u8* p = mem_Next(nullptr); p != nullptr; p = mem_Next(p)) {
        if (rd_i16(p + 14) != MOK_MENU || rd_i16(p + 4) != owner) continue;
        if (memcmp(p + 6, name, NAME_LEN) == 0) return p;
    }
    return nullptr;
}

void mnu_ClearSelection() { s_sel = MenuSelection{}; }

i16 mnu_SelectObject(u8* object)
{
    mnu_ClearSelection();
    MenuLayout l;
    if (object == nullptr || !mnu_IsLiveObject(object)) return 1;
    if (rd_i16(object + 14) != MOK_MENU || !mnu_ObjectLayout(object, &l)) return 1;
    s_sel.owner = rd_i16(object + 4);
    memcpy(s_sel.name, object + 6, NAME_LEN);
    s_sel.part1 = MNU_TABLE_OFS + l.table_length;
    s_sel.part2 = s_sel.part1 + l.part1;
    s_sel.items = s_sel.part2 + l.part2;
    return 0;
}

i16 mnu_SelectCurrent()
{
    mnu_ClearSelection();
    u8* options = wl_CurOptions();
    if (options == nullptr) return 1;
    const char* name = reinterpret_cast<const char*>(options + WO_MENU_NAME);
    if ((u8)name[0] <= ' ') return 1;
    u8* object = mnu_FindObject(wl_CurId(), name);
    if (object == nullptr) return 1;
    return mnu_SelectObject(object);
}

u8* mnu_Current()
{
    if (s_sel.part1 == 0) return nullptr;
    return mnu_FindObject(s_sel.owner, s_sel.name);
}

MenuLayout mnu_CurLayout()
{
    MenuLayout l = {};
    u8* object = mnu_Current();
    if (object == nullptr || !mnu_ObjectLayout(object, &l)) return MenuLayout{};
    return l;
}

// The stored count cut to what the item area holds (0 for a negative one).
static i16 mnu_ClampedCount(const u8* object, const MenuLayout& l, i32 part1)
{
    i16 count = rd_i16(object + part1);
    if (count < 0 || l.item_size <= 0) return 0;
    i32 room = l.items / l.item_size;
    return count > room ? (i16)room : count;
}

i16 mnu_ItemCount()
{
    u8* object = mnu_Current();
    if (object == nullptr) return 0;
    MenuLayout l;
    if (!mnu_ObjectLayout(object, &l)) return 0;
    return mnu_ClampedCount(object, l, s_sel.part1);
}

u8* mnu_ItemAt(i32 position)
{
    u8* object = mnu_Current();
    if (object == nullptr || position < 0) return nullptr;
    MenuLayout l = mnu_CurLayout();
    i32 end = (i32)mnu_ItemCount() * l.item_size;
    if (l.item_size <= 0 || position % l.item_size != 0 || position + l.item_size > end) return nullptr;
    return object + s_sel.items + position;
}

// Cuts the stored count of the selected object to its item area.
static void mnu_RepairCount(u8* object)
{
    MenuLayout l;
    if (!mnu_ObjectLayout(object, &l)) return;
    wr_i16(object + s_sel.part1, mnu_ClampedCount(object, l, s_sel.part1));
}

// ---------------------------------------------------------------------------
// Loading and merging

// Makes a new object a menu of the current window: checks that it holds a
// well-formed menu record, sets its record lengths, owner, name and kind.
// An object that is no menu is freed. 0 or 1.
static i16 mnu_Adopt(u8* object, const char* name, i16 owner)
{
    MenuLayout l;
    i32 length = rd_i32(object);
    if (length - MNU_RECORD_OFS > MNU_MAX_RECORD || length < MNU_TABLE_OFS + 2 ||
        rd_i16(object + MNU_RECORD_OFS + 2) != MNU_MARK || !mnu_ObjectLayout(object, &l)) {
        mem_Free(object);
        return MNU_NOT_FOUND;
    }
    mnu_SetRecordLengths(object);
    wr_i16(object + 4, owner);
    memcpy(object + 6, name, NAME_LEN);
    wr_i16(object + 14, MOK_MENU);
    return MNU_OK;
}

// The last steps of loading and merging: the menu becomes current and is
// marked for rebuilding, the window takes it as its menu and the window layer
// builds the Windows menu.
static void mnu_Attach(u8* object)
{
    mnu_SelectObject(object);
    mnu_RepairCount(object);
    object[s_sel.part2 + MNU_REBUILD_OFS] = 1;
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    assert(state != nullptr && options != nullptr);
    wr_i16(state + WS_MENU_MARK, -1);
    memcpy(options + WO_MENU_NAME, object + 6, NAME_LEN);
    if (!mnu_WindowNotCreated()) wmn_BuildWindowMenu();
}

// A new menu object that holds the record of `name` from the panel files;
// null with the result in *result.
static u8* mnu_ReadFromFile(const char* name, i16* result)
{
    i32 length = pf_Find(name);
    if (length <= 0) {
        *result = MNU_NOT_FOUND;
        return nullptr;
    }
    if (length > MNU_MAX_RECORD) {
        pf_Unlock();
        *result = MNU_NOT_FOUND;
        return nullptr;
    }
    u8* object = mem_Alloc(length + MNU_RECORD_OFS);
    if (object == nullptr) {
        pf_Unlock();
        *result = MNU_NO_MEMORY;
        return nullptr;
    }
    if (pf_Read(name, object + MNU_RECORD_OFS, length) != length) {
        mem_Free(object);
        *result = MNU_NOT_FOUND;
        return nullptr;
    }
    *result = MNU_OK;
    return object;
}

// A new object of the source's length that receives the source's bytes from
// offset `from` on; the source's header comes along only when `from` is 0.
static u8* mnu_CopyObject(const u8* source, i32 from, i16* result)
{
    i32 length = rd_i32(source);
    u8* object = mem_Alloc(length);
    if (object == nullptr) {
        *result = MNU_NO_MEMORY;
        return nullptr;
    }
    memcpy(object + from, source + from, (size_t)(length - from));
    wr_i32(object, length);
    *result = MNU_OK;
    return object;
}

i16 mnu_Load(const char* name)
{
    i16 owner = wl_CurId();
    if (name == nullptr || owner == 0 || wl_CurOptions() == nullptr || mnu_NameIsEmpty(name))
        return MNU_NOT_FOUND;

    u8* object = mnu_FindObject(owner, name);
    if (object == nullptr) {
        // Any other object of the name: the window's own panel, another
        // window's menu, or a record from a caller buffer.
        u8* own_other = nullptr;
        u8* other_menu = nullptr;
        u8* caller = nullptr;
        u8* panel = nullptr;
        for (u8* p = mem_Next(nullptr); p != nullptr; p = mem_Next(p)) {
            if (memcmp(p + 6, name, NAME_LEN) != 0) continue;
            i16 kind = rd_i16(p + 14);
            i16 p_owner = rd_i16(p + 4);
            if (p_owner == owner) {
                if (own_other == nullptr) own_other = p;
            } else if (kind == MOK_MENU) {
                if (other_menu == nullptr) other_menu = p;
            } else if (kind == MOK_CALLER_PANEL) {
                if (caller == nullptr) caller = p;
            } else if (panel == nullptr) {
                panel = p;
            }
        }
        if (own_other != nullptr) return MNU_NOT_FOUND;

        i16 result = MNU_OK;
        if (other_menu != nullptr) {
            object = mnu_CopyObject(other_menu, 0, &result);
        } else if (caller != nullptr) {
            object = mnu_CopyObject(caller, MNU_RECORD_OFS, &result);
        } else if (panel != nullptr) {
            return MNU_NOT_FOUND;
        } else {
            object = mnu_ReadFromFile(name, &result);
        }
        if (object == nullptr) return result;
        result = mnu_Adopt(object, name, owner);
        if (result != MNU_OK) return result;
    }
    mnu_Attach(object);
    return MNU_OK;
}

// Opens n zero bytes at `position` of the object (n > 0), adds n to table
// entry k and sets the record lengths. The new address, or null when the
// object cannot grow (it is then unchanged).
static u8* mnu_OpenGap(u8* object, i32 position, i32 n, int k)
{
    u8* grown = mem_Grow(object, n);
    if (grown == nullptr) return nullptr;
    mem_Shift(grown, position, n);
    mnu_SetTableEntry(grown, k, (i16)(mnu_TableEntry(grown, k) + n));
    mnu_SetRecordLengths(grown);
    return grown;
}

i16 mnu_Merge(u8* record, u8* existing)
{
    i16 owner = wl_CurId();
    if (owner == 0 || wl_CurOptions() == nullptr) return MNU_NOT_FOUND;
    MenuLayout c;
    if (mnu_CheckLayout(record, BLK_MAX_TOTAL, &c) != 0) return MNU_NOT_FOUND;
    const u8* c_part1 = record + 2 + c.table_length;
    const u8* c_part2 = c_part1 + c.part1;
    const u8* c_items = c_part2 + c.part2;

    u8* object = existing;
    if (object == nullptr) {
        const char* name = reinterpret_cast<const char*>(c_part2);
        if (mnu_NameIsEmpty(name)) return MNU_NOT_FOUND;
        i32 area = mnu_Even(c.items);
        if (area + MNU_NEW_SLACK - MNU_RECORD_OFS > MNU_MAX_RECORD) return MNU_NOT_FOUND;
        object = mem_Alloc(area + MNU_NEW_SLACK);
        if (object == nullptr) return MNU_NO_MEMORY;
        wr_i16(object + 4, owner);
        memcpy(object + 6, name, NAME_LEN);
        wr_i16(object + 14, MOK_MENU);
        wr_i16(object + MNU_RECORD_OFS + 2, MNU_MARK);
        mnu_SetTableEntry(object, MNU_T_TABLE, 2 * MNU_TABLE_ENTRIES);
        mnu_SetTableEntry(object, MNU_T_PART1, 2);
        mnu_SetTableEntry(object, MNU_T_PART2, 18);
        mnu_SetTableEntry(object, MNU_T_ITEMS, (i16)area);
        mnu_SetRecordLengths(object);
    } else {
        MenuLayout m;
        if (!mnu_IsLiveObject(object) || rd_i16(object + 14) != MOK_MENU || rd_i16(object + 4) != owner ||
            !mnu_ObjectLayout(object, &m))
            return MNU_NOT_FOUND;
        i32 grow1 = c.part1 > m.part1 ? c.part1 - m.part1 : 0;
        i32 grow2 = mnu_Even(c.part2) > m.part2 ? mnu_Even(c.part2) - m.part2 : 0;
        i32 grow3 = mnu_Even(c.items) > m.items ? mnu_Even(c.items) - m.items : 0;
        if (rd_i32(object) + grow1 + grow2 + grow3 - MNU_RECORD_OFS > MNU_MAX_RECORD) return MNU_NOT_FOUND;
        // Each part grows at its own end, from the last part to the first so
        // that the positions in front stay where they are.
        i32 part1 = MNU_TABLE_OFS + m.table_length;
        i32 ends[3] = {part1 + m.part1, part1 + m.part1 + m.part2, part1 + m.part1 + m.part2 + m.items};
        i32 grows[3] = {grow1, grow2, grow3};
        for (int k = 3; k >= 1; --k) {
            if (grows[k - 1] == 0) continue;
            u8* grown = mnu_OpenGap(object, ends[k - 1], grows[k - 1], k);
            if (grown == nullptr) return MNU_NO_MEMORY;
            object = grown;
        }
    }

    // The caller's item layout, then the parts.
    const i16 layout[5] = {c.item_part1, c.item_part2, c.item_part3, c.text1, c.text2};
    for (int k = 0; k < 5; ++k) mnu_SetTableEntry(object, MNU_T_ITEM_PART1 + k, layout[k]);
    MenuLayout m;
    bool ok = mnu_ObjectLayout(object, &m);
    assert(ok);
    (void)ok;
    i32 part1 = MNU_TABLE_OFS + m.table_length;
    i32 part2 = part1 + m.part1;
    i32 items = part2 + m.part2;
    blk_CopyPart(object + part1, m.part1, c_part1, c.part1);
    blk_CopyPart(object + part2, m.part2, c_part2, c.part2);
    blk_CopyPart(object + items, m.items, c_items, c.items);
    wr_i16(object + part1, mnu_ClampedCount(object, m, part1));
    i16 count = rd_i16(object + part1);
    for (i32 i = 0; i < count; ++i)
        mnu_OemToAnsi(object + items + i * m.item_size + m.item_part1 + m.item_part2 + m.text1, m.text2);
    mnu_Attach(object);
    return MNU_OK;
}

// ---------------------------------------------------------------------------
// Writing and releasing

i16 mnu_Write()
{
    if (mnu_SelectCurrent() != 0) return 0;
    u8* object = mnu_Current();
    assert(object != nullptr);
    char name[NAME_LEN];
    memcpy(name, object + 6, NAME_LEN);
    return pf_Write(name, object + MNU_RECORD_OFS, rd_i32(object) - MNU_RECORD_OFS);
}

void mnu_ReselectPanel()
{
    u8* options = wl_CurOptions();
    if (options == nullptr) return;
    const char* name = reinterpret_cast<const char*>(options + WO_PANEL_NAME);
    if ((u8)name[0] <= ' ') return;
    i16 owner = wl_CurId();
    for (u8* p = mem_Next(nullptr); p != nullptr; p = mem_Next(p)) {
        if (rd_i16(p + 14) != MOK_PANEL || rd_i16(p + 4) != owner) continue;
        if (memcmp(p + 6, name, NAME_LEN) != 0) continue;
        pnl_Select(p);
        return;
    }
}

i16 mnu_Release()
{
    if (wl_CurState() == nullptr) return MNU_NOT_FOUND;
    if (mnu_SelectCurrent() == 0) {
        mem_Free(mnu_Current());
        mnu_ClearSelection();
        mnu_ReselectPanel();
        if (!mnu_WindowNotCreated()) win_DestroyMenuBar();
    }
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    wr_i16(state + WS_MENU_MARK, 0);
    memset(options + WO_MENU_NAME, 0, NAME_LEN);
    return MNU_OK;
}

void mnu_ReleaseAll() { mnu_ClearSelection(); }

// ---------------------------------------------------------------------------
// Items

i32 mnu_SubtreeEnd(i32 position)
{
    u8* object = mnu_Current();
    if (object == nullptr) return 0;
    MenuLayout l = mnu_CurLayout();
    i32 end = (i32)mnu_ItemCount() * l.item_size;
    if (position < 0 || position >= end) return end;
    const u8* items = object + s_sel.items;
    std::vector<i16> family;
    i16 first = rd_i16(items + position);
    if (first != 0) family.push_back(first);
    i32 p = position + l.item_size;
    for (; p < end; p += l.item_size) {
        i16 parent = rd_i16(items + p + 2);
        bool belongs = false;
        if (parent != 0)  // 0 is the top level, never a family's item
            for (i16 id : family)
                if (id == parent) belongs = true;
        if (!belongs) break;
        i16 id = rd_i16(items + p);
        if (id != 0) family.push_back(id);
    }
    return p;
}

i32 mnu_ItemPosition(i16 id)
{
    if (mnu_SelectCurrent() != 0) return -1;
    u8* object = mnu_Current();
    MenuLayout l = mnu_CurLayout();
    i16 count = mnu_ItemCount();
    for (i32 i = 0; i < count; ++i) {
        i32 p = i * l.item_size;
        if (rd_i16(object + s_sel.items + p) == id) return p;
    }
    return -1;
}

i16 mnu_FindAccelerator(i16 key)
{
    if (key == 0 || mnu_SelectCurrent() != 0) return 0;
    u8* object = mnu_Current();
    MenuLayout l = mnu_CurLayout();
    i16 count = mnu_ItemCount();
    for (i32 i = 0; i < count; ++i) {
        const u8* item = object + s_sel.items + i * l.item_size;
        char kind = (char)item[l.item_part1];
        char state = (char)(item[l.item_part1 + 1] & 0x7F);
        if (kind == MNU_KIND_SUBMENU || state == MNU_STATE_GREYED) continue;
        if (rd_i16(item + 4) == key) return rd_i16(item);
    }
    return 0;
}

i16 mnu_CommandItemIsKindO(i16 command_id)
{
    i32 p = mnu_ItemPosition(command_id);
    if (p < 0) return 0;
    MenuLayout l = mnu_CurLayout();
    return mnu_ItemAt(p)[l.item_part1] == MNU_KIND_FLAGGED ? 1 : 0;
}

// Where the two texts of a caller's item record stand: inside its part 3 by
// its text lengths; behind part 2 by the text lengths when it has no part 3;
// and in the menu's own text layout when it states no text lengths.
struct CallerTexts {
    u8* text1;
    i32 length1;
    u8* text2;
    i32 length2;
    bool stated;  // the caller gave text lengths, or no part 3
};

static CallerTexts mnu_CallerTexts(const BlockView* view, const MenuLayout& menu)
{
    CallerTexts t = {};
    i32 part3_length = 0;
    u8* part3 = blk_Part(view, 3, &part3_length);
    i16 t1 = blk_PartLength(view, 4);
    i16 t2 = blk_PartLength(view, 5);
    if (part3_length == 0) {
        t.text1 = blk_Part(view, 4, &t.length1);
        t.text2 = blk_Part(view, 5, &t.length2);
        t.stated = true;
        return t;
    }
    i32 split = t1;
    i32 want2 = t2;
    t.stated = t1 > 0 || t2 > 0;
    if (!t.stated) {
        split = menu.text1;
        want2 = menu.text2;
    }
    if (split > part3_length) split = part3_length;
    t.text1 = part3;
    t.length1 = split;
    t.text2 = part3 + split;
    t.length2 = part3_length - split < want2 ? part3_length - split : want2;
    return t;
}

// Copies the caller's item into the slot at `position` of the current menu:
// parts 1 and 2 by the copy rule, the texts blank-filled and then copied,
// text 2 converted to ANSI.
static void mnu_PutSlot(const BlockView* view, i32 position)
{
    u8* slot = mnu_Current() + s_sel.items + position;
    MenuLayout l = mnu_CurLayout();
    i32 n1 = 0, n2 = 0;
    u8* c1 = blk_Part(view, 1, &n1);
    u8* c2 = blk_Part(view, 2, &n2);
    blk_CopyPart(slot, l.item_part1, c1, n1);
    blk_CopyPart(slot + l.item_part1, l.item_part2, c2, n2);
    CallerTexts t = mnu_CallerTexts(view, l);
    u8* text1 = slot + l.item_part1 + l.item_part2;
    u8* text2 = text1 + l.text1;
    blk_CopyPart(text1, l.text1, t.text1, t.length1, ' ');
    i32 copied = blk_CopyPart(text2, l.text2, t.text2, t.length2, ' ');
    mnu_OemToAnsi(text2, copied);
}

// Opens a zeroed slot of one item at `position` of the current menu's item
// area: the object grows, the item area, the record lengths and the count
// rise. 0; 1 when the record would outgrow its lengths; 3 no memory.
static i16 mnu_OpenItemSlot(i32 position)
{
    u8* object = mnu_Current();
    MenuLayout l = mnu_CurLayout();
    i32 length = rd_i32(object);
    if (length + l.item_size - MNU_RECORD_OFS > MNU_MAX_RECORD || l.items + l.item_size > MNU_MAX_RECORD)
        return MNU_NOT_FOUND;
    i16 count = mnu_ItemCount();
    u8* grown = mnu_OpenGap(object, s_sel.items + position, l.item_size, MNU_T_ITEMS);
    if (grown == nullptr) return MNU_NO_MEMORY;
    wr_i16(grown + s_sel.part1, (i16)(count + 1));
    return MNU_OK;
}

// Cuts the items from `position` to `end` out of the current menu.
static void mnu_CutItems(i32 position, i32 end)
{
    u8* object = mnu_Current();
    MenuLayout l = mnu_CurLayout();
    i32 n = end - position;
    if (n <= 0) return;
    i16 count = mnu_ItemCount();
    mem_Shift(object, s_sel.items + end, -n);
    u8* shrunk = mem_Shrink(object, n);
    assert(shrunk != nullptr);
    mnu_SetTableEntry(shrunk, MNU_T_ITEMS, (i16)(l.items - n));
    mnu_SetRecordLengths(shrunk);
    wr_i16(shrunk + s_sel.part1, (i16)(count - n / l.item_size));
}

i16 mnu_UpdateItem(u8* item, char op)
{
    if (mnu_SelectCurrent() != 0) return MNU_NOT_FOUND;
    BlockView view;
    if (blk_Open(item, &view) != 0) return MNU_NOT_FOUND;
    i32 n1 = 0;
    u8* c1 = blk_Part(&view, 1, &n1);
    if (n1 < (op == MNU_OP_INSERT ? 4 : 2)) return MNU_NOT_FOUND;
    i16 id = rd_i16(c1);
    i16 parent = n1 >= 4 ? rd_i16(c1 + 2) : 0;
    i16 key = op == MNU_OP_INSERT ? parent : id;

    u8* object = mnu_Current();
    MenuLayout l = mnu_CurLayout();
    i16 count = mnu_ItemCount();
    i32 found = -1;
    i32 remembered = -1;
    for (i32 i = 0; i < count; ++i) {
        i32 p = i * l.item_size;
        const u8* it = object + s_sel.items + p;
        if (rd_i16(it) == key) {
            found = p;
            break;
        }
        if (op == MNU_OP_PUT && (rd_i16(it) == parent || rd_i16(it + 2) == parent)) remembered = p;
    }

    i32 position = found;
    i16 mode = WMN_MODIFY;
    i16 before_id = 0;
    char before_kind = 0;
    i16 before_parent = 0;
    if (found < 0) {
        if (op != MNU_OP_PUT) return MNU_NOT_FOUND;
        position = remembered >= 0 ? mnu_SubtreeEnd(remembered) : (i32)count * l.item_size;
        i16 r = mnu_OpenItemSlot(position);
        if (r != MNU_OK) return r;
        mode = WMN_APPEND;
    } else if (op == MNU_OP_INSERT) {
        const u8* it = object + s_sel.items + found;
        before_id = key;
        before_parent = rd_i16(it + 2);
        before_kind = (char)it[l.item_part1];
        i16 r = mnu_OpenItemSlot(found);
        if (r != MNU_OK) return r;
        mode = WMN_INSERT;
    } else if (op == MNU_OP_DELETE) {
        char kind = (char)object[s_sel.items + found + l.item_part1];
        if (!mnu_WindowNotCreated()) wmn_ChangeMenuItem(found, WMN_DELETE, 0, kind);
        mnu_CutItems(found, mnu_SubtreeEnd(found));
        mnu_Current()[s_sel.part2 + MNU_REBUILD_OFS] = 1;
        return MNU_OK;
    } else if (op != MNU_OP_PUT) {
        return MNU_NOT_FOUND;
    }

    mnu_PutSlot(&view, position);
    u8* slot = mnu_Current() + s_sel.items + position;
    if (op == MNU_OP_INSERT) wr_i16(slot + 2, before_parent);
    char kind = mode == WMN_INSERT ? before_kind : (char)slot[l.item_part1];
    if (!mnu_WindowNotCreated()) wmn_ChangeMenuItem(position, mode, before_id, kind);
    mnu_Current()[s_sel.part2 + MNU_REBUILD_OFS] = 1;
    return MNU_OK;
}

i16 mnu_GetItem(u8* item)
{
    if (mnu_SelectCurrent() != 0) return MNU_NOT_FOUND;
    BlockView view;
    if (blk_Open(item, &view) != 0) return MNU_NOT_FOUND;
    i32 n1 = 0, n2 = 0, n3 = 0;
    u8* c1 = blk_Part(&view, 1, &n1);
    u8* c2 = blk_Part(&view, 2, &n2);
    u8* c3 = blk_Part(&view, 3, &n3);
    if (n1 < 2) return MNU_NOT_FOUND;
    i32 position = mnu_ItemPosition(rd_i16(c1));
    if (position < 0) return MNU_NOT_FOUND;
    const u8* slot = mnu_ItemAt(position);
    MenuLayout l = mnu_CurLayout();
    blk_CopyPart(c1, n1, slot, l.item_part1);
    blk_CopyPart(c2, n2, slot + l.item_part1, l.item_part2);
    const u8* texts = slot + l.item_part1 + l.item_part2;
    CallerTexts t = mnu_CallerTexts(&view, l);
    if (t.stated) {
        blk_CopyPart(t.text1, t.length1, texts, l.text1);
        i32 copied = blk_CopyPart(t.text2, t.length2, texts + l.text1, l.text2);
        mnu_AnsiToOem(t.text2, copied);
    } else {
        i32 copied = blk_CopyPart(c3, n3, texts, l.item_part3);
        mnu_AnsiToOem(c3, copied);
        if (n3 > l.item_part3) wr_i16(item + 2 + 2 * 3, l.item_part3);
    }
    return MNU_OK;
}

i16 mnu_GetItems(u8* record)
{
    if (mnu_SelectCurrent() != 0) return MNU_NOT_FOUND;
    BlockView view;
    if (blk_Open(record, &view) != 0) return MNU_NOT_FOUND;
    i32 n1 = 0, n2 = 0, n3 = 0;
    u8* c1 = blk_Part(&view, 1, &n1);
    u8* c2 = blk_Part(&view, 2, &n2);
    u8* c3 = blk_Part(&view, 3, &n3);
    const u8* object = mnu_Current();
    MenuLayout l = mnu_CurLayout();
    i16 count = mnu_ItemCount();
    const u8* items = object + s_sel.items;
    blk_CopyPart(c1, n1, object + s_sel.part1, l.part1);
    blk_CopyPart(c2, n2, object + s_sel.part2, l.part2);

    i16 ci[5];
    bool stated = false;
    for (int k = 0; k < 5; ++k) {
        ci[k] = blk_PartLength(&view, MNU_T_ITEM_PART1 + k);
        if (ci[k] > 0) stated = true;
    }
    if (stated || n3 == 0) {
        // Item by item in the caller's layout.
        i32 size = (i32)ci[0] + ci[1] + ci[2];
        if (size <= 0) return MNU_OK;
        for (i32 i = 0; i < count && (i + 1) * size <= n3; ++i) {
            const u8* src = items + i * l.item_size;
            u8* dst = c3 + i * size;
            blk_CopyPart(dst, ci[0], src, l.item_part1);
            blk_CopyPart(dst + ci[0], ci[1], src + l.item_part1, l.item_part2);
            const u8* src3 = src + l.item_part1 + l.item_part2;
            u8* dst3 = dst + ci[0] + ci[1];
            if (ci[3] > 0 || ci[4] > 0) {
                i32 split = ci[3] < ci[2] ? ci[3] : ci[2];
                i32 room2 = ci[2] - split < ci[4] ? ci[2] - split : ci[4];
                blk_CopyPart(dst3, split, src3, l.text1);
                i32 copied = blk_CopyPart(dst3 + split, room2, src3 + l.text1, l.text2);
                mnu_AnsiToOem(dst3 + split, copied);
            } else {
                i32 copied = blk_CopyPart(dst3, ci[2], src3, l.item_part3);
                i32 from = l.text1;
                i32 to = l.text1 + l.text2 < copied ? l.text1 + l.text2 : copied;
                if (to > from) mnu_AnsiToOem(dst3 + from, to - from);
            }
        }
        return MNU_OK;
    }

    // The item area as one block, in the menu's layout.
    i32 copied = blk_CopyPart(c3, n3, items, l.items);
    for (i32 i = 0; i < count && (i + 1) * l.item_size <= copied; ++i)
        mnu_AnsiToOem(c3 + i * l.item_size + l.item_part1 + l.item_part2 + l.text1, l.text2);
    if (n3 > l.items) wr_i16(record + 2 + 2 * MNU_T_ITEMS, l.items);
    const i16 layout[5] = {l.item_part1, l.item_part2, l.item_part3, l.text1, l.text2};
    for (int k = 0; k < 5; ++k)
        if (MNU_T_ITEM_PART1 + k <= view.part_count) wr_i16(record + 2 + 2 * (MNU_T_ITEM_PART1 + k), layout[k]);
    return MNU_OK;
}
