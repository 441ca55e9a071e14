// Panel painting and panel definitions.
//
// The painter walks the current panel in a fixed order of layers so that
// boxes and statics lie under the fields and held-back fields lie on top.
// The definition operations keep the header block of a loaded panel object
// in step with callers; every length in a caller's record is checked before
// a byte is moved.
#include "runtime/fields/panelpaint.h"

#include <cassert>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/entryedit.h"
#include "runtime/fields/fieldgroup.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/field.h"
#include "runtime/fields/picture.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/scroll.h"
#include "runtime/store/settings.h"
#include "runtime/store/statics.h"
#include "runtime/store/util.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/scrollwin.h"
#include "runtime/windows/statusbar.h"

#if __has_include("runtime/fields/display.h")
#include "runtime/fields/display.h"
// Set when the display header can be found at compile time. pp_ShowField tests it, so the painter
// still builds and runs its other layers without a field display.
#define PP_HAVE_DISPLAY 1
#endif

// ---------------------------------------------------------------------------
// Services of neighbouring components
// ---------------------------------------------------------------------------

// Shows the current field through the field display.
static void pp_ShowField()
{
#ifdef PP_HAVE_DISPLAY
    fld_Show();
#endif
    // Without the field display nothing is drawn for a field yet.
}

enum { STT_WINDOWED_BYTE = 3, STT_WINDOWED = 0x08 };  // type part byte 3: a windowed static

// Draws every static item of the current panel except the windowed ones, or
// only those with `windowed`, in record order.
static void pp_DrawStatics(bool windowed)
{
    u8* object = pnl_Current();
    if (object == nullptr) return;
    i32 section = pnl_SectionLength(object, PSEC_STATICS);
    // Offsets and lengths go to sta_Nth as 16-bit values, so a section longer than 32767 bytes is
    // not walked at all.
    if (section <= 0 || section > 0x7FFF) return;
    for (i32 at = 0; at < section;) {
        i16 length = sta_Nth((i16)section, (i16)at);
        // A length of zero or less ends the walk; adding a zero would leave `at` in place and the
        // loop would not end.
        if (length <= 0) break;
        at += length;
        const u8* type = sta_CurType();
        // The flag byte is read after checking that the type part has more than 3 bytes, so a
        // shorter or absent type part counts as not windowed.
        bool is_windowed = type != nullptr && sta_Current().type_length > STT_WINDOWED_BYTE &&
                           (type[STT_WINDOWED_BYTE] & STT_WINDOWED) != 0;
        // The two flags must agree, so one call with false and one with true split the statics
        // between them without drawing one twice.
        if (is_windowed == windowed) sta_DrawText();
    }
    sta_ClearCurrent();
}

// Borders of repeat groups (`line_style`: only those of border style 'l', or
// all others); drawing a text-file group's border also reads its rows.
static void pp_DrawRepeatBorders(bool line_style)
{
    u8* object = pnl_Current();
    if (object == nullptr) return;
    // The walk moves the current repeat group, so the caller's group is remembered here and put
    // back at the end.
    CurrentRepeat saved = rpt_Current();
    i32 length = pnl_SectionLength(object, PSEC_REPEATS);
    // An overlong section is cut to 32767 bytes rather than skipped, so the groups at its start
    // still get their borders.
    if (length > 0x7FFF) length = 0x7FFF;
    for (i32 at = 0; at < length;) {
        i16 n = rpt_Nth((i16)length, (i16)at);
        if (n <= 0) break;
        // Comparing the two truth values lets one loop serve both layers: cnv_PaintPanel calls it
        // with true before the statics and with false after them.
        if ((rpt_Chr(RC_BORDER_STYLE) == 'l') == line_style) rpt_DrawBorder();
        at += n;
    }
    rpt_Restore(saved);
}

// Frames of field groups (`raised`: only styles '3' and 't', or all others).
static void pp_DrawGroupFrames(bool raised) { grp_DrawFrames(raised ? 1 : 0); }

// ---------------------------------------------------------------------------
// Help line
// ---------------------------------------------------------------------------

enum {
    PP_PANEL_HELP_TEXT = 6,  // the panel's message text among its header texts
    PP_HELP_LINE_MAX = 512,  // characters of a help line shown at most
};

// Puts the message of field `id` on the message line, or the panel's own message text when no
// field message is found, and records in the panel header whose text is shown. It acts when the
// header's message_length is negative and returns 0 either way. Without `force` a text already
// recorded as shown is not drawn again.
i16 hlp_ShowHelpLine(i16 force, i16 id)
{
    u8* g = pnl_CurGeometry();
    if (g == nullptr || rd_i16(g + offsetof(PanelHeaderGeometry, message_length)) >= 0) return 0;
    i16 shown = rd_i16(g + offsetof(PanelHeaderGeometry, help_field_id));
    if (force == 0 && shown == id) return 0;
    const u8* text = nullptr;
    i16 length = 0;
    if (id > 0) {
        // Looking up the id changes the current field, so the caller's field is saved and put back
        // whether or not the lookup succeeds.
        CurrentField saved = fld_Current();
        if (fld_SelectById(id) == 0) {
            i16 n = 0;
            const u8* t = fld_GetText(FTXT_MESSAGE, &n);
            if (t != nullptr && n > 0 && ut_IsAllChar(reinterpret_cast<const char*>(t), n, ' ') != 0) {
                text = t;
                length = n;
            }
        }
        fld_Restore(saved);
    }
    if (text == nullptr) {
        // -1 stands for the panel's own text. If that text is already shown and focus moves to
        // field 7 without a message, `id` turns from 7 into -1, equals `shown`, and the second
        // check below avoids a redraw.
        id = -1;
        text = pnl_CurHeaderText(PP_PANEL_HELP_TEXT, &length);
        if (text == nullptr) length = 0;
    }
    if (force == 0 && shown == id) return 0;
    // The text's copy: selecting the font may move the panel object.
    char line[PP_HELP_LINE_MAX];
    if (length > (i16)sizeof line) length = (i16)sizeof line;
    if (length > 0) memcpy(line, text, (size_t)length);
    // Stored before the font is selected, because `g` points into the panel object and would be
    // stale if that object moved.
    wr_i16(g + offsetof(PanelHeaderGeometry, help_field_id), id);
    fnt_SelectFont(0);
    stl_ShowMessageLine(force, line, length);
    return 0;
}

