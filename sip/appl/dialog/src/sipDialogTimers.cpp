// Timer events, connection changes and transport errors of a dialog: the
// proxy-bypass reroute, the audits of endpoints that do not answer, the
// resend on a new connection of the same endpoint, and the queued requests
// that can no longer be sent.
#include "sipDialogBase.h"

#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnEpXla.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMaintaince.h"
#include "sipMsg.h"
#include "sipProxyData.h"
#include "sipQMessage.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstdint>
#include <new>
#include <string>

namespace
{
constexpr uint32_t EP_ATTR2_INACCESSIBLE = 0x2000;
constexpr uint32_t EP_ATTR3_USE_WHEN_INACCESSIBLE = 0x800000;

int appTimerTypeOf(const cSipEvent& event)
{
    const auto* timer = static_cast<const cSipTimer*>(event.m_data);
    return timer != nullptr ? static_cast<int>(reinterpret_cast<intptr_t>(timer->m_appTimerType)) : -1;
}

// The transaction that raised the event: the one that passed it on, or the
// handler below the dialog on the event's stack.
cSipTransactionBase* transactionOf(const cSipEvent& event)
{
    cSipEventHandler* source = event.m_sourceHandler;
    if (source == nullptr && event.m_numHandlers >= 2)
        source = event.m_handlers[event.m_numHandlers - 2];
    if (source == nullptr || source->handlerType() != 0)
        return event.m_transaction;
    return dynamic_cast<cSipTransactionBase*>(source);
}

void audit(const char* dn, const char* host, int32_t epId, int32_t port, int32_t transport, XdmEndpointAuditType kind)
{
    cSipAuditEpApp::sipSendAuditRequestToXdm(dn, host, static_cast<unsigned>(epId), static_cast<unsigned short>(port),
                                             static_cast<transportType_t>(transport), kind, nullptr);
}

// Replaces every occurrence of from by to in text.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

int cSipDialogBase::processTimerEvent(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    if (event.m_data == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received timer event %s(%i) with NULL timer object. Cannot process timeout.",
                  cSipEvent::eventName(id), id);
        return 1;
    }
    const int appType = appTimerTypeOf(event);
    SIP_TRACE(SIP_TRC_DLG, "Received timer event %s(%i), timer type = %d, timer object = [%p]",
              cSipEvent::eventName(id), id, appType, event.m_data);
    if (id == cSipEvent::eTxTimeout)
        return processTxTimerEvent(event);
    SIP_TRACE(SIP_TRC_DLG, "No dialog handling for this timer event. Passing it to parent [%p].",
              static_cast<void*>(m_parent.Get()));
    sendToParent(event, appType, m_parent.Get());
    return 0;
}

