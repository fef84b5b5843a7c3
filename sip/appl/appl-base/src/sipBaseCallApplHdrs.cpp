// Standard header builders of the call applications' outgoing requests and
// responses. Values from callers go through sipHeaderLineText, so no text
// can end a header line early.
#include "sipBaseCallpAppl.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaContactAddr.h"
#include "sipApplRecords.h"
#include "sipDialogSendData.h"
#include "sipOptHdr.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipTempUriData.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDisplayUtil.h"
#include "sipMsg.h"
#include "sipRPriority.h"
#include "sipSessionTimer.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipWarningHeader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace
{
// Gate for the session timer lines in both common builders, and for the Supported line of
// requests. The comparison is exact and case-sensitive, so "invite" or a name with a trailing
// blank gets none of them.
bool isInviteOrUpdate(std::string_view method)
{
    return method == "INVITE" || method == "UPDATE";
}

// A media request of the call engine that asks for the emergency session
// interval.
bool asksEmergencySessionTiming(const cUceBaseMsg* msg)
{
    // A null message simply asks for nothing, so buildCommonRequestHeaders can pass its msg
    // argument on unchecked.
    if (msg == nullptr)
        return false;
    if (msg->m_messageId == UCE_MSGTYPE_MEDIAINFO)
        return (reinterpret_cast<const cUceMediaInfo*>(msg)->m_mediaFlags & UCE_MEDIA_FLAG_EMERGENCY_SESSION_TIMING) != 0;
    if (msg->m_messageId != UCE_MSGTYPE_MWC_INFO)
        return false;
    // The multi-way call message serves several purposes, so its type field is tested as well as
    // the flag; the flag counts only in a media information request.
    const sUceMWCInfo& info = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
    return info.m_multiWayCallInfoType == UCE_MWCI_MEDIA_INFO_REQ &&
           (info.m_mwciFlags & UCE_MWCI_FLAGS_EMERGENCY_SESSION_TIMING) != 0;
}

// Shared tail of the request and response builders. A null bitmap suppresses nothing, while a set
// DATE bit leaves the Date line out. The trace id line depends on the context alone and no bit can
// hold it back.
void appendDateAndTraceId(std::string& text, const cSipContext* ctx, const cSipHeaderBitMap* bits)
{
    if (ctx != nullptr)
        cSipBaseCallpAppl::sipConstructXBrandelTraceIdHeader(ctx->m_traceIdHdr, text);
    if (!sipControl.m_doNotSendDateHeader && (bits == nullptr || !bits->hasFirst(cSipHeaderBitMap::DATE)))
        constructDateHeader(text);
}

// The method-name mapping names OPTIONS "OPTION"; the full name is taken too.
bool isOptions(std::string_view method)
{
    return method == "OPTION" || method == "OPTIONS";
}

// Code -1 shares the branch of 415 and is the widest case. A BYE gets the header with -1 or 415
// but not with 200, whereas INVITE, REGISTER and OPTIONS get it with all three. Any other code,
// such as 180 or 486, gives false whatever the method.
bool acceptLanguageWanted(std::string_view method, int code)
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
    // Line ends are blanked before the escaping, so the loop only has quotes and backslashes to
    // deal with. For example, the value a"b\c becomes "a\"b\\c" with its outer quotes.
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
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    // The cast is valid only because the message id was tested just above; the length test then
    // keeps the item lookup away from an area whose length field is out of range.
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    if (setup->m_pduLength < 1 || setup->m_pduLength >= cUcePduInfo::kCapacity)
        return;
    if (!setup->m_pduInfo.hasDataType(type))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No %s header in PDU", "", what);
        return;
    }
    std::string value;
    // An item that is there but empty is handled like a failed read, so no header with an empty
    // value is written.
    if (setup->m_pduInfo.readData(value, type) != PDU_OK || value.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to read %s header from PDU", "", what);
        return;
    }
    text += name;
    text += ": " + sipHeaderLineText(value) + "\r\n";
}
} // namespace

// Works for requests and responses alike: acceptLanguageWanted judges the pair of method and code,
// and nothing is appended when it says no.
void cSipBaseCallpAppl::constructAcceptLanguageHeader(std::string& text, const std::string& method, int code)
{
    if (!acceptLanguageWanted(method, code))
        return;
    text += "Accept-Language: en";
    if (sipControl.m_includeQValInAcceptLanguage)
        text += ";q=0.0";
    text += "\r\n";
}

// UPDATE is listed when the caller asks for it, or when session timing by UPDATE is configured and
// the session timer is enabled. PRACK needs both the general switch and this call's interworking
// permission, the same pair that puts 100rel into the Supported line, so the two lines agree.
void cSipBaseCallpAppl::constructAllowHeader(std::string& text, bool update) const
{
    text += "Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, REFER, INFO";
    if (update || (sipControl.m_updateMethodSessionTiming && isSessionTimerEnable()))
        text += ", UPDATE";
    if (isPrackEnable() && m_prackInterworkAllowed)
        text += ", PRACK";
    text += "\r\n";
}

// The package is mandatory and an empty one leaves the text untouched. The id is optional: package
// "dialog" with id "7" gives "Event: dialog;id=7", and without an id the parameter is dropped
// altogether.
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

// Turns the privacy bits into one header line. Session and user can stand together and either can
// be followed by id. None is written only when no other bit is set, since it would contradict
// them. Session, user and id together give "session;user;id", while none with id gives just "id".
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
    if (!session && !user && !none && !id)
        return;
    text += "Privacy: ";
    if (session)
        text += user ? "session;user" : "session";
    else if (user)
        text += "user";
    else if (id)
        text += "id";
    else
        text += "none";
    // The id was already written above when it stood without session and user; this test adds it
    // only behind one of those two, so it cannot appear twice.
    if ((session || user) && id)
        text += ";id";
    text += "\r\n";
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Privacy header added");
}

void cSipBaseCallpAppl::constructRetryAfterHeader(std::string& text, int seconds, const char* comment)
{
    text += "Retry-After: " + std::to_string(seconds);
    // The comment becomes a parenthesised SIP comment after the number: 30 seconds with "busy"
    // gives "Retry-After: 30 (busy)". A null pointer leaves it out, but an empty string still
    // writes "()".
    if (comment != nullptr)
        text += " (" + sipHeaderLineText(comment) + ")";
    text += "\r\n";
}

// An empty protocol stands for Q.850. Cause 16 with the reason "Normal" gives Reason:
// Q.850;cause=16;text="Normal". The text goes through appendQuoted, so quotes inside it cannot
// close the value early. The params are appended unquoted behind a semicolon written here, so
// callers pass them without a leading one.
void cSipBaseCallpAppl::constructReasonHeader(std::string& text, int cause, const std::string& protocol,
                                              const std::string& reason, const std::string& params)
{
    text += "Reason: ";
    text += protocol.empty() ? std::string("Q.850") : sipHeaderLineText(protocol);
    text += ";cause=" + std::to_string(cause);
    if (!reason.empty())
    {
        text += ";text=";
        appendQuoted(text, reason);
    }
    if (!params.empty())
        text += ";" + sipHeaderLineText(params);
    text += "\r\n";
}

