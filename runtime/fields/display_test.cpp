// Field display on a real panel window: engine-drawn entry fields checked as
// pixels in a 32-bit DIB section that is the engine's DC (formatted numeric
// and date values, secure fields, a colour-area override, values that leave
// the screen alone), control fields checked through their controls, and the
// occurrence override entries.
#include "runtime/fields/display.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/api/varpart.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldops.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/fields/picture.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

namespace {

constexpr COLORREF kClear = RGB(1, 2, 3);

// A real panel window (current, panel P1 loaded, no fields); for the
// engine-drawn fields a DIB section is the engine's DC.
class Display : public ::testing::Test {
protected:
    static constexpr int kW = 640, kH = 320;
    std::vector<u8> converse;
    i16 window = 0;
    dtk::Dib surface;
    HDC& dc = surface.dc;
    u32*& bits = surface.bits;
    std::vector<u8> data = std::vector<u8>(200, ' ');
    std::vector<u8> colours = std::vector<u8>(20, 0);

    void SetUp() override
    {
        EndRun();
        ASSERT_EQ(dtk::StartPanelFile(tk_TempDir("display") + "display.pan", 20, converse), 0);
        window = dtk::OpenPanelWindow("DISPWIN", 60, 15);
        ASSERT_NE(window, 0);
        ftk::BindArea(1, data.data());
    }

    void TearDown() override
    {
        if (dc != nullptr) {
            engine_dc = nullptr;
            surface.Destroy();
        }
        EndRun();
    }

    static void EndRun() { dtk::EndRun(); }

    // Makes a DIB section the engine's DC, cleared.
    void UseBitmap()
    {
        ASSERT_TRUE(surface.Create(kW, kH));
        engine_dc = dc;
        Clear();
    }

    void Clear()
    {
        HBRUSH b = CreateSolidBrush(kClear);
        RECT r = {0, 0, kW, kH};
        FillRect(dc, &r, b);
        DeleteObject(b);
        GdiFlush();
    }

    std::vector<u32> Snapshot() { return surface.Snapshot(); }

    COLORREF Pixel(int x, int y)
    {
        return dtk::RgbOf(bits[y * kW + x]);
    }

    // Pixels of colour c inside r, and pixels other than the clear colour
    // outside r.
    int CountIn(RECT r, COLORREF c)
    {
        GdiFlush();
        int n = 0;
        for (int y = r.top; y < r.bottom && y < kH; ++y)
            for (int x = r.left; x < r.right && x < kW; ++x)
                if (Pixel(x, y) == c) ++n;
        return n;
    }
    int CountOutside(RECT r)
    {
        GdiFlush();
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && Pixel(x, y) != kClear) ++n;
        return n;
    }

    static RECT Cell(i16 row, i16 col, i16 width, i16 height)
    {
        return dtk::CellRect(row, col, width, height);
    }

    static void PutField(const ftk::Def& d)
    {
        ASSERT_EQ(ftk::Put(d), 0);
        ASSERT_EQ(fld_SelectById(d.id), 0);
    }

    static HWND Control() { return (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE); }

    static std::string TextOf(HWND w)
    {
        char text[600] = {};
        GetWindowTextA(w, text, sizeof text);
        return text;
    }

    // The pixels of `text` drawn as the field's own text is drawn.
    std::vector<u32> Expected(const ftk::Def& d, const std::string& text, ColourCode colour)
    {
        Clear();
        drw_DrawTextItem(d.row, d.column, d.width, 10, text.data(), colour, (i16)text.size(), 0);
        std::vector<u32> v = Snapshot();
        Clear();
        return v;
    }
};

ftk::Def EntryField(i16 id, i16 row, const std::string& format, u8 type, i16 offset, i16 length, i16 shown)
{
    ftk::Def d;
    d.id = id;
    d.row = row;
    d.column = 2;
    d.width = (i16)(shown * 10 + 20);
    d.display_length = shown;
    d.data_offset = offset;
    d.data_length = length;
    d.data_type = type;
    d.colour = 1;
    d.text[FTXT_FORMAT - 1] = format;
    return d;
}

