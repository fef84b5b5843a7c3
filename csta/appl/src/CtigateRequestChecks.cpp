// Request checks of the call-control handlers.
#include "CtigateRequestChecks.h"

#include "CstaCallContext.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateOutgoing.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr const char* DIGITS_SUPPORTED = "0123456789*#ABCDabcd,&!";

std::string numberOf(const sCstaDeviceInfo& d)
{
    return std::string(d.deviceID.getDn());
}
} // namespace

void RejectApplicationRequest(cCtigateEvent* event, int categoryTag, const char* value)
{
    if (event == nullptr)
        return;
    auto response = std::make_unique<cCtigateApplResponse>(event->m_activeDevice.deviceID.m_dn, event->m_invokeId,
                                                           event->m_connHdl);
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    const char* category = GetCSTATags().GetStringFromId(categoryTag);
    if (error != nullptr && category != nullptr)
    {
        error->SetData(category, value != nullptr ? value : "");
        response->setCstaEvResponsePtr(std::move(error));
    }
    event->attach(std::move(response), CTIGATE_OUT_APPL_RESPONSE);
    CSTA_INF("[%s:%d] Service rejected due to %s", event->m_cstaCtxId, event->m_seqId, value != nullptr ? value : "");
}

bool isValidGeneratedDigits(const char* digits)
{
    if (digits == nullptr || !isValidString(digits, DIGITS_SUPPORTED))
        return false;
    const char* amp = std::strchr(digits, '&');
    if (amp != nullptr && amp[1] != '\0')
    {
        CSTA_ERR("GenerateDigits string has characters after & in %s", digits);
        return false;
    }
    return true;
}

bool CstaInvalidDeviceIDRej(const char* deviceId, cCtigateEvent* event)
{
    if (deviceId == nullptr || deviceId[0] == '\0' || isValidDeviceID(deviceId))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDeviceID");
    return true;
}

bool deviceHasPausedMessage(const char* dn, cCtigateEvent* event)
{
    if (!cCtigateCpThread::dnHasPausedMsg(dn))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidDeviceState");
    return true;
}

bool CstaRequestInvalidDevicIDsRej(cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    std::string second;
    switch (e.m_eventId)
    {
    case EvCstaDivertRequest:
    case EvCstaSingleStepTransferRequest:
    case EvCstaGroupPickupCallRequest:
        second = e.m_newDestinationDevice.c_str();
        break;
    case EvCstaMakeCallRequest:
    case EvCstaJoinCallRequest:
        second = numberOf(e.m_calledDevice);
        break;
    case EvCstaConsultRequest:
        if (e.m_sourceKind == CTIGATE_SOURCE_REQUEST && e.m_pElement != nullptr)
        {
            e.m_pElement->GetData("consultedDevice", second);
            VString v{std::string_view(second)};
            CstaRemoveVisualSeparatorsFromDn(v, false);
            second = v.c_str();
        }
        break;
    default:
        return false;
    }
    if (CstaInvalidDeviceIDRej(e.m_onsTargetDevice.c_str(), event) || CstaInvalidDeviceIDRej(second.c_str(), event))
        return true;
    if (std::strchr(e.m_onsTargetDevice.c_str(), '#') != nullptr)
    {
        CSTA_ERR("CstaRequestInvalidDevicIDsRej: OND cannot contain a # as it is assumed to be Account or AuthCode");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDestination");
        return true;
    }
    return false;
}

bool CstaSvcNotAssignedRej(const char* dn, cCtigateEvent* event)
{
    if (IsServiceActiveForDn(dn, CSTA_SVC_CSTA))
        return false;
    const bool makeCall = event != nullptr && event->m_eventId == EvCstaMakeCallRequest;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION,
                             makeCall && !isLocalSubscriber(dn) ? "invalidCallingDeviceID"
                                                                : "privilegeViolationSpecifiedDevice");
    return true;
}

bool CstaRequestCallingIdInvalidPhantomLine(cCtigateEvent* event)
{
    const sCstaDeviceInfo& calling = event->m_callingDevice;
    if (!CstaDevicePhantomLine(calling.deviceID.m_dn))
        return false;
    if (calling.m_isCstaUID != 0 || calling.uKeyOrUID.primeDn[0] == '\0')
        CSTA_INF("No primeDn provided - invalid");
    else
    {
        VString key{std::string_view(uceGetText(calling.uKeyOrUID.primeDn, 32))};
        CstaGetServiceID(key);
        if (std::strcmp(key.c_str(), calling.deviceID.m_dn) != 0)
            return false;
        CSTA_INF("primeDn invalid. same as phantom line");
    }
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
    return true;
}

bool CstaCheckIfPossibleMakeCallRequestFromLine(const char* ctxId, const char* callingDn, const char* keyId,
                                                cCtigateEvent* event)
{
    bool auditSent = false, keyMismatch = false;
    const bool found = cCstaCallContext::deviceDNHasCalls(callingDn, ctxId, false, auditSent, keyMismatch, keyId, true);
    if (found && std::strcmp(callingDn, keyId) == 0)
    {
        CSTA_INF("MakeCall request from primary line which has an active call already (from the primary line as "
                 "well). Let's try with 3PCC setup...");
        return true;
    }
    if (keyMismatch)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithDevice");
        return false;
    }
    return true;
}
