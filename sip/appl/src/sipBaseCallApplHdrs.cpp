// Standard header builders of the call applications' outgoing requests and
// responses. Values from callers go through sipHeaderLineText, so no text
// can end a header line early.
#include "sipBaseCallpAppl.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDisplayUtil.h"
#include "sipTrace.h"

namespace
{
// The method-name mapping names OPTIONS "OPTION"; the full name is taken too.
bool isOptions(const std::string& method)
{
    return method == "OPTION" || method == "OPTIONS";
}

// A code of -1 or 415 takes BYE besides the common methods, 200 takes the common methods alone,
// and other codes give no header. So BYE with 415 is accepted and BYE with 200 is not.
bool acceptLanguageWanted(const std::string& method, int code)
{
    const bool common = method == "INVITE" || method == "REGISTER" || isOptions(method);
    switch (code)
    {
        case -1:
        case 415:
            return common || method == "BYE";
        case 200:
            return common;
        default:
            return false;
    }
}

// A quoted-string value: '"' and '\' get a backslash, line ends become blanks.
void appendQuoted(std::string& text, const std::string& value)
{
    text += '"';
    // Line ends are blanked before the loop, so it only has to escape. The value a"b comes out as
    // "a\"b", and a quote in the value cannot close the string early.
    for (const char c : sipHeaderLineText(value))
    {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += '"';
}

// Appends "name: value" from a tunnelled item of a SETUP whose area is 1 to
// 3499 bytes long; the value is copied as it stands, with line ends blanked.
void appendPduHeader(std::string& text, const cUceBaseMsg* msg, uint16_t type, const char* name, const char* what)
{
    // The message type must be checked before the cast below, because the cast itself verifies
    // nothing and only a SETUP has the layout read there.
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    if (setup->m_pduLength < 1 || setup->m_pduLength >= cUcePduInfo::kCapacity)
        return;
    // An absent item is an ordinary case and is traced as information. An item that is announced
    // but unreadable or empty counts as an error below.
    if (!setup->m_pduInfo.hasDataType(type))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No %s header in PDU", "", what);
        return;
    }
    std::string value;
    if (setup->m_pduInfo.readData(value, type) != PDU_OK || value.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to read %s header from PDU", "", what);
        return;
    }
    // The name is appended only after the value has been read, so the early returns leave text as
    // it was, with no half-written header line.
    text += name;
    text += ": " + sipHeaderLineText(value) + "\r\n";
}
} // namespace

void cSipBaseCallpAppl::constructAcceptLanguageHeader(std::string& text, const std::string& method, int code)
{
    if (!acceptLanguageWanted(method, code))
        return;
    text += "Accept-Language: en";
    if (sipControl.m_includeQValInAcceptLanguage)
        text += ";q=0.0";
    text += "\r\n";
}

void cSipBaseCallpAppl::constructAllowHeader(std::string& text, bool update) const
{
    text += "Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, REFER, INFO";
    // Either the caller asks for UPDATE, or both the configuration flag and the session timer must
    // be on.
    if (update || (sipControl.m_updateMethodSessionTiming && isSessionTimerEnable()))
        text += ", UPDATE";
    // The same condition adds 100rel in constructSupportedHeader. Change both together, or the two
    // headers will disagree about reliable provisional responses.
    if (isPrackEnable() && m_prackInterworkAllowed)
        text += ", PRACK";
    text += "\r\n";
}

// An event package is mandatory: without one an error is traced and no line is written. The id is
// optional, so package "dialog" with id "7" gives "Event: dialog;id=7".
void cSipBaseCallpAppl::constructEventHeader(std::string& text, const std::string& package, const std::string& id)
{
    if (package.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Invalid event text provided");
        return;
    }
    text += "Event: " + sipHeaderLineText(package);
    if (!id.empty())
        text += ";id=" + sipHeaderLineText(id);
    text += "\r\n";
}

void cSipBaseCallpAppl::sipConstructMimeVersion(std::string& text)
{
    text += "MIME-Version: " + sipHeaderLineText(sipControl.m_mimeVersion) + "\r\n";
}

void cSipBaseCallpAppl::sipConstructMinExpiresHeader(std::string& text, int seconds)
{
    text += "Min-Expires: " + std::to_string(seconds) + "\r\n";
}

