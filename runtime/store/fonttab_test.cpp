// Font and colour tables: definitions put, got, deleted and matched; caller
// records that must be refused; tables read from fonts files that are old,
// damaged or empty; the font selection and the style-font cache; the table
// block from a caller buffer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/draw/draw.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"
#include "runtime/testkit.h"

namespace {

// Exercises the font and colour tables through their own calls, against a fonts file in a
// temporary directory. Small builders lay out caller records, stored definitions and whole table
// bodies byte by byte; the tests hand these to put, get and delete, or write them to the file for
// the tables to load. Copies of table memory taken before and after a call show whether it changed
// anything. The tables, the open panel files and the current font outlive a single test, so the
// fixture closes files and forgets both tables before and after it, and a test that needs the file
// read again must forget them itself.
typedef std::vector<u8> Bytes;

// A caller's font record: return field, length table {8, key, style, name},
// key block, style block, face name.
Bytes FontRec(i16 id, i16 width, i16 height, const std::string& style, const std::string& face,
              u32 handle = 0, i16 key_length = 16, i16 name_length = -1)
{
    // A negative name_length means the real length of the face. Passing a larger one leaves zero
    // bytes after the face, and a smaller one cuts it, so the length table and the buffer size
    // agree in both cases.
    if (name_length < 0) name_length = (i16)face.size();
    // With the default 16-byte key block the style block starts at 10 + 16 = 26 and the face at
    // 32, which is where the tests read got[26], got[27] and got[32].
    Bytes b(2 + 8 + key_length + 6 + name_length, 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], key_length);
    wr_i16(&b[6], 6);
    wr_i16(&b[8], name_length);
    u8* key = &b[10];
    // Each key field is written only when the key block is long enough to hold it, so that a
    // record with a key part of 0 or 1 bytes can be built without the id running into the style
    // block.
    if (key_length >= 2) wr_i16(key, id);
    if (key_length >= 4) wr_i16(key + 2, width);
    if (key_length >= 6) wr_i16(key + 4, height);
    if (key_length >= 10) wr_u32(key + 6, handle);
    // At most 6 style bytes are taken. A shorter string leaves the rest zero, so " b" sets only
    // the pitch and weight bytes.
    memcpy(&b[10 + key_length], style.data(), std::min<size_t>(style.size(), 6));
    memcpy(&b[16 + key_length], face.data(), std::min<size_t>(face.size(), (size_t)name_length));
    return b;
}

// Put writes the id it chose back into the caller's record, so this reads the answer after a put
// with id 0. The key block starts at 10 and the id is its first field.
i16 KeyId(const Bytes& rec) { return rd_i16(&rec[10]); }

// Bytes 1 to 6 of an 8-byte colour descriptor, in their stored order. Byte 0, the handle, and byte
// 7 are left out because they are not part of the colour a test asks for.
struct Desc {
    u8 kind, system, palette, r, g, b;
};

// Writes bytes 0 to 6 and leaves byte 7 as it was. For the descriptor at 12 this puts the kind at
// 13 and red, green and blue at 16, 17 and 18.
void PutDesc(u8* at, const Desc& d)
{
    at[0] = 0x77;  // a cache handle byte, which the table must never keep
    at[1] = d.kind;
    at[2] = d.system;
    at[3] = d.palette;
    at[4] = d.r;
    at[5] = d.g;
    at[6] = d.b;
}

// A system colour by its index.
Desc Sys(u8 index) { return {0, index, 0, 0, 0, 0}; }

const Desc kRed = {'r', 0, 0, 255, 0, 0};
const Desc kWhite = {'r', 0, 0, 255, 255, 255};
const Desc kBlue = {'r', 0, 0, 0, 0, 255};

// A caller's colour record: {8, 2, 24, name}, id, three descriptors, name.
Bytes ColourRec(i16 id, const Desc& fg, const Desc& bg, const Desc& end = {}, const std::string& name = "")
{
    // The id takes 10 and 11, then the foreground, background and gradient end descriptors start
    // at 12, 20 and 28, and the name at 36.
    Bytes b(2 + 8 + 2 + 24 + name.size(), 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], 2);
    wr_i16(&b[6], 24);
    wr_i16(&b[8], (i16)name.size());
    wr_i16(&b[10], id);
    PutDesc(&b[12], fg);
    PutDesc(&b[20], bg);
    PutDesc(&b[28], end);
    memcpy(&b[36], name.data(), name.size());
    return b;
}

i16 ColourId(const Bytes& rec) { return rd_i16(&rec[10]); }

// A stored definition record (its length counts itself).
Bytes StoredDef(i16 id, const Bytes& key_rest, const Bytes& style, const std::string& name, i16 key_length)
{
    // key_rest holds the key block from its width onward, because the id is passed separately; an
    // offset into key_rest is therefore 2 less than the one in the key block. key_length must be
    // at least 2, or the unsigned subtraction in the copy below wraps to a huge limit.
    Bytes r(10 + key_length + style.size() + name.size(), 0);
    wr_i16(&r[0], (i16)r.size());
    wr_i16(&r[2], 8);
    wr_i16(&r[4], key_length);
    wr_i16(&r[6], (i16)style.size());
    wr_i16(&r[8], (i16)name.size());
    wr_i16(&r[10], id);
    memcpy(&r[12], key_rest.data(), std::min<size_t>(key_rest.size(), (size_t)key_length - 2));
    memcpy(&r[10 + key_length], style.data(), style.size());
    memcpy(&r[10 + key_length + style.size()], name.data(), name.size());
    return r;
}

// A record body of the fonts file: i16 L (its own word counted), then the definitions.
Bytes TableBody(const std::vector<Bytes>& defs)
{
    Bytes b(2, 0);
    for (const Bytes& d : defs) b.insert(b.end(), d.begin(), d.end());
    // Written last, when the size is known. One 38-byte definition gives L = 40, since the length
    // word counts itself.
    wr_i16(&b[0], (i16)b.size());
    return b;
}

