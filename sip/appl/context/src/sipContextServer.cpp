// Server-side set-up of a call context: the context of a call that starts
// with a received INVITE, filled from the parsed INVITE, its SDP, the
// sender and the calling endpoint's data, with the checks that must hold
// before the call may go on.
#include "RssSip.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sdpNegotiatorTypes.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipRPriority.h"
#include "sipCmnControl.h"
#include "sipSdp.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"
#include "sipViaParts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Longest user part accepted in a SIP request URI: 63 characters pass, 64 make updateRequestSipUri
// return REQURI_USER_TOO_LONG.
constexpr std::size_t MAX_REQURI_USER = 63;
constexpr std::size_t MAX_REJECT_TEXT = 511;
constexpr std::size_t MAX_TEL_NUMBER = 64;
// sipUpdateServersideCallContext passes this code on without filling its reason text, so a caller
// has to recognise the case by the value.
constexpr int REQURI_USER_TOO_LONG = 13;
// The three kinds tell how m_reqUri was filled: SIP keeps the URI as received, TEL holds a rebuilt
// "tel:" text and URN leaves it empty.
constexpr int KIND_SIP = 0;
constexpr int KIND_TEL = 1;
constexpr int KIND_URN = 2;

bool isSips(uint64_t scheme) { return scheme == SIP_TOKEN_SIPS; }

// Scheme of the first Contact and of the first Record-Route (0 without).
uint64_t firstContactScheme(cSip* sip)
{
    // The Contacts the parse read stand (a request's are never changed).
    const cSipParserInfo* pi = sip->getParserInfo();
    if (pi == nullptr || pi->contact.parsed == 0)
        sip->parseContact();
    // The iterator belongs to the message, so it is rewound before reading; a position left by an
    // earlier reader would otherwise give a later Contact or none.
    sip->contact_iter_begin();
    return sip->contact_iter_not_done() ? sip->contact_iter_get_uriType() : 0;
}

uint64_t firstRecordRouteScheme(cSip* sip)
{
    // The 0 stands for no scheme and fails the isSips test, so a request without Record-Route does
    // not count as secure.
    if (!sip->recordRouteExists())
        return 0;
    sip->recordRoute_iter_begin();
    return sip->recordRoute_iter_not_done() ? sip->recordRoute_iter_get_uriType() : 0;
}
// Cuts blanks at both ends and keeps inner ones: "  12 34 " becomes "12 34". Tabs stay, and a text
// of nothing but blanks gives an empty string.
std::string trimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Copies a piece of parser text by its length instead of relying on a closing NUL. A null pointer
// or a length of zero or less gives an empty string.
std::string part(const char* text, int32_t length)
{
    return length > 0 && text != nullptr ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Aliases of the top Contact (or, without one, the bottom Via) from slot n
// on; the next free slot.
int addContactOrBottomVia(cSip* sip, aliasList& list, int n)
{
    std::string first;
    std::string second;
    const int set = sipSetAliasBasedOnTopContactOrBottomVia(sip, first, second);
    // The return value tells how many of the two strings count: 1 is the first, 2 is both. When
    // the list is full the alias is dropped and n stays.
    if (set >= 1 && n < aliasList::MAX_ALIASES)
        list.setAlias(n++, first.c_str());
    if (set >= 2 && n < aliasList::MAX_ALIASES)
        list.setAlias(n++, second.c_str());
    return n;
}
} // namespace

bool sipIsTrustedPeer(const cMsgIPAddress& addr, int port)
{
    // A zero address is refused before the table is asked. Any other is looked up as text together
    // with the port.
    if (addr.isZero())
        return false;
    RSS::SysSip rec{};
    addr.getIPAddressText(rec.m_hostKey, sizeof rec.m_hostKey);
    rec.m_port = port;
    return RSS::SysSipTblModifier::isSysSipEntryTrusted(rec);
}

