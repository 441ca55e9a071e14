// Word wrap of multi-line entry fields.
#include "runtime/fields/wordwrap.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/fields/converse.h"
#include "runtime/fields/field.h"
#include "runtime/store/group.h"
#include "runtime/store/scroll.h"
#include "runtime/store/winlist.h"

// The text of the current field's group in the caller's data.
struct WrapText {
    u8* base;    // line 1
    i32 stride;  // occurrence_length
    i32 n;       // characters of a line
    i32 lines;   // lines that the caller's area holds
    i32 current; // 1-based
    i32 display; // the editor's line length
    u8* Line(i32 k) const { return base + (k - 1) * stride; }
};

static bool wrap_Open(WrapText* w)
{
    *w = {};
    if (!fld_HasCurrent()) return false;
    CurrentRepeat saved = rpt_Current();
    bool ok = false;
    if (rpt_FindOfField() == 0 && rpt_Chr(RC_NAVIGATION) == 'w') {
        u8* data = fld_BoundArea(1);
        CurrentField keep = fld_Current();
        i16 member = fld_CurIsOccurrence() ? fld_Num(FN_MASTER_ID) : fld_CurId();
        i16 occurrence = fld_Num(FN_OCCURRENCE) < 1 ? (i16)1 : fld_Num(FN_OCCURRENCE);
        w->display = fld_Num(FN_DISPLAY_LENGTH);
        i32 data_length = fld_Num(FN_DATA_LENGTH);
        i32 offset = -1;
        if (fld_SelectById(member) == 0) offset = pnl_GetFieldDataOffset();
        fld_Restore(keep);
        w->stride = rpt_Num(RN_OCCURRENCE_LENGTH);
        w->n = w->display;
        if (w->n > data_length) w->n = data_length;
        if (w->n > w->stride) w->n = w->stride;
        i32 rows = rpt_Num(RN_OCCURRENCE_ROWS);
        i32 first = rpt_Num(RN_FIRST_VISIBLE);
        w->current = occurrence + (first > 0 ? first : 0);
        if (data != nullptr && offset >= 0 && w->n >= 1 && rows >= 1) {
            // Only the lines that lie wholly inside the caller's area.
            i32 room = cnv_AreaRoom(data, offset, w->stride * rows);
            i32 fit = room >= w->n ? (room - w->n) / w->stride + 1 : 0;
            w->lines = fit < rows ? fit : rows;
            w->base = data + offset;
            ok = w->lines >= 1 && w->current >= 1 && w->current <= w->lines;
        }
    }
    rpt_Restore(saved);
    return ok;
}

// The lines of the text as editable strings, NULs as blanks.
using Lines = std::vector<std::string>;

static Lines wrap_Read(const WrapText& w)
{
    Lines out((size_t)w.lines + 1);
    for (i32 k = 1; k <= w.lines; ++k) {
        std::string s((const char*)w.Line(k), (size_t)w.n);
        for (char& c : s)
            if (c == 0) c = ' ';
        out[(size_t)k] = s;
    }
    return out;
}

// Writes back the lines that changed, the current one also into the
// editor's buffer, and redisplays the group.
static void wrap_Write(const WrapText& w, const Lines& lines, char* buffer)
{
    for (i32 k = 1; k <= w.lines; ++k)
        if (memcmp(w.Line(k), lines[(size_t)k].data(), (size_t)w.n) != 0) memcpy(w.Line(k), lines[(size_t)k].data(), (size_t)w.n);
    if (buffer != nullptr) memcpy(buffer, lines[(size_t)w.current].data(), (size_t)w.n);
    CurrentRepeat saved = rpt_Current();
    CurrentField keep = fld_Current();
    const u8* options = wl_CurOptions();
    if (rpt_FindOfField() == 0 && options != nullptr && options[WO_DISPLAY_STATE] == WO_DISPLAY_SHOWN)
        rpt_RedisplayOccurrences();
    fld_Restore(keep);
    rpt_Restore(saved);
}

// The editor's text of the current line over the stored one; false when
// it holds text beyond the n characters a line can keep.
static bool wrap_TakeBuffer(const WrapText& w, Lines& lines, const char* buffer)
{
    if (buffer == nullptr) return true;
    for (i32 k = w.n; k < w.display; ++k)
        if (buffer[k] != ' ' && buffer[k] != 0) return false;
    std::string s(buffer, (size_t)w.n);
    for (char& c : s)
        if (c == 0) c = ' ';
    lines[(size_t)w.current] = s;
    return true;
}

