// Clipboard text through function codes 53 and 54.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/draw/draw.h"

namespace {

const i16 kCopyCode = 53;
const i16 kPasteCode = 54;
const size_t kArea = 12;   // the text area of a block with a 10-byte table and empty parts 1 and 2
const size_t kGuard = 16;  // bytes behind the text area that must stay as they are

// A block whose text area holds `capacity` bytes, `text_length` in its text
// length word, `fill` in the area and '#' behind it.
std::vector<u8> Block(i16 capacity, i16 text_length, const std::string& fill = "")
{
    std::vector<u8> b(kArea + (size_t)capacity + kGuard, '#');
    wr_i16(&b[0], 0);
    wr_i16(&b[2], 10);
    wr_i16(&b[4], 0);
    wr_i16(&b[6], 0);
    wr_i16(&b[8], capacity);
    wr_i16(&b[10], text_length);
    memset(&b[kArea], '.', (size_t)capacity);
    memcpy(&b[kArea], fill.data(), fill.size() < (size_t)capacity ? fill.size() : (size_t)capacity);
    return b;
}

// The clipboard's CF_TEXT, or "<none>".
std::string ClipboardText()
{
    if (!OpenClipboard(nullptr)) return "<closed>";
    std::string text = "<none>";
    HANDLE data = GetClipboardData(CF_TEXT);
    if (const char* p = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
        text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Puts `text` on the clipboard directly.
void PutClipboardText(const std::string& text)
{
    std::vector<u8> b = Block((i16)text.size(), (i16)text.size(), text);
    ASSERT_EQ(clip_CopyText(b.data()), 0);
}

void PutOnlyBitmap()
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    ASSERT_NE(SetClipboardData(CF_BITMAP, bitmap), nullptr);
    CloseClipboard();
    DestroyWindow(owner);
}

}  // namespace

TEST(ClipboardText, CopyPutsExactlyTheTextBytes)
{
    struct Case {
        const char* name;
        std::string area;
        i16 capacity;
        i16 text_length;
        std::string expected;
    } cases[] = {
        {"empty text", "abc", 20, 0, ""},
        {"blanks kept", "ab  cd  ", 20, 8, "ab  cd  "},
        {"part of the area", "hello world", 20, 5, "hello"},
        {"length beyond the area is cut to it", "0123456789", 10, 200, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutClipboardText("previous");
        std::vector<u8> b = Block(c.capacity, c.text_length, c.area);
        EXPECT_EQ(api_Call(kCopyCode, b.data()), 0);
        EXPECT_EQ(rd_i16(&b[0]), 0);
        EXPECT_EQ(ClipboardText(), c.expected);
    }
}

TEST(ClipboardText, PasteCutsToTheCapacityAndLeavesTheRest)
{
    struct Case {
        const char* name;
        std::string clipboard;
        i16 capacity;
        i16 expected_length;
    } cases[] = {
        {"300 bytes into 80", std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c'), 80, 80},
        {"short text", "xyz  ", 80, 5},
        {"empty text", "", 80, 0},
        {"exactly the capacity", std::string(16, 'q'), 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutClipboardText(c.clipboard);
        std::vector<u8> b = Block(c.capacity, 999 % c.capacity);
        std::vector<u8> before = b;
        EXPECT_EQ(api_Call(kPasteCode, b.data()), 0);
        EXPECT_EQ(rd_i16(&b[10]), c.expected_length);
        std::string got(reinterpret_cast<const char*>(&b[kArea]), (size_t)c.expected_length);
        EXPECT_EQ(got, c.clipboard.substr(0, (size_t)c.expected_length));
        // The rest of the area and everything behind it are as they were.
        for (size_t k = kArea + (size_t)c.expected_length; k < b.size(); ++k) ASSERT_EQ(b[k], before[k]) << k;
    }
}

TEST(ClipboardText, PasteWithoutTextAnswersOneAndLeavesTheBlock)
{
    PutOnlyBitmap();
    std::vector<u8> b = Block(80, 3, "abc");
    std::vector<u8> before = b;
    EXPECT_EQ(api_Call(kPasteCode, b.data()), 1);
    EXPECT_EQ(rd_i16(&b[0]), 1);
    b[0] = before[0];
    b[1] = before[1];
    EXPECT_EQ(b, before);
}

TEST(ClipboardText, MalformedBlocksAreRefused)
{
    PutClipboardText("kept");
    // A table that does not reach the text length word, and a negative part.
    std::vector<u8> short_table = Block(10, 4, "abcd");
    wr_i16(&short_table[2], 8);
    std::vector<u8> negative = Block(10, 4, "abcd");
    wr_i16(&negative[8], -5);
    for (std::vector<u8>* b : {&short_table, &negative}) {
        std::vector<u8> before = *b;
        EXPECT_EQ(clip_CopyText(b->data()), 1);
        EXPECT_EQ(clip_PasteText(b->data()), 1);
        EXPECT_EQ(*b, before);
    }
    EXPECT_EQ(clip_CopyText(nullptr), 1);
    EXPECT_EQ(clip_PasteText(nullptr), 1);
    EXPECT_EQ(ClipboardText(), "kept");
}
