// The call route context store and its ghost-call audit.
#include "CstaCallRouteContext.h"

#include "CstaDataFlowManager.h"
#include "CstaKeyedStore.h"
#include "CstaMainThreadTasks.h"
#include "CstaMessage.h"
#include "CstaSystemManagerT.h"
#include "CstaUceRequest.h"
#include "CstaVytData.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

static_assert(offsetof(cCstaCallRouteContext, m_routeXrefId) == 33);
static_assert(offsetof(cCstaCallRouteContext, m_uceCtxStr) == 66);
static_assert(offsetof(cCstaCallRouteContext, m_uceAlias) == 99);
static_assert(offsetof(cCstaCallRouteContext, m_callSide) == 116);
static_assert(offsetof(cCstaCallRouteContext, m_startTime) == 120);

namespace routectxstore
{
cKeyedStore<cCstaCallRouteContext>& routeContexts()
{
    static cKeyedStore<cCstaCallRouteContext> s(
        "quvCallRouteContextData", "CallRouteContext",
        [](const cCstaCallRouteContext& c) { return std::string(c.m_routeXrefId); },
        [](cCstaCallRouteContext& c) {
            c.m_routeingDevice[32] = c.m_routeXrefId[32] = c.m_uceCtxStr[32] = c.m_uceAlias[16] = '\0';
        },
        false);
    return s;
}

// Pause between two requests of one audit run, so the call engine is not flooded.
constexpr auto kAuditPace = std::chrono::milliseconds(100);
} // namespace routectxstore

using namespace routectxstore;

cCstaCallRouteContext::cCstaCallRouteContext()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_callSide = 1;
    m_startTime = static_cast<int32_t>(std::time(nullptr));
}

void cCstaCallRouteContext::setInstance(int instance)
{
    routeContexts().setInstance(instance);
}

int cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(cCstaCallRouteContext& ctx)
{
    if (ctx.m_routeXrefId[0] == '\0')
        return -5;
    const int rc = routeContexts().put(ctx);
    if (rc == 1)
        return -1;
    CSTA_INF("CRSRouteMap::adding routeXrefId %s routeingDev %s in putCstaCallRouteContextIntoSharedMemory()",
             ctx.m_routeXrefId, ctx.m_routeingDevice);
    return 0;
}

int cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(const char* xrefId, cCstaCallRouteContext& out)
{
    return routeContexts().get(xrefId != nullptr ? xrefId : "", out) == 0 ? 0 : -1;
}

int cCstaCallRouteContext::delCstaCallRouteContextFromSharedMemory(const char* xrefId)
{
    const std::string id = xrefId != nullptr ? xrefId : "";
    // The device is read first for the trace; contexts are deleted on the
    // main thread only, so the record read is the one removed.
    cCstaCallRouteContext gone;
    const bool known = routeContexts().get(id, gone) == 0;
    if (routeContexts().del(id) != 0)
        return -1;
    CSTA_INF("CRSRouteMap::removing routeXrefId %s routeingDev %s in delCstaCallRouteContextIntoSharedMemory()",
             id.c_str(), known ? gone.m_routeingDevice : "");
    return 0;
}

int cCstaCallRouteContext::delCstaCallRouteContextAll()
{
    return routeContexts().delAll();
}

int cCstaCallRouteContext::getAllCstaCallRouteContexts(std::list<cCstaCallRouteContext>& out, int& count)
{
    return routeContexts().getAll(out, count);
}

int cCstaCallRouteContext::findXrefIDsWithUceCtx(const char* uceCtxStr, std::list<std::string>& ids)
{
    const std::string wanted = uceCtxStr != nullptr ? std::string(uceCtxStr).substr(0, 32) : "";
    routeContexts().forEach(true, [&](cCstaCallRouteContext& c) {
        CSTA_DET("cCstaCallRouteContext::findXrefIDsWithUceCtx - Looping through callRoute %s for uceCtxStr %s "
                 "p_rec->uceCtxStr %s",
                 c.m_routeXrefId, wanted.c_str(), c.m_uceCtxStr);
        if (wanted != c.m_uceCtxStr)
            return;
        CSTA_WRN("cCstaCallRouteContext::findXrefIDsWithUceCtx - Found routeXrefId %s with uceCtxStr %s for device %s",
                 c.m_routeXrefId, c.m_uceCtxStr, c.m_routeingDevice);
        ids.emplace_back(c.m_routeXrefId);
    });
    return 0;
}

