// Colours of the current item as names or RGB values, colour style numbers,
// and the layout grid into which the panel's fields and static texts fall.
#pragma once

#include "codegen/loops.h"

// Codes 58, 59 (foreground / background colour name) and 108, 109 (six hex
// digits) of the current item; answers the characters written.
i32 gen_ColourDirective(i32 col, i16 code);

// Writes the colour `colour` of side 'f' or 'b': in name form (hex 0) or as
// six hex digits (hex 1).
i32 gen_WriteColour(i32 col, u8 colour, char side, i16 hex);

// Codes 80, 81, 82: the colour style number of a colour code.
i32 gen_ColourStyleNumber(u8 colour, i32 col, i16 code);

// Builds the column and row lists of the current panel (once per panel).
void gen_BuildGrid();

// Empties the span table (start of every field loop).
void gen_GridReset();

// Computes the grid values of item `index` of a fields-and-statics loop;
// the item is current (field, or static in static mode).
void gen_GridItem(const GenGridItem* items, i32 count, i32 index);

// Codes 92..96 and 99.
i32 gen_GridValue(i32 col, i16 code);
