// Service codes: version, program prefix, no operation.
#include "runtime/api/svc_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    std::vector<std::string> classes;
    for (i16 k = 0; k < WCL_COUNT; ++k) classes.push_back(win_GetClassName(k));
    WNDCLASSEXA info = {sizeof info};
    HINSTANCE instance = wp_ModuleInstance();
    for (const std::string& name : classes) ASSERT_TRUE(GetClassInfoExA(instance, name.c_str(), &info)) << name;

    s_shutdownCalls = 0;
    EXPECT_EQ(api_Call(16, nullptr), 0);
    EXPECT_EQ(s_shutdownCalls, 1);
    EXPECT_FALSE(win_LayerInitialised());
    // Every class goes, the static-field class too.
    for (const std::string& name : classes) EXPECT_FALSE(GetClassInfoExA(instance, name.c_str(), &info)) << name;

    EXPECT_EQ(win_InitWindowLayer(), 1);
    for (i16 k = 0; k < WCL_COUNT; ++k) {
        EXPECT_EQ(classes[k], win_GetClassName(k));
        EXPECT_TRUE(GetClassInfoExA(instance, classes[k].c_str(), &info)) << classes[k];
    }
    hook_Install(hook_Inert());
    EXPECT_EQ(api_Call(16, nullptr), 0);
}