TEST_F(Display, EngineDrawnFieldsShowTheirFormattedValuesInTheirCells)
{
    UseBitmap();
    struct Case {
        const char* name;
        const char* format;
        u8 type;
        const char* value;
        const char* shown;  // what the picture makes of the value
    } cases[] = {
        {"numeric with separators", "ZZ,ZZ9.99", FDT_NUMERIC, "0123456", " 1,234.56"},
        {"date", "MM/DD/YYYY", FDT_DATE, "20240131", "01/31/2024"},
        {"text", "", 0, "HELLO", "HELLO"},
    };
    i16 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i16 n = (i16)strlen(c.value), shown = (i16)strlen(c.shown);
        ftk::Def d = EntryField(id, (i16)(id + 1), c.format, c.type, (i16)(id * 20), n, shown);
        memcpy(&data[(size_t)id * 20], c.value, (size_t)n);
        PutField(d);
        ++id;

        // The picture's display form is the text the field shows.
        PicField f;
        ASSERT_TRUE(fld_GetPicField(&f));
        char formatted[PIC_MAX];
        i16 got = pic_FormatForDisplay(&f, c.value, n, 'p', formatted, PIC_MAX);
        ASSERT_GE(got, shown);
        ASSERT_EQ(std::string(formatted, (size_t)shown), c.shown);

        std::vector<u32> expected = Expected(d, c.shown, 1);
        ASSERT_EQ(fld_Show(), 0);
        RECT cell = Cell(d.row, d.column, d.width, 10);
        EXPECT_GT(CountIn(cell, clr_GetColourRef(1, 'f')), 10);
        EXPECT_EQ(CountOutside(cell), 0);
        EXPECT_TRUE(Snapshot() == expected);
        const u8* sb = pnl_CurStateByte(d.id);
        ASSERT_NE(sb, nullptr);
        EXPECT_TRUE(*sb & FSB_SHOWN);
        Clear();
    }
}

TEST_F(Display, ASecureFieldShowsAStarForEveryCharacter)
{
    UseBitmap();
    std::vector<u8> states(4, ' ');
    ftk::BindArea(3, states.data());
    // Secure by its own letter, by the caller's state area, and as a
    // multi-line text.
    struct Case {
        char own;
        u8 area;
        char usage;
    } cases[] = {{'s', ' ', 0}, {' ', 's', 0}, {'s', ' ', 'm'}};
    i16 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        ftk::Def d = EntryField(id, 2, "", 0, 0, 8, 8);
        d.state = c.own;
        d.program_number = 1;
        d.usage = c.usage;
        states[0] = c.area;
        memcpy(&data[0], "AB CD   ", 8);
        PutField(d);
        i16 frame = c.usage == 'm' ? TEXT_MULTILINE : 0;
        Clear();
        drw_DrawTextItem(d.row, d.column, d.width, 10, "** **   ", 1, 8, frame);
        std::vector<u32> masked = Snapshot();
        Clear();
        drw_DrawTextItem(d.row, d.column, d.width, 10, "AB CD   ", 1, 8, frame);
        std::vector<u32> clear = Snapshot();
        Clear();
        ASSERT_EQ(fld_Show(), 0);
        std::vector<u32> got = Snapshot();
        EXPECT_TRUE(got == masked);
        EXPECT_FALSE(got == clear);
        ASSERT_EQ(ftk::Delete(id), 0);
        ++id;
    }
}

TEST_F(Display, TheColourAreaOverridesTheFieldsColour)
{
    UseBitmap();
    ftk::Def d = EntryField(1, 2, "", 0, 0, 6, 6);
    d.program_number = 1;
    memcpy(&data[0], "COLOUR", 6);
    PutField(d);
    COLORREF own = clr_GetColourRef(1, 'f'), other = clr_GetColourRef(2, 'f');
    ASSERT_NE(own, other);
    colours[0] = 2;
    ftk::BindArea(2, colours.data());
    std::vector<u32> expected = Expected(d, "COLOUR", 2);
    ASSERT_EQ(fld_Show(), 0);
    RECT cell = Cell(d.row, d.column, d.width, 10);
    EXPECT_GT(CountIn(cell, other), 10);
    EXPECT_EQ(CountIn(cell, own), 0);
    EXPECT_TRUE(Snapshot() == expected);
}

