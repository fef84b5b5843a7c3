// Precedence of a call: the Resource-Priority value of a received request
// and the values this system accepts (the DSN namespace and its five
// priorities, lowest first).
#include "sipRPriority.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"

#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipTrace.h"
#include "sipWarningHeader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kNamespace = "dsn";
constexpr const char* kPriorities[] = {"routine", "priority", "immediate", "flash", "flash-override"};
constexpr int kPriorityCount = static_cast<int>(sizeof kPriorities / sizeof kPriorities[0]);

bool equalNoCase(const std::string& a, const char* b)
{
    const std::string bb(b);
    return a.size() == bb.size() && std::equal(a.begin(), a.end(), bb.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Rank of an accepted priority ('0' lowest), or 0 when not accepted.
char rankOf(const std::string& nameSpace, const std::string& priority)
{
    if (!equalNoCase(nameSpace, kNamespace))
        return 0;
    for (std::size_t i = 0; i < sizeof kPriorities / sizeof kPriorities[0]; ++i)
        if (equalNoCase(priority, kPriorities[i]))
            return static_cast<char>('0' + i);
    return 0;
}

bool requiresResourcePriority(cSip& msg)
{
    if (!msg.requireExists())
        return false;
    for (msg.require_iter_begin(); msg.require_iter_not_done();)
        if (equalNoCase(msg.require_iter_get_optionTxt(), "resource-priority"))
            return true;
    return false;
}
} // namespace

bool cSipRPriority::extractResourcePriorityHeader(cSip& msg, cSipContext* ctx, std::string& nameSpace,
                                                  std::string& priority, std::string& value, int requireCheck)
{
    nameSpace.clear();
    priority.clear();
    value.clear();
    char rank = 0;
    if (msg.resourcePriorityExists())
    {
        msg.resourcePriority_iter_begin();
        if (msg.resourcePriority_iter_not_done())
        {
            nameSpace = msg.resourcePriority_iter_get_namespace();
            priority = msg.resourcePriority_iter_get_priority();
            value = nameSpace + "." + priority;
            rank = rankOf(nameSpace, priority);
        }
    }
    if (rank != 0 && ctx != nullptr)
    {
        // Precedence above routine is a right of the endpoint's class: a
        // value above the class's maximum is capped (a request may not
        // give itself the bandwidth of others).
        const int kind = ctx->getApplKind();
        const int most = kind == SIP_APPL_TRUNK || kind == SIP_APPL_NETELEM ? sipCmnControl.precedenceMaxTrunk()
                                                                            : sipCmnControl.precedenceMaxLine();
        const char cap = static_cast<char>('0' + std::clamp(most, 0, kPriorityCount - 1));
        if (rank > cap)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                           "Resource-Priority %s above the endpoint's maximum (%d): %s used", value.c_str(), most,
                           kPriorities[cap - '0']);
            rank = cap;
        }
        cRPriority& rp = ctx->m_rPriority;
        std::snprintf(rp.m_networkDomain, sizeof rp.m_networkDomain, "%s", nameSpace.c_str());
        std::snprintf(rp.m_precedenceDomain, sizeof rp.m_precedenceDomain, "%s", nameSpace.c_str());
        rp.m_priority = rank;
    }
    if (rank == 0 && requireCheck != 0 && requiresResourcePriority(msg))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority [%s] refused", value.c_str());
        return true;
    }
    return false;
}

void cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(std::string& text, cSipContext*)
{
    text += "Accept-Resource-Priority: ";
    for (std::size_t i = 0; i < sizeof kPriorities / sizeof kPriorities[0]; ++i)
    {
        if (i != 0)
            text += ", ";
        text += kNamespace;
        text += '.';
        text += kPriorities[i];
    }
    text += "\r\n";
}

void cSipRPriority::addResourcePriorityTag(std::string& tags, const cSipContext* ctx)
{
    // The domain is written together with an accepted priority only.
    if (ctx == nullptr || !sipCmnControl.isMLPPEnabled() || ctx->m_rPriority.m_networkDomain[0] == '\0')
        return;
    if (!tags.empty())
        tags += ", ";
    tags += "resource-priority";
}

