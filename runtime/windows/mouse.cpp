// Mouse input of panel windows: clicks on fields, the capture modes that a
// conversation asks for, the user's cursor and the focus frame.
//
// Clicks become converse events through the event slots of the wait
// (runtime/windows/evtwait.h). A handler that works on a window other than
// the current one first has it accepted (wp_AcceptWindowEvent, which pushes
// the context) and pops the context when done; in the current window it
// saves the current field and group and selects them again, since the hit
// test selects the field it finds.
#include "runtime/windows/mouse.h"

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/fields/hittest.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/keytrans.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/scroll.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/context.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/drag.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/fieldwin.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

// The negative codes go out through evt_PostKeyEvent like key codes. The values 0x01 to 0x800 are
// single bits, tested with & against settings or field flags.
enum {
    MOU_NAME_MAX = 259,        // characters of a cursor file name
    MOU_TEXT_MAX = 500,        // characters measured under the mouse
    MOU_SCROLL_PERIOD = 50,    // ms between two automatic scroll steps
    MOU_PANELS_MAX = 200,      // other loaded panels tried for a click
    MOU_SELECTION_CLICK = -14, // release outside a mode-3 capture
    MOU_RIGHT_CLICK = -11,
    MOU_RIGHT_DOUBLE = -13,
    MOU_FIELD_KEY = -8,        // a display-only image field delivers its key
    NOJ_OTHER_PANELS = 0x04,
    CUS_EDIT_MENU = 0x01,
    CUS_RIGHT_BY_BLOCK = 0x02,
    IBM_EDIT_MENU = 0x04,
    CONV_UTF8 = 0x20,
    NAMES_CLICK_LETTER = 100,
    LAYOUT_DROP_SKIPPED = 0x02,
    BEHAVIOUR_RIGHT_CLICK = 0x02,
    EXTRA_LINK = 0x04,
    EXIT_KEY_DROPS = 0x800,
};

// MouseCaptureState.
static u8 s_mode = MOU_CAPTURE_OFF;
static HWND s_captureWindow = nullptr;
// Kept beside the window handle because mou_SetCaptureArea finds the window again by this id and
// mou_EdgeHitTest reads the scroll state through it.
static i16 s_captureId = 0;
static HWND s_secondWindow = nullptr;
static i32 s_secondWidth = 0, s_secondHeight = 0;
static RECT s_area = {};  // left, top, right = left + width, bottom = top + height
static u8 s_pressedInside = 0;
static u8 s_buttonDown = 0;
static HWND s_pressWindow = nullptr;  // the panel window the left button went down in
// Set by a double click and consumed by the release that follows, so the double-click event goes
// out on the release and not on the second press.
static u8 s_leftDouble = 0, s_rightDouble = 0;
static DWORD s_lastScroll = 0;
static bool s_scrolledOnce = false;

// The last cell position (nominal cell pixels, scroll offset included).
static i16 s_cellX = 0, s_cellY = 0;

// Right-click mode: 0 not decided yet, 'y', 'r' or 'n'.
static char s_rightMode = 0;

// Cursor state.
static HCURSOR s_kept = nullptr;
// The one cursor this code owns and has to destroy. s_kept may hold the same handle or a shared
// system cursor, so it is just forgotten and not destroyed itself.
static HCURSOR s_fileCursor = nullptr;
static char s_lastFile[MOU_NAME_MAX + 1] = {};

static u8 s_focusFrame = 0;

// ---------------------------------------------------------------------------
// Small helpers

static i16 mou_X(LPARAM position) { return (i16)LOWORD(position); }
// The cast to i16 keeps the sign: during a capture the mouse can be above or left of the window,
// and the word 0xFFFB has to read as -5, not 65531.
static i16 mou_Y(LPARAM position) { return (i16)HIWORD(position); }

// Answers null for id 0 and for an id that the window list does not hold. The handle is stored in
// 32 bits, which is enough because Windows handles have no more significant bits, even in a 64-bit
// process.
static HWND mou_WindowOfId(i16 id)
{
    u8* entry = id != 0 ? wl_Find(id) : nullptr;
    if (entry == nullptr) return nullptr;
    return (HWND)(uintptr_t)rd_u32(entry + WE_STATE + WS_HWND);
}

// The current window's panel window (null without a current window).
static HWND mou_CurrentWindow()
{
    const u8* state = wl_CurState();
    return state != nullptr ? (HWND)(uintptr_t)rd_u32(state + WS_HWND) : nullptr;
}

// Right and bottom are exclusive: with an area from 0 to 200, x = 199 is inside and x = 200 is
// outside. An empty area contains no point.
static bool mou_InArea(i16 x, i16 y)
{
    return x >= s_area.left && y >= s_area.top && x < s_area.right && y < s_area.bottom;
}

// Byte 100 of the converse's names block, or 0 when there is no converse, no names block, or one
// of 100 bytes or fewer that does not reach this byte.
static char mou_ClickLetter()
{
    const ConverseLayout* c = api_CurrentConverse();
    if (c == nullptr || c->names == nullptr || c->names_length <= NAMES_CLICK_LETTER) return 0;
    return reinterpret_cast<const char*>(c->names)[NAMES_CLICK_LETTER];
}

// Whether the current panel has any field records.
static bool mou_PanelHasFields() { return pnl_Current() != nullptr && fld_SectionLength() > 0; }

