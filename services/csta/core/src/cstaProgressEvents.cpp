// Builders of the set-up, hold, retrieve, diversion and failure events and
// their variants.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CstaCallInfo.h"
#include "CstaDevices.h"
#include "CstaContext.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMedia.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaTrace.h"
#include "SvcCallState.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceAddress.h"
#include "UceEsrpMode.h"
#include "UceSetup.h"
#include "UscCDR.h"
#include "cUceRWCallContext.h"
#include "cstaEventSides.h"

namespace
{
constexpr const char* kSrc = "cstaEvent";
constexpr int32_t kCauseSilmJoin = 36;
constexpr int32_t kCauseTransferFailed = 6;
constexpr int32_t kEmergencyIntrusion = 3;
constexpr int32_t kMlhgHuntParallelRing = 15;
constexpr int32_t kMlhgDequeueParallelRing = 17;
constexpr uint64_t kQueueManualMode = CSTA_QUEUE_MANUAL_MODE;  // first-word bit 60
constexpr size_t kSrDisplayBytes = 239;  // the display kept for a serial-ringing main number
constexpr int32_t kYrvoDesk = 0;
constexpr int32_t kYrvoMobile = 1;
constexpr int32_t kYrvoCell = 2;
constexpr int32_t kEmergencyModeTrunkSeizure = 3;
// Status indications (set 3) of the call context.
constexpr uint64_t kInd3OndASide = 0x2000;
constexpr uint64_t kInd3OndBSide = 0x4000;
constexpr uint64_t kInd3CallMergedASide = 0x4000000;
constexpr uint64_t kInd3CallMergedBSide = 0x8000000;
// A buffered outgoing SETUP whose trunk seizure is not reported (bit 54 of
// its first parameter word).
constexpr uint64_t kSetupNoTrunkSeizure = 0x40000000000000ull;

using csta_events::localSide;
using csta_events::role;
using csta_events::setAssociatedDevices;
using csta_events::side;

// A device-role entry holding only the device id "notKnown".
sCstaDeviceInfo notKnownDevice()
{
    sCstaDeviceInfo blank;
    // The whole entry is zeroed before the id is set, so no leftover bytes in the other fields can
    // travel with the event.
    std::memset(static_cast<void*>(&blank), 0, sizeof blank);
    blank.deviceID.setDn("notKnown");
    return blank;
}

// Compares at most n characters. With n = 16, "4711" and "47110" differ, while two longer numbers
// that agree in their first 16 characters count as equal.
bool sameDn(std::string_view a, std::string_view b, size_t n) { return a.substr(0, n) == b.substr(0, n); }
}  // namespace

// ---------------------------------------------------------------- set-up

cCstaEvtServiceInitiated::cCstaEvtServiceInitiated(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    // When begin fails there is no event element to fill, so each constructor built on it has to
    // leave before it takes the reference to m_currentEventData.
    if (!begin(CSTA_EVENT_SERVICE_INITIATED, activeSide, "cCstaEvtServiceInitiated", "ServiceInitiated"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setInitiatedDevice(role(CSTA_ACTIVE));
    ev.setTargetDevice(role(CSTA_CALLBACK_TARGETDEVICE));
    // A one-time request: the original called device is added to this event and the flag is
    // cleared, so the next ServiceInitiated goes without it unless the flag is set again.
    if (side().m_flags2 & CSTA2_SVC_INIT_ORIG_CALLED)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "setOriginalCalled in Service Initiated Event %s",
                   std::string(role(CSTA_ORIG_CALLED).deviceID.getDn()).c_str());
        ev.setOriginalCalled(role(CSTA_ORIG_CALLED));
        side().m_flags2 &= ~CSTA2_SVC_INIT_ORIG_CALLED;
        CstaPrintContextFlags();
    }
    cMsgHostAddressPort address{};
    // The contact address is asked for side 0 whatever the local side is, whereas
    // cCstaEvtEstablished asks for its local side.
    if (CstaGetValidContactAddrFromUceCtx(address, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "cCstaEvtServiceInitiated::cCstaEvtServiceInitiated(): Putting ContactAddress into SERVICEINITIATED");
        ev.setContactTransportAddress(address);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "cCstaEvtServiceInitiated::cCstaEvtServiceInitiated(): Did not add ContactAddress to SERVICEINITIATED.");
    // The consultation mark counts only for an event reported for side 0.
    if (m_ondcConsultation && m_reportingSide == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "cCstaEvtServiceInitiated::cCstaEvtServiceInitiated(): ONDC_CONSULTATION parameter is set. FRN2635");
        setEventInfo(CSTA_EVENT_INFO_EXTERNAL_ONSDEV);
    }
    if (g_pCstaSvcCommonCtx && (g_pCstaSvcCommonCtx->m_allowEvent & 1))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "cCstaEvtServiceInitiated::cCstaEvtServiceInitiated(): EVENT_INFO_ALLOW_EVENT_TALK is set.");
        setEventInfo(CSTA_EVENT_INFO_ALLOW_EVENT_TALK);
    }
}

