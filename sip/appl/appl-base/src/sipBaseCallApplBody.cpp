// The bodies of the call applications' outgoing messages: the SDP to send,
// or a multipart/mixed body whose parts carry the SDP, lawful-interception
// data, a location identification number, recording metadata and JSON; and
// the plain bodies of MESSAGE, NOTIFY, INFO and ACK. The body-describing
// header lines (Content-Type, Content-Length, Content-Disposition and,
// where a part needs it, Require and MIME-Version) are appended to the
// header text being built.
#include "sipBaseCallpAppl.h"

#include "UceFacility.h"
#include "UcePduInfo.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace
{
constexpr const char* kBoundary = cSipBaseCallpAppl::MULTIPART_BOUNDARY;
constexpr std::size_t kSdpTextSize = 20480;

bool isResponseName(const std::string& method)
{
    return !method.empty() && method[0] >= '1' && method[0] <= '6';
}

// The call-engine message a request record carries, of the given type.
const cUceBaseMsg* uceMsgOfType(const cSipCtxApplRequest* request, int32_t type)
{
    if (request == nullptr)
        return nullptr;
    const cUceBaseMsg* msg = sipUceMsgOf(request->m_uceMsg, sizeof(cUceBaseMsg));
    return msg != nullptr && msg->m_messageId == type ? msg : nullptr;
}

bool callOnHold(const cSipContext* ctx)
{
    const cSdp* sdp = ctx->getSdpMsg();
    return sdp != nullptr && sdp->m_uceSideSdp.isSdpPresent() && sdp->m_uceSideSdp.isHoldState();
}

// The far end marks the call as recorded in its description.
bool farEndRecords(const cSipContext* ctx)
{
    const cSdp* sdp = ctx->getSdpMsg();
    return sdp != nullptr && sdp->m_nwSideSdp.isSdpPresent() && sdp->m_nwSideSdp.contains("a=record:on");
}

void traceAddedPart(const char* what)
{
    SIP_TRACE(SIP_TRC_INFO, "Add %s to message body", what);
}

void appendPart(std::string& body, const std::initializer_list<const char*> headers, const std::string& content)
{
    body += "--";
    body += kBoundary;
    body += "\r\n";
    for (const char* line : headers)
    {
        body += line;
        body += "\r\n";
    }
    body += "\r\n";
    body += content;
    body += "\r\n";
}

// Which parts a body has.
struct sBodyParts
{
    bool multipart = false;
    bool calea = false;
    bool lin = false;
    bool recording = false;
    bool json = false;
    bool pidfLo = false;
    // The SETUP asks to leave the PIDF-LO part out.
    bool suppressPidfLo = false;
    // The SETUP of an outgoing INVITE, whose emergency body parts (if it
    // holds any) go into a multipart body; null otherwise.
    const cUceBaseMsg* setup = nullptr;
    // That SETUP holds emergency body parts: the body is multipart.
    bool ecd = false;
    std::string linText;
    std::string recordingXml;
    std::string jsonText;
};
} // namespace

