// A confirmed keyset line call changes its media in both directions: the
// call engine's MEDIAINFO becomes a re-INVITE, an UPDATE or the answer to
// the phone's own change; the engine's answer to a change the phone began
// becomes the 200, the error response or the ACK. Also the call's senders
// of mid-dialog requests and responses.
#include "sipKeysetLineCall.h"
#include "UceRelease.h"
#include "sipKeysetLineCallSupport.h"

#include "headerFields.h"

#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "XlaContactAddr.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "OpLog.h"
#include "sipEncodeDecode.h"
#include "sipStateTable.h"
#include "sipUtils.h"
#include "sipMsgIds.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipKeysetInfo.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipMethodHndlrUtils.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace
{
// Presence bit (word 2) of the ad-hoc conference data of a MEDIAINFO, and
// (word 3) of a multi-way call information.
constexpr uint64_t kAdHocConferencePresent = 0x2000000;
// Appended straight to a header block, so it carries its own CRLF.
const char* const kAllowEventsConference = "Allow-Events: conference\r\n";

// A MEDIAINFO as a call-engine message (its leading part is the header).
const cUceBaseMsg* baseOf(const cUceMediaInfo* mi)
{
    // Only a cast: the result points into the same record and lives no longer than it does. A null
    // MEDIAINFO stays null, which uce200OK relies on when it has none.
    return reinterpret_cast<const cUceBaseMsg*>(mi);
}

// Gives null for a missing record, for one in which sipUceMsgOf finds no message, and for a
// message of another type. Callers must therefore test the result before reading any MEDIAINFO
// field.
const cUceMediaInfo* mediaInfoOf(const void* platform)
{
    const cUceBaseMsg* m = platform != nullptr ? sipUceMsgOf(platform, cUceMediaInfo::kFixedLength) : nullptr;
    return m != nullptr && m->m_messageId == UCE_MSGTYPE_MEDIAINFO ? reinterpret_cast<const cUceMediaInfo*>(m)
                                                                   : nullptr;
}

// The parts every media event carries, whichever record it came in.
struct sKeysetMediaEvent
{
    // The header text is a copy that the handlers may extend. The two pointers below are borrowed
    // from the event's record and are not freed here.
    std::string headers;
    // Stays 0 for a request record. postProcessUCEMediaInfo reads 0 as "no status given" and then
    // chooses between a re-INVITE and a 200.
    int code = 0;
    const void* uceMsg = nullptr;
    // Set for a response record only; null otherwise.
    cSipCtxApplResponse* response = nullptr;
};

// The event's data is untyped, so isResponse alone decides which record it is cast to. A flag that
// does not match the record would read the wrong layout. An event without data gives empty
// headers, code 0 and null pointers.
sKeysetMediaEvent mediaEventOf(cSipEvent& event, bool isResponse)
{
    sKeysetMediaEvent out;
    if (event.m_data == nullptr)
        return out;
    if (isResponse)
    {
        auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
        out.headers = resp->m_extraHeaders;
        out.code = resp->m_statusCode;
        out.uceMsg = resp->m_uceMsg;
        out.response = resp;
    }
    else
    {
        const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
        out.headers = req->m_headerText;
        out.uceMsg = req->m_uceMsg;
    }
    return out;
}

// Sends the send data on the dialog as a request event of the method.
void raiseMediaRequest(cSipDialogBase* dialog, int32_t event, cMidDialogSendMsgData& data, cSipEventHandler* appl)
{
    // The send data goes by address, and the senders below keep it on their stack, so nothing may
    // hold on to it after they return.
    generateAndProcessEvent(dialog, event, &data, appl);
}
} // namespace

// ---- the SDP of the call ---------------------------------------------------------

bool cSipKeysetLineCall::encodeSdp(cSipContext* ctx, cSipDialogBase* dialog, std::string& headers, std::string& body,
                                   const std::string& method, const std::string& cseqMethod, const void* record,
                                   bool sessionRefresh)
{
    // sessionRefresh moves ahead of the two method strings here, so the argument order differs
    // from encodeSdpBody's. For a request, method is its name; for a response it is the status
    // code as text, with cseqMethod naming the transaction. The 200 to an UPDATE is thus "200",
    // "UPDATE". Headers and body are both passed for change.
    return encodeSdpBody(ctx, dialog, headers, body, sessionRefresh, method, cseqMethod, record);
}

// ---- senders ---------------------------------------------------------------------

int cSipKeysetLineCall::sendInvite(const std::string& headers, const std::string& body, cSipDialogBase* dialog,
                                   const cUceBaseMsg* msg)
{
    // Unlike the other senders, this one reports a missing context or dialog as 1. The 0 at the
    // end means the request was handed to the dialog, not that the phone has accepted it.
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || dialog == nullptr)
        return 1;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "INVITE";
    // Works on a copy because buildCommonRequestHeaders extends the text in place and the caller's
    // headers are const.
    std::string text = headers;
    buildCommonRequestHeaders(text, ctx, dialog, "INVITE", nullptr, msg);
    data.m_headers = text;
    data.setBody(body.c_str(), body.size());
    data.m_transport = dialog->m_transportType;
    // Done after the header text is stored in the send data, since that assignment would overwrite
    // anything placed there before. Without an engine message there is nothing to derive a tag
    // from.
    if (sipCmnControl.getAsSipAppliance() && msg != nullptr)
        addMediaFeatTagFromPDU(msg, data);
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    data.m_traceId = static_cast<int32_t>(traceId);
    // A trace id of 0 counts as none.
    data.m_traceIdSet = traceId != 0;
    data.m_detailedTrace = traced;
    raiseMediaRequest(dialog, cSipEvent::eSendRequest, data, this);
    return 0;
}

