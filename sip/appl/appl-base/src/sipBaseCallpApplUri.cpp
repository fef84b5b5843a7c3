// URI data of an outgoing call's INVITE, prepared from the call engine's
// SETUP and the called endpoint's data: the To party, the request URI, the
// remote target contacts and their transport, and the From party.
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "cMsgIPAddress.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipDLPInterface.h"
#include "TtudMessages.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipControl.h"
#include "sipDisplayUtil.h"
#include "sipTempUriData.h"
#include "cSdpNegotiator.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace
{
// Fills the temporary URI record of an outgoing call from the SETUP and later turns that record
// into the dialog's URI texts. formUriheaderData runs the first half in a fixed order: called
// user, contacts, transport, emergency data, calling party, then the routing fields. The record
// hangs on this order, since the calling party's host is chosen by the request URI's host, which
// may itself come from the contact. The second half reads the record back from the context: one
// builder writes the text, and three setters store it in the dialog as remote URI, remote target
// and local URI.
constexpr int32_t ACCOUNT_AUTH_SUBSCRIBER = 1;
constexpr int URI_FORMAT_PHONE_A = 4;
constexpr int URI_FORMAT_PHONE_B = 5;
constexpr int HOST_MAX = 128;
constexpr int MADDR_MAX = 32;
constexpr int USER_MAX = 63;
// Connect-address types of a SETUP.
constexpr int32_t CONNECT_NUMERIC = 0;
constexpr int32_t CONNECT_DOMAIN = 1;
constexpr int32_t CONNECT_ENUM = 2;
// Items of the tunnelled data.
constexpr uint16_t PDU_CONTACT_HOST = 17;
constexpr uint16_t PDU_CONTACT_PORT = 18;
constexpr const char* DEFAULT_EMERGENCY_URN = "urn:service:sos";

std::string cut(std::string_view text, size_t max)
{
    // A character array passed in is measured up to its zero byte before max is applied, so it has
    // to be terminated. A max beyond the text's length returns the whole text.
    return std::string(text.substr(0, std::min(text.size(), max)));
}

// A user part as stored: "#" written "%23", at most 63 characters.
std::string escUser(const std::string& text)
{
    // The buffer bounds the result after escaping, so each "#" uses three of the 63 characters:
    // "12#4" becomes "12%234", six characters long.
    char out[USER_MAX + 1];
    setCharArrayWithEscCode(out, sizeof out, text.c_str(), static_cast<int>(text.size()));
    return out;
}

// A registered address of record can stand for a dialled number: only
// hexadecimal digits and the dialling characters "#()*+-".
bool dialLikeAor(const char* aor)
{
    if (aor == nullptr || aor[0] == '\0')
        return false;
    // Letters pass when they are hexadecimal digits, so "cafe" counts as a dialled form while
    // "alice" fails at its "l". The cast keeps characters above 127 from reaching isxdigit as
    // negative values.
    for (const char* c = aor; *c != '\0'; ++c)
        if (std::isxdigit(static_cast<unsigned char>(*c)) == 0 && std::strchr("#()*+-", *c) == nullptr)
            return false;
    return true;
}

std::string addressText(const cMsgIPAddress& address)
{
    char text[IP_ADDRESS_TEXT_SIZE] = {};
    return address.getIPAddressText(text, sizeof text);
}

// The called address of the set-up: the called OND address or the hunt-group
// member's number when the SETUP names one, else the called party.
sUceGenericAddressElement calledAddress(const cUceSetup& setup)
{
    // Works on a copy, so the SETUP stays unchanged. An OND address that is present but of another
    // type leaves the called party in place, and the hunt-group number is then not looked at
    // either.
    sUceGenericAddressElement addr = setup.m_calledParty;
    if (hasParam(setup, UCE_MSGPARAM_CALLED_OND_ADDRESS))
    {
        const sUceGenericAddressElement& ond = setup.m_calledOndAddress;
        if (ond.m_addressType == UCE_ADDRESS_TYPE_E164 || ond.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
            addr = ond;
    }
    else if (hasParam(setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER))
    {
        addr.init();
        addr.m_addressType = UCE_ADDRESS_TYPE_E164;
        // The number is assigned as a whole, so the URI format that decides on user=phone later
        // comes from the hunt-group member and not from the called party.
        addr.m_e164 = setup.m_mlhgTerminalDn;
    }
    return addr;
}
} // namespace

// Returns 0 when the record is complete. On failure the record may be partly filled, and a result
// from getContactFromSetup is passed on as it is, so 4 can reach the caller besides 1.
int cSipBaseCallpAppl::formUriheaderData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& reply,
                                         uint32_t transportBitmap, int32_t epId, bool keepTo, sTempUriData* record)
{
    if (ctx == nullptr || setup == nullptr || record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:formUriheaderData: invalid input");
        return 1;
    }
    const bool subscriberCaller = setup->m_accountAuth == ACCOUNT_AUTH_SUBSCRIBER;
    sUceGenericAddressElement called = calledAddress(*setup);
    // These are references into the record, not copies. The helpers called below write through the
    // record, and their changes, such as a To user or a contact host, are seen here at once.
    sTempUriData::sUrl& to = record->m_to.m_url;
    sTempUriData::sUrl& req = record->m_reqUri.m_url;
    sTempUriData::sUrl& contact = record->m_contactInfo[0].m_url;
    if (called.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        const std::string digits = cut(called.m_e164.m_digits, sizeof called.m_e164.m_digits - 1);
        if (digits.size() >= 64)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:MLHG / Called number received from UCE is too long %d",
                      static_cast<int>(digits.size()));
            return 1;
        }
        // The plus is added only to digits that do not start with one: international digits
        // 4989123 get "+", and +4989123 gets nothing.
        const std::string prefix =
            cSipDisplay::checkInternationalPrefix(ctx, &called) && digits.rfind('+', 0) != 0 ? "+" : "";
        std::string user = digits;
        std::string reqUser;
        if (subscriberCaller)
        {
            if (epId > 0 && dialLikeAor(reply.m_registeredAor))
                user = reply.m_registeredAor;
            // For a subscriber the request URI goes without the prefix, while To and the contact
            // carry it. International digits 4989123 with no usable registered address give
            // 4989123 in the request URI and +4989123 in the other two. For other callers all
            // three have the plus.
            reqUser = user;
        }
        else
        {
            reqUser = prefix + digits;
            if (called.m_e164.m_uriFormat == URI_FORMAT_PHONE_A || called.m_e164.m_uriFormat == URI_FORMAT_PHONE_B)
                to.m_userParam = "phone";
        }
        to.m_user = escUser(prefix + user);
        req.m_user = escUser(reqUser);
        contact.m_user = escUser(prefix + user);
    }
    else if (called.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
    {
        const sUceSipUrlAddress& url = called.m_url;
        const std::string urlUser = cut(url.m_user, sizeof url.m_user - 1);
        if (urlUser.size() > 64)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:MLHG / Called number received from UCE is too long %d",
                      static_cast<int>(urlUser.size()));
            return 1;
        }
        std::string user = urlUser;
        // A subscriber calls the endpoint by the address it registered;
        // one that is no dialled form keeps the URL's user.
        if (subscriberCaller && epId > 0 && (reply.m_registeredAor[0] == '\0' || dialLikeAor(reply.m_registeredAor)))
            user = reply.m_registeredAor;
        findNonEscapedAndReplace(user, SipReverseEscapedCharTbl, false);
        to.m_user = req.m_user = contact.m_user = escUser(user);
        // Only a called URL can bring a host at this stage. After an E.164 number the request
        // URI's host is still empty, and that emptiness is what later lets the contact's host and
        // port move in.
        req.m_host = cut(url.m_host, HOST_MAX);
        req.m_maddr = cut(url.m_maddr, MADDR_MAX);
        req.m_port = static_cast<uint16_t>(url.m_port);
        to.m_host = req.m_host;
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Invalid called Party Address type received from UCE %d ", called.m_addressType);
        return 1;
    }

    // The original called party replaces the To user alone; the request URI and the contact keep
    // the number that is really called. It has to come after the user parts are set, or they would
    // overwrite it.
    if (!keepTo && hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY) && isTransferToOTGServiceProvider(ctx, setup))
        updateCalleeInfo(ctx, record, setup->m_origCalledParty);

    // The contacts come first because setTransportType4all marks as many contacts as this call
    // counted. The result is looked at only after the transport is set, so an invalid transport
    // returns 1 even when the contact step had failed with another code.
    const int contactResult = getContactFromSetup(ctx, record, setup);
    if (setTransportType4all(ctx, record, transportBitmap) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Failed to set transport type");
        return 1;
    }
    if (contactResult != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Failed to get Contact info from Setup");
        return contactResult;
    }
    if (contact.m_port == 0)
        contact.m_port = (contact.m_flags & sTempUriData::URL_FLAG_SECURE) != 0 ? 5061 : 5060;
    // A request URI without a host is sent to the first contact: for a dialled number with contact
    // host gw1 and port 5060 it becomes gw1 with port 5060. A host taken from a called URL is kept
    // together with its own port.
    if (req.m_host.empty())
    {
        req.m_host = contact.m_host;
        if (contact.m_port != 0)
            req.m_port = contact.m_port;
    }
    if (!contact.m_transport.empty())
        req.m_transport = cut(contact.m_transport, 10);
    if (!contact.m_maddr.empty())
        req.m_maddr = cut(contact.m_maddr, MADDR_MAX);

    if (ctx->getApplKind() != SIP_APPL_QSIG && hasParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL) &&
        !sipCmnControl.isPSAPmodeEnabled())
    {
        // Built from the request URI's host and port, so it has to stay after the step that fills
        // them from the contact: host gw1 and port 5060 give "sip:gw1:5060". It is taken before
        // the user is replaced by the service URN, though the user has no part in it.
        record->m_ng911RouteUri = cut("sip:" + req.m_host + ":" + std::to_string(req.m_port), 63);
        if (ctx->m_bits.m_xlaEpDoNotSendURN == 0)
        {
            // The call is routed by the SETUP's service URN (its emergency
            // data holds one when the text is a URN), else by the default.
            const std::string urn(setup->m_ng911Data.m_urn,
                                  ::strnlen(setup->m_ng911Data.m_urn, sizeof setup->m_ng911Data.m_urn));
            // The scheme is compared without regard to case, and something has to follow it: the
            // bare text "urn:" is four characters long and falls back to the default.
            const std::string service = strncasecmp(urn.c_str(), "urn:", 4) == 0 && urn.size() > 4
                                            ? sipHeaderLineText(urn)
                                            : std::string(DEFAULT_EMERGENCY_URN);
            // This type makes buildUriForCallSetup drop scheme, host and parameters and write the
            // user field as the whole URI, which is why the URN can be stored in the user.
            record->m_reqUri.m_uriType = sTempUriData::URI_TYPE_COMPLETE;
            req.m_user = service;
            if (hasParam(*setup, UCE_MSGPARAM_EXT1_EMERGENCY_URN_TO))
            {
                // To is the URN entry too: its user is the URN, which is
                // the whole URI text its builder writes.
                record->m_to.m_uriType = sTempUriData::URI_TYPE_COMPLETE;
                to.m_user = service;
                record->m_calledPartyUri = service;
            }
        }
        record->m_uriDataFlags |= sTempUriData::URI_DATA_NG911;
    }
    // The emergency routing items the SETUP passes through (GRUUs, route).
    if (ctx->getApplKind() != SIP_APPL_QSIG)
        ctx->populateNg911CallData(setup, setup->m_existingMsgParametersExt3);

    // Has to run after the request URI's host is final, because the kind of local host put into
    // From is derived from it.
    if (sipUpdateCallingPartyinfo(ctx, record, setup, reply) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Error While updating calling party informations.");
        return 1;
    }

    // A call for instant messages only (it rings with the messaging tone and
    // counts as an IM session). Only the SETUP of a CSTA third-party call says
    // so: the same indicator bit in a SETUP a SIP side built marks its
    // negotiated SDP.
    ctx->m_bits.m_imCall = setup->m_3pccCallType == UCE_3PCC_CALL_TYPE_CSTA &&
                                   (setup->m_3pccIndicator & UCE_3PCC_INDICATOR_IM_ONLY) != 0
                               ? 1
                               : 0;

    // The SETUP's offer; none means the INVITE goes without SDP. The area
    // is the negotiator's image at an offset that keeps its alignment.
    static_assert(sizeof(setup->m_sdpNegotiator) == sizeof(cSdpNegotiator));
    static_assert(offsetof(cUceSetup, m_sdpNegotiator) % alignof(cSdpNegotiator) == 0);
    const auto* sdp = reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator);
    // Without an offer the context is marked for delayed media; with one, the offer is handed to
    // the context's own SDP data.
    if (!sdp->isSdpPresent())
        ctx->setDelayedMediaStream(true);
    else
        ctx->sipUpdateUceSideSdp(sdp);

    // The clamp comes before the narrowing: 300 becomes 255, where a plain cast to eight bits
    // would give 44, and a negative counter becomes 0.
    if (hasParam(*setup, UCE_MSGPARAM_HOP_COUNTER))
        ctx->m_maxForwards = static_cast<uint8_t>(std::clamp(setup->m_hopCounter, 0, 255));

    // Runs after the calling party is set, so the network name also replaces a From host chosen
    // there, an anonymous one included. The user=phone mark is set on To, From and the request URI
    // even when the hosts are kept.
    if (sipCmnControl.getAsSipAppliance() && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0)
    {
        to.m_userParam = record->m_from.m_url.m_userParam = req.m_userParam = "phone";
        const std::string& network = sipCmnControl.texts().m_UcNetworkName;
        if (sipCmnControl.isOwnHostNameMode() && !network.empty())
            to.m_host = record->m_from.m_url.m_host = cut(network, HOST_MAX);
        else
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:AS-SIP: To and From keep their hosts: the FQDN setting is off or "
                                     "\"Quv/Sip/AsSipUcNetworkName\" is empty");
    }

    // The routing fields the sending side reads: the first target.
    record->m_targetHost = contact.m_host;
    record->m_targetPort = contact.m_port;
    // The numbers are the codes setTransportType4all stored: 2 for TLS and 1 for TCP, with 0
    // falling through to UDP.
    record->m_transportType = record->m_uriTransportType == 2   ? WIB_TT_TLS
                              : record->m_uriTransportType == 1 ? WIB_TT_TCP
                                                                : WIB_TT_UDP;
    return updateApplicationUrlData(ctx, setup, reply, record);
}

