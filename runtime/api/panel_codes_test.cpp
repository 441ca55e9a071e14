// Panel-definition codes through the dispatcher: put and get a header (5, 6),
// write a panel and read it back (22), copy under a new name (35), bring a
// swapped-out body back (50), iterate names (56), display (70) and clear (71).
#include "runtime/api/panel_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/panelpaint.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"

using namespace ptk;

namespace {

// Runs the panel codes through api_Call against a newly created panel file for each test. The run
// is ended before and after a test, because windows, loaded objects and iteration state are global
// and would leak into the next. Helpers build header records and panels, and Body takes a snapshot
// of a definition so that tests can compare it before and after an operation.
class PanelCodes : public ::testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        EndRun();
        path = tk_TempDir("panelcodes") + "panels.pan";
        std::vector<u8> create = OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }

    void TearDown() override { EndRun(); }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    // The record goes straight into the file and code 2 loads it, so a test starts with a loaded
    // panel without using codes 5 or 22.
    void WriteAndLoad(const PanelDesc& p)
    {
        ASSERT_EQ(WriteRecord(p.name, PanelBody(p)), 0);
        ASSERT_EQ(CallName(2, p.name), 0);
    }
};

// A header record of the full layout for `name` with room for `texts` bytes.
std::vector<u8> HeaderRecord(const std::string& name, const std::vector<std::string>& texts, i16 room = -1)
{
    i32 sum = 0;
    for (const std::string& t : texts) sum += (i32)t.size();
    // A negative room means exactly the size of the texts; a larger one leaves space for code 6 to
    // fill. A room below the sum would let the copies run past the record.
    if (room < 0) room = (i16)sum;
    // Return field 2, length table 30, geometry 48, attributes 76, then the texts, which start at
    // 156.
    std::vector<u8> r(2 + 30 + 48 + 76 + room, 0);
    wr_i16(&r[2], 30);
    wr_i16(&r[4], 48);
    wr_i16(&r[6], 76);
    wr_i16(&r[8], room);
    // The 30-byte table is 15 words: its own length, three part lengths and 11 text lengths, hence
    // the limit.
    for (size_t k = 0; k < texts.size() && k < 11; ++k) wr_i16(&r[10 + 2 * k], (i16)texts[k].size());
    memcpy(&r[2 + 30 + 48], N8(name).data(), 8);
    size_t at = 2 + 30 + 48 + 76;
    for (const std::string& t : texts) {
        memcpy(&r[at], t.data(), t.size());
        at += t.size();
    }
    return r;
}

PanelDesc TestPanel(const std::string& name, std::vector<FieldDesc> fields = {{1, ' ', "one"}, {2, ' ', "two"}})
{
    PanelDesc p;
    p.name = name;
    p.title = "Title " + name;
    p.fields = std::move(fields);
    return p;
}

// Returns a copy, so it stays valid when the panel moves or is removed. It is empty when the panel
// is not loaded, and also while its body is swapped out, as the length is then 0.
std::vector<u8> Body(const std::string& name)
{
    u8* o = pnl_FindLoaded(N8(name).c_str());
    if (o == nullptr) return {};
    return std::vector<u8>(o + PNL_DATA_OFS, o + PNL_DATA_OFS + rd_i32(o + PNL_DATA_LENGTH_OFS));
}

TEST_F(PanelCodes, PutAndGetRoundTripThroughTheCodes)
{
    std::vector<u8> put = HeaderRecord("HDRPANEL", {"A description", "The title"});
    wr_i16(&put[2 + 30 + 0], 50);  // width
    wr_i16(&put[2 + 30 + 2], 12);  // height
    ASSERT_EQ(api_Call(5, put.data()), 0);
    EXPECT_EQ(CurWindowName(), N8("HDRPANEL")) << "the default window was opened for it";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wl_CurOptions() + WO_PANEL_NAME), 8), N8("HDRPANEL"));
    // Only a texts total: every single length comes back too.
    std::vector<u8> got = HeaderRecord("HDRPANEL", {}, 40);
    ASSERT_EQ(api_Call(6, got.data()), 0);
    EXPECT_EQ(rd_i16(&got[2 + 30]), 50);
    EXPECT_EQ(rd_i16(&got[2 + 30 + 2]), 12);
    // 13 and 9 are the lengths of the two texts, which come back joined as 22 characters.
    EXPECT_EQ(rd_i16(&got[10]), 13);
    EXPECT_EQ(rd_i16(&got[12]), 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&got[2 + 30 + 48 + 76]), 22), "A descriptionThe title");
    // Not loaded, and a record whose name part is cut short.
    std::vector<u8> other = HeaderRecord("NOTTHERE", {});
    EXPECT_EQ(api_Call(6, other.data()), 1);
    wr_i16(&put[6], 4);
    EXPECT_EQ(api_Call(5, put.data()), 1);
}

