// Conversations over a panel with a repeat group: typed values land in the
// caller's data at every occurrence, Tab runs on into the next occurrence
// and scrolls the group, the arrows move between occurrences, the key area
// reports the group's position, and keys posted to the panel window drive
// the group and a field group after it.
#include "runtime/fields/rgnav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/converse.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/repeat_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/testkit.h"
#include "runtime/windows/evtwait.h"
#include "runtime/windows/keys.h"

namespace {

using ctk::Keys;
using ctk::Stuff;
using ctk::Watchdog;

enum : i16 { KEY_TAB = 9, KEY_ENTER = 13, KEY_BACKTAB = 271, KEY_UP = 328, KEY_DOWN = 336, KEY_PGUP = 329, KEY_PGDN = 337 };
enum { K_KEY = 0, K_FIELD = 2, K_EVENT_OCC = 16, K_FIRST = 32, K_GROUP_ROW = 34 };

constexpr int kRows = 6, kName = 6, kQty = 3, kOcc = kName + kQty;

// Panel TABLE, 40 x 12, with its key table (arrows, Tab, back-tab, page
// up and down) and Enter as the exit key.
std::vector<u8> Header()
{
    return ctk::Header("TABLE", 40, 12, {},
                       {"", "", Keys({331, 333, KEY_UP, KEY_DOWN, KEY_TAB, KEY_BACKTAB, 0, 0, 0, 0, 0, 0, 0, 0, KEY_PGUP, KEY_PGDN}),
                        Keys({KEY_ENTER})});
}

ftk::Def Entry(i16 id, i16 column, i16 offset, i16 length, const char* name)
{
    return ctk::Entry(id, 2, column, offset, length, name);
}

void Type(std::vector<i16>& keys, const std::string& text)
{
    for (char c : text) keys.push_back((i16)(u8)c);
}

// A converse block for TABLE: key area, names, position, open flags and the
// program data record of kRows occurrences, blank.
struct Block : ctk::ConverseBlock {
    Block() : ctk::ConverseBlock("TABLE", 40, 122, {kRows * kOcc}) { memset(Area(0), ' ', kRows * kOcc); }
    std::string Data() const { return AreaText(0, kRows * kOcc); }
};

class RepeatConverse : public ::testing::Test {
protected:
    void SetUp() override
    {
        EndRun();
        std::string path = tk_TempDir("rgnav") + "rgnav.pan";
        std::vector<u8> create = ptk::OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        std::vector<u8> header = Header();
        ASSERT_EQ(api_Call(5, header.data()), 0);
        ASSERT_EQ(ftk::Put(Entry(1, 2, 0, kName, "NAME")), 0);
        ASSERT_EQ(ftk::Put(Entry(2, 10, kName, kQty, "QTY")), 0);
    }
    void TearDown() override { EndRun(); }
    static void EndRun() { ctk::EndRun(); }

    static void PutGroup(char navigation)
    {
        rtk::Repeat r;
        r.id = 1;
        r.members = {1, 2};
        r.row = 2;
        r.height = 30;  // three rows shown
        r.rows = kRows;
        r.navigation = navigation;
        ASSERT_EQ(rtk::Put(r), 0);
        ASSERT_EQ(rpt_Find(1), 0);
        ASSERT_EQ(rpt_Num(RN_VISIBLE_ROWS), 3);
    }

