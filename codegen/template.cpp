// Directive lookup: the directive table and the normalised directive text.
#include "codegen/template.h"

#include <cassert>
#include <cstring>

// The table in its search order: the code's three digits, then the keyword.
static const char* const kDirectiveTable[GEN_DIRECTIVE_COUNT] = {
    "029new-file-ask",
    "000new-file",
    "001panel-name",
    "002panel-prog-len",
    "003panel-prog-cnt",
    "032panel-",
    "007perform fields prog-len",
    "014perform fields repeat",
    "018perform fields prog-num",
    "019perform base fields",
    "033perform statics",
    "051perform until exit",
    "056perform fields tab",
    "057perform groups",
    "091perform fields and statics",
    "091perform fields statics",
    "106perform repeats",
    "111perform panel and subpanels",
    "111perform panel subpanels",
    "117perform fields",
    "008end-perform",
    "009field-name",
    "010field-fmt",
    "017field-id",
    "024field-filler",
    "026field-",
    "011if repeat",
    "027if",
    "013repeat-vert-occ",
    "107repeat-",
    "021on 1",
    "022file-name",
    "028end-if",
    "031else",
    "034static-",
    "036dollar",
    "040var-",
    "050set",
    "052exit perform",
    "054menu-",
    "060toolbar",
    "061end-toolbar",
    "087decimal",
    "098group-name",
    "030group-",
    "100no-sp-lv",
    "113or",
    "143quote",
};

// A word added here must not be one that a table keyword needs before a blank: with "on" in this
// list, "on 1" would shrink to "1" and entry 021 would never match.
static const char* const kNoiseWords[] = {"for", "with", "in"};

// Builds the normalised copy of `text` into out (capacity cap, NUL-ended):
// runs of characters below '!' become one blank, and a noise word followed
// by such a character is dropped with that one character.
static i32 gen_Normalise(const char* text, char* out, i32 cap)
{
    i32 n = 0;
    // Unsigned, so that bytes from 0x80 up compare above '!' and are copied instead of counting as
    // blanks.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && n < cap - 1) {
        if (*p < '!') {
            // Tabs and the line's "\r\n" also end up as one blank. A run at the very start leaves
            // its blank too, and no keyword begins with one.
            out[n++] = ' ';
            while (*p != 0 && *p < '!') ++p;
            continue;
        }
        bool skipped = false;
        for (const char* w : kNoiseWords) {
            size_t wl = strlen(w);
            // The blank must really be there: a noise word that ends the text is kept. For
            // "perform for fields" the four characters "for " go, which leaves "perform fields".
            if (strncmp(reinterpret_cast<const char*>(p), w, wl) == 0 && p[wl] != 0 && p[wl] < '!') {
                p += wl + 1;
                skipped = true;
                break;
            }
        }
        if (!skipped) out[n++] = (char)*p++;
    }
    out[n] = 0;
    return n;
}

i16 gen_LookupDirective(const char* text, i32* length)
{
    assert(text != nullptr && length != nullptr);
    if (text[0] >= '0' && text[0] <= '9') {
        i16 code = 0;
        int k = 0;
        // A character that is no digit adds nothing to the code but still counts in the length:
        // "7ab" gives code 7, length 3.
        for (; k < 3 && text[k] != 0; ++k)
            if (text[k] >= '0' && text[k] <= '9') code = (i16)(code * 10 + (text[k] - '0'));
        // Three characters, or fewer where the line ends sooner: the scan
        // never goes on past the line's end.
        *length = k;
        return code;
    }
    char copy[GEN_LINE_MAX + 1];
    i32 n = gen_Normalise(text, copy, (i32)sizeof copy);
    for (const char* entry : kDirectiveTable) {
        const char* keyword = entry + 3;
        i32 kl = (i32)strlen(keyword);
        // The length test comes first so that memcmp stays within the characters written to the
        // copy. Nothing is asked of what follows the keyword, so "panel-num(13:2)" matches
        // "panel-" with length 6.
        if (kl > n || memcmp(copy, keyword, kl) != 0) continue;
        i16 code = (i16)((entry[0] - '0') * 100 + (entry[1] - '0') * 10 + (entry[2] - '0'));
        *length = kl;
        if (code == GD_VAR0) {
            i32 v = 0, digits = 0;
            while (digits < 3 && copy[kl + digits] >= '0' && copy[kl + digits] <= '9') {
                v = v * 10 + (copy[kl + digits] - '0');
                ++digits;
            }
            // Variable codes lie in three ranges, because other directives hold the codes between
            // them: 7 gives 47, 15 gives 75, 25 gives 125.
            code = (i16)(v < 10 ? 40 + v : v < 20 ? 60 + v : 100 + v);
            *length = kl + digits;
        }
        return code;
    }
    return GD_NONE;
}

i16 gen_VariableNumber(i16 code)
{
    // Undoes the mapping in gen_LookupDirective, range by range: 47 gives 7, 75 gives 15, 125
    // gives 25. Both places must change together.
    if (code >= 40 && code <= 49) return (i16)(code - 40);
    if (code >= 70 && code <= 79) return (i16)(code - 60);
    if (code >= 120 && code <= 139) return (i16)(code - 100);
    return -1;
}

i16 gen_IsReferenceCode(i16 code)
{
    if (gen_VariableNumber(code) >= 0) return 1;
    switch (code) {
    case 26: case 30: case 32: case 34: case 54: case 101: case 107: case 110:
    case 112: case 114: case 115: case 116: case 119:
        return 1;
    default:
        return 0;
    }
}

i16 gen_IsReferenceValue(const char* text)
{
    i32 length = 0;
    // An unknown text comes back as GD_NONE, which is neither a variable nor a listed code, so the
    // answer is 0.
    return gen_IsReferenceCode(gen_LookupDirective(text, &length));
}

i16 gen_IsTransform(i16 code)
{
    // None of these codes has a keyword in the table, so the lookup yields them only for the
    // numeric form, such as "037".
    switch (code) {
    case 35: case 37: case 38: case 39: case 55: case 80: case 81: case 82: case 83: case 84:
    case 85: case 86: case 88: case 89: case 97: case 105:
        return 1;
    default:
        return 0;
    }
}
