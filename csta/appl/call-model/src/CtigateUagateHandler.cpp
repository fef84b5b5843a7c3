// The pending uaCSTA requests and their endings.
#include "CtigateUagateHandler.h"

#include "CstaCallContext.h"
#include "CstaCause.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaMsgTypes.h"
#include "CstaStages.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateApplEvent.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "OpLog.h"
#include "SdalSvcData.h"

#include <cstdlib>
#include <cstring>

std::map<std::string, std::unique_ptr<cCtigateUagateRequest>> cUagateMessageHandler::uagateRequestMap;
cCstaStageSet* cUagateMessageHandler::s_stages = nullptr;
std::string cUagateMessageHandler::s_processingDn;

namespace
{
void recoverLostMonitor(cCtigateUagateRequest& request, const std::string& resolved);
int uaHandlerTag(const char* name)
{
    return GetCSTATags().GetIdFromString(name);
}

std::string keyOf(const cCtigateUagateRequest& r)
{
    return r.record() != nullptr ? r.record()->m_info.m_dn : "";
}

bool timerRuns(const VytTmTimerId& id)
{
    VytTmTimerInfo_t* info = nullptr;
    const bool known = VytTmCheckTimer(&id, &info) == VytSuccess;
    std::free(info);
    return known;
}

// The device a phone's request names, where its kind says.
std::string namedDevice(const cElementBase& e)
{
    static const struct
    {
        const char* request;
        const char* path;
    } paths[] = {{"MakeCall", "callingDevice"},
                 {"AnswerCall", "callToBeAnswered/deviceID"},
                 {"ClearConnection", "connectionToBeCleared/deviceID"},
                 {"HoldCall", "callToBeHeld/deviceID"},
                 {"RetrieveCall", "callToBeRetrieved/deviceID"},
                 {"ConsultationCall", "existingCall/deviceID"},
                 {"GenerateDigits", "connectionToSendDigits/deviceID"},
                 {"MonitorStart", "monitorObject/deviceObject"},
                 {"SnapshotDevice", "snapshotObject"},
                 {"GetForwarding", "device"},
                 {"SetForwarding", "device"}};
    std::string device;
    for (const auto& p : paths)
        if (e.GetTagId() == uaHandlerTag(p.request))
        {
            e.GetData(p.path, device);
            break;
        }
    return device;
}

bool sameDevice(const std::string& named, const char* dn)
{
    if (dn == nullptr || *dn == '\0')
        return false;
    if (named == dn)
        return true;
    VString a(named.c_str()), b(dn);
    const std::string ida = CstaGetServiceID(a);
    const std::string idb = CstaGetServiceID(b);
    return !ida.empty() && ida == idb;
}

// A phone's request runs like an application's: parsed, then through the
// sequence stage; the answer comes back through the application sender.
void processPhoneRequest(std::unique_ptr<cCtigateUagateRequest> request)
{
    const cUaCstaMsg& rec = *request->record();
    const std::string dn = rec.m_info.m_dn;
    const std::string alias = request->alias();
    if (cUagateMessageHandler::IsRequestPending(dn.c_str()))
    {
        cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest(dn.c_str(), nullptr);
        CSTA_ERR("Request pending sipMsg for requestingDN %s and targetDN %s", pending->requestingDn(), dn.c_str());
        cCtigateUagateMsg::SendErrorMessageToUagate(cstatag::SystemResourceAvailability, "internalResourceBusy", rec,
                                                    alias);
        // The pending one stays; it gets a timer again when it lost its own.
        if (!pending->hasTimer() || !timerRuns(pending->timer()))
        {
            VytTmTimerId t{};
            if (CstaCreateUagateRequestTimer(dn.c_str(), cCtigateUagateRequest::BUSY_RETRY_TIMEOUT_MS, t))
                pending->setTimer(t);
        }
        return;
    }
    cCstaStageSet* stages = cUagateMessageHandler::stageSet();
    std::string frame;
    if (stages == nullptr || !CstaBuildFrame(rec.m_info.m_invokeId, rec.m_xml, frame))
    {
        CSTA_ERR("request of the phone %s cannot be framed", dn.c_str());
        cCtigateUagateMsg::SendErrorMessageToUagate(cstatag::Operation, "generic", rec, alias);
        return;
    }
    cMessage message;
    auto* w = new tsMessageWrapper();
    message.SetData(new tsMessageWrapperParameter(w), sizeof(tsMessageWrapper));
    w->m_msgType = SRS_CTIGATE_MSG_UACSTA;
    if (!w->CopyText(frame.data(), frame.size()))
        return;
    w->m_connHandle = rec.m_info.m_connHandle;
    bool longTags = false;
    IdentifyXML(rec.m_xml.data(), rec.m_xml.size(), longTags, GetCSTATags());
    cCtigateUagateRequest* self = request.get();
    CSTA_DET("pRequest %p has LongTagFormat=%s", static_cast<const void*>(self), longTags ? "true" : "false");
    self->setLongTags(longTags);
    if (!cUagateMessageHandler::AddUagateRequestToQueue(request))
        return;

    // Answers given while the request runs (also refusals that name no
    // device) belong to this phone.
    struct sProcessing
    {
        explicit sProcessing(const std::string& dn) { cUagateMessageHandler::setProcessingDn(dn); }
        ~sProcessing() { cUagateMessageHandler::setProcessingDn(std::string()); }
    } processing(dn);
    VytComMsg_t none{};
    stages->parser(message, none, alias.c_str());
    if (w->m_element == nullptr)
    {
        // The parser answered the phone; what is still pending goes.
        if (cUagateMessageHandler::getPendingRequest(dn.c_str(), nullptr) == self)
            cUagateMessageHandler::removePendingRequest(dn.c_str());
        return;
    }
    if (w->m_element->GetTagId() == uaHandlerTag("GetConfigurationData"))
    {
        // The phone asks for itself.
        const char* onBehalf = GetCSTATags().GetStringFromId(2475);
        if (onBehalf != nullptr)
            w->m_element->SetData(onBehalf, dn);
    }
    else
    {
        std::string resolved;
        if (!cCtigateUagateMsg::CheckForCstaOverSipSupport(self->requestingDn(), &resolved))
        {
            cCtigateUagateMsg::SendErrorMessageToUagate(cstatag::Operation, "requestIncompatibleWithDevice", rec, alias);
            cUagateMessageHandler::removePendingRequest(dn.c_str());
            return;
        }
        std::list<CstaMonitorRecord> monitors;
        int32_t count = 0;
        CstaMonitorRecord::getCstaMonitorRecordFromMemory(resolved.c_str(), monitors, count, false);
        bool sipMonitor = false;
        for (const CstaMonitorRecord& m : monitors)
            sipMonitor = sipMonitor || m.m_connHandle == -1;
        if (!sipMonitor)
        {
            CSTA_ERR("NO CONNECTION RECORD FOUND FOR TOLVANE CLIENT with ONS DN  %s", resolved.c_str());
            recoverLostMonitor(*self, resolved);
        }
        const std::string named = namedDevice(*w->m_element);
        if (!named.empty() && !sameDevice(named, dn.c_str()) && !sameDevice(named, resolved.c_str()))
        {
            CSTA_INF("Error; Requested deviceID (%s) and deviceID (%s) from decoded request do not match up",
                     named.c_str(), dn.c_str());
            cCtigateUagateMsg::SendErrorMessageToUagate(cstatag::Operation, "invalidDeviceID", rec, alias);
            cUagateMessageHandler::removePendingRequest(dn.c_str());
            return;
        }
        if (!resolved.empty())
            self->setRequestingDn(resolved.c_str());
    }
    int32_t t1 = CstaVytData::GetInt("Quv/Sip/Timer_T1");
    if (t1 <= 0)
        t1 = 32000;
    VytTmTimerId t{};
    if (CstaCreateUagateRequestTimer(dn.c_str(), t1 + 5000, t))
        self->setTimer(t);
    // A phone's monitor request goes to the monitor service itself; every
    // other request runs like an application's.
    if (w->m_element->GetTagId() == uaHandlerTag("MonitorStart"))
    {
        CstaMonitor monitor(*w, nullptr);
        monitor.MonitorStart(nullptr);
        return;
    }
    stages->sequence(message);
}

// A WebRTC mobile client whose CSTA-over-SIP monitor has gone (a restart,
// a lost replica): its monitor is started again and the dispatcher told.
void recoverLostMonitor(cCtigateUagateRequest& request, const std::string& resolved)
{
    SDAL::sOndSvcData ons;
    CstaCopyText(ons.m_hdr.m_dn, sizeof ons.m_hdr.m_dn, resolved.c_str());
    ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    if (resolved.empty() || SDAL::SdalSvcDataModifier::readServiceData(&ons, sizeof ons, 0) != SDAL::SDAL_OK ||
        ons.m_deskNumber[0] == '\0')
        return;
    const std::string client(ons.m_deskNumber, strnlen(ons.m_deskNumber, sizeof ons.m_deskNumber));
    if (!getIsATC(client.c_str()))
        return;
    CSTA_ERR("CSTA Tolvane with Tolvane dn %s has lost its monitoring record", client.c_str());
    char text[128];
    std::snprintf(text, sizeof text, "CSTA Tolvane with Tolvane dn %s has lost its monitoring record", client.c_str());
    OpLogReport(__FILE__, __LINE__, 29, 1, 0x60025, "%s", text);
    request.setRequestingDn(client.c_str());
    CstaMonitor::StartMonitorOnBehalfOf(resolved.c_str(), client.c_str());
    CstaVytMessage::CstaSendVytMsgToCstaVytApp(resolved.c_str(), nullptr, 0, CSTA_INTERNAL_MONITOR_STARTED);
}
} // namespace

