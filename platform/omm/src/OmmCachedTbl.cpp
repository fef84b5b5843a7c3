// Attach and detach of the operational-measurement tables.
#include "OmmCachedTbl.h"

#include <atomic>

namespace OMM
{
namespace
{
std::atomic<bool> gAttached{false};
std::atomic<bool> gThreaded{false};
} // namespace

bool CachedTbl::attach(bool threaded)
{
    gThreaded = threaded;
    gAttached = true;
    return true;
}

bool CachedTbl::detach()
{
    gAttached = false;
    return true;
}

bool CachedTbl::attached() { return gAttached; }

bool CachedTbl::threaded() { return gThreaded; }
} // namespace OMM
