// Actions of the call set-up: the incoming INVITE and its continuation, responses to an
// outgoing INVITE, the 200 OK and its ACK.
#include "sipCallSetupMethods.h"
#include "sipMediaModMethods.h"

#include "UceAnswer.h"
#include "UceRelease.h"
#include "UceAddrCompl.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "OpTime.h"
#include "QuvVytCom.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipConvertCause.h"
#include "sipRmInterface.h"
#include "sipSdp.h"
#include "sipUtils.h"
#include "XlaEpInfo.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipDialogBase.h"
#include "sipDialogProxy.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogMsg.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipInfoHandler.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceBuiltMsg.h"
#include "sipUceCompactSend.h"
#include "sipUceMsg.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipXlaInterface.h"
#include "aliasList.h"
#include "sipViaParts.h"
#include "Lnqtm.h"
#include "UceMsgParam.h"

#include "headerFields.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// The length a call-engine message of a new leg goes with: whole with
// message translation; without it the fixed part and the tunnelled items
// its PDU-length field counts (the SETUP always carries the context index,
// an ADDRCOMPL too), as the engine refuses a message whose length field
// points past what it received.
template <class tMsg>
uint32_t engineSendLength(const tMsg& msg)
{
    return sipControl.m_sipTransActive ? static_cast<uint32_t>(sizeof(tMsg)) : msg.sendLength();
}

#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)


// Require or Proxy-Require option "timer" (the parser's option token).
constexpr uint64_t kOptionTimer = 196;
// Require or Supported option "replaces".
constexpr uint64_t kOptionReplaces = 192;

// Whether the received SDP differs from the far end's stored one: whole
// body or origin line as configured.
bool sdpDiffers(cSipContext* ctx, cSdpNegotiator* sdp)
{
    return sipControl.m_compareSdpBody != 0 ? cSdp::isSdpBodyDifferent(ctx->getSdpMsg(), sdp)
                                             : cSdp::isSdpOLineDifferent(ctx->getSdpMsg(), sdp);
}


// Answers the INVITE with an error; after an answer the call engine is owed
// no release. The result of the answer.
int refuseInvite(cSipContext* ctx, int code, const char* warning)
{
    const int result = ctx->sipbuildAndSendErrMsg(code, "INVITE", warning, 399);
    if (result == 0)
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    return result;
}

// The media security the INVITE's dialog is known to support, for each
// best-effort feature switched on: what the caller's offer uses, or, without
// an offer, what its registered contact says. Later offers towards the
// caller keep only what it supports.
void noteInviteMediaSecurity(cSipContext* ctx)
{
    const bool mikey = sipCmnControl.m_bestEffortSRTP;
    const bool sdes = sipCmnControl.m_bestEffortSRTPSDES;
    const bool anat = sipCmnControl.m_anatSupport;
    const bool ice = sipCmnControl.m_iceInterworking;
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (!(mikey || sdes || anat || ice) || dialog == nullptr)
        return;
    const cSdp* held = ctx->getSdpMsg();
    if (held != nullptr && held->m_nwSideSdp.isSdpPresent())
    {
        struct sUse
        {
            bool on;
            bool used;
            uint32_t flag;
            const char* trace;
        };
        const sUse uses[] = {
            {mikey, ctx->nwSideMikey(), DLG_CONTACT_SRTP_MIKEY, "new MIKEY sdp"},
            {sdes, ctx->nwSideSDES(), DLG_CONTACT_SRTP_SDES, "new SDES sdp"},
            {anat, ctx->nwSideANAT(), DLG_CONTACT_ANAT, "new ANAT sdp"},
            {ice, ctx->nwSideICE(), DLG_CONTACT_ICE, "new ICE sdp"},
        };
        for (const sUse& u : uses)
            if (u.on && u.used)
            {
                dialog->setFlag(u.flag, true);
                CTX_TRACE(ctx, SIP_TRC_INFO, "%s", u.trace);
            }
        return;
    }
    sSDPTypeContactAttrSettings contact;
    int epId = ctx->getEpId();
    sipGetContactSRTPStatusFromXla(dialog, epId, contact);
    if (mikey)
        dialog->setFlag(DLG_CONTACT_SRTP_MIKEY, contact.m_mikeySrtp);
    if (sdes)
        dialog->setFlag(DLG_CONTACT_SRTP_SDES, contact.m_sdesSrtp);
    if (anat)
        dialog->setFlag(DLG_CONTACT_ANAT, contact.m_anat);
    if (ice)
        dialog->setFlag(DLG_CONTACT_ICE, contact.m_ice);
    CTX_TRACE(ctx, SIP_TRC_INFO, "In Dialog Mikey Support=%d, SDES Support=%d, Anat Support=%d, ICE Support=%d",
              dialog->flag(DLG_CONTACT_SRTP_MIKEY) ? 1 : 0, dialog->flag(DLG_CONTACT_SRTP_SDES) ? 1 : 0,
              dialog->flag(DLG_CONTACT_ANAT) ? 1 : 0, dialog->flag(DLG_CONTACT_ICE) ? 1 : 0);
}

// Sender aliases of an INVITE: host ":" port then host when host-and-port
// aliases are on, else the host alone.
int addHostAliases(aliasList& list, int n, const std::string& host, int port)
{
    if (host.empty())
        return n;
    if (sipCmnControl.auth().m_centralSbcSupport != 0 && n < aliasList::MAX_ALIASES)
        list.setAlias(n++, (host + ":" + std::to_string(port)).c_str());
    if (n < aliasList::MAX_ALIASES)
        list.setAlias(n++, host.c_str());
    return n;
}

// The state of the sending endpoint, looked up by the hosts of the INVITE:
// its From host, and, for an INVITE whose bottom Via names the host it is
// addressed to, first its top Contact. The endpoint's media attribute comes
// from the INVITE's endpoint (reply), or from the sending endpoint when that
// is another one; the codec-restriction override from the INVITE's endpoint.
// The look-up's failure does not stop the INVITE.
void noteSenderEndpointState(cSipContext* ctx, cSip* msg, const XLA::XlaEpInfoReplyMsg& reply)
{
    cSipParserInfo* pi = msg->getParserInfo();
    if (pi == nullptr)
        return;
    if (!pi->from.parsed)
        msg->parseFrom();
    if (!pi->via.parsed)
        msg->parseVia();
    const sipp_sip_uri& fromUri = pi->from.uri.sipUri.uriObject;
    const std::string fromHost = sipparts::text(pi->from.uri.sipUri.hostText, pi->from.uri.sipUri.hostLength);
    const int fromPort = fromUri.host.port != 0 ? fromUri.host.port : sipparts::defaultPortOf(sipparts::text(fromUri.transport));
    const std::string ruriHost = sipparts::text(pi->requestUri.sipUri.hostText, pi->requestUri.sipUri.hostLength);
    aliasList list;
    list.m_searchOrder = 1;
    int n = 0;
    if (sipparts::bottomViaHostPort(*msg).host == ruriHost)
    {
        if (pi->contact.parsed == 0)
            msg->parseContact();
        const sContact_spi& contacts = pi->contact;
        if (contacts.present && contacts.count > 0 && contacts.items[0] != nullptr)
        {
            const int port = msg->getNameAddrPort(contacts.items[0]);
            n = addHostAliases(list, n, msg->getTopContactHost(),
                               port != 0 ? port : sipparts::defaultPortOf(msg->getTopContactTransport()));
        }
    }
    addHostAliases(list, n, fromHost, fromPort);
    XLA::XlaEpInfoReplyMsg sender;
    const int rc = getEpstateFromXLA(&list, sender, nullptr, false);
    const bool media = (reply.m_attributes3 & SIP_EP_ATTR3_MEDIA_REDIRECT) != 0;
    const bool overrideCodecs = (reply.m_attributes3 & SIP_EP_ATTR3_OVERRIDE_CODEC_RESTRICTIONS) != 0;
    CTX_TRACE(ctx, SIP_TRC_INFO, "reply.epid=%d reply2.epId=%d reply_media_attr:%d reply_override_attr=%d",
              reply.m_epId, sender.m_epId, media ? 1 : 0, overrideCodecs ? 1 : 0);
    bool mediaAttr = media;
    if (rc == 0 && sender.m_epId != reply.m_epId)
    {
        mediaAttr = (sender.m_attributes3 & SIP_EP_ATTR3_MEDIA_REDIRECT) != 0;
        CTX_TRACE(ctx, SIP_TRC_INFO, "reply2.epid=%d reply2_media_attr:%d", sender.m_epId, mediaAttr ? 1 : 0);
    }
    ctx->m_localBits = static_cast<uint8_t>(mediaAttr ? (ctx->m_localBits | CTXL_EP_MEDIA_ATTR)
                                                      : (ctx->m_localBits & ~CTXL_EP_MEDIA_ATTR));
    ctx->m_bits.m_xlaEpAttrOverrideIrmCodecRestriction = overrideCodecs ? 1 : 0;
    CTX_TRACE(ctx, SIP_TRC_INFO, overrideCodecs ? "XLA_EPATTR3_OVERRIDE_IRM_CODEC_RESTRICTIONS is set"
                                                : "XLA_EPATTR3_OVERRIDE_IRM_CODEC_RESTRICTIONS is not set");
}