// Appends only a parameter, without a line end, because the caller is still building its line.
// Values below 1 are written as 0, so a negative delay never reaches the peer.
void cSipBaseCallpAppl::constructAutoAnswerDelay(int delay, std::string& text)
{
    text += ";delay=" + std::to_string(delay < 1 ? 0 : delay);
}

// The line depends on the same appliance switch that adds "replaces" to the Supported line, so the
// header is sent only by a node that also announces the extension.
void cSipBaseCallpAppl::constructReplacesHeader(std::string& text, const cUceBaseMsg* msg)
{
    if (sipCmnControl.getAsSipAppliance())
        appendPduHeader(text, msg, cUcePduInfo::PDU_REPLACES, "Replaces", "Replaces");
}

// Tied to the switch that also adds "uui" to the Supported line. When the switch is on, a message
// other than a SETUP still adds nothing, as appendPduHeader turns it away.
void cSipBaseCallpAppl::constructUserToUserHeader(std::string& text, const cUceBaseMsg* msg)
{
    if (sipControl.m_supportUserToUserHeader)
        appendPduHeader(text, msg, cUcePduInfo::PDU_USER_TO_USER, "User-To-User", "UserToUser");
}

// Collects the option tags first and writes the line only if there are some, so an empty Supported
// header cannot arise. With anat and the session timer on and the rest off, the result is
// "Supported: sdp-anat, timer". The caller decides on anat and gruu; the other tags come from
// configuration, the context and extraTags.
void cSipBaseCallpAppl::constructSupportedHeader(std::string& text, const cSipContext* ctx, bool anat, bool gruu,
                                                 const std::string& extraTags) const
{
    std::string tags;
    // Puts the separator before every tag but the first, so the optional tags below can be added
    // or moved without care for commas.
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
    // A null context counts as no permission here and for the resource priority tag below: both
    // need a context whose opt-out bit for these headers is clear.
    if (sipCmnControl.isESRPmodeEnabled() && ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders == 0)
        add("histinfo");
    const std::string custom = getCustomSupportedHeader();
    if (!custom.empty())
        add(sipHeaderLineText(custom));
    if (isPrackEnable() && m_prackInterworkAllowed)
        add("100rel");
    // This helper receives the list itself instead of going through add, so any separator its tag
    // needs is its own to write.
    if (ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders == 0)
        cSipRPriority::addResourcePriorityTag(tags, ctx);
    if (!extraTags.empty())
        add(sipHeaderLineText(extraTags));
    if (sipCmnControl.getAsSipAppliance())
        add("replaces");
    if (!tags.empty())
        text += "Supported: " + tags + "\r\n";
}

// The timer tag is listed only while session timers are off. The same test adds "timer" to the
// Supported line, so that tag is never both supported and unsupported by this node.
void cSipBaseCallpAppl::constructUnsupportedHeader(std::string& text) const
{
    text += isSessionTimerEnable() ? "Unsupported: 100rel\r\n" : "Unsupported: 100rel, timer\r\n";
}

void cSipBaseCallpAppl::constructRequireHeader(std::string& text, const std::string& tags)
{
    if (!tags.empty())
        text += "Require: " + sipHeaderLineText(tags) + "\r\n";
}

void cSipBaseCallpAppl::sipConstructXBrandelTraceIdHeader(const char* traceId, std::string& text)
{
    if (traceId == nullptr || traceId[0] == '\0')
        return;
    text += "X-Brandel-Trace-ID: " + sipHeaderLineText(traceId) + "\r\n";
    SIP_TRACE(SIP_TRC_INFO, "xBrandelTraceId built =%s", traceId);
}

namespace
{
// Must stay outside the range writtenLevel accepts, which begins at -1. That is how a level whose
// presence bit is clear passes through the builder without being written.
constexpr int32_t kImpactLevelAbsent = -2;

// A template because the presence bits live in the different message classes and in the multi-way
// call's info structure. The value is handed on only when its bit is set, since the field has no
// meaning otherwise.
template <class tWords>
int32_t impactLevel(const tWords& words, eUceMsgParam bit, int32_t value)
{
    return hasParam(words, bit) ? value : kImpactLevelAbsent;
}

bool writtenLevel(int32_t level)
{
    return level >= -1 && level <= 9;
}

// Level -1 is a real value that is written as a dash. It differs from an absent level, which
// writtenLevel has already filtered out.
std::string levelText(int32_t level)
{
    return level == -1 ? std::string("-") : std::to_string(level);
}
}  // namespace

// Picks the levels out of whichever message is given and leaves the formatting to
// buildXBrandelILHeader. Both start as absent, so an unsupported message ends with no header at
// all and a message with only the call's level omits the local part.
void cSipBaseCallpAppl::sipConstructXBrandelILHeader(const cUceBaseMsg* msg, std::string& text) const
{
    int32_t local = kImpactLevelAbsent;
    int32_t call = kImpactLevelAbsent;
    // A null message is given type 0, which must match none of the types cased below, because each
    // of those branches dereferences msg.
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
    default: SIP_TRACE(SIP_TRC_DETAIL, "Impact Level not supported for this UCE Msg %d", type); break;
    }
    buildXBrandelILHeader(local, call, text);
}

// The call level is the mandatory part: without one in the range -1 to 9 nothing is written, even
// if the local level is good. Call 3 with local -1 gives the value "call=3, local=-", and call 3
// with local absent gives "call=3".
void cSipBaseCallpAppl::buildXBrandelILHeader(int32_t localLevel, int32_t callLevel, std::string& text)
{
    if (!writtenLevel(callLevel))
        return;
    text += "X-Brandel-IL: call=" + levelText(callLevel);
    if (writtenLevel(localLevel))
        text += ", local=" + levelText(localLevel);
    text += "\r\n";
}

// The overload for offers. encodeSdpBody calls it once its SDP contains ANAT, and the dialog then
// decides whether the peer may be required to understand it. A null dialog adds nothing.
void cSipBaseCallpAppl::constructRequireHeader(std::string& text, const cSipDialogBase* dialog)
{
    if (dialog != nullptr && dialog->getANATSupport(false))
        text += "Require: sdp-anat\r\n";
}

void cSipBaseCallpAppl::sipConstructRseqHeader(std::string& text)
{
    // The counter belongs to the application's current dialog and is raised before it is written:
    // a counter at 4 gives "Rseq: 5" and stays at 5. Each call therefore uses up a number, so call
    // this once for each reliable response.
    cSipDialogBase* dialog = getDialog();
    if (dialog == nullptr)
        return;
    // The dialog's RSeq counter: when the dialog sends the response it takes
    // the counter as the RSeq of its last reliable provisional response, the
    // value the peer's PRACK has to acknowledge.
    ++dialog->m_rseqCounter;
    text += "Rseq: " + std::to_string(dialog->m_rseqCounter) + "\r\n";
}

