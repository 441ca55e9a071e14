// Container panels: the conversation of a container panel with its
// sub-panel windows.
#pragma once

#include "runtime/base/base.h"

// 1 when the current window belongs to the active container conversation.
// No container conversation is active yet: 0.
i16 ctr_IsInActiveContainer();
