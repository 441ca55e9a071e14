// Container panels: no container conversation is active yet.
#include "runtime/fields/container.h"

i16 ctr_IsInActiveContainer() { return 0; }
