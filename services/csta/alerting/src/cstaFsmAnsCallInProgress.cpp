// CstaBAnsCallInProgress: the new set-up of the B leg after an
// application's ANSWERCALL, which the device answers automatically.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "CstaAnswerCall.h"
#include "CstaCallCharacteristics.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaMedia.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
// Steers the B leg from the repeated set-up to its answer, using g_pCstaSvcCtx as the shared
// record and the return value as the next state. The set-up handler fills that record with the
// media type, the transfer marks and the partner context. Later events take the auto-answer bit
// out of the buffered SETUP, a release only when its reason calls for it. An answer settles the
// cause and then ends either in an ESTABLISHED event or, when media are being renegotiated, in a
// timed wait.
constexpr const char* kSrc = "cstaFsmAnsCallInProgress";

constexpr uint64_t kIndNoRetranslation = 0x100000;  // UCE_IND_AS_INROUTDATAPRSNT_NOXLATION
constexpr uint64_t kAnswerEncrypted = 0x40000;      // the ANSWER's indication word (byte 88)
constexpr int32_t kAnsCallReleaseReason = 10;       // the answer-call's own release
constexpr int32_t kAnsCall3pccCsta = 2;
constexpr int32_t kAnsCallCauseRecallForwarded = 83;
constexpr int32_t kAnsCallCauseOverflow = 31;
constexpr int32_t kAnsCallCauseDistributed = 28;
constexpr int32_t kAnsCallCauseSimRing = 65;
constexpr int32_t kAnsCallCauseCallBack = 41;
constexpr int32_t kAnsCallMlhgQueueOverflow = 4;
constexpr int32_t kAnsCallMlhgNightManual = 8;
constexpr unsigned kAnsCallWaitForMediaMs = 30000;
constexpr uceModelID_t kForwardingServices[] = {12, 13, 14, 149};

// Gives the buffered outgoing SETUP itself, so a bit changed through the pointer changes the
// waiting message. The getter reports success with 0. The result is null without a call context,
// on a failed read, or when the read leaves the pointer unset, so callers must test it.
cUceSetup* ansCallSetup()
{
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        return nullptr;
    return setup;
}

// Clears just the auto-answer bit and leaves the other 3PCC bits as they are. Without a buffered
// SETUP it does nothing; the handler name serves the trace only.
void resetAutoAnswer(const char* handler)
{
    if (cUceSetup* setup = ansCallSetup())
    {
        setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Reset auto-answer in buffered setup: 0x%x.", handler, setup->m_3pccIndicator);
    }
}

void clearNoRetranslation()
{
    if (UceRWcontext)
        UceRWcontext->clearStatusIndication(kIndNoRetranslation);
}

// Both actions, 4 and 8, end up as cause 31. The answer handler asks twice: once in the general
// choice of cause and again for calls marked CSTA_MLHG_CALL.
bool huntGroupOverflow(const sCstaaPcSpecificData& side)
{
    return side.m_mlhgAction == kAnsCallMlhgQueueOverflow || side.m_mlhgAction == kAnsCallMlhgNightManual;
}

// The answering device of a simultaneous-ringing call as last redirecting
// device, when it is not the number called.
void simRingRedirecting(sCstaaPcSpecificData& side)
{
    const std::string called(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn());
    std::string answering;
    char selected[33] = {};
    // Here a nonzero return means a number was found, the reverse of the buffered-message getters.
    // An empty number counts as none and falls through to the display data.
    if (UceRWcontext && UceRWcontext->getSelectedDn(selected, sizeof selected, 1) != 0 && selected[0] != '\0')
        answering = selected;
    else if (UceRWcontext)
    {
        sUceDisplayInfo display;
        display.init();
        if (UceRWcontext->getInternalDisplay(display, 1) != 0)
        {
            // The display's number comes first; its SIP address stands in only when the number is
            // empty.
            const std::string dn(display.m_number.m_numInfo.m_number.getDn());
            answering = !dn.empty() ? dn : std::string(display.m_sipUri.getUri());
        }
    }
    // Only the first 128 characters count. With 1000 called and 1002 answering, the redirecting
    // device is set; with 1000 answering, or with no answering number found, it stays as it was.
    if (!answering.empty() && answering.substr(0, 128) != called.substr(0, 128))
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ORIG_CALLED);
}

