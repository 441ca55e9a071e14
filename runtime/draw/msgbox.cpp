// Modal box door: MessageBoxA unless a hook answers in its place.
#include "runtime/draw/msgbox.h"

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
    return MessageBoxA(owner, text, caption, flags);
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