// Finds where the INVITE goes, from the connect address, the number query or the tunnelled data,
// and writes it to the first contact, the To host and the context's peer as the case needs.
// Returns 0, 1, or 4 when the number query answers 2. A result of 1 does not tell whether the 404
// release was sent: null input, other query failures and an unsupported second address return it
// without a release.
int cSipBaseCallpAppl::getContactFromSetup(cSipContext* ctx, sTempUriData* record, cUceSetup* setup)
{
    if (setup == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: UCE setup msg is null.");
        return 1;
    }
    if (ctx == nullptr || record == nullptr)
        return 1;
    const sUceGenericAddressElement called = calledAddress(*setup);
    sTempUriData::sUrl& first = record->m_contactInfo[0].m_url;
    sTempUriData::sUrl& to = record->m_to.m_url;
    auto release404 = [ctx] { ctx->SendReleaseToUce(404, 0, false, nullptr, 0); };
    if (hasParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS))
    {
        const cMsgHostAddressPort& connect = setup->m_connectAddress;
        const std::string host = cut(connect.m_host.getHostAddressText(), 63);
        switch (setup->m_connectAddressType)
        {
        // A domain name is stored unresolved, and the context's peer address is not touched. A
        // port of 0 leaves the contact's port as it was, and To takes the name only if a called
        // URL has not given it a host already.
        case CONNECT_DOMAIN:
            first.m_host = host;
            if (connect.m_port != 0)
                first.m_port = connect.m_port;
            record->m_contactCount = 1;
            if (to.m_host.empty())
                to.m_host = host;
            break;
        case CONNECT_ENUM: {
            cMsgIPAddress address;
            address.init();
            int port = 0;
            std::string enumHost;
            const int rc = getEnumFromXLA(address, host, port, &enumHost);
            // Of the query's failures only 2 is answered to the call engine from here, with a 404
            // release and the result 4. Any other nonzero code leaves with 1 and no release.
            if (rc == 2)
            {
                release404();
                return 4;
            }
            if (rc != 0)
                return 1;
            // The resolved address goes into both the contact and To, and unlike in the domain
            // case it replaces a To host that is already there.
            first.m_host = to.m_host = addressText(address);
            ctx->m_peerAddress = address;
            ctx->m_peerPort = static_cast<uint16_t>(port);
            // The call is now routed by the number-to-URI query: its look-up
            // object keeps the chosen entry for the answer and for a retry
            // on time-out.
            sipDlpInterfaceMake(ctx).setEnumHosts(enumHost, first.m_host);
            first.m_port = static_cast<uint16_t>(port);
            record->m_contactCount = 1;
            break;
        }
        case CONNECT_NUMERIC: {
            // A key-set line gets the connect address as peer and To host, but not as its contact
            // host. Its contact is counted only when the SETUP also has the calling party
            // subaddress; with a count of 0, setTransportType4all writes no transport to the
            // contact.
            const bool keyset = ctx->getApplKind() == SIP_APPL_KEYSET_LINE;
            // The call's peer is the connect address.
            ctx->m_peerAddress.init();
            ctx->m_peerAddress.setIPAddress(host.c_str());
            ctx->m_peerPort = connect.m_port;
            to.m_host = host;
            if (!keyset)
                first.m_host = host;
            if (!keyset || hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS))
                record->m_contactCount = 1;
            if (keyset)
                SIP_TRACE(SIP_TRC_DETAIL, "Key set call contact host = %s", first.m_host.c_str());
            first.m_port = connect.m_port;
            // The builder writes any nonzero port, so 5060 is held back here to keep it out of To:
            // port 5070 appears there as ":5070", while 5060 and 0 leave the To port as it was.
            if (connect.m_port != 0 && connect.m_port != 5060)
                to.m_port = connect.m_port;
            break;
        }
        default:
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: getContackFromSetup(): un-supported IP address type::%d",
                      setup->m_connectAddressType);
            release404();
            return 1;
        }
    }
    else
    {
        // Without a connect address the call can go on only when the SETUP marks the called party
        // as a SIP URL; the target is then taken from the tunnelled data and that URL.
        if (setup->m_calledIsSipUrl == 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: getContactFromSetup(): UCE_MSGPARAM_CONNECT_ADDRESS not present and "
                                     "bypass xla is not set");
            release404();
            return 1;
        }
        std::string resolveHost;
        int resolvePort = 0;
        // The starting value for the peer's port. A port in the tunnelled data or the look-up at
        // the end of this branch replaces it.
        ctx->m_peerPort = 5060;
        // The length stated in the SETUP is limited to the size of the data area; here it only
        // decides whether the tunnelled data is searched at all.
        const uint32_t pduLength = std::min<uint32_t>(setup->m_pduLength, sizeof setup->m_pduInfo);
        if (pduLength > 0)
        {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            const int rc = setup->m_pduInfo.getPduItem(PDU_CONTACT_HOST, &data, &length);
            if (rc != 0)
                SIP_TRACE(SIP_TRC_INFO, "Contact host address not obtained from PDU. getPduItem() return code [%d]", rc);
            else if (data == nullptr)
                SIP_TRACE(SIP_TRC_ERROR, "Contact host address not obtained correctly from PDU. Data pointer returned null");
            else
            {
                std::string host(reinterpret_cast<const char*>(data), length);
                // Going through c_str ends the name at its first zero byte, so an item of five
                // bytes holding "gw1" and two zeros gives a host of three characters.
                host = cut(host.c_str(), HOST_MAX);
                first.m_host = host;
                record->m_contactCount = 1;
                // An address can be used as the peer directly. A name is only remembered, because
                // a called SIP URL below may still take its place before the look-up is made.
                if (!cMsgIPAddress::isValid(host.c_str()))
                    resolveHost = host;
                else
                {
                    ctx->m_peerAddress.init();
                    ctx->m_peerAddress.setIPAddress(host.c_str());
                }
            }
            const uint8_t* portData = nullptr;
            uint32_t portLength = 0;
            const int prc = setup->m_pduInfo.getPduItem(PDU_CONTACT_PORT, &portData, &portLength);
            // Both the return code and the size are checked because the copy takes two bytes: a
            // one-byte item is not read as a port. The bytes are copied in the machine's own
            // order, and memcpy avoids reading through a pointer that may not be aligned.
            if (prc == 0 && portData != nullptr && portLength >= sizeof(uint16_t))
            {
                uint16_t port = 0;
                std::memcpy(&port, portData, sizeof port);
                first.m_port = port;
                ctx->m_peerPort = port;
                resolvePort = port;
            }
            else if (prc == 0 || setup->m_pduInfo.getPduItemLength(PDU_CONTACT_PORT) > 0)
            {
                // The item is there but holds no port (too short, or not
                // readable): the host is resolved at the default port.
                SIP_TRACE(SIP_TRC_INFO, "Contact port not obtained from PDU. getPduItem() return code [%d]", prc);
                resolvePort = 5060;
            }
        }
        // A called SIP URL is handled last, so its host and port replace the tunnelled ones for
        // the look-up. An address in the URL becomes the peer at once, and a name goes to the
        // look-up. The first contact keeps the host taken from the tunnelled data.
        if (called.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
        {
            const std::string host = cut(called.m_url.m_host, sizeof called.m_url.m_host - 1);
            resolveHost = cMsgIPAddress::isValid(host.c_str()) ? std::string() : host;
            if (resolveHost.empty() && !host.empty())
            {
                ctx->m_peerAddress.init();
                ctx->m_peerAddress.setIPAddress(host.c_str());
            }
            resolvePort = called.m_url.m_port;
        }
        if (!resolveHost.empty())
        {
            cMsgIPAddress address;
            address.init();
            // True means failure here. The resolved address is stored as the context's peer, while
            // the contact goes on naming the host it was given.
            if (getTransUriFromXLA(address, resolveHost, resolvePort))
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:getTransUriFromXLA  returned XLA_FAILURE.");
                release404();
                return 1;
            }
            ctx->m_peerAddress = address;
            ctx->m_peerPort = static_cast<uint16_t>(resolvePort);
        }
    }
    // Adds a second target behind the first. A numeric address that cannot be parsed or is zero,
    // and an empty domain name, are passed over without an error; an address of another type makes
    // the whole method return 1, although the first contact is already set.
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS))
    {
        const cMsgHostAddressPort& second = setup->m_secondConnectAddress;
        sTempUriData::sUrl& url = record->m_contactInfo[1].m_url;
        const std::string host = cut(second.m_host.getHostAddressText(), 63);
        switch (setup->m_secondConnectAddressType)
        {
        case CONNECT_NUMERIC:
            if (cMsgIPAddress address; address.setIPAddress(host.c_str()) && !address.isZero())
            {
                url.m_host = host;
                url.m_port = second.m_port;
                record->m_contactCount = 2;
            }
            break;
        case CONNECT_DOMAIN:
            if (host.empty())
                SIP_TRACE(SIP_TRC_INFO, "Second connect address: empty domain name");
            else
            {
                url.m_host = host;
                // A second target without a port takes this node's own configured SIP port instead
                // of leaving it open, as is done for the first domain contact.
                url.m_port = second.m_port != 0 ? second.m_port : static_cast<uint16_t>(sipCmnControl.getSipPort(0));
                record->m_contactCount = 2;
            }
            break;
        default:
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: un-supported 2nd connect IP address type::%d",
                      setup->m_secondConnectAddressType);
            return 1;
        }
    }
    return 0;
}

