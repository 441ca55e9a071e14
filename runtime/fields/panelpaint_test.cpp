// Panel painting and header definitions: header records put and got back,
// malformed caller lengths, growth of the header, swapping two panels out
// and back, the paint order probed as pixels, and the scroll margins.
#include "runtime/fields/panelpaint.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/rtsettings.h"
#include "runtime/store/winlist.h"

namespace {

// A caller's header record: table {table, p1, p2, texts total, singles...},
// part 1, part 2 (the name at +0), the texts back to back.
struct Header {
    // Length in bytes of the length table, which is also its own first word. The table has room
    // for 15 words at 30 bytes: four for table, part 1, part 2 and texts total, then 11 single
    // text lengths.
    i16 table = 30;
    std::vector<u8> p1 = std::vector<u8>(48, 0);
    // Part 2 starts out as blanks rather than zeros, so a name shorter than 8 characters is
    // already padded.
    std::vector<u8> p2 = std::vector<u8>(76, ' ');
    std::vector<std::string> texts;  // texts 1.. in order
    i16 total = -1;                  // -1: the sum of the texts
    bool singles = true;             // give single text lengths

    // Lays the record out as i16 return field, length table, part 1, part 2, texts. With the
    // default sizes part 1 starts at byte 32, part 2 at 80 and the texts at 156. A table word is
    // written only when the table is long enough to hold it, so a short table does not spill into
    // part 1.
    std::vector<u8> Bytes() const
    {
        i32 sum = 0;
        for (const std::string& t : texts) sum += (i32)t.size();
        i16 tot = total >= 0 ? total : (i16)sum;
        // The buffer takes the larger of the declared total and the real sum, so a declared total
        // above the sum leaves zero bytes after the last text, and one below it still leaves room
        // for the copies.
        std::vector<u8> r(2 + table + p1.size() + p2.size() + (tot > sum ? tot : sum), 0);
        wr_i16(&r[2], table);
        if (table >= 4) wr_i16(&r[4], (i16)p1.size());
        if (table >= 6) wr_i16(&r[6], (i16)p2.size());
        if (table >= 8) wr_i16(&r[8], tot);
        // Text k has its length at table byte 2 * (4 + k), so the condition asks that the word
        // ends inside the table: with 30 bytes k = 10 is the last one that fits.
        for (size_t k = 0; singles && k < texts.size() && 2 * (4 + k + 1) <= (size_t)table; ++k)
            wr_i16(&r[2 + 2 * (4 + k)], (i16)texts[k].size());
        size_t at = 2 + table;
        memcpy(&r[at], p1.data(), p1.size());
        at += p1.size();
        memcpy(&r[at], p2.data(), p2.size());
        at += p2.size();
        for (const std::string& t : texts) {
            memcpy(&r[at], t.data(), t.size());
            at += t.size();
        }
        return r;
    }
};

// A well-formed record that the tests then alter. Its texts add up to 11 + 5 + 7 + 7 = 30 bytes;
// the empty strings keep their places, because a text is known by its position (title 2, message
// 6, keyword 8).
Header Named(const std::string& name)
{
    Header h;
    memcpy(h.p2.data(), ptk::N8(name).data(), 8);
    wr_i16(h.p1.data() + 0, 30);  // width
    wr_i16(h.p1.data() + 2, 8);   // height
    h.texts = {"Description", "Title", "", "", "", "Message", "", "Keyword"};
    return h;
}

class PanelPaint : public ftk::FieldPanel {};

// What a get into a record of the same layout gives back.
std::vector<u8> GetLike(const Header& h)
{
    // The copy keeps the same lengths but loses its contents: zeroed parts apart from the name,
    // and dots for texts. Whatever matches the put record afterwards was therefore written by the
    // get and not left over from the input.
    Header room = h;
    std::fill(room.p1.begin(), room.p1.end(), 0);
    std::fill(room.p2.begin(), room.p2.end(), 0);
    memcpy(room.p2.data(), h.p2.data(), 8);
    for (std::string& t : room.texts) t.assign(t.size(), '.');
    std::vector<u8> r = room.Bytes();
    EXPECT_EQ(cnv_GetPanelDefinition(r.data()), 0);
    return r;
}

// Round trip of one record through put and get, compared byte by byte. Two bytes are evened out
// first: the return field, and the repaint mark, which the put sets by itself.
TEST_F(PanelPaint, PutCreatesAPanelAndGetGivesTheSameRecordBack)
{
    Header h = Named("NEWPANEL");
    h.p1[10] = 7;  // some geometry
    h.p2[38] = 3;  // panel colour
    h.p2[75] = 0;  // a new panel is marked for a full repaint whatever the caller says
    std::vector<u8> put = h.Bytes();
    int before = ptk::ObjectCount();
    ASSERT_EQ(cnv_PutPanelDefinition(put.data(), nullptr), 0);
    EXPECT_EQ(ptk::ObjectCount(), before + 1);
    ASSERT_NE(pnl_Current(), nullptr);
    EXPECT_EQ(ptk::ObjectName(pnl_Current()), "NEWPANEL");
    EXPECT_NE(pnl_CurConverseArea(), nullptr);
    EXPECT_EQ(pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)], 1);
    std::vector<u8> got = GetLike(h);
    put[0] = got[0] = 0;  // the return field
    // The repaint mark is byte 75 of part 2, and part 2 starts at 2 + 30 + 48 = 80. The caller
    // gave 0 there, but the stored header has 1, so the expected record is changed to match.
    put[2 + 30 + 48 + 75] = 1;
    EXPECT_EQ(got, put);
}

