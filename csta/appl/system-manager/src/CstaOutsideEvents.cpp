// Outside events: devices removed, keyset lines reserved and released,
// routeing devices gone, monitors to stop.
#include "CstaACDRecords.h"
#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaCause.h"
#include "CstaDND.h"
#include "CstaForward.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaSystemManagerT.h"

#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateUagateHandler.h"
#include "OpLog.h"
#include "SdalSvcData.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Reacts to outside events from the system manager queue. CstaHandleOutsideEvent copies the
// payload into a local record, ends its two DN texts and picks the reaction by m_type. Removal
// drops monitors and records of the DN, while a keyset reservation clears the line first and then
// runs SendServiceInitiateEvent, which stores a call context before it sends anything. The mobile
// client reactions first turn the client's DN into its one-number DN and then work on the monitor
// records of that number. No state is kept here between two events.
const char* outsideTagName(int tag)
{
    // An id without a name gives an empty text, because the callers build a std::string from the
    // result and a null pointer must not reach it.
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

void deviceRemoved(const sCstaOutsideEvent& e)
{
    cSystemManagerT::sendMonitorStop(e.m_dn);
    // Only the agent record's result is looked at, and just for the trace; a DN without such a
    // record still goes through the steps below.
    if (CstaACDAgentRecord::delCstaACDAgentRecordFromMemory(e.m_dn) == 0)
        CSTA_INF("SystemManQ - CstaACDAgentRecord for (%s) deleted", e.m_dn);
    CstaACDGroupRecord::delCstaACDGroupRecordFromMemory(e.m_dn);
    // Types 0 and 1 end with the records deleted; type 2 also tells the CSTA application that the
    // agent is gone.
    if (e.m_type == 2)
        CstaVytMessage::CstaSendVytMsgToCstaVytApp(e.m_dn, nullptr, 0, CSTA_INTERNAL_AGENT_REMOVED);
}
} // namespace

// Reports that a keyset line goes off hook. The line's device must be monitored, and a plain
// reservation also needs it to have no other call. The steps run in order: choose the line, store
// the context, answer a waiting phone, send the event. A null DN counts as an empty one, and
// without a primary DN nothing happens.
void SendServiceInitiateEvent(const char* primKeysetDN, const char* secKeysetDN, bool engineReserved)
{
    const std::string primary = primKeysetDN != nullptr ? primKeysetDN : "";
    const std::string secondary = secKeysetDN != nullptr ? secKeysetDN : "";
    CSTA_INF("SendServiceInitiateEvent: Entering function with primKeysetDN: %s and secKeysetDN: %s", primary.c_str(),
             secondary.c_str());
    if (primary.empty())
    {
        CSTA_INF("primary DN not set in LINE_RESERVATION");
        return;
    }
    // With primary 100 and secondary 200 the device is 200 and the key id comes from 100. With
    // secondary empty or also 100 it is the primary line, and both come from 100.
    const bool secondaryLine = !secondary.empty() && secondary != primary;
    if (secondaryLine)
        CSTA_INF("A secondary line %s goes off hook for device %s\n", secondary.c_str(), primary.c_str());
    else
        CSTA_INF("Primary line goes off hook for device %s\n", primary.c_str());
    const std::string device = secondaryLine ? secondary : primary;
    bool monitored = false;
    CstaMonitorRecord::isDNMonitored(device.c_str(), monitored);
    if (!monitored)
        return;

    // The reservation context; its key id is the keyset's primary number.
    cCstaCallContext ctx;
    CstaCopyText(ctx.m_deviceDN, sizeof ctx.m_deviceDN, device.c_str());
    // The context id text is what tells an engine's reservation from a plain one in the stored
    // context.
    CstaCopyText(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, engineReserved ? CSTA_LINE_RESERVED_BY_ENGINE : CSTA_LINE_RESERVED);
    std::vector<cCstaCallContext> others;
    // The new context is not stored yet at this point, so whatever is found here belongs to other
    // calls. Looking after the store could find the reservation itself.
    cCstaCallContext::getCstaCallContextsForDevice(others, device.c_str(), nullptr);
    if (!others.empty() && !engineReserved)
    {
        CSTA_INF("Not sending LineReservation ServiceInit because %zu other calls found on the device", others.size());
        return;
    }
    char primaryFqn[64] = {};
    // Both arms give the primary number, since device equals primary when there is no secondary
    // line.
    CstaGetInternationalNumFormat(secondaryLine ? primary.c_str() : device.c_str(), primaryFqn, nullptr, false, nullptr);
    CstaCopyText(ctx.m_keyId, sizeof ctx.m_keyId, primaryFqn);
    // The reported call id is derived from the context's own id. Its text form then goes to the
    // phone and into the event, so both name the same call.
    cCstaCallContext::reportedCallIdStringToBin(ctx.m_cstaCtxId, ctx.m_reportedCallId);
    ctx.m_connectionState = CSTA_INITIATED;
    ctx.m_flags = secondaryLine ? CCFLAG_KEYSET_SECONDARYLINE : CCFLAG_KEYSET_PRIMARYLINE;
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    // The reported device as the event names it; the context keeps its
    // stored form as the device text of the reservation.
    char deviceFqn[64] = {};
    CstaGetInternationalNumFormat(device.c_str(), deviceFqn, nullptr, false, nullptr);
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(deviceFqn, deviceFqn, nullptr);
    writer.SetDn(device.c_str());
    writer.SetKeyId(primaryFqn);
    CstaCopyText(ctx.m_callingDeviceInfo, sizeof ctx.m_callingDeviceInfo,
                 writer.WriteDataToXMLWithDisplayDeviceId().c_str());
    const int stored = cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx);
    // A result of -7 is let through like 0. Any other result ends here, before the phone is
    // answered or an event is sent, so no one hears of a call that has no context.
    if (stored != 0 && stored != -7)
    {
        CSTA_ERR("line reservation context for %s not stored (%d)", device.c_str(), stored);
        return;
    }

    cCtigateApplEvent event(device.c_str(), ctx.m_cstaCtxId, -1);
    // A phone's request waiting for this call's start (a MakeCall over
    // CSTA over SIP) is answered by it.
    cUagateMessageHandler::HandleEventForUaCstaRequest(device.c_str(), EV_CSTA_SERVICE_INITIATED, callId, nullptr);
    auto initiated = cElementBase::Create(1909, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (initiated == nullptr)
        return;
    // The initiated connection names the line with the keyset's primary
    // number attached.
    const std::string connectionDevice = std::string("initiatedConnection/") + outsideTagName(cstatag::DeviceId);
    writer.WriteTo(*initiated, connectionDevice);
    writer.WriteMarksTo(*initiated, connectionDevice);
    initiated->SetData(std::string("initiatedConnection/") + outsideTagName(cstatag::CallId), callId);
    writer.WriteTo(*initiated, std::string("initiatingDevice/") + outsideTagName(cstatag::DeviceIdentifier));
    initiated->SetData(outsideTagName(166), "initiated");
    // The cause name may be null, and then the cause is sent as an empty text.
    const char* cause = CstaCauseEcmaName(0);
    initiated->SetData(outsideTagName(1150), cause != nullptr ? cause : "");
    // Only a secondary line gets the private part and the services parameter, here with an empty
    // list; an event for the primary line ends with its cause.
    if (secondaryLine)
    {
        pugi::xml_node priv = CstaVendorPrivateNode(*initiated);
        priv.append_child((std::string(XMLData::VendorPrefix()) + ":" + outsideTagName(2420)).c_str());
        CstaAddServicesPermittedParam(*initiated, {});
    }
    // The event takes over the element here, so everything must be written into it before this
    // line.
    event.setCstaEvResponsePtr(std::move(initiated));
    event.send(nullptr, 0);
}

