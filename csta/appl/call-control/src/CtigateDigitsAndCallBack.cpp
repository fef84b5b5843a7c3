// The engine's digits-generated and call-back events, as DigitsGenerated
// and CallBack events for the applications that monitor the reporting
// device.
#include "CtigateFsm.h"

#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr std::size_t DG_MAX_DIGITS = 32;

// A device written without its SIP URI, with its display name when shown.
std::string dgWithoutUri(const cCtigateEvent& e, const sCstaDeviceInfo& device, bool shown)
{
    sCstaDeviceInfo d = device;
    d.m_display.sipUriInfoIncluded = 0;
    d.m_display.m_sipUri = cMsgSipUri{};
    return shown ? CtigateShownDeviceText(e, d) : CtigateDeviceText(e, d);
}
} // namespace

int CstaHandleDigitsGenerated(cCtigateEvent* event, cCstaCallContext*)
{
    cCtigateEvent& e = *event;
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("DigitsGeneratedEvent");
    if (element != nullptr)
    {
        CtigateSetConnection(*element, "connection", e.m_cstaReportedCallId,
                             CtigateDeviceText(e, e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice
                                                                                    : e.m_connectionDevice));
        std::string digits;
        const char* text = nullptr;
        std::size_t length = 0;
        if (e.m_pUceMessage != nullptr && e.m_pUceMessage->getStringField(CSTA_EV_EL_GEN_DIGIT_SEQ, text, length) &&
            text != nullptr)
            digits.assign(text, ::strnlen(text, std::min(length, DG_MAX_DIGITS)));
        element->SetData("digitsGenerated", digits);
        auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
        out->setCstaEvResponsePtr(std::move(element));
        e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    }
    return State(e.m_localConnectionState);
}

int CstaHandleCallBack(cCtigateEvent* event, cCstaCallContext* ctx)
{
    cCtigateEvent& e = *event;
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, "", -1);
    if (e.m_eventId == EV_CSTA_CALLBACK)
    {
        std::unique_ptr<cElementBase> element = CtigateNewEventElement("CallBackEvent");
        if (element != nullptr)
        {
            element->SetData("originatingDevice/deviceIdentifier", dgWithoutUri(e, e.m_reportingDevice, false));
            element->SetData("targetDevice/deviceIdentifier", dgWithoutUri(e, e.m_callBackTargetDevice, true));
            // Both devices carry the UID of their call or their line key.
            sCtigateDeviceMarks marks;
            marks.withUid = true;
            CtigateMarkDevice(*element, "originatingDevice/deviceIdentifier", e, e.m_reportingDevice, marks);
            CtigateMarkDevice(*element, "targetDevice/deviceIdentifier", e, e.m_callBackTargetDevice, marks);
            element->SetData("callBackSetCanceled", "true");
            out->setCstaEvResponsePtr(std::move(element));
        }
    }
    else
        CstaHandleUnexpected(event, ctx);
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    return State(e.m_localConnectionState);
}
