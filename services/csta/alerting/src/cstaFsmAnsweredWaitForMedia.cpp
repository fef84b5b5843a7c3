// Answered, waiting for the media: the answer is reported when the media
// renegotiation is over (finished or failed) or when the wait times out.
#include <cstring>
#include <string>

#include "CstaAnsweredWaitForMedia.h"
#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaInfo.h"
#include "CstaCallCharacteristics.h"
#include "CstaCallMedia.h"
#include "CstaMlhg.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "SvcCallState.h"
#include "SvcCstaUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
// Holds back the ESTABLISHED event of an answered call until its media are settled, then reports
// it and catches up on holds made in the meantime. The media result selects an sWfmPath, which
// drives the cause, the answering party and the order of the HELD events. A timeout forces the
// report without such a path, and multi-way call messages can end the wait through a transfer or
// handover. The handlers work on g_pCstaSvcCtx and return the next state.
constexpr const char* kSrc = "cstaFsmAnsweredWaitForMedia";

constexpr int32_t kWfmCauseNormal = 2;
constexpr int32_t kWfmCauseRedirected = 17;
constexpr int32_t kWfmCauseDistributed = 28;
constexpr int32_t kWfmCauseOverflow = 31;
constexpr int32_t kWfmCauseSecurityRecall = 85;
constexpr int32_t kWfmCausePickup = 14;
constexpr int32_t kWfmMlhgQueueOverflow = 4;
constexpr int32_t kWfmMlhgNightManual = 8;
constexpr int32_t kWfmMlhgLightParallelRing = 16;
constexpr uint64_t kWfmCtSecurityRecall = 1ull << 45;     // first word
constexpr uint64_t kWfmNwkFwdAfterTransfer = 1ull << 22;  // second word
constexpr uint64_t kWfmTrunkSeizurePending = 1ull << 51;  // second word
constexpr uint64_t kWfmHandoverEsrOns = 1ull << 40;  // second word: a handover's ESR to the one-number service
constexpr int32_t kWfmCauseEsrOns = 67;
constexpr int32_t kWfmDeviceD2 = 2;
constexpr int32_t kWfmDeviceD3 = 3;
// Renegotiation information: result at 8 (1 finished, 2 failed), side at
// 16, the media-update mark at 24 (from the start of the record).
constexpr size_t kWfmResultAt = 8;
constexpr size_t kWfmSideAt = 16;
constexpr size_t kWfmUpdateAt = 24;
// The media type is a four-byte word filling offsets 28 to 31; the mode and the secure mark are
// single bytes right behind it. These offsets depend on the layout of sCstaInfoData and must move
// with it.
constexpr size_t kWfmMediaTypeAt = 28;
constexpr size_t kWfmMediaModeAt = 32;
constexpr size_t kWfmMediaSecureAt = 33;

