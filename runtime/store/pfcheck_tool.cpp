// Panel file checker: reads a panel file image byte by byte and checks the
// format rules on its own, sharing nothing with the store.
//
// Layout checked (little-endian, offsets from the start of the file):
//   0   8 zero bytes, the index record's name
//   8   u16 index_length: the index record is 10 + index_length bytes
//   10  i16 entry_count
//   12  i32 end_of_data
//   16  entry_count entries of 14 bytes: char[8] name (all zero = free area),
//       u32 offset (bits 0-27) with length bits 16-19 (bits 28-31), u16 length
//       bits 0-15; then zero bytes up to 10 + index_length
// Each record: char[8] name, u16 body length (1..65535), or u16 0 and a u32
// body length (65536 and more), then the body. Free areas are zero bytes.
#include "runtime/store/pfcheck_tool.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>

enum {
    PFC_HEAD = 16,           // name, index_length, entry_count, end_of_data
    PFC_ENTRY = 14,          // bytes of one index entry
    PFC_INDEX_HEAD = 10,     // the index bytes in front of index_length's count
    PFC_NEW_INDEX = 1406,    // index_length of a new file; the index only grows
    PFC_MAX_INDEX = 65516,   // largest index_length (index record of 65526 bytes)
    PFC_SHORT_HEADER = 10,
    PFC_LONG_HEADER = 14,
};

static const u32 PFC_LONG_BODY = 65536;           // bodies from here on have the long header
static const u32 PFC_OFFSET_MASK = 0x0FFFFFFFu;
static const u32 PFC_MAX_FILE = 512u * 1024u * 1024u;  // far above any 28-bit offset + 20-bit length
static const size_t PFC_LISTED_ENTRIES = 64;      // entries pfc_Describe lists one by one

// One parsed index entry and the area it claims.
struct PfcEntry {
    u8 name[NAME_LEN];
    bool free;
    u32 offset;    // file offset of the header or of the free area
    u32 length;    // body length (record) or area size (free)
    u32 area_end;  // offset + header + body, or offset + length
};

// Appends one formatted problem line.
static void pfc_Problem(PfCheckReport& report, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    report.problems.push_back(line);
}