TEST_F(PanelCodes, WriteStoresThePanelAndAReloadGivesTheSameDefinition)
{
    WriteAndLoad(TestPanel("WRITTEN"));
    // The longer title changes the loaded panel only; the file gets it with code 22 below.
    std::vector<u8> change = HeaderRecord("WRITTEN", {"", "A longer title than before"});
    ASSERT_EQ(api_Call(5, change.data()), 0);
    std::vector<u8> before = Body("WRITTEN");
    u8 none[2] = {};
    ASSERT_EQ(api_Call(22, none), 0);
    // Removing the panel first makes code 2 take it from the file again.
    ASSERT_EQ(CallName(71, "WRITTEN"), 0);
    ASSERT_EQ(CallName(2, "WRITTEN"), 0);
    std::vector<u8> after = Body("WRITTEN");
    // The load marks the panel for a full repaint: that run-time byte aside,
    // the panel is what was written.
    const size_t repaint = sizeof(PanelLengthTable) + 2 + 30 + 48 + offsetof(PanelHeaderAttributes, repaint_pending);
    ASSERT_EQ(after.size(), before.size());
    after[repaint] = before[repaint];
    EXPECT_EQ(after, before);
    // The run ends first so that the panel file is released before it is checked.
    EndRun();
    PfCheckReport report = pfc_CheckFile(path.c_str());
    EXPECT_TRUE(report.ok) << pfc_Describe(report);
}

TEST_F(PanelCodes, WriteOfASwappedOutPanelWritesItsBodyNotAnEmptyOne)
{
    WriteAndLoad(TestPanel("SWAPWRT"));
    std::vector<u8> before = Body("SWAPWRT");
    // The body is now out of memory with a data length of 0; a write that took the object as it
    // stands would store nothing.
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_FindLoaded(N8("SWAPWRT").c_str())), 0);
    u8 none[2] = {};
    ASSERT_EQ(api_Call(22, none), 0);
    ASSERT_EQ(CallName(71, "SWAPWRT"), 0);
    ASSERT_EQ(CallName(2, "SWAPWRT"), 0);
    EXPECT_EQ(Body("SWAPWRT"), before);
}

TEST_F(PanelCodes, WriteWithoutAPanelOrWithAReadOnlyFileFails)
{
    u8 none[2] = {};
    EXPECT_EQ(api_Call(22, none), 1) << "no window, no panel";
    WriteAndLoad(TestPanel("READONLY"));
    // Ending the run drops the window and the writable file, so the panel is loaded again from the
    // file opened for reading.
    EndRun();
    std::vector<u8> open = OpenFileBlock(path, "r ");
    ASSERT_EQ(api_Call(1, open.data()), 0);
    ASSERT_EQ(CallName(2, "READONLY"), 0);
    EXPECT_NE(api_Call(22, none), 0) << "the store's refusal is passed on";
}

