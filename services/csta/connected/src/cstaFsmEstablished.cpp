// Requests of an application on an established call.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "CstaCallId.h"
#include "CstaClearConnection.h"
#include "CstaConnectedCstaInfo.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEstablished.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaGenDigits.h"
#include "CstaHold.h"
#include "CstaMessageAccess.h"
#include "CstaMarshalled.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaQuery.h"
#include "CstaOnsTable.h"
#include "CstaSeamlessHandover.h"
#include "CstaSst.h"
#include "CstaInfo.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "UceDistributor.h"
#include "UceCsta.h"
#include "UceEsrpMode.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceHoldServices.h"
#include "cUceRWCallContext.h"

namespace
{
// Presumably read by the trace macros, as no line below names it directly.
constexpr const char* kSrc = "cstaFsmEstablished";

// Serves both as the cause in positive answers and as the value stored in m_currentCstaCause.
constexpr int32_t kEstCauseNormal = 2;
constexpr int32_t kEstReleaseNormal = 16;  // engine cause of the release of a cleared connection
// A conference request is accepted only when this service is assigned to the DN of the local
// party.
constexpr int32_t kEstConferenceService = 186;
// 3000 ms, so a conference request is supervised for three seconds.
constexpr unsigned kEstConferenceWaitMs = 3000;

// During a seamless handover the transferring device may only clear, its
// partner on the first call clear or hold.
bool refusedInHandover(const sCstaaPcSpecificData& side, int32_t kind)
{
    // Outside a handover, or on the second call, nothing is refused here and the request goes on
    // to the normal dispatch.
    if (!(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) || (side.m_flags & CSTA_SECOND_CALL))
        return false;
    // The device number picks the rule. For CSTA_REQ_HOLDCALL, device 1 is refused and device 2
    // passes; for CSTA_REQ_RECONNECTCALL both are refused. Any other number falls through to
    // false, so such a device is not restricted.
    const int32_t device = CstaGetDeviceId();
    if (device == 1)
        return kind != CSTA_REQ_CLEARCONNECTION;
    if (device == 2)
        return kind != CSTA_REQ_CLEARCONNECTION && kind != CSTA_REQ_HOLDCALL;
    return false;
}

// A hook flash toward the network (only as the emergency answering point):
// multi-way call information 193 to the other half call, whose answer
// completes the request. Nothing is played, so the digit string is not
// looked at; a refused or unraised hook flash is answered at once and
// leaves no mark.
int hookFlashRequest(sCstaaPcSpecificData& side, const char* digits, void* distributor)
{
    // A null UceEsrpMode counts as "not the answering point", so the request is refused rather
    // than the pointer followed.
    if (!UceEsrpMode || UceEsrpMode->getEmergencyMode() != E911_MODE_PSAP)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: HookFlash but no PSAP mode.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // Side 0 is the A side. The event carries the letter of the sending side, while the owner
    // model is the opposite half: side 0 raises EvUCEMWCInfoA with owner 2, the other side raises
    // EvUCEMWCInfoB with owner 1.
    const bool aSide = side.m_localSide == 0;
    UceEventHandle<UceCallEvent> raised;
    // Stays false when no event could be obtained, when there is no distributor and when raising
    // fails, so these three cases share the single refusal below.
    bool sent = false;
    if (raised.get() && distributor)
    {
        // Only a local work area: its bytes are copied into the event before the event is raised,
        // and it is freed at the end of this block.
        auto info = std::make_unique<sUceMWCInfo>();
        SvcMwcUtil::initializeMwci(*info, UCE_MWCI_HOOK_FLASH_INVOKE);
        const int32_t invoke = 1;
        std::memcpy(static_cast<void*>(&info->m_mwciSpeData), &invoke, sizeof invoke);
        raised->set_event_id(aSide ? EvUCEMWCInfoA : EvUCEMWCInfoB);
        raised->set_owner_model_id(aSide ? 2 : 1);
        std::memcpy(raised->get_data(), static_cast<const void*>(info.get()), sizeof *info);
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: Raising MWCInfo%s(UCE_MWCI_HOOK_FLASH_INVOKE) to %s",
                  aSide ? "A" : "B", aSide ? "OTS" : "ITS");
        // A return of 0 means the event was raised; any other value leads to the refusal.
        sent = raised.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) == 0;
    }
    if (!sent)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: HookFlash not raised.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // Copies the full array size, not up to a terminator, so digits must point to at least that
    // many bytes and must not overlap the member. The caller meets this with a separate local
    // array of the same size.
    std::memcpy(side.m_genDigitSeq, digits, sizeof side.m_genDigitSeq);
    // Set only after the event has gone out, so a refused hook flash does not leave the side
    // waiting for an answer. No response is sent on this path, as the request is still open.
    side.m_flags2 |= CSTA2_HOOK_FLASH;
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}

