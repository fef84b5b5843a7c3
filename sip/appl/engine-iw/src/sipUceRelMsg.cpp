// The RELEASE and RELEASEACK that the SIP side of a call sends to the call
// engine.
#include "UceRelease.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipControl.h"
#include "sipContextInfo.h"
#include "sipDLPInterface.h"
#include "sipDialogBase.h"
#include "sipConvertCause.h"
#include "sipMessage.h"
#include "sipRPriority.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUceMsgUtils.h"
#include "sipUri.h"
#include "sipUtils.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
// Release reasons written from the status.
constexpr int kRelReasonBusy = 5;
constexpr int kRelReasonReroute = 7;
// Release reason of a redirection some of whose Contacts looped back.
constexpr int kRelReasonLoop = 35;
constexpr int kRelReasonDoNotDisturb = 37;
constexpr int kRelReasonPsapCallBackRejected = 83;
// The session-timer releases carry their reason on to the engine.
constexpr int kRelSessionTimer = 45;
constexpr int kRelEmergencySessionTimer = 84;
constexpr int kCauseNormalClearing = 16;
constexpr int kCauseNoAnswer = 18;
constexpr int kCauseRejected = 21;
constexpr int kCcbsPossible = 1;
constexpr int kCcbsNotPossible = 2;
// Bandwidth rejections that are not refusals.
constexpr int kRmNotRejected = 0;
constexpr int kRmRejectedNotReported = 4;
// Bandwidth rejection of an emergency call.
constexpr int kRmRejectedEmergency = 5;
// Release reason of a release that names busy contexts.
constexpr int kRelReasonBusyContexts = 68;
// Last call-engine event while the engine's SETUP is not acknowledged.
constexpr int32_t kLastUceEventSetupPending = 45;
// Last SIP events that tell the RELEASEACK what is left to do.
constexpr int32_t kLastSipEventBusyOrBlocked = 61;

bool isLiteralIp(const std::string& host)
{
    unsigned char buf[16];
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    return inet_pton(AF_INET, bare.c_str(), buf) == 1 || inet_pton(AF_INET6, bare.c_str(), buf) == 1;
}

// The SIP URL of the message's top Contact, null without one.
const SIP_URL* topContactUrl(cSip* msg)
{
    const cSipParserInfo* pi = msg != nullptr ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || pi->contact.present == 0 || pi->contact.count <= 0 || pi->contact.items[0] == nullptr)
        return nullptr;
    return pi->contact.items[0]->uri.sipUrl;
}

// The value of a parameter of the top Contact header itself (where a Contact
// written without angle brackets carries its URI's parameters, RFC 3261
// 20.10); empty when it has none of that name.
std::string topContactHeaderParam(cSip* msg, const char* name)
{
    if (msg == nullptr)
        return std::string();
    msg->contact_iter_begin();
    if (!msg->contact_iter_not_done())
        return std::string();
    for (msg->contact_iter_param_iter_begin(); msg->contact_iter_param_iter_not_done();)
    {
        const sParam_spi_t& param = msg->contact_iter_param_iter_get_param();
        if (strcasecmp(param.name.c_str(), name) == 0)
            return param.value;
    }
    return std::string();
}

// The top Contact asks for its user part to be read as a telephone number:
// its URI's user parameter (or the header's, see above) is "phone".
bool phoneUserParameter(cSip* msg)
{
    const SIP_URL* url = topContactUrl(msg);
    if (url != nullptr && strncasecmp(url->userParam.c_str(), "phone", 5) == 0)
        return true;
    return strncasecmp(topContactHeaderParam(msg, "user").c_str(), "phone", 5) == 0;
}

// The redirection tag of the top Contact: its URI's rtag parameter (or the
// header's, see above).
std::string topContactRedirectionTag(cSip* msg)
{
    const SIP_URL* url = topContactUrl(msg);
    if (url != nullptr && !url->rtag.empty())
        return url->rtag;
    return topContactHeaderParam(msg, "rtag");
}

