// The stateless challenge of a REGISTER without credentials (see the header).
#include "sipRegisterChallenge.h"

#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipBaseAuth.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipDASyncData.h"
#include "sipDialogMsg.h"
#include "sipMsg.h"
#include "sipQMessage.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipViaParts.h"

#include <charconv>
#include <string>
#include <string_view>

namespace
{
// The statistics count an answer to an endpoint of types 3 and 4 by its id,
// as the server transaction counts it.
unsigned statsEndpoint(const sip_msg_struct_t& rec)
{
    return rec.epType == 3 || rec.epType == 4 ? static_cast<unsigned>(rec.epId) : 0;
}

// What identifies the request and its repeats: Call-ID, From tag, top Via
// branch and CSeq, written in the thread's text (its room stays from one
// request to the next).
std::string_view requestIdentity(cSip& sip)
{
    const std::string& callId = sip.getCallId();
    const std::string_view fromTag = sipdlg::fromTagView(sip);
    const std::string_view branch = sipdlg::topViaBranchView(sip);
    char cseq[16];
    const std::size_t cseqLength =
        static_cast<std::size_t>(std::to_chars(cseq, cseq + sizeof cseq, sipdlg::cseqNumber(sip)).ptr - cseq);
    thread_local std::string tIdentity;
    std::string& identity = tIdentity;
    identity.clear();
    identity.reserve(callId.size() + fromTag.size() + branch.size() + cseqLength + 3);
    identity.append(callId).append(1, '\n').append(fromTag);
    identity.append(1, '\n').append(branch);
    identity.append(1, '\n').append(cseq, cseqLength);
    return identity;
}
} // namespace

sSipStatelessRoute sipStatelessRouteOf(const sip_msg_struct_t& rec)
{
    sSipStatelessRoute route;
    const sipp_via* top = rec.pSipObject != nullptr ? sipparts::via(*rec.pSipObject, 0) : nullptr;
    const std::string viaTransport = top != nullptr ? sipparts::text(top->transport) : std::string();
    route.m_transport = rec.m_transport >= WIB_TT_UDP && rec.m_transport <= WIB_TT_TLS
                            ? rec.m_transport
                            : static_cast<int32_t>(enumTransportType(viaTransport.c_str()));
    const bool sourceKnown = !rec.m_remoteAddr.m_addr.isZero();
    // The source as text, made only when the answer goes there.
    const auto toSource = [&rec, &route] {
        char source[IP_ADDRESS_TEXT_SIZE] = {};
        if (rec.m_remoteAddr.m_addr.getIPAddressText(source, sizeof source) != nullptr)
            route.m_host = source;
    };
    if (top == nullptr)
    {
        if (sourceKnown)
            toSource();
        route.m_port = rec.m_remoteAddr.m_port;
        return route;
    }
    const std::string received = sipparts::text(top->received.text);
    const std::string sentBy = sipparts::text(top->host.text);
    route.m_host = !received.empty() ? received : sentBy;
    route.m_port = top->host.port != 0 ? top->host.port
                                       : protocolDefaultPortInt(viaTransport.c_str(), static_cast<int>(viaTransport.size()),
                                                                false, XLA::CONTACT_ADDR_IPV4);
    if (top->rportState == 2 && sourceKnown && rec.m_remoteAddr.m_port != 0)
    {
        toSource();
        route.m_port = rec.m_remoteAddr.m_port;
        return route;
    }
    // A sent-by that is not the packet's source, without a received
    // parameter: the source is answered, so that a sender cannot aim the
    // answer at a third host.
    if (received.empty() && sourceKnown)
    {
        cMsgIPAddress sentByAddr;
        sentByAddr.init();
        if (!sentByAddr.setIPAddress(sentBy.c_str()) || !(sentByAddr == rec.m_remoteAddr.m_addr))
            toSource();
    }
    return route;
}

eSipRegisterChallenge sipChallengeRegisterStatelessly(sip_msg_struct_t* rec)
{
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->getMethodToken() != SIP_TOKEN_REGISTER ||
        !sipCmnControl.isAuthEnabled() || sipCmnControl.auth().m_enableSSOAuthentication ||
        (rec->m_flags2 & sip_msg_struct_t::FLAG2_ACCESS_TOKEN) != 0 || sip->authorExists() ||
        sip->proxyAuthorExists() || shouldByPassMsg(rec))
        return eSipRegisterChallenge::eNotTaken;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    // The block the check fills for a REGISTER (the server transaction
    // makes it when it is missing).
    if (rec->m_daSyncData == nullptr)
        rec->m_daSyncData = new sDASyncData();

    cSipBaseAuth checker;
    checker.buildStatelessTag(requestIdentity(*sip), checker.m_statelessToTag);
    // The answer is written into the thread's text, whose room stays from
    // one challenge to the next (a challenge holds no secret: its nonce is
    // the one the answer hands out).
    thread_local std::string tResponse;
    std::string& response = tResponse;
    response.clear();
    std::string authInfo;
    if (!checker.AuthenticateRequest(rec, response, authInfo, nullptr))
    {
        rec->m_flags2 |= sip_msg_struct_t::FLAG2_DIGEST_CHECKED;
        return eSipRegisterChallenge::ePassed;
    }
    if (checker.m_responseCode != 401)
        return eSipRegisterChallenge::eNotTaken;

    const sSipStatelessRoute route = sipStatelessRouteOf(*rec);
    cSipMsg answer;
    answer.m_text.assign(response.data(), response.size());
    answer.m_msgId = 401;
    answer.m_host = route.m_host;
    answer.m_port = route.m_port;
    answer.m_transportType = route.m_transport;
    answer.m_connHdl = rec->m_connHdl;
    answer.m_ttudMid = -1;
    answer.m_callTraceFlag = traced;
    answer.m_callTraceIndex = static_cast<uint16_t>(traceId);
    answer.setDetailsForStatistics(cSipEvent::eSend4XX, "401", statsEndpoint(*rec), "REGISTER");
    const unsigned sent = sendMsg(&answer);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "REGISTER without credentials challenged statelessly to %s:%d%s",
                   route.m_host.c_str(), static_cast<int>(route.m_port), sent == 0 ? "" : " (the send failed)");
    return eSipRegisterChallenge::eAnswered;
}
