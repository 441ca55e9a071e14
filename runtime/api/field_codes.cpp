// Field definition code handlers.
#include "runtime/api/field_codes.h"

#include "runtime/fields/field.h"
#include "runtime/fields/fieldput.h"

i16 api_PutField(u8* block) { return fld_PutDefinition(block); }

i16 api_GetField(u8* block) { return fld_GetDefinition(block); }

i16 api_DeleteField(u8* block)
{
    if (!fld_IsWellFormedBlock(block)) return 1;
    i16 id = rd_i16(block + FR_TABLE + rd_i16(block + FR_TABLE));
    if (id < 0 || id > FLD_ID_MAX) return 1;
    fld_Delete(block);
    return 0;
}
