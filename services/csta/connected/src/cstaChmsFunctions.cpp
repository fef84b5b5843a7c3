// The hold predicates (read from the call engine's indications of the call),
// the hold service's held and retrieved reports and the TPCC answers.
#include <cstdio>
#include <cstring>
#include <string>

#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaInfo.h"
#include "CstaMedia.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcServiceActivity.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaChmsFunctions";

// The held bits name the side that is held, while the app-hold bits name the side that asked for
// the hold. The predicates below therefore cross sides for the first kind and not for the second.
constexpr uint64_t kInd3ASideHeld = UCE_IND3_A_SIDE_HELD;
constexpr uint64_t kInd3BSideHeld = UCE_IND3_B_SIDE_HELD;
constexpr uint64_t kInd3ASideRequest = UCE_IND3_A_SIDE_REQUEST;
constexpr uint64_t kInd3BSideRequest = UCE_IND3_B_SIDE_REQUEST;
constexpr uint64_t kIndASideAppHold = UCE_IND_A_SIDE_APP_HOLD;
constexpr uint64_t kIndBSideAppHold = UCE_IND_B_SIDE_APP_HOLD;
// These are bits 40 and 41 and are tested through checkStatusIndication, whereas the plain held
// bits go through checkStatusIndication3. Passing one to the wrong helper would test an unrelated
// indication.
constexpr uint64_t kIndASideTieHeld = 0x10000000000;
constexpr uint64_t kIndBSideTieHeld = 0x20000000000;

// Without a call context the answer is false, so the predicates built on these two helpers report
// no hold instead of failing.
bool holdInd1(uint64_t bit)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication(bit);
}
bool holdInd3(uint64_t bit)
{
    return UceRWcontext && UceRWcontext->checkStatusIndication3(bit);
}
const char* holdYes(bool v)
{
    return v ? "true" : "false";
}
const char* holdSideName(int32_t side)
{
    return side == 0 ? "UCE_ASIDE" : "UCE_BSIDE";
}
}  // namespace

// Two sources count: the B side's held bit of the third indication word or its tie-held bit of the
// first. Either one alone makes the A side the holder.
bool CstaIsAHolding()
{
    const bool v = holdInd3(kInd3BSideHeld) || holdInd1(kIndBSideTieHeld);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAHolding: Is A-Side Holding = %s", holdYes(v));
    return v;
}

bool CstaIsBHolding()
{
    const bool v = holdInd3(kInd3ASideHeld) || holdInd1(kIndASideTieHeld);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsBHolding: Is B-Side Holding = %s", holdYes(v));
    return v;
}

bool CstaIsThisSideHolding(int32_t side)
{
    const bool v = side == 0 ? CstaIsAHolding() : CstaIsBHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsThisSideHolding: Is %s Holding = %s", holdSideName(side), holdYes(v));
    return v;
}

// The B side is not looked at once the A side is found holding, so the trace then lacks the B
// line. The result is the same either way.
bool CstaIsHolding()
{
    const bool v = CstaIsAHolding() || CstaIsBHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsHolding: Is A-Side or B-Side Holding = %s", holdYes(v));
    return v;
}

// Both sides hold: read from the call's held indications, as every other
// hold predicate (a side's CSTA state may lag behind the hold service).
bool CstaIsDoubleHold()
{
    // A call held from one side gives false. With no hold by the A side the B side is not
    // evaluated.
    const bool v = CstaIsAHolding() && CstaIsBHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsDoubleHold: Are A-Side and B-Side Double Holding = %s", holdYes(v));
    return v;
}

