// The Held state: requests, TPCC answers and hold service reports while the
// other party holds the own side.
#include <cstring>

#include "CstaClearConnection.h"
#include "CstaConnectedCstaInfo.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHeld.h"
#include "CstaHold.h"
#include "CstaMessageAccess.h"
#include "CstaMarshalled.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaSeamlessHandover.h"
#include "CstaSst.h"
#include "CstaInfo.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHeld";

// Two causes are used in this state: a cleared connection is acknowledged with 3, whereas the
// established state uses 2; the other acknowledgements sent here use 2.
constexpr int32_t kHeldCauseNormal = 2;
constexpr int32_t kHeldCauseCleared = 3;
constexpr int32_t kHeldReleaseNormal = 16;
constexpr int32_t kHeldConferenceService = 186;
// Three seconds, the same wait as in the established state.
constexpr unsigned kHeldConferenceWaitMs = 3000;

// Fixes the error class to operation errors. Refusals of another class, such as "resourceBusy" for
// a failed hold, call CstaSendNegAckResponseMsg directly.
void heldRefuse(const char* text)
{
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, text);
}
}  // namespace

// The counterpart of CstaEstablishedRequest for a held side. It does not generate digits, and it
// refuses transfers to voice mail and silent handovers, while a single-step transfer goes to a
// routine of its own because a hold already exists.
int CstaHeldRequest(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHeldRequest.");
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHeldRequest: pCstaRequest NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Has no case of its own below, so an unreadable kind that leaves it unchanged is refused by
    // the default branch.
    int32_t kind = CSTA_REQ_NONE;
    if (!request->getRequest(kind))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHeldRequest: No request.");
    switch (kind)
    {
        case CSTA_REQ_CLEARCONNECTION:
            // Raised before it is acknowledged, so a failed release can still be refused.
            if (!CstaProcessClearConnection(event, distributor, kHeldReleaseNormal))
            {
                heldRefuse("generic");
                return CSTA_NO_STATE_CHANGE;
            }
            CstaSendPosAckResponseMsg(kHeldCauseCleared);
            return CSTA_RELEASING;
        case CSTA_REQ_HOLDCALL:
            // A transfer mark left in either context would make a hold report look like the start
            // of a transfer, so it goes before the new hold is raised.
            if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
                CstaUnsetInBothContexts(CSTA_SINGLESTEPTRANSFER);
            // Only the failure is answered here; after a successful raise the request stays open.
            if (!CstaRaiseTpccRequest(d, CSTA_REQ_HOLDCALL))
                CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_RECONNECTCALL:
            side.m_flags |= CSTA_RELEASE_AND_RECONNECT;
            CstaPrintContextFlags();
            // A missing partner context is not an error: it is traced and the reconnect goes on.
            if (!request->getPartnerContext(side.m_partnerContext))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHeldRequest: No partner context.");
            // Acknowledged before the release is raised, so a failure below can no longer be
            // reported as a refusal.
            CstaSendPosAckResponseMsg(kHeldCauseNormal);
            if (!CstaProcessClearConnection(event, distributor, kHeldReleaseNormal))
            {
                // Answered already: the side stays, the flag goes.
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaHeldRequest: release of the reconnect not raised.");
                side.m_flags &= ~CSTA_RELEASE_AND_RECONNECT;
                CstaPrintContextFlags();
                return CSTA_NO_STATE_CHANGE;
            }
            return CSTA_RELEASING;
        case CSTA_REQ_CONFERENCECALL:
        case CSTA_REQ_ADD2CONFERENCE:
            // Both are required, the service assigned to the DN of this side and a SIP endpoint.
            if (!isAuxServiceAssignedtoDn(side.m_localSide, kHeldConferenceService) || !isSIPEndpoint(side.m_localSide))
            {
                heldRefuse("privilegeViolationSpecifiedDevice");
                return CSTA_NO_STATE_CHANGE;
            }
            // Supervised first: an unsupervised request never reaches the
            // conference service.
            if (CstaCreateTimer(side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout,
                                kHeldConferenceWaitMs) != 0)
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaHeldRequest: conference timer not started.");
                heldRefuse("generic");
                return CSTA_NO_STATE_CHANGE;
            }
            if (!CstaRequestToLCS(kind, side.m_remoteSide, d))
            {
                // The timer is already running and must not expire for a refused request.
                CstaStopTimer();
                heldRefuse("privilegeViolationSpecifiedDevice");
                return CSTA_NO_STATE_CHANGE;
            }
            // Set only after the conference service has accepted the request, so no refusal has to
            // take it back.
            side.m_flags |= CSTA_CONFERENCE_REQUESTED;
            CstaPrintContextFlags();
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_CHANGECONNECTIONINFORMATION:
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaHeldRequest: Ignoring ChangeConnectionInformationRequest. ACK then send same "
                       "ConnectionInformation");
            CstaSendPosAckResponseMsg(kHeldCauseNormal);
            // The device information is refreshed first, because the event built next reports it.
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            cCstaEvtCallInformation information(side.m_localParty, side.m_localSide);
            if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaHeldRequest: CALLINFORMATION not sent.");
            return CSTA_NO_STATE_CHANGE;
        }
        // These requests would begin with a hold raised from the established state, so here they
        // are refused before any flag or timer is touched.
        case CSTA_REQ_TRANSFERTOVM:
        case CSTA_REQ_SILENT_HANDOVER:
        case CSTA_REQ_SILENT_HANDOVER_AUTO:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHeldRequest: Reject request = %s in HELD state", CstaRequestIdToStr(kind));
            heldRefuse("requestIncompatibleWithConnection");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_OND_CONSULTCALL:
        {
            // Checked only for this kind of request; there is no general handover check before the
            // switch as in the established state.
            if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaHeldRequest: Seamless Handover request is in progress. Reject OND Consult Request");
                heldRefuse("requestIncompatibleWithConnection");
                return CSTA_NO_STATE_CHANGE;
            }
            char consulted[129] = {};
            // At most 128 characters are asked for, so the zeroed last byte ends the string; an
            // unreadable device becomes an empty string.
            if (!request->getRemoteDevice(consulted, sizeof consulted - 1))
                consulted[0] = '\0';
            CstaRaiseOndcConsultReq(d, side.m_localSide, consulted);
            return CSTA_NO_STATE_CHANGE;
        }
        case CSTA_REQ_SINGLESTEPTRANSFERCALL:
            CstaHandleRequestUserData(request);
            // Decides the next state itself, and its result is returned unchanged.
            return CstaProcessSSTFromHoldingOrHeld(d);
        case CSTA_REQ_SEAMLESS_HANDOVER:
        case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
            // A held side hands the request over without taking its user
            // data.
            CstaSeamlessHandoverProcessRequest(kind, d);
            return CSTA_NO_STATE_CHANGE;
        // Digit generation ends up here too, as it has no case in this state.
        default:
            heldRefuse("generic");
            return CSTA_NO_STATE_CHANGE;
    }
}

