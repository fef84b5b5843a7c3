// Do-not-disturb and night service.
#include "CstaDND.h"

#include "CstaACDRecords.h"
#include "CstaFsnRequestTimer.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaMsgTypes.h"
#include "CstaSystemManagerT.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateApplEvent.h"
#include "CtigateApplUagateEvent.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateMsg.h"
#include "FsnCstaMessages.h"
#include "RssSubscriber.h"
#include "SdalFeatureSvcData.h"
#include "SdalSvcData.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int DND_TAG_GET_DND = 2136;
constexpr int DND_TAG_SET_DND = 2156;
constexpr int DND_TAG_GET_DND_RESPONSE = 2137;
constexpr int DND_TAG_SET_DND_RESPONSE = 2157;
constexpr int DND_TAG_DND_EVENT = 2177;
constexpr int DND_TAG_DND_DEVICE = 1544;
constexpr int DND_TAG_PRIVATE_DATA_INFO = 250;
constexpr const char* DND_ON = "doNotDisturbOn";
constexpr const char* DND_RESUME = "DNDResume";
constexpr uint32_t MAX_SNOOZE_MINUTES = 1440;
constexpr uint32_t NOT_A_NUMBER = MAX_SNOOZE_MINUTES + 1;
constexpr int32_t NS_ON = 1, NS_OFF = 2;

// The text of a subscriber-data return code, for traces.
std::string dndReturnCode(int rc)
{
    return rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : std::to_string(rc);
}
const char* dndTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

std::string dndRequestText(const tsMessageWrapper& w, const char* path)
{
    std::string v;
    if (w.m_element != nullptr)
        w.m_element->GetData(path, v);
    return v;
}

// The private-data item of the request, "" when absent.
std::string dndPrivateItem(const tsMessageWrapper& w, const char* item)
{
    return w.m_element != nullptr ? CtigateGetPrivateItem(*w.m_element, item) : std::string();
}

