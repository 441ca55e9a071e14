// Field control services.
#include "runtime/windows/ctlsvc.h"

#include "runtime/store/settings.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/layer.h"

// Setting "?U3D", read once: -1 unread, else 1 when it is '1' and 0 otherwise.
static i16 s_u3d = -1;

i16 ctl_Get3DLevel()
{
    const u8* options = wl_CurOptions();
    bool three_d = options != nullptr && (options[WO_FLAGS32] & WO32_3D) != 0;
    if (!three_d) {
        if (s_u3d < 0) {
            const char* value = cfg_GetSetting("?U3D");
            s_u3d = value != nullptr && value[0] == '1' ? 1 : 0;
        }
        three_d = s_u3d == 1;
    }
    if (!three_d) return 0;
    // The engine draws the look itself only before Windows 4 without the
    // three-dimensional controls library.
    return win_GetMajorVersion() < 4 && !win_Ctl3dLoaded() ? 1 : 2;
}

static u8 s_helpKeyFlag = 0;
static HWND s_currentControl = nullptr;

// No control takes part in the panel's focus handling yet.
i16 ctl_OnPanelFocus(HWND) { return 0; }

i16 ctl_OnHelpRequest(HWND, LPARAM)
{
    if (s_helpKeyFlag != 0) {
        s_helpKeyFlag = 0;
        return 0;
    }
    // (Field help is shown once field controls exist.)
    return 0;
}

void ctl_SetHelpKeyFlag(u8 flag) { s_helpKeyFlag = flag; }
u8 ctl_HelpKeyFlag() { return s_helpKeyFlag; }

i16 ctl_OnPaletteChanged(HWND, WPARAM) { return 0; }
i16 ctl_CloseComboDropDown() { return 0; }
i16 ctl_OnScroll(HWND, WPARAM, HWND, char) { return 0; }
HWND ctl_NotedFocusControl() { return nullptr; }
void ctl_SetCurrentControl(HWND control) { s_currentControl = control; }
HWND ctl_CurrentControl() { return s_currentControl; }
