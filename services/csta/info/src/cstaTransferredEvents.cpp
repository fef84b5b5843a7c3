// The TRANSFERRED events after a transfer response: one for the side and,
// with shared bridged appearances, one for every alerting line appearance
// of a keyset transferred-to party.
#include <cstring>
#include <vector>

#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "SsalCallData.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"

namespace
{
constexpr const char* kSrc = "cstaTransferredEvents";

constexpr int32_t kTevHuntParallelRing = 15;
constexpr int32_t kTevHuntLightParallelRing = 16;
constexpr int32_t kTevDequeueParallelRing = 17;
constexpr int32_t kTevEventInfoSuppressDeflect = 0x8000000;
constexpr int32_t kTevCauseNormal = 2;
constexpr int32_t kTevCauseKeysetTransferred = 109;
constexpr int32_t kTevLineAlerting = 5;

bool hasKeyId(const sCstaDeviceInfo& entry)
{
    return entry.m_isCstaUID == 0 && entry.uKeyOrUID.primeDn[0] != '\0';
}

void sendOne(int32_t reportingSide, int32_t state, bool suppressDeflect)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    cCstaEvtTransferred transferred(reportingSide);
    if (suppressDeflect)
        transferred.setEventInfo(kTevEventInfoSuppressDeflect);
    if (!transferred.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendTransferredEvents: TRANSFERRED not sent.");
}

// One event per alerting line appearance of the transferred-to keyset.
void sendForAppearances(sCstaaPcSpecificData& side, int32_t reportingSide, int32_t state, bool suppressDeflect)
{
    const sCommonContextId& call =
        (side.m_flags & CSTA_SECOND_CALL) ? UceCurrCtxname : side.m_partnerContext;
    uint8_t name[16] = {};
    std::memcpy(name, call.contextName, sizeof name);
    std::vector<SSAL::sCallData> records;
    const int rc = SSAL::SsalCallDataModifier::readCallDatabyContextId(name, records);
    if (rc != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendTransferredEvents: getCallDataListbyContextId failed with return code=%d.",
                   rc);
        return;
    }
    char keptB[32] = {};
    const bool keepB = state == CSTA_STATE_ALERTING && hasKeyId(side.m_device[CSTA_B_PARTY]);
    if (keepB)
        std::memcpy(keptB, side.m_device[CSTA_B_PARTY].uKeyOrUID.primeDn, sizeof keptB);
    for (const SSAL::sCallData& record : records)
    {
        if (record.m_callStatus != kTevLineAlerting)
            continue;
        char key[32] = {};
        std::strncpy(key, record.m_secondNumber, sizeof key - 1);
        CstaSetKeyId(CSTA_TRANSFERRED_TO, key);
        if (state == CSTA_STATE_ALERTING)
            CstaSetKeyId(CSTA_B_PARTY, key);
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE;
        CstaPrintContextFlags();
        sendOne(reportingSide, state, suppressDeflect);
    }
    if (keepB)
    {
        keptB[sizeof keptB - 1] = '\0';
        CstaSetKeyId(CSTA_B_PARTY, keptB);
    }
}
}  // namespace

void CstaSendTransferredEvents(int32_t reportingSide, int32_t state)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t action = side.m_mlhgAction;
    const bool suppressDeflect = state == CSTA_STATE_ALERTING &&
                                 (action == kTevHuntParallelRing || action == kTevHuntLightParallelRing ||
                                  action == kTevDequeueParallelRing);
    if (suppressDeflect && action == kTevHuntLightParallelRing)
        side.m_currentCstaCause = kTevCauseNormal;
    sendOne(reportingSide, state, suppressDeflect);
    bool shared = false;
    if (UceParameterManagement &&
        !UceParameterManagement->getParameterStringValueAsBool("wiB/CSTA/SharedBridgedAppearanceEnable", shared))
        shared = false;
    if (shared && hasKeyId(side.m_device[CSTA_TRANSFERRED_TO]))
        sendForAppearances(side, reportingSide, state, suppressDeflect);
    if (hasKeyId(side.m_device[CSTA_TRANSFERRED_TO]) && state == CSTA_STATE_NULL)
    {
        const int32_t kept = side.m_currentCstaCause;
        side.m_currentCstaCause = kTevCauseKeysetTransferred;
        sendOne(reportingSide, CSTA_STATE_NULL, false);
        side.m_currentCstaCause = kept;
    }
}
