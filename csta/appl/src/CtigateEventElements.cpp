// Call-event elements for applications.
#include "CtigateEventElements.h"

#include "CstaCallContext.h"
#include "CstaServicesPermitted.h"
#include "CstaTags.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"

namespace
{
// Call-control service ids of the tag set.
constexpr unsigned SP_ANSWER_CALL = 64;
constexpr unsigned SP_CLEAR_CONNECTION = 69;
constexpr unsigned SP_CONSULTATION_CALL = 71;
constexpr unsigned SP_DEFLECT_CALL = 72;
constexpr unsigned SP_HOLD_CALL = 76;
constexpr unsigned SP_RETRIEVE_CALL = 83;
constexpr unsigned SP_SINGLE_STEP_TRANSFER = 85;
constexpr unsigned SP_GENERATE_DIGITS = 90;
} // namespace

std::unique_ptr<cElementBase> CtigateNewEventElement(const char* name)
{
    const int tag = GetCSTATags().GetIdFromString(name != nullptr ? name : "");
    if (tag < 0)
        return nullptr;
    return cElementBase::Create(tag, GetCSTATags(), XMLNS_ECMA323_ED4);
}

void CtigateSetConnection(cElementBase& element, const std::string& connection, const char* callId,
                          const std::string& deviceId)
{
    element.SetData(connection + "/callID", callId != nullptr ? callId : "");
    element.SetData(connection + "/deviceID", deviceId);
}

std::string CtigateNumberText(const char* number)
{
    if (number == nullptr || number[0] == '\0')
        return "notKnown";
    char international[64] = {};
    CstaGetInternationalNumFormat(number, international, nullptr, false, nullptr);
    return international[0] != '\0' ? international : number;
}

std::string CtigateDeviceText(const cCtigateEvent& event, const sCstaDeviceInfo& device)
{
    if (device.dnUriIsNull())
        return "notKnown";
    DeviceInSFRFormatWriter writer;
    event.getDeviceDN(device, writer);
    const std::string text = writer.Identifier();
    return !text.empty() ? text : CtigateNumberText(device.deviceID.m_dn);
}

void CtigateSetDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                      const sCstaDeviceInfo& device)
{
    element.SetData(path + "/deviceIdentifier", CtigateDeviceText(event, device));
}

void CtigateSetStateAndCause(cElementBase& element, int connectionState, int cause)
{
    element.SetData("localConnectionInfo", getConnectionStateStr(connectionState));
    const char* name = cCtigateEvent::getCauseStr(cause);
    element.SetData("cause", name[0] != '\0' ? name : "normalClearing");
}

std::vector<unsigned> CtigateServicesOfState(int connectionState)
{
    switch (connectionState)
    {
    case CSTA_INITIATED:
        return {SP_CLEAR_CONNECTION};
    case CSTA_ALERTING:
    case CSTA_OFFERED:
        return {SP_ANSWER_CALL, SP_CLEAR_CONNECTION, SP_DEFLECT_CALL};
    case CSTA_CONNECTED:
        return {SP_CLEAR_CONNECTION, SP_CONSULTATION_CALL, SP_HOLD_CALL, SP_SINGLE_STEP_TRANSFER,
                SP_GENERATE_DIGITS};
    case CSTA_HOLD:
        return {SP_CLEAR_CONNECTION, SP_RETRIEVE_CALL};
    default:
        return {};
    }
}
