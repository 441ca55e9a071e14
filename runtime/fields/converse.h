// The converse core: the conversation loop of the current panel, its run
// state, the colour letters it resolves for painting, and the bounds it keeps
// on the caller's converse block and data areas.
#pragma once

#include "runtime/base/base.h"
#include "runtime/fields/panelpaint.h"

// ---------------------------------------------------------------------------
// Colour letters
// ---------------------------------------------------------------------------

// The letter when not 0; else, on the screen (print mode 0), the current
// panel's colour code (header attribute +38); when still 0, the current
// window's default colour (WindowOptions +24). 0 when none of them is set.
u8 cnv_ResolveColourLetter(u8 letter);

// The colour of the field being edited: the number in setting "?CCO" when
// not 0; else 0 on a panel whose attribute byte +30 has bit value 4 (no
// current-field colour: the controls keep their own); else the letter (the
// field's current colour) when not 0; else the panel's current-field colour
// (header attribute +17).
u8 cnv_GetActiveColourLetter(u8 letter);

// ---------------------------------------------------------------------------
// Converse actions: the word that key translation and every field routine
// answer. The low byte is a command; the flags below qualify it.
// ---------------------------------------------------------------------------

enum : i16 {
    CNV_EDIT = 0x100,       // editing command: the field routine handles it and stays
    CNV_LEAVE = 0x200,      // leave the field (move to another one)
    CNV_END = 0x400,        // end the conversation
    CNV_DROP = 0x800,       // drop the typed input (with CNV_END: a negated exit key)
    CNV_SCROLL = 0x1000,    // scroll the window by the command
    CNV_EXIT = 0x2000,      // field exit (auto-exit, wrap past the tab order's end, ending click)
};

// Commands of the low byte the loop acts on.
enum : u8 {
    CNV_CMD_LEFT = 1, CNV_CMD_RIGHT = 2, CNV_CMD_UP = 3, CNV_CMD_DOWN = 4,
    CNV_CMD_NEXT = 5, CNV_CMD_PREVIOUS = 6,
    CNV_CMD_FIRST = 24, CNV_CMD_LAST = 25,
    CNV_CMD_CLICK = 'e', CNV_CMD_OUTSIDE = 'f', CNV_CMD_SWITCH = 'k', CNV_CMD_MENU = 'l',
    CNV_CMD_NEXT_FIELD = 'm', CNV_CMD_EVENT7 = 'n', CNV_CMD_PANEL_HELP = 'o', CNV_CMD_FIELD_HELP = 'p',
    CNV_CMD_RIGHT_CLICK = 0x71, CNV_CMD_REPLACED = 'r', CNV_CMD_NOTIFY = 's', CNV_CMD_REJECTED = 't',
};

// ---------------------------------------------------------------------------
// The caller's key area and names area, bounded by the lengths the caller
// gave for them: a word or byte the part does not reach reads as 0 and is
// never written.
// ---------------------------------------------------------------------------

// The i16 at byte `offset` of the key area (0 when the area is absent or
// shorter than offset + 2).
i16 cnv_KeyWord(int offset);
// Writes it; nothing happens beyond the area's length. 0 written, 1 not.
i16 cnv_SetKeyWord(int offset, i16 value);

// The byte at `offset` of the names area (0 beyond its length).
u8 cnv_NamesByte(int offset);
// Copies up to `n` bytes of the names area at `offset` into `out` (the rest
// of `out` blank-filled). Answers the bytes taken from the area.
i16 cnv_GetNames(int offset, char* out, int n);
// Writes `n` bytes at `offset`, cut at the area's length. Answers the bytes
// written.
i16 cnv_SetNames(int offset, const void* bytes, int n);

// ---------------------------------------------------------------------------
// Run state of the conversation under way (reset at every cnv_RunConverse)
// ---------------------------------------------------------------------------