// Copies the word byte by byte, so the offset need not suit the alignment of an int32_t. Nothing
// checks the range: at plus 4 must lie within the record.
int32_t wfmWord(const sCstaInfoData& info, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

int32_t wfmRoleOf(int32_t side)
{
    return side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
}

// Overwrites the stored cause with 2 and makes the holding party the active device. It must
// therefore run after ESTABLISHED has been sent, or that event would lose its own cause. A failed
// send is only traced.
void wfmSendHeld(sCstaaPcSpecificData& side, int32_t party, int32_t state)
{
    side.m_currentCstaCause = kWfmCauseNormal;
    CstaSetDeviceInfo(CSTA_ACTIVE, wfmRoleOf(party));
    cCstaEvtHeld held(party, side.m_localSide);
    if (!held.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMedia: HELD not sent.");
}

// The holds that happened while the answer waited, in the order given.
int wfmHoldsAfterAnswer(sCstaaPcSpecificData& side, bool ownFirst)
{
    // With no hold on either side the call is simply established.
    int next = CSTA_ESTABLISHED;
    const int32_t own = side.m_localSide;
    const int32_t partner = side.m_localSide == 0 ? 1 : 0;
    // Own hold first: if both sides hold, two HELD events go out, both with the hold state, and
    // the result is CSTA_HOLDING. If only the partner holds, its event carries the connected state
    // and the result is CSTA_HELD.
    if (ownFirst)
    {
        int32_t state = CSTA_STATE_CONNECTED;
        if (CstaIsThisSideHolding(own))
        {
            wfmSendHeld(side, own, CSTA_STATE_HOLD);
            state = CSTA_STATE_HOLD;
            next = CSTA_HOLDING;
        }
        if (CstaIsThisSideHolding(partner))
        {
            wfmSendHeld(side, partner, state);
            if (state != CSTA_STATE_HOLD)
                next = CSTA_HELD;
        }
        return next;
    }
    // Partner first: if both hold, the partner's event still carries the connected state, then the
    // own hold follows and changes the result from CSTA_HELD to CSTA_HOLDING.
    if (CstaIsThisSideHolding(partner))
    {
        wfmSendHeld(side, partner, CSTA_STATE_CONNECTED);
        next = CSTA_HELD;
    }
    if (CstaIsThisSideHolding(own))
    {
        wfmSendHeld(side, own, CSTA_STATE_HOLD);
        next = CSTA_HOLDING;
    }
    return next;
}

// Each later test overrides the earlier ones, so the order is the priority. A pilot as redirecting
// device with action 16 first gives 17 and then 28; a permitted security recall turns that into
// 85. If nothing matches, the cause stored with the answer stays.
void wfmPrepareCause(sCstaaPcSpecificData& side, bool securityRecall)
{
    char redirecting[129] = {};
    // The one-number device's own address: a pilot is known by its number,
    // not by its fully qualified form.
    side.m_device[CSTA_LAST_REDIRECTING].OND.getDnUri(redirecting, sizeof redirecting);
    if (redirecting[0] != '\0' && svcUtility::CheckForMLHGPilot(redirecting))
        side.m_currentCstaCause = kWfmCauseRedirected;
    if (side.m_mlhgAction == kWfmMlhgQueueOverflow || side.m_mlhgAction == kWfmMlhgNightManual)
        side.m_currentCstaCause = kWfmCauseOverflow;
    if (side.m_mlhgAction == kWfmMlhgLightParallelRing)
        side.m_currentCstaCause = kWfmCauseDistributed;
    if (securityRecall && (side.m_flags & kWfmCtSecurityRecall))
        side.m_currentCstaCause = kWfmCauseSecurityRecall;
}

// One row of the decision made in the CstaInfo handler: how the ESTABLISHED event is to be
// reported for a given result, reporting side and own side.
struct sWfmPath
{
    const char* trace;
    bool securityRecall;  // cause 85 on a transfer-security recall
    bool ack;             // trunk seizure reported
    int32_t answering;    // role reporting as answering
    bool ownHoldFirst;
    bool pickupAnswers = false;  // the A party answers when the cause is a pick-up's
};

// The call's media as the renegotiation left them.
void wfmUpdateMedia(const sCstaInfoData& info)
{
    // Takes type, mode and secure mark straight from the raw record and hands them on as the
    // call's current media.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    CstaCheckUpdateCallMedia(static_cast<uint32_t>(wfmWord(info, kWfmMediaTypeAt)), bytes[kWfmMediaModeAt],
                             bytes[kWfmMediaSecureAt] != 0);
}

// Reports the answer in a fixed order: media, cause, active party, event, flags, holds. The caller
// has already run wfmPrepareCause; keepNwkFwd spares the forward-after-transfer mark.
int wfmCompleteAnswer(sCstaaPcSpecificData& side, const sWfmPath& path, bool keepNwkFwd, const sCstaInfoData& info)
{
    wfmUpdateMedia(info);
    // Applies only to a finished renegotiation. The 28 replaces whatever cause was prepared, a
    // pick-up's 14 included, so the A party is then not chosen as answering below.
    if (path.ack && CstaIsACDCallDistributionDevice(std::string(side.m_device[CSTA_CALLING].deviceID.getDn()), false))
    {
        side.m_currentCstaCause = kWfmCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
    // The event names the active party as it is built: the answering party
    // first, chosen by the cause the event reports.
    const int32_t answering =
        path.pickupAnswers && side.m_currentCstaCause == kWfmCausePickup ? CSTA_A_PARTY : path.answering;
    CstaSetDeviceInfo(CSTA_ACTIVE, answering);
    cCstaEvtEstablished established(answering == CSTA_A_PARTY ? 0 : 1, side.m_localSide);
    // The time has to be in the event before it is sent. Clearing the pending bit makes this a
    // single report; without a call context or common context the bit stays set and no time is
    // added.
    if (path.ack && (side.m_flags2 & kWfmTrunkSeizurePending) && UceRWcontext && g_pCstaSvcCommonCtx)
    {
        UscCDR& cdr = UceRWcontext->getCDR();
        const bool aSide = side.m_localSide == 0;
        established.setTrnkSeizureDateTime(
            CstaFormatDatetime(aSide ? cdr.getOCarrierStartTime() : cdr.getICarrierStartTime()).c_str());
        (aSide ? g_pCstaSvcCommonCtx->m_trunkSeizureReportedA : g_pCstaSvcCommonCtx->m_trunkSeizureReportedB) = 1;
        side.m_flags2 &= ~kWfmTrunkSeizurePending;
    }
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMedia: ESTABLISHED not sent.");
    if (!keepNwkFwd)
        side.m_flags2 &= ~kWfmNwkFwdAfterTransfer;
    CstaUnsetInBothContexts(CSTA_ANSWERCALL);
    CstaResetFlagsUponAnswer();
    CstaPrintContextFlags();
    // Comes last because each HELD event overwrites the cause and the active party.
    return wfmHoldsAfterAnswer(side, path.ownHoldFirst);
}
}  // namespace

// Ends the wait on a media renegotiation result. Messages that do not concern it leave the state
// and the timer alone.
int CstaAnsweredWaitForMediaCstaInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaCstaInfo::CstaInfo received in AnsweredWaitForMedia");
    sCstaInfoData info{};
    // The current message is preferred; only when it is not a CstaInfo is the record fetched
    // through the distributor.
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaCstaInfo: Current Msg is CSTAInfo. Copy the data");
        info = current->m_cstaInfoData;
    }
    else if (CstaGetCSTAInfoData(info, static_cast<UceDistributor*>(distributor)) != CSTA_GET_OK)
        return CSTA_NO_STATE_CHANGE;
    const int32_t result = wfmWord(info, kWfmResultAt);
    const int32_t update = wfmWord(info, kWfmUpdateAt);
    // Lets through only result 1 or 2 with update mark 0 or 1. Anything else, such as result 3,
    // keeps the call waiting.
    if (info.m_CstaInfoType != CSTAINFO_TYPE_MEDIA_RENEGOTIATION || (result != 1 && result != 2) ||
        (update != 0 && update != 1))
        return CSTA_NO_STATE_CHANGE;
    const int32_t indicator = wfmWord(info, kWfmSideAt);
    const bool aSide = side.m_localSide == 0;
    sWfmPath path{};
    bool ackA = false;
    bool nackA1 = false;
    if (result == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaAnsweredWaitForMediaCstaInfo: Received CSTAINFO_TYPE_MEDIA_RENEGOTIATION type Finished");
        // A finished result with a side other than 0 does not end the wait. Result 1, side 1,
        // update 0 refreshes the media and returns with the timer still running.
        if (indicator != 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaCstaInfo: Received "
                                        "CSTAINFO_TYPE_MEDIA_RENEGOTIATION type Finished - ignoring");
            if (update == 0)
                wfmUpdateMedia(info);
            return CSTA_NO_STATE_CHANGE;
        }
        if (aSide)
        {
            ackA = true;
            // In field order: security recall allowed, trunk seizure reported, B answering, own
            // hold first, and A answering instead if the cause is a pick-up's.
            path = {"UCE_Aside. Media renegotiation ACK.", true, true, CSTA_B_PARTY, true, true};
        }
        else
            path = {"UCE_Bside. Media renegotiation ACK", false, true, CSTA_B_PARTY, false};
    }
    else if (aSide)
    {
        // A failure seen on the A side with side 1 is the one case that keeps the
        // forward-after-transfer mark. It also rules out cause 85 and sends the partner's hold
        // first.
        nackA1 = indicator == 1;
        path = nackA1 ? sWfmPath{"Got Media Renegotiation NACK after answer--Generate Established Event", false, false,
                              CSTA_B_PARTY, false}
                      : sWfmPath{"Media renegotiation NACK", true, false, CSTA_B_PARTY, true};
    }
    else
        path = indicator == 1 ? sWfmPath{"Media renegotiation NACK", true, false, CSTA_A_PARTY, true}
                              : sWfmPath{"Media renegotiation NACK", false, false, CSTA_B_PARTY, false};
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaCstaInfo: %s", path.trace);
    // Stopped only now, because the early returns above must leave the time limit in force.
    CstaStopTimer();
    // For a finished result on the A side the cause is prepared ahead of the transfer check, so it
    // is stored even if the transfer branch returns. All other paths prepare it only after that
    // check.
    if (ackA)
        wfmPrepareCause(side, path.securityRecall);
    // During a transfer no ESTABLISHED goes out from here and the state stays. The media are taken
    // over only for update mark 0, whereas wfmCompleteAnswer does so for either mark.
    if (svcUtility::isTransfer())
    {
        if (update == 0)
            wfmUpdateMedia(info);
        return CSTA_NO_STATE_CHANGE;
    }
    if (!ackA)
        wfmPrepareCause(side, path.securityRecall);
    return wfmCompleteAnswer(side, path, nackA1, info);
}