namespace
{

// A call-engine precedence level (0 flash-override, the highest, to 4
// routine) as the rank character of the record ('0' routine).
char rankOfLevel(int32_t level)
{
    if (level < 0 || level >= kPriorityCount)
        return '0';
    return static_cast<char>('0' + (kPriorityCount - 1 - level));
}

void traceRecord(const cRPriority& rp)
{
    SIP_TRACE(SIP_TRC_DETAIL,
              "Resource Priority Data (EP Type %d): NetworkDomain(%s), PrecedenceDomain(%s), Priority(%c), Pending "
              "Preemptable Calls(%d), ASAC Policy(%d)",
              rp.m_endpointType, rp.m_networkDomain, rp.m_precedenceDomain, rp.m_priority != 0 ? rp.m_priority : ' ',
              rp.m_pendingPreemptable, rp.m_asacPolicy);
}
} // namespace

void cSipRPriority::extractResourcePriorityFromUCESetup(cRPriority* rp, const cUceSetup& setup)
{
    if (rp == nullptr)
        return;
    const sPnPData& pnp = setup.m_precedenceData;
    std::snprintf(rp->m_precedenceDomain, sizeof rp->m_precedenceDomain, "%s", kNamespace);
    if ((setup.m_existingMsgParameters & UCE_MSGPARAM_PRECEDENCE) != 0 && pnp.m_networkDomain[0] != '\0')
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Extracting Resource Priority from UCE Setup Message");
        std::snprintf(rp->m_networkDomain, sizeof rp->m_networkDomain, "%.*s",
                      static_cast<int>(sizeof pnp.m_networkDomain), pnp.m_networkDomain);
        rp->m_priority = rankOfLevel(pnp.m_precedenceLevel);
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority not present in UCE Setup Message. Use Defaults");
    std::snprintf(rp->m_networkDomain, sizeof rp->m_networkDomain, "%s", kNamespace);
    rp->m_priority = '0';
}

namespace
{
// The precedence of an engine message (present and naming a network
// domain) into the call's record; without it the record stays.
void takePrecedence(cRPriority* rp, const sPnPData& pnp, uint64_t presence, const char* what)
{
    if (rp == nullptr || (presence & UCE_MSGPARAM_PRECEDENCE) == 0 || pnp.m_networkDomain[0] == '\0')
        return;
    std::snprintf(rp->m_networkDomain, sizeof rp->m_networkDomain, "%.*s",
                  static_cast<int>(sizeof pnp.m_networkDomain), pnp.m_networkDomain);
    rp->m_priority = rankOfLevel(pnp.m_precedenceLevel);
    SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority from UCE %s: %s level %d", what, rp->m_networkDomain,
              pnp.m_precedenceLevel);
}
} // namespace

void cSipRPriority::extractResourcePriorityFromUCEAnswer(cRPriority* rp, const cUceAnswer& answer)
{
    takePrecedence(rp, answer.m_precedenceData, answer.m_existingMsgParameters, "Answer");
}

void cSipRPriority::extractResourcePriorityFromUCEAddrComplete(cRPriority* rp, const cUceAddrCompl& acm)
{
    takePrecedence(rp, acm.m_precedenceData, acm.m_existingMsgParameters, "AddrComplete");
}

void cSipRPriority::extractResourcePriorityFromUCEMediaInfo(cRPriority* rp, const cUceMediaInfo& info)
{
    takePrecedence(rp, info.m_precedenceData, info.m_existingMsgParameters, "MediaInfo");
}

void cSipRPriority::addResourcePriorityDatatoUCEMessage(const cRPriority& rp, sPnPData& data, uint64_t& presence)
{
    const char rank = rp.m_priority;
    if (rank <= '0' || rank >= static_cast<char>('0' + kPriorityCount) || rp.m_networkDomain[0] == '\0')
        return;
    std::memset(&data, 0, sizeof data);
    std::snprintf(data.m_networkDomain, sizeof data.m_networkDomain, "%.*s",
                  static_cast<int>(sizeof rp.m_networkDomain), rp.m_networkDomain);
    // The engine's precedence domain field is shorter than ours: cut to its width.
    std::snprintf(data.m_precedenceDomain, sizeof data.m_precedenceDomain, "%.*s",
                  static_cast<int>(sizeof data.m_precedenceDomain - 1), rp.m_precedenceDomain);
    data.m_precedenceLevel = kPriorityCount - 1 - (rank - '0');
    presence |= UCE_MSGPARAM_PRECEDENCE;
    traceRecord(rp);
}

