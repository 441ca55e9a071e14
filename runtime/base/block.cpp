// Parameter blocks: checked views, the copy rule, converse layout, handles.
#include "runtime/base/block.h"

#include <cassert>
#include <vector>


// ---------------------------------------------------------------------------
// General blocks

i16 blk_Open(u8* block, BlockView* view)
{
    // The view is filled in before any check, so after a failure it has no parts and blk_Part
    // answers null for every number.
    view->block = block;
    view->table_length = 0;
    view->part_count = 0;
    if (block == nullptr) return 1;
    i16 tl = rd_i16(block + 2);
    if (tl < 2 || (tl & 1) != 0) return 1;
    // The table length counts its own two bytes: a length of 10 means four part lengths, and a
    // length of 2 means a block without parts.
    i16 count = (i16)(tl / 2 - 1);
    i32 total = 0;
    for (int k = 1; k <= count; ++k) {
        i16 len = rd_i16(block + 2 + 2 * k);
        if (len < 0) return 1;
        total += len;
        if (total >= BLK_MAX_TOTAL) return 1;
    }
    view->table_length = tl;
    view->part_count = count;
    return 0;
}

i16 blk_PartLength(const BlockView* view, int k)
{
    if (k < 1 || k > view->part_count) return 0;
    return rd_i16(view->block + 2 + 2 * k);
}

u8* blk_Part(const BlockView* view, int k, i32* length)
{
    *length = 0;
    if (k < 1 || k > view->part_count) return nullptr;
    // Parts lie back to back behind the table. With a table length of 8 and parts of 40, 30 and 12
    // bytes, part 3 starts at 2 + 8 + 40 + 30 = 80.
    i32 offset = 2 + view->table_length;
    for (int j = 1; j < k; ++j) offset += blk_PartLength(view, j);
    i16 len = blk_PartLength(view, k);
    // An empty part answers null just like an absent one, so callers need only one test.
    if (len == 0) return nullptr;
    *length = len;
    return view->block + offset;
}

i32 blk_CopyPart(u8* dst, i32 dst_len, const u8* src, i32 src_len, int fill)
{
    if (dst_len < 0 || dst == nullptr) dst_len = 0;
    if (src_len < 0 || src == nullptr) src_len = 0;
    i32 n = dst_len < src_len ? dst_len : src_len;
    // The two areas may overlap, hence memmove.
    if (n > 0) memmove(dst, src, (size_t)n);
    // A negative fill leaves the rest of the destination as it was. The return value counts copied
    // bytes only, not filled ones.
    if (fill >= 0 && dst_len > n) memset(dst + n, fill, (size_t)(dst_len - n));
    return n;
}

void blk_CopyParts(const BlockView* dst, const BlockView* src, int fill)
{
    // Parts that only one side has are left alone. A shared part that is empty in the source still
    // gets the fill over its whole length.
    int count = dst->part_count < src->part_count ? dst->part_count : src->part_count;
    for (int k = 1; k <= count; ++k) {
        i32 dl = 0, sl = 0;
        u8* d = blk_Part(dst, k, &dl);
        u8* s = blk_Part(src, k, &sl);
        blk_CopyPart(d, dl, s, sl, fill);
    }
}

u8* blk_Text(u8* block, i16* length)
{
    *length = 0;
    if (block == nullptr) return nullptr;
    i16 n = rd_i16(block + 2);
    if (n < 0) return nullptr;
    *length = n;
    return block + 4;
}

// ---------------------------------------------------------------------------
// Converse block

static ConverseLayout s_converse;

// The i16 table entry at byte offset `at`, or 0 when the table ends before it.
static i16 cnv_Entry(const u8* block, i16 table_length, int at)
{
    // The table ends at byte 2 + table_length. With a length of 8 an entry at 8 is still read,
    // while one at 10 gives 0, so a caller with a shorter table simply has empty areas.
    if (at + 2 > 2 + table_length) return 0;
    return rd_i16(block + at);
}

i16 blk_OpenConverse(u8* block, ConverseLayout* out)
{
    // Nothing is written to the layout until all checks have passed, so a refused block leaves it
    // all zeros.
    memset(out, 0, sizeof *out);
    if (block == nullptr) return 1;
    i16 tl = rd_i16(block + CNV_TABLE_LENGTH);
    if (tl < 2 || (tl & 1) != 0) return 1;

    i16 key = cnv_Entry(block, tl, CNV_KEY_LENGTH);
    i16 names = cnv_Entry(block, tl, CNV_NAMES_LENGTH);
    i16 pos = cnv_Entry(block, tl, CNV_POSITION_LENGTH);
    i16 open = cnv_Entry(block, tl, CNV_OPEN_FLAGS_LENGTH);
    if (key < 0 || names < 0 || pos < 0 || open < 0) return 1;

    i32 area[5];
    for (int i = 0; i < 5; ++i) {
        area[i] = cnv_Entry(block, tl, CNV_AREA1_LENGTH + 2 * i);
        if (area[i] < 0) return 1;
    }
    // 32-bit lengths of areas 1 to 3, read only when the short one is 0 and
    // the table reaches the long word.
    for (int i = 0; i < 3; ++i) {
        int at = CNV_AREA1_LENGTH32 + 4 * i;
        // The same as at + 4 <= 2 + tl: all four bytes of the long length must lie inside the
        // table.
        if (area[i] == 0 && tl > at + 1) {
            area[i] = rd_i32(block + at);
            if (area[i] < 0) return 1;
        }
    }

    i32 total = (i32)key + names + pos + open;
    for (int i = 0; i < 5; ++i) {
        // Compared with the room left before adding, because a 32-bit length could overflow the
        // sum.
        if (area[i] >= BLK_MAX_TOTAL - total) return 1;
        total += area[i];
    }

    // From here p walks the areas in their stored order. An empty one gets a null pointer and does
    // not move p, so this order must match the block's layout.
    u8* p = block + 2 + tl;
    out->block = block;
    out->table_length = tl;
    out->key_length = key;
    out->key_area = key > 0 ? reinterpret_cast<ConverseKeyArea*>(p) : nullptr;
    p += key;
    out->names_length = names;
    out->names = names > 0 ? reinterpret_cast<ConverseNames*>(p) : nullptr;
    p += names;
    out->position_length = pos;
    out->position = pos > 0 ? reinterpret_cast<ConversePosition*>(p) : nullptr;
    p += pos;
    out->open_flags_length = open;
    out->open_flags = open > 0 ? reinterpret_cast<ConverseOpenFlags*>(p) : nullptr;
    p += open;
    for (int i = 0; i < 5; ++i) {
        out->area_length[i] = area[i];
        out->area[i] = area[i] > 0 ? p : nullptr;
        p += area[i];
    }
    return 0;
}

i16 api_SetConverseBlock(u8* block)
{
    // Parsed into a local first, so a malformed block leaves the current layout unchanged. The
    // layout kept points into the caller's block, which must therefore stay in place while it is
    // current.
    ConverseLayout layout;
    if (blk_OpenConverse(block, &layout) != 0) return 1;
    s_converse = layout;
    return 0;
}

// Never null; until a block has been accepted, its pointers are null and its lengths 0.
const ConverseLayout* api_CurrentConverse() { return &s_converse; }

static char s_frameConverseFlag = 0;

char api_FrameConverseFlag() { return s_frameConverseFlag; }
void api_SetFrameConverseFlag(char flag) { s_frameConverseFlag = flag; }
