// The window list: entries in the record heap, ids, definitions, the current
// window, opening for a panel, closing, clearing, titles and order.
#include "runtime/store/winlist.h"

#include <windows.h>
#include <commctrl.h>

#include <cassert>
#include <cstdio>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/picture.h"
#include "runtime/store/mem.h"
#include "runtime/store/menu.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/settings.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/menuwin.h"
#include "runtime/windows/parframe.h"
#include "runtime/windows/tabs.h"
#include "runtime/windows/drag.h"
#include "runtime/windows/mouse.h"

// The current window: an entry of the list, kept by its id (entries move),
// or a block of the entry layout that stands for it while code 0 works.
static i16 s_curId = 0;
// Belongs to the caller and must outlive its use here. While it is set it takes precedence over
// s_curId.
static u8* s_curBlock = nullptr;

// The window wl_Close is destroying now.
static i16 s_closingId = 0;

// The converse window and its panel, remembered by name.
static char s_rememberedWindow[NAME_LEN];
static char s_rememberedPanel[NAME_LEN];
// The flags, not the names, tell whether there is something to restore; wl_RestoreAfterConverse
// clears both, so one remembered pair is used once.
static bool s_hasRememberedWindow = false;
static bool s_hasRememberedPanel = false;

// Set once the list has been reached (the record heap then exists).
static bool s_listUsed = false;

// The largest entry: its head and a title of 200 characters.
enum { WL_ENTRY_MAX = WE_HEAD + WL_TITLE_MAX };

// ---------------------------------------------------------------------------
// The list object
// ---------------------------------------------------------------------------

u8* wl_ListObject()
{
    // The list is the heap object reached from a null start. Setting the flag here means that any
    // walk of the list also counts as its first use.
    s_listUsed = true;
    return mem_HeapNext(nullptr);
}

// Lets a caller ask without reaching the heap, which wl_ListObject would do.
bool wl_ListExists() { return s_listUsed; }

// Set by the first window opened in a run (function code 0).
static bool s_openedInRun = false;

// Answers true for the first call after a start or a wl_Reset, and false from then on.
bool wl_TakeFirstOpen()
{
    bool first = !s_openedInRun;
    s_openedInRun = true;
    return first;
}

// The list's length word includes its head and is read unsigned, while an entry's length is
// signed. An entry's length covers its head and its title room.
static i32 wl_ListLength(const u8* list) { return rd_u16(list); }
static i32 wl_EntryLength(const u8* entry) { return rd_i16(entry + WE_LENGTH); }
static i16 wl_EntryId(const u8* entry) { return rd_i16(entry + WE_STATE + WS_ID); }
static u8* wl_EntryOptions(u8* entry) { return entry + WE_OPTIONS; }
static u8* wl_EntryState(u8* entry) { return entry + WE_STATE; }

// A list no longer than its head holds no entries.
static u8* wl_First(u8* list) { return wl_ListLength(list) > WL_HEAD ? list + WL_HEAD : nullptr; }

// Entries lie end to end, so the stored length is the sole link to the next one. A length of 0
// would keep a walk on the same entry for ever, hence the assertion.
static u8* wl_After(u8* list, u8* entry)
{
    i32 length = wl_EntryLength(entry);
    assert(length >= WE_HEAD);
    u8* next = entry + length;
    return next < list + wl_ListLength(list) ? next : nullptr;
}

// Tests the address range alone; it does not prove that p is the start of an entry.
static bool wl_InList(u8* list, const u8* p) { return p >= list + WL_HEAD && p < list + wl_ListLength(list); }

i16 wl_Count()
{
    u8* list = wl_ListObject();
    i16 n = 0;
    for (u8* e = wl_First(list); e != nullptr; e = wl_After(list, e)) ++n;
    return n;
}

// Id 0 stands for no window and never matches. The address answered holds until the list is grown,
// shrunk or reordered, so callers that change the list must look the entry up again.
u8* wl_Find(i16 id)
{
    if (id == 0) return nullptr;
    u8* list = wl_ListObject();
    for (u8* e = wl_First(list); e != nullptr; e = wl_After(list, e))
        if (wl_EntryId(e) == id) return e;
    return nullptr;
}

// The entry whose window name is the 8 bytes at `name`.
static u8* wl_FindName(const char* name)
{
    u8* list = wl_ListObject();
    // The 8 bytes are compared as they are, so a name padded with blanks differs from the same
    // name padded with zeros. With duplicates the entry nearest the front is found.
    for (u8* e = wl_First(list); e != nullptr; e = wl_After(list, e))
        if (memcmp(wl_EntryOptions(e) + WO_WINDOW_NAME, name, NAME_LEN) == 0) return e;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The current window
// ---------------------------------------------------------------------------

u8* wl_CurEntry()
{
    if (s_curBlock != nullptr) return s_curBlock;
    return wl_Find(s_curId);
}

// A remembered id whose entry has been removed answers 0. For a block the answer is the id written
// in the block.
i16 wl_CurId()
{
    if (s_curBlock != nullptr) return rd_i16(s_curBlock + WE_STATE + WS_ID);
    return wl_Find(s_curId) != nullptr ? s_curId : 0;
}

bool wl_HasCurrent() { return wl_CurEntry() != nullptr; }

// This and the two functions below point into the entry itself: writes change the definition
// directly, and the pointer must be fetched again after a call that may move entries.
u8* wl_CurState()
{
    u8* e = wl_CurEntry();
    return e ? e + WE_STATE : nullptr;
}

u8* wl_CurOptions()
{
    u8* e = wl_CurEntry();
    return e ? e + WE_OPTIONS : nullptr;
}

u8* wl_CurTitle()
{
    u8* e = wl_CurEntry();
    return e ? e + WE_TITLE : nullptr;
}

i16 wl_CurTitleLength()
{
    u8* e = wl_CurEntry();
    return e ? rd_i16(e + WE_TITLE_LEN) : 0;
}

i16 wl_CurTitleRoom()
{
    u8* e = wl_CurEntry();
    return e ? rd_i16(e + WE_TITLE_ROOM) : 0;
}

// An entry of the list is remembered by id and anything else by address. Null leaves nothing
// current. The previous choice is dropped first, so id and block are not set together here.
void wl_Point(u8* entry)
{
    s_curBlock = nullptr;
    s_curId = 0;
    if (entry == nullptr) return;
    u8* list = wl_ListObject();
    if (wl_InList(list, entry)) {
        s_curId = wl_EntryId(entry);
    } else {
        // A block is accepted as current if its table and state lengths match the entry layout,
        // because the wl_Cur functions read it at the fixed offsets of an entry.
        assert(rd_i16(entry + WE_TABLE) == WE_TABLE_SIZE && rd_i16(entry + WE_STATE_LEN) == WS_SIZE);
        s_curBlock = entry;
    }
}

// What is current, to be put back later.
struct WlSaved {
    i16 id;
    u8* block;
};

// Saving the id and not the entry's address keeps the saved choice usable while entries move
// between wl_Save and wl_Restore.
static WlSaved wl_Save() { return {s_curId, s_curBlock}; }

static void wl_Restore(const WlSaved& saved)
{
    s_curId = saved.id;
    s_curBlock = saved.block;
}

// Walks the list from a null start and makes each entry found the current window. At the end it
// answers null and leaves both the current window and *remaining as they were.
u8* wl_Next(u8* entry, i16* remaining)
{
    u8* list = wl_ListObject();
    u8* next = entry == nullptr ? wl_First(list) : wl_After(list, entry);
    if (next == nullptr) return nullptr;
    // Counts the bytes from the entry to the end of the list, the entry itself included.
    if (remaining != nullptr) *remaining = (i16)(list + wl_ListLength(list) - next);
    wl_Point(next);
    return next;
}

// An unknown id answers -1 and leaves the current window unchanged.
i16 wl_Select(i16 id)
{
    u8* e = wl_Find(id);
    if (e == nullptr) return -1;
    wl_Point(e);
    return 0;
}

// Answers 1 when the match is the first entry, 2 when it lies further back and 0 when there is
// none. A name starting with a zero byte takes the first entry. Without a match the last entry
// becomes current; with an empty list the current window stays.
i16 wl_FindByName(const char* name)
{
    u8* list = wl_ListObject();
    u8* first = wl_First(list);
    if (first == nullptr) return 0;
    if (name[0] == 0) {
        wl_Point(first);
        return 1;
    }
    u8* last = first;
    for (u8* e = first; e != nullptr; e = wl_After(list, e)) {
        if (memcmp(wl_EntryOptions(e) + WO_WINDOW_NAME, name, NAME_LEN) == 0) {
            wl_Point(e);
            return e == first ? 1 : 2;
        }
        last = e;
    }
    wl_Point(last);
    return 0;
}

// Selects the current window's current panel when the window holds it;
// otherwise no panel is current.
static void wl_SelectWindowPanel()
{
    u8* options = wl_CurOptions();
    // A first byte of zero, blank or any control code counts as no name.
    if (options == nullptr || (u8)options[WO_PANEL_NAME] <= ' ') {
        pnl_ClearSelection();
        return;
    }
    u8* object = pnl_FindLoaded(reinterpret_cast<const char*>(options + WO_PANEL_NAME));
    // The search goes by name, so what it finds could be of another kind or belong to another
    // window; both are checked before the object is selected.
    if (object != nullptr && rd_i16(object + offsetof(MemoryObjectHeader, object_kind)) == MOK_PANEL &&
        rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id)) == wl_CurId())
        pnl_Select(object);
    else
        pnl_ClearSelection();
}