// Host whose name resolution is dropped after a failure of the far end.
std::string farEndHost(cSip* msg, const cSipContext& ctx)
{
    // The host of the call's called URL: the request URI the INVITE went
    // out with (the context keeps it once the INVITE is sent), else that of
    // the URI record the INVITE is being built from.
    auto calledHost = [&ctx] {
        std::string user;
        std::string host;
        uint32_t port = 0;
        if (ctx.getRequestUriParts(user, host, port) && !host.empty())
            return host;
        const sTempUriData* uri = ctx.getTempUriData();
        if (uri == nullptr)
            return std::string();
        return !uri->m_reqUri.m_url.m_host.empty() ? uri->m_reqUri.m_url.m_host : uri->m_targetHost;
    };
    if (msg == nullptr)
        return calledHost();
    if (ctx.getUaType() == UA_SERVER)
        return msg->getTopContactHost();
    // A response has no request target of its own: the far end that failed
    // is the one its request, the call's INVITE, was sent to.
    if (msg->isResponse())
        return calledHost();
    const cSipParserInfo* pi = msg->getParserInfo();
    if (pi == nullptr || pi->requestUri.sipUri.hostLength <= 0)
        return std::string();
    return std::string(pi->requestUri.sipUri.hostText, static_cast<std::size_t>(pi->requestUri.sipUri.hostLength));
}

int ccbsFlag(const cSipContext& ctx, cSip* msg)
{
    if (ctx.m_bits.m_wibSubscriber != 0 || ctx.getApplKind() == SIP_APPL_QSIG)
        return kCcbsPossible;
    if (msg != nullptr && msg->getParserInfo() != nullptr && msg->allowEventsExists())
        return msg->isAllowedEvent("CCBS") ? kCcbsPossible : kCcbsNotPossible;
    return kCcbsNotPossible;
}
}  // namespace

