// Per-thread reuse of the memory of the records a parse creates for every
// message (addresses, URLs, media and body entries, Via entries): a record
// freed on a thread keeps its block for the next record of the same size
// class made on that thread, instead of a round trip through the allocator.
#pragma once

#include <cstddef>
#include <string>

void* spiPoolAlloc(std::size_t size);
void spiPoolFree(void* p, std::size_t size) noexcept;

// The texts of an option list (count strings, all empty), and their return:
// the thread keeps one returned block, emptied, for the next list it makes.
std::string* spiTextsTake(std::size_t count);
void spiTextsGive(std::string* texts, std::size_t count) noexcept;

// Gives a record class the pooled allocation (inside the class body).
#define SPI_POOLED_RECORD                                                                  \
    static void* operator new(std::size_t size) { return spiPoolAlloc(size); }            \
    static void operator delete(void* p, std::size_t size) noexcept { spiPoolFree(p, size); }
