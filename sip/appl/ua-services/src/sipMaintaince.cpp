// Endpoint audits asked of the provisioning registrar group.
#include "sipMaintaince.h"

#include "headerFields.h"
#include "QuvVytCom.h"
#include "VytCom.h"
#include "VytTypes.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "cMsgIPAddress.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTxUtils.h"
#include "sipContact.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipTempUriData.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <list>

namespace
{
const char* const XDM_REG_GROUP = "XdmRegGroup";

// Transport code of the provisioning records: TCP 2, TLS 4, else 1.
int32_t xdmTransport(transportType_t transport)
{
    switch (transport)
    {
    case WIB_TT_TCP: return 2;
    case WIB_TT_TLS: return 4;
    default: return 1;
    }
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Attribute bits of the endpoint data read by the audit.
constexpr uint32_t kAudDoNotAudit = 0x800000;  // third word
constexpr uint32_t kAudVip = 0x8000;           // third word
constexpr uint32_t kAudUserPart = 0x800;       // second word
constexpr uint32_t kAudBypassable = 0x40;      // first word of a chain member
constexpr uint32_t kAudInaccessible = 0x20;    // first word (state) of a chain member
constexpr uint32_t kAudInaccBypass = 0x400000; // first word of a chain member
// Route-information flag byte: the proxy may be bypassed.
constexpr int kAudRouteBypass = 0x40;

transportType_t audTransportOfCode(int32_t code)
{
    return code == 2 ? WIB_TT_TCP : code == 4 ? WIB_TT_TLS : WIB_TT_UDP;
}

std::string audText(const unsigned char* p, int at, int width)
{
    const auto* t = reinterpret_cast<const char*>(p + at);
    return std::string(t, strnlen(t, static_cast<std::size_t>(width)));
}

int32_t audWord(const unsigned char* p, int at)
{
    int32_t v = 0;
    std::memcpy(&v, p + at, 4);
    return v;
}

void audPut(unsigned char* p, int at, int32_t v)
{
    std::memcpy(p + at, &v, 4);
}

void audPutText(unsigned char* p, int at, int width, const std::string& text)
{
    std::memcpy(p + at, text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(width - 1)));
}

// Instance code of this process in an answer: 1 for keys 11 and 22, 2 for
// 12 and 21, 0 otherwise.
int32_t audInstanceCode()
{
    switch (gUagateKey)
    {
    case 11: case 22: return 1;
    case 12: case 21: return 2;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Invalid gUagateKey value %d",
                  static_cast<int>(gUagateKey));
        return 0;
    }
}

int audSend(const char* to, unsigned char* body)
{
    VytComMsg_t msg{SIPQ_PRM_MSG, VYT_COM_MSG_VERSION, prmmsg::SIZE, body};
    return QuvVytComSendMessage(to, &msg, 2, 0);
}

void audRouteFromContact(sipRouteInfo& route, const cSipContact& c)
{
    route.host = c.m_host;
    route.port = static_cast<uint16_t>(c.m_port);
    route.connHdl.m_connId = c.m_connId;
    route.connHdl.m_connPath = c.m_connPath;
    route.connHdl.m_server2server = c.m_server2server;
    route.transportType = xlaTransport2ttudTransport(c.m_contactAttr);
    route.contactAttr = c.m_contactAttr;
}
} // namespace

