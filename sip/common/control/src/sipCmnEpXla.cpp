// Endpoint data, device prime addresses and contact connections from the
// translation data.
#include "sipCmnEpXla.h"

#include "XdmEndpointContact.h"
#include "XlaContactList.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTraceAt.h"

#include <cstring>
#include <memory>

namespace
{
const char* const SRC = "src/sipCmnUtils";
const char* const REQUESTER = "uagate11";
// Contacts of an endpoint that are looked at for a connection change.
constexpr int CONTACTS_EXAMINED = 5;

bool setAliasText(XLA::XlaAlias& alias, const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(XLA::XLA_MAX_ALIAS_LEN))
        return false;
    alias.m_kind = XLA::XLA_ALIAS_KIND_NAME;
    std::memcpy(alias.m_text, text.c_str(), text.size() + 1);
    return true;
}

int runQuery(XLA::XlaEpInfoReqMsg& req, XLA::XlaEpInfoReplyMsg& reply)
{
    std::strncpy(req.m_requester, REQUESTER, sizeof(req.m_requester) - 1);
    return (XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND) ? 0 : 1;
}
} // namespace

bool sipHostPrefixMatches(const char* host, const char* prefix)
{
    if (host == nullptr || prefix == nullptr || *prefix == '\0')
        return false;
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(host, prefix, n) != 0)
        return false;
    return host[n] == '\0' || host[n] == ':';
}

int getEpstateFromXLA(const std::string* aliases, int count, XLA::XlaEpInfoReplyMsg& reply)
{
    if (aliases == nullptr || count < 1)
        return 1;
    if (count > XLA::XLA_MAX_ALIASES)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Exception %s.", "too many aliases");
        return 1;
    }
    XLA::XlaEpInfoReqMsg req;
    for (int i = 0; i < count; ++i)
    {
        if (!setAliasText(req.m_aliases[req.m_numAliases], aliases[i]))
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Exception %s.", "alias too long");
            return 1;
        }
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Added alias %d [%s]", i, aliases[i].c_str());
        ++req.m_numAliases;
    }
    const int rc = runQuery(req, reply);
    if (rc == 0)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "xlaGetEpInfo returned epId: %d", reply.m_epId);
    else
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "xlaGetEpInfo returned the error code [%d]", reply.m_returnCode);
    return rc;
}

int sipGetEpInfoFromXla(std::string& user, std::string& secondAlias, int& responseCode, int& attributes, int& epId,
                        int& epProfileId, sEndpointConnectionInfo* info)
{
    // Search order 1: the first alias, then the second (no third alias).
    std::string aliases[2];
    int n = 0;
    if (!user.empty())
        aliases[n++] = user;
    if (!secondAlias.empty())
        aliases[n++] = secondAlias;
    XLA::XlaEpInfoReplyMsg reply;
    if (n == 0 || getEpstateFromXLA(aliases, n, reply) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "End point profile for:%s(/%s) is not present in XLA shared memory.",
                        user.c_str(), secondAlias.c_str());
        responseCode = 404;
        return 1;
    }
    epId = reply.m_epId;
    epProfileId = reply.m_epProfileId;
    attributes = static_cast<int>(reply.m_attributes);
    if (info != nullptr)
    {
        const cSipCmnControl& c = sipCmnControl;
        if (c.m_bestEffortSRTP)
            info->m_mikeySupport = reply.m_mikeySupport;
        if (c.m_bestEffortSRTPSDES)
            info->m_sdesSupport = reply.m_sdesSupport;
        if (c.m_anatSupport)
            info->m_anatSupport = reply.m_anat;
        if (c.m_iceInterworking)
            info->m_iceSupport = reply.m_ice;
        if (c.m_suppressDTLS)
            info->m_dtlsSupport = reply.m_dtls;
        if (c.getAsSipAppliance())
            info->m_aeiSupport = reply.m_aei;
        if (c.m_passiveForking)
            info->m_passiveForkingSupport = reply.m_passiveForkingSupport;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Provisioned Support: Mikey=%d, SDES=%d, ANAT=%d, ICE=%d, DTLS=%d, AEI=%d",
                        info->m_mikeySupport, info->m_sdesSupport, info->m_anatSupport, info->m_iceSupport,
                        info->m_dtlsSupport, info->m_aeiSupport);
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "epId=%d, epProfileId=%d, attrsFromXla=%d, attrs2=%d, attrs3=%d, attrs4=%d",
                    epId, epProfileId, attributes, static_cast<int>(reply.m_attributes2),
                    static_cast<int>(reply.m_attributes3), static_cast<int>(reply.m_attributes4));
    return 0;
}

