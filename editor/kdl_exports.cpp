// The editor library's exported call interface and its load-time entry.
//
// A COBOL CALL passes a pointer to the i16 function code and a pointer to the
// parameter block; the caller removes the arguments. Every entry hands both
// pointers unchanged to the dispatcher.
#include <windows.h>

#include "runtime/api/dispatch.h"
#include "runtime/store/prog.h"
#include "runtime/windows/layer.h"

// kdl, KDL, _kdl and _KDL (the .def file names them all): the outcome is in
// the block's return field; the entry answers 0.
extern "C" i32 __cdecl kdl(const void* code, u8* block)
{
    api_Dispatch(code, block);
    return 0;
}

// kdld: answers the dispatcher's result, for callers that bind the library
// by name and need it directly.
extern "C" i32 __cdecl kdld(const void* code, u8* block) { return api_Dispatch(code, block); }

// Load-time entry: the library's module handle is the one its window classes
// and resources belong to; the program prefix of this library is "KDL".
static BOOL ed_LibraryEntry(HINSTANCE instance, DWORD reason)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        wp_SetModuleInstance(instance);
        prg_SetPrefix("KDL");
        return TRUE;
    case DLL_PROCESS_DETACH:
    case DLL_THREAD_ATTACH:
    case DLL_THREAD_DETACH:
    default:
        return TRUE;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    return ed_LibraryEntry(instance, reason);
}