TEST_F(PanelPaint, TheSameTextsAreConvertedOnPutAndOnGet)
{
    // The setting is cached, so the cache has to be dropped after the environment variable
    // changes, both here and when the variable is removed at the end. Otherwise later tests would
    // run with the conversion still on.
    SetEnvironmentVariableA("WTNIBM", "1");
    cfg_ForgetRuntimeSettings();
    Header h = Named("OEMTEXTS");
    // The same word in both code pages: u with diaeresis is 0x81 in the OEM page and 0xFC in the
    // ANSI page. Both take one byte, so conversion leaves the text lengths alone.
    const std::string oem = "Gr\x81n", ansi = "Gr\xFCn";
    h.texts = {oem, oem, oem, "", "", oem, "", oem};
    std::vector<u8> put = h.Bytes();
    ASSERT_EQ(cnv_PutPanelDefinition(put.data(), nullptr), 0);
    // What the panel must hold for texts 1 to 8: texts 1, 2, 6 and 8 are stored as ANSI, text 3
    // stays as the caller gave it. The get has to leave out the same text, or the round trip below
    // would differ.
    const char* expected[] = {"ansi", "ansi", "oem", "", "", "ansi", "", "ansi"};
    for (i16 n = 1; n <= 8; ++n) {
        i16 length = 0;
        const u8* t = pnl_CurHeaderText(n, &length);
        std::string stored = t != nullptr ? std::string(reinterpret_cast<const char*>(t), length) : std::string();
        std::string want = expected[n - 1] == std::string("ansi") ? ansi : expected[n - 1] == std::string("oem") ? oem : "";
        EXPECT_EQ(stored, want) << "text " << n;
    }
    std::vector<u8> got = GetLike(h);
    put[0] = got[0] = 0;
    put[2 + 30 + 48 + 75] = 1;
    EXPECT_EQ(got, put) << "every text comes back as the caller gave it";
    SetEnvironmentVariableA("WTNIBM", nullptr);
    cfg_ForgetRuntimeSettings();
}

TEST_F(PanelPaint, MalformedCallerLengthsAnswerOneAndChangeNothing)
{
    // One way to spoil a good record. The functions capture nothing, so they convert to plain
    // function pointers.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<u8>&);
    };
    // The spoilt words sit at fixed bytes of the record: table length at 2, part 1 at 4, texts
    // total at 8, first single length at 10. In the fourth case the total says 3 while the single
    // lengths add up to 30.
    const Case cases[] = {
        {"negative part 1", [](std::vector<u8>& r) { wr_i16(&r[4], -2); }},
        {"negative texts total", [](std::vector<u8>& r) { wr_i16(&r[8], -1); }},
        {"negative single text", [](std::vector<u8>& r) { wr_i16(&r[10], -5); }},
        {"singles beyond the total", [](std::vector<u8>& r) { wr_i16(&r[8], 3); }},
        {"odd table", [](std::vector<u8>& r) { wr_i16(&r[2], 29); }},
        {"table too short", [](std::vector<u8>& r) { wr_i16(&r[2], 4); }},
    };
    for (const Case& c : cases) {
        std::vector<u8> r = Named("BADPANEL").Bytes();
        c.spoil(r);
        // The count is taken again for each case, so a put that creates an object before it
        // rejects the record shows up under the case that caused it.
        int before = ptk::ObjectCount();
        EXPECT_EQ(cnv_PutPanelDefinition(r.data(), nullptr), 1) << c.what;
        EXPECT_EQ(ptk::ObjectCount(), before) << c.what;
        EXPECT_EQ(cnv_PutPanelDefinition(r.data(), pnl_Current()), 1) << c.what;
        EXPECT_EQ(cnv_GetPanelDefinition(r.data()), 1) << c.what;
    }
}

// Puts a text total 3 bytes above what the panel has room for and expects 4 bytes of growth, as
// the total is kept even. A panel with 40 text bytes gets a text of 43 and ends up with 44.
TEST_F(PanelPaint, GrowingTextsGrowThePanelByAnEvenCountAndKeepItsSections)
{
    LoadEmpty("GROW");
    u8* object = pnl_Current();
    i32 length = rd_i32(object);
    // The data length is kept in two places, the object head and the panel's length table. The
    // growth has to reach both as well as the object's own length.
    i32 data = rd_i32(object + PNL_DATA_LENGTH_OFS);
    i16 own_texts = rd_i16(pnl_CurHeaderBlock() + 8);
    // A copy and not a pointer, since the field section lies behind the header texts and is moved
    // when these grow.
    std::vector<u8> fields_before(pnl_CurSection(PSEC_FIELDS),
                                  pnl_CurSection(PSEC_FIELDS) + pnl_SectionLength(object, PSEC_FIELDS));
    Header h = Named("GROW");
    h.texts = {std::string(own_texts + 3, 'x')};
    std::vector<u8> r = h.Bytes();
    ASSERT_EQ(cnv_PutPanelDefinition(r.data(), pnl_Current()), 0);
    // Fetched again after the put, so the checks below hold even when growing moved the object.
    object = pnl_Current();
    EXPECT_EQ(rd_i32(object), length + 4);
    EXPECT_EQ(rd_i32(object + PNL_DATA_LENGTH_OFS), data + 4);
    EXPECT_EQ(rd_i32(pnl_CurLengthTable() + PLT_DATA_LENGTH_OFS), data + 4);
    EXPECT_EQ(rd_i16(pnl_CurHeaderBlock() + 8), own_texts + 4);
    std::vector<u8> fields_after(pnl_CurSection(PSEC_FIELDS),
                                 pnl_CurSection(PSEC_FIELDS) + pnl_SectionLength(object, PSEC_FIELDS));
    EXPECT_EQ(fields_after, fields_before);
    // The same put again grows nothing.
    ASSERT_EQ(cnv_PutPanelDefinition(r.data(), pnl_Current()), 0);
    // The 3 extra bytes now fit into the 4 that were added, so the second put finds enough room.
    EXPECT_EQ(rd_i32(pnl_Current()), length + 4);
}

