// The engine's delivered (alerting) events: the monitors of the reporting
// device get a DeliveredEvent, and the context learns what the alerting
// tells about the call: its calling and called device, the delivered mark,
// the secondary-line mark and contact address of a call the alerted device
// already has, and the blocking of deflection to non-mobile devices. The
// connection takes the state the engine reports.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateOutgoing.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Event information: the event concerns a shared bridged appearance; the
// call may only be deflected to the user's mobile devices.
constexpr int32_t DL_INFO_SBA = 0x10000000;
constexpr int32_t DL_INFO_BLOCK_NON_MOBILE_DEFLECT = 0x20000;
// Second event-information word: the line key is not shown with the devices.
constexpr int32_t DL_INFO2_SUPPRESS_LINE_KEY = 0x20;
// Context flags: the call rings a parallel hunt group; second word: an
// intercom call, deflection blocked.
constexpr int32_t DL_FLAG_PARALLEL_HUNT = 0x400000;
constexpr int32_t DL_FLAG2_INTERCOM = 0x10;
constexpr int32_t DL_FLAG2_BLOCK_NON_MOBILE_DEFLECT = 0x20;
// Causes: a call diverted to a parallel hunt group's members, and one
// offered for pick-up (neither is delivered yet).
constexpr int DL_CAUSE_PARALLEL_HUNT = 28;
constexpr int DL_CAUSE_NOT_DELIVERED = 27;

// A call the alerted device already has: the contact address of its latest
// one that has one goes to the new call, which then also counts as on a
// secondary line when such a call is; the device's other legs are brought
// up to date. Inactive shared-line appearances do not count. Answered from
// what the store keeps per device, not from a walk of the device's calls.
void dlExistingCalls(const cCtigateEvent& e)
{
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) != 0)
        return;
    std::string address;
    uint16_t port = 0;
    if (cCstaCallContext::getLatestOtherContact(&ctx, address, port))
    {
        cCstaCallContext::setContactIPAddress(e.m_cstaCtxId, address.c_str(), port);
        cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(true,
                                                               "call alerting with existing call on called device");
        CSTA_INF("CtigateFsm: DeliveredEvent:  setting UpdateOtherLegsServicesPermitted for call cstaCtxId %s with "
                 "contactIpAddr=%s:%d",
                 e.m_cstaCtxId, address.c_str(), port);
    }
    std::vector<std::string> secondary;
    cCstaCallContext::getOtherCallRecordsFlagged(&ctx, CCFLAG_KEYSET_SECONDARYLINE, cCstaCallContext::OTHERS_ACTIVE,
                                                 secondary, 1);
    if (!secondary.empty())
    {
        CSTA_INF("CtigateFsm: DeliveredEvent:  setting call as SECONDARY LINE because existing cstaCtxId %s is "
                 "SECONDARY line",
                 secondary.front().c_str());
        int32_t bits = CCFLAG_KEYSET_SECONDARYLINE;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
    }
}
} // namespace

