// Host name resolution: IP literals, the responsible-domain list, the cache
// of earlier answers and the resolver library with its black list.
#include "sipCmnFqdnUtils.h"

#include "FqdnRes.h"
#include "cIPAddress.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnGeneric.h"
#include "sipCmnTraceAt.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifdef SIPCMN_HAVE_OP
#include "OpTime.h"
#endif

namespace
{
constexpr const char* kSrc = "sipCmnFqdnUtils";
// Default ports of a contact without one (RFC 3261: 5060 sip, 5061 sips).
constexpr uint16_t kSipDefaultPort = 5060;
constexpr uint16_t kSipsDefaultPort = 5061;

uint32_t nowSeconds()
{
#ifdef SIPCMN_HAVE_OP
    return wibTime();
#else
    return static_cast<uint32_t>(std::time(nullptr));
#endif
}

std::string lowerKey(const char* host)
{
    std::string key(host);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

void copyCut(char* out, std::size_t size, const char* text)
{
    const std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}
} // namespace

cSocketMap m_socketData;
std::vector<cYocWildCardFqdn> m_yocWildCardFqdns;

cFqdnMapLock::cFqdnMapLock() { pthread_mutex_lock(&FqdnMapMutex); }
cFqdnMapLock::~cFqdnMapLock() { pthread_mutex_unlock(&FqdnMapMutex); }

cSocketData::cSocketData() : m_timeStamp(nowSeconds()) {}

void cSocketData::setSlot(int i, const char* host, int32_t port)
{
    char* dst = (i == 1) ? m_host2 : m_host1;
    copyCut(dst, SIP_SOCKET_HOST_SIZE, host != nullptr ? host : "");
    (i == 1 ? m_port2 : m_port1) = port;
}

int sipGet_A_RecordsfromMap(const char* host, cSocketData& result, const char* requester)
{
    if (host == nullptr)
        return 1;
    const std::string key = lowerKey(host);

    // An IP literal is its own answer; the ports and the time stamp stay.
    if (cMsgIPAddress::isValid(host))
    {
        copyCut(result.m_host1, SIP_SOCKET_HOST_SIZE, host);
        result.m_count = 1;
        return 0;
    }

    const bool useCache = !sipCmnControl.useNSCDForDNSLookup();
    {
        cFqdnMapLock lock;
        // Responsible domains: a plain suffix test, first entry wins.
        for (const cYocWildCardFqdn& d : m_yocWildCardFqdns)
        {
            if (key.empty() || d.m_fqdnLen > key.size())
                continue;
            if (key.compare(key.size() - d.m_fqdnLen, d.m_fqdnLen, d.m_fqdn) != 0)
                continue;
            result = d.m_socketData;
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "YOC's wildcard FQDN match found for [%s] matching[%s] IPs are [%s] [%s]",
                            key.c_str(), d.m_fqdn.c_str(), result.m_host1, result.m_host2);
            return 0;
        }
        if (useCache)
        {
            auto it = m_socketData.m_map.find(key);
            if (it != m_socketData.m_map.end() && it->second != nullptr && it->second->m_count != 0)
            {
                const cSocketData& rec = *it->second;
                SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "An entry found in the FQDN map for key %s", key.c_str());
                result.m_count = rec.m_count;
                for (int i = 0; i < rec.m_count && i < 2; ++i)
                {
                    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Updating socket %d with IP %s port %d", i, rec.getHost(i),
                                    rec.getPort(i));
                    result.setSlot(i, rec.getHost(i), rec.getPort(i));
                }
                return 0;
            }
        }
    }

    const uint32_t noted = nowSeconds();
    cIPAddress addresses[2];
    eFqdnCmnError error = FQDN_CMN_NO_ERROR;
    int count = 2;
    if (cSipBlackListFQDN::resolveFqdn(host, requester, addresses, error, &count))
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "sipGet_A_RecordsfromMap: sipGetAddrInfo Failed");
        return 1;
    }

    auto* rec = new cSocketData();
    rec->m_timeStamp = noted;
    for (int i = 0; i < 2; ++i)
    {
        if (!addresses[i].isValid())
            continue;
        char text[IP_ADDRESS_TEXT_SIZE] = {};
        addresses[i].getIPAddressHost(text, sizeof(text));
        rec->setSlot(rec->m_count, text, 0);
        if (rec->m_count == 0)
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Successfully got DNS response(%s) for FQDN (%s)", text, host);
        else
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Successfully got second DNS response(%s) for FQDN (%s)", text,
                            host);
        ++rec->m_count;
    }
    if (rec->m_count == 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "resolveFqdn successful but no IP is returned");
        delete rec;
        return 1;
    }
    result.m_count = rec->m_count;
    for (int i = 0; i < rec->m_count; ++i)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Updating socket %d with IP %s port %d", i, rec->getHost(i),
                        rec->getPort(i));
        result.setSlot(i, rec->getHost(i), rec->getPort(i));
    }
    if (!useCache)
    {
        delete rec;
        return 0;
    }
    cFqdnMapLock lock;
    cSocketData*& slot = m_socketData.m_map[key];
    delete slot;
    slot = rec;
    return 0;
}