int cSipDialogBase::processTxTimerEvent(cSipEvent& event)
{
    const int appType = appTimerTypeOf(event);
    cSipTransactionBase* tx = transactionOf(event);
    cSipProxyData* reroute = heapBlock() != nullptr ? heapBlock()->m_proxyData : nullptr;

    if (appType == SIP_TX_TIMER_TLS)
    {
        SIP_TRACE(SIP_TRC_INFO, "TLS Connection Timer Expiry");
        if (tx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Transaction TLS Connection Timeout NOT processed. pTrans is NULL.");
            return 0;
        }
        if (tx->m_transportType != WIB_TT_TLS || tx->m_queuedCancel)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Transaction TLS Connection Timeout NOT processed. pTrans[%p], transpType[%d], queuedCancel[%d]",
                      static_cast<void*>(tx), tx->m_transportType, tx->m_queuedCancel ? 1 : 0);
            return 0;
        }
        int epId = transportErrorEpId();
        SIP_TRACE(SIP_TRC_INFO, "xlaEpId = %d", epId);
        if (epId == 0)
            return 0;
        std::string host = m_xlaContactHost;
        uint16_t port = m_xlaContactPort;
        cConnHdl hdl;
        if (sipGetConnHdlFromXla(host, port, epId, hdl) != 0)
            return 0;
        if (sipdlg::sameConn(hdl, m_connHdl))
        {
            SIP_TRACE(SIP_TRC_INFO, "XLA connHdl [0x%x-%d-%d] is still the same for the call[%s]",
                      static_cast<unsigned>(hdl.m_connId), hdl.m_connPath, hdl.m_server2server ? 1 : 0, m_callId);
            return 0;
        }
        m_connHdl = hdl;
        if (tx->m_sentMsg != nullptr)
            tx->m_sentMsg->m_connHdl = hdl;
        SIP_TRACE(SIP_TRC_INFO, "new connection hdl (0x%x-%d-%d) found for call [%s]. resending the message",
                  static_cast<unsigned>(hdl.m_connId), hdl.m_connPath, hdl.m_server2server ? 1 : 0, m_callId);
        generateAndProcessEvent(tx, cSipEvent::eResendMsgWNewConnHdl, nullptr, this);
        return 0;
    }

    if (appType == SIP_TX_TIMER_PBS)
    {
        if (m_queuedEvent != nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "NOT processing proxy bypass timeout since dialog has queued cancel");
            return 0;
        }
        SIP_TRACE(SIP_TRC_INFO, "Proxy Bypass Timer Expiry, current proxy Epid from dialog: %d", m_contactEpId);
        SIP_TRACE(SIP_TRC_INFO, "Sending On Demand Audit request for proxy %s:%d (epId=%d)", m_contactHost,
                  m_contactPort, m_contactEpId);
        audit(m_subscriberDn, m_contactHost, m_contactEpId, m_contactPort, m_transportType, ONDEMAND_AUDIT);
        if (reroute == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "NOT alternate routing since reroute data is NULL");
            return 0;
        }
        std::vector<unsigned>& proxies = reroute->m_routeEpIds;
        SIP_TRACE(SIP_TRC_INFO, "Proxy list size = %d", static_cast<int>(proxies.size()));
        unsigned next = 0;
        if (proxies.size() < 2)
        {
            SIP_TRACE(SIP_TRC_INFO, "Alternate Route to target subscriber/endpoint");
            proxies.clear();
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Alternate Route to next proxy");
            const unsigned failed = proxies.back();
            proxies.pop_back();
            next = proxies.back();
            SIP_TRACE(SIP_TRC_INFO, "Removing proxy %d from list, rerouting to proxy %d", static_cast<int>(failed),
                      static_cast<int>(next));
        }
        int supervision = 0;
        int bypass = 0;
        if (tx != nullptr)
        {
            if (tx->m_transportType == WIB_TT_UDP)
                cSipTransactionBase::stopTimer(tx->timerA);
            supervision = tx->m_ocsTimer;
            bypass = tx->m_pbsTimer;
            tx->m_parent.Set(nullptr);
            removeTransaction(tx);
        }
        m_routeSet.removeLastRoute();
        alternateRoute(next, supervision, bypass);
        return 0;
    }

    if (appType == SIP_TX_TIMER_B || appType == SIP_TX_TIMER_F)
    {
        int32_t epId = m_contactEpId;
        SIP_TRACE(SIP_TRC_INFO, "Epid from dialog:  %d", epId);
        if (epId == 0 && m_dialogType == DIALOG_TYPE_INVITE)
        {
            epId = getEpIdFromCallAppl();
            SIP_TRACE(SIP_TRC_INFO, "Epid from context:  %d", epId);
        }
        if (tx != nullptr)
            if (cSipKeptRequest* sent = findLastMsgByBranch(tx->m_branch))
            {
                SIP_TRACE(SIP_TRC_INFO, "We are attempting to free the %p after timeout of transaction",
                          static_cast<void*>(sent));
                removeLastMsg(sent);
            }
        bool directAudit = false;
        if (tx != nullptr && tx->m_ocsTimer != 0)
        {
            const bool tcg = sipCmnControl.getHealthCheckPrefix(1) == m_subscriberDn ||
                             sipCmnControl.getHealthCheckPrefix(2) == m_subscriberDn;
            if (m_queuedEvent != nullptr)
                SIP_TRACE(SIP_TRC_INFO, "Call Supervision timeout - NOT requesting audit since dialog has queued cancel");
            else if (flag(DLG_PROXY_ROUTE_DATA) && reroute != nullptr && !reroute->m_noProxyBypass)
            {
                // The end target behind the proxy is audited by this process.
                SIP_TRACE(SIP_TRC_INFO,
                          "Call Supervision timeout - Starting SIPS-initiated audit for target %s:%d (epId=%d)",
                          reroute->m_host.c_str(), reroute->m_port, reroute->m_epId);
                auto* endAudit = new (std::nothrow)
                    cSipAuditEpApp(nullptr, reroute->m_host.c_str(), reroute->m_port,
                                   static_cast<transportType_t>(reroute->m_transportType),
                                   static_cast<unsigned>(reroute->m_epId), AUDIT_BY_UAGATE);
                if (endAudit == nullptr)
                    SIP_TRACE(SIP_TRC_ERROR, "could not allocate audit class. Continue on with timer timeout.");
                else if (endAudit->startAudit(PRM_AUDIT_ACK) != 0)
                {
                    SIP_TRACE(SIP_TRC_INFO, "startAudit failed. Continue on with timer timeout.");
                    delete endAudit;
                }
            }
            else if (tcg)
                SIP_TRACE(SIP_TRC_INFO, "NOT sending On Demand Audit request for TCG endpoint %s", m_subscriberDn);
            else if (tx->m_state == SIP_TX_CALLING)
            {
                SIP_TRACE(SIP_TRC_INFO, "Call Supervision timeout - Requesting On-Demand Audit for target %s:%d (epId=%d)",
                          m_contactHost, m_contactPort, epId);
                audit(m_subscriberDn, m_contactHost, epId, m_contactPort, m_transportType, ONDEMAND_AUDIT);
                directAudit = true;
            }
            else
            {
                const eSipObjectType parentType = m_parent.GetType();
                if (parentType == SIP_OBJ_NNI_APPL || parentType == SIP_OBJ_QSIG_APPL)
                {
                    SIP_TRACE(SIP_TRC_INFO,
                              "timeout but 100trying is received for an EP INVITE target. Initiate TEST audit");
                    sipRequestAuditOnTargetEP(this, TEST_AUDIT_TRYING);
                }
                else if (parentType == SIP_OBJ_KEYSET_LINE_CALL || parentType == SIP_OBJ_CALL_APPL)
                {
                    SIP_TRACE(SIP_TRC_INFO,
                              "timeout but 100trying is received for a SUB INVITE target. Initiate ONDEMAND audit");
                    sipRequestAuditOnTargetEP(this, ONDEMAND_AUDIT);
                }
                else
                    SIP_TRACE(SIP_TRC_INFO, "Unexpected application type");
            }
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Transaction Supervision timeout - Requesting Test Audit for target %s:%d (epId=%d)",
                      m_contactHost, m_contactPort, epId);
            audit(m_subscriberDn, m_contactHost, epId, m_contactPort, m_transportType, TEST_AUDIT_TRYING);
            directAudit = true;
        }
        if (directAudit && sipControl.m_closeConnectionOnTcpTimeout && tx != nullptr &&
            tx->m_transportType == WIB_TT_TCP && tx->m_sentMsg != nullptr)
        {
            cMsgIPAddress far;
            far.setIPAddress(tx->m_sentMsg->m_host.c_str());
            sipSendTtudCloseConnection(far, tx->m_sentMsg->m_port, tx->m_connHdl, tx->m_callTraceIndex,
                                       tx->m_callTraceFlag);
        }
        cleanupQueuedEvent(m_queuedEvent);
        cleanupQueuedEvent(m_queuedUpdateEvent);
    }

    cSipEventHandler* parent = m_parent.Get();
    if (parent == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Parent found for this event.");
        return 1;
    }
    sendToParent(event, appType, parent);
    return 0;
}