void cSipAuditEpApp::sipSendAuditRequestToXdm(const char* dn, const char* host, unsigned int epId,
                                              unsigned short port, transportType_t transport,
                                              XdmEndpointAuditType kind, const sSipParentAuditInfo* parent)
{
    SIP_TRACE(SIP_TRC_INFO, "sipSendAuditRequestToXdm:  Dn: %s, Host: %s, port: %d, epId: %d, Audit type: %d", orEmpty(dn), orEmpty(host), port, static_cast<int>(epId), static_cast<int>(kind));
    if (host == nullptr || epId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Host or epid were invalid.");
        return;
    }
    if ((kind == ONDEMAND_AUDIT || kind == SCHEDULED_AUDIT || kind == IMMEDIATE_AUDIT) &&
        (dn == nullptr || dn[0] == '\0'))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Dn is invalid.");
        return;
    }
    XdmEndpointAuditInfo_t parentInfo;
    if (parent != nullptr)
    {
        parentInfo.set(parent->m_auditType, parent->m_epId, parent->m_dn, parent->m_host, parent->m_port,
                       parent->m_transport, 0);
        SIP_TRACE(SIP_TRC_INFO,
                  "sipSendAuditRequestToXdm: Parent Dn: %s, Parent Host/port: %s:%d, Parent epId: %d, Parent "
                  "Audit type: %d", parent->m_dn, parent->m_host, parent->m_port, parent->m_epId, static_cast<int>(parent->m_auditType));
    }
    XdmEndpointAuditRequest_t request;
    const char* alias = kind == TEST_AUDIT_CHAIN ? nullptr : sipCmnControl.getOwnAliasName().c_str();
    request.set(kind, static_cast<int32_t>(epId), dn, host, port, xdmTransport(transport), alias, parentInfo, 0,
                false);
    unsigned char image[XdmEndpointAuditRequest_t::IMAGE_SIZE];
    request.image(image, XdmEndpointAuditRequest_t::IMAGE_SIZE);
    VytComMsg_t msg{SIP_XDM_ENDPOINT_AUDIT_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(image)), image};
    if (QuvVytComSendMessage(XDM_REG_GROUP, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Fail to send msg to XDM, errorNo=%d", VytErrno);
}


// ---- the audit object ----------------------------------------------------------------

cSipAuditEpApp::cSipAuditEpApp()
{
    m_stateTime = g_sip_time;
}

cSipAuditEpApp::cSipAuditEpApp(const unsigned char* p)
{
    m_stateTime = g_sip_time;
    m_dn = audText(p, prmmsg::DN, prmmsg::DN_LEN);
    m_host = audText(p, prmmsg::HOST, prmmsg::HOST_LEN);
    m_port = audWord(p, prmmsg::PORT);
    m_epId = static_cast<unsigned>(audWord(p, prmmsg::EP_ID));
    m_auditType = audWord(p, prmmsg::AUDIT_TYPE);
    m_transport = audTransportOfCode(audWord(p, prmmsg::TRANSPORT));
    m_initiator = AUDIT_BY_PRM;
    m_parent.m_epId = audWord(p, prmmsg::PARENT_EP_ID);
    m_parent.m_auditType = static_cast<XdmEndpointAuditType>(audWord(p, prmmsg::PARENT_TYPE));
    int16_t parentTransport = 0;
    std::memcpy(&parentTransport, p + prmmsg::PARENT_TRANSPORT, 2);
    m_parent.m_transport = parentTransport;
    m_parent.m_port = static_cast<uint16_t>(audWord(p, prmmsg::PARENT_PORT));
    std::snprintf(m_parent.m_host, sizeof m_parent.m_host, "%s",
                  audText(p, prmmsg::PARENT_HOST, prmmsg::PARENT_HOST_LEN).c_str());
    std::snprintf(m_parent.m_dn, sizeof m_parent.m_dn, "%s", audText(p, prmmsg::PARENT_DN, prmmsg::PARENT_DN_LEN).c_str());
    SIP_TRACE(SIP_TRC_INFO,
              "audit object for endpoint %s at IP %s transport %d  port %d epid %d and audit type %d. Audit "
              "Parent: EP %d, aud. type %d, port %d,host %s", m_dn.c_str(), m_host.c_str(), static_cast<int>(m_transport), m_port,
              static_cast<int>(m_epId), m_auditType, m_parent.m_epId, static_cast<int>(m_parent.m_auditType),
              m_parent.m_port, m_parent.m_host);
}

cSipAuditEpApp::cSipAuditEpApp(const char* dn, const char* host, int port, transportType_t transport,
                               unsigned int epId, auditInitator initiator)
    : m_dn(orEmpty(dn)), m_host(orEmpty(host)), m_port(port), m_transport(transport), m_epId(epId),
      m_initiator(initiator)
{
    m_stateTime = g_sip_time;
    SIP_TRACE(SIP_TRC_INFO, "Created audit object for endpoint %s at IP address %s and port %d", m_dn.c_str(), m_host.c_str(), m_port);
}

cSipAuditEpApp::~cSipAuditEpApp()
{
    if (m_tx != nullptr)
        m_tx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
    m_tx = nullptr;
}

void cSipAuditEpApp::removeChild(cSipEventHandler* child)
{
    if (child == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipAuditEpApp::removeChild NULL pointer");
        return;
    }
    if (child->handlerType() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipAuditEpApp::removeChild: Anonymous type");
        return;
    }
    if (child == static_cast<cSipEventHandler*>(m_tx))
        m_tx = nullptr;
}

void handleAuditEndpointRequest(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < prmmsg::SIZE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Wrong PRM Audit message type");
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(rec->pMsg);
    if (audWord(p, prmmsg::KIND) != PRM_AUDIT_REQUEST)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Wrong PRM Audit message type");
        return;
    }
    auto* app = new cSipAuditEpApp(p);
    if (app->startAudit(PRM_AUDIT_ACK) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Audit did not run; deleting cSipAuditEpApp");
        delete app;
    }
}

