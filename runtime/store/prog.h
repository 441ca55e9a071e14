// Program identity: the three-letter program prefix and the version text.
//
// The prefix names the setting keys, trace files, fonts file and plug-in
// libraries of the running program; every deliverable starts with its own
// (the engine's default is "WTN"; the editor library sets "KDL" when it
// loads). Function code 86 replaces it for everyone.
#pragma once

#include "runtime/base/base.h"

// The shared prefix buffer: three characters and a NUL.
const char* prg_GetPrefix();

// Replaces the prefix with the three bytes at `letters`. The prefix ends up
// in file names, library names and setting keys, so only ASCII letters and
// digits are taken: anything else answers 1 and keeps the old prefix.
// Result 0 when replaced.
i16 prg_SetPrefix(const char* letters);

// The version text "5.2.91", NUL-terminated.
const char* prg_GetVersion();