int cSipDialogBase::determineProxyBypassTiming()
{
    if (!flag(DLG_PROXY_BYPASS_ALLOWED))
    {
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Proxy Bypass Timer NOT applicable (proxy bypass is not allowed)");
        return 0;
    }
    const cSipProxyData* reroute = heapBlock() != nullptr ? heapBlock()->m_proxyData : nullptr;
    if (reroute == nullptr)
        return 0;
    if (reroute->m_routeEpIds.size() == 1 && reroute->m_transportType == WIB_TT_TLS &&
        !reroute->m_connHdl.m_server2server)
    {
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Proxy Bypass Timer NOT applicable (next route is regular TLS)");
        return 0;
    }
    if (reroute->m_proxyBypassTimer != 0)
    {
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Using provisioned Proxy Bypass Timer (%d)", reroute->m_proxyBypassTimer);
        return reroute->m_proxyBypassTimer;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Using system default Proxy Bypass Timer (%d)", sipControl.m_timerPbs);
    return sipControl.m_timerPbs;
}

void cSipDialogBase::checkDialogStateAndStartTestAudit()
{
    cSipContext* ctx = getContextFromDialog(this);
    const bool early = m_dialogState == DIALOG_TRYING || m_dialogState == DIALOG_PROCEEDING;
    if (!early || (ctx != nullptr && ctx->getCallState() > 0xBFF))
    {
        if (ctx != nullptr)
            SIP_TRACE(SIP_TRC_INFO, "Dialog state is %s and Context state is %s, do not start Test Audit",
                      dialogStateStr(m_dialogState), sipStateName(ctx->getCallState()));
        else
            SIP_TRACE(SIP_TRC_INFO, "Dialog state is %s and Context is NULL, do not start Test Audit",
                      dialogStateStr(m_dialogState));
        return;
    }
    std::string host = m_contactHost;
    int32_t port = m_contactPort;
    int32_t transport = m_transportType;
    int32_t epId = m_contactEpId != 0 ? m_contactEpId : getEpIdFromCallAppl();
    if (const cSipProxyData* reroute = heapBlock() != nullptr ? heapBlock()->m_proxyData : nullptr)
    {
        host = reroute->m_host;
        transport = reroute->m_transportType;
        // A target without port is reached on the default port of the
        // dialog's transport.
        port = reroute->m_port != 0
                   ? reroute->m_port
                   : protocolDefaultPortInt(std::string(m_transportType == WIB_TT_TLS ? "tls" : "udp"));
        epId = reroute->m_epId;
    }
    const bool trying = m_dialogState == DIALOG_TRYING;
    SIP_TRACE(SIP_TRC_INFO, "Sending Test Audit %s request for target %s:%d (epId=%d)", trying ? "type 1" : "type 2",
              host.c_str(), port, epId);
    audit(m_subscriberDn, host.c_str(), epId, port, transport, trying ? TEST_AUDIT_TRYING : TEST_AUDIT_PROCEEDING);
}

namespace
{
// An endpoint marked inaccessible that is to be used all the same.
bool inaccessibleButUsed(uint32_t attrs2, uint32_t attrs3)
{
    return (attrs2 & EP_ATTR2_INACCESSIBLE) != 0 && (attrs3 & EP_ATTR3_USE_WHEN_INACCESSIBLE) != 0;
}
} // namespace

void cSipDialogBase::sipSendAuditIfEpRespondsWhileCommLost(const sip_msg_struct_t& rec)
{
    const int32_t id = m_contactEpId != 0 ? m_contactEpId : rec.epId;
    if (id == 0 || id != rec.epId || (rec.m_flags2 & sip_msg_struct_t::FLAG2_EP_ATTRS_READ) == 0)
    {
        sipSendAuditIfEpRespondsWhileCommLost(rec.pSipObject, static_cast<unsigned>(rec.epId));
        return;
    }
    if (inaccessibleButUsed(rec.epAttrs2, static_cast<uint32_t>(rec.epAttrs3)))
        sendCommLostAudit(rec.pSipObject, id);
}

void cSipDialogBase::sipSendAuditIfEpRespondsWhileCommLost(cSip* msg, unsigned int epId)
{
    const int32_t id = m_contactEpId != 0 ? m_contactEpId : static_cast<int32_t>(epId);
    if (id == 0)
        return;
    XLA::EndpointData reply;
    if (getEPdataEPID(id, reply) != 0)
        return;
    if (inaccessibleButUsed(static_cast<uint32_t>(reply.m_attributes2), static_cast<uint32_t>(reply.m_attributes3)))
        sendCommLostAudit(msg, id);
}

void cSipDialogBase::sendCommLostAudit(cSip* msg, int32_t id)
{
    // The number the response answers for: the user of its To URI.
    const std::string dn = msg != nullptr ? sipdlg::uriParts(sipdlg::to(*msg).uri).user : std::string();
    audit(dn.c_str(), m_contactHost, id, m_contactPort, m_transportType, IMMEDIATE_AUDIT);
}

void cSipDialogBase::UpdateConnectionHandler(cSipEvent& event)
{
    const auto* data = static_cast<const sSipEventData*>(event.m_data);
    if (data == nullptr || data->m_msg == nullptr)
        return;
    const cConnHdl next = data->m_msg->m_connHdl;
    if (sipdlg::sameConn(next, m_connHdl))
        return;
    if (m_dialogState != DIALOG_TRYING && m_dialogState != DIALOG_CONFIRMED)
    {
        SIP_TRACE(SIP_TRC_ERROR, "error trying to change ttud path at wrong call state");
        return;
    }
    if (next.m_server2server != m_connHdl.m_server2server)
        SIP_TRACE(SIP_TRC_INFO, "warnning: trying to change server2server mode");
    const auto addrType = static_cast<XLA::ContactAddrType>(m_remoteTargetSet.m_addrType);
    const char* oldIpText = sipCmnControl.getIpAddrDotted(m_connHdl, addrType);
    const char* newIpText = sipCmnControl.getIpAddrDotted(next, addrType);
    const std::string oldIp = oldIpText != nullptr ? oldIpText : "";
    const std::string newIp = newIpText != nullptr ? newIpText : "";
    if (next.m_connId != m_connHdl.m_connId || (next.m_connPath != m_connHdl.m_connPath && oldIp != newIp))
    {
        if (!oldIp.empty() && !newIp.empty() && oldIp != newIp)
        {
            SIP_TRACE(SIP_TRC_INFO, "Replacing myIp=%s with msgIp=%s in local target URI %s", oldIp.c_str(),
                      newIp.c_str(), m_localTargetUri);
            setLocalTargetUri(replaceAll(m_localTargetUri, oldIp, newIp));
        }
        if (updateConnectionHandlerInXLA(static_cast<unsigned>(data->m_msg->epId), m_contactHost, m_contactPort,
                                         static_cast<transportType_t>(m_transportType), next) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "Failure updating Connection Handler in XLA for Endpoint Id [%d]",
                      data->m_msg->epId);
    }
    m_connHdl = next;
    updateAllTransactionConnHdls(m_connHdl);
}

int cSipDialogBase::handleDialogTransportError(cSipEvent& event)
{
    cSipTransactionBase* tx = transactionOf(event);
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot determine sender transaction");
        return 1;
    }
    bool resent = false;
    if (m_dialogType != DIALOG_TYPE_INVITE && m_dialogType != DIALOG_TYPE_NET_SUBSCRIBE &&
        m_dialogType != DIALOG_TYPE_OZMI_SUBSCRIBE)
        SIP_TRACE(SIP_TRC_INFO, "Invalid dialog type to handle transport type errors. Just tell the appliation");
    else
    {
        int epId = transportErrorEpId();
        std::string host = m_xlaContactHost;
        uint16_t port = m_xlaContactPort;
        cConnHdl hdl;
        // Without the endpoint's connection the error goes to the
        // application as it is.
        if (sipGetConnHdlFromXla(host, port, epId, hdl) != 0)
            SIP_TRACE(SIP_TRC_INFO, "Could not get connHdl from XLA. ");
        else
        {
            XLA::EndpointData ep;
            const bool resend = getEPdataEPID(epId, ep) == 0;
            if (!resend)
                SIP_TRACE(SIP_TRC_INFO, "failed to get EndPoint data for EPid %d.", epId);
            SIP_TRACE(SIP_TRC_INFO,
                      "New connection hdl (id=%d path=%d, s2s=%d). Current connection hdl=(id=%d path=%d, "
                      "s2s=%d).resend=%d",
                      hdl.m_connId, hdl.m_connPath, hdl.m_server2server ? 1 : 0, m_connHdl.m_connId,
                      m_connHdl.m_connPath, m_connHdl.m_server2server ? 1 : 0, resend ? 1 : 0);
            if (resend && !sipdlg::sameConn(hdl, m_connHdl))
            {
                m_connHdl = hdl;
                if (tx->m_sentMsg != nullptr)
                    tx->m_sentMsg->m_connHdl = hdl;
                tx->m_connHdl = hdl;
                SIP_TRACE(SIP_TRC_INFO,
                          "Set new connection hdl in transaction msg (%d-%d-%d) found for call [%s]. Resending the "
                          "message",
                          hdl.m_connId, hdl.m_connPath, hdl.m_server2server ? 1 : 0, m_callId);
                generateAndProcessEvent(tx, cSipEvent::eResendMsgWNewConnHdl, nullptr, this);
                resent = true;
            }
            else
                SIP_TRACE(SIP_TRC_INFO, "Could not get a new connHdl to restart the TX.");
        }
    }
    if (resent)
        return 0;
    if (tx->m_pbsTimer != 0)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "dialog[%p], NOT sending transport error parent, since proxy bypass timing (%d) is active in Tx[%p]",
                  static_cast<void*>(this), tx->m_pbsTimer, static_cast<void*>(tx));
        return 0;
    }
    if (cSipEventHandler* parent = m_parent.Get())
    {
        event.m_sourceHandler = this;
        queueEvent(parent, &event);
        SIP_TRACE(SIP_TRC_DLG, "dialog[%p], queued the event to parent[%p] type[%d]", static_cast<void*>(this),
                  static_cast<void*>(parent), static_cast<int>(m_parent.GetType()));
    }
    return 0;
}

int cSipDialogBase::transportErrorEpId() const
{
    if (m_dialogType == DIALOG_TYPE_INVITE)
        return getEpIdFromCallAppl();
    if (m_dialogType == DIALOG_TYPE_NET_SUBSCRIBE || m_dialogType == DIALOG_TYPE_OZMI_SUBSCRIBE)
        return m_contactEpId != 0 ? m_contactEpId : getEpIdFromSubscDlg();
    return 0;
}
