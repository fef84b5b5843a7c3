// A device of a keyset line bridges onto a call of the same line with an
// INVITE carrying Join: the checks of the joined call, the bridge parties of
// both calls, and what the call engine's SETUP asks for (the conference
// factory with the joined call as destination). Also the engine's answers of
// a call the device placed (SETUPACK, ADDRCOMPL, PROGRESS: the line's call
// forwarding) and the device's PRACK.
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"

#include "UceSetup.h"
#include "UceAddrCompl.h"
#include "sipDialogMsg.h"
#include "sipDisplayUtil.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipKeysetInfo.h"
#include "sipLineApp.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <string>

namespace
{
// The call engine's conference factory.
constexpr int32_t kConferenceFactoryService = UCE_SVC_ID_SCC_CONFERENCE;
// Feature-status bits of the engine's messages: forwarding variable
// assigned (bit 0) and active (bit 1).
constexpr uint8_t kCfvAssigned = 0x01;
// The two bits are tested separately, so a status of 0x01 reads as assigned but not active and
// 0x03 as both.
constexpr uint8_t kCfvActive = 0x02;
} // namespace

// Gives an empty string for a null message, a Join that fails to parse, an absent Join or an empty
// id. Callers take the empty string to mean "no Join", so a malformed header is handled like a
// missing one.
std::string cSipKeysetLineCall::joinCallIdOf(cSip* msg)
{
    // parseJoin has to run before the parser info is read, since the present flag and the id are
    // taken from its result.
    if (msg == nullptr || msg->parseJoin() != 0 || !msg->getParserInfo()->join.present)
        return std::string();
    const sJoin_spi& join = msg->getParserInfo()->join;
    // A negative length would turn into a huge size in the cast below, so it is turned away
    // together with zero.
    if (join.callIdLength <= 0)
        return std::string();
    return std::string(join.callIdText, static_cast<std::size_t>(join.callIdLength));
}