// The INVITE may go on: the sender is a known endpoint (its translation
// data into reply, which the SETUP is built from; an unknown one is answered
// 403), and the endpoint of a call that keeps a multiple-session count must
// still be known. A call not yet counted is counted on its calling endpoint
// here; the call keeps the key it counted under, so that its end (here or
// on the partner) takes it off the same record. limitReached tells that the
// calling endpoint has reached its session limit: the INVITE goes on, and
// the engine learns it from the SETUP.
bool sipValidateInvite(cSipContext* ctx, cSip* msg, XLA::XlaEpInfoReplyMsg& reply, int& errorCode,
                       bool& limitReached)
{
    errorCode = ctx->checkRegistrationValidation(reply, msg);
    if (errorCode != 0)
        return false;
    noteInviteMediaSecurity(ctx);
    noteSenderEndpointState(ctx, msg, reply);
    if (ctx->m_bits.m_multipleSessionState)
    {
        std::string key;
        ctx->getKeyForEndpoint(key);
        CTX_TRACE(ctx, SIP_TRC_INFO, "SESSION-INFO (%d): Multiple Session State alread set for endPoint(%s).",
                  ctx->getIndex(), key.c_str());
        if (ctx->findEndPoint(key) == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "SESSION-ERRORUnable to find endPoint(%s) in the Hash Table.", key.c_str());
            errorCode = 1;
            // The caller is told rather than left waiting.
            refuseInvite(ctx, 500, nullptr);
            return false;
        }
    }
    else
    {
        std::string key;
        ctx->getKeyForEndpoint(key);
        std::string hostPort;
        ctx->getEndpointHostPort(hostPort);
        const bool timerSupported = msg != nullptr && (msg->isInRequire(kOptionTimer) || msg->isSupported(kOptionTimer));
        // An IM call the accounting refuses is answered 486 there; it is
        // seen by its record's IM count, which the call did not raise.
        const bool im = ctx->m_bits.m_imCall != 0;
        int imBefore = 0;
        if (const cUagateEndPointInfo* r = im ? sipCallStore().findEndPoint(key.c_str()) : nullptr)
            imBefore = r->getSessionCount(SIP_EP_SESSION_IM);
        int voiceCount = 0;
        void* record = nullptr;
        if (ctx->updateMultipleSessionInfo(key, hostPort, voiceCount, record, false, timerSupported, &limitReached) ==
            0)
        {
            const auto* counted = static_cast<const cUagateEndPointInfo*>(record);
            if (im && counted != nullptr && counted->m_sessionTimerSupported &&
                counted->getSessionCount(SIP_EP_SESSION_IM) <= imBefore)
            {
                CTX_TRACE(ctx, SIP_TRC_INFO, "SESSION-INFO (%d): IM call refused for endPoint(%s)", ctx->getIndex(),
                          key.c_str());
                errorCode = 1;
                return false;
            }
            ctx->m_bits.m_multipleSessionState = 1;
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "SESSION-INFO (%d): Sucessfully updated Session Info for endPoint(%s). maxSessionLimitReached:%d",
                      ctx->getIndex(), key.c_str(), limitReached ? 1 : 0);
        }
    }
    ctx->setUpdateAllowedDisplay(msg);
    return true;
}
} // namespace

// The offer/answer situation an incoming INVITE leaves: its offer waits for
// the engine's answer; without one the engine's SDP will be the offer,
// except on a SIP-Q version 2 connection, whose gateway sends its offer
// later in its own QSIG.
static void noteInviteOffer(cSipContext* ctx)
{
    sipqNoteInviteOffer(ctx);
}

namespace
{
// The INVITE's dialog: the one that delivered it (sipMethodInvite takes no
// INVITE without one).
cSipDialogBase* inviteDialog(sip_msg_struct_t* rec)
{
    return rec->m_eventHandler->asDialog();
}

// The QSIG path of an incoming INVITE of a QSIG application: the SETUP is
// formed and the INVITE's QSIG decoded into it; a call-back, message-waiting
// or network-pickup request goes to its service. true when the INVITE is
// done with (result holds the handler's result: answered, handed to a
// service, or a SETUP sent); false when the SETUP goes on as any other.
bool sipMethodInviteQsig(cSipContext* ctx, sip_msg_struct_t* rec, XLA::XlaEpInfoReplyMsg& reply, cUceSetup& setup,
                         uint8_t& replaceSupported, int& result)
{
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(rec, qsig);
    cSipQsigAppl* appl = ctx->getQsigAppl();
    cEventData data(rec, rec->pSipObject, &reply, reinterpret_cast<cUceBaseMsg*>(&setup));
    data.m_replaces = &replaceSupported;
    data.m_dialog = inviteDialog(rec);
    // The SETUP goes to the engine with the QSIG it came in, for a call that
    // another gateway takes on in tandem.
    data.m_tunnelBody = qsig.data();
    data.m_tunnelBodySize = static_cast<uint32_t>(qsig.size());
    if (qsig.empty() || appl == nullptr || ctx->sipFormUceSetupMsg(data) != 0)
    {
        result = refuseInvite(ctx, 503, "Fail to build Uce msg UceSetupMsg.");
        return true;
    }
    std::vector<uint8_t> keptSdp(sizeof setup.m_sdpNegotiator);
    std::memcpy(keptSdp.data(), static_cast<const void*>(&setup.m_sdpNegotiator), keptSdp.size());
    cSipQsigFacade facade(*appl);
    const bool decoded = LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(&setup), &facade, true);
    bool special = false;
    if (!decoded || facade.hasClearCall() || facade.hasInvalidMsgCause())
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Qsig data invalid");
    else
    {
        const bool callBack = setup.m_ccCall != 0;
        const bool mwi = facade.checkData(LNQTM::FACADE_DATA_MWI);
        int homeCheck = 1;
        if (callBack || mwi)
        {
            // The called subscriber of a call back, the served user of a
            // message-waiting indication.
            LNQTM::sQsigMwiData mwiData{};
            const sE164Address* called = &setup.m_calledParty.m_e164;
            sE164Address servedUser{};
            if (!callBack && facade.dataLength() == static_cast<int>(sizeof mwiData))
            {
                facade.getData(&mwiData);
                std::memcpy(servedUser.m_digits, mwiData.servedUserNr.m_digits, sizeof servedUser.m_digits);
                servedUser.m_digits[sizeof servedUser.m_digits - 1] = '\0';
                servedUser.m_numberingPlan = mwiData.servedUserNr.m_numberingPlan;
                servedUser.m_natureOfAddress = mwiData.servedUserNr.m_natureOfAddress;
                called = &servedUser;
            }
            homeCheck = sipCheckHomeDnAndSIPQEndpoint(static_cast<unsigned>(reply.m_subscriberIndex),
                                                      static_cast<eGenericPartyNOA>(called->m_natureOfAddress),
                                                      static_cast<eNumberingPlan>(called->m_numberingPlan),
                                                      called->m_digits, false);
            CTX_TRACE(ctx, SIP_TRC_INFO, "Home DN result: %s", homeCheck == 0 ? "SUCCESS" : "FAILURE");
        }
        if (callBack)
        {
            ctx->setEpId(reply.m_epId);
            setup.m_endPointId = reply.m_epId;
            const bool failed = cQsigCallBackHandler().CCRequestHandler(rec, ctx, homeCheck, &setup);
            if (homeCheck != 1)
            {
                result = failed ? 1 : 0;
                return true;
            }
            CTX_TRACE(ctx, SIP_TRC_INFO, "SIP-Q CALLBACK CISC call, sending UCE_SETUP msg");
            special = true;
        }
        else if (mwi)
        {
            if (homeCheck == 0)
            {
                CTX_TRACE(ctx, SIP_TRC_INFO, "SIP-Q MWI CISC call, sending to SMDI");
                result = cQsigMwiHandler().sipQsigSendMWItoSmdiMgr(facade, rec);
                ctx->setCallState(eProceeding, true);
                return true;
            }
            CTX_TRACE(ctx, SIP_TRC_INFO, "SIP-Q MWI CISC call, sending UCE_SETUP msg");
            facade.clearInterworking();
            if (populateCISCCallTypePdu(setup, SIP_CISC_TYPE_MWI) != 0)
                CTX_TRACE(ctx, SIP_TRC_ERROR, "Failed adding CISCCallType into PDU");
            setup.m_setupCallType = UCE_SETUP_CALL_TYPE_CISC;
            setParam(setup, UCE_MSGPARAM_EXT1_CALL_TYPE);
            sipqMarkQsigRequired(setup);
            special = true;
        }
        else if (facade.checkData(LNQTM::FACADE_DATA_GROUP_INDICATION))
        {
            setup.m_endPointId = reply.m_epId;
            cQsigNwCpuHandler().NwCpuRequestHandler(ctx, &setup);
            ctx->setEpId(reply.m_epId);
            CTX_TRACE(ctx, SIP_TRC_INFO, "SIP-Q NWCPU CISC call, sending UCE_SETUP msg");
            special = true;
        }
    }
    appl->sipqPopulateSpeInUceSetup(reinterpret_cast<cUceBaseMsg*>(&setup));
    std::memcpy(static_cast<void*>(&setup.m_sdpNegotiator), keptSdp.data(), keptSdp.size());
    // A QSIG the library refused (recorded as invalid) is passed on whole.
    if (facade.hasClearCall() || facade.hasInvalidMsgCause())
    {
        sipqMarkQsigRequired(setup);
        CTX_TRACE(ctx, SIP_TRC_INFO, "SIP-Q: Facade has clear call.  Send QSig Required");
    }
    if (hasParam(setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY))
    {
        sipqMarkQsigRequired(setup);
        CTX_TRACE(ctx, SIP_TRC_INFO,
                  "SIP-Q: QSIG_REQUIRED flag is set in UceSetup.m_sipqIndicator field due to prSetup.inv");
    }
    if (!special)
        return false;
    result = sipMethodInviteContinue(ctx, &setup, 0);
    return true;
}
} // namespace