// Asking for the block loads the table if it is not in the heap yet, so this call can itself read
// the fonts file. The result is a copy, which stays valid when the table later moves; an absent
// block and an empty one both come back as an empty vector.
Bytes TableBytes(i16 type)
{
    i32 n = 0;
    u8* d = fnt_GetTableBlock(type, &n);
    return d ? Bytes(d, d + n) : Bytes();
}

// The whole font/colour object of the record heap.
Bytes HeapObject()
{
    // The font/colour object is the second one on the heap walk, and its first word is its total
    // length. Nothing is loaded here, unlike in TableBytes, so this can also show that a table has
    // not been read.
    u8* o = mem_HeapNext(mem_HeapNext(nullptr));
    return Bytes(o, o + rd_u16(o));
}

void CloseAllFiles()
{
    // pf_Close closes one file per call, and -1 ends the loop.
    while (pf_Close() != -1) {
    }
}

// Forgets both tables, as the end of a run does, so that the next use reads
// the fonts file again.
void ForgetTables()
{
    // This call drops the font block as well as freeing the GDI fonts, so only the colour block is
    // left to drop by hand.
    fnt_ReloadFonts();
    fnt_DropTableBlock(FNT_COLOURS);
}

// Gives each test an empty directory as the current one, so that the relative name of the fonts
// file resolves there, and restores the old directory afterwards.
class FontTable : public testing::Test {
protected:
    std::string dir;
    char old_dir[MAX_PATH] = {};

    void SetUp() override
    {
        GetCurrentDirectoryA(MAX_PATH, old_dir);
        dir = tk_TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        SetCurrentDirectoryA(dir.c_str());
        // The prefix becomes the extension of the fonts file, which is why the tests write and
        // read "fonts.WTN". It has to be set before a table is used for the first time.
        prg_SetPrefix("WTN");
        CloseAllFiles();
        ForgetTables();
    }
    void TearDown() override
    {
        // The order matters: the files are closed before the directory is removed, a read-only
        // attribute is lifted because Windows will not delete such a file, and the current
        // directory is left because Windows will not remove a directory that is current.
        ForgetTables();
        CloseAllFiles();
        SetFileAttributesA((dir + "fonts.WTN").c_str(), FILE_ATTRIBUTE_NORMAL);
        SetCurrentDirectoryA(old_dir);
        tk_RemoveDir(dir);
    }

    // Writes the fonts file with these records through the panel-file store.
    void WriteFontsFile(const std::vector<std::pair<std::string, Bytes>>& records)
    {
        Bytes open = ptk::OpenFileBlock("fonts.WTN", "w ");
        ASSERT_EQ(pf_Create(open.data()), 0);
        for (const auto& r : records) ASSERT_EQ(pf_Write(ptk::N8(r.first).c_str(), r.second.data(), (i32)r.second.size()), 0);
        ASSERT_EQ(pf_Close(), 0);
    }
};

// ---------------------------------------------------------------------------
// Font definitions

TEST_F(FontTable, FontsArePutGotReplacedAndDeleted)
{
    Bytes a = FontRec(0, 8, 16, "f", "Courier New");
    ASSERT_EQ(fnt_PutFontDef(a.data()), 0);
    EXPECT_EQ(KeyId(a), 1);
    Bytes b = FontRec(0, 7, 14, " b", "Arial");
    ASSERT_EQ(fnt_PutFontDef(b.data()), 0);
    EXPECT_EQ(KeyId(b), 2);

    // The '?' characters fill a 12-byte name part, so that what the get writes there can be told
    // from what it leaves alone.
    Bytes got = FontRec(2, 0, 0, "", std::string(12, '?'));
    ASSERT_EQ(fnt_GetFontDef(got.data()), 0);
    EXPECT_EQ(rd_i16(&got[12]), 7);
    EXPECT_EQ(rd_i16(&got[14]), 14);
    EXPECT_EQ(got[27], 'b');
    // The 5 letters of "Arial" are stored as 6 bytes, the name length being kept even with a NUL.
    // The get copies those 6 and fills the other 6 of the caller's 12 with blanks.
    EXPECT_EQ(std::string((char*)&got[32], 12), std::string("Arial\0", 6) + std::string(6, ' '));

    // A replacement with a longer face grows the stored name.
    Bytes c = FontRec(2, 9, 18, "", "Times New Roman");
    ASSERT_EQ(fnt_PutFontDef(c.data()), 0);
    // The 15 letters are stored as 16 bytes, and only the 15 letters are compared below.
    Bytes again = FontRec(2, 0, 0, "", std::string(16, ' '));
    ASSERT_EQ(fnt_GetFontDef(again.data()), 0);
    EXPECT_EQ(rd_i16(&again[12]), 9);
    EXPECT_EQ(std::string((char*)&again[32], 15), "Times New Roman");

    EXPECT_EQ(fnt_DeleteFontDef(1), 0);
    Bytes gone = FontRec(1, 0, 0, "", "");
    EXPECT_EQ(fnt_GetFontDef(gone.data()), 1);
    EXPECT_EQ(fnt_DeleteFontDef(1), 1);
    EXPECT_EQ(fnt_DeleteFontDef(0), 1);
    // The freed id is the lowest free one again.
    Bytes d = FontRec(0, 5, 5, "", "Tahoma");
    ASSERT_EQ(fnt_PutFontDef(d.data()), 0);
    EXPECT_EQ(KeyId(d), 1);
}

