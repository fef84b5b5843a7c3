// Why the store could not be set up: the first refusal of this process,
// kept for the start-up's report, and the system's limits it may have met.
#include "sipShm.h"

#include <cstdarg>
#include <cstdio>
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
