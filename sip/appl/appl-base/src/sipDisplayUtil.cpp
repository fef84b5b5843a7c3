// Number and name helpers of the outgoing identities.
#include "sipDisplayUtil.h"

#include "UceAnswer.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipUri.h"

#include <cctype>
#include <cstring>
#include <utility>

#include <strings.h>

namespace
{
// Longest quoted display name: the opening quote and 60 characters.
constexpr std::size_t kQuotedNameCut = 61;
// Limit given to the display-name escaping.
constexpr std::size_t kDisplayEscapeLimit = 61;

// A missing context yields an empty text, so the trace calls can pass the result straight to "%s"
// without testing ctx themselves.
const char* ctxName(const cSipContext* ctx)
{
    return ctx != nullptr ? ctx->getCallId() : "";
}

// A call without a context counts as not traced; the null test has to come before isCallTraced is
// called on it.
bool ctxTraced(const cSipContext* ctx)
{
    return ctx != nullptr && ctx->isCallTraced();
}

uint32_t ctxTraceId(const cSipContext* ctx)
{
    return ctx != nullptr ? ctx->getTraceId() : 0;
}

// Decides on the "+" for all checkInternationalPrefix overloads. Four conditions must hold
// together: a context, its CTX2_SEND_INTL_NUMBERS_IN_GNF bit, an international nature of address
// and the ISDN plan. An international number of another plan gets no "+".
bool isInternational(const cSipContext* ctx, int32_t noa, int32_t plan)
{
    if (ctx == nullptr || !ctx->bits2(CTX2_SEND_INTL_NUMBERS_IN_GNF) || noa != UCE_NOA_INTERNATIONAL ||
        plan != UCE_NP_ISDN)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctxTraced(ctx), ctxTraceId(ctx), "(%s) Set INTERNATIONAL + Prefix", ctxName(ctx));
    return true;
}

// The optional info may be absent; the user part is then not kept and the caller goes on building
// its identity.
void saveUser(cSipContext* ctx, const std::string& user)
{
    if (ctx != nullptr && ctx->getOptInfo() != nullptr)
        ctx->getOptInfo()->m_user = user;
}

// For a trunk call with a restricted number, privacy "id" replaces "none".
void markIdPrivacy(cSipContext* ctx)
{
    // Other privacy bits survive. The operands are promoted to int, hence the cast back. ctx is
    // not tested here: both calls in getUceDisplayInfoNumber run only when nniCall is true, which
    // implies a context.
    ctx->setSipPrivacy(static_cast<uint8_t>((ctx->getSipPrivacy() & ~SIP_PRIVACY_NONE) | SIP_PRIVACY_ID));
}

std::string anonymousIdentity()
{
    return std::string(SIP_ANONYMOUS_USER) + "@" + SIP_ANONYMOUS_HOST;
}

std::string ownHost(XLA::ContactAddrType type)
{
    return sipCmnControl.getVirtualIpAddrDotted(type, false);
}

// The "+" of an international number of a call-engine message; a nature of
// address other than national is traced and leaves the prefix as it was.
// The connected party's trace names its further conditions.
void setMsgPrefix(const cSipContext* ctx, bool international, int32_t noa, bool connected, std::string& prefix)
{
    // For a national number neither branch runs, so the prefix stays as passed in and nothing is
    // traced.
    if (international)
    {
        if (connected)
            SIP_CALL_TRACE(SIP_TRC_INFO, ctxTraced(ctx), ctxTraceId(ctx),
                           "(%s) UCE_CONNECTED_NOA_INTERNATIONAL, SIPNNI, TELURI_SEND_TELEPHONE_SUB or "
                           "(TELURI_SEND_RECEIVED and USERINFO_TEL_GLOBAL) :: add GNF prefix.",
                           ctxName(ctx));
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, ctxTraced(ctx), ctxTraceId(ctx),
                           "(%s) UCE_NOA_INTERNATIONAL, SIPNNI, TELURI_SEND_TELEPHONE_SUB :: add GNF prefix.",
                           ctxName(ctx));
        prefix = "+";
    }
    else if (noa != UCE_NOA_NATIONAL)
        SIP_CALL_TRACE(SIP_TRC_INFO, ctxTraced(ctx), ctxTraceId(ctx),
                       "(%s) Unsupported::callingPartyNOA not International/National but >%d<", ctxName(ctx), noa);
}
} // namespace

