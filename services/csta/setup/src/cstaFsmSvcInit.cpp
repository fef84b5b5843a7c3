// Handlers of the A side's ServiceInitiated state.
#include <array>
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallData.h"
#include "CstaStrFunctions.h"
#include "CstaConvert.h"
#include "CstaEventBuilder.h"
#include "CstaYrvo.h"
#include "CstaTimers.h"
#include "CstaShared.h"
#include "CstaProcessing.h"
#include "CstaOnsTable.h"
#include "CstaFqn.h"
#include "CstaClearConnection.h"
#include "CstaCallInfo.h"
#include "CstaCallId.h"
#include "CstaCallMedia.h"
#include "CstaMlhg.h"
#include "CstaCause.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaSetupStates.h"
#include "CstaTransferResponse.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaCallPickup.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "SvcCmsUtility.h"
#include "UceAnswer.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "XlaTranslate.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
// Drives the calling side while its call is only initiated: each event handler returns the next
// state, or CSTA_NO_STATE_CHANGE to stay. The handlers share the side data behind g_pCstaSvcCtx
// and mostly the call context UceRWcontext, and they leave at once when something they need is
// absent. The setup handler fills the device roles, reports ORIGINATED where the flags allow it
// and moves the call on; the others serve requests, the answer, conference information, routing,
// time-outs and information records. CSTA_ACTIVE and m_currentCstaCause must be written before an
// event object is built, because the constructors are not given them.
constexpr const char* kSrc = "cstaFsmSvcInit";

constexpr int32_t k3pccCallType = 2;
constexpr int32_t kNetworkWidePickup = 1;
constexpr int32_t kMonitoringNone = 0;
constexpr int32_t kMonitoringBargeIn = 3;
constexpr int32_t kCauseBargeIn = 101;
constexpr int32_t kRequestInit = 0;
constexpr int32_t kRequestJoinCall = 29;
constexpr int32_t kSilmStartJoinCall = 2;
// Bit 44 of m_flags, set when an intercept meets a hunt-group call. The ull suffix is needed
// because a plain int is too narrow for a shift by 44.
constexpr uint64_t kInterceptToMlhg = 1ull << 44;

// The parties as the outgoing half call sees them.
void updateParties(sCstaaPcSpecificData& side)
{
    // Call side 0 supplies the calling role and side 1 the B party. B has to be complete, display
    // included, before the copies below take their value from it.
    CstaSetDeviceInfoFromSide(CSTA_CALLING, 0);
    CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
    CstaInitDisplayForOrigDialedDigits(CSTA_B_PARTY);
    // With CSTA_RCF_CALL set, the originally called role keeps its earlier value and may therefore
    // differ from B. updateDisplays makes the same exception, and the two have to stay in step.
    if (!(side.m_flags & CSTA_RCF_CALL))
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaASvcInitSetup: MLHG Call -- CSTA_ROUTING_DEVICE is updated to CSTA_B_PARTY including Display Infor");
    }
}

// The called party's display as the calling side sees it (the called
// party's internal display is kept under call side 1) goes into the roles
// that name the called party.
void updateDisplays(sCstaaPcSpecificData& side)
{
    sUceDisplayInfo internal;
    internal.init();
    // A zero result means there is no internal display for side 1. The roles then keep the
    // displays they have, as they do when the formatting below fails.
    if (!UceRWcontext || UceRWcontext->getInternalDisplay(internal, 1) == 0)
        return;
    sCisDisplayInfo formatted{};
    if (!svcUtility::getFormattedDisplay(internal, true, 0, true, formatted))
        return;
    if (!(side.m_flags & CSTA_RCF_CALL))
        side.m_device[CSTA_ORIG_CALLED].m_display = formatted;
    side.m_device[CSTA_B_PARTY].m_display = formatted;
    if (side.m_flags & CSTA_MLHG_CALL)
        side.m_device[CSTA_ROUTING_DEVICE].m_display = formatted;
}

// Makes the A party active and stores the cause, then builds and sends the event. A failed send is
// logged and returned, but both callers go on with the call regardless.
bool sendOriginated(sCstaaPcSpecificData& side, int32_t cause)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    side.m_currentCstaCause = cause;
    cCstaEvtOriginated originated(0);
    const bool sent = originated.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitSetup: ORIGINATED not sent.");
    return sent;
}

// Maps the monitoring type to a service model and starts it on this distributor. A type without a
// model ends here without a trace. The join request goes out only after start_service has returned
// 0, since there is no started service to receive it otherwise. No failure here stops the call
// setup.
void startSilentMonitoring(sCstaaPcSpecificData& side, UceDistributor* d)
{
    int32_t model = 0;
    if (!CstaGetSilmModelID(side.m_monitoringType, d, model))
        return;
    if (d->start_service(model) == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: %s started by CSTA.", CstaSilmModelIDToStr(model));
        CstaSendReqToSILM(d, kSilmStartJoinCall);
    }
    else
        CSTA_FAIL(CSTA_LVL_WARN, "CstaASvcInitSetup: %s cannot be started.", CstaSilmModelIDToStr(model));
}