int cSipAuditEpApp::startAudit(ePRManagerMsgType type)
{
    // 1-2. The endpoint data.
    aliasList aliases;
    aliases.setAlias(0, m_dn.c_str());
    if (m_epId != 0)
        aliases.m_epId = static_cast<int32_t>(m_epId);
    else
    {
        const int port = m_port != 0 ? m_port : std::atoi(protocolDefaultPort(protocolString(m_transport)));
        int n = 1;
        if (sipCmnControl.auth().m_centralSbcSupport != 0)
            aliases.setAlias(n++, (m_host + ":" + std::to_string(port)).c_str());
        aliases.setAlias(n++, m_host.c_str());
        aliases.setAlias(n, (m_dn + "@" + m_host).c_str());
    }
    auto alias = [&aliases](int i) { return aliases.alias(i) != nullptr ? aliases.alias(i) : ""; };
    SIP_TRACE(SIP_TRC_INFO, "epid=[%d], First Alias=[%s], 2nd Alias=[%s], 3rd Alias=[%s], 4th=[%s]", static_cast<int>(m_epId), alias(0), alias(1), alias(2), alias(3));
    XLA::XlaEpInfoReplyMsg ep;
    if (getEpstateFromXLA(&aliases, ep, nullptr, false) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "getEpstateFromXLA failed; audit will not run");
        if (m_initiator == AUDIT_BY_PRM)
            sipSendPrmAuditResponse(PRM_AUDIT_ACK);
        return 1;
    }
    // 3. What the endpoint data say.
    m_epId = static_cast<unsigned>(ep.m_epId);
    const int epKind = ep.m_accountAuth == 1 ? 1 : 4;
    const bool subscriber = epKind == 1;
    const bool vip = (ep.m_attributes3 & kAudVip) != 0;
    const bool userAgent = sipEpIncludesUserAgent(ep);
    const bool userPart = (ep.m_attributes2 & kAudUserPart) != 0;
    // 4. Not to be audited.
    if (!subscriber && (ep.m_attributes3 & kAudDoNotAudit) != 0)
    {
        if (m_initiator == AUDIT_BY_PRM)
        {
            SIP_TRACE(SIP_TRC_INFO, "PRM: XLA_EPATTR3_DO_NOT_AUDIT_ENDPOINT attr set; EP %s will not be audited", m_dn.c_str());
            sipSendPrmAuditResponse(PRM_AUDIT_ACK);
        }
        else
            SIP_TRACE(SIP_TRC_INFO,
                      "UAGATE: XLA_EPATTR3_DO_NOT_AUDIT_ENDPOINT attr set; EP %s will not be audited", m_dn.c_str());
        return 1;
    }
    // 5. Target and route.
    sipRouteInfo route;
    route.host = m_host;
    route.port = static_cast<uint16_t>(m_port);
    route.transportType = m_transport;
    std::vector<std::string> routeList;
    SIP_TRACE(SIP_TRC_INFO, "startAudit calling getContactFromList User %s Host %s Port %d", m_dn.c_str(), m_host.c_str(), m_port);
    cSipContact contact;
    int found = 0;
    unsigned assocEpId = static_cast<unsigned>(ep.m_associatedEpId);
    if (subscriber)
    {
        found = getContactFromList(m_dn.c_str(), m_host.c_str(), m_port, true, contact, false, 0,
                                   static_cast<int32_t>(m_epId));
        if (found == 0)
        {
            audRouteFromContact(route, contact);
            assocEpId = static_cast<unsigned>(contact.m_assocEpId);
            cSipContactList entry;
            entry.m_contact = contact;
            std::list<std::string> routes;
            bool proxy = false;
            bool allowed = true;
            if (routeThruProxy(&entry, false, route, proxy, false, 0, routes, allowed, nullptr))
            {
                routeList.assign(routes.begin(), routes.end());
                SIP_TRACE(SIP_TRC_INFO, "startAudit using proxy subscriber - host %s port %d", route.host.c_str(), route.port);
            }
            else if (proxy && (route.attr & kAudRouteBypass) == 0 && m_auditType != SIP_TEST_AUDIT_3)
            {
                if (m_initiator == AUDIT_BY_PRM)
                    sipSendPrmAuditResponse(PRM_AUDIT_NACK);
                return 1;
            }
        }
    }
    else
    {
        found = getContactFromList(m_host.c_str(), m_host.c_str(), m_port, m_epId == 0, contact, false, 0,
                                   static_cast<int32_t>(m_epId));
        if (found == 0)
        {
            audRouteFromContact(route, contact);
            SIP_TRACE(SIP_TRC_INFO, "Connection handler 0x%x-%d and port %d for Endpoint Audit.", static_cast<unsigned>(route.connHdl.m_connId), route.connHdl.m_connPath,
                      route.port);
        }
        sTempUriData work;
        if (!sipSetupProxyRoutingData4GW(ep, &work) && work.m_routeViaProxy)
        {
            routeList.assign(work.m_routes.begin(), work.m_routes.end());
            route.host = work.m_targetHost;
            route.transportType = work.m_transportType;
            route.connHdl = work.m_connHdl;
            route.port = work.m_targetPort;
            SIP_TRACE(SIP_TRC_INFO,
                      "Routing data. connection handler: 0x%x-%d, host: %s, port: %d, transport: %d.", static_cast<unsigned>(route.connHdl.m_connId),
                      route.connHdl.m_connPath, route.host.c_str(), route.port, route.transportType);
        }
    }
    if (found == 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "getContactFromList failed to find contact; audit will not run");
        if (m_initiator == AUDIT_BY_PRM)
            sipSendPrmAuditResponse(PRM_AUDIT_NACK);
        return 1;
    }
    if (route.transportType == 3)
        route.transportType = m_transport;
    // 6. The audit type.
    SIP_TRACE(SIP_TRC_INFO, "Audit Type is %d for EP %d. Parent Audit EP is %d",
              m_auditType, static_cast<int>(m_epId), m_parent.m_epId);
    const bool ownParent = static_cast<int32_t>(m_epId) == m_parent.m_epId;
    const bool testAudit = m_auditType == SIP_TEST_AUDIT_1 || m_auditType == SIP_TEST_AUDIT_2 ||
                           m_auditType == SIP_TEST_AUDIT_3;
    if (testAudit && !ownParent && !(m_auditType == SIP_TEST_AUDIT_1 && m_parent.m_epId != 0))
    {
        std::vector<unsigned> candidates;
        if (!getEndpointsCandidatesForTestAudits(assocEpId, candidates, m_auditType))
        {
            sipSendPrmAuditResponse(PRM_AUDIT_NACK);
            return 1;
        }
        if (!candidates.empty())
        {
            const unsigned first = candidates.back();
            sipRouteInfo member;
            getProxyInfo(first, member);
            m_parent.m_epId = static_cast<int32_t>(m_epId);
            m_parent.m_auditType = static_cast<XdmEndpointAuditType>(m_auditType);
            m_parent.m_transport = xdmTransport(m_transport);
            m_parent.m_port = static_cast<uint16_t>(m_port);
            std::snprintf(m_parent.m_host, sizeof m_parent.m_host, "%s", m_host.c_str());
            std::snprintf(m_parent.m_dn, sizeof m_parent.m_dn, "%s", m_dn.c_str());
            SIP_TRACE(SIP_TRC_INFO, "Request audit for first EP %d in the Path to Target EP %d", static_cast<int>(first), static_cast<int>(m_epId));
            sipSendAuditRequestToXdm(nullptr, member.host.c_str(), first, member.port,
                                     static_cast<transportType_t>(member.transportType == 3 ? 0 : member.transportType),
                                     TEST_AUDIT_TRYING, &m_parent);
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "No auditable Endpoints in the Path to Target EP %d", static_cast<int>(m_epId));
        return sendOptions(route, epKind, routeList, vip, userAgent, userPart);
    }
    if (ownParent)
    {
        // 7. The target of a test audit, after its chain.
        if (type == PRM_AUDIT_NACK)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Cancel Parent Audit Request Type %d for EP %d and re-queue to avoid race conditions", m_auditType, static_cast<int>(m_epId));
            const int32_t cancel = m_auditType == SIP_TEST_AUDIT_2 ? SIP_TEST_AUDIT_2
                                   : m_auditType == SIP_TEST_AUDIT_3 ? SIP_TEST_AUDIT_3
                                                                     : SIP_TEST_AUDIT_1;
            const XdmEndpointAuditType chain = m_auditType == SIP_TEST_AUDIT_2   ? TEST_AUDIT_PROCEEDING
                                               : m_auditType == SIP_TEST_AUDIT_3 ? TEST_AUDIT_CHAIN
                                                                                 : TEST_AUDIT_TRYING;
            sipSendAuditRequestToXdm(nullptr, m_host.c_str(), m_epId, static_cast<unsigned short>(m_port), m_transport,
                                     static_cast<XdmEndpointAuditType>(cancel), nullptr);
            sipSendAuditRequestToXdm(nullptr, m_host.c_str(), m_epId, static_cast<unsigned short>(m_port), m_transport,
                                     chain, &m_parent);
            return 1;
        }
    }
    // 8.
    return sendOptions(route, epKind, routeList, vip, userAgent, userPart);
}

