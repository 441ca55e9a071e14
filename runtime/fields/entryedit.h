// The entry-field editor: the converse step of an engine-drawn entry field.
//
// The field's value is loaded into a fixed edit buffer in display form; the
// user moves the caret, types, inserts, overwrites and deletes under the
// field's picture, case and justification rules; leaving validates the text
// and stores it into the caller's program data. Nothing is stored into the
// caller's data while the user types: a drop-input exit (0x800) therefore
// leaves the caller's slice as it was and reloads the value on screen.
//
// Results of the step are ConverseAction words: the command in the low
// byte, 0x100 editing command, 0x200 leave, 0x400 end, 0x800 drop input,
// 0x2000 field exit.
#pragma once

#include "runtime/base/base.h"

enum {
    FLD_EDIT_MAX = 500,        // bytes of the edit buffer
    FLD_EDIT_BUFFER = 502,     // the buffer itself: the spare "?DEC" position fits
};

// ConverseAction bits used by the editor.
enum : i16 {
    CA_EDIT = 0x100,
    CA_LEAVE = 0x200,
    CA_END = 0x400,
    CA_DROP = 0x800,
    CA_SCROLL = 0x1000,
    CA_FIELD_EXIT = 0x2000,
    CA_NEXT_FIELD = 0x26d,     // leave, command 'm' (next field)
};

// The converse step of the current engine-drawn entry field. Inputs: the
// current field, the key area of the current converse block, the cursor
// cell and the insert state of the conversation. On return the cursor
// column of the conversation is the field column plus the caret. Result:
// the ConverseAction that left the field or ended the conversation; 0
// without a current field or panel window.
i16 fld_EditEntryField();

// The caret style letter of the current field (mode 0) and its variants:
// mode 1 answers the insert bit (0 or 1) instead of a letter; mode 2 's'
// when the converse names say 's'. Letters: 'v' vertical bar, 'b' block,
// 'y', 'n' none.
char fld_GetCursorStyle();
char fld_GetCursorStyleFor(i16 mode);

// Records `changed` as the last field's changed mark and decides the
// field exit: answers `action` with CA_FIELD_EXIT added when the current
// field exits automatically. Also called by the control-field steps.
i16 fld_ApplyAutoExit(i16 action, i16 changed);

// Repaints `length` bytes of the edit text of the current engine-drawn
// field from `shift` in `colour`. 0.
i16 fld_PaintEntryText(const char* text, i16 length, i16 shift, u8 colour);

// The length of text (length bytes) after its leading blanks without its
// trailing blanks and NULs; the leading blanks go to *leading (may be
// null). 0 for an empty or negative length.
i16 fld_TrimmedLength(const char* text, i16 length, i16* leading);

// The picture character at 0-based `position` when it is a literal the
// caret passes over, else 0 (also outside the picture and for fields whose
// picture is not shown).
char fld_PictureLiteralAt(i16 position);

// 1 when the current field is edited right-aligned like a calculator:
// "?DEC" bit value 4, justify 'r', numeric, date or special format, and a
// picture of at least one character. Else 0.
i16 fld_IsRightAlignedEntry();

// 1 when `position` of the field's picture is no digit position (a sign, a
// point or another literal) in right-aligned entry; else 0.
i16 fld_IsSignOrPointPos(i16 position);

// The index of '.' in the Format text, else the Format's trimmed length.
i16 fld_PictureDecimalPos();

// The current field's value in display form into out (capacity bytes,
// blank-filled); answers the display length written (at most capacity). On
// a panel whose "Format numerics" letter is 'n' the value from the program
// data is formatted as elsewhere and that form written back over the
// program data (ANSI to OEM).
i16 fld_FormatProgramValue(char* out, i16 capacity);

// Text operations on the edit text (length bytes, untrusted; nothing is
// written at or past length). Each repaints the text from `shift`.
// fld_DeleteAtCursor: mode 1 deletes the character at position (the rest
// moves left, the last position blanked), mode 2 erases to the end; with a
// shown picture over input positions only. Right-aligned entry (mode 1):
// the input characters left of position move one input position right and
// the first gets a blank ('0' for dates); *digits (may be null) grows by 1.
i16 fld_DeleteAtCursor(char* text, i16 length, i16 shift, u8 colour, i16 position, i16 mode,
                       i16 right_aligned, i16* digits);
// Opens a blank at position, the rest moving right (last character
// dropped); over input positions only when the picture is shown.
i16 fld_OpenGapAtCursor(char* text, i16 length, i16 shift, u8 colour, i16 position);
// Moves each input character up to the previous input position, up to
// position. 0.
i16 fld_CloseUpLiterals(char* text, i16 length, i16 position);
// Right-aligned numeric entry: key '-' sets the sign ('-' in the last
// position, or the caret back one when the text already begins with '-'),
// '+' removes a leading '-' (caret back two) or moves the caret back one.
// 1 when the key was handled, 0 otherwise.
i16 fld_TypeSign(char* text, i16* caret, i16 length, char key);

// The changed mark of the last field edit (cleared when a field step
// starts).
u8 pnl_LastFieldChanged();
void pnl_SetLastFieldChanged(u8 mark);

// The aligned-display letter of the field being edited ('r', 'c'; 0 none).
char fld_AlignedLetter();

// The pending-delete global: 0 none, 1 delete at the caret, 2 erase to the
// end.
i16 fld_PendingDelete();
void fld_SetPendingDelete(i16 d);

// The pending auto-exit field (0 none).
i16 fld_PendingAutoExitField();
void fld_SetPendingAutoExitField(i16 id);
