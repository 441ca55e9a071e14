// The converse steps of fields shown as Windows controls: edit controls and
// combo boxes, push buttons, check boxes and radio buttons, list boxes,
// scroll bars and image fields. Each step works on the current field, owns
// the event wait while its field is current and answers a ConverseAction
// (command in the low byte, 0x200 leave the field, 0x400 end the
// conversation, ...).
#pragma once

#include "runtime/base/base.h"

// 'e' edit control, 'o' combo box: the control edits the text. On entry the
// insert mode follows "?EDT" bits 1/2 and a single-line edit entered by
// keyboard has its text selected. On the way out the text is read back; an
// unchanged, unrequired value is left alone; otherwise it is validated (a
// rejected value keeps the user in the field) and stored into the caller's
// program data (not with 0x800), then shown again from what was stored.
// Multi-line styles ('m', 's', 'h') keep their text in the control and
// write it as it stands into the program data slice or the pending value.
// With wait letter '2' the first change ends the conversation. The
// selection goes to key area +34/+38 with selection mode 2.
i16 fld_ConverseEditControl();

// 'p' push button: shows the default-button look while it has the focus;
// Enter becomes the button's key code (help_key) when it has one; editing
// commands end the step only for group members; the button's mnemonic goes
// through fld_TypedMnemonic.
i16 fld_ConversePushButton();

// 'c' check box, 'r' radio button: 'g' (space, click, mnemonic) flips the
// selected mark (fld_SetSelected: state byte, selection area, Discrete
// value) and the check mark; group members end on editing commands and on
// 'g' in groups of type 'a' or 's'.
i16 fld_ConverseCheckBox();

// 'l' list box: 'g' or Enter writes the selected item, ANSI to OEM and cut
// to min(data_length, item_length), into the caller's program data and
// makes its entry the selected one; special lists go through
// fld_StoreSpecialListChoice. Values are stored as chosen.
i16 fld_ConverseListBox();

// 'v', 'h' scroll bars: every action other than leave/end moves the position.
i16 fld_ConverseScrollBar();

// 'i' image field: a toggle image ('t', current colour, input state 'p')
// shows its current colour while current; real controls and sub-windows get
// the focus, other images the focus frame; Enter or space becomes the
// field's key code when it has one.
i16 fld_ConverseImage();

// Moves the current scroll-bar field's position by `command` (1,3 -1; 2,4
// +1; 15,17 -10; 16,18 +10; 104,105 set to `value`), clamped to 0..100,
// shows it in the control and stores it (pending value, selection area,
// program data). The new position.
i16 fld_ScrollBarKey(i16 command, i16 value);

// The key in key area +0, upper-cased, as a mnemonic of the current panel.
// A letter or digit that a field carries becomes that field's key code: on
// ordinary panels it is translated, its action written to *action and the
// answer is 1; on letter-selection panels the matched field becomes the
// clicked field and Enter is posted, so the click arrives as the next event
// (answer 0). 0 when the key matched nothing.
i16 fld_TypedMnemonic(i16* action);

// 1 when the current field is being entered by a click or a window switch
// and setting "?EDT" lacks bit value 0x10; else 0.
i16 fld_EnteredByClick();

// The special list kind named at the start of a list field's Value text:
// "FILELIST" 1, "DIRLIST" 2, "FONTLIST" 3, "OCXLIST" 4, "DRVLIST" 5,
// "TEXTLIST" 6; 0 for an ordinary list. `length` bytes of `text` are read.
i16 fld_SpecialListKind(const char* text, i16 length);

// Stores the chosen item of a special list field of `kind` into the caller's
// program data (only with a data_length and a bound record): FILELIST the
// value's path up to its last '\' plus the item; DIRLIST the value's
// directory with the item appended, ".." going one directory up, a drive
// item giving the drive, always ending in '\'; DRVLIST the drive; others
// the item. The data_length bytes are blanked and the value written there
// ANSI to OEM, cut to data_length. The value (ANSI, cut to `capacity`) is
// also copied into `buffer` when it is not null. 0 stored; 1 nothing to
// store.
i16 fld_StoreSpecialListChoice(char* buffer, i16 capacity, i16 kind);

// The look of the panel's default push button (the field in header word 22),
// called when the focus moves. on 1: when not marked, the button (kind 'p',
// data_type 1) gets the default look and state bit 0x08, and the panel's
// first push button loses the default look unless it is the current field
// or the default button. on 0: when marked, the reverse; when not marked,
// only the first push button is reset. The current field stays current. 0.
i16 fld_ShowDefaultButton(i16 on);

// Takes the default look off the panel's first push button unless its id is
// `keep1` or `keep2`. The current field stays current. 0.
i16 fld_ResetFirstPushButton(i16 keep1, i16 keep2);