// The message-line step of a paint: when the first window of the list is
// the current one and shows the current panel, a full paint shows the help
// line again and a partial one clears a line whose field is gone.
static void pp_RefreshHelpLine(bool full)
{
    u8* g = pnl_CurGeometry();
    const u8* attributes = pnl_CurAttributes();
    if (g == nullptr || attributes == nullptr || rd_i16(g + offsetof(PanelHeaderGeometry, message_length)) >= 0) return;
    u8* panel = pnl_Current();
    i16 window = wl_CurId();
    if (window == 0) return;  // a caller's block is no window of the list
    // Stepping to the first window changes the current one, so the comparison is finished first,
    // and then the caller's window and panel are selected again before the early return.
    u8* first = wl_Next(nullptr, nullptr);
    bool ours = first != nullptr && wl_CurId() == window && wl_CurOptions() != nullptr &&
                memcmp(wl_CurOptions() + WO_PANEL_NAME, attributes, 8) == 0;
    wl_Select(window);
    pnl_Select(panel);
    if (!ours) return;
    i16 id = rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, help_field_id));
    if (full) {
        // The id passed is the one already recorded, so without force 1 the call would return at
        // once and the line would stay blank after a full paint.
        hlp_ShowHelpLine(1, id);
    } else if (id > 0) {
        CurrentField saved = fld_Current();
        bool gone = fld_SelectById(id) != 0;
        fld_Restore(saved);
        if (gone) {
            // Zero matches neither a real field id nor the -1 of the panel's text, so the next
            // call for a field with an id above 0 draws its line.
            wr_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, help_field_id), 0);
            stl_ShowMessageLine(0, "", 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Re-layout of fields to the window's size
// ---------------------------------------------------------------------------

enum {
    // Results of pp_RelayoutFlags. In one direction a field either stretches or moves, but the two
    // directions combine: 0x09 changes the width and moves the row.
    RL_STRETCH_W = 0x01,
    RL_STRETCH_H = 0x02,
    RL_MOVE_X = 0x04,
    RL_MOVE_Y = 0x08,
    // Size of the id list on the stack in cnv_RelayoutFields; collecting stops when it is full.
    RL_MAX_ITEMS = 500,
};

// Groups and repeat groups follow the window's size with the group step;
// panel fields move their own windows with the sub-panel display. For now
// they stay where they are.
static void pp_RelayoutGroups(i16 dw, i16 dh) { (void)dw; (void)dh; }

// The re-layout flags of the current field for a change of dw columns and dh
// rows (RL_*): its anchor bits where the size changed that way.
static u8 pp_RelayoutFlags(i16 dw, i16 dh)
{
    u8 anchor = fld_Chr(FC_ANCHOR);
    u8 flags = 0;
    // A free left edge is tested first, so a field with both bits set moves and keeps its width.
    // The next line treats a free top edge the same way.
    if (dw != 0) flags |= (anchor & FAN_FREE_LEFT) ? RL_MOVE_X : (anchor & FAN_RIGHT) ? RL_STRETCH_W : 0;
    if (dh != 0) flags |= (anchor & FAN_FREE_TOP) ? RL_MOVE_Y : (anchor & FAN_BOTTOM) ? RL_STRETCH_H : 0;
    return flags;
}

// Fits the fields of the current panel to a window whose visible size differs from the given old
// size in cells. Ids are collected in a first loop and the fields changed in a second, so that no
// field is altered while the section is still being walked by offset. It returns 0 in all cases
// and leaves no field current.
i16 cnv_RelayoutFields(i16 old_width, i16 old_height)
{
    const u8* state = wl_CurState();
    if (state == nullptr || pnl_Current() == nullptr) return 0;
    // Positive when the window is larger than before: 100 visible columns against an old width of
    // 80 give dw = 20.
    i16 dw = (i16)(rd_i16(state + WS_VISIBLE_COLS) - old_width);
    i16 dh = (i16)(rd_i16(state + WS_VISIBLE_ROWS) - old_height);
    if (dw == 0 && dh == 0) return 0;
    i16 cell_h = rd_i16(state + WS_CELL_HEIGHT);
    // The cell height is a divisor further down, so a value that is not positive is replaced.
    if (cell_h <= 0) cell_h = 16;

    // The masters to move, last collected first.
    i16 ids[RL_MAX_ITEMS];
    i16 count = 0;
    i32 section = fld_SectionLength();
    for (i32 at = 0; at < section && count < RL_MAX_ITEMS;) {
        i16 length = fld_SelectAtOffset(section, at);
        if (length <= 0) break;
        at += length;
        if (!fld_HasCurrent() || fld_CurIsOccurrence() || fld_CurKind() == FK_SUBWINDOW) continue;
        if (pp_RelayoutFlags(dw, dh) != 0) ids[count++] = fld_CurId();
    }
    for (i16 k = (i16)(count - 1); k >= 0; --k) {
        if (fld_SelectById(ids[k]) != 0) continue;
        // Worked out again for the field just selected, since the first loop kept nothing but the
        // id.
        u8 flags = pp_RelayoutFlags(dw, dh);
        bool control = fld_Num32(FN_CONTROL_HANDLE) != 0;
        i16 old_row = fld_Num(FN_ROW), old_col = fld_Num(FN_COLUMN);
        if (flags & (RL_STRETCH_W | RL_STRETCH_H)) {
            // Erased before width or height change, while the field still describes the area it
            // was painted in. Fields with a control are left to the control.
            if (!control) fld_EraseArea();
            if (flags & RL_STRETCH_W) {
                // Widths are in tenths of a column: a width of 200 with dw = 5 becomes 250. The
                // limits keep a field at least one column wide when the window shrinks and keep
                // the result within 16 bits.
                i32 w = fld_Num(FN_WIDTH) + dw * 10;
                fld_SetNum(FN_WIDTH, (i16)(w < 10 ? 10 : w > 32767 ? 32767 : w));
            }
            if (flags & RL_STRETCH_H) {
                i32 h = fld_Num(FN_HEIGHT);
                char kind = fld_CurKind();
                // An entry or edit field may carry height 0, which is no base for stretching. It
                // is replaced by a height in tenths of a row taken from the cell height: with 16
                // units per cell, 240 / 16 = 15 for border 'l' or 'L' and 160 / 16 = 10 otherwise.
                if (h == 0 && (kind == FK_ENTRY || kind == FK_EDIT)) {
                    char border = (char)fld_Chr(FC_BORDER_TYPE);
                    h = (border == 'l' || border == 'L' ? 240 : 160) / cell_h;
                }
                h += dh * 10;
                fld_SetNum(FN_HEIGHT, (i16)(h < 10 ? 10 : h > 32767 ? 32767 : h));
            }
        }
        if (flags & (RL_MOVE_X | RL_MOVE_Y)) {
            if (!control) fld_EraseArea();
            // Rows and columns are whole cells, unlike width and height, so the difference is
            // added without the factor 10.
            if (flags & RL_MOVE_X) fld_SetNum(FN_COLUMN, (i16)(old_col + dw));
            if (flags & RL_MOVE_Y) fld_SetNum(FN_ROW, (i16)(old_row + dh));
        }
        // A control is moved to its new place at once; a field without one just loses its shown
        // mark and waits for the next paint.
        if (control) {
            ctl_MoveFieldControl(rd_i16(state + WS_SCROLL_ROWS), rd_i16(state + WS_SCROLL_COLS));
        } else if (u8* sb = pnl_CurStateByte(fld_GetOverrideKeyId())) {
            *sb &= (u8)~FSB_SHOWN;  // drawn again at its new place and size
        }
    }
    fld_ClearCurrent();
    pp_RelayoutGroups(dw, dh);
    return 0;
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

enum {
    FCF_SHOW_LAST = 0x40,  // control flag: shown after everything else
    PP_MAX_PASSES = 2,     // the first paint and at most one full repaint
};

static bool s_fullRepaintAsked = false;  // a field asked for a full repaint while shown

static bool pp_CurIsImage() { return fld_CurKind() == 'i'; }

// Shows the fields of the current panel in record order; `pass` 0 shows the
// image fields only, 1 everything except images already painted (when
// `skip_images`) and held-back fields, 2 only the held-back fields.
static void pp_ShowFields(int pass, bool skip_images)
{
    i32 section = fld_SectionLength();
    for (i32 at = 0; at < section;) {
        i16 length = fld_SelectAtOffset(section, at);
        if (length <= 0) break;
        at += length;
        if (!fld_HasCurrent()) continue;
        bool image = pp_CurIsImage();
        bool last = (fld_Chr(FC_CONTROL_FLAGS) & FCF_SHOW_LAST) != 0;
        if (pass == 0 && !image) continue;
        // Held-back fields wait for pass 2. Images are left out only if pass 0 has painted them,
        // as showing them here would cover the borders and statics drawn since.
        if (pass == 1 && (last || (image && skip_images))) continue;
        if (pass == 2 && !last) continue;
        pp_ShowField();
    }
    fld_ClearCurrent();
}

// Meant to be called while fields are being shown: cnv_PaintPanel clears the flag just before its
// field passes and reads it after them, so a request made earlier is dropped.
void cnv_AskFullRepaint() { s_fullRepaintAsked = true; }

// Paints the named panel, loading it if necessary, or the current panel when `name` is null. Each
// round finds the panel again, draws the lower layers if a full paint is due, then shows the
// fields; a field that asks for a full repaint causes a second round. The result is 0 in all
// cases, so callers cannot tell a paint from one that was skipped.
i16 cnv_PaintPanel(const char* name, i16 keep)
{
    if (name != nullptr) {
        u8* object = pnl_FindLoaded(name);
        if (object == nullptr) {
            i16 loaded = pnl_Load(name);
            if (loaded != PNL_LOADED && loaded != PNL_SWAPPED) return 0;
        } else {
            pnl_Select(object);
        }
    }
    u8* object = pnl_Current();
    if (object == nullptr || !wl_HasCurrent()) return 0;
    if (rd_i32(object + PNL_DATA_LENGTH_OFS) == 0 || pnl_CurAttributes() == nullptr) return 0;  // swapped out
    // The serial, not the address, identifies the panel across calls that may move its object.
    // When a later lookup by serial finds nothing, the panel is gone and painting stops.
    const u16 serial = pnl_Selection().serial;
    // Remembered before the loop, because the loop may set the same byte itself to force a second
    // round; just a repaint pending on entry counts for `keep` at the end.
    bool entry_full = pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] != 0;
    for (int passno = 0; passno < PP_MAX_PASSES; ++passno) {
        object = pnl_FindBySerial(serial);
        if (object == nullptr) return 0;
        pnl_Select(object);
        if (rd_i32(object + PNL_DATA_LENGTH_OFS) == 0) return 0;  // swapped out
        u8* attributes = pnl_CurAttributes();
        // A hidden panel is left before its pending mark is cleared, so a full repaint that was
        // due stays due until the panel is shown.
        if ((attributes[offsetof(PanelHeaderAttributes, flags69)] & PA69_HIDE) != 0) return 0;
        // Either the panel's own pending mark or the window's repaint-all option makes the paint
        // full; otherwise the lower layers are left as they are on the screen.
        bool full = attributes[offsetof(PanelHeaderAttributes, repaint_pending)] != 0 ||
                    wl_CurOptions()[WO_REPAINT_ALL] != 0;
        wr_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, default_button_id), 0);
        // Fields of panels that follow the window's size are laid out once.
        u8* area = pnl_CurConverseArea();
        if ((attributes[offsetof(PanelHeaderAttributes, flags68)] & PA68_CONTAINER) == 0 &&
            (attributes[offsetof(PanelHeaderAttributes, flags68)] & PA68_ANCHOR_EXISTING) != 0 &&
            (wl_CurOptions()[WO_FLAGS36] & 0x40) != 0 && area != nullptr &&
            (area[PCA_FLAGS_OFS] & PCA_FLAG_RELAID_OUT) == 0) {
            // Marked before the call, so this step runs once for the converse area. The difference
            // is taken from the header's size, which stays unchanged: with width 80 in a window of
            // 100 columns, a second run would shift or widen the same fields by another 20
            // columns.
            area[PCA_FLAGS_OFS] |= PCA_FLAG_RELAID_OUT;
            const u8* g = pnl_CurGeometry();
            cnv_RelayoutFields(rd_i16(g + offsetof(PanelHeaderGeometry, width)),
                               rd_i16(g + offsetof(PanelHeaderGeometry, height)));
            // The re-layout edits field data, so the object and attribute pointers taken before it
            // are fetched again.
            object = pnl_FindBySerial(serial);
            if (object == nullptr) return 0;
            pnl_Select(object);
            attributes = pnl_CurAttributes();
        }
        // Without a background the fill, borders, frames, help line and plain statics are left
        // out, while fields and windowed statics are still shown.
        bool background = (attributes[offsetof(PanelHeaderAttributes, flags67)] & PA67_NO_DISPLAY) == 0;
        bool overlapping = (attributes[offsetof(PanelHeaderAttributes, flags30)] & PA30_OVERLAID_ICONS) != 0;
        bool images_done = false;
        if (full && background) {
            scr_PaintBackground();
            // The fill has wiped the field values off the screen. Remembered values must go too,
            // or a field could be taken as already shown and stay blank.
            fld_ForgetShownValues();
            if (overlapping) {
                // Painted before the borders and statics so that these lie on top of the images;
                // `images_done` then keeps pass 1 from painting the images again.
                pp_ShowFields(0, false);
                images_done = true;
            }
            pp_DrawRepeatBorders(true);
            pp_DrawGroupFrames(false);
            pp_DrawStatics(false);
            pp_DrawRepeatBorders(false);
            pp_DrawGroupFrames(true);
        }
        if (background) pp_RefreshHelpLine(full);
        // Drops requests raised by the steps above, so that just those made during the field
        // passes below can lead to another round.
        s_fullRepaintAsked = false;
        pp_ShowFields(1, images_done);
        pp_DrawStatics(true);
        pp_ShowFields(2, false);
        bool again = s_fullRepaintAsked;
        s_fullRepaintAsked = false;
        object = pnl_FindBySerial(serial);
        if (object == nullptr) return 0;
        pnl_Select(object);
        // In the last permitted round a new request is ignored; fields that ask again at each
        // showing would otherwise keep the loop running.
        if (!again || passno + 1 >= PP_MAX_PASSES) break;
        // The next round reads this byte to decide on a full paint, so setting it is what carries
        // the request over.
        pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    }
    // The previously focused field shows its highlight again.
    if (u8* area = pnl_CurConverseArea(); area != nullptr && (area[PCA_FLAGS_OFS] & PCA_FLAG_PREVIOUS_HIGHLIGHT)) {
        CurrentField saved = fld_Current();
        // Done after the last layer, so that nothing is painted over the highlight. The current
        // field and the panel selection are both put back afterwards.
        fld_TrackPreviousField(-1, 0, 0);
        fld_Restore(saved);
        if (u8* again = pnl_FindBySerial(serial)) pnl_Select(again);
    }
    if (pnl_Current() != nullptr) {
        // The pending mark survives when the caller passed `keep`, a full repaint was due on entry
        // and the window's repaint-all option is exactly 1. In other cases it is cleared, and the
        // next paint is partial unless asked otherwise.
        bool stays = keep != 0 && entry_full && wl_CurOptions()[WO_REPAINT_ALL] == 1;
        if (!stays) pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Header records of callers
// ---------------------------------------------------------------------------

enum {
    HR_TABLE = 2,              // the record's length table
    // Table entries are 2 bytes each: entry 0 is the table's own length, 1 and 2 the lengths of
    // the two parts, 3 the total of the texts, and the single text lengths follow from 4.
    HR_TEXT_ENTRY0 = 4,        // index of the first single text length in the table
    // In bytes: 30 bytes are 15 entries, so entry 14 is the last one read from a caller's table.
    HR_MAX_TABLE = 30,
    PANEL_NEW_FIXED = 208,     // object head + 12-entry length table + header block head
    PP_CONVERTED_TEXT_COUNT = 4,
};

// Texts converted between OEM (caller) and ANSI (engine): title, second
// text, message and help keyword.
static const i16 kConvertedTexts[PP_CONVERTED_TEXT_COUNT] = {1, 2, 6, 8};

// Takes a text number counted from 1; callers looping over an index from 0 pass the index plus 1.
static bool pp_IsConverted(i16 n)
{
    for (i16 t : kConvertedTexts)
        if (t == n) return true;
    return false;
}

// A caller's header record, checked: table length (even, 8 to 30 bytes
// read), part lengths and text lengths (none negative, single lengths not
// beyond the total).
struct HeaderRecord {
    // In bytes, counting the entry that holds this length itself.
    i16 table_length;
    i16 part1, part2, texts;
    // Entries beyond the end of the caller's table stay 0.
    i16 single[PHB_TEXT_COUNT];
    // True when at least one single length is not 0. Both definition operations then split the
    // texts by these lengths; otherwise they treat the texts as one run.
    bool has_single;
    // The three pointers lead into the caller's record and are not copies, so the record must
    // outlive this struct.
    const u8* p1;
    const u8* p2;
    const u8* t;
};

// Reads the length table of a record and works out where its parts begin. It returns false for a
// null record or lengths that break the rules above, and `out` may then be partly filled. The
// record must really be as long as its lengths say, because its size is not passed in.
static bool pp_ReadRecord(u8* record, HeaderRecord* out)
{
    if (record == nullptr) return false;
    memset(out, 0, sizeof *out);
    i16 table = rd_i16(record + HR_TABLE);
    // Eight bytes are the four leading entries, which are read without further checks below.
    if (table < 8 || (table & 1) != 0) return false;
    out->table_length = table;
    out->part1 = rd_i16(record + HR_TABLE + 2);
    out->part2 = rd_i16(record + HR_TABLE + 4);
    out->texts = rd_i16(record + HR_TABLE + 6);
    if (out->part1 < 0 || out->part2 < 0 || out->texts < 0) return false;
    i32 sum = 0;
    for (i16 i = 0; i < PHB_TEXT_COUNT; ++i) {
        i16 entry = (i16)(HR_TEXT_ENTRY0 + i);
        // Stops at the end of the caller's table: with a table of 10 bytes entry 4 fits, as 2 * 5
        // = 10, while entry 5 would need 12.
        if (2 * (entry + 1) > table || 2 * (entry + 1) > HR_MAX_TABLE) break;
        i16 n = rd_i16(record + HR_TABLE + 2 * entry);
        if (n < 0) return false;
        out->single[i] = n;
        sum += n;
        if (n != 0) out->has_single = true;
    }
    // Single lengths of 10 and 20 with a total of 25 are refused, since the texts would run past
    // their end. A total of 40 passes, and its 10 surplus bytes fall to the last text in
    // cnv_PutPanelDefinition.
    if (sum > out->texts) return false;
    out->p1 = record + HR_TABLE + table;
    out->p2 = out->p1 + out->part1;
    out->t = out->p2 + out->part2;
    return true;
}

// Rounds up to the next even number: 7 becomes 8, while 8 and 0 stay.
static i16 pp_Even(i32 n) { return (i16)((n + 1) & ~1); }

// Copies text bytes, converting OEM to ANSI (to_ansi) or back.
static void pp_CopyText(u8* dst, const u8* src, i32 n, bool convert, bool to_ansi)
{
    if (n <= 0) return;
    if (!convert) {
        memmove(dst, src, (size_t)n);
    } else if (to_ansi) {
        pic_OemToAnsi(n, src, dst);
    } else {
        pic_AnsiToOem(n, src, dst);
    }
}

// Replaces the current panel's header section by `header` (`length` bytes,
// at least the old length) and adjusts every length that counts it.
static i16 pp_ReplaceHeader(const u8* header, i32 length)
{
    u8* object = pnl_Current();
    assert(object != nullptr);
    i32 old_length = rd_i16(pnl_CurLengthTable() + PLT_FIRST_ENTRY_OFS);
    i32 at = pnl_Selection().header_block;
    i32 delta = length - old_length;
    // The code below can open a gap but not close one. cnv_PutPanelDefinition meets this by making
    // no part shorter than the panel's own.
    assert(delta >= 0);
    if (delta > 0) {
        // Growing may move the object, so it is fetched again afterwards. `at` is an offset and
        // stays usable, and `header` must not point into the object.
        if (pnl_GrowCurrent(delta) != 0) return 3;
        object = pnl_Current();
        // Moves what follows the old header up by `delta` bytes; otherwise the copy below would
        // overwrite the start of the next section.
        mem_Shift(object, at + old_length, delta);
    }
    memcpy(object + at, header, (size_t)length);
    u8* table = object + PNL_DATA_OFS;
    wr_i16(table + PLT_FIRST_ENTRY_OFS, (i16)length);
    // The table's own data length is adjusted if the table has 10 or more entries; the one in the
    // object head is adjusted in both cases.
    if (rd_i16(table + PLT_ENTRY_COUNT_OFS) >= 10)
        wr_i32(table + PLT_DATA_LENGTH_OFS, rd_i32(table + PLT_DATA_LENGTH_OFS) + delta);
    wr_i32(object + PNL_DATA_LENGTH_OFS, rd_i32(object + PNL_DATA_LENGTH_OFS) + delta);
    // Selecting again brings the selection in line with the object's new address and lengths.
    pnl_Select(object);
    return 0;
}

// Stores a caller's record in `object`, or in a new panel when it is null, and leaves that panel
// selected. A merged header is built in a scratch buffer, the panel's own bytes first and the
// caller's over them, and then put in place by pp_ReplaceHeader. Parts do not shrink, so a shorter
// caller part leaves the panel's trailing bytes as they were. It returns 1 for a bad record and 3
// when memory runs out.
i16 cnv_PutPanelDefinition(u8* record, u8* object)
{
    HeaderRecord in;
    if (!pp_ReadRecord(record, &in)) return 1;
    i16 texts_even = pp_Even(in.texts);
    if (object == nullptr) {
        // PANEL_NEW_FIXED counts the object head, which is taken off here because pnl_NewObject is
        // given the size of the body.
        u8* created = pnl_NewObject((i32)PANEL_NEW_FIXED - (i32)PNL_OBJECT_HEAD + texts_even);
        if (created == nullptr) return 3;
        wr_i16(created + offsetof(MemoryObjectHeader, owner_window_id), wl_HasCurrent() ? wl_CurId() : (i16)0);
        // A new panel gets its name from the first NAME_LEN bytes of part 2; a shorter part 2
        // gives a name of blanks.
        if (in.part2 >= NAME_LEN) memcpy(created + offsetof(MemoryObjectHeader, name), in.p2, NAME_LEN);
        else memset(created + offsetof(MemoryObjectHeader, name), ' ', NAME_LEN);
        u8* table = created + PNL_DATA_OFS;
        i32 data_length = rd_i32(created + PNL_DATA_LENGTH_OFS);
        wr_i16(table + PLT_ENTRY_COUNT_OFS, PLT_CURRENT_ENTRIES);
        wr_i16(table + PLT_FIRST_ENTRY_OFS, (i16)(sizeof(PanelHeaderBlock) + texts_even));
        wr_i32(table + PLT_DATA_LENGTH_OFS, data_length);
        u8* header = table + sizeof(PanelLengthTable);
        // Gives the new panel a header with valid lengths, so that the merge below can treat it
        // just like an existing one.
        wr_i16(header, (i16)(sizeof(PanelHeaderBlock) + texts_even));
        wr_i16(header + 2, PHB_TABLE_SIZE);
        wr_i16(header + 4, PHB_GEOMETRY_SIZE);
        wr_i16(header + 6, PHB_ATTRIBUTES_SIZE);
        wr_i16(header + 8, texts_even);
        pnl_Select(created);
    } else {
        pnl_Select(object);
    }
    // The new header: every part as long as the longer of the two.
    const u8* own = pnl_CurHeaderBlock();
    // After its total length the header block holds the same entries as a caller's record: table,
    // part 1, part 2 and texts, at offsets 2, 4, 6 and 8.
    i16 own_table = rd_i16(own + 2), own_p1 = rd_i16(own + 4), own_p2 = rd_i16(own + 6), own_texts = rd_i16(own + 8);
    i16 tbl = in.table_length > own_table ? in.table_length : own_table;
    i16 p1 = in.part1 > own_p1 ? in.part1 : own_p1;
    bool keep_layout = false;
    // A caller with a full table may bring a part 1 longer than the panel's. If its entry 14 names
    // the panel's own length and the extra bytes are all zero, nothing is lost by leaving them
    // out, so the panel keeps its table and part 1 sizes. With an own length of 40 and a caller's
    // part of 60, bytes 40 to 59 must be zero.
    if (in.table_length > own_table && in.table_length == HR_MAX_TABLE && in.part1 > own_p1 &&
        rd_i16(record + HR_TABLE + 2 * 14) == own_p1) {
        keep_layout = true;
        for (i16 i = own_p1; i < in.part1; ++i)
            if (in.p1[i] != 0) keep_layout = false;
    }
    if (keep_layout) {
        tbl = own_table;
        p1 = own_p1;
    }
    i16 p2 = pp_Even(in.part2) > own_p2 ? pp_Even(in.part2) : own_p2;
    i16 texts = texts_even > own_texts ? texts_even : own_texts;
    i32 length = 2 + tbl + p1 + p2 + texts;
    i32 own_length = 2 + own_table + own_p1 + own_p2 + own_texts;
    if (length < own_length) length = own_length;
    u8* header = (u8*)ut_Alloc(length, 1);
    // Where a part has grown, the bytes that neither the panel nor the caller fills stay zero.
    memset(header, 0, (size_t)length);
    // Own bytes first, each part at its new place.
    memcpy(header + 2, own + 2, (size_t)own_table);
    memcpy(header + 2 + tbl, own + 2 + own_table, (size_t)own_p1);
    memcpy(header + 2 + tbl + p1, own + 2 + own_table + own_p1, (size_t)own_p2);
    memcpy(header + 2 + tbl + p1 + p2, own + 2 + own_table + own_p1 + own_p2, (size_t)own_texts);
    wr_i16(header, (i16)length);
    wr_i16(header + 2, tbl);
    wr_i16(header + 4, p1);
    wr_i16(header + 6, p2);
    wr_i16(header + 8, texts);
    // The caller's single text lengths, part 1, part 2 and texts.
    for (i16 i = 0; i < PHB_TEXT_COUNT; ++i) {
        i16 entry = (i16)(HR_TEXT_ENTRY0 + i);
        // Stops at the shorter of both tables, so that no length is written past the table into
        // part 1.
        if (2 * (entry + 1) > in.table_length || 2 * (entry + 1) > tbl) break;
        wr_i16(header + 2 + 2 * entry, in.single[i]);
    }
    // Cut to `p1`, because a kept layout makes it smaller than the caller's part. Part 2 needs no
    // cut, since its room is at least the caller's length.
    memcpy(header + 2 + tbl, in.p1, (size_t)(in.part1 < p1 ? in.part1 : p1));
    memcpy(header + 2 + tbl + p1, in.p2, (size_t)in.part2);
    u8* text_dst = header + 2 + tbl + p1 + p2;
    i32 pos = 0;
    for (i16 i = 0; i < PHB_TEXT_COUNT && pos < in.texts; ++i) {
        i32 n = in.single[i];
        // The last text takes what remains, and a record without single lengths is copied as one
        // unconverted run. With 30 text bytes, first lengths 10 and 12 and the rest 0, the first
        // two take 22 bytes and the last text the remaining 8.
        if (i == PHB_TEXT_COUNT - 1 || !in.has_single) n = in.texts - pos;
        if (n <= 0) continue;
        pp_CopyText(text_dst + pos, in.t + pos, n, in.has_single && pp_IsConverted((i16)(i + 1)), true);
        pos += n;
        if (!in.has_single) break;
    }
    // The buffer is freed before the result is tested, so a failure does not leak it.
    i16 result = pp_ReplaceHeader(header, length);
    ut_Free(header);
    if (result != 0) return result;
    // Nothing of a new panel is on the screen yet, so its first paint has to be a full one.
    if (object == nullptr) pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    if (pnl_CurConverseArea() == nullptr && rd_i16(pnl_Current() + PNL_CONVERSE_LENGTH_OFS) == 0) {
        u8* current = pnl_Current();
        // The object's first 4 bytes hold its size, read before growing because the new converse
        // area begins exactly there.
        i32 end = rd_i32(current);
        u8* grown = mem_Grow(current, PCA_FIXED);
        if (grown == nullptr) return 3;
        // The area's length is stored both in its own first bytes and in the object head, and the
        // two must agree.
        wr_i16(grown + end, PCA_FIXED);
        wr_i16(grown + PNL_CONVERSE_LENGTH_OFS, PCA_FIXED);
        pnl_Select(grown);
    }
    fld_ClearCurrent();
    return 0;
}

// Fills a caller's record from the current panel. The lengths already in the record say where its
// parts lie and how much each can take. It returns 1 for a bad record, without a current panel, or
// when the panel's body is swapped out.
i16 cnv_GetPanelDefinition(u8* record)
{
    HeaderRecord in;
    if (!pp_ReadRecord(record, &in)) return 1;
    const u8* own = pnl_CurHeaderBlock();
    if (own == nullptr || rd_i32(pnl_Current() + PNL_DATA_LENGTH_OFS) == 0) return 1;
    i16 own_table = rd_i16(own + 2), own_p1 = rd_i16(own + 4), own_p2 = rd_i16(own + 6), own_texts = rd_i16(own + 8);
    const u8* op1 = own + 2 + own_table;
    const u8* op2 = op1 + own_p1;
    const u8* ot = op2 + own_p2;
    u8* p1 = record + HR_TABLE + in.table_length;
    u8* p2 = p1 + in.part1;
    u8* t = p2 + in.part2;
    blk_CopyPart(p1, in.part1, op1, own_p1);
    blk_CopyPart(p2, in.part2, op2, own_p2);
    i16 own_single[PHB_TEXT_COUNT] = {};
    // A panel with a short table has no entry for its later texts; their lengths stay 0.
    for (i16 i = 0; i < PHB_TEXT_COUNT && 2 * (HR_TEXT_ENTRY0 + i + 1) <= own_table; ++i)
        own_single[i] = rd_i16(own + 2 + 2 * (HR_TEXT_ENTRY0 + i));
    if (in.has_single) {
        i32 src = 0, dst = 0;
        for (i16 i = 0; i < PHB_TEXT_COUNT; ++i) {
            // Each text is cut to the caller's room, but both offsets advance by the full lengths,
            // so the next text starts in its proper place. With 12 bytes in the panel and room for
            // 10, 10 are copied, `src` moves by 12 and `dst` by 10.
            i32 n = in.single[i] < own_single[i] ? in.single[i] : own_single[i];
            // Keeps the read inside the panel's texts, even if its single lengths add up to more
            // than the total.
            if (src + n > own_texts) n = own_texts - src > 0 ? own_texts - src : 0;
            pp_CopyText(t + dst, ot + src, n, pp_IsConverted((i16)(i + 1)), false);
            src += own_single[i];
            dst += in.single[i];
        }
    } else {
        // Without single lengths the texts are copied back to back and cut where the shorter total
        // ends; the panel's own lengths mark which stretches are converted.
        i32 n = in.texts < own_texts ? in.texts : own_texts;
        i32 pos = 0;
        for (i16 i = 0; i < PHB_TEXT_COUNT && pos < n; ++i) {
            i32 k = own_single[i];
            if (pos + k > n) k = n - pos;
            pp_CopyText(t + pos, ot + pos, k, pp_IsConverted((i16)(i + 1)), false);
            pos += own_single[i];
        }
        for (i16 i = 0; i < PHB_TEXT_COUNT; ++i) {
            i16 entry = (i16)(HR_TEXT_ENTRY0 + i);
            if (2 * (entry + 1) > in.table_length || 2 * (entry + 1) > own_table) break;
            // Hands the panel's single lengths to the caller, who needs them to split the run of
            // texts copied above.
            wr_i16(record + HR_TABLE + 2 * entry, own_single[i]);
        }
        if (in.table_length >= HR_MAX_TABLE) {
            wr_i16(record + HR_TABLE + 2 * 13, -1);
            // Entry 14 is the one cnv_PutPanelDefinition compares with the panel's own part 1
            // length, so a record read here and put back can keep the panel's layout when that
            // length is 40.
            wr_i16(record + HR_TABLE + 2 * 14, 40);
        }
        // The true total is reported if all the texts fitted; otherwise the entry keeps the
        // caller's own room.
        if (in.texts >= own_texts) wr_i16(record + HR_TABLE + 6, own_texts);
    }
    fld_ClearCurrent();
    return 0;
}

// ---------------------------------------------------------------------------
// Copies, unloading, writing, controls, swapping
// ---------------------------------------------------------------------------

i16 cnv_CopyPanelAs(const char* name)
{
    u8* object = pnl_Current();
    if (object == nullptr || name == nullptr) return 1;
    // A swapped-out panel has no body to copy, so it is brought in first; 1 is returned if that
    // fails.
    if (rd_i32(object + PNL_DATA_LENGTH_OFS) == 0 && pnl_SwapIn(object) == nullptr) return 1;
    object = pnl_Current();
    i32 data_length = rd_i32(object + PNL_DATA_LENGTH_OFS);
    i16 ids = fld_OffsetTableIds();
    // The copy gets a converse area of its own, sized for the ids of the field offset table. The
    // source panel's field states are not carried over.
    i32 area = pnl_ConverseAreaSize(ids);
    i16 result = 0;
    u8* copy = pnl_NewObject(data_length + area);
    if (copy == nullptr) {
        // Make room by moving this panel's body out, then take it back.
        u16 serial = pnl_Selection().serial;
        if (pnl_SwapOut(object) != 0) return 3;
        copy = pnl_NewObject(data_length + area);
        u8* source = pnl_FindBySerial(serial);
        if (copy == nullptr) return 3;
        if (pnl_SwapIn(source) == nullptr) {
            mem_Free(copy);
            return 3;
        }
        // Tells the caller that the copy was made, but only after this panel's body had been moved
        // out and back in.
        result = 4;
    }
    // Creating the copy or swapping may have moved the source, so it is found again by its serial
    // before its bytes are read.
    object = pnl_FindBySerial(pnl_Selection().serial);
    assert(object != nullptr);
    memcpy(copy + PNL_DATA_OFS, object + PNL_DATA_OFS, (size_t)data_length);
    wr_i32(copy + PNL_DATA_LENGTH_OFS, data_length);
    wr_i16(copy + offsetof(MemoryObjectHeader, owner_window_id), wl_HasCurrent() ? wl_CurId() : (i16)0);
    // `name` must have NAME_LEN readable bytes; no terminator is looked for.
    memcpy(copy + offsetof(MemoryObjectHeader, name), name, NAME_LEN);
    u8* converse = copy + PNL_DATA_OFS + data_length;
    wr_i16(converse, (i16)area);
    wr_i16(converse + PCA_STATE_COUNT_OFS, ids);
    wr_i16(copy + PNL_CONVERSE_LENGTH_OFS, (i16)area);
    wr_i32(copy + PNL_DATA_LENGTH_OFS, data_length);
    pnl_Select(copy);
    // The name is held in the object head, in the panel's attributes and in the window's options.
    // All are set, because pp_RefreshHelpLine compares the last two to tell whether a window shows
    // the panel.
    memcpy(pnl_CurAttributes() + offsetof(PanelHeaderAttributes, panel_name), name, NAME_LEN);
    if (wl_HasCurrent()) memcpy(wl_CurOptions() + WO_PANEL_NAME, name, NAME_LEN);
    fld_ClearCurrent();
    return result;
}

// Unloads the named object if it is loaded, is of the panel kind and has an owner id other than
// -3; otherwise it stays. The selection is cleared and 0 returned in either case.
i16 cnv_UnloadPanel(const char* name)
{
    u8* object = pnl_FindLoaded(name);
    if (object != nullptr && rd_i16(object + offsetof(MemoryObjectHeader, object_kind)) == MOK_PANEL &&
        rd_i16(object + offsetof(MemoryObjectHeader, owner_window_id)) != -3)
        pnl_Unload(object);
    pnl_ClearSelection();
    return 0;
}

i16 cnv_WritePanel()
{
    u8* object = pnl_Current();
    if (object == nullptr) return 1;
    // A data length of 0 marks a body that is swapped out, so it is fetched before writing.
    if (rd_i32(object + PNL_DATA_LENGTH_OFS) == 0) {
        object = pnl_SwapIn(object);
        if (object == nullptr) return 1;
        pnl_Select(object);
    }
    i32 length = rd_i32(object + PNL_DATA_LENGTH_OFS);
    if (length <= 0) return 1;  // an empty body is never written
    char name[NAME_LEN];
    // Exactly NAME_LEN bytes without a terminator, so the name must be read by length.
    memcpy(name, object + offsetof(MemoryObjectHeader, name), NAME_LEN);
    return pf_Write(name, object + PNL_DATA_OFS, length);
}

// Destroys the controls of the named panel's shown fields, entry fields excepted, and leaves the
// panel selected. It returns 1 when the panel is not loaded and 4 when its body is swapped out, as
// there are then no fields to walk.
i16 cnv_RemovePanelControls(const char* name)
{
    u8* object = pnl_FindLoaded(name);
    if (object == nullptr) return 1;
    pnl_Select(object);
    if (rd_i32(object + PNL_DATA_LENGTH_OFS) == 0) return 4;
    i32 section = fld_SectionLength();
    for (i32 at = 0; at < section;) {
        i16 length = fld_SelectAtOffset(section, at);
        if (length <= 0) break;
        at += length;
        if (!fld_HasCurrent()) continue;
        u8* state = pnl_CurStateByte(fld_CurId());
        // A field without a state byte, or one not marked as shown, is passed over.
        if (state != nullptr && (*state & FSB_SHOWN) != 0 && fld_CurKind() != FK_ENTRY) ctl_DestroyFieldControl();
    }
    fld_ClearCurrent();
    if (wl_HasCurrent() && wl_CurOptions()[WO_SHOW] != 'y') scr_PaintBackground();
    return 0;
}

i16 cnv_SwapOutPanelData(u8* object)
{
    if (object == nullptr) return 1;
    return pnl_SwapOut(object);
}

i16 cnv_SwapInPanelData(const char* name)
{
    u8* object = nullptr;
    if (wl_HasCurrent()) {
        i16 id = wl_CurId();
        u8* state = wl_CurState();
        // The current window's id reads as 0 during the lookup and is put back straight after it,
        // before the result is tested, so a failed lookup does not leave the window without its
        // id.
        wr_i16(state + WS_ID, 0);
        object = pnl_FindLoaded(name);
        wr_i16(state + WS_ID, id);
    } else {
        object = pnl_FindLoaded(name);
    }
    if (object == nullptr) return 1;
    return pnl_SwapIn(object) != nullptr ? (i16)0 : (i16)1;
}

// `position` holds three 16-bit values: mode, row and column. Mode 1 sets the panel's place and
// mode 2 moves it by the given amounts, so row 3 on a panel at row 5 gives 8. Other modes change
// nothing.
void cnv_SetPanelPosition(const u8* position)
{
    if (position == nullptr || pnl_CurGeometry() == nullptr) return;
    i16 mode = rd_i16(position);
    u8* g = pnl_CurGeometry();
    i16 row = rd_i16(position + 2), col = rd_i16(position + 4);
    if (mode == 1) {
        wr_i16(g + offsetof(PanelHeaderGeometry, row), row);
        wr_i16(g + offsetof(PanelHeaderGeometry, column), col);
    } else if (mode == 2) {
        wr_i16(g + offsetof(PanelHeaderGeometry, row), (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, row)) + row));
        wr_i16(g + offsetof(PanelHeaderGeometry, column),
               (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, column)) + col));
    }
}