// With an empty list nothing is current afterwards, and the panel selection is left alone.
// Otherwise the Windows handle and the panel selection are brought into line with the window, in
// that order.
void wl_SelectFirst()
{
    u8* list = wl_ListObject();
    wl_Point(wl_First(list));
    if (!wl_HasCurrent()) return;
    win_SyncCurrentHwnd();
    wl_SelectWindowPanel();
}

// No current window counts as list only too, so callers that test this skip their window calls in
// both cases.
static bool wl_CurIsListOnly()
{
    u8* options = wl_CurOptions();
    return options == nullptr || options[WO_SHOW] == WL_SHOW_LIST_ONLY;
}

// ---------------------------------------------------------------------------
// Ids
// ---------------------------------------------------------------------------

// Marks the ids in use; answers the entry with the name, if any.
static u8* wl_UsedIds(bool used[WL_MAX_ID + 1], const char* name)
{
    memset(used, 0, WL_MAX_ID + 1);
    u8* named = nullptr;
    u8* list = wl_ListObject();
    for (u8* e = wl_First(list); e != nullptr; e = wl_After(list, e)) {
        i16 id = wl_EntryId(e);
        // Ids outside 1 to WL_MAX_ID would index past the array and are passed over.
        if (id >= 1 && id <= WL_MAX_ID) used[id] = true;
        if (name != nullptr && memcmp(wl_EntryOptions(e) + WO_WINDOW_NAME, name, NAME_LEN) == 0) named = e;
    }
    return named;
}

// With 1, 2 and 4 in use the answer is 3; with none free it is 0, which is no valid id.
static i16 wl_LowestFree(const bool used[WL_MAX_ID + 1])
{
    for (i16 id = 1; id <= WL_MAX_ID; ++id)
        if (!used[id]) return id;
    return 0;
}

// Picks an id for a window about to be created and may rewrite `name` in place. Nothing is
// reserved: the id counts as used once an entry carries it. Answers 0 when the name is taken and
// duplicates are not allowed, or when the ids have run out; the name is unchanged then.
i16 wl_NewId(char* name)
{
    bool used[WL_MAX_ID + 1];
    bool taken = wl_UsedIds(used, name) != nullptr;
    if (taken) {
        // A name already in the list is accepted only when this setting begins with '1'.
        const char* dup = cfg_GetSetting("?DUP");
        if (dup == nullptr || dup[0] != '1') return 0;
    }
    // The lowest free id of 1 to 99, then 100; with 100 in use as well there
    // is no id left (a second window 100 could never be told apart).
    i16 id = wl_LowestFree(used);
    if (id == 0) return 0;
    if (taken) {
        // Id 7 gives "winid007", which fills the 8 bytes of a name exactly. The extra byte takes
        // snprintf's NUL, which is not copied.
        char renamed[NAME_LEN + 1];
        snprintf(renamed, sizeof renamed, "winid%03d", id);
        memcpy(name, renamed, NAME_LEN);
    }
    return id;
}

i16 wl_NoOpBeforeCreate() { return 0; }

// ---------------------------------------------------------------------------
// Storing and getting definitions
// ---------------------------------------------------------------------------

// A caller's window definition located through its checked length table.
struct WlBlock {
    // The three part pointers lie inside the caller's block: wl_GetDef answers by writing through
    // them.
    u8* state;
    i32 state_length;
    u8* options;
    i32 options_length;
    u8* title;
    i32 title_room;     // the title part's length
    i32 title_length;   // table entry 4; -1 when the table has none
};

// Answers 1, with every member zero, when the block's length table is refused.
static i16 wl_OpenBlock(u8* block, WlBlock* out)
{
    *out = {};
    BlockView view;
    if (blk_Open(block, &view) != 0) return 1;
    out->state = blk_Part(&view, 1, &out->state_length);
    out->options = blk_Part(&view, 2, &out->options_length);
    out->title = blk_Part(&view, 3, &out->title_room);
    // -1 keeps a table without this entry apart from one that gives a length of 0; both readers
    // below treat the two differently.
    out->title_length = view.part_count >= 4 ? blk_PartLength(&view, 4) : -1;
    return 0;
}

// Rounds up to an even size between 0 and the maximum: 7 becomes 8, 250 becomes 200 and -3 becomes
// 0.
static i32 wl_EvenRoom(i32 room)
{
    if (room < 0) room = 0;
    if (room > WL_TITLE_MAX) room = WL_TITLE_MAX;
    return (room + 1) & ~1;
}

// The name the block's options give (8 bytes, zeros where the part ends).
static void wl_BlockName(const WlBlock& b, char* name)
{
    memset(name, 0, NAME_LEN);
    if (b.options != nullptr) memcpy(name, b.options, b.options_length < NAME_LEN ? b.options_length : NAME_LEN);
}

