// cDynShmPtr: a reference to an element of an object pool that means the
// same in every process: the element index and the pool type (never an
// address). Index -1 refers to nothing.
#pragma once

#include <cstdint>

struct cDynShmPtr
{
    int32_t m_index = -1;
    int32_t m_type = 20;   // no pool type
    bool isNull() const { return m_index < 0; }
};
static_assert(sizeof(cDynShmPtr) == 8, "a pool reference is two int32 words");
