// URI building of the basic call application: the To and From parties of
// an outgoing INVITE composed from the call's URI data into SIP or tel URIs
// and stored in the dialog, the public number of an endpoint, and the reset
// of a dialog's remote target.
#include "sipCallAppl.h"

#include "UceAnswer.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "sipApplRecords.h"
#include "sipDialogMsg.h"
#include "sipDisplayUtil.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "sipNNIAppl.h"
#include "sipRPriority.h"
#include "sipSdp.h"
#include "sipUceMsg.h"
#include "sipWarningHeader.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDisplayUtil.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUriOffsetsMemo.h"
#include "sipXlaInterface.h"
#include "uriOffsets.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// How soon a caller refused for a temporary lack of resources may try again.
constexpr int kRetryAfterNoResourcesSec = 1;

// The engine released the call for a temporary lack of resources (no
// circuit, temporary failure, switching equipment congestion, resources
// unavailable): the caller's 503 says when to try again.
bool releasedForLackOfResources(const void* msg)
{
    const auto* rel = reinterpret_cast<const cUceRelease*>(sipUceMsgOf(msg, cUceRelease::kFixedLength));
    if (rel == nullptr || rel->m_messageId != UCE_MSGTYPE_RELEASE)
        return false;
    switch (rel->m_causeValue)
    {
    case 34:
    case 41:
    case 42:
    case 44:
    case 47: return true;
    default: return false;
    }
}

// A SIP URI composed piece by piece into a caller's buffer of
// SIP_URI_BUFFER_SIZE bytes: "sip:", at most 251 characters, the NUL. A
// piece is written only when its length and its prefix's are below the
// room left; one that does not fit empties the room, so every later piece
// is dropped too and the text is never cut inside a piece.
class cUriComposer
{
public:
    cUriComposer(char* buffer, const char* party) : m_buffer(buffer), m_party(party)
    {
        std::strcpy(m_buffer, "sip:");
        m_length = 4;
    }
    ~cUriComposer() { m_buffer[m_length] = '\0'; }

    int space() const { return m_space; }
    // Writes prefix + value when value is not empty: false when it did not
    // fit (traced under name).
    bool piece(const char* name, const char* prefix, const std::string& value)
    {
        if (value.empty())
            return true;
        const int need = static_cast<int>(std::strlen(prefix) + value.size());
        if (need >= m_space)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI %s does not fit, length: %d, space remaining: %d", m_party, name,
                      static_cast<int>(value.size()), m_space);
            m_space = 0;
            return false;
        }
        append(prefix);
        append(value.c_str());
        return true;
    }
    // A flag parameter (";npdi", ";lr"): needs room for itself and the NUL.
    void flag(const char* name, const char* text)
    {
        const int need = static_cast<int>(std::strlen(text)) + 1;
        if (need > m_space)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI %s does not fit, length: %d, space remaining: %d", m_party, name,
                      static_cast<int>(std::strlen(text)), m_space);
            m_space = 0;
            return;
        }
        append(text);
    }
    // The user: 1 to 250 characters, else nothing (a longer one empties the room).
    bool user(const std::string& user)
    {
        if (user.empty())
            return false;
        if (user.size() > 250)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI User does not fit, length: %d, space remaining: %d", m_party,
                      static_cast<int>(user.size()), m_space);
            m_space = 0;
            return false;
        }
        append(user.c_str());
        return true;
    }
    // The host; the fit test counts one character for "@" whether or not it
    // is written.
    void host(const std::string& host, bool afterUser)
    {
        if (host.empty())
            return;
        if (static_cast<int>(host.size()) + 1 >= m_space)
        {
            SIP_TRACE(SIP_TRC_INFO, "%s URI Host does not fit, length: %d, space remaining: %d", m_party,
                      static_cast<int>(host.size()), m_space);
            m_space = 0;
            return;
        }
        if (afterUser)
            append("@");
        append(host.c_str());
    }
    // The pieces after the host, in their fixed order.
    void params(const sTempUriData::sUrl& url)
    {
        if (url.m_port != 0)
            piece("Port", ":", std::to_string(url.m_port));
        piece("RN", ";rn=", url.m_rn);
        if ((url.m_flags & sTempUriData::URL_FLAG_NPDI) != 0)
            flag("NPDI", ";npdi");
        piece("Transport", ";transport=", url.m_transport);
        piece("User Parameter", ";user=", url.m_userParam);
        piece("Method", ";method=", url.m_method);
        if (url.m_ttl > 0)
            piece("TTL", ";ttl=", std::to_string(url.m_ttl));
        piece("MAddr", ";maddr=", url.m_maddr);
        if ((url.m_flags & sTempUriData::URL_FLAG_LR) != 0)
            flag("LR", ";lr");
        piece("Other Parameters", ";", url.m_otherParams);
    }