// The headers go out exactly as given: buildCommonRequestHeaders is not called here, so the caller
// must supply whatever the BYE needs beyond what the dialog layer adds. A missing dialog counts as
// success, with nothing sent.
int cSipKeysetLineCall::sendBye(cSipDialogBase* dialog, const std::string& headers, const std::string& body)
{
    if (dialog == nullptr)
        return 0;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "BYE";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    data.m_transport = dialog->m_transportType;
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    data.m_traceId = static_cast<int32_t>(traceId);
    data.m_detailedTrace = traced;
    raiseMediaRequest(dialog, cSipEvent::eSendRequest, data, this);
    return 0;
}

// The headers come by value because the common ones are added to them in place.
int cSipKeysetLineCall::sendAck(cSipDialogBase* dialog, std::string headers, const std::string& body)
{
    if (dialog == nullptr)
        return 0;
    buildCommonRequestHeaders(headers, getCallContext(), dialog, "ACK", nullptr, nullptr);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "ACK";
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());
    // The ACK names its destination itself, taking host and port from the dialog's contact, where
    // sendInvite and sendBye set just the transport.
    data.m_host = dialog->getContactHost();
    data.m_port = static_cast<uint16_t>(dialog->getEndpointPort());
    data.m_transport = dialog->m_transportType;
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    data.m_traceId = static_cast<int32_t>(traceId);
    data.m_detailedTrace = traced;
    SIP_TRACE(SIP_TRC_DETAIL, "sendAck(): port=%d, type=%d", data.m_port, data.m_transport);
    // An ACK gets no response in SIP, and it is raised as its own event rather than as
    // eSendRequest.
    raiseMediaRequest(dialog, cSipEvent::eSendRequestAck, data, this);
    return 0;
}

// Sends a response to the phone's INVITE while holding the line lock. The code is not
// range-checked, so the caller decides that it is provisional. With the context, dialog or line
// missing it sends nothing and still returns 0.
int cSipKeysetLineCall::send1XX(std::string headers, const std::string& body, int code)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getActiveDialog();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || dialog == nullptr || line == nullptr)
        return 0;
    // The local target is set before the headers are built, so that they are built on the dialog's
    // current target. The empty contact means that no conference focus is named.
    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), std::string());
    buildCommonResponseHeaders(headers, ctx, code, "INVITE", nullptr);
    // The top Via branch ties the response to the INVITE's transaction, and the code travels as
    // text, for example "183".
    line->sendNXX(std::to_string(code).c_str(), ctx->m_topViaBranch, "INVITE", headers, body, dialog);
    return 0;
}

namespace
{
// A RELEASE of a passed-through redirection: its contact is present (word
// 2 bit 13) and is a conference's (word 2 bit 4 with the focus mark).
constexpr eUceMsgParamExt2 kAltContactPresent = static_cast<eUceMsgParamExt2>(1ull << 13);
// Like the bit above, a mask for hasParam: bit 4 is 0x10 and bit 13 is 0x2000.
constexpr eUceMsgParamExt2 kAltContactConference = static_cast<eUceMsgParamExt2>(1ull << 4);
} // namespace

// found reports that the message is a RELEASE of a passed-through redirection, even when it names
// no contact. contact is left as it was unless the presence bit is set, so callers test the string
// itself. Besides its outputs, the method can mark the call's context as a focus.
void cSipKeysetLineCall::sipConstructAltContactInfo(std::string& contact, const cUceBaseMsg* msg, bool& found)
{
    found = false;
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Null uce msg - alt contact info not constructed");
        return;
    }
    if (msg->m_messageId != UCE_MSGTYPE_RELEASE)
        return;
    const auto* rel = reinterpret_cast<const cUceRelease*>(msg);
    // The presence bit is tested before the reason is read, because a field whose bit is not set
    // holds nothing meaningful.
    if (!hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON) ||
        rel->m_internalReleaseReason != UCE_RELEASE_REASON_302_PASSED_THROUGH)
        return;
    found = true;
    // The length is bounded by the array, so a contact that fills it without a terminating zero is
    // still read only to its end.
    if (hasParam(*rel, kAltContactPresent))
        contact.assign(rel->m_rerouteContact, ::strnlen(rel->m_rerouteContact, sizeof rel->m_rerouteContact));
    // The focus mark is only ever set here; a later redirection without the conference bit leaves
    // it standing.
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && hasParam(*rel, kAltContactConference) && rel->m_rerouteContactIsFocus != 0)
        ctx->m_bits.m_isFocus = 1;
}

// Answers a request of the given method on the dialog. The steps build on each other: first a
// changed Contact, then the common headers, then the SDP if wanted, and last the send. Without
// withSdp the body goes out as the caller passed it. Missing objects give 0 with nothing sent.
int cSipKeysetLineCall::sendResponse(cSipDialogBase* dialog, int code, const std::string& method,
                                     std::string headers, std::string body, bool withSdp, cSipCtxApplResponse* resp)
{
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || dialog == nullptr || line == nullptr)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "LVL1:UAGATE: Return %d %s response.", code, getReasonPhrase(code));
    // Callers that pass no response record, such as the REFER answers in keysetMwci, skip the
    // Contact change altogether.
    if (resp != nullptr && resp->m_uceMsg != nullptr)
    {
        std::string contact;
        bool changed = false;
        sipConstructAltContactInfo(contact, keysetline::engineMsgOf(resp->m_uceMsg), changed);
        // An empty contact or one equal to the dialog's present target changes nothing, and no
        // extra Contact header is written.
        if (!contact.empty() && contact != dialog->getLocalTargetUri())
        {
            SIP_TRACE(SIP_TRC_INFO, "Contact will be changed to %s", contact.c_str());
            // The dialog takes the new target before buildCommonResponseHeaders runs on it. The
            // header wraps a bare URI: sip:a@b becomes "Contact: <sip:a@b>", while a value that
            // already starts with '<' is used unchanged, together with any parameters behind the
            // bracket.
            dialog->setLocalTargetUri(contact);
            headers += contact[0] == '<' ? "Contact: " + contact + "\r\n" : "Contact: <" + contact + ">\r\n";
        }
    }
    buildCommonResponseHeaders(headers, ctx, code, method, nullptr);
    if (withSdp)
        encodeSdp(ctx, dialog, headers, body, std::to_string(code), method, resp);
    line->sendNXX(std::to_string(code).c_str(), ctx->m_topViaBranch, method.c_str(), headers, body, dialog);
    return 0;
}

