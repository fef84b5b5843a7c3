// Call-engine messages built from SIP by the call context: the typed views of
// the builders' event record, the set-up acknowledgement and the sending of a
// MEDIAINFO.
#include "sipUceMsg.h"
#include "sipRmInterface.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "XlaEpInfo.h"
#include "XlaContactList.h"
#include "headerFields.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "sipDLPInterface.h"
#include "sipDialogBase.h"
#include "sipQMessage.h"
#include "sipRPriority.h"
#include "sipEpInfo.h"
#include "sipMessage.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsgUtils.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipViaParts.h"
#include "sipContact.h"
#include "OpRttCallTrace.h"
#include "cMsgIPAddress.h"
#include "sipCmnFqdnUtils.h"
#include "sipBaseCallpAppl.h"
#include "sipXlaInterface.h"
#include "sipDisplayUtil.h"
#include "sipShm.h"
#include "sipDialogEntry.h"
#include "sipCpuDirected.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The id comparison is the sole check on the cast: reinterpret_cast tests nothing at run time, so
// a record that holds another message type must come back as null here and not as a misread view.
// A new message type works with this helper once it has a kMessageType equal to the id its
// messages carry.
template <class tMsg>
tMsg* typedMessage(cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != tMsg::kMessageType)
        return nullptr;
    return reinterpret_cast<tMsg*>(msg);
}
}  // namespace

// The getters are const on the event record yet hand out a writable message, because the builders
// fill the message in through the returned pointer. Null means either that the record holds no
// message or that it holds one of another type; builders such as sipFormUceSetupMsg treat both as
// a programming error and assert.
cUceSetup* cEventData::getUceSetup() const
{
    return typedMessage<cUceSetup>(mp_uce_msg);
}
cUceAddrCompl* cEventData::getUceAddrCompl() const
{
    return typedMessage<cUceAddrCompl>(mp_uce_msg);
}
cUceAnswer* cEventData::getUceAnswer() const
{
    return typedMessage<cUceAnswer>(mp_uce_msg);
}
cUceProgress* cEventData::getUceProgress() const
{
    return typedMessage<cUceProgress>(mp_uce_msg);
}
cUceFacility* cEventData::getUceFacility() const
{
    return typedMessage<cUceFacility>(mp_uce_msg);
}
cUceInformation* cEventData::getUceInformation() const
{
    return typedMessage<cUceInformation>(mp_uce_msg);
}

// The presence word is assigned and not ORed, so bits that were set in it before the call are
// dropped and the acknowledgement announces nothing but its SM type.
void cSipContext::sipFormSetupAck(cUceSetupAck& ack)
{
    ack.m_existingMsgParameters = UCE_MSGPARAM_SM_TYPE;
    ack.m_smType = 1;
}

// The result runs the other way from the builders in this file: 1 says that sipSendUceMsg accepted
// the message and 0 that it did not, while sipFormUceSetupMsg and its relatives return 0 for
// success.
int cSipContext::sendMediaInfoToUce(cUceMediaInfo& info)
{
    // The fixed size alone unless message transparency is on; a message sent
    // without its area carries PDU length 0 so that the receiver's check of
    // the area holds.
    int length = static_cast<int>(cUceMediaInfo::kFixedLength);
    if (sipControl.m_sipTransActive)
        length = static_cast<int>(info.sendLength());
    else
        info.m_pduLength = 0;
    return sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, &info, length, 0, nullptr, nullptr) ? 1 : 0;
}

namespace
{
// Budget of a SETUP on the wire: optional emergency and transparent data
// go in only while the whole message stays below it.
constexpr uint32_t kSetupSizeBudget = 15360;
// Both indicator masks are ORed into m_3pccIndicator, so auto-answer (16) and negotiated SDP (512)
// can stand together in one SETUP.
constexpr uint32_t kIndicatorAutoAnswer = 1u << 4;
constexpr uint32_t kIndicatorNegotiatedSdp = 1u << 9;
// Masks for m_svcCallType. A call marked as both a DSS call and a DSS redirect carries 16 + 2 =
// 18.
constexpr uint32_t kSvcCallTypeDssRedirect = 1u << 1;
constexpr uint32_t kSvcCallTypeDssCall = 1u << 4;
// Masks for m_setupOptionBits. They are ORed in by separate steps, so a step that adds an option
// must not assign the word; the presence bit UCE_MSGPARAM_EXT2_BITWISEDATA announces the word as a
// whole.
constexpr uint32_t kBitwiseCollectCall = 1u << 12;
constexpr uint32_t kBitwiseLocalRecording = 1u << 14;
constexpr uint32_t kBitwiseSelectiveTransfer = 1u << 25;
// Endpoint kinds as they stand in the accountAuth fields. A subscriber gets its public number and
// location domain looked up, while for the associated endpoint id both kinds are accepted.
constexpr int32_t kEndpointSubscriber = 1;
constexpr int32_t kEndpointAccount = 2;
// Service ids go into the single m_startServiceId field, so the last step that writes it wins. In
// the SETUP the order is GRUU, emergency call back, emergency URN, local recording, directed
// pickup; moving one of these steps changes which service the engine starts.
constexpr int32_t kServiceDirectedPickup = 92;
// The engine's local recording service and the kind of call it records.
constexpr int32_t kServiceLocalRecording = 10;
constexpr int32_t kPickedCallLocalRecording = 3;
// The engine's GRUU service: asked for when a call names a GRUU.
constexpr int32_t kServiceGruu = 219;
constexpr int32_t kServicePsapCallBack = 261;
// Values of m_presentationIndicator as chosen at the end of callingParty: 0 shows the number, 1
// hides it, 4 says that there is none to show.
constexpr int32_t kPresentationAllowed = 0;
constexpr int32_t kPresentationRestricted = 1;
constexpr int32_t kPresentationNotAvailable = 4;
// Nature of address given to a calling number that begins with "+"; without the plus sign the
// field stays 0, which states no nature.
constexpr int32_t kNoaInternational = 4;
// The endpoint exempts its calls from the long-call audit (second attribute word).
constexpr uint32_t kEpAttr2NoLongCallAudit = 1u << 26;

// Length of the items of an area without its control header: the value of
// the group item that carries the area.
uint32_t groupLength(const cUcePduInfo& area)
{
    const uint32_t total = area.length();
    // The lengths are unsigned, so an area that is no longer than its header must be caught before
    // the subtraction; otherwise the result would wrap to a huge length instead of 0.
    return total > cUcePduInfo::kHeaderSize ? total - cUcePduInfo::kHeaderSize : 0;
}

// Size of the SETUP as sent with its current tunnelled data.
uint32_t setupWireSize(const cUceSetup& setup)
{
    // The size comes from m_pduLength and not from the area itself, so that length has to be up to
    // date before a budget test relies on it. Each test calls this again, because earlier items
    // have already made the SETUP longer.
    return ucePduMsgSendLength(cUceSetup::kFixedLength, setup.m_pduLength);
}

// N is deduced from the destination array, so the helper takes real arrays and refuses plain
// pointers at compile time. Text that is too long is cut silently and the result is terminated in
// every case; bytes behind the terminator keep their old content.
template <std::size_t N>
void copyText(char (&dst)[N], std::string_view src, std::size_t maxChars = N - 1)
{
    // The smallest of three limits wins, so a maxChars larger than the field does no harm. A
    // 12-character identifier copied with maxChars 8 gives 8 characters and a terminator at index
    // 8.
    const std::size_t n = std::min({src.size(), maxChars, N - 1});
    if (n != 0)   // an empty view may carry no address at all
        std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size test comes first because a string_view need not be terminated and strncasecmp would
    // otherwise read behind its end. It is a prefix match: "anonymous.user" counts as "Anonymous"
    // as well.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A user part of dial characters only: hexadecimal digits and "#()*+-".
bool isNumericUser(std::string_view user)
{
    // An empty user is not numeric, so a URI without a user part is not turned into an E.164
    // address with no digits by this test.
    if (user.empty())
        return false;
    // Letters a to f pass as hexadecimal digits: "beef" is numeric, "bob" is not because of the
    // "o". The cast to unsigned char is required, since isxdigit is undefined for the negative
    // values a plain char can have.
    for (const char c : user)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && std::strchr("#()*+-", c) == nullptr)
            return false;
    return true;
}

std::string_view spanText(const sGenericUri_spi& uri, sUriSpan span)
{
    // The result is a view and may lack a terminator, which is why callers wrap it in a
    // std::string before they hand it to C functions such as strncasecmp.
    return uriSpanText(uri.offsets, span);
}

// The text of a URN request-URI with its scheme: the parser's text may
// already carry it.
std::string urnText(const sGenericUri_spi& uri)
{
    // The scheme test ignores letter case and leaves the text as received: "service:sos" becomes
    // "urn:service:sos", while "URN:service:sos" is returned unchanged.
    const std::string_view text = spanText(uri, uri.offsets.uri);
    return strncasecmp(std::string(text).c_str(), "urn:", 4) == 0 ? std::string(text) : "urn:" + std::string(text);
}

// The user of a URI: a tel URI's number, else the user part without its
// parameters.
std::string uriUser(const sGenericUri_spi& uri)
{
    // A tel URI for which the parser left no number object falls back to the user span, so the
    // caller gets some text instead of a null access.
    if (uri.scheme == SIP_TOKEN_TEL)
        return uri.telUri != nullptr ? uri.telUri->number : std::string(spanText(uri, uri.offsets.user));
    return std::string(spanText(uri, uri.offsets.user));
}

// The raw value of the first header of that name (letter case ignored).
bool rawHeader(cSip* msg, const char* name, std::string& value)
{
    // The output is written only on a match, so a caller that reuses one string for several
    // headers must test the return value before it reads the text. The search restarts the
    // message's header iterator, so it must not be called from within another walk over the same
    // message's headers.
    const std::size_t len = std::strlen(name);
    msg->header_iter_begin();
    while (msg->header_iter_not_done())
    {
        // Comparing the lengths first makes this a match of the whole name; with the bounded
        // comparison alone, a search for "X-Brandel" would also stop at "X-Brandel-Trace-ID".
        if (static_cast<std::size_t>(msg->header_iter_get_nameLen()) == len &&
            strncasecmp(msg->header_iter_get_nameTxt(), name, len) == 0)
        {
            value.assign(msg->header_iter_get_valueTxt(), static_cast<std::size_t>(msg->header_iter_get_valueLen()));
            return true;
        }
    }
    return false;
}

void calledParty(cSipContext& ctx, cSip* msg, cUceSetup& setup)
{
    cSipParserInfo* pi = msg->getParserInfo();
    const sGenericUri_spi& ruri = pi->requestUri;
    std::string raw;
    bool e164 = false;
    bool urn = false;
    // An endpoint whose request user goes with its host names no number in
    // a sip or sips request URI.
    bool withHost = false;
    if (ruri.scheme == SIP_TOKEN_TEL)
    {
        // A tel URI names a number by definition, so neither the character test nor the context's
        // user-with-host setting applies to it.
        raw = uriUser(ruri);
        e164 = true;
    }
    else if (ruri.scheme == SIP_TOKEN_SIP || ruri.scheme == SIP_TOKEN_SIPS)
    {
        raw = uriUser(ruri);
        // The count of 6 takes in the terminator, which makes this an exact match apart from
        // letter case: "phone" is accepted and "phones" is not.
        const bool userPhone = strncasecmp(std::string(spanText(ruri, ruri.offsets.userParam)).c_str(), "phone", 6) == 0;
        withHost = ctx.bits2(CTX2_ANALYSE_USER_WITH_HOST);
        e164 = !withHost && (userPhone || isNumericUser(raw));
    }
    else if (ruri.scheme == SIP_TOKEN_URN)
    {
        // A URN such as an emergency service name contains nothing to dial, so the To header
        // supplies the called party when it has a sip, sips or tel URI. With another scheme there
        // the URN text itself becomes the user of a SIP URL.
        const sGenericUri_spi& to = pi->to.uri;
        if (to.scheme == SIP_TOKEN_SIP || to.scheme == SIP_TOKEN_SIPS || to.scheme == SIP_TOKEN_TEL)
        {
            raw = uriUser(to);
            e164 = to.scheme == SIP_TOKEN_TEL || isNumericUser(raw);
        }
        else
        {
            raw = urnText(ruri);
            urn = true;
        }
    }
    // 63 characters and the terminator fill the cleaned buffer exactly, so the cut keeps the
    // following copies within it.
    if (raw.size() > 63)
        raw.resize(63);
    char cleaned[64] = {};
    if (urn)
        copyText(cleaned, raw);
    else
        strncpytrimmed_safe(cleaned, raw.c_str(), sizeof cleaned, true);
    // A dial string with escaped characters ("%23" for "#", as behind an
    // access code) is a number once decoded.
    if (!urn && !e164 && !withHost)
        e164 = isNumericUser(cleaned);

    setup.m_calledPartyReceived = 1;
    setParam(setup, UCE_MSGPARAM_CALLED_PARTY);
    if (e164)
    {
        // The digit buffer has room for 29 characters and a terminator, less than the 63 the
        // cleaned text may hold, so a longer dial string is shortened here.
        char digits[30] = {};
        trimIt_safe(digits, cleaned, sizeof digits, true);
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        copyText(setup.m_calledParty.m_e164.m_digits, digits);
        // Numbering plan and nature are set to 0 explicitly, so the called number makes no claim
        // about either and does not inherit what the message held before.
        setup.m_calledParty.m_e164.m_numberingPlan = 0;
        setup.m_calledParty.m_e164.m_natureOfAddress = 0;
    }
    else
    {
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
        sUceSipUrlAddress& url = setup.m_calledParty.m_url;
        if (urn)
            copyText(url.m_user, raw);
        else
        {
            // The replacement works in place, so it gets a copy; raw keeps its escapes and the URL
            // receives the decoded user. Host, maddr and port are taken from the request URI next
            // to it.
            std::string user = raw;
            findEscapedAndReplace(user, SipEscapedCharTbl);
            copyText(url.m_user, user);
            copyText(url.m_host, spanText(ruri, ruri.offsets.host));
            copyText(url.m_maddr, spanText(ruri, ruri.offsets.maddr));
            url.m_port = static_cast<int32_t>(ruri.offsets.port);
        }
    }

    // The calling-party subaddress is the top Contact; an address without
    // port takes its transport's default port.
    const std::string host = msg->getTopContactHost();
    // The port starts at 0 and is read only if the iterator finds a Contact, so a message without
    // Contact reaches the default-port step below with no port and an empty host.
    int port = 0;
    msg->contact_iter_begin();
    if (msg->contact_iter_not_done())
        port = msg->contact_iter_get_port();
    if (!host.empty())
    {
        // The second call runs only when the first refuses the text: the host is tried as an
        // address literal and, failing that, stored as a domain name.
        setup.m_callingPartySubAddress.m_host.setHostAddress(host.c_str()) ||
            setup.m_callingPartySubAddress.m_host.setHostAddressDomainName(host.c_str());
        // The default port is filled in for an address literal only. A domain name without a port
        // keeps 0, so the receiver can still tell that no port was named.
        if (port == 0 && setup.m_callingPartySubAddress.m_host.m_kind == cMsgHostAddress::kIpLiteral)
            port = getProtocolPort(msg->getTopContactTransport().c_str());
        setup.m_callingPartySubAddress.m_port = static_cast<uint16_t>(port);
    }
    // The presence bit is set even when the request had no usable Contact host; readers then find
    // a subaddress that this function has not filled.
    setParam(setup, UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS);
}

// The location domain of the caller: the proprietary location header names
// it; else a subscriber of this switch is in the domain of its From host
// (unless that is an address), any other caller in its endpoint's location
// domain. Kept in the dialog and sent in the SETUP.
void callingLocationDomain(cSip* msg, cUceSetup& setup, const sip_msg_struct_t* rec, cSipDialogBase* dialog,
                           std::string_view fromHost)
{
    std::string domain;
    if (!rawHeader(msg, "X-Brandel-Location", domain) || domain.empty())
    {
        domain.clear();
        // This test uses the account kind of the received message's record and not the endpoint
        // reply that callingParty works with, and a missing record simply yields no domain.
        if (rec != nullptr && rec->accountAuth == kEndpointSubscriber)
        {
            // The address object serves only as a parser: if it accepts the host as an address,
            // the host cannot be a domain and is not used. Its content is thrown away.
            cMsgIPAddress address;
            const std::string host(fromHost);
            if (!address.setIPAddress(host.c_str()))
                domain = host;
        }
        else if (rec != nullptr && rec->epId > 0)
            domain = getLocationDomainFromXla(static_cast<unsigned>(rec->epId));
    }
    // With no domain found, neither the dialog nor the SETUP is touched: a domain the dialog
    // already holds stays, and the presence bit is not set by this step.
    if (domain.empty())
        return;
    // The copy in the dialog outlives the SETUP. sipFormUceAnsMsg reads m_locationDomain from the
    // application's dialog and puts it into the ANSWER.
    if (dialog != nullptr)
        cSipDialogBase::copyUri(dialog->m_locationDomain, sizeof dialog->m_locationDomain, domain);
    copyText(setup.m_locationDomain, domain);
    setParam(setup, UCE_MSGPARAM_TARGET_TEXT);
}

// Collects candidates for the calling number and then writes the best one: the subscriber's public
// number first, then a P-Asserted-Identity that replaces the From number, then the From number
// itself. Presentation is decided separately at the end, from the From user and the privacy data,
// so it does not depend on which candidate won.
void callingParty(cSipContext& ctx, cSip* msg, cUceSetup& setup, const XLA::XlaEpInfoReplyMsg* ep,
                  const sip_msg_struct_t* rec, cSipDialogBase* dialog)
{
    const bool traced = ctx.isCallTraced();
    cSipParserInfo* pi = msg->getParserInfo();
    const sGenericUri_spi& from = pi->from.uri;
    std::string user = uriUser(from);
    if (user.size() > 63)
        user.resize(63);
    // The hint is taken from the From user before a P-Asserted-Identity can replace the number,
    // and before the cleaning removes the plus sign.
    const int32_t noaHint = user.starts_with("+") ? kNoaInternational : 0;

    callingLocationDomain(msg, setup, rec, dialog, spanText(from, from.offsets.host));

    // Parameters that the user part still carries are cut off, so that the numeric test sees the
    // bare number; with no ';' find returns npos and substr keeps the whole user.
    std::string number = user.substr(0, user.find(';'));
    // The parameter is read for the trace alone. For "100;cpc=payphone" the ';' is at index 3,
    // more than 4 characters follow, and the text from index 8 on, "payphone", is traced. The
    // length test keeps the substr within the string.
    const std::size_t semi = user.find(';');
    if (semi != std::string::npos && user.size() - semi - 1 > 4)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx.getTraceId(), "CPC-INFO: Received SIP FROM header with VALID CPC [%s]",
                       user.substr(semi + 5).c_str());
    const bool userPhone =
        strncasecmp(std::string(spanText(from, from.offsets.userParam)).c_str(), "phone", 6) == 0;
    bool numeric = userPhone || isNumericUser(number);

