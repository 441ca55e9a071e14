// Helper program of the shell tests: started through the shell (as a
// program, or as the handler of a test document type), it waits the
// milliseconds of SHELL_CHILD_MS, then writes the file named by
// SHELL_CHILD_MARK with "opened:" and its first argument, and ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    char value[MAX_PATH] = {};
    if (GetEnvironmentVariableA("SHELL_CHILD_MS", value, sizeof value) > 0) Sleep((DWORD)atoi(value));
    char mark[MAX_PATH] = {};
    if (GetEnvironmentVariableA("SHELL_CHILD_MARK", mark, sizeof mark) == 0) return 2;
    std::string text = std::string("opened:") + (argc > 1 ? argv[1] : "");
    FILE* f = fopen(mark, "wb");
    if (f == nullptr) return 3;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return 0;
}