// ---------------------------------------------------------------------------
// Box lines, background, scrolling, the event wait
// ---------------------------------------------------------------------------

i16 scr_DrawBoxLine(i16 row, i16 col, i16 width, i16 height, const char* text, u8 colour, i16 length, i16 frame)
{
    // Length -1 means a single box character instead of a text: the first byte alone is read, and
    // a null text counts as a blank.
    if (length == -1) {
        u8 ch = text != nullptr ? (u8)text[0] : (u8)' ';
        // In the OEM character set 0xB3 and 0xBA are the single and double vertical lines, and
        // 0xC4 and 0xCD below the horizontal ones. These are drawn over the full height or width;
        // other characters, such as corners, fill one place.
        if (ch == 0xB3 || ch == 0xBA) return dc_DrawVerticalLine(row, col, height, colour, frame);
        if (ch == 0xC4 || ch == 0xCD) return dc_DrawHorizontalLine(row, col, width, colour, frame);
        return dc_DrawLineChar(row, col, ch, colour, frame);
    }
    return drw_DrawTextItem(row, col, width, height, text, colour, length, frame);
}

// Fills the current panel's rectangle with its background colour. Position and size are held in
// cells and multiplied by the window's cell size: row 2 with a cell height of 16 starts at 32.
i16 scr_PaintBackground()
{
    const u8* g = pnl_CurGeometry();
    const u8* state = wl_CurState();
    if (g == nullptr || state == nullptr) return 0;
    i16 w = rd_i16(state + WS_CELL_WIDTH), h = rd_i16(state + WS_CELL_HEIGHT);
    i16 cols = rd_i16(g + offsetof(PanelHeaderGeometry, width));
    i16 rows = rd_i16(g + offsetof(PanelHeaderGeometry, height));
    i16 vcols = rd_i16(g + offsetof(PanelHeaderGeometry, total_width));
    i16 vrows = rd_i16(g + offsetof(PanelHeaderGeometry, total_height));
    // One total that is not 0 is enough for both totals to replace the plain width and height.
    if (vcols != 0 || vrows != 0) {
        cols = vcols;
        rows = vrows;
        // Totals given in hundredths of an inch must become cells here, before they are multiplied
        // by the cell size.
        if ((pnl_CurAttributes()[offsetof(PanelHeaderAttributes, flags66)] & PA66_HUNDREDTHS_INCH) != 0)
            gf_HundredthsInchToCells(&cols, &rows);
    }
    i16 y = (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, row)) * h);
    i16 x = (i16)(rd_i16(g + offsetof(PanelHeaderGeometry, column)) * w);
    return drw_FillNominalRect(y, x, (i16)(cols * w), (i16)(rows * h), cnv_ResolveColourLetter(0));
}