TEST_F(FontTable, IdZeroFindsAnEqualFontOrTheLowestFreeId)
{
    Bytes base = FontRec(0, 8, 16, "fbyny", "Arial");
    ASSERT_EQ(fnt_PutFontDef(base.data()), 0);
    ASSERT_EQ(KeyId(base), 1);
    Bytes three = FontRec(3, 1, 1, "", "Three");
    ASSERT_EQ(fnt_PutFontDef(three.data()), 0);

    // The order of the cases matters, because each definition that is stored uses up an id. Ids 1
    // and 3 are taken at the start, so the first unequal font gets 2 and the next ones 4, 5, 6 and
    // 7. An expected id of 1 means that the record matched the base font: character set, handle
    // and trailing padding do not count, but a face that is merely longer or shorter does.
    struct Case {
        const char* what;
        Bytes rec;
        i16 id;  // the id that comes back
    } cases[] = {
        {"same", FontRec(0, 8, 16, "fbyny", "Arial"), 1},
        {"charset differs", FontRec(0, 8, 16, std::string("fbyny\x02", 6), "Arial"), 1},
        {"face padded with blanks", FontRec(0, 8, 16, "fbyny", "Arial     "), 1},
        {"face padded with NULs", FontRec(0, 8, 16, "fbyny", std::string("Arial\0\0\0", 8)), 1},
        {"handle differs", FontRec(0, 8, 16, "fbyny", "Arial", 0x1234), 1},
        {"width differs", FontRec(0, 9, 16, "fbyny", "Arial"), 2},
        {"height differs", FontRec(0, 8, -16, "fbyny", "Arial"), 4},
        {"underline differs", FontRec(0, 8, 16, "fbynn", "Arial"), 5},
        {"face differs", FontRec(0, 8, 16, "fbyny", "Arial Black"), 6},
        {"face is a prefix", FontRec(0, 8, 16, "fbyny", "Aria"), 7},
    };
    // Taken by reference because the put writes the id into the record.
    for (Case& c : cases) {
        Bytes before = TableBytes(FNT_FONTS);
        ASSERT_EQ(fnt_PutFontDef(c.rec.data()), 0) << c.what;
        EXPECT_EQ(KeyId(c.rec), c.id) << c.what;
        if (c.id == 1) {
            // Comparing the bytes also shows that the stored font did not take over the character
            // set or handle of the record that matched it.
            EXPECT_EQ(TableBytes(FNT_FONTS), before) << c.what << ": nothing may be stored";
        }
    }
}

TEST_F(FontTable, PutNeverKeepsACallersFontHandle)
{
    HFONT foreign = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    ASSERT_NE(foreign, nullptr);
    // The cast to 32 bits loses nothing, as Windows keeps only the low 32 bits of a GDI handle
    // significant, in 64-bit processes too.
    Bytes a = FontRec(4, 8, 16, "", "Arial", (u32)(uintptr_t)foreign);
    ASSERT_EQ(fnt_PutFontDef(a.data()), 0);
    Bytes got = FontRec(4, 0, 0, "", "");
    ASSERT_EQ(fnt_GetFontDef(got.data()), 0);
    EXPECT_EQ(rd_u32(&got[16]), 0u) << "the caller's handle went into the table";

    // The engine's own font, created on selection, goes when the definition
    // is replaced; the caller's font is never touched.
    ASSERT_EQ(fnt_SelectFont(4), 0);
    // The same record can be used for several gets, since its id stays 4. Offset 16 is the handle
    // field, 6 bytes into the key block.
    ASSERT_EQ(fnt_GetFontDef(got.data()), 0);
    HFONT own = (HFONT)(uintptr_t)rd_u32(&got[16]);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, foreign);
    // An explicit id replaces the definition under it. Only the height changes, from 16 to 20, so
    // a font made for the old definition no longer fits.
    Bytes changed = FontRec(4, 8, 20, "", "Arial", (u32)(uintptr_t)foreign);
    ASSERT_EQ(fnt_PutFontDef(changed.data()), 0);
    ASSERT_EQ(fnt_GetFontDef(got.data()), 0);
    EXPECT_EQ(rd_u32(&got[16]), 0u);
    // GetObjectType answers 0 for a handle that no longer names an object, which is how a deleted
    // font is recognised here.
    EXPECT_EQ(GetObjectType(own), 0u) << "the replaced definition's font was not deleted";
    EXPECT_EQ(GetObjectType(foreign), (DWORD)OBJ_FONT);

    // The next selection makes a font of the new size.
    ASSERT_EQ(fnt_SelectFont(4), 0);
    ASSERT_EQ(fnt_GetFontDef(got.data()), 0);
    EXPECT_NE(rd_u32(&got[16]), 0u);
    EXPECT_NE(rd_u32(&got[16]), (u32)(uintptr_t)foreign);
    // The test made this font and still owns it, so it has to delete it.
    DeleteObject(foreign);
}

TEST_F(FontTable, EveryFontIdTakenAnswersOne)
{
    for (i16 i = 1; i <= 500; ++i) {
        // The widths 1 to 500 keep the definitions unequal, so none matches an earlier one and the
        // put with width i gets id i.
        Bytes r = FontRec(0, i, 16, "", "A");
        ASSERT_EQ(fnt_PutFontDef(r.data()), 0) << i;
        ASSERT_EQ(KeyId(r), i);
    }
    Bytes before = TableBytes(FNT_FONTS);
    Bytes more = FontRec(0, 999, 16, "", "A");
    EXPECT_EQ(fnt_PutFontDef(more.data()), 1);
    // The id field stays 0 on refusal, so a caller can tell that no id was given.
    EXPECT_EQ(KeyId(more), 0);
    EXPECT_EQ(TableBytes(FNT_FONTS), before);
    // An equal definition is still found.
    Bytes same = FontRec(0, 250, 16, "", "A");
    EXPECT_EQ(fnt_PutFontDef(same.data()), 0);
    EXPECT_EQ(KeyId(same), 250);
}

// ---------------------------------------------------------------------------
// Colour definitions