// Both bodies are out at the same time before either is read back, so the swap file must keep them
// apart by their objects. The panels have different field counts, which makes a mix-up visible in
// length as well as in content.
TEST_F(PanelPaint, TwoPanelsSwappedOutComeBackIntact)
{
    ptk::PanelDesc a;
    a.name = "SWAPA";
    a.title = "first panel";
    a.fields = {{1, ' ', "alpha"}};
    ptk::PanelDesc b;
    b.name = "SWAPB";
    b.title = "second panel";
    b.fields = {{1, ' ', "bravo"}, {2, ' ', "charlie"}};
    Load(a);
    Load(b);
    // Looks the panel up on each call instead of keeping a pointer, because swapping out and in
    // may replace the object. The head is left out; the body runs up to the length held in the
    // object's first word.
    auto body = [](const char* name) {
        u8* o = pnl_FindLoaded(ptk::N8(name).c_str());
        return std::vector<u8>(o + PNL_OBJECT_HEAD, o + rd_i32(o));
    };
    std::vector<u8> body_a = body("SWAPA"), body_b = body("SWAPB");
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_FindLoaded(ptk::N8("SWAPA").c_str())), 0);
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_FindLoaded(ptk::N8("SWAPB").c_str())), 0);
    // A data length of 0 in the head is the mark of a swapped-out body. The head itself stays
    // loaded, so the panel can still be found by name.
    EXPECT_EQ(rd_i32(pnl_FindLoaded(ptk::N8("SWAPA").c_str()) + PNL_DATA_LENGTH_OFS), 0);
    EXPECT_EQ(cnv_SwapInPanelData(ptk::N8("SWAPA").c_str()), 0);
    EXPECT_EQ(cnv_SwapInPanelData(ptk::N8("SWAPB").c_str()), 0);
    EXPECT_EQ(body("SWAPA"), body_a);
    EXPECT_EQ(body("SWAPB"), body_b);
    EXPECT_EQ(cnv_SwapInPanelData(ptk::N8("NOSUCH").c_str()), 1);
}

// The order of the calls matters: removing controls and painting leave the body out, so they come
// first and still meet a swapped-out panel. The copy needs the body and brings it back.
TEST_F(PanelPaint, OperationsOnASwappedOutPanelSwapItInFirst)
{
    LoadEmpty("SWAPPED");
    std::vector<u8> before(pnl_Current() + PNL_OBJECT_HEAD, pnl_Current() + rd_i32(pnl_Current()));
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_Current()), 0);
    // The panel is looked up and selected anew, since the pointers of the current panel were set
    // before its body went away.
    pnl_Select(pnl_FindLoaded(ptk::N8("SWAPPED").c_str()));
    EXPECT_EQ(cnv_RemovePanelControls(ptk::N8("SWAPPED").c_str()), 4);
    EXPECT_EQ(cnv_PaintPanel(), 0);
    ASSERT_EQ(cnv_CopyPanelAs(ptk::N8("SWAPCOPY").c_str()), 0);
    // The body counted in `before` is data plus converse area, and the first word of that area is
    // its length. Subtracting it leaves the data length the copy must have.
    EXPECT_EQ(rd_i32(pnl_Current() + PNL_DATA_LENGTH_OFS), (i32)before.size() - rd_i16(pnl_CurConverseArea()));
    u8* original = pnl_FindLoaded(ptk::N8("SWAPPED").c_str());
    // The copy must leave the original swapped in and unchanged, converse area included.
    EXPECT_EQ(std::vector<u8>(original + PNL_OBJECT_HEAD, original + rd_i32(original)), before);
}

// --- Painting, probed as pixels --------------------------------------------

constexpr int kWidth = 400;
constexpr int kHeight = 240;
// Red 10, green 100, blue 200 in the pixel layout of the bitmap. A pixel that still has this value
// counts as not painted.
constexpr u32 kPrefill = 0x0A64C8;

// Fixture that sends the engine's drawing into a bitmap in memory, so tests can read single
// pixels. Load the panel first, then call Surface, then set the repaint marks and paint. The
// fixture owns the device context and the bitmap; the global engine_dc merely borrows the context
// until TearDown.
class PaintProbe : public ftk::FieldPanel {
protected:
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    u32* bits = nullptr;

