// End of the Windows session and the hand-over of single requests between
// a client thread and the window thread.
//
// Until the session-end setting "?END" is read, the session may always end
// (every question answers 0), nothing is handed over and no request waits.
#pragma once

#include "runtime/base/base.h"

// The session-end mode: mode 1 asks as WM_QUERYENDSESSION does (1 the
// session may not end, 3 hand it over first); mode 0 answers the "?END"
// value. For now 0.
i16 end_QueryEndSession(i16 mode);

// The same question while a host of the redirect layer is active. For now 0.
i16 end_QueryEndSessionHost(i16 mode);

// Hands the end of the session over to the program (or to the host). For
// now does nothing. 0.
i16 end_HandOverSessionEnd();
i16 end_HandOverEndHost();

// Serves a request that a client thread handed over: 1 when one was served.
// For now none is pending: 0.
i16 end_ServeRequest();
