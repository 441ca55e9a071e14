// Text items and the caret of engine-drawn entry fields.
//
// First form: there is no window list yet, so there is no window to draw on
// and no caret to place. Text items are accepted and nothing is drawn; the
// caret is remembered as absent.
#include "runtime/draw/draw.h"

#include <cassert>

// Horizontal text shift (pixels) set by the last caret placement of an
// aligned entry field.
static i16 s_textShift = 0;
// Remembered caret row of engine-drawn fields; -1 = no caret.
static i16 s_caretRow = -1;

// Nothing is drawn until windows to draw on exist.
i16 drw_DrawTextItem(i16, i16, i16, i16, const char*, ColourCode, i16, i16)
{
    return 0;
}

// No caret is shown until windows exist; the caret always fits, so the
// caller never scrolls the field for it.
i16 drw_PlaceCaret(i16, i16, i16, const char*, i16, char)
{
    s_caretRow = -1;
    return 0;
}

// No placement remembers a caret yet.
const CaretPlace* drw_GetCaretPlace()
{
    static CaretPlace place = {nullptr, 0, 0, 0, 0, -1};
    place.row = s_caretRow;
    return &place;
}

i16 drw_ForgetCaretPos()
{
    s_caretRow = -1;
    return 0;
}

// No placement sets a shift yet, so the shift stays 0.
i16 drw_GetTextShift(i16 reset)
{
    if (reset != 0) s_textShift = 0;
    return s_textShift;
}

// Nothing is measured until fonts exist: the text is left as it is and only
// the text shift is answered.
i16 drw_AlignTextOffset([[maybe_unused]] const WCHAR** text, [[maybe_unused]] i16* count, i16)
{
    assert(text != nullptr && count != nullptr);
    return s_textShift;
}