void cSipContext::sipFormUceRelMsg(cSip* msg, cUceRelease& rel, int respcode, int location, const uint8_t* mime,
                                   uint32_t mimeLength, int rmRejected, int internalReason, cSipDialogBase* dialog)
{
    const bool traced = isCallTraced();
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    rel.m_pduInfo.init(rel.m_pduLength, cUcePduInfo::kControlValue);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "LVL1:Releasing call......");

    rel.setSignalingManager(1);
    const int cause = ConvertToIsupCause(this, respcode, msg);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "SIP cause code:%d, is converted to UCE Release cause code:%d",
                   respcode, cause);

    if (respcode == 404 || respcode == 408 || respcode == 503 || respcode == 504)
    {
        const std::string host = farEndHost(msg, *this);
        if (!host.empty() && !isLiteralIp(host))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "delete key=%s from FQDN and Domain Maps", host.c_str());
            dropFqdnFromMap(host.c_str());
        }
    }

    rel.m_causeValue = cause;
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    rel.m_location = location;
    setParam(rel, UCE_MSGPARAM_LOCATION);

    if (respcode == 603 && cause == kCauseRejected)
    {
        rel.m_internalReleaseReason = kRelReasonBusy;
        setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "Received 603 was converted to UCE UCE_RELEASE_REASON_BUSY");
    }
    else
    {
        if (sipCmnControl.isESRPmodeEnabled())
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "PsapCallBack=%d", m_bits.m_psapCallBack);
            if (m_bits.m_psapCallBack != 0)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "PSAP CallBack Rejected respocode:%d", respcode);
                rel.m_internalReleaseReason = kRelReasonPsapCallBackRejected;
                setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
            }
        }
        if (msg != nullptr && respcode == 480 && cause == kCauseNoAnswer &&
            msg->getParserInfo()->responseLineParsed == 0)
            msg->parseResponseLine();
        if (msg != nullptr && respcode == 480 && cause == kCauseNoAnswer &&
            strcasecmp(msg->getReasonPhrase().c_str(), "Do Not Disturb") == 0)
        {
            rel.m_internalReleaseReason = kRelReasonDoNotDisturb;
            setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Received 480 Do not Disturb was converted to UCE UCE_RELEASE_REASON_DO_NOT_DISTURB");
        }
    }

    // Precedence: the reason of a precedence release; a 417 names what the
    // far end accepts; an emergency call refused for bandwidth (488) is
    // marked as such with the call's precedence.
    if (sipCmnControl.isMLPPEnabled())
    {
        cSipRPriority::addReasontoUCEMessage(msg, rel, 0);
        if (respcode == 417)
            cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&m_rPriority, msg, rel.m_acceptedPriorities,
                                                                     &rel.m_existingMsgParameters);
        else if (respcode == 488 && rmRejected == kRmRejectedEmergency)
        {
            std::snprintf(m_rPriority.m_networkDomain, sizeof m_rPriority.m_networkDomain, "%s", "EMERGENCY");
            cSipRPriority::addResourcePriorityDatatoUCEMessage(m_rPriority, rel.m_precedenceData,
                                                               rel.m_existingMsgParameters);
        }
    }

    if (rmRejected != kRmNotRejected && rmRejected != kRmRejectedNotReported)
        setParam(rel, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL);

    if (m_state == sipState(eCalling, eDlpBlocked))
    {
        // The call waited for a number look-up: the engine is asked to route
        // it another way. Without a look-up result of this call there is no
        // destination to name.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Sending release for POST ENUM QUERY PROCESSING");
        rel.m_internalReleaseReason = kRelReasonReroute;
        setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
        setParam(rel, UCE_MSGPARAM_EXT1_SIP_REROUTE);
        // A usable look-up result names the destination when the look-up
        // itself ends the wait (status 0); a release with a SIP status asks
        // for another route. The look-up ends with this RELEASE either way.
        if (respcode == 0 && sipDlpFormReleaseReroute(this, rel))
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: m_sipReRouteInd = SIP_REROUTE_DUE_TO_ENUM_QUERY");
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE");
            rel.m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE;
        }
        sipDlpInterfaceDelete(this);
        return;
    }

    rel.m_ccbsFlag = ccbsFlag(*this, msg);
    setParam(rel, UCE_MSGPARAM_EXT2_CCBS);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Setting CCBS flag to %d in Release message", rel.m_ccbsFlag);

    if (msg != nullptr && cause == kCauseNormalClearing)
    {
        const cSipParserInfo* pi = msg->getParserInfo();
        if (pi->maxForwards.present != 0 && pi->maxForwards.value > 0)
        {
            const int32_t hops = pi->maxForwards.value;
            const int rc = rel.m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS, rel.m_pduLength);
            if (rc != PDU_OK)
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "ERROR: cannot add Max-Forwards %d, error=%d", hops,
                               rc);
        }
    }

    // The call's JSON data travels to the engine with the release when the
    // dialog it ends (the given one, else the application's active one) is
    // with a contact that takes JSON data; never for a QSIG call, whose data
    // goes tunnelled.
    if (getApplKind() != SIP_APPL_QSIG && dialogTakesJson(dialog))
    {
        populateJSONInUcePdu(&rel.m_pduInfo, rel.m_pduLength);
        rel.m_pduLength = rel.m_pduInfo.length();
    }

    sipHandleTunneledMime(mime, mimeLength, msg, &rel.m_pduInfo, rel.m_pduLength);

    if (msg != nullptr)
        sipAddPduUnknownHeaders(rel.m_pduInfo, rel.m_pduLength, msg, traced, m_traceId,
                                eUnknownHeaderFailureTrace::ePlain);

    rel.m_sipResponseCode = respcode;

    if (internalReason == kRelSessionTimer || internalReason == kRelEmergencySessionTimer)
    {
        rel.m_internalReleaseReason = internalReason;
        setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "setting UceReleaseData.m_internalReleaseReason to SIP_SESSION_TIMER_EXPIRED");
    }

    if (msg != nullptr)
    {
        writeTransParamPDU(&rel.m_pduInfo, msg, rel.m_pduLength);
        if ((msg->reasonExists() || msg->isResponse()) && m_bits.m_xlaEpAttrPassReasonHdr != 0 &&
            sipAddPduReasonHdrInfo(&rel.m_pduInfo, rel.m_pduLength, msg) != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Unable to add Reason Header into PDU");
        if (!msg->isResponse() && sipGetMsgID(msg, false) == SIP_MSG_BYE &&
            sipCmnControl.isFeatureQoSCDRsEnabled() &&
            sipAddPduQoSCdrsHdrInfo(&rel.m_pduInfo, rel.m_pduLength, msg) != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "INFO: Unable to add X-Brandel-RTP-Stats-List header data into PDU");
    }

    // The call's application adds its own part.
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl == nullptr)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipFormUceRelMsg: Application ptr is NULL");
    else if (appl->buildUceReleaseMsg(rel, respcode, msg, &rel.m_pduInfo) == 1)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "sipFormUceRelMsg: buildUceReleaseMsg returned failure");
    else
    {
        m_uceReleaseSent = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "uceMsgReleaseSent to: %d", 1);
    }
}