// Chooses one transport for the call and writes it to the record and to each counted contact. The
// contacts have to be counted before, and a bitmap without any of the three known bits returns 1
// with the record untouched.
int cSipBaseCallpAppl::setTransportType4all(cSipContext* /*ctx*/, sTempUriData* record, uint32_t transportBitmap)
{
    if (record == nullptr)
        return 1;
    const char* name = nullptr;
    int32_t code = 0;
    // The order of the tests is the preference when several bits are set: 7 gives UDP because bit
    // 1 is tested first, and 6 gives TLS (code 2) because bit 4 is tested before bit 2.
    if ((transportBitmap & 1u) != 0)
    {
        name = "udp";
        code = 0;
    }
    else if ((transportBitmap & 4u) != 0)
    {
        name = "tls";
        code = 2;
    }
    else if ((transportBitmap & 2u) != 0)
    {
        name = "tcp";
        code = 1;
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Invalid transportType (bitmap=%d) from XLA", static_cast<int>(transportBitmap));
        return 1;
    }
    record->m_uriTransportType = code;
    // UDP leaves the request URI without a transport of its own.
    if (code != 0)
    {
        record->m_reqUri.m_url.m_transport = name;
        record->m_reqUri.m_url.m_transportCode = code;
    }
    // The count is limited to the size of the contact array, so a wrong count cannot lead the loop
    // past its end; with 0 the loop does nothing.
    const int count = std::clamp(record->m_contactCount, 0, sTempUriData::MAX_TARGET_CONTACTS);
    for (int i = 0; i < count; ++i)
    {
        record->m_contactInfo[i].m_url.m_transport = name;
        record->m_contactInfo[i].m_url.m_transportCode = code;
        record->m_contactInfo[i].m_url.m_flags &= static_cast<uint8_t>(~sTempUriData::URL_FLAG_SECURE);
    }
    // With the flag cleared the builder writes "sip:" and not "sips:", also when the transport is
    // TLS.
    for (sTempUriData::sUrl* url : {&record->m_to.m_url, &record->m_from.m_url, &record->m_reqUri.m_url})
        url->m_flags &= static_cast<uint8_t>(~sTempUriData::URL_FLAG_SECURE);
    return 0;
}

