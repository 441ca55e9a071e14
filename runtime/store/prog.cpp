// Program identity: prefix and version.
#include "runtime/store/prog.h"

// Keeps the prefix in one shared buffer, so pointers already handed out see replacements.
static char s_prefix[4] = {'W', 'T', 'N', 0};
static const char s_version[] = "5.2.91";

const char* prg_GetPrefix() { return s_prefix; }

static bool prg_IsPrefixChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

i16 prg_SetPrefix(const char* letters)
{
    if (letters == nullptr) return 1;
    // A NUL fails too, so a shorter string is not read past its end.
    for (int i = 0; i < 3; ++i)
        if (!prg_IsPrefixChar(letters[i])) return 1;
    // Byte 3 stays NUL.
    memcpy(s_prefix, letters, 3);
    return 0;
}

const char* prg_GetVersion() { return s_version; }