    std::string publicNumber;
    // Subscribers are shown by a public number. A From user that is a name uses the number from
    // the endpoint reply, cut to 29 characters; a numeric one looks the directory number up by
    // subscriber index. Anonymous and unavailable callers skip the first of these, so that their
    // From wording still decides below.
    if (ep != nullptr && ep->m_accountAuth == kEndpointSubscriber)
    {
        if (!numeric)
        {
            if (!startsWithNoCase(number, "Anonymous") && !startsWithNoCase(number, "Unavailable"))
                publicNumber = std::string(ep->m_publicNumber).substr(0, 29);
        }
        else
        {
            char dn[31] = {};
            // A failed lookup is only traced. publicNumber stays empty, and the caller is then
            // described by its From or asserted number like one that is no subscriber.
            if (sipGetSubscriberPublicDN(dn, sizeof dn, ep->m_subscriberIndex) == 0)
                publicNumber = dn;
            else
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx.getTraceId(),
                               "LVL1:ERROR: Unable to find the PUBLIC DN for calling party in RSS.");
        }
    }

    // The Privacy header must be present before its bits are read; the result is used twice, to
    // let the asserted identity replace the number and to restrict the presentation.
    const bool privacyId = msg->privacyExists() && (pi->privacyHdr.privacyBits & SIP_PRIVACY_ID) != 0;
    const sipp_xbrandel_call_type* ct = sipCallTypeOf(msg);
    bool fromPai = false;
    std::string paiHost;
    // The asserted identity is used only if the caller asked for privacy of its identity or the
    // call-type header marks the origin as internal private. In other calls the From number
    // stands, even if an asserted identity came with it.
    if (msg->pAssertIdExists() && (privacyId || (ct != nullptr && ct->orgNwidInternalPrivate != 0)))
    {
        std::string paiNumber;
        if (fGetCallingPartyNumberFromPassertedID(msg, paiNumber, paiHost) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx.getTraceId(),
                           "LVL1:Cannot retrieve Calling party from P-Asserted-Identify header");
        else
        {
            // The numeric test has to be repeated because the number has changed: an asserted
            // identity may replace a name by digits or the reverse, and the address type below
            // follows from this flag.
            number = paiNumber.substr(0, 63);
            numeric = isNumericUser(number);
            fromPai = true;
        }
    }

    sUceGenericAddressElement& calling = setup.m_callingParty.m_address;
    // A public number outranks the asserted identity as well. Should it read "Anonymous", the
    // address remains E.164 but with empty digits, so the word is not sent as a number.
    if (!publicNumber.empty())
    {
        calling.m_addressType = UCE_ADDRESS_TYPE_E164;
        copyText(calling.m_e164.m_digits, startsWithNoCase(publicNumber, "Anonymous") ? "" : publicNumber);
        // The plus mark is cleared explicitly because it shares the calling party's numbering-plan
        // field, which could otherwise hand on an old value.
        setup.callingNumberPlusFlag() = 0;
        calling.m_e164.m_natureOfAddress = noaHint;
    }
    else if (!numeric && !startsWithNoCase(number, "Anonymous") && !startsWithNoCase(number, "Unavailable"))
    {
        calling.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
        copyText(calling.m_url.m_user, number);
        // The asserted identity supplies just a host, so maddr and port are written only when the
        // user comes from the From header; mixing the From port with the asserted host would
        // describe an address nobody sent.
        if (fromPai)
            copyText(calling.m_url.m_host, paiHost);
        else
        {
            copyText(calling.m_url.m_host, spanText(from, from.offsets.host));
            copyText(calling.m_url.m_maddr, spanText(from, from.offsets.maddr));
            calling.m_url.m_port = static_cast<int32_t>(from.offsets.port);
        }
        // The endpoint id accompanies a caller known by URL, as there are no digits to identify it
        // by; 0 says that no endpoint reply was at hand.
        setup.m_callingEndPointId = ep != nullptr ? ep->m_epId : 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx.getTraceId(),
                       "Setting Calling URL info in UCE setup: user = %s, domain = %s, port = %d epId = %d",
                       calling.m_url.m_user, calling.m_url.m_host, calling.m_url.m_port, setup.m_callingEndPointId);
    }
    else
    {
        calling.m_addressType = UCE_ADDRESS_TYPE_E164;
        char digits[32] = {};
        // An anonymous caller keeps the zero-initialised buffer, so it goes out as an E.164
        // address without digits and the presentation indicator explains why.
        if (!startsWithNoCase(number, "Anonymous"))
            strncpytrimmed_safe(digits, number.c_str(), sizeof digits, false);
        copyText(calling.m_e164.m_digits, digits);
        // The "+" the cleaning took off is told in the calling party's
        // numbering-plan field, which the SETUP reads as the plus mark.
        const bool plus = number.starts_with("+");
        setup.callingNumberPlusFlag() = plus ? 1 : 0;
        calling.m_e164.m_natureOfAddress = plus ? kNoaInternational : noaHint;
    }

    // The From user is read afresh because number may by now hold the asserted identity, while the
    // words "Unavailable" and "Anonymous" are looked for in the From header.
    const std::string fromUser = uriUser(from);
    uint8_t presentation = kPresentationAllowed;
    const char* why = "Calling party presentation is ALLOWED.";
    // The order of the tests decides: an unavailable caller gets 4 even if it also asked for
    // privacy, and an anonymous one with Privacy: id and an asserted identity gets 1 with the
    // privacy text as the traced reason.
    if (startsWithNoCase(fromUser, "Unavailable"))
    {
        presentation = kPresentationNotAvailable;
        why = "Calling party presentation is NOT Available due to From: <Unavailable@.";
    }
    else if (msg->pAssertIdExists() && privacyId)
    {
        presentation = kPresentationRestricted;
        why = "Calling party presentation is RESTRICTED due to Privacy: id.";
    }
    else if (startsWithNoCase(fromUser, "Anonymous"))
    {
        presentation = kPresentationRestricted;
        why = "Calling party presentation is RESTRICTED because From user part is Anonymous.";
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx.getTraceId(), "%s", why);
    setup.m_callingParty.m_presentationIndicator = presentation;
    // Screening is set to 0 whichever source supplied the number, so the SETUP does not claim that
    // the number was verified.
    setup.m_callingParty.m_screeningIndicator = 0;
    setParam(setup, UCE_MSGPARAM_CALLING_PARTY);
}

// A spam value is a decimal number; anything else is left out.
bool spamValue(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    // strtol reports overflow through errno alone and does not reset it on success, so a value
    // left by an earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "42" is accepted, "42x" fails because the end pointer stops
    // at the "x". The range is tested as well because long can be wider than the 32-bit field. On
    // failure the output is left as it was.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// The spam data of the SETUP: in the US mode the Spam-Score header, then the
// top Via's NENA-CallSuspicion; in the EU mode the top Via's spam parameter,
// then the Spam-Score header. The later accepted value wins.
void setupSpamScore(cUceSetup& setup, cSip* msg)
{
    const eE911Mode mode = sipCmnControl.getE911mode();
    // In the other modes the spam fields are left alone, including at an answering point
    // (E911_PSAP).
    if (mode != E911_ESRP_1 && mode != E911_ESRP_2)
        return;
    const std::string score = msg->spamScoreExists() ? msg->getSpamScoreValue() : std::string();
    const std::string sources[2] = {mode == E911_ESRP_2 ? score : msg->getTopViaSpam(),
                                    mode == E911_ESRP_2 ? msg->getTopViaNenaCallSuspicion() : score};
    // With a Spam-Score of 10 and a suspicion of 70 in the US mode, the second pass overwrites the
    // first and 70 is sent. If the suspicion were the word "high", it would be skipped and 10
    // would remain.
    for (const std::string& text : sources)
    {
        int32_t value = 0;
        if (!spamValue(text, value))
            continue;
        setup.m_ng911Data.m_spamScore = value;
        setParam(setup, UCE_MSGPARAM_EXT2_SPAM_SCORE);
    }
}

// A call-completion call, and the emergency call and incident ids that the
// engine must generate when the request does not carry them.
void setupCallInfoIds(cUceSetup& setup, cSip* msg, bool callInfoAdded, bool traced, uint32_t traceId)
{
    // callInfoAdded reports whether the Call-Info text really went into the SETUP. A header that
    // was left out for lack of room counts as absent here, so the engine is asked to generate ids
    // instead of looking for ones it did not receive.
    const eE911Mode mode = sipCmnControl.getE911mode();
    const bool emergencyNode = mode == E911_ESRP_1 || mode == E911_ESRP_2 || mode == E911_PSAP;
    const bool callInfo = callInfoAdded && msg->callInfoExists();
    if (!callInfo)
    {
        if (emergencyNode)
        {
            setParam(setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE);
            setParam(setup, UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE);
        }
        return;
    }
    const sCallInfoList_spi& list = msg->getParserInfo()->callInfo;
    // Just the first Call-Info entry is examined for this purpose, and it must not be null. The
    // mark is set in every mode, before the emergency-only part returns.
    if (list.items[0] != nullptr && list.items[0]->purpose == "CCS-Call")
    {
        setup.m_ccsCallMarker = 1;
        setParam(setup, UCE_MSGPARAM_EXT2_CCS_MARKER);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Setting CCS flag in Setup message");
    }
    if (!emergencyNode)
        return;
    int callId = -1;
    int incidentId = -1;
    // A reference to the array keeps its size in the type, which copyText needs to find the limit;
    // a plain pointer would not compile there.
    char (&id)[sizeof setup.m_ng911Data.m_emergencyCallId] = setup.m_ng911Data.m_emergencyCallId;
    if (mode == E911_PSAP)
    {
        // At an answering point the id may have either form. When the US lookup succeeds the EU
        // one is not run, so callId keeps the index of the entry that was found and can select the
        // list item below. The entry's raw value is copied here, while the ESRP modes copy its
        // URI.
        if (msg->callInfoUSCallIdExists(callId) || msg->callInfoEUCallIdExists(callId))
        {
            copyText(id, list.items[callId]->rawValue, sizeof id - 1);
            setParam(setup, UCE_MSGPARAM_EXT3_NG911_CALL);
        }
        else
            setParam(setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE);
        return;
    }
    const bool eu = mode == E911_ESRP_1;
    // Each ESRP mode accepts only its own form of the id: E911_ESRP_1 the EU one and E911_ESRP_2
    // the US one. A call id in the other form counts as missing and a new one is requested.
    if (eu ? msg->callInfoEUCallIdExists(callId) : msg->callInfoUSCallIdExists(callId))
        copyText(id, list.items[callId]->uri, sizeof id - 1);
    else
    {
        setParam(setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE);
        if (eu)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "EU mode: Setting Call-Info Call-ID flag in Setup message for generation by NG911 service");
    }
    if (!(eu ? msg->callInfoEUIncidentIdExists(incidentId) : msg->callInfoUSIncidentIdExists(incidentId)))
        setParam(setup, UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE);
}
}  // namespace

