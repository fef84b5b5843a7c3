// Filling an internal event from a stage wrapper, and the end of a request
// in its call context.
#include "CtigateEvent.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaMarshalled.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The requests that start a call: a missing context is a bad device, not a
// bad call id.
bool startsCall(int tag)
{
    // The names are resolved to tag ids through the table and compared as numbers, so a further
    // call-starting request needs just its name in this list.
    const NameSpaceLookupTable& tags = GetCSTATags();
    for (const char* name : {"JoinCall", "MakeCall", "CallBackNonCallRelated", "GroupPickupCall"})
        if (tags.GetIdFromString(name) == tag)
            return true;
    return false;
}

bool isClearConnection(int tag)
{
    return GetCSTATags().GetIdFromString("ClearConnection") == tag;
}

const char* deviceText(const sCstaDeviceInfo& d)
{
    return d.deviceID.m_dn;
}

// The engine message of the wrapper into message: taken from the one the
// sequence stage read, else read from the flat form.
bool readEngineMessage(tsMessageWrapper& w, cMarshalledUCEMessage& message)
{
    // m_decoded is set to null whether or not the take succeeds, so a second read cannot take from
    // the same message. When the take fails, control falls through to the flat payload.
    if (w.m_decoded != nullptr)
    {
        const bool taken = message.takeFrom(*w.m_decoded);
        w.m_decoded = nullptr;
        if (taken)
            return true;
    }
    const auto* cursor = static_cast<const uint8_t*>(w.m_payload);
    // A negative length would become a huge std::size_t in the cast, so zero and anything below it
    // count as 0 bytes.
    std::size_t remaining = w.m_payloadLength > 0 ? static_cast<std::size_t>(w.m_payloadLength) : 0;
    return cursor != nullptr && message.Unflatten(cursor, remaining);
}
} // namespace