TEST_F(PanelCodes, CopyAsGivesAnIndependentPanel)
{
    WriteAndLoad(TestPanel("ORIGINAL"));
    std::vector<u8> original = Body("ORIGINAL");
    ASSERT_EQ(CallName(35, "THECOPY"), 0);
    // The copy is now the selected panel, and its object, its attributes and the window options
    // all carry the new name.
    EXPECT_EQ(ObjectName(pnl_Current()), N8("THECOPY"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pnl_CurAttributes()), 8), N8("THECOPY"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wl_CurOptions() + WO_PANEL_NAME), 8), N8("THECOPY"));
    ASSERT_NE(pnl_CurConverseArea(), nullptr);
    EXPECT_EQ(rd_i16(pnl_CurConverseArea() + PCA_STATE_COUNT_OFS), 2);
    std::vector<u8> change = HeaderRecord("THECOPY", {"", "Changed title of the copy"});
    ASSERT_EQ(api_Call(5, change.data()), 0);
    EXPECT_NE(Body("THECOPY"), original);
    EXPECT_EQ(Body("ORIGINAL"), original);
    // Removing the original must not take the copy's body along.
    ASSERT_EQ(CallName(71, "ORIGINAL"), 0);
    EXPECT_FALSE(Body("THECOPY").empty());
}

TEST_F(PanelCodes, SwapInBringsBothPanelsBackAndReportsUnknownNames)
{
    WriteAndLoad(TestPanel("FIRST", {{1, ' ', "first value"}}));
    WriteAndLoad(TestPanel("SECOND", {{1, ' ', "second"}, {3, ' ', "third"}}));
    std::vector<u8> first = Body("FIRST"), second = Body("SECOND");
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_FindLoaded(N8("FIRST").c_str())), 0);
    ASSERT_EQ(cnv_SwapOutPanelData(pnl_FindLoaded(N8("SECOND").c_str())), 0);
    // Brought back in the other order than swapped out, with bodies of unequal content, so a
    // mix-up of the two would show.
    EXPECT_EQ(CallName(50, "SECOND"), 0);
    EXPECT_EQ(CallName(50, "FIRST"), 0);
    EXPECT_EQ(Body("FIRST"), first);
    EXPECT_EQ(Body("SECOND"), second);
    EXPECT_EQ(CallName(50, "NOSUCH"), 1);
}

TEST_F(PanelCodes, NextPanelNameWalksTheFileAndTheLoadedPanels)
{
    ASSERT_EQ(WriteRecord("PANA", PanelBody(TestPanel("PANA"))), 0);
    // This record is no panel, so the walk has to pass over it.
    ASSERT_EQ(WriteRecord("NOTPANEL", std::vector<u8>{4, 0, 0xFF, 0xFF}), 0);
    ASSERT_EQ(WriteRecord("PANB", PanelBody(TestPanel("PANB"))), 0);
    std::vector<u8> b = NameBlock("");
    b[2] = 0;
    std::vector<std::string> names;
    while (api_Call(56, b.data()) == 0) {
        names.push_back(std::string(reinterpret_cast<char*>(&b[2]), 8));
        EXPECT_EQ(ObjectName(pnl_Current()), names.back());
        if (names.size() > 5) break;
    }
    EXPECT_EQ(names, (std::vector<std::string>{N8("PANA"), N8("PANB")}));
    std::vector<u8> loaded = NameBlock("");
    // The file walk above loaded both panels, so the walk over loaded ones finds the same names.
    loaded[2] = (u8)0xFF;
    names.clear();
    while (api_Call(56, loaded.data()) == 0 && names.size() < 5)
        names.push_back(std::string(reinterpret_cast<char*>(&loaded[2]), 8));
    EXPECT_EQ(names, (std::vector<std::string>{N8("PANA"), N8("PANB")}));
}

TEST_F(PanelCodes, DisplayAndClearAnswerForLoadedPanelsOnly)
{
    WriteAndLoad(TestPanel("SHOWN"));
    EXPECT_EQ(CallName(70, "SHOWN"), 0);
    EXPECT_EQ(CallName(70, "ABSENT"), 1);
    EXPECT_EQ(CallName(71, "ABSENT"), 1);
    int before = ObjectCount();
    EXPECT_EQ(CallName(71, "SHOWN"), 0);
    EXPECT_EQ(ObjectCount(), before - 1);
    // No panel is left to take its place, so the name is zeroed and nothing stays selected.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wl_CurOptions() + WO_PANEL_NAME), 8), std::string(8, '\0'));
    EXPECT_EQ(pnl_Current(), nullptr);
}

}  // namespace
