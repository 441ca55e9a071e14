// Static items through function codes 9, 10, 68 and 82: put, read back,
// iterate and delete; caller records whose table and parts are shorter,
// longer or malformed; and drawing into a DIB section that is the engine's
// current DC (text, mnemonic, line character, box).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/statics.h"
#include "runtime/store/units.h"
#include "runtime/store/prog.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

namespace {

constexpr u8 kGuard = 0xEE;

// One static as a caller describes it, with the layout of the caller's
// table and parts.
struct Item {
    i16 id = 0, row = 0, column = 0, width = 100, height = 10, font = 0;
    u8 colour = 1, kind = ' ', align = 0, flags = 0;
    std::string text;
    int text_room = -1;   // text part length; -1 = the text's length
    int text_length = -1; // table entry [4]; -1 = the text's length
    int table = 10, numeric = 12, type = 4;
};

// The caller's record for `it`, followed by guard bytes.
std::vector<u8> Block(const Item& it, size_t guard = 16)
{
    int room = it.text_room >= 0 ? it.text_room : (int)it.text.size();
    int length = it.text_length >= 0 ? it.text_length : (int)it.text.size();
    i16 entries[5] = {(i16)it.table, (i16)it.numeric, (i16)it.type, (i16)room, (i16)length};
    int n_entries = it.table / 2;
    size_t parts = (it.table > 2 ? it.numeric : 0) + (it.table > 4 ? it.type : 0) + (it.table > 6 ? room : 0);
    std::vector<u8> b(2 + it.table + parts + guard, kGuard);
    wr_i16(&b[0], 0);
    for (int k = 0; k < n_entries; ++k) wr_i16(&b[2 + 2 * k], k < 5 ? entries[k] : 0);
    size_t at = 2 + it.table;
    std::vector<u8> num(it.numeric > 0 ? it.numeric : 0, 0);
    i16 words[6] = {it.id, it.row, it.column, it.width, it.height, it.font};
    for (int k = 0; k < 6 && 2 * k + 2 <= it.numeric; ++k) wr_i16(&num[2 * k], words[k]);
    if (it.table > 2) {
        std::memcpy(&b[at], num.data(), num.size());
        at += num.size();
    }
    if (it.table > 4) {
        u8 type[4] = {it.colour, it.kind, it.align, it.flags};
        for (int k = 0; k < it.type; ++k) b[at + k] = k < 4 ? type[k] : 0;
        at += it.type;
    }
    if (it.table > 6)
        for (int k = 0; k < room; ++k) b[at + k] = k < (int)it.text.size() ? (u8)it.text[k] : ' ';
    return b;
}

i16 Word(const std::vector<u8>& b, size_t at) { return rd_i16(&b[at]); }

i32 Call(i16 code, std::vector<u8>& b) { return api_Call(code, b.data()); }

i32 Put(const Item& it)
{
    std::vector<u8> b = Block(it);
    return Call(9, b);
}

// A read-back block: id, row, column in the numeric part and room for text.
std::vector<u8> Query(i16 id, i16 row, i16 column, int room = 40, int length = 40)
{
    Item q;
    q.id = id;
    q.row = row;
    q.column = column;
    q.colour = 0;
    q.kind = 0;
    q.text_room = room;
    q.text_length = length;
    return Block(q);
}

// The text a standard (10, 12, 4) read-back block holds, its table's length.
std::string TextOf(const std::vector<u8>& b)
{
    std::string t(reinterpret_cast<const char*>(&b[28]), (size_t)Word(b, 10));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// Every stored record fits the section, and the records add up to it.
void ExpectWellFormedSection()
{
    u8* object = pnl_Current();
    ASSERT_NE(object, nullptr);
    i32 section = pnl_SectionLength(object, PSEC_STATICS);
    const u8* s = pnl_CurSection(PSEC_STATICS);
    i32 at = 0;
    while (at < section) {
        i16 length = rd_i16(s + at);
        ASSERT_GE(length, 28) << "at " << at;
        ASSERT_LE(at + length, section);
        i16 t = rd_i16(s + at + 2);
        i32 parts = 2 + t + rd_i16(s + at + 4) + rd_i16(s + at + 6) + rd_i16(s + at + 8);
        EXPECT_LE(parts, length) << "at " << at;
        EXPECT_LE(rd_i16(s + at + 10), rd_i16(s + at + 8)) << "text length within the text part";
        at += length;
    }
    EXPECT_EQ(at, section);
    EXPECT_EQ(rd_i32(object + PNL_DATA_LENGTH_OFS) + PNL_OBJECT_HEAD + rd_i16(object + PNL_CONVERSE_LENGTH_OFS),
              rd_i32(object));
}

class Statics : public ftk::FieldPanel {
protected:
    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        LoadEmpty("STATICS");
    }
};

// Ids, rows and columns of every item as code 68 delivers them.
std::vector<std::string> Walk()
{
    std::vector<std::string> out;
    std::vector<u8> b = Query(0, 0, 0);
    wr_i16(&b[0], -1);
    for (int guard = 0; guard < 50; ++guard) {
        std::memset(&b[28], ' ', 40);
        if (Call(68, b) != 0) break;
        out.push_back(std::to_string(Word(b, 12)) + "@" + std::to_string(Word(b, 14)) + "," +
                      std::to_string(Word(b, 16)) + ":" + TextOf(b));
    }
    return out;
}

TEST_F(Statics, PutGetIterateAndDeleteThroughTheCodes)
{
    Item a;
    a.id = 5;
    a.row = 3;
    a.column = 10;
    a.text = "Name";
    Item b;
    b.row = 1;
    b.column = 4;
    b.text = "Title";
    Item c;
    c.id = (i16)(0x8000 | 7);  // the mark bit is kept with the item
    c.row = 3;
    c.column = 2;
    c.text = "No.";
    ASSERT_EQ(Put(a), 0);
    ASSERT_EQ(Put(b), 0);
    ASSERT_EQ(Put(c), 0);
    ExpectWellFormedSection();
    // Sorted by row, then column.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"0@1,4:Title", "7@3,2:No.", "5@3,10:Name"}));

    // By id (found among the items at or before the row and column), by row
    // and column for id 0; the id comes back without its mark.
    std::vector<u8> q = Query(7, 99, 99);
    ASSERT_EQ(Call(10, q), 0);
    EXPECT_EQ(Word(q, 12), 7);
    EXPECT_EQ(TextOf(q), "No.");
    q = Query(0, 1, 4);
    ASSERT_EQ(Call(10, q), 0);
    EXPECT_EQ(TextOf(q), "Title");
    q = Query(5, 0, 0);
    ASSERT_EQ(Call(10, q), 0) << "a get finds the id anywhere";
    EXPECT_EQ(TextOf(q), "Name");

    // Replacing with a shorter text keeps the rest of the stored text part;
    // the stored length is the caller's.
    Item shorter = a;
    shorter.text = "ID";
    ASSERT_EQ(Put(shorter), 0);
    ASSERT_NE(sta_Find(5, 3, 10, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sta_CurText()), 4), "IDme");
    q = Query(5, 3, 10, 40, 4);
    ASSERT_EQ(Call(10, q), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&q[28]), 4), "ID  ") << "only the stored length is copied";
    EXPECT_EQ(Word(q, 10), 4) << "the copy keeps the caller's table as it was";
    q = Query(5, 3, 10, 40, 0);  // asks for the sizes
    ASSERT_EQ(Call(10, q), 0);
    EXPECT_EQ(Word(q, 8), 4) << "text part";
    EXPECT_EQ(Word(q, 10), 2) << "text length";
    EXPECT_EQ(Walk().size(), 3u);

    // A put of an id that lies only beyond its row and column inserts a new
    // item at its sorted place.
    Item early = a;
    early.row = 0;
    early.column = 0;
    early.text = "Zero";
    ASSERT_EQ(Put(early), 0);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"5@0,0:Zero", "0@1,4:Title", "7@3,2:No.", "5@3,10:ID"}));
    std::vector<u8> d = Query(0, 0, 0);
    ASSERT_EQ(Call(82, d), 0);

    d = Query(7, 3, 2);
    ASSERT_EQ(Call(82, d), 0);
    EXPECT_EQ(Call(82, d), 1);
    EXPECT_EQ(Call(10, d), 1);
    ExpectWellFormedSection();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"0@1,4:Title", "5@3,10:ID"}));
}

