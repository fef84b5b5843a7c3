// The asserted identity of outgoing requests and responses: which party a
// call-engine message speaks for, whether the header is built at all (kind
// of call, endpoint privacy and attributes), the anonymous identity for a
// number that may not be shown, and the "id" privacy the Privacy header
// later writes. Also the identity from diversion data, the original called
// identity of an answer and the identity rebuilt from what the call saved.
#include "sipDisplayUtil.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipOptHdr.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <string>

namespace
{
// Length limit handed to escapeCodeSipDisplay for each display name that is escaped in this file.
constexpr std::size_t kEscapeLimit = 61;

// Lets traces print a call id even before the context was checked; a null context gives an empty
// text instead of a null pointer for %s.
const char* idCallId(const cSipContext* ctx)
{
    return ctx != nullptr ? ctx->m_callId : "";
}

// Two of the endpoint's privacy settings count as full privacy. Like the next helpers this reads
// ctx without a test, so callers must have ruled out null.
bool idFullPrivacy(const cSipContext* ctx)
{
    return ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 2;
}

// The P-Asserted-Identity is the default; the endpoint attribute switches to P-Preferred-Identity.
bool idUsePai(const cSipContext* ctx)
{
    return !ctx->bits2(CTX2_SEND_P_PREFERRED_IDENTITY);
}

// The prohibiting attribute wins: with both bits set the alphanumeric URI is not used.
bool idAlphanumericAllowed(const cSipContext* ctx)
{
    return ctx->bits2(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL) && !ctx->bits2(CTX2_DO_NOT_SEND_ALPHANUMERIC_URI);
}

bool idAppliancePhone(bool phoneForm)
{
    return sipCmnControl.getAsSipAppliance() && phoneForm;
}

// The configured network name takes the place of the host only for the phone form on an appliance
// in own-host-name mode, and only if it is not empty; otherwise the URI would end up without a
// host.
bool idUcNetworkNameReplacesHost(bool phoneForm)
{
    return idAppliancePhone(phoneForm) && sipCmnControl.isOwnHostNameMode() &&
           !sipCmnControl.texts().m_UcNetworkName.empty();
}

// Reads at most size characters, so a fixed-size field that is filled to its last byte and has no
// terminating null is still read within its bounds.
std::string idText(const char* text, std::size_t size)
{
    return std::string(text, ::strnlen(text, size));
}

// The number goes through sipHeaderLineText here, so the builders can test the result for
// emptiness and put it into a header line directly.
std::string idNumber(const sCisNumInfo& num)
{
    return sipHeaderLineText(num.displayNumber.getDn());
}

// Gives the "+" separately from the digits, so a caller can join both: "+" and "4989123" become
// "+4989123", while a number without international form stays as it is.
std::string idPlus(cSipContext* ctx, const sCisNumInfo& num)
{
    return cSipDisplay::checkInternationalPrefix(ctx, &num) ? "+" : "";
}

// A trunk operation's privacy value goes to the context once a header was
// built; nothing asked for gives "none".
void idApplyTrunkPrivacy(cSipContext* ctx, uint8_t privacy)
{
    // The header's presence and the privacy value belong together, so callers run this only after
    // constructPAIorPPIHeader returned true. A value of 0 is replaced because the context must
    // then state explicitly that no privacy is wanted.
    ctx->setSipPrivacy(privacy != 0 ? privacy : SIP_PRIVACY_NONE);
}

// The calling party's prefixed number and host; an empty host is the own.
void idFromCallingParty(const cUceSetup* setup, cSipContext* ctx, std::string& user, std::string& host,
                      XLA::ContactAddrType type)
{
    std::string prefix;
    std::string number;
    bool restricted = false;
    cSipDisplay::getPrefixNumberAndHostFromUceMsg(reinterpret_cast<const cUceBaseMsg*>(setup), ctx, prefix, number,
                                                  host, restricted);
    // User and prefix are joined here, so user already has its final form. A host found in the
    // message is kept; only an empty one is replaced by the own host.
    user = prefix + number;
    if (host.empty())
        host = cSipDisplay::getPAIHostPart(ctx, false, type);
}
} // namespace

