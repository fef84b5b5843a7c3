// The records of the call-management service: which kinds it relays, the
// second call of a set-up report, whether party data names a party and the
// relay message.
#include <cstring>
#include <memory>

#include "Cms.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceEnums.h"

namespace CMS
{
namespace
{
constexpr int32_t kInfoTransfer = 11;
constexpr int32_t kActionSetup = 2;
constexpr int32_t kActionFail = 3;
constexpr int32_t kActionDenied = 5;
// The call-transfer information's own part from byte 8: action, cause,
// release reason, then the partner context.
constexpr size_t kActionAt = 8;
constexpr size_t kPartnerAt = 8 + 12;
}  // namespace

eCmsRelay relayOf(int32_t cstaInfoKind)
{
    switch (cstaInfoKind)
    {
    case CSTAINFO_TYPE_REQUEST_PENDING:
    case CSTAINFO_TYPE_TPCC_RESPONSE:
    case CSTAINFO_TYPE_CC_IN_DELIVERED:
        return CMS_RELAY_TO_OTHER_CALL;
    case CSTAINFO_TYPE_MLHG:
    case CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED:
    case CSTAINFO_TYPE_ONS:
    case CSTAINFO_TYPE_CPU_SUCCESS:
    case CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED:
    case CSTAINFO_TYPE_PARK_OK:
    case CSTAINFO_TYPE_PARK_FAILED:
    case CSTAINFO_TYPE_CRS:
        return CMS_RELAY_SECOND_TO_FIRST;
    default:
        return CMS_RELAY_IGNORED;
    }
}

bool secondCallOfSetupReport(const uint8_t* data, size_t len, sCommonContextId& second)
{
    if (data == nullptr || len < kPartnerAt + sizeof(sCommonContextId))
        return false;
    int32_t kind = 0;
    int32_t action = 0;
    std::memcpy(&kind, data, sizeof kind);
    std::memcpy(&action, data + kActionAt, sizeof action);
    if (kind != kInfoTransfer || action != kActionSetup)
        return false;
    sCommonContextId partner{};
    std::memcpy(&partner, data + kPartnerAt, sizeof partner);
    if (partner.contextName[0] == 0 || partner.isNull())
        return false;
    second = partner;
    return true;
}

bool endsTransfer(const uint8_t* data, size_t len)
{
    if (data == nullptr || len < kActionAt + sizeof(int32_t))
        return false;
    int32_t kind = 0;
    int32_t action = 0;
    std::memcpy(&kind, data, sizeof kind);
    std::memcpy(&action, data + kActionAt, sizeof action);
    return kind == kInfoTransfer && (action == kActionFail || action == kActionDenied);
}

namespace
{
bool displays(const sUceDisplayInfo& d)
{
    return !d.m_number.m_numInfo.m_number.isNull() || d.m_name.m_name[0] != '\0' || !d.m_sipUri.isNull();
}
}  // namespace

bool namesParty(const sSynchronizationData& sync)
{
    return !sync.selectedDn.isNull() || !sync.primeDn.isNull() || displays(sync.internalDisplay) ||
           displays(sync.externalDisplay) || sync.associatedDevice.m_type != 0;
}

bool buildRelay(cUceCmsInfo& msg, const sCommonContextId& target, const sCommonContextId& source, const char* alias,
                int32_t activeSide, int32_t eventId, const uint8_t* data, size_t len, const sSynchronizationData* sync)
{
    msg = cUceCmsInfo();
    msg.m_destContext = target;
    // No sender context: the relay is one-way, and a call that has ended in
    // the meantime must not answer it with a release of the sender's call.
    msg.m_sourceContext.setNull();
    msg.m_sourceAliasName.set(alias != nullptr ? alias : "");
    msg.m_callSide = kServiceId;
    msg.m_indication = CMS_IND_CSTA_INFO;
    msg.m_sourceContextId = source;
    msg.activeSide = activeSide;
    if (data == nullptr || len > UCE_CMS_ITEMS_SIZE - 8 - sizeof(int32_t))
        return false;
    // One event item: the event's id, then its data.
    auto item = std::make_unique<uint8_t[]>(sizeof(int32_t) + len);
    std::memcpy(item.get(), &eventId, sizeof eventId);
    std::memcpy(item.get() + sizeof eventId, data, len);
    if (!encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, item.get(),
                                           static_cast<uint32_t>(sizeof(int32_t) + len), msg.m_items))
        return false;
    return sync == nullptr ||
           encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_SYNC_DATA, sync, sizeof *sync, msg.m_items);
}
}  // namespace CMS