// Copies the context id, which is the key for the store calls below, then reads the stored
// context, the engine message and the reported call id. After that it takes one of three paths:
// response, event or application request. The return value is CTIGATE_INIT_OK, another init code,
// or a refusal such as BAD_DN or BAD_CALLID.
int cCtigateEvent::initialize(tsMessageWrapper& w)
{
    CstaCopyText(m_cstaCtxId, sizeof m_cstaCtxId, w.m_callContextId);
    CstaCopyText(m_cstaActiveCtxId, sizeof m_cstaActiveCtxId, w.m_callContextId);

    // The stored context's fields read below, as they are now (read in
    // place: not a copy of the whole record); empty without a context.
    struct
    {
        // The buffers take their sizes from the context's own fields, so the copies below fit
        // exactly even if a field's length changes.
        unsigned char m_reportedCallId[sizeof(cCstaCallContext::m_reportedCallId)] = {};
        char m_uceCallContextId[sizeof(cCstaCallContext::m_uceCallContextId)] = {};
        char m_deviceDN[sizeof(cCstaCallContext::m_deviceDN)] = {};
    } ctx;
    // The values are fixed here, before initializeApplServiceRequest() writes to the store. The
    // later checks on the engine context id and the device number therefore compare against the
    // state from before the request.
    const bool haveContext = cCstaCallContext::readCstaCallContext(m_cstaCtxId, [&ctx](const cCstaCallContext& c) {
        std::memcpy(ctx.m_reportedCallId, c.m_reportedCallId, sizeof ctx.m_reportedCallId);
        std::memcpy(ctx.m_uceCallContextId, c.m_uceCallContextId, sizeof ctx.m_uceCallContextId);
        std::memcpy(ctx.m_deviceDN, c.m_deviceDN, sizeof ctx.m_deviceDN);
    });

    // m_msgType has two uses: it holds one of these two engine message types, or else the CSTA tag
    // of an application request.
    const bool engineResponse = w.m_msgType == UCE_MSGTYPE_CSTA_RESPONSE;
    const bool engineEvent = w.m_msgType == UCE_MSGTYPE_CSTA_EVENT;
    if (engineResponse || engineEvent)
    {
        if (engineEvent)
            m_uceMessage = std::make_unique<cCstaEventElement>();
        else
            m_uceMessage = std::make_unique<cCstaResponse>();
        if (!readEngineMessage(w, *m_uceMessage))
        {
            CSTA_ERR("[%s:%d] cCtigateEvent: call-engine message of %d bytes does not read", m_cstaCtxId, m_seqId,
                     w.m_payloadLength);
            // The message that failed to read is released before m_pUceMessage is pointed at it,
            // so no pointer to it is left behind.
            m_uceMessage.reset();
            return CTIGATE_INIT_INVALID_EVENT;
        }
        // m_uceMessage owns the object; m_pUceMessage is a plain pointer to it and must not be
        // deleted.
        m_pUceMessage = m_uceMessage.get();
    }

    // The stored context takes precedence. Without one, an engine event can still supply the id
    // from its own message, while a response or a request leaves the field unfilled and is turned
    // away below.
    if (haveContext)
        cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, m_cstaReportedCallId);
    else if (engineEvent)
    {
        sReportedCallId callId{};
        if (m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
            cCstaCallContext::reportedCallIdBinToString(callId.m_callId, m_cstaReportedCallId);
    }

    if (engineResponse)
    {
        if (!haveContext)
        {
            CSTA_INF("[%s:%d] cCtigateEvent: Got BAD CALLID, not in CSTA call context.", m_cstaCtxId, m_seqId);
            return CTIGATE_INIT_UNKNOWN_RESPONSE;
        }
        return initializeUCEResponse(w);
    }
    // Unlike a response, an engine event goes on without a stored context.
    if (engineEvent)
        return initializeUCEEvent(w);

    // An application request: its kind is its CSTA tag.
    const int tag = w.m_msgType;
    if (!haveContext)
    {
        if (startsCall(tag))
        {
            CSTA_INF("[%s:%d] cCtigateEvent: Got invalid call context, returning BAD_DN.", m_cstaCtxId, m_seqId);
            return BAD_DN;
        }
        CSTA_INF("[%s:%d] cCtigateEvent: Got invalid call context, returning BAD_CALLID.", m_cstaCtxId, m_seqId);
        return BAD_CALLID;
    }
    if (isClearConnection(tag))
    {
        // Only a context bound to an actual call of the engine (its id text
        // starts with an F) can be cleared.
        const char* uce = ctx.m_uceCallContextId;
        // An F in the first or the second position is accepted: "F1" and "0F" pass, "12" is
        // refused. The test for an empty id comes before uce[1] is read, so an empty id is refused
        // without looking past its terminator.
        if (uce[0] != 'F' && (uce[0] == '\0' || uce[1] != 'F'))
        {
            CSTA_INF("[%s:%d] cCtigateEvent: ClearConnection request is rejected because the UCE context(%s) is not "
                     "associated an actual call, returning BAD_CALLID.",
                     m_cstaCtxId, m_seqId, uce);
            return BAD_CALLID;
        }
    }
    const int result = initializeApplServiceRequest(w);
    // A refused or dropped request leaves here, before its type is written to the context, so this
    // step does not overwrite the type recorded for a request still in progress.
    if (result != CTIGATE_INIT_OK)
        return result;
    cCstaCallContext::setCstaRequestType(m_cstaCtxId, m_eventId);
    traceRequest();

    // The device named in the request must be the one the context was stored for. The exception
    // inside applies to ClearConnection alone.
    if (std::strcmp(ctx.m_deviceDN, deviceText(m_activeDevice)) != 0)
    {
        // A member of a large conference may be cleared by a device without
        // the CSTA service.
        if (m_eventId == EvCstaClearConnectionRequest && !CstaServiceProvisionedForDN(deviceText(m_activeDevice)))
        {
            int32_t flags = 0;
            // A non-zero result means the flags could not be read. The membership is then
            // unproven, and the request is refused.
            if (cCstaCallContext::getCstaFlag(m_cstaCtxId, flags) != 0)
            {
                CSTA_ERR("Could not retrieve the flags from the context ");
                return BAD_DN;
            }
            if ((flags & CCFLAG_LCS_MEMBER) != 0)
                return CTIGATE_INIT_OK;
        }
        CSTA_INF("[%s:%d] cCtigateEvent: Got BAD DN in request.m_myCallCtx.deviceDN:%s !=  m_activeDevice:%s",
                 m_cstaCtxId, m_seqId, ctx.m_deviceDN, deviceText(m_activeDevice));
        return BAD_DN;
    }
    return CTIGATE_INIT_OK;
}

