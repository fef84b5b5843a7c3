// Actions of the release: BYE, CANCEL and ACK during release, final error,
// redirection and late 200 OK responses.
#include "UceRelease.h"
#include "sipAnswerAfterPartnerCopy.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipNNIAppl.h"
#include "sipSdp.h"
#include "sipSessionTimer.h"
#include "sipUceMediaModInterface.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipXdmInterface.h"
#include "UceAddress.h"
#include "cMsgIPAddress.h"
#include "sipCmnTxUtils.h"

#include "headerFields.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

cSip* parsedOf(void* msg)
{
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    return rec != nullptr ? rec->pSipObject : nullptr;
}

#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// The received message into the context: its Max-Forwards and its top Via
// branch (the transaction it belongs to); for a request also the sender's
// port.
void recordMessage(cSipContext* ctx, void* msg, int32_t msgId)
{
    ctx->sipUpdateNewInfo(parsedOf(msg), nullptr, msgId, true);
}

// The RELEASE of a received BYE: cause 16, the call waits in Terminating
// for the RELEASEACK. With ownDialog the release ends the dialog that
// delivered the BYE (else the call's).
int sendByeRelease(cSipContext* ctx, void* msg, bool ownDialog = false)
{
    cSipDialogBase* dialog = nullptr;
    if (const auto* rec = static_cast<const sip_msg_struct_t*>(msg); ownDialog && rec != nullptr &&
                                                                      rec->m_eventHandler != nullptr)
        dialog = rec->m_eventHandler->asDialog();
    cUceRelease rel;
    sipFormRelease(ctx, rel, parsedOf(msg), 16, 0, dialog);
    return sipSendReleaseToUce(ctx, rel, true);
}

// The tail shared by a BYE in Terminating and Terminated: a repeated BYE
// releases again; otherwise an outstanding engine release is acknowledged
// and the BYE answered. True when the BYE was answered here.
bool byeDuringRelease(cSipContext* ctx, void* msg, int& result, const char* noApplText)
{
    ctx->m_bits.m_sessionOriginator = 0;
    recordMessage(ctx, msg, SIP_MSG_BYE);
    const bool repeated = ctx->m_handledSipEvent == SIP_MSG_BYE;
    ctx->m_handledSipEvent = SIP_MSG_BYE;
    ctx->sipVytTmCancelTimer(false);
    if (repeated)
    {
        result = sendByeRelease(ctx, msg);
        return false;
    }
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        result = sipSendUceReleaseAck(SIP_MSG_BYE, ctx, parsedOf(msg));
    if (ctx->getSipAppl() == nullptr)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "%s", noApplText);
    else
        result = sipSendApplResponse(ctx, "BYE", 200);
    return true;
}
} // namespace

int sipMethodBye(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodBye: NULL Pointer received ()");
    if (ctx == nullptr)
        return 1;
    ctx->m_bits.m_sessionOriginator = 0;
    ctx->m_handledSipEvent = SIP_MSG_BYE;
    ctx->m_lastSipEvent = SIP_MSG_BYE;
    // With digest authentication on, a BYE of a call that has no
    // application is taken into the context and passed to the authorisation
    // check before anything else is decided.
    if (sipCmnControl.isAuthEnabled() && ctx->getSipAppl() == nullptr)
    {
        recordMessage(ctx, msg, SIP_MSG_BYE);
        sipValidateAuthorization(ctx, parsedOf(msg), "BYE");
    }
    if (ctx->getCallState() == eProceeding)
    {
        // The INVITE of this call is still unanswered.
        if (ctx->getSipAppl() == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to find sipCallAppl object.");
            return 1;
        }
        sipSendApplResponse(ctx, "INVITE", 487);
    }
    recordMessage(ctx, msg, SIP_MSG_BYE);
    ctx->sipVytTmCancelTimer(false);
    if (sendByeRelease(ctx, msg, true) == 0)
        return 0;
    // The call engine cannot be told: no RELEASEACK will come. The BYE is
    // answered now and the call freed by the send-failure path.
    CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:RELEASE for the BYE of %s not sent: answering the BYE and ending the call",
              ctx->getCallId());
    if (ctx->getSipAppl() != nullptr)
        sipSendApplResponse(ctx, "BYE", 200);
    ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
    ctx->setCallState(eTerminating, true);
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs) != 0)
    {
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    return 1;
}

int sipMethodBye_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodBye_Terminating: NULL Pointer received ()");
    if (ctx == nullptr)
        return 1;
    int result = 0;
    if (byeDuringRelease(ctx, msg, result, "Unable to find sip appliction object."))
        ctx->setCallState(eTerminated, true);
    return result;
}

int sipMethodBye_Terminated(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodBye_Terminated: NULL Pointer received ()");
    if (ctx == nullptr)
        return 1;
    int result = 0;
    byeDuringRelease(ctx, msg, result, "Unable to find sip application object.");
    return 0;
}

