// Fatal-error dump and the exception guard around a runtime call.
//
// In crash-dump mode (?DBG '5') every dispatched call runs guarded. A fault
// inside a guarded call (also inside a window procedure that the call runs)
// appends a dump to "kdl.dbg", tells the user "kdl.dbg has been generated"
// and ends the process with exit code DUMP_EXIT_CODE. The dump holds, in
// this order:
//   1 the program file's full path (at most 100 bytes)
//   2 "\ndll version 5.2.91\n"
//   3 "vdumy=%x ip=%x\n": dump_EmptyService's address (from which the load
//     address is worked out) and the instruction pointer at the fault
//   4 one "bp=%x retn=%x\n" per stack frame from the faulting one outwards
//   5 "stak" and the raw stack from the dump writer's frame to the stack top
//   6 "mblk" and the bytes of each memory object, in table order
//   7 "memp" and the current panel object
//   8 "winp" and each entry of the window list
// Texts carry no NUL.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// Exit code of a process ended by a fault in a guarded call.
enum { DUMP_EXIT_CODE = 3 };

// Runs function `code` with `block` through the in-process call inside the
// guard, marking the stack position as the top of the stack the dump
// covers (a guarded call inside a guarded call keeps the outer mark);
// answers the call's result.
i32 dump_CallMarked(i16 code, u8* block);

// Appends the dump of a fault with the given context to the debug file and
// shows "kdl.dbg has been generated" titled "Fatal error". A second fault
// while a dump is being written ends the process at once. The frame walk
// and the raw stack reach only from the fault's stack pointer up to the
// stack top of the guarded call (nothing when none is marked).
void dump_WriteCrashDump(const CONTEXT* context);

// Does nothing; answers 0.
i16 dump_EmptyService();