bool cSipBaseCallpAppl::buildRecordingMetadata(cSipContext* ctx, cSipDialogBase* dialog, bool response,
                                               std::string& xml)
{
    const bool incoming = ctx->getUaType() == UA_SERVER;
    const bool held = callOnHold(ctx);
    const bool marked = dialog != nullptr && dialog->hasTransferTarget();
    if (response)
    {
        if (!incoming || ctx->m_recordingSessionNeeded == 0)
            return false;
        sipRecInfo info("complete", ctx, 2);
        for (int i = 0; i < 2; ++i)
        {
            if (held)
                info.addDisassocParticipant(ctx, dialog, 0, 0, true);
            else
                info.addAssocParticipant(ctx, dialog, 1, 1);
        }
        constructSipRecXmlBody(xml, info);
        return true;
    }
    if (ctx->m_recordingSessionNeeded == 0)
    {
        // The far end records the call: a recording session starts now.
        if (!farEndRecords(ctx) || !marked || !(incoming || ctx->m_recordAware != 0))
            return false;
        SIP_TRACE(SIP_TRC_INFO, "SIPREC: Recording Indication through SDP is true");
        SIP_TRACE(SIP_TRC_INFO,
                  "Sending XML metadata in ACK message because SDP from other side is Recorded");
        ctx->m_recordingSessionNeeded = 1;
        setSipRecUniqueIds(ctx);
        sipRecInfo info("complete", ctx, 2);
        info.addAssocParticipant(ctx, dialog, 1, 1);
        info.addTransferToParticipant(dialog, 1, 1);
        dialog->setFlag(DLG_REC_TRANSFER_PARTICIPANT, false);
        constructSipRecXmlBody(xml, info);
        return true;
    }
    if (held)
    {
        sipRecInfo info("complete", ctx, 2);
        info.addDisassocParticipant(ctx, dialog, 0, 0, true);
        info.addDisassocParticipant(ctx, dialog, 0, 0, true);
        constructSipRecXmlBody(xml, info);
        return true;
    }
    // A transferred incoming call: the transferor leaves, the target joins.
    if (!incoming || ctx->getCallState() != static_cast<int32_t>(eCompleted) || !marked)
        return false;
    sipRecInfo info("complete", ctx, 3);
    info.addAssocParticipant(ctx, dialog, 1, 1);
    info.addParticipant(ctx, dialog, 1, 1, false, true);
    info.addTransferToParticipant(dialog, 1, 1);
    dialog->setFlag(DLG_REC_TRANSFER_PARTICIPANT, false);
    constructSipRecXmlBody(xml, info);
    return true;
}

