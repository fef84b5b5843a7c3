// The builder of the client SUBSCRIBEs of the emergency state client
// applications.
#include "sipSubscribeNotifyBuilder.h"

#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "sipBaseAppl.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipShmPtr.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "uriOffsets.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Contact-address types of getContactTypeForHost.
constexpr int32_t kSnbAddrHostName = 1;
constexpr int32_t kSnbAddrIpv4 = 2;
constexpr int32_t kSnbAddrIpv6 = 3;
constexpr int32_t kSnbAddrSrv = 4;

bool snbParses(const std::string& uri)
{
    sUriOffsets offsets{};
    return parseNameAddr2Offsets(uri.c_str(), static_cast<int>(uri.size()), offsets) == 0;
}

} // namespace

SubscribeNotifyBuilder::SubscribeNotifyBuilder(cSipSubscribeNotifyAppl* application, int kind)
    : m_application(application), m_kind(kind)
{
}

void SubscribeNotifyBuilder::setSubscribeNotifyBuilderParameters(const char* event, int duration, const char* accept,
                                                                 std::string epName, std::string host, uint16_t port,
                                                                 std::string protocol, uint32_t epId, std::string name,
                                                                 std::string& extraHeaders)
{
    m_event = event != nullptr ? event : "";
    m_duration = duration;
    m_accept = accept != nullptr ? accept : "";
    m_epName = std::move(epName);
    m_host = std::move(host);
    m_port = port;
    m_protocol = std::move(protocol);
    m_epId = epId;
    m_name += name;
    m_headers = extraHeaders;
}

cSubscription* SubscribeNotifyBuilder::findSubInSubscribeNotifyApplList()
{
    if (m_application == nullptr)
        return nullptr;
    cDynShmLinkedList<cSubscription>* list = &m_application->m_subscriptionList;
    if (m_kind == 3)
        return cSubscription::findSubByEpAddr(m_host.c_str(), m_port, list);
    if (m_kind == 4 || m_kind == 6)
        return cSubscription::findSubByEpAddrAndQueueUri(m_host.c_str(), m_port, m_name, list);
    return nullptr;
}

void SubscribeNotifyBuilder::evaluateRouteHeaders()
{
    // The endpoint data of the element, asked by its id; a failure leaves
    // it without association.
    XLA::XlaEpInfoRequestMsg request;
    std::strncpy(request.m_requester, SIP_XLA_REQUESTER, sizeof request.m_requester - 1);
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::snprintf(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, "%u", m_epId);
    m_epInfo = XLA::XlaEpInfoReplyMsg{};
    if (XLA::xlaGetEpInfo(request, m_epInfo) != 1 || m_epInfo.m_returnCode != XLA::XLA_RC_FOUND)
        m_epInfo = XLA::XlaEpInfoReplyMsg{};
    const uint32_t target =
        m_epInfo.m_associatedEpId != 0 ? static_cast<uint32_t>(m_epInfo.m_associatedEpId) : m_epId;
    m_routeSet.clear();
    getRouteAndProxyData(target, m_route, m_proxy, m_routeSet, true);
}

cSipDialogBase* SubscribeNotifyBuilder::createDialog()
{
    getNewCallId(m_callId, sizeof m_callId);
    getNewTag(m_localTag, sizeof m_localTag);
    const std::string key = std::string(m_callId) + ":" + m_localTag;
    cSipDialogBase* dialog = getNewDialog(key.c_str(), DIALOG_TYPE_OZMI_SUBSCRIBE);
    if (dialog == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl: no dialog for %s", key.c_str());
    return dialog;
}

void SubscribeNotifyBuilder::obtainMyName()
{
    // The machine's host name as the process read it at start.
    m_localName = sipControl.m_myHostName;
    const XLA::ContactAddrType type = getContactTypeForHost(m_route.host.c_str(), true);
    const char* address = sipCmnControl.getIpAddrDotted(m_route.connHdl, type);
    m_localAddress = address != nullptr ? address : "";
    m_localPort = uagateListeningPort(enumTransportType(m_protocol, 0), m_route.connHdl.m_server2server);
}

void SubscribeNotifyBuilder::fillLocalSide(cSipDialogBase* dialog, bool fresh)
{
    obtainMyName();
    // The next hop and the IP version of the dialog.
    const std::string& nextHop = m_route.host;
    dialog->setNextHop(nextHop, m_route.port);
    if (!nextHop.empty())
    {
        const int32_t type = sipCmnControl.getAsSipAppliance()
                                 ? static_cast<int32_t>(getContactTypeForHost(nextHop.c_str(), false))
                                 : dialog->m_remoteTargetSet.m_addrType;
        if (type == kSnbAddrIpv4 || type == kSnbAddrIpv6)
            dialog->m_remoteTargetSet.setAddrTypeIPver(type);
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "setContactAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP version is needed "
                      "for FRN9647..",
                      type, dialog->m_remoteTargetSet.m_addrTypeIPver);
    }
    cConnHdl hdl = dialog->getConnHdl();
    hdl.m_connId = m_route.connHdl.m_connId;
    hdl.m_connPath = m_route.connHdl.m_connPath;
    hdl.m_server2server = m_route.connHdl.m_server2server;
    dialog->setConnHdl(hdl);
    dialog->m_transportType = enumTransportType(m_protocol, 0);
    if (fresh)
        dialog->m_remoteTargetSet.m_addrType = getContactTypeForHost(nextHop.c_str(), true);
    if (m_epInfo.m_associatedEpId != 0)
        dialog->setLooseRouteSet(std::vector<std::string>(m_routeSet.begin(), m_routeSet.end()));
    // The own Contact carries the host name.
    if (fresh)
        dialog->m_remoteTargetSet.m_addrType = kSnbAddrHostName;
    dialog->setLocalTargetURI(m_localName, false, false, "");

    std::string local = "sip:" + m_localName;
    if (!m_localAddress.empty())
    {
        if (!m_localName.empty())
            local += "@";
        local += m_localAddress;
        const bool srvNamed = dialog->m_remoteTargetSet.m_addrType == kSnbAddrSrv && sipCmnControl.isOwnHostNameMode();
        if (m_localPort != 0 && !srvNamed)
            local += ":" + std::to_string(m_localPort);
    }
    m_localUri = local;
    if (!snbParses(local))
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:local URI parsing has failed");
    dialog->setLocalUri(local.c_str(), local.size());
}