class cCstaGetDND : public cCstaDND
{
public:
    explicit cCstaGetDND(const tsMessageWrapper& w)
    {
        readRequest(w);
        CheckDevType();
    }
    void ProcessMsg() override
    {
        if (!CstaServiceProvisionedForDN(m_device))
        {
            CSTA_INF("Reject GetDoNotDisturb request for %s: the CSTA service is not provisioned for the device",
                     m_device);
            return SendError("privilegeViolationSpecifiedDevice");
        }
        if (m_devType == DEV_MLHG)
        {
            m_dndOn = IsNightSvcActive(m_device, NS_ACTIVE);
            return SendDndResponse();
        }
        if (m_devType == DEV_SUBSCRIBER)
        {
            CheckDndStatus();
            return SendDndResponse();
        }
        SendError("invalidActiveDeviceID");
    }

private:
    void CheckDndStatus()
    {
        m_dndOn = false;
        SDAL::sDndSvcData dnd;
        CstaCopyText(dnd.m_hdr.m_dn, sizeof dnd.m_hdr.m_dn, m_device);
        dnd.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_DND;
        const int rc = SDAL::SdalSvcDataModifier::readServiceData(&dnd, sizeof dnd, 0);
        CSTA_INF("readServiceData result: m_device: %s, DND_SID=%d, rc: %s", m_device, SDAL::SDAL_SVC_DND,
                 dndReturnCode(rc).c_str());
        if (rc != SDAL::SDAL_OK)
            return;
        m_dndOn = dnd.m_status == 1;
        if (!m_dndOn || !acceptsPrivateDataV8())
            return;
        SDAL::sDndSnoozeSvcData snooze;
        CstaCopyText(snooze.m_hdr.m_dn, sizeof snooze.m_hdr.m_dn, m_device);
        snooze.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_DND_SNOOZE;
        if (SDAL::SdalSvcDataModifier::readServiceData(&snooze, sizeof snooze, 0) != SDAL::SDAL_OK ||
            snooze.m_duration == 0)
            return;
        const uint32_t now = SDAL::sdalCurrentTimeInSec();
        const uint32_t end = snooze.m_startTime + snooze.m_duration;
        // A snooze whose end has passed has nothing left (the unsigned
        // difference would read as a huge remainder).
        m_remainingSnoozeTime = end > now ? (end - now) / 60 : 0;
        CSTA_INF("The currentTime=%u sec,startTime=%u sec,snoozeDuration=%u, So calculated m_remainingSnoozeTime is %u "
                 "minutes",
                 now, snooze.m_startTime, snooze.m_duration, m_remainingSnoozeTime);
        if (m_remainingSnoozeTime == 0 && end > now)
        {
            CSTA_INF("Set m_remainingSnoozeTime to 1 because m_dndOn is TRUE");
            m_remainingSnoozeTime = 1;
        }
    }
    void SendDndResponse()
    {
        CSTA_INF("m_device: %s, m_invokeID: %s, m_connectionHandle: %d", m_device, m_invokeID, m_connectionHandle);
        auto response = cElementBase::Create(DND_TAG_GET_DND_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
        if (response == nullptr)
            return;
        response->SetData(DND_ON, m_dndOn ? "true" : "false");
        if (m_remainingSnoozeTime != 0 && acceptsPrivateDataV8())
        {
            const std::string minutes = std::to_string(m_remainingSnoozeTime);
            CtigateSetPrivateItem(*response, DND_RESUME, minutes.c_str());
            CSTA_INF("Add the privateData=DNDResume=%s in the Response", minutes.c_str());
        }
        SendResponse(std::move(response));
    }
};

class cCstaSetDND : public cCstaDND
{
public:
    explicit cCstaSetDND(const tsMessageWrapper& w)
    {
        readRequest(w);
        m_dndOn = dndRequestText(w, DND_ON) == "true";
        const std::string resume = m_dndOn ? dndPrivateItem(w, DND_RESUME) : std::string();
        if (resume.empty())
            return;
        // atoi's reading: leading blanks and a sign, up to the first non-digit.
        m_snoozeDuration = static_cast<uint32_t>(std::atoi(resume.c_str()));
        if (m_snoozeDuration != 0)
            return;
        if (resume == "0")
            CSTA_INF("The privateData=DNDResume is 0 which is valid.");
        else
        {
            CSTA_INF("The privateData=DNDResume contains characters. Set m_snoozeDuration to 1441 so that setDND "
                     "request will be rejected later");
            m_snoozeDuration = NOT_A_NUMBER;
        }
    }
    void ProcessMsg() override
    {
        if (!CstaServiceProvisionedForDN(m_device))
        {
            CSTA_INF("Reject SetDoNotDisturb request for %s: the CSTA service is not provisioned for the device",
                     m_device);
            return SendError("privilegeViolationSpecifiedDevice");
        }
        cFsnDndRequest request;
        request.m_kind = FSN_REQ_DND;
        request.setDn(m_device);
        request.m_connectionHandle = m_connectionHandle;
        request.setInvokeId(m_invokeID);
        request.m_switch = m_dndOn ? FSN_DND_ON : FSN_DND_OFF;
        if (m_dndOn && m_snoozeDuration != 0)
        {
            if (!acceptsPrivateDataV8())
            {
                CSTA_INF("Reject SetDND request: Interface Option Enable Private Data Presentation V8 is set to false-- "
                         "m_device: %s,m_invokeID: %s,m_connectionHandle: %d",
                         m_device, m_invokeID, m_connectionHandle);
                return SendError("privilegeViolationSpecifiedDevice");
            }
            if (m_snoozeDuration > MAX_SNOOZE_MINUTES)
            {
                CSTA_INF("Reject SetDND request: privateData=DNDResume(i.e snoozeDuration)is greater than 1440 min -- "
                         "m_device: %s,m_invokeID: %s,m_connectionHandle: %d",
                         m_device, m_invokeID, m_connectionHandle);
                auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
                if (error != nullptr)
                    error->SetData(dndTagName(DND_TAG_PRIVATE_DATA_INFO), "cSTAPrivateDataInfoError");
                return SendResponse(std::move(error));
            }
            request.m_snoozeDurationMinutes = static_cast<int32_t>(m_snoozeDuration);
            CSTA_INF("cCstaSetDND::ProcessMsg() -- set m_snoozeDurationMinutes=%u in cFsnDndRequest", m_snoozeDuration);
        }
        if (CstaVytMessage::CstaSendVytMsg(FSN_ALIAS, SRS_FSN_CSTA_MESSAGE_TYPE, &request, sizeof request, true) != 0)
        {
            CSTA_ERR("Failed to send Do Not Disturb request to FSN");
            return SendError("generic");
        }
        if (m_connectionHandle != -1)
            CreateFsnRequestTimer(m_connectionHandle, m_invokeID);
    }
};

class cCstaFsnDNDEvent : public cCstaDND
{
public:
    explicit cCstaFsnDNDEvent(const tsMessageWrapper& w)
    {
        m_connectionHandle = w.m_connHandle;
        m_invokeID = w.m_invokeId;
        cFsnDndMessage m;
        std::memcpy(&m, w.m_payload, std::min(sizeof m, static_cast<std::size_t>(w.m_payloadLength)));
        CstaCopyText(m_deviceBuf, sizeof m_deviceBuf, std::string(m.m_dn, strnlen(m.m_dn, sizeof m.m_dn)).c_str());
        m_device = m_deviceBuf;
        m_fsnMsgType = m.m_kind;
        if (m_fsnMsgType == FSN_MSG_DND_CHANGED)
        {
            m_dndOn = m.m_on == 1;
            if (m_dndOn && m.m_value != 0)
            {
                m_snoozeDuration = static_cast<uint32_t>(m.m_value);
                CSTA_INF("Receive DND Update message from FSN with m_snoozeDuration=%u", m_snoozeDuration);
            }
        }
        else if (m_fsnMsgType == FSN_MSG_DND_ANSWER)
        {
            if (m_connectionHandle != -1)
                CancelFsnRequestTimer(m_connectionHandle, m_invokeID);
            if (w.m_payloadLength >= static_cast<int32_t>(sizeof m) && m.m_value == 1)
                m_fsnResult = m.m_result;
        }
    }
    void ProcessMsg() override
    {
        if (m_fsnMsgType == FSN_MSG_DND_CHANGED)
            return SendDndEvent();
        if (m_fsnMsgType != FSN_MSG_DND_ANSWER)
        {
            CSTA_ERR("Received invalid message type from FSN: m_fsnMsgType=%d", m_fsnMsgType);
            return;
        }
        if (m_fsnResult == FSN_RESULT_OK)
            return SendResponse(cElementBase::Create(DND_TAG_SET_DND_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4));
        if (m_fsnResult == FSN_RESULT_DND_NOT_SET)
            CSTA_INF("Reject SetDoNotDisturb request for %s: do-not-disturb is not assigned to the device", m_device);
        else
            CSTA_ERR("SetDoNotDisturb request for %s not done: the feature service answered %d", m_device, m_fsnResult);
        SendError(m_fsnResult == FSN_RESULT_DND_NOT_SET ? "invalidDoNotDisturb" : "generic");
    }

private:
    int32_t m_fsnMsgType = 0;
    int32_t m_fsnResult = 99999999;
};

// Night-service notices of a hunt group: the automatic ones (kind 1 of the
// record decides an OFF) and the manual ones (kind 2).
class cCstaNightService : public cCstaDND
{
public:
    cCstaNightService(const char* group, bool on, eNsType kind) : m_nsOn(on), m_kind(kind)
    {
        CstaCopyText(m_deviceBuf, sizeof m_deviceBuf, group);
        m_device = m_deviceBuf;
        CheckDevType();
    }
    void ProcessMsg() override
    {
        if (m_devType != DEV_MLHG)
            return;
        m_dndOn = m_nsOn || IsNightSvcActive(m_device, m_kind);
        if (UpdateReportedNS(m_dndOn))
            SendDndEvent();
    }

private:
    bool m_nsOn;
    eNsType m_kind;
};
} // namespace