int sipMethodCancel(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodCancel: NULL Pointer received ()");
    if (ctx == nullptr)
        return 1;
    // The call was answered (Success: its 2xx is out and awaits the ACK, or
    // waits for the partner node's copy): the CANCEL came after the answer
    // and changes nothing. It is answered 200; a held 200 goes out as it
    // would have, and the caller, having given up, ACKs the answered call
    // and ends it with its BYE.
    const bool held = sipInviteOkHeldFor(*ctx);
    if (held || ctx->getCallState() == eSuccess)
    {
        const int32_t handled = ctx->m_handledSipEvent;
        recordMessage(ctx, msg, SIP_MSG_CANCEL);
        ctx->m_handledSipEvent = handled;
        CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:CANCEL of call %s after its answer%s: answered 200, the call goes on",
                  ctx->getCallId(), held ? " (its 200 held)" : "");
        return ctx->getSipAppl() != nullptr ? sipSendApplResponse(ctx, "CANCEL", 200) : 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    const int32_t state = ctx->getCallState();
    recordMessage(ctx, msg, SIP_MSG_CANCEL);
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_SETUP)
    {
        // Only the SETUP is out: the call engine's half exists but has no
        // context here yet. The call stays in Proceeding under the SETUPACK
        // timer; the SETUPACK then releases it (the CANCEL is recorded as
        // the last SIP message), its time-out releases and frees it.
        if (ctx->getSipAppl() == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to get sipAppl object.");
            return 1;
        }
        return sipSendApplResponse(ctx, "CANCEL", 200);
    }
    ctx->sipVytTmCancelTimer(false);
    if (ctx->m_lastUceEvent < UCE_MSGTYPE_SETUPACK)
        return 0;
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        ctx->sipReleaseCall(parsedOf(msg), 16, 0, 16, 0, std::string());
        if (ctx->getSipAppl() == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to get sipAppl object.");
            return 1;
        }
        return sipSendApplResponse(ctx, "CANCEL", 200);
    }
    const int result = sipSendReleaseAfter487(ctx, parsedOf(msg), 0);
    if (state == eMediaModify)
        ctx->setCallState(eMediaModifyTerminating, true);
    return result;
}

int sipMethodCancel_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodCancel_Terminating: NULL Pointer received ()");
    if (ctx == nullptr)
        return 1;
    recordMessage(ctx, msg, SIP_MSG_CANCEL);
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    ctx->sipVytTmCancelTimer(false);
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        sipSendUceReleaseAck(SIP_MSG_CANCEL, ctx, parsedOf(msg));
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to find sipCallAppl object.");
        return 1;
    }
    sipSendApplResponse(ctx, "CANCEL", 200);
    ctx->setCallState(eTerminated, true);
    return 0;
}

int sipMethodCancel_Terminated(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodCancel_Terminated: NULL Pointer received ()");
    if (ctx == nullptr)
        return 1;
    ctx->m_bits.m_sessionOriginator = 0;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    recordMessage(ctx, msg, SIP_MSG_CANCEL);
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to find sip appliction object.");
        return 1;
    }
    sipSendApplResponse(ctx, "CANCEL", 200);
    return 0;
}

int sipMethodAck_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipAckTerminating: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    // The call ends on the phone's own BYE, whose answer waits for the
    // engine's RELEASEACK: an ACK now only confirms the INVITE's final
    // response (it may come after the BYE when that response was repeated,
    // or the first ACK was lost). It neither acknowledges an engine release
    // (the RELEASE was this side's) nor ends the call, which would leave the
    // BYE unanswered.
    if (ctx->m_handledSipEvent == SIP_MSG_BYE)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "ACK of call %s after its BYE: the BYE's answer still waits for the RELEASEACK",
                  ctx->getCallId());
        return 0;
    }
    ctx->m_handledSipEvent = SIP_MSG_ACK;
    ctx->sipVytTmCancelTimer(false);
    int result = 0;
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        result = sipSendUceReleaseAck(SIP_MSG_ACK, ctx, parsedOf(msg));
    ctx->setCallState(eTerminated, true);
    return result;
}

int sipMethodAck_401(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, " sipMethodAck_401: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    const int result = ctx->sipVytTmCancelTimer(SIP_TIMER_ERROR, true);
    ctx->setCallState(eTerminated, true);
    return result;
}


// Session Interval Too Small: the session timer of the answering dialog
// repeats the request with the interval the far end asks for (or releases
// the call); without one nothing happens. The call state stays.
int sipResponse422(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "sipResponse422: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    cSipSessionTimer* timer =
        dialog != nullptr && appl != nullptr ? appl->findSessionTimerByContextDialog(ctx, dialog) : nullptr;
    if (cSip* sip = parsedOf(msg); timer != nullptr && sip != nullptr)
        timer->processReceived422Response(sip, ctx, dialog);
    return 0;
}