private:
    void append(const char* text)
    {
        const int n = static_cast<int>(std::strlen(text));
        std::memcpy(m_buffer + m_length, text, static_cast<std::size_t>(n));
        m_length += n;
        m_space -= n;
    }

    char* m_buffer;
    const char* m_party;
    int m_length = 0;
    int m_space = 251;
};

// The URI data of the application's call, traced when missing.
sTempUriData* uriDataOf(cSipBaseCallpAppl& appl)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return nullptr;
    }
    sTempUriData* data = ctx->getTempUriData();
    if (data == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
    return data;
}

// Parses a dialog's URI text into its offsets; a failure keeps the text.
void parseUri(const char* text, sUriOffsets& offsets, const char* which, const char* /*key*/)
{
    if (sipNameAddrOffsets(text, static_cast<int>(std::strlen(text)), offsets) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s URI parsing has failed", which);
}
} // namespace

void cSipCallAppl::setSipToUri(char* buffer, const char* host)
{
    const sTempUriData* data = uriDataOf(*this);
    if (data == nullptr || buffer == nullptr)
        return;
    const sTempUriData::sUrl& url = data->m_to.m_url;
    cUriComposer uri(buffer, "To");
    const bool user = uri.user(url.m_user);
    if (host != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "To URI Host from parameter: %s",
                  host);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "To URI Host from context: %s",
                  url.m_host.c_str());
    uri.host(host != nullptr ? std::string(host) : url.m_host, user);
    uri.params(url);
}

void cSipCallAppl::setSipFromUri(char* buffer)
{
    const sTempUriData* data = uriDataOf(*this);
    if (data == nullptr || buffer == nullptr)
        return;
    const sTempUriData::sUrl& url = data->m_from.m_url;
    cUriComposer uri(buffer, "From");
    SIP_TRACE(SIP_TRC_DETAIL, "From URI User: %s", url.m_user.c_str());
    const bool user = uri.user(url.m_user);
    // A user holding "@" names its host already: no host, no port.
    if (url.m_user.find('@') != std::string::npos)
    {
        sTempUriData::sUrl rest = url;
        rest.m_port = 0;
        uri.params(rest);
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "From URI Host from context: %s",
              url.m_host.c_str());
    if (url.m_host.size() <= 79)
        uri.host(url.m_host, user);
    uri.params(url);
}

void cSipCallAppl::setRemoteUri(cSipDialogBase* dialog, const char* host)
{
    sTempUriData* data = uriDataOf(*this);
    if (data == nullptr)
        return;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null dialog pointer");
        return;
    }
    // The URI is written into the dialog from where it is built (no copy).
    char buffer[SIP_URI_BUFFER_SIZE];
    std::string tel;
    std::string_view remote;
    switch (data->m_to.m_uriType)
    {
    case sTempUriData::URI_TYPE_SIP:
        dialog->setRemoteDisplayName(data->m_to.m_displayName);
        setSipToUri(buffer, host);
        remote = buffer;
        break;
    case sTempUriData::URI_TYPE_TEL:
        tel = "tel:" + data->m_to.m_url.m_user;
        remote = tel;
        break;
    case sTempUriData::URI_TYPE_COMPLETE: remote = data->m_calledPartyUri; break;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unknown URI type received in the request..");
        break;
    }
    dialog->setUris(remote, dialog->localUriView());
    parseUri(dialog->m_remoteUri, dialog->m_remoteUriParsed, "remote", getKey());
}

