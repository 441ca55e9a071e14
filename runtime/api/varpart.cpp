// Copies of large variable parts and the handle texts that name them.
#include "runtime/api/varpart.h"

#include <vector>

#include "runtime/store/mem.h"

// Copies long data into engine memory and hands out a short text that names the copy by length and
// address. Each copy is registered in s_copies, and a handle counts only if its address and length
// match an entry there. Decoding remembers the copy in s_lastCopy, which is the one mode -3 frees,
// so mode -1 has to come first. The handle text lives in one shared buffer that the next copy
// overwrites.
struct VarCopy {
    u8* address;
    u32 length;
};

static u8 s_handle[VAR_HANDLE_LEN];
static std::vector<VarCopy> s_copies;  // every copy made here and not yet freed
static u8* s_lastCopy = nullptr;

static const char kHex[] = "0123456789abcdef";

// Low byte first, high digit first within a byte: 250 becomes "fa000000".
static void var_PutHex32(u8* at, u32 value)
{
    for (int i = 0; i < 4; ++i) {
        u8 b = (u8)(value >> (8 * i));
        at[2 * i] = (u8)kHex[b >> 4];
        at[2 * i + 1] = (u8)kHex[b & 15];
    }
}

static int var_HexDigit(u8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static bool var_GetHex32(const u8* at, u32* value)
{
    u32 v = 0;
    for (int i = 0; i < 4; ++i) {
        int hi = var_HexDigit(at[2 * i]), lo = var_HexDigit(at[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        v |= (u32)(hi * 16 + lo) << (8 * i);
    }
    *value = v;
    return true;
}

// The length is tested before bytes 100 and 101 are read.
static bool var_HasMarks(const u8* text, u32 length)
{
    return text != nullptr && length >= VAR_HANDLE_LEN && text[100] == '@' && text[101] == '=';
}

// The registered copy that a handle text names, or -1.
static int var_FindCopy(const u8* text, u32 length)
{
    if (!var_HasMarks(text, length)) return -1;
    u32 len = 0, addr = 0;
    if (!var_GetHex32(text + 102, &len) || !var_GetHex32(text + 110, &addr)) return -1;
    for (size_t i = 0; i < s_copies.size(); ++i)
        if ((u32)(uintptr_t)s_copies[i].address == addr && s_copies[i].length == len) return (int)i;
    return -1;
}

static void var_FreeCopyAt(size_t i)
{
    // The block goes first, while the entry still holds its address. Erasing moves later entries
    // down, so indexes above i are stale afterwards.
    ut_Free(s_copies[i].address);
    s_copies.erase(s_copies.begin() + (ptrdiff_t)i);
}

i32 api_VarPartHandle(u8** data, i32 mode, u32* length)
{
    // A mode of 0 or more is also the byte offset into the data.
    if (mode >= 0) {
        u32 n = *length;
        if (n > 0x7FFFFFFFu) return 0;  // no block of this process is that long
        // At least one byte, so that every copy has an address of its own.
        u8* copy = static_cast<u8*>(ut_Alloc((i32)(n > 0 ? n : 1), 1));
        if (n > 0) memcpy(copy, *data + mode, n);
        s_copies.push_back({copy, n});
        // A copy of 40 bytes replaces only bytes 0 to 39; bytes 40 to 99 keep what the previous
        // handle left.
        memcpy(s_handle, copy, n < (u32)VAR_HANDLE_DATA ? n : (u32)VAR_HANDLE_DATA);
        s_handle[100] = '@';
        s_handle[101] = '=';
        var_PutHex32(s_handle + 102, n);
        var_PutHex32(s_handle + 110, (u32)(uintptr_t)copy);
        *data = s_handle;
        return VAR_HANDLE_LEN;
    }
    switch (mode) {
    case -1: {
        // Cleared before the lookup, so a failed decode leaves nothing for mode -3 to free.
        s_lastCopy = nullptr;
        int i = var_FindCopy(*data, *length);
        if (i >= 0) {
            *data = s_copies[(size_t)i].address;
            *length = s_copies[(size_t)i].length;
            s_lastCopy = *data;
        }
        return 0;
    }
    case -2:
        return var_FindCopy(*data, *length) >= 0 ? 1 : 0;
    case -3:
        if (var_HasMarks(*data, *length) && s_lastCopy != nullptr) {
            for (size_t i = 0; i < s_copies.size(); ++i) {
                if (s_copies[i].address == s_lastCopy) {
                    var_FreeCopyAt(i);
                    break;
                }
            }
            // A second mode -3 finds null here and frees nothing.
            s_lastCopy = nullptr;
        }
        return 0;
    default:
        return 0;
    }
}

void api_FreeVarPartCopies()
{
    while (!s_copies.empty()) var_FreeCopyAt(s_copies.size() - 1);
    s_lastCopy = nullptr;
}