int cSipBaseCallpAppl::buildSipMsgBody(cSipContext* ctx, cSipDialogBase* dialog, std::string& headers,
                                       std::string& body, const std::string& sdp, const std::string& method,
                                       const std::string& cseqMethod, const void* eventData)
{
    const std::string_view methodName(method);  // compared in line, without a call
    const bool response = isResponseName(method);
    const auto* request = response ? nullptr : static_cast<const cSipCtxApplRequest*>(eventData);
    const auto* answer = response ? static_cast<const cSipCtxApplResponse*>(eventData) : nullptr;
    sBodyParts parts;
    if (eventData == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Msg Body obj is NULL. Will build sdp only");
    const bool jsonSupported = dialog != nullptr && dialog->flag(DLG_MORVEL_SUPPORT);
    const bool sdpOnly = dialog != nullptr && dialog->m_allowedMediaType == 1;
    if (sdpOnly)
        SIP_TRACE(SIP_TRC_INFO, "Allowed Media type is sdp only");
    else if (methodName == "INVITE")
    {
        // The call's location goes with every INVITE that has a context.
        parts.pidfLo = ctx != nullptr && ctx->m_pidfLoBody != 0;
        if (ctx != nullptr && request != nullptr && ctx->getUaType() == UA_CLIENT)
        {
            // Only a missing engine message is reported: an INVITE made
            // from another message (a media change) has no SETUP to read.
            const auto* setup =
                reinterpret_cast<const cUceSetup*>(uceMsgOfType(request, UCE_MSGTYPE_SETUP));
            if (sipUceMsgOf(request->m_uceMsg, sizeof(cUceBaseMsg)) == nullptr)
                SIP_TRACE(SIP_TRC_INFO, "UCE Message is not available cannot check for LIN");
            else if (setup != nullptr)
            {
                if (setup->m_ecsPresent != 0 && setup->m_ecsLinType == 1 && ctx->m_applType == 1)
                {
                    parts.lin = true;
                    parts.linText.assign(setup->m_ecsLin, ::strnlen(setup->m_ecsLin, sizeof setup->m_ecsLin));
                }
                if (hasParam(*setup, UCE_MSGPARAM_EXT3_NG911GEOLOCATION) && ctx->m_applType != SIP_APPL_KEYSET_LINE)
                    sipConstructGeolocationHeaders(ctx, headers);
                parts.suppressPidfLo = setup->m_ng911Data.m_suppressPidfLo != 0;
                parts.setup = reinterpret_cast<const cUceBaseMsg*>(setup);
                // An emergency call's transparent body parts.
                const cUcePduInfo* pdu = sipUceReceivedPdu(request->m_uceMsg, UCE_MSGTYPE_SETUP);
                SIP_TRACE(SIP_TRC_DETAIL, "PduPtr for  is 0x%p", static_cast<const void*>(pdu));
                if (pdu != nullptr && pdu->hasDataType(cUcePduInfo::PDU_NG911_BODY_PARTS))
                {
                    SIP_TRACE(SIP_TRC_INFO, "Contains ECD Body consider as a multipart data");
                    parts.ecd = true;
                }
            }
        }
        if (request != nullptr)
        {
            // The lawful-interception correlation text the call set-up kept.
            parts.calea = (request->m_flags & cSipCtxApplRequest::FLAG_INTERCEPT_BODY) != 0;
            if (jsonSupported && (request->m_flags & cSipCtxApplRequest::FLAG_JSON_BODY) != 0)
            {
                parts.json = true;
                parts.jsonText = request->m_jsonBody;
            }
        }
    }
    else if (methodName == "200" && cseqMethod == "INVITE")
    {
        if (answer != nullptr && (answer->m_flags & cSipCtxApplResponse::FLAG_JSON_BODY) != 0)
        {
            parts.json = true;
            parts.jsonText = answer->m_jsonBody;
        }
        // Recording metadata needs the call's context; the JSON part does not.
        if (ctx != nullptr)
            parts.recording = buildRecordingMetadata(ctx, dialog, true, parts.recordingXml);
    }
    else if (methodName == "ACK" && ctx != nullptr && eventData != nullptr)
        parts.recording = buildRecordingMetadata(ctx, dialog, false, parts.recordingXml);
    // A JSON text taken makes the body multipart; it is a part of its own
    // only on a dialog that takes JSON and when it is not empty.
    parts.multipart =
        parts.calea || parts.lin || parts.recording || parts.json || parts.pidfLo || parts.ecd;
    parts.json = parts.json && jsonSupported && !parts.jsonText.empty();
    SIP_TRACE(SIP_TRC_INFO, "Multipart=%d,CaleaMime=%d, LIN=%d, pidflo=%d, supportMorvel=%d, JSON?=%d",
              parts.multipart, parts.calea, parts.lin, parts.pidfLo, jsonSupported, parts.json);

    if (!parts.multipart)
    {
        body = sdp;
        constructContentTypeHeader(headers, "application", "sdp", "", "");
        SIP_TRACE(SIP_TRC_INFO, "SDP-INFO: Adding only SDP");
    }
    else
    {
        body.clear();
        body.reserve(4096);
        appendPart(body, {"Content-Type: application/sdp"}, sdp);
        traceAddedPart("SDP");
        if (parts.calea)
        {
            appendPart(body,
                       {"Content-Type: application/vnd.brandel.ombrin;charset=us-ascii",
                        "Content-Transfer-Encoding: 7bit", "Content-Disposition: signal; handling=required"},
                       request->m_interceptBody);
            traceAddedPart("caleaMIME");
            if (ctx != nullptr && ctx->m_applType == 1)
                sipConstructMimeVersion(headers);
        }
        if (parts.lin)
            appendPart(body, {"Content-Type: text/plain", "Content-Disposition: render; handling=optional"},
                       "LIN=" + parts.linText);
        if (parts.lin)
            traceAddedPart("LIN");
        if (parts.recording)
        {
            appendPart(body, {"Content-Type: application/rs-metadata", "Content-Disposition: recording-session"},
                       parts.recordingXml);
            traceAddedPart("rs-metadata");
            if (methodName == "200")
                constructRequireHeader(headers, std::string("siprec"));
        }
        const tOptInfo* opt = ctx != nullptr ? ctx->getOptInfo() : nullptr;
        if (parts.pidfLo && !parts.suppressPidfLo && opt != nullptr && !opt->m_pidfLoBody.empty())
        {
            // The part is named by the call's location reference, escaped as
            // in the Geolocation header.
            std::string uri(ctx->m_geolocRef, ::strnlen(ctx->m_geolocRef, sizeof ctx->m_geolocRef));
            findNonEscapedAndReplace(uri, SipReverseEscapedCharTbl, true);
            const std::string contentId = "Content-ID: <" + sipHeaderLineText(uri) + ">";
            appendPart(body, {"Content-Type: application/pidf+xml", contentId.c_str()}, opt->m_pidfLoBody);
            SIP_TRACE(SIP_TRC_INFO, "Add PIDF-LO to message body");
        }
        // Asked for with every SETUP; it says so when the SETUP holds no
        // emergency parts.
        if (parts.setup != nullptr)
            buildNG911DataInTheBody(ctx, body, parts.setup);
        if (parts.json)
            appendPart(body, {"Content-Type: application/json", "Content-Disposition: signal; handling=optional"},
                       parts.jsonText);
        if (parts.json)
            traceAddedPart("JSON");
        body += "\r\n--";
        body += kBoundary;
        body += "--\r\n";
        constructContentTypeHeader(headers, "multipart", "mixed", std::string("boundary=") + kBoundary, "");
    }
    constructContentLengthHeader(headers, static_cast<int>(body.size()));
    return static_cast<int>(body.size());
}

bool cSipBaseCallpAppl::recordingMetadataOnAck(bool) const
{
    return true;
}

bool cSipBaseCallpAppl::relaysFacilityItems(const cUceBaseMsg*) const
{
    return true;
}

void cSipBaseCallpAppl::traceRelayedMimeBody(const std::string& body, bool traced, uint32_t traceId) const
{
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "MIME body: %s", body.c_str());
}

