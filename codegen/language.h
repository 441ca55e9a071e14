// Per-language generation (directive 142) and the translation file it reads.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/executor.h"

enum {
    GEN_LANGUAGES = 20,          // language numbers 00 to 19
    GEN_TRANSLATION_LINE = 79,   // characters of a line; longer lines come in pieces
};

// Reads a translation file: every line (in pieces of at most 79
// characters) without its trailing blanks and control characters, and the
// language numbers its translation lines use. Answers 0.
i16 gen_ReadTranslations(FILE* f, std::vector<std::string>* lines, bool marks[GEN_LANGUAGES]);

// The translation of a static text for `language`: the first source line
// whose text equals the static's text without its outer blanks, or begins
// it followed by two blanks, and its translation line of that number. True
// with *out the new text; false when the text stays as it is.
bool gen_Translate(const std::vector<std::string>& lines, int language, const std::string& text,
                   std::string* out);
