// DEFLECT of the B side: the one-number-service and hunt-group admission,
// the destination check, and the diversion of the call through the
// associator.
#include <cstring>
#include <iterator>
#include <string>

#include "CstaCallData.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcCalledParty.h"
#include "SvcCmsTiePilot.h"
#include "SvcCstaUtility.h"
#include "SvcOnsDevices.h"
#include "SvcRouting.h"
#include "SvcServiceActivity.h"
#include "SvcThrowback.h"
#include "SvcUtility.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Diverts a call at the B side by releasing the ringing leg with a redirection number, or through
// the inbound one-number service when the target is one of the user's own devices.
// CstaProcessDeflect first asks dfAdmission whether the user may deflect, then has the destination
// checked, then decides between a return to the hunt-group pilot, a forwarded target and an
// ordinary diversion. A plain destination may first start a throwback, which ends the run early
// and leaves the release unsent. Otherwise the release is buffered and raised before the deflect
// flags are set, so a failed raise leaves them alone. Both ways out meet in dfCommonEnd, which
// tidies the marks and sends the positive response.
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr int32_t kDfOnsB = 196;
constexpr int32_t kDfHuntGroup = 111;
constexpr int32_t kDfAssocHuntAgent = 2;
constexpr int32_t kDfAssocHuntAgentOnd = 3;
constexpr int32_t kDfCauseUnregistered = 18;
constexpr int32_t kDfCauseRedirected = 17;
constexpr int32_t kDfReleaseReason = 10;
constexpr int32_t kDfCauseNoAnswer = 19;
constexpr int32_t kDfRedirectReasonDeflect = 20;
// The first word of the information event that announces a return to the pilot.
constexpr int32_t kDfRequeueInfo = 27;
// Returned as the next state once a throwback has been started.
constexpr int32_t kDfWaitThrowbackResp = 47;
constexpr uint64_t kDfYrvoTimerDeflect = 1ull << 2;   // second flag word, with bit 56
constexpr uint64_t kDfYrvoHuntRing = 1ull << 56;      // second flag word
constexpr uint64_t kDfOwnOndDeflect = 1ull << 37;     // second flag word: an ONS deflected to its own OND
constexpr uint64_t kDfBtClearable = 1ull << 36;       // second flag word
constexpr uint64_t kDfRecallIntercept = CSTA_RECALL_INTERCEPT_IN_PROGRESS;  // first flag word bit 44
constexpr uint64_t kDfInd2NoProgress = 1ull << 57;    // status indication word 2
constexpr uint64_t kDfInd3CfProgressNeeded = 0x100;   // status indication word 3
// Passed to stop_initiated_services when the call goes back to the pilot, with its element count;
// other deflects name the B model alone.
constexpr uceModelID_t kDfKeptRequeue[] = {CSTA_B_MODEL_ID, kDfHuntGroup};

// Refusal: a negative response and no state change.
int dfRefuse(int32_t category, const char* text)
{
    CstaSendNegAckResponseMsg(category, text);
    return CSTA_NO_STATE_CHANGE;
}

// Reads the side block without a test, so it may be used only after CstaProcessDeflect has checked
// the pointer.
std::string dfRoleText(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)); }

