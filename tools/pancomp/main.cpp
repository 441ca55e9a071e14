// The compression utility's entry: the code generator program's start-up
// runs the utility; the run's status is the exit status.
#include <windows.h>

#include "codegen/cgmain.h"
#include "runtime/api/dispatch.h"
#include "tools/pancomp/pancomp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int)
{
    api_RegisterCalls();
    return cg_StartUp(instance, previous, command_line, pc_Main);
}
