// Benchmark (not a test): generating the copy member of a panel of 200
// fields with the default template, against reading the same template and
// writing the same number of bytes with plain file calls. Prints both times
// and their ratio.
//
//   run_bench [passes]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgmain.h"
#include "codegen/executor.h"
#include "codegen/run.h"
#include "runtime/api/dispatch.h"
#include "runtime/fields/field.h"
#include "runtime/store/winlist.h"

// Builds a panel file through api_Call blocks, then times two loops of equal pass count: cg_Main
// run in-process on that panel, and a bare read and write loop. The steps in main depend on each
// other: the working folder is set first because the later file names are relative, the panel file
// is closed before cg_Main is given its name, and the size of the generated BENCH.cpy sets how
// much the second loop writes.
enum { FIELDS = 200 };

// Seconds from an arbitrary start, so only the difference of two calls means anything.
static double bench_Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

// Any nonzero answer ends the process, since timings over a half-built panel would be worthless.
static void bench_Call(i16 code, std::vector<u8>& b, const char* what)
{
    if (api_Call(code, b.data()) != 0) {
        fprintf(stderr, "%s failed\n", what);
        exit(1);
    }
}

// A field block of the current layout: entry field `id` with its picture.
static std::vector<u8> bench_Field(i16 id, const std::string& picture)
{
    // The picture comes last, in room rounded up to an even size: 9 characters take 10 bytes, 4
    // take 4. The table carries both the room and the true length.
    std::vector<u8> b(2 + FR_TABLE_SIZE + FN_SIZE + FC_SIZE + ((picture.size() + 1) & ~1u), 0);
    const i16 table[3] = {FR_TABLE_SIZE, FN_SIZE, FC_SIZE};
    for (int k = 0; k < 3; ++k) wr_i16(&b[2 + 2 * k], table[k]);
    wr_i16(&b[2 + 6], (i16)((picture.size() + 1) & ~1u));
    wr_i16(&b[2 + 8], (i16)picture.size());
    wr_i16(&b[2 + 26], -1);
    wr_i16(&b[2 + 28], 44);
    u8* n = &b[2 + FR_TABLE_SIZE];
    wr_i16(n + FN_FIELD_ID, id);
    // Fills columns of 40 rows: id 39 lands on row 40, column 1, id 40 on row 1, column 16, and id
    // 200 on row 1, column 76.
    wr_i16(n + FN_ROW, (i16)(id % 40 + 1));
    wr_i16(n + FN_COLUMN, (i16)(id / 40 * 15 + 1));
    wr_i16(n + FN_WIDTH, 100);
    wr_i16(n + FN_DISPLAY_LENGTH, 10);
    u8* c = n + FN_SIZE;
    char name[31];
    snprintf(name, sizeof name, "FIELD-NUMBER-%03d", (int)id);
    memset(c, ' ', 30);
    memcpy(c, name, strlen(name));
    c[FC_CONTROL_TYPE] = ' ';
    // Keep in step with bench_MakePanel, which gives the same ids the ZZ,ZZ9.99 picture.
    if (id % 3 == 0) c[FC_DATA_TYPE] = 'n';
    memcpy(c + FC_SIZE, picture.data(), picture.size());
    return b;
}

