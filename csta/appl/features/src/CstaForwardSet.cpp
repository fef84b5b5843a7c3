// SetForwarding: reading the request, its checks and the forward request to
// the feature-status service.
#include "CstaForward.h"

#include "CstaAgentStates.h"
#include "CstaFsnRequestTimer.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "FsnCstaMessages.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalForwardSvcData.h"

#include <climits>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t CF_ERR_INVALID_DESTINATION = 34200031;
constexpr int32_t CF_MAX_VM_RING_DURATION = 60;
constexpr int32_t CF_MIN_MOBILE_RING_DURATION = 1;
constexpr int32_t CF_MAX_MOBILE_RING_DURATION = 25;
constexpr std::size_t CF_MAX_FORWARD_TO = 127;

// Decimal conversion up to the first non-digit; "" gives 0.
int32_t leadingNumber(const char* text)
{
    int64_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
    {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// A ring duration of a mobile client: digits only, 1 to 25.
bool mobileRingDurationValid(const char* text)
{
    if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text))
        return false;
    const int32_t v = leadingNumber(text);
    return v >= CF_MIN_MOBILE_RING_DURATION && v <= CF_MAX_MOBILE_RING_DURATION;
}

void copyCut(char* to, std::size_t size, const std::string& from)
{
    CstaCopyText(to, size, from.substr(0, size - 1).c_str());
}

bool acceptsPrivateDataV8(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return CstaVytData::getAppData(connHandle, app) && CstaVytData::getCstaEnablePrivateDataPresentationV8(connHandle);
}

int cfsieEntryOf(int32_t type)
{
    switch (type)
    {
    case 178: return 0;
    case 179: return 1;
    case 182: return 2;
    case 183: return 3;
    case 180: return 4;
    case 181: return 5;
    default: return -1;
    }
}
} // namespace

void cCstaForward::readSetForwarding()
{
    std::string forwardTo;
    switch (m_type)
    {
    case 162: parseOnsRequest(); return;
    case 84: parseVoiceMailRequest(); return;
    case 248: parseMobileClientRequest(); return;
    default: break;
    }
    forwardTo = requestText("forwardDN");
    const std::string activate = requestText("activateForward");
    m_activate = activate == "true" || activate == "1";
    normaliseForwardTo(forwardTo);
}

void cCstaForward::parseOnsRequest()
{
    std::string forwardTo;
    const std::string active = privateItem("staticOndActive");
    m_activate = active == "true";
    if (!active.empty() && hasPrivateItem("staticOndDN"))
        forwardTo = privateItem("staticOndDN");
    else
    {
        SDAL::sOnsForwardSvcData ons;
        CstaCopyText(ons.m_dn, sizeof ons.m_dn, m_deviceId);
        if (SDAL::sdalReadOnsForwardRecord(ons) == SDAL::SDAL_OK)
        {
            if (active.empty())
            {
                CSTA_INF("SetForwarding: The private Data staticOndActive is NOT presented. Get the current "
                         "staticOndActive status from SDAL");
                m_activate = ons.m_staticOndActive != 0;
                forwardTo = privateItem("staticOndDN");
            }
            else
            {
                CSTA_INF("SetForwarding: Activate CF-Static OND but private data staticOndDN is NOT presented. Get "
                         "the current staticOndDN from SDAL");
                forwardTo = ons.m_staticOndDn;
            }
        }
    }
    normaliseForwardTo(forwardTo);
}

void cCstaForward::parseVoiceMailRequest()
{
    const std::string active = privateItem("voiceMailActive");
    const std::string ring = privateItem("voiceMailRingDuration");
    m_activate = active == "true";
    copyCut(m_VMringDuration, sizeof m_VMringDuration, ring);
    SDAL::sCfvmSvcData vm;
    CstaCopyText(vm.m_dn, sizeof vm.m_dn, m_deviceId);
    if (SDAL::sdalReadCfvmRecord(vm) == SDAL::SDAL_OK)
    {
        if (active.empty())
        {
            CSTA_INF("SetForwarding:The private Data voiceMailActive is NOT presented. Get the current "
                     "voiceMailActive status from SDAL");
            m_activate = vm.m_status != 0;
        }
        if (ring.empty())
        {
            CSTA_INF("SetForwarding:The private Data voiceMailRingDuration is NOT presented. Get the current "
                     "voiceMailRingDuration status from SDAL");
            copyCut(m_VMringDuration, sizeof m_VMringDuration, std::to_string(vm.m_ringDuration));
        }
    }
    normaliseForwardTo("");
}

