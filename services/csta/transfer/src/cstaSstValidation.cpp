// The first call context of a single-step transfer or transfer to voice
// mail: the request's checks, its target's translation and checks, the
// request-pending information for the other party's context, and the
// whole road of a request made while the party is already on hold.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaReqPending.h"
#include "CstaResponses.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SdalCallTransfer.h"
#include "SdalSvcData.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "SvcServiceActivity.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaSstValidation";

constexpr int32_t kSvExoModel = 199;
constexpr int32_t kSvCmsModel = 231;
constexpr int32_t kSvInfoRequestPending = 7;
constexpr int32_t kSvCauseTransfer = 19;
constexpr uint32_t kSvIntercomClassmark = 0x400;
// A reply code that the single-step target check accepts alongside 0. The voice-mail check does
// not accept it.
constexpr int32_t kSvReplyNotRegistered = 21;
constexpr int32_t kSvServiceRoute = 4;
// Route ids allowed as a transfer target when the first route is a service route; another id is
// refused.
constexpr int32_t kSvAllowedServices[] = {111, 48, 213, 139, 20, 21};

// Answers the request with a negative acknowledgement and returns false, so a check can refuse in
// one statement. A caller that gets false this way must not send a second answer.
bool svRefuse(int32_t category, const char* text)
{
    CstaSendNegAckResponseMsg(category, text);
    return false;
}

// Returns a copy of at most 128 characters. An empty number gives an empty text, since substr from
// position 0 does not throw.
std::string svRouteDn(const sUceDisplayInfo& display)
{
    return std::string(display.m_number.m_numInfo.m_number.getDn().substr(0, 128));
}

// Compares the first 128 characters only, the same limit as svRouteDn. Two empty texts match,
// which is why svTargetIsTransferringOnd tests for an empty OND first.
bool svSameText(std::string_view a, std::string_view b)
{
    return a.substr(0, 128) == b.substr(0, 128);
}

// Replaces only the display of the role. When formatting fails, the role keeps the display it had.
// g_pCstaSvcCtx must be set.
void svFormattedInto(int32_t role, const sUceDisplayInfo& display)
{
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(display, false, g_pCstaSvcCtx->m_localSide, true, formatted))
        g_pCstaSvcCtx->m_device[role].m_display = formatted;
}

// A target equal to D1's one-number device: the translated public DN, or
// its SIP URI, as byte 1 of the number information steers.
bool svTargetIsTransferringOnd(const sUceDisplayInfo& display)
{
    const std::string ond = CstaOndText(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].OND);
    if (ond.empty())
        return false;
    // Value 0 compares the DN only, 1 the URI only, and any other value both, with the DN first.
    const uint8_t steer = display.m_number.m_numInfo.m_outOfArea;
    if (steer != 1 && svSameText(ond, display.m_number.m_numInfo.m_number.getDn()))
        return true;
    return steer != 0 && svSameText(ond, display.m_sipUri.getUri());
}
}  // namespace

// Decides whether this side may transfer at all, before the target is looked at. It changes
// nothing on the side. Each false has already been answered through svRefuse, while true means
// that no answer has gone out yet.
bool CstaSSTValidateRequest(void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTValidateRequest: called for SST, Handover or TransferToVM");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // The order of the tests matters: the side is used only once it is known not to be null. A
    // null call context shows up here as a null setup.
    if (!side || !setup || side->m_remoteAddr.getDest().empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTValidateRequest: Setup NULL.");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "generic");
    }
    if (!isAuxServiceAssignedtoDn(side->m_localSide, SDAL::SDAL_SVC_CALL_TRANSFER))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTValidateRequest: SST rejected. Call Transfer not assigned");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
    }
    // The other party already has a request running. This refusal is reported as a busy resource,
    // unlike the others here, which are operation errors.
    if (side->m_flags2 & CSTA2_OTHERSIDE_REQUEST_PENDING)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSSTValidateRequest : CSTA SVC is busy handling previous request on the other side, "
                                 "rejecting 2nd request.");
        return svRefuse(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
    }
    if (svcUtility::isServiceActive(distributor, kSvExoModel))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTValidateRequest: Cannot SST during EXO call.");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
    }
    // Both marks are needed: the classmark bit in the SETUP and the intercom flag of this side.
    // Either one alone does not block the transfer.
    if ((setup->m_classMarks.classmarks & kSvIntercomClassmark) && (side->m_flags2 & CSTA2_INTERCOMCALL))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTValidateRequest: SST blocked for REZU Intercom call.");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
    }
    if (side->m_flags2 & CSTA2_PARK_TO_SERVER)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTValidateRequest: Parked user not allowed to SST.");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
    }
    return true;
}

