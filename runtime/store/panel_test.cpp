// Panel objects: panels loaded from a panel file built through the codes,
// their converse areas, copies for other windows, selection, growth that
// moves the object, damaged records, and the end of the run.
#include "runtime/store/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/hooks.h"
#include "runtime/fields/field.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

using namespace ptk;

// Runs tests against the engine's function codes with a new panel file for each, following panels
// from the file into windows. PanelBody builds a record, Write stores it through codes 124 and
// 125, and code 2 loads it into the current window; the tests then compare raw object bytes with
// what the pnl_ calls answer. Engine state outlives a single test, so the run is ended with code
// 16 both before and after each one. Objects can move when they grow, so a test that comes back to
// one looks it up by serial or through pnl_Current. The grid size test uses no fixture and builds
// its objects by hand.
class PanelStore : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        // Ending the run first drops windows, objects and the selection that an earlier test in
        // the same process may have left.
        u8 end[2] = {};
        api_Call(16, end);
        path = tk_TempDir("panels") + "panels.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    // ASSERT_EQ needs a function returning void, and on failure it leaves only Write: the calling
    // test runs on with the failure recorded.
    void Write(const PanelDesc& panel) { ASSERT_EQ(WriteRecord(panel.name, PanelBody(panel)), 0); }

    // Has to be the last step of a test, because code 16 also releases the windows and panels. The
    // file must be closed before pfc_CheckFile opens it by path.
    void CheckFile()
    {
        u8 end[2] = {};
        api_Call(16, end);  // closes the file
        PfCheckReport report = pfc_CheckFile(path.c_str());
        EXPECT_TRUE(report.ok) << pfc_Describe(report);
    }
};

// With max_id left at -1 the offset table reaches up to the largest field id; a value given here
// sets how many ids it covers, whatever fields exist.
static PanelDesc MakePanel(const std::string& name, std::vector<FieldDesc> fields, i16 max_id = -1)
{
    PanelDesc p;
    p.name = name;
    p.title = "Title of " + name;
    p.fields = std::move(fields);
    p.max_id = max_id;
    return p;
}

static i16 Rd16(const u8* p) { return rd_i16(p); }