// The 8 name bytes quoted, with bytes outside printable ASCII as \xNN.
static std::string pfc_NameText(const u8* name)
{
    std::string text = "'";
    for (int i = 0; i < NAME_LEN; ++i) {
        u8 c = name[i];
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
            text += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text + "'";
}

// "entry 3 'ALPHA   ' at 1416, length 100" or "free entry 0 at 1526, length 110".
static std::string pfc_EntryText(const PfcEntry& entry, int position)
{
    char tail[64];
    snprintf(tail, sizeof tail, " at %lu, length %lu", (unsigned long)entry.offset,
             (unsigned long)entry.length);
    if (entry.free) return "free entry " + std::to_string(position) + tail;
    return "entry " + std::to_string(position) + " " + pfc_NameText(entry.name) + tail;
}

// Counts the non-zero bytes in [from, to) of the image (to <= size) and
// stores the offset of the first one in *first.
static u32 pfc_CountNonZero(const u8* bytes, u32 from, u32 to, u32* first)
{
    u32 count = 0;
    *first = 0;
    for (u32 at = from; at < to; ++at) {
        if (bytes[at] == 0) continue;
        if (count == 0) *first = at;
        ++count;
    }
    return count;
}

static u32 pfc_HeaderSize(u32 length) { return length < PFC_LONG_BODY ? PFC_SHORT_HEADER : PFC_LONG_HEADER; }

// A report with every summary field cleared.
static PfCheckReport pfc_EmptyReport(u32 size)
{
    PfCheckReport report;
    report.ok = false;
    report.end_of_data = 0;
    report.index_length = 0;
    report.entry_count = 0;
    report.file_size = size;
    report.capacity = 0;
    report.unlisted_bytes = 0;
    report.bytes_past_end = 0;
    report.nonzero_past_end = 0;
    return report;
}

// Checks the header in front of a record body against its entry; the first
// 10 header bytes lie within the image.
static void pfc_CheckHeader(PfCheckReport& report, const u8* bytes, u32 size, const PfcEntry& entry,
                            int position)
{
    assert(!entry.free && entry.offset + PFC_SHORT_HEADER <= size);
    const u8* header = bytes + entry.offset;
    std::string who = pfc_EntryText(entry, position);
    if (memcmp(header, entry.name, NAME_LEN) != 0) {
        pfc_Problem(report, "%s: the record header names %s", who.c_str(), pfc_NameText(header).c_str());
    }
    u16 short_length = rd_u16(header + NAME_LEN);
    if (entry.length < PFC_LONG_BODY) {
        if (short_length == 0) {
            pfc_Problem(report, "%s: long header (u16 0) for a body below 65536 bytes, which needs the short header",
                        who.c_str());
        } else if (short_length != entry.length) {
            pfc_Problem(report, "%s: the header states %u bytes", who.c_str(), (unsigned)short_length);
        }
        return;
    }
    if (short_length != 0) {
        pfc_Problem(report, "%s: short header (stating %u bytes) for a body of 65536 bytes or more, which needs the long header",
                    who.c_str(), (unsigned)short_length);
        return;
    }
    if (entry.offset + PFC_LONG_HEADER > size) return;  // reported as past the end of the file
    u32 long_length = rd_u32(header + NAME_LEN + 2);
    if (long_length != entry.length) {
        pfc_Problem(report, "%s: the long header states %lu bytes", who.c_str(), (unsigned long)long_length);
    }
}

// Checks the order of the entries: free entries first, in ascending offset
// order; then names ascending as unsigned bytes, each name once.
static void pfc_CheckOrder(PfCheckReport& report, const std::vector<PfcEntry>& entries)
{
    for (size_t i = 1; i < entries.size(); ++i) {
        const PfcEntry& before = entries[i - 1];
        const PfcEntry& entry = entries[i];
        std::string who = pfc_EntryText(entry, (int)i);
        std::string prior = pfc_EntryText(before, (int)i - 1);
        if (entry.free && !before.free) {
            pfc_Problem(report, "%s: free entry after record entry (%s); free entries must stand first",
                        who.c_str(), prior.c_str());
        } else if (entry.free && before.free) {
            if (entry.offset <= before.offset) {
                pfc_Problem(report, "%s: free entries out of offset order (after %s)", who.c_str(), prior.c_str());
            }
        } else if (!entry.free && !before.free) {
            int order = memcmp(before.name, entry.name, NAME_LEN);
            if (order == 0) {
                pfc_Problem(report, "%s: duplicate name (also %s)", who.c_str(), prior.c_str());
            } else if (order > 0) {
                pfc_Problem(report, "%s: entries not in name order (after %s)", who.c_str(), prior.c_str());
            }
        }
    }
}

// Checks that no two areas overlap, and that the bytes between the index and
// `data_end` that no entry lists are zero; counts those bytes. `sorted` holds
// the entry positions in ascending order of offset.
static void pfc_CheckAreas(PfCheckReport& report, const u8* bytes, const std::vector<PfcEntry>& entries,
                           const std::vector<u32>& sorted, u32 data_start, u32 data_end)
{
    u32 reach = 0;   // furthest area end so far
    int reach_by = -1;
    u32 cursor = data_start;  // start of the bytes not yet known to be listed
    std::vector<std::pair<u32, u32>> gaps;
    for (u32 position : sorted) {
        const PfcEntry& entry = entries[position];
        if (reach_by >= 0 && entry.offset < reach) {
            u32 overlap_end = std::min(reach, entry.area_end);
            pfc_Problem(report, "%s overlaps %s (bytes %lu..%lu)", pfc_EntryText(entry, (int)position).c_str(),
                        pfc_EntryText(entries[reach_by], reach_by).c_str(), (unsigned long)entry.offset,
                        (unsigned long)overlap_end);
        }
        if (entry.area_end > reach) {
            reach = entry.area_end;
            reach_by = (int)position;
        }
        if (entry.offset > cursor && cursor < data_end) gaps.push_back({cursor, std::min(entry.offset, data_end)});
        cursor = std::max(cursor, entry.area_end);
    }
    if (cursor < data_end) gaps.push_back({cursor, data_end});
    for (const auto& gap : gaps) {
        report.unlisted_bytes += gap.second - gap.first;
        u32 first;
        u32 nonzero = pfc_CountNonZero(bytes, gap.first, gap.second, &first);
        if (nonzero != 0) {
            pfc_Problem(report, "%lu non-zero bytes in the unlisted gap %lu..%lu that no entry lists (first at %lu)",
                        (unsigned long)nonzero, (unsigned long)gap.first, (unsigned long)gap.second,
                        (unsigned long)first);
        }
    }
}

PfCheckReport pfc_CheckBytes(const u8* bytes, u32 size)
{
    if (bytes == nullptr) size = 0;
    PfCheckReport report = pfc_EmptyReport(size);
    if (size < PFC_HEAD) {
        pfc_Problem(report, "the file has %lu bytes, fewer than the 16 bytes of the index head", (unsigned long)size);
        return report;
    }

    // The index head.
    u32 first;
    if (pfc_CountNonZero(bytes, 0, NAME_LEN, &first) != 0) {
        pfc_Problem(report, "not a panel file: the first 8 bytes are not all zero (byte %lu is 0x%02X)",
                    (unsigned long)first, bytes[first]);
    }
    report.index_length = rd_u16(bytes + 8);
    report.entry_count = rd_i16(bytes + 10);
    report.end_of_data = rd_i32(bytes + 12);
    u32 index_end = PFC_INDEX_HEAD + (u32)report.index_length;  // claimed end of the index record
    report.capacity = report.index_length >= 6 ? (report.index_length - 6) / PFC_ENTRY : 0;
    if (report.index_length < PFC_NEW_INDEX) {
        pfc_Problem(report, "index_length %u is below %d, the index of a new file (the index only grows)",
                    (unsigned)report.index_length, (int)PFC_NEW_INDEX);
    }
    if (report.index_length > PFC_MAX_INDEX) {
        pfc_Problem(report, "index_length %u is beyond the limit %d (an index record of %lu bytes exceeds 65526)",
                    (unsigned)report.index_length, (int)PFC_MAX_INDEX, (unsigned long)index_end);
    }
    if (index_end > size) {
        pfc_Problem(report, "the index record (10 + index_length = %lu bytes) reaches past the end of the file (%lu bytes)",
                    (unsigned long)index_end, (unsigned long)size);
    }
    u32 index_area_end = std::max(index_end, (u32)PFC_HEAD);  // bytes no entry may claim
    u32 index_readable = std::min(index_area_end, size);

    // The entries.
    i32 parsed = report.entry_count;
    if (report.entry_count < 0) {
        pfc_Problem(report, "entry_count %d is negative", (int)report.entry_count);
        parsed = 0;
    } else if (report.entry_count > report.capacity) {
        pfc_Problem(report, "entry_count %d is beyond the %d entries that index_length %u leaves room for",
                    (int)report.entry_count, (int)report.capacity, (unsigned)report.index_length);
        parsed = report.capacity;
    }
    i32 within_file = (i32)((index_readable - PFC_HEAD) / PFC_ENTRY);
    if (parsed > within_file) {
        pfc_Problem(report, "only %d of the %d entries lie within the file", (int)within_file, (int)parsed);
        parsed = within_file;
    }
    if (report.entry_count >= 0 && report.entry_count <= report.capacity) {
        u32 room_start = PFC_HEAD + (u32)parsed * PFC_ENTRY;
        u32 nonzero = room_start < index_readable ? pfc_CountNonZero(bytes, room_start, index_readable, &first) : 0;
        if (nonzero != 0) {
            pfc_Problem(report, "%lu non-zero bytes in the index room %lu..%lu after the entries (first at %lu)",
                        (unsigned long)nonzero, (unsigned long)room_start, (unsigned long)index_end,
                        (unsigned long)first);
        }
    } else if (report.entry_count < 0) {
        u32 nonzero = pfc_CountNonZero(bytes, PFC_HEAD, index_readable, &first);
        if (nonzero != 0) {
            pfc_Problem(report, "%lu non-zero bytes in the index room %lu..%lu (first at %lu)", (unsigned long)nonzero,
                        (unsigned long)PFC_HEAD, (unsigned long)index_end, (unsigned long)first);
        }
    }

    std::vector<PfcEntry> entries((size_t)parsed);
    for (i32 i = 0; i < parsed; ++i) {
        const u8* at = bytes + PFC_HEAD + (u32)i * PFC_ENTRY;
        PfcEntry& entry = entries[(size_t)i];
        memcpy(entry.name, at, NAME_LEN);
        u32 first_name_byte;
        entry.free = pfc_CountNonZero(at, 0, NAME_LEN, &first_name_byte) == 0;
        u32 packed = rd_u32(at + 8);
        entry.offset = packed & PFC_OFFSET_MASK;
        entry.length = ((packed >> 28) << 16) | rd_u16(at + 12);
        entry.area_end = entry.offset + entry.length + (entry.free ? 0 : pfc_HeaderSize(entry.length));
        if (entry.free) {
            report.free_areas.push_back({entry.offset, entry.length});
        } else {
            report.records.push_back({std::string((const char*)entry.name, NAME_LEN), entry.offset, entry.length,
                                      pfc_HeaderSize(entry.length)});
        }
    }
    pfc_CheckOrder(report, entries);

    // Each entry's area and contents.
    int64_t end_of_data = report.end_of_data;
    for (i32 i = 0; i < parsed; ++i) {
        const PfcEntry& entry = entries[(size_t)i];
        std::string who = pfc_EntryText(entry, i);
        if (entry.length == 0) {
            pfc_Problem(report, "%s: %s of length 0", who.c_str(), entry.free ? "free area" : "record body");
        }
        if (entry.offset < index_area_end) {
            pfc_Problem(report, "%s: starts inside the index record (bytes 0..%lu)", who.c_str(),
                        (unsigned long)index_area_end);
        }
        if (entry.area_end > size) {
            pfc_Problem(report, "%s: the area reaches past the end of the file (%lu bytes) to %lu", who.c_str(),
                        (unsigned long)size, (unsigned long)entry.area_end);
        }
        if ((int64_t)entry.area_end > end_of_data) {
            pfc_Problem(report, "%s: the area reaches past end_of_data %ld to %lu", who.c_str(),
                        (long)report.end_of_data, (unsigned long)entry.area_end);
        }
        if (entry.free) {
            u32 to = std::min(entry.area_end, size);
            u32 nonzero = entry.offset < to ? pfc_CountNonZero(bytes, entry.offset, to, &first) : 0;
            if (nonzero != 0) {
                pfc_Problem(report, "%s: %lu non-zero bytes in the free area (first at %lu)", who.c_str(),
                            (unsigned long)nonzero, (unsigned long)first);
            }
        } else if (entry.offset + PFC_SHORT_HEADER <= size) {
            pfc_CheckHeader(report, bytes, size, entry, i);
        }
    }

    // end_of_data, overlaps, unlisted gaps and what lies past the data.
    u32 data_start = std::min(index_area_end, size);
    if (end_of_data < (int64_t)index_end) {
        pfc_Problem(report, "end_of_data %ld lies below the end of the index record (%lu)", (long)report.end_of_data,
                    (unsigned long)index_end);
    }
    if (end_of_data > (int64_t)size) {
        pfc_Problem(report, "end_of_data %ld is past the end of the file (%lu bytes)", (long)report.end_of_data,
                    (unsigned long)size);
    }
    u32 data_end = end_of_data < (int64_t)data_start ? data_start : end_of_data > (int64_t)size ? size : (u32)end_of_data;
    std::vector<u32> sorted;
    for (i32 i = 0; i < parsed; ++i) {
        if (entries[(size_t)i].area_end > entries[(size_t)i].offset) sorted.push_back((u32)i);
    }
    std::sort(sorted.begin(), sorted.end(), [&](u32 a, u32 b) {
        const PfcEntry& x = entries[a];
        const PfcEntry& y = entries[b];
        if (x.offset != y.offset) return x.offset < y.offset;
        if (x.area_end != y.area_end) return x.area_end < y.area_end;
        return a < b;
    });
    pfc_CheckAreas(report, bytes, entries, sorted, data_start, data_end);
    if (end_of_data >= (int64_t)data_start && end_of_data <= (int64_t)size) {
        report.bytes_past_end = size - data_end;
        report.nonzero_past_end = pfc_CountNonZero(bytes, data_end, size, &first);
    }

    report.ok = report.problems.empty();
    return report;
}

PfCheckReport pfc_CheckFile(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        PfCheckReport report = pfc_EmptyReport(0);
        pfc_Problem(report, "cannot open %s (error %lu)", path, (unsigned long)GetLastError());
        return report;
    }
    LARGE_INTEGER file_size;
    if (!GetFileSizeEx(file, &file_size) || file_size.QuadPart > (LONGLONG)PFC_MAX_FILE) {
        DWORD error = GetLastError();
        CloseHandle(file);
        PfCheckReport report = pfc_EmptyReport(0);
        pfc_Problem(report, "cannot take the size of %s, or it is beyond %lu bytes (error %lu)", path,
                    (unsigned long)PFC_MAX_FILE, (unsigned long)error);
        return report;
    }
    u32 size = (u32)file_size.QuadPart;
    std::vector<u8> bytes(size);
    u32 done = 0;
    DWORD error = 0;
    while (done < size) {
        DWORD got = 0;
        DWORD want = std::min<u32>(size - done, 1u << 20);
        if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) {
            error = GetLastError();
            break;
        }
        if (got == 0) break;
        done += got;
    }
    CloseHandle(file);
    PfCheckReport report = pfc_CheckBytes(bytes.data(), done);
    if (done < size) {
        char line[400];
        snprintf(line, sizeof line, "reading %s stopped after %lu of %lu bytes (error %lu)", path, (unsigned long)done,
                 (unsigned long)size, (unsigned long)error);
        report.problems.insert(report.problems.begin(), line);
        report.file_size = size;
        report.ok = false;
    }
    return report;
}

