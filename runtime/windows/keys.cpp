// Keyboard translation. Only characters are translated yet (each as itself);
// there is no key table, no type-ahead queue and no find dialog.
#include "runtime/windows/keys.h"

i16 key_TranslateKeyDown(WPARAM, LPARAM) { return 0; }

i16 key_TranslateChar(WPARAM character, LPARAM)
{
    if (character == 0 || character > 255) return 0;
    return (i16)character;
}

i16 key_TranslateAltKey(WPARAM, LPARAM) { return 0; }

i16 key_TranslateF10(UINT, WPARAM, LPARAM) { return 0; }

i16 key_QueueTypeAhead(i16) { return 0; }

i16 key_OnFindMessage(HWND, LPARAM) { return 0; }