// Setup of a call whose 3PCC type is 2. At a PIC other than 2 it only adjusts the setup and the A
// party and stays in the state. At PIC 2 it fills the roles, reports ORIGINATED where allowed,
// acknowledges the request and moves on.
int thirdPartyCallSetup(cUceSetup& setup, sCstaaPcSpecificData& side, UceDistributor* d, uceModelID_t pic)
{
    // Comes before the PIC test, so that monitoring is requested on both paths.
    startSilentMonitoring(side, d);
    if (pic != 2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: PIC=AS.");
        setup.m_callingParty.m_address.m_e164.m_natureOfAddress = 0;
        CstaSetDeviceInfoFromSide(CSTA_A_PARTY, 0);
        // The bit is taken out of the setup so that the called side does not answer by itself. The
        // mask leaves the other indicator bits as they were.
        if (setup.m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER)
        {
            setup.m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Reset Autoanswer for B-side uagate=0x%x",
                       setup.m_3pccIndicator);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    updateParties(side);
    if (!CstaSaveIntercomTypeInCtxt())
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: 3PCC call at OTS. This is not an Intercom call");
    const bool pickup = (side.m_flags & CSTA_DIRECTEDPICKUPCALL) != 0;
    // Monitoring type 3 alone is not enough: without the 3PCC element in the setup, the call
    // counts as another kind of monitoring and its ORIGINATED is held back.
    const bool bargeIn =
        side.m_monitoringType == kMonitoringBargeIn && hasParam(setup, UCE_MSGPARAM_EXT3_3PCC_ELEMENT);
    // A directed pick-up keeps every ORIGINATED back, a barge-in's too.
    if (!pickup && (side.m_monitoringType == kMonitoringNone || bargeIn))
    {
        // Without an OND the A party may be working on a line of a keyset. The prime number of
        // side 0 then becomes the key of both the calling and the A role, and this must happen
        // before ORIGINATED is built. A missing or empty prime number leaves the keys alone.
        if (side.m_device[CSTA_A_PARTY].OND.isNull())
        {
            char prime[32] = {};
            if (UceRWcontext->getPrimeDn(prime, sizeof prime, 0) != 0 && prime[0] != '\0')
            {
                const std::string line(side.m_device[CSTA_A_PARTY].deviceID.getDn());
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Keyset operation primeNum=%s, lineNum=%s.", prime,
                           line.c_str());
                CstaSetKeyId(CSTA_CALLING, prime);
                CstaSetKeyId(CSTA_A_PARTY, prime);
            }
        }
        // A barge-in reports cause 101 and an unmonitored call cause 0.
        sendOriginated(side, side.m_monitoringType == kMonitoringBargeIn ? kCauseBargeIn : 0);
        // Resets the stored cause, so that the 101 of a barge-in does not carry over into a later
        // event.
        side.m_currentCstaCause = 0;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: PIC=OTS.");
    updateDisplays(side);
    // Requests 0 and 29 get no acknowledgement at this point; another request value is confirmed
    // here, after the roles and displays are in place.
    if (side.m_request != kRequestInit && side.m_request != kRequestJoinCall)
        CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL);
    UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup));
    // A directed pick-up has reported no ORIGINATED, so the side must not enter the originated
    // state yet.
    return pickup ? CSTA_NO_STATE_CHANGE : CSTA_A_ORIGINATED;
}
}  // namespace

