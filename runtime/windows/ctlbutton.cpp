// Push buttons, check boxes and radio buttons of fields.
#include "runtime/windows/ctlbutton.h"

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/layer.h"

// ---------------------------------------------------------------------------
// Shared steps

i16 ctl_FieldPixelRect(i16 height_tenths, i32* x, i32* y, i32* width, i32* height)
{
    *x = *y = *width = *height = 0;
    // The outputs are already zero here, so a caller that ignores the 1 gets an empty rectangle.
    if (!fld_HasCurrent()) return 1;
    i32 panel_row = 0, panel_col = 0;
    if (const u8* g = pnl_CurGeometry()) {
        panel_row = rd_i16(g + offsetof(PanelHeaderGeometry, row));
        panel_col = rd_i16(g + offsetof(PanelHeaderGeometry, column));
    }
    // Scrolling moves fields the opposite way: panel column 5, field column 10 and 3 scrolled
    // columns give column 12. Without a panel geometry or window state the offsets stay 0.
    i32 scroll_rows = 0, scroll_cols = 0;
    if (const u8* s = wl_CurState()) {
        scroll_rows = rd_i16(s + WS_SCROLL_ROWS);
        scroll_cols = rd_i16(s + WS_SCROLL_COLS);
    }
    *x = g_units.cols(panel_col + fld_Num(FN_COLUMN) - scroll_cols);
    *y = g_units.rows(panel_row + fld_Num(FN_ROW) - scroll_rows);
    *width = g_units.tenth_cols(fld_Num(FN_WIDTH));
    *height = g_units.tenth_rows(height_tenths);
    return 0;
}

i16 ctl_DefaultHeightTenths(i32 pixels_default)
{
    i16 h = fld_Num(FN_HEIGHT);
    if (h != 0) return h;
    // The default is in tenths of a pixel, so dividing by the cell height gives tenths of a row:
    // 240 with 16-pixel cells gives 15, a row and a half.
    return (i16)(pixels_default / unit_CellHeight());
}

i16 ctl_Utf8Mode() { return (cfg_GetCharConversionMode() & 0x20) != 0 ? 1 : 0; }

i32 ctl_CopyControlText(const void* source, i32 length, char* destination)
{
    // Nothing is written in this case, not even a terminating zero, so callers must go by the
    // returned length.
    if (source == nullptr || length <= 0) return 0;
    return pic_OemToAnsi(length, source, destination);
}

// Strips blanks and zero bytes from the end, in any mix; leading blanks stay. "OK" followed by a
// blank and a zero goes from 4 to 2, and a negative length gives 0.
i32 ctl_TrimmedLength(const char* text, i32 length)
{
    if (text == nullptr) return 0;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == 0)) --length;
    return length < 0 ? 0 : length;
}

// Sets the control's text, as UTF-16 from UTF-8 in UTF-8 mode (at most
// `wide_max` characters).
static void ctl_SetWindowTextFor(HWND control, const char* text, int wide_max)
{
    if (control == nullptr) return;
    if (ctl_Utf8Mode()) {
        static WCHAR wide[CTL_WIDE_CAPTION_MAX + 1];
        int cap = wide_max < CTL_WIDE_CAPTION_MAX ? wide_max : CTL_WIDE_CAPTION_MAX;
        // The -1 makes the call read up to the terminating zero and count it in n, hence the one
        // extra place beyond cap.
        int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, cap + 1);
        // A failed conversion, including text too long for the space, returns 0. Setting n to 1
        // puts the terminator at wide[0], so the caption becomes empty.
        if (n <= 0) n = 1;
        wide[n - 1 < cap ? n - 1 : cap] = 0;
        SetWindowTextW(control, wide);
    } else {
        SetWindowTextA(control, text);
    }
}

// ---------------------------------------------------------------------------
// Captions

i16 ctl_ConvertMnemonics(i16 length, const char* source, char* destination, i16 mode)
{
    // In mode 1 '~' becomes '&', the Windows mnemonic mark; in other modes it is dropped. The
    // result has no terminating zero and may be twice as long as the source, so the caller must
    // provide room for both.
    if (source == nullptr || destination == nullptr || length <= 0) return 0;
    i16 out = 0;
    for (i16 k = 0; k < length; ++k) {
        char c = source[k];
        // The code of '~' can also be the second half of a double-byte character, where it must be
        // copied unchanged.
        bool second_byte = k > 0 && IsDBCSLeadByte((BYTE)source[k - 1]);
        if (c == '~' && !second_byte) {
            if (mode == 1) destination[out++] = '&';
            continue;
        }
        destination[out++] = c;
        if (mode == 1 && c == '&') {
            // An '&' standing alone is meant as text, and Windows shows one only when it is
            // doubled: "A & B" becomes "A && B", while "R&D" is copied as it is. The ends of the
            // text count as blanks.
            bool alone_before = k == 0 || source[k - 1] == ' ';
            bool alone_after = k + 1 >= length || source[k + 1] == ' ';
            if (alone_before && alone_after) destination[out++] = '&';
        }
    }
    return out;
}

