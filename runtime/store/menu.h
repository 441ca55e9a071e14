// Menu definitions: the one menu a window may carry, kept in a memory object
// of kind -1 owned by the window.
//
// A menu is a record of the panel file or a record that the caller passes.
// The object holds the record exactly as the panel file stores it, behind
// the 16-byte object header:
//
//   +0   MemoryObjectHeader (length, owner window id, menu name, kind -1)
//   +16  i16 record length (object length - 16): the stored record begins here
//   +18  i16 -1, the mark of a record that is not a panel
//   +20  i16 length of the length-table record that follows (record length - 4)
//   +22  i16[9] length table: [0] its own size (18), [1] part 1 (2),
//        [2] part 2 (18), [3] the item area, [4] [5] [6] the three item
//        parts, [7] [8] the two item texts
//   +40  part 1: i16 item count
//   +42  part 2: char[8] menu name, byte rebuild mark, the rest reserved
//   +60  the item area, the items in display order; the items of a submenu
//        follow their submenu item
//
// The parts are located through the table (part 1 at 22 + [0], part 2 and the
// item area behind it), so a record with longer parts reads the same way:
// from +20 on a menu record has the length-table shape of every caller block
// (runtime/base/block.h), and so do the caller's menu records (codes 17, 38)
// and item records (codes 46, 47, 51, 52) from +0.
//
// The current menu is kept by its owner window and name and every part as an
// offset from the object's start: the object moves whenever it grows or
// shrinks, so mnu_Current() finds it again on each call.
//
// Texts are held in the ANSI character set; callers exchange them in the OEM
// set when the setting ?IBM asks for the conversion.
#pragma once

#include <cstddef>

#include "runtime/base/base.h"
#include "runtime/store/mem.h"

#pragma pack(push, 1)
// The fixed front of a menu object, up to its item area.
struct MenuObject {
    MemoryObjectHeader header;
    i16 record_length;        // object length - 16
    i16 menu_mark;            // MNU_MARK
    i16 table_record_length;  // record length - 4
    i16 table[9];             // MNU_T_* entries
    i16 item_count;           // part 1
    char menu_name[8];        // part 2
    u8 rebuild_mark;          // 1 = the Windows menu must be built again
    u8 reserved[9];
    // the item area follows
};

// The front of one item: part 1 and part 2 of the usual layout; part 3, the
// two texts, follows. Items are located through the menu's table.
struct MenuItem {
    i16 item_id;    // the command id
    i16 parent_id;  // 0 = top level; else the id of the submenu item it belongs to
    i16 key_code;   // KeyCode of its accelerator, 0 = none
    char kind;      // MNU_KIND_*; anything else a plain command
    char state;     // low 7 bits: MNU_STATE_*
};
#pragma pack(pop)
static_assert(sizeof(MenuObject) == 60, "MenuObject is 60 bytes up to its items");
static_assert(offsetof(MenuObject, table) == 22 && offsetof(MenuObject, item_count) == 40,
              "MenuObject layout");
static_assert(offsetof(MenuObject, rebuild_mark) == 50, "MenuObject layout");
static_assert(sizeof(MenuItem) == 8, "MenuItem is 8 bytes up to its texts");

enum {
    MNU_MARK = -1,
    MNU_RECORD_OFS = 16,        // the stored record
    MNU_TABLE_RECORD_OFS = 20,  // the length-table record (block shape)
    MNU_TABLE_OFS = 22,
    MNU_HEAD = 60,              // object bytes in front of the items of the usual layout
    MNU_NEW_SLACK = 76,         // a new object: item area + 76 bytes
    MNU_MAX_RECORD = 32767,     // the record lengths are i16 words

    // Table entries.
    MNU_T_TABLE = 0,
    MNU_T_PART1 = 1,
    MNU_T_PART2 = 2,
    MNU_T_ITEMS = 3,
    MNU_T_ITEM_PART1 = 4,
    MNU_T_ITEM_PART2 = 5,
    MNU_T_ITEM_PART3 = 6,
    MNU_T_TEXT1 = 7,
    MNU_T_TEXT2 = 8,
    MNU_TABLE_ENTRIES = 9,

    // The shortest parts that hold what the engine reads.
    MNU_MIN_PART1 = 2,       // the item count
    MNU_MIN_PART2 = 9,       // the name and the rebuild mark
    MNU_MIN_ITEM_PART1 = 6,  // id, parent id, key code
    MNU_MIN_ITEM_PART2 = 2,  // kind, state

    MNU_REBUILD_OFS = 8,     // within part 2
};

// Results.
enum {
    MNU_OK = 0,
    MNU_NOT_FOUND = 1,  // no menu, not a menu, no such item, a malformed block
    MNU_NO_MEMORY = 3,  // no memory object free
};

// Kind and state letters of an item.
enum : char {
    MNU_KIND_SUBMENU = 's',
    MNU_KIND_SEPARATOR = 'l',
    MNU_KIND_FLAGGED = 'o',  // a command reported with the menu flag
    MNU_STATE_CHECKED = 'c',
    MNU_STATE_GREYED = 'g',
};

// Operation letters of mnu_UpdateItem.
enum : char {
    MNU_OP_PUT = 0,       // replace the item, or add it behind its parent's last child
    MNU_OP_INSERT = 'i',  // insert in front of the item named by the parent id
    MNU_OP_DELETE = 'd',  // delete with every item beneath it
};

// The layout of a menu record as its length table states it.
struct MenuLayout {
    i16 table_length;
    i16 part1, part2, items;          // the three parts
    i16 item_part1, item_part2, item_part3;
    i16 text1, text2;
    i32 item_size;                    // the three item parts together
};

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

