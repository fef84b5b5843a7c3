// Message-waiting and call-completion requests of other processes for users
// behind QSIG gateways: the context of the new connection bound to its
// gateway and the request handed to the call's QSIG call application.
#include "sipQsigThreads.h"

#include "UceAddress.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipMsgIds.h"
#include "sipNwCpu.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipQsigHandlers.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTempUriData.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
#define QTHR_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// Longest callee number of an INVITE to a gateway.
constexpr std::size_t kQthrCalleeMax = 64;
// The highest SIP message id: the new call has handled none yet.
constexpr int32_t kQthrLastSipMsgId = 176;
// The session-timer attribute of an endpoint's second attribute word.
constexpr uint32_t kQthrAttr2SessionTimer = 1u << 24;

// A NUL-terminated text of at most max characters at an offset.
std::string qthrText(const uint8_t* p, std::size_t at, std::size_t max)
{
    const char* s = reinterpret_cast<const char*>(p + at);
    return std::string(s, ::strnlen(s, max));
}

// The user part of a number, escaped for a URI, at most 64 characters.
std::string qthrEscaped(const std::string& number)
{
    char out[kQthrCalleeMax + 1] = {};
    setCharArrayWithEscCode(out, sizeof out, number.c_str(), static_cast<int>(number.size()));
    return std::string(out, ::strnlen(out, kQthrCalleeMax));
}