// Chooses the host in a fixed order: the dialog's local URI if the caller asks for it, then the
// server-to-server host if the endpoint attribute is set, and finally the local Via domain. An
// empty result is possible, and constructPAIorPPIHeader then builds no header except for a tel
// URI.
std::string cSipDisplay::getPAIHostPart(cSipContext* ctx, bool useDialogHost, XLA::ContactAddrType type)
{
    if (ctx == nullptr)
        return {};
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    cSipDialogBase* dialog = appl != nullptr ? appl->getDialog() : nullptr;
    if (useDialogHost)
    {
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Cannot get dialog to read host.");
            return {};
        }
        // One byte more than the maximum and filled with zeros, so the text is terminated even at
        // full length.
        char host[SIP_DLG_HOST_MAX + 1] = {};
        dialog->getLocalUriHost(host, sizeof host);
        return host;
    }
    // The endpoint takes the node's own server-to-server host, named as a
    // host (its name, else its IPv4 address).
    if (ctx->bits2(CTX2_SERVER_TO_SERVER_IDENTITY_HOST))
        return sipCmnControl.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN);
    bool server2server = false;
    XLA::EndpointData ep;
    // If the endpoint data cannot be read, server2server stays false and the ordinary local domain
    // is used. With the data at hand, mutual TLS on the dialog counts like a server-to-server
    // endpoint.
    if (getEPdataEPID(ctx->getEpId(), ep) == 0)
        server2server = isServer2ServerEndpoint(ep) || (dialog != nullptr && dialog->getMtlsSupport());
    else
        SIP_TRACE(SIP_TRC_INFO, "failed to get EndPoint data for EPid %d.", ctx->getEpId());
    return localViaDomain(server2server, type);
}

// Takes the caller from the local side of the application dialog. On false the three strings are
// left untouched, so a caller that ignores the result works with whatever it put there before.
bool cSipDisplay::getCallerInfoFromDialog(cSipContext* ctx, std::string& user, std::string& name,
                                          std::string& scheme)
{
    cSipDialogBase* dialog = ctx != nullptr ? ctx->getApplicationDialog() : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Application Dialog not present", idCallId(ctx));
        return false;
    }
    char text[SIP_DLG_URI_MAX + 1] = {};
    dialog->getLocalUriUser(text, sizeof text);
    // Limits the user to 128 characters, although the buffer can hold a whole URI.
    user.assign(text, ::strnlen(text, 128));
    name = idText(dialog->m_localDisplayName, sizeof dialog->m_localDisplayName);
    const std::string uri = idText(dialog->m_localUri, sizeof dialog->m_localUri);
    const std::size_t colon = uri.find(':');
    scheme = colon == std::string::npos ? std::string() : uri.substr(0, std::min<std::size_t>(colon, 128));
    return true;
}

// Appends one complete header line to out, or returns false without adding anything. User, host
// and name are passed raw and are prepared for the header here. As a side effect the quoted name
// and the user are saved in the context's option record, from which the overload of
// sipConstructPAssertedHeader without a message rebuilds the identity.
bool cSipDisplay::constructPAIorPPIHeader(bool isPAI, std::string& out, cSipContext* ctx, std::string name,
                                          std::string scheme, std::string user, std::string host,
                                          std::string alnumUri, bool phoneForm)
{
    // A tel URI has no host part. That is why an empty host does not stop it, and why neither the
    // "@" nor a host is written for it.
    const bool tel = scheme == "tel";
    if (host.empty() && !tel)
    {
        SIP_TRACE(SIP_TRC_INFO, "No data available for PAI header. Do not build");
        return false;
    }
    tOptInfo* opt = ctx != nullptr ? ctx->getOptInfo() : nullptr;
    out += isPAI ? "P-Asserted-Identity: " : "P-Preferred-Identity: ";
    if (!name.empty())
    {
        const std::string quoted = addNameQuotes(sipHeaderLineText(name));
        if (opt != nullptr)
            opt->m_displayName = quoted;
        out += quoted + " ";
    }
    out += "<" + (scheme.empty() ? std::string("sip") : sipHeaderLineText(scheme)) + ":";
    bool withHost = true;
    if (!user.empty())
    {
        user = sipHeaderLineText(user);
        if (opt != nullptr)
            opt->m_user = user;
        out += user;
        if (!tel)
            out += "@";
    }
    else if (!alnumUri.empty())
    {
        out += sipHeaderLineText(alnumUri);
        withHost = false;
    }
    if (withHost && !tel)
        out += idUcNetworkNameReplacesHost(phoneForm) ? sipCmnControl.texts().m_UcNetworkName : sipHeaderLineText(host);
    // Sits inside the angle brackets, which makes it a parameter of the URI and not of the header.
    if (idAppliancePhone(phoneForm))
        out += ";user=phone";
    out += ">\r\n";
    return true;
}

