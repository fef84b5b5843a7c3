// CSTA information of the connected states beside the hold reports.
#include "CstaConnectedCstaInfo.h"

#include <cstring>

#include "CstaCallMedia.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaContext.h"
#include "CstaParkPathReplacement.h"
#include "CstaPcData.h"
#include "CstaReqPending.h"
#include "CstaSeamlessHandover.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaConnectedCstaInfo";

// Kind data, by byte from the record's start.
constexpr size_t kCiSilmTypeAt = 8;
constexpr size_t kCiSilmCauseAt = 12;
constexpr int32_t kCiSilmContinuousRestart = 15;  // SILMON_CAUSE_CONT_SILM_RESTART
constexpr size_t kCiConfActiveAt = 8;
constexpr size_t kCiPendingAt = 8;
constexpr size_t kCiStageAt = 8;
constexpr size_t kCiSuppressAt = 24;
constexpr size_t kCiMediaTypeAt = 28;
constexpr size_t kCiMediaModeAt = 32;
constexpr size_t kCiMediaSecureAt = 33;
constexpr int32_t kCiStageFinished = 1;
constexpr int32_t kCiCauseSilmRestart = 3;
constexpr int32_t kCiMonitoringContinuous = 2;

template <class T>
T ciField(const sCstaInfoData& info, size_t at)
{
    T v{};
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

// The other party's requests a held or holding side follows.
bool ciFollowsRequest(int32_t state, int32_t request)
{
    if (state == CSTA_ESTABLISHED)
        return true;
    return request == CSTA_REQ_SEAMLESS_HANDOVER || request == CSTA_REQ_SEAMLESS_HANDOVER_AUTO ||
           request == CSTA_REQ_SINGLESTEPTRANSFERCALL || (state == CSTA_HELD && request == CSTA_REQ_TRANSFERTOVM);
}
}  // namespace

int32_t CstaContinuousSilmRestart(int32_t otherPartyState)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "Continuous monitoring restarts: both connections cleared.");
    side->m_currentCstaCause = kCiCauseSilmRestart;
    CstaSetDeviceInfo(CSTA_ACTIVE, side->m_remoteParty);
    cCstaEvtConnectionCleared other(side->m_remoteSide, side->m_localSide);
    if (!other.sendCstaEventMsg(otherPartyState))
        CSTA_FAIL(CSTA_LVL_ERROR, "Continuous monitoring restart: CONNECTIONCLEARED of the other party not sent.");
    CstaSetDeviceInfo(CSTA_ACTIVE, side->m_localParty);
    cCstaEvtConnectionCleared own(side->m_localSide, side->m_localSide);
    if (!own.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "Continuous monitoring restart: CONNECTIONCLEARED of the own party not sent.");
    side->m_monitoringType = kCiMonitoringContinuous;
    return CSTA_SILM_IN_PROGRESS;
}

int32_t CstaConnectedCstaInfo(const sCstaInfoData& info, void* distributor, int32_t state, const char* handler)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    const bool established = state == CSTA_ESTABLISHED;
    switch (info.m_CstaInfoType)
    {
    case CSTAINFO_TYPE_SILENT_MONITOR:
    {
        if (state == CSTA_HOLDING)
            return kCstaInfoNotTaken;
        const int32_t type = ciField<int32_t>(info, kCiSilmTypeAt);
        const int32_t cause = ciField<int32_t>(info, kCiSilmCauseAt);
        // The A side of Established and the held side name what the service
        // reports; the B side of Established only looks for its start.
        if (!established || side->m_localSide == 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s with cause=%s.", handler, CstaSilmInfoTypeToStr(type),
                       CstaSilmCauseToStr(cause));
        if (established && type == SILMON_TYPE_SILM_IN_PROGRESS && !(side->m_flags2 & CSTA2_OTHERSIDE_REQUEST_PENDING))
            return CSTA_SILM_IN_PROGRESS;
        // A continuous monitoring session restarts: Established on the A
        // side, Held on either.
        if (type == SILMON_TYPE_SILM_HOLD && cause == kCiSilmContinuousRestart &&
            (state == CSTA_HELD || (established && side->m_localSide == 0)))
            return CstaContinuousSilmRestart(CSTA_STATE_CONNECTED);
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_REQUEST_PENDING:
    {
        sCstaReqPendingData pending{};
        std::memcpy(&pending, reinterpret_cast<const uint8_t*>(&info) + kCiPendingAt, sizeof pending);
        if (ciFollowsRequest(state, pending.m_requestType))
            return CstaHandleCstaInfoReqPending(&pending);
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_GEN_DIGITS:
        if (established && ciField<uint8_t>(info, kCiConfActiveAt) != 0)
            return CSTA_GENDGTS_RECEIVING;
        return kCstaInfoNotTaken;
    case CSTAINFO_TYPE_PR_COMPLETE:
        if (state == CSTA_HOLDING)
            return kCstaInfoNotTaken;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CstaInfo(CSTAINFO_TYPE_PR_COMPLETE), Path Replacement occurs.", handler);
        return CstaProcessCSTAInfoPRComplete(&info, distributor);
    case CSTAINFO_TYPE_MEDIA_RENEGOTIATION:
    {
        if (ciField<int32_t>(info, kCiStageAt) != kCiStageFinished)
            return kCstaInfoNotTaken;
        // Established reports a changed media type or security unless the
        // information asks not to; Held and Holding record it only.
        const bool report = established && ciField<int32_t>(info, kCiSuppressAt) == 0;
        CstaCheckUpdateCallMedia(ciField<uint32_t>(info, kCiMediaTypeAt), ciField<uint8_t>(info, kCiMediaModeAt),
                                 ciField<uint8_t>(info, kCiMediaSecureAt) != 0, report);
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_CALL_TRANSFER:
        // The call-transfer service's report of a seamless handover; any
        // other goes on to the state's own rows.
        return CstaSeamlessHandoverCallTransferInfo(info, distributor, handler);
    default: return kCstaInfoNotTaken;
    }
}