void cCstaForward::parseMobileClientRequest()
{
    normaliseForwardTo("");
    m_activate = false;
    SDAL::sOnsForwardSvcData ons;
    CstaCopyText(ons.m_dn, sizeof ons.m_dn, m_deviceId);
    if (SDAL::sdalReadOnsForwardRecord(ons) != SDAL::SDAL_OK || ons.m_mobileClientDn[0] == '\0')
        return;
    const std::string route = privateItem("routeToCellNumber");
    m_routeToCell = route == "true";
    m_forwardToCell.Set(privateItem("forwardToCell"));
    copyCut(m_mainRD, sizeof m_mainRD, privateItem("mainRingDuration"));
    copyCut(m_cellRD, sizeof m_cellRD, privateItem("cellRingDuration"));
    copyCut(m_clientRD, sizeof m_clientRD, privateItem("clientRingDuration"));
    m_activate = m_routeToCell;
    SDAL::sMobileForwardSvcData mobile;
    CstaCopyText(mobile.m_dn, sizeof mobile.m_dn, ons.m_mobileClientDn);
    if (SDAL::sdalReadMobileForwardRecord(mobile) != SDAL::SDAL_OK)
        return;
    if (m_forwardToCell.IsEmpty())
    {
        CSTA_INF("SetForwarding:The private Data cell phone number is NOT presented. Get the current from SDAL");
        m_forwardToCell.Set(mobile.m_cellNumber);
    }
    if (m_clientRD[0] == '\0')
    {
        CSTA_INF("SetForwarding:The private client RingDuration is NOT presented. Get the current from SDAL");
        copyCut(m_clientRD, sizeof m_clientRD, std::to_string(mobile.m_clientRingDuration));
    }
    if (m_mainRD[0] == '\0')
    {
        CSTA_INF("SetForwarding:The private main RingDuration is NOT presented. Get the current from SDAL");
        copyCut(m_mainRD, sizeof m_mainRD, std::to_string(mobile.m_mainRingDuration));
    }
    if (m_cellRD[0] == '\0')
    {
        CSTA_INF("SetForwarding:The private cell RingDuration is NOT presented. Get the current from SDAL");
        copyCut(m_cellRD, sizeof m_cellRD, std::to_string(mobile.m_cellRingDuration));
    }
    if (route.empty())
    {
        CSTA_INF("SetForwarding:The private Data route to cell is NOT presented. Get the current from SDAL");
        m_routeToCell = mobile.m_routeToCell != 0;
    }
}

void cCstaForward::normaliseForwardTo(const std::string& forwardTo)
{
    if (!IsDeviceStringSIPUri(forwardTo.c_str()))
    {
        m_forwardTo.Set(forwardTo);
        CstaRemoveVisualSeparatorsFromDn(m_forwardTo, false);
    }
    else if (forwardTo.rfind("sip:", 0) == 0)
        m_forwardTo.Set(std::string_view(forwardTo).substr(4));
    else
        m_forwardTo.Set(forwardTo);
    CSTA_INF("SetForwarding received: ForwardingDevice=%s, ForwardTo=%s, status=%s", m_deviceId, m_forwardTo.c_str(),
             m_activate ? "true" : "false");
}