namespace
{
// Reroute kinds of a 302 to the same user: route to the new host, the
// second one when the Contact names a redirection tag of a trunk leg.
constexpr int32_t kRerouteNewHost = 2;
constexpr int32_t kRerouteNewHostTagged = 7;

// The top Contact of a redirection.
struct sTopContact
{
    std::string host;
    std::string user;
    std::string transport;
    int port = 0;
    bool isFocus = false;
    bool rtag = false;
};

int contactCount(cSip* sip)
{
    cSipParserInfo* pi = sip->getParserInfo();
    return pi != nullptr ? pi->contact.count : 0;
}

sTopContact topContact(cSip* sip)
{
    sTopContact top;
    if (contactCount(sip) == 0)
        return top;
    sip->contact_iter_begin();
    if (!sip->contact_iter_not_done())
        return top;
    top.host = sip->contact_iter_get_host();
    top.user = sip->contact_iter_get_user();
    top.transport = sip->contact_iter_get_transport();
    top.port = sip->contact_iter_get_port();
    // The redirection tag in the Contact's URI (where this system's own 302
    // puts it), or as a parameter of a Contact header written without angle
    // brackets (RFC 3261 20.10).
    top.rtag = !sip->getTopContactRtag().empty();
    for (sip->contact_iter_param_iter_begin(); sip->contact_iter_param_iter_not_done();)
    {
        const sParam_spi_t& param = sip->contact_iter_param_iter_get_param();
        if (param.name == "isfocus")
            top.isFocus = true;
        else if (param.name == "rtag")
            top.rtag = true;
    }
    return top;
}

std::string cut(const std::string& text, size_t max)
{
    return text.substr(0, std::min(text.size(), max));
}

// The called user of the call's INVITE ("+" for a global number), its host
// and port.
std::string calledUserOfInvite(const cSipContext* ctx, std::string* host = nullptr, uint32_t* port = nullptr)
{
    std::string user, h;
    uint32_t p = 0;
    ctx->getRequestUriParts(user, h, p);
    if (host != nullptr)
        *host = h;
    if (port != nullptr)
        *port = p;
    return user;
}

// The leg ends after a redirection whatever became of its RELEASE.
int sendRedirectRelease(cSipContext* ctx, cUceRelease& rel)
{
    const int result = sipSendReleaseToUce(ctx, rel, false);
    ctx->setCallState(eTerminated, true);
    return result;
}

// The valid Contacts of the list into the RELEASE's contact list.
void putContactList(cUceRelease& rel, const cSipRerouteContactList& list)
{
    const int count = std::min<int>(list.m_count, 5);
    for (int i = 0; i < count; ++i)
    {
        const sSipRerouteContact& from = list.m_entries[i];
        sUceContactEntry& to = rel.m_contactList[i];
        to.m_address.init();
        if (from.m_kind == SIP_REROUTE_E164)
            to.m_address.setE164Address(uceGetText(from.m_e164.m_digits, sizeof from.m_e164.m_digits));
        else
            to.m_address.setUri(uceGetText(from.m_alias, sizeof from.m_alias),
                                uceGetText(from.m_host, sizeof from.m_host), from.m_port);
        to.m_reTranslation = from.m_retranslationNeeded;
        // The contact's user, trunk-group and other parameters go with it:
        // the engine rebuilds the rerouted SETUP's Request-URI from them.
        sUriParameters& uri = to.m_uriParameters;
        std::memset(&uri, 0, sizeof uri);
        uri.m_present =
            from.m_flags & (SIP_REROUTE_HAS_USER_PARAMS | SIP_REROUTE_HAS_DTG | SIP_REROUTE_HAS_OTHER_PARAMS);
        static_assert(sizeof from.m_userParams < sizeof uri.m_reqUriUser);
        std::memcpy(uri.m_reqUriUser, from.m_userParams, strnlen(from.m_userParams, sizeof from.m_userParams));
        std::memcpy(uri.m_reqUriHost, from.m_dtgParam, strnlen(from.m_dtgParam, sizeof from.m_dtgParam));
        std::memcpy(uri.m_reqUriParams, from.m_otherParams, strnlen(from.m_otherParams, sizeof from.m_otherParams));
    }
    rel.m_contactCount = static_cast<uint8_t>(count);
    rel.m_contactListIndex = count > 0 ? 1 : 0;
    setParam(rel, UCE_MSGPARAM_EXT2_CONTACT_LIST);
}

// Transport of a new location: 1 UDP (also none), 2 TCP, 4 TLS; 0 any other.
int32_t transportOf(std::string transport)
{
    str2lower(transport);
    if (transport.empty() || transport == "udp")
        return 1;
    if (transport == "tcp")
        return 2;
    if (transport == "tls")
        return 4;
    return 0;
}
} // namespace

int sipResponse300(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponse300: NULL Pointer.");
    cSip* sip = parsedOf(msg);
    if (ctx == nullptr || sip == nullptr)
        return 1;
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Cannot find valid application associated to this call.");
        return 1;
    }
    if (ctx->getSipAppl()->getDialog() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Cannot find valid dialog associated to this call.");
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_300;
    auto list = std::make_unique<cSipRerouteContactList>();
    list->buildRerouteContactList(sip, ctx);
    ctx->getSipAppl()->updateRerouteList(sip, *list);
    auto rel = std::make_unique<cUceRelease>();
    if (list->m_count > 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "sipResponse300: %d contacts found. Creating re-route info", list->m_count);
        std::string host;
        uint32_t port = 0;
        const std::string called = cut(calledUserOfInvite(ctx, &host, &port), 63);
        CTX_TRACE(ctx, SIP_TRC_ERROR,
                  "sipResponse300 INFO: Diversion info not present in parser message. CalledNum=%s", called.c_str());
        // A contact that looped back marks the release before it is formed:
        // the engine then hears 483.
        if (list->m_loopCount > 0)
            rel->m_internalReleaseReason = 35;
        ctx->sipFormReleaseReroute(*rel, called.c_str(), cut(host, 128).c_str(), static_cast<int>(port),
                                   SIP_REROUTE_CONTACT_LIST, sip);
        putContactList(*rel, *list);
        setParam(*rel, UCE_MSGPARAM_EXT1_REDIRECTION_INFORMATION);
        processRedirectionEmbeddedHeaders(sip, ctx, *rel);
    }
    else
    {
        int code = 408;
        if (list->m_loopCount == 0)
            CTX_TRACE(ctx, SIP_TRC_INFO, "Info: No valid contacts found in SIP:300");
        else
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "sipResponse300 WARNING: All Contacts in SIP:300 discarded due to loop detection.");
            code = 483;
        }
        sipFormRelease(ctx, *rel, sip, code, 2);
    }
    const int result = sendRedirectRelease(ctx, *rel);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Exiting sip response 300");
    return result;
}