void cSipCallAppl::setLocalUri(cSipDialogBase* dialog, const char* localTag)
{
    sTempUriData* data = uriDataOf(*this);
    if (data == nullptr)
        return;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null dialog pointer");
        return;
    }
    char buffer[SIP_URI_BUFFER_SIZE];
    std::string tel;
    std::string_view local;
    switch (data->m_from.m_uriType)
    {
    case sTempUriData::URI_TYPE_SIP:
        dialog->setLocalDisplayName(data->m_from.m_displayName);
        setSipFromUri(buffer);
        buffer[SIP_URI_BUFFER_SIZE - 1] = '\0';
        local = buffer;
        break;
    case sTempUriData::URI_TYPE_TEL:
        tel = "tel:" + data->m_from.m_url.m_user;
        local = tel;
        break;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Unknown URI type received in the FROM header.");
        break;
    }
    dialog->setUris(dialog->remoteUriView(), local);
    parseUri(dialog->m_localUri, dialog->m_localUriParsed, "local", getKey());
    if (localTag != nullptr)
        dialog->setLocalTag(localTag);
}

int cSipCallAppl::sipGetDnFromURI(int epId, char* out, int size)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    // The endpoint's state and profile by its id, through the call's common
    // endpoint look-up (no call context: nothing of the reply is noted in one).
    aliasList query;
    query.m_epId = epId;
    XLA::XlaEpInfoReplyMsg reply;
    if (getEpstateFromXLA(&query, reply, nullptr, false) != 0 || reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_ERROR, "EP Profile not found in XLA shared memory");
        return 1;
    }
    const int rc = sipGetSubscriberPublicDN(out, size, reply.m_subscriberIndex);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to find the subDn using EP Profile Id.");
    return rc;
}

void cSipCallAppl::setRemoteTarget(cSipDialogBase* dialog, const char*, const char*, int, std::string&, bool, int)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    if (dialog == nullptr)
        return;
    // As the INVITE handler calls it, nothing is composed: the dialog keeps
    // the target it took from the INVITE's Contact, the Request-URI and
    // destination of every request this side sends to the caller (an empty
    // target would leave a BYE to the caller without either).
    SIP_TRACE(SIP_TRC_DETAIL, "Remote Target Populated in Dialog is %s",
              dialog->getRemoteTarget().c_str());
}

// ---- request and response headers ----

namespace
{
constexpr const char* kCompletedElsewhere = "Call completed elsewhere";
constexpr int32_t kReasonCompletedElsewhere = 62;
constexpr int32_t kReasonAutopilotAdvance = 65;
constexpr int32_t kReasonAnsweredElsewhereA = 57;
constexpr int32_t kReasonAnsweredElsewhereB = 58;
constexpr int32_t kReasonSessionTimer = 45;
constexpr int32_t kCauseLongCall = 42;
constexpr int32_t kMsgCauseNormalClearing = 16;
constexpr int32_t kCauseNormalUnspecified = 31;

// The message of a platform message read as the type, when it is of that
// type and holds the type's whole fixed part.
template <class tMsg>
const tMsg* uceMsgAs(const void* platformMsg)
{
    const cUceBaseMsg* msg = sipUceMsgOf(platformMsg, tMsg::kFixedLength);
    return msg != nullptr && msg->m_messageId == tMsg::kMessageType ? reinterpret_cast<const tMsg*>(msg) : nullptr;
}

void copyTrace(const cSipContext* ctx, cMidDialogSendMsgData& data)
{
    if (ctx->getTraceId() == 0)
        return;
    data.m_traceId = static_cast<int32_t>(ctx->getTraceId());
    data.m_traceIdSet = true;
    data.m_detailedTrace = ctx->isCallTraced();
}

// The address type of the dialog's far end; IPv4 without dialog.
XLA::ContactAddrType addrTypeOf(const cSipDialogBase* dialog)
{
    return dialog != nullptr ? static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)
                             : XLA::CONTACT_ADDR_IPV4;
}

