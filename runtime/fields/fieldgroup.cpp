// Field groups on the screen and in the conversation.
#include "runtime/fields/fieldgroup.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/entryedit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"

// ---------------------------------------------------------------------------
// Frame and title
// ---------------------------------------------------------------------------

enum { FG_TITLE_ROOM = 256 };

// The frame code a style letter is drawn with.
static u8 fg_FrameCode(u8 style)
{
    if (style == 'l') return 'Q';
    if (style == 'f') return 'Z';
    return style;
}

static void fg_PanelOffset(i16* row, i16* column)
{
    const u8* g = pnl_CurGeometry();
    *row = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, row)) : 0;
    *column = g != nullptr ? rd_i16(g + offsetof(PanelHeaderGeometry, column)) : 0;
}

// The current group's title without trailing blanks, copied into `out`
// (the drawing may move panel objects). Its length; 0 for none.
static i16 fg_CopyTitle(char* out)
{
    i16 length = 0;
    const u8* title = grp_Title(&length);
    while (length > 0 && (title[length - 1] == ' ' || title[length - 1] == 0)) --length;
    if (length > FG_TITLE_ROOM - 1) length = FG_TITLE_ROOM - 1;
    if (length > 0) memcpy(out, title, (size_t)length);
    out[length > 0 ? length : 0] = 0;
    return length;
}

static bool fg_WindowShown()
{
    const u8* options = wl_CurOptions();
    return options != nullptr && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN;
}

i16 grp_DrawFrame()
{
    if (grp_CurNumeric() == nullptr) return 0;
    u8 style = grp_Chr(GC_FRAME_STYLE), flag = grp_Chr(GC_FRAME_FLAG);
    if (style == 0 && flag == 0) return 0;
    CurrentGroup saved = grp_Current();
    u8 code = fg_FrameCode(style);
    fnt_SelectFont(grp_Current().numeric_length < GR_NUMERIC_WITH_FONT ? 0 : grp_Num(GN_FONT_ID));
    grp_Restore(saved);
    i16 prow = 0, pcol = 0;
    fg_PanelOffset(&prow, &pcol);
    i16 row = (i16)(grp_Num(GN_ROW) + prow), column = (i16)(grp_Num(GN_COLUMN) + pcol);
    char title[FG_TITLE_ROOM];
    i16 title_length = fg_CopyTitle(title);
    drw_DrawBox(row, column, grp_Num(GN_WIDTH), grp_Num(GN_HEIGHT), code, FRAME_NONE, flag);
    grp_Restore(saved);
    if (title_length > 0) dc_DrawBoxTitle(row, column, title, title_length, code, FRAME_NONE);
    grp_Restore(saved);
    return 0;
}

i16 grp_EraseFrame()
{
    u8* character = grp_CurCharacter();
    if (character == nullptr || !fg_WindowShown()) return 0;
    u8 style = grp_Chr(GC_FRAME_STYLE), flag = grp_Chr(GC_FRAME_FLAG);
    if (style == 0 && flag == 0) return 0;
    CurrentGroup saved = grp_Current();
    u8 code = fg_FrameCode(style);
    bool has_style = saved.character_length > GC_FRAME_STYLE;
    // The frame style is off while the area is invalidated, so that nothing
    // that paints meanwhile draws the frame again.
    if (has_style) character[GC_FRAME_STYLE] = 0;
    fnt_SelectFont(0);
    grp_Restore(saved);
    i16 prow = 0, pcol = 0;
    fg_PanelOffset(&prow, &pcol);
    i16 row = (i16)(grp_Num(GN_ROW) + prow), column = (i16)(grp_Num(GN_COLUMN) + pcol);
    char title[FG_TITLE_ROOM];
    i16 title_length = fg_CopyTitle(title);
    if (title_length > 0) dc_DrawBoxTitle(row, column, title, title_length, FRAME_NONE, code);
    grp_Restore(saved);
    drw_DrawBox(row, column, grp_Num(GN_WIDTH), grp_Num(GN_HEIGHT), FRAME_NONE, code, 0);
    grp_Restore(saved);
    character = grp_CurCharacter();
    if (has_style && character != nullptr) character[GC_FRAME_STYLE] = style;
    return 0;
}