// Sorts the setup in a fixed order: encryption mark, network-wide pick-up, intercept or recall,
// third-party call, and last the ordinary call. The order matters because the early cases return
// before the roles are touched, and the ordinary path relies on the special ones having been taken
// out.
int CstaASvcInitSetup(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup.");
    cUceSetup* setup = nullptr;
    // The return code is not used here; the pointer, preset to null, decides whether there is a
    // setup to work on.
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitSetup: Setup NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The mark is written both ways on every pass, so a setup without the parameter removes an
    // encryption mark left by an earlier message.
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    uceModelID_t pic = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(pic, picEvent);
    const int32_t callType = UceRWcontext->get3pccCallType();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: PIC=%d, 3PCC callType=%d.", pic, callType);
    // Nothing is reported and no role is filled for this pick-up. The side stays where it is until
    // the answer arrives.
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_SPICK_SET) && setup->m_callPickupKind == kNetworkWidePickup)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSvcInitSetup: This is a Network Wide Call Pickup, wait for Answer");
        return CSTA_NO_STATE_CHANGE;
    }
    // The value counts only if UCE_MSGPARAM_EXT1_BT_IND marks that part of the setup as present,
    // which is why the test below checks the parameter first.
    const int32_t secondCall = setup->m_bt.m_ctSecondCallType;
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND) &&
        (secondCall == CSTA_SECOND_CALL_INTERCEPT || secondCall == CSTA_SECOND_CALL_RECALL || secondCall == CSTA_SECOND_CALL_PARK_RECALL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: %s in progress.",
                   secondCall == CSTA_SECOND_CALL_INTERCEPT ? "Route to intercept" : "Recall");
        // An intercept, recall or park recall outside a hunt group goes straight to
        // CSTA_TERMINATING. For a hunt-group call the side goes to CSTA_A_ORIGINATED instead, and
        // an intercept also sets bit 44. No ORIGINATED is sent from this handler in either case.
        if (!(side->m_flags & CSTA_MLHG_CALL))
            return CSTA_TERMINATING;
        if (secondCall == CSTA_SECOND_CALL_INTERCEPT)
        {
            side->m_flags |= kInterceptToMlhg;
            CstaPrintContextFlags();
        }
        return CSTA_A_ORIGINATED;
    }
    // Has to come before the PIC test below, because a third-party call has work to do at other
    // PICs too.
    if (callType == k3pccCallType)
        return thirdPartyCallSetup(*setup, *side, d, pic);

    if (pic != 2)
        return CSTA_NO_STATE_CHANGE;
    updateParties(*side);
    // Second pass of a transfer to voicemail. The first pass, further down, changes the setup and
    // sets this flag; the next setup then ends up here. The test must come before the one for
    // CSTA_TRANSFERTOVM, which is still set by then and would have the setup modified again.
    if (side->m_flags & CSTA_TRANSFERTOVM_IN_PROGRESS)
    {
        // A nonzero result from stop_service is only logged; the side terminates either way.
        if (d->stop_service(CSTA_B_MODEL_ID) != 0)
            CSTA_FAIL(CSTA_LVL_WARN, "CstaASvcInitSetup: CSTA-B failed to terminate (transfer to voicemail).");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: CSTA-B terminated (transfer to voicemail).");
        return CSTA_TERMINATING;
    }
    if (side->m_flags & CSTA_TRANSFERTOVM)
    {
        // On success the side waits for a routing response to the changed setup. On failure the
        // call is not dropped: it falls through and is treated as an ordinary call to the B party.
        if (CstaSSTmodifySetupTransferToVM(setup, d))
        {
            // One change at a time, each traced with the flag words.
            side->m_flags |= CSTA_CONSUME;
            CstaPrintContextFlags();
            side->m_flags |= CSTA_TRANSFERTOVM;
            CstaPrintContextFlags();
            side->m_flags |= CSTA_TRANSFERTOVM_IN_PROGRESS;
            CstaPrintContextFlags();
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaASvcInitSetup: Setup modified with voicemail parameters (transfer to voicemail).");
            return CSTA_WAITING_ROUTING_RESP;
        }
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitSetup: Unable to modify setup.");
    }
    int32_t cause = 0;
    // A callback overwrites the originally called role with B even when CSTA_RCF_CALL made
    // updateParties leave it alone. The cause is kept in a local variable until ORIGINATED is
    // sent.
    if (side->m_flags & CSTA_CALLBACK)
    {
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Callback flag set, set cause to callback.");
        cause = CSTA_CAUSE_CALLBACK_CALL;
    }
    if (!CstaSaveIntercomTypeInCtxt())
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Non-3pcc call at OTS. This is not an Intercom call");
    // ORIGINATED is held back during a blind transfer, a directed pick-up, a seamless handover or
    // any monitoring. Of these only the pick-up also holds back the state: a blind transfer, for
    // example, sends nothing here but still returns CSTA_A_ORIGINATED.
    if (!(side->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_DIRECTEDPICKUPCALL)) &&
        !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) && side->m_monitoringType == kMonitoringNone)
    {
        // A one-number device keeps no key of the caller's keyset.
        CstaSetKeyIdFromUceContext(CSTA_CALLING, 0);
        sendOriginated(*side, cause);
    }
    // The formatted display is written after ORIGINATED has gone out, so it can show only in later
    // messages.
    updateDisplays(*side);
    return (side->m_flags & CSTA_DIRECTEDPICKUPCALL) ? CSTA_NO_STATE_CHANGE : CSTA_A_ORIGINATED;
}

// ---------------------------------------------------------------------------
// Requests, answer, multi-way call information, routing response, time-out
// and media-server requests while the service is initiated.

namespace
{
constexpr int32_t kSiCauseCleared = 3;
constexpr int32_t kSiCauseCallBack = 41;
constexpr int32_t kSiCauseOriginated = 1;
constexpr int32_t kSiCauseBusy = 15;
constexpr int32_t kSiReleaseRejected = 21;
constexpr int32_t kSiReleaseNormal = 16;
constexpr int32_t kSiReleaseNoAnswer = 19;
constexpr int32_t kSi3pccCsta = 2;
// Ten seconds for the device to confirm a remote answer. When they run out, CstaASvcInitTimeout
// takes over.
constexpr unsigned kSiAnswerSupervisionMs = 10000;
constexpr int32_t kSiMwciSipNotifyEventResp = 112;
// Byte position in sUceMWCInfo of the result of a remote answer: nonzero for done, zero for
// refused. It has to follow the layout of that structure.
constexpr size_t kSiTalkDoneOffset = 1012;
constexpr uint64_t kSiMakeCallToOwnDn = CSTA_SAME_CALLING_CALLED;  // first flag word bit 59
// Byte position of the intercept number in the data of a media-server event.
constexpr size_t kSiInterceptOffset = 32;
constexpr int32_t kSiInterceptBlocked = 302;
constexpr int32_t kSiInterceptVacant = 303;
constexpr int32_t kSiInterceptNotRegistered = 319;

// Bit 0 of m_allowEvent says that a remote answer is possible. The answer, the notify response and
// the time-out each close it by writing 0 when they reply to the application, so whichever comes
// first replies and the later ones find it closed.
bool siTalkAllowed() { return g_pCstaSvcCommonCtx && (g_pCstaSvcCommonCtx->m_allowEvent & 1); }

// Returns the element as its FQN or URI form, or as its DN form. The buffer holds 128 characters
// and a terminator and starts zeroed, so a getter that writes nothing yields an empty string.
std::string siOnd(const sOndGenericAddressElement& ond, bool fqn)
{
    char text[129] = {};
    if (fqn)
        ond.getFQNorURI(text, sizeof text);
    else
        ond.getDnUri(text, sizeof text);
    return text;
}
}  // namespace

