// Field groups on the screen and in the conversation: the frame and title
// drawn into a DIB section that is the engine's DC and erased by
// invalidating the window; a group of radio buttons conversed as one in a
// real panel window, driven by posted keys (arrow keys move the selection,
// a mnemonic chooses a member) with the group's value in the caller's data.
//
// Every conversation runs under a watchdog that closes the panel window
// (which ends any wait) and fails the test.
#include "runtime/fields/fieldgroup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/display.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/fieldops.h"
#include "runtime/store/fonttab.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/units.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"
#include "runtime/windows/window_testkit.h"

namespace {

// A group record as a caller gives it to code 28 (12-byte table).
struct Grp {
    i16 id = 1, row = 2, column = 3, width = 200, height = 40;
    std::vector<i16> members;
    std::string title;
    char type = 0, arrow = 0, style = 0;
};

std::vector<u8> Block(const Grp& g)
{
    int list = 2 * (int)g.members.size();
    int variable = list + (int)g.title.size();
    std::vector<u8> b(2 + 12 + 14 + 48 + variable, 0);
    i16 table[6] = {12, 14, 48, (i16)variable, (i16)list, (i16)g.title.size()};
    for (int k = 0; k < 6; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    i16 words[7] = {g.id, g.row, g.column, g.width, g.height, (i16)g.members.size(), 0};
    for (int k = 0; k < 7; ++k) wr_i16(&b[14 + 2 * k], words[k]);
    size_t c = 28;
    b[c + GC_ARROW_MODE] = (u8)g.arrow;
    b[c + GC_GROUP_TYPE] = (u8)g.type;
    b[c + GC_FRAME_STYLE] = (u8)g.style;
    size_t v = c + 48;
    for (size_t k = 0; k < g.members.size(); ++k) wr_i16(&b[v + 2 * k], g.members[k]);
    memcpy(&b[v + list], g.title.data(), g.title.size());
    return b;
}

i32 PutGroup(const Grp& g)
{
    std::vector<u8> b = Block(g);
    return api_Call(28, b.data());
}

// ---------------------------------------------------------------------------
// Frame and title
// ---------------------------------------------------------------------------

constexpr int kW = 400, kH = 300;
constexpr u32 kClear = 0x0A64C8;

// A panel at row 1, column 2 of a displayed window whose Windows window is a
// shown plain window of the test with an 8 x 16 cell, and a DIB section as
// the engine's DC.
class GroupFrames : public ftk::FieldPanel {
protected:
    HWND window = nullptr;
    dtk::Dib surface;

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        ptk::PanelDesc p;
        p.name = "GRPDRAW";
        p.row = 1;
        p.column = 2;
        Load(p);
        window = dtk::NewPlainWindow("frames", kW, kH);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        dtk::BindCell(window);
        u8* s = wl_CurState();
        wr_i16(s + WS_SCROLL_COLS, 0);
        wr_i16(s + WS_SCROLL_ROWS, 0);
        wl_CurOptions()[WO_COLOUR] = 1;
        wl_CurOptions()[WO_DISPLAY_STATE] = WO_DISPLAY_SHOWN;
        ASSERT_TRUE(surface.Create(kW, kH));
        engine_dc = surface.dc;
        surface.Fill(kClear);
        ValidateRect(window, nullptr);
    }

    void TearDown() override
    {
        engine_dc = nullptr;
        surface.Destroy();
        if (window != nullptr) DestroyWindow(window);
        ftk::FieldPanel::TearDown();
    }

    // The frame and title as the drawing draws them at a window row and
    // column, on a clear surface.
    std::vector<u32> Direct(i16 row, i16 column, i16 width, i16 height, FrameCode code, const std::string& title)
    {
        surface.Fill(kClear);
        fnt_SelectFont(0);
        drw_DrawBox(row, column, width, height, code, FRAME_NONE, 0);
        if (!title.empty()) dc_DrawBoxTitle(row, column, title.c_str(), (i16)title.size(), code, FRAME_NONE);
        std::vector<u32> v = surface.Snapshot();
        surface.Fill(kClear);
        return v;
    }

    // Pixels that differ between two pictures of the surface.
    static int Differing(const std::vector<u32>& a, const std::vector<u32>& b)
    {
        int n = 0;
        for (size_t k = 0; k < a.size() && k < b.size(); ++k) n += a[k] != b[k];
        return n;
    }

    bool Blank() { return surface.Snapshot() == std::vector<u32>((size_t)kW * kH, kClear); }

    // Whether a window pixel lies in the window's update region.
    bool Invalid(int x, int y)
    {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(window, region, FALSE);
        bool in = PtInRegion(region, x, y) != FALSE;
        DeleteObject(region);
        return in;
    }

    // The middle of the left edge of a frame at panel row/column, computed
    // from the window's cells.
    POINT LeftEdge(i16 row, i16 column, i16 height)
    {
        RECT r = dtk::CellRect((i16)(row + 1), (i16)(column + 2), 10, height);
        return POINT{r.left, (r.top + r.bottom) / 2};
    }
};

}  // namespace