void cSipBaseCallpAppl::sipConstructPrivacyHeader(const cSipContext* ctx, std::string& text)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    const uint8_t flags = ctx->getSipPrivacy();
    const bool session = (flags & SIP_PRIVACY_SESSION) != 0;
    const bool user = (flags & SIP_PRIVACY_USER) != 0;
    const bool none = (flags & SIP_PRIVACY_NONE) != 0;
    const bool id = (flags & SIP_PRIVACY_ID) != 0;
    // Without this return, a context with none of the four flags would reach the last branch below
    // and be sent as "none".
    if (!session && !user && !none && !id)
        return;
    text += "Privacy: ";
    // Session and user take precedence, then id, and "none" is written only when it is the sole
    // flag of the four. Id is added behind session or user afterwards, so all of session, user and
    // id give "session;user;id", while none with id gives just "id".
    if (session)
        text += user ? "session;user" : "session";
    else if (user)
        text += "user";
    else if (id)
        text += "id";
    else
        text += "none";
    if ((session || user) && id)
        text += ";id";
    text += "\r\n";
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Privacy header added");
}

void cSipBaseCallpAppl::constructRetryAfterHeader(std::string& text, int seconds, const char* comment)
{
    text += "Retry-After: " + std::to_string(seconds);
    // A null comment leaves the parentheses out. 30 seconds with the comment "busy" gives
    // "Retry-After: 30 (busy)".
    if (comment != nullptr)
        text += " (" + sipHeaderLineText(comment) + ")";
    text += "\r\n";
}

void cSipBaseCallpAppl::constructReasonHeader(std::string& text, int cause, const std::string& protocol,
                                              const std::string& reason, const std::string& params)
{
    text += "Reason: ";
    // An empty protocol means Q.850, so cause 16 with nothing else gives "Reason: Q.850;cause=16".
    text += protocol.empty() ? std::string("Q.850") : sipHeaderLineText(protocol);
    text += ";cause=" + std::to_string(cause);
    if (!reason.empty())
    {
        text += ";text=";
        appendQuoted(text, reason);
    }
    // The parameters are taken as finished text without a leading semicolon. Only line ends are
    // replaced, so quoting within them is up to the caller.
    if (!params.empty())
        text += ";" + sipHeaderLineText(params);
    text += "\r\n";
}

void cSipBaseCallpAppl::constructAutoAnswerDelay(int delay, std::string& text)
{
    // Appends a parameter to a header line still being built, hence no line end here. Negative
    // delays are written as 0.
    text += ";delay=" + std::to_string(delay < 1 ? 0 : delay);
}

void cSipBaseCallpAppl::constructReplacesHeader(std::string& text, const cUceBaseMsg* msg)
{
    // The same appliance setting adds the "replaces" tag in constructSupportedHeader.
    if (sipCmnControl.getAsSipAppliance())
        appendPduHeader(text, msg, cUcePduInfo::PDU_REPLACES, "Replaces", "Replaces");
}

void cSipBaseCallpAppl::constructUserToUserHeader(std::string& text, const cUceBaseMsg* msg)
{
    if (sipControl.m_supportUserToUserHeader)
        appendPduHeader(text, msg, cUcePduInfo::PDU_USER_TO_USER, "User-To-User", "UserToUser");
}

void cSipBaseCallpAppl::constructSupportedHeader(std::string& text, const cSipContext* ctx, bool anat, bool gruu,
                                                 const std::string& extraTags) const
{
    std::string tags;
    // Puts the separator before every tag but the first, so the order of the calls below is the
    // order on the wire: timer and 100rel give "timer, 100rel". Tags are not compared, so one
    // repeated in extraTags appears twice.
    const auto add = [&tags](const std::string& tag) {
        if (!tags.empty())
            tags += ", ";
        tags += tag;
    };
    if (anat)
        add("sdp-anat");
    if (gruu)
        add("gruu");
    if (isSessionTimerEnable())
        add("timer");
    if (sipControl.m_supportUserToUserHeader)
        add("uui");
    // The context may be null. Then histinfo is left out, and the other tags do not depend on it.
    if (sipCmnControl.isESRPmodeEnabled() && ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders == 0)
        add("histinfo");
    const std::string custom = getCustomSupportedHeader();
    if (!custom.empty())
        add(sipHeaderLineText(custom));
    if (isPrackEnable() && m_prackInterworkAllowed)
        add("100rel");
    if (!extraTags.empty())
        add(sipHeaderLineText(extraTags));
    if (sipCmnControl.getAsSipAppliance())
        add("replaces");
    if (!tags.empty())
        text += "Supported: " + tags + "\r\n";
}

void cSipBaseCallpAppl::constructUnsupportedHeader(std::string& text) const
{
    // The timer tag follows the same test as in constructSupportedHeader, so it is listed here
    // just when that method does not add it itself.
    text += isSessionTimerEnable() ? "Unsupported: 100rel\r\n" : "Unsupported: 100rel, timer\r\n";
}

void cSipBaseCallpAppl::constructRequireHeader(std::string& text, const std::string& tags)
{
    if (!tags.empty())
        text += "Require: " + sipHeaderLineText(tags) + "\r\n";
}

