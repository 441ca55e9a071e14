// Font and colour tables and the current font definition.
//
// Both tables are blocks of the font/colour object of the record heap:
//
//   +0 u16 object length, +2 i16 tag HEAP_TAG_FONT_COLOUR, then blocks:
//   i16 type (FNT_FONTS, FNT_COLOURS), i16 block length L (this word and the
//   definitions), L - 2 bytes of definition records back to back.
//
// Every definition in a block has been checked when it entered the block
// (from the fonts file, from a caller buffer or from a put), so the walks
// below only guard against what cannot happen. Every change builds the new
// block in a work buffer first and then splices it into the object in one
// step: a refused change leaves the table exactly as it was.
//
// Addresses into the object are good until the next change of the record
// heap (a table change, a window-list change); the current font definition
// is found again by its id after each change made here.
#include "runtime/store/fonttab.h"

#include <algorithm>
#include <cassert>

#include "runtime/base/block.h"
#include "runtime/base/hooks.h"
#include "runtime/draw/draw.h"
#include "runtime/store/fileio.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"

FontRecord g_font = {};

enum {
    FNT_MAX_FONT_ID = 500,
    FNT_MAX_BLOCK = 32767,    // the block length is an i16
    FNT_MAX_PART = 256,       // longest part a definition takes
    FNT_FACE_MAX = LF_FACESIZE - 1,
    FNT_HEAP_RESERVE = HEAP_APPEND_RESERVE,  // left free for the window list
    FNT_STYLE_SLOTS = 20,
    FNT_STYLE_KEY = 34,
    FNT_STYLE_FAMILY = 30,
    FNT_STYLE_RECORD = (int)FD_PARTS + (int)FK_LENGTH + (int)FS_LENGTH + FNT_STYLE_FAMILY,
    FNT_MAX_RECORD = (int)FD_PARTS + 3 * FNT_MAX_PART,
    CD_MIN_COLOUR_LENGTH = 16,  // foreground and background at least
};

static bool s_loadSuppressed = false;

// Work buffers: the body read from the fonts file, and the block being built.
static u8 s_read[FNT_MAX_BLOCK + 1];
static u8 s_work[FNT_MAX_BLOCK + 1];

// The style-font cache and the definition a style font is built in.
struct StyleFontEntry {
    bool used;
    u8 key[FNT_STYLE_KEY];
    u32 handle;
};
static StyleFontEntry s_styleFonts[FNT_STYLE_SLOTS];
static u8 s_styleDef[FNT_STYLE_RECORD];

static_assert(FNT_STYLE_RECORD == 62, "a style font definition is 62 bytes");

// ---------------------------------------------------------------------------
// Definition records

i16 fnt_SplitDefRecord(u8* record, u8** lengths, u8** key, u8** data, u8** name)
{
    assert(record != nullptr);
    u8* l = record + FD_RECORD_LENGTH + 2;
    u8* k = l + rd_i16(l);
    u8* d = k + rd_i16(l + 2);
    u8* n = d + rd_i16(l + 4);
    if (lengths) *lengths = l;
    if (key) *key = k;
    if (data) *data = d;
    if (name) *name = n;
    return 0;
}

i16 fnt_SetDefParts(u8* record)
{
    g_font.record = record;
    fnt_SplitDefRecord(record, &g_font.lengths, &g_font.key, &g_font.style, &g_font.name);
    g_font.key_length = rd_i16(g_font.lengths + 2);
    g_font.style_length = rd_i16(g_font.lengths + 4);
    g_font.name_length = rd_i16(g_font.lengths + 6);
    return 0;
}

// Part k (1 key or id, 2 style or colour, 3 name) of a well-formed record.
static i32 fnt_PartLength(const u8* record, int k) { return rd_i16(record + FD_LENGTHS + 2 * k); }

static u8* fnt_Part(u8* record, int k)
{
    u8* p = record + FD_PARTS;
    for (int j = 1; j < k; ++j) p += fnt_PartLength(record, j);
    return p;
}

// Byte i of a part of n bytes, 0 beyond it.
static u8 fnt_ByteOf(const u8* part, i32 n, i32 i) { return i < n ? part[i] : 0; }

// Length of the face name in a name part of n bytes: up to the first NUL,
// trailing blanks cut. -1 when the name has no end within the longest face
// name Windows takes.
static i32 fnt_FaceLength(const u8* name, i32 n)
{
    i32 e = 0;
    while (e < n && name[e] != 0) ++e;
    while (e > 0 && name[e - 1] == ' ') --e;
    return e > FNT_FACE_MAX ? -1 : e;
}

// A colour descriptor whose kind this engine knows and whose indexes lie in
// their tables.
static bool fnt_DescriptorOk(const u8* d)
{
    switch (d[1]) {
    case 0: return d[2] <= 14;     // system colour index
    case 't': return d[3] <= 15;   // palette index
    case 'r': case 'g': case 'h': case 'v': case 'x': return true;
    default: return false;
    }
}

// The first 24 bytes of a colour part of n bytes, zero-filled.
static void fnt_ColourBytes(const u8* part, i32 n, u8* out)
{
    memset(out, 0, CD_COLOUR_LENGTH);
    if (part != nullptr && n > 0) memcpy(out, part, (size_t)(n < CD_COLOUR_LENGTH ? n : CD_COLOUR_LENGTH));
}

static bool fnt_ColoursOk(const u8* colour24)
{
    return fnt_DescriptorOk(colour24 + CD_FOREGROUND) && fnt_DescriptorOk(colour24 + CD_BACKGROUND) &&
           fnt_DescriptorOk(colour24 + CD_GRADIENT_END);
}

