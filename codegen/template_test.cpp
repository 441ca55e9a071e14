// Directive lookup: the table's order between keywords that begin alike,
// the numeric form, variables and the normalised directive text.
#include "codegen/template.h"

#include <gtest/gtest.h>

#include <string>

TEST(TemplateLookup, CodesAndLengthsOfDirectiveTexts)
{
    struct Case {
        const char* text;
        i16 code;
        i32 length;  // -1: left as it was
    };
    const Case cases[] = {
        {"perform fields prog-len\r\n", 7, 23},
        {"perform fields\r\n", 117, 14},
        {"if repeat\n", 11, 9},
        {"if $var-1 = 2\n", 27, 2},
        {"new-file-ask out.cpy\n", 29, 12},
        {"new-file out.cpy\n", 0, 8},
        {"panel-name\n", 1, 10},
        {"panel-num(13:2)\n", 32, 6},
        {"var-25\n", 125, 6},
        {"var-7 x\n", 47, 5},
        {"var-15\n", 75, 6},
        {"125\n", 125, 3},
        {"007\n", 7, 3},
        {"7ab", 7, 3},
        {"12", 12, 2},  // a line that ends inside the three digits
        // Noise words are dropped and blank runs count once.
        {"perform with statics\n", 33, 15},
        {"perform  fields   tab\n", 56, 18},
        {"perform for fields\n", 117, 14},
        {"perform fields in statics\n", 91, 22},
        // Case matters; a keyword longer than the rest of the line is none.
        {"Perform statics\n", -1, -1},
        {"abc rest\n", -1, -1},
        {"end-perfor", -1, -1},
        {"on 1\n", 21, 4},
    };
    for (const Case& c : cases) {
        i32 length = -1;
        EXPECT_EQ(gen_LookupDirective(c.text, &length), c.code) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(TemplateLookup, ReferenceValuesAreTheCodesThatMayStandInAReference)
{
    for (const char* yes : {"field-num(1:2)", "var-3", "var-12", "var-39", "119XYZ", "panel-", "116", "101"})
        EXPECT_EQ(gen_IsReferenceValue(yes), 1) << yes;
    for (const char* no : {"panel-name", "field-id", "if x", "037", "dollar", "abc"})
        EXPECT_EQ(gen_IsReferenceValue(no), 0) << no;
}