i16 grp_DrawFrames(i16 raised)
{
    u8* object = pnl_Current();
    if (object == nullptr) return 0;
    CurrentGroup saved = grp_Current();
    i32 section = pnl_SectionLength(object, PSEC_GROUPS);
    if (section > 0x7FFF) section = 0x7FFF;
    for (i32 at = 0; at < section;) {
        i16 n = grp_Nth((i16)section, (i16)at);
        if (n <= 0) break;
        u8 style = grp_Chr(GC_FRAME_STYLE);
        bool is_raised = style == '3' || style == 't';
        if (is_raised == (raised != 0)) grp_DrawFrame();
        at += n;
    }
    grp_Restore(saved);
    return 0;
}

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

enum {
    FG_KA_CURSOR_FIELD = offsetof(ConverseKeyArea, cursor_field),
    FG_NM_CHANGED = offsetof(ConverseNames, changed_flag),
    FG_EV_TOGGLE = -2,          // the select event a chosen member gets
    FG_KEY_MNEMONIC = 613,      // the key a member chosen by its mnemonic answers
    FG_ARROW_LETTER = offsetof(PanelHeaderAttributes, cursor_movement),
};

// The occurrence the current field stands for (base records count as 1).
static i16 fg_Occurrence()
{
    i16 n = fld_Num(FN_OCCURRENCE);
    return n > 1 ? n : 1;
}

// The id that stands for the current field among the group's members: its
// master for repeated occurrences.
static i16 fg_MemberId()
{
    i16 id = fld_CurId();
    if (fld_CurIsOccurrence() && fld_Num(FN_MASTER_ID) > 0) id = fld_Num(FN_MASTER_ID);
    return id;
}

// Selects member `id` for occurrence n. The records of occurrences above 1
// belong to repeat groups; until they can be selected by occurrence the
// member's own record stands for every occurrence.
static bool fg_SelectMember(i16 id, i16 n)
{
    (void)n;
    return id > 0 && fld_SelectById(id) == 0;
}

static bool fg_Skipped() { return fld_Chr(FC_INPUT_STATE) == 'y'; }

// Checks or unchecks the current member's button when it is a radio button
// or check box.
static void fg_CheckButton(bool on)
{
    char kind = fld_CurKind();
    if (kind != FK_RADIO && kind != FK_CHECK) return;
    i16 length = 0;
    const u8* caption = fld_GetCaptionText(&length);
    char label[FG_TITLE_ROOM];
    if (length > FG_TITLE_ROOM - 1) length = FG_TITLE_ROOM - 1;
    if (caption != nullptr && length > 0) memcpy(label, caption, (size_t)length);
    label[caption != nullptr && length > 0 ? length : 0] = 0;
    ctl_SetButtonCheck(on ? 1 : 0, label);
}

// Moves the selection of an option group from member `old` (0 none) to
// `chosen`, occurrence n: the old one is cleared first, so that members
// sharing one place in the caller's data leave the chosen one's value
// there. Answers the auto-exit result of `action`; the chosen member is
// current afterwards.
static i16 fg_MoveSelection(i16 old, i16 chosen, i16 n, i16 action)
{
    if (old > 0 && old != chosen && fg_SelectMember(old, n)) {
        fld_SetSelected(0, n);
        fg_CheckButton(false);
    }
    if (!fg_SelectMember(chosen, n)) return action;
    fld_SetSelected(1, n);
    fg_CheckButton(true);
    action = fld_ApplyAutoExit(action, 1);
    char exit = (char)fld_Chr(FC_PROGRAM_CONTROL);
    if (exit == 's' || exit == 'o') evt_PostKeyEvent(FG_EV_TOGGLE);
    return action;
}

i16 grp_ClearMemberSelection()
{
    if (!fld_HasCurrent() || grp_CurNumeric() == nullptr) return 0;
    CurrentField field = fld_Current();
    CurrentGroup group = grp_Current();
    i16 n = fg_Occurrence();
    i16 last = 0;
    for (i16 k = 0, count = grp_MemberCount(); k < count; ++k) {
        grp_Restore(group);
        i16 member = grp_MemberAt(k);
        if (!fg_SelectMember(member, n) || fld_IsSelected() == 0) continue;
        last = member;
        fld_SetSelected(0, n);
        fg_CheckButton(false);
        // An image that shows its selection state is drawn again.
        if (fld_CurKind() == FK_IMAGE) ctl_RedrawControl();
    }
    fld_Restore(field);
    grp_Restore(group);
    return last;
}

