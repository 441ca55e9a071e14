// Cost of reading records by name: 10,000 reads through pf_Find and pf_Read
// against ReadFile of the same bytes at offsets known beforehand.
//
// One index holds at most 4679 entries, so a file of 10,000 records cannot
// exist; the file here holds the largest count that fits, 4679 records of
// 200 bytes, and the 10,000 reads go to records picked at random.
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/draw/msgbox.h"
#include "runtime/store/pfindex.h"
#include "runtime/store/pfstore.h"

static double bench_Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// The index warns near its largest size; the benchmark answers for the user.
static int bench_AnswerBox(const char*, const char*, unsigned) { return IDOK; }

static std::vector<u8> bench_OpenBlock(const std::string& name, const char* mode)
{
    std::vector<u8> b(14 + name.size(), 0);
    wr_i16(&b[2], 10);
    wr_i16(&b[6], 2);
    wr_i16(&b[8], (i16)name.size());
    wr_i16(&b[10], (i16)name.size());
    b[12] = (u8)mode[0];
    b[13] = (u8)mode[1];
    memcpy(&b[14], name.data(), name.size());
    return b;
}

static void bench_Name(int i, char* name)
{
    char text[16];
    wsprintfA(text, "P%07d", i);
    memcpy(name, text, NAME_LEN);
}

int main()
{
    box_SetHook(bench_AnswerBox);
    const int records = PF_MAX_ENTRIES;
    const int reads = 10000;
    const int length = 200;

    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "pfstore_bench.pan";
    std::vector<u8> block = bench_OpenBlock(path, "w ");
    if (pf_Create(block.data()) != 0) {
        fprintf(stderr, "cannot create %s\n", path.c_str());
        return 1;
    }
    std::vector<u8> body(length);
    for (int i = 0; i < records; ++i) {
        char name[NAME_LEN];
        bench_Name(i, name);
        for (int k = 0; k < length; ++k) body[k] = (u8)(i + k);
        if (pf_Write(name, body.data(), length) != 0) {
            fprintf(stderr, "record %d not written\n", i);
            return 1;
        }
    }
    pf_Close();

    // The offsets of the bodies, from the index as it stands on disk.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    std::vector<u8> index(PF_MAX_INDEX_RECORD);
    DWORD got = 0;
    ReadFile(file, index.data(), (DWORD)index.size(), &got, nullptr);
    int count = rd_i16(&index[10]);
    std::vector<u32> body_at(records, 0);
    for (int e = 0; e < count; ++e) {
        const u8* entry = &index[16 + 14 * e];
        int i = atoi(std::string((const char*)entry + 1, 7).c_str());
        if (entry[0] == 'P' && i >= 0 && i < records) body_at[i] = pf_EntryOffset(entry) + PF_SHORT_HEADER;
    }

    std::mt19937 rng(5);
    std::vector<int> order(reads);
    for (int& r : order) r = (int)(rng() % records);
    std::vector<char> names((size_t)records * NAME_LEN);
    for (int i = 0; i < records; ++i) bench_Name(i, &names[(size_t)i * NAME_LEN]);

    std::vector<u8> buffer(length);
    LARGE_INTEGER f, t0, t1, t2, t3, t4;
    QueryPerformanceFrequency(&f);
    long sum = 0;
    int failed = 0;

    block = bench_OpenBlock(path, "  ");
    pf_Open(block.data());
    // A first round of each warms the caches; the second is timed.
    for (int round = 0; round < 2; ++round) {
        QueryPerformanceCounter(&t0);
        for (int r : order) {
            const char* name = &names[(size_t)r * NAME_LEN];
            if (pf_Find(name) != length || pf_Read(name, buffer.data()) != length) ++failed;
            sum += buffer[7];
        }
        QueryPerformanceCounter(&t1);
        for (int r : order) {
            SetFilePointer(file, (LONG)body_at[r], nullptr, FILE_BEGIN);
            if (!ReadFile(file, buffer.data(), length, &got, nullptr) || got != (DWORD)length) ++failed;
            sum += buffer[7];
        }
        QueryPerformanceCounter(&t2);
    }
    pf_Close();

    // For comparison: the same reads of a file shared with locking, where
    // each find locks the file and reads its whole index again.
    block = bench_OpenBlock(path, " y");
    pf_Open(block.data());
    QueryPerformanceCounter(&t3);
    for (int r : order) {
        const char* name = &names[(size_t)r * NAME_LEN];
        if (pf_Find(name) != length || pf_Read(name, buffer.data()) != length) ++failed;
        sum += buffer[7];
    }
    QueryPerformanceCounter(&t4);
    pf_Close();
    CloseHandle(file);
    DeleteFileA(path.c_str());

    double by_name = bench_Seconds(t0, t1, f), raw = bench_Seconds(t1, t2, f), shared = bench_Seconds(t3, t4, f);
    printf("file of %d records of %d bytes (the most one index holds)\n", records, length);
    printf("pf_Find + pf_Read by name: %d reads in %.4f s (%.1f us each)\n", reads, by_name, by_name * 1e6 / reads);
    printf("ReadFile at known offsets: %d reads in %.4f s (%.1f us each)\n", reads, raw, raw * 1e6 / reads);
    printf("ratio: %.2f\n", raw > 0 ? by_name / raw : 0.0);
    printf("shared with locking ('y'), by name: %d reads in %.4f s (%.1f us each, ratio %.1f)\n", reads, shared,
           shared * 1e6 / reads, raw > 0 ? shared / raw : 0.0);
    printf("failed reads: %d (check %ld)\n", failed, sum);
    return failed == 0 ? 0 : 1;
}
