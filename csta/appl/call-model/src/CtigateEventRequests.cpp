// Filling an internal event from an application's call-control request:
// the dispatch by request tag, the common request initialiser, the requests
// that start a call and the end step every request passes.
#include "CtigateEvent.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "CtigateDeviceBlocks.h"
#include "CtigateRequestFields.h"

#include <cstring>
#include <string>

namespace
{
using ctireq::requestDevice;
using ctireq::serviceId;
using ctireq::setDn;
using ctireq::setKey;
using ctireq::sRequestDevice;
using ctireq::text;
using ctireq::withoutSeparators;

// The comparison is exact: "true" and "1" are the two true forms of an XML Schema boolean, while
// "TRUE" or an empty text counts as false.
bool isTrue(const std::string& v)
{
    return v == "true" || v == "1";
}

// One row ties a request's element name to its internal event id and to the child element whose
// deviceID gives the active device. A request that needs no more than the common initialiser is
// supported by adding a row.
struct sTagEvent
{
    const char* tag;
    int eventId;
    const char* connection;   // the request's connection element
};

// Requests read by the common initialiser with the device of their connection.
const sTagEvent g_simpleRequests[] = {
    {"AcceptCall", EvCstaAcceptCallRequest, "callToBeAccepted"},
    {"AnswerCall", EvCstaAnswerCallRequest, "callToBeAnswered"},
    {"CallBackCallRelated", EvCstaCallbackCallRelatedRequest, "callBackConnection"},
    {"ClearConnection", EvCstaClearConnectionRequest, "connectionToBeCleared"},
    {"HoldCall", EvCstaHoldRequest, "callToBeHeld"},
    {"RetrieveCall", EvCstaRetrieveRequest, "callToBeRetrieved"},
    {"GenerateDigits", EvCstaGenerateDigitsRequest, "connectionToSendDigits"},
};

bool isTag(const cElementBase& e, const char* name)
{
    // An element without a name matches nothing; the check also keeps a null pointer away from
    // strcmp.
    const char* own = e.GetName();
    return own != nullptr && std::strcmp(own, name) == 0;
}

// The application call-back id (visual separators removed) and name of
// the request's private data.
void readCallback(cCtigateEvent& ev, const cElementBase& e, const char* request)
{
    // Separators are removed from the id but not from the name. Both fields are written even when
    // the request carries neither, so they end up empty in that case.
    const std::string id = withoutSeparators(CtigateGetPrivateItem(e, "appCallbackID"));
    const std::string name = CtigateGetPrivateItem(e, "appCallbackName");
    CstaCopyText(ev.m_appCallbackID, sizeof ev.m_appCallbackID, id.c_str());
    CstaCopyText(ev.m_appCallbackName, sizeof ev.m_appCallbackName, name.c_str());
    if (!id.empty() || !name.empty())
        CSTA_INF("cCtigateEvent:%s get appCallbackID(stripped of separators)=%s appCallbackName=%s", request,
                 ev.m_appCallbackID, ev.m_appCallbackName);
}

// The media classes a request asks for: bit 1 voice, 2 video, 4 message,
// read from the media class's elements 136 (voice), 138 (image: the video
// class, as the events name it) and 144 (message).
int mediaClasses(const cElementBase& e, const char* path)
{
    constexpr struct
    {
        int tag;
        int bit;
    } classes[] = {{136, CTIGATE_MEDIA_VOICE}, {138, CTIGATE_MEDIA_VIDEO}, {144, CTIGATE_MEDIA_MESSAGE}};
    // The element names are appended to this base, so the caller passes the path of the parent of
    // mediaClass.
    const std::string base = std::string(path) + "/mediaClass/";
    int bits = 0;
    for (const auto& c : classes)
    {
        // The element names come from the tag table. A class whose tag has no name there is
        // skipped, as if it were not asked for. With voice and image both true the result is 1 | 2
        // = 3.
        const char* name = GetCSTATags().GetStringFromId(c.tag);
        if (name != nullptr && isTrue(text(e, base + name)))
            bits |= c.bit;
    }
    return bits;
}
} // namespace

