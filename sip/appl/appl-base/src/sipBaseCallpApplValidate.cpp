// Checks of received requests and provisional responses before the call
// state machine acts on them: the chain of an initial INVITE, the checks of
// a re-INVITE, a CANCEL and a PRACK, the reliable provisional responses,
// SRTP-only offers both ways, the 4xx classification that decides on a
// simpler second INVITE, and the removal of video a call may not use.
#include "sipBaseCallpAppl.h"

#include "UceSetup.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogProxy.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHash.h"
#include "sipQMessage.h"
#include "sipRPriority.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "sipViaParts.h"
#include "sipWarningHeader.h"

#include <cstdio>
#include <cstring>

namespace
{
// Privacy values (sPrivacy_spi::privacyBits).
constexpr uint8_t PRIVACY_SESSION = 2;
// Each value is one bit of a mask, so a header asking for several things adds them up. The "none"
// bit is meant to stand alone; sipValidateInviteSessionPrivacy traces a combination with it but
// does not refuse the request for that.
constexpr uint8_t PRIVACY_NONE = 8;
// Marks the requested privacy as mandatory. Beside PRIVACY_SESSION (16 + 2 = 18) it makes the
// INVITE fail with a 500; without the session bit the same check lets the request pass.
constexpr uint8_t PRIVACY_CRITICAL = 16;
// Offer/answer states of the context.
constexpr uint32_t OA_NONE = 0;
// With OA_NONE this is a state in which sipCheckOfferSrtpOnlyClient treats the UCE-side SDP as an
// offer of ours. In other states an SRTP-only SDP is not refused there.
constexpr uint32_t OA_OFFER_SENT = 1;
// The state sipValidateReInvite requires before it answers 491 to an INVITE that was flagged for
// its missing To tag.
constexpr uint32_t OA_OFFER_RECEIVED = 2;
// Transport of a received message record: TLS.
constexpr int32_t TRANSPORT_TLS = 2;

// Compares against all three configured port slots. The caller must turn a missing port into the
// transport's default first, because a 0 passed in here is compared like a real port.
bool ownPort(int port)
{
    return port == sipCmnControl.getSipPort(0) || port == sipCmnControl.getSipPort(1) ||
           port == sipCmnControl.getSipPort(2);
}

// An empty text never matches, so an own domain that came back empty cannot make a Via without a
// host look like ours. The size test comes first because strncasecmp is told to read a.size()
// bytes of both strings.
bool sameHostNoCase(const std::string& a, const std::string& b)
{
    return !a.empty() && a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Falls back to IPv4 both when there is no dialog and when the dialog has no address type yet, so
// callers get a type that localViaDomain can be asked for.
XLA::ContactAddrType remoteTargetAddrType(const cSipDialogBase* dialog)
{
    const int32_t type = dialog != nullptr ? dialog->m_remoteTargetSet.m_addrType : XLA::CONTACT_ADDR_IPV4;
    return type == XLA::CONTACT_ADDR_NONE ? XLA::CONTACT_ADDR_IPV4 : static_cast<XLA::ContactAddrType>(type);
}
} // namespace

// Wraps the response in an application event and hands it to sipProcessUserEvent. A code of 700 or
// more sends nothing and returns 1. The checks in this file ignore the return value and report
// their own failure, so a refused request stays refused whether or not the response went out.
int cSipBaseCallpAppl::generateErrResponse(int code, const std::string& method, cSipContext* ctx, cSip* request,
                                           cSipDialogBase* dialog, const char* warning, std::string headers)
{
    int32_t eventId = 0;
    // Each test relies on the ones before it having failed, so the order must stay ascending: 482
    // is not below 400 but is below 500 and becomes eSend4XX. Codes under 100 also end up as
    // eSend1XX.
    if (code < 200)
        eventId = cSipEvent::eSend1XX;
    else if (code < 300)
        eventId = cSipEvent::eSend2XX;
    else if (code < 400)
        eventId = cSipEvent::eSend3XX;
    else if (code < 500)
        eventId = cSipEvent::eSend4XX;
    else if (code < 600)
        eventId = cSipEvent::eSend5XX;
    else if (code < 700)
        eventId = cSipEvent::eSend6XX;
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR Send response for non-4XX/5XX/6xx rcvd (%d)", code);
        return 1;
    }
    cSipCtxApplResponse response;
    response.m_statusCode = code;
    response.m_method = method;
    response.m_ctx = ctx;
    response.m_request = request;
    response.m_dialog = dialog;
    // Warn code 399 is SIP's miscellaneous warning with free text. The warning is added to
    // whatever headers the caller passed; a null warning leaves them as they are, as the 417 for
    // Resource-Priority does.
    if (warning != nullptr)
        constructWarningHeader(headers, 399, warning, XLA::CONTACT_ADDR_IPV4, true);
    response.m_extraHeaders = std::move(headers);
    cSipEvent event;
    event.m_eventId = eventId;
    // The event only points at the response on this stack frame, so nothing may hold on to that
    // pointer after sipProcessUserEvent has returned.
    event.m_data = &response;
    return sipProcessUserEvent(event);
}

