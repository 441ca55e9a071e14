// Field-group code handlers.
#include "runtime/api/group_codes.h"

#include "runtime/base/block.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"

// ---------------------------------------------------------------------------
// Field groups
// ---------------------------------------------------------------------------

static i16 s_groupIterOffset = 0;        // byte offset into the groups section
// Tells the next call to step past the group at the offset before reading. It is false after a
// reset and after a call that found no further group.
static bool s_groupIterReturned = false;  // a group was returned at that offset

i16 api_PutGroup(u8* block) { return grp_Put(block); }

i16 api_GetGroup(u8* block) { return grp_Get(block); }

i16 api_DeleteGroup(u8* block) { return grp_Delete(block); }

void api_ResetGroupIteration()
{
    s_groupIterOffset = 0;
    s_groupIterReturned = false;
}

// Writes the next group's id into the block and lets grp_Get fill in the rest. A return field of
// -1 on entry restarts the walk. With groups of 40 and 30 bytes, the calls look at offsets 0, 40
// and 70; the last finds nothing and answers 1.
i16 api_GetNextGroup(u8* block)
{
    BlockView view;
    if (blk_Open(block, &view) != 0 || view.part_count < 3) return 1;
    u8* object = pnl_Current();
    if (object == nullptr) return 1;
    i32 section = pnl_SectionLength(object, PSEC_GROUPS);
    // Offsets are i16, so the length is held within 0 to 32767: a failed lookup of -1 becomes 0
    // and 40000 becomes 32767.
    i16 length = (i16)(section < 0 ? 0 : section > 0x7FFF ? 0x7FFF : section);
    // Walking with grp_Nth moves the current group, so the caller's is put back on each path out
    // from here.
    CurrentGroup saved = grp_Current();
    if (rd_i16(block) == -1) {
        api_ResetGroupIteration();
    } else if (s_groupIterReturned) {
        i16 last = grp_Nth(length, s_groupIterOffset);
        s_groupIterReturned = false;
        if (last == 0) {
            grp_Restore(saved);
            return 1;
        }
        s_groupIterOffset = (i16)(s_groupIterOffset + last);
    }
    i16 here = grp_Nth(length, s_groupIterOffset);
    if (here == 0) {
        grp_Restore(saved);
        return 1;
    }
    s_groupIterReturned = true;
    i32 numeric_length = 0;
    u8* numeric = blk_Part(&view, 1, &numeric_length);
    if (numeric_length < 2) {
        grp_Restore(saved);
        return 1;
    }
    // The id has to be read before the restore, while the group found is still the current one.
    wr_i16(numeric + GN_ID, grp_Num(GN_ID));
    grp_Restore(saved);
    return grp_Get(block);
}

// ---------------------------------------------------------------------------
// Repeat groups
// ---------------------------------------------------------------------------

#include "runtime/store/scroll.h"

i16 api_PutRepeat(u8* block) { return rpt_Put(block); }

i16 api_GetRepeat(u8* block) { return rpt_Get(block); }

i16 api_DeleteRepeat(u8* block)
{
    // The result of rpt_Delete isn't passed on; the caller gets 0 in every case.
    rpt_Delete(block);
    return 0;
}

i16 api_SetRepeatScroll(u8* block) { return rpt_SetPosition(block); }

i16 api_GetRepeatScroll(u8* block) { return rpt_GetPosition(block); }
