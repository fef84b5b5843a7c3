// The precedence release reason a received SIP message gives: its
// "preemption" Reason header (RFC 4411) or a Warning 370, else the
// bandwidth manager's response code. Written into a RELEASE or an
// ADDRCOMPL here.
#include "sipRPriority.h"
#include "UceAddrCompl.h"
#include "UceEnums.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipWarningHeader.h"
#include "XlaContactList.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "headerFields.h"
#include "sipToken.h"
#include "sipTrace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr int32_t kInsufficientBandwidth = cSipRPriority::kInsufficientBandwidth;

// A null string equals nothing, not even another null.
bool sameNoCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    // The cast to unsigned char is required because tolower is undefined for negative values other
    // than EOF, which plain char can yield for bytes above 127.
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop ends with the shorter string, so the strings are equal only if both ended there:
    // "pre" against "preemption" compares the terminator with 'e' and fails.
    return *a == *b;
}

// The number of a Warning code token (370 for "370"); -1 when unreadable.
long warningCode(uint64_t token)
{
    const char* text = sip_token_encoding(0, token, nullptr);
    if (text == nullptr || *text == '\0')
        return -1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole token has to be a number: "370" gives 370, while "370x" leaves end before the
    // terminator and gives -1.
    return end != text && *end == '\0' ? value : -1;
}

// The reason chosen for a message: the release reason, its text and
// whether a Reason header gave it.
struct sChosenReason
{
    // Meaningful only after chooseReason has returned true.
    int32_t m_reason = 0;
    // Can be set even when the reason came from elsewhere, so it does not tell the source; the
    // flag below does.
    std::string m_text;
    bool m_fromReasonHeader = false;
};

// Tries the Reason header, then the Warning, then the bandwidth manager's code, and the first that
// fits wins. On false the callers leave their engine message as it was. A null or unparsed message
// is allowed and goes straight to the code.
bool chooseReason(cSip* msg, int rmResponse, sChosenReason& out)
{
    if (msg != nullptr && msg->getParserInfo() != nullptr)
    {
        if (msg->reasonExists())
        {
            const sReason_list_spi& list = msg->getParserInfo()->reasonHdr;
            for (int i = 0; i < list.count && i < 5; ++i)
            {
                const sReasonEntry_spi* item = list.items[i];
                if (item == nullptr || !sameNoCase(sip_token_encoding(0, item->protocol, nullptr), "preemption"))
                    continue;
                // Stored before the cause is judged. With an unmapped cause such as "2" followed
                // by Warning 370, the reason becomes insufficient bandwidth and this text still
                // goes with it.
                out.m_text = item->otherParams;
                SIP_TRACE(SIP_TRC_DETAIL, "otherParams in Reason header=%s", out.m_text.c_str());
                int32_t reason = 0;
                if (cSipRPriority::convertReasonToReleaseReason(item->cause, item->text, reason))
                {
                    out.m_reason = reason;
                    out.m_fromReasonHeader = true;
                    return true;
                }
                // Only the first "preemption" entry is judged. If its cause is not mapped, the
                // search moves on to the Warning and not to a later Reason entry.
                break;
            }
        }
        if (msg->warningExists())
        {
            const sWarning_list_spi& list = msg->getParserInfo()->warning;
            for (int i = 0; i < list.count && i < 5; ++i)
            {
                if (list.items[i] == nullptr)
                    continue;
                const long code = warningCode(list.items[i]->code);
                SIP_TRACE(SIP_TRC_DETAIL, "Reading Warning code=%d", static_cast<int>(code));
                // Only the code counts, not the warning text. An unreadable code came back as -1
                // and is passed over like any other number.
                if (code == 370)
                {
                    out.m_reason = kInsufficientBandwidth;
                    return true;
                }
            }
        }
    }
    // Reached only when the message itself gave no reason. A code without a case means that there
    // is nothing to report.
    switch (rmResponse)
    {
    case 1:
    case 6: out.m_reason = kInsufficientBandwidth; return true;
    case 7: out.m_reason = UCE_RELEASE_REASON_NETWORK_PREEMPTION; return true;
    case 8:
        SIP_TRACE(SIP_TRC_DETAIL, "FRN10635: Adding Release Reason to "
                                  "UCE_MSGTYPE_RELEASE[UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION]");
        out.m_reason = UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION;
        return true;
    default: return false;
    }
}
} // namespace