// A zeroed buffer makes an OND that writes nothing come out as an empty string.
std::string dfOndText(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

// The engine event of the call, raised on the distributor.
bool dfRaiseEvent(UceDistributor* d, int32_t id, int32_t owner, int32_t firstWord)
{
    // Returns false both when no event is to be had and when the raise fails; the callers log this
    // and go on.
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
        return false;
    // The first word of the event's data is all that is written: the consumed setup reference for
    // a throwback, 27 for a requeue.
    std::memcpy(handle->get_data(), &firstWord, sizeof firstWord);
    handle->set_event_id(static_cast<eUceEventID>(id));
    handle->set_owner_model_id(owner);
    return handle.raise_event_on_distr(d) == 0;
}

// The one-number-service and hunt-agent rules; -2 when they let the
// deflect go on, else the handler's result (a refusal was sent).
int dfAdmission(int32_t request, bool onsB, const sAssociatedDevice& assoc, bool assocRead, bool& withoutBinding)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    sCstaCldDn& remote = side.m_remoteAddr;
    // Either flag is enough to make the side a hunt agent for the rules below, even when no
    // associated device could be read.
    const bool yrvoAgent = (side.m_flags & (CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_YRVO_PREFER_DESK_HUNT_AGT)) != 0;
    // The agent rules hold only while the one-number service is active at B. A failed read leaves
    // the type as init set it, and then only the two flags can bring the side in here.
    if ((assocRead || yrvoAgent) && onsB &&
        (assoc.m_type == kDfAssocHuntAgent || assoc.m_type == kDfAssocHuntAgentOnd || yrvoAgent))
    {
        if (request == CSTA_REQ_DEFLECT_AUTO_ANSWER)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Deflect_Auto_Answer at Agent");
        else if (request == CSTA_REQ_DEFLECT && remote.isOnsOnd)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: No_ReOffer tag not specified with deflect to OND. Rejecting "
                                        "request on FRN3698 criteria.");
            // A plain DEFLECT to an OND is refused to an agent in whatever state the side is; the
            // auto-answer request passes this point and is judged by its destination below.
            return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        }
        // Outside the delivered state no further agent rule applies. Within it the outcome depends
        // on the destination, on whether an OND is named and on the request kind.
        if (side.m_currentState == CSTA_DELIVERED)
        {
            const std::string dest(remote.getDest());
            // A different number without an OND: with B at 2001, a deflect to 2002 enters this
            // branch, while one to 2001, or any with an OND, goes to the branches below.
            if (dest != dfRoleText(CSTA_B_PARTY) && !remote.isOnsOnd)
            {
                if (yrvoAgent)
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Yrvo enabled distributed agent");
                    // The manual queue mode is demanded only of agents known by the two flags; an
                    // agent known by its associated device alone goes straight on.
                    if (!(side.m_flags & CSTA_QUEUE_MANUAL_MODE))
                    {
                        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Rejecting request on FRN6364 criteria. Deflect in "
                                                    "alerting not allowed for non-Manual Mode MLHG Agt");
                        return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
                    }
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: MLHG Queue Manual Mode.");
                }
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Allowing Deflect without binding in Delivered for ONS "
                                            "Agent to different destination than current ONS via FRN5440 criteria.");
                // Tells CstaProcessDeflect to fill the routing destination and new destination
                // roles itself and to treat a return to the pilot differently.
                withoutBinding = true;
                // With this bit gone, dfCommonEnd will also drop CSTA_MLHG_CALL, so the call stops
                // counting as one of the hunt group.
                side.m_flags2 &= ~kDfYrvoHuntRing;
            }
            else if (request != CSTA_REQ_DEFLECT_AUTO_ANSWER)
            {
                // Both bits must be set. Together they mark a deflect caused by a timer during the
                // hunt ring, which is let through although the call is already delivered.
                if ((side.m_flags2 & kDfYrvoHuntRing) && (side.m_flags2 & kDfYrvoTimerDeflect))
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Do not Reject deflect due to FRN11094 -Deflect comes "
                                                "from yrvo timer timeout");
                else
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Already delivered. Rejecting deflect with binding "
                                                "request on FRN3698/FRN6364 criteria.");
                    return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
                }
            }
            else if (yrvoAgent)
            {
                // Auto-answer may only move the call between the agent's own devices: the OND has
                // to be the mobile WiFi number or the user's number itself, which stands for the
                // desk.
                const std::string ond(remote.getOnd(false));
                sSvcDn wifi;
                if (svcUtility::getOnsMobileWiFiDevice(dest.c_str(), wifi) && ond == wifi.m_dn)
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Allow deflect_Auto_Answer to Agent's wifi");
                else if (ond == dest)
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Allow deflect_Auto_Answer to Agent's Desk");
                else
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaProcessDeflect: Rejecting deflect-auto-answer to destination other than wifi or desk");
                    return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationDestinationDevice");
                }
            }
        }
    }
    // Applies to every side, agent or not, since the block above is skipped when the service is
    // inactive: without the service an OND has nothing to belong to.
    if (remote.isOnsOnd && !onsB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: ONSB is not active.");
        return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    }
    // Not a state but the mark for "go on"; the caller compares with exactly this value and
    // returns any other result unchanged.
    return -2;
}
// A hunt-group call ringing the agent's mobile client, deflected to the
// agent's desk: the desk becomes the called side's associated device, still
// as a hunt-group agent's, so that the hunt group keeps the agent.
void dfKeepAgentOnDesk(const sAssociatedDevice& assoc, const std::string& desk)
{
    // Without a display for the desk nothing is stored. The caller has cleared the associated
    // device just before, so in that case none is set.
    sUceDisplayInfo display;
    display.init();
    if (!svcUtility::getInternalDisplayInfo(desk.c_str(), false, display))
        return;
    // Starts from the device as it was when the deflect arrived and replaces only type and number,
    // so the other fields carry over.
    sAssociatedDevice agent = assoc;
    agent.m_type = kDfAssocHuntAgent;
    agent.m_number = display.m_number;
    UceRWcontext->setAssociatedDevice(agent, 1);
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaProcessDeflect: Due to FRN11094, deflect is to deskphone from mlhg call while circuit is ringing");
}