TEST_F(Display, ValuesThatLeaveTheScreenAlone)
{
    UseBitmap();
    // A program value beginning with 0xFF is not drawn.
    ftk::Def d = EntryField(1, 2, "", 0, 0, 4, 4);
    data[0] = 0xFF;
    PutField(d);
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(CountOutside(RECT{0, 0, 0, 0}), 0);

    // With refresh only on change, an unchanged value is drawn once; a
    // changed one again.
    ftk::Def r = EntryField(2, 4, "", 0, 10, 4, 4);
    r.text[FTXT_VALUE - 1] = "";
    memcpy(&data[10], "SAME", 4);
    PutField(r);
    fld_SetChr(FC_BEHAVIOUR_FLAGS, FBF_REFRESH_ON_CHANGE);
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 0;
    ASSERT_EQ(fld_Show(), 0);
    RECT cell = Cell(r.row, r.column, r.width, 10);
    EXPECT_GT(CountIn(cell, clr_GetColourRef(1, 'f')), 10);
    Clear();
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(CountOutside(RECT{0, 0, 0, 0}), 0);
    memcpy(&data[10], "DIFF", 4);
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_GT(CountIn(cell, clr_GetColourRef(1, 'f')), 10);
    // The caller's later data is what shows: the kept value never hides it.
    Clear();
    memcpy(&data[10], "DIFF", 4);
    ASSERT_EQ(fld_Show(), 0);  // unchanged since the last display: nothing drawn
    EXPECT_EQ(CountOutside(RECT{0, 0, 0, 0}), 0);
    i16 length = 0;
    char source = 0;
    const u8* v = fld_GetCurrentValue(&length, &source);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string((const char*)v, 4), "DIFF");
    memcpy(&data[10], "NEW ", 4);
    v = fld_GetCurrentValue(&length, &source);
    EXPECT_EQ(std::string((const char*)v, 4), "NEW ");
}

TEST_F(Display, AFieldThatBecomesHiddenIsErasedAndNotDrawn)
{
    UseBitmap();
    std::vector<u8> states(4, ' ');
    ftk::BindArea(3, states.data());
    ftk::Def d = EntryField(1, 2, "", 0, 0, 6, 6);
    d.program_number = 1;
    memcpy(&data[0], "HIDDEN", 6);
    PutField(d);
    RECT cell = Cell(d.row, d.column, d.width, 10);
    COLORREF ink = clr_GetColourRef(1, 'f');
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_GT(CountIn(cell, ink), 10);
    states[0] = 'h';
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(CountIn(cell, ink), 0);
    EXPECT_EQ(CountIn(cell, kClear), 0);  // the whole cell area was filled
    Clear();
    ASSERT_EQ(fld_Show(), 0);  // still hidden: nothing at all
    EXPECT_EQ(CountOutside(RECT{0, 0, 0, 0}), 0);
    states[0] = ' ';
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_GT(CountIn(cell, ink), 10);
}

