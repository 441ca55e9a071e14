// Key codes and keyboard translation of panel windows: Windows key messages
// turned into the engine's KeyCode, the key queue that serves type-ahead and
// stuffed keys (function code 85), the modeless find dialog (function code
// 143) and the small keyboard settings ?KBF, ?F10, ?ENK.
//
// KeyCode (i16, positive): characters and control keys as themselves (1 to
// 255, ANSI), extended keys as 256 plus the PC BIOS scan code. Events are
// negative (EventCode); the ones recorded here are -1 (a -1 taken from the
// queue, event value 2) and -20 (the find dialog).
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

enum {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_BACKTAB = 271,
    KEY_ALT_FIRST = 272,  // Alt+Q; Alt+letter codes run to KEY_ALT_LAST
    KEY_ALT_LAST = 306,   // Alt+M
    KEY_F1 = 315,         // F1 to F10: 315 to 324
    KEY_F2 = 316,
    KEY_F3 = 317,
    KEY_F4 = 318,
    KEY_F10 = 324,
    KEY_HOME = 327,
    KEY_UP = 328,
    KEY_PGUP = 329,
    KEY_LEFT = 331,
    KEY_RIGHT = 333,
    KEY_END = 335,
    KEY_DOWN = 336,
    KEY_PGDN = 337,
    KEY_INSERT = 338,
    KEY_DELETE = 339,
    KEY_SHIFT_F1 = 340,   // to 349
    KEY_CTRL_F1 = 350,    // to 359
    KEY_ALTF1 = 360,      // Alt or Ctrl+Shift with F1, to 369
    KEY_CTRL_LEFT = 371,
    KEY_CTRL_RIGHT = 372,
    KEY_CTRL_END = 373,
    KEY_CTRL_PGDN = 374,
    KEY_CTRL_HOME = 375,
    KEY_ALT_1 = 376,      // Alt+1 to Alt+9: 376 to 384
    KEY_ALT_0 = 385,
    KEY_CTRL_PGUP = 388,
    KEY_F11 = 389,
    KEY_F12 = 390,
    KEY_SHIFT_F11 = 391,
    KEY_SHIFT_F12 = 392,
    KEY_CTRL_F11 = 393,
    KEY_CTRL_F12 = 394,
    KEY_ALT_F11 = 395,
    KEY_ALT_F12 = 396,
    KEY_CTRL_UP = 397,
    KEY_CTRL_DOWN = 401,
    KEY_CTRL_INSERT = 402,
    KEY_CTRL_DELETE = 403,
    KEY_CTRL_TAB = 404,

    KEY_EVT_CLICK = -10,
    KEY_EVT_DOUBLE_CLICK = -12,
    KEY_EVT_CLOSE = -5,
    KEY_EVT_FIND = -20,        // Find Next pressed, or the find dialog closed

    KEY_TYPEAHEAD_SLOTS = 20,  // slots of the type-ahead queue
    KEY_STUFF_MAX_BYTES = 2000,  // longest key list code 85 accepts
    KEY_FIND_TEXT = 80,        // the find dialog's search text
};

// The keyboard row that gives the Alt+letter codes: 272 + the position of
// the first occurrence of the letter (the repeated P and L keep the
// positions equal to the scan codes and are never found).
extern const char kKeyRow[36];

// ---------------------------------------------------------------------------
// Translators (called by the panel window procedure)

// WM_KEYDOWN: the KeyCode of the virtual key with the Ctrl and Shift state
// of the thread (GetKeyState); 0 for a key without a code of its own, which
// clears a pending key. lParam bit 24 clear marks a keypad key.
i16 key_TranslateKeyDown(WPARAM virtual_key, LPARAM key_data);

// WM_CHAR: the character's KeyCode. Escape gives 27 only while the key-down
// of the same press is still pending (one press, one Escape); a '.' that does
// not come from the main-keyboard point types the decimal character; with
// ?PFK the keypad '/', '*', '-' give F2, F3, F4 and keypad '+' gives '-'.
// 0 for a character code beyond one byte.
i16 key_TranslateChar(WPARAM character, LPARAM key_data);

