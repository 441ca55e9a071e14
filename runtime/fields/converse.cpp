// The converse core.
//
// First form: only the two colour-letter resolutions that painting needs are
// built; the conversation itself is not.
#include "runtime/fields/converse.h"

#include <cstring>

#include "runtime/draw/draw.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"

u8 cnv_ResolveColourLetter(u8 letter)
{
    if (letter != 0) return letter;
    const u8* attributes = pnl_CurAttributes();
    if (print_mode == 0 && attributes != nullptr) letter = attributes[offsetof(PanelHeaderAttributes, panel_colour)];
    if (letter != 0) return letter;
    const u8* options = wl_CurOptions();
    return options != nullptr ? options[WO_COLOUR] : (u8)0;
}

u8 cnv_GetActiveColourLetter(u8 letter)
{
    const char* setting = cfg_GetSetting("?CCO");
    if (setting != nullptr) {
        i16 n = ut_DigitsToU16(setting, (i16)strnlen(setting, 5));
        if (n > 0 && n <= 255) return (u8)n;
    }
    const u8* attributes = pnl_CurAttributes();
    if (attributes != nullptr && (attributes[offsetof(PanelHeaderAttributes, flags30)] & PA30_NO_CURRENT_COLOUR) != 0)
        return 0;
    if (letter != 0) return letter;
    return attributes != nullptr ? attributes[offsetof(PanelHeaderAttributes, current_colour)] : (u8)0;
}

