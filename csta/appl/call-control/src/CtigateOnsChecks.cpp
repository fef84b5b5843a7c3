// The one-number-service checks of requests and the appearance look-up of
// a keyset line on a device.
#include "CtigateRequestChecks.h"

#include "CstaCallContext.h"
#include "CstaControl.h"
#include "CstaEnums.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CtigateEvent.h"
#include "CtigateRequestFields.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// This bit in a call's flags lifts the limit on Reconnect and Alternate in
// CstaValidateReqForBrandelPhones. CstaMultipleContactRejReq has a constant of its own with the
// same value, so a change here must be made there too.
constexpr int32_t CCFLAG_ONS_ANSWER_ALLOWED = 0x2000;
constexpr int SIP_SUBSCRIBER = 3;

// The one-number device of the context that holds the call the request
// names for the device, "" when none.
std::string ondOfNamedCall(const cCtigateEvent& e)
{
    const char* path = nullptr;
    // The event picks which of the request's two connections is looked up: the held one for
    // Reconnect and Conference, the active one for Alternate, Transfer and JoinCall. Other events
    // yield "", and the caller compares that with m_onsDevice2 all the same.
    switch (e.m_eventId)
    {
    case EvCstaReconnectRequest:
    case EvCstaConferenceRequest: path = "heldCall/callID"; break;
    case EvCstaAlternateRequest:
    case EvCstaTransferRequest:
    case EvCstaJoinCallRequest: path = "activeCall/callID"; break;
    default: return "";
    }
    if (e.m_pElement == nullptr)
        return "";
    const std::string callId = ctireq::text(*e.m_pElement, path);
    // Room for a context ID of 16 characters and its terminator. A call ID that is empty or that
    // resolves to no context for this device gives "", the same result as a call without a
    // one-number device.
    char ctx[17] = {};
    if (callId.empty() || cCstaCallContext::getCstaCallContextIDFromReportedID(
                              callId.c_str(), e.m_activeDevice.deviceID.m_dn, ctx, nullptr, nullptr, true) != 0)
        return "";
    std::string ond;
    cCstaCallContext::getOnsDevice(ctx, ond);
    return ond;
}
} // namespace

// Tells whether the one-number device may take the request; it attaches no refusal, which is left
// to the caller. AnswerCall is limited whatever the flags say, Reconnect and Alternate only while
// bit 0x2000 is clear: with flags 0x2000 an Alternate returns true at once, with flags 0 the
// subscriber is looked up. Other kinds pass.
bool CstaValidateReqForBrandelPhones(int32_t requestKind, int32_t flags, const char* device)
{
    const bool restricted =
        requestKind == CSTA_REQ_ANSWERCALL ||
        ((requestKind == CSTA_REQ_RECONNECTCALL || requestKind == CSTA_REQ_ALTERNATECALL) &&
         (flags & CCFLAG_ONS_ANSWER_ALLOWED) == 0);
    if (!restricted)
        return true;
    // The answer stays false unless each look-up below succeeds, so a null or empty device, an
    // over-long ID or a failed table read ends in a refusal.
    bool allowed = false;
    if (device != nullptr && device[0] != '\0')
    {
        VString id{std::string_view(device)};
        CstaGetServiceID(id);
        CSTA_INF("CstaValidateReqForBrandelPhones: start process for device=%s, Subscriber ID=%s", device, id.c_str());
        RSS::SubscriberSvc rec;
        // The strict "less than" leaves one byte for the terminator that strcpy writes into the
        // fixed field.
        if (!id.IsEmpty() && std::strlen(id.c_str()) < sizeof rec.m_SubscriberID)
        {
            std::strcpy(rec.m_SubscriberID, id.c_str());
            // The subscriber's type is the access record's connection type.
            if (RSS::SubSvcTblModifier::readSubSvcEntry(rec) == RSS::RSS_OK &&
                RSS::rssReadSubscriberAccess(rec.m_SubscriberID, rec) == RSS::RSS_OK &&
                std::atoi(rec.m_ConnectionType) == SIP_SUBSCRIBER)
            {
                // With the CSTA service provisioned (inactive counts, denied
                // does not), only CSTA types 1 and 2 (the phone's own CSTA or
                // CSTA over SIP) take the request.
                sCstaServiceData csta;
                if (!CstaServiceProvisionedForDN(id.c_str(), &csta))
                    allowed = true;
                else
                {
                    // The CSTA type is the second value of the service data. A shorter list counts
                    // as type 0, which is refused.
                    const int32_t type = csta.m_values.size() > 1 ? csta.m_values[1] : 0;
                    allowed = type == 1 || type == 2;
                }
            }
        }
    }
    if (!allowed)
        CSTA_ERR("CstaValidateReqForBrandelPhones: The request is only allowed for SIP subscriber, CSTA type= Brandel1 "
                 "or CSTA over SIP");
    return allowed;
}

