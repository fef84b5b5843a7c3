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

// Tag of the restore step of pooled types with virtual functions. Such a
// type gives a constructor taking this tag that touches no member: run in
// place over an object that another run of the program wrote, it rewrites
// only what belongs to this process (the vtable pointers) and keeps the
// object's data (so the type and its bases have no default member
// initialisers, which that constructor would run). Only the instance that owns the segments runs it over the
// elements in use (cDynShm::restoreInUse); a reader of another instance's
// segments copies an object out and restores the copy.
struct sDynShmRestore
{
    explicit sDynShmRestore() = default;
};