// The endpoint of the send data: the context's, for a call of an
// application kind that has one.
int32_t sendEpId(const cSipContext* ctx)
{
    const int32_t kind = static_cast<int32_t>(ctx->getApplKind());
    return kind != 0 && kind != 2 && kind != 3 ? ctx->getEpId() : 0;
}
} // namespace

void cSipCallAppl::sipConstructCancelReason(std::string& text, const cUceRelease* rel)
{
    if (rel == nullptr)
        return;
    auto* msg = reinterpret_cast<cUceBaseMsg*>(const_cast<cUceRelease*>(rel));
    const int32_t reason = rel->m_internalReleaseReason;
    if (reason == kReasonCompletedElsewhere)
        constructReasonHeader(text, 200, "SIP", kCompletedElsewhere, "");
    else if (reason == kReasonAutopilotAdvance)
        sipConstructXBrandelYRVO(text, "autopilot-advance");
    else if (const cSipContext* ctx = getCallContext(); ctx != nullptr && ctx->m_bits.m_cancelCompletedElsewhere != 0)
        constructReasonHeader(text, 200, "SIP", kCompletedElsewhere, "");
    else if (reason == kReasonAnsweredElsewhereA || reason == kReasonAnsweredElsewhereB)
    {
        sipConstructXBrandelCallTypeHeader(msg, text);
        constructReasonHeader(text, 200, "SIP", kCompletedElsewhere, "");
    }
    else if (rel->m_causeValue != 0 && rel->m_causeValue != kMsgCauseNormalClearing)
        constructReasonHeader(text, rel->m_causeValue, "Q.850", "", "");
    else
        constructReasonHeader(text, kCauseNormalUnspecified, "Q.850", "", "");
}

void cSipCallAppl::sipConstructByeReason(std::string& text, const cUceBaseMsg* msg, const cUceRelease* rel,
                                         const cSipCtxApplRequest& req)
{
    if (msg == nullptr)
    {
        if (req.m_reasonCause != 0)
            constructReasonHeader(text, req.m_reasonCause, "SIP", req.m_reasonText, "");
        return;
    }
    if (rel == nullptr)
        return;
    const int32_t reason = rel->m_internalReleaseReason;
    if (hasParam(*rel, UCE_MSGPARAM_EXT2_NOT_ACCEPTABLE_606))
        constructReasonHeader(text, 606, "SIP", "Not Acceptable", "");
    else if (reason == kReasonAnsweredElsewhereA || reason == kReasonAnsweredElsewhereB)
    {
        sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), text);
        constructReasonHeader(text, 200, "SIP", kCompletedElsewhere, "");
    }
    else if (rel->m_causeValue == kCauseLongCall && getCallContext() != nullptr &&
             getCallContext()->getCallState() == static_cast<int32_t>(eCompleted))
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:YOC releasing call due to Long Call Timer expiration");
        constructReasonHeader(text, 500, "SIP", "Long Call Timer Expiration", "");
    }
    else if (reason == kReasonSessionTimer)
    {
        SIP_TRACE(SIP_TRC_INFO, "YOC releasing call due to session timer expiration");
        constructReasonHeader(text, 500, "SIP", "Session Timer Expired", "");
    }
}