void cSipContext::populateSetupBearerCapability(cUceSetup& setup, cSip* msg)
{
    // Audio-only and video sessions carry the bitwise data.
    const cSdp* sdp = getSdpMsg();
    if (sdp == nullptr)
        return;
    const unsigned media = sdp->m_nwSideSdp.getMediaType();
    // Video qualifies together with other media, audio only when it stands alone: audio with video
    // passes by the video bit, audio with some third kind of media does not.
    if ((media & SDP_MEDIA_BIT_VIDEO) != 0 || media == SDP_MEDIA_BIT_AUDIO)
        setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
    // A null message is tolerated: the media part above works from the context's SDP, and without
    // a message there is just no call-type header to confirm security.
    const sipp_xbrandel_call_type* ct = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    // Both sides have to agree: the network-side SDP must be secure and the call-type header must
    // say so, otherwise the SETUP carries no secure mark.
    if (sdp->m_nwSideSdp.isSecureCall() && ct != nullptr && ct->stSecure != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "Setup:Secure RTP CALL!!!");
        setParam(setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
    }
}

// Returns 0 when the SETUP may go on, whether or not a pickup was found, and 11 when the call
// named by Replaces can no longer be picked up. sipFormUceSetupMsg returns a non-zero result to
// its own caller unchanged.
int cSipContext::populateSetupDirectedCpuCalls(cSip* msg, cUceSetup& setup)
{
    const bool traced = isCallTraced();
    const sipp_xbrandel_call_type* ct = sipCallTypeOf(msg);
    const bool dirPick = ct != nullptr && ct->dirPick != 0;
    // Replaces is parsed before it is asked for, since the decision below, the call id and the
    // early-only flag all depend on it.
    msg->parseReplaces();
    const bool replaces = msg->replacesExists();
    if (!dirPick && !(sipControl.m_selectiveTransfer && replaces))
        return 0;
    setParam(setup, UCE_MSGPARAM_EXT3_DIRECTED_PICKUP);
    setup.m_svcInitRequest.m_startService = 1;
    setup.m_svcInitRequest.m_startServiceId = kServiceDirectedPickup;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "CPUD: set UCE_SETUP CPUD flag");
    // A pickup request without Replaces still starts the service, but names no call; the
    // picked-call fields are then not filled here.
    if (!replaces)
        return 0;
    setParam(setup, UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO);
    const sReplaces_spi_t& header = msg->getParserInfo()->replaces;
    int rc = 0;
    const cSipContext* found = cSipShmData::findContextByCallId(header.callIdText, rc, false);
    if (found == nullptr)
    {
        // The call lives on the partner node: the INVITE handler asks for
        // its context before the SETUP goes.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "CPUD: initiate CTX INFO from partner uagate");
        m_ctxInfoWait = 1;
        return 0;
    }
    // Side of the picked-up call: 0 originating (or its third-party flip
    // side active), 1 terminating.
    auto pickedSide = [&]() {
        if (found->getUaType() == UA_SERVER || found->m_bits.m_3pccFlipSideActive != 0)
            setup.m_pickedCallSide = 0;
        else if (found->getUaType() == UA_CLIENT)
            setup.m_pickedCallSide = 1;
    };
    if (isCPUDMsg(msg))
    {
        // The state query takes a non-const context, hence the cast. A held call gives kind 2
        // unless the Replaces header says early-only, which by definition must not match an
        // established dialog; that combination ends in the branch that returns 11.
        const int state = getCpudSsnpState(const_cast<cSipContext*>(found));
        if (state == SSNP_HOLDING && header.earlyOnly == 0)
        {
            setup.m_pickedCallKind = 2;
            pickedSide();
        }
        else if (state == SSNP_EARLY)
        {
            // A call still in its early state is being offered to the picked-up party, so its side
            // is fixed at 1, the terminating one, without asking the context.
            setup.m_pickedCallKind = 0;
            setup.m_pickedCallSide = 1;
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "CPUD: No longer in valid state for CPUD.  Send 486");
            return 11;
        }
    }
    else
        setup.m_pickedCallKind = 0;
    // Selective transfer is told by the missing pickup mark and overwrites the kind set above: a
    // call that got kind 0 by then leaves with kind 2 and with the side read from the context.
    if (!dirPick)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "CPUD: XbrandelDIRpick is not set!  This is Selective Call Transfer.");
        setup.m_pickedCallKind = 2;
        pickedSide();
        setup.m_setupOptionBits |= kBitwiseSelectiveTransfer;
        setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
        if (sipTopContactIsFocus(msg) && sipControl.m_selectiveTransfer)
        {
            setup.m_external_conference = 1;
            copyText(setup.m_focusContact, msg->getTopContactUser(), 127);
            setup.m_isFocus = 1;
            setParam(setup, UCE_MSGPARAM_EXT2_FOCUS);
        }
    }
    // The context is copied byte by byte between two separately declared types, so the build must
    // stop if one of them changes its size.
    static_assert(sizeof setup.m_pickedCallContext == sizeof found->m_destContext);
    std::memcpy(&setup.m_pickedCallContext, &found->m_destContext, sizeof setup.m_pickedCallContext);
    copyText(setup.m_pickedCallReference, found->m_uceAlias);
    return 0;
}

void cSipContext::setupEsrpCallerUri(cUceSetup& setup, cSip* msg, const cSipDialogBase* dialog)
{
    const bool traced = isCallTraced();
    std::string uri;
    // The asserted identity is chosen for trunk legs and for endpoints with privacy support 1 or
    // 3. Once chosen it is final: if it cannot be read, the URI is left out and the dialog's
    // remote URI is not tried instead.
    const bool fromPai = msg->pAssertIdExists() &&
                         (getApplKind() == SIP_APPL_NETELEM || m_epPrivacySupport == 1 || m_epPrivacySupport == 3);
    if (fromPai)
    {
        if (msg->getSipPAssertedIdRawData(uri) <= 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) PAI header not retrieved!", m_callId);
            uri.clear();
        }
        // Takes the text between the first '<' and the next '>', which drops a display name and
        // header parameters. If one of the brackets is missing the text is used as it stands.
        const std::size_t open = uri.find('<');
        const std::size_t close = open == std::string::npos ? std::string::npos : uri.find('>', open + 1);
        if (close != std::string::npos)
            uri = uri.substr(open + 1, close - open - 1);
    }
    else if (dialog != nullptr)
        uri = dialog->getRemoteUri();
    if (uri.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "%s",
                       fromPai ? "URI of PAI header not written to UCE setup" : "URI of From header not written to UCE setup");
        return;
    }
    copyText(setup.m_ng911Data.m_callerUri, uri, sizeof setup.m_ng911Data.m_callerUri - 1);
    setParam(setup, UCE_MSGPARAM_EXT2_ESRP_CALLER_URI);
}