bool CstaIsAAppHolding()
{
    const bool v = holdInd1(kIndASideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAAppHolding: Is A-Side App Holding = %s", holdYes(v));
    return v;
}

bool CstaIsBAppHolding()
{
    const bool v = holdInd1(kIndBSideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsBAppHolding: Is B-Side App Holding = %s", holdYes(v));
    return v;
}

bool CstaIsThisSideAppHolding(int32_t side)
{
    const bool v = side == 0 ? CstaIsAAppHolding() : CstaIsBAppHolding();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsThisSideAppHolding: Is %s Holding = %s", holdSideName(side), holdYes(v));
    return v;
}

bool CstaIsAppHolding()
{
    // The bits are read directly and not through the two side predicates, so one call writes a
    // single trace line.
    const bool v = holdInd1(kIndASideAppHold) || holdInd1(kIndBSideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAppHolding: Is A-Side or B-Side App Holding = %s", holdYes(v));
    return v;
}

bool CstaIsAPhoneHolding()
{
    // Two indications of different sides are combined: the B side is held and the A side's own
    // app-hold bit is clear. With the B side held and the A app-hold bit set, the hold is the
    // application's and the result is false.
    const bool v = CstaIsAHolding() && !holdInd1(kIndASideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsAPhoneHolding: Is A-Side Phone Holding = %s", holdYes(v));
    return v;
}

bool CstaIsBPhoneHolding()
{
    const bool v = CstaIsBHolding() && !holdInd1(kIndBSideAppHold);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsBPhoneHolding: Is B-Side Phone Holding = %s", holdYes(v));
    return v;
}

bool CstaIsDoingRequest(int32_t side)
{
    // The request bits are not crossed: side 0 reads the A side's bit, any other value the B
    // side's.
    const bool v = holdInd3(side == 0 ? kInd3ASideRequest : kInd3BSideRequest);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsDoingRequest: Is %s Request = %s", holdSideName(side), holdYes(v));
    return v;
}

// Held and retrieved events of the hold service's reports.
namespace
{
// The two report kinds. Code that tests for one of them treats other values differently from place
// to place, so check each branch before adding a kind.
constexpr int32_t kChmsHold = 0;
constexpr int32_t kChmsRetrieve = 1;

const char* chmsOwn(const sCstaaPcSpecificData& side)
{
    return side.m_localSide == 0 ? "CstaA" : "CstaB";
}
const char* chmsSideName(int32_t side)
{
    return side == 0 ? "ASIDE" : "BSIDE";
}
const char* chmsRoleName(int32_t activeSide)
{
    return activeSide == 0 ? "CSTA_A_PARTY" : "CSTA_B_PARTY";
}
const char* chmsConnName(int32_t state)
{
    return state == CSTA_STATE_HOLD ? "CSTA_STATE_HOLD" : "CSTA_STATE_CONNECTED";
}

// The report's fields, read within the record.
bool chmsRead(const void* event, sUceChmsInfo& info)
{
    // On a null event the result is false and `info` keeps what the caller put there; callers pass
    // a zeroed record and return at once.
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!ev)
        return false;
    info = ev->data_as<sUceChmsInfo>();
    return true;
}

// Shared sender for HELD and RETRIEVED. `activeSide` is the party that held or retrieved,
// `reportingSide` the side whose view is reported, and the connection state is from that view.
template <class tEvent> void chmsSend(int32_t activeSide, int32_t reportingSide, int32_t connectionState)
{
    // The active device is set before the event object is built, so that the event and the device
    // information speak of the same party.
    CstaSetDeviceInfo(CSTA_ACTIVE, activeSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    tEvent built(activeSide, reportingSide);
    // A failed send is traced and not passed back. The state change chosen by the caller still
    // takes place, which keeps the side in step with the hold service.
    if (!built.sendCstaEventMsg(connectionState))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaChmsHeldRetrieveEvent: event not sent.");
}

void chmsSummary(const char* who, const sCstaaPcSpecificData& side, const sUceChmsInfo& info)
{
    // Written with the failure macro but at flow level: this is a normal progress line, not an
    // error. A type other than hold is printed as RETRIEVE.
    CSTA_FAIL(CSTA_LVL_FLOW, "%s: %s is %s processing %s from %s isSvcCallSideA %s isSameSideActiveAsCurrent %s", who,
              chmsOwn(side), info.m_chmsHeld ? "Held" : "notHeld", info.m_chmsType == kChmsHold ? "HOLD" : "RETRIEVE",
              chmsSideName(info.m_activeSide), holdYes(side.m_localSide == 0),
              holdYes(info.m_activeSide == side.m_localSide));
}

int chmsGoing(int state)
{
    const char* name = state == CSTA_HOLDING ? "CstaHolding" : state == CSTA_HELD ? "CstaHeld" : "CstaEstablished";
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsHeldRetrieveEvent: Going into state %s", name);
    return state;
}

int chmsNoChange()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsHeldRetrieveEvent: No state change.");
    return CSTA_NO_STATE_CHANGE;
}

void chmsSendHeld(const sCstaaPcSpecificData& side, int32_t activeSide, int32_t state)
{
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaChmsHeldRetrieveEvent: Sending HeldEvent with CSTAEVTMAP_ACTIVEDEV %s and connectionState %s",
               chmsRoleName(activeSide), chmsConnName(state));
    chmsSend<cCstaEvtHeld>(activeSide, side.m_localSide, state);
}

void chmsSendRetrieved(const sCstaaPcSpecificData& side, int32_t activeSide, int32_t state, bool ofOtherSide)
{
    // `ofOtherSide` selects the trace text and nothing else; the event sent is the same in both
    // cases.
    if (ofOtherSide)
        CSTA_TRACE(
            CSTA_LVL_DETAIL,
            "CstaChmsHeldRetrieveEvent: Sending Rertrieve Event with CSTAEVTMAP_ACTIVEDEV %s and connectionState %s",
            chmsRoleName(activeSide), chmsConnName(state));
    else
        CSTA_TRACE(
            CSTA_LVL_DETAIL,
            "CstaChmsHeldRetrieveEvent: Sending RetrievedEvent with CSTAEVTMAP_ACTIVEDEV %s and connectionState %s",
            chmsRoleName(activeSide), chmsConnName(state));
    chmsSend<cCstaEvtRetrieved>(activeSide, side.m_localSide, state);
}
}  // namespace

// Decides from three things: the side's current state, the kind of report and whether the acting
// side is the own one. It sends the event first and then returns the next state; it does not write
// m_currentState itself. Example: the A side in Established gets a hold by side 1, sends HELD
// about the B party with a connected connection and returns 9.
int CstaChmsHeldRetrieveEvent(void* event)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    sUceChmsInfo info{};
    if (!sidePtr || !chmsRead(event, info))
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsHeldRetrieveEvent.");
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CHMS)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaChmsHeldRetrieveEvent: %s WARNING CstaInfo is not of type CSTAINFO_TYPE_CHMS",
                  chmsOwn(side));
        return chmsNoChange();
    }
    chmsSummary("CstaChmsHeldRetrieveEvent", side, info);
    const int32_t active = info.m_activeSide;
    const bool same = active == side.m_localSide;
    // A side value outside 0 and 1 is neither `same` nor `other`. For local side 0, active 1 gives
    // other, active 0 gives same, and active 5 gives neither, which Holding and Held then ignore.
    const bool other = (active == 0 || active == 1) && !same;
    switch (side.m_currentState)
    {
        case CSTA_ESTABLISHED:
            // Nobody holds in Established, so a retrieve has nothing to undo and is dropped
            // without an event.
            if (info.m_chmsType != kChmsHold)
            {
                CSTA_FAIL(CSTA_LVL_WARN,
                          "CstaChmsHeldRetrieveEvent: %s Ignoring RETRIEVE at m_currentState CstaEstablished.  Should "
                          "not happen.",
                          chmsOwn(side));
                return chmsNoChange();
            }
            // Any side but the own one counts as the partner here.
            chmsSendHeld(side, same ? active : (active == 0 ? 0 : 1), same ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED);
            // The holder goes to Holding and its partner to Held, so the two sides of one hold end
            // in different states from the same report.
            return chmsGoing(same ? CSTA_HOLDING : CSTA_HELD);
        case CSTA_HOLDING:
            if (info.m_chmsType == kChmsHold)
            {
                // The own side already holds here, so a further hold is meaningful only from the
                // partner. That makes a double hold.
                if (!other)
                {
                    CSTA_FAIL(CSTA_LVL_WARN,
                              "CstaChmsHeldRetrieveEvent: %s Ignoring HOLD for %s at m_currentState CstaHolding.  "
                              "Should not happen.",
                              chmsOwn(side), chmsSideName(active));
                    return chmsNoChange();
                }
                // In a double hold the side stays in Holding, since its own hold is still in
                // force. The partner's hold shows in the HELD event and not in the state.
                chmsSendHeld(side, active, CSTA_STATE_HOLD);
                return chmsNoChange();
            }
            if (info.m_chmsType == kChmsRetrieve)
            {
                if (same)
                {
                    chmsSendRetrieved(side, active, CSTA_STATE_CONNECTED, false);
                    // m_chmsHeld tells whether the partner's hold remains after the own retrieve.
                    // Leaving a double hold gives Held (9); leaving a single hold gives
                    // Established (6).
                    return chmsGoing(info.m_chmsHeld ? CSTA_HELD : CSTA_ESTABLISHED);
                }
                if (other)
                {
                    // The partner ended its part of a double hold. The own hold goes on, hence the
                    // hold connection state and no state change.
                    chmsSendRetrieved(side, active, CSTA_STATE_HOLD, true);
                    return chmsNoChange();
                }
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaChmsHeldRetrieveEvent: %s Ignoring %s for %s at m_currentState CstaHolding",
                           chmsOwn(side), "RETRIEVE", chmsSideName(active));
            }
            return chmsNoChange();
        case CSTA_HELD:
            if (info.m_chmsType == kChmsHold)
            {
                // The partner's hold is what brought the side into Held, so a repeat of it changes
                // nothing and sends nothing.
                if (!same)
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaChmsHeldRetrieveEvent: %s Ignoring HOLD for %s at m_currentState CstaHeld",
                               chmsOwn(side), chmsSideName(active));
                    return chmsNoChange();
                }
                // The held side now holds as well. Holding takes precedence over Held as the state
                // of a double hold, and the later own retrieve returns to Held through m_chmsHeld.
                chmsSendHeld(side, active, CSTA_STATE_HOLD);
                return chmsGoing(CSTA_HOLDING);
            }
            if (info.m_chmsType == kChmsRetrieve)
            {
                // The partner's hold can be ended only by the partner, so a retrieve by the own
                // side or an unknown side is ignored.
                if (!other)
                {
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaChmsHeldRetrieveEvent: %s Ignoring RETRIEVE for %s at m_currentState CstaHeld",
                               chmsOwn(side), chmsSideName(active));
                    return chmsNoChange();
                }
                chmsSendRetrieved(side, active, CSTA_STATE_CONNECTED, false);
                return chmsGoing(CSTA_ESTABLISHED);
            }
            CSTA_FAIL(
                CSTA_LVL_WARN,
                "CstaChmsHeldRetrieveEvent: %s Ignoring chmsType=%d at m_currentState CstaHeld.  Should not happen.",
                chmsOwn(side), info.m_chmsType);
            return chmsNoChange();
        // Reached when the side is in none of the three connected states; the report is dropped
        // and the state left alone.
        default:
            CSTA_FAIL(CSTA_LVL_WARN, "CstaChmsHeldRetrieveEvent: %s CSTA FSM in wrong state.", chmsOwn(side));
            return chmsNoChange();
    }
}

