// The code generator program's entry: the shared start-up runs the program;
// the exit status says whether the run worked.
#include <windows.h>

#include "codegen/cgmain.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int)
{
    return cg_StartUp(instance, previous, command_line, cg_Main);
}