// The end of every deflect that went out: the recall and hunt-group marks,
// the remote address back to the ring transfer's destination (a deflect to
// one of the user's devices keeps that device, as the dialable OND), the
// positive response.
int dfCommonEnd(sCstaaPcSpecificData& side, const sCstaDeviceInfo& saved, bool responseRequired)
{
    sCstaCldDn& remote = side.m_remoteAddr;
    CstaUnsetInBothContexts(kDfRecallIntercept);
    // A call in the hunt ring keeps its hunt-group mark. The bit is cleared earlier for a deflect
    // without binding, which therefore loses the mark here.
    if ((side.m_flags & CSTA_MLHG_CALL) && !(side.m_flags2 & kDfYrvoHuntRing))
        CstaUnsetInBothContexts(CSTA_MLHG_CALL);
    const std::string destination(saved.getDnUri(false));
    remote.setDest(destination);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: remote destination now %s", std::string(remote.getDest()).c_str());
    // Emptied for every deflect and filled again only for an OND, so no device of an earlier
    // deflect is left behind.
    g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
    // Read from the record as it is now: a deflect back to the user's own number was turned plain
    // earlier and leaves the dialable OND empty.
    if (remote.isOnsOnd)
    {
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.set(remote.getOnd(false));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Saving the dialable OND=%s in m_ondB_orig_dialable.",
                   std::string(remote.getOnd(false)).c_str());
    }
    // Sent last, when the release or the one-number request is already out, so the application
    // does not hear of success too early.
    if (responseRequired)
        CstaSendPosAckResponseMsg(kDfCauseRedirected);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: exiting.");
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// The form for a deflect the application asked for: a response is due.
int CstaProcessDeflect(void* event, void* distributor, int32_t request)
{
    return CstaProcessDeflect(event, distributor, request, true);
}