TEST_F(GroupFrames, AFramedTitledGroupIsDrawnWhenPutAndErasedWhenDeleted)
{
    Grp g;
    g.style = 'l';
    g.title = "Choice";
    ASSERT_EQ(PutGroup(g), 0);
    std::vector<u32> drawn = surface.Snapshot();
    // Style 'l' is drawn with frame code 'Q', at the panel's place in the
    // window, with its title on the frame line.
    EXPECT_EQ(drawn, Direct(3, 5, 200, 40, 'Q', "Choice"));
    EXPECT_NE(drawn, Direct(3, 5, 200, 40, 'Q', ""));
    EXPECT_NE(drawn, Direct(2, 3, 200, 40, 'Q', "Choice")) << "the panel's offset counts";
    RECT area = dtk::CellRect(3, 5, 200, 40);
    int changed = 0, outside = 0;
    GdiFlush();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (drawn[(size_t)y * kW + x] == kClear) continue;
            ++changed;
            int margin = g_units.cols(1);
            if (x < area.left - margin || x > area.right + margin || y < area.top - 2 * g_units.rows(1) ||
                y > area.bottom + g_units.rows(1))
                ++outside;
        }
    EXPECT_GT(changed, 2 * (area.right - area.left)) << "at least the top and bottom lines";
    EXPECT_EQ(outside, 0) << "nothing farther than a cell from the group's cells";

    // Deleting erases: the frame and the title are invalidated.
    ValidateRect(window, nullptr);
    std::vector<u8> del = Block(g);
    ASSERT_EQ(api_Call(39, del.data()), 0);
    POINT edge = LeftEdge(g.row, g.column, g.height);
    EXPECT_TRUE(Invalid(edge.x, edge.y)) << "the frame's left edge";
    EXPECT_TRUE(Invalid(area.left + 8 + 4, area.top - 4)) << "the title above the frame line";
    EXPECT_EQ(grp_Find(1), -1);
}

