// Font and colour codes through the dispatcher: definitions put, got and
// deleted, the tables saved into the fonts file and read back by another
// process after the end of the run, and saves that fail.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/prog.h"
#include "runtime/testkit.h"

namespace {

typedef std::vector<u8> Bytes;

// The dispatcher takes the code by address, so it gets the address of this by-value copy.
i32 Call(i16 code, u8* block) { return api_Dispatch(&code, block); }
i32 Call(i16 code)
{
    // For codes that take no parameters, two zero bytes are enough: they are only the return
    // field.
    Bytes none(2, 0);
    return Call(code, none.data());
}

// Layout: return field at 0, length table at 2, then the parts. The table's first entry, 8, is its
// own size (four i16), so part 1 starts at 2 + 8 = 10, the style part at 10 + 16 = 26 and the face
// at 26 + 6 = 32. The face length also sets the room a get has for its answer.
Bytes FontBlock(i16 id, i16 width, i16 height, const std::string& style, const std::string& face)
{
    Bytes b(2 + 8 + 16 + 6 + face.size(), 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], 16);
    wr_i16(&b[6], 6);
    wr_i16(&b[8], (i16)face.size());
    wr_i16(&b[10], id);
    wr_i16(&b[12], width);
    wr_i16(&b[14], height);
    // A style longer than its 6-byte part is cut, so it can't run into the face.
    memcpy(&b[26], style.data(), std::min<size_t>(style.size(), 6));
    memcpy(&b[32], face.data(), face.size());
    return b;
}

// Same scheme as FontBlock, but part 1 holds only the id: the 24-byte part starts at 12 and the
// name at 36. The two colours lie 8 bytes apart, the caller's at 16 to 18 and a fixed 255, 255,
// 255 at 24 to 26.
Bytes ColourBlock(i16 id, u8 r, u8 g, u8 b_, const std::string& name)
{
    Bytes b(2 + 8 + 2 + 24 + name.size(), 0);
    wr_i16(&b[2], 8);
    wr_i16(&b[4], 2);
    wr_i16(&b[6], 24);
    wr_i16(&b[8], (i16)name.size());
    wr_i16(&b[10], id);
    b[13] = 'r';
    b[16] = r;
    b[17] = g;
    b[18] = b_;
    b[21] = 'r';
    b[24] = b[25] = b[26] = 255;
    memcpy(&b[36], name.data(), name.size());
    return b;
}

// Part 1 begins with the id in both block kinds, so one offset serves fonts and colours.
i16 Id(const Bytes& b) { return rd_i16(&b[10]); }

void CloseAllFiles()
{
    // Relies on pf_Close answering -1 once no file is left to close; any other answer keeps the
    // loop going.
    while (pf_Close() != -1) {
    }
}

class FontCodes : public testing::Test {
protected:
    std::string dir;
    char old_dir[MAX_PATH] = {};

    void SetUp() override
    {
        // Taken before the folder changes, since TearDown has to go back to it.
        GetCurrentDirectoryA(MAX_PATH, old_dir);
        dir = tk_TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        SetCurrentDirectoryA(dir.c_str());
        prg_SetPrefix("WTN");
        CloseAllFiles();
        Call(16);
        tk_ClearBoxes();
    }
    void TearDown() override
    {
        Call(16);
        CloseAllFiles();
        // The read-only test leaves the attribute set, and Windows won't delete a read-only file.
        SetFileAttributesA((dir + "fonts.WTN").c_str(), FILE_ATTRIBUTE_NORMAL);
        // A process's current directory can't be removed on Windows, so leave it before deleting
        // the folder.
        SetCurrentDirectoryA(old_dir);
        tk_RemoveDir(dir);
    }

    void RunChild(const std::string& test)
    {
        ChildResult r = tk_RunChild("FontCodesChild." + test, dir);
        EXPECT_EQ(r.exit_code, 0u) << r.output;
        // A zero exit code isn't enough: a skipped child test, or a filter that matches nothing,
        // also exits with 0. Only the OK line shows that the test ran and passed.
        EXPECT_NE(r.output.find("[       OK ] FontCodesChild." + test), std::string::npos) << r.output;
    }
};