// ---- initial INVITE ------------------------------------------------------

int cSipBaseCallpAppl::sipValidateInvite(cSipEvent& event)
{
    // Zero lets the INVITE go on, nonzero stops it. These first guards return 1 without answering,
    // because the objects a response is built from are not known yet. Later steps that refuse with
    // a status have already sent the final response, so a caller must not send another.
    if (event.m_sourceHandler == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get event handler");
        return 1;
    }
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get dialog");
        return 1;
    }
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get context");
        return 1;
    }
    auto* rec = sipNetworkRecordOf(event);
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get network side data");
        return 1;
    }
    if (rec->pMsg == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get SIP message");
        return 1;
    }
    if (rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get SIP object");
        return 1;
    }
    cSip& msg = *rec->pSipObject;
    // The first step that fails ends the chain, so the order decides which status the peer sees:
    // an INVITE that has looped and also carries a bad Contact gets the 482, not the 400.
    if (const int rc = sipValidateInviteNoLoop(msg, ctx, dialog); rc != 0)
        return rc;
    msg.parseMaxforwards();
    const cSipParserInfo* pi = msg.getParserInfo();
    // Only a header that is present and was parsed is judged. A value of 1 still passes, 0 is
    // answered with 483, and an INVITE without Max-Forwards is not refused here.
    if (pi != nullptr && pi->maxForwards.present && pi->maxForwards.parsed && pi->maxForwards.value <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Max-Forwards limit reached, maxForwards=%d", pi->maxForwards.value);
        generateErrResponse(483, "INVITE", ctx, &msg, dialog, "Max Foward Limit reached.");
        return 1;
    }
    if (const int rc = sipValidateInviteContact(msg, ctx); rc != 0)
        return rc;
    if (const int rc = sipValidateInviteSessionPrivacy(msg, ctx); rc != 0)
        return rc;
    if (const int rc = sipValidateInvitePrackSupport(event); rc != 0)
        return rc;
    if (const int rc = sipValidateInviteReplacesSupport(msg, ctx); rc != 0)
        return rc;
    if (const int rc = sipReadInviteResourcePriority(msg, ctx); rc != 0)
        return rc;
    // An SRTP-only offer is a reason for refusal only where the dialog has SRTP switched off;
    // otherwise the SDP is not even looked at in this chain.
    if (dialog->getDisableSrtp())
        if (const int rc = sipCheckOfferSrtpOnlyServer(msg, ctx); rc != 0)
            return rc;
    // Only reports a misconfigured trunk: the INVITE passes either way.
    (void)sipValidateRequestSource(rec);
    return 0;
}

