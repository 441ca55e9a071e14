// Owner-drawn check boxes, radio buttons and push buttons of fields on a
// real panel window, drawn through WM_DRAWITEM into a 32-bit DIB section:
// the field's colours, the mark's place and state, the actions that draw,
// and the repaint that a new check state asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/draw_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/ctlbutton.h"
#include "runtime/windows/ctlcreate.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/layer.h"
#include "runtime/windows/panelwin.h"
#include "runtime/windows/wndproc.h"

namespace {

// A top-down 32-bit DIB section in a memory DC, read as COLORREFs.
struct Surface : dtk::Dib {
    Surface(int w, int h) : dtk::Dib(w, h) {}
    COLORREF At(int x, int y) { return Rgb(x, y); }
    // DibOf turns the COLORREF into the section's own pixel value, so a test can fill with a
    // colour and compare At with the same colour.
    void Fill(COLORREF c) { dtk::Dib::Fill(dtk::DibOf(c)); }
    // Pixels of the rectangle that are not colour c.
    int CountOther(const RECT& r, COLORREF c)
    {
        // The rectangle is half-open: right and bottom are left out, so {2, 2, 14, 14} covers 12 x
        // 12 = 144 pixels. Nothing clips it, so it must lie inside the surface.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += At(x, y) != c;
        return n;
    }
    int Count(const RECT& r, COLORREF c)
    {
        return (r.right - r.left) * (r.bottom - r.top) - CountOther(r, c);
    }
};

// A shown panel window with panel P1 loaded and current.
class OwnerDrawn : public ::testing::Test {
protected:
    std::vector<u8> converse;
    i16 window = 0;

    void SetUp() override
    {
        // Ends any run still open, so that the test starts from a fresh state. A failed ASSERT
        // here skips the test body, but gtest still calls TearDown.
        EndRun();
        ASSERT_EQ(dtk::StartPanelFile(tk_TempDir("owner") + "owner.pan", 20, converse), 0);
        window = dtk::OpenPanelWindow("OWN", 40, 12);
        ASSERT_NE(window, 0);
    }
    void TearDown() override
    {
        // engine_dc is global and drawing code tests it for null, so a DC left from this test must
        // not look current to the next one.
        engine_dc = nullptr;
        EndRun();
    }
    static void EndRun() { dtk::EndRun(); }
    HWND Panel() const { return dtk::WindowHandle(window); }

    // A check box or radio button field of colour code `colour`, created by
    // the engine (owner-drawn because it has a colour).
    HWND CheckField(i16 id, char kind, u8 colour, const std::string& caption, bool hint = true)
    {
        ftk::Def d;
        d.id = id;
        d.kind = kind;
        d.colour = colour;
        d.row = 2;
        d.column = 2;
        d.width = 150;
        d.text[FTXT_CAPTION - 1] = caption;
        // With a hint or without one, an owner-drawn control runs the
        // engine's button procedure.
        d.control = hint ? FCF_MESSAGE_AS_HINT : 0;
        // Put and SelectById must come before ctl_CreateCheckRadio: that call gets just the
        // caption, so the rest comes from the current field, and the new control's handle is read
        // back from there too.
        EXPECT_EQ(ftk::Put(d), 0);
        EXPECT_EQ(fld_SelectById(id), 0);
        ctl_CreateCheckRadio(caption.c_str());
        // The field holds the handle as a 32-bit number. Going through u32 widens it to pointer
        // size without sign extension.
        HWND c = (HWND)(uintptr_t)(u32)fld_Num32(FN_CONTROL_HANDLE);
        EXPECT_NE(c, nullptr);
        if (c != nullptr) {
            // The low four style bits hold the button type. EXPECT is used because gtest's fatal
            // assertions need a void function; callers therefore check the returned handle
            // themselves.
            EXPECT_EQ(GetWindowLongA(c, GWL_STYLE) & 0x0F, BS_OWNERDRAW);
        }
        return c;
    }