bool CstaCreateUagateRequestTimer(const char* dn, int32_t ms, VytTmTimerId& out)
{
    return CstaCreateKeyedTimer(CSTA_TIMER_UAGATE_REQUEST, dn, ms, out);
}

bool cUagateMessageHandler::AddUagateRequestToQueue(std::unique_ptr<cCtigateUagateRequest>& request)
{
    if (request == nullptr)
        return false;
    const std::string dn = keyOf(*request);
    auto it = uagateRequestMap.find(dn);
    if (it != uagateRequestMap.end())
    {
        CSTA_ERR("Failed to insert request for requestingDN=%s targetDN=%s because map already has sipMsg %p",
                 request->requestingDn(), dn.c_str(), static_cast<const void*>(it->second.get()));
        return false;
    }
    CSTA_INF("Request for requestingDN=%s targetDN=%s added sipMsg %p to the queue", request->requestingDn(),
             dn.c_str(), static_cast<const void*>(request.get()));
    uagateRequestMap.emplace(dn, std::move(request));
    return true;
}

cCtigateUagateRequest* cUagateMessageHandler::getPendingRequest(const char* dn, const char* invokeId)
{
    const std::string key = dn != nullptr ? dn : "";
    if (invokeId == nullptr)
    {
        auto it = uagateRequestMap.find(key);
        return it != uagateRequestMap.end() ? it->second.get() : nullptr;
    }
    // Both must match: an answer about another phone under the same invoke
    // id is not this request's.
    const auto sameInvokeId = [invokeId](const cCtigateUagateRequest& r) {
        return r.record() != nullptr && std::strcmp(r.record()->m_info.m_invokeId, invokeId) == 0;
    };
    auto it = uagateRequestMap.find(key);
    if (it != uagateRequestMap.end())
    {
        if (sameInvokeId(*it->second))
            return it->second.get();
        CSTA_WRN("cCtigateUagateRequest::getPendingRequest() pending sipMsg %p of %s has invokeID %s, not %s",
                 static_cast<const void*>(it->second.get()), key.c_str(),
                 it->second->record() != nullptr ? it->second->record()->m_info.m_invokeId : "", invokeId);
    }
    // The answer to a phone's request is addressed to the device the request
    // runs for (its requesting DN, which the phone's own DN may have become):
    // that phone's request is it.
    for (const auto& [dn, request] : uagateRequestMap)
        if (sameInvokeId(*request) && key == request->requestingDn())
        {
            CSTA_WRN("cCtigateUagateRequest::getPendingRequest() found pending sipMsg %p invokeID=%s that has "
                     "targetDN=%s and not %s... continuing to search",
                     static_cast<const void*>(request.get()), invokeId, dn.c_str(), key.c_str());
            return request.get();
        }
    return nullptr;
}

