// Alternate routing of an INVITE that a proxy did not answer, and the
// media-security features a dialog may offer towards its chosen contact.
#include "sipDialogBase.h"

#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContact.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "sipProxyData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// The CONTACT_ATTR masks are tested against a contact's attribute word (a proxy route's, the end
// target's, a contact's own or a contact-list entry's). The EP_ATTR2 and EP_ATTR3 masks belong to
// m_attributes2 and m_attributes3 of an endpoint record, so a mask must be paired with its own
// word.
constexpr uint32_t CONTACT_ATTR_MTLS = 1u << 23;
constexpr uint32_t CONTACT_ATTR_MIKEY = 1u << 14;
constexpr uint32_t CONTACT_ATTR_SDES = 1u << 16;
constexpr uint32_t CONTACT_ATTR_ANAT = 1u << 18;
constexpr uint32_t CONTACT_ATTR_ICE = 1u << 22;
constexpr uint32_t CONTACT_ATTR_DTLS_SUPPRESSED = 1u << 27;
constexpr uint32_t EP_ATTR2_PROXY = 0x800;
constexpr uint32_t EP_ATTR2_INACCESSIBLE = 0x2000;
constexpr uint32_t EP_ATTR3_PROXY_SRTP = 0x4000000;
constexpr uint32_t EP_ATTR3_PROXY_ANAT = 0x8000000;

// Stands in where a route or the end target has port 0: WIB_TT_TLS gives 5061, any other transport
// 5060. The callers set m_transportType first, because the answer depends on the transport just
// chosen and not on the one of the hop that failed.
uint16_t defaultPort(int32_t transport)
{
    return static_cast<uint16_t>(transport == WIB_TT_TLS ? 5061 : 5060);
}
} // namespace

