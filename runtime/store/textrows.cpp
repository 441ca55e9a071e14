// Repeat groups filled from text files.
#include "runtime/store/textrows.h"

#include <cstring>

#include "runtime/draw/draw.h"
#include "runtime/fields/field.h"
#include "runtime/store/fileio.h"
#include "runtime/store/group.h"
#include "runtime/store/scroll.h"

static i16 s_listFile = -1;

i16 rpt_CloseListFile()
{
    if (s_listFile >= 0) fio_Close(s_listFile);
    s_listFile = -1;
    return 0;
}

i16 rpt_OpenListFile()
{
    i16 n = 0;
    const u8* name = rpt_FileName(&n);
    if (name == nullptr) return -1;
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == 0)) --n;
    if (n > TRE_NAME_MAX) n = TRE_NAME_MAX;
    if (n <= 0) return -1;
    char path[MAX_PATH] = {};
    memcpy(path, name, (size_t)n);
    i16 slot = fio_Open(path, FIO_SHARE);
    if (slot < 0) slot = wu_OpenLocatedFile(path, FIO_SHARE);
    if (s_listFile >= 0 && s_listFile != slot) fio_Close(s_listFile);
    s_listFile = slot;
    return slot;
}

// ---------------------------------------------------------------------------
// Reading lines
// ---------------------------------------------------------------------------

// One block of the file kept in memory.
struct LineReader {
    i16 slot;
    i32 start;
    i32 length;
    u8 block[TRE_BLOCK];
};

// The byte at `pos`, -1 past the end. Going backward the block is read to
// end at pos, going forward to start there.
static int tr_Byte(LineReader& r, i32 pos, bool backward)
{
    if (pos < 0) return -1;
    if (pos < r.start || pos >= r.start + r.length) {
        i32 at = backward ? (pos >= TRE_BLOCK - 1 ? pos - (TRE_BLOCK - 1) : 0) : pos;
        r.length = 0;
        if (fio_Seek(r.slot, at, 0) != at) return -1;
        r.start = at;
        r.length = fio_Read(r.slot, r.block, TRE_BLOCK);
        if (pos >= r.start + r.length) return -1;
    }
    return r.block[pos - r.start];
}

static bool tr_EndsLine(int c) { return c == '\n' || c == '\f'; }

// Reads the line at *pos into row (n bytes, blank-padded; row may be null
// to skip it) and moves *pos to the next line. false at the end of the file.
static bool tr_ReadLine(LineReader& r, i32* pos, u8* row, i32 n)
{
    if (tr_Byte(r, *pos, false) < 0) return false;
    if (row != nullptr) memset(row, ' ', (size_t)n);
    i32 k = 0;
    for (;;) {
        int c = tr_Byte(r, *pos, false);
        if (c < 0) break;
        ++*pos;
        if (c == '\r') continue;
        if (tr_EndsLine(c)) break;
        if (row != nullptr && k < n) row[k] = (u8)c;
        ++k;
    }
    return true;
}

// The start of the line `count` lines before the line that starts at `pos`
// (pos may be the end of the file, after a last line without a line end);
// 0 at the start of the file.
static i32 tr_LineStartBefore(LineReader& r, i32 pos, i32 count)
{
    for (; count > 0 && pos > 0; --count) {
        i32 q = pos - 1;
        if (tr_EndsLine(tr_Byte(r, q, true))) --q;
        while (q >= 0 && !tr_EndsLine(tr_Byte(r, q, true))) --q;
        pos = q + 1;
    }
    return pos;
}

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------

struct RowWindow {
    u8* entry;
    i32 visible;
    i32 length;  // occurrence_length: bytes of a row
    u8* Offset(i32 r) const { return entry + TRE_OFFSETS + 4 * r; }
    u8* Row(i32 r) const { return entry + TRE_OFFSETS + 4 * (visible + 1) + length * r; }
};