// Moves the entry to the front of the list.
static void wl_MoveToFront(u8* list, u8* entry)
{
    u8* first = list + WL_HEAD;
    if (entry == first) return;
    // The entry waits in a local copy while those before it move up by its length: A B C with C
    // chosen becomes C A B. Entry addresses taken earlier are no longer valid afterwards.
    u8 saved[WL_ENTRY_MAX];
    i32 length = wl_EntryLength(entry);
    assert(length <= WL_ENTRY_MAX);
    memcpy(saved, entry, length);
    // The ranges overlap whenever more than one entry's length is moved, so this must be memmove.
    memmove(first + length, first, entry - first);
    memcpy(first, saved, length);
}

// Grows the entry's title room to `room` (even, at most 200): the list grows
// and the bytes behind the title move up. Answers the entry's address.
static u8* wl_GrowRoom(u8* entry, i32 room)
{
    i32 old_room = rd_i16(entry + WE_TITLE_ROOM);
    // Room is never given back here; a smaller title keeps the larger room.
    if (room <= old_room) return entry;
    i32 by = room - old_room;
    u8* list = wl_ListObject();
    i32 at = (i32)(entry - list);
    mem_HeapGrow(list, (i16)by);
    // The gap opens right behind the old room, so later entries move up and this one keeps its
    // offset.
    mem_HeapShift(list, at + WE_HEAD + old_room, (i16)by);
    entry = list + at;
    wr_i16(entry + WE_TITLE_ROOM, (i16)room);
    // Length and room must change together: wl_After steps by the length, and a stale one would
    // lead it into the middle of the title.
    wr_i16(entry + WE_LENGTH, (i16)(WE_HEAD + room));
    return entry;
}

// Appends a new, zeroed entry with the title room (even) and the id.
static u8* wl_AppendEntry(i32 room, i16 id)
{
    u8* list = wl_ListObject();
    // The old length is the new entry's offset, so it has to be read before the list grows.
    i32 at = wl_ListLength(list);
    mem_HeapGrow(list, (i16)(WE_HEAD + room));
    u8* entry = list + at;
    wr_i16(entry + WE_LENGTH, (i16)(WE_HEAD + room));
    wr_i16(entry + WE_TITLE_ROOM, (i16)room);
    // The table size and the part lengths are still zero here; wl_PutDef fills them in.
    wr_i16(entry + WE_STATE + WS_ID, id);
    return entry;
}

// The changes of a definition applied to its window (not to a window that
// is kept in the list only).
static void wl_ApplyChanges(const u8* old_state, const u8* old_options, char put_scroll)
{
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    if (state == nullptr) return;
    // The window calls below need a window both before and after the change, so a definition that
    // goes to or from list only skips them.
    bool exists = options[WO_SHOW] != WL_SHOW_LIST_ONLY && old_options[WO_SHOW] != WL_SHOW_LIST_ONLY;
    bool in_frame = rd_i16(state + WS_FRAME_MARK) > 0;

    if (exists) win_SetTitleAndIcon();
    // Each comparison spans neighbouring 16-bit fields: 8 bytes from the visible columns, and 4
    // bytes for the cell width and the height behind it.
    bool placed = memcmp(old_state + WS_VISIBLE_COLS, state + WS_VISIBLE_COLS, 8) != 0 ||
                  memcmp(old_state + WS_CELL_WIDTH, state + WS_CELL_WIDTH, 4) != 0 ||
                  old_options[WO_CELL_UNITS] != options[WO_CELL_UNITS];
    if (put_scroll == WL_SCROLL_TO || put_scroll == WL_SCROLL_RESET) {
        // The offsets of 's' are taken as stored; both letters then put the
        // previous letter back, and the scroll bars follow the placement.
        options[WO_SCROLL] = old_options[WO_SCROLL];
        placed = true;
    }
    if (exists && placed) win_PlacePanelWindow(0);
    // A new colour or cell size changes what is drawn without necessarily moving the window, so it
    // asks for a repaint of its own, as does the letter that keeps the scroll position.
    bool invalidate = old_options[WO_COLOUR] != options[WO_COLOUR] ||
                      memcmp(old_state + WS_CELL_WIDTH, state + WS_CELL_WIDTH, 4) != 0 || put_scroll == WL_SCROLL_KEEP;
    if (exists && invalidate) win_InvalidateWindow();
    if (exists && in_frame) par_CopyTitleToParent();
    options = wl_CurOptions();  // the frame's title may have grown the list
    char show = options[WO_SHOW];
    if (exists && show != old_options[WO_SHOW]) {
        win_SetShowState(show);
        if (in_frame) {
            par_SetParentShowState(show);
            options = wl_CurOptions();
            // In a frame these two letters are meant for the parent, which has just received them;
            // the panel window's own entry goes back to 0.
            if (show == 'a' || show == 'i') options[WO_SHOW] = 0;
        }
    }
    if (exists && options[WO_SYSTEM_MENU] != old_options[WO_SYSTEM_MENU]) win_SetSystemMenu(options[WO_SYSTEM_MENU]);
    // The bar is made on the step from clear to set, so putting the same definition twice does not
    // create a second one.
    if (exists && (options[WO_FLAGS32] & WO32_STATUS_BAR) && !(old_options[WO_FLAGS32] & WO32_STATUS_BAR))
        win_CreateStatusBar();
}

