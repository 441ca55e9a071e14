// Handlers of the keyboard codes: stuffing keys (85) and the find dialog
// (143).
#pragma once

#include "runtime/base/base.h"

// Code 85: i16 byte length L at +2, L / 2 i16 key codes from +4, queued as
// input or typed through the system keyboard when the first is -1. 0; 1 for
// a null block, a negative length or a list longer than the keyboard layer
// accepts.
i16 api_StuffKeys(u8* block);

// Code 143: the find dialog (i16 mode at +0, i16 text length at +2, text
// from +4). 0; 1 when the dialog cannot be opened (no panel window).
i16 api_FindDialog(u8* block);