// Reads rows [from, to) of the window from *pos on; the offsets of those
// rows and of the line after them are recorded. The rows read; the rest of
// [from, to) is blank.
static i32 tr_Fill(LineReader& r, const RowWindow& w, i32 from, i32 to, i32* pos)
{
    i32 got = 0;
    for (i32 row = from; row < to; ++row) {
        wr_i32(w.Offset(row), *pos);
        if (!tr_ReadLine(r, pos, w.Row(row), w.length)) {
            memset(w.Row(row), ' ', (size_t)w.length);
            for (i32 k = row + 1; k < to; ++k) memset(w.Row(k), ' ', (size_t)w.length);
            break;
        }
        ++got;
    }
    for (i32 k = from + got; k <= to; ++k) wr_i32(w.Offset(k), *pos);
    return got;
}

// Which slot a text-file group takes: the one it owns, else a free one.
static int tr_ChooseSlot(i16 id)
{
    for (int s = 0; s < 2; ++s)
        if (rpt_SlotCount(s) != 0 && rpt_SlotData(s) == 0 && rpt_SlotOwner(s) == id) return s;
    for (int s = 0; s < 2; ++s)
        if (rpt_SlotCount(s) == 0) return s;
    return -1;  // both slots belong to other groups
}

i16 rpt_LoadFile()
{
    if (!rpt_HasCurrent()) return 0;
    i16 n = 0;
    if (rpt_FileName(&n) == nullptr) return 0;
    const i16 id = rpt_Num(RN_ID);
    const i32 visible = rpt_Num(RN_VISIBLE_ROWS);
    const i32 length = rpt_Num(RN_OCCURRENCE_LENGTH);
    if (visible < 1 || length < 1) return 0;
    const i32 size = ((length * visible + 14 + 4 * visible) + 1) & ~1;
    const i16 key_of[2] = {-1, -2};

    int slot = rpt_CurSlot();
    bool owned = slot >= 0 && rpt_SlotData(slot) == 0 && rpt_SlotOwner(slot) == id && rpt_SlotCount(slot) != 0 &&
                 rpt_FindSlotEntry(key_of[slot]) != nullptr;
    if (!owned) {
        slot = tr_ChooseSlot(id);
        if (slot < 0) return 0;
        i16 handle = rpt_OpenListFile();
        if (handle < 0) return 0;
        rpt_SetNum(RN_OCCURRENCE_ROWS, 999);
        rpt_SetNum(RN_BUFFER_NUMBER, (i16)(slot + 1));
        rpt_SetSlot(slot, 0, 0, 0);
        rpt_SetSlotCount(slot, (i16)visible);
        rpt_SetSlotFirst(slot, 0);
        i32 data = 0;
        {
            CurrentField keep = fld_Current();
            if (fld_SelectById(rpt_MemberAt(0)) == 0) data = pnl_GetFieldDataOffset();
            fld_Restore(keep);
            rpt_Find(id);
        }
        rpt_SetSlotBases(slot, data, id);
        u8* e = rpt_GetSlotEntry(key_of[slot], size);
        if (rpt_Find(id) != 0 || e == nullptr) return 0;
        memset(e + 4, 0, (size_t)(rd_i16(e) - 4));
        wr_i32(e + TRE_HANDLE, handle);
    }
    u8* e = rpt_FindSlotEntry(key_of[slot]);
    if (e == nullptr || rd_i16(e) < size) return 0;
    RowWindow w{e, visible, length};
    i32 first = rpt_SlotFirst(slot);
    i32 fv = rpt_Num(RN_FIRST_VISIBLE);
    if (fv < 0) fv = 0;
    bool read = e[TRE_READ] != 0;
    bool eof = e[TRE_EOF] != 0;
    // Once the end is known the window stays inside the lines.
    if (eof && fv > (i32)rpt_Num(RN_OCCURRENCE_ROWS) - visible)
        fv = (i32)rpt_Num(RN_OCCURRENCE_ROWS) > visible ? (i32)rpt_Num(RN_OCCURRENCE_ROWS) - visible : 0;
    if (read && first == fv) {
        rpt_SetNum(RN_FIRST_VISIBLE, (i16)fv);
        return 0;
    }
    if (!eof && (i32)rpt_Num(RN_OCCURRENCE_ROWS) - fv < 100) {
        i32 rows = rpt_Num(RN_OCCURRENCE_ROWS) + 100;
        rpt_SetNum(RN_OCCURRENCE_ROWS, (i16)(rows > RPT_MAX_ROWS ? RPT_MAX_ROWS : rows));
    }
    if (s_listFile < 0 || s_listFile != rd_i32(e + TRE_HANDLE)) {
        // Another group's file was opened meanwhile: start again from the
        // beginning of this one.
        i16 handle = rpt_OpenListFile();
        if (rpt_Find(id) != 0) return 0;
        e = rpt_FindSlotEntry(key_of[slot]);
        if (handle < 0 || e == nullptr) return 0;
        w.entry = e;
        wr_i32(e + TRE_HANDLE, handle);
        memset(e + TRE_OFFSETS, 0, (size_t)(4 * (visible + 1)));
        e[TRE_READ] = 0;
        read = false;
        first = 0;
    }
    static LineReader r;
    r.slot = s_listFile;
    r.start = 0;
    r.length = 0;

    i32 d = fv - first;
    if (!eof && d > visible) {
        d = visible;
        fv = first + visible;
    }
    i32 pos = 0, got = 0;
    bool full_read = false;
    if (!read) {
        // Nothing buffered: the lines before the window are passed over.
        if (!eof && fv > visible) fv = visible;
        i32 skipped = 0;
        while (skipped < fv && tr_ReadLine(r, &pos, nullptr, 0)) ++skipped;
        if (skipped < fv) {
            got = 0;
            fv = skipped;
            wr_i32(w.Offset(0), pos);
            for (i32 k = 0; k < visible; ++k) memset(w.Row(k), ' ', (size_t)length);
            wr_i32(w.Offset(visible), pos);
        } else {
            got = tr_Fill(r, w, 0, visible, &pos);
        }
        full_read = true;
    } else if (d > 0) {
        pos = rd_i32(w.Offset(visible));
        i32 kept = visible - d;
        if (kept > 0) {
            memmove(w.Row(0), w.Row(d), (size_t)(length * kept));
            memmove(w.Offset(0), w.Offset(d), (size_t)(4 * (kept + 1)));
            got = kept + tr_Fill(r, w, kept, visible, &pos);
        } else {
            i32 skip = d - visible, skipped = 0;
            while (skipped < skip && tr_ReadLine(r, &pos, nullptr, 0)) ++skipped;
            got = skipped < skip ? 0 : tr_Fill(r, w, 0, visible, &pos);
            if (skipped < skip) {
                fv = first + visible + skipped;
                wr_i32(w.Offset(0), pos);
                wr_i32(w.Offset(visible), pos);
            }
        }
        full_read = true;
    } else {
        i32 back = -d;
        i32 start = tr_LineStartBefore(r, rd_i32(w.Offset(0)), back);
        pos = start;
        if (back < visible) {
            memmove(w.Row(back), w.Row(0), (size_t)(length * (visible - back)));
            memmove(w.Offset(back), w.Offset(0), (size_t)(4 * (visible - back + 1)));
            i32 keep_after = rd_i32(w.Offset(visible));
            tr_Fill(r, w, 0, back, &pos);
            wr_i32(w.Offset(visible), keep_after);
        } else {
            tr_Fill(r, w, 0, visible, &pos);
        }
    }

    if (full_read && got < visible) {
        // The end of the file: the row count is the line count, and a
        // window past the start ends at the last line.
        e[TRE_EOF] = 1;
        i32 total = fv + got;
        rpt_SetNum(RN_OCCURRENCE_ROWS, (i16)(total < 1 ? 1 : total > RPT_MAX_ROWS ? RPT_MAX_ROWS : total));
        if (fv > 0) {
            i32 end = rd_i32(w.Offset(got));
            i32 want = total > visible ? total - visible : 0;
            pos = tr_LineStartBefore(r, end, total - want);
            tr_Fill(r, w, 0, visible, &pos);
            fv = want;
        }
    }
    e[TRE_READ] = 1;
    rpt_SetSlotFirst(slot, (i16)fv);
    rpt_SetNum(RN_FIRST_VISIBLE, (i16)fv);
    return 0;
}
