// Host-name resolver with a black list of failing names (FQDNRES).
//
// The resolver's table is process-wide: it holds the names whose resolution
// failed (the black list) with the time each was listed. A listed name fails
// at once until its time on the list (setBlacklistTimeout, default 3600 s)
// has passed. Names are resolved with the system resolver (getaddrinfo, both
// address families; IPv4 addresses first, duplicates dropped).
//
// Tests may replace the clock and the resolver (setClock, setResolver).
#pragma once

#include "cIPAddress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace FQDNRES
{
// Result codes of ResolveFqdn.
enum eFqdnResResult : int
{
    FQDNRES_OK = 0,
    FQDNRES_BAD_ARGUMENT = 1,         // null name or addresses, count below 1
    FQDNRES_NOT_ATTACHED = 2,         // the table was neither created nor attached
    FQDNRES_ALREADY_BLACKLISTED = 5,
    FQDNRES_FAILED_BLACKLISTED = 6,   // failed; the name is now on the list
    FQDNRES_FAILED_NOT_BLACKLISTED = 7,  // failed for a passing reason (resolver busy or unreachable)
    FQDNRES_FAILED_BLACKLIST_FULL = 8,   // failed; the list is full
};

// Upper bound of listed names (a full list keeps its entries).
constexpr std::size_t FQDNRES_MAX_BLACKLIST = 10000;
constexpr unsigned FQDNRES_DEFAULT_BLACKLIST_TIMEOUT = 3600;

class CachedTbl
{
public:
    // Marks the user as multi-threaded (the table is always guarded).
    static void setThreadedApp();
    // Creates the table; true on success.
    static bool create(bool threaded);
    // Attaches to the table (created when absent); true on success.
    static bool attach();
    // Detaches: the table is emptied and must be attached again.
    static void detach();
};

class FqdnResBlacklistMgmt
{
public:
    // Resolves name into at most *count address objects (slots not filled
    // keep no address); *count becomes the number filled. 0 on success.
    static int ResolveFqdn(const char* name, cIPAddress* addresses, int* count, const char* requester);
    // True when the name is listed and its time has not passed.
    static bool isBlacklisted(const char* name);
};

class FqdnResBlacklistModifier
{
public:
    static void setBlacklistTimeout(unsigned seconds);
    static unsigned getBlacklistTimeout();
    // Removes a name from the list (true when it was listed).
    static bool removeFromBlacklist(const char* name);
};

// ---- test hooks ---------------------------------------------------------
// The resolver: fills addresses (text forms) and returns 0, or returns a
// getaddrinfo error code (EAI_*). Null restores getaddrinfo.
using ResolverFn = std::function<int(const std::string& name, std::vector<std::string>& addresses)>;
void setResolver(ResolverFn fn);
// Clock in seconds. Null restores the monotonic clock.
using ClockFn = std::function<uint64_t()>;
void setClock(ClockFn fn);
} // namespace FQDNRES
