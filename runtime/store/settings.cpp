// Settings: the settings text, the settings file, the environment and the
// one-entry cache.
#include "runtime/store/settings.h"

#include <windows.h>

#include <cassert>

#include "runtime/base/block.h"
#include "runtime/store/fileio.h"
#include "runtime/store/prog.h"
#include "runtime/store/rtsettings.h"

enum {
    CFG_BLOCK = 512,
    // A settings file is a few lines; a lookup reads no more than this much
    // of a file, so that a huge file by mistake cannot stall every lookup.
    CFG_FILE_SCAN_MAX = 1 << 20,
    CFG_ENV_NAME_MAX = 79,
};

// Sources.
static i16 s_slot = -1;       // file slot of the open settings file
static u8 s_missing = 0;      // no settings file could be opened
static u8 s_opening = 0;      // the settings file is being opened
static u8 s_text[CFG_TEXT_MAX];
static i16 s_textLength = 0;

// The last value found in the settings text or file, under its full key
// (prefix and letters), so that a change of prefix never answers a value of
// the old one. First byte 0: empty.
static char s_cachedKey[7];
static char s_cachedValue[CFG_VALUE_MAX + 1];

// Values from the environment are not cached; they live here until the next
// lookup.
static char s_envValue[CFG_VALUE_MAX + 1];

static i32 s_scans = 0;

i32 cfg_ScanCount() { return s_scans; }

static void cfg_EmptyCache() { s_cachedKey[0] = 0; }

// The environment value of `variable`, or null when it is unset or empty.
static const char* cfg_ReadEnvironment(const char* variable)
{
    DWORD n = GetEnvironmentVariableA(variable, s_envValue, sizeof s_envValue);
    if (n == 0) return nullptr;
    if (n >= sizeof s_envValue) {
        // Longer than a value can be: read it whole and keep the first part.
        char* big = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, n));
        if (big == nullptr) return nullptr;
        DWORD got = GetEnvironmentVariableA(variable, big, n);
        if (got == 0 || got >= n) {
            HeapFree(GetProcessHeap(), 0, big);
            return nullptr;
        }
        memcpy(s_envValue, big, CFG_VALUE_MAX);
        s_envValue[CFG_VALUE_MAX] = 0;
        HeapFree(GetProcessHeap(), 0, big);
    }
    return s_envValue;
}

// Tries the settings file names in their order; the first that opens wins.
i16 cfg_OpenSettingsFile()
{
    if (s_slot >= 0) return s_slot;
    if (s_missing) return -1;
    const char* prefix = prg_GetPrefix();
    char name[MAX_PATH];
    char variable[8];
    wsprintfA(variable, "%.3sCFG", prefix);

    s_opening = 1;
    wsprintfA(name, "%.3sMYOWN.CFG", prefix);
    i16 slot = fio_Open(name, FIO_SHARE);
    if (slot < 0) {
        // Room for the longest variable: a ".;" list longer than a path
        // still has prefix.CFG to try before its rest.
        static char list[32768];
        DWORD n = GetEnvironmentVariableA(variable, list, sizeof list);
        if (n > 0 && n < sizeof list) {
            if (list[0] == '.' && list[1] == ';') {
                wsprintfA(name, "%.3s.CFG", prefix);
                slot = fio_Open(name, FIO_SHARE);
                if (slot < 0 && list[2] != 0) slot = fio_Open(list + 2, FIO_SHARE);
            } else {
                slot = fio_Open(list, FIO_SHARE);
            }
        } else if (n == 0) {
            wsprintfA(name, "%.3s.CFG", prefix);
            slot = fio_Open(name, FIO_SHARE);
        }
    }
    s_opening = 0;

    if (slot < 0) {
        s_missing = 1;
        return -1;
    }
    s_slot = slot;
    return slot;
}

void cfg_CloseSettingsFile()
{
    if (s_slot >= 0) fio_Close(s_slot);
    s_slot = -1;
    s_missing = 0;
    s_textLength = 0;
    cfg_EmptyCache();
}

i16 cfg_SetSettingsText(const u8* text, i16 n)
{
    if (text == nullptr || n < 0) n = 0;
    if (n > CFG_TEXT_MAX) n = CFG_TEXT_MAX;
    if (n > 0) memcpy(s_text, text, (size_t)n);
    s_textLength = n;
    cfg_EmptyCache();
    cfg_OpenSettingsFile();
    cfg_ResetCachedSettings();
    return 0;
}

i16 cfg_ReadSettingsBlock(i16 number, u8* buffer, i16* length)
{
    *length = 0;
    if (number < 1) return 1;
    i16 file_block = number;  // file blocks count from 1 after the text
    if (s_textLength > 0) {
        if (number == 1) {
            memcpy(buffer, s_text, (size_t)s_textLength);
            *length = s_textLength;
            return 0;
        }
        file_block = (i16)(number - 1);
    }
    if (s_slot < 0) return 1;
    if ((i32)(file_block - 1) * CFG_BLOCK >= CFG_FILE_SCAN_MAX) return 1;
    if (fio_Seek(s_slot, (i32)(file_block - 1) * CFG_BLOCK, 0) < 0) return 1;
    u16 got = fio_Read(s_slot, buffer, CFG_BLOCK);
    if (got == 0) return 1;
    *length = (i16)got;
    return 0;
}

