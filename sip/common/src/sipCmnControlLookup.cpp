// Own-host test and the health-check exemption of the settings object.
#include "sipCmnControl.h"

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
    auto isOwnAddress = [this](const cMsgIPAddress& a) {
        if (a.getIPAddressVersion() == IP_ADDRESS_VERSION_NONE)
            return false;
        for (int v = 0; v < 2; ++v)
        {
            const cMsgIPAddress* own[] = {&m_virtAddr[v], &m_s2sVirtAddr[v], &m_sipAddr[v], &m_s2sAddr[v],
                                          &m_nodePhyIpAddr[v]};
            for (const cMsgIPAddress* o : own)
                if (!o->isZero() && *o == a)
                    return true;
        }
        int32_t node = 0, ifType = 0;
        return m_nodeIfs.getNodeValues(a, node, ifType) || m_s2sIfs.getNodeValues(a, node, ifType);
    };

    cMsgIPAddress literal;
    literal.init();
    if (literal.setIPAddress(host.c_str()))
        return isOwnAddress(literal);

    // A name: one of the own names, ignoring case.
    if (!texts().ownHostName.empty() && strcasecmp(host.c_str(), texts().ownHostName.c_str()) == 0)
        return true;
    for (const std::string& srv : texts().dnsSrvNames)
        if (!srv.empty() && strcasecmp(host.c_str(), srv.c_str()) == 0)
            return true;
    if (!resolve)
        return false;

    cSocketData rec;
    if (sipGet_A_RecordsfromMap(host.c_str(), rec, requester) != 0)
        return false;
    for (int i = 0; i < rec.m_count && i < 2; ++i)
    {
        cMsgIPAddress a;
        a.init();
        if (a.setIPAddress(rec.getHost(i)) && isOwnAddress(a))
            return true;
    }
    return false;
}