// Decides in one of two ways. An appliance needs both an own host in a Via and the request's hash
// in that Via's branch, so a request that merely passes through again in changed form is not taken
// for a loop. Otherwise a Via with the own host and an own port is enough.
int cSipBaseCallpAppl::sipValidateInviteNoLoop(cSip& msg, cSipContext* ctx, cSipDialogBase* dialog)
{
    const bool s2s = dialog != nullptr && dialog->getConnHdl().m_server2server;
    bool loop = false;
    msg.parseVia();
    if (sipCmnControl.getAsSipAppliance())
    {
        // Local and peer domains in both address families, so a Via written by either is
        // recognised whatever family it used. The connection's server-to-server flag selects which
        // set of names applies.
        const std::string hosts[4] = {localViaDomain(s2s, XLA::CONTACT_ADDR_IPV4),
                                      localViaDomain(s2s, XLA::CONTACT_ADDR_IPV6),
                                      peerViaDomain(s2s, XLA::CONTACT_ADDR_IPV4),
                                      peerViaDomain(s2s, XLA::CONTACT_ADDR_IPV6)};
        std::string hash;
        // A nonzero return means there is no hash to compare with; the check then gives up and
        // treats the INVITE as not looped.
        if (calcBranchLoopDetectionParm(msg, hash))
            return 0;
        const int count = sipparts::viaCount(msg);
        for (int i = 0; i < count && !loop; ++i)
        {
            const sipp_via* via = sipparts::via(msg, i);
            if (via == nullptr)
                continue;
            // An IPv6 Via host is written in brackets, the own texts are not.
            std::string host = sipparts::text(via->host.text);
            // Turns "[2001:db8::1]" into "2001:db8::1" for the comparison. The size test leaves a
            // bare "[]" unchanged.
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            bool ours = false;
            for (const std::string& h : hosts)
                ours = ours || sameHostNoCase(host, h);
            if (!ours)
                continue;
            const std::string branch = sipparts::text(via->branch);
            // The hash is whatever follows the last dash, so earlier dashes do not matter:
            // "z9hG4bK-12-ab34" yields "ab34". A branch without a dash carries no hash and the
            // next Via is tried.
            const std::size_t dash = branch.rfind('-');
            if (dash == std::string::npos)
                continue;
            const std::string tail = branch.substr(dash + 1);
            SIP_TRACE(SIP_TRC_INFO, "FRN9647: Invite Incoming Via Branch Md5 hash (%s)", tail.c_str());
            if (tail == hash)
            {
                SIP_TRACE(SIP_TRC_ERROR, "ERROR: FRN9647: Invite Loop detected Branch(%s)", branch.c_str());
                loop = true;
            }
        }
    }
    else if (!msg.viaListCut())
    {
        // One domain is enough to search for here: it is taken in the address family of the
        // dialog's remote target, with IPv4 assumed when none is recorded.
        const std::string own = localViaDomain(s2s, remoteTargetAddrType(dialog));
        if (msg.viaSenderExists(own, sipCmnControl.getSipPort(0), sipCmnControl.getSipPort(1),
                                sipCmnControl.getSipPort(2)))
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Loop detected, releasing the call.");
            loop = true;
        }
    }
    if (!loop)
        return 0;
    generateErrResponse(482, "INVITE", ctx, &msg, dialog,
                        "Loop detected, Server host is in via hdr. Releasing the call.");
    return 1;
}