TEST_F(Statics, CallerLayoutsNeverReachPastTheStoredOrTheCallersParts)
{
    struct Case {
        const char* what;
        int table, numeric, type, room, length;
        i32 result;
    };
    const Case cases[] = {
        {"longer numeric and type parts on a new item", 10, 16, 6, 6, 6, 0},
        {"a longer table", 14, 12, 4, 6, 6, 0},
        {"a table without the text length", 8, 12, 4, 6, 6, 0},
        {"a table of three entries", 6, 12, 4, 0, 0, 0},
        {"a text length beyond the text part", 10, 12, 4, 4, 300, 0},
        {"a negative text part", 10, 12, 4, -2, 0, 1},
        {"a negative text length", 10, 12, 4, 6, -1, 1},
        {"a negative numeric part", 10, -12, 4, 6, 6, 1},
        {"an odd table", 9, 12, 4, 6, 6, 1},
    };
    i16 row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Item it;
        it.row = ++row;
        it.text = "ABCDEF";
        it.table = k.table;
        it.numeric = k.numeric;
        it.type = k.type;
        it.text_room = k.room < 0 ? 0 : k.room;
        it.text_length = k.length < 0 ? 0 : k.length;
        std::vector<u8> b = Block(it);
        if (k.room < 0) wr_i16(&b[8], (i16)k.room);
        if (k.length < 0) wr_i16(&b[10], (i16)k.length);
        if (k.numeric < 0) wr_i16(&b[4], (i16)k.numeric);
        EXPECT_EQ(Call(9, b), k.result);
        ExpectWellFormedSection();
        if (k.result != 0) continue;
        std::vector<u8> q = Query(0, row, 0, 40, 40);
        ASSERT_EQ(Call(10, q), 0);
        // Without the text length entry the stored length stays 0.
        int expect = k.table >= 10 ? (k.room < k.length ? k.room : k.length) : 0;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&q[28]), (size_t)expect), std::string("ABCDEF").substr(0, expect));
    }
    // The item with the longer numeric part keeps it whole.
    std::vector<u8> q = Query(0, 1, 0);
    wr_i16(&q[4], 16);  // read with a 16-byte numeric part
    std::vector<u8> wide(2 + 10 + 16 + 4 + 40, 0);
    std::memcpy(wide.data(), q.data(), 12);
    wr_i16(&wide[2 + 2], 16);
    wr_i16(&wide[12 + 2], 1);
    ASSERT_EQ(api_Call(10, wide.data()), 0);
    EXPECT_EQ(wide[12 + 16], 1) << "the type part follows the whole numeric part";
    EXPECT_EQ(wide[12 + 16 + 1], ' ');

    // A read-back into short parts writes nothing past them.
    Item small;
    small.row = 1;
    small.table = 10;
    small.numeric = 4;
    small.type = 1;
    small.text_room = 3;
    small.text_length = 3;
    small.colour = 0;
    small.kind = 0;
    std::vector<u8> s = Block(small, 32);
    ASSERT_EQ(Call(10, s), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&s[2 + 10 + 4 + 1]), 3), "ABC");
    for (size_t k = 2 + 10 + 4 + 1 + 3; k < s.size(); ++k) EXPECT_EQ(s[k], kGuard) << "byte " << k;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