int sipMethodInviteContinue(cSipContext* ctx, cUceSetup* setup, long long transactionId)
{
    (void)transactionId;
    if (setup == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "UceSetup pointer NULL");
        return 0;
    }
    if (ctx->getApplicationDialog() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid dialog associated to this call.");
        return 1;
    }
    // The bandwidth manager's representative endpoint answers for the call.
    if (ctx->m_rmRepresentativeEpId != -1)
    {
        setup->m_associatedEpid = ctx->m_rmRepresentativeEpId;
        setParam(*setup, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
        CTX_TRACE(ctx, SIP_TRC_INFO, "Updating associated EpId in the Setup with representativeEpId value to: %d",
                  ctx->m_rmRepresentativeEpId);
    }
    // Without a bandwidth manager for the call the engine is told that this
    // side holds no reservation.
    if (ctx->isRmNoResourceManager())
    {
        setup->m_setupOptionBits |= UCE_SETUP_BITS_RM_NO_RESERVATION_ID_A;
        setParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
        CTX_TRACE(ctx, SIP_TRC_INFO, "Set m_RmNoReservationIdA in UceSteup to: %d", 1);
    }
    const uint32_t length = engineSendLength(*setup);
    if (sipSendUceMsgCompact(ctx, UCE_MSGTYPE_SETUP, setup, static_cast<int>(length)))
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Fail to send msg %s to UCE.", "UceSetupMsg");
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUP;
    int result = 0;
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPACK, sipControl.m_uceGenericTimerMs) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "VYT failed to create timer, setupAck");
        result = 1;
    }
    else
    {
        // The INVITE's offer waits for the engine's answer; without one the
        // engine's SDP will be the offer. The QSIG application keeps its
        // own offer/answer state.
        if (ctx->getApplKind() != SIP_APPL_QSIG)
            noteInviteOffer(ctx);
        ctx->setCallState(eProceeding, true);
    }
    // The endpoints the INVITE came through are checked whatever the timer
    // did. A check that finds nothing to look at (no Contact host, no
    // INVITE transaction) is traced there and fails the continuation, as a
    // timer that cannot start does: the SETUP is out either way.
    if (sipCheckEndpointsOnInvitePath(ctx) != 0)
        return 1;
    return result;
}

int sipMethodInviteMediaInfoContinue(cSipContext* ctx, cUceMediaInfo* info)
{
    if (info == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "UceMediaInfo pointer NULL");
        return 0;
    }
    const uint32_t length = engineSendLength(*info);
    const bool failed = ctx->sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, info, static_cast<int>(length), 0, nullptr, nullptr);
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    if (failed)
    {
        // The engine knows nothing of the leg: the refused INVITE ends it
        // rather than leaving it in Proceeding with nothing to move it on.
        const int result = ctx->sipbuildAndSendErrMsg(500, "INVITE", "Fail to send msg UceMediaInfo to UCE.", 399);
        if (result != 0)
            CTX_TRACE(ctx, SIP_TRC_ERROR, "while constructing sip msg 500[Server internal error.]");
        return result;
    }
    noteInviteOffer(ctx);
    ctx->setCallState(eProceeding, true);
    return 0;
}

int sipMethodInvite(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    // The INVITE comes with the dialog that received it: a record without
    // one is not taken.
    if (ctx == nullptr || rec == nullptr || rec->m_eventHandler == nullptr || rec->m_eventHandler->asDialog() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipMethodInvite: NULL Pointer.");
        return 1;
    }
    ctx->m_handledSipEvent = SIP_MSG_INVITE;
    ctx->setUaType(UA_SERVER);
    ctx->m_bits.m_sessionOriginator = 0;
    // The calling endpoint found for the INVITE is the call's endpoint: later
    // messages of the call take it from here.
    ctx->setEpId(rec->epId);
    ctx->setEpProfileId(rec->profileId);
    CTX_TRACE(ctx, SIP_TRC_INFO, "EpProfileId=%d & EpId=%d set in context", rec->profileId, rec->epId);
    int errorCode = 0;
    bool limitReached = false;
    auto reply = std::make_unique<XLA::XlaEpInfoReplyMsg>();
    if (!sipValidateInvite(ctx, rec->pSipObject, *reply, errorCode, limitReached))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipValidateInvite Failed. Cleanup...");
        return 1;
    }
    // Built in the thread's clear block: its send clears what it wrote.
    tSipUceBuiltMsg<cUceSetup> setup;
    // The engine learns whether the caller takes Replaces.
    uint8_t replaceSupported = 0;
    {
        cSip* sip = rec->pSipObject;
        replaceSupported =
            sip != nullptr && (sip->isInRequire(kOptionReplaces) || sip->isSupported(kOptionReplaces)) ? 1 : 0;
        // The engine learns that the calling endpoint has reached its
        // session limit.
        if (limitReached)
        {
            setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
            setup->m_setupOptionBits |= UCE_SETUP_BITS_SESSION_LIMIT_REACHED;
        }
        CTX_TRACE(ctx, SIP_TRC_INFO, "FeatureBool.replaceSupported=%d, setup mediaIceTag %d. MaxsessionLimitReached:%d",
                  replaceSupported, 0, limitReached ? 1 : 0);
    }
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        int result = 0;
        if (sipMethodInviteQsig(ctx, rec, *reply, *setup, replaceSupported, result))
            return result;
    }
    else
    {
        // A media-redirect INVITE (its request URI names the engine
        // destination in an rtag) moves an existing engine call here: no
        // SETUP.
        const auto* pi = rec->pSipObject != nullptr ? rec->pSipObject->getParserInfo() : nullptr;
        if (pi != nullptr && pi->requestUri.sipUri.rtagLength > 0)
        {
            auto info = std::make_unique<cUceMediaInfo>();
            if (ctx->sipFormUceMediaRedirectAckMsg(rec->pSipObject, *info) != 0)
                return refuseInvite(ctx, 403, "Fail to build Uce msg UceMediaRedirectAck.");
            // With bandwidth management the acknowledgement waits for the
            // reservation of the INVITE's offer.
            if (sipControl.m_resourceMgmtEnabled &&
                sipMethodInviteMediaInfoRmInterface(ctx, info.get(), "sipMethodInvite") == 0)
                return 0;
            sipMethodInviteMediaInfoContinue(ctx, info.get());
            return 0;
        }
        cEventData data(rec, rec->pSipObject, reply.get(), reinterpret_cast<cUceBaseMsg*>(setup.get()));
        data.m_replaces = &replaceSupported;
        data.m_dialog = inviteDialog(rec);
        const int formed = ctx->sipFormUceSetupMsg(data);
        if (formed == 11)
            return refuseInvite(ctx, 486, nullptr);
        if (formed != 0)
            return refuseInvite(ctx, 503, "Fail to build Uce msg UceSetupMsg.");
    }
    // A directed pickup of a call whose context lives on the partner node:
    // its call-engine identity is asked for first.
    if (ctx->m_ctxInfoWait == 1)
    {
        cSip* sip = rec->pSipObject;
        sip->parseReplaces();
        if (sip->replacesExists())
        {
            if (sipRequest4CtxInfoInitial(ctx, setup.get(), sip->getParserInfo()->replaces.callIdText.c_str(), 0) ==
                0)
                return 0;
            // No answer can come: the INVITE is answered rather than left
            // to time out.
            refuseInvite(ctx, 500, nullptr);
            return 1;
        }
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Illogical: no replaces in sip msg");
        return refuseInvite(ctx, 403, "Missing Replaces Header.");
    }
    // With bandwidth management the SETUP waits for the reservation.
    if (sipControl.m_resourceMgmtEnabled && sipMethodInviteRmInterface(ctx, setup.get(), "sipMethodInvite") == 0)
        return 0;
    return sipMethodInviteContinue(ctx, setup.get(), 0);
}

namespace
{
// Supervision of the partner's answer to a context information request.
constexpr int32_t kTimerCtxInfoRequest = 150;

// The group aliases of this instance and of its partner.
bool ctxInfoAliases(const char*& own, const char*& partner)
{
    switch (gUagateKey)
    {
    case 11:
    case 12: own = "uagate_G1"; partner = "uagate_G2"; return true;
    case 21:
    case 22: own = "uagate_G2"; partner = "uagate_G1"; return true;
    default: return false;
    }
}
} // namespace

int sipRequest4CtxInfoInitial(cSipContext* ctx, cUceSetup* setup, const char* pickCallId, long long transactionId)
{
    if (ctx == nullptr || setup == nullptr)
        return 1;
    if (pickCallId == nullptr || pickCallId[0] == '\0')
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " no call id to request after");
        return 1;
    }
    // Both Call-IDs travel NUL-terminated in fields of 129 bytes.
    const std::size_t pickLength = std::strlen(pickCallId);
    const std::size_t ownLength = std::strlen(ctx->getCallId());
    if (pickLength >= sSipCtxInfoMsg::kCallIdMax || ownLength >= sSipCtxInfoMsg::kCallIdMax)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Call-ID too long for a context information request");
        return 1;
    }
    const char* own = nullptr;
    const char* partner = nullptr;
    if (!ctxInfoAliases(own, partner))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Invalid gUagateKey value %d", gUagateKey);
        return 1;
    }
    sSipCtxInfoMsg body{};
    body.m_reason = ctx->m_ctxInfoWait;
    std::memcpy(body.m_replyAlias, own, std::strlen(own));
    std::memcpy(body.m_callId, ctx->getCallId(), ownLength);
    static_assert(sizeof body.m_ctxId == sizeof ctx->m_sourceContext);
    std::memcpy(body.m_ctxId, &ctx->m_sourceContext, sizeof body.m_ctxId);
    body.m_uaType = ctx->getUaType();
    std::memcpy(body.m_destAlias, partner, std::strlen(partner));
    std::memcpy(body.m_pickupCallId, pickCallId, pickLength);
    body.m_transactionId = transactionId;
    VytComMsg_t msg{SIP_CTX_INFO_REQ_CPUD_EARLY, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body), &body};
    if (QuvVytComSendMessage(partner, &msg, 2, 0) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "context information request to %s not sent", partner);
        return 1;
    }
    if (ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(kTimerCtxInfoRequest), sipCmnControl.getT1()) != 0)
        return 1;
    delete ctx->m_ctxInfoSetup;
    ctx->m_ctxInfoSetup = new cUceSetup;
    std::memcpy(static_cast<void*>(ctx->m_ctxInfoSetup), setup, sizeof(cUceSetup));
    ctx->setCallState(static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait), true);
    return 0;
}

