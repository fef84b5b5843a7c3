// Pre-emption at a busy subscriber: a precedence call for an endpoint that
// uses all its sessions names the endpoint's calls of lower precedence for
// the engine to pre-empt.
#include "sipRPriority.h"

#include "UceMsgParam.h"
#include "UceRecords.h"
#include "UceSetup.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEpInfo.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

bool cSipRPriority::isEndpointBusy(const std::string& key, const cUceSetup& setup, cSipContext* ctx,
                                   sBusyContext (&busy)[2])
{
    std::memset(busy, 0, sizeof busy);
    if (ctx == nullptr || key.empty())
        return false;
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:Called party Subscriber: %d, type of call: %d",
                   static_cast<int>(ctx->m_bits.m_wibSubscriber),
                   hasParam(setup, UCE_MSGPARAM_EXT1_CALL_TYPE) ? static_cast<int>(setup.m_setupCallType) : -1);
    // The new call's precedence: routine calls never pre-empt.
    const bool precedence = (setup.m_existingMsgParameters & UCE_MSGPARAM_PRECEDENCE) != 0 &&
                            setup.m_precedenceData.m_networkDomain[0] != '\0';
    const int32_t level = setup.m_precedenceData.m_precedenceLevel;
    if (!precedence || level <= 1)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:No need to check for busy status");
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "LVL1:MLPP high priority call to Subscriber. Evaluate if preemption is necessary (ep=%s, "
                   "priority= %d",
                   key.c_str(), level);
    cUagateEndPointInfo* ep = nullptr;
    const int sessions = ctx->getNumberOfSession(key, ep);
    if (ep == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:EP not found in EPInfo table. Continue with call");
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "LVL1:EP found in EPInfo table. Call preepmtion is necessary (if possible). Sessions = %d", sessions);
    const int limit = ctx->sessionLimit();
    if (!ep->m_busyLineFlag && (limit <= 0 || sessions < limit))
        return false;
    // The endpoint's other calls of lower precedence (a lower level),
    // lowest precedence first. An AEI device of lower priority gives the
    // pre-emption treatment itself when so configured: the call goes on.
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
        {
            if (other != ctx)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "Context index from EP Info table cannot be used = %d", static_cast<int>(row.ctxIndex));
            continue;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Found other Call Context Index %d",
                       static_cast<int>(row.ctxIndex));
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Other Call priority data....");
        const int32_t otherLevel = convertRPrioToUCEPrio(other->m_rPriority.m_priority);
        if (otherLevel >= level)
            continue;
        if (other->m_rPriority.m_endpointType == 1 && sipControl.m_start.aeiPrecedenceAndPreemption)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Continue processing INVITE. Allowing AEI device to provide preemption treatment");
            break;
        }
        candidates.push_back({otherLevel, other});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const sCandidate& a, const sCandidate& b) { return a.level < b.level; });
    const std::size_t n = std::min<std::size_t>(candidates.size(), 2);
    for (std::size_t i = 0; i < n; ++i)
    {
        const cSipContext* other = candidates[i].ctx;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Adding SIP Context Index %d to Release message",
                       other->getIndex());
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:Other Call UCE Context... = %.16s",
                       other->m_destContext.contextName);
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
