// The Holding state: requests, TPCC answers, hold service reports and the A
// party's release while the own side holds.
#include <cstring>
#include <string>
#include <string_view>

#include "CstaConnectedCstaInfo.h"
#include "CstaClearConnection.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaHolding.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaMarshalled.h"
#include "CstaHoldingSilm.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaProcessing.h"
#include "CstaServiceRequests.h"
#include "CstaSilm.h"
#include "CstaSeamlessHandover.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHolding";

constexpr int32_t kHoldingCauseNormal = 2;
constexpr int32_t kHoldingCauseCleared = 3;
constexpr int32_t kHoldingCauseOndAlternate = 7;
constexpr int32_t kHoldingReleaseNormal = 16;
constexpr int32_t kHoldingConferenceService = 186;
constexpr int32_t kHoldingCallTransferService = 55;
constexpr int32_t kHoldingCauseTransfer = 8;
constexpr unsigned kHoldingConferenceWaitMs = 3000;
constexpr int32_t kMonitoringApiBargeIn = 4;
constexpr int32_t kUnpluggedSubscriber = 102;
constexpr uint64_t kReleaseIndicationFlag = 0x20000000;

void holdingRefuse(const char* text)
{
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, text);
}

int holdingClear(sCstaaPcSpecificData& side, const cCstaRequest& request, void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    const bool conference = (side.m_flags & CSTA_SCC_CONFERENCE) != 0;
    if (!conference && side.m_monitoringType != kMonitoringApiBargeIn)
    {
        if (!CstaProcessClearConnection(event, distributor, kHoldingReleaseNormal))
        {
            holdingRefuse("generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kHoldingCauseCleared);
        return CSTA_RELEASING;
    }
    if (conference)
    {
        if (!CstaRequestToLCS(CSTA_REQ_CLEARCONNECTION, side.m_localSide, d))
        {
            holdingRefuse("privilegeViolationSpecifiedDevice");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    else
    {
        CstaSendReqToSILM(d, SILMON_TYPE_SILM_RELEASE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Sent clear connection request to SILM.");
    }
    CstaSendPosAckResponseMsg(kHoldingCauseCleared);
    char called[128] = {};
    if (!request.getCalledDevice(called, sizeof called - 1))
        called[0] = '\0';
    const std::string_view own = side.m_device[side.m_localParty].getDnUri(false);
    const std::string_view dest = side.m_remoteAddr.getDest();
    if (own.substr(0, 128) == dest.substr(0, 128) && called[0] == '\0')
        return CSTA_RELEASING;
    return CSTA_NO_STATE_CHANGE;
}

int holdingRetrieve(sCstaaPcSpecificData& side, UceDistributor* d)
{
    const sCstaDeviceInfo& own = side.m_device[side.m_localParty];
    const bool raised = [&] {
        // Only an external one-number device (a gateway device) goes to the
        // TPCC service at once; any other is retrieved as the device is.
        if (!own.OND.isNull() && own.OND.m_external != 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: OND is an external device.");
            return CstaRaiseTpccRequest(d, CSTA_REQ_RETRIEVECALL);
        }
        if (!CstaIsThisSideAppHolding(side.m_localSide) && !isCstaBrandelPhoneType())
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Retrieve rejected NACK response");
            holdingRefuse("requestIncompatibleWithHeldDevice");
            return true;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: App Hold or CSTA phone type BrandelType1 / CstaOverSip or OND "
                                    "is YRVO allow Retrieve");
        if (CstaIsDoingRequest(side.m_localSide))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
            return true;
        }
        if (!CstaRaiseTpccRequest(d, CSTA_REQ_RETRIEVECALL))
            return false;
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaHoldingRequest: UCE_IND3_x_SIDE_REQUEST=false will wait until TPCC immediate response");
        return true;
    }();
    // A retrieve the TPCC service never saw would wait for ever.
    if (!raised)
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
    return CSTA_NO_STATE_CHANGE;
}

// An application's transfer of a holding device's calls: the call engine is
// asked to transfer them as the phone would; the side then waits for the
// transfer's response (in Transferring while an application holds the call).
int holdingTransfer(sCstaaPcSpecificData& side, UceDistributor* d)
{
    if ((side.m_flags & CSTA_SCC_CONFERENCE) || side.m_monitoringType != 0 ||
        !isAuxServiceAssignedtoDn(side.m_localSide, kHoldingCallTransferService))
    {
        holdingRefuse("privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    if (!CstaProcessCallTransfer(side.m_localSide, d))
    {
        holdingRefuse("generic");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaSendPosAckResponseMsg(kHoldingCauseTransfer);
    if (CstaIsThisSideAppHolding(side.m_localSide))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: CHMS AppHold returns CstaTransferring");
        return CSTA_TRANSFERRING;
    }
    return CSTA_WAIT_TRANSFER_RESP;
}

int holdingAddToConference(sCstaaPcSpecificData& side, UceDistributor* d)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: AddToConference request after alternate.");
    if (side.m_flags & CSTA_SCC_CONFERENCE)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: Already in confernece, Reject request.");
        holdingRefuse("privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    if (!isAuxServiceAssignedtoDn(side.m_localSide, kHoldingConferenceService) || !isSIPEndpoint(side.m_localSide))
    {
        holdingRefuse("privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    // Supervised first: an unsupervised request never reaches the
    // conference service.
    if (CstaCreateTimer(side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID, EvUCECstaTimeout,
                        kHoldingConferenceWaitMs) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: conference timer not started.");
        holdingRefuse("generic");
        return CSTA_NO_STATE_CHANGE;
    }
    if (!CstaRequestToLCS(CSTA_REQ_ADD2CONFERENCE, side.m_localSide, d))
    {
        CstaStopTimer();
        holdingRefuse("privilegeViolationSpecifiedDevice");
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_flags |= CSTA_CONFERENCE_REQUESTED;
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaHoldingRequest(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest.");
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: Request NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = CSTA_REQ_NONE;
    if (!request->getRequest(kind))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: Request not set.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: %s UCE_IND3_A_SIDE_REQUEST=%s UCE_IND3_B_SIDE_REQUEST=%s",
               CstaRequestIdToStr(kind), CstaIsDoingRequest(0) ? "true" : "false",
               CstaIsDoingRequest(1) ? "true" : "false");
    switch (kind)
    {
        case CSTA_REQ_CLEARCONNECTION:
            return holdingClear(side, *request, event, distributor);
        case CSTA_REQ_HOLDCALL:
            holdingRefuse("featureAlreadySet");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_RETRIEVECALL:
        case CSTA_REQ_RECONNECTRETRIEVE:
            return holdingRetrieve(side, d);
        case CSTA_REQ_RECONNECTCALL:
            side.m_flags |= CSTA_RELEASE_AND_RECONNECT;
            CstaPrintContextFlags();
            CstaSendPosAckResponseMsg(kHoldingCauseNormal);
            if (!CstaProcessClearConnection(event, distributor, kHoldingReleaseNormal))
            {
                // Answered already: the side stays, the flag goes.
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: release of the reconnect not raised.");
                side.m_flags &= ~CSTA_RELEASE_AND_RECONNECT;
                CstaPrintContextFlags();
                return CSTA_NO_STATE_CHANGE;
            }
            return CSTA_RELEASING;
        case CSTA_REQ_ALTERNATECALL:
            if (!CstaRaiseTpccRequest(d, CSTA_REQ_ALTERNATECALL))
            {
                CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
                return CSTA_NO_STATE_CHANGE;
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Wait until TPCC immediate response");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_ADD2CONFERENCE:
            return holdingAddToConference(side, d);
        case CSTA_REQ_CHANGECONNECTIONINFORMATION:
            if (side.m_flags & CSTA_SCC_CONFERENCE)
            {
                if (!CstaRequestToLCS(CSTA_REQ_CHANGECONNECTIONINFORMATION, side.m_localSide, d))
                    holdingRefuse("privilegeViolationSpecifiedDevice");
                return CSTA_NO_STATE_CHANGE;
            }
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaHoldingRequest: Ignoring ChangeConnectionInformationRequest. ACK then send "
                       "same ConnectionInformation");
            CstaSendPosAckResponseMsg(kHoldingCauseNormal);
            {
                CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
                cCstaEvtCallInformation information(side.m_localParty, side.m_localSide);
                if (!information.sendCstaEventMsg(CSTA_STATE_HOLD))
                    CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: CALLINFORMATION not sent.");
            }
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_OND_CONSULTCALL:
        {
            // The consultation's events carry the application's user data.
            CstaHandleRequestUserData(request);
            // The consulted device in full (a URI may be long).
            char consulted[129] = {};
            if (!request->getRemoteDevice(consulted, sizeof consulted - 1))
                consulted[0] = '\0';
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: OND_ConsultCall OND=%s, consultedDev=%s.",
                       CstaOndText(side.m_device[side.m_localParty].OND).c_str(), consulted);
            CstaUnsetInBothContexts(CSTA_SINGLESTEPTRANSFER);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Previous SST flag cleared so new ONDC consult request is "
                                        "not mistaken for SST");
            CstaRaiseOndcConsultReq(d, side.m_localSide, consulted);
            return CSTA_NO_STATE_CHANGE;
        }
        case CSTA_REQ_OND_ALTERNATECALL:
            // Answered by what was raised: a request the consultation
            // service never saw is refused.
            if (CstaRaiseOndcAlternateReq(d, side.m_localSide))
                CstaSendPosAckResponseMsg(kHoldingCauseOndAlternate);
            else
                holdingRefuse("generic");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_OND_RETRIEVECALL:
            if (CstaRaiseOndcRetrieveReq(d, side.m_localSide))
                CstaSendPosAckResponseMsg(kHoldingCauseNormal);
            else
                holdingRefuse("generic");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_SILENT_HANDOVER:
        case CSTA_REQ_SILENT_HANDOVER_AUTO:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Processing Request = %s in Holding state",
                       CstaRequestIdToStr(kind));
            holdingRefuse("requestIncompatibleWithConnection");
            return CSTA_NO_STATE_CHANGE;
        case CSTA_REQ_TRANSFERCALL:
            if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Seamless Handover request is under processing. "
                                            "Reject TransferCall Request");
                holdingRefuse("requestIncompatibleWithConnection");
                return CSTA_NO_STATE_CHANGE;
            }
            return holdingTransfer(side, d);
        case CSTA_REQ_SINGLESTEPTRANSFERCALL:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Processing Request = %s in Holding state",
                       CstaRequestIdToStr(kind));
            CstaHandleRequestUserData(request);
            return CstaProcessSSTFromHoldingOrHeld(d);
        case CSTA_REQ_TRANSFERTOVM:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Processing Request = %s in Holding state",
                       CstaRequestIdToStr(kind));
            return CstaProcessTrToVMFromHolding(d);
        case CSTA_REQ_SEAMLESS_HANDOVER:
        case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHoldingRequest: Processing Request = %s in Holding state",
                       CstaRequestIdToStr(kind));
            cUceSetup* setup = nullptr;
            if (UceRWcontext)
                UceRWcontext->getBufferedOutgoingSetupMsg(setup);
            if (!setup)
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaHoldingRequest: SetupMsg is NULL");
                holdingRefuse("generic");
                return CSTA_NO_STATE_CHANGE;
            }
            CstaHandleRequestUserData(request);
            CstaSeamlessHandoverProcessRequest(kind, d);
            return CSTA_NO_STATE_CHANGE;
        }
        default:
            holdingRefuse("generic");
            return CSTA_NO_STATE_CHANGE;
    }
}