void cCstaForward::setForwarding()
{
    cCstaFctTrace fct("cCstaForward::setForwarding");
    if (!CstaServiceProvisionedForDN(m_deviceId))
    {
        CSTA_INF("The Forwarding DN (%s)is either invalid or its CSTA Service not provisioned", m_deviceId);
        return sendForwardingError(CF_ERR_INVALID_DEVICE);
    }
    if (m_type == -1)
    {
        CSTA_ERR("Invalid Forwarding Type = %s", requestText("forwardingType").c_str());
        return sendForwardingError(CF_ERR_INVALID_TYPE);
    }
    if (!validateCFType())
        return;
    // A destination longer than the request's field would be cut into
    // another number: refused.
    if (m_forwardTo.Length() > CF_MAX_FORWARD_TO || m_forwardToCell.Length() > CF_MAX_FORWARD_TO)
    {
        CSTA_INF("Reject setForwarding request: forward-to %s longer than %zu characters", m_forwardTo.c_str(),
                 CF_MAX_FORWARD_TO);
        return sendForwardingError(CF_ERR_INVALID_PARAMETER);
    }
    cFsnForwardRequest request;
    request.m_kind = FSN_REQ_FORWARD;
    request.setDn(m_deviceId);
    request.m_connectionHandle = m_connHandle;
    request.setInvokeId(m_invokeId);
    request.m_forwardingType = m_type;
    request.m_action = m_activate ? FSN_CF_ACTIVATE : FSN_CF_DEACTIVATE;
    CstaCopyText(request.m_forwardTo, sizeof request.m_forwardTo, m_forwardTo.c_str());
    request.m_vmRingDuration = leadingNumber(m_VMringDuration);
    CstaCopyText(request.m_cellNumber, sizeof request.m_cellNumber, m_forwardToCell.c_str());
    request.m_routeToCell = m_routeToCell ? 1 : 0;
    request.m_clientRingDuration = leadingNumber(m_clientRD);
    request.m_mainRingDuration = leadingNumber(m_mainRD);
    request.m_cellRingDuration = leadingNumber(m_cellRD);
    if (CstaVytMessage::CstaSendVytMsg(FSN_ALIAS, SRS_FSN_CSTA_MESSAGE_TYPE, &request, sizeof request, true) != 0)
    {
        CSTA_ERR("Failed to send forwarding request to FSN");
        return sendForwardingError(CF_ERR_RESOURCE_BUSY);
    }
    if (m_connHandle != -1)
        CreateFsnRequestTimer(m_connHandle, m_invokeId);
}

bool cCstaForward::getDeviceBgId(int32_t& bgId) const
{
    bgId = -1;
    if (RSS::SubSvcTblModifier::getSubSvcBgId(m_deviceId, bgId) != RSS::RSS_OK)
    {
        CSTA_ERR("RSS::SubSvcTblModifier::readSubSvcEntry() failed.");
        return false;
    }
    return true;
}

