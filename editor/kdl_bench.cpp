// Cost of the exported call path: a million calls of code 88 through kdld
// against a million direct calls of its handler.
#include <windows.h>

#include <cstdio>

#include "runtime/api/svc_codes.h"

typedef i32(__cdecl* KdlEntry)(const void* code, u8* block);

static double bench_Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

int main()
{
    HMODULE lib = LoadLibraryA("KDL.dll");
    KdlEntry kdld = lib ? reinterpret_cast<KdlEntry>(GetProcAddress(lib, "kdld")) : nullptr;
    if (kdld == nullptr) {
        fprintf(stderr, "KDL.dll or its entry kdld not found\n");
        return 1;
    }
    const int n = 1000000;
    u8 block[4] = {};
    i16 code = 88;
    // Through a volatile pointer, so that the direct calls are real calls.
    i16 (*volatile handler)(u8*) = api_NoOperation;
    LARGE_INTEGER f, t0, t1, t2;
    QueryPerformanceFrequency(&f);
    i32 sum = 0;
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < n; ++i) sum += kdld(&code, block);
    QueryPerformanceCounter(&t1);
    for (int i = 0; i < n; ++i) sum += handler(block);
    QueryPerformanceCounter(&t2);
    double through = bench_Seconds(t0, t1, f), direct = bench_Seconds(t1, t2, f);
    printf("code 88 through kdld: %d calls in %.4f s (%.1f ns each)\n", n, through, through * 1e9 / n);
    printf("handler called directly: %d calls in %.4f s (%.1f ns each)\n", n, direct, direct * 1e9 / n);
    printf("ratio: %.1f (check %d)\n", direct > 0 ? through / direct : 0.0, sum);
    return 0;
}