TEST_F(FontTable, ColoursArePutMatchedGotAndDeleted)
{
    // System-colour pairs have fixed ids and are not stored.
    struct Pair {
        u8 fg, bg;
        i16 id;
    } pairs[] = {{1, 2, 1}, {3, 4, 2}, {5, 6, 3}};
    for (const Pair& p : pairs) {
        Bytes r = ColourRec(0, Sys(p.fg), Sys(p.bg));
        ASSERT_EQ(fnt_PutColourDef(r.data()), 0);
        EXPECT_EQ(ColourId(r), p.id);
    }
    // The three puts above answered from the fixed pairs alone. An id from 11 upward appears only
    // once a definition is stored.
    EXPECT_TRUE(TableBytes(FNT_COLOURS).empty());

    Bytes red = ColourRec(0, kRed, kWhite, {}, "RED ");
    ASSERT_EQ(fnt_PutColourDef(red.data()), 0);
    EXPECT_EQ(ColourId(red), 11);
    Bytes blue = ColourRec(0, kBlue, kWhite);
    ASSERT_EQ(fnt_PutColourDef(blue.data()), 0);
    EXPECT_EQ(ColourId(blue), 12);

    // Equal colours lend their id and store nothing; the handle byte and the
    // unused gradient end do not count.
    Bytes before = TableBytes(FNT_COLOURS);
    // The red gradient end and the other name do not prevent the match with id 12, because the
    // white background is of kind 'r' and the end only counts for a background of kind 'g'.
    Bytes same = ColourRec(0, kBlue, kWhite, kRed, "OTHER NAME");
    ASSERT_EQ(fnt_PutColourDef(same.data()), 0);
    EXPECT_EQ(ColourId(same), 12);
    EXPECT_EQ(TableBytes(FNT_COLOURS), before);

    // A gradient background compares its other end too.
    Desc grad = {'g', 0, 0, 10, 20, 30};
    Bytes g1 = ColourRec(0, kRed, grad, {'h', 0, 0, 1, 2, 3});
    ASSERT_EQ(fnt_PutColourDef(g1.data()), 0);
    EXPECT_EQ(ColourId(g1), 13);
    // Differs from the record before only in the last blue byte of the gradient end, 4 instead of
    // 3, which is enough for a new id 14. The third record repeats the first and gets 13 back.
    Bytes g2 = ColourRec(0, kRed, grad, {'h', 0, 0, 1, 2, 4});
    ASSERT_EQ(fnt_PutColourDef(g2.data()), 0);
    EXPECT_EQ(ColourId(g2), 14);
    Bytes g3 = ColourRec(0, kRed, grad, {'h', 0, 0, 1, 2, 3});
    ASSERT_EQ(fnt_PutColourDef(g3.data()), 0);
    EXPECT_EQ(ColourId(g3), 13);

    // PutDesc sets the handle byte of this record to 0x77 as well, so the 0 found at 12 after the
    // get was written by the get.
    Bytes got = ColourRec(11, {}, {}, {}, "??????");
    ASSERT_EQ(fnt_GetColourDef(got.data()), 0);
    EXPECT_EQ(got[12], 0) << "a cache handle byte came out of the table";
    EXPECT_EQ(got[13], 'r');
    EXPECT_EQ(got[16], 255);
    // The stored name is the 4 bytes "RED "; the remaining 2 of the caller's 6 are filled with
    // blanks.
    EXPECT_EQ(std::string((char*)&got[36], 6), "RED   ");

    u8* bg = fnt_GetColourDescriptor(12, 'b');
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg[0], 0);
    EXPECT_EQ(bg[4], 255);
    u8* fg = fnt_GetColourDescriptor(12, 'f');
    ASSERT_NE(fg, nullptr);
    EXPECT_EQ(fg[6], 255);
    EXPECT_EQ(fnt_GetColourDescriptor(99, 'f'), nullptr);

    // Built-in colours answer as RGB pairs; code 6 has none.
    // Only the kind and the red, green, blue bytes are written; the caller's
    // other bytes stay as they were.
    Bytes builtin = ColourRec(3, {'t', 9, 8, 0, 0, 0}, {'t', 7, 6, 0, 0, 0});
    builtin[19] = 0x55;
    EXPECT_EQ(fnt_GetColourDef(builtin.data()), 0);
    EXPECT_EQ(builtin[13], 'r');
    EXPECT_EQ(builtin[21], 'r');
    COLORREF menu_text = GetSysColor(COLOR_MENUTEXT), menu = GetSysColor(COLOR_MENU);
    EXPECT_EQ(RGB(builtin[16], builtin[17], builtin[18]), menu_text);
    EXPECT_EQ(RGB(builtin[24], builtin[25], builtin[26]), menu);
    // Offsets 12 to 19 are the foreground descriptor and 20 onward the background: handle, system
    // and palette bytes of both, and the foreground's last byte. The second array holds the value
    // each had before the call.
    const int kept[] = {12, 14, 15, 19, 20, 22, 23};
    const u8 was[] = {0x77, 9, 8, 0x55, 0x77, 7, 6};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(builtin[kept[i]], was[i]) << "byte " << kept[i];
    Bytes custom = ColourRec(6, {}, {});
    EXPECT_EQ(fnt_GetColourDef(custom.data()), 1);

    EXPECT_EQ(fnt_DeleteColourDef(5), 1);
    EXPECT_EQ(fnt_DeleteColourDef(40), 1);
    EXPECT_EQ(fnt_DeleteColourDef(12), 0);
    Bytes gone = ColourRec(12, {}, {});
    EXPECT_EQ(fnt_GetColourDef(gone.data()), 1);

    // An explicit id replaces; the lowest free id is taken next.
    Bytes explicit20 = ColourRec(20, kWhite, kRed);
    ASSERT_EQ(fnt_PutColourDef(explicit20.data()), 0);
    // Ids 11, 13, 14 and 20 are in use at this point, so the lowest free one is 12, which was
    // deleted above.
    Bytes next = ColourRec(0, kWhite, kBlue);
    ASSERT_EQ(fnt_PutColourDef(next.data()), 0);
    EXPECT_EQ(ColourId(next), 12);
    Bytes replace = ColourRec(20, kBlue, kBlue);
    ASSERT_EQ(fnt_PutColourDef(replace.data()), 0);
    EXPECT_EQ(fnt_GetColourDescriptor(20, 'f')[6], 255);
}