bool cCstaForward::validateCFType()
{
    const int32_t kind = isOnsOrVoiceMailOrYrvoReq();
    int32_t bgId = -1;
    if (!getDeviceBgId(bgId))
    {
        // The checks below need the device's records: a device whose
        // subscriber record cannot be read is refused, not let through.
        CSTA_ERR("%s is not a member of a BG.", m_deviceId);
        sendForwardingError(CF_ERR_INVALID_DEVICE);
        return false;
    }
    if (kind == -1)
    {
        CSTA_INF("Reject setForwarding request: staticOnd, voice mail and mobile-client private data cannot be set in "
                 "the same SetForwarding");
        sendForwardingError(CF_ERR_PRIVATE_DATA);
        return false;
    }
    if ((m_type == 84 || m_type == 248) && !acceptsPrivateDataV8(m_connHandle))
    {
        CSTA_INF("Reject setForwarding request: Enable Data Presentation not set");
        sendForwardingError(CF_ERR_PRIVATE_DATA);
        return false;
    }
    const auto refuse = [this](int32_t code) {
        sendForwardingError(code);
        return false;
    };
    switch (m_type)
    {
    case 162:
        if (!ONSActiveOnDn(m_deviceId))
        {
            CSTA_INF("Reject CF-Static OND: ONS Service is not provisioned for forwarding DN %s", m_deviceId);
            return refuse(CF_ERR_NOT_PROVISIONED);
        }
        if (privateItem("staticOndActive").empty() && !hasPrivateItem("staticOndDN"))
        {
            CSTA_INF("Reject CF-Static OND: Both the private Data staticOndActive and staticOndDN are NOT presented");
            return refuse(CF_ERR_PRIVATE_DATA);
        }
        return true;
    case 248: return validateMobileClient();
    case 84:
    {
        SDAL::sCfvmSvcData vm;
        const int32_t rc = readCfvmSvcData(vm, bgId);
        if (rc != CF_READ_VALID)
        {
            CSTA_INF("Reject setForwarding request as VM type not provisioned for %s", m_deviceId);
            return refuse(CF_ERR_VM_NOT_PROVISIONED);
        }
        if (vm.m_status == SDAL::FWD_STATUS_DENIED)
        {
            CSTA_INF("Reject setForwarding request as Call Forward Voice Mail type does not have privileges to be "
                     "changed by application");
            return refuse(CF_ERR_NO_PRIVILEGE);
        }
        if (leadingNumber(m_VMringDuration) > CF_MAX_VM_RING_DURATION)
            return refuse(CF_ERR_INVALID_PARAMETER);
        return true;
    }
    default: break;
    }
    if (kind != 0)
    {
        CSTA_INF("Reject setForwarding request: forwarding type %d given together with one-number, voice-mail or "
                 "mobile-client private data",
                 m_type);
        return refuse(CF_ERR_PRIVATE_DATA);
    }
    if (const int entry = cfsieEntryOf(m_type); entry >= 0)
    {
        SDAL::sCfsieSvcData cfsie;
        if (readCfsieSvcData(cfsie, bgId) != CF_READ_VALID)
        {
            CSTA_INF("Reject setForwarding request as CFSIE type not provisioned for %s", m_deviceId);
            return refuse(CF_ERR_INVALID_TYPE);
        }
        if (cfsie.m_entry[entry].m_privilege == 0)
        {
            CSTA_INF("Reject setForwarding request as CFSIE type does not have privileges to be changed by "
                     "application");
            return refuse(CF_ERR_NO_PRIVILEGE);
        }
        return true;
    }
    SDAL::sCfSvcData cf;
    const char* name = m_type == 12 ? "CFV" : m_type == 13 ? "CFDA" : "CFBL";
    const int32_t rc = m_type == 12 ? readCfvSvcData(cf, bgId) : m_type == 13 ? readCfdaSvcData(cf, bgId)
                                                                              : readCfblSvcData(cf, bgId);
    if (rc != CF_READ_VALID)
    {
        CSTA_INF("Reject setForwarding request as %s type not provisioned for %s", name, m_deviceId);
        return refuse(CF_ERR_INVALID_TYPE);
    }
    if (cf.m_privilege == 0)
    {
        CSTA_INF("Reject setForwarding request as %s type does not have privileges to be changed by application", name);
        return refuse(CF_ERR_NO_PRIVILEGE);
    }
    return true;
}

bool cCstaForward::validateMobileClient()
{
    for (const char* rd : {m_clientRD, m_mainRD, m_cellRD})
        if (!mobileRingDurationValid(rd))
        {
            CSTA_INF("Reject setForwarding request: mobile-client ring duration '%s' not from 1 to 25", rd);
            sendForwardingError(CF_ERR_INVALID_PARAMETER);
            return false;
        }
    VString cell{std::string_view(m_forwardToCell.c_str())};
    if (!cell.IsEmpty())
        CstaGetServiceID(cell);
    if (!cell.IsEmpty() &&
        (cCstaAgentStateEvent::isMlhgGroup(cell.c_str()) || cCstaAgentStateEvent::isMlhgMember(cell.c_str())))
    {
        CSTA_INF("Reject setForwarding request: cell number %s is a hunt-group pilot or member", cell.c_str());
        sendForwardingError(CF_ERR_INVALID_DESTINATION);
        return false;
    }
    return true;
}
