// The responsible-domain list built from configuration, and the dump of the
// host-name cache.
#include "sipCmnFqdnUtils.h"

#include "FqdnRes.h"
#include "VytPaths.h"
#include "sipCmnControl.h"
#include "sipCmnGeneric.h"
#include "sipCmnTraceAt.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#ifdef SIPCMN_HAVE_OP
#include "OpLog.h"
#include "OpTime.h"
#endif

namespace
{
constexpr const char* kSrc = "sipCmnFqdnUtils";
// A responsible-domain entry is at most this long (its 500-byte buffer).
constexpr std::size_t kMaxEntryLength = 499;
// Operator log of a bad responsible-domain entry.
constexpr int kBadDomainLogFacility = 15;
constexpr int kBadDomainLogSeverity = 2;
constexpr unsigned kBadDomainLogEvent = 2556724;
// Longest alias name in the dump file name ("ep.fqdn." + alias + ".result.txt" in 50 bytes).
constexpr std::size_t kMaxDumpAlias = 49 - (sizeof("ep.fqdn.") - 1) - (sizeof(".result.txt") - 1);

void lAddToMap(const std::string& domain, const std::string& ip1, const std::string& ip2)
{
    cSocketData rec;
    rec.setSlot(0, ip1.c_str(), 0);
    rec.m_count = 1;
    if (!ip2.empty())
    {
        rec.setSlot(1, ip2.c_str(), 0);
        rec.m_count = 2;
    }
    cFqdnMapLock lock;
    m_yocWildCardFqdns.emplace_back(domain, rec);
}

// The own-host test comes first: it is asked for every given address (and
// writes its line), a name of this system included, which the literal test
// then refuses.
bool isOwnLiteral(const std::string& ip)
{
    return !ip.empty() && sipCmnControl.isSameHostAsWiB(ip, "", false) && cMsgIPAddress::isValid(ip.c_str());
}

void reportBad(const std::string& domain, const std::string& ip1, const std::string& ip2)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Bad Quv/Sip/WildcardedResponsibleDomains. FQDN [%s] IP1[%s] IP2[%s]",
                    domain.c_str(), ip1.c_str(), ip2.c_str());
#ifdef SIPCMN_HAVE_OP
    OpLogReport("sipCmnFqdnUtils", __LINE__, kBadDomainLogFacility, kBadDomainLogSeverity, kBadDomainLogEvent,
                "Bad Quv/Sip/WildcardedResponsibleDomains. FQDN [%s] IP1[%s] IP2[%s]", domain.c_str(), ip1.c_str(),
                ip2.c_str());
#else
    (void)kBadDomainLogFacility;
    (void)kBadDomainLogSeverity;
    (void)kBadDomainLogEvent;
#endif
}

void lValidatedAndBuildFqdnMap(const std::string& domain, const std::string& ip1, const std::string& ip2)
{
    if (domain.empty() || ip1.empty())
        return;
    const bool ok1 = isOwnLiteral(ip1);
    const bool ok2 = isOwnLiteral(ip2);
    if (ok1 && (ok2 || ip2.empty()))
        lAddToMap(domain, ip1, ok2 ? ip2 : std::string());
    else if (ok1)
    {
        lAddToMap(domain, ip1, std::string());
        reportBad(domain, ip1, ip2);
    }
    else if (ok2)
    {
        lAddToMap(domain, ip2, std::string());
        reportBad(domain, ip1, ip2);
    }
    else
        reportBad(domain, ip1, ip2);
}

// One entry: domain ":A<" address1 [";" address2] ">".
void lParseThisEntry(const std::string& entry)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "fqdnEntry:[%s]", entry.c_str());
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos)
        return;
    std::string domain = entry.substr(0, colon);
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (domain.size() <= 3 || entry.find('.') == std::string::npos)
        return;
    if (entry.size() < colon + 3 || entry[colon + 1] != 'A' || entry[colon + 2] != '<')
        return;
    const std::size_t start = colon + 3;
    std::string ip1, ip2;
    const std::size_t semi = entry.find(';', start);
    if (semi != std::string::npos)
    {
        const std::size_t close = entry.find('>', semi + 1);
        if (close == std::string::npos)
            return;
        ip1 = entry.substr(start, semi - start);
        ip2 = entry.substr(semi + 1, close - semi - 1);
    }
    else
    {
        const std::size_t close = entry.find('>', start);
        if (close == std::string::npos)
            return;
        ip1 = entry.substr(start, close - start);
    }
    lValidatedAndBuildFqdnMap(domain, ip1, ip2);
}

// A piece longer than the entry buffer is skipped without a trace; every other
// piece is parsed, an empty one too (it writes its entry line and adds nothing).
void handleListEntry(const std::string& entry)
{
    if (entry.size() > kMaxEntryLength)
        return;
    lParseThisEntry(entry);
}

