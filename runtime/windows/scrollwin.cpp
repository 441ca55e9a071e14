// Window-layer calls of window scrolling: the redirect hooks and the key
// event slot; the client area and the bars themselves are not moved yet.
#include "runtime/windows/scrollwin.h"

#include "runtime/base/hooks.h"
#include "runtime/windows/layer.h"

static i16 s_keyEvent = 0;

i16 win_ScrollPanel(i16 prev_row_offset, i16 prev_col_offset)
{
    if (wp_RedirectFlag() != 0) return hook_ScrollPanel(prev_row_offset, prev_col_offset);
    return 0;
}

i16 ctl_SetScrollPosition(i16 position, char letter)
{
    if (wp_RedirectFlag() != 0) return hook_SetScrollPos(position, letter);
    return 0;
}

void evt_PostKeyEvent(i16 code) { s_keyEvent = code; }

i16 evt_KeyEvent() { return s_keyEvent; }

i16 evt_TakeKeyEvent()
{
    i16 code = s_keyEvent;
    s_keyEvent = 0;
    return code;
}