int sipLoopDetection(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipLoopDetection: NULL Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    const std::string callId = sip->getCallId();
    if (callId.size() > SIP_CALLID_MAX)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " Call ID length is greater than max. allowed length.");
        // Answered rather than left to time out; the own call goes on.
        sipSendApplResponse(ctx, "INVITE", 403);
        return 1;
    }
    // Third-party call control through an MTP: the crossing INVITE is the
    // far end's answer.
    if (ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_mtp3pccCall != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, " m_mtpHoldCall to: %d", static_cast<int>(ctx->m_bits.m_mtpHoldCall));
        return sipMethodModifyRequest_Mtp(ctx, rec);
    }
    const std::string branch = sipdlg::topViaBranch(*sip);
    const char* own = ctx->m_topViaBranch;
    if (!branch.empty() && own[0] != '\0' && std::strncmp(branch.c_str(), own, branch.size()) == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " Loop detected, releasing the call.");
        ctx->sipVytTmCancelTimer(false);
        cUceRelease rel;
        sipFormRelease(ctx, rel, sip, 482, 0);
        const int result = sipSendReleaseToUce(ctx, rel, true);
        ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        return result;
    }
    CTX_TRACE(ctx, SIP_TRC_ERROR, "INVITE glare received, reject with 491.");
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find application");
        return 0;
    }
    return sipSendApplResponse(ctx, "INVITE", 491);
}

int sipCpudResponse481(void* ctxArg, void* msg)
{
    (void)msg;
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipCpudResponse481: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    ctx->m_ctxInfoWait = 0;
    ctx->sipbuildAndSendErrMsg(481, "INVITE", "Context Not found.", 399);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}

int sipMethodCancelCtxInfoWait(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipMethodCancelCtxInfoWait: NULL Pointer.");
    if (ctx == nullptr)
        return 1;
    delete ctx->m_ctxInfoSetup;
    ctx->m_ctxInfoSetup = nullptr;
    ctx->m_ctxInfoWait = 0;
    ctx->m_handledSipEvent = SIP_MSG_CANCEL;
    ctx->sipVytTmCancelTimer(false);
    sipMethodCancel_Terminated(ctx, msg);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}


int sipMethodInviteContinueOnCpudCtxInfo(void* ctxArg, void* msg)
{
    cSipContext* ctx = sipActionContext(ctxArg, "ERROR: sipMethodInviteContinueOnCpudCtxInfo: NULL Pointer.");
    const auto* answer = static_cast<const VytComMsg_t*>(msg);
    if (ctx == nullptr)
        return 1;
    // The body is read only when it is whole.
    if (answer == nullptr || answer->data == nullptr || answer->length < static_cast<int32_t>(sizeof(sSipCtxInfoMsg)))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "context information answer of %d bytes refused",
                  answer != nullptr ? answer->length : -1);
        return 1;
    }
    sSipCtxInfoMsg body;
    std::memcpy(&body, answer->data, sizeof body);
    if (body.m_pickupState == sSipCtxInfoMsg::kPickupNotValid)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "CPUD no longer in valid state");
        ctx->sipbuildAndSendErrMsg(486, "INVITE", "CPUD no longer in valid state", 399);
        return 1;
    }
    // The wait keeps the set-up message itself: without it no copy was
    // stored (the request's timer could not start) or it is gone. The
    // answer still ends the wait: the mark goes with it.
    if (ctx->m_ctxInfoSetup == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " missing saved VYT msg");
        ctx->sipbuildAndSendErrMsg(481, "INVITE", nullptr, 399);
        ctx->m_ctxInfoWait = 0;
        return 1;
    }
    std::unique_ptr<cUceSetup> setup(ctx->m_ctxInfoSetup);
    ctx->m_ctxInfoSetup = nullptr;
    ctx->m_ctxInfoWait = 0;
    static_assert(sizeof setup->m_pickedCallContext == sizeof body.m_partnerCtxId);
    static_assert(sizeof setup->m_pickedCallReference == sizeof body.m_partnerAlias);
    std::memcpy(&setup->m_pickedCallContext, body.m_partnerCtxId, sizeof body.m_partnerCtxId);
    std::memcpy(setup->m_pickedCallReference, body.m_partnerAlias, sizeof body.m_partnerAlias);
    setup->m_pickedCallReference[sizeof setup->m_pickedCallReference - 1] = '\0';
    if (body.m_pickupState == sSipCtxInfoMsg::kPickupHeld)
    {
        setup->m_pickedCallKind = 2;
        setup->m_pickedCallSide = body.m_partnerUaType == UA_SERVER || body.m_partnerSendOnlyIw != 0 ? 0 : 1;
    }
    else if (body.m_pickupState == sSipCtxInfoMsg::kPickupEarly)
    {
        setup->m_pickedCallKind = 0;
        setup->m_pickedCallSide = 1;
    }
    // With bandwidth management the completed SETUP waits for the
    // reservation (the wait keeps a copy of it).
    if (sipControl.m_resourceMgmtEnabled &&
        sipMethodInviteRmInterface(ctx, setup.get(), "sipMethodInviteContinueOnCpudCtxInfo") == 0)
        return 0;
    return sipMethodInviteContinue(ctx, setup.get(), body.m_transactionId);
}

int sipResponseTrying(void* ctxArg, void* msg)
{
    (void)msg;
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipResponseTrying: NULL Pointer.");
        return 1;
    }
    ctx->m_lastSipEvent = SIP_MSG_TRYING;
    return 0;
}

namespace
{
// A called side's ringing or answer the call engine could not be given (the
// engine unreachable while its process is started anew, or its queue full)
// is a failure of this node, not a clearing by either party: the call is
// released with 503 (temporary failure), which the calling side answers
// 503. A normal clearing there would answer an unanswered caller 487, as if
// it had cancelled the call itself.
constexpr int kEngineNotToldCode = 503;

// The call's timers but the bandwidth and pickup-duration ones stop, and
// the call is given up towards the call engine with the given code.
int releaseOnProvisional(cSipContext* ctx, cSip* sip, int code)
{
    ctx->sipVytTmCancelTimer(false);
    return ctx->sipReleaseCall(sip, code, 0, 16, 0, std::string());
}

bool offerOutstandingOrDone(const cSipContext* ctx)
{
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    return oa == kOfferSentAnswerPending || oa == kOfferAnswerExchanged;
}

// SDP in a provisional response that answers no offer of ours is ignored.
cSdpNegotiator* provisionalSdp(cSipContext* ctx, sip_msg_struct_t* rec, const char* what)
{
    cSdpNegotiator* sdp = ctx->getSdpState() ? rec->pSdpObject : nullptr;
    if (sdp != nullptr && !offerOutstandingOrDone(ctx))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "SDP offer in %s is not expected. SDP[%p] will be ignored.", what,
                  static_cast<void*>(sdp));
        ctx->setSdpState(false);  // traces the change itself
        return nullptr;
    }
    return sdp;
}

void fillRingingData(cRingingData& data, cSip* sip, bool sdpChanged, bool send)
{
    data.m_type = data.m_progress != nullptr ? UCE_MSGTYPE_PROGRESS : UCE_MSGTYPE_ADDRCOMPL;
    data.m_sdpChanged = sdpChanged;
    data.m_send = send;
    data.m_rseqPresent = sip->rSeqExists();
    cSipParserInfo* pi = sip->getParserInfo();
    data.m_cseq = pi != nullptr ? static_cast<uint32_t>(pi->cseq.number) : 0;
    data.m_rseq = data.m_rseqPresent && pi != nullptr ? static_cast<uint32_t>(pi->rseq.value) : 0;
    data.m_statusCode = sip->getStatusCode();
}

// A PROGRESS that could not be formed: the INVITE gets 500.
int refuseProgress(cSipContext* ctx, const char* message)
{
    char warning[64];
    std::snprintf(warning, sizeof warning, "Fail to build Uce msg %s.", message);
    const int result = ctx->sipbuildAndSendErrMsg(500, "INVITE", warning, 399);
    if (result != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "while constructing sip msg 500[Server internal error.]");
    return result;
}

// Sends the message of the ringing data: 0 sent or nothing to send, 1 the
// send failed.
int sendRingingMessage(cSipContext* ctx, cRingingData& data)
{
    if (!data.m_send)
        return 0;
    int32_t type = UCE_MSGTYPE_ADDRCOMPL;
    void* body = data.m_addrCompl.get();
    uint32_t length = body != nullptr ? engineSendLength(*data.m_addrCompl) : 0;
    if (data.m_progress != nullptr)
    {
        type = UCE_MSGTYPE_PROGRESS;
        body = data.m_progress.get();
        length = engineSendLength(*data.m_progress);
    }
    if (body == nullptr || sipSendUceMsgCompact(ctx, type, body, static_cast<int>(length)))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error sending  %d(%s) to UCE(%s)", type,
                  type == UCE_MSGTYPE_PROGRESS ? "UCE_MSGTYPE_PROGRESS" : "UCE_MSGTYPE_ADDRCOMPL", ctx->m_uceAlias);
        return 1;
    }
    ctx->m_lastUceEvent = type;
    return 0;
}

