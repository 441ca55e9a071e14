// Panel painting benchmark: a panel of 40 fields (entry fields, edit
// controls, check boxes, lists and static texts) opened and displayed
// through the function codes, against the same window built with plain
// Win32 calls (one CreateWindowEx per control, the same texts and font);
// then all 40 values refreshed through code 58 against 40 WM_SETTEXT calls.
// Prints the times and the ratio engine / raw of each. Built, not run as a
// test: run it under Wine by hand.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/api/dispatch.h"
#include "runtime/base/base.h"
#include "runtime/fields/bench_kit.h"
#include "runtime/fields/field.h"
#include "runtime/store/panel.h"
#include "runtime/store/panel_testkit.h"
#include "runtime/store/winlist.h"
#include "runtime/windows/evtwait.h"

namespace {

using bkit::EngineWindow;
using bkit::NowMs;
using bkit::Pump;

constexpr int kFields = 40;
constexpr i16 kCols = 80;
constexpr i16 kRows = 25;

struct Field {
    i16 id;
    char kind;  // ' ' entry, 'e' edit, 'c' check box, 'l' list, 's' static text
    i16 row, column, cells;
    std::string value;
};

std::vector<Field> g_fields;

void BuildLayout()
{
    g_fields.clear();
    i16 id = 1;
    for (int k = 0; k < kFields; ++k) {
        Field f;
        int kind = k % 5;
        f.kind = kind == 0 ? ' ' : kind == 1 ? 'e' : kind == 2 ? 'c' : kind == 3 ? 'l' : 's';
        f.row = (i16)(1 + (k / 2) % 20);
        f.column = (i16)(k % 2 == 0 ? 2 : 42);
        f.cells = 20;
        f.value = "Value " + std::to_string(k + 1);
        f.id = f.kind == 's' ? 0 : id++;
        g_fields.push_back(f);
    }
}

// A field definition block of code 7 (table 30, numeric 52, character 74;
// the caption as text 2 and the value as text 3).
// A check box's definition carries its text as the caption; `as_value`
// puts the text into the value for every kind (a value block of code 58).
std::vector<u8> FieldBlock(const Field& f, const std::string& value, bool as_value = false)
{
    const int table = 30, numeric = 52, character = 74;
    bool caption_kind = f.kind == 'c' && !as_value;
    std::string caption = caption_kind ? value : std::string();
    std::string shown = caption_kind ? std::string() : value;
    size_t sum = caption.size() + shown.size();
    int texts = (int)((sum + 1) & ~1u);
    std::vector<u8> b(2 + table + numeric + character + texts, 0);
    u8* t = &b[2];
    wr_i16(t + 0, table);
    wr_i16(t + 2, numeric);
    wr_i16(t + 4, character);
    wr_i16(t + 6, (i16)texts);
    wr_i16(t + 8 + 2 * (FTXT_CAPTION - 1), (i16)caption.size());
    wr_i16(t + 8 + 2 * (FTXT_VALUE - 1), (i16)shown.size());
    wr_i16(t + 26, -1);
    wr_i16(t + 28, 44);
    u8* n = &b[2 + table];
    wr_i16(n + FN_FIELD_ID, f.id);
    wr_i16(n + FN_ROW, f.row);
    wr_i16(n + FN_COLUMN, f.column);
    wr_i16(n + FN_WIDTH, (i16)(f.cells * 10));
    wr_i16(n + FN_HEIGHT, f.kind == 'l' ? 10 : 0);
    wr_i16(n + FN_DISPLAY_LENGTH, f.cells);
    u8* c = &b[2 + table + numeric];
    std::string name = "FIELD" + std::to_string(f.id);
    name.resize(30, ' ');
    memcpy(c, name.data(), 30);
    c[FC_INPUT_STATE] = ' ';
    c[FC_CONTROL_TYPE] = (u8)(f.kind == ' ' ? ' ' : f.kind);
    c[FC_COLOUR] = 1;
    u8* x = &b[2 + table + numeric + character];
    memcpy(x, caption.data(), caption.size());
    memcpy(x + caption.size(), shown.data(), shown.size());
    return b;
}

// A static text of code 9 at (row, column) showing `text`.
std::vector<u8> StaticBlock(const Field& f)
{
    i16 cells = (i16)f.value.size();
    std::vector<u8> b(2 + 10 + 12 + 4 + cells + 1, 0);
    i16 table[5] = {10, 12, 4, cells, cells};
    for (int k = 0; k < 5; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    i16 words[6] = {0, f.row, f.column, (i16)(cells * 10), 10, 0};
    for (int k = 0; k < 6; ++k) wr_i16(&b[12 + 2 * k], words[k]);
    b[24] = 1;
    b[25] = ' ';
    memcpy(&b[28], f.value.data(), cells);
    return b;
}

void Call(i16 code, std::vector<u8> block, const char* what)
{
    i32 r = api_Call(code, block.data());
    if (r != 0) fprintf(stderr, "code %d (%s) answered %ld\n", code, what, (long)r);
}

u8 g_none[2];

// Builds the panel through the codes and writes it to the panel file.
bool MakePanelFile(const std::string& path)
{
    api_Call(16, g_none);
    if (api_Call(24, ptk::OpenFileBlock(path).data()) != 0) return false;
    ptk::PanelDesc p;
    p.name = "BENCH";
    p.width = kCols;
    p.height = kRows;
    p.title = "Benchmark panel";
    if (ptk::WriteRecord(p.name, ptk::PanelBody(p)) != 0) return false;
    if (ptk::CallName(2, p.name) != 0) return false;
    for (const Field& f : g_fields) {
        if (f.kind == 's') Call(9, StaticBlock(f), "static");
        else Call(7, FieldBlock(f, f.value), "field");
    }
    if (api_Call(22, g_none) != 0) return false;
    api_Call(16, g_none);
    return true;
}

// Code 0 for the panel's window, code 2 to load it, code 3 to display.
void EngineOpen()
{
    std::vector<u8> w = ptk::WindowBlock("BENCH", kCols, kRows, 'n', "Benchmark panel");
    i32 opened = api_Call(0, w.data());
    i32 loaded = ptk::CallName(2, "BENCH");
    i32 shown = api_Call(3, g_none);
    if (opened != 0 || loaded != 0 || shown != 0)
        fprintf(stderr, "codes 0, 2, 3 answered %ld, %ld, %ld\n", (long)opened, (long)loaded, (long)shown);
    HWND h = EngineWindow();
    if (h != nullptr) UpdateWindow(h);
    Pump();
}

void EngineClose()
{
    api_Call(12, g_none);
    Pump();
}

// The same window by hand: a top-level window of the engine window's size
// and one control per field at the same places, with the same font.
LRESULT CALLBACK RawProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

struct Raw {
    HWND window = nullptr;
    std::vector<HWND> controls;
};

Raw RawOpen(const RECT& frame, i32 cell_w, i32 cell_h, HFONT font)
{
    Raw r;
    r.window = CreateWindowExA(0, "BenchRaw", "Benchmark panel", WS_OVERLAPPEDWINDOW, frame.left, frame.top,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    for (const Field& f : g_fields) {
        const char* cls = "EDIT";
        DWORD style = WS_CHILD | WS_VISIBLE;
        i32 height = cell_h;
        switch (f.kind) {
        case 'e': style |= WS_BORDER | ES_AUTOHSCROLL; break;
        case ' ': style |= ES_AUTOHSCROLL; break;
        case 'c': cls = "BUTTON"; style |= BS_AUTOCHECKBOX; break;
        case 'l': cls = "LISTBOX"; style |= WS_BORDER | WS_VSCROLL | LBS_NOTIFY; break;
        default: cls = "STATIC"; break;
        }
        HWND c = CreateWindowExA(0, cls, f.kind == 'l' ? "" : f.value.c_str(), style, (f.column - 1) * cell_w,
                                 (f.row - 1) * cell_h, f.cells * cell_w, height, r.window, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        SendMessageA(c, WM_SETFONT, (WPARAM)font, 0);
        if (f.kind == 'l') SendMessageA(c, LB_ADDSTRING, 0, (LPARAM)f.value.c_str());
        r.controls.push_back(c);
    }
    ShowWindow(r.window, SW_SHOWNORMAL);
    UpdateWindow(r.window);
    Pump();
    return r;
}

void RawClose(Raw& r)
{
    DestroyWindow(r.window);
    r = Raw();
    Pump();
}

// Repetitions of `step` for about `budget_ms`, at least `least`; answers
// the mean time of one in ms.
template <typename Step>
double Measure(Step step, double budget_ms, int least, int* count)
{
    double start = NowMs();
    int n = 0;
    while (n < least || NowMs() - start < budget_ms) {
        step(n);
        ++n;
    }
    *count = n;
    return (NowMs() - start) / n;
}

}  // namespace

int main()
{
    BuildLayout();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "panelpaint_bench.pan";
    if (!MakePanelFile(path)) {
        fprintf(stderr, "the panel file could not be built\n");
        return 1;
    }
    if (api_Call(1, ptk::OpenFileBlock(path, "r ").data()) != 0) {
        fprintf(stderr, "code 1 could not open %s\n", path.c_str());
        return 1;
    }

    // One engine display first: the raw window takes its frame, cell and font.
    EngineOpen();
    HWND engine = EngineWindow();
    if (engine == nullptr) {
        fprintf(stderr, "the engine opened no window\n");
        return 1;
    }
    const bkit::EngineLook look = bkit::MeasureEngineWindow(engine);
    const RECT frame = look.frame;
    const i32 cell_w = look.cell_w, cell_h = look.cell_h;
    const HFONT font = look.font;
    EngineClose();

    WNDCLASSA wc = {};
    wc.lpfnWndProc = RawProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "BenchRaw";
    RegisterClassA(&wc);

    int n_engine = 0, n_raw = 0;
    double engine_ms = Measure([](int) { EngineOpen(); EngineClose(); }, 1000, 5, &n_engine);
    double raw_ms = Measure([&](int) { Raw r = RawOpen(frame, cell_w, cell_h, font); RawClose(r); }, 1000, 5, &n_raw);
    printf("open+display: engine %.3f ms, raw %.3f ms, ratio %.2f (%d and %d repetitions)\n", engine_ms, raw_ms,
           engine_ms / raw_ms, n_engine, n_raw);

    // Refreshing every value of a shown window.
    EngineOpen();
    std::vector<std::vector<u8>> blocks[2];
    for (int v = 0; v < 2; ++v)
        for (const Field& f : g_fields)
            if (f.id != 0) {
                Field g = f;
                // The value fills the field's program length: a shorter
                // one would only show the value the field holds.
                std::string value = (v ? "New " : "Old ") + f.value;
                value.resize(f.cells, ' ');
                std::vector<u8> b = FieldBlock(g, value, true);
                blocks[v].push_back(b);
            }
    int bad = 0;
    double engine_refresh = Measure(
        [&](int n) {
            for (std::vector<u8>& b : blocks[n & 1]) {
                std::vector<u8> copy = b;
                if (api_Call(58, copy.data()) != 0) ++bad;
            }
            Pump();
        },
        500, 20, &n_engine);
    if (bad != 0) fprintf(stderr, "code 58 failed %d times\n", bad);
    // The refresh reached the screen: an edit control shows a new value.
    char seen[64] = "";
    HWND first_control = EngineWindow() != nullptr ? GetWindow(EngineWindow(), GW_CHILD) : nullptr;
    if (first_control != nullptr) GetWindowTextA(first_control, seen, sizeof seen);
    printf("after the engine refresh a control shows \"%s\"\n", seen);
    EngineClose();

    Raw r = RawOpen(frame, cell_w, cell_h, font);
    std::vector<std::string> texts[2];
    for (int v = 0; v < 2; ++v)
        for (const Field& f : g_fields) texts[v].push_back((v ? "New " : "Old ") + f.value);
    double raw_refresh = Measure(
        [&](int n) {
            for (size_t k = 0; k < r.controls.size(); ++k)
                if (g_fields[k].id != 0) SendMessageA(r.controls[k], WM_SETTEXT, 0, (LPARAM)texts[n & 1][k].c_str());
            UpdateWindow(r.window);
            Pump();
        },
        500, 20, &n_raw);
    RawClose(r);
    printf("refresh %d values: engine %.3f ms, raw %.3f ms, ratio %.2f (%d and %d repetitions)\n", (int)blocks[0].size(), engine_refresh,
           raw_refresh, engine_refresh / raw_refresh, n_engine, n_raw);

    api_Call(16, g_none);
    DeleteFileA(path.c_str());
    return 0;
}
