// Fatal-error dump and the exception guard around a runtime call.
#pragma once

#include "runtime/base.h"

// Runs function `code` with `block` through the in-process call, marking the
// stack position for the dump; answers the call's result.
i32 dump_CallMarked(i16 code, u8* block);