static bool fnt_ColourIdOk(i32 id) { return id >= CD_FIRST_DEFINED_ID && id <= CD_LAST_DEFINED_ID; }

// Checks one definition record at `rec` with `remaining` bytes left in its
// block: the record length covers exactly its length block and parts and
// stays inside the block, the parts are sane and the id is in its range.
// Stored colour tables may also hold the fixed ids 1 to 3.
static bool fnt_CheckDef(const u8* rec, i32 remaining, i16 type)
{
    if (remaining < FD_PARTS) return false;
    i32 length = rd_i16(rec);
    if (length < FD_PARTS || length > remaining) return false;
    if (rd_i16(rec + FD_LENGTHS) != FD_LENGTH_BLOCK) return false;
    i32 p[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = rd_i16(rec + FD_LENGTHS + 2 + 2 * k);
        if (p[k] < 0 || p[k] > FNT_MAX_PART) return false;
    }
    if (FD_PARTS + p[0] + p[1] + p[2] != length) return false;
    if (p[0] < 2) return false;
    i16 id = rd_i16(rec + FD_PARTS);
    const u8* name = rec + FD_PARTS + p[0] + p[1];
    if (type == FNT_FONTS) return id >= 1 && id <= FNT_MAX_FONT_ID && fnt_FaceLength(name, p[2]) >= 0;
    if (!(fnt_ColourIdOk(id) || (id >= 1 && id <= 3))) return false;
    if (p[1] < CD_MIN_COLOUR_LENGTH) return false;
    u8 colour[CD_COLOUR_LENGTH];
    fnt_ColourBytes(rec + FD_PARTS + p[0], p[1], colour);
    return fnt_ColoursOk(colour);
}

// Checks the n bytes of definitions of a table block. Result the bytes that
// widening the font key blocks adds (0 for colours), or -1 when a record is
// damaged.
static i32 fnt_CheckDefs(const u8* data, i32 n, i16 type)
{
    i32 grow = 0;
    for (i32 at = 0; at < n;) {
        if (!fnt_CheckDef(data + at, n - at, type)) return -1;
        i32 key = rd_i16(data + at + FD_LENGTHS + 2);
        if (type == FNT_FONTS && key < FK_MIN_LENGTH) grow += FK_MIN_LENGTH - key;
        at += rd_i16(data + at);  // at least FD_PARTS: the walk always moves on
    }
    return grow;
}

// Copies n bytes of checked font definitions to `dst`, widening every key
// block shorter than 12 bytes to 12 with zero bytes and clearing every font
// handle (a handle from a file or a caller buffer is no font of this run).
// Answers the bytes written.
static i32 fnt_WidenFontKeys(const u8* src, i32 n, u8* dst)
{
    i32 out = 0;
    for (i32 at = 0; at < n;) {
        const u8* rec = src + at;
        i32 length = rd_i16(rec);
        i32 key = rd_i16(rec + FD_LENGTHS + 2);
        i32 add = key < FK_MIN_LENGTH ? FK_MIN_LENGTH - key : 0;
        u8* d = dst + out;
        memcpy(d, rec, (size_t)(FD_PARTS + key));
        memset(d + FD_PARTS + key, 0, (size_t)add);
        memcpy(d + FD_PARTS + key + add, rec + FD_PARTS + key, (size_t)(length - FD_PARTS - key));
        wr_i16(d, (i16)(length + add));
        wr_i16(d + FD_LENGTHS + 2, (i16)(key + add));
        wr_u32(d + FD_PARTS + FK_HANDLE, 0);
        out += length + add;
        at += length;
    }
    return out;
}

// Clears the cache handle bytes of the colour definitions in n bytes.
static void fnt_ClearColourHandles(u8* data, i32 n)
{
    for (i32 at = 0; at + FD_PARTS <= n;) {
        u8* rec = data + at;
        i32 length = rd_i16(rec);
        if (length < FD_PARTS || length > n - at) break;
        u8* colour = fnt_Part(rec, 2);
        i32 c = fnt_PartLength(rec, 2);
        for (i32 d = 0; d < c && d <= CD_GRADIENT_END; d += 8) colour[d] = 0;
        at += length;
    }
}

// ---------------------------------------------------------------------------
// The table object and its blocks

static u8* fnt_Object()
{
    for (u8* o = mem_HeapNext(nullptr); o != nullptr; o = mem_HeapNext(o))
        if (rd_i16(o + 2) == HEAP_TAG_FONT_COLOUR) return o;
    assert(!"the record heap has no font/colour object");
    return nullptr;
}

// Offset of the block of `type` in the object (its type word) and its
// length word; -1 when absent.
static i32 fnt_FindBlock(const u8* obj, i16 type, i32* block_length)
{
    i32 length = rd_u16(obj);
    for (i32 at = 4; at + 4 <= length;) {
        i32 l = rd_i16(obj + at + 2);
        assert(l >= 2 && at + 2 + l <= length);
        if (l < 2 || at + 2 + l > length) return -1;
        if (rd_i16(obj + at) == type) {
            *block_length = l;
            return at;
        }
        at += 2 + l;
    }
    return -1;
}

// Whether the object can grow by n bytes and leave the window list room.
static bool fnt_HasRoom(const u8* obj, i32 n)
{
    if (n <= 0) return true;
    i32 used = mem_HeapChainLength(mem_HeapNext(nullptr));
    return rd_u16(obj) + n <= 65535 && used + 2 + n + FNT_HEAP_RESERVE <= HEAP_SIZE;
}

static void fnt_GrowObject(u8* obj, i32 n)
{
    while (n > 0) {
        i16 step = (i16)(n > 32767 ? 32767 : n);
        mem_HeapGrow(obj, step);
        n -= step;
    }
}

