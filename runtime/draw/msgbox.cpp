// Modal box door: MessageBoxA unless a hook answers in its place.
#include "runtime/draw/msgbox.h"

#include "runtime/draw/draw.h"

static BoxHook s_boxHook = nullptr;

BoxHook box_SetHook(BoxHook hook)
{
    BoxHook old = s_boxHook;
    s_boxHook = hook;
    return old;
}

int box_Show(HWND owner, const char* text, const char* caption, unsigned flags)
{
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "";
    if (s_boxHook != nullptr) return s_boxHook(text, caption, flags);
    // A box on the screen is a modal dialog like any other: the time-out
    // watch closes it when nobody answers.
    dlg_WatchDialogTimeout(1, 0);
    int answer = MessageBoxA(owner, text, caption, flags);
    dlg_WatchDialogTimeout(0, 0);
    return answer;
}

void box_FatalAppExit(const char* text)
{
    if (s_boxHook != nullptr) {
        s_boxHook(text ? text : "", "", MB_OK | MB_ICONSTOP);
        ExitProcess(255);
    }
    FatalAppExitA(0, text ? text : "");
    ExitProcess(255);
}