// Writes the header directly from display information. Unlike constructPAIorPPIHeader it saves
// nothing in the option record, and it reports nothing back when info is null.
void cSipDisplay::addDisplayInPAIorPreferred(bool isPAI, std::string& out, const sCisDisplayInfo* info,
                                             cSipContext* ctx, const std::string& prefix, XLA::ContactAddrType type,
                                             bool phoneForm)
{
    if (info == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Display Info is not present. Do nothing.");
        return;
    }
    out += isPAI ? "P-Asserted-Identity: " : "P-Preferred-Identity: ";
    // The name lookup is told whether id privacy is in force, so ctx must already carry its final
    // privacy when this is called. A null context counts as no id privacy.
    const bool idPrivacy = ctx != nullptr && (ctx->getSipPrivacy() & SIP_PRIVACY_ID) != 0;
    const std::string name = getUceDisplayInfoName(info, ctx, true, idPrivacy);
    if (!name.empty())
        out += name + " ";
    out += "<sip:";
    out += getUceDisplayInfoNumber(info, ctx, prefix, getPAIHostPart(ctx, false, type), phoneForm);
    out += ">\r\n";
}

// The display name comes from the dialog, while user and host may be replaced by other sources
// depending on the kind of call. Both setup and ctx must not be null. The result is that of
// constructPAIorPPIHeader, so an empty host yields false unless the scheme is tel.
bool cSipDisplay::addCallingPAIForSub(std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                      XLA::ContactAddrType type, bool phoneForm)
{
    std::string user;
    std::string name;
    std::string scheme;
    std::string host;
    // The result is ignored on purpose of the flow: without a dialog the strings stay empty, and a
    // calling party in the SETUP can still supply the user and host.
    getCallerInfoFromDialog(ctx, user, name, scheme);
    name = addNameQuotes(name);
    if (setup->m_3pccCallType == UCE_3PCC_CALL_TYPE_CSTA)
    {
        SIP_TRACE(SIP_TRC_INFO, "UCE_3PCC_CALL_TYPE_CSTA");
        // On the flipped side of a third-party call the identity is the party addressed by the
        // request URI. Its user serves as name and number, and the own host replaces the one in
        // the URI. If the URI gives no user, the host stays empty.
        if (ctx->m_bits.m_3pccFlipSideActive != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "3PccFlipSideActive.");
            std::string reqUser;
            std::string reqHost;
            uint32_t port = 0;
            if (ctx->getRequestUriParts(reqUser, reqHost, port) && !reqUser.empty())
            {
                // At most 64 characters are kept, and the cut is made before the text is used as
                // name and as user, so both stay the same.
                reqUser.resize(std::min<std::size_t>(reqUser.size(), 64));
                name = addNameQuotes(reqUser);
                user = reqUser;
                host = getPAIHostPart(ctx, false, type);
            }
        }
        else
            host = getPAIHostPart(ctx, true, type);
    }
    else if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY))
        idFromCallingParty(setup, ctx, user, host, type);
    else
        host = getPAIHostPart(ctx, true, type);
    return constructPAIorPPIHeader(true, out, ctx, name, scheme, user, host, "", phoneForm);
}

// Display information wins over the calling party and the two are not merged. The header is always
// a P-Asserted-Identity here; the endpoint's preference for the other form does not apply to
// subscribers. True is returned for both branches.
bool cSipDisplay::sipBuildSubscriberSetupPAI(std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                             XLA::ContactAddrType type, bool phoneForm)
{
    if (hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Using DISPLAY INFO",
                  idCallId(ctx));
        addDisplayInPAIorPreferred(true, out, &setup->m_displayInfo, ctx, "", type, phoneForm);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Using CALLING PARTY",
                  idCallId(ctx));
        addCallingPAIForSub(out, setup, ctx, type, phoneForm);
    }
    return true;
}