bool cSipRPriority::updateResourcePriorityFromUCEMWCI(cRPriority* rp, const cUceMultiWayCallInfo& info)
{
    const sPnPData& pnp = info.m_info.m_precedenceData;
    if (rp == nullptr || (info.m_info.m_existingMsgParameters & UCE_MSGPARAM_PRECEDENCE) == 0 ||
        pnp.m_networkDomain[0] == '\0')
        return false;
    char domain[sizeof rp->m_networkDomain] = {};
    std::snprintf(domain, sizeof domain, "%.*s", static_cast<int>(sizeof pnp.m_networkDomain), pnp.m_networkDomain);
    const char rank = rankOfLevel(pnp.m_precedenceLevel);
    const bool changed = std::strcmp(domain, rp->m_networkDomain) != 0 || rank != rp->m_priority;
    std::memcpy(rp->m_networkDomain, domain, sizeof domain);
    rp->m_priority = rank;
    SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority from UCE MWCI: %s level %d%s", domain, pnp.m_precedenceLevel,
              changed ? " (changed)" : "");
    return changed;
}

bool cSipRPriority::extractResourcePriorityToUce(cSip& msg, cSipContext* ctx, sPnPData& data)
{
    std::string nameSpace;
    std::string priority;
    std::string value;
    extractResourcePriorityHeader(msg, ctx, nameSpace, priority, value, 0);
    const char rank = rankOf(nameSpace, priority);
    if (rank == 0)
        return false;
    std::snprintf(data.m_networkDomain, sizeof data.m_networkDomain, "%s", nameSpace.c_str());
    std::snprintf(data.m_precedenceDomain, sizeof data.m_precedenceDomain, "%s", nameSpace.c_str());
    data.m_precedenceLevel = kPriorityCount - 1 - (rank - '0');
    data.m_resourcePriority = rank - '0';
    SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority [%s] as precedence level %d", value.c_str(), data.m_precedenceLevel);
    return true;
}

void cSipRPriority::updateResourcePriorityEpType(cSipContext* ctx, const XLA::XlaEpInfoReplyMsg& reply)
{
    if (ctx == nullptr)
        return;
    cRPriority& rp = ctx->m_rPriority;
    if (reply.m_accountAuth == 1)
        rp.m_endpointType = 2;
    else if (reply.m_accountAuth == 2 && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0)
        rp.m_endpointType = 3;
    else
        rp.m_endpointType = 0;
    traceRecord(rp);
}

void cSipRPriority::updateResourcePrioritySubType(cSipContext* ctx, uint64_t contactAttributes)
{
    if (ctx == nullptr || (contactAttributes & XLA::XLA_CONTACT_ATTR_AS_SIP) == 0)
        return;
    ctx->m_rPriority.m_endpointType = 3;
    traceRecord(ctx->m_rPriority);
}

// ---- precedence headers of outgoing messages ----

namespace
{
bool holdsHeader(const std::string& text, const char* name)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    key += ':';
    return lower.rfind(key, 0) == 0 || lower.find("\n" + key) != std::string::npos;
}

// "namespace.priority" of the call's record; empty without precedence.
std::string callPrecedence(const cSipContext* ctx)
{
    if (ctx == nullptr)
        return {};
    const cRPriority& rp = ctx->m_rPriority;
    const std::string domain(rp.m_networkDomain, ::strnlen(rp.m_networkDomain, sizeof rp.m_networkDomain));
    const int rank = rp.m_priority - '0';
    if (domain.empty() || rank < 0 || rank >= kPriorityCount)
        return {};
    return domain + "." + kPriorities[rank];
}
} // namespace

void cSipRPriority::buildPrecedenceAndPreemptionRequestHeaders(std::string& headers, const std::string& method,
                                                               const cUceBaseMsg*, const cSipContext* ctx)
{
    if (method == "ACK" || method == "CANCEL" || holdsHeader(headers, "Resource-Priority"))
        return;
    const std::string value = callPrecedence(ctx);
    if (value.empty())
        return;
    headers += "Resource-Priority: " + value + "\r\n";
}

void cSipRPriority::buildPrecedenceAndPreemptionResponseHeaders(std::string& headers, const std::string& method,
                                                                int status, const cUceBaseMsg*, const cSipContext* ctx)
{
    if (status == 417 || (status == 200 && method == "OPTIONS"))
    {
        if (!holdsHeader(headers, "Accept-Resource-Priority"))
            buildAcceptResourcePriorityHeaderFromConf(headers, const_cast<cSipContext*>(ctx));
        return;
    }
    if (status < 200 || status > 299 || (method != "INVITE" && method != "UPDATE") ||
        holdsHeader(headers, "Resource-Priority"))
        return;
    const std::string value = callPrecedence(ctx);
    if (!value.empty())
        headers += "Resource-Priority: " + value + "\r\n";
}

