// Handlers of the converse requests: code 19 (select or open the window and
// panel of a converse block, bind the caller's data areas, display, converse)
// and code 4 (converse the panel that is loaded).
#pragma once

#include "runtime/base/base.h"

// Code 19. 0, or 1 when no panel can be selected, opened or loaded (the key
// area is then not written).
i16 api_ConversePanel(u8* block);

// Code 4: converses the current window's panel (or the one the block names).
// 0, or 1 when the panel is not loaded in the current window.
i16 api_Converse(u8* block);

// The conversation of one window, across window switches and help requests.
// 0 or 1 as code 4.
i16 api_ConverseLoop(u8* block);

// Serves help outcome 'o', 'p' or 'l': 0 continue the conversation, 1 end it.
i16 api_ConverseHelp(i16 outcome, u8* block);

// Makes the loaded panel of that 8-character name in the current window
// current with its converse area. 0; 1 when it is not loaded there or is
// being closed.
i16 api_FindSelectPanel(const char* name);

// Converses the window the user switched to (the parent frame of the window
// `origin` names) in a fresh converse block of its own, then hands its
// ending to the caller's block: the key (-15 with the inner key in +18 for
// keys other than -5, -6 and -9), the event field and the panel name. 0 go
// on conversing the origin window; 1 return to the caller; 'o' panel help;
// 'p' field help.
i16 par_ConverseOtherWindow(const char* origin, char frame_flag, u8* block);

// Converse calls in progress.
u8 api_ConverseDepth();