static void fnt_ShrinkObject(u8* obj, i32 n)
{
    while (n > 0) {
        i16 step = (i16)(n > 32767 ? 32767 : n);
        mem_HeapShrink(obj, step);
        n -= step;
    }
}

// The id of the current font definition when it lies in the font table (it
// moves with the table), else 0.
static i16 fnt_CurrentTableFont()
{
    if (g_font.record == nullptr) return 0;
    const u8* obj = fnt_Object();
    if (g_font.record < obj || g_font.record >= obj + rd_u16(obj)) return 0;
    return rd_i16(g_font.key + FK_ID);
}

static u8* fnt_FindDef(i16 type, i32 id);

// Points the current font definition at the table's definition `id` again
// after a change; when it is gone no definition is current.
static void fnt_FindCurrentAgain(i16 id)
{
    if (id == 0) return;
    bool suppressed = s_loadSuppressed;
    s_loadSuppressed = true;  // only look: no load from here
    u8* rec = fnt_FindDef(FNT_FONTS, id);
    s_loadSuppressed = suppressed;
    if (rec != nullptr) {
        fnt_SetDefParts(rec);
    } else {
        g_font = {};
    }
}

// Makes the block of `type` hold exactly the L bytes at `body` (its length
// word first), appending it when absent. `body` must not lie in the record
// heap. Result 0, or 1 when the record heap has no room (nothing changes).
static i16 fnt_SetBlock(i16 type, const u8* body, i32 L)
{
    assert(L >= 2 && L <= FNT_MAX_BLOCK && rd_i16(body) == L);
    i16 current = fnt_CurrentTableFont();
    u8* obj = fnt_Object();
    i32 length = rd_u16(obj);
    i32 old = 0;
    i32 at = fnt_FindBlock(obj, type, &old);
    if (at < 0) {
        if (!fnt_HasRoom(obj, 2 + L)) return 1;
        fnt_GrowObject(obj, 2 + L);
        wr_i16(obj + length, type);
        memcpy(obj + length + 2, body, (size_t)L);
    } else {
        i32 tail = at + 2 + old;  // the first byte behind the block
        i32 delta = L - old;
        if (delta > 0) {
            if (!fnt_HasRoom(obj, delta)) return 1;
            fnt_GrowObject(obj, delta);
            memmove(obj + tail + delta, obj + tail, (size_t)(length - tail));
        } else if (delta < 0) {
            memmove(obj + tail + delta, obj + tail, (size_t)(length - tail));
            fnt_ShrinkObject(obj, -delta);
        }
        memcpy(obj + at + 2, body, (size_t)L);
    }
    fnt_FindCurrentAgain(current);
    return 0;
}

// Removes the block of `type` (type, length and definitions) when present.
static void fnt_RemoveBlock(i16 type)
{
    i16 current = fnt_CurrentTableFont();
    u8* obj = fnt_Object();
    i32 old = 0;
    i32 at = fnt_FindBlock(obj, type, &old);
    if (at < 0) return;
    i32 length = rd_u16(obj);
    i32 tail = at + 2 + old;
    memmove(obj + at, obj + tail, (size_t)(length - tail));
    fnt_ShrinkObject(obj, 2 + old);
    fnt_FindCurrentAgain(current);
}

// Builds in s_work the checked block of the L bytes at `body` (L is its
// first i16 and must not exceed `available`): font keys widened, handles
// cleared. Result the new block length, or 0 when the body is damaged.
static i32 fnt_PrepareBlock(const u8* body, i32 available, i16 type)
{
    if (body == nullptr || available < 2) return 0;
    i32 L = rd_i16(body);
    if (L < 2 || L > available) return 0;
    i32 grow = fnt_CheckDefs(body + 2, L - 2, type);
    if (grow < 0 || L + grow > FNT_MAX_BLOCK) return 0;
    i32 n;
    if (type == FNT_FONTS) {
        n = fnt_WidenFontKeys(body + 2, L - 2, s_work + 2);
    } else {
        n = L - 2;
        memmove(s_work + 2, body + 2, (size_t)n);
        fnt_ClearColourHandles(s_work + 2, n);
    }
    wr_i16(s_work, (i16)(2 + n));
    return 2 + n;
}

// ---------------------------------------------------------------------------
// The fonts file

// "fonts." or "fonts000." with the program prefix.
static void fnt_FontsFileName(char* out, const char* stem)
{
    lstrcpynA(out, stem, MAX_PATH);
    lstrcatA(out, prg_GetPrefix());
}

// Opens the panel file `name` through the panel-file store: 'w' for writing.
static i16 fnt_OpenPanelFile(const char* name, char mode, bool create)
{
    i32 n = lstrlenA(name);
    u8 block[14 + MAX_PATH];
    memset(block, 0, sizeof block);
    wr_i16(block + 2, 10);          // table length
    wr_i16(block + 6, 2);           // mode letters
    wr_i16(block + 8, (i16)n);      // name length
    wr_i16(block + 10, (i16)n);     // name characters
    block[12] = (u8)(mode == 'w' ? 'w' : ' ');
    block[13] = ' ';
    memcpy(block + 14, name, (size_t)n);
    return create ? pf_Create(block) : pf_Open(block);
}

i16 fnt_OpenFontsFile(char mode)
{
    char name[MAX_PATH];
    fnt_FontsFileName(name, "fonts.");
    i16 r = fnt_OpenPanelFile(name, mode, false);
    if (r == 0) return 0;
    if (mode == 'w') {
        // Only a file that does not exist is created: creating truncates, and
        // a file that exists but cannot be opened (read-only, locked, not a
        // panel file) must not lose its records.
        if (r != PF_REFUSED) return r;
        return fnt_OpenPanelFile(name, mode, true);
    }
    if (wu_OpenLocatedFile(name, -99) == 0 && fnt_OpenPanelFile(name, mode, false) == 0) return 0;
    fnt_FontsFileName(name, "fonts000.");
    return fnt_OpenPanelFile(name, mode, false);
}