// Collects the names under which the endpoint may be known, from the message or else from the
// call's dialog, and lets getEpstateFromXLA fill reply. A result of 0 means that the lookup
// worked. m_peerAddress and m_peerPort must already describe the sender, because the
// P-Asserted-Identity check reads them.
int cSipContext::checkXlaEndpointAttr(XLA::XlaEpInfoReplyMsg& reply, cSip* msg)
{
    const bool traced = isCallTraced();
    aliasList list;
    list.m_searchOrder = 1;
    list.m_epId = 0;
    if (msg != nullptr && msg->getParserInfo() != nullptr)
    {
        cSipParserInfo* pi = msg->getParserInfo();
        // A header is parsed on demand; without this the From pieces read next could still be
        // unset.
        if (!pi->from.parsed)
            msg->parseFrom();
        const sSipUri_spi_t& from = pi->from.uri.sipUri;
        std::string user = trimBlanks(part(from.userText, from.userLength));
        std::string host = part(from.hostText, from.hostLength);
        const cSipBaseCallpAppl* appl = getSipAppl();
        if (appl != nullptr && appl->useCpnInfoFromPAIForRegCheck() && sipControl.m_paiAuthEnabled != 0 &&
            msg->pAssertIdExists())
        {
            // An asserted identity counts only when the INVITE really came
            // from a peer this switch trusts; anybody else can write one.
            std::string number;
            std::string domain;
            // User and host are replaced together or not at all: if the peer check or the
            // extraction fails, both keep their From values.
            if (!sipIsTrustedPeer(m_peerAddress, m_peerPort))
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "INFO: P-Asserted-Identity ignored: the sender is not a trusted peer");
            else if (fGetCallingPartyNumberFromPassertedID(msg, number, domain) == 0)
            {
                user = number;
                host = domain;
            }
        }
        int next = 0;
        if (m_bits.m_wibSubscriber != 0)
        {
            // A subscriber is searched by number first and then by full name: user 4711 at host
            // siteA gives slot 0 "4711" and slot 1 "4711@siteA". The user and host chosen above
            // are used in this branch alone.
            list.setAlias(next++, user.c_str());
            list.setAlias(next++, (user + "@" + host).c_str());
            next = addContactOrBottomVia(msg, list, next);
        }
        else
        {
            msg->parseVia();
            // A single Via means that no proxy added its own on the way. The request URI's host
            // then serves as an alias, provided it is a name and not a literal IP address.
            if (sipparts::viaCount(*msg) == 1)
            {
                const sSipUri_spi_t& ruri = pi->requestUri.sipUri;
                const std::string ruriHost = part(ruri.hostText, ruri.hostLength);
                if (!cMsgIPAddress::isValid(ruriHost.c_str()) && !ruriHost.empty())
                    list.setAlias(next++, ruriHost.c_str());
            }
            next = addContactOrBottomVia(msg, list, next);
        }
        // next is the first free slot, whichever branch ran, so the Via aliases follow the others
        // without overwriting them.
        addTopVia2AliasList(msg, list, next);
    }
    else if (const cSipDialogBase* dialog = getApplicationDialog(); dialog != nullptr)
    {
        // Zero-filled, so that the alias is an empty string should the dialog write no user.
        char user[130] = {};
        // The far end is the caller when this side is the server. On the client side the local URI
        // is used instead.
        if (dialog->isServer())
            dialog->getRemoteUriUser(user, sizeof user);
        else
            dialog->getLocalUriUser(user, sizeof user);
        list.setAlias(0, trimBlanks(user).c_str());
    }
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: cannot get from uri info (no dialog)");
    return getEpstateFromXLA(&list, reply, this, false);
}

