// Field groups on the screen and in the conversation: the frame and title
// of a group, the converse of a group's members as one unit (option groups,
// highlighted occurrences), and choosing a member by its mnemonic.
//
// The records themselves and the current group are kept by
// runtime/store/group.h.
#pragma once

#include "runtime/base/base.h"

// Draws the current group's frame and title on the current window when it
// has a frame style or frame flag ('l' is drawn as 'Q', 'f' as 'Z'). 0.
i16 grp_DrawFrame();

// Erases (invalidates) the current group's frame and title when it has a
// frame and the window has been displayed. The current group stays. 0.
i16 grp_EraseFrame();

// Draws the frames of every group of the current panel: with `raised` 0
// those whose style is neither '3' nor 't', with 1 only those. 0.
i16 grp_DrawFrames(i16 raised);

// Converse of the current field while it belongs to a group of type 'a',
// 'c', 't' or 'h': runs the members' converse steps until the cursor leaves
// the group. Answers the ConverseAction of the last step.
i16 grp_ConverseSelectGroup();

// Clears the selection of every member of the current field's occurrence in
// the current field's group (unchecking radio buttons). The id of the last
// member that was selected, 0 when none.
i16 grp_ClearMemberSelection();

// Paints (mode 1) or removes (mode 0; mode 2 without showing the members
// again) the highlight of occurrence `occurrence` of the current group. 0.
i16 grp_PaintSelection(i16 mode, i16 occurrence);

// The highlight colour code of the current field's group (types 'c', 't',
// 'h'; 2 when its colour is 0), else 0.
u8 grp_HighlightColour();

// The last member of the current group in the tab order, walking on from
// the current field; the first member of the current occurrence that is
// not skipped (it is then current; 0 when none, the current field kept).
i16 grp_LastMemberInTabOrder();
i16 grp_FirstEnterableMember();

// The first member of the current field's group whose mnemonic character is
// `letter` and that is not skipped becomes the clicked field; key event
// -2 and *key := 613. 1 when one was chosen, else 0. The current field stays.
i16 grp_SelectMemberByMnemonic(char letter, i16* key);
