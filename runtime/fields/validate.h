// Input validation of entry fields and its messages.
//
// When the user leaves an entry field (engine-drawn or edit control) the
// typed text is validated before it is stored: it is justified and
// re-cased, then checked for required input, embedded blanks, size, the
// numeric, alphabetic and date rules of the picture conversion
// (pic_ConvertValue mode 'v'), and the field's range and discrete values.
// A failure shows an input-error message (cfg_ShowInputError) and keeps the
// conversation in the field. While the user types, each key is checked
// against the field's type and picture.
//
// Everything works on the current field (runtime/fields/field.h) of the
// current panel. Caller buffers come with their capacity; nothing is read or
// written past it.
#pragma once

#include "runtime/base/base.h"

// Input-error message numbers (texts in runtime/store/rtsettings.h).
enum {
    VAL_MSG_NOT_NUMERIC = 1,
    VAL_MSG_NOT_DISCRETE = 2,
    VAL_MSG_OUT_OF_RANGE = 3,
    VAL_MSG_REQUIRED = 4,
    VAL_MSG_NOT_ALPHABETIC = 5,
    VAL_MSG_TOO_LONG = 6,
    VAL_MSG_NOT_A_DATE = 7,
    VAL_MSG_EMBEDDED_BLANKS = 8,
};

// Bits and commands of the converse action word read here.
enum : i16 {
    VAL_ACT_DROP_INPUT = 0x800,   // the input is dropped: nothing is rejected
    VAL_CMD_PREVIOUS = 6,         // previous field
    VAL_CMD_BACK = 8,
    VAL_CMD_CLICK = 'e',          // a click on another field
    VAL_CMD_KEEP = 'k',           // in a frame conversation: keep the text
    VAL_CMD_KEPT = 't',           // what a kept text's failure turns into
    VAL_KEPT_MAX = 100,           // bytes of the kept text
};

// Validates the current field's text in place (text_capacity bytes; it may
// be justified and re-cased). *action is the converse action word: its low
// byte is the command that leaves the field; bit VAL_ACT_DROP_INPUT set
// means nothing is rejected. A failure shows its message unless the input
// is dropped or text is kept (pic_ShowValidationError), then sets *cursor
// and *scroll (either may be null). Answers 0 when the action may proceed,
// -1 when the user stays in the field (see pic_FinishValidation). Without a
// current field or a panel the answer is 0 and nothing changes.
i16 pic_ValidateInput(char* text, i16 text_capacity, i16* action, i16* cursor, i16* scroll, u8 colour);

// The check of one typed character at the 0-based text position: 0
// acceptable, 1 not numeric, 5 not alphabetic.
i16 pic_CheckKeyChar(char c, i16 position);

// pic_CheckKeyChar, showing the message of a rejected key. 1 when the key
// is accepted, else 0.
i16 pic_CheckTypedKey(char c, i16 position);

// Shows message n for a typed key. Answers 0.
i16 pic_ShowKeyError(i16 n);

// Shows validation failure n unless *action has VAL_ACT_DROP_INPUT or text
// is kept: cursor and scroll offset go to 0 (for an engine-drawn field
// justified right or centred the text is moved left and the cursor goes to
// its trimmed end), the pending event is cleared so that the conversation
// stays in the field, an engine-drawn field is repainted, then the message
// is shown. Answers -1.
i16 pic_ShowValidationError(i16 n, char* text, i16 text_length, i16* cursor, i16* scroll, u8 colour,
                            const i16* action);

// Copies the kept text (VAL_KEPT_MAX bytes, at most capacity) into buffer,
// empties it and makes the current field the clicked field of the pending
// event. 1 when there was a kept text, else 0 (buffer untouched).
i16 pic_RestoreKeptText(char* buffer, i16 capacity);

// Ends a validation: result 0 clears VAL_ACT_DROP_INPUT of *action on
// panels that always pass data, and empties the kept text. A failing result
// becomes 0 when *action has VAL_ACT_DROP_INPUT; while text is kept it
// becomes 0 and the command becomes VAL_CMD_KEPT (keeping bit 0x80 of the
// low byte and the high byte). Answers the final result (0 or -1).
i16 pic_FinishValidation(i16 result, i16* action);

// True while a text is kept.
bool pic_HasKeptText();