// Stores a definition under its window name, adding an entry when the name is new. With store_only
// the entry moves to the front and stays current, and its window is not touched. Otherwise the
// changes are applied to the window and the former current window is put back. Answers 1, before
// the list is changed, for a refused block or when no id is free.
i16 wl_PutDef(u8* block, bool store_only)
{
    WlSaved saved = wl_Save();
    WlBlock b;
    if (wl_OpenBlock(block, &b) != 0) return 1;
    char name[NAME_LEN];
    wl_BlockName(b, name);
    i32 room = wl_EvenRoom(b.title_room);

    u8* entry = wl_FindName(name);
    bool fresh = entry == nullptr;
    if (fresh) {
        // A new entry takes the block's id when it is free, else the lowest
        // free one: two entries never share an id.
        bool used[WL_MAX_ID + 1];
        wl_UsedIds(used, nullptr);
        i16 id = b.state_length >= 2 ? rd_i16(b.state + WS_ID) : 0;
        // When the block asks for id 3 while 1, 2 and 3 are in use, the entry gets 4.
        if (id < 1 || id > WL_MAX_ID || used[id]) id = wl_LowestFree(used);
        if (id == 0) return 1;
        entry = wl_AppendEntry(room, id);
    } else {
        entry = wl_GrowRoom(entry, room);
    }
    // Read back because an existing entry may have more room than the block asks for.
    room = rd_i16(entry + WE_TITLE_ROOM);

    u8 old_state[WS_SIZE];
    u8 old_options[WO_SIZE];
    // Taken before the block is copied in: some fields are put back from these copies, and
    // wl_ApplyChanges compares against them.
    memcpy(old_state, wl_EntryState(entry), WS_SIZE);
    memcpy(old_options, wl_EntryOptions(entry), WO_SIZE);

    wr_i16(entry + WE_TABLE, WE_TABLE_SIZE);
    wr_i16(entry + WE_STATE_LEN, WS_SIZE);
    wr_i16(entry + WE_OPTIONS_LEN, WO_SIZE);

    u8* state = wl_EntryState(entry);
    u8* options = wl_EntryOptions(entry);
    blk_CopyPart(state, WS_SIZE, b.state, b.state_length);
    blk_CopyPart(options, WO_SIZE, b.options, b.options_length);
    // The list allocates ids and the window layer the handles: a definition
    // changes neither of an existing window.
    wr_i16(state + WS_ID, rd_i16(old_state + WS_ID));
    // Without this, the handle bytes in the caller's block would replace the handle of a window
    // that already exists.
    if (!fresh) memcpy(state + WS_HWND, old_state + WS_HWND, 4);

    options[WO_DISPLAY_STATE] = old_options[WO_DISPLAY_STATE];
    // A repaint already pending survives the definition; the block can ask for one but not cancel
    // it.
    if (old_options[WO_REPAINT_ALL] != 0) options[WO_REPAINT_ALL] = old_options[WO_REPAINT_ALL];
    // The letter as the caller gave it is kept aside, because the next line may replace it in the
    // entry and wl_ApplyChanges still has to act on it.
    char put_scroll = options[WO_SCROLL];
    if (put_scroll == WL_SCROLL_KEEP) options[WO_SCROLL] = old_options[WO_SCROLL];

    // A block without a title part leaves the stored title and its length unchanged.
    if (b.title_room > 0) {
        // The title part by the copy rule; the length in use never passes
        // the room.
        memset(entry + WE_TITLE, 0, room);
        blk_CopyPart(entry + WE_TITLE, room, b.title, b.title_room);
        // Without a length in the table the whole part counts. A part of 40 bytes with a stated
        // length of 60 is cut to 40.
        i32 length = b.title_length >= 0 ? b.title_length : b.title_room;
        if (length > b.title_room) length = b.title_room;
        if (length > room) length = room;
        wr_i16(entry + WE_TITLE_LEN, (i16)length);
        // Callers write OEM text; what Windows shows is ANSI (when ?IBM asks).
        pic_OemToAnsi(length, entry + WE_TITLE, entry + WE_TITLE);
    }

    // From here on the entry is the current window, which the calls below work on.
    wl_Point(entry);
    if (options[WO_FLAGS32] & WO32_HUNDREDTHS_INCH) {
        i16 w = rd_i16(state + WS_VIRTUAL_COLS);
        i16 h = rd_i16(state + WS_VIRTUAL_ROWS);
        gf_HundredthsInchToCells(&w, &h);
        // The entry is looked up again after the conversion instead of relying on the pointers
        // taken before it.
        entry = wl_CurEntry();
        wr_i16(entry + WE_STATE + WS_VIRTUAL_COLS, w);
        wr_i16(entry + WE_STATE + WS_VIRTUAL_ROWS, h);
        // The sizes now count cells. With the flag left set, a definition read by wl_GetDef and
        // put back would be converted a second time.
        entry[WE_OPTIONS + WO_FLAGS32] &= (u8)~WO32_HUNDREDTHS_INCH;
    }

    if (store_only) {
        u8* list = wl_ListObject();
        wl_MoveToFront(list, wl_CurEntry());
        return 0;
    }
    wl_ApplyChanges(old_state, old_options, put_scroll);
    // The panel selection follows the window that is put back, so it comes after this.
    wl_Restore(saved);
    if (wl_HasCurrent()) wl_SelectWindowPanel();
    return 0;
}

i16 wl_StoreDef(u8* block) { return wl_PutDef(block, true); }

// The tab questions of a get: for a tab page, the selected tab (index + 1)
// in the menu word, or with a tab index asked the name of that tab's page.
static void wl_AnswerTabRequest(const WlBlock& b, i16 asked_index, u8* entry)
{
    u8* options = wl_EntryOptions(entry);
    if (options[WO_TYPE] != WL_TYPE_TAB_PAGE) return;
    if (!(options[WO_FLAGS32] & WO32_TAB_CONTROL)) {
        // The answer goes into the menu word of the caller's state part, which must reach that
        // far.
        if (b.state_length < WS_MENU_MARK + 2) return;
        u8* parent = wl_Find(rd_i16(wl_EntryState(entry) + WS_PARENT));
        HWND parent_hwnd = parent ? (HWND)(uintptr_t)rd_u32(wl_EntryState(parent) + WS_HWND) : nullptr;
        HWND tabs = parent_hwnd ? win_FindTabControl(parent_hwnd, 0) : nullptr;
        // Windows answers -1 when no tab is selected, and so does the missing control here. Adding
        // 1 turns that into 0, and the third tab, index 2, into 3.
        i32 selected = tabs ? (i32)SendMessageA(tabs, TCM_GETCURSEL, 0, 0) : -1;
        wr_i16(b.state + WS_MENU_MARK, (i16)(selected + 1));
    } else if (asked_index > 0 && b.options_length >= (i32)WO_MENU_NAME + NAME_LEN) {
        // This changes the current window; wl_GetDef puts the former one back before it ends.
        wl_Point(entry);
        win_GetTabPageName(asked_index, reinterpret_cast<char*>(b.options + WO_MENU_NAME));
    }
}

// Copies a stored definition into the caller's block, part by part and no further than each part
// reaches. The entry is found by name, else by id, else the first of the list is taken. The
// current window is the same afterwards, and 1 means a refused block or no such entry.
i16 wl_GetDef(u8* block)
{
    WlSaved saved = wl_Save();
    WlBlock b;
    if (wl_OpenBlock(block, &b) != 0) return 1;
    char name[NAME_LEN];
    wl_BlockName(b, name);
    i16 id = b.state_length >= 2 ? rd_i16(b.state + WS_ID) : 0;

    u8* entry;
    if (name[0] != 0) {
        entry = wl_FindName(name);
    } else if (id != 0) {
        entry = wl_Find(id);
    } else {
        entry = wl_First(wl_ListObject());
    }
    if (entry == nullptr) return 1;

    // Both requests stand in state words that the copy below overwrites, so they are read first.
    bool tab_request = b.state_length >= WS_TITLE_MARK + 2 && rd_i16(b.state + WS_TITLE_MARK) == -1;
    i16 asked_index = b.state_length >= WS_MENU_MARK + 2 ? rd_i16(b.state + WS_MENU_MARK) : 0;

    blk_CopyPart(b.state, b.state_length, wl_EntryState(entry), WS_SIZE);
    blk_CopyPart(b.options, b.options_length, wl_EntryOptions(entry), WO_SIZE);
    if (tab_request) wl_AnswerTabRequest(b, asked_index, entry);

    i32 room = rd_i16(entry + WE_TITLE_ROOM);
    i32 length = rd_i16(entry + WE_TITLE_LEN);
    bool has_length = b.title_length >= 0;
    // A stated length other than 0 asks for that many characters; a length of 0, or none in the
    // table, asks for the title with its sizes.
    if (b.title_room < 1 || (has_length && b.title_length != 0)) {
        i32 n = has_length ? b.title_length : 0;
        // The smallest of the three limits wins: 30 characters asked, a title of 12 and a part of
        // 20 give 12.
        if (n > length) n = length;
        if (n > b.title_room) n = b.title_room;
        if (n > 0) memcpy(b.title, entry + WE_TITLE, n);
        pic_AnsiToOem(n, b.title, b.title);  // the caller's text is OEM again
    } else {
        // The caller asks for the title and its sizes.
        i32 n = blk_CopyPart(b.title, b.title_room, entry + WE_TITLE, room);
        pic_AnsiToOem(n, b.title, b.title);
        if (has_length) wr_i16(block + WE_TITLE_LEN, (i16)length);
        // The room is reported when the caller's part could take all of it; a smaller part keeps
        // the size it came with.
        if (b.title_room >= room) wr_i16(block + WE_TITLE_ROOM, (i16)room);
    }
    wl_Restore(saved);
    return 0;
}