    // Needs a current window, as it overwrites that window's cell size. With cells of 8 by 16
    // pixels, cell (row, column) starts at pixel (8 * column, 16 * row) and the surface holds 50
    // columns and 15 rows. A failed assertion ends this function but not the test that called it.
    void Surface()
    {
        u8* s = wl_CurState();
        ASSERT_NE(s, nullptr);
        wr_i16(s + WS_CELL_WIDTH, 8);
        wr_i16(s + WS_CELL_HEIGHT, 16);
        // The scaled sizes must agree with the cell size set above: 8 * 8 = 64 and 16 * 16 = 256.
        wr_u16(s + WS_DEVICE_WIDTH8, 64);
        wr_u16(s + WS_DEVICE_HEIGHT16, 256);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kWidth;
        // A negative height makes the bitmap top-down, so pixel (x, y) is at y * kWidth + x
        // without turning the rows round.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        bits = static_cast<u32*>(p);
        dc = CreateCompatibleDC(nullptr);
        // The bitmap that came with the context is kept, because ours can be deleted only after it
        // has been selected out again.
        old_bitmap = SelectObject(dc, bitmap);
        engine_dc = dc;
        // GDI may batch its drawing calls, so the batch is flushed before the pixels are touched
        // directly.
        GdiFlush();
        for (int k = 0; k < kWidth * kHeight; ++k) bits[k] = kPrefill;
    }

    void TearDown() override
    {
        // The engine lets go of the context before it is deleted, and the base class closes down
        // last. A test that never called Surface has a null dc and skips the release.
        engine_dc = nullptr;
        if (dc != nullptr) {
            SelectObject(dc, old_bitmap);
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
        ftk::FieldPanel::TearDown();
    }

    // Colour of one pixel as 0xRRGGBB. The top byte is masked off since GDI gives it no defined
    // value. The coordinates are not checked: x must stay below 400 and y below 240.
    u32 At(int x, int y)
    {
        GdiFlush();
        return bits[y * kWidth + x] & 0xFFFFFF;
    }

    bool Untouched()
    {
        GdiFlush();
        for (int k = 0; k < kWidth * kHeight; ++k)
            if ((bits[k] & 0xFFFFFF) != kPrefill) return false;
        return true;
    }

    // A COLORREF holds red in its low byte, a bitmap pixel holds blue there, so the two ends are
    // swapped: RGB(10, 100, 200) is 0xC8640A as a COLORREF and becomes 0x0A64C8.
    static u32 Dib(COLORREF c) { return (u32)GetRValue(c) << 16 | (u32)GetGValue(c) << 8 | GetBValue(c); }
};

TEST_F(PaintProbe, BackgroundLiesUnderTheFieldsAndAPartialPaintLeavesItAlone)
{
    LoadEmpty("PAINTED", {{offsetof(PanelHeaderAttributes, panel_colour), 2}});
    ftk::Def d;
    d.id = 1;
    d.row = 2;
    d.column = 3;
    d.width = 100;
    d.display_length = 10;
    d.text[2] = "FIELDVALUE";
    ASSERT_EQ(ftk::Put(d), 0);
    pnl_Select(pnl_FindLoaded(ptk::N8("PAINTED").c_str()));
    Surface();
    u32 back = Dib(clr_GetColourRef(2, 'b'));
    // With the window's own repaint mark off, the panel's pending mark is the one thing that asks
    // for a full paint. The paint must also clear it, which the second half of the test depends
    // on.
    wl_CurOptions()[WO_REPAINT_ALL] = 0;
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    ASSERT_EQ(cnv_PaintPanel(), 0);
    // Column 30, row 6 is well away from the field, which covers columns 3 to 12 of row 2.
    EXPECT_EQ(At(8 * 30, 16 * 6), back) << "background outside the field";
    // The field's cells carry its text: it was painted after the background.
    bool field_on_top = false;
    // The exact text pixels depend on the font, so one pixel that differs from the background
    // anywhere in the field's cells is enough.
    for (int y = 16 * 2; y < 16 * 3; ++y)
        for (int x = 8 * 3; x < 8 * 13; ++x)
            if (At(x, y) != back) field_on_top = true;
    EXPECT_TRUE(field_on_top) << "the field is painted over the background";
    EXPECT_EQ(pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)], 0);
    // Without the full-repaint mark the background is not painted again.
    GdiFlush();
    // Back to the prefill colour, so the next paint shows by itself what it draws.
    for (int k = 0; k < kWidth * kHeight; ++k) bits[k] = kPrefill;
    ASSERT_EQ(cnv_PaintPanel(), 0);
    EXPECT_EQ(At(8 * 30, 16 * 6), kPrefill);
}

// A static text item of `cells` blanks at (row, col) in colour `colour`, put
// through code 9 (numeric part: id, row, column, width, height, font; type
// part: colour, kind, alignment, flags).
static i32 PutStaticText(i16 row, i16 col, i16 cells, u8 colour)
{
    // The block is return field (2), length table (10), numeric part (12), type part (4) and then
    // the text, which puts colour at byte 24, kind at 25 and the first character at 28. Width is
    // in tenths of a column.
    std::vector<u8> b(2 + 10 + 12 + 4 + cells, 0);
    i16 table[5] = {10, 12, 4, cells, cells};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    i16 words[6] = {0, row, col, (i16)(cells * 10), 10, 0};
    for (int k = 0; k < 6; ++k) wr_i16(&b[12 + 2 * k], words[k]);
    b[24] = colour;
    b[25] = ' ';
    for (int k = 0; k < cells; ++k) b[28 + k] = ' ';
    return api_Call(9, b.data());
}

