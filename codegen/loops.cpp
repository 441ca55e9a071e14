// Sources, slots, the block runner, the loops and the target files.
#include "codegen/loops.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/colours.h"
#include "codegen/run.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/fields/inputstate.h"
#include "runtime/fields/picture.h"
#include "runtime/fields/taborder.h"
#include "runtime/store/fileio.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/prog.h"
#include "runtime/store/statics.h"

// Collected blocks: the lines, each NUL-ended, and the read position.
static std::string s_slotData[GEN_SLOTS];
// Offset of the next unread line within the slot's text. It always moves past a line's NUL, so it
// equals the text's size once the last line has been read.
static size_t s_slotPos[GEN_SLOTS];

// Field-loop state.
static i32 s_running;      // end of the previous field's data or attribute record
static i32 s_dataExtra;    // further occurrences of the previous field's repeat group
static i32 s_attrExtra;
static i16 s_lastRepeat;   // repeat group of the previous field, 0 none

// Upper limit on the fields one loop takes; gen_BuildIdList stops collecting there without a
// message.
enum { GEN_ID_LIST_MAX = 5000 };

// Swapping with an empty string gives the memory back, which clearing the string need not do.
void gen_FreeSlots()
{
    for (int k = 0; k < GEN_SLOTS; ++k) {
        std::string().swap(s_slotData[k]);
        s_slotPos[k] = 0;
    }
}

void gen_ResetLoops()
{
    s_running = 0;
    s_dataExtra = s_attrExtra = 0;
    s_lastRepeat = 0;
}

static void gen_TraceLine(const char* tag, const char* text, i32 n)
{
    if (!g_gen.trace) return;
    dc_AppendDebugFile(tag, (i32)strlen(tag));
    dc_AppendDebugFile(text, n);
}

// Fetches the next line of the current slot: slot 0 asks the reader callback, the others walk
// their collected text. buf must hold GEN_LINE_MAX bytes. Answers 0 with an empty buf at the end
// of the input, 1 otherwise; an empty line also answers 1, so callers must test the result and not
// the text.
i16 gen_ReadLine(char* buf)
{
    buf[0] = 0;
    i16 s = g_gen.slot;
    assert(s >= 0 && s < GEN_SLOTS);
    if (s == 0) {
        if (g_gen.reader == nullptr || g_gen.reader(g_gen.reader_context, buf, GEN_LINE_MAX) == 0) return 0;
        // Ends the text even if the reader filled the whole buffer, since everything after this
        // relies on strlen.
        buf[GEN_LINE_MAX - 1] = 0;
    } else {
        const std::string& d = s_slotData[s];
        size_t at = s_slotPos[s];
        if (at >= d.size()) return 0;
        size_t end = d.find('\0', at);
        if (end == std::string::npos) end = d.size();
        size_t n = end - at;
        if (n > GEN_LINE_MAX - 1) n = GEN_LINE_MAX - 1;
        memcpy(buf, d.data() + at, n);
        buf[n] = 0;
        // Steps over the whole stored line and its NUL, also when only its first GEN_LINE_MAX - 1
        // characters were copied; the rest of a cut line must not come back as a line of its own.
        s_slotPos[s] = end + 1;
    }
    gen_TraceLine("in: ", buf, (i32)strlen(buf));
    return 1;
}

// Writes the first `length` bytes of the output buffer, held between 0 and out_cap. With no target
// file open the line vanishes and is not counted.
void gen_WriteLine(i32 length)
{
    if (length > g_gen.out_cap) length = g_gen.out_cap;
    if (length < 0) length = 0;
    if (g_gen.out_file != nullptr) {
        // A joined line loses its line end so that the next one continues it: "abc\r\n" with
        // length 5 is written as the 3 bytes "abc". The order matters, as the '\r' is last only
        // after the '\n' has gone.
        if (g_gen.join) {
            if (length > 0 && g_gen.out[length - 1] == '\n') --length;
            if (length > 0 && g_gen.out[length - 1] == '\r') --length;
        }
        fwrite(g_gen.out, 1, length, g_gen.out_file);
        gen_TraceLine("out: ", reinterpret_cast<const char*>(g_gen.out), length);
        ++g_gen.line_count;
    }
    // Joining holds for one line only and is cleared even when nothing was written.
    g_gen.join = 0;
}

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