i16 grp_LastMemberInTabOrder()
{
    if (!fld_HasCurrent() || grp_CurNumeric() == nullptr) return 0;
    CurrentField field = fld_Current();
    i16 group = grp_Num(GN_ID);
    i16 last = fld_CurId();
    i16 count = fld_TabOrderCount();
    for (i16 k = fld_GetTabPosition(last); k > 0 && k < count; ++k) {
        i16 id = fld_TabOrderAt(k);
        if (id == 0 || fld_SelectById(id) != 0 || fld_Num(FN_GROUP_ID) != group) break;
        last = id;
    }
    fld_Restore(field);
    return last;
}

i16 grp_FirstEnterableMember()
{
    if (!fld_HasCurrent() || grp_CurNumeric() == nullptr) return 0;
    CurrentField field = fld_Current();
    i16 group = grp_Num(GN_ID);
    i16 n = fg_Occurrence();
    i32 from = fld_RecordOffsetOf(grp_MemberAt(0));
    i32 section = fld_SectionLength();
    for (i32 at = from; from >= 0 && at < section;) {
        i16 length = fld_SelectAtOffset(section, at);
        if (length <= 0) break;
        if (fld_HasCurrent() && fld_Num(FN_GROUP_ID) == group && fg_Occurrence() == n && !fg_Skipped())
            return fld_CurId();
        at += length;
    }
    fld_Restore(field);
    return 0;
}

i16 grp_SelectMemberByMnemonic(char letter, i16* key)
{
    if (!fld_HasCurrent()) return 0;
    i16 group = fld_Num(FN_GROUP_ID);
    CurrentGroup saved_group = grp_Current();
    CurrentField field = fld_Current();
    i16 result = 0;
    if (group != 0 && grp_Find(group) == 0) {
        u8 wanted = (u8)toupper((u8)letter);
        CurrentGroup found = grp_Current();
        for (i16 k = 0, count = grp_MemberCount(); k < count && result == 0; ++k) {
            grp_Restore(found);
            if (fld_SelectById(grp_MemberAt(k)) != 0 || fg_Skipped()) continue;
            u8 mnemonic = fld_Chr(FC_MNEMONIC);
            if (mnemonic == 0 || mnemonic == ' ' || (u8)toupper(mnemonic) != wanted) continue;
            evt_SetClickedField(fld_CurId());
            evt_PostKeyEvent(FG_EV_TOGGLE);
            if (key != nullptr) *key = FG_KEY_MNEMONIC;
            result = 1;
        }
    }
    fld_Restore(field);
    grp_Restore(saved_group);
    return result;
}

// ---------------------------------------------------------------------------
// Highlight of an occurrence
// ---------------------------------------------------------------------------

u8 grp_HighlightColour()
{
    if (!fld_HasCurrent() || fld_Num(FN_GROUP_ID) == 0 || grp_CurNumeric() == nullptr) return 0;
    char type = (char)grp_Chr(GC_GROUP_TYPE);
    if (type != 'c' && type != 't' && type != 'h') return 0;
    u8 colour = grp_Chr(GC_HIGHLIGHT_COLOUR);
    return colour != 0 ? colour : (u8)2;
}

