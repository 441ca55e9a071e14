// The window list: every open window of the runtime and the current window.
//
// The list lives in the record heap's first object (runtime/store/mem.h): a
// u16 object length (4 when empty), the tag -1, then the WindowEntry records
// back to back. The list's order is the order of wl_Next: a window whose
// definition is stored without being applied moves to the front; function
// code 131 moves the first entry to the end.
//
// The same record shape is the block through which callers open a window
// (function code 0) and put and get window definitions (codes 33 and 34). A
// caller's block is located through its own length table, and every part is
// copied up to the smaller of the two lengths.
//
// One window is the current window. It is kept by its id, never by address:
// the entries move inside the heap object whenever an entry before them grows
// or the order changes. The current-window accessors find the entry again on
// each call; their addresses are good until the next change of the list.
// While function code 0 works, the caller's own block stands for the current
// window (wl_Point of a block).
//
// All integers are little-endian; blocks may be odd-aligned and are read
// through the accessors of runtime/base/base.h.
#pragma once

#include <cstddef>

#include "runtime/base/base.h"

#pragma pack(push, 1)
// The numeric part of a window definition (i16 unless stated).
struct WindowState {
    i16 window_id;        // 1 to 99
    i16 parent_id;        // 0 top-level; a window id; -1 child of a caller's window; -2, -3 one-shot codes
    i32 hwnd;             // Windows window handle, 0 until created
    i16 visible_cols;
    i16 visible_rows;
    i16 row;              // WS_CENTRE_SCREEN, WS_CENTRE_OWNER
    i16 column;
    i16 virtual_cols;
    i16 virtual_rows;
    i16 hscroll;          // horizontal scroll offset in columns
    i16 vscroll;          // vertical scroll offset in rows
    i16 title_mark;       // non-zero: a title is shown; -1 in a get: a tab request
    i16 menu_mark;        // non-zero: the named menu is attached; in a tab request the tab index
    i32 menu_handle;      // Windows menu; parent -1: the caller's parent window until created
    i16 cell_width;       // pixels, 8 unless the panel sets it
    i16 cell_height;      // pixels, 16 unless the panel sets it
    i16 frame_mark;       // 0 none; > 0 rows of the parent frame's panel; -1 opened into / detached from a frame
    u16 device_cell_width8;    // device cell width x 8, kept by the window layer
    u16 device_cell_height16;  // device cell height x 16
};

// The character part of a window definition.
struct WindowOptions {
    char window_name[8];
    char panel_name[8];    // the window's current panel (first byte 0 or blank = none)
    char menu_name[8];     // in a tab request, the tab page name
    u8 colour;             // ColourCode, from the panel colour
    char window_type;      // 'm' menu window, 'r', 'o', 't' tab page, ...
    u8 repaint_all;        // WO_REPAINT_*
    u8 display_state;      // WO_DISPLAY_*
    u8 flags28;            // WO28_*
    char show_letter;      // 'y' not created (kept in the list only), 'x' hidden, 'm' pop-up menu, ...
    char scroll_letter;    // 'n', 'm', 'r'; in a put also 'p', 's', 'x'
    u8 no_current_field;   // 1 = the cursor rests on a cell
    u8 flags32;            // WO32_*
    u8 cell_units;         // stock font code 3 to 8; 255 once taken
    u8 cell_width_shift;   // right shift of a measured cell width (0 = none)
    u8 cell_height_shift;  // right shift of a measured cell height
    u8 flags36;            // WO36_*
    u8 system_menu_flags;  // WO37_*
};

// A window entry up to its title; the title (title_room bytes) follows.
struct WindowEntry {
    i16 entry_length;   // in a caller's block: the return field
    i16 table_length;   // 10
    i16 state_length;   // 42
    i16 options_length; // 38
    i16 title_room;     // length of the title part (even)
    i16 title_length;   // title text in use
    WindowState state;
    WindowOptions options;
};
#pragma pack(pop)
static_assert(sizeof(WindowState) == 42, "WindowState is 42 bytes");
static_assert(sizeof(WindowOptions) == 38, "WindowOptions is 38 bytes");
static_assert(sizeof(WindowEntry) == 92, "WindowEntry is 92 bytes up to its title");
static_assert(offsetof(WindowState, menu_handle) == 28 && offsetof(WindowState, frame_mark) == 36,
              "WindowState layout");