// A CR or LF inside a value would end its header line early and turn the rest into a line of its
// own. Each one becomes a blank, so the length stays the same: "a\r\nb" gives "a", two blanks and
// "b".
std::string sipHeaderLineText(std::string_view value)
{
    std::string text(value);
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// An empty name stays empty and gets no quotes, so callers can still tell that there is no name. A
// name made only of quotes does come back as an empty pair.
std::string cSipDisplay::addNameQuotes(std::string name)
{
    if (name.empty())
        return name;
    // Existing outer quotes go first; the result then has one outer pair whether or not the name
    // came quoted.
    discardNameQuotes(name);
    std::string quoted = "\"" + name;
    // Cutting before the closing quote is added keeps a long name properly closed: 70 characters
    // become 71 with the opening quote, are cut to 61 and end up as 62.
    if (quoted.size() > kQuotedNameCut)
        quoted.resize(kQuotedNameCut);
    quoted += '"';
    return quoted;
}

// Strips every leading and trailing quote but keeps those inside the name. Returns whether the
// text changed: an empty name gives false, a name of quotes only is emptied and gives true.
bool cSipDisplay::discardNameQuotes(std::string& name)
{
    const std::size_t before = name.size();
    const std::size_t first = name.find_first_not_of('"');
    if (first == std::string::npos)
    {
        name.clear();
        return before != 0;
    }
    name.erase(0, first);
    // The search cannot fail here, because a character other than a quote was found above; its
    // position plus one is the length to keep.
    name.erase(name.find_last_not_of('"') + 1);
    return name.size() != before;
}

// Replaces the first '#' only: "*21#" becomes "*21%23". The text is changed in place.
void cSipDisplay::findPoundAndReplaceWithEsc(std::string& text)
{
    const std::size_t pos = text.find('#');
    if (pos != std::string::npos)
        text.replace(pos, 1, "%23");
}

// Returns an empty string whenever no name may be shown: no record, name not present, restricted,
// unavailable or without characters. In these cases m_displayName of the optional info keeps its
// earlier value.
std::string cSipDisplay::getUceDisplayInfoName(const sCisDisplayInfo* info, cSipContext* ctx, bool escape,
                                               bool ignoreRestriction)
{
    if (info == nullptr)
        return {};
    const bool traced = ctxTraced(ctx);
    const uint32_t traceId = ctxTraceId(ctx);
    const sCisNameInfo& name = info->cisNameInfo;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "getUceDisplayInfoName - restricted=%d, unavail=%d, ignoreNameRestriction=%d", name.m_priv,
                   name.m_outOfArea, ignoreRestriction ? 1 : 0);
    if (info->m_namePresent == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "UCE DisplayNameInfo is not Present. No Display name will be included.");
        return {};
    }
    // ignoreRestriction lifts only the privacy mark. A name flagged out of area is withheld even
    // when the caller ignores restrictions.
    if ((name.m_priv != 0 && !ignoreRestriction) || name.m_outOfArea != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "UCE DisplayNameInfo Received with Restricted / Unavailable Indication");
        return {};
    }
    const std::string_view text = uceGetText(name.displayNameCharacters, sizeof name.displayNameCharacters);
    if (text.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE DisplayNameInfo Received with NO displayNameCharacters.");
        return {};
    }
    // The view need not end in NUL, so a string is made of it before c_str() goes to the trace.
    const std::string raw(text);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE DisplayNameInfo Received with %s", raw.c_str());
    // Unescaped names are for callers that quote themselves; line ends never
    // leave here either way.
    std::string result = escape ? addNameQuotes(escapeCodeSipDisplay(raw, kDisplayEscapeLimit)) : sipHeaderLineText(raw);
    if (ctx != nullptr && ctx->getOptInfo() != nullptr)
        ctx->getOptInfo()->m_displayName = result;
    return result;
}