// Reports the retrieve as ESTABLISHED where the ordinary handler sends RETRIEVED. It does not look
// at m_currentState: the next state comes from the acting side and m_chmsHeld alone.
int CstaChmsKeysetHeldRetrieveEvent(UceCallEvent* event)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    sUceChmsInfo info{};
    if (!sidePtr || !chmsRead(event, info))
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    chmsSummary("CstaChmsKeysetHeldRetrieveEvent", side, info);
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CHMS)
    {
        CSTA_FAIL(CSTA_LVL_WARN,
                  "CstaChmsKeysetHeldRetrieveEvent: %s WARNING CstaInfo is not of type CSTAINFO_TYPE_CHMS",
                  chmsOwn(side));
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_chmsType == kChmsRetrieve)
    {
        const bool same = info.m_activeSide == side.m_localSide;
        // Set before the event is built. CstaConnectedChmsReport sets the matching enable flag
        // after this function has returned.
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_DISABLE;
        CstaSetDeviceInfo(CSTA_ACTIVE, info.m_activeSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
        cCstaEvtEstablished established(info.m_activeSide, side.m_localSide);
        // Seen from local side 0: a retrieve by side 1 with m_chmsHeld set leaves the own hold in
        // place, so the connection is hold and the result -1. A retrieve by side 0 with it set
        // gives a connected connection and Held (9). With m_chmsHeld clear, either side's retrieve
        // gives Established (6).
        const bool stillHolding = info.m_chmsHeld && !same;
        if (!established.sendCstaEventMsg(stillHolding ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaChmsKeysetHeldRetrieveEvent: ESTABLISHED not sent.");
        if (info.m_chmsHeld && same)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsKeysetHeldRetrieveEvent: Going into state CstaHeld");
            return CSTA_HELD;
        }
        if (stillHolding)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaChmsKeysetHeldRetrieveEvent: Remaining into state CstaHolding (NO_STATE_CHANGE)");
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsKeysetHeldRetrieveEvent: Going into state CstaEstablished");
        return CSTA_ESTABLISHED;
    }
    if (info.m_chmsType == kChmsHold)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsKeysetHeldRetrieveEvent: Can not handle CHMS_HOLD ... no state change.");
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaChmsKeysetHeldRetrieveEvent: Can not handle ... no state change.");
    return CSTA_NO_STATE_CHANGE;
}

bool CstaRaiseTpccRequest(UceDistributor* distributor, int32_t request)
{
    if (!distributor)
        return false;
    // The service must run on the call before the request is raised. A service already active is
    // not started again, and a non-zero start result ends the attempt with nothing raised.
    if (!svcUtility::isServiceActive(distributor, UCE_TPCC_MODEL_ID) &&
        distributor->start_service(UCE_TPCC_MODEL_ID) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseTpccRequest: TPCC service not started on the call.");
        return false;
    }
    if (!CstaSend3PCCRequest(distributor, request))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseTpccRequest: TPCC request %s not raised.", CstaRequestIdToStr(request));
        return false;
    }
    return true;
}

