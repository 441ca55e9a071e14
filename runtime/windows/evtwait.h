// The converse event wait and the end of the window layer.
#pragma once

#include "runtime/base/base.h"

// End of the run (function code 16): frees the cached colours and images,
// unloads the print library and, when the window layer was started, resets
// the help count, calls the media shutdown hook and unregisters the window
// classes (the static-field class stays); in every case forgets the host
// window, the status-line indicators, the converse wait's slots and the
// window procedure's state, so that the next window starts the layer again.
// Memory objects are freed by the caller afterwards. 0.
i16 evt_Shutdown();
