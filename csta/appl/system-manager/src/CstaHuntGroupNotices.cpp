// The all-members-busy notices of hunt groups and device-capability events.
#include "CstaCause.h"
#include "CstaMonitorRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaSystemManagerT.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t HG_STATUS_NOT_BUSY = 1;
constexpr int32_t HG_STATUS_ALL_BUSY = 2;
constexpr std::size_t HG_PILOT_SIZE = 33;
constexpr int32_t HG_STATUS_AT = 68;
constexpr int32_t FSN_DN_AT = 12;

const char* noticeTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

// The call id of a notice: the pilot DN over 32 "0" characters.
std::string noticeCallId(const char* pilot)
{
    std::string id(32, '0');
    const std::size_t n = std::min<std::size_t>(std::strlen(pilot), id.size());
    id.replace(0, n, pilot, n);
    return id;
}

DeviceInSFRFormatWriter pilotWriter(const char* pilot)
{
    char fqn[64] = {};
    CstaGetInternationalNumFormat(pilot, fqn, nullptr, false, nullptr);
    DeviceInSFRFormatWriter w;
    w.SetDevice(fqn, fqn, nullptr);
    w.SetDn(pilot);
    return w;
}

void sendNotice(const char* pilot, std::unique_ptr<cElementBase> element)
{
    CstaAddServicesPermittedParam(*element, {});
    cCtigateApplEvent event(pilot, nullptr, -1);
    event.setAllMembersBusyEvent(true);
    event.setCstaEvResponsePtr(std::move(element));
    event.send(nullptr, 0);
}
} // namespace

void sendMLHGBusyOrNotBusyEvent(const tsMessageWrapper& w)
{
    if (w.m_payload == nullptr || w.m_payloadLength < HG_STATUS_AT + 4)
    {
        CSTA_ERR("hunt-group busy status of %d bytes does not hold its record, ignored", w.m_payloadLength);
        return;
    }
    const auto* body = static_cast<const char*>(w.m_payload);
    char pilot[HG_PILOT_SIZE] = {};
    std::memcpy(pilot, body, strnlen(body, HG_PILOT_SIZE - 1));
    int32_t status = 0;
    std::memcpy(&status, body + HG_STATUS_AT, 4);
    bool monitored = false;
    CstaMonitorRecord::isDNMonitored(pilot, monitored);
    if (!monitored)
    {
        CSTA_INF("sendMLHGBusyOrNotBusyEvent(): Don't Send a special Queued or CC event because pilotDn=%s is not "
                 "monitored",
                 pilot);
        return;
    }
    if (status == HG_STATUS_ALL_BUSY)
        sendMLHGBusyEvent(pilot);
    else if (status == HG_STATUS_NOT_BUSY)
        sendMLHGNotBusyEvent(pilot);
}

void sendMLHGBusyEvent(const char* pilotDn)
{
    const char* pilot = pilotDn != nullptr ? pilotDn : "";
    CSTA_INF("sendMLHGBusyEvent:pilotDn=%s", pilot);
    auto e = cElementBase::Create(1903, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e == nullptr)
        return;
    const DeviceInSFRFormatWriter w = pilotWriter(pilot);
    const std::string id = noticeCallId(pilot);
    e->SetData(std::string("queuedConnection/") + noticeTagName(cstatag::CallId), id);
    w.WriteTo(*e, std::string("queuedConnection/") + noticeTagName(cstatag::DeviceId));
    w.WriteTo(*e, std::string("queue/") + noticeTagName(cstatag::DeviceIdentifier));
    e->SetData(std::string(noticeTagName(150)) + "/" + noticeTagName(cstatag::DeviceIdentifier), "notKnown");
    w.WriteTo(*e, std::string("calledDevice/") + noticeTagName(cstatag::DeviceIdentifier));
    e->SetData(std::string("lastRedirectionDevice/") + noticeTagName(cstatag::DeviceIdentifier), "notRequired");
    e->SetData(noticeTagName(166), "queued");
    const char* cause = CstaCauseEcmaName(29);
    e->SetData(noticeTagName(1150), cause != nullptr ? cause : "");
    CSTA_INF("Sending a apecial queued event for pilotDn=%s to indicate that MLHG is busy and no member is available",
             pilot);
    sendNotice(pilot, std::move(e));
}

void sendMLHGNotBusyEvent(const char* pilotDn)
{
    const char* pilot = pilotDn != nullptr ? pilotDn : "";
    CSTA_INF("sendMLHGNotBusyEvent:pilotDn=%s", pilot);
    auto e = cElementBase::Create(1870, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e == nullptr)
        return;
    const DeviceInSFRFormatWriter w = pilotWriter(pilot);
    const std::string dropped = noticeTagName(1871);
    e->SetData(dropped + "/" + noticeTagName(cstatag::CallId), noticeCallId(pilot));
    w.WriteTo(*e, dropped + "/" + noticeTagName(cstatag::DeviceId));
    w.WriteTo(*e, std::string(noticeTagName(1872)) + "/" + noticeTagName(cstatag::DeviceIdentifier));
    e->SetData(noticeTagName(166), "null");
    const char* cause = CstaCauseEcmaName(3);
    e->SetData(noticeTagName(1150), cause != nullptr ? cause : "");
    CSTA_INF("Send a special connection cleared event for pilotDn=%s to indicate that MLHG is not busy", pilot);
    sendNotice(pilot, std::move(e));
}

void CstaSendDeviceCapsChanged(const tsMessageWrapper& w)
{
    if (w.m_payload == nullptr || w.m_payloadLength <= FSN_DN_AT)
        return;
    const auto* body = static_cast<const char*>(w.m_payload) + FSN_DN_AT;
    const std::string dn(body, strnlen(body, static_cast<std::size_t>(w.m_payloadLength - FSN_DN_AT)));
    CstaSendDeviceCapsChangedFor(dn.c_str());
}

void CstaSendDeviceCapsChangedFor(const char* device)
{
    const std::string dn = device != nullptr ? device : "";
    char fqn[64] = {};
    CstaGetInternationalNumFormat(dn.c_str(), fqn, nullptr, false, nullptr);
    auto e = cElementBase::Create(cstatag::DeviceCapsChangedEvent, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (e == nullptr || dn.empty())
        return;
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(fqn, nullptr, nullptr);
    writer.SetDn(dn.c_str());
    writer.WriteTo(*e, noticeTagName(1544));
    e->SetData(noticeTagName(1150), "normal");
    cCtigateApplEvent event(dn.c_str(), nullptr, -1);
    event.setCstaEvResponsePtr(std::move(e));
    event.send(nullptr, 0);
}
