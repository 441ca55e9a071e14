// Field-level operations: nothing to repaint or mark yet.
#include "runtime/fields/fieldops.h"

i16 fld_RepaintInputText() { return 0; }
i16 fld_MarkInputChanged() { return 0; }