TEST_F(FontTable, EveryColourIdTakenAnswersOne)
{
    for (int i = 11; i <= 250; ++i) {
        // The red byte equals the id, which keeps the 240 definitions unequal; 250 still fits in a
        // byte.
        Bytes r = ColourRec(0, {'r', 0, 0, (u8)i, 1, 2}, kWhite);
        ASSERT_EQ(fnt_PutColourDef(r.data()), 0) << i;
        ASSERT_EQ(ColourId(r), i);
    }
    Bytes before = TableBytes(FNT_COLOURS);
    Bytes more = ColourRec(0, {'r', 0, 0, 1, 1, 1}, kRed);
    EXPECT_EQ(fnt_PutColourDef(more.data()), 1);
    EXPECT_EQ(ColourId(more), 0);
    EXPECT_EQ(TableBytes(FNT_COLOURS), before);
    EXPECT_EQ(fnt_GetColourDescriptor(251, 'f'), nullptr) << "the editor's ids are never allocated";
}

// ---------------------------------------------------------------------------
// Refused caller records

TEST_F(FontTable, BadCallerRecordsAnswerOneAndChangeNothing)
{
    // Both tables get one entry, so that the heap object has content of both kinds that a refused
    // put could damage.
    Bytes keep = FontRec(0, 8, 16, "", "Arial");
    ASSERT_EQ(fnt_PutFontDef(keep.data()), 0);
    Bytes keepc = ColourRec(0, kRed, kBlue);
    ASSERT_EQ(fnt_PutColourDef(keepc.data()), 0);

    // Both helpers take the record by value and return a changed copy, so the good records stay
    // intact for the next case.
    auto with = [](Bytes b, size_t at, i16 v) {
        wr_i16(&b[at], v);
        return b;
    };
    auto set = [](Bytes b, size_t at, u8 v) {
        b[at] = v;
        return b;
    };
    Bytes font = FontRec(0, 8, 16, "", "Arial");
    Bytes colour = ColourRec(0, kRed, kWhite);
    // Offsets 2, 4, 6 and 8 are the length table: its own size, then the key or id, style or
    // colour, and name lengths. 13, 21 and 29 are the three colour kinds. The gradient end's kind
    // is checked even though this background is no gradient, while the match of equal colours
    // ignores it.
    struct Case {
        const char* what;
        bool is_font;
        Bytes rec;
    } cases[] = {
        {"odd table length", true, with(font, 2, 7)},
        {"table length 0", true, with(font, 2, 0)},
        {"negative part length", true, with(font, 8, -4)},
        {"key block without an id", true, FontRec(0, 0, 0, "", "Arial", 0, 1)},
        {"no key block", true, FontRec(0, 0, 0, "", "Arial", 0, 0)},
        {"font id 501", true, FontRec(501, 8, 16, "", "Arial")},
        {"font id -1", true, FontRec(-1, 8, 16, "", "Arial")},
        {"face name without an end", true, FontRec(0, 8, 16, "", std::string(40, 'X'))},
        {"name part too long", true, FontRec(0, 8, 16, "", "Arial", 0, 16, 2000)},
        {"colour id 5", false, ColourRec(5, kRed, kWhite)},
        {"colour id 251 (the editor's)", false, ColourRec(251, kRed, kWhite)},
        {"colour id 300", false, ColourRec(300, kRed, kWhite)},
        {"colour id -3", false, ColourRec(-3, kRed, kWhite)},
        {"unknown foreground kind", false, set(colour, 13, 'q')},
        {"unknown background kind", false, set(colour, 21, '?')},
        {"unknown gradient end kind", false, set(colour, 29, 'z')},
        {"palette index 16", false, ColourRec(0, {'t', 0, 16, 0, 0, 0}, kWhite)},
        {"system index 15", false, ColourRec(0, Sys(15), kWhite)},
        {"colour without an id part", false, with(colour, 4, 0)},
    };
    // The whole object is compared, so a change to the other table or to the block lengths is
    // caught as well.
    Bytes before = HeapObject();
    for (Case& c : cases) {
        Bytes rec = c.rec;
        i16 r = c.is_font ? fnt_PutFontDef(rec.data()) : fnt_PutColourDef(rec.data());
        EXPECT_EQ(r, 1) << c.what;
        EXPECT_EQ(HeapObject(), before) << c.what;
    }
    EXPECT_EQ(fnt_PutFontDef(nullptr), 1);
    EXPECT_EQ(fnt_PutColourDef(nullptr), 1);
    EXPECT_EQ(fnt_GetFontDef(nullptr), 1);
    EXPECT_EQ(fnt_GetColourDef(nullptr), 1);
    EXPECT_EQ(HeapObject(), before);
}

// ---------------------------------------------------------------------------
// Tables from the fonts file