// The field at the last cell position, 0 none (the field becomes current).
static i16 mou_FieldAtLastCell()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return 0;
    // The defaults guard the divisions below against a cell size of 0. The last position already
    // includes the scroll offset, so the quotients are zero-based cells of the whole panel:
    // s_cellY = 35 with cells 16 high is row 2.
    i16 cw = rd_i16(state + WS_CELL_WIDTH), ch = rd_i16(state + WS_CELL_HEIGHT);
    if (cw <= 0) cw = WL_DEFAULT_CELL_WIDTH;
    if (ch <= 0) ch = WL_DEFAULT_CELL_HEIGHT;
    return cnv_FieldAtCell((i16)(s_cellY / ch), (i16)(s_cellX / cw), 1);
}

// The first field of group `group` whose skip state lets the cursor in
// (walking the records in order), 0 none; leaves the field found current.
// Field groups keep no member list of their own yet, so the members are
// found by their group id.
static i16 mou_FirstEnterableMember(i16 group)
{
    i32 length = fld_SectionLength();
    for (i32 at = 0; at < length;) {
        i16 n = fld_RecordLengthAt(at);
        // A length of 0 would leave the walk on the same record for good, so it ends here.
        if (n <= 0) break;
        // The record is selected first because the tests after it read the current field.
        if (fld_SelectRecord(at) == 0 && !fld_CurIsOccurrence() && fld_Num(FN_GROUP_ID) == group &&
            cfg_GetFieldSkipState() != 'y')
            return fld_CurId();
        at += n;
    }
    // Without a match the current field is whichever record was selected last, so the caller has
    // to select its own field again.
    return 0;
}

// Shows an image field pressed (1) or released (0). The image field's own
// pressed look is drawn with its window; here the field's control is only
// redrawn so that it shows its state.
static void mou_ShowImageState(i16 pressed)
{
    (void)pressed;
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (control != nullptr && IsWindow(control)) InvalidateRect(control, nullptr, FALSE);
}

// Tries the other loaded panels of the current window, last loaded first,
// for a field at the last cell position; the panel stays selected when one
// is found (the caller puts the panel back). 0 none, else the field id.
static i16 mou_FieldInOtherPanels(u8* own)
{
    // The names are gathered first because pnl_NextLoaded only walks forward, while the search has
    // to run backward from the last one. Panels after the first 200 names are not tried.
    char names[MOU_PANELS_MAX][8];
    i16 count = 0;
    char name[8] = {};
    while (count < MOU_PANELS_MAX && pnl_NextLoaded(name) == 1) memcpy(names[count++], name, 8);
    for (i16 i = (i16)(count - 1); i >= 0; --i) {
        u8* object = pnl_FindLoaded(names[i]);
        if (object == nullptr || object == own) continue;
        pnl_Select(object);
        // The current field belonged to the panel selected before, so it is dropped before fields
        // of this panel are looked up.
        fld_ClearCurrent();
        if (!mou_PanelHasFields()) continue;
        i16 hit = mou_FieldAtLastCell();
        if (hit != 0) return hit;
    }
    // The last panel tried is still selected here, so the caller has to put its own panel back
    // after a failed search as well.
    return 0;
}

// The current field is a display-only entry field under program control
// with a key code: its key code, else 0.
static i16 mou_DeliveredKey()
{
    if (fld_CurKind() != FK_ENTRY || cfg_GetFieldStateAt(-1) != 'y' || fld_Chr(FC_PROGRAM_CONTROL) != 's') return 0;
    return fld_Num(FN_HELP_KEY);
}

// ---------------------------------------------------------------------------
// State accessors

u8 mou_CaptureMode() { return s_mode; }
HWND mou_CaptureWindow() { return s_captureWindow; }
HWND mou_SecondWindow() { return s_secondWindow; }
RECT mou_CaptureArea() { return s_area; }
i16 mou_LastCellX() { return s_cellX; }
i16 mou_LastCellY() { return s_cellY; }
HCURSOR mou_KeptCursor() { return s_kept; }
u8 mou_FocusFrameState() { return s_focusFrame; }
void mou_SetFocusFrameState(u8 state) { s_focusFrame = state; }

// ---------------------------------------------------------------------------
// Positions

i16 mou_PixelToCell(i16 x, i16 y)
{
    // Without a current window there is no cell size to scale by, so the raw pixels are stored.
    const u8* state = wl_CurState();
    if (state == nullptr) {
        s_cellX = x;
        s_cellY = y;
        return 0;
    }
    i32 cw = rd_i16(state + WS_CELL_WIDTH), ch = rd_i16(state + WS_CELL_HEIGHT);
    // These hold the device width of 8 cells and the device height of 16 cells, which keeps
    // fractions of a pixel per cell that one cell's rounded size would lose. A missing value falls
    // back to the nominal cell size.
    i32 dw8 = rd_u16(state + WS_DEVICE_WIDTH8), dh16 = rd_u16(state + WS_DEVICE_HEIGHT16);
    if (dw8 <= 0) dw8 = cw * 8;
    if (dh16 <= 0) dh16 = ch * 16;
    if (dw8 <= 0 || dh16 <= 0) return 0;
    // Scales device pixels to nominal cell pixels and adds the scroll offset. With nominal width
    // 8, 8 cells 80 device pixels wide, x = 25 and 2 columns scrolled, this gives 8 * 25 * 8 / 80
    // + 2 * 8 = 36, which is column 4.
    s_cellX = (i16)(cw * x * 8 / dw8 + rd_i16(state + WS_SCROLL_COLS) * cw);
    s_cellY = (i16)(ch * y * 16 / dh16 + rd_i16(state + WS_SCROLL_ROWS) * ch);
    return 0;
}