void cSipCallAppl::sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                  cSipDialogBase* dialog, cSdpNegotiator* sdp)
{
    cSipContext* ctx = getCallContext();
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    const std::string& method = req->m_method;
    const std::string_view methodName(method);  // compared in line, without a call
    // The call-engine message behind the request, else the one the call keeps.
    const void* platformMsg = req->m_uceMsg != nullptr ? req->m_uceMsg : ctx->m_VytComMsgPtr;
    const cUceBaseMsg* msg = sipUceMsgOf(platformMsg, sizeof(cUceBaseMsg));
    const auto* rel = uceMsgAs<cUceRelease>(platformMsg);
    text.reserve(1536);
    copyTrace(ctx, data);
    data.m_methodOrCode = method;
    data.m_cseqMethod = method;
    data.m_epId = sendEpId(ctx);
    SIP_TRACE(SIP_TRC_DETAIL, "Message code and method set in reqMsgData %s, EPID = %d", method.c_str(), data.m_epId);

    constructAcceptLanguageHeader(text, method, -1);
    // An INFO relayed from the other leg carries on the User-Agent and
    // Subject lines of the INFO received there.
    if (methodName == "INFO" && msg != nullptr)
        sipExtractHeaderDataFromPdu(msg, text);
    // The ring the engine chose (distinctive, emergency or auto-answer).
    if (methodName == "INVITE")
        sipConstructAlertInfoHeader(ctx, text, req->m_distinctiveRinging, msg);
    else if (methodName == "UPDATE")
        sipConstructAlertInfoHeader(ctx, text, req->m_distinctiveRinging, nullptr);
    constructAllowHeader(text, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    const XLA::ContactAddrType addrType = addrTypeOf(dialog);
    const bool asSip = dialog != nullptr && dialog->flag(DLG_AS_SIP_INTERFACE);
    if (dialog == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "(%s) No Dialog - Using default Addr Type IPV4 and non-AsSipInterface", getKey());
    if (req->m_optHdr != nullptr)
        sipConstructDiversionHeader(text, req->m_optHdr, addrType, sipControl.m_diversionReasonDoubleQuotesSUB, false,
                                    false);
    // The identity the line's INVITE or UPDATE asserts.
    if (msg != nullptr && (methodName == "INVITE" || methodName == "UPDATE"))
    {
        std::string pai;
        cSipDisplay::sipConstructPAssertedHeader(pai, msg, ctx, addrType, asSip);
        text += pai;
        sipConstructXBrandelApplDataHeader(text, msg);
        sipConstructXBrandelTargetHeader(msg, text);
    }
    const std::string& transparent = req->m_headerText;
    if (methodName == "INVITE" && transparent.find("X-Brandel-Call-Type") == std::string::npos &&
        transparent.find("X-Brandel-Call-type") == std::string::npos)
        sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), text);
    if (methodName == "INVITE" && (sipCmnControl.isESRPmodeEnabled() || sipCmnControl.isPSAPmodeEnabled()))
    {
        sipConstructCallInfoHeader(text, msg, ctx);
        constructHistoryInfoHeader(text, msg);
    }
    // The initial INVITE of a recorded call (a recorded endpoint, or a
    // record-aware caller) requires the recording extension.
    if (methodName == "INVITE" && (ctx->m_recordingSessionNeeded != 0 || ctx->m_recordAware != 0) &&
        ctx->getCallState() == static_cast<int32_t>(eInitial))
        constructRequireHeader(text, std::string("siprec"));
    // An UPDATE carries the further header lines its sender gave, then the
    // call type of the engine's message.
    if (methodName == "UPDATE")
    {
        text += req->m_furtherText;
        if (msg != nullptr)
            sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), text);
    }
    const bool mlpp = sipCmnControl.isMLPPEnabled();
    if (mlpp)
        cSipRPriority::buildPrecedenceAndPreemptionRequestHeaders(text, method, msg, ctx);
    // Privacy of the caller, unless the transparent part says "none".
    if (ctx->getUaType() != UA_SERVER && ctx->getSipPrivacy() != 0 &&
        transparent.find("Privacy: none") == std::string::npos)
        sipConstructPrivacyHeader(ctx, text);
    if (mlpp && cSipRPriority::addReasonHeaderForPnP(text, msg))
        SIP_TRACE(SIP_TRC_DETAIL, "Added Reason header for Precendence and Preemption");
    else if (methodName == "CANCEL")
        sipConstructCancelReason(text, rel);
    else if (methodName == "BYE")
        sipConstructByeReason(text, msg, rel, *req);
    if (methodName == "NOTIFY")
        constructEventHeader(text, req->m_eventPackage, "");
    constructReplacesHeader(text, msg);
    constructUserToUserHeader(text, msg);
    addNG911PassthroughPdu(ctx, text, msg);
    constructResourcePriorityHeaderForPsapCallBack(text, msg);
    if ((ctx->getSipPrivacy() & 0x01) == 0 && !transparent.empty())
        text += transparent;
    // Precedence Warning, else the bandwidth Warning of an ACK.
    if (mlpp && cSipRPriority::addWarningHeaderForPnP(text, method, msg))
        SIP_TRACE(SIP_TRC_DETAIL, "Added Warning header for Precedense and Preemption");
    else if (methodName == "ACK")
        constructInsuficientBandwithWarningHeader(text, msg, ctx, addrType);
    // A PRACK's RAck is written by the dialog from the reliable provisional
    // response it received last (RFC 3262 7.2).
    // The common lines end with the call's Max-Forwards (the hop count left
    // by the engine's SETUP or by its last media exchange); the dialog layer
    // then writes no line of its own.
    buildCommonRequestHeaders(text, ctx, dialog, method, nullptr, msg);
    constructReferredByHeader(text, ctx, msg, addrTypeOf(dialog));
    if (msg != nullptr && (methodName == "INVITE" || methodName == "CANCEL"))
        sipConstructCpudHeader(text, msg);
    if (methodName == "ACK" && ctx->getCallState() == static_cast<int32_t>(eSuccess))
    {
        ctx->m_updateSupported.updateAllowedThisSide = 0;
        ctx->m_updateSupported.updateAllowedOtherSide = 0;
    }
    if (methodName == "NOTIFY" && msg != nullptr)
    {
        std::string body;
        sipConstructNotify(text, body, uceMsgAs<cUceMultiWayCallInfo>(platformMsg));
        if (!body.empty())
            sipCopyBody(data, body);
    }
    if (constructSipBody(event, text, ctx, data, (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0,
                         (req->m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) != 0, sdp, dialog) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of %s",
                  method.c_str());
    if (msg != nullptr)
    {
        std::string alt;
        sipConstructAltContactInfo(alt, msg);
        if (!alt.empty())
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Contact will be changed to %s",
                      alt.c_str());
            data.m_altContact = alt;
        }
        const std::size_t before = text.size();
        sipConstructAllowEventsHeader(text, msg, ctx);
        if (text.size() != before)
            SIP_TRACE(SIP_TRC_DETAIL, "Allow-Events is contructed %s",
                      text.c_str() + before);
    }
    // The headers built go to the send data as they are (no copy).
    data.m_headers.swap(text);
    if (sipCmnControl.getAsSipAppliance() && asSip && msg != nullptr && methodName == "INVITE")
        addMediaFeatTagFromPDU(msg, data);
}