int cSipContext::sipFormReleaseAck(eSipMsgId reason, cUceReleaseAck& ack, const std::string& extraHeaders, cSip* msg)
{
    const bool traced = isCallTraced();
    ack.m_smType = 1;
    ack.m_existingMsgParameters = 1;
    if (reason < 0 || reason > SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "ERROR: Invalid message received from the network.");
        return 1;
    }
    if (reason != SIP_MSG_ACK && reason != SIP_MSG_200OK)
        return 0;
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    if (msg != nullptr)
    {
        ack.m_pduInfo.init(ack.m_pduLength, cUcePduInfo::kControlValue);
        writeTransParamPDU(&ack.m_pduInfo, msg, ack.m_pduLength);
        if ((msg->reasonExists() || msg->isResponse()) && m_bits.m_xlaEpAttrPassReasonHdr != 0 &&
            sipAddPduReasonHdrInfo(&ack.m_pduInfo, ack.m_pduLength, msg) != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Unable to add Reason Header into PDU");
    }
    else if (!extraHeaders.empty())
        ack.m_pduInfo.init(ack.m_pduLength, cUcePduInfo::kControlValue);
    if (reason == SIP_MSG_200OK && msg != nullptr && sipCmnControl.isFeatureQoSCDRsEnabled() &&
        sipAddPduQoSCdrsHdrInfo(&ack.m_pduInfo, ack.m_pduLength, msg) != 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "INFO: Unable to add X-Brandel-RTP-Stats-List header data into PDU");
    if (!extraHeaders.empty())
    {
        const uint32_t len = static_cast<uint32_t>(extraHeaders.size() + 1);
        const int rc =
            sipAddPduText(ack.m_pduInfo, ack.m_pduLength, extraHeaders, cUcePduInfo::PDU_HEADER_TRANSPARENCY);
        if (rc != PDU_OK)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "ERROR: cannot add sipOptPart to PDU data, len=%d, error=%d",
                           static_cast<int>(len), rc);
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Copying sipOptPart (heade transp.) into PDU, len=%d",
                           static_cast<int>(len));
    }
    return 0;
}

