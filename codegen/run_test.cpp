// Generation runs inside the test program: the program's loop over a panel
// file with its templates, the layout it stores back, the fillers it
// writes, panels whose layout overflows, the subpanel walk, per-language
// generation and the names panel data may put into a target file name.
#include "codegen/run.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "codegen/cgmain.h"
#include "codegen/language.h"
#include "codegen/pangen_testkit.h"
#include "runtime/store/pfcheck_tool.h"
#include "runtime/store/prog.h"

using namespace cgk;

namespace {

class GenRunTest : public ::testing::Test {
protected:
    std::string dir;
    char old_dir[MAX_PATH] = {};

    void SetUp() override
    {
        EndRun();
        GetCurrentDirectoryA(MAX_PATH, old_dir);
        dir = tk_TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetCurrentDirectoryA(dir.c_str());
        tk_ClearBoxes();
        gen_ResetState();
    }

    void TearDown() override
    {
        gen_ResetState();
        EndRun();
        SetCurrentDirectoryA(old_dir);
    }

    static void EndRun()
    {
        u8 end[2] = {};
        api_Call(16, end);
    }

    void Create(const std::string& file)
    {
        Bytes create = ptk::OpenFileBlock(dir + file);
        ASSERT_EQ(api_Call(24, create.data()), 0);
    }
    static void CloseFile()
    {
        u8 none[4] = {};
        api_Call(23, none);
    }
    void Put(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    std::string Get(const std::string& name)
    {
        std::ifstream in(dir + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& name) { return GetFileAttributesA((dir + name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    int Main(std::vector<std::string> args)
    {
        args.insert(args.begin(), "");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return cg_Main((int)args.size(), argv.data());
    }

    bool BoxShown(const std::string& text)
    {
        for (const RecordedBox& b : tk_Boxes())
            if (b.text == text) return true;
        return false;
    }

    // Opens the panel file again and reads a panel's stored layout.
    StoredLayout Stored(const std::string& file, const std::string& panel)
    {
        Bytes open = ptk::OpenFileBlock(dir + file);
        EXPECT_EQ(api_Call(1, open.data()), 0);
        StoredLayout l = ReadLayout(panel);
        CloseFile();
        return l;
    }
};

const char kFillerTemplate[] =
    "$new-file out.txt\n"
    "$perform fields prog-len\n"
    " $023\n"
    "FILLER $field-filler\n"
    "$025\n"
    "$field-name\n"
    "$end-perform\n";

// The filler after a field measures from the end of the program length the
// layout gave it (here its display length: the panel's numerics are not
// formatted), not from its picture's length; an overlap writes no filler.
TEST_F(GenRunTest, FillersFollowTheLayout)
{
    Create("f.pan");
    Bytes h = Header("FILL");
    h[2 + 30 + 48 + 24] = 'n';
    WritePanel(h, {{1, "WIDE", "X(3)", ' ', 0, 0, 0, "", 0, 0, 8},
                   {2, "NEXT", "X(2)", ' ', 0, 0, 0, "", 0, 0, 2},
                   {3, "OVER", "X(4)", ' ', 0, 0, 0, "", FPD_OFFSET_GIVEN, 4, 4},
                   {4, "GAP", "X(2)", ' ', 0, 0, 0, "", FPD_OFFSET_GIVEN, 30, 2}});
    CloseFile();
    Put("fill.cbx", kFillerTemplate);
    ASSERT_EQ(Main({"f.pan", "FILL", "fill.cbx"}), CG_OK);
    // In data order: WIDE 0+8, OVER at 4 overlaps it, NEXT 8+2, GAP at 30
    // after a gap of 20.
    EXPECT_EQ(Get("out.txt"), "WIDE\nOVER\nNEXT\nFILLER 20\nGAP\n");
    EXPECT_EQ(Stored("f.pan", "FILL").offset["NEXT"], 8);
}

// A panel whose layout overflows gets its message and is skipped: nothing
// of it is written back, the other panels are generated, and the program
// says that the run did not work. A record of 45000 bytes is no overflow.
TEST_F(GenRunTest, OverflowSkipsThePanelAndKeepsItsStoredLayout)
{
    Create("o.pan");
    WritePanel(Header("BIG"), {{1, "FIRST", "X(5)", ' ', 0, 0, 0, "", 0, 77}}, [] {
        ftk::Def d;
        d.id = 2;
        d.name = "FAR";
        d.row = 2;
        d.data_offset = -1;
        d.data_offset32 = INT_MAX - 10;
        d.pdflags = FPD_OFFSET_GIVEN;
        d.text[FTXT_FORMAT - 1] = "X(100)";
        d.display_length = 6;
        ASSERT_EQ(ftk::Put(d), 0);
    });
    std::vector<F> large;
    // Program lengths as the display lengths say: a picture is shorter.
    for (i16 k = 1; k <= 5; ++k) large.push_back({k, "PART" + std::to_string(k), "X(10)", ' ', 0, 0, 0, "", 0, 0, 9000});
    Bytes h = Header("LARGE");
    h[2 + 30 + 48 + 24] = 'n';
    WritePanel(h, large);
    CloseFile();
    Put("fill.cbx", "$new-file $panel-name.cpy\n$panel-name $panel-prog-len\n");
    EXPECT_EQ(Main({"o.pan", "*", "fill.cbx"}), CG_FAILED);
    EXPECT_TRUE(BoxShown("Exceeds 32k limit"));
    EXPECT_FALSE(Exists("BIG.cpy"));
    EXPECT_EQ(Get("LARGE.cpy"), "LARGE 45000\n");

    EXPECT_EQ(Stored("o.pan", "BIG").offset["FIRST"], 77);
    StoredLayout l = Stored("o.pan", "LARGE");
    EXPECT_EQ(l.data_length, 45000);
    EXPECT_EQ(l.offset["PART5"], 36000);
    EXPECT_TRUE(pfc_CheckFile((dir + "o.pan").c_str()).ok);
}

// Subpanels that show each other, or themselves, are walked once each;
// their layout continues the container's offsets.
TEST_F(GenRunTest, SubpanelWalkSkipsPanelsOnItsPath)
{
    Create("c.pan");
    WritePanel(Header("CONT", "", true), {{1, "HEAD", "X(4)"}, {2, "SUB", "", 'w', 0, 0, 0, "SUBA"}});
    WritePanel(Header("SUBA"), {{1, "BODY", "X(6)"}, {2, "BACK", "", 'w', 0, 0, 0, "CONT"},
                                {3, "SELF", "", 'w', 0, 0, 0, "SUBA"}, {4, "NEXT", "", 'w', 0, 0, 0, "SUBB"}});
    WritePanel(Header("SUBB"), {{1, "LAST", "X(2)"}, {2, "UP", "", 'w', 0, 0, 0, "SUBA"}});
    WritePanel(Header("PLAIN"), {{1, "ONLY", "X(2)"}});
    CloseFile();
    Put("walk.cbx",
        "$new-file $panel-name.txt\n"
        "$perform panel and subpanels\n"
        "$panel-name\n"
        "$end-perform\n");
    ASSERT_EQ(Main({"c.pan", "CONTAINER", "walk.cbx"}), CG_OK);
    EXPECT_EQ(Get("CONT.txt"), "CONT\nSUBA\nSUBB\n");
    EXPECT_FALSE(Exists("PLAIN.txt"));
    EXPECT_EQ(Stored("c.pan", "SUBA").offset["BODY"], 4);
    EXPECT_EQ(Stored("c.pan", "SUBB").offset["LAST"], 10);
}

// Inside the walk each subpanel names its parent and its kind letter (the
// container itself sees the parent name that its layout walk left), and
// its toolbar block runs on its own toolbar panel; a subpanel without one
// consumes the block. After the block the subpanel is current again.
TEST_F(GenRunTest, SubpanelToolbarBlocksRunOnTheSubpanelsToolbarPanel)
{
    Create("t.pan");
    WritePanel(Header("CONT", "", true), {{1, "HEAD", "X(4)"}, {2, "SUB", "", 'w', 0, 0, 0, "SUBA"},
                                          {3, "SUB2", "", 'w', 0, 0, 0, "SUBB"}},
               [] {
                   ASSERT_EQ(fld_SelectById(2), 0);
                   fld_SetChr(FC_USAGE_OPTION, 'p');
               });
    WritePanel(Header("SUBA", "$tbarsb"), {{1, "BODY", "X(6)"}});
    WritePanel(Header("SUBB"), {{1, "LAST", "X(2)"}});
    WritePanel(Header("$tbarsb"), {{1, "TBF", "X(2)"}, {2, "TBG", "X(1)"}});
    CloseFile();
    Put("tb.cbx",
        "$new-file out.txt\n"
        "$perform panel and subpanels\n"
        "$panel-name\n"
        "parent $141\n"
        "kind $115\n"
        "$toolbar\n"
        "tb $panel-name\n"
        "$perform fields\n"
        " $field-name\n"
        "$end-perform\n"
        "$end-toolbar\n"
        "after $panel-name\n"
        "$perform fields\n"
        " $field-name\n"
        "$end-perform\n"
        "$end-perform\n");
    ASSERT_EQ(Main({"t.pan", "CONT", "tb.cbx"}), CG_OK);
    EXPECT_EQ(Get("out.txt"),
              "CONT\nparent CONT\nafter CONT\n HEAD\n SUB\n SUB2\n"
              "SUBA\nparent CONT\nkind p\ntb $tbarsb\n TBF\n TBG\nafter SUBA\n BODY\n"
              "SUBB\nparent CONT\nafter SUBB\n LAST\n");
    EXPECT_TRUE(tk_Boxes().empty());
}

// A chain of subpanels deeper than the walk goes ends at its depth limit.
TEST_F(GenRunTest, SubpanelWalkStopsAtItsDepthLimit)
{
    Create("d.pan");
    const int chain = GEN_SUBPANEL_DEPTH_MAX + 3;
    for (int k = 0; k < chain; ++k) {
        std::vector<F> fields = {{1, "F" + std::to_string(k), "X(1)"}};
        if (k + 1 < chain) fields.push_back({2, "S", "", 'w', 0, 0, 0, "CH" + std::to_string(k + 1)});
        WritePanel(Header("CH" + std::to_string(k), "", k == 0), fields);
    }
    CloseFile();
    Put("walk.cbx", "$new-file $panel-name.txt\n$perform panel and subpanels\n$panel-name\n$end-perform\n");
    ASSERT_EQ(Main({"d.pan", "CH0", "walk.cbx"}), CG_OK);
    std::string expected;
    for (int k = 0; k <= GEN_SUBPANEL_DEPTH_MAX; ++k) expected += "CH" + std::to_string(k) + "\n";
    EXPECT_EQ(Get("CH0.txt"), expected);
}

// One block, three variants: the panel as it is, then languages 01 and 03.
// A translation longer than its static's text makes the text longer.
TEST_F(GenRunTest, LanguagesFromATranslationFile)
{
    Create("l.pan");
    WritePanel(Header("LANGP"), {{1, "X1", "X(2)"}}, [] {
        struct S {
            i16 row;
            std::string text;
        } statics[] = {{1, "Name  (required)"}, {2, "City"}, {3, "Other"}};
        for (const S& s : statics) {
            i16 room = (i16)((s.text.size() + 1) & ~1u);
            Bytes b(2 + 10 + 12 + 4 + room, 0);
            const i16 t[5] = {10, 12, 4, room, (i16)s.text.size()};
            for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], t[k]);
            wr_i16(&b[14], s.row);
            wr_i16(&b[16], 2);
            b[25] = ' ';
            memcpy(&b[28], s.text.data(), s.text.size());
            ASSERT_EQ(api_Call(9, b.data()), 0);
        }
    });
    CloseFile();
    Put("trans.txt", "s001Name\r\nt01 Nom\r\nt03 Naam\r\ns002City   \r\nt01 Ville\r\nt03 Stadt und Land\r\n"
                     "t25 ignored\r\n");
    Put("lang.cbx",
        "$new-file out.txt\n"
        "$142trans.txt\n"
        "[$panel-name]\n"
        "$perform statics\n"
        "$static-varsA(1:60)|\n"
        "$end-perform\n"
        "$end-perform\n"
        "$panel-name end\n");
    ASSERT_EQ(Main({"l.pan", "LANGP", "lang.cbx"}), CG_OK);
    EXPECT_EQ(Get("out.txt"),
              "[LANGP]\nName  (required)|\nCity|\nOther|\n"
              "[LANGP]\nNom   (required)|\nVille|\nOther|\n"
              "[LANGP]\nNaam  (required)|\nStadt und Land|\nOther|\n"
              "LANGP end\n");
}

TEST_F(GenRunTest, MissingTranslationFileGeneratesTheBlockOnce)
{
    Create("m.pan");
    WritePanel(Header("ONE"), {{1, "X1", "X(2)"}});
    CloseFile();
    Put("lang.cbx", "$new-file out.txt\n$142none.txt\n$panel-name\n$end-perform\n");
    ASSERT_EQ(Main({"m.pan", "ONE", "lang.cbx"}), CG_OK);
    EXPECT_EQ(Get("out.txt"), "ONE\n");
}

TEST_F(GenRunTest, TranslationLookup)
{
    std::vector<std::string> lines = {"s001Name", "t01 Nom", "s002Total", "t02 Summe", "s003Total due", "t01 Du"};
    struct Case {
        int language;
        const char* text;
        const char* expected;  // null: no translation
    } cases[] = {
        {1, "Name", "Nom"},
        {1, "  Name  ", "  Nom"},
        {1, "Name  (x)", "Nom   (x)"},
        {1, "Name (x)", nullptr},   // one blank only: not the beginning of a longer text
        {2, "Name", nullptr},       // no translation for that language
        {2, "Total", "Summe"},
        {1, "Total due", "Du"},
        {1, "Other", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        bool found = gen_Translate(lines, c.language, c.text, &out);
        EXPECT_EQ(found, c.expected != nullptr) << c.text;
        if (c.expected && found) {
            EXPECT_EQ(out, c.expected) << c.text;
        }
    }
}

// Characters that panel data brings into a target file name may not lead
// out of the target folder.
TEST_F(GenRunTest, PanelDataCannotLeaveTheTargetFolder)
{
    CreateDirectoryA((dir + "sub").c_str(), nullptr);
    Create("sub\\n.pan");
    WritePanel(Header("..\\ESC"), {{1, "X1", "X(2)"}});
    CloseFile();
    SetCurrentDirectoryA((dir + "sub").c_str());
    std::ofstream(dir + "sub\\t.cbx", std::ios::binary) << "$new-file $panel-name.cpy\ntext\n";
    Main({"n.pan", "..\\ESC", "t.cbx"});
    EXPECT_TRUE(BoxShown("Failed to open target file"));
    EXPECT_FALSE(Exists("ESC.cpy"));
}

// The failures of the program: each shows its message and says so in its
// answer.
TEST_F(GenRunTest, FailuresAnswerNonZero)
{
    Create("d.pan");
    WritePanel(Header("ONE"), {{1, "X1", "X(2)"}});
    CloseFile();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"nofile.pan", "ONE"}, "Panel file cannot be opened"},
        {{"d.pan", "NOPANEL"}, "Panel not found"},
        {{"d.pan", "ONE", "none.cbx"}, "Cannot open template file"},
    };
    for (const Case& c : cases) {
        tk_ClearBoxes();
        EXPECT_EQ(Main(c.args), CG_FAILED) << c.message;
        EXPECT_TRUE(BoxShown(c.message)) << c.message;
    }
}

// Without arguments the program asks for the panel file; with the file
// dialogs off nothing is chosen and it ends without generating. The dialog
// panels of the editor's panel file are needed for the next step: when
// that file cannot be opened the dialogs end at once.
TEST_F(GenRunTest, WithoutArgumentsAsksForTheFile)
{
    std::string key = std::string(prg_GetPrefix()) + "CDB";
    SetEnvironmentVariableA(key.c_str(), "1");
    EXPECT_EQ(Main({}), CG_CANCELLED);
    SetEnvironmentVariableA(key.c_str(), nullptr);

    Create("d.pan");
    WritePanel(Header("ONE"), {{1, "X1", "X(2)"}});
    char panel[9] = {}, tmpl[GEN_TEMPLATE_MAX] = "kdl.cbx";
    EXPECT_EQ(cg_PickPanelAndOutput(panel, tmpl), 0);
    bool told = false;
    for (const RecordedBox& b : tk_Boxes()) told = told || b.caption == "Code Generator";
    EXPECT_TRUE(told);
    CloseFile();
}

TEST(CommandLine, SplitsWordsAndQuotedArguments)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"my.pan * out.cbx", {"my.pan", "*", "out.cbx"}},
        {"\"C:\\My Panels\\a.pan\"  NAME", {"C:\\My Panels\\a.pan", "NAME"}},
        {"  \t", {}},
        {"\"open", {"open"}},
        {"1 2 3 4 5 6 7 8 9 10 11", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(strlen(c.line) + 2 + CG_MAX_ARGS + 1);
        char* argv[CG_MAX_ARGS + 2] = {};
        int argc = cg_SplitCommandLine(c.line, buffer.data(), argv);
        ASSERT_EQ(argc, (int)c.words.size() + 1) << c.line;
        EXPECT_STREQ(argv[0], "");
        for (size_t k = 0; k < c.words.size(); ++k) EXPECT_EQ(argv[k + 1], c.words[k]) << c.line;
    }
}

}  // namespace