void cSipCallAppl::sipBuildResponse(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                    cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    if (ctx == nullptr || resp == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    const int code = resp->m_statusCode;
    const std::string& method = resp->m_method;
    const std::string_view methodName(method);  // compared in line, without a call
    // Room for the whole header text at once (it grows header by header).
    text.reserve(1536);
    copyTrace(ctx, data);
    data.m_branch = sipdlg::topViaBranchOr(resp->m_request, ctx->m_topViaBranch);
    data.m_cseqMethod = method;
    SIP_TRACE(SIP_TRC_DETAIL, "Txn Identifier passed to dialog %s:%s",
              data.m_branch.c_str(), method.c_str());
    data.m_methodOrCode = std::to_string(code);
    data.m_epId = sendEpId(ctx);
    SIP_TRACE(SIP_TRC_DETAIL, "INFO:set the EPID in the object respMsgData,EPID = %d", data.m_epId);

    if ((ctx->getSipPrivacy() & 0x01) == 0 && !resp->m_extraHeaders.empty())
        text += resp->m_extraHeaders;
    constructAcceptLanguageHeader(text, method, code);
    if (methodName == "INVITE" && code == 200 && ctx->getSdpMsg() != nullptr &&
        ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent() && ctx->getSdpMsg()->m_uceSideSdp.getSdpSecurityType() == 1)
        removeXBrandelHdrSecurity(text);
    if ((methodName == "INVITE" && code == 200) || code == 405)
        constructAllowHeader(text, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    if (code == 423)
        sipConstructMinExpiresHeader(text, sipCmnControl.m_minExpires);
    // The identity of the answering party, and who was called first.
    const cUceBaseMsg* uceMsg = sipUceMsgOf(resp->m_uceMsg, sizeof(cUceBaseMsg));
    if (uceMsg != nullptr && dialog != nullptr &&
        ((code >= 180 && code <= 189) || (code >= 200 && code <= 299) || (code >= 400 && code <= 606)))
    {
        cSipDisplay::sipConstructPAssertedHeader(text, uceMsg, ctx, addrTypeOf(dialog),
                                                 dialog->flag(DLG_AS_SIP_INTERFACE));
        if (uceMsg->m_messageId == UCE_MSGTYPE_ANSWER)
        {
            SIP_TRACE(SIP_TRC_INFO, "Processing UCE_MSGTYPE_ANSWER");
            cSipDisplay::addOriginalCalledIdentity(ctx, text, reinterpret_cast<const cUceAnswer*>(uceMsg), dialog);
        }
    }
    const bool mlpp = sipCmnControl.isMLPPEnabled();
    if (mlpp && cSipRPriority::addWarningHeaderForPnP(text, method, uceMsg))
        SIP_TRACE(SIP_TRC_DETAIL, "Added Warning header for Precedense and Preemption");
    else if (dialog != nullptr)
        constructInsuficientBandwithWarningHeader(text, uceMsg, ctx, addrTypeOf(dialog));
    if (ctx->m_bits.m_retryAfter != 0 || (code == 503 && methodName == "MESSAGE"))
        constructRetryAfterHeader(text, 30, "Temporary Failure");
    else if (code == 503 && releasedForLackOfResources(resp->m_uceMsg))
        constructRetryAfterHeader(text, kRetryAfterNoResourcesSec, nullptr);
    buildCommonResponseHeaders(text, ctx, code, method, nullptr);
    if (constructSipBody(event, text, ctx, data, (resp->m_flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0, false,
                         nullptr, dialog) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of %d",
                  code);
    if (mlpp)
    {
        cSipRPriority::buildPrecedenceAndPreemptionResponseHeaders(text, method, code, uceMsg, ctx);
        if (cSipRPriority::addReasonHeaderForPnP(text, uceMsg))
            SIP_TRACE(SIP_TRC_DETAIL, "Added Reason header for Precendence and Preemption");
    }
    if (uceMsg != nullptr)
    {
        // A redirecting response names the engine's contact.
        if ((code >= 100 && code <= 299) || (code >= 301 && code <= 399) || code == 485)
        {
            std::string alt;
            bool changed = false;
            sipConstructAltContactInfo(alt, uceMsg, changed);
            if (!alt.empty())
            {
                SIP_TRACE(SIP_TRC_DETAIL, "Contact will be changed to %s", alt.c_str());
                data.m_altContact = alt;
                if (changed && dialog != nullptr)
                {
                    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), alt);
                    const std::string target = dialog->getLocalTargetUri();
                    if (!target.empty())
                        text += "Contact: " + (target[0] == '<' ? target : "<" + target + ">") + "\r\n";
                }
            }
        }
        const std::size_t before = text.size();
        sipConstructAllowEventsHeader(text, uceMsg, ctx);
        if (text.size() != before)
            SIP_TRACE(SIP_TRC_DETAIL, "Allow-Events is contructed %s",
                      text.c_str() + before);
    }
    // The headers built go to the send data as they are when it has none yet.
    if (data.m_headers.empty())
        data.m_headers.swap(text);
    else
        data.m_headers += text;
}

void cSipCallAppl::sipCopyBody(cMidDialogSendMsgData& data, const std::string& body)
{
    // Through the send data's own setter: its buffer is a pooled block, which
    // only the send data may grow or free.
    data.setBody(body.data(), body.size());
    if (data.m_body.m_length != body.size())
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for a body of %llu bytes",
                  static_cast<unsigned long long>(body.size()));
}

