// The directive executor: what each value directive writes into the output
// line, record references, literal forms, conditions, variables, set and the
// value transforms; and the generator state they share with the loops.
//
// The executor writes at a given column of the output line and answers the
// number of characters it wrote there: 0 ends the line (a control line, or a
// value that came out empty), a negative value passes up a block that failed.
// Every write is bounded by the output line's capacity; every record
// reference is checked against the part it reads, and one that leaves its
// part writes nothing.
#pragma once

#include <cstdio>

#include "codegen/template.h"
#include "runtime/base/base.h"

enum {
    GEN_VAR_MAX = 80,           // characters of a variable at most
    GEN_SLOTS = 20,             // slot 0 is the template, 1..19 collected blocks
    GEN_COLLECT_MAX = 1048576,  // bytes of one collected block at most
    GEN_DEF_TABLE = 30,         // the panel definition block's table {30, 48, 76, 2500}
    GEN_DEF_NUMERIC = 48,
    GEN_DEF_CHARACTER = 76,
    GEN_DEF_TEXTS = 2500,
    GEN_DEF_SIZE = 2 + GEN_DEF_TABLE + GEN_DEF_NUMERIC + GEN_DEF_CHARACTER + GEN_DEF_TEXTS,
    GEN_NAME_MAX = 79,          // characters of a target file name at most
    GEN_UNTIL_EXIT_CAP = 10000, // passes of a "perform until exit" loop at most
};
static_assert(GEN_DEF_SIZE <= 3000, "the definition fits the caller's 3000-byte block");

// Reads the next template line into buf (cap bytes, NUL-ended, line end
// kept); 1 when a line was read, 0 at the end of the template.
typedef i16 (*GenLineReader)(void* context, char* buf, i32 cap);

// Where the run changes what the generator does. Every entry is filled.
struct GenHooks {
    // A message box: icon 's' stop, 'i' information, 'q' question, 'b'
    // exclamation; buttons 'n' Yes/No with No as default, 'y' Yes/No, else
    // OK. Answers 'y' for Yes.
    char (*ShowMessage)(const char* text, const char* caption, char icon, char buttons);
    // Switches to the panel's toolbar panel (mode 't', answers 0, or -1 when
    // there is none) and back (other modes).
    i16 (*SwitchToolbar)(char mode);
    // Reads the definition of the panel named in the definition block again.
    i16 (*ReloadPanelDef)();
    // The file-name directive's text: the panel file name; answers its length.
    i16 (*GetFileName)(char* out, i16 cap);
    // Progress after each new output file (and code 20).
    void (*ShowProgress)();
};

// The generator state. One instance: g_gen. The run sets the output line,
// the definition, the menu block and the template reader, resets the
// per-panel fields (gen_BeginPanel) and runs the template (gen_RunBlock).
struct GenState {
    // Output line: the caller's buffer and its capacity.
    u8* out;
    i32 out_cap;
    // The generated panel's definition (function code 6) and menu block,
    // with the sizes of their buffers: no part is read beyond them.
    u8* def;
    i32 def_size;
    u8* menu;
    i32 menu_size;
    // Sources: slot 0 is the template, read through the reader.
    GenLineReader reader;
    void* reader_context;
    i16 slot;                      // the current source
    i16 first_pass[GEN_SLOTS];
    // Variables and run-wide flags.
    char vars[GEN_VAR_COUNT][GEN_VAR_MAX + 1];
    u8 no_sp_lv;
    u8 trace;
    u8 exit_state;
    // Per panel.
    u8 underscore;
    u8 join;
    u8 unique_offset;
    u8 grid_built;
    char decimal;
    i16 container_window;
    // Loop state that the executor reads.
    u8 static_mode;
    i16 loop_flags;                // 1 field loop, 2 static loop, 4 group loop
    i32 filler;                    // gap before the current field; -1 an overlap
    i32 item_index;                // position of the innermost item loop (0 the first)
    u8 sub_kind;
    char parent_name[8];
    i16 subpanel_depth;
    // The current repeat group: offset of its record in the repeats
    // section + 1 (0 none).
    i32 repeat_at;
    // Output file and its line counter.
    FILE* out_file;
    i16 line_count;
    char out_name[GEN_NAME_MAX + 1];
};

extern GenState g_gen;
extern GenHooks g_genHooks;

// Resets the whole state as at program start (variables empty, flags off,
// no output file) and the hooks to this program's own.
void gen_ResetState();

// Takes the hooks of `hooks` that are not null.
void gen_InstallHooks(const GenHooks* hooks);

// The per-panel start of a run: clears the unique-offset, underscore and
// grid-built flags, takes the decimal character and the container window id
// (`container_window`), makes the template the current source.
void gen_BeginPanel(i16 container_window);

// Executes the directive at line[*pos] ('$'), writing at column `col`; moves
// *pos behind it. `write` is on when the line will be written. *cont is set
// only by code 104. Answers the characters written, 0 to end the line, or
// -1 when a block failed.
i32 gen_ExecuteDirective(const char* line, i32* pos, i32 col, i16 write, i16* cont);

// Evaluates the condition behind an if (or, with mode 3, an or) whose
// directive ended at line[*pos]. Mode 3 answers 1 true / 0 false; other
// modes (the write flag) run the condition's block and answer 0, or -1.
i32 gen_Condition(const char* line, i32* pos, i32 col, i16 mode, i16 numeric_form);

// Writers into the output line at col; each answers the characters written.
i32 gen_WriteNumber16(i32 col, i16 v);
i32 gen_WriteUnsigned16(i32 col, u16 v);
i32 gen_WriteNumber32(i32 col, i32 v);
i32 gen_WriteText(i32 col, const u8* p, i32 n);
i32 gen_PutBytes(i32 col, const void* p, i32 n);

// The decimal digits of a text read as a signed 32-bit number: "-"
// anywhere makes it negative; digits beyond the range saturate.
i32 gen_TextNumber(const char* p, i32 n);

// The first byte a literal form stands for (X'hh', SP, LV), or -1.
i32 gen_LiteralByte(const char* p, i32 n);

// Sets the current repeat group by id from the panel's repeats section (0
// or absent: none). 0 found, -1 none.
i16 gen_SelectRepeat(i16 id);
// The current repeat group's record, or null.
u8* gen_CurRepeat();

// A numeric word of a length-table record's part `k` (1 numeric), 0 when the
// record does not hold it.
i16 gen_RecordWord(const u8* record, i32 record_length, int part, int offset);
