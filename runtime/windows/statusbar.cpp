// The message line and the status bar: status bar creation, the message
// line drawn at the bottom of a panel window, status texts with part lists
// and the live indicators.
#include "runtime/windows/statusbar.h"

#include <commctrl.h>

#include <cassert>
#include <cstring>

#include "runtime/draw/draw.h"
#include "runtime/store/panel.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"

// The window property that holds a window's status bar handle.
static const char kStatusProp[] = "PanelStatusBar";

static MessageLineState s_line = {nullptr, {0, 0, 0, 0}, false};

// The indicators: their part indexes (-1 absent), the SB_SETTEXT style of
// each part, the bar they live in and the window that holds the timer.
static i16 s_indicatorPart[STL_IND_COUNT] = {-1, -1, -1, -1, -1};
static WPARAM s_indicatorStyle[STL_IND_COUNT] = {};
static HWND s_indicatorBar = nullptr;
static HWND s_timerWindow = nullptr;

// Indicator names after '$', in STL_IND_* order.
static const char kIndicatorNames[STL_IND_COUNT][4] = {"CAP", "NUM", "DAT", "TIM", "INS"};

enum {
    kTopLevelStatus = -2,  // message length word: the top-level window's status bar
    kPanelColourOfWindow = 4,
    kSeparatorSystemColour = 9,
    kDateTimeMax = 80,
};

// ---------------------------------------------------------------------------
// The status bar of a window

i16 win_CreateStatusBar()
{
    HWND window = unit_GetCurrentHwnd();
    if (window == nullptr || !IsWindow(window)) return 0;
    if (stl_GetStatusBar(window) != nullptr) return 0;

    static bool s_classesReady = false;
    if (!s_classesReady) {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_BAR_CLASSES};
        InitCommonControlsEx(&init);
        s_classesReady = true;
    }
    DWORD style = WS_CHILD | WS_VISIBLE;
    LONG window_style = GetWindowLongA(window, GWL_STYLE);
    if ((window_style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW) style |= SBARS_SIZEGRIP;
    HWND bar = CreateStatusWindowA((LONG)style, "", window, STL_STATUS_ID);
    if (bar != nullptr) SetPropA(window, kStatusProp, bar);
    return 0;
}

HWND stl_GetStatusBar(HWND window)
{
    if (window == nullptr || !IsWindow(window)) return nullptr;
    HWND bar = (HWND)GetPropA(window, kStatusProp);
    // A bar destroyed on its own (or a stale property) is no bar.
    if (bar == nullptr || !IsWindow(bar) || GetParent(bar) != window) return nullptr;
    return bar;
}

// ---------------------------------------------------------------------------
// Indicators

static void stl_StopIndicators()
{
    if (s_timerWindow != nullptr && IsWindow(s_timerWindow)) KillTimer(s_timerWindow, STL_TIMER_ID);
    s_timerWindow = nullptr;
    s_indicatorBar = nullptr;
    for (i16& part : s_indicatorPart) part = -1;
}

// The first indicator part of a text: the timer moves to the bar's window
// and every indicator is forgotten.
static void stl_StartIndicators(HWND bar)
{
    stl_StopIndicators();
    s_indicatorBar = bar;
    s_timerWindow = GetParent(bar);
    if (s_timerWindow != nullptr) SetTimer(s_timerWindow, STL_TIMER_ID, STL_TIMER_MS, nullptr);
}

// First form: the entry-field editor does not report its insert mode to
// the status line yet, so the indicator shows overwrite mode.
static bool stl_InsertModeOn() { return false; }