// Picks one of four forms, in this order: the anonymous identity, the record's SIP URI, the host
// alone, or prefix, number and host joined. prefix and host are taken by value because they are
// reworked here. The order matters: a restricted number must be caught before any form that would
// reveal it.
std::string cSipDisplay::getUceDisplayInfoNumber(const sCisDisplayInfo* info, cSipContext* ctx, std::string prefix,
                                                 std::string host, bool phoneForm)
{
    if (info == nullptr)
        return {};
    const bool traced = ctxTraced(ctx);
    const uint32_t traceId = ctxTraceId(ctx);
    const bool nniCall = ctx != nullptr && isSipNNICall(ctx);
    // The "id" privacy is cleared first and set again below only for a restricted number, so a
    // mark left from an earlier identity of the same call does not carry over.
    if (nniCall)
        ctx->setSipPrivacy(static_cast<uint8_t>(ctx->getSipPrivacy() & ~SIP_PRIVACY_ID));
    const sCisNumInfo& num = info->cisNumInfo;
    const bool restricted = num.restrictedNumberIndication != 0;
    const bool unavailable = num.outOfAreaUnavailable != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "UCE DisplayNumInfo - restricted=%d, sipUriInfoIncluded=%d, outOfAreaUnavailable=%d, NNICall=%d",
                   restricted ? 1 : 0, info->sipUriInfoIncluded, unavailable ? 1 : 0, nniCall ? 1 : 0);

    // A record that carries a SIP URI but no number still goes on, since the URI alone can make
    // the identity.
    if (info->m_numberPresent == 0 && info->sipUriInfoIncluded == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "UCE DisplayNumInfo is not present. Number left blank.");
        return {};
    }
    // Every identity built from the record is traced, whichever form it took.
    const auto built = [&](std::string text) {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) UCE DisplayNumInfo built number %s ", ctxName(ctx),
                       text.c_str());
        return text;
    };
    // On a trunk call a restricted number is still sent, with privacy "id" asking for it to be
    // withheld later. Elsewhere, or when the number is unavailable too, the anonymous identity
    // takes its place.
    if (restricted && (!nniCall || unavailable))
    {
        saveUser(ctx, SIP_ANONYMOUS_USER);
        return built(anonymousIdentity());
    }
    // Two context bits steer this: one asks for the alphanumeric URI, the other forbids it and
    // wins when both are set.
    if (info->sipUriInfoIncluded != 0 && ctx != nullptr && ctx->bits2(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL) &&
        !ctx->bits2(CTX2_DO_NOT_SEND_ALPHANUMERIC_URI))
    {
        std::string uri = sipHeaderLineText(info->m_sipUri.getUri());
        if (ctx->getOptInfo() != nullptr)
            ctx->getOptInfo()->m_alnumSipUri = uri;
        if (nniCall && restricted)
            markIdPrivacy(ctx);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE DisplayNumInfo Received SipUri = %s, setSipPrivacy = 0x%x",
                       uri.c_str(), ctx->getSipPrivacy());
        return built(uri);
    }
    const std::string number = sipHeaderLineText(num.displayNumber.getDn());
    // Without a usable number the host stands alone, with no '@' in front, and the saved user part
    // is left untouched.
    if (unavailable || number.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE DisplayNumInfo callingNumber unavailable");
        return built(sipHeaderLineText(host));
    }

    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE DisplayNumInfo Received with %s", number.c_str());
    std::string result;
    // A prefix given by the caller wins; the record's own nature of address is looked at only when
    // there is none.
    if (!prefix.empty())
        result = sipHeaderLineText(prefix);
    else if (checkInternationalPrefix(ctx, &num))
        result = "+";
    // result already holds the prefix at this point. host is handed over by address, so the test
    // for an empty host below has to follow this call.
    getUserHostFromSipUri(number.c_str(), &result, &host);
    // The escape must run before the host is appended, as only the user part is meant; the user is
    // saved in its escaped form.
    findPoundAndReplaceWithEsc(result);
    if (!result.empty())
        saveUser(ctx, result);
    // Both the appliance setting and the caller's phoneForm are needed for the phone form; it
    // governs the network name as well as the parameter at the end.
    const bool appliancePhone = sipCmnControl.getAsSipAppliance() && phoneForm;
    if (!host.empty())
    {
        result += '@';
        if (appliancePhone && sipCmnControl.isOwnHostNameMode() && !sipCmnControl.texts().m_UcNetworkName.empty())
            result += sipCmnControl.texts().m_UcNetworkName;
        else
            result += sipHeaderLineText(host);
    }
    if (appliancePhone)
        result += ";user=phone";
    if (nniCall && restricted)
        markIdPrivacy(ctx);
    return built(std::move(result));
}

