// Word wrap over the lines of a multi-line text: pushing words down,
// splitting at the caret, pulling words back, and the refusals that keep
// the text whole, both called directly and as keys typed into a
// conversation. The text is a repeat group with navigation 'w' of four
// lines of ten characters in the caller's data, with guard bytes around it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/fields/converse_testkit.h"
#include "runtime/fields/field.h"
#include "runtime/fields/field_testkit.h"
#include "runtime/fields/wordwrap.h"
#include "runtime/store/group.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/repeat_testkit.h"
#include "runtime/testkit.h"
#include "runtime/windows/keys.h"

namespace {

// Drives the word wrap along two paths over the same 40-byte text. The first binds a byte array as
// the caller's data, makes one line current, and calls the wrap functions with a separate copy of
// that line, as an editor would. The second builds a panel file, runs a conversation on it with
// prepared keys, and reads the data once the call returns. In both, a case lists the whole text
// before and after, so a refused change shows up as an unchanged text, and guard bytes catch a
// write outside the lines.
constexpr int kLine = 10, kLines = 4, kGuard = 8;

class WordWrap : public ftk::FieldPanel {
protected:
    std::vector<u8> area = std::vector<u8>(kGuard + kLine * kLines + kGuard, 0xEE);
    u8* text() { return area.data() + kGuard; }

    void SetUp() override
    {
        ftk::FieldPanel::SetUp();
        // An ASSERT that fails in a called function returns only from that function, so the
        // failure has to be asked for here before the panel is used.
        if (HasFatalFailure()) return;
        LoadEmpty();
        PutText(kLine);
    }

    // Only the display length varies; the data length stays at ten. A display of 12 thus gives an
    // editor line longer than what is stored, while wrap_Open still limits n to the data length.
    void PutText(i16 display)
    {
        ftk::Def d;
        d.id = 1;
        d.row = 1;
        d.column = 1;
        d.display_length = display;
        d.data_length = kLine;
        ASSERT_EQ(ftk::Put(d), 0);
        rtk::Repeat r;
        r.id = 1;
        r.members = {1};
        r.row = 1;
        r.height = 10 * kLines;
        r.rows = kLines;
        // wrap_Open accepts no other navigation; with a different one every wrap call would return
        // 0.
        r.navigation = 'w';
        ASSERT_EQ(rtk::Put(r), 0);
        ASSERT_EQ(rpt_Find(1), 0);
        ASSERT_EQ(rpt_Num(RN_VISIBLE_ROWS), kLines);
        ftk::BindArea(1, text());
    }

    // Lines that the list leaves out become blank. A blank last line matters to the cases:
    // wrap_Insert refuses to move lines down when the last one holds text.
    void SetLines(const std::vector<std::string>& lines)
    {
        for (int k = 0; k < kLines; ++k) {
            std::string s = k < (int)lines.size() ? lines[(size_t)k] : "";
            s.resize(kLine, ' ');
            memcpy(text() + kLine * k, s.data(), kLine);
        }
    }

    // Returned lines keep their trailing blanks, so expected values must be padded with L() to
    // compare equal.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (int k = 0; k < kLines; ++k) out.emplace_back((const char*)text() + kLine * k, kLine);
        return out;
    }

    // Makes line n (1-based) the current field.
    static void SelectLine(i16 n)
    {
        // The wrap functions take no line argument for the current line; they derive it from the
        // current field's occurrence. This must therefore run before they are called.
        ASSERT_EQ(rpt_Find(1), 0);
        ASSERT_EQ(rpt_SelectOccurrenceField(1, 1, n, true), 0);
    }

    bool GuardsIntact() const
    {
        // One pass checks both ends: k counts forward from the first byte and backward from the
        // last.
        for (int k = 0; k < kGuard; ++k)
            if (area[(size_t)k] != 0xEE || area[area.size() - 1 - (size_t)k] != 0xEE) return false;
        return true;
    }
};

std::string L(std::string s)
{
    s.resize(kLine, ' ');
    return s;
}

// The mark takes up one of the ten positions: "xx yyyyyy" + P fills a line exactly.
const std::string P = "\xB6";  // paragraph mark

enum Op { PUSH, SPLIT, PULL };

struct Case {
    const char* name;
    std::vector<std::string> before;  // the current line already holds the typed key
    i16 line;
    Op op;
    i16 caret;  // SPLIT: the caret
    // For PUSH the caret goes in as 99, so 99 here means untouched and -1 means refused. PULL has
    // no caret, and its value is not compared.
    i16 result, caret_after;
    std::vector<std::string> after;
};

