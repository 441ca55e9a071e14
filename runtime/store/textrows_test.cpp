// Repeat groups filled from text files: the window of rows read as the
// group scrolls, the end of the file, long and short lines, and two groups
// sharing the one list file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/store/group.h"
#include "runtime/store/panel.h"
#include "runtime/store/repeat_testkit.h"
#include "runtime/store/scroll.h"
#include "runtime/store/textrows.h"
#include "runtime/testkit.h"

namespace {

constexpr int kWidth = 10;  // occurrence_length: characters kept of a line

class TextRows : public ftk::FieldPanel {
protected:
    std::string dir;

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        if (HasFatalFailure()) return;
        LoadEmpty();
        dir = tk_TempDir("textrows");
        for (i16 id : {1, 2}) {
            ftk::Def d;
            d.id = id;
            d.row = id == 1 ? 1 : 10;
            d.column = 1;
            d.display_length = kWidth;
            d.data_length = kWidth;
            d.data_offset = (i16)(id == 1 ? 0 : 200);
            ASSERT_EQ(ftk::Put(d), 0);
        }
    }

    void TearDown() override
    {
        rpt_CloseListFile();
        ftk::FieldPanel::TearDown();
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        std::string path = dir + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return path;
    }

    // A text-file group `id` over member `member` showing 5 rows.
    void PutFileGroup(i16 id, i16 member, const std::string& path)
    {
        rtk::Repeat r;
        r.id = id;
        r.members = {member};
        r.row = member == 1 ? 1 : 10;
        r.height = 50;
        r.rows = 20;
        r.columns = 3;  // a file group always has one column
        r.extra = rtk::FileReference(path);
        ASSERT_EQ(rtk::Put(r), 0);
        ASSERT_EQ(rpt_Find(id), 0);
        ASSERT_EQ(rpt_Num(RN_COLUMNS), 1);
        ASSERT_EQ(rpt_Num(RN_VISIBLE_ROWS), 5);
    }

    // Scrolls group `id` to `first` and answers the five rows shown.
    static std::vector<std::string> Show(i16 id, i16 first)
    {
        EXPECT_EQ(rpt_Find(id), 0);
        rpt_SetNum(RN_FIRST_VISIBLE, first);
        rpt_LoadFile();
        EXPECT_EQ(rpt_Find(id), 0);
        const u8* rows = rpt_SlotRows((i16)-(rpt_CurSlot() + 1));
        std::vector<std::string> out;
        if (rows == nullptr) return out;
        for (int k = 0; k < 5; ++k) out.emplace_back((const char*)rows + kWidth * k, kWidth);
        return out;
    }

    static std::string Row(const std::string& text)
    {
        std::string s = text.substr(0, kWidth);
        s.resize(kWidth, ' ');
        return s;
    }
};

TEST_F(TextRows, ASevenLineFileEndsWithItsLastFiveLines)
{
    PutFileGroup(1, 1, WriteFile("seven.txt", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\n"));
    std::vector<std::string> first = {Row("one"), Row("two"), Row("three"), Row("four"), Row("five")};
    EXPECT_EQ(Show(1, 0), first);
    ASSERT_EQ(rpt_Find(1), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), 999);

    // Paging to the end meets the end of the file.
    std::vector<std::string> last = {Row("three"), Row("four"), Row("five"), Row("six"), Row("seven")};
    EXPECT_EQ(Show(1, 5), last);
    ASSERT_EQ(rpt_Find(1), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), 7);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 2);
}

TEST_F(TextRows, AFileShorterThanTheWindowKeepsTheFirstRowAtZero)
{
    PutFileGroup(1, 1, WriteFile("two.txt", "alpha\nbeta"));
    EXPECT_EQ(Show(1, 0), (std::vector<std::string>{Row("alpha"), Row("beta"), Row(""), Row(""), Row("")}));
    EXPECT_EQ(Show(1, 3), (std::vector<std::string>{Row("alpha"), Row("beta"), Row(""), Row(""), Row("")}));
    ASSERT_EQ(rpt_Find(1), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), 2);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 0);
}