// ---- the call engine asks for a change ----------------------------------------------

int cSipKeysetLineCall::postProcessUCEMediaInfo(cSipEvent& event)
{
    // This event can come with either record, so sipMediaInfoRecordIsResponse tells which cast is
    // right. The other two MEDIAINFO handlers have a fixed form.
    const sKeysetMediaEvent in = mediaEventOf(event, sipMediaInfoRecordIsResponse());
    const cUceMediaInfo* mi = mediaInfoOf(in.uceMsg);
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    if (mi == nullptr || dialog == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) MEDIAINFO %p, dialog %p or context %p missing", getKey(),
                  static_cast<const void*>(mi), static_cast<void*>(dialog), static_cast<void*>(ctx));
        return 1;
    }
    std::string headers = in.headers;
    std::string body;
    // Runs before encodeSdp, which works on the same context, so the outcome of the video check is
    // in place when the SDP is written.
    checkVideoCallAllowedUCE(ctx);
    const int code = in.code;
    // Action and code together choose the message. A request with code 0 encodes as "INVITE",
    // "INVITE"; a request with code 183 as "183", "INVITE"; an acknowledgement with code 0 as
    // "200", "UPDATE". The switch below must keep sending what was encoded here.
    const bool reInvite = mi->m_action == eActionRequest && code == 0;
    encodeSdp(ctx, dialog, headers, body, reInvite ? "INVITE" : std::to_string(code != 0 ? code : 200),
              reInvite ? "INVITE" : (mi->m_action == eActionAck ? "UPDATE" : "INVITE"), event.m_data);
    std::string pai;
    if (cSipDisplay::sipConstructPAssertedHeader(pai, baseOf(mi), ctx, keysetline::addrTypeOf(dialog), false))
        headers += pai;
    constructInsuficientBandwithWarningHeader(headers, baseOf(mi), ctx, keysetline::addrTypeOf(dialog));
    switch (mi->m_action)
    {
    // The engine has accepted a change that the phone asked for by UPDATE, so the answer is the
    // 200 to that UPDATE.
    case eActionAck:
        return uce200OkToUpdate(headers, body);
    case eActionRequest:
        // A status code means that the phone's INVITE is still being answered, so the SDP goes out
        // in a provisional response and not in a new INVITE.
        if (code != 0)
            return send1XX(headers, body, code);
        {
            // uceReInvite takes no lock of its own, so this one covers both the look at the
            // engine's SDP and the sending.
            keysetline::cLineLock lock;
            const cSdp* sdp = ctx->getSdpMsg();
            // When the engine's side of the media is plain RTP, the security header is taken out
            // again. That has to follow encodeSdp and the other header steps, as it edits the text
            // they have produced.
            if (sdp != nullptr && sdp->m_uceSideSdp.isSdpPresent() && sdp->m_uceSideSdp.getSdpSecurityType() == SDP_SECURITY_RTP)
                removeXBrandelHdrSecurity(headers);
            return uceReInvite(headers, body, dialog, baseOf(mi));
        }
    default:
        SIP_TRACE(SIP_TRC_ERROR, "unsupported action %d", mi->m_action);
        return 1;
    }
}

// Both MEDIAINFO and multi-way call information can start a re-INVITE, and each keeps its
// conference data in a different place. Any other message, or none, skips the conference check,
// and the call keeps the large-conference mark it had. The result is 0 whether or not sendInvite
// could send.
int cSipKeysetLineCall::uceReInvite(std::string headers, const std::string& body, cSipDialogBase* dialog,
                                    const cUceBaseMsg* msg)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || dialog == nullptr)
        return 0;
    if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_MEDIAINFO)
    {
        // No identity header is added in this branch: postProcessUCEMediaInfo has already put it
        // into the headers, and a second one would duplicate it. The multi-way branch below builds
        // its own.
        const auto* mi = reinterpret_cast<const cUceMediaInfo*>(msg);
        sipLineAppLConfCheck(mi->m_existingMsgParametersExt2, mi->m_adHocConferenceInfo, dialog);
    }
    else if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
    {
        const auto* mw = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
        std::string pai;
        if (cSipDisplay::sipConstructPAssertedHeader(pai, msg, ctx, keysetline::addrTypeOf(dialog), false))
            headers += pai;
        sipLineAppLConfCheck(mw->m_info.m_existingMsgParametersExt2, mw->m_info.m_adHocConferenceInfo, dialog);
    }
    // Must follow sipLineAppLConfCheck, which sets or clears the mark read here.
    if (isLargeConference())
    {
        SIP_TRACE(SIP_TRC_INFO, "Large Conf INFO: Allow-Events Conference");
        headers += kAllowEventsConference;
    }
    // Done before the INVITE is raised, so that the request goes out with the refreshed remote
    // target.
    dialog->updateRemoteTarget();
    SIP_TRACE(SIP_TRC_INFO, "(%s) keyset re-INVITE on dialog %s", getKey(), dialog->getCallId());
    sendInvite(headers, body, dialog, msg);
    return 0;
}