// Serves clear-connection and answer-call and refuses other requests with a negative response. The
// state stays the same on every path.
int CstaASvcInitRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    const int32_t request = CstaGetCurrentRequest();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRequest.");
    if (request == CSTA_REQ_CLEARCONNECTION)
    {
        // A callback or a call of 3PCC type 2 is released as rejected, with cause 21; other calls
        // are released normally, with cause 16.
        const bool rejected = (side->m_flags & CSTA_CALLBACK) || UceRWcontext->get3pccCallType() == kSi3pccCsta;
        // The application hears "accepted" only when the release is on its way.
        if (!CstaProcessClearConnection(event, distributor, rejected ? kSiReleaseRejected : kSiReleaseNormal))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kSiCauseCleared);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRequest: Accepted CSTA request=%d.", request);
        return CSTA_NO_STATE_CHANGE;
    }
    if (request == CSTA_REQ_ANSWERCALL)
    {
        if (!siTalkAllowed())
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
            return CSTA_NO_STATE_CHANGE;
        }
        // Twifi has to stop before the device is asked to answer, because its expiry would release
        // the very call being answered.
        if (side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO)
        {
            CstaStopTimer();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRequest: Callback recall to YRVO -- Start to process AnswerCall "
                                        "request. So stop Twifi timer");
        }
        CstaProcessAnswerAllowEvent(distributor, 0);
        // No positive response is sent here. The application gets its reply later, from the
        // answer, the notify response or this timer's expiry. If the timer cannot be created, the
        // request stays open and only the log shows it.
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, kSiAnswerSupervisionMs) == 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRequest: AnswerCall request Timer for callback recall started.");
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitRequest: Failed to start AnswerCall request Timer for callback recall");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitRequest: Rejected CSTA request=%d.", request);
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    return CSTA_NO_STATE_CHANGE;
}

// Takes the encryption mark, contact data and address from the answer, completes a pending remote
// answer and updates the one-number device that answered. It does not change the state.
int CstaASvcInitAnswer(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    // Zeroed first, because it is passed on below even when the answer carries no subaddress.
    cMsgHostAddressPort address{};
    if (hasParam(*answer, UCE_MSGPARAM_CONNECTED_PARTY_SUBADDRESS))
        address = answer->m_connectedPartySubaddress;
    if (hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        // Clearing the field and copying at most its size less one keeps the text terminated. A
        // longer value is cut, and a shorter one leaves no remains of an earlier one.
        std::memset(side->m_epidFromContactHdr, 0, sizeof side->m_epidFromContactHdr);
        std::memcpy(side->m_epidFromContactHdr, epid, strnlen(epid, sizeof side->m_epidFromContactHdr - 1));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitAnswer: UCE m_epidFromContactHeader is %s", side->m_epidFromContactHdr);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitAnswer: UCE m_epidFromContactHeader is NULL");
    // Both conditions are needed: the request must be an answer-call and its reply still open.
    // Clearing m_allowEvent makes a late notify response pass unnoticed, and stopping the timer
    // prevents a negative reply after the positive one.
    if (side->m_request == CSTA_REQ_ANSWERCALL && siTalkAllowed())
    {
        // The device answered while the remote answer was pending.
        g_pCstaSvcCommonCtx->m_allowEvent = 0;
        CstaSendPosAckResponseMsg(kSiCauseCallBack);
        CstaStopTimer();
    }
    const sOndGenericAddressElement& ond = side->m_device[CSTA_A_PARTY].OND;
    // An empty FQN means there is no one-number device to update. Otherwise the FQN form selects
    // the entry that gets the new address, while the DN form is used for the assignment.
    if (ond.m_ondFQN[0] != '\0')
    {
        CstaUpdateOndPortIPinSSAL(siOnd(ond, true).c_str(), address);
        CstaAssignONDCItoOND(siOnd(ond, false).c_str());
        // With the recall answered, both the timer and the flag must go. If the flag stayed, a
        // later time-out would be taken for Twifi and release the answered call.
        if (side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO)
        {
            CstaStopTimer();
            side->m_flags2 &= ~CSTA2_CALLBACK_RECALL_START_YRVO;
            CstaPrintContextFlags();
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitAnswer: Callback recall answered by the originator --Clear "
                                        "CSTA2_CALLBACK_RECALL_START_YRVO");
        }
    }
    return CSTA_NO_STATE_CHANGE;
}