// Fills the SETUP from the INVITE and returns 0 when it is ready, 1 when it must not be sent, or
// the code of the pickup step. Single facts come first, then the parties, the tunnelled items, the
// application's additions, the session description and finally the emergency data under the size
// budget. Most failed items are traced and left out; a refused GRUU, session description or
// pass-through group stops the SETUP.
int cSipContext::sipFormUceSetupMsg(cEventData& data)
{
    cUceSetup* setup = data.getUceSetup();
    assert(setup != nullptr && "mp_uce_msg->m_messageId == UCE_MSGTYPE_SETUP");
    const bool traced = isCallTraced();
    // The area must be initialised before the first addData; the steps below append to it in turn
    // and hand m_pduLength along as the running length.
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    cSip* msg = data.m_sip;
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) pSipObj == NULL", "sipFormUceSetupMsg");
        return 1;
    }
    cSipParserInfo* pi = msg->getParserInfo();
    // A scheme of 0 means that the request line has not been parsed yet. The GRUU, the called
    // party and the emergency steps read the request URI, so it is parsed now; a response has no
    // request line.
    if (pi->requestUri.scheme == 0 && !msg->isResponse())
        msg->parseRequestLine();
    // Null stands for a missing or unreadable call-type header, so each use of ct below tests the
    // pointer first.
    const sipp_xbrandel_call_type* ct = sipCallTypeOf(msg);
    const XLA::XlaEpInfoReplyMsg* ep = data.m_epInfo;

    // The register of nested areas is this thread's and empty between SETUPs.
    struct sEmptyRegister
    {
        ~sEmptyRegister() { pduInfoMap().clear(); }
    } emptyOnExit;
    // Register entries hold bare pointers to texts and areas, so leftovers of an earlier SETUP on
    // this thread could point at objects that are gone. It is emptied here and, through the
    // destructor above, on each way out, the early error returns included.
    pduInfoMap().clear();

    if (ct != nullptr && (ct->dssCall != 0 || ct->dssRedirect != 0))
    {
        if (ct->dssCall != 0)
            setup->m_svcCallType |= kSvcCallTypeDssCall;
        if (ct->dssRedirect != 0)
            setup->m_svcCallType |= kSvcCallTypeDssRedirect;
        setParam(*setup, UCE_MSGPARAM_EXT2_SVC_CALL_TYPE);
    }
    std::string value;
    // The header in the INVITE is only the condition; the text that goes out is the one the
    // context keeps in m_traceIdHdr, and both have to be present.
    if (rawHeader(msg, "X-Brandel-Trace-ID", value) && m_traceIdHdr[0] != '\0')
    {
        copyText(setup->m_traceIdentifier, m_traceIdHdr, 64);
        setParam(*setup, UCE_MSGPARAM_EXT3_TRACE_ID);
    }
    if (const std::string& gruu = msg->getRequestUriGruu(); !gruu.empty())
    {
        // A request-URI GRUU the engine cannot take would route the call
        // elsewhere: such a SETUP is not sent.
        if (populateGruuInUceMsg(setup->m_ng911Gruu, gruu) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Populate GRUU in UceSetup failed");
            return 1;
        }
        setParam(*setup, UCE_MSGPARAM_EXT3_GRUU);
        setup->m_svcInitRequest.m_startService = 1;
        setup->m_svcInitRequest.m_startServiceId = kServiceGruu;
    }
    // A call back from the emergency answering point in ESRP mode.
    if (msg->resourcePriorityExists() && sipCmnControl.isESRPmodeEnabled() && msg->isPsapCallBack())
    {
        // The mark in the context stays for the rest of the call, while the service id replaces a
        // GRUU service that was asked for just above.
        m_bits.m_psapCallBack = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Set psapCallBack=%d", m_bits.m_psapCallBack);
        setup->m_svcInitRequest.m_startService = 1;
        setup->m_svcInitRequest.m_startServiceId = kServicePsapCallBack;
    }
    // Auto-answer: the Alert-Info's info parameter, with its delay.
    if (msg->parseAlertInfo() == 0 && pi->alertInfo.present != 0 &&
        sipparts::text(pi->alertInfo.object.info) == "alert-autoanswer")
    {
        setup->m_3pccIndicator |= kIndicatorAutoAnswer;
        setup->m_autoAnswerDelay = pi->alertInfo.object.delay;
    }

    setup->m_callSide = UCE_CALL_SIDE_A;
    setup->m_legKindMark = 0;
    setParam(*setup, UCE_MSGPARAM_SM_TYPE);
    setParam(*setup, UCE_MSGPARAM_LEG_KIND_MARK);
    setup->m_smType = 1;
    setup->m_dialogTransport = m_transport;

    // External public by the call-type header or by the endpoint's
    // public off-net attribute the context took over.
    if ((ct != nullptr && ct->orgNwidExternalPublic != 0) || m_bits.m_xlaEpAttrPublicOffNetTraffic != 0)
    {
        // The class-mark word collects several marks, so the bit is ORed in; the public display
        // step below may set the same bit again without harm.
        setup->m_classMarks.classmarks |= kClassMarkExternalPublic;
        setParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "UCE Setup: Setting call to EXTERNAL.");
    }
    if (ct != nullptr && ct->hotlineRetry != 0)
    {
        setup->m_hotlineRetry = 1;
        setParam(*setup, UCE_MSGPARAM_HOTLINE_RETRY);
    }
    if (!sipCmnControl.isESRPmodeEnabled() && msg->isXVamexHostIpListExists())
    {
        copyText(setup->m_hostIpList, msg->getXVamexHostIpList(), 255);
        setParam(*setup, UCE_MSGPARAM_HOST_IP_LIST);
    }

    // The associated endpoint: the registered contact's, else the endpoint
    // itself (none for a mobile client's contact).
    const int32_t epId =
        ep != nullptr && (ep->m_accountAuth == kEndpointSubscriber || ep->m_accountAuth == kEndpointAccount)
            ? ep->m_epId
            : 0;
    // Suppose the endpoint is 12. A contact registered with associated endpoint 40 gives 40; one
    // without, but marked as a mobile client, gives 0; a plain contact or no registration leaves
    // 12. The association is tested first, so a mobile client that has one still uses it.
    int32_t associated = epId;
    cSipContact registered;
    const bool haveContact = ep != nullptr && findTopContactRegistration(msg, ep->m_epId, registered, isCallTraced());
    // The contact's attributes are handed over here, ahead of the later step that copies
    // m_rPriority into the SETUP; without a registration they count as 0.
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::updateResourcePrioritySubType(this, haveContact ? registered.m_contactAttr : 0);
    if (haveContact && registered.m_assocEpId != 0)
        associated = registered.m_assocEpId;
    else if (haveContact && (registered.m_contactAttr & XLA::XLA_CONTACT_ATTR_MOBILE_CLIENT) != 0)
        associated = 0;
    setup->m_associatedEpid = associated;
    setParam(*setup, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);

    // The public display: a subscriber whose endpoint asks for it shows its
    // P-Preferred-Identity.
    if (ep != nullptr && ep->m_accountAuth == kEndpointSubscriber &&
        (ep->m_attributes4 & SIP_EP_ATTR4_PPI_PUBLIC_DISPLAY) != 0 && msg->pPreferredIdExists())
    {
        // The class mark and the display's presence bit are set only after the display was really
        // filled, so a failed conversion does not announce an empty one.
        if (cSipDisplay::setCisDisplayInfoFromPPI(msg, &setup->m_publicDisplayInfo) == 0)
        {
            setup->m_classMarks.classmarks |= kClassMarkExternalPublic;
            setParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK);
            setParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
        }
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Failed TO Set Display Info fr P-Preferred-Identity");
    }
    calledParty(*this, msg, *setup);
    // The dialog of the event comes first and the application's dialog is the fallback; it
    // receives the location domain that the ANSWER will later need.
    callingParty(*this, msg, *setup, ep, data.m_sipMsg, data.m_dialog != nullptr ? data.m_dialog : getApplicationDialog());
    populateSetupBearerCapability(*setup, msg);
    if (ct != nullptr && ct->collectCall != 0)
    {
        setup->m_setupOptionBits |= kBitwiseCollectCall;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "X-Brandel-Call-Type indicates Collect Call");
    }
    // A trunk passes the call's diversions on: the original called party,
    // the redirecting party and the redirection data of its Diversion
    // headers. Any other leg starts without redirections.
    setup->m_redirectingInfo = {};
    if (msg->diversionExists() && getApplKind() == SIP_APPL_NETELEM)
    {
        if (sipUpdateUceDiversionHeader(msg, *setup) == 0)
            setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:ERROR: Failed to construct Diversion header.");
    }
    sipHandleTunneledMime(data.m_tunnelBody, data.m_tunnelBodySize, msg, &setup->m_pduInfo, setup->m_pduLength);
    // QSIG legs carry neither location data nor the JSON object, so both are skipped for them.
    if (getApplKind() != SIP_APPL_QSIG)
    {
        processGeoLocationDataFromInviteMethod(*setup, &setup->m_ng911Data, msg, data.m_sipMsg, &setup->m_pduInfo);
        // The collaboration connector's JSON object goes to the engine only
        // from a contact that supports it.
        if (data.m_dialog != nullptr && data.m_dialog->flag(DLG_MORVEL_SUPPORT))
        {
            if (populateJSONInUcePdu(&setup->m_pduInfo, setup->m_pduLength) == 0)
            {
                setParam(*setup, UCE_MSGPARAM_JSON_OBJECT);
                setup->m_jsonInPdu = 1;
                // The length is taken again from the area after the object went in, so that the
                // steps behind it and the size budget count from the true end.
                setup->m_pduLength = setup->m_pduInfo.length();
            }
        }
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipFormUceSetupMsg: Dialog not Morvel tolerant!");
    }
    // Headers the parser has no token for travel as one text.
    sipAddPduUnknownHeaders(setup->m_pduInfo, setup->m_pduLength, msg, traced, m_traceId);

    writeTransParamPDU(&setup->m_pduInfo, msg, setup->m_pduLength);
    // The bit is set or cleared explicitly, so the result reflects this side's UPDATE support no
    // matter what the message contained beforehand.
    if (m_updateSupported.updateAllowedThisSide != 0)
        setParam(*setup, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED);
    else
        setup->m_existingMsgParametersExt &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED);

    // addData copies bytes from an address, so the index is first placed in a variable of fixed
    // width; the reader of the item then finds exactly four bytes.
    const int32_t index = m_index;
    int rc = setup->m_pduInfo.addData(&index, sizeof index, cUcePduInfo::PDU_CONTEXT_INDEX, setup->m_pduLength);
    if (rc != PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Cannot add CONTEXT-INDEX into PDU (%d).", rc);
    // The item is added with 0 as well as with 1, so a reader can tell a caller that is not aware
    // of recording from a SETUP that says nothing about it.
    const int32_t recordAware = isRecordAwareInSupported(msg) ? 1 : 0;
    rc = setup->m_pduInfo.addData(&recordAware, sizeof recordAware, cUcePduInfo::PDU_RECORD_AWARE,
                                  setup->m_pduLength);
    if (rc != PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Cannot add Recording Session Indication into PDU (%d).",
                       rc);

    if (pi->maxForwards.present != 0)
    {
        // This node counts as one hop: a Max-Forwards of 70 is sent on as 69.
        setup->m_hopCounter = pi->maxForwards.value - 1;
        setParam(*setup, UCE_MSGPARAM_HOP_COUNTER);
    }
    if (ep != nullptr)
    {
        setup->m_origEndpointKind = ep->m_accountAuth;
        // The engine authorises an endpoint's call by this subscriber index.
        setup->m_endpointProfileId = ep->m_subscriberIndex;
        setup->m_ingressEpid = ep->m_epId;
        setParam(*setup, UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT);
    }
    // The caller may leave out the flag. The field then keeps its value, while the presence bit
    // below is set in either case.
    if (data.m_replaces != nullptr)
        setup->m_replacesSupported = (*data.m_replaces != 0) ? 1 : 0;
    setParam(*setup, UCE_MSGPARAM_EXT1_REPLACES_SUPPORTED);

    if (ct != nullptr && ct->recording != 0)
    {
        setup->m_setupOptionBits |= kBitwiseLocalRecording;
        setParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
        // The mark must be set before the search below: findTheCallToBeRecoreded skips calls that
        // bear it, and once set here a later recording leg will not pick this one as the call to
        // record.
        m_bits.m_recordedCall = 1;
        // The call of the same endpoint the recording is for: the engine
        // joins the recorder to it.
        if (const cSipContext* recorded = findTheCallToBeRecoreded(); recorded != nullptr)
        {
            setParam(*setup, UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO);
            setup->m_svcInitRequest.m_startService = 1;
            setup->m_svcInitRequest.m_startServiceId = kServiceLocalRecording;
            static_assert(sizeof setup->m_pickedCallContext == sizeof recorded->m_destContext);
            // These picked-call fields are shared with the directed pickup. That step runs later,
            // so a pickup with a known call would overwrite what is written here.
            std::memcpy(&setup->m_pickedCallContext, &recorded->m_destContext, sizeof setup->m_pickedCallContext);
            copyText(setup->m_pickedCallReference, recorded->m_uceAlias);
            setup->m_pickedCallKind = kPickedCallLocalRecording;
            setup->m_pickedCallSide =
                recorded->getUaType() == UA_SERVER || recorded->m_bits.m_3pccFlipSideActive != 0 ? 0 : 1;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Call to be recorded: callId=%s, side=%d",
                           "sipFormUceSetupMsg", recorded->getCallId(), setup->m_pickedCallSide);
        }
    }
    // The precedence the INVITE's Resource-Priority gave the call.
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::addResourcePriorityDatatoUCEMessage(m_rPriority, setup->m_precedenceData,
                                                           setup->m_existingMsgParameters);

    if (sipControl.m_supportUserToUserHeader && msg->userToUserExists())
    {
        // The size is tested before it is narrowed to 16 bits; a longer text would otherwise wrap
        // to a small length and be sent cut without an error. If it does not fit, it is traced and
        // the SETUP goes on without it.
        const std::string uui = msg->getUserToUserRawHeader();
        rc = uui.size() <= cUcePduInfo::kCapacity
                 ? setup->m_pduInfo.addData(uui.data(), static_cast<uint16_t>(uui.size()),
                                            cUcePduInfo::PDU_USER_TO_USER, setup->m_pduLength)
                 : PDU_NO_SPACE;
        if (rc != PDU_OK)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Cannot add User-to-User into PDU (%d).", rc);
    }
    if (msg->reasonExists() && m_bits.m_xlaEpAttrPassReasonHdr != 0 &&
        sipAddPduReasonHdrInfo(&setup->m_pduInfo, setup->m_pduLength, msg) != 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: Unable to add Reason Header to PDU");

    // This area is declared at function level because the loop over the register reads nested
    // areas through pointers much further down; in an inner block it would be gone by then.
    cUcePduInfo transparent;
    transparent.init();
    std::string historyIndex;
    sipAddPduTransparentHdrInfo(transparent, setup->m_pduLength, msg, historyIndex);
    // The emergency service reads the largest History-Info index from its
    // own field, whether or not the headers themselves fit the SETUP.
    if (sipCmnControl.isESRPmodeEnabled() && !historyIndex.empty())
        copyText(setup->m_ng911Data.m_historyIndex, historyIndex, 9);

    // Conference focus and the caller's endpoint identifier.
    if (sipTopContactIsFocus(msg) && (sipCmnControl.getAsSipAppliance() || sipControl.m_selectiveTransfer))
    {
        // The same focus data can be written again by the pickup step for a selective transfer;
        // both take them from the top Contact and limit the user to 127 characters.
        setup->m_external_conference = 1;
        copyText(setup->m_focusContact, msg->getTopContactUser(), 127);
        setup->m_isFocus = 1;
        setParam(*setup, UCE_MSGPARAM_EXT2_FOCUS);
    }
    // The identifier comes from the From URI and at most 8 of its characters are sent; without one
    // the presence bit stays unset.
    const std::string_view epid = spanText(pi->from.uri, pi->from.uri.offsets.eplid);
    if (!epid.empty())
    {
        copyText(setup->m_epidFromContactHeader, epid, 8);
        setParam(*setup, UCE_MSGPARAM_EXT3_EPID_PRESENT);
    }

    // What the application adds for its kind of leg (a failure leaves the
    // SETUP as built so far); the endpoint may exempt the call from the
    // long-call audit. The steps after it (session description, the
    // do-not-forward mark, the emergency data) write over what they own.
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl == nullptr)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "can't get the application pionter!");
    else
    {
        XLA::XlaEpInfoReplyMsg none;
        // The application's builder wants a writable reply even when no endpoint was found, so a
        // default-constructed one takes its place. The cast removes the const of the event's
        // reply, which means that the builder works on the caller's own object.
        XLA::XlaEpInfoReplyMsg& reply = ep != nullptr ? const_cast<XLA::XlaEpInfoReplyMsg&>(*ep) : none;
        appl->populateXBrandelCallType(setup->m_existingMsgParametersExt2, msg, this);
        if (appl->buildUceSetupMsg(*setup, reply, msg, &setup->m_pduInfo) == 1)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "sipFormUceSetupMsg: buildUceSetupMsg returned failure");
        // The exemption is recorded in three places because each is read at another time: the
        // SETUP now, the application by itself, and the context when sipFormUceAnsMsg builds the
        // ANSWER.
        if (ep != nullptr && (ep->m_attributes2 & kEpAttr2NoLongCallAudit) != 0)
        {
            setParam(*setup, UCE_MSGPARAM_NO_LONG_CALL_AUDIT);
            appl->m_noLongCallAudit = true;
            m_bits.m_noLongCallAudit = 1;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "(%s) Setting of NoLongCallAudit = true in context, application and UCE setup", m_callId);
        }
    }

    // The message keeps the session description as a raw area that is viewed as a negotiator. The
    // pointer stays null if the context has no SDP, which also switches off the negotiated mark
    // below.
    cSdpNegotiator* sdp = getSdpMsg() != nullptr ? reinterpret_cast<cSdpNegotiator*>(&setup->m_sdpNegotiator) : nullptr;
    if (sdp != nullptr && updateSdpInUceMsg(*sdp, msg, setup) != 0)
        return 1;
    // Without the INVITE's session description the SETUP carries the empty
    // one: a zeroed area would read as parsed media data.
    if (getSdpMsg() == nullptr || !getSdpMsg()->m_nwSideSdp.isSdpPresent())
        reinterpret_cast<cSdpNegotiator*>(&setup->m_sdpNegotiator)->clear();
    // The negotiated mark needs both a description in the context and a non-zero SDP state; it is
    // set after the description was copied, so a failed copy has already returned.
    if (sdp != nullptr && m_bits.m_sdpState != 0)
        setup->m_3pccIndicator |= kIndicatorNegotiatedSdp;
    // Without SDP the bandwidth manager learns the session from the ids.
    if (sipControl.m_resourceMgmtEnabled &&
        !reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator)->isSdpPresent())
        sipAddRmSessionAndVersionId(*setup, *msg);

    // value is reused from the trace header, but rawHeader assigns it anew before it is compared.
    // The texts must match exactly; other values of the header leave the call forwardable.
    if (rawHeader(msg, "X-Brandel", value) &&
        (value == "Handled Destination Only" || value == "Handled Source and Destination"))
    {
        setup->m_bDoNotForward = 1;
        setParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD);
    }

    // Written a second time because the application's builder has had the message in between;
    // whatever it stored, the SETUP leaves with SM type 1.
    setParam(*setup, UCE_MSGPARAM_SM_TYPE);
    setup->m_smType = 1;
    if (const int pickup = populateSetupDirectedCpuCalls(msg, *setup); pickup != 0)
        return pickup;

    if (sipCmnControl.isESRPmodeEnabled())
        setupEsrpCallerUri(*setup, msg, data.m_dialog);

    // The emergency body parts (call data and alerting messages) of the
    // request, gathered in an area of their own.
    cUcePduInfo emergencyArea;
    emergencyArea.init();
    // The bodies are gathered before the register is walked, because the Call-Info entry needs
    // their length for its budget test and is sent together with them.
    const bool emergencyBodies = sipAddNG911DataToPdu(emergencyArea, setup->m_pduLength, msg, data.m_sipMsg);
    const uint32_t emergencyLength = emergencyBodies ? groupLength(emergencyArea) : 0;
    if (!emergencyBodies)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "No ECD info");

    // Has to run before the loop below, which works through whatever the register holds at that
    // point.
    sipAddPassThroughHeadersForNG911(msg);
    // The pass-through texts travel as one group item; the next hop's
    // builders read them from there.
    cUcePduInfo passThrough;
    passThrough.init();
    bool callInfoAdded = false;
    bool nestPassThrough = false;
    // Entries of the register, in their fixed order, within the budget: the
    // pass-through texts, and the nested transparent-header area.
    for (const auto& [token, entry] : pduInfoMap())
    {
        // The type of an entry tells what its untyped pointer refers to: this one type points at a
        // whole area, the others at a std::string. An entry registered under the wrong type would
        // be read as the wrong object.
        if (entry.m_type != cUcePduInfo::eTLV_T_SIP_XISCCCOFID)
        {
            const auto* text = static_cast<const std::string*>(entry.m_data);
            if (entry.m_type == cUcePduInfo::eTLV_T_SIP_CallInfo)
            {
                // Call-Info goes together with the emergency bodies it refers
                // to, or not at all.
                const uint32_t need = cUcePduInfo::kItemHeaderSize + static_cast<uint32_t>(text->size()) +
                                      emergencyLength;
                // The limit itself is already too much: with 15000 bytes in the SETUP a need of
                // 359 still fits, while 360 reaches 15360 and the Call-Info is dropped together
                // with its bodies.
                if (setupWireSize(*setup) + need >= kSetupSizeBudget)
                {
                    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                                   "Discard current PDU. Current PDU buffer  size(%d)                             |Current  setup msgSize (%d)",
                                   static_cast<int>(need), static_cast<int>(setupWireSize(*setup)));
                    continue;
                }
                if (emergencyBodies)
                {
                    // The bodies go straight into the SETUP as one group item, without the area's
                    // own control header, hence the offset and the shorter length. If that fails,
                    // the continue also leaves out the Call-Info, which would refer to bodies that
                    // are not there.
                    rc = setup->m_pduInfo.addData(emergencyArea.m_data + cUcePduInfo::kHeaderSize,
                                                  static_cast<uint16_t>(emergencyLength),
                                                  cUcePduInfo::PDU_NG911_BODY_PARTS, setup->m_pduLength);
                    if (rc != PDU_OK)
                    {
                        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                                       "sipAddNG911DataToPdu: Could not add into PDU                             [%d] innerPduLen[%d]", rc,
                                       static_cast<int>(emergencyLength));
                        continue;
                    }
                }
            }
            // The text is collected in the separate pass-through area and not in the SETUP, so
            // m_pduLength does not grow here; the group is added in one piece after the loop.
            const bool added = passThrough.addPduItem(static_cast<uint16_t>(entry.m_type), text->data(),
                                                      static_cast<uint32_t>(text->size())) == PDU_OK;
            if (!added)
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Could not add %s into UCE Setup PDU object",
                               token.c_str());
            else if (entry.m_type == cUcePduInfo::eTLV_T_SIP_CallInfo)
                callInfoAdded = true;
            // The GRUUs travel only together with one of the other texts.
            if (added && entry.m_type != cUcePduInfo::eTLV_T_SIP_RURI_GRUU &&
                entry.m_type != cUcePduInfo::eTLV_T_SIP_CONTACT_GRUU)
                nestPassThrough = true;
            continue;
        }
        const auto* area = static_cast<const cUcePduInfo*>(entry.m_data);
        const uint32_t areaLength = area->length();
        // The budget is tested anew for this area, with whatever the entries before it have added.
        // Unlike the group items it is nested complete with its header, so its full length counts.
        if (setupWireSize(*setup) + areaLength >= kSetupSizeBudget)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "Discard current PDU. Current PDU buffer                                      size|Current  setup msgSize (%d)",
                           static_cast<int>(setupWireSize(*setup)));
            continue;
        }
        rc = setup->m_pduInfo.addData(area->m_data, static_cast<uint16_t>(areaLength),
                                      cUcePduInfo::PDU_SETUP_TRANSPARENT_HEADERS, setup->m_pduLength);
        if (rc != PDU_OK)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Could not add transparent into UCE Setup                                  PDU object retval=%d",
                           rc);
    }
    // A pass-through area that holds nothing but GRUUs, or nothing at all, is not sent. When it is
    // sent, its failure ends the SETUP, whereas a failed transparent-header area is only traced.
    if (nestPassThrough)
    {
        rc = setup->m_pduInfo.addData(passThrough.m_data + cUcePduInfo::kHeaderSize,
                                      static_cast<uint16_t>(groupLength(passThrough)),
                                      cUcePduInfo::eTLV_T_SIP_GeoLocation, setup->m_pduLength);
        if (rc != PDU_OK)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "Could not add eTLV_T_SIP_GeoLocation into Outer                     PDU object retval=%d", rc);
            return 1;
        }
    }

    // This must follow the loop, because only then is it known whether the Call-Info found room.
    setupCallInfoIds(*setup, msg, callInfoAdded, traced, m_traceId);
    setupSpamScore(*setup, msg);

    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "(%s) EndPoint ID [%d]  Called Party [%s]  NOA= [%d]  Calling Party [%s]  NOA= [%d]",
                   "sipFormUceSetupMsg", epId,
                   setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164 ? setup->m_calledParty.m_e164.m_digits
                                                                               : setup->m_calledParty.m_url.m_user,
                   setup->m_calledParty.m_e164.m_natureOfAddress,
                   setup->m_callingParty.m_address.m_addressType == UCE_ADDRESS_TYPE_E164
                       ? setup->m_callingParty.m_address.m_e164.m_digits
                       : setup->m_callingParty.m_address.m_url.m_user,
                   setup->m_callingParty.m_address.m_e164.m_natureOfAddress);
    if (hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY))
    {
        // The directory number is a view that need not be terminated, so the trace prints it with
        // an explicit length.
        const std::string_view original = setup->m_origCalledParty.cisNumInfo.displayNumber.getDn();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Original Called Party [%.*s]", "sipFormUceSetupMsg",
                       static_cast<int>(original.size()), original.data());
    }
    if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY))
    {
        const std::string_view redirecting = setup->m_redirectingParty.cisNumInfo.displayNumber.getDn();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Redirecting Number [%.*s]", "sipFormUceSetupMsg",
                       static_cast<int>(redirecting.size()), redirecting.data());
    }
    // strnlen stops at the end of the field, so digits that fill it without a terminator are still
    // traced correctly.
    if ((setup->m_cdnElement.m_indication & UCE_CDN_INDICATION_PRESENT) != 0)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Called Directory Number [%.*s]", "sipFormUceSetupMsg",
                       static_cast<int>(::strnlen(setup->m_cdnElement.m_number.m_digits,
                                                  sizeof setup->m_cdnElement.m_number.m_digits)),
                       setup->m_cdnElement.m_number.m_digits);
    return 0;
}

