// Field-level operations on the current field besides putting and showing
// it: finding a field by name, erasing its area, the edit state of the
// field being edited, storing edited text into the caller's program data,
// reading a field's current value from its control, and the clipboard
// commands of the entry-field editor.
#pragma once

#include "runtime/base/base.h"

// ---------------------------------------------------------------------------
// Edit state of the field being edited (set by the entry-field editor)
// ---------------------------------------------------------------------------

// Points the edit state at the editor's text buffer, its length word and its
// changed-flag byte; all null ends the edit state.
void fld_SetInputBuffers(char* text, i16* length, u8* changed);
char* fld_GetInputBuffer();     // null when no field is being edited
i16* fld_GetInputLengthRef();
u8* fld_GetChangedFlagRef();

// Repaints the text under edit of the current engine-drawn entry field.
// For now 0: the repaint of the text under edit comes with the entry-field
// editor's painting.
i16 fld_RepaintInputText();

// Marks the input of the field being edited as changed by the user (its
// changed flag becomes 1). 0; 1 when no field is being edited.
i16 fld_MarkInputChanged();

// ---------------------------------------------------------------------------
// Finding and erasing
// ---------------------------------------------------------------------------

// The id of the field or master named by the 30 bytes at `name`, searched in
// the current panel, the other loaded panels of the current window, then the
// panels of its parent windows upwards. The field found is current in its
// panel (its window and panel current too). 0 when none: the window and
// panel that were current are selected again. A name beginning with a byte
// of 0x20 or below finds nothing.
i16 fld_FindByName(const u8* name);

// Invalidates the current field's rectangle in the current window (its
// cells from the panel origin; a height of 0 is the default height; borders
// '3', 't', 'r', 's' widen it by the frame). 0; 1 without a current field
// or window.
i16 fld_InvalidateArea();

// Takes the current field off the screen when it is displayed (shown bit
// of its state byte, or a control): an engine-drawn field's
// rectangle is invalidated, a control is destroyed. While this runs the
// field's data_type carries FDT_ERASING so that nothing displays it. 0.
i16 fld_EraseArea();

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

// Stores `length` bytes of edited text of the current field in program form
// into the caller's program data at the field's data offset (item_length
// bytes for a combo box whose item length is below data_length, else
// data_length bytes). 0 stored; 1 without a current field or without a
// bound data area (nothing is stored then).
i16 fld_StoreValue(const char* text, i16 length);

// Reads the current field's value from its control into `buffer`
// (`capacity` bytes, blank-filled behind the value) and writes the value's
// length into *length. `chr` / `chr_len` and `num` / `num_len` are the
// caller's character and numeric parts: the input state for the current
// occurrence goes to chr's input_state, the last list entry read to num's
// word at 14. A buffer shorter than the program value answers length 0.
// 0; 1 without a current field.
i16 fld_ReadControlValue(char* buffer, i16 capacity, i16* length, u8* chr, i16 chr_len, u8* num, i16 num_len);

// ---------------------------------------------------------------------------
// Clipboard commands
// ---------------------------------------------------------------------------

enum { FLD_CLIP_MAX = 1900, FLD_PASTE_MAX = 500 };

// Runs clipboard command `command` on the current field: 'c' copy and 't'
// cut put the field's text (the input text of the field being edited, else
// its current value) into `text` (`capacity` bytes) and answer its length
// through *length; 't' then blanks the input and marks it changed. 'p'
// pastes *length bytes of `text` into the input text of the field being
// edited (control characters become blanks) and marks it changed. A secure
// field (input state 's') never gives its value away: copy and cut answer 1
// and leave `text` untouched. 0 done; 1 refused or nothing to work on.
i16 fld_ClipboardCommand(char command, char* text, i16 capacity, i16* length);

// ---------------------------------------------------------------------------
// Highlight of a part of a field's text
// ---------------------------------------------------------------------------

// The highlight record: the value slot of the previous-field entry of the
// override list (key id -1, occurrence 1).
enum {
    FHL_KEY = -1,
    FHL_FIELD = 0,       // i16 id of the highlighted field
    FHL_OCCURRENCE = 2,  // i16 its occurrence key
    FHL_START = 4,       // i16 first character highlighted
    FHL_LENGTH = 6,      // i16 characters highlighted
    FHL_COLOUR = 8,      // u8 ColourCode
    FHL_SLOT = 10,
};

// The highlight record, or null when there is none (or no converse area).
u8* fld_FindHighlight();

// start >= 0: takes a shown highlight off its field (shown again without
// it), then, for a colour other than 0, records the current field with
// `start`, `length` and `colour` as the highlight, shows the field and marks
// the highlight shown. start < 0: shows the recorded field again (for -3
// only when it is the current field). The current field stays current.
// 0; 3 when the record cannot be created.
i16 fld_TrackPreviousField(i16 start, i16 length, u8 colour);
