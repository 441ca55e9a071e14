// Service codes: version, program prefix, no operation.
#include "runtime/api/svc_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/api/dispatch.h"
#include "runtime/base/hooks.h"
#include "runtime/store/prog.h"
#include "runtime/testkit.h"
#include "runtime/windows/layer.h"

TEST(ServiceCodes, VersionCopiesAtMostTheAreaLength)
{
    struct Case {
        i16 n;
        i16 result;
        const char* area;  // 8 bytes of the text area after the call
    } cases[] = {
        {3, 0, "5.2-----"}, {6, 0, "5.2.91--"}, {20, 0, "5.2.91--"}, {0, 0, "--------"}, {-1, 1, "--------"},
    };
    for (const Case& c : cases) {
        u8 block[12];
        memset(block, '-', sizeof block);
        wr_i16(block + 2, c.n);
        i16 code = 64;
        EXPECT_EQ(api_Dispatch(&code, block), c.result) << c.n;
        EXPECT_EQ(std::string((char*)block + 4, 8), c.area) << c.n;
    }
}

TEST(ServiceCodes, PrefixChangeIsSeenByLaterCalls)
{
    EXPECT_STREQ(prg_GetPrefix(), "WTN");  // the engine's own default
    struct Case {
        const char* letters;
        i16 result;
        const char* prefix;
    } cases[] = {
        {"ABC", 0, "ABC"}, {"x9z", 0, "x9z"}, {"A.C", 1, "x9z"}, {"..\\", 1, "x9z"},
        {"A C", 1, "x9z"}, {"AB\0", 1, "x9z"}, {"WTN", 0, "WTN"},
    };
    for (const Case& c : cases) {
        u8 block[5] = {};
        memcpy(block + 2, c.letters, 3);
        i16 code = 86;
        EXPECT_EQ(api_Dispatch(&code, block), c.result) << c.letters;
        EXPECT_STREQ(prg_GetPrefix(), c.prefix) << c.letters;
    }
}

TEST(ServiceCodes, NoOperationAnswersZero)
{
    u8 block[2] = {7, 7};
    i16 code = 88;
    EXPECT_EQ(api_Dispatch(&code, block), 0);
    EXPECT_EQ(rd_i16(block), 0);
    EXPECT_EQ(api_Call(88, nullptr), 0);
}

static int s_shutdownCalls = 0;
static i16 CountShutdown()
{
    ++s_shutdownCalls;
    return 0;
}

// The end of the run takes the window layer down (its classes but the
// static-field class), then calls the program's shutdown hook; the next
// window starts the layer again under the same class names.
TEST(ServiceCodes, EndOfRunEndsTheWindowLayerAndCallsTheShutdownHook)
{
    EngineHooks hooks = {};
    hooks.Shutdown = CountShutdown;
    hook_Install(&hooks);
    ASSERT_EQ(win_InitWindowLayer(), 1);
    std::string panel_class = win_GetClassName(WCL_PANEL);
    WNDCLASSEXA info = {sizeof info};
    HINSTANCE instance = wp_ModuleInstance();
    ASSERT_TRUE(GetClassInfoExA(instance, panel_class.c_str(), &info));

    s_shutdownCalls = 0;
    EXPECT_EQ(api_Call(16, nullptr), 0);
    EXPECT_EQ(s_shutdownCalls, 1);
    EXPECT_FALSE(win_LayerInitialised());
    EXPECT_FALSE(GetClassInfoExA(instance, panel_class.c_str(), &info));
    EXPECT_TRUE(GetClassInfoExA(instance, win_GetClassName(WCL_STATIC), &info));

    EXPECT_EQ(win_InitWindowLayer(), 1);
    EXPECT_EQ(panel_class, win_GetClassName(WCL_PANEL));
    EXPECT_TRUE(GetClassInfoExA(instance, panel_class.c_str(), &info));
    hook_Install(hook_Inert());
    EXPECT_EQ(api_Call(16, nullptr), 0);
}