// Handles two matters: the call joining or being bridged into a conference, and the response to a
// remote answer request. Other information types leave the side unchanged.
int CstaASvcInitMWCInfoA(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitMWCInfoA.");
    // The structure is more than 1012 bytes long and is kept in static storage, shared by
    // successive calls. It can still hold the previous event's data, so it must not be read unless
    // CstaGetMWCInfoData has returned CSTA_GET_OK.
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitMWCInfoA: Failure=%d retrieving MWCInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType == UCE_MWCI_NOTIFY_OK || info.m_multiWayCallInfoType == UCE_MWCI_BRIDGE)
    {
        // Both types end in the same conference step below; only UCE_MWCI_NOTIFY_OK first reports
        // the side's own connection as cleared. That event goes out before the conference data is
        // processed. Failures are logged and do not stop the sequence.
        if (info.m_multiWayCallInfoType == UCE_MWCI_NOTIFY_OK)
        {
            // The call joined a conference: its own connection is cleared.
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
            side->m_currentCstaCause = kSiCauseCleared;
            cCstaEvtConnectionCleared cleared(0, side->m_localSide);
            if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitMWCInfoA: CONNECTIONCLEARED not sent.");
            if (!CstaProcessMWCInfo(UCE_MWCI_NOTIFY_OK, 0, 0, &info))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitMWCInfoA: Failed processing MWCI_NOTIFY_OK.");
        }
        else if (!CstaProcessMWCInfo(UCE_MWCI_BRIDGE, 0, 0, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitMWCInfoA: Failed processing MWCI_BRIDGE.");
        // The conference's events; the side follows the conference.
        return CstaSendConfEventsIfNeeded(info, static_cast<UceDistributor*>(distributor), false) ? CSTA_CONFERENCING
                                                                                                 : CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType != kSiMwciSipNotifyEventResp)
        return CSTA_NO_STATE_CHANGE;
    // A closed bit means the reply has already been given, so this late response is dropped
    // without a second one.
    if (!siTalkAllowed())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitMWCInfoA: m_allowEvent is set to UCE_SIP_EVENT_NONE which means the "
                                    "callback originator already answered the call");
        return CSTA_NO_STATE_CHANGE;
    }
    // The pending answer is closed before the result is looked at, so neither the time-out nor a
    // following answer can reply again.
    CstaStopTimer();
    g_pCstaSvcCommonCtx->m_allowEvent = 0;
    // A nonzero byte confirms the remote answer with cause 41. Zero means the device refused, and
    // the application gets the negative response below.
    if (reinterpret_cast<const uint8_t*>(&info)[kSiTalkDoneOffset] != 0)
    {
        CstaSendPosAckResponseMsg(kSiCauseCallBack);
        return CSTA_NO_STATE_CHANGE;
    }
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    const sOndGenericAddressElement& ond = side->m_device[CSTA_A_PARTY].OND;
    // The recall is still waiting for its originator after the refusal, so the timer stopped above
    // is started again. Without it nothing would end the wait. A null OND gives no number to start
    // it for.
    if ((side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO) && !ond.isNull())
    {
        sSvcDn mobile;
        // At most 15 characters are handed to the timer: a name of 18 characters, for example,
        // loses its last three.
        const std::string fqn = siOnd(ond, true).substr(0, 15);
        std::memcpy(mobile.m_dn, fqn.data(), fqn.size());
        if (CstaYrvoStartWiFiTimer(&mobile))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitMWCInfoA: Callback recall to YRVO--AnswerCall request failed. "
                                        "Re-Started Twifi timer");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitMWCInfoA: Callback recall to YRVO--AnswerCall request failed but "
                                        "could not start Twifi");
    }
    return CSTA_NO_STATE_CHANGE;
}