int sipResponse301(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponse301: NULL Pointer.");
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    cSip* sip = parsedOf(msg);
    if (ctx == nullptr || sip == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_301;
    ctx->sipUpdateNewInfo(sip, nullptr, SIP_MSG_301, true);
    const bool contacts = contactCount(sip) > 0;
    if (contacts)
        sipHandleContactHeaderIn301(ctx, sip, &rec->m_remoteAddr);
    const sTopContact top = topContact(sip);
    const int port = top.port != 0 ? top.port : protocolDefaultPortInt(top.transport.empty() ? "udp" : top.transport);
    auto rel = std::make_unique<cUceRelease>();
    if (contacts)
        processRedirectionEmbeddedHeaders(sip, ctx, *rel);
    ctx->sipFormReleaseReroute(*rel, cut(top.user, 128).c_str(), cut(top.host, 128).c_str(), port, SIP_REROUTE_XLA,
                               sip);
    return sendRedirectRelease(ctx, *rel);
}

int sipResponse302(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponse302: NULL Pointer.");
    cSip* sip = parsedOf(msg);
    if (ctx == nullptr || sip == nullptr)
        return 1;
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid application associated to this call.");
        return 1;
    }
    if (ctx->getSipAppl()->getDialog() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid dialog associated to this call.");
        return 1;
    }
    sTopContact top = topContact(sip);
    top.host = cut(top.host, 128);
    top.user = cut(top.user, 63);
    top.transport = cut(top.transport, 9);
    if (top.port == 0 && !top.host.empty() && cMsgIPAddress::isValid(top.host.c_str()))
        top.port = protocolDefaultPortInt(top.transport.empty() ? "udp" : top.transport);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Contact Host = %s and Contact user = %s, Contact port = %d, isfocus = %d",
              top.host.c_str(), top.user.c_str(), top.port, top.isFocus ? 1 : 0);
    ctx->m_handledSipEvent = SIP_MSG_302;
    const std::string reqUser = calledUserOfInvite(ctx);
    CTX_TRACE(ctx, SIP_TRC_INFO, "ReQURI = %s", reqUser.c_str());

    auto rel = std::make_unique<cUceRelease>();
    const bool passThrough = top.isFocus && sipControl.m_selectiveTransfer;
    int32_t reTranslate = SIP_REROUTE_NONE;
    int32_t transport = 0;
    if (passThrough)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Info: 302 response passed through");
        auto list = std::make_unique<cSipRerouteContactList>();
        list->buildRerouteContactList(sip, ctx);
        if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
            appl->updateRerouteList(sip, *list);
        if (list->m_count > 0)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "sipResponse302: %d contacts found. Creating m_extContactList", list->m_count);
            putContactList(*rel, *list);
        }
    }
    else if (top.user != reqUser)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Info: Call is forwarded to new number.");
        reTranslate = SIP_REROUTE_XLA;
    }
    else
    {
        reTranslate = top.rtag && ctx->m_bits.m_wibSubscriber == 0 ? kRerouteNewHostTagged : kRerouteNewHost;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Called number is moved to new location; transportType in contact header=%s",
                  top.transport.c_str());
        transport = transportOf(top.transport);
        if (transport == 0)
        {
            // A new location this side cannot reach: the call is released
            // rather than left with nothing to supervise it.
            CTX_TRACE(ctx, SIP_TRC_ERROR, "Invalid transportType=%d", transport);
            cUceRelease plain;
            sipFormRelease(ctx, plain, sip, sip->getStatusCode(), 2);
            sipSendReleaseToUce(ctx, plain, true);
            return 1;
        }
        CTX_TRACE(ctx, SIP_TRC_INFO, "transportType=%s(%d)", transport == 1 ? "udp" : transport == 2 ? "tcp" : "tls",
                  transport);
    }
    std::string called = top.user;
    findEscapedAndReplace(called, SipEscapedCharTbl);
    called = cut(called, 63);
    CTX_TRACE(ctx, SIP_TRC_INFO,
              "sipResponse302: FormReleaseReroute with reTranslate=%d, CalledNum=%s, contactHost=%s, contactPort=%d",
              reTranslate, called.c_str(), top.host.c_str(), top.port);
    if (passThrough)
    {
        const uint8_t count = rel->m_contactCount;
        std::vector<sUceContactEntry> kept(rel->m_contactList, rel->m_contactList + count);
        sipFormRelease(ctx, *rel, sip, 302, 2);
        std::copy(kept.begin(), kept.end(), rel->m_contactList);
        if (count > 0)
        {
            rel->m_contactCount = count;
            rel->m_contactListIndex = 1;
            setParam(*rel, UCE_MSGPARAM_EXT2_CONTACT_LIST);
        }
        rel->m_bitwiseData |= UCE_RELEASE_BITS_302_PASSED;
        setParam(*rel, UCE_MSGPARAM_EXT2_BITWISEDATA);
        // The reason is read by the engine only when marked present.
        rel->m_internalReleaseReason = 85;
        setParam(*rel, UCE_MSGPARAM_RELEASE_REASON);
    }
    else
    {
        ctx->sipFormReleaseReroute(*rel, called.c_str(), top.host.c_str(), top.port, reTranslate, sip);
        if (transport != 0)
        {
            // The engine copies the transport of the new location into the
            // rerouted SETUP only when the RELEASE marks it present.
            setParam(*rel, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE);
            rel->m_transportType = transport;
        }
    }
    if (sip->parseXbrandelCallType() == 0)
    {
        const sipp_xbrandel_call_type& callType = sip->getParserInfo()->xBrandelCallType.object;
        if (callType.dssCall != 0)
        {
            setParam(*rel, UCE_MSGPARAM_REDIRECTING_INFO);
            rel->dssIndication() = callType.dssRedirect != 0 ? 8 : 7;
            CTX_TRACE(ctx, SIP_TRC_INFO, "DSS INFO: uceRelMsg.m_UceReleaseData.m_redirectingInfo.redirectReason = %d",
                      rel->dssIndication());
        }
    }
    processRedirectionEmbeddedHeaders(sip, ctx, *rel);
    return sendRedirectRelease(ctx, *rel);
}

