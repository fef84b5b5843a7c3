// Conferencing (14): a side whose party takes part in a conference of the
// conference service, or in a barge-in conference of the monitoring
// interface. The conference service's multi-way call information becomes
// CSTA events for every participant and the answers to the application's
// conference requests; the requests a member may make; silent-monitoring
// and conference information.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaConferenceEvents.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaMessageAccess.h"
#include "CstaModels.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "CstaTransferStates.h"
#include "SsalConfData.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
// Handles the conferencing state for side A (0) and side B (1); the exported A and B handlers only
// add the side number to shared functions. A conference request goes out through
// conferencingRequest, which sets CSTA_CONFERENCE_REQ and starts a timer; conferencingMwcInfo then
// answers the application, or CstaConferencingTimeout refuses. CSTA_SCC_CONFERENCE marks a member
// of the conference service's conference, m_monitoringType a barge-in, and the two are released by
// different routes. Handlers return the next state or CSTA_NO_STATE_CHANGE, and keep everything
// between events in the block behind g_pCstaSvcCtx.
constexpr const char* kSrc = "cstaFsmConferencing";

constexpr int32_t kCnfCauseNormal = 2;
constexpr int32_t kCnfCauseCleared = 3;
constexpr int32_t kCnfCauseConference = 9;
constexpr int32_t kCnfCauseBargeIn = 36;
constexpr int32_t kCnfReleaseCause = 16;
constexpr int32_t kCnfConferenceService = 186;
constexpr unsigned kCnfConferenceWaitMs = 3000;
// This 4 is a reason in the conference service's denial; the 4 of the next constant is a value of
// m_monitoringType. They are equal by number only.
constexpr int32_t kCnfDenialMemberLimit = 4;
constexpr int32_t kCnfMonitoringApiBargeIn = 4;
constexpr int32_t kCnfCharacteristicIntrusion = 8;
constexpr int32_t kCnfInfoConference = 31;
constexpr int32_t kCnfSilmCauseOutOfConference = 10;
constexpr uint64_t kCnfMediaChanged = 0x80000000000ull;  // MWC presence word at 16
constexpr uint64_t kCnfRevertToBasic = 0x2000;           // MWC presence word at 24
constexpr int32_t kCnfTpccHoldAnswer = 3;

// Sets first and clears last, so a bit named in both ends up cleared. Flags 0x5 with set 0x2 and
// clear 0x4 become 0x7 and then 0x3.
void cnfFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The same for the second flag word. The CSTA2_ bits belong to m_flags2 only; passed to cnfFlags
// they would change unrelated bits of m_flags.
void cnfFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// One event kind for every CSTA participant of the side's conference.
bool participantEvents(sCstaaPcSpecificData& side, int32_t event, int32_t mwciType, UceDistributor* d,
                       const char* handler, const char* what)
{
    SSAL::SsalList<SSAL::sParticipant> participants;
    // Fails in the same way, with false, when the participants cannot be read and when the events
    // cannot be sent. The hold case uses this to stay in its state, while the connection
    // information case ignores it because its answer has already gone out.
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(side.m_conferenceId), participants) !=
        SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving conference data from SSAL.", handler);
        return false;
    }
    const bool sent = CstaSendSccEventsToCtigate(event, participants, side.m_localSide, mwciType, false, d) != 0;
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed sending %s events.", handler, what);
    // Reached after success and failure alike, so the list is emptied in both cases.
    participants.clear();
    return sent;
}

// The partner party as this side shows it, refilled from the call.
// The partner party again from its call side, with its display as shown to
// this side (the partner side's internal display; this side's own is the
// own party's identity).
void refillPartner(sCstaaPcSpecificData& side)
{
    const int32_t partner = side.m_remoteParty;
    CstaSetDeviceInfoFromSide(partner, side.m_remoteSide);
    sUceDisplayInfo internal;
    internal.init();
    sCisDisplayInfo formatted{};
    // The display is replaced only if both the fetch and the formatting succeed; otherwise the one
    // obtained with the device information stays. The update for an empty DN comes last because it
    // has to see the final display.
    if (UceRWcontext && UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_remoteSide)) &&
        svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, formatted))
        side.m_device[partner].m_display = formatted;
    CstaUpdateDisplayForEmptyDn(partner);
}