// Returns 0 with the endpoint's attributes taken into the context, or 1 after trying to answer the
// INVITE with 403. The caller should not go on with the call after a 1.
int cSipContext::checkRegistrationValidation(XLA::XlaEpInfoReplyMsg& reply, cSip* msg)
{
    const bool traced = isCallTraced();
    // The order of the two tests matters: the lookup fills reply, so m_registered has a meaning
    // only after it. An endpoint that is found but not registered is refused too.
    if (checkXlaEndpointAttr(reply, msg) == 0 && reply.m_registered)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Authentication Method returned from XLA : %d",
                       reply.m_accountAuth);
        sipSetEndpointAttributes(reply);
        sipSetInterswitchEndpointAttributes(reply);
        return 0;
    }
    std::string fromUser;
    std::string viaHost;
    std::string ruriHost;
    if (msg != nullptr && msg->getParserInfo() != nullptr)
    {
        cSipParserInfo* pi = msg->getParserInfo();
        // From was parsed by checkXlaEndpointAttr above, so its pieces can be read directly here.
        // Without a message the three names stay empty in the text.
        fromUser = part(pi->from.uri.sipUri.userText, pi->from.uri.sipUri.userLength);
        msg->parseVia();
        viaHost = std::string(sipparts::viaHostPort(*msg, 0).host);
        ruriHost = part(pi->requestUri.sipUri.hostText, pi->requestUri.sipUri.hostLength);
    }
    // A long user or host cannot overrun the buffer: snprintf cuts the text at 511 characters and
    // ends it with a NUL.
    char text[MAX_REJECT_TEXT + 1];
    std::snprintf(text, sizeof text, "Endpoint %s, or %s is not registered on YOC %s.", fromUser.c_str(),
                  viaHost.c_str(), ruriHost.c_str());
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: Endpoint %s, or %s is not registered on YOC %s.",
                   fromUser.c_str(), viaHost.c_str(), ruriHost.c_str());
    // A failure to send is only traced; the result stays 1, because the endpoint is refused either
    // way.
    if (sipbuildAndSendErrMsg(403, "INVITE", text, 399) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: building and sending error.");
    return 1;
}

