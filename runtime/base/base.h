// Basic types and byte accessors shared by every part of the engine.
//
// Caller blocks come from COBOL programs: fields are little-endian and may sit
// at odd addresses, so multi-byte fields are always read and written through
// the memcpy accessors below, never through casted pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef int8_t i8;
typedef uint8_t u8;
typedef int16_t i16;
typedef uint16_t u16;
typedef int32_t i32;
typedef uint32_t u32;
typedef int64_t i64;
typedef uint64_t u64;

// The blocks that callers pass carry 32-bit addresses (handle texts, data
// area pointers); the engine only builds as a 32-bit program.
static_assert(sizeof(void*) == 4, "the engine is a 32-bit program");

inline i16 rd_i16(const void* p) { i16 v; memcpy(&v, p, 2); return v; }
inline u16 rd_u16(const void* p) { u16 v; memcpy(&v, p, 2); return v; }
inline i32 rd_i32(const void* p) { i32 v; memcpy(&v, p, 4); return v; }
inline u32 rd_u32(const void* p) { u32 v; memcpy(&v, p, 4); return v; }
inline void wr_i16(void* p, i16 v) { memcpy(p, &v, 2); }
inline void wr_u16(void* p, u16 v) { memcpy(p, &v, 2); }
inline void wr_i32(void* p, i32 v) { memcpy(p, &v, 4); }
inline void wr_u32(void* p, u32 v) { memcpy(p, &v, 4); }

// Record names: 8 characters, blank-padded; all zeros marks a free entry.
enum { NAME_LEN = 8 };