constexpr int kW = 400, kH = 240;
constexpr u32 kClear = 0x0A64C8;

// A panel at row 1, column 2 of a displayed window whose Windows window is a
// plain window of the test, an 8 x 16 cell, and a DIB section as the
// engine's DC.
class StaticDrawing : public ftk::FieldPanel {
protected:
    HWND window = nullptr;
    dtk::Dib surface;
    HDC& dc = surface.dc;
    u32*& bits = surface.bits;

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        ptk::PanelDesc p;
        p.name = "STADRAW";
        p.row = 1;
        p.column = 2;
        Load(p);
        window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        u8* s = wl_CurState();
        ASSERT_NE(s, nullptr);
        dtk::BindCell(window);
        wr_i16(s + WS_SCROLL_COLS, 0);
        wr_i16(s + WS_SCROLL_ROWS, 0);
        wl_CurOptions()[WO_COLOUR] = 1;
        wl_CurOptions()[WO_DISPLAY_STATE] = WO_DISPLAY_SHOWN;

        ASSERT_TRUE(surface.Create(kW, kH));
        engine_dc = dc;
        Clear();
    }

    void TearDown() override
    {
        engine_dc = nullptr;
        surface.Destroy();
        if (window != nullptr) DestroyWindow(window);
        ftk::FieldPanel::TearDown();
    }

    void Clear() { surface.Fill(kClear); }

    static u32 Dib(COLORREF c) { return dtk::DibOf(c); }

    // Pixels of colour c inside the rectangle.
    int Count(RECT r, u32 c)
    {
        GdiFlush();
        int n = 0;
        for (int y = r.top < 0 ? 0 : r.top; y < r.bottom && y < kH; ++y)
            for (int x = r.left < 0 ? 0 : r.left; x < r.right && x < kW; ++x)
                if ((bits[y * kW + x] & 0xFFFFFF) == c) ++n;
        return n;
    }

    // Pixels that changed outside the rectangle.
    int Outside(RECT r)
    {
        GdiFlush();
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && (bits[y * kW + x] & 0xFFFFFF) != kClear)
                    ++n;
        return n;
    }

    std::vector<u32> Snapshot() { return surface.Snapshot(); }

    // The window rectangle of an item at panel row/column of width/height tenths.
    static RECT Cell(i16 row, i16 col, i16 width, i16 height)
    {
        RECT r;
        r.left = g_units.cols(col + 2);
        r.top = g_units.rows(row + 1);
        r.right = r.left + g_units.tenth_cols(width);
        r.bottom = r.top + g_units.tenth_rows(height);
        return r;
    }

    // Draws the item at row/column again on a clear bitmap.
    std::vector<u32> Redraw(i16 row, i16 col)
    {
        Clear();
        EXPECT_NE(sta_Find(0, row, col, nullptr), 0);
        sta_DrawText();
        return Snapshot();
    }
};

