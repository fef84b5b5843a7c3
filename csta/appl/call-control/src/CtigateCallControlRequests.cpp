// Call-control requests of an application on its connections that check
// the connection's call before the common admission sends them: alternate,
// reconnect, transfer, conference, change of connection information, call
// back on a call, and associate data (which builds its engine request
// itself). A request that does not fit is answered with its CSTA error and
// nothing leaves ctigate.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateRequestChecks.h"
#include "CtigateRequestFields.h"
#include "CtigateUceTimeout.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Flag word 1.
constexpr int32_t CC_FLAG_CALLBACK_ALLOWED = 0x40;
constexpr int32_t CC_FLAG_CONSULTATION = 0x1000;
constexpr int32_t CC_FLAG_EXTERNAL_OND = 0x2000;
constexpr int32_t CC_FLAG_SILENT_MONITOR = 0x100000;
constexpr int32_t CC_FLAG_ISOLATED = 0x1000000;
// Flag word 2.
constexpr int32_t CC_FLAG2_CNIM_CALL = 0x800;
// Requested flow directions.
constexpr int CC_FLOW_NONE = 0;
constexpr int CC_FLOW_TRANSMIT = 1;
constexpr int CC_FLOW_RECEIVE = 2;
// The value is the sum of transmit and receive, but directions are compared for equality and not
// tested as bits, so code that accepts receiving has to name both 2 and 3.
constexpr int CC_FLOW_TRANSMIT_RECEIVE = 3;
// The associate-data request and its engine timer.
constexpr int32_t CC_REQ_ASSOCIATE_DATA = 40;
constexpr int32_t CC_ASSOCIATE_DATA_TIMEOUT_MS = 8000;
// The equals sign belongs to the prefix, so erasing the prefix leaves just the destination text.
constexpr const char* CC_ALT_DESTINATION = "altDestination=";

// A failed read yields 0, the same as a call with no flags set. Checks that refuse on a set flag
// then let the request pass, while checks that require a flag, as for callback and transfer,
// refuse it.
int32_t word1Of(const char* ctxId)
{
    int32_t word = 0;
    if (cCstaCallContext::getCstaFlag(ctxId, word) != 0)
        word = 0;
    return word;
}

// The third argument selects the second flag word, whose masks must not be tested against the
// first word. A failed read again gives 0.
int32_t word2Of(const char* ctxId)
{
    int32_t word = 0;
    if (cCstaCallContext::getCstaFlag(ctxId, word, true) != 0)
        word = 0;
    return word;
}

// Returns the no-change result so that a handler can answer and leave in one statement.
int ccRefuse(cCtigateEvent* event, int category, const char* value)
{
    RejectApplicationRequest(event, category, value);
    return CTIGATE_RESULT_NO_CHANGE;
}

// An external one-number device outside its own consultation.
bool externalOndOutsideConsultation(int32_t word1)
{
    // Both bits are masked and compared with one of them: 0x2000 gives true, while 0x3000
    // (consultation also set) and 0x1000 (not external) give false.
    return (word1 & (CC_FLAG_EXTERNAL_OND | CC_FLAG_CONSULTATION)) == CC_FLAG_EXTERNAL_OND;
}

// The call's other party is an external one-number device in
// consultation (held).
bool partnerInExternalConsultation(const char* ctxId)
{
    // An empty context id counts as no such partner and skips the lookup. The lookup reports a
    // match with 0, hence the comparison with 0 for true.
    return ctxId[0] != '\0' && cCstaCallContext::isPartnerDeviceInExternalONDConsultation(ctxId) == 0;
}

// A request's context is deleted after a refused change of connection
// information when it carries second-word marks.
void dropMarkedContext(const char* ctxId)
{
    // Since an unreadable second word reads as 0, a context whose flags cannot be fetched is left
    // in place.
    if (word2Of(ctxId) != 0)
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctxId);
}

} // namespace

