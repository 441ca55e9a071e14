// Untrusted templates and panel data: loops that never reach their exit,
// blocks nested too deep or too large, target names that would leave the
// target folder, and target files that exist already.
#include "codegen/loops.h"

#include <gtest/gtest.h>

#include "codegen/gen_testkit.h"
#include "runtime/store/prog.h"

using namespace gtk;

namespace {

class TemplateLimits : public GenPanel {};

TEST_F(TemplateLimits, UntilExitWithoutExitStopsAtThePassCapAndTheRunGoesOn)
{
    i32 result = 99;
    std::string got = Run("$set $var-1 = 0\n$perform until exit\n$set $var-1 + 1\n$053\npasses $var-1\n", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, "passes " + std::to_string(GEN_UNTIL_EXIT_CAP) + "\n");
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].caption, "Code Generator");
}

TEST_F(TemplateLimits, NestingBeyondTheSlotsIsRefusedAndEndsTheRun)
{
    std::string text;
    for (int k = 0; k < GEN_SLOTS; ++k) text += "$perform statics\n";
    text += "deep\n";
    for (int k = 0; k < GEN_SLOTS; ++k) text += "$end-perform\n";
    text += "after\n";
    i32 result = 0;
    std::string got = Run(text, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(got, "");
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Failed to open temp file");
    EXPECT_EQ(tk_Boxes()[0].caption, std::string(prg_GetPrefix()).substr(0, 3) + "gen.020");
    EXPECT_EQ(g_gen.slot, 0) << "every slot was left again";
}

TEST_F(TemplateLimits, ABlockLargerThanTheCollectionBufferIsRefused)
{
    std::string body(190, 'x');
    std::string text = "$perform statics\n";
    for (i32 k = 0; k < GEN_COLLECT_MAX / 190 + 10; ++k) text += body + "\n";
    text += "$end-perform\n";
    i32 result = 0;
    Run(text, &result);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Failed to open temp file");
}

TEST_F(TemplateLimits, LongTemplateLinesAndOutputStayWithinTheirBuffers)
{
    // A line of 300 characters arrives as a line of 199 and the rest.
    std::string longline(300, 'a');
    EXPECT_EQ(Run(longline + "\n"), longline + "\n");
    // An output line of 12 bytes takes what fits of every value.
    Begin();
    g_gen.out_cap = 12;
    lines = {"$new-file o.txt\n", "$panel-name and more text\n"};
    next_line = 0;
    EXPECT_EQ(gen_RunBlock(1), 0);
    ASSERT_NE(g_gen.out_file, nullptr);
    fclose(g_gen.out_file);
    g_gen.out_file = nullptr;
    Bytes written = tk_ReadFile(dir + "o.txt");
    EXPECT_EQ(std::string(written.begin(), written.end()), "GENPANEL and");
}

TEST_F(TemplateLimits, NamesFromDataCannotLeaveTheTargetFolder)
{
    struct NameCase {
        const char* value;
        bool opened;
    };
    const NameCase cases[] = {
        {"plain", true}, {"..", false}, {"..\\up", false}, {"a\\b", false},
        {"a/b", false},  {"c:x", false}, {".", false},     {"x.y", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.value);
        tk_ClearBoxes();
        Begin();
        lines = {std::string("$set $var-1 = \"") + c.value + "\"\n", "$new-file t$var-1.txt\n", "line\n"};
        next_line = 0;
        EXPECT_EQ(gen_RunBlock(1), 0);
        EXPECT_EQ(g_gen.out_file != nullptr, c.opened);
        if (g_gen.out_file != nullptr) {
            fclose(g_gen.out_file);
            g_gen.out_file = nullptr;
            std::string path = dir + "t" + c.value + ".txt";
            EXPECT_EQ(tk_ReadFile(path).size(), 5u);
            DeleteFileA(path.c_str());
        } else {
            ASSERT_EQ(tk_Boxes().size(), 1u);
            EXPECT_EQ(tk_Boxes()[0].text, "Failed to open target file");
        }
    }
    // A name of the template's own may walk up: only data is checked.
    CreateDirectoryA((dir + "sub").c_str(), nullptr);
    Begin();
    lines = {"$new-file sub\\..\\up.txt\n", "ok\n"};
    next_line = 0;
    EXPECT_EQ(gen_RunBlock(1), 0);
    ASSERT_NE(g_gen.out_file, nullptr);
    fclose(g_gen.out_file);
    g_gen.out_file = nullptr;
    EXPECT_EQ(tk_ReadFile(dir + "up.txt").size(), 3u);
}

TEST_F(TemplateLimits, NewFileAskWritesNothingUntilTheNextNewFileWhenNotAllowed)
{
    std::string target = "exists.cpy", other = "other.cpy";
    ASSERT_TRUE(tk_WriteFile(dir + target, {'o', 'l', 'd'}));
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        tk_ClearBoxes();
        tk_ScriptAnswers({answer});
        Begin();
        lines = {"$new-file-ask " + target + "\n", "first\n", "$new-file " + other + "\n", "second\n"};
        next_line = 0;
        EXPECT_EQ(gen_RunBlock(1), 0);
        fclose(g_gen.out_file);
        g_gen.out_file = nullptr;
        ASSERT_EQ(tk_Boxes().size(), 1u);
        EXPECT_EQ(tk_Boxes()[0].text, "Target file already exists - overwrite?");
        EXPECT_EQ(tk_Boxes()[0].caption, target);
        Bytes t = tk_ReadFile(dir + target), o = tk_ReadFile(dir + other);
        EXPECT_EQ(std::string(t.begin(), t.end()), answer == IDYES ? "first\n" : "old");
        EXPECT_EQ(std::string(o.begin(), o.end()), "second\n");
    }
}

}  // namespace