// Collects user, host, name and privacy for a public-network trunk and then builds the header
// once. The first source that applies gives the user: authentication number, redirecting party,
// referred-by party, display information, calling party. Without the authentication number and
// without full privacy nothing is collected, and the empty host means no header.
bool cSipDisplay::addCallingPAIorPPIForNNI(bool isPAI, std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                           XLA::ContactAddrType type, bool phoneForm)
{
    std::string name;
    std::string user;
    std::string host;
    std::string alnum;
    // Works on a copy. Restrictions found on the way reach the context only if a header was really
    // built, so a failed attempt leaves its privacy unchanged.
    uint8_t privacy = ctx->getSipPrivacy();
    const auto addId = [&privacy](bool restricted) {
        if (restricted)
            privacy = static_cast<uint8_t>(privacy | SIP_PRIVACY_ID);
    };
    // The authentication number comes before the privacy setting is looked at, so an endpoint with
    // this attribute gets an identity even without full privacy. No display name is added on this
    // path.
    if (ctx->bits2(CTX2_SEND_AUTH_NUMBER_IN_PAI) && hasParam(*setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Taking PAI User from Authentication Number", idCallId(ctx));
        user = idPlus(ctx, setup->m_authenticationNumber) + idNumber(setup->m_authenticationNumber);
        host = getPAIHostPart(ctx, false, type);
        addId(setup->m_authenticationNumber.restrictedNumberIndication != 0);
    }
    else if (idFullPrivacy(ctx))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) SIP Trunking with Full Privacy",
                  idCallId(ctx));
        bool fromRedirecting = false;
        bool found = false;
        if (ctx->m_bits.m_xlaEpAttrSendRedirectNumberAsPai != 0)
        {
            if (hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY) && hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) &&
                setup->m_redirectingInfo.redirectCounter != 0)
            {
                // A redirecting party alone is not enough: the redirecting information must be
                // there too and its counter must not be 0, which shows that a diversion took
                // place. The referred-by party is tried only when this fails.
                SIP_TRACE(SIP_TRC_INFO, "(%s) Taking PAI User from REDIRECTING_INFO", idCallId(ctx));
                const sCisNumInfo& num = setup->m_redirectingParty.cisNumInfo;
                host = getPAIHostPart(ctx, false, type);
                user = idPlus(ctx, num) + idNumber(num);
                addId(num.restrictedNumberIndication != 0);
                fromRedirecting = found = true;
            }
            else if (hasParam(*setup, UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY))
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Taking PAI User from REFERRED_BY PARTY", idCallId(ctx));
                const sCisNumInfo& num = setup->m_referredByDisplay.cisNumInfo;
                user = idPlus(ctx, num) + idNumber(num);
                host = getPAIHostPart(ctx, false, type);
                addId(num.restrictedNumberIndication != 0);
                found = true;
            }
        }
        // Consulted only if neither the redirecting nor the referred-by party was taken; otherwise
        // the number of one party would be overwritten by that of another.
        if (!found && hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        {
            const sCisDisplayInfo& info = setup->m_displayInfo;
            const sCisNumInfo& num = info.cisNumInfo;
            // A number that is both restricted and unavailable is not used, so user stays empty.
            // The restriction then sets the id bit below, and together they lead to the anonymous
            // identity.
            if (num.restrictedNumberIndication != 0 && num.outOfAreaUnavailable != 0)
                SIP_TRACE(SIP_TRC_INFO, "(%s) Display info included, but Restricted and Unavailable.", idCallId(ctx));
            else if (info.sipUriInfoIncluded != 0 && idAlphanumericAllowed(ctx))
            {
                alnum = sipHeaderLineText(info.m_sipUri.getUri());
                SIP_TRACE(SIP_TRC_INFO, "(%s) Taking PAI SipUri from Display Info. alphanumSipUri=%s", idCallId(ctx), alnum.c_str());
            }
            else if (info.m_numberPresent != 0 && !idNumber(num).empty())
            {
                user = idPlus(ctx, num) + idNumber(num);
                host = getPAIHostPart(ctx, false, type);
            }
            // A restricted number that is available stays in the header. The id privacy set here
            // asks the trusted network to withhold it further on.
            addId(num.restrictedNumberIndication != 0);
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Taking PAI User from Display Info - user=%s, host=%s, privacy_state=0x%x", idCallId(ctx), user.c_str(), host.c_str(), privacy);
        }
        else if (!found && hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY))
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Taking PAI User from Calling Party", idCallId(ctx));
            idFromCallingParty(setup, ctx, user, host, type);
        }
        // Under id privacy a party without user (an alphanumeric URI
        // included) is asserted as the anonymous identity.
        if (user.empty() && (privacy & SIP_PRIVACY_ID) != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) No PAI user: the anonymous identity is asserted", idCallId(ctx));
            user = SIP_ANONYMOUS_USER;
            host = SIP_ANONYMOUS_HOST;
        }
        // Taken after the sources have added their restrictions. Once id privacy is in force, the
        // name may be sent although it is marked private, since the whole identity is covered by
        // that privacy.
        const bool ignoreRestriction = (privacy & SIP_PRIVACY_ID) != 0;
        // The name must belong to the same party as the number. The redirecting party therefore
        // supplies its own; the other sources take the name from the display information, if there
        // is any.
        if (fromRedirecting)
        {
            const sCisDisplayInfo& party = setup->m_redirectingParty;
            if (party.m_namePresent == 0 || (party.cisNameInfo.m_priv != 0 && !ignoreRestriction))
                SIP_TRACE(SIP_TRC_INFO, "(%s) Display Name Restricted/NOT Available", idCallId(ctx));
            else
                name = escapeCodeSipDisplay(idText(party.cisNameInfo.displayNameCharacters,
                                                   sizeof party.cisNameInfo.displayNameCharacters),
                                            kEscapeLimit);
        }
        else if (hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
            name = getUceDisplayInfoName(&setup->m_displayInfo, ctx, true, ignoreRestriction);
        else
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Display Name info is not available. No Display name will be included.", idCallId(ctx));
    }
    const bool built = constructPAIorPPIHeader(isPAI, out, ctx, name, "sip", user, host, alnum, phoneForm);
    if (built)
    {
        idApplyTrunkPrivacy(ctx, privacy);
        // The public-network form tells the privacy it leaves; the
        // private-network form told its id privacy when it set it.
        SIP_TRACE(SIP_TRC_INFO, "(%s) Privacy State = 0x%x", idCallId(ctx), ctx->getSipPrivacy());
    }
    return built;
}