// The common binding of a new QSIG connection (the callers differ in their
// inputs and traces). calledType, when given, is the called party's address
// type, which must be E.164 (only the call-completion request names one).
// 0 bound, 1 not.
int qthrBind(cSipContext* ctx, int32_t gatewayEpId, const std::string& callee, const std::string& calling,
             bool phoneParam, const char* prefix, const int32_t* calledType = nullptr)
{
    ctx->setUaType(UA_CLIENT);
    ctx->setCallState(eInitial, true);
    ctx->m_bits.m_sessionOriginator = 1;
    ctx->m_lastSipEvent = kQthrLastSipMsgId;
    ctx->m_handledSipEvent = SIP_MSG_INVITE;

    // A call that has its QSIG application keeps it.
    cSipQsigAppl* appl = ctx->getQsigAppl();
    if (appl == nullptr)
        appl = cSipQsigAppl::getNewSipQsigAppl(ctx->getCallId(), ctx, nullptr);
    if (appl == nullptr)
    {
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:%sgetNewSipQsigAppl failed", prefix);
        return 1;
    }
    appl->m_outgoing = true;
    // A connection this node opens towards a gateway speaks SIP-Q version
    // 2, as a call the engine places there does: its INVITE names the
    // version's option tag, and the gateway's 200 OK says whether it
    // speaks it too.
    appl->m_sipqV2 = true;

    char host[sTempUriData::HOST_SIZE] = {};
    int32_t port = 0;
    uint32_t transport = 0;
    cConnHdl conn;
    auto reply = std::make_unique<XLA::XlaEpInfoReplyMsg>();
    uint32_t contactAttr = 0;
    if (sipGetGateway(gatewayEpId, ctx, host, sizeof host, port, transport, conn, *reply, contactAttr) != 0)
    {
        // The message-waiting connection names no endpoint in its failure.
        if (std::strcmp(prefix, "QSIG-MWI:") == 0)
            QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:QSIG-MWI:sipGetGateway failed!");
        else
            QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:%ssipGetGateway failed for %d!", prefix, gatewayEpId);
        return 1;
    }
    QTHR_TRACE(ctx, SIP_TRC_INFO, "LVL1:connHdlData is: connHdl.id: %d", conn.m_connId);
    // The connection's INVITE carries the session timer as the gateway's
    // own calls do.
    appl->m_xlaEpAttrSessionTimerEnable = (reply->m_attributes2 & kQthrAttr2SessionTimer) != 0;
    QTHR_TRACE(ctx, SIP_TRC_INFO, "FRN3691: Set XlaEpAttrSessionTimer to %s",
               appl->m_xlaEpAttrSessionTimerEnable ? "Enabled" : "Disabled");
    auto uri = std::make_unique<sTempUriData>();
    QTHR_TRACE(ctx, SIP_TRC_INFO, "Initializing temp URI data");
    if (calledType != nullptr && *calledType != UCE_ADDRESS_TYPE_E164)
    {
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Invalid called address type received from UCE(%d)", *calledType);
        return 1;
    }
    if (callee.size() > kQthrCalleeMax)
    {
        if (std::strcmp(prefix, "QSIG-MWI:") == 0)
            QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:QSIG-MWI: Calee number received from UCE is too long (=%d)",
                       static_cast<int>(callee.size()));
        else
            QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:%sCallee number received from UCE is too long (=%d)", prefix,
                       static_cast<int>(callee.size()));
        return 1;
    }
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sreply ip address is: %s:%d", prefix, host, port);
    const std::string calleeUser = qthrEscaped(callee);
    uri->m_to.m_url.m_user = calleeUser;
    uri->m_to.m_url.m_host = host;
    uri->m_to.m_url.m_port = static_cast<uint16_t>(port);
    if (phoneParam)
        uri->m_to.m_url.m_userParam = "phone";
    uri->m_reqUri.m_url.m_user = calleeUser;
    uri->m_reqUri.m_url.m_host = host;
    uri->m_reqUri.m_url.m_port = static_cast<uint16_t>(port);
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sUpdated calleeInfo and reqUriInfo user with Orig CalledParty(%s)", prefix,
               calleeUser.c_str());
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sUpdated domain name received in UCE_ADDRESS_TYPE_E164", prefix);
    // The transport of the gateway's requests comes from its endpoint's
    // transport bits (the word the lookup returns beside them is the
    // endpoint's attributes, no transport). It sets every URI's transport
    // and SIPS flag before the Contact port is chosen from that flag.
    (void)transport;
    if (appl->setTransportType4all(ctx, uri.get(), reply->m_transportBitmap) != 0)
    {
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:%ssetTransportType4all failed for %d!", prefix, gatewayEpId);
        return 1;
    }
    QTHR_TRACE(ctx, SIP_TRC_INFO, "Url Type=%d, SIPS flag=%d, port=%d", uri->m_uriTransportType,
               (uri->m_to.m_url.m_flags & sTempUriData::URL_FLAG_SECURE) != 0 ? 1 : 0, port);
    const bool secure = (uri->m_to.m_url.m_flags & sTempUriData::URL_FLAG_SECURE) != 0;
    const uint16_t contactPort = port != 0 ? static_cast<uint16_t>(port) : static_cast<uint16_t>(secure ? 5061 : 5060);
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sport for Contact Header set to %d", prefix, contactPort);
    const std::string callingUser = qthrEscaped(calling);
    uri->m_from.m_url.m_user = callingUser;
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sINFO - sipUpdateCallingPartyNumb", prefix);
    // The caller's host is this node's address as the gateway sees it: the
    // server-to-server address for a server endpoint (as the translation
    // service holds it for the endpoint id), of the gateway host's address
    // family.
    const bool server2server = GetServer2ServerFromXla(static_cast<uint32_t>(gatewayEpId), ctx);
    QTHR_TRACE(ctx, SIP_TRC_INFO, "EP server2server=(%d)", server2server ? 1 : 0);
    const XLA::ContactAddrType hostType = getContactTypeForHost(host, true);
    std::string own = localViaDomain(server2server, hostType);
    if (own.empty())
    {
        // A node without a Via domain names its own address, never an
        // empty host.
        cConnHdl ownHdl;
        ownHdl.m_server2server = server2server;
        const char* dotted = sipCmnControl.getIpAddrDotted(ownHdl, hostType);
        own = dotted != nullptr ? dotted : "";
    }
    uri->m_from.m_url.m_host = own;
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sINFO:sipUpdateCallingPartyNumb num %s", prefix, callingUser.c_str());
    uri->m_numContacts = 1;
    std::memcpy(uri->m_contacts[0].m_user, callingUser.data(),
                std::min(callingUser.size(), sizeof uri->m_contacts[0].m_user - 1));
    std::memcpy(uri->m_contacts[0].m_host, host, ::strnlen(host, sizeof uri->m_contacts[0].m_host - 1));
    uri->m_contacts[0].m_port = contactPort;
    QTHR_TRACE(ctx, SIP_TRC_INFO, "%sINFO - sipUpdateContact Number", prefix);
    if (std::strcmp(prefix, "QSIG-MWI:") == 0)
    {
        QTHR_TRACE(ctx, SIP_TRC_INFO, "QSIG-MWI:INFO:update contact num %s", callingUser.c_str());
        QTHR_TRACE(ctx, SIP_TRC_INFO, "QSIG-MWI:contact user: %s, port: %d, attrs: 0x%x", callingUser.c_str(),
                   contactPort, contactAttr);
    }
    else
        QTHR_TRACE(ctx, SIP_TRC_INFO, "%scontact user: %s, port: %d, attrs: 0x%x ", prefix, callingUser.c_str(),
                   contactPort, contactAttr);
    uri->m_connHdl = conn;
    uri->m_contactAttrs = contactAttr;
    uri->m_transportType = uri->m_uriTransportType;
    uri->m_targetHost = host;
    uri->m_targetPort = static_cast<uint16_t>(port);
    // A gateway routed through its proxy: the request goes to the proxy,
    // the gateway stays the end target. The URI data stays with the
    // context whatever the routing answers.
    sTempUriData* attached = uri.release();
    delete ctx->getTempUriData();
    ctx->setTempUriData(attached);
    return sipSetupProxyRoutingData4GW(*reply, attached) ? 1 : 0;
}