// Answers a position counted from 1 by measuring ever longer prefixes of the text until one
// reaches past the mouse. It takes the mouse from s_cellX, so mou_PixelToCell must have run for
// this click.
i16 mou_CharIndexAtX(i16 column, const char* text, i16 start, i16 length, i16 width)
{
    if (start < 1) start = 1;
    if (text == nullptr || length <= 0) return start;
    // A byte converts to at most one wide character, so this limit also keeps the result within
    // the buffer.
    if (length > MOU_TEXT_MAX) length = MOU_TEXT_MAX;
    WCHAR wide[MOU_TEXT_MAX + 1] = {};
    UINT code_page = (cfg_GetCharConversionMode() & CONV_UTF8) ? CP_UTF8 : CP_ACP;
    const WCHAR* shown = wide;
    i16 count;
    i32 align = 0;
    if (AlignLetter != 0) {
        count = (i16)MultiByteToWideChar(code_page, 0, text, length, wide, MOU_TEXT_MAX);
        // May move `shown` and change `count`, and answers how far the aligned text is shifted.
        // That shift is taken off the mouse offset below.
        align = drw_AlignTextOffset(&shown, &count, (i16)unit_TenthColsToPixels(width));
    } else {
        i16 from = (i16)(start - 1);
        if (from >= length) return (i16)(start);
        count = (i16)MultiByteToWideChar(code_page, 0, text + from, length - from, wide, MOU_TEXT_MAX);
    }
    // An empty or failed conversion leaves nothing to measure.
    if (count <= 0) return start;

    const u8* state = wl_CurState();
    i32 cw = state != nullptr ? rd_i16(state + WS_CELL_WIDTH) : (i32)WL_DEFAULT_CELL_WIDTH;
    i32 dw8 = state != nullptr ? rd_u16(state + WS_DEVICE_WIDTH8) : 0;
    if (cw <= 0) cw = WL_DEFAULT_CELL_WIDTH;
    if (dw8 <= 0) dw8 = cw * 8;
    // Turns the nominal position back into device pixels, since the text is measured in those, and
    // makes it relative to the start of the text. In the example of mou_PixelToCell, 80 * 36 / (8
    // * 8) = 45, which is 4.5 cells of 10 pixels.
    i32 offset = dw8 * s_cellX / (8 * cw) - unit_ColsToPixels(column) - align;

    // The value answered has to go back to win_ReleaseDC on both ways out.
    i16 got = win_GetDC();
    if (engine_dc == nullptr) {
        win_ReleaseDC(got);
        return (i16)(start + count);
    }
    gf_SelectCurrentFont();
    i16 n = 1;
    for (; n <= count; ++n) {
        // Measures the first n characters together, so size.cx is the right edge of character n.
        // With characters 10 wide, an offset of 25 and start 3, the loop stops at n = 3 (30 > 25)
        // and the result is 3 - 1 + 3 = 5.
        SIZE size = {};
        GetTextExtentPoint32W(engine_dc, shown, n, &size);
        if (size.cx > offset) break;
    }
    win_ReleaseDC(got);
    return (i16)(start - 1 + n);  // n = count + 1 beyond the text: after its last character
}

// ---------------------------------------------------------------------------
// Capture

i16 mou_EdgeHitTest(i16 x, i16 y)
{
    // Answers 0 inside the area or when there is nothing left to scroll, -1 outside with the
    // button up, and otherwise the scroll direction: 1 left, 2 right, 3 up, 4 down. Callers take a
    // negative result as leaving the area.
    bool outside = !mou_InArea(x, y);
    if (!outside) return 0;
    if (!s_buttonDown) return -1;
    const u8* entry = s_captureId != 0 ? wl_Find(s_captureId) : nullptr;
    if (entry == nullptr) return 0;
    const u8* st = entry + WE_STATE;
    i16 hs = rd_i16(st + WS_SCROLL_COLS), vs = rd_i16(st + WS_SCROLL_ROWS);
    // The furthest scroll position: 120 virtual columns with 80 visible give 40, and at 40 the
    // right edge no longer asks for a scroll.
    i16 max_h = (i16)(rd_i16(st + WS_VIRTUAL_COLS) - rd_i16(st + WS_VISIBLE_COLS));
    i16 max_v = (i16)(rd_i16(st + WS_VIRTUAL_ROWS) - rd_i16(st + WS_VISIBLE_ROWS));
    // The sides are tested before top and bottom, except that the top comes before the right side,
    // so a corner gives one direction and not two.
    if (x < s_area.left) return hs > 0 ? 1 : 0;
    if (y < s_area.top) return vs > 0 ? 3 : 0;
    if (x >= s_area.right) return hs < max_h ? 2 : 0;
    return vs < max_v ? 4 : 0;
}