// Replaces the To user by the given party's number, with a plus when the number is international.
// Without a usable number the error is traced and To stays as it was; the result is 0 in each
// case.
int cSipBaseCallpAppl::updateCalleeInfo(cSipContext* ctx, sTempUriData* record, sCisDisplayInfo& info)
{
    if (record == nullptr)
        return 0;
    const std::string number = cut(info.m_numInfo.m_number.getDn(), USER_MAX);
    if (info.m_numberPresent != 0 && !number.empty() && info.m_numInfo.outOfAreaUnavailable == 0)
    {
        const std::string prefix = cSipDisplay::checkInternationalPrefix(ctx, &info.m_numInfo) ? "+" : "";
        record->m_to.m_url.m_user = escUser(cut(prefix + number, USER_MAX));
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "Num or URI OCP/CDN address type not included from UCE");
    return 0;
}

// ---- the calling party (From) ------------------------------------------------

namespace
{
// Bits that are or-ed into the context's privacy value, so bits set earlier survive: 0x01 with
// both of these added becomes 0x25.
constexpr uint8_t PRIVACY_USER = 0x04;
constexpr uint8_t PRIVACY_ID = 0x20;
constexpr int NAME_ESCAPE_MAX = 61;
constexpr std::size_t DISPLAY_MAX = 62;
constexpr const char* ANONYMOUS_DISPLAY = "\"Anonymous\"";

// Asks the context's bit, not the SETUP's account authority that formUriheaderData compares; the
// choice of a From source and its restrictions follow this bit.
bool subscriberCtx(const cSipContext* ctx)
{
    return ctx->m_bits.m_wibSubscriber != 0;
}

// The SETUP says that the call goes to a private network: the call engine
// marks such a call with the private-network option of the bit-wise data.
bool privateNetworkCall(const cUceSetup* setup)
{
    return setup != nullptr && hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
           (setup->m_setupOptionBits & UCE_SETUP_BITS_SIPNNI_PRIVNW) != 0;
}

// Replaces user and host only. A display name, a port or parameters already in From are left to
// the caller.
void anonymousFrom(sTempUriData* record)
{
    record->m_from.m_url.m_user = SIP_ANONYMOUS_USER;
    record->m_from.m_url.m_host = SIP_ANONYMOUS_HOST;
}

// The name of a display record into From: marked as given; a restricted or
// unavailable name empties it; an empty text leaves it as it was.
void displayName(sTempUriData* record, bool restricted, bool unavailable, std::string_view name)
{
    sTempUriData::sParty& from = record->m_from;
    // Marked even when the name ends up empty, because setLocalUriForCallSetup passes the name on
    // only if it was given; this is how a restricted name clears the one in the dialog.
    from.m_displayGiven = true;
    if (restricted || unavailable)
    {
        from.m_displayName.clear();
        return;
    }
    if (name.empty())
        return;
    const std::string escaped = escapeCodeSipDisplay(std::string(name), NAME_ESCAPE_MAX);
    from.m_displayName = escaped.empty() ? std::string() : cut(cSipDisplay::addNameQuotes(escaped), DISPLAY_MAX);
}
} // namespace