void cSipContext::sipFormReleaseReroute(cUceRelease& rel, int32_t indication, cSip* msg, int respcode, int rmRejected)
{
    const bool traced = isCallTraced();
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    if (respcode == 404 || respcode == 408 || respcode == 504)
    {
        const std::string host = farEndHost(msg, *this);
        if (!host.empty() && !isLiteralIp(host))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "delete key=%s from FQDN and Domain Maps", host.c_str());
            dropFqdnFromMap(host.c_str());
        }
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Attempting reroute to new location; eSipReRouteInd = %d",
                   indication);
    setParam(rel, UCE_MSGPARAM_EXT1_SIP_REROUTE);
    rel.setSignalingManager(1);
    rel.m_causeValue = ConvertToIsupCause(this, respcode, msg);
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    rel.m_location = 2;
    setParam(rel, UCE_MSGPARAM_LOCATION);
    setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    rel.m_internalReleaseReason = kRelReasonReroute;
    if (respcode >= 400 && respcode <= 599 && sipCmnControl.isESRPmodeEnabled())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "PsapCallBack=%d", m_bits.m_psapCallBack);
        if (m_bits.m_psapCallBack != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "PSAP CallBack Rejected respocode:%d", respcode);
            rel.m_internalReleaseReason = kRelReasonPsapCallBackRejected;
        }
    }
    if (rmRejected != kRmNotRejected && rmRejected != kRmRejectedNotReported)
        setParam(rel, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL);
    if (sipCmnControl.isMLPPEnabled())
    {
        // Precedence: the reason of a precedence release; a 417 names what
        // the far end accepts.
        cSipRPriority::addReasontoUCEMessage(msg, rel, 0);
        if (respcode == 417 && msg != nullptr)
            cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&m_rPriority, msg, rel.m_acceptedPriorities,
                                                                     &rel.m_existingMsgParameters);
    }
    rel.m_sipReRouteInd = indication;
    rel.m_pduInfo.init(rel.m_pduLength, cUcePduInfo::kControlValue);
    rel.m_sipResponseCode = respcode;
    if (msg == nullptr)
        return;
    sipAddPduUnknownHeaders(rel.m_pduInfo, rel.m_pduLength, msg, traced, m_traceId);
    writeTransParamPDU(&rel.m_pduInfo, msg, rel.m_pduLength);
    if ((msg->reasonExists() || msg->isResponse()) && m_bits.m_xlaEpAttrPassReasonHdr != 0 &&
        sipAddPduReasonHdrInfo(&rel.m_pduInfo, rel.m_pduLength, msg) != 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Unable to add Reason Header into PDU");
}

