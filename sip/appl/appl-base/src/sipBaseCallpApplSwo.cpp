// Initial INVITEs while the node is in switch-over operation: checked like
// any INVITE, then redirected with a 302 whose Contact names where the
// caller is to repeat the call (the partner node, or the own address of the
// INVITE's connection path 1 when source addresses switch). Also the
// rebuilding of a call's INVITE request for the paths that send it again,
// and the destination of a message from the URI data of an outgoing call.
#include "sipBaseCallpAppl.h"

#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaContactAddr.h"
#include "sipApplRecords.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipSdp.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace
{
// The ";transport=" value of a URI text (as received), or empty.
std::string transportParam(const char* uri)
{
    // uri must not be null, since the string is built from it directly.
    const std::string text(uri);
    // Each ';' is tried in turn and the name must follow it at once, in either case of letters, so
    // "transport=" inside another parameter's value is not taken for the parameter.
    for (std::size_t at = text.find(';'); at != std::string::npos; at = text.find(';', at + 1))
    {
        static constexpr char kName[] = "transport=";
        if (strncasecmp(text.c_str() + at + 1, kName, sizeof kName - 1) != 0)
            continue;
        // sizeof kName counts the terminating zero, which here stands in for the ';'. Example: in
        // "sip:a@h;transport=tcp;lr" the ';' is at 7, so the value starts at 7 + 11 = 18 and ends
        // before the next ';' at 21, giving "tcp".
        const std::size_t from = at + sizeof kName;
        const std::size_t end = text.find_first_of(";?>", from);
        return sipHeaderLineText(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    return {};
}

template <typename F>
int swoStep(const char* failure, F&& run)
{
    // Runs the step once and returns its result unchanged, so the caller can stop at the first
    // non-zero one.
    const int rc = run();
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "%s", failure);
    return rc;
}
} // namespace

int cSipBaseCallpAppl::sipHandleSWOInvite(cSipEvent& event)
{
    // The four steps run strictly in this order, and the first non-zero result ends the INVITE.
    // The redirection itself is sent in the third step, so a message that fails validation is not
    // redirected.
    if (const int rc = swoStep("Failed validating SWO INVITE", [&] { return sipValidateInvite(event); }); rc != 0)
        return rc;
    if (const int rc = swoStep("Failed preProcessing SWO INVITE", [&] { return preProcessSWOInvite(event); }); rc != 0)
        return rc;
    if (const int rc = swoStep("Failed processing SWO INVITE", [&] { return processSWOInvite(event); }); rc != 0)
        return rc;
    return swoStep("Failed postProcessing SWO INVITE", [&] { return postProcessSWOInvite(event); });
}

int cSipBaseCallpAppl::preProcessSWOInvite(cSipEvent& event)
{
    // Nothing is added to the ordinary INVITE pre-processing, so changes to that apply during
    // switch-over as well.
    const int rc = preProcessInvite(event);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Failed pre-processing INVITE");
    return rc;
}

int cSipBaseCallpAppl::processSWOInvite(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL dialog.", "processSWOInvite");
        return 1;
    }
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL context or message.", "processSWOInvite");
        return 1;
    }
    // Must come before buildSWOcontact, which takes user, scheme and transport from the
    // Request-URI kept in the context and not from the message.
    if (const int rc = ctx->sipUpdateRequestUri(msg); rc != 0)
    {
        generateErrResponse(400, "INVITE", ctx, msg, dialog,
                            "Request URL not valid. Request URL should be SIP-URL or TEL-URL.");
        return rc;
    }
    // A DNS SRV target learns the partner from DNS itself: no redirection.
    if (dialog->m_remoteTargetSet.m_addrType == XLA::CONTACT_ADDR_DNSSRV && sipCmnControl.isOwnHostNameMode())
        return 0;
    std::string contact;
    if (const int rc = buildSWOcontact(ctx, sipNetworkRecordOf(event), contact, dialog); rc != 0)
    {
        generateErrResponse(480, "INVITE", ctx, msg, dialog, nullptr);
        return rc;
    }
    // The Contact text is a complete header line with its own line end, so it goes into the extra
    // headers unchanged. The response and the event are local objects and must not be kept beyond
    // the call that sends them.
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_request = msg;
    response.m_statusCode = 302;
    response.m_method = "INVITE";
    response.m_extraHeaders = contact;
    // The 302 goes out as a user event; its sending's result is the INVITE's.
    cSipEvent send;
    send.m_eventId = cSipEvent::eSend3XX;
    send.m_data = &response;
    return sipProcessUserEvent(send);
}

