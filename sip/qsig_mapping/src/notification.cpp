// NOTIFY: remote hold and retrieval notifications received into the
// call-engine FACILITY, and a NOTIFY built from one notification value.
#include "LnqtmMapping.h"

#include "Q931Elements.h"
#include "UceFacility.h"

#include <string>

namespace LNQTM
{
namespace
{
// Moves hold and retrieval notifications between Q.931 NOTIFY messages and the call engine. On
// receipt the elements of the message are walked and a remote hold or retrieval is written into
// the engine's FACILITY, while other readable values are just traced. For sending, a complete
// NOTIFY is built from one value.
constexpr int32_t kFacilityTypeNotification = 6;
}  // namespace

// Turns the exception for an incomplete element into false, so that one bad element does not end
// the loop in process_notification.
bool notificationDescription(const Q931::ITU_IE& ie, uint32_t& description)
{
    try
    {
        description = Q932::NotificationIE(ie).description();
    }
    catch (const std::logic_error&)
    {
        return false;  // no complete description within the element
    }
    return true;
}

// Passes on the values listed below and leaves indicator untouched for others. Nothing is caught
// here, so the logic_error of an incomplete element reaches the caller.
bool engineNotification(const Q931::ITU_IE& ie, int32_t& indicator)
{
    const uint32_t description = Q932::NotificationIE(ie).description();
    switch (description)
    {
    case 0:
    case 1:
    case NOTIFICATION_REMOTE_HOLD:
    case NOTIFICATION_REMOTE_RETRIEVAL:
    case 123:
        indicator = static_cast<int32_t>(description);
        return true;
    default: return false;
    }
}

// Works with any message, but stores and traces descriptions only when msg is a FACILITY. If
// several hold or retrieval elements arrive, the last one stands.
int process_notification(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade)
{
    cUceFacility* facility =
        msg != nullptr && msg->m_messageId == UCE_MSGTYPE_FACILITY ? reinterpret_cast<cUceFacility*>(msg) : nullptr;
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        const Q931::ITU_IE ie = message.IE(i);
        if (ie.Id() != Q931::IE_NOTIFICATION)
        {
            // A single-octet element has no length octet, so its size is traced as 0.
            facade->Trace(SMFacade::TraceError, ("RX NOTIFY: Unexpeced IE, Type=" + std::to_string(ie.Id()) +
                                                 ", Size=" + std::to_string(ie.isSingleOctet() ? 0 : ie.Length()) +
                                                 ", Ignored")
                                                    .c_str());
            continue;
        }
        uint32_t description = 0;
        if (facility == nullptr || !notificationDescription(ie, description))
            continue;
        const char* kind = "";
        if (description == NOTIFICATION_REMOTE_HOLD || description == NOTIFICATION_REMOTE_RETRIEVAL)
        {
            // Indicator and call info type are written together, and the type marks the FACILITY
            // as carrying a notification.
            facility->m_notificationIndicator = static_cast<int32_t>(description);
            facility->m_facilityCallInfoType = kFacilityTypeNotification;
            kind = description == NOTIFICATION_REMOTE_HOLD ? "remoteHold: " : "remoteRetrieve: ";
        }
        facade->Trace(SMFacade::TraceInfo,
                      (std::string("NotificationIE:: ") + kind + std::to_string(description)).c_str());
    }
    return 0;
}

void generate_notification(SMFacade* facade, unsigned int notification, Q931::ITU_Message& message)
{
    // The message is replaced as a whole, so elements added to it before this call are lost.
    message = Q931::ITU_Message(Q931_DISCRIMINATOR, facade->getCRV(), Q931::NOTIFY);
    message.AddIE(Q932::NotificationIE(notification));
}
}  // namespace LNQTM
