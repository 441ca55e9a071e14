// Field control services: the three-dimensional look level and the small
// helpers the controls and the drawing share.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// 0 flat; 1 or 2 (2 with the three-dimensional controls library or Windows 4
// or later) when the current window's options ask for a three-dimensional
// look or setting "?U3D" is '1'.
i16 ctl_Get3DLevel();