// ---- final error responses ------------------------------------------------------------

namespace
{
std::string cseqMethodOf(cSip* sip)
{
    return sip != nullptr ? sipdlg::cseqMethod(*sip) : std::string();
}

// Location of a RELEASE for a status code: beyond the interworking point
// below 600, the user for 6xx.
int locationOf(int code)
{
    return code < 600 ? 10 : 0;
}
} // namespace

namespace
{
// The parser's option tokens whose refusal in Unsupported ends the call:
// 100rel, require, resource-priority and ice.
constexpr uint64_t kReleasingUnsupported[] = {185, 105, 106, 191};
// Offer/answer states of the context.
constexpr uint32_t kErrOfferSentPending = 1;
constexpr uint32_t kErrOfferExchanged = 3;

// True while the call's session timer waits for the answer to its refresh.
bool sessionRefreshPending(cSipContext* ctx)
{
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Cannot find valid application");
        return false;
    }
    const cSipSessionTimer* timer = appl->findSessionTimerByContext(ctx);
    const bool sent = timer != nullptr && timer->SessionRefreshSent;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Session Rerfesh sent: %d", sent ? 1 : 0);
    return sent;
}

// The cause text of the response's last Reason header ("" without one).
std::string lastReasonCause(cSipContext* ctx, cSip* sip, int code)
{
    std::string cause;
    if (!sip->reasonExists())
        return cause;
    const sReason_list_spi& list = sip->getParserInfo()->reasonHdr;
    const int count = std::min(list.count, 5);
    for (int i = 0; i < count; ++i)
        if (list.items[i] != nullptr)
        {
            cause = list.items[i]->cause;
            CTX_TRACE(ctx, SIP_TRC_INFO, "REASON-INFO: Reason Header Cause Value is %s and respCode is %d",
                      cause.c_str(), code);
        }
    return cause;
}

// Whether the call application marked the message's failure for rerouting
// (a subscriber contact that may be rerouted).
bool rerouteMarked(void* msg)
{
    const auto* rec = static_cast<const sip_msg_struct_t*>(msg);
    return rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_REROUTE) != 0;
}

// The release of an error response by the reroute rules: a subscriber leg
// whose failure the call application marked for rerouting asks the engine
// for another contact of the subscriber (its code in the subscriber list)
// and waits for the acknowledgement; a leg that is not a subscriber's and
// has not yet been answered may ask for another route (its code in the
// endpoint list, or the code with its Reason cause in the cause table),
// which is not acknowledged. The result of the send.
int releaseForError(cSipContext* ctx, cSip* sip, int code, bool marked)
{
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Received Msg:%s from the network.",
              sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(code)));
    ctx->sipVytTmCancelTimer(false);
    ctx->m_maxForwards = 70;
    const std::string cause = lastReasonCause(ctx, sip, code);
    const bool early = ctx->getCallState() <= 0xbff;
    const bool inRange = code >= 400 && code <= 699;
    const bool subscriberReroute = ctx->m_bits.m_wibSubscriber != 0 && marked && inRange &&
                                   (sipControl.rerouteFlags(code) & cSipControl::REROUTE_SUBSCRIBER) != 0;
    const bool reroute =
        ctx->m_bits.m_wibSubscriber == 0 && early && inRange &&
        ((sipControl.rerouteFlags(code) & cSipControl::REROUTE_ENDPOINT) != 0 ||
         sipControl.findRcCauseValueFromConfig(std::to_string(code), cause));
    cUceRelease rel;
    if (subscriberReroute)
        ctx->sipFormReleaseReroute(rel, SIP_REROUTE_XLA_ORIG, sip, code, 0);
    else if (reroute)
        ctx->sipFormReleaseReroute(rel, SIP_REROUTE_ANOTHER_ROUTE, sip, code, 0);
    else
        sipFormRelease(ctx, rel, sip, code, locationOf(code));
    const int result = sipSendReleaseToUce(ctx, rel, !reroute);
    if (result != 0)
        return result;
    if (ctx->getUaType() == UA_SERVER)
        ctx->setCallState(eFailure, true);
    else if (reroute)
        ctx->setCallState(eTerminated, true);
    return 0;
}
} // namespace

int handle420Error(cSipContext* ctx, void* msg)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "handle420Error: ERROR - NULL Context Pointer.");
        return 1;
    }
    cSip* sip = parsedOf(msg);
    const bool listed =
        sip != nullptr && sip->unsupportedExists() &&
        std::any_of(std::begin(kReleasingUnsupported), std::end(kReleasingUnsupported),
                    [sip](uint64_t token) { return sip->isUnsupported(token); });
    if (!listed)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "420RESP-INFO: Unsupported Header not present.Ignoring it.");
        return 0;
    }
    constexpr int kCode = 420;
    cUceRelease rel;
    const uint8_t rules = sipControl.rerouteFlags(kCode);
    if (ctx->m_bits.m_wibSubscriber != 0 && rerouteMarked(msg) && (rules & cSipControl::REROUTE_SUBSCRIBER) != 0)
        ctx->sipFormReleaseReroute(rel, SIP_REROUTE_XLA_ORIG, sip, kCode, 0);
    else if (ctx->m_bits.m_wibSubscriber == 0 && ctx->getCallState() < eCallProceeding &&
             (rules & cSipControl::REROUTE_ENDPOINT) != 0)
        ctx->sipFormReleaseReroute(rel, SIP_REROUTE_ANOTHER_ROUTE, sip, kCode, 0);
    else
        sipFormRelease(ctx, rel, sip, kCode, 2);
    if (ctx->sipSendReleaseUceMsgRelResource(&rel, static_cast<int>(rel.sendLength()), "handle420Error", 0, 0) != 0)
        return 1;
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    ctx->setCallState(eFailure, true);
    return ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs);
}