// The part shared by requests on an existing call: it copies the wrapper's invoke id and
// connection handle, then adds the devices and call side of the stored context and the active
// device the caller passes. Fields a request fills for itself can be set before or after the call,
// except those this method overwrites.
void cCtigateEvent::initializeFromXMLRequest(tsMessageWrapper& w, const cElementBase& e, int eventId,
                                             const char* activeDn)
{
    m_eventId = eventId;
    CstaCopyText(m_invokeId, sizeof m_invokeId, w.m_invokeId);
    m_connHdl = w.m_connHandle;
    cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
    // This is a plain pointer into the element the wrapper holds, so the event must not use it
    // after the wrapper's element is gone.
    m_pElement = &e;
    m_sourceKind = CTIGATE_SOURCE_REQUEST;
    std::memset(&m_cstaCallContextId, 0, sizeof m_cstaCallContextId);
    // The structure is zeroed first and at most 15 characters are copied, so a shorter id is
    // followed by zero bytes and a longer one is cut.
    std::memcpy(m_cstaCallContextId.contextName, m_cstaCtxId, strnlen(m_cstaCtxId, 15));
    m_cstaCallContextId.contextType = 90;

    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    // Zero means the record was read. Otherwise the engine context id, the calling and called
    // devices and the call side keep the values they had.
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(m_cstaCtxId, ctx) == 0)
    {
        std::memcpy(m_uceCallContextId.contextName, strToCtx(ctx.m_uceCallContextId), 16);
        m_uceCallContextId.contextType = 55;
        // For these three requests the stored called number is not taken over, and m_calledDevice
        // stays as it was.
        if (eventId != EvCstaClearConnectionRequest && eventId != EvCstaReconnectRequest &&
            eventId != EvCstaGroupPickupCallRequest)
            m_calledDevice.deviceID.setDn(ctx.m_calledDeviceDN);
        // The stored calling number and call side replace whatever the caller of this method has
        // set.
        m_callingDevice.deviceID.setDn(ctx.m_callingDeviceDN);
        m_callSide = ctx.m_callSide;
    }
    m_activeDevice.deviceID.setDn(activeDn);
    // A key id on the request's own device names the keyset line it acts for.
    if (const sCtigateDeviceBlocks* blocks = CtigateDeviceBlocksOf(e); blocks != nullptr && blocks->main[0] != '\0')
        setKey(m_activeDevice, requestDevice(e, blocks->main).keyId);
    CSTA_INF("[%s:%d] cCtigateEvent: Got %s request from CSTA appl for %s. CallSide: (%d)%s", m_cstaCtxId, m_seqId,
             e.GetName(), activeDn, m_callSide, m_callSide == 0 ? "A Side" : "B Side");
    CSTA_DET("cCtigateEvent: MediaType = %d, CallCharacteristics = %d", m_mediaType, m_callCharacteristics);
}