// ---------------------------------------------------------------------------
// Opening for a panel
// ---------------------------------------------------------------------------

// A block of the entry layout with a title room of `room`.
static void wl_DefaultBlock(u8* block, i16 room)
{
    // The caller provides WE_HEAD + room bytes. The title length stays 0 until the caller sets it.
    memset(block, 0, WE_HEAD + room);
    wr_i16(block + WE_TABLE, WE_TABLE_SIZE);
    wr_i16(block + WE_STATE_LEN, WS_SIZE);
    wr_i16(block + WE_OPTIONS_LEN, WO_SIZE);
    wr_i16(block + WE_TITLE_ROOM, room);
}

// Places the panel as the position asks: mode 1 at the row and column, 2
// moved by them.
static void wl_SetPanelPosition(const ConversePosition* position)
{
    u8* geometry = pnl_CurGeometry();
    if (geometry == nullptr) return;
    i16 mode = rd_i16(&position->position_mode);
    i16 row = rd_i16(&position->row);
    i16 column = rd_i16(&position->column);
    // With the panel at row 5 and a position row of 2, mode 1 gives row 2 and mode 2 gives row 7.
    // Any other mode leaves the panel where it is.
    if (mode == 1) {
        wr_i16(geometry + offsetof(PanelHeaderGeometry, row), row);
        wr_i16(geometry + offsetof(PanelHeaderGeometry, column), column);
    } else if (mode == 2) {
        wr_i16(geometry + offsetof(PanelHeaderGeometry, row),
               (i16)(rd_i16(geometry + offsetof(PanelHeaderGeometry, row)) + row));
        wr_i16(geometry + offsetof(PanelHeaderGeometry, column),
               (i16)(rd_i16(geometry + offsetof(PanelHeaderGeometry, column)) + column));
    }
}

// Takes the window's definition from the current panel's header.
static void wl_TakePanelHeader(const char* panel_name)
{
    // Fills the current window's entry from the current panel, so both must be selected before the
    // call. It also changes the panel: its row and column are handed to the window and set to 0.
    u8* g = pnl_CurGeometry();
    u8* a = pnl_CurAttributes();
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    assert(g != nullptr && a != nullptr && state != nullptr);

    i16 width = rd_i16(g + offsetof(PanelHeaderGeometry, width));
    i16 height = rd_i16(g + offsetof(PanelHeaderGeometry, height));
    i16 total_width = rd_i16(g + offsetof(PanelHeaderGeometry, total_width));
    i16 total_height = rd_i16(g + offsetof(PanelHeaderGeometry, total_height));
    // Both totals are needed: a total width of 120 with a total height of 0 leaves the virtual
    // size equal to the visible one.
    bool totals = total_width != 0 && total_height != 0;
    wr_i16(state + WS_VIRTUAL_COLS, totals ? total_width : width);
    wr_i16(state + WS_VIRTUAL_ROWS, totals ? total_height : height);
    wr_i16(state + WS_VISIBLE_COLS, width);
    wr_i16(state + WS_VISIBLE_ROWS, height);
    wr_i16(state + WS_ROW, rd_i16(g + offsetof(PanelHeaderGeometry, row)));
    wr_i16(state + WS_COLUMN, rd_i16(g + offsetof(PanelHeaderGeometry, column)));
    // The window now stands at the panel's former position, so the panel begins at its origin;
    // keeping the values would count the offset twice.
    wr_i16(g + offsetof(PanelHeaderGeometry, row), 0);
    wr_i16(g + offsetof(PanelHeaderGeometry, column), 0);
    wr_i16(state + WS_TITLE_MARK, rd_i16(g + offsetof(PanelHeaderGeometry, title_rows)));
    wr_i16(state + WS_MENU_MARK, rd_i16(g + offsetof(PanelHeaderGeometry, menu_rows)));
    i16 cell_width = rd_i16(g + offsetof(PanelHeaderGeometry, cell_width));
    i16 cell_height = rd_i16(g + offsetof(PanelHeaderGeometry, cell_height));
    // A cell size of 0 in the header leaves the entry's own value.
    if (cell_width != 0) wr_i16(state + WS_CELL_WIDTH, cell_width);
    if (cell_height != 0) wr_i16(state + WS_CELL_HEIGHT, cell_height);

    options[WO_CELL_UNITS] = a[offsetof(PanelHeaderAttributes, cell_units)];
    options[WO_WIDTH_SHIFT] = a[offsetof(PanelHeaderAttributes, cell_width_divisor)];
    options[WO_HEIGHT_SHIFT] = a[offsetof(PanelHeaderAttributes, cell_height_divisor)];
    memcpy(options + WO_PANEL_NAME, panel_name, NAME_LEN);
    memcpy(options + WO_MENU_NAME, a + offsetof(PanelHeaderAttributes, menu_name), NAME_LEN);
    options[WO_COLOUR] = a[offsetof(PanelHeaderAttributes, panel_colour)];
    options[WO_TYPE] = a[offsetof(PanelHeaderAttributes, border_type)];

    u8 text_options = a[offsetof(PanelHeaderAttributes, text_options)];
    u8 f30 = a[offsetof(PanelHeaderAttributes, flags30)];
    u8 f66 = a[offsetof(PanelHeaderAttributes, flags66)];
    u8 f67 = a[offsetof(PanelHeaderAttributes, flags67)];
    u8 f68 = a[offsetof(PanelHeaderAttributes, flags68)];
    // The panel keeps these bits three places higher than the window does.
    u8 f28 = (u8)((text_options & PTO_WINDOW_BITS) >> 3);
    if (f30 & PA30_TEXT_IGNORES_CELL) f28 |= WO28_TEXT_IGNORES_CELL;
    if (f30 & PA30_TEXT_NO_TOP_BORDER) f28 |= WO28_TEXT_NO_TOP_BORDER;
    options[WO_FLAGS28] = f28;
    // These three bits have the same positions in the panel's and the window's flags, so they pass
    // over unshifted; the others are translated one by one.
    u8 f32 = (u8)(f66 & (PA66_3D | PA66_HUNDREDTHS_INCH | PA66_SIZE_TO_FIT));
    if (f67 & PA67_MIN_WINDOW_SIZE) f32 |= WO32_MIN_SIZE;
    // The status bar needs more than the panel's flag: a message length of -2 rules it out.
    if ((f67 & PA67_STATUS_BAR_MESSAGE) && rd_i16(g + offsetof(PanelHeaderGeometry, message_length)) != -2)
        f32 |= WO32_STATUS_BAR;
    if (f68 & PA68_PIXELS) f32 |= WO32_PIXELS;
    options[WO_FLAGS32] = f32;
    u8 f36 = 0;
    if (f67 & PA67_WINDOW_HELP) f36 |= WO36_WINDOW_HELP;
    if (f67 & PA67_CLIP_CHILDREN) f36 |= WO36_CLIP_CHILDREN;
    if (f67 & PA67_SUNKEN_TOOLBAR) f36 |= WO36_SUNKEN_TOOLBAR;
    if (f68 & PA68_ANCHOR_FIELDS) f36 |= WO36_ANCHOR_FIELDS;
    options[WO_FLAGS36] = f36;

    if (f32 & WO32_HUNDREDTHS_INCH) {
        i16 w = rd_i16(state + WS_VIRTUAL_COLS);
        i16 h = rd_i16(state + WS_VIRTUAL_ROWS);
        gf_HundredthsInchToCells(&w, &h);
        wr_i16(state + WS_VIRTUAL_COLS, w);
        wr_i16(state + WS_VIRTUAL_ROWS, h);
        // Cleared for the same reason as in wl_PutDef: the virtual size is in cells from here on.
        options[WO_FLAGS32] &= (u8)~WO32_HUNDREDTHS_INCH;
    }

    i16 title_length = 0;
    const u8* title = pnl_CurHeaderText(PTXT_TITLE, &title_length);
    char text[WL_TITLE_MAX];
    if (title_length > WL_TITLE_MAX) title_length = WL_TITLE_MAX;
    if (title != nullptr) memcpy(text, title, title_length);
    // Comes last because a longer title can grow the list, after which state and options should
    // not be used without being fetched again.
    wl_SetTitleText(text, title_length);
}