bool cUagateMessageHandler::IsRequestPending(const char* dn)
{
    return getPendingRequest(dn, nullptr) != nullptr;
}

void cUagateMessageHandler::removePendingRequest(const char* dn)
{
    auto it = uagateRequestMap.find(dn != nullptr ? dn : "");
    if (it == uagateRequestMap.end())
    {
        CSTA_INF("Could not find the request (no request for dn)");
        return;
    }
    CSTA_INF("Request successfully removed sipMsg %p", static_cast<const void*>(it->second.get()));
    uagateRequestMap.erase(it);
}

std::unique_ptr<cCtigateUagateRequest> cUagateMessageHandler::takePendingRequest(const char* dn)
{
    auto it = uagateRequestMap.find(dn != nullptr ? dn : "");
    if (it == uagateRequestMap.end())
        return nullptr;
    std::unique_ptr<cCtigateUagateRequest> r = std::move(it->second);
    uagateRequestMap.erase(it);
    return r;
}

bool cUagateMessageHandler::getTimerId(const char* dn, const char* invokeId, VytTmTimerId& out)
{
    auto it = uagateRequestMap.find(dn != nullptr ? dn : "");
    if (it == uagateRequestMap.end() || !it->second->hasTimer())
        return false;
    if (invokeId != nullptr && (it->second->record() == nullptr ||
                                std::strcmp(it->second->record()->m_info.m_invokeId, invokeId) != 0))
        return false;
    out = it->second->timer();
    return true;
}

