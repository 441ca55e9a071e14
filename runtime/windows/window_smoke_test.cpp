// The harness itself: real top-level windows are created, shown, pumped and
// destroyed quickly (a managed window would take seconds to close).
#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/draw/msgbox.h"
#include "runtime/testkit.h"

// Proves two things the window tests rest on: real top-level windows can be created, pumped and
// destroyed quickly, and message boxes are answered from a script instead of blocking. The window
// procedure stores the lParam of WM_USER + 7 in the window's user data, which shows a test that a
// queued message was dispatched.
static LRESULT CALLBACK SmokeProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_USER + 7) {
        SetWindowLongPtrA(w, GWLP_USERDATA, (LONG_PTR)lp);
        return 1;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST(WindowHarness, TopLevelWindowsShowPumpAndCloseFast)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SmokeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SmokeTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);

    DWORD start = GetTickCount();
    for (int i = 0; i < 3; ++i) {
        HWND w = CreateWindowA("SmokeTestWindow", "smoke", WS_OVERLAPPEDWINDOW, 10, 10, 200, 120,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(w, nullptr);
        ShowWindow(w, SW_SHOW);
        UpdateWindow(w);
        EXPECT_TRUE(IsWindowVisible(w));
        // Posted rather than sent, so the value arrives through the loop below; the three rounds
        // store 42, 43 and 44.
        PostMessageA(w, WM_USER + 7, 0, 42 + i);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 42 + i);
        ASSERT_TRUE(DestroyWindow(w));
        EXPECT_FALSE(IsWindow(w));
    }
    // Three windows closed in well under the 2 s one managed window costs.
    EXPECT_LT(GetTickCount() - start, 1800u);
}

TEST(WindowHarness, BoxesAreAnsweredWithoutBlocking)
{
    tk_ClearBoxes();
    // One answer for three boxes: with the script used up, the second Yes/No box gets IDNO and the
    // OK box IDOK.
    tk_ScriptAnswers({IDYES});
    EXPECT_EQ(box_Show(nullptr, "first", "Title", MB_YESNO), IDYES);
    EXPECT_EQ(box_Show(nullptr, "second", "Title", MB_YESNO), IDNO);
    EXPECT_EQ(box_Show(nullptr, "third", "Title", MB_OK), IDOK);
    ASSERT_EQ(tk_Boxes().size(), 3u);
    EXPECT_EQ(tk_Boxes()[0].text, "first");
    EXPECT_EQ(tk_Boxes()[1].caption, "Title");
    EXPECT_EQ(tk_Boxes()[2].flags & MB_TYPEMASK, (unsigned)MB_OK);
}