// Returns the next state. A hook flash, a leading '&' and every refusal keep the present one,
// digits handed to a running conference give CSTA_GENDGTS_TRANSMITTING, and a conference that must
// first be set up gives CSTA_GENDGTS_INIT_CONF.
int generateDigits(sCstaaPcSpecificData& side, const cCstaRequest& request, void* distributor)
{
    // Has to come first: all checks below read the digits from the side's m_genDigitSeq, not from
    // the request.
    CstaGenDgtsReqInitContext(&request);
    bool hookFlash = false;
    // Both conditions are needed: the element must be readable from the request and its value must
    // be true. Otherwise the request is treated as ordinary digits.
    if (request.getHookFlash(hookFlash) && hookFlash)
    {
        char digits[sizeof side.m_genDigitSeq] = {};
        // One byte less than the array is copied into a zeroed buffer, so the last byte stays zero
        // and the string is terminated even if the member is full.
        std::memcpy(digits, side.m_genDigitSeq, sizeof digits - 1);
        return hookFlashRequest(side, digits, distributor);
    }
    if (!CstaValidGenDigitsString(side.m_genDigitSeq))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: Invalid Generate Digits string.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // A string that starts with '&' is never handed to the media server. The request is
    // acknowledged and the digits are reported as generated at once, with the call left in its
    // present state.
    if (side.m_genDigitSeq[0] == '&')
    {
        CstaSendPosAckResponseMsg(kEstCauseNormal);
        // Position 1 is the character right after the '&'; in "&12" that is the '1'.
        side.m_genDigitPlayedIndex = 1;
        // Device information and cause are stored before the event is built, so they are current
        // when it is put together and sent.
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        side.m_currentCstaCause = kEstCauseNormal;
        cCstaEvtDigitsGenerated generated(side.m_localSide);
        if (!generated.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: DIGITSGENERATED not sent.");
        // The request has already been acknowledged, so an event that could not be sent is only
        // logged.
        return CSTA_NO_STATE_CHANGE;
    }
    // The digits are played through the media server's conference of both
    // legs: an active one is used at once, else one is begun.
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext && UceRWcontext->getMediaServerContext(ms) == 1 && ms && ms->isInConference())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest: There is an active conference circuit, reuse it.");
        if (side.m_genDigitSeq[0] == '\0')
        {
            // Nothing to play (an empty string): reported at once, the
            // conference left as it is, instead of waiting in Transmitting
            // for an answer that never comes.
            CstaSendPosAckResponseMsg(kEstCauseNormal);
            CstaGenDgtsReportGenerated();
            return CSTA_NO_STATE_CHANGE;
        }
        // The positive answer waits until the digits are handed over. If that fails, the request
        // can still be refused, and the application gets one answer, not two.
        if (!CstaProcessGenDgtsString(distributor))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: the digits could not be handed to the media server.");
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kEstCauseNormal);
        return CSTA_GENDGTS_TRANSMITTING;
    }
    if (!CstaEstablishMediaSvrConf(side.m_localSide, distributor))
    {
        // Refused at once rather than left to the supervision timer.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: the media-server conference could not be asked for.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // Reached only once the conference has been asked for. No answer is sent here: the request
    // stays open while the state changes to CSTA_GENDGTS_INIT_CONF.
    CstaGenDgtsSendInfo(side.m_remoteSide, true, false, distributor);
    return CSTA_GENDGTS_INIT_CONF;
}
// The same number as the next constant but a different kind of value: this one is a cause, stored
// in the side and sent in the answer, while the other is the request number given to
// CstaRaiseTpccRequest. Changing one must not change the other.
constexpr int32_t kEstCauseSingleStep = 19;
constexpr int32_t kEstHoldForSingleStep = 19;  // the TPCC hold before a single-step transfer
// 15000 ms, so fifteen seconds for each of the three transfers that begin with a hold.
constexpr unsigned kEstSingleStepWaitMs = 15000;

