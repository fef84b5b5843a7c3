// Host name resolution of the SIP libraries: a host text (IP literal or
// fully qualified domain name) becomes at most two addresses.
//
// Order of a look-up (sipGet_A_RecordsfromMap): an IP literal is taken as it
// stands; then the locally configured responsible domains
// ("Quv/Sip/WildcardedResponsibleDomains", plain suffix match, first entry
// wins); then the process-wide cache of earlier resolutions (key: the
// lower-case name; not used while "Quv/Sip/UseNSCDForDNSLookup" is on); last
// the resolver library with its black list. A fresh resolver answer is
// stored in the cache. FqdnMapMutex guards the cache and the domain list.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class cIPAddress;

// Longest address text a slot keeps (49 characters and the NUL).
constexpr int SIP_SOCKET_HOST_SIZE = 50;

// Address record of one host: the caller's result and the cache record.
class cSocketData
{
public:
    // count 0, ports 0, hosts empty, time stamp now (wibTime).
    cSocketData();

    int32_t m_count = 0;  // filled slots, 0..2
    int32_t m_port1 = 0;  // 0: none given
    char m_host1[SIP_SOCKET_HOST_SIZE] = {};
    int32_t m_port2 = 0;
    char m_host2[SIP_SOCKET_HOST_SIZE] = {};
    uint32_t m_timeStamp = 0;  // seconds (wibTime)

    // Slot i (0 or 1).
    const char* getHost(int i) const { return i == 1 ? m_host2 : m_host1; }
    int32_t getPort(int i) const { return i == 1 ? m_port2 : m_port1; }
    // Sets slot i: the text cut to 49 characters.
    void setSlot(int i, const char* host, int32_t port);
};

// The cache of resolved names.
class cSocketMap
{
public:
    cSocketMap() = default;
    ~cSocketMap();
    cSocketMap(const cSocketMap&) = delete;
    cSocketMap& operator=(const cSocketMap&) = delete;

    // Writes the dump (see operator<<) under FqdnMapMutex.
    std::ostream& print(std::ostream& os);
    // Appends the dump to "<log directory>/ep.fqdn.<alias>.result.txt" (the
    // alias cut to 30 characters so that the file name fits 50 bytes). An
    // alias that is empty or holds anything but letters, digits, '-', '_'
    // and '.' (or is "." / "..") writes nothing: it names a file, not a path.
    void saveFile(const std::string& aliasName);

    // Entries are owned; callers hold FqdnMapMutex.
    std::map<std::string, cSocketData*> m_map;
};

std::ostream& operator<<(std::ostream& os, const cSocketMap& map);
std::ostream& operator<<(std::ostream& os, const cSocketData& rec);

// One locally configured responsible domain.
class cYocWildCardFqdn
{
public:
    cYocWildCardFqdn(const std::string& domain, const cSocketData& data);
    cYocWildCardFqdn(const cYocWildCardFqdn& other);
    cYocWildCardFqdn& operator=(const cYocWildCardFqdn& other);

    std::string m_fqdn;            // lower case
    const char* m_fqdnPtr = nullptr;  // m_fqdn.c_str(), kept for the suffix test
    std::size_t m_fqdnLen = 0;
    cSocketData m_socketData;
};

// Error kind of the resolver wrapper.
enum eFqdnCmnError : int
{
    FQDN_CMN_NO_ERROR = 0,
    FQDN_CMN_RESOLVE_FAILED = 1,
    FQDN_CMN_SYNTAX_ERROR = 2,
};

// Output element of sipGetIpAddrFromDns.
struct sConnectionIp
{
    char m_host[129] = {};
    uint16_t m_port = 0;
};

// Contact of sipGetIpAddrFromDns (the fields used here).
struct _sContactInfo
{
    char m_host[129] = {};
    uint16_t m_port = 0;       // 0: the scheme's default
    uint8_t m_sipsFlag = 0;    // set for sips
};

class cSipBlackListFQDN
{
public:
    // false success, true failure. count: in the slots given (2).
    static bool resolveFqdn(const char* name, const char* requester, cIPAddress* addresses, eFqdnCmnError& error,
                            int* count);
    // 0 success, 1 failure.
    static int createFqdnResolver();
    static int attachFqdnResolver();
};

extern cSocketMap m_socketData;
extern std::vector<cYocWildCardFqdn> m_yocWildCardFqdns;
// FqdnMapMutex (sipCmnGeneric.h) guards m_socketData and m_yocWildCardFqdns.
class cFqdnMapLock
{
public:
    cFqdnMapLock();
    ~cFqdnMapLock();
    cFqdnMapLock(const cFqdnMapLock&) = delete;
    cFqdnMapLock& operator=(const cFqdnMapLock&) = delete;
};

// 0 success (result filled), 1 failure.
int sipGet_A_RecordsfromMap(const char* host, cSocketData& result, const char* requester);
void dropFqdnFromMap(const char* host);
void buildLocalYocFqdnResolverMap(const std::string& value);
// 0 success, 1 failure; written counts the output elements (room for two per
// contact).
int sipGetIpAddrFromDns(_sContactInfo* contacts, sConnectionIp* output, int numContacts, int& written,
                        const char* requester, eFqdnCmnError& error);

// Hands the control object's name-resolution settings on: rebuilds the
// responsible-domain list from "Quv/Sip/WildcardedResponsibleDomains" and
// sets the resolver's black-list time from "Quv/FqdnRes/BlacklistedFqdnTimeout"
// (a negative value counts as the default 3600 s). Called after the settings
// are read at start and on every change of those keys.
void applyFqdnResolutionSettings();
// The "Quv/Sip/SipDumpFQDNHeap" action: dumps the cache under the process's
// alias name.
void dumpFqdnCache();