// Returns true when a refusal has been attached, and the caller must then stop. The order of the
// tests decides which error the application sees: first the device's privilege, then the match
// with the call's stored one-number devices, then the rules of the single request kinds. It can
// also change the event, since a ConsultationCall may get a new m_onsTargetDevice.
bool CstaRequestIncompatibleWithOnsCallRej(cCtigateEvent* event, int32_t requestKind)
{
    cCtigateEvent& e = *event;
    if (requestKind == CSTA_REQ_OND_CONSULTCALL)
        return false;
    const char* active = e.m_activeDevice.deviceID.m_dn;
    const char* name = getApplicationRequestIdString(requestKind);
    const bool onsActive = ONSActiveOnDn(active);
    int32_t flags = 0;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags);
    std::string ondFromContext;
    cCstaCallContext::getOnsDevice(e.m_cstaCtxId, ondFromContext);
    const std::string ondFromContext2 = ondOfNamedCall(e);
    CSTA_DET("FRN2297-CstaRequestIncompatibleWithOnsCallRej:Checking CSTA request %s for Active Device %s with %s "
             "ONS-IO priviledges,ondDevice=%s, ondDevice2=%s, ondTargetDevice=%s,CstaCtxId=%s, ondFromContext=%s "
             "ondFromContext2=%s.",
             name, active, onsActive ? "" : "NO", e.m_onsDevice.c_str(), e.m_onsDevice2.c_str(),
             e.m_onsTargetDevice.c_str(), e.m_cstaCtxId, ondFromContext.c_str(), ondFromContext2.c_str());
    // Only a request that names a one-number device needs the active device to have the service; a
    // plain request goes on without it.
    if ((!e.m_onsTargetDevice.IsEmpty() || !e.m_onsDevice.IsEmpty()) && !onsActive)
    {
        CSTA_ERR("FRN2297-Request %s rejected, cause= device %s has no ONS priviledges", name, active);
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION,
                                 requestKind == CSTA_REQ_MAKECALL ? "requestIncompatibleWithCallingDevice"
                                                                  : "privilegeViolationSpecifiedDevice");
        return true;
    }
    // Two pairs are compared: the request's own call with m_onsDevice, and the other call the
    // request names with m_onsDevice2. A mismatch in either one refuses the request.
    if (!cCstaCallContext::CompareONDStrings(ondFromContext.c_str(), e.m_onsDevice.c_str()) ||
        !cCstaCallContext::CompareONDStrings(ondFromContext2.c_str(), e.m_onsDevice2.c_str()))
    {
        CSTA_ERR("FRN2297-Request %s rejected, cause=onsdevice in request does not match call context", name);
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDestinationDeviceID");
        return true;
    }
    if (requestKind == CSTA_REQ_CONSULTCALL)
    {
        // A stored value of fewer than two characters counts as no one-number device on the call.
        // The consultation then passes only if the request names none either. Each path of this
        // ConsultationCall branch returns, so the later tests are not reached for it.
        if (ondFromContext.size() < 2)
        {
            if (e.m_onsDevice.IsEmpty())
                return false;
            CSTA_ERR("FRN2297-Request %s rejected, cause=onsdevice in request does not match call context", name);
            RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidConnectionID");
            return true;
        }
        char dialled[33] = {};
        if (cCstaCallContext::getOriginallyDialedOND(e.m_cstaCtxId, dialled) == 0 && dialled[0] != '\0')
        {
            CSTA_INF("FRN2297-Request %s , replacing ondDevice=%s with originallyDialedOND=%s", name,
                     e.m_onsDevice.c_str(), dialled);
            // The consultation goes out under the number first dialled on the call, whatever
            // target the application put in the request. The handler must therefore run this check
            // before it builds the engine request from the event.
            e.m_onsTargetDevice = VString{std::string_view(dialled)};
            return false;
        }
        CSTA_ERR("FRN2297-Request %s rejected, cause= No external ONDs allowed (pre-FRN2635) or orig_dialed_ond "
                 "length=0.",
                 name);
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "generic");
        return true;
    }
    if ((requestKind == CSTA_REQ_DEFLECT || requestKind == CSTA_REQ_SINGLESTEPTRANSFERCALL) &&
        !e.m_onsTargetDevice.IsEmpty())
    {
        // With a target one-number device, the new destination has to be the active device itself,
        // as the call moves between that subscriber's own devices. For example, active 5100 with
        // newDestination 5100 passes, while newDestination 5200 gets invalidParameterValue.
        if (std::strcmp(e.m_newDestinationDevice.c_str(), active) == 0)
            return false;
        CSTA_ERR("Deflect/SST request with targetOND rejected because=newDestination %s does not match ONS %s",
                 e.m_newDestinationDevice.c_str(), active);
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidParameterValue");
        return true;
    }
    // The subscriber tested is the call's one-number device, not the active device of the request.
    if (ondFromContext.size() > 1 && !CstaValidateReqForBrandelPhones(requestKind, flags, ondFromContext.c_str()))
    {
        CSTA_ERR("FRN2297-Request %s rejected, cause=this request requires OND to be a sip SUBS with CSTA "
                 "type=brandel1 or csta-over-sip",
                 name);
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "generic");
        return true;
    }
    return false;
}