// With the far end's PRACK still to be answered the call waits for its 200
// under T2.
int waitForPrackAnswer(cSipContext* ctx)
{
    ctx->setCallState(eCallProceedingPrackBlocked, true);
    const int result = ctx->sipVytTmCreateTimer(SIP_TIMER_WAITFOROKPRACK, sipCmnControl.getT2());
    if (result != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "VYT failed to create timer, WAITFOROKPRACK");
    return result;
}

// Decision of a trunk about a 183 (step of sipResponseRinging).
struct sTrunk183
{
    bool ignore = false;
    bool forceProgress = false;
    bool release = false;
    int32_t cause = 0;
};

sTrunk183 trunk183(cSipContext* ctx, cSip* sip)
{
    sTrunk183 out;
    const tOptInfo* opt = ctx->getOptInfo();
    if (ctx->getSdpState() && sip->parsePEarlyMedia() == 0 && sip->getParserInfo()->pEarlyMedia.object.fastConnect != 0)
    {
        if (opt != nullptr && opt->m_isONSCall != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "183 Msg ignored for Inbound ONS SIP NNI call with P-early-media=fast-connect, and with SDP "
                      "content.");
            out.ignore = true;
            return out;
        }
        CTX_TRACE(ctx, SIP_TRC_INFO,
                  "Force UceProgress message for SIP NNI call with P-early-media=fast-connect, and with SDP content.");
        out.forceProgress = true;
    }
    int32_t cause = 0;
    if (isReasonHeaderQ850GetCauseValue(sip, cause))
    {
        out.cause = cause;
        if (opt != nullptr && opt->m_immediateDisconnectOnFailure != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "ImmediateReleaseOnFailure set, releasing call. 183 Msg with Reason Hdr Q850, cause = %d", cause);
            out.release = true;
        }
        else
            switch (sipControl.m_sipQProgressDuringFailure)
            {
            case 0:
                if (cause == 17)
                {
                    CTX_TRACE(ctx, SIP_TRC_INFO,
                              "Release call: 183 Msg with Reason Hdr Q850, cause UCE_CAUSE_USER_BUSY, and VYT value 0");
                    out.release = true;
                }
                else
                {
                    CTX_TRACE(ctx, SIP_TRC_INFO, "UceProgress with Reason Hdr Q850, cause = %d, and VYT value 0", cause);
                    out.forceProgress = true;
                }
                break;
            case 1:
                // The causes that release are those the rerouting table
                // marks for SIP-Q calls ("Quv/Sip/ReroutingSIPQCC").
                if (cause != 27 && cause >= 1 && cause <= 127 &&
                    (sipControl.sipqCauseReroutes(cause) || cause == 17))
                {
                    CTX_TRACE(ctx, SIP_TRC_INFO, "Release call: 183 Msg with Reason Hdr Q850, cause %d, and VYT value 1",
                              cause);
                    out.release = true;
                }
                else
                {
                    CTX_TRACE(ctx, SIP_TRC_INFO, "UceProgress with Reason Hdr Q850, cause = %d, and VYT value 1", cause);
                    out.forceProgress = true;
                }
                break;
            default:
                CTX_TRACE(ctx, SIP_TRC_INFO, "Release call: 183 Msg with Reason Hdr Q850 and VYT value 2");
                out.release = true;
                break;
            }
    }
    return out;
}
} // namespace

cRingingData::cRingingData() = default;
cRingingData::~cRingingData() = default;

int sipResponseRingingContinue(cSipContext* ctx, cRingingData* data)
{
    if (sendRingingMessage(ctx, *data) != 0)
        return 1;
    if (ctx->prackFlag(cSipContext::PRACK_SENT))
        return waitForPrackAnswer(ctx);
    ctx->setCallState(eCallProceeding, true);
    return 0;
}

int sipResponse18XContinue(cSipContext* ctx, cRingingData* data)
{
    if (sendRingingMessage(ctx, *data) != 0)
        return 1;
    if (ctx->prackFlag(cSipContext::PRACK_SENT))
        return waitForPrackAnswer(ctx);
    return 0;
}

int sipResponseRinging(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipResponseRinging: NULL Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    cSdpNegotiator* sdp = provisionalSdp(ctx, rec, "180");
    const eSipMsgId id = sipGetMsgID(sip, false);
    ctx->sipUpdateNewInfo(sip, sdp, id, true);
    ctx->m_lastSipEvent = id;
    ctx->m_talkEventSupported = sip->allowEventsExists() && sip->isAllowedEvent("talk") ? 1 : 0;
    if (ctx->getSdpState() && ctx->m_bits.m_offerAnswerState != kOfferSentAnswerPending)
    {
        ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
        ctx->m_bits.m_offerExpected = 0;
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "setOfferRcvdAnswerPending(TRUE)");
    }
    ctx->setUpdateAllowedThisSide(false);
    ctx->setUpdateAllowedDisplay(sip);

    const bool xlaBit = ctx->m_bits.m_xlaEpAttr2Send180For183 != 0;
    sTrunk183 trunk;
    if (ctx->getApplKind() == SIP_APPL_NETELEM && id == SIP_MSG_SESSIONPROGRESS)
    {
        trunk = trunk183(ctx, sip);
        if (trunk.ignore)
            return 0;
        // A trunk's 183 reports what decides between PROGRESS and ADDRCOMPL.
        CTX_TRACE(ctx, SIP_TRC_INFO, "XLA bit is %d, SDP is %d, Msg received is %d.", xlaBit ? 1 : 0,
                  ctx->getSdpState() ? 1 : 0, id);
    }

    cRingingData data;
    const bool progress = (id == SIP_MSG_SESSIONPROGRESS && !ctx->getSdpState() && !xlaBit) ||
                          (id == SIP_MSG_FORWARDED && !ctx->getSdpState()) || trunk.forceProgress;
    if (!progress && trunk.release)
    {
        const int code = ConvertToSipCause(ctx, static_cast<eUceCauseValue>(trunk.cause));
        CTX_TRACE(ctx, SIP_TRC_INFO, "Release Call Q850 Received CauseCode=(%d), respCode=(%d).", trunk.cause, code);
        releaseOnProvisional(ctx, sip, code);
        return 0;
    }
    if (progress)
    {
        data.m_progress = std::make_unique<cUceProgress>();
        if (ctx->sipFormUCEprgMsg(*data.m_progress, id, sip->getReasonPhrase(), sip, true) != 0)
            return refuseProgress(ctx, "UceProgress");
    }
    else
    {
        data.m_addrCompl = std::make_unique<cUceAddrCompl>();
        data.m_addrCompl->m_farEndRingBack = 1;
        cEventData event(rec, sip, nullptr, reinterpret_cast<cUceBaseMsg*>(data.m_addrCompl.get()));
        const std::string reason = sip->getReasonPhrase();
        event.m_headerText = reason.c_str();
        if (ctx->sipFormUCEAddrComplMsg(event) != 0)
            return 1;
        if (ctx->getSdpState())
        {
            setParam(*data.m_addrCompl, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
            CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponseRinging, setting newSDPIncluded to true.");
            if (ctx->m_bits.m_offerAnswerState != kOfferSentAnswerPending)
            {
                data.m_addrCompl->m_farEndRingBack = 0;
                CTX_TRACE(ctx, SIP_TRC_INFO, "DO NOT MISS Setting addrComp->farEndRingBack to FALSE");
            }
        }
    }
    bool send = true;
    if (ctx->getApplKind() == SIP_APPL_NETELEM && ctx->m_bits.m_xlaEpAttrIgnore181 != 0 && id == SIP_MSG_FORWARDED)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponseRinging, Ignoring 181 for this this NNI trunk.");
        send = false;
    }
    if (data.m_addrCompl != nullptr && ctx->m_talkEventSupported != 0 && ctx->getSipAppl() != nullptr &&
        ctx->getSipAppl()->getRemoteControlTalkEventSupported(sip) != 0)
    {
        data.m_addrCompl->m_allowEvent |= 1;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Setting talk flag in the m_allowEvent of AddrCompl message");
    }
    fillRingingData(data, sip, false, send);
    if (send && sipResponseRingingRmInterface(ctx, sdp, sip, "sipResponseRinging", &data) == 0)
        return 0;
    const int result = sipResponseRingingContinue(ctx, &data);
    if (result != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponseRinging, call to sipResponseRingingContinue failed.  Release call.");
        releaseOnProvisional(ctx, sip, kEngineNotToldCode);
        return result;
    }
    return 0;
}