TEST_F(Display, ControlFieldsGetTheirValuesThroughTheirControls)
{
    // An edit control shows the formatted value.
    ftk::Def e = EntryField(1, 2, "ZZ9.99", FDT_NUMERIC, 0, 5, 6);
    e.kind = FK_EDIT;
    memcpy(&data[0], "01234", 5);
    PutField(e);
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(TextOf(Control()), " 12.34");
    memcpy(&data[0], "00500", 5);
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(TextOf(Control()), "  5.00");

    // A check box: a program value equal to the first discrete value checks it.
    ftk::Def c;
    c.id = 2;
    c.row = 4;
    c.kind = FK_CHECK;
    c.data_offset = 20;
    c.data_length = 1;
    c.text[FTXT_CAPTION - 1] = "Agree";
    c.text[FTXT_DISCRETE - 1] = "YN";
    data[20] = 'Y';
    PutField(c);
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(SendMessageA(Control(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(Control()), "Agree");
    data[20] = 'N';
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(SendMessageA(Control(), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // A list box selects the entry equal to the program value.
    ftk::Def l;
    l.id = 3;
    l.row = 6;
    l.height = 40;
    l.kind = FK_LIST;
    l.item_length = 5;
    l.display_length = 15;
    l.data_offset = 30;
    l.data_length = 5;
    l.text[FTXT_VALUE - 1] = "applepear plum ";
    memcpy(&data[30], "pear ", 5);
    PutField(l);
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(SendMessageA(Control(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(Control(), LB_GETCURSEL, 0, 0), 1);
    memcpy(&data[30], "plum ", 5);
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(SendMessageA(Control(), LB_GETCURSEL, 0, 0), 2);

    // A combo box takes the program value into its edit.
    ftk::Def o;
    o.id = 4;
    o.row = 12;
    o.height = 60;
    o.kind = FK_COMBO;
    o.item_length = 6;
    o.display_length = 6;
    o.data_offset = 40;
    o.data_length = 6;
    o.text[FTXT_VALUE - 1] = "      red   green ";
    memcpy(&data[40], "blue  ", 6);
    PutField(o);
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(TextOf(Control()).substr(0, 4), "blue");
}

TEST_F(Display, SelectionBytesDecideAndAreNormalised)
{
    std::vector<u8> selections(10, 'x');
    ftk::Def l;
    l.id = 1;
    l.row = 2;
    l.height = 40;
    l.kind = FK_LIST;
    l.item_length = 5;
    l.display_length = 15;
    l.program_number = 1;
    l.data_offset = 0;
    l.data_length = 5;
    l.text[FTXT_VALUE - 1] = "applepear plum ";
    memcpy(&data[0], "     ", 5);
    PutField(l);
    selections[0] = 'q';
    selections[1] = 'y';
    selections[2] = 'n';
    ftk::BindArea(5, selections.data());
    EXPECT_EQ(fld_ApplyListSelections(3, 0), 2);
    EXPECT_EQ(std::string((const char*)selections.data(), 3), "nyn");
    EXPECT_EQ(std::string((const char*)data.data(), 5), "pear ");
    // Nothing chosen: other bytes become 'n' and the current entry gets its
    // 'y'; an 'n' at the current entry clears it.
    selections[0] = selections[1] = selections[2] = ' ';
    memcpy(&data[0], "     ", 5);
    EXPECT_EQ(fld_ApplyListSelections(3, 3), 3);
    EXPECT_EQ(std::string((const char*)selections.data(), 3), "nny");
    EXPECT_EQ(std::string((const char*)data.data(), 5), "plum ");
    selections[2] = 'n';
    memcpy(&data[0], "     ", 5);
    EXPECT_EQ(fld_ApplyListSelections(3, 3), 0);
    EXPECT_EQ(std::string((const char*)data.data(), 5), "     ");
}

TEST_F(Display, OverrideEntriesAreFoundCreatedAndGrownInPlace)
{
    ftk::Def d = EntryField(1, 2, "", 0, 0, 6, 6);
    PutField(d);
    EXPECT_EQ(fld_FindOverride(OVK_ATTRIBUTE, 1), nullptr);
    EXPECT_EQ(fld_FindOverride(OVK_VALUE, 1), nullptr);
    u8* flags = fld_CreateOverride(OVK_ATTRIBUTE, 0);  // 0 counts as 1
    ASSERT_NE(flags, nullptr);
    flags[1] = 7;  // the colour letter
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), OVR_ATTRIBUTE_SIZE);
    EXPECT_TRUE(*pnl_CurStateByte(1) & FSB_COLOUR);
    EXPECT_EQ(fld_FindOverride(OVK_VALUE, 1), nullptr);  // an attribute entry holds no value

    u8* slot = fld_CreateOverride(OVK_VALUE, 1);
    ASSERT_NE(slot, nullptr);
    memcpy(slot, "ABCDEF", 6);
    // The attribute entry grew into the value entry: one entry, colour kept.
    i16 size = (OVR_VALUE + 6 + 1 + 1) & ~1;
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), size);
    EXPECT_EQ(fld_FindOverride(OVK_ATTRIBUTE, 1)[1], 7);
    EXPECT_EQ(fld_FindOverride(OVK_VALUE, 1), slot);
    EXPECT_TRUE(*pnl_CurStateByte(1) & FSB_PENDING);
    // Another occurrence key is another entry at the end.
    ASSERT_NE(fld_CreateOverride(OVK_ATTRIBUTE, 2), nullptr);
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_OVERRIDE_LENGTH_OFS), size + OVR_ATTRIBUTE_SIZE);
    EXPECT_EQ(memcmp(fld_FindOverride(OVK_VALUE, 1), "ABCDEF", 6), 0);
}