namespace
{
// The one-number DN that the mobile-client data of dn name; false when dn
// has none.
bool oneNumberOfMobileClient(const char* dn, std::string& oneNumber)
{
    SDAL::sMobileClientSvcData mobile;
    CstaCopyText(mobile.m_hdr.m_dn, sizeof mobile.m_hdr.m_dn, dn);
    // DN and service number together select the record, so both are set before the read. A failed
    // read leaves oneNumber as it was.
    mobile.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    if (SDAL::SdalSvcDataModifier::readServiceData(&mobile, sizeof mobile, 0) != SDAL::SDAL_OK)
        return false;
    oneNumber = mobile.m_cellDevice;
    return true;
}

// A mobile client back in service monitors its one-number DN over SIP again.
void mobileClientInService(const sCstaOutsideEvent& e)
{
    std::string oneNumber;
    if (oneNumberOfMobileClient(e.m_dn, oneNumber))
        CstaMonitor::StartMonitorOnBehalfOf(oneNumber.c_str(), e.m_dn);
}

// A mobile client out of service loses its CSTA-over-SIP monitors; when the
// one-number DN has no monitor left the dispatcher is told.
void mobileClientOutOfService(const sCstaOutsideEvent& e)
{
    std::string oneNumber;
    if (!oneNumberOfMobileClient(e.m_dn, oneNumber))
        return;
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    CstaMonitorRecord::getCstaMonitorRecordFromMemory(oneNumber.c_str(), monitors, count, false);
    for (const CstaMonitorRecord& m : monitors)
    {
        // Monitors with an application connection or another requester stay, and they stay in
        // count. With three monitors of which two are this client's, count ends at 1 and no
        // message goes out.
        if (m.m_connHandle != -1 || std::strcmp(m.m_requester, e.m_dn) != 0)
            continue;
        --count;
        CSTA_INF("Removing CSTAOverSIP monitor record for %s with wifiDevice as %s because of wifi OutOfService, "
                 "leave %d monitors for ONS",
                 oneNumber.c_str(), e.m_dn, count);
        // The loop runs over a local copy of the records, so deleting one does not disturb it.
        CstaMonitorRecord::delCstaMonitorRecordFromMemory(m.m_monitorXrefId);
    }
    // This also holds when the number had no monitor to begin with.
    if (count == 0)
        CstaVytMessage::CstaSendVytMsgToCstaVytApp(oneNumber.c_str(), nullptr, 0, CSTA_INTERNAL_NO_MONITOR_LEFT);
}

// A WebRTC mobile client must keep its CSTA-over-SIP monitor on its
// one-number DN; a lost one is reported and started again.
void mobileClientMonitorCheck(const sCstaOutsideEvent& e)
{
    std::string oneNumber;
    if (!oneNumberOfMobileClient(e.m_dn, oneNumber))
        return;
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    CstaMonitorRecord::getCstaMonitorRecordFromMemory(oneNumber.c_str(), monitors, count, false);
    bool overSip = false;
    // One record is enough: no application connection, and this client as requester.
    for (const CstaMonitorRecord& m : monitors)
        overSip = overSip || (m.m_connHandle == -1 && std::strcmp(m.m_requester, e.m_dn) == 0);
    CSTA_INF("Connection record  with monitor record desk dn %s has ua_csta_connection: %d", oneNumber.c_str(),
             overSip ? 1 : 0);
    // From here on the monitor is missing. A DN that is not an ATC is left alone, without report
    // or restart.
    if (overSip || !getIsATC(e.m_dn))
        return;
    CSTA_ERR("CSTA Tolvane with Tolvane dn %s has lost its monitoring record", e.m_dn);
    OpLogReport(__FILE__, __LINE__, 29, 1, 393253, "CSTA Tolvane with Tolvane dn %s has lost its monitoring record",
                e.m_dn);
    CstaMonitor::StartMonitorOnBehalfOf(oneNumber.c_str(), e.m_dn);
    CstaVytMessage::CstaSendVytMsgToCstaVytApp(oneNumber.c_str(), nullptr, 0, CSTA_INTERNAL_MONITOR_STARTED);
}
} // namespace

