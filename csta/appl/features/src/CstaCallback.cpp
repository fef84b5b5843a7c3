// Call-backs: what the request, answer and report objects share (keys,
// ids, the pending and timer tables, the originator's checks, the info
// request, the CallBack event, errors and the target's presentation).
#include "CstaCallback.h"
#include "CstaServiceStatus.h"

#include "CcsMessages.h"
#include "CstaCallContext.h"
#include "CstaControl.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaNames.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateApplEvent.h"
#include "SdalSvcData.h"
#include "UceDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

std::map<std::string, cCstaCallback*> cCstaCallback::m_pendingCallbacks;
std::map<std::string, cCstaCallback*> cCstaCallback::m_timerMap;
std::string cCstaCallback::m_processId;
unsigned cCstaCallback::uniqueCBId = 0;

namespace
{
constexpr int32_t CB_TAG_ORIGINATING_DEVICE = 569;
constexpr int32_t CB_TAG_TARGET_DEVICE = 2901;
constexpr int32_t CB_TAG_CALLBACK_EVENT = 2172;
constexpr int32_t CB_TAG_SET_CANCELED = 3105;
constexpr int32_t CB_SVC_CCBS = 128;
constexpr int32_t CB_SVC_CCNR = 129;
constexpr std::size_t CB_MAX_ORIGINATOR = 41;

const char* cbTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

bool startsVytTrue(const std::string& text) { return text.compare(0, 7, "VytTrue") == 0; }

bool callbackFeaturesOn()
{
    return CstaVytData::GetInt("Quv/Main/ccbsInd") == 1 || CstaVytData::GetInt("Quv/Main/ccnrInd") == 1;
}

std::string serviceIdOf(const std::string& device)
{
    VString v{std::string_view(device)};
    if (!v.IsEmpty())
        CstaGetServiceID(v);
    return v.c_str();
}

// Whether the DN's own CCBS or CCNR service can be used.
bool serviceUsable(const std::string& dn, int32_t service, const char* name)
{
    if (dn.size() > 16 || !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), service, 0))
    {
        CSTA_INF("%s service not assigned to %s!", name, dn.c_str());
        return false;
    }
    int32_t status = 0;
    if (!CstaReadServiceStatus(dn.c_str(), service, status))
    {
        CSTA_INF("readServiceData failed!");
        return false;
    }
    CSTA_INF("%s's %s service status: %d", dn.c_str(), name, status);
    return status == 1;
}
} // namespace

const char* cCstaCallback::CbStateStr(int32_t state)
{
    static const char* const names[] = {"CB_STATE_NULL",          "CB_STATE_INITIALIZED",       "CB_STATE_ORIGINATOR_VALIDATED",
                                        "CB_STATE_TARGET_VALIDATED", "CB_STATE_REQUEST_STORED", "CB_STATE_AWAITING_RESPONSE",
                                        "CB_STATE_RECEIVED_RESPONSE", "CB_STATE_FINAL"};
    return state >= 0 && state <= CB_STATE_FINAL ? names[state] : "unknown state";
}

cCstaCallback::cCstaCallback()
{
    createCallbackContextId(m_callbackContextId);
}

cCstaCallback::~cCstaCallback()
{
    removeCallbackObject();
}

void cCstaCallback::createCallbackContextId(char (&out)[16])
{
    if (m_processId.empty())
    {
        const std::string& name = cstaControl.m_logicalName;
        m_processId = name.size() >= 2 ? name.substr(name.size() - 2) : name;
    }
    const unsigned seconds = static_cast<unsigned>(std::time(nullptr) % 100000);
    unsigned next = uniqueCBId + 1;
    if (next > 9999)
        next = 0;
    uniqueCBId = next;
    std::snprintf(out, sizeof out, "%s%04u%04u", m_processId.c_str(), seconds, next);
}

std::string cCstaCallback::getTimerKey(const VytTmTimerId& timer)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string key;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&timer);
    for (std::size_t i = 0; i < sizeof timer; ++i)
    {
        key += digits[bytes[i] >> 4];
        key += digits[bytes[i] & 0xF];
    }
    CSTA_INF("Generated this timer key: >%s<", key.c_str());
    return key;
}

std::string cCstaCallback::getKey() const
{
    return (m_originatingKeyId.empty() ? m_originatingDn : m_originatingKeyId) + m_targetDevice_FQN;
}

void cCstaCallback::SetState(CbState state)
{
    CSTA_INF("Changing state from %s to %s", CbStateStr(m_state), CbStateStr(state));
    m_state = state;
}

void cCstaCallback::processMsg(tsMessageWrapper& w)
{
    m_msgWrapper = &w;
    CSTA_INF("Processing %s (%d)", MessageTypeStr(w.m_msgType), w.m_msgType);
    process();
}

