// Targets from the translation data without a received message: the gateway
// of an endpoint, the registered contact of an address of record at a host,
// the keyset mark of a number and the default port of a transport.
#include "XlaContactList.h"
#include "aliasList.h"
#include "sipCmnControl.h"
#include "sipConnHdl.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr uint32_t kKeysetAttr = 1u << 6;
// The registered contacts of an address of record asked for at most.
constexpr int kMaxListedContacts = 40;

// Hosts compare whole, names without regard to case: "10.0.0.1" is not
// "10.0.0.10".
bool sameHost(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

template <std::size_t N>
void copyText(char (&dst)[N], const char* src)
{
    const std::size_t n = ::strnlen(src, N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The registered contacts of an address of record: by the endpoint id when
// one is given (the thread's kept answers serve), else by the address of
// record as an alias. The library's result: 1 when the call ran (the list
// then holds its return code and contacts), else 0.
int contactListOf(const char* aor, int32_t epId, sSipContactList& list)
{
    if (epId != 0)
    {
        if (sipContactListOf(epId, list))
            return 1;
        list.m_returnCode = XLA::XLA_RC_ERROR;
        return 0;
    }
    list = sSipContactList{};
    list.m_returnCode = XLA::XLA_RC_ERROR;
    XLA::XlaContactListReqMsg req;
    copyText(req.m_requester, "uagate11");
    req.m_numAliases = 1;
    req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
    copyText(req.m_aliases[0].m_text, aor);
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1)
        return 0;
    list.m_returnCode = reply.m_returnCode;
    list.m_count = reply.m_numContacts < 0 ? 0
                   : reply.m_numContacts > XLA::XLA_MAX_CONTACTS ? XLA::XLA_MAX_CONTACTS
                                                                 : reply.m_numContacts;
    list.m_contacts = reply.m_contacts;
    return 1;
}
}  // namespace

int getProtocolPort(const char* transport)
{
    if (transport == nullptr || transport[0] == '\0')
        return 0;
    return strcasecmp(transport, "TLS") == 0 ? 5061 : 5060;
}

int sipGetGateway(int32_t epId, cSipContext* ctx, char* host, std::size_t hostSize, int32_t& port,
                  uint32_t& transport, cConnHdl& conn, XLA::XlaEpInfoReplyMsg& reply, uint32_t& contactAttr)
{
    contactAttr = 0;
    if (epId < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Invalid m_endpointId=%d in UceSetupData", epId);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "sipGetGateway(): m_endpointId=%d from acar", epId);
    cSipContact contacts[SIP_MAX_ROUTING_CONTACTS];
    for (cSipContact& c : contacts)
        c.m_connPath = cConnHdl::defConnPath;
    int count = 0;
    if (sipGetRoutingInformationFromXla(epId, contacts, count) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Failure to get routing info for:%d.", epId);
        return 1;
    }
    conn.m_connId = contacts[0].m_connId;
    conn.m_connPath = contacts[0].m_connPath;
    conn.m_server2server = contacts[0].m_server2server;
    contactAttr = contacts[0].m_contactAttr;
    aliasList list;
    list.setAlias(0, "");
    list.m_epId = epId;
    if (getEpstateFromXLA(&list, reply, ctx, false) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:EpId:%d, is not present in the XLA shared memory.", epId);
        return 1;
    }
    transport = reply.m_attributes;
    SIP_TRACE(SIP_TRC_DETAIL, "Transport type (hex): %x", transport);
    if (count > 0)
    {
        const std::size_t len = ::strnlen(contacts[0].m_host, sizeof contacts[0].m_host);
        if (len > 128 || host == nullptr || hostSize == 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:Host Length too long:%d", static_cast<int>(len));
            return 1;
        }
        const std::size_t n = len < hostSize - 1 ? len : hostSize - 1;
        std::memcpy(host, contacts[0].m_host, n);
        host[n] = '\0';
        port = contacts[0].m_port;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "ipAddr: %s, port: %d", host != nullptr ? host : "", port);
    return 0;
}

int getContactFromList(const char* aor, const char* targetHost, int targetPort, bool comparePort, cSipContact& out,
                       bool traced, uint32_t traceId, int32_t epId)
{
    if (aor == nullptr || aor[0] == '\0' || targetHost == nullptr || targetHost[0] == '\0')
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "getContactFromList: either no target host, or, not prime AOR");
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "getContactFromList: AOR = %s Host = %s Port = %d", aor,
                   targetHost, targetPort);
    // The contact list first, then the endpoint data: an address of record
    // or endpoint id the translation data do not know has no contacts.
    sSipContactList list;
    const int ran = contactListOf(aor, epId, list);
    if (ran != 1 || list.m_returnCode != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "getContactFromList: XLA call Failed - ret_val %d return code %d",
                       ran, list.m_returnCode);
        return 1;
    }
    if (list.m_count <= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "getContactFromList: replyMsg.contactList.isEmpty()");
        return 1;
    }
    XLA::EndpointData data;
    const std::string aorText(aor);
    const int rc = epId == 0 ? getEPdataSIPURL(&aorText, 1, data) : getEPdataEPID(epId, data);
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "failed to get EndPoint data for epId: %d primeAor: %s ", epId,
                       aor);
        return rc;
    }
    const int n = list.m_count < kMaxListedContacts ? list.m_count : kMaxListedContacts;
    for (int i = 0; i < n; ++i)
    {
        const XLA::XlaContact& c = list.m_contacts[i];
        char host[XLA::XLA_CONTACT_HOST_SIZE];
        copyText(host, c.m_host);
        if (!sameHost(host, targetHost))
            continue;
        if (comparePort && c.m_port != targetPort)
        {
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "getContactFromList: targetPort not found");
            continue;
        }
        // Server-to-server: the endpoint as a whole, or this contact row.
        const bool server2server =
            isServer2ServerEndpoint(data) || (c.m_contactAttrs & XLA::XLA_CONTACT_ATTR_MTLS) != 0;
        if (server2server)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "EP is a server2server");
        copyText(out.m_host, host);
        out.m_port = c.m_port;
        copyText(out.m_contactUri, c.m_contactUri);
        out.m_connId = c.m_connId;
        out.m_connPath = c.m_connPath > 3 || c.m_connPath < 0 ? 0 : c.m_connPath;
        // Without a connection the default path serves, unless the node
        // signals over a second network: then the provisioned path says which.
        if (c.m_connId == -1 && !sipCmnControl.m_switchSourceIp)
            out.m_connPath = cConnHdl::defConnPath;
        out.m_server2server = server2server;
        out.m_contactAttr = c.m_contactAttrs;
        out.m_assocEpId = c.m_associatedEpId;
        // The endpoint the binding belongs to: a dialog made for this contact
        // reads its endpoint's media settings by it.
        out.m_epId = c.m_epId;
        copyText(out.m_locationDomain, c.m_locationDomain);
        out.m_srtpMode = c.m_srtpMode;
        out.m_value1 = c.m_value1;
        out.m_value2 = c.m_value2;
        out.m_sipUaForkingSupport = c.m_sipUaForkingSupport;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "getContactFromList: Matching Contact Found - index %d assocEpId %d, epId %d, Alias %s", i,
                       c.m_associatedEpId, data.m_epId, aor);
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                   "getContactFromList: failed to find either contact in contact list or Endpoint Data in XLA");
    return 1;
}

bool isKeysetNumber(const char* number)
{
    aliasList list;
    list.setAlias(0, number != nullptr ? number : "");
    list.setAlias(1, sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4).c_str());
    list.m_searchOrder = 1;
    XLA::XlaEpInfoReplyMsg reply;
    if (getEpstateFromXLA(&list, reply, nullptr, false) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "End point profile for:%s is not presnet in XDM shared memory.",
                  number != nullptr ? number : "");
        return false;
    }
    return (reply.m_attributes & kKeysetAttr) != 0;
}