TEST_F(Display, DisplayStatesFollowTheInputState)
{
    struct Case {
        char kind;
        char state;
        i16 display;
        u8 bits;
    } cases[] = {
        {' ', ' ', FDS_NORMAL, 0},
        {' ', 'g', FDS_GREYED, FSB_STATE_G},
        {' ', 'p', FDS_READ_ONLY, FSB_STATE_G | FSB_STATE_Y},
        {'c', 'p', FDS_NORMAL, 0},
        {' ', 'h', FDS_HIDDEN, FSB_STATE_H | FSB_STATE_G},
    };
    i16 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        ftk::Def d;
        d.id = id;
        d.row = (i16)(id + 1);
        d.kind = c.kind;
        d.state = c.state;
        PutField(d);
        EXPECT_EQ(fld_EvaluateDisplayState(), c.bits != 0 ? 1 : 0);
        EXPECT_EQ(fld_DisplayState(), c.display);
        EXPECT_EQ(*pnl_CurStateByte(id) & FSB_STATE_MASK, c.bits);
        EXPECT_EQ(fld_EvaluateDisplayState(), 0);  // unchanged the second time
        ++id;
    }
}

}  // namespace

// A check box whose Value equals its first Discrete value starts checked,
// whatever its program value's type and whether it has one.
TEST_F(Display, ACheckBoxWhoseValueIsTheFirstDiscreteValueStartsChecked)
{
    struct Case {
        const char* what;
        u8 type;
        i16 data_length;
        const char* discrete;
        const char* value;
        bool checked;
    };
    const Case cases[] = {
        {"text value", 0, 1, "10", "1", true},
        {"numeric value", FDT_NUMERIC, 1, "10", "1", true},
        {"no program value", 0, 0, "10", "1", true},
        {"second value", 0, 1, "10", "0", false},
        {"longer values", 0, 2, "1 0 ", "1", true},
    };
    i16 id = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ftk::Def c;
        c.id = id;
        c.row = (i16)(id + 1);
        c.kind = FK_CHECK;
        c.data_type = k.type;
        c.data_offset = (i16)(20 + 4 * id);
        c.data_length = k.data_length;
        c.text[FTXT_CAPTION - 1] = "Box";
        c.text[FTXT_VALUE - 1] = k.value;
        c.text[FTXT_DISCRETE - 1] = k.discrete;
        ++id;
        PutField(c);
        ASSERT_EQ(fld_Show(), 0);
        ASSERT_NE(Control(), nullptr);
        EXPECT_EQ(SendMessageA(Control(), BM_GETCHECK, 0, 0), k.checked ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Special list contents: a directory list of a blank program value lists the
// current directory and writes that path back; a file list lists the files
// its program value's pattern names; a text-file list takes the lines of its
// file and selects the one equal to the program value.
TEST_F(Display, SpecialListsFillFromTheirSources)
{
    std::string dir = tk_TempDir("desclist");
    for (const char* name : {"one.txt", "two.txt", "three.dat"}) {
        FILE* f = fopen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    std::string lines = dir + "lines.lst";
    FILE* f = fopen(lines.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("red\r\ngreen\r\nblue", f);
    fclose(f);

    auto list = [&](i16 id, i16 offset, i16 length, const std::string& value) {
        ftk::Def l;
        l.id = id;
        l.row = (i16)(2 + 4 * (id - 1));
        l.height = 30;
        l.kind = FK_LIST;
        l.item_length = 40;
        l.display_length = 40;
        l.data_offset = offset;
        l.data_length = length;
        l.text[FTXT_VALUE - 1] = value;
        return l;
    };
    auto items = [&]() {
        std::vector<std::string> v;
        LRESULT n = SendMessageA(Control(), LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k) {
            char t[300] = {};
            SendMessageA(Control(), LB_GETTEXT, (WPARAM)k, (LPARAM)t);
            v.push_back(t);
        }
        return v;
    };

    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::string here = std::string(cwd) + (cwd[strlen(cwd) - 1] == '\\' ? "" : "\\");
    memset(data.data(), ' ', 120);
    PutField(list(1, 0, 60, "DIRLIST"));
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(std::string((const char*)data.data(), here.size()), here) << "the current directory written back";
    EXPECT_GT(SendMessageA(Control(), LB_GETCOUNT, 0, 0), 0);

    std::string pattern = dir + "*.txt";
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    memcpy(data.data() + 60, pattern.data(), pattern.size());
    PutField(list(2, 60, 60, "FILELIST"));
    ASSERT_EQ(fld_Show(), 0);
    std::vector<std::string> files = items();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"one.txt", "two.txt"}));

    std::vector<u8> more(40, ' ');
    memcpy(more.data(), "green", 5);
    ftk::Def t = list(3, 0, 40, "TEXTLIST " + lines);
    ftk::BindArea(1, more.data());
    PutField(t);
    ASSERT_EQ(fld_Show(), 0);
    std::vector<std::string> got = items();
    ASSERT_EQ(got.size(), 3u);
    for (std::string& g : got) g.erase(g.find_last_not_of(' ') + 1);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"blue", "green", "red"}));
    LRESULT selected = SendMessageA(Control(), LB_GETCURSEL, 0, 0);
    ASSERT_NE(selected, LB_ERR);
    char chosen[300] = {};
    SendMessageA(Control(), LB_GETTEXT, (WPARAM)selected, (LPARAM)chosen);
    EXPECT_EQ(std::string(chosen).substr(0, 5), "green");
    ftk::BindArea(1, data.data());
}

