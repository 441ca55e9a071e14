// What the COBOL demonstration program's unattended run calls besides the
// runtime: a watchdog that ends a conversation that never comes back, and
// a picture of the window for its test (what the screen shows of the
// calling thread's panel window, written as a 24-bit BMP file), taken after
// the conversation while the window still shows the values.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The first visible top-level window of this thread whose class is a panel
// window class ("KDL" + process id).
BOOL CALLBACK shot_FindPanelWindow(HWND w, LPARAM found)
{
    char name[16] = {};
    if (!IsWindowVisible(w) || GetClassNameA(w, name, sizeof name) == 0 || strncmp(name, "KDL", 3) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

DWORD WINAPI kit_Watch(LPVOID seconds)
{
    Sleep((DWORD)(UINT_PTR)seconds * 1000);
    fprintf(stderr, "demo: the conversation did not come back\n");
    fflush(stderr);
    ExitProcess(3);
}

}  // namespace

// Starts a thread that ends the process with exit status 3 after that many
// seconds (a box waiting for an answer, keys that did not end the
// conversation). 0; 1 when the thread could not be started.
extern "C" int demo_Watchdog(int seconds)
{
    HANDLE t = CreateThread(nullptr, 0, kit_Watch, (LPVOID)(UINT_PTR)(seconds > 0 ? seconds : 1), 0, nullptr);
    if (t == nullptr) return 1;
    CloseHandle(t);
    return 0;
}

// file: NUL-terminated name of the BMP file to write. 0 when written; 1 no
// panel window is shown; 2 the screen could not be read; 3 the file could
// not be written.
extern "C" int demo_Screenshot(const char* file)
{
    HWND w = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), shot_FindPanelWindow, reinterpret_cast<LPARAM>(&w));
    if (w == nullptr) return 1;
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    GdiFlush();
    RECT r;
    if (!GetWindowRect(w, &r)) return 2;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 2;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int result = 2;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY)) {
            GdiFlush();
            DWORD stride = ((DWORD)width * 3 + 3) & ~3u;
            DWORD image = stride * (DWORD)height;
            BITMAPFILEHEADER head = {};
            head.bfType = 0x4D42;
            head.bfOffBits = sizeof head + sizeof(BITMAPINFOHEADER);
            head.bfSize = head.bfOffBits + image;
            result = 3;
            FILE* out = fopen(file, "wb");
            if (out != nullptr) {
                bool written = fwrite(&head, sizeof head, 1, out) == 1 &&
                               fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, out) == 1 &&
                               fwrite(bits, image, 1, out) == 1;
                if (fclose(out) == 0 && written) result = 0;
            }
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return result;
}