// Callers set the ACTIVE role, the cause and any flags the event depends on before they call. A
// failed send is only logged, so their change of state goes ahead all the same.
void sendCallInformation(const sCstaaPcSpecificData& side, int32_t activeSide, const char* handler)
{
    cCstaEvtCallInformation information(activeSide, side.m_localSide);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CALLINFORMATION not sent.", handler);
}

// Handles the release of one conference member as seen by this side. A notice about somebody else
// is ignored. If it concerns the own party, the call either ends here, giving CSTA_IDLE, or goes
// on as an ordinary call between two parties, giving CSTA_HELD or CSTA_ESTABLISHED.
int releaseAck(sCstaaPcSpecificData& side, const sUceMWCInfo& info, const char* handler)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release ack coming from LCS.", handler);
    // Both addresses are cut to 128 characters before they are compared, so a longer tail on one
    // of them does not make them differ.
    const std::string own(side.m_device[side.m_localParty].getDnUri(false).substr(0, 128));
    // The member concerned: the address at offset 1166 of the information.
    cMsgDnUri concerned;
    // Read by byte offset and not by member name, so a change to the layout of sUceMWCInfo has to
    // be carried over here, and to the other offsets used in these handlers, by hand.
    std::memcpy(static_cast<void*>(&concerned), reinterpret_cast<const uint8_t*>(&info) + 1166, sizeof concerned);
    const std::string released(std::string(concerned.getDnUri()).substr(0, 128));
    if (own != released)
        return CSTA_NO_STATE_CHANGE;
    // Without this bit the own party leaves for good and connection cleared events are due. With
    // it the conference falls back to a basic call, handled after this block.
    if (!(info.m_existingMsgParametersExt3 & kCnfRevertToBasic))
    {
        SSAL::SsalList<SSAL::sParticipant> participants;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(side.m_conferenceId),
                                                                participants) == SSAL::SSAL_OK)
        {
            const bool sent =
                CstaSendSccEventsToCtigate(CSTA_EVENT_CONNECTIONCLEARED, participants, side.m_localSide, 0, false, nullptr) !=
                0;
            participants.clear();
            // If the events could not be sent, the side stays in the conferencing state instead of
            // going idle.
            if (!sent)
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed sending connection cleared events.", handler);
                return CSTA_NO_STATE_CHANGE;
            }
            return CSTA_IDLE;
        }
        CSTA_FAIL(CSTA_LVL_WARN, "%s: Failed retrieving conference data from SSAL.", handler);
        // With no participant list there is nobody else to report on, so the side clears its own
        // conference state and sends one event about itself. The ACTIVE role and the cause are set
        // before the event is built, and the side goes idle even if the sending fails.
        cnfFlags(side, 0, CSTA_SCC_CONFERENCE);
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        side.m_currentCstaCause = kCnfCauseCleared;
        cCstaEvtConnectionCleared cleared(side.m_localSide, side.m_localSide);
        if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", handler);
        return CSTA_IDLE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Revert to basic call, send call information event.", handler);
    // All three conference flags go together; with one left, later requests or notices would still
    // be handled as those of a member or of a waiting request.
    cnfFlags(side, 0, CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQ | CSTA_SCC_CONF_IN_PROGRESS);
    side.m_monitoringType = 0;
    // Done before the roles are set, since CSTA_CALLING may be taken from the partner.
    refillPartner(side);
    // Not zero means that the own party counts as the calling one in the basic call; zero makes it
    // the partner.
    const uint8_t ownIsCalling = *(reinterpret_cast<const uint8_t*>(&info) + 1124);
    CstaSetDeviceInfo(CSTA_CALLING, ownIsCalling ? side.m_localParty : side.m_remoteParty);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
    side.m_currentCstaCause = kCnfCauseNormal;
    if (info.m_existingMsgParametersExt2 & kCnfMediaChanged)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: add flowDirection information in callInformation event due to media change.",
                   handler);
        // Has to be set before the call information is sent, because the flag is what asks for the
        // flow direction in that event.
        cnfFlags2(side, CSTA2_SCC_MEMBER_MUTED);
    }
    sendCallInformation(side, side.m_localSide, handler);
    // Looks at the other side: side 0 asks whether B holds, side 1 whether A holds. If the partner
    // holds, the basic call resumes as held.
    const bool partnerHolds = side.m_localSide == 0 ? CstaIsBHolding() : CstaIsAHolding();
    return partnerHolds ? CSTA_HELD : CSTA_ESTABLISHED;
}

