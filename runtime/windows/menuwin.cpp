// Windows menus of panel windows: first forms that build nothing yet.
#include "runtime/windows/menuwin.h"

i16 wmn_BuildWindowMenu() { return 0; }

i16 wmn_ChangeMenuItem(i32, i16, i16, char) { return 0; }

i16 win_ShowMenu() { return 0; }

i16 win_DestroyMenuBar() { return 0; }
