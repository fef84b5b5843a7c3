// Own-host test and the health-check exemption of the settings object.
#include "sipCmnControl.h"

#include "sipCmnContact.h"

#include "sipCmnFqdnUtils.h"
#include "sipCmnTraceAt.h"
#include "sipCmnUtils.h"

#include <strings.h>

namespace
{
constexpr const char* kSrc = "sipCmnControl";
}

bool cSipCmnControl::bypassDA(const char* dn) const { return isTCGDN(dn); }

bool cSipCmnControl::isSameHostAsWiB(const std::string& host, const char* requester, bool resolve) const
{
    if (host.empty())
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "isSameHostAsWiB: Invalid input parameter !");
        return false;
    }
    cMsgIPAddress literal;
    literal.init();
    literal.setIPAddress(host.c_str());
    const XLA::ContactAddrType type = versionToContactType(literal.getIPAddressVersion(), true, host);
    bool result = isSameHostAsWiB(host.c_str(), type, literal);

    // A name that is not one of the own names: its address records in the
    // local name map, each compared in turn.
    cSocketData rec;
    if (!result && type == XLA::CONTACT_ADDR_FQDN && resolve &&
        sipGet_A_RecordsfromMap(host.c_str(), rec, requester) == 0)
        for (int i = 0; i < rec.m_count && i < 2 && !result; ++i)
        {
            cMsgIPAddress a;
            a.init();
            if (!a.setIPAddress(rec.getHost(i)))
                continue;
            result = isSameHostAsWiB(rec.getHost(i), versionToContactType(a.getIPAddressVersion(), false, rec.getHost(i)), a);
        }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "isSameHostAsWiB: host [%s] AddrType [%d] result [%d]", host.c_str(),
                    static_cast<int>(type), result ? 1 : 0);
    return result;
}