// The called device comes from the original-called role, as it does in the Delivered, Established,
// Diverted and Failed events.
cCstaEvtOriginated::cCstaEvtOriginated(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_ORIGINATED, activeSide, "cCstaEvtOriginated", "Originated"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setOriginatingDevice(role(CSTA_ACTIVE));
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
}

// -------------------------------------------------- DELIVERED, ESTABLISHED

namespace
{
// The roles shared by Delivered and Established. The active device is the answering one in the
// first case of the flag and the alerting one otherwise; the last diverted device is added only
// for Established.
void setPartyRoles(cCstaEventElement& ev, bool established)
{
    if (established)
        ev.setAnsweringDevice(role(CSTA_ACTIVE));
    else
        ev.setAlertingDevice(role(CSTA_ACTIVE));
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    if (established)
        ev.setLastDivertedDevice(role(CSTA_LAST_DIVERTED));
    setAssociatedDevices(ev);
}

// A missing mode object counts as "not in that mode", so callers need no null check of their own.
bool emergencyMode3() { return UceEsrpMode && UceEsrpMode->getEmergencyMode() == kEmergencyModeTrunkSeizure; }

bool indication3(uint64_t bit) { return UceRWcontext && UceRWcontext->checkStatusIndication3(bit); }

// The OND of a party is reached through a gateway, or is the party's own
// mobile client that is no ATC client.
bool externalOnd(const sCstaDeviceInfo& party)
{
    // The gateway flag settles the question without the lookup of the mobile device.
    if (party.OND.m_external)
        return true;
    sSvcDn mobile;
    // Without a mobile device for this party there is nothing the OND could match, so it is not
    // external.
    if (!svcUtility::getOnsMobileWiFiDevice(std::string(party.deviceID.getDn()).c_str(), mobile))
        return false;
    // Room for 128 characters and the terminator.
    char ond[129] = {};
    party.OND.getDnUri(ond, sizeof ond);
    return sameDn(mobile.m_dn, ond, 16) && !svcUtility::getIsATC(mobile);
}

// Does nothing unless a first ALI response was buffered. The context pointer is tested before
// side() is used. The flag is only read here, not cleared.
void sendDelayedAli(int32_t connectionState)
{
    if (g_pCstaSvcCtx && (side().m_flags2 & CSTA2_ALI_FIRST_RESPONSE_BUFFERED))
        CstaSendDelayedAliResponses(side().m_localSide, connectionState);
}
}  // namespace

// Fills the roles first, then the event information bits, and last the trunk seizure time, which
// has conditions of its own.
cCstaEvtDelivered::cCstaEvtDelivered(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_DELIVERED, activeSide, "cCstaEvtDelivered", "Delivered"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    sCstaaPcSpecificData& s = side();
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    setPartyRoles(ev, false);
    if (common && (common->m_allowEvent & 1))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDelivered::cCstaEvtDelivered(): EVENT_INFO_ALLOW_EVENT_TALK is set.");
        setEventInfo(CSTA_EVENT_INFO_ALLOW_EVENT_TALK);
    }
    // All three must hold: the status indication for the B side's OND, an OND of the B party that
    // is external, and an event reported for side 1.
    if (indication3(kInd3OndBSide) && s.m_device[CSTA_B_PARTY].OND.m_external && m_reportingSide == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDelivered::cCstaEvtDelivered(): ONDB is a GW device.EVENT_INFO_EXTERNAL_ONSDEV "
                                    "is being set");
        setEventInfo(CSTA_EVENT_INFO_EXTERNAL_ONSDEV);
    }
    if ((s.m_flags & (CSTA_YRVO_PREFER_DESK_HUNT_AGT | CSTA_YRVO_AUTOPILOT_HUNT_AGT)) &&
        CstaBlockNonYrvoDeflectForHuntAgtDelivered())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDelivered::cCstaEvtDelivered(): EVENT_INFO_BLOCK_NONYRVO_DEFLECT is being set");
        setEventInfo(CSTA_EVENT_INFO_BLOCK_NONYRVO_DEFLECT);
    }
    // Everything below deals with the trunk seizure time alone, so this return ends the
    // constructor for other calls. Event information that applies in general has to be set above
    // it.
    if (!common || !UceRWcontext || !emergencyMode3())
        return;
    // The trunk seizure is reported once per side of the call.
    const bool blindPrimary = (s.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(s.m_flags & CSTA_SECOND_CALL);
    const bool bSide = s.m_localSide == 1;
    // A reference into the data common to both sides, so that setting it below outlasts this event
    // and stops a later Delivered of the same side from reporting again.
    uint8_t& reported = bSide ? common->m_trunkSeizureReportedB : common->m_trunkSeizureReportedA;
    // The test looks at the opposite side: if the party there is a subscriber, no seizure time is
    // reported.
    if (reported || UceRWcontext->isSubscriber(bSide ? 0 : 1))
        return;
    // The merged indication is likewise that of the opposite side: an event of the B side checks
    // the A side's bit.
    const bool merged = indication3(bSide ? kInd3CallMergedASide : kInd3CallMergedBSide);
    // The carrier start time is used only for a plain call, one that is not merged, not a transfer
    // and not covered by isSRSorSR.
    bool carrierTime = !merged && !svcUtility::isTransfer() && !svcUtility::isSRSorSR(nullptr);
    // Only the B side looks at the buffered outgoing SETUP. If there is none, or its bit 54 is
    // clear, the carrier time stays allowed.
    if (carrierTime && bSide)
    {
        cUceSetup* setup = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup &&
            (setup->m_existingMsgParameters & kSetupNoTrunkSeizure))
            carrierTime = false;
    }
    const UscCDR& cdr = UceRWcontext->getCDR();
    // The B side takes the incoming carrier's start time and the A side the outgoing carrier's.
    const wibtimeval_s& seized = bSide ? cdr.getICarrierStartTime() : cdr.getOCarrierStartTime();
    // A start time the call record does not hold (zero) is no seizure time.
    if (carrierTime && seized.tv_sec != 0)
    {
        // The formatted text is a temporary that lives until the end of this statement, so the
        // pointer must not be kept for later use.
        setTrnkSeizureDateTime(CstaFormatDatetime(seized).c_str());
        reported = 1;
    }
    // For the primary call of a blind transfer the current time is used. This step comes last, so
    // if a carrier time was set above as well, the current time is the one set finally.
    if (blindPrimary)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDelivered::cCstaEvtDelivered(): Blind Xfer in progress and primary call");
        setTrnkSeizureDateTime(CstaFormatNow().c_str());
        reported = 1;
    }
}