// Writes the lines that outgoing requests share, in the order session timer, Supported, trace id,
// Date, Max-Forwards. The first two are for INVITE and UPDATE only and need a context. An empty
// method is refused before anything is appended, so text stays unchanged on that error.
void cSipBaseCallpAppl::buildCommonRequestHeaders(std::string& text, cSipContext* ctx, cSipDialogBase* dialog,
                                                  const std::string& method, const cSipHeaderBitMap* bits,
                                                  const cUceBaseMsg* msg)
{
    if (method.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "invalid request string");
        return;
    }
    const bool inviteOrUpdate = isInviteOrUpdate(method);
    if (inviteOrUpdate && ctx != nullptr && applicationSupportSessionTimerFeature() && !suppressSessionTimer(ctx))
    {
        // Whether a timer exists for this context and dialog separates the two cases. Without one,
        // the headers that propose session timing are built from the context; with one, the
        // request is a refresh and the running timer writes its own values.
        cSipSessionTimer* timer = findSessionTimerByContextDialog(ctx, dialog);
        if (timer == nullptr)
            cSipSessionTimer::sipConstructSessionTimerInviteHeaders(text, ctx);
        else
        {
            if (asksEmergencySessionTiming(msg))
            {
                // The mark goes into the context before the minimum is asked for with that same
                // context, and the timer takes the new minimum before it writes its refresh
                // headers. Keep this order, or the request could go out with the earlier interval.
                ctx->m_emergencySessionTiming = 1;
                timer->m_sessionMinExpires = cSipSessionTimer::getDefaultSessionTimerMin(ctx);
            }
            timer->sipConstructSessionTimerRefreshHeaders(text);
        }
    }
    if (inviteOrUpdate && ctx != nullptr)
    {
        // Location by reference over http is offered to the peer.
        const bool httpLocation = std::string_view(method) == "INVITE" &&
                                  std::string_view(ctx->m_geolocRef).find("http") != std::string_view::npos;
        // An emergency call whose routing data carries a GRUU says so.
        const sTempUriData* uriData = ctx->getTempUriData();
        const bool gruu = uriData != nullptr && (uriData->m_ruriGruuSet || uriData->m_contactGruuSet);
        // The location tag can appear only in an INVITE, and "https" references count as well
        // because the search is for "http". An UPDATE passes an empty extra tag, which
        // constructSupportedHeader skips.
        constructSupportedHeader(text, ctx, sipCmnControl.m_anatSupport, gruu, httpLocation ? "geolocation-http" : "");
    }
    appendDateAndTraceId(text, ctx, bits);
    // Max-Forwards is taken from the context, so without a context there is no such line. A set
    // bit in the bitmap suppresses it, as with Date.
    if (ctx != nullptr && (bits == nullptr || !bits->hasFirst(cSipHeaderBitMap::MAX_FORWARDS)))
        constructMaxForwardsHeader(text, ctx->m_maxForwards);
}

// The counterpart for responses. Codes outside 100 to 699 and empty methods are refused before
// text is touched. The status code steers most of the lines: Supported for 200, Unsupported for
// 420, and the reliable delivery lines below 200.
void cSipBaseCallpAppl::buildCommonResponseHeaders(std::string& text, cSipContext* ctx, int code,
                                                   const std::string& method, const cSipHeaderBitMap* bits)
{
    if (code < 100 || code > 699 || method.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "invalid response/method code");
        return;
    }
    if (isInviteOrUpdate(method) && ctx != nullptr && !suppressSessionTimer(ctx))
    {
        // Unlike the request builder, a response proposes no timer of its own: without an existing
        // timer for the context no session timer lines are written. The code is passed on because
        // the timer's headers depend on it.
        if (cSipSessionTimer* timer = findSessionTimerByContext(ctx); timer != nullptr)
            timer->sipConstructSessionTimerResponseHeaders(code, text);
    }
    // ANAT and GRUU are passed as false, so a 200 does not announce them whatever the
    // configuration says; the remaining tags follow the same tests as in a request.
    if (code == 200)
        constructSupportedHeader(text, ctx, false, false, "");
    appendDateAndTraceId(text, ctx, bits);
    if (code == 420 && (method == "INVITE" || method == "BYE") &&
        (bits == nullptr || !bits->hasSecond(cSipHeaderBitMap::UNSUPPORTED)))
        constructUnsupportedHeader(text);
    // Reliable delivery needs agreement from both ends: PRACK enabled and allowed here, and a peer
    // that supports or requires 100rel. The Require line and the RSeq line belong together, since
    // the peer's PRACK quotes the number just written.
    if (code < 200 && isPrackEnable() && m_prackInterworkAllowed && (m_peerSupports100rel || m_peerRequires100rel))
    {
        constructRequireHeader(text, std::string("100rel"));
        sipConstructRseqHeader(text);
        // The call waits for this response's PRACK; the PRACK (or the end
        // of the wait for it) clears the mark.
        if (ctx != nullptr)
            ctx->setPrackFlag(cSipContext::PRACK_EXPECTED, true);
    }
}