int conferencingMwcInfo(void* distributor, int32_t sideNo)
{
    const char* handler = sideNo == 0 ? "CstaAConferencingMWCInfoA" : "CstaBConferencingMWCInfoB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto* d = static_cast<UceDistributor*>(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, d);
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", handler, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    const bool member = (side.m_flags & CSTA_SCC_CONFERENCE) != 0;
    const int32_t type = info->m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_ADHOC_CONF_HOLD:
        if (!member)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: SIP initiated hold activated.", handler);
        // The holding state is entered only if the participants' events went out; otherwise the
        // side remains in conferencing.
        return participantEvents(side, CSTA_EVENT_HELD, 0, nullptr, handler, "held") ? CSTA_HOLDING
                                                                                      : CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_ADHOC_CONF_RELEASE_ACK:
        return member ? releaseAck(side, *info, handler) : CSTA_NO_STATE_CHANGE;
    // The conference did not come about, so what was prepared for it is undone: the flags in both
    // contexts, the waiting request and the reported call id, which returns to the saved one. The
    // side goes back to the state it had before.
    case UCE_MWCI_NOTIFY_NOT_OK:
        CstaUnsetInBothContexts(CSTA_SCC_CONF_IN_PROGRESS);
        CstaUnsetInBothContexts(CSTA_SCC_CONFERENCE);
        cnfFlags(side, 0, CSTA_CONFERENCE_REQ);
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_reportedCallId = side.m_savedReportedCallId;
        return side.m_previousState;
    case UCE_MWCI_NOTIFY_OK:
        CstaStopTimer();
        if (!CstaProcessMWCInfo(UCE_MWCI_NOTIFY_OK, sideNo, sideNo, info.get()))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error processing UCE_MWCI_NOTIFY_OK.", handler);
        // Runs even when the processing above failed, which is only logged.
        CstaSendConfEventsIfNeeded(*info, d, false);
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
    {
        // Only the side whose application asked may answer. On side 1 such a stray answer is
        // dropped silently, on side 0 with an error in the log.
        if (!(side.m_flags & CSTA_CONFERENCE_REQ))
        {
            if (sideNo == 0)
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: This LCS response should not have come to this party.", handler);
            return CSTA_NO_STATE_CHANGE;
        }
        CstaStopTimer();
        if (!CstaProcessMWCInfo(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, sideNo, sideNo, info.get()))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_ADHOC_CONF_REQ_ACCEPTED.", handler);
        SSAL::sConfData conference;
        if (SSAL::SsalConfDataModifier::getConfDataEntry(static_cast<uint32_t>(side.m_conferenceId), conference) !=
            SSAL::SSAL_OK)
        {
            // The request waits for this answer alone: it is refused rather
            // than left unanswered.
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving conference data from SSAL.", handler);
            // Dropped before the refusal, as CstaConferencingTimeout tests this flag and would
            // otherwise be able to refuse the same request again.
            cnfFlags(side, 0, CSTA_CONFERENCE_REQ);
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        if (g_pCstaSvcCommonCtx)
        {
            sCommonContextId id{};
            std::memcpy(id.contextName, conference.m_confContext.m_name, sizeof id.contextName);
            id.contextType = conference.m_confContext.m_type;
            // From here on the call is reported under the id of the conference context, no longer
            // under that of the single call.
            g_pCstaSvcCommonCtx->m_reportedCallId = id;
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Reported callId=%s.", handler, CstaCtxToStr(&id));
        }
        CstaSendPosAckResponseMsg(kCnfCauseConference);
        return CSTA_NO_STATE_CHANGE;
    }
    // Both kinds of refusal end alike: the timer is stopped, the request and the conference in
    // progress are taken back, and the application gets one negative answer.
    case UCE_MWCI_ADHOC_CONF_REQ_DENIAL:
    case UCE_MWCI_SCC_ADD_FAIL:
        if (!(side.m_flags & CSTA_CONFERENCE_REQ))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: This LCS response should not have come to this party.", handler);
            return CSTA_NO_STATE_CHANGE;
        }
        CstaStopTimer();
        cnfFlags(side, 0, CSTA_CONFERENCE_REQ);
        CstaUnsetInBothContexts(CSTA_SCC_CONF_IN_PROGRESS);
        {
            int32_t reason = 0;
            // The reason is a 32-bit value read by offset. A value of 4 is reported as the member
            // limit being exceeded, any other as a missing privilege.
            std::memcpy(&reason, reinterpret_cast<const uint8_t*>(info.get()) + 1120, sizeof reason);
            if (reason == kCnfDenialMemberLimit)
                CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "conferenceMemberLimitExceeded");
            else
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Conf Req rejected from LCS.", handler);
        return CSTA_NO_STATE_CHANGE;
    case UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP:
    {
        if (!member)
            return CSTA_NO_STATE_CHANGE;
        int32_t result = 0;
        int32_t flow = 0;
        // Two neighbouring 32-bit values: the result at 1008 and the flow direction directly after
        // it, at 1008 + 4 = 1012. A result other than 0 refuses the request.
        std::memcpy(&result, reinterpret_cast<const uint8_t*>(info.get()) + 1008, sizeof result);
        std::memcpy(&flow, reinterpret_cast<const uint8_t*>(info.get()) + 1012, sizeof flow);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: flowDirection = %s", handler, CstaFlowDirectionToStr(flow));
        if (result != 0)
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        // The application's answer goes out before the participants' events, and a failure of
        // those events is only logged, since the request has been confirmed by then.
        CstaSendPosAckResponseMsg(kCnfCauseNormal);
        participantEvents(side, CSTA_EVENT_CALLINFORMATION, UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, d, handler,
                          "call information");
        return CSTA_NO_STATE_CHANGE;
    }
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}

