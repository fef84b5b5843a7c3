// The ENUM look-up of an outgoing call leg: the request to the look-up
// service, the answer's URIs walked and checked against this system, and
// the result written into the call's saved SETUP.
#include "sipDLPInterface.h"

#include "QuvVytCom.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaCallTypes.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipResolver.h"
#include "sipStateTable.h"
#include "sipEvent.h"
#include "sipBaseCallpAppl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

// ctx is evaluated twice and dereferenced without a check, so pass a plain non-null pointer. The
// ## before __VA_ARGS__ drops the comma when the format has no arguments.
#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
constexpr auto kTimerDlpResponse = kSipTimerDlpResponse;
constexpr int32_t kCallingDlpBlocked = static_cast<int32_t>(eCalling) | static_cast<int32_t>(eDlpBlocked);
// The translation library is asked under the first instance's name
// whatever the instance.
constexpr const char* kXlaRequester = "uagate11";
// Release code of an ENUM-routed INVITE that timed out.
constexpr int32_t kEnumRouteTimeoutCause = 504;

// Reads no more than srcSize bytes, so the source need not be terminated, and ends the result with
// a zero in any case. Text that does not fit is cut: a field of 65 bytes takes 64 characters. src
// must not be null.
template <std::size_t N>
void copyField(char (&dst)[N], const char* src, std::size_t srcSize)
{
    const std::size_t n = ::strnlen(src, std::min(srcSize, N - 1));
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The URI's name: its FQDN, else its host name.
const char* uriName(const sDLPUriRecord& uri)
{
    return uri.m_fqdn[0] != '\0' ? uri.m_fqdn : uri.m_host;
}

bool hasLetter(const char* text)
{
    for (std::size_t i = 0; i < 128 && text[i] != '\0'; ++i)
        if (std::isalpha(static_cast<unsigned char>(text[i])) != 0)
            return true;
    return false;
}
} // namespace

// Each name is cut to 64 characters. A second host equal to the first is stored as empty, so the
// same name is not held twice.
void cSipDLPInterface::setEnumHosts(std::string_view host, std::string_view second)
{
    auto put = [](char (&dst)[65], std::string_view text) {
        // An empty view may carry no data pointer at all.
        const std::size_t n = std::min(text.size(), sizeof dst - 1);
        if (n != 0)
            std::memcpy(dst, text.data(), n);
        dst[n] = '\0';
    };
    put(m_enumHost, host);
    put(m_enumHost2, second == host ? std::string_view() : second);
}

// Finds the look-up without creating it: null means there is no context or that no look-up has
// been made for this call.
cSipDLPInterface* sipDlpInterfaceOf(cSipContext* ctx)
{
    return ctx != nullptr ? static_cast<cSipDLPInterface*>(ctx->m_dlpInterface) : nullptr;
}

// Creates the look-up on first use and hands back the same object afterwards. The context holds it
// until sipDlpInterfaceDelete. ctx must not be null.
cSipDLPInterface& sipDlpInterfaceMake(cSipContext* ctx)
{
    if (ctx->m_dlpInterface == nullptr)
        ctx->m_dlpInterface = new cSipDLPInterface();
    return *static_cast<cSipDLPInterface*>(ctx->m_dlpInterface);
}

// Clearing the pointer makes a second call harmless and lets sipDlpInterfaceOf report that there
// is no look-up any more.
void sipDlpInterfaceDelete(cSipContext* ctx)
{
    if (ctx == nullptr)
        return;
    delete static_cast<cSipDLPInterface*>(ctx->m_dlpInterface);
    ctx->m_dlpInterface = nullptr;
}

// The look-up object is created only once the SETUP proves to need a query, so a call that gets
// DLP_NO_QUERY here is left without one.
int32_t cSipDLPInterface::isEnumQuery(cUceSetup* setup, cSipContext* ctx)
{
    if (setup == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NO SETUP FOR INVITE");
        return DLP_REQUEST_FAILED;
    }
    if (!isDlpCall(*setup))
        return DLP_NO_QUERY;
    return sipDlpInterfaceMake(ctx).prepareForDLPRequest(setup, ctx);
}