// Sends one UPDATE on every dialog of the call, where a re-INVITE goes to a single dialog. With no
// dialogs it sends nothing and returns 0; 1 means that the keyset does not take UPDATE.
int cSipKeysetLineCall::uceUpdate(const std::string& headers, const std::string& body)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    // The keyset takes UPDATE when it listed UPDATE in an Allow header; the
    // other leg's UPDATE support is no answer for it.
    if (ctx == nullptr || ctx->m_updateSupported.allowedNameAndNumber == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) ERROR: UPDATE is not sent. Target keyset does not support UPDATE method.",
                  getKey());
        return 1;
    }
    // The count is taken once and bounds the walk, so a dialog added during the sending does not
    // lengthen it.
    const int n = dialogCount();
    SIP_TRACE(SIP_TRC_INFO, "(%s) Number of dialog = %d", getKey(), n);
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    cSipDialogBase* dialog = dialogList().first();
    for (int i = 0; i < n && dialog != nullptr; ++i)
    {
        // The next dialog is fetched before the send, because processing the event could take the
        // present one out of the list, and its link would then lead nowhere useful.
        cSipDialogBase* next = cDynShmLinkedList<cSipDialogBase>::nextOf(dialog);
        // Each dialog starts from a fresh copy. With one shared string, the second UPDATE would
        // also carry the common headers built for the first dialog.
        std::string text = headers;
        buildCommonRequestHeaders(text, ctx, dialog, "UPDATE", nullptr, nullptr);
        cMidDialogSendMsgData data;
        data.m_methodOrCode = "UPDATE";
        data.m_headers = text;
        data.setBody(body.c_str(), body.size());
        data.m_transport = dialog->m_transportType;
        data.m_traceId = static_cast<int32_t>(traceId);
        data.m_detailedTrace = traced;
        SIP_TRACE(SIP_TRC_DETAIL, "uceUpdate(): port=%d, type=%d", data.m_port, data.m_transport);
        raiseMediaRequest(dialog, cSipEvent::eSendRequest, data, this);
        dialog = next;
    }
    return 0;
}

// Answers the phone's UPDATE on the active dialog. Both engine acceptances of an UPDATE, from
// postProcessUCEMediaInfo and from handleKeysetClntSideMediaInfo, end here with their SDP already
// encoded.
int cSipKeysetLineCall::uce200OkToUpdate(std::string headers, const std::string& body)
{
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (dialog == nullptr || ctx == nullptr || line == nullptr)
        return 0;
    buildCommonResponseHeaders(headers, ctx, 200, "UPDATE", nullptr);
    // The UPDATE's own branch, kept when it arrived.
    line->sendNXX("200", ctx->m_updateViaBranch, "UPDATE", headers, body, dialog);
    return 0;
}

// ---- the call engine answers the phone's change ---------------------------------------

int cSipKeysetLineCall::postProcessUCEMediaInfoAck(cSipEvent& event)
{
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    if (dialog == nullptr || ctx == nullptr)
        return 1;
    // The engine's answer comes as a response record here, hence the fixed true.
    const sKeysetMediaEvent in = mediaEventOf(event, true);
    const cUceMediaInfo* mi = mediaInfoOf(in.uceMsg);
    // An answer without a MEDIAINFO counts as acceptance: the phone still gets its 200, and
    // uce200OK is written to work with a null one.
    const int32_t action = mi != nullptr ? mi->m_action : eActionAck;
    // A request here is a counter-change that goes to the phone as UPDATE; a refusal becomes an
    // error response. Every other action falls through to the 200.
    if (action == eActionRequest || action == eActionNack)
        return handleKeysetClntSideMediaInfo(mi, in.headers, in.response);
    if (action == eActionAck)
    {
        // A call id in the line's replaces field means that this call takes over another one,
        // whose media is modified before the 200 is built. A failure there is logged, and the 200
        // is sent all the same.
        if (cSipLineApp* line = getLineApp(); line != nullptr && line->m_replacesCallId[0] != '\0')
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: replacesCallId = %s", line->m_replacesCallId);
            if (handleKeysetMediaModifyForReplaces(ctx) == 1)
                SIP_TRACE(SIP_TRC_ERROR, "ERROR: failure handleKeysetMediaModifyForReplaces().");
        }
    }
    return uce200OK(mi, in.headers, in.response);
}

// Builds and sends the 200 to the phone's INVITE, then passes the new state to the partner. The
// conference check comes early because it sets both the dialog's local target and the mark that
// decides on Allow-Events. Missing objects give 0 with nothing sent.
int cSipKeysetLineCall::uce200OK(const cUceMediaInfo* mi, std::string headers, cSipCtxApplResponse* resp)
{
    keysetline::cLineLock lock;
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (dialog == nullptr || ctx == nullptr || line == nullptr)
        return 0;
    // The active dialog may belong to another call id than the context does. The 200 has to go on
    // the dialog of the context's INVITE, so the call's dialogs are searched for that id. If none
    // matches, the active one is used after all.
    if (strcasecmp(dialog->getCallId(), ctx->getCallId()) != 0)
    {
        const int n = dialogCount();
        for (int i = 0; i < n; ++i)
            if (cSipDialogBase* d = dialogAt(i); d != nullptr && strcasecmp(d->getCallId(), ctx->getCallId()) == 0)
            {
                // The match is also made the active dialog, so that later steps that ask for the
                // active one, the sync included, work on the dialog that was answered.
                setActiveDialog(d);
                dialog = d;
                break;
            }
    }
    // Without a MEDIAINFO the conference mark and the local target stay as the last check left
    // them.
    if (mi != nullptr)
        sipLineAppLConfCheck(mi->m_existingMsgParametersExt2, mi->m_adHocConferenceInfo, dialog);
    buildCommonResponseHeaders(headers, ctx, 200, "INVITE", nullptr);
    std::string pai;
    if (mi != nullptr && cSipDisplay::sipConstructPAssertedHeader(pai, baseOf(mi), ctx, keysetline::addrTypeOf(dialog), false))
        headers += pai;
    if (isLargeConference())
        headers += kAllowEventsConference;
    constructInsuficientBandwithWarningHeader(headers, baseOf(mi), ctx, keysetline::addrTypeOf(dialog));
    std::string body;
    // Encoded after the other headers are in place, since encodeSdp receives the header text as
    // well and may change it.
    encodeSdp(ctx, dialog, headers, body, "200", "INVITE", resp);
    line->sendNXX("200", ctx->m_topViaBranch, "INVITE", headers, body, dialog);
    // The line's record goes first: a takeover has changed its holder.
    line->callSync(this, eOpSendKeysetLineCallData);
    return 0;
}