static_assert(offsetof(WindowOptions, show_letter) == 29 && offsetof(WindowOptions, system_menu_flags) == 37,
              "WindowOptions layout");

// Byte offsets of the fields, for the accessors of runtime/base/base.h.
enum {
    WE_LENGTH = 0,
    WE_TABLE = 2,
    WE_STATE_LEN = 4,
    WE_OPTIONS_LEN = 6,
    WE_TITLE_ROOM = 8,
    WE_TITLE_LEN = 10,
    WE_STATE = 12,
    WE_OPTIONS = 54,
    WE_TITLE = 92,
    WE_HEAD = 92,

    WS_ID = 0,
    WS_PARENT = 2,
    WS_HWND = 4,
    WS_VISIBLE_COLS = 8,
    WS_VISIBLE_ROWS = 10,
    WS_ROW = 12,
    WS_COLUMN = 14,
    WS_VIRTUAL_COLS = 16,
    WS_VIRTUAL_ROWS = 18,
    WS_SCROLL_COLS = 20,  // horizontal scroll offset (not WS_HSCROLL: a window style of windows.h)
    WS_SCROLL_ROWS = 22,  // vertical scroll offset (not WS_VSCROLL, likewise)
    WS_TITLE_MARK = 24,
    WS_MENU_MARK = 26,
    WS_MENU_HANDLE = 28,
    WS_CELL_WIDTH = 32,
    WS_CELL_HEIGHT = 34,
    WS_FRAME_MARK = 36,
    WS_DEVICE_WIDTH8 = 38,
    WS_DEVICE_HEIGHT16 = 40,
    WS_SIZE = 42,

    WO_WINDOW_NAME = 0,
    WO_PANEL_NAME = 8,
    WO_MENU_NAME = 16,
    WO_COLOUR = 24,
    WO_TYPE = 25,
    WO_REPAINT_ALL = 26,
    WO_DISPLAY_STATE = 27,
    WO_FLAGS28 = 28,
    WO_SHOW = 29,
    WO_SCROLL = 30,
    WO_NO_CURRENT_FIELD = 31,
    WO_FLAGS32 = 32,
    WO_CELL_UNITS = 33,
    WO_WIDTH_SHIFT = 34,
    WO_HEIGHT_SHIFT = 35,
    WO_FLAGS36 = 36,
    WO_SYSTEM_MENU = 37,
    WO_SIZE = 38,

    WE_TABLE_SIZE = 10,     // table entry 1
    WL_TITLE_MAX = 200,     // characters of a title at most
    WL_MAX_ID = 100,        // window ids 1 to 99, and 100 once all of those are used
    WL_HEAD = 4,            // the list object's head: u16 length, i16 tag -1
    WL_OPEN_TITLE = 80,     // title room of a window opened for a panel
    WL_DEFAULT_CELL_WIDTH = 8,
    WL_DEFAULT_CELL_HEIGHT = 16,
};
static_assert(WE_OPTIONS == WE_STATE + WS_SIZE && WE_TITLE == WE_OPTIONS + WO_SIZE, "entry layout");

// Window position codes (row and column).
enum { WS_CENTRE_SCREEN = -9999, WS_CENTRE_OWNER = -9998 };

// Parent codes.
enum { WS_PARENT_CALLER = -1, WS_PARENT_ONE_SHOT_2 = -2, WS_PARENT_ONE_SHOT_3 = -3 };

// Repaint-all mark (options 26) and display state (options 27).
enum : u8 {
    WO_REPAINT_PENDING = 1,   // paint every loaded panel at the next paint
    WO_REPAINT_FIRST = 2,     // set when the window is first shown
    WO_DISPLAY_NONE = 0,      // not shown yet
    WO_DISPLAY_EARLY = 1,     // a paint came before the window was shown
    WO_DISPLAY_SHOWN = 2,
};

// Option flag bytes (values of the bits).
enum : u8 {
    WO28_MENU_ACCELERATORS = 0x01,
    WO28_TEXT_OPTION_10 = 0x02,  // the panel's text option bits 0x10..0x80 as 0x02..0x10
    WO28_TEXT_OPTION_20 = 0x04,
    WO28_TEXT_OPTION_40 = 0x08,
    WO28_TEXT_OPTION_80 = 0x10,
    WO28_TEXT_IGNORES_CELL = 0x20,
    WO28_TEXT_NO_TOP_BORDER = 0x40,
    WO28_GREYED_BUTTON = 0x80,

