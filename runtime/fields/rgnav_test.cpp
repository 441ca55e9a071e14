// Conversations over a panel with a repeat group: typed values land in the
// caller's data at every occurrence, Tab runs on into the next occurrence
// and scrolls the group, the arrows move between occurrences, and the key
// area reports the group's position.
#include "runtime/fields/rgnav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/block.h"
#include "runtime/fields/converse.h"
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

// Ends the process when a conversation does not come back in time.
class Watchdog {
public:
    explicit Watchdog(DWORD ms) : ms_(ms)
    {
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
    }
    ~Watchdog()
    {
        SetEvent(done_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        Watchdog* w = static_cast<Watchdog*>(self);
        if (WaitForSingleObject(w->done_, w->ms_) == WAIT_TIMEOUT) {
            fprintf(stderr, "watchdog: the conversation did not return\n");
            fflush(stderr);
            ExitProcess(99);
        }
        return 0;
    }
    DWORD ms_;
    HANDLE done_;
    HANDLE thread_;
};

enum : i16 { KEY_TAB = 9, KEY_ENTER = 13, KEY_BACKTAB = 271, KEY_UP = 328, KEY_DOWN = 336, KEY_PGUP = 329, KEY_PGDN = 337 };
enum { K_KEY = 0, K_FIELD = 2, K_EVENT_OCC = 16, K_FIRST = 32, K_GROUP_ROW = 34 };

constexpr int kRows = 6, kName = 6, kQty = 3, kOcc = kName + kQty;

std::string Keys(std::vector<i16> keys)
{
    std::string s(keys.size() * 2, 0);
    for (size_t k = 0; k < keys.size(); ++k) wr_i16(reinterpret_cast<u8*>(&s[2 * k]), keys[k]);
    return s;
}

// Panel TABLE, 40 x 12, with its key table (arrows, Tab, back-tab, page
// up and down) and Enter as the exit key.
std::vector<u8> Header()
{
    std::vector<std::string> texts = {"", "", Keys({331, 333, KEY_UP, KEY_DOWN, KEY_TAB, KEY_BACKTAB, 0, 0, 0, 0, 0, 0, 0, 0, KEY_PGUP, KEY_PGDN}),
                                      Keys({KEY_ENTER})};
    size_t sum = 0;
    for (const std::string& t : texts) sum += t.size();
    std::vector<u8> r(2 + 30 + 48 + 76 + sum, 0);
    wr_i16(&r[2], 30);
    wr_i16(&r[4], 48);
    wr_i16(&r[6], 76);
    wr_i16(&r[8], (i16)sum);
    for (size_t k = 0; k < texts.size(); ++k) wr_i16(&r[10 + 2 * k], (i16)texts[k].size());
    wr_i16(&r[2 + 30 + 0], 40);
    wr_i16(&r[2 + 30 + 2], 12);
    memcpy(&r[2 + 30 + 48], ptk::N8("TABLE").data(), 8);
    size_t at = 2 + 30 + 48 + 76;
    for (const std::string& t : texts) {
        memcpy(&r[at], t.data(), t.size());
        at += t.size();
    }
    return r;
}

ftk::Def Entry(i16 id, i16 column, i16 offset, i16 length, const char* name)
{
    ftk::Def d;
    d.id = id;
    d.row = 2;
    d.column = column;
    d.data_offset = offset;
    d.data_length = length;
    d.display_length = length;
    d.width = (i16)(length * 10);
    d.name = name;
    d.program_number = id;
    d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    return d;
}

void Stuff(const std::vector<i16>& keys)
{
    std::vector<u8> b(4 + 2 * keys.size(), 0);
    wr_i16(&b[2], (i16)(2 * keys.size()));
    for (size_t k = 0; k < keys.size(); ++k) wr_i16(&b[4 + 2 * k], keys[k]);
    ASSERT_EQ(api_Call(85, b.data()), 0);
}

void Type(std::vector<i16>& keys, const std::string& text)
{
    for (char c : text) keys.push_back((i16)(u8)c);
}

// A converse block for TABLE: key area, names, position, open flags and the
// program data record of kRows occurrences.
struct Block {
    std::vector<u8> bytes;
    size_t key = 0, data = 0;
    Block()
    {
        const i16 table = 38, key_length = 40, names_length = 122;
        bytes.assign(2 + table + key_length + names_length + 6 + 2 + kRows * kOcc + 16, 0);
        wr_i16(&bytes[2], table);
        wr_i16(&bytes[4], key_length);
        wr_i16(&bytes[6], names_length);
        wr_i16(&bytes[8], 6);
        wr_i16(&bytes[10], 2);
        wr_i16(&bytes[12], kRows * kOcc);
        key = 2 + table;
        size_t names = key + key_length;
        std::string n = ptk::N8("TABLE");
        memcpy(&bytes[names], n.data(), 8);
        for (int k = 8; k < names_length; ++k) bytes[names + k] = ' ';
        data = names + names_length + 6 + 2;
        memset(&bytes[data], ' ', kRows * kOcc);
    }
    i16 Key(int offset) const { return rd_i16(&bytes[key + offset]); }
    std::string Data() const { return std::string((const char*)&bytes[data], kRows * kOcc); }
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
    static void EndRun()
    {
        evt_SetConversationRunning(false);
        api_SetFrameConverseFlag(0);
        fld_ClearCurrent();
        u8 end[2] = {};
        api_Call(16, end);
        evt_ResetSlots();
        key_FreeKeyQueue();
        cnv_ForgetAreaLengths();
    }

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

}  // namespace