    // WM_DRAWITEM of the control to the panel window, drawing into s.
    void DrawItem(HWND control, Surface& s, UINT action, UINT state = 0)
    {
        // Plays the part of Windows, which sends WM_DRAWITEM to the parent of an owner-drawn
        // control. SendMessageA returns after the handler has run, so the struct can live on the
        // stack and the pixels are ready for reading.
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = (UINT)GetDlgCtrlID(control);
        dis.itemAction = action;
        dis.itemState = state;
        dis.hwndItem = control;
        dis.hDC = s.dc;
        // The item takes the size of the surface, not of the control, so a test chooses the item
        // height through its Surface.
        dis.rcItem = {0, 0, s.width, s.height};
        SendMessageA(Panel(), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
    }
};

}  // namespace

TEST_F(OwnerDrawn, CheckBoxIsDrawnInTheFieldsColoursWithItsMark)
{
    const ColourCode code = 2;
    COLORREF back = clr_GetColourRef(code, 'b');
    COLORREF fore = clr_GetColourRef(code, 'f');
    // With equal colours, counting foreground pixels could not tell text from background.
    ASSERT_NE(back, fore);
    HWND box = CheckField(5, 'c', code, "Print");
    ASSERT_NE(box, nullptr);
    Surface s(120, 16);
    // For an item 16 pixels high the mark fills the square at the left, checked here 2 pixels
    // inside its edges. The text area starts one pixel after the item height, at x = 17.
    RECT mark = {2, 2, 14, 14}, text = {17, 0, 120, 16};

    // RGB(1, 2, 3) serves as the "not drawn" colour: pixels that still have it afterwards were not
    // touched.
    s.Fill(RGB(1, 2, 3));
    DrawItem(box, s, ODA_DRAWENTIRE);
    EXPECT_EQ(s.Count(text, RGB(1, 2, 3)), 0) << "the item is filled";
    EXPECT_EQ(s.At(119, 0), back);
    EXPECT_GT(s.Count(text, fore), 0) << "the text in the foreground colour";
    EXPECT_EQ(wl_CurId(), window) << "the selection is put back";
    // Baseline for the checks below: even an unchecked mark has some pixels that are not white, so
    // a checked one must have more.
    int unchecked = s.CountOther(mark, RGB(255, 255, 255));

    // The engine's check state draws the mark checked, for every action that
    // draws the item; the focus alone draws only the focus rectangle.
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    // A Windows button of type BS_OWNERDRAW keeps no check state itself, so this answer must come
    // from the engine's button procedure.
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    struct Case {
        const char* what;
        UINT action;
        UINT state;
        bool marked;
    } cases[] = {
        {"draw entire", ODA_DRAWENTIRE, 0, true},
        {"selection change", ODA_SELECT, ODS_SELECTED, true},
        {"selection change back", ODA_SELECT, 0, true},
        {"focus only", ODA_FOCUS, ODS_FOCUS, false},
    };
    for (const Case& c : cases) {
        // Refilled for each case, so that the mark of the case before cannot pass for this one's.
        s.Fill(RGB(1, 2, 3));
        DrawItem(box, s, c.action, c.state);
        if (c.marked) {
            EXPECT_GT(s.CountOther(mark, RGB(255, 255, 255)), unchecked) << c.what;
            EXPECT_EQ(s.At(119, 0), back) << c.what;
        } else {
            EXPECT_EQ(s.Count(mark, RGB(1, 2, 3)), 12 * 12) << c.what << ": mark untouched";
            EXPECT_GT(s.CountOther(text, RGB(1, 2, 3)), 0) << c.what << ": the focus rectangle";
        }
    }
    SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
    s.Fill(RGB(1, 2, 3));
    DrawItem(box, s, ODA_DRAWENTIRE);
    // Exactly the baseline again: clearing the state leaves no trace of the check in the drawing.
    EXPECT_EQ(s.CountOther(mark, RGB(255, 255, 255)), unchecked);
}

TEST_F(OwnerDrawn, NewCheckStateRepaintsTheButton)
{
    // The two rounds use different field ids, 6 and 7, so the second does not replace the first
    // round's field.
    for (bool hint : {true, false}) {
        SCOPED_TRACE(hint ? "with a hint" : "without a hint");
        HWND box = CheckField(hint ? 6 : 7, 'c', 2, "Box", hint);
        ASSERT_NE(box, nullptr);
        // Windows keeps no update region for a hidden window, so the panel must be shown.
        // SW_SHOWNA does that without activating it, and the UpdateWindow calls then paint at
        // once, so the region starts out empty.
        ShowWindow(Panel(), SW_SHOWNA);
        UpdateWindow(Panel());
        UpdateWindow(box);
        RECT update;
        ASSERT_FALSE(GetUpdateRect(box, &update, FALSE));

        SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_TRUE(GetUpdateRect(box, &update, FALSE)) << "a new state invalidates";
        // Painting empties the update region, so the next check sees the effect of the second
        // BM_SETCHECK alone.
        UpdateWindow(box);
        SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_FALSE(GetUpdateRect(box, &update, FALSE)) << "the same state does not";

        // The button's own painting (here into a memory DC) shows the state.
        RECT client;
        GetClientRect(box, &client);
        Surface s(client.right, client.bottom);
        // WM_PRINTCLIENT draws into the given DC without a WM_PAINT, so the control's update
        // region stays as it was.
        auto marked = [&] {
            s.Fill(RGB(1, 2, 3));
            SendMessageA(box, WM_PRINTCLIENT, (WPARAM)s.dc, PRF_CLIENT);
            // The mark's side is the client height, at most 16, centred vertically. For a height
            // of 20: side 16, top 2, and the counted rectangle is {2, 4, 14, 16}.
            int h = client.bottom, side = h > 16 ? 16 : h, top = (h - side) / 2;
            RECT mark = {2, top + 2, side - 2, top + side - 2};
            return s.CountOther(mark, RGB(255, 255, 255));
        };
        // The box is still checked here, and its update region is still empty, so the TRUE
        // expected below can come just from the change to unchecked.
        int checked = marked();
        SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
        EXPECT_TRUE(GetUpdateRect(box, &update, FALSE));
        int unchecked = marked();
        EXPECT_GT(checked, unchecked);
        EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    }
}

TEST_F(OwnerDrawn, TallRadioButtonHasACentredMarkAndTextAfterTheItemHeight)
{
    const ColourCode code = 7;
    COLORREF back = clr_GetColourRef(code, 'b');
    HWND radio = CheckField(7, 'r', code, "WWWW");
    ASSERT_NE(radio, nullptr);
    Surface s(120, 30);
    s.Fill(RGB(1, 2, 3));
    DrawItem(radio, s, ODA_DRAWENTIRE);
    // The 16 x 16 mark lies at rows 7..22 of the 30-pixel item.
    RECT above = {0, 0, 16, 7}, below = {0, 23, 16, 30}, mark = {0, 7, 16, 23}, gap = {16, 0, 31, 30};
    EXPECT_EQ(s.Count(above, back), 16 * 7);
    EXPECT_EQ(s.Count(below, back), 16 * 7);
    EXPECT_GT(s.CountOther(mark, back), 0);
    // The gap covers x = 16 to 30, 15 columns. As with the 16-pixel item, the text starts at item
    // height + 1, though the mark itself is no wider than 16.
    EXPECT_EQ(s.Count(gap, back), 15 * 30) << "the text starts at x = 31";
    RECT text = {31, 0, 120, 30};
    EXPECT_GT(s.CountOther(text, back), 0);
}

TEST_F(OwnerDrawn, PushButtonTextTakesTheWholeItem)
{
    const ColourCode code = 2;
    COLORREF back = clr_GetColourRef(code, 'b');
    COLORREF fore = clr_GetColourRef(code, 'f');
    ftk::Def d;
    d.id = 8;
    d.kind = 'p';
    d.colour = code;
    ASSERT_EQ(ftk::Put(d), 0);
    // Created directly instead of by the engine, so the control id, 6000 plus the field id, is
    // what ties this button to field 8.
    HWND button = CreateWindowExA(0, "BUTTON", "WWW", WS_CHILD | BS_OWNERDRAW, 0, 0, 80, 20, Panel(),
                                  (HMENU)(uintptr_t)(6000 + 8), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    Surface s(80, 20);
    s.Fill(RGB(1, 2, 3));
    DrawItem(button, s, ODA_DRAWENTIRE);
    // If room were kept for a mark, the text of a 20-pixel item would start at x = 21. Text pixels
    // within the first 8 columns show that none is kept.
    RECT all = {0, 0, 80, 20}, start = {0, 0, 8, 20};
    EXPECT_EQ(s.Count(all, RGB(1, 2, 3)), 0);
    EXPECT_EQ(s.At(79, 19), back);
    EXPECT_GT(s.Count(all, fore), 0);
    EXPECT_GT(s.CountOther(start, back), 0) << "no room kept for a mark";
    DestroyWindow(button);
}

TEST_F(OwnerDrawn, DisplayOnlyFieldIsFilledAndAligned)
{
    const ColourCode code = 2;
    COLORREF back = clr_GetColourRef(code, 'b');
    COLORREF fore = clr_GetColourRef(code, 'f');
    struct Case {
        const char* what;
        u8 justify;
        i16 control_base;  // display-only windows carry either id scheme
        // Half-open range: right-justified text must lie in columns 100 to 159 of the 160-pixel
        // item.
        int ink_from, ink_to;  // columns that hold the text's pixels
    } cases[] = {
        {"left", 'l', 6000, 0, 60},
        {"right", 'r', 1000, 100, 160},
        {"centred", 'c', 6000, 40, 120},
    };
    // Each case gets a field of its own. The second one has id 21, and with base 1000 its control
    // id is 1021.
    i16 id = 20;
    for (const Case& c : cases) {
        ftk::Def d;
        d.id = id;
        d.kind = 'o';
        d.colour = code;
        ASSERT_EQ(ftk::Put(d), 0);
        ASSERT_EQ(fld_SelectById(id), 0);
        // Writes to the current field, so the field must be stored and selected first.
        fld_SetChr(FC_JUSTIFY, c.justify);
        HWND w = CreateWindowExA(0, "STATIC", "ii", WS_CHILD, 0, 0, 160, 20, Panel(),
                                 (HMENU)(uintptr_t)(c.control_base + id), nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        // With no field current, dc_PaintStaticField has to find the field from the window it is
        // given and cannot pass by using the selection left from the setup.
        fld_ClearCurrent();
        Surface s(160, 20);
        s.Fill(RGB(1, 2, 3));
        ASSERT_EQ(dc_PaintStaticField(w, s.dc), 0);
        RECT all = {0, 0, 160, 20};
        EXPECT_EQ(s.Count(all, RGB(1, 2, 3)), 0) << c.what;
        EXPECT_GT(s.Count(all, fore), 0) << c.what;
        // Both start outside the item, so the first text pixel sets them. Without any text pixel
        // the two range checks would pass; the foreground count above rules that out.
        int first = 160, last = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 160; ++x)
                if (s.At(x, y) != back) {
                    if (x < first) first = x;
                    if (x > last) last = x;
                }
        EXPECT_GE(first, c.ink_from) << c.what;
        EXPECT_LT(last, c.ink_to) << c.what;
        DestroyWindow(w);
        ++id;
    }
}