// The single-step transfer starts with the hold of D2; the hold report
// sends the blind transfer (the CSTA information handler below).
int establishedSingleStepTransfer(sCstaaPcSpecificData& side, const cCstaRequest& request, UceDistributor* d)
{
    // A false result ends the request here without any answer from this function. The copies below
    // are taken after this check, so whatever it changed in the side is not undone by a later
    // failure.
    if (!CstaSSTValidateRequest(d))
        return CSTA_NO_STATE_CHANGE;
    // What a hold that cannot be asked for must give back.
    const uint64_t flags = side.m_flags;
    const int32_t transferringSide = side.m_transferringSide;
    // Copies by value, taken before CstaSetD1D2InfoIn1stCtx and the target check can overwrite
    // these roles.
    sCstaDeviceInfo kept[] = {side.m_device[CSTA_TRANSFERRING_DEVICE], side.m_device[CSTA_CALLING],
                              side.m_device[CSTA_ORIG_CALLED], side.m_device[CSTA_TRANSFERRED_TO],
                              side.m_device[CSTA_NEW_DESTINATION]};
    // Runs in parallel with kept: the entry at each index must name the role saved at the same
    // index, for example index 3 is CSTA_TRANSFERRED_TO in both. A role added to one list must be
    // added to the other at the same place.
    constexpr int32_t keptRoles[] = {CSTA_TRANSFERRING_DEVICE, CSTA_CALLING, CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO,
                                     CSTA_NEW_DESTINATION};
    CstaSetD1D2InfoIn1stCtx(side.m_localParty);
    if (!CstaSSTTranslateValidateTarget1stCtx())
    {
        // At this point no flag has been set and the other party has not been told, so giving back
        // the roles and the transferring side is enough.
        for (size_t i = 0; i < std::size(keptRoles); ++i)
            side.m_device[keptRoles[i]] = kept[i];
        side.m_transferringSide = transferringSide;
        return CSTA_NO_STATE_CHANGE;
    }
    CstaHandleRequestUserData(&request);
    // Passes the target on to the peer's context. The failure branch calls it again after
    // restoring the roles, so that the peer does not keep the target of a refused transfer.
    CstaSetTransferTargetInPeerCtx();
    // The flags must be in place before the hold is raised. When the hold is reported,
    // establishedCstaInfo tests CSTA_SINGLESTEPTRANSFER to tell this hold from an ordinary one.
    side.m_flags |= CSTA_SINGLESTEPTRANSFER;
    side.m_flags |= CSTA_SST_NOT_CLEARED;
    side.m_flags &= ~CSTA_SEND_EVT_FROM_BLOCKING_CTX;  // the blind transfer's CONNECTIONCLEARED not sent yet
    CstaPrintContextFlags();
    side.m_currentCstaCause = kEstCauseSingleStep;
    // The third argument tells the other party whether the request begins (true) or ends (false).
    // Each call with true needs a matching one with false if the hold cannot be raised.
    CstaRaiseCstaInfoReqPending(CSTA_REQ_SINGLESTEPTRANSFERCALL, false, true, d);
    UceRWcontext->setStatusIndication(UCE_IND_CSTA_SST_PENDING);
    if (!CstaRaiseTpccRequest(d, kEstHoldForSingleStep))
    {
        // Nothing would ever answer: the request is refused and the side is
        // as before it, the other party told the request has ended.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: hold for the single-step transfer not raised.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        CstaRaiseCstaInfoReqPending(CSTA_REQ_SINGLESTEPTRANSFERCALL, false, false, d);
        UceRWcontext->clearStatusIndication(UCE_IND_CSTA_SST_PENDING);
        // Puts back the whole word, so the two transfer flags go and
        // CSTA_SEND_EVT_FROM_BLOCKING_CTX returns to what it was before.
        side.m_flags = flags;
        CstaPrintContextFlags();
        for (size_t i = 0; i < std::size(keptRoles); ++i)
            side.m_device[keptRoles[i]] = kept[i];
        side.m_transferringSide = transferringSide;
        // Zeroing the first byte makes the stored user data an empty string, so the data of the
        // refused request is not sent with a later event.
        side.m_requestUserData.m_data[0] = 0;
        // Must follow the loop above, since it is the restored target that the peer should
        // receive.
        CstaSetTransferTargetInPeerCtx();
        return CSTA_NO_STATE_CHANGE;
    }
    // Started only after the hold is on its way, so the failure branch above has no timer to stop.
    // If the timer cannot be started this is just logged, because the hold can no longer be
    // withdrawn here.
    if (CstaCreateTimer(side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout,
                        kEstSingleStepWaitMs) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: supervision timer of the single-step transfer not started.");
    // The request is still unanswered: the positive or negative answer comes from
    // establishedCstaInfo when the hold is reported.
    return CSTA_NO_STATE_CHANGE;
}

// A silent handover runs as a single-step transfer to the handover's
// target: the hold of D2 first, its report sends the blind transfer.
int establishedSilentHandover(sCstaaPcSpecificData& side, const cCstaRequest& request, UceDistributor* d)
{
    if (!CstaSSTValidateRequest(d))
        return CSTA_NO_STATE_CHANGE;
    const uint64_t flags = side.m_flags;
    const uint64_t flags2 = side.m_flags2;
    const int32_t transferringSide = side.m_transferringSide;
    // Saved because an automatic handover may be turned into a plain one below. If the hold then
    // fails, m_request is given back its first value, CSTA_REQ_SILENT_HANDOVER_AUTO.
    const int32_t kind = side.m_request;
    CstaSetD1D2InfoIn1stCtx(side.m_localParty);
    if (!CstaHandoverTranslateValidateTarget1stCtx())
        return CSTA_NO_STATE_CHANGE;
    CstaHandleRequestUserData(&request);
    // Without leave to answer automatically the handover is not refused but goes on as
    // CSTA_REQ_SILENT_HANDOVER. This has to be settled before the other party is told the kind of
    // request.
    if (side.m_request == CSTA_REQ_SILENT_HANDOVER_AUTO && !CstaHandoverCheckAutoAnswerAllowed())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest: AutoAnswer not allowed. Convert to REQ_SILENT_HANDOVER");
        side.m_request = CSTA_REQ_SILENT_HANDOVER;
    }
    CstaSetTransferTargetInPeerCtx();
    UceRWcontext->setStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION);
    side.m_flags |= CSTA_SINGLESTEPTRANSFER;
    side.m_flags &= ~CSTA_SEND_EVT_FROM_BLOCKING_CTX;  // the blind transfer's CONNECTIONCLEARED not sent yet
    CstaPrintContextFlags();
    side.m_currentCstaCause = kEstCauseSingleStep;
    // Read once and kept, so the notices of the beginning and of the end carry the same value, and
    // the clean-up knows whether there is an entry to remove.
    const bool toOnd = (side.m_flags2 & CSTA2_HANDOVER_TO_OND) != 0;
    CstaRaiseCstaInfoReqPending(side.m_request, toOnd, true, d);
    if (!CstaRaiseTpccRequest(d, kEstHoldForSingleStep))
    {
        // Nothing would ever answer: refused, the other party told the
        // request has ended, the side's marks and the target's binding
        // taken back.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: hold for the silent handover not raised.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        // Uses m_request as it stands, perhaps already converted, because the end must name the
        // same kind of request as the beginning did. The first value is restored only further
        // down.
        CstaRaiseCstaInfoReqPending(side.m_request, toOnd, false, d);
        UceRWcontext->clearStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION);
        const sCstaDeviceInfo& target = side.m_device[CSTA_TRANSFERRED_TO];
        // Only a handover to an OND needs an entry taken back; for other targets there is nothing
        // to remove.
        if (toOnd)
        {
            // Room for 128 characters and the terminator; zeroed, so the string is empty if
            // nothing is written.
            char fqnOrUri[129] = {};
            target.OND.getFQNorURI(fqnOrUri, sizeof fqnOrUri);
            char ondDnUri[129] = {};
            target.OND.getDnUri(ondDnUri, sizeof ondDnUri);
            cMsgPubDn ons;
            ons.setDn(target.deviceID.getDn());
            CstaRemoveOndOnsEntryFromSSAL(fqnOrUri, ons, ondDnUri);
        }
        side.m_flags = flags;
        side.m_flags2 = flags2;
        CstaPrintContextFlags();
        side.m_transferringSide = transferringSide;
        side.m_request = kind;
        side.m_requestUserData.m_data[0] = 0;
        return CSTA_NO_STATE_CHANGE;
    }
    // As with the single-step transfer, the timer follows the hold, and a failure to start it does
    // not stop the handover.
    if (CstaCreateTimer(side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout,
                        kEstSingleStepWaitMs) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: supervision timer of the silent handover not started.");
    return CSTA_NO_STATE_CHANGE;
}

