// Key translation during a conversation: the panel's key translation pairs,
// key table and exit-key list, the default push button, mnemonics, letter
// selection and select keys turn a raw key or event into a ConverseAction.
#pragma once

#include "runtime/base/base.h"

// Translate the key in *key (a KeyCode or EventCode) for the current panel
// and field: answers the ConverseAction; may rewrite *key.
i16 cnv_TranslateKey(i16* key);

// `key` as an exit key of the current panel: 0, 0x400 (exit key) or 0xc00
// (negated exit key: the typed input is dropped), with the command-key
// filter's flags. Mode 1 skips the test for exit keys whose push buttons are
// all grayed. Key 0 is never an exit key.
i16 cnv_CheckExitKey(i16 key, i16 mode);

// 1 when the current panel has no exit keys (empty list or first entry 0).
i16 cnv_HasNoExitKeys();

// The key in *key as a mnemonic of the current panel's fields: 0 no match,
// 1 matched, 2 matched a grayed field. May rewrite *key and set the event
// value or the clicked field. A negative key asks whether only grayed push
// buttons answer to the negated key (1) or an enabled one does (0).
i16 cnv_HandleMnemonicKey(i16* key);

// Letter selection: the first entry field whose value holds '~' plus the
// typed character, or whose mnemonic is it, becomes the clicked field and
// *key becomes -10. Answers the action flags (0 when nothing matched).
i16 cnv_SelectByLetter(i16* key);

// Select keys of the current field: a check box or radio button turns *key
// into -2 and adds 0x167; a return-if-selected field turns it into -2 and
// adds 0x400. Answers `flags` with what was added.
i16 cnv_CheckSelectKey(i16* key, i16 flags);

// 0x800 when the menu command in the event value drops the typed input
// (an item of kind 'o'), else 0.
i16 cnv_MenuCommandFlag();