int sipResponseError(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponseError: NULL Pointer.");
    cSip* sip = parsedOf(msg);
    if (ctx == nullptr || sip == nullptr || !sip->isResponse())
        return 1;
    const int code = sip->getStatusCode();
    CTX_TRACE(ctx, SIP_TRC_INFO, "Received SIP  response with response code = %d", code);
    int cseqNo = -1;
    if (code == 491)
    {
        cseqNo = sipdlg::cseqNumber(*sip);
        CTX_TRACE(ctx, SIP_TRC_INFO, "Cseq No in 491 Response = %d", cseqNo);
    }
    const std::string method = cseqMethodOf(sip);
    if (method == "INVITE")
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Error response and cseq method Invite");
        // This side's offer is refused: the engine-side SDP goes back to
        // the one before it.
        cSdp* temp = ctx->getTempSdpMsg();
        cSdp* sdp = ctx->getSdpMsg();
        if (temp != nullptr && sdp != nullptr && temp->m_uceSideSdp.isSdpPresent())
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "Uce SDP exists in m_tempSdpMsg");
            sdp->sipUpdateUceSdp(&temp->m_uceSideSdp);
            temp->m_uceSideSdp.clear();
            ctx->sipRmUpdateRequestRevert("sipResponseError");
        }
    }
    if (ctx->getCallState() == eCompleted)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Received SIP ERROR message:%d, in stable state. Ignoring it ...", code);
        return 1;
    }
    const bool mediaModify = ctx->getCallState() == eMediaModify;
    if (mediaModify && (ctx->m_bits.m_offerAnswerState == kErrOfferSentPending || ctx->m_bits.m_offerExpected != 0))
    {
        ctx->m_bits.m_offerAnswerState = kErrOfferExchanged;
        ctx->m_bits.m_offerExpected = 0;
    }
    recordMessage(ctx, msg, SIP_MSG_ERROR);
    ctx->m_handledSipEvent = SIP_MSG_ERROR;
    if (ctx->getCallState() == eTerminated)
        return 0;
    ctx->m_bits.m_mtpHoldCall = 0;
    const bool trigBySipInvite = ctx->m_trigBySipInvite != 0;
    ctx->m_trigBySipInvite = 0;
    const bool server = ctx->getUaType() == UA_SERVER;
    if (method == "UPDATE")
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Received Response to UPDATE Msg:%d, from the network, releasing the call",
                  code);
        ctx->sipVytTmCancelTimer(false);
        cUceRelease rel;
        sipFormRelease(ctx, rel, sip, code, locationOf(code));
        // A RELEASE that did not go out leaves the call as it was: the
        // engine and the far end can still end it from there.
        const int result = sipSendReleaseToUce(ctx, rel, true);
        if (result == 0 && server)
            ctx->setCallState(eFailure, true);
        return result;
    }
    // A trunk call's glare retry ends with this answer.
    const bool trunk = ctx->getApplKind() == SIP_APPL_NETELEM;
    bool retryWasSet = false;
    if (trunk)
    {
        auto* nni = dynamic_cast<cSipNNIAppl*>(ctx->getSipAppl());
        if (ctx->m_bits.m_collisionRetry != 0)
        {
            ctx->m_bits.m_collisionRetry = 0;
            CTX_TRACE(ctx, SIP_TRC_DETAIL, "setCollisionRetry = %d", 0);
            retryWasSet = true;
        }
        else if (nni != nullptr && nni->retryAfterMsg() != nullptr && code != 491)
            nni->clearRetryAfterData();
    }
    if (code == 420)
        return handle420Error(ctx, msg);
    if (code == 491)
    {
        if (!mediaModify)
            return 0;
        int result = 0;
        if (ctx->m_bits.m_renegotiateSdp != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "INFO: Received 491 response from the network after sessionTimer media negotiate, starting "
                      "retry timer");
            cQMediaCollisionHandler handler(ctx, nullptr);
            handler.startCollisionTimer(SIP_TIMER_COLLISION_SIM_MWCI,
                                        static_cast<int>(cQMediaCollisionHandler::getReTryTimeFor491(UA_CLIENT) * 1000));
        }
        else if (!(ctx->m_bits.m_delayedMediaStream != 0 && ctx->m_bits.m_mediaModify != 0 && !trigBySipInvite))
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "INFO: Received 491 response from the network, start the timer or send UceMediaInfo_Nack");
            if (server && trunk && !retryWasSet)
            {
                cQMediaCollisionHandler handler(ctx, nullptr);
                handler.startCollisionTimer(
                    SIP_TIMER_COLLISION_SIM_MEDIA_INFO,
                    static_cast<int>(cQMediaCollisionHandler::getReTryTimeFor491(UA_SERVER) * 1000));
            }
            else
                result = sipSendMediaInfoActionNack(ctx, sip, code, cseqNo);
        }
        else
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "INFO: Received 491 response to re-INVITE with no SDP and mwciTrigBySipInvite is false, "
                      "starting retry timer");
            cQMediaCollisionHandler handler(ctx, nullptr);
            handler.setCollisionTimer(nullptr);
            ctx->m_bits.m_simulatedMwci = 0;
        }
        ctx->m_bits.m_mediaModify = 0;
        ctx->m_bits.m_offerAnswerState = kErrOfferExchanged;
        ctx->m_bits.m_offerExpected = 0;
        ctx->m_bits.m_delayedMediaStream = 0;
        // The refused re-INVITE is over: an offer it fetched without SDP is
        // no longer awaited. A retry that fetches again marks it anew; the
        // 200 to any other re-INVITE answers the engine's own offer.
        ctx->m_mwciInfo = 0;
        ctx->setCallState(eCompleted, true);
        return result;
    }
    if (!mediaModify || sessionRefreshPending(ctx))
        return releaseForError(ctx, sip, code, rerouteMarked(msg));
    // The far end refused the engine's media change: the engine is told and
    // decides; the call itself goes on.
    CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Received Msg:%d, from the network, send back MediaNack", code);
    const int result = sipSendMediaInfoActionNack(ctx, sip, code, -1);
    if (ctx->m_bits.m_simulatedMwci != 0 || ctx->m_bits.m_mediaModify != 0)
    {
        ctx->m_bits.m_simulatedMwci = 0;
        ctx->m_bits.m_mediaModify = 0;
        ctx->m_bits.m_delayedMediaStream = 0;
    }
    return result;
}

