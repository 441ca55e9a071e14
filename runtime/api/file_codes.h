// Handlers of the file codes of the call interface: the caller's file
// locator.
#pragma once

#include "runtime/base.h"

// Code 126: registers the caller's file locator, whose 32-bit address stands
// at +0 (0 keeps the locator already registered), and stops the short error
// reports. The block holds the address, not a return field, so the answer is
// -1 and the block stays as it is; 1 for a null block.
i16 api_SetFileLocator(u8* block);