// Turns the engine's answer into a message to the phone: an acceptance into the 200 to its UPDATE,
// a request into an UPDATE on each dialog, a refusal into an error response to its INVITE. It
// returns 1 without sending when the context or MEDIAINFO is missing or the action is none of
// these.
int cSipKeysetLineCall::handleKeysetClntSideMediaInfo(const cUceMediaInfo* mi, std::string headers,
                                                      cSipCtxApplResponse* resp)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || mi == nullptr)
        return 1;
    cSipDialogBase* dialog = getActiveDialog();
    std::string body;
    switch (mi->m_action)
    {
    case eActionAck:
    case eActionRequest:
    {
        const bool ack = mi->m_action == eActionAck;
        // The transaction is UPDATE both ways; only the first string differs, being a status code
        // for the answer and the method name for the request.
        encodeSdp(ctx, dialog, headers, body, ack ? "200" : "UPDATE", "UPDATE", resp);
        sipConstructXBrandelILHeader(baseOf(mi), headers);
        return ack ? uce200OkToUpdate(headers, body) : uceUpdate(headers, body);
    }
    case eActionNack:
    {
        // The engine's own SIP code wins. With 488 given, the cause value is not looked at; with 0
        // or a negative code, the cause is converted to a SIP code instead.
        int code = mi->m_sipResponseCode;
        if (code < 1)
            code = ConvertToSipCause(ctx, static_cast<eUceCauseValue>(mi->m_causeValue));
        keysetline::cLineLock lock;
        cSipLineApp* line = getLineApp();
        // A refused takeover first gets its dialog back, because the refusal is sent on the active
        // dialog, which is read again afterwards. If the restoring fails, its result is returned
        // and no response goes out.
        if (const int rc = restoreDialogOfReplacesInvite(line); rc != 0)
            return rc;
        std::string text;
        if (code == 200)
            sipConstructXBrandelILHeader(baseOf(mi), text);
        // Sent without SDP and with an empty body, as a refusal carries no media.
        const int rc = sendResponse(getActiveDialog(), code, "INVITE", text, std::string(), false, resp);
        // Runs after the response, so that the refusal goes out before the retrieve's data is put
        // back. The result returned remains that of the response.
        restoreDataAfter3rdPartyRetrieveFailed(ctx, line);
        return rc;
    }
    default:
        return 1;
    }
}

// Completes an INVITE whose 200 brought the phone's offer: the engine's media goes back as the
// answer in the ACK. The lock is held over encoding, sending and syncing, and the ACK leaves
// before the partner is updated. A missing dialog or context gives 0.
int cSipKeysetLineCall::postProcessUCEMediaInfoCnfr(cSipEvent& event)
{
    cSipDialogBase* dialog = getActiveDialog();
    cSipContext* ctx = getCallContext();
    if (dialog == nullptr || ctx == nullptr)
        return 0;
    keysetline::cLineLock lock;
    // The engine's confirmation comes as a request record, which has no status code.
    const sKeysetMediaEvent in = mediaEventOf(event, false);
    std::string headers = in.headers;
    std::string body;
    encodeSdp(ctx, dialog, headers, body, "ACK", "ACK", event.m_data);
    constructInsuficientBandwithWarningHeader(headers, keysetline::engineMsgOf(in.uceMsg), ctx, keysetline::addrTypeOf(dialog));
    sendAck(dialog, headers, body);
    // The line's record goes first, then the call.
    if (cSipLineApp* line = getLineApp())
        line->callSync(this, eOpSendKeysetLineCallData);
    else
        syncToPartner(eOpSendKeysetLineCallData);
    return 0;
}

// ---- the phone's change towards the call engine ----------------------------------------

int cSipKeysetLineCall::buildUceMediaInfoMsg(cUceMediaInfo& msg, cSip* sip, cSipContext* ctx)
{
    (void)ctx;
    std::string host;
    int port = 0;
    if (sip != nullptr && sip->getParserInfo() != nullptr)
    {
        const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(*sip));
        host = contact.host;
        // Port 0 means that the Contact named none. A sips Contact with no port and no transport
        // then gives 5061 and a sip one 5060; with a transport named, that transport's default is
        // used, whatever the scheme.
        port = static_cast<int>(contact.port);
        // Without a port the Contact's transport names the default one.
        if (port == 0)
            port = !contact.transport.empty() ? protocolDefaultPortInt(contact.transport.c_str())
                                              : (contact.sips ? 5061 : 5060);
        populateXBrandelCallType(sip, msg.m_existingMsgParametersExt2);
    }
    else
    {
        // Logged as information because this is a normal path, taken for a change that has no
        // message of the phone behind it.
        SIP_TRACE(SIP_TRC_DETAIL, "Info: sipObject m_pi is NULL.  Get port and host from Dialog");
        cSipDialogBase* dialog = getActiveDialog();
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Info: pD is NULL");
            return 1;
        }
        host = dialog->getContactHost();
        port = dialog->getEndpointPort();
        if (sip != nullptr)
            populateXBrandelCallType(sip, msg.m_existingMsgParametersExt2);
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Info: pHost IP address = %s pport = %d ", host.c_str(), port);
    std::string prime;
    // The prime line is found by host and port together, which is why a missing port had to be
    // filled in first. Finding none is no error: the subscriber number stays unset and the result
    // is still 0.
    if (getPrimeLine(host.c_str(), port, prime))
    {
        msg.m_subscriberDn.setDn(prime);
        SIP_TRACE(SIP_TRC_INFO, "BUT uagate does send the prime dn = %s.", prime.c_str());
    }
    return 0;
}

// Reads the mark that sipLineAppLConfCheck keeps on the context, so it tells the state as of the
// last check. Without a context the answer is false.
bool cSipKeysetLineCall::isLargeConference()
{
    const cSipContext* ctx = getCallContext();
    return ctx != nullptr && ctx->m_bits.m_largeConfCall != 0;
}