TEST_F(PanelStore, ALoadedPanelHasOneStateBytePerFieldIdInAnEvenArea)
{
    // The expected area is 86 bytes plus the id count rounded up to even: 5 and 6 ids both give
    // 92, 7 ids give 94. Each panel has at most one field, with the highest id, so the count must
    // come from the ids covered and not from the number of fields.
    struct Case {
        const char* name;
        i16 max_id;
        i16 area;
    } cases[] = {
        {"NOFIELDS", 0, 86}, {"ONE", 1, 88}, {"FIVE", 5, 92}, {"SIX", 6, 92}, {"SEVEN", 7, 94},
    };
    for (const Case& c : cases) {
        std::vector<FieldDesc> fields;
        if (c.max_id > 0) fields.push_back({c.max_id, ' ', "v"});
        Write(MakePanel(c.name, fields, c.max_id));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built a second time from the same description, to serve as the expected bytes of the
        // loaded data.
        std::vector<u8> body = PanelBody(MakePanel(c.name, c.max_id > 0 ? std::vector<FieldDesc>{{c.max_id, ' ', "v"}}
                                                                   : std::vector<FieldDesc>{},
                                              c.max_id));
        ASSERT_EQ(CallName(2, c.name), 0);
        u8* o = pnl_Current();
        ASSERT_NE(o, nullptr);
        const i32 data = (i32)body.size();
        EXPECT_EQ(ObjectName(o), N8(c.name));
        EXPECT_EQ(Rd16(o + 4), wl_CurId());  // owned by the current window
        EXPECT_EQ(Rd16(o + 14), MOK_PANEL);
        EXPECT_EQ(rd_i32(o + PNL_DATA_LENGTH_OFS), data);
        EXPECT_EQ(Rd16(o + PNL_CONVERSE_LENGTH_OFS), c.area);
        // The object's first word is its whole length: head, panel data and converse area, with
        // nothing left over.
        EXPECT_EQ(rd_i32(o), PNL_OBJECT_HEAD + data + c.area);
        // The panel data is the record as stored, except the repaint mark.
        std::vector<u8> stored(o + PNL_DATA_OFS, o + PNL_DATA_OFS + data);
        // Loading sets this mark, so it is set in the expected copy too. The 28 skips the length
        // table and the 80 leads to the attributes within the header block.
        body[28 + 80 + offsetof(PanelHeaderAttributes, repaint_pending)] = 1;
        EXPECT_EQ(stored, body);

        // The selection holds offsets from the start of the object, not addresses, which is why it
        // stays usable when the object moves. The data begin at 24, behind them the 28-byte length
        // table.
        const PanelSelection& s = pnl_Selection();
        EXPECT_EQ(s.length_table, 24);
        EXPECT_EQ(s.header_block, 24 + 28);
        EXPECT_EQ(s.geometry, 24 + 28 + 32);
        EXPECT_EQ(s.attributes, 24 + 28 + 80);
        EXPECT_EQ(s.texts, 24 + 28 + 156);
        EXPECT_EQ(s.converse_area, 24 + data);
        // The override list begins behind the even-sized state bytes, and the
        // area ends there while the list is empty.
        EXPECT_EQ(s.override_list, 24 + data + c.area);
        u8* area = pnl_CurConverseArea();
        EXPECT_EQ(Rd16(area), c.area);
        EXPECT_EQ(Rd16(area + PCA_STATE_COUNT_OFS), c.max_id);
        EXPECT_EQ(Rd16(area + PCA_OVERRIDE_LENGTH_OFS), 0);
        // Ids count from 1 and the first state byte lies at offset 84, hence 83 + id: id 7 is at
        // offset 90. Id 0 and ids above the count have no byte and give null.
        EXPECT_EQ(pnl_CurStateByte(c.max_id), c.max_id > 0 ? area + 83 + c.max_id : nullptr);
        EXPECT_EQ(pnl_CurStateByte((i16)(c.max_id + 1)), nullptr);
        EXPECT_EQ(pnl_CurStateByte(0), nullptr);

        i16 n = 0;
        const u8* title = pnl_CurHeaderText(PTXT_TITLE, &n);
        ASSERT_NE(title, nullptr);
        // The text is taken with its length n, since nothing in the record ends it with a zero
        // byte.
        EXPECT_EQ(std::string((const char*)title, n), std::string("Title of ") + c.name);
    }
    CheckFile();
}

// An unchanged address and an unchanged object count together show that the second load neither
// read a record nor made a copy.
TEST_F(PanelStore, LoadingAgainInTheSameWindowUsesItsObject)
{
    Write(MakePanel("MAIN", {{1, ' ', "one"}, {2, ' ', "two"}}));
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    u8* first = pnl_Current();
    int objects = ObjectCount();
    u8 pf_close[2] = {};
    api_Call(23, pf_close);  // no file: only the window's own object can answer
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    EXPECT_EQ(pnl_Current(), first);
    EXPECT_EQ(ObjectCount(), objects);
}

TEST_F(PanelStore, AnotherWindowGetsACopyWithAFreshConverseArea)
{
    Write(MakePanel("MAIN", {{1, ' ', "one"}, {3, 's', "pw"}}));
    ASSERT_EQ(OpenWindow("FIRST"), 0);
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    u8* a = pnl_Current();
    u8* area = pnl_CurConverseArea();
    // What belongs to the first window: its caller's data areas, state bytes
    // and an override list entry.
    wr_i32(area + offsetof(PanelConverseArea, data_area), 0x12345678);
    // Nonzero values are needed in both address fields, so that the zeros expected in the second
    // window's area prove it was made anew and not copied.
    wr_i32(area + offsetof(PanelConverseArea, state_area), 0x0BADF00D);
    *pnl_CurStateByte(1) = FSB_SHOWN | FSB_STATE_G;
    // The serial identifies the first object after the next load, when the pointer in a is no
    // longer relied on.
    u16 serial_a = rd_u16(a + PNL_SERIAL_OFS);
    i32 data = rd_i32(a + PNL_DATA_LENGTH_OFS);

    ASSERT_EQ(OpenWindow("SECOND"), 0);
    u8 pf_close[2] = {};
    api_Call(23, pf_close);  // the copy comes from memory, not from the file
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    u8* b = pnl_Current();
    a = pnl_FindBySerial(serial_a);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, a);
    EXPECT_EQ(Rd16(b + 4), wl_CurId());
    EXPECT_NE(Rd16(a + 4), Rd16(b + 4));
    EXPECT_NE(rd_u16(b + PNL_SERIAL_OFS), serial_a);
    EXPECT_EQ(rd_i32(b + PNL_DATA_LENGTH_OFS), data);
    // Only the panel data are compared; the converse areas behind them are meant to differ.
    EXPECT_EQ(memcmp(a + PNL_DATA_OFS, b + PNL_DATA_OFS, data), 0);
    // A fresh area: its own size, no addresses, no state of the first window.
    u8* fresh = pnl_CurConverseArea();
    // Fields 1 and 3 make the table cover three ids, so the area takes 86 + 4 = 90 bytes.
    EXPECT_EQ(Rd16(fresh), pnl_ConverseAreaSize(3));
    EXPECT_EQ(rd_i32(b), PNL_OBJECT_HEAD + data + pnl_ConverseAreaSize(3));
    EXPECT_EQ(rd_i32(fresh + offsetof(PanelConverseArea, data_area)), 0);
    EXPECT_EQ(rd_i32(fresh + offsetof(PanelConverseArea, state_area)), 0);
    EXPECT_EQ(*pnl_CurStateByte(1), 0);
    // The first window's copy is untouched.
    u8* old_area = a + PNL_DATA_OFS + data;
    EXPECT_EQ(rd_i32(old_area + offsetof(PanelConverseArea, data_area)), 0x12345678);
    EXPECT_EQ(old_area[PCA_STATE_BASE + 1], FSB_SHOWN | FSB_STATE_G);
}

