// Test support shared by the engine's test programs: the box recorder that
// answers every modal box, and child processes of the test program itself.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned flags;
};

// Every box shown through the engine's box door while a test runs.
const std::vector<RecordedBox>& tk_Boxes();
void tk_ClearBoxes();

// Answers for the next boxes, in order; when none is left a box gets the
// safe default: IDNO for Yes/No boxes, IDCANCEL where Cancel exists, else IDOK.
void tk_ScriptAnswers(std::vector<int> answers);

// True in a child started by tk_RunChild; tk_ChildArg is its argument.
bool tk_IsChild();
std::string tk_ChildArg();

struct ChildResult {
    DWORD exit_code;     // the child's exit code, or STILL_ACTIVE when it timed out
    std::string output;  // what the child wrote on its standard output
};

// Runs this test program again as a child that runs only the test `filter`
// (a gtest filter), with `arg` readable there through tk_ChildArg. Waits at
// most timeout_ms; a child still running then is killed.
ChildResult tk_RunChild(const std::string& filter, const std::string& arg, DWORD timeout_ms = 30000);

// Starts such a child without waiting; the caller waits and closes the handle.
HANDLE tk_StartChild(const std::string& filter, const std::string& arg);

// A folder for one test's files, below the temp folder, named by the test
// program, the process id of the test run and `name`, so that two runs of a
// program at once never share files. Emptied when the parent makes it; a
// child started by tk_RunChild gets the same folder as it is. Ends with a
// backslash.
std::string tk_TempDir(const std::string& name);

// The whole of a file (read shared, so that a file the engine holds open
// can be read too); empty when it cannot be opened.
std::vector<unsigned char> tk_ReadFile(const std::string& path);

// Creates or replaces a file with exactly these bytes; false on failure.
bool tk_WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// Removes a folder made by tk_TempDir with everything in it.
void tk_RemoveDir(const std::string& dir);
