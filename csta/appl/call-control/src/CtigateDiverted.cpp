// The engine's diverted events: a call offered to or alerting at a device
// went elsewhere (deflection, forwarding, pickup, park, recall). The
// monitors of the reporting device get a DivertedEvent; the context's
// flags follow the diversion, a request the diversion made impossible is
// refused, and a call deflected to a device that still rings gets a
// temporary context there with a CallInformation that lets applications
// deflect or clear it at once. A diversion that does not concern a shared
// bridged appearance keeps the context's state and only records the state
// that services permitted should assume.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaServicesPermitted.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateApplUagateEvent.h"
#include "CstaServiceStatus.h"
#include "SdalSvcData.h"
#include "CtigateCallElements.h"
#include "CtigateCpThread.h"
#include "CtigateDiverted.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateUceTimeout.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Event information (first word).
constexpr int32_t DV_INFO_BLOCK_NON_MOBILE_DEFLECT = 0x20000;
constexpr int32_t DV_INFO_PRE_ALERTING = 0x40000;
constexpr int32_t DV_INFO_NO_PRE_ALERTING_CALLINFO = 0x80000;
constexpr int32_t DV_INFO_NOT_SBA = 0x20000000;
// Second event-information word: the line key is left out.
constexpr int32_t DV_INFO2_SUPPRESS_KEY = 0x20;
// Context flags.
constexpr int32_t DV_FLAG_PARALLEL_RINGING = 0x400000;
constexpr int32_t DV_FLAG2_CALL_TO_SELF = 0x8;
constexpr int32_t DV_FLAG2_BLOCK_NON_MOBILE_DEFLECT = 0x20;
constexpr int32_t DV_FLAG2_NOT_SBA_NULL = 0x10000;
// Causes.
constexpr int DV_CAUSE_RECALL_ALTERNATE = 14;
constexpr int DV_CAUSE_DIVERTED_PARALLEL = 28;
constexpr int DV_CAUSE_PARK_OR_PICKUP = 78;
constexpr int DV_CAUSE_RECALL = 82;
constexpr int DV_CAUSE_RECALL_NO_ANSWER = 83;
// Causes for which no temporary context is made at the new destination.
constexpr int g_noTemporaryCauses[] = {14, 65, 67, 69, 84, 85};
// The error tag of a state incompatibility.
constexpr int DV_TAG_STATE_INCOMPATIBILITY = 1971;
// The phone shows its own diversions (CFDISP): the event may say so, the
// service's record decides.
constexpr int32_t DV_INFO_MAY_DISPLAY_DIVERSION = 0x1;
constexpr int32_t DV_CFDISP_SERVICE = 200;
// Services a deflected-to call offers before it is reported there.
constexpr unsigned DV_SERVICE_DEFLECT = 72;
constexpr unsigned DV_SERVICE_CLEAR_CONNECTION = 69;

std::string dvOndText(const sCstaDeviceInfo& d)
{
    char text[160] = {};
    d.OND.getDnUri(text, sizeof text);
    return text;
}

bool dvIsStateOf(int state, std::initializer_list<int> states)
{
    for (int s : states)
        if (s == state)
            return true;
    return false;
}

void dvWriteDevice(cElementBase& element, const char* path, const DeviceInSFRFormatWriter* writer)
{
    if (writer == nullptr)
        return;
    writer->WriteTo(element, std::string(path) + "/deviceIdentifier");
    writer->WriteMarksTo(element, std::string(path) + "/deviceIdentifier");
}

// The marks of the diverted connection and of the diverting device: a
// diversion of a shared line applies to all its appearances and names none
// by its key; the engine may also leave the key out.
void dvLineMarks(DeviceInSFRFormatWriter& writer, bool notSba, int32_t eventInfo2)
{
    if (!notSba)
    {
        writer.SetLineKeySuppressed(true);
        writer.SetAllAppearances(true);
    }
    if ((eventInfo2 & DV_INFO2_SUPPRESS_KEY) != 0)
        writer.SetLineKeySuppressed(true);
}

