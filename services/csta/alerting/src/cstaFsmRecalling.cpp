// The Recalling state: the retrieve that completes a failed transfer's
// recall, its refusal and the release of a recalled party.
#include <cstring>
#include <memory>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaRecalling.h"
#include "CstaServiceRequests.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTpccInfo.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmRecalling";

constexpr int32_t kRecCauseBusy = 15;
constexpr int32_t kRecCauseRecall = 82;
constexpr int32_t kRecCauseRecallBusy = 83;
constexpr int32_t kRecCauseCancelled = 6;
constexpr uint64_t kRecInd3HandoverIndication = 0x2000000000000ull;
constexpr uint64_t kRecIndASideTieHeld = 0x10000000000ull;
// Bit 61 of the first flag word: the transfer's CONNECTIONCLEARED went out.
constexpr uint64_t kRecClearedFromBlockingCall = CSTA_D1_RELEASED;

const char* recSide(const sCstaaPcSpecificData& side)
{
    return side.m_localSide == 0 ? "ASIDE" : "BSIDE";
}

// Bits are set first and cleared second, so a bit given in both masks ends up cleared. The flags
// are printed after the change, so the trace shows the new value.
void recFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// Does not touch the bit that records the clearing. Callers test that bit themselves, and
// CstaRecallingReleaseAorB is the one that sets it here. The handler name serves only the error
// log.
void recTransferCleared(const sCstaaPcSpecificData& side, const char* handler)
{
    cCstaEvtBTConnectionCleared cleared(side.m_localSide);
    if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", handler);
}

// The first argument is the side the event is about, which may differ from the local side. Callers
// choose the matching device with CstaSetDeviceInfo beforehand. A failed send is logged and the
// handler continues.
void recEstablished(int32_t activeSide, const sCstaaPcSpecificData& side, const char* handler)
{
    cCstaEvtEstablished established(activeSide, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: ESTABLISHED not sent.", handler);
}

void recHeld(int32_t activeSide, const sCstaaPcSpecificData& side, const char* handler)
{
    cCstaEvtHeld held(activeSide, side.m_localSide);
    if (!held.sendCstaEventMsg(CSTA_STATE_HOLD))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: HELD not sent.", handler);
}

// A stored busy cause of 15 becomes 83; other values become 82. Apply it once per recall: 83
// passed in again would come back as 82 and the busy reason would be lost.
int32_t recallCause(int32_t stored)
{
    return stored == kRecCauseBusy ? kRecCauseRecallBusy : kRecCauseRecall;
}

void clearHandover()
{
    if (UceRWcontext)
        UceRWcontext->clearStatusIndication3(kRecInd3HandoverIndication);
}
}  // namespace

// Completes the recall when the retrieve is reported. It sends the events for the party concerned,
// then picks the next state from the tie indication. Reports that are not a retrieve leave the
// state alone, apart from TPCC responses, whose handler decides.
int CstaRecallingCstaInfo(void* event, void* /*distributor*/)
{
    constexpr const char* kH = "CstaRecallingCstaInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!sidePtr || !ev)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const sUceChmsInfo info = ev->data_as<sUceChmsInfo>();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: CstaInfo(%s) for %s",
               cmsSvcUtility::CstaInfoTypeToStr(info.m_CstaInfoType), recSide(side));
    if (info.m_CstaInfoType == CSTAINFO_TYPE_TPCC_RESPONSE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: Received CSTAInfo of type CSTAINFO_TYPE_TPCC_RESPONSE");
        return CstaProcessCSTAInfoForTPCC(ev);
    }
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CHMS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: CSTAInfo type is not processed");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: Received CSTAInfo of type CSTAINFO_TYPE_CHMS");
    // A hold, or any other value here, is traced and dropped, so only a retrieve can end the
    // recall through this handler.
    if (info.m_chmsType != UCE_CHMS_RETRIEVE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaRecallingCstaInfo: Received CHMS_HOLD. CHMS Should only receive a Retrieve in Recall state.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: Received CHMS_RETRIEVE");
    // Both values are taken before CstaResetFlagsUponAnswer is called below. The single-step value
    // serves only the trace; the branches test the flag word directly.
    const bool ctFail = (side.m_flags & CSTA_CT_FAIL) != 0;
    const bool sst = (side.m_flags & CSTA_SINGLESTEPTRANSFER) != 0;
    CSTA_TRACE(
        CSTA_LVL_DETAIL,
        "CstaRecallingCstaInfo: Try to process Successful Recall. CSTA_CT_FAIL %s and CSTA_SINGLESTEPTRANSFER %s",
        ctFail ? "true" : "false", sst ? "true" : "false");
    if (ctFail)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: Processing CSTA_SINGLESTEPTRANSFER CSTA_CT_FAIL");
        // The two handover marks live in different flag words, and either one is enough to drop
        // the handover indication from the call context.
        if ((side.m_flags & CSTA_HANDOVER_TO_ONS) || (side.m_flags2 & CSTA2_HANDOVER_TO_OND))
            clearHandover();
        const int32_t device = CstaGetDeviceId();
        // Device 2 gets its event only for a single-step transfer or a transfer to voicemail.
        // Device 1 needs no more than the failure flag. A device 2 without those flags sends
        // nothing and goes straight to the choice of state.
        if (device == 2 && (side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM)))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaRecallingCstaInfo: CSTA_SINGLESTEPTRANSFER and CSTA_CT_FAIL handling for DEVICE_D2");
            // On the D2 side the event concerns the remote party, so both the device information
            // and the event's active side name the remote one. The D1 branch uses the local party
            // for both.
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            recEstablished(side.m_remoteSide, side, kH);
            CstaResetFlagsUponAnswer();
        }
        else if (device == 1)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaRecallingCstaInfo: Processing CSTA_CT_FAIL for Transferring party DEVICE_D1 ");
            // The transfer's CONNECTIONCLEARED goes out once.
            if (!(side.m_flags & kRecClearedFromBlockingCall))
                recTransferCleared(side, kH);
            // Changed after the clearing event and before ESTABLISHED, so the clearing goes out
            // while the old cause is still stored. A stored 15 is 83 by the time ESTABLISHED is
            // sent, and anything else is 82.
            side.m_currentCstaCause = recallCause(side.m_currentCstaCause);
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            // Emptied before ESTABLISHED is built, so the called device left from the failed
            // transfer is no longer in the context at that point.
            std::memset(side.m_associatedCalledDevice, 0, sizeof side.m_associatedCalledDevice);
            recEstablished(side.m_localSide, side, kH);
            // Called after the events and after the flag tests above, which therefore see the
            // flags as the transfer left them.
            CstaResetFlagsUponAnswer();
        }
    }
    else
        CSTA_FAIL(CSTA_LVL_WARN, "CstaRecallingCstaInfo :: Failed to recognize CSTA_CT_FAIL");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCstaInfo: Going into into proper state");
    // Reached even when the failure flag was missing and no event was sent. With the A side's tie
    // leg held the result is CSTA_HELD; without that, or without a call context, it is
    // CSTA_ESTABLISHED.
    return UceRWcontext && UceRWcontext->checkStatusIndication(kRecIndASideTieHeld) ? CSTA_HELD : CSTA_ESTABLISHED;
}