int cSipAuditEpApp::sendOptions(const sipRouteInfo& route, int epKind, const std::vector<std::string>& routes,
                                bool vip, bool userAgent, bool userPart)
{
    std::string user;
    if (epKind == 1 || (!m_dn.empty() && userPart))
        user = m_dn;
    char callId[129] = {};
    getNewCallId(callId, sizeof callId);
    std::string tag;
    getNewTag(tag);
    const XLA::ContactAddrType addrType = getContactTypeForHost(route.host.c_str(), true);
    const transportType_t transport = static_cast<transportType_t>(route.transportType);
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId, nullptr, "OPTIONS", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  Abandoned startAudit.");
        return 1;
    }
    auto* msg = new cSipMsg();
    msg->m_host = route.host;
    msg->m_port = route.port;
    msg->m_transportType = transport;
    msg->m_connHdl = route.connHdl;
    msg->m_xlaAddrType = addrType;
    tx->m_txType = SIP_TX_NONINV_CLIENT;
    tx->m_connHdl = route.connHdl;
    tx->m_transportType = transport;
    tx->m_parent.Set(this);
    m_tx = tx;
    tx->m_extraReport = vip;
    tx->setRemoteTarget(false, user.c_str(), route.host.c_str(), route.port);
    tx->m_nonInvTimer = sipControl.m_start.timerAs;

    const char* own = sipCmnControl.getIpAddrDotted(route.connHdl, addrType == XLA::CONTACT_ADDR_IPV6
                                                                       ? addrType
                                                                       : XLA::CONTACT_ADDR_IPV4);
    const std::string ownAddr = own != nullptr ? own : "";
    const bool secure = transport == WIB_TT_TLS;
    // The request line, the route, then the headers in the order an audit
    // writes them; the Via last.
    msg->sipSetRequestLine("OPTIONS", secure, user.c_str(), route.host.c_str(), route.port, transport);
    if (!routes.empty())
        sipAddLooseRoute2ClientSideRequest(msg, std::list<std::string>(routes.begin(), routes.end()), true);
    msg->sipAddCallIdHeader(callId);
    msg->sipAddCSeq("OPTIONS", 1);
    const std::string to = std::string("To: <") + (secure ? "sips:" : "sip:") + (user.empty() ? "" : user + "@") +
                           route.host + (route.port != 0 ? ":" + std::to_string(route.port) : "") + ">\r\n";
    msg->sipAddToHeader(to.c_str(), to.size());
    msg->sipAddFromHeader(false, m_dn.c_str(), ownAddr.c_str(), tag.c_str());
    if (userAgent)
    {
        const std::string& version = sipCmnControl.getSoftwareVersion();
        if (sipControl.m_includeYocUserAgentVersionInfo)
            SIP_TRACE(SIP_TRC_INFO, "software version %s", version.c_str());
        msg->sipAddUserAgent(sipUserAgentValue(version).c_str());
    }
    msg->sipAddContentLength(0, true);
    msg->sipAddMaxForward(70);
    const XLA::ContactAddrType viaType = msg->viaAddrType();
    const std::string viaPort = transport == WIB_TT_UDP || transport == WIB_TT_TCP
                                    ? std::to_string(sipCmnControl.getSipPort(0))
                                    : protocolDefaultPort(transport, route.connHdl.m_server2server, viaType);
    const char* viaHost = sipCmnControl.getIpAddrDotted(route.connHdl, viaType);
    msg->sipAddVIA(protocolString(transport), viaHost != nullptr ? viaHost : "", viaPort, tx->m_branch, 0,
                   msg->m_viaSpamParams);
    msg->ensure2CRLF();
    msg->m_msgId = SIP_MSG_TYPE_OPTIONS;
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg, nullptr);
    return 0;
}