void SubscribeNotifyBuilder::pushParametersInDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return;
    fillLocalSide(dialog, true);
    std::string remote = m_name.empty() ? "sip:" + m_epName + "@" + sipUriHost(m_host) + ":" + std::to_string(m_port)
                                        : "sip:" + m_name;
    if (remote.size() > static_cast<std::size_t>(REQUEST_URI_MAX))
        remote.resize(REQUEST_URI_MAX);
    m_remoteUri = remote;
    if (!snbParses(remote))
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:remote URI parsing has failed");
    // The request URI is the dialog's remote target; the remote URI its To.
    dialog->setRemoteTarget(remote);
    dialog->setRemoteUri(remote.c_str(), remote.size());
    if (m_application != nullptr)
        dialog->m_parent.Set(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL,
                             cSipShmPtr::GetIndex(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, m_application));
    dialog->setLocalTag(m_localTag);
    dialog->setCallId(m_callId);
    dialog->setEndpoint(static_cast<int32_t>(m_epId), m_route.host, m_route.port);
    dialog->setRequestUser(m_epName);
}

void SubscribeNotifyBuilder::refreshParametersInDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return;
    fillLocalSide(dialog, false);
}

cSubscription* SubscribeNotifyBuilder::createSubscription()
{
    cSubscription* sub = nullptr;
    if (m_application != nullptr)
    {
        cDynShmLinkedList<cSubscription>* list = &m_application->m_subscriptionList;
        if (m_kind == 3)
            sub = cSubscription::createNewSubscription(m_host.c_str(), m_port, list);
        else if (m_kind == 4 || m_kind == 6)
            sub = cSubscription::createNewSubscription(m_host.c_str(), m_port, m_name.c_str(), list);
    }
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl: FAILED to find Sub: EventType: %d, queueUri: %s", m_kind,
                  m_name.c_str());
        return nullptr;
    }
    sub->m_parent.Set(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, cSipShmPtr::GetIndex(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, m_application));
    sub->setSubscriptionState(cSubscription::ePending);
    sub->m_isClient = true;
    sub->setEventStr(m_event.c_str());
    sub->setDn(m_epName.c_str());
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), m_duration);
    return sub;
}

int SubscribeNotifyBuilder::createMidDialogData(std::string method, cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return 1;
    std::string headers = m_headers;
    cSipSubscribeNotifyAppl::buildHeaders(method, "", headers, "", m_event.c_str(), nullptr, nullptr, m_duration,
                                          m_accept.c_str());
    // Max-Forwards is written by the dialog layer into every request.
    // The dialog may keep the event for later: the request data then stays
    // with it.
    auto* data = new cMidDialogSendMsgData();
    data->m_methodOrCode = method;
    data->m_headers = headers;
    data->m_host = m_route.host;
    data->m_port = m_route.port;
    // The request goes to the element's next hop, whatever host its
    // request URI names.
    data->m_useGivenDest = !m_route.host.empty();
    data->m_epId = static_cast<int32_t>(m_epId);
    data->m_transport = enumTransportType(m_protocol, 0);
    if (m_application != nullptr)
    {
        data->m_traceId = m_application->m_traceId;
        data->m_traceIdSet = true;
        data->m_detailedTrace = m_application->m_traceFlag;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "SubscribeNotify Framework: sendSubscribe(): port=%d, type=%d, epIP=%s",
              static_cast<int>(data->m_port), static_cast<int>(data->m_transport), data->m_host.c_str());
    cSipEvent* event = createEvent(dialog, cSipEvent::eSendRequest, data);
    event->m_sourceHandler = dialog;
    process_event(*event);
    if (!event->m_queued)
    {
        deleteEvent(event);
        delete data;
        return 1;
    }
    return 0;
}