TEST_F(PanelStore, ASwappedOutSourceIsBroughtBackBeforeItIsCopied)
{
    Write(MakePanel("MAIN", {{1, ' ', "one"}, {2, ' ', "two"}}));
    std::vector<u8> body = PanelBody(MakePanel("MAIN", {{1, ' ', "one"}, {2, ' ', "two"}}));
    ASSERT_EQ(OpenWindow("FIRST"), 0);
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    u16 serial = rd_u16(pnl_Current() + PNL_SERIAL_OFS);
    *pnl_CurStateByte(2) = FSB_SELECTED;
    // Swapping out removes the panel data but keeps the object, its serial and its converse area.
    // The data length becomes 0 and the object shrinks to the head plus the area, 88 bytes for two
    // ids.
    ASSERT_EQ(pnl_SwapOut(pnl_Current()), 0);
    u8* swapped = pnl_FindBySerial(serial);
    EXPECT_EQ(rd_i32(swapped + PNL_DATA_LENGTH_OFS), 0);
    EXPECT_EQ(rd_i32(swapped), PNL_OBJECT_HEAD + pnl_ConverseAreaSize(2));
    EXPECT_EQ(pnl_CurSection(PSEC_FIELDS), nullptr);  // no data in memory
    EXPECT_EQ(*pnl_CurStateByte(2), FSB_SELECTED);    // the area stays

    ASSERT_EQ(OpenWindow("SECOND"), 0);
    u8 pf_close[2] = {};
    // With the file closed, the data can only come from the swapped body, so a load that skipped
    // the swap would fail here.
    api_Call(23, pf_close);
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    u8* copy = pnl_Current();
    ASSERT_EQ(rd_i32(copy + PNL_DATA_LENGTH_OFS), (i32)body.size());
    u8* source = pnl_FindBySerial(serial);
    // The source must have its data back as well, not just the copy, and its area must again lie
    // behind them with the state byte of field 2 kept.
    ASSERT_EQ(rd_i32(source + PNL_DATA_LENGTH_OFS), (i32)body.size());
    EXPECT_EQ(memcmp(source + PNL_DATA_OFS, copy + PNL_DATA_OFS, body.size()), 0);
    EXPECT_EQ(source[PNL_DATA_OFS + body.size() + PCA_STATE_BASE + 2], FSB_SELECTED);
    EXPECT_EQ(pf_SwapRead(serial, nullptr), 0);  // the swapped body is forgotten
}

