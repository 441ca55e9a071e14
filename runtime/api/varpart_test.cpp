// Copies of large variable parts and their handle texts.
#include "runtime/api/varpart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testkit.h"

// Exercises the handle modes together: copying, testing, decoding and freeing, including texts
// that must be refused. Each test keeps its own string of a handle where it needs the text later,
// because the engine reuses one buffer. The registered copies outlive a test unless freed, so each
// test releases what it made, through mode -3 or api_FreeVarPartCopies.
TEST(VarPartHandle, CopyAndDecode)
{
    u8 source[300];
    for (int i = 0; i < 300; ++i) source[i] = (u8)i;
    u8* data = source;
    u32 length = 250;
    ASSERT_EQ(api_VarPartHandle(&data, 10, &length), VAR_HANDLE_LEN);
    ASSERT_NE(data, source);
    EXPECT_EQ(memcmp(data, source + 10, 100), 0);
    EXPECT_EQ(data[100], '@');
    EXPECT_EQ(data[101], '=');
    EXPECT_EQ(std::string((char*)data + 102, 8), "fa000000");  // 250, low byte first

    std::string handle((char*)data, VAR_HANDLE_LEN);
    u8* h = (u8*)handle.data();
    u32 hl = VAR_HANDLE_LEN;
    EXPECT_EQ(api_VarPartHandle(&h, -2, &hl), 1);
    ASSERT_EQ(api_VarPartHandle(&h, -1, &hl), 0);
    EXPECT_EQ(hl, 250u);
    // Compares all 250 bytes, of which the handle text itself carries only the first 100.
    EXPECT_EQ(memcmp(h, source + 10, 250), 0);

    // Freed once; afterwards the same text names nothing the engine holds.
    u8* again = (u8*)handle.data();
    u32 al = VAR_HANDLE_LEN;
    // Frees the copy remembered by the decode above; the repeated call must do nothing.
    EXPECT_EQ(api_VarPartHandle(&again, -3, &al), 0);
    EXPECT_EQ(api_VarPartHandle(&again, -3, &al), 0);
    EXPECT_EQ(api_VarPartHandle(&again, -2, &al), 0);
    EXPECT_EQ(api_VarPartHandle(&again, -1, &al), 0);
    EXPECT_EQ(again, (u8*)handle.data());
    EXPECT_EQ(al, (u32)VAR_HANDLE_LEN);
}

TEST(VarPartHandle, ShortCopyLeavesThePreviousHandleBytes)
{
    u8 big[120];
    // 120 bytes are more than the 100 data bytes of a handle, so the whole data area holds 'B'
    // before the short copy.
    memset(big, 'B', sizeof big);
    u8* data = big;
    u32 length = 120;
    api_VarPartHandle(&data, 0, &length);
    u8 small[40];
    memset(small, 's', sizeof small);
    data = small;
    length = 40;
    ASSERT_EQ(api_VarPartHandle(&data, 0, &length), VAR_HANDLE_LEN);
    EXPECT_EQ(std::string((char*)data, 40), std::string(40, 's'));
    // Bytes 40 to 99 still come from the first handle.
    EXPECT_EQ(std::string((char*)data + 40, 60), std::string(60, 'B'));
    api_FreeVarPartCopies();
}

TEST(VarPartHandle, TextsThatAreNotHandles)
{
    u8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8* d = src;
    u32 l = 8;
    api_VarPartHandle(&d, 0, &l);
    std::string real((char*)d, VAR_HANDLE_LEN);

    // A forged handle naming an address the engine never handed out.
    std::string forged = real;
    // Replaces only the address digits. Marks and length stay valid, so the lookup among the
    // registered copies is what has to refuse it.
    memcpy(&forged[110], "efbeadde", 8);
    // One byte short, and a wrong mark.
    struct Case {
        const char* what;
        std::string text;
        u32 length;
    } cases[] = {
        {"forged address", forged, VAR_HANDLE_LEN},
        {"117 bytes", real, VAR_HANDLE_LEN - 1},
        {"no @ mark", std::string(real).replace(100, 1, "#"), VAR_HANDLE_LEN},
        {"bad digits", std::string(real).replace(102, 2, "zz"), VAR_HANDLE_LEN},
    };
    for (Case& c : cases) {
        u8* p = (u8*)c.text.data();
        u32 len = c.length;
        EXPECT_EQ(api_VarPartHandle(&p, -2, &len), 0) << c.what;
        // Mode -1 answers 0 for success and failure alike, so the unchanged pointer and length
        // below show the refusal. It also forgets any remembered copy, which leaves mode -3
        // nothing to free.
        EXPECT_EQ(api_VarPartHandle(&p, -1, &len), 0) << c.what;
        EXPECT_EQ(p, (u8*)c.text.data()) << c.what;
        EXPECT_EQ(len, c.length) << c.what;
        // Freeing through a forged text frees nothing that was not decoded.
        EXPECT_EQ(api_VarPartHandle(&p, -3, &len), 0) << c.what;
    }
    // The real copy is still there.
    u8* p = (u8*)real.data();
    u32 len = VAR_HANDLE_LEN;
    // Shows that none of the refused texts freed the copy made at the start.
    EXPECT_EQ(api_VarPartHandle(&p, -2, &len), 1);
    api_FreeVarPartCopies();
    EXPECT_EQ(api_VarPartHandle(&p, -2, &len), 0);
}