void CstaHandleOutsideEvent(tsMessageWrapper& w)
{
    // The length is checked before the copy, which reads a whole record whatever the sender put
    // in.
    if (w.m_payload == nullptr || w.m_payloadLength < static_cast<int32_t>(sizeof(sCstaOutsideEvent)))
    {
        CSTA_ERR("outside event of %d bytes does not hold its record, ignored", w.m_payloadLength);
        return;
    }
    sCstaOutsideEvent e;
    std::memcpy(&e, w.m_payload, sizeof e);
    // The sender need not have ended the texts; they are traced and passed on as C strings from
    // here on.
    e.m_dn[sizeof e.m_dn - 1] = '\0';
    e.m_secondaryDn[sizeof e.m_secondaryDn - 1] = '\0';
    CSTA_INF("SystemManQ - received OutsideEvent %d with dn(%s) and secondaryDn(%s)", e.m_type, e.m_dn, e.m_secondaryDn);
    switch (e.m_type)
    {
    case 0:
    case 1:
    case 2: deviceRemoved(e); break;
    case 3:
        // Clearing goes first. In the other order it would run after the new reservation's context
        // was stored.
        SendConnectionClearedEvent(e.m_dn, e.m_secondaryDn, e.m_engineReserved != 0, true, false, false);
        SendServiceInitiateEvent(e.m_dn, e.m_secondaryDn, e.m_engineReserved != 0);
        break;
    case 4: SendConnectionClearedEvent(e.m_dn, e.m_secondaryDn, e.m_engineReserved != 0, true, false, false); break;
    case 11:
    case 12:
    case 13: cSystemManagerT::sendRouteRegisterAbort(e.m_dn); break;
    case 14: cSystemManagerT::sendMonitorStop(e.m_dn); break;
    case 9:
    case 10:
        if (e.m_type == 9)
            mobileClientInService(e);
        else
            mobileClientOutOfService(e);
        // Sent for types 9 and 10 alike, after the monitors were started or removed, and also when
        // the client has no one-number DN. It names the client's own DN.
        CstaMonitor::SendDeviceMaintenanceEvent(e.m_type == 9 ? GetCSTATags().GetIdFromString("BackInServiceEvent")
                                                              : GetCSTATags().GetIdFromString("OutOfServiceEvent"),
                                                e.m_dn, e.m_regChange != 0, e.m_secondaryDn);
        break;
    case 16: mobileClientMonitorCheck(e); break;
    case 5:
    case 6:
    case 7:
        // This handler gets the wrapper as it arrived, not the local copy with its ended texts.
        cCstaAgentStateEvent::processIncomingMsg(w);
        break;
    case 8: cCstaDND::processIncomingMsg(&w); break;
    case 15: cCstaForward::sendEventForNewCstaDevice(e.m_dn); break;
    default: CSTA_INF("System Management Queue Msg Handler, unknown OutsideEvent %d", e.m_type); break;
    }
}