static i32 wrap_Trimmed(const std::string& s)
{
    i32 n = (i32)s.size();
    while (n > 0 && s[(size_t)n - 1] == ' ') --n;
    return n;
}

static i32 wrap_Leading(const std::string& s)
{
    i32 k = 0;
    while (k < (i32)s.size() && s[(size_t)k] == ' ') ++k;
    return k;
}

static bool wrap_EndsParagraph(const std::string& s)
{
    i32 t = wrap_Trimmed(s);
    return t > 0 && (u8)s[(size_t)t - 1] == WRAP_PARAGRAPH;
}

// The word after the last blank, blanked in the line; "" without a blank.
static std::string wrap_TakeLastWord(std::string& s)
{
    i32 n = (i32)s.size();
    i32 p = n - 1;
    while (p >= 0 && s[(size_t)p] != ' ') --p;
    if (p < 0 || p == n - 1) return std::string();
    std::string word = s.substr((size_t)p + 1);
    for (i32 k = p + 1; k < n; ++k) s[(size_t)k] = ' ';
    return word;
}

// Inserts a blank line after line k (lines k+1.. move down). false when k
// is the last line or the last line holds text.
static bool wrap_Insert(Lines& lines, i32 count, i32 k, i32 n)
{
    if (k >= count || wrap_Trimmed(lines[(size_t)count]) != 0) return false;
    for (i32 j = count; j > k + 1; --j) lines[(size_t)j] = lines[(size_t)j - 1];
    lines[(size_t)k + 1] = std::string((size_t)n, ' ');
    return true;
}

// Puts `word` at the start of line k, whose leading blanks make room for it
// and one blank.
static void wrap_PutFirst(std::string& line, const std::string& word)
{
    memcpy(&line[0], word.data(), word.size());
}

i16 wrap_SplitLastWord(char* line, char* buffer)
{
    WrapText w;
    if (line == nullptr || !wrap_Open(&w)) return 0;
    std::string s(line, (size_t)w.n);
    std::string word = wrap_TakeLastWord(s);
    if (word.empty()) return 0;
    if (buffer != nullptr) memcpy(buffer, word.data(), word.size());
    memcpy(line, s.data(), (size_t)w.n);
    return (i16)word.size();
}

i16 wrap_PushLastWord(char* line, i16* caret)
{
    WrapText w;
    if (!wrap_Open(&w)) return 0;
    Lines lines = wrap_Read(w);
    auto refuse = [&]() -> i16 {
        if (caret != nullptr) *caret = -1;
        return 0;
    };
    if (!wrap_TakeBuffer(w, lines, line)) return refuse();
    if (w.current >= w.lines) return refuse();
    std::string& here = lines[(size_t)w.current];
    if (here[(size_t)w.n - 1] == ' ') return 0;
    std::string carried = wrap_TakeLastWord(here);
    if (carried.empty()) return refuse();  // one word fills the line: nowhere to break it
    i16 moved = (i16)carried.size();
    i32 k = w.current;
    while (!carried.empty() && k < w.lines) {
        if ((u8)carried.back() == WRAP_PARAGRAPH) break;
        ++k;
        std::string& next = lines[(size_t)k];
        std::string given;  // words this line gives up, in order
        i32 need = (i32)carried.size() + 1;
        if (need > w.n) return refuse();  // the words of a whole line cannot move on
        while (wrap_Leading(next) < need) {
            if (next[(size_t)w.n - 1] == ' ') {
                next.insert(next.begin(), ' ');
                next.pop_back();
                continue;
            }
            std::string word = wrap_TakeLastWord(next);
            if (word.empty()) return refuse();  // a line of one word cannot make room
            given = given.empty() ? word : word + " " + given;
            if ((i32)given.size() > w.n) return refuse();
        }
        wrap_PutFirst(next, carried);
        carried = given;
    }
    if (!carried.empty()) {
        // After a paragraph mark the word starts a line of its own; past
        // the last line it would be lost.
        if ((u8)carried.back() != WRAP_PARAGRAPH || !wrap_Insert(lines, w.lines, k, w.n)) return refuse();
        wrap_PutFirst(lines[(size_t)k + 1], carried);
    }
    wrap_Write(w, lines, line);
    if (caret != nullptr) *caret = moved;
    return 1;
}