// Refuses an INVITE whose top Contact names this node. Later requests of the dialog are sent to
// the Contact, so they would come straight back here. Host and port must both match, which lets
// another SIP element share the host on a different port. An INVITE without a Contact passes.
int cSipBaseCallpAppl::sipValidateInviteContact(cSip& msg, cSipContext* ctx)
{
    // The Contacts the parse read stand (a request's are never changed).
    if (const cSipParserInfo* read = msg.getParserInfo(); read == nullptr || read->contact.parsed == 0)
        msg.parseContact();
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || !pi->contact.present)
        return 0;
    cSipDialogBase* applDialog = ctx != nullptr ? ctx->getApplicationDialog() : nullptr;
    const std::string hint = applDialog != nullptr ? applDialog->m_sourceAddress : "";
    const std::string host = msg.getTopContactHost();
    if (host.empty() || !sipCmnControl.isSameHostAsWiB(host, hint.c_str(), true))
        return 0;
    SIP_TRACE(SIP_TRC_DETAIL, "contact host is same as Wib");
    int port = pi->contact.count > 0 ? msg.contact_iter_get_port() : 0;
    msg.contact_iter_begin();
    if (msg.contact_iter_not_done())
        port = msg.contact_iter_get_port();
    // A Contact without a port means the default of its transport, for instance 5060 with UDP.
    // Without this step such a Contact would reach ownPort with no usable port and would not be
    // recognised.
    if (port <= 0)
        port = protocolDefaultPortInt(msg.getTopContactTransport());
    if (!ownPort(port))
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "contact host %s and port %d are same as Wib", host.c_str(), port);
    char warning[512];
    std::snprintf(warning, sizeof warning, "Request contact host and port %s:%d cannot match YOC.", host.c_str(),
                  port);
    generateErrResponse(400, "INVITE", ctx, &msg, applDialog, warning);
    return 1;
}

// Used for the initial INVITE and by sipValidateReInvite, which is why the method in the response
// is INVITE in both cases. A missing or unparsed Privacy header passes.
int cSipBaseCallpAppl::sipValidateInviteSessionPrivacy(cSip& msg, cSipContext* ctx)
{
    if (!msg.privacyExists())
        return 0;
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || !pi->privacyHdr.parsed)
        return 0;
    const uint8_t bits = pi->privacyHdr.privacyBits;
    // Session privacy alone (2) is tolerated although it is not provided; only the critical bit
    // obliges the server to refuse what it cannot do.
    if ((bits & PRIVACY_SESSION) != 0 && (bits & PRIVACY_CRITICAL) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unsupported privacy request (session and critical). Reject request with 500.");
        generateErrResponse(500, "INVITE", ctx, &msg, nullptr, "Unsupported Privacy session.");
        return 1;
    }
    // Masks out the "none" bit to see whether anything else was asked for: 8 alone leaves 0 and no
    // trace, 8 + 2 = 10 leaves 2 and is traced. The request goes on in both cases.
    if ((bits & PRIVACY_NONE) != 0 && (bits & ~PRIVACY_NONE) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Invalid Privacy header (NONE flag with other flags found - 0x%02x). Ignoring NONE.",
                  bits);
    return 0;
}

// Besides deciding, this records what the peer said about 100rel in two members of the application
// object. They are only set here, never cleared, and they are set before the decision, so they
// also hold for an INVITE that is accepted.
int cSipBaseCallpAppl::sipValidateInvitePrackSupport(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipContext is NULL.");
        return 1;
    }
    if ((msg->requireExists() && msg->isInRequire(SIP_TOKEN_100REL)) ||
        (msg->proxyRequireExists() && msg->isInProxyRequire(SIP_TOKEN_100REL)))
        m_peerRequires100rel = true;
    if (msg->supportedExists() && msg->isSupported(SIP_TOKEN_100REL))
        m_peerSupports100rel = true;
    // Only a peer that insists on 100rel is refused while PRACK is off. One that merely lists it
    // under Supported can be served with unreliable provisional responses.
    if (isPrackEnable() || !m_peerRequires100rel)
        return 0;
    SIP_TRACE(SIP_TRC_DETAIL, "INFO: PRACK is not supported.");
    generateErrResponse(420, "INVITE", ctx, msg, getDialogFromEvent(event), "Prack Unsupported.");
    return 1;
}

