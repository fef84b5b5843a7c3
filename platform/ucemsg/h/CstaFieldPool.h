// Blocks for the fields of the marshalled CSTA messages, their byte records
// and their element tables. A message read from the engine makes about one
// block per element and frees them all when it is destroyed; the blocks are
// kept on a free list of the thread that frees them, so a steady stream of
// messages makes no call to the allocator.
//
// Blocks come in six sizes (16 to 512 bytes); a request is rounded up to the
// next size, larger ones go to the allocator. Every block is a block of the
// allocator of its size, so a block made on one thread may be freed on
// another (a message handed between threads) and goes on that thread's list.
// A list holds at most CSTA_POOL_MAX_CACHED blocks of a size; its blocks go
// back to the allocator when the thread ends. Under the address sanitizer a
// cached block is poisoned until it is handed out again.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CSTA_POOL_LARGEST_BLOCK = 512;
constexpr uint32_t CSTA_POOL_MAX_CACHED = 256;

// A block of at least size bytes (aligned as the allocator aligns), never
// null. Size 0 is served as 1.
void* CstaPoolAllocate(size_t size);
// Gives back a block of CstaPoolAllocate; size is the size it was asked for.
// A null block is ignored.
void CstaPoolFree(void* block, size_t size) noexcept;
// The blocks of each size cached by the calling thread (for tests).
uint32_t CstaPoolCachedBlocks(size_t size);

// An allocator of the pool for standard containers.
template <class T>
struct tCstaPoolAllocator
{
    using value_type = T;
    tCstaPoolAllocator() noexcept = default;
    template <class U>
    tCstaPoolAllocator(const tCstaPoolAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(CstaPoolAllocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { CstaPoolFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const tCstaPoolAllocator<U>&) const noexcept { return true; }
};