i16 stl_UpdateIndicators()
{
    HWND bar = s_indicatorBar;
    if (bar == nullptr || !IsWindow(bar) || stl_GetStatusBar(GetParent(bar)) != bar) return 0;
    for (int k = 0; k < STL_IND_COUNT; ++k) {
        if (s_indicatorPart[k] < 0) continue;
        char text[kDateTimeMax + 1] = "";
        switch (k) {
        case STL_IND_CAPS:
            if (GetKeyState(VK_CAPITAL) & 1) strcpy(text, "CAP");
            break;
        case STL_IND_NUM:
            if (GetKeyState(VK_NUMLOCK) & 1) strcpy(text, "NUM");
            break;
        case STL_IND_DATE:
            if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text, kDateTimeMax) == 0)
                text[0] = 0;
            break;
        case STL_IND_TIME:
            if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, text, kDateTimeMax) == 0) text[0] = 0;
            break;
        case STL_IND_INSERT:
            strcpy(text, stl_InsertModeOn() ? "INS" : "OVR");
            break;
        }
        SendMessageA(bar, SB_SETTEXTA, (WPARAM)s_indicatorPart[k] | s_indicatorStyle[k], (LPARAM)text);
    }
    return 0;
}

const i16* stl_GetIndicatorParts() { return s_indicatorPart; }
HWND stl_GetIndicatorWindow()
{
    // A timer window that is gone holds no timer: its indicators are
    // forgotten, so that a new window given the same handle is not taken
    // for it.
    if (s_timerWindow != nullptr && !IsWindow(s_timerWindow)) stl_StopIndicators();
    return s_timerWindow;
}

// ---------------------------------------------------------------------------
// Status texts

// A piece of the status text: [begin, end).
struct StlPiece {
    const char* begin;
    i32 length;
};

// The piece from `at` up to the next delimiter (or the end); `at` moves
// behind that delimiter. False when nothing is left.
static bool stl_NextPiece(const char* text, i32 length, i32* at, char delimiter, StlPiece* piece)
{
    if (*at > length) return false;
    i32 start = *at;
    i32 k = start;
    while (k < length && text[k] != delimiter) ++k;
    piece->begin = text + start;
    piece->length = k - start;
    *at = k + 1;
    return true;
}

static void stl_SetPartText(HWND bar, i32 part, WPARAM style, const StlPiece& piece)
{
    char buffer[STL_MAX_TEXT + 1];
    i32 n = piece.length < STL_MAX_TEXT ? piece.length : STL_MAX_TEXT;
    memcpy(buffer, piece.begin, n);
    buffer[n] = 0;
    SendMessageA(bar, SB_SETTEXTA, (WPARAM)part | style, (LPARAM)buffer);
}

// The number of a width piece: digits with an optional leading '-'.
static i32 stl_PieceNumber(const StlPiece& piece)
{
    i32 k = 0, sign = 1, value = 0;
    if (k < piece.length && piece.begin[k] == '-') {
        sign = -1;
        ++k;
    }
    for (; k < piece.length && piece.begin[k] >= '0' && piece.begin[k] <= '9'; ++k) {
        value = value * 10 + (piece.begin[k] - '0');
        if (value > 100000) value = 100000;
    }
    return sign * value;
}

// A part list: groups of width, letter and text. The new parts replace the
// old ones, so indicators of the bar's old parts are forgotten first.
static void stl_SetPartList(HWND bar, const char* text, i32 length, char delimiter)
{
    StlPiece texts[STL_MAX_PARTS];
    char letters[STL_MAX_PARTS];
    int edges[STL_MAX_PARTS];
    int count = 0;
    i32 right = 0;
    i32 at = 1;
    StlPiece width, letter, part_text;
    while (count < STL_MAX_PARTS && at < length && stl_NextPiece(text, length, &at, delimiter, &width)) {
        if (!stl_NextPiece(text, length, &at, delimiter, &letter)) letter = {text + length, 0};
        if (!stl_NextPiece(text, length, &at, delimiter, &part_text)) part_text = {text + length, 0};
        i32 tenths = stl_PieceNumber(width);
        letters[count] = letter.length > 0 ? letter.begin[0] : ' ';
        texts[count] = part_text;
        if (tenths == -1) {
            edges[count++] = -1;
            break;
        }
        right += g_units.tenth_cols(tenths);
        edges[count++] = (int)right;
    }
    if (count == 0) return;

    if (s_indicatorBar == bar) stl_StopIndicators();
    SendMessageA(bar, SB_SETPARTS, (WPARAM)count, (LPARAM)edges);
    bool started = false;
    for (int k = 0; k < count; ++k) {
        WPARAM style = letters[k] == 'n' ? SBT_NOBORDERS : 0;
        if (texts[k].length > 0 && texts[k].begin[0] == '$') {
            if (!started) {
                stl_StartIndicators(bar);
                started = true;
            }
            stl_SetPartText(bar, k, style, {texts[k].begin, 0});
            for (int i = 0; i < STL_IND_COUNT; ++i)
                if (texts[k].length >= 4 && memcmp(texts[k].begin + 1, kIndicatorNames[i], 3) == 0) {
                    s_indicatorPart[i] = (i16)k;
                    s_indicatorStyle[i] = style;
                }
            continue;
        }
        stl_SetPartText(bar, k, style, texts[k]);
    }
}

