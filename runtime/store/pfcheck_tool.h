// Panel file checker for tests: reads a panel file as bytes and checks every
// rule of the format (index head, entry order, entry bounds, record headers,
// free areas, unlisted gaps, end of data) without any help from the store, so
// that a store test can prove what the store left on disk.
//
// The checker never trusts the file: every count, offset and length is
// bounds-checked before use, it reports every violation it finds (one line
// each) and it terminates on any input, damaged or random.
#pragma once

#include <string>
#include <vector>

#include "runtime/base/base.h"

// One record entry of the index, in index order.
struct PfCheckRecord {
    std::string name;  // the 8 name bytes as stored
    u32 offset;        // file offset of the record header
    u32 length;        // body length the entry states
    u32 header_size;   // 10 or 14, the header form that length needs
};

// One free-area entry of the index, in index order.
struct PfCheckFree {
    u32 offset;
    u32 length;
};

struct PfCheckReport {
    bool ok;                            // no problem found
    std::vector<std::string> problems;  // one readable line per violation
    std::vector<PfCheckRecord> records;
    std::vector<PfCheckFree> free_areas;
    i32 end_of_data;     // as stored in the index head
    u16 index_length;    // as stored
    i16 entry_count;     // as stored
    u32 file_size;
    i32 capacity;        // entries the index room holds: (index_length - 6) / 14
    u32 unlisted_bytes;  // bytes between the index and end_of_data that no entry lists
    u32 bytes_past_end;  // bytes from end_of_data to the end of the file (allowed:
    u32 nonzero_past_end;  //   left by a writer that stopped); how many are not zero
};

// Reads the whole file (shared for reading and writing, so a file that the
// store holds open can be checked) and checks it. A file that cannot be
// opened or read gives a report with that problem.
PfCheckReport pfc_CheckFile(const char* path);

// Checks `size` bytes of a panel file image.
PfCheckReport pfc_CheckBytes(const u8* bytes, u32 size);

// The record entry of the report with this name (blank-padded to 8 bytes when
// shorter), or nullptr.
const PfCheckRecord* pfc_FindRecord(const PfCheckReport& report, const char* name);

// A multi-line text of the report: the summary, the entries and every
// problem; meant for test failure messages.
std::string pfc_Describe(const PfCheckReport& report);