// The text under edit is repainted as the field would draw it, in the
// active-field colour when the panel has one.
TEST_F(Display, TheTextUnderEditIsRepaintedInTheActiveColour)
{
    UseBitmap();
    ftk::Def d = EntryField(1, 2, "", 0, 0, 5, 5);
    PutField(d);
    ASSERT_EQ(fld_Show(), 0);
    char text[6] = "ABC  ";
    i16 length = 5;
    u8 changed = 0;
    fld_SetInputBuffers(text, &length, &changed);
    const struct {
        u8 active;
        u8 drawn;
    } cases[] = {{0, 1}, {3, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE((int)k.active);
        pnl_CurAttributes()[offsetof(PanelHeaderAttributes, current_colour)] = k.active;
        std::vector<u32> expected = Expected(d, "ABC  ", k.drawn);
        ASSERT_EQ(fld_SelectById(1), 0);
        EXPECT_EQ(fld_RepaintInputText(), 0);
        EXPECT_TRUE(Snapshot() == expected);
        Clear();
    }
    fld_SetInputBuffers(nullptr, nullptr, nullptr);
}

// A multi-line edit whose Value names a text file shows the file, or the
// name itself when there is no such file, and is read-only either way.
TEST_F(Display, AMultiLineEditShowsItsTextFileReadOnly)
{
    std::string dir = tk_TempDir("textfile");
    std::string file = dir + "notes.txt";
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("first line\r\nsecond line", f);
    fclose(f);
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {{file, "first line\r\nsecond line"}, {dir + "missing.txt", dir + "missing.txt"}};
    i16 id = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ftk::Def e;
        e.id = id;
        e.row = (i16)(2 + 5 * (id - 1));
        e.height = 40;
        e.width = 300;
        e.kind = FK_EDIT;
        e.usage = 'm';
        e.display_length = 30;
        e.text[FTXT_VALUE - 1] = "TEXTFILE=" + k.name + "  ";
        ++id;
        PutField(e);
        ASSERT_EQ(fld_Show(), 0);
        ASSERT_NE(Control(), nullptr);
        EXPECT_EQ(TextOf(Control()), k.shown);
        EXPECT_NE(GetWindowLongA(Control(), GWL_STYLE) & ES_READONLY, 0);
        EXPECT_EQ((char)fld_Chr(FC_INPUT_STATE), 'p');
    }
}


