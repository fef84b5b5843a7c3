// The OPTIONS application: the 200 to a keep-alive or probe, the
// survivability rule, the connection-handle upkeep of statically registered
// TLS endpoints and the endpoint audit they ask for.
#include "sipOptionsApp.h"

#include "XdmEndpointContact.h"
#include "XlaContactList.h"
#include "aliasList.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMaintaince.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipOvlHandler.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipViaParts.h"
#include "sipXlaInterface.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace
{
// The endpoint's data ask for an audit of the accessible endpoint.
constexpr uint32_t kAttrAuditAccessible = XLA::EP_ATTR_AUDIT_ACCESSIBLE;
// The endpoint takes TLS (transport bitmap).
constexpr uint32_t kTransportTls = 4;
// Message transport of a TLS connection.
constexpr int32_t kMsgTransportTls = 2;
// The provisioning's transport types of a contact change.
constexpr int16_t kXdmTransportUdp = 1;
// These values go into the contact change only. A TLS connection is 2 (kMsgTransportTls) in a
// received record but 4 here, so the two numberings must not be mixed.
constexpr int16_t kXdmTransportTls = 4;
constexpr int16_t kXdmTransportMtls = 8;
// Room for one encoded contact change. An encoding that does not report itself complete within it
// is not sent.
constexpr int kContactChangeSize = 6144;

// ms since the epoch of the last answer to a survivable proxy; shared by
// all process threads.
std::atomic<int64_t> gLastSurvivableAnswerMs{0};

// The process clock, which carries the node's moved clock: the restore
// interval follows a clock that tests move.
int64_t nowMs() { return sipCmnControl.getClockTime(); }

} // namespace

cSipOptionsApp::cSipOptionsApp() noexcept
{
    m_stateTime = g_sip_time;
}

// Works on the raw message text, not the parsed object. A record without text counts as not coming
// from a survivable proxy, so sendNXX then applies no interval to it.
bool cSipOptionsApp::isFromSurvivableProxy(const sip_msg_struct_t& rec)
{
    if (rec.pMsg == nullptr || rec.m_msgLength <= 0)
        return false;
    return cSipOvlHandler::isFromSurvivableProxy(std::string_view(rec.pMsg, static_cast<std::size_t>(rec.m_msgLength)));
}

int64_t cSipOptionsApp::lastSurvivableAnswerMs() { return gLastSurvivableAnswerMs.load(); }

// With 0 stored, the time since the last answer is the whole clock reading, so the next survivable
// probe is answered at once unless survivable mode is forced.
void cSipOptionsApp::resetLastSurvivableAnswer() { gLastSurvivableAnswerMs.store(0); }

// Handles one event and then deletes the object on every path. It must therefore have been created
// with new, and the caller may use nothing but the return value afterwards: -1 when the sender is
// no dialog, 1 otherwise.
int cSipOptionsApp::process_event(cSipEvent& event)
{
    m_stateTime = g_sip_time;
    const int32_t id = event.m_eventId;
    const bool request = id == cSipEvent::eRequest || (id >= 302 && id <= 305);
    // The request's ACK counts among the answers: none is expected here.
    const bool response = id >= cSipEvent::eRequestAck && id <= cSipEvent::e6XXResponse;
    if (request || response)
    {
        SIP_TRACE(SIP_TRC_INFO, "  A network event received\n");
        // Checked before anything is read from the event, because the answer is sent through this
        // dialog and processOptions ends it.
        if (sipDialogOf(event.m_sourceHandler) == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Event Sender is not a dialog\n");
            delete this;
            return -1;
        }
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        // A missing record leaves sip null, which ends in the "Unknown request" trace instead of a
        // dereference.
        cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
        if (response)
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown response received\n");
        else if (sip != nullptr && sipGetMsgID(sip, false) == SIP_MSG_OPTIONS)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received OPTIONS request\n");
            processOptions(event);
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown request received\n");
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "Unknown event received");
    delete this;
    return 1;
}