// Replaces is accepted in three cases: the call type header marks a directed pickup, an appliance
// handles an ASSIP context, or selective transfer is switched on. Otherwise the INVITE gets a 420,
// since ignoring the header would set up a separate call instead of replacing one.
int cSipBaseCallpAppl::sipValidateInviteReplacesSupport(cSip& msg, cSipContext* ctx)
{
    if (!msg.replacesExists())
        return 0;
    msg.parseXbrandelCallType();
    const cSipParserInfo* pi = msg.getParserInfo();
    const bool dirPick = pi != nullptr && pi->xBrandelCallType.present && pi->xBrandelCallType.parsed &&
                         pi->xBrandelCallType.object.dirPick != 0;
    if (dirPick || (sipCmnControl.getAsSipAppliance() && ctx != nullptr && ctx->isCtxASSIP()) ||
        sipControl.m_selectiveTransfer)
        return 0;
    SIP_TRACE(SIP_TRC_DETAIL, "Replaces header unsupported for INVITE that is not directed call pickup");
    generateErrResponse(420, "INVITE", ctx, &msg, nullptr, "Replaces Header Unsupported Here.");
    return 1;
}

// With MLPP off the header is ignored. Mind the sense of extractResourcePriorityHeader: here false
// means the INVITE may go on, and true leads to the 417.
int cSipBaseCallpAppl::sipReadInviteResourcePriority(cSip& msg, cSipContext* ctx)
{
    if (!sipCmnControl.isMLPPEnabled())
        return 0;
    std::string priority, networkDomain, precedenceDomain;
    if (!cSipRPriority::extractResourcePriorityHeader(&msg, ctx, priority, networkDomain, precedenceDomain, true))
        return 0;
    SIP_TRACE(SIP_TRC_DETAIL, "Cannot Validate Resource Priority header");
    // The refusal carries the configured accepted priorities in place of a warning, so that the
    // sender can choose a value that will be taken.
    std::string header;
    cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(header, ctx);
    generateErrResponse(417, "INVITE", ctx, &msg, nullptr, nullptr, header);
    return 1;
}

// Reads the network-side SDP from the context, so the offer must have been stored there before
// this runs. Without an SDP record there is nothing to refuse and the INVITE passes.
int cSipBaseCallpAppl::sipCheckOfferSrtpOnlyServer(cSip& msg, cSipContext* ctx)
{
    SIP_TRACE(SIP_TRC_DETAIL, "Getting the sdp");
    if (ctx == nullptr || ctx->getSdpMsg() == nullptr ||
        ctx->getSdpMsg()->m_nwSideSdp.getSdpSecurityType() != SDP_SECURITY_SRTP)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "The SDP Offer is SRTP_ONLY security type.");
    generateErrResponse(488, "INVITE", ctx, &msg, ctx->getApplicationDialog(),
                        "Srtp-only sdp Offer is not allowed here.");
    return 1;
}

// True means refuse. Unlike its server-side counterpart this one sends nothing itself; the caller
// has to release the call. A missing dialog is treated like one with SRTP disabled, so the SDP is
// still examined.
bool cSipBaseCallpAppl::sipCheckOfferSrtpOnlyClient(cSipContext* ctx)
{
    if (ctx == nullptr)
        return true;
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog != nullptr && !dialog->getDisableSrtp())
        return false;
    const cSdp* sdp = ctx->getSdpMsg();
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    return ctx->getSdpState() && sdp != nullptr && (oa == OA_NONE || oa == OA_OFFER_SENT) &&
           sdp->m_uceSideSdp.isSdpPresent() && sdp->m_uceSideSdp.getSdpSecurityType() == SDP_SECURITY_SRTP;
}

// Returns 0 to let the SETUP go on and 1 when it must not be processed further.
int cSipBaseCallpAppl::preProcessUCESetupRequest(cSipEvent&)
{
    // A SETUP whose application has no call context is not processed
    // either: the check refuses it, and there is no call to release.
    cSipContext* ctx = getCallContext();
    if (!sipCheckOfferSrtpOnlyClient(ctx))
        return 0;
    // The engine's SETUP is refused before any INVITE exists: a plain 488
    // release, neither a bandwidth refusal nor a busy one.
    if (ctx != nullptr)
        ctx->SendReleaseToUce(488, 0, false, nullptr, 0);
    return 1;
}