static void gen_SlotName(int n, char* out, size_t cap)
{
    snprintf(out, cap, "%.3sgen.%03d", prg_GetPrefix(), n);
}

// Directives whose block is closed by an end-perform. gen_CollectBlock counts them, so a new block
// directive that is not listed here would let its end-perform close the enclosing block too early.
static bool gen_IsOpener(i16 code)
{
    switch (code) {
    case 7: case 18: case 19: case 33: case 56: case 57: case 91: case 106: case 111: case 117: case 142:
        return true;
    default:
        return false;
    }
}

// Copies lines from the current slot into the next one up to the matching end directive, and makes
// that slot current. The opening directive has already been read by the caller and is not counted.
// Answers the slot to hand back to gen_LeaveSlot, or -1 with the current slot unchanged. If the
// input ends first, the lines read so far form the block.
i32 gen_CollectBlock(i16 end_code)
{
    i32 n = g_gen.slot;
    char name[16];
    gen_SlotName(n + 1, name, sizeof name);
    if (n + 1 >= GEN_SLOTS) {
        g_genHooks.ShowMessage("Failed to open temp file", name, 's', 'o');
        return -1;
    }
    std::string collected;
    i32 depth = 0;
    char line[GEN_LINE_MAX];
    while (gen_ReadLine(line)) {
        size_t ll = strlen(line);
        // The 1 is for the NUL that ends each stored line.
        if (collected.size() + ll + 1 > GEN_COLLECT_MAX) {
            g_genHooks.ShowMessage("Failed to open temp file", name, 's', 'o');
            return -1;
        }
        // The line is stored before it is examined, so the closing directive becomes part of the
        // block and later stops the runner.
        collected.append(line, ll);
        collected.push_back('\0');
        // Set while collecting because gen_BuildIdList needs the flag before the first line of the
        // block is executed. Only a line that has the directive in its first column counts.
        if (strncmp(line, "$023", 4) == 0) g_gen.unique_offset = 1;
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        // Nesting is judged by a line's first directive only; one that follows other text neither
        // opens nor closes a level here.
        if (*p != '$') continue;
        i32 length = 0;
        i16 code = gen_LookupDirective(p + 1, &length);
        if (gen_IsOpener(code) || code == GD_FIELDS_REPEAT || code == GD_UNTIL_EXIT) {
            ++depth;
        } else if (code == GD_END_PERFORM) {
            // With a field loop nested in a statics loop, the inner opener raises depth to 1, the
            // first end-perform lowers it to 0 and the second one ends the collection here.
            if (depth == 0) break;
            --depth;
        } else if (code == GD_END_FIELDS_REPEAT || code == GD_END_UNTIL) {
            if (depth > 0) --depth;
            else if (code == GD_END_UNTIL && end_code == GD_END_UNTIL) break;
        }
    }
    // Stored only after the last read, while gen_ReadLine still worked on slot n; from the change
    // of g_gen.slot on it reads the collected lines.
    s_slotData[n + 1].swap(collected);
    s_slotPos[n + 1] = 0;
    g_gen.first_pass[n + 1] = 1;
    g_gen.slot = (i16)(n + 1);
    return n;
}

// Puts the current block back to its first line for another pass. Every pass needs this, since a
// finished one leaves the position behind its end directive.
void gen_RewindSlot()
{
    s_slotPos[g_gen.slot] = 0;
    g_gen.first_pass[g_gen.slot] = 0;
}

// Drops the current block and returns to the slot that gen_CollectBlock answered, whose read
// position stands just behind the collected block. Calls must pair up, innermost block first.
void gen_LeaveSlot(i32 previous)
{
    assert(previous >= 0 && previous < g_gen.slot);
    std::string().swap(s_slotData[g_gen.slot]);
    s_slotPos[g_gen.slot] = 0;
    g_gen.first_pass[g_gen.slot] = 0;
    g_gen.slot = (i16)previous;
}

// ---------------------------------------------------------------------------
// Runners
// ---------------------------------------------------------------------------