// Stores the cause for the later ESTABLISHED event, starts the 30-second limit and moves to the
// waiting state. If the timer does not start, this is traced and the state change still goes
// ahead.
int waitForMedia(sCstaaPcSpecificData& side, int32_t cause, bool keepCallBack)
{
    // A stored call-back cause outlives the new one if the caller allows it: with 41 stored and 28
    // passed in, keepCallBack true leaves 41 and false gives 28.
    if (!(keepCallBack && side.m_currentCstaCause == kAnsCallCauseCallBack))
        side.m_currentCstaCause = cause;
    if (CstaCreateTimer(CSTA_B_MODEL_ID, EvUCECstaTimeout, kAnsCallWaitForMediaMs) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallInProgressAnswer: media wait timer not started.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAnswer-clear UCE_IND_AS_INROUTDATAPRSNT_NOXLATION");
    clearNoRetranslation();
    return CSTA_ANSWERED_WAIT_FOR_MEDIA;
}
}  // namespace

// Prepares the context for the new leg and never changes the state itself. Without a buffered
// SETUP it stops before touching the context, since the media type and the partner context are
// read from that message.
int CstaBAnsCallInProgressSetup(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    uceModelID_t model = 0;
    eUceEventID id = EvUCENull;
    if (d)
        d->getPIC(model, id);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetup: PIC_model_id=%d.", model);
    cUceSetup* setup = ansCallSetup();
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallInProgressSetup: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // An application's call carries its media type; a device's call the
    // media type of its session description.
    side.m_mediaType = UceRWcontext->get3pccCallType() == kAnsCall3pccCsta
                           ? CstaGetSetupMediaType3PCC(setup)
                           : static_cast<int32_t>(CstaGetSetupMediaType1PCC(setup));
    if (g_pCstaSvcCommonCtx)
    {
        sCommonContextId& reported = g_pCstaSvcCommonCtx->m_reportedCallId;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetup: Current reported callId=%s.",
                   CstaCtxToStr(&reported));
        // An empty context name means no call id has been reported yet. The first id stored is
        // kept, so a repeated set-up does not change the id under which the call was reported.
        if (reported.contextName[0] == 0)
        {
            reported = UceCurrCtxname;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetup: New reported callId=%s.",
                       CstaCtxToStr(&reported));
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetup: Keeping current reported callId.");
    }
    if (isSetInPeerContext(CSTA_SINGLESTEPTRANSFER))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetup: SST set for B-side.");
        side.m_flags |= CSTA_SINGLESTEPTRANSFER;
        CstaPrintContextFlags();
    }
    // The mark comes from the peer's context, while the partner context comes from the SETUP. The
    // wait-for-media handlers test this flag later, to hold back a call transfer and to decide on
    // a DELIVERED event.
    if (isSetInPeerContext(CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetup: BT set for B-side.");
        side.m_flags |= CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL;
        CstaPrintContextFlags();
        side.m_partnerContext = setup->m_bt.m_partnerContext;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaBAnsCallInProgressSetup: presentationIndicator=%d, cisnameInfoIncluded=%s, cisnumInfoIncluded=%s.",
               static_cast<int>(reinterpret_cast<const uint8_t*>(setup)[592]),
               setup->m_displayInfo.m_namePresent ? "true" : "false",
               setup->m_displayInfo.m_numberPresent ? "true" : "false");
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaBAnsCallInProgressSetup: Killing CFWD services which interact with bound OND answerCall.");
    // Without a distributor no service is stopped, and the model id traced above stays 0.
    if (d)
        for (uceModelID_t service : kForwardingServices)
            d->stop_service(service);
    return CSTA_NO_STATE_CHANGE;
}

// Unlike the address-complete handler, this one returns early when no SETUP is buffered, and then
// the no-retranslation indication stays set.
int CstaBAnsCallInProgressSetupAck(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressSetupAck.");
    cUceSetup* setup = ansCallSetup();
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallSetupAck: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallSetup: Clearing AUTO_ANSWER flag if SETUP is sent out");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallSetupAck-clear UCE_IND_AS_INROUTDATAPRSNT_NOXLATION");
    clearNoRetranslation();
    return CSTA_NO_STATE_CHANGE;
}