const unsigned char* cCstaCallback::getCcsEvent() const
{
    if (m_msgWrapper == nullptr || m_msgWrapper->m_payload == nullptr ||
        m_msgWrapper->m_payloadLength < static_cast<int32_t>(CCS_OFF_BODY + CCS_RSP_TARGET + CCS_RSP_TARGET_SIZE))
        return nullptr;
    return static_cast<const unsigned char*>(m_msgWrapper->m_payload) + CCS_OFF_BODY;
}

void cCstaCallback::decodeCcsEvent(const unsigned char* body, std::string& originator, std::string& target)
{
    originator = ccsGetText(body, CCS_RSP_ORIG_DN, CCS_RSP_ORIG_DN_SIZE);
    if (originator.empty())
        originator = ccsGetText(body, CCS_RSP_ORIG_URI, 128);
    target = ccsGetText(body, CCS_RSP_TARGET, CCS_RSP_TARGET_SIZE);
    CSTA_INF("requestor id %d, info type %d, response type %d, originator %s, target %s", ccsGetInt(body, 0),
             ccsGetInt(body, 4), ccsGetInt(body, CCS_RSP_TYPE), originator.c_str(), target.c_str());
}

bool cCstaCallback::validateOriginator()
{
    const auto refuse = [this](const char* value) {
        SetState(CB_STATE_FINAL);
        sendError(cstatag::Operation, value);
        return false;
    };
    if (m_originatingDn.size() > CB_MAX_ORIGINATOR)
        return refuse("invalidDeviceID");
    m_subscriberSvc = RSS::SubscriberSvc();
    CstaCopyText(m_subscriberSvc.m_SubscriberID, sizeof m_subscriberSvc.m_SubscriberID, m_originatingDn.c_str());
    if (m_originatingDn.empty() || RSS::SubSvcTblModifier::readSubSvcEntry(m_subscriberSvc) != RSS::RSS_OK)
        return refuse("invalidDeviceID");
    if (!CstaServiceProvisionedForDN(m_originatingDn.c_str()))
        return refuse("privilegeViolationSpecifiedDevice");
    if (!callbackFeaturesOn())
        return refuse("privilegeViolationSpecifiedDevice");
    if (startsVytTrue(CstaVytData::GetText("Quv/Service/CCS/CCBSFeatureAssignedPerOffice")) ||
        startsVytTrue(CstaVytData::GetText("Quv/Service/CCS/CCNRFeatureAssignedPerOffice")))
    {
        SetState(CB_STATE_ORIGINATOR_VALIDATED);
        return true;
    }
    const bool ccbs = serviceUsable(m_originatingDn, CB_SVC_CCBS, "CCBS");
    const bool ccnr = serviceUsable(m_originatingDn, CB_SVC_CCNR, "CCNR");
    if (!ccbs && !ccnr)
        return refuse("privilegeViolationSpecifiedDevice");
    SetState(CB_STATE_ORIGINATOR_VALIDATED);
    return true;
}

void cCstaCallback::insertPending()
{
    const std::string key = getKey();
    CSTA_INF("Storing >%s<!", key.c_str());
    if (m_pendingCallbacks.emplace(key, this).second)
    {
        SetState(CB_STATE_REQUEST_STORED);
        return;
    }
    sendError(cstatag::Operation, "featureAlreadySet");
    SetState(CB_STATE_FINAL);
    CSTA_WRN("Failed to insert callback object in pending callbacks map; assuming duplicate request.");
}

void cCstaCallback::insertTimer(const VytTmTimerId& timer)
{
    const std::string key = getTimerKey(timer);
    if (!m_timerMap.emplace(key, this).second)
    {
        CSTA_WRN("Failed to insert callback object in timer map.");
        return;
    }
    m_timerKey = key;
    m_ownTimer = timer;
}

bool cCstaCallback::startRequestTimer(VytTmTimerId& timer)
{
    return CstaCreateTimer(CSTA_TIMER_CALLBACK_REQUEST, m_callbackContextId, CSTA_CALLBACK_REQUEST_TIMEOUT_MS, timer);
}