// The device's kept request is an AnswerCall of a keyset line appearance.
bool dvPausedSbaAnswer(const char* dn, std::string& keyId)
{
    cMessage* paused = cCtigateCpThread::getPausedMsgForDN(dn);
    const tsMessageWrapper* w = paused != nullptr ? WrapperOf(*paused) : nullptr;
    if (w == nullptr || w->m_element == nullptr || std::strcmp(w->m_element->GetName(), "AnswerCall") != 0)
        return false;
    const pugi::xml_node device = w->m_element->GetNode("callToBeAnswered/deviceID");
    keyId = device ? device.attribute("keyId").value() : "";
    return !keyId.empty();
}

// The temporary context of the new destination of a call deflected while
// it rings there; the pre-alerting CallInformation, when one is wanted.
std::unique_ptr<cElementBase> storeTemporaryContext(cCtigateEvent& e, const cCstaCallContext& stored, int storedState,
                                                    const sCstaDeviceInfo& diverting,
                                                    const sCstaDeviceInfo& newDestination)
{
    cCstaCallContext temp = stored;
    temp.m_invokeID[0] = '\0';
    temp.m_flags = 0;
    temp.m_flags2 = 0;
    if (storedState == CSTA_FAILED && (e.m_cause == DV_CAUSE_RECALL || e.m_cause == DV_CAUSE_RECALL_NO_ANSWER))
    {
        const std::string partner = cCtigateEvent::ctxToStr(e.m_partnerContextId);
        if (partner == std::string(32, 'F'))
            CSTA_INF("[%s:%d] CstaHandleDiverted: NOT setting temporary context because partner Context not provided",
                     e.m_cstaCtxId, e.m_seqId);
        else
        {
            CSTA_DET("[%s:%d] CstaHandleDiverted: setting temporary context for uceCtx %s", e.m_cstaCtxId, e.m_seqId,
                     partner.c_str());
            CstaCopyText(temp.m_uceCallContextId, sizeof temp.m_uceCallContextId, partner.c_str());
            temp.m_flags |= CCFLAG_DEL_TEMPCONTEXT;
        }
    }
    const char* destination = newDestination.deviceID.m_dn;
    if (isKeyset(destination))
    {
        CSTA_INF("CstaHandleDiverted: setting temporary context for new destination keyset");
        temp.m_flags |= CCFLAG_DEL_TEMPCONTEXT;
    }
    temp.m_connectionState = CSTA_NULL;
    CstaCopyText(temp.m_deviceDN, sizeof temp.m_deviceDN, destination);
    const std::string ond = dvOndText(newDestination);
    CstaCopyText(temp.m_onsDevice, sizeof temp.m_onsDevice, ond.c_str());
    CstaCopyText(temp.m_keyId, sizeof temp.m_keyId, newDestination.m_isCstaUID != 0 ? "" : newDestination.uKeyOrUID.primeDn);
    CSTA_INF("[%s:%d] CstaHandleDiverted: Setting temporary context to ONS:OND:keyId %s:%s:%s", e.m_cstaCtxId, e.m_seqId,
             temp.m_deviceDN, temp.m_onsDevice, temp.m_keyId);
    if (std::strcmp(e.m_callingDevice.deviceID.m_dn, destination) == 0 && DeviceHasMultipleContacts(destination))
    {
        char callingCtx[17] = {};
        if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId, e.m_callingDevice.deviceID.m_dn,
                                                                 callingCtx, nullptr, nullptr, true) == 0)
        {
            int32_t bits = DV_FLAG2_CALL_TO_SELF;
            cCstaCallContext::setCstaFlag(callingCtx, bits, true);
        }
        CstaCopyText(temp.m_calledDeviceDN, sizeof temp.m_calledDeviceDN, temp.m_callingDeviceDN);
        std::memcpy(temp.m_calledDeviceInfo, temp.m_callingDeviceInfo, sizeof temp.m_calledDeviceInfo);
        CSTA_INF("CstaHandleDiverted: creating temporary context with calling and called the same to suppress BSIDE "
                 "events");
    }
    if ((e.m_eventInfo & DV_INFO_BLOCK_NON_MOBILE_DEFLECT) != 0)
    {
        CSTA_DET("CCFLAG2_BLOCK_NONYRVO_DEFLECT for new ctx %s is SET", temp.m_cstaCtxId);
        temp.m_flags2 |= DV_FLAG2_BLOCK_NON_MOBILE_DEFLECT;
    }
    else
        CSTA_INF("CCFLAG2_BLOCK_NONYRVO_DEFLECT for new ctx %s is NOT SET", temp.m_cstaCtxId);
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(temp);
    if (rc != 0 && rc != -7)
        return nullptr;
    if (std::strcmp(e.m_connectionDevice.deviceID.m_dn, destination) != 0 ||
        (ond.empty() && diverting.OND.isNull()) || (e.m_eventInfo & DV_INFO_NO_PRE_ALERTING_CALLINFO) != 0)
        return nullptr;
    char callId[33] = {};
    cCstaCallContext::reportedCallIdBinToString(temp.m_reportedCallId, callId);
    return CreatePreAlertingCallInformation(temp.m_cstaCtxId, callId, e.m_connectionDevice, ond.c_str(), &e);
}