void dropFqdnFromMap(const char* host)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "dropFqdnFromMap");
    if (sipCmnControl.useNSCDForDNSLookup())
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "dropping FQDN is disabled, Quv/Sip/UseNSCDForDNSLookup is true");
        return;
    }
    if (host == nullptr)
        return;
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "dropping FQDN %s", host);
    const std::string key = lowerKey(host);
    {
        cFqdnMapLock lock;
        auto it = m_socketData.m_map.find(key);
        if (it != m_socketData.m_map.end())
        {
            delete it->second;
            m_socketData.m_map.erase(it);
        }
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "dropFqdnFromMap");
}

bool cSipBlackListFQDN::resolveFqdn(const char* name, const char* requester, cIPAddress* addresses,
                                    eFqdnCmnError& error, int* count)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "resolveFqdn");
    if (name == nullptr || addresses == nullptr || count == nullptr)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "resolveFqdn");
        return true;
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "HOST = %s", name);
    if (!validateNonIpDottedHost(name))
    {
        error = FQDN_CMN_SYNTAX_ERROR;
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "FQDN syntax for top label is invalid.");
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "resolveFqdn");
        return true;
    }
    const int rc = FQDNRES::FqdnResBlacklistMgmt::ResolveFqdn(name, addresses, count, requester != nullptr ? requester : "");
    if (rc == 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "resolveFqdn");
        return false;
    }
    switch (rc)
    {
    case FQDNRES::FQDNRES_ALREADY_BLACKLISTED:
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "FQDN resolution failed. FQDN is already blacklisted.");
        break;
    case FQDNRES::FQDNRES_FAILED_BLACKLISTED:
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "FQDN resolution failed. FQDN added to blacklist.");
        break;
    case FQDNRES::FQDNRES_FAILED_NOT_BLACKLISTED:
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "FQDN resolution failed. FQDN NOT added to blacklist.");
        break;
    case FQDNRES::FQDNRES_FAILED_BLACKLIST_FULL:
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "FQDN resolution failed. Failed to add FQDN to blacklist.");
        break;
    default: SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "FQDN resolution failed."); break;
    }
    error = FQDN_CMN_RESOLVE_FAILED;
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "resolveFqdn");
    return true;
}

int sipGetIpAddrFromDns(_sContactInfo* contacts, sConnectionIp* output, int numContacts, int& written,
                        const char* requester, eFqdnCmnError& error)
{
    written = 0;
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "iContacts=%d", numContacts);
    if (contacts == nullptr || output == nullptr)
        return numContacts > 0 ? 1 : 0;
    for (int i = 0; i < numContacts; ++i)
    {
        _sContactInfo& c = contacts[i];
        c.m_host[sizeof(c.m_host) - 1] = '\0';
        if (c.m_port == 0)
        {
            if (c.m_sipsFlag)
                SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "sipsFlag is on");
            c.m_port = c.m_sipsFlag ? kSipsDefaultPort : kSipDefaultPort;
        }
        if (cMsgIPAddress::isValid(c.m_host))
        {
            copyCut(output[written].m_host, sizeof(output[written].m_host), c.m_host);
            output[written].m_port = c.m_port;
            ++written;
            continue;
        }
        cIPAddress addresses[2];
        int count = 2;
        if (cSipBlackListFQDN::resolveFqdn(c.m_host, requester, addresses, error, &count))
        {
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "sipGetIpAddrFromDns: sipGetAddrInfo Failed.");
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "sipGetIpAddrFromDns");
            return 1;
        }
        for (const cIPAddress& a : addresses)
        {
            if (!a.isValid())
                continue;
            a.getIPAddressHost(output[written].m_host, sizeof(output[written].m_host));
            output[written].m_port = c.m_port;
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Successfully got DNS response(%s) for FQDN (%s)",
                            output[written].m_host, c.m_host);
            ++written;
        }
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Total number of connections saved in the MAP=%d", written);
    return 0;
}

int cSipBlackListFQDN::createFqdnResolver()
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "createFqdnResolver");
    FQDNRES::CachedTbl::setThreadedApp();
    const bool ok = FQDNRES::CachedTbl::create(true);
    if (ok)
        std::printf("SIP: FQDNRES create successful.\n");
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "createFqdnResolver");
    return ok ? 0 : 1;
}

int cSipBlackListFQDN::attachFqdnResolver()
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "attachFqdnResolver");
    const bool ok = FQDNRES::CachedTbl::attach();
    if (ok)
        std::printf("SIP: FQDNRES initialization successful.\n");
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "attachFqdnResolver");
    return ok ? 0 : 1;
}