// Passes this event's connection state on to any buffered ALI response; cCstaEvtEstablished does
// the same.
void cCstaEvtDelivered::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDelivered::postProcessing()");
    sendDelayedAli(m_connectionState);
}

// The reporting side is a parameter here, because the conference and barge-in forms built on this
// class can report for a side other than the local one. Besides filling the event, the constructor
// updates the stored data of the OND and clears the active media.
cCstaEvtEstablished::cCstaEvtEstablished(int32_t activeSide, int32_t reportingSide) : cCstaEventBuilder(reportingSide)
{
    if (!begin(CSTA_EVENT_ESTABLISHED, activeSide, "cCstaEvtEstablished", "Established"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    sCstaaPcSpecificData& s = side();
    setPartyRoles(ev, true);
    cMsgHostAddressPort address{};
    if (CstaGetValidContactAddrFromUceCtx(address, s.m_localSide))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtEstablished::cCstaEvtEstablished(): Putting ContactAddress into ESTABLISHED");
        ev.setContactTransportAddress(address);
    }
    else
    {
        // The address is used again below when the OND's port and IP are updated, so after a
        // failed lookup it has to be zero and not half filled.
        std::memset(static_cast<void*>(&address), 0, sizeof address);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtEstablished::cCstaEvtEstablished(): Did not add ContactAddress to ESTABLISHED.");
    }
    // A null pointer and an empty string both mean that the call was not rerouted.
    const char* rerouting = UceRWcontext ? UceRWcontext->getReroutingNumber() : nullptr;
    const bool rerouted = rerouting && rerouting[0] != '\0';
    const sCstaDeviceInfo& a = s.m_device[CSTA_A_PARTY];
    const sCstaDeviceInfo& b = s.m_device[CSTA_B_PARTY];
    // Kept as a lambda so that the lookup runs only if the earlier branches below don't apply and
    // the call was rerouted. Here a result other than 0 means that a device was found, and only
    // types 1 and 3 count.
    auto ondAssociated = [] {
        sAssociatedDevice device;
        device.init();
        return UceRWcontext && UceRWcontext->getAssociatedDevice(device, 1) != 0 &&
               (device.m_type == 1 || device.m_type == 3);
    };
    // Serves both as the decision and as the trace text. Each branch leads to the same event
    // information bit, so the order of the tests decides only which reason is traced. A B side
    // whose OND is not external still reaches the rerouting test.
    const char* external = nullptr;
    if (m_ondcConsultation && m_reportingSide == 0)
        external = "cCstaEvtEstablished::cCstaEvtEstablished(): ONDC_CONSULTATION parameter is set.";
    else if (indication3(kInd3OndASide) && m_reportingSide == 0 && externalOnd(a))
        external = "cCstaEvtEstablished::cCstaEvtEstablished(): OND_A is a gateway device! Inform CTIGATE now.";
    else if (indication3(kInd3OndBSide) && m_reportingSide == 1 && externalOnd(b))
        external = "cCstaEvtEstablished::cCstaEvtEstablished(): OND_B is a gateway device! Inform CTIGATE now.";
    else if (rerouted && ondAssociated())
        external = "cCstaEvtEstablished::cCstaEvtEstablished(): Enhanced Subscriber Rerouting for the OND. Treat OND as "
                   "external! Inform CTIGATE. FRN3815";
    if (external)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", external);
        setEventInfo(CSTA_EVENT_INFO_EXTERNAL_ONSDEV);
    }
    // The two calls want different spellings of the OND: the FQN or URI for the port and IP, the
    // DN form for the ONDC. The buffer is reused, so each fetch has to stay directly before its
    // own call.
    if (m_reportingSide == 1 && !b.OND.isNull())
    {
        char ond[129] = {};
        b.OND.getFQNorURI(ond, sizeof ond);
        CstaUpdateOndPortIPinSSAL(ond, address);
        b.OND.getDnUri(ond, sizeof ond);
        CstaAssignONDCItoOND(ond);
    }
    CstaClearActiveMedia();
}