void cSipCallAppl::sipConstructNotifyWith(std::string& text, const char* package, const char* state,
                                          const char* reason, int expires)
{
    if (package != nullptr)
        text += std::string("Event: ") + package + "\r\n";
    if (state == nullptr)
        return;
    text += std::string("Subscription-State: ") + state;
    if (expires != 0)
        text += ";expires=" + std::to_string(expires);
    if (reason != nullptr)
        text += std::string(";reason=") + reason;
    text += "\r\n";
}

void cSipCallAppl::sipConstructNotify(std::string& text, std::string& body, const cUceMultiWayCallInfo* msg)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null uce msg - notify not constructed");
        return;
    }
    const int32_t type = msg->m_info.m_multiWayCallInfoType;
    if (type == UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED)
    {
        sipConstructNotifyWith(text, "refer", "active", nullptr, 3600);
        body = "SIP/2.0 100 Trying\r\n";
    }
    else if (type == UCE_MWCI_NOTIFY_OK)
    {
        sipConstructNotifyWith(text, "refer", "terminated", "noresource", 3600);
        body = "SIP/2.0 200 OK\r\n";
    }
    else
        return;
    // The dialog layer writes the Content-Length of the body it sends.
    constructContentTypeHeader(text, "message", "sipfrag", "version=2.0", "");
}

