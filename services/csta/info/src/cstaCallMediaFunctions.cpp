// The media of a side's connection as the CSTA service reports it.
#include "CstaCallCharacteristics.h"
#include "CstaCallMedia.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaMedia.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "UceGlobals.h"

namespace
{
// Compares reported media with what is stored, takes over the differences and, on request, tells
// the applications. CstaCheckUpdateCallMedia drives the other functions: the setters store media
// type and connection mode in the side block, while encryption is a characteristic in the common
// block. The event is sent last, after the new values are in place.
constexpr const char* kSrc = "cstaCallMediaFunctions";
}  // namespace

void CstaUpdateCtxMediaType(uint32_t mediaType)
{
    if (!g_pCstaSvcCtx)
        return;
    // A refused value, such as 64, is only traced and the stored type stays in force.
    if (!CstaIsMediaTypeValid(mediaType))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateCtxMediaType: Context MediaType=%d is not updated.",
                   g_pCstaSvcCtx->m_mediaType);
        return;
    }
    g_pCstaSvcCtx->m_mediaType = static_cast<int32_t>(mediaType);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateCtxMediaType: Context MediaType updated=%u.", mediaType);
}

void CstaUpdateCtxConnectionMode(uint8_t connectionMode)
{
    if (!g_pCstaSvcCtx)
        return;
    g_pCstaSvcCtx->m_connectionMode = connectionMode;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateCtxConnectionMode: Context SDP ConnectionMode updated=%d.", connectionMode);
}

void CstaUpdateCallCharacteristics(int32_t type, bool set)
{
    if (set)
        SetCallCharacteristics(type);
    else
        UnSetCallCharacteristics(type);
}

void CstaSendConnectionInformation()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    // The active-device role is set from the local party before the event is built, so that it
    // names this side's own device.
    CstaSetDeviceInfo(CSTA_ACTIVE, side->m_localParty);
    cCstaEvtCallInformation information(side->m_localSide, side->m_localSide);
    if (!information.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendConnectionInformation: CALLINFORMATION not sent.");
}

void CstaCheckUpdateCallMedia(uint32_t mediaType, uint8_t connectionMode, bool secure, bool report)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx)
        return;
    bool changed = false;
    if (static_cast<int32_t>(mediaType) != side->m_mediaType)
    {
        CstaUpdateCtxMediaType(mediaType);
        changed = true;
    }
    if (connectionMode != side->m_connectionMode)
        CstaUpdateCtxConnectionMode(connectionMode);
    // The old state comes from the common block, so a change already recorded there is not seen as
    // new again.
    const bool wasSecure = (g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ENCRYPTEDCALL) != 0;
    if (secure != wasSecure)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckUpdateCallMedia: call goes from %s to %s.", wasSecure ? "SECURE" : "INSECURE",
                   secure ? "SECURE" : "INSECURE");
        CstaUpdateCallCharacteristics(CC_ENCRYPTEDCALL, secure);
        changed = true;
    }
    // When type and encryption change together, a single event covers both.
    if (report && changed)
        CstaSendConnectionInformation();
}