TEST_F(WordWrap, KeystrokesReflowTheLines)
{
    const Case cases[] = {
        {"flows into the next row", {"hello worx", "next line"}, 1, PUSH, 0, 1, 4,
         {L("hello"), L("worx next"), L("line"), L("")}},
        {"a full next row gives up two words in order", {"aa bbbbbbb", "cc dd ee f"}, 1, PUSH, 0, 1, 7,
         {L("aa"), L("bbbbbbb cc"), L("dd ee f"), L("")}},
        {"a word ending a paragraph opens a line", {"xx yyyyyy" + P, "zz"}, 1, PUSH, 0, 1, 7,
         {L("xx"), L("yyyyyy" + P), L("zz"), L("")}},
        {"a blank last position needs nothing", {"abc def", "zz"}, 1, PUSH, 0, 0, 99,
         {L("abc def"), L("zz"), L(""), L("")}},
        {"the last line is full", {"", "", "", "abcd efghi"}, 4, PUSH, 0, 0, -1,
         {L(""), L(""), L(""), L("abcd efghi")}},
        {"one long word has nowhere to break", {"abcdefghij", "zz"}, 1, PUSH, 0, 0, -1,
         {L("abcdefghij"), L("zz"), L(""), L("")}},
        {"no line can make room", {"aaaa bbbbb", "ccccc dddd", "eeee fffff", "gggg hhhhh"}, 1, PUSH, 0, 0, -1,
         {L("aaaa bbbbb"), L("ccccc dddd"), L("eeee fffff"), L("gggg hhhhh")}},
        {"enter splits at the caret", {"abc defghi", "next"}, 1, SPLIT, 4, 1, 0,
         {L("abc"), L("defghi"), L("next"), L("")}},
        {"enter on a full text", {"a", "b", "c", "d"}, 1, SPLIT, 1, 0, 1, {L("a"), L("b"), L("c"), L("d")}},
        {"delete pulls words back and drops the emptied line", {"aa", "bb cc", "dd", "ee"}, 1, PULL, 0, 1, 0,
         {L("aa bb cc"), L("dd"), L("ee"), L("")}},
        {"a word that does not fit stays", {"aaaa bbb", "cccc"}, 1, PULL, 0, 0, 0,
         {L("aaaa bbb"), L("cccc"), L(""), L("")}},
        {"a paragraph mark stops the pull", {"aa" + P, "bb"}, 1, PULL, 0, 0, 0, {L("aa" + P), L("bb"), L(""), L("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLines(c.before);
        SelectLine(c.line);
        char line[kLine + 1] = {};
        // The buffer starts equal to the stored line because push, split and pull take the current
        // line's text from the buffer, not from the data.
        memcpy(line, text() + kLine * (c.line - 1), kLine);
        // 99 lies outside a line of ten characters, so a push that leaves the caret alone can be
        // told from one that sets it.
        i16 caret = c.op == SPLIT ? c.caret : (i16)99;
        i16 result = c.op == PUSH ? wrap_PushLastWord(line, &caret)
                   : c.op == SPLIT ? wrap_SplitAtCursor(line, &caret)
                                   : wrap_PullWordsUp(line);
        EXPECT_EQ(result, c.result);
        if (c.op != PULL) {
            EXPECT_EQ(caret, c.caret_after);
        }
        EXPECT_EQ(Lines(), c.after);
        // The editor's buffer follows the current line.
        EXPECT_EQ(std::string(line, kLine), Lines()[(size_t)c.line - 1]);
        EXPECT_TRUE(GuardsIntact());
    }
}

TEST_F(WordWrap, NothingWrapsWithoutTheCallersData)
{
    SetLines({"hello worx", "next"});
    // Without a bound area wrap_Open fails, and the calls return before they reach the caret. It
    // keeps its 5 instead of turning into the -1 of a refusal.
    ftk::BindArea(1, nullptr);
    SelectLine(1);
    char line[kLine + 1] = "hello worx";
    i16 caret = 5;
    EXPECT_EQ(wrap_IsWrappedLine(), 0);
    EXPECT_EQ(wrap_PushLastWord(line, &caret), 0);
    EXPECT_EQ(wrap_SplitAtCursor(line, &caret), 0);
    EXPECT_EQ(caret, 5);
    EXPECT_EQ(Lines(), (std::vector<std::string>{L("hello worx"), L("next"), L(""), L("")}));
}

// A line shown longer than the data keeps for it: a key that would put text
// past the kept length is refused, not written past the line.
TEST_F(WordWrap, ALineLongerThanItsDataRefusesTheKey)
{
    // SetUp has already put group 1, so it is removed before PutText puts the group again over the
    // wider field.
    rtk::Repeat old;
    old.id = 1;
    std::vector<u8> del = rtk::Block(old);
    ASSERT_EQ(api_Call(37, del.data()), 0);
    PutText(kLine + 2);
    SetLines({"hello wor", "next"});
    SelectLine(1);
    // Positions 10 and 11 hold "yz", beyond the ten characters a line keeps. wrap_TakeBuffer finds
    // them and the push is refused before any line changes.
    char line[kLine + 2 + 1] = "hello worxyz";
    i16 caret = 0;
    EXPECT_EQ(wrap_PushLastWord(line, &caret), 0);
    EXPECT_EQ(caret, -1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{L("hello wor"), L("next"), L(""), L("")}));
    EXPECT_TRUE(GuardsIntact());
}

TEST_F(WordWrap, LinesAboveAndBelow)
{
    // Blank lines still count as lines: the answers depend on the position in the group, not on
    // the text.
    SetLines({});
    SelectLine(1);
    EXPECT_EQ(wrap_IsWrappedLine(), 1);
    EXPECT_EQ(wrap_HasPreviousLine(), 0);
    EXPECT_EQ(wrap_HasNextLine(), 1);
    SelectLine(4);
    EXPECT_EQ(wrap_HasPreviousLine(), 1);
    EXPECT_EQ(wrap_HasNextLine(), 0);
}

// --- word wrap while a conversation edits the text -------------------------

// Panel NOTE, 40 x 12: arrows, Delete, Backspace, Insert, Home and End in
// its key table, Esc its only exit key (Enter belongs to the text).
std::vector<u8> NoteHeader()
{
    return ctk::Header("NOTE", 40, 12, {},
                       {"", "",
                        ctk::Keys({KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_TAB, KEY_BACKTAB, 0, 0, KEY_DELETE,
                                   KEY_BACKSPACE, 0, KEY_INSERT, KEY_HOME, KEY_END}),
                        ctk::Keys({KEY_ESCAPE})});
}

// A code-19 block for NOTE whose program data record is the text; the
// block's spare bytes after it are guards.
struct NoteBlock : ctk::ConverseBlock {
    NoteBlock() : ctk::ConverseBlock("NOTE", 40, 122, {kLine * kLines})
    {
        // The guard runs from the end of the 40 text bytes to the end of the block. GuardIntact
        // must cover the same range.
        memset(Area(0) + kLine * kLines, 0xEE, bytes.size() - area[0] - kLine * kLines);
    }
    void Set(const std::vector<std::string>& lines)
    {
        for (int k = 0; k < kLines; ++k) {
            std::string s = k < (int)lines.size() ? lines[(size_t)k] : "";
            s.resize(kLine, ' ');
            memcpy(Area(0) + kLine * k, s.data(), kLine);
        }
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (int k = 0; k < kLines; ++k) out.push_back(AreaText(0, kLine * kLines).substr((size_t)(kLine * k), kLine));
        return out;
    }
    bool GuardIntact() const
    {
        for (size_t k = area[0] + kLine * kLines; k < bytes.size(); ++k)
            if (bytes[k] != 0xEE) return false;
        return true;
    }
};

class WrapConverse : public ::testing::Test {
protected:
    void SetUp() override { ctk::EndRun(); }
    void TearDown() override { ctk::EndRun(); }

    // A fresh panel file with NOTE and its text of four lines.
    static void Open()
    {
        // One test opens a panel file per case, so the run of the previous case is ended here as
        // well as in SetUp and TearDown.
        ctk::EndRun();
        std::string path = tk_TempDir("wrapconv") + "note.pan";
        std::vector<u8> create = ptk::OpenFileBlock(path);
        ASSERT_EQ(api_Call(24, create.data()), 0);
        std::vector<u8> header = NoteHeader();
        ASSERT_EQ(api_Call(5, header.data()), 0);
        // The order matters: file, panel header, field 1, then the group that names field 1 as its
        // member.
        ASSERT_EQ(ftk::Put(ctk::Entry(1, 2, 2, 0, kLine, "TEXT")), 0);
        rtk::Repeat r;
        r.id = 1;
        r.members = {1};
        r.row = 2;
        r.height = 10 * kLines;
        r.rows = kLines;
        r.navigation = 'w';
        ASSERT_EQ(rtk::Put(r), 0);
    }
};

struct KeyCase {
    const char* name;
    bool insert;  // typed in insert mode
    std::vector<std::string> before;
    std::vector<i16> stuffed;  // keys through code 85, taken first
    std::string typed;         // then characters posted to the panel window, and Esc
    std::vector<std::string> after;
};

// In the first case "worxy next" fills all ten positions and stays as it is; a full line alone
// does not push a word on. Enter here leaves the paragraph mark at the caret, giving "abc " + P,
// whereas wrap_SplitAtCursor called directly writes no mark. Backspace at the start of "def"
// removes the mark above, and the pull then puts one blank between the words: "abc def".
TEST_F(WrapConverse, KeysTypedIntoTheTextReflowTheLines)
{
    const KeyCase cases[] = {
        {"typing at the end of a full line flows into the next row", true, {"hello wor", "next"}, {KEY_END}, "xy",
         {L("hello"), L("worxy next"), L(""), L("")}},
        {"a key in the middle pushes the last word down", true, {"aaa bbb cc", "dd"}, {KEY_HOME}, "X",
         {L("Xaaa bbb"), L("cc dd"), L(""), L("")}},
        {"a key inside the last word follows it to the next row", true, {"aaa bbb cc", "dd"},
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT},
         "Z", {L("aaa bbb"), L("cZc dd"), L(""), L("")}},
        {"enter splits at the caret and ends the paragraph", true, {"abc defghi", "next"},
         {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, "Q",
         {L("abc " + P), L("Qdefghi"), L("next"), L("")}},
        {"backspace pulls the words below back up", false, {"aa bb", "ccc dd"}, {KEY_END, KEY_BACKSPACE}, "",
         {L("aa b ccc"), L("dd"), L(""), L("")}},
        {"delete pulls the words below back up", false, {"aa bb", "cc"}, {KEY_HOME, KEY_DELETE}, "",
         {L("a bb cc"), L(""), L(""), L("")}},
        {"backspace at the start of a line joins the paragraph above", false, {"abc" + P, "def"},
         {KEY_DOWN, KEY_HOME, KEY_BACKSPACE}, "", {L("abc def"), L(""), L(""), L("")}},
        {"backspace at the start of the text does nothing", false, {"abc", "def"}, {KEY_HOME, KEY_BACKSPACE}, "",
         {L("abc"), L("def"), L(""), L("")}},
        {"the full last line refuses the key", true, {"", "", "", "abcd efghi"},
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_END}, "ZY", {L(""), L(""), L(""), L("abcd efghi")}},
        {"no line can make room", true, {"aaaa bbbbb", "ccccc dddd", "eeee fffff", "gggg hhhhh"}, {KEY_HOME}, "X",
         {L("aaaa bbbbb"), L("ccccc dddd"), L("eeee fffff"), L("gggg hhhhh")}},
        {"one long word has nowhere to break", true, {"abcdefghij", "zz"}, {KEY_HOME}, "X",
         {L("abcdefghij"), L("zz"), L(""), L("")}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        if (HasFatalFailure()) return;
        NoteBlock b;
        b.Set(c.before);
        // Insert mode by its key: the first step takes the field's own
        // default (overwrite), the key turns insert on.
        std::vector<i16> keys = c.stuffed;
        if (c.insert) keys.insert(keys.begin(), KEY_INSERT);
        // The keys must be waiting before the conversation starts, since the call below returns
        // only when it has ended.
        ctk::Stuff(keys);
        std::vector<ctk::KeyPoster::Key> posted;
        // The cast through u8 keeps a character above 0x7F from being sign-extended in the WPARAM.
        for (char ch : c.typed) posted.push_back({WM_CHAR, (WPARAM)(u8)ch});
        // Esc goes last because it is the panel's only exit key; without it the conversation would
        // not end by itself.
        posted.push_back({WM_KEYDOWN, VK_ESCAPE});
        {
            // The watchdog and the poster live only as long as the call; both are gone before the
            // text is compared.
            ctk::Watchdog dog(20000);
            ctk::KeyPoster poster(posted);
            ASSERT_EQ(api_Call(19, b.bytes.data()), 0);
        }
        EXPECT_EQ(b.Lines(), c.after);
        EXPECT_TRUE(b.GuardIntact());
    }
}

}  // namespace