int sipContactResponse(cSipContext* ctx, int code, bool reroute)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipContactResponse: ERROR - NULL Context Pointer.");
        return 1;
    }
    // Entry is traced first, so that a kept error reaching a call that has
    // become stable shows what was handed in.
    CTX_TRACE(ctx, SIP_TRC_INFO, "Entering sipContactResponse: Code %d Rerouting %d ", code, reroute ? 1 : 0);
    if (ctx->getCallState() == eCompleted)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipContactResponse: ERROR - Called in stable state. Ignoring...");
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_ERROR;
    ctx->sipVytTmCancelTimer(false);
    ctx->m_maxForwards = 70;
    if (ctx->getCallState() == eTerminating)
    {
        // The engine has its RELEASE already: only the context is left.
        CTX_TRACE(ctx, SIP_TRC_DETAIL,
                  "Received timer expired in Terminating state. Don't send release to UCE. Just clean the Context");
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
        return 0;
    }
    cUceRelease rel;
    // A subscriber leg whose code the reroute table lists asks the engine to
    // try another contact of the subscriber.
    if (ctx->m_bits.m_wibSubscriber != 0 && reroute &&
        (sipControl.rerouteFlags(code) & cSipControl::REROUTE_SUBSCRIBER) != 0)
        ctx->sipFormReleaseReroute(rel, SIP_REROUTE_XLA_ORIG, nullptr, code, 0);
    else
        sipFormRelease(ctx, rel, nullptr, code, locationOf(code));
    const int result = sipSendReleaseToUce(ctx, rel, true);
    if (result != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipContactResponse: sipSendReleaseToUce Failed !! %d", result);
        return result;
    }
    // The send left the call Terminating, waiting for the RELEASEACK.
    if (ctx->getUaType() == UA_SERVER)
        ctx->setCallState(eFailure, true);
    return 0;
}

int sipResponseError_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponseError_Terminating: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    cSip* sip = parsedOf(msg);
    const std::string method = cseqMethodOf(sip);
    ctx->sipVytTmCancelTimer(false);
    if (method == "NOTIFY")
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Received Error for notify, cleaning up the resources.");
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    recordMessage(ctx, msg, SIP_MSG_ERROR);
    ctx->m_handledSipEvent = SIP_MSG_ERROR;
    if (sip == nullptr || !sip->isResponse())
        return 1;
    int result = 0;
    if (ctx->getApplKind() == SIP_APPL_QSIG && ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASEACK)
        CTX_TRACE(ctx, SIP_TRC_INFO, "This is a SIPQ case where you've already sent UceRelease and received "
                                     "UceReleaseAck. Don't send it again!");
    else
        result = sipSendUceReleaseAck(SIP_MSG_ERROR, ctx, sip);
    // The application's error hook decides the next state (its default
    // ends the call; a CANCEL refused while a glare retry runs sends the BYE).
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to get sipAppl object.");
        ctx->setCallState(eTerminated, true);
        return result;
    }
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_method = method;
    response.m_statusCode = sip->getStatusCode();
    appl->sipAppProcessError_Terminating(response);
    return result;
}

int sipResponseFinal_Terminating(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "Context Pointer is null");
    if (ctx == nullptr)
        return 1;
    ctx->setCallState(eTerminated, true);
    return 0;
}

int sipHandle_487_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipHandle_487_Terminating: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_487;
    // The own INVITE of a call that another call's INVITE with Replaces took
    // over ends with the take-over: the engine keeps the call.
    if (ctx->m_bits.m_replacesCall != 0 && ctx->getCallState() == eCallProceeding)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipHandle_487_Terminating: for replaces.");
        return 0;
    }
    cSip* sip = parsedOf(msg);
    ctx->sipUpdateNewInfo(sip, nullptr, SIP_MSG_487, false);
    CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Last UCE event  = %d", ctx->m_lastUceEvent);
    if (cseqMethodOf(sip) != "INVITE")
        return 0;
    if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE && ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Received 487, releasing call on UCE side");
        ctx->sipVytTmCancelTimer(false);
        cUceRelease rel;
        sipFormRelease(ctx, rel, sip, 487, 0);
        return sipSendReleaseToUce(ctx, rel, true);
    }
    if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
    {
        sipSendUceReleaseAck(SIP_MSG_487, ctx, sip);
        ctx->setCallState(eTerminated, true);
    }
    return 0;
}