// Same shared handler as for an established call, told that the side is held.
int CstaHeldTpccResp(void* event, void* /*distributor*/)
{
    return CstaConnectedTpccResp(event, CSTA_HELD, "CstaHeldTpccResp");
}

// Follows the order used for an established call: shared handler, call information update, hold
// report. A pending transfer is not looked at here; hold reports go to CstaConnectedChmsReport.
int CstaHeldCstaInfo(void* event, void* distributor)
{
    auto* ev = static_cast<UceCallEvent*>(event);
    if (!g_pCstaSvcCtx || !ev)
        return CSTA_NO_STATE_CHANGE;
    // The current message takes precedence and replaces the event's data, so both reads below see
    // the same record. Without such a message the event is used as it came.
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
        std::memcpy(ev->get_data(), static_cast<const void*>(&current->m_cstaInfoData), sizeof(sCstaInfoData));
    // Kept between calls but overwritten in full on every entry.
    static sCstaInfoData record;
    std::memcpy(static_cast<void*>(&record), ev->get_data(), sizeof record);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHeldCstaInfo: CstaInfo(%s)",
               cmsSvcUtility::CstaInfoTypeToStr(record.m_CstaInfoType));
    const int32_t connected = CstaConnectedCstaInfo(record, distributor, CSTA_HELD, "CstaHeldCstaInfo");
    // Any value other than kCstaInfoNotTaken is final, even when it means that the state stays.
    if (connected != kCstaInfoNotTaken)
        return connected;
    // A second view of the same bytes, valid as a hold report only if the type field says so.
    const sUceChmsInfo info = ev->data_as<sUceChmsInfo>();
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CALLINFO_UPDATE &&
        CstaConnectedCallInfoUpdate(event, CSTA_STATE_CONNECTED))
        return CSTA_NO_STATE_CHANGE;
    // A report marked with m_chmsIgnore equal to 1 is passed over and ends in the trace below.
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CHMS && info.m_chmsIgnore != 1)
        return CstaConnectedChmsReport(event, CSTA_HELD, "CstaHeldCstaInfo");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHeldCstaInfo: No interest in this CstaInfoType.");
    return CSTA_NO_STATE_CHANGE;
}