i16 grp_PaintSelection(i16 mode, i16 occurrence)
{
    u8* character = grp_CurCharacter();
    if (character == nullptr) return 0;
    CurrentField field = fld_Current();
    CurrentGroup group = grp_Current();
    char type = (char)grp_Chr(GC_GROUP_TYPE);
    i16 n = occurrence > 0 ? occurrence : 1;
    u8 colour;
    if (mode == 1) {
        colour = grp_Chr(GC_HIGHLIGHT_COLOUR);
        if (colour == 0) colour = 2;
    } else {
        colour = cnv_ResolveColourLetter(0);
    }
    if (group.character_length > GC_HIGHLIGHTED_OCCURRENCE)
        character[GC_HIGHLIGHTED_OCCURRENCE] = (u8)(mode == 1 ? n : 0);

    bool band = type == 't' || type == 'h';
    i16 prow = 0, pcol = 0;
    fg_PanelOffset(&prow, &pcol);
    i16 top = (i16)(grp_Num(GN_ROW) + prow);
    i16 filled = 0;  // tenths of a row of the band filled so far
    const u8* options = wl_CurOptions();
    const u8* state = wl_CurState();
    i16 cell_height = state != nullptr ? rd_i16(state + WS_CELL_HEIGHT) : 16;
    if (cell_height <= 0) cell_height = 16;
    (void)options;

    for (i16 k = 0, count = grp_MemberCount(); k < count; ++k) {
        grp_Restore(group);
        i16 member = grp_MemberAt(k);
        if (!fg_SelectMember(member, n)) continue;
        if (band) {
            i16 height = fld_Num(FN_HEIGHT);
            if (k == 0) {
                // The occurrence's band: as high as the first member.
                if (height <= 0) height = (i16)(160 / cell_height);
                grp_Restore(group);
                drw_FillCellRect(top, 0, (i16)(grp_Num(GN_COLUMN) + pcol), grp_Num(GN_WIDTH), height, colour);
                filled = height;
            } else if (fld_Num(FN_ROW) + prow != top) {
                // A member on a later row takes the band down to its bottom.
                i16 want = (i16)((fld_Num(FN_ROW) + prow - top) * 10 + (height > 0 ? height : 10));
                if (want > filled) {
                    grp_Restore(group);
                    drw_FillCellRect(top, filled, (i16)(grp_Num(GN_COLUMN) + pcol), grp_Num(GN_WIDTH),
                                     (i16)(want - filled), colour);
                    filled = want;
                }
            }
            fg_SelectMember(member, n);
        }
        if (mode == 2) continue;
        if (mode == 1) {
            // Shown in the band colour: the member's colour letter for the
            // show, with the caller's colour letters out of the way.
            u8* area = pnl_CurConverseArea();
            i32 colours = area != nullptr ? rd_i32(area + offsetof(PanelConverseArea, colour_area)) : 0;
            u8 own = fld_Chr(FC_COLOUR);
            if (area != nullptr) wr_i32(area + offsetof(PanelConverseArea, colour_area), 0);
            fld_SetChr(FC_COLOUR, colour);
            fld_Show();
            fg_SelectMember(member, n);
            ctl_RedrawControl();
            fg_SelectMember(member, n);
            fld_SetChr(FC_COLOUR, own);
            area = pnl_CurConverseArea();
            if (area != nullptr) wr_i32(area + offsetof(PanelConverseArea, colour_area), colours);
        } else {
            fld_Show();
            fg_SelectMember(member, n);
            ctl_RedrawControl();
        }
    }
    fld_Restore(field);
    grp_Restore(group);
    return 0;
}

// ---------------------------------------------------------------------------
// Conversing a group
// ---------------------------------------------------------------------------

// The member index of `id` in the current group; -1 when it is none.
static i16 fg_MemberIndex(i16 id)
{
    for (i16 k = 0, count = grp_MemberCount(); k < count; ++k)
        if (grp_MemberAt(k) == id) return k;
    return -1;
}

// The member `step` (-1 or +1) places from member index `from`, wrapping
// round and passing over members that cannot be selected or are skipped;
// 0 when there is none.
static i16 fg_StepMember(i16 from, i16 step, i16 n)
{
    CurrentGroup group = grp_Current();
    i16 count = grp_MemberCount();
    i16 found = 0;
    for (i16 k = 1; k < count && found == 0; ++k) {
        grp_Restore(group);
        i16 id = grp_MemberAt((i16)(((from + step * k) % count + count) % count));
        if (fg_SelectMember(id, n) && !fg_Skipped()) found = id;
    }
    grp_Restore(group);
    return found;
}

// The group's members with occurrence n: the one selected now and the one
// the caller's selections name (0 when none).
static void fg_FindSelection(i16 n, i16* selected, i16* listed)
{
    CurrentGroup group = grp_Current();
    *selected = *listed = 0;
    for (i16 k = 0, count = grp_MemberCount(); k < count; ++k) {
        grp_Restore(group);
        i16 id = grp_MemberAt(k);
        if (!fg_SelectMember(id, n)) continue;
        i16 now = fld_IsSelected() != 0 ? 1 : 0;
        if (now != 0) *selected = id;
        if (fld_ApplyListSelections(1, now) != 0) *listed = id;
    }
    grp_Restore(group);
}

