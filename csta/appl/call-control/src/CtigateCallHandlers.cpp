// Handlers of the call engine's offered events: each reports the event to
// the applications that monitor the reporting device (the services permitted
// of the connection's new state are added as the event is sent). Set-up,
// delivered and connection-cleared events have files of their own.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaPostDialDigits.h"
#include "CstaServicesPermitted.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CtigateApplEvent.h"
#include "CtigateBridgeLineCleared.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateIdleKeysetLines.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// The event element with its connection and the services of the new state,
// attached to the event for the monitors of the reporting device.
struct sEventBuild
{
    cCtigateEvent& e;
    std::unique_ptr<cElementBase> element;

    sEventBuild(cCtigateEvent& ev, const char* name) : e(ev), element(CtigateNewEventElement(name)) {}

    void connection(const char* name, const sCstaDeviceInfo& device)
    {
        if (element != nullptr)
            CtigateSetConnection(*element, name, e.m_cstaReportedCallId, CtigateDeviceText(e, device));
    }
    void device(const char* name, const sCstaDeviceInfo& d)
    {
        if (element != nullptr)
            CtigateSetDevice(*element, name, e, d);
    }
    int attach(int newState, int reportedState) { return attach(newState, reportedState, e.m_cause); }
    int attach(int newState, int reportedState, int cause)
    {
        if (element == nullptr)
            return CTIGATE_RESULT_NO_CHANGE;
        CtigateSetStateAndCause(*element, reportedState, cause);
        // The services of the connection's new state are added when the
        // event is sent, once that state is stored.
        auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
        out->setCstaEvResponsePtr(std::move(element));
        e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
        return newState;
    }
};

} // namespace

int CstaHandleOffered(cCtigateEvent* event, cCstaCallContext*)
{
    cCtigateEvent& e = *event;
    sEventBuild b(e, "OfferedEvent");
    b.connection("offeredConnection", e.m_reportingDevice);
    b.device("offeredDevice", e.m_reportingDevice);
    b.device("callingDevice", e.m_callingDevice);
    b.device("calledDevice", e.m_calledDevice);
    b.device("lastRedirectionDevice", e.m_lastRedirectionDevice);
    return b.attach(CSTA_OFFERED, CSTA_ALERTING);
}