// A visit to the fonts file: the file current before, the fonts file's
// entry, and whether the visit opened it (a file the program had open
// already stays open).
struct FontsFileVisit {
    i16 previous;
    i16 fonts;
    bool opened_here;
};

static i16 fnt_EnterFontsFile(char mode, FontsFileVisit* visit)
{
    visit->previous = pf_CurrentSlot();
    visit->fonts = -1;
    visit->opened_here = false;
    bool was_open[FIO_SLOTS];
    for (i16 t = 0; t < FIO_SLOTS; ++t) was_open[t] = pf_SwitchSlot(t) != PF_REFUSED;
    if (visit->previous >= 0) pf_SwitchSlot(visit->previous);
    i16 r = fnt_OpenFontsFile(mode);
    if (r != 0) {
        if (visit->previous >= 0) pf_SwitchSlot(visit->previous);
        return r;
    }
    visit->fonts = pf_CurrentSlot();
    visit->opened_here = visit->fonts >= 0 && visit->fonts < FIO_SLOTS && !was_open[visit->fonts];
    return 0;
}

static void fnt_LeaveFontsFile(const FontsFileVisit* visit)
{
    if (visit->opened_here && pf_SwitchSlot(visit->fonts) != PF_REFUSED) pf_Close();
    if (visit->previous >= 0) pf_SwitchSlot(visit->previous);
}

static const char* fnt_RecordName(i16 type) { return type == FNT_FONTS ? "fontsrec" : "colorrec"; }

// Reads the table's record from the fonts file into s_read. Answers the
// bytes read, 0 when there is no file or record.
static i32 fnt_ReadRecord(i16 type)
{
    FontsFileVisit visit;
    if (fnt_EnterFontsFile(0, &visit) != 0) return 0;
    const char* name = fnt_RecordName(type);
    i32 got = 0;
    i32 n = pf_Find(name);
    if (n > 0 && pf_CurrentSlot() != visit.fonts) {
        pf_Unlock();  // another open file holds a record of that name: not ours
    } else if (n > 0 && n <= FNT_MAX_BLOCK) {
        got = pf_Read(name, s_read, n);
    } else if (n > 0) {
        pf_Unlock();  // longer than any table block
    }
    fnt_LeaveFontsFile(&visit);
    return got;
}

// Appends the block of `type` from the fonts file; a missing or damaged
// record gives an empty table. Result 0, 1 when the heap has no room.
static i16 fnt_LoadBlock(i16 type)
{
    i32 got = fnt_ReadRecord(type);
    // The record is exactly the block: its length word must be its length.
    i32 L = got >= 2 && rd_i16(s_read) == got ? fnt_PrepareBlock(s_read, got, type) : 0;
    if (L == 0) {
        wr_i16(s_work, 2);
        L = 2;
    }
    if (fnt_SetBlock(type, s_work, L) == 0) return 0;
    wr_i16(s_work, 2);
    return fnt_SetBlock(type, s_work, 2);
}

// ---------------------------------------------------------------------------
// Table blocks

u8* fnt_GetTableBlock(i16 type, i32* length)
{
    assert(length != nullptr);
    *length = 0;
    if (type != FNT_FONTS && type != FNT_COLOURS) return nullptr;
    u8* obj = fnt_Object();
    i32 L = 0;
    i32 at = fnt_FindBlock(obj, type, &L);
    if (at < 0) {
        if (s_loadSuppressed) return nullptr;
        if (fnt_LoadBlock(type) != 0) return nullptr;
        obj = fnt_Object();
        at = fnt_FindBlock(obj, type, &L);
        if (at < 0) return nullptr;
    }
    *length = L - 2;
    return obj + at + 4;
}

bool fnt_TableLoaded(i16 type)
{
    i32 L = 0;
    return fnt_FindBlock(fnt_Object(), type, &L) >= 0;
}

// Deletes the GDI fonts of the definitions in the font block, when loaded.
static void fnt_DeleteTableFonts()
{
    bool suppressed = s_loadSuppressed;
    s_loadSuppressed = true;
    i32 n = 0;
    u8* data = fnt_GetTableBlock(FNT_FONTS, &n);
    s_loadSuppressed = suppressed;
    for (i32 at = 0; data != nullptr && at + FD_PARTS <= n;) {
        u8* rec = data + at;
        i32 length = rd_i16(rec);
        if (length < FD_PARTS || length > n - at) break;
        if (rd_u32(fnt_Part(rec, 1) + FK_HANDLE) != 0) gf_DeleteFont(rec);
        at += length;
    }
}

i16 fnt_PutTableBlock(const u8* buffer, i16 type)
{
    if (type != FNT_FONTS && type != FNT_COLOURS) return 1;
    if (buffer == nullptr) return 1;
    i32 L = fnt_PrepareBlock(buffer, FNT_MAX_BLOCK, type);
    if (L == 0) return 1;
    if (type == FNT_FONTS) {
        // s_work holds the new block; the fonts of the old one go.
        fnt_DeleteTableFonts();
    }
    return fnt_SetBlock(type, s_work, L);
}

i16 fnt_DropTableBlock(i16 type)
{
    bool suppressed = s_loadSuppressed;
    s_loadSuppressed = true;
    if (type == FNT_FONTS) fnt_DeleteTableFonts();
    fnt_RemoveBlock(type);
    s_loadSuppressed = suppressed;
    return 0;
}