// The encapsulated counterpart of CstaRecallingCstaInfo, but narrower: a hold or retrieve arriving
// this way is only traced, and just a TPCC response is passed on for processing.
int CstaRecallingCMSInfo(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    // The message is copied as a whole structure, so its length has to cover that structure before
    // the copy is made.
    if (!sidePtr || !message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Received CMSInfo for %s", recSide(*sidePtr));
    if (cms->m_indication != CMS_IND_CSTA_INFO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: UCE event not CSTAInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Received CMSInfo of type CSTAInfo");
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
    // The item must hold the event number and a complete sUceChmsInfo, whatever type of
    // information follows, because that structure is copied before its type is known.
    if (!item || length < sizeof(int32_t) + sizeof(sUceChmsInfo))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: UCE event not correctly encapsulated.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t carried = 0;
    std::memcpy(&carried, item, sizeof carried);
    if (carried != EvUCECstaInfo)
        return CSTA_NO_STATE_CHANGE;
    sUceChmsInfo info{};
    std::memcpy(&info, item + sizeof carried, sizeof info);
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CHMS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Received CSTAInfo of type CSTAINFO_TYPE_CHMS");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Processing CHMS %s message from %s",
                   info.m_chmsType == UCE_CHMS_HOLD ? "HOLD" : "RETRIEVE", info.m_activeSide == 0 ? "ASIDE" : "BSIDE");
        if (info.m_chmsType == UCE_CHMS_RETRIEVE)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Received CHMS_RETRIEVE");
        else if (info.m_chmsType == UCE_CHMS_HOLD)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Received CHMS_HOLD");
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_CstaInfoType == CSTAINFO_TYPE_TPCC_RESPONSE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: Received CSTAInfo of type CSTAINFO_TYPE_TPCC_RESPONSE");
        // The event number is stripped from both arguments: the pointer moves on four bytes and
        // the length shrinks by four, so an item of 204 bytes is passed as 200.
        return CstaProcessCSTAInfoForTPCC(item + sizeof carried, length - sizeof carried);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingCMSInfo: CSTAInfo type is not processed");
    return CSTA_NO_STATE_CHANGE;
}

// Deals with the answer to a retrieve request. Success changes nothing yet; a refusal ends the
// recall here by reporting the party as connected and then held.
int CstaRecallingTpccResp(void* event, void* distributor)
{
    constexpr const char* kH = "CstaRecallingTpccResp";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!sidePtr || !ev)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const sUceTpccResponse answer = ev->data_as<sUceTpccResponse>();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingTpccResp: Got Response from TPCC.for %s", recSide(side));
    if (answer.m_requestType != UCE_TPCC_ANSWER_RETRIEVE)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingTpccResp: This is response from TPCC for Retrieve Request.");
    // An accepted request is not the retrieve itself. The state must stay Recalling so that
    // CstaRecallingCstaInfo can finish the recall when the retrieve is reported.
    if (answer.m_success)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingTpccResp: Tpcc Retrieve Request is raised successful. Proceed with "
                                    "Recall by waiting for CHMS RetrieveEvents");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaRecallingTpccResp: Tpcc Retrieve Request is not able to be raised. Recall failed on "
               "first context going back to Holding state. This is D1.");
    // The same test as on the successful path: if the release handler has already sent the
    // clearing and set the bit, the application does not get it again.
    if (!(side.m_flags & kRecClearedFromBlockingCall))
        recTransferCleared(side, kH);
    // The cause and the local device are set before ESTABLISHED is sent further down, so that both
    // are in place when the event is built.
    side.m_currentCstaCause = recallCause(side.m_currentCstaCause);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
    clearHandover();
    // The call-management service learns of the refused retrieve.
    sTpccResp relayed{};
    // The answer is copied byte for byte between two separate types. If their sizes ever differ
    // the build stops, instead of the copy cutting off data or reading too far.
    static_assert(sizeof relayed == sizeof answer);
    std::memcpy(&relayed, &answer, sizeof relayed);
    CstaRaiseCstaInfoTPCCResponse(&relayed, static_cast<UceDistributor*>(distributor));
    recEstablished(side.m_localSide, side, kH);
    CstaResetFlagsUponAnswer();
    // The HELD events go out with the plain recall cause. After a busy transfer the stored cause
    // is thus 83 while ESTABLISHED is sent and 82 for the HELD that follows.
    side.m_currentCstaCause = kRecCauseRecall;
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaRecallingTpccResp: After EstablishedEvents send HeldEvents since D1 Recall party is Holding");
    // HELD must come after ESTABLISHED, which has just reported this party as connected. In the
    // reverse order the last state reported would be connected although the call is on hold.
    recHeld(side.m_localSide, side, kH);
    // The other party gets a HELD only if it is holding too. The active device is still the local
    // party at this point, so it is switched to the remote one first.
    if (CstaIsThisSideHolding(side.m_remoteSide))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaRecallingTpccResp: After EstablishedEvents send HeldEvents since D2 Recall party is Holding");
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        recHeld(side.m_remoteSide, side, kH);
    }
    return CSTA_HOLDING;
}

