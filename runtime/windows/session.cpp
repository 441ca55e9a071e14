// Session end and request hand-over: the session may always end, nothing is
// handed over and no request is ever pending yet.
#include "runtime/windows/session.h"

i16 end_QueryEndSession(i16) { return 0; }
i16 end_QueryEndSessionHost(i16) { return 0; }
i16 end_HandOverSessionEnd() { return 0; }
i16 end_HandOverEndHost() { return 0; }
i16 end_ServeRequest() { return 0; }