void cSipCallAppl::sipConstructCpudHeader(std::string& text, const cUceBaseMsg* msg)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:CPUD: uceMsg = NULL");
        return;
    }
    bool cpud = false;
    if (msg->m_messageId == UCE_MSGTYPE_SETUP)
    {
        cpud = hasParam(*reinterpret_cast<const cUceSetup*>(msg), UCE_MSGPARAM_EXT3_DIRECTED_PICKUP);
        if (cpud)
            SIP_TRACE(SIP_TRC_DETAIL, "CPUD: UceSetup isCpud = true");
    }
    else if (msg->m_messageId == UCE_MSGTYPE_RELEASE)
    {
        cpud = reinterpret_cast<const cUceRelease*>(msg)->m_internalReleaseReason == UCE_RELEASE_REASON_DIRECTED_PICKUP;
        if (cpud)
            SIP_TRACE(SIP_TRC_DETAIL, "CPUD: UceRelease isCpud = true");
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Message is not setup or release");
        return;
    }
    if (cpud)
        text += "X-Brandel-Call-type: DIR_PICK\r\n";
}

void cSipCallAppl::sipConstructAltContactInfo(std::string& contact, const cUceBaseMsg* msg)
{
    bool changed = false;
    sipConstructAltContactInfo(contact, msg, changed);
}

void cSipCallAppl::sipConstructAltContactInfo(std::string& contact, const cUceBaseMsg* msg, bool& changed)
{
    changed = false;
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Null uce msg - alt contact info not constructed");
        return;
    }
    sSipAltContact alt;
    if (!sipReadAltContact(msg,
                           {UCE_MWCI_MEDIA_INFO_REQ, UCE_MWCI_CALL_TRANSFER_FAIL, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED,
                            UCE_MWCI_NOTIFY_OK},
                           alt))
        return;
    sipApplyAltContactFocus(getCallContext(), alt);
    if (alt.uri.empty())
        return;
    contact = alt.uri;
    changed = alt.reroute;
}
