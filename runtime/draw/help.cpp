// Help files and help topics.
//
// First form: no help file is looked for yet, so no request is served. The
// suspend state is kept, so that a caller that suspends help reads it back.
#include "runtime/draw/draw.h"

// 1 while help is suspended; the state kept by the last suspend.
static i16 s_helpSuspended = 0;
static i16 s_savedSuspended = 0;

// No help file is found yet: nothing serves the request.
i16 help_ShowHelp(i16, const char*) { return 0; }

i16 help_SuspendHelp(i16 mode)
{
    if (mode == -1) return s_helpSuspended;
    if (mode != 0) {
        s_savedSuspended = s_helpSuspended;
        s_helpSuspended = 1;
    } else {
        s_helpSuspended = s_savedSuspended;
    }
    return 0;
}

// No help-engine call is made yet, so there is no count to reset.
i16 help_ResetWinHelpCount() { return 0; }
