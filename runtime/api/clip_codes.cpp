// Handlers of the clipboard codes: the block passes to the clipboard service
// as it stands.
#include "runtime/api/clip_codes.h"

#include "runtime/draw/draw.h"

i16 api_CopyToClipboard(u8* block) { return clip_CopyText(block); }

i16 api_PasteFromClipboard(u8* block) { return clip_PasteText(block); }