TEST_F(TextRows, ALineReadsTheSameScrollingDownAndUp)
{
    std::vector<std::string> lines;
    std::string text;
    for (int k = 0; k < 30; ++k) {
        // long and short lines, some with carriage returns, a form feed
        std::string line = "L" + std::to_string(k) + (k % 3 == 0 ? "-a-much-longer-tail-" + std::to_string(k) : "");
        lines.push_back(line);
        text += line + (k % 2 ? "\r\n" : k == 8 ? "\f" : "\n");
    }
    PutFileGroup(1, 1, WriteFile("thirty.txt", text));
    auto window = [&](int first) {
        std::vector<std::string> w;
        for (int k = first; k < first + 5; ++k) w.push_back(Row(lines[(size_t)k]));
        return w;
    };
    EXPECT_EQ(Show(1, 0), window(0));
    // One row at a time down, the first step included, then a page, and back.
    for (int first : {1, 2, 3, 4, 5, 6, 11, 16, 15, 14, 9, 4, 3, 0})
        EXPECT_EQ(Show(1, (i16)first), window(first)) << "first row " << first;
    // A jump forward of more than a window reads on by one window.
    EXPECT_EQ(Show(1, 7), window(5));
    ASSERT_EQ(rpt_Find(1), 0);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 5);
}

TEST_F(TextRows, TheRowCountGrowsWithoutPassingItsLimit)
{
    std::string text;
    for (int k = 0; k < 30; ++k) text += "row " + std::to_string(k) + "\n";
    PutFileGroup(1, 1, WriteFile("grow.txt", text));
    Show(1, 0);
    ASSERT_EQ(rpt_Find(1), 0);
    rpt_SetNum(RN_OCCURRENCE_ROWS, 31950);
    Show(1, 31900);  // the jump is cut to one window
    ASSERT_EQ(rpt_Find(1), 0);
    EXPECT_EQ(rpt_Num(RN_OCCURRENCE_ROWS), RPT_MAX_ROWS);
    EXPECT_EQ(rpt_Num(RN_FIRST_VISIBLE), 5);
}

TEST_F(TextRows, TwoGroupsTakeTheirOwnSlotsAndReopenTheirFiles)
{
    PutFileGroup(1, 1, WriteFile("a.txt", "a1\na2\na3\na4\na5\na6\na7\na8\n"));
    PutFileGroup(2, 2, WriteFile("b.txt", "b1\nb2\nb3\nb4\nb5\nb6\nb7\nb8\n"));
    EXPECT_EQ(Show(1, 0)[0], Row("a1"));
    EXPECT_EQ(Show(2, 0)[0], Row("b1"));
    ASSERT_EQ(rpt_Find(1), 0);
    int a = rpt_CurSlot();
    ASSERT_EQ(rpt_Find(2), 0);
    int b = rpt_CurSlot();
    EXPECT_NE(a, b);
    EXPECT_EQ(Show(1, 2), (std::vector<std::string>{Row("a3"), Row("a4"), Row("a5"), Row("a6"), Row("a7")}));
    EXPECT_EQ(Show(2, 1)[0], Row("b2"));

    // A third text-file group finds no slot and is left without rows; the
    // others keep theirs.
    rtk::Repeat third;
    third.id = 3;
    third.members = {};
    third.extra = rtk::FileReference(dir + "a.txt");
    ASSERT_EQ(rtk::Put(third), 0);
    ASSERT_EQ(rpt_Find(3), 0);
    rpt_SetNum(RN_VISIBLE_ROWS, 5);
    rpt_SetNum(RN_OCCURRENCE_LENGTH, kWidth);
    rpt_LoadFile();
    ASSERT_EQ(rpt_Find(3), 0);
    EXPECT_EQ(rpt_CurSlot(), -1);
    EXPECT_EQ(Show(1, 2)[0], Row("a3"));
}

}  // namespace