// Sends the kept INVITE again, in a new client transaction, to proxy nextProxy or, when that is 0
// or has no route, to the end target. Returns 0 once the send event is raised. Returns 1 when no
// INVITE is kept or no transaction is to be had; the dialog's routing fields are then still
// unchanged.
int cSipDialogBase::alternateRoute(unsigned int nextProxy, int callSupervisionMs, int proxyBypassMs)
{
    // The kept INVITE lives in the proxy data of the heap block. deleteRerouteDataBlock() removes
    // those data, so a dialog that has been through it ends here with 1.
    cSipDialogHeapBlock* block = heapBlock();
    cSipProxyData* reroute = block != nullptr ? block->m_proxyData : nullptr;
    if (reroute == nullptr || reroute->m_savedInvite == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipDialogBase::alternateRoute: Unable to allocate m_lastMsgData. Exiting ");
        return 1;
    }
    // This local reference keeps the saved request alive until the function returns, although
    // m_savedInvite may be reset near the end.
    const std::shared_ptr<cMidDialogSendMsgData> saved = reroute->m_savedInvite;
    const std::string method = saved->m_methodOrCode.empty() ? std::string("INVITE") : saved->m_methodOrCode;
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(m_callId, nullptr, method.c_str(), getSipGroupId());
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to get new tarnsaction\n");
        return 1;
    }
    tx->m_txType = SIP_TX_INV_CLIENT;
    setInviteBranch(tx->m_branch);
    // The new INVITE repeats the first one's CSeq number.
    const int32_t cseq = m_localSeqNum;
    // The same number is noted in the dialog, written as text into the transaction and handed to
    // the builder. The three must agree, or the answer could not be matched with this INVITE.
    setInviteSeqNum(cseq);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Tx Type=eInvClient. Saving INVITE Txn Branch %s and CSeq %d into Dialog Object.",
              tx->m_branch, cseq);
    // The new attempt gets what the proxy wait left of the supervision time. With 30000 and 4000
    // it is 26000; with 4000 and 4000 it is 0, and the transaction's supervision timer is then set
    // to 0.
    const int remaining = callSupervisionMs - proxyBypassMs;
    if (remaining > 0)
    {
        tx->m_ocsTimer = remaining;
        SIP_TRACE(SIP_TRC_DLG, "Setting next OCST to remaining OCST (%d)", remaining);
    }
    else
    {
        tx->m_ocsTimer = 0;
        SIP_TRACE(SIP_TRC_DLG, "NOT setting next OCST to remaining OCST (%d), since it is not greater than 0",
                  remaining);
    }
    // Stays 0 unless a further proxy is found below whose bypass time fits into the remaining
    // supervision time.
    tx->m_pbsTimer = 0;

    bool toEndTarget = nextProxy == 0;
    if (!toEndTarget)
    {
        sipRouteInfo route;
        if (getProxyInfo(nextProxy, route))
        {
            SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Updating dialog with proxy %d routing info", static_cast<int>(nextProxy));
            // From here the dialog's contact fields describe the new proxy. Host, transport, port
            // and connection handle are replaced together, since the transaction and the built
            // message take them from the dialog further down.
            m_contactEpId = static_cast<int32_t>(nextProxy);
            setContactHost(route.host.c_str(), route.host.size());
            m_transportType = xlaTransport2ttudTransport(route.contactAttr);
            SIP_TRACE(SIP_TRC_DLG, "setTransportType to %d", m_transportType);
            m_contactPort = route.port != 0 ? route.port : defaultPort(m_transportType);
            m_connHdl = route.connHdl;
            SIP_TRACE(SIP_TRC_DLG, "setConnHdl() - id (%d), server2server (%d)", m_connHdl.m_connId,
                      m_connHdl.m_server2server ? 1 : 0);
            // Set or cleared from the new route, so that the previous proxy's permission does not
            // carry over. The mutual-TLS flag below is handled the same way.
            setFlag(DLG_PROXY_BYPASS_ALLOWED, !routeForbidsProxyBypass(route));
            reroute->m_proxyBypassTimer = route.proxyBypassTimer;
            setFlag(DLG_CONTACT_MTLS, (route.contactAttr & CONTACT_ATTR_MTLS) != 0);
            const int bypass = determineProxyBypassTiming();
            // The bypass must come strictly before supervision ends. With 26000 remaining, 4000 is
            // set, while 26000 or more leaves the timer at 0; the call then waits for this proxy
            // until supervision ends.
            if (bypass < remaining)
            {
                tx->m_pbsTimer = bypass;
                SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Setting next Proxy Bypass Timer to %d", bypass);
            }
            else
                SIP_TRACE(SIP_TRC_DLG,
                          "DIALOG-ERROR: NOT setting next Proxy Bypass Timer (%d), since it is greater than remaining "
                          "Call Supervision Timer (%d)",
                          bypass, remaining);
        }
        else
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to get next proxy route info for proxy %d", static_cast<int>(nextProxy));
            // A proxy without route data does not end the attempt. The test below is a separate if
            // and not an else, so control goes on to the end target.
            toEndTarget = true;
        }
    }
    if (toEndTarget)
    {
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-INFO: Updating dialog with target subscriber/endpoint routing info");
        // The end target's routing was put aside in the proxy data, because the dialog's own
        // contact fields have meanwhile named a proxy. An empty stored host leaves the IP version
        // as it was.
        m_contactEpId = reroute->m_epId;
        setContactHost(reroute->m_host.c_str(), reroute->m_host.size());
        m_transportType = reroute->m_transportType;
        m_contactPort = reroute->m_port != 0 ? reroute->m_port : defaultPort(m_transportType);
        m_connHdl = reroute->m_connHdl;
        if (!reroute->m_host.empty())
        {
            // A SIP appliance names the target by its host text, whatever
            // the remote target set was written with.
            const int32_t type = sipCmnControl.getAsSipAppliance()
                                     ? static_cast<int32_t>(getContactTypeForHost(reroute->m_host.c_str(), true))
                                     : m_remoteTargetSet.m_addrType;
            // Types other than 2 and 3 are logged, and the dialog keeps its earlier IP version.
            if (type == 2 || type == 3)
                m_contactAddrIPver = type;
            else
                SIP_TRACE(SIP_TRC_ERROR,
                          "setContactAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP version is "
                          "needed for FRN9647..",
                          type, m_contactAddrIPver);
        }
        setFlag(DLG_CONTACT_MTLS, (reroute->m_contactAttr & CONTACT_ATTR_MTLS) != 0);
        tx->m_pbsTimer = 0;
    }

    // The transaction takes its routing here, after both branches, so that it matches the hop
    // finally chosen, also when a proxy lookup failed and the end target took its place.
    tx->m_transportType = m_transportType;
    tx->m_connHdl = m_connHdl;
    tx->m_parent.Set(this);
    std::snprintf(tx->m_cseq, sizeof tx->m_cseq, "%d", cseq);
    tx->m_callTraceFlag = saved->m_detailedTrace;
    tx->m_callTraceIndex = static_cast<uint16_t>(saved->m_traceId);
    tx->m_remoteTarget = m_remoteTargetSet.m_contact;
    // The VIP mark, as every request of the dialog carries it.
    tx->m_extraReport = flag(DLG_VIP_CALL);
    addTransaction(tx);

    cSipMsg* msg = buildDialogRequest(*saved, method.c_str(), tx->m_branch, cseq, true);
    // The transport's reports on the new INVITE name its own transaction.
    msg->m_ttudMid = static_cast<int32_t>(tx->m_txId);
    // The rerouted INVITE counts as a request sent, as the first one did.
    msg->setDetailsForStatistics(cSipEvent::eSendRequest, method, static_cast<unsigned>(saved->m_epId), "");
    setInviteRequestUri(msg->m_requestUri);
    tx->m_msgId = m_lastSentMsgId;
    SIP_TRACE(SIP_TRC_DLG, "connHdl=0x%x-%d, tx/mid=%d/%d, transportType=%d. HOST(CONFIRM)=%s",
              static_cast<unsigned>(m_connHdl.m_connId), m_connHdl.m_connPath, static_cast<int>(tx->m_txId), m_ttudMid,
              m_transportType, m_contactHost);
    // With m_savedInvite gone, a further call of this method returns 1 at its first check.
    if (toEndTarget)
        // The end target is tried once: nothing is left to reroute to.
        reroute->m_savedInvite.reset();
    // Raised last: the transaction already has its timers, parent, connection and message id, and
    // the dialog lists it, when the send event runs.
    generateEvent(tx, cSipEvent::eSendRequest, msg);
    return 0;
}