// Shows a status text in `bar`.
static void stl_SetStatusText(HWND bar, const char* source, i32 length)
{
    char text[STL_MAX_TEXT];
    if (length > STL_MAX_TEXT) length = STL_MAX_TEXT;
    memcpy(text, source, length);

    if (length == 0 || (text[0] != '/' && text[0] != '\\')) {
        stl_SetPartText(bar, 0, 0, {text, length});
        return;
    }
    char delimiter = text[0];
    i32 at = 1;
    StlPiece first;
    stl_NextPiece(text, length, &at, delimiter, &first);
    bool numeric = first.length > 0 && at <= length;  // a second delimiter follows
    for (i32 k = 0; k < first.length && numeric; ++k)
        numeric = (first.begin[k] >= '0' && first.begin[k] <= '9') || first.begin[k] == '-';
    if (numeric) {
        stl_SetPartList(bar, text, length, delimiter);
        return;
    }
    // Plain parts: each piece between delimiters is the text of the next
    // part; a delimiter at the very end opens no part.
    at = 1;
    StlPiece piece;
    for (int part = 0; at < length && stl_NextPiece(text, length, &at, delimiter, &piece); ++part)
        stl_SetPartText(bar, part, 0, piece);
}

// The Windows window of the window-list entry at the top of the parent
// chain of the current window (itself when it is top-level).
static HWND stl_TopLevelHwnd()
{
    const u8* entry = wl_CurEntry();
    for (int depth = 0; entry != nullptr && depth < WL_MAX_ID; ++depth) {
        i16 parent = rd_i16(entry + WE_STATE + WS_PARENT);
        const u8* up = parent > 0 ? wl_Find(parent) : nullptr;
        if (up == nullptr) break;
        entry = up;
    }
    return entry != nullptr ? (HWND)(uintptr_t)rd_u32(entry + WE_STATE + WS_HWND) : nullptr;
}

// The window whose status bar shows the current panel's status texts: the
// panel window's, or its frame's when it lies inside a parent frame.
static HWND stl_PanelStatusOwner()
{
    const u8* state = wl_CurState();
    if (state == nullptr) return nullptr;
    if (rd_i16(state + WS_FRAME_MARK) != 0) {
        const u8* frame = wl_Find(rd_i16(state + WS_PARENT));
        if (frame != nullptr) return (HWND)(uintptr_t)rd_u32(frame + WE_STATE + WS_HWND);
    }
    return unit_GetCurrentHwnd();
}

// ---------------------------------------------------------------------------
// The message line

// True when the current window shows every row of its panel (the message
// line stands below them). A tab page counts its parent's rows.
static bool stl_ShowsAllRows()
{
    const u8* state = wl_CurState();
    const u8* options = wl_CurOptions();
    const DesignScale* scale = gf_GetDesignScale();
    i32 extra = scale != nullptr && scale->design_width > 0 ? 1 : 0;
    if (rd_i16(state + WS_VISIBLE_ROWS) + extra >= rd_i16(state + WS_VIRTUAL_ROWS)) return true;
    if (options[WO_TYPE] != WL_TYPE_TAB_PAGE) return false;
    const u8* parent = wl_Find(rd_i16(state + WS_PARENT));
    if (parent == nullptr) return false;
    return rd_i16(parent + WE_STATE + WS_VISIBLE_ROWS) + extra >= rd_i16(parent + WE_STATE + WS_VIRTUAL_ROWS);
}

