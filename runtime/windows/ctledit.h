// Edit controls of entry fields ('e'), the control ids of field controls,
// the creation steps every field control shares, and the up-down control of
// spin fields.
//
// Every operation works on the current field of the current panel and its
// control (the handle in the field's position record); the creators and the
// shared steps are declared in runtime/windows/ctlcreate.h.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"
#include "runtime/windows/ctlcreate.h"

// The subclass procedure of edit controls (slot CTL_SLOT_EDIT).
LRESULT CALLBACK ctl_EditProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);

// 1 when the current field is an edit field shown as a multi-line edit
// (usage option 'm', 's' or 'h', and not a password field), else 0.
i16 ctl_IsMultiLineEdit();

// Writes `length` bytes of `text` into the current field's control, as the
// field's kind asks (trailing blanks dropped, or exactly -length bytes for a
// negative length; a multi-line edit with a bound program data area is cut
// to its data length and converted OEM to ANSI; length -1 on a multi-line
// edit sends the terminated text as it stands). The caller's text is never
// changed: the work is done on a copy. The caret and selection of the
// clicked field and the first visible line of a held scrolling edit are
// kept. 0; 1 when the field has no control.
i16 ctl_SetControlText(const char* text, i16 length);

// Reads the current field's edit or combo box value into `buffer` of
// `capacity` bytes: the field's size (the display length; the data length
// for a multi-line edit with a bound program data area, converted ANSI to
// OEM), never more than the capacity, blank-padded, unterminated. An edit
// that was not modified leaves the buffer as it was. The result is the
// modified flag (1 or 0); combo boxes are always read.
i16 ctl_GetControlText(char* buffer, i32 capacity);

// The text of the current control into `buffer` of `size` bytes
// (terminated); its length. 0 for a size below 1 or no control.
i16 ctl_ReadWindowText(char* buffer, i16 size);

// Selection of the current edit control: length 0 removes it, -1 puts the
// caret at `position`, -2 selects everything, others select `length`
// characters from `position`. 0.
i16 ctl_SetEditSelection(i16 position, i16 length);
// The start and length of the current edit control's selection. 0.
i16 ctl_GetEditSelection(i16* start, i16* length);

// Scrolls the current edit so that line/character `index` comes first,
// unless it is the control being edited. 0.
i16 ctl_ScrollEditToChar(i16 index);
// Set while the engine itself scrolls an edit control.
u8 ctl_ScrollingByProgram();

// 1 unless the current context level has a clip rectangle that the current
// control lies wholly outside of; then 0.
i16 ctl_IsInContextRect();

// The edit control being edited (the engine's own edit loop notes it; null
// none): texts written into it by program are skipped for repeat groups.
void ctl_SetEditingControl(HWND control);
HWND ctl_EditingControl();

// End of a run: forgets the saved procedures and the flags of this file.
void ctl_ResetEditControls();
