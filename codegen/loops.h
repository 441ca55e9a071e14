// Template sources, collected blocks and the block runner; the loops over
// statics, groups, repeat groups and fields with their sections and filler;
// the loop until exit, the toolbar block and the target files.
//
// A loop collects its block (the lines up to its end) from the current
// source into the next slot once, then runs it from memory once per item.
// The slot number is the nesting depth of the block being run; slot 0 is the
// template itself, read through the run's reader.
#pragma once

#include "codegen/executor.h"

// Forgets every collected block and the loop state (start of a run).
void gen_FreeSlots();
void gen_ResetLoops();

// Reads the next line of the current source into buf (GEN_LINE_MAX bytes);
// 1 read, 0 the source has ended.
i16 gen_ReadLine(char* buf);

// Writes the output line's first `length` bytes to the output file when one
// is open (with the join flag: without its line end); clears the join flag.
void gen_WriteLine(i32 length);

// Runs lines of the current source until its end or a block end (end-perform,
// end-if, code 53, end-toolbar). Mode 1 writing on, 0 off, 2 waiting for
// else. 0, or -1 when a nested block failed.
i32 gen_RunBlock(i16 mode);

// Collects the block that follows in the current source, up to `end_code`
// (8 or 53) at depth 0, into the next slot and makes it current. Answers the
// previous slot number, or -1 (with the message "Failed to open temp file")
// when nesting is too deep or the block is too large.
i32 gen_CollectBlock(i16 end_code);

// Rewinds the current slot for the next pass (its first pass is over).
void gen_RewindSlot();

// Frees the current slot and makes `previous` current.
void gen_LeaveSlot(i32 previous);

// The loops. Each answers 0 (nothing written), or -1 when its block failed.
i32 gen_ItemLoop(i16 code, i16 write);    // 33 statics, 57 groups, 106 repeat groups
i32 gen_FieldLoop(i16 code, i16 write);   // 7, 18, 19, 56, 91, 117
i32 gen_UntilExitLoop(i16 write);         // 51
i32 gen_ToolbarBlock(i16 write);          // 60
i32 gen_PanelAndSubpanels(i16 write);     // 111
i32 gen_LanguageBlock(const char* line, i32* pos, i16 write);  // 142

// Codes 0 and 29: closes the output file and opens the one the rest of the
// line names. Answers 0.
i32 gen_NewFile(const char* line, i32* pos, i32 col, i16 code, i16 write);

// One item of a fields-and-statics loop as the grid needs it.
struct GenGridItem {
    u8 is_static;
    i32 at;     // static: offset in the statics section; field: its id
    i16 row;
    i16 column;
};
