// Panel windows. The window list keeps every window without a Windows
// window for now: these operations do nothing and give their neutral
// answers.
#include "runtime/windows/panelwin.h"

i16 win_CreatePanelWindow() { return 0; }
i16 win_PlacePanelWindow(i16) { return 0; }
HWND win_GetOwnerHwnd(i16) { return nullptr; }
i16 win_CreateStatusBar() { return 0; }
i16 win_ShowPanelWindow() { return 0; }
i16 win_SetShowState(char) { return 0; }
i16 win_SetSystemMenu(u8) { return 0; }
i16 win_SetTitleAndIcon() { return 0; }
i16 win_ActivatePanelWindow() { return 0; }
i16 win_DestroyPanelWindow() { return 0; }
i16 win_InvalidateWindow() { return 0; }
i16 win_SyncCurrentHwnd() { return 0; }
i16 win_SyncHwndAfterSelect() { return 0; }
