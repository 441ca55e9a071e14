// The effective input state of the current field.
//
// Whether the cursor may enter a field, and whether it is shown, hidden or
// greyed, depends on the field's own input-state letter, on the caller's
// state area (one letter per field or per occurrence), on the field's
// converse state byte and on the conversation in progress. Navigation,
// display, mouse handling and control creation all ask here.
//
// Letters: 'y' skip (display only), 'p' protected, 's' secure, 'g' greyed,
// 'h' hidden, 0 or blank normal input; the caller's state area also has 'o'
// (as 'y') and 'i', 'n', 'd' (enterable).
#pragma once

#include "runtime/base/base.h"

// The effective letter of the current field for an occurrence (-1 the
// field's own; 0 counts as 1):
// 1. the always-skip flag answers 'y';
// 2. with an attribute offset and a bound state area, the area's letter:
//    0 the field's own letter, 'o' 'y', 'y' 's' 'g' 'h' 'p' as they are,
//    'i' 'n' 'd' 0; 'p', 'i', 'n' and 'd' also bring a display-only field
//    that has no tab position into the tab order; any other letter the
//    field's own;
// 3. else 'h' when the state byte has the hidden bit, else the own letter;
// 4. during a display-only conversation every letter but 'h' becomes 'y';
// 5. a sub-window field on a panel whose colour is the window's answers 'y'.
// 0 without a current field.
char cfg_GetFieldStateAt(i16 occurrence);

// cfg_GetFieldStateAt(-1), 'h' answered as 'g'.
char cfg_GetFieldState();

// cfg_GetFieldState(), 'g' answered as 'y': whether the cursor may enter.
char cfg_GetFieldSkipState();

// The same test for an occurrence (-1 the field's own).
char cfg_GetFieldSkipStateAt(i16 occurrence);

// The capture letter of the conversation in progress ('o' makes it display
// only), 0 when none runs. The converse calls set it when a conversation
// begins and clear it when it ends.
void cfg_SetConverseCaptureLetter(char letter);
char cfg_GetConverseCaptureLetter();