// The refusal of a request that the diversion to Null made impossible.
void refusePendingRequest(cCtigateEvent& e, bool notSba)
{
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) != 0 || ctx.m_invokeID[0] == '\0')
        return;
    std::string keyId;
    if (notSba && dvPausedSbaAnswer(e.m_reportingDevice.deviceID.m_dn, keyId))
    {
        CSTA_INF("Paused message was for SBA functionality, do not NAK the request(keyId=%s)", keyId.c_str());
        return;
    }
    CSTA_INF("sending NAK for invokeID %s because Diverted(NULL) before request finished", ctx.m_invokeID);
    CstaVytMessage::CstaSendCSTAErrorToApplication("invalidConnectionState", ctx.m_invokeID, ctx.m_connHdl,
                                                   DV_TAG_STATE_INCOMPATIBILITY, e.m_reportingDevice.deviceID.m_dn);
    CtigateCancelUceRequestTimer(e.m_cstaCtxId);
}
// The event goes to the phone as well (over CSTA over SIP) when the event
// allows it and the reporting device has the CFDISP service active.
bool dvDisplaysDiversionOnPhone(const cCtigateEvent& e)
{
    const char* dn = e.m_reportingDevice.deviceID.m_dn;
    if ((e.m_eventInfo & DV_INFO_MAY_DISPLAY_DIVERSION) == 0 || std::strlen(dn) > 16 ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn, DV_CFDISP_SERVICE, 0))
        return false;
    int32_t status = 0;
    if (!CstaReadServiceStatus(dn, DV_CFDISP_SERVICE, status))
    {
        CSTA_INF("Could not read CFDISP service data for DN %s", dn);
        return false;
    }
    if (status != 1)
    {
        CSTA_INF("CFDISP service is not active for DN %s", dn);
        return false;
    }
    return true;
}
} // namespace

std::unique_ptr<cElementBase> CreatePreAlertingCallInformation(const char* cstaCtxId, const char* reportedCallId,
                                                               const sCstaDeviceInfo& connectionDevice,
                                                               const char* newDestinationOnd,
                                                               const cCtigateEvent* event)
{
    cCallInformationEvent ci;
    CSTA_INF("SP:Sending updated callInfo for DeflectedTo call to allow Deflect and CC for ctx %s with device %s and "
             "newDestOND %s",
             cstaCtxId, connectionDevice.deviceID.m_dn, newDestinationOnd != nullptr ? newDestinationOnd : "");
    if (ci.element() == nullptr || event == nullptr)
        return nullptr;
    std::unique_ptr<DeviceInSFRFormatWriter> connection(
        event->CreateXMLObjectFromDevice(connectionDevice, nullptr, true, true));
    connection->SetOneNumberDevice(newDestinationOnd);
    ci.SetConnectionDeviceIdNoDisplay(connection.get());
    ci.element()->SetData("connection/callID", reportedCallId != nullptr ? reportedCallId : "");
    std::unique_ptr<DeviceInSFRFormatWriter> device(
        event->CreateXMLObjectFromDevice(connectionDevice, nullptr, true, true));
    device->SetOneNumberDevice("");
    dvWriteDevice(*ci.element(), "device", device.get());
    // The five groups, with only deflect and clear offered; the private
    // list of handover services is there and empty.
    CstaAddServicesPermittedParam(*ci.element(), {DV_SERVICE_DEFLECT, DV_SERVICE_CLEAR_CONNECTION});
    return ci.release();
}

