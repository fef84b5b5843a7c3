// Why the store could not be set up: the first refusal of this process,
// kept for the start-up's report, and the system's limits it may have met;
// the segments of the store's tables, whose refusals say why.
#include "sipShm.h"
#include "sipShmKey.h"
#include "sipShmTable.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace
{
std::mutex gFailureMutex;
std::string gFailure;

std::string kernelValue(const char* name)
{
    std::ifstream file(std::string("/proc/sys/kernel/") + name);
    std::string value;
    if (!(file >> value))
        return "unknown";
    return value;
}
} // namespace

std::string sipShmSetupFailure()
{
    std::lock_guard<std::mutex> g(gFailureMutex);
    return gFailure;
}

void sipShmNoteSetupFailure(const char* format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> g(gFailureMutex);
    // The first refusal is the cause; what fails after it follows from it.
    if (gFailure.empty())
        gFailure = text;
}

std::string sipShmSystemLimits()
{
    return "shmmax " + kernelValue("shmmax") + " bytes, shmall " + kernelValue("shmall") + " pages, shmmni " +
           kernelValue("shmmni") + " segments";
}

void* sipShmTableSegment(t_dynShmEnum type, int block, uint64_t bytes, const char* what)
{
    void* mem = getDynShm(type, block, static_cast<unsigned long>(bytes), true);
    if (mem != nullptr)
        return mem;
    const int err = errno;
    const unsigned key = static_cast<unsigned>(sipGetShmKey(dynShmKeyIndex(type, block)));
    unsigned long there = 0;
    unsigned long mappers = 0;
    if (err == EBUSY && dynShmSegmentState(type, block, there, mappers) && there < bytes && mappers > 0)
        sipShmNoteSetupFailure("%s needs %llu bytes (segment type %d, block %d, key 0x%08x), but the segment there "
                               "has %lu bytes, made for smaller sizes, and is mapped by %lu process%s of those sizes: "
                               "stop them (or run 'uagate -p -R cleanallsharedmemory') before starting with the new "
                               "sizes",
                               what, static_cast<unsigned long long>(bytes), static_cast<int>(type), block, key, there,
                               mappers, mappers == 1 ? "" : "es");
    else
        sipShmNoteSetupFailure("%s: its segment of %llu bytes (segment type %d, block %d, key 0x%08x) cannot be had: "
                               "%s; system limits: %s",
                               what, static_cast<unsigned long long>(bytes), static_cast<int>(type), block, key,
                               err != 0 ? std::strerror(err) : "no system error", sipShmSystemLimits().c_str());
    errno = err;
    return nullptr;
}