namespace
{
// The value of ";privacy=" from the two presentation flags.
const char* diversionPrivacy(bool nameShown, bool numberShown)
{
    // Names what has to stay hidden. Number shown and name hidden gives "name"; number hidden and
    // name shown gives "uri"; both hidden gives "full"; both shown gives "off".
    if (numberShown)
        return nameShown ? "off" : "name";
    return nameShown ? "uri" : "full";
}

// A text field of the diversion block, NUL-terminated within its size.
std::string divText(const char* field, std::size_t size)
{
    // The read is bounded by the array size because a field filled to its last byte has no
    // terminating NUL.
    return sipHeaderLineText(std::string_view(field, ::strnlen(field, size)));
}

// Writes one Diversion line from one entry. The privacyFlag selects how a hidden identity is
// treated: when set, the real name and number are sent with a ";privacy=" parameter telling the
// peer what to hide; when clear, the hidden name is left out and the hidden number is replaced by
// the anonymous address.
void appendDiversion(std::string& text, const sDiv& d, XLA::ContactAddrType type, bool quoteReason, bool privacyFlag,
                     bool serverToServer)
{
    const bool nameShown = d.namePresentation != 0;
    const bool numberShown = d.userPresentation != 0;
    text += "Diversion: ";
    const std::string name = divText(d.displayName, sizeof d.displayName);
    if (!name.empty() && (nameShown || privacyFlag))
    {
        // A name that already begins with a quote is taken as it stands. Otherwise trailing blanks
        // and tabs are cut before quoting. For a name of blanks only, find_last_not_of returns
        // npos, adding 1 wraps to 0, and the result is an empty pair of quotes.
        if (name[0] == '"')
            text += name;
        else
            text += '"' + name.substr(0, name.find_last_not_of(" \t") + 1) + '"';
        text += ' ';
    }
    text += "<sip:";
    // The anonymous branch replaces the whole address, so the host, port and URI parameters of the
    // entry, which could also give the diverting party away, are written only in the else branch.
    if (!numberShown && !privacyFlag)
        text += std::string(SIP_ANONYMOUS_USER) + "@" + SIP_ANONYMOUS_HOST;
    else
    {
        const std::string user = divText(d.user, sizeof d.user);
        const std::string userParams = divText(d.userParams, sizeof d.userParams);
        text += user;
        if (!userParams.empty())
            text += ";" + userParams;
        // The separator is needed only when something stands before it; an entry with just a host
        // gives "<sip:host" without a stray "@".
        if (!user.empty() || !userParams.empty())
            text += '@';
        const std::string host = divText(d.host, sizeof d.host);
        // The entry's own host wins. When it is empty, this node's address stands in, chosen by
        // the interface the message leaves on, so the URI still has a host part.
        if (!host.empty())
            text += host;
        else if (serverToServer)
            // The server-to-server interface by its name when the node
            // names its interfaces, else by its IPv4 address.
            text += sipCmnControl.getVirtualIpAddrDottedServer2Server(XLA::CONTACT_ADDR_FQDN);
        else
            text += sipCmnControl.getVirtualIpAddrDotted(type);
        if (d.port != 0)
            text += ":" + std::to_string(d.port);
        if (const std::string userType = divText(d.userParam, sizeof d.userParam); !userType.empty())
            text += ";user=" + userType;
        if (const std::string maddr = divText(d.maddr, sizeof d.maddr); !maddr.empty())
            text += ";maddr= " + maddr;
        if (const std::string params = divText(d.uriParams, sizeof d.uriParams); !params.empty())
            text += ";" + params;
    }
    text += '>';
    // From here on the parameters belong to the header and not to the URI, which is why the
    // closing bracket comes first. Counter and limit use 0 for "not given", so a zero is never
    // written.
    if (const std::string reason = divText(d.reason, sizeof d.reason); !reason.empty())
    {
        text += ";reason=";
        // A reason that already starts with a quote is not quoted again, so quoteReason can be set
        // without knowing how the entry was stored.
        text += quoteReason && reason[0] != '"' ? '"' + reason + '"' : reason;
    }
    if (d.counter != 0)
        text += ";counter=" + std::to_string(d.counter);
    if (privacyFlag)
        text += std::string(";privacy=") + diversionPrivacy(nameShown, numberShown);
    if (d.limit != 0)
        text += ";limit=" + std::to_string(d.limit);
    if (const std::string extra = divText(d.extraParams, sizeof d.extraParams); !extra.empty())
        text += ";" + extra;
    text += "\r\n";
}
} // namespace

void cSipBaseCallpAppl::sipConstructDiversionHeader(std::string& text, const genOptHdr* list,
                                                    XLA::ContactAddrType type, bool quoteReason, bool privacyFlag,
                                                    bool serverToServer)
{
    // A null block or a count of zero or less means there was no diversion, and the text stays as
    // it is.
    if (list == nullptr || list->numDiv <= 0)
        return;
    // Never more entries than the block holds.
    for (int i = std::min(list->numDiv, genOptHdr::MAX_DIV); i-- > 0;)
        appendDiversion(text, list->div[i], type, quoteReason, privacyFlag, serverToServer);
}

namespace
{
// Host of the ring-tone URIs: a name that never resolves, the URIs only
// name a tone and are never fetched.
constexpr const char* kRingToneHost = "ringtone.invalid";
// Call-Info purposes kept in the context.
constexpr int32_t kCallInfoPurposeCcs = cSipContext::CALL_INFO_PURPOSE_CCS;
constexpr int32_t kCallInfoPurposeNg911 = cSipContext::CALL_INFO_PURPOSE_NG911;
// Target of a History-Info entry when the SETUP names no route.
constexpr const char* kHistoryTargetHost = "esrp.invalid";

// The tone used when a ringing type has no tone of its own but the line still needs a URI, as for
// emergency and automatic answer. It includes the angle brackets, so callers can append parameters
// directly.
std::string ringToneUri()
{
    return std::string("<http://") + kRingToneHost + "/us.ringtone.beep>";
}

// Types 1 to 5 keep their number, 9 takes tone 0, and 10 and 11 take tones 6 and 7. Empty text for
// the other types tells sipConstructAlertInfoHeader that there is no special tone. Type 12 does
// not get this far, because the emergency line is written for it earlier.
const char* distinctiveRinging(int type)
{
    switch (type)
    {
        case 1: return "<Bellcore-dr1>";
        case 2: return "<Bellcore-dr2>";
        case 3: return "<Bellcore-dr3>";
        case 4: return "<Bellcore-dr4>";
        case 5: return "<Bellcore-dr5>";
        case 9: return "<Bellcore-dr0>";
        case 10: return "<Bellcore-dr6>";
        case 11: return "<Bellcore-dr7>";
        default: return "";
    }
}
} // namespace

// Writes the location reference and whether it may be used for routing. It does not test for an
// empty reference, so the caller decides if the call has a location at all.
void cSipBaseCallpAppl::sipConstructGeolocationHeaders(const cSipContext* ctx, std::string& text)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Ctx is NULL. Cannot build Geolocation Hdrs");
        return;
    }
    // The copy is bounded by the size of the array and is what the replacement works on; the
    // reference in the context stays unchanged.
    std::string uri(ctx->m_geolocRef, ::strnlen(ctx->m_geolocRef, sizeof ctx->m_geolocRef));
    findNonEscapedAndReplace(uri, SipReverseEscapedCharTbl, true);
    text += "Geolocation: <" + sipHeaderLineText(uri) + ">\r\n";
    text += ctx->m_geolocRouting != 0 ? "Geolocation-Routing: yes\r\n" : "Geolocation-Routing: no\r\n";
}

// Three conditions must hold: the message is a SETUP, the context permits an unsigned Referred-By,
// and the SETUP yields a user part. Each failure is traced with its own text and leaves the header
// out, which is not an error for the call.
void cSipBaseCallpAppl::constructReferredByHeader(std::string& text, cSipContext* ctx, const cUceBaseMsg* msg,
                                                  XLA::ContactAddrType type)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No Referred-By header since not a UCE SETUP Message", "");
        return;
    }
    if (ctx == nullptr || !ctx->bits2(CTX2_ALLOW_INSECURE_REFERRED_BY))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No Referred-By header since Sending Insecure ReferredBy Header not allowed", "");
        return;
    }
    std::string name;
    std::string user;
    std::string host;
    cSipDisplay::getReferredByParms(name, user, host, msg, type, ctx);
    if (user.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No Referred-By header since no Referred Data in UCE SETUP Message", "");
        return;
    }
    // Neither quotes around the name nor a blank before "<" are added here, so getReferredByParms
    // has to deliver the name ready to be written.
    text += "Referred-By: " + sipHeaderLineText(name) + "<sip:" + sipHeaderLineText(user) + "@" +
            sipHeaderLineText(host);
    if (ctx->m_bits.m_handoverFromOND != 0)
        text += ">;handover-from=" +
                sipHeaderLineText(std::string_view(ctx->m_handoverFromOnd,
                                                   ::strnlen(ctx->m_handoverFromOnd, sizeof ctx->m_handoverFromOnd))) +
                "\r\n";
    else
        text += ">\r\n";
}