// Reports the answer with B as the answering party and the cause as it stands in the context, then
// sends any holds, the partner's first.
int CstaAnsweredWaitForMediaTimeout(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_FAIL(CSTA_LVL_ERROR,
              "CstaAnsweredWaitForMediaTimeout: Media Ack or MWCI(CT_Active) not received, state change "
              "forced by timeout.");
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMediaTimeout: ESTABLISHED not sent.");
    CstaResetFlagsUponAnswer();
    return wfmHoldsAfterAnswer(side, false);
}

namespace
{
// Sends ESTABLISHED for B with the stored cause and leaves flags and state to the caller.
void wfmEstablishedOfB(const sCstaaPcSpecificData& side)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMediaMWCInfo: ESTABLISHED not sent.");
}

void wfmFlags(sCstaaPcSpecificData& side, uint64_t set)
{
    side.m_flags |= set;
    CstaPrintContextFlags();
}
}  // namespace

// Multi-way call messages can overtake the media result. Each case decides whether the answer must
// be reported first and which state follows; types not listed leave the call waiting.
int CstaAnsweredWaitForMediaMWCInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaMWCInfo");
    // One record per message, kept off the stack.
    static sUceMWCInfo info;
    eMWCInfoMsgSide sender = MWCINFO_FROM_A;
    const int rc = CstaGetMWCInfoData(info, sender, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error retrieving MWCInfoData RC=%d, ", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t type = info.m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        // The answer is reported ahead of the transfer, so the application sees the call
        // established before it is transferred.
        wfmEstablishedOfB(side);
        if (CstaProcessMWCInfo(type, sender, side.m_localSide, &info))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaMWCInfo: Processed MWCI_BLIND_TRANSFER_REQ.");
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMediaMWCInfo: Failed processing MWCI_BLIND_TRANSFER_REQ.");
        // The call never entered Established through a state change, so it is recorded here as the
        // previous state. This and the new state apply even if processing the request failed.
        side.m_previousState = CSTA_ESTABLISHED;
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER:
        // A blind transfer, a seamless handover or a renegotiation still running each keep the
        // call waiting, and no event is sent.
        if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) ||
            svcUtility::activeMediaRenegotiation())
            return CSTA_NO_STATE_CHANGE;
        wfmEstablishedOfB(side);
        if (!CstaProcessMWCInfo(type, sender, side.m_localSide, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "Error Processing UCE_MWCI_CALL_TRANSFER");
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
    {
        const int32_t device = CstaGetDeviceId();
        // In a handover the D3 context is only marked as having its transferred event sent; no
        // event leaves from here.
        if ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && device == kWfmDeviceD3)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaMWCInfo: CT_COMPLETE_SECONDARY during Seamless Handover");
            wfmFlags(side, CSTA_TRANSFERRED_EVENT_SENT);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaMWCInfo: Setting TRANSFERRED_EVENT_SENT in 2nd ctx");
        }
        else if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && device == kWfmDeviceD3 &&
                 info.m_mwciSpeData.m_ctComplete.m_noDeliveredForD3 == 0)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            cCstaEvtDelivered delivered(1);
            if (!delivered.sendCstaEventMsg(CSTA_STATE_ALERTING))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMediaMWCInfo: DELIVERED not sent.");
        }
        return CSTA_NO_STATE_CHANGE;
    }
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
    {
        // Only D2 coming from CSTA_WAIT_CPU_COMPLETE is reported here; other devices or previous
        // states keep waiting.
        if (CstaGetDeviceId() != kWfmDeviceD2 || side.m_previousState != CSTA_WAIT_CPU_COMPLETE)
            return CSTA_NO_STATE_CHANGE;
        // The answering party is the remote one held in the context, not fixed to B as in the
        // other reports.
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtEstablished established(side.m_remoteSide, side.m_localSide);
        if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMediaMWCInfo: ESTABLISHED not sent.");
        CstaResetFlagsUponAnswer();
        return CSTA_ESTABLISHED;
    }
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
        // All three conditions must hold: handover, device D3 and the mark for the one-number
        // service. B is then reported as diverted with cause 67, and returning CSTA_IDLE ends this
        // context's part in the call.
        if ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) && CstaGetDeviceId() == kWfmDeviceD3 &&
            (side.m_flags2 & kWfmHandoverEsrOns))
        {
            side.m_currentCstaCause = kWfmCauseEsrOns;
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
            cCstaEvtDiverted diverted(1, side.m_localSide);
            if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaAnsweredWaitForMediaMWCInfo: DIVERTED not sent.");
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAnsweredWaitForMediaMWCInfo: Terminating CSTA in 2nd transfer ctx after "
                                        "ESR ONS Diverted sent for D3");
            return CSTA_IDLE;
        }
        // In every other case CstaProcessMWCInfoCtActive picks the next state.
        return CstaProcessMWCInfoCtActive(type);
    default: return CSTA_NO_STATE_CHANGE;
    }
}
