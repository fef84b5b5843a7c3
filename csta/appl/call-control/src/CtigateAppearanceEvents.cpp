// Events of keyset and shared-bridged appearances.
#include "CtigateAppearanceEvents.h"

#include "CstaCallContext.h"
#include "CstaServicesPermitted.h"
#include "CstaUtils.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"

namespace
{
// Numeric cause turned into text by getCauseStr for the bridged and held events. The cleared event
// takes its cause from the caller instead.
constexpr int kAppearanceCauseNormal = 2;
}

// Each test has to pass before the callers add the AnswerCall service. One failing test, such as
// the broadcast flag being set, leaves their service list empty, and that empty list is what gets
// stored for the appearance.
bool CtigateAppearanceMayAnswer(const cCstaCallContext& c)
{
    return !hasKeysetPrivacy(c.m_deviceDN) && isLCallowedForKeysetAppearance(c.m_deviceDN, c.m_keyId) &&
           !cCstaCallContext::isOtherCallRecordForDnPresent(&c, true, c.m_reportedCallId) &&
           (c.m_flags & CCFLAG_BROADCAST) == 0 && (c.m_flags2 & CCFLAG2_INTERCOM) == 0;
}

std::string CtigateAppearanceCallId(const cCstaCallContext& c)
{
    // Zero-filled, so the result is an empty string if the conversion writes nothing.
    char text[33] = {};
    cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, text);
    return text;
}

// The caller owns the returned element, and gets null when the event has none. A null services
// pointer leaves the services parameter out, while a pointer to an empty list still goes to
// CstaAddServicesPermittedParam. Callers rely on that difference.
std::unique_ptr<cElementBase> CtigateAppearanceBridged(const cCstaCallContext& c, const cCtigateEvent& e,
                                                       const std::string& callId, const char* state,
                                                       const std::vector<unsigned>* services)
{
    cBridgedEvent b;
    std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(c, &e));
    b.SetBridgedConnectionDeviceIdNoDisplay(w.get());
    b.SetBridgedAppearanceNoDisplay(w.get());
    if (b.element() == nullptr)
        return nullptr;
    b.element()->SetData("bridgedConnection/callID", callId);
    b.element()->SetData("localConnectionInfo", state);
    b.element()->SetData("cause", cCtigateEvent::getCauseStr(kAppearanceCauseNormal));
    if (services != nullptr)
        CstaAddServicesPermittedParam(*b.element(), *services);
    return b.release();
}

// Built like the bridged event but without a services argument, so callers that need services on
// it attach a pending mark.
std::unique_ptr<cElementBase> CtigateAppearanceHeld(const cCstaCallContext& c, const cCtigateEvent& e,
                                                    const std::string& callId, const char* state)
{
    cHeldEvent h;
    std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(c, &e));
    h.SetHeldConnectionDeviceIdNoDisplay(w.get());
    h.SetHoldingDevice(w.get());
    if (h.element() == nullptr)
        return nullptr;
    h.element()->SetData("heldConnection/callID", callId);
    h.element()->SetData("localConnectionInfo", state);
    h.element()->SetData("cause", cCtigateEvent::getCauseStr(kAppearanceCauseNormal));
    return h.release();
}

// The call ID is set between the dropped connection and the releasing device, and both of those
// are written by the same writer.
std::unique_ptr<cElementBase> CtigateAppearanceCleared(const cCstaCallContext& c, const cCtigateEvent& e,
                                                       const std::string& callId, const char* state, int cause)
{
    cConnectionClearedEvent cc;
    if (cc.element() == nullptr)
        return nullptr;
    std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(c, &e));
    cc.SetDroppedConnectionDeviceIdNoDisplay(w.get());
    cc.element()->SetData("droppedConnection/callID", callId);
    cc.SetReleasingDevice(w.get());
    cc.element()->SetData("localConnectionInfo", state);
    cc.element()->SetData("cause", cCtigateEvent::getCauseStr(cause));
    return cc.release();
}

bool connectionDevice_exists(const std::vector<sConnectionDevice>& list, const std::string& dn, const std::string& key)
{
    for (const sConnectionDevice& d : list)
        if (d.dn == dn && d.key == key)
            return true;
    return false;
}