namespace
{
// Declared ahead because alertingText needs it before its definition further down. Both unnamed
// namespace blocks are the same namespace within one source file, so this names that later
// function.
const cUcePduInfo* tunnelledArea(const cUceBaseMsg* msg);

// The device's own alerting text carried by the message, up to its first
// NUL; empty when there is none.
std::string_view alertingText(const cUceBaseMsg* msg)
{
    // The returned view points into the message's own data area, so it must not outlive msg. A
    // null message is fine: tunnelledArea returns null for it and the result is empty.
    const cUcePduInfo* area = tunnelledArea(msg);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (area == nullptr || area->getPduItem(cUcePduInfo::PDU_ALERTING_TEXT, &data, &length) != PDU_OK ||
        data == nullptr)
        return {};
    const std::string_view value(reinterpret_cast<const char*>(data), length);
    return value.substr(0, value.find('\0'));
}
} // namespace

// Writes at most one Alert-Info line, and the first matching case wins: the device's own text, the
// messaging tone, an emergency, ringing type 12, then the distinctive tone with or without
// automatic answer. An ordinary call with an unmapped ringing type gets no line. Moving a case
// changes which tone such a call rings with.
void cSipBaseCallpAppl::sipConstructAlertInfoHeader(const cSipContext* ctx, std::string& text, int ringingType,
                                                    const cUceBaseMsg* msg)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    // The called device's own alerting text comes first.
    if (const std::string_view own = alertingText(msg); !own.empty())
    {
        text += "Alert-Info: <" + sipHeaderLineText(own) + ">\r\n";
        return;
    }
    const int32_t state = ctx->getCallState();
    const bool intercom = ctx->m_interComCall != 0;
    const bool autoAnswer = ctx->m_bits.m_autoAnswer != 0;
    // A call for instant messages only rings with the messaging tone (the
    // line has no blank after its colon).
    if (ctx->m_bits.m_imCall != 0)
    {
        text += std::string("Alert-Info:<http://") + kRingToneHost + "/im/ringtone.beep>";
        if (autoAnswer)
            text += ";info=alert-autoanswer";
        text += "\r\n";
        return;
    }
    const std::string emergency = "Alert-Info: " + ringToneUri() + ";info=alert-emergency\r\n";
    // An intercom call whose state is still below eCalling skips this branch and reaches the
    // automatic answer case below, so it is answered instead of ringing as an emergency.
    if (sipControl.m_emergencyRinging && ctx->m_bits.m_emergencyCall != 0 &&
        (!intercom || state >= static_cast<int32_t>(eCalling)))
    {
        text += emergency;
        return;
    }
    if (ringingType == 12)
    {
        text += emergency;
        return;
    }
    std::string value = distinctiveRinging(ringingType);
    // Automatic answer needs a URI to hang its parameter on, hence the default tone when there is
    // no distinctive one. The delay is added only for calls that are not intercom: ringing type 2
    // with a delay of 5 gives tone 2 followed by ";info=alert-autoanswer;delay=5".
    if (autoAnswer || (intercom && state < static_cast<int32_t>(eCalling)))
    {
        if (value.empty())
            value = ringToneUri();
        value += ";info=alert-autoanswer";
        if (!intercom)
            constructAutoAnswerDelay(ctx->m_autoAnswerDelay, value);
    }
    if (!value.empty())
        text += "Alert-Info: " + value + "\r\n";
}

// Announces at most one event package per message. The call-completion cases are tied to their
// message types, ADDRCOMPL and RELEASE; the conference package needs the context's large
// conference mark and one of the four listed message types.
void cSipBaseCallpAppl::sipConstructAllowEventsHeader(std::string& text, const cUceBaseMsg* msg,
                                                      const cSipContext* ctx)
{
    if (ctx == nullptr || msg == nullptr)
        return;
    // The call-completion indications count only with their presence bits.
    const auto* addrCompl = reinterpret_cast<const cUceAddrCompl*>(msg);
    // Both casts are made before the type is known, but the pointers are read only behind the
    // matching message id test in the same condition. Keep that test first when changing the
    // conditions.
    const auto* release = reinterpret_cast<const cUceRelease*>(msg);
    const char* package = nullptr;
    if (msg->m_messageId == UCE_MSGTYPE_ADDRCOMPL && hasParam(*addrCompl, UCE_MSGPARAM_EXT2_CC_ALLOWED) &&
        addrCompl->m_ccnrIndication == 1)
        package = "CCNR";
    else if (msg->m_messageId == UCE_MSGTYPE_RELEASE && hasParam(*release, UCE_MSGPARAM_EXT2_CCBS) &&
             release->m_ccbsFlag == 1)
        package = "CCBS";
    else if (ctx->m_bits.m_largeConfCall != 0 &&
             (msg->m_messageId == UCE_MSGTYPE_SETUP || msg->m_messageId == UCE_MSGTYPE_ANSWER ||
              msg->m_messageId == UCE_MSGTYPE_MEDIAINFO ||
              (msg->m_messageId == UCE_MSGTYPE_MWC_INFO &&
               reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info.m_multiWayCallInfoType ==
                   UCE_MWCI_MEDIA_INFO_REQ)))
        package = "conference";  // a leg of a large conference
    if (package != nullptr)
    {
        text += "Allow-Events: ";
        text += package;
        text += "\r\n";
    }
}

// ---- SIP carried by the call engine's tunnelled data ----------------------------

namespace
{
// Includes the byte reserved for a terminating NUL, so a text of 2047 bytes still fits on the
// stack and one of 2048 goes to the heap.
constexpr std::size_t INFO_STACK_BUFFER = 2048;

// The tunnelled-data area of a message that carries one, when its length
// field names a sound area; else null.
const cUcePduInfo* tunnelledArea(const cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return nullptr;
    const cUcePduInfo* area = nullptr;
    uint32_t length = 0;
    // Each message class keeps the area and its length field at its own place, so a new message
    // type needs its own case; without one it is treated as carrying no tunnelled data.
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP:
        area = &reinterpret_cast<const cUceSetup*>(msg)->m_pduInfo;
        length = reinterpret_cast<const cUceSetup*>(msg)->m_pduLength;
        break;
    case UCE_MSGTYPE_MEDIAINFO:
        area = &reinterpret_cast<const cUceMediaInfo*>(msg)->m_pduInfo;
        length = reinterpret_cast<const cUceMediaInfo*>(msg)->m_pduLength;
        break;
    case UCE_MSGTYPE_FACILITY:
        area = &reinterpret_cast<const cUceFacility*>(msg)->m_pduInfo;
        length = reinterpret_cast<const cUceFacility*>(msg)->m_pduLength;
        break;
    default:
        return nullptr;
    }
    // A length shorter than the area's header or beyond its capacity cannot describe a readable
    // area. Callers need to test only for null, which covers a null message, an unsupported type
    // and a bad length alike.
    return length >= cUcePduInfo::kHeaderSize && length <= cUcePduInfo::kCapacity ? area : nullptr;
}

