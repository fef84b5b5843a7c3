// The internal event: constructor values, names of ids, states and causes,
// context-id texts and the request texts handlers read.
#include "CtigateEvent.h"

#include "CstaCause.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaXml.h"

#include <cstring>
#include <string>

namespace
{
// Names of the event ids; null where an id has none.
constexpr const char* g_eventNames[EvCstaNoEvent + 1] = {
    "EV_CSTA_SERVICE_INITIATED", "EV_CSTA_ORIGINATED", "EV_CSTA_DELIVERED", "EV_CSTA_ESTABLISHED",
    "EV_CSTA_FAILED", "EV_CSTA_CONNECTION_CLEARED", "EV_CSTA_NETWORK_REACHED", "EV_CSTA_DIVERTED",
    "EV_CSTA_HELD", "EV_CSTA_RETRIEVED", "EV_CSTA_TRANSFERRED", "EV_CSTA_CONFERENCED", "EV_CSTA_QUEUED",
    "EV_CSTA_RESPONSE", "EV_CSTA_DIGITSGENERATED", "EV_CSTA_CALLINFORMATION",
    "EV_CSTAB_SERVICE_INITIATED", "EV_CSTAB_ORIGINATED", "EV_CSTAB_DELIVERED", "EV_CSTAB_ESTABLISHED",
    "EV_CSTAB_FAILED", "EV_CSTAB_CONNECTION_CLEARED", "EV_CSTAB_NETWORK_REACHED", "EV_CSTAB_DIVERTED",
    "EV_CSTAB_HELD", "EV_CSTAB_RETRIEVED", "EV_CSTAB_TRANSFERRED", "EV_CSTAB_CONFERENCED",
    "EV_CSTAB_QUEUED", nullptr, "EV_CSTAB_CALLINFORMATION", nullptr,
    "EvCstaMakeCallRequest", "EvCstaClearConnectionRequest", "EvCstaAnswerCallRequest", "EvCstaHoldRequest",
    "EvCstaRetrieveRequest", "EvCstaReconnectRequest", "EvCstaAlternateRequest", "EvCstaDivertRequest",
    "EvCstaConsultRequest", "EvCstaTransferRequest", "EvCstaConferenceRequest",
    "EvCstaAddToConferenceRequest", "EvCstaRemoveFromConference", nullptr,
    "EvCstaChangeConnectionInformationRequest", "EvCstaSingleStepTransferRequest",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "EvCstaAcceptCallRequest", "EV_CSTA_OFFERED", "EV_CSTAB_OFFERED", "EvCstaGroupPickupCallRequest",
    "EvCstaUnexpectedEvent", "EvCstaAreUThere", "EvCstaJoinCallRequest", "EvCstaCallbackCallRelatedRequest",
    "EV_CSTA_CALLBACK", "EvCstaCallBackNonCallRelatedRequest", "EvCstaAssociateDataRequest",
    "EV_CSTA_SERVCOMPLETIONFAIL", nullptr, nullptr, nullptr,
};
static_assert(sizeof g_eventNames / sizeof g_eventNames[0] == EvCstaNoEvent + 1);

constexpr const char* g_stateNames[] = {
    "CSTA_STATE_NULL", "CSTA_STATE_INITIATED", "CSTA_STATE_ALERTING", "CSTA_STATE_CONNECTED",
    "CSTA_STATE_FAILED", "CSTA_STATE_HOLD", "CSTA_STATE_QUEUED",
};
} // namespace

cCtigateEvent::cCtigateEvent() = default;

cCtigateEvent::~cCtigateEvent() = default;

const char* cCtigateEvent::getEventStr(int eventId)
{
    if (eventId < 0 || eventId > EvCstaNoEvent || g_eventNames[eventId] == nullptr)
        return "";
    return g_eventNames[eventId];
}

const char* cCtigateEvent::getCauseStr(int cause)
{
    // The ECMA-323 text of the shared cause table; a cause it does not hold
    // has no text.
    static char buffer[64];
    const char* name = CstaCauseEcmaName(cause);
    CstaCopyText(buffer, sizeof buffer, name != nullptr ? name : "");
    return buffer;
}