void cCstaEvtEstablished::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtEstablished::postProcessing()");
    sendDelayedAli(m_connectionState);
}

// ------------------------------------------------------ ESTABLISHED forms

cCstaEvtEstablishedForConf::cCstaEvtEstablishedForConf(int32_t activeSide, int32_t reportingSide,
                                                       const sCommonContextId& source)
    : cCstaEvtEstablished(activeSide, reportingSide)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtEstablishedForConf(): Building EstablishedForConf...");
    // The base constructor may have returned early, which this one can't see directly, so the
    // event element is tested again before use. The derived forms below do the same.
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
    // Replaces the source context of the event with the participant's, whether or not an element
    // was built.
    m_eventSourceContext = source;
}

cCstaEvtEstablishedForSilm::cCstaEvtEstablishedForSilm(int32_t activeSide)
    : cCstaEvtEstablished(activeSide, localSide())
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtEstablishedForSilm(): Building EstablishedForSilm...");
    // With any other cause the event stays a plain Established.
    if (!m_currentEventData || side().m_currentCstaCause != kCauseSilmJoin)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendMsgExt, Monitoring device is(%s)",
               std::string(role(CSTA_MONITORING_DEVICE).deviceID.getDn()).c_str());
    // These calls replace the calling and called device that the base constructor has already set,
    // so they must run after it. The calling device becomes the SILM participant and the called
    // one is given as unknown.
    m_currentEventData->setConnectionDevice(role(CSTA_ACTIVE));
    m_currentEventData->setCallingDevice(role(CSTA_SILM_PARTICIPANT));
    m_currentEventData->setCalledDevice(notKnownDevice());
}

cCstaEvtEstablishedForBargeIn::cCstaEvtEstablishedForBargeIn(int32_t activeSide, int32_t reportingSide,
                                                             const sCommonContextId& source)
    : cCstaEvtEstablishedForConf(activeSide, reportingSide, source)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtEstablishedForBargeIn(): Building EstablishedForBargeIn...");
    if (!m_currentEventData)
        return;
    // An invalid remote role falls back to the A party, so role() is never given a value that
    // names no device entry.
    const int32_t remote = CstaIsValidRole(side().m_remoteParty) ? side().m_remoteParty : CSTA_A_PARTY;
    m_currentEventData->setCallingDevice(role(remote));
    m_currentEventData->setCalledDevice(notKnownDevice());
    // The base constructor may have added a contact address. Except for an emergency intrusion, it
    // is overwritten with an empty one.
    if (side().m_intrusionType != kEmergencyIntrusion)
        m_currentEventData->setContactTransportAddress(cMsgHostAddressPort{});
}

// ------------------------------------------------------- HELD, RETRIEVED

cCstaEvtHeld::cCstaEvtHeld(int32_t activeSide, int32_t reportingSide) : cCstaEventBuilder(reportingSide)
{
    // The held device is the only role this event adds.
    if (begin(CSTA_EVENT_HELD, activeSide, "cCstaEvtHeld", "Held"))
        m_currentEventData->setHoldingDevice(role(CSTA_ACTIVE));
}

cCstaEvtHeldForConf::cCstaEvtHeldForConf(int32_t activeSide, int32_t reportingSide, const sCommonContextId& source)
    : cCstaEvtHeld(activeSide, reportingSide)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtHeldForConf(): Building HeldForConf...");
    // Outside a conference the event stays a plain Held: neither the reporting device nor the
    // source context is changed. cCstaEvtEstablishedForConf has no such test.
    if (!g_pCstaSvcCtx || (side().m_flags & CSTA_SCC_CONFERENCE) == 0)
        return;
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
    m_eventSourceContext = source;
}

cCstaEvtHeldForSilm::cCstaEvtHeldForSilm(int32_t activeSide, const sCommonContextId& source)
    : cCstaEvtHeld(activeSide, localSide())
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtHeldForSilm(): Building HeldForSilm...");
    // Unlike the conference form this one depends on no flag; the SILM participant reports
    // whenever an element was built.
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_SILM_PARTICIPANT));
    m_eventSourceContext = source;
}

