// Acceptance of a call offered to a one-number-service user: the
// application's ACCEPTCALL, a deflect treated as an accept, and the accept
// the plug-in makes on the application's behalf; each hands the accept to
// the inbound one-number service and puts the B side back into the state
// it had before the offer.
#include <cstring>
#include <string>

#include "CstaFlags.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaEnums.h"
#include "SdalSvcData.h"
#include "SvcOnsDevices.h"
#include "UceDistributor.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr int32_t kAcAssocHuntAgent = 2;
constexpr int32_t kAcCauseBusy = 15;
constexpr int32_t kAcCauseNormalClearing = 16;  // engine cause of the clearing
constexpr int32_t kAcCauseNormal = 2;
constexpr int32_t kAcRequestFabricatedOnTimeout = 24;
constexpr int32_t kAcEventCstaTimeout = 74;

std::string acRoleDn(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)); }

bool acSame128(const std::string& a, const std::string& b) { return a.substr(0, 128) == b.substr(0, 128); }

bool acAssociatedHuntAgent()
{
    sAssociatedDevice assoc;
    assoc.init();
    return UceRWcontext && UceRWcontext->getAssociatedDevice(assoc, 1) != 0 && assoc.m_type == kAcAssocHuntAgent;
}

// A distributed hunt-group agent with a mobile or WiFi device prefers its
// desk phone.
void acMarkDeskPreference(const char* who)
{
    if (!acAssociatedHuntAgent())
        return;
    sSvcDn mobile;
    if (!svcUtility::getOnsMobileWiFiDevice(acRoleDn(CSTA_B_PARTY).c_str(), mobile))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s:Setting CSTA_YRVO_PREFER_DESK_HUNT_AGT for Yrvo enabled distributed agent", who);
    g_pCstaSvcCtx->m_flags |= CSTA_YRVO_PREFER_DESK_HUNT_AGT;
    CstaPrintContextFlags();
}

// The one-number service goes on with the accept; the side returns to the
// state it had before the offer, which becomes its previous state.
void acRestoreAfterAcceptance(void* distributor, int32_t request, const char* who)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    CstaSendReqToOnsInbound(static_cast<UceDistributor*>(distributor), request);
    side.m_currentState = side.m_previousState;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Reverted to previous state.", who);
    if (side.m_previousState == CSTA_IDLE)
        side.m_flags2 |= CSTA2_DONT_TERMINATE_FOR_ONS;
    else
        side.m_flags2 &= ~CSTA2_DONT_TERMINATE_FOR_ONS;
    CstaPrintContextFlags();
    side.m_previousState = CSTA_B_OFFERED;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Changed previous state to CstaBOffered.", who);
}

void acSendFailed()
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    g_pCstaSvcCtx->m_currentCstaCause = kAcCauseBusy;
    cCstaEvtFailed failed(1);
    failed.sendCstaEventMsg(CSTA_STATE_FAILED);
}
}  // namespace

int CstaProcessAcceptCallRequest(void* event, void* distributor, int32_t request)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAcceptCallRequest.");
    CstaStopTimer();
    char aOnd[129] = {};
    side->m_device[CSTA_A_PARTY].OND.getDnUri(aOnd, sizeof aOnd);
    if (aOnd[0] != '\0' && acSame128(aOnd, acRoleDn(CSTA_B_PARTY)))
    {
        // The call comes from the called user's own one-number device.
        acSendFailed();
        CstaProcessClearConnection(event, distributor, kAcCauseNormalClearing);
        return CSTA_RELEASING;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessAcceptCallRequest: Validating received ONS.");
    if (acSame128(std::string(side->m_remoteAddr.getDest()), acRoleDn(CSTA_B_PARTY)))
        CstaSendPosAckResponseMsg(kAcCauseNormal);
    else
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessAcceptCallRequest: received ONS %s is not the called party, Neg ack sent.",
                  std::string(side->m_remoteAddr.getDest()).c_str());
    }
    acRestoreAfterAcceptance(distributor, request, "CstaProcessAcceptCallRequest");
    side->m_request = request;
    return side->m_currentState;
}

int CstaOfferedConvertDeflectToAccept(void* event, void* distributor, int32_t request)
{
    if (!g_pCstaSvcCtx)
        return CSTA_NO_STATE_CHANGE;
    int32_t accept = 0;
    if (request == CSTA_REQ_DEFLECT)
    {
        accept = CSTA_REQ_ACCEPTCALL;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaOfferedConvertDeflectToAccept: Req set to ACCEPTCALL");
    }
    else if (request == CSTA_REQ_DEFLECT_NO_REOFFER)
    {
        accept = CSTA_REQ_ACCEPTCALL_NO_REOFFER;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaOfferedConvertDeflectToAccept: Req set to ACCEPTCALL_NO_REOFFER");
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaOfferedConvertDeflectToAccept: Error in Deflect request");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    acMarkDeskPreference("CstaOfferedConvertDeflectToAccept");
    CstaProcessAcceptCallRequest(event, distributor, accept);
    return g_pCstaSvcCtx->m_currentState;
}

int CstaFabricateAcceptCall(void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    int32_t request = CSTA_REQ_ACCEPTCALL;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaFabricateAcceptCall.");
    if (side->m_currentEvent == kAcEventCstaTimeout)
        request = kAcRequestFabricatedOnTimeout;
    if (acAssociatedHuntAgent())
    {
        request = CSTA_REQ_ACCEPTCALL_NO_REOFFER;
        acMarkDeskPreference("CstaFabricateAcceptCall");
    }
    cMsgPubDn bDn{};
    bDn.setDn(acRoleDn(CSTA_B_PARTY));
    int32_t model = 0;
    SDAL::sOndSvcData ons;
    if (!CstaReadONSSvcData(bDn, model, ons))
        CSTA_FAIL(CSTA_LVL_WARN, "CstaFabricateAcceptCall: Failed to read ONS service data.");
    else if (ons.m_ondCallExists)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaFabricateAcceptCall: Call rejected because existing OND call.");
        acSendFailed();
        if (g_pCstaSvcCommonCtx->m_aSideActive)
        {
            g_pCstaSvcCtx = &svc_data->m_side[0];
            acSendFailed();
            g_pCstaSvcCtx = side;
        }
        CstaProcessClearConnection(nullptr, distributor, kAcCauseNormalClearing);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side->m_currentCstaCause = kAcCauseBusy;
        cCstaEvtConnectionCleared cleared(1, side->m_localSide);
        cleared.sendCstaEventMsg(CSTA_STATE_NULL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaFabricateAcceptCall: Sent failed and clearConnection events.");
        auto* d = static_cast<UceDistributor*>(distributor);
        if (!d || d->stop_service(CSTA_ONS_INBOUND_MODEL_ID) != 0)
            CSTA_FAIL(CSTA_LVL_WARN, "CstaFabricateAcceptCall: Failed to stop ONSB.");
        return CSTA_IDLE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaFabricateAcceptCall: Accepting call as no existing OND call.");
    acRestoreAfterAcceptance(distributor, request, "CstaFabricateAcceptCall");
    return side->m_currentState;
}