// ---- emergency-call location data of the SETUP ----

namespace
{
// How the caller's location is given: as a document in the request, as a reference to fetch, or by
// the calling number when the request brings neither. processGeoLocationDataFromInviteMethod picks
// one of them.
constexpr int32_t kLocationByValue = 1;
constexpr int32_t kLocationByReference = 2;
constexpr int32_t kLocationByNumber = 3;
constexpr int32_t kServiceNg911 = 139;
// Bit of m_setupOptionBits that tells the engine that the URN field holds a rebuilt request URI
// and not a service URN.
constexpr uint32_t kBitwiseRequestUriWritten = 1u << 23;

bool supportsOption(cSip* msg, const char* tag)
{
    // A message without a Supported header supports nothing, so the option iterator is not started
    // for it.
    if (!msg->supportedExists())
        return false;
    bool found = false;
    for (msg->supported_iter_begin(); msg->supported_iter_not_done();)
        found = found || msg->supported_iter_get_optionTxt() == tag;
    return found;
}

// The Geolocation value without its angle brackets.
std::string locationReference(cSip* msg)
{
    // The two brackets are removed independently, the closing one first, and the empty tests guard
    // back() and front(). A message without the header gives an empty reference if getGeolocation
    // does.
    std::string ref = msg->getGeolocation();
    if (!ref.empty() && ref.back() == '>')
        ref.pop_back();
    if (!ref.empty() && ref.front() == '<')
        ref.erase(0, 1);
    return ref;
}

// The first Route value as a bare URI: up to the first ';' or '>' after
// its '<' (or from its start), without the '<'.
std::string firstRoute(cSip* msg)
{
    std::string value;
    if (!rawHeader(msg, "Route", value))
        return value;
    // Just the first entry of a comma-separated list is kept; with no comma the whole value stays.
    value = value.substr(0, value.find(','));
    const std::size_t open = value.find('<');
    const std::size_t from = open == std::string::npos ? 0 : open;
    // The search starts at the bracket and ends at the first parameter or closing bracket. An
    // entry that holds sip:proxy with an lr parameter therefore gives sip:proxy, and with neither
    // character present npos keeps the rest of the text.
    const std::size_t end = value.find_first_of(";>", from);
    value = value.substr(0, end);
    if (!value.empty() && value.front() == '<')
        value.erase(0, 1);
    return value;
}
}  // namespace

// Rebuilds a short request URI from scheme, user and host and stores it in the URN field for
// requests that are not addressed to a URN. Port and parameters are left out. Other schemes
// produce no text, and then neither the field nor the option bit is touched.
void updateRequestUriInSetup(sNG911Data* data, cUceSetup& setup, cSip* msg)
{
    if (data == nullptr || msg == nullptr || msg->getParserInfo() == nullptr)
        return;
    const sGenericUri_spi& ruri = msg->getParserInfo()->requestUri;
    std::string text;
    if (ruri.scheme == SIP_TOKEN_TEL)
        text = "tel:" + std::string(spanText(ruri, ruri.offsets.user));
    else if (ruri.scheme == SIP_TOKEN_SIP || ruri.scheme == SIP_TOKEN_SIPS)
    {
        const std::string user(spanText(ruri, ruri.offsets.user));
        const std::string host(spanText(ruri, ruri.offsets.host));
        // The "@" is written only with a user: user "alice" at host "proxy" gives
        // "sip:alice@proxy", and without a user the result is "sip:proxy".
        text = std::string(ruri.scheme == SIP_TOKEN_SIPS ? "sips:" : "sip:") + (user.empty() ? host : user + "@" + host);
    }
    if (text.empty())
        return;
    setup.m_setupOptionBits |= kBitwiseRequestUriWritten;
    setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
    copyText(data->m_urn, text);
}

// Returns 0 when the GRUU was stored and 1 when it is not valid; in the second case the field is
// left alone. Setting the presence bit and the service is up to the caller, which also decides how
// serious a refusal is: the SETUP is given up, the ANSWER goes on.
int cSipContext::populateGruuInUceMsg(sNG911GruuData& gruu, const std::string& text)
{
    if (!validateGruu(text))
        return 1;
    copyText(gruu.m_gruu, text, sizeof gruu.m_gruu - 1);
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "populateGruuInUceMsg: GRUU [%s] set in UceMsg",
                   gruu.m_gruu);
    return 0;
}

// Returns 1 when the location document was added and 0 otherwise, the reverse of
// populateGruuInUceMsg. Besides the message it updates the context, so the location is still known
// after the message is gone. The caller sets the presence bits from the result.
int cSipContext::populateGeolocationInfoInUceMsg(sNG911Data* data, cSip* msg, const char* body, cUcePduInfo* pdu,
                                                 uint32_t& runLength, bool fromInvite)
{
    const bool traced = isCallTraced();
    if (data == nullptr || msg == nullptr || body == nullptr || pdu == nullptr || body[0] == '\0')
        return 0;
    // addData takes a 16-bit length, so the body is limited to 65535 bytes before the cast;
    // without the limit a longer one would wrap to a small length.
    const std::size_t length = std::min<std::size_t>(std::strlen(body), 0xFFFF);
    const int rc = pdu->addData(body, static_cast<uint16_t>(length), cUcePduInfo::PDU_PIDF_LO_BODY, runLength);
    if (rc != PDU_OK)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "populateGeolocation: failed to add the PIDF-LO xml body to Uce PDU. TLV Error code= %d", rc);
        return 0;
    }
    if (getOptInfo() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Create New tOptInfo");
        createOptInfo();
        getOptInfo()->m_pidfLoBody.assign(body, length);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "INFO: pidfLoBody is on heap at [%p]",
                       static_cast<const void*>(getOptInfo()->m_pidfLoBody.data()));
    }
    m_pidfLoBody = 1;
    // Reference and routing are taken from an INVITE only. sipFormUceAnsMsg passes false, so an
    // answer adds the document but leaves the stored reference and routing as they are.
    if (fromInvite && msg->isGeolocationHdrExists())
    {
        copyText(data->m_ref, locationReference(msg));
        data->m_routing = msg->isGeolocationRoutingYes() ? 1 : 0;
        copyText(m_geolocRef, data->m_ref);
        m_geolocRouting = data->m_routing;
    }
    return 1;
}

// Returns 0 when there is nothing to work on and 1 once the request was examined; the 1 does not
// say that a location was found. The location kind follows a fixed precedence: reference, then
// document, then number for a URN request.
int cSipContext::processGeoLocationDataFromInviteMethod(cUceSetup& setup, sNG911Data* data, cSip* msg,
                                                        sip_msg_struct_t* rec, cUcePduInfo* pdu)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr || data == nullptr)
        return 0;
    const bool traced = isCallTraced();
    const sGenericUri_spi& ruri = msg->getParserInfo()->requestUri;
    const bool urn = ruri.scheme == SIP_TOKEN_URN;
    // Either option tag is enough; the kind of reference is not told apart any further.
    const bool byReference = supportsOption(msg, "geolocation-sip") || supportsOption(msg, "geolocation-http");
    const char* pidfLo = rec != nullptr ? rec->pLocationObjBody : nullptr;
    const bool geolocation = msg->isGeolocationHdrExists();
    const bool routing = msg->isGeolocationRoutingYes();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "NG911: urn=%d, geolocation option=%d, PIDF-LO=%d, Geolocation=%d, Geolocation-Routing yes=%d",
                   urn ? 1 : 0, byReference ? 1 : 0, pidfLo != nullptr ? 1 : 0, geolocation ? 1 : 0, routing ? 1 : 0);
    if (geolocation)
        setParam(setup, UCE_MSGPARAM_EXT3_NG911GEOLOCATION);
    if (urn)
    {
        setParam(setup, UCE_MSGPARAM_EXT3_NG911_CALL);
        // Replaces a GRUU or call-back service chosen earlier in the SETUP, since the request
        // holds one service id.
        setup.m_svcInitRequest.m_startService = 1;
        setup.m_svcInitRequest.m_startServiceId = kServiceNg911;
        // The parser's text may already carry the scheme.
        const bool schemed = strncasecmp(ruri.offsetsText.c_str(), "urn:", 4) == 0;
        copyText(data->m_urn, schemed ? ruri.offsetsText : "urn:" + ruri.offsetsText);
    }
    else if (sipCmnControl.isESRPmodeEnabled())
    {
        // In ESRP mode a request that names no URN still counts as an emergency call, and its
        // request URI takes the place of the URN.
        setParam(setup, UCE_MSGPARAM_EXT3_NG911_CALL);
        updateRequestUriInSetup(data, setup, msg);
    }
    const std::string route = firstRoute(msg);
    if (!route.empty())
        copyText(data->m_route, route);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipFormUceSetupMsg:Route Header does not exists");
    // Only the presence of the header matters, so its text is read and dropped. When it is missing
    // the engine is asked to generate a resource priority.
    std::string ignored;
    if (!rawHeader(msg, "Resource-Priority", ignored))
        data->m_generateResourcePriority = 1;

    if (byReference)
    {
        // An option tag for references wins over a document in the same request: the document is
        // then not added to the SETUP here. The reference may be empty if the request announces
        // the option but has no Geolocation header.
        data->m_locationKind = kLocationByReference;
        copyText(data->m_ref, locationReference(msg));
        data->m_routing = routing ? 1 : 0;
        copyText(m_geolocRef, data->m_ref);
        m_geolocRouting = data->m_routing;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "LByValue Location By Reference: set geoloc info in Uce Msg. m_ref=[%s], m_routing=%d",
                       data->m_ref, data->m_routing);
    }
    else if (pidfLo != nullptr)
    {
        data->m_locationKind = kLocationByValue;
        // The document is added against a local running length, and the SETUP's length is then
        // read back from the area. This keeps m_pduLength right whether or not the document was
        // accepted.
        uint32_t runLength = setup.m_pduLength;
        if (populateGeolocationInfoInUceMsg(data, msg, pidfLo, pdu, runLength, true) == 1 &&
            sipCmnControl.getE911mode() != E911_PSAP)
        {
            // An answering point itself does not get these marks; the other modes do, though only
            // if the document really went in.
            setParam(setup, UCE_MSGPARAM_SPARE_AREA);
            setParam(setup, UCE_MSGPARAM_EXT3_NG911_CALL);
        }
        setup.m_pduLength = pdu != nullptr ? pdu->length() : runLength;
    }
    else if (urn)
    {
        data->m_locationKind = kLocationByNumber;
        data->m_routing = routing ? 1 : 0;
    }
    return 1;
}

