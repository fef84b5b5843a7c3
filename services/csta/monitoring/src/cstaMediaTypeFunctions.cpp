// The media type of CSTA calls: its validity, the media type of a SETUP
// and of a transfer request, and the active media saved around a hold and
// retrieve that an application requests.
#include <cstring>

#include "CstaContext.h"
#include "CstaMedia.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMediaTypeFunctions";
constexpr uint32_t kMtMaxMediaType = 63;
constexpr uint32_t kMtPresentMediaType = 0x400;  // in the SETUP's new-destination presence word
constexpr int32_t kMtCallBackRecall = 1;         // the call's 3PCC call type
constexpr int32_t kMtUnrestricted = 3;           // audio and video
}  // namespace

bool CstaIsMediaTypeValid(uint32_t mediaType)
{
    if (mediaType == 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIsMediaTypeValid: No MediaType available.");
        return false;
    }
    if (mediaType > kMtMaxMediaType)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIsMediaTypeValid: Invalid MediaType=%u.", mediaType);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsMediaTypeValid: Valid MediaType=%u.", mediaType);
    return true;
}

uint32_t CstaGetSetupMediaType1PCC(const cUceSetup* setup)
{
    if (!setup)
        return 0;
    // The SDP negotiator's media type, as the SETUP carries its image.
    uint32_t mediaType = 0;
    std::memcpy(&mediaType, setup->m_sdpNegotiator.m_image + sUceSdpArea::kMediaTypeOffset, sizeof mediaType);
    if (!CstaIsMediaTypeValid(mediaType))
        return 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetSetupMediaType1PCC: MediaType=%u.", mediaType);
    return mediaType;
}

int32_t CstaGetSetupMediaType3PCC(const cUceSetup* setup)
{
    if (setup && hasParam(*setup, UCE_MSGPARAM_EXT2_3PCC_MEDIA_TYPE))
    {
        if (!(setup->m_newDestinationFlags & kMtPresentMediaType))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetSetupMediaType3PCC: Indicator not set for MediaType.");
            return 0;
        }
        // Passed on as the CSTA signalling manager set it.
        const uint32_t mediaType = setup->m_3pccMediaType;
        if (mediaType != 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetSetupMediaType3PCC: MediaType=%u.", mediaType);
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetSetupMediaType3PCC: MediaType=None.");
        return static_cast<int32_t>(mediaType);
    }
    if (UceRWcontext && UceRWcontext->get3pccCallType() == kMtCallBackRecall)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetSetupMediaType3PCC: This is callBack recall. Per new FIM, allow endpoints to "
                                    "negotiate SDP without restriction");
        return kMtUnrestricted;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetSetupMediaType3PCC: MessageParamExt2 not set for MediaType.");
    return 0;
}

uint32_t CstaGetXferReqMediaType()
{
    const uint32_t mediaType =
        g_pCstaSvcCommonCtx ? static_cast<uint32_t>(g_pCstaSvcCommonCtx->m_xferReqMediaType) : 0;
    if (mediaType != 0 && mediaType <= kMtMaxMediaType)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetXferReqMediaType: Transfer request MediaType from context=%u.", mediaType);
        return mediaType;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetXferReqMediaType: No valid transfer request MediaType in context.");
    return 0;
}

void CstaStoreActiveMedia()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreActiveMedia: FRN4886 Saving SDP from UCE");
    if (!g_pCstaSvcCtx || !UceRWcontext)
        return;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_savedMediaRestrictions = UceRWcontext->getMediaType();
    side.m_savedAudioConnectionMode = UceRWcontext->getLastActiveAudioConnectionMode();
    side.m_savedVideoConnectionMode = UceRWcontext->getLastActiveVideoConnectionMode();
}

void CstaRestoreActiveMedia()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRestoreActiveMedia: FRN4886 Setting SDP in UCE");
    if (!g_pCstaSvcCtx || !UceRWcontext)
        return;
    const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (side.m_savedMediaRestrictions == 0)
        return;
    UceRWcontext->setMediaRestrictions(static_cast<uint32_t>(side.m_savedMediaRestrictions));
    UceRWcontext->setLastActiveAudioConnectionMode(side.m_savedAudioConnectionMode);
    UceRWcontext->setLastActiveVideoConnectionMode(side.m_savedVideoConnectionMode);
}

void CstaClearActiveMedia()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearActiveMedia: FRN4886 Clear CSTA and UCE SDP");
    if (g_pCstaSvcCtx)
        g_pCstaSvcCtx->m_savedMediaRestrictions = 0;
    if (UceRWcontext)
        UceRWcontext->clearMediaRestrictions();
}