// The cursor cell, relative to the panel.
i16 cnv_CursorRow();
i16 cnv_CursorCol();
void cnv_SetCursor(i16 row, i16 col);
void cnv_GetCursorCell(i16* row, i16* col);
void cnv_SetCursorColumn(i16 col);

// The mode word (key area +20 at entry, 0 after the first step) and the
// selection mode (key area +30 likewise).
i16 cnv_ModeWord();
i16 cnv_SelectionMode();

// 1 during the first step of the conversation.
i16 cnv_FirstStep();

// The insert state word: bit 0 insert mode, bit 1 take the field's default
// at entry. The loop sets it to 2 before every field step.
i16 cnv_InsertState();
void cnv_SetInsertState(i16 state);

// The keep-scroll-position flag: stops the next scroll-into-view.
i16 cnv_KeepScroll();
void cnv_SetKeepScroll(i16 keep);

// ---------------------------------------------------------------------------
// Bounds of the caller's data areas
// ---------------------------------------------------------------------------

// Records that the caller's area at `area` is `length` bytes long (a bind
// of the converse call, which gives the lengths). length <= 0 forgets it.
void cnv_NoteAreaLength(const u8* area, i32 length);

// The bytes of `n` that may be written at `offset` of the caller's area at
// `area`: n when its length was never recorded, else cut at that length
// (0 when offset lies at or past it, or is negative).
i32 cnv_AreaRoom(const u8* area, i32 offset, i32 n);

// `area` + `offset` when the n bytes there lie wholly inside the caller's
// area (or its length was never recorded); null otherwise, and for a null
// area or a negative offset. Reads and writes of a field's program value
// take the slice through this, so that a field the caller's area does not
// hold is treated as having no program data.
u8* cnv_BoundSlice(u8* area, i32 offset, i32 n);

// Forgets every recorded length (end of the run).
void cnv_ForgetAreaLengths();

// ---------------------------------------------------------------------------
// The current field's program value across a field step
// ---------------------------------------------------------------------------

// Copies the current field's slice of the program data (its data_length
// bytes at its data offset, bounded by the area's length) aside. The loop
// calls it before every field step. 0 taken; 1 nothing to take.
i16 cnv_SnapshotFieldData();

// Writes the slice taken by cnv_SnapshotFieldData back when the same field
// is current, so that input stored keystroke by keystroke is undone. The loop
// calls it when a field step answers CNV_DROP. 0 restored; 1 nothing.
i16 cnv_RestoreFieldData();

// ---------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------

// Runs the conversation of the current panel in the current window. Result
// the ConverseAction that ended it: its low byte 'k' (window switched or
// closed), 'o' (panel help), 'p' (field help), 'l' with key area +18 = 998
// (panel help); anything else returns to the caller. The key area and the
// names area are filled on the way out.
i16 cnv_RunConverse();

// Places the conversation on its start field (from the cursor cell with mode
// bit 1, else key area +2, +6, +4 or the field name at names +8, else the
// tab order); without one the window converses in cursor mode. 0 a field
// is current; 1 cursor mode.
i16 cnv_SelectStartField(i16 mode, i16 first_step);

// Converses the current field by its control kind. Result ConverseAction.
i16 fld_Converse();

// Makes the first enterable field in the window's visible area the clicked
// field (evt_SetClickedField); none leaves it 0. The current field stays.
// Answers the field id, 0 when none.
i16 cnv_FirstVisibleField();

// 1 when the current field's start cell lies in the window's visible rows
// and columns, else 0.
i16 cnv_IsFieldInView();

// The field for a vertical arrow move from the cell (row, col): the nearest
// row below (above) that holds a field that is not skipped; on it the last
// field at or left of col, else its first. Wraps unless the panel's wrap
// letter is 'n' (then the current field). 0 when no field qualifies.
i16 cnv_FieldBelow(i16 row, i16 col);
i16 cnv_FieldAbove(i16 row, i16 col);

// Painting the panel: runtime/fields/panelpaint.h.

// Key translation and exit keys: runtime/fields/keytrans.h.
#include "runtime/fields/keytrans.h"
