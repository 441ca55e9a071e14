// Clipboard text: the text of a caller's block put on the Windows clipboard
// and the clipboard's text read back into a block. Only CF_TEXT is used; the
// bytes pass unchanged (no code-page conversion, no trimming).
//
// Block of both operations (every length is the caller's and unchecked):
//   +2  table length     +4  part 1 length     +6  part 2 length
//   +8  part 3 length: the text area (its capacity)
//   +10 text length: the bytes to copy, or the bytes pasted
//   part 3: the text area
#include "runtime/draw/draw.h"

#include <cstring>

#include "runtime/base/block.h"
#include "runtime/store/units.h"

enum {
    CLIP_TEXT_PART = 3,           // the text area
    CLIP_TEXT_LENGTH_OFS = 10,    // table entry 4: the text length
    CLIP_MIN_TABLE = 10,          // the table must reach the text length
};

// Opens a clipboard block: its text area and that area's length. False when
// the block is null or malformed or its table does not reach the text length
// word.
static bool clip_OpenBlock(u8* block, u8** area, i32* capacity)
{
    *area = nullptr;
    *capacity = 0;
    BlockView view;
    if (blk_Open(block, &view) != 0 || view.table_length < CLIP_MIN_TABLE) return false;
    *area = blk_Part(&view, CLIP_TEXT_PART, capacity);
    if (*area == nullptr) *capacity = 0;
    return true;
}

// The window the clipboard is opened for: the current window, or, when there
// is none, a message-only window of this module made on first use (the
// clipboard takes no data from an owner-less opening).
static HWND clip_OwnerWindow()
{
    static HWND s_spare = nullptr;
    HWND window = unit_GetCurrentHwnd();
    if (window != nullptr && IsWindow(window)) return window;
    if (s_spare == nullptr || !IsWindow(s_spare))
        s_spare = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    return s_spare;
}

i16 clip_CopyText(u8* block)
{
    u8* area = nullptr;
    i32 capacity = 0;
    if (!clip_OpenBlock(block, &area, &capacity)) return 1;
    // The text length cannot take more than the text area holds.
    i32 length = rd_i16(block + CLIP_TEXT_LENGTH_OFS);
    if (length < 0) length = 0;
    if (length > capacity) length = capacity;

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)length + 1);
    if (memory == nullptr) return 1;
    u8* copy = static_cast<u8*>(GlobalLock(memory));
    if (copy == nullptr) {
        GlobalFree(memory);
        return 1;
    }
    if (length > 0) memcpy(copy, area, (size_t)length);
    copy[length] = 0;
    GlobalUnlock(memory);

    if (!OpenClipboard(clip_OwnerWindow())) {
        GlobalFree(memory);
        return 1;  // the clipboard is left as it was
    }
    EmptyClipboard();
    bool taken = SetClipboardData(CF_TEXT, memory) != nullptr;
    if (!taken) GlobalFree(memory);  // not taken: still ours
    CloseClipboard();
    return taken ? 0 : 1;
}

i16 clip_PasteText(u8* block)
{
    u8* area = nullptr;
    i32 capacity = 0;
    if (!clip_OpenBlock(block, &area, &capacity)) return 1;
    if (!OpenClipboard(clip_OwnerWindow())) return 1;
    HANDLE data = IsClipboardFormatAvailable(CF_TEXT) ? GetClipboardData(CF_TEXT) : nullptr;
    const char* text = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (text == nullptr) {
        CloseClipboard();
        return 1;
    }
    // The text ends at its zero byte or at the end of its memory block,
    // whichever comes first, and is cut to the text area.
    SIZE_T size = GlobalSize(data);
    i32 length = 0;
    while ((SIZE_T)length < size && length < capacity && text[length] != 0) ++length;
    if (length > 0) memcpy(area, text, (size_t)length);
    wr_i16(block + CLIP_TEXT_LENGTH_OFS, (i16)length);
    GlobalUnlock(data);
    CloseClipboard();
    return 0;
}