// Returns true when a refusal has been attached. Events that did not come from an application
// request, and targets without an endpoint ID, pass untouched. The request name serves the trace
// only.
bool RejectOnInvalidEPIDInTarget(cCtigateEvent* event, const char* requestName)
{
    cCtigateEvent& e = *event;
    if (e.m_pElement == nullptr || e.m_sourceKind != CTIGATE_SOURCE_REQUEST)
        return false;
    const char* target = e.m_eventId == EvCstaSingleStepTransferRequest ? "transferredTo" : "newDestination";
    const std::string epid = e.m_pElement->GetNode(target).attribute(ctireq::EPID_ATTRIBUTE).value();
    if (epid.empty())
        return false;
    // A target naming an endpoint is a handover to the active device's own
    // desk device: the one its one-number service stores.
    const char* active = e.m_activeDevice.deviceID.m_dn;
    std::string stored;
    SDAL::sOndSvcData desk;
    // The number and the service number in the header form the key of the read, so both must be
    // set before it.
    CstaCopyText(desk.m_hdr.m_dn, sizeof desk.m_hdr.m_dn, active);
    desk.m_hdr.m_serviceNumber = CSTA_SVC_ONS;
    // The length is bounded by the field because the stored number may fill it without a
    // terminator. After a failed read the stored number stays empty, so a request that names a
    // target one-number device is refused.
    if (SDAL::SdalSvcDataModifier::readServiceData(&desk, sizeof desk, 0) == SDAL::SDAL_OK)
        stored.assign(desk.m_deskNumber, strnlen(desk.m_deskNumber, sizeof desk.m_deskNumber));
    if (std::strcmp(e.m_newDestinationDevice.c_str(), active) == 0 && stored == e.m_onsTargetDevice.c_str())
        return false;
    CSTA_ERR("%s with epid=%s rejected with activeDev=%s, newDestONS=%s, targetOND=%s, and YRVO stored as %s",
             requestName, epid.c_str(), active, e.m_newDestinationDevice.c_str(), e.m_onsTargetDevice.c_str(),
             stored.c_str());
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "invalidDestination");
    return true;
}

