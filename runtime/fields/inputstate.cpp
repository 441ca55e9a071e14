// The effective input state of the current field.
#include "runtime/fields/inputstate.h"

#include "runtime/fields/field.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/panel.h"

// Settles one letter for the current field in layers: the always-skip flag returns at once, then
// the state area or the hidden bit may replace the field's own letter, and the capture letter and
// the sub-window rule override last. The other getters only fold letters of that result. Asking
// can change the panel, since a state-area letter may put the field into the tab order.
static char s_captureLetter = 0;

void cfg_SetConverseCaptureLetter(char letter) { s_captureLetter = letter; }
char cfg_GetConverseCaptureLetter() { return s_captureLetter; }

// A display-only field that its caller makes enterable joins the tab order
// once.
static void cfg_JoinTabOrder(char own)
{
    i16 id = fld_CurId();
    // Once inserted, the field has a position, so repeated queries do not insert it again.
    if (own == 'y' && fld_GetTabPosition(id) == 0) {
        fld_SetNum(FN_TAB_NUMBER, 0);
        fld_InsertInTabOrder(id);
    }
}

char cfg_GetFieldStateAt(i16 occurrence)
{
    if (!fld_HasCurrent()) return 0;
    if (fld_Chr(FC_EXTRA_FLAGS) & FXF_WINDOWED_STATIC) return 'y';

    char own = (char)fld_Chr(FC_INPUT_STATE);
    char state = own;
    u8* area = fld_BoundArea(3);
    if (pnl_GetFieldAttrOffset() > 0 && area != nullptr) {
        char letter = (char)fld_OccurrenceAttribute(area, occurrence);
        switch (letter) {
        case 0: state = own; break;
        case 'o': state = 'y'; break;
        case 'y':
        case 's':
        case 'g':
        case 'h': state = letter; break;
        case 'p':
            cfg_JoinTabOrder(own);
            state = 'p';
            break;
        case 'i':
        case 'n':
        case 'd':
            cfg_JoinTabOrder(own);
            state = 0;
            break;
        default: state = own; break;
        }
    } else {
        // The hidden bit counts only here: a letter from a bound state area is taken without
        // looking at it.
        u8* sb = pnl_CurStateByte(fld_CurId());
        if (sb != nullptr && (*sb & FSB_STATE_H)) state = 'h';
    }

    // Runs after the area's letter, so 'i' on a display-only field still joins the tab order yet
    // answers 'y'.
    if (s_captureLetter == 'o' && state != 'h') state = 'y';

    u8* attributes = pnl_CurAttributes();
    // Being last, this turns even 'h' into 'y'.
    if (fld_CurKind() == FK_SUBWINDOW && attributes && attributes[offsetof(PanelHeaderAttributes, panel_colour)] == 4)
        state = 'y';
    return state;
}

char cfg_GetFieldState()
{
    char s = cfg_GetFieldStateAt(-1);
    return s == 'h' ? 'g' : s;
}

char cfg_GetFieldSkipStateAt(i16 occurrence)
{
    char s = cfg_GetFieldStateAt(occurrence);
    if (s == 'h') s = 'g';
    // A hidden field folds twice: 'h' to 'g', then 'g' to 'y'.
    return s == 'g' ? 'y' : s;
}

char cfg_GetFieldSkipState() { return cfg_GetFieldSkipStateAt(-1); }