// Returns 0 when the bridge is accepted, or 1 with the warning text filled in for the error
// response. The bridge fields of both calls and the in-use address of the line are written only
// after the last check has passed, so a refusal leaves them as they were.
int cSipKeysetLineCall::processInviteWithJoinHeader(cSip* msg, cSipDialogBase* dialog, std::string& warning)
{
    cSipLineApp* line = getLineApp();
    const std::string callId = msg != nullptr ? std::string(msg->getCallId()) : std::string();
    int rc = 0;
    // A null message gives an empty call id, which skips the lookup and ends in the same refusal
    // as an unknown context.
    cSipContext* ctx = callId.empty() ? nullptr : cSipShmData::findContextByCallId(callId, rc, false);
    if (ctx == nullptr || line == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: Unable to find context of new Invite \n", getKey());
        warning = "Context Not found.";
        return 1;
    }
    const std::string joinId = joinCallIdOf(msg);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Bridge Info: This call has a Join header with call id = %s.", getKey(),
              joinId.c_str());
    // An index of -1 stands for "not found" and also covers an empty id. A Join that names this
    // very call is refused below too, as a call cannot be bridged onto itself.
    const int at = joinId.empty() ? -1 : line->findLineCall(joinId.c_str());
    cSipKeysetLineCall* joined = at >= 0 ? line->lineCallAt(at) : nullptr;
    if (joined == nullptr || joined == this)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Bridge ERROR: Unable to find line call based on join Call Id. \n", getKey());
        warning = "Bridge Rejected: Unable to find line call based on join Call Id.";
        return 1;
    }
    cSipContext* joinedCtx = joined->getCallContext();
    if (joinedCtx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Bridge ERROR: Unable to find Context of Join Call", getKey());
        warning = "Bridge ERROR: Unable to find Context of Join Call.";
        return 1;
    }
    // The dialog is needed further down, where its contact host and port tell whether the joined
    // call already belongs to the prime line.
    cSipDialogBase* joinedDialog = joined->getActiveDialog();
    if (joinedDialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Bridge ERROR: Unable to find Active Dialog associated with Join Call", getKey());
        warning = "Bridge Rejected: Unable to find Active Dialog associated with Join Call.";
        return 1;
    }
    const bool hold = joinedCtx->m_bits.m_callHoldState != 0;
    const bool farEndHold = joinedCtx->m_bits.m_farEndOnHold != 0;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Join call context state %s:%s, callHold %d, farEndHold %d, mediaServConn %d",
              getKey(), sipStateName(joinedCtx->getCallState()), lineCallStateString(joined->getCallState()),
              hold ? 1 : 0, farEndHold ? 1 : 0, 0);
    static const char* const kNotAllowed = "Bridge Rejected: Bridge target (Join call context) is not in allowable state.";
    // Only a completed call that neither side holds can be joined; a call still being set up or on
    // hold is refused.
    if (joinedCtx->getCallState() != ::eCompleted || hold || farEndHold)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Bridge ERROR: %s", getKey(), kNotAllowed);
        warning = kNotAllowed;
        return 1;
    }
    const int calls = line->m_callCount;
    const int bridged = line->numLinesInvolvedInBridging();
    SIP_TRACE(SIP_TRC_INFO, "(%s) Bridge Info: pCall BridgedOnParty dialog count is [%d]. LineApp callCnt=%d", getKey(),
              bridged, calls);
    // Calls that already take part in a bridge do not count against the limit. With 3 calls and
    // none bridged, 3 - 0 exceeds 2 and the Join is refused, while on a recorded line the limit is
    // 3 and it passes. With 4 calls of which 2 are bridged, 4 - 2 is within the limit either way.
    const int limit = line->isLineBeingRecorded() ? 3 : 2;
    if (calls > 2 && calls - bridged > limit)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "(%s) Bridge ERROR: Bridge target is not in allowable state. callCnt=%d, bridgedLines=%d", getKey(),
                  calls, bridged);
        warning = kNotAllowed;
        return 1;
    }
    const char* host = dialog->getContactHost();
    const int port = dialog->getEndpointPort();
    if (isPrimeLine(host, port))
    {
        // The prime line may be on only one side of the bridge, so a prime device joining a call
        // that is also the prime line's is refused.
        if (isPrimeLine(joinedDialog->getContactHost(), joinedDialog->getEndpointPort()))
        {
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Bridge ERROR: Prime Line attempting to bridge on Existing Prime Line",
                      getKey());
            warning = "Bridge Rejected: Prime Line attempting to bridge on Existing Prime Line.";
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Bridge Info: Bridging line is prime owner, setting bridge info, in use ip and port", getKey());
        // The roles are the reverse of the other branch: when the prime line's device joins, its
        // new call becomes the bridged-on party and the existing call the bridging one.
        // postProcessInvite later reads this role to choose which calls to synchronise.
        m_bridgeParty = BridgedOnParty;
        joined->m_bridgeParty = BridgingParty;
        // The line's in-use address moves to the prime device. strncpy does not terminate a host
        // that fills the buffer, hence the explicit zero in the last byte.
        std::strncpy(line->m_in_use_ip_address, host, sizeof line->m_in_use_ip_address - 1);
        line->m_in_use_ip_address[sizeof line->m_in_use_ip_address - 1] = '\0';
        line->m_in_use_ip_port = static_cast<uint16_t>(port);
        SIP_TRACE(SIP_TRC_INFO, "INVITE with join for prime line. m_in_use_ip_addr = %s, m_in_use_ip_port = %d",
                  line->m_in_use_ip_address, line->m_in_use_ip_port);
        m_joinedCall = true;
    }
    else
    {
        m_bridgeParty = BridgingParty;
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Bridge Info: Invite Request with Join set bridge party = eBridgingParty for pCall %p", getKey(),
                  static_cast<void*>(this));
        joined->m_bridgeParty = BridgedOnParty;
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Bridge Info: Invite Request with Join to bridge On, set bridge party = eBridgedOnParty "
                  "for pCallJoin [%p]",
                  getKey(), static_cast<void*>(joined));
    }
    // Both calls are shown as bridged and answered. For a dialog not yet confirmed, processInvite
    // afterwards sets the event of this call back to KI_EVENT_UNKNOWN, so the answer event then
    // remains on the joined call only.
    for (cSipKeysetLineCall* c : {this, joined})
    {
        c->m_kiState = KI_STATE_BRIDGED;
        c->m_kiEvent = KI_EVENT_ANSWER;
    }
    return 0;
}