bool CstaTpccAnswerExpected(const char* handler)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    // m_request is what ties an answer to a request. The single-step transfer,
    // CSTA_REQ_TRANSFERTOVM and silent handover requests are accepted too, beside the plain hold,
    // retrieve and alternate requests. A new request that goes through the TPCC service needs a
    // case here, or its answer is ignored.
    switch (side->m_request)
    {
        case CSTA_REQ_HOLDCALL:
        case CSTA_REQ_RETRIEVECALL:
        case CSTA_REQ_RECONNECTRETRIEVE:
        case CSTA_REQ_ALTERNATECALL:
        case CSTA_REQ_SINGLESTEPTRANSFERCALL:
        case CSTA_REQ_TRANSFERTOVM:
        case CSTA_REQ_SILENT_HANDOVER:
        case CSTA_REQ_SILENT_HANDOVER_AUTO:
            return true;
        default:
            CSTA_FAIL(CSTA_LVL_WARN, "%s: TPCC answer without a pending request (%s): ignored.", handler,
                      CstaRequestIdToStr(side->m_request));
            return false;
    }
}

namespace
{
constexpr uint64_t kInd3CstaHandoverIndication = 0x2000000000000ull;
constexpr int32_t kTpccCauseNormal = 2;
constexpr int32_t kChmsCauseRecall = 82;
constexpr int32_t kChmsCauseSecondaryLine = 14;  // a keyset retrieve on another line
}  // namespace