int sipResponse18X(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipResponse18X: NULL Pointer.");
        return 1;
    }
    if (ctx->getApplKind() == SIP_APPL_NETELEM && ctx->m_bits.m_3pccNniCall != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "3PCC call over a NNI interface with InviteWithoutSdp flag si set");
        return 0;
    }
    cSip* sip = rec->pSipObject;
    const eSipMsgId id = sipGetMsgID(sip, false);
    ctx->m_lastSipEvent = id;
    cSdpNegotiator* sdp = provisionalSdp(ctx, rec, "18x");
    bool sdpChanged = false;
    if (sdp != nullptr)
    {
        sdpChanged = sdpDiffers(ctx, sdp);
        if (sdpChanged && ctx->m_bits.m_offerAnswerState == kOfferAnswerExchanged)
        {
            releaseOnProvisional(ctx, sip, 16);
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipResponse18X, Rcvd another offer, when offer already outstanding.");
            return 1;
        }
    }
    ctx->sipUpdateNewInfo(sip, sdp, id, true);
    ctx->setUpdateAllowedThisSide(false);
    ctx->setUpdateAllowedDisplay(sip);
    const bool acmSent = ctx->m_bits.m_addrComplSent != 0;
    CTX_TRACE(ctx, SIP_TRC_INFO, "ACM sent=%d, lastRecvdMsg=%d, offerExpected=%d, sdp_has_changed=%d", acmSent ? 1 : 0,
              id, ctx->m_bits.m_offerExpected, sdpChanged ? 1 : 0);

    cRingingData data;
    if (acmSent || (id != SIP_MSG_RINGING && (!ctx->getSdpState() || !sdpChanged)))
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "sipResponse18x: sipCtx->getSdpState is FALSE, call sipFormUCEprgMsg.");
        data.m_progress = std::make_unique<cUceProgress>();
        if (ctx->sipFormUCEprgMsg(*data.m_progress, id, sip->getReasonPhrase(), sip, true) != 0)
            return refuseProgress(ctx, "UceProgress");
    }
    else
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "ACM not yet sent!");
        data.m_addrCompl = std::make_unique<cUceAddrCompl>();
        data.m_addrCompl->m_farEndRingBack = 1;
        cEventData event(rec, sip, nullptr, reinterpret_cast<cUceBaseMsg*>(data.m_addrCompl.get()));
        const std::string reason = sip->getReasonPhrase();
        event.m_headerText = reason.c_str();
        if (ctx->sipFormUCEAddrComplMsg(event) != 0)
        {
            refuseProgress(ctx, "UceAddressComplete");
            return 1;
        }
        if (ctx->getSdpState() && sdpChanged)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "sipCtx->getSdpState is TRUE.");
            setParam(*data.m_addrCompl, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        }
    }
    bool send = true;
    if (ctx->getApplKind() == SIP_APPL_NETELEM && ctx->m_bits.m_xlaEpAttrIgnore181 != 0 && id == SIP_MSG_FORWARDED)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse18X, Ignoring 181 for this this NNI trunk.");
        send = false;
    }
    fillRingingData(data, sip, sdpChanged, send);
    if (send && sipResponse18XRmInterface(ctx, sdp, sip, "sipResponse18X", &data) == 0)
        return 0;
    const int result = sipResponse18XContinue(ctx, &data);
    if (result != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse18X, call to sipResponse18XContinue failed.  Release call.");
        releaseOnProvisional(ctx, sip, kEngineNotToldCode);
        return result;
    }
    return 0;
}