void cSipContext::sipFormReleaseReroute(cUceRelease& rel, const char* calledNumber, const char* host, int port,
                                        int32_t indication, cSip* msg)
{
    const bool traced = isCallTraced();
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    if (calledNumber == nullptr)
        calledNumber = "";
    if (host == nullptr)
        host = "";
    // The caller has initialised the PDU and may already have put the
    // redirection data of the Contacts into it: nothing here starts it anew.
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Re-Routing the call to new location");
    rel.setSignalingManager(1);
    rel.m_causeValue = 23;
    rel.m_location = 2;
    setParam(rel, UCE_MSGPARAM_EXT1_SIP_REROUTE);
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    // A redirection some of whose contacts looped keeps the mark its caller
    // set, so that the engine hears 483.
    if (rel.m_internalReleaseReason != kRelReasonLoop)
        rel.m_internalReleaseReason = kRelReasonReroute;
    const bool diversion = msg != nullptr && msg->diversionExists();
    if (indication != SIP_REROUTE_CONTACT_LIST || diversion)
    {
        rel.m_redirectionNumber.init();
        rel.m_redirectionNumberFlags[0] = rel.m_redirectionNumberFlags[1] = 0;
        setParam(rel, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
        if ((calledNumber[0] != '\0' && sipIsDialString(calledNumber)) || phoneUserParameter(msg))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Adding URI formating for redirecting Number in UCE Release message");
            std::string digits = calledNumber;
            checkForPercentSignInUrlUser(digits);
            char trimmed[32];
            trimIt_safe(trimmed, digits.c_str(), sizeof trimmed, true);
            rel.m_redirectionNumber.setE164Address(trimmed, 1, 0, 4);
        }
        else
            rel.m_redirectionNumber.setUri(std::string_view(calledNumber).substr(0, 63),
                                           std::string_view(host).substr(0, 63), port > 0 ? port : 0);
    }
    if (diversion)
    {
        // The reason of the Diversion header (any letter case).
        static constexpr struct
        {
            const char* text;
            int32_t reason;
        } kReasons[] = {{"UNCONDITIONAL", 1}, {"NO-ANSWER", 2}, {"USER-BUSY", 3}, {"DO-NOT-DISTURB", 5},
                        {"DEFLECTION", 6}};
        const std::string& text = msg->getLastDiversionReason();
        rel.m_diversionReason = 4;
        for (const auto& r : kReasons)
            if (strcasecmp(text.c_str(), r.text) == 0)
                rel.m_diversionReason = r.reason;
        setParam(rel, UCE_MSGPARAM_EXT2_DIVERSION_REASON);
    }
    // The new host: a literal address always with its port (0 when none was
    // given), a domain name with a port only when one was given.
    setParam(rel, UCE_MSGPARAM_CONNECT_ADDRESS);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Contact host:%s", host);
    {
        cMsgHostAddress& to = rel.m_newDestinationAddress.m_host;
        const int usedPort = port > 0 && port <= UINT16_MAX ? port : 0;
        if (to.setHostAddress(host))
        {
            rel.m_contactAddressType = 0;
            rel.m_newDestinationAddress.setPort(static_cast<uint16_t>(usedPort));
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Updating contact IP:%s, contact port:%d", m_callId,
                           host, usedPort);
        }
        else
        {
            rel.m_contactAddressType = 1;
            to.setHostAddressDomainName(host);
            if (usedPort > 0)
                rel.m_newDestinationAddress.setPort(static_cast<uint16_t>(usedPort));
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Updating contact Domain:%s, contact port:%d",
                           m_callId, host, usedPort);
        }
    }
    if (msg != nullptr)
    {
        // The second of exactly two Contacts is a second address to try.
        if (msg->getParserInfo()->contact.count == 2)
        {
            msg->contact_iter_begin();
            msg->contact_iter_not_done();
            if (msg->contact_iter_not_done())
            {
                const std::string second = msg->contact_iter_get_host();
                const int secondPort = msg->contact_iter_get_port();
                cMsgHostAddress& to = rel.m_secondContactAddress.m_host;
                setParam(rel, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
                if (to.setHostAddress(second.c_str()))
                {
                    rel.m_secondContactAddressType = 0;
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Updating contact 2nd IP %s, port=%d",
                                   m_callId, second.c_str(), secondPort);
                }
                else
                {
                    rel.m_secondContactAddressType = 1;
                    to.setHostAddressDomainName(second.c_str());
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Updating contact 2nd Domain:%s", m_callId,
                                   second.c_str());
                }
                rel.m_secondContactAddress.setPort(static_cast<uint16_t>(secondPort));
            }
        }
        rel.m_sipReRouteInd = indication;
        if ((msg->reasonExists() || msg->isResponse()) && m_bits.m_xlaEpAttrPassReasonHdr != 0 &&
            sipAddPduReasonHdrInfo(&rel.m_pduInfo, rel.m_pduLength, msg) != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Unable to add Reason Header into PDU");
        if (msg->isResponse())
            rel.m_sipResponseCode =
                rel.m_internalReleaseReason == kRelReasonLoop ? 483 : static_cast<int32_t>(msg->getStatusCode());
        else
            rel.m_sipResponseCode = 0;
        // The top Contact's redirection tag travels to the engine.
        const std::string rtag = topContactRedirectionTag(msg);
        if (!rtag.empty() && rtag.size() < UINT16_MAX)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "rtag present inside contact uri, length = %d",
                           static_cast<int>(rtag.size()));
            if (rel.m_pduInfo.addData(rtag.data(), static_cast<uint16_t>(rtag.size()), cUcePduInfo::PDU_REDIRECTION_TAG,
                                      rel.m_pduLength) == PDU_OK)
            {
                setParam(rel, UCE_MSGPARAM_EXT2_REDIRECTION_TAG);
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Copied redirection tag %s into PDU", rtag.c_str());
            }
            else
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "failed adding rtag to release msg");
        }
    }
    else
    {
        rel.m_sipResponseCode = 0;
        rel.m_sipReRouteInd = indication;
    }
    cSipBaseCallpAppl* appl = getSipAppl();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "the application pionter: Ptr  = 0x%08" PRIxPTR,
                   reinterpret_cast<uintptr_t>(appl));
    if (appl != nullptr)
        appl->buildUceReleaseRerouteMsg(rel, msg, indication, calledNumber);
}