// Works like the single-step transfer, with a hold first and the transfer sent when the hold is
// reported, but it starts the timer before the hold and therefore has to stop it when the hold
// fails.
int establishedTransferToVoiceMail(sCstaaPcSpecificData& side, UceDistributor* d)
{
    // The target is translated only if the first check passes. When either fails, the function
    // returns without sending an answer itself.
    if (!CstaSSTValidateRequest(d) || !CstaTrToVMTranslateValidateTgt1stCtx())
        return CSTA_NO_STATE_CHANGE;
    CstaRaiseCstaInfoReqPending(CSTA_REQ_TRANSFERTOVM, false, true, d);
    if (CstaCreateTimer(side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout,
                        kEstSingleStepWaitMs) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: supervision timer of the transfer to voice mail not started.");
    if (!CstaRaiseTpccRequest(d, kEstHoldForSingleStep))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: hold for the transfer to voice mail not raised.");
        // The timer is already running here; left alone it would expire for a request that has
        // been refused.
        CstaStopTimer();
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        CstaRaiseCstaInfoReqPending(CSTA_REQ_TRANSFERTOVM, false, false, d);
        // If the mark stayed, establishedCstaInfo would take the next ordinary hold for the start
        // of this transfer.
        CstaUnsetInBothContexts(CSTA_TRANSFERTOVM);
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// Dispatches on the kind of request and returns the next state, or CSTA_NO_STATE_CHANGE to stay.
// Some branches answer the application at once; others leave the request open until a later event.
int CstaEstablishedRequest(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    // Without a side context there is nothing to work on, and the event is dropped without an
    // answer.
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest.");
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: pReq NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Starts as a kind that has no case below, so a request whose kind cannot be read and leaves
    // this untouched ends in the default branch and is refused.
    int32_t kind = CSTA_REQ_NONE;
    if (!request->getRequest(kind))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: No request.");
    // Stands before the switch so that no branch can change flags or start a service while the
    // handover forbids it.
    if (refusedInHandover(side, kind))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaEstablishedRequest: Request not supported while Seamless Handover is in progress");
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
        return CSTA_NO_STATE_CHANGE;
    }
    switch (kind)
    {
        case CSTA_REQ_CLEARCONNECTION:
            // The release is raised first and acknowledged afterwards, so a failure can still be
            // answered negatively. The reconnect below does it the other way round.
            if (!CstaProcessClearConnection(event, distributor, kEstReleaseNormal))
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
                return CSTA_NO_STATE_CHANGE;
            }
            CstaSendPosAckResponseMsg(kEstCauseNormal);
            return CSTA_RELEASING;
        case CSTA_REQ_RECONNECTCALL:
            // With the B side already releasing, a second release is not started; the application
            // is told that the device state does not fit.
            if (side.m_flags & CSTA_RELEASEB)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest: Reject ReconnectCall request because B side is "
                                            "releasing which will result in reconnect.");
                CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
                return CSTA_NO_STATE_CHANGE;
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest: Release and reconnect.");
            // Set before the release is raised, so that the release already runs with the mark
            // that a reconnect is to follow.
            side.m_flags |= CSTA_RELEASE_AND_RECONNECT;
            CstaPrintContextFlags();
            CstaSendPosAckResponseMsg(kEstCauseNormal);
            if (!CstaProcessClearConnection(event, distributor, kEstReleaseNormal))
            {
                // Answered already: the side stays, the flag goes.
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: release of the reconnect not raised.");
                side.m_flags &= ~CSTA_RELEASE_AND_RECONNECT;
                CstaPrintContextFlags();
                return CSTA_NO_STATE_CHANGE;
            }
            return CSTA_RELEASING;
        case CSTA_REQ_HOLDCALL:
            // The TPCC service answers the request (event 51); no answer now.
            if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
                CstaUnsetInBothContexts(CSTA_SINGLESTEPTRANSFER);
            // Only the failure is answered here.
            if (!CstaRaiseTpccRequest(d, CSTA_REQ_HOLDCALL))
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
                return CSTA_NO_STATE_CHANGE;
            }
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_CONFERENCECALL:
        case CSTA_REQ_ADD2CONFERENCE:
        {
            // An own copy, so that c_str() below gives a null-terminated string that lives until
            // the end of the branch.
            const std::string dn(side.m_device[side.m_localParty].deviceID.getDn());
            // Without a call context the leg does not count as SIP, and the conference is refused.
            const bool sipLeg =
                UceRWcontext && UceRWcontext->getLegSignalingManagerType(side.m_localSide) == UCE_SIP_SM;
            // Both conditions must hold, the assigned service and a SIP leg; the application gets
            // the same refusal for either.
            if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), kEstConferenceService, 0) || !sipLeg)
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
                return CSTA_NO_STATE_CHANGE;
            }
            // The supervision timer comes first: a request that could not be
            // supervised is refused before the conference service sees it.
            if (CstaCreateTimer(side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout,
                                kEstConferenceWaitMs) != 0)
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: conference timer not started.");
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
                return CSTA_NO_STATE_CHANGE;
            }
            if (!CstaRequestToLCS(kind, side.m_remoteSide, d))
            {
                // Undoes the timer started above, which would otherwise expire for a request that
                // was never accepted.
                CstaStopTimer();
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
                return CSTA_NO_STATE_CHANGE;
            }
            // Marked only when the conference service has taken the request, so no refusal above
            // has to clear the flag.
            side.m_flags |= CSTA_CONFERENCE_REQUESTED;
            CstaPrintContextFlags();
            return CSTA_NO_STATE_CHANGE;
        }
        case CSTA_REQ_CHANGECONNECTIONINFORMATION:
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest: Ignoring ChangeConnectionInformationRequest. ACK then "
                                        "send same ConnectionInformation");
            CstaSendPosAckResponseMsg(kEstCauseNormal);
            // Refreshes the local party's device information before the event that reports it is
            // built.
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            cCstaEvtCallInformation information(side.m_localParty, side.m_localSide);
            if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: CALLINFORMATION not sent.");
            return CSTA_NO_STATE_CHANGE;
        }
        case CSTA_REQ_GENERATEDIGITS:
            return generateDigits(side, *request, distributor);
        case CSTA_REQ_OND_CONSULTCALL:
        {
            // The consultation's events carry the application's user data.
            CstaHandleRequestUserData(request);
            char consulted[129] = {};
            // The length passed is 128, which leaves the last byte of the zeroed array as
            // terminator. If no device can be read, the consultation goes on with an empty string.
            if (!request->getRemoteDevice(consulted, sizeof consulted - 1))
                consulted[0] = '\0';
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishedRequest: Previous SST flag cleared so new ONDC consult request "
                                        "is not mistaken for SST");
            CstaUnsetInBothContexts(CSTA_SINGLESTEPTRANSFER);
            CstaRaiseOndcConsultReq(d, side.m_localSide, consulted);
            return CSTA_NO_STATE_CHANGE;
        }
        case CSTA_REQ_SINGLESTEPTRANSFERCALL:
            return establishedSingleStepTransfer(side, *request, d);
        case CSTA_REQ_TRANSFERTOVM:
            return establishedTransferToVoiceMail(side, d);
        case CSTA_REQ_SILENT_HANDOVER:
        case CSTA_REQ_SILENT_HANDOVER_AUTO:
            return establishedSilentHandover(side, *request, d);
        case CSTA_REQ_SEAMLESS_HANDOVER:
        case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
            // The user data is taken before the handover starts; the held state leaves this step
            // out.
            CstaHandleRequestUserData(request);
            CstaSeamlessHandoverProcessRequest(kind, d);
            return CSTA_NO_STATE_CHANGE;
        // Also catches CSTA_REQ_NONE, so an unreadable request still gets an answer.
        default:
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaEstablishedRequest: Request invalid.");
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
            return CSTA_NO_STATE_CHANGE;
    }
}