i16 wrap_InsertLine(i16 line_number)
{
    WrapText w;
    if (!wrap_Open(&w) || line_number < 1) return 0;
    Lines lines = wrap_Read(w);
    if (!wrap_Insert(lines, w.lines, line_number, w.n)) return 0;
    wrap_Write(w, lines, nullptr);
    return 1;
}

i16 wrap_SplitAtCursor(char* line, i16* caret)
{
    WrapText w;
    if (caret == nullptr || !wrap_Open(&w)) return 0;
    Lines lines = wrap_Read(w);
    if (!wrap_TakeBuffer(w, lines, line)) return 0;
    i32 c = *caret;
    if (c < 0 || c > w.n) return 0;
    if (!wrap_Insert(lines, w.lines, w.current, w.n)) return 0;
    std::string& here = lines[(size_t)w.current];
    std::string& next = lines[(size_t)w.current + 1];
    std::string rest = here.substr((size_t)c);
    memcpy(&next[0], rest.data(), rest.size());
    for (i32 k = c; k < w.n; ++k) here[(size_t)k] = ' ';
    wrap_Write(w, lines, line);
    *caret = 0;
    return 1;
}

i16 wrap_FirstWord(const char* line, i16* start)
{
    WrapText w;
    if (start != nullptr) *start = 0;
    if (line == nullptr || !wrap_Open(&w)) return 0;
    i32 k = 0;
    while (k < w.n && (line[k] == ' ' || line[k] == 0)) ++k;
    i32 e = k;
    while (e < w.n && line[e] != ' ' && line[e] != 0) ++e;
    if (start != nullptr) *start = (i16)k;
    return (i16)(e - k);
}

i16 wrap_PullWordsUp(char* line)
{
    WrapText w;
    if (!wrap_Open(&w)) return 0;
    Lines lines = wrap_Read(w);
    if (!wrap_TakeBuffer(w, lines, line)) return 0;
    bool moved = false;
    i32 emptied = 0;
    for (i32 k = w.current; k < w.lines;) {
        std::string& here = lines[(size_t)k];
        std::string& next = lines[(size_t)k + 1];
        i32 start = wrap_Leading(next);
        if (start >= w.n) break;  // a blank line below ends the flow
        if (wrap_EndsParagraph(here)) {
            if (!moved) break;
            ++k;
            continue;
        }
        i32 end = start;
        while (end < w.n && next[(size_t)end] != ' ') ++end;
        i32 length = end - start, used = wrap_Trimmed(here);
        i32 gap = used == 0 ? 0 : 1;
        if (length + gap > w.n - used) {
            ++k;
            continue;
        }
        if (gap) here[(size_t)used] = ' ';
        memcpy(&here[(size_t)(used + gap)], next.data() + start, (size_t)length);
        // The rest of the next line moves to its start.
        i32 from = end;
        while (from < w.n && next[(size_t)from] == ' ') ++from;
        std::string rest = next.substr((size_t)from);
        next.assign((size_t)w.n, ' ');
        memcpy(&next[0], rest.data(), rest.size());
        moved = true;
        if (wrap_Trimmed(next) == 0) {
            emptied = k + 1;
            break;
        }
    }
    if (emptied != 0 && w.lines - emptied >= 2) {
        for (i32 j = emptied; j < w.lines; ++j) lines[(size_t)j] = lines[(size_t)j + 1];
        lines[(size_t)w.lines] = std::string((size_t)w.n, ' ');
    }
    if (!moved) return 0;
    wrap_Write(w, lines, line);
    return 1;
}

i16 wrap_IsWrappedLine()
{
    WrapText w;
    return wrap_Open(&w) ? 1 : 0;
}

i16 wrap_HasNextLine()
{
    WrapText w;
    return wrap_Open(&w) && w.current < w.lines ? 1 : 0;
}

i16 wrap_HasPreviousLine()
{
    WrapText w;
    return wrap_Open(&w) && w.current >= 2 ? 1 : 0;
}