// Deals with the acceptance or refusal of the request, not with the hold itself. The move between
// Established, Holding and Held comes later, from the hold service's report.
int CstaConnectedTpccResp(void* event, int32_t state, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!sidePtr || !ev)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const bool holding = state == CSTA_HOLDING;
    if (holding)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Got Response from TPCC - CHECK COMMENTS IN CstaHoldingTpccResp.", handler);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Got Response from TPCC.", handler);
    const sUceTpccResponse answer = ev->data_as<sUceTpccResponse>();
    const bool retrieve = answer.m_requestType == UCE_TPCC_ANSWER_RETRIEVE;
    // A hold answer is taken in the three states, a retrieve answer in Holding and Held but not in
    // Established. The check comes before the pending-request check, so an unfitting answer leaves
    // no warning trace.
    if (answer.m_requestType != UCE_TPCC_ANSWER_HOLD && !(retrieve && state != CSTA_ESTABLISHED))
        return CSTA_NO_STATE_CHANGE;
    if (!CstaTpccAnswerExpected(handler))
        return CSTA_NO_STATE_CHANGE;
    if (state == CSTA_ESTABLISHED)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: This is quick response from TPCC for App Hold Request.", handler);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: This is quick response from TPCC for App Retrieve Request.", handler);
    const bool toVm = (side.m_flags & CSTA_TRANSFERTOVM) != 0;
    const bool sst = (side.m_flags & CSTA_SINGLESTEPTRANSFER) != 0;
    // A plain request is one that is not a step of a transfer. For the others the TPCC answer
    // covers just one step, so whether to respond now is decided separately below.
    const bool plain = !toVm && !sst;
    if (answer.m_success)
    {
        if (state == CSTA_ESTABLISHED)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Hold Request is raised successful.", handler);
        else if (holding)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Retrieve Request is raised successfully.", handler);
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Retrieve Request is raised successful.", handler);
        // In Established and Held a transfer's successful hold gets no response here; a plain hold
        // is acknowledged at once.
        bool answerNow = plain;
        if (holding)
        {
            const std::string target(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn());
            // In Holding the rule is wider. A single-step transfer without CSTA_TRANSFERTOVM is
            // acknowledged now. With CSTA_TRANSFERTOVM it is acknowledged only if it is also a
            // single-step transfer and the target passes CheckForMLHGPilot; with that flag alone
            // the response is left for later.
            answerNow = !toVm || (sst && svcUtility::CheckForMLHGPilot(target.c_str()));
        }
        if (answerNow)
            CstaSendPosAckResponseMsg(kTpccCauseNormal);
        return CSTA_NO_STATE_CHANGE;
    }
    if (state == CSTA_ESTABLISHED)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Hold Request is not able to be raised.", handler);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Tpcc Retrieve Request is not able to be raised.", handler);
    // A refused plain request is answered negatively and the side stays where it is, because no
    // hold or retrieve took place.
    if (plain)
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
        return CSTA_NO_STATE_CHANGE;
    }
    // The handover indication was set on the call for a transfer that now cannot go on, so it is
    // removed. This needs a call context, the single-step flag and one of the two handover flags.
    if (sst && ((side.m_flags & CSTA_HANDOVER_TO_ONS) || (side.m_flags2 & CSTA2_HANDOVER_TO_OND)) && UceRWcontext)
        UceRWcontext->clearStatusIndication3(kInd3CstaHandoverIndication);
    // In Holding or Held a failed transfer step takes the side back to m_previousState. In
    // Established the hold did not happen, so there is nothing to go back from.
    return state == CSTA_ESTABLISHED ? CSTA_NO_STATE_CHANGE : side.m_previousState;
}