// Makes `object` the current menu and computes the offsets of its parts.
// 0, or 1 when it is no menu object of the table (the selection is then
// cleared).
i16 mnu_SelectObject(u8* object);

// Clears the selection, then selects the menu named in the current window's
// options when its first byte is above blank and the window owns such a
// menu object. 0 selected, 1 none.
i16 mnu_SelectCurrent();

// Forgets the current menu.
void mnu_ClearSelection();

// The current menu object, found again by its owner and name; null when no
// menu is selected or it is gone. Good until the next call that may grow,
// shrink or free a memory object.
u8* mnu_Current();

// The layout of the current menu (zeros when none).
MenuLayout mnu_CurLayout();

// The current menu's item count, never more than its item area holds; 0
// when none.
i16 mnu_ItemCount();

// The item at byte `position` of the current menu's item area; null when no
// menu is selected or no whole item stands there.
u8* mnu_ItemAt(i32 position);

// The menu object `name` (8 bytes) owned by window `owner`; null when none.
u8* mnu_FindObject(i16 owner, const char* name);

// Checks the length-table record at `record` (block shape: a first word,
// then the table) that `available` bytes hold: a table of at least 9
// entries, parts that hold the item count, the name and the rebuild mark,
// item parts that hold id, parent, key, kind and state, texts within part 3,
// and parts that fit. 0 with `out` filled, else 1.
i16 mnu_CheckLayout(const u8* record, i32 available, MenuLayout* out);

// ---------------------------------------------------------------------------
// Loading, merging, writing, releasing
// ---------------------------------------------------------------------------

// Loads the menu `name` (8 bytes) for the current window: the window's own
// menu object of that name, else a copy of another window's, else one made
// from a caller-buffer object (kind -3) of that name, else the record from
// the panel files. The menu becomes current with its rebuild mark set, the
// window layer builds the Windows menu (unless the window is not created,
// show letter 'y'), the window's menu word becomes -1 and its menu name the
// name. 0; 1 no current window, not found, a panel of that name, or a record
// that is no well-formed menu (no -1 mark, a malformed table); 3 no memory.
// Item counts beyond the item area are cut to what it holds.
i16 mnu_Load(const char* name);

// Merges the caller's menu record (codes 17) into `existing` (a menu object
// of the current window) or, for null, into a new menu object named by the
// record's part 2. An existing object grows each part to the caller's length
// (part 2 and the items rounded up to even) and never shrinks; the caller's
// item layout replaces the menu's; part 1, part 2 and the item area are
// copied from the caller, item text 2 converted to ANSI; then as mnu_Load's
// last steps. 0; 1 no current window or a malformed record; 3 no memory.
i16 mnu_Merge(u8* record, u8* existing);

// Writes the current window's menu object to the current panel file under
// its name (the stored record, object length - 16 bytes). 0, also when the
// window has no menu (nothing is written); else pf_Write's failure.
i16 mnu_Write();

// Releases the current window's menu: its object is freed, the window's
// current panel selected again and the menu bar destroyed (unless the window
// is not created); the window's menu word becomes 0 and its menu name is
// cleared in every case. 0; 1 without a current window.
i16 mnu_Release();

// End of the run: forgets the current menu (the objects go with mem_FreeAll).
void mnu_ReleaseAll();

// Selects the panel named in the current window's options again, with its
// converse area, when the window has it loaded.
void mnu_ReselectPanel();

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

// Copies the current window's menu into the caller's menu record (code 38),
// each part cut to the smaller length: part 1 and part 2; then, when the
// caller states item part or text lengths (or no item area), every item on
// its own in the caller's layout as long as a whole caller item fits, else
// the item area as one block (the caller's area length and item layout then
// take the menu's). Text 2 goes out in OEM. 0; 1 no menu or a malformed
// record.
i16 mnu_GetItems(u8* record);

// The single-item operations on the current window's menu with the caller's
// item record (codes 46, 51, 52): MNU_OP_PUT replaces the item with the
// record's id or adds it behind its parent's last descendant (at the end of
// the items when neither the parent nor a sibling exists); MNU_OP_INSERT
// inserts it, with that item's parent id, in front of the item whose id
// stands in the record's parent field; MNU_OP_DELETE deletes the item with
// the record's id and every item beneath it. Copied parts are cut by the
// part copy rule, texts blank-filled first, text 2 converted to ANSI.
// 0; 1 no menu, no such item (insert, delete), a malformed record or a menu
// that would outgrow its record lengths; 3 no memory.
i16 mnu_UpdateItem(u8* item, char op);

// Copies the item with the record's id into the caller's item record (code
// 47): parts 1 and 2 cut to the smaller lengths; the texts one by one when
// the caller states no text part or states text lengths, else the whole text
// part (and the caller's text part length takes the menu's when larger).
// Text 2 goes out in OEM. 0; 1 no menu, no such item or a malformed record.
i16 mnu_GetItem(u8* item);

// The byte position, in the item area, behind the family of the item at
// `position`: the items after it whose parent is the item or one of the
// family before them. The item area's end (of the items in use) at most.
i32 mnu_SubtreeEnd(i32 position);

// The id of the first item of the current window's menu whose key code is
// `key`, passing over submenu and greyed items; 0 when none or no menu.
i16 mnu_FindAccelerator(i16 key);

// The byte position of item `id` in the current window's menu's item area;
// -1 when there is none or no menu.
i32 mnu_ItemPosition(i16 id);

// 1 when the current window's menu has an item `command_id` of kind 'o',
// else 0.
i16 mnu_CommandItemIsKindO(i16 command_id);