// Decides anew whether the call is in a large conference, and sets the dialog's local target to
// match. It has to run before isLargeConference is asked and before the headers are built.
void cSipKeysetLineCall::sipLineAppLConfCheck(uint64_t flags, const sAdHocConferenceInfo& conf,
                                              cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || dialog == nullptr)
        return;
    // Cleared first, so that a message without conference data, or with a focus mark but no
    // contact, ends the large-conference state.
    ctx->m_bits.m_largeConfCall = 0;
    std::string contact;
    if ((flags & kAdHocConferencePresent) != 0)
    {
        // Bounded by the array, so that a name filling it completely needs no terminating zero.
        const std::string focus(conf.m_focusContactUser, ::strnlen(conf.m_focusContactUser, sizeof conf.m_focusContactUser));
        // Both the focus mark and a contact are needed: without the contact there would be no
        // target to give to the phone.
        if (conf.m_isFocus != 0 && !focus.empty())
        {
            if (m_bridgeParty != 0)
                SIP_TRACE(SIP_TRC_INFO, "Bridge Info: eBridgeParty = %d for pCall %p", m_bridgeParty,
                          static_cast<void*>(this));
            ctx->m_bits.m_largeConfCall = 1;
            contact = focus;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Large Conf INFO:  isfocus = [%d], m_ConfContact = [%s]", conf.m_isFocus,
                      focus.c_str());
    }
    // Reached in every case. For an ordinary call the contact is empty, so the target is set anew
    // and not left at the focus of an earlier conference.
    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), contact);
}

// ---- multi-way call information ------------------------------------------------------

namespace
{
// Bit of a media-information request: the device answers by itself.
constexpr uint8_t kMwciAutoAnswer = 0x10;
// Code of the transfer's release towards the transferring device.
constexpr int kTransferReleaseCode = 16;
// Q.850 cause of a transfer the far end refused for good (606).
constexpr int kNoResourceCause = 47;
// The first progress of a conference REFER, and the refer subscription's
// lifetime (seconds).
const std::string kSipfragTrying = "SIP/2.0 100 Trying\r\n";
constexpr int kReferExpires = 3600;

// The counterpart of mediaInfoOf for multi-way call information: null for a missing record or
// another message type.
const cUceMultiWayCallInfo* mwciOf(const void* platform)
{
    const cUceBaseMsg* m = platform != nullptr ? sipUceMsgOf(platform, cUceMultiWayCallInfo::kFixedLength) : nullptr;
    return m != nullptr && m->m_messageId == UCE_MSGTYPE_MWC_INFO ? reinterpret_cast<const cUceMultiWayCallInfo*>(m)
                                                                 : nullptr;
}
} // namespace

// Wraps keysetMwci in the mark that holds back the security indication. The result starts at 1, so
// a missing dialog or message reports failure, yet still passes through the line that clears the
// mark.
int cSipKeysetLineCall::postProcessUCEMWCI(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s)  No ctx", getKey());
        return 1;
    }
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    // mw can be non-null only if req is, so the header text can be read below without another test
    // of req.
    const cUceMultiWayCallInfo* mw = req != nullptr ? mwciOf(req->m_uceMsg) : nullptr;
    ctx->m_bits.m_doNotSendSecurityIndication = 1;
    SIP_TRACE(SIP_TRC_DETAIL, "setDoNotSendSecurityIndication = [%d]", 1);
    cSipDialogBase* dialog = getActiveDialog();
    int result = 1;
    if (dialog != nullptr && mw != nullptr)
        result = keysetMwci(*ctx, *dialog, *mw, req->m_headerText);
    // Every path after the mark is set must come through here; an early return in between would
    // leave it standing for later messages of the call.
    ctx->m_bits.m_doNotSendSecurityIndication = 0;
    return result;
}

