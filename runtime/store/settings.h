// Settings: the in-memory settings text, the settings file and the
// environment, and the one-entry cache of the last value found.
//
// A setting is a three-letter key written "?XXX"; it is looked up as the
// program prefix followed by the three letters (WTNDIR for ?DIR).
#pragma once

#include "runtime/base/base.h"

enum { CFG_TEXT_MAX = 512, CFG_VALUE_MAX = 511 };

// The value of a setting ("?XXX"), NUL-terminated, valid until the next
// lookup; null when no source has it. A name without '?' is read from the
// environment under that very name. "?CFG" only opens the settings file.
const char* cfg_GetSetting(const char* name);

// Opens the settings file when it is not open and not marked missing;
// answers its slot or -1.
i16 cfg_OpenSettingsFile();

// Closes the settings file, clears the missing mark, forgets the settings
// text and empties the cache (end of the run).
void cfg_CloseSettingsFile();

// Sets the in-memory settings text (at most 512 bytes), empties the cache,
// opens the settings file and marks the lazily read settings unread.
// Answers 0.
i16 cfg_SetSettingsText(const u8* text, i16 n);

// The next block of the search: block 1 is the settings text (skipped when
// empty), then the settings file from its start in blocks of 512 bytes.
// Writes up to 512 bytes and their count; answers 1 when nothing is left.
i16 cfg_ReadSettingsBlock(i16 number, u8* buffer, i16* length);

// How many times the sources have been scanned (the cache's effect, for tests).
i32 cfg_ScanCount();

// Function code 92: TextBlock with the settings text.
i16 api_SetSettingsText(u8* block);

// Function code 147: TextBlock with a name, answered in place.
i16 api_GetSetting(u8* block);