// True reports a TLS connection without the mutual-TLS flag, after logging its address and port,
// or a missing record. Other transports and flagged connections give false.
bool cSipBaseCallpAppl::sipCmnValidateRequestSource(const sip_msg_struct_t* rec) const
{
    if (rec == nullptr)
        return true;
    if ((rec->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0 || rec->m_transport != TRANSPORT_TLS)
        return false;
    char address[51] = {};
    rec->m_remoteAddr.m_addr.getIPAddressText(address, sizeof address);
    logInvalidTlsConnection(rec->epId, address, rec->m_remoteAddr.m_port);
    return true;
}

// ---- PRACK and reliable provisional responses ----------------------------

int cSipBaseCallpAppl::sipValidatePrack(cSip& msg, cSipDialogBase* dialog)
{
    // The RAck must name the reliable response last sent on this dialog. With a local RSeq of 7
    // sent for CSeq 2, "7 2 INVITE" returns 0 while "6 2 INVITE" returns 1. No response is sent
    // from here; that is left to the caller.
    if (dialog == nullptr)
        return 1;
    const bool hasRack = msg.rackExists();
    const cSipParserInfo* pi = msg.getParserInfo();
    const bool rackOk = hasRack && pi != nullptr && pi->rack.parsed;
    const int32_t rseq = rackOk ? pi->rack.responseNumber : 0;
    const int32_t cseq = rackOk ? pi->rack.cseqNumber : 0;
    SIP_TRACE(SIP_TRC_INFO, "INFO: rseq=%d, sipObj.rseq=%d, cseq=%d, sipObj.cseq=%d", dialog->m_localRSeqNum, rseq,
              dialog->m_localRSeqCSeq, cseq);
    // rackOk has to be tested first. It guarantees that pi is not null, and it keeps the
    // substitute zeros of a missing RAck from matching a dialog whose own numbers are still 0.
    if (rackOk && rseq == dialog->m_localRSeqNum && cseq == dialog->m_localRSeqCSeq && pi->rack.method == "INVITE")
        return 0;
    return 1;
}

int cSipBaseCallpAppl::sipValidateReliableProvisonalResp(cSip& msg, cSipContext* ctx, cSipDialogBase* dialog)
{
    // The return value has the opposite sense of the request checks: 1 means process the response,
    // 0 means leave it alone. Either an RSeq or a Require with 100rel makes a response reliable;
    // an unreliable one passes without any number being compared.
    const bool reliable = msg.rSeqExists() || (msg.requireExists() && msg.isInRequire(SIP_TOKEN_100REL));
    if (!isPrackEnable() && reliable)
    {
        SIP_TRACE(SIP_TRC_INFO, "PRACK IS NOT SUPPORTED, But 18x indicates of 100Rel / required PRACK.");
        if (ctx != nullptr)
        {
            // The peer expects a PRACK that will not be sent, so the call is released here, and
            // the 0 below keeps the caller from working on the response of a call that is ending.
            ctx->sipVytTmCancelTimer(false);
            ctx->sipReleaseCall(&msg, 16, 0, 127, 0, std::string());
        }
        return 0;
    }
    if (!reliable)
        return 1;
    int32_t storedRSeq = 0;
    int32_t storedCSeq = 0;
    // Forked early dialogs keep their pair in their dialog proxy.
    const std::string toTag = msg.getToTag();
    // The To tag identifies the early dialog. Without a tag, or with proxies disabled, no proxy is
    // looked up and the pair stored in the dialog itself is used further down.
    const cSipDialogProxy* proxy =
        !toTag.empty() && isDialogProxyEnabled() ? findDialogProxyByDialogKey(ctx, toTag.c_str()) : nullptr;
    if (proxy != nullptr)
    {
        storedRSeq = proxy->m_remoteRSeqNum;
        storedCSeq = proxy->m_remoteCSeqNum;
    }
    else if (isDialogProxyEnabled())
    {
        // The tag changed but no proxy exists, so the stored pair belongs to a different early
        // dialog. Setting it to 0 stops the new one's first RSeq from being taken for a
        // retransmission, and clearing the flag limits the log and the reset to once per change.
        if (dialog != nullptr && dialog->isRemoteTagChanged() && dialog->m_sipUaForkingSupport == 2)
        {
            static const char* const reason =
                "SIP UA Forking Support is configured to None but multiple early dialogs received from this endpoint";
            dialog->setRemoteTagChanged(false);
            logInvalidSipUaForkingSupportConfiguration(ctx != nullptr ? ctx->getEpId() : 0, dialog->m_contactHost,
                                                       dialog->m_contactPort, reason);
            SIP_TRACE(SIP_TRC_ERROR, "%s", reason);
            dialog->m_remoteRSeqNum = 0;
            dialog->m_remoteRSeqCSeq = 0;
        }
    }
    if (proxy == nullptr && dialog != nullptr)
    {
        storedRSeq = dialog->m_remoteRSeqNum;
        storedCSeq = dialog->m_remoteRSeqCSeq;
    }
    msg.parseCseq();
    msg.parseRseq();
    const cSipParserInfo* pi = msg.getParserInfo();
    const int32_t cseq = pi != nullptr && pi->cseq.present ? pi->cseq.number : 0;
    const int32_t rseq = pi != nullptr && pi->rseq.present ? pi->rseq.value : 0;
    // With CSeq 1 and RSeq 5 stored, a repeated 1/5 is dropped, 1/6 passes, and so does 2/1
    // because the new CSeq starts its own count. The accepted pair is not saved here, so it must
    // be stored elsewhere before the next response is compared.
    if (cseq > storedCSeq || rseq > storedRSeq)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "INFO: Receive retransmission or not valid provisional response.");
    return 0;
}