// Returns a pointer into `buffer`, possibly one past its start, so the result lives only as long
// as the buffer. A null text gives an empty caption.
char* ctl_PrepareCaption(const char* text, char* buffer, i16 length)
{
    assert(buffer != nullptr);
    // Every byte may double, so at most half the buffer is taken.
    if (length > CTL_CAPTION_MAX / 2) length = CTL_CAPTION_MAX / 2;
    if (length < 0) length = 0;
    i16 n = ctl_ConvertMnemonics(length, text, buffer, 1);
    buffer[n] = 0;
    // One leading blank is skipped, and only then is one trailing blank dropped: " OK " becomes
    // "OK", but "OK " keeps its blank.
    if (n > 0 && buffer[0] == ' ') {
        if (n > 1 && buffer[n - 1] == ' ') buffer[n - 1] = 0;
        return buffer + 1;
    }
    return buffer;
}

// ---------------------------------------------------------------------------
// Creation

i16 ctl_CreatePushButton(const char* caption, i16 length)
{
    if (!fld_HasCurrent()) return 0;
    i16 height = ctl_DefaultHeightTenths(240);
    if (caption == nullptr) length = 0;
    if (length < 0) length = 0;
    // With this bit set, blanks are removed at both ends before conversion; a caption of blanks
    // alone ends up with length 0.
    if ((cfg_GetCharConversionMode() & 0x04) != 0) {
        while (length > 0 && caption[0] == ' ') {
            ++caption;
            --length;
        }
        length = (i16)ctl_TrimmedLength(caption, length);
    }
    static char buffer[CTL_CAPTION_MAX + 2];
    char* text = ctl_PrepareCaption(caption, buffer, length);

    // The id range records whether the button may take its own colours. Check boxes and radio
    // buttons use a wider test, so the two conditions aren't interchangeable.
    i32 base = (fld_GetColourLetter(0) >= 2 || (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_ALLOW_COLOUR_CHANGE) != 0)
                   ? CTL_ID_COLOUR_BASE
                   : CTL_ID_SYSTEM_BASE;
    DWORD style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    // A field in state 'h' still gets its control, created without WS_VISIBLE.
    if (cfg_GetFieldStateAt(-1) == 'h') style &= ~WS_VISIBLE;
    if ((fld_Chr(FC_CONTROL_FLAGS) & FCF_MULTILINE_BUTTON) != 0) style |= BS_MULTILINE;
    i32 x, y, w, h;
    ctl_FieldPixelRect(height, &x, &y, &w, &h);
    i32 id = ctl_ControlId(fld_CurId(), base);
    if (id == 0) return 0;  // no field control outside field ids 1..5000
    // In UTF-8 mode the control is created empty and its text set afterwards as UTF-16, because
    // the ANSI creation call would misread the UTF-8 bytes.
    bool wide = ctl_Utf8Mode() != 0;
    ctl_CreateChildControl("BUTTON", wide ? "" : text, style, x, y, w, h, id);
    HWND control = ctl_CurrentControl();
    if (control == nullptr) return 0;
    if (wide) ctl_SetWindowTextFor(control, text, CTL_WIDE_CAPTION_MAX);
    ctl_SubclassControl(CTL_SLOT_BUTTON, ctl_ButtonProc);
    UpdateWindow(control);
    return 0;
}

i16 ctl_CreateCheckRadio(const char* caption)
{
    if (!fld_HasCurrent()) return 0;
    // On a device context or for the print library the fields are drawn, not created.
    if (print_mode != 0) return 0;
    i16 height = ctl_DefaultHeightTenths(160);
    i16 length = 0;
    // The length comes from the current field's record, not from the argument, so `caption` must
    // point to at least that many bytes.
    fld_GetText(FTXT_CAPTION, &length);
    if (caption == nullptr) length = 0;
    length = (i16)ctl_TrimmedLength(caption, length);
    if (length > CTL_CAPTION_MAX / 2) length = CTL_CAPTION_MAX / 2;
    static char buffer[CTL_CAPTION_MAX + 2];
    i16 n = ctl_ConvertMnemonics(length, caption, buffer, 1);
    buffer[n] = 0;

    char kind = fld_CurKind();
    // Neither style is an automatic one, so a click doesn't change the mark by itself; it has to
    // be set with BM_SETCHECK.
    DWORD style = WS_CHILD | WS_VISIBLE | (kind == FK_CHECK ? BS_CHECKBOX : BS_RADIOBUTTON);
    u8 colour = fld_GetColourLetter(0);
    i32 base = (colour >= 1 || win_GetMajorVersion() >= 4 ||
                (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_ALLOW_COLOUR_CHANGE) != 0)
                   ? CTL_ID_COLOUR_BASE
                   : CTL_ID_SYSTEM_BASE;
    // The low four bits are a type number, not separate flags, so the old type is cleared first:
    // BS_RADIOBUTTON (4) merged with BS_OWNERDRAW (11) would give 15.
    if (colour >= 1) style = (style & ~(DWORD)0x0F) | BS_OWNERDRAW;
    i32 x, y, w, h;
    ctl_FieldPixelRect(height, &x, &y, &w, &h);
    // A small box without caption on scaled panels keeps its nominal width.
    if (g_units.cols == unit_ScaledColsToPixels && length == 0) {
        // Width is in tenths of a column: 20 with 8-pixel cells gives 16 pixels and replaces the
        // scaled width, while 30 gives 24 and leaves it alone.
        i32 nominal = fld_Num(FN_WIDTH) * unit_CellWidth() / 10;
        if (nominal <= 16) w = nominal;
    }
    i32 id = ctl_ControlId(fld_CurId(), base);
    if (id == 0) return 0;
    bool wide = ctl_Utf8Mode() != 0;
    ctl_CreateChildControl("BUTTON", wide ? "" : buffer, style, x, y, w, h, id);
    HWND control = ctl_CurrentControl();
    if (control == nullptr) return 0;
    if (wide) ctl_SetWindowTextFor(control, buffer, CTL_WIDE_CAPTION_MAX);
    ctl_SubclassControl(CTL_SLOT_BUTTON, ctl_ButtonProc);
    return 0;
}

