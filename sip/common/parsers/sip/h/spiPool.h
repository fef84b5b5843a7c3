// Reuse of the memory of the records a parse creates for every message
// (addresses, URLs, media and body entries, Via entries, the engine's
// objects and texts) and of other per-message records: a freed record keeps
// its block for the next record of the same size class, on the freeing
// thread first and through a shared depot for the others (a message is often
// parsed on one thread and freed on another), instead of a round trip
// through the allocator.
#pragma once

#include <cstddef>
#include <new>
#include <string>

// False under AddressSanitizer: records and their memory are not reused
// there, so that it sees every record's lifetime.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSpiRecordsReused = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSpiRecordsReused = false;
#else
inline constexpr bool kSpiRecordsReused = true;
#endif
#else
inline constexpr bool kSpiRecordsReused = true;
#endif

void* spiPoolAlloc(std::size_t size);
void spiPoolFree(void* p, std::size_t size) noexcept;
void* spiPoolTryAlloc(std::size_t size) noexcept;   // nullptr when memory is out

// A pooled block that keeps its own size, for records freed without it
// (the engine's texts and objects); nullptr when memory is out.
void* spiBlockAlloc(std::size_t size) noexcept;
void spiBlockFree(void* p) noexcept;

// The texts of an option list (count strings, all empty), and their return:
// the thread keeps one returned block, emptied, for the next list it makes.
std::string* spiTextsTake(std::size_t count);
void spiTextsGive(std::string* texts, std::size_t count) noexcept;

// Gives a record class the pooled allocation (inside the class body).
#define SPI_POOLED_RECORD                                                                  \
    static void* operator new(std::size_t size) { return spiPoolAlloc(size); }            \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return spiPoolTryAlloc(size); } \
    static void operator delete(void* p, std::size_t size) noexcept { spiPoolFree(p, size); }