TEST_F(StaticDrawing, ANewTextIsDrawnAtOnceInItsCellOfTheWindow)
{
    const u32 ink = Dib(clr_GetColourRef(1, 'f'));
    Item it;
    it.row = 2;
    it.column = 3;
    it.width = 100;
    it.text = "HELLO";
    ASSERT_EQ(Put(it), 0);
    RECT cell = Cell(2, 3, 100, 10);
    EXPECT_GT(Count(cell, ink), 10);
    EXPECT_EQ(Outside(cell), 0);

    // An item being erased draws nothing.
    Clear();
    ASSERT_NE(sta_Find(0, 2, 3, nullptr), 0);
    sta_CurType()[ST_KIND] |= STK_ERASING;
    sta_DrawText();
    sta_CurType()[ST_KIND] &= (u8)~STK_ERASING;
    EXPECT_EQ(Outside(RECT{0, 0, 0, 0}), 0);
}

TEST_F(StaticDrawing, TildeMarksAMnemonicOnlyOnPanelsWithTheFlagAndNeverAtTheEnd)
{
    Item marked;
    marked.row = 2;
    marked.text = "A~BC";
    Item plain;
    plain.row = 3;
    plain.text = "ABC";
    Item trailing;
    trailing.row = 4;
    trailing.text = "AB~";
    ASSERT_EQ(Put(marked), 0);
    ASSERT_EQ(Put(plain), 0);
    ASSERT_EQ(Put(trailing), 0);

    u8* attributes = pnl_CurAttributes();
    attributes[offsetof(PanelHeaderAttributes, flags68)] = 0;
    std::vector<u32> tilde_unflagged = Redraw(2, 0);
    std::vector<u32> trailing_unflagged = Redraw(4, 0);

    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, flags68)] = PA68_STATIC_MNEMONICS;
    std::vector<u32> tilde_flagged = Redraw(2, 0);
    EXPECT_NE(tilde_flagged, tilde_unflagged) << "the tilde is taken out";
    // Drawn as "ABC" one row lower, plus the underline under 'B'.
    std::vector<u32> abc = Redraw(3, 0);
    const u32 ink = Dib(clr_GetColourRef(1, 'f'));
    int rh = g_units.rows(1);
    int differing = 0, underline = 0;
    for (int y = 0; y + rh < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            u32 a = tilde_flagged[y * kW + x] & 0xFFFFFF, b = abc[(y + rh) * kW + x] & 0xFFFFFF;
            if (a != b) {
                ++differing;
                if (a == ink) ++underline;
            }
        }
    EXPECT_GT(underline, 0);
    EXPECT_EQ(differing, underline) << "only the underline differs";

    EXPECT_EQ(Redraw(4, 0), trailing_unflagged) << "a trailing tilde marks nothing";
}