// Returns the state to enter: CSTA_NO_STATE_CHANGE in most outcomes, or the throwback wait state.
// Without responseRequired the deflect was decided by the routing itself, and a failed check then
// leads to the next target or is passed over.
int CstaProcessDeflect(void* event, void* distributor, int32_t request, bool responseRequired)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: %s", responseRequired ? "Response is required" : "No response required");
    // Only a deflect with no requester stops the timer here; a deflect from the application leaves
    // it to run.
    if (!responseRequired)
        CstaStopTimer();
    // The pointer leads to the buffered setup, so the called party and the parameters changed
    // further down belong to the call that is routed on.
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflect: pSetupMsg NULL.");
        return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    }
    // Read once and used twice: for the admission rules and later for restoring the redirecting
    // data.
    const bool onsB = svcUtility::isServiceActive(d, kDfOnsB);
    bool withoutBinding = false;
    // The called side's associated device as the deflect finds it; a deflect
    // of a ringing hunt-group agent to its desk gives it back as the agent's.
    sAssociatedDevice assoc;
    assoc.init();
    // Taken before anything clears the device in the call context, because dfKeepAgentOnDesk needs
    // the old content.
    const bool assocRead = UceRWcontext->getAssociatedDevice(assoc, 1) != 0;
    // Admission comes before the destination check, so a request refused here has not yet touched
    // the new destination role.
    if (const int refused = dfAdmission(request, onsB, assoc, assocRead, withoutBinding); refused != -2)
        return refused;
    sCstaCldDn& remote = side->m_remoteAddr;

    // The destination check; a ring transfer keeps its new destination.
    sCstaDeviceInfo saved;
    // Stays empty unless a ring transfer is running; dnUriIsNull later tells from this whether
    // there is a role to put back.
    saved.init();
    if (side->m_flags & CSTA_RING_TRANSFER_IN_PROGRESS)
        saved = side->m_device[CSTA_NEW_DESTINATION];
    sUceDisplayInfo destination;
    destination.init();
    eCstaResult result = CSTA_RESULT_ACCEPTED;
    int32_t cause = 0;
    XLA::XlaTransReplyMsg reply{};
    bool ondIsHome = false;
    // The check fills the display, the result, the cause and the translation reply by reference;
    // all four are used further down, also when a refusal is passed over.
    if (!CstaCheckDeflectDestination(destination, result, cause, reply, ondIsHome))
    {
        // A ring transfer's new destination is put back; otherwise the role
        // keeps what the check stored before it refused.
        if (!saved.dnUriIsNull())
            side->m_device[CSTA_NEW_DESTINATION] = saved;
        // Drops the OND again, so that a deflect that was not carried out leaves no device in the
        // remote address.
        remote.moveOnsToDest();
        if (responseRequired)
            return dfRefuse(CSTA_RESULT_OPERATION_ERRORS, result == CSTA_RESULT_INVALIDDESTINATION ? "invalidDestination"
                                                        : result == CSTA_RESULT_INVALID_DEVICE_IDENTIFIER
                                                            ? "invalidDeviceID"
                                                            : "privilegeViolationDestinationDevice");
        // Only a destination that cannot be translated moves static routing on to its next target;
        // with another result the deflect continues.
        if ((side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && result == CSTA_RESULT_INVALIDDESTINATION)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Static Routing - Translation failure. Route to next target");
            CstaYrvoRouteToNextTarget(event, distributor, CSTA_RESULT_INVALIDDESTINATION);
            return CSTA_NO_STATE_CHANGE;
        }
        // A deflect the one-number routing decided itself, with nobody to
        // answer, goes on to the destination as if the check had passed.
    }
    else if (result == CSTA_RESULT_ACCEPTED && cause == kDfCauseUnregistered)
    {
        // The number was accepted but is not registered. An application is refused, static routing
        // tries the next device, and any other deflect goes on to the destination.
        if (responseRequired)
            return dfRefuse(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "destinationDeviceOutOfService");
        if (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Static routing - Unregistered Dn. Route to next device");
            CstaYrvoRouteToNextTarget(event, distributor, CSTA_RESULT_INVALIDDESTINATION);
            return CSTA_NO_STATE_CHANGE;
        }
    }
    else if (result == CSTA_RESULT_ACCEPTED && !remote.isOnsOnd && svcUtility::isFwdToPartyMarvox(reply) &&
             IsMemberInSRorSRSCall() && responseRequired)
    {
        // The condition includes responseRequired, so only an application's deflect is turned away
        // here.
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Reject deflect to VM for list member during SR or SRS call");
        return CSTA_NO_STATE_CHANGE;
    }

    // Roles and the kind of redirection.
    bool requeue = false;
    // Two kinds of return to the pilot. With requeue the redirecting party is left untouched; with
    // restoreRedirecting it is set again from the B party. Both raise the requeue information and
    // pass both models when services are stopped.
    bool restoreRedirecting = false;
    if (withoutBinding)
    {
        // The routing destination is filled first because the new destination is then copied from
        // that role.
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, destination.m_number, nullptr, false);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: active=%s routingDevice=%s newDestination=%s routingDest=%s",
               dfRoleText(CSTA_ACTIVE).c_str(), dfRoleText(CSTA_ROUTING_DEVICE).c_str(),
               dfRoleText(CSTA_NEW_DESTINATION).c_str(), dfRoleText(CSTA_ROUTING_DEST).c_str());
    const std::string destDn(destination.m_number.m_numInfo.m_number.getDn());
    cMsgPubDn tiePilot{};
    sCstaDeviceInfo& routingDevice = side->m_device[CSTA_ROUTING_DEVICE];
    // The numbers are compared over their first 31 characters. This test comes first, so a deflect
    // to the tie pilot counts as a requeue whoever is active.
    if (cmsSvcUtility::getCmsTiePilotDn(tiePilot) && std::string(tiePilot.getDn()).substr(0, 31) == destDn.substr(0, 31))
    {
        requeue = true;
        UceRWcontext->setStatusIndication2(kDfInd2NoProgress);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Requeue. Agent is Cac restricted. UCE_IND3_CF_PROGRESS_NEEDED and "
                                    "RedirectingParty NOT set");
    }
    else if (svcUtility::CheckForMLHGAgent(dfRoleText(CSTA_ACTIVE).c_str()) &&
             svcUtility::CheckForMLHGPilot(std::string(routingDevice.getDnUri(false)).c_str()) &&
             dfRoleText(CSTA_ROUTING_DEVICE) == dfRoleText(CSTA_NEW_DESTINATION))
    {
        // Here an agent sends the call back to the pilot it came from: the routing device is a
        // pilot and equals the new destination. Whether admission allowed a deflect without
        // binding decides between the two kinds of return.
        if (withoutBinding)
        {
            restoreRedirecting = true;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: ONS Agt Requeue. UCE_IND3_CF_PROGRESS_NEEDED not set but "
                                        "RedirectingParty IS restored");
        }
        else
        {
            requeue = true;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Normal Agt Requeue. UCE_IND3_CF_PROGRESS_NEEDED and "
                                        "RedirectingParty NOT set");
        }
        UceRWcontext->setStatusIndication2(kDfInd2NoProgress);
    }
    else if (sSvcDnUri rcf; CstaGetRCFtarget(destination.m_number.m_numInfo.m_number, rcf))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: FRN5440 ONS Agent deflect criteria to dialable RCF target %s",
                   rcf.m_dnUri);
        // The number asked for is kept as originally called before the new destination is replaced
        // by its forwarding target.
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, destination.m_number, nullptr, false);
        XLA::XlaTransReplyMsg rcfReply{};
        sUceDisplayInfo rcfDisplay;
        rcfDisplay.init();
        // The target is translated into a reply and a display of its own, so the reply of the
        // destination check stays as it was for the throwback below.
        CstaTranslateDNForFQN(rcf.m_dnUri, rcfReply, rcfDisplay, false, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, rcfDisplay.m_number, nullptr, false);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Translated RCF target %s", dfRoleText(CSTA_NEW_DESTINATION).c_str());
    }
    else
    {
        // The ordinary case, and the only one of the four that sets the progress indication.
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Setting UCE_IND3_CF_PROGRESS_NEEDED for Deflect in Alerting");
        UceRWcontext->setStatusIndication3(kDfInd3CfProgressNeeded);
    }

    // The kind of deflect is taken once: a deflect of the user's number to
    // itself turns the record plain below and still goes to the inbound
    // one-number service, marked as a deflect back to the number.
    const bool onsOndDeflect = remote.isOnsOnd != 0;
    if (onsOndDeflect)
    {
        // A deflect to one of the ONS's own devices.
        if (destDn == std::string(remote.getDest()))
        {
            const sOndGenericAddressElement& bOnd = side->m_device[CSTA_B_PARTY].OND;
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaProcessDeflect: DeflectedTo Party ONS=OND=%s, Deflecting ONS=%s, Deflecting OND ondBPartyNum=%s",
                       std::string(remote.getOnd(false)).c_str(), dfRoleText(CSTA_B_PARTY).c_str(), dfOndText(bOnd).c_str());
            // Refused when the call is already at the desk: with user number 2001, a deflect to
            // OND 2001 fails if B has no OND or has 2001, but passes if B is ringing on another
            // device.
            if (bOnd.isNull() || dfOndText(bOnd) == std::string(remote.getDest()))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Rejecting Deflect from same ONS to same OND.  DeflectedTo "
                                            "Party OND=%s is OND, Deflecting ONS=%s,",
                           std::string(remote.getOnd(false)).c_str(), dfRoleText(CSTA_B_PARTY).c_str());
                if (responseRequired)
                    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination");
                return CSTA_NO_STATE_CHANGE;
            }
            // The order counts: the record is made plain, the associated device is cleared, and
            // only then may dfKeepAgentOnDesk set a new one, which a later clearing would wipe
            // out.
            remote.moveOndToDest();
            CstaClearUCEAssociatedDevice(1);
            side->m_flags2 |= kDfOwnOndDeflect;
            if (side->m_flags2 & kDfYrvoHuntRing)
                dfKeepAgentOnDesk(assoc, std::string(remote.getDest()));
        }
        else
            side->m_flags2 &= ~kDfOwnOndDeflect;
        // The inbound one-number service carries out a deflect to one of
        // the user's devices, or back to the user's number.
        if (!CstaProcessDeflectWithOnd(distributor, destination, request, reply, ondIsHome, responseRequired))
        {
            // As after a failed check, the new destination of a ring transfer is put back; without
            // one the role stays as it is.
            if (!saved.dnUriIsNull())
                side->m_device[CSTA_NEW_DESTINATION] = saved;
            return CSTA_NO_STATE_CHANGE;
        }
        // The deflect is in the hands of the one-number service, so the release, the throwback and
        // the redirecting data below are not used for it.
        return dfCommonEnd(*side, saved, responseRequired);
    }

    // A plain destination.
    CstaUnsetYrvoFlagsForHuntAgt();
    // A requeue skips both the throwback and the redirecting data, so the pilot gets the call with
    // the redirecting party it had.
    if (requeue)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Requeue. Call getting back to Pilot. RedirectingParty not updated");
    else
    {
        // After a failed throwback the same deflect is processed again; this test keeps it from
        // starting another one and going round in a loop.
        if (svcUtility::isCFTFailure())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: We are re-processing the deflect after a throwback failure. "
                                        "Do not attempt throwback again.");
        else
        {
            // The throwback is checked for the B party, the side that gives the call away, not for
            // the destination.
            sUceGenericAddressElement deflecting;
            deflecting.init();
            deflecting.set(dfRoleText(CSTA_B_PARTY));
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Throwback. Checking for throwback for %s",
                       dfRoleText(CSTA_B_PARTY).c_str());
            if (sipqUtil::executeThrowbackForCSTADeflect(reply, distributor, deflecting))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Initiating throwback, raising setup and moving to "
                                            "WaitThrowbackResp state.");
                if (!dfRaiseEvent(d, EvUCESetupCommon, 2, side->m_consumedSetupRef))
                    CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflect: the SETUP of the throwback could not be raised.");
                // Leaves before any release is built: the deflect flags, the called party and the
                // response are all untouched at this point, and the call waits in the new state.
                return kDfWaitThrowbackResp;
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: No throwback attempted.");
        }
        // Under the one-number service the call is redirected from the
        // redirecting data it had at the service's first offer.
        if (onsB && !CstaRestoreRedirInfoForONS())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: no redirecting information of the one-number service.");
        cMsgSubDn redirecting{};
        // For a hunt-group call the redirecting party is the number originally called, not the
        // agent's. A return to the pilot without binding is the exception and names the B party.
        if ((side->m_flags & CSTA_MLHG_CALL) && svcUtility::CheckForMLHGAgent(dfRoleText(CSTA_B_PARTY).c_str()) &&
            !restoreRedirecting)
            redirecting.setDn(side->m_device[CSTA_ORIG_CALLED].deviceID.getDn());
        else
        {
            redirecting.setDn(side->m_device[CSTA_B_PARTY].deviceID.getDn());
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: RedirectingParty set to %s, with reason=%d",
                       std::string(redirecting.getDn()).c_str(), kDfRedirectReasonDeflect);
        }
        svcUtility::setRedirInfoForSubs(redirecting, kDfRedirectReasonDeflect, false);
    }
    if (requeue || restoreRedirecting)
    {
        // Raised for the hunt-group model before the release goes out. A failure is only logged,
        // and the deflect continues.
        if (!dfRaiseEvent(d, EvUCECstaInfo, kDfHuntGroup, kDfRequeueInfo))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflect: the requeue information could not be raised.");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflect: Raising CSTAINFO for CSTA requeue to pilot");
    }
    const std::string dest(remote.getDest());
    setup->m_calledParty.init();
    // The called party in the buffered setup and the redirection number of the release are both
    // set from this one text, so the two agree.
    setup->m_calledParty.set(dest);
    CstaSetDeflectFwdFields(distributor);

    // The RELEASE carries the new destination as its redirection number; the
    // associator releases the ringing leg and routes the call on.
    cUceRelease release;
    // Each field filled below has its presence bit here; the redirection number's bit sits in the
    // first extension word.
    release.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE | UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    release.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
    release.m_smType = UCE_NO_SM;
    // Reason 10 with cause 19 sets this release apart from a clear, which goes out with reason 14
    // and normally cause 16.
    release.m_internalReleaseReason = kDfReleaseReason;
    release.m_causeValue = kDfCauseNoAnswer;
    release.m_redirectionNumber.init();
    release.m_redirectionNumber.set(dest);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaProcessDeflect: Raising ReleaseReqS on distributor.");
    // The associator takes the RELEASE from the call's buffered release; the
    // request event carries nothing of it.
    if (!CstaRaiseReleaseOnAssociator(release, distributor, "CstaProcessDeflect", false))
    {
        // The flags, the setup's do-not-forward value and the initiated services are still
        // unchanged here, because they follow only after a successful raise.
        if (responseRequired)
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    // From here on the release request is out, and the marks record a forward in progress.
    CstaSetInBothContexts(CSTA_DEFLECT);
    side->m_flags |= CSTA_FORWARD_IN_PROGRESS;
    CstaPrintContextFlags();
    side->m_forwardType = kDfCauseRedirected;
    // The value and its presence bit go together, so the routed call does not carry a
    // do-not-forward request from the earlier leg.
    setup->m_bDoNotForward = 0;
    clearParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    // A plain destination has no one-number device, so the OND in the setup and the associated
    // device of the ringing leg are both removed.
    clearCalledOndAddress(setup);
    CstaClearUCEAssociatedDevice(1);
    // The blind-transfer parameter is taken out only for a second call that allows it, and only
    // when the setup has it.
    if ((side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side->m_flags & CSTA_SECOND_CALL) &&
        (side->m_flags2 & kDfBtClearable) && hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND))
        clearParam(*setup, UCE_MSGPARAM_EXT1_BT_IND);
    // A return to the pilot passes the hunt-group model along with the B model; a diversion
    // elsewhere passes the B model alone.
    if (requeue || restoreRedirecting)
        d->stop_initiated_services(1, static_cast<int>(std::size(kDfKeptRequeue)), kDfKeptRequeue);
    else
    {
        d->stop_initiated_services(1, CSTA_B_MODEL_ID);
        // The call had already been delivered to this party, so the destination number in the call
        // record is emptied before the call is routed on.
        if (side->m_currentState == CSTA_DELIVERED)
            UceRWcontext->getCDR().setDestDN("");
    }

    return dfCommonEnd(*side, saved, responseRequired);
}