// The child works in the parent's folder under the same prefix.
bool EnterChild()
{
    // In an ordinary run the child tests have no parent folder to work in, so they skip
    // themselves.
    if (!tk_IsChild()) return false;
    SetCurrentDirectoryA(tk_ChildArg().c_str());
    prg_SetPrefix("WTN");
    return true;
}

TEST_F(FontCodes, SavedTablesAreReadBackByAnotherProcess)
{
    Bytes arial = FontBlock(0, 8, 16, " b", "Arial");
    ASSERT_EQ(Call(30, arial.data()), 0);
    EXPECT_EQ(Id(arial), 1);
    EXPECT_EQ(rd_i16(arial.data()), 0);
    Bytes courier = FontBlock(0, 8, 13, "f", "Courier New");
    ASSERT_EQ(Call(30, courier.data()), 0);
    EXPECT_EQ(Id(courier), 2);
    // Equal to the first definition, so id 0 must resolve to 1 again and not take 3; the child
    // relies on this when it finds id 3 undefined.
    Bytes same = FontBlock(0, 8, 16, " b", "Arial");
    ASSERT_EQ(Call(30, same.data()), 0);
    EXPECT_EQ(Id(same), 1);

    Bytes orange = ColourBlock(0, 255, 128, 0, "ORANGE");
    ASSERT_EQ(Call(40, orange.data()), 0);
    EXPECT_EQ(Id(orange), 11);
    Bytes teal = ColourBlock(0, 0, 128, 128, "TEAL  ");
    ASSERT_EQ(Call(40, teal.data()), 0);
    EXPECT_EQ(Id(teal), 12);

    // A program's own panel file stays current through the saves.
    Bytes open(14 + 8, 0);
    wr_i16(&open[2], 10);
    wr_i16(&open[6], 2);
    wr_i16(&open[8], 8);
    wr_i16(&open[10], 8);
    open[12] = 'w';
    memcpy(&open[14], "mine.pan", 8);
    ASSERT_EQ(Call(24, open.data()), 0);

    ASSERT_EQ(Call(32), 0);
    ASSERT_EQ(Call(41), 0);
    EXPECT_EQ(std::string(pf_CurrentPath()), "mine.pan");
    // The child must find the tables in the file alone, so the files are closed and the run ended
    // before it starts.
    CloseAllFiles();
    ASSERT_EQ(Call(16), 0);
    RunChild("ReadsTheSavedTables");

    // Deleting everything and saving the empty tables keeps them empty.
    Bytes del = FontBlock(1, 0, 0, "", "");
    EXPECT_EQ(Call(122, del.data()), 0);
    wr_i16(&del[10], 2);
    EXPECT_EQ(Call(122, del.data()), 0);
    Bytes cdel = ColourBlock(11, 0, 0, 0, "");
    EXPECT_EQ(Call(123, cdel.data()), 0);
    wr_i16(&cdel[10], 12);
    EXPECT_EQ(Call(123, cdel.data()), 0);
    ASSERT_EQ(Call(32), 0);
    ASSERT_EQ(Call(41), 0);
    ASSERT_EQ(Call(16), 0);
    RunChild("FindsTheTablesEmpty");
}

TEST(FontCodesChild, ReadsTheSavedTables)
{
    if (!EnterChild()) GTEST_SKIP();
    // The 12 spaces give the 11-character face room to be copied back.
    Bytes got = FontBlock(2, 0, 0, "", std::string(12, ' '));
    ASSERT_EQ(Call(31, got.data()), 0);
    EXPECT_EQ(rd_i16(&got[12]), 8);
    EXPECT_EQ(rd_i16(&got[14]), 13);
    EXPECT_EQ(rd_u32(&got[16]), 0u);
    EXPECT_EQ(got[26], 'f');
    EXPECT_EQ(std::string((char*)&got[32], 11), "Courier New");
    Bytes arial = FontBlock(1, 0, 0, "", std::string(6, ' '));
    ASSERT_EQ(Call(31, arial.data()), 0);
    // The style was put as " b", so the letter sits in the second style byte, 26 + 1.
    EXPECT_EQ(arial[27], 'b');
    EXPECT_EQ(std::string((char*)&arial[32], 5), "Arial");
    Bytes none = FontBlock(3, 0, 0, "", "");
    EXPECT_EQ(Call(31, none.data()), 1);

    Bytes teal = ColourBlock(12, 0, 0, 0, "      ");
    ASSERT_EQ(Call(45, teal.data()), 0);
    EXPECT_EQ(teal[13], 'r');
    EXPECT_EQ(teal[17], 128);
    EXPECT_EQ(teal[18], 128);
    EXPECT_EQ(std::string((char*)&teal[36], 6), "TEAL  ");
    // The loaded table still matches on id 0.
    Bytes orange = ColourBlock(0, 255, 128, 0, "");
    ASSERT_EQ(Call(40, orange.data()), 0);
    EXPECT_EQ(Id(orange), 11);
}