// Opens a window named after the panel: the entry is created first, then the panel is loaded into
// it, its header becomes the window's definition, and last come the frame, the Windows window and
// the menu. The order matters, since each step works on the window and panel left current by the
// one before. Answers 1 when the entry cannot be opened or the panel cannot be loaded.
i16 wl_OpenPanel(const char* panel_name, const ConversePosition* position, i16 parent_id, char show_letter)
{
    char name[NAME_LEN];
    memcpy(name, panel_name, NAME_LEN);  // the name may lie in an entry that moves

    u8 block[WE_HEAD + WL_OPEN_TITLE];
    wl_DefaultBlock(block, WL_OPEN_TITLE);
    wr_i16(block + WE_TITLE_LEN, WL_OPEN_TITLE);
    wr_i16(block + WE_STATE + WS_PARENT, parent_id);
    memcpy(block + WE_OPTIONS + WO_WINDOW_NAME, name, NAME_LEN);
    // The entry starts as list only; the real show letter is set further down, once the panel's
    // header is known, and the window is created after that.
    block[WE_OPTIONS + WO_SHOW] = WL_SHOW_LIST_ONLY;
    if (up_OpenWindow(block) != 0) return 1;
    i16 id = wl_CurId();

    i16 loaded = pnl_Load(name);
    if (loaded != PNL_LOADED && loaded != PNL_SWAPPED) {  // 4: loaded after a swap-out
        // The entry made above is taken out again, so a failed load leaves no empty window in the
        // list.
        wl_Close(id);
        return 1;
    }
    wl_TakePanelHeader(name);
    // Has to follow wl_TakePanelHeader, which zeroes the panel's row and column. Run before it,
    // the position would move the window and not the panel inside it.
    if (position != nullptr) wl_SetPanelPosition(position);

    u8* a = pnl_CurAttributes();
    u8 f67 = a[offsetof(PanelHeaderAttributes, flags67)];
    u8 f69 = a[offsetof(PanelHeaderAttributes, flags69)];
    char toolbar[NAME_LEN];
    // Copied out so that the calls below do not depend on where the panel object lies by then.
    memcpy(toolbar, a + offsetof(PanelHeaderAttributes, toolbar_name), NAME_LEN);

    // A window the caller keeps in the list only stays so; otherwise a
    // pop-up menu panel and a hidden panel choose the show letter.
    char show = show_letter;
    if (show != WL_SHOW_LIST_ONLY) {
        if (f67 & PA67_POPUP_MENU)
            show = WL_SHOW_POPUP_MENU;
        else if (f69 & PA69_HIDE)
            show = WL_SHOW_HIDDEN;
    }
    u8* options = wl_CurOptions();
    options[WO_SHOW] = show;
    if (f69 & PA69_VSCROLL_REPEAT) options[WO_SCROLL] = WL_SCROLL_REPEAT;

    // Either a toolbar name or a status bar calls for a parent frame. The mark is set before the
    // frame is opened and the panel window is created after it.
    if ((u8)toolbar[0] > ' ' || (options[WO_FLAGS32] & WO32_STATUS_BAR)) {
        wr_i16(wl_CurState() + WS_FRAME_MARK, -1);
        par_OpenWithParentFrame(wl_CurEntry(), 1, toolbar);
    }
    if (show != WL_SHOW_LIST_ONLY) win_CreatePanelWindow();
    // Fetched again, since opening the frame and creating the window may have moved the entry or
    // changed what is current.
    u8* state = wl_CurState();
    options = wl_CurOptions();
    if (state != nullptr && rd_i16(state + WS_MENU_MARK) != 0 && (u8)options[WO_MENU_NAME] > ' ') {
        // The block is two zero bytes followed by the menu's name, as function 25 is given it
        // here.
        u8 menu_block[2 + NAME_LEN] = {};
        memcpy(menu_block + 2, options + WO_MENU_NAME, NAME_LEN);
        up_Call(25, menu_block);
    }
    return 0;
}

// Opens a window of 80 columns by 25 rows when the list is empty; otherwise it does nothing and
// answers 0. Menu mode 0 leaves the type plain, any other mode makes it a menu window, and mode 1
// also sets the menu mark.
i16 wl_CreateDefault(const char* name, i16 menu_mode)
{
    if (wl_First(wl_ListObject()) != nullptr) return 0;
    u8 block[WE_HEAD];
    wl_DefaultBlock(block, 0);
    wr_i16(block + WE_STATE + WS_VISIBLE_COLS, 80);
    wr_i16(block + WE_STATE + WS_VISIBLE_ROWS, 25);
    memcpy(block + WE_OPTIONS + WO_WINDOW_NAME, name, NAME_LEN);
    if (menu_mode != 0) block[WE_OPTIONS + WO_TYPE] = WL_TYPE_MENU;
    if (menu_mode == 1) wr_i16(block + WE_STATE + WS_MENU_MARK, 1);
    return up_OpenWindow(block);
}

// ---------------------------------------------------------------------------
// Owner
// ---------------------------------------------------------------------------

