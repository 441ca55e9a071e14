// Handlers of the keyboard codes.
#include "runtime/api/key_codes.h"

#include "runtime/windows/keys.h"

// Unpacks a key block's byte length and codes, and passes find requests on unchanged.
i16 api_StuffKeys(u8* block)
{
    if (block == nullptr) return 1;
    return key_StuffKeys(block + 4, rd_i16(block + 2));
}

i16 api_FindDialog(u8* block) { return key_FindTextDialog(block); }