int32_t cCstaCallRouteContext::auditForGhostCalls()
{
    const int32_t auditMs = CstaVytData::GetInt(cstakey::ContextAuditTimer);
    if (auditMs == 0)
        return 0;
    CSTA_INF("work assigned to workThread to Audit current callRoutes.");
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([] { doAuditForGhostCalls(); }));
    return auditMs;
}

void cCstaCallRouteContext::doAuditForGhostCalls()
{
    const auto auditMs = static_cast<uint32_t>(CstaVytData::GetInt(cstakey::ContextAuditTimer));
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    const bool auditTrace = OpRttTstFlag(OpRttCstaTrid2, CSTA_TRX_AUDIT);
    if (auditTrace)
        OpRttPrintf("%s:%05d: Audit: entering cCstaCallRouteContext::doAuditForGhostCalls()", __FILE__, __LINE__);
    std::vector<std::string> candidates;
    routeContexts().forEach(true, [&](cCstaCallRouteContext& c) {
        CSTA_DET("Audit: Looping through callRoute %s for device %s with startTime=%d now=%u audit_time=%u",
                 c.m_routeXrefId, c.m_routeingDevice, c.m_startTime, now, auditMs);
        if ((now - static_cast<uint32_t>(c.m_startTime)) * 1000u >= auditMs)
        {
            CSTA_DET("Audit: Going to audit callRoute %s for device %s with startTime=%d now=%u audit_time=%u",
                     c.m_routeXrefId, c.m_routeingDevice, c.m_startTime, now, auditMs);
            candidates.emplace_back(c.m_routeXrefId);
        }
    });
    bool first = true;
    for (const std::string& id : candidates)
    {
        cCstaCallRouteContext c;
        if (getCstaCallRouteContextFromSharedMemory(id.c_str(), c) != 0)
        {
            CSTA_WRN("Audit: Did not find callRoute context xref %s", id.c_str());
            continue;
        }
        if (!first)
            std::this_thread::sleep_for(kAuditPace);
        first = false;
        // The start time as the clock's text.
        const std::time_t start = static_cast<std::time_t>(c.m_startTime);
        char started[32] = {};
        std::tm local{};
        if (localtime_r(&start, &local) != nullptr)
            std::strftime(started, sizeof started, "%a %b %d %H:%M:%S %Y", &local);
        if (auditTrace)
            OpRttPrintf("%s:%05d: Audit: Sending areUThere from auditThread for xref %s DN %s UCECtx %s starttime=%s",
                        __FILE__, __LINE__, c.m_routeXrefId, c.m_routeingDevice, c.m_uceCtxStr, started);
        else
            CSTA_WRN("Audit: Sending areUThere from auditThread for xref %s DN %s UCECtx %s starttime=%s",
                     c.m_routeXrefId, c.m_routeingDevice, c.m_uceCtxStr, started);
        // A call whose engine cannot be asked is gone for ctigate: its
        // routeing dialogue ends with RouteEnd to the application, sent
        // (like every application message) by the main thread.
        if (!cCtigateUceRequest::sendRouteAreUThere(c.m_uceAlias, c.m_routeXrefId, c.m_uceCtxStr, c.m_callSide))
        {
            const std::string xref = c.m_routeXrefId;
            CstaRunOnMainThread([xref] { cSystemManagerT::cleanupCallRouteContext(xref.c_str(), true); });
        }
    }
    if (auditTrace)
        OpRttPrintf("%s:%05d: Audit: leaving cCstaCallRouteContext::doAuditForGhostCalls()", __FILE__, __LINE__);
}

int cCstaCallRouteContext::rebuildMappingObjects()
{
    return routeContexts().rebuild();
}

void cCstaCallRouteContext::detachStore()
{
    routeContexts().detach();
}