// Fills the context step by step and stops at the first check that fails, so a failed call leaves
// it partly filled. Result 1 stands for missing input or an unusable request URI, 5 for SIPS
// without TLS or an overlong Call-ID, and 13 for an overlong user.
int cSipContext::sipUpdateServersideCallContext(cSip* sip, const cSdpNegotiator* sdp, const sSipMsgAddr* sender,
                                                int32_t transport, XLA::XlaEpInfoReplyMsg* reply,
                                                std::string& reason)
{
    const bool traced = isCallTraced();
    m_uaType = UA_SERVER;
    // sip is checked for null further down, hence the guard here.
    m_lastSipEvent = sip != nullptr ? sipGetMsgID(sip, false) : 0;
    m_state = eInitial;
    sipCopyText(m_uceAlias, static_cast<int>(sizeof(m_uceAlias)), sipControl.m_uceRoundRobin.c_str());
    m_transport = transport;
    m_bits.m_uceTraceFlag = 0;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Primary Alias is set to:%s", m_uceAlias);
    if (reply == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1:ERROR: XlaEpInfoReplyMsg is NULL; no transportType information.");
        reason = "Invalid Transport Type.";
        return 1;
    }
    if (sender == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: no senderAddress.");
        reason = "No IP address in Contact Header Line.";
        return 1;
    }
    if (sip == nullptr || sip->getParserInfo() == nullptr)
    {
        reason = "Request URL not valid. Request URL should be SIP-URL or TEL-URL.";
        return 1;
    }
    cSipParserInfo* pi = sip->getParserInfo();
    // The address comes from the sender argument, while the port below comes from the top Via or,
    // without one there, from the transport.
    m_peerAddress = sender->m_addr;
    sip->parseVia();
    const sipp_via* top = sipparts::via(*sip, 0);
    // The fallback is a view on "" and not a default view, whose null data() must not reach
    // strnlen below.
    const std::string_view branch = top != nullptr ? sipparts::view(top->branch) : std::string_view("", 0);
    {
        // As "%.*s" writes it: cut to the field, up to a NUL.
        const std::size_t n = ::strnlen(branch.data(), std::min(branch.size(), sizeof(m_topViaBranch) - 1));
        // n is at most one less than the field, which leaves room for the NUL written next.
        std::memcpy(m_topViaBranch, branch.data(), n);
        m_topViaBranch[n] = '\0';
    }
    if (top != nullptr && top->host.port != 0)
        m_peerPort = static_cast<uint16_t>(top->host.port);
    else
        m_peerPort = transport == WIB_TT_TLS ? 5061 : 5060;

    // Remembers that this call found the secure scheme. updateRequestSipUri later sets m_sipsFlag
    // from the request URI alone: with a "sip:" request URI and a "sips:" Contact the flag goes 1,
    // 0 and, through this variable, back to 1.
    bool sipsSetHere = false;
    // One secure URI of the three is enough. The request URI is tested first, so the headers are
    // parsed only when it does not settle the question.
    if (m_sipsFlag == 0 && !sip->isResponse() && sip->getMethodToken() == SIP_TOKEN_INVITE &&
        (isSips(pi->requestUri.scheme) || isSips(firstRecordRouteScheme(sip)) || isSips(firstContactScheme(sip))))
    {
        // Tested before the flag is set, so a request refused here leaves m_sipsFlag at 0.
        if (transport != WIB_TT_TLS)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Transport Type Validation failed");
            reason = "Request URI or Record Route URI or 1st Contact URI has SIPS but transport type is not TLS ";
            return 5;
        }
        m_sipsFlag = 1;
        sipsSetHere = true;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "INFO: m_sipsFlag is [%d] Contact header must be a sips URI for responses", m_sipsFlag);
    }
    if (!sip->isResponse())
    {
        const int rc = sipUpdateRequestUri(sip);
        // Restored before rc is tested, so the flag is right on the failing path as well.
        if (sipsSetHere)
            m_sipsFlag = 1;
        if (rc != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Request URI Update in context failed, retval=%d.", rc);
            if (rc != REQURI_USER_TOO_LONG)
                reason = "Request URL not valid. Request URL should be SIP-URL or TEL-URL.";
            return rc;
        }
    }
    const std::string& callId = sip->getCallId();
    // A missing Call-ID is no error at this point: the context keeps the one it has. A length
    // equal to SIP_CALLID_MAX still passes, and a longer one is refused before setCallId sees it.
    if (!callId.empty())
    {
        if (callId.size() > SIP_CALLID_MAX)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "LVL1:ERROR: Call Id message length is greater than expected. Should be no more than 128");
            reason = "Call ID is not valid. Length should be less than or equal to 128 characters.";
            return 5;
        }
        setCallId(callId);
    }
    // The reply is applied after the message checks, so a request refused above leaves the
    // context's endpoint attributes untouched.
    sipSetEndpointAttributes(*reply);
    sipSetInterswitchEndpointAttributes(*reply);
    setTransferHandoffAttributes(*reply);
    setXlaEndpointAttributes(*reply);
    // The call's precedence data takes the calling endpoint's kind.
    if (sipCmnControl.isMLPPEnabled() || sipControl.m_selectiveTransfer)
        cSipRPriority::updateResourcePriorityEpType(this, *reply);
    sip->parseMaxforwards();
    // Without the header m_maxForwards keeps its earlier value.
    if (pi->maxForwards.present)
        m_maxForwards = static_cast<uint8_t>(pi->maxForwards.value);
    if (sip->privacyExists())
        m_privacyFlags = pi->privacyHdr.privacyBits;
    // Only an INVITE that carried SDP gives the call its network-side SDP
    // (an offerless INVITE's negotiator holds none); an application that
    // never sends an INVITE without SDP keeps a copy to offer later.
    if (sdp != nullptr && m_bits.m_sdpState != 0)
    {
        // setSdpState must have run before this method, otherwise the SDP is passed over here even
        // when the negotiator holds one.
        sipUpdateNetworkSideSdp(sdp);
        const cSipBaseCallpAppl* appl = getSipAppl();
        if (appl != nullptr && appl->getXlaEpAttrDoNotSendInviteWithoutSDP())
            sipUpdateCachedSdp(sdp);
        // An exact comparison: a media type with anything besides the message bit is no IM call.
        // The session accounting later picks the IM or voice count by this flag, which stays
        // unchanged without SDP.
        m_bits.m_imCall = sdp->getMediaType() == SDP_MEDIA_BIT_MESSAGE ? 1 : 0;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "IM Flag set to [%s], return value [%d]",
                       m_bits.m_imCall ? "true" : "false", 0);
    }
    return 0;
}