// Ends a new connection that cannot go on: its QSIG record and its context.
void qthrEnd(cSipContext* ctx)
{
    // The application leaves the context first, so that no link to a freed
    // element stays behind.
    cSipBaseCallpAppl* linked = ctx->getSipAppl();
    if (linked != nullptr && ctx->getApplKind() == SIP_APPL_QSIG && linked->getQsigAppl() == linked)
        linked->sipFreeAppl();
    else
        cSipShmData::freeSipQsigApplByKey(ctx->getCallId(), nullptr);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
}

// The QSIG call application of a context (the application that holds the
// call's QSIG record), or null.
cSipBaseCallpAppl* qthrQsigApplication(cSipContext* ctx)
{
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    return appl != nullptr && appl->getQsigAppl() != nullptr ? appl : nullptr;
}

// Hands an event to the call's QSIG call application: the application's
// result (1 without one).
int qthrRaise(cSipContext* ctx, int32_t id, void* data)
{
    cSipBaseCallpAppl* appl = qthrQsigApplication(ctx);
    if (appl == nullptr)
        return 1;
    cSipEvent event;
    event.m_eventId = id;
    event.m_data = data;
    return appl->process_event(event);
}

// The long-term error answer of an initial call-completion request that
// could not be served.
void qthrSendLongTermError(const cUceInfoRequest& in)
{
    auto out = std::make_unique<cUceInfoRequest>();
    const sUceInfoCcsSipq& rq = in.m_data.m_ccsSipq;
    sUceInfoCcsSipq& ccs = out->m_data.m_ccsSipq;
    out->m_callSide = 1;
    out->infoRequestorID = in.infoRequestorID;
    out->m_InfoType = RE_CCS_SIPQ;
    ccs.m_requestType = 8;
    ccs.m_ccKind = CCS_SVC_NONE;
    ccs.m_operType = CCS_SIPQ_RESP_ERROR_LONG_TERM;
    ccs.m_endpointType = 1;
    ccs.m_endpointId = rq.m_endpointId;
    std::memcpy(ccs.m_callId, rq.m_callId, sizeof ccs.m_callId);
    ccs.m_callId[sizeof ccs.m_callId - 1] = '\0';
    ccs.m_ccNumberA = rq.m_ccNumberA;
    ccs.m_ccNumberB = rq.m_ccNumberB;
    std::memcpy(ccs.m_qRef, rq.m_qRef, sizeof ccs.m_qRef);
    ccs.m_qRef[sizeof ccs.m_qRef - 1] = '\0';
    const std::string called(rq.m_ccNumberB.m_e164.m_digits,
                             ::strnlen(rq.m_ccNumberB.m_e164.m_digits, sizeof rq.m_ccNumberB.m_e164.m_digits));
    std::memcpy(ccs.m_dn, called.data(), std::min(called.size(), sizeof ccs.m_dn - 1));
    ccs.m_canRetainService = rq.m_canRetainService;
    ccs.m_value596 = 5;
    // The answer needs none back: it goes even without the source alias.
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(out.get())))
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
    SIP_TRACE(SIP_TRC_INFO, "UceInfoResp operType= %d, dn= %s, callId= %s, epType= %d. qRef= %s", ccs.m_operType,
              ccs.m_dn, ccs.m_callId, ccs.m_endpointType, ccs.m_qRef);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), out.get()};
    if (VytComSendMessage(SIP_CCS_SCAN_ALIAS, &msg, 2) != VytSuccess)
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: long-term error answer not sent, errno=%d", ___VytErrno);
}
}  // namespace