namespace
{
// The precedence release reason a call-engine message carries (with its
// presence bit), the Reason text of the SIP header that gave it, and the
// cause: RELEASE (reason bit 17, text bit 45, cause bit 18), ADDRCOMPL and
// MEDIAINFO (reason bit 44, text bit 45; the ADDRCOMPL's cause), a
// multi-way call information of kind 6 (always, cause 0).
struct sPnPReason
{
    int32_t m_reason = 0;
    std::string m_text;
    int32_t m_cause = 0;
};

std::string boundedText(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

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
            out.m_text = boundedText(rel->m_reasonText, sizeof rel->m_reasonText);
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
        return true;
    }
    case UCE_MSGTYPE_MWC_INFO:
    {
        const auto* mwci = reinterpret_cast<const cUceMultiWayCallInfo*>(msg);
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
    // An egress pre-emption is passed on as a UA pre-emption.
    case UCE_RELEASE_REASON_UA_PREEMPTION:
    case UCE_RELEASE_REASON_EGRESS_PREEMPTION:
        cSipBaseCallpAppl::constructReasonHeader(headers, 1, "preemption", "UA Preemption", pnp.m_text);
        break;
    case UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION:
        cSipBaseCallpAppl::constructReasonHeader(headers, 480, "SIP", "Temporary Failure", "");
        break;
    default: added = false;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Added Reason header for PnP: %d", added ? 1 : 0);
    return added;
}

bool cSipRPriority::addWarningHeaderForPnP(std::string& headers, const std::string& method, const cUceBaseMsg* msg)
{
    sPnPReason pnp;
    if (msg == nullptr)
        return false;
    // Of a multi-way call information only the kind-6 reason counts; an
    // ADDRCOMPL's and a RELEASE's with their presence bits.
    if (!pnpReasonOf(msg, pnp) || (msg->m_messageId == UCE_MSGTYPE_MEDIAINFO))
        return false;
    if (msg->m_messageId == UCE_MSGTYPE_MWC_INFO)
        pnp.m_cause = 0;
    const bool endsCall = method == "BYE" || method == "CANCEL";
    const char* text = nullptr;
    if (pnp.m_reason == kInsufficientBandwidth)
        text = "Insufficient Bandwidth";
    else if (pnp.m_reason == UCE_RELEASE_REASON_NETWORK_PREEMPTION &&
             pnp.m_cause == UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED && endsCall)
        text = "Insufficient Bandwidth";
    else if (pnp.m_reason == UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION && (endsCall || method == "INVITE"))
        text = "Insufficient Emergency Call Bandwidth";
    if (text != nullptr)
        constructWarningHeader(headers, 370, text, XLA::CONTACT_ADDR_IPV4, true);
    SIP_TRACE(SIP_TRC_DETAIL, "Added Warning header for PnP ? %d", text != nullptr ? 1 : 0);
    return text != nullptr;
}

void cSipRPriority::buildResourcePriorityHeaderForESRP(std::string& headers, const std::string& method,
                                                       const cUceBaseMsg*)
{
    if (method != "INVITE" || holdsHeader(headers, "Resource-Priority"))
        return;
    headers += "Resource-Priority: esnet.1\r\n";
}

// ---- pre-emption at a busy subscriber ----

namespace
{
// The call-engine level (0 flash-override .. 4 routine) of a record's
// rank character ('0' routine .. '4' flash-override); routine for none.
int32_t levelOfRank(char rank)
{
    if (rank < '0' || rank >= static_cast<char>('0' + kPriorityCount))
        return kPriorityCount - 1;
    return kPriorityCount - 1 - (rank - '0');
}

// Releases the pre-empting call for another route: the engine offers it
// again and it finds the freed bandwidth.
int releaseForReroute(cSipContext* ctx, const char* why)
{
    ctx->m_rPriority.m_pendingPreemptable = 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Releasing preemptable Calls done (%s): release current call for reroute", why);
    constexpr int kPreemptionReroute = 4;
    constexpr int kRmResponsePreemptable = 7;
    if (ctx->m_bits.m_rmReleaseToUceAfterPreemption != 0)
    {
        const int rc = ctx->SendReleaseToUce(488, kPreemptionReroute, false, nullptr, kRmResponsePreemptable);
        ctx->sipPerformCleanup(false, true, true);
        return rc;
    }
    return ctx->sipReleaseCall(nullptr, 488, kPreemptionReroute, 16, 0, std::string(), kRmResponsePreemptable);
}
}  // namespace

bool cSipRPriority::isEndpointBusy(const std::string& key, const cUceSetup& setup, cSipContext* ctx,
                                   sBusyContext (&busy)[2])
{
    std::memset(busy, 0, sizeof busy);
    if (ctx == nullptr || key.empty())
        return false;
    const bool traced = ctx->isCallTraced();
    // The new call's precedence: routine calls never pre-empt.
    const bool precedence = (setup.m_existingMsgParameters & UCE_MSGPARAM_PRECEDENCE) != 0 &&
                            setup.m_precedenceData.m_networkDomain[0] != '\0';
    const int32_t level = setup.m_precedenceData.m_precedenceLevel;
    if (!precedence || level < 0 || level >= kPriorityCount - 1)
        return false;
    cUagateEndPointInfo* ep = nullptr;
    const int sessions = ctx->getNumberOfSession(key, ep);
    if (ep == nullptr)
        return false;
    const int limit = ctx->sessionLimit();
    if (!ep->m_busyLineFlag && (limit <= 0 || sessions < limit))
        return false;
    // The endpoint's other calls of lower precedence (a higher level),
    // lowest precedence first.
    struct sCandidate
    {
        int32_t level;
        const cSipContext* ctx;
    };
    std::vector<sCandidate> candidates;
    for (const sSipSessionRow& row : ep->m_sessionTable.session)
    {
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        const cSipContext* other = sipCallStore().findContext(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW);
        if (other == nullptr || other == ctx)
            continue;
        const int32_t otherLevel = levelOfRank(other->m_rPriority.m_priority);
        if (otherLevel > level)
            candidates.push_back({otherLevel, other});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const sCandidate& a, const sCandidate& b) { return a.level > b.level; });
    const std::size_t n = std::min<std::size_t>(candidates.size(), 2);
    for (std::size_t i = 0; i < n; ++i)
    {
        const cSipContext* other = candidates[i].ctx;
        sBusyContext& b = busy[i];
        b.contextPresent = 1;
        std::snprintf(b.networkDomain, sizeof b.networkDomain, "%s", other->m_rPriority.m_networkDomain);
        std::snprintf(b.precedenceDomain, sizeof b.precedenceDomain, "%.*s",
                      static_cast<int>(sizeof b.precedenceDomain - 1), other->m_rPriority.m_precedenceDomain);
        b.resourcePriority = candidates[i].level;
        b.engineContext = other->m_destContext;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Endpoint %s busy (%d sessions, limit %d, busy line %d): %d preemptable call(s) for level %d",
                   key.c_str(), sessions, limit, ep->m_busyLineFlag ? 1 : 0, static_cast<int>(candidates.size()),
                   level);
    return n > 0;
}

