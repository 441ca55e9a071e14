// The error box and its fatal question, and the frame styles of window types.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "runtime/draw/draw.h"
#include "runtime/draw/msgbox.h"
#include "runtime/testkit.h"

static const unsigned kBoxStyle = MB_ICONEXCLAMATION | MB_TASKMODAL;

struct ErrorBoxCase {
    const char* text;
    const char* title;
    const char* shown_text;
    const char* shown_title;
    unsigned buttons;
};

TEST(ErrorBox, ShowsTextsAndButtonsByTheDollarRule)
{
    const ErrorBoxCase cases[] = {
        {"Cannot open file", "Error", "Cannot open file", "Error", MB_OK},
        {"$Abort?", "$malloc failed", "Abort?", "malloc failed", MB_YESNO},
        {"$Abort?", "malloc failed", "$Abort?", "malloc failed", MB_OK},
        {"Abort?", "$malloc failed", "Abort?", "$malloc failed", MB_OK},
        {"$", "$", "", "", MB_YESNO},
        {"", "", "", "", MB_OK},
    };
    for (const ErrorBoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.title);
        tk_ClearBoxes();
        EXPECT_EQ(wu_ErrorBox(c.text, c.title), 0);
        ASSERT_EQ(tk_Boxes().size(), 1u);
        const RecordedBox& b = tk_Boxes()[0];
        EXPECT_EQ(b.text, c.shown_text);
        EXPECT_EQ(b.caption, c.shown_title);
        EXPECT_EQ(b.flags, kBoxStyle | c.buttons);
    }
}

TEST(ErrorBox, NoToTheFatalQuestionReturns)
{
    tk_ClearBoxes();
    tk_ScriptAnswers({IDNO});
    EXPECT_EQ(wu_ErrorBox("$Abort?", "$malloc failed"), 0);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].flags & MB_TYPEMASK, (unsigned)MB_YESNO);
}

TEST(ErrorBox, NullTextsShowAnEmptyOkBox)
{
    tk_ClearBoxes();
    EXPECT_EQ(wu_ErrorBox(nullptr, nullptr), 0);
    ASSERT_EQ(tk_Boxes().size(), 1u);
    EXPECT_EQ(tk_Boxes()[0].text, "");
    EXPECT_EQ(tk_Boxes()[0].flags, kBoxStyle | MB_OK);
}

// The child prints every box it is shown and answers Yes to a question.
static int PrintingHook(const char* text, const char* caption, unsigned flags)
{
    printf("box [%s] [%s] %#x\n", text, caption, flags);
    return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

TEST(ErrorBoxChild, AnswersYesToTheFatalQuestion)
{
    if (!tk_IsChild()) GTEST_SKIP();
    box_SetHook(PrintingHook);
    wu_ErrorBox("$Abort?", "$malloc failed");
    printf("error box returned\n");
}

TEST(ErrorBox, YesToTheFatalQuestionEndsTheProgram)
{
    ChildResult r = tk_RunChild("ErrorBoxChild.AnswersYesToTheFatalQuestion", "");
    char question[128];
    snprintf(question, sizeof question, "box [Abort?] [malloc failed] %#x", (unsigned)(kBoxStyle | MB_YESNO));
    size_t asked = r.output.find(question);
    size_t closed = r.output.find("box [Your application will now be closed]");
    EXPECT_NE(asked, std::string::npos) << r.output;
    EXPECT_NE(closed, std::string::npos) << r.output;
    EXPECT_LT(asked, closed) << r.output;
    EXPECT_EQ(r.output.find("error box returned"), std::string::npos) << r.output;
    EXPECT_NE(r.exit_code, 0u);
    EXPECT_NE(r.exit_code, (DWORD)STILL_ACTIVE);
}

struct StyleCase {
    char letter;
    bool menu;
    bool title;
    u32 style;
};

TEST(WindowStyle, FollowsTheTypeLetter)
{
    const u32 kCaption = 0xC80000;  // WS_CAPTION | WS_SYSMENU
    const u32 kOverlapped = 0xCF0000;
    const u32 kBorder = 0x800000;
    const StyleCase cases[] = {
        // No letter: menu, then title, then a plain border.
        {0, true, true, kOverlapped},
        {0, true, false, kOverlapped},
        {0, false, true, kCaption},
        {0, false, false, kBorder},
        // Letters ignore menu and title.
        {'p', true, true, kBorder},
        {'t', false, false, kBorder},
        {'d', false, false, kCaption},
        {'o', true, true, kCaption},
        {'f', false, false, kCaption},
        {'n', true, true, 0},
        {'s', false, false, 0},
        {'e', true, false, 0},
        {'v', false, true, 0},
        {'h', false, false, 0},
        // Any other letter, upper case included.
        {'x', false, false, kOverlapped},
        {'P', false, false, kOverlapped},
        {'E', true, true, kOverlapped},
        {' ', false, false, kOverlapped},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "letter " << (int)c.letter << " menu " << c.menu
                                        << " title " << c.title);
        EXPECT_EQ(dc_WindowStyleFor(c.letter, c.menu, c.title), c.style);
    }
    EXPECT_EQ(kOverlapped, (u32)WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(kCaption, (u32)(WS_CAPTION | WS_SYSMENU));
}
