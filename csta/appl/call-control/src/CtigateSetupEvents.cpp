// The engine's events of a call's set-up at a device: service initiated,
// originated, network reached, queued and failed. Each reports the event to
// the applications that monitor the reporting device (the services
// permitted of the new state are added as it is sent), keeps the call
// context up to date and takes the connection state the engine reported
// (Null ends the context).
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateContextMarks.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateHandler.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Context flags, first word: a leg waiting to be isolated, and the media
// flow a call reports (also in the second word).
constexpr int32_t SU_FLAG_TOBE_ISOLATED = 0x800000;
constexpr int32_t SU_FLAG_BROADCAST_FLOW = 0x400;
// Second word: the calling party is known by its call's unique id, and the
// intercom flow.
constexpr int32_t SU_FLAG2_CALLING_UID = 0x800;
constexpr int32_t SU_FLAG2_INTERCOM_FLOW = 0x10;
// Second event-information word: the devices stand for their line appearances.
constexpr int32_t SU_INFO2_APPEARANCE = 0x20;
// The consultation request type, and the cause the applications see for it.
constexpr int32_t SU_REQUEST_CONSULT = 40;
constexpr int SU_CAUSE_CONSULTATION = 5;
// Causes: a call-back set-up, the engine's placeholder, a park.
constexpr int SU_CAUSE_CALL_BACK = 41;
constexpr int SU_CAUSE_DUMMY = 101;
constexpr int SU_CAUSE_PARK = 78;
// Event information: a barge-in's failure.
constexpr uint32_t SU_INFO_BARGE_IN = 0x80000000u;
// Unique-id kinds of the context.
constexpr int32_t SU_UID_CALLING = 1;
constexpr int32_t SU_UID_CALLED = 2;
constexpr std::size_t SU_NUMBER_MAX = 63;

sCstaDeviceInfo suEngineDevice(const cCtigateEvent& e, int32_t id)
{
    sCstaDeviceInfo d{};
    e.getEventDevice(id, d);
    return d;
}

std::string suCut(const char* text, std::size_t max)
{
    return std::string(text, ::strnlen(text, max));
}

// The connection a connection-level event is about: the connection device
// the engine named, else the reporting device.
const sCstaDeviceInfo& suConnection(const cCtigateEvent& e)
{
    return e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
}

int32_t suFlags(const char* ctxId, bool second)
{
    int32_t word = 0;
    cCstaCallContext::getCstaFlag(ctxId, word, second);
    return word;
}

void suSetFlag(const char* ctxId, int32_t bits)
{
    cCstaCallContext::setCstaFlag(ctxId, bits);
}

// The cause the applications see: a consultation's set-up says so.
int suCause(const cCtigateEvent& e)
{
    int32_t type = 0;
    cCstaCallContext::getCstaRequestType(e.m_cstaCtxId, type);
    return type == SU_REQUEST_CONSULT ? SU_CAUSE_CONSULTATION : e.m_cause;
}

void suNetworkCalled(cElementBase& element, const cCtigateEvent& e)
{
    const std::string network = e.getNetworkCalledDevice();
    if (!network.empty())
        element.SetData("networkCalledDevice/deviceIdentifier", network);
}

// The marks of the devices every set-up event writes: the connection and the
// calling device with the UID of their call, the called device without.
void suMarkDevices(cElementBase& element, const cCtigateEvent& e, const std::string& connection,
                   const sCtigateDeviceMarks& connectionMarks)
{
    CtigateMarkDevice(element, connection + "/deviceID", e, suConnection(e), connectionMarks);
    sCtigateDeviceMarks calling;
    calling.withUid = true;
    CtigateMarkDevice(element, "callingDevice/deviceIdentifier", e, e.m_callingDevice, calling);
    CtigateMarkDevice(element, "calledDevice/deviceIdentifier", e, e.m_calledDevice, {});
}