void cUagateMessageHandler::endPendingRequest(const char* dn)
{
    VytTmTimerId t{};
    if (getTimerId(dn, nullptr, t))
        CstaCancelKeyedTimer(t);
    removePendingRequest(dn);
}

void cUagateMessageHandler::clear()
{
    for (auto& entry : uagateRequestMap)
        if (entry.second->hasTimer())
            CstaCancelKeyedTimer(entry.second->timer());
    uagateRequestMap.clear();
}

int cUagateMessageHandler::HandleUagateMessage(const cUaCstaMsg& record, const char* alias)
{
    CSTA_INF("uaCSTA %s from %s for %s invokeId %s", GetUACSTAMessageType(record.m_type), alias != nullptr ? alias : "",
             record.m_info.m_dn, record.m_info.m_invokeId);
    switch (record.m_type)
    {
    case UACSTA_REQUEST:
        processPhoneRequest(std::make_unique<cCtigateUagateRequest>(record, alias));
        break;
    case UACSTA_RESPONSE:
    case UACSTA_ERROR:
    {
        cCtigateUagateResponse response(record);
        response.ProcessMessage();
        CSTA_DET("deleting sipMsg after processing %p", static_cast<const void*>(&response));
        break;
    }
    case UACSTA_EVENT:
    {
        // Events of the phone carry nothing ctigate acts on.
        cCtigateUagateEvent event(record);
        event.ProcessMessage();
        CSTA_DET("deleting sipMsg after processing %p", static_cast<const void*>(&event));
        break;
    }
    default:
        break;
    }
    return 1;
}

int cUagateMessageHandler::UagateRequestRefused(const char* dn)
{
    cCtigateUagateRequest* pending = getPendingRequest(dn, nullptr);
    if (pending == nullptr || pending->record() == nullptr)
        return 0;
    CSTA_ERR("UACSTA request for targetDN=%s could not be sent to uagate: ended at once", dn);
    if (pending->hasTimer())
        CstaCancelKeyedTimer(pending->timer());
    pending->clearTimer();
    return endUnanswered(dn, "internalResourceBusy");
}

int cUagateMessageHandler::UagateRequestTimeoutCallback(const char* dn)
{
    cCtigateUagateRequest* pending = getPendingRequest(dn, nullptr);
    if (pending == nullptr || pending->record() == nullptr)
        return 0;
    // The timer has ended.
    pending->clearTimer();
    return endUnanswered(dn, "otherResourceOutOfService");
}