TEST_F(GroupFrames, AReplacedGroupIsRedrawnWhenItsFrameOrPlaceChanges)
{
    struct Case {
        const char* what;
        i16 row, width;
        char style;
        bool erased, drawn;
    } cases[] = {
        {"unchanged", 2, 200, 'l', false, false},
        {"moved", 6, 200, 'l', true, true},
        {"resized", 2, 300, 'l', true, true},
        {"restyled", 2, 200, 'f', true, true},
        {"frame taken away", 2, 200, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grp g;
        g.style = 'l';
        ASSERT_EQ(PutGroup(g), 0);
        surface.Fill(kClear);
        ValidateRect(window, nullptr);
        Grp changed = g;
        changed.row = c.row;
        changed.width = c.width;
        changed.style = c.style;
        ASSERT_EQ(PutGroup(changed), 0);
        POINT old_edge = LeftEdge(g.row, g.column, g.height);
        EXPECT_EQ(Invalid(old_edge.x, old_edge.y), c.erased);
        if (c.drawn) {
            FrameCode code = c.style == 'l' ? 'Q' : 'Z';
            std::vector<u32> now = surface.Snapshot();
            EXPECT_EQ(now, Direct((i16)(c.row + 1), 5, c.width, 40, code, ""));
        } else {
            EXPECT_TRUE(Blank());
        }
        std::vector<u8> del = Block(g);
        ASSERT_EQ(api_Call(39, del.data()), 0);
    }
}

TEST_F(GroupFrames, PanelPaintingDrawsTheFramesOfEveryGroup)
{
    wl_CurOptions()[WO_DISPLAY_STATE] = 0;  // not displayed: a put draws nothing
    Grp a;
    a.style = 'l';
    Grp b;
    b.id = 2;
    b.row = 8;
    b.style = '3';
    b.title = "Raised";
    ASSERT_EQ(PutGroup(a), 0);
    ASSERT_EQ(PutGroup(b), 0);
    EXPECT_TRUE(Blank());
    grp_DrawFrames(0);
    std::vector<u32> flat = surface.Snapshot();
    EXPECT_EQ(Differing(flat, Direct(3, 5, 200, 40, 'Q', "")), 0);
    surface.Fill(kClear);
    grp_DrawFrames(1);
    std::vector<u32> raised = surface.Snapshot();
    EXPECT_EQ(Differing(raised, Direct(9, 5, 200, 40, '3', "Raised")), 0);
}

TEST_F(GroupFrames, TheHighlightBandCoversTheOccurrenceAndGoesAgain)
{
    // Two entry fields two rows apart in a group of type 't' with colour 5.
    for (i16 id = 1; id <= 2; ++id) {
        ftk::Def d;
        d.id = id;
        d.row = (i16)(2 * id);
        d.column = 3;
        d.display_length = 5;
        d.width = 50;
        ASSERT_EQ(ftk::Put(d), 0);
    }
    Grp g;
    g.row = 2;
    g.column = 1;
    g.width = 300;
    g.members = {1, 2};
    g.type = 't';
    std::vector<u8> b = Block(g);
    b[28 + GC_HIGHLIGHT_COLOUR] = 5;
    ASSERT_EQ(api_Call(28, b.data()), 0);
    ASSERT_EQ(grp_Find(1), 0);

    // The band runs from the group's row to the bottom of the last member's
    // row, as wide as the group; probed between the members and right of
    // them, and below the band.
    auto pixel = [&](i16 row, i16 column) {
        RECT r = dtk::CellRect((i16)(row + 1), (i16)(column + 2), 10, 10);
        GdiFlush();
        return surface.bits[((r.top + r.bottom) / 2) * kW + (r.left + r.right) / 2] & 0xFFFFFF;
    };
    const u32 band = dtk::DibOf(clr_GetColourRef(5, 'b'));
    const u32 plain = dtk::DibOf(clr_GetColourRef(cnv_ResolveColourLetter(0), 'b'));
    ASSERT_NE(band, plain);
    grp_PaintSelection(1, 1);
    EXPECT_EQ(grp_Chr(GC_HIGHLIGHTED_OCCURRENCE), 1);
    EXPECT_EQ(pixel(3, 20), band) << "between the members";
    EXPECT_EQ(pixel(2, 30), band) << "the group's width";
    EXPECT_EQ(pixel(4, 20), band) << "the last member's row";
    EXPECT_EQ(pixel(5, 20), kClear) << "below the band";
    EXPECT_EQ(pixel(3, 33), kClear) << "right of the group";
    grp_PaintSelection(0, 1);
    EXPECT_EQ(grp_Chr(GC_HIGHLIGHTED_OCCURRENCE), 0);
    EXPECT_EQ(pixel(3, 20), plain);
    EXPECT_EQ(pixel(4, 20), plain);
}

// ---------------------------------------------------------------------------
// Conversing a group
// ---------------------------------------------------------------------------

namespace {

using ctk::PostKey;
using ctk::SetHeaderText;

// Three radio buttons (ids 1 to 3, mnemonics A, B, G) that share one byte
// of the caller's data, each leaving its letter there when selected, in an
// option group; an entry field (id 4) after them. The key table has the
// arrow keys, Tab and back-tab; Enter and Esc end the conversation.
class RadioGroup : public wtk::FieldControls {
protected:
    std::vector<u8> data = std::vector<u8>(64, ' ');
    std::vector<u8> states = std::vector<u8>(16, ' ');
    const char* letters = "ABG";

    void SetUp() override
    {
        wtk::FieldControls::SetUp();
        if (HasFatalFailure()) return;
        const char* captions[3] = {"Alpha", "Beta", "Gamma"};
        for (i16 id = 1; id <= 3; ++id) {
            ftk::Def d;
            d.id = id;
            d.row = (i16)(id + 1);
            d.column = 4;
            d.kind = 'r';
            d.tab = id;
            d.data_length = 1;
            d.display_length = 1;
            d.program_number = id;
            d.text[FTXT_CAPTION - 1] = captions[id - 1];
            d.text[FTXT_DISCRETE - 1] = std::string(1, letters[id - 1]) + " ";
            PutField(d);
            fld_SetChr(FC_MNEMONIC, (u8)letters[id - 1]);
        }
        ftk::Def entry;
        entry.id = 4;
        entry.row = 7;
        entry.column = 4;
        entry.tab = 4;
        entry.data_offset = 4;
        entry.data_length = 5;
        entry.display_length = 5;
        PutField(entry);
        ftk::BindArea(1, data.data());
        ftk::BindArea(5, states.data());
        SetHeaderText(3, {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_TAB, KEY_BACKTAB});
        SetHeaderText(4, {KEY_ENTER, KEY_ESCAPE});
    }

    void MakeGroup(char type, char arrow)
    {
        Grp g;
        g.row = 1;
        g.column = 2;
        g.width = 200;
        g.height = 50;
        g.members = {1, 2, 3};
        g.type = type;
        g.arrow = arrow;
        g.style = 'l';
        ASSERT_EQ(PutGroup(g), 0);
        for (i16 id = 1; id <= 4; ++id) {
            ASSERT_EQ(fld_SelectById(id), 0);
            fld_Show();
        }
    }

    static HWND ControlOf(i16 id)
    {
        CurrentField saved = fld_Current();
        HWND w = fld_SelectById(id) == 0 ? Control() : nullptr;
        fld_Restore(saved);
        return w;
    }

    // The member whose button is checked (0 none; -1 more than one).
    static i16 Checked()
    {
        i16 found = 0;
        for (i16 id = 1; id <= 3; ++id)
            if (SendMessageA(ControlOf(id), BM_GETCHECK, 0, 0) == BST_CHECKED) found = found == 0 ? id : (i16)-1;
        return found;
    }

    // Converses the group from field `start` under the watchdog while
    // `script` gives its input to the focused control. Answers the action.
    i16 Converse(i16 start, std::vector<std::function<void()>> script)
    {
        evt_SetConversationRunning(true);
        cnv_SetKeyWord(0, 0);
        cnv_SetKeyWord(offsetof(ConverseKeyArea, cursor_field), start);
        EXPECT_EQ(fld_SelectById(start), 0);
        i16 action = ctk::RunScripted(Panel(), grp_ConverseSelectGroup, std::move(script), "the group");
        win_FlushMessages();
        evt_ResetSlots();
        evt_SetConversationRunning(false);
        return action;
    }

    static std::function<void()> Key(WPARAM vk)
    {
        return [vk]() { PostKey(GetFocus(), vk); };
    }
};

}  // namespace

TEST_F(RadioGroup, ArrowKeysMoveTheOneSelectionAndItsValue)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroup('a', 'a'));
    // Rounds one after the other; each enters the group on the member
    // that is selected by then.
    struct Case {
        const char* what;
        std::vector<WPARAM> keys;  // before Enter
        i16 selected;
    } cases[] = {
        {"entering selects the field entered", {}, 1},
        {"down moves on", {VK_DOWN}, 2},
        {"down again", {VK_DOWN}, 3},
        {"down wraps round from the last", {VK_DOWN}, 1},
        {"up wraps round from the first", {VK_UP}, 3},
        {"left twice and right", {VK_LEFT, VK_LEFT, VK_RIGHT}, 2},
    };
    i16 start = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::function<void()>> script;
        for (WPARAM k : c.keys) script.push_back(Key(k));
        script.push_back(Key(VK_RETURN));
        i16 action = Converse(start, script);
        EXPECT_NE(action & CNV_END, 0) << "Enter ends the conversation";
        EXPECT_EQ(Checked(), c.selected);
        EXPECT_EQ(data[0], (u8)letters[c.selected - 1]) << "the group's value";
        EXPECT_EQ(fld_CurId(), c.selected) << "the field conversed last";
        EXPECT_EQ(cnv_KeyWord(offsetof(ConverseKeyArea, cursor_field)), c.selected);
        for (i16 id = 1; id <= 3; ++id) {
            ASSERT_EQ(fld_SelectById(id), 0);
            EXPECT_EQ(fld_IsSelected(), id == c.selected ? 1 : 0) << "member " << id;
        }
        start = c.selected;
    }
}

