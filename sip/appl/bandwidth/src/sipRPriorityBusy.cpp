// Pre-emption at a busy subscriber: a precedence call for a subscriber with
// calls names two of them for the engine, which decides what to pre-empt.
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

#include <cstdio>
#include <cstring>
#include <string>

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
    // A precedence call (a level above routine and priority 1) for a
    // subscriber; routine calls never pre-empt. Only an ordinary call does:
    // one of another type (a CISC, an EXO or a silent-monitoring call) is
    // never set up by pre-empting the subscriber's calls.
    const bool precedence = (setup.m_existingMsgParameters & UCE_MSGPARAM_PRECEDENCE) != 0;
    const bool ordinary =
        !hasParam(setup, UCE_MSGPARAM_EXT1_CALL_TYPE) || setup.m_setupCallType == UCE_SETUP_CALL_TYPE_BASIC;
    const int32_t level = setup.m_precedenceData.m_precedenceLevel;
    if (ctx->m_bits.m_wibSubscriber == 0 || !ordinary || !precedence || level <= 1)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:No need to check for busy status");
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "LVL1:MLPP high priority call to Subscriber. Evaluate if preemption is necessary (ep=%s, "
                   "priority= %d",
                   key.c_str(), level);
    // The record is looked up here, not through the call's session count:
    // a subscriber without record is no error, the call just goes on.
    cUagateEndPointInfo* ep = sipCallStore().findEndPoint(key.c_str());
    if (ep == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:EP not found in EPInfo table. Continue with call");
        return false;
    }
    const int sessions = ep->getSessionCount(SIP_EP_SESSION_VOICE);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "LVL1:EP found in EPInfo table. Call preepmtion is necessary (if possible). Sessions = %d", sessions);
    if (sessions <= 0)
        return false;
    // The subscriber is busy with any call: its calls (at most two, in the
    // order of its session slots) go to the engine, which decides which to
    // pre-empt. A call without precedence data cannot be named. An AEI
    // device of lower priority gives the pre-emption treatment itself when
    // so configured: the call goes on with what is named so far.
    int listed = 0;
    for (const sSipSessionRow& row : ep->m_sessionTable.session)
    {
        if (listed == 2)
            break;
        if (row.type != SIP_EP_SESSION_VOICE_LOW && row.type != SIP_EP_SESSION_VOICE_HIGH)
            continue;
        const cSipContext* other = sipCallStore().findContext(row.ctxIndex, row.type == SIP_EP_SESSION_VOICE_LOW);
        if (other == ctx)
            continue;
        if (other == nullptr || other->m_rPriority.m_networkDomain[0] == '\0')
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Context index from EP Info table cannot be used = %d", static_cast<int>(row.ctxIndex));
            continue;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Found other Call Context Index %d",
                       static_cast<int>(row.ctxIndex));
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Other Call priority data....");
        const int32_t otherLevel = convertRPrioToUCEPrio(other->m_rPriority.m_priority);
        if (other->m_rPriority.m_uaType == 1 && otherLevel < level &&
            sipControl.m_start.aeiPrecedenceAndPreemption)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Continue processing INVITE. Allowing AEI device to provide preemption treatment");
            return listed > 0;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Adding SIP Context Index %d to Release message",
                       other->getIndex());
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "LVL1:Other Call UCE Context... = %.16s",
                       other->m_destContext.contextName);
        sBusyContext& b = busy[listed++];
        b.contextPresent = 1;
        std::snprintf(b.networkDomain, sizeof b.networkDomain, "%s", other->m_rPriority.m_networkDomain);
        std::snprintf(b.precedenceDomain, sizeof b.precedenceDomain, "%.*s",
                      static_cast<int>(sizeof b.precedenceDomain - 1), other->m_rPriority.m_precedenceDomain);
        b.resourcePriority = otherLevel;
        b.engineContext = other->m_destContext;
    }
    return listed > 0;
}