// Finds the request by element name, first in the table, then in the chain of special cases, then
// among the two-call requests, and fills the event from it. Requests it recognises then pass the
// pending check before their result is returned. initialize() calls this after it has found a
// stored context.
int cCtigateEvent::initializeApplServiceRequest(tsMessageWrapper& w)
{
    const cElementBase* element = w.m_element.get();
    if (element == nullptr)
        return CTIGATE_INIT_INVALID_EVENT;
    const cElementBase& e = *element;
    // A refusal found while reading a request is mostly kept here rather than returned at once, so
    // the end step can still drop a repeated request or report one that is pending.
    int result = CTIGATE_INIT_OK;
    bool known = false;

    for (const sTagEvent& r : g_simpleRequests)
    {
        if (!isTag(e, r.tag))
            continue;
        known = true;
        // AcceptCall is checked before the common initialiser runs, because that would already
        // write the new connection handle to the stored context. Only the value 2 refuses here; a
        // repeated invoke id, value 1, is left to the end step.
        if (r.eventId == EvCstaAcceptCallRequest &&
            cCstaCallContext::checkForPendingRequest(m_cstaCtxId, cCstaCallContext::PENDING_KIND_OTHER, w.m_invokeId,
                                                     w.m_connHandle) == 2)
        {
            CSTA_INF("AcceptCall request is blocked by a previous request : Reject current AcceptCall Request");
            return REQUEST_STILL_PENDING;
        }
        // For AnswerCall the path becomes "callToBeAnswered/deviceID".
        const sRequestDevice d = requestDevice(e, std::string(r.connection) + "/deviceID");
        initializeFromXMLRequest(w, e, r.eventId, serviceId(d.number).c_str());
        break;
    }

    // The empty branch keeps a request found in the table out of the chain below.
    if (known)
    {
    }
    else if (isTag(e, "MakeCall"))
    {
        // MakeCall does not use the common initialiser: its devices come from the request itself,
        // not from a stored call.
        known = true;
        m_eventId = EvCstaMakeCallRequest;
        m_callSide = 0;
        CstaCopyText(m_invokeId, sizeof m_invokeId, w.m_invokeId);
        m_connHdl = w.m_connHandle;
        cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
        m_pElement = &e;
        std::memset(&m_cstaCallContextId, 0, sizeof m_cstaCallContextId);
        std::memcpy(m_cstaCallContextId.contextName, m_cstaCtxId, strnlen(m_cstaCtxId, 15));
        m_cstaCallContextId.contextType = 90;
        const sRequestDevice calling = requestDevice(e, "callingDevice");
        setDn(m_callingDevice, calling.number);
        setKey(m_callingDevice, calling.keyId);
        // The copy is made after both number and key are set, so the active device carries both.
        m_activeDevice = m_callingDevice;
        readCallback(*this, e, "MakeCall");
        setDn(m_calledDevice, withoutSeparators(text(e, "calledDirectoryNumber")));
        // Traced by bits: nothing asked for gives voice; voice with video (3) is kept; message
        // alone (4) is kept; message with video (6) is reduced to message; video alone (2) is
        // refused with BAD_MEDIATYPE.
        const int bits = mediaClasses(e, "mediaCallCharacteristics");
        if ((bits & CTIGATE_MEDIA_VIDEO) != 0)
            CSTA_INF("cCtigateEvent: MakeCall get mediatype=video");
        if ((bits & CTIGATE_MEDIA_MESSAGE) != 0)
            CSTA_INF("cCtigateEvent: MakeCall get mediatype=message");
        m_mediaType = bits;
        if (bits == 0)
        {
            m_mediaType = CTIGATE_MEDIA_VOICE;
            CSTA_INF("cCtigateEvent: MakeCall get default mediatype=%d", m_mediaType);
        }
        else if ((bits & CTIGATE_MEDIA_VOICE) == 0)
        {
            CSTA_INF("cCtigateEvent: MakeCall mediaType=non-voice");
            if ((bits & CTIGATE_MEDIA_MESSAGE) != 0 && (bits & CTIGATE_MEDIA_VIDEO) != 0)
            {
                m_mediaType = CTIGATE_MEDIA_MESSAGE;
                CSTA_INF("cCtigateEvent: MakeCall with message only =%d", m_mediaType);
            }
            else if ((bits & CTIGATE_MEDIA_VIDEO) != 0)
            {
                CSTA_INF("cCtigateEvent: MakeCall return with BAD_MEDIATYPE");
                result = BAD_MEDIATYPE;
            }
        }
    }
    else if (isTag(e, "DeflectCall"))
    {
        known = true;
        const sRequestDevice d = requestDevice(e, "callToBeDiverted/deviceID");
        initializeFromXMLRequest(w, e, EvCstaDivertRequest, serviceId(d.number).c_str());
        const sRequestDevice target = requestDevice(e, "newDestination");
        // A destination with a one-number device is stored by its service id; another destination
        // is stored as the dialled number without separators.
        if (!target.ond.empty())
            m_newDestinationDevice.Set(serviceId(target.number));
        else
            m_newDestinationDevice.Set(withoutSeparators(target.number));
    }
    else if (isTag(e, "ConsultationCall"))
    {
        known = true;
        // The rule is stricter than for MakeCall: whatever is asked for must include voice.
        // Message alone (4), accepted there, gives BAD_MEDIATYPE here, while an empty request
        // again counts as voice.
        const int bits = mediaClasses(e, "consultMediaCallCharacteristics");
        m_mediaType = bits == 0 ? CTIGATE_MEDIA_VOICE : bits;
        if ((bits & (CTIGATE_MEDIA_VIDEO | CTIGATE_MEDIA_MESSAGE)) != 0 && (bits & CTIGATE_MEDIA_VOICE) == 0)
            result = BAD_MEDIATYPE;
        readCallback(*this, e, "ConsultationCall");
        const sRequestDevice d = requestDevice(e, "existingCall/deviceID");
        initializeFromXMLRequest(w, e, EvCstaConsultRequest, serviceId(d.number).c_str());
    }
    else if (isTag(e, "AssociateData"))
    {
        known = true;
        const sRequestDevice d = requestDevice(e, "existingCall/deviceID");
        // The device number is passed on as given here, without the serviceId() step the
        // neighbouring requests use.
        initializeFromXMLRequest(w, e, EvCstaAssociateDataRequest, d.number.c_str());
    }
    else if (isTag(e, "ChangeConnectionInformation"))
    {
        known = true;
        // As with AcceptCall, the check comes before the initialiser changes the stored connection
        // handle.
        if (cCstaCallContext::checkForPendingRequest(m_cstaCtxId, cCstaCallContext::PENDING_KIND_OTHER, w.m_invokeId,
                                                     w.m_connHandle) == 2)
        {
            CSTA_INF("ChangeConnectionInformation request is blocked by a previous request : Reject current "
                     "ChangeConnectionInformation Request");
            return REQUEST_STILL_PENDING;
        }
        const sRequestDevice d = requestDevice(e, "connection/deviceID");
        initializeFromXMLRequest(w, e, EvCstaChangeConnectionInformationRequest, serviceId(d.number).c_str());
        // The blanks added at both ends let the first and last words match like the inner ones,
        // and the search finds whole words only: "voice image" gives voice and video, "voicemail"
        // gives nothing.
        const std::string media = " " + text(e, "requestedMediaTypes") + " ";
        int newType = 0;
        if (media.find(" voice ") != std::string::npos)
        {
            newType = CTIGATE_MEDIA_VOICE;
            CSTA_INF("cCtigateEvent: CHANGECONNECTIONINFORMATION add MEDIA_TYPE_AUDIO to mediaType");
        }
        if (media.find(" image ") != std::string::npos)
        {
            newType |= CTIGATE_MEDIA_VIDEO;
            CSTA_INF("cCtigateEvent: CHANGECONNECTIONINFORMATION add MEDIA_TYPE_VIDEO to mediaType");
        }
        if (media.find(" message ") != std::string::npos)
        {
            newType |= CTIGATE_MEDIA_MESSAGE;
            CSTA_INF("cCtigateEvent: CHANGECONNECTIONINFORMATION add MEDIA_TYPE_IM to mediaType");
        }
        CSTA_DET("cCtigateEvent: CHANGECONNECTIONINFORMATION mediaType =%d", newType);
        // The longest value compared below, "transmitAndReceive", has 18 characters, so the cut at
        // 20 does not affect it. The numbers combine as bits: transmit 1, receive 2, both 3. A
        // missing or unknown value leaves m_flowDirection unchanged.
        const std::string flow = text(e, "requestedFlowDirection").substr(0, 20);
        if (flow == "receive")
            m_flowDirection = 2;
        else if (flow == "transmit")
            m_flowDirection = 1;
        else if (flow == "transmitAndReceive")
            m_flowDirection = 3;
        else if (flow == "none")
            m_flowDirection = 0;
        if (newType != 0)
        {
            m_mediaType = newType;
            CSTA_INF("cCtigateEvent: CHANGECONNECTIONINFORMATION m_mediaType =%d", m_mediaType);
        }
        else
        {
            // The request type is recorded here because initialize() returns on a refusal before
            // it reaches its own recording step. m_mediaType keeps its earlier value.
            cCstaCallContext::setCstaRequestType(m_cstaCtxId, m_eventId);
            CSTA_INF("cCtigateEvent: CHANGECONNECTIONINFORMATION mediaType is 0, negative response");
            result = BAD_MEDIATYPE;
        }
    }
    else if (isTag(e, "GroupPickupCall"))
    {
        known = true;
        const sRequestDevice picking = requestDevice(e, "newDestination");
        CSTA_INF("initialize CSTATAG_GROUPPICKUPCALL with dn %s ", picking.number.c_str());
        m_callSide = 0;
        const std::string sid = serviceId(picking.number);
        setDn(m_callingDevice, sid);
        setKey(m_callingDevice, picking.keyId);
        m_activeDevice = m_callingDevice;
        // The common initialiser sets the active device again from the same service id, and it
        // leaves the called device alone for this event.
        initializeFromXMLRequest(w, e, EvCstaGroupPickupCallRequest, sid.c_str());
    }
    else if (isTag(e, "JoinCall"))
    {
        known = true;
        m_eventId = EvCstaJoinCallRequest;
        // The type and the call side go to the stored context at once, before the devices are
        // checked, so they are recorded for a join that is refused below as well.
        cCstaCallContext::setCstaRequestType(m_cstaCtxId, m_eventId);
        m_callSide = 0;
        cCstaCallContext::setCallSide(m_cstaCtxId, 0);
        CstaCopyText(m_invokeId, sizeof m_invokeId, w.m_invokeId);
        m_connHdl = w.m_connHandle;
        cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
        m_pElement = &e;
        std::memset(&m_cstaCallContextId, 0, sizeof m_cstaCallContextId);
        std::memcpy(m_cstaCallContextId.contextName, m_cstaCtxId, strnlen(m_cstaCtxId, 15));
        m_cstaCallContextId.contextType = 90;
        const sRequestDevice joining = requestDevice(e, "joiningDevice");
        setDn(m_callingDevice, joining.number);
        if (!joining.keyId.empty())
        {
            setKey(m_callingDevice, joining.keyId);
            // A key id must resolve to the joining device's own number. On a mismatch the
            // remaining fields are not read, but the request still passes the end step before
            // BAD_DN is returned.
            if (serviceId(joining.keyId) != joining.number)
                result = BAD_DN;
        }
        if (result == CTIGATE_INIT_OK)
        {
            m_activeDevice = m_callingDevice;
            const sRequestDevice active = requestDevice(e, "activeCall/deviceID");
            setDn(m_calledDevice, serviceId(active.number));
            setKey(m_calledDevice, active.keyId);
            // A join needs both ends, so an empty joining or active number refuses it.
            if (m_callingDevice.deviceID.m_dn[0] == '\0' || m_calledDevice.deviceID.m_dn[0] == '\0')
                result = BAD_DN;
            else
            {
                // Anything other than "doNotPrompt", a missing element included, means prompting.
                // In the same way, a participation type other than "silent" becomes 1.
                m_autoOriginateDoNotPrompt = text(e, "autoOriginate") == "doNotPrompt";
                CSTA_DET("initializeApplServiceRequest: %s ", m_autoOriginateDoNotPrompt ? "doNotPrompt" : "prompt");
                m_participationType = text(e, "participationType") == "silent" ? 2 : 1;
                // The call id named in the request replaces the one initialize() formatted from
                // the stored context.
                CstaCopyText(m_cstaReportedCallId, sizeof m_cstaReportedCallId, text(e, "activeCall/callID").c_str());
                readCallback(*this, e, "JoinCall");
            }
        }
    }
    else if (isTag(e, "CallBackNonCallRelated"))
    {
        known = true;
        m_eventId = EvCstaCallBackNonCallRelatedRequest;
        m_callSide = 0;
        CstaCopyText(m_invokeId, sizeof m_invokeId, w.m_invokeId);
        m_connHdl = w.m_connHandle;
        cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
        m_pElement = &e;
        std::memset(&m_cstaCallContextId, 0, sizeof m_cstaCallContextId);
        std::memcpy(m_cstaCallContextId.contextName, m_cstaCtxId, strnlen(m_cstaCtxId, 15));
        m_cstaCallContextId.contextType = 90;
        // The path of the originating device depends on the element, so it is asked for rather
        // than fixed as in the other branches.
        const sRequestDevice originating = requestDevice(e, ctireq::callBackOriginatorPath(e));
        setDn(m_callingDevice, originating.number);
        setKey(m_callingDevice, originating.keyId);
        m_activeDevice = m_callingDevice;
        const sRequestDevice target = requestDevice(e, "targetDevice");
        setDn(m_callBackTargetDevice, target.number);
        setKey(m_callBackTargetDevice, target.keyId);
    }

    if (!known)
    {
        // The requests on two calls of one device; a refusal there ends the
        // request at once.
        const int twoCall = initializeTwoCallRequest(w, e, known);
        // This refusal is returned without the pending check, unlike the results collected in the
        // chain above.
        if (known && twoCall != CTIGATE_INIT_OK)
            return twoCall;
    }
    if (!known)
    {
        CSTA_INF("[%s:%d] cCtigateEvent: Got unsupported request %d(%s) from CSTA appl", m_cstaCtxId, m_seqId,
                 e.GetTagId(), e.GetName());
        return CTIGATE_INIT_OK;
    }

    // End step: a repeated invoke id is dropped, a request while another is
    // pending refused.
    cCstaCallContext::ePendingKind kind = cCstaCallContext::PENDING_KIND_OTHER;
    // The kind tells the pending check which sort of request is asking. Requests not listed here,
    // such as HoldCall or AnswerCall, are checked as PENDING_KIND_OTHER.
    if (m_eventId == EvCstaMakeCallRequest)
        kind = cCstaCallContext::PENDING_KIND_MAKE_CALL;
    else if (m_eventId == EvCstaJoinCallRequest)
        kind = cCstaCallContext::PENDING_KIND_JOIN_CALL;
    else if (m_eventId == EvCstaConsultRequest)
        kind = cCstaCallContext::PENDING_KIND_CONSULTATION_CALL;
    else if (m_eventId == EvCstaClearConnectionRequest)
        kind = cCstaCallContext::PENDING_KIND_CLEAR_CONNECTION;
    else if (m_eventId == EvCstaDivertRequest)
        kind = cCstaCallContext::PENDING_KIND_DEFLECT_CALL;
    const int pending = cCstaCallContext::checkForPendingRequest(m_cstaCtxId, kind, w.m_invokeId, w.m_connHandle);
    // The pending check outranks a refusal held in result: a repeated MakeCall that asks for video
    // alone is dropped, not answered with BAD_MEDIATYPE.
    if (pending == 1)
        return CTIGATE_INIT_DROP;
    if (pending == 2)
        return REQUEST_STILL_PENDING;
    // The one-number devices the request's device blocks name: the main
    // device, the secondary device (the other call of a two-call request)
    // and the target device (for MakeCall its calling device).
    const auto ondOf = [&e](const char* path) { return *path != '\0' ? requestDevice(e, path).ond : std::string(); };
    if (const sCtigateDeviceBlocks* blocks = CtigateDeviceBlocksOf(e); blocks != nullptr)
    {
        // A block path that is empty for this request yields an empty device. For an element
        // without blocks, the three fields are not touched.
        m_onsDevice.Set(ondOf(blocks->main));
        m_onsDevice2.Set(ondOf(blocks->secondary));
        m_onsTargetDevice.Set(ondOf(blocks->target));
    }
    CSTA_DET("Call control request has onsDevice = %s,  onsDevice2 = %s, and targetOnsDevice %s",
             m_onsDevice.c_str(), m_onsDevice2.c_str(), m_onsTargetDevice.c_str());
    // A refusal such as BAD_MEDIATYPE or BAD_DN found while reading the request takes effect here,
    // with the event already filled as far as it was read.
    return result;
}