TEST_F(RadioGroup, TabLeavesTheGroupForTheNextFieldAndAMnemonicChoosesAMember)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroup('a', 'n'));
    // With arrow mode 'n', Tab leaves from the last member: the
    // conversation goes on after the whole group.
    i16 action = Converse(2, {Key(VK_TAB)});
    EXPECT_EQ(action & 0xFF, CNV_CMD_NEXT);
    EXPECT_EQ(cnv_KeyWord(offsetof(ConverseKeyArea, cursor_field)), 3) << "navigation goes on from the last member";
    EXPECT_EQ(Checked(), 2);

    // The mnemonic of a member moves the selection there.
    action = Converse(1, {Key('G'), Key(VK_RETURN)});
    EXPECT_NE(action & CNV_END, 0);
    EXPECT_EQ(Checked(), 3);
    EXPECT_EQ(data[0], 'G');
    action = Converse(3, {Key('B'), Key(VK_RETURN)});
    EXPECT_EQ(Checked(), 2);
    EXPECT_EQ(data[0], 'B');

    i16 key = 0;
    ASSERT_EQ(fld_SelectById(2), 0);
    EXPECT_EQ(grp_SelectMemberByMnemonic('a', &key), 1);
    EXPECT_EQ(key, 613);
    EXPECT_EQ(evt_ClickedField(), 1);
    EXPECT_EQ(fld_CurId(), 2) << "the current field stays";
    evt_ResetSlots();
    key = 0;
    EXPECT_EQ(grp_SelectMemberByMnemonic('z', &key), 0);
    EXPECT_EQ(key, 0);
}

