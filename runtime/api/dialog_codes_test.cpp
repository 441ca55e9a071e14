// The dialog and shell codes through the dispatcher: what reaches the
// services, what comes back in the block, and blocks that cannot be read.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/draw/dialog_testkit.h"
#include "runtime/draw/draw.h"
#include "runtime/draw/msgbox.h"
#include "runtime/store/settings.h"
#include "runtime/testkit.h"

namespace {

// Each test builds a parameter block byte by byte, sends it through api_Call and checks the
// result. Settings and TextBlock prepare the settings text and the length-prefixed text blocks
// that the tests share.
void Settings(const std::string& text) { cfg_SetSettingsText((const u8*)text.data(), (i16)text.size()); }

// Lays out the return field at 0, the i16 text length at 2 and the text from 4, so "word" gives an
// 8-byte block with 4 at offset 2.
std::vector<u8> TextBlock(const std::string& text)
{
    std::vector<u8> b(4 + text.size(), 0);
    wr_i16(&b[2], (i16)text.size());
    memcpy(&b[4], text.data(), text.size());
    return b;
}

TEST(DialogCodes, MessageBoxAnswerComesBackThroughCode48)
{
    // The hook is taken out so that a real box appears for the watcher to press, and it is put
    // back before the checks.
    BoxHook saved = box_SetHook(nullptr);
    // The block of the editor's about box: 600 bytes, {12, 2, 4, 400, 80, 80}.
    std::vector<u8> b(600, ' ');
    const i16 table[] = {12, 2, 4, 400, 80, 80};
    for (int i = 0; i < 6; ++i) wr_i16(&b[2 + 2 * i], table[i]);
    // The 12-byte table fills offsets 2 to 13, so the first part, the line count, starts at 14 and
    // the 4-byte second part at 16.
    wr_i16(&b[14], 2);
    memcpy(&b[16], "qn  ", 4);
    memcpy(&b[20], "Help", 4);
    memcpy(&b[100], "Line one", 8);
    memcpy(&b[180], "Line two", 8);
    std::string text;
    {
        dtk::Watcher w([&](HWND box) {
            text = dtk::TextOf(GetDlgItem(box, 0xFFFF));
            dtk::Press(box, IDNO);
        });
        EXPECT_EQ(api_Call(48, b.data()), 0);
    }
    box_SetHook(saved);
    EXPECT_EQ(text, "Line one\rLine two");
    // The answer letter lands in the last byte of the second part, 16 + 3. The block was filled
    // with blanks, so the 0 in byte 0 proves that the result was written.
    EXPECT_EQ(b[19], 'n');
    EXPECT_EQ(b[0], 0);
}

TEST(DialogCodes, SwitchedOffDialogsAnswerOne)
{
    Settings("WTNCDB=1");
    std::vector<u8> font(10 + 16 + 6 + 32, 0);
    const i16 ft[] = {8, 16, 6, 32};
    for (int i = 0; i < 4; ++i) wr_i16(&font[2 + 2 * i], ft[i]);
    std::vector<u8> colour(10 + 2 + 24 + 8, 0);
    const i16 ct[] = {8, 2, 24, 8};
    for (int i = 0; i < 4; ++i) wr_i16(&colour[2 + 2 * i], ct[i]);
    std::vector<u8> file(14 + 40, 0);
    const i16 t[] = {10, 0, 2, 40, 40};
    for (int i = 0; i < 5; ++i) wr_i16(&file[2 + 2 * i], t[i]);
    file[12] = 'n';
    EXPECT_EQ(api_Call(61, font.data()), 1);
    EXPECT_EQ(api_Call(62, colour.data()), 1);
    EXPECT_EQ(api_Call(63, file.data()), 1);
    Settings("");
}

TEST(DialogCodes, RunProgramCutsTheLineAndAnswersAFailedStart)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string exe = self;
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + "shell_child.exe";
    std::string mark = tk_TempDir("codes") + "mark.txt";
    // The started child inherits the environment, which is how it learns where to write its mark.
    SetEnvironmentVariableA("SHELL_CHILD_MARK", mark.c_str());
    std::vector<u8> b = TextBlock(exe + " word   " + std::string(3, '\0'));
    EXPECT_EQ(api_Call(97, b.data()), 0);
    std::vector<unsigned char> got;
    // The start does not wait for the child, so the mark is polled for up to 100 times 50 ms,
    // about 5 seconds.
    for (int i = 0; i < 100 && got.empty(); ++i) {
        Sleep(50);
        got = tk_ReadFile(mark);
    }
    EXPECT_EQ(std::string(got.begin(), got.end()), "opened:word");
    std::vector<u8> missing = TextBlock("C:\\nowhere\\missing.exe");
    EXPECT_EQ(api_Call(97, missing.data()), 1);
    std::vector<u8> empty = TextBlock("    ");
    EXPECT_EQ(api_Call(97, empty.data()), 1);
    SetEnvironmentVariableA("SHELL_CHILD_MARK", nullptr);
}

TEST(DialogCodes, ShellOpenAnswersAFailure)
{
    std::vector<u8> b = TextBlock("C:\\nowhere\\missing.vx3none");
    EXPECT_EQ(api_Call(142, b.data()), 1);
}

TEST(DialogCodes, UnreadableBlocksAnswerOne)
{
    const struct {
        i16 code;
        std::vector<i16> table;
    } cases[] = {
        {48, {3, 2, 4}},    {48, {12, -2, 4, 10, 4, 4}}, {61, {7, 16, 6, 32}},
        {62, {8, -2, 24, 8}}, {63, {10, 0, 2, 0, 0}},     {63, {-10, 0, 2, 40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The block ends with its table: three entries give 2 + 6 = 8 bytes, so no part follows
        // the lengths.
        dtk::GuardedBlock b(2 + 2 * c.table.size());
        for (size_t i = 0; i < c.table.size(); ++i) wr_i16(b.data() + 2 + 2 * i, c.table[i]);
        EXPECT_EQ(api_Call(c.code, b.data()), 1);
    }
    for (i16 code : {48, 61, 62, 63, 97, 141, 142}) EXPECT_EQ(api_Call(code, nullptr), 1) << code;
}

}  // namespace
