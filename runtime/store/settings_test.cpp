// Settings: the three sources in their order, the settings file names, the
// value end rules, the cache, and codes 92 and 147.
#include "runtime/store/settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/store/prog.h"
#include "runtime/testkit.h"

static void put_File(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &n, nullptr);
    CloseHandle(h);
}

// Every test starts with no settings text, no open settings file and no
// WTN variables, in a folder of its own as the current directory.
class Settings : public testing::Test {
protected:
    std::string dir;
    std::vector<std::string> vars;
    char old_dir[MAX_PATH] = {};

    void SetUp() override
    {
        prg_SetPrefix("WTN");
        cfg_CloseSettingsFile();
        GetCurrentDirectoryA(sizeof old_dir, old_dir);
        dir = tk_TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        SetCurrentDirectoryA(dir.c_str());
    }
    void TearDown() override
    {
        cfg_CloseSettingsFile();
        for (const std::string& v : vars) SetEnvironmentVariableA(v.c_str(), nullptr);
        SetCurrentDirectoryA(old_dir);
        prg_SetPrefix("WTN");
    }
    void env(const std::string& name, const char* value)
    {
        SetEnvironmentVariableA(name.c_str(), value);
        vars.push_back(name);
    }
    void text(const std::string& t) { cfg_SetSettingsText((const u8*)t.data(), (i16)t.size()); }
    std::string get(const char* key)
    {
        const char* v = cfg_GetSetting(key);
        return v ? std::string(v) : std::string("<none>");
    }
};

TEST_F(Settings, SourcesInTheirOrder)
{
    put_File(dir + "WTN.CFG", "WTNAAA=file\r\nWTNBBB=file\r\n");
    env("WTNAAA", "env");
    env("WTNBBB", "env");
    env("WTNCCC", "env");
    text("WTNAAA=text");
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"?AAA", "text"},   // in all three: the settings text wins
        {"?BBB", "file"},   // file and environment: the file
        {"?CCC", "env"},    // only the environment
        {"?DDD", "<none>"}, // nowhere
    };
    for (const Case& c : cases) EXPECT_EQ(get(c.key), c.value) << c.key;
    // A name without '?' is an environment variable of that very name.
    EXPECT_EQ(get("WTNBBB"), "env");
}

TEST_F(Settings, SettingsFileNames)
{
    put_File(dir + "WTNMYOWN.CFG", "WTNAAA=myown\r\n");
    put_File(dir + "WTN.CFG", "WTNAAA=plain\r\n");
    put_File(dir + "NAMED.CFG", "WTNAAA=named\r\n");
    put_File(dir + "OTHER.CFG", "WTNAAA=other\r\n");
    const std::string long_list = ".;" + std::string(300, 'L') + ".CFG";
    struct Case {
        const char* what;
        bool myown;
        bool plain;
        const char* cfg_var;  // WTNCFG, or null
        const char* expect;
    } cases[] = {
        {"own file first", true, true, "NAMED.CFG", "myown"},
        {"variable names the file", false, true, "NAMED.CFG", "named"},
        {"no variable: prefix.CFG", false, true, nullptr, "plain"},
        {"'.;' list: prefix.CFG first", false, true, ".;OTHER.CFG", "plain"},
        {"'.;' list: then the rest", false, false, ".;OTHER.CFG", "other"},
        {"variable names nothing: no file", false, true, "MISSING.CFG", "<none>"},
        {"'.;' list longer than a path: prefix.CFG first", false, true, long_list.c_str(), "plain"},
        {"variable longer than a path: no file", false, true, long_list.c_str() + 2, "<none>"},
    };
    for (const Case& c : cases) {
        cfg_CloseSettingsFile();
        if (!c.myown) MoveFileA((dir + "WTNMYOWN.CFG").c_str(), (dir + "x1").c_str());
        if (!c.plain) MoveFileA((dir + "WTN.CFG").c_str(), (dir + "x2").c_str());
        env("WTNCFG", c.cfg_var);
        EXPECT_EQ(get("?AAA"), c.expect) << c.what;
        cfg_CloseSettingsFile();
        MoveFileA((dir + "x1").c_str(), (dir + "WTNMYOWN.CFG").c_str());
        MoveFileA((dir + "x2").c_str(), (dir + "WTN.CFG").c_str());
    }
}

TEST_F(Settings, ValueEndRules)
{
    put_File(dir + "WTN.CFG",
             "WTNXXX=WTNDIR=D:\r\n"
             "WTNTMO=10   \r\n"
             "WTNSTR=a b c\r\n"
             "WTNEMP=\r\n"
             "WTNLONGER=7\r\n"
             "WTNEND=last");
    env("WTNEMP", "from env");
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"?DIR", "D:"},          // the key is found inside another line's value
        {"?TMO", "10"},          // trailing blanks cut
        {"?STR", "a b c"},       // inner blanks kept
        {"?EMP", "from env"},    // an empty value counts as not found
        {"?LON", "GER=7"},       // a key is also the start of a longer name
        {"?END", "last"},        // the last line without a line end
    };
    for (const Case& c : cases) EXPECT_EQ(get(c.key), c.value) << c.key;
}

TEST_F(Settings, SettingsTextEndCharacter)
{
    text("WTNDBG=2 WTNDIR=C:\\P");
    EXPECT_EQ(get("?DIR"), "C:\\P");
    EXPECT_EQ(get("?DBG"), "2");
    // A text that begins with NUL ends values at NUL: blanks are kept.
    std::string t("\0WTNSTR=a b \0WTNDIR=x", 21);
    text(t);
    EXPECT_EQ(get("?STR"), "a b ");
    EXPECT_EQ(get("?DIR"), "x");
}