// Maps a SIP message to the event the engine is told about. A 183 Session Progress has no case of
// its own and falls to the default, which is why sipFormUCEAddrComplMsg changes the id to ringing
// before the call when a 180 is to be forced.
int getUceAlertType(eSipMsgId id)
{
    switch (id)
    {
    case SIP_MSG_INVITE:
    case SIP_MSG_REINVITE:
    case SIP_MSG_200OK: return UCE_SIP_ALERT_INVITE_OR_200;
    case SIP_MSG_UPDATE: return UCE_SIP_ALERT_UPDATE;
    case SIP_MSG_RINGING: return UCE_SIP_ALERT_180;
    case SIP_MSG_FORWARDED: return UCE_SIP_ALERT_181;
    case SIP_MSG_QUEUED: return UCE_SIP_ALERT_182;
    default: return UCE_SIP_ALERT_OTHER;
    }
}

namespace
{
// Header lines passed on transparently, as one item with its NUL. The
// FACILITY reports a failed add at the first trace level.
void addHeaderText(cUcePduInfo& pdu, uint32_t& runLength, const std::string& text, bool traced, uint32_t traceId,
                   bool levelOneFailure = false)
{
    if (text.empty())
        return;
    // The length includes the terminator and serves the traces alone. A failed add is reported but
    // not returned, so the message continues without the header lines.
    const std::size_t len = text.size() + 1;
    const int rc = sipAddPduText(pdu, runLength, text, cUcePduInfo::PDU_HEADER_TRANSPARENCY);
    if (rc == PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Copying sipOptPart (header transp.) into PDU, len=%d",
                       static_cast<int>(len));
    else if (levelOneFailure)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:ERROR: cannot add sipOptPart to PDU data, len=%d, error=%d", static_cast<int>(len), rc);
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR: cannot add sipOptPart to PDU data, len=%d, error=%d",
                       static_cast<int>(len), rc);
}

// Completion on no reply: a leg of a large conference (reached by its home
// directory number) or a QSIG call may ask for it; otherwise the far end
// announces it in Allow-Events.
int32_t ccnrOf(const cSipContext& ctx, cSip* msg)
{
    if (ctx.m_bits.m_largeConfCall != 0 || ctx.getApplKind() == SIP_APPL_QSIG)
        return 1;
    // The header test comes before the event query, and a null message counts as no offer, so
    // callers may pass on whatever they have.
    return msg != nullptr && msg->allowEventsExists() && msg->isAllowedEvent("CCNR") ? 1 : 0;
}

// Class mark 4: the call-type header says external public, or the
// endpoint carries the external-public attribute.
template <class tMsg>
void externalPublicMark(tMsg& m, const cSipContext& ctx, cSip* msg, const char* what, bool traced, uint32_t traceId)
{
    // A null message leaves the endpoint attribute as the only source. The function is a template
    // because the message types are unrelated classes that merely share the class-mark and
    // presence fields.
    const sipp_xbrandel_call_type* ct = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    if ((ct == nullptr || ct->orgNwidExternalPublic == 0) && ctx.m_bits.m_xlaEpAttrPublicOffNetTraffic == 0)
        return;
    m.m_classMarks.classmarks |= kClassMarkExternalPublic;
    setParam(m, UCE_MSGPARAM_EXT2_CLASS_MARK);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "Build UCE %s: Adding classmark The value of m_classMarks.classmarks is %u and "
                   "m_existingMsgParametersExt2 is %llu",
                   what, m.m_classMarks.classmarks, static_cast<unsigned long long>(m.m_existingMsgParametersExt2));
}

template <class tMsg>
void updateSupportBit(tMsg& m, const cSipContext& ctx, bool traced, uint32_t traceId)
{
    // Both outcomes are written: a bit that is already in the message would otherwise promise
    // UPDATE support that this side does not have.
    if (ctx.m_updateSupported.updateAllowedThisSide != 0)
    {
        setParam(m, UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "sipFormUcePrgMsg: setting UPDATE method support.");
    }
    else
    {
        m.m_existingMsgParametersExt &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "sipFormUcePrgMsg: UPDATE method support NOT set.");
    }
}

template <class tMsg>
void clearSdpArea(tMsg& m)
{
    // The area is zeroed as raw bytes. PROGRESS and ADDRCOMPL use this when no description goes to
    // the engine; the SETUP calls the negotiator's clear() instead, for the reason given there.
    std::memset(&m.m_sdpNegotiator, 0, sizeof m.m_sdpNegotiator);
}

// Secure media: the call's network-side SDP is secure and the SIP message's
// call-type header says st-secure. PROGRESS, the QSIG PROGRESS and ADDRCOMPL
// mark it alike, with the same trace.
template <class tMsg>
void secureMediaMark(tMsg& m, const cSipContext& ctx, cSip* msg, bool traced, uint32_t traceId)
{
    const sipp_xbrandel_call_type* type = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    const cSdp* sdp = ctx.getSdpMsg();
    // The null tests stand before the accesses they protect, and one missing condition is enough
    // to leave the message unmarked.
    if (sdp == nullptr || !sdp->m_nwSideSdp.isSecureCall() || type == nullptr || type->stSecure == 0)
        return;
    setParam(m, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "CallProgress:Secure RTP CALL!!!");
}
}  // namespace

bool cSipContext::noSdpForTheEngine() const
{
    // No negotiated SDP, or a hold through the endpoint's MTP: the engine
    // hears no session description.
    const cSdp* sdp = getSdpMsg();
    // The order matters: the null test protects the hold query behind it. A hold alone does not
    // suffice, the endpoint must also have the MTP attribute.
    return m_bits.m_sdpState == 0 || sdp == nullptr ||
           (m_bits.m_xlaEpAttrMtp != 0 && sdp->m_nwSideSdp.isHoldState());
}

// Builds a PROGRESS and, unless buildOnly is set, sends it at once. A non-zero result comes from
// the session description alone and means that nothing was sent; the result of the sending itself
// is not reported.
int cSipContext::sipFormUCEprgMsg(cUceProgress& progress, eSipMsgId id, const std::string& headerText, cSip* msg,
                                  bool buildOnly)
{
    const bool traced = isCallTraced();
    // A message without parse data is treated like no message, so the steps below need just one
    // null test.
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    progress.m_pduInfo.init(progress.m_pduLength, cUcePduInfo::kControlValue);
    setParam(progress, UCE_MSGPARAM_SM_TYPE);
    progress.m_smType = 1;
    externalPublicMark(progress, *this, msg, "PrgMsg", traced, m_traceId);
    addHeaderText(progress.m_pduInfo, progress.m_pduLength, headerText, traced, m_traceId);
    if (msg != nullptr)
        writeTransParamPDU(&progress.m_pduInfo, msg, progress.m_pduLength);

    // The event follows from the message id first and is overwritten below when a Reason header
    // tells of a failure, so the order of the two must stay.
    progress.m_eventType = getUceAlertType(id);
    int32_t cause = 0;
    // Q.850 causes have seven bits, so values from 128 on are ignored. A ringing response with
    // cause 17 becomes a failure event with cause 17; one with a value of 200 stays a ringing
    // event.
    if (msg != nullptr && isReasonHeaderQ850GetCauseValue(msg, cause) && cause < 128)
    {
        progress.m_eventType = UCE_SIP_ALERT_FAILURE_WITH_REASON;
        // The cause goes with its presence bit: readers of the PROGRESS (the
        // QSIG PROGRESS builder among them) take only a cause marked present.
        setParam(progress, UCE_MSGPARAM_CAUSE_VALUE);
        progress.m_causeValue = cause;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Call Failure. Cause = %d", cause);
    }
    updateSupportBit(progress, *this, traced, m_traceId);

    if (noSdpForTheEngine())
    {
        clearSdpArea(progress);
        // The engine cannot tell a zeroed description from a missing one by itself, so a one-byte
        // item says explicitly that the session description is unchanged.
        const uint8_t noSdp = 1;
        progress.m_pduInfo.addData(&noSdp, 1, cUcePduInfo::eTLV_Sip_NoChange_Sdp, progress.m_pduLength);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Added no SDP indication to PDU");
    }
    else
    {
        // The SDP of a provisional response goes as the ADDRCOMPL's does:
        // the copy the application adjusts (a forked early dialog's answer,
        // ANAT, best-effort SRTP).
        const int rc = updateSdpInUceMsg(reinterpret_cast<cSdpNegotiator&>(progress.m_sdpNegotiator), msg, nullptr);
        if (rc != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "updateSdpInProgressMsg returned FAILURE.");
            return rc;
        }
        secureMediaMark(progress, *this, msg, traced, m_traceId);
    }
    // This depends on the final event: a 180 whose Reason header turned it into a failure gets 0
    // without asking for completion support.
    progress.m_ccAllowed = progress.m_eventType == UCE_SIP_ALERT_180 ? ccnrOf(*this, msg) : 0;
    setParam(progress, UCE_MSGPARAM_EXT2_CC_ALLOWED);
    if (takeCallDegradationToAudioOnly())
    {
        setParam(progress, UCE_MSGPARAM_EXT2_BITWISEDATA);
        progress.m_bitwiseData |= UCE_PROGRESS_BITS_AUDIO_ONLY;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Setting m_callDegradationToAudioOnly in UCE PROGRESS",
                       m_callId);
    }
    // The application comes last, so it sees the finished message and can override fields before
    // the message is sent or returned.
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr)
    {
        appl->populateXBrandelCallType(progress.m_existingMsgParametersExt2, msg, this);
        appl->buildUceProgressMsg(progress, msg);
    }
    if (buildOnly)
        return 0;
    // The fixed size alone unless message transparency is on.
    int length = static_cast<int>(cUceProgress::kFixedLength);
    // With transparency on the tunnelled items are included in the length. Otherwise just the
    // fixed part is sent, and the length field is set to 0 to match it.
    if (sipControl.m_sipTransActive)
        length = static_cast<int>(progress.sendLength());
    else
        progress.m_pduLength = 0;
    sipSendUceMsg(UCE_MSGTYPE_PROGRESS, &progress, length, 0, nullptr, nullptr);
    return 0;
}

// Builds a PROGRESS into the caller's message without sending it, and in contrast to
// sipFormUCEprgMsg accepts a tunnelled body. It returns 0, or the error of the session description
// step.
int cSipContext::sipFormUceProgressMessage(eSipMsgId id, const std::string& headerText, cSip* msg,
                                           cUceProgress& progress, const uint8_t* mime, uint32_t mimeSize)
{
    const bool traced = isCallTraced();
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    progress.m_pduInfo.init(progress.m_pduLength, cUcePduInfo::kControlValue);
    setAlertInfoPending(false);
    setParam(progress, UCE_MSGPARAM_SM_TYPE);
    progress.m_smType = 1;
    progress.m_eventType = getUceAlertType(id);
    sipHandleTunneledMime(mime, mimeSize, msg, &progress.m_pduInfo, progress.m_pduLength);
    externalPublicMark(progress, *this, msg, "progressMsg", traced, m_traceId);
    addHeaderText(progress.m_pduInfo, progress.m_pduLength, headerText, traced, m_traceId);
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr)
        appl->populateXBrandelCallType(progress.m_existingMsgParametersExt2, msg, this);
    // With no description to pass on the message is complete at this point; its description area
    // is left as the caller provided it.
    if (m_bits.m_sdpState == 0 || getSdpMsg() == nullptr)
        return 0;
    const int rc = updateSdpInProgressMsg(progress);
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "updateSdpInProgressMsg returned FAILURE.");
        return rc;
    }
    secureMediaMark(progress, *this, msg, traced, m_traceId);
    return 0;
}

