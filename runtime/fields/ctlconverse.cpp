// Converse steps of control fields. See ctlconverse.h.
//
// Every step works on the current field and its control: it gives the
// control the focus, waits for events (scr_WaitEvent), translates each one
// into a ConverseAction, lets the control do its own editing and, once the
// user leaves the field or ends the conversation, takes the value back,
// validates it where the kind has one and stores it into the caller's
// program data. Nothing is written into the caller's data while the user
// works in the control.
#include "runtime/fields/ctlconverse.h"

#include <windows.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/fields/converse.h"
#include "runtime/fields/display.h"
#include "runtime/fields/entryedit.h"
#include "runtime/fields/fieldgroup.h"
#include "runtime/fields/field.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/keytrans.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/validate.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/settings.h"
#include "runtime/store/util.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcombo.h"
#include "runtime/windows/ctledit.h"
#include "runtime/windows/ctllist.h"
#include "runtime/windows/ctlscroll.h"
#include "runtime/windows/ctlsvc.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/mouse.h"

namespace {

enum {
    CC_EDIT_MAX = 500,          // bytes of the edit buffer
    CC_ITEM_MAX = 500,          // bytes of a list item read back
    CC_PATH_MAX = 1024,         // work room of a special list value
    CC_SCROLL_MAX = 100,        // scroll-bar positions run 0..100

    // Key area offsets.
    KA_KEY = 0,
    KA_SELECTION_START = 32,
    KA_FOUND_START = 34,
    KA_SELECTION_LENGTH = 36,
    KA_FOUND_LENGTH = 38,

    NAMES_WAIT = 102,

    // "?EDT" bits.
    EDT_INSERT_BITS = 0x03,
    EDT_OVERTYPE = 0x02,
    EDT_SELECT_ON_CLICK = 0x10,
    EDT_SELECT_WITH_COLOUR = 0x20,

    // Field state byte: the selected mark and, on push buttons, the default
    // look.
    CC_STATE_MARK = 0x08,

    CC_DEFAULT_BUTTON_TYPE = 1,  // data_type of the panel's default push button
    CC_IMAGE_CONTROL_TYPE = 5,   // data_type of an image that is a real control