TEST_F(Settings, CacheReadsTheSourcesOnce)
{
    text("WTNDIR=C:\\P WTNDBG=2");
    i32 before = cfg_ScanCount();
    EXPECT_EQ(get("?DIR"), "C:\\P");
    EXPECT_EQ(get("?DIR"), "C:\\P");
    EXPECT_EQ(cfg_ScanCount(), before + 1);
    EXPECT_EQ(get("?DBG"), "2");
    EXPECT_EQ(get("?DIR"), "C:\\P");  // another key in between emptied the cache
    EXPECT_EQ(cfg_ScanCount(), before + 3);
    // Environment values are not cached.
    env("WTNENV", "e");
    EXPECT_EQ(get("?ENV"), "e");
    EXPECT_EQ(get("?ENV"), "e");
    EXPECT_EQ(cfg_ScanCount(), before + 5);
}

TEST_F(Settings, PrefixChangeChangesEveryKey)
{
    text("WTNDIR=wtn ABCDIR=abc");
    EXPECT_EQ(get("?DIR"), "wtn");
    u8 block[5] = {0, 0, 'A', 'B', 'C'};
    i16 code = 86;
    ASSERT_EQ(api_Dispatch(&code, block), 0);
    EXPECT_EQ(get("?DIR"), "abc");  // not the cached value of the old prefix
    env("ABCENV", "abc-env");
    EXPECT_EQ(get("?ENV"), "abc-env");
}

TEST_F(Settings, LongAndOddInput)
{
    // A text over 512 bytes is cut there; a value over 511 characters is cut.
    std::string t = "WTNAAA=" + std::string(600, 'v');
    text(t);
    EXPECT_EQ(get("?AAA"), std::string(CFG_TEXT_MAX - 7, 'v'));
    cfg_CloseSettingsFile();
    put_File(dir + "WTN.CFG", "WTNBBB=" + std::string(2000, 'w') + "\r\n");
    EXPECT_EQ(get("?BBB"), std::string(CFG_VALUE_MAX, 'w'));

    // Binary bytes, a huge file, a folder in place of the file.
    std::string bin(3000, '\0');
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = (char)(i * 37);
    cfg_CloseSettingsFile();
    put_File(dir + "WTN.CFG", bin + "\r\nWTNCCC=after\r\n");
    cfg_CloseSettingsFile();
    EXPECT_EQ(get("?CCC"), "after");
    EXPECT_EQ(get("?ZZZ"), "<none>");

    cfg_CloseSettingsFile();
    put_File(dir + "WTN.CFG", "WTNDDD=first\r\n" + std::string(3 << 20, 'x'));
    cfg_CloseSettingsFile();
    EXPECT_EQ(get("?DDD"), "first");
    EXPECT_EQ(get("?ZZZ"), "<none>");

    cfg_CloseSettingsFile();
    DeleteFileA((dir + "WTN.CFG").c_str());
    CreateDirectoryA((dir + "WTN.CFG").c_str(), nullptr);
    env("WTNEEE", "env");
    EXPECT_EQ(get("?EEE"), "env");
}

TEST_F(Settings, EndOfRunForgetsTextAndFile)
{
    put_File(dir + "WTN.CFG", "WTNAAA=file\r\n");
    text("WTNAAA=text");
    EXPECT_EQ(get("?AAA"), "text");
    cfg_CloseSettingsFile();
    EXPECT_EQ(get("?AAA"), "file");
    cfg_CloseSettingsFile();
    DeleteFileA((dir + "WTN.CFG").c_str());
    EXPECT_EQ(get("?AAA"), "<none>");
}

// Code 147 through the dispatcher: name in, value out, in one text area.
static std::pair<i16, std::string> code147(const std::string& name, i16 n)
{
    std::vector<u8> block(4 + n + 8, '#');
    wr_i16(&block[0], 0);
    wr_i16(&block[2], n);
    memcpy(&block[4], name.data(), name.size() < (size_t)n ? name.size() : (size_t)n);
    for (size_t i = name.size(); i < (size_t)n; ++i) block[4 + i] = ' ';
    i16 code = 147;
    i16 r = (i16)api_Dispatch(&code, block.data());
    EXPECT_EQ(std::string((char*)&block[4 + n], 8), "########") << "past the area";
    return {r, std::string((char*)&block[4], (size_t)n)};
}

TEST_F(Settings, Code147)
{
    text("WTNTMO=10 WTNDIR=C:\\LONGER\\PATH");
    env("SOMEVAR", "environment value");
    struct Case {
        const char* name;
        i16 n;
        i16 result;
        const char* answer;
    } cases[] = {
        {"WTNTMO", 8, 0, "10      "},
        {"?DIR", 4, 0, "C:\\L"},
        {"?DIR", 20, 0, "C:\\LONGER\\PATH      "},
        {"SOMEVAR", 11, 0, "environment"},
        {"WTNNONE", 10, 1, "          "},
        {"NOSUCHVARIABLE", 16, 1, "                "},
        {"WTNCFG", 8, 1, "        "},
    };
    for (const Case& c : cases) {
        auto [r, answer] = code147(c.name, c.n);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST_F(Settings, Code92SetsTheText)
{
    std::string t = "WTNAAA=set-by-92";
    std::vector<u8> block(4 + t.size());
    wr_i16(&block[2], (i16)t.size());
    memcpy(&block[4], t.data(), t.size());
    i16 code = 92;
    EXPECT_EQ(api_Dispatch(&code, block.data()), 0);
    EXPECT_EQ(get("?AAA"), "set-by-92");
    wr_i16(&block[2], -3);
    EXPECT_EQ(api_Dispatch(&code, block.data()), 1);
}