// Translates the target, checks it, and only then writes the device roles, so a refusal leaves
// them unchanged. The transferring and calling roles must be filled beforehand, as the target is
// compared with both.
bool CstaSSTTranslateValidateTarget1stCtx()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTTranslateValidateTarget1stCtx called for SST");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || side->m_remoteAddr.getDest().empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTTranslateValidateTarget1stCtx: SST rejected. Target is null.");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestinationDeviceID");
    }
    const std::string target(side->m_remoteAddr.getDest());
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const int rc = CstaTranslateDNForFQN(target.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    // With rc 0, reply codes 0 and 21 pass and a code such as 5 is refused. A nonzero rc is
    // refused whatever the reply says.
    if (rc != 0 || (reply.m_returnCode != 0 && reply.m_returnCode != kSvReplyNotRegistered))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTTranslateValidateTarget1stCtx: SST rejected. SST Target translation fails");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination");
    }
    // Only the first route is judged. A reply without routes gives null and skips the service
    // check.
    const XLA::XlaRoute* route = reply.m_routeList.getNumRoutes() > 0 ? reply.m_routeList.getRoute(0) : nullptr;
    if (route && route->getType() == kSvServiceRoute)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaSSTTranslateValidateTarget1stCtx: Target=Service Access Code. Allow MLHG,RCF,PreAuth,E911");
        bool allowed = false;
        // A service route with id 48 is found in the list and passes; one with id 50 is not and is
        // refused.
        for (int32_t id : kSvAllowedServices)
            allowed = allowed || route->getId() == id;
        if (!allowed)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTTranslateValidateTarget1stCtx: SST rejected. Target = Svc Access Code");
            return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithDestinationDevice");
        }
    }
    if (svTargetIsTransferringOnd(display))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTTranslateValidateTarget1stCtx: SST rejected. Transferring party's OND = SST target");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination");
    }
    const sCstaDeviceInfo& transferred = side->m_device[CSTA_CALLING];
    // The party being transferred cannot also be the target. When m_isCstaUID is 1, the comparison
    // is skipped.
    if (transferred.m_isCstaUID != 1 && svSameText(transferred.deviceID.getDn(), svRouteDn(display)))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTTranslateValidateTarget1stCtx: SST rejected. Transferred pty is local sub = SST target");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination");
    }

    // All refusals lie above this line. From here on the old target is replaced and the method
    // returns true.
    CstaInitTransferTargetFields();
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, display.m_number, nullptr, false);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTTranslateValidateTarget1stCtx:  Translated TRANSFERRED_TO set to %s",
               std::string(side->m_device[CSTA_TRANSFERRED_TO].getDnUri(false)).c_str());
    svFormattedInto(CSTA_TRANSFERRED_TO, display);
    // The copy has to be taken before the RCF step below changes the transferred-to role. If the
    // target 4100 has 4200 as its RCF target, the originally called role keeps 4100 while
    // transferred-to becomes 4200.
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);

    cMsgPubDn transferredTo;
    transferredTo.setDn(side->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn());
    sSvcDnUri rcf;
    if (CstaGetRCFtarget(transferredTo, rcf))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTTranslateValidateTarget1stCtx:  SST RCF DN =%s, RCF target to translate=%s.",
                   std::string(transferredTo.getDn()).c_str(), rcf.m_dnUri);
        XLA::XlaTransReplyMsg rcfReply{};
        sUceDisplayInfo rcfDisplay;
        rcfDisplay.init();
        const int rcfRc = CstaTranslateDNForFQN(rcf.m_dnUri, rcfReply, rcfDisplay, false, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, rcfDisplay.m_number, nullptr, false);
        if (rcfRc == 0 && rcfReply.m_returnCode == 0)
            svFormattedInto(CSTA_TRANSFERRED_TO, rcfDisplay);
        CstaSetInBothContexts(CSTA_RCF_CALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTTranslateValidateTarget1stCtx: Updated TRANSFERRED_TO=%s.",
                   std::string(side->m_device[CSTA_TRANSFERRED_TO].getDnUri(false)).c_str());
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTTranslateValidateTarget1stCtx: TRANSLATED D3 in CSTA_ORIG_CALLED,CSTA_TRANSFERRED_TO");
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
    return true;
}

