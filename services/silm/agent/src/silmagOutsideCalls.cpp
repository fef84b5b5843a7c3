// The agent side's outside calls (silmagOutsideCalls.h).
#include "silmagOutsideCalls.h"

#include <cstring>

#include "UceCmsInfo.h"

namespace silmService
{
int SilmAgContinueOdSsalTransaction(SSAL::SsalTransHandle& handle, const void* answer)
{
    const SSAL::eSsalTransAction action =
        answer != nullptr ? SSAL::SSAL_TRANS_ACTION_RESPONSE : SSAL::SSAL_TRANS_ACTION_TIMEOUT;
    return SSAL::SsalSilmConfModifier::confDataContinueTransaction(handle, action, answer, nullptr,
                                                                   SILM_AG_SSAL_UPDATE_MS,
                                                                   SILM_AG_SSAL_PARTNER_UPDATE_MS);
}

int SilmAgReadConfCircuit(uint32_t confId, sSilmAgConfCircuit& out)
{
    SSAL::sConfData entry;
    const int rc = SSAL::SsalConfDataModifier::getConfDataEntry(confId, entry);
    if (rc != SSAL::SSAL_OK) return rc;
    out = sSilmAgConfCircuit{};
    std::memcpy(out.m_circuitId, entry.m_confCircuit, sizeof out.m_circuitId - 1);
    out.m_gwIndex = entry.m_gwIndex;
    out.m_secure = entry.m_secure != 0;
    return SSAL::SSAL_OK;
}

bool SilmAgGetCmsEmbeddedEvent(const uint8_t* items, int32_t& eventId, const uint8_t*& data, uint32_t& length)
{
    if (items == nullptr) return false;
    uint32_t size = 0;
    const auto* item = static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, items, &size));
    if (item == nullptr || size < sizeof eventId) return false;
    std::memcpy(&eventId, item, sizeof eventId);
    data = item + sizeof eventId;
    length = size - sizeof eventId;
    return true;
}

int SilmAgReleaseLeftBridges(int32_t model, const sCommonContextId& call)
{
    std::vector<uint32_t> ids;
    bridgeUtility::ownedBridges(model, call, ids);
    int released = 0;
    for (uint32_t id : ids) released += bridgeUtility::ReleaseBridge(id, call) ? 1 : 0;
    return released;
}
} // namespace silmService