// Handles a release while the recall is pending. It reports FAILED for the party on the other end
// of a D1 leg, or for the local party on a D2 leg, then moves to releasing.
int CstaRecallingReleaseAorB(void* /*event*/, void* /*distributor*/)
{
    constexpr const char* kH = "CstaRecallingReleaseAorB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRecallingReleaseAorB");
    cUceRelease* buffered = nullptr;
    const cUceRelease* release = nullptr;
    // The buffered release is preferred and needs both a zero return and a non-null pointer.
    // Otherwise the current message is tried. The release is used here only as proof that one
    // exists; its contents are not read.
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered)
        release = buffered;
    else
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaRecallingReleaseAorB: No buffered release, try current message.");
        release = CstaGetCurrMsgRelease();
    }
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRecallingReleaseAorB: No release message.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Only the first call of a single-step transfer or a transfer to voicemail is handled. In
    // other cases nothing is sent and the state stays.
    const bool transfer = (side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM)) != 0;
    if (!transfer || (side.m_flags & CSTA_SECOND_CALL))
        return CSTA_NO_STATE_CHANGE;
    const int32_t device = CstaGetDeviceId();
    // The bit keeps this branch from running twice. A second release on a D1 leg finds it set,
    // fails the D2 test as well and ends with no state change.
    if (device == 1 && !(side.m_flags & kRecClearedFromBlockingCall))
    {
        // The mark is set before the clearing is sent and stays set even if sending fails, so the
        // event is not tried again.
        recFlags(side, kRecClearedFromBlockingCall);
        recTransferCleared(side, kH);
        // The cancelled cause replaces the stored one only after the clearing has gone out, so it
        // applies to FAILED and not to CONNECTIONCLEARED.
        side.m_currentCstaCause = kRecCauseCancelled;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtFailed failed(side.m_remoteSide);
        if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
        // Set whether or not the send succeeded, so the flag says that FAILED was attempted, not
        // that it arrived.
        recFlags(side, CSTA_FAILED_EVENT_SENT);
        return CSTA_RELEASING;
    }
    // No CONNECTIONCLEARED is sent on this leg, and the clearing bit is not tested. FAILED is
    // about the local party and carries the connected state, where the D1 branch uses the failed
    // state.
    if (device == 2)
    {
        side.m_currentCstaCause = kRecCauseCancelled;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        cCstaEvtFailed failed(side.m_localSide);
        if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
        // CSTA_RELEASEB is added only when the local side is 1. For side 0 the second operand is 0
        // and just the sent mark is set. Joining both in one call prints the flags once.
        recFlags(side, CSTA_FAILED_EVENT_SENT | (side.m_localSide == 1 ? CSTA_RELEASEB : 0));
        return CSTA_RELEASING;
    }
    return CSTA_NO_STATE_CHANGE;
}