void cCstaDND::processIncomingMsg(tsMessageWrapper* w)
{
    if (w == nullptr)
        return;
    cCstaDND dispatcher(w);
    dispatcher.ProcessMsg();
}

cCstaDND::cCstaDND(tsMessageWrapper* w)
{
    switch (w->m_msgType)
    {
    case DND_TAG_GET_DND: m_handler = new cCstaGetDND(*w); break;
    case DND_TAG_SET_DND: m_handler = new cCstaSetDND(*w); break;
    case SRS_MLHG_AUTO_NIGHT_SERVICE_ON:
    case SRS_MLHG_AUTO_NIGHT_SERVICE_OFF:
    {
        const char* text = static_cast<const char*>(w->m_payload);
        const std::string group =
            text != nullptr ? std::string(text, strnlen(text, static_cast<std::size_t>(w->m_payloadLength))) : "";
        m_handler = new cCstaNightService(group.c_str(), w->m_msgType == SRS_MLHG_AUTO_NIGHT_SERVICE_ON, NS_AUTOMATIC);
        break;
    }
    case SRS_CSTA_MSG_OUTSIDEEVENT:
    {
        sCstaOutsideEvent e{};
        if (w->m_payload != nullptr && w->m_payloadLength >= static_cast<int32_t>(sizeof e))
            std::memcpy(&e, w->m_payload, sizeof e);
        e.m_dn[sizeof e.m_dn - 1] = '\0';
        m_handler = new cCstaNightService(e.m_dn, e.m_regChange != 0, NS_MANUAL);
        break;
    }
    case SRS_FSN_CSTA_MESSAGE_TYPE:
        if (w->m_payload != nullptr && w->m_payloadLength >= static_cast<int32_t>(sizeof(cFsnCstaBaseMessage)))
            m_handler = new cCstaFsnDNDEvent(*w);
        break;
    default: CSTA_ERR("received unsupported message: pMsg->type: %d", w->m_msgType); break;
    }
}