int cSipRPriority::releasePreemptableCallsAckReceived(cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    cRPriority& rp = ctx->m_rPriority;
    if (rp.m_pendingPreemptable > 0)
        --rp.m_pendingPreemptable;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Releasing preemtable Call: releaseACK received, %d still pending", rp.m_pendingPreemptable);
    if (rp.m_pendingPreemptable > 0)
        return 0;
    ctx->sipVytTmCancelTimer(false);
    return releaseForReroute(ctx, "all acknowledged");
}

int cSipRPriority::releasePreemptableCallsTimeout(cSipContext* ctx)
{
    if (ctx == nullptr)
        return 1;
    return releaseForReroute(ctx, "acknowledgement timed out");
}

void cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(cSip* msg, sAcceptedPnPData& data)
{
    std::memset(&data, 0, sizeof data);
    std::snprintf(data.m_networkDomain, sizeof data.m_networkDomain, "%s", kNamespace);
    if (msg != nullptr && msg->acceptResourcePriorityExists())
    {
        for (msg->acceptResourcePriority_iter_begin(); msg->acceptResourcePriority_iter_not_done();)
        {
            const char rank = rankOf(msg->acceptResourcePriority_iter_get_namespace(),
                                     msg->acceptResourcePriority_iter_get_priority());
            if (rank != 0)
                data.m_levelMask |= static_cast<uint8_t>(1u << levelOfRank(rank));
        }
    }
    if (data.m_levelMask == 0)
        data.m_levelMask = static_cast<uint8_t>((1u << kPriorityCount) - 1);
    SIP_TRACE(SIP_TRC_DETAIL, "Accepted resource priorities %s: mask 0x%02x%s", data.m_networkDomain,
              data.m_levelMask, msg != nullptr && msg->acceptResourcePriorityExists() ? "" : " (configured)");
}
