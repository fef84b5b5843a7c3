// Handlers of WaitCPUComplete (42): a side waits for the completion of a
// call pick-up.
#include <algorithm>
#include <cstring>
#include <memory>

#include "CstaCallInfo.h"
#include "CstaCallMedia.h"
#include "CstaCallPickup.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaFsmWaitCPUComplete";

constexpr size_t kWcMediaKind = 8;       // media renegotiation: 1 finished
constexpr size_t kWcMediaRequest = 24;   // 0: a default request
constexpr size_t kWcMediaType = 28;
constexpr size_t kWcMediaMode = 32;
constexpr size_t kWcMediaSecure = 33;
constexpr int32_t kWcMediaFinished = 1;
constexpr uceModelID_t kWcHalfCallA = 1;
constexpr uceModelID_t kWcHalfCallB = 2;

int32_t wcWord(const sCstaInfoData& info, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

const sCstaCPUCompleteData* wcCompleteData(const sCstaInfoData& info)
{
    static_assert(sizeof(sCstaCPUCompleteData) <= sizeof(sCstaInfoData) - 8);
    return reinterpret_cast<const sCstaCPUCompleteData*>(reinterpret_cast<const uint8_t*>(&info) + 8);
}
}  // namespace

int CstaWaitCPUCompleteCstaInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitCPUCompleteCstaInfo: %s", side->m_localSide == 0 ? "ASIDE" : "BSIDE");
    static sCstaInfoData info;  // 4.5 KB, off the stack
    const int rc = CstaGetCSTAInfoData(info, d);
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitCPUCompleteCstaInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_CstaInfoType == CSTAINFO_TYPE_CPU_COMPLETE)
        return CstaProcessCSTAInfoCPUComplete(wcCompleteData(info), distributor);
    if (info.m_CstaInfoType != CSTAINFO_TYPE_MEDIA_RENEGOTIATION)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitCPUCompleteCstaInfo: CSTAInfo type is not CPU_COMPLETE");
        return CSTA_NO_STATE_CHANGE;
    }
    if (wcWord(info, kWcMediaRequest) == 0 && side->m_previousState == CSTA_HOLDING && d)
    {
        uceModelID_t model = 0;
        eUceEventID id = EvUCENull;
        d->getPIC(model, id);
        if ((side->m_localSide == 0 && model == kWcHalfCallA && id == EvUCEMediaInfoA) ||
            (side->m_localSide == 1 && model == kWcHalfCallB && id == EvUCEMediaInfoB))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitCPUCompleteCstaInfo: default request of a CSTA hold consumed");
            side->m_flags |= CSTA_CONSUME;
            CstaPrintContextFlags();
        }
    }
    if (wcWord(info, kWcMediaKind) == kWcMediaFinished)
    {
        uint32_t mediaType = 0;
        std::memcpy(&mediaType, reinterpret_cast<const uint8_t*>(&info) + kWcMediaType, sizeof mediaType);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
        CstaCheckUpdateCallMedia(mediaType, bytes[kWcMediaMode], bytes[kWcMediaSecure] != 0);
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaWaitCPUCompleteCMSInfo(void* /*event*/, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitCPUCompleteCMSInfo.");
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    if (!g_pCstaSvcCtx || !message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    if (cms->m_indication != CMS_IND_CSTA_INFO)
        return CSTA_NO_STATE_CHANGE;
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
    int32_t id = 0;
    if (!item || length < sizeof id)
        return CSTA_NO_STATE_CHANGE;
    std::memcpy(&id, item, sizeof id);
    if (id != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitCPUCompleteCMSInfo: UCE event not CSTAInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The wrapped information, read within what the item holds.
    static sCstaInfoData info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    std::memcpy(static_cast<void*>(&info), item + sizeof id, std::min<size_t>(length - sizeof id, sizeof info));
    if (info.m_CstaInfoType != CSTAINFO_TYPE_CPU_COMPLETE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitCPUCompleteCMSInfo: CSTAInfo type is not CPU_COMPLETE");
        return CSTA_NO_STATE_CHANGE;
    }
    return CstaProcessCSTAInfoCPUComplete(wcCompleteData(info), distributor);
}
