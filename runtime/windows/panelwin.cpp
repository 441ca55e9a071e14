// Panel windows. The window list keeps every window without a Windows
// window for now: these operations do nothing and give their neutral
// answers.
#include "runtime/windows/panelwin.h"

#include "runtime/draw/draw.h"
#include "runtime/store/units.h"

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

// The window whose DC win_GetDC took, so that the release goes back to it
// even when the current window changed in between.
static HWND s_dcWindow = nullptr;

// There is no caret yet (it comes with the field editor): only the DC is
// taken and given back.
i16 win_GetDC()
{
    if (engine_dc != nullptr) return 0;
    HWND window = unit_GetCurrentHwnd();
    if (window == nullptr) return 0;
    engine_dc = GetDC(window);
    if (engine_dc == nullptr) return 0;
    s_dcWindow = window;
    return 1;
}

i16 win_ReleaseDC(i16 got)
{
    if (got != 1 || engine_dc == nullptr) return 0;
    ReleaseDC(s_dcWindow, engine_dc);
    engine_dc = nullptr;
    s_dcWindow = nullptr;
    return 0;
}