// The shared handler does the work; the state passed in tells it where the side stands, and the
// name marks its traces.
int CstaEstablishedTpccResp(void* event, void* /*distributor*/)
{
    return CstaConnectedTpccResp(event, CSTA_ESTABLISHED, "CstaEstablishedTpccResp");
}

namespace
{
// Offers the information to one consumer after another: first the handler shared by the connected
// states, then the call information update, and last the hold report. The first one that takes it
// decides the state returned.
int establishedCstaInfo(void* event, void* distributor, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    auto* ev = static_cast<UceCallEvent*>(event);
    if (!sidePtr || !ev)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    // The current message's record when it is CSTA information; else (the
    // call came from the call-management handler) what the event holds.
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
        std::memcpy(ev->get_data(), static_cast<const void*>(&current->m_cstaInfoData), sizeof(sCstaInfoData));
    // Static, so it outlives the call, but it is overwritten in full on each entry and carries
    // nothing over from the event before.
    static sCstaInfoData record;
    std::memcpy(static_cast<void*>(&record), ev->get_data(), sizeof record);
    const int32_t connected = CstaConnectedCstaInfo(record, distributor, CSTA_ESTABLISHED, handler);
    // kCstaInfoNotTaken is the one value that means "go on"; anything else is a result to return,
    // including CSTA_NO_STATE_CHANGE.
    if (connected != kCstaInfoNotTaken)
        return connected;
    // Reads the same event bytes again, this time in the layout of a hold report. Its type field
    // must be checked before the other fields mean anything.
    const sUceChmsInfo info = ev->data_as<sUceChmsInfo>();
    // An update that is not taken falls through to the next test, where its type is not
    // CSTAINFO_TYPE_CHMS, and so it is logged as unexpected.
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CALLINFO_UPDATE &&
        CstaConnectedCallInfoUpdate(event, CSTA_STATE_CONNECTED))
        return CSTA_NO_STATE_CHANGE;
    const bool aSide = side.m_localSide == 0;
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CHMS || info.m_chmsIgnore == 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s", handler, aSide ? "Unexpected CstaInfo." : "Unexpected CstaInfo received");
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_currentCstaCause = kEstCauseNormal;
    // With neither transfer flag set this is an ordinary hold or retrieve and is handled as such.
    if (!(side.m_flags & (CSTA_TRANSFERTOVM | CSTA_SINGLESTEPTRANSFER)))
        return CstaChmsHeldRetrieveEvent(event);
    // A transfer is pending, but this side is not the one holding: it only moves to CSTA_HELD, and
    // neither sends the transfer nor answers the request.
    if (!CstaIsThisSideHolding(side.m_localSide))
    {
        // The A handler's line has the doubled colon.
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s%s Returning CstaHeld only", handler, aSide ? "::" : ":");
        return CSTA_HELD;
    }
    // The hold a single-step transfer or transfer to voice mail waited for.
    if (CstaProcessSingleStepTransfer(side.m_localSide))
    {
        // This is the answer that was left open when the transfer request raised its hold.
        CstaSendPosAckResponseMsg(kEstCauseSingleStep);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Triggering SST for %s-side.", handler, side.m_localSide == 0 ? "A" : "B");
        return CSTA_HOLDING;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed to raise MwcInfo%s on distributor.", handler,
              side.m_localSide == 0 ? "A" : "B");
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    // The call was put on hold only for the transfer, so once that has failed the hold is taken
    // back.
    if (!CstaRaiseTpccRequest(static_cast<UceDistributor*>(distributor), CSTA_REQ_RETRIEVECALL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: retrieve of the held call not raised.", handler);
    return CSTA_ESTABLISHED;
}
}  // namespace

// The A and B handlers differ only in the name they pass; the side itself is read from the current
// context.
int CstaAEstablishedCstaInfo(void* event, void* distributor)
{
    return establishedCstaInfo(event, distributor, "CstaAEstablishedCstaInfo");
}

int CstaBEstablishedCstaInfo(void* event, void* distributor)
{
    return establishedCstaInfo(event, distributor, "CstaBEstablishedCstaInfo");
}