sCtigateDeviceMarks suConnectionMarks()
{
    sCtigateDeviceMarks marks;
    marks.withUid = true;
    return marks;
}

// A device named by its own line key (not by a UID) stands for its line's
// appearance, as every device does when the engine says so.
bool suIsAppearance(const cCtigateEvent& e, const sCstaDeviceInfo& device)
{
    if ((e.m_eventInfo2 & SU_INFO2_APPEARANCE) != 0)
        return true;
    if (device.m_isCstaUID != 0)
        return false;
    const std::string key(device.uKeyOrUID.primeDn, ::strnlen(device.uKeyOrUID.primeDn, sizeof device.uKeyOrUID.primeDn));
    const char* dn = device.deviceID.m_dn;
    return !key.empty() && (key == dn || key == CtigateNumberText(dn));
}

// The event of the reporting device's monitors, with its element when one
// was built; the next state is the one the engine reported.
int suAttach(cCtigateEvent& e, std::unique_ptr<cElementBase> element)
{
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    if (element != nullptr)
        out->setCstaEvResponsePtr(std::move(element));
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    return State(e.m_localConnectionState);
}

int suUnexpected(cCtigateEvent* event, cCstaCallContext* ctx)
{
    CstaHandleUnexpected(event, ctx);
    return suAttach(*event, nullptr);
}

// A device with more than two legs of one contact: the new leg is isolated
// from the others (the one alerting, else the one marked for it), and the
// other legs are brought up to date.
void suIsolateLeg(const cCtigateEvent& e)
{
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) != 0)
        return;
    cCstaCallContext::sDeviceLegs legs;
    cCstaCallContext::getDeviceLegs(ctx.m_deviceDN, legs, ctx.m_onsDevice, ctx.m_contactIPAddress, ctx.m_contactPort,
                                    e.m_cstaCtxId, nullptr, 0);
    const int alerting = legs.counts.alerting;
    const int held = legs.counts.held;
    if (legs.counts.n <= 2)
        return;
    std::string picked;
    if (alerting == 1)
        picked = getCtxIdAtStateOnDevice(CSTA_ALERTING, e.m_cstaCtxId);
    else if (held < 2)
        CSTA_ERR("Device %s with %d call legs and %d alerting and %d on hold!!!", ctx.m_deviceDN,
                 legs.counts.n, alerting, held);
    else
        picked = getCtxIdWithCCFlagOnDevice(SU_FLAG_TOBE_ISOLATED, e.m_cstaCtxId);
    if (!picked.empty())
    {
        int32_t isolate = SU_FLAG_TOBE_ISOLATED;
        cCstaCallContext::removeCstaFlag(picked.c_str(), isolate);
        suSetFlag(picked.c_str(), CCFLAG_ISOLATED_CALL_LEG);
        CSTA_INF("Device %s on CstaCtxId %s ISOLATED bit is set", ctx.m_deviceDN, picked.c_str());
    }
    else
        CSTA_ERR("No isolated context found fo device %s", ctx.m_deviceDN);
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = true;
    CSTA_INF("Update other legs' services permitted: new call leg caused by 3156 Consultation");
}

// The call-back target of a call-back set-up: its display number when it
// has no number, else its extension in its business group, else its
// number.
std::string suCallBackTarget(const cCtigateEvent& e)
{
    const sCstaDeviceInfo target = suEngineDevice(e, CSTA_EV_EL_TARGET_DEVICE);
    if (target.deviceID.m_dn[0] == '\0')
    {
        DeviceInSFRFormatWriter writer;
        e.getDisplayNumber(target, writer);
        return writer.DisplayNumber();
    }
    char ext[64] = {};
    CstaConvertDnToExt(target.deviceID.m_dn, ext);
    if (ext[0] != '\0')
        return ext;
    return suCut(target.deviceID.m_dn, SU_NUMBER_MAX);
}