bool sipQsigMwiIsToGateway(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < sQsigMwiRequestView::SIZE)
        return false;
    const int indicator = static_cast<uint8_t>(rec->pMsg[sQsigMwiRequestView::kQsigIndicator]);
    SIP_TRACE(SIP_TRC_INFO, "m_sipQIndicator = %d", indicator);
    return indicator != 0;
}

int sipQsigUpdateMwiContext(cSipContext* ctx, const uint8_t* mwi)
{
    if (ctx == nullptr || mwi == nullptr)
        return 1;
    QTHR_TRACE(ctx, SIP_TRC_INFO, "LVL1:ENTERING cSipContext::sipQsigUpdateMwiContext.");
    int32_t gateway = 0;
    std::memcpy(&gateway, mwi + sQsigMwiRequestView::kGatewayEpId, sizeof gateway);
    // The number texts are read within their 32-byte fields.
    return qthrBind(ctx, gateway, qthrText(mwi, sQsigMwiRequestView::kServedUser, 31),
                    qthrText(mwi, sQsigMwiRequestView::kMessageCentre, 31), false, "QSIG-MWI:");
}

void sipQsigProcessMwi(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < sQsigMwiRequestView::SIZE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "QSIG-MWI: request without its %d bytes dropped", sQsigMwiRequestView::SIZE);
        return;
    }
    std::vector<uint8_t> mwi(reinterpret_cast<const uint8_t*>(rec->pMsg),
                             reinterpret_cast<const uint8_t*>(rec->pMsg) + sQsigMwiRequestView::SIZE);
    cSipContext* ctx = rec->pSipCtx;
    const bool ownConnection = ctx == nullptr;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "MWI: failed to get context, try to create the new one");
        if (contextCreate(ctx, false, 0) == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "MWI: failed to create new context");
            return;
        }
        rec->pSipCtx = ctx;
    }
    if (sipQsigUpdateMwiContext(ctx, mwi.data()) != 0)
    {
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "QSIG-MWI:initialize context for qsig application failed!");
        qthrEnd(ctx);
        rec->pSipCtx = nullptr;
        return;
    }
    if (qthrQsigApplication(ctx) == nullptr)
    {
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "QSIG-MWI: no QSIG call application to send the INVITE, request dropped");
        qthrEnd(ctx);
        rec->pSipCtx = nullptr;
        return;
    }
    QTHR_TRACE(ctx, SIP_TRC_INFO, "QSIG-MWI:Send MWI to Qsig Appl.");
    VytComMsg_t view{0, VYT_COM_MSG_VERSION, sQsigMwiRequestView::SIZE, mwi.data()};
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_uceMsg = &view;
    if (qthrRaise(ctx, SIP_APPL_EVENT_SIPQ_MWI, &request) != 0 && ownConnection)
    {
        // Nothing went to the gateway: the connection opened for it goes.
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "QSIG-MWI: the QSIG call application did not take the request");
        qthrEnd(ctx);
        rec->pSipCtx = nullptr;
        return;
    }
    ctx->setCallState(eCalling, true);
}

bool sipInfoReqIsToGateway(sip_msg_struct_t* rec)
{
    constexpr int kInfoTypeAt = static_cast<int>(offsetof(cUceInfoRequest, m_InfoType));
    int32_t type = -1;
    if (rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength >= kInfoTypeAt + static_cast<int>(sizeof type))
        std::memcpy(&type, rec->pMsg + kInfoTypeAt, sizeof type);
    const bool is = type == RE_CCS_SIPQ;
    SIP_TRACE(SIP_TRC_INFO, "m_InfoType equals RE_CCS_SIPQ? %s", is ? "TRUE" : "FALSE");
    return is;
}

int sipQsigUpdateAcarContext(cSipContext* ctx, const cUceInfoRequest& request)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const sUceInfoCcsSipq& ccs = request.m_data.m_ccsSipq;
    // Later messages of the call are addressed to the requester.
    ctx->m_destContext = request.m_sourceContext;
    // Both numbers are texts after the element's first word, read within
    // their elements.
    constexpr std::size_t kTextMax = sizeof(sUceGenericAddressElement) - sizeof(int32_t);
    const auto* calledText = reinterpret_cast<const char*>(&ccs.m_ccNumberB) + sizeof(int32_t);
    const std::string called(calledText, ::strnlen(calledText, kTextMax));
    const auto* callingText = reinterpret_cast<const char*>(&ccs.m_ccNumberA) + sizeof(int32_t);
    const std::string calling(callingText, ::strnlen(callingText, kTextMax));
    const int32_t calledType = ccs.m_ccNumberB.m_addressType;
    return qthrBind(ctx, ccs.m_endpointId, called, calling, true, "", &calledType);
}