// A caller buffer holds the plain record directly behind the memory header, without the panel
// object's own fields. Loading by name has to find it, check it and build a panel object from it;
// neither name is ever written to the file.
TEST_F(PanelStore, ACallerBufferPanelIsConvertedOnLoad)
{
    std::vector<u8> body = PanelBody(MakePanel("BUF", {{2, ' ', "x"}}));
    std::vector<u8> bad = body;
    // Offset 4 of the length table is the header block's length, so this buffer must be refused
    // without leaving a new object behind.
    wr_i16(&bad[4], -1);  // a negative header length
    for (const auto& c : {std::make_pair(std::string("BUF"), &body), std::make_pair(std::string("BAD"), &bad)}) {
        u8* o = mem_Alloc(MEM_HEADER_SIZE + (i32)c.second->size());
        ASSERT_NE(o, nullptr);
        wr_i16(o + 4, -3);
        memcpy(o + 6, N8(c.first).data(), 8);
        wr_i16(o + 14, MOK_CALLER_PANEL);
        memcpy(o + MEM_HEADER_SIZE, c.second->data(), c.second->size());
    }
    ASSERT_EQ(OpenWindow("W"), 0);
    int objects = ObjectCount();
    EXPECT_EQ(CallName(2, "BAD"), 1);
    EXPECT_EQ(ObjectCount(), objects);
    ASSERT_EQ(CallName(2, "BUF"), 0);
    // One object more: converting the buffer in place would have left the count as it was.
    EXPECT_EQ(ObjectCount(), objects + 1);
    u8* o = pnl_Current();
    EXPECT_EQ(Rd16(o + 4), wl_CurId());
    EXPECT_EQ(rd_i32(o + PNL_DATA_LENGTH_OFS), (i32)body.size());
    // The only field has id 2, so two state bytes are expected although there is one field.
    EXPECT_EQ(Rd16(pnl_CurConverseArea() + PCA_STATE_COUNT_OFS), 2);
}

// Code 2 may load a panel, while code 18 only selects one that the current window already has. ONE
// is loaded in both windows, so its owner word tells which copy was chosen.
TEST_F(PanelStore, SelectionNamesLoadedPanelsOfTheCurrentWindowOnly)
{
    Write(MakePanel("ONE", {{1, ' ', "a"}}));
    Write(MakePanel("TWO", {{1, ' ', "b"}}));
    ASSERT_EQ(OpenWindow("W1"), 0);
    i16 w1 = wl_CurId();
    ASSERT_EQ(CallName(2, "ONE"), 0);
    ASSERT_EQ(CallName(2, "TWO"), 0);
    // A menu of this window and a panel of another are not panels of it.
    u8* menu = mem_Alloc(40);
    wr_i16(menu + 4, w1);
    memcpy(menu + 6, N8("MENU").data(), 8);
    wr_i16(menu + 14, MOK_MENU);
    ASSERT_EQ(OpenWindow("W2"), 0);
    ASSERT_EQ(CallName(2, "ONE"), 0);
    EXPECT_EQ(CallName(2, "MENU"), 1);  // a menu's name is no panel

    ASSERT_EQ(wl_Select(w1), 0);
    ASSERT_EQ(CallName(18, "ONE"), 0);
    EXPECT_EQ(ObjectName(pnl_Current()), N8("ONE"));
    // The name alone would not do here, as the second window's copy is also called ONE.
    EXPECT_EQ(Rd16(pnl_Current() + 4), w1);
    EXPECT_EQ(std::string((char*)wl_CurOptions() + WO_PANEL_NAME, 8), N8("ONE"));
    EXPECT_EQ(CallName(18, "MENU"), 1);
    EXPECT_EQ(CallName(18, "NONE"), 1);

    std::vector<std::string> names;
    // Zeroed to start the walk from the beginning; each call then replaces it with the next name.
    // A walk that ignored the owner would list ONE twice.
    char name[8] = {};
    while (pnl_NextLoaded(name) == 1) names.push_back(std::string(name, 8));
    EXPECT_EQ(names, (std::vector<std::string>{N8("ONE"), N8("TWO")}));
}

