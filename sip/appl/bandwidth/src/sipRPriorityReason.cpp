// The precedence release reason a received SIP message gives: its
// "preemption" Reason header (RFC 4411) or a Warning 370, else the
// bandwidth manager's response code. Written into a RELEASE or an
// ADDRCOMPL here.
#include "sipRPriority.h"
#include "UceAddrCompl.h"
#include "UceEnums.h"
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

bool sameNoCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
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
    return end != text && *end == '\0' ? value : -1;
}

// The reason chosen for a message: the release reason, its text and
// whether a Reason header gave it.
struct sChosenReason
{
    int32_t m_reason = 0;
    std::string m_text;
    bool m_fromReasonHeader = false;
};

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
                out.m_text = item->otherParams;
                SIP_TRACE(SIP_TRC_DETAIL, "otherParams in Reason header=%s", out.m_text.c_str());
                int32_t reason = 0;
                if (cSipRPriority::convertReasonToReleaseReason(item->cause, item->text, reason))
                {
                    out.m_reason = reason;
                    out.m_fromReasonHeader = true;
                    return true;
                }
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
                SIP_TRACE(SIP_TRC_DETAIL, "Reading Warning code=%ld", code);
                if (code == 370)
                {
                    out.m_reason = kInsufficientBandwidth;
                    return true;
                }
            }
        }
    }
    switch (rmResponse)
    {
    case 1:
    case 6: out.m_reason = kInsufficientBandwidth; return true;
    case 7: out.m_reason = UCE_RELEASE_REASON_NETWORK_PREEMPTION; return true;
    case 8: out.m_reason = UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION; return true;
    default: return false;
    }
}
} // namespace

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
    SIP_TRACE(SIP_TRC_DETAIL, "Adding precedence release reason %d to UCE_MSGTYPE_RELEASE", chosen.m_reason);
    rel.m_internalReleaseReason = chosen.m_reason;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
    if (!chosen.m_text.empty())
    {
        std::snprintf(rel.m_reasonText, sizeof rel.m_reasonText, "%s", chosen.m_text.c_str());
        rel.m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_INFO;
    }
}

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
