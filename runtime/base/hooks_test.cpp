// The hook table: inert answers, a deliverable filling some entries, and the
// redirect flag.
#include "runtime/base/hooks.h"

#include <gtest/gtest.h>

#include "runtime/api/dispatch.h"
#include "runtime/store/mem.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/testkit.h"
#include "runtime/windows/layer.h"

// Checks the hook table through the same wrappers the engine uses, then through the dispatcher,
// and finally the redirect flag of the window layer. The table and the flag are global, so each
// test sets or restores the state it depends on.
TEST(Hooks, InertAnswers)
{
    hook_Install(hook_Inert());
    u8 block[8] = {};
    EXPECT_EQ(hook_InEditor(), 0);
    EXPECT_EQ(hook_RunEditor(block), 1);
    EXPECT_EQ(hook_EditorColourSlot('f'), nullptr);
    EXPECT_EQ(hook_EditorFontRecord(), nullptr);
    EXPECT_EQ(hook_DescriptorSet(block), 0);
    EXPECT_EQ(hook_FieldChanged(5), 0);
    EXPECT_EQ(hook_HostActive(), 0);
    EXPECT_EQ(hook_SendMessage(nullptr, WM_USER, 1, 2), 0);
    EXPECT_EQ(prg_WindowMessageHook(), 0);
    EXPECT_EQ(prg_ShutdownHook(), 0);
    // The buffer hook leaves the caller's pointers as they are.
    u8 *a = block, *b = block + 1, *c = nullptr, *d = block + 2;
    EXPECT_EQ(hook_DesignBuffers(&a, &b, &c, &d), 0);
    EXPECT_EQ(a, block);
    EXPECT_EQ(d, block + 2);
}

static i16 my_InEditor() { return 1; }
static i16 my_RunEditor(u8* block)
{
    // Marks a byte behind the two-byte return field, so the test can tell that the hook ran and
    // received the caller's block.
    block[2] = 'E';
    return 0;
}

TEST(Hooks, DeliverableFillsOnlyItsEntries)
{
    // Value-initialised, so all other entries are null and hook_Install skips them.
    EngineHooks mine = {};
    mine.InEditor = my_InEditor;
    mine.RunEditor = my_RunEditor;
    hook_Install(&mine);
    EXPECT_EQ(hook_InEditor(), 1);
    EXPECT_EQ(hook_HostActive(), 0);  // untouched entries stay inert

    u8 block[4] = {};
    i16 code = 65;
    // Function code 65 reaches the installed hook through the dispatcher.
    EXPECT_EQ(api_Dispatch(&code, block), 0);
    EXPECT_EQ(block[2], 'E');

    // Puts the global table back for later tests; the same call now has to fail, with 1 both as
    // the result and in the block's return field.
    hook_Install(hook_Inert());
    EXPECT_EQ(api_Dispatch(&code, block), 1);
    EXPECT_EQ(rd_i16(block), 1);
}

TEST(Hooks, RedirectModeQueryKeepsTheFlag)
{
    // -1 only asks for the mode; 0 and 1 set it and answer the new value. The test expects the
    // flag to be off at the start and leaves it off.
    EXPECT_EQ(wp_SetRedirectMode(-1), 0);
    EXPECT_EQ(wp_SetRedirectMode(1), 1);
    EXPECT_EQ(wp_SetRedirectMode(-1), 1);
    EXPECT_EQ(wp_RedirectFlag(), 1);
    EXPECT_EQ(wp_SetRedirectMode(0), 0);
    EXPECT_EQ(wp_RedirectFlag(), 0);
}

