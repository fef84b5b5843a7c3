// The nothrow allocator of the test programs: it fails on request and
// serves as the standard one otherwise (the other allocations are not
// touched).
#include "XdmNothrowFault.h"

#include <cstddef>
#include <new>

thread_local bool gXdmFailNothrow = false;

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (gXdmFailNothrow)
        return nullptr;
    try
    {
        return ::operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