int sipHandle_487_MediaModifyTerminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipHandle_487_MediaModifyTerminating: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    ctx->m_handledSipEvent = SIP_MSG_487;
    ctx->sipUpdateNewInfo(parsedOf(msg), nullptr, SIP_MSG_487, false);
    return 0;
}

// ---- 200 OK during release ------------------------------------------------------------

namespace
{
// The call cannot send its ACK or BYE: it is released instead.
int releaseWithoutApplication(cSipContext* ctx, void* msg, bool withPlace)
{
    if (withPlace)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR (%s:%d): Unable to find sipCallAppl object.", __FILE_NAME__, __LINE__);
    }
    else
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Unable to find sipCallAppl object.");
    }
    ctx->sipReleaseCall(parsedOf(msg), 16, 0, 16, 0, std::string());
    return 1;
}

// Every 200 OK during the release is taken into the context first (its Via
// branch, a Max-Forwards it carries), whatever request it answers; which
// answer becomes the call's last message is decided per method.
void recordOk(cSipContext* ctx, void* msg)
{
    ctx->sipUpdateNewInfo(parsedOf(msg), nullptr, SIP_MSG_200OK, false);
}
} // namespace

int sipResponse200OK_Failure(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, " sipResponse200OK_Failure: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    recordOk(ctx, msg);
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    ctx->m_lastSipEvent = SIP_MSG_200OK;
    ctx->setCallState(ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE ? eTerminating : eTerminated, true);
    return 0;
}

int sipResponse200OK_Terminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipResponse200OK: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    recordOk(ctx, msg);
    const std::string method = cseqMethodOf(parsedOf(msg));
    if (method.empty())
        return 1;
    // Only an answer that moves the release on becomes the call's last
    // message: a stray 200 (to an INFO, say) must not hide the phone's BYE
    // that still waits for its answer.
    if (method == "CANCEL" || method == "BYE")
    {
        ctx->m_handledSipEvent = SIP_MSG_200OK;
        if (ctx->getApplKind() == SIP_APPL_QSIG)
        {
            const cSipQsigAppl* qsig = ctx->getQsigAppl();
            if (qsig == nullptr)
            {
                CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipResponse200OK: NULL sipQAppl Pointer.");
                return 1;
            }
            // A call-independent connection whose BYE crossed the engine's
            // release: nothing to acknowledge, the context simply ends.
            const bool cisc = qsig->m_callType == cSipQsigAppl::eQsigCallCallback ||
                              qsig->m_callType == cSipQsigAppl::eQsigCallMwi ||
                              qsig->m_callType == cSipQsigAppl::eQsigCallNwCpu;
            if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE && cisc)
            {
                CTX_TRACE(ctx, SIP_TRC_INFO,
                          "Received 200 OK for BYE(REL_COMPL) in Glare case for CISC call. Don't send UCE_REL_ACK "
                          "just clean the Context");
                ctx->sipVytTmCancelTimer(false);
                ctx->setCallState(eTerminated, true);
                ctx->sipPerformCleanup(true, true, true);
                return 0;
            }
        }
        ctx->sipVytTmCancelTimer(false);
        if (ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK && !ctx->m_uceReleaseSent)
            sipSendUceReleaseAck(SIP_MSG_200OK, ctx, parsedOf(msg));
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    if (method == "INVITE")
    {
        // Answered while this side was cancelling: the call is ended with BYE.
        if (ctx->getSipAppl() == nullptr)
            return releaseWithoutApplication(ctx, msg, true);
        ctx->m_handledSipEvent = SIP_MSG_200OK;
        sipSendApplRequest(ctx, "ACK", 0);
        return sipSendApplRequest(ctx, "BYE", 0);
    }
    if (method == "NOTIFY")
    {
        ctx->m_handledSipEvent = SIP_MSG_200OK;
        ctx->sipVytTmCancelTimer(false);
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "Received 200 OK for notify, cleaning up the resources.");
        ctx->setCallState(eTerminated, true);
        return 0;
    }
    CTX_TRACE(ctx, SIP_TRC_ERROR, "Received 200 OK for %s ,in Terminating state,ignore the message.", method.c_str());
    return 1;
}

int sipResponse200OK_MediaModifyTerminating(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipResponse200OK: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    ctx->sipVytTmCancelTimer(SIP_TIMER_CANCEL);
    recordOk(ctx, msg);
    const std::string method = cseqMethodOf(parsedOf(msg));
    if (method == "INVITE" && ctx->getSipAppl() != nullptr)
    {
        // The cancelled re-INVITE was answered all the same: its 200 is
        // acknowledged (every 2xx to an INVITE is, RFC 3261 13.2.2.4) and
        // the dialog ends with BYE. Left unacknowledged, the phone keeps
        // repeating its 200 and waits for the ACK before it takes the BYE.
        ctx->m_handledSipEvent = SIP_MSG_200OK;
        sipSendApplRequest(ctx, "ACK", 0);
        const int result = sipSendApplRequest(ctx, "BYE", 0);
        ctx->setCallState(eTerminating, true);
        return result;
    }
    if (method != "CANCEL")
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Received 200 OK for %s ,in Terminating state,ignore the message.",
                  method.c_str());
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    if (ctx->getSipAppl() == nullptr)
        return releaseWithoutApplication(ctx, msg, false);
    const int result = sipSendApplRequest(ctx, "BYE", 0);
    ctx->setCallState(eTerminating, true);
    return result;
}
