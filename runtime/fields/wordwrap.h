// Word wrap of multi-line entry fields: the lines of a repeat group with
// navigation 'w', re-flowed while one line is edited.
//
// Multi-line texts are built on repeat groups, which are not conversed yet:
// every operation refuses the wrap (answers 0, changes nothing), so that
// each line behaves as a single entry field.
#pragma once

#include "runtime/base/base.h"

// After a character went into a full line: moves the line's last word to
// the next line; *caret the moved word's length, -1 on the last line.
// 1 done, 0 nothing to do. Now always 0 with *caret -1 (no wrap).
i16 wrap_PushLastWord(char* line, i16* caret);

// Enter: the text from *caret moves to a new line below (*caret := 0).
// 1 done, 0 otherwise. Now always 0.
i16 wrap_SplitAtCursor(char* line, i16* caret);

// After a delete: pulls words of the following lines up. 1 when anything
// moved, 0 otherwise. Now always 0.
i16 wrap_PullWordsUp(char* line);

// 1 when the current field is a line of a word-wrapped text. Now always 0.
i16 wrap_IsWrappedLine();
i16 wrap_HasNextLine();
i16 wrap_HasPreviousLine();