// Returns at least 1, because callers divide by the result; without a window or with a size of 0
// they would divide by zero.
static i16 pp_CellSize(int offset)
{
    const u8* state = wl_CurState();
    i16 n = state != nullptr ? rd_i16(state + offset) : (i16)0;
    return n > 0 ? n : (i16)1;
}

// Rows left free above the cursor when scrolling up, worth 32 units in a window at least 96 units
// high. A cell height of 16 gives 2 rows from 6 visible rows on, and 0 in smaller windows.
i16 scr_RowMargin()
{
    i16 h = pp_CellSize(WS_CELL_HEIGHT);
    const u8* state = wl_CurState();
    if (state == nullptr || rd_i16(state + WS_VISIBLE_ROWS) < 96 / h) return 0;
    return (i16)(32 / h);
}

// The same rule across: a cell width of 8 gives 4 columns from 12 visible columns on.
i16 scr_ColumnMargin()
{
    i16 w = pp_CellSize(WS_CELL_WIDTH);
    const u8* state = wl_CurState();
    if (state == nullptr || rd_i16(state + WS_VISIBLE_COLS) < 96 / w) return 0;
    return (i16)(32 / w);
}

// The setting is looked up once and kept until cnv_ResetPaint clears this flag.
static bool s_vtsRead = false;
static i16 s_vtsPixels = 0;