int CstaHoldingTpccResp(void* event, void* /*distributor*/)
{
    return CstaConnectedTpccResp(event, CSTA_HOLDING, "CstaHoldingTpccResp");
}

namespace
{
int holdingCstaInfo(void* event, void* distributor, const char* handler)
{
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!g_pCstaSvcCtx || !ev)
        return CSTA_NO_STATE_CHANGE;
    static sCstaInfoData record;
    std::memcpy(static_cast<void*>(&record), ev->get_data(), sizeof record);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CstaInfo(%s)", handler, cmsSvcUtility::CstaInfoTypeToStr(record.m_CstaInfoType));
    if (record.m_CstaInfoType == CSTAINFO_TYPE_SILENT_MONITOR)
        return CstaHoldingSilmInfo(record, handler);
    const int32_t connected = CstaConnectedCstaInfo(record, distributor, CSTA_HOLDING, handler);
    if (connected != kCstaInfoNotTaken)
        return connected;
    const sUceChmsInfo info = ev->data_as<sUceChmsInfo>();
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CALLINFO_UPDATE && CstaConnectedCallInfoUpdate(event, CSTA_STATE_HOLD))
        return CSTA_NO_STATE_CHANGE;
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CHMS && info.m_chmsIgnore != 1)
        return CstaConnectedChmsReport(event, CSTA_HOLDING, handler);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No interest in this CstaInfoType.", handler);
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaAHoldingCstaInfo(void* event, void* distributor)
{
    return holdingCstaInfo(event, distributor, "CstaAHoldingCstaInfo");
}

