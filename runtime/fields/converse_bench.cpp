// Converse benchmark: one round trip of a conversation on a panel of 20
// edit-control fields (code 19: the caller's data record brings 20 new
// values, the ending key is stuffed through code 85, and the 20 values are
// stored back into the caller's data) against the raw form of the same
// exchange on a window of 20 plain edit controls (20 WM_SETTEXT, one key
// message pumped through the queue, 20 WM_GETTEXT into a data record).
// Both alternate between two sets of values, so every pass changes every
// control, and both end a pass with the window painted (UpdateWindow).
// Prints the median times and the ratio engine / raw. Built, not run
// as a test: scripts/run converse_bench.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/fields/bench_kit.h"
#include "runtime/fields/field.h"
#include "runtime/store/winlist.h"

namespace {

using bkit::EngineWindow;
using bkit::NowMs;
using bkit::Pump;

constexpr int kFields = 20;
constexpr int kCells = 16;  // display and data length of every field
constexpr int kDataLength = kFields * kCells;
constexpr i16 kCols = 80;
constexpr i16 kRows = 12;
constexpr i16 kEnter = 13;

i16 FieldRow(int k) { return (i16)(1 + k % 10); }
i16 FieldColumn(int k) { return (i16)(k < 10 ? 2 : 40); }

u8 g_none[2];

// Code 5: the panel header, with Enter as its one exit key (text 4).
std::vector<u8> PanelHeader()
{
    std::vector<u8> b(2 + 30 + 48 + 76 + 2, 0);
    wr_i16(&b[2], 30);
    wr_i16(&b[4], 48);
    wr_i16(&b[6], 76);
    wr_i16(&b[8], 2);
    wr_i16(&b[10 + 2 * 3], 2);
    wr_i16(&b[32 + 0], kCols);
    wr_i16(&b[32 + 2], kRows);
    wr_i16(&b[32 + 12], kDataLength);
    memcpy(&b[80], "CNVBENCH", 8);
    wr_i16(&b[156], kEnter);
    return b;
}

// Code 7: edit-control field k + 1 at data offset k * kCells.
std::vector<u8> FieldBlock(int k)
{
    const int table = 30, numeric = 52, character = 74;
    std::vector<u8> b(2 + table + numeric + character, 0);
    u8* t = &b[2];
    wr_i16(t + 0, table);
    wr_i16(t + 2, numeric);
    wr_i16(t + 4, character);
    wr_i16(t + 26, -1);
    wr_i16(t + 28, 44);
    u8* n = t + table;
    wr_i16(n + FN_FIELD_ID, (i16)(k + 1));
    wr_i16(n + FN_ROW, FieldRow(k));
    wr_i16(n + FN_COLUMN, FieldColumn(k));
    wr_i16(n + FN_DATA_OFFSET, (i16)(k * kCells));
    wr_i16(n + FN_PROGRAM_NUMBER, (i16)(k + 1));
    wr_i16(n + FN_WIDTH, kCells * 10);
    wr_i16(n + FN_DISPLAY_LENGTH, kCells);
    wr_i16(n + FN_DATA_LENGTH, kCells);
    u8* c = n + numeric;
    std::string name = "FIELD" + std::to_string(k + 1);
    name.resize(30, ' ');
    memcpy(c, name.data(), 30);
    c[FC_INPUT_STATE] = ' ';
    c[FC_CONTROL_TYPE] = 'e';
    c[FC_PROGRAM_DATA_FLAGS] = FPD_OFFSET_GIVEN | FPD_LENGTH_GIVEN | FPD_NUMBER_GIVEN;
    return b;
}

// The data record of pass `set` (0 or 1): 20 values of kCells bytes.
std::string Values(int set)
{
    std::string data;
    for (int k = 0; k < kFields; ++k) {
        std::string v = (set ? "New value " : "Old value ") + std::to_string(k + 1);
        v.resize(kCells, ' ');
        data += v;
    }
    return data;
}

// Code 19's block: table of 38, key area, names, position, open flags,
// then the data record as area 1.
constexpr int kKey = 2 + 38, kNames = kKey + 40, kOpen = kNames + 122 + 6, kData = kOpen + 2;

std::vector<u8> ConverseBlock()
{
    std::vector<u8> b(kData + kDataLength, 0);
    i16 table[] = {38, 40, 122, 6, 2, kDataLength};
    for (size_t k = 0; k < sizeof table / sizeof table[0]; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    memset(&b[kNames], ' ', 122);
    memcpy(&b[kNames], "CNVBENCH", 8);
    b[kOpen] = ' ';
    b[kOpen + 1] = ' ';
    return b;
}

void StuffEnter()
{
    u8 b[6] = {};
    wr_i16(b + 2, 2);
    wr_i16(b + 4, kEnter);
    api_Call(85, b);
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The raw window: a top-level window of the engine window's size with 20
// edit controls at the same places, in the same font.
LRESULT CALLBACK RawProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

struct Raw {
    HWND window = nullptr;
    HWND edits[kFields] = {};
};

Raw RawOpen(const RECT& frame, i32 cell_w, i32 cell_h, HFONT font)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RawProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "ConverseBenchRaw";
    RegisterClassA(&wc);
    Raw r;
    r.window = CreateWindowExA(0, wc.lpszClassName, "Converse benchmark", WS_OVERLAPPEDWINDOW, frame.left, frame.top,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    for (int k = 0; k < kFields; ++k) {
        r.edits[k] = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                     FieldColumn(k) * cell_w, FieldRow(k) * cell_h, kCells * cell_w, cell_h,
                                     r.window, nullptr, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(r.edits[k], WM_SETFONT, (WPARAM)font, 0);
    }
    ShowWindow(r.window, SW_SHOWNORMAL);
    UpdateWindow(r.window);
    SetFocus(r.edits[0]);
    Pump();
    return r;
}

// The raw exchange: set the values, wait for one key through the queue,
// read the values back into `data`.
void RawRoundTrip(Raw& r, const std::string& values, char* data)
{
    char text[kCells + 1];
    for (int k = 0; k < kFields; ++k) {
        memcpy(text, values.data() + k * kCells, kCells);
        text[kCells] = 0;
        SendMessageA(r.edits[k], WM_SETTEXT, 0, (LPARAM)text);
    }
    PostMessageA(r.edits[0], WM_KEYDOWN, VK_RETURN, 1);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        bool ends = msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (ends) break;
    }
    UpdateWindow(r.window);
    for (int k = 0; k < kFields; ++k) {
        int n = (int)SendMessageA(r.edits[k], WM_GETTEXT, sizeof text, (LPARAM)text);
        memset(data + k * kCells, ' ', kCells);
        memcpy(data + k * kCells, text, n < kCells ? n : kCells);
    }
}

}  // namespace

int main()
{
    api_Call(16, g_none);
    std::vector<u8> header = PanelHeader();
    if (api_Call(5, header.data()) != 0) {
        fprintf(stderr, "code 5 failed\n");
        return 1;
    }
    for (int k = 0; k < kFields; ++k) {
        std::vector<u8> f = FieldBlock(k);
        if (api_Call(7, f.data()) != 0) {
            fprintf(stderr, "code 7 failed for field %d\n", k + 1);
            return 1;
        }
    }
    std::string values[2] = {Values(0), Values(1)};
    std::vector<u8> block = ConverseBlock();

    // One conversation first: it creates the controls; the raw window
    // takes the engine window's frame, cells and font.
    memcpy(&block[kData], values[0].data(), kDataLength);
    StuffEnter();
    if (api_Call(19, block.data()) != 0 || rd_i16(&block[kKey]) != kEnter) {
        fprintf(stderr, "the first conversation did not end with Enter\n");
        return 1;
    }
    HWND engine = EngineWindow();
    if (engine == nullptr) {
        fprintf(stderr, "the engine opened no window\n");
        return 1;
    }
    const bkit::EngineLook look = bkit::MeasureEngineWindow(engine);
    const RECT frame = look.frame;
    const i32 cell_w = look.cell_w, cell_h = look.cell_h;
    const HFONT font = look.font;

    // The two exchanges take turns, one pass each, so that a busy machine
    // slows both alike; the medians of the passes are compared. The windows
    // stand side by side, so that neither hides the other's paint.
    i32 width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(engine, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT beside = {width, 0, 2 * width, height};
    Raw raw = RawOpen(beside, cell_w, cell_h, font);
    char data[kDataLength];
    std::vector<double> engine_ms, raw_ms;
    int wrong = 0;
    double start = NowMs();
    for (int n = 0; n < 40 || (n < 2000 && NowMs() - start < 4000); ++n) {
        const std::string& v = values[n & 1];
        double t0 = NowMs();
        memcpy(&block[kData], v.data(), kDataLength);
        StuffEnter();
        if (api_Call(19, block.data()) != 0 || rd_i16(&block[kKey]) != kEnter ||
            memcmp(&block[kData], v.data(), kDataLength) != 0)
            ++wrong;
        UpdateWindow(engine);
        double t1 = NowMs();
        // Outside the timing: the last control shows the new value.
        char last[kCells + 1] = "";
        GetWindowTextA(GetWindow(GetWindow(engine, GW_CHILD), GW_HWNDLAST), last, sizeof last);
        if (v.compare(kDataLength - kCells, strlen(last), last) != 0 || last[0] == 0) ++wrong;
        double t2 = NowMs();
        RawRoundTrip(raw, v, data);
        double t3 = NowMs();
        if (memcmp(data, v.data(), kDataLength) != 0) ++wrong;
        engine_ms.push_back(t1 - t0);
        raw_ms.push_back(t3 - t2);
    }
    char shown[kCells + 1] = "";
    HWND first = GetWindow(engine, GW_CHILD);
    if (first != nullptr) GetWindowTextA(first, shown, sizeof shown);
    DestroyWindow(raw.window);
    Pump();

    double e = Median(engine_ms), r = Median(raw_ms);
    printf("an engine control shows \"%s\"; %d round trips came back wrong\n", shown, wrong);
    printf("converse round trip of %d values (median of %d passes each): engine %.3f ms, raw %.3f ms, ratio %.2f\n",
           kFields, (int)engine_ms.size(), e, r, e / r);
    api_Call(16, g_none);
    return wrong == 0 ? 0 : 1;
}
