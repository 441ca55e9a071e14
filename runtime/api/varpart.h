// Handle text of a large variable part: a variable part too long for a
// caller's part is copied into engine memory and stands in the block as a
// short handle text that names the copy.
#pragma once

#include "runtime/base/base.h"

// 118 characters: up to 100 bytes of the data, '@', '=', the copy's length
// and address as 8 lower-case hex digits each (bytes in memory order).

enum { VAR_HANDLE_LEN = 118, VAR_HANDLE_DATA = 100 };

// mode >= 0: copies *length bytes from *data + mode into engine memory, fills
//            the handle buffer, points *data at it and answers 118.
// mode -1:   forgets the remembered copy; when *data holds a handle of a copy
//            this engine made and still holds, decodes it into *data and
//            *length and remembers that copy; answers 0.
// mode -2:   1 when *data holds a handle of such a copy, else 0.
// mode -3:   when *data holds a handle and a copy is remembered, frees that
//            copy once and forgets it; answers 0.
// Only copies made here are decoded or freed: a handle text naming any other
// address is not a handle.
i32 api_VarPartHandle(u8** data, i32 mode, u32* length);

// Frees every copy the engine still holds (end of the run).
void api_FreeVarPartCopies();