namespace
{
// A retrieve on a keyset: the retrieving party (without a one-number
// device; in Held another party than this side's) has a prime line; when it
// is not the line the role recorded, the retrieve was made on another line
// of the keyset, which DIVERTED reports (cause 14). The role's key id is the
// prime line's in every case. True for such a retrieve on another line.
bool chmsKeysetRetrieve(sCstaaPcSpecificData& side, const sUceChmsInfo& info, int32_t state, const char* handler)
{
    // An active side other than 0 is treated as the B side, for both the side number and the
    // device role.
    const int32_t acting = info.m_activeSide == 0 ? 0 : 1;
    const int32_t role = acting == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
    sCstaDeviceInfo& party = side.m_device[role];
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CHMS- chmsActiveSide is %s", handler, acting == 0 ? "ASIDE" : "BSIDE");
    // These early exits leave the side untouched: no flag, cause, key id or event is changed until
    // a prime line has been found.
    if (!party.OND.isNull() || (state == CSTA_HELD && acting == side.m_localSide))
        return false;
    char prime[32] = {};
    if (!UceRWcontext || UceRWcontext->getPrimeDn(prime, sizeof prime, acting) == 0 || prime[0] == '\0')
        return false;
    const std::string passive(party.getDnUri(false));
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Keyset operation for primeNum=%s,  Passive DN=%s.", handler, prime, passive.c_str());
    // Connection state for DIVERTED. In Holding, the own side's retrieve gives null and the
    // partner's gives hold while m_chmsHeld is set. The remaining cases, including Held, stay
    // connected.
    int32_t connection = CSTA_STATE_CONNECTED;
    if (state == CSTA_HOLDING)
    {
        if (acting == side.m_localSide)
            connection = CSTA_STATE_NULL;
        else if (info.m_chmsHeld)
            connection = CSTA_STATE_HOLD;
    }
    char fqn[32] = {};
    // When the lookup finds nothing, the prime number itself is compared, cut to 31 characters to
    // leave room for the terminator.
    if (!CstaLookUpFqn(prime, fqn, sizeof fqn))
        std::snprintf(fqn, sizeof fqn, "%.*s", static_cast<int>(sizeof fqn - 1), prime);
    bool otherLine = false;
    if (std::strncmp(party.uKeyOrUID.primeDn, fqn, sizeof fqn) != 0)
    {
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_DISABLE;
        CstaPrintContextFlags();
        // The cause must be set before DIVERTED is sent. It also stays in force for the
        // ESTABLISHED that the caller sends next, which is why the caller resets it only
        // afterwards.
        side.m_currentCstaCause = kChmsCauseSecondaryLine;
        // The party's number, cut to 128 characters, is compared with the prime number as returned
        // and not with its looked-up form.
        const bool monitorOnly = passive.substr(0, 128) != prime;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", monitorOnly ? "Keyset non-prime operation, monitor only."
                                                      : "Keyset prime line operation.");
        CstaSendDivertedForSecLine(prime, acting, monitorOnly, connection, true, false, 0);
        otherLine = true;
    }
    // Done after the comparison above, which needs the line recorded before this retrieve. Setting
    // it first would hide that another line was used.
    CstaSetKeyId(role, prime);
    return otherLine;
}