// Scans the settings text and then the file as one stream for `key` (six
// characters). Writes the value into s_cachedValue; answers its length, or
// -1 when the key was not found.
static i32 cfg_Scan(const char* key)
{
    ++s_scans;
    u8 block[CFG_BLOCK];
    int matched = 0;
    bool found = false;      // the key matched: a value is being collected
    bool at_value = false;   // the byte right after the key (an '=' is skipped)
    bool done = false;
    i32 length = 0;
    u8 end_char = ' ';

    for (i16 number = 1; !done; ++number) {
        i16 n = 0;
        if (cfg_ReadSettingsBlock(number, block, &n) != 0) break;
        bool is_text = s_textLength > 0 && number == 1;
        end_char = is_text ? (s_text[0] <= ' ' ? s_text[0] : (u8)' ') : (u8)'\r';
        for (i16 i = 0; i < n && !done; ++i) {
            u8 b = block[i];
            if (found) {
                if (at_value) {
                    at_value = false;
                    if (b == '=') continue;
                }
                if (b <= end_char) {
                    done = true;
                } else if (length < CFG_VALUE_MAX) {
                    s_cachedValue[length++] = (char)b;
                }
                continue;
            }
            if (b == (u8)key[matched]) {
                if (++matched == 6) {
                    found = true;
                    at_value = true;
                }
            } else {
                matched = 0;
            }
        }
        // A value never runs on from the end of the settings text into the
        // file: the text's end ends it.
        if (is_text && found) done = true;
        if (!is_text && n < CFG_BLOCK) break;  // the file's last block
    }
    if (!found) return -1;
    if (end_char == ' ' || end_char == '\r')
        while (length > 0 && (s_cachedValue[length - 1] == ' ' || s_cachedValue[length - 1] == 0)) --length;
    s_cachedValue[length] = 0;
    return length;
}

const char* cfg_GetSetting(const char* name)
{
    if (name == nullptr) return nullptr;
    if (name[0] != '?') return cfg_ReadEnvironment(name);
    if (s_opening) return nullptr;

    char key[7];
    const char* prefix = prg_GetPrefix();
    memcpy(key, prefix, 3);
    for (int i = 0; i < 3; ++i) {
        key[3 + i] = name[1 + i];
        if (name[1 + i] == 0) return nullptr;  // a key has three letters
    }
    key[6] = 0;

    if (s_cachedKey[0] != 0 && memcmp(s_cachedKey, key, 6) == 0) return s_cachedValue;
    cfg_EmptyCache();
    if (memcmp(key + 3, "CFG", 3) == 0) {
        cfg_OpenSettingsFile();
        return nullptr;
    }

    if (!(s_missing && s_textLength == 0)) {
        if (s_slot < 0) cfg_OpenSettingsFile();
        if (cfg_Scan(key) > 0) {
            memcpy(s_cachedKey, key, 7);
            return s_cachedValue;
        }
    }
    return cfg_ReadEnvironment(key);
}

i16 api_SetSettingsText(u8* block)
{
    i16 n = 0;
    u8* text = blk_Text(block, &n);
    if (text == nullptr) return 1;
    return cfg_SetSettingsText(text, n);
}

i16 api_GetSetting(u8* block)
{
    i16 n = 0;
    u8* text = blk_Text(block, &n);
    if (text == nullptr) return 1;

    // The name stands in the area that receives the answer: take it first.
    char name[CFG_ENV_NAME_MAX + 1];
    i16 name_length = n < CFG_ENV_NAME_MAX ? n : (i16)CFG_ENV_NAME_MAX;
    memcpy(name, text, (size_t)name_length);
    while (name_length > 0 && (name[name_length - 1] == ' ' || name[name_length - 1] == 0)) --name_length;
    name[name_length] = 0;

    const char* prefix = prg_GetPrefix();
    const char* value;
    if (name_length >= 6 && memcmp(name, prefix, 3) == 0) {
        char key[5] = {'?', name[3], name[4], name[5], 0};
        value = cfg_GetSetting(key);
    } else if (name[0] == '?') {
        char key[5] = {'?', 0, 0, 0, 0};
        memcpy(key + 1, name + 1, name_length > 4 ? 3 : (size_t)(name_length - 1));
        value = cfg_GetSetting(key);
    } else {
        value = name_length > 0 ? cfg_ReadEnvironment(name) : nullptr;
    }

    memset(text, ' ', (size_t)n);
    if (value == nullptr) return 1;
    blk_CopyPart(text, n, reinterpret_cast<const u8*>(value), (i32)strlen(value));
    return 0;
}