TEST(FontCodesChild, FindsTheTablesEmpty)
{
    if (!EnterChild()) GTEST_SKIP();
    for (i16 id : {1, 2}) {
        Bytes got = FontBlock(id, 0, 0, "", "");
        EXPECT_EQ(Call(31, got.data()), 1) << id;
    }
    for (i16 id : {11, 12}) {
        Bytes got = ColourBlock(id, 0, 0, 0, "");
        EXPECT_EQ(Call(45, got.data()), 1) << id;
    }
}

TEST_F(FontCodes, DeleteCodesReadTheIdOfTheirOwnBlock)
{
    for (int i = 0; i < 3; ++i) {
        // Widths 5, 6 and 7 keep the definitions distinct; equal ones would share an id instead of
        // filling 1 to 3.
        Bytes f = FontBlock(0, (i16)(5 + i), 10, "", "Arial");
        ASSERT_EQ(Call(30, f.data()), 0);
    }
    Bytes first = FontBlock(1, 0, 0, "", "");
    Bytes third = FontBlock(3, 0, 0, "", "");
    EXPECT_EQ(Call(122, third.data()), 0);
    // Id 1 must survive the deletion of 3, which shows that the id came from the block passed in
    // and not from an earlier call.
    EXPECT_EQ(Call(31, first.data()), 0);
    EXPECT_EQ(Call(31, third.data()), 1);
    EXPECT_EQ(Call(122, third.data()), 1);
    Bytes zero = FontBlock(0, 0, 0, "", "");
    EXPECT_EQ(Call(122, zero.data()), 1);
    Bytes malformed(4, 0);
    // A length table of 3 bytes can't be made of whole i16 entries.
    wr_i16(&malformed[2], 3);
    EXPECT_EQ(Call(122, malformed.data()), 1);
    EXPECT_EQ(Call(123, malformed.data()), 1);

    Bytes fixed = ColourBlock(5, 0, 0, 0, "");
    EXPECT_EQ(Call(123, fixed.data()), 1);
    // The answer also has to arrive in the block's return field, not just as the call's result.
    EXPECT_EQ(rd_i16(fixed.data()), 1);
}

TEST_F(FontCodes, ASaveIntoAReadOnlyFontsFileAnswersAFailure)
{
    Bytes a = FontBlock(0, 8, 16, "", "Arial");
    ASSERT_EQ(Call(30, a.data()), 0);
    ASSERT_EQ(Call(32), 0);
    std::string path = dir + "fonts.WTN";
    std::vector<unsigned char> saved = tk_ReadFile(path);
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // With rights that ignore the attribute (an administrator under Wine),
    // a reader that denies writing makes the file just as unwritable.
    HANDLE reader = INVALID_HANDLE_VALUE;
    // If this write open succeeds, the attribute doesn't protect the file. The probe is closed
    // before the reader opens, because a handle with write access would conflict with the reader's
    // share mode, which allows reading only.
    HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    }

    // Changes the table in memory, so a save that went through after all would show up in the
    // final byte comparison.
    Bytes b = FontBlock(0, 9, 18, "", "Tahoma");
    ASSERT_EQ(Call(30, b.data()), 0);
    Bytes save(2, 0);
    EXPECT_NE(Call(32, save.data()), 0);
    EXPECT_NE(rd_i16(save.data()), 0) << "the failure must reach the return field";
    Bytes c(2, 0);
    EXPECT_NE(Call(41, c.data()), 0);
    EXPECT_EQ(pf_CurrentSlot(), -1);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_EQ(tk_ReadFile(path), saved) << "the file was replaced or written";
}

}  // namespace