// Requests made while in a conference. Some are answered at once; others get their answer in a
// later event: a hold in CstaConferencingTpccResp, a conference request or a change of connection
// information in conferencingMwcInfo. Where a request is handed on like this, sending an answer
// here as well would give the application two.
int conferencingRequest(void* event, void* distributor, int32_t sideNo)
{
    const char* handler = sideNo == 0 ? "CstaAConferencingRequest" : "CstaBConferencingRequest";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto* d = static_cast<UceDistributor*>(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: pCstaRequest NULL.", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = 0;
    if (!request->getRequest(kind))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Request not set.", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Request=%s.", handler, CstaRequestIdToStr(kind));
    const bool member = (side.m_flags & CSTA_SCC_CONFERENCE) != 0;
    switch (kind)
    {
    case CSTA_REQ_CLEARCONNECTION:
    case CSTA_REQ_RECONNECTCALL:
    {
        // Clearing has three routes. A party that is neither member nor in a barge-in is released
        // as an ordinary call and goes to CSTA_RELEASING. A barge-in is released through the SILM.
        // A member is released through the LCS, which may refuse.
        if (!member && side.m_monitoringType != kCnfMonitoringApiBargeIn)
        {
            // A release that cannot be raised is not reported as done.
            if (!CstaProcessClearConnection(event, distributor, kCnfReleaseCause))
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
                return CSTA_NO_STATE_CHANGE;
            }
            CstaSendPosAckResponseMsg(kCnfCauseCleared);
            return CSTA_RELEASING;
        }
        if (!member)
        {
            CstaSendReqToSILM(d, SILMON_TYPE_SILM_RELEASE);
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Sent clear connection request to SILM.", handler);
        }
        else if (!CstaRequestToLCS(kind, sideNo, d))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kCnfCauseCleared);
        const std::string own(side.m_device[side.m_localParty].getDnUri(false).substr(0, 128));
        const std::string destination(std::string(side.m_remoteAddr.getDest()).substr(0, 128));
        // The state changes at once only if the own party is the remote address's destination, or
        // in a barge-in, and then only if the request names no called device. A member with
        // another destination gets its positive answer but stays in the state; the release ack
        // handled in releaseAck moves it on.
        if (destination == own || !member)
        {
            char called[129] = {};
            request->getCalledDevice(called, sizeof called);
            if (called[0] == '\0')
                return CSTA_RELEASING;
        }
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTA_REQ_HOLDCALL:
        if (sideNo == 1)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Sending 3PCC hold request.", handler);
        // No answer is sent here. CstaConferencingTpccResp gives it once it is known whether the
        // hold could be raised.
        CstaSend3PCCRequest(d, CSTA_REQ_HOLDCALL);
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_CONFERENCECALL:
    case CSTA_REQ_ADD2CONFERENCE:
        // The order of the tests matters: the request is sent to the LCS only when the party has
        // the service and a SIP endpoint. If any of the three fails, no flag is set, no timer runs
        // and the request is refused at once.
        if (isAuxServiceAssignedtoDn(sideNo, kCnfConferenceService) && isSIPEndpoint(sideNo) &&
            CstaRequestToLCS(kind, sideNo, d))
        {
            cnfFlags(side, CSTA_CONFERENCE_REQ);
            // The timer is tied to the model of the requesting side. If it cannot be started the
            // request still stands, but then only an answer from the conference service ends the
            // wait.
            if (CstaCreateTimer(sideNo == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout, kCnfConferenceWaitMs) !=
                0)
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: conference timer not started.", handler);
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_CHANGECONNECTIONINFORMATION:
        // Refused here only if it could not be sent. Otherwise the answer follows with
        // UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP.
        if (!CstaRequestToLCS(kind, sideNo, d))
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_SINGLESTEPTRANSFERCALL:
    case CSTA_REQ_SILENT_HANDOVER:
    case CSTA_REQ_SILENT_HANDOVER_AUTO:
    case CSTA_REQ_SEAMLESS_HANDOVER:
    case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
        // Transfers and handovers are refused in this state for members and barge-in parties
        // alike; nothing is passed on.
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Sending NegAck for SST or Handover Request", handler);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_OND_CONSULTCALL:
    {
        char consulted[129] = {};
        // Passing one less than the array size keeps the last zero of the buffer in place, so the
        // text is terminated at up to 128 characters.
        request->getRemoteDevice(consulted, sizeof consulted - 1);
        char ond[129] = {};
        side.m_device[side.m_localParty].OND.getFQNorURI(ond, sizeof ond);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: OND_CONSULTCALL Ond=%s, consultedDev=%s.", handler, ond, consulted);
        CstaRaiseOndcConsultReq(d, sideNo, consulted);
        return CSTA_NO_STATE_CHANGE;
    }
    default:
        // Kinds not listed get a refusal, so that the application is not left without an answer.
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
}

int conferencingCstaInfo(void* event, int32_t sideNo)
{
    const char* handler = sideNo == 0 ? "CstaAConferencingCstaInfo" : "CstaBConferencingCstaInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    // An event of another class gives null here and is dropped before its data is touched.
    auto* call = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event));
    if (!call)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error retrieving current (CSTAInfo) Event", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    auto info = std::make_unique<sCstaInfoData>();
    // Copies a whole sCstaInfoData, so the event has to carry data of at least that size.
    std::memcpy(static_cast<void*>(info.get()), call->get_data(), sizeof *info);
    if (info->m_CstaInfoType == CSTAINFO_TYPE_SILENT_MONITOR)
    {
        sCstaSilMonData silm = CstaSilMonDataOf(info->m_data);
        const int32_t cause = silm.m_cause;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s with cause=%s.", handler, CstaSilmInfoTypeToStr(silm.m_silMonInfoType),
                   CstaSilmCauseToStr(cause));
        // Hold and release notices count only during a barge-in. The notice of having left the
        // conference is handled without this test.
        const bool bargeIn = side.m_monitoringType == kCnfMonitoringApiBargeIn;
        switch (silm.m_silMonInfoType)
        {
        case SILMON_TYPE_SILM_HOLD:
            // On side 1 the timer is stopped even when the notice is then ignored because there is
            // no barge-in.
            if (sideNo == 1)
                CstaStopTimer();
            if (!bargeIn)
                return CSTA_NO_STATE_CHANGE;
            CSTA_TRACE(CSTA_LVL_DETAIL, "SIP Initiated Hold activated");
            CstaSendSilmEvents(silm);
            return CSTA_HOLDING;
        case SILMON_TYPE_SILM_RELEASE_ACK:
            if (sideNo == 1)
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBConferencingCstaInfo::Release Ack coming from the SILM");
            if (!bargeIn)
                return CSTA_NO_STATE_CHANGE;
            if (sideNo == 0)
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAConferencingCstaInfoA:: Sending CC events...");
            CstaSendSilmEvents(silm);
            return CSTA_IDLE;
        case SILMON_TYPE_SILM_NOTIFY:
            // Only this cause means that the monitoring conference is over for the party; a notice
            // with another cause changes nothing.
            if (cause != kCnfSilmCauseOutOfConference)
                return CSTA_NO_STATE_CHANGE;
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: OUT_OF_SILM_CONF, clear monitoring type", handler);
            // The way back to an ordinary call: the monitoring type and the intrusion marks are
            // removed, the partner is read again from its call side, and the call information is
            // sent last so that it shows the new situation. The extra flag is cleared on side 0
            // only.
            side.m_monitoringType = 0;
            if (sideNo == 0)
                cnfFlags2(side, 0, CSTA2_EX_EM_INTRUSION);
            UnSetCallCharacteristics(kCnfCharacteristicIntrusion);
            refillPartner(side);
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: %s CallInformation event", handler, sideNo == 0 ? "Send" : "Sending");
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            side.m_currentCstaCause = kCnfCauseBargeIn;
            sendCallInformation(side, sideNo, handler);
            return CSTA_ESTABLISHED;
        default:
            return CSTA_NO_STATE_CHANGE;
        }
    }
    // Conference information meant for the other side is ignored. For this side the partner
    // becomes the active party, and the two flags are set before the event because they shape what
    // it reports. The state stays the same.
    if (info->m_CstaInfoType == kCnfInfoConference && info->m_side == sideNo)
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        side.m_currentCstaCause = kCnfCauseNormal;
        cnfFlags2(side, CSTA2_SCC_MEMBER_MUTED | CSTA2_PEER_CALLINFO);
        sendCallInformation(side, side.m_remoteSide, handler);
    }
    return CSTA_NO_STATE_CHANGE;
}

