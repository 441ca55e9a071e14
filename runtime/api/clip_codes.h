// Handlers of the clipboard codes 53 and 54.
#pragma once

#include "runtime/base/base.h"

// Code 53: puts the block's text on the clipboard as CF_TEXT (clip_CopyText,
// runtime/draw/draw.h). 0; 1 when the clipboard cannot be opened or the
// block is malformed.
i16 api_CopyToClipboard(u8* block);

// Code 54: copies the clipboard's CF_TEXT into the block's text area up to
// its capacity and sets the text length (clip_PasteText). 0; 1 when the
// clipboard cannot be opened or holds no text (the block is left alone).
i16 api_PasteFromClipboard(u8* block);
