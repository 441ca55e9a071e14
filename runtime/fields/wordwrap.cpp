// Word wrap of multi-line entry fields.
//
// Declared first form: multi-line texts live in repeat groups, and repeat
// groups are not conversed yet. Every operation refuses the wrap and
// changes nothing, so the editor treats each line as a single entry field.
#include "runtime/fields/wordwrap.h"

i16 wrap_PushLastWord(char* line, i16* caret)
{
    (void)line;
    if (caret != nullptr) *caret = -1;  // as on the last line: the text is full
    return 0;
}

i16 wrap_SplitAtCursor(char* line, i16* caret)
{
    (void)line;
    (void)caret;
    return 0;
}

i16 wrap_PullWordsUp(char* line)
{
    (void)line;
    return 0;
}

i16 wrap_IsWrappedLine() { return 0; }
i16 wrap_HasNextLine() { return 0; }
i16 wrap_HasPreviousLine() { return 0; }