i32 gen_RunBlock(i16 mode)
{
    // Mode 1 writes, mode 0 executes without writing, and mode 2 is a condition that failed and
    // still waits for an "or" or "else". The block ends at an end directive or at the end of the
    // slot.
    char line[GEN_LINE_MAX];
    while (gen_ReadLine(line)) {
        // Worked out anew for each line: once exit_state is set, the remaining lines are still
        // read and executed up to the block's end, but write nothing.
        i16 write = (mode == 2 || g_gen.exit_state) ? 0 : mode == 1 ? 1 : 0;
        i32 col = 0, pos = 0;
        bool drop = false;
        while (line[pos] != 0 && !drop) {
            if (line[pos] != '$') {
                col += gen_PutBytes(col, line + pos, 1);
                ++pos;
                continue;
            }
            i32 length = 0;
            i16 code = gen_LookupDirective(line + pos + 1, &length);
            switch (code) {
            // The end directive returns at once, so text standing before it on the same line is
            // not written.
            case GD_END_PERFORM:
            case GD_END_IF:
            case GD_END_UNTIL:
            case GD_END_TOOLBAR: return 0;
            case GD_ELSE:
                // After a failed condition (2) the else part writes (1). After a true one (1) it
                // is silent (0), and a block that was silent from the start stays so.
                mode = mode == 2 ? 1 : 0;
                drop = true;
                break;
            case GD_EXIT_PERFORM:
                // An exit inside a silent branch must not count, or a condition that is false
                // would still end the loop.
                if (write) g_gen.exit_state = 1;
                drop = true;
                break;
            case GD_OR:
                // The further condition is evaluated only while none has held. If it is true, the
                // lines that follow are written; if not, mode stays 2 for the next "or" or "else".
                if (mode == 2) {
                    i16 numeric_form = line[pos + 1] >= '0' && line[pos + 1] <= '9';
                    pos += length + 1;
                    if (gen_Condition(line, &pos, col, 3, numeric_form) == 1) mode = 1;
                }
                drop = true;
                break;
            default: {
                i16 cont = 0;
                // r is the number of output bytes the directive produced. None at all, without
                // cont, means the directive took the line for itself: the rest is skipped and no
                // empty line is written.
                i32 r = gen_ExecuteDirective(line, &pos, col, write, &cont);
                if (r < 0) return -1;
                if (r == 0 && !cont) drop = true;
                col += r;
                break;
            }
            }
        }
        if (!drop && write) gen_WriteLine(col);
    }
    return 0;
}

// Section states of a field pass.
struct GenPass {
    int kind;        // 0 item loop, 1 field loop
    i32 index;       // position in the loop (0 the first item)
    // 1 is the first field of a repeat group and 2 a further field of the same group; 3 is a first
    // occurrence and 4 a later one; 'n' is the branch not taken; 0 is outside any section. Lines
    // are silent in 2, 4 and 'n'.
    u8 repeat_state; // 0, 1, 2, 'n', 3, 4
    u8 filler_state; // 0, 'y', 'n'
};