namespace
{
// The SDP of a received record when it can be used, else null.
cSdpNegotiator* usableSdp(const sip_msg_struct_t* rec)
{
    return (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0 ? rec->pSdpObject : nullptr;
}

// Gives up an answered call: timers stopped, Completed, then released
// towards both sides with cause 16 (a Reason code and text for the far
// end's BYE when given). Always 1.
int releaseAnsweredCall(cSipContext* ctx, cSip* sip, int reasonCode = 0, const std::string& text = std::string())
{
    ctx->sipVytTmCancelTimer(false);
    ctx->setCallState(eCompleted, true);
    ctx->sipReleaseCall(sip, 16, 0, 16, reasonCode, text);
    return 1;
}

// Gives up an answered call whose answer the call engine could not be
// given: as above, the engine's side told of a failure of this node.
int releaseAnswerNotTold(cSipContext* ctx, cSip* sip)
{
    ctx->sipVytTmCancelTimer(false);
    ctx->setCallState(eCompleted, true);
    ctx->sipReleaseCall(sip, kEngineNotToldCode, 0, 16, 0, std::string());
    return 1;
}

// A 200 OK to the INVITE that brings no usable answer to our offer:
// acknowledged, then the call is released with 400.
int releaseForMissingAnswer(cSipContext* ctx, sip_msg_struct_t* rec)
{
    sipResponse200OK_SendAck(ctx, true);
    return releaseAnsweredCall(ctx, rec->pSipObject, 400,
                               rec->m_sdp200ParseFailed ? "Bad Request (SDP Parser Error)" : "Bad Request (SDP Missing)");
}
} // namespace

int sipResponse200OK_SendAck(cSipContext* ctx, bool force)
{
    sipNewAckBranch(ctx);
    const eSipApplKind kind = ctx->getApplKind();
    // Keyset and QSIG applications acknowledge by themselves unless forced.
    if (ctx->getSipAppl() != nullptr && (force || (kind != SIP_APPL_KEYSET_LINE && kind != SIP_APPL_QSIG)))
        return sipSendApplRequest(ctx, "ACK", 0);
    return 0;
}

namespace
{
// The wait of timer 154 for the engine's SDP: 60 x T1 from the 200 OK's
// arrival. The phone repeats its 200 for 64 x T1 from its first send and
// then gives up; counted from the 200's handling, the wait also took the
// time the 200 waited in this process's queues (seconds under overload),
// and the ACK and BYE then reached a phone that had stopped waiting and
// kept the call.
int mediaConfirmAckWaitMs(int64_t okReceived)
{
    const int full = 60 * sipCmnControl.getT1();
    if (okReceived <= 0)
        return full;
    const int64_t waitedMs = (static_cast<int64_t>(gethrtime()) - okReceived) / 1000000;
    if (waitedMs <= 0)
        return full;
    return waitedMs >= full ? 1 : full - static_cast<int>(waitedMs);
}
} // namespace

int sipResponse200OKContinue(cSipContext* ctx, cUceAnswer& answer, int64_t okReceived)
{
    if (ctx->m_rmRepresentativeEpId != -1)
    {
        answer.m_associatedEpid = ctx->m_rmRepresentativeEpId;
        setParam(answer, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
        CTX_TRACE(ctx, SIP_TRC_INFO, "Updating associated EpId in the Setup with representativeEpId value to: %d",
                  ctx->m_rmRepresentativeEpId);
    }
    // The ANSWER always goes whole (in its compact form: the engine expands
    // it to the whole message).
    if (sipSendUceMsgCompact(ctx, UCE_MSGTYPE_ANSWER, &answer, static_cast<int>(sizeof answer)))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Fail to send msg %s to UCE.", "UceAnswer");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
    if (ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_delayedMediaStream == 0)
        CTX_TRACE(ctx, SIP_TRC_INFO, " m_mtpHoldCall to: %d", static_cast<int>(ctx->m_bits.m_mtpHoldCall));
    const bool mtp3pcc = ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_mtp3pccCall != 0;
    if (ctx->m_bits.m_delayedMediaStream != 0 || mtp3pcc)
    {
        // The call engine still owes this side's SDP: the ACK waits for it.
        ctx->setCallState(eWaitForMediaCnfr, true);
        if (ctx->sipVytTmCreateTimer(SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK, mediaConfirmAckWaitMs(okReceived)) != 0)
            return 1;
        return 0;
    }
    ctx->setCallState(eCompleted, true);
    return 0;
}

int sendReinviteWithDummySdpAndModeInactive(cSipContext* ctx)
{
    // The dummy session of the SIP settings: this node's address (a host
    // name was resolved when the settings were read), the codecs and the
    // port (50000 unless configured).
    const int node = sipCmnControl.getNodeNumber() == 2 ? 1 : 0;
    const sSipCmnTexts& texts = sipCmnControl.texts();
    const std::string& address = texts.dummyConnIpAddr[node];
    const std::string& codecs = texts.dummyCodecList;
    const int32_t port = sipCmnControl.m_dummyConnectionPort;
    if (address.empty() || codecs.empty() || port == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Connection IP Addres %s Dummy Port %d", address.c_str(), port);
        return 0;
    }
    std::vector<char> text(MAX_SDP_PROTOCOL_DATA_SIZE, '\0');
    if (cSdpNegotiator::sdpCreateMessage(text.data(), address.c_str(), static_cast<unsigned>(port), codecs.c_str(),
                                         true) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sdpCreateMessage was not successful.");
        return 1;
    }
    auto sdp = std::make_unique<cSdpNegotiator>();
    sdp->clear();
    if (sdp->sdpParse(text.data(), 0) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sdpParse was not successful.");
        return 1;
    }
    ctx->sipUpdateUceSideSdp(sdp.get());
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid application associated to this call.");
        return 1;
    }
    // The engine's media event makes the application send a re-INVITE with
    // the engine-side SDP, here the dummy one.
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "INVITE";
    req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    const int result = sipRaiseMediaInfo(ctx, req);
    ctx->m_bits.m_dummySdpReinvite = 1;
    CTX_TRACE(ctx, SIP_TRC_INFO, "m_3pccnni_control_flag to: %d", 1);
    ctx->setCallState(eCalling, true);
    ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
    ctx->m_bits.m_offerExpected = 0;
    CTX_TRACE(ctx, SIP_TRC_INFO, "setOfferSentAnswerPending to TRUE");
    ctx->m_lastSipEvent = SIP_MSG_REINVITE;
    return result;
}

int sipMethodModifyRequest_Mtp(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipMediaModifyRequest_Mtp: NULL Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    sipFreeStoredPlatformMsg(ctx);
    const std::string method = sipdlg::cseqMethod(*sip);
    if (method.empty())
        return 1;
    ctx->sipVytTmCancelTimer(SIP_TIMER_MTP_HOLD);
    cSdpNegotiator* sdp = usableSdp(rec);
    ctx->sipUpdateNewInfo(sip, sdp, SIP_MSG_INVITE, true);
    ctx->setSdpState(sdp != nullptr);  // traces the change itself
    auto answer = std::make_unique<cUceAnswer>();
    setParam(*answer, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    cEventData data(rec, sip, nullptr, reinterpret_cast<cUceBaseMsg*>(answer.get()));
    if (const int formed = ctx->sipFormUceAnsMsg(data); formed != 0)
    {
        releaseAnsweredCall(ctx, sip);
        return formed;
    }
    if (method == "INVITE" &&
        sipResponse200OKRmInterface(ctx, sip, true, "sipMethodModifyRequest_Mtp", answer.get()) == 0)
        return 0;
    const int result = sipResponse200OKContinue(ctx, *answer);
    if (result != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse200OK, call to sipResponse200OKContinue failed.  Release call.");
        releaseAnswerNotTold(ctx, sip);
    }
    return result;
}

int sipResponse200OK(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipResponse200OK: NULL Pointer.");
        return 1;
    }
    sipFreeStoredPlatformMsg(ctx);
    cSip* sip = rec->pSipObject;
    const std::string method = sipdlg::cseqMethod(*sip);
    if (method == "NOTIFY")
    {
        ctx->sipVytTmCancelTimer(false);
        return 0;
    }
    // The 200 OK of a CANCEL of a call taken over by an INVITE with
    // Replaces needs nothing more.
    if (method == "BYE" || (method == "CANCEL" && ctx->m_bits.m_replacesCall != 0))
        return 0;
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    if (method.empty())
        return 1;
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " sipResponse200OK should be handled at SipQsigAppl, not here");
        return 1;
    }
    const bool invite = method == "INVITE";
    cSdpNegotiator* sdp = usableSdp(rec);
    if (!invite)
    {
        // The 200 OK of another request answers no offer: it must not
        // release the call for a missing SDP.
        ctx->sipUpdateNewInfo(sip, nullptr, SIP_MSG_200OK, true);
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Received 200 OK for %s ,In state:%d, ignore the message.", method.c_str(),
                  ctx->getCallState());
        return 1;
    }
    // The INVITE's answer is the last SIP event handled: a release while
    // the ACK waits for the engine's SDP acknowledges it before the BYE.
    ctx->m_lastSipEvent = SIP_MSG_200OK;
    bool changed = false;
    if (sdp == nullptr)
    {
        if (ctx->m_bits.m_3pccNniCall != 0 && ctx->m_bits.m_dummySdpReinvite != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "This is response for Reinvite call, it should have SDP");
            return releaseAnsweredCall(ctx, sip);
        }
        switch (ctx->m_bits.m_offerAnswerState)
        {
        case kOfferSentAnswerPending:
            // The answer may have come in a reliable provisional response.
            if (ctx->getSdpMsg() == nullptr || !ctx->getSdpMsg()->m_nwSideSdp.isSdpPresent())
            {
                CTX_TRACE(ctx, SIP_TRC_ERROR,
                          "ERROR: sipResponse200OK, Offer sent but Answer never received. ACK and release call.");
                return releaseForMissingAnswer(ctx, rec);
            }
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
            break;
        case kOfferRcvdAnswerPending:
            ctx->m_bits.m_delayedMediaStream = 1;
            CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse200OK, setDelayedMediaStream to true.");
            break;
        case kOfferAnswerExchanged:
            break;
        default:
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipResponse200OK, No offer sent and no offer received.");
            return releaseForMissingAnswer(ctx, rec);
        }
    }
    else
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "uagate: sipResponse200OK-Received 200OK with SDP info.");
        changed = sdpDiffers(ctx, sdp);
        CTX_TRACE(ctx, SIP_TRC_INFO, "SDP CHANGE = %d", changed ? 1 : 0);
        if (ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_mtp3pccCall != 0)
        {
            changed = true;
            CTX_TRACE(ctx, SIP_TRC_INFO, "INFO:SDP Changed");
        }
        CTX_TRACE(ctx, SIP_TRC_INFO, "sipResponse200Ok: Sdp comparison results: %s", changed ? "TRUE" : "FALSE");
        switch (ctx->m_bits.m_offerAnswerState)
        {
        case kOfferSentAnswerPending:
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
            CTX_TRACE(ctx, SIP_TRC_INFO, "setOfferAnswerExchanged");
            if (changed)
                ctx->setSdpState(true);
            break;
        case kOfferRcvdAnswerPending:
            if (changed)
            {
                releaseAnsweredCall(ctx, sip);
                CTX_TRACE(ctx, SIP_TRC_ERROR,
                          "ERROR: sipResponse200OK, Rcvd another offer, when offer already outstanding.");
                return 1;
            }
            ctx->m_bits.m_delayedMediaStream = 1;
            break;
        default:
            if (changed)
            {
                ctx->setSdpState(true);
                if (ctx->m_bits.m_offerExpected != 0)
                {
                    ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
                    ctx->m_bits.m_offerExpected = 0;
                    CTX_TRACE(ctx, SIP_TRC_INFO, "setting sdp state to true");
                }
                else
                {
                    ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
                    CTX_TRACE(ctx, SIP_TRC_INFO,
                              "PRACK is not involved in the current call, because we do not support PRACK, so we'll "
                              "tolerate");
                }
                // A new SDP: the engine's side of it is still owed. The same
                // SDP again owes nothing, and the call completes.
                ctx->m_bits.m_delayedMediaStream = 1;
            }
            break;
        }
    }
    ctx->sipUpdateNewInfo(sip, sdp, SIP_MSG_200OK, true);
    if (sip->isInRequire(kOptionTimer) || sip->isInProxyRequire(kOptionTimer))
        ctx->updateSessionSessionTimerInfo(true);
    // The engine's SETUPCONFIRM may still be due: its supervision goes on.
    const bool unconfirmed = ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM) >= 0;
    ctx->sipVytTmCancelTimer(false);
    if (unconfirmed && ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPCONFIRM, sipControl.m_uceGenericTimerMs) != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipResponse200OK: SETUPCONFIRM supervision not started again");
    if (sip->allowExists() && !sip->isAllowed(SIP_TOKEN_UPDATE))
    {
        ctx->setUpdateAllowedThisSide(false);
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse200OK, UPDATE not allow header.");
    }
    else
    {
        ctx->setUpdateAllowedThisSide(true);
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse200OK, setUpdateAllowedThisSide to true.");
    }
    ctx->setUpdateAllowedDisplay(sip);

    // A far end that answers an MTP endpoint's INVITE without SDP by holding
    // it (send-only) is answered with a dummy description when the endpoint
    // interworks send-only answers; the call then waits in Calling for the
    // fresh offer the MTP hold timer asks for.
    bool mtpFlow = false;
    if (ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_delayedMediaStream != 0 && ctx->m_bits.m_mtp3pccCall == 0)
    {
        const bool sendOnly = sdp != nullptr && sdp->getSdpSessionMode() == SDP_MODE_SENDONLY;
        if (sendOnly && ctx->m_bits.m_xlaEpMtsInterworking != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "INFO:isXlaEpMtsInterworkingFlag");
            ctx->m_bits.m_mtp3pccCall = 1;
            const int rc = sipResponse200OK_MtpInterworking(ctx, sip);
            ctx->setCallState(eCalling, true);
            return rc;
        }
        if (sendOnly)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "Ignoring MTP attribute. B-side for a call initiated with INVITE without SDP");
            mtpFlow = true;
        }
    }
    else if (ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_mtp3pccCall != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO:SDP Changed");
        ctx->m_bits.m_mtp3pccCall = 0;
    }

    const bool dummyReinvite = ctx->m_bits.m_dummySdpReinvite != 0;
    if (ctx->m_bits.m_offerAnswerState == kOfferAnswerExchanged || dummyReinvite)
    {
        sipResponse200OK_SendAck(ctx, false);
        if (dummyReinvite)
        {
            ctx->setSdpState(true);
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        }
    }
    // A forked INVITE's 200 OK without SDP after the answer is known: the
    // forking logic learns that the answer came earlier.
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (sdp == nullptr && ctx->m_bits.m_offerAnswerState == kOfferAnswerExchanged && appl != nullptr &&
        appl->isDialogProxyEnabled())
    {
        ctx->m_localBits |= CTXL_NO_SDP_200;
        ctx->setSdpState(true);
    }
    // A third-party-controlled trunk call answers the far end's offer with
    // an inactive dummy session first; the answer to that is the real one.
    if (ctx->m_bits.m_3pccNniCall != 0 && !dummyReinvite)
        return sendReinviteWithDummySdpAndModeInactive(ctx);

    // Built in the thread's clear block: its send clears what it wrote.
    tSipUceBuiltMsg<cUceAnswer> answer;
    cEventData data(rec, sip, nullptr, reinterpret_cast<cUceBaseMsg*>(answer.get()));
    const std::string reason = sip->getReasonPhrase();
    data.m_headerText = reason.c_str();
    const int formed = ctx->sipFormUceAnsMsg(data);
    if (formed == 0 && mtpFlow)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Setting SIP_MTP_FLOW to true in uceAnswer.");
        answer->m_mtpFlow = 1;
    }
    if (formed != 0)
    {
        releaseAnsweredCall(ctx, sip);
        return formed;
    }
    if (sipResponse200OKRmInterface(ctx, sip, changed, "sipResponse200OK", answer.get()) == 0)
        return 0;
    const int result = sipResponse200OKContinue(ctx, *answer, rec->m_recvTime);
    if (result != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipResponse200OK, call to sipResponse200OKContinue failed.  Release call.");
        releaseAnswerNotTold(ctx, sip);
        return result;
    }
    return 0;
}