    CC_PA66_LETTER_SELECTION = 0x40,
};

enum : i16 {
    CMD_TOGGLE = 'g',
    CMD_INSERT_TOGGLE = 12,
    EV_TOGGLE = -2,
    EV_TIMEOUT = -1,
    EV_CLICK = -10,
    EV_SCROLL_CLICK = -18,
    EV_SWITCH = -3,
    KEY_SKIP = 31,               // the auto-skip key
};

i16 Cmd(i16 action) { return (i16)(action & 0xFF); }
bool Leaves(i16 action) { return (action & (CNV_LEAVE | CNV_END)) != 0; }

// The digits of setting "?EDT" (0 when unset).
u16 cc_EditBits()
{
    const char* value = cfg_GetSetting("?EDT");
    if (value == nullptr) return 0;
    return ut_DigitsToU16(value, (i16)strnlen(value, 8));
}

// The occurrence of the current field the steps work on (0 counts as 1).
i16 cc_Occurrence()
{
    i16 occ = fld_Num(FN_OCCURRENCE);
    return occ < 1 ? (i16)1 : occ;
}

// The caller's program data slice of the current field: its address and
// the bytes of `n` that may be written there; null when no record is bound
// or the field has no data length.
u8* cc_ProgramSlice(i32 n, i32* room)
{
    *room = 0;
    u8* area = fld_BoundArea(1);
    if (area == nullptr || n <= 0) return nullptr;
    i32 offset = pnl_GetFieldDataOffset();
    if (offset < 0) return nullptr;
    *room = cnv_AreaRoom(area, offset, n);
    return *room > 0 ? area + offset : nullptr;
}

// Waits for the next event, keeps it in key area +0 and translates it.
// *key receives the (possibly rewritten) key.
i16 cc_NextAction(i16* key)
{
    i16 k = scr_WaitEvent();
    cnv_SetKeyWord(KA_KEY, k);
    i16 action = cnv_TranslateKey(&k);
    cnv_SetKeyWord(KA_KEY, k);
    *key = k;
    return action;
}

// Translates a key that a step made up itself (a button's key code).
i16 cc_TranslateMadeKey(i16 key)
{
    cnv_SetKeyWord(KA_KEY, key);
    i16 action = cnv_TranslateKey(&key);
    cnv_SetKeyWord(KA_KEY, key);
    return action;
}

// Chooses the member of the current field's group whose mnemonic is
// `letter` by the group's rules: it becomes the clicked field and gets the
// select event. 1 when one was chosen, else 0; the current field stays.
i16 cc_SelectGroupMemberByMnemonic(char letter)
{
    i16 key = 0;
    return grp_SelectMemberByMnemonic(letter, &key);
}

// The field's group type letter (0 outside groups).
char cc_GroupType()
{
    i16 group = fld_Num(FN_GROUP_ID);
    if (group == 0) return 0;
    CurrentGroup saved = grp_Current();
    char type = grp_Find(group) == 0 ? (char)grp_Chr(GC_GROUP_TYPE) : 0;
    grp_Restore(saved);
    return type;
}

// The current value formatted for display into `out` (capacity bytes,
// blank-filled); the display length written (at most capacity).
i16 cc_FormatCurrentValue(char* out, i16 capacity)
{
    memset(out, ' ', (size_t)capacity);
    i16 length = 0;
    char source = 0;
    const u8* value = fld_GetCurrentValue(&length, &source);
    i16 shown = fld_Num(FN_DISPLAY_LENGTH);
    if (shown <= 0 || shown > capacity) shown = capacity;
    if (value == nullptr || length <= 0) return shown;
    PicField f;
    fld_GetPicField(&f);
    pic_FormatForDisplay(&f, reinterpret_cast<const char*>(value), length, source, out, capacity);
    return shown;
}

// The trimmed length of text (length bytes): trailing blanks and NULs off.
i16 cc_Trimmed(const char* text, i16 length)
{
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == 0)) --length;
    return length;
}

}  // namespace

// ---------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------

i16 fld_EnteredByClick()
{
    if (cc_EditBits() & EDT_SELECT_ON_CLICK) return 0;
    if (!fld_HasCurrent()) return 0;
    i16 clicked = evt_ClickedField();
    if (clicked < 0) clicked = (i16)-clicked;
    i16 key = cnv_KeyWord(KA_KEY);
    // The click that led here may already have been taken by the loop.
    if ((key == EV_CLICK || key == EV_SCROLL_CLICK) && (clicked == 0 || clicked == fld_CurId())) return 1;
    if (key == EV_SWITCH || evt_SwitchWindow() != 0) return 1;
    return 0;
}

i16 fld_SpecialListKind(const char* text, i16 length)
{
    static const char* const kNames[] = {"FILELIST", "DIRLIST", "FONTLIST", "OCXLIST", "DRVLIST", "TEXTLIST"};
    if (text == nullptr || length <= 0) return 0;
    for (int i = 0; i < 6; ++i) {
        size_t n = strlen(kNames[i]);
        if ((size_t)length >= n && memcmp(text, kNames[i], n) == 0) return (i16)(i + 1);
    }
    return 0;
}

i16 fld_TypedMnemonic(i16* action)
{
    if (action == nullptr || !fld_HasCurrent()) return 0;
    i16 key = cnv_KeyWord(KA_KEY);
    if (key >= 'a' && key <= 'z') key = (i16)(key - 'a' + 'A');
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return 0;
    evt_SetEventValue(0);
    i16 code = key;
    if (cnv_HandleMnemonicKey(&code) == 0) return 0;
    i16 matched = evt_EventValue();
    const u8* attributes = pnl_CurAttributes();
    if (attributes != nullptr &&
        (attributes[offsetof(PanelHeaderAttributes, flags66)] & CC_PA66_LETTER_SELECTION) && matched > 0) {
        // The click on the matched field arrives as the next event.
        evt_SetClickedField(matched);
        evt_PostKeyEvent(13);
        return 0;
    }
    *action = cc_TranslateMadeKey(code);
    return 1;
}