// The colour of the message line: its own, else the panel's (4: the
// window's).
static ColourCode stl_LineColour()
{
    const u8* a = pnl_CurAttributes();
    ColourCode colour = a[offsetof(PanelHeaderAttributes, message_colour)];
    if (colour == 0) colour = a[offsetof(PanelHeaderAttributes, panel_colour)];
    if (colour == kPanelColourOfWindow) colour = wl_CurOptions()[WO_COLOUR];
    return colour;
}

static void stl_DrawMessageLine(HWND window, i16 separator, const char* text, i32 length)
{
    s_line.window = window;
    s_line.drawn = false;
    if (!stl_ShowsAllRows()) return;
    HDC dc = GetDC(window);
    if (dc == nullptr) return;
    HGDIOBJ old_font = current_font_handle != nullptr ? SelectObject(dc, current_font_handle) : nullptr;
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    i32 h = metrics.tmHeight;
    // Panels drawn for another screen size scale the line with them.
    const DesignScale* scale = gf_GetDesignScale();
    if (scale != nullptr && scale->design_width > 0 && scale->design_height > 0)
        h = (i32)((long long)h * scale->screen_height / scale->design_height);
    if (h < STL_MIN_LINE_HEIGHT) h = STL_MIN_LINE_HEIGHT;

    RECT client;
    GetClientRect(window, &client);
    ColourCode colour = stl_LineColour();
    if (separator != 0) {
        i32 y = client.bottom - h - 1;
        bool system_line = ctl_Get3DLevel() == 2 && colour == 0;
        HGDIOBJ old_pen = SelectObject(dc, clr_GetPen(system_line ? (ColourCode)kSeparatorSystemColour : colour, 'f'));
        MoveToEx(dc, client.left, y, nullptr);
        LineTo(dc, client.right, y);
        if (system_line) {
            SelectObject(dc, clr_GetPen((ColourCode)kSeparatorSystemColour, 'b'));
            MoveToEx(dc, client.left, y - 1, nullptr);
            LineTo(dc, client.right, y - 1);
        }
        SelectObject(dc, old_pen);
    }
    RECT band = {client.left, client.bottom - h, client.right, client.bottom};
    FillRect(dc, &band, clr_GetBrush(colour, 'b'));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, clr_GetColourRef(colour, 'f'));
    TextOutA(dc, STL_TEXT_X, band.top, text, (int)length);
    if (old_font != nullptr) SelectObject(dc, old_font);
    ReleaseDC(window, dc);
    s_line.band = band;
    s_line.drawn = true;
}

i16 stl_ShowMessageLine(i16 separator, const char* text, i16 length)
{
    if (!wl_HasCurrent() || pnl_Current() == nullptr) return 0;
    if (text == nullptr || length < 0) length = 0;
    if (text == nullptr) text = "";
    const u8* g = pnl_CurGeometry();
    const u8* a = pnl_CurAttributes();
    i16 message_length = rd_i16(g + offsetof(PanelHeaderGeometry, message_length));
    bool to_status = (a[offsetof(PanelHeaderAttributes, flags67)] & PA67_STATUS_BAR_MESSAGE) != 0 ||
                     message_length == kTopLevelStatus;
    if (!to_status) {
        // First form of the dynamic command-string mode: the line is always
        // drawn in the current panel's window.
        HWND window = unit_GetCurrentHwnd();
        if (window != nullptr && IsWindow(window)) stl_DrawMessageLine(window, separator, text, length);
        return 0;
    }
    HWND owner = message_length == kTopLevelStatus ? stl_TopLevelHwnd() : stl_PanelStatusOwner();
    HWND bar = stl_GetStatusBar(owner);
    if (bar != nullptr) stl_SetStatusText(bar, text, length);
    return 0;
}

const MessageLineState& stl_GetMessageLineState() { return s_line; }

void stl_Reset()
{
    stl_StopIndicators();
    s_line = {nullptr, {0, 0, 0, 0}, false};
}
