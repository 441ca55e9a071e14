// Template behaviour on one fixture panel: each case runs a template and
// compares the lines it writes. The cases cover the text that passes
// through, directives copied as text, the numeric and keyword forms,
// variables, record references of every type with their literal forms,
// conditions, set, the value transforms, the loops with their sections and
// filler, until exit, the join code, colours and the layout grid.
#include "codegen/executor.h"

#include <gtest/gtest.h>

#include "codegen/gen_testkit.h"
#include "runtime/store/prog.h"
#include "runtime/store/winlist.h"

using namespace gtk;

namespace {

class Templates : public GenPanel {};

struct Case {
    const char* name;
    const char* text;
    const char* expected;
};

const Case kCases[] = {
    // Text and directives that no handler takes.
    {"plain text keeps its line ends", "one\r\ntwo\n", "one\r\ntwo\n"},
    {"no keyword", "$abc rest\n", "$abc rest\n"},
    {"keywords are lower case", "$Perform statics\n", "$Perform statics\n"},
    {"structural code outside a loop", "x $on 1 y\n", "x $on  y\n"},
    {"simple values", "$panel-name!$dollar$quote$102\n", "GENPANEL!$\")\n"},
    {"numeric form", "$001:$002:$003\n", "GENPANEL:108:10\n"},
    {"numeric form ending the text", "last $1", "last GENPANEL"},
    {"empty value drops the line", "a$119XYZ\nb\n", "b\n"},
    {"control line", "text $no-sp-lv\n", ""},
    {"join", "X$104\nY\n", "XY\n"},

    // Variables.
    {"var-N in both forms", "$set $var-25 = x\n$set $var-12 = y\n$var-25$125$var-12$072\n", "xxyy\n"},
    {"empty variable", "$var-3\nz\n", "z\n"},

    // References.
    {"panel numbers", "$panel-num(13:2) $032N12(2) $panel-num(11:U) $panel-len(3:2) $panel-num(12+1:N)\n",
     "108 108 10 48 108\n"},
    {"literal forms", "[$panel-char(58:8)] [$panel-char(17:1)] [$panel-char(34:1)]\n", "[SP] [LV] [X'07']\n"},
    {"literal forms after no-sp-lv", "$100\n[$panel-char(58:8)] [$panel-char(17:1)]\n", "[ ] [X'00']\n"},
    {"texts", "$panel-varsA(1:7)|$panel-varsB(1:9)|$032VB0(9)|$panel-varsB(3:N)|$panel-varsB(3:20)\n",
     "A panel|Generated|Generated|0|nerated\n"},
    {"outside the part", "a$panel-char(76:2)\nb$panel-num(48:2)\nc$panel-num(0:2)\nd$panel-num(47:2)\n", "d0\n"},
    {"offset from a variable", "$set $var-1 = 13\n$panel-num($var-1:2)\n", "108\n"},
    {"menu table", "$menu-len(3:2)\n", "2\n"},
    {"field refs in record order",
     "$perform base fields\n$field-num(11:2),$field-num(13:2) $026N0(2) $field-id\n$end-perform\n",
     "2,10 1 1\n4,10 2 2\n6,30 3 3\n8,2 4 4\n8,10 5 5\n12,10 6 6\n"},
    {"field names", "$perform base fields\n$field-name\n$end-perform\n",
     "CUST-NAME\nAMOUNT\nFIELD-ID-3\nITEM\nQTY\nTOTAL\n"},
    {"field names with underscores", "$103\n$perform base fields\n$on 1$field-name\n$end-perform\n", "     CUST_NAME\n"},
    {"field pictures", "$perform base fields\n$field-id $field-fmt.\n$end-perform\n",
     "1 X(00010).\n2 9(005).\n3 X(00003).\n4 X(00002).\n5 9(002).\n6 9(004).\n"},
    {"field refs outside a field", "a$field-num(1:2)\nb$field-id\n", ""},
    {"static refs", "$perform statics\n$on 1 first\n$static-num(3:2) $static-varsA(1:10) $field-name.\n$end-perform\n",
     "      first\n2 Name  .\n4 Amount  .\n"},
    {"group", "$perform groups\n$group-name $group-num(1:2)\n$end-perform\n$perform base fields\n$field-id $group-name\n"
              "$end-perform\n",
     "ADDR-GRP 1\n1 ADDR-GRP\n"},
    {"repeat group", "$perform repeats\n$repeat-num(11:2) $repeat-num(41:2)\n$end-perform\n"
                     "$perform base fields\n$field-id $repeat-vert-occ\n$end-perform\n",
     "20 4\n1 1\n2 1\n3 1\n4 20\n5 20\n6 1\n"},

    // Conditions.
    {"numeric comparison", "$set $var-1 = 10\n$if $var-1 < 9\nless\n$else\nnot less\n$end-if\n", "not less\n"},
    {"text comparison", "$set $var-1 = A\n$if $var-1 > 9\nmore\n$else\nnot more\n$end-if\n", "more\n"},
    {"field colour letter", "$perform base fields\n$if $field-C(71:1) = X'41'\nA $field-id\n$end-if\n$end-perform\n",
     "A 1\n"},
    {"literal SP", "$if $panel-char(58:8) = SP\nblank\n$end-if\n", "blank\n"},
    {"numeric form", "$set $var-1 = abc\n$027$var-1=(abc)\nyes\n$end-if\n$027$var-1!(abc)\nno\n$end-if\n", "yes\n"},
    {"quoted operands", "$if \"a b\" = \"a b\"\nq\n$end-if\n$if \"a b\" = ab\nr\n$end-if\n", "q\n"},
    {"or", "$set $var-1 = b\n$if $var-1 = a\nA\n$or $var-1 = b\nAB\n$else\nC\n$end-if\n", "AB\n"},
    {"nested in a false branch", "$if 1 = 2\n$if 1 = 1\nX\n$end-if\n$else\nY\n$end-if\n", "Y\n"},
    {"control directive makes it false", "$if $100 = \nyes\n$else\nno\n$end-if\n", "no\n"},
    {"no operator", "$if abc\nyes\n$end-if\nend\n", "end\n"},
    {"first-time", "$perform statics\n$if first-time\nF\n$end-if\n$static-num(3:2)\n$end-perform\n$if first-time\nG\n"
                   "$end-if\n",
     "F\n2\n4\n10\n"},

    // Set.
    {"arithmetic", "$set $var-1 + 5\n$var-1\n$set $var-1 * -6\n$var-1\n$set $var-1 - 2\n$var-1\n$set $var-1 % 7\n$var-1\n"
                   "$set $var-2 = 12\n$set $var-2 & 10\n$var-2\n",
     "5\n-30\n-32\n-4\n8\n"},
    {"no trap", "$set $var-1 = 9\n$set $var-1 / 0\n$var-1\n$set $var-2 = -2147483648\n$set $var-2 / -1\n$var-2\n"
                "$set $var-3 = 7\n$set $var-3 % 0\n$var-3\n$set $var-4 = -2147483648\n$set $var-4 % -1\n$var-4\n",
     "0\n-2147483648\n0\n0\n"},
    {"every digit", "$set $var-1 = 123456789\n$set $var-1 + 1\n$var-1\n$set $var-1 * 10\n$var-1\n",
     "123456790\n1234567900\n"},
    {"character codes", "$set $var-1 # X'41'\n$var-1\n$set $var-2 # b\n$var-2\n$set $var-3 = HELLO\n$set $var-3 @ 1\n"
                        "[$var-3]\n$set $var-4 = AB\n$set $var-4 @ 5\n[$var-4]\n",
     "65\n98\n[E]\n[ ]\n"},
    {"quoted value and no operator", "$set $var-1 = \"a b\"\n[$var-1]\n$set $var-1\n[$var-1]\n", "[a b]\n"},
    {"value from a reference", "$set $var-1 = $panel-name.x\n$var-1\n", "GENPANEL.x\n"},
    {"cut to 80", "$set $var-1 = 12345678901234567890123456789012345678901234567890123456789012345678901234567890XYZ\n"
                  "$var-1\n",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890\n"},

    // Transforms: the column shift is the panel's cell width divisor +31
    // (1), the row shift its cell height divisor +32 (2).
    {"tenths", "$set $var-1 = 12\n$035$var-1\n$set $var-1 = -12\n$035$var-1\n", "1.2\n-1.2\n"},
    {"plus one and pixels", "$set $var-1 = 25\n$037$var-1 $038$var-1 $039$var-1\n$set $var-1 = -5\n$037$var-1\n",
     "26 20 40\n-4\n"},
    {"units", "$set $var-1 = 5\n$083$var-1 $084$var-1 $088$var-1 $089$var-1\n$set $var-1 = 50\n$085$var-1 $086$var-1\n",
     "3.50 2.25 1.25 2.50\n1.25 2.50\n"},
    {"texts transformed", "$set $var-1 = \"  ~Ab~c\"\n$055$var-1|$097$var-1\n$set $var-2 = \"a b/c\"\n$105$var-2\n",
     "  &Ab&c|Abc\na+b%2fc\n"},
    {"transform not followed by a value", "$set $var-1 = 3\n$037 $var-1\nend\n", "end\n"},

    // Loops.
    {"filler in data order", "$perform fields prog-len\n$field-id:$field-filler\n$end-perform\n",
     "1:0\n2:0\n3:0\n4:2\n5:0\n6:4\n"},
    {"filler in attribute order", "$perform fields prog-num\n$field-id:$field-filler\n$end-perform\n",
     "1:0\n2:0\n3:0\n4:0\n5:0\n6:-1\n"},
    {"filler section", "$perform fields prog-len\n$023\nFILLER $field-filler\n$025\n$field-id\n$end-perform\n",
     "1\n2\n3\nFILLER 2\n4\n5\nFILLER 4\n6\n"},
    {"if repeat", "$perform fields prog-len\n$if repeat\nG $field-id\n$else\nP $field-id\n$end-if\n$end-perform\n",
     "P 1\nP 2\nP 3\nG 4\nP 6\n"},
    {"tab order leaves out skipped fields", "$perform fields tab\n$field-id\n$end-perform\n", "1\n2\n4\n5\n6\n"},
    {"nested loops", "$perform groups\n$perform statics\n$group-name $static-num(3:2)\n$end-perform\n$end-perform\nend\n",
     "ADDR-GRP 2\nADDR-GRP 4\nADDR-GRP 10\nend\n"},
    {"missing end-perform", "$perform statics\n$static-num(3:2)\n", "2\n4\n10\n"},
    {"until exit", "$set $var-1 = 0\n$perform until exit\n$set $var-1 + 1\npass $var-1\n$if $var-1 = 3\n$exit perform\n"
                   "$end-if\nafter $var-1\n$053\ndone\n",
     "pass 1\nafter 1\npass 2\nafter 2\npass 3\ndone\n"},
    {"toolbar without a toolbar panel", "$toolbar\ninside\n$end-toolbar\nafter\n", "after\n"},

    // Colours and the grid.
    {"panel colour", "$108 $109 $058 $059\n", "FFFFFF 0000FF Default Default\n"},
    {"static colours", "$perform statics\n$058/$059/$108/$109\n$end-perform\n",
     "Default/Default/Default/Default\nLight blue/Green/0000ff/008000\nDefault/Default/Default/Default\n"},
    {"colour style numbers",
     "$perform statics\n$080$static-char(1:1) $081$static-char(1:1) $082$static-char(1:1)\n$end-perform\n",
     "0 0 0\n69730 4098 2051\n0 0 0\n"},
    {"grid column widths", "$set $var-10 = 0\n$092\n$set $var-10 = 2\n$092\n$set $var-10 = 3\n$092\n$set $var-10 = 4\n$092\n",
     "16\n160\n80\n-1\n"},
    {"grid items", "$perform fields and statics\n$096 $093 $099\n$end-perform\n",
     "1 32 0\n1 32 0\n1 32 0\n1 32 0\n3 32 0\n1 64 0\n1 64 0\n2 0 0\n"},
};

// A translation file beside the fixture with two languages: the block
// after "$142" is written three times, as is and for languages 01 and 03.
const Case kLanguageCase = {
    "two languages give three variants",
    "$142trans.txt\n$perform statics\n$static-varsA(1:20)\n$end-perform\n$end-perform\nend $panel-name\n",
    "Name\nAmount\nNom\nMontant\nNaam\nBedrag\nend GENPANEL\n"};

TEST_F(Templates, EachCaseWritesItsLines)
{
    {
        std::string t = "s001Name\r\nt01 Nom\r\nt03 Naam\r\ns002Amount\r\nt01 Montant\r\nt03 Bedrag\r\n";
        ASSERT_TRUE(tk_WriteFile(dir + "trans.txt", Bytes(t.begin(), t.end())));
    }
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    cases.push_back(kLanguageCase);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i32 result = 99;
        EXPECT_EQ(Run(c.text, &result), c.expected);
        EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(tk_Boxes().empty());
}

// Code 114 names the panel that the container field with the help key in
// var-10 shows; a panel that is no container panel, a key of 0 and a key
// that no container field has give eight blanks.
TEST_F(Templates, ShownSubpanelIsFoundByTheContainerFieldsHelpKey)
{
    ftk::Def d;
    d.id = 7;
    d.name = "SUBFIELD";
    d.row = 16;
    d.kind = 'w';
    d.text[FTXT_VALUE - 1] = "SUBONE";
    ASSERT_EQ(ftk::Put(d), 0);
    ASSERT_EQ(fld_SelectById(7), 0);
    fld_SetNum(FN_HELP_KEY, 3);
    const std::string text = "$set $var-10 = 3\n[$114]\n$set $var-10 = 4\n[$114]\n$set $var-10 = 0\n[$114]\n";
    const std::string blank = "[        ]\n";
    EXPECT_EQ(Run(text), blank + blank + blank) << "not a container panel";
    pnl_CurAttributes()[68] |= PA68_CONTAINER;
    Begin();
    gen_BeginPanel(wl_CurId());  // a container panel's run knows its window
    EXPECT_EQ(Run(text, nullptr, false), "[SUBONE  ]\n" + blank + blank);
}

// R references read the engine's own object: the loaded panel from its
// length table on, as hex digits or as a number; past its end nothing.
TEST_F(Templates, RawReferencesReadTheLoadedPanelObject)
{
    const u8* data = pnl_Current() + PNL_DATA_OFS;
    i32 length = rd_i32(pnl_Current() + PNL_DATA_LENGTH_OFS);
    char hex[16];
    snprintf(hex, sizeof hex, "%02X%02X%02X", data[4], data[5], data[6]);
    std::string past = std::to_string(length + 1);
    EXPECT_EQ(Run("$panel-raw(5:3)|$032R4(3)|$panel-raw(5:N)\nx$panel-raw(" + past + ":1)\n$static-raw(1:2)\n"),
              std::string(hex) + "|" + hex + "|" + std::to_string(rd_i16(data + 4)) + "\n");
}

// A field that shares its data with another is listed after it in data
// order; a "$023" line in the block leaves it out.
TEST_F(Templates, SharedDataOffsetsAreListedOnceOnlyWithUniqueOffsets)
{
    PutField(7, "ALIAS", 14, 10, 10, 5, 11, "X(5)", 0, 0, 0);
    EXPECT_EQ(Run("$perform fields prog-len\n$field-id\n$end-perform\n"), "1\n2\n7\n3\n4\n5\n6\n");
    EXPECT_EQ(Run("$perform fields prog-len\n$023\n$025\n$field-id\n$end-perform\n"), "1\n2\n3\n4\n5\n6\n");
}

// With ?SGN set a signed picture ends its line and the sign clause follows
// on a line of its own, at the picture's column; inside a condition (writing
// off) the picture is only a value. The setting is read once per process,
// so the run is a child's with the setting in its environment.
TEST_F(Templates, SignedPictureGetsTheSignClauseOnALineOfItsOwn)
{
    if (!tk_IsChild()) {
        std::string variable = std::string(prg_GetPrefix()).substr(0, 3) + "SGN";
        // The child builds the fixture again in the same folder.
        EndRun();
        DeleteFileA((dir + "gen.pan").c_str());
        SetEnvironmentVariableA(variable.c_str(), "1");
        ChildResult r = tk_RunChild("Templates.SignedPictureGetsTheSignClauseOnALineOfItsOwn", "");
        SetEnvironmentVariableA(variable.c_str(), nullptr);
        EXPECT_EQ(r.exit_code, 0u) << r.output;
        return;
    }
    PutField(7, "BALANCE", 14, 10, 200, 6, 11, "-9(5)", 0, 0, 0, 'n');
    std::string got = Run("$perform base fields\n$if $field-id = 7\n  05 BAL PIC $field-fmt.\n$end-if\n$end-perform\n");
    size_t cut = got.find("\r\n");
    ASSERT_NE(cut, std::string::npos) << got;
    std::string first = got.substr(0, cut);
    EXPECT_EQ(first.substr(0, 14), "  05 BAL PIC S") << got;
    EXPECT_EQ(got.substr(cut + 2), std::string(13, ' ') + "SIGN TRAILING SEPARATE.\n");
}

}  // namespace