cCstaEvtRetrieved::cCstaEvtRetrieved(int32_t activeSide, int32_t reportingSide) : cCstaEventBuilder(reportingSide)
{
    if (!begin(CSTA_EVENT_RETRIEVED, activeSide, "cCstaEvtRetrieved", "Retrieved"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setRetrievingDevice(role(CSTA_ACTIVE));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    // Building this event also changes the call's state: retrieving ends a blind or single-step
    // transfer. A Delivered event built later no longer sees a blind transfer in progress, so it
    // won't use the current time as trunk seizure time on that account.
    side().m_flags &= ~CSTA_BLIND_TRANSFER_IN_PROGRESS;
    CstaPrintContextFlags();
    side().m_flags &= ~CSTA_SINGLESTEPTRANSFER;
    CstaPrintContextFlags();
    // A monitoring type of 0 leaves the flow direction out of the event.
    if (side().m_monitoringType != 0)
        ev.setFlowDirection(CstaGetFlowDirection(side().m_monitoringType));
    CstaClearActiveMedia();
}

cCstaEvtRetrievedForConf::cCstaEvtRetrievedForConf(int32_t activeSide, int32_t reportingSide,
                                                   const sCommonContextId& source)
    : cCstaEvtRetrieved(activeSide, reportingSide)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtRetrievedForConf(): Building RetrievedForConf...");
    // The base constructor has run by now, so the transfer flags and the active media are cleared
    // even when this test ends the conference part.
    if (!g_pCstaSvcCtx || (side().m_flags & CSTA_SCC_CONFERENCE) == 0)
        return;
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
    m_eventSourceContext = source;
}

cCstaEvtRetrievedForSilm::cCstaEvtRetrievedForSilm(int32_t activeSide, const sCommonContextId& source)
    : cCstaEvtRetrieved(activeSide, localSide())
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtRetrievedForSilm(): Building RetrievedForSilm...");
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_SILM_PARTICIPANT));
    // The source context is set even if there is no event element.
    m_eventSourceContext = source;
}

// ---------------------------------------------------------------- DIVERTED

cCstaEvtDiverted::cCstaEvtDiverted(int32_t activeSide, int32_t reportingSide) : cCstaEventBuilder(reportingSide)
{
    if (!begin(CSTA_EVENT_DIVERTED, activeSide, "cCstaEvtDiverted", "Diverted"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setDivertingDevice(role(CSTA_ACTIVE));
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setNewDestinationDevice(role(CSTA_NEW_DESTINATION));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    setAssociatedDevices(ev);
    // The event information below belongs only to events reported for side 1.
    if (m_reportingSide != 1)
        return;
    if (CstaBlockNonYrvoDeflect())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDiverted::cCstaEvtDiverted(): EVENT_INFO_BLOCK_NONYRVO_DEFLECT is being set");
        setEventInfo(CSTA_EVENT_INFO_BLOCK_NONYRVO_DEFLECT);
    }
    // Another one-time flag: it marks a single Diverted event and is then cleared, so that a later
    // diversion is not taken for a reoffer.
    if (side().m_flags2 & CSTA2_ONS_REOFFER)
    {
        setEventInfo(CSTA_EVENT_INFO_ONS_REOFFER);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDiverted::cCstaEvtDiverted():EVENT_INFO_ONS_REOFFER is being set");
        side().m_flags2 &= ~CSTA2_ONS_REOFFER;
        CstaPrintContextFlags();
    }
}

// Moves the device roles on, so that the next event starts from the state after the diversion. The
// constructor has read the old roles by then; doing this earlier would put the new ones into the
// Diverted event itself.
void cCstaEvtDiverted::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDiverted::postProcessing()");
    if (!g_pCstaSvcCtx)
        return;
    sCstaaPcSpecificData& s = side();
    // Exactly one role takes over the active device: the last diverted one after an answer on a
    // non-prime keyset line, otherwise the last redirecting one.
    if (s.m_flags2 & CSTA2_KEYSET_NON_PRIME_ANSWER)
    {
        CstaSetDeviceInfo(CSTA_LAST_DIVERTED, CSTA_ACTIVE);
        sCstaDeviceInfo& last = s.m_device[CSTA_LAST_DIVERTED];
        const std::string_view dn = last.deviceID.getDn();
        // The device's own number becomes its key id. The field is cleared first and at most its
        // size less one is copied, which keeps it terminated: with 32 bytes, a number of 40
        // characters is cut to 31.
        std::memset(last.uKeyOrUID.primeDn, 0, sizeof last.uKeyOrUID.primeDn);
        std::memcpy(last.uKeyOrUID.primeDn, dn.data(), std::min(dn.size(), sizeof last.uKeyOrUID.primeDn - 1));
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDiverted::postProcessing(): CSTA_LAST_DIVERTED is updated with ACTIVE");
        // Cleared only now, because the flag has chosen the branch; the next diversion then
        // updates the last redirecting device again.
        s.m_flags2 &= ~CSTA2_KEYSET_NON_PRIME_ANSWER;
        CstaPrintContextFlags();
    }
    else
    {
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_ACTIVE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDiverted::postProcessing(): CSTA_LAST_REDIRECTING is updated with ACTIVE");
    }
    // Decides which party the new destination replaces. In the null state it is the local one.
    // While alerting it is also the local one if the hunt action is 15 or 17; with another action,
    // or in another state, the remote party is replaced.
    const bool localReplaced =
        m_connectionState == CSTA_STATE_NULL ||
        (m_connectionState == CSTA_STATE_ALERTING &&
         (s.m_mlhgAction == kMlhgHuntParallelRing || s.m_mlhgAction == kMlhgDequeueParallelRing));
    CstaSetDeviceInfo(localReplaced ? s.m_localParty : s.m_remoteParty, CSTA_NEW_DESTINATION);
    // A new destination that is a CSTA UID leaves "notKnown" as the associated called device, any
    // other leaves it empty. The field is zeroed before the eight characters are copied, so
    // nothing of a longer earlier value remains behind them.
    if (s.m_device[CSTA_NEW_DESTINATION].m_isCstaUID)
    {
        std::memset(s.m_associatedCalledDevice, 0, sizeof s.m_associatedCalledDevice);
        std::memcpy(s.m_associatedCalledDevice, "notKnown", 8);
    }
    else
        std::memset(s.m_associatedCalledDevice, 0, sizeof s.m_associatedCalledDevice);
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    // Only the flag of the side this event was active for is cleared; the other side's stays.
    s.m_flags2 &= ~(m_activeSide == 0 ? CSTA2_SECLINE_ADDRCOMPL_RECVA : CSTA2_SECLINE_ADDRCOMPL_RECVB);
    CstaPrintContextFlags();
}

