// The database library's allocator of this process: requests of at most
// kDalSqliteSmallBlock bytes are rounded up to a multiple of 16 and kept,
// once freed, on the freeing thread's list of their size (at most
// dalSqliteHeapListBytes bytes a list; beyond that, and for larger
// requests, the system allocator). A block carries its capacity in a
// 16-byte header, so that any block can be freed or resized by any thread,
// and one freed after its thread gave its lists back goes straight to the
// system allocator.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

// Built with the address sanitizer: the lists poison the blocks they keep,
// and the settings leave the library on the system allocator.
#if defined(__SANITIZE_ADDRESS__)
#define DAL_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAL_HEAP_ASAN 1
#endif
#endif

namespace DAL
{
#ifdef DAL_HEAP_ASAN
constexpr bool kDalSqliteUnderAsan = true;
#else
constexpr bool kDalSqliteUnderAsan = false;
#endif
constexpr std::size_t kDalSqliteSmallBlock = 1024;
constexpr std::size_t kDalSqliteHeapListBytes = 16384;

// The methods in the form the library takes (SQLITE_CONFIG_MALLOC).
const sqlite3_mem_methods& dalSqliteHeapMethods();
// The blocks the calling thread's list of requests of `bytes` holds (0 for
// a large request).
uint32_t dalSqliteHeapCached(std::size_t bytes);
} // namespace DAL