    static i16 FirstVisible()
    {
        EXPECT_EQ(rpt_Find(1), 0);
        return rpt_Num(RN_FIRST_VISIBLE);
    }
};

std::string Row(const std::string& name, const std::string& qty)
{
    std::string n = name, q = qty;
    n.resize(kName, ' ');
    q.resize(kQty, ' ');
    return n + q;
}

TEST_F(RepeatConverse, TabRunsOnIntoTheNextOccurrenceAndScrollsTheGroup)
{
    PutGroup('a');
    Block b;
    std::vector<i16> keys;
    const char* names[] = {"ANN", "BEN", "CY", "DOT", "EVE"};
    const char* qty[] = {"1", "22", "33", "4", "5"};  // none fills its field (no auto-skip)
    for (int k = 0; k < 5; ++k) {
        Type(keys, names[k]);
        keys.push_back(KEY_TAB);
        Type(keys, qty[k]);
        if (k < 4) keys.push_back(KEY_TAB);
    }
    keys.push_back(KEY_ENTER);
    Stuff(keys);
    {
        Watchdog dog(20000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    std::string want;
    for (int k = 0; k < 5; ++k) want += Row(names[k], qty[k]);
    want += Row("", "");
    EXPECT_EQ(b.Data(), want);
    EXPECT_EQ(b.Key(K_KEY), KEY_ENTER);
    EXPECT_EQ(b.Key(K_FIELD), 2) << "the master of the last field";
    EXPECT_EQ(b.Key(K_GROUP_ROW), 2) << "first visible row";
    EXPECT_EQ(b.Key(K_EVENT_OCC), 5) << "absolute occurrence of the last field";
    EXPECT_EQ(FirstVisible(), 2);
}

TEST_F(RepeatConverse, ArrowsMoveBetweenOccurrencesAndScrollAtTheEdge)
{
    PutGroup('a');
    Block b;
    std::vector<i16> keys;
    // Down three times from the first row: the third scrolls by one row.
    Type(keys, "R1");
    for (const char* name : {"R2", "R3", "R4"}) {
        keys.push_back(KEY_DOWN);
        Type(keys, name);
    }
    keys.push_back(KEY_UP);
    Type(keys, "X");  // row 3 again, typed over its first character
    keys.push_back(KEY_ENTER);
    Stuff(keys);
    {
        Watchdog dog(20000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.Data(), Row("R1", "") + Row("R2", "") + Row("X3", "") + Row("R4", "") + Row("", "") + Row("", ""));
    EXPECT_EQ(b.Key(K_GROUP_ROW), 1);
    EXPECT_EQ(b.Key(K_EVENT_OCC), 3);
}

TEST_F(RepeatConverse, PageDownScrollsByAPageAndLandsOnItsFirstField)
{
    PutGroup('a');
    Block b;
    std::vector<i16> keys;
    Type(keys, "A1");
    keys.push_back(KEY_PGDN);
    Type(keys, "P");
    keys.push_back(KEY_PGDN);  // past the end: the last page
    Type(keys, "Q");
    keys.push_back(KEY_ENTER);
    Stuff(keys);
    {
        Watchdog dog(20000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.Data(), Row("A1", "") + Row("", "") + Row("", "") + Row("Q", "") + Row("", "") + Row("", ""))
        << "P went into row 4, the first of the second page, and Q over it on the last page";
    EXPECT_EQ(b.Key(K_GROUP_ROW), 3);
    EXPECT_EQ(b.Key(K_EVENT_OCC), 4);
    EXPECT_EQ(FirstVisible(), 3);
}

// Rows in a caller buffer: scrolling past the buffered rows ends the
// conversation with -7 and the group id, for the caller to supply the rows.
TEST_F(RepeatConverse, RowsPastTheCallersBufferEndTheConversationWithMinus7)
{
    PutGroup('a');
    std::vector<u8> rows(3 * kOcc, ' ');
    memcpy(rows.data(), "FIRST", 5);
    rtk::Scroll s;
    s.word[0] = 1;
    s.word[4] = 2;  // part 4 is the data
    s.word[5] = 0;
    s.word[6] = 3;
    s.part_length[1] = (i32)rows.size();
    std::vector<u8> sb = rtk::ScrollBlock(s);
    // part 4 lies after the numeric part and part 3 (empty)
    const size_t part4 = 2 + 16 + 18;
    memcpy(sb.data() + part4, rows.data(), rows.size());
    ASSERT_EQ(api_Call(57, sb.data()), 0);

    Block b;
    std::vector<i16> keys;
    Type(keys, "X");
    keys.push_back(KEY_PGDN);
    keys.push_back(KEY_ENTER);  // not reached
    Stuff(keys);
    {
        Watchdog dog(20000);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.Key(K_KEY), -7);
    EXPECT_EQ(b.Key(18), 1) << "the group whose rows are wanted";
    EXPECT_EQ(std::string((const char*)sb.data() + part4, 5), "XIRST") << "typed into the buffer's first row";
    EXPECT_EQ(b.Data(), std::string(kRows * kOcc, ' ')) << "the program data record is not the group's";
}

// A repeat group and, after it in the tab order, an option group of three
// radio buttons sharing the byte after the rows. Stuffed keys fill the first
// rows; keys posted to the panel window as the keyboard delivers them move
// down, page down, tab on through the occurrences into the option group,
// move its selection and end with Enter.
TEST_F(RepeatConverse, PostedKeysDriveTheRowsAndAFieldGroupAfterThem)
{
    PutGroup('a');
    const i16 kOption = 50;  // ids clear of the occurrence fields the layout makes
    const char* letters = "XYZ";
    for (i16 k = 0; k < 3; ++k) {
        ftk::Def r = Entry((i16)(kOption + k), 2, kRows * kOcc, 1, "");
        r.row = (i16)(6 + k);
        r.kind = 'r';
        r.width = 120;
        r.text[FTXT_CAPTION - 1] = std::string("Option ") + letters[k];
        r.text[FTXT_DISCRETE - 1] = std::string(1, letters[k]) + " ";
        ASSERT_EQ(ftk::Put(r), 0);
    }
    std::vector<u8> g(2 + 12 + 14 + 48 + 6, 0);
    const i16 table[6] = {12, 14, 48, 6, 6, 0};
    for (int k = 0; k < 6; ++k) wr_i16(&g[2 + 2 * k], table[k]);
    const i16 words[7] = {1, 6, 1, 200, 30, 3, 0};
    for (int k = 0; k < 7; ++k) wr_i16(&g[14 + 2 * k], words[k]);
    g[28 + GC_ARROW_MODE] = 'a';
    g[28 + GC_GROUP_TYPE] = 'a';
    for (int k = 0; k < 3; ++k) wr_i16(&g[28 + 48 + 2 * k], (i16)(kOption + k));
    ASSERT_EQ(api_Call(28, g.data()), 0);

    ctk::ConverseBlock b("TABLE", 40, 122, {kRows * kOcc + 1});
    memset(b.Area(0), ' ', kRows * kOcc + 1);
    std::vector<i16> keys;
    Type(keys, "ANN");
    keys.push_back(KEY_TAB);
    Type(keys, "1");
    keys.push_back(KEY_DOWN);
    Type(keys, "2");
    Stuff(keys);
    std::vector<ctk::KeyPoster::Key> posted = {{WM_KEYDOWN, VK_DOWN}, {WM_CHAR, '3'}, {WM_KEYDOWN, VK_NEXT}};
    for (char c : std::string("DOT")) posted.push_back({WM_CHAR, (WPARAM)c});
    for (int k = 0; k < 6; ++k) posted.push_back({WM_CHAR, VK_TAB});  // through rows 4 to 6, out of the group
    posted.push_back({WM_KEYDOWN, VK_DOWN});
    posted.push_back({WM_KEYDOWN, VK_DOWN});
    posted.push_back({WM_KEYDOWN, VK_RETURN});
    {
        ctk::Watchdog dog(20000);
        ctk::KeyPoster poster(posted);
        ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
    }
    EXPECT_EQ(b.AreaText(0, kRows * kOcc + 1),
              Row("ANN", "1") + Row("2", "") + Row("3", "") + Row("DOT", "") + Row("", "") + Row("", "") + "Z")
        << "down goes on to the next occurrence's first field in the tab order";
    EXPECT_EQ(b.Key(K_KEY), KEY_ENTER);
    EXPECT_GE(b.Key(K_FIELD), kOption) << "ended in the option group";
    EXPECT_LE(b.Key(K_FIELD), kOption + 2) << "ended in the option group";
}

}  // namespace
