// The compression utility's start-up: the command line split into words and
// handed to the run; the run's status is the exit status.
#include <windows.h>

#include <cstring>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/windows/layer.h"
#include "tools/pancomp/pancomp.h"

enum { PC_MAX_WORDS = 9 };

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int)
{
    if (previous != nullptr) return 0;
    wp_SetModuleInstance(instance);
    api_RegisterCalls();
    std::vector<char> line(command_line != nullptr ? strlen(command_line) + 1 : 1, 0);
    if (command_line != nullptr) memcpy(line.data(), command_line, line.size());
    char* argv[PC_MAX_WORDS + 1];
    int argc = pc_SplitCommandLine(line.data(), argv, PC_MAX_WORDS);
    return pc_Main(argc, argv);
}