i16 fnt_SaveTable(i16 type)
{
    if (type != FNT_FONTS && type != FNT_COLOURS) return 1;
    i32 n = 0;
    u8* data = fnt_GetTableBlock(type, &n);
    if (data == nullptr) return 1;
    // The record is the block without its type word; the handles of this
    // run are not written.
    memcpy(s_work, data - 2, (size_t)(n + 2));
    if (type == FNT_COLOURS) {
        fnt_ClearColourHandles(s_work + 2, n);
    } else {
        for (i32 at = 0; at + FD_PARTS <= n;) {
            u8* rec = s_work + 2 + at;
            i32 length = rd_i16(rec);
            if (length < FD_PARTS || length > n - at) break;
            wr_u32(fnt_Part(rec, 1) + FK_HANDLE, 0);
            at += length;
        }
    }
    FontsFileVisit visit;
    i16 r = fnt_EnterFontsFile('w', &visit);
    if (r != 0) return r;
    r = pf_Write(fnt_RecordName(type), s_work, n + 2);
    fnt_LeaveFontsFile(&visit);
    return r;
}

// ---------------------------------------------------------------------------
// Walks and lookups

// The definition after `previous` (null: the first, loading the table) and
// the bytes from it to the block's end; null after the last.
static u8* fnt_NextDef(i16 type, u8* previous, i32* remaining)
{
    assert(remaining != nullptr);
    u8* next;
    if (previous == nullptr) {
        i32 n = 0;
        next = fnt_GetTableBlock(type, &n);
        *remaining = n;
    } else {
        i32 length = rd_i16(previous);
        next = previous + length;
        *remaining -= length;
    }
    if (next == nullptr || *remaining < FD_PARTS) return nullptr;
    i32 length = rd_i16(next);
    if (length < FD_PARTS || length > *remaining) return nullptr;
    return next;
}

u8* fnt_NextFontDef(u8* previous, i32* remaining)
{
    u8* rec = fnt_NextDef(FNT_FONTS, previous, remaining);
    if (rec != nullptr) fnt_SetDefParts(rec);
    return rec;
}

u8* fnt_NextColourDef(u8* previous, i32* remaining) { return fnt_NextDef(FNT_COLOURS, previous, remaining); }

static u8* fnt_FindDef(i16 type, i32 id)
{
    i32 remaining = 0;
    for (u8* rec = fnt_NextDef(type, nullptr, &remaining); rec != nullptr; rec = fnt_NextDef(type, rec, &remaining))
        if (rd_i16(rec + FD_PARTS) == id) return rec;
    return nullptr;
}

// Builds in s_work the block of `type` with `old` (a record of it, or null)
// replaced by the `length` bytes at `rec` (or removed when rec is null), or
// with rec appended when old is null. Result the new block length, 0 when it
// would not fit a block.
static i32 fnt_BuildBlock(i16 type, const u8* old, const u8* rec, i32 length)
{
    i32 n = 0;
    u8* data = fnt_GetTableBlock(type, &n);
    if (data == nullptr) return 0;
    i32 old_at = old != nullptr ? (i32)(old - data) : n;
    i32 old_length = old != nullptr ? rd_i16(old) : 0;
    assert(old_at >= 0 && old_at + old_length <= n);
    i32 L = 2 + n - old_length + (rec != nullptr ? length : 0);
    if (L > FNT_MAX_BLOCK) return 0;
    u8* w = s_work + 2;
    memcpy(w, data, (size_t)old_at);
    w += old_at;
    if (rec != nullptr) {
        memcpy(w, rec, (size_t)length);
        w += length;
    }
    memcpy(w, data + old_at + old_length, (size_t)(n - old_at - old_length));
    wr_i16(s_work, (i16)L);
    return L;
}

i16 fnt_DeleteDefRecord(u8* record, i16 type)
{
    if (record == nullptr) return 1;
    i32 L = fnt_BuildBlock(type, record, nullptr, 0);
    if (L == 0) return 1;
    return fnt_SetBlock(type, s_work, L);
}

// A caller record of the definition shape: its three parts, checked.
struct CallerDef {
    u8* part[3];
    i32 length[3];
};

// Opens a caller record: the first part (key block or colour id) must hold
// the id, and no part may be longer than a definition part can be.
static bool fnt_OpenCaller(u8* caller, CallerDef* def)
{
    BlockView view;
    if (caller == nullptr || blk_Open(caller, &view) != 0) return false;
    for (int k = 0; k < 3; ++k) def->part[k] = blk_Part(&view, k + 1, &def->length[k]);
    if (def->length[0] < 2) return false;
    for (int k = 0; k < 3; ++k)
        if (def->length[k] > FNT_MAX_PART) return false;
    return true;
}

static i32 fnt_RoundEven(i32 n) { return (n + 1) & ~1; }