// The private-network variant needs neither full privacy nor an authentication number, and it does
// not look at redirecting or referred-by parties. The scheme is passed empty, which the header
// builder writes as sip.
bool cSipDisplay::addCallingPAIorPPIForPrivNW(bool isPAI, std::string& out, const cUceSetup* setup,
                                              cSipContext* ctx, XLA::ContactAddrType type, bool phoneForm)
{
    std::string name;
    std::string user;
    std::string host;
    std::string alnum;
    uint8_t privacy = ctx->getSipPrivacy();
    // This restriction is written to the context at once and so stays in force even if no header
    // is built below. The one found in the display information is kept in the local copy until the
    // header exists.
    if (setup->m_callingParty.m_presentationIndicator == 1)
    {
        privacy = static_cast<uint8_t>(privacy | SIP_PRIVACY_ID);
        ctx->setSipPrivacy(privacy);
        SIP_TRACE(SIP_TRC_INFO, "Privacy header will be set to ID, number should be private - 2548");
    }
    if (hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
    {
        const sCisDisplayInfo& info = setup->m_displayInfo;
        const sCisNumInfo& num = info.cisNumInfo;
        // The alphanumeric URI excludes the number: when the endpoint may receive it, user stays
        // empty even if the display information also has a number.
        if (info.sipUriInfoIncluded != 0 && idAlphanumericAllowed(ctx))
            alnum = sipHeaderLineText(info.m_sipUri.getUri());
        else if (info.m_numberPresent != 0 && !idNumber(num).empty())
        {
            SIP_TRACE(SIP_TRC_INFO, "Taking PAI User from Display Info.");
            user = idPlus(ctx, num) + idNumber(num);
            host = getPAIHostPart(ctx, false, type);
        }
        if (num.restrictedNumberIndication != 0)
            privacy = static_cast<uint8_t>(privacy | SIP_PRIVACY_ID);
    }
    else if (hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY))
        idFromCallingParty(setup, ctx, user, host, type);
    // Runs after both sources have been read and before the header is built, so a call with id
    // privacy but no user is shown with the anonymous user and host together.
    if (user.empty() && (privacy & SIP_PRIVACY_ID) != 0)
    {
        user = SIP_ANONYMOUS_USER;
        host = SIP_ANONYMOUS_HOST;
    }
    if (hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        name = getUceDisplayInfoName(&setup->m_displayInfo, ctx, true, (privacy & SIP_PRIVACY_ID) != 0);
    else
        SIP_TRACE(SIP_TRC_INFO, "Display Name is not available. No Display name will be included.");
    const bool built = constructPAIorPPIHeader(isPAI, out, ctx, name, "", user, host, alnum, phoneForm);
    if (built)
        idApplyTrunkPrivacy(ctx, privacy);
    return built;
}

// The trunk type picks one of two builders with different sources and privacy handling. Their
// results are not passed on: true says that the SETUP was handled, not that text was added to out.
bool cSipDisplay::sipBuildEndpointSetupPAI(bool isPAI, std::string& out, const cUceSetup* setup, cSipContext* ctx,
                                           XLA::ContactAddrType type, bool phoneForm)
{
    if (isSipNNIPrivateNetwork(ctx))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Sip NNI Private NW Trunk - Ctx %p", idCallId(ctx), static_cast<void*>(ctx));
        addCallingPAIorPPIForPrivNW(isPAI, out, setup, ctx, type, phoneForm);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Sip NNI Trunk - Ctx %p",
                  idCallId(ctx), static_cast<void*>(ctx));
        addCallingPAIorPPIForNNI(isPAI, out, setup, ctx, type, phoneForm);
    }
    return true;
}