TEST_F(FontTable, OldTenByteKeysAreWidenedWithTheHandleCleared)
{
    // These 8 bytes and the id make up the 10-byte key: id, width, height and handle, with no
    // letter spacing yet.
    Bytes old_rest = {8, 0, 16, 0, 0x34, 0x12, 0, 0};  // width 8, height 16, a stale handle
    Bytes old_def = StoredDef(3, old_rest, {'f', 0, 0, 0, 0, 0}, "Courier ", 10);
    Bytes new_rest(14, 0);
    // Offsets in new_rest leave out the id, so 0 is the width and 4 the handle.
    wr_i16(&new_rest[0], 7);
    wr_u32(&new_rest[4], 0x5678);
    Bytes new_def = StoredDef(4, new_rest, {0, 'b', 0, 0, 0, 0}, "Arial ", 16);
    WriteFontsFile({{"fontsrec", TableBody({old_def, new_def})}});

    // Freeing the fonts of a table not read yet does not read it.
    Bytes unread = HeapObject();
    ASSERT_EQ(gf_FreeAllFonts(), 0);
    EXPECT_EQ(HeapObject(), unread);

    Bytes table = TableBytes(FNT_FONTS);
    // The old definition is 10 + 10 + 6 + 8 = 34 bytes and grows by 2 to 36, as its key block is
    // widened from 10 to 12. The new one stays at 38, making 74 in all, without the block's length
    // word.
    ASSERT_EQ(table.size(), old_def.size() + 2 + new_def.size());
    // The record length and the key length have to grow together, or the walk to the next
    // definition would land in the wrong place. Offset 16 is the handle and 20 the letter spacing
    // that the widening added.
    EXPECT_EQ(rd_i16(&table[0]), (i16)(old_def.size() + 2));
    EXPECT_EQ(rd_i16(&table[4]), 12);
    EXPECT_EQ(rd_u32(&table[10 + 6]), 0u);
    EXPECT_EQ(rd_i16(&table[10 + 10]), 0);

    Bytes got = FontRec(3, 0, 0, "", std::string(8, ' '));
    ASSERT_EQ(fnt_GetFontDef(got.data()), 0);
    EXPECT_EQ(rd_i16(&got[12]), 8);
    EXPECT_EQ(rd_i16(&got[14]), 16);
    EXPECT_EQ(rd_u32(&got[16]), 0u);
    EXPECT_EQ(got[26], 'f');
    EXPECT_EQ(std::string((char*)&got[32], 8), "Courier ");
    Bytes got4 = FontRec(4, 0, 0, "", std::string(6, ' '));
    ASSERT_EQ(fnt_GetFontDef(got4.data()), 0);
    EXPECT_EQ(rd_i16(&got4[12]), 7);
    // A complete 16-byte key loses its handle on loading too, since a handle saved by another run
    // means nothing in this one.
    EXPECT_EQ(rd_u32(&got4[16]), 0u);
    EXPECT_EQ(got4[27], 'b');
    EXPECT_EQ(std::string((char*)&got4[32], 6), "Arial ");
}

TEST_F(FontTable, DamagedTableRecordsLoadAsEmptyTables)
{
    Bytes good = StoredDef(1, {8, 0, 16, 0}, Bytes(6, 0), "Arial ", 16);
    auto body = [&](std::vector<Bytes> defs) { return TableBody(defs); };
    auto with = [](Bytes b, size_t at, i16 v) {
        wr_i16(&b[at], v);
        return b;
    };
    Bytes two = body({good, StoredDef(2, {}, Bytes(6, 0), "B", 16)});
    // Both colour kinds are set to a valid one, so that a short colour part is refused for its
    // length alone. With a length of 10 the record is 22 bytes, and the background kind at 21 is
    // just inside it.
    auto colour_def = [](i16 colour_length) {
        Bytes c(12 + colour_length, 0);
        wr_i16(&c[0], (i16)c.size());
        wr_i16(&c[2], 8);
        wr_i16(&c[4], 2);
        wr_i16(&c[6], colour_length);
        wr_i16(&c[10], 11);
        c[13] = 'r';
        if (colour_length > 9) c[21] = 'r';
        return c;
    };
    Bytes colour = colour_def(24);
    Bytes odd_kind = colour;
    odd_kind[13] = 'q';
    // Offsets into a body are 2 higher than in a definition: 0 is the block length, 2 the record
    // length, 4 the length block, 8 the style length, 10 the name length and 12 the id. The short
    // block length is 2 + 38 = 40, exactly the end of the first definition; the table still counts
    // as damaged because the record holds more.
    struct Case {
        const char* what;
        const char* record;
        Bytes bytes;
    } cases[] = {
        {"block length beyond the record", "fontsrec", with(body({good}), 0, 200)},
        {"block length short of the record", "fontsrec", with(two, 0, (i16)(2 + good.size()))},
        {"negative block length", "fontsrec", with(body({good}), 0, -2)},
        {"one byte", "fontsrec", Bytes{1}},
        {"zero-length definition", "fontsrec", body({good, Bytes(10, 0)})},
        {"definition past the block", "fontsrec", with(two, 2 + good.size(), 300)},
        {"length block not 8", "fontsrec", with(body({good}), 4, 6)},
        {"parts that do not add up", "fontsrec", with(body({good}), 8, 7)},
        {"negative part", "fontsrec", with(body({good}), 10, -1)},
        {"font id 0", "fontsrec", with(body({good}), 12, 0)},
        {"font id 501", "fontsrec", with(body({good}), 12, 501)},
        {"colour of unknown kind", "colorrec", body({odd_kind})},
        {"colour part too short", "colorrec", body({colour_def(10)})},
    };
    for (Case& c : cases) {
        // The tables are forgotten so that the next use reads the file again, and the files are
        // closed because an open file may refuse deletion.
        ForgetTables();
        CloseAllFiles();
        DeleteFileA((dir + "fonts.WTN").c_str());
        WriteFontsFile({{c.record, c.bytes}});
        i16 type = std::string(c.record) == "fontsrec" ? FNT_FONTS : FNT_COLOURS;
        // Starts at -1 so that the 0 checked below must have been set by the call. The pointer is
        // not null either: a damaged record gives a present but empty table, not a missing one.
        i32 n = -1;
        EXPECT_NE(fnt_GetTableBlock(type, &n), nullptr) << c.what;
        EXPECT_EQ(n, 0) << c.what;
        EXPECT_EQ(pf_CurrentSlot(), -1) << c.what << ": the fonts file was left open";
    }
    // The good table itself loads.
    ForgetTables();
    DeleteFileA((dir + "fonts.WTN").c_str());
    WriteFontsFile({{"fontsrec", two}, {"colorrec", body({colour})}});
    // The block's data does not include the 2-byte length word, so 73 bytes in the file give 71
    // here.
    EXPECT_EQ(TableBytes(FNT_FONTS).size(), two.size() - 2);
    EXPECT_EQ(TableBytes(FNT_COLOURS).size(), colour.size());
}

