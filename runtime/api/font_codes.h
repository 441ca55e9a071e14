// Handlers of the font and colour codes: the font and colour tables of the
// fonts file (runtime/store/fonttab.h).
#pragma once

#include "runtime/base/base.h"

// Code 30: adds or updates a font definition from the block (a definition
// record with the return field in place of the record length); id 0 takes
// the id of an equal definition or the lowest free one, written back into
// the block. 0; 1 for a refused block or when every id is taken.
i16 api_PutFont(u8* block);

// Code 31: copies the font definition with the block's id into the block.
// 0; 1 for an id below 1 or not defined.
i16 api_GetFont(u8* block);

// Code 32: writes the font table as "fontsrec" into the fonts file, created
// when absent; the current panel file stays current. 0, or non-zero when
// the file could not be opened, created or written.
i16 api_SaveFonts(u8* block);

// Code 122: deletes the font definition whose id is the block's first
// numeric value. 0; 1 for an id below 1, not defined or a malformed block.
i16 api_DeleteFont(u8* block);

// Code 40: adds or finds a colour definition (id 0: a system-colour pair's
// fixed id, an equal definition's id, or the lowest free id 11..250, written
// back). 0; 1 for a refused block or when every id is taken.
i16 api_PutColour(u8* block);

// Code 45: copies the colour definition with the block's id into the block;
// ids below 11 answer the built-in pair. 0; 1 not found.
i16 api_GetColour(u8* block);

// Code 41: writes the colour table as "colorrec" into the fonts file, as
// code 32 does.
i16 api_SaveColours(u8* block);

// Code 123: deletes the colour definition whose id is the block's first
// numeric value. 0; 1 for a fixed id (below 11), not defined or a malformed
// block.
i16 api_DeleteColour(u8* block);