// Builds the ADDRCOMPL from a provisional response and leaves the sending to the caller. It
// returns 1 without a parsed message and the session description's error if that step fails;
// failed tunnelled items and a failure in the application's builder are only traced.
int cSipContext::sipFormUCEAddrComplMsg(cEventData& data)
{
    cUceAddrCompl* acm = data.getUceAddrCompl();
    assert(acm != nullptr && "mp_uce_msg->m_messageId == UCE_MSGTYPE_ADDRCOMPL");
    const bool traced = isCallTraced();
    cSip* msg = data.m_sip;
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) pSipObj == NULL", "sipFormUCEAddrComplMsg");
        return 1;
    }
    eSipMsgId id = sipGetMsgID(msg, false);
    bool forced180 = false;
    // A 183 without a session description gives the caller nothing to hear, so an endpoint with
    // this attribute has it reported as ringing. The event then becomes the one for a 180, and
    // forced180 remembers that the device itself did not send one.
    if (id == SIP_MSG_SESSIONPROGRESS && m_bits.m_sdpState == 0 && m_bits.m_xlaEpAttr2Send180For183 != 0)
    {
        id = SIP_MSG_RINGING;
        forced180 = true;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "Passing 180 Ringing as event Id to UCE to force 180 Ringing message.");
    }
    setAlertInfoPending(false);
    acm->m_eventType = getUceAlertType(id);
    setParam(*acm, UCE_MSGPARAM_SM_TYPE);
    acm->m_smType = 1;
    acm->m_pduInfo.init(acm->m_pduLength, cUcePduInfo::kControlValue);
    sipHandleTunneledMime(data.m_tunnelBody, data.m_tunnelBodySize, msg, &acm->m_pduInfo, acm->m_pduLength);
    const int32_t index = m_index;
    if (acm->m_pduInfo.addData(&index, sizeof index, cUcePduInfo::PDU_CONTEXT_INDEX, acm->m_pduLength) == PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Copying CONTEXT-INDEX into PDU (%d)", index);
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Cannot add CONTEXT-INDEX into PDU (%d).", index);
    addHeaderText(acm->m_pduInfo, acm->m_pduLength, data.m_headerText != nullptr ? data.m_headerText : "", traced,
                  m_traceId);
    // A tunnelled body carries its own signalling, so the called-party status is written only
    // without one. It is 1 for a forced 180 and 0 otherwise.
    if (data.m_tunnelBody == nullptr || data.m_tunnelBodySize == 0)
    {
        acm->m_calledPartyStatus = forced180 ? 1 : 0;
        setParam(*acm, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS);
    }
    updateSupportBit(*acm, *this, traced, m_traceId);
    if (m_bits.m_xlaEpAttrPassReasonHdr != 0)
    {
        const int rc = sipAddPduReasonHdrInfo(&acm->m_pduInfo, acm->m_pduLength, msg);
        if (rc != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:sipAddPduReasonHdrInfo Failed - %d\n", rc);
    }
    writeTransParamPDU(&acm->m_pduInfo, msg, acm->m_pduLength);
    // The alerting party: the contact address its endpoint parameters give.
    if (const std::string host = getContactFromEpId(msg); !host.empty())
    {
        acm->m_alertingPartyAddress.m_host.setHostAddress(host.c_str());
        setParam(*acm, UCE_MSGPARAM_ALERTING_PARTY_ADDRESS);
    }
    if (sipCmnControl.isMLPPEnabled())
    {
        cSipRPriority::addResourcePriorityDatatoUCEMessage(m_rPriority, acm->m_precedenceData,
                                                           acm->m_existingMsgParameters);
        cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&m_rPriority, msg, acm->m_acceptedPriorities);
        cSipRPriority::addReasontoUCEMessage(msg, *acm, 0);
    }
    externalPublicMark(*acm, *this, msg, "AddrCompl", traced, m_traceId);

    if (noSdpForTheEngine())
    {
        // With no description passed on, the far end cannot be the one that supplies the ringback,
        // so that flag is reset along with the area.
        clearSdpArea(*acm);
        acm->m_farEndRingBack = 0;
    }
    else
    {
        const int rc = updateSdpInUceMsg(reinterpret_cast<cSdpNegotiator&>(acm->m_sdpNegotiator), msg, nullptr);
        if (rc != 0)
            return rc;
        secureMediaMark(*acm, *this, msg, traced, m_traceId);
    }
    // A response that announces remote ringback makes the engine connect
    // both ways, with or without a session description to pass on.
    if (msg->pRemoteRingBackExists())
    {
        acm->m_connectionMode = 3;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipFormUceAddrComplMsg: set connectionMode SendRecv");
    }
    // In contrast to the PROGRESS, the offer is evaluated for each ADDRCOMPL and not just for a
    // ringing event.
    acm->m_ccnrIndication = ccnrOf(*this, msg);
    setParam(*acm, UCE_MSGPARAM_EXT2_CC_ALLOWED);
    if (takeCallDegradationToAudioOnly())
    {
        setParam(*acm, UCE_MSGPARAM_EXT2_BITWISEDATA);
        acm->m_bitwiseData |= UCE_ACM_BITS_AUDIO_ONLY;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Setting m_callDegradationToAudioOnly in UCE ADDRCOMPL",
                       m_callId);
    }
    // A mobile client that cannot take the call on its cellular side says
    // so in its 180.
    if (id == SIP_MSG_RINGING && !forced180)
    {
        cSipParserInfo* pi = msg->getParserInfo();
        // The header is parsed on first use, so the parsed flag must be tested before present and
        // result mean anything. A forced 180 is excluded above, since it began as a 183.
        if (pi->xBrandelYrvo.parsed == 0)
            msg->parseXbrandelYRVO();
        if (pi->xBrandelYrvo.present != 0 && pi->xBrandelYrvo.result == 0 && pi->xBrandelYrvo.object.noCell != 0)
        {
            acm->m_deviceCapability |= UCE_DEVICE_NOT_CELL_CAPABLE;
            setParam(*acm, UCE_MSGPARAM_EXT2_BITWISEDATA);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Yrvo Not Cell capable set to true");
        }
    }
    // Without its application the message goes without the application's
    // fields: a fault of the call, traced as an error.
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl == nullptr)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "can't get the application pionter!");
    else
    {
        appl->populateXBrandelCallType(acm->m_existingMsgParametersExt2, msg, this);
        // A failure reported by the application is traced and the ADDRCOMPL is still returned as
        // good; the ANSWER treats the same situation as an error.
        if (appl->buildUceAddressCompleteMsg(*acm, msg) == 1)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "sipFormUCEAddrComplMsg: buildUceAddressCompleteMsg returned failure");
    }
    return 0;
}

namespace
{
// Default port of the transport of the last Via entry the parser kept.
int lastViaDefaultPort(cSip* msg)
{
    const cSipParserInfo* pi = msg->getParserInfo();
    std::string transport = "udp";
    // With three Via headers the last index is 2. The count may exceed the number of entries kept,
    // so the index is checked against the array before it is used, and the transport stays "udp"
    // if it is out of range or the entry is empty.
    const int last = pi->via.numHeaders - 1;
    if (last >= 0 && last < SPI_MAX_VIA && pi->via.items[last] != nullptr && pi->via.items[last]->viaObject != nullptr)
    {
        const sipp_parm& t = pi->via.items[last]->viaObject->transport;
        // The transport text comes with its length and is copied by it, not up to a terminator.
        if (t.length != 0)
            transport.assign(t.text, t.length);
    }
    return getProtocolPort(transport.c_str());
}

// Port of a Contact host: its own, else the default of its transport.
int contactPort(cSip* msg)
{
    const cSipParserInfo* pi = msg->getParserInfo();
    int port = 0;
    // A port of 0 in the Contact means that none was given, so it is handled like a missing
    // Contact and replaced by the transport's default below.
    if (pi->contact.present != 0 && pi->contact.items[0] != nullptr)
        port = static_cast<int>(pi->contact.items[0]->uri.port);
    if (port == 0)
    {
        // A URI without transport parameter means UDP.
        const std::string& transport = msg->getTopContactTransport();
        port = getProtocolPort(transport.empty() ? "udp" : transport.c_str());
    }
    return port;
}
}  // namespace

// Builds the ANSWER from the final response and returns 0 when it may be sent. It is stricter than
// the ADDRCOMPL: a failed Reason item, a failed session description, a missing application or a
// failure in the application's builder all end it. It also draws on what the SETUP left in the
// context and dialog, such as the location domain and the audit exemption.
int cSipContext::sipFormUceAnsMsg(cEventData& data)
{
    cUceAnswer* ans = data.getUceAnswer();
    assert(ans != nullptr && "mp_uce_msg->m_messageId == UCE_MSGTYPE_ANSWER");
    const bool traced = isCallTraced();
    cSip* msg = data.m_sip;
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) pSipObj == NULL", "sipFormUceAnsMsg");
        return 1;
    }
    cSipParserInfo* pi = msg->getParserInfo();
    msg->contact_iter_begin();
    setAlertInfoPending(false);
    ans->m_pduInfo.init(ans->m_pduLength, cUcePduInfo::kControlValue);
    setParam(*ans, UCE_MSGPARAM_SM_TYPE);
    ans->m_smType = 1;

    // The top Contact: its GRUU first, then the focus indication.
    if (const std::string& gruu = msg->getTopContactGruu(); !gruu.empty())
    {
        // A GRUU that is refused costs only the GRUU: the call has been answered, so the ANSWER
        // continues without it.
        if (populateGruuInUceMsg(ans->m_ng911Gruu, gruu) == 0)
        {
            setParam(*ans, UCE_MSGPARAM_EXT3_GRUU);
            ans->m_svcInitRequest.m_startService = 1;
            ans->m_svcInitRequest.m_startServiceId = kServiceGruu;
        }
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "sipFormUceAns: Populate GRUU in UceAns failed.");
    }
    if (sipTopContactIsFocus(msg) && (sipCmnControl.getAsSipAppliance() || sipControl.m_selectiveTransfer))
    {
        setParam(*ans, UCE_MSGPARAM_EXT2_FOCUS);
        ans->m_isFocus = 1;
        copyText(ans->m_focusContact, msg->getTopContactUser());
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "(%s) isFocus received in 200ok - set flags in UCE Answer msg, contactUser=%s", m_callId,
                       ans->m_focusContact);
    }
    // The location document is passed back only when the third-party flip side is active. The
    // tests in front are ordered so that the null pointers are ruled out before the document is
    // handed over.
    if (getApplKind() != SIP_APPL_QSIG && data.m_sipMsg != nullptr && data.m_sipMsg->pLocationObjBody != nullptr &&
        m_bits.m_3pccFlipSideActive != 0 &&
        populateGeolocationInfoInUceMsg(&ans->m_ng911Data, msg, data.m_sipMsg->pLocationObjBody, &ans->m_pduInfo,
                                        ans->m_pduLength, false) == 1)
    {
        setParam(*ans, UCE_MSGPARAM_EXT3_NG911GEOLOCATION);
        setParam(*ans, UCE_MSGPARAM_EXT3_NG911_CALL);
        setParam(*ans, UCE_MSGPARAM_SPARE_AREA);
        ans->m_pduLength = ans->m_pduInfo.length();
    }
    // The object is sent only if the context has stored a body for it; the option data may exist
    // for other reasons, for instance because a location document was kept.
    if (getApplKind() != SIP_APPL_QSIG && getOptInfo() != nullptr && !getOptInfo()->m_jsonBody.empty())
    {
        populateJSONInUcePdu(&ans->m_pduInfo, ans->m_pduLength);
        ans->m_pduLength = ans->m_pduInfo.length();
    }
    sipHandleTunneledMime(data.m_tunnelBody, data.m_tunnelBodySize, msg, &ans->m_pduInfo, ans->m_pduLength);
    addHeaderText(ans->m_pduInfo, ans->m_pduLength, data.m_headerText != nullptr ? data.m_headerText : "", traced,
                  m_traceId);
    if (sipCmnControl.isMLPPEnabled())
    {
        cSipRPriority::addResourcePriorityDatatoUCEMessage(m_rPriority, ans->m_precedenceData,
                                                           ans->m_existingMsgParameters);
        cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&m_rPriority, msg, ans->m_acceptedPriorities);
    }
    externalPublicMark(*ans, *this, msg, "Answer", traced, m_traceId);
    writeTransParamPDU(&ans->m_pduInfo, msg, ans->m_pduLength);
    updateSupportBit(*ans, *this, traced, m_traceId);

    if (m_traceIdHdr[0] != '\0')
    {
        // Unlike the SETUP, the ANSWER needs no trace header in the received message; an
        // identifier kept in the context is enough.
        copyText(ans->m_traceIdentifier, m_traceIdHdr, sizeof ans->m_traceIdentifier - 1);
        setParam(*ans, UCE_MSGPARAM_EXT3_TRACE_ID);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "sipFormUceAnsMsg: xBrandelTraceId contains %s",
                       ans->m_traceIdentifier);
        // A user-initiated trace the trace service refuses is only noted:
        // the ANSWER goes out all the same.
        if (std::strncmp(ans->m_traceIdentifier, "Start-", 6) == 0 &&
            OpRttCheckUserInitiatedTrace(1, ans->m_traceIdentifier) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "xBrandelTraceId: Tracing request rejected by RTT Process");
    }

    cSipDialogBase* dialog = getApplicationDialog();
    if (dialog != nullptr && dialog->m_locationDomain[0] != '\0')
    {
        copyText(ans->m_locationDomain, dialog->m_locationDomain);
        setParam(*ans, UCE_MSGPARAM_TARGET_TEXT);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Set location domain (%s) in UceAnswer", ans->m_locationDomain);
    }

    // Who answered: the endpoint's contact address, an IP address where
    // the name map knows the host; a confirmed QSIG call without one takes
    // the dialog's remote target.
    std::string host = getContactFromEpId(msg);
    // The port is worked out only for a host that was found; otherwise it stays 0 until the
    // dialog's remote target supplies one.
    int port = host.empty() ? 0 : contactPort(msg);
    if (host.empty() && getApplKind() == SIP_APPL_QSIG && dialog != nullptr &&
        dialog->getDialogState() == DIALOG_CONFIRMED)
    {
        host = dialog->getRemoteTargetHost().substr(0, 63);
        port = dialog->getRemoteTargetPort();
        // The remote target may lack a port as well, and then the transport of the last Via entry
        // decides on the default.
        if (port == 0)
            port = lastViaDefaultPort(msg);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Contact Host:port=%s:%d is set fr RemoteTarget fr dialog",
                       host.c_str(), port);
    }
    if (!host.empty())
    {
        if (cMsgIPAddress::getIPAddressVersion(host.c_str()) == IP_ADDRESS_VERSION_NONE)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Host [%s] must be IP format for ConnectedPty & port=%d",
                           host.c_str(), port);
            cSocketData found;
            // The lookup is an attempt: if the map does not know the name or holds no address for
            // it, the name is kept and stored as a domain name further down. The count is tested
            // before the first address is read.
            if (sipGet_A_RecordsfromMap(host.c_str(), found, "sipFormUceAnsMsg") == 0 && found.m_count > 0)
            {
                host = found.getHost(0);
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Host is now [%s] & port=%d", host.c_str(), port);
            }
        }
    }
    if (!host.empty() && !ans->m_connectedPartySubaddress.m_host.setHostAddress(host.c_str()))
        ans->m_connectedPartySubaddress.m_host.setHostAddressDomainName(host.c_str());
    // Port and presence bit are written even when no host could be determined, so a reader must be
    // ready for an empty host.
    ans->m_connectedPartySubaddress.setPort(static_cast<uint16_t>(port));
    setParam(*ans, UCE_MSGPARAM_CONNECTED_PARTY_SUBADDRESS);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "(%s) sipFormUceAnsMsg: UPDATE method supported = [%s],  m_connectedPartySubaddress IP Addresses = "
                   "[%s], contact port %d",
                   m_callId, m_updateSupported.updateAllowedThisSide != 0 ? "TRUE" : "FALSE", host.c_str(), port);

    const int32_t registered = getAssocEpId(msg, m_endpointId);
    // Three candidates in order, with different marks for "none": the representative is unset at
    // -1 and the registered association at 0. With -1, 40 and 12 the result is 40; with -1, 0 and
    // 12 it is the endpoint itself, 12.
    const int32_t assoc = m_rmRepresentativeEpId != -1 ? m_rmRepresentativeEpId
                          : registered != 0            ? registered
                                                       : m_endpointId;
    ans->m_associatedEpid = assoc;
    setParam(*ans, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Associate Endpoint ID = %d [epId=%d, assocEpId=%d, represEpId=%d]",
                   assoc, m_endpointId, registered, m_rmRepresentativeEpId);
    const int32_t index = m_index;
    if (ans->m_pduInfo.addData(&index, sizeof index, cUcePduInfo::PDU_CONTEXT_INDEX, ans->m_pduLength) == PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Successful copy CONTEXT-INDEX into PDU (%d)", index);
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Cannot add CONTEXT-INDEX into PDU (%d).", index);
    if (m_recordingSessionNeeded != 0)
    {
        // The item is added only when a recording session is needed, so its presence is the
        // message and the 1 is just a value to carry.
        const int32_t one = 1;
        if (ans->m_pduInfo.addData(&one, sizeof one, cUcePduInfo::PDU_RECORDING_SESSION, ans->m_pduLength) == PDU_OK)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Successful copy Recording Session Indication into PDU (%d)",
                           index);
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "LVL1:Cannot add Recording Session Indication into PDU (%d).", index);
    }
    // The answering party's public number is not passed on: the field and
    // its indicators are cleared whatever the message held.
    ans->m_publicDn.setDn(static_cast<const char*>(nullptr));
    // Zero in both indicators matches the number that was cleared above, so no restriction or
    // screening result remains for a number that is not there.
    ans->m_publicDnPresentation = 0;
    ans->m_publicDnScreening = 0;
    if (m_bits.m_xlaEpAttrPassReasonHdr != 0)
    {
        // A Reason item that cannot be added ends the ANSWER with that error, whereas the SETUP
        // and the ADDRCOMPL only trace it.
        const int rc = sipAddPduReasonHdrInfo(&ans->m_pduInfo, ans->m_pduLength, msg);
        if (rc != 0)
            return rc;
    }
    if (m_bits.m_sdpState != 0 && getSdpMsg() != nullptr)
    {
        auto& msgSdp = reinterpret_cast<cSdpNegotiator&>(ans->m_sdpNegotiator);
        int rc = 0;
        if (isCachedSdpToBeSent())
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Send the cached SDP");
            // The request for the cached description holds for one ANSWER. It is reset before the
            // copy, so even a failed attempt does not make the next message use the cache again.
            setSendCachedSdp(false);
            rc = updateCachedSdpInUceMsg(msgSdp);
        }
        else
            rc = updateSdpInUceMsg(msgSdp, msg, nullptr);
        if (rc != 0)
            return rc;
        const sipp_xbrandel_call_type* type = sipCallTypeOf(msg);
        if (getSdpMsg()->m_nwSideSdp.isSecureCall() && type != nullptr && type->stSecure != 0)
        {
            setParam(*ans, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Ans:Secure RTP CALL!!!");
        }
    }
    // A call routed by a number-to-URI query tells the engine where the
    // query led: the chosen entry's host and, when it has one, the second.
    if (const cSipDLPInterface* dlp = sipDlpInterfaceOf(this); dlp != nullptr && dlp->m_enumHost[0] != '\0')
    {
        // Both texts come from the query result and each has its own presence bit; the second is
        // looked at only if the first exists, and it travels in m_userFromEnumQuery.
        copyText(ans->m_hostFromEnumQuery, dlp->m_enumHost, sizeof ans->m_hostFromEnumQuery - 1);
        setParam(*ans, UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "HOST from Enum Query: %s", ans->m_hostFromEnumQuery);
        if (dlp->m_enumHost2[0] != '\0')
        {
            copyText(ans->m_userFromEnumQuery, dlp->m_enumHost2, sizeof ans->m_userFromEnumQuery - 1);
            setParam(*ans, UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY);
        }
    }
    // The mark was put into the context while the SETUP of this call was built, so the exemption
    // reaches the engine again with the ANSWER.
    if (m_bits.m_noLongCallAudit != 0)
    {
        setParam(*ans, UCE_MSGPARAM_NO_LONG_CALL_AUDIT);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Setting NoLongCallAudit in UCE ANSWER", m_callId);
    }
    if (takeCallDegradationToAudioOnly())
    {
        setParam(*ans, UCE_MSGPARAM_EXT2_BITWISEDATA);
        ans->m_bitwiseData |= UCE_ANSWER_BITS_AUDIO_ONLY;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) Setting m_callDegradationToAudioOnly in UCE ANSWER",
                       m_callId);
    }
    // The answering endpoint's identifier: the top Contact's "eplid", at
    // most 8 characters, as the SETUP carries the caller's.
    if (const sNameAddr_spi* top = pi->contact.present != 0 ? pi->contact.items[0] : nullptr;
        top != nullptr && top->uri.offsets != nullptr)
    {
        const std::string_view epid = uriSpanText(*top->uri.offsets, top->uri.offsets->eplid);
        if (!epid.empty())
        {
            copyText(ans->m_epidFromContactHeader, epid, 8);
            setParam(*ans, UCE_MSGPARAM_EXT3_EPID_PRESENT);
        }
    }
    cSipBaseCallpAppl* appl = getSipAppl();
    if (appl == nullptr)
    {
        // The other builders go on without an application; here it is required, and the ANSWER is
        // reported as failed although its fields are already filled.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Can't get the application pointer!");
        return 1;
    }
    appl->populateXBrandelCallType(ans->m_existingMsgParametersExt2, msg, this);
    if (appl->buildUceAnswerMsg(*ans, msg) == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "sipFormUceAnsMsg: buildUceAnswerMsg returned failure");
        return 1;
    }
    return 0;
}