// The static covers columns 1 to 30 of row 2 and the field columns 5 to 14 of the same row. Were
// the static drawn last, its blanks would wipe out the field's text.
TEST_F(PaintProbe, FieldsArePaintedOverTheStaticsTheyOverlap)
{
    LoadEmpty("OVERLAP");
    ASSERT_EQ(PutStaticText(2, 1, 30, 2), 0);
    ftk::Def d;
    d.id = 1;
    d.row = 2;
    d.column = 5;
    d.width = 100;
    d.display_length = 10;
    d.text[2] = "FIELDVALUE";
    ASSERT_EQ(ftk::Put(d), 0);
    pnl_Select(pnl_FindLoaded(ptk::N8("OVERLAP").c_str()));
    Surface();
    wl_CurOptions()[WO_REPAINT_ALL] = 0;
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    ASSERT_EQ(cnv_PaintPanel(), 0);
    // Column 25 belongs to the static but not to the field. Since the static is blank, this pixel
    // gives its plain background colour for the comparisons below.
    const u32 static_back = At(8 * 25, 16 * 2 + 8);  // the static, away from the field
    EXPECT_NE(static_back, kPrefill) << "the static was drawn";
    EXPECT_NE(static_back, At(8 * 40, 16 * 6)) << "the static differs from the panel background";
    bool field_on_top = false;
    for (int y = 16 * 2; y < 16 * 3; ++y)
        for (int x = 8 * 5; x < 8 * 15; ++x)
            if (At(x, y) != static_back) field_on_top = true;
    EXPECT_TRUE(field_on_top) << "the field's text lies over the static";
}

TEST_F(PaintProbe, HiddenAndSwappedOutPanelsPaintNothing)
{
    LoadEmpty("HIDDEN", {{offsetof(PanelHeaderAttributes, flags69), PA69_HIDE}});
    Surface();
    // The repaint mark is set for both panels, so an untouched surface is due to the hidden or
    // swapped-out state and not to a paint that had nothing to do.
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    EXPECT_EQ(cnv_PaintPanel(), 0);
    EXPECT_TRUE(Untouched());
    LoadEmpty("SWAPPED");
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_Current()), 0);
    EXPECT_EQ(cnv_PaintPanel(ptk::N8("SWAPPED").c_str()), 0);
    EXPECT_TRUE(Untouched());
}

TEST_F(PaintProbe, DoubleLineCharacterIsAHorizontalLineOfItsWidth)
{
    LoadEmpty("LINES");
    Surface();
    // One byte without a terminating zero is enough, as length -1 makes the call take a single
    // line-drawing character. 0xCD is the double horizontal line in code page 437.
    const char ch[1] = {(char)0xCD};
    ASSERT_EQ(scr_DrawBoxLine(3, 2, 200, 10, ch, 4, -1, 0), 0);
    int first = -1, last = -1;
    // Columns are scanned from left to right, so the first hit gives the left edge and the last
    // hit the right edge. Looking through the row's 16 pixel lines makes the test independent of
    // where the two strokes lie.
    for (int x = 0; x < kWidth; ++x)
        for (int y = 16 * 3; y < 16 * 4; ++y)
            if (At(x, y) != kPrefill) {
                if (first < 0) first = x;
                last = x;
            }
    EXPECT_EQ(first, 8 * 2);
    // 200 tenths are 20 columns: starting at column 2 the line covers pixels 16 to 175.
    EXPECT_EQ(last, 8 * 22 - 1);
}

// --- Margins ------------------------------------------------------------

TEST_F(PanelPaint, MarginsFollowTheWindowSize)
{
    LoadEmpty("MARGINS");
    struct Case {
        i16 cw, ch, cols, rows, row_margin, col_margin;
    };
    // The nonzero margins equal 32 pixels divided by the cell size, rounded down: 32 / 16 = 2
    // rows, 32 / 8 = 4 columns, 32 / 10 = 3 columns. The sizes 11 and 12 columns, 5 and 6 rows,
    // and 3 and 4 rows stand on either side of the point where a margin drops to 0. The last case
    // shows that rows and columns are judged separately.
    const Case cases[] = {
        {8, 16, 80, 25, 2, 4},
        {8, 16, 11, 5, 0, 0},
        {8, 16, 12, 6, 2, 4},
        {10, 20, 40, 4, 1, 3},
        {10, 20, 40, 3, 0, 3},
    };
    for (const Case& c : cases) {
        u8* s = wl_CurState();
        wr_i16(s + WS_CELL_WIDTH, c.cw);
        wr_i16(s + WS_CELL_HEIGHT, c.ch);
        wr_i16(s + WS_VISIBLE_COLS, c.cols);
        wr_i16(s + WS_VISIBLE_ROWS, c.rows);
        EXPECT_EQ(scr_RowMargin(), c.row_margin) << c.cols << "x" << c.rows;
        EXPECT_EQ(scr_ColumnMargin(), c.col_margin) << c.cols << "x" << c.rows;
    }
}