// Lays out the record of a put in `rec` (FNT_MAX_RECORD + 2 zeroed bytes):
// each part as long as the stored definition's part or the caller's, so
// that parts grow and never shrink (a new definition's first two parts at
// least `first` and `second` bytes, its name rounded up to even); the stored
// first part stays under the caller's, the caller's parts are copied within
// the parts and the id is written over the first word. The record length,
// or 0 when the record would not fit.
static_assert(FK_ID == 0, "the id is the first word of both first parts");
static i32 fnt_LayOutPut(u8* rec, u8* old, const CallerDef& c, i32 first, i32 second, i16 id)
{
    i32 len[3] = {first, second, fnt_RoundEven(c.length[2])};
    if (old != nullptr) {
        for (int k = 0; k < 2; ++k) len[k] = std::max(fnt_PartLength(old, k + 1), c.length[k]);
        len[2] = std::max(fnt_PartLength(old, 3), len[2]);
        memcpy(rec + FD_PARTS, fnt_Part(old, 1), (size_t)fnt_PartLength(old, 1));
    }
    i32 total = FD_PARTS + len[0] + len[1] + len[2];
    if (total > FNT_MAX_RECORD) return 0;
    wr_i16(rec, (i16)total);
    wr_i16(rec + FD_LENGTHS, FD_LENGTH_BLOCK);
    u8* at = rec + FD_PARTS;
    for (int k = 0; k < 3; ++k) {
        wr_i16(rec + FD_LENGTHS + 2 * (k + 1), (i16)len[k]);
        if (c.length[k] > 0) memcpy(at, c.part[k], (size_t)std::min(len[k], c.length[k]));
        at += len[k];
    }
    wr_i16(rec + FD_PARTS, id);
    return total;
}

// ---------------------------------------------------------------------------
// Font definitions

// Looks for a definition equal to the caller's in cell width and height, the
// first five style bytes and the face name. Result 1 and its id, or 0 and
// the lowest id from 1 to 500 that no definition has (0 when all are taken).
static i16 fnt_MatchFontDef(const CallerDef* c, i16* id)
{
    const u8* key = c->part[0];
    i32 klen = c->length[0];
    i16 width = klen >= 4 ? rd_i16(key + FK_WIDTH) : 0;
    i16 height = klen >= 6 ? rd_i16(key + FK_HEIGHT) : 0;
    i32 face = fnt_FaceLength(c->part[2], c->length[2]);
    bool taken[FNT_MAX_FONT_ID + 1] = {};
    i32 remaining = 0;
    for (u8* rec = fnt_NextDef(FNT_FONTS, nullptr, &remaining); rec != nullptr;
         rec = fnt_NextDef(FNT_FONTS, rec, &remaining)) {
        u8* k = fnt_Part(rec, 1);
        i16 rid = rd_i16(k + FK_ID);
        if (rid >= 1 && rid <= FNT_MAX_FONT_ID) taken[rid] = true;
        if (rd_i16(k + FK_WIDTH) != width || rd_i16(k + FK_HEIGHT) != height) continue;
        const u8* s = fnt_Part(rec, 2);
        i32 slen = fnt_PartLength(rec, 2);
        bool same = true;
        for (i32 i = 0; i < FS_CHARSET && same; ++i)
            same = fnt_ByteOf(s, slen, i) == fnt_ByteOf(c->part[1], c->length[1], i);
        if (!same) continue;
        const u8* n = fnt_Part(rec, 3);
        if (fnt_FaceLength(n, fnt_PartLength(rec, 3)) != face) continue;
        if (face > 0 && memcmp(n, c->part[2], (size_t)face) != 0) continue;
        *id = rid;
        return 1;
    }
    *id = 0;
    for (i16 i = 1; i <= FNT_MAX_FONT_ID; ++i) {
        if (!taken[i]) {
            *id = i;
            break;
        }
    }
    return 0;
}

i16 fnt_PutFontDef(u8* caller)
{
    CallerDef c;
    if (!fnt_OpenCaller(caller, &c)) return 1;
    if (fnt_FaceLength(c.part[2], c.length[2]) < 0) return 1;
    i16 id = rd_i16(c.part[0] + FK_ID);
    if (id < 0 || id > FNT_MAX_FONT_ID) return 1;
    i32 n = 0;
    if (fnt_GetTableBlock(FNT_FONTS, &n) == nullptr) return 1;

    if (id == 0) {
        i16 found = 0;
        if (fnt_MatchFontDef(&c, &found) == 1) {
            wr_i16(c.part[0] + FK_ID, found);
            return 0;
        }
        if (found == 0) return 1;  // every id is taken
        id = found;
    }

    u8* old = fnt_FindDef(FNT_FONTS, id);
    u8 rec[FNT_MAX_RECORD + 2];
    memset(rec, 0, sizeof rec);
    if (fnt_LayOutPut(rec, old, c, FK_LENGTH, FS_LENGTH, id) == 0) return 1;
    wr_u32(rec + FD_PARTS + FK_HANDLE, 0);  // the GDI font is this engine's own, never a caller's

    i32 L = fnt_BuildBlock(FNT_FONTS, old, rec, rd_i16(rec));
    if (L == 0) return 1;
    // The replaced definition's font no longer matches it.
    if (old != nullptr && rd_u32(fnt_Part(old, 1) + FK_HANDLE) != 0) gf_DeleteFont(old);
    if (fnt_SetBlock(FNT_FONTS, s_work, L) != 0) return 1;
    wr_i16(c.part[0] + FK_ID, id);
    return 0;
}

// Copies a stored part to a caller part with the smaller length, filling the
// rest of the caller's part.
static void fnt_CopyOut(u8* dst, i32 dst_len, const u8* src, i32 src_len, int fill)
{
    if (dst != nullptr && dst_len > 0) blk_CopyPart(dst, dst_len, src, src_len, fill);
}

i16 fnt_GetFontDef(u8* caller)
{
    CallerDef c;
    if (!fnt_OpenCaller(caller, &c)) return 1;
    i16 id = rd_i16(c.part[0] + FK_ID);
    if (id < 1 || id > FNT_MAX_FONT_ID) return 1;
    u8* rec = fnt_FindDef(FNT_FONTS, id);
    if (rec == nullptr) return 1;
    fnt_CopyOut(c.part[0], c.length[0], fnt_Part(rec, 1), fnt_PartLength(rec, 1), 0);
    fnt_CopyOut(c.part[1], c.length[1], fnt_Part(rec, 2), fnt_PartLength(rec, 2), 0);
    fnt_CopyOut(c.part[2], c.length[2], fnt_Part(rec, 3), fnt_PartLength(rec, 3), ' ');
    return 0;
}

