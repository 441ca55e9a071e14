// File code handlers.
#include "runtime/api/file_codes.h"

#include "runtime/api/trace.h"
#include "runtime/draw/draw.h"

i16 api_SetFileLocator(u8* block)
{
    if (block == nullptr) return 1;
    FileLocator locator = reinterpret_cast<FileLocator>(static_cast<uintptr_t>(rd_u32(block)));
    wu_SetFileLocator(locator);
    api_ClearShortErrorMode();
    return -1;
}