// The order matters: the connection upkeep may request the audit, the answer needs the live
// dialog, and the dialog is terminated last. An event without dialog or parsed message returns
// before any of this.
int cSipOptionsApp::processOptions(cSipEvent& event)
{
    cSipDialogBase* dialog = sipDialogOf(event.m_sourceHandler);
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (dialog == nullptr || sip == nullptr)
        return 1;
    cSipMsg answer;
    const sipdlg::sTopVia via = sipdlg::topVia(*sip);
    // A request without Via has nowhere to be answered: it is dropped.
    if (via.present)
    {
        sipProcessOptionsConnHdl(event);
        // The result is not looked at, since sendNXX returns 0 whether it answered or stayed
        // silent. An OPTIONS left unanswered by the survivability rule still goes on to the audit
        // and ends its dialog.
        sendNXX(cSipEvent::eSend2XX, "200", via.branch.c_str(), static_cast<int>(via.branch.size()), "OPTIONS",
                &answer, dialog, rec);
    }
    if (m_auditRequested)
    {
        // The device: the Contact's address, else the first hop's.
        std::string host;
        int port = 0;
        transportType_t transport = WIB_TT_UDP;
        if (sip->getParserInfo() != nullptr && sip->getParserInfo()->contact.present)
        {
            host = dialog->getContactHost();
            port = dialog->m_contactPort;
            transport = static_cast<transportType_t>(dialog->m_transportType);
        }
        else if (sipparts::viaCount(*sip) > 0)
        {
            // Each hop puts its Via on top, so the bottom one was written by the request's
            // originator. With three Vias the transport is read from index 2, the same entry that
            // gives host and port.
            const sipparts::sHostPort last = sipparts::bottomViaHostPort(*sip);
            host = last.host;
            port = last.port;
            const sipp_via* v = sipparts::via(*sip, sipparts::viaCount(*sip) - 1);
            transport = v != nullptr ? static_cast<transportType_t>(enumTransportType(sipparts::text(v->transport).c_str()))
                                     : WIB_TT_UDP;
        }
        cSipAuditEpApp::sipSendAuditRequestToXdm(sipFromUriUser(sip).c_str(), host.c_str(),
                                                 static_cast<unsigned int>(rec->epId), static_cast<uint16_t>(port),
                                                 transport, static_cast<XdmEndpointAuditType>(3), nullptr);
    }
    // Comes after the answer because sendNXX reads the dialog's transport and runs its send event
    // on the dialog.
    dialog->terminate(nullptr);
    return 1;
}

// Compares the connection the OPTIONS arrived on with the one stored for the endpoint's last
// contact and reports a difference to XDM. Each check that fails just ends the upkeep; the OPTIONS
// is answered regardless.
void cSipOptionsApp::sipProcessOptionsConnHdl(cSipEvent& event)
{
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    if (rec == nullptr)
        return;
    // The id is the only key for the endpoint lookup below, so 0 ends the upkeep here.
    if (rec->epId == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "EPID from pSipMsgStruct not set.");
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "EPID from pSipMsgStruct used:  %d", rec->epId);
    aliasList byId;
    byId.m_epId = rec->epId;
    XLA::XlaEpInfoReplyMsg ep;
    if (getEpstateFromXLA(&byId, ep, nullptr, false) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Endpoint not found for the OPTIONS");
        return;
    }
    // Stands before the audit check, so a subscriber's OPTIONS does not request an audit even if
    // the attribute is set.
    if (ep.m_accountAuth == 1)
    {
        SIP_TRACE(SIP_TRC_INFO, "OPTIONS received from subscriber. no processing needed.");
        return;
    }
    // Evaluated ahead of the transport and registration checks: an endpoint on UDP, or one not
    // registered, still gets its audit although its connection handle is left alone.
    if ((ep.m_attributes & kAttrAuditAccessible) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Audit is needed for this accessible endpoint");
        m_auditRequested = true;
    }
    if (rec->m_transport != kMsgTransportTls)
    {
        SIP_TRACE(SIP_TRC_INFO, "Transport Type[%d] doesn't need connHdl processing.", rec->m_transport);
        return;
    }
    if (!ep.m_registered)
    {
        SIP_TRACE(SIP_TRC_INFO, "Endpoint is not registered");
        return;
    }
    const bool mtls = (ep.m_attributes & XLA::EP_ATTR_MTLS_INTERFACE) != 0;
    // All three conditions must hold. A dual-path endpoint whose OPTIONS came without the mutual
    // TLS flag continues to the handle comparison.
    if (mtls && (ep.m_attributes & XLA::EP_ATTR_MTLS_DUAL_PATH) != 0 &&
        (rec->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Endpoint is MTLS with Dual Path Method enabled");
        return;
    }
    XLA::XlaContactListReqMsg req;
    std::snprintf(req.m_requester, sizeof req.m_requester, "%s", "uagate11");
    req.m_epId = rec->epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    // Two separate results: 1 says the query itself worked, and m_returnCode then says whether a
    // list was found. The reply is read only after both.
    if (XLA::xlaGetContactList(req, reply) != 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR while reading contact list.");
        return;
    }
    if (reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR while reading contact list. rc[%d]",
                  reply.m_returnCode);
        return;
    }
    // Keeps the index below from becoming -1 on an empty list.
    if (reply.m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "The Endpoint doesn't have contact list in XLA");
        return;
    }
    // Only the last contact of the list is compared and updated; with three contacts that is index
    // 2. This is a reference into the reply, so the reply must not be refilled while it is in use.
    const XLA::XlaContact& last = reply.m_contacts[reply.m_numContacts - 1];
    SIP_TRACE(SIP_TRC_INFO, "XLA connHdl = [%d-%d]", last.m_connId, last.m_connPath);
    // A positive time to live marks a binding that expires. Only static bindings, with 0 or less,
    // have their handle maintained here.
    if (last.m_timeToLive > 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Endpoint is not statically registered");
        return;
    }
    // Both parts must match. A stored 17-1 against a received 17-2 is a changed connection and is
    // reported.
    if (rec->m_connHdl.m_connId == last.m_connId && rec->m_connHdl.m_connPath == last.m_connPath)
    {
        SIP_TRACE(SIP_TRC_INFO, "connHdl in XLA is same. Nothing to do.");
        return;
    }
    XdmEndpointContact_t contact;
    // Has to precede the assignments below, which fill in just the binding, endpoint, connection
    // and transport.
    contact.setUnassigned();
    contact.m_id = last.m_bindingId;
    contact.m_endpointId = rec->epId;
    contact.m_connectionId = rec->m_connHdl.m_connId;
    contact.m_connectionPath = rec->m_connHdl.m_connPath;
    // TLS (mutual TLS with the endpoint's interface) as the endpoint or its
    // binding takes it.
    const bool tls = (ep.m_transportBitmap & kTransportTls) != 0 || (last.m_contactAttrs & XLA::XLA_CONTACT_ATTR_TLS) != 0;
    // A bitmap of 6 contains the TLS bit 4, so the type is 8 with the mutual TLS interface and 4
    // without it. If neither bitmap nor binding has TLS, the type is 1, whatever the interface
    // attribute says.
    contact.m_transportType = tls ? (mtls ? kXdmTransportMtls : kXdmTransportTls) : kXdmTransportUdp;
    unsigned char buffer[kContactChangeSize] = {};
    int space = kContactChangeSize;
    bool complete = false;
    const int length = contact.encode(buffer, space, complete);
    // A partly encoded change is discarded, not sent.
    if (!complete || length <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send update connHdl to XDM, retval=%d", -1);
        return;
    }
    // A true result means failure. The contact list is not altered here, so while XLA still
    // returns the old handle, a further OPTIONS on the new connection sends the change again.
    const bool failed = sipSendVytMsgToXDM(buffer, length, SIP_XDM_CONTACT_CHANGE);
    if (!failed)
        SIP_TRACE(SIP_TRC_INFO,
                  "successfully sent updated connHdl[%d-%d] to XDM [contactId=%d,transportType=%d]", contact.m_connectionId, contact.m_connectionPath, contact.m_id,
                  contact.m_transportType);
    else
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send update connHdl to XDM, retval=%d", 1);
}