cCstaEvtDivertedForSR::cCstaEvtDivertedForSR(int32_t activeSide) : cCstaEvtDiverted(activeSide, localSide())
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtDivertedForSR(): Building Diverted for SR...");
    if (!g_pCstaSvcCtx)
        return;
    sCstaaPcSpecificData& s = side();
    // The main number (a 16-byte number) is followed by its display.
    const uint8_t* display = s.m_SRMainDeviceInfo + sizeof(cMsgSubDn);
    // Copies bytes 16 to 254 of the stored main device information, that is 239 bytes after the
    // 16-byte number. This alters the side's stored entry, so it applies to later events too, even
    // if this one could not be built.
    std::memcpy(&s.m_device[CSTA_NEW_DESTINATION].m_display, display, kSrDisplayBytes);
    // The base constructor passed the device on before its display was changed, so it has to be
    // set again. The same goes for the diverting device below.
    if (m_currentEventData)
        m_currentEventData->setNewDestinationDevice(role(CSTA_NEW_DESTINATION));
    std::memcpy(&s.m_device[CSTA_ACTIVE].m_display, display, kSrDisplayBytes);
    if (m_currentEventData)
        m_currentEventData->setDivertingDevice(role(CSTA_ACTIVE));
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtDivertedForSR(): For A side, update CSTA_NEW_DESTINATION "
                                "and ACTIVE display Info to the SR Main DN display");
}

cCstaEvtDivertedForConf::cCstaEvtDivertedForConf(int32_t activeSide, int32_t reportingSide,
                                                 const sCommonContextId& source)
    : cCstaEvtDiverted(activeSide, reportingSide)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtDivertedForConf(): Building DivertedForConf...");
    // The participant is named as the reporting device; the roles of the diversion itself stay as
    // the base constructor set them.
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
    m_eventSourceContext = source;
}

cCstaEvtDivertedForThrowback::cCstaEvtDivertedForThrowback(int32_t activeSide, int32_t reportingSide)
    : cCstaEvtDiverted(activeSide, reportingSide)
{
    // The event is filled just as for cCstaEvtDiverted; the difference lies in postProcessing.
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtDivertedForThrowback(): Building DivertedForThrowback...");
}

// A reduced form of cCstaEvtDiverted::postProcessing. The last redirecting and last diverted
// devices stay as they were, the flags are not touched, and the hunt actions play no part.
void cCstaEvtDivertedForThrowback::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDivertedForThrowback::postProcessing()");
    if (!g_pCstaSvcCtx)
        return;
    sCstaaPcSpecificData& s = side();
    // Only the null state makes the new destination replace the local party; an alerting call
    // always replaces the remote one here.
    CstaSetDeviceInfo(m_connectionState == CSTA_STATE_NULL ? s.m_localParty : s.m_remoteParty, CSTA_NEW_DESTINATION);
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    // Cleared in every case, with no "notKnown" for a CSTA UID.
    std::memset(s.m_associatedCalledDevice, 0, sizeof s.m_associatedCalledDevice);
}