// Compares the cause as text, so "5" is mapped but "05" is not. On false the reason is left
// unchanged; the text is used for the trace only. addReasonHeaderForPnP does the reverse, and the
// two mappings have to stay in step.
bool cSipRPriority::convertReasonToReleaseReason(const std::string& cause, const std::string& text, int32_t& reason)
{
    bool mapped = true;
    if (cause == "5")
        reason = UCE_RELEASE_REASON_NETWORK_PREEMPTION;
    else if (cause == "4")
        reason = UCE_RELEASE_REASON_NON_IP_PREEMPTION;
    else if (cause == "1")
        reason = UCE_RELEASE_REASON_UA_PREEMPTION;
    else
        mapped = false;
    SIP_TRACE(SIP_TRC_DETAIL, "isPnPreason=%d, ReasonCode=%s, ReasonText=%s", mapped ? 1 : 0, cause.c_str(),
              text.c_str());
    return mapped;
}

void cSipRPriority::addReasontoUCEMessage(cSip* msg, cUceRelease& rel, int rmResponse)
{
    sChosenReason chosen;
    if (!chooseReason(msg, rmResponse, chosen))
        return;
    SIP_TRACE(SIP_TRC_DETAIL, "Adding Release Reason to UCE_MSGTYPE_RELEASE");
    rel.m_internalReleaseReason = chosen.m_reason;
    // The value and its presence bit belong together: pnpReasonOf ignores the field of a RELEASE
    // whose bit is not set.
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
    if (!chosen.m_text.empty())
    {
        // The text comes from the far end, so it is passed as an argument and never as the format.
        // A longer text is cut to the field and still terminated.
        std::snprintf(rel.m_reasonText, sizeof rel.m_reasonText, "%s", chosen.m_text.c_str());
        // An emergency pre-emption is told as a SIP 480 without the far
        // end's parameters.
        if (chosen.m_reason != UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION)
            rel.m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_INFO;
    }
    // A pre-emption the far end named in its Reason header: the call is
    // released for want of bearer capability, which the other side tells
    // as Warning 370 with its BYE or CANCEL.
    if (chosen.m_fromReasonHeader)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Changing Release cause from %d to UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED",
                  rel.m_causeValue);
        // Replaces whatever cause the RELEASE had. addWarningHeaderForPnP looks for this cause
        // together with network pre-emption, so a received cause "5" leads to a Warning 370 on the
        // BYE. Code 7 from the bandwidth manager gives the same reason but leaves the cause alone.
        rel.m_causeValue = UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
    }
}

// Same choice as for a RELEASE, but the message's own cause is never changed, and the text is
// marked present for every reason, emergency pre-emption included.
void cSipRPriority::addReasontoUCEMessage(cSip* msg, cUceAddrCompl& acm, int rmResponse)
{
    sChosenReason chosen;
    if (!chooseReason(msg, rmResponse, chosen))
        return;
    SIP_TRACE(SIP_TRC_DETAIL, "Adding Release Reason to UCE_MSGTYPE_ADDRCOMPL");
    acm.m_reasonHeaderCause = chosen.m_reason;
    acm.m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_CAUSE;
    if (!chosen.m_text.empty())
    {
        std::snprintf(acm.m_reasonText, sizeof acm.m_reasonText, "%s", chosen.m_text.c_str());
        acm.m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_INFO;
    }
}

