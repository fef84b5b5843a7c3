// The consultation-call request: a new call context for the consultation
// call. An ordinary device sets the call up through the make-call handler;
// an external one-number device asks the call engine for a consultation of
// its own, and the context goes again when that request cannot be sent.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CtigateContextMarks.h"
#include "CtigateEvent.h"
#include "CtigateRequestChecks.h"
#include "CtigateRequestFields.h"
#include "cSmNetworkInterfaces.h"

#include <cstring>
#include <string>

namespace
{
// In the external branch this bit goes on both the consulting and the new context. The
// connection-cleared handler uses the same value: when a context carrying it is cleared, it takes
// the bit off the device's other contexts.
constexpr int32_t CS_FLAG_CONSULTATION = 0x1000;
// Decides in CstaRequestConsult between the make-call path (bit clear) and a consultation by the
// call engine (bit set).
constexpr int32_t CS_FLAG_EXTERNAL_OND = 0x2000;
constexpr int32_t CS_FLAG_CONSULTATION_HOLD = 0x10000;
// The element id of ClearConnection inside servicesPermitted.
constexpr unsigned CS_SERVICE_CLEAR_CONNECTION = 69;

// Makes the event name another context in both of its forms, the text id and the typed id. The
// typed id is zeroed first, so that a shorter name leaves no tail of the previous one behind it.
// Handlers called afterwards work on the new context, so a caller that still needs the old id must
// have copied it before.
void pointEventAt(cCtigateEvent& e, const char* ctxId)
{
    CstaCopyText(e.m_cstaCtxId, sizeof e.m_cstaCtxId, ctxId);
    std::memset(&e.m_cstaCallContextId, 0, sizeof e.m_cstaCallContextId);
    std::memcpy(e.m_cstaCallContextId.contextName, ctxId, strnlen(ctxId, 15));
    e.m_cstaCallContextId.contextType = 90;
}
} // namespace

