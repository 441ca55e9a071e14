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

// Repaints the text under edit of the current engine-drawn entry field in
// the active-field colour (else its own colour), right or centre aligned
// by its justification unless the panel shifts numerics. The selection band
// of a field group comes with the group step. 0.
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
// data_length bytes). The value is also kept in the field's pending-value
// entry (created when missing) when there is no program slice, the value is
// longer than data_length, a converse mode word is set or the panel keeps
// its values beside the caller's data (attribute byte 67 bit 7); an existing
// entry always follows (cut to its slot). 0 stored; 1 without a current
// field or when nothing could be stored.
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

// True when the current field is a secure field (its own input state or its
// effective state 's'): its value never leaves it.
bool fld_IsSecure();

// The clipboard commands on the current field with a text buffer of
// `capacity` bytes (at most 1900 are used):
//   'c' copy, 't' cut: the field's text into `text`, its length into
//       *length: the input text of the field being edited, else the text
//       its display shows; 't' then blanks the input and marks it changed.
//   'o' copy a row: the texts of the field and of the fields that follow it
//       on its row within reach, or of all members of its field group, one
//       after the other.
//   'r', 'y' copy a column: the field's text in every visible occurrence of
//       its repeat group from its own down, each followed by CR LF (with
//       ?CUS bits 0x1 or 0x2 and the group's values in the program data, the
//       occurrences below the visible ones too); 'r' on a one-member group of
//       occurrences longer than 30 bytes takes only the word or number at
//       cell `column` of each text.
//   'p' paste: *length bytes of `text` replace the input text of the field
//       being edited (control characters as blanks) and mark it changed.
//   'a' paste into a row: the text dealt out to the fields of 'o', each
//       taking its input length (numeric fields skip leading non-digits).
//   's' paste into a column: one line of the text per occurrence, from the
//       field's own down (and below the visible ones for a group in the
//       program data), each justified and re-cased as validation does.
// The field being edited takes pasted text into its input buffer; other
// fields store it as their value and are shown again; fields the user could
// not change take nothing. A collected copy never passes 1900 bytes: a text
// that would not fit ends the collection. A secure field (input state 's')
// never gives its value away: copy and cut answer 1 and leave `text`
// untouched, and in a row or column it gives blanks. The current field is
// the same afterwards. 0 done; 1 refused or nothing to work on.
i16 fld_ClipboardText(char command, char* text, i16 capacity, i16* length, i16 column);

// Runs clipboard command `command` (as fld_ClipboardText) for field
// `field_id` (0: the current field) through the Windows clipboard: copies
// put their text on it as CF_TEXT, pastes take its text. The current field
// is the same afterwards. 0 done; 1 no such field, refused, or the
// clipboard could not be opened or held no text.
i16 fld_ClipboardCommand(char command, i16 field_id, i16 column);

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

// ---------------------------------------------------------------------------
// Selection marks
// ---------------------------------------------------------------------------

enum {
    FLD_SEL_ON = 0x01,         // mode bit 0: select (else clear)
    FLD_SEL_MARKS_ONLY = 0x02, // mode bit 1: leave the caller's areas alone
};

// Sets (mode bit 0) or clears the selection mark of the current field for
// `occurrence` (relative; 0 counts as 1; for a list box the entry number).
// A plain field keeps the mark in its state byte (bit 0x08); repeat-group
// fields and list boxes keep it in flag 0x02 of their attribute override
// entry (created when missing), the state byte bit then saying that some
// entry carries it. Unless mode bit 1 is set, the caller's selection byte
// for the occurrence gets 'y' or 'n', and a field other than a list box
// with a program value and Discrete values gets the first (selected) or
// second (cleared; blanks when there is none) Discrete value, ANSI to OEM.
// 0; 1 without a current field; 3 when the override entry cannot be made.
i16 fld_SetSelected(i16 mode, i16 occurrence);

// The current field's selection: for a list box the selected entry's number
// (0 none); for a repeat-group field 1 when its own occurrence is marked;
// else 1 when the state byte says selected. 0 without a current field.
i16 fld_IsSelected();

// The 1-based number of the entry of the current list or combo box's entry
// list (its Value text in entries of item_length bytes) equal to `length`
// bytes of `text`, both compared blank-padded to the item length; 0 when
// none or without a current field.
i16 fld_FindListEntry(const char* text, i16 length);

// Commits the input of the current field while it is being edited (a repeat
// group scrolls under it): an engine-drawn field other than the multi-line
// style stores its input text (and, on "Format numerics" 'n' panels, has its
// program value rewritten in display form); an edit or combo control whose
// text changed, or whose changed flag is set, stores its text unless it is
// multi-line, and its changed flag is set. 0 stored; 1 nothing to commit.
i16 fld_CommitInput();

// Fills the current list box from the text file its Value names ("TEXTLIST",
// one character, then the file name): the file is opened along the search
// path, the list emptied, and each line (at most 512 bytes, its LF and CR
// removed) added as an entry. 0; 1 without a list control or a file name;
// 2 when the file cannot be opened (the list is left as it was).
i16 fld_FillListFromTextFile();

// Typing over the first digit of a four-digit year: with setting ?CEN set,
// when the current field's date picture holds "YYYY" starting at 0-based
// `position`, the (up to) 4 characters of `text` from there (bounded by
// `length`) become blanks and the answer is 1; else 0 and nothing changes.
i16 fld_IsYearStart(char* text, i16 length, i16 position);