// The calls build on each other: each starts from the scroll offset the one before it left, so
// their order cannot be changed without new expected values.
TEST_F(PanelPaint, ScrollIntoViewKeepsTheLookaheadRowsAndResetsAFittingPanel)
{
    LoadEmpty("SCROLLS");
    u8* s = wl_CurState();
    wr_i16(s + WS_CELL_WIDTH, 8);
    wr_i16(s + WS_CELL_HEIGHT, 16);
    wr_i16(s + WS_VISIBLE_COLS, 40);
    wr_i16(s + WS_VISIBLE_ROWS, 10);
    wr_i16(s + WS_VIRTUAL_COLS, 40);
    wr_i16(s + WS_VIRTUAL_ROWS, 30);
    wr_i16(s + WS_SCROLL_ROWS, 0);
    wr_i16(s + WS_SCROLL_COLS, 0);
    // Row 12 in a 10-row window: the row margin (2) stays visible below it.
    i16 result = scr_ScrollIntoView(12, 1, 0, "", 100);
    EXPECT_NE(result & 0x100, 0);
    // Rows count from 0, so at offset 5 rows 5 to 14 are visible: row 12 plus its 2 look-ahead
    // rows just fits, 12 + 2 - 9 = 5.
    EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), 5);
    // Visible already: nothing moves.
    EXPECT_EQ(scr_ScrollIntoView(9, 1, 0, "", 100) & 0x100, 0);
    // Row 9 is inside rows 5 to 14 with more than 2 rows to spare on both sides.
    EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), 5);
    // A row above the window: up to it and the margin beyond.
    scr_ScrollIntoView(4, 1, 0, "", 100);
    // Row 4 lies above the first visible row 5, and the offset becomes 4 - 2 = 2.
    EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), 2);
    // A panel as high as the window loses its offset first.
    s = wl_CurState();
    wr_i16(s + WS_VIRTUAL_ROWS, 10);
    wr_i16(s + WS_SCROLL_ROWS, 2);
    // Row 3 was already visible at offset 2. The result still carries 0x100, because dropping the
    // offset to 0 counts as a scroll.
    EXPECT_NE(scr_ScrollIntoView(3, 1, 0, "", 100) & 0x100, 0);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), 0);
    // A window of type 't' never scrolls.
    wl_CurOptions()[WO_TYPE] = 't';
    // The panel is made higher than the window again, so that row 20 would call for scrolling and
    // the window type alone prevents it.
    wr_i16(wl_CurState() + WS_VIRTUAL_ROWS, 30);
    EXPECT_EQ(scr_ScrollIntoView(20, 1, 0, "", 100) & 0x100, 0);
    EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), 0);
}

TEST_F(PanelPaint, ScrollIntoViewLeavesTheWindowWhereTheConversationKeepsIt)
{
    LoadEmpty("KEEPS");
    // A converse block whose names carry the scroll state letter at +103.
    std::vector<u8> block(2 + 6 + 40 + 122, 0);
    wr_i16(&block[2], 6);
    wr_i16(&block[4], 40);
    wr_i16(&block[6], 122);
    ASSERT_EQ(api_SetConverseBlock(block.data()), 0);
    // The parts follow the return field and the three-word table, so the names start at 8 + 40 =
    // 48. The loop writes the letter through this pointer after the block was handed over, so the
    // test relies on the engine reading the caller's own memory when it scrolls.
    u8* entry = &block[8 + 40 + 103];
    struct Case {
        const char* what;
        i16 keep;
        u8 letter;
        i16 scrolled_to;
    } cases[] = {
        {"nothing asks to keep it: row 12 is scrolled in", 0, ' ', 5},
        {"the keep-scroll flag", 1, ' ', 0},
        {"the scroll state 's' of the names", 0, 's', 0},
    };
    for (const Case& c : cases) {
        u8* s = wl_CurState();
        wr_i16(s + WS_CELL_WIDTH, 8);
        wr_i16(s + WS_CELL_HEIGHT, 16);
        wr_i16(s + WS_VISIBLE_COLS, 40);
        wr_i16(s + WS_VISIBLE_ROWS, 10);
        wr_i16(s + WS_VIRTUAL_COLS, 40);
        wr_i16(s + WS_VIRTUAL_ROWS, 30);
        // Each case starts again from offset 0; the 5 left by the first case would otherwise hide
        // whether the later ones scrolled.
        wr_i16(s + WS_SCROLL_ROWS, 0);
        wr_i16(s + WS_SCROLL_COLS, 0);
        cnv_SetKeepScroll(c.keep);
        *entry = c.letter;
        scr_ScrollIntoView(12, 1, 0, "", 100);
        EXPECT_EQ(rd_i16(wl_CurState() + WS_SCROLL_ROWS), c.scrolled_to) << c.what;
    }
    // Both the flag and the registered block outlive the test, so they are put back to neutral
    // values for the tests that follow.
    cnv_SetKeepScroll(0);
    // Static because it stays registered after the test returns, whereas `block` is freed there.
    // Its table is a single word holding its own length, 2, so it describes no parts.
    static u8 s_noParts[4] = {0, 0, 2, 0};
    api_SetConverseBlock(s_noParts);
}

// --- Every field kind on screen, captured into a bitmap file -------------

// A static item put through code 9: kind ' ' one-line text, 'a' text in a
// box, 'l' line characters.
static i32 PutStatic(i16 row, i16 col, char kind, const std::string& text, i16 height = 10)
{
    // The text area is rounded up to an even size while the single length stays exact: a text of
    // 27 characters gets 28 bytes, with a zero byte as filler.
    i16 cells = (i16)text.size(), room = (i16)((text.size() + 1) & ~1u);
    std::vector<u8> b(2 + 10 + 12 + 4 + room, 0);
    i16 table[5] = {10, 12, 4, room, cells};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    i16 words[6] = {0, row, col, (i16)(cells * 10), height, 0};
    for (int k = 0; k < 6; ++k) wr_i16(&b[12 + 2 * k], words[k]);
    b[24] = 1;
    b[25] = (u8)kind;
    memcpy(&b[28], text.data(), text.size());
    return api_Call(9, b.data());
}