// The casts select the const overload. Without them the call would match this very overload again
// and recurse without end.
bool cSipDisplay::checkInternationalPrefix(cSipContext* ctx, sUceGenericAddressElement* addr)
{
    return checkInternationalPrefix(static_cast<const cSipContext*>(ctx),
                                    static_cast<const sUceGenericAddressElement*>(addr));
}

// The address type is tested before m_e164 is read, because only an E.164 address carries a nature
// of address and a plan there; a SIP URL never gets the "+".
bool cSipDisplay::checkInternationalPrefix(const cSipContext* ctx, const sUceGenericAddressElement* addr)
{
    if (ctx == nullptr || addr == nullptr || addr->m_addressType != UCE_ADDRESS_TYPE_E164)
        return false;
    return isInternational(ctx, addr->m_e164.m_natureOfAddress, addr->m_e164.m_numberingPlan);
}

// As with the address overload, the cast to const keeps this function from calling itself.
bool cSipDisplay::checkInternationalPrefix(cSipContext* ctx, sCisNumInfo* num)
{
    return checkInternationalPrefix(ctx, static_cast<const sCisNumInfo*>(num));
}

bool cSipDisplay::checkInternationalPrefix(cSipContext* ctx, const sCisNumInfo* num)
{
    return num != nullptr && isInternational(ctx, num->m_noa, num->m_numberingPlan);
}

bool cSipDisplay::checkInternationalPrefix(cSipContext* ctx, sCisDisplayInfo* info)
{
    return info != nullptr && checkInternationalPrefix(ctx, &info->cisNumInfo);
}

// Fills the outputs from the calling party of a SETUP or the display record of an ANSWER. What a
// message does not supply stays as the caller passed it: a number leaves host alone and a SIP URL
// leaves prefix alone. restricted is the exception, being reset at once, and only an ANSWER can
// set it.
void cSipDisplay::getPrefixNumberAndHostFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx, std::string& prefix,
                                                   std::string& number, std::string& host, bool& restricted)
{
    restricted = false;
    if (msg == nullptr)
        return;
    const bool traced = ctxTraced(ctx);
    const uint32_t traceId = ctxTraceId(ctx);
    const char* name = ctxName(ctx);
    // The message id decides which type the base pointer is cast to, so it must be tested before
    // any field of the derived message is read.
    if (msg->m_messageId == UCE_MSGTYPE_SETUP)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) UCE_MSGTYPE_SETUP.", name);
        const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
        // The parameter mask tells whether the calling party was supplied; its fields are not
        // looked at without that bit.
        if ((setup->m_existingMsgParameters & UCE_MSGPARAM_CALLING_PARTY) == 0)
            return;
        const sUceGenericAddressElement& calling = setup->m_callingParty.m_address;
        if (calling.m_addressType == UCE_ADDRESS_TYPE_E164)
        {
            setMsgPrefix(ctx, checkInternationalPrefix(static_cast<const cSipContext*>(ctx), &calling),
                         calling.m_e164.m_natureOfAddress, false, prefix);
            number = sipHeaderLineText(uceGetText(calling.m_e164.m_digits, sizeof calling.m_e164.m_digits));
        }
        else if (calling.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
        {
            number = sipHeaderLineText(uceGetText(calling.m_url.m_user, sizeof calling.m_url.m_user));
            host = sipHeaderLineText(uceGetText(calling.m_url.m_host, sizeof calling.m_url.m_host));
        }
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                           "(%s) Invalid Calling Party address type received from UCE - (%d)", name,
                           calling.m_addressType);
    }
    else if (msg->m_messageId == UCE_MSGTYPE_ANSWER)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE_MSGTYPE_ANSWER.");
        const sCisDisplayInfo& info = reinterpret_cast<const cUceAnswer*>(msg)->m_displayInfo;
        if (info.m_numberPresent == 0)
            return;
        restricted = info.cisNumInfo.restrictedNumberIndication != 0;
        setMsgPrefix(ctx, checkInternationalPrefix(ctx, &info.cisNumInfo), info.cisNumInfo.m_noa, true, prefix);
        number = sipHeaderLineText(info.cisNumInfo.displayNumber.getDn());
    }
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) UCE_MSGTYPE::UNIMPLEMENTED-UNSUPPORTED for this operation.",
                       name);
}

