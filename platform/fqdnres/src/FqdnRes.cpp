// Name resolution with a black list of failing names.
#include "FqdnRes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace FQDNRES
{
namespace
{
struct sTable
{
    std::mutex m_mutex;
    bool m_attached = false;
    bool m_threaded = false;
    unsigned m_timeout = FQDNRES_DEFAULT_BLACKLIST_TIMEOUT;
    std::map<std::string, uint64_t> m_blacklist;  // lower-case name -> time listed
    ResolverFn m_resolver;
    ClockFn m_clock;
};

sTable& table()
{
    static sTable t;
    return t;
}

uint64_t monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec);
}

std::string lower(const char* name)
{
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Address texts of the name from getaddrinfo: IPv4 first, then IPv6,
// duplicates dropped.
int systemResolve(const std::string& name, std::vector<std::string>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (rc != 0)
        return rc;
    std::vector<std::string> v4, v6;
    for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (ai->ai_family == AF_INET)
        {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof(text));
            if (std::find(v4.begin(), v4.end(), text) == v4.end())
                v4.emplace_back(text);
        }
        else if (ai->ai_family == AF_INET6)
        {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof(text));
            if (std::find(v6.begin(), v6.end(), text) == v6.end())
                v6.emplace_back(text);
        }
    }
    freeaddrinfo(res);
    out = v4;
    out.insert(out.end(), v6.begin(), v6.end());
    return 0;
}

// True when a resolver error is a passing one (try again later rather than
// listing the name).
bool isTransient(int rc) { return rc == EAI_AGAIN || rc == EAI_MEMORY || rc == EAI_SYSTEM; }

// Caller holds the mutex.
uint64_t nowLocked(sTable& t) { return t.m_clock ? t.m_clock() : monotonicSeconds(); }

// A listing has expired once its time on the list has passed (a clock that
// went back keeps the listing).
bool expired(uint64_t now, uint64_t listed, unsigned timeout) { return now >= listed && now - listed >= timeout; }

// Caller holds the mutex: true when listed and not yet expired (an expired
// entry is removed).
bool listedLocked(sTable& t, const std::string& key)
{
    auto it = t.m_blacklist.find(key);
    if (it == t.m_blacklist.end())
        return false;
    if (!expired(nowLocked(t), it->second, t.m_timeout))
        return true;
    t.m_blacklist.erase(it);
    return false;
}
} // namespace

void CachedTbl::setThreadedApp()
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_threaded = true;
}

bool CachedTbl::create(bool threaded)
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_threaded = t.m_threaded || threaded;
    t.m_blacklist.clear();
    t.m_attached = true;
    return true;
}

bool CachedTbl::attach()
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_attached = true;
    return true;
}

void CachedTbl::detach()
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_attached = false;
    t.m_blacklist.clear();
}

int FqdnResBlacklistMgmt::ResolveFqdn(const char* name, cIPAddress* addresses, int* count, const char* requester)
{
    (void)requester;
    if (name == nullptr || *name == '\0' || addresses == nullptr || count == nullptr || *count < 1)
        return FQDNRES_BAD_ARGUMENT;
    sTable& t = table();
    const std::string key = lower(name);
    ResolverFn resolver;
    {
        std::lock_guard<std::mutex> lock(t.m_mutex);
        if (!t.m_attached)
            return FQDNRES_NOT_ATTACHED;
        if (listedLocked(t, key))
            return FQDNRES_ALREADY_BLACKLISTED;
        resolver = t.m_resolver;
    }

    // The resolver runs without the lock: a slow answer blocks only this caller.
    std::vector<std::string> texts;
    const int rc = resolver ? resolver(key, texts) : systemResolve(key, texts);
    const int slots = *count;
    int filled = 0;
    if (rc == 0)
    {
        for (const std::string& text : texts)
        {
            if (filled >= slots)
                break;
            if (addresses[filled].setIPAddress(text.c_str()))
                ++filled;
        }
    }
    *count = filled;
    if (filled > 0)
        return FQDNRES_OK;
    if (rc != 0 && isTransient(rc))
        return FQDNRES_FAILED_NOT_BLACKLISTED;

    std::lock_guard<std::mutex> lock(t.m_mutex);
    if (t.m_blacklist.size() >= FQDNRES_MAX_BLACKLIST && t.m_blacklist.find(key) == t.m_blacklist.end())
    {
        // Make room from entries whose time has passed; a full list of live
        // entries keeps them all.
        const uint64_t now = nowLocked(t);
        for (auto it = t.m_blacklist.begin(); it != t.m_blacklist.end();)
            it = expired(now, it->second, t.m_timeout) ? t.m_blacklist.erase(it) : std::next(it);
        if (t.m_blacklist.size() >= FQDNRES_MAX_BLACKLIST)
            return FQDNRES_FAILED_BLACKLIST_FULL;
    }
    t.m_blacklist[key] = nowLocked(t);
    return FQDNRES_FAILED_BLACKLISTED;
}

bool FqdnResBlacklistMgmt::isBlacklisted(const char* name)
{
    if (name == nullptr)
        return false;
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    return listedLocked(t, lower(name));
}

void FqdnResBlacklistModifier::setBlacklistTimeout(unsigned seconds)
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_timeout = seconds;
}

unsigned FqdnResBlacklistModifier::getBlacklistTimeout()
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    return t.m_timeout;
}

bool FqdnResBlacklistModifier::removeFromBlacklist(const char* name)
{
    if (name == nullptr)
        return false;
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    return t.m_blacklist.erase(lower(name)) != 0;
}

void setResolver(ResolverFn fn)
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_resolver = std::move(fn);
}

void setClock(ClockFn fn)
{
    sTable& t = table();
    std::lock_guard<std::mutex> lock(t.m_mutex);
    t.m_clock = std::move(fn);
}
} // namespace FQDNRES