// The joined call: the originally called device (engine device 94) and
// the call id (private data the presentation filter keeps from applications
// without the V8 presentation).
void suOriginalCalled(cElementBase& element, const cCtigateEvent& e)
{
    const sCstaDeviceInfo original = suEngineDevice(e, CSTA_EV_EL_ORIGINAL_CALLED);
    if (original.deviceID.m_dn[0] == '\0')
        return;
    CtigateSetPrivateItem(element, "joinedCall", "");
    pugi::xml_node at = element.GetNode("extensions/privateData/private/joinedCall");
    if (!at)
        return;
    const std::string prefix = std::string(XMLData::VendorPrefix()) + ":";
    at.append_child((prefix + "deviceID").c_str()).text().set(suCut(original.deviceID.m_dn, SU_NUMBER_MAX).c_str());
    at.append_child((prefix + "callID").c_str()).text().set(e.m_cstaReportedCallId);
}
} // namespace

int CstaHandleInitiated(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    if (e.m_eventId != EV_CSTA_SERVICE_INITIATED && e.m_eventId != EV_CSTAB_SERVICE_INITIATED)
        return suUnexpected(event, context);
    cCstaCallContext::setOrigDialedNum(e.m_cstaCtxId, e.m_calledDevice.deviceID.m_dn);
    cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("ServiceInitiatedEvent");
    if (element == nullptr)
        return suAttach(e, nullptr);
    CtigateSetConnection(*element, "initiatedConnection", e.m_cstaReportedCallId, CtigateDeviceText(e, suConnection(e)));
    suIsolateLeg(e);
    const sCstaDeviceInfo initiating = suEngineDevice(e, CSTA_EV_EL_INITIATED_DEVICE);
    CtigateSetShownDevice(*element, "initiatingDevice", e, initiating);
    CtigateMarkDevice(*element, "initiatedConnection/deviceID", e, suConnection(e), suConnectionMarks());
    element->SetData("localConnectionInfo", getConnectionStateStr(e.m_localConnectionState));
    suOriginalCalled(*element, e);
    cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, initiating.deviceID.m_dn);
    cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_reportingDevice).c_str());
    const char* cause = cCtigateEvent::getCauseStr(suCause(e));
    element->SetData("cause", cause[0] != '\0' ? cause : "normal");
    CtigateSetAssociatedDevice(*element, "associatedCallingDevice",
                               CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING));
    if (e.m_cause == SU_CAUSE_CALL_BACK)
        CtigateSetPrivateItem(*element, "callBackTarget", suCallBackTarget(e).c_str());
    return suAttach(e, std::move(element));
}