static i16 fg_ClickedField()
{
    i16 clicked = evt_ClickedField();
    return clicked < 0 ? (i16)-clicked : clicked;
}

i16 grp_ConverseSelectGroup()
{
    if (!fld_HasCurrent()) return 0;
    i16 id = fld_Num(FN_GROUP_ID);
    if (id == 0 || grp_Find(id) != 0) return fld_Converse();
    const char type = (char)grp_Chr(GC_GROUP_TYPE);
    const char arrows = (char)grp_Chr(GC_ARROW_MODE);
    const bool framed = grp_Chr(GC_FRAME_STYLE) != 0;
    const bool moves = arrows == 'n' || arrows == 'a';
    const bool highlights = type == 'c' || type == 't' || type == 'h';
    const u8* attributes = pnl_CurAttributes();
    const char arrow_letter = attributes != nullptr ? (char)attributes[FG_ARROW_LETTER] : 0;
    const i16 n = fg_Occurrence();
    const i16 entered = fld_CurId();
    const i16 entered_member = fg_MemberId();

    // 1. On entry: the member that is to be selected, or the highlight.
    i16 radio = 0;  // the member whose selection was set last
    if (type == 'a') {
        i16 selected = 0, listed = 0;
        fg_FindSelection(n, &selected, &listed);
        i16 clicked = fg_ClickedField();
        i16 chosen = clicked != 0 ? (grp_HasMember(clicked) ? clicked : 0) : listed;
        if (chosen == 0) chosen = selected != 0 ? selected : entered_member;
        if (!fg_SelectMember(chosen, n) || fg_Skipped()) chosen = entered;
        if (chosen != selected) fg_MoveSelection(selected, chosen, n, 0);
        cnv_SetKeyWord(FG_KA_CURSOR_FIELD, chosen);
        radio = chosen;
        grp_Find(id);
    } else if (highlights) {
        grp_PaintSelection(1, n);
    }
    if (!fg_SelectMember(cnv_KeyWord(FG_KA_CURSOR_FIELD), n)) fld_SelectById(entered);

    // 2. The members in turn, while the cursor stays in the group.
    i16 action = 0;
    i16 last = fld_CurId();
    for (;;) {
        if (grp_Find(id) != 0 || !fld_HasCurrent() || fld_Num(FN_GROUP_ID) != id || fg_MemberIndex(fg_MemberId()) < 0)
            break;
        const i16 current = fld_CurId();
        const bool repeated = fld_Num(FN_REPEAT_ID) != 0;
        if (type == 'a' && current != radio) {
            fg_MoveSelection(radio, current, n, 0);
            radio = current;
            fld_SelectById(current);
            grp_Find(id);
        }
        cnv_SetCursor(fld_Num(FN_ROW), fld_Num(FN_COLUMN));
        cnv_SetKeyWord(FG_KA_CURSOR_FIELD, current);
        u8 changed = cnv_NamesByte(FG_NM_CHANGED);
        const u8 blank = ' ';
        cnv_SetNames(FG_NM_CHANGED, &blank, 1);
        cnv_SnapshotFieldData();
        action = fld_Converse();
        if (action & CNV_DROP) cnv_RestoreFieldData();
        if (cnv_NamesByte(FG_NM_CHANGED) != 'y') cnv_SetNames(FG_NM_CHANGED, &changed, 1);
        last = fld_CurId() != 0 ? fld_CurId() : current;
        fld_SelectById(current);
        grp_Find(id);
        u8 command = (u8)(action & 0xFF);
        // A step that came back with nothing to do ends the group's turn
        // rather than being run again at once.
        bool stop = action == 0;

        // Up and down move among the members of a group with arrow movement.
        if ((action & CNV_LEAVE) && !(action & CNV_EDIT) && (command == CNV_CMD_UP || command == CNV_CMD_DOWN) &&
            moves && !repeated && (arrow_letter != 'v' || framed))
            action = (i16)(action | CNV_EDIT);

        if (!(action & CNV_EDIT)) {
            if (command == CNV_CMD_NEXT || command == CNV_CMD_NEXT_FIELD || command == CNV_CMD_PREVIOUS) {
                // Tab and back-tab: the next field when it is a member; else
                // the conversation's own navigation goes on from the field
                // the group hands over (past the whole group with 'n').
                bool forward = command != CNV_CMD_PREVIOUS;
                i16 from = current;
                if (arrows == 'n' && command == CNV_CMD_NEXT) from = grp_LastMemberInTabOrder();
                if (arrows == 'n' && command == CNV_CMD_PREVIOUS) {
                    i16 first = grp_FirstEnterableMember();
                    if (first != 0) from = first;
                    fld_SelectById(current);
                }
                if (from == 0) from = current;
                i16 next = forward ? fld_NextInTabOrder(from, -1) : fld_PrevInTabOrder(from, -1);
                bool inside = arrows != 'n' && next != 0 && next != from && grp_HasMember(next) &&
                              fld_GetTabWrapState() == TAB_NO_WRAP;
                cnv_SetKeyWord(FG_KA_CURSOR_FIELD, inside ? next : from);
                if (inside) action = 0;
                else stop = true;
            } else if (action & CNV_LEAVE) {
                i16 clicked = fg_ClickedField();
                if (clicked != 0 && !repeated && command == CNV_CMD_CLICK && grp_HasMember(clicked) &&
                    !(action & (CNV_END | CNV_EXIT))) {
                    cnv_SetKeyWord(FG_KA_CURSOR_FIELD, clicked);
                    evt_SetClickedField(0);
                    action = 0;
                } else {
                    stop = true;
                }
            }
        } else if (moves && command >= CNV_CMD_LEFT && command <= CNV_CMD_DOWN) {
            i16 step = command == CNV_CMD_LEFT || command == CNV_CMD_UP ? -1 : 1;
            i16 member = fg_StepMember(fg_MemberIndex(fg_MemberId()), step, n);
            fld_SelectById(current);
            grp_Find(id);
            if (member != 0) {
                i16 exit = fld_ApplyAutoExit(action, 0);
                action = (i16)(((exit & 0xFF00) & ~CNV_EDIT) | CNV_LEAVE | CNV_CMD_CLICK);
                cnv_SetKeyWord(FG_KA_CURSOR_FIELD, member);
                evt_SetClickedField(member);
            }
        }

        // The select command of a group of type 's' selects the member
        // alone; in an option group it selects the member it was given on.
        if (command == 'g' && (type == 's' || type == 'a')) {
            i16 was = type == 's' ? grp_ClearMemberSelection() : radio;
            i16 target = cnv_KeyWord(FG_KA_CURSOR_FIELD);
            if (type == 'a') {
                if (target != radio) fg_MoveSelection(radio, target, n, 0);
                radio = target;
            } else if (fg_SelectMember(target, n)) {
                fld_SetSelected(1, n);
                if (target != was) fld_ApplyAutoExit(0, 1);
                if (fld_CurKind() == FK_RADIO) fg_CheckButton(true);
            }
            grp_Find(id);
        }

        // The field the group's navigation reached.
        i16 target = cnv_KeyWord(FG_KA_CURSOR_FIELD);
        if (!fg_SelectMember(target, n)) fld_SelectById(current);
        // Ends and scrolls belong to the conversation.
        if (stop || (action & (CNV_END | CNV_SCROLL))) break;
        if (action & CNV_EXIT) {
            bool stays = type == 'a' && fld_Num(FN_GROUP_ID) == id;
            if (!stays) break;
        }
        // A move made inside the group is done: the click it made is taken.
        if (fg_ClickedField() == fld_CurId()) evt_SetClickedField(0);
        if ((action & CNV_LEAVE) && (u8)(action & 0xFF) == CNV_CMD_CLICK) action = (i16)(action & ~0xFF);
    }

    // 3. The field conversed last is current; the highlight goes.
    i16 reached = cnv_KeyWord(FG_KA_CURSOR_FIELD);
    fld_SelectById(last);
    cnv_SetKeyWord(FG_KA_CURSOR_FIELD, reached);
    if (highlights && grp_Find(id) == 0) {
        CurrentField keep = fld_Current();
        grp_PaintSelection(0, n);
        fld_Restore(keep);
    }
    return action;
}