namespace
{
// The display-information builders of the messages other than SETUP: the
// header when the message marks its display information present.
template <class tMsg>
bool idBuildFromDisplay(bool isPAI, std::string& out, const tMsg* msg, cSipContext* ctx, XLA::ContactAddrType type,
                      bool phoneForm)
{
    // False covers a missing message as well as one without display information, and out is
    // unchanged in both cases. The presence mark must be tested first because m_displayInfo exists
    // in the message whether or not it was filled.
    if (msg == nullptr || !hasParam(*msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        return false;
    cSipDisplay::addDisplayInPAIorPreferred(isPAI, out, &msg->m_displayInfo, ctx, "", type, phoneForm);
    return true;
}
} // namespace

// This builder and the next four differ only in the message type they accept; selection of the
// data, privacy and host is the same for all of them through idBuildFromDisplay.
bool cSipDisplay::sipBuildAddrComplPAI(bool isPAI, std::string& out, const cUceAddrCompl* msg, cSipContext* ctx,
                                       XLA::ContactAddrType type, bool phoneForm)
{
    return idBuildFromDisplay(isPAI, out, msg, ctx, type, phoneForm);
}

bool cSipDisplay::sipBuildAnswerPAI(bool isPAI, std::string& out, const cUceAnswer* msg, cSipContext* ctx,
                                    XLA::ContactAddrType type, bool phoneForm)
{
    SIP_TRACE(SIP_TRC_INFO, "INFO-UCE_MSGTYPE_ANSWER: Subscriber Interface.");
    return idBuildFromDisplay(isPAI, out, msg, ctx, type, phoneForm);
}

bool cSipDisplay::sipBuildProgressPAI(bool isPAI, std::string& out, const cUceProgress* msg, cSipContext* ctx,
                                      XLA::ContactAddrType type, bool phoneForm)
{
    return idBuildFromDisplay(isPAI, out, msg, ctx, type, phoneForm);
}

// Takes display information only. There is no fallback to another party, so an update without it
// leaves the request without an asserted identity from this message.
bool cSipDisplay::sipBuildMediaInfoPAI(bool isPAI, std::string& out, const cUceMediaInfo* msg, cSipContext* ctx,
                                       XLA::ContactAddrType type, bool phoneForm)
{
    return idBuildFromDisplay(isPAI, out, msg, ctx, type, phoneForm);
}

bool cSipDisplay::sipBuildReleasePAI(bool isPAI, std::string& out, const cUceRelease* msg, cSipContext* ctx,
                                     XLA::ContactAddrType type, bool phoneForm)
{
    return idBuildFromDisplay(isPAI, out, msg, ctx, type, phoneForm);
}

// The presence mark and the display information sit in the nested m_info here and not in the
// message itself, so idBuildFromDisplay cannot be used.
bool cSipDisplay::sipBuildMWCInfoPAI(bool isPAI, std::string& out, const cUceMultiWayCallInfo* msg,
                                     cSipContext* ctx, XLA::ContactAddrType type, bool phoneForm)
{
    if (ctx == nullptr || msg == nullptr)
        return false;
    switch (msg->m_info.m_multiWayCallInfoType)
    {
    // The listed types are those whose display information is used for an identity; they share one
    // path. Another type is traced as an error and adds nothing, even if its display information
    // is marked present.
    case UCE_MWCI_MEDIA_INFO_REQ:
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
    case UCE_MWCI_DISPLAY_UPDATE:
    {
        if (!hasParam(msg->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
            return false;
        // Remembers where the new text begins, because out may already hold other headers and the
        // trace should show only this one.
        const std::size_t start = out.size();
        addDisplayInPAIorPreferred(isPAI, out, &msg->m_info.m_displayInfo, ctx, "", type, phoneForm);
        SIP_TRACE(SIP_TRC_INFO, "(%s) P-Asserted-ID data %s",
                  ctx->m_callId, out.c_str() + start);
        return true;
    }
    default:
        SIP_TRACE(SIP_TRC_ERROR, "(%s) MWCI Call Info INVALID Type %d", ctx->m_callId, msg->m_info.m_multiWayCallInfoType);
        return false;
    }
}

// Main entry when a call-engine message is at hand: it decides whether an identity is sent at all,
// which of the two headers is used, and which builder fits the message. False means nothing was
// added, either by policy or because the message has no usable data.
bool cSipDisplay::sipConstructPAssertedHeader(std::string& out, const cUceBaseMsg* msg, cSipContext* ctx,
                                              XLA::ContactAddrType type, bool phoneForm)
{
    if (ctx == nullptr || msg == nullptr)
        return false;
    // One of four things opens the way: a subscriber, a private-network trunk, full privacy, or
    // the attribute for the authentication number. A public trunk with none of them gets no
    // header.
    if (ctx->m_bits.m_wibSubscriber == 0 && !isSipNNIPrivateNetwork(ctx) && !idFullPrivacy(ctx) &&
        !ctx->bits2(CTX2_SEND_AUTH_NUMBER_IN_PAI))
    {
        SIP_TRACE(SIP_TRC_INFO, "bypassing PAI building for some non subscribers");
        return false;
    }
    const bool isPAI = idUsePai(ctx);
    // The casts below trust this id, so the message must really have the layout and the length of
    // the type it names.
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP:
    {
        // The terminating endpoint's kind as the call engine's route gave it
        // to the SETUP (its account authorisation, 1 a subscriber).
        const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
        return setup->m_accountAuth == UCE_ACCOUNT_AUTH_SUBSCRIBER
                   ? sipBuildSubscriberSetupPAI(out, setup, ctx, type, phoneForm)
                   : sipBuildEndpointSetupPAI(isPAI, out, setup, ctx, type, phoneForm);
    }
    case UCE_MSGTYPE_ADDRCOMPL:
        return sipBuildAddrComplPAI(isPAI, out, reinterpret_cast<const cUceAddrCompl*>(msg), ctx, type, phoneForm);
    case UCE_MSGTYPE_ANSWER:
        return sipBuildAnswerPAI(isPAI, out, reinterpret_cast<const cUceAnswer*>(msg), ctx, type, phoneForm);
    case UCE_MSGTYPE_PROGRESS:
        return sipBuildProgressPAI(isPAI, out, reinterpret_cast<const cUceProgress*>(msg), ctx, type, phoneForm);
    case UCE_MSGTYPE_MEDIAINFO:
        return sipBuildMediaInfoPAI(isPAI, out, reinterpret_cast<const cUceMediaInfo*>(msg), ctx, type, phoneForm);
    case UCE_MSGTYPE_RELEASE:
        return sipBuildReleasePAI(isPAI, out, reinterpret_cast<const cUceRelease*>(msg), ctx, type, phoneForm);
    case UCE_MSGTYPE_MWC_INFO:
        return sipBuildMWCInfoPAI(isPAI, out, reinterpret_cast<const cUceMultiWayCallInfo*>(msg), ctx, type,
                                  phoneForm);
    default:
        return false;
    }
}

// Used when there is no message to read. Its entry test does not include the authentication number
// attribute, so an endpoint that qualifies only through that one gets no header from here.
bool cSipDisplay::sipConstructPAssertedHeader(std::string& out, cSipContext* ctx, XLA::ContactAddrType type,
                                              bool phoneForm)
{
    if (ctx == nullptr)
        return false;
    SIP_TRACE(SIP_TRC_INFO, "UCE message is not available. Use context data %p", static_cast<void*>(ctx));
    if (ctx->m_bits.m_wibSubscriber == 0 && !isSipNNIPrivateNetwork(ctx) && !idFullPrivacy(ctx))
    {
        SIP_TRACE(SIP_TRC_INFO, "Bypassing PAI building for basic privacy--2.");
        return false;
    }
    const bool isPAI = idUsePai(ctx);
    // The option record has priority over the saved display information. As soon as the record
    // exists it is used, even if its name and user are empty; the header then carries only the
    // host.
    if (const tOptInfo* opt = ctx->getOptInfo(); opt != nullptr)
    {
        // Copies: the builder saves what it writes into the same record.
        const std::string name = opt->m_displayName;
        const std::string user = opt->m_user;
        const std::string alnum = opt->m_alnumSipUri;
        constructPAIorPPIHeader(isPAI, out, ctx, name, "", user, getPAIHostPart(ctx, false, type), alnum, phoneForm);
        return true;
    }
    // The second source is the display information stored in the context; it is reached only when
    // there is no option record.
    if (const auto* info = static_cast<const sCisDisplayInfo*>(ctx->m_cisDisplay); info != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Display info from sipCtx->getCisDiaplayPtr()");
        addDisplayInPAIorPreferred(isPAI, out, info, ctx, "", type, phoneForm);
        return true;
    }
    SIP_TRACE(SIP_TRC_ERROR, "Can't construct PAI, missing saved PAI information.");
    return false;
}

// Asserts the diverting party instead of the caller. The header is built directly, without the
// option record and without touching the context's privacy.
void cSipDisplay::sipConstructPAssertedFromDiversion(std::string& out, cSipContext* ctx, const genOptHdr* hdr,
                                                     XLA::ContactAddrType type, bool phoneForm)
{
    // The count is checked against both ends because it is used as an index right after: 0 would
    // give -1, and anything above MAX_DIV would read past the array.
    if (ctx == nullptr || hdr == nullptr || hdr->numDiv <= 0 || hdr->numDiv > genOptHdr::MAX_DIV)
        return;
    // The last entry is the one used: with three diversions that is div[2].
    const sDiv& entry = hdr->div[hdr->numDiv - 1];
    out += ctx->bits2(CTX2_SEND_P_PREFERRED_IDENTITY) ? "P-Preferred-Identity: " : "P-Asserted-Identity: ";
    const std::string name = idText(entry.displayName, sizeof entry.displayName);
    if (!name.empty())
        out += addNameQuotes(sipHeaderLineText(name)) + " ";
    else
        SIP_TRACE(SIP_TRC_INFO, "INFO: no display name. ");
    out += "<sip:";
    const std::string user = idText(entry.user, sizeof entry.user);
    if (!user.empty())
        out += sipHeaderLineText(user) + "@";
    else
        SIP_TRACE(SIP_TRC_INFO, "INFO: no display num. ");
    const std::string host = idText(entry.host, sizeof entry.host);
    // The host is replaced in two different ways. A missing one becomes the node's own address,
    // and that address is not exchanged for the network name; only a host that was present can be.
    if (host.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: no host use virtual. ");
        // The endpoint's server-to-server identity attribute chooses the
        // node's server-to-server address, as for every asserted host.
        out += ctx->bits2(CTX2_SERVER_TO_SERVER_IDENTITY_HOST) ? sipCmnControl.getVirtualIpAddrDottedServer2Server(type)
                                                              : sipCmnControl.getVirtualIpAddrDotted(type);
    }
    else if (idUcNetworkNameReplacesHost(phoneForm))
        out += sipCmnControl.texts().m_UcNetworkName;
    else
        out += sipHeaderLineText(host);
    if (idAppliancePhone(phoneForm))
        out += ";user=phone";
    out += ">\r\n";
}

// Adds the header with the party originally called, taken from the ANSWER. If an argument or the
// party itself is missing, out stays as it was; after these tests a complete line is always
// written.
void cSipDisplay::addOriginalCalledIdentity(cSipContext* ctx, std::string& out, const cUceAnswer* answer,
                                            const cSipDialogBase* dialog)
{
    if (ctx == nullptr || answer == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "addOriginalCalledIdentity: context, ANSWER or dialog missing");
        return;
    }
    if (!hasParam(*answer, UCE_MSGPARAM_ORIG_CALLED_PARTY))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No original called party in the ANSWER", ctx->m_callId);
        return;
    }
    const sCisDisplayInfo& info = answer->m_origCalledDisplay;
    out += "X-Brandel-Original-Called-Identity:";
    const std::string name = idText(info.cisNameInfo.displayNameCharacters, sizeof info.cisNameInfo.displayNameCharacters);
    // Name and number carry separate restriction marks. The name is left out if it is private, out
    // of area or empty, regardless of what happens to the number.
    if (info.m_namePresent != 0 && info.cisNameInfo.m_priv == 0 && info.cisNameInfo.m_outOfArea == 0 && !name.empty())
        out += addNameQuotes(escapeCodeSipDisplay(name, kEscapeLimit));
    out += "<sip:";
    if (info.m_numberPresent != 0)
    {
        // A restricted number is replaced together with its host, and the line is finished here.
        // The return keeps the node's own address from being appended after the closing bracket.
        if (info.cisNumInfo.restrictedNumberIndication != 0)
        {
            out += std::string(SIP_ANONYMOUS_USER) + "@" + SIP_ANONYMOUS_HOST + ">\r\n";
            return;
        }
        const std::string number = idNumber(info.cisNumInfo);
        if (info.cisNumInfo.outOfAreaUnavailable == 0 && !number.empty())
            out += number + "@";
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "(%s) CIS-NUMINFO not present building user with default values.", ctx->m_callId);
    // The own address is chosen in the family the remote target uses, so a peer reached over IPv6
    // is given an IPv6 host.
    const auto type = static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType);
    out += sipCmnControl.getVirtualIpAddrDotted(type) + ">\r\n";
}