namespace
{
struct sMsgNumber
{
    std::string m_prefix;
    std::string m_number;
};

// The strings start out empty, so a message of another kind, or a null one, gives an empty prefix
// and number. Host and restriction are dropped; a caller that needs them has to use
// getPrefixNumberAndHostFromUceMsg itself.
sMsgNumber readMsgNumber(const cUceBaseMsg* msg, cSipContext* ctx)
{
    sMsgNumber out;
    std::string host;
    bool restricted = false;
    cSipDisplay::getPrefixNumberAndHostFromUceMsg(msg, ctx, out.m_prefix, out.m_number, host, restricted);
    return out;
}
} // namespace

std::string cSipDisplay::getPrefixFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx)
{
    return readMsgNumber(msg, ctx).m_prefix;
}

std::string cSipDisplay::getNumberFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx)
{
    return readMsgNumber(msg, ctx).m_number;
}

// One reading serves both parts. Calling getPrefixFromUceMsg and getNumberFromUceMsg instead would
// go through the message, and write its traces, twice.
std::string cSipDisplay::getPrefixedNumberFromUceMsg(const cUceBaseMsg* msg, cSipContext* ctx)
{
    const sMsgNumber n = readMsgNumber(msg, ctx);
    return n.m_prefix + n.m_number;
}

// Takes the referred-by party from a SETUP, preferring the display record over the address text
// because it can also carry a name and a restriction. With another message, or neither element,
// name, user and host stay unchanged.
void cSipDisplay::getReferredByParms(std::string& name, std::string& user, std::string& host,
                                     const cUceBaseMsg* setupMsg, XLA::ContactAddrType type, cSipContext* ctx)
{
    if (setupMsg == nullptr || setupMsg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(setupMsg);
    // The bit alone is not enough: a display record with an empty number falls through to the
    // address text below.
    if ((setup->m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY) != 0 &&
        !setup->m_referredByDisplay.cisNumInfo.displayNumber.getDn().empty())
    {
        getReferredByParms(name, user, host, setup->m_referredByDisplay, type, ctx);
        return;
    }
    if ((setup->m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_REFERRED_BY) == 0)
        return;
    // The referred-by element carries its address as text: "user@host" is a
    // SIP URL, anything else a number.
    const std::string_view text = uceGetText(setup->m_referredBy.m_uri, sizeof setup->m_referredBy.m_uri);
    // The element is initialised before set fills it; if set refuses the text, the outputs are
    // left alone.
    sUceGenericAddressElement addr;
    addr.init();
    if (!text.empty() && addr.set(text))
        getReferredByParms(name, user, host, addr, type, ctx);
}

// Name and number are handled independently, so a restricted name does not hide the number and a
// missing number does not drop the name.
void cSipDisplay::getReferredByParms(std::string& name, std::string& user, std::string& host,
                                     const sCisDisplayInfo& info, XLA::ContactAddrType type, cSipContext* ctx)
{
    const bool traced = ctxTraced(ctx);
    const uint32_t traceId = ctxTraceId(ctx);
    const char* ctxText = ctxName(ctx);
    if (info.m_namePresent != 0)
    {
        const sCisNameInfo& nameInfo = info.cisNameInfo;
        const std::string_view text = uceGetText(nameInfo.displayNameCharacters, sizeof nameInfo.displayNameCharacters);
        if (nameInfo.m_priv != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) referredByParty Name Received with Restricted Indication",
                           ctxText);
        else if (!text.empty())
            name = addNameQuotes(escapeCodeSipDisplay(std::string(text), kDisplayEscapeLimit));
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "(%s) Referred-by DisplayNameInfo Received with NO displayNameCharacters.", ctxText);
    }
    if (info.m_numberPresent == 0)
        return;
    const sCisNumInfo& num = info.cisNumInfo;
    // A restricted number replaces user and host together, since the real host would still tell
    // where the party belongs. The return keeps ownHost from overwriting the anonymous host.
    if (num.restrictedNumberIndication != 0)
    {
        user = SIP_ANONYMOUS_USER;
        host = SIP_ANONYMOUS_HOST;
        return;
    }
    const std::string_view number = num.displayNumber.getDn();
    if (num.outOfAreaUnavailable == 0 && !number.empty())
    {
        // The "+" is assigned, the digits are appended. Without the "+" they follow whatever user
        // held on entry, so callers should pass it empty.
        if (ctx != nullptr && checkInternationalPrefix(ctx, &num))
            user = "+";
        user += sipHeaderLineText(number);
    }
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "(%s) Referred-by DisplayNumInfo Received with NO displayNumber Characters.", ctxText);
    // The own host is set even when the number was unavailable.
    host = ownHost(type);
}