// Stops a third-party call in which a device would call itself: the application sees ORIGINATED,
// then FAILED, and the call is released. A call of another type or to another device proceeds with
// its state unchanged.
int CstaASvcInitRoutingResponse(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRoutingResponse.");
    cUceSetup* setup = nullptr;
    // Unlike in the setup handler, a missing setup does not end the work here; the encryption mark
    // simply keeps its value.
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
    {
        if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
            SetCallCharacteristics(CC_ENCRYPTEDCALL);
        else
            UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    }
    if (UceRWcontext->get3pccCallType() != kSi3pccCsta)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRoutingResponse: Non-3PCC call, allow call to proceed.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitRoutingResponse: 3PCC call, comparing calling and called device.");
    // An event of another class gives null here, and the call is left to proceed.
    const auto* callEvent = dynamic_cast<const UceCallEvent*>(d->get_current_event());
    if (!callEvent)
        return CSTA_NO_STATE_CHANGE;
    // The reply is copied from the raw event bytes into an object of its own type. The assertion
    // rejects at compile time a reply type larger than the event data, which the copy would
    // otherwise overrun.
    static XLA::XlaTransReplyMsg reply;
    static_assert(sizeof reply <= UCE_EVENT_DATA_SIZE);
    std::memcpy(static_cast<void*>(&reply), callEvent->get_data(), sizeof reply);
    // The length is bounded by the array, so a number that fills it without a terminator is still
    // read correctly.
    const std::string destination(reply.m_callInfo.m_destDn, strnlen(reply.m_callInfo.m_destDn, sizeof reply.m_callInfo.m_destDn));
    const std::string calling(side->m_device[CSTA_A_PARTY].getDnUri(false));
    // Only the first 128 characters decide. A difference after that still counts as the same
    // device.
    if (destination.substr(0, 128) != calling.substr(0, 128))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaASvcInitRoutingResponse: Different calling and called devices, allow call to proceed.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The application asked the device to call itself.
    CSTA_FAIL(CSTA_LVL_WARN, "CstaASvcInitRoutingResponse: Same calling and called device, terminating call");
    // The roles are filled before the events below are built. The originally called role comes
    // first and B is copied from it, the reverse of the order in updateParties.
    CstaSetDeviceInfoFromSide(CSTA_CALLING, 0);
    cMsgSubDn called{};
    called.setDn(destination);
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, called, nullptr, nullptr);
    CstaInitDisplayForOrigDialedDigits(CSTA_ORIG_CALLED);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ORIG_CALLED);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    // ORIGINATED with cause 1 comes first, so that the application knows of the call before it
    // hears that the call failed.
    side->m_currentCstaCause = kSiCauseOriginated;
    {
        cCstaEvtOriginated originated(0);
        if (!originated.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitRoutingResponse: ORIGINATED not sent.");
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    side->m_currentCstaCause = kSiCauseBusy;
    // FAILED goes out twice with cause 15, first with the connection state CONNECTED and then with
    // FAILED, each time from a new event object.
    for (const int32_t state : {static_cast<int32_t>(CSTA_STATE_CONNECTED), static_cast<int32_t>(CSTA_STATE_FAILED)})
    {
        cCstaEvtFailed failed(0);
        if (!failed.sendCstaEventMsg(state))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitRoutingResponse: FAILED not sent.");
    }
    // Both marks are set in one step and before the release starts, so the clearing that follows
    // already finds them.
    side->m_flags |= kSiMakeCallToOwnDn | CSTA_CONSUME;
    CstaPrintContextFlags();
    CstaProcessClearConnection(event, distributor, kSiReleaseNormal);
    return CSTA_RELEASING;
}

// Serves several timers and tells them apart by the side's data. With the callback-recall flag
// set, it was Twifi and the call is released with cause 19. Otherwise a pending remote answer gets
// its negative reply, and then a setup event is raised.
int CstaASvcInitTimeout(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    // The timer has run out, so its id is wiped before anything else and no longer names it in the
    // side data.
    std::memset(&side->m_timerId, 0, sizeof side->m_timerId);
    if (side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitTimeout: Callback recall to YRVO--Tyrvo timeout. Release current call "
                                    "and callback recall will be sent to DESK");
        CstaProcessClearConnection(event, distributor, kSiReleaseNoAnswer);
        return CSTA_NO_STATE_CHANGE;
    }
    // The same two conditions as in the answer handler. Closing the bit makes a notify response
    // that arrives after the time-out go unanswered.
    if (side->m_request == CSTA_REQ_ANSWERCALL && siTalkAllowed())
    {
        // The remote answer was not confirmed in time.
        g_pCstaSvcCommonCtx->m_allowEvent = 0;
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    }
    // Raises a setup event on the same distributor, so that call processing goes on without
    // waiting longer for routing. If no event can be had from the handle, this step is left out.
    UceEventHandle<UceCallEvent> handle;
    if (handle.get())
    {
        handle->set_event_id(EvUCESetupCommon);
        handle->set_owner_model_id(3);
        if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitTimeout: the routing SETUP could not be raised.");
    }
    CSTA_FAIL(CSTA_LVL_WARN, "CstaASvcInitTimeout: Outbound routing timer expired.");
    return CSTA_NO_STATE_CHANGE;
}

// Fills the called roles from the dialled digits, then turns the intercept number into a cause for
// FAILED: 303 gives 76, 319 gives 48 and 302 gives 18. Another number, such as 300, still updates
// the roles but sends no event.
int CstaAHandleMediaSrvrReq(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    // A null distributor also yields a null event, so the single test below covers both.
    const auto* callEvent = d ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
    if (!side || !callEvent)
        return CSTA_NO_STATE_CHANGE;
    int32_t intercept = 0;
    // Copied byte by byte because the position in the event data need not be aligned for a 32-bit
    // read.
    std::memcpy(&intercept, callEvent->get_data() + kSiInterceptOffset, sizeof intercept);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleMediaSrvrReq: Media server request interceptID=%d.", intercept);
    CstaInitDisplayForOrigDialedDigits(CSTA_ORIG_CALLED);
    const std::string dialled(side->m_origDialedDigits, strnlen(side->m_origDialedDigits, sizeof side->m_origDialedDigits));
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    // The translation supplies the number and names for the digits. The number goes into the
    // originally called role and from there into B, and only then are the two displays written, as
    // the copy would otherwise replace B's.
    CstaTranslateDNForFQN(dialled.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ORIG_CALLED);
    cMsgSubDn viewer{};
    viewer.setDn(std::string(side->m_device[CSTA_ORIG_CALLED].getDnUri(false)));
    sCisDisplayInfo formatted{};
    // If formatting fails, both roles keep the display they have from the steps above.
    if (svcUtility::getFormattedDisplay(&display, viewer, formatted, false))
    {
        side->m_device[CSTA_ORIG_CALLED].m_display = formatted;
        side->m_device[CSTA_B_PARTY].m_display = formatted;
    }
    // -1 stands for no failure to report. Zero could not serve, because the test below accepts
    // causes from 0 up.
    int32_t cause = -1;
    if (intercept == kSiInterceptVacant)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleMediaSrvrReq: Vacant code, number either deleted or random.");
        cause = 76;
    }
    else if (intercept == kSiInterceptNotRegistered)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleMediaSrvrReq: DN not registered.");
        cause = 48;
    }
    else if (intercept == kSiInterceptBlocked)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleMediaSrvrReq: DN is blocked.");
        cause = 18;
    }
    if (cause >= 0)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        side->m_currentCstaCause = cause;
        cCstaEvtFailed failed(0);
        if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHandleMediaSrvrReq: FAILED not sent.");
        side->m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
    }
    return CSTA_NO_STATE_CHANGE;
}