int cSipAuditEpApp::process_event(cSipEvent& event)
{
    m_stateTime = g_sip_time;
    const int32_t id = event.m_eventId;
    ePRManagerMsgType kind = PRM_AUDIT_NACK;
    if (id >= cSipEvent::e1XXResponse && id <= cSipEvent::e6XXResponse)
    {
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        const int code = rec != nullptr && rec->pSipObject != nullptr ? rec->pSipObject->getStatusCode() : 0;
        kind = (code == 404 || code == 408 || code == 500 || code == 503 || code == 504) ? PRM_AUDIT_NACK
                                                                                          : PRM_AUDIT_ACK;
    }
    else
    {
        if (id == cSipEvent::eTxTimeout && !cMsgIPAddress::isValid(m_host.c_str()))
        {
            SIP_TRACE(SIP_TRC_INFO, "Transaction timeout toward FQDN. Removing FQDN from map.");
            dropFqdnFromMap(m_host.c_str());
        }
        if (sipControl.m_closeConnectionOnTcpTimeout && m_transport == WIB_TT_TCP && m_tx != nullptr &&
            m_tx->m_connHdl.m_connId != -1)
        {
            cMsgIPAddress far;
            far.setIPAddress(m_tx->m_targetHost);
            sipSendTtudCloseConnection(far, m_tx->m_targetPort, m_tx->m_connHdl, 0, false);
        }
    }
    sipSendPrmAuditResponse(kind);
    SIP_TRACE(SIP_TRC_INFO, "Removing transaction parent");
    delete this;
    return 0;
}

