// Creation of field controls: the creators of every field kind and the steps
// they share.
//
// A creator works on the current field (runtime/fields/field.h) of the
// current panel in the current panel window: it places a Windows control on
// the field's cells, gives it the field's control id, makes it the current
// control and stores its handle in the field's position record. Every
// creator answers 0; the edit creator answers 1, creating nothing, for a
// field whose id lies outside 1..5000 (no control id would lead back to it).
//
// Control ids of field controls:
//   field id + 1000    a control that uses the system colours
//   field id + 6000    a control that takes the field's own colours
//   field id + 11000   the up-down control of a spin field
// Field ids lie between 1 and 5000.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

enum {
    CTL_ID_SYSTEM_BASE = 1000,   // ids 1001..6000
    CTL_ID_COLOUR_BASE = 6000,   // ids 6001..11000
    CTL_ID_SPIN_BASE = 11000,    // ids 11001..16000
    CTL_ID_STATUS = 16000,       // the status window of a panel
};

// Subclass table slots, one saved window procedure per control family.
enum {
    CTL_SLOT_EDIT = 0,
    CTL_SLOT_BUTTON = 1,
    CTL_SLOT_LIST = 2,
    CTL_SLOT_COMBO = 3,
    CTL_SLOT_COUNT = 4,
};

// --- shared steps (runtime/windows/ctledit.cpp) -----------------------------

// Creates a child control of the current panel window (class, caption,
// style, pixel position and size, control id), with the client edge in a
// three-dimensional look where it applies; the handle becomes the current
// control and is stored in the current field's record; the current font is
// set on it. 0 (also when no window could be created; then the field has no
// control).
i16 ctl_CreateChildControl(const char* class_name, const char* caption, DWORD style, i32 x, i32 y, i32 width,
                           i32 height, i32 id);

// Subclasses the current control with `procedure` when the field shows its
// message as a hint; `slot` (CTL_SLOT_*) keeps the family's original
// procedure. 0.
i16 ctl_SubclassControl(i16 slot, WNDPROC procedure);

// The original window procedure of a family (null until one was saved).
WNDPROC ctl_SavedProc(i16 slot);

// The mouse tracking every subclass procedure shares (capture moves, hint
// states). 0.
i16 ctl_TrackControlMouse(HWND control, UINT message, WPARAM wparam, LPARAM lparam);

// The control id of field `field_id` on base CTL_ID_SYSTEM_BASE,
// CTL_ID_COLOUR_BASE or CTL_ID_SPIN_BASE; 0 when the field id lies outside
// 1..5000.
i32 ctl_ControlId(i16 field_id, i32 base);

// The field id a control id stands for: id - 1000, or id - 6000 when that is
// above 5000; 0 when the id is not a field control's (1000 and below, 11001
// and above).
i16 ctl_FieldIdOf(i32 control_id);

// --- creators by field kind ----------------------------------------------

// 'e': the edit control of an entry field, with the up-down control of a
// spin field (runtime/windows/ctledit.cpp).
i16 ctl_CreateEditControl();

// 'p': a push button with its caption (runtime/windows/ctlbutton.cpp).
i16 ctl_CreatePushButton(const char* caption, i16 length);

// 'c', 'r': a check box or radio button; the caption length is the field
// record's caption text length (runtime/windows/ctlbutton.cpp).
i16 ctl_CreateCheckRadio(const char* caption);

// 'l': a list box filled from the value (runtime/windows/ctllist.cpp).
i16 ctl_CreateListBox(const char* value, i16 length);

// 'o': a combo box filled from the value (runtime/windows/ctlcombo.cpp).
i16 ctl_CreateComboBox(const char* value, i32 length);

// 'v', 'h': a scroll-bar field (runtime/windows/ctlscroll.cpp).
i16 ctl_CreateScrollBar();

// The creator the current field's control letter names, with the value for
// the kinds that take one ('p' caption, 'c'/'r' the field's caption text,
// 'l' and 'o' the items). 0; 1 for a kind without a Windows control (and
// then nothing is created).
i16 ctl_CreateFieldControl(const char* value, i32 length);