TEST_F(FontTable, AnEmptyTableIsSavedSoDeletionsStayDeleted)
{
    Bytes a = FontRec(0, 8, 16, "", "Arial");
    ASSERT_EQ(fnt_PutFontDef(a.data()), 0);
    ASSERT_EQ(fnt_SaveTable(FNT_FONTS), 0);
    ForgetTables();
    // 10 bytes of lengths, a 16-byte key block and a 6-byte style block make 32, and "Arial" is
    // stored in 6.
    ASSERT_EQ(TableBytes(FNT_FONTS).size(), 32u + 6);

    ASSERT_EQ(fnt_DeleteFontDef(1), 0);
    // The empty table has to be written over the old record. If the save skipped it, the next load
    // would read the definition of the first save again.
    ASSERT_EQ(fnt_SaveTable(FNT_FONTS), 0);
    ForgetTables();
    i32 n = -1;
    EXPECT_NE(fnt_GetTableBlock(FNT_FONTS, &n), nullptr);
    EXPECT_EQ(n, 0) << "the deleted definition came back";
}

TEST_F(FontTable, TheFileCurrentBeforeStaysCurrentAndOpen)
{
    // The program's own panel file is current; another program file is open.
    Bytes mine = ptk::OpenFileBlock("mine.pan", "w ");
    ASSERT_EQ(pf_Create(mine.data()), 0);
    // Kept to show that the save, which has to create and open the fonts file, makes the same slot
    // current again afterwards.
    i16 slot = pf_CurrentSlot();
    Bytes a = FontRec(0, 8, 16, "", "Arial");
    ASSERT_EQ(fnt_PutFontDef(a.data()), 0);
    ASSERT_EQ(fnt_SaveTable(FNT_FONTS), 0);
    EXPECT_EQ(pf_CurrentSlot(), slot);
    EXPECT_EQ(std::string(pf_CurrentPath()), "mine.pan");

    // When the program has the fonts file open itself, it stays open.
    ASSERT_EQ(pf_Close(), 0);
    Bytes fonts = ptk::OpenFileBlock("fonts.WTN", "w ");
    ASSERT_EQ(pf_Open(fonts.data()), 0);
    // No colour was defined in this test, yet the save leaves a "colorrec" record, which is looked
    // up below.
    ASSERT_EQ(fnt_SaveTable(FNT_COLOURS), 0);
    ForgetTables();
    EXPECT_EQ(TableBytes(FNT_FONTS).size(), 38u);
    EXPECT_EQ(std::string(pf_CurrentPath()), "fonts.WTN");
    EXPECT_GT(pf_Find("colorrec"), 0);
    pf_Unlock();
}

TEST_F(FontTable, AFontsFileThatCannotBeOpenedIsNeverReplaced)
{
    // Not a panel file: a save must not create a new file over it.
    Bytes junk(100, 'j');
    ASSERT_TRUE(tk_WriteFile(dir + "fonts.WTN", junk));
    Bytes a = FontRec(0, 8, 16, "", "Arial");
    // This put is the first use of the table and meets the unreadable file; definitions can still
    // be made in memory.
    ASSERT_EQ(fnt_PutFontDef(a.data()), 0);
    EXPECT_NE(fnt_SaveTable(FNT_FONTS), 0);
    EXPECT_EQ(tk_ReadFile(dir + "fonts.WTN"), junk);
}

// ---------------------------------------------------------------------------
// Font selection

TEST_F(FontTable, SelectingTableFontsCreatesEachFontOnce)
{
    TableBytes(FNT_COLOURS);  // the colour block first: colour puts move the fonts
    for (i16 i = 1; i <= 40; ++i) {
        // The height 10 + i differs for each font, so no two definitions share a size.
        Bytes r = FontRec(i, 6 + i % 5, 10 + i, i % 2 ? "f" : " b", i % 3 ? "Arial" : "Courier New");
        ASSERT_EQ(fnt_PutFontDef(r.data()), 0);
    }
    // The first round makes every font (fitting a font to its cell may
    // make trial fonts too); later rounds find them in the table.
    i32 before = gf_CreatedFontCount();
    i32 first_round = 0;
    for (int round = 0; round < 5; ++round) {
        for (i16 i = 1; i <= 40; ++i) {
            ASSERT_EQ(fnt_SelectFont(i), 0);
            ASSERT_NE(g_font.key, nullptr);
            ASSERT_EQ(rd_i16(g_font.key), i);
            ASSERT_NE(rd_u32(g_font.key + FK_HANDLE), 0u);
        }
        // The exact number is not fixed, because of the trial fonts; it is only taken as the mark
        // that later rounds must not pass.
        if (round == 0) first_round = gf_CreatedFontCount() - before;
        // Each round stores a new colour, which lengthens the block in front and moves the font
        // definitions. The handles have to move with them, or the next round would create the
        // fonts again.
        Bytes c = ColourRec(0, {'r', 0, 0, (u8)round, 0, 0}, kWhite);
        ASSERT_EQ(fnt_PutColourDef(c.data()), 0);
    }
    EXPECT_GE(first_round, 40);
    EXPECT_EQ(gf_CreatedFontCount() - before, first_round) << "fonts were made again";
}