// The check boxes of a repeat group keep a mark for each occurrence: marking
// the first shows only the first checked.
TEST_F(Display, RepeatGroupCheckBoxesShowTheirOwnMarks)
{
    ftk::AddRepeatGroup(1, 0, 1, 1);
    ftk::Def master;
    master.id = 1;
    master.row = 2;
    master.kind = FK_CHECK;
    master.repeat = 1;
    master.text[FTXT_CAPTION - 1] = "Row";
    PutField(master);
    ftk::Def second;
    second.id = 2;
    second.occurrence = 2;
    second.master = 1;
    second.row = 3;
    second.numeric = 20;
    PutField(second);
    auto checked = [&](i16 id) {
        EXPECT_EQ(fld_SelectById(id), 0);
        EXPECT_EQ(fld_Show(), 0);
        return SendMessageA(Control(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    };
    EXPECT_FALSE(checked(1));
    EXPECT_FALSE(checked(2));
    ASSERT_EQ(fld_SelectById(1), 0);
    ASSERT_EQ(fld_SetSelected(FLD_SEL_ON | FLD_SEL_MARKS_ONLY, 1), 0);
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(2)) << "the second occurrence has no mark of its own";
}

namespace {

// A list whose Value is the handle of a copied variable part keeps the
// copy's entries in its control: a program value selects the entry equal to
// it, a blank one receives the selected entry.
TEST_F(Display, AListFilledFromACopiedPartFollowsTheProgramValue)
{
    std::string entries = "red  green blue ";
    u8* handle = reinterpret_cast<u8*>(entries.data());
    u32 copied = (u32)entries.size();
    ASSERT_EQ(api_VarPartHandle(&handle, 0, &copied), VAR_HANDLE_LEN);
    ftk::Def l;
    l.id = 1;
    l.row = 2;
    l.height = 40;
    l.kind = FK_LIST;
    l.item_length = 6;
    l.display_length = 18;
    l.data_offset = 0;
    l.data_length = 6;
    l.text[FTXT_VALUE - 1] = std::string(reinterpret_cast<const char*>(handle), VAR_HANDLE_LEN);
    memcpy(&data[0], "      ", 6);
    PutField(l);
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    SendMessageA(Control(), LB_RESETCONTENT, 0, 0);
    for (const char* e : {"red", "green", "blue"}) SendMessageA(Control(), LB_INSERTSTRING, (WPARAM)-1, (LPARAM)e);

    struct Case {
        const char* what;
        const char* program;  // before the display
        int selected;         // selected before the display (-1 none)
        int after;            // selected afterwards
        const char* value;    // the program value afterwards
    } cases[] = {
        {"a value selects its entry", "green ", -1, 1, "green "},
        {"a value no entry has selects none", "pink  ", 2, -1, "pink  "},
        {"a blank value takes the selected entry", "      ", 2, 2, "blue  "},
        {"a blank value without a selection stays blank", "      ", -1, -1, "      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(&data[0], c.program, 6);
        SendMessageA(Control(), LB_SETCURSEL, (WPARAM)c.selected, 0);
        ASSERT_EQ(fld_Show(), 0);
        EXPECT_EQ(SendMessageA(Control(), LB_GETCURSEL, 0, 0), c.after);
        EXPECT_EQ(std::string((const char*)&data[0], 6), c.value);
        EXPECT_EQ(SendMessageA(Control(), LB_GETCOUNT, 0, 0), 3) << "the copy's entries stay";
    }
}

// "Refresh only on change" in a full repaint: a field the repaint painted
// over is drawn again once; shown again in the same repaint with an
// unchanged value it is left as it is.
TEST_F(Display, RefreshOnlyOnChangeFieldsAreDrawnOnceInAFullRepaint)
{
    UseBitmap();
    ftk::Def r = EntryField(1, 4, "", 0, 10, 4, 4);
    memcpy(&data[10], "SAME", 4);
    PutField(r);
    fld_SetChr(FC_BEHAVIOUR_FLAGS, FBF_REFRESH_ON_CHANGE);
    RECT cell = Cell(r.row, r.column, r.width, 10);
    const COLORREF ink = clr_GetColourRef(1, 'f');
    u8* repaint = &pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)];
    *repaint = 0;
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_GT(CountIn(cell, ink), 10);

    // The repaint-all byte alone draws nothing new.
    Clear();
    *repaint = 1;
    ASSERT_EQ(fld_Show(), 0);
    EXPECT_EQ(CountIn(cell, ink), 0) << "unchanged and on screen";

    // A full paint paints the background over it: it is drawn again.
    Clear();
    wl_CurOptions()[WO_REPAINT_ALL] = 0;
    pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
    ASSERT_EQ(cnv_PaintPanel(), 0);
    EXPECT_GT(CountIn(cell, ink), 10) << "the full repaint shows the field over its background";
}

}  // namespace

