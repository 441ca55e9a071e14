// The panel file compression utility: copies the records of a panel file
// into a new or existing target panel file, record by record, so that the
// target holds no free space; on the way it can check and repair panel
// records, check the source's free-space entries, copy one record under a
// new name and leave out menu records that no panel names. It reports in the log
// file "checked.log" or in message boxes captioned "Compression facility".
//
// The utility reads damaged files: every length taken from the file is
// checked before it is used, a record that cannot be read is reported and
// left out, and the source file is never written (except by the one run that
// asks for it: a single record copied under a new name into the same file).
#pragma once

#include "runtime/base/base.h"

// Exit status of a run.
enum PcStatus {
    PC_DONE = 0,      // every record walked was copied
    PC_FAILED = 1,    // the run could not start: a file could not be opened or
                      // created, or the target is the source
    PC_PARTIAL = 2,   // the run ended, but records were reported and left out
                      // (or could not be written)
};

// Options of the run (the letters of a first argument that begins with '-').
struct PcOptions {
    bool compress;    // 'c': check and repair panel records
    bool log;         // 'l': write "checked.log"
    bool menus;       // 'm': leave out the menu records that no panel names
    bool records_only;  // 'x': walk the records only, not the free-space entries
};

// ---------------------------------------------------------------------------
// Start-up: the code generator program's (codegen/cgmain.h cg_StartUp).

// The utility: options, source, target (default "checked.pan"), record name
// and new name from the arguments (argument 0 is not read); without
// arguments, or with options alone, the file dialog and three questions.
// Answers a PcStatus.
int pc_Main(int argc, char** argv);

// ---------------------------------------------------------------------------
// Record check

// Checks and repairs the panel record of `length` bytes at `record` in
// place (it only ever shrinks): reverts a v5 record that carries pre-v5
// values, fixes the whole-record length, cuts field records that reach past
// their section, drops the spare bytes of field texts, and sets the field
// offset table to where the records stand. A menu record is left as it is.
// Answers the new length, or -1 for a record that is neither a panel nor a
// menu record, or whose sections do not fit it.
i32 pc_CheckRecord(u8* record, i32 length);

// Where the panel's character part (PanelHeaderAttributes) begins in a
// record of `kind` (for a menu record, the menu name's place: pass kind 0);
// -1 when it and `need` bytes behind it do not lie within the record.
i32 pc_CharacterPart(const u8* record, i32 length, i16 kind, i32 need);

// ---------------------------------------------------------------------------
// Menus

// Notes the menu name of a panel record (kind 8 or 12; character part +8,
// at `character`) when it is not blank, once. Other records note nothing.
void pc_NoteMenu(const u8* record, i32 length, i32 character, i16 kind);

// Notes the menu names of every panel the current panel file holds (read
// in full, so that a menu name anywhere in a long header is found).
void pc_NotePanelMenus();

// True for a menu record (kind -1) whose name, `name`, no panel noted so far
// names.
bool pc_IsUnusedMenu(const char* name, const u8* record, i32 length);

// Forgets the menu names noted.
void pc_ForgetMenus();

// ---------------------------------------------------------------------------
// Log and messages

// Creates (empties) "checked.log" in the current directory. False when it
// cannot be created: the run then goes on without the log.
bool pc_OpenLog();
void pc_CloseLog();

// One line of the log (a line feed is added); nothing without the log.
void pc_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A report that goes to the log when logging, else into a message box
// captioned "Compression facility".
void pc_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message box through function code 48: with ask 0 the information icon
// and an OK button, else the question icon with Yes and No. Texts longer
// than a line of the block (80 characters) are cut. Answers 1 for Yes.
int pc_MessageBox(const char* text, const char* caption, int ask);