// Fills the dialog's capability flags in two steps: first from the contact itself, then, when the
// contact names an associated endpoint that is a usable proxy, from that proxy's first contact.
// Flags whose setting is off are left untouched. mediaSupport() later decides which of the two
// sets counts.
void cSipDialogBase::determineSupportForSdp(cSipContact& contact, int32_t epId)
{
    const uint32_t attr = contact.m_contactAttr;
    // Either SRTP setting causes both key-exchange flags to be refreshed; the getters check the
    // setting of their own kind again. For example, attributes 0x4000 (bit 14) set the MIKEY flag
    // and clear the SDES flag.
    const bool srtpFeature = sipCmnControl.m_bestEffortSRTP || sipCmnControl.m_bestEffortSRTPSDES;
    if (srtpFeature)
    {
        setFlag(DLG_CONTACT_SRTP_MIKEY, (attr & CONTACT_ATTR_MIKEY) != 0);
        setFlag(DLG_CONTACT_SRTP_SDES, (attr & CONTACT_ATTR_SDES) != 0);
    }
    if (sipCmnControl.m_anatSupport)
        setFlag(DLG_CONTACT_ANAT, (attr & CONTACT_ATTR_ANAT) != 0);
    if (sipCmnControl.m_iceInterworking)
        setFlag(DLG_CONTACT_ICE, (attr & CONTACT_ATTR_ICE) != 0);
    if (sipCmnControl.m_suppressDTLS)
        setFlag(DLG_CONTACT_DTLS, (attr & CONTACT_ATTR_DTLS_SUPPRESSED) != 0);
    setDestSrtpMode(contact.m_srtpMode);

    // The endpoint the contact belongs to: the one the caller names, else
    // the contact's own, else the dialog's.
    const int32_t owner = epId != 0 ? epId : (contact.m_epId != 0 ? contact.m_epId : m_contactEpId);
    SIP_TRACE(SIP_TRC_DLG, "FRN7092: getting EpData for EpId = %d ", owner);
    XLA::EndpointData ep;
    // When the endpoint record cannot be read, the disable-SRTP flag keeps its earlier value.
    if (getEPdataEPID(owner, ep) == 0)
        setDisableSrtp(ep.m_srtp == XLA::EP_TRAMO_SRTP_SUPPORT_OFF);
    SIP_TRACE(SIP_TRC_DLG,
              "Setting in Dialog for host:port %s:%d, Mikey Support=%d, SDES Support=%d, Anat Support=%d, ICE "
              "support=%d, contact attrs= %d, Disable Srtp= %d",
              contact.m_host, contact.m_port, flag(DLG_CONTACT_SRTP_MIKEY) ? 1 : 0, flag(DLG_CONTACT_SRTP_SDES) ? 1 : 0,
              flag(DLG_CONTACT_ANAT) ? 1 : 0, flag(DLG_CONTACT_ICE) ? 1 : 0, static_cast<int>(attr),
              flag(DLG_DISABLE_SRTP) ? 1 : 0);

    if (contact.m_assocEpId == 0)
        return;
    SIP_TRACE(SIP_TRC_DLG, "Associated EP=%d is set in contact.", contact.m_assocEpId);
    XLA::EndpointData info;
    if (getEPdataEPID(contact.m_assocEpId, info) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get EpInfo on Associated epId %d", contact.m_assocEpId);
        return;
    }
    const bool proxy = (info.m_attributes2 & EP_ATTR2_PROXY) != 0;
    // The proxy's data are used when three conditions hold: the endpoint is a proxy, it has the
    // bit for the capability, and it is not marked inaccessible. Second attributes of 0x800 pass
    // the first and last test; 0x2800 fails the last, which clears the use-proxy flags.
    const bool reachable = (info.m_attributes2 & EP_ATTR2_INACCESSIBLE) == 0;
    if (srtpFeature)
        setFlag(DLG_USE_PROXY_SRTP_DATA, proxy && (info.m_attributes3 & EP_ATTR3_PROXY_SRTP) != 0 && reachable);
    if (sipCmnControl.m_anatSupport)
        setFlag(DLG_USE_PROXY_ANAT_DATA, proxy && (info.m_attributes3 & EP_ATTR3_PROXY_ANAT) != 0 && reachable);
    // Read back from the dialog, so a flag whose setting is off counts here with the value it
    // already had.
    const bool useSrtp = flag(DLG_USE_PROXY_SRTP_DATA);
    const bool useAnat = flag(DLG_USE_PROXY_ANAT_DATA);
    SIP_TRACE(SIP_TRC_DLG, "Associated EP found: Proxy=%s, in Dialog UseProxySRTPSupport Flag=%s, & UseProxyAnatSupport Flag=%s",
              proxy ? "true" : "false", useSrtp ? "true" : "false", useAnat ? "true" : "false");
    if (!useSrtp && !useAnat)
        return;
    XLA::XlaContactListReqMsg listReq;
    listReq.m_epId = contact.m_assocEpId;
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    // All three checks must pass before m_contacts[0] may be read: the query worked, the endpoint
    // was found, and the list has at least one contact.
    if (XLA::xlaGetContactList(listReq, *reply) != 1 || reply->m_returnCode != XLA::XLA_RC_FOUND ||
        reply->m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Unable to get the Contact List for Proxy EpId %d. Warning useProxySRTP/useProxyAnat is set but Proxy "
                  "capabilities cannot be retrieved.",
                  contact.m_assocEpId);
        return;
    }
    // The first contact of the list stands for the whole proxy; further entries are not looked at.
    const uint32_t proxyAttr = reply->m_contacts[0].m_contactAttrs;
    if (useSrtp)
    {
        setFlag(DLG_PROXY_SRTP_MIKEY, (proxyAttr & CONTACT_ATTR_MIKEY) != 0);
        setFlag(DLG_PROXY_SRTP_SDES, (proxyAttr & CONTACT_ATTR_SDES) != 0);
    }
    if (useAnat)
        setFlag(DLG_PROXY_ANAT, (proxyAttr & CONTACT_ATTR_ANAT) != 0);
    SIP_TRACE(SIP_TRC_DLG,
              "In Dialog Proxy EpId=%d, ProxyMikey Support=%d, ProxySDES Support=%d, ProxyAnat Support=%d, contact "
              "attrs= %d",
              contact.m_assocEpId, flag(DLG_PROXY_SRTP_MIKEY) ? 1 : 0, flag(DLG_PROXY_SRTP_SDES) ? 1 : 0,
              flag(DLG_PROXY_ANAT) ? 1 : 0, static_cast<int>(proxyAttr));
}
