// Static items of a panel. Only the "?RGB" setting lives here so far; the
// items themselves (find, put, get, delete, drawing) are not kept yet.
#include "runtime/store/statics.h"

#include <cstring>

#include "runtime/store/settings.h"
#include "runtime/store/util.h"

static bool s_rgbRead = false;
static i16 s_rgb = -1;

i16 sta_SettingRgb()
{
    if (!s_rgbRead) {
        s_rgbRead = true;
        const char* value = cfg_GetSetting("?RGB");
        if (value != nullptr) s_rgb = ut_DigitsToU16(value, (i16)strnlen(value, 1));
    }
    return s_rgb;
}