// Acknowledges the SETUP, starts the answer timer, sends the request and then moves the call to
// the blocked calling state. An acknowledgement that fails returns before the timer, the request
// and the state change.
int32_t cSipDLPInterface::prepareForDLPRequest(cUceSetup* setup, cSipContext* ctx)
{
    cUceSetupAck ack;
    if (setup->m_callSide == UCE_CALL_SIDE_A)
    {
        ctx->m_bits.m_3pccFlipSideActive = 1;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Received UCE setup with 3PccFlipSideActive.");
    }
    ctx->sipFormSetupAck(ack);
    ctx->m_bits.m_sessionOriginator = 1;
    // SETUPACK, then the SETUPCONFIRM supervision: either failing stops the
    // look-up.
    if (const int rc = sendSetupAck(ack, ctx); rc != 0)
        return rc;
    // A timer that cannot be created is only traced; the request is sent all the same.
    if (ctx->sipVytTmCreateTimer(kTimerDlpResponse, sipControl.m_uceGenericTimerMs) != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Failed to create DLP RESPONSE Timer");
    int32_t rc = buildDLPRequest(setup, &ctx->m_sourceContext);
    CTX_TRACE(ctx, SIP_TRC_INFO, "buildDLPRequest retval=%d", rc);
    // A request that could not even be built (unknown instance) is a
    // request that cannot be sent: the call is released in this state, not
    // left to the look-up timer.
    if (rc == 0)
        rc = DLP_REQUEST_FAILED;
    // The state is set whether or not the request went out, so that a caller releasing the call on
    // the returned code does so in this state.
    ctx->setCallState(kCallingDlpBlocked, true);
    return rc;
}

bool cSipDLPInterface::formDLPRequest(const cUceSetup* setup, const sCommonContextId* ctxId,
                                      cDLPLookupENUMRequestMsg& req)
{
    // Later steps rely on the zero fill: the transport count starts at 0, and the number copied
    // with memcpy below gets its terminator from it.
    std::memset(&req, 0, sizeof req);
    // The answer comes back to the alias named here. Keys 11 and 12 share one alias, 21 and 22 the
    // other; for any other key there is no address to reply to, and no request is formed.
    switch (gUagateKey)
    {
    case 11:
    case 12: std::strcpy(req.m_replyAlias, "uagate_G1"); break;
    case 21:
    case 22: std::strcpy(req.m_replyAlias, "uagate_G2"); break;
    default: SIP_TRACE(SIP_TRC_ERROR, "Invalid gUagateKey value %d", gUagateKey); return false;
    }
    std::memcpy(req.m_contextName, ctxId->contextName, sizeof req.m_contextName);
    req.m_contextType = ctxId->contextType;
    req.m_serverId = setup->m_enumServerId;
    const std::string_view number = setup->m_connectAddress.m_host.getHostAddressText();
    const std::size_t n = std::min<std::size_t>(number.size(), DLP_ENUM_NUMBER_MAX);
    std::memcpy(req.m_enumNumber, number.data(), n);
    SIP_TRACE(SIP_TRC_INFO, "SERVER ID = %d, internationalDn = %s", req.m_serverId, req.m_enumNumber);
    copyField(req.m_tier0Zone, setup->m_tier0Zone, sizeof setup->m_tier0Zone);
    std::strcpy(req.m_service, DLP_ENUM_SERVICE_SIP);
    req.m_three = 3;
    // The route's transport and every stronger one.
    const int32_t transport = hasParam(*setup, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE) ? setup->m_transportType : 0;
    // A route without the transport parameter, or with a value other than TLS or TCP, starts at
    // UDP.
    const int32_t first = transport == DLP_TRANSPORT_TLS ? DLP_TRANSPORT_TLS
                          : transport == DLP_TRANSPORT_TCP ? DLP_TRANSPORT_TCP
                                                           : DLP_TRANSPORT_UDP;
    for (int32_t& slot : req.m_transports)
        slot = DLP_TRANSPORT_NONE;
    // The loop steps by one up to DLP_TRANSPORT_TLS, so it relies on the codes being consecutive
    // and rising with strength. A TLS route asks for TLS alone, with a count of 1. Slots not
    // reached keep DLP_TRANSPORT_NONE.
    for (int32_t code = first; code <= DLP_TRANSPORT_TLS; ++code)
        req.m_transports[req.m_transportCount++] = code;
    return true;
}

// A result of 0 means the request could not be formed and nothing was sent; prepareForDLPRequest
// turns it into DLP_REQUEST_FAILED.
int32_t cSipDLPInterface::buildDLPRequest(cUceSetup* setup, const sCommonContextId* ctxId)
{
    cDLPLookupENUMRequestMsg req;
    if (!formDLPRequest(setup, ctxId, req))
        return 0;
    return sendVytMsg(&req, static_cast<int>(sizeof req));
}

// The bytes are not copied here. They belong to the caller, in buildDLPRequest a local that ends
// with that call. The const_cast only fits the pointer type of the message structure.
int32_t cSipDLPInterface::sendVytMsg(const void* bytes, int length)
{
    VytComMsg_t msg{DLP_ENUM_LOOKUP_REQUEST, VYT_COM_MSG_VERSION, length, const_cast<void*>(bytes)};
    if (QuvVytComSendMessage(DLP_ENUM_SERVICE_ALIAS, &msg, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send VYT MSG to DLP Process");
        return DLP_REQUEST_FAILED;
    }
    return DLP_REQUEST_SENT;
}

// Copies the answer into a table of its own, so the walk over URIs and addresses does not depend
// on the received buffer, and a later reroute can go on from the same position. An answer that is
// too short returns 1 and leaves an earlier table and position untouched.
int cSipDLPInterface::unloadDLPResponse(const cDLPLookupENUMResponseMsg* answer, int length)
{
    if (answer == nullptr || length < static_cast<int>(sizeof *answer))
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ENUM answer of %d bytes is too short, dropped", length);
        return 1;
    }
    m_pResult = std::make_unique<sDLPUriTable>();
    m_curUri = 0;
    m_curAddr = 0;
    // Counts beyond the table are limited to it.
    m_pResult->m_uriCount = std::clamp<int32_t>(answer->m_uriCount, 0, DLP_ENUM_MAX_URIS);
    SIP_TRACE(SIP_TRC_INFO, "URI count = %d", m_pResult->m_uriCount);
    for (int i = 0; i < m_pResult->m_uriCount; ++i)
    {
        const sDLPUriRecord& in = answer->m_uris[i];
        sDLPUriRecord& out = m_pResult->m_uris[i];
        copyField(out.m_uri, in.m_uri, sizeof in.m_uri);
        copyField(out.m_user, in.m_user, sizeof in.m_user);
        copyField(out.m_host, in.m_host, sizeof in.m_host);
        copyField(out.m_fqdn, in.m_fqdn, sizeof in.m_fqdn);
        out.m_unused = in.m_unused;
        out.m_port = in.m_port;
        out.m_scheme = in.m_scheme;
        // The limited count keeps every later index inside m_addr; a negative count becomes 0, a
        // URI without addresses.
        out.m_addrCount = std::clamp<int32_t>(in.m_addrCount, 0, DLP_ENUM_MAX_ADDRS);
        std::memcpy(out.m_addr, in.m_addr, sizeof out.m_addr);
        SIP_TRACE(SIP_TRC_INFO,
                  "URI Name = %s, USER Name = %s, HOST Name = %s, FQDN = %s, URI Scheme =%d, PORT=%d, IP Address "
                  "Count = %d",
                  out.m_uri, out.m_user, out.m_host, out.m_fqdn, out.m_scheme, out.m_port, out.m_addrCount);
        for (int a = 0; a < out.m_addrCount; ++a)
            SIP_TRACE(SIP_TRC_INFO, "IP ADDRESS = %d", static_cast<int>(out.m_addr[a]));
    }
    // Fills m_ipHost with the first address, which the screening and the alias request read before
    // any step is made.
    extractCurrentURIData();
    return 0;
}

// The shared bounds check for the other methods. With an answer of zero URIs the position 0 is
// already past the end, so the result is null just as with no answer at all.
const sDLPUriRecord* cSipDLPInterface::currentUri() const
{
    if (m_pResult == nullptr || m_curUri < 0 || m_curUri >= m_pResult->m_uriCount)
        return nullptr;
    return &m_pResult->m_uris[m_curUri];
}

// True while an address follows the current one: with three addresses it holds at positions 0 and
// 1 and fails at 2. A URI without addresses gives false.
bool cSipDLPInterface::hasNextAddrInUri() const
{
    const sDLPUriRecord* uri = currentUri();
    return uri != nullptr && m_curAddr < uri->m_addrCount - 1;
}

bool cSipDLPInterface::hasNextUri() const
{
    return m_pResult != nullptr && m_curUri < m_pResult->m_uriCount - 1;
}

void cSipDLPInterface::extractCurrentURIData()
{
    const sDLPUriRecord* uri = currentUri();
    // A URI without addresses gives address 0 here, not a read past its count.
    const uint32_t addr = uri != nullptr && m_curAddr < uri->m_addrCount ? uri->m_addr[m_curAddr] : 0;
    copyField(m_ipHost, sipConvertBinarytoDotedIPAddr(addr), sizeof m_ipHost);
    SIP_TRACE(SIP_TRC_DETAIL, "ipHost=%s", m_ipHost);
}

// Advances the position and returns the address there: first the remaining addresses of this URI,
// then the first address of the next. For two URIs with 2 and 1 addresses the positions run (0,0),
// (0,1), (1,0). At the end the position stays and 0 is returned. As 0 can also mean a URI without
// addresses, callers test hasNextAddrInUri or hasNextUri beforehand.
uint32_t cSipDLPInterface::getNextIpAddress()
{
    SIP_TRACE(SIP_TRC_DETAIL, "Last used URI INDEX = %d, Last used IP Index = %d", m_curUri, m_curAddr);
    if (hasNextAddrInUri())
        ++m_curAddr;
    else if (hasNextUri())
    {
        ++m_curUri;
        m_curAddr = 0;
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "NO AVAILBLE ENUM IP ADDRESSES FOR REROUTE");
        return 0;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Current URI INDEX = %d, Current IP Index = %d", m_curUri, m_curAddr);
    // One of the two tests above has just held, so there is a current URI and the pointer needs no
    // check.
    const sDLPUriRecord* uri = currentUri();
    return m_curAddr < uri->m_addrCount ? uri->m_addr[m_curAddr] : 0;
}

// Each call takes one step, so m_ipHost and the position move together. Calling it at the end of
// the list overwrites m_ipHost with the text for address 0.
void cSipDLPInterface::extractNextIpAddress()
{
    copyField(m_ipHost, sipConvertBinarytoDotedIPAddr(getNextIpAddress()), sizeof m_ipHost);
    SIP_TRACE(SIP_TRC_DETAIL, "ipHost=%s", m_ipHost);
}

// Takes the same single step as extractNextIpAddress, so it reaches a new URI only when the
// addresses of the current one are used up.
void cSipDLPInterface::extractNextURIData()
{
    extractNextIpAddress();
}

// Checks whether the current entry points back to this system, by name first and then by the
// address in m_ipHost. On a match the cause becomes 0, which sipDlpFormReleaseReroute requires
// before it passes the destination on. The result 0 means no match, or nothing to check.
int32_t cSipDLPInterface::screenForUCEReleaseAfterEnumQuery(cSipContext* ctx)
{
    const sDLPUriRecord* uri = currentUri();
    if (uri == nullptr || ctx == nullptr)
        return 0;
    const char* peer = ctx->getPeerSrc();
    if (sipCmnControl.isSameHostAsWiB(uriName(*uri), peer, false))
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "FQDN/HOST SAME AS WIB: RELEASE with SIP_REROUTE_ENUM_QUERY");
        m_cause = 0;
        return DLP_URI_OWN_SYSTEM;
    }
    if (sipCmnControl.isSameHostAsWiB(m_ipHost, peer, true))
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "IP ADDRESS SAME WIB: RELEASE with SIP_REROUTE_ENUM_QUERY");
        m_cause = 0;
        return DLP_URI_OWN_SYSTEM;
    }
    return 0;
}

