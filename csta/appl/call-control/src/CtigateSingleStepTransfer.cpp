// The single-step transfer request of the call state machine: checked
// (devices, node shutdown, a partner in an external one-number-device
// consultation, the mobile client's handover to a desk phone out of
// service, a handover between the devices of one one-number service
// against the services the connection permits, a transfer to voice mail in
// a held state or towards a one-number device) and handed to the call
// engine as a single-step transfer or a transfer to voice mail.
#include "CtigateFsm.h"

#include <cstring>
#include <string>

#include "CstaCallContext.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSnapShot.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateOutgoing.h"
#include "CtigateRequestChecks.h"
#include "CstaEnums.h"
#include "cSmNetworkInterfaces.h"

namespace
{
constexpr int32_t kSstHeldConnected = 8;
constexpr int32_t kSstHoldOnHeld = 9;

int sstRefuse(cCtigateEvent* event, int category, const char* value)
{
    RejectApplicationRequest(event, category, value);
    return CTIGATE_RESULT_NO_CHANGE;
}

// Another connection of the request's call is an external one-number
// device held in its own consultation.
bool partnerInExternalOndConsultation(const cCtigateEvent& e)
{
    return cCstaCallContext::isPartnerDeviceInExternalONDConsultation(e.m_cstaCtxId) == 0;
}

// A handover between the devices of one one-number service needs the
// connection's permission for its kind; true when refused (answered).
bool handoverRefused(cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    CSTA_INF("Incoming handover request for %s;ond=%s to %s;ond=%s", e.m_activeDevice.deviceID.m_dn, e.m_onsDevice.c_str(),
             e.m_newDestinationDevice.c_str(), e.m_onsTargetDevice.c_str());
    if (e.m_onsTargetDevice.IsEmpty())
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDestinationDeviceID");
        return true;
    }
    int32_t permitted = 0;
    cCstaCallContext::getServicesPermitted(e.m_cstaCtxId, permitted);
    const bool seamless = e.m_pElement != nullptr && CtigateGetPrivateItem(*e.m_pElement, "seamlessHandover") == "true";
    const char* service = seamless ? "seamlessHandover" : "handover";
    if (CheckRequestInStoredServicesPermitted(static_cast<unsigned>(GetCSTATags().GetIdFromString(service)), permitted))
        return false;
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithConnection");
    CSTA_INF("[%s:%d] SingleStepTransfer(%s handover) rejected because of servicesPermitted 0x%x", e.m_cstaCtxId, e.m_seqId,
             seamless ? "seamless" : "silent", static_cast<unsigned>(permitted));
    return true;
}
}  // namespace

int CstaRequestSingleStepTransfer(cCtigateEvent* event, cCstaCallContext*)
{
    if (event == nullptr)
        return CTIGATE_RESULT_NO_CHANGE;
    cCtigateEvent& e = *event;
    if (CstaRequestInvalidDevicIDsRej(event))
        return CTIGATE_RESULT_NO_CHANGE;
    cSmNetworkInterfaces interfaces("CstaAddress");
    interfaces.load();
    if (!interfaces.getFailoverFlag(cSmNetworkInterfaces::REMOTE_PRIM) && !doesOperationTableAllowNewTransaction())
    {
        CSTA_INF("CstaRequestSingleStepTransfer: Rejecting SingleStepTransfer because node shutdown is pending");
        return sstRefuse(event, CTIGATE_ERR_OPERATION, "generic");
    }
    if (partnerInExternalOndConsultation(e))
    {
        RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidActiveConnectionState");
        CSTA_INF("[%s:%d] SingleStepTransfer rejected because call is on External OND Consultation hold.", e.m_cstaCtxId,
                 e.m_seqId);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    const std::string active(e.m_activeDevice.deviceID.m_dn);
    if (e.m_connHdl == -1)
    {
        CSTA_INF("[%s:%d] YRVO handover checking activeDev=%s newDestination=%s targetOnsDev=%s", e.m_cstaCtxId, e.m_seqId,
                 active.c_str(), e.m_newDestinationDevice.c_str(), e.m_onsTargetDevice.c_str());
        if (active == e.m_newDestinationDevice.c_str() && active == e.m_onsTargetDevice.c_str() &&
            !cCstaSnapshotDevice::deviceInService(active.c_str()))
        {
            RejectApplicationRequest(event, CTIGATE_ERR_RESOURCE, "destinationDeviceOutOfService");
            CSTA_INF("[%s:%d] YRVO SingleStepTransfer rejected because desk phone %s OOS.", e.m_cstaCtxId, e.m_seqId,
                     active.c_str());
            return CTIGATE_RESULT_NO_CHANGE;
        }
    }
    if (RejectOnInvalidEPIDInTarget(event, "SingleStepTransfer"))
        return CTIGATE_RESULT_NO_CHANGE;
    if (active == e.m_newDestinationDevice.c_str() && handoverRefused(event))
        return CTIGATE_RESULT_NO_CHANGE;
    if (e.m_transferToVM)
    {
        int32_t state = 0;
        cCstaCallContext::getConnectionState(e.m_cstaCtxId, state);
        if (state == kSstHeldConnected || state == kSstHoldOnHeld || !e.m_onsTargetDevice.IsEmpty())
        {
            RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithConnection");
            CSTA_INF("[%s:%d] SingleStepTransfer to VM rejected because call is in state %s with targetONSDevice = '%s'",
                     e.m_cstaCtxId, e.m_seqId, getStateString(state), e.m_onsTargetDevice.c_str());
            return CTIGATE_RESULT_NO_CHANGE;
        }
        return CstaPerformRequest(event, CSTA_REQ_TRANSFERTOVM, "TransferToVM");
    }
    return CstaPerformRequest(event, CSTA_REQ_SINGLESTEPTRANSFERCALL, "SingleStepTransfer");
}