int CstaHandleOriginated(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    if (e.m_eventId != EV_CSTA_ORIGINATED)
        return suUnexpected(event, context);
    cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    if (e.m_cause == SU_CAUSE_DUMMY)
    {
        CSTA_DET("CstaHandleOriginated(): Dummy cause received. Ignore...");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, e.m_calledDevice.deviceID.m_dn);
    cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_calledDevice).c_str());
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("OriginatedEvent");
    if (element == nullptr)
        return suAttach(e, nullptr);
    CtigateSetConnection(*element, "originatedConnection", e.m_cstaReportedCallId,
                         CtigateDeviceText(e, suConnection(e)));
    const int32_t word1 = suFlags(e.m_cstaCtxId, false);
    const int32_t word2 = suFlags(e.m_cstaCtxId, true);
    const bool callingByUid = (word2 & SU_FLAG2_CALLING_UID) != 0;
    // The caller's name shows only when the call names its caller by its
    // unique id.
    if (callingByUid)
        CtigateSetShownDevice(*element, "callingDevice", e, e.m_callingDevice);
    else
        CtigateSetDevice(*element, "callingDevice", e, e.m_callingDevice);
    CtigateSetShownDevice(*element, "calledDevice", e, e.m_calledDevice);
    suMarkDevices(*element, e, "originatedConnection", suConnectionMarks());
    if (e.m_calledDevice.m_isCstaUID == 1)
        cCstaCallContext::setUID(e.m_cstaCtxId, e.m_calledDevice.uKeyOrUID.cstaUID.contextName, SU_UID_CALLED);
    if (callingByUid)
        cCstaCallContext::setUID(e.m_cstaCtxId, e.m_callingDevice.uKeyOrUID.cstaUID.contextName, SU_UID_CALLING);
    CtigateSetStateAndCause(*element, e.m_localConnectionState, suCause(e));
    CtigateSetAssociatedDevice(*element, "associatedCallingDevice", CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING),
                               callingByUid ? "deviceNumber" : nullptr);
    CtigateSetAssociatedDevice(*element, "associatedCalledDevice",
                               CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED));
    suNetworkCalled(*element, e);
    const bool intercom = (word2 & SU_FLAG2_INTERCOM_FLOW) != 0;
    if (intercom || (word1 & SU_FLAG_BROADCAST_FLOW) != 0)
    {
        int32_t flow = 0;
        cCstaCallContext::getFlowDirection(e.m_cstaCtxId, flow);
        const char* text = getFlowDirectionstr(flow);
        if (text[0] != '\0' && std::strcmp(text, "none") != 0)
            element->SetData("connectionInfo/flowDirection", text);
        CtigateSetPrivateItem(*element, intercom ? "intercom" : "broadcast", "");
    }
    return suAttach(e, std::move(element));
}

int CstaHandleNetworkReached(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    if (e.m_eventId != EV_CSTA_NETWORK_REACHED && e.m_eventId != EV_CSTAB_NETWORK_REACHED)
        return suUnexpected(event, context);
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("NetworkReachedEvent");
    if (element == nullptr)
        return suAttach(e, nullptr);
    CtigateSetConnection(*element, "outboundConnection", e.m_cstaReportedCallId, CtigateDeviceText(e, suConnection(e)));
    element->AddElement("networkInterfaceUsed/notKnown");
    CtigateSetDevice(*element, "callingDevice", e, e.m_callingDevice);
    CtigateSetShownDevice(*element, "calledDevice", e, e.m_calledDevice);
    suMarkDevices(*element, e, "outboundConnection", suConnectionMarks());
    CtigateSetStateAndCause(*element, e.m_localConnectionState, e.m_cause);
    CtigateSetAssociatedDevice(*element, "associatedCallingDevice",
                               CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING));
    CtigateSetLastRedirection(*element, e);
    return suAttach(e, std::move(element));
}

int CstaHandleQueued(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    if (e.m_eventId != EV_CSTA_QUEUED)
        return suUnexpected(event, context);
    cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, e.m_calledDevice.deviceID.m_dn);
    cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_callingDevice).c_str());
    cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_calledDevice).c_str());
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("QueuedEvent");
    if (element != nullptr)
    {
        CtigateSetShownDevice(*element, "callingDevice", e, e.m_callingDevice);
        CtigateSetShownDevice(*element, "calledDevice", e, e.m_calledDevice);
        CtigateSetConnection(*element, "queuedConnection", e.m_cstaReportedCallId,
                             CtigateDeviceText(e, suConnection(e)));
        CtigateSetStateAndCause(*element, e.m_localConnectionState, e.m_cause);
        const sCstaDeviceInfo queue = suEngineDevice(e, CSTA_EV_EL_QUEUE_DEVICE);
        CtigateSetShownDevice(*element, "queue", e, queue);
        sCtigateDeviceMarks marks = suConnectionMarks();
        marks.appearance = (e.m_eventInfo2 & SU_INFO2_APPEARANCE) != 0;
        suMarkDevices(*element, e, "queuedConnection", marks);
        sCtigateDeviceMarks queueMarks;
        queueMarks.appearance = marks.appearance;
        CtigateMarkDevice(*element, "queue/deviceIdentifier", e, queue, queueMarks);
        CtigateSetAssociatedDevice(*element, "associatedCallingDevice",
                                   CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING));
        CtigateSetAssociatedDevice(*element, "associatedCalledDevice",
                                   CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED));
        suNetworkCalled(*element, e);
        CtigateSetLastRedirection(*element, e);
    }
    int32_t bits = CCFLAG_DELIVERED;
    // A parked call that stays connected counts as answered.
    if (e.m_cause == SU_CAUSE_PARK && e.m_localConnectionState == CSTA_CONNECTED)
        bits |= CCFLAG_ESTABLISHED | CCFLAG_QUEUED_CAUSE_PARK;
    suSetFlag(e.m_cstaCtxId, bits);
    return suAttach(e, std::move(element));
}

