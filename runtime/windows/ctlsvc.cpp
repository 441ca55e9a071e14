// Field control services.
#include "runtime/windows/ctlsvc.h"

// First form: no window asks for the three-dimensional look yet.
i16 ctl_Get3DLevel() { return 0; }