int CstaRequestConsult(cCtigateEvent* event, cCstaCallContext*)
{
    cCtigateEvent& e = *event;
    int32_t flags = 0;
    // A context whose flags cannot be read counts as an ordinary device and takes the make-call
    // path.
    if (cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags) != 0)
        flags = 0;
    // The first check that returns true ends the request and the later ones do not run. Nothing is
    // answered here, unlike in the refusals further down, which call RejectApplicationRequest
    // themselves.
    if (CstaRequestInvalidDevicIDsRej(event) || CstaSvcNotAssignedRej(e.m_activeDevice.deviceID.m_dn, event) ||
        CstaConnOnSecondaryLine(event) || CstaRejRequestPermitted(CSTA_REQ_CONSULTCALL, "ConsultationCall", event))
        return CTIGATE_RESULT_NO_CHANGE;
    cSmNetworkInterfaces interfaces("CstaAddress");
    interfaces.load();
    // The operation table is asked only while the failover flag for REMOTE_PRIM is off; with the
    // flag set, the consultation goes on whatever the table would say.
    if (!interfaces.getFailoverFlag(cSmNetworkInterfaces::REMOTE_PRIM) && !doesOperationTableAllowNewTransaction())
    {
        CSTA_INF("CstaRequestConsult: Rejecting ConsultationCall because node shutdown is pending");
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "generic");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (CstaRequestIncompatibleWithOnsCallRej(event, CSTA_REQ_CONSULTCALL))
        return CTIGATE_RESULT_NO_CHANGE;

    // The consulted device as the application named it, without separators.
    std::string consulted;
    if (e.m_sourceKind == CTIGATE_SOURCE_REQUEST && e.m_pElement != nullptr &&
        std::strcmp(e.m_pElement->GetName(), "ConsultationCall") == 0)
    {
        e.m_pElement->GetData("consultedDevice", consulted);
        consulted = ctireq::withoutSeparators(consulted);
    }
    // A copy, because pointEventAt overwrites the event's id while the flag and the log lines
    // below still need the consulting one.
    const std::string consulting(e.m_cstaCtxId);

    if ((flags & CS_FLAG_EXTERNAL_OND) == 0)
    {
        cCstaCallContext n;
        n.m_servicesPermitted = ConvertSPParmListToInt({CS_SERVICE_CLEAR_CONNECTION});
        CstaCopyText(n.m_deviceDN, sizeof n.m_deviceDN, e.m_activeDevice.deviceID.m_dn);
        // Request type, invoke id and handle stay with the context, so that a later answer finds
        // its application. The connection-cleared handler, for one, refuses an unfinished request
        // with them.
        n.m_cstaRequestType = e.m_eventId;
        CstaCopyText(n.m_invokeID, sizeof n.m_invokeID, e.m_invokeId);
        n.m_connHdl = e.m_connHdl;
        std::string ond;
        cCstaCallContext::getOnsDevice(consulting.c_str(), ond);
        CstaCopyText(n.m_onsDevice, sizeof n.m_onsDevice, ond.c_str());
        cCstaCallContext own;
        // If the consulting context cannot be read, the consultation still goes ahead, just
        // without contact address and line key.
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(consulting.c_str(), own) == 0)
        {
            CstaCopyText(n.m_contactIPAddress, sizeof n.m_contactIPAddress, own.m_contactIPAddress);
            n.m_contactPort = own.m_contactPort;
            if (own.m_keyId[0] != '\0')
            {
                // The consultation takes the line of the consulting call.
                CstaCopyText(n.m_keyId, sizeof n.m_keyId, own.m_keyId);
                char fqn[64] = {};
                CstaGetInternationalNumFormat(n.m_deviceDN, fqn, nullptr, false, nullptr);
                // The line is the primary one when its key equals the device's own number in
                // international format. One of the two line flags is set and the other removed, so
                // the context never claims both.
                const bool primary = std::strcmp(own.m_keyId, fqn) == 0;
                n.m_flags |= primary ? CCFLAG_KEYSET_PRIMARYLINE : CCFLAG_KEYSET_SECONDARYLINE;
                n.m_flags &= ~(primary ? CCFLAG_KEYSET_SECONDARYLINE : CCFLAG_KEYSET_PRIMARYLINE);
            }
        }
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(n);
        // A result of -7 is accepted like 0. Any other value refuses the request while the event
        // still points at the consulting context.
        if (rc != 0 && rc != -7)
        {
            RejectApplicationRequest(event, CTIGATE_ERR_RESOURCE, "resourceLimitExceeded");
            return CTIGATE_RESULT_NO_CHANGE;
        }
        e.m_callingDevice = e.m_activeDevice;
        e.m_calledDevice = sCstaDeviceInfo{};
        e.m_calledDevice.deviceID.setDn(consulted.c_str());
        e.m_callSide = 0;
        // Must come before the make-call handler, which gets the event and the new context
        // together and has to find them in agreement.
        pointEventAt(e, n.m_cstaCtxId);
        CSTA_INF("[%s:%d] Creating a new CTIGATE Call Ctx ID %s for consultation.", consulting.c_str(), e.m_seqId,
                 n.m_cstaCtxId);
        return CstaRequestMakeCall(event, &n);
    }

    // An external one-number device: the call engine consults.
    cCstaCallContext n;
    // Here the consulting context is indispensable, as the new one starts as a copy of it; without
    // it the request is refused.
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(consulting.c_str(), n) != 0)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidCallID");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    // Every field of the consulting context but those below (its services
    // permitted too).
    n.m_cstaRequestType = e.m_eventId;
    // The copied call identities and state belong to the consulting call. Left in place, a lookup
    // by reported call id would take the new context for a party of that call.
    std::memset(n.m_reportedCallId, 0, sizeof n.m_reportedCallId);
    n.m_uceCallContextId[0] = '\0';
    n.m_connectionState = CSTA_NULL;
    CstaCopyText(n.m_callingDeviceDN, sizeof n.m_callingDeviceDN, e.m_activeDevice.deviceID.m_dn);
    CstaCopyText(n.m_calledDeviceDN, sizeof n.m_calledDeviceDN, consulted.c_str());
    n.m_flags2 = 0;
    CstaCopyText(n.m_invokeID, sizeof n.m_invokeID, e.m_invokeId);
    n.m_connHdl = e.m_connHdl;
    // Built anew instead of inherited, apart from the hold bit: consulting flags of 0x12004 give
    // 0x2000 + 0x1000 + 0x10000 = 0x13000, and the 0x4 is dropped.
    n.m_flags = CS_FLAG_EXTERNAL_OND | CS_FLAG_CONSULTATION | (flags & CS_FLAG_CONSULTATION_HOLD);
    e.m_callingDevice.deviceID.setDn(e.m_activeDevice.deviceID.m_dn);
    e.m_calledDevice = sCstaDeviceInfo{};
    e.m_calledDevice.deviceID.setDn(consulted.c_str());
    e.m_callSide = n.m_callSide;
    int32_t mark = CS_FLAG_CONSULTATION;
    cCstaCallContext::setCstaFlag(consulting.c_str(), mark);
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(n);
    if (rc != 0 && rc != -7)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_RESOURCE, "resourceLimitExceeded");
        return CTIGATE_RESULT_NO_CHANGE;
    }
    pointEventAt(e, n.m_cstaCtxId);
    CSTA_INF("[%s:%d] Creating a new CTIGATE Call Ctx ID %s for OND consultation.", consulting.c_str(), e.m_seqId,
             n.m_cstaCtxId);
    // Marks the parties of the existing call before the engine is asked. They are found through
    // the call id in the request element, so moving the event to the new context does not matter.
    setCallContextsForConsultation(e);
    const int r = CstaPerformRequest(event, CSTA_REQ_OND_CONSULTCALL, "OND Consult Call");
    // Success is judged by the message attached to the event, not by the result code. The cast
    // also yields null when nothing is attached, so both cases remove the context, and the result
    // is returned either way.
    if (dynamic_cast<const cCtigateUceRequest*>(e.outgoing()) == nullptr)
    {
        CSTA_ERR("External ONDC request failed, clean up new context");
        cCstaCallContext::delCstaCallContextFromSharedMemory(n.m_cstaCtxId);
    }
    return r;
}