    WO32_3D = 0x01,
    WO32_HUNDREDTHS_INCH = 0x02,  // the virtual size is in hundredths of an inch (cleared on storing)
    WO32_SIZE_TO_FIT = 0x04,      // a pane window
    WO32_TAB_CONTROL = 0x08,
    WO32_MIN_SIZE = 0x10,
    WO32_STATUS_BAR = 0x20,       // also the frame-mode flag of code 0
    WO32_PIXELS = 0x80,

    WO36_WINDOW_HELP = 0x01,
    WO36_CLIP_CHILDREN = 0x02,
    WO36_SUNKEN_TOOLBAR = 0x04,
    WO36_HBAR_SHOWN = 0x08,
    WO36_VBAR_SHOWN = 0x10,
    WO36_ANCHOR_FIELDS = 0x40,
    WO36_NO_PANE_LAYOUT = 0x80,

    WO37_NO_RESTORE = 0x01,
};

// Show and scroll letters the list itself acts on.
enum : char {
    WL_SHOW_LIST_ONLY = 'y',
    WL_SHOW_HIDDEN = 'x',
    WL_SHOW_POPUP_MENU = 'm',
    WL_SCROLL_KEEP = 'p',
    WL_SCROLL_TO = 's',
    WL_SCROLL_RESET = 'x',
    WL_SCROLL_REPEAT = 'r',
    WL_TYPE_MENU = 'm',
    WL_TYPE_TAB_PAGE = 't',
};

// ---------------------------------------------------------------------------
// The list and the current window
// ---------------------------------------------------------------------------

// The list object (its u16 length first); created with the heap.
u8* wl_ListObject();

// True once the list has been reached in this run (the record heap exists
// unless the run was ended since); the crash dump reads the list only then.
bool wl_ListExists();

// True for the first call since the run began (or was ended), false after:
// the window opening asks it once per window.
bool wl_TakeFirstOpen();

// Entries in the list.
i16 wl_Count();

// Iteration in list order: null gives the first entry, an entry the one
// after it; `remaining` (may be null) receives the list bytes from the
// returned entry on. Each entry returned becomes the current window. Null at
// the end (the current window then stays the last one returned).
u8* wl_Next(u8* entry, i16* remaining);

// The entry of window `id`, or null; the current window does not change.
u8* wl_Find(i16 id);

// Makes an entry of the list, or a caller's block, the current window. A
// block is current only until the next selection; null means no window.
void wl_Point(u8* entry);

// Makes window `id` current. 0, or -1 when it does not exist (the current
// window then does not change).
i16 wl_Select(i16 id);

// Makes the window named `name` (8 bytes) current: 1 it is the first entry,
// 2 a later one, 0 none (the last entry is then current). An empty name
// (first byte 0) selects the first entry.
i16 wl_FindByName(const char* name);

// Makes the first entry current (no window when the list is empty) and
// selects its current panel when it is loaded.
void wl_SelectFirst();

// The current window: its entry (or the caller's block), its id (0 none or a
// block without one), and its parts. Null when no window is current. The
// addresses are good until the list changes.
u8* wl_CurEntry();
i16 wl_CurId();
u8* wl_CurState();    // WindowState
u8* wl_CurOptions();  // WindowOptions
u8* wl_CurTitle();
i16 wl_CurTitleLength();
i16 wl_CurTitleRoom();
bool wl_HasCurrent();

// ---------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------

// Allocates a window id for a new window named by the 8 bytes at `name`:
// the lowest id from 1 to 99 that no entry uses. When an entry has that
// name already: 0 (taken) unless ?DUP is '1', and then the name is replaced
// by "winid" and the id in three digits. 0 also when all 99 ids are in use.
i16 wl_NewId(char* name);

// Does nothing; code 0 calls it before allocating an id. Answers 0.
i16 wl_NoOpBeforeCreate();