// Fills the FACILITY for the caller to send. The result is that of the last item, the UPDATE
// support; failures of the header lines before it are traced and not returned, so PDU_OK does not
// prove that they are in the message.
int cSipContext::sipFormUceFacilityMsg(cUceFacility& facility, const std::string& headerText, cSip* msg,
                                       const uint8_t* mime, uint32_t mimeLength)
{
    const bool traced = isCallTraced();
    if (msg != nullptr && msg->getParserInfo() == nullptr)
        msg = nullptr;
    setParam(facility, UCE_MSGPARAM_SM_TYPE);
    facility.m_smType = 1;
    facility.m_pduInfo.init(facility.m_pduLength, cUcePduInfo::kControlValue);
    sipHandleTunneledMime(mime, mimeLength, msg, &facility.m_pduInfo, facility.m_pduLength);
    addHeaderText(facility.m_pduInfo, facility.m_pduLength, headerText, traced, m_traceId, true);
    externalPublicMark(facility, *this, msg, "Facility", traced, m_traceId);
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr)
        appl->populateXBrandelCallType(facility.m_existingMsgParametersExt2, msg, this);
    // The FACILITY tells UPDATE support by a tunnelled item with 1 or 0, where the other messages
    // use a presence bit, so a lack of support is stated as well.
    const int32_t allowUpdate = m_updateSupported.updateAllowedThisSide != 0 ? 1 : 0;
    const int rc = facility.m_pduInfo.addData(&allowUpdate, sizeof allowUpdate, cUcePduInfo::PDU_UPDATE_SUPPORTED,
                                              facility.m_pduLength);
    if (rc == PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Copying UPDATE method support into PDU, Allow Update=%s, len=%d",
                       allowUpdate != 0 ? "TRUE" : "FALSE", static_cast<int>(sizeof allowUpdate));
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:cannot add UPDATE method support to PDU data, error=%d",
                       rc);
    return rc;
}

namespace
{
// States reported for one of several contacts; 0 stands for anything that is neither ringing nor
// busy. The cause 17 is the Q.850 value for a busy user and goes with a SIP 486.
constexpr int32_t kInfoContactRinging = 1;
constexpr int32_t kInfoContactBusy = 2;
constexpr int32_t kCauseUserBusy = 17;
}  // namespace

// Reports how one contact of a call that rings at several places responded. A 180 gives state 1; a
// 486 gives state 2 with cause 17 and response 486. For other messages only the state is set, to
// 0, and cause and response keep what the caller put there.
int cSipContext::sipFormUceInfoMultiContacts(cEventData& data)
{
    cUceInformation* info = data.getUceInformation();
    assert(info != nullptr && "mp_uce_msg->m_messageId == UCE_MSGTYPE_INFORMATION");
    const bool traced = isCallTraced();
    cSip* msg = data.m_sip;
    if (msg == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Unable to retrieve sipObj from event data");
        return 1;
    }
    // A message without parse data reports the contact in state 0 (no status
    // code, no header to look at).
    sUceInfoContacts& contact = info->m_data.m_contacts;
    const int code = msg->isResponse() ? msg->getStatusCode() : 0;
    contact.m_contactState = 0;
    if (code == 180)
        contact.m_contactState = kInfoContactRinging;
    else if (code == 486)
    {
        contact.m_contactState = kInfoContactBusy;
        contact.m_cause = kCauseUserBusy;
        contact.m_sipResponse = 486;
    }
    // Parse data may be missing here, in contrast to the other builders, so each use of the
    // pointer is guarded.
    cSipParserInfo* pi = msg->getParserInfo();
    if (pi != nullptr && pi->xBrandelYrvo.parsed == 0)
        msg->parseXbrandelYRVO();
    if (pi != nullptr && pi->xBrandelYrvo.present != 0 && pi->xBrandelYrvo.result == 0 && pi->xBrandelYrvo.object.noCell != 0)
        contact.m_mobileFlags |= 0x01;
    if (data.m_dialog != nullptr)
    {
        const std::string host = data.m_dialog->getEndpointAddr();
        const int port = data.m_dialog->getEndpointPort();
        // As in the SETUP, the second call runs only when the host is no address literal. Without
        // a dialog the contact's address is left as the caller provided it.
        contact.m_contactAddress.m_host.setHostAddress(host.c_str()) ||
            contact.m_contactAddress.m_host.setHostAddressDomainName(host.c_str());
        contact.m_contactAddress.setPort(static_cast<uint16_t>(port));
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "UceInfoMultiCtcs: ctcHost= %s, ctcPort= %d", host.c_str(), port);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "UceInfoMultiCtcs: ctcState= %d, causeVal= %d, sipRspCode= %d, yrvoNotCellCap= %d",
                   contact.m_contactState, contact.m_cause, contact.m_sipResponse, contact.m_mobileFlags & 0x01);
    return 0;
}

// ---- endpoint contact address and the call to record ----

const sipp_xbrandel_call_type* sipCallTypeOf(cSip* msg)
{
    // The header is parsed on first use and the result stays with the message, so repeated calls
    // are cheap. The returned pointer refers into the message's parse data and must not be used
    // after the message is gone.
    cSipParserInfo* pi = msg != nullptr ? msg->getParserInfo() : nullptr;
    if (pi == nullptr)
        return nullptr;
    if (pi->xBrandelCallType.parsed == 0)
        msg->parseXbrandelCallType();
    return pi->xBrandelCallType.present != 0 && pi->xBrandelCallType.result == 0 ? &pi->xBrandelCallType.object
                                                                                   : nullptr;
}

// Calling this sets the message's Contact iterator back to the start, so it must not be used in
// the middle of a walk over the Contacts. The message needs parse data; the builders have checked
// for that before they ask.
bool sipTopContactIsFocus(cSip* msg)
{
    if (msg == nullptr)
        return false;
    msg->contact_iter_begin();
    const cSipParserInfo* pi = msg->getParserInfo();
    return msg->contact_iter_not_done() && pi->contact.present != 0 && pi->contact.items[0] != nullptr &&
           pi->contact.items[0]->isfocus != 0;
}

namespace
{
// An endpoint parameter as carried: cut before a ':' within its first 16
// characters, else to 15 characters.
std::string endpointParam(std::string_view value)
{
    // Either way the result has at most 15 characters: "ab:cd" gives "ab", a colon at index 15
    // leaves the 15 characters before it, and a text of 20 characters without a colon is cut to
    // 15.
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos && colon <= 15)
        return std::string(value.substr(0, colon));
    return std::string(value.substr(0, 15));
}
}  // namespace

// Gives the address under which the top Contact is known: the endpoint parameters joined by '|'
// when both eplid and elid are present, otherwise the Contact's host. The result can thus be
// something that is neither an address nor a host name. It is empty without a message, parse data
// or a Contact.
std::string getContactFromEpId(cSip* msg)
{
    std::string address;
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return address;
    cSipParserInfo* pi = msg->getParserInfo();
    msg->contact_iter_begin();
    const sNameAddr_spi* top = pi->contact.present != 0 ? pi->contact.items[0] : nullptr;
    const sUriOffsets* offsets = top != nullptr ? top->uri.offsets : nullptr;
    std::string_view eplid;
    std::string_view elid;
    if (offsets != nullptr)
    {
        eplid = uriSpanText(*offsets, offsets->eplid);
        elid = uriSpanText(*offsets, offsets->elid);
    }
    const std::string host = top != nullptr ? msg->getTopContactHost() : std::string();
    if (!eplid.empty() && !elid.empty())
    {
        // With eplid "A1:5", elid "B2" and evlid "C3" the result is "A1|B2|C3". The third part is
        // optional and is cut to 15 characters without regard to a colon.
        address = endpointParam(eplid) + "|" + endpointParam(elid);
        const std::string_view evlid = uriSpanText(*offsets, offsets->evlid);
        if (!evlid.empty())
            address += "|" + std::string(evlid.substr(0, 15));
    }
    else
        address = host;
    SIP_TRACE(SIP_TRC_DETAIL, "topContactEplid=$%s, topContactElid=$%s, topContactHost=$%s, contactAddress=$%s",
              std::string(eplid).c_str(), std::string(elid).c_str(), host.c_str(), address.c_str());
    return address;
}

// Searches the voice sessions of this call's endpoint for the call that a recorder should join.
// The first one with neither side on hold wins at once; failing that, the first held one is
// returned, and null if no session qualifies.
cSipContext* cSipContext::findTheCallToBeRecoreded()
{
    std::string key;
    cUagateEndPointInfo* ep = findEndPoint(key);
    if (ep == nullptr)
        return nullptr;
    const bool traced = isCallTraced();
    cSipContext* held = nullptr;
    for (const sSipSessionRow& row : ep->m_sessionTable.session)
    {
        // Sessions of other kinds are passed over. The row's type also tells the call store which
        // of its two index ranges the context belongs to.
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        cSipContext* ctx = sipCallStore().findContext(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW);
        if (ctx == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Could not find context for index = %d", row.ctxIndex);
            return nullptr;
        }
        const bool hold = ctx->m_bits.m_callHoldState != 0;
        const bool farHold = ctx->m_bits.m_farEndOnHold != 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "Ctx=[%p], CallState=[%d], CallHoldState=[%d], FarEndOnHold=[%d], recording=[%d]",
                       static_cast<void*>(ctx), ctx->getCallState(), hold ? 1 : 0, farHold ? 1 : 0,
                       ctx->m_bits.m_recordedCall);
        const int32_t state = ctx->getCallState();
        // Leaves out this call itself, calls outside the accepted range of states, and calls that
        // are marked as recordings, so that a recorder is not joined to another recorder.
        if (ctx == this || state < eCompleted || state > 0x22FF || ctx->m_bits.m_recordedCall != 0)
            continue;
        if (!hold && !farHold)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "found the first suitable context with index = %d",
                           row.ctxIndex);
            return ctx;
        }
        // Only the first held call is remembered, and the search goes on because a later session
        // may still be active. With a held call in row 0 and an active one in row 2 the result is
        // the one in row 2.
        if (held == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "found the first inactive context with index = %d",
                           row.ctxIndex);
            held = ctx;
        }
    }
    return held;
}