// Hides a caller in a From that is already filled, so it has to be called after user and host are
// set. The cases are tested in a fixed order: subscriber, private network, trunk that accepts
// restricted numbers, any other trunk. For a subscriber the privacy value stays as it is.
void cSipBaseCallpAppl::sipSetFromHdrWhenRestrictions(cSipContext* ctx, sTempUriData* record, cUceSetup* setup,
                                                      uint8_t privacy, bool numberUnavailable)
{
    if (ctx == nullptr || record == nullptr)
        return;
    if (subscriberCtx(ctx))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Subscriber with Restricted Presentation", ctx->getCallId());
        anonymousFrom(record);
        return;
    }
    if (privateNetworkCall(setup))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Private NW Trunk with Restricted Presentation", ctx->getCallId());
        // Towards a private network the number itself stays in the user and only the host becomes
        // anonymous. If the number is unavailable there is nothing to keep, and both are replaced.
        if (numberUnavailable)
            anonymousFrom(record);
        else
            record->m_from.m_url.m_host = SIP_ANONYMOUS_HOST;
        ctx->m_bits.m_callerCLIR = 1;
        ctx->setSipPrivacy(static_cast<uint8_t>(privacy | PRIVACY_ID));
        return;
    }
    // The value is the one sipUpdateCallingPartyinfo has just read from the endpoint profile for
    // callers without the subscriber authority; 1 and 2 count as full privacy and any other value
    // as basic.
    const bool fullPrivacy = ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 2;
    if (!numberUnavailable && ctx->bits2(CTX2_INCLUDE_RESTRICTED_IN_FROM))
    {
        // The trunk takes the restricted number itself; only the name is
        // hidden, and the Privacy header says so.
        SIP_TRACE(SIP_TRC_INFO,
                  fullPrivacy ? "(%s) Trunk with Full Privacy and IncludeRestrictedNumbersInFrom Attr set"
                              : "(%s) Trunk with Basic Privacy and IncludeRestrictedNumbersInFrom Attr set",
                  ctx->getCallId());
        record->m_from.m_displayName = ANONYMOUS_DISPLAY;
        ctx->m_bits.m_callerCLIR = 1;
        // Starting from 0, full privacy gives 0x04 | 0x20 = 0x24 and basic privacy gives 0x04.
        ctx->setSipPrivacy(static_cast<uint8_t>(privacy | PRIVACY_USER | (fullPrivacy ? PRIVACY_ID : 0)));
        return;
    }
    anonymousFrom(record);
    if (fullPrivacy)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Trunk with Restricted Presentation and Full Privacy", ctx->getCallId());
        // The restriction mark has an effect later on: under phone-parameter rule 1,
        // addUriPhoneUserParam leaves out user=phone for a call that carries it. With basic
        // privacy neither the mark nor the privacy bits are set.
        ctx->m_bits.m_callerCLIR = 1;
        ctx->setSipPrivacy(static_cast<uint8_t>(privacy | PRIVACY_ID));
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "(%s) Trunk with Restricted Presentation and Basic Privacy", ctx->getCallId());
}

// Puts a number into From and then applies its marks. Restriction is tested first and is told
// whether the number is also unavailable, so a number with both marks follows the restricted path
// alone.
void cSipBaseCallpAppl::sipUpdateDisplayPartyNumb(cSipContext* ctx, sTempUriData* record, const sCisNumInfo& num,
                                                  cUceSetup* setup, uint8_t privacy)
{
    if (ctx == nullptr || record == nullptr)
        return;
    sTempUriData::sParty& from = record->m_from;
    const std::string prefix = cSipDisplay::checkInternationalPrefix(ctx, &num) ? "+" : "";
    std::string number;
    std::string host;
    const std::string text = cut(num.m_number.getDn(), sizeof num.m_number);
    // The number's text may be a SIP URI, so it is split into user and host. The local host
    // already in From is replaced only when the text brings a host of its own.
    getUserHostFromSipUri(text.c_str(), &number, &host);
    from.m_url.m_user = escUser(sipHeaderLineText(prefix + number));
    if (!host.empty())
        from.m_url.m_host = cut(sipHeaderLineText(host), HOST_MAX);
    if (num.restrictedNumberIndication != 0)
        sipSetFromHdrWhenRestrictions(ctx, record, setup, privacy, num.outOfAreaUnavailable != 0);
    else if (num.outOfAreaUnavailable != 0)
    {
        // An unavailable number is removed from From for a subscriber; for other endpoints it
        // stays and is marked as a telephone number.
        if (subscriberCtx(ctx))
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Subscriber with outOfAreaUnavailable set", ctx->getCallId());
            from.m_url.m_user.clear();
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) user=phone set for NON-Subscriber", ctx->getCallId());
            from.m_url.m_userParam = "phone";
        }
    }
}

// Fills From with the user and host of an alphanumeric identity. The number behind it is not
// examined here, so a restriction is passed on with the number counted as available.
void cSipBaseCallpAppl::sipUpdateDisplayPartyAlphaSipUri(cSipContext* ctx, sTempUriData* record, std::string_view uri,
                                                         cUceSetup* setup, uint8_t privacy, bool restricted)
{
    if (ctx == nullptr || record == nullptr)
        return;
    std::string user;
    std::string host;
    getUserHostFromSipUri(std::string(uri).c_str(), &user, &host);
    findNonEscapedAndReplace(user, SipReverseEscapedCharTbl, false);
    record->m_from.m_url.m_user = escUser(sipHeaderLineText(user));
    if (!host.empty())
        record->m_from.m_url.m_host = cut(sipHeaderLineText(host), HOST_MAX);
    if (restricted)
        sipSetFromHdrWhenRestrictions(ctx, record, setup, privacy, false);
}

void cSipBaseCallpAppl::sipUpdateDisplayPartyName(cSipContext* ctx, sTempUriData* record, const sCisNameInfo& name)
{
    if (ctx == nullptr || record == nullptr)
        return;
    displayName(record, name.m_priv != 0, name.m_outOfArea != 0, cut(name.m_name, sizeof name.m_name - 1));
}

void cSipBaseCallpAppl::sipUpdateDisplayPartyNameGeneric(cSipContext* ctx, sTempUriData* record,
                                                         const sGenericName& name)
{
    if (ctx == nullptr || record == nullptr)
        return;
    // The value 1 marks a restricted or an unavailable name. The length is limited by the array,
    // so a name that fills it without a terminating zero is not read past its end.
    displayName(record, name.m_presentation == 1, name.m_availability == 1,
                std::string_view(name.m_name, ::strnlen(name.m_name, sizeof name.m_name)));
}

// Takes the name and the identity of one display record into From. True means that the user part
// was set. The name is written first, so a false result can still have changed the display name,
// and it stays unless a later source gives another.
bool cSipBaseCallpAppl::sipUpdateDisplayParty(cSipContext* ctx, sTempUriData* record, const sCisDisplayInfo* info,
                                              uint8_t privacy, cUceSetup* setup)
{
    if (info == nullptr || ctx == nullptr || record == nullptr || setup == nullptr)
        return false;
    if (info->m_namePresent != 0)
        sipUpdateDisplayPartyName(ctx, record, info->m_nameInfo);
    // The alphanumeric identity needs the calling endpoint in the
    // translation data.
    XLA::XlaEpInfoReqMsg request;
    std::strncpy(request.m_requester, SIP_XLA_REQUESTER, sizeof request.m_requester - 1);
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::snprintf(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, "%d", setup->m_callingEndPointId);
    XLA::XlaEpInfoReplyMsg caller;
    // Both the call's own result and the return code in the reply have to report success. If the
    // endpoint is not found, its authority cannot be judged, so the alphanumeric identity is not
    // considered and only the number can be used.
    if (XLA::xlaGetEpInfo(request, caller) != 1 || caller.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Could NOT retrieve info. The epId %d is not present in the XLA database",
                  ctx->getCallId(), setup->m_callingEndPointId);
        if (info->m_numberPresent == 0)
            return false;
        sipUpdateDisplayPartyNumb(ctx, record, info->m_numInfo, setup, privacy);
        return true;
    }
    // Shown for a caller that is no subscriber of this system, or for any
    // caller when the called endpoint takes it whenever there is one; never
    // when the called endpoint refuses it.
    if (info->sipUriInfoIncluded != 0 && !info->m_sipUri.isNull() &&
        !ctx->bits2(CTX2_DO_NOT_SEND_ALPHANUMERIC_URI) &&
        ((caller.m_accountAuth & 1) == 0 || ctx->bits2(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL)))
    {
        sipUpdateDisplayPartyAlphaSipUri(ctx, record, info->m_sipUri.getUri(), setup, privacy,
                                         info->m_numInfo.restrictedNumberIndication != 0);
        return true;
    }
    if (info->m_numberPresent == 0)
        return false;
    sipUpdateDisplayPartyNumb(ctx, record, info->m_numInfo, setup, privacy);
    return true;
}