int cSipBaseCallpAppl::buildSWOcontact(cSipContext* ctx, sip_msg_struct_t* rec, std::string& text,
                                       cSipDialogBase* dialog)
{
    // The address type of the caller's target decides which kind of host is offered; without a
    // dialog, IPv4 is assumed.
    const auto type = static_cast<XLA::ContactAddrType>(dialog != nullptr ? dialog->m_remoteTargetSet.m_addrType
                                                                          : XLA::CONTACT_ADDR_IPV4);
    const bool fqdn = sipCmnControl.isOwnHostNameMode();
    const bool mtls = rec != nullptr && (rec->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0;
    const bool tel = std::strncmp(ctx->m_reqUri, "tel:", 4) == 0;

    std::string host;
    // Server-to-server (mutual TLS) connections have their own setting for switching source
    // addresses. Without a network record there is no connection path to start from, so the
    // partner's address is used even when switching is on.
    const bool switchSource = mtls ? sipCmnControl.m_switchSourceIpServer2Server : sipCmnControl.m_switchSourceIp;
    if (switchSource && rec != nullptr)
    {
        // A copy of the connection handle: setting path 1 here selects the address to look up and
        // leaves the record's own connection as it is.
        cConnHdl path = rec->m_connHdl;
        path.m_connPath = 1;
        path.m_server2server = mtls;
        host = sipCmnControl.getIpAddrDotted(path, type);
    }
    else
        host = sipCmnControl.getPeerIpAddrDotted(type);
    host = sipUriHost(host);

    std::string user;
    std::string ruriHost;
    uint32_t ruriPort = 0;
    // Skips the four characters of "tel:", so "tel:100" gives the user "100". Other URIs are split
    // by the context; the host and port it returns are not used, since the Contact names a new
    // host.
    if (tel)
        user = ctx->m_reqUri + 4;
    else
        ctx->getRequestUriParts(user, ruriHost, ruriPort);
    const std::string transport = transportParam(ctx->m_reqUri);

    // Example: "sip:100@pbx;transport=tcp" with host H, port P and own host names off becomes
    // "Contact: <sip:100@H:P;transport=tcp;maddr=H>". The text is appended, so the caller passes
    // an empty string.
    text += "Contact: ";
    text += tel ? "<tel:" : (ctx->m_sipsFlag != 0 ? "<sips:" : "<sip:");
    text += sipHeaderLineText(user) + "@" + host;
    // An explicit port would keep the caller from doing the DNS SRV lookup that supplies it, so it
    // is left out for such a target in host name mode.
    if (!(fqdn && type == XLA::CONTACT_ADDR_DNSSRV))
        text += ":" + std::to_string(uagateListeningPort(enumTransportType(transport.c_str()), mtls));
    if (!transport.empty())
        text += ";transport=" + transport;
    // maddr repeats the chosen host, except in host name mode with an FQDN or DNS SRV target,
    // where the name has to be resolved by the caller.
    if (!(fqdn && (type == XLA::CONTACT_ADDR_FQDN || type == XLA::CONTACT_ADDR_DNSSRV)))
        text += ";maddr=" + host;
    text += ">\r\n";
    return 0;
}

void cSipBaseCallpAppl::restoreInviteRequest(cSipCtxApplRequest& request, cSipContext* ctx)
{
    const VytComMsg_t* saved = ctx != nullptr ? ctx->m_VytComMsgPtr : nullptr;
    // The saved message is read as a setup only after its message id has confirmed it; any other
    // saved message leaves the setup-related fields of the request untouched.
    if (const auto* setup = reinterpret_cast<const cUceSetup*>(sipUceMsgOf(saved, cUceSetup::kFixedLength));
        setup != nullptr && setup->m_messageId == UCE_MSGTYPE_SETUP)
    {
        request.m_uceMsg = saved;
        uceReadTransitBody(saved, UCE_MSGTYPE_SETUP, request.m_transitBody, request.m_transitContentType);
        if (hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO))
            request.m_flags |= cSipCtxApplRequest::FLAG_SETUP_MARK_1;
        if ((setup->m_3pccIndicator & UCE_3PCC_INDICATOR_3PCC) != 0)
            request.m_flags |= cSipCtxApplRequest::FLAG_SETUP_MARK_2;
    }
    // m_optHdr is a plain pointer to headers the context's data owns, so the request must not
    // outlive that data.
    if (const tOptInfo* data = ctx != nullptr ? ctx->getOptInfo() : nullptr; data != nullptr)
    {
        // The INVITE sent again carries the diversions of the first.
        request.m_optHdr = data->m_optHdr.get();
        request.m_distinctiveRinging = data->m_distRngAllowed;
        request.m_headerText = data->m_transparencyPart;
        request.m_signallingBody = data->m_qsigMime;
        request.m_interceptBody = data->m_mimeCorrelationId;
        // The flag follows the body, so an empty intercept body is not announced.
        if (!request.m_interceptBody.empty())
            request.m_flags |= cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
    }
    request.m_method = "INVITE";
    request.m_ctx = ctx;
    // Judged by the offer as stored now, including changes such as removed video. The flag is set
    // or cleared explicitly, so an earlier value in the request does not survive.
    const cSdp* sdp = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
    if (sdp != nullptr && sdp->m_uceSideSdp.isSdpPresent())
        request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    else
        request.m_flags &= static_cast<uint8_t>(~cSipCtxApplRequest::FLAG_SDP_BODY);
}

int cSipBaseCallpAppl::setSocket(sTempUriData* uri, cSipDialogBase* dialog, cMidDialogSendMsgData& data)
{
    // With either pointer null nothing is changed and the result is still 0, so the caller cannot
    // tell from it whether a destination was set.
    if (uri == nullptr || dialog == nullptr)
        return 0;
    data.m_host = uri->m_targetHost;
    data.m_port = uri->m_targetPort;
    // Host and port apply to this message's send data, while the transport is stored in the dialog
    // and stays there afterwards.
    dialog->m_transportType = uri->m_transportType;
    SIP_TRACE(SIP_TRC_INFO, "setTransportType to %d", uri->m_transportType);
    return 0;
}