const PfCheckRecord* pfc_FindRecord(const PfCheckReport& report, const char* name)
{
    std::string padded(name, strnlen(name, NAME_LEN));
    padded.resize(NAME_LEN, ' ');
    for (const PfCheckRecord& record : report.records) {
        if (record.name == padded) return &record;
    }
    return nullptr;
}

std::string pfc_Describe(const PfCheckReport& report)
{
    char line[256];
    std::string text;
    if (report.ok) {
        text = "panel file check: ok\n";
    } else {
        text = "panel file check: " + std::to_string(report.problems.size()) + " problem(s)\n";
    }
    snprintf(line, sizeof line,
             "  file %lu bytes, index_length %u (room for %d entries), entry_count %d, end_of_data %ld\n"
             "  unlisted bytes %lu, past end_of_data %lu bytes (%lu not zero)\n",
             (unsigned long)report.file_size, (unsigned)report.index_length, (int)report.capacity,
             (int)report.entry_count, (long)report.end_of_data, (unsigned long)report.unlisted_bytes,
             (unsigned long)report.bytes_past_end, (unsigned long)report.nonzero_past_end);
    text += line;
    size_t listed = 0;
    for (const PfCheckFree& area : report.free_areas) {
        if (listed++ >= PFC_LISTED_ENTRIES) break;
        snprintf(line, sizeof line, "  free at %lu, length %lu\n", (unsigned long)area.offset,
                 (unsigned long)area.length);
        text += line;
    }
    for (const PfCheckRecord& record : report.records) {
        if (listed++ >= PFC_LISTED_ENTRIES) break;
        snprintf(line, sizeof line, "  record %s at %lu, header %lu, body %lu\n",
                 pfc_NameText((const u8*)record.name.data()).c_str(), (unsigned long)record.offset,
                 (unsigned long)record.header_size, (unsigned long)record.length);
        text += line;
    }
    size_t entries = report.free_areas.size() + report.records.size();
    if (entries > PFC_LISTED_ENTRIES) {
        text += "  ... and " + std::to_string(entries - PFC_LISTED_ENTRIES) + " more entries\n";
    }
    for (const std::string& problem : report.problems) text += "  problem: " + problem + "\n";
    return text;
}