// The three variants exclude one another: this one needs the subscriber bit, the trunk one needs
// no subscriber and no private network, and the last one needs a private network without a
// subscriber. They can therefore be tried in a row, and at most one of them touches From.
bool cSipBaseCallpAppl::sipUpdateCallingPartyinfoSubscriber(cSipContext* ctx, sTempUriData* record, uint8_t privacy,
                                                            cUceSetup* setup)
{
    if (ctx == nullptr || setup == nullptr || !subscriberCtx(ctx))
        return false;
    // A subscriber sees the public identity first when its endpoint asks
    // for it, else the caller's display.
    if (ctx->bits2(CTX2_SEND_PUBLIC_ID_IN_FROM) && hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO) &&
        sipUpdateDisplayParty(ctx, record, &setup->m_publicDisplayInfo, privacy, setup))
        return true;
    return hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) &&
           sipUpdateDisplayParty(ctx, record, &setup->m_displayInfo, privacy, setup);
}

bool cSipBaseCallpAppl::sipUpdateCallingPartyinfoTrunk(cSipContext* ctx, sTempUriData* record, uint8_t privacy,
                                                       cUceSetup* setup)
{
    if (ctx == nullptr || setup == nullptr || subscriberCtx(ctx) || privateNetworkCall(setup))
        return false;
    // A public trunk: the authentication number, the forwarding party or
    // the referring party when the trunk asks for them, else the caller.
    if (ctx->bits2(CTX2_SEND_AUTH_NUMBER_IN_FROM) && hasParam(*setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER))
    {
        // Only the number is taken here, so this path sets no display name, and the dialog's local
        // name is not changed by it.
        sipUpdateDisplayPartyNumb(ctx, record, setup->m_authenticationNumber, setup, privacy);
        return true;
    }
    if (ctx->bits2(CTX2_SEND_FORWARDING_NUMBER))
    {
        // The forwarding party counts only with a redirect counter other than 0. If it has no
        // usable identity the referring party is tried, and after that the caller.
        if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY) && hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) &&
            setup->m_redirectingInfo.redirectCounter != 0 &&
            sipUpdateDisplayParty(ctx, record, &setup->m_redirectingParty, privacy, setup))
            return true;
        if (hasParam(*setup, UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY) &&
            sipUpdateDisplayParty(ctx, record, &setup->m_referredByDisplay, privacy, setup))
            return true;
    }
    return hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) &&
           sipUpdateDisplayParty(ctx, record, &setup->m_displayInfo, privacy, setup);
}

// Has no second choice: without a usable public identity it returns false, and From is filled from
// the plain calling party instead.
bool cSipBaseCallpAppl::sipUpdateCallingPartyinfoPrivateNW(cSipContext* ctx, sTempUriData* record, uint8_t privacy,
                                                           cUceSetup* setup)
{
    if (ctx == nullptr || setup == nullptr || subscriberCtx(ctx) || !privateNetworkCall(setup))
        return false;
    // A private network sees the public identity.
    return hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO) &&
           sipUpdateDisplayParty(ctx, record, &setup->m_publicDisplayInfo, privacy, setup);
}

// The last source for From, used when no display record gave an identity. User, host, maddr and
// port come from the calling party's address; an empty host or maddr leaves what From already
// holds, while an empty user is written.
void cSipBaseCallpAppl::sipUpdateCallingPartyNumb(cSipContext* ctx, sTempUriData* record,
                                                  const sUceOrigAddressElement& party, cUceSetup* setup,
                                                  uint8_t privacy)
{
    if (ctx == nullptr || record == nullptr)
        return;
    sTempUriData::sParty& from = record->m_from;
    uint8_t presentation = 0;
    int32_t uriFormat = 0;
    std::string user;
    std::string host;
    std::string maddr;
    int32_t port = 0;
    cSipDisplay::getFieldsfromGenericOrigAddr(&party, ctx, presentation, uriFormat, user, &host, &maddr, &port);
    from.m_url.m_user = escUser(sipHeaderLineText(user));
    host = sipHeaderLineText(host);
    maddr = sipHeaderLineText(maddr);
    if (!host.empty())
        from.m_url.m_host = cut(host, HOST_MAX);
    if (!maddr.empty())
        from.m_url.m_maddr = cut(maddr, MADDR_MAX);
    // Only a URL address carries a port of its own; for the other types the port is reset to 0, so
    // the builder writes none.
    from.m_url.m_port = party.m_address.m_addressType == UCE_ADDRESS_TYPE_SIPURL ? static_cast<uint16_t>(port) : 0;
    // A value of 1 hides the caller. With 3 or 4 the number is not usable as an identity: a
    // subscriber gets an empty user, and another endpoint keeps the number, marked as a telephone
    // number if its format is 4 or 5. Other values show the caller unchanged.
    switch (presentation)
    {
    case 1:
        sipSetFromHdrWhenRestrictions(ctx, record, setup, privacy, false);
        break;
    case 3:
    case 4:
        if (subscriberCtx(ctx))
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Subscriber with No Indication / Not Available", ctx->getCallId());
            from.m_url.m_user.clear();
        }
        else if (uriFormat == URI_FORMAT_PHONE_A || uriFormat == URI_FORMAT_PHONE_B)
            from.m_url.m_userParam = "phone";
        break;
    default:
        break;
    }
}

