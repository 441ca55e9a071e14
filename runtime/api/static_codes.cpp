// Static item code handlers.
#include "runtime/api/static_codes.h"

#include "runtime/base/block.h"
#include "runtime/store/panel.h"
#include "runtime/store/statics.h"

// Passes put, get and delete to the statics store and keeps the cursor of the walk over the
// current panel's items. The cursor rests on the item returned last and steps past it only on the
// next call, using the length the item has then. A return field of -1 or the end of the run puts
// it back at 0.
static i16 s_iterOffset = 0;     // byte offset into the statics section
static bool s_iterReturned = false;  // an item was returned at s_iterOffset

i16 api_PutStatic(u8* block) { return sta_Put(block); }

i16 api_GetStatic(u8* block) { return sta_Get(block); }

i16 api_DeleteStatic(u8* block) { return sta_Delete(block); }

void api_ResetStaticIteration()
{
    s_iterOffset = 0;
    s_iterReturned = false;
}

i16 api_GetNextStatic(u8* block)
{
    BlockView view;
    if (blk_Open(block, &view) != 0) return 1;
    u8* object = pnl_Current();
    if (object == nullptr) return 1;
    i32 section = pnl_SectionLength(object, PSEC_STATICS);
    i16 length = (i16)(section < 0 ? 0 : section > 0x7FFF ? 0x7FFF : section);
    if (rd_i16(block) == -1) api_ResetStaticIteration();
    else if (s_iterReturned) {
        i16 last = sta_Nth(length, s_iterOffset);
        s_iterOffset = (i16)(s_iterOffset + last);
        s_iterReturned = false;
        if (last == 0) return 1;
    }
    i16 here = sta_Nth(length, s_iterOffset);
    if (here == 0) return 1;
    s_iterReturned = true;
    i32 numeric_length = 0;
    u8* numeric = blk_Part(&view, 1, &numeric_length);
    const u8* stored = sta_CurNumeric();
    i32 stored_length = sta_Current().numeric_length;
    // A word is written only where the caller's numeric part has room; one the stored item lacks
    // becomes 0.
    for (int k = 0; k < 3; ++k)
        if (2 * k + 2 <= numeric_length) wr_i16(numeric + 2 * k, 2 * k + 2 <= stored_length ? rd_i16(stored + 2 * k) : 0);
    return sta_CopyOut(block);
}