cCstaDND::~cCstaDND()
{
    delete m_handler;
}

void cCstaDND::ProcessMsg()
{
    if (m_handler != nullptr)
        m_handler->ProcessMsg();
}

void cCstaDND::readRequest(const tsMessageWrapper& w)
{
    m_connectionHandle = w.m_connHandle;
    m_invokeID = w.m_invokeId;
    VString device{std::string_view(dndRequestText(w, dndTagName(DND_TAG_DND_DEVICE)))};
    CstaGetServiceID(device);
    CstaCopyText(m_deviceBuf, sizeof m_deviceBuf, device.c_str());
    m_device = m_deviceBuf;
}

bool cCstaDND::acceptsPrivateDataV8() const
{
    SDAL::cCstaAppData app;
    return CstaVytData::getAppData(m_connectionHandle, app) &&
           CstaVytData::getCstaEnablePrivateDataPresentationV8(m_connectionHandle);
}

void cCstaDND::CheckDevType()
{
    static const char* const names[] = {"null", "invalid", "an MLHG", "a Subscriber"};
    m_devType = DEV_NULL;
    if (m_device != nullptr && m_device[0] != '\0')
    {
        RSS::SubscriberSvc rec;
        if (std::strlen(m_device) >= sizeof rec.m_SubscriberID)
            m_devType = DEV_INVALID;
        else
        {
            std::strcpy(rec.m_SubscriberID, m_device);
            if (RSS::SubSvcTblModifier::readSubSvcEntry(rec) != RSS::RSS_OK)
                m_devType = DEV_INVALID;
            else
            {
                // The hunt-group marks come with the subscriber's access data.
                RSS::rssReadSubscriberAccess(rec.m_SubscriberID, rec);
                m_devType = rec.m_MlhgOwnerFlag != 0 ? DEV_MLHG : DEV_SUBSCRIBER;
            }
        }
    }
    CSTA_INF("m_device: %s is %s", m_device != nullptr ? m_device : "", names[m_devType]);
}