// Looks the window up again by its id and keeps the old handle when the id is not found. The area
// is in client coordinates, so left and top are 0, and it is empty without a window.
i16 mou_SetCaptureArea()
{
    HWND window = mou_WindowOfId(s_captureId);
    if (window != nullptr) s_captureWindow = window;
    RECT r = {};
    if (s_captureWindow != nullptr) GetClientRect(s_captureWindow, &r);
    s_area = r;
    return 0;
}

i16 mou_SetSecondWindow(i16 id)
{
    s_secondWindow = mou_WindowOfId(id);
    s_secondWidth = s_secondHeight = 0;
    if (s_secondWindow != nullptr) {
        RECT r = {};
        GetClientRect(s_secondWindow, &r);
        // A client rectangle starts at 0, 0, so right and bottom are the width and height.
        s_secondWidth = r.right;
        s_secondHeight = r.bottom;
    }
    return 0;
}

// A non-zero state passes through unchanged. For state 0 the answer is 2 when the window holds the
// mouse capture, else 0.
i16 mou_CheckCapture(u8 state, HWND window)
{
    if (state != 0) return state;
    return (window != nullptr && GetCapture() == window) ? 2 : 0;
}

// Mode 0 ends or suspends the capture, with `flag` as the state that stays. Modes 1 to 5 start
// one: `flag` 0 takes the current window, any other value goes on with the stored window. For
// modes 4 and 5 `flag` is instead the id of a second window, and they then run as the inside and
// the all mode.
i16 mou_SetSelectionCapture(i16 mode, i16 flag)
{
    u8 previous = s_mode;
    if (mode == 0) {
        // A full capture that ends with a non-zero flag goes on as it is: neither the mouse
        // capture nor the mode changes.
        bool keep = previous == MOU_CAPTURE_ALL && flag != 0;
        if (previous != MOU_CAPTURE_OFF && !keep && s_captureWindow != nullptr && GetCapture() == s_captureWindow)
            ReleaseCapture();
        if (flag == 0) {
            s_secondWindow = nullptr;
            s_secondWidth = s_secondHeight = 0;
        }
        s_mode = keep ? (u8)MOU_CAPTURE_ALL : (u8)flag;
        return 0;
    }
    if (mode < 1 || mode > 5) return 0;

    i16 second = 0;
    if (mode == 4 || mode == 5) {
        // Clearing `flag` after taking the id makes modes 4 and 5 go through the fresh start
        // below.
        second = flag;
        flag = 0;
    }
    if (flag == 0) {
        s_secondWindow = nullptr;
        s_secondWidth = s_secondHeight = 0;
        s_captureWindow = mou_CurrentWindow();
        s_captureId = wl_CurId();
        mou_SetCaptureArea();
        // Has to follow the reset above, which clears the second window.
        if (second != 0) mou_SetSecondWindow(second);
        if (mode == 4) mode = MOU_CAPTURE_INSIDE;
        if (mode == 5) mode = MOU_CAPTURE_ALL;
    }
    if (s_captureWindow == nullptr) return 0;

    // An odd previous mode already holds the capture, so only the mode changes.
    if ((previous & 0x01) == 0) {
        if (mode == MOU_CAPTURE_ALL) {
            SetCapture(s_captureWindow);
            // Until a press lands inside the area, mouse moves are not followed.
            s_pressedInside = 0;
        } else {
            POINT p = {};
            GetCursorPos(&p);
            ScreenToClient(s_captureWindow, &p);
            // A negative result means outside with the button up. The mode is then armed, and
            // mou_OnMouseMove takes the capture once the mouse enters the window.
            bool inside = mou_EdgeHitTest((i16)p.x, (i16)p.y) >= 0;
            if (inside) SetCapture(s_captureWindow);
            // Reads the capture back, so the mode does not claim a capture that Windows did not
            // give.
            if (!inside || GetCapture() != s_captureWindow) flag = MOU_CAPTURE_ARMED;
        }
    }
    s_mode = mode == MOU_CAPTURE_ALL ? (u8)MOU_CAPTURE_ALL : (u8)(flag == 0 ? mode : flag);
    return 0;
}

// ---------------------------------------------------------------------------
// Left button

i16 mou_OnLeftButtonDown(HWND window, WPARAM keys, LPARAM position)
{
    i16 x = mou_X(position), y = mou_Y(position);
    // Has to run before s_buttonDown is set: with the button down, mou_EdgeHitTest answers 0 for
    // an outside point that has nothing to scroll, and the press would count as inside.
    if (s_mode == MOU_CAPTURE_ALL) s_pressedInside = mou_EdgeHitTest(x, y) == 0 ? 1 : 0;
    s_buttonDown = 1;
    s_pressWindow = window;
    // Below the visible rows of an odd capture mode the press belongs to the
    // editor's design surface, which this program does not have.
    RECT client = {};
    GetClientRect(window, &client);
    if ((s_mode & 0x01) == 0 || y < client.bottom) drag_OnButtonDown(x, y);
    return mou_OnLeftButton(window, keys, position, 0);
}

