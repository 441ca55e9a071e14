// The code generator program: its command line, its dialogs and the hooks
// that tie the generation run to the engine through the in-process call.
//
//   pangen file.pan [name | * | container | CONTAINER] [template]
//
// No panel name, or "*", generates every panel but toolbar panels ("$tbar"
// names); "container" or "CONTAINER" every container panel; a name that
// panel alone. The template defaults to "kdl.cbx".
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// What cg_Main answers: the program's exit status.
enum {
    CG_OK = 0,         // every panel asked for was generated
    CG_FAILED = 1,     // a file could not be opened, a panel was not found,
                       // a template failed or a layout overflowed
    CG_CANCELLED = 2,  // the user left a dialog without choosing
};

enum { CG_MAX_ARGS = 9 };

// Splits a command line the way the program reads it: words separated by
// characters below '!', a word beginning with a double quote running to
// the next double quote (without the quotes). `buffer` receives the words
// (at least strlen(line) + 1 bytes); argv[0] is an empty text. Answers the
// argument count (at most CG_MAX_ARGS words after argv[0]).
int cg_SplitCommandLine(const char* line, char* buffer, char** argv);

// The program. Answers CG_OK, CG_FAILED or CG_CANCELLED.
int cg_Main(int argc, char** argv);

// The start-up the generator program and the compression utility share:
// 0 at once when a previous instance is given; otherwise keeps the
// instance as the engine's module, splits the command line
// (cg_SplitCommandLine) and answers what `run` answers for the words.
int cg_StartUp(HINSTANCE instance, HINSTANCE previous, const char* command_line, int (*run)(int, char**));

// The generator's message box through function code 48: icons 'b', 's',
// 'i', 'q'; buttons 'y' Yes/No, 'n' Yes/No with No as default, 'r'
// Retry/Cancel, else OK; a cancel flag 'y' adds Cancel. Answers the
// result letter ('y' Yes).
char cg_ShowMessageBox(const char* text, const char* caption, char icon, char buttons, char cancel);

// Reads the definition of the panel named in the definition block again
// (function code 6). The code's result.
i16 cg_ReloadPanelDef();

// Mode 't': to the toolbar panel that the definition names (0; -1 when it
// names none or it cannot be loaded). Other modes: back to the generated
// panel, writing the toolbar panel back once when asked.
i16 cg_SwitchToolbarPanel(char mode);

// The dialogs of a run without arguments: the panel ("$openpan") and the
// template ("$generat") from the editor's panel file. Answers the ending
// key (13 Enter, 27 Escape), 0 when that panel file cannot be opened.
i16 cg_PickPanelAndOutput(char* panel_name, char* template_name);