// Prepares a transfer to voice mail. The target is a subscriber, and it ends up in the originally
// called role, while the number of that subscriber's voice mail goes into the transferred-to role.
// On success both contexts carry CSTA_TRANSFERTOVM.
bool CstaTrToVMTranslateValidateTgt1stCtx()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTrToVMTranslateValidateTgt1stCtx called for TransferToVM");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!side || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTrToVMTranslateValidateTgt1stCtx: NULL Setup");
        return false;
    }
    if (side->m_remoteAddr.getDest().empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTrToVMTranslateValidateTgt1stCtx: TransferToVM rejected. Target is null.");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestinationDeviceID");
    }
    const std::string target(side->m_remoteAddr.getDest());
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const int rc = CstaTranslateDNForFQN(target.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    // Stricter than the single-step check: reply code 21 is refused here as well.
    if (rc != 0 || reply.m_returnCode != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR,
                  "CstaTrToVMTranslateValidateTarget1stCtx: TrasferToVM rejected.  Translation fails for target");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination");
    }
    const std::string dn = svRouteDn(display);
    if (svSameText(dn, side->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()) ||
        svSameText(dn, side->m_device[CSTA_CALLING].deviceID.getDn()))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTrToVMTranslateValidateTgt1stCtx: TransferToVM rejected. Trans VM DN=%s same as D1 or D2",
                  dn.c_str());
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination");
    }
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
    svFormattedInto(CSTA_ORIG_CALLED, display);
    CstaUpdateOrigCalledInPeerCtx();
    // The lookup gets at most 15 characters, the greatest length of an E.164 number. Longer text
    // is cut before the service is looked up.
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.substr(0, 15).c_str(), SDAL::SDAL_SVC_VOICE_MAIL, 0))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTrToVMTranslateValidateTarget1stCtx: Voicemail not assigned to DN=%s.", dn.c_str());
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
    }
    cMsgPubDn subscriber;
    subscriber.setDn(dn);
    // The business group comes from the translated target, so the voice-mail data is read in the
    // subscriber's own group.
    if (!CstaSetVMtargetDNinDeviceRole(subscriber, display.m_number.m_bgId, CSTA_TRANSFERRED_TO))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTrToVMTranslateValidateTarget1stCtx: TransferToVM rejected. Could not obtain VM Dn");
        return svRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTrToVMTranslateValidateTarget1stCtx: VM DN=%s for %s",
               std::string(side->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()).c_str(), dn.c_str());
    // The peer context gets the target only now, after the voice-mail number has been stored in
    // the transferred-to role.
    CstaSetTransferTargetInPeerCtx();
    // This flag makes sstTransferType return the voice-mail type, so it must be set before
    // CstaProcessSingleStepTransfer runs.
    CstaSetInBothContexts(CSTA_TRANSFERTOVM);
    // Besides filling the two roles, this records the transferring side, from which the
    // blind-transfer request takes its number.
    CstaSetD1D2InfoIn1stCtx(side->m_localParty);
    side->m_flags &= ~CSTA_SEND_EVT_FROM_BLOCKING_CTX;
    CstaPrintContextFlags();
    side->m_currentCstaCause = kSvCauseTransfer;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTrToVMTranslateValidateTarget1stCtx: Set D1, D2, CSTA_ORIG_CALLED and CSTA_TRANSFERRED_TO");
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRING_DEVICE);
    CstaTraceDeviceInfoRole(CSTA_CALLING);
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
    return true;
}

// Tells the other party's context that a request is pending (begin true) or done (begin false). A
// begin whose transfer then fails to go out must be followed by a call with begin false, as both
// callers here do. A failed raise is only logged and does not stop the request.
void CstaRaiseCstaInfoReqPending(int32_t request, bool handoverToOnd, bool begin, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRaiseCstaInfoReqPending: requestType = %s", CstaRequestIdToStr(request));
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceEventHandle<UceCallEvent> handle;
    if (!side || !handle.get() || !distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseCstaInfoReqPending: no call event for the request-pending information.");
        return;
    }
    sCstaInfoData info{};
    info.m_CstaInfoType = kSvInfoRequestPending;
    info.m_side = side->m_localSide;
    sCstaReqPendingData pending{};
    pending.m_pending = begin ? 1 : 0;
    pending.m_requestType = request;
    pending.m_toOnd = handoverToOnd ? 1 : 0;
    pending.m_requesterState = side->m_currentState;
    // The data is nested: the pending block goes into info.m_data, and the whole info then goes
    // into the event. Each area must be large enough for what is copied, since no size is checked
    // here.
    std::memcpy(info.m_data, &pending, sizeof pending);
    std::memcpy(handle->get_data(), &info, sizeof info);
    handle->set_event_id(EvUCECstaInfo);
    handle->set_owner_model_id(kSvCmsModel);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseCstaInfoReqPending: the request-pending information could not be raised.");
        return;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "%s",
              begin ? "CstaRaiseCstaInfoReqPending: CSTAINFO_TYPE_REQUEST_PENDING to CMS to inform D2 that "
                      "SST/TrToVM/Handover is pending"
                    : "CstaRaiseCstaInfoReqPending: CSTAINFO_TYPE_REQUEST_PENDING to CMS to inform D2 that "
                      "SST/TrToVM/Handover is done");
}