namespace
{
// Offsets in the CSTA information record.
constexpr size_t kSiInfoSilmType = 8;
constexpr size_t kSiInfoSilmCause = 12;
constexpr size_t kSiInfoValidation = 16;
constexpr size_t kSiInfoResponseCode = 20;
constexpr size_t kSiInfoMonitoring = 24;
constexpr int32_t kSiInfoCallBack = 8;
constexpr int32_t kSiInfoPickupSuccess = 9;
constexpr int32_t kSiInfoBroadcast = 24;
constexpr int32_t kSiSilmValidationCheck = 4;
constexpr int32_t kSiSilmCauseUndefined = 0;
constexpr int32_t kSiMonitoringBargeIn = 3;
constexpr int32_t kSiCauseSilmFailed = 6;
constexpr uint32_t kSiEventInfoBargeInInitiated = 0x80000000u;
// Position 8 is used again on purpose: what follows the head of the record depends on
// m_CstaInfoType. The same bytes hold the monitoring type in one record, the media action in
// another and the start of the pick-up data in a third.
constexpr size_t kSiInfoMediaAction = 8;
constexpr size_t kSiInfoMediaType = 28;
constexpr size_t kSiInfoMediaMode = 32;   // then the secure mark at 33
constexpr int32_t kSiMediaRenegotiated = 1;

// Reads a 32-bit value at a byte position without needing alignment. The caller must leave four
// bytes inside the record; the furthest read here starts at 28 and ends at byte 31.
int32_t siInfoInt(const sCstaInfoData& info, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&info) + offset, sizeof value);
    return value;
}

// The silent-monitoring join of this call failed: FAILED (cause 6), and
// the side releases.
int siSilmFailed(bool bargeIn)
{
    // Used without a test: CstaASvcInitCstaInfo has checked the pointer before it calls this.
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_currentCstaCause = kSiCauseSilmFailed;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    cCstaEvtFailed failed(0);
    // The special indication has to be set before sending. It lets the receiver tell a failed
    // barge-in from other failures that carry the same cause 6.
    if (bargeIn)
        failed.setEventInfo(kSiEventInfoBargeInInitiated);
    if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitInfo: FAILED not sent.");
    return CSTA_RELEASING;
}