// The texts of a retrieve after a single-step transfer that failed before
// its TRANSFERRED event, as each handler writes it: the A side's Holding
// handler with a blank after the colon, the others without.
const char* chmsSstFailedSeparator(const char* handler)
{
    return std::strcmp(handler, "CstaAHoldingCstaInfo") == 0 ? ": " : ":";
}
}  // namespace

// Sets the cause and transfer flags, then hands the report on. The checks are ordered: keyset
// retrieve, transfer failed before TRANSFERRED, failed transfer's recall, seamless handover. An
// earlier match decides, so moving one changes which events the application sees.
int CstaConnectedChmsReport(void* event, int32_t state, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    sUceChmsInfo info{};
    if (!sidePtr || !chmsRead(event, info))
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const bool handover = (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
    if (info.m_chmsType != kChmsRetrieve)
    {
        // During a seamless handover a held side takes no hold reports: no HELD is sent and the
        // stored cause is kept.
        if (state == CSTA_HELD && handover)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Hold handling - Processing CstaChmsHeldRetrieveEvent", handler);
        side.m_currentCstaCause = kTpccCauseNormal;
        return CstaChmsHeldRetrieveEvent(event);
    }
    // The state test comes first because chmsKeysetRetrieve has effects of its own (DIVERTED,
    // flags, cause, key id). In Established it must not run.
    const bool keyOperation =
        (state == CSTA_HELD || state == CSTA_HOLDING) && chmsKeysetRetrieve(side, info, state, handler);
    // The decision, for every retrieve of a held or holding side, keyset or not.
    if (state == CSTA_HELD || state == CSTA_HOLDING)
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "%s: Either keyOperation %s or CSTA_CT_FAIL %s and CSTA_SINGLESTEPTRANSFER %s going straight to "
                   "Established",
                   handler, keyOperation ? "true" : "false", (side.m_flags & CSTA_CT_FAIL) ? "true" : "false",
                   (side.m_flags & CSTA_SINGLESTEPTRANSFER) ? "true" : "false");
    if (keyOperation)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Retrieve handling - Processing CstaChmsKeysetHeldRetrieveEvent", handler);
        auto* ev = static_cast<UceCallEvent*>(event);
        // The result is kept because it decides the next state. The cause is still 14 if the
        // retrieve was on another line, and is set back to 2 before the ordinary report below.
        const int next = CstaChmsKeysetHeldRetrieveEvent(ev);
        side.m_currentCstaCause = kTpccCauseNormal;
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE;
        CstaPrintContextFlags();
        // Sends RETRIEVED in addition to ESTABLISHED. Its result is dropped in favour of `next`.
        // It still judges by the state before the retrieve, since neither handler writes
        // m_currentState.
        CstaChmsHeldRetrieveEvent(event);
        return next;
    }
    constexpr uint64_t kTransferFlags = CSTA_CT_FAIL | CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS;
    // The application was never told of a transfer, so the side returns to Established without an
    // event, whichever side retrieved. As this comes before the CSTA_CT_FAIL check, a transfer
    // with both flags set does not get cause 82.
    if ((side.m_flags & CSTA_SINGLESTEPTRANSFER) && !(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "%s%sSST fails before transfered event sent.Don't send Retrieved event and go to "
                   "established state.",
                   handler, chmsSstFailedSeparator(handler));
        side.m_flags &= ~kTransferFlags;
        CstaPrintContextFlags();
        return CSTA_ESTABLISHED;
    }
    // Past the check above, a failed transfer is reported as a recall. The flags are cleared so
    // that a later retrieve counts as ordinary, but CSTA_TRANSFERRED_EVENT_SENT is kept and read
    // again below. Without a failure the cause becomes 2, except during a seamless handover
    // outside Holding, where the stored cause stays.
    if (side.m_flags & CSTA_CT_FAIL)
    {
        side.m_currentCstaCause = kChmsCauseRecall;
        side.m_flags &= ~kTransferFlags;
        CstaPrintContextFlags();
    }
    else if (state == CSTA_HOLDING || !handover)
        side.m_currentCstaCause = kTpccCauseNormal;
    // After TRANSFERRED a RETRIEVED would speak of a connection already reported as moved, so the
    // held side keeps its state and sends nothing.
    if (state == CSTA_HELD && handover && (side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "%s:Transferred event has been sent for seamless handover -Don't send Retrieved event", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Retrieve handling - Processing CstaChmsHeldRetrieveEvent", handler);
    return CstaChmsHeldRetrieveEvent(event);
}

bool CstaConnectedCallInfoUpdate(const void* event, int32_t connectionState)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!sidePtr || !ev)
        return false;
    sCstaaPcSpecificData& side = *sidePtr;
    // The update is read through the hold report's record; m_activeSide serves as the update's
    // side field. A wrong type or side returns false before anything is changed.
    const sUceChmsInfo info = ev->data_as<sUceChmsInfo>();
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CALLINFO_UPDATE || info.m_activeSide != side.m_localSide)
        return false;
    const int32_t other = side.m_localSide == 0 ? 1 : 0;
    // The update arrives for the own side but describes the other party, so that party becomes the
    // active device. For local side 0 this is the B party.
    CstaSetDeviceInfo(CSTA_ACTIVE, other == 1 ? CSTA_B_PARTY : CSTA_A_PARTY);
    side.m_currentCstaCause = kTpccCauseNormal;
    // Bit 55 of the second word asks the builder for the event information
    // of an updated call information.
    side.m_flags2 |= CSTA2_CALLINFO_FLOW_DIRECTION | CSTA2_CALLINFO_PENDING;
    CstaPrintContextFlags();
    cCstaEvtCallInformation information(other, side.m_localSide);
    if (!information.sendCstaEventMsg(connectionState))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaConnectedCallInfoUpdate: CALLINFORMATION not sent.");
    // True means that the update was taken, even if sending failed. The caller should not offer it
    // to another handler.
    return true;
}