// Runs a whole single-step request: checks, target, notice to the other party, send and answer. It
// returns CSTA_NO_STATE_CHANGE on every path, so the outcome shows only in the acknowledgement.
// When a check refuses, the negative answer has already been sent.
int CstaProcessSSTFromHoldingOrHeld(void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSSTFromHoldingOrHeld");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !CstaSSTValidateRequest(distributor))
        return CSTA_NO_STATE_CHANGE;
    // What a request that cannot go out must give back.
    const uint64_t flags = side->m_flags;
    // Full copies, taken before the target check overwrites these roles. The new destination is
    // among them because CstaInitTransferTargetFields clears it.
    const sCstaDeviceInfo origCalled = side->m_device[CSTA_ORIG_CALLED];
    const sCstaDeviceInfo transferredTo = side->m_device[CSTA_TRANSFERRED_TO];
    const sCstaDeviceInfo newDestination = side->m_device[CSTA_NEW_DESTINATION];
    // Must come before the target check, which compares the target with the transferring and
    // calling roles filled here.
    CstaSetD1D2InfoIn1stCtx(side->m_localParty);
    if (!CstaSSTTranslateValidateTarget1stCtx())
    {
        // The refusal has been answered already. The user data is dropped so that it does not
        // travel with a later request.
        side->m_requestUserData.m_data[0] = 0;
        return CSTA_NO_STATE_CHANGE;
    }
    // The peer context gets the target before it is told, further down, that a request is pending.
    CstaSetTransferTargetInPeerCtx();
    // Without CSTA_SINGLESTEPTRANSFER, sstTransferType would return 0 and leave out the user data.
    side->m_flags |= CSTA_SINGLESTEPTRANSFER | CSTA_NO_AUTO_RETRIEVE;
    side->m_flags &= ~CSTA_SEND_EVT_FROM_BLOCKING_CTX;
    CstaPrintContextFlags();
    side->m_currentCstaCause = kSvCauseTransfer;
    CstaRaiseCstaInfoReqPending(side->m_request, false, true, distributor);
    // The positive answer waits for this result, so one request is not acknowledged and then
    // refused.
    if (CstaProcessSingleStepTransfer(side->m_localSide))
    {
        CstaSendPosAckResponseMsg(kSvCauseTransfer);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSSTFromHoldingOrHeld:Sent Pos Ack for SST for %d.", side->m_localSide);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessSSTFromHoldingOrHeld: Failed to raise MWCI BT_REQ. Sending Neg Ack");
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    CstaRaiseCstaInfoReqPending(CSTA_REQ_SINGLESTEPTRANSFERCALL, false, false, distributor);
    // The transfer never started: the side is as before the request (the
    // other party's copy of the target included).
    side->m_flags = flags;
    CstaPrintContextFlags();
    side->m_device[CSTA_ORIG_CALLED] = origCalled;
    side->m_device[CSTA_TRANSFERRED_TO] = transferredTo;
    side->m_device[CSTA_NEW_DESTINATION] = newDestination;
    // This second call passes the restored roles on, replacing the target given to the peer
    // context earlier.
    CstaSetTransferTargetInPeerCtx();
    return CSTA_NO_STATE_CHANGE;
}

// The voice-mail counterpart of CstaProcessSSTFromHoldingOrHeld, with the same fixed return value.
// The tests run in order and stop at the first failure, so the target is not translated for a
// request that may not transfer at all.
int CstaProcessTrToVMFromHolding(void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTrToVMFromHolding");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !CstaSSTValidateRequest(distributor) || !CstaTrToVMTranslateValidateTgt1stCtx())
        return CSTA_NO_STATE_CHANGE;
    // The target check has already set CSTA_TRANSFERTOVM in both contexts. This mark joins it
    // there, and a failed send removes the two together.
    CstaSetInBothContexts(CSTA_NO_AUTO_RETRIEVE);
    CstaRaiseCstaInfoReqPending(CSTA_REQ_TRANSFERTOVM, false, true, distributor);
    // Uses the flag, the side and the target left by the target check. The type sent is therefore
    // 2, and no user data goes along.
    if (CstaProcessSingleStepTransfer(side->m_localSide))
    {
        CstaSendPosAckResponseMsg(kSvCauseTransfer);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTrToVMFromHolding:Sent Pos Ack for SST for %d.", side->m_localSide);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessTrToVMFromHolding: Failed to raise MWCI BT_REQ. Sending Neg Ack");
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    CstaRaiseCstaInfoReqPending(CSTA_REQ_TRANSFERTOVM, false, false, distributor);
    // The transfer never started: neither context keeps its marks.
    CstaUnsetInBothContexts(CSTA_TRANSFERTOVM | CSTA_NO_AUTO_RETRIEVE);
    return CSTA_NO_STATE_CHANGE;
}
