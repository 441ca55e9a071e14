// Font and colour tables and the current font definition.
#include "runtime/store/fonttab.h"

#include <cassert>

FontRecord g_font = {};

i16 fnt_SplitDefRecord(u8* record, u8** lengths, u8** key, u8** data, u8** name)
{
    assert(record != nullptr);
    u8* l = record + FD_RECORD_LENGTH + 2;
    u8* k = l + rd_i16(l);
    u8* d = k + rd_i16(l + 2);
    u8* n = d + rd_i16(l + 4);
    if (lengths) *lengths = l;
    if (key) *key = k;
    if (data) *data = d;
    if (name) *name = n;
    return 0;
}

i16 fnt_SetDefParts(u8* record)
{
    g_font.record = record;
    fnt_SplitDefRecord(record, &g_font.lengths, &g_font.key, &g_font.style, &g_font.name);
    g_font.key_length = rd_i16(g_font.lengths + 2);
    g_font.style_length = rd_i16(g_font.lengths + 4);
    g_font.name_length = rd_i16(g_font.lengths + 6);
    return 0;
}