bool cCstaDND::IsNightSvcActive(const char* dn, eNsType kind)
{
    SDAL::sNightSvcData rec;
    CstaCopyText(rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn, dn != nullptr ? dn : "");
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_NIGHT_SERVICE;
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0);
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_ERR("error reading night service data: dn: %s, NSVC_SID=%d, rc: %s", dn != nullptr ? dn : "",
                 SDAL::SDAL_SVC_NIGHT_SERVICE, dndReturnCode(rc).c_str());
        return false;
    }
    switch (kind)
    {
    case NS_ACTIVE: return rec.m_active == 1;
    case NS_AUTOMATIC: return (rec.m_flags & 0x2) != 0;
    case NS_MANUAL: return (rec.m_flags & 0x1) != 0;
    default: return false;
    }
}

bool cCstaDND::UpdateReportedNS(bool on)
{
    int32_t last = 0;
    int rc = CstaACDGroupRecord::getNightSvcStatus(m_device, last);
    if (rc != 0)
    {
        bool monitored = false;
        CstaMonitorRecord::isDNMonitored(m_device, monitored);
        if (monitored)
        {
            CstaACDGroupRecord group;
            CstaCopyText(group.m_acdGroupID, sizeof group.m_acdGroupID, m_device);
            CstaACDGroupRecord::putCstaACDGroupRecordIntoMemory(group);
            rc = CstaACDGroupRecord::getNightSvcStatus(m_device, last);
        }
        if (rc != 0)
        {
            CSTA_ERR("error reading Night Svc Status. m_device: %s, rc: %d", m_device, rc);
            return true;
        }
    }
    const int32_t next = on ? NS_ON : NS_OFF;
    CSTA_INF("reading Night Svc Status. m_device: %s, lastNS: %d, newNS: %d", m_device, last, next);
    if (next == last)
        return false;
    rc = CstaACDGroupRecord::setNightSvcStatus(m_device, next);
    if (rc != 0)
        CSTA_ERR("error writing Night Svc Status. m_device: %s, rc: %d", m_device, rc);
    return true;
}

void cCstaDND::SendDndEvent()
{
    CSTA_INF("m_device: %s", m_device);
    auto event = cElementBase::Create(DND_TAG_DND_EVENT, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event == nullptr)
        return;
    char fqn[64] = {};
    CstaGetInternationalNumFormat(m_device, fqn, nullptr, true, nullptr);
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(fqn, fqn, nullptr);
    writer.SetDn(m_device);
    writer.SetDisplay(false);
    writer.WriteTo(*event, dndTagName(DND_TAG_DND_DEVICE));
    event->SetData(DND_ON, m_dndOn ? "true" : "false");
    if (m_snoozeDuration != 0)
        CtigateSetPrivateItem(*event, DND_RESUME, std::to_string(m_snoozeDuration).c_str());
    // To the monitoring applications and, over CSTA over SIP, to the device.
    cCtigateApplUagateEvent out(m_device, "");
    out.setCstaEvResponsePtr(std::move(event));
    out.send(nullptr, 0);
}

void cCstaDND::SendResponse(std::unique_ptr<cElementBase> response)
{
    if (response == nullptr)
        return;
    if (m_connectionHandle == -1)
    {
        cCtigateUagateResponse answer(std::move(response), m_device, m_invokeID);
        answer.send(nullptr, 0);
        return;
    }
    cCtigateApplResponse answer(m_device, m_invokeID, m_connectionHandle);
    answer.setCstaEvResponsePtr(std::move(response));
    answer.sendResponse();
}

void cCstaDND::SendError(const char* value)
{
    CSTA_INF("m_device: %s, m_invokeID: %s, m_connectionHandle: %d, errVal: %s", m_device != nullptr ? m_device : "",
             m_invokeID != nullptr ? m_invokeID : "", m_connectionHandle, value);
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (error == nullptr)
        return;
    error->SetData(dndTagName(cstatag::Operation), value);
    SendResponse(std::move(error));
}