// Picks the storing method by scheme and returns 0 on success. On failure m_reqUriKind, m_reqUri
// and m_sipsFlag keep their old values, since each path checks before it writes.
int cSipContext::sipUpdateRequestUri(cSip* sip)
{
    cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    if (pi == nullptr || sip->isResponse())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "LVL1:ERROR: Received SIP request URI [%u] doesn't contains SIP-URL/TEL-URL", 0u);
        return 1;
    }
    const uint64_t scheme = pi->requestUri.scheme;
    switch (scheme)
    {
    case SIP_TOKEN_SIP:
    case SIP_TOKEN_SIPS: {
        const int rc = updateRequestSipUri(sip);
        if (rc != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:Updating SIP URI failed; retval: %d", rc);
        return rc;
    }
    case SIP_TOKEN_TEL: return updateRequestTelUri(sip);
    case SIP_TOKEN_URN:
        // The parser reads a URN into the URI's parts only when it is an
        // emergency-service URN; any other URN keeps just its scheme.
        if (pi->requestUri.sipUri.hostLength <= 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                           "LVL1:ERROR: Received SIP request URI [%u] doesn't contains SIP-URL/TEL-URL/URN-URL",
                           static_cast<unsigned>(scheme));
            return 1;
        }
        m_reqUriKind = KIND_URN;
        // A URN has no user, host and port to read back, so the text is emptied;
        // getRequestUriParts then returns false instead of serving an older URI.
        m_reqUri[0] = '\0';
        // The URN text after its scheme: the parser keeps it as the URI's
        // host ("service:sos").
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "INFO: updating URL URI %s%.*s", "urn:",
                       static_cast<int>(pi->requestUri.sipUri.hostLength), pi->requestUri.sipUri.hostText);
        return 0;
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "LVL1:ERROR: Received SIP request URI [%u] doesn't contains SIP-URL/TEL-URL",
                       static_cast<unsigned>(scheme));
        return 1;
    }
}

int cSipContext::updateRequestSipUri(cSip* sip)
{
    // Parser data is used without a null test because sipUpdateRequestUri has made that check;
    // another caller would have to do the same.
    const sGenericUri_spi& ruri = sip->getParserInfo()->requestUri;
    const sSipUri_spi_t& u = ruri.sipUri;
    // The limit is cast to a signed type so that a negative length compares as small and passes,
    // instead of turning into a huge unsigned number.
    if (u.userLength > static_cast<int32_t>(MAX_REQURI_USER))
        return REQURI_USER_TOO_LONG;
    m_reqUriKind = KIND_SIP;
    // Set both ways: a plain "sip:" URI clears a flag that was set before.
    m_sipsFlag = isSips(ruri.scheme) ? 1 : 0;
    // The URI as received; readers take its parts apart again.
    sipCopyText(m_reqUri, static_cast<int>(sizeof(m_reqUri)), ruri.offsetsText.c_str());
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "Request Url User set to: %.*s",
                   static_cast<int>(u.userLength), u.userText);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "Request Url Host set to: %.*s",
                   static_cast<int>(u.hostLength), u.hostText);
    return 0;
}

int cSipContext::updateRequestTelUri(cSip* sip)
{
    const sTelUri_spi_t* tel = sip->getParserInfo()->requestUri.telUri;
    // telUri may be null even though the scheme is TEL, so both the pointer and the number are
    // tested before anything is stored.
    if (tel == nullptr || tel->number.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:ERROR: No Request Tel URI found");
        return 1;
    }
    m_reqUriKind = KIND_TEL;
    char number[MAX_TEL_NUMBER + 1];
    setCharArrayWithEscCode(number, sizeof(number), tel->number.c_str(), static_cast<int>(tel->number.size()));
    // The text is put together again from the number alone, so other parts of the received tel URI
    // are not kept.
    std::snprintf(m_reqUri, sizeof(m_reqUri), "tel:%s", number);
    return 0;
}