// ------------------------------------------------------------------ FAILED

cCstaEvtFailed::cCstaEvtFailed(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_FAILED, activeSide, "cCstaEvtFailed", "Failed"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    // The failing device is the active one, while cCstaEvtBTFailed names the transferring device
    // instead.
    ev.setFailingDevice(role(CSTA_ACTIVE));
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    setAssociatedDevices(ev);
}

cCstaEvtBTFailed::cCstaEvtBTFailed(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtBTFailed(): Building Failed event for SST or BT...");
    // This constructor sets the event type itself and calls initialize directly, where the other
    // events go through begin.
    m_event = CSTA_EVENT_FAILED;
    if (!initialize(activeSide))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "cCstaEventBuilder::cCstaEvtBTFailed(): Failed to build Failed for SST or BT...");
        return;
    }
    cCstaEventElement& ev = *m_currentEventData;
    // The failure is reported for the blocking call and not for the current one. Without the
    // common data the event goes out with the values initialize gave it.
    if (g_pCstaSvcCommonCtx)
    {
        const sCommonContextId& blocking = g_pCstaSvcCommonCtx->m_d1BlockingCallId;
        sReportedCallId callId;
        // Copies as many bytes as the call id holds, so contextName must be at least that long.
        std::memcpy(callId.m_callId, blocking.contextName, sizeof callId.m_callId);
        ev.setReportedCallId(callId);
        // Source and partner are both the blocking call's context.
        m_eventSourceContext = blocking;
        m_eventPartnerContext = blocking;
    }
    // The transferring device is both the failing and the calling one: from its point of view its
    // own transfer did not succeed.
    ev.setFailingDevice(role(CSTA_TRANSFERRING_DEVICE));
    ev.setCallingDevice(role(CSTA_TRANSFERRING_DEVICE));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setCause(kCauseTransferFailed);
}

// ------------------------------------------- mobile-client deflect blocking

bool CstaBlockNonYrvoDeflect()
{
    const sCstaaPcSpecificData* s = g_pCstaSvcCtx;
    const sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    // Without static routing, or without either data block, nothing is blocked.
    if (!s || !common || (s->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) == 0)
        return false;
    const bool autopilot = (s->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) != 0;
    const bool manual = (s->m_flags & kQueueManualMode) != 0;
    // A role's address: its DN, or its URI when it holds only a URI.
    const std::string_view newDest = s->m_device[CSTA_NEW_DESTINATION].getDnUri(false);
    // Whether the call is being routed to the user's desk device: the new
    // destination of a mobile-client or cell offer, or the remote address of
    // a desk offer, is the desk number (an ONS/OND remote address never is).
    bool toDesk = false;
    // With an ONS/OND remote address toDesk stays false, whatever the current target is.
    if (!s->m_remoteAddr.isOnsOnd)
    {
        const std::string desk(uceGetText(common->m_yrvoDeskDn, sizeof common->m_yrvoDeskDn));
        switch (common->m_yrvoCurrentTarget)
        {
        case kYrvoMobile:
        // For the mobile and cell targets the new destination is compared with the desk number,
        // for the desk target the remote address; the first 16 characters decide.
        case kYrvoCell: toDesk = sameDn(desk, newDest, 16); break;
        case kYrvoDesk: toDesk = sameDn(desk, s->m_remoteAddr.getDest(), 16); break;
        // A target outside the three known ones counts as not going to the desk.
        default: break;
        }
    }
    // With the autopilot flag the queue mode alone decides: manual allows the deflect, otherwise
    // it is blocked, to the desk or not. Without that flag only the destination counts: a call to
    // the desk allows it, any other blocks it.
    const bool block = toDesk ? (autopilot && !manual) : !(autopilot && manual);
    if (toDesk && block)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBlockNonYrvoDeflect: Routing to desk of Agt not in Manual Mode MLHG. "
                                    "BLOCK_NONYRVO_DEFLECT to be set in eventInfo");
    else if (toDesk)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBlockNonYrvoDeflect: - Routing to desk. Allow NONYRVO_DEFLECT");
    else if (block)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBlockNonYrvoDeflect: - BLOCK_NONYRVO_DEFLECT to be set in eventInfo ");
    else
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBlockNonYrvoDeflect: - Routing to Yrvo of agt in Manual Mode queue. Allow NONYRVO_DEFLECT");
    return block;
}

