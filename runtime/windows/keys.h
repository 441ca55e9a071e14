// Key codes and keyboard translation of panel windows: Windows key messages
// turned into the engine's KeyCode, the type-ahead queue and the find dialog.
//
// KeyCode: characters and control keys as themselves, extended keys as 256
// plus the PC scan code. Until the key tables are in, only characters are
// translated (each as itself); the other translations answer 0 (no key).
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// WM_KEYDOWN: the KeyCode of the key, 0 when the key gives none. For now
// always 0: the characters arrive through WM_CHAR.
i16 key_TranslateKeyDown(WPARAM virtual_key, LPARAM key_data);

// WM_CHAR: the character as its own KeyCode (1 to 255); 0 for a character
// code beyond one byte.
i16 key_TranslateChar(WPARAM character, LPARAM key_data);

// An Alt key (WM_SYSKEYDOWN / WM_SYSKEYUP, or a menu character): its KeyCode.
// For now 0 (no Alt key is translated).
i16 key_TranslateAltKey(WPARAM virtual_key, LPARAM key_data);

// Plain F10 as a system key: 1 when it is swallowed (the caller returns 0).
// For now 0: F10 is never swallowed.
i16 key_TranslateF10(UINT message, WPARAM virtual_key, LPARAM key_data);

// Queues the key just translated for the type-ahead of the converse wait.
// For now does nothing. 0.
i16 key_QueueTypeAhead(i16 key);

// The registered find-replace message of the find dialog. For now does
// nothing. 0.
i16 key_OnFindMessage(HWND window, LPARAM find_data);