int sipResponse200OK_Completed(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipResponse200OK_Completed: NULL Pointer.");
        return 1;
    }
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    // Passive forking: a 200 OK of an early dialog that lost the race is
    // confirmed and ended at once.
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (sip != nullptr && sipCmnControl.m_passiveForking && appl != nullptr && appl->isDialogProxyEnabled())
    {
        const std::string toTag = sip->getToTag();
        cSipDialogProxy* proxy = toTag.empty() ? nullptr : appl->findDialogProxyByDialogKey(ctx, toTag.c_str());
        if (proxy != nullptr)
        {
            cSipDialogProxy::releaseEarlyDialogs(ctx, "BYE");
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "DialogProxy-Glare Case: lately received an early dialog with ToTag[%s], key[%s], pDP[%p]",
                      toTag.c_str(), proxy->getKey(), static_cast<void*>(proxy));
        }
    }
    if (ctx->getCallState() == eCallTransfer)
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_BYE);
        ctx->setCallState(eCompleted, true);
    }
    else if (sip != nullptr)
        ctx->sipUpdateNewInfo(sip, nullptr, SIP_MSG_200OK, true);
    else
        ctx->m_handledSipEvent = SIP_MSG_200OK;
    return 0;
}

int sipMethodAck(void* ctxArg, void* msg)
{
    (void)msg;
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipResponseError_Ack: NULL Pointer.");
        return 1;
    }
    ctx->sipVytTmCancelTimer(SIP_TIMER_ERROR);
    return ctx->sipVytTmCancelTimer(SIP_TIMER_ACK);
}

namespace
{
// The engine's FACILITY kept while the call was not yet answered goes to the
// INFO handler once the caller's ACK has completed the call; the kept copy
// is dropped whatever the handler does with it.
int replayQueuedFacility(cSipContext* ctx)
{
    VytComMsg_t* kept = ctx->m_qUceFacMsg;
    auto rec = std::unique_ptr<sip_msg_struct_t>(new (std::nothrow) sip_msg_struct_t(
        static_cast<const char*>(kept->data), static_cast<unsigned long>(kept->length),
        static_cast<int>(ctx->getTraceId()), ctx->isCallTraced()));
    if (rec == nullptr || rec->pMsg == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "new sip_msg_struct_t() failed !!!");
        return 0;
    }
    rec->pSipCtx = ctx;
    CTX_TRACE(ctx, SIP_TRC_INFO, "un-queue UCE_FAC msg from ctx. proc it into pSipMsgStruct=%p",
              static_cast<void*>(rec.get()));
    CTX_TRACE(ctx, SIP_TRC_INFO, "remove m_qUceFacMsg = [%p]", static_cast<void*>(kept));
    ctx->m_qUceFacMsg = nullptr;
    std::free(kept->data);
    delete kept;
    return cSipInfoHandler::handleUceFacilityMsg(rec.get(), ctx);
}
} // namespace

int sipMethodAck_Success(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, " sipMethodAck_Success: NULL Pointer.");
        return 1;
    }
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    // A later INVITE of the far end that still waits for its answer stays
    // the message the call acts on.
    if (const cSipDialogBase* dialog = ctx->getApplicationDialog();
        dialog == nullptr || !dialog->isServerInviteTxnPending())
        ctx->m_handledSipEvent = SIP_MSG_ACK;
    ctx->m_lastSipEvent = SIP_MSG_ACK;
    ctx->sipVytTmCancelTimer(false);
    const bool reinviteAnswered = ctx->m_bits.m_mediaModifyAcked != 0;
    cSdpNegotiator* sdp = rec != nullptr && ctx->getSdpState() ? usableSdp(rec) : nullptr;
    bool changed = false;
    if (sdp != nullptr)
    {
        changed = sdpDiffers(ctx, sdp);
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        if (oa != kOfferSentAnswerPending && oa != kOfferRcvdAnswerPending && !changed)
        {
            // The same SDP again answers nothing.
            ctx->setSdpState(false);  // traces the change itself
        }
    }
    else if (!reinviteAnswered && ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
    {
        // This side's 200 OK carried the offer: an ACK without the answer
        // leaves the call without media.
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipMethodAck_Success, Offer sent but no Answer.");
        ctx->setCallState(eCompleted, true);
        ctx->sipVytTmCancelTimer(false);
        ctx->sipReleaseCall(sip, 16, 0, 16, 0, std::string());
        return 1;
    }
    ctx->setUpdateAllowedDisplay(sip);
    const bool sdpState = sdp != nullptr && ctx->getSdpState();
    int32_t primType = 0;
    // The ACK's SDP answers the offer this side's 200 OK carried (a late
    // offer: the caller's INVITE had none): it goes to the engine as the
    // acknowledgement of that offer, which the other leg, waiting for it to
    // send its own ACK, takes as the answer. A request would be a new offer
    // there, refused while the other leg's exchange is open.
    int32_t action = eActionRequest;
    if (sdpState)
        switch (ctx->m_bits.m_offerAnswerState)
        {
        case kOfferSentAnswerPending:
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
            ctx->m_bits.m_offerExpected = 0;
            CTX_TRACE(ctx, SIP_TRC_INFO, "setOfferAnswerExchanged(TRUE)");
            if (!reinviteAnswered)
                action = eActionAck;
            break;
        case kOfferRcvdAnswerPending:
            if (changed)
            {
                CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipMethodAck_Success, Rcvd new SDP in ACK. Call got released");
                ctx->setCallState(eCompleted, true);
                ctx->sipVytTmCancelTimer(false);
                ctx->sipReleaseCall(sip, 16, 0, 16, 0, std::string());
                return 1;
            }
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
            ctx->m_bits.m_offerExpected = 0;
            primType = PRIMTYPE_200OKACKRESP;
            CTX_TRACE(ctx, SIP_TRC_INFO, "Set PRIMTYPE_200OKACKRESP");
            break;
        default:
            ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
            ctx->m_bits.m_offerExpected = 0;
            CTX_TRACE(ctx, SIP_TRC_INFO, "setOfferRcvdAnswerPending(TRUE)");
            CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: sipMethodAck_Success, setOfferRcvdAnswerPending to true.");
            break;
        }
    if (sdpState || reinviteAnswered)
    {
        // The ACK's SDP (or, after a re-INVITE answered on the engine's
        // acknowledgement, the ACK itself) goes to the call engine.
        ctx->sipUpdateNewInfo(sip, sdp, SIP_MSG_ACK, true);
        auto info = std::make_unique<cUceMediaInfo>();
        setParam(*info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        info->prim_type = primType;
        const int formed =
            ctx->sipFormMediaInfoMsg(*info, action, SIP_MSG_ACK, 0, nullptr, 0, nullptr, sip, true, false);
        if (formed != 0)
        {
            const int result = ctx->sipbuildAndSendErrMsg(500, "INVITE", "Fail to build Uce msg UceMediaInfo.", 399);
            if (result != 0)
                CTX_TRACE(ctx, SIP_TRC_ERROR, "while constructing sip msg 500[Server internal error.]");
            return result;
        }
        // The bandwidth manager learns the media the ACK settled; an ACK
        // that settles nothing (no SDP, or the same one again) has nothing
        // to report and leaves the manager's offer/answer view as it is.
        sipMethodAck_Success_RmInterface(ctx, "sipMethodAck_Success");
        // A gateway's ACK may carry the secure-path exchange.
        if (cSipQsigAppl* qsig = ctx->getApplKind() == SIP_APPL_QSIG ? ctx->getQsigAppl() : nullptr; qsig != nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, " going to process spe within ACK");
            qsig->sipqHandleSpeInAck(*info, rec);
        }
        if (ctx->sendMediaInfoToUce(*info) != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "Error: !! Unable to send media info message to UCE !!");
            return 1;
        }
        ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    }
    ctx->setCallState(eCompleted, true);
    if (ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending ||
        ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, " sipMethodAck_Success, outstanding offer/answer.");
        ctx->m_bits.m_offerAnswerState = 0;
        ctx->m_bits.m_offerExpected = 0;
        CTX_TRACE(ctx, SIP_TRC_INFO, "setOfferAnswerNotExchanged(TRUE)");
    }
    if (ctx->queuedMediaCount() == 0)
    {
        ctx->m_bits.m_delayedMediaStream = 0;
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "SetDelayedMediaStream to: %d", 0);
    }
    if (reinviteAnswered)
        ctx->m_bits.m_mediaModifyAcked = 0;
    else
        CTX_TRACE(ctx, SIP_TRC_INFO, " *======CALL IS IN THE CONNECTED STATE.======*");
    if (ctx->m_bits.m_renegotiateSdp != 0)
    {
        // The engine asked for a new exchange once the call stands: its media
        // request is queued as if it had sent one.
        auto request = std::make_unique<cUceMultiWayCallInfo>();
        request->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        if (ctx->m_bits.m_oaFixup != 0)
        {
            request->m_info.m_mwciSpeData.m_mediaRequest.m_samePeers = 1;
            CTX_TRACE(ctx, SIP_TRC_INFO, "Setting m_samePeers in fake UCE_MWCI_MEDIA_INFO_REQ");
        }
        VytComMsg_t queued{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                           static_cast<int32_t>(request->sendLength()), request.get()};
        uceEventQMediaMsg(ctx, &queued);
        ctx->m_bits.m_renegotiateSdp = 0;
        CTX_TRACE(ctx, SIP_TRC_INFO, "setRenegotiateSdp to: %d", 0);
    }
    if (ctx->m_qUceFacMsg != nullptr)
        return replayQueuedFacility(ctx);
    return 0;
}
