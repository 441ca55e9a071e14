// Font and colour code handlers.
#include "runtime/api/font_codes.h"

#include "runtime/base/block.h"
#include "runtime/store/fonttab.h"

// The first i16 of the block's first part; false for a malformed block or a
// first part too short to hold it.
static bool api_FirstNumber(u8* block, i16* value)
{
    BlockView view;
    if (block == nullptr || blk_Open(block, &view) != 0) return false;
    i32 length = 0;
    u8* part = blk_Part(&view, 1, &length);
    if (part == nullptr || length < 2) return false;
    *value = rd_i16(part);
    return true;
}

i16 api_PutFont(u8* block) { return fnt_PutFontDef(block); }

i16 api_GetFont(u8* block) { return fnt_GetFontDef(block); }

i16 api_SaveFonts(u8*) { return fnt_SaveTable(FNT_FONTS); }

i16 api_DeleteFont(u8* block)
{
    i16 id = 0;
    if (!api_FirstNumber(block, &id)) return 1;
    return fnt_DeleteFontDef(id);
}

i16 api_PutColour(u8* block) { return fnt_PutColourDef(block); }

i16 api_GetColour(u8* block) { return fnt_GetColourDef(block); }

i16 api_SaveColours(u8*) { return fnt_SaveTable(FNT_COLOURS); }

i16 api_DeleteColour(u8* block)
{
    i16 id = 0;
    if (!api_FirstNumber(block, &id)) return 1;
    return fnt_DeleteColourDef(id);
}