int sipQsigProcessUceInfoReq(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int>(cUceInfoRequest::kFixedLength))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Uce Msg is NULL. Fail to handle.", "sipQsigProcessUceInfoReq");
        return 1;
    }
    auto request = std::make_unique<cUceInfoRequest>();
    std::memcpy(static_cast<void*>(request.get()), rec->pMsg, cUceInfoRequest::kFixedLength);
    cSipContext* ctx = rec->pSipCtx;
    const bool initial = ctx != nullptr;
    if (ctx != nullptr)
    {
        const int32_t state = ctx->getCallState();
        if (state == eTerminating || state == eTerminated)
        {
            QTHR_TRACE(ctx, SIP_TRC_INFO, "SIP-Q appl context is in %s state, ignore this UceInfoReq message",
                       state == eTerminating ? "Terminating" : "Terminated");
            return 1;
        }
        if (sipQsigUpdateAcarContext(ctx, *request) != 0 || qthrQsigApplication(ctx) == nullptr)
        {
            QTHR_TRACE(ctx, SIP_TRC_ERROR, "update acar context failed!, send response and delete context");
            qthrSendLongTermError(*request);
            qthrEnd(ctx);
            rec->pSipCtx = nullptr;
            return 1;
        }
    }
    else
    {
        const sUceInfoCcsSipq& ccs = request->m_data.m_ccsSipq;
        const std::string callId(ccs.m_callId, ::strnlen(ccs.m_callId, sizeof ccs.m_callId));
        int rc = 0;
        ctx = cSipShmData::findContextByCallId(callId, rc, false);
        if (ctx == nullptr)
        {
            // Only an initial request is answered with an error: a later
            // one of a call that is gone is dropped.
            SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx callId=%s", callId.c_str());
            return 1;
        }
    }
    // A call of another application is none of this request's business.
    if (ctx->getApplKind() != SIP_APPL_QSIG || qthrQsigApplication(ctx) == nullptr)
        return 1;
    VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                     static_cast<int32_t>(cUceInfoRequest::kFixedLength), request.get()};
    cSipQsigAppl* qsig = ctx->getQsigAppl();
    if (ctx->getCallState() == eProceeding && qsig != nullptr && qsig->m_ownInvite)
    {
        QTHR_TRACE(ctx, SIP_TRC_INFO, "call StateMachine to be handled the ACARSCAN Req by QSIG Appl.");
        const int event = request->m_messageId;
        const int result = SipStateEngine.exe(ctx->getCallState(), event, ctx, &view);
        // The outcome names the state the engine left the call in and the
        // call's own context id.
        const int32_t state = ctx->getCallState();
        const char* const eventName = getString(event);
        char ownId[2 * sizeof ctx->m_sourceContext.contextName + 1] = {};
        ctxToStr(ctx->m_sourceContext.contextName, ownId, static_cast<int>(sizeof ctx->m_sourceContext.contextName));
        if (result == 0)
            QTHR_TRACE(ctx, SIP_TRC_INFO, "Successfully moved to new state: state=%d(%s%s),event=%d(%s)", state,
                       sipStateName(state), sipSubStateName(state), event, eventName);
        else if (result == 2)
            QTHR_TRACE(ctx, SIP_TRC_INFO, "UNEXPECTED_EVENT: state=%d(%s%s), event=%d(%s), ctx=%s", state,
                       sipStateName(state), sipSubStateName(state), event, eventName, ownId);
        else
            QTHR_TRACE(ctx, SIP_TRC_INFO, "state=%d(%s%s), event=%d(%s), ctx='%s'", state, sipStateName(state),
                       sipSubStateName(state), event, eventName, ownId);
        return result == 0 ? 0 : 1;
    }
    cSipCtxApplRequest applRequest;
    applRequest.m_ctx = ctx;
    applRequest.m_uceMsg = &view;
    if (qthrRaise(ctx, SIP_APPL_EVENT_ACAR_REQ, &applRequest) == 0)
        return 0;
    // A request the application refused (an unknown operation, an invalid
    // request) gets no answer; a new connection whose first request was
    // not carried out has nothing left to do and is ended.
    QTHR_TRACE(ctx, SIP_TRC_ERROR, "UceInfoReq not taken by the QSIG call application");
    if (initial)
    {
        qthrEnd(ctx);
        rec->pSipCtx = nullptr;
    }
    return 1;
}