int CstaBHoldingCstaInfo(void* event, void* distributor)
{
    return holdingCstaInfo(event, distributor, "CstaBHoldingCstaInfo");
}

int CstaAHoldingReleaseA(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext || !UceRWcontext->checkStatusIndication(UCE_IND_A_SIDE_APP_HOLD))
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "This came from appholding - FAILED for B-side SST to unplugged subscriber! CstaAappholdingReleaseA.");
    cUceRelease* buffered = nullptr;
    const cUceRelease* release = UceRWcontext->getBufferedReleaseMsg(buffered) == 0 ? buffered : nullptr;
    if (!release)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHoldingReleaseA: No buffered release, trying current message.");
        release = CstaGetCurrMsgRelease();
    }
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHoldingReleaseA: No release message.");
        return CSTA_NO_STATE_CHANGE;
    }
    side.m_currentCstaCause = CstaGetCause(release->m_causeValue, release->releaseReason,
                                           (release->m_existingMsgParametersExt2 & kReleaseIndicationFlag) != 0);
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_SECOND_CALL) &&
        side.m_transferringSide == 1 && release->m_causeValue == kUnpluggedSubscriber)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHoldingReleaseA: B-side SST to unplugged subscriber!");
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtFailed failed(1);
        if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAHoldingReleaseA: FAILED not sent.");
        return CSTA_WAIT_TRANSFER_RESP;
    }
    return CSTA_NO_STATE_CHANGE;
}