int cUagateMessageHandler::endUnanswered(const char* dn, const char* errorValue)
{
    cCtigateUagateRequest* pending = getPendingRequest(dn, nullptr);
    if (pending == nullptr || pending->record() == nullptr)
        return 0;
    const std::string r = pending->requestingDn();
    const std::string target = keyOf(*pending);
    const cUaCstaMsg& rec = *pending->record();
    const int32_t tag = rec.m_info.m_serviceCode;
    const bool makeOrConsult = tag == uaHandlerTag("MakeCall") || tag == uaHandlerTag("ConsultationCall");
    char ctx[17] = {};
    if (cCstaCallContext::getCstaContextIdForDevice(r.c_str(), rec.m_info.m_invokeId, ctx))
    {
        if (!makeOrConsult)
            cCstaCallContext::setInvokeID(ctx, "");
        else
            cCstaCallContext::delCstaCallContextFromSharedMemory(ctx);
        if (tag == uaHandlerTag("MakeCall"))
            cCtigateCpThread::removePausedMsg(r.c_str());
        const bool mayFallBack = tag == uaHandlerTag("AnswerCall") || tag == uaHandlerTag("ConsultationCall") ||
                                 tag == uaHandlerTag("HoldCall") || tag == uaHandlerTag("RetrieveCall") ||
                                 tag == uaHandlerTag("GenerateDigits");
        if (mayFallBack)
        {
            if (pending->fallBack())
            {
                CSTA_WRN("UACSTA request %d was not responded to by phone, try 3PCC, requestingDN=%s targetDN=%s", tag,
                         r.c_str(), target.c_str());
                removePendingRequest(target.c_str());
                cCtigateCpThread::completePausedMsg(r.c_str());
                return 1;
            }
            cCtigateCpThread::removePausedMsg(r.c_str());
        }
    }
    else
    {
        CSTA_WRN("No CstaContextId has been found for requestingDN=%s, try to remove any paused message", r.c_str());
        cCtigateCpThread::removePausedMsg(r.c_str());
    }
    if (!pending->responseSent())
    {
        if (rec.m_info.m_connHandle == -1)
            cCtigateUagateMsg::SendErrorMessageToUagate(cstatag::SystemResourceAvailability, errorValue, rec,
                                                        pending->alias());
        else
            CstaVytMessage::CstaSendCSTAErrorToApplication(errorValue, rec.m_info.m_invokeId,
                                                           rec.m_info.m_connHandle,
                                                           cstatag::SystemResourceAvailability, r.c_str());
    }
    removePendingRequest(target.c_str());
    return 1;
}

namespace
{
// The device of a call the phone started, as its MakeCall or
// ConsultationCall response names it: its international number, behind the
// calling party's name when the engine's event gives one that may be shown.
std::string startedCallDevice(const std::string& dn, const cCtigateEvent* event)
{
    const std::string number = CtigateNumberText(dn.c_str());
    if (event == nullptr)
        return number;
    const sCisNameInfo& name = event->m_callingDevice.m_display.m_nameInfo;
    if (name.m_priv != 0 || name.m_name[0] == '\0')
        return number;
    return EncodeNameAndNumber(std::string(name.m_name, ::strnlen(name.m_name, sizeof name.m_name)), number);
}
} // namespace

