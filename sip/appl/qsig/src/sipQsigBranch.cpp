// The Via branch of the INVITEs and INFOs a QSIG call sends to its
// gateway: two requests made within the same second still differ in the
// microseconds and the random number.
#include "sipQsigAppl.h"

#include <sys/time.h>

#include <cstdint>
#include <random>
#include <string>

std::string cSipQsigAppl::newRequestBranch()
{
    // One generator per thread: every process thread makes requests.
    thread_local std::mt19937 generator{std::random_device{}()};
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::string branch = "z9hG4bKSNCLLC";
    branch += std::to_string(static_cast<uint32_t>(now.tv_sec));
    branch += std::to_string(static_cast<uint32_t>(now.tv_usec));
    branch += std::to_string(static_cast<uint32_t>(generator() & 0x7FFFFFFFu));
    return branch;
}