// Only a plain file name may come from the alias: no directory parts.
bool isSafeAliasName(const std::string& alias)
{
    if (alias.empty() || alias == "." || alias == "..")
        return false;
    return std::all_of(alias.begin(), alias.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
}

std::string timeText(uint32_t t)
{
#ifdef SIPCMN_HAVE_OP
    const char* text = wibCtime(static_cast<std::time_t>(t));
#else
    const std::time_t tt = static_cast<std::time_t>(t);
    const char* text = std::ctime(&tt);
#endif
    if (text == nullptr)
        return std::string();
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}
} // namespace

cYocWildCardFqdn::cYocWildCardFqdn(const std::string& domain, const cSocketData& data)
    : m_fqdn(domain), m_socketData(data)
{
    m_fqdnPtr = m_fqdn.c_str();
    m_fqdnLen = m_fqdn.size();
}

cYocWildCardFqdn::cYocWildCardFqdn(const cYocWildCardFqdn& other)
    : m_fqdn(other.m_fqdn), m_socketData(other.m_socketData)
{
    m_fqdnPtr = m_fqdn.c_str();
    m_fqdnLen = m_fqdn.size();
}

cYocWildCardFqdn& cYocWildCardFqdn::operator=(const cYocWildCardFqdn& other)
{
    if (this != &other)
    {
        m_fqdn = other.m_fqdn;
        m_socketData = other.m_socketData;
        m_fqdnPtr = m_fqdn.c_str();
        m_fqdnLen = m_fqdn.size();
    }
    return *this;
}

void buildLocalYocFqdnResolverMap(const std::string& value)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "buildLocalYocFqdnResolverMap");
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "new WildcardedResponsibleDomains:[%s]", value.c_str());
    {
        cFqdnMapLock lock;
        m_yocWildCardFqdns.clear();
    }
    if (value.empty())
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "buildLocalYocFqdnResolverMap");
        return;
    }
    std::size_t start = 0;
    for (std::size_t comma = value.find(','); comma != std::string::npos; comma = value.find(',', start))
    {
        handleListEntry(value.substr(start, comma - start));
        start = comma + 1;
    }
    // The text after the last comma is an entry only when there is one.
    if (start < value.size())
        handleListEntry(value.substr(start));

    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "following YOC local FQDNs will resolved to:");
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "[fqdn][fqdnLen] [no. IPs] [ip] [ip]");
    {
        cFqdnMapLock lock;
        for (const cYocWildCardFqdn& d : m_yocWildCardFqdns)
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "[%s][%d] [%d] [%s] [%s]", d.m_fqdn.c_str(),
                            static_cast<int>(d.m_fqdnLen), d.m_socketData.m_count, d.m_socketData.m_host1,
                            d.m_socketData.m_host2);
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "buildLocalYocFqdnResolverMap");
}

cSocketMap::~cSocketMap()
{
    for (auto& [key, rec] : m_map)
        delete rec;
    m_map.clear();
}

std::ostream& operator<<(std::ostream& os, const cSocketData& rec)
{
    for (int i = 0; i < rec.m_count && i < 2; ++i)
    {
        os << ' ' << rec.getHost(i);
        if (rec.getPort(i) != 0)
            os << ':' << rec.getPort(i);
        os << ' ';
    }
    const std::string t = timeText(rec.m_timeStamp);
    if (t.empty())
    {
        os.setstate(std::ios::failbit);
        return os;
    }
    return os << t;
}

std::ostream& operator<<(std::ostream& os, const cSocketMap& map)
{
    if (map.m_map.empty())
        return os;
    os << "-----------------\nSOCKET FQDN MAP\n-----------------\n";
    os << "fqdn                    host:port              timestamp\n";
    for (const auto& [key, rec] : map.m_map)
    {
        if (!os)
            return os;
        os << key << "   ";
        if (rec != nullptr)
            os << *rec;
        os << '\n';
    }
    os << '\n';
    os.flush();
    return os;
}

std::ostream& cSocketMap::print(std::ostream& os)
{
    cFqdnMapLock lock;
    return os << *this;
}

void cSocketMap::saveFile(const std::string& aliasName)
{
    const std::string alias = aliasName.substr(0, kMaxDumpAlias);
    if (!isSafeAliasName(alias))
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "saveFile: alias name refused as a file name");
        return;
    }
    const std::string path = vyt::logDir() + "/ep.fqdn." + alias + ".result.txt";
    std::ofstream out(path, std::ios::app);
    if (!out)
        return;
    print(out);
}

void applyFqdnResolutionSettings()
{
    buildLocalYocFqdnResolverMap(sipCmnControl.getWildcardedResponsibleDomains());
    const int32_t timeout = sipCmnControl.getBlacklistedFqdnTimeout();
    FQDNRES::FqdnResBlacklistModifier::setBlacklistTimeout(
        timeout < 0 ? FQDNRES::FQDNRES_DEFAULT_BLACKLIST_TIMEOUT : static_cast<unsigned>(timeout));
}

void dumpFqdnCache() { m_socketData.saveFile(sipCmnControl.getOwnAliasName()); }