int cSipContext::SendReleaseToUce(int respcode, int rmRejected, bool reroute, const sBusyContext* busy,
                                  int rmResponseCode)
{
    const bool traced = isCallTraced();
    if (m_lastUceEvent == kLastUceEventSetupPending)
    {
        cUceSetupAck ack;
        sipFormSetupAck(ack);
        if (sipSendUceMsg(UCE_MSGTYPE_SETUPACK, &ack, static_cast<int>(cUceSetupAck::kFixedLength), 0, nullptr,
                          nullptr))
            return 1;
        m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
    }
    auto rel = std::make_unique<cUceRelease>();
    rel->m_pduInfo.init(rel->m_pduLength, cUcePduInfo::kControlValue);
    // Which rejection the plain release reports; no plain release is formed
    // when a reroute form alone goes out.
    int plainRejection = kRmNotRejected;
    bool formPlain = true;
    const bool mlpp = sipCmnControl.isMLPPEnabled();
    const uint8_t rerouteBits = sipControl.rerouteFlags(respcode);
    // The representative endpoint of the call's reservation, when it has one.
    auto addAssociatedEndpoint = [&]() {
        if (m_rmRepresentativeEpId == -1)
            return;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "RM: getRmRepresentativeEpId : %d", m_rmRepresentativeEpId);
        rel->m_associatedEpid = m_rmRepresentativeEpId;
        setParam(*rel, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
    };
    const bool precedenceCall = cSipRPriority::convertRPrioToUCEPrio(m_rPriority.m_priority) > 0;
    if (mlpp && precedenceCall && (rmResponseCode == 6 || rmResponseCode == 1))
        cSipRPriority::addReasontoUCEMessage(nullptr, *rel, rmResponseCode);
    else if (mlpp && rmResponseCode == 7)
    {
        // Pre-empted by a call of higher precedence: the engine reroutes it
        // for pre-emption and learns which call took the resources.
        rel->m_internalReleaseReason = kRelReasonReroute;
        setParam(*rel, UCE_MSGPARAM_RELEASE_REASON);
        rel->m_sipReRouteInd = SIP_REROUTE_KIND_8;
        setParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE);
        char text[2 * sizeof(sCommonContextId) + 1];
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "RM: getRmReservationId Res. Id: %s",
                       std::to_string(static_cast<long long>(m_rmReservationId.m_word[0])).c_str());
        rel->m_irmPreemptingId = m_rmPreemptingId;
        setParam(*rel, UCE_MSGPARAM_IRM_PREEMPTING_ID);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "LVL1:Received m_irmPreemptingId = %s",
                       ctxToStr(&m_rmPreemptingId, text, static_cast<int>(sizeof m_rmPreemptingId)));
    }
    else if (rmRejected == 1)
    {
        const bool subscriberRerouting = m_bits.m_wibSubscriber != 0 && sipControl.m_start.reroutingSubscriberEnabled;
        if (subscriberRerouting && getXlaAttrSuspended() && getXlaAttrRerouting())
        {
            // A suspended endpoint that may be rerouted: another contact of
            // the subscriber, once.
            reSetXlaAttrRerouting();
            sipFormReleaseReroute(*rel, SIP_REROUTE_XLA_ORIG, nullptr, 504, 1);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Send release for subscriber rerouting / suspend");
            formPlain = false;
        }
        else if (subscriberRerouting && (rerouteBits & cSipControl::REROUTE_SUBSCRIBER) != 0 &&
                 getXlaAttrRerouting())
        {
            reSetXlaAttrRerouting();
            sipFormReleaseReroute(*rel, SIP_REROUTE_XLA_ORIG, nullptr, respcode, 1);
            addAssociatedEndpoint();
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Send release for subscriber rerouting, Associate Endpoint ID = %d ", rel->m_associatedEpid);
        }
        else if (subscriberRerouting)
            plainRejection = 1;
        else if (m_bits.m_wibSubscriber == 0 && (rerouteBits & cSipControl::REROUTE_ENDPOINT) != 0)
        {
            sipFormReleaseReroute(*rel, SIP_REROUTE_ANOTHER_ROUTE, nullptr, respcode, 1);
            addAssociatedEndpoint();
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Send release for endpoint rerouting");
            formPlain = false;
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "SendReleaseToUce:  SubReRoutEna=%d, Susp=%d, ReRout=%d, cause=%d, RCRerouteSubs=%d, "
                           "RCRerouteEP=%d",
                           sipControl.m_start.reroutingSubscriberEnabled ? 1 : 0, getXlaAttrSuspended() ? 1 : 0,
                           getXlaAttrRerouting() ? 1 : 0, respcode,
                           (rerouteBits & cSipControl::REROUTE_SUBSCRIBER) != 0 ? 1 : 0,
                           (rerouteBits & cSipControl::REROUTE_ENDPOINT) != 0 ? 1 : 0);
            plainRejection = 1;
        }
    }
    else if (reroute)
    {
        sipFormReleaseReroute(*rel, SIP_REROUTE_ANOTHER_ROUTE, nullptr, respcode, rmRejected);
        formPlain = false;
    }
    else if (busy != nullptr)
    {
        for (int i = 0; i < 2; ++i)
        {
            rel->m_busyContextId[i] = busy[i];
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Added m_busyContextId[%d] with contextPresent=%d and resourcePriority=%d", i,
                           busy[i].contextPresent, busy[i].resourcePriority);
        }
        rel->m_internalReleaseReason = kRelReasonBusyContexts;
        setParam(*rel, UCE_MSGPARAM_RELEASE_REASON);
        setParam(*rel, UCE_MSGPARAM_BUSY_CONTEXT);
    }
    if (formPlain)
        sipFormUceRelMsg(nullptr, *rel, respcode, 2, nullptr, 0, plainRejection, 16, nullptr);
    // The reservation is given back with the RELEASE unless the manager
    // refused it.
    if (sipSendReleaseUceMsgRelResource(rel.get(), static_cast<int>(rel->sendLength()), "SendReleaseToUce", 0,
                                        rmRejected) != 0)
        return 1;
    if (sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_hungupTimerMs) != 0)
        return 1;
    m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    // What the RELEASEACK does next: a call that never had a SIP dialog
    // (state Initial) is cleaned up at once instead of waiting for one.
    const int32_t state = m_state;
    if (state == eInitial || state == sipState(eTerminating, ePreemptionRmBlocked))
        m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
    else if (respcode == 486 || state == sipState(eCalling, eRmBlocked) || state == sipState(eCalling, eDlpBlocked))
        m_lastSipEvent = kLastSipEventBusyOrBlocked;
    else
        m_lastSipEvent = SIP_MSG_200OK;
    setCallState(eTerminating, true);
    return 0;
}