// The name is added only if it contains a letter; a numeric one is left to the address alias that
// follows. False means that an alias was refused.
bool cSipDLPInterface::setAliasInXLARequest(XLA::XlaEpInfoRequestMsg& request)
{
    const sDLPUriRecord* uri = currentUri();
    if (uri != nullptr && hasLetter(uriName(*uri)) && !request.addAlias(uriName(*uri)))
        return false;
    return request.addAlias(m_ipHost);
}

// Asks the translation library about the current URI, one address after another, until an answer
// settles it. An endpoint account gives DLP_URI_ENDPOINT, a subscriber account DLP_URI_OWN_SYSTEM,
// both with cause 0. When the addresses run out, or an alias is refused, the result is
// DLP_URI_NOT_USABLE. The walk may thus leave the position on a later address than it found.
int32_t cSipDLPInterface::isURIProvisionedAndRegistered(XLA::XlaEpInfoReplyMsg& reply)
{
    XLA::XlaEpInfoRequestMsg request;
    copyField(request.m_requester, kXlaRequester, sizeof request.m_requester);
    for (;;)
    {
        if (!setAliasInXLARequest(request))
        {
            SIP_TRACE(SIP_TRC_ERROR, "Exception %s.", "range_error: from Sequence::add, cmnSequence.h");
            m_cause = DLP_CAUSE_NOT_FOUND;
            return DLP_URI_NOT_USABLE;
        }
        // Clears what the previous round left, so a query that fails does not show an earlier
        // address's data.
        reply = XLA::XlaEpInfoReplyMsg{};
        const int rc = XLA::xlaGetEpInfo(request, reply);
        if (rc != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
            SIP_TRACE(SIP_TRC_INFO, "ENUM response data NOT provisioned");
        else if (sipControl.m_enumRegisteredEndpointRouting && !reply.m_registered)
            SIP_TRACE(SIP_TRC_INFO, "ENUM response data NOT registered");
        else if (reply.m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_EP)
        {
            SIP_TRACE(SIP_TRC_INFO, "IP Account auth endpoint");
            m_cause = 0;
            return DLP_URI_ENDPOINT;
        }
        else if (reply.m_accountAuth == XLA::XLA_AUTH_SVC_BASED_ON_SUBS)
        {
            SIP_TRACE(SIP_TRC_INFO, "Account auth sub\nSend RELEASE with SIP_REROUTE_ENUM_QUERY");
            m_cause = 0;
            return DLP_URI_OWN_SYSTEM;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Account auth NOT endpoint and NOT sub: RELEASE with FAILURE");
        // Each unusable answer ends up here. The cause is set before the address test so that it
        // stands if this was the last address; a later hit sets it back to 0.
        m_cause = DLP_CAUSE_NOT_FOUND;
        if (!hasNextAddrInUri())
            return DLP_URI_NOT_USABLE;
        extractNextIpAddress();
    }
}

// Replaces the called party of the saved SETUP with the current URI's user, name and port. Without
// a SETUP or a current URI nothing is changed.
void cSipDLPInterface::setMsgData(cUceSetup* setup)
{
    const sDLPUriRecord* uri = currentUri();
    if (setup == nullptr || uri == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NO SETUP FOR INVITE");
        return;
    }
    const char* domain = uriName(*uri);
    SIP_TRACE(SIP_TRC_INFO, "Domain=%s", domain);
    setup->m_calledPartyReceived = 1;
    setup->m_calledParty.init();
    // User and host are cut to the 63 characters the SETUP takes.
    setup->m_calledParty.setUri(std::string_view(uri->m_user).substr(0, 63), std::string_view(domain).substr(0, 63),
                                uri->m_port);
}

void cSipDLPInterface::setFarEndAddress(cUceSetup* setup)
{
    const sDLPUriRecord* uri = currentUri();
    if (setup == nullptr || uri == nullptr)
        return;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    setup->m_connectAddressType = 1;
    setup->m_connectAddress.init();
    setup->m_connectAddress.setPort(static_cast<uint16_t>(uri->m_port));
    // The name is tried as a domain name first; if that is refused, the same text is set as a host
    // address.
    if (!setup->m_connectAddress.m_host.setHostAddressDomainName(uriName(*uri)))
        setup->m_connectAddress.m_host.setHostAddress(uriName(*uri));
}

// Puts the endpoint found into the SETUP together with the called party and the connect address,
// so that all three describe the same URI.
void cSipDLPInterface::setUceSetUp(XLA::XlaEpInfoReplyMsg& reply, cUceSetup* setup)
{
    if (setup == nullptr)
        return;
    setup->m_accountAuth = reply.m_accountAuth;
    setup->m_endPointId = reply.m_epId;
    setMsgData(setup);
    setFarEndAddress(setup);
}

// Fills the release with the destination the look-up found. It returns false and leaves rel as it
// was when there is no look-up, no current URI or a cause other than 0.
bool sipDlpFormReleaseReroute(cSipContext* ctx, cUceRelease& rel)
{
    const cSipDLPInterface* dlp = sipDlpInterfaceOf(ctx);
    const sDLPUriRecord* uri = dlp != nullptr ? dlp->currentUri() : nullptr;
    // The test of uri has to come first: a non-null uri implies that dlp is not null either.
    if (uri == nullptr || dlp->m_cause != 0)
        return false;
    rel.m_sipReRouteInd = SIP_REROUTE_DUE_TO_ENUM_QUERY;
    // The look-up's destination goes where the engine reads the first
    // contact: a telephone-number user part (hexadecimal digits and dial
    // punctuation, kept as they stand) as digits, anything else as a URI;
    // the endpoint found is its route value.
    rel.m_lookupDestinationPresent = 1;
    sUceContactEntry& found = rel.m_contactList[0];
    // An endpoint id of 0 means none was found, as when the URI points to this system; the route
    // value is then left alone.
    if (dlp->m_epId != 0)
        found.m_lookupRouteValue = dlp->m_epId;
    bool number = uri->m_user[0] != '\0';
    // One other character makes the user part a URI: "+4930*1" is a number, "alice" is not because
    // of the l, while "face" counts as a number since all its letters are hexadecimal. An empty
    // user part is treated as a URI.
    for (const char* c = uri->m_user; *c != '\0' && number; ++c)
        number = std::isxdigit(static_cast<unsigned char>(*c)) != 0 || std::strchr("#()*+-", *c) != nullptr;
    found.m_address.init();
    if (number)
        found.m_address.setE164Address(std::string_view(uri->m_user).substr(0, 31), UCE_NP_ISDN, UCE_NOA_UNKNOWN);
    else
        found.m_address.setUri(std::string_view(uri->m_user).substr(0, 63),
                               std::string_view(uriName(*uri)).substr(0, 63), uri->m_port);
    // The contact list is marked as present only after its first entry has been filled in.
    setParam(rel, UCE_MSGPARAM_EXT2_CONTACT_LIST);
    return true;
}

// Handles the answer to the look-up. It picks the first URI that is this system or a usable
// endpoint, leaves the result in the look-up object and ends this leg with a release, whatever the
// answer held. The return value is 1 only without a context.
int sipHandleDLPMsg(cSipContext* ctx, const cDLPLookupENUMResponseMsg* answer, int length)
{
    if (ctx == nullptr)
        return 1;
    cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
    // The status closes the answer: one too short to hold it is an answer
    // that cannot be read, not an error answer. Both find nothing usable.
    const bool whole = answer != nullptr && length >= static_cast<int>(sizeof *answer);
    if (whole && answer->m_status != 0)
        dlp.m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
    else if (dlp.unloadDLPResponse(answer, length) != 0)
    {
        // Lines of flag 2 alone here: the call's own trace does not write them.
        SIP_TRACE(SIP_TRC_INFO, "UNSUCCESSFUL response while processing DLP message. Send release to UCE for reroute.");
        dlp.m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
    }
    else
    {
        if (ctx->m_VytComMsgPtr == nullptr)
            CTX_TRACE(ctx, SIP_TRC_ERROR, "getVytComMsgPtr returned NULL, no saved info");
        else
        {
            // The walk starts from "not found"; the screening and the endpoint query set the cause
            // to 0 on a hit, so a walk that runs out of URIs releases with the failure code.
            dlp.m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
            for (;;)
            {
                // The check for this system comes first and saves the library query when it
                // matches.
                if (dlp.screenForUCEReleaseAfterEnumQuery(ctx) == cSipDLPInterface::DLP_URI_OWN_SYSTEM)
                    break;
                XLA::XlaEpInfoReplyMsg reply;
                const int32_t rc = dlp.isURIProvisionedAndRegistered(reply);
                if (rc == cSipDLPInterface::DLP_URI_ENDPOINT)
                {
                    // Kept in the look-up because sipDlpFormReleaseReroute hands it on as the
                    // route value of the contact.
                    dlp.m_epId = reply.m_epId;
                    SIP_TRACE(SIP_TRC_INFO, "INFO: set dlpInterface Enum epId =[%d]", dlp.m_epId);
                    break;
                }
                // A subscriber of this system ends the walk with cause 0, the last unusable URI
                // with the failure cause.
                if (rc == cSipDLPInterface::DLP_URI_OWN_SYSTEM || !dlp.hasNextUri())
                    break;
                dlp.extractNextURIData();
            }
        }
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Sending UCE Release for REROUTE_DUE_TO_ENUM_QUERY");
    // The release goes out with the cause before the call is marked terminated and its resources
    // are cleaned up.
    sipSendReleaseForCode(ctx, dlp.m_cause, 0);
    ctx->setCallState(eTerminated, true);
    ctx->sipPerformCleanup(true, true, true);
    return 0;
}

namespace
{
// Event of the call-engine SETUP for the resolver, and for the state
// machine.
constexpr int32_t kDlpSetupApplEvent = 201;
constexpr int32_t kDlpSetupStateEvent = 1;
} // namespace

// Moves the call to the next address or URI of the earlier answer and sends the SETUP through the
// state machine again. 0 means the resend was accepted. DLP_URI_OWN_SYSTEM means the entry leads
// back to this system and carries cause 0. The other results are failures; those met after the
// look-up is found leave a cause in it, except that a time-out keeps a code already set.
int cSipContext::sendInviteToNextRouteAfterEnumQuery()
{
    cSipDLPInterface* dlp = sipDlpInterfaceOf(this);
    if (dlp == nullptr)
        return 1;
    sipDialogCleanUp();
    bool newUri = false;
    // The remaining addresses of the current URI are used first. newUri stays false for them,
    // which later decides whether the call keeps its application.
    if (dlp->hasNextAddrInUri())
    {
        CTX_TRACE(this, SIP_TRC_INFO, "There should be another route for this URI");
        dlp->extractNextIpAddress();
    }
    else if (!dlp->hasNextUri())
    {
        // Without a code of its own the time-out is reported.
        CTX_TRACE(this, SIP_TRC_INFO, "No more ENUM URIs or Routes available, send release");
        if (dlp->m_cause == 0)
            dlp->m_cause = kEnumRouteTimeoutCause;
        return 1;
    }
    else
    {
        CTX_TRACE(this, SIP_TRC_INFO, "There should be another URI for this call");
        dlp->extractNextURIData();
        newUri = true;
    }
    // The SETUP is edited inside the saved message, hence the const_cast: the state machine is
    // given that same message below, and a further reroute starts from the changed one.
    VytComMsg_t* saved = m_VytComMsgPtr;
    auto* setup = saved != nullptr ? const_cast<cUceSetup*>(reinterpret_cast<const cUceSetup*>(
                                         sipUceMsgOf(saved, cUceSetup::kFixedLength)))
                                   : nullptr;
    // The saved message may be absent or of another type; its id is checked before any SETUP field
    // is written.
    if (setup == nullptr || setup->m_messageId != UCE_MSGTYPE_SETUP)
    {
        CTX_TRACE(this, SIP_TRC_ERROR, "setupMsg==NULL OR savedVytMsg==NULL");
        dlp->m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
        return 1;
    }
    for (;;)
    {
        if (dlp->screenForUCEReleaseAfterEnumQuery(this) == cSipDLPInterface::DLP_URI_OWN_SYSTEM)
        {
            // The called party is updated so that the saved SETUP names the destination found; the
            // connect address is left as it was.
            dlp->setMsgData(setup);
            return cSipDLPInterface::DLP_URI_OWN_SYSTEM;
        }
        XLA::XlaEpInfoReplyMsg reply;
        const int32_t rc = dlp->isURIProvisionedAndRegistered(reply);
        if (rc == cSipDLPInterface::DLP_URI_OWN_SYSTEM)
        {
            dlp->setMsgData(setup);
            return rc;
        }
        if (rc == cSipDLPInterface::DLP_URI_ENDPOINT)
        {
            // The endpoint goes into the SETUP of the resend only: the look-up
            // keeps no endpoint for an entry a later step may hand back.
            if (newUri)
            {
                // Another endpoint: its application takes the call over.
                dlp->setUceSetUp(reply, setup);
                // The order matters: the old application is cleaned up before the resolver chooses
                // the new one, and the call context is updated only after that one is set.
                sipApplCleanUp(true, true);
                sip_msg_struct_t rec(static_cast<const char*>(saved->data),
                                     static_cast<unsigned long>(std::max(saved->length, 0)),
                                     static_cast<int>(getTraceId()), isCallTraced());
                rec.pSipCtx = this;
                rec.m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg(reply);
                cSipEvent event;
                // The event points at rec, a local of this block, so its data is valid only until
                // the block ends.
                event.m_eventId = kDlpSetupApplEvent;
                event.m_data = &rec;
                eSipObjectType type = SIP_OBJ_NONE;
                cSipEventHandler* appl = cSipResolver::getEventHandler(event, type, *rec.m_xlaEpInfo);
                // The dynamic_cast yields null when the resolver returns no handler or one that is
                // not a call application.
                setSipAppl(dynamic_cast<cSipBaseCallpAppl*>(appl));
                const int updated = sipUpdateClientsideCallContext(setup, *rec.m_xlaEpInfo);
                // The code of the failed update goes back to the caller unchanged; the cause for
                // the release is in the look-up.
                if (updated != 0)
                {
                    dlp->m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
                    return updated;
                }
            }
            else
                dlp->setFarEndAddress(setup);
            // The call goes back to its initial state so that the state machine treats the saved
            // SETUP like one that has just arrived.
            setCallState(eInitial, true);
            if (SipStateEngine.exe(eInitial, kDlpSetupStateEvent, this, saved) == 0)
                return 0;
            CTX_TRACE(this, SIP_TRC_ERROR, "state=%d(%s), event=", static_cast<int>(eInitial), "SIP_STATE_INITIAL");
            dlp->m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
            return 1;
        }
        if (!dlp->hasNextUri())
        {
            dlp->m_cause = cSipDLPInterface::DLP_CAUSE_NOT_FOUND;
            return 1;
        }
        // The entry was neither this system nor an endpoint. The step moves forward and the loop
        // stops when no URI follows, so the walk ends. From here on a hit counts as a new
        // destination and resolves the application again.
        dlp->extractNextURIData();
        newUri = true;
    }
}