int conferencingCmsInfo(int32_t sideNo)
{
    const char* handler = sideNo == 0 ? "CstaAConferencingCMSInfo" : "CstaBConferencingCMSInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    // The message id and length are tested first, because the whole cUceCmsInfo is copied next; a
    // shorter message is dropped.
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), UceCurrentMsg, sizeof *cms);
    if (cms->m_indication != CMS_IND_CSTA_INFO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No action on this CMSInfo", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CMS_IND_CSTA_INFO", handler);
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
    // The item must hold two 32-bit values, 8 bytes: the event id at byte 0 and the kind of
    // information at byte 4. A shorter or missing item ends the handling without an event.
    if (!item || length < 2 * sizeof(int32_t))
        return CSTA_NO_STATE_CHANGE;
    int32_t id = 0;
    int32_t kind = 0;
    std::memcpy(&id, item, sizeof id);
    std::memcpy(&kind, item + sizeof id, sizeof kind);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CstaInfoType=%s", handler, cmsSvcUtility::CstaInfoTypeToStr(kind));
    if (id == EvUCECstaInfo && kind == kCnfInfoConference)
    {
        // Unlike conferencingCstaInfo, the partner is first read again from its call side, before
        // it is made the active party and reported.
        CstaSetDeviceInfoFromSide(side.m_remoteParty, side.m_remoteSide);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        side.m_currentCstaCause = kCnfCauseNormal;
        cnfFlags2(side, CSTA2_SCC_MEMBER_MUTED | CSTA2_PEER_CALLINFO);
        sendCallInformation(side, side.m_remoteSide, handler);
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// The event itself is not looked at; the information is fetched through the distributor by
// CstaGetMWCInfoData.
int CstaAConferencingMWCInfoA(void* /*event*/, void* distributor)
{
    return conferencingMwcInfo(distributor, 0);
}

int CstaBConferencingMWCInfoB(void* /*event*/, void* distributor)
{
    return conferencingMwcInfo(distributor, 1);
}

int CstaAConferencingRequest(void* event, void* distributor)
{
    return conferencingRequest(event, distributor, 0);
}

int CstaBConferencingRequest(void* event, void* distributor)
{
    return conferencingRequest(event, distributor, 1);
}

// Gives the application the answer to a hold passed on by conferencingRequest. It never changes
// the state: CSTA_HOLDING is entered later, when the hold is reported by the conference service or
// the SILM.
int CstaConferencingTpccResp(void* event, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaConferencingTpccResp: Got Response from TPCC.");
    auto* call = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event));
    if (!call)
        return CSTA_NO_STATE_CHANGE;
    int32_t kind = 0;
    std::memcpy(&kind, call->get_data(), sizeof kind);
    // The byte right after the 32-bit kind, at offset 4, tells whether the hold was raised; it has
    // a meaning here only for the hold answer, which is tested next.
    const uint8_t raised = call->get_data()[sizeof kind];
    if (kind != kCnfTpccHoldAnswer)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaConferencingTpccResp: This is quick response from TPCC for App Hold Request.");
    if (raised)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaConferencingTpccResp: Tpcc Hold Request is raised successful.");
        CstaSendPosAckResponseMsg(kCnfCauseNormal);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaConferencingTpccResp: Tpcc Hold Request is not able to be raised.");
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaAConferencingCstaInfo(void* event, void* /*distributor*/)
{
    return conferencingCstaInfo(event, 0);
}