// ---------------------------------------------------------------------------
// A whole conversation (code 19) over a panel with an option group
// ---------------------------------------------------------------------------

namespace {

using ctk::Header;
using ctk::Keys;
using ctk::Stuff;

// Field `id` of `kind` in column 2 of `row`, its tab position its id; a
// control is 120 units wide.
ftk::Def Field(i16 id, i16 row, char kind, i16 offset, i16 length)
{
    ftk::Def d = ctk::Entry(id, row, 2, offset, length, "");
    d.kind = kind;
    d.tab = id;
    if (kind != ' ') d.width = 120;
    return d;
}

void CALLBACK PressEnter(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    // CITY is drawn by the engine: its keys go to the panel window.
    PostKey(unit_GetCurrentHwnd(), VK_RETURN);
}

class GroupConversation : public ::testing::Test {
protected:
    void SetUp() override
    {
        EndRun();
        std::vector<u8> create = ptk::OpenFileBlock(tk_TempDir("grpcnv") + "grp.pan");
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }
    void TearDown() override { EndRun(); }
    static void EndRun() { ctk::EndRun(); }
};

}  // namespace

// NAME (entry, id 1), three radio buttons (ids 2 to 4) in a framed option
// group sharing one byte of the caller's data, CITY (entry, id 5). Tab
// enters the group, the arrow keys move its one selection, Tab leaves it,
// typing fills CITY, and a posted Enter ends the conversation.
TEST_F(GroupConversation, StuffedAndPostedKeysDriveAPanelWithAnOptionGroup)
{
    std::vector<u8> header = Header("GRPFORM", 40, 10, {},
                                    {"", "", Keys({KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_TAB, KEY_BACKTAB}),
                                     Keys({KEY_ENTER, -KEY_ESCAPE})});
    ASSERT_EQ(api_Call(5, header.data()), 0);
    ASSERT_EQ(ftk::Put(Field(1, 1, ' ', 0, 4)), 0);
    const char* letters = "XYZ";
    for (i16 k = 0; k < 3; ++k) {
        ftk::Def r = Field((i16)(2 + k), (i16)(3 + k), 'r', 4, 1);
        r.text[FTXT_CAPTION - 1] = std::string("Option ") + letters[k];
        r.text[FTXT_DISCRETE - 1] = std::string(1, letters[k]) + " ";
        ASSERT_EQ(ftk::Put(r), 0);
    }
    ASSERT_EQ(ftk::Put(Field(5, 7, ' ', 5, 5)), 0);
    Grp g;
    g.row = 2;
    g.column = 1;
    g.width = 200;
    g.height = 40;
    g.members = {2, 3, 4};
    g.type = 'a';
    g.arrow = 'a';
    g.style = 'l';
    g.title = "Size";
    ASSERT_EQ(PutGroup(g), 0);

    // The converse block: key area, names, position, open flags, one data area.
    ctk::ConverseBlock b("GRPFORM", 40, 122, {10});
    memcpy(b.Area(0), "ANN       ", 10);

    std::vector<i16> keys = {KEY_TAB, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_TAB, 'P', 'A', 'R', 'I'};
    Stuff(keys);
    UINT_PTR timer = SetTimer(nullptr, 0, 300, PressEnter);
    {
        ctk::Watchdog dog(15000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    KillTimer(nullptr, timer);
    // Down three times from the first member wraps round to it, up goes to
    // the last: the third option's letter is the group's value.
    EXPECT_EQ(b.AreaText(0, 10), "ANN ZPARI ");
    EXPECT_EQ(b.Key(0), KEY_ENTER);
    EXPECT_EQ(b.Key(2), 5) << "ended in CITY";
    for (i16 id = 2; id <= 4; ++id) {
        ASSERT_EQ(fld_SelectById(id), 0);
        EXPECT_EQ(fld_IsSelected(), id == 4 ? 1 : 0) << "member " << id;
    }
}
