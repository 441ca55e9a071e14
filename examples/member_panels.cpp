// Writes the panel file that the code generator's program test builds its
// copy members from (the same fixture, through the function codes) into
// the file MEMBER_PANEL_FILE names, so that the COBOL check of those
// members can ask the runtime for the panels' record lengths. A test
// program in form (the fixture asserts as it builds), run by
// examples/cobol_members.sh, not by ctest itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codegen/pangen_testkit.h"

TEST(MemberPanels, WritesTheFixtureFile)
{
    const char* path = getenv("MEMBER_PANEL_FILE");
    ASSERT_NE(path, nullptr) << "MEMBER_PANEL_FILE names the file to write";
    u8 end[2] = {};
    api_Call(16, end);
    cgk::MakeDemoFile(path);
    api_Call(16, end);
}