int CstaHandleFailed(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    if (e.m_eventId != EV_CSTA_FAILED && e.m_eventId != EV_CSTAB_FAILED)
        return suUnexpected(event, context);
    int32_t stored = CSTA_NULL;
    cCstaCallContext::getConnectionState(e.m_cstaCtxId, stored);
    if (e.m_eventId == EV_CSTA_FAILED && stored == CSTA_INITIATED &&
        (static_cast<uint32_t>(e.m_eventInfo) & SU_INFO_BARGE_IN) != 0)
    {
        CSTA_INF("[%s:%d] CstaHandleFailed: Special failed event has been received during barge-in, check for pending "
                 "Answer call request",
                 e.m_cstaCtxId, e.m_seqId);
        cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    }
    sReportedCallId newCall{};
    if (CtigateFromEngine(e) && e.m_pUceMessage->getCallIdField(newCall, CSTA_EV_EL_REPORTED_CALL_ID))
    {
        CSTA_INF("[%s:%d] CstaHandleFailed: New Call id reported by the CSTA SVC but the call failed", e.m_cstaCtxId,
                 e.m_seqId);
        char callId[33] = {};
        cCstaCallContext::reportedCallIdBinToString(newCall.m_callId, callId);
        const std::unique_ptr<DeviceInSFRFormatWriter> active(
            e.CreateXMLObjectFromDevice(e.m_activeDevice, "", false, false));
        if (active != nullptr)
            CheckForSendAck(*active, *active, event, callId);
    }
    else
        CSTA_ERR("[%s:%d] CstaHandleFailed: CSTA-SVC did not send a new callID", e.m_cstaCtxId, e.m_seqId);
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("FailedEvent");
    if (element == nullptr)
        return suAttach(e, nullptr);
    CtigateSetConnection(*element, "failedConnection", e.m_cstaReportedCallId, CtigateDeviceText(e, suConnection(e)));
    CtigateSetShownDevice(*element, "callingDevice", e, e.m_callingDevice);
    CtigateSetShownDevice(*element, "calledDevice", e, e.m_calledDevice);
    const sCstaDeviceInfo failing = suEngineDevice(e, CSTA_EV_EL_FAILING_DEVICE);
    CtigateSetShownDevice(*element, "failingDevice", e, failing);
    sCtigateDeviceMarks marks = suConnectionMarks();
    marks.keyFlag = true;
    marks.appearance = suIsAppearance(e, suConnection(e));
    suMarkDevices(*element, e, "failedConnection", marks);
    sCtigateDeviceMarks failingMarks;
    failingMarks.keyFlag = true;
    failingMarks.appearance = suIsAppearance(e, failing);
    CtigateMarkDevice(*element, "failingDevice/deviceIdentifier", e, failing, failingMarks);
    CtigateSetStateAndCause(*element, e.m_localConnectionState, e.m_cause);
    CtigateSetAssociatedDevice(*element, "associatedCallingDevice",
                               CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING));
    CtigateSetAssociatedDevice(*element, "associatedCalledDevice",
                               CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED));
    suNetworkCalled(*element, e);
    CtigateSetLastRedirection(*element, e);
    return suAttach(e, std::move(element));
}