void cSipRPriority::addReasontoUCEMessage(cSip* msg, cUceMultiWayCallInfo& mwci, int rmResponse)
{
    sChosenReason chosen;
    if (!chooseReason(msg, rmResponse, chosen))
        return;
    SIP_TRACE(SIP_TRC_DETAIL, "Adding Release Reason to UCE_MSGTYPE_MWC_INFO");
    // Only the media request carries a release reason; the type-specific
    // area of any other kind is its own.
    if (mwci.m_info.m_multiWayCallInfoType != UCE_MWCI_MEDIA_INFO_REQ)
        return;
    sMwciMediaRequestData& media = mwci.m_info.m_mwciSpeData.m_mediaRequest;
    // This area has no presence bits to set; pnpReasonOf takes the reason on the strength of the
    // information type alone.
    media.m_releaseReason = chosen.m_reason;
    if (!chosen.m_text.empty())
        std::snprintf(media.m_reasonText, sizeof media.m_reasonText, "%s", chosen.m_text.c_str());
}

// ---- the precedence Reason and Warning of an engine message ----

namespace
{
// The precedence release reason a call-engine message carries (with its
// presence bit), the Reason text of the SIP header that gave it, and the
// cause: RELEASE (reason bit 17, text bit 45, cause bit 18), ADDRCOMPL and
// MEDIAINFO (reason bit 44, text bit 45; the ADDRCOMPL's cause), a
// multi-way call information of kind 6 (always, cause 0).
struct sPnPReason
{
    // Stays 0 when the message carries no reason, and addWarningHeaderForPnP judges a RELEASE in
    // that state.
    int32_t m_reason = 0;
    std::string m_text;
    int32_t m_cause = 0;
};

std::string boundedText(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

// The message type selects the cast, so each case may read only its own record. Every path that
// returns false does so before writing, which leaves the caller's defaults in place.
bool pnpReasonOf(const cUceBaseMsg* msg, sPnPReason& out)
{
    if (msg == nullptr)
        return false;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_RELEASE:
    {
        const auto* rel = reinterpret_cast<const cUceRelease*>(msg);
        if ((rel->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) == 0)
            return false;
        out.m_reason = rel->m_internalReleaseReason;
        if ((rel->m_existingMsgParameters & UCE_MSGPARAM_REASON_HEADER_INFO) != 0)
        {
            out.m_text = boundedText(rel->m_reasonText, sizeof rel->m_reasonText);
            SIP_TRACE(SIP_TRC_DETAIL, "UCE_MSGPARAM_REASON_HEADER_INFO received in Release. %s", out.m_text.c_str());
        }
        // The cause has a presence bit of its own. Without it the default 0 stays, and a stale
        // field value is not taken for a cause.
        if ((rel->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) != 0)
            out.m_cause = rel->m_causeValue;
        return true;
    }
    case UCE_MSGTYPE_ADDRCOMPL:
    {
        const auto* acm = reinterpret_cast<const cUceAddrCompl*>(msg);
        if ((acm->m_existingMsgParameters & UCE_MSGPARAM_REASON_HEADER_CAUSE) == 0)
            return false;
        out.m_reason = acm->m_reasonHeaderCause;
        if ((acm->m_existingMsgParameters & UCE_MSGPARAM_REASON_HEADER_INFO) != 0)
            out.m_text = boundedText(acm->m_reasonText, sizeof acm->m_reasonText);
        out.m_cause = acm->m_causeValue;
        return true;
    }
    case UCE_MSGTYPE_MEDIAINFO:
    {
        const auto* info = reinterpret_cast<const cUceMediaInfo*>(msg);
        if ((info->m_existingMsgParameters & UCE_MSGPARAM_REASON_HEADER_CAUSE) == 0)
            return false;
        out.m_reason = info->m_reasonHeaderCause;
        if ((info->m_existingMsgParameters & UCE_MSGPARAM_REASON_HEADER_INFO) != 0)
            out.m_text = boundedText(info->m_reasonText, sizeof info->m_reasonText);
        // No cause is taken from this message, so m_cause remains 0.
        return true;
    }
    case UCE_MSGTYPE_MWC_INFO:
    {
        const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
        // The information type tells which member of the type-specific area is valid, so it is
        // checked before the media request is read.
        if (mwci->m_info.m_multiWayCallInfoType != UCE_MWCI_MEDIA_INFO_REQ)
            return false;
        const sMwciMediaRequestData& media = mwci->m_info.m_mwciSpeData.m_mediaRequest;
        out.m_reason = media.m_releaseReason;
        out.m_text = boundedText(media.m_reasonText, sizeof media.m_reasonText);
        return true;
    }
    default: return false;
    }
}
} // namespace