// ---- 4xx classification and video -----------------------------------------

int cSipBaseCallpAppl::isBestEffortSRTPOrAnatCapable(cSipEvent& event, int code, bool& beSrtp, bool& anat,
                                                     bool& pidfLo)
{
    // Other status codes leave the three flags untouched. The flags are only ever raised to true
    // and the return value is 0 on every path, so the caller must initialise them and read the
    // result from them.
    if (code != 400 && code != 415 && code != 420 && code != 424 && code != 488)
        return 0;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    // The context is taken only when a dialog exists, so the single null test below covers both
    // and dialog can be used freely afterwards.
    cSipContext* ctx = dialog != nullptr ? getCallContext() : nullptr;
    if (ctx == nullptr)
        return 0;
    if (const cSdp* holder = ctx->getSdpMsg(); holder != nullptr)
    {
        const cSdpNegotiator sdp = holder->m_uceSideSdp;
        if (sdp.isSdpPresent())
        {
            const bool feature = sipCmnControl.m_bestEffortSRTP || sipCmnControl.m_bestEffortSRTPSDES;
            // A fallback exists only if the offer mixed secure and plain media and the key method
            // it carried is one the dialog supports. An offer with SDES alone on a dialog that
            // supports only the other method does not count.
            if (feature && sdp.getSdpSecurityType() == SDP_SECURITY_MIXED &&
                ((sdp.isSDESPresent() && dialog->getSRTPSDESSupport(false)) ||
                 (sdp.isMikeyPresent() && dialog->getSRTPSupport(false))))
            {
                beSrtp = true;
                SIP_TRACE(SIP_TRC_INFO,
                          "SDP Security Type is BEST_EFFORT_SRTP. Base Appl 4xx IS Best Effort SRTP Capable");
            }
            if (sipCmnControl.m_anatSupport && dialog->getANATSupport(false) && sdp.isAnatPresent())
            {
                anat = true;
                SIP_TRACE(SIP_TRC_INFO, "ANAT is Present. Base Appl 4xx Is ANAT Capable ");
            }
        }
    }
    // Does not depend on the SDP: a location body in the INVITE can be the reason for the
    // rejection even when no SDP was sent.
    if (ctx->m_pidfLoBody != 0)
        pidfLo = true;
    return 0;
}

