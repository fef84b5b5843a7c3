// For a death test's child: no address space is left for new mappings (the
// ones made stay), so that a store file cannot be mapped; a retry loop the
// child would enter ends by the alarm.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

inline void cstaLeaveNoAddressSpace()
{
    ::alarm(30);
    struct rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_AS, &limit);
}