int CstaRequestAlternate(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestAlternate");
    cCtigateEvent& e = *event;
    const int32_t connected = word1Of(e.m_cstaCtxId);
    const int32_t held = word1Of(e.m_cstaHeldCtxId);
    CSTA_DET("CstaRequestAlternate() with connected ctx:flags %s:%8x held ctx:flags %s:%8x", e.m_cstaCtxId,
             static_cast<unsigned>(connected), e.m_cstaHeldCtxId, static_cast<unsigned>(held));
    // The two calls are checked for different things: the connected one for an external device
    // without consultation, the held one for the isolated mark. Either alone refuses the request.
    if (externalOndOutsideConsultation(connected) || (held & CC_FLAG_ISOLATED) != 0)
        return ccRefuse(event, CTIGATE_ERR_STATE, "invalidDeviceState");
    return CstaPerformRequest(event, CSTA_REQ_ALTERNATECALL, "Alternate Call");
}

int CstaRequestReconnect(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestReconnect");
    if (externalOndOutsideConsultation(word1Of(event->m_cstaCtxId)))
        return ccRefuse(event, CTIGATE_ERR_STATE, "invalidDeviceState");
    return CstaPerformRequest(event, CSTA_REQ_RECONNECTCALL, "Reconnect");
}

int CstaRequestTransfer(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestTransfer");
    cCtigateEvent& e = *event;
    int32_t state = CSTA_NULL;
    // The return code is only traced; the decision below rests on the state, which starts as
    // CSTA_NULL, a value outside the accepted list.
    const int rc = cCstaCallContext::getConnectionState(e.m_cstaActiveCtxId, state);
    const int32_t active = word1Of(e.m_cstaActiveCtxId);
    const bool delivered = (active & CCFLAG_DELIVERED) != 0;
    CSTA_INF("CstaRequestTransfer: ret: %d, Active Call State: %d cc_flags 0x%x received delivered = %s", rc, state,
             static_cast<unsigned>(active), delivered ? "true" : "false");
    // For an external one-number device the established flag alone decides, and neither connection
    // state nor partner is looked at. Otherwise the state must be one of the four listed, the
    // partner lookup must not return 0 (offered), and neither call may have its partner in
    // external consultation.
    bool fits = false;
    if ((active & CC_FLAG_EXTERNAL_OND) != 0)
        fits = (active & CCFLAG_ESTABLISHED) != 0;
    else
        fits = (state == CSTA_CONNECTED || state == CSTA_HOLD || state == CSTA_HELDCONNECTED ||
                state == CSTA_HOLDONHELD) &&
               cCstaCallContext::isPartnerDeviceInOfferedState(e.m_cstaActiveCtxId) != 0 &&
               !partnerInExternalConsultation(e.m_cstaActiveCtxId) && !partnerInExternalConsultation(e.m_cstaHeldCtxId);
    // This test comes before the delivered test, so a call failing both is answered with the state
    // error. An external call that is established but lacks the delivered flag passes here and
    // gets the operation error below.
    if (!fits)
    {
        RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidActiveConnectionState");
        CSTA_INF("[%s:%d] Service rejected because active connection state is incompatible.", e.m_cstaCtxId,
                 e.m_seqId);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    // The consulted party has not been reached yet.
    if (!delivered)
        return ccRefuse(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithConnection");
    return CstaPerformRequest(event, CSTA_REQ_TRANSFERCALL, "Transfer");
}

int CstaRequestConference(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestConference");
    cCtigateEvent& e = *event;
    // Either call is enough to refuse. An absent context id does not count against the request.
    if (partnerInExternalConsultation(e.m_cstaActiveCtxId) || partnerInExternalConsultation(e.m_cstaHeldCtxId))
    {
        RejectApplicationRequest(event, CTIGATE_ERR_STATE, "invalidActiveConnectionState");
        CSTA_INF("[%s:%d] Service rejected because active or held call is on External OND Consultation hold..",
                 e.m_cstaCtxId, e.m_seqId);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    // Read directly instead of through word1Of so that a failure is traced. The word then becomes
    // 0 and the request goes on as if the held call were neither monitored nor a conference
    // member.
    int32_t held = 0;
    if (cCstaCallContext::getCstaFlag(e.m_cstaHeldCtxId, held) != 0)
    {
        CSTA_ERR("Could not retrieve the flags from the held context");
        held = 0;
    }
    if ((held & CC_FLAG_SILENT_MONITOR) != 0)
    {
        CSTA_ERR("Reject the request, SILM monitoring device trying to create a conference");
        return ccRefuse(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
    }
    // Needed for the membership test below, which looks at the call the request does not name: a
    // request on the active call depends on the held call's flag, and the other way round. Ids are
    // compared over their first 17 characters only.
    int32_t active = 0;
    if (cCstaCallContext::getCstaFlag(e.m_cstaActiveCtxId, active) != 0)
    {
        CSTA_ERR("Could not retrieve the flags from the active context");
        active = 0;
    }
    // One of the calls in a switch conference: the other joins it.
    if ((std::strncmp(e.m_cstaCtxId, e.m_cstaActiveCtxId, 17) == 0 && (held & CCFLAG_LCS_MEMBER) != 0) ||
        (std::strncmp(e.m_cstaCtxId, e.m_cstaHeldCtxId, 17) == 0 && (active & CCFLAG_LCS_MEMBER) != 0))
        return CstaPerformRequest(event, CSTA_REQ_ADD2CONFERENCE, "Add2Conference");
    // Also reached when only the call named by the request is a conference member, as its own flag
    // is not considered.
    return CstaPerformRequest(event, CSTA_REQ_CONFERENCECALL, "Conference");
}

int CstaRequestChangeConnectionInformation(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestChangeConnectionInformation");
    cCtigateEvent& e = *event;
    const int32_t flags = word1Of(e.m_cstaCtxId);
    int32_t state = CSTA_NULL;
    cCstaCallContext::getConnectionState(e.m_cstaCtxId, state);
    // The silent party of a monitoring session may change how it takes part.
    bool provisioned = false;
    if ((flags & CC_FLAG_SILENT_MONITOR) != 0)
    {
        cCstaCallContext ctx;
        sSilmRequest asked;
        asked.m_changeConnectionInformation = true;
        asked.m_flowDirection = e.m_flowDirection;
        // The order matters: the context must be loaded before its called device number is used,
        // and a failed load stops the chain. Both the requesting device and the called device must
        // be provisioned.
        provisioned = cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) == 0 &&
                      SilmSupervisorSvcProvisionedForDN(e.m_activeDevice.deviceID.m_dn, asked) &&
                      SilmAgentSvcProvisionedForDN(ctx.m_calledDeviceDN, asked);
    }
    // A held monitoring connection does not qualify; provisioned is kept apart so that the refusal
    // below can name the hold as the reason.
    const bool monitoring = provisioned && state != CSTA_HOLD;
    const bool member = (flags & CCFLAG_LCS_MEMBER) != 0;
    if (e.m_flowDirection != CC_FLOW_NONE)
    {
        CSTA_INF("CstaRequestChangeConnectionInformation during silent monitoring session=%s",
                 monitoring ? "true" : "false");
        // A conference member may ask for receive (2) or both (3), but not for transmit alone (1),
        // unless the monitoring rule allows it.
        const bool conferenceListens =
            member && (e.m_flowDirection == CC_FLOW_RECEIVE || e.m_flowDirection == CC_FLOW_TRANSMIT_RECEIVE);
        CSTA_INF("CstaRequestChangeConnectionInformation during conference=%s", conferenceListens ? "true" : "false");
        if (!conferenceListens && !monitoring)
        {
            CSTA_INF("CstaRequestChangeConnectionInformation not allowed");
            // The first match wins. A member asking for 1 gets invalidFlowDirection even when on
            // hold; a provisioned non-member on hold gets requestIncompatibleWithConnection; a
            // non-member that is not provisioned gets the privilege error.
            const char* value = member && e.m_flowDirection == CC_FLOW_TRANSMIT ? "invalidFlowDirection"
                                : provisioned && state == CSTA_HOLD       ? "requestIncompatibleWithConnection"
                                                                          : "privilegeViolationSpecifiedDevice";
            RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, value);
            dropMarkedContext(e.m_cstaCtxId);
            return CTIGATE_RESULT_NO_CHANGE;
        }
    }
    else if (member)
    {
        // Without a flow direction a conference member is refused, whereas a non-member goes on to
        // the common admission whether or not it is monitoring.
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
        dropMarkedContext(e.m_cstaCtxId);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    return CstaPerformRequest(event, CSTA_REQ_CHANGECONNECTIONINFORMATION, "ChangeConnectionInfo");
}

int CstaRequestCallbackCallRelated(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestCallbackCallRelated");
    // The flag must be present, so a call whose flags cannot be read is refused as well.
    if ((word1Of(event->m_cstaCtxId) & CC_FLAG_CALLBACK_ALLOWED) != 0)
        return CstaPerformRequest(event, CSTA_REQ_CALLBACKCALLRELATED, "CallbackCallRelated");
    return ccRefuse(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithDevice");
}

int CstaRequestAssociateData(cCtigateEvent* event, cCstaCallContext*)
{
    cCstaFctTrace fct("CstaRequestAssociateData");
    cCtigateEvent& e = *event;
    const int32_t word2 = word2Of(e.m_cstaCtxId);
    std::string data;
    std::string hex;
    // Data that cannot be decoded is refused like data of another kind.
    if (e.m_pElement != nullptr && e.m_pElement->GetData("callQualifyingData", hex))
    {
        // Decoding runs first because the prefix is compared on the decoded text. Text shorter
        // than the prefix compares unequal and is refused; the bare prefix is accepted and leaves
        // an empty string. A request without this element skips the check.
        if (!ctireq::fromHexBinary(hex, data) ||
            data.compare(0, std::strlen(CC_ALT_DESTINATION), CC_ALT_DESTINATION) != 0)
            return ccRefuse(event, CTIGATE_ERR_OPERATION, "invalidParameterValue");
        data.erase(0, std::strlen(CC_ALT_DESTINATION));
    }
    CSTA_INF("AssociateData received with callQualifyingData=%s", data.c_str());
    // Tested after the data, so malformed data on a call without this flag is answered with
    // invalidParameterValue, not invalidConnectionID.
    if ((word2 & CC_FLAG2_CNIM_CALL) == 0)
    {
        CSTA_ERR("[%s:%d] CstaRequestAssociateData: Rejecting AssociateData request on non-CNIM call.", e.m_cstaCtxId,
                 e.m_seqId);
        return ccRefuse(event, CTIGATE_ERR_OPERATION, "invalidConnectionID");
    }
    // A true result ends the request here, before a request is attached or a timer started.
    if (CstaRejRequestPermitted(CC_REQ_ASSOCIATE_DATA, "AssociateData", event))
        return CTIGATE_RESULT_NO_CHANGE;
    // Ownership of the new engine request passes to the event, which carries it out as an engine
    // request under a fresh sequence id.
    e.attach(std::make_unique<cCtigateUceRequest>(e, static_cast<uint32_t>(getReqSeqId()), CC_REQ_ASSOCIATE_DATA),
             CTIGATE_OUT_UCE_REQUEST);
    CtigateStartUceRequestTimer(e.m_cstaCtxId, CC_ASSOCIATE_DATA_TIMEOUT_MS);
    // The same result as after a refusal, so the caller cannot tell the two apart by the return
    // value.
    return CTIGATE_RESULT_NO_CHANGE;
}
