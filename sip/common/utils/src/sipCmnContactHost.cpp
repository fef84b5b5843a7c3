// Address type of a host that may need a name look-up, and the own-host
// test answered like a text comparison.
#include "sipCmnContact.h"

#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTraceAt.h"

namespace
{
const char* const SRC = "src/sipCmnContact";
} // namespace

XLA::ContactAddrType getContactTypeForHost(const char* host, bool srvAllowed)
{
    if (host == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "getContactTypeForHost: Return defaut addrType [%d]",
                        static_cast<int>(XLA::CONTACT_ADDR_IPV4));
        return XLA::CONTACT_ADDR_IPV4;
    }
    XLA::ContactAddrType type;
    const eIPAddressVersion version = cMsgIPAddress::getIPAddressVersion(host);
    if (version != IP_ADDRESS_VERSION_NONE)
        type = versionToContactType(version, srvAllowed, host);
    else if (srvAllowed && sipCmnControl.isOwnHostNameMode() && !sipCmnControl.getOwnHostName().empty())
        type = versionToContactType(IP_ADDRESS_VERSION_NONE, true, host);  // 4 or 1, no look-up
    else
    {
        cSocketData records;
        if (sipGet_A_RecordsfromMap(host, records, "getContactTypeForHost") != 0 || records.m_count < 1)
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "getContactTypeForHost: FQDN Lookup failed.");
            return XLA::CONTACT_ADDR_IPV4;
        }
        const char* first = records.getHost(0);
        type = versionToContactType(cMsgIPAddress::getIPAddressVersion(first), false, first);
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO,
                        "getContactTypeForHost: Host [%s] FQDN Lookup result [%s], return addrType [%d]", host,
                        first, static_cast<int>(type));
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "getContactTypeForHost: Host [%s] return addrType [%d]", host,
                    static_cast<int>(type));
    return type;
}

bool cSipCmnControl::sipCompareOwnIPwithHost(const std::string& host) const
{
    return !isSameHostAsWiB(host, "", true);
}

std::string sipUriHost(const std::string& host)
{
    return !host.empty() && host.front() != '[' && cMsgIPAddress::isIPv6(host.c_str()) ? "[" + host + "]" : host;
}