i16 wl_SelectOwner(const char* name, bool any)
{
    // The current window's own parent is tried first, but only when a name is given.
    u8* state = wl_CurState();
    if (name != nullptr && state != nullptr) {
        i16 parent = rd_i16(state + WS_PARENT);
        if (parent > 0 && wl_Select(parent) == 0) return 0;
    }
    // With the lowest bit of this value set, no substitute is looked for unless the caller accepts
    // any window.
    if ((cfg_GetOwnValue() & 1) != 0 && !any) return -1;

    u8* list = wl_ListObject();
    u8* e = wl_First(list);
    if (name != nullptr) {
        u8* named = wl_FindName(name);
        // The search starts behind the named window. When the name is unknown, or its entry is the
        // last, nothing is left to search and the answer is -1.
        e = named != nullptr ? wl_After(list, named) : nullptr;
    }
    u8* first_created = nullptr;
    for (; e != nullptr; e = wl_After(list, e)) {
        // An entry without a Windows handle cannot serve as an owner.
        if (rd_u32(wl_EntryState(e) + WS_HWND) == 0) continue;
        if (first_created == nullptr) first_created = e;
        char type = wl_EntryOptions(e)[WO_TYPE];
        bool menu = rd_i16(wl_EntryState(e) + WS_MENU_MARK) != 0;
        // A fitting window is one of the three listed types, or a plain one with a menu. If none
        // is found, the first created window met on the way is taken after the loop.
        if (any || type == 'm' || type == 'r' || type == 'o' || ((type == 0 || type == ' ') && menu)) {
            wl_Point(e);
            return 0;
        }
    }
    if (first_created == nullptr) return -1;
    wl_Point(first_created);
    return 0;
}

// ---------------------------------------------------------------------------
// Closing and clearing
// ---------------------------------------------------------------------------

i16 wl_ClosingWindowId() { return s_closingId; }

void wl_RemoveEntry(i16 id)
{
    // While wl_CloseVisiting destroys a window, a call for the same id does nothing here; the
    // entry is removed afterwards, when s_closingId is 0 again.
    if (id == 0 || id == s_closingId) return;
    // The panels go first, and the entry is looked up after that, so its address is not held
    // across the unloading.
    pnl_UnloadWindow(id);
    u8* entry = wl_Find(id);
    if (entry == nullptr) return;
    u8* list = wl_ListObject();
    i32 length = wl_EntryLength(entry);
    i32 end = (i32)(entry - list) + length;
    // The bytes behind the entry are pulled down over it, and then the list is cut by the same
    // length. The other way round would cut off the last entry's bytes.
    mem_HeapShift(list, end, (i16)-length);
    mem_HeapShrink(list, (i16)length);
    if (s_curBlock == nullptr && s_curId == id) s_curId = 0;
}

// Closes one window and, first, every child window not visited yet.
static void wl_CloseVisiting(i16 id, bool visited[WL_MAX_ID + 1])
{
    // Marking the window before its children are visited ends the recursion even when two entries
    // name each other as parent.
    if (id >= 1 && id <= WL_MAX_ID) visited[id] = true;
    for (bool again = true; again;) {
        again = false;
        u8* list = wl_ListObject();
        for (u8* e = wl_First(list); e != nullptr; e = wl_After(list, e)) {
            i16 child = wl_EntryId(e);
            if (rd_i16(wl_EntryState(e) + WS_PARENT) != id || child < 1 || child > WL_MAX_ID || visited[child])
                continue;
            wl_CloseVisiting(child, visited);
            again = true;  // the list has changed: walk it again
            break;
        }
    }

    // Closing the children may already have removed this window; the first entry then becomes
    // current and nothing more is done.
    if (wl_Select(id) != 0) {
        wl_SelectFirst();
        return;
    }
    wl_SelectWindowPanel();
    u8* state = wl_CurState();
    // Frame mark and parent are read now because the entry is gone when they are needed below.
    i16 frame = rd_i16(state + WS_FRAME_MARK);
    i16 parent = rd_i16(state + WS_PARENT);
    // Set just for the time of the destruction, so that wl_RemoveEntry and wl_ClosingWindowId can
    // recognise this window.
    s_closingId = id;
    if (!wl_CurIsListOnly()) win_DestroyPanelWindow();
    s_closingId = 0;
    wl_RemoveEntry(id);
    wl_SelectFirst();

    // A window inside a frame takes its parent along. With frame 1 and panel window 2, closing 2
    // goes on to close 1; closing 1 closes 2 first, and 2 does not return to 1 because it is
    // marked as visited.
    if (frame != 0 && parent >= 1 && parent <= WL_MAX_ID && !visited[parent] && wl_Select(parent) == 0) {
        if (!wl_CurIsListOnly()) win_ActivatePanelWindow();
        wl_CloseVisiting(parent, visited);
    }
}

// Each call starts with no window visited, and the first entry of the list is normally current
// afterwards.
void wl_Close(i16 id)
{
    bool visited[WL_MAX_ID + 1] = {};
    wl_CloseVisiting(id, visited);
}

// Frees every panel object of window `id`; its menu object stays (the menu
// stays attached to the window).
static void wl_UnloadPanels(i16 id)
{
    // The walk starts again from the beginning after each unload, as it cannot go on from an
    // object that has been freed.
    for (;;) {
        u8* found = nullptr;
        for (u8* o = mem_Next(nullptr); o != nullptr && found == nullptr; o = mem_Next(o))
            if (rd_i16(o + offsetof(MemoryObjectHeader, object_kind)) == MOK_PANEL &&
                rd_i16(o + offsetof(MemoryObjectHeader, owner_window_id)) == id)
                found = o;
        if (found == nullptr) return;
        pnl_Unload(found);
    }
}

// Empties the window but keeps the window and its entry: its panels are unloaded, the panel name
// is zeroed and a full repaint is marked for wl_Repaint. The window stays current with no panel
// selected. An unknown id answers 1.
i16 wl_Clear(i16 id)
{
    if (wl_Select(id) != 0) return 1;
    wl_UnloadPanels(id);
    if (!wl_CurIsListOnly()) win_InvalidateWindow();
    u8* options = wl_CurOptions();
    options[WO_REPAINT_ALL] = WO_REPAINT_PENDING;
    memset(options + WO_PANEL_NAME, 0, NAME_LEN);
    // A window counted as shown goes back to the earlier state, since it has no panel any more;
    // other states stay.
    if (options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN) options[WO_DISPLAY_STATE] = WO_DISPLAY_EARLY;
    pnl_ClearSelection();
    return 0;
}

// ---------------------------------------------------------------------------
// Titles and order
// ---------------------------------------------------------------------------

void wl_SetTitleText(const char* text, i16 length)
{
    u8* entry = wl_CurEntry();
    if (entry == nullptr) return;
    if (length < 0 || text == nullptr) length = 0;
    if (length > WL_TITLE_MAX) length = WL_TITLE_MAX;
    char copy[WL_TITLE_MAX];
    if (length > 0) memcpy(copy, text, length);  // the text may lie in the list
    i32 room = rd_i16(entry + WE_TITLE_ROOM);
    // A list entry grows to fit, so 45 characters in a room of 20 make the room 46.
    if (length > room) {
        if (s_curBlock != nullptr)
            length = (i16)room;  // a block cannot grow
        else
            entry = wl_GrowRoom(entry, wl_EvenRoom(length));
    }
    // The whole room is cleared, so no end of a longer old title stays behind the new one.
    memset(entry + WE_TITLE, 0, rd_i16(entry + WE_TITLE_ROOM));
    memcpy(entry + WE_TITLE, copy, length);
    wr_i16(entry + WE_TITLE_LEN, length);
}