TEST_F(StaticDrawing, LineCharactersAndBoxes)
{
    const u32 ink = Dib(clr_GetColourRef(1, 'f'));
    Item line;
    line.row = 2;
    line.column = 4;
    line.width = 10;
    line.height = 30;
    line.kind = 'l';
    line.text = "\xB3";
    ASSERT_EQ(Put(line), 0);
    // A vertical line through the middle of the column, three rows long.
    RECT column = Cell(2, 4, 10, 30);
    int mid = (column.left + column.right) / 2;
    RECT strip = {column.left, column.top, column.right, column.bottom};
    EXPECT_GE(Count(strip, ink), column.bottom - column.top - 2);
    EXPECT_EQ(Outside(RECT{column.left, column.top - 1, column.right, column.bottom + 1}), 0);
    (void)mid;

    Clear();
    Item box;
    box.row = 6;
    box.column = 4;
    box.width = 100;
    box.height = 20;
    box.kind = 'a';
    box.text = "Box";
    ASSERT_EQ(Put(box), 0);
    std::vector<u32> boxed = Snapshot();
    // Its box half a cell around the item's window cell, then the text
    // drawing of a boxed text, and not a plain text alone.
    RECT cell = Cell(6, 4, 100, 20);
    int hw = g_units.cols(1) - g_units.cols(1) / 2, hh = g_units.rows(1) - g_units.rows(1) / 2;
    const u32 pen = Dib(clr_GetColourRef(1, 'f'));
    EXPECT_GT(Count(RECT{cell.left - hw, cell.top - hh, cell.right + hw, cell.top}, pen), 10) << "top edge";
    EXPECT_GT(Count(RECT{cell.left - hw, cell.top, cell.left, cell.bottom}, pen), 10) << "left edge";
    auto direct = [&](bool with_box) {
        Clear();
        if (with_box) drw_DrawBox(6 + 1, 4 + 2, 100, 20, FRAME_STATIC_TEXT, FRAME_NONE, 1);
        drw_DrawTextItem(6 + 1, 4 + 2, 100, 20, "Box", 1, 3, 'a');
        return Snapshot();
    };
    EXPECT_EQ(boxed, direct(true));
    EXPECT_NE(boxed, direct(false));
}

TEST_F(StaticDrawing, DefaultHeightsOfTheInvalidatedArea)
{
    // Heights 0: 24 pixels for a boxed text, 16 for others, with 16- and
    // 20-pixel rows; a boxed text's box adds half a row above and below
    // (and a pixel) so that erasing it takes the box too.
    struct Case {
        u8 kind;
        i16 cell_height;
        int pixels;
        int above;  // pixels the area starts above the row
    };
    const Case cases[] = {{'a', 16, 24 + 16 + 1, 8}, {' ', 16, 16, 0}, {'a', 20, 24 + 20 + 1, 10}, {' ', 20, 16, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(1, (char)k.kind) + " " + std::to_string(k.cell_height));
        wr_i16(wl_CurState() + WS_CELL_HEIGHT, k.cell_height);
        wr_u16(wl_CurState() + WS_DEVICE_HEIGHT16, (u16)(k.cell_height * 16));  // device pixels = nominal
        Item it;
        it.row = 1;
        it.height = 0;
        it.kind = k.kind;
        it.text = "X";
        wl_CurOptions()[WO_DISPLAY_STATE] = WO_DISPLAY_NONE;
        ASSERT_EQ(Put(it), 0);
        ASSERT_NE(sta_Find(0, 1, 0, nullptr), 0);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        ValidateRect(window, nullptr);
        sta_InvalidateArea();
        RECT r = {};
        ASSERT_TRUE(GetUpdateRect(window, &r, FALSE));
        EXPECT_EQ(r.bottom - r.top, k.pixels + 1) << "the invalidation takes one pixel more";
        EXPECT_EQ(r.top, k.cell_height * 2 - k.above) << "row 1 of a panel at row 1";
        std::vector<u8> d = Query(0, 1, 0);
        ASSERT_EQ(Call(82, d), 0);
    }
}

}  // namespace

namespace {

// Run as a child with "?RGB" = 1 in the environment: the value is read from
// there, and drawing a static raises it only for the drawing's duration.
TEST_F(StaticDrawing, RgbOneChild)
{
    if (!tk_IsChild()) GTEST_SKIP();
    ASSERT_EQ(sta_SettingRgb(), 1);
    Item it;
    it.row = 2;
    it.text = "HELLO";
    ASSERT_EQ(Put(it), 0);
    EXPECT_GT(Outside(RECT{0, 0, 0, 0}), 0) << "the text is drawn";
    EXPECT_EQ(sta_SettingRgb(), 1) << "the drawing gives the count back";
}

TEST(StaticRgb, ReadFromTheEnvironmentAndRestoredAfterDrawing)
{
    std::string key = std::string(prg_GetPrefix(), 3) + "RGB";
    SetEnvironmentVariableA(key.c_str(), "1");
    ChildResult r = tk_RunChild("StaticDrawing.RgbOneChild", "");
    SetEnvironmentVariableA(key.c_str(), nullptr);
    EXPECT_EQ(r.exit_code, 0u) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

}  // namespace
