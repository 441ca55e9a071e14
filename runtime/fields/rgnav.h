// Converse navigation inside repeat groups: the group's fields are
// conversed one after the other; arrows move to the same or the first
// enterable field of the next or previous occurrence (scrolling the group at
// its edges), Tab and back-tab may run on into the next occurrence
// (navigation 'a' and 'w'), page keys scroll the group, and any other way of
// leaving a field leaves the group.
#pragma once

#include "runtime/base/base.h"

// Converses the current field's repeat group from the current field (the
// loop's step for a field whose repeat_id is set). The result is the
// ConverseAction of the step that left the group; key area +2 then names the
// field the loop's own navigation starts from. A noted move inside the group
// comes back as command 'e' with the clicked field set to where the cursor
// went. Key area +34/+38/+16 report the group's position; a -7 (rows
// wanted) ends the step with +0 -7 and +18 the group id.
i16 rpt_Converse(i16 first_step);

// The field `direction` (+1 down, -1 up) occurrences away from the current
// one, walking the tab order (columns at a time in a table of several
// columns and rows); mode 0: up lands on the first enterable field of the
// occurrence, mode 2 the same member when it is enterable, mode 1 the field
// found. At the group's edge the group scrolls by one occurrence (key area
// +32 and first_visible move) when it can. Its id, the field selected; the
// current field's id when nothing is there.
i16 rpt_MoveOccurrence(i16 direction, i16 mode);

// After a Tab (5, 'm', 2) or back-tab (6, 1) that left the group, fell back
// to an earlier occurrence or stayed, moves on into the next / previous
// occurrence when the group can scroll there; *moved := 1 then.
void rpt_TabAcrossOccurrences(u8 command, i16 previous_occurrence, i16 previous_field, i16* moved);

// The last / first field of the current field's run of group fields in the
// tab order.
i16 rpt_LastMemberInTabRun();
i16 rpt_FirstMemberInTabRun();

// From tab index `index` (0-based), the first / last index of the run of
// fields of the group in the same occurrence.
i16 rpt_RunStartBackward(i16 index);
i16 rpt_RunEndForward(i16 index);

// The id of the group whose rows a conversation ended for (-7), once; 0
// otherwise. The end of the conversation puts it into key area +18.
i16 rpt_TakeRowsWanted();
