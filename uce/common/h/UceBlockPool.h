// Blocks of one size kept for reuse, for the objects every call allocates
// once and frees when it ends (the process-local part of its context, its
// non-failover repository): a new call takes the block an ended call gave
// back instead of asking the heap for several kilobytes and returning them.
//
// Each thread keeps its own blocks (no lock): a block freed by another
// thread than the one that took it joins that thread's blocks. At most
// kKeep blocks are kept per thread; the rest go back to the heap, and so do
// a thread's blocks when it ends. A class uses it through its own
// operator new and delete (UCE_POOLED_NEW); a derived class of another
// size gets plain heap blocks.
#pragma once

#include <cstddef>
#include <new>

template <std::size_t kSize, std::size_t kKeep = 256>
class cUceBlockPool
{
public:
    static void* take(std::size_t size)
    {
        sKept& kept = threadKept();
        if (size == kSize && kept.m_count > 0) return kept.m_blocks[--kept.m_count];
        return ::operator new(size);
    }
    // As take, but null when the heap has no block left.
    static void* tryTake(std::size_t size) noexcept
    {
        sKept& kept = threadKept();
        if (size == kSize && kept.m_count > 0) return kept.m_blocks[--kept.m_count];
        return ::operator new(size, std::nothrow);
    }
    static void give(void* block, std::size_t size) noexcept
    {
        if (block == nullptr) return;
        sKept& kept = threadKept();
        if (size == kSize && kept.m_count < kKeep) {
            kept.m_blocks[kept.m_count++] = block;
            return;
        }
        ::operator delete(block);
    }

private:
    struct sKept
    {
        void* m_blocks[kKeep];
        std::size_t m_count = 0;
        ~sKept()
        {
            while (m_count > 0) ::operator delete(m_blocks[--m_count]);
        }
    };
    static sKept& threadKept()
    {
        static thread_local sKept kept;
        return kept;
    }
};

// In a class body: its objects come from a cUceBlockPool of its size.
#define UCE_POOLED_NEW(tClass)                                                                        \
    static void* operator new(std::size_t size) { return cUceBlockPool<sizeof(tClass)>::take(size); } \
    static void operator delete(void* block, std::size_t size) noexcept                              \
    {                                                                                                 \
        cUceBlockPool<sizeof(tClass)>::give(block, size);                                             \
    }