TEST_F(FontTable, TheCurrentFontFollowsItsDefinitionWhenTheTablesMove)
{
    // The colour block comes first, so colour changes move the font block.
    Bytes c0 = ColourRec(0, kRed, kWhite);
    ASSERT_EQ(fnt_PutColourDef(c0.data()), 0);
    Bytes a = FontRec(0, 8, 16, "", "Arial");
    ASSERT_EQ(fnt_PutFontDef(a.data()), 0);
    Bytes b = FontRec(0, 7, 14, "", "Tahoma");
    ASSERT_EQ(fnt_PutFontDef(b.data()), 0);
    ASSERT_EQ(fnt_SelectFont(2), 0);
    for (int i = 0; i < 20; ++i) {
        // Each pass adds a definition of 10 + 2 + 24 + 20 = 56 bytes, so the font block moves many
        // times while font 2 is current.
        Bytes c = ColourRec(0, {'r', 0, 0, (u8)i, 9, 9}, kWhite, {}, "A LONGER COLOUR NAME");
        ASSERT_EQ(fnt_PutColourDef(c.data()), 0);
    }
    // Font 1 lies before the current one in the same block, so this moves the current definition
    // within its own table as well.
    ASSERT_EQ(fnt_DeleteFontDef(1), 0);
    ASSERT_NE(g_font.record, nullptr);
    EXPECT_EQ(rd_i16(g_font.key), 2);
    EXPECT_EQ(std::string((char*)g_font.name, 6), "Tahoma");

    // When its definition goes, no table definition stays current.
    ASSERT_EQ(fnt_DeleteFontDef(2), 0);
    EXPECT_EQ(g_font.record, nullptr);
}

TEST_F(FontTable, StyleFontsAreCachedUpToTwenty)
{
    // Blanks fill the 30 characters of the family. A longer family would be copied past the end of
    // the 34 bytes.
    auto key = [](i16 size, i16 flags, const std::string& family) {
        Bytes k(34, ' ');
        wr_i16(&k[0], size);
        wr_i16(&k[2], flags);
        memcpy(&k[4], family.data(), family.size());
        return k;
    };
    i32 before = gf_CreatedFontCount();
    Bytes bold = key(12, 1, "Arial");
    ASSERT_EQ(fnt_SelectStyleFont(bold.data()), 0);
    // The size of the style key becomes a negative height, which stands for a character height and
    // not a cell height.
    EXPECT_EQ(rd_i16(g_font.key + FK_HEIGHT), -12);
    EXPECT_EQ(g_font.style[FS_WEIGHT], 'b');
    u32 handle = rd_u32(g_font.key + FK_HANDLE);
    EXPECT_NE(handle, 0u);
    ASSERT_EQ(fnt_SelectStyleFont(bold.data()), 0);
    EXPECT_EQ(rd_u32(g_font.key + FK_HANDLE), handle);
    // Selecting the same key twice created one font, so the second call was answered from the
    // cache.
    EXPECT_EQ(gf_CreatedFontCount() - before, 1);

    // The 19 sizes 9 to 27 join the bold font to fill the cache with 20. Size 12 occurs again, but
    // with the italic flag, so it is a different key.
    for (i16 i = 1; i < 20; ++i) {
        Bytes k = key((i16)(8 + i), 2, "Arial");
        ASSERT_EQ(fnt_SelectStyleFont(k.data()), 0) << i;
    }
    EXPECT_EQ(gf_CreatedFontCount() - before, 20);
    Bytes one_more = key(40, 0, "Arial");
    // The 21st key is refused with 1 and no font is made for it; an entry in use is not given up
    // to make room.
    EXPECT_EQ(fnt_SelectStyleFont(one_more.data()), 1);
    EXPECT_EQ(gf_CreatedFontCount() - before, 20) << "a style font outside the cache would never be deleted";

    // The end of the run deletes them.
    fnt_ReloadFonts();
    EXPECT_EQ(GetObjectType((HGDIOBJ)(uintptr_t)handle), 0u);
}

// ---------------------------------------------------------------------------
// Table blocks from a caller buffer

TEST_F(FontTable, ACallerFontBlockReplacesTheTableAndKeepsTheColours)
{
    for (i16 i = 1; i <= 5; ++i) {
        Bytes r = FontRec(0, i, 16, "", "Arial");
        ASSERT_EQ(fnt_PutFontDef(r.data()), 0);
    }
    // The colours are stored after the fonts here, so a font block of another length has to move
    // them without changing their bytes.
    Bytes c = ColourRec(0, kRed, kBlue, {}, "AFTER ");
    ASSERT_EQ(fnt_PutColourDef(c.data()), 0);
    Bytes colours = TableBytes(FNT_COLOURS);

    // One definition of 10 + 10 + 6 + 4 = 30 bytes replaces five of 38, and its 10-byte key block
    // also makes the put widen it.
    Bytes shorter = TableBody({StoredDef(9, {3, 0, 4, 0}, Bytes(6, 0), "Old ", 10)});
    ASSERT_EQ(fnt_PutTableBlock(shorter.data(), FNT_FONTS), 0);
    Bytes fonts = TableBytes(FNT_FONTS);
    // The length word goes (- 2) and the widened key block adds as much (+ 2), so the two sizes
    // are equal by coincidence of the numbers.
    ASSERT_EQ(fonts.size(), shorter.size() - 2 + 2);
    EXPECT_EQ(rd_i16(&fonts[10]), 9);
    EXPECT_EQ(rd_i16(&fonts[4]), 12);
    EXPECT_EQ(TableBytes(FNT_COLOURS), colours);
    Bytes got = ColourRec(11, {}, {}, {}, "      ");
    ASSERT_EQ(fnt_GetColourDef(got.data()), 0);
    EXPECT_EQ(std::string((char*)&got[36], 6), "AFTER ");

    // A damaged buffer changes nothing.
    Bytes before = HeapObject();
    Bytes bad = shorter;
    // Offset 2 is the record length of the only definition; 400 reaches far past the block length
    // of 32.
    wr_i16(&bad[2], 400);
    EXPECT_EQ(fnt_PutTableBlock(bad.data(), FNT_FONTS), 1);
    EXPECT_EQ(fnt_PutTableBlock(shorter.data(), 3), 1);
    EXPECT_EQ(fnt_PutTableBlock(nullptr, FNT_FONTS), 1);
    EXPECT_EQ(HeapObject(), before);
}

}  // namespace
