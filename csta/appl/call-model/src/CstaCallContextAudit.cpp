// The ghost-call audit of the call-context store, on the work thread.
#include "CstaCallContext.h"
#include "CstaCallContextIndex.h"
#include "CstaDataFlowManager.h"
#include "CstaMainThreadTasks.h"
#include "CstaMessage.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaVytData.h"
#include "CtigateUceTimeout.h"

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace callctx_audit
{
// Pause between two requests of one audit run, so the call engine is not flooded.
constexpr auto kCallAuditPace = std::chrono::milliseconds(100);
} // namespace callctx_audit

int32_t cCstaCallContext::auditForGhostCalls()
{
    const int32_t auditMs = CstaVytData::GetInt(cstakey::ContextAuditTimer);
    if (auditMs == 0)
        return 0;
    CSTA_INF("work assigned to workThread to Audit current calls.");
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([] { doAuditForGhostCalls(); }));
    return auditMs;
}

void cCstaCallContext::doAuditForGhostCalls()
{
    const auto auditMs = static_cast<uint32_t>(CstaVytData::GetInt(cstakey::ContextAuditTimer));
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    // The audit's own trace class shows where a run begins and ends.
    const bool auditTrace = OpRttTstFlag(OpRttCstaTrid2, CSTA_TRX_AUDIT);
    if (auditTrace)
        OpRttPrintf("%s:%05d: Audit: entering cCstaCallContext::doAuditForGhostCalls()", __FILE__, __LINE__);
    // Per device, the context ids to ask about: one per call-engine call.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> candidates;
    {
        std::unique_lock<std::shared_mutex> lock(callctx::storeLock());
        for (const auto& [key, c] : callctx::index().byDevice)
        {
            if ((now - static_cast<uint32_t>(c->m_startTime)) * 1000u < auditMs)
                continue;
            auto& list = candidates[c->m_deviceDN];
            bool known = false;
            for (const auto& node : list)
                known = known || node.second == c->m_uceCallContextId;
            if (known)
                continue;
            list.emplace_back(c->m_cstaCtxId, c->m_uceCallContextId);
            CSTA_DET("Audit: Going to audit ctxId %s with startTime=%d now=%u audit_time=%u", c->m_cstaCtxId,
                     c->m_startTime, now, auditMs);
        }
    }
    bool first = true;
    for (const auto& [dn, list] : candidates)
        for (const auto& node : list)
        {
            cCstaCallContext c;
            if (getCstaCallContextFromSharedMemory(node.first.c_str(), c) != 0)
            {
                CSTA_WRN("Audit: Did not find call context %s", node.first.c_str());
                continue;
            }
            if (!first)
                std::this_thread::sleep_for(callctx_audit::kCallAuditPace);
            first = false;
            if (auditTrace)
                OpRttPrintf("%s:%05d: Audit: Sending areUThere from auditThread for ctxID %s DN %s UCECtx %s "
                            "starttime=%d",
                            __FILE__, __LINE__, c.m_cstaCtxId, c.m_deviceDN, c.m_uceCallContextId, c.m_startTime);
            else
                CSTA_WRN("Audit: Sending areUThere from auditThread for ctxID %s DN %s UCECtx %s starttime=%d",
                         c.m_cstaCtxId, c.m_deviceDN, c.m_uceCallContextId, c.m_startTime);
            if (cCtigateUceRequest::sendAreUThere(c, false, false))
                continue;
            // A call whose engine cannot be asked is gone for ctigate: it
            // ends as after an unanswered request (the applications get
            // its ConnectionCleared). The main thread does it, since its
            // handlers work on the context between their store calls.
            CSTA_ERR("Audit: call context %s of %s cannot be audited; cleaned up", c.m_cstaCtxId, c.m_deviceDN);
            const std::string id = c.m_cstaCtxId;
            CstaRunOnMainThread([id] {
                UCERequestTimeoutCallback(id.c_str(), true, false);
                replicate();
            });
        }
    if (auditTrace)
        OpRttPrintf("%s:%05d: Audit: leaving cCstaCallContext::doAuditForGhostCalls()", __FILE__, __LINE__);
}