// Serves the address element, which has no name: name is always cleared. The own host is the
// default, and only a SIP URL with a host of its own replaces it.
void cSipDisplay::getReferredByParms(std::string& name, std::string& user, std::string& host,
                                     const sUceGenericAddressElement& addr, XLA::ContactAddrType type,
                                     cSipContext* ctx)
{
    name.clear();
    host = ownHost(type);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctxTraced(ctx), ctxTraceId(ctx), "(%s) OCP/CDN address type %d received from UCE",
                   ctxName(ctx), addr.m_addressType);
    if (addr.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        if (ctx != nullptr && checkInternationalPrefix(static_cast<const cSipContext*>(ctx), &addr))
            user = "+";
        user += sipHeaderLineText(uceGetText(addr.m_e164.m_digits, sizeof addr.m_e164.m_digits));
    }
    else if (addr.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
    {
        user = sipHeaderLineText(uceGetText(addr.m_url.m_user, sizeof addr.m_url.m_user));
        const std::string_view urlHost = uceGetText(addr.m_url.m_host, sizeof addr.m_url.m_host);
        if (!urlHost.empty())
            host = sipHeaderLineText(urlHost);
    }
}

// Needs a context of kind SIP_APPL_NETELEM whose application exists and reports itself as SIP NNI.
// Each missing link means no, so callers may pass a null context.
bool cSipDisplay::isSipNNICall(const cSipContext* ctx)
{
    if (ctx == nullptr || ctx->getApplKind() != SIP_APPL_NETELEM)
        return false;
    const cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr || !appl->isSipNNIAppl())
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "SIP NNI Call ");
    return true;
}

// Walks the same chain as isSipNNICall, but traces an error when a network-element context lacks
// its application or the application is not SIP NNI. A null context or another kind is a plain no
// without a trace.
bool cSipDisplay::isSipNNIPrivateNetwork(const cSipContext* ctx)
{
    if (ctx == nullptr || ctx->getApplKind() != SIP_APPL_NETELEM)
        return false;
    const cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "ERROR ?? Unable to find BASE CALLP APPL");
        return false;
    }
    if (!appl->isSipNNIAppl())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "ERROR ?? Unable to find NNI APPL");
        return false;
    }
    return appl->getSipPrivateNetwork();
}

