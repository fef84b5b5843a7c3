// Forwarding: the feature-status service's answers and updates, and the
// ForwardingEvent.
#include "CstaForward.h"

#include "CstaFsnRequestTimer.h"
#include "CstaMessage.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "CtigateApplUagateEvent.h"
#include "CtigateOutgoing.h"
#include "FsnCstaMessages.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t CF_TAG_SET_FORWARDING_RESPONSE = 2160;
constexpr int32_t CF_TAG_FORWARDING_EVENT = 2178;

std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

void setNumber(char* to, std::size_t size, int32_t value)
{
    CstaCopyText(to, size, std::to_string(value).c_str());
}

// The device element of a forwarding event.
void writeDevice(cElementBase& event, const char* dn)
{
    char fqn[64] = {};
    CstaGetInternationalNumFormat(dn, fqn, nullptr, true, nullptr);
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(fqn, fqn, nullptr);
    writer.SetDn(dn);
    writer.SetDisplay(false);
    writer.WriteTo(event, "device");
}

// To the device's monitors and, over CSTA over SIP, to the device itself.
void sendEvent(const char* dn, std::unique_ptr<cElementBase> event)
{
    cCtigateApplUagateEvent out(dn, "");
    out.setCstaEvResponsePtr(std::move(event));
    out.send(nullptr, 0);
}
} // namespace

void cCstaForward::readFsnMessage(const tsMessageWrapper& w)
{
    cFsnCstaBaseMessage head;
    if (w.m_payload == nullptr || w.m_payloadLength < static_cast<int32_t>(sizeof head))
    {
        CSTA_ERR("Received invalid message from FSN: %d bytes", w.m_payloadLength);
        return;
    }
    std::memcpy(&head, w.m_payload, sizeof head);
    setDevice(fieldText(head.m_dn, sizeof head.m_dn));
    const std::size_t length = static_cast<std::size_t>(w.m_payloadLength);
    if (head.m_kind == FSN_MSG_FORWARD_UPDATE && length >= sizeof(cFsnForwardUpdate))
    {
        cFsnForwardUpdate u;
        std::memcpy(&u, w.m_payload, sizeof u);
        m_type = u.m_forwardingType;
        m_forwardTo.Set(fieldText(u.m_forwardTo, sizeof u.m_forwardTo));
        setNumber(m_ringDuration, sizeof m_ringDuration, u.m_ringDuration);
        setNumber(m_VMringDuration, sizeof m_VMringDuration, u.m_vmRingDuration);
        setNumber(m_clientRD, sizeof m_clientRD, u.m_clientRingDuration);
        setNumber(m_mainRD, sizeof m_mainRD, u.m_mainRingDuration);
        setNumber(m_cellRD, sizeof m_cellRD, u.m_cellRingDuration);
        m_routeToCell = u.m_routeToCell != 0;
        m_overrideProfile = u.m_overrideProfile != 0;
        m_forwardToCell.Set(fieldText(u.m_cellNumber, sizeof u.m_cellNumber));
        m_activate = u.m_status == 1;
        m_permissionChanged = u.m_permissionChanged != 0;
        CSTA_INF("CF Update message received: Device: %s, Type=%d, ForwardTo=%s, ringDuration=%s, VMringDuration=%s, "
                 "status=%s permissionChanged=%s",
                 m_deviceId, m_type, m_forwardTo.c_str(), m_ringDuration, m_VMringDuration,
                 m_activate ? "true" : "false", m_permissionChanged ? "true" : "false");
        return;
    }
    if (head.m_kind == FSN_MSG_FORWARD_RESPONSE && length >= sizeof(cFsnForwardResponse))
    {
        cFsnForwardResponse r;
        std::memcpy(&r, w.m_payload, sizeof r);
        if (m_connHandle != -1)
            CancelFsnRequestTimer(m_connHandle, m_invokeId);
        CSTA_INF("FSN response with status = %s and error =%d", r.m_status == 1 ? "Success" : "Fail", r.m_errorCode);
        m_errorCode = r.m_errorCode;
        m_type = r.m_status == FSN_FORWARD_SUCCESS && r.m_errorCode == 0 ? 0 : -2;
        return;
    }
    CSTA_ERR("Received invalid message from FSN: pFsnMsg->m_messageId=%d", head.m_kind);
}