// Moves the leg to Delivered. Both clean-ups are independent: the indication is cleared even if
// there is no SETUP whose auto-answer bit could be reset.
int CstaBAnsCallInProgressAddrCompl(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAddrCompl.");
    resetAutoAnswer("CstaBAnsCallInProgressAddrCompl");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAddrCompl: Clear UCE_IND_AS_INROUTDATAPRSNT_NOXLATION.");
    clearNoRetranslation();
    return CSTA_DELIVERED;
}

int CstaBAnsCallInProgressReleaseA(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressReleaseA.");
    cUceRelease* release = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedReleaseMsg(release) != 0 || !release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallInProgressReleaseA: No buffered release.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Reason 10 is the release that the answer-call causes itself, so the auto-answer bit must
    // stay for the set-up that follows. Any other reason, 16 for example, ends that need and the
    // bit is cleared.
    if (release->releaseReason != kAnsCallReleaseReason)
        resetAutoAnswer("CstaBAnsCallInProgressReleaseA");
    return CSTA_NO_STATE_CHANGE;
}

// Handles an answer that arrives with no address-complete before it. A missing context or message
// returns before the timer is stopped, so the running wait is left untouched.
int CstaBAnsCallInProgressAnswer(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAnswer: Answer received before address complete.");
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallInProgressAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaStopTimer();
    // The cause is worked out in this local copy and stored only at the end, here or in
    // waitForMedia, so the tests below still see the context's old value.
    int32_t cause = side.m_currentCstaCause;
    resetAutoAnswer("CstaBAnsCallInProgressAnswer");
    cause = CstaSetCauseForRecallIntercept(cause);
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        std::snprintf(side.m_epidFromContactHdr, sizeof side.m_epidFromContactHdr, "%s", epid);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAnswer: UCE m_epidFromContactHeader is %s",
                   side.m_epidFromContactHdr);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAnswer: UCE m_epidFromContactHeader is NULL");
    // Both branches write the mark, so a value left from an earlier answer cannot survive.
    if (answer->m_existingMsgParametersExt2 & kAnswerEncrypted)
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    // The one-number device's own address: a pilot is known by its number,
    // not by its fully qualified form.
    char redirecting[129] = {};
    side.m_device[CSTA_LAST_REDIRECTING].OND.getDnUri(redirecting, sizeof redirecting);
    // The first match wins: forward type 83 together with hunt group action 4 gives 83, not 31.
    // The two blocks further down can still replace the result.
    if ((side.m_flags & CSTA_FORWARD_IN_PROGRESS) || side.m_forwardType == kAnsCallCauseRecallForwarded)
        cause = side.m_forwardType;
    else if (huntGroupOverflow(side))
        cause = kAnsCallCauseOverflow;
    else if (redirecting[0] != '\0' && svcUtility::CheckForMLHGPilot(redirecting))
    {
        cMsgPubDn pilot{};
        pilot.setDn(redirecting);
        // A pilot that is monitored itself leaves the cause as it was; only an unmonitored one
        // turns it into 28.
        if (!IsCstaMonitored(pilot))
            cause = kAnsCallCauseDistributed;
    }
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
    {
        cause = kAnsCallCauseSimRing;
        simRingRedirecting(side);
        // The mark is used up here, so a later answer in this context is not taken for
        // simultaneous ringing again.
        side.m_flags &= ~CSTA_SRS_IN_PROGRESS;
        CstaPrintContextFlags();
    }
    // This comes last and so overrides even the 65 set just above: a marked hunt group call
    // reports 31 on overflow and 28 otherwise. It also passes false, so a stored call-back cause
    // is not kept.
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        cause = huntGroupOverflow(side) ? kAnsCallCauseOverflow : kAnsCallCauseDistributed;
        if (CstaCheckMediaReNegotiation(answer, d))
            return waitForMedia(side, cause, false);
    }
    else if (CstaCheckMediaReNegotiation(answer, d))
        return waitForMedia(side, cause, true);
    // The cause and the active device must be in the context before the event is built, because
    // the event takes the active party from there.
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBAnsCallInProgressAnswer: ESTABLISHED not sent.");
    // The state change is recorded as coming from Delivered.
    side.m_currentState = CSTA_DELIVERED;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBAnsCallInProgressAnswer: Clear UCE_IND_AS_INROUTDATAPRSNT_NOXLATION.");
    clearNoRetranslation();
    // Only the direct path gets here; when the media are awaited, wfmCompleteAnswer removes the
    // mark.
    CstaUnsetInBothContexts(CSTA_ANSWERCALL);
    return CSTA_ESTABLISHED;
}