namespace
{
// The pickup key of a request: its access code (at most 31 characters) and
// the word after it.
std::string qthrPickupKey(const sUceInfoNwCpu& nw)
{
    char code[sizeof nw.m_accessCode] = {};
    std::memcpy(code, nw.m_accessCode, sizeof code - 1);
    char key[128] = {};
    NwCpugenerateKey(key, sizeof key, code, nw.m_secondKey);
    return key;
}
}  // namespace

int sipQsigUpdateNwCpuContext(cSipContext* ctx, const cUceInfoRequest& request)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const sUceInfoNwCpu& nw = request.m_data.m_nwCpu;
    const std::string key = qthrPickupKey(nw);
    if (ctx->getQsigAppl() == nullptr &&
        cSipQsigAppl::getNewSipQsigAppl(ctx->getCallId(), ctx, key.c_str()) == nullptr)
    {
        QTHR_TRACE(ctx, SIP_TRC_ERROR, "LVL1:getNewSipQsigAppl failed");
        return 1;
    }
    ctx->m_destContext = request.m_sourceContext;
    // The called number runs on after its field when it is long: it is
    // read within the request, one character more than a callee may have.
    const auto* called = reinterpret_cast<const uint8_t*>(nw.m_calledNumber);
    return qthrBind(ctx, nw.m_gatewayEpid, qthrText(called, 0, kQthrCalleeMax + 1),
                    qthrText(reinterpret_cast<const uint8_t*>(nw.m_callingNumber), 0, sizeof nw.m_callingNumber - 1),
                    false, "");
}

int sipQsigProcessNwCpu(sip_msg_struct_t* rec, bool request)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int>(cUceInfoRequest::kFixedLength))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Uce Msg is NULL. Fail to handle.", "sipQsigProcessNwCpu");
        return 1;
    }
    auto msg = std::make_unique<cUceInfoRequest>();
    std::memcpy(static_cast<void*>(msg.get()), rec->pMsg, cUceInfoRequest::kFixedLength);
    cSipContext* ctx = rec->pSipCtx;
    if (!request)
    {
        int32_t index = -1;
        std::memcpy(&index, msg->m_destContext.contextName, sizeof index);
        int rc = 0;
        ctx = cSipShmData::findContextByIndex(index, rc, true);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx callId=%s", "(context index)");
            return 1;
        }
        QTHR_TRACE(ctx, SIP_TRC_INFO, "QSIG-NwCpu:Send UceInfoRes to Qsig Appl.");
    }
    else if (ctx != nullptr)
    {
        if (sipQsigUpdateNwCpuContext(ctx, *msg) != 0 || qthrQsigApplication(ctx) == nullptr)
        {
            QTHR_TRACE(ctx, SIP_TRC_ERROR, "QSIG-NwCPU:initialize context for qsig application failed!");
            qthrEnd(ctx);
            rec->pSipCtx = nullptr;
            return 1;
        }
    }
    else
    {
        const std::string key = qthrPickupKey(msg->m_data.m_nwCpu);
        int rc = 0;
        const cSipQsigAppl* appl = cSipShmData::findSipNwCpuByKey(key.c_str(), rc);
        if (appl == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to retreive an entry from NWCPU HashTable");
            return 1;
        }
        ctx = cSipShmData::findContextByCallId(appl->getKey(), rc, false);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx callId=%s", appl->getKey());
            return 1;
        }
    }
    if (request)
        QTHR_TRACE(ctx, SIP_TRC_INFO, "QSIG-NwCpu:Send UceInfoReq to Qsig Appl.");
    VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                     static_cast<int32_t>(cUceInfoRequest::kFixedLength), msg.get()};
    cSipCtxApplRequest applRequest;
    applRequest.m_ctx = ctx;
    applRequest.m_uceMsg = &view;
    const bool initial = request && rec->pSipCtx != nullptr;
    if (qthrRaise(ctx, request ? SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST : SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE,
                  &applRequest) == 0)
        return 0;
    if (initial && ctx->getCallState() == eTerminated)
    {
        // The first INVITE could not go: the new connection goes.
        qthrEnd(ctx);
        rec->pSipCtx = nullptr;
    }
    return 1;
}