// Finds the device's primary contacts, then asks for the numbers registered at each one's host and
// port and looks for the element among them. For example, with device 5100 and element 5200 the
// answer is true when 5200 is listed at the address of 5100's primary contact. It is also true
// when the element is the device's own service ID and a primary contact exists.
bool isAppearancePresent(const char* element, const char* device)
{
    if (!CstaVytData::GetFlag(cstakey::SharedBridgedAppearanceEnable))
    {
        CSTA_DET("VYT param 'wiB/CSTA/SharedBridgedAppearanceEnable' is not equal to VytTrue");
        return false;
    }
    // This test must come before the string_view is built, since building one from a null pointer
    // is undefined.
    if (element == nullptr || device == nullptr)
        return false;
    VString id{std::string_view(device)};
    CstaGetServiceID(id);
    XLA::XlaContactInfoRequestMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "%s", cstaControl.m_logicalName.c_str());
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
    CstaCopyText(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, id.c_str());
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    // The buffer is reused by the thread's look-ups, so it is reset to keep contacts of an earlier
    // reply out of this one.
    reply = XLA::XlaContactListReplyMsg();
    if (XLA::xlaGetContactList(request, reply) != 1)
    {
        CSTA_WRN("xlaGetContactList() failed for dn=<%s>", id.c_str());
        return false;
    }
    if (reply.m_numContacts <= 0)
    {
        CSTA_WRN("xlaGetContactList() number of Contacts invalid or zero with dn=<%s>", id.c_str());
        return false;
    }
    // The reply buffer is the thread's: the contacts are copied before the
    // per-contact look-ups reuse it.
    const std::vector<XLA::XlaContact> contacts(reply.m_contacts, reply.m_contacts + reply.m_numContacts);
    bool present = false;
    for (const XLA::XlaContact& c : contacts)
    {
        XLA::XlaContactKind kind;
        XLA::xlaGetContactKind(c.m_bindingId, kind);
        // Contacts of another type are skipped, so a device without a primary contact ends with
        // false.
        if (kind.m_contactType != XLA::XLA_CONTACT_PRIME)
            continue;
        if (std::strcmp(id.c_str(), element) == 0)
        {
            CSTA_INF("Logical element=<%s> has an appearance as primary on <%s>", element, device);
            present = true;
            continue;
        }
        XLA::XlaDeviceContactsReqMsg own;
        std::snprintf(own.m_requester, sizeof own.m_requester, "%s", cstaControl.m_logicalName.c_str());
        CstaCopyText(own.m_host, sizeof own.m_host, c.m_host);
        own.m_port = c.m_port;
        // This is the same thread buffer that "reply" refers to. From here on the first reply is
        // overwritten and only the copied contacts may be used.
        XLA::XlaContactListReplyMsg& appearances = XLA::xlaThreadContactReply();
        appearances = XLA::XlaContactListReplyMsg();
        if (XLA::xlaGetDeviceContacts(own, appearances) != 1 || appearances.m_returnCode != 0)
        {
            CSTA_WRN("xlaGetDeviceContacts() failed to obtain the list of contacts");
            present = false;
            continue;
        }
        if (appearances.m_numContacts <= 0)
        {
            CSTA_WRN("xlaGetDeviceContacts() number of Contacts invalid or zero with dn=<%s>", id.c_str());
            continue;
        }
        for (int i = 0; i < appearances.m_numContacts; ++i)
        {
            const char* appearance = appearances.m_contacts[i].m_number;
            CSTA_INF("Comparing appearance<%s> with logical element=<%s>", appearance, element);
            if (std::strcmp(appearance, element) == 0)
            {
                CSTA_INF("Logical element=<%s> has an appearance on primary's <%s> device", element, device);
                present = true;
                break;
            }
        }
    }
    return present;
}