bool cCstaCallback::sendInfoRequest()
{
    if (!callbackFeaturesOn())
        return false;
    std::vector<unsigned char> m(CCS_INFO_MSG_SIZE, 0);
    ccsSetInt(m.data(), CCS_OFF_MSG_ID, CCS_MSG_INFO_REQUEST);
    cCstaCallContext::reportedCallIdStringToBin(m_callbackContextId, m.data() + CCS_OFF_SOURCE_CONTEXT);
    ccsSetInt(m.data(), CCS_OFF_SOURCE_CONTEXT_TYPE, CCS_SOURCE_CONTEXT_TYPE);
    ccsSetText(m.data(), CCS_OFF_SOURCE_ALIAS, 16, "ctigate_G1");
    unsigned char* body = m.data() + CCS_OFF_BODY;
    ccsSetInt(body, CCS_REQ_REQUESTOR, CCS_REQUESTOR_CSTA);
    ccsSetInt(body, CCS_REQ_INFO_TYPE, CCS_INFO_TYPE_CALLBACK);
    const bool known = m_requestType == CCS_REQ_CANCEL_ONE || m_requestType == CCS_REQ_CANCEL_ALL ||
                       m_requestType == CCS_REQ_GET_LIST;
    ccsSetInt(body, CCS_REQ_TYPE, known ? m_requestType : 0);
    ccsSetText(body, CCS_REQ_TARGET, CCS_REQ_TARGET_SIZE, m_targetDevice_FQN);
    const std::string& originator = m_originatingKeyId.empty() ? m_originatingDn : m_originatingKeyId;
    if (IsDeviceStringSIPUri(originator.c_str()))
        reinterpret_cast<cMsgSipUri*>(body + CCS_REQ_ORIG_URI)->setUri(originator.c_str());
    else
        reinterpret_cast<cMsgPubDn*>(body + CCS_REQ_ORIG_DN)->setDn(originator.c_str());
    ccsSetInt(body, CCS_REQ_1076, 5);
    CSTA_INF("m_requestType: %d", m_requestType);
    return CstaVytMessage::CstaSendVytMsg(CCS_ALIAS, CCS_UCE_MESSAGE, m.data(), static_cast<int32_t>(m.size()), true) ==
           0;
}

cCstaCallback::sTargetPresentation cCstaCallback::getTargetDisplayInfo(const sCisDisplayInfo& info,
                                                                       const std::string& target, bool plusSign)
{
    sTargetPresentation out;
    const std::string uri(info.m_sipUri.getUri());
    if (info.sipUriInfoIncluded != 0 && !uri.empty())
    {
        PrepareSipURIForApplication(uri.c_str(), out.sipUri);
        CSTA_INF("CallBack::getTargetDisplayInfo() SIP URI %s", out.sipUri.c_str());
    }
    const std::string cut = target.substr(0, 63);
    if (info.m_numberPresent == 0)
    {
        CSTA_INF("CallBack::getTargetDisplayInfo() number not present");
        out.deviceId = cut;
    }
    else if (info.m_numInfo.m_priv != 0)
    {
        CSTA_INF("CallBack::getTargetDisplayInfo() number restricted");
        out.deviceId = "restricted";
    }
    else if (info.m_numInfo.m_outOfArea != 0)
    {
        CSTA_INF("CallBack::getTargetDisplayInfo() number out of area or unavailable");
        out.deviceId = "notKnown";
    }
    else
    {
        out.deviceId = cut;
        const std::string number(info.m_numInfo.m_number.getDn());
        out.displayNumber = number.substr(0, 63);
        if (plusSign && CstaVytData::GetFlag("wiB/CSTA/PlusSignPrefixDisplayNumOfInter") &&
            info.m_numInfo.m_noa == 4 && info.m_numInfo.m_numberingPlan == 1 && !number.empty() && number.size() <= 62)
            out.displayNumber = "+" + number;
        CSTA_INF("CallBack::getTargetDisplayInfo() display number %s", out.displayNumber.c_str());
    }
    if (info.m_namePresent != 0 && info.m_nameInfo.m_priv == 0 && info.m_nameInfo.m_outOfArea == 0)
        out.displayName = std::string(info.m_nameInfo.m_name, strnlen(info.m_nameInfo.m_name, 60));
    CSTA_INF("CallBack::getTargetDisplayInfo() display name %s", out.displayName.c_str());
    return out;
}

std::string cCstaCallback::targetDeviceText(const sTargetPresentation& p, const std::string& target)
{
    DeviceInSFRFormatWriter writer;
    std::string id = p.deviceId;
    if (!p.sipUri.empty())
    {
        writer.SetSipUri(p.sipUri.c_str());
        if (id == "notKnown")
            id.clear();
    }
    writer.SetDevice(id.c_str(), id.c_str(), nullptr);
    writer.SetNumber(id.empty() ? p.sipUri.c_str() : id.c_str());
    writer.SetName(p.displayName.c_str());
    writer.SetDisplayNumber(p.displayNumber.c_str());
    writer.SetDn(serviceIdOf(target).c_str());
    writer.SetDisplay(false);
    return writer.Text();
}