i16 fld_ResetFirstPushButton(i16 keep1, i16 keep2)
{
    CurrentField saved = fld_Current();
    i32 section = fld_SectionLength();
    for (i32 at = 0; at < section;) {
        i16 n = fld_SelectAtOffset(section, at);
        if (n <= 0) break;
        if (fld_HasCurrent() && fld_CurKind() == FK_BUTTON) {
            i16 id = fld_CurId();
            if (id != keep1 && id != keep2) ctl_SetDefaultButton(0);
            break;
        }
        at += n;
    }
    fld_Restore(saved);
    return 0;
}

i16 fld_ShowDefaultButton(i16 on)
{
    const u8* geometry = pnl_CurGeometry();
    if (geometry == nullptr) return 0;
    i16 button = rd_i16(geometry + offsetof(PanelHeaderGeometry, default_button_id));
    i16 current = fld_HasCurrent() ? fld_CurId() : 0;
    if (button <= 0) return 0;
    u8* sb = pnl_CurStateByte(button);
    bool marked = sb != nullptr && (*sb & CC_STATE_MARK) != 0;
    CurrentField saved = fld_Current();
    if (on != 0 && !marked) {
        if (fld_SelectById(button) == 0 && fld_CurKind() == FK_BUTTON &&
            fld_Chr(FC_DATA_TYPE) == CC_DEFAULT_BUTTON_TYPE) {
            ctl_SetDefaultButton(1);
            if ((sb = pnl_CurStateByte(button)) != nullptr) *sb |= CC_STATE_MARK;
            fld_Restore(saved);
            fld_ResetFirstPushButton(current, button);
        }
    } else if (on == 0 && marked) {
        if (fld_SelectById(button) == 0) {
            ctl_SetDefaultButton(0);
            if ((sb = pnl_CurStateByte(button)) != nullptr) *sb &= (u8)~CC_STATE_MARK;
        }
    } else if (on == 0) {
        fld_Restore(saved);
        fld_ResetFirstPushButton(current, button);
    }
    fld_Restore(saved);
    return 0;
}

// ---------------------------------------------------------------------------
// Edit controls and combo boxes
// ---------------------------------------------------------------------------

