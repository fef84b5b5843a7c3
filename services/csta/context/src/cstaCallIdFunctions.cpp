// Reported call ids and the transfer device id.
#include <cstring>

#include "CstaCallId.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaCallIdFunctions";
constexpr size_t kSetupReportedCallIdOffset = 1684;  // the SETUP's CSTA call-id fields

sCommonContextId withFirstByte(sCommonContextId id, int value)
{
    id.contextName[0] = static_cast<uint8_t>(value & 0xFF);
    return id;
}

// A transfer ends the call-management service's correlation: the correlator
// id it held is dropped, so later events no longer carry it.
void dropCorrelator()
{
    sCommonContextId correlator{};
    if (!cmsSvcUtility::getCmsCorrelatorData(correlator))
        return;
    cmsSvcUtility::resetCmsCorrelatorData();
    CSTA_TRACE(CSTA_LVL_DETAIL, "Correlator CallId=%s cleared!", CstaCtxToStr(&correlator));
}
}  // namespace

sCommonContextId CstaGenerateCallId(sCommonContextId id)
{
    id.contextName[0] = id.contextName[0] == 255 ? 1 : static_cast<uint8_t>(id.contextName[0] + 1);
    return id;
}

void CstaGenerateTransferCallId(sCommonContextId base, int conversion)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common)
        return;
    if (side->m_flags2 & CSTA2_PARK_RECALL)
    {
        cUceSetup* setup = nullptr;
        if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
        {
            std::memcpy(&common->m_reportedCallId, reinterpret_cast<const uint8_t*>(setup) + kSetupReportedCallIdOffset,
                        sizeof common->m_reportedCallId);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenerateTransferCallId: Park Recall, read reportedCallId(%s) from setup",
                       CstaCtxToStr(&common->m_reportedCallId));
        }
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenerateTransferCallId: No setup message in context.");
        return;
    }
    common->m_reportedCallId = withFirstByte(base, conversion + 2);
    CSTA_TRACE(CSTA_LVL_DETAIL, "Generated reportedCallId=%s.", CstaCtxToStr(&common->m_reportedCallId));
    common->m_transferCallId = common->m_reportedCallId;
    if (!(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) && (side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        common->m_d1BlockingCallId = withFirstByte(base, conversion + 4);
        CSTA_TRACE(CSTA_LVL_DETAIL, "D1 Blocking CallId=%s.", CstaCtxToStr(&common->m_d1BlockingCallId));
    }
    dropCorrelator();
}

void CstaGenerateTransferCallIdBeforeSetup(sCommonContextId base, int conversion)
{
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!common)
        return;
    common->m_reportedCallId = withFirstByte(base, conversion + 2);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenerateTransferCallIdBeforeSetup: reportedCallId=%s.",
               CstaCtxToStr(&common->m_reportedCallId));
    common->m_transferCallId = common->m_reportedCallId;
    common->m_d1BlockingCallId = UceCurrCtxname;
    CSTA_TRACE(CSTA_LVL_DETAIL, "D1 Blocking CallId=%s.", CstaCtxToStr(&common->m_d1BlockingCallId));
    dropCorrelator();
}

void CstaGeneratePathReplacementCallId(sCommonContextId id, int32_t model)
{
    if (!g_pCstaSvcCommonCtx)
        return;
    g_pCstaSvcCommonCtx->m_reportedCallId = withFirstByte(id, model == 0 ? 0xA0 : 0xA1);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGeneratePathReplacementCallId: New ReportedCallId=%s",
               CstaCtxToStr(&g_pCstaSvcCommonCtx->m_reportedCallId));
}

int32_t CstaGetDeviceId()
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_DEVICE_NONE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetDeviceId: Verify Device Id for %s.", side->m_localSide == 0 ? "A-SIDE" : "B-SIDE");
    constexpr uint64_t kTransfer1 = CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS |
                                    CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_NETWORK_TRANSFER;
    constexpr uint64_t kTransfer2 = CSTA2_CALL_PARK | CSTA2_SEAMLESS_HANDOVER;
    if (!(side->m_flags & kTransfer1) && !(side->m_flags2 & kTransfer2))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetDeviceId: Not CT or TWC.");
        return CSTA_DEVICE_NONE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetDeviceId: TRANSFER_IN_PROGRESS.");
    const bool transferring = side->m_transferringSide == side->m_localSide;
    if (side->m_flags & CSTA_SECOND_CALL)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetDeviceId: CSTA_SECOND_CALL.");
        return transferring ? CSTA_DEVICE_D1 : CSTA_DEVICE_D3;
    }
    return transferring ? CSTA_DEVICE_D1 : CSTA_DEVICE_D2;
}
