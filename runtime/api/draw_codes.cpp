// Handlers of the drawing codes.
#include "runtime/api/draw_codes.h"

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"

// Takes the rectangle from part 1 of the block and answers what dc_InvertRect returns.
i16 api_InvertRectangle(u8* block)
{
    BlockView view;
    if (blk_Open(block, &view) != 0) return 1;
    i32 length = 0;
    const u8* part = blk_Part(&view, 1, &length);
    // 10 bytes cover the skipped word and four i16 values.
    if (part == nullptr || length < 10) return 1;
    return dc_InvertRect(rd_i16(part + 2), rd_i16(part + 4), rd_i16(part + 6), rd_i16(part + 8));
}
