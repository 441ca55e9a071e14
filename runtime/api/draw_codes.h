// Handlers of the drawing codes: inverting a rectangle (144).
#pragma once

#include "runtime/base/base.h"

// Code 144: inverts a rectangle of the current window. The block is a
// length-table block whose first part holds a word that is not read, then
// the i16 row, column, width and height (sizes in tenths of a cell). 0; 1
// for a malformed block or a first part too short for the four values.
i16 api_InvertRectangle(u8* block);