void wl_SetTitle(const char* text, i16 length)
{
    wl_SetTitleText(text, length);
    if (!wl_CurIsListOnly()) win_SetTitleAndIcon();
}

i16 wl_RotateFirstToEnd()
{
    u8* list = wl_ListObject();
    u8* first = wl_First(list);
    // With fewer than two entries there is nothing to reorder. Otherwise A B C becomes B C A, and
    // B is current at the end.
    if (first != nullptr && wl_After(list, first) != nullptr) {
        u8 saved[WL_ENTRY_MAX];
        i32 length = wl_EntryLength(first);
        i32 total = wl_ListLength(list);
        memcpy(saved, first, length);
        memmove(first, first + length, total - WL_HEAD - length);
        memcpy(list + total - length, saved, length);
    }
    wl_SelectFirst();
    return 0;
}

// Names are kept, not addresses, because the window's entry and the panel object may move or
// disappear before wl_RestoreAfterConverse runs.
void wl_RememberPanel()
{
    u8* options = wl_CurOptions();
    s_hasRememberedWindow = options != nullptr;
    if (options != nullptr) memcpy(s_rememberedWindow, options + WO_WINDOW_NAME, NAME_LEN);
    u8* panel = pnl_Current();
    s_hasRememberedPanel = panel != nullptr;
    if (panel != nullptr) memcpy(s_rememberedPanel, panel + offsetof(MemoryObjectHeader, name), NAME_LEN);
}

void wl_RestoreAfterConverse()
{
    if (s_hasRememberedWindow) {
        u8* entry = wl_FindName(s_rememberedWindow);
        // If the remembered window has been closed meanwhile, the present current window stays.
        if (entry != nullptr) wl_Point(entry);
    }
    if (s_hasRememberedPanel) {
        // The name follows two leading zero bytes in the block handed to up_SelectPanel.
        u8 block[2 + NAME_LEN] = {};
        memcpy(block + 2, s_rememberedPanel, NAME_LEN);
        up_SelectPanel(block);
    }
    s_hasRememberedWindow = false;
    s_hasRememberedPanel = false;
}

// Forgets this module's own state. It neither removes entries nor destroys windows.
void wl_Reset()
{
    s_curId = 0;
    s_curBlock = nullptr;
    s_closingId = 0;
    s_hasRememberedWindow = false;
    s_hasRememberedPanel = false;
    memset(s_rememberedWindow, 0, sizeof s_rememberedWindow);
    memset(s_rememberedPanel, 0, sizeof s_rememberedPanel);
    s_listUsed = false;
    s_openedInRun = false;
}

// ---------------------------------------------------------------------------
// Repainting
// ---------------------------------------------------------------------------

i16 wl_RedrawMenu()
{
    const u8* state = wl_CurState();
    // Without a menu mark there is nothing to draw; the answer is 0 either way.
    if (state == nullptr || rd_i16(state + WS_MENU_MARK) == 0) return 0;
    if (mnu_SelectCurrent() == 0) win_ShowMenu();
    return 0;
}

// Selects the loaded panel `name` (8 bytes) of the current window; false
// when the window has no such panel.
static bool wl_SelectLoadedPanel(const char* name)
{
    if ((u8)name[0] <= ' ') return false;
    u8* object = pnl_FindLoaded(name);
    if (object == nullptr) return false;
    pnl_Select(object);
    return true;
}

// Paints either the background and each loaded panel, when a full repaint is marked, or just the
// window's current panel. Answers 1 as soon as the window is no longer in the list.
i16 wl_Repaint(i16 id)
{
    if (wl_Select(id) != 0) return 1;
    bool all = wl_CurOptions()[WO_REPAINT_ALL] != 0;
    if (all) win_FillBackground();
    // Every step below may move the entries: the window is found by id again.
    if (wl_Select(id) != 0) return 1;
    wl_RedrawMenu();
    if (wl_Select(id) != 0) return 1;
    wl_CurOptions()[WO_FLAGS28] &= (u8)~WO28_GREYED_BUTTON;
    if (all) {
        // A name of zeros starts the walk; pnl_NextLoaded is handed the previous name each time
        // and a result of 0 ends it.
        char name[NAME_LEN] = {};
        for (;;) {
            if (wl_Select(id) != 0) return 1;
            if (pnl_NextLoaded(name) == 0) break;
            if (wl_SelectLoadedPanel(name)) cnv_PaintPanel();
        }
        if (wl_Select(id) != 0) return 1;
        // Cleared after the last panel is painted, so a repaint broken off above stays marked.
        wl_CurOptions()[WO_REPAINT_ALL] = 0;
    }
    char current[NAME_LEN];
    memcpy(current, wl_CurOptions() + WO_PANEL_NAME, NAME_LEN);
    // The walk above leaves its last panel selected, so the window's own panel is selected again
    // even when it needs no further painting.
    bool selected = wl_SelectLoadedPanel(current);
    if (selected && !all) cnv_PaintPanel();
    return 0;
}

i16 wl_Relayout(i16, i16) { return 0; }

i16 wl_SetMouseCapture()
{
    const ConverseLayout* c = api_CurrentConverse();
    enum { NAMES_CAPTURE = 101, KEY_SECOND_WINDOW = 18 };
    // The names block must be longer than 101 bytes for the letter at that offset to exist.
    if (c == nullptr || c->names == nullptr || c->names_length <= NAMES_CAPTURE) return 0;
    char* slot = reinterpret_cast<char*>(c->names) + NAMES_CAPTURE;
    // The letter is read and then zeroed in the caller's block, so one request is carried out
    // once. A letter not listed below is consumed in the same way.
    char letter = *slot;
    *slot = 0;
    i16 mode = 0;
    switch (letter) {
    case 'y': case 'd': mode = 1; break;
    case 'x': mode = 3; break;
    case 'w': mode = 4; break;
    case 'v': mode = 5; break;
    case 'n':
        // 'n' ends the capture and the drag tracking, and needs no current window.
        mou_SetSelectionCapture(0, 0);
        drag_TrackMouse(0);
        return 0;
    default:
        return 0;
    }
    const u8* state = wl_CurState();
    HWND window = state != nullptr ? (HWND)(uintptr_t)rd_u32(state + WS_HWND) : nullptr;
    if (window == nullptr) return 0;
    // A capture held by another window is ended before this one takes over.
    if (mou_CaptureMode() != 0 && mou_CaptureWindow() != window) mou_SetSelectionCapture(0, 0);
    SetFocus(window);
    i16 flag = 0;
    // The extra word counts for modes 4 and 5 alone and lies at bytes 18 and 19, so the key area
    // must be at least 20 bytes long; otherwise the flag stays 0.
    if ((mode == 4 || mode == 5) && c->key_area != nullptr && c->key_length >= KEY_SECOND_WINDOW + 2)
        flag = rd_i16(reinterpret_cast<const u8*>(c->key_area) + KEY_SECOND_WINDOW);
    mou_SetSelectionCapture(mode, flag);
    // 'd' captures in the same mode as 'y' and turns on drag tracking as well.
    if (letter == 'd') drag_TrackMouse(1);
    return 0;
}
