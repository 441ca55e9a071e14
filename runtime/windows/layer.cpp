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