int CstaHandleDiverted(cCtigateEvent* event, cCstaCallContext* data)
{
    const cCstaFctTrace fct("CstaHandleDiverted");
    cCtigateEvent& e = *event;
    const int newState = State(e.m_localConnectionState);
    if (e.m_eventId != EV_CSTA_DIVERTED && e.m_eventId != EV_CSTAB_DIVERTED)
    {
        CstaHandleUnexpected(event, data);
        return newState;
    }
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("DivertedEvent");
    if (element == nullptr)
        return newState;
    int32_t word1 = 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, word1);
    cCstaCallContext stored;
    const bool haveStored = cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) == 0;
    const int storedState = haveStored ? stored.m_connectionState : CSTA_NULL;

    bool notSba = false;
    if (dvIsStateOf(storedState, {CSTA_NULL, CSTA_ALERTING, CSTA_CONNECTED, CSTA_HOLD, CSTA_HELDCONNECTED, CSTA_HOLDONHELD}) &&
        (e.m_eventInfo & DV_INFO_NOT_SBA) != 0)
    {
        CSTA_DET("CstaHandleDiverted: Diverted event is not related to SBA functionality!");
        notSba = true;
    }
    const std::string associatedCalling = CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING);
    const std::string associatedCalled = CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED);
    sCstaDeviceInfo diverting{};
    sCstaDeviceInfo newDestination{};
    e.getEventDevice(CSTA_EV_EL_DIVERTING_DEVICE, diverting);
    e.getEventDevice(CSTA_EV_EL_NEW_DESTINATION_DEVICE, newDestination);

    // connection
    std::unique_ptr<DeviceInSFRFormatWriter> connection(
        e.CreateXMLObjectFromDevice(e.m_connectionDevice, nullptr, true, false));
    if (e.m_localConnectionState == CSTA_CONNECTED)
    {
        if ((e.m_eventInfo & DV_INFO_PRE_ALERTING) == 0)
        {
            CSTA_INF("DivertEvent not in preAlerting, save OND as '%s'", connection->OneNumberDevice().c_str());
            cCstaCallContext::setReportedConnectionDeviceOnd(e.m_cstaCtxId, connection->OneNumberDevice().c_str());
        }
        else
        {
            char ond[129] = {};
            cCstaCallContext::getReportedConnectionDeviceOnd(e.m_cstaCtxId, ond, sizeof ond);
            CSTA_INF("DivertEvent in preAlerting, setting OND from '%s' to '%s'", connection->OneNumberDevice().c_str(),
                     ond);
            connection->SetOneNumberDevice(ond);
        }
    }
    connection->SetDisplay(false);
    dvLineMarks(*connection, notSba, e.m_eventInfo2);
    connection->WriteTo(*element, "connection/deviceID");
    connection->WriteMarksTo(*element, "connection/deviceID");
    element->SetData("connection/callID", e.m_cstaReportedCallId);

    if (e.m_callingDevice.deviceID.m_dn[0] != '\0')
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(e.m_callingDevice, nullptr, true, false));
        dvWriteDevice(*element, "callingDevice", w.get());
    }
    if (e.m_calledDevice.deviceID.m_dn[0] != '\0')
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(e.m_calledDevice, nullptr, false, false));
        dvWriteDevice(*element, "calledDevice", w.get());
    }
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(diverting, nullptr, true, false));
        dvLineMarks(*w, notSba, e.m_eventInfo2);
        dvWriteDevice(*element, "divertingDevice", w.get());
        std::unique_ptr<DeviceInSFRFormatWriter> n(e.CreateXMLObjectFromDevice(newDestination, nullptr, true, false));
        dvWriteDevice(*element, "newDestination", n.get());
    }

    // The temporary context of a deflected-to device that still rings.
    std::unique_ptr<cElementBase> preAlerting;
    const bool parallel = e.m_cause == DV_CAUSE_DIVERTED_PARALLEL && (word1 & DV_FLAG_PARALLEL_RINGING) != 0;
    bool causeAllows = !parallel;
    for (int c : g_noTemporaryCauses)
        causeAllows = causeAllows && e.m_cause != c;
    const bool destinationKnown = !newDestination.OND.isNull() ||
                                  (newDestination.m_isCstaUID == 0 && newDestination.deviceID.m_dn[0] != '\0' &&
                                   CstaServiceProvisionedForDN(newDestination.deviceID.m_dn));
    if (haveStored && destinationKnown && e.m_localConnectionState == CSTA_NULL && causeAllows && !notSba)
        preAlerting = storeTemporaryContext(e, stored, storedState, diverting, newDestination);

    if (e.m_lastRedirectionDevice.deviceID.m_dn[0] != '\0')
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(
            e.CreateXMLObjectFromDevice(e.m_lastRedirectionDevice, nullptr, false, true));
        dvWriteDevice(*element, "lastRedirectionDevice", w.get());
    }
    else
        element->AddElement("lastRedirectionDevice/notRequired");
    element->SetData("localConnectionInfo", getConnectionStateStr(e.m_localConnectionState));
    element->SetData("cause", cCtigateEvent::getCauseStr(e.m_cause));
    CtigateSetAssociatedDevice(*element, "associatedCallingDevice", associatedCalling);
    CtigateSetAssociatedDevice(*element, "associatedCalledDevice", associatedCalled);
    const std::string network = e.getNetworkCalledDevice();
    if (!network.empty())
        element->SetData("networkCalledDevice/deviceIdentifier", network);

    std::unique_ptr<cCtigateApplEvent> out;
    if (dvDisplaysDiversionOnPhone(e))
        out = std::make_unique<cCtigateApplUagateEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId);
    else
        out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    out->setCstaEvResponsePtr(std::move(element));
    out->setAdditionalCallInfo(std::move(preAlerting));
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);

    if (e.m_cause == DV_CAUSE_PARK_OR_PICKUP)
    {
        CSTA_INF("Removing CCFLAG_ESTABLISHED because of PARK or PICKUP");
        int32_t bits = CCFLAG_ESTABLISHED;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
    }
    else if ((e.m_cause == DV_CAUSE_RECALL || e.m_cause == DV_CAUSE_RECALL_ALTERNATE) &&
             (word1 & CCFLAG_QUEUED_CAUSE_PARK) != 0)
    {
        CSTA_INF("Removing CCFLAG_ESTABLISHED and CCFLAG_QUEUED_CAUSE_PARK because of RECALL");
        int32_t bits = CCFLAG_ESTABLISHED | CCFLAG_QUEUED_CAUSE_PARK;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
        CSTA_DET("m_updateOtherLegsServicesPermitted set: Diverted with cause=RECALL/CALLPICKUP/PARK");
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = true;
    }

    if (e.m_localConnectionState == CSTA_NULL)
        refusePendingRequest(e, notSba);
    else
    {
        int32_t delivered = CCFLAG_DELIVERED;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, delivered);
        int32_t self = DV_FLAG2_CALL_TO_SELF;
        if (std::strcmp(newDestination.deviceID.m_dn, e.m_reportingDevice.deviceID.m_dn) == 0)
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, self, true);
        else
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, self, true);
    }

    if (!notSba)
        return newState;
    if (e.m_localConnectionState == CSTA_NULL)
    {
        if (storedState == CSTA_NULL)
        {
            int32_t bits = DV_FLAG2_NOT_SBA_NULL;
            cCstaCallContext::setCstaFlagAsync(e.m_cstaCtxId, bits, true);
        }
        return storedState;
    }
    if (storedState == CSTA_ALERTING ||
        (e.m_eventId == EV_CSTA_DIVERTED && e.m_localConnectionState == CSTA_CONNECTED &&
         storedState == CSTA_CONNECTED && (word1 & CCFLAG_ESTABLISHED) == 0))
        return newState;
    const int intermediate =
        storedState == CSTA_HOLDONHELD && e.m_localConnectionState == CSTA_CONNECTED ? CSTA_HELDCONNECTED : newState;
    cCstaCallContext::setIntermediateConnectionStateForSP(e.m_cstaCtxId, intermediate);
    CSTA_INF("Saved intermediate connection state(%s) for SP to ctx", getStateStr(intermediate));
    return storedState;
}