// Handles a device's INVITE in one of two ways. An idle call with a Join must pass the bridge
// checks first; everything else, including a later INVITE on a call already in progress, goes
// straight to processInvite. A return of 1 means failure.
int cSipKeysetLineCall::postProcessInvite(cSipEvent& event)
{
    // Taken before the line, context and dialog are looked up and held to the end of the function,
    // so the bridge checks and the state changes that rest on them happen under one lock.
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipLineApp* line = getLineApp();
    if (dialog == nullptr || line == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) %s", getKey(),
                  dialog == nullptr ? "No dialog" : line == nullptr ? "No Line App" : "No Context");
        return 1;
    }
    cSip* msg = getSipObjFromEvent(event);
    const std::string joinId = joinCallIdOf(msg);
    // The idle test keeps a repeated INVITE that still carries Join from going through the bridge
    // checks and role assignment a second time.
    if (joinId.empty() || getCallState() != APPL_CALL_IDLE)
    {
        if (getCallState() == APPL_CALL_IDLE)
            checkVideoCallAllowedNW(ctx);
        const int rc = processInvite(msg, dialog, event);
        // Only a result of 1 ends the call: the context is terminated and the call goes back to
        // idle. Otherwise notifies go out, but just for a dialog not yet confirmed, so a re-INVITE
        // sends none from here.
        if (rc == 1)
        {
            ctx->setCallState(::eTerminated, true);
            setCallState(APPL_CALL_IDLE);
        }
        else if (dialog->m_dialogState != DIALOG_CONFIRMED)
            sendNotifies();
        return rc;
    }

    checkVideoCallAllowedNW(ctx);
    std::string warning;
    // The checks must come before processInvite, which starts the call towards the engine. On
    // refusal the call is still idle, so no call state has to be undone.
    if (processInviteWithJoinHeader(msg, dialog, warning) != 0)
    {
        generateErrResponse(480, "INVITE", ctx, msg, dialog, warning.c_str());
        // A refused Join may point to calls the line still lists although their device is gone.
        // Stale calls are freed only when the contact list was read successfully and the line
        // finds no valid previous call against it.
        cLinkedList<cSipContactList> contacts("join contacts");
        if (getLineContactList(line->getKey(), &contacts, ctx) == 0 && !line->validPreviousCall(&contacts))
            line->freeStaleCalls();
        // The list holds pointers that are released here. Each entry is taken out before it is
        // deleted, so the list never refers to freed memory, and a null front ends the loop.
        while (cSipContactList* e = contacts.front())
        {
            contacts.remove(e);
            delete e;
        }
        return 1;
    }
    const int rc = processInvite(msg, dialog, event);
    if (rc == 1)
    {
        ctx->setCallState(::eTerminated, true);
        setCallState(APPL_CALL_IDLE);
        return rc;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Bridging scenario. Notify later.", getKey());
    // When the prime line's device joined, every call of the line is synchronised, with empty
    // slots skipped; otherwise only this call is. Unlike the ordinary path, no sendNotifies
    // follows here.
    if (m_bridgeParty == BridgedOnParty)
    {
        const int n = line->m_callCount;
        for (int i = 0; i < n; ++i)
            if (const cSipKeysetLineCall* c = line->lineCallAt(i))
                line->callSync(c, eOpSendKeysetLineCallData);
    }
    else
        line->callSync(this, eOpSendKeysetLineCallData);
    return 0;
}