i16 fnt_DeleteFontDef(i16 id)
{
    if (id < 1 || id > FNT_MAX_FONT_ID) return 1;
    u8* rec = fnt_FindDef(FNT_FONTS, id);
    if (rec == nullptr) return 1;
    if (rd_u32(fnt_Part(rec, 1) + FK_HANDLE) != 0) gf_DeleteFont(rec);
    return fnt_DeleteDefRecord(rec, FNT_FONTS);
}

// ---------------------------------------------------------------------------
// Colour definitions

// Bytes 1 to 6 of two descriptors are equal.
static bool fnt_SameColour(const u8* a, const u8* b) { return memcmp(a + 1, b + 1, 6) == 0; }

i16 fnt_PutColourDef(u8* caller)
{
    CallerDef c;
    if (!fnt_OpenCaller(caller, &c)) return 1;
    i16 id = rd_i16(c.part[0]);
    if (id != 0 && !fnt_ColourIdOk(id)) return 1;
    u8 colour[CD_COLOUR_LENGTH];
    fnt_ColourBytes(c.part[1], c.length[1], colour);
    if (!fnt_ColoursOk(colour)) return 1;
    const u8* fg = colour + CD_FOREGROUND;
    const u8* bg = colour + CD_BACKGROUND;

    // The system-colour pairs have fixed ids and need no definition.
    if (id == 0 && fg[1] == 0 && bg[1] == 0) {
        static const u8 kPairs[3][2] = {{1, 2}, {3, 4}, {5, 6}};
        for (i16 i = 0; i < 3; ++i) {
            if (fg[2] == kPairs[i][0] && bg[2] == kPairs[i][1]) {
                wr_i16(c.part[0], (i16)(i + 1));
                return 0;
            }
        }
    }

    i32 n = 0;
    if (fnt_GetTableBlock(FNT_COLOURS, &n) == nullptr) return 1;
    u8* old = nullptr;
    if (id == 0) {
        bool taken[256] = {};
        i32 remaining = 0;
        for (u8* rec = fnt_NextDef(FNT_COLOURS, nullptr, &remaining); rec != nullptr;
             rec = fnt_NextDef(FNT_COLOURS, rec, &remaining)) {
            i16 rid = rd_i16(rec + FD_PARTS);
            if (rid >= 0 && rid <= 255) taken[rid] = true;
            u8 stored[CD_COLOUR_LENGTH];
            fnt_ColourBytes(fnt_Part(rec, 2), fnt_PartLength(rec, 2), stored);
            if (!fnt_SameColour(stored + CD_FOREGROUND, fg) || !fnt_SameColour(stored + CD_BACKGROUND, bg)) continue;
            if (bg[1] == 'g' && !fnt_SameColour(stored + CD_GRADIENT_END, colour + CD_GRADIENT_END)) continue;
            wr_i16(c.part[0], rid);  // an equal definition lends its id
            return 0;
        }
        for (i16 i = CD_FIRST_DEFINED_ID; i <= CD_LAST_DEFINED_ID && id == 0; ++i)
            if (!taken[i]) id = i;
        if (id == 0) return 1;  // every id is taken
    } else {
        old = fnt_FindDef(FNT_COLOURS, id);
    }

    u8 rec[FNT_MAX_RECORD + 2];
    memset(rec, 0, sizeof rec);
    if (fnt_LayOutPut(rec, old, c, CD_ID_LENGTH, CD_COLOUR_LENGTH, id) == 0) return 1;
    fnt_ClearColourHandles(rec, rd_i16(rec));

    i32 L = fnt_BuildBlock(FNT_COLOURS, old, rec, rd_i16(rec));
    if (L == 0) return 1;
    if (fnt_SetBlock(FNT_COLOURS, s_work, L) != 0) return 1;
    wr_i16(c.part[0], id);
    return 0;
}

i16 fnt_GetColourDef(u8* caller)
{
    CallerDef c;
    if (!fnt_OpenCaller(caller, &c)) return 1;
    i16 id = rd_i16(c.part[0]);
    if (id < 0 || id > 255) return 1;
    if (id < CD_FIRST_DEFINED_ID) {
        // Only the kind and red, green, blue of the two descriptors are
        // written: the caller's other bytes stay as they were.
        ColourDescriptor pair[2] = {};
        u8* bytes = reinterpret_cast<u8*>(pair);
        blk_CopyPart(bytes, (i32)sizeof pair, c.part[1], c.length[1]);
        i16 r = clr_GetRgbPair((ColourCode)id, pair);
        if (r == 0) fnt_CopyOut(c.part[1], c.length[1], bytes, (i32)sizeof pair, -1);
        return r;
    }
    u8* rec = fnt_FindDef(FNT_COLOURS, id);
    if (rec == nullptr) return 1;
    fnt_CopyOut(c.part[0], c.length[0], fnt_Part(rec, 1), fnt_PartLength(rec, 1), 0);
    fnt_CopyOut(c.part[1], c.length[1], fnt_Part(rec, 2), fnt_PartLength(rec, 2), 0);
    for (i32 d = 0; d <= CD_GRADIENT_END && d < c.length[1]; d += 8) c.part[1][d] = 0;  // cache handles stay inside
    fnt_CopyOut(c.part[2], c.length[2], fnt_Part(rec, 3), fnt_PartLength(rec, 3), ' ');
    return 0;
}

