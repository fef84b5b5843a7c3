// The answer of a phone's feature-toggle key on its way back to the
// signalling manager: the call engine's key-toggle data (the 64 bytes of a
// multi-way call information of type 156) becomes the signalling manager's
// toggle message (60 bytes, platform message 0x1001331), sent to the group
// of the signalling manager that asked (the node the request named: 1
// "uagate_G1", else "uagate_G2"). Its toggle application answers the
// phone's SUBSCRIBE and NOTIFYs the key's state.
#include "SvcCallServices.h"

#include "UceMultiWayCallInfo.h"
#include "VytCom.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int32_t kToggleMessageType = 0x1001331;

// The signalling manager's toggle message, requests and answers alike.
struct sToggleAnswer
{
    int32_t m_subIndex;
    int32_t m_serviceId;
    uint8_t m_request;
    uint8_t m_pad9[3];
    uint32_t m_toggleKeyId;
    uint8_t m_status;
    uint8_t m_pad17[3];
    uint16_t m_node;
    uint8_t m_result;
    uint8_t m_pad23;
    int32_t m_featureState;
    char m_pilotDn[32];
};
static_assert(sizeof(sToggleAnswer) == 60);
static_assert(offsetof(sToggleAnswer, m_status) == 16 && offsetof(sToggleAnswer, m_node) == 20 &&
              offsetof(sToggleAnswer, m_result) == 22 && offsetof(sToggleAnswer, m_featureState) == 24);
} // namespace

namespace svcUtility
{
bool sendKeyToggleMsg(const void* toggleData, bool)
{
    if (toggleData == nullptr)
        return false;
    sMwciToggleKey key;
    std::memcpy(&key, toggleData, sizeof key);
    sToggleAnswer answer{};
    answer.m_subIndex = key.m_subscriberIndex;
    answer.m_serviceId = key.m_serviceId;
    answer.m_request = key.m_requestKind;
    answer.m_toggleKeyId = static_cast<uint32_t>(key.m_toggleKeyId);
    // The feature status bits fit a byte; any other value says nothing.
    answer.m_status = key.m_status >= 0 && key.m_status <= 0xff ? static_cast<uint8_t>(key.m_status) : 0;
    answer.m_node = key.m_node;
    answer.m_result = key.m_result;
    answer.m_featureState = key.m_featureState;
    VytComMsg_t msg{kToggleMessageType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof answer), &answer};
    return VytComSendMessage(key.m_node == 1 ? "uagate_G1" : "uagate_G2", &msg, 2) == VytSuccess;
}
} // namespace svcUtility