// Serves both new calls and re-INVITEs, told apart by the dialog state. The call's fields are set
// first and the state engine runs last, its result being returned. A missing context or dialog
// gives 0, which postProcessInvite does not count as a failure.
int cSipKeysetLineCall::processInvite(cSip* msg, cSipDialogBase* dialog, cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || dialog == nullptr)
        return 0;
    // An offer of the phone waits for the engine's answer.
    if (ctx->getSdpState())
    {
        // Must be set before the state engine runs below. PRACK interworking is allowed only when
        // the INVITE brought an offer and PRACK is enabled.
        ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
        SIP_TRACE(SIP_TRC_DETAIL, "setOfferRcvdAnswerPending(TRUE)");
        if (isPrackEnable())
            setPrackInterworkAllowed(true);
    }
    // (The SETUP names the device's prime line: buildUceSetupMsg.)
    const std::string host = msg != nullptr ? msg->getTopContactHost() : std::string();
    tracePrimeLineOfInvite(msg, dialog);
    if (dialog->m_dialogState == DIALOG_CONFIRMED)
    {
        SIP_TRACE(SIP_TRC_INFO, "ReINVITE - Sending MediaInfo to UCE\n");
        if (cSipLineApp* line = getLineApp())
        {
            // A re-INVITE resets the line's in-use host and port to a placeholder. The buffer is
            // cleared first, so the text stays terminated.
            std::memset(line->m_inUseHostPort, 0, sizeof line->m_inUseHostPort);
            std::strncpy(line->m_inUseHostPort, "unknown", sizeof line->m_inUseHostPort - 1);
        }
    }
    else
    {
        // A new call from the device: shown trying, or bridged and
        // confirmed when it joins a call of the line.
        const bool join = !joinCallIdOf(msg).empty();
        // A joining call is shown as confirmed at once, although its call state below is still
        // APPL_CALL_TRYING like that of any new call.
        m_kiState = join ? KI_STATE_BRIDGED : KI_STATE_UNCONFIRMED;
        m_diState = join ? DI_STATE_CONFIRMED : DI_STATE_EARLY;
        m_kiEvent = KI_EVENT_UNKNOWN;
        m_diDirection = 2;
        setCallState(APPL_CALL_TRYING);
        SIP_TRACE(SIP_TRC_INFO, "A new INVITE - Sending setup to UCE\n");
        // The contact host of the message serves only as a test. The address stored comes from the
        // dialog, and without a contact the previous one is kept.
        if (!host.empty())
        {
            std::strncpy(m_in_use_ip_addr, dialog->getContactHost(), sizeof m_in_use_ip_addr - 1);
            m_in_use_ip_addr[sizeof m_in_use_ip_addr - 1] = '\0';
            m_in_use_ip_port = static_cast<uint16_t>(dialog->getEndpointPort());
            const cSipLineApp* line = getLineApp();
            SIP_TRACE(SIP_TRC_INFO, "in use count = %d, KeysetLineCall IP address = %s and IP port = %d",
                      line != nullptr ? line->m_callCount : 0, m_in_use_ip_addr, m_in_use_ip_port);
        }
    }
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

// Writes traces only and changes no call state, so its result has no bearing on how the INVITE
// proceeds.
void cSipKeysetLineCall::tracePrimeLineOfInvite(cSip* msg, cSipDialogBase* dialog) const
{
    const std::string host = msg != nullptr ? msg->getTopContactHost() : std::string();
    if (host.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "Sip message has no host in the contact header or no contact header\n");
        return;
    }
    std::string prime;
    if (dialog != nullptr && getPrimeLine(dialog->getContactHost(), dialog->getEndpointPort(), prime))
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Prime line is: %s\n", prime.c_str());
}