TEST_F(PanelStore, LoadingOrSelectingAPanelLeavesNoCurrentField)
{
    // A field of ONE is selected, then each step makes ONE current again:
    // the field must not come back with it.
    Write(MakePanel("ONE", {{1, ' ', "a"}, {2, ' ', "b"}}));
    Write(MakePanel("TWO", {{1, ' ', "c"}}));
    ASSERT_EQ(OpenWindow("W"), 0);
    ASSERT_EQ(CallName(2, "TWO"), 0);
    // Both codes are tried with ONE still current and with TWO selected in between, since an early
    // exit for a panel that is already current could skip clearing the field.
    struct Case {
        const char* what;
        i16 code;
        const char* before;  // panel made current between the field and the step (null: none)
    } cases[] = {
        {"code 2 on the current panel", 2, nullptr},
        {"code 18 on the current panel", 18, nullptr},
        {"code 2 after another panel", 2, "TWO"},
        {"code 18 after another panel", 18, "TWO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(CallName(2, "ONE"), 0);
        ASSERT_EQ(fld_SelectById(2), 0);
        ASSERT_TRUE(fld_HasCurrent());
        if (c.before != nullptr) {
            ASSERT_EQ(CallName(18, c.before), 0);
        }
        ASSERT_EQ(CallName(c.code, "ONE"), 0);
        EXPECT_EQ(ObjectName(pnl_Current()), N8("ONE"));
        EXPECT_FALSE(fld_HasCurrent());
        EXPECT_EQ(fld_CurId(), 0);
    }
}

TEST_F(PanelStore, TheSelectionFollowsAnObjectThatMovedWhenItGrew)
{
    Write(MakePanel("MAIN", {{1, ' ', "one"}, {4, ' ', "four"}}));
    ASSERT_EQ(CallName(2, "MAIN"), 0);
    u8* before = pnl_Current();
    // A copy by value, so the offsets from before the growth can be compared with those after it.
    PanelSelection s = pnl_Selection();
    i32 length = rd_i32(before);
    *pnl_CurStateByte(4) = FSB_PENDING;

    // Grown behind the selection's back, as any part of the engine may.
    u8* moved = mem_Grow(before, 70000);
    ASSERT_NE(moved, nullptr);
    // Without a real change of address the checks below would prove nothing about following the
    // object.
    ASSERT_NE(moved, before);
    EXPECT_EQ(pnl_Current(), moved);
    EXPECT_EQ(pnl_Selection().converse_area, s.converse_area);
    EXPECT_EQ(*pnl_CurStateByte(4), FSB_PENDING);
    // The same offset on the new address: the selection needs no recalculation for the move.
    EXPECT_EQ(pnl_CurGeometry(), moved + s.geometry);

    // And through the store's own growth.
    ASSERT_EQ(pnl_GrowCurrent(100), 0);
    // pnl_GrowCurrent adds to the present length, so both growths add up.
    EXPECT_EQ(rd_i32(pnl_Current()), length + 70000 + 100);
    EXPECT_EQ(*pnl_CurStateByte(4), FSB_PENDING);
    i16 n = 0;
    EXPECT_NE(pnl_CurHeaderText(PTXT_TITLE, &n), nullptr);

    // A freed current panel is no longer current.
    mem_Free(pnl_Current());
    EXPECT_EQ(pnl_Current(), nullptr);
    EXPECT_EQ(pnl_CurGeometry(), nullptr);
    EXPECT_EQ(pnl_CurStateByte(1), nullptr);
}

TEST_F(PanelStore, DamagedRecordsLoadAsNothingAndLeaveNoObject)
{
    // This record is 538 bytes: 28 for the length table, 170 for the header block, 324 for two
    // field records, 8 for the offset table and 8 for the two lists.
    std::vector<u8> good = PanelBody(MakePanel("GOOD", {{1, ' ', "one"}, {2, ' ', "two"}}));
    i32 size = (i32)good.size();
    // Offsets below 28 damage the length table. OVERSIZE makes the tab list 44 bytes instead of 4,
    // so the parts add up to 578 in a record of 538, and WHOLEBIG claims 539 at offset 20. The
    // FLD32 cases zero the short field length at 8, as PanelBody does for lengths that do not fit,
    // so that the long one at 24 counts. Offsets from 28 on damage the header block's own table,
    // and the last two cases cut the record off early.
    struct Case {
        const char* name;
        void (*damage)(std::vector<u8>&);
    } cases[] = {
        {"NOTPANEL", [](std::vector<u8>& b) { wr_i16(&b[2], -1); }},
        {"ZEROTAB", [](std::vector<u8>& b) { wr_i16(&b[2], 0); }},
        {"NEGTAB", [](std::vector<u8>& b) { wr_i16(&b[2], -7); }},
        {"BIGTAB", [](std::vector<u8>& b) { wr_i16(&b[2], 13); }},
        {"HUGETAB", [](std::vector<u8>& b) { wr_i16(&b[2], 30000); }},
        {"NEGHEAD", [](std::vector<u8>& b) { wr_i16(&b[4], -2); }},
        {"NEGSTAT", [](std::vector<u8>& b) { wr_i16(&b[6], -100); }},
        {"NEGOFFS", [](std::vector<u8>& b) { wr_i16(&b[10], -4); }},
        {"NEGFLD32", [](std::vector<u8>& b) { wr_i16(&b[8], 0), wr_i32(&b[24], -5); }},
        {"BIGFLD32", [](std::vector<u8>& b) { wr_i16(&b[8], 0), wr_i32(&b[24], 0x7FFFFFF0); }},
        {"OVERSIZE", [](std::vector<u8>& b) { wr_i16(&b[14], rd_i16(&b[14]) + 40); }},
        {"WHOLEBIG", [](std::vector<u8>& b) { wr_i32(&b[20], (i32)b.size() + 1); }},
        {"SHORTHDR", [](std::vector<u8>& b) { wr_i16(&b[4], 100), wr_i16(&b[6], rd_i16(&b[6]) + 0); }},
        {"PART1", [](std::vector<u8>& b) { wr_i16(&b[28 + 4], 40); }},
        {"TEXTS", [](std::vector<u8>& b) { wr_i16(&b[28 + 8], 30000); }},
        {"HDRTAB", [](std::vector<u8>& b) { wr_i16(&b[28 + 2], 3); }},
        {"TINY", [](std::vector<u8>& b) { b.resize(4), wr_i16(&b[0], 4), wr_i16(&b[2], 12); }},
        {"TABLEONLY", [](std::vector<u8>& b) { b.resize(16), wr_i16(&b[0], 16); }},
    };
    for (const Case& c : cases) {
        std::vector<u8> b = good;
        c.damage(b);
        // Code 125 takes the length to write from the first word, so it has to match the body; the
        // cases that shorten the record set it themselves.
        if (b.size() >= 2 && rd_u16(&b[0]) == 0) wr_i16(&b[0], (i16)b.size());
        ASSERT_EQ(WriteRecord(c.name, b), 0) << c.name;
    }
    ASSERT_EQ(OpenWindow("W"), 0);
    int objects = ObjectCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallName(2, c.name), 1);
        // A refused load must give back whatever it allocated, so the count is checked after each
        // case and not just at the end.
        EXPECT_EQ(ObjectCount(), objects);
        EXPECT_EQ(pnl_Current(), nullptr);
    }
    EXPECT_EQ(CallName(2, "ABSENT"), 1);
    u8 empty[10] = {};
    EXPECT_EQ(api_Call(2, empty), 1);
    EXPECT_EQ(ObjectCount(), objects);
    (void)size;
    // The damage lies inside the records, so the file that holds them must still pass its check.
    CheckFile();
}