void cSipAuditEpApp::sipSendPrmAuditResponse(ePRManagerMsgType kind)
{
    SIP_TRACE(SIP_TRC_INFO, "sipSendPrmAuditResponse:  Building Audit %s for DN %s, EP %d, address %s, port %d", kind == PRM_AUDIT_ACK ? "ACK" : "NACK", m_dn.c_str(), static_cast<int>(m_epId),
              m_host.c_str(), m_port);
    unsigned char body[prmmsg::SIZE] = {};
    audPut(body, prmmsg::KIND, kind);
    audPut(body, prmmsg::INSTANCE, audInstanceCode());
    audPut(body, prmmsg::AUDIT_TYPE, m_auditType);
    audPut(body, prmmsg::EP_ID, static_cast<int32_t>(m_epId));
    audPutText(body, prmmsg::DN, prmmsg::DN_LEN, m_dn);
    audPutText(body, prmmsg::HOST, prmmsg::HOST_LEN, m_host);
    audPut(body, prmmsg::PORT, m_port);
    audPut(body, prmmsg::TRANSPORT, xdmTransport(m_transport));
    audPutText(body, prmmsg::SENDER, prmmsg::SENDER_LEN, sipCmnControl.getOwnAliasName());
    audPut(body, prmmsg::PARENT_EP_ID, m_parent.m_epId);
    if (m_initiator == AUDIT_BY_PRM)
    {
        if (kind == PRM_AUDIT_NACK && m_parent.m_epId != 0 && audSend(SIP_XDM_REG_GROUP, body) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "Fail to send msg to XDM, errorNo=%d",
                      VytErrno);
        if (audSend(SIP_PRM_ALIAS, body) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "Fail to send msg to PRM, errorNo=%d",
                      VytErrno);
    }
    else if (audSend(SIP_XDM_REG_GROUP, body) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Fail to send msg to XDM, errorNo=%d",
                  VytErrno);
    // A chain member's audit goes on with the next member or the target.
    if (m_parent.m_epId == 0 || m_parent.m_epId == static_cast<int32_t>(m_epId))
        return;
    if (kind == PRM_AUDIT_ACK)
    {
        sipSendNextChildAuditRequest(m_epId, kind);
        return;
    }
    XLA::EndpointData member;
    if (getEPdataEPID(static_cast<int>(m_epId), member) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT retrieve parent info epId %d is not present in the XLA database", m_parent.m_epId);
        return;
    }
    if ((member.m_attributes & kAudBypassable) != 0)
    {
        sipSendNextChildAuditRequest(m_epId, kind);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "Unresponsive not bypassable proxy: NACK Parent Audit type %d for parent EP %d", static_cast<int>(m_parent.m_auditType), m_parent.m_epId);
    sendPRMNackForParentAudit();
}