namespace {

// The paint's message-line step: a full paint shows the help line of the
// field it names again (the panel's own text when that field is gone), a
// partial paint clears a line whose field is gone; a window that shows
// another panel is left alone.
TEST_F(Display, APaintShowsTheHelpLineAgainOrClearsALineWhoseFieldIsGone)
{
    UseBitmap();
    ftk::Def with = EntryField(1, 2, "", 0, 0, 4, 4);
    with.text[FTXT_MESSAGE - 1] = "Type your name";
    PutField(with);
    const std::string p1 = ptk::N8("P1");
    struct Case {
        const char* what;
        bool full;
        i16 before;
        const char* shown_panel;
        i16 after;
    } cases[] = {
        {"full paint keeps the field's line", true, 1, "P1", 1},
        {"full paint of a gone field shows the panel's line", true, 7, "P1", -1},
        {"partial paint clears a gone field's line", false, 7, "P1", 0},
        {"partial paint keeps a field's line", false, 1, "P1", 1},
        {"another panel in the window: nothing", true, 7, "OTHER", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pnl_Select(pnl_FindLoaded(p1.c_str()));
        u8* g = pnl_CurGeometry();
        wr_i16(g + offsetof(PanelHeaderGeometry, message_length), -1);
        wr_i16(g + offsetof(PanelHeaderGeometry, help_field_id), c.before);
        memcpy(wl_CurOptions() + WO_PANEL_NAME, ptk::N8(c.shown_panel).data(), 8);
        wl_CurOptions()[WO_REPAINT_ALL] = 0;
        pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = c.full ? 1 : 0;
        ASSERT_EQ(cnv_PaintPanel(), 0);
        EXPECT_EQ(rd_i16(pnl_CurGeometry() + offsetof(PanelHeaderGeometry, help_field_id)), c.after);
    }
    memcpy(wl_CurOptions() + WO_PANEL_NAME, p1.data(), 8);
}

// The paint's last step shows the previously focused field again when its
// highlight is recorded: it then lies over a field that is shown after
// everything else in the same cells.
TEST_F(Display, APaintShowsTheHighlightedFieldAgainLast)
{
    UseBitmap();
    const COLORREF under = clr_GetColourRef(1, 'b'), over = clr_GetColourRef(2, 'b');
    ASSERT_NE(under, over) << "the two colours must differ for this probe";
    ftk::Def a = EntryField(1, 3, "", 0, 0, 6, 6);
    a.text[FTXT_VALUE - 1] = "AAAAAA";
    a.colour = 1;
    PutField(a);
    ftk::Def b = EntryField(2, 3, "", 0, 10, 6, 6);
    b.text[FTXT_VALUE - 1] = "BBBBBB";
    b.colour = 2;
    b.control = 0x40;  // shown after everything else
    PutField(b);
    RECT cell = Cell(a.row, a.column, a.width, 10);
    struct Case {
        const char* what;
        bool highlight;
        COLORREF top;
    } cases[] = {
        {"without a highlight the held-back field lies on top", false, over},
        {"the highlighted field is shown again over it", true, under},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fld_SelectById(1), 0);
        // Colour 0 takes a shown highlight off; another colour records one.
        ASSERT_EQ(fld_TrackPreviousField(0, 2, c.highlight ? 3 : 0), 0);
        ASSERT_EQ(fld_SelectById(2), 0);
        Clear();
        wl_CurOptions()[WO_REPAINT_ALL] = 0;
        pnl_CurAttributes()[offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
        ASSERT_EQ(cnv_PaintPanel(), 0);
        int n_under = CountIn(cell, under), n_over = CountIn(cell, over);
        if (c.top == under)
            EXPECT_GT(n_under, n_over);
        else
            EXPECT_GT(n_over, n_under);
    }
}

}  // namespace

namespace {

// Putting a displayed control field again: with the same look its control
// stays and takes the new texts; a new size gives it a new control at the
// next display.
TEST_F(Display, ReputtingADisplayedControlFieldRefreshesOrRemakesItsControl)
{
    ftk::Def p;
    p.id = 1;
    p.row = 2;
    p.kind = FK_BUTTON;
    p.width = 120;
    p.text[FTXT_VALUE - 1] = "Old";
    PutField(p);
    ASSERT_EQ(fld_Show(), 0);
    HWND first = Control();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextOf(first), "Old");

    p.text[FTXT_VALUE - 1] = "New";
    PutField(p);
    EXPECT_EQ(Control(), first) << "the same control";
    EXPECT_EQ(TextOf(first), "New");

    ftk::Def c;
    c.id = 2;
    c.row = 4;
    c.kind = FK_CHECK;
    c.text[FTXT_CAPTION - 1] = "Agree";
    PutField(c);
    ASSERT_EQ(fld_Show(), 0);
    HWND check = Control();
    c.text[FTXT_CAPTION - 1] = "Consent";
    PutField(c);
    EXPECT_EQ(Control(), check);
    EXPECT_EQ(TextOf(check), "Consent");

    p.width = 200;
    PutField(p);
    EXPECT_EQ(Control(), nullptr) << "a new size takes the control away";
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(*pnl_CurStateByte(1) & FSB_SHOWN, 0);
    ASSERT_EQ(fld_Show(), 0);
    ASSERT_NE(Control(), nullptr);
    EXPECT_EQ(TextOf(Control()), "New");
}

}  // namespace