TEST_F(PanelPaint, EveryFieldKindPaintedInAWindowIsCapturedIntoABitmapFile)
{
    std::vector<u8> w = ptk::WindowBlock("PAINTALL", 60, 18, 'n', "Every field kind");
    ASSERT_EQ(api_Call(0, w.data()), 0);
    LoadEmpty("PAINTALL");

    struct Kind {
        char kind;
        u8 data_type;
        i16 row, column, cells, height;
        const char* format;
        const char* caption;
        const char* value;
        i16 item_length;
    };
    // Widths are given in cells, heights in tenths of a row, so 40 is four rows. The values of 'l'
    // and 'o' are items of 5 characters back to back: "alphabravo" is alpha and bravo.
    const Kind kinds[] = {
        {' ', 0, 2, 2, 12, 0, "", "", "entry text", 0},
        {' ', FDT_NUMERIC, 3, 2, 8, 0, "ZZZ9.99", "", "0012345", 0},
        {' ', FDT_DATE, 4, 2, 10, 0, "DD/MM/YYYY", "", "20261224", 0},
        {'e', 0, 5, 2, 16, 0, "", "", "edit control", 0},
        {'p', 0, 6, 2, 10, 0, "", "", "Push me", 0},
        {'c', 0, 7, 2, 14, 0, "", "Check box", "1", 0},
        {'r', 0, 8, 2, 14, 0, "", "Radio button", "1", 0},
        {'l', 0, 9, 2, 12, 40, "", "", "one  two  three", 5},
        {'o', 0, 9, 20, 12, 40, "", "", "alphabravo", 5},
        {'v', 0, 2, 50, 1, 60, "", "", "", 0},
        {'h', 0, 14, 2, 20, 10, "", "", "", 0},
    };
    i16 id = 1;
    for (const Kind& k : kinds) {
        ftk::Def d;
        d.id = id++;
        d.kind = k.kind;
        d.data_type = k.data_type;
        d.row = k.row;
        d.column = k.column;
        d.width = (i16)(k.cells * 10);
        d.height = k.height;
        d.display_length = k.cells;
        d.item_length = k.item_length;
        d.colour = 1;
        // Text numbers count from 1, the array from 0.
        d.text[FTXT_FORMAT - 1] = k.format;
        d.text[FTXT_CAPTION - 1] = k.caption;
        d.text[FTXT_VALUE - 1] = k.value;
        ASSERT_EQ(ftk::Put(d), 0) << "kind '" << k.kind << "'";
    }
    ASSERT_EQ(PutStatic(1, 2, ' ', "Static text over the fields"), 0);
    ASSERT_EQ(PutStatic(12, 30, 'a', "Boxed text", 30), 0);
    ASSERT_EQ(PutStatic(16, 2, 'l', std::string(30, (char)0xC4)), 0);

    u8 none[2] = {};
    ASSERT_EQ(api_Call(3, none), 0);
    // The window state keeps the handle as 32 bits. Windows handles have no more significant bits
    // than that, so widening through uintptr_t gives the handle back on 64-bit builds too.
    HWND window = (HWND)(uintptr_t)rd_u32(wl_CurState() + WS_HWND);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);
    MSG msg;
    // Messages still queued by the display are worked off before the capture, so that controls
    // which paint in response to them are on screen.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    RECT wr;
    GetWindowRect(window, &wr);
    const int width = wr.right - wr.left, height = wr.bottom - wr.top;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);

    // The capture goes into a 32-bit surface of the window's size.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    u32* bits = static_cast<u32*>(p);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    GdiFlush();
    for (int k = 0; k < width * height; ++k) bits[k] = kPrefill;
    engine_dc = dc;
    print_mode = 0;
    // The blit gets a rectangle of 1 by 1 and enlarges it to the window's size. The checks below
    // expect that size converted by the 96 dpi scaling functions, not the raw pixel size.
    RECT r = {0, 0, 1, 1};
    i16 blit = dc_BlitWindowImage("PAINTALL", &r, 'i');
    // The engine must not keep a context that is deleted a few steps further on.
    engine_dc = nullptr;
    GdiFlush();
    EXPECT_EQ(blit, 0);
    EXPECT_EQ(r.right - r.left, dc_Scale96X((i16)width));
    EXPECT_EQ(r.bottom - r.top, dc_Scale96Y((i16)height));

    // The bitmap file: a bottom-up 32-bit image.
    std::vector<u8> file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The pixels start after the 14-byte file header and the 40-byte info header, 54 bytes in all.
    wr_u32(&file[10], 54);
    wr_u32(&file[14], 40);
    wr_i32(&file[18], width);
    // A positive height in the file means bottom-up rows, the reverse of the surface, which is why
    // the loop below starts at the last row.
    wr_i32(&file[22], height);
    wr_i16(&file[26], 1);
    wr_i16(&file[28], 32);
    std::set<u32> colours;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            u32 v = bits[y * width + x] & 0xFFFFFF;
            colours.insert(v);
            // The low byte goes first, giving blue, green, red and a zero. At 4 bytes a pixel each
            // row is already a multiple of 4 long and needs no padding.
            for (int k = 0; k < 4; ++k) file.push_back((u8)(v >> (8 * k)));
        }
    // The total size is known only once the pixels have been appended.
    wr_u32(&file[2], (u32)file.size());
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    const std::string shot = tk_TempDir("panelpaint") + "every_kind.bmp";
    ASSERT_TRUE(tk_WriteFile(shot, file));
    std::vector<u8> back = tk_ReadFile(shot);
    ASSERT_GE(back.size(), (size_t)54);
    EXPECT_EQ(back[0], 'B');
    EXPECT_EQ(back[1], 'M');
    EXPECT_EQ(rd_i32(&back[18]), width);
    EXPECT_EQ(rd_i32(&back[22]), height);
    EXPECT_EQ(back.size(), (size_t)54 + (size_t)width * height * 4);
    // Merely asks for two different colours: it catches a blit that reported success but left the
    // prefill or one flat colour behind.
    EXPECT_GT(colours.size(), 1u) << "the capture is a single colour";
    api_Call(12, none);
}

}  // namespace