// Runs one pass over the current slot's lines until end-perform.
static i32 gen_RunPass(GenPass* pass, i16 write)
{
    char line[GEN_LINE_MAX];
    while (gen_ReadLine(line)) {
        // Silent lines are still executed with lw 0, because the loops nested in them must collect
        // their own blocks; otherwise an inner end-perform would end this pass.
        i16 lw = write;
        if (pass->kind == 1 &&
            (pass->repeat_state == 2 || pass->repeat_state == 4 || pass->repeat_state == 'n' || pass->filler_state == 'n'))
            lw = 0;
        i32 col = 0, pos = 0;
        bool drop = false;
        while (line[pos] != 0 && !drop) {
            if (line[pos] != '$') {
                col += gen_PutBytes(col, line + pos, 1);
                ++pos;
                continue;
            }
            i32 length = 0;
            i16 code = gen_LookupDirective(line + pos + 1, &length);
            if (code == GD_END_PERFORM) return 0;
            if (code == GD_ON_1) {
                // On the first item the directive turns into as many blanks as it has characters,
                // '$' included, so the text behind it keeps its column: length 4 gives 5 blanks.
                // On later items the whole line is dropped, with the text before the directive.
                if (pass->index > 0) {
                    drop = true;
                } else {
                    for (i32 k = 0; k < length + 1; ++k) col += gen_PutBytes(col, " ", 1);
                    pos += length + 1;
                }
                continue;
            }
            if (pass->kind == 1) {
                bool handled = true;
                switch (code) {
                case GD_IF_REPEAT: {
                    u8* r = gen_CurRepeat();
                    // s_lastRepeat still belongs to the previous field, as gen_FieldLoop updates
                    // it after the pass. Two neighbouring fields of group 7 after one without a
                    // group give 1, then 2, so the section is written once per run of fields.
                    if (g_gen.static_mode || r == nullptr) pass->repeat_state = 'n';
                    else pass->repeat_state = gen_RecordWord(r, rd_i16(r), 1, 0) == s_lastRepeat ? 2 : 1;
                    drop = true;
                    break;
                }
                case GD_ELSE_REPEAT:
                case GD_ELSE:
                    // Only a field without a repeat group ('n') gets the else part. States 1 to 4
                    // become 'n' and fall silent until the section ends; outside a section nothing
                    // changes.
                    pass->repeat_state = pass->repeat_state == 'n' ? 0 : pass->repeat_state != 0 ? 'n' : 0;
                    drop = true;
                    break;
                case GD_FIELDS_REPEAT:
                    if (!g_gen.static_mode && gen_CurRepeat() != nullptr)
                        pass->repeat_state = fld_Num(FN_OCCURRENCE) < 2 ? 3 : 4;
                    drop = true;
                    break;
                case GD_END_FIELDS_REPEAT: drop = true; break;
                case GD_END_SECTION:
                case GD_END_IF:
                    pass->repeat_state = 0;
                    drop = true;
                    break;
                case GD_FILLER_SECTION:
                    // -1 marks an overlap: only a real gap gets a filler.
                    pass->filler_state = g_gen.filler > 0 ? 'y' : 'n';
                    drop = true;
                    break;
                case GD_END_FILLER:
                    pass->filler_state = 0;
                    drop = true;
                    break;
                case GD_REPEAT_VERT_OCC:
                    // In the silent branch the directive is stepped over unexecuted and the line
                    // goes on behind it; in the other states the executor handles it.
                    if (pass->repeat_state == 'n') pos += length + 1;
                    else handled = false;
                    break;
                default: handled = false; break;
                }
                if (handled) continue;
            }
            i16 cont = 0;
            i32 r = gen_ExecuteDirective(line, &pos, col, lw, &cont);
            if (r < 0) return -1;
            if (r == 0 && !cont) drop = true;
            col += r;
        }
        if (!drop && lw) gen_WriteLine(col);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Item loops
// ---------------------------------------------------------------------------

// Walks the length-table records of a section; answers the record lengths
// in order of their offsets.
static std::vector<i32> gen_SectionRecords(PanelSection s)
{
    // The list holds the records' offsets within the section, not their lengths: records of 12 and
    // 18 bytes give 0 and 12.
    std::vector<i32> at;
    u8* o = pnl_Current();
    if (o == nullptr) return at;
    const u8* sec = pnl_CurSection(s);
    i32 len = pnl_SectionLength(o, s);
    for (i32 p = 0; p + 4 <= len;) {
        i16 rl = rd_i16(sec + p);
        // A length below 4 or one that leads past the section ends the walk. This also keeps a
        // zero length from looping for ever.
        if (rl < 4 || p + rl > len) break;
        at.push_back(p);
        p += rl;
    }
    return at;
}

// Runs the block once for each record of one section: statics, groups, or repeat groups for any
// other code. The block is collected first, so its lines are consumed even if the section is
// empty.
i32 gen_ItemLoop(i16 code, i16 write)
{
    i32 previous = gen_CollectBlock(GD_END_PERFORM);
    if (previous < 0) return -1;
    i16 bit = code == GD_STATICS ? 2 : code == GD_GROUPS ? 4 : 0;
    g_gen.loop_flags |= bit;
    if (code == GD_STATICS) g_gen.static_mode = 1;
    std::vector<i32> records = gen_SectionRecords(code == GD_STATICS ? PSEC_STATICS
                                                  : code == GD_GROUPS ? PSEC_GROUPS
                                                                      : PSEC_REPEATS);
    i32 result = 0;
    for (size_t k = 0; k < records.size() && result == 0; ++k) {
        // The offsets were gathered beforehand, but the record is selected again for every pass,
        // because the block's directives may have selected something else.
        u8* o = pnl_Current();
        if (o == nullptr) break;
        if (code == GD_STATICS) {
            if (sta_Nth((i16)pnl_SectionLength(o, PSEC_STATICS), (i16)records[k]) == 0) break;
        } else if (code == GD_GROUPS) {
            const u8* r = pnl_CurSection(PSEC_GROUPS) + records[k];
            if (grp_Find(gen_RecordWord(r, rd_i16(r), 1, GN_ID)) != 0) continue;
        } else {
            // Held as offset plus one: the record at offset 0 gives 1.
            g_gen.repeat_at = records[k] + 1;
        }
        GenPass pass = {0, (i32)k, 0, 0};
        result = gen_RunPass(&pass, write);
        gen_RewindSlot();
    }
    if (code == GD_STATICS) g_gen.static_mode = 0;
    g_gen.loop_flags &= ~bit;
    gen_LeaveSlot(previous);
    return result < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Field loops
// ---------------------------------------------------------------------------

// The current field's filler and the running offset after it.
static void gen_Filler(i16 code, i32 key)
{
    // The gap is measured from s_running, where the previous item ended. In the data pass a field
    // at 10 with length 4 moves it to 14, so a field at 16 gets a filler of 2. In the attribute
    // pass each item takes one place.
    i16 repeat = fld_Num(FN_REPEAT_ID);
    // On leaving a repeat group, the room of its further occurrences is added first, because the
    // list holds only first occurrences. If the group's last field ended at 20 and 30 more bytes
    // follow, measuring goes on from 50.
    if (s_lastRepeat != 0 && s_lastRepeat != repeat) s_running += code == GD_FIELDS_PROG_LEN ? s_dataExtra : s_attrExtra;
    // On an overlap s_running stays where it is, so the next field is measured from the furthest
    // end reached so far.
    if (key < s_running) {
        g_gen.filler = -1;
        return;
    }
    // Records of more than 32767 bytes are laid out with 32-bit offsets:
    // the gap is kept whole, as a cut one would misplace every later item.
    g_gen.filler = key - s_running;
    // The data pass advances by the program length that the layout gave
    // the field, so that the next filler measures the real gap.
    s_running = code == GD_FIELDS_PROG_LEN ? key + fld_Num(FN_DATA_LENGTH) : key + 1;
}

// key is the data or attribute offset for the two program-order loops and 0 for the others.
struct GenFieldEntry {
    i16 id;
    i32 key;
};

// Chooses the loop's fields and their order: the tab list for the tab loop, rising offsets for the
// two program loops, record order for the rest. It moves the current field while looking, so the
// caller has to select each field again by its id.
static std::vector<GenFieldEntry> gen_BuildIdList(i16 code)
{
    std::vector<GenFieldEntry> list;
    if (code == GD_FIELDS_TAB) {
        u8* o = pnl_Current();
        if (o == nullptr) return list;
        i32 n = pnl_SectionLength(o, PSEC_TAB_LIST) / 2;
        for (i32 k = 0; k < n && (i32)list.size() < GEN_ID_LIST_MAX; ++k) {
            i16 id = rd_i16(pnl_CurSection(PSEC_TAB_LIST) + 2 * k);
            if (id == 0 || fld_SelectById(id) != 0) continue;
            // Later occurrences and fields whose skip state is 'y' are no stops of their own in
            // the tab loop.
            if (fld_Num(FN_OCCURRENCE) >= 2 || cfg_GetFieldSkipState() == 'y') continue;
            list.push_back({id, 0});
        }
        return list;
    }
    i32 len = fld_SectionLength();
    for (i32 at = 0; (i32)list.size() < GEN_ID_LIST_MAX;) {
        i16 rl = fld_SelectAtOffset(len, at);
        if (rl <= 0) break;
        // Advanced before the tests below, so that a record left out by `continue` is not read
        // again for ever.
        at += rl;
        if (!fld_HasCurrent()) continue;
        i16 occ = fld_Num(FN_OCCURRENCE);
        GenFieldEntry e = {fld_CurId(), 0};
        if (code == GD_FIELDS_PROG_LEN || code == GD_FIELDS_PROG_NUM) {
            if (occ >= 2) continue;
            if (code == GD_FIELDS_PROG_LEN && fld_Num(FN_DATA_LENGTH) == 0) continue;
            if (code == GD_FIELDS_PROG_NUM && fld_Num(FN_PROGRAM_NUMBER) == 0) continue;
            e.key = code == GD_FIELDS_PROG_LEN ? pnl_GetFieldDataOffset() : pnl_GetFieldAttrOffset();
            // Insertion from the end keeps the list sorted; equal keys stay in record order.
            // Adding 8 to 0, 8, 20 puts it behind the first 8.
            size_t k = list.size();
            bool same = false;
            while (k > 0 && list[k - 1].key > e.key) --k;
            for (const GenFieldEntry& x : list)
                if (x.key == e.key) same = true;
            // With unique offsets wanted, only the first field at a data offset is kept; later
            // ones sharing its storage are left out.
            if (code == GD_FIELDS_PROG_LEN && g_gen.unique_offset && same) continue;
            list.insert(list.begin() + k, e);
        } else {
            if (code == GD_BASE_FIELDS && occ >= 2) continue;
            list.push_back(e);
        }
    }
    return list;
}

// Selects the field's group and repeat group and refreshes its tab position.
static void gen_SelectFieldContext()
{
    fld_SetNum(FN_TAB_NUMBER, fld_GetTabPosition(fld_CurId()));
    i16 group = fld_Num(FN_GROUP_ID);
    // Without a group, or with an id that is not found, the current group is cleared; otherwise
    // directives would see the group of the previous field.
    if (group == 0 || grp_Find(group) != 0) grp_ClearCurrent();
    gen_SelectRepeat(fld_Num(FN_REPEAT_ID));
}

// Lists the fields first, merges statics in if asked, then runs the collected block once per item.
// For the two program loops it also works out the filler before each field, which relies on the
// items coming in offset order.
i32 gen_FieldLoop(i16 code, i16 write)
{
    i32 previous = gen_CollectBlock(GD_END_PERFORM);
    if (previous < 0) return -1;
    // Only a loop of the panel itself starts anew, with data offsets counted from 0 and attribute
    // offsets from 1. Inside subpanels the running state carries on from the loop before.
    if (g_gen.subpanel_depth == 0) {
        s_running = code == GD_FIELDS_PROG_LEN ? 0 : 1;
        s_dataExtra = s_attrExtra = 0;
        s_lastRepeat = 0;
    }
    g_gen.loop_flags |= 1;
    gen_GridReset();
    std::vector<GenFieldEntry> ids = gen_BuildIdList(code);

    // The loop's items in order; a fields-and-statics loop merges the static
    // items that are not lines in screen order.
    std::vector<GenGridItem> items;
    // Runs parallel to items; statics get a key of 0 to keep the two in step.
    std::vector<i32> keys;
    std::vector<i32> statics;
    if (code == GD_FIELDS_STATICS) {
        u8* o = pnl_Current();
        i16 slen = o ? (i16)pnl_SectionLength(o, PSEC_STATICS) : 0;
        for (i32 at = 0;;) {
            i16 rl = sta_Nth(slen, (i16)at);
            if (rl == 0) break;
            // The erasing bit is masked out first, so that an erasing line is recognised as a line
            // too.
            if ((sta_CurType()[ST_KIND] & ~STK_ERASING) != 'l') statics.push_back(at);
            at += rl;
        }
    }
    size_t si = 0;
    for (size_t fi = 0; fi < ids.size() || si < statics.size();) {
        GenGridItem item = {0, 0, 0, 0};
        bool take_static = false;
        i16 frow = 0, fcol = 0;
        if (fi < ids.size() && fld_SelectById(ids[fi].id) == 0) {
            frow = fld_Num(FN_ROW);
            fcol = fld_Num(FN_COLUMN);
        }
        if (si < statics.size()) {
            u8* o = pnl_Current();
            sta_Nth((i16)pnl_SectionLength(o, PSEC_STATICS), (i16)statics[si]);
            i16 srow = rd_i16(sta_CurNumeric() + SN_ROW), scol = rd_i16(sta_CurNumeric() + SN_COLUMN);
            // Both lists are merged by row, then column. At the same position the static comes
            // first: a static at row 3, column 5 precedes a field at 3, 5. Once the fields are
            // used up, the remaining statics follow.
            take_static = fi >= ids.size() || srow < frow || (srow == frow && scol <= fcol);
            if (take_static) item = {1, statics[si++], srow, scol};
        }
        if (!take_static) {
            item = {0, ids[fi].id, frow, fcol};
            keys.push_back(ids[fi].key);
            ++fi;
        } else {
            keys.push_back(0);
        }
        items.push_back(item);
    }

    i32 result = 0;
    for (size_t k = 0; k < items.size() && result == 0; ++k) {
        const GenGridItem& item = items[k];
        if (item.is_static) {
            u8* o = pnl_Current();
            if (sta_Nth((i16)pnl_SectionLength(o, PSEC_STATICS), (i16)item.at) == 0) continue;
            g_gen.static_mode = 1;
        } else if (fld_SelectById((i16)item.at) != 0) {
            continue;
        }
        if (code == GD_FIELDS_STATICS) gen_GridItem(items.data(), (i32)items.size(), (i32)k);
        GenPass pass = {1, (i32)k, 0, 0};
        if (!item.is_static) {
            gen_SelectFieldContext();
            // Cleared for every field, so that loops without offsets do not show a filler left by
            // an earlier one.
            g_gen.filler = 0;
            if (code == GD_FIELDS_PROG_LEN || code == GD_FIELDS_PROG_NUM) gen_Filler(code, keys[k]);
        }
        result = gen_RunPass(&pass, write);
        gen_RewindSlot();
        if (item.is_static) {
            g_gen.static_mode = 0;
            continue;
        }
        // The block may have moved to another field; the repeat group remembered for the next
        // filler must be that of the item just handled.
        if (fld_SelectById((i16)item.at) != 0) continue;
        s_lastRepeat = fld_Num(FN_REPEAT_ID);
        u8* r = gen_CurRepeat();
        if (s_lastRepeat == 0 || g_gen.filler < 0 || r == nullptr) {
            s_dataExtra = s_attrExtra = 0;
        } else {
            i16 rl = rd_i16(r);
            i32 cols = gen_RecordWord(r, rl, 1, 22), rows = gen_RecordWord(r, rl, 1, 10);
            // A group of 3 columns by 4 rows has 12 occurrences, 11 of them beyond the first. With
            // a data step of 10 this leaves 110 bytes for gen_Filler to add when the group is
            // left.
            i32 more = cols * rows - 1;
            if (more < 0) more = 0;
            if (code == GD_FIELDS_PROG_LEN) s_dataExtra = more * gen_RecordWord(r, rl, 1, 40);
            else s_attrExtra = more * gen_RecordWord(r, rl, 1, 42);
        }
    }
    // -1 stands for a group left at the end of the loop. It matches no repeat id, so a following
    // subpanel loop adds the pending room even if its first field has the same id.
    if (s_lastRepeat != 0) s_lastRepeat = -1;
    g_gen.static_mode = 0;
    gen_LeaveSlot(previous);
    g_gen.loop_flags &= ~1;
    return result < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Until exit, toolbar, panel and subpanels, languages
// ---------------------------------------------------------------------------

i32 gen_UntilExitLoop(i16 write)
{
    // Collected even when nothing is to be written, so that the body is consumed; unlike the item
    // loops, it is then not run at all.
    i32 previous = gen_CollectBlock(GD_END_UNTIL);
    if (previous < 0) return -1;
    i32 result = 0;
    if (write) {
        i32 passes = 0;
        do {
            result = gen_RunBlock(1);
            gen_RewindSlot();
            if (++passes >= GEN_UNTIL_EXIT_CAP && !g_gen.exit_state) {
                // A loop whose body never reaches "exit perform" would run
                // for ever: it is stopped here and the run goes on.
                g_genHooks.ShowMessage("perform until exit stopped: no exit perform was reached", "Code Generator",
                                       's', 'o');
                break;
            }
        } while (result == 0 && !g_gen.exit_state);
        // Cleared so that the exit ends this loop only; left set, it would silence every line
        // after it.
        g_gen.exit_state = 0;
    }
    gen_LeaveSlot(previous);
    return result < 0 ? -1 : 0;
}

i32 gen_ToolbarBlock(i16 write)
{
    // Unlike the loops, this block is not collected: it runs once, straight from the current slot,
    // up to its end directive.
    if (g_gen.subpanel_depth > 0) return gen_SubpanelToolbarBlock(write);
    // Without a toolbar to switch to, the block still runs in mode 0, which moves the reading past
    // its lines without output.
    if (g_genHooks.SwitchToolbar('t') != 0) return gen_RunBlock(0);
    // The definition is loaded again after each switch, here for the toolbar and below for the
    // panel, so that directives do not work on the one before.
    g_genHooks.ReloadPanelDef();
    i32 result = gen_RunBlock(write ? 1 : 0);
    g_genHooks.SwitchToolbar('b');
    g_genHooks.ReloadPanelDef();
    return result;
}

// The block runs once for the panel, then once for every subpanel that its
// container fields show (and theirs).
i32 gen_PanelAndSubpanels(i16 write)
{
    i32 previous = gen_CollectBlock(GD_END_PERFORM);
    if (previous < 0) return -1;
    g_gen.sub_kind = 0;
    i32 result = gen_RunBlock(write ? 1 : 0);
    gen_RewindSlot();
    // While the subpanels are generated the depth counts from 1: the
    // field loops keep their running offsets from the panel on.
    g_gen.subpanel_depth = 1;
    // The walk needs the collected block, so it comes before gen_LeaveSlot; a failure in the
    // panel's own pass skips it.
    if (result == 0) result = gen_WalkSubpanels(write, 0, nullptr, nullptr, false);
    g_gen.subpanel_depth = 0;
    gen_LeaveSlot(previous);
    if (g_cgHooks.ActivateSurface) g_cgHooks.ActivateSurface();
    return result < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Target files
// ---------------------------------------------------------------------------

static bool gen_NameCharRefused(u8 c) { return c < ' ' || c == '\\' || c == '/' || c == ':'; }

// Closes the current target file and opens the one named by the line. A refused name, a declined
// overwrite or a failed open answers 0 as well: generation goes on, but with no file open
// gen_WriteLine discards its lines until another file is opened.
i32 gen_NewFile(const char* line, i32* pos, i32 col, i16 code, i16 write)
{
    if (!write) {
        while (line[*pos] != 0) ++*pos;
        return 0;
    }
    if (g_gen.out_file != nullptr) {
        fclose(g_gen.out_file);
        g_gen.out_file = nullptr;
    }
    // The name: the output line from column 0, the rest of the line copied
    // behind it with its directives executed. Characters that panel data
    // brings in are marked: they may not lead out of the target folder.
    std::vector<u8> from_data(col > 0 ? col : 0, 0);
    i32 p = *pos, n = col;
    while (line[p] == ' ') ++p;
    while (line[p] != 0 && (unsigned char)line[p] >= ' ') {
        if (line[p] == '$') {
            i16 cont = 0;
            i32 r = gen_ExecuteDirective(line, &p, n, 0, &cont);
            if (r < 0) return r;
            n += r;
            // resize fills only the bytes just added: "out" followed by a directive yielding 5
            // bytes leaves positions 0 to 2 at 0 and sets 3 to 7 to 1.
            from_data.resize(n, 1);
            continue;
        }
        n += gen_PutBytes(n, line + p, 1);
        from_data.resize(n, 0);
        ++p;
    }
    *pos = p;
    while (n > 0 && g_gen.out[n - 1] == ' ') --n;
    // Cut to the limit so that the name and its NUL fit the buffer.
    if (n > GEN_NAME_MAX) n = GEN_NAME_MAX;
    char name[GEN_NAME_MAX + 1];
    memcpy(name, g_gen.out, n);
    name[n] = 0;
    bool refused = n == 0;
    for (i32 k = 0; k < n; ++k) {
        // The template's own text may contain folders and drives; only marked characters are
        // tested here. A marked dot is refused next to another dot, even one from the template,
        // while a single dot as in "a.b" passes.
        if (!from_data[k]) continue;
        u8 c = (u8)name[k];
        if (gen_NameCharRefused(c) || (c == '.' && ((k > 0 && name[k - 1] == '.') || (k + 1 < n && name[k + 1] == '.'))))
            refused = true;
    }
    for (i32 k = 0; k < n; ++k)
        if ((u8)name[k] < ' ') refused = true;
    if (refused) {
        g_genHooks.ShowMessage("Failed to open target file", name, 's', 'o');
        return 0;
    }
    // fio_Exists answers 0 for a file that is there. The question is put only for the asking form
    // of the directive; the other overwrites without asking.
    if (code == GD_NEW_FILE_ASK && fio_Exists(name, 0) == 0 &&
        g_genHooks.ShowMessage("Target file already exists - overwrite?", name, 's', 'n') != 'y')
        return 0;
    // Binary mode writes the line ends just as the output buffer holds them.
    g_gen.out_file = fopen(name, "wb");
    if (g_gen.out_file == nullptr) {
        g_genHooks.ShowMessage("Failed to open target file", name, 's', 'o');
        return 0;
    }
    memcpy(g_gen.out_name, name, n + 1);
    g_gen.line_count = 0;
    g_genHooks.ShowProgress();
    return 0;
}