// `kind` is 0 for a press, 1 for a release and 2 for a double click. The steps are: settle which
// window and position count, make that window current, find the field, post the events, and put
// the old selection back. Ways out before the window is accepted have nothing to undo.
i16 mou_OnLeftButton(HWND window, WPARAM, LPARAM position, i16 kind)
{
    assert(kind >= 0 && kind <= 2);
    i16 x = mou_X(position), y = mou_Y(position);

    if (kind == 0 && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) wu_RaiseChildWindow(window, window);
    // A release counts only after a press in the same window, so a press made elsewhere and let go
    // here is no click.
    if (kind == 1 && (!s_buttonDown || s_pressWindow != window)) return 0;

    // A captured mouse outside the area may be over the second window. The position is then
    // converted to that window's coordinates and the click goes on there.
    if ((s_mode & 0x01) && !mou_InArea(x, y)) {
        bool moved = false;
        if (s_mode == MOU_CAPTURE_ALL && s_secondWindow != nullptr && window == s_captureWindow) {
            POINT p = {x, y};
            MapWindowPoints(window, s_secondWindow, &p, 1);
            if (p.x >= 0 && p.y >= 0 && p.x < s_secondWidth && p.y < s_secondHeight) {
                window = s_secondWindow;
                x = (i16)p.x;
                y = (i16)p.y;
                moved = true;
            }
        }
        if (!moved && kind == 1 && window == s_captureWindow) {
            if (s_mode == MOU_CAPTURE_ALL) {
                s_buttonDown = 0;
                evt_PostKeyEvent(MOU_SELECTION_CLICK);
                return 0;
            }
            // Other captures count a release outside as one on the nearest pixel of the area: with
            // a right edge of 200, x = 250 becomes 199.
            if (x < s_area.left) x = (i16)s_area.left;
            if (y < s_area.top) y = (i16)s_area.top;
            if (x >= s_area.right) x = (i16)(s_area.right - 1);
            if (y >= s_area.bottom) y = (i16)(s_area.bottom - 1);
        }
    }

    bool pushed = false;
    CurrentField saved_field = {};
    CurrentGroup saved_group = {};
    i16 previous_id = 0, previous_key = 0;
    if (window != mou_CurrentWindow()) {
        // A refused event leaves no context pushed, so it may return at once.
        if (wp_AcceptWindowEvent(window) != 1) return 0;
        pushed = true;
        evt_SetSwitchWindow(wl_CurId());
        const u8* options = wl_CurOptions();
        if (options != nullptr && options[WO_PANEL_NAME] != 0 && options[WO_PANEL_NAME] != ' ') {
            // The ninth byte ends the name, which fills up to 8 bytes in the options without a
            // terminator.
            char name[9] = {};
            memcpy(name, options + WO_PANEL_NAME, 8);
            pnl_Load(name);
        }
    } else {
        saved_field = fld_Current();
        saved_group = grp_Current();
        // Read before the hit test, which changes the current field. They tell below whether the
        // click went to a different field or to one with the same key.
        previous_id = fld_CurId();
        previous_key = fld_HasCurrent() ? fld_Num(FN_HELP_KEY) : 0;
    }
    // Taken after the switch, so it is the panel of the window clicked in.
    u8* own_panel = pnl_Current();

    // Windows sends a double click in place of the second press, so kind 2 also counts as the
    // button going down. Otherwise the release after it would be dropped above.
    s_buttonDown = kind == 1 ? 0 : 1;

    i16 hit = 0;
    i16 delivered = 0;
    if (mou_PanelHasFields()) {
        mou_PixelToCell(x, y);
        // While the mouse is captured the position is stored, but no field is looked up.
        if (!(s_mode & 0x01)) {
            hit = mou_FieldAtLastCell();
            if (kind == 1 && (cfg_GetNojValue() & NOJ_OTHER_PANELS)) {
                if (hit != 0) {
                    delivered = mou_DeliveredKey();
                } else {
                    // A field of another panel serves for the key delivery
                    // only, never as a click.
                    if (mou_FieldInOtherPanels(own_panel) != 0) delivered = mou_DeliveredKey();
                    if (own_panel != nullptr && pnl_Current() != own_panel) pnl_Select(own_panel);
                    fld_ClearCurrent();
                }
                // The key takes the place of the click, so the field is not reported as clicked as
                // well.
                if (delivered != 0) hit = 0;
            }
        }
    }

    i16 clicked = 0;
    char hit_kind = 0;
    char hit_state = 0;
    i16 hit_key = 0;
    u8 hit_extra = 0;
    if (hit != 0 && fld_SelectById(hit) == 0) {
        // Copied now, because the group search below moves the current field.
        hit_kind = fld_CurKind();
        hit_state = cfg_GetFieldStateAt(-1);
        hit_key = fld_Num(FN_HELP_KEY);
        hit_extra = fld_Chr(FC_EXTRA_FLAGS);
        // A click in the field that was already current changes nothing and is not reported. After
        // a window switch the field is reported even with the same id.
        if ((hit != previous_id || pushed) && (kind == 1 || kind == 2)) {
            clicked = hit;
            i16 group = fld_Num(FN_GROUP_ID);
            // A field that the cursor skips passes the click to the first member of its group that
            // can be entered. If field 12 is hit and member 14 is the first one open, 14 is
            // reported while `hit` stays 12. With no such member, the layout bit drops the click
            // altogether.
            if (cfg_GetFieldSkipState() == 'y' && group != 0) {
                u8 layout = fld_Chr(FC_LAYOUT_FLAGS);
                i16 member = mou_FirstEnterableMember(group);
                if (member != 0) {
                    clicked = member;
                } else if (layout & LAYOUT_DROP_SKIPPED) {
                    clicked = 0;
                    hit = 0;
                    hit_kind = 0;
                }
                // The search may have left another member current, and the code below works on the
                // field that was hit.
                if (hit != 0) fld_SelectById(hit);
            }
            if (clicked != 0 && !pushed && hit_kind == FK_IMAGE && hit_key != 0) {
                const u8* geometry = pnl_CurGeometry();
                i16 help = geometry != nullptr ? rd_i16(geometry + 14) : 0;
                i16 override_key = geometry != nullptr ? rd_i16(geometry + 16) : 0;
                // The id goes out negative, 7 as -7, when the image's key is one of the panel's
                // two keys at bytes 14 and 16, equals the key of the field left, or has the
                // exit-key bit.
                if (hit_key == help || hit_key == override_key || hit_key == previous_key ||
                    (cnv_CheckExitKey(hit_key, 0) & EXIT_KEY_DROPS))
                    clicked = (i16)-clicked;
            }
            evt_SetClickedField(clicked);
        }
    }

    if (delivered != 0) {
        evt_PostKeyEvent(delivered);
    } else if (hit_kind == FK_IMAGE && hit_state != 'g') {
        if (kind == 0) {
            mou_ShowImageState(1);
        } else if (kind == 2) {
            s_leftDouble = 1;
        } else if (s_leftDouble && !(hit_state == 'y' && hit_key != 0)) {
            s_leftDouble = 0;
            evt_PostKeyEvent(key_DoubleClickCode());
        } else {
            s_leftDouble = 0;
            mou_ShowImageState(0);
            if (hit_state == 'y' && hit_key != 0) {
                // Value and field are stored before the event is posted, so they are in place when
                // it is taken up.
                evt_SetEventValue(hit_key);
                evt_SetEventField(hit);
                evt_PostKeyEvent(MOU_FIELD_KEY);
            } else if (hit_key != 0) {
                evt_PostKeyEvent(hit_key);
            }
            if (hit_extra & EXTRA_LINK) ctl_OpenFieldLink();
        }
    } else if (kind == 2) {
        // Only noted here; the release posts the double-click code, after the click event of the
        // first release.
        s_leftDouble = 1;
    } else if (kind == 1) {
        if (s_leftDouble) {
            s_leftDouble = 0;
            evt_PostKeyEvent(key_DoubleClickCode());
            drag_TrackMouse(2);
        } else {
            evt_PostKeyEvent(key_ClickCode());
            drag_TrackMouse(3);
        }
    }

    // Popping the context undoes a window switch. In the current window the panel goes back first,
    // because the saved field and group belong to it.
    if (pushed) {
        wp_PopContext();
    } else {
        if (own_panel != nullptr && pnl_Current() != own_panel) pnl_Select(own_panel);
        fld_Restore(saved_field);
        grp_Restore(saved_group);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Right button

// The level of `window` below the host window of code 117: 1 child, 2
// grandchild, 0 neither.
static i16 mou_HostLevel(HWND window)
{
    HWND host = win_GetHostWindow();
    if (host == nullptr || window == nullptr) return 0;
    HWND parent = GetParent(window);
    if (parent == host) return 1;
    if (parent != nullptr && GetParent(parent) == host) return 2;
    return 0;
}

// Kind 2 notes a double click, and kind 1 then shows the edit menu, posts the event or opens a
// window menu. Kind 3 posts a right click for a field with the behaviour bit and answers 1; the
// other ways out answer 0. Unlike the left button, it ignores a window that is not current.
i16 mou_OnRightButton(HWND window, WPARAM, LPARAM position, i16 kind)
{
    assert(kind >= 1 && kind <= 3);
    if (!evt_ConversationRunning()) return 0;
    i16 x = mou_X(position), y = mou_Y(position);

    // Decided at the first right click and kept until mou_Reset, so a setting changed in between
    // has no effect. 'y' wins when several bits are set.
    if (s_rightMode == 0) {
        i16 cus = cfg_GetCusValue();
        if ((cfg_GetCharConversionMode() & IBM_EDIT_MENU) || (cus & CUS_EDIT_MENU)) s_rightMode = 'y';
        else if (cus & CUS_RIGHT_BY_BLOCK) s_rightMode = 'r';
        else s_rightMode = 'n';
    }
    char letter = mou_ClickLetter();
    bool block_letter = letter == 'r' || letter == 'o';
    char mode = s_rightMode;
    // 'r' leaves the choice to the converse: letter 'r' or 'o' asks for events, anything else for
    // the edit menu.
    if (mode == 'r') mode = block_letter ? 'n' : 'y';

    i16 level = 0;
    // With neither a letter nor the edit menu, the click counts only in a child or grandchild of
    // the host window. Level 0 further down therefore means that the converse asked for events.
    if (!block_letter && mode != 'y') {
        level = mou_HostLevel(window);
        if (level == 0) return 0;
    }
    if (s_mode == MOU_CAPTURE_ALL && !mou_InArea(x, y)) return 0;
    if (window != mou_CurrentWindow()) return 0;

    CurrentField saved_field = fld_Current();
    CurrentGroup saved_group = grp_Current();
    u8* own_panel = pnl_Current();
    i16 result = 0;

    i16 hit = 0;
    if (mou_PanelHasFields()) {
        mou_PixelToCell(x, y);
        if (!(s_mode & 0x01)) {
            hit = mou_FieldAtLastCell();
            evt_SetRightClickField(hit);
        }
    }

    if (mode == 'y' && kind == 1) {
        // Kept apart from `hit`, which the search in other panels may replace. A field found there
        // still allows the edit menu, but the menu is passed 0 as its field.
        i16 menu_field = hit;
        bool other = false;
        if (hit == 0 && mou_PanelHasFields() && !(s_mode & 0x01)) {
            hit = mou_FieldInOtherPanels(own_panel);
            other = hit != 0;
        }
        if (hit != 0 && fld_CurKind() == FK_ENTRY) {
            const u8* state = wl_CurState();
            i16 ch = state != nullptr ? rd_i16(state + WS_CELL_HEIGHT) : (i16)WL_DEFAULT_CELL_HEIGHT;
            if (ch <= 0) ch = WL_DEFAULT_CELL_HEIGHT;
            if (own_panel != nullptr && pnl_Current() != own_panel) pnl_Select(own_panel);
            // Done before the menu opens, so it works on the field the user was in and not on the
            // one the hit test selected.
            fld_Restore(saved_field);
            wu_ShowEditMenu(window, x, y, other ? 0 : menu_field, (i16)(s_cellY / ch));
        }
    } else if (kind == 1) {
        if (level == 0) {
            if (s_rightDouble) {
                s_rightDouble = 0;
                evt_PostKeyEvent(MOU_RIGHT_DOUBLE);
            } else {
                evt_PostKeyEvent(MOU_RIGHT_CLICK);
            }
        } else if (!s_rightDouble && hit == 0) {
            const u8* st = wl_CurState();
            i16 parent = st != nullptr ? rd_i16(st + WS_PARENT) : 0;
            // A grandchild shows the menu of its parent window, a child its own.
            const u8* owner = level == 2 && parent > 0 ? wl_Find(parent) : wl_CurEntry();
            HMENU menu = owner != nullptr ? (HMENU)(uintptr_t)rd_u32(owner + WE_STATE + WS_MENU_HANDLE) : nullptr;
            if (menu != nullptr && IsMenu(menu)) {
                POINT p = {x, y};
                // TrackPopupMenu expects screen coordinates, while the click is in client
                // coordinates.
                ClientToScreen(window, &p);
                TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
            }
        }
    } else if (kind == 2) {
        s_rightDouble = 1;
    } else if (hit != 0 && (fld_Chr(FC_BEHAVIOUR_FLAGS) & BEHAVIOUR_RIGHT_CLICK)) {
        evt_PostKeyEvent(MOU_RIGHT_CLICK);
        result = 1;
    }

    if (own_panel != nullptr && pnl_Current() != own_panel) pnl_Select(own_panel);
    fld_Restore(saved_field);
    grp_Restore(saved_group);
    return result;
}

// ---------------------------------------------------------------------------
// Mouse move

// Scrolls the capture window one step in `direction` (a ScrollAction 1 to
// 4), at most every 50 ms.
static void mou_AutoScroll(i16 direction)
{
    DWORD now = GetTickCount();
    // The tick count wraps to 0 after about 49.7 days. A smaller `now` then lets the step through
    // instead of blocking on the old time. The flag keeps the first scroll from being measured
    // against an initial time of 0.
    if (s_scrolledOnce && now >= s_lastScroll && now - s_lastScroll < MOU_SCROLL_PERIOD) return;
    s_lastScroll = now;
    s_scrolledOnce = true;
    HWND window = s_captureWindow;
    bool pushed = window != mou_CurrentWindow() && wp_PushContext(window) == 0;
    // Tested again because the push may have failed, and wl_Scroll would then move the wrong
    // window.
    if (window == mou_CurrentWindow()) {
        drag_FollowScroll(1);
        wl_Scroll(direction, 0);
        drag_FollowScroll(0);
    }
    if (pushed) wp_PopContext();
    // Paints at once, so the scrolled rows show while the mouse moves keep coming.
    if (window != nullptr) UpdateWindow(window);
}

// Moves the capture between armed and active, scrolls at the edges, passes the move to the drag
// code and sets the kept cursor. Answers 1 when it has set a cursor, else 0.
i16 mou_OnMouseMove(HWND window, WPARAM keys, LPARAM position)
{
    i16 x = mou_X(position), y = mou_Y(position);
    // Catches a release that went to another window. It has to come before the edge test, which
    // scrolls only while the button is down.
    if (!(keys & MK_LBUTTON)) s_buttonDown = 0;
    if (wp_HintState() != 0) wp_EndHint(0);

    if (s_mode != MOU_CAPTURE_OFF && (s_mode & 0x01) == 0) {
        if (window != nullptr && window == s_secondWindow) {
            SetCapture(window);
            s_mode = MOU_CAPTURE_INSIDE;
        } else if (window != nullptr && s_captureWindow != nullptr &&
                   (window == s_captureWindow || IsChild(s_captureWindow, window))) {
            // A non-zero flag goes on with the stored window and area instead of taking the
            // current window.
            mou_SetSelectionCapture(1, 1);
        }
    } else if (s_mode & 0x01) {
        if (s_mode == MOU_CAPTURE_ALL && !s_pressedInside) {
            // a press outside the area: nothing is followed
        } else if (window != nullptr && window == s_secondWindow) {
            if (x < 0 || y < 0 || x >= s_secondWidth || y >= s_secondHeight) {
                if (GetCapture() == window) ReleaseCapture();
                // Armed keeps both windows on record, so the capture starts again when the mouse
                // comes back to one of them.
                s_mode = MOU_CAPTURE_ARMED;
            }
        } else {
            i16 edge = mou_EdgeHitTest(x, y);
            if (edge < 0) {
                if (s_captureWindow != nullptr && GetCapture() == s_captureWindow) ReleaseCapture();
                s_mode = MOU_CAPTURE_ARMED;
            } else if (edge > 0) {
                mou_AutoScroll(edge);
            }
        }
    }

    drag_OnMouseMove(x, y, s_buttonDown);

    if (s_kept != nullptr) {
        SetCursor(s_kept);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Cursor shapes

static LPCSTR mou_TableCursor(i16 n)
{
    static const LPCSTR table[10] = {IDC_UPARROW, IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE,
                                     IDC_WAIT,    IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE};
    assert(n >= 1 && n <= 10);
    return table[n - 1];
}

// 1 to 10 choose a system cursor from the table (6 is the wait cursor) and keep it. -1 shows the
// kept cursor again, -2 only asks whether there is one, and anything else, or -1 with none kept,
// goes back to the arrow. Above 10 the answer is 1 and nothing changes.
i16 mou_SetCursorShape(i16 n)
{
    if (n > 10) return 1;
    if (n >= 1) {
        s_kept = LoadCursorA(nullptr, mou_TableCursor(n));
        SetCursor(s_kept);
        return 0;
    }
    if (n == -2) return s_kept != nullptr ? 1 : 0;
    if (n == -1 && s_kept != nullptr) {
        SetCursor(s_kept);
        return 0;
    }
    s_kept = nullptr;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return 0;
}

// Blanks are cut from both ends and NULs from the end before the name is used. Each failure
// answers 1 and clears the kept cursor, but leaves the loaded file cursor as it is for a later
// call.
i16 mou_SetCursorFile(const char* name, i16 length)
{
    if (name == nullptr || length <= 0) {
        s_kept = nullptr;
        return 1;
    }
    i16 from = 0;
    while (from < length && name[from] == ' ') ++from;
    i16 to = length;
    while (to > from && (name[to - 1] == ' ' || name[to - 1] == 0)) --to;
    i16 n = (i16)(to - from);
    char trimmed[MOU_NAME_MAX + 1] = {};
    if (n > 0 && n <= MOU_NAME_MAX) memcpy(trimmed, name + from, (size_t)n);
    // No name, a name too long for a file name, or one with an embedded NUL
    // names no loadable file.
    if (n <= 0 || n > MOU_NAME_MAX || strlen(trimmed) != (size_t)n) {
        s_kept = nullptr;
        return 1;
    }

    // The same name again uses the cursor already loaded, so a change to the file in the meantime
    // is not seen.
    if (s_fileCursor == nullptr || strcmp(trimmed, s_lastFile) != 0) {
        // Loaded before the old one is destroyed, so a file that cannot be read leaves
        // s_fileCursor and s_lastFile matching each other.
        HCURSOR loaded = (HCURSOR)LoadImageA(nullptr, trimmed, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
        if (loaded == nullptr) {
            s_kept = nullptr;
            return 1;
        }
        memcpy(s_lastFile, trimmed, (size_t)n + 1);
        if (s_fileCursor != nullptr) {
            // A cursor must not be destroyed while it is shown, so the arrow takes its place
            // first.
            if (GetCursor() == s_fileCursor) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            DestroyCursor(s_fileCursor);
        }
        s_fileCursor = loaded;
    }
    s_kept = s_fileCursor;
    SetCursor(s_kept);
    return 0;
}

i16 mou_RestoreUserCursor()
{
    if (s_kept == nullptr) return 0;
    SetCursor(s_kept);
    return 1;
}

// ---------------------------------------------------------------------------
// Focus frame

i16 ctl_DrawFocusFrame()
{
    // The drawing call is a toggle, so the state bit is tested first: drawing acts only while the
    // bit is clear, erasing only while it is set.
    if ((s_focusFrame & 0x01) == 0) dc_ToggleFocusFrame();
    return 0;
}

i16 ctl_EraseFocusFrame()
{
    if ((s_focusFrame & 0x01) != 0) dc_ToggleFocusFrame();
    return 0;
}

// ---------------------------------------------------------------------------

void mou_Reset()
{
    // Runs before the window is forgotten, and leaves a capture held by some other window alone.
    if (s_captureWindow != nullptr && GetCapture() == s_captureWindow) ReleaseCapture();
    s_mode = MOU_CAPTURE_OFF;
    s_captureWindow = s_secondWindow = s_pressWindow = nullptr;
    s_captureId = 0;
    s_secondWidth = s_secondHeight = 0;
    s_area = RECT{};
    s_pressedInside = s_buttonDown = s_leftDouble = s_rightDouble = 0;
    s_lastScroll = 0;
    s_scrolledOnce = false;
    s_cellX = s_cellY = 0;
    s_rightMode = 0;
    if (s_fileCursor != nullptr) {
        if (GetCursor() == s_fileCursor) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        DestroyCursor(s_fileCursor);
    }
    s_fileCursor = nullptr;
    // May be the handle just destroyed, so it must not stay behind for mou_OnMouseMove to set.
    s_kept = nullptr;
    s_lastFile[0] = 0;
}
