// Field display: bringing the current field's look on screen up to date.
//
// Engine-drawn entry fields (the blank kind) are drawn as text in character
// cells with their border; every other kind is a Windows control that is
// created on the first display and updated afterwards. Display keeps the
// field's display state (normal, greyed, read-only, hidden) in its state
// byte, keeps the per-occurrence override entries (OccurrenceOverride, see
// OVR_* in runtime/fields/field.h) and synchronises list, check-box and
// radio-button selections with the caller's selection bytes.
//
// The text under edit of an engine-drawn field is repainted by
// fld_RepaintInputText (runtime/fields/fieldops.h).
#pragma once

#include "runtime/base/base.h"

// Display states the painters act on.
enum {
    FDS_NORMAL = 0,
    FDS_GREYED = 1,
    FDS_READ_ONLY = 2,
    FDS_HIDDEN = 3,
    FDS_UNGREYED = 4,  // normal again after having been greyed
};

// Override entry kinds.
enum { OVK_VALUE = 2, OVK_ATTRIBUTE = 4 };

// Evaluates the current field's display state from its effective input
// state (or, with mode-word flag 1, from the state byte's own bits) and
// writes bits 0x20-0x80 of its state byte. 1 when those bits changed, else
// 0. The state itself is then answered by fld_DisplayState.
i16 fld_EvaluateDisplayState();

// The display state the last evaluation gave (FDS_*).
i16 fld_DisplayState();

// Shows the current field: its current value (formatted through its picture
// where the kind shows formatted values), in its colour, drawn by the engine
// or given to its control. Result 0.
i16 fld_Show();

// Selects the field's font and creates its control by kind, from `value`
// (`length` bytes) for the kinds that take one. 0.
i16 fld_CreateControl(const char* value, i32 length);

// Paints `length` bytes of `text` from `start` in `colour` by the current
// field's kind. 0.
i16 fld_PaintByKind(const char* text, i16 start, u8 colour, i16 length);

// Paints the current image field (panel and repeat-group painting, image
// windows). 0.
i16 fld_PaintValue();

// The override entry of the current field for `occurrence` (relative; 0
// counts as 1): kind OVK_VALUE answers the address of its value slot (only
// an entry that holds a whole slot), OVK_ATTRIBUTE the address of its flags
// byte. Null when there is none. Good until the panel object grows.
u8* fld_FindOverride(i16 kind, i16 occurrence);

// As fld_FindOverride, creating the entry when missing: an attribute entry
// of 10 bytes, or a value entry of 8 + slot + 1 bytes rounded up to even (an
// existing attribute entry of the key grows in place). The state byte of the
// key id gets the kind bit. Null when the converse area cannot grow; the
// panel object may move.
u8* fld_CreateOverride(i16 kind, i16 occurrence);

// Keeps `value` (cut to the slot length) as the field's last shown value in
// its value entry (created for fields with a program value). For a field
// already displayed an equal value answers 0 (nothing to repaint); else 1.
i16 fld_RememberShownValue(const char* value, i16 length);

// Synchronises the selection of a list box (count entries) or a check box
// or radio button (count 1) with the caller's selection bytes and the
// program value; `current` is the entry selected now (0 none). Answers the
// entry selected afterwards (0 none).
i16 fld_ApplyListSelections(i16 count, i16 current);

// A list box filled from a copied variable part (its Value is the copy's
// handle text) and the caller's program value: a non-blank value selects
// the entry equal to it (compared over the item length, blank-padded; no
// entry selected when none is equal), a blank one receives the selected
// entry's text (ANSI to OEM). Answers the selected entry's number, 0 none.
i16 fld_SyncListFromData();

// The current panel's background was painted over its fields: no shown
// value kept for "Refresh only on change" is on screen any more, so each
// such field is drawn again at its next display.
void fld_ForgetShownValues();
