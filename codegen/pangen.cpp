// The code generator program's entry: splits the command line and runs the
// program; the exit status says whether the run worked.
#include <windows.h>

#include <cstring>
#include <vector>

#include "codegen/cgmain.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int)
{
    if (previous != nullptr) return 0;
    (void)instance;
    const char* line = command_line != nullptr ? command_line : "";
    std::vector<char> buffer(strlen(line) + 2 + CG_MAX_ARGS + 1, 0);
    char* argv[CG_MAX_ARGS + 2] = {};
    int argc = cg_SplitCommandLine(line, buffer.data(), argv);
    return cg_Main(argc, argv);
}