int CstaBConferencingCstaInfo(void* event, void* /*distributor*/)
{
    return conferencingCstaInfo(event, 1);
}

// Neither parameter is used, as the message is taken from the global UceCurrentMsg.
int CstaAConferencingCMSInfo(void* /*event*/, void* /*distributor*/)
{
    return conferencingCmsInfo(0);
}

int CstaBConferencingCMSInfo(void* /*event*/, void* /*distributor*/)
{
    return conferencingCmsInfo(1);
}

int CstaConferencingTimeout(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // A timer that fires after the request was already refused finds the flag cleared and does
    // nothing, so no second answer is sent.
    if (!(side.m_flags & CSTA_CONFERENCE_REQ))
        return CSTA_NO_STATE_CHANGE;
    // The conference service did not answer the request in time: it is
    // refused, so that the application is not left waiting.
    CSTA_FAIL(CSTA_LVL_WARN, "CstaConferencingTimeout: no answer of the conference service.");
    // Clearing the flag also settles a late answer. If the acceptance arrives after the 3000 ms,
    // conferencingMwcInfo finds no waiting request and drops it, so the application keeps the one
    // refusal sent here.
    cnfFlags(side, 0, CSTA_CONFERENCE_REQ);
    CstaUnsetInBothContexts(CSTA_SCC_CONF_IN_PROGRESS);
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    return CSTA_NO_STATE_CHANGE;
}