// Fills From in two steps: first this node's host as a starting value, then the first source that
// can name a caller. The result is 0 on each path, null input included.
int cSipBaseCallpAppl::sipUpdateCallingPartyinfo(cSipContext* ctx, sTempUriData* record, cUceSetup* setup,
                                                 const XLA::XlaEpInfoReplyMsg& reply)
{
    if (ctx == nullptr || record == nullptr || setup == nullptr)
        return 0;
    // The kind of the request URI's host decides which of this node's names or addresses goes into
    // From, so the request URI has to be complete before this call.
    const XLA::ContactAddrType hostType = getContactTypeForHost(record->m_reqUri.m_url.m_host.c_str(), false);
    const bool server2server = isServer2ServerEndpoint(reply);
    std::string localHost = localViaDomain(server2server, hostType);
    // A node without a Via domain names its own address (or the
    // placeholder host), never an empty host.
    if (localHost.empty())
    {
        cConnHdl own;
        own.m_server2server = server2server;
        localHost = sipCmnControl.getIpAddrDotted(own, hostType);
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) EP server2server=(%d), localHost=(%s)", ctx->getCallId(), server2server ? 1 : 0,
              localHost.c_str());
    record->m_from.m_url.m_host = localHost;
    // Cleared before any source is tried, so the mark tells later whether one of them gave a
    // display name for this call.
    record->m_from.m_displayGiven = false;
    // Must come before the sources are tried, because the restriction handling they may reach
    // reads this value to tell full from basic privacy.
    if (setup->m_accountAuth != ACCOUNT_AUTH_SUBSCRIBER)
        ctx->m_epPrivacySupport = getEndpointPrivacy(setup->m_endpointProfileId);

    const uint8_t privacy = ctx->getSipPrivacy();
    // The order is the order of evaluation: the first source that returns true ends the search,
    // and the calling party element is used only after all three have declined.
    if (sipUpdateCallingPartyinfoSubscriber(ctx, record, privacy, setup) ||
        sipUpdateCallingPartyinfoTrunk(ctx, record, privacy, setup) ||
        sipUpdateCallingPartyinfoPrivateNW(ctx, record, privacy, setup))
        return 0;
    if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY))
        sipUpdateCallingPartyNumb(ctx, record, setup->m_callingParty, setup, privacy);
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No Info available in any field ", ctx->getCallId());
        // With an empty user the builder writes the anonymous host directly after the scheme,
        // without an "@".
        record->m_from.m_url.m_user.clear();
        record->m_from.m_url.m_host = SIP_ANONYMOUS_HOST;
    }
    return 0;
}

// ---- this side's Contact ------------------------------------------------------

namespace
{
// Tested by setLocalTargetUri: a client side with this privacy bit shows the anonymous user in its
// Contact.
constexpr uint8_t PRIVACY_HEADER = 0x01;
} // namespace

// Tells whether the Contact is to be a "sips:" URI. TLS is needed in either case; beyond that the
// secure mark may come from the To entry of the record or, without it, from the dialog's own flag.
// A TLS transport alone is not enough, and null input gives false.
bool cSipBaseCallpAppl::isSipSecureUriType(const cSipContext* ctx, const cSipDialogBase* dialog) const
{
    if (ctx == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No CTX [%p] / dialog[%p] ", static_cast<const void*>(ctx),
                  static_cast<const void*>(dialog));
        return false;
    }
    const bool tls = dialog->m_transportType == WIB_TT_TLS;
    const sTempUriData* record = ctx->getTempUriData();
    bool secure = false;
    if (record != nullptr && (record->m_to.m_url.m_flags & sTempUriData::URL_FLAG_SECURE) != 0)
        secure = tls;
    else
    {
        if (record == nullptr)
            SIP_TRACE(SIP_TRC_DETAIL, "No temp uri data, using dialog pD->secure[%d] pD->transpType[%d]",
                      dialog->flag(DLG_IS_SECURE) ? 1 : 0, dialog->m_transportType);
        secure = dialog->flag(DLG_IS_SECURE) && tls;
    }
    if (secure)
        SIP_TRACE(SIP_TRC_DETAIL, "setGetDialogAndSendEvent: transport = sips:");
    return secure;
}

// Builds this side's Contact from a user, the parameters and flags. The user is chosen in order:
// the alternative one, for a server the called user, the anonymous one under header privacy, else
// the calling user. If the record has been given up by now, the user comes from the dialog's local
// URI instead.
void cSipBaseCallpAppl::setLocalTargetUri(cSipContext* ctx, cSipDialogBase* dialog, bool secure,
                                          const std::string& altUser)
{
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null dialog pointer");
        return;
    }
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    const sTempUriData* record = ctx->getTempUriData();
    if (ctx->getApplKind() == SIP_APPL_QSIG && record != nullptr &&
        (record->m_contactInfo[0].m_url.m_flags & sTempUriData::URL_FLAG_SECURE) != 0 &&
        dialog->m_transportType == WIB_TT_TLS)
    {
        dialog->setFlag(DLG_IS_SECURE, true);
        SIP_TRACE(SIP_TRC_DETAIL, "SIP-Q: QSIG, TLS call. Set is secure to true");
    }
    // The user of the dialog's local URI (a server-side dialog keeps that
    // text unparsed).
    auto localUser = [dialog] {
        return std::string(sipdlg::uriPartsView(dialog->localUriView()).user.substr(0, SIP_DLG_NAME_MAX));
    };
    std::string user;
    if (!altUser.empty())
    {
        user = altUser;
        SIP_TRACE(SIP_TRC_DETAIL, "using alternate contact %s", altUser.c_str());
    }
    else if (ctx->getUaType() == UA_SERVER)
        user = record != nullptr ? record->m_to.m_url.m_user : localUser();
    else if ((ctx->getSipPrivacy() & PRIVACY_HEADER) != 0)
        user = SIP_ANONYMOUS_USER;
    else
    {
        if (record == nullptr)
            user = localUser();
        else if (!record->m_from.m_url.m_user.empty())
            user = ((record->m_from.m_url.m_flags & sTempUriData::URL_FLAG_PLUS_USER) != 0 ? "+" : "") +
                   record->m_from.m_url.m_user;
        // Drops a host that came along with the user: "anna@gw1" becomes "anna". Without an "@"
        // find returns npos and the whole text is kept.
        user = user.substr(0, user.find('@'));
    }

    std::string params = getLocalTargetUriParm();
    if ((sipCmnControl.isESRPmodeEnabled() || sipCmnControl.isEnterprise911modeEnabled()) && record != nullptr &&
        !record->m_contactGruu.empty())
        params += ";gr=" + record->m_contactGruu;
    if (sipCmnControl.getAsSipAppliance())
        dialog->setAsSipInterface(dialog->flag(DLG_AS_SIP_INTERFACE) || ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0 ||
                                  (record != nullptr && (record->m_proxyContactAttr & XLA::XLA_CONTACT_ATTR_AS_SIP) != 0));
    dialog->setLocalTargetURI(user, secure, ctx->m_bits.m_isFocus != 0, params);
}

// Uses the application's own call context and works out the secure choice itself; the longer form
// takes that choice from its caller.
void cSipBaseCallpAppl::setLocalTargetUri(cSipDialogBase* dialog, const std::string& altUser)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), altUser);
}

// ---- URI texts of an outgoing call's dialog -------------------------------------

namespace
{
constexpr std::size_t URI_TEXT_MAX = 255;

// Writes prefix and value together or not at all, so an empty field leaves no bare ";transport="
// in the URI.
void appendIf(std::string& text, const char* prefix, const std::string& value)
{
    if (!value.empty())
    {
        text += prefix;
        text += value;
    }
}
} // namespace

void cSipBaseCallpAppl::addUriPhoneUserParam(const cSipContext* ctx, const cTempSipUrl* url, std::string& text) const
{
    if (url == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot build uri");
        return;
    }
    // Rule 2 writes the parameter in each case, rule 1 only when the caller is not restricted, and
    // any other value leaves it out. A null context counts as not restricted.
    const int32_t rule = sipCmnControl.m_phoneUserParameter;
    if (rule == 2 || (rule == 1 && (ctx == nullptr || ctx->m_bits.m_callerCLIR == 0)))
        text += ";user=" + url->m_userParam;
}