// ---------------------------------------------------------------------------
// Captions and default mark of existing buttons

// The current field's control, loaded from its record.
static HWND ctl_LoadCurrentControl()
{
    if (!fld_HasCurrent()) return nullptr;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    // The stored handle may outlive its window. A dead one counts as no control, and the current
    // control is then set to null as well.
    if (control != nullptr && !IsWindow(control)) control = nullptr;
    ctl_SetCurrentControl(control);
    return control;
}

i16 ctl_SetButtonText(const char* text, i16 length)
{
    HWND control = ctl_LoadCurrentControl();
    if (control == nullptr) return 0;
    if (text == nullptr || length < 0) length = 0;
    static char buffer[CTL_CAPTION_MAX + 2];
    const char* caption;
    // Push buttons lose a surrounding blank in ctl_PrepareCaption; the other kinds lose their
    // trailing blanks but keep leading ones, as at creation.
    if (fld_CurKind() == FK_BUTTON) {
        caption = ctl_PrepareCaption(text, buffer, length);
    } else {
        length = (i16)ctl_TrimmedLength(text, length);
        if (length > CTL_CAPTION_MAX / 2) length = CTL_CAPTION_MAX / 2;
        i16 n = ctl_ConvertMnemonics(length, text, buffer, 1);
        buffer[n] = 0;
        caption = buffer;
    }
    bool redraw = false;
    if (ctl_Get3DLevel() != 0 && win_Ctl3dLoaded()) {
        // The focus leaves the button before its text changes, and the full repaint follows once
        // the new text is in place.
        if (GetFocus() == control) wp_SetFocus(GetParent(control));
        redraw = true;
    }
    SetWindowTextA(control, caption);
    if (redraw) RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return 0;
}

i16 ctl_SetDefaultButton(i16 flag)
{
    HWND control = ctl_LoadCurrentControl();
    if (control == nullptr) return 0;
    LONG style = GetWindowLongA(control, GWL_STYLE);
    if (flag == 1) {
        // The mark is already there, so no message is sent and the button isn't repainted
        // needlessly.
        if ((style & 0x0F) == BS_DEFPUSHBUTTON) return 0;
        SendMessageA(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    } else {
        const ConverseLayout* converse = api_CurrentConverse();
        // The length test comes before key_code is read, so an area shorter than two bytes is
        // never looked into.
        if (converse != nullptr && converse->key_area != nullptr && converse->key_length >= 2 &&
            converse->key_area->key_code == -1)
            return 0;  // a time-out keeps the mark
        SendMessageA(control, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    UpdateWindow(control);
    return 0;
}

// Mouse tracking sees each message first; then owner-drawn check messages are answered by the
// engine, and the rest go to the procedure saved for the button slot.
LRESULT CALLBACK ctl_ButtonProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    ctl_TrackControlMouse(control, message, wparam, lparam);
    // Owner-drawn buttons keep no check state of their own: the engine keeps
    // it and repaints the button when it changes.
    if ((message == BM_SETCHECK || message == BM_GETCHECK) &&
        (GetWindowLongA(control, GWL_STYLE) & 0x0F) == BS_OWNERDRAW)
        return dc_OwnerButtonCheck(control, message, wparam);
    WNDPROC saved = ctl_SavedProc(CTL_SLOT_BUTTON);
    if (saved == nullptr) return DefWindowProcA(control, message, wparam, lparam);
    // The call variant must fit the kind of text the messages carry, so the wide flag picks
    // between the W and A forms.
    if (wp_WideTextFlag() != 0) return CallWindowProcW(saved, control, message, wparam, lparam);
    return CallWindowProcA(saved, control, message, wparam, lparam);
}