// Appends the whole header lines of a tunnelled value: each non-empty line
// ends with CRLF; a lone CR or LF or a NUL inside a line becomes a blank,
// so the value cannot end the header block or start a line of its own.
void appendHeaderLines(std::string& text, std::string_view value)
{
    // For "A: 1", CRLF, CRLF, "B: 2" the lines start at 0, 6 and 8: the first is written, the
    // empty one at 6 is skipped, and the last one ends at the text's size, 12. Start then becomes
    // 14, past the end, which stops the loop.
    std::size_t start = 0;
    while (start < value.size())
    {
        std::size_t end = value.find("\r\n", start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string line(value.substr(start, end - start));
        for (char& c : line)
            if (c == '\r' || c == '\n' || c == '\0')
                c = ' ';
        // An empty line would end the header block for the receiver and turn the following headers
        // into body, so it is dropped.
        if (!line.empty())
            text += line + "\r\n";
        start = end + 2;
    }
}

// The value of a sub-item of a group; false when absent or empty.
bool groupItem(const uint8_t* group, uint32_t groupLength, uint16_t type, std::string_view& value)
{
    // The view handed back points into the group, which itself lies in the message, so it is
    // usable only while the message exists. On false, value is left unchanged.
    uint16_t found = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (cUcePduInfo::getTLV(group, groupLength, type, &found, &length, &data) != PDU_OK || data == nullptr ||
        length == 0)
        return false;
    value = std::string_view(reinterpret_cast<const char*>(data), length);
    return true;
}

// The line of `info` that begins where `name` is found, CRLF included;
// empty when there is no name or no line end after it.
std::string_view lineFrom(std::string_view info, std::size_t at)
{
    if (at == std::string_view::npos)
        return {};
    // The view stops just before the CRLF; appendHeaderLines puts a line end back when it writes
    // the line. A last line without CRLF counts as incomplete and gives an empty view.
    const std::size_t end = info.find("\r\n", at);
    return end == std::string_view::npos ? std::string_view() : info.substr(at, end - at);
}

std::size_t findNoCase(std::string_view text, std::string_view what)
{
    // The casts to unsigned char are needed because tolower is undefined for negative values,
    // which a plain char can have for bytes above 127.
    const auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}
} // namespace

// Recovers the User-Agent and Subject lines from SIP text relayed in a FACILITY and appends them
// to text. The rest of the relayed text is ignored. On a wrong message type, a missing item or a
// failed read, nothing is appended.
void cSipBaseCallpAppl::sipExtractHeaderDataFromPdu(const cUceBaseMsg* msg, std::string& text)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_FACILITY)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Message Id not supported");
        return;
    }
    const auto* facility = reinterpret_cast<const cUceFacility*>(msg);
    // A relayed INFO request is marked by the FACILITY's notification
    // indicator 200; any other indicator carries the CANCEL data item.
    const uint16_t type = facility->m_notificationIndicator == 200 ? cUcePduInfo::PDU_SIP_INFO_TEXT
                                                                   : cUcePduInfo::PDU_SIP_CANCEL_DATA;
    const cUcePduInfo* area = tunnelledArea(msg);
    const uint32_t length = area != nullptr ? area->getPduItemLength(type) : 0;
    // Texts up to 2047 bytes are read without a heap allocation.
    char stackBuffer[INFO_STACK_BUFFER];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    // The extra byte leaves room for a terminating NUL behind the text. With no area the length is
    // 0, so the stack buffer stays selected and the test further down rejects the read.
    if (length + 1 > sizeof stackBuffer)
    {
        // The non-throwing form returns null when memory is short, so the message is sent without
        // these lines instead of an exception leaving the builder.
        heapBuffer.reset(new (std::nothrow) char[length + 1]);
        if (heapBuffer == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to allocate p_in_msg");
            return;
        }
        buffer = heapBuffer.get();
    }
    // The read length is a 16-bit value, so the item length is capped at 65535 first; a plain cast
    // would wrap a larger length to a small one.
    uint16_t read = static_cast<uint16_t>(std::min<uint32_t>(length, UINT16_MAX));
    if (area == nullptr || length == 0 || area->readData(buffer, read, type) != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to read INFO from Facility message PDU");
        return;
    }
    // The text ends at its first NUL, as the relaying side wrote it.
    const std::string_view info(buffer, strnlen(buffer, read));
    // User-Agent is written before Subject whatever their order in the relayed text. Each is
    // optional, and a missing one gives an empty view that the loop skips.
    for (const std::string_view line : {lineFrom(info, info.find("User-Agent")), lineFrom(info, findNoCase(info, "Subject:"))})
        if (!line.empty())
        {
            // The length before the append marks where the new line begins, so the trace shows
            // that line and not the whole header text.
            const std::size_t before = text.size();
            appendHeaderLines(text, line);
            SIP_TRACE(SIP_TRC_DETAIL, "Find result: %s", text.c_str() + before);
        }
}

// Adds both the content headers and the body, and does so only after the read has succeeded, so a
// failure leaves no Content-Type without its body.
void cSipBaseCallpAppl::constructJSONBody(std::string& headers, std::string& body, const cUcePduInfo* pdu)
{
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::eTLV_JSON_OBJECT))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to build JSON body. PDU data is NULL");
        return;
    }
    std::string json;
    if (pdu->readData(json, cUcePduInfo::eTLV_JSON_OBJECT) != PDU_OK)
        return;
    constructContentTypeHeader(headers, "application", "json", "", "");
    // Content-Length counts the JSON alone, while the JSON is appended to body. The two agree only
    // if body is empty on entry.
    constructContentLengthHeader(headers, static_cast<int>(json.size()));
    body += json;
    SIP_TRACE(SIP_TRC_DETAIL, "JSON body added");
}

// Extends the Contact's feature tags by ";audio" and ";video" according to the markers in the
// tunnelled data. The existing tags are kept, so a second call with the same message would append
// the same tags again.
void cSipBaseCallpAppl::addMediaFeatTagFromPDU(const cUceBaseMsg* msg, cMidDialogSendMsgData& data)
{
    if (msg == nullptr)
        return;
    if (msg->m_messageId != UCE_MSGTYPE_SETUP && msg->m_messageId != UCE_MSGTYPE_MEDIAINFO)
    {
        SIP_TRACE(SIP_TRC_ERROR, "PDU not found");
        return;
    }
    // A message whose length field names no area carries no tag: the text
    // stays as it is, and is traced all the same.
    const cUcePduInfo* area = tunnelledArea(msg);
    std::string tags = data.m_contactFeatureTags;
    if (area != nullptr && area->hasDataType(cUcePduInfo::eTLV_SIP_MEDIA_TAG))
        tags += ";audio";
    if (area != nullptr && area->hasDataType(cUcePduInfo::eTLV_SIP_VIDEO_TAG))
        tags += ";video";
    data.m_contactFeatureTags = tags;
    SIP_TRACE(SIP_TRC_DETAIL, "Contact Media Feature Tag is now[%s]", tags.c_str());
}