// Maps each kind of multi-way call information to what the phone gets: a REFER answer, an INVITE,
// an UPDATE, a NOTIFY or a redirection. The results are those of the chosen sender; kinds without
// meaning for a keyset return 1.
int cSipKeysetLineCall::keysetMwci(cSipContext& ctx, cSipDialogBase& dialog, const cUceMultiWayCallInfo& mw,
                                   const std::string& headerText)
{
    // A copy for the cases that add headers. The empty body is shared by them, since none of these
    // messages carries SDP.
    std::string headers = headerText;
    const std::string body;
    const cUceBaseMsg* msg = reinterpret_cast<const cUceBaseMsg*>(&mw);
    const int32_t type = mw.m_info.m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_DENIED:
    case UCE_MWCI_CALL_TRANSFER_FAIL:
    {
        // The transfer failed: the phone's REFER is refused, the call stays.
        const sMwciTransferFailure& failure = mw.m_info.m_mwciSpeData.m_transferFailure;
        SIP_TRACE(SIP_TRC_INFO, "mwci transfer failed. sipResponseCode = %d, CauseValue = %d",
                  failure.m_sipResponseCode, failure.m_causeValue);
        // The REFER is refused with 403 unless the far end gave 503. A 606 gives 403 with Q.850
        // cause 47, a 503 gives 503 with a Retry-After of 1, any other code with cause 21 gives
        // 403 with cause 21, and cause 0 gives a bare 403.
        int code = 403;
        if (failure.m_sipResponseCode == 606)
            constructReasonHeader(headers, kNoResourceCause, "Q.850", std::string(), std::string());
        else if (failure.m_sipResponseCode == 503)
        {
            constructRetryAfterHeader(headers, 1, "Temporary Failure");
            code = 503;
        }
        else if (failure.m_causeValue != 0)
            constructReasonHeader(headers, failure.m_causeValue, "Q.850", std::string(), std::string());
        sendResponse(&dialog, code, "REFER", headers, body, false, nullptr);
        return 1;
    }
    // The two pointers of uceMWCIMediaInfo select its role, and exactly one is set: here the
    // headers are extras for an INVITE, while for a redirection they are the headers of the 302.
    case UCE_MWCI_MEDIA_INFO_REQ:
        return uceMWCIMediaInfo(&mw, nullptr, &headerText);
    case UCE_MWCI_REDIRECTION:
        return uceMWCIMediaInfo(&mw, &headerText, nullptr);
    case UCE_MWCI_CALL_TRANSFER_SUCCESS:
    {
        // The order matters: the REFER is accepted while the dialog still stands, then the call is
        // released, and only then are the last event and the terminating state recorded. The
        // release's own result is returned.
        SIP_TRACE(SIP_TRC_INFO, "mwci transfer success");
        sendResponse(&dialog, 202, "REFER", headers, body, false, nullptr);
        const int result = uceRelease(std::string(), std::string(), kTransferReleaseCode, nullptr, false);
        ctx.m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        ctx.setCallState(::eTerminating, true);
        return result;
    }
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_PRIMARY + 1:
    case UCE_MWCI_CT_COMPLETE_PRIMARY + 2:
    case UCE_MWCI_CT_COMPLETE_PRIMARY + 3:
    case UCE_MWCI_PATH_REPLACEMENT_PROPOSE:
        // Transfer completion and path replacement mean nothing to a
        // keyset call.
        return 1;
    // The 202 only says that the REFER is being worked on, so a first NOTIFY with the 100 follows
    // at once. The outcome comes later, as UCE_MWCI_NOTIFY_OK.
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
        sendResponse(&dialog, 202, "REFER", headers, body, false, nullptr);
        handleKeysetMWCInfoNotify(kSipfragTrying);
        return 0;
    case UCE_MWCI_NOTIFY_OK:
        SIP_TRACE(SIP_TRC_INFO, "mwci notify ok");
        handleKeysetMWCInfoNotify("SIP/2.0 200 OK\r\n");
        return 0;
    case UCE_MWCI_SPE:
    {
        // The one kind that drops the mark set by postProcessUCEMWCI, before its headers are
        // built. The caller clears it again afterwards, which changes nothing.
        ctx.m_bits.m_doNotSendSecurityIndication = 0;
        const int32_t request = mw.m_info.m_mwciSpeData.m_spe.m_speType;
        // Types 0 and 1 ask something of the phone and go out as UPDATE on each dialog. Type 2
        // answers the phone's own UPDATE with a 200. Other types return 1 with nothing sent.
        if (request == 0 || request == 1)
        {
            SIP_TRACE(SIP_TRC_INFO, "mwci spe request type=[%d]", request);
            sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), headers);
            sipConstructXBrandelILHeader(msg, headers);
            return uceUpdate(headers, body);
        }
        if (request == 2)
        {
            SIP_TRACE(SIP_TRC_INFO, "mwci spe respoonse");
            sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), headers);
            buildCommonResponseHeaders(headers, &ctx, 200, "UPDATE", nullptr);
            cSipLineApp* line = getLineApp();
            const int result = line != nullptr ? line->sendNXX("200", ctx.getCallId(), "UPDATE", headers, body, &dialog)
                                               : 1;
            // The note of a pending UPDATE is dropped only once the 200 was sent; after a failed
            // send it stays set.
            if (result == 0 && ctx.getSipUpdateRequestRcvd())
            {
                ctx.setSipUpdateRequestRcvd(false);
                SIP_TRACE(SIP_TRC_DETAIL, "setSipUpdateRequestRcvd to: %d", 0);
            }
            return result;
        }
        return 1;
    }
    case UCE_MWCI_DISPLAY_UPDATE:
    case UCE_MWCI_PL_UPDATE_INFO_DATA:
    {
        // The new identity (and for a display update its ringing) goes to
        // the devices by UPDATE.
        std::string pai;
        if (cSipDisplay::sipConstructPAssertedHeader(pai, msg, &ctx, keysetline::addrTypeOf(&dialog), false))
            headers += pai;
        // Only a display update fills this part of the message's data, so the ringing is not read
        // for the other type. The mask keeps the low byte: 0x0102 gives ringing type 2.
        if (type == UCE_MWCI_DISPLAY_UPDATE)
            sipConstructAlertInfoHeader(&ctx, headers, mw.m_info.m_mwciSpeData.m_displayUpdate.m_distinctiveRingingType & 0xff,
                                        msg);
        return uceUpdate(headers, body);
    }
    case UCE_MWCI_SIP_NOTIFY_EVENT_REQ:
        handleKeysetMWCInfoRemoteCallNotify();
        return 0;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Unexpected m_multiWayCallInfoType %d,", type);
        return 1;
    }
}

// Reports a REFER's progress as a sipfrag, under the line lock, and syncs the partner afterwards,
// once the NOTIFY has gone out.
int cSipKeysetLineCall::handleKeysetMWCInfoNotify(const std::string& sipfrag)
{
    keysetline::cLineLock lock;
    cSipLineApp* line = getLineApp();
    cSipDialogBase* dialog = getActiveDialog();
    if (line == nullptr || dialog == nullptr)
        return 0;
    // The text is compared as a whole: exactly the Trying line keeps the subscription active, and
    // any other text, such as the 200, ends it. A new interim progress text would need a case of
    // its own.
    const char* state = sipfrag == kSipfragTrying ? "active" : "terminated;reason=noresource";
    line->sendNotify("refer", std::string(), state, kReferExpires, std::string(), sipfrag, dialog);
    // The partner learns the line's record and its NOTIFY state.
    line->notifySync(eOpSendNotifyIndex, nullptr);
    return 0;
}

