// Push buttons, check boxes and radio buttons of fields, and the small steps
// that the list, combo and scroll-bar controls share with them (placement on
// the field's cells, id base, text copies for a control).
//
// Every function works on the current field of the current panel in the
// current panel window (runtime/fields/field.h, runtime/windows/ctlcreate.h).
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

enum {
    CTL_CAPTION_MAX = 500,       // bytes of a button caption
    CTL_WIDE_CAPTION_MAX = 2000, // UTF-16 characters of a button caption
    CTL_ITEM_MAX = 500,          // bytes of one list or combo item
};

// --- shared placement and text steps ---------------------------------------

// The pixel rectangle of the current field in the current panel window:
// x and y from the panel's and the field's cells less the window's scroll
// offsets, the width from the field width and the height from
// `height_tenths` (tenths of a row). 0; 1 without a current field.
i16 ctl_FieldPixelRect(i16 height_tenths, i32* x, i32* y, i32* width, i32* height);

// The height in tenths of a row that a control takes: the field's height,
// or `pixels_default` (e.g. 240) divided by the window's cell height when
// the field has none.
i16 ctl_DefaultHeightTenths(i32 pixels_default);

// 1 when character conversion mode flag 0x20 asks for UTF-8 texts that go
// to Windows controls as UTF-16, else 0.
i16 ctl_Utf8Mode();

// Copies `length` bytes of a field text for its control (OEM to ANSI as the
// ?IBM conversion asks); answers the bytes written.
i32 ctl_CopyControlText(const void* source, i32 length, char* destination);

// Length of `text` without trailing blanks and NUL bytes.
i32 ctl_TrimmedLength(const char* text, i32 length);

// --- buttons ---------------------------------------------------------------

// Copies `length` bytes of source into destination (room for `length` * 2
// bytes): '~' becomes the mnemonic mark '&' in mode 1 and is dropped in any
// other mode (not when it is the second byte of a double-byte character);
// in mode 1 an '&' standing alone between blanks (or the text's ends) is
// doubled. Answers the output length. Not terminated.
i16 ctl_ConvertMnemonics(i16 length, const char* source, char* destination, i16 mode);

// Converts caption `text` of `length` bytes in mode 1 into `buffer` (room
// for CTL_CAPTION_MAX + 1 bytes; longer captions are cut), terminates it and
// answers the caption: past one leading blank, and then without its last
// character when that is a blank.
char* ctl_PrepareCaption(const char* text, char* buffer, i16 length);

// 'p': see runtime/windows/ctlcreate.h.
i16 ctl_CreatePushButton(const char* caption, i16 length);
// 'c', 'r': see runtime/windows/ctlcreate.h.
i16 ctl_CreateCheckRadio(const char* caption);

// Writes the caption of the current field's button: push buttons through
// ctl_PrepareCaption, others blank-trimmed and converted in mode 1. 0.
i16 ctl_SetButtonText(const char* text, i16 length);

// 1 makes the current push button the default button (nothing when it is
// already), 0 a normal one (nothing while the conversation ended by
// time-out). 0.
i16 ctl_SetDefaultButton(i16 flag);

// The subclass procedure of buttons (slot 1).
LRESULT CALLBACK ctl_ButtonProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
