// Help files and help topics.
//
// A help request shows a topic of the help file beside the first opened
// panel file: an HTML Help file (".chm", through HtmlHelpA of "hhctrl.ocx",
// bound on first use) or else a WinHelp file (".hlp"). The format is decided
// once per process by the first lookup. Requests may name another help file
// ("/FILE/topic"), start a program ("!command line"), run a help macro
// ("@macro") or ask for the contents ("HELP_CONTENTS").
#include "runtime/draw/draw.h"

#include <cstring>
#include <string>

#include "runtime/store/panel.h"
#include "runtime/store/pfstore.h"
#include "runtime/store/util.h"
#include "runtime/windows/panelwin.h"

enum {
    HELP_TEXT_MAX = 80,
    HELP_BASE_MAX = 8,
    // HtmlHelp commands.
    HH_DISPLAY_TOPIC_CMD = 0x0000,
    HH_DISPLAY_TOC_CMD = 0x0001,
    HH_KEYWORD_LOOKUP_CMD = 0x000D,
};

// The keyword lookup request of HtmlHelp.
struct HelpKeywordLink {
    int cbStruct;
    BOOL fReserved;
    LPCSTR pszKeywords;
    LPCSTR pszUrl;
    LPCSTR pszMsgText;
    LPCSTR pszMsgTitle;
    LPCSTR pszWindow;
    BOOL fIndexOnFail;
};

static i16 s_helpKind = -1;      // -1 not decided, 1 HTML Help, 0 WinHelp
static i16 s_available = -1;     // -1 default file not looked for, 0 found, 1 none or suspended
static i16 s_savedAvailable = -1;
static char s_helpFile[MAX_PATH] = "";
static HtmlHelpFn s_htmlHelp = nullptr;
static i16 s_winHelpCount = 0;
static HtmlHelpFn s_htmlSeam = nullptr;
static WinHelpFn s_winSeam = nullptr;

void help_SetViewers(HtmlHelpFn html, WinHelpFn winhelp)
{
    s_htmlSeam = html;
    s_winSeam = winhelp;
}

void help_Forget()
{
    s_helpKind = -1;
    s_available = -1;
    s_savedAvailable = -1;
    s_helpFile[0] = 0;
    s_htmlHelp = nullptr;
    s_winHelpCount = 0;
}

i16 help_WinHelpCount() { return s_winHelpCount; }

// Binds HtmlHelpA from "hhctrl.ocx" (the test viewer when one is set).
static void help_BindHtmlHelp()
{
    if (s_htmlHelp != nullptr) return;
    HMODULE lib = LoadLibraryA("hhctrl.ocx");
    if (lib != nullptr) s_htmlHelp = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void*>(GetProcAddress(lib, "HtmlHelpA")));
}

static HWND help_CallHtml(LPCSTR file, UINT command, DWORD_PTR data)
{
    HtmlHelpFn f = s_htmlSeam != nullptr ? s_htmlSeam : s_htmlHelp;
    return f != nullptr ? f(GetDesktopWindow(), file, command, data) : nullptr;
}

static void help_CallWinHelp(LPCSTR file, UINT command, ULONG_PTR data)
{
    WinHelpFn f = s_winSeam != nullptr ? s_winSeam : WinHelpA;
    f(win_CurrentHwnd(), file, command, data);
    ++s_winHelpCount;
}

// Looks up base + "chm" (or "hlp" once WinHelp is the format) beside the
// name and along ?DIR and the caller's locator; the path found becomes the
// current help file. The first lookup decides the format. True when found.
static bool help_FindFile(const std::string& base)
{
    for (;;) {
        std::string name = base + (s_helpKind != 0 ? "chm" : "hlp");
        if (name.size() >= MAX_PATH) return false;
        OFSTRUCT of = {};
        of.cBytes = sizeof of;
        char path[MAX_PATH] = {};
        bool found = false;
        if (OpenFile(name.c_str(), &of, OF_EXIST) != HFILE_ERROR) {
            strncpy(path, of.szPathName, MAX_PATH - 1);
            found = true;
        } else {
            strcpy(path, name.c_str());
            found = wu_OpenLocatedFile(path, -2) == 0;
        }
        if (found) {
            if (s_helpKind == -1) s_helpKind = 1;
            if (s_helpKind == 1) help_BindHtmlHelp();
            strncpy(s_helpFile, path, MAX_PATH - 1);
            s_helpFile[MAX_PATH - 1] = 0;
            return true;
        }
        if (s_helpKind != -1) return false;
        s_helpKind = 0;
    }
}

