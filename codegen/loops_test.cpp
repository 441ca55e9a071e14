// Untrusted templates and panel data: loops that never reach their exit,
// blocks nested too deep or too large, target names that would leave the
// target folder, and target files that exist already.
#include "codegen/loops.h"

#include <gtest/gtest.h>

#include "codegen/gen_testkit.h"
#include "runtime/store/prog.h"

using namespace gtk;

namespace {

// Adds nothing to GenPanel; its own name groups the limit cases. The tests take one of two paths:
// Run gets a whole template and answers its text, or the test calls Begin, fills `lines`, sets
// next_line back to 0 and calls gen_RunBlock itself. On the second path the output file stays open
// in g_gen, so the test must close it and clear the pointer before reading the file back.
class TemplateLimits : public GenPanel {};

TEST_F(TemplateLimits, UntilExitWithoutExitStopsAtThePassCapAndTheRunGoesOn)
{
    // Starts at a value the run does not answer, so the check for 0 shows that Run stored a
    // result.
    i32 result = 99;
    // Each pass adds 1 and no line leaves the loop, so the variable printed after $053 is the
    // number of passes made.
    std::string got = Run("$set $var-1 = 0\n$perform until exit\n$set $var-1 + 1\n$053\npasses $var-1\n", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, "passes " + std::to_string(GEN_UNTIL_EXIT_CAP) + "\n");
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].caption, "Code Generator");
}

TEST_F(TemplateLimits, NestingBeyondTheSlotsIsRefusedAndEndsTheRun)
{
    std::string text;
    // Slot 0 holds the template, so GEN_SLOTS nested loops would need GEN_SLOTS + 1 slots in all.
    for (int k = 0; k < GEN_SLOTS; ++k) text += "$perform statics\n";
    text += "deep\n";
    for (int k = 0; k < GEN_SLOTS; ++k) text += "$end-perform\n";
    text += "after\n";
    i32 result = 0;
    std::string got = Run(text, &result);
    EXPECT_EQ(result, -1);
    // Neither "deep" nor "after" appears: the failure passes up through every enclosing loop and
    // ends the template.
    EXPECT_EQ(got, "");
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "Failed to open temp file");
    EXPECT_EQ(tk_Boxes()[0].caption, std::string(prg_GetPrefix()).substr(0, 3) + "gen.020");
    EXPECT_EQ(g_gen.slot, 0) << "every slot was left again";
}

TEST_F(TemplateLimits, ABlockLargerThanTheCollectionBufferIsRefused)
{
    // 190 characters stay below the 199 at which a line is split, so each body line is collected
    // whole.
    std::string body(190, 'x');
    std::string text = "$perform statics\n";
    // The division rounds down; the 10 extra lines carry the block past the limit whatever the
    // remainder.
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
    // Only the last piece carries the line end, so the two pieces must join again without a break.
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
    // "GENPANEL" (8), the space (1) and "and" (3) fill the 12 bytes; the rest and the line end are
    // dropped.
    EXPECT_EQ(std::string(written.begin(), written.end()), "GENPANEL and");
}

// A record of more than 32767 bytes: the gap before a field far out is
// written whole, not cut to what 16 bits hold.
TEST_F(TemplateLimits, FillerBeyond32kIsWrittenWhole)
{
    ftk::Def d;
    d.id = 7;
    d.name = "FAR";
    d.row = 14;
    d.data_offset = -1;
    // As a signed 16-bit number 40108 would read as -25428. The expected filler of 40000 is the
    // gap from byte 108 up to here.
    d.data_offset32 = 40108;
    d.data_length = 2;
    d.display_length = 2;
    d.program_number = 11;
    d.pdflags = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    d.text[FTXT_FORMAT - 1] = "X(2)";
    ASSERT_EQ(ftk::Put(d), 0);
    EXPECT_EQ(Run("$perform fields prog-len\n$if $field-id = 7\n$field-filler\n$end-if\n$end-perform\n"), "40000\n");
}

// After "$140" every line read and every line written goes to the debug
// file; lines before it do not.
TEST_F(TemplateLimits, TraceRecordsLinesReadAndWritten)
{
    std::string dbg = dir + "kdl.dbg";
    // The whole file is compared below, so lines left from an earlier run would break the match.
    DeleteFileA(dbg.c_str());
    EXPECT_EQ(Run("before\n$140\n$perform statics\n$on 1 $static-varsA(1:4)\n$end-perform\n"), "before\n      Name\n");
    Bytes got = tk_ReadFile(dbg);
    // The block's lines show up once while it is collected and again on each of the three passes;
    // $on 1 lets only the first pass write.
    EXPECT_EQ(std::string(got.begin(), got.end()),
              "in: $perform statics\nin: $on 1 $static-varsA(1:4)\nin: $end-perform\n"
              "in: $on 1 $static-varsA(1:4)\nout:       Name\nin: $end-perform\n"
              "in: $on 1 $static-varsA(1:4)\nin: $end-perform\nin: $on 1 $static-varsA(1:4)\nin: $end-perform\n");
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
        // A refused name does not fail the block: it still answers 0, and only the message and the
        // missing output file tell.
        EXPECT_EQ(gen_RunBlock(1), 0);
        EXPECT_EQ(g_gen.out_file != nullptr, c.opened);
        if (g_gen.out_file != nullptr) {
            fclose(g_gen.out_file);
            g_gen.out_file = nullptr;
            std::string path = dir + "t" + c.value + ".txt";
            // "line" and a single line feed: no carriage return is added.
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
    // IDNO has to come first, while the file still holds "old"; IDYES overwrites it.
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
        // In the second round other.cpy exists already, yet there is still one box: plain
        // $new-file overwrites without asking.
        ASSERT_EQ(tk_Boxes().size(), 1u);
        EXPECT_EQ(tk_Boxes()[0].text, "Target file already exists - overwrite?");
        EXPECT_EQ(tk_Boxes()[0].caption, target);
        Bytes t = tk_ReadFile(dir + target), o = tk_ReadFile(dir + other);
        EXPECT_EQ(std::string(t.begin(), t.end()), answer == IDYES ? "first\n" : "old");
        EXPECT_EQ(std::string(o.begin(), o.end()), "second\n");
    }
}

}  // namespace