int getPrimeAoRforDevice(std::string& deviceHost, int port, std::string& primeAoR, int& epProfileId, int& epId,
                         sEndpointConnectionInfo* info)
{
    XLA::XlaDevicePrimeAoRReplyMsg reply;
    if (XLA::xlaGetDevicePrimeAoR(deviceHost.c_str(), port, REQUESTER, reply) != 1 ||
        reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        primeAoR.clear();
        return 1;
    }
    primeAoR = reply.m_primeAoR;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "PrimeDN from XLA: %s", primeAoR.c_str());
    int code = 0;
    int attributes = 0;
    if (sipGetEpInfoFromXla(primeAoR, deviceHost, code, attributes, epId, epProfileId, info) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to get epProfileId ");
        return 1;
    }
    return 0;
}

int updateConnectionHandlerInXLA(unsigned epId, const char* host, int port, transportType_t transport,
                                 cConnHdl handle)
{
    XLA::XlaContactListReqMsg req;
    std::strncpy(req.m_requester, REQUESTER, sizeof(req.m_requester) - 1);
    req.m_epId = static_cast<int32_t>(epId);
    // Up to 300 contacts: not on the stack.
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    if (XLA::xlaGetContactList(req, *reply) != 1 || reply->m_returnCode != XLA::XLA_RC_FOUND ||
        reply->m_numContacts <= 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error can not access contacts for EpID:%d", static_cast<int>(epId));
        return 1;
    }
    const int examined = reply->m_numContacts < CONTACTS_EXAMINED ? reply->m_numContacts : CONTACTS_EXAMINED;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "SIP-ContactInfo::EpID:%d, contains:%d contacts.", static_cast<int>(epId),
                    examined);

    int32_t hdl = handle.m_connId;
    int32_t path = handle.m_connPath;
    if (static_cast<uint32_t>(hdl) == 0xFFFFFFFFu || transport == WIB_TT_UDP || transport == WIB_TT_TCP)
    {
        hdl = -1;
        path = 0;
        if (sipCmnControl.m_switchSourceIp)
        {
            std::string alias;
            cMsgIPAddress addr{};
            addr.init();
            sipCmnControl.getTtudAliasAndIP(handle, alias, addr, IP_ADDRESS_VERSION_4);
            const cSmNetworkInterfaces& set = handle.m_server2server ? sipCmnControl.server2serverInterfaces()
                                                                     : sipCmnControl.nodeInterfaces();
            int32_t node = 0;
            int32_t kind = 0;
            if (set.getNodeValues(addr, node, kind))
                path = kind;
        }
    }
    for (int i = 0; i < examined; ++i)
    {
        const XLA::XlaContact& c = reply->m_contacts[i];
        if (c.m_port != static_cast<uint16_t>(port) || !sipHostPrefixMatches(host, c.m_host))
            continue;
        XdmEndpointContact_t rec;
        rec.m_endpointId = static_cast<int32_t>(epId);
        rec.m_id = c.m_bindingId;
        rec.m_connectionPath = path;
        rec.m_connectionId = hdl;
        // The whole contact frame (1008 bytes) fits; a frame that left an
        // item out is not sent.
        unsigned char buffer[XdmEndpointContact_t::IMAGE_SIZE];
        int space = static_cast<int>(sizeof(buffer));
        bool complete = false;
        const int len = rec.encode(buffer, space, complete);
        if (!complete)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Contact change frame incomplete: %d", len);
        else if (sipSendVytMsgToXDM(buffer, len, SIP_XDM_CONTACT_CHANGE))
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Couldn't send VYT msg to XDM: %d", len);
        return 0;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error no matching contact entry found for %s:%d",
                    host != nullptr ? host : "", port);
    return 1;
}