// Null never equals anything, not even another null. The flags, nature of address and plan count
// as well as the digits, so the same digits sent once restricted and once open are different.
bool cSipDisplay::areDisplayNumbersEqual(const sCisNumInfo* a, const sCisNumInfo* b)
{
    return a != nullptr && b != nullptr && a->restrictedNumberIndication == b->restrictedNumberIndication &&
           a->outOfAreaUnavailable == b->outOfAreaUnavailable && a->m_noa == b->m_noa &&
           a->m_numberingPlan == b->m_numberingPlan && a->displayNumber.getDn() == b->displayNumber.getDn();
}

bool cSipDisplay::areDisplayNamesEqual(const sCisNameInfo* a, const sCisNameInfo* b)
{
    return a != nullptr && b != nullptr && a->m_priv == b->m_priv && a->m_outOfArea == b->m_outOfArea &&
           uceGetText(a->m_name, sizeof a->m_name) == uceGetText(b->m_name, sizeof b->m_name);
}

// Details are compared only where both records mark them present, so leftovers in an absent number
// or name do not matter. Two records with neither are equal.
bool cSipDisplay::areDisplaysEqual(const sCisDisplayInfo* a, const sCisDisplayInfo* b)
{
    if (a == nullptr || b == nullptr || a->m_numberPresent != b->m_numberPresent ||
        a->m_namePresent != b->m_namePresent)
        return false;
    if (a->m_numberPresent != 0 && !areDisplayNumbersEqual(&a->cisNumInfo, &b->cisNumInfo))
        return false;
    if (a->m_namePresent != 0)
        return areDisplayNamesEqual(&a->cisNameInfo, &b->cisNameInfo);
    return true;
}

namespace
{
// Matches the beginning only, so "anonymous caller" counts as "Anonymous". The length test comes
// first, so a shorter text never matches.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// A character that may stand in the user part of a SIP URI.
bool isUriUserChar(char c)
{
    // isalnum is defined only for unsigned char values and EOF, so a char that may be negative is
    // converted first.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("!=;?#$%&'()*+,-./^_{|}~`", c) != nullptr;
}
} // namespace

// Returns whether a number was handed over, not whether a name was stored: with an empty number
// the result is false although the name part is already filled. name and number are rewritten in
// place.
bool cSipDisplay::setCisDisplayInfoStruct(sCisDisplayInfo* info, std::string& name, std::string& number,
                                          bool privacyId, bool numberRestricted, bool nameRestricted)
{
    if (info == nullptr)
        return false;
    // Everything below only sets flags that apply, so the record must start from zero; this also
    // drops what it held before.
    std::memset(info, 0, sizeof *info);
    if (privacyId)
    {
        info->m_nameInfo.m_priv = 1;
        info->m_numInfo.m_priv = 1;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Privacy:id present - set Name and Number Restricted", "setCisDisplayInfoStruct");
    }
    else if (numberRestricted)
    {
        info->m_numInfo.m_priv = 1;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) set Number Restricted", "setCisDisplayInfoStruct");
    }
    else if (nameRestricted)
    {
        info->m_nameInfo.m_priv = 1;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) set Name Restricted", "setCisDisplayInfoStruct");
    }
    // 62 is the longest text addNameQuotes produces: 61 characters and the closing quote. A longer
    // name is not cut but treated as unavailable.
    if (!name.empty() && name.size() <= 62)
    {
        name = escapeCodeSipDisplay(name, name.size() + 1);
        discardNameQuotes(name);
        // Compared after the quotes are gone, so a quoted "Anonymous" is recognised too. It sets
        // the privacy mark and stores no text, yet the name still counts as present.
        if (startsWithNoCase(name, "Anonymous"))
        {
            info->m_nameInfo.m_priv = 1;
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NAMINFO Private indication is TRUE - PAI Name = Anonymous.",
                      "setCisDisplayInfoStruct");
        }
        else
        {
            uceSetText(info->m_nameInfo.m_name, sizeof info->m_nameInfo.m_name, std::string_view(name).substr(0, 60));
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NAMINFO set with: %s", "setCisDisplayInfoStruct", name.c_str());
        }
        info->m_namePresent = 1;
    }
    else
    {
        // m_namePresent stays 0 from the clearing above.
        info->m_nameInfo.m_outOfArea = 1;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NAMINFO cannot be SET. Incoming Display Name is empty or too big.",
                  "setCisDisplayInfoStruct");
    }
    if (number.empty())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NUMINFO cannot be SET - There is No Number parameter",
                  "setCisDisplayInfoStruct");
        return false;
    }
    setDisplayNumInfo(info, number);
    return true;
}

