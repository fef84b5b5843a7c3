// DEFLECT while the B side is offered the call of a one-number-service
// user: the destination check, the binding of the destination's one-number
// device, DIVERTED and the deflect handed to the inbound one-number
// service; a refused deflect is offered again.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallData.h"
#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaEntry.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaMlhg.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Carries out a deflect while the call is still on offer to the B side. The destination is checked
// first, then bound to the user's number if it is a one-number device. A refusal with a response
// due normally goes through dioOfferAgain, while static routing moves on to its next target
// instead. An accepted deflect is answered, reported as diverted, marked in the buffered setup and
// the context flags, and handed to the inbound one-number service, after which the state before
// the offer is restored. All steps share the side block, the common block and the call context,
// and several depend on values that later steps overwrite.
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr int32_t kDioAssocHuntAgent = 2;
constexpr int32_t kDioAssocHuntAgentOnd = 3;
constexpr int32_t kDioCauseOnsToItself = 23;
constexpr int32_t kDioCauseNotTranslatable = 16;
constexpr int32_t kDioCauseUnregistered = 18;
// Serves as the initial cause of the check, as the usual cause of the diverted event and as the
// forward type.
constexpr int32_t kDioCauseRedirected = 17;
constexpr int32_t kDioCauseHuntAgentOnd = 28;
constexpr int32_t kDioRedirectReasonOnd = 5;
constexpr int32_t kDioRedirectReasonDeflect = 20;
// Sent to the one-number service in place of the caller's request number when the B party has no
// OND.
constexpr int32_t kDioRequestWithoutBinding = 44;
// This bit and the next belong to different indication words, so each goes only with the setter of
// its own word.
constexpr uint64_t kDioInd2RenegotiateSdpOnAnswer = 0x80000000ull;  // status indication word 2
constexpr uint64_t kDioInd3CfProgressNeeded = 0x100;                // status indication word 3

// Gives -1 without a call context or an associated device, which matches neither hunt-agent type.
// The device is read afresh at each call, so a change made in between shows in the result.
int32_t dioAssociatedType()
{
    sAssociatedDevice assoc;
    assoc.init();
    if (!UceRWcontext || UceRWcontext->getAssociatedDevice(assoc, 1) == 0)
        return -1;
    return assoc.m_type;
}

// The buffer starts zeroed, so an OND that writes nothing gives an empty string; it holds 128
// characters and the terminator.
std::string dioOndText(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

// Any result other than the two named ones falls to the privilege text, so the application gets a
// text for every refusal.
const char* dioRefusalText(eCstaResult result)
{
    return result == CSTA_RESULT_INVALIDDESTINATION          ? "invalidDestination"
           : result == CSTA_RESULT_INVALID_DEVICE_IDENTIFIER ? "invalidDeviceID"
                                                             : "privilegeViolationDestinationDevice";
}

// The bit is cleared as well as set, because the setup is the call's buffered one and may still
// carry the bit from before.
void dioSetSetupBit(cUceSetup& setup, uint32_t bit, bool on, const char* setTrace, const char* clearTrace)
{
    if (on)
    {
        setup.m_setupOptionBits |= bit;
        CSTA_FAIL(CSTA_LVL_FLOW, "%s", setTrace);
    }
    else
    {
        setup.m_setupOptionBits &= ~bit;
        CSTA_FAIL(CSTA_LVL_FLOW, "%s", clearTrace);
    }
}

// The deflect did not go: offered again, at once through the offered
// time-out without re-offer, else when the offered delay runs out.
void dioOfferAgain(void* event, void* distributor)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    // Set ahead of the branch below, so it holds both for the immediate time-out and for the
    // restarted timer.
    side.m_flags2 |= CSTA2_REOFFER_NO_AUTOPILOT;
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Setting REOFFER_NO_AUTOPILOT before Offer timer is restarted");
    side.m_remoteAddr.moveOnsToDest();
    // Without a re-offer the time-out handler runs here and now, and the return keeps a timer from
    // being started as well.
    if (g_pCstaSvcCommonCtx->m_no_ReOffer)
    {
        CstaBOfferedTimeout(event, distributor);
        return;
    }
    // The delay is in milliseconds, as the division in the trace shows: 4000 is reported as 4
    // seconds. A timer that cannot be created is logged and nothing else happens.
    if (CstaCreateTimer(CSTA_B_MODEL_ID, CSTA_EV_CSTA_TIMEOUT, static_cast<unsigned>(g_cstaDelayAtONSOfferedState)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflectInOffered: the offered timer could not be restarted.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Restarted the %d second timer.",
               g_cstaDelayAtONSOfferedState / 1000);
}
}  // namespace