// Hunt-group information: the call has become a hunt-group call. The
// transferring device leaves it to call management, which passes it to the
// partner call.
int siHuntGroup(sCstaaPcSpecificData& side, void* distributor)
{
    if (CstaGetDeviceId() == CSTA_DEVICE_D1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: CMS will send this CstaInfo to partner ctx.");
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaMLHGData data{};
    const int read = CstaGetMlhgInfo(data, distributor);
    if (read != CSTA_MLHG_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitInfo: Failure=%d retrieving MLHGInfoData.", read);
        return CSTA_NO_STATE_CHANGE;
    }
    switch (data.m_MLHGAction)
    {
    // Does what the queue actions do and also sets the device type. During a blind transfer it
    // marks both contexts, so the partner call learns of the hunt group too.
    case MLHG_ACTION_INIT:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: MLHG_ACTION_INIT.");
        side.m_deviceType = 1;
        side.m_flags |= CSTA_MLHG_CALL;
        CstaPrintContextFlags();
        if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
            CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
        // Copies in the opposite direction to updateParties: here the routing device is the source
        // and B takes its value.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        break;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: MLHG_ACTION_QUEUE.");
        side.m_flags |= CSTA_MLHG_CALL;
        CstaPrintContextFlags();
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        break;
    // These actions are known but change nothing in this state, so they are only traced. A value
    // outside the list is logged as an error, and the side stays as it is.
    case MLHG_ACTION_UNKNOWN:
    case MLHG_ACTION_HUNT:
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_DEQUEUE:
    case MLHG_ACTION_DEQUEUE_NONMLHG:
    case MLHG_ACTION_DEQUEUE_OND:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: MLHG Action = %s.", CstaMlhgActionToStr(data.m_MLHGAction));
        break;
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitInfo: Error retrieving MLHGInfo Data.");
        break;
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// Copies the record out of the event and acts on its type. A broadcast call moves to
// CSTA_A_ORIGINATED and a failed monitoring join to CSTA_RELEASING. Pick-up and callback records
// return what their own handlers decide, and the rest leave the state alone.
int CstaASvcInitCstaInfo(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    const auto* callEvent = d ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
    if (!side || !callEvent || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo.");
    static sCstaInfoData info;
    static_assert(sizeof info <= UCE_EVENT_DATA_SIZE);
    std::memcpy(&info, callEvent->get_data(), sizeof info);
    switch (info.m_CstaInfoType)
    {
    case CSTAINFO_TYPE_SILENT_MONITOR:
    {
        const int32_t type = siInfoInt(info, kSiInfoSilmType);
        const int32_t cause = siInfoInt(info, kSiInfoSilmCause);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: %s with cause=%s.", CstaSilmInfoTypeToStr(type),
                   CstaSilmCauseToStr(cause));
        if (type == SILMON_TYPE_SILMC_JOINCALL)
        {
            // Only the first join sets the monitoring type, taken from position 24; one already
            // set, such as 3, is kept. A nonzero type later makes the setup handler hold back
            // ORIGINATED, apart from the barge-in case of a third-party call.
            if (side->m_monitoringType == 0)
            {
                side->m_monitoringType = siInfoInt(info, kSiInfoMonitoring);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: SILM request %s from phone.",
                           CstaMonitoringTypeToStr(side->m_monitoringType));
            }
            return CSTA_NO_STATE_CHANGE;
        }
        if (type == kSiSilmValidationCheck)
        {
            // A value of 1 means the check passed and the call simply continues; anything else is
            // a failure.
            if (siInfoInt(info, kSiInfoValidation) == 1)
                return CSTA_NO_STATE_CHANGE;
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitInfo: Validation check failed");
            // Only a join request that is not a barge-in is refused here. The helper returns the
            // error category and fills in the text, and the refusal goes out before the FAILED
            // event.
            if (side->m_request == CSTA_REQ_JOINCALL && side->m_monitoringType != kSiMonitoringBargeIn)
            {
                char text[64] = {};
                const int32_t category = CstaGetErrorCodeFromSilm(siInfoInt(info, kSiInfoResponseCode), text);
                CstaSendNegAckResponseMsg(category, text);
            }
            return siSilmFailed(false);
        }
        // Of the failure records only this combination ends the call: a barge-in whose cause is
        // undefined. Others leave the state unchanged.
        if (type == SILMON_TYPE_FAILURE && cause == kSiSilmCauseUndefined && side->m_monitoringType == kSiMonitoringBargeIn)
        {
            const int next = siSilmFailed(true);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: Send failed event with a special indication during barge-in");
            return next;
        }
        return CSTA_NO_STATE_CHANGE;
    }
    case kSiInfoBroadcast:
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: BroadCast Call CstaInfo.");
        side->m_flags |= CSTA_BROADCAST_CALL;
        CstaPrintContextFlags();
        sUceDisplayInfo internal;
        internal.init();
        // Without an internal display for side 1, B and the originally called role stay as they
        // were, but ORIGINATED is still sent.
        if (UceRWcontext->getInternalDisplay(internal, 1) != 0)
        {
            // The receivers of a broadcast call are shown as one device.
            sCstaDeviceInfo& bParty = side->m_device[CSTA_B_PARTY];
            // B is wiped first, so nothing of an earlier device remains beside the common
            // identity. The number and name shown still come from side 1, and both have to be
            // marked as present.
            bParty.init();
            bParty.deviceID.setDn("BCC1");
            bParty.infoAvailability = 1;
            bParty.m_display.m_numInfo = internal.m_number.m_numInfo;
            bParty.m_display.m_nameInfo = internal.m_name;
            bParty.m_display.m_numberPresent = 1;
            bParty.m_display.m_namePresent = 1;
            CstaTraceDeviceInfoRole_(kSrc, __LINE__, CSTA_B_PARTY);
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
        }
        // The calling key is set before ORIGINATED is built, in the same order as for an ordinary
        // call in the setup handler.
        CstaSetKeyIdFromUceContext(CSTA_CALLING, 0);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        side->m_currentCstaCause = 0;
        cCstaEvtOriginated originated(0);
        if (!originated.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitInfo: ORIGINATED not sent.");
        return CSTA_A_ORIGINATED;
    }
    case kSiInfoPickupSuccess:
        // The pick-up data starts after the first 8 bytes of the record and is passed on as a
        // pointer into the static copy, not as a separate object.
        return CstaProcessCSTAInfoCPUSuccess(
            reinterpret_cast<const sCstaCPUSuccessData*>(reinterpret_cast<const uint8_t*>(&info) + 8), distributor);
    case kSiInfoCallBack:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: Process CstaInfo from CCS for manual callback activation");
        return CstaACallBackWaitForCCSResponseCstaInfo(event, distributor);
    case CSTAINFO_TYPE_MLHG: return siHuntGroup(*side, distributor);
    case CSTAINFO_TYPE_MEDIA_RENEGOTIATION:
        // Only action 1 changes the call's media. The two bytes at 32 and 33 are the mode and the
        // secure mark: bytes 2 and 1, for example, pass mode 2 and true.
        if (siInfoInt(info, kSiInfoMediaAction) == kSiMediaRenegotiated)
        {
            std::array<uint8_t, 2> media{};
            std::memcpy(media.data(), reinterpret_cast<const uint8_t*>(&info) + kSiInfoMediaMode, media.size());
            CstaCheckUpdateCallMedia(static_cast<uint32_t>(siInfoInt(info, kSiInfoMediaType)), media[0], media[1] != 0);
        }
        return CSTA_NO_STATE_CHANGE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitInfo: CstaInfoType=%s not handled in this state",
                   cmsSvcUtility::CstaInfoTypeToStr(info.m_CstaInfoType));
        return CSTA_NO_STATE_CHANGE;
    }
}