void cSipBaseCallpAppl::sipConstructXBrandelTraceIdHeader(const char* traceId, std::string& text)
{
    // The null test has to come first, since the next test and the string conversion below read
    // through the pointer.
    if (traceId == nullptr || traceId[0] == '\0')
        return;
    text += "X-Brandel-Trace-ID: " + sipHeaderLineText(traceId) + "\r\n";
    SIP_TRACE(SIP_TRC_INFO, "xBrandelTraceId built =%s", traceId);
}

namespace
{
// Must stay outside the range writtenLevel accepts, because an absent level is dropped by that
// check alone. -1 is not available for this: it is a real level, written as "-".
constexpr int32_t kImpactLevelAbsent = -2;

// A template because the parameter bits sit in the message itself for most types but in the nested
// m_info for UCE_MSGTYPE_MWC_INFO. The field's value counts only if its bit is set.
template <class tWords>
int32_t impactLevel(const tWords& words, eUceMsgParam bit, int32_t value)
{
    return hasParam(words, bit) ? value : kImpactLevelAbsent;
}

bool writtenLevel(int32_t level)
{
    return level >= -1 && level <= 9;
}

std::string levelText(int32_t level)
{
    return level == -1 ? std::string("-") : std::to_string(level);
}
}  // namespace

void cSipBaseCallpAppl::sipConstructXBrandelILHeader(const cUceBaseMsg* msg, std::string& text) const
{
    // Both levels start as absent, so whatever a case does not set is left out of the header.
    int32_t local = kImpactLevelAbsent;
    int32_t call = kImpactLevelAbsent;
    // A null message becomes type 0. The cases read through msg, so none of them may stand for 0.
    const int32_t type = msg != nullptr ? msg->m_messageId : 0;
    switch (type)
    {
    case UCE_MSGTYPE_SETUP: {
        const auto* m = reinterpret_cast<const cUceSetup*>(msg);
        local = impactLevel(*m, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL, m->m_localImpactLevel);
        call = impactLevel(*m, UCE_MSGPARAM_CALL_IMPACT_LEVEL, m->m_callImpactLevel);
        break;
    }
    case UCE_MSGTYPE_ANSWER: {
        const auto* m = reinterpret_cast<const cUceAnswer*>(msg);
        local = impactLevel(*m, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL, m->m_localImpactLevel);
        call = impactLevel(*m, UCE_MSGPARAM_CALL_IMPACT_LEVEL, m->m_callImpactLevel);
        break;
    }
    case UCE_MSGTYPE_MWC_INFO: {
        const sUceMWCInfo& m = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
        local = impactLevel(m, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL, m.m_localImpactLevel);
        call = impactLevel(m, UCE_MSGPARAM_CALL_IMPACT_LEVEL, m.m_callImpactLevel);
        break;
    }
    // These messages carry the call's level alone.
    case UCE_MSGTYPE_ADDRCOMPL: {
        const auto* m = reinterpret_cast<const cUceAddrCompl*>(msg);
        call = impactLevel(*m, UCE_MSGPARAM_CALL_IMPACT_LEVEL, m->m_impactLevel);
        break;
    }
    case UCE_MSGTYPE_PROGRESS: {
        const auto* m = reinterpret_cast<const cUceProgress*>(msg);
        call = impactLevel(*m, UCE_MSGPARAM_CALL_IMPACT_LEVEL, m->m_impactLevel);
        break;
    }
    case UCE_MSGTYPE_MEDIAINFO: {
        const auto* m = reinterpret_cast<const cUceMediaInfo*>(msg);
        call = impactLevel(*m, UCE_MSGPARAM_CALL_IMPACT_LEVEL, m->m_impactLevel);
        break;
    }
    // Both levels are still absent here, so the call after the switch adds nothing to text.
    default: SIP_TRACE(SIP_TRC_DETAIL, "Impact Level not supported for this UCE Msg %d", type); break;
    }
    buildXBrandelILHeader(local, call, text);
}

void cSipBaseCallpAppl::buildXBrandelILHeader(int32_t localLevel, int32_t callLevel, std::string& text)
{
    // The call level decides whether there is a header at all: with call absent and local 5
    // nothing is written.
    if (!writtenLevel(callLevel))
        return;
    text += "X-Brandel-IL: call=" + levelText(callLevel);
    // An absent or out-of-range local level drops only its own part. Call 3 with local -1 gives
    // "call=3, local=-", and call 3 with local 12 gives "call=3".
    if (writtenLevel(localLevel))
        text += ", local=" + levelText(localLevel);
    text += "\r\n";
}
