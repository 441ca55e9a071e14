// Field-level operations the window layer calls on the current field.
//
// Until the entry-field editor is in, there is no input text of an
// engine-drawn field to repaint and no changed mark to keep.
#pragma once

#include "runtime/base/base.h"

// Repaints the text under edit of the current engine-drawn entry field.
// For now 0.
i16 fld_RepaintInputText();

// Marks the current field's input as changed by the user. For now 0.
i16 fld_MarkInputChanged();