void cSipAuditEpApp::sipSendNextChildAuditRequest(unsigned childEpId, ePRManagerMsgType kind)
{
    XLA::EndpointData parent;
    if (getEPdataEPID(m_parent.m_epId, parent) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT retrieve parent info epId %d is not present in the XLA database", m_parent.m_epId);
        return;
    }
    std::vector<unsigned> candidates;
    if (!getEndpointsCandidatesForTestAudits(static_cast<unsigned>(parent.m_associatedEpId), candidates,
                                             static_cast<int32_t>(m_parent.m_auditType)))
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "Unresponsive not bypassable proxy: NACK Parent Audit type %d for parent EP %d", static_cast<int>(m_parent.m_auditType), m_parent.m_epId);
        sendPRMNackForParentAudit();
        return;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i] == childEpId)
        {
            candidates.resize(i);
            break;
        }
    if (!candidates.empty())
    {
        const unsigned next = candidates.back();
        sipRouteInfo member;
        getProxyInfo(next, member);
        SIP_TRACE(SIP_TRC_INFO, "Sending next Child Audit for Host: %s, Port: %d, epId: %d", member.host.c_str(), member.port, static_cast<int>(next));
        sipSendAuditRequestToXdm(nullptr, member.host.c_str(), next, member.port,
                                 static_cast<transportType_t>(member.transportType == 3 ? 0 : member.transportType),
                                 TEST_AUDIT_TRYING, &m_parent);
        return;
    }
    auto* target = new cSipAuditEpApp(m_parent.m_dn, m_parent.m_host, m_parent.m_port,
                                      audTransportOfCode(m_parent.m_transport),
                                      static_cast<unsigned>(m_parent.m_epId), AUDIT_BY_PRM);
    target->m_auditType = static_cast<int32_t>(m_parent.m_auditType);
    target->m_parent = m_parent;
    target->m_parent.m_epId = m_parent.m_epId;
    SIP_TRACE(SIP_TRC_INFO, "Invoking startAudit for parent Audit Dn: %s, Host: %s, epId: %d", m_parent.m_dn, m_parent.m_host, m_parent.m_epId);
    if (target->startAudit(kind) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Audit did not run; deleting cSipAuditEpApp");
        delete target;
    }
}