// Starts the command line of a "!" request. True when it started.
static bool help_StartProgram(const std::string& command)
{
    if (command.empty()) return false;
    std::string line = command;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_FORCEOFFFEEDBACK;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

static void help_ShowKeyword(const std::string& keyword)
{
    if (s_helpKind == 1) {
        help_CallHtml(s_helpFile, HH_DISPLAY_TOPIC_CMD, 0);
        HelpKeywordLink link = {};
        link.cbStruct = sizeof link;
        link.pszKeywords = keyword.c_str();
        link.fIndexOnFail = TRUE;
        help_CallHtml(s_helpFile, HH_KEYWORD_LOOKUP_CMD, reinterpret_cast<DWORD_PTR>(&link));
    } else {
        help_CallWinHelp(s_helpFile, HELP_KEY, reinterpret_cast<ULONG_PTR>(keyword.c_str()));
    }
}

static void help_ShowContents()
{
    if (s_helpKind == 1) help_CallHtml(s_helpFile, HH_DISPLAY_TOC_CMD, 0);
    else help_CallWinHelp(s_helpFile, HELP_CONTENTS, 0);
}

static std::string help_Trim(const char* text, i32 n)
{
    if (n <= 0) return std::string();
    i16 len = ut_TrimmedLength(text, (i16)n);
    std::string s(text, (size_t)len);
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

i16 help_ShowHelp(i16 type, const char* text)
{
    // The request as an 80-character text, blank-padded.
    char request[HELP_TEXT_MAX + 1];
    memset(request, ' ', HELP_TEXT_MAX);
    request[HELP_TEXT_MAX] = 0;
    if (text != nullptr) {
        size_t n = strnlen(text, HELP_TEXT_MAX);
        memcpy(request, text, n);
    }
    const char* r = request;
    i32 r_len = HELP_TEXT_MAX;

    if ((type == 2 || type == 3) && request[0] == '/') {
        // "/FILE/topic": FILE (at most 8 characters) names the help file.
        i32 end = ut_TrimmedLength(request, HELP_TEXT_MAX);
        i32 i = 1;
        while (i < end && i <= HELP_BASE_MAX && request[i] != '/') ++i;
        std::string base(request + 1, (size_t)(i - 1));
        base += '.';
        if (i < end && request[i] == '/') ++i;
        r = request + i;
        r_len = HELP_TEXT_MAX - i;
        if (!help_FindFile(base)) return 0;
    } else if (!(type == 3 && request[0] == '!')) {
        if (s_available == 1) return 0;
        if (s_available == -1) {
            // The first opened panel file's path without its extension.
            const char* stem = pf_SiblingPath("");
            if (stem == nullptr || stem[0] == 0 || strcmp(stem, ".") == 0) return 0;
            bool found = help_FindFile(stem);
            s_available = found ? 0 : 1;
            if (!found) return 0;
        }
    }

    std::string req = help_Trim(r, r_len);
    if (type == 0) {
        i16 len = 0;
        const u8* topic = pnl_CurHeaderText(1, &len);
        if (topic != nullptr && len > 0 && topic[0] > ' ') {
            help_ShowKeyword(help_Trim(reinterpret_cast<const char*>(topic), len));
            return 1;
        }
        help_ShowContents();
        return 1;
    }
    if (type == 2) {
        if (s_helpKind == 1) help_CallHtml(s_helpFile, HH_DISPLAY_TOPIC_CMD, reinterpret_cast<DWORD_PTR>(req.c_str()));
        else help_CallWinHelp(s_helpFile, HELP_KEY, reinterpret_cast<ULONG_PTR>(req.c_str()));
        return 1;
    }
    if (type == 3) {
        if (strncmp(r, "HELP_CONTENTS", 13) == 0 && r_len >= 13) {
            help_ShowContents();
            return 1;
        }
        if (!req.empty() && req[0] == '!') return help_StartProgram(req.substr(1)) ? 1 : 0;
        if (!req.empty() && req[0] == '@') {
            // Help macros are a WinHelp service; HTML Help has none.
            if (s_helpKind != 1) help_CallWinHelp(s_helpFile, HELP_COMMAND, reinterpret_cast<ULONG_PTR>(req.c_str() + 1));
            return 1;
        }
        help_ShowKeyword(req);
        return 1;
    }
    help_ShowContents();
    return 1;
}

i16 help_SuspendHelp(i16 mode)
{
    if (mode == -1) return s_available;
    if (mode != 0) {
        s_savedAvailable = s_available;
        s_available = 1;
    } else {
        s_available = s_savedAvailable;
    }
    return 0;
}

i16 help_ResetWinHelpCount()
{
    s_winHelpCount = 0;
    return 0;
}