const char* cCtigateEvent::ctxToStr(const sCommonContextId& ctx)
{
    static char text[33];
    return ucectxToStr(ctx.contextName, text);
}

const unsigned char* cCtigateEvent::strToCtx(const char* text)
{
    static unsigned char name[16];
    return strToUceCtx(text != nullptr ? text : "", name);
}

bool cCtigateEvent::getMakeCallAutoOriginate() const
{
    std::string value;
    bool doNotPrompt = m_pElement != nullptr && m_pElement->GetData("autoOriginate", value) && value == "doNotPrompt";
    CSTA_DET("getMakeCallAutoOriginate: %s ", doNotPrompt ? "doNotPrompt" : "prompt");
    return doNotPrompt;
}

std::string cCtigateEvent::GetDigitsSeq() const
{
    std::string digits;
    if (m_eventId == EvCstaGenerateDigitsRequest && m_pElement != nullptr)
        m_pElement->GetData("charactersToSend", digits);
    return digits;
}

bool cCtigateEvent::getFQNFromDisplayInfo(const char* device, char* out) const
{
    // The devices of the call-engine message (an event's, not a response's)
    // carry their fully qualified numbers.
    // The first such device of the element ids below 256, taken from the
    // elements the message holds (in ascending id order) rather than by a
    // search for each of the 256 ids.
    out[0] = '\0';
    const FieldBArray* body = m_pUceMessage != nullptr ? m_pUceMessage->getBody() : nullptr;
    if (m_eventId != EV_CSTA_RESPONSE && body != nullptr && device != nullptr)
    {
        const BArray& elements = body->Array();
        for (uint32_t i = 0; i < elements.Count() && elements.IdAt(i) < 256; ++i)
        {
            const int32_t id = elements.IdAt(i);
            sCstaDeviceInfo d{};
            if (id < 0 || !m_pUceMessage->getDeviceField(id, d))
                continue;
            if (d.deviceID.getDn() != device || d.FQN[0] == '\0')
                continue;
            CstaCopyText(out, 64, std::string(d.FQN, strnlen(d.FQN, sizeof d.FQN)).c_str());
            CSTA_GNF("cCtigateEvent: ***getFQNFromDisplayInfo():deviceID=%s FQN is found as %s.", device, out);
            return true;
        }
    }
    CSTA_GNF("cCtigateEvent: ***getFQNFromDisplayInfo(): device is not found.Assign the input parameter deviceID to "
             "the output parameter device=%s",
             device != nullptr ? device : "");
    CstaCopyText(out, 64, device);
    return false;
}

std::string cCtigateEvent::getNetworkCalledDevice() const
{
    constexpr int32_t NETWORK_CALLED_DEVICE = 77;
    const char* text = nullptr;
    std::size_t length = 0;
    if (m_sourceKind != CTIGATE_SOURCE_UCE_EVENT || m_pUceMessage == nullptr ||
        !m_pUceMessage->getStringField(NETWORK_CALLED_DEVICE, text, length))
        return {};
    return std::string(text, length);
}

sCstaDeviceInfo& cCtigateEvent::getEventDevice(int32_t elementId, sCstaDeviceInfo& device) const
{
    device.init();
    if (m_sourceKind == CTIGATE_SOURCE_UCE_EVENT && m_pUceMessage != nullptr &&
        !m_pUceMessage->getDeviceField(elementId, device))
        device.init();
    return device;
}

void cCtigateEvent::attach(std::unique_ptr<cCtigateOutgoingMsg> msg, int kind)
{
    m_pOutgoingMsg = std::move(msg);
    m_outgoingMsgKind = kind;
}

const char* getStateStr(int state)
{
    if (state < 0 || state >= static_cast<int>(sizeof g_stateNames / sizeof g_stateNames[0]))
        return "";
    return g_stateNames[state];
}