// Asks the phone to take the call by a NOTIFY of the talk event on the active dialog. It goes
// straight to the dialog as a request event, not through the line's sendNotify, because it belongs
// to no subscription.
int cSipKeysetLineCall::handleKeysetMWCInfoRemoteCallNotify()
{
    keysetline::cLineLock lock;
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
        return 0;
    // The dialog layer writes Max-Forwards (70) into every request.
    const std::string headers = "Event: talk \r\n";
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "NOTIFY";
    data.m_headers = headers;
    data.m_port = dialog->getEndpointPort();
    data.m_transport = dialog->m_transportType;
    // Marks the data as a NOTIFY for the dialog layer; none of the other senders here sets it.
    data.m_isNotify = true;
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    data.m_traceId = static_cast<int32_t>(traceId);
    data.m_detailedTrace = traced;
    SIP_TRACE(SIP_TRC_INFO, "processing eSendRequest event for Remote Control NOTIFY on dialog key[%s]",
              dialog->getKey());
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

// Picks out the response to the talk NOTIFY and feeds its code to the call's state machine. It
// returns 1 for responses that are not its own and for those the state does not expect.
int cSipKeysetLineCall::sipHandleNotifyResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSipDialogBase* active = getActiveDialog();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || active == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received SIP response to NOTIFY. No processing.");
        return 1;
    }
    // The branch kept on the dialog is what tells the talk NOTIFY from others. The compare ignores
    // case and covers only the kept length, so z9hG4bKab also matches z9hG4bKab1. An empty kept
    // branch has to be ruled out first, as a compare over zero characters would match everything.
    // A missing message gives an empty branch, which never matches.
    const char* kept = active->getRemCtrlNotifyBranch();
    const std::string branch = msg != nullptr ? sipdlg::topViaBranch(*msg) : std::string();
    if (kept[0] == '\0' || ::strncasecmp(branch.c_str(), kept, std::strlen(kept)) != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Received 200 OK for non-subscribe NOTIFY with viaBranch:%s. No processing.",
                  branch.c_str());
        return 1;
    }
    int code = msg != nullptr ? msg->getStatusCode() : 0;
    // Read before the state machine runs, so the messages below name the state in which the
    // response arrived even if the transition changes it.
    const int32_t state = ctx->getCallState();
    SIP_TRACE(SIP_TRC_INFO, "cSipContext[%p] Call_state: %d iResponse: %d ", static_cast<void*>(ctx), state, code);
    // The code goes by address as the event's data. A result of 2 is taken as an event not
    // expected in this state; any other result counts as handled.
    if (SipStateEngine.exe(state, SIP_MWCI_REMCTL_NOTIFY_RESP, ctx, &code) == 2)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s",
                  getString(SIP_MWCI_REMCTL_NOTIFY_RESP), static_cast<int>(SIP_MWCI_REMCTL_NOTIFY_RESP), state,
                  sipStateName(state), ctx->getCallId());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2293851,
                    "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s",
                    getString(SIP_MWCI_REMCTL_NOTIFY_RESP), static_cast<int>(SIP_MWCI_REMCTL_NOTIFY_RESP), state,
                    sipStateName(state), ctx->getCallId());
        return 1;
    }
    return 0;
}

// With redirect set, answers the phone's INVITE with a 302 and ends the call; otherwise sends an
// INVITE without a body. An INVITE without SDP leaves the offer to the phone, which puts it into
// its 200, and the answer then travels in the ACK.
int cSipKeysetLineCall::uceMWCIMediaInfo(const cUceMultiWayCallInfo* mw, const std::string* redirect,
                                         const std::string* extra)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    keysetline::cLineLock lock;
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr || mw == nullptr)
        return 0;
    const cUceBaseMsg* msg = reinterpret_cast<const cUceBaseMsg*>(mw);
    // The redirection returns before any header of the INVITE is built. The call is marked as
    // terminated only after the 302 has been handed over.
    if (redirect != nullptr)
    {
        sendResponse(dialog, 302, "INVITE", *redirect, std::string(), false, nullptr);
        ctx->setCallState(::eTerminated, true);
        return 0;
    }
    std::string headers;
    std::string pai;
    if (cSipDisplay::sipConstructPAssertedHeader(pai, msg, ctx, keysetline::addrTypeOf(dialog), false))
        headers += pai;
    SIP_TRACE(SIP_TRC_INFO, "(%s) multiWayCallInfoType %x", getKey(),
              static_cast<unsigned>(mw->m_info.m_multiWayCallInfoType));
    // Called here because this path goes to sendInvite directly and so does not pass the same
    // check in uceReInvite. It must precede the isLargeConference test below.
    sipLineAppLConfCheck(mw->m_info.m_existingMsgParametersExt2, mw->m_info.m_adHocConferenceInfo, dialog);
    const sMwciMediaRequestData& media = mw->m_info.m_mwciSpeData.m_mediaRequest;
    // Tests one bit, so flags of 0x12 count as well as 0x10. The mark is set before the Alert-Info
    // header is built from the same context, and a request without the bit does not clear it.
    if ((media.m_flags & kMwciAutoAnswer) != 0)
    {
        ctx->m_bits.m_autoAnswer = 1;
        SIP_TRACE(SIP_TRC_INFO, "(%s) Setting AutoAnswer to TRUE", getKey());
    }
    sipConstructAlertInfoHeader(ctx, headers, media.m_distinctiveRingingType & 0xff, msg);
    if (isLargeConference())
    {
        SIP_TRACE(SIP_TRC_INFO, "Large Conf INFO: frn1971 Allow-Events Conference");
        headers += kAllowEventsConference;
    }
    // The engine's own headers come last, after those built here.
    if (extra != nullptr)
        headers += *extra;
    // The call stays Active while its re-INVITE is out: a refusal of it
    // (488) is then a failed media change for the state machine, not the
    // end of the call.
    sendInvite(headers, std::string(), dialog, msg);
    return 0;
}

// Tells whether the talk NOTIFY may be used with this phone. The system setting comes first and
// overrules whatever the phone lists.
int cSipKeysetLineCall::getRemoteControlTalkEventSupported(cSip* msg)
{
    if (sipControl.m_remoteControlEventPackage != 1)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "RemoteControlTalkEvent package is not supported on this system");
        return 0;
    }
    // An Allow-Events header is taken at its word: with "talk, hold" the answer is 1, with
    // "conference" alone it is 0.
    if (msg != nullptr && msg->getParserInfo() != nullptr && msg->allowEventsExists())
        return msg->isAllowedEvent("talk") ? 1 : 0;
    // Without a parsed message or an Allow-Events header, the phone has said nothing against it,
    // and support is assumed.
    return 1;
}
