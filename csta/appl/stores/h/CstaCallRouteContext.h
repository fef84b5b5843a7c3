// The call route contexts: for the length of a routing dialogue with an
// application, the routeing device, the route cross-reference id, the call's
// call-engine context and the call-engine instance holding the call. Kept in
// the record-store file pool of this node only (never replicated), indexed
// by cross-reference id. A periodic audit asks the call engine whether the
// calls of old contexts still exist and removes those it cannot ask.
//
// A starting node takes its partner's contexts once, with the refresh of
// the record stores (object id 7).
//
// Results: 0 done, -1 no context (a put: no block), -5 empty id.
#pragma once

#include <cstdint>
#include <list>
#include <string>

// Refresh object id of the store.
constexpr int CSTA_REPL_OBJ_CALL_ROUTE_CONTEXT = 7;

class cCstaCallRouteContext
{
public:
    cCstaCallRouteContext();

    char m_routeingDevice[33];
    char m_routeXrefId[33];
    char m_uceCtxStr[33];
    char m_uceAlias[17];
    int32_t m_callSide;
    int32_t m_startTime;

    static void setInstance(int instance);
    // A context already stored under the id stays; the new one is dropped (0).
    static int putCstaCallRouteContextIntoSharedMemory(cCstaCallRouteContext& ctx);
    static int getCstaCallRouteContextFromSharedMemory(const char* xrefId, cCstaCallRouteContext& out);
    static int delCstaCallRouteContextFromSharedMemory(const char* xrefId);
    static int delCstaCallRouteContextAll();
    static int getAllCstaCallRouteContexts(std::list<cCstaCallRouteContext>& out, int& count);
    // Appends the ids of the contexts of that call, in id order.
    static int findXrefIDsWithUceCtx(const char* uceCtxStr, std::list<std::string>& ids);

    // Queues the audit on the work thread; the audit time in milliseconds
    // (0: the audit is off and nothing is queued).
    static int32_t auditForGhostCalls();
    // The audit: an AreUThere request for every context at least the audit
    // time old; a context whose call engine cannot be asked is removed.
    static void doAuditForGhostCalls();

    static int rebuildMappingObjects();
    static void detachStore();
};
static_assert(sizeof(cCstaCallRouteContext) == 124);