i16 fld_ConverseEditControl()
{
    if (!fld_HasCurrent()) return 0;
    char kind = fld_CurKind();
    bool is_edit = kind == FK_EDIT;
    char usage = (char)fld_Chr(FC_USAGE_OPTION);
    bool multi = is_edit && (usage == 'm' || usage == 's' || usage == 'h');
    u16 edt = cc_EditBits();
    i16 mode = cnv_ModeWord();

    // 1. Insert mode at field entry.
    if (cnv_InsertState() & 2) {
        bool insert = (edt & EDT_INSERT_BITS) ? !(edt & EDT_OVERTYPE) : true;
        cnv_SetInsertState(insert ? 1 : 0);
    }

    // 2. The edit buffer: the value formatted for display, or blanks for the
    // multi-style controls, which keep their text in the control. Room is
    // left for the terminating NUL behind the longest text.
    std::vector<char> buffer(CC_EDIT_MAX + 2, ' ');
    char* text = buffer.data();
    i16 length = CC_EDIT_MAX;
    i16 changed = 0;
    if (!multi) {
        length = cc_FormatCurrentValue(text, CC_EDIT_MAX);
        if (pic_RestoreKeptText(text, CC_EDIT_MAX) != 0) changed = 1;
    }
    text[length] = 0;

    // 3. Active-field colour: the control is marked as the one edited.
    u8 active = cnv_GetActiveColourLetter(fld_Chr(FC_CURRENT_COLOUR));
    HWND control = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
    if (active != 0) {
        if (is_edit) ctl_SetEditingControl(control);
        ctl_RedrawControl();
    }

    // 4. Single-line edits select their text on entry by keyboard.
    bool select_later = false;
    if (is_edit && !multi && (active == 0 || (edt & EDT_SELECT_WITH_COLOUR)) &&
        fld_Chr(FC_BLANK_FIRST) != 'n' && mode != 2 && fld_EnteredByClick() == 0) {
        if (evt_ClickedField() == 0 && evt_SwitchWindow() == 0 && GetKeyState(VK_LBUTTON) >= 0)
            ctl_SetEditSelection(0, cc_Trimmed(text, length));
        else
            select_later = true;
    }

    // 5. Mode word 2: the caret goes to the wanted column, the text being
    // extended to it when shorter.
    if (mode == 2 && is_edit) {
        i32 caret = (i32)cnv_CursorCol() - fld_Num(FN_COLUMN);
        if (caret < 0) caret = 0;
        if (caret > length) caret = length;
        if (cc_Trimmed(text, length) < caret) ctl_SetControlText(text, (i16)-caret);
        ctl_SetEditSelection((i16)caret, -1);
    }

    // 7. Focus; a combo box may open its list.
    ctl_FocusFieldControl();
    if (kind == FK_COMBO && (fld_Chr(FC_BEHAVIOUR_FLAGS) & FBF_DROPDOWN_ON_FOCUS)) ctl_OpenComboDropDown();

    char wait_letter = (char)cnv_NamesByte(NAMES_WAIT);
    i16 action = 0;
    for (;;) {
        // 8. The loop.
        for (;;) {
            i16 key = 0;
            action = cc_NextAction(&key);
            if (select_later && GetKeyState(VK_LBUTTON) >= 0) {
                select_later = false;
                ctl_SetEditSelection(0, cc_Trimmed(text, length));
            }
            if (wait_letter == '2' && is_edit && control != nullptr &&
                SendMessageA(control, EM_GETMODIFY, 0, 0) != 0) {
                action = (i16)(action | CNV_END);
                changed = 1;
            }
            if (Cmd(action) == CMD_TOGGLE) changed = 1;
            // The insert toggle switches the overtype of the edit-change
            // handling, unless the field's default still stands.
            if ((action & CNV_EDIT) && Cmd(action) == CMD_INSERT_TOGGLE && (cnv_InsertState() & 2) == 0)
                cnv_SetInsertState((i16)(cnv_InsertState() ^ 1));
            if (key == KEY_SKIP) action = (i16)(CNV_LEAVE | (i16)CNV_CMD_NEXT_FIELD);
            if (Leaves(action)) break;
        }

        // 9. Take the text back and validate it.
        if (!changed && cfg_GetFieldStateAt(-1) == 'p') break;
        // A difference from the buffer counts as a change (a combo box is
        // always read, so its modified answer says nothing).
        std::vector<char> before(text, text + length);
        i16 modified = ctl_GetControlText(text, length);
        if ((is_edit && modified != 0) || memcmp(before.data(), text, (size_t)length) != 0) changed = 1;
        text[length] = 0;
        if (!changed && fld_Chr(FC_REQUIRED) != 'y') break;
        if (multi) break;
        i16 cursor = 0, scroll = 0;
        if (pic_ValidateInput(text, length, &action, &cursor, &scroll, active) == 0) break;
        // Rejected: the user stays in the field.
        ctl_FocusFieldControl();
    }

    // 10. Auto-exit.
    action = fld_ApplyAutoExit(action, changed);
    if (multi) {
        // The value of a multi-style control goes as it stands into the
        // program data slice, else into the occurrence's pending value.
        i32 n = fld_Num(FN_DATA_LENGTH), room = 0;
        u8* slice = cc_ProgramSlice(n, &room);
        if (changed && !(action & CNV_DROP)) {
            std::vector<char> whole((size_t)(n > 0 ? n : 0) + CC_EDIT_MAX + 1, ' ');
            i16 got = ctl_GetControlText(whole.data(), (i32)whole.size() - 1);
            (void)got;
            if (slice != nullptr) {
                memcpy(slice, whole.data(), (size_t)room);
            } else if (u8* slot = fld_CreateOverride(OVK_VALUE, cc_Occurrence())) {
                i16 slot_length = fld_GetValueSlotLength();
                memcpy(slot, whole.data(), (size_t)(slot_length < (i16)whole.size() ? slot_length : (i16)whole.size()));
            }
        }
        changed = 0;
    }

    // 11. Store the value and show it again from what was stored.
    if (changed) {
        ctl_SetEditingControl(nullptr);
        if (!(action & CNV_DROP)) {
            fld_StoreValue(text, length);
            // Formatted again from the stored value: on "Format numerics"
            // 'n' panels that form goes back into the program data.
            if (is_edit) {
                std::vector<char> again((size_t)CC_EDIT_MAX + 1, ' ');
                fld_FormatProgramValue(again.data(), CC_EDIT_MAX);
            }
        }
        if (kind == FK_COMBO && !(action & CNV_DROP) && fld_Chr(FC_DATA_TYPE) == 0 && fld_Chr(FC_INPUT_STATE) == 0)
            ctl_SetComboValue(text, length);
        fld_Show();
    }

    // 12. The selection found, the cursor column, the control refreshed.
    if (is_edit) {
        i16 start = 0, selected = 0;
        ctl_GetEditSelection(&start, &selected);
        if (cnv_SelectionMode() == 2) {
            cnv_SetKeyWord(KA_FOUND_START, start);
            cnv_SetKeyWord(KA_FOUND_LENGTH, selected);
        }
        if (mode == 2) cnv_SetCursor(cnv_CursorRow(), (i16)(fld_Num(FN_COLUMN) + start + selected));
        ctl_SetEditSelection(0, 0);
    }
    ctl_SetEditingControl(nullptr);
    ctl_RefreshControl();
    return action;
}