static void bench_MakePanel(const std::string& path)
{
    std::vector<u8> create(14 + path.size(), 0);
    wr_i16(&create[2], 10);
    wr_i16(&create[6], 2);
    wr_i16(&create[8], (i16)path.size());
    wr_i16(&create[10], (i16)path.size());
    create[12] = 'w';
    create[13] = ' ';
    memcpy(&create[14], path.data(), path.size());
    bench_Call(24, create, "creating the panel file");

    std::vector<u8> window(WE_HEAD, 0);
    wr_i16(&window[WE_TABLE], WE_TABLE_SIZE);
    wr_i16(&window[WE_STATE_LEN], WS_SIZE);
    wr_i16(&window[WE_OPTIONS_LEN], WO_SIZE);
    wr_i16(&window[WE_STATE + WS_VISIBLE_COLS], 80);
    wr_i16(&window[WE_STATE + WS_VISIBLE_ROWS], 25);
    memcpy(&window[WE_OPTIONS + WO_WINDOW_NAME], "BENCH   ", 8);
    window[WE_OPTIONS + WO_SHOW] = 'y';
    bench_Call(0, window, "opening the window");

    std::vector<u8> header(2 + 30 + 48 + 76, 0);
    const i16 table[4] = {30, 48, 76, 0};
    for (int k = 0; k < 4; ++k) wr_i16(&header[2 + 2 * k], table[k]);
    wr_i16(&header[2 + 30], 80);
    wr_i16(&header[2 + 32], 45);
    // Names are copied as eight bytes, so the literal must carry its own blanks.
    memcpy(&header[2 + 30 + 48], "BENCH   ", 8);
    memset(&header[2 + 30 + 48 + 8], ' ', 8);
    // A blank toolbar name, with the subpanel bit left zero, means gen_GeneratePanel lays the
    // panel out only once.
    memset(&header[2 + 30 + 48 + 57], ' ', 8);
    bench_Call(5, header, "putting the panel");
    for (i16 id = 1; id <= FIELDS; ++id) {
        std::vector<u8> f = bench_Field(id, id % 3 == 0 ? "ZZ,ZZ9.99" : id % 3 == 1 ? "X(20)" : "9(6)");
        bench_Call(7, f, "putting a field");
    }
    std::vector<u8> none(4, 0);
    // The panel is written while its window is still open, because the window holds it.
    bench_Call(22, none, "writing the panel");
    bench_Call(12, none, "closing the window");
    bench_Call(23, none, "closing the panel file");
}

int main(int argc, char** argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 50;
    // atoi gives 0 for text that is no number; one pass at least also keeps the averages from
    // dividing by zero.
    if (passes < 1) passes = 1;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + "run_bench\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    SetCurrentDirectoryA(dir.c_str());
    bench_MakePanel(dir + "bench.pan");

    // The template as the program finds it: beside the program.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string tmpl = self;
    tmpl = tmpl.substr(0, tmpl.find_last_of('\\') + 1) + "kdl.cbx";

    // The quotes keep a template path with blanks in one argument.
    std::string args = "bench.pan BENCH \"" + tmpl + "\"";
    double t0 = bench_Now();
    for (int k = 0; k < passes; ++k) {
        // Splitting the command line is inside the timed part, as is everything cg_Main does.
        std::vector<char> buffer(args.size() + 2 + CG_MAX_ARGS + 1);
        char* av[CG_MAX_ARGS + 2] = {};
        int ac = cg_SplitCommandLine(args.c_str(), buffer.data(), av);
        if (cg_Main(ac, av) != CG_OK) {
            fprintf(stderr, "generation failed\n");
            return 1;
        }
    }
    double generate = (bench_Now() - t0) / passes;

    FILE* m = fopen("BENCH.cpy", "rb");
    if (m == nullptr) return 1;
    fseek(m, 0, SEEK_END);
    long bytes = ftell(m);
    fclose(m);

    // The floor: the same template read line by line and the same number
    // of bytes written.
    std::vector<char> chunk(128, 'x');
    t0 = bench_Now();
    for (int k = 0; k < passes; ++k) {
        FILE* in = fopen(tmpl.c_str(), "rb");
        FILE* out = fopen("plain.cpy", "wb");
        if (in == nullptr || out == nullptr) return 1;
        char line[GEN_LINE_MAX];
        while (fgets(line, sizeof line, in) != nullptr) {
        }
        // The last chunk is cut to fit: 300 bytes go out as 128, 128 and 44.
        for (long left = bytes; left > 0; left -= (long)chunk.size())
            fwrite(chunk.data(), 1, left < (long)chunk.size() ? (size_t)left : chunk.size(), out);
        // Closing inside the timed loop makes the flush of buffered output count.
        fclose(out);
        fclose(in);
    }
    double plain = (bench_Now() - t0) / passes;
    printf("panel of %d fields, member of %ld bytes, %d passes\n", FIELDS, bytes, passes);
    printf("generate: %.3f ms   plain file calls: %.3f ms   ratio: %.1f\n", generate * 1000, plain * 1000,
           plain > 0 ? generate / plain : 0.0);
    return 0;
}
