// The converse core: the colour letters it resolves for painting.
#pragma once

#include "runtime/base/base.h"
#include "runtime/fields/panelpaint.h"

// The letter when not 0; else, on the screen (print mode 0), the current
// panel's colour code (header attribute +38); when still 0, the current
// window's default colour (WindowOptions +24). 0 when none of them is set.
u8 cnv_ResolveColourLetter(u8 letter);

// The colour of the field being edited: the number in setting "?CCO" when
// not 0; else 0 on a panel whose attribute byte +30 has bit value 4 (no
// current-field colour: the controls keep their own); else the letter (the
// field's current colour) when not 0; else the panel's current-field colour
// (header attribute +17).
u8 cnv_GetActiveColourLetter(u8 letter);

// Painting the panel: runtime/fields/panelpaint.h.

// Key translation and exit keys: runtime/fields/keytrans.h.
#include "runtime/fields/keytrans.h"