// ---------------------------------------------------------------------------
// Push buttons
// ---------------------------------------------------------------------------

i16 fld_ConversePushButton()
{
    if (!fld_HasCurrent()) return 0;
    i16 id = fld_CurId();
    const u8* geometry = pnl_CurGeometry();
    i16 default_button = geometry != nullptr ? rd_i16(geometry + offsetof(PanelHeaderGeometry, default_button_id)) : 0;
    bool is_default = default_button == id;
    if (is_default) {
        fld_ShowDefaultButton(1);
    } else {
        fld_ShowDefaultButton(0);
        ctl_SetDefaultButton(1);
    }

    ctl_FocusFieldControl();
    bool member = fld_Num(FN_GROUP_ID) != 0;
    i16 action = 0, key = 0;
    for (;;) {
        key = scr_WaitEvent();
        if (key == 13 && fld_Num(FN_HELP_KEY) != 0) key = fld_Num(FN_HELP_KEY);
        action = cc_TranslateMadeKey(key);
        key = cnv_KeyWord(KA_KEY);
        if (Leaves(action)) break;
        if (action & CNV_EDIT) {
            if (member) break;
            continue;
        }
        if (fld_Chr(FC_MNEMONIC) != 0 && fld_TypedMnemonic(&action) != 0 && Leaves(action)) break;
    }

    action = fld_ApplyAutoExit(action, 0);
    ctl_RefreshControl();
    if (cnv_KeyWord(KA_KEY) != EV_TIMEOUT) {
        if (!is_default) ctl_SetDefaultButton(0);
        fld_ShowDefaultButton(1);
    }
    return action;
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons
// ---------------------------------------------------------------------------

i16 fld_ConverseCheckBox()
{
    if (!fld_HasCurrent()) return 0;
    ctl_FocusFieldControl();
    i16 caption_length = 0;
    bool frame = fld_GetCaptionText(&caption_length) == nullptr;
    if (frame) ctl_DrawFocusFrame();

    bool member = fld_Num(FN_GROUP_ID) != 0;
    char group_type = member ? cc_GroupType() : 0;
    i16 changed = 0, action = 0;
    for (;;) {
        i16 key = 0;
        action = cc_NextAction(&key);
        i16 cmd = Cmd(action);
        if (member && (action & CNV_EDIT) && cmd != CMD_TOGGLE) break;
        if (cmd == CMD_TOGGLE) {
            if (member && (group_type == 'a' || group_type == 's')) {
                if (fld_IsSelected() == 0) changed = 1;
                break;
            }
            changed = 1;
            bool now = fld_IsSelected() == 0;
            fld_SetSelected(now ? 1 : 0, cc_Occurrence());
            i16 cl = 0;
            const u8* caption = fld_GetCaptionText(&cl);
            std::vector<char> label((size_t)cl + 1, 0);
            if (caption != nullptr) memcpy(label.data(), caption, (size_t)cl);
            ctl_SetButtonCheck(now ? 1 : 0, label.data());
            if (Leaves(action)) break;
            continue;
        }
        if (Leaves(action)) break;
        if (action == 0 && key > 0 && key < 256) {
            char c = (char)toupper((u8)key);
            bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            char mnemonic = (char)toupper((u8)fld_Chr(FC_MNEMONIC));
            if (alnum && !member && mnemonic == c) {
                evt_PostKeyEvent(EV_TOGGLE);
            } else if (alnum && member && cc_SelectGroupMemberByMnemonic(c) != 0) {
                action = (i16)(CNV_LEAVE | (i16)CNV_CMD_CLICK);
                break;
            }
        }
    }

    action = fld_ApplyAutoExit(action, changed);
    ctl_RefreshControl();
    if (frame) ctl_EraseFocusFrame();
    return action;
}

// ---------------------------------------------------------------------------
// List boxes
// ---------------------------------------------------------------------------

i16 fld_StoreSpecialListChoice(char* buffer, i16 capacity, i16 kind)
{
    if (!fld_HasCurrent() || kind < 1 || kind > 6) return 1;
    i32 data_length = fld_Num(FN_DATA_LENGTH), room = 0;
    u8* slice = cc_ProgramSlice(data_length, &room);
    if (slice == nullptr) return 1;

    // 1. The prefix, from the field's value as it stands.
    // The control layer fills a whole item slot behind the prefix: the work
    // room is sized by the field's item length, whatever it is.
    i16 item_length = fld_GetItemLength();
    std::vector<char> work((size_t)CC_PATH_MAX + (size_t)item_length + 8, ' ');
    i32 prefix = 0;
    if (kind == 1 || kind == 2) {
        i16 vl = 0;
        char source = 0;
        const u8* value = fld_GetCurrentValue(&vl, &source);
        if (value != nullptr && vl > 0) {
            if (vl > CC_PATH_MAX) vl = CC_PATH_MAX;
            if (source == 'p') pic_OemToAnsi(vl, value, work.data());
            else memcpy(work.data(), value, (size_t)vl);
            prefix = cc_Trimmed(work.data(), vl);
            while (prefix > 0 && work[0] == ' ') {
                memmove(work.data(), work.data() + 1, (size_t)prefix - 1);
                work[(size_t)--prefix] = ' ';
            }
        }
        if (kind == 1) {
            while (prefix > 0 && work[(size_t)prefix - 1] != '\\') --prefix;
        } else if (prefix > 0 && work[(size_t)prefix - 1] != '\\') {
            // A directory without its separator still names a directory.
            work[(size_t)prefix++] = '\\';
        }
    }

    // 2. The selected item behind the prefix.
    memset(work.data() + prefix, ' ', (size_t)item_length + 1);
    i16 got = ctl_GetListSelection(work.data(), prefix, kind);
    i32 item = got < 0 ? 2 : got;
    if (item > item_length) item = item_length;
    item = cc_Trimmed(work.data() + prefix, (i16)item);
    i32 end = prefix + item;

    if (kind == 2) {
        // 3. Directories.
        char* w = work.data();
        if (got < 0) {
            memmove(w, w + prefix, 2);
            end = 2;
        } else if (item == 2 && w[prefix] == '.' && w[prefix + 1] == '.') {
            i32 p = prefix - 1;  // the separator that ends the prefix
            while (p > 0 && w[p - 1] != '\\') --p;
            if (p > 0) {
                end = p;
            } else {
                // No directory to remove in the text: the parent of the
                // current directory, the current directory kept.
                char here[MAX_PATH + 1] = {}, parent[MAX_PATH + 1] = {};
                DWORD n = GetCurrentDirectoryA(MAX_PATH, here);
                end = 0;
                if (n > 0 && n < MAX_PATH && SetCurrentDirectoryA("..")) {
                    DWORD m = GetCurrentDirectoryA(MAX_PATH, parent);
                    if (m > 0 && m < MAX_PATH) {
                        memcpy(w, parent, m);
                        end = (i32)m;
                    }
                    SetCurrentDirectoryA(here);
                }
            }
        }
        if (end == 0 || w[end - 1] != '\\') w[end++] = '\\';
    } else if (kind == 5) {
        // 4. Drives: the drive and its colon.
        memmove(work.data(), work.data() + prefix, 2);
        end = 2;
    }

    // 5. Into the program data, blank-padded, cut to the data length.
    i32 n = end < room ? end : room;
    memset(slice, ' ', (size_t)room);
    pic_AnsiToOem(n, work.data(), slice);
    if (buffer != nullptr && capacity > 0) {
        i32 m = n < capacity ? n : capacity;
        memcpy(buffer, work.data(), (size_t)m);
    }
    return 0;
}

i16 fld_ConverseListBox()
{
    if (!fld_HasCurrent()) return 0;
    ctl_FocusFieldControl();
    i16 vl = 0;
    const u8* value = fld_GetText(FTXT_VALUE, &vl);
    i16 kind = fld_SpecialListKind(reinterpret_cast<const char*>(value), vl);

    i16 changed = 0, action = 0;
    for (;;) {
        i16 key = 0;
        action = cc_NextAction(&key);
        if (Cmd(action) == CMD_TOGGLE || key == 13) {
            changed = 1;
            if (kind != 0) {
                char chosen[CC_PATH_MAX];
                fld_StoreSpecialListChoice(chosen, (i16)sizeof chosen, kind);
            } else {
                // The item is read into a whole slot of the field's item
                // length, never less than the usual 500 bytes.
                i16 slot = fld_GetItemLength();
                std::vector<char> item((size_t)(slot > CC_ITEM_MAX ? slot : CC_ITEM_MAX) + 2, ' ');
                i16 got = ctl_GetListSelection(item.data(), 0, 0);
                if (got < 0) got = 0;
                i32 n = fld_Num(FN_DATA_LENGTH);
                i32 il = fld_Num(FN_ITEM_LENGTH);
                if (il > 0 && il < n) n = il;
                if (n > (i32)item.size()) n = (i32)item.size();
                i32 room = 0;
                if (u8* slice = cc_ProgramSlice(n, &room)) pic_AnsiToOem(room, item.data(), slice);
                if (ctl_GetControlMode() == 1) {
                    i16 previous = fld_IsSelected();
                    if (previous > 0) fld_SetSelected(0, previous);
                }
                i16 entry = fld_FindListEntry(item.data(), got);
                if (entry > 0) fld_SetSelected(1, entry);
            }
        }
        if (Leaves(action)) break;
    }

    action = fld_ApplyAutoExit(action, changed);
    ctl_RefreshControl();
    return action;
}

// ---------------------------------------------------------------------------
// Scroll bars
// ---------------------------------------------------------------------------

i16 fld_ScrollBarKey(i16 command, i16 value)
{
    if (!fld_HasCurrent()) return 0;
    u8* slot = fld_FindOverride(OVK_VALUE, cc_Occurrence());
    if (slot == nullptr) {
        slot = fld_CreateOverride(OVK_VALUE, cc_Occurrence());
        if (slot != nullptr) wr_i16(slot, 0);
    }
    i32 position = slot != nullptr ? rd_i16(slot) : 0;
    switch (command) {
    case 1: case 3: position -= 1; break;
    case 2: case 4: position += 1; break;
    case 15: case 17: position -= 10; break;
    case 16: case 18: position += 10; break;
    case 104: case 105: position = value; break;
    default: break;
    }
    if (position < 0) position = 0;
    if (position > CC_SCROLL_MAX) position = CC_SCROLL_MAX;
    ctl_SetFieldScrollPosition((i16)position);
    if (slot != nullptr) wr_i16(slot, (i16)position);

    u8* states = fld_BoundArea(5);
    i32 attr = pnl_GetFieldAttrOffset();
    if (states != nullptr && attr > 0 && cnv_AreaRoom(states, attr - 1, 1) == 1) states[attr - 1] = (u8)position;

    i32 digits = fld_Num(FN_DATA_LENGTH), room = 0;
    if (u8* slice = cc_ProgramSlice(digits, &room)) {
        // Zero-padded decimal of `digits` places; only the places the area
        // holds are written.
        i32 v = position;
        for (i32 k = digits - 1; k >= 0; --k) {
            if (k < room) slice[k] = (u8)('0' + v % 10);
            v /= 10;
        }
    }
    return (i16)position;
}

i16 fld_ConverseScrollBar()
{
    if (!fld_HasCurrent()) return 0;
    ctl_FocusFieldControl();
    i16 changed = 0, action = 0;
    for (;;) {
        i16 key = 0;
        action = cc_NextAction(&key);
        if (Leaves(action)) break;
        changed = 1;
        fld_ScrollBarKey(Cmd(action), evt_EventValue());
    }
    action = fld_ApplyAutoExit(action, changed);
    ctl_RefreshControl();
    return action;
}

// ---------------------------------------------------------------------------
// Image fields
// ---------------------------------------------------------------------------

i16 fld_ConverseImage()
{
    if (!fld_HasCurrent()) return 0;
    bool toggle = fld_Chr(FC_SPECIAL_FORMAT) == 't' && fld_Chr(FC_CURRENT_COLOUR) != 0 &&
                  fld_Chr(FC_INPUT_STATE) == 'p';
    u8 colour = fld_Chr(FC_COLOUR);
    if (toggle) {
        fld_SetChr(FC_COLOUR, fld_Chr(FC_CURRENT_COLOUR));
        fld_Show();
    }
    bool real = fld_Chr(FC_DATA_TYPE) == CC_IMAGE_CONTROL_TYPE || fld_Chr(FC_USAGE_OPTION) == 'w';
    bool frame = !real || fld_Chr(FC_USAGE_OPTION) == 'w';
    if (real) ctl_FocusFieldControl();
    else ctl_FocusPanelWindow();
    if (frame) ctl_DrawFocusFrame();

    bool member = fld_Num(FN_GROUP_ID) != 0;
    i16 action = 0;
    for (;;) {
        i16 key = scr_WaitEvent();
        if ((key == 13 || key == ' ') && fld_Num(FN_HELP_KEY) != 0) key = fld_Num(FN_HELP_KEY);
        action = cc_TranslateMadeKey(key);
        if (Leaves(action)) break;
        if (action & CNV_EDIT) {
            if (member) break;
            continue;
        }
        if (fld_Chr(FC_MNEMONIC) != 0 && fld_TypedMnemonic(&action) != 0 && Leaves(action)) break;
    }

    action = fld_ApplyAutoExit(action, 0);
    if (frame) ctl_EraseFocusFrame();
    else ctl_RefreshControl();
    if (toggle) {
        fld_SetChr(FC_COLOUR, colour);
        fld_Show();
    }
    return action;
}