// Stores the definition of `block` in the entry of the window its options
// name (a new entry at the end of the list when none has the name), as
// wl_PutDef describes; with store_only the entry then moves to the front and
// becomes current, otherwise the changes are applied to the window and the
// previously current window is current again. A new entry takes the id in
// the block's state; an existing one keeps its own id and Windows handle.
// The title is cut to its room and to 200 characters. 0; 1 for a malformed
// block, or a new window when all 99 ids are in use.
i16 wl_PutDef(u8* block, bool store_only);
i16 wl_StoreDef(u8* block);

// Copies the definition of the window that the block's options name (or, for
// an empty name, the window whose id the block's state holds; an empty name
// and id 0: the first window) into the block, each part cut to the smaller
// length, and answers the tab questions (see winlist.cpp). 0; 1 when there is
// no such window or the block is malformed. The current window is kept.
i16 wl_GetDef(u8* block);

// Opens a window named after the panel for it (code 0 with show letter 'y'
// first) and takes the window's sizes, cells, names, colour, type, flags and
// title from the panel's header. `position` (may be null) places the panel.
// 0, or 1 when the window cannot be opened or the panel cannot be loaded
// (the window is closed again).
struct ConversePosition;
i16 wl_OpenPanel(const char* panel_name, const ConversePosition* position, i16 parent_id, char show_letter);

// When no window is open, opens an 80 x 25 window named `name` through code
// 0; menu_mode non-zero makes it a menu window (type 'm'), 1 also marks a
// menu as attached. 0, or code 0's answer.
i16 wl_CreateDefault(const char* name, i16 menu_mode);

// Makes current the window that is to own a new window (see winlist.cpp).
// 0, or -1 when there is none.
i16 wl_SelectOwner(const char* name, bool any);

// ---------------------------------------------------------------------------
// Closing and clearing
// ---------------------------------------------------------------------------

// Closes window `id`: its child windows first (each window once, also when
// the parent ids form a cycle), then the window itself, and the parent frame
// it lived in. The first window is current afterwards.
void wl_Close(i16 id);

// Frees every panel and the menu of the window and removes its entry; does
// nothing for the window that wl_Close is destroying at that moment.
void wl_RemoveEntry(i16 id);

// Clears window `id`: every loaded panel of it is unloaded, its repaint-all
// mark set, its current panel name cleared, a display state of 2 becomes 1.
// No panel is current afterwards. 0, or 1 when there is no such window.
i16 wl_Clear(i16 id);

// ---------------------------------------------------------------------------
// Titles, order, converse window
// ---------------------------------------------------------------------------

// Sets the current window's title (cut to 200 characters; a negative length
// counts as 0): the entry grows when the title needs more room than it has,
// the room never shrinks. wl_SetTitle also updates the caption.
void wl_SetTitleText(const char* text, i16 length);
void wl_SetTitle(const char* text, i16 length);

// Moves the first entry behind the last and makes the new first entry
// current. 0.
i16 wl_RotateFirstToEnd();

// Remembers the current window (the converse window) and its current panel
// name; wl_RestoreAfterConverse makes that window current again and, when a
// panel name was remembered, selects that panel (code 18) and forgets both.
void wl_RememberPanel();
void wl_RestoreAfterConverse();

// The window that wl_Close is destroying now (0 none).
i16 wl_ClosingWindowId();

// Repaints window `id`: it becomes current; with its repaint-all mark set
// its background is filled and every loaded panel of it is painted (the
// mark is then cleared), else only its current panel; its menu is shown
// again and option flag 0x80 cleared. The window's current panel is
// selected afterwards. 0, or 1 when there is no such window.
i16 wl_Repaint(i16 id);

// Shows the current window's attached menu again. 0.
i16 wl_RedrawMenu();

// Re-lays out the current window's fields for a window that was `width` x
// `height` cells before a resize. The fields are not laid out again yet: 0.
i16 wl_Relayout(i16 width, i16 height);

// End of the run: no current window, nothing remembered. The list itself
// goes with the record heap (mem_FreeAll).
void wl_Reset();

// Applies the capture letter of the current converse names (byte 101) and
// clears it: 'y', 'x', 'w', 'v' and 'd' end a capture that another window
// holds, give the current window the focus and start capture mode 1, 3, 4
// or 5 (4 and 5 with the second window id of the key area's word at +18;
// 'd' mode 1 with dragging of panel items armed); 'n' ends the capture and
// the dragging. 'o' (a display-only conversation) is read by the input
// state from the conversation's own letter and has no capture. 0.
i16 wl_SetMouseCapture();