TEST_F(PanelStore, HeaderTextsLieInsideTheHeaderSection)
{
    // The header block's own length word is the record's: a text that the
    // word admits but the header section does not hold is no text.
    struct Case {
        // The title starts at 156 in the header block and has 10 characters, so the header section
        // is 166 bytes. In PASTSEC a length of 12 would end at 168, past the section though within
        // the block's word of 30000. In SHORTWRD the title ends at 166, past the word of 160.
        const char* name;
        i16 block_word;    // 0: as written
        i16 title_length;  // 0: as written
        bool found;
    } cases[] = {
        {"ASIS", 0, 0, true},
        {"BIGWORD", 30000, 0, true},
        {"LONGTTL", 30000, 20000, false},
        {"PASTSEC", 30000, 12, false},
        {"SHORTWRD", 160, 0, false},
    };
    for (const Case& c : cases) {
        PanelDesc p = MakePanel(c.name, {{1, ' ', "a"}});
        p.title = "Title 10ch";
        std::vector<u8> b = PanelBody(p);
        // Only the block's own word changes; the header length in the length table stays 166,
        // which is the limit the text is held to.
        if (c.block_word != 0) wr_i16(&b[28], c.block_word);
        if (c.title_length != 0) wr_i16(&b[28 + 2 + 2 * 5], c.title_length);
        ASSERT_EQ(WriteRecord(c.name, b), 0) << c.name;
    }
    ASSERT_EQ(OpenWindow("W"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These records still load: a bad text costs the panel that text, not the load.
        ASSERT_EQ(CallName(2, c.name), 0);
        // Starts at -1 so that the 0 expected for a missing text shows that the call sets it.
        i16 n = -1;
        const u8* title = pnl_CurHeaderText(PTXT_TITLE, &n);
        if (c.found) {
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(std::string((const char*)title, n), "Title 10ch");
        } else {
            EXPECT_EQ(title, nullptr);
            EXPECT_EQ(n, 0);
        }
    }
}

TEST_F(PanelStore, ClearingTheWindowAndEndingTheRunReleaseThePanels)
{
    Write(MakePanel("ONE", {{1, ' ', "a"}}));
    Write(MakePanel("TWO", {{1, ' ', "b"}}));
    ASSERT_EQ(OpenWindow("W1"), 0);
    ASSERT_EQ(CallName(2, "ONE"), 0);
    ASSERT_EQ(CallName(2, "TWO"), 0);
    ASSERT_EQ(OpenWindow("W2"), 0);
    ASSERT_EQ(CallName(2, "ONE"), 0);
    // Two panels of W1 and one of W2; the windows themselves do not count as memory objects.
    ASSERT_EQ(ObjectCount(), 3);

    u8 none[2] = {};
    ASSERT_EQ(api_Call(11, none), 0);  // clears W2
    // Only W2's panel is released; W1 keeps both of its own.
    EXPECT_EQ(ObjectCount(), 2);
    EXPECT_EQ(pnl_Current(), nullptr);
    EXPECT_EQ(wl_CurOptions()[WO_PANEL_NAME], 0);
    EXPECT_EQ(wl_CurOptions()[WO_REPAINT_ALL], WO_REPAINT_PENDING);

    ASSERT_EQ(api_Call(12, none), 0);  // closes W2; W1 is current with its panel
    EXPECT_EQ(CurWindowName(), N8("W1"));
    ASSERT_NE(pnl_Current(), nullptr);
    // TWO was loaded last in W1, so it is the panel that comes back with the window.
    EXPECT_EQ(ObjectName(pnl_Current()), N8("TWO"));

    // Leaves a remembered panel on purpose, so that ending the run has something to forget before
    // the restore below is tried.
    wl_RememberPanel();
    ASSERT_EQ(api_Call(16, none), 0);
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(pnl_Current(), nullptr);
    EXPECT_FALSE(wl_HasCurrent());
    EXPECT_EQ(wl_Count(), 0);
    EXPECT_EQ(pnl_Selection().serial, 0);
    // Nothing remembered survives: restoring selects no panel.
    wl_RestoreAfterConverse();
    EXPECT_EQ(pnl_Current(), nullptr);
}

// Outside the editor the grid panels take the size of the current panel.
TEST(Panel, GridSizeIsTheCurrentPanelsOutsideTheEditor)
{
    hook_Install(hook_Inert());
    // There is no fixture here, so a selection left by another test is dropped before sizes of 0
    // are expected.
    pnl_ClearSelection();
    EXPECT_EQ(pnl_GridHeight(), 0);
    EXPECT_EQ(pnl_GridWidth(), 0);
    // A height of 300 does not fit in one byte and would read as 44 if the upper byte were lost.
    struct Case {
        i16 width, height;
    } cases[] = {{40, 10}, {80, 25}, {1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ptk::PanelDesc panel;
        panel.name = "SIZE";
        panel.width = c.width;
        panel.height = c.height;
        std::vector<u8> body = ptk::PanelBody(panel);
        // Head and panel data only, with no converse area, window or file: the size is read from
        // the geometry in the data.
        u8* o = mem_Alloc(PNL_OBJECT_HEAD + (i32)body.size());
        ASSERT_NE(o, nullptr);
        wr_i32(o + PNL_DATA_LENGTH_OFS, (i32)body.size());
        memcpy(o + PNL_DATA_OFS, body.data(), body.size());
        pnl_Select(o);
        ASSERT_EQ(pnl_Current(), o);
        EXPECT_EQ(pnl_GridHeight(), c.height);
        EXPECT_EQ(pnl_GridWidth(), c.width);
        // Cleared before the object is freed, so the selection never refers to released memory;
        // the size falling to 0 also shows that it was not kept from the last panel.
        pnl_ClearSelection();
        EXPECT_EQ(pnl_GridHeight(), 0);
        mem_Free(o);
    }
}