// Passes received emergency headers on to the next hop unchanged apart from their line ends.
// Nothing is sent to a subscriber of this node or to an endpoint that opted out; a null context
// skips both of these tests.
void cSipBaseCallpAppl::addNG911PassthroughPdu(const cSipContext* ctx, std::string& text, const cUceBaseMsg* msg)
{
    if (ctx != nullptr && ctx->m_bits.m_wibSubscriber != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "B side is subscriber");
        return;
    }
    if (ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Xla Attribute Do Not Send Esrp Headers is set");
        return;
    }
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    const cUcePduInfo* area = tunnelledArea(msg);
    const uint8_t* group = nullptr;
    uint32_t groupLength = 0;
    // The item is used as a group: its sub-items hold the Call-Info, Resource-Priority and spam
    // score lines that the loop below extracts.
    if (area == nullptr || area->getPduItemPointer(cUcePduInfo::eTLV_T_SIP_GeoLocation, &group, &groupLength) != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Could not find PassThrough Headers");
        return;
    }
    const struct
    {
        uint16_t type;
        const char* missing;
    } items[] = {
        {cUcePduInfo::eTLV_T_SIP_CallInfo, "Could not retrieve Call-Info PassThrough Headers"},
        {cUcePduInfo::eTLV_T_SIP_ResourcePriority, "Could not retrieve Resource Priority Passthrough Headers"},
        {cUcePduInfo::eTLV_T_SIP_SpamScore, "Could not retrieve Spam_Score Passthrough Headers"},
    };
    for (const auto& item : items)
    {
        // Each sub-item stands on its own: a missing one is only traced, and the others are still
        // written, in the order of the table.
        std::string_view value;
        if (groupItem(group, groupLength, item.type, value))
            appendHeaderLines(text, value);
        else
            SIP_TRACE(SIP_TRC_DETAIL, "%s", item.missing);
    }
}

// Appends the received emergency body parts to a multipart body. Only the opening delimiter is
// written for each part; the closing delimiter of the whole body is left to the caller, which can
// therefore add further parts afterwards.
void cSipBaseCallpAppl::buildNG911DataInTheBody(const cSipContext* ctx, std::string& body, const cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Setup Message is NULL");
        return;
    }
    const cUcePduInfo* area = tunnelledArea(msg);
    const uint8_t* group = nullptr;
    uint32_t groupLength = 0;
    if (area == nullptr || area->getPduItemPointer(cUcePduInfo::PDU_NG911_BODY_PARTS, &group, &groupLength) != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No Transparent Body PDU ");
        return;
    }
    constexpr uint16_t FIRST_PART = 57;
    constexpr uint16_t LAST_PART = 66;
    uint16_t type = FIRST_PART;
    if (ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders != 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Xla Attribute Do Not Send ESRP Headers is set. Ignore emergency call data");
        // Starting at the last type keeps the loop to a single pass, so an endpoint that opted out
        // still gets part 66 but none of the parts 57 to 65.
        type = LAST_PART;
    }
    for (; type <= LAST_PART; ++type)
    {
        std::string_view part;
        if (!groupItem(group, groupLength, type, part))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Could not retrieve (%d) NG911 PassThrough Headers", type);
            continue;
        }
        body += "--";
        body += MULTIPART_BOUNDARY;
        body += "\r\n";
        // The part is copied byte for byte, without added part headers or a blank line, so the
        // item has to bring its own Content-Type and the blank line before its content.
        body += part;
        body += "\r\n";
        SIP_TRACE(SIP_TRC_DETAIL, "Retrieved NG911 (%d) PassThrough Headers", type);
    }
}

// Records that the call was retargeted, with the reason embedded in the target URI. It takes the
// application's own call context for the opt-out test, and a missing context does not prevent the
// header.
void cSipBaseCallpAppl::constructHistoryInfoHeader(std::string& text, const cUceBaseMsg* msg)
{
    const cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Xla Attribute Do Not Send Esrp Headers is set");
        return;
    }
    if (!sipCmnControl.isESRPmodeEnabled() || msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    const sNG911Data& esrp = reinterpret_cast<const cUceSetup*>(msg)->m_ng911Data;
    if (esrp.m_esrpHistoryPresent == 0 || esrp.m_historyInfo == 0)
        return;
    const auto field = [](const char* t, std::size_t size) { return std::string(t, ::strnlen(t, size)); };
    text += "History-Info: ";
    std::string index = sipHeaderLineText(field(esrp.m_historyIndex, sizeof esrp.m_historyIndex));
    // Without a received index this node starts the history: a first entry with the service URN
    // and index 1, followed by the target as 1.1. With a received index, say 1.2, only the target
    // entry is written, as 1.2.1.
    if (index.empty())
    {
        const std::string urn = field(esrp.m_urn, sizeof esrp.m_urn);
        text += "<" + (esrp.m_urnPresent != 0 && !urn.empty() ? sipHeaderLineText(urn) : std::string("urn:service:sos")) +
                ">;index=1,";
        index = "1";
    }
    // The route is preferred, then the ESRP's own URI, then the fixed placeholder. The character
    // replacement is applied only to a value from the SETUP, as the placeholder needs none.
    std::string target = field(esrp.m_route, sizeof esrp.m_route);
    if (target.empty())
        target = field(esrp.m_esrpUri, sizeof esrp.m_esrpUri);
    if (target.empty())
        target = kHistoryTargetHost;
    else
        findNonEscapedAndReplace(target, SipReverseEscapedCharTbl, true);
    text += "<" + sipHeaderLineText(target) + "?Reason=SIP";
    const std::string reasonText = field(esrp.m_historyReason, sizeof esrp.m_historyReason);
    std::string reason = ";cause=" + (esrp.m_historyCause != 0 ? std::to_string(esrp.m_historyCause) : "416") + ";" +
                         "text=" + (reasonText.empty() ? std::string("Default with no/bad location") : reasonText);
    // The reason sits in the header part of a URI, so its semicolons, equal signs and blanks must
    // be encoded or they would be read as URI syntax. Line ends are blanked before the encoding,
    // so none survives in encoded form. Without a cause in the data, 416 is used.
    reformatToUrlencoding(sipHeaderLineText(reason), text);
    text += ">;index=" + index + ".1;\r\n";
}

