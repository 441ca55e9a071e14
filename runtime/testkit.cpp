// Test main and support: no test can ever block on a box, and a test can run
// parts of itself in a child process.
#include "runtime/testkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "runtime/api/dispatch.h"
#include "runtime/draw/msgbox.h"

// Supports gtest programs by recording and answering modal boxes, running chosen tests in child
// processes and keeping scratch folders per run. main installs tk_AnswerBox as the box hook, so a
// box that reaches it is stored in s_boxes and answered from the s_answers queue or by a default.
// tk_Spawn hands a child its argument and the parent's run id through two environment variables,
// so that both processes build the same folder names. The parent alone empties and removes those
// folders.
static std::vector<RecordedBox> s_boxes;
static std::deque<int> s_answers;

static int tk_AnswerBox(const char* text, const char* caption, unsigned flags)
{
    s_boxes.push_back({text, caption, flags});
    if (!s_answers.empty()) {
        int a = s_answers.front();
        s_answers.pop_front();
        return a;
    }
    // The box type sits in the low bits, so icon and other bits are masked off first: MB_YESNO |
    // MB_ICONQUESTION still gives IDNO.
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_YESNOCANCEL:
    case MB_OKCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

const std::vector<RecordedBox>& tk_Boxes() { return s_boxes; }

void tk_ClearBoxes()
{
    s_boxes.clear();
    // Unused scripted answers go too, or they would answer the boxes of a later test.
    s_answers.clear();
}

void tk_ScriptAnswers(std::vector<int> answers)
{
    s_answers.assign(answers.begin(), answers.end());
}

static const char* kChildVar = "TK_CHILD_ARG";
static const char* kRunVar = "TK_RUN_PID";  // the process id of the test run

// The id that names this run's folders: the parent's own, passed to children.
static std::string tk_RunId()
{
    char buf[32];
    // The call returns 0 for a missing variable and the needed size when buf is too small; both
    // cases fall back to this process's own id.
    DWORD n = GetEnvironmentVariableA(kRunVar, buf, sizeof buf);
    if (n > 0 && n < sizeof buf) return buf;
    return std::to_string(GetCurrentProcessId());
}

// getenv reads the C runtime's copy of the environment, so the SetEnvironmentVariableA calls in
// tk_Spawn don't make a parent look like a child.
bool tk_IsChild() { return getenv(kChildVar) != nullptr; }

std::string tk_ChildArg()
{
    const char* v = getenv(kChildVar);
    return v ? v : "";
}

static HANDLE tk_Spawn(const std::string& filter, const std::string& arg, HANDLE out_write)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string cmd = std::string("\"") + self + "\" --gtest_filter=" + filter + " --gtest_color=no";
    // The child inherits the environment as it stands at CreateProcessA, so both variables are set
    // before it and cleared after. An empty arg arrives in the child as "1".
    SetEnvironmentVariableA(kChildVar, arg.empty() ? "1" : arg.c_str());
    SetEnvironmentVariableA(kRunVar, tk_RunId().c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (out_write) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out_write;
        // Both streams share one pipe, so ChildResult::output also holds error text such as the
        // line tk_UnhandledFault prints.
        si.hStdError = out_write;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi = {};
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    BOOL ok = CreateProcessA(nullptr, buf.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(kChildVar, nullptr);
    // A child keeps the run id it was given, so that children it starts share the same folders.
    if (!tk_IsChild()) SetEnvironmentVariableA(kRunVar, nullptr);
    if (!ok) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

HANDLE tk_StartChild(const std::string& filter, const std::string& arg)
{
    return tk_Spawn(filter, arg, nullptr);
}

ChildResult tk_RunChild(const std::string& filter, const std::string& arg, DWORD timeout_ms)
{
    // STILL_ACTIVE is preset, so a failed pipe, a failed start and a time-out look alike to the
    // caller.
    ChildResult r{STILL_ACTIVE, ""};
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE rd = nullptr, wr = nullptr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) return r;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    HANDLE proc = tk_Spawn(filter, arg, wr);
    // The parent must drop its own write end: while it is open, the final read loop would never
    // see the pipe end and would block.
    CloseHandle(wr);
    if (!proc) {
        CloseHandle(rd);
        return r;
    }
    // Read while waiting, so that a talkative child never blocks on a full pipe.
    DWORD start = GetTickCount();
    for (;;) {
        DWORD avail = 0;
        // ReadFile blocks on an empty pipe, which would defeat the time-out, so it is called only
        // when bytes are waiting.
        while (PeekNamedPipe(rd, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
            char chunk[4096];
            DWORD got = 0;
            if (!ReadFile(rd, chunk, avail < sizeof chunk ? avail : sizeof chunk, &got, nullptr) || got == 0) break;
            r.output.append(chunk, got);
        }
        if (WaitForSingleObject(proc, 20) == WAIT_OBJECT_0) break;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > timeout_ms) {
            TerminateProcess(proc, STILL_ACTIVE);
            WaitForSingleObject(proc, 5000);
            CloseHandle(proc);
            CloseHandle(rd);
            return r;
        }
    }
    for (;;) {
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(rd, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
        r.output.append(chunk, got);
    }
    GetExitCodeProcess(proc, &r.exit_code);
    CloseHandle(proc);
    CloseHandle(rd);
    return r;
}

// Works through subfolders by recursion but leaves `dir` itself in place. `dir` must end with a
// backslash, since names are appended directly.
static void tk_EmptyDir(const std::string& dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string n = fd.cFileName;
        if (n == "." || n == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tk_EmptyDir(dir + n + "\\");
            RemoveDirectoryA((dir + n).c_str());
        } else {
            // DeleteFileA refuses read-only files, so the attributes are reset first.
            SetFileAttributesA((dir + n).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((dir + n).c_str());
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// The prefix of every folder of this run: the temp folder, "pt_", the test
// program's name and the run's process id.
static std::string tk_RunPrefix()
{
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string exe = self;
    size_t slash = exe.find_last_of("\\/");
    if (slash != std::string::npos) exe = exe.substr(slash + 1);
    size_t dot = exe.rfind('.');
    if (dot != std::string::npos) exe = exe.substr(0, dot);
    // The underscore after the id keeps runs apart in the wildcard search of tk_RemoveRunDirs:
    // "_12_*" doesn't match a folder of run 123.
    return std::string(tmp) + "pt_" + exe + "_" + tk_RunId() + "_";
}

std::string tk_TempDir(const std::string& name)
{
    std::string dir = tk_RunPrefix() + name + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    // A child must not empty the folder, because the parent may have put files there for it.
    if (!tk_IsChild()) tk_EmptyDir(dir);
    return dir;
}

// Removes every folder of this run when the run ends.
static void tk_RemoveRunDirs()
{
    std::string prefix = tk_RunPrefix();
    size_t cut = prefix.find_last_of('\\') + 1;
    std::string parent = prefix.substr(0, cut);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((prefix + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> dirs;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) dirs.push_back(parent + fd.cFileName + "\\");
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // Folders are deleted only after the search is closed, so that the listing isn't changed while
    // it is being read.
    for (const std::string& d : dirs) tk_RemoveDir(d);
}

// Wine answers an unhandled fault by starting its debugger, which never ends
// the process: a test program that faults must end at once instead.
static LONG WINAPI tk_UnhandledFault(EXCEPTION_POINTERS* info)
{
    fprintf(stderr, "unhandled exception 0x%08lx at %p\n", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    // Ends the process without running exit handlers; tk_RunChild then reports 0xC0DE as the exit
    // code.
    TerminateProcess(GetCurrentProcess(), 0xC0DE);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::vector<unsigned char> tk_ReadFile(const std::string& path)
{
    std::vector<unsigned char> out;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    DWORD size = GetFileSize(h, nullptr), got = 0;
    out.resize(size);
    if (size > 0 && !ReadFile(h, out.data(), size, &got, nullptr)) got = 0;
    // Cut to the bytes really read, so a failed read gives an empty result.
    out.resize(got);
    CloseHandle(h);
    return out;
}

bool tk_WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = bytes.empty() || (WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr) && put == bytes.size());
    CloseHandle(h);
    return ok;
}

void tk_RemoveDir(const std::string& dir)
{
    tk_EmptyDir(dir);
    RemoveDirectoryA(dir.c_str());
}

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(tk_UnhandledFault);
    // A crash must end the test program, never wait on a system dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Unbuffered, so that output written before a TerminateProcess isn't lost in a buffer.
    setvbuf(stdout, nullptr, _IONBF, 0);
    box_SetHook(tk_AnswerBox);
    api_RegisterCalls();  // test programs reach the call interface as deliverables do
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (!tk_IsChild()) tk_RemoveRunDirs();
    return result;
}