int cUagateMessageHandler::HandleEventForUaCstaRequest(const char* dn, int eventId, const char* callId,
                                                       cCtigateEvent* event)
{
    char key[33] = {};
    std::snprintf(key, sizeof key, "%s", dn != nullptr ? dn : "");
    cCtigateUagateRequest* pending = getPendingRequest(key, nullptr);
    if (pending == nullptr || pending->record() == nullptr)
        return 0;
    const int32_t tag = pending->record()->m_info.m_serviceCode;
    const std::string r = pending->requestingDn();
    const std::string target = keyOf(*pending);
    const char* call = callId != nullptr ? callId : "";
    const char* response = nullptr;
    if (tag == uaHandlerTag("MakeCall") || tag == uaHandlerTag("ConsultationCall"))
    {
        if (eventId != EV_CSTA_SERVICE_INITIATED)
        {
            CSTA_INF("Pending request waiting for EV_CSTA_SERVICEINITIATED");
            return 0;
        }
        response = tag == uaHandlerTag("MakeCall") ? "MakeCallResponse" : "ConsultationCallResponse";
    }
    else if (tag == uaHandlerTag("AnswerCall"))
    {
        // A call another device picked up is cleared here with the pick-up
        // cause: the answer the phone accepted has been overtaken, not lost.
        const bool pickedUp = eventId == EV_CSTA_CONNECTION_CLEARED && event != nullptr &&
                              event->m_cause == CSTA_CAUSE_CALL_PICKUP;
        if (pickedUp)
            CSTA_INF("Connection Cleared because of pick up flow");
        const bool answers = eventId == EV_CSTA_ORIGINATED || eventId == EV_CSTA_ESTABLISHED ||
                             eventId == EV_CSTA_FAILED || eventId == EV_CSTA_CONFERENCED ||
                             eventId == EV_CSTAB_ESTABLISHED || eventId == EV_CSTAB_CONFERENCED || pickedUp;
        if (!answers)
        {
            CSTA_INF("Pending request waiting for EV_CSTA_ESTABLISHED or EV_CSTA_ORIGINATED or EV_CSTA_CONFERENCED or "
                     "EV_CSTA_FAILED");
            return 0;
        }
        response = "AnswerCallResponse";
    }
    else if (tag == uaHandlerTag("HoldCall"))
    {
        if (eventId != EV_CSTA_HELD && eventId != EV_CSTAB_HELD)
        {
            CSTA_INF("Pending request waiting for EV_CSTA_HELD");
            return 0;
        }
        response = "HoldCallResponse";
    }
    else if (tag == uaHandlerTag("RetrieveCall"))
        response = "RetrieveCallResponse";
    else
    {
        CSTA_INF("Ignored event for requestingDN=%s, targetDN=%s, callid=%s", r.c_str(), target.c_str(), call);
        return 0;
    }
    auto e = cElementBase::Create(uaHandlerTag(response), GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e != nullptr && tag == uaHandlerTag("MakeCall"))
    {
        CSTA_INF("UACSTA_MAKECALLRESPONSE: requestingDN=%s targetDN=%s, callid=%s", r.c_str(), target.c_str(), call);
        CtigateSetConnection(*e, "callingDevice", call, startedCallDevice(r, event));
    }
    else if (e != nullptr && tag == uaHandlerTag("ConsultationCall"))
    {
        CtigateSetConnection(*e, "initiatedCall", call, startedCallDevice(r, event));
        // The phone's consultation put its other call on hold: the other
        // legs' services permitted change with it.
        cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(true, "uaCSTA consultation");
    }
    if (!pending->responseSent() && e != nullptr)
    {
        pending->ResponseSent();
        CstaVytMessage::CstaSendXMLToApplication(*e, pending->record()->m_info.m_connHandle, CSTA_APP_RESPONSE,
                                                 pending->record()->m_info.m_invokeId, r.c_str(), -1, nullptr);
        char ctx[17] = {};
        if (cCstaCallContext::getCstaContextIdForDevice(r.c_str(), pending->record()->m_info.m_invokeId, ctx))
            cCstaCallContext::setInvokeID(ctx, "");
        if (pending->hasTimer())
        {
            CSTA_INF("Cancel timer for requestingDN %s targetDN %s.", r.c_str(), target.c_str());
            CstaCancelKeyedTimer(pending->timer());
        }
        else
            CSTA_INF("Could not get the timer id for requestingDN %s targetDN %s.", r.c_str(), target.c_str());
        cCtigateCpThread::removePausedMsg(r.c_str());
        removePendingRequest(target.c_str());
    }
    return 1;
}

int cUagateMessageHandler::HandleEventForUaCstaRequest(cCtigateEvent* event)
{
    if (event == nullptr)
        return 0;
    // The engine's event names the phone as its reporting device; a request
    // to a phone that acts as a one-number device is kept under that
    // device's service id: the event names the phone by its own address
    // beside the public DN.
    const sCstaDeviceInfo& device = event->m_reportingDevice;
    char own[129] = {};
    if (!device.OND.isNull())
        device.OND.getDnUri(own, sizeof own);
    VString d(own[0] != '\0' ? own : device.deviceID.m_dn);
    if (d.IsEmpty())
        return 0;
    const std::string id = CstaGetServiceID(d);
    int32_t flags = 0;
    if (own[0] != '\0' && cCstaCallContext::getCstaFlag(event->m_cstaCtxId, flags, false) == 0 &&
        (flags & CCFLAG_EXT_OND) != 0)
    {
        // An external one-number device counts only as the mobile client of
        // the public DN's one-number service.
        SDAL::sOndSvcData ons;
        CstaCopyText(ons.m_hdr.m_dn, sizeof ons.m_hdr.m_dn, device.deviceID.m_dn);
        ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
        if (SDAL::SdalSvcDataModifier::readOnsServiceData(ons) != SDAL::SDAL_OK || id != ons.m_deskNumber)
            return 0;
    }
    return HandleEventForUaCstaRequest(id.c_str(), event->m_eventId, event->m_cstaReportedCallId, event);
}
