// Word wrap of multi-line entry fields.
//
// A multi-line text is a repeat group with navigation 'w' holding one
// engine-drawn entry field: every occurrence is one line. The lines lie in
// the caller's program data record one occurrence_length apart (line k,
// from 1, at the member's data offset + (k - 1) x occurrence_length); a
// line holds n = display_length characters, never more than the field's
// data length and the occurrence length. The current line is the field's
// occurrence (0 as 1) plus the group's first_visible. The byte 0xB6 ending a
// line's text marks a paragraph end, which words never cross; words are
// separated by blanks, and NUL bytes count as blanks.
//
// The operations work on the program data record (and keep the editor's
// line buffer `line`, n characters or more, in step with the current line),
// then redisplay the group. A change that cannot be made in full (a word
// that would fall off the last line, a line of one word with no room, a
// text past the lines that fit the caller's area) changes nothing. Without
// a bound program data record, or for a field that is no wrapped line,
// nothing wraps.
#pragma once

#include "runtime/base/base.h"

enum : u8 { WRAP_PARAGRAPH = 0xB6 };

// After a character went into a line whose last position is not blank:
// moves the line's last word to the next line, pushing words down further
// as needed. 1 done, *caret the moved word's length (where the caret goes on
// the next line); 0 nothing to do (the last position is blank, *caret
// untouched); 0 with *caret -1 when the text cannot make room (the last
// line, or a push that would lose a word).
i16 wrap_PushLastWord(char* line, i16* caret);

// The word after the line's last blank moves into `buffer` (n bytes) and is
// blanked in the line; its length, 0 when the line has no blank.
i16 wrap_SplitLastWord(char* line, char* buffer);

// An empty line is inserted after line `line_number`: the following lines
// move down by one. 1 done; 0 when the line is the last or the last line is
// not blank (its text would be lost).
i16 wrap_InsertLine(i16 line_number);

// Enter: the text from *caret moves to a new line below (*caret := 0).
// 1 done, 0 otherwise.
i16 wrap_SplitAtCursor(char* line, i16* caret);

// After a delete: pulls words of the following lines up while they fit,
// never across a paragraph mark; a line that became blank is removed when
// two or more lines follow. 1 when anything moved, 0 otherwise.
i16 wrap_PullWordsUp(char* line);

// Length of the first word of `line` (n characters), its start in *start;
// 0 for a blank line.
i16 wrap_FirstWord(const char* line, i16* start);

// 1 when the current field is a line of a word-wrapped text; 1 when the
// current line has a line below / above it.
i16 wrap_IsWrappedLine();
i16 wrap_HasNextLine();
i16 wrap_HasPreviousLine();