// Turns the engine's reason back into a SIP Reason header and returns whether one was added. A
// pre-emption received with cause "5" thus leaves with cause 5 again, along with the text kept
// from the received header.
bool cSipRPriority::addReasonHeaderForPnP(std::string& headers, const cUceBaseMsg* msg)
{
    sPnPReason pnp;
    if (!pnpReasonOf(msg, pnp))
        return false;
    bool added = true;
    switch (pnp.m_reason)
    {
    case UCE_RELEASE_REASON_NETWORK_PREEMPTION:
        cSipBaseCallpAppl::constructReasonHeader(headers, 5, "preemption", "Network Preemption", pnp.m_text);
        break;
    case UCE_RELEASE_REASON_NON_IP_PREEMPTION:
        cSipBaseCallpAppl::constructReasonHeader(headers, 4, "preemption", "Non-IP Preemption", pnp.m_text);
        break;
    case UCE_RELEASE_REASON_UA_PREEMPTION:
        cSipBaseCallpAppl::constructReasonHeader(headers, 1, "preemption", "UA Preemption", pnp.m_text);
        break;
    case UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION:
        // The text from the message is not handed on here, in line with the RELEASE, where it is
        // not marked present for this reason.
        cSipBaseCallpAppl::constructReasonHeader(headers, 480, "SIP", "Temporary Failure", "");
        break;
    // Other reasons get no Reason header. Insufficient bandwidth has no case here; it is expressed
    // by addWarningHeaderForPnP.
    default: added = false;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Added Reason header for PnP: %d", added ? 1 : 0);
    return added;
}

// Independent of addReasonHeaderForPnP: both read the same message, and one message can yield both
// headers, for instance a BYE for a network pre-emption with the bearer capability cause.
bool cSipRPriority::addWarningHeaderForPnP(std::string& headers, const std::string& method, const cUceBaseMsg* msg)
{
    sPnPReason pnp;
    if (msg == nullptr)
        return false;
    // Of a multi-way call information only the kind-6 reason counts; an
    // ADDRCOMPL's with its presence bit. A RELEASE without its reason is
    // judged with none (and told so).
    const bool taken = pnpReasonOf(msg, pnp);
    // A MEDIAINFO never leads to a Warning, even with a reason in it. A RELEASE without a reason
    // passes with the defaults so that the outcome is still traced at the end.
    if (msg->m_messageId == UCE_MSGTYPE_MEDIAINFO || (!taken && msg->m_messageId != UCE_MSGTYPE_RELEASE))
        return false;
    if (msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
        pnp.m_cause = 0;
    const bool endsCall = method == "BYE" || method == "CANCEL";
    const char* text = nullptr;
    // Insufficient bandwidth is reported with any method. Network pre-emption needs the bearer
    // capability cause and a BYE or CANCEL, and emergency pre-emption is also reported with an
    // INVITE.
    if (pnp.m_reason == kInsufficientBandwidth)
        text = "Insufficient Bandwidth";
    else if (pnp.m_reason == UCE_RELEASE_REASON_NETWORK_PREEMPTION &&
             pnp.m_cause == UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED && endsCall)
        text = "Insufficient Bandwidth";
    else if (pnp.m_reason == UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION && (endsCall || method == "INVITE"))
        text = "Insufficient Emergency Call Bandwidth";
    // The text doubles as the decision whether to add the header. Both wordings share code 370,
    // and since chooseReason looks at the code alone, it reads either one back as insufficient
    // bandwidth.
    if (text != nullptr)
        constructWarningHeader(headers, 370, text, XLA::CONTACT_ADDR_IPV4, true);
    SIP_TRACE(SIP_TRC_DETAIL, "Added Warning header for PnP ? %d", text != nullptr ? 1 : 0);
    return text != nullptr;
}