namespace {

// The help line names the field whose message text it shows, or -1 for the
// panel's own help text; nothing happens without a status-bar message line.
TEST_F(PanelPaint, HelpLineChoosesTheFieldsTextOrThePanels)
{
    LoadEmpty("HELPLINE");
    ftk::Def with;
    with.id = 1;
    with.text[FTXT_MESSAGE - 1] = "Type your name";
    ASSERT_EQ(ftk::Put(with), 0);
    ftk::Def blank;
    blank.id = 2;
    blank.row = 2;
    blank.text[FTXT_MESSAGE - 1] = "   ";
    ASSERT_EQ(ftk::Put(blank), 0);
    u8* g = pnl_CurGeometry();
    // Reads the header word anew each time, so it does not depend on a geometry pointer from
    // before a call.
    auto shown = [&]() { return rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, help_field_id)); };

    // Length 0 means no status-bar line, and the word must stay at 0 even though the call forces
    // the display.
    wr_i16(g + offsetof(PanelHeaderGeometry, message_length), 0);
    EXPECT_EQ(hlp_ShowHelpLine(1, 1), 0);
    EXPECT_EQ(shown(), 0) << "no status-bar message line";

    wr_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, message_length), -1);
    // Field 2 is made current so that the last check can tell whether looking up other fields'
    // texts restores the selection.
    ASSERT_EQ(fld_SelectById(2), 0);
    // Run in this order without force, since the word carries over. Field 2 has a blank text, 7
    // does not exist and 0 is no field, so these give -1; the final 1 shows that a field's text
    // returns after the panel's own.
    const struct {
        i16 id;
        i16 shown;
    } cases[] = {{1, 1}, {2, -1}, {7, -1}, {0, -1}, {1, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(hlp_ShowHelpLine(0, k.id), 0);
        EXPECT_EQ(shown(), k.shown);
    }
    EXPECT_EQ(fld_CurId(), 2) << "the current field is left as it was";
}

// Fields follow the window's new size by their anchors: anchored right or
// bottom they stretch, free left or top they move; others stay.
TEST_F(PanelPaint, RelayoutMovesAndStretchesFieldsByTheirAnchors)
{
    LoadEmpty("RELAYOUT");
    u8* s = wl_CurState();
    wr_i16(s + WS_CELL_HEIGHT, 16);
    struct Case {
        const char* what;
        u8 anchor;
        i16 height;
        i16 row, column, width, new_height;  // after the change
    };
    // The window grows from 40 by 10 to 45 by 12, that is 5 columns and 2 rows. A right anchor
    // gives 100 + 50 = 150 tenths, a free left side column 4 + 5 = 9, a free top row 1 + 2 = 3. A
    // height of 0 is first taken as 160 / 16 = 10 tenths, one row, and then stretched by 20.
    const Case cases[] = {
        {"no anchor", 0, 10, 1, 4, 100, 10},
        {"right", FAN_RIGHT, 10, 1, 4, 150, 10},
        {"bottom, default height", FAN_BOTTOM, 0, 1, 4, 100, 160 / 16 + 20},
        {"free left", FAN_FREE_LEFT, 10, 1, 9, 100, 10},
        {"free top and right", FAN_FREE_TOP | FAN_RIGHT, 10, 3, 4, 150, 10},
    };
    i16 id = 1;
    for (const Case& k : cases) {
        ftk::Def d;
        d.id = id++;
        d.row = 1;
        d.column = 4;
        d.height = k.height;
        d.width = 100;
        ASSERT_EQ(ftk::Put(d), 0);
        ASSERT_EQ(fld_SelectById(d.id), 0);
        // The anchor is written straight into the stored field, which therefore has to be selected
        // first.
        fld_SetChr(FC_ANCHOR, k.anchor);
    }
    // The window state holds the new size and the call is given the old one; the difference
    // between them drives the layout.
    wr_i16(s + WS_VISIBLE_COLS, 45);
    wr_i16(s + WS_VISIBLE_ROWS, 12);
    ASSERT_EQ(cnv_RelayoutFields(40, 10), 0);
    EXPECT_FALSE(fld_HasCurrent());
    id = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(fld_SelectById(id++), 0);
        EXPECT_EQ(fld_Num(FN_ROW), k.row);
        EXPECT_EQ(fld_Num(FN_COLUMN), k.column);
        EXPECT_EQ(fld_Num(FN_WIDTH), k.width);
        EXPECT_EQ(fld_Num(FN_HEIGHT), k.new_height);
    }
    // Narrowed by more than its width, a stretching field keeps one column.
    ASSERT_EQ(cnv_RelayoutFields(60, 12), 0);
    ASSERT_EQ(fld_SelectById(2), 0);
    // From 60 to 45 columns is a loss of 150 tenths, which would leave 150 - 150 = 0, so the
    // minimum of 10 applies.
    EXPECT_EQ(fld_Num(FN_WIDTH), 10);
}

}  // namespace