void cCstaForward::processFsnMessage()
{
    CSTA_DET("m_type=%d", m_type);
    switch (m_type)
    {
    case 0:
        sendForwardingResponse(cElementBase::Create(CF_TAG_SET_FORWARDING_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4));
        return;
    case -2: sendForwardingError(m_errorCode); return;
    case 12:
    case 13:
    case 14:
    case 178:
    case 179:
    case 180:
    case 181:
    case 182:
    case 183:
        m_typeName = typeNameOf(m_type);
        sendForwardingEvent();
        return;
    case 84:
    case 162:
    case 248: sendForwardingEvent(); return;
    default: CSTA_ERR("Received invalid service ID from FSN: m_type=%d", m_type); return;
    }
}

void cCstaForward::sendForwardingEvent()
{
    auto event = cElementBase::Create(CF_TAG_FORWARDING_EVENT, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event == nullptr)
        return;
    writeDevice(*event, m_deviceId);
    const std::string to = m_forwardTo.c_str();
    if (IsDeviceStringSIPUri(to.c_str()) && to.rfind("sip:", 0) != 0)
        m_forwardTo.Set("sip:" + to);
    const char* const status = m_activate ? "true" : "false";
    switch (m_type)
    {
    case 162:
        event->SetData("forwardStatus", status);
        CtigateSetPrivateItem(*event, "staticOndActive", status);
        CtigateSetPrivateItem(*event, "staticOndDN", m_forwardTo.c_str());
        break;
    case 84:
        CSTA_INF("Activate Forward status is %s", status);
        CSTA_INF("m_VMringDuration %s", m_VMringDuration);
        event->SetData("forwardStatus", status);
        CtigateSetPrivateItem(*event, "voiceMailActive", status);
        CtigateSetPrivateItem(*event, "voiceMailRingDuration", m_VMringDuration);
        break;
    case 248:
        CSTA_INF("Route to cell status is %s", m_routeToCell ? "true" : "false");
        CSTA_INF("m_clientRD %s", m_clientRD);
        CSTA_INF("m_mainRD %s", m_mainRD);
        CSTA_INF("m_cellRD %s", m_cellRD);
        CSTA_INF("m_forwardToCell %s", m_forwardToCell.c_str());
        event->SetData("forwardStatus", status);
        CtigateSetPrivateItem(*event, "routeToCellNumber", m_routeToCell ? "true" : "false");
        CtigateSetPrivateItem(*event, "clientRingDuration", m_clientRD);
        CtigateSetPrivateItem(*event, "mainRingDuration", m_mainRD);
        CtigateSetPrivateItem(*event, "cellRingDuration", m_cellRD);
        CtigateSetPrivateItem(*event, "forwardToCell", m_forwardToCell.c_str());
        CtigateSetPrivateItem(*event, "overrideProfile", m_overrideProfile ? "true" : "false");
        break;
    default:
        event->SetData("forwardingType", m_typeName);
        event->SetData("forwardStatus", status);
        if (!m_forwardTo.IsEmpty())
            event->SetData("forwardTo", m_forwardTo.c_str());
        break;
    }
    if (m_permissionChanged)
        CtigateSetPrivateItem(*event, "forwardingPermissionChanged", "true");
    sendEvent(m_deviceId, std::move(event));
}

void cCstaForward::sendEventForNewCstaDevice(const char* dn)
{
    if (dn == nullptr || *dn == '\0')
        return;
    auto event = cElementBase::Create(CF_TAG_FORWARDING_EVENT, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event == nullptr)
        return;
    writeDevice(*event, dn);
    event->SetData("forwardStatus", "true");
    CtigateSetPrivateItem(*event, "forwardingPermissionChanged", "true");
    sendEvent(dn, std::move(event));
}