// Works in two steps: a SETUP may first set the purpose in the context, and the purpose then
// decides which lines are written. A null msg is allowed and relies on the purpose kept from
// earlier; any other message type is turned away.
void cSipBaseCallpAppl::sipConstructCallInfoHeader(std::string& text, const cUceBaseMsg* msg, cSipContext* ctx)
{
    if (ctx == nullptr || (msg != nullptr && msg->m_messageId != UCE_MSGTYPE_SETUP))
        return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    const bool psapMode = sipCmnControl.getE911mode() == E911_PSAP;
    if (setup != nullptr)
    {
        // A call-completion call: the SETUP's call-completion call marker,
        // counted only with its presence bit (the marker that an incoming
        // Call-Info purpose CCS-Call and the engine's call-completion
        // service write).
        if (hasParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER) && setup->m_ccsCallMarker == 1)
            ctx->m_callInfoPurpose = kCallInfoPurposeCcs;
        else if (hasParam(*setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE) ||
                 hasParam(*setup, UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE) || psapMode)
            ctx->m_callInfoPurpose = kCallInfoPurposeNg911;
    }
    // The call-completion line is built from the dialog and needs no SETUP, so it is also written
    // when msg is null.
    if (ctx->m_callInfoPurpose == kCallInfoPurposeCcs)
    {
        SIP_TRACE(SIP_TRC_INFO, "CCS-Call purpose is set");
        const cSipDialogBase* dialog = ctx->getApplicationDialog();
        if (dialog == nullptr)
            return;
        // The dialog's own Contact, as it was written (sips on a secure
        // transport).
        const auto span = [dialog](sUriSpan sp) {
            // The parsed spans are offsets into the stored URI text. A span that is negative,
            // empty or reaches past the text's end gives an empty string instead of reading
            // outside the array, and a part is cut at 255 characters.
            const std::size_t size = ::strnlen(dialog->m_localTargetUri, sizeof dialog->m_localTargetUri);
            if (sp.offset < 0 || sp.length <= 0 || static_cast<std::size_t>(sp.offset + sp.length) > size)
                return std::string();
            return std::string(dialog->m_localTargetUri + sp.offset, std::min<std::size_t>(sp.length, 255));
        };
        const std::string user = span(dialog->m_localTargetUriParsed.user);
        const std::string host = span(dialog->m_localTargetUriParsed.host);
        const uint32_t port = dialog->m_localTargetUriParsed.port;
        text += "Call-Info: <sip:" + sipHeaderLineText(user) + (user.empty() ? "" : "@") + sipHeaderLineText(host);
        if (port > 0)
            text += ":" + std::to_string(port);
        text += ">;purpose=CCS-Call\r\n";
        return;
    }
    if (ctx->m_callInfoPurpose != kCallInfoPurposeNg911)
        return;
    // The emergency identifiers exist only in the SETUP, so unlike the call-completion case
    // nothing can be written from the context alone.
    if (setup == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "NG911-Call purpose is set. No need to add header");
        return;
    }
    if (ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Xla Attribute Do Not Send Esrp Headers is set");
        return;
    }
    const sNG911Data& data = setup->m_ng911Data;
    const std::string callId(data.m_emergencyCallId, ::strnlen(data.m_emergencyCallId, sizeof data.m_emergencyCallId));
    const std::string incidentId(data.m_incidentId, ::strnlen(data.m_incidentId, sizeof data.m_incidentId));
    // The two identifiers are handled independently and can give two Call-Info lines. PSAP mode is
    // enough for the call identifier, whereas the incident identifier always needs its own
    // presence bit.
    if (callId.empty())
        SIP_TRACE(SIP_TRC_INFO, "Call-info CallID in NULL or empty. Nothing to construct");
    else if (hasParam(*setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE) || psapMode)
        text += "Call-Info: " + sipHeaderLineText(callId) + "\r\n";
    if (incidentId.empty())
        SIP_TRACE(SIP_TRC_INFO, "Call-info IncidentID in NULL or empty. Nothing to construct");
    else if (hasParam(*setup, UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE))
        text += "Call-Info: " + sipHeaderLineText(incidentId) + "\r\n";
}

// Appends its line only if the header text does not mention the call-back yet, so it has to run
// after the builders that may already have written such a Resource-Priority.
void cSipBaseCallpAppl::constructResourcePriorityHeaderForPsapCallBack(std::string& text, const cUceBaseMsg* msg)
{
    // The cheap tests first: the header text is searched only for a call
    // that would get the line.
    if (!sipCmnControl.isESRPmodeEnabled() || msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    // A call-back from an emergency answering point: the SETUP's call side
    // names the PSAP call-back service (the mark the call's client side
    // reads too). The NG911 data's generate-Resource-Priority byte says
    // only that the incoming request had no Resource-Priority.
    if (reinterpret_cast<const cUceSetup*>(msg)->m_callSide != UCE_SVC_ID_PSAP_CALLBACK)
        return;
    // The search runs on a lower-case copy because header values may be spelled in any case; the
    // text to be sent keeps its own spelling.
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("psap-callback") == std::string::npos)
        text += "Resource-Priority:psap-callback\r\n";
}

namespace
{
// The insufficient-video-bandwidth indication of the messages that carry it
// (counted only with its presence bit).
bool reportsInsufficientVideoBandwidth(const cUceBaseMsg* msg)
{
    // The caller must pass a message, as there is no null test here. The presence bit alone is not
    // enough: a present indication with the value 0 still gives false.
    uint8_t value = 0;
    switch (msg->m_messageId)
    {
        case UCE_MSGTYPE_ADDRCOMPL:
        {
            const auto* m = reinterpret_cast<const cUceAddrCompl*>(msg);
            if (!hasParam(*m, UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT))
                return false;
            value = m->m_videoBwInsufficient;
            break;
        }
        case UCE_MSGTYPE_ANSWER:
        {
            const auto* m = reinterpret_cast<const cUceAnswer*>(msg);
            if (!hasParam(*m, UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT))
                return false;
            value = m->m_videoBwInsufficient;
            break;
        }
        case UCE_MSGTYPE_PROGRESS:
        {
            const auto* m = reinterpret_cast<const cUceProgress*>(msg);
            if (!hasParam(*m, UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT))
                return false;
            value = m->m_videoBwInsufficient;
            break;
        }
        case UCE_MSGTYPE_MEDIAINFO:
        {
            const auto* m = reinterpret_cast<const cUceMediaInfo*>(msg);
            if (!hasParam(*m, UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT))
                return false;
            value = m->m_videoBwInsufficient;
            break;
        }
        default:
            return false;
    }
    return value != 0;
}
} // namespace

// Returns true exactly when it has passed the text on for the warning to be added. The message,
// when given, decides alone; only without one does the mark in the context count.
bool cSipBaseCallpAppl::constructInsuficientBandwithWarningHeader(std::string& text, const cUceBaseMsg* msg,
                                                                  cSipContext* ctx, XLA::ContactAddrType addrType)
{
    if (msg != nullptr)
    {
        if (!reportsInsufficientVideoBandwidth(msg))
            return false;
    }
    else
    {
        if (ctx == nullptr || ctx->m_rmVideoBwRestricted == 0)
            return false;
        // The mark is used up by this one warning, so the next call without a message returns
        // false until the mark is set again. The branch with a message leaves it untouched.
        ctx->m_rmVideoBwRestricted = 0;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Build 370 Warning Header ");
    constructWarningHeader(text, WARN_INSUFFICIENT_BANDWIDTH, "0100: Insufficient Network Bandwidth for video",
                           addrType, true);
    return true;
}