void cCstaCallback::sendEvent()
{
    auto event = cElementBase::Create(CB_TAG_CALLBACK_EVENT, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event != nullptr)
    {
        char fqn[64] = {};
        CstaGetInternationalNumFormat(m_originatingDn.c_str(), fqn, nullptr, true, nullptr);
        DeviceInSFRFormatWriter originator;
        originator.SetDevice(fqn, fqn, nullptr);
        originator.SetNumber(fqn);
        originator.SetDn(m_originatingDn.c_str());
        if (!m_originatingKeyId.empty())
            originator.SetKeyId(m_originatingKeyId.c_str());
        originator.SetDisplay(false);
        originator.WriteTo(*event, cbTagName(CB_TAG_ORIGINATING_DEVICE));
        sCisDisplayInfo display;
        display.init();
        display.m_numberPresent = 0;
        if (m_ccsEvent != nullptr)
            std::memcpy(&display, m_ccsEvent + CCS_RSP_TARGET_DISPLAY, sizeof display);
        event->SetData(cbTagName(CB_TAG_TARGET_DEVICE),
                       targetDeviceText(getTargetDisplayInfo(display, m_targetDevice_FQN, true), m_targetDevice_FQN));
        event->SetData(cbTagName(CB_TAG_SET_CANCELED), m_callbackSet ? "true" : "false");
        cCtigateApplEvent out(m_originatingDn.c_str(), "", -1);
        out.setCstaEvResponsePtr(std::move(event));
        out.send(nullptr, 0);
    }
    SetState(CB_STATE_FINAL);
}

void cCstaCallback::sendError(int errorTag, const char* value)
{
    CSTA_ERR("m_originatingDn: %s, m_targetDevice_FQN %s, m_invokeID: %s, m_connectionHandle: %d, errVal: %s",
             m_originatingDn.c_str(), m_targetDevice_FQN.c_str(), m_invokeID, m_connectionHandle, value);
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, m_invokeID, m_connectionHandle, errorTag,
                                                   m_originatingDn.c_str());
}

void cCstaCallback::handleTimerExpiration()
{
    sendError(cstatag::SystemResourceAvailability, "internalResourceBusy");
    SetState(CB_STATE_FINAL);
}

void cCstaCallback::removeCallbackObject()
{
    const auto pending = m_pendingCallbacks.find(getKey());
    if (pending != m_pendingCallbacks.end() && pending->second == this)
        m_pendingCallbacks.erase(pending);
    if (!m_timerKey.empty())
    {
        const auto timer = m_timerMap.find(m_timerKey);
        if (timer != m_timerMap.end() && timer->second == this)
            m_timerMap.erase(timer);
    }
}

std::vector<VytTmTimerId> cCstaCallback::runningTimers()
{
    std::vector<VytTmTimerId> timers;
    for (const auto& [key, object] : m_timerMap)
        timers.push_back(object->m_ownTimer);
    return timers;
}

void cCstaCallback::clearPending()
{
    std::vector<cCstaCallback*> objects;
    for (const auto& [key, object] : m_pendingCallbacks)
        objects.push_back(object);
    for (const auto& [key, object] : m_timerMap)
        if (std::find(objects.begin(), objects.end(), object) == objects.end())
            objects.push_back(object);
    for (cCstaCallback* object : objects)
    {
        CstaCancelTimer(CSTA_TIMER_CALLBACK_REQUEST, object->m_ownTimer);
        delete object;
    }
}

void cCstaCallback::processTimerExpiration(const VytTmTimerId& timer)
{
    const std::string key = getTimerKey(timer);
    const auto it = m_timerMap.find(key);
    if (it == m_timerMap.end())
    {
        CSTA_ERR("received unknown timer ID %s", key.c_str());
        return;
    }
    cCstaCallback* object = it->second;
    UpdateCallTraceId(object->m_originatingDn.c_str(), object->m_targetDevice_FQN.c_str(), false);
    CSTA_INF("Received callback request timeout: timerID=%s, m_originatingDn=%s, m_targetDevice_FQN=%s", key.c_str(),
             object->m_originatingDn.c_str(), object->m_targetDevice_FQN.c_str());
    object->m_ownTimer = VytTmTimerId{};
    object->handleTimerExpiration();
    delete object;
}

void AcArScanRequestTimeoutCallback(const VytTmTimerId* timer)
{
    if (timer != nullptr)
        cCstaCallback::processTimerExpiration(*timer);
}

void cCstaCallback::cancelRequestTimer()
{
    CstaCancelTimer(CSTA_TIMER_CALLBACK_REQUEST, m_ownTimer);
    m_ownTimer = VytTmTimerId{};
    if (!m_timerKey.empty())
    {
        const auto timer = m_timerMap.find(m_timerKey);
        if (timer != m_timerMap.end() && timer->second == this)
            m_timerMap.erase(timer);
        m_timerKey.clear();
    }
}

std::string cCstaCallback::originatorFqn() const
{
    char fqn[64] = {};
    CstaGetInternationalNumFormat(m_originatingDn.c_str(), fqn, nullptr, true, nullptr);
    return fqn;
}