bool cSipBaseCallpAppl::sipSetMsgBody(cMidDialogSendMsgData& data, const std::string& body)
{
    data.m_body.m_length = 0;
    data.setBody(body.data(), body.size());
    return data.m_body.m_length == body.size();
}

int cSipBaseCallpAppl::constructSipBody(cSipEvent& event, std::string& headers, cSipContext* ctx,
                                        cMidDialogSendMsgData& data, bool withSdp, bool sessionRefresh,
                                        cSdpNegotiator* modifiedSdp, cSipDialogBase* dialog)
{
    const std::string& method = data.m_methodOrCode;
    const std::string_view methodName(method);  // compared in line, without a call
    const std::string& cseqMethod = data.m_cseqMethod;
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "SdpState%d, method=%s",
                   ctx != nullptr ? ctx->m_bits.m_offerAnswerState : 0, method.c_str());
    const cSdp* ctxSdp = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
    if (withSdp && ctxSdp != nullptr && ctxSdp->m_uceSideSdp.isSdpPresent())
    {
        const bool useModified = modifiedSdp != nullptr && modifiedSdp->isSdpPresent();
        const cSdpNegotiator& chosen = useModified ? *modifiedSdp : ctxSdp->m_uceSideSdp;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       useModified ? "SDP: pModifiedSdp is used; sesTimerRefreshReq=%s"
                                   : "SDP: pCtx UceSdp is used; sesTimerRefreshReq=%s",
                       sessionRefresh ? "true" : "false");
        // The session description copied for the far end (a flat record,
        // zeroed as a new one would be); its text and the body made of it
        // go in work areas of the thread's own, kept from one message to the
        // next (no allocation per message once they have grown).
        thread_local std::unique_ptr<char[]> tText(new char[kSdpTextSize]);
        thread_local std::string tSdp;
        thread_local std::string tBody;
        // Zeroed, then its fixed part and text taken over from the chosen
        // one: nothing of a clear() would be left.
        cSdpNegotiator copy{};
        copy.setObject(chosen);
        // An offer goes out in the form the far end takes; an answer, or a
        // session refresh, as it stands.
        const uint32_t oaState = ctx->m_bits.m_offerAnswerState;
        if (!sessionRefresh && copy.isSdpPresent() && oaState != 2 && oaState != 3)
            rewriteSdpOffer(copy, headers, ctx, dialog != nullptr ? dialog : getDialog());
        char* text = tText.get();
        text[0] = '\0';
        copy.getSDP(text, kSdpTextSize);
        tSdp.assign(text, ::strnlen(text, kSdpTextSize));
        if (tSdp.empty() && methodName != "INVITE")
            return 0;
        tBody.clear();
        buildSipMsgBody(ctx, dialog, headers, tBody, tSdp, method, cseqMethod, event.m_data);
        return sipSetMsgBody(data, tBody) ? 0 : 1;
    }
    const auto* request = isResponseName(method) ? nullptr : static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (dialog != nullptr && dialog->flag(DLG_MORVEL_SUPPORT))
    {
        // Only the BYE of a call the engine released has a body here: the
        // JSON the RELEASE carries (the builder says so when it carries
        // none).
        if (methodName != "BYE" || uceMsgOfType(request, UCE_MSGTYPE_RELEASE) == nullptr)
            return 0;
        std::string json;
        constructJSONBody(headers, json, sipUceReceivedPdu(request->m_uceMsg, UCE_MSGTYPE_RELEASE));
        return json.empty() || sipSetMsgBody(data, json) ? 0 : 1;
    }
    std::string body;
    if (methodName == "MESSAGE" && request != nullptr)
    {
        body = request->m_messageText;
        headers += "Content-Type: text/plain\r\n";
        constructContentLengthHeader(headers, static_cast<int>(body.size()));
    }
    else if (methodName == "NOTIFY" && request != nullptr && ctx != nullptr && ctx->m_bits.m_transferHandoff != 0)
    {
        body = request->m_notifyBody;
        if (!body.empty())
            constructContentLengthHeader(headers, static_cast<int>(body.size()));
    }
    else if (const cUceBaseMsg* facility = methodName == "INFO" ? uceMsgOfType(request, UCE_MSGTYPE_FACILITY) : nullptr;
             facility != nullptr && relaysFacilityItems(facility))
    {
        const cUcePduInfo* pdu = sipUceReceivedPdu(request->m_uceMsg, UCE_MSGTYPE_FACILITY);
        std::string text;
        if (pdu != nullptr && pdu->hasDataType(cUcePduInfo::PDU_SIP_HEADER_LINES) &&
            pdu->readData(text, cUcePduInfo::PDU_SIP_HEADER_LINES) == PDU_OK)
        {
            headers += sipHeaderLineText(text) + "\r\n";
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "%s", text.c_str());
        }
        if (pdu != nullptr && pdu->hasDataType(cUcePduInfo::eTLV_SipMimeBody) &&
            pdu->readData(body, cUcePduInfo::eTLV_SipMimeBody) == PDU_OK)
        {
            constructContentLengthHeader(headers, static_cast<int>(body.size()));
            traceRelayedMimeBody(body, traced, traceId);
        }
    }
    else if (methodName == "ACK" && ctx != nullptr && ctx->getUaType() == UA_SERVER &&
             ctx->m_recordingSessionNeeded != 0 &&
             recordingMetadataOnAck(request != nullptr && (request->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0))
    {
        // A call taken back after hold: the recording starts again.
        constructRequireHeader(headers, std::string("siprec"));
        headers += "Content-Type: application/rs-metadata\r\nContent-Disposition: recording-session\r\n";
        sipRecInfo info("complete", ctx, 2);
        info.addAssocParticipant(ctx, dialog, 1, 1);
        info.addAssocParticipant(ctx, dialog, 1, 1);
        constructSipRecXmlBody(body, info);
        constructContentLengthHeader(headers, static_cast<int>(body.size()));
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Add rs-metadata to message body for ACK message : Check this is a Call Retrieval "
                       "Case after Hold");
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "No Body is being passed to the stack.");
        return 0;
    }
    if (body.empty())
        return 0;
    return sipSetMsgBody(data, body) ? 0 : 1;
}