i16 fnt_DeleteColourDef(i16 id)
{
    if (id < CD_FIRST_DEFINED_ID) return 1;
    u8* rec = fnt_FindDef(FNT_COLOURS, id);
    if (rec == nullptr) return 1;
    return fnt_DeleteDefRecord(rec, FNT_COLOURS);
}

u8* fnt_GetColourDescriptor(u8 id, char side)
{
    u8* rec = fnt_FindDef(FNT_COLOURS, id);
    if (rec == nullptr) return nullptr;
    assert(fnt_PartLength(rec, 2) >= CD_MIN_COLOUR_LENGTH);
    u8* d = fnt_Part(rec, 2) + (side == 'f' ? CD_FOREGROUND : CD_BACKGROUND);
    d[0] = 0;
    return d;
}

// ---------------------------------------------------------------------------
// Font selection

// The current panel's default font id (0 when none is set or no panel is
// current).
static i16 fnt_PanelDefaultFont()
{
    const u8* header = pnl_CurHeaderBlock();
    const u8* geometry = pnl_CurGeometry();
    if (header == nullptr || geometry == nullptr) return 0;
    i32 geometry_length = rd_i16(header + 4);
    if (geometry_length < (i32)offsetof(PanelHeaderGeometry, font_id) + 2) return 0;
    return rd_i16(geometry + offsetof(PanelHeaderGeometry, font_id));
}

// Makes the current definition's font exist.
static void fnt_CreateCurrentFont()
{
    if (g_font.key != nullptr && g_font.key_length >= FK_HANDLE + 4 && rd_u32(g_font.key + FK_HANDLE) == 0)
        gf_CreateTableFont();
}

i16 fnt_SelectFont(i16 id)
{
    if (id == 0) id = fnt_PanelDefaultFont();
    if (id == 0) return gf_SelectStockFont('v');
    if (id == -1) return gf_SelectStockFont('f');
    if (id == -2) {
        u8* rec = static_cast<u8*>(hook_EditorFontRecord());
        if (rec == nullptr) return gf_SelectStockFont('v');
        fnt_SetDefParts(rec);
        i16 own = g_font.key_length >= 2 ? rd_i16(g_font.key + FK_ID) : 0;
        if (own == 0) return gf_SelectStockFont('v');
        if (own == -1) return gf_SelectStockFont('f');
        if (own <= -3 && own >= -8) return dc_SelectStockFont(own);
        if (own < -8) return gf_SelectStockFont('v');
        fnt_CreateCurrentFont();
        return 0;
    }
    if (id < 0) return id >= -8 ? dc_SelectStockFont(id) : gf_SelectStockFont('v');
    u8* rec = fnt_FindDef(FNT_FONTS, id);
    if (rec == nullptr) return gf_SelectStockFont('v');
    fnt_SetDefParts(rec);
    fnt_CreateCurrentFont();
    return 0;
}

// Builds the style definition from a style key, with the font handle given.
static void fnt_BuildStyleDef(const u8* key, u32 handle)
{
    u8* rec = s_styleDef;
    memset(rec, 0, sizeof s_styleDef);
    wr_i16(rec, FNT_STYLE_RECORD);
    wr_i16(rec + FD_LENGTHS, FD_LENGTH_BLOCK);
    wr_i16(rec + FD_LENGTHS + 2, FK_LENGTH);
    wr_i16(rec + FD_LENGTHS + 4, FS_LENGTH);
    wr_i16(rec + FD_LENGTHS + 6, FNT_STYLE_FAMILY);
    u8* k = rec + FD_PARTS;
    u8* s = k + FK_LENGTH;
    wr_i16(k + FK_HEIGHT, (i16)-rd_i16(key));
    wr_u32(k + FK_HANDLE, handle);
    i16 flags = rd_i16(key + 2);
    if (flags & 1) s[FS_WEIGHT] = 'b';
    if (flags & 2) s[FS_ITALIC] = 'y';
    if (flags & 4) s[FS_STRIKE] = 'y';
    if (flags & 8) s[FS_UNDERLINE] = 'y';
    memcpy(s + FS_LENGTH, key + 4, FNT_STYLE_FAMILY);
    fnt_SetDefParts(rec);
}

i16 fnt_SelectStyleFont(const u8* key)
{
    if (key == nullptr) return 1;
    for (StyleFontEntry& e : s_styleFonts) {
        if (e.used && memcmp(e.key, key, FNT_STYLE_KEY) != 0) continue;
        if (e.used) {
            fnt_BuildStyleDef(key, e.handle);
            return 0;
        }
        fnt_BuildStyleDef(key, 0);
        gf_CreateTableFont();
        u32 handle = rd_u32(g_font.key + FK_HANDLE);
        if (handle != 0) {  // a font that could not be created is tried again next time
            memcpy(e.key, key, FNT_STYLE_KEY);
            e.handle = handle;
            e.used = true;
        }
        return 0;
    }
    // Every cache entry holds another style: the stock font stands in rather
    // than a font that nothing would ever delete.
    gf_SelectStockFont('v');
    return 1;
}

// Deletes the fonts of the style-font cache and empties it.
static void fnt_FreeStyleFonts()
{
    for (StyleFontEntry& e : s_styleFonts) {
        if (e.used && e.handle != 0) {
            fnt_BuildStyleDef(e.key, e.handle);
            gf_DeleteFont(s_styleDef);
        }
        e = {};
    }
    if (g_font.record == s_styleDef) g_font = {};
}

i16 fnt_ReloadFonts()
{
    bool suppressed = s_loadSuppressed;
    s_loadSuppressed = true;
    gf_FreeAllFonts();
    fnt_FreeStyleFonts();
    fnt_DropTableBlock(FNT_FONTS);
    s_loadSuppressed = suppressed;
    return 0;
}
