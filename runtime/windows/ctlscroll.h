// Scroll-bar fields and the scroll notifications of panel windows.
//
// Scroll-bar fields ('v' vertical, 'h' horizontal) are SCROLLBAR controls of
// range 0 to 100. WM_VSCROLL and WM_HSCROLL of a panel window (its own bars)
// scroll the window; of a scroll-bar field they scroll its repeat group
// (skip state 'y') or move the field's value. A notification's bar finds its
// field through the control id: scroll-bar fields work with field ids of 1
// to 1000 only, larger computed numbers being the up-down controls of spin
// fields. ctl_OnScroll itself is declared in runtime/windows/ctlsvc.h.
#pragma once

#include <windows.h>

#include "runtime/base/base.h"

// 'v', 'h': see runtime/windows/ctlcreate.h.
i16 ctl_CreateScrollBar();

// Sets the position of the current field's scroll-bar control (clamped to 0
// to 100, redrawn); nothing when the field has no control or its input
// state is 'g' or 'h'. 0.
i16 ctl_SetFieldScrollPosition(i16 position);

// The ScrollAction of a scroll code (SB_*) for bar letter 'v' or 'h'; 0 for
// codes that do not scroll (SB_ENDSCROLL and others). The thumb codes give
// 104 ('v') or 105 ('h').
i16 ctl_ScrollActionOf(WORD code, char letter);

// Forgets the scroll settings read so far (setting "?NCS" is read again).
void ctl_ResetScrollControls();