int CstaHandleDelivered(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    if (e.m_eventId != EV_CSTA_DELIVERED && e.m_eventId != EV_CSTAB_DELIVERED)
    {
        CstaHandleUnexpected(event, context);
        e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
        return State(e.m_localConnectionState);
    }
    const bool sba = (e.m_eventInfo & DL_INFO_SBA) != 0;
    const std::string associatedCalling = CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING);
    const std::string associatedCalled = CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED);
    sCstaDeviceInfo alerting{};
    e.getEventDevice(CSTA_EV_EL_ALERTING_DEVICE, alerting);

    std::unique_ptr<cElementBase> element = CtigateNewEventElement("DeliveredEvent");
    if (element != nullptr)
    {
        const sCstaDeviceInfo& connection =
            e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
        CtigateSetConnection(*element, "connection", e.m_cstaReportedCallId, CtigateDeviceText(e, connection));
        CtigateSetShownDevice(*element, "alertingDevice", e, alerting);
        CtigateSetShownDevice(*element, "callingDevice", e, e.m_callingDevice);
        CtigateSetShownDevice(*element, "calledDevice", e, e.m_calledDevice);
        // Without shared appearances, or when the engine asks, the line key of
        // the connection and the alerting device is left out.
        sCtigateDeviceMarks marks;
        marks.withUid = true;
        marks.lineKeySuppressed = !sba || (e.m_eventInfo2 & DL_INFO2_SUPPRESS_LINE_KEY) != 0;
        CtigateMarkDevice(*element, "connection/deviceID", e, connection, marks);
        CtigateMarkDevice(*element, "alertingDevice/deviceIdentifier", e, alerting, marks);
        CtigateMarkDevice(*element, "callingDevice/deviceIdentifier", e, e.m_callingDevice, {true});
        CtigateMarkDevice(*element, "calledDevice/deviceIdentifier", e, e.m_calledDevice, {});
    }
    cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_callingDevice).c_str());
    // A shared appearance's alerting names the called party only while the
    // call alerts. The alerting device's line key is kept with it, unless
    // the engine asks to leave it out of a call that no longer alerts.
    if (e.m_localConnectionState == CSTA_ALERTING || !sba)
    {
        const std::unique_ptr<DeviceInSFRFormatWriter> called(e.CreateXMLObjectFromDevice(alerting, "", true, false));
        called->SetIdentifier(CtigateDeviceText(e, alerting).c_str());
        if (e.m_localConnectionState != CSTA_ALERTING && (e.m_eventInfo2 & DL_INFO2_SUPPRESS_LINE_KEY) != 0)
            called->SetLineKeySuppressed(true);
        cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, called.get());
    }
    if (element != nullptr)
    {
        CtigateSetAssociatedDevice(*element, "associatedCallingDevice", associatedCalling);
        CtigateSetAssociatedDevice(*element, "associatedCalledDevice", associatedCalled);
    }
    // An event without an alerting device keeps the called number.
    if (alerting.deviceID.m_dn[0] != '\0' && std::strcmp(alerting.deviceID.m_dn, e.m_calledDevice.deviceID.m_dn) != 0)
    {
        CSTA_INF("CtigateFsm:HandleDelivered changing stored called device from %s to %s", e.m_calledDevice.deviceID.m_dn,
                 alerting.deviceID.m_dn);
        cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, alerting.deviceID.m_dn);
    }
    if (element != nullptr)
    {
        if (e.m_lastRedirectionDevice.deviceID.m_dn[0] != '\0')
        {
            // Named with its line key, never with its call's context id.
            CtigateSetShownDevice(*element, "lastRedirectionDevice", e, e.m_lastRedirectionDevice);
            sCtigateDeviceMarks marks;
            marks.keyFlag = true;
            CtigateMarkDevice(*element, "lastRedirectionDevice/deviceIdentifier", e, e.m_lastRedirectionDevice, marks);
        }
        else
            element->AddElement("lastRedirectionDevice/notRequired");
        CtigateSetStateAndCause(*element, e.m_localConnectionState, e.m_cause);
    }

    int32_t word2 = 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, word2, true);
    if (e.m_localConnectionState == CSTA_ALERTING && !sba)
        dlExistingCalls(e);
    if (element != nullptr && (word2 & DL_FLAG2_INTERCOM) != 0)
    {
        int32_t flow = 0;
        cCstaCallContext::getFlowDirection(e.m_cstaCtxId, flow);
        const char* text = getFlowDirectionstr(flow);
        if (text[0] != '\0' && std::strcmp(text, "none") != 0)
            element->SetData("connectionInfo/flowDirection", text);
        CtigateSetPrivateItem(*element, "intercom", "");
    }
    const std::string network = e.getNetworkCalledDevice();
    if (element != nullptr && !network.empty())
        element->SetData("networkCalledDevice/deviceIdentifier", network);

    int32_t word1 = 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, word1);
    bool delivered = e.m_cause != DL_CAUSE_NOT_DELIVERED;
    if (e.m_cause == DL_CAUSE_PARALLEL_HUNT && (word1 & DL_FLAG_PARALLEL_HUNT) != 0)
    {
        CSTA_INF("CtigateFsm: DeliveredEvent: Don't set CCFLAG_DELIVERED flag for parallel hunt group pilot.");
        delivered = false;
    }
    if (delivered)
    {
        int32_t bits = CCFLAG_DELIVERED;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
    }
    if ((e.m_eventInfo & DL_INFO_BLOCK_NON_MOBILE_DEFLECT) != 0)
    {
        CSTA_INF("CCFLAG2_BLOCK_NONYRVO_DEFLECT for is SET");
        int32_t bits = DL_FLAG2_BLOCK_NON_MOBILE_DEFLECT;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits, true);
    }
    const std::string seizure = CtigateEngineText(e, CSTA_EV_EL_TRNK_SEIZURE_DATE_TIME);
    if (element != nullptr && !seizure.empty())
        CtigateSetPrivateItem(*element, "trunkSeizureTime", seizure.c_str());
    if (element != nullptr)
        out->setCstaEvResponsePtr(std::move(element));
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    return State(e.m_localConnectionState);
}