// The form for a deflect the application asked for: a response is due.
void CstaProcessDeflectInOffered(void* event, void* distributor, int32_t request)
{
    CstaProcessDeflectInOffered(event, distributor, request, true);
}

// With responseRequired false the deflect was decided by the plug-in: there is nobody to refuse,
// so a failed check leads to the next routing target or is passed over. The function sets the
// side's states itself and returns nothing.
void CstaProcessDeflectInOffered(void* event, void* distributor, int32_t request, bool responseRequired)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!sidePtr || !common || !UceRWcontext || !d)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaCldDn& remote = side.m_remoteAddr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered.");
    // Stopped before any decision, so the offer cannot time out while the deflect is being worked
    // on; dioOfferAgain arranges the time-out anew after a refusal.
    CstaStopTimer();
    cUceSetup* setup = nullptr;
    // The pointer leads to the buffered setup itself, so the bits changed further down go with the
    // call.
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflectInOffered: Null Setup");
        return;
    }

    // The destination check.
    bool failed = false;
    sUceDisplayInfo destination;
    destination.init();
    eCstaResult result = CSTA_RESULT_ACCEPTED;
    // The check may replace this value; what it holds afterwards goes into the positive response.
    int32_t cause = kDioCauseRedirected;
    auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    bool ondIsHome = false;
    // Taken before the check and before the remote address can be changed, so the later branches
    // all follow the kind of deflect that was requested.
    const bool isOnsOnd = remote.isOnsOnd != 0;
    // No copy of the new-destination role is kept: a refused check leaves
    // what it stored, which a deflect that goes on reports as its target.
    if (!CstaCheckDeflectDestination(destination, result, cause, *reply, ondIsHome))
    {
        // Both the result and the cause must match. A deflect of the number to itself means the
        // user wants the call where it is, so it is turned into an accept; any other invalid
        // identifier goes on to the refusal.
        if (result == CSTA_RESULT_INVALID_DEVICE_IDENTIFIER && cause == kDioCauseOnsToItself)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Convert Deflect ONS|ONS to AcceptCall & set "
                                        "remoteAddr.ond to null");
            remote.moveOnsToDest();
            CstaOfferedConvertDeflectToAccept(event, distributor, request);
            return;
        }
        if (responseRequired)
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, dioRefusalText(result));
            // A hunt-group agent whose destination cannot be translated is not offered the call
            // again. The refusal has already gone out, and the release sends the call back for a
            // new hunt.
            if (dioAssociatedType() == kDioAssocHuntAgent && result == CSTA_RESULT_INVALIDDESTINATION &&
                cause == kDioCauseNotTranslatable)
            {
                CSTA_FAIL(CSTA_LVL_FLOW, "CstaProcessDeflectInOffered: MLHG-Agent Non translatable OND. Release call for "
                                         "rehunt.");
                CstaRaiseRelReqSForMLHGRehunt(distributor);
                return;
            }
            failed = true;
        }
        else if ((side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && result == CSTA_RESULT_INVALIDDESTINATION)
        {
            // The two numbers are compared over their first 16 characters, and strnlen keeps the
            // read inside the field when it has no terminator. A 20-character OND therefore
            // matches on its first 16.
            if (common->m_yrvoCurrentTarget == CSTA_YRVO_YRVO &&
                std::string(remote.getOnd(false)).substr(0, 16) ==
                    std::string(common->m_yrvoOnsSubscriber, strnlen(common->m_yrvoOnsSubscriber, 16)))
            {
                // Cleared before the next target is chosen, so static routing is already off when
                // CstaYrvoRouteToNextTarget runs.
                side.m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
                CstaPrintContextFlags();
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: UNSET Static Routing since Yrvo dn cannot be "
                                            "translated");
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Static Routing Translation failure. Route to next "
                                        "target");
            CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
            return;
        }
        // Otherwise a deflect the plug-in decided goes on: the inbound
        // one-number service routes it (an outside number the local
        // translation does not know included).
    }
    else if (result == CSTA_RESULT_ACCEPTED && cause == kDioCauseUnregistered)
    {
        // The check accepted the number, but it is not registered. The application is refused,
        // static routing tries its next target, and any other deflect without a response due goes
        // on as accepted.
        if (responseRequired)
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceOutOfService");
            failed = true;
        }
        else if (side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Dn is unregistered. Route to next device");
            CstaYrvoRouteToNextTarget(event, distributor, CSTA_B_OFFERED);
            return;
        }
    }
    else if (result == CSTA_RESULT_ACCEPTED && !isOnsOnd && svcUtility::isFwdToPartyMarvox(*reply) &&
             IsMemberInSRorSRSCall() && responseRequired)
    {
        // Reached only when a response is due; a deflect the plug-in decided passes this rule and
        // is diverted.
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Reject deflect to VM for list member during SR or SRS "
                                    "call");
        return;
    }

    // The binding of the destination's one-number device.
    sOndGenericAddressElement ond;
    // The cast to void* lets memset clear a class type without a compiler warning; the OND is all
    // zero before it is filled.
    std::memset(static_cast<void*>(&ond), 0, sizeof ond);
    CstaGetOndDeviceFromUceDisplay(&destination, ond);
    // A binding is stored only for a one-number device that is not a hunt-group pilot. A refused
    // deflect skips it, so no mapping remains from a deflect that did not go.
    if (!failed && isOnsOnd && !svcUtility::CheckForMLHGPilot(dioOndText(ond).c_str()))
    {
        // The OND is the key of the mapping and the user's number from the remote address is its
        // value.
        char key[129] = {};
        ond.getFQNorURI(key, sizeof key);
        cMsgPubDn ons{};
        ons.setDn(remote.getDest());
        if (!CstaStoreOndToOnsMappingInSSAL(key, ons, nullptr))
        {
            // The application's deflect is refused and offered again; one
            // the plug-in decided goes on.
            if (responseRequired)
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "invalidDeviceID");
                failed = true;
            }
        }
    }
    // The meeting point of the refusals that lead to a new offer. Each branch that sets failed has
    // already sent its negative response, so none is sent here.
    if (failed)
    {
        dioOfferAgain(event, distributor);
        return;
    }

    // Accepted: divert.
    if (side.m_previousState == CSTA_B_HUNT_GROUP_ROUTING &&
        (side.m_mlhgAction == MLHG_ACTION_NIGHTSVC_MANUAL || side.m_mlhgAction == MLHG_ACTION_NIGHTSVC_AUTOMATIC ||
         side.m_mlhgAction == MLHG_ACTION_QUEUE_OVERFLOW))
        CstaUnsetInBothContexts(CSTA_MLHG_CALL);
    if (isOnsOnd)
    {
        // The associated device changes here, before dioAssociatedType is asked for the event
        // cause below.
        CstaSetUCEAssociatedDevice(destination, 1);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_B_PARTY);
        // Written after the role has been filled from the B party, so the OND of the destination
        // is the one that stays.
        side.m_device[CSTA_NEW_DESTINATION].OND = ond;
        common->m_ondB_orig_dialable.init();
        common->m_ondB_orig_dialable.set(dioOndText(ond));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Saving dialable OND=%s.", dioOndText(ond).c_str());
        sSvcDn wifi;
        // Only the user's mobile WiFi device sets this flag. It later decides that no diversion
        // header is needed and can keep CSTA_SRS_IN_PROGRESS set.
        if (svcUtility::getOnsMobileWiFiDevice(std::string(remote.getDest()).c_str(), wifi) && dioOndText(ond) == wifi.m_dn)
            side.m_flags2 |= CSTA2_DEFLECT_TO_YRVO;
    }
    else
    {
        sCisDisplayInfo formatted;
        // A plain destination replaces only the display of the role, and only when formatting
        // succeeds; the number stays as the check stored it.
        if (svcUtility::getFormattedDisplay(destination, false, 1, true, formatted))
            side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
    }
    if (responseRequired)
        CstaSendPosAckResponseMsg(cause);
    // Chosen apart from the cause in the response: for type 3 the event says 28, otherwise 17,
    // whatever the check returned.
    const int32_t eventCause = dioAssociatedType() == kDioAssocHuntAgentOnd ? kDioCauseHuntAgentOnd : kDioCauseRedirected;
    CstaSetDeflectFwdFields(distributor);
    side.m_currentCstaCause = eventCause;
    // The B party becomes the active device and the cause is stored before the diverted event is
    // built and sent.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    {
        cCstaEvtDiverted diverted(1, side.m_localSide);
        diverted.sendCstaEventMsg(CSTA_STATE_NULL);
    }
    side.m_flags2 |= CSTA2_CF_PROGRESS_NEEDED;
    UceRWcontext->setStatusIndication3(kDioInd3CfProgressNeeded);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Setting UCE_IND3_CF_PROGRESS_NEEDED");

    // What the diverted call says about its diversion.
    bool withoutBinding = false;
    cMsgSubDn redirecting{};
    redirecting.setDn(side.m_device[CSTA_LAST_REDIRECTING].deviceID.getDn());
    // The OND tested is the one of the B party, not of the destination. With an OND and the mobile
    // flag no header is asked for; with an OND alone the reason is 5; without one the reason is 20
    // and the request number becomes 44.
    if (!side.m_device[CSTA_B_PARTY].OND.isNull())
    {
        if (side.m_flags2 & CSTA2_DEFLECT_TO_YRVO)
        {
            if (responseRequired)
            {
                UceRWcontext->setStatusIndication2(kDioInd2RenegotiateSdpOnAnswer);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Setting UCE_IND2_RENEGOTIATE_SDP_ON_ANSWER");
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Static routing to yrvo dn. No diversion header "
                                        "required. Unset UCE_IND3_CF_PROGRESS_NEEDED.");
            // Takes back the indication that was set above for every accepted deflect.
            UceRWcontext->clearStatusIndication3(kDioInd3CfProgressNeeded);
            side.m_flags2 |= CSTA2_NO_DIVERSION_HEADER;
            // The presence bit is set even if both option bits end up cleared, so that the cleared
            // values count too.
            setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
            dioSetSetupBit(*setup, UCE_SETUP_BITS_DESK_UNREGISTERED, (side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) != 0,
                        "CstaProcessDeflectInOffered: Deflect to Yrvodn. Setting m_yrvoDeskUnregistered in Setup",
                        "CstaProcessDeflectInOffered: Unsetting m_yrvoDeskUnregistered in Setup");
            dioSetSetupBit(*setup, UCE_SETUP_BITS_ACD_DISTRIBUTION, (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) != 0,
                        "CstaProcessDeflectInOffered: Deflect to Yrvodn. Setting m_huntCall in Setup",
                        "CstaProcessDeflectInOffered: Unsetting m_huntCall in Setup");
        }
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Deflect to OND. Diversion header required.");
            svcUtility::setRedirInfoForSubs(redirecting, kDioRedirectReasonOnd, false);
        }
    }
    else
    {
        svcUtility::setRedirInfoForSubs(redirecting, kDioRedirectReasonDeflect, false);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Deflect without binding. Diversion header required.");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: RedirectingParty set to %s, with reason=%d",
                   std::string(redirecting.getDn()).c_str(), kDioRedirectReasonDeflect);
        withoutBinding = true;
    }
    CstaSetInBothContexts(CSTA_DEFLECT);
    CstaSetInBothContexts(CSTA_FORWARD_IN_PROGRESS);
    side.m_forwardType = kDioCauseRedirected;
    CstaUnsetInBothContexts(CSTA_IGNORE_SETUP_MESSAGES);
    // The mark survives only when the desk is unregistered and the deflect goes to the mobile
    // device; with either flag missing it is cleared.
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
    {
        if ((side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) && (side.m_flags2 & CSTA2_DEFLECT_TO_YRVO))
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaProcessDeflectInOffered: SRS_IN_PROGRESS was set, don't clear");
        else
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: SRS_IN_PROGRESS was set, clearing.");
            CstaUnsetInBothContexts(CSTA_SRS_IN_PROGRESS);
        }
    }
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        CstaSetInBothContexts(CSTA_Def_In_Offered_After_SST);

    // The inbound one-number service carries the deflect out.
    CstaSendReqToOnsInbound(d, withoutBinding ? kDioRequestWithoutBinding : request, *reply, ondIsHome);
    // The value and its presence bit are removed together, and only after the request has gone to
    // the one-number service.
    if (withoutBinding)
    {
        setup->m_bDoNotForward = 0;
        clearParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    }
    // Has to stand before the state change below, which overwrites m_previousState.
    if (isOnsOnd && side.m_previousState == CSTA_IDLE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Setting dontTerminate.");
        side.m_flags2 |= CSTA2_DONT_TERMINATE_FOR_ONS;
    }
    CstaPrintContextFlags();

    // Out of Offered: back to the state before the offer.
    side.m_currentState = side.m_previousState;
    sSvcDnUri cfsOnd;
    // A hunt agent with an active forwarding OND goes to hunt-group routing instead of the
    // restored state. An idle side stays idle.
    if (side.m_currentState != CSTA_IDLE && CstaIsCfSONDActive(cfsOnd) && (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) &&
        side.m_currentState != CSTA_B_HUNT_GROUP_ROUTING)
    {
        side.m_currentState = CSTA_B_HUNT_GROUP_ROUTING;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Changed current state to HGRouting for CFSDOND AutoPilot "
                                    "Hunt Agt");
    }
    // Comes last because the restored current state is taken from this field: a side with previous
    // state X now has current X and previous CSTA_B_OFFERED.
    side.m_previousState = CSTA_B_OFFERED;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Current state is %s", CstaBStateIdToStr(side.m_currentState));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectInOffered: Changed previous state to CstaBOffered.");
}