// The check for Delivered events. It ignores the current target and the common data, and looks
// only at the agent flags, the queue mode and the B party.
bool CstaBlockNonYrvoDeflectForHuntAgtDelivered()
{
    const sCstaaPcSpecificData* s = g_pCstaSvcCtx;
    if (!s)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBlockNonYrvoDeflectforHuntAgtDelivered: Check if DeflectCall is allowed");
    // Manual mode allows the deflect even for an agent with one of the two flags.
    if ((s->m_flags & (CSTA_YRVO_PREFER_DESK_HUNT_AGT | CSTA_YRVO_AUTOPILOT_HUNT_AGT)) == 0 ||
        (s->m_flags & kQueueManualMode) != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBlockNonYrvoDeflectForHuntAgtDelivered: Allow NONYRVO_DEFLECT");
        return false;
    }
    const sCstaDeviceInfo& b = s->m_device[CSTA_B_PARTY];
    // Blocks only if the active device is the B party itself and that party has no OND. The
    // addresses are compared over 128 characters here, not 16.
    const bool block = sameDn(s->m_device[CSTA_ACTIVE].getDnUri(false), b.getDnUri(false), 128) && b.OND.isNull();
    if (block)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBlockNonYrvoDeflectForHuntAgtDelivered:  BLOCK_NONYRVO_DEFLECT to be set in "
                                    "Delivered Evt for Hunt Agt");
    return block;
}

// ----------------------------------------------- keyset secondary lines

void CstaSendDivertedForSecLine(const char* primeDn, int32_t callSide, bool /*unused*/, int32_t state,
                                bool updateCalling, bool forConference, int32_t reportingSide)
{
    // All role entries are prepared before the event object is created, since its constructor
    // reads them at once. A change made after that would miss the message.
    if (!g_pCstaSvcCtx)
        return;
    sCstaaPcSpecificData& s = side();
    // Call side 0 diverts the A party's line and the B party is the other one; with any other
    // value it is the reverse.
    const int32_t party = callSide != 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
    const int32_t other = callSide != 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, party);
    // The display is worked out only for a connection that still exists and outside a conference.
    // Otherwise the new destination keeps the display copied with the party.
    if (state != CSTA_STATE_NULL && !forConference)
    {
        // The line's party as the other side is shown it: the party's own
        // internal display (the other side's is the other party's identity).
        const int32_t shownSide = callSide == 0 ? 1 : 0;
        sUceDisplayInfo display;
        display.init();
        sCisDisplayInfo formatted;
        formatted.init();
        // A result other than 0 from getInternalDisplay counts as success. For call side 1 the
        // display of side 1 is read and formatted as side 0 is shown it. If either step fails, the
        // copied display stays.
        if (UceRWcontext && UceRWcontext->getInternalDisplay(display, callSide != 0 ? 1 : 0) != 0 &&
            svcUtility::getFormattedDisplay(display, true, shownSide, true, formatted))
            std::memcpy(static_cast<void*>(&s.m_device[CSTA_NEW_DESTINATION].m_display), &formatted,
                        CSTA_DISPLAY_COPY_SIZE);
        CstaUpdateDisplayForEmptyDn(CSTA_NEW_DESTINATION);
    }
    // The key id of the new destination: the prime line's FQN, else the line.
    const std::string prime(primeDn ? primeDn : "");
    // A reference to the array and not a pointer, so that sizeof key gives the 32 bytes of the
    // field and not the size of a pointer.
    char (&key)[32] = s.m_device[CSTA_NEW_DESTINATION].uKeyOrUID.primeDn;
    std::memset(key, 0, sizeof key);
    if (CstaLookUpFqn(prime, key, sizeof key))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendDivertedForSecLine: Stored FQN= %s for the primeDn = %s", key, prime.c_str());
    else
    {
        // The fallback stores the line number as given, cut to 31 characters so that the zeroed
        // last byte ends it. A null primeDn has become an empty string and leaves the key empty.
        std::memcpy(key, prime.data(), std::min(prime.size(), sizeof key - 1));
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSendDivertedForSecLine: Failed to get the FQN for primeDn = %s", prime.c_str());
    }
    if (updateCalling)
        CstaUpdateCallingDevice(other);
    // The line's party becomes both the original called and the active device, so the event shows
    // the line diverting from itself to its prime line. The key id is removed from the original
    // called entry in every case.
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, party);
    CstaClearKeyId(CSTA_ORIG_CALLED);
    CstaSetDeviceInfo(CSTA_ACTIVE, party);
    // The flag is only read here. It has to remain set, because cCstaEvtDiverted::postProcessing
    // uses it to choose the last diverted role and clears it afterwards.
    if (s.m_flags2 & CSTA2_KEYSET_NON_PRIME_ANSWER)
        CstaClearKeyId(CSTA_ACTIVE);
    if (forConference)
    {
        // The calling number is emptied before the event is built, so the conference form carries
        // none. The stored entry stays without it afterwards.
        s.m_device[CSTA_CALLING].deviceID.setDn("");
        cCstaEvtDivertedForConf diverted(callSide, reportingSide, s.m_sccParticipantContext);
        diverted.sendCstaEventMsg(state);
    }
    else
    {
        // Outside a conference the event is reported for the local side; the reportingSide
        // argument counts only for the conference form.
        cCstaEvtDiverted diverted(callSide, s.m_localSide);
        diverted.sendCstaEventMsg(state);
    }
}