// Returns 0 both when there is no Join and when the setup has been filled in completely. On 1 the
// message may already carry the Join parameter and the service request but lack the context or
// alias, so the return value has to be checked before the message is used.
int cSipKeysetLineCall::addJoinToSetup(cUceSetup& msg, cSip* sip)
{
    const std::string joinId = joinCallIdOf(sip);
    if (joinId.empty())
        return 0;
    setParam(msg, UCE_MSGPARAM_EXT3_JOIN);
    msg.m_svcInitRequest.m_startService = 1;
    msg.m_svcInitRequest.m_startServiceId = kConferenceFactoryService;
    SIP_TRACE(SIP_TRC_INFO, "SCC_CNFFCTRY service enabled in UCE setup message");
    SIP_TRACE(SIP_TRC_INFO, "This call has a Join header with call id = %s.", joinId.c_str());
    cSipLineApp* line = getLineApp();
    // The joined call is looked up again by its id, because processInviteWithJoinHeader keeps no
    // pointer to it. A null line also gives -1, which guards the access to the line that follows.
    const int at = line != nullptr ? line->findLineCall(joinId.c_str()) : -1;
    cSipKeysetLineCall* joined = at >= 0 ? line->lineCallAt(at) : nullptr;
    if (joined == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Bridge ERROR: Unable to find line call based on join Call Id. \n");
        return 1;
    }
    cSipContext* joinedCtx = joined->getCallContext();
    if (joinedCtx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Bridge ERROR: Unable to find Context of Join Call \n");
        return 1;
    }
    // The context name is compared over its full size because it is binary data, not a terminated
    // string. All zeros means that the engine's context for the joined call is not known, and then
    // there is nothing to join.
    static const char kNoContext[sizeof joinedCtx->m_destContext.contextName] = {};
    if (std::memcmp(joinedCtx->m_destContext.contextName, kNoContext, sizeof kNoContext) == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Bridge ERROR: Destination UCE context is NULL in cSipContext \n");
        return 1;
    }
    std::memcpy(&msg.m_joinContext, &joinedCtx->m_destContext, sizeof msg.m_joinContext);
    // Two characters for each byte of the name plus the terminator: a name of 8 bytes would need
    // 17.
    char text[2 * sizeof msg.m_joinContext.contextName + 1] = {};
    ctxToStr(msg.m_joinContext.contextName, text, static_cast<int>(sizeof msg.m_joinContext.contextName));
    SIP_TRACE(SIP_TRC_INFO, "Bridge Info:  Destination Context sent to UCE is %s", text);
    // The copy stops one byte short of the zeroed buffer, so the alias is terminated even if the
    // source is not. Copying the whole buffer into the message later also clears the bytes behind
    // the alias.
    char alias[sizeof msg.m_joinAlias.aliasName] = {};
    std::memcpy(alias, joinedCtx->m_uceAlias, ::strnlen(joinedCtx->m_uceAlias, sizeof alias - 1));
    if (alias[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Bridge ERROR: UCE Primary Alias =  %s\n", alias);
        return 1;
    }
    std::memcpy(msg.m_joinAlias.aliasName, alias, sizeof alias);
    SIP_TRACE(SIP_TRC_INFO, "Bridge Info: UCE Primary Alias to Join =  %s\n", alias);
    return 0;
}

// Takes over the forwarding state from the engine's answer and sends nothing to the device, unlike
// the handlers of ADDRCOMPL and PROGRESS.
int cSipKeysetLineCall::postProcessUCESetupAck(cSipEvent& event)
{
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    cSipContext* ctx = getCallContext();
    // The message is cast to its own type only after its id matches; any other message ends as a
    // null pointer and is refused below.
    const cUceBaseMsg* base = resp != nullptr ? sipUceMsgOf(resp->m_uceMsg, cUceSetupAck::kFixedLength) : nullptr;
    const auto* ack = base != nullptr && base->m_messageId == cUceSetupAck::kMessageType
                          ? reinterpret_cast<const cUceSetupAck*>(base)
                          : nullptr;
    if (ctx == nullptr || ack == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: postProcessUCESetupAck: Null ptr(s)-pCtx and/or uceMsg");
        return 1;
    }
    cSipLineApp* line = getLineApp();
    // The status is read only if the message says it carries one; otherwise the line keeps its
    // forwarding state. A status of 0x01 passes true and false, 0x03 passes true twice.
    if (line != nullptr && hasParam(*ack, UCE_MSGPARAM_EXT3_FEATURE_STATUS))
        line->sipSetCFV((ack->m_featureStatus & kCfvAssigned) != 0, (ack->m_featureStatus & kCfvActive) != 0);
    return 0;
}

int cSipKeysetLineCall::postProcessUCEAddrComplete(cSipEvent& event)
{
    auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
    cSipContext* ctx = getCallContext();
    const cUceBaseMsg* base = resp != nullptr ? sipUceMsgOf(resp->m_uceMsg, cUceAddrCompl::kFixedLength) : nullptr;
    const auto* acm = base != nullptr && base->m_messageId == cUceAddrCompl::kMessageType
                          ? reinterpret_cast<const cUceAddrCompl*>(base)
                          : nullptr;
    // An active dialog is required here, though not for SETUPACK, because a provisional response
    // to the device follows.
    if (ctx == nullptr || acm == nullptr || getActiveDialog() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: postProcessUCEAddrComplete: Null ptr(s)-pCtx, uceMsg and/or pD");
        return 1;
    }
    cSipLineApp* line = getLineApp();
    if (line != nullptr && hasParam(*acm, UCE_MSGPARAM_EXT3_FEATURE_STATUS))
        line->sipSetCFV((acm->m_featureStatus & kCfvAssigned) != 0, (acm->m_featureStatus & kCfvActive) != 0);
    return provisionalToDevice(*resp, reinterpret_cast<const cUceBaseMsg*>(acm));
}

// Builds the response in a fixed sequence: headers from the engine's answer, then identity and
// warning, then the media, and only then the send. Without a context or dialog nothing is sent and
// 0 is returned.
int cSipKeysetLineCall::provisionalToDevice(cSipCtxApplResponse& resp, const cUceBaseMsg* msg)
{
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getActiveDialog();
    if (ctx == nullptr || dialog == nullptr)
        return 0;
    // The called party's identity, the bandwidth warning and, when asked,
    // the media go with the provisional response.
    std::string headers = resp.m_extraHeaders;
    const XLA::ContactAddrType addrType = keysetline::addrTypeOf(dialog);
    std::string pai;
    // The message can be null when the caller found none to pass on; the identity header is then
    // left out and the response still goes out.
    if (msg != nullptr && cSipDisplay::sipConstructPAssertedHeader(pai, msg, ctx, addrType, false))
        headers += pai;
    constructInsuficientBandwithWarningHeader(headers, msg, ctx, addrType);
    std::string body;
    // Without the flag the body stays empty. The encoder takes the status code as text, for
    // example "183", while send1XX takes the number.
    if ((resp.m_flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0)
        encodeSdp(ctx, dialog, headers, body, std::to_string(resp.m_statusCode), "INVITE", &resp);
    return send1XX(headers, body, resp.m_statusCode);
}

// Leaves the line's forwarding state alone and does not check the message id; it only needs an
// engine message and an active dialog to pass the progress on.
int cSipKeysetLineCall::postProcessUCEProgress(cSipEvent& event)
{
    auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || resp == nullptr || resp->m_uceMsg == nullptr || getActiveDialog() == nullptr)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "Context ID =0x%p LINE APP = 0x%p", static_cast<void*>(ctx),
              static_cast<void*>(getLineApp()));
    return provisionalToDevice(*resp, keysetline::engineMsgOf(resp->m_uceMsg));
}

// Answers the PRACK with 200, then stops the wait for it and lets the context go on. It returns 0
// in every case; without a dialog the answer is skipped, but the timer and state are still
// handled.
int cSipKeysetLineCall::postProcessPrack(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSip* msg = getSipObjFromEvent(event);
    if (dialog != nullptr)
    {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = "200";
        data.m_cseqMethod = "PRACK";
        // A SIP response is matched to its request by the top Via branch and the CSeq method, so
        // both are taken from the PRACK and not from the INVITE.
        data.m_branch = msg != nullptr ? sipdlg::topViaBranch(*msg) : std::string();
        generateAndProcessEvent(dialog, cSipEvent::eSend2XX, &data, this);
    }
    if (cSipContext* ctx = getCallContext())
    {
        // The timer is cancelled whatever the state of the context, as the PRACK it waits for has
        // arrived. Only a context blocked on the PRACK then moves on to proceeding; any other
        // state is kept.
        ctx->sipVytTmCancelTimer(SIP_TIMER_WAITFORPRACK);
        // The context's states, not the call's own names of the same words.
        if (ctx->getCallState() == ::eProceedingPrackBlocked)
            ctx->setCallState(::eProceeding, true);
    }
    return 0;
}