void cSipAuditEpApp::sendPRMNackForParentAudit()
{
    unsigned char body[prmmsg::SIZE] = {};
    audPut(body, prmmsg::KIND, PRM_AUDIT_NACK);
    audPut(body, prmmsg::AUDIT_TYPE, static_cast<int32_t>(m_parent.m_auditType));
    audPut(body, prmmsg::EP_ID, m_parent.m_epId);
    audPutText(body, prmmsg::DN, prmmsg::DN_LEN, m_parent.m_dn);
    audPutText(body, prmmsg::HOST, prmmsg::HOST_LEN, m_parent.m_host);
    audPut(body, prmmsg::PORT, m_parent.m_port);
    audPut(body, prmmsg::TRANSPORT, m_parent.m_transport);
    audPutText(body, prmmsg::SENDER, prmmsg::SENDER_LEN, sipCmnControl.getOwnAliasName());
    if (audSend(SIP_PRM_ALIAS, body) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Fail to send msg to PRM, errorNo=%d",
                  VytErrno);
}

bool cSipAuditEpApp::getEndpointsCandidatesForTestAudits(unsigned startEpId, std::vector<unsigned>& out, int32_t type)
{
    unsigned current = startEpId;
    // A chain longer than the endpoints it could hold is a loop: stop.
    for (int guard = 0; current != 0 && guard < 64; ++guard)
    {
        sipRouteInfo member;
        XLA::EndpointData data;
        if (!getProxyInfo(current, member) || getEPdataEPID(static_cast<int>(current), data) != 0)
            return true;
        const unsigned next = static_cast<unsigned>(data.m_associatedEpId);
        if ((data.m_attributes3 & kAudDoNotAudit) != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "Associated EP is NOT auditable: Host: %s, Port: %d, epId: %d", member.host.c_str(), member.port, static_cast<int>(current));
        }
        else if (type == SIP_TEST_AUDIT_1 || type == SIP_TEST_AUDIT_2)
        {
            if ((data.m_attributes & kAudInaccessible) != 0)
            {
                if ((data.m_attributes & kAudInaccBypass) == 0)
                {
                    SIP_TRACE(SIP_TRC_INFO, "Can NOT bypass Inacc EP %d.",
                              static_cast<int>(current));
                    return false;
                }
                SIP_TRACE(SIP_TRC_INFO, "Skipping EP %d already in Inaccessible state", static_cast<int>(current));
            }
            else if (type == SIP_TEST_AUDIT_2 && next == 0)
                SIP_TRACE(SIP_TRC_INFO, "Skipping EP %d. First proxy is not audited for Test Audit type 2", static_cast<int>(current));
            else
            {
                SIP_TRACE(SIP_TRC_INFO, "Adding EP %d to candidates for audit. Next EP in chain is %d", static_cast<int>(current), static_cast<int>(next));
                out.push_back(current);
            }
        }
        else if (type == SIP_TEST_AUDIT_3)
            out.push_back(current);
        current = next;
    }
    return true;
}