void cCtigateEvent::traceRequest() const
{
    // The arguments must stay in the order of the format, so a new field needs a change in both
    // places. The std::string temporaries live until the end of the logging expression, which
    // keeps their c_str() pointers valid while the text is formatted.
    CSTA_DET("m_seqId=%d ,m_cstaCtxId=%s,m_eventId=%s, m_callSide=%s, m_uceCallContextId.contextName=%s, "
             "m_uceCallContextId.contextType=%d, m_cstaCallContextId.contextName=%s, "
             "m_cstaCallContextId.contextType=%d, m_activeDevice=%s, m_cstaActiveCtxId=%s, m_callingDevice=%s, "
             "m_calledDevice=%s, m_cstaHeldCtxId=%s, m_newDestinationDevice=%s, m_lastRedirectionDevice=%s, "
             "m_onsDevice=%s, m_onsTargetDevice=%s, m_partnerDevice=%s, m_callBackTargetDevice=%s, m_invokeId=%s, "
             "m_connHdl=%d, m_mediaType=%d, ",
             m_seqId, m_cstaCtxId, getEventStr(m_eventId), m_callSide == 0 ? "A Side" : "B Side",
             std::string(ctxToStr(m_uceCallContextId)).c_str(), m_uceCallContextId.contextType,
             std::string(ctxToStr(m_cstaCallContextId)).c_str(), m_cstaCallContextId.contextType,
             deviceText(m_activeDevice), m_cstaActiveCtxId, deviceText(m_callingDevice), deviceText(m_calledDevice),
             m_cstaHeldCtxId, m_newDestinationDevice.c_str(), deviceText(m_lastRedirectionDevice), m_onsDevice.c_str(),
             m_onsTargetDevice.c_str(), deviceText(m_partnerDevice), deviceText(m_callBackTargetDevice), m_invokeId,
             m_connHdl, m_mediaType);
}

namespace
{
void cancelRequestTimer(const char* ctxId)
{
    VytTmTimerId timer{};
    if (cCstaCallContext::getTimerId(ctxId, timer) != 0)
        return;
    const VytTmTimerId none{};
    // An all-zero id stands for no timer, so there is nothing to cancel or to reset.
    if (std::memcmp(&timer, &none, sizeof timer) == 0)
        return;
    CstaCancelKeyedTimer(timer);
    // The stored id is reset after the cancel, so a later call does not cancel the same timer
    // again.
    cCstaCallContext::putTimerId(ctxId, nullptr);
}
} // namespace

void cCtigateEvent::clearServiceRequest(const char* cstaCtxId, bool force)
{
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (cstaCtxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(cstaCtxId, ctx) != 0)
        return;
    CSTA_DET("clearServiceRequest: evaluating ctx %s with force=%s invokeID %s timer %d with NOTRECEIVED_RESP=%s and "
             "NOTRECEIVED_EVENT=%s",
             cstaCtxId, force ? "true" : "false", ctx.m_invokeID, static_cast<int>(VytTmTimerNumber(ctx.m_timerId)),
             (ctx.m_flags & CCFLAG_NOTRECEIVED_RESP) != 0 ? "true" : "false",
             (ctx.m_flags & CCFLAG_NOTRECEIVED_EVENT) != 0 ? "true" : "false");
    // With force, both wait flags are removed and the request ends now. Without it, one flag still
    // set is enough to return: if the response has arrived but the event has not, the request
    // stays open until a later call finds both flags gone.
    if (force)
    {
        int32_t bits = CCFLAG_NOTRECEIVED_RESP | CCFLAG_NOTRECEIVED_EVENT;
        cCstaCallContext::removeCstaFlagAsync(cstaCtxId, bits);
    }
    else if ((ctx.m_flags & (CCFLAG_NOTRECEIVED_RESP | CCFLAG_NOTRECEIVED_EVENT)) != 0)
        return;
    // An empty invoke id means no request is open, which makes a repeated call for the same
    // context end here.
    if (ctx.m_invokeID[0] == '\0')
        return;
    CSTA_INF("clearServiceRequest: cleaning up ctx %s for request %s(%d)", cstaCtxId,
             getEventStr(ctx.m_cstaRequestType), ctx.m_cstaRequestType);
    // This empties the id in the store. The local ctx still holds the old id, and the loop below
    // needs it to find the contexts that share the request.
    cCstaCallContext::setInvokeID(cstaCtxId, "");

    if (ctx.m_cstaRequestType != EvCstaJoinCallRequest)
    {
        // The device's other calls with a request pending, as the store
        // keeps them per device.
        std::vector<cCstaCallContext> others;
        cCstaCallContext::getOtherCallRecordsPending(&ctx, cCstaCallContext::OTHERS_ALL, others);
        for (const cCstaCallContext& other : others)
        {
            // Contexts with a different invoke id belong to other requests. If this context and a
            // second one hold "17" and a third holds "18", the second is ended too and the third
            // keeps its id and timer.
            if (std::strcmp(other.m_invokeID, ctx.m_invokeID) != 0)
                continue;
            CSTA_INF("clearServiceRequest: Also removing invokeID for CstaCtxId=%s.", other.m_cstaCtxId);
            cCstaCallContext::setInvokeID(other.m_cstaCtxId, "");
            cancelRequestTimer(other.m_cstaCtxId);
        }
    }
    cancelRequestTimer(cstaCtxId);
}