// Stores user and host as a SIP URI. Without a host the user is treated as a number; without a
// user the record is left cleared.
void cSipDisplay::setCisDisplayInfoStruct(sCisDisplayInfo* info, std::string& user, const std::string& host,
                                          const std::string& /*unused*/, int port)
{
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof *info);
    if (user.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) ERROR - Invalid Input Parameters", "setCisDisplayInfoStruct");
        return;
    }
    if (host.empty())
    {
        setDisplayNumInfo(info, user);
        return;
    }
    // Works on a copy, so the caller's user is not turned into the full URI.
    std::string uri = user;
    constructSipUri(uri, host, port);
    // The number part is marked out of area because the identity sits in the URI alone; the record
    // still counts as having a number.
    info->m_numberPresent = 1;
    info->sipUriInfoIncluded = 1;
    info->m_numInfo.m_outOfArea = 1;
    info->m_sipUri.setUri(uri);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) SIP URL set to %s", "setCisDisplayInfoStruct", uri.c_str());
}

// Sorts the text by its form: "Anonymous" and "Unavailable" become flags, a leading '+' or a dial
// string is stored as a number, and other text such as "alice" as a URI. It sets fields without
// clearing any, so the callers here zero the record first.
void cSipDisplay::setDisplayNumInfo(sCisDisplayInfo* info, std::string& number)
{
    if (info == nullptr)
        return;
    if (startsWithNoCase(number, "Anonymous"))
    {
        info->m_numInfo.m_priv = 1;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NUMINFO Private indication is TRUE - Number = Anonymous.",
                  "setDisplayNumInfo");
    }
    else if (startsWithNoCase(number, "Unavailable"))
    {
        info->m_numInfo.m_outOfArea = 1;
        SIP_TRACE(SIP_TRC_DETAIL,
                  "(%s) CIS-NUMINFO OutOfAreaUnavailable indication is TRUE - Number = Unavailable.",
                  "setDisplayNumInfo");
    }
    else
    {
        // Escapes are resolved before the first character is examined, and in the caller's string.
        // stored is copied afterwards, so it starts with the resolved text.
        findEscapedAndReplace(number, SipEscapedCharTbl);
        std::string stored = number;
        bool alphanumeric = false;
        if (!number.empty() && number[0] == '+')
        {
            info->m_numInfo.m_noa = UCE_NOA_INTERNATIONAL;
            info->m_numInfo.m_numberingPlan = UCE_NP_ISDN;
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NUMINFO calling num NOA is set to INTERNATIONAL.", "setDisplayNumInfo");
            trimIt(number, stored, false);
        }
        else if (!sipIsDialString(number))
        {
            // One character allowed in a URI user part is enough to make the whole text
            // alphanumeric; text with none is kept as a number.
            for (const char c : number)
                alphanumeric = alphanumeric || isUriUserChar(c);
        }
        if (alphanumeric)
        {
            info->sipUriInfoIncluded = 1;
            info->m_numInfo.m_outOfArea = 1;
            info->m_sipUri.setUri(number);
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) set alphaNumeric displayInfo [%s]", "setDisplayNumInfo", number.c_str());
        }
        else
        {
            if (stored.size() > cMsgPubDn::kMaxLength)
                SIP_TRACE(SIP_TRC_DETAIL, "(%s) CIS-NUMINFO set to %s", "setDisplayNumInfo",
                          stored.substr(0, cMsgPubDn::kMaxLength).c_str());
            // A number longer than cMsgPubDn::kMaxLength is cut to its leading digits, not
            // refused.
            info->m_numInfo.m_number.setDn(std::string_view(stored).substr(0, cMsgPubDn::kMaxLength));
        }
    }
    info->m_numberPresent = 1;
}