bool cSipBaseCallpAppl::is4xxResponseDueToMsgBody(int code)
{
    // True needs both halves: the peer's 415 accepts a single body type, SDP, and the INVITE was
    // built from a SETUP that brought a further body. Only then can leaving that body out change
    // the peer's answer.
    if (code != 415)
        return false;
    const cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr || dialog->m_allowedMediaType != 1 || dialog->m_allowedMediaCount != 1)
        return false;
    SIP_TRACE(SIP_TRC_INFO, "First 415 response, and response specified only SDP message part is acceptable");
    const cSipContext* ctx = getCallContext();
    const cUceBaseMsg* saved =
        ctx == nullptr ? nullptr : sipUceMsgOf(ctx->m_VytComMsgPtr, cUceSetup::kFixedLength);
    // The message id is tested before the cast, because the saved message need not be a SETUP and
    // m_furtherBodyKind exists only in that type.
    if (saved == nullptr || saved->m_messageId != UCE_MSGTYPE_SETUP ||
        reinterpret_cast<const cUceSetup*>(saved)->m_furtherBodyKind != 1)
        return false;
    SIP_TRACE(SIP_TRC_INFO, "UCE setup indicates that a multipart message was sent");
    return true;
}

// Changes the caller's SDP in place. It stays untouched when video is allowed or when it has no
// video, so calling this twice does no harm.
void cSipBaseCallpAppl::checkVideoCallAllowed(cSdpNegotiator* sdp)
{
    if (sdp == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) ERROR - No SDP parameter present", "checkVideoCallAllowed");
        return;
    }
    if (m_videoCallAllowed || sdp->getVideoMode() == SDP_MODE_NONE)
        return;
    sdp->sdpRemoveVideoMedia();
    SIP_TRACE(SIP_TRC_DETAIL,
              "(%s) Video Call NOT allowed. Disabling SDP video m-line ports and removing attribute lines under video "
              "m-lines.",
              "checkVideoCallAllowed");
}

// Tests for the SDP first, so a call without one stays silent instead of running into the error
// trace of checkVideoCallAllowed.
void cSipBaseCallpAppl::checkVideoCallAllowedNW(cSipContext* ctx)
{
    if (ctx != nullptr && ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_nwSideSdp.isSdpPresent())
        checkVideoCallAllowed(&ctx->getSdpMsg()->m_nwSideSdp);
}

// The same for the SDP that came from the call engine; each side is handled separately, so
// restricting one leaves the other as it was.
void cSipBaseCallpAppl::checkVideoCallAllowedUCE(cSipContext* ctx)
{
    if (ctx != nullptr && ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent())
        checkVideoCallAllowed(&ctx->getSdpMsg()->m_uceSideSdp);
}

// ---- re-INVITE and CANCEL -------------------------------------------------

int cSipBaseCallpAppl::sipValidateReInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get context");
        return 1;
    }
    // The flag is cleared before the answer, so one flagged INVITE gets one 491 and the peer's
    // next attempt is judged afresh. In other offer/answer states the flag is kept and the request
    // goes on.
    if (ctx->m_inviteWithoutToTag != 0 && ctx->m_bits.m_offerAnswerState == OA_OFFER_RECEIVED)
    {
        ctx->m_inviteWithoutToTag = 0;
        generateErrResponse(491, "INVITE", ctx, msg, getDialogFromEvent(event), "Missing To Tag on ReInvite.");
        return 1;
    }
    if (const int rc = sipValidateInviteSessionPrivacy(*msg, ctx); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to validate Session Privacy");
        return rc;
    }
    return 0;
}

int cSipBaseCallpAppl::validateCancel()
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot find associated Context");
        return 1;
    }
    const int32_t state = ctx->getCallState();
    // The state may be the plain one or the one combined with the eRmBlocked substate; both must
    // be tested, as the combined value differs from the plain one. Other substates let the CANCEL
    // through.
    if (state != eMediaModify && state != sipState(eMediaModify, eRmBlocked))
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "Sending response 403 to CANCEL while in MediaModify state");
    // Neither request nor dialog is passed, so the response has to be built from the context
    // alone.
    generateErrResponse(403, "CANCEL", ctx, nullptr, nullptr, nullptr);
    return 1;
}
