// Fatal-error dump. The call runs unguarded: no crash dump is written.
#include "runtime/store/dump.h"

#include "runtime/api/dispatch.h"

i32 dump_CallMarked(i16 code, u8* block) { return api_Call(code, block); }
