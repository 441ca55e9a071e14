// Window layer state: module instance and redirect flag.
#include "runtime/windows/layer.h"

static u8 s_redirectFlag = 0;
static HINSTANCE s_instance = nullptr;

u8 wp_RedirectFlag() { return s_redirectFlag; }

i16 wp_SetRedirectMode(i16 v)
{
    if (v != -1) s_redirectFlag = (u8)v;
    return s_redirectFlag;
}

void wp_SetModuleInstance(HINSTANCE instance) { s_instance = instance; }

HINSTANCE wp_ModuleInstance()
{
    return s_instance != nullptr ? s_instance : GetModuleHandleA(nullptr);
}

// First form: the window layer does not start yet, so the version is read
// here on first use and ?EDT is not read.
u8 win_GetMajorVersion()
{
    static u8 s_major = 0;
    if (s_major == 0) s_major = (u8)(GetVersion() & 0xFF);
    return s_major;
}

u8 win_GetEditOptions() { return 0; }