// An Alt key (WM_SYSKEYUP, WM_SYSKEYDOWN, or the character of WM_MENUCHAR):
// Alt+letter 272 to 306, Alt+digit 376 to 385, F1 to F12 360 to 369, 395,
// 396; any other key answers `fallback` (the caller keeps the pending key
// with 0).
i16 key_TranslateAltKey(WPARAM virtual_key, i16 fallback);

// Up, Down, PgUp, PgDn: the plain code, or the Ctrl code when bit 0 of
// `flags` is set; 0 for any other key.
i16 key_TranslateCursorKey(WPARAM virtual_key, i16 flags);

// F10 as a system key (WM_SYSKEYDOWN or WM_SYSKEYUP) when ?F10 is '1':
// answers 1, and the caller swallows the message so that the menu bar is not
// activated; the message that translates Alt keys (key-up, or key-down with
// character conversion bit 0x04) also posts 324, 349 (Shift), 359 (Ctrl) or
// 369 (Ctrl+Shift). 0 otherwise.
i16 key_TranslateF10(UINT message, WPARAM virtual_key, LPARAM key_data);

// The mnemonic character of an Alt code: the letter of 272 to 306, '1' to
// '9' for 376 to 384, '0' for 385; 0 for every other code.
char key_KeyCodeToChar(i16 key);

// The event codes of a click, a double click and a close: -10, -12, -5.
i16 key_ClickCode();
i16 key_DoubleClickCode();
i16 key_CloseCode();

// ---------------------------------------------------------------------------
// Key queue

// After each WM_KEYDOWN and WM_CHAR translation. The first call reads ?KBF:
// '1' or '2' starts type-ahead with 20 slots. While the queue is active the
// pending key event moves into the first free slot (dropped when all are
// taken) and the key event is cleared. 0.
i16 key_QueueTypeAhead();

// Before the event wait starts and after each message it pumps: when the
// queue is active and no key event is pending, the first queued code becomes
// the key event (a -1 with event value 2) and the rest move up. 0.
i16 key_PopStuffedKey();

// Function code 85, and the event wait after the dialog time-out watch
// cancelled a dialog (the one code -1): `length` bytes of i16 codes at
// `codes` (an odd last byte is ignored). A list that starts with -1 and has
// more codes has them typed through the system keyboard while a window of
// this process is in front; otherwise, and for every other list, the codes
// are queued ahead of the keys typed and not yet taken, and come out one per
// wait. Zero codes are skipped; an empty list changes nothing. Result 0; 1
// for a negative length, a length above KEY_STUFF_MAX_BYTES or a null list.
i16 key_StuffKeys(const u8* codes, i16 length);

// 1 when ?KBF is '2' (the panel display keeps queued messages and keys).
i16 key_KeepsTypeAhead();

// Frees an active queue and marks the type-ahead state undecided. 0.
i16 key_FreeKeyQueue();

// Forgets the settings read once (?KBF, ?F10, ?ENK), so that the next use
// reads them again, and frees the queue. 0.
i16 key_ForgetSettings();

// ?ENK read once: 1 for '1', 2 for '2', else 0.
i16 key_GetEndKeyMode();

// The queued codes in order (at most `max`); their count. For tests and
// tracing.
i16 key_QueuedKeys(i16* out, i16 max);

// The code a conversation result is traced as: a character typed into a
// password field (input state 's') is traced as '*', every other result as
// it stands.
i16 key_TraceCode(i16 key);

// ---------------------------------------------------------------------------
// Find dialog

// Function code 143: block with i16 mode at +0, i16 text length at +2, text
// from +4. No dialog open and mode >= 0: opens the modeless find dialog,
// owned by the current panel window. Dialog open and mode -1: closes it.
// Dialog open and any other mode: the text area is filled with blanks and
// the search text copied to it. Result 0; 1 when the dialog cannot be opened
// (no panel window) or the block is null or its length negative.
i16 key_FindTextDialog(u8* block);

// The registered find-replace message: Find Next sets key event -20; the
// closing of the dialog forgets it and sets -20. Notifications with any
// other block than the dialog's own are ignored. 0.
i16 key_OnFindMessage(HWND window, LPARAM find_data);

// Gives a message to the open find dialog first: non-zero when it took it.
i16 key_IsFindDialogMessage(MSG* message);

// The open find dialog, 0 when none.
HWND key_FindDialogWindow();
