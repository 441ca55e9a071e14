// Parent frames. No frame window is made yet: these operations do nothing
// and give their neutral answers.
#include "runtime/windows/parframe.h"

i16 par_OpenWithParentFrame(u8*, i16, const char*) { return 0; }
i16 par_StampChildNumber() { return 0; }
i16 par_CopyTitleToParent() { return 0; }
i16 par_SetParentShowState(char) { return 0; }