// Rows wanted from the cursor row to the window's bottom, the cursor row included. `d` is the
// cursor's distance from the first visible row and caps a configured value: a setting of 80 with a
// cell height of 16 gives 5 rows, but 3 when `d` is 3. Without a positive setting it is the row
// margin plus 1.
i16 scr_LookaheadRows(i16 d)
{
    if (!s_vtsRead) {
        const char* v = cfg_GetSetting("?VTS");
        s_vtsPixels = v != nullptr ? ut_DigitsToU16(v, (i16)strnlen(v, 5)) : (i16)0;
        s_vtsRead = true;
    }
    if (s_vtsPixels > 0) {
        i16 rows = (i16)(s_vtsPixels / pp_CellSize(WS_CELL_HEIGHT));
        return rows < d ? rows : d;
    }
    return (i16)(scr_RowMargin() + 1);
}

// The caret style of the current field for the scroll step, and whether the
// conversation keeps the window where it is: its keep-scroll flag, or the
// scroll state 's' of the converse names.
static char pp_CaretStyle() { return fld_GetCursorStyle(); }
static bool pp_KeepScrollPosition() { return cnv_KeepScroll() != 0 || fld_GetCursorStyleFor(2) == 's'; }

// Scrolls the current window until the given row and column are visible and places the caret. New
// offsets are worked out in `v` and `h` and stored after the loop, which repeats at most once,
// when the window had to be laid out again. The result is the caret placement, with 0x100 added if
// the window was scrolled.
i16 scr_ScrollIntoView(i16 row, i16 col, i16 caret_col, const char* text, i16 width)
{
    u8* state = wl_CurState();
    u8* options = wl_CurOptions();
    if (state == nullptr || options == nullptr) return 0;
    const i16 vis_cols = rd_i16(state + WS_VISIBLE_COLS), vis_rows = rd_i16(state + WS_VISIBLE_ROWS);
    if (vis_cols <= 0 || vis_rows <= 0 || pp_KeepScrollPosition()) return 0;
    const i16 old_v = rd_i16(state + WS_SCROLL_ROWS), old_h = rd_i16(state + WS_SCROLL_COLS);
    const bool fit_v = rd_i16(state + WS_VIRTUAL_ROWS) <= vis_rows;
    const bool fit_h = rd_i16(state + WS_VIRTUAL_COLS) <= vis_cols;
    i16 v = old_v, h = old_h;
    // When the whole content fits, no offset is needed, so a leftover one is taken back to 0.
    if (fit_v && v > 0) v = 0;
    if (fit_h && h > 0) h = 0;
    const char style = pp_CaretStyle();
    i16 placement = 0;
    bool relaid = false;  // the window is re-laid out at most once per call
    for (;;) {
        const bool tall = rd_i16(state + WS_VIRTUAL_ROWS) > vis_rows;
        i16 d = (i16)(row - v);
        if (d < 0) {
            // The row lies above the window. With row 10 and v = 14, `d` is -4 and v becomes 10; a
            // margin of 2 then gives 8, so two rows stay visible above it.
            v = (i16)(v + d);
            if (v > 0) v = (i16)(v - scr_RowMargin());
            if (v < 0) v = 0;
        } else {
            i16 look = tall && options[WO_NO_CURRENT_FIELD] == 0 ? scr_LookaheadRows(d) : (i16)0;
            // The cursor row itself must end up inside the window.
            if (look < 1) look = 1;
            // With 24 visible rows, d = 24 and look = 3, `v` grows by 3. The row is then the 22nd
            // of the window, with two rows below it.
            if (d + look > vis_rows) v = (i16)(v + look + d - vis_rows);
        }
        i16 e = (i16)(col - h);
        if (e < 0) {
            h = (i16)(h + e);
            if (h > 0) h = (i16)(h - scr_ColumnMargin());
            if (h < 0) h = 0;
        } else if (e >= vis_cols) {
            // With col 90, h = 0, 80 visible columns and a margin of 4, `h` becomes 90 - 80 + 4 +
            // 1 = 15. The column is then the 76th of 80, with four to its right.
            h = (i16)(e - vis_cols + scr_ColumnMargin() + h + 1);
        }
        const u8* g = pnl_CurGeometry();
        if (options[WO_NO_CURRENT_FIELD] == 0 && fld_HasCurrent() && g != nullptr) {
            i16 cells = (i16)(fld_Num(FN_WIDTH) / 10);
            i16 start = (i16)(fld_Num(FN_COLUMN) + rd_i16(g + offsetof(PanelHeaderGeometry, column)));
            // Brings the field's right edge to the window's edge. A field of 20 cells starting at
            // 70 in an 80-column window gives h = 10; its start stays visible because the field is
            // narrower than the window.
            if (cells < vis_cols && start + cells - h > vis_cols) h = (i16)(start + cells - vis_cols);
        }
        char kind = fld_CurKind();
        if (options[WO_NO_CURRENT_FIELD] != 0 || !fld_HasCurrent() || kind == FK_ENTRY || kind == 'i') {
            // Room from the cursor column to the window's right edge, in tenths of a column and no
            // more than the text's width.
            i16 cw = (i16)((vis_cols - (col - h)) * 10);
            if (cw > width) cw = width;
            placement = drw_PlaceCaret(row, col, caret_col, text, cw, style);
            // While the caret does not fit, the window moves one column further, which adds 10
            // tenths of room. The loop ends at the latest when the room reaches the full width.
            while (placement != 0 && cw < width) {
                cw = (i16)(cw + 10);
                h = (i16)(h + 1);
                placement = drw_PlaceCaret(row, col, caret_col, text, cw, style);
            }
        }
        if (v == old_v && h == old_h) return placement;
        if (options[WO_TYPE] == 't') return placement;  // this window type does not scroll
        bool relayout = false;
        if (v + vis_rows > rd_i16(state + WS_VIRTUAL_ROWS)) {
            // The virtual size grows to cover the new offset, so the scroll position stays within
            // it. If everything fitted before, the window also has to be laid out again.
            wr_i16(state + WS_VIRTUAL_ROWS, (i16)(v + vis_rows));
            if (fit_v && v != old_v) relayout = true;
        }
        if (h + vis_cols > rd_i16(state + WS_VIRTUAL_COLS)) {
            wr_i16(state + WS_VIRTUAL_COLS, (i16)(h + vis_cols));
            if (fit_h && h != old_h) relayout = true;
        }
        if (!relayout || relaid) break;
        // After the re-layout the targets are worked out once more; this flag keeps a second
        // growth from starting yet another round.
        relaid = true;
        win_RelayoutHook(1);
        win_PlacePanelWindow(0);
        win_RelayoutHook(0);
        // Placing the window may change its records, so both pointers are fetched again before
        // further use.
        state = wl_CurState();
        options = wl_CurOptions();
        if (state == nullptr || options == nullptr) return placement;
    }
    // The new offsets are stored before the scroll, which is handed the old ones so that it can
    // work out the distance.
    wr_i16(state + WS_SCROLL_ROWS, v);
    wr_i16(state + WS_SCROLL_COLS, h);
    win_ScrollPanel(old_v, old_h);
    // The caret was placed against the old offsets, so it has to be placed again after the scroll,
    // unless the style is 'n'.
    if (style != 'n') placement = drw_PlaceCaret(row, col, caret_col, text, width, style);
    state = wl_CurState();
    // A bar is updated if its offset changed and the content is still larger than the window in
    // that direction.
    if (state != nullptr && v != old_v && rd_i16(state + WS_VIRTUAL_ROWS) > vis_rows) wl_UpdateScrollBar(-1, 'v');
    if (state != nullptr && h != old_h && rd_i16(state + WS_VIRTUAL_COLS) > vis_cols) wl_UpdateScrollBar(-1, 'h');
    return (i16)(placement | 0x100);
}

// Returns the next event, except that -6 from field 999 is answered here by showing help. If
// help_ShowHelp returns 0, the caller gets the -6 after all; otherwise waiting goes on.
i16 scr_WaitEvent()
{
    for (;;) {
        i16 event = evt_WaitEvent();
        if (event != -6 || evt_EventField() != 999) return event;
        if (help_ShowHelp(1, nullptr) == 0) return -6;
    }
}

// Returns the static state kept here to its starting values, so the next call of scr_LookaheadRows
// reads its setting afresh.
void cnv_ResetPaint()
{
    s_vtsRead = false;
    s_vtsPixels = 0;
    s_fullRepaintAsked = false;
}