// Writes the URI piece by piece into `text`, whose former content is replaced. User +4989123, host
// gw1, port 5060 and transport tcp give "sip:+4989123@gw1:5060;transport=tcp". On a text that is
// too long it returns 1 but leaves that text in place, so callers have to go by the result.
int cSipBaseCallpAppl::buildUriForCallSetup(const cSipContext* ctx, const cTempSipUrl* url, int32_t urlType,
                                            std::string& text) const
{
    if (url == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot build uri");
        return 1;
    }
    const uint8_t flags = url->m_flags;
    text = urlType == sTempUriData::URI_TYPE_TEL               ? "tel:"
           : (flags & sTempUriData::URL_FLAG_SECURE) != 0      ? "sips:"
                                                               : "sip:";
    const bool user = !url->m_user.empty();
    if (user)
    {
        if ((flags & sTempUriData::URL_FLAG_PLUS_USER) != 0)
            text += '+';
        text += url->m_user;
        // These parameters stand before the "@" and so belong to the user part; the similar ones
        // written after the host belong to the URI. The order of the statements decides on which
        // side they land.
        appendIf(text, ";rn=", url->m_userRn);
        if ((flags & sTempUriData::URL_FLAG_CARRIER) != 0)
            text += ";cic=" + url->m_cic;
        if ((flags & sTempUriData::URL_FLAG_USER_NPDI) != 0)
            text += ";npdi";
        appendIf(text, ";", url->m_userParams);
    }
    // A "tel:" URI ends with the user part: the same +4989123 gives "tel:+4989123", and host,
    // port, transport and the parameters that follow are left out.
    if (urlType != sTempUriData::URI_TYPE_TEL)
    {
        if (!url->m_host.empty())
            text += (user ? "@" : "") + url->m_host;
        if (url->m_port != 0)
            text += ":" + std::to_string(url->m_port);
        if (!url->m_rn.empty())
            text += std::string(";rn=") + ((flags & sTempUriData::URL_FLAG_PLUS_RN) != 0 ? "+" : "") + url->m_rn;
        if ((flags & sTempUriData::URL_FLAG_NPDI) != 0)
            text += ";npdi";
        appendIf(text, ";transport=", url->m_transport);
        if (!url->m_userParam.empty())
        {
            // Only the value "phone", in any case, is subject to the configured rule; another
            // value is written as it stands.
            if (strcasecmp(url->m_userParam.c_str(), "phone") == 0)
                addUriPhoneUserParam(ctx, url, text);
            else
                text += ";user=" + url->m_userParam;
        }
        appendIf(text, ";method=", url->m_method);
        if (url->m_ttl > 0)
            text += ";ttl=" + std::to_string(url->m_ttl);
        appendIf(text, ";maddr=", url->m_maddr);
        if ((flags & sTempUriData::URL_FLAG_LR) != 0)
            text += ";lr";
        appendIf(text, ";", url->m_hostParams);
        appendIf(text, ";", url->m_otherParams);
        appendIf(text, ";dtg=", url->m_dtg);
        appendIf(text, ";dai=", url->m_dai);
        if (urlType == sTempUriData::URI_TYPE_COMPLETE && (ctx == nullptr || ctx->getApplKind() != SIP_APPL_QSIG))
        {
            // The user holds the service URN.
            SIP_TRACE(SIP_TRC_DETAIL, "LVL1:URI type URN detected");
            // Replaces all that was built so far, scheme and host included, by the user field
            // alone, so a stored port or transport has no effect for this type.
            text = user ? url->m_user : DEFAULT_EMERGENCY_URN;
        }
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Built URI = %s", text.c_str());
    // The limit counts the finished text: 255 characters pass and 256 are refused.
    if (text.size() > URI_TEXT_MAX)
    {
        SIP_TRACE(SIP_TRC_ERROR, "uri is longer than max size (length=%d)", static_cast<int>(text.size()));
        return 1;
    }
    return 0;
}

// Stores the To entry as the dialog's remote URI. The display name is set before the text is
// built, so when building fails the dialog already has the new name but keeps its former URI.
int cSipBaseCallpAppl::setRemoteUriForCallSetup(cSipContext* ctx, cSipDialogBase* dialog)
{
    const sTempUriData* record = ctx != nullptr ? ctx->getTempUriData() : nullptr;
    if (record == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot update RemoteUri in Dialog");
        return 1;
    }
    const sTempUriData::sParty& to = record->m_to;
    // The display name only when one was given for the entry: a given
    // empty name (a restricted one) empties the dialog's.
    if (to.m_uriType == sTempUriData::URI_TYPE_SIP && to.m_displayGiven)
        dialog->setRemoteDisplayName(to.m_displayName);
    std::string text;
    if (const int rc = buildUriForCallSetup(ctx, &to.m_url, to.m_uriType, text); rc != 0)
        return rc;
    if (sipCmnControl.isESRPmodeEnabled() && !record->m_ruriGruu.empty())
        text += ";gr=" + record->m_ruriGruu;
    dialog->setRemoteUri(text.c_str(), text.size());
    SIP_TRACE(SIP_TRC_DETAIL, "Setting Remote URI %s)", text.c_str());
    return 0;
}

int cSipBaseCallpAppl::setRemoteTargetForCallSetup(cSipContext* ctx, cSipDialogBase* dialog)
{
    const sTempUriData* record = ctx != nullptr ? ctx->getTempUriData() : nullptr;
    if (record == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot update RemoteUri in Dialog");
        return 1;
    }
    const sTempUriData::sParty& req = record->m_reqUri;
    int32_t type = req.m_uriType;
    // The setting takes precedence over the type recorded for the entry, so the request URI is
    // then written from its user part alone.
    if (sipCmnControl.m_setRUriToTelUri)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Building Request URI using TEL");
        type = sTempUriData::URI_TYPE_TEL;
    }
    std::string text;
    const int rc = buildUriForCallSetup(ctx, &req.m_url, type, text);
    if (rc == 0)
    {
        if (sipCmnControl.isESRPmodeEnabled() && !record->m_ruriGruu.empty())
            text += ";gr=" + record->m_ruriGruu;
        // The text is cut to the longest target a dialog takes, while the trace that follows shows
        // it in full.
        dialog->setRemoteTarget(std::string_view(text).substr(0, SIP_TARGET_MAX_LEN));
        SIP_TRACE(SIP_TRC_DETAIL, "Setting Remote Target to %s)", text.c_str());
    }
    // Set whether or not the target could be built, so after a failure the dialog has the new
    // request user together with its former target.
    dialog->setRequestUser(req.m_url.m_user);
    return rc;
}

// Stores the From entry as the dialog's local URI. It reads what the calling party step left in
// the record, so it has to run after formUriheaderData; a null context, record or dialog returns 1
// with nothing changed.
int cSipBaseCallpAppl::setLocalUriForCallSetup(cSipContext* ctx, cSipDialogBase* dialog)
{
    const sTempUriData* record = ctx != nullptr ? ctx->getTempUriData() : nullptr;
    if (record == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Cannot update LocalUri in Dialog");
        return 1;
    }
    const sTempUriData::sParty& from = record->m_from;
    if (from.m_uriType == sTempUriData::URI_TYPE_SIP && from.m_displayGiven)
    {
        dialog->setLocalDisplayName(from.m_displayName);
        SIP_TRACE(SIP_TRC_DETAIL, "Setting Local Display Name to %s)", from.m_displayName.c_str());
    }
    std::string text;
    if (const int rc = buildUriForCallSetup(ctx, &from.m_url, from.m_uriType, text); rc != 0)
        return rc;
    dialog->setLocalUri(text.c_str(), text.size());
    SIP_TRACE(SIP_TRC_DETAIL, "Setting Local URI to %s)", text.c_str());
    return 0;
}