// Builds the answer and hands it to the dialog as an event, unless the survivability rule keeps it
// silent. It returns 0 in every case, so the caller cannot tell the two apart.
int cSipOptionsApp::sendNXX(int32_t sendEvent, const char* code, const char* branch, int branchLength,
                            const char* method, cSipMsg* msg, cSipDialogBase* dialog, const sip_msg_struct_t* rec)
{
    if (dialog == nullptr || rec == nullptr || rec->pSipObject == nullptr)
        return 0;
    cSip* sip = rec->pSipObject;
    const bool forced = sipControl.m_start.forceSurvivableModeOfAllProxies;
    const int64_t interval = sipControl.m_start.proxyRestoreInterval;
    // Forced mode covers every sender and skips the look into the message. Otherwise an interval
    // of 0 switches the rule off.
    if (forced || (interval != 0 && isFromSurvivableProxy(*rec)))
    {
        const int64_t now = nowMs();
        const int64_t last = gLastSurvivableAnswerMs.load();
        SIP_TRACE(SIP_TRC_INFO,
                  "OPTIONS with survivable mode: time[%lld] lastProxyRestored time[%lld] allowed "
                  "interval[%lld]", static_cast<long long>(now), static_cast<long long>(last),
                  static_cast<long long>(interval));
        // With an interval of 60000 and a last answer at 100000, a probe at 130000 is ignored and
        // one at 160000 is answered, as the difference must reach the full interval.
        if (forced || now - last < interval)
        {
            const sipdlg::sTopVia via = sipdlg::topVia(*sip);
            SIP_TRACE(SIP_TRC_INFO,
                      "interval too short to respond to survivable proxy [%s] OR Survivability Mode "
                      "Forced [%d]- OPTIONS mesg ignored", via.host.c_str(), forced ? 1 : 0);
            // The stored time stays as it was, so ignored probes do not prolong the wait.
            return 0;
        }
        // Reached only by an allowed answer to a survivable proxy; forced mode has returned above
        // and ordinary senders never enter this block.
        gLastSurvivableAnswerMs.store(now);
    }
    cMidDialogSendMsgData data;
    data.setViaInfoAndAddDefContentLenHdr(sip, code);
    // Applied after the Via data are set, so a branch given by the caller is the one that stays.
    if (branch != nullptr && branchLength > 0)
        data.m_branch.assign(branch, static_cast<std::size_t>(branchLength));
    data.m_cseqMethod = method != nullptr ? method : "";
    // (The application queues no header of its own on an OPTIONS answer.)
    (void)msg;
    // Appended to the headers already collected, hence the closing CRLF, and only for a 200 in
    // ESRP mode.
    if (sipCmnControl.isESRPmodeEnabled() && std::strcmp(code, "200") == 0)
        data.m_headers += "Supported: histinfo\r\n";
    data.m_transport = dialog->m_transportType;
    data.m_epId = rec->epId;
    generateAndProcessEvent(dialog, sendEvent, &data, nullptr);
    return 0;
}
