// The pending-response handler pair (silmsupPending.h).
#include "silmsupPending.h"

#include <algorithm>
#include <vector>

#include "SilmSupervisorContext.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"

namespace silmService
{
namespace
{
std::vector<tSilmPendingHandler>& routines()
{
    static std::vector<tSilmPendingHandler> known;
    return known;
}
}  // namespace

void SilmSupRegisterPendingRoutine(tSilmPendingHandler routine)
{
    if (routine != nullptr && !SilmSupIsPendingRoutine(routine)) routines().push_back(routine);
}

bool SilmSupIsPendingRoutine(tSilmPendingHandler routine)
{
    const auto& known = routines();
    return routine != nullptr && std::find(known.begin(), known.end(), routine) != known.end();
}

bool cSilmPendingPair::set(tSilmPendingHandler success, tSilmPendingHandler failure)
{
    if (!SilmSupIsPendingRoutine(success) || !SilmSupIsPendingRoutine(failure)) {
        SilmTraceError("SilmSupPending: a pending routine that is not registered is refused");
        return false;
    }
    if (pending()) {
        SilmTraceError("SilmSupPending: a response is pending already; the new pair is refused");
        return false;
    }
    m_success = success;
    m_failure = failure;
    return true;
}

int cSilmPendingPair::run(bool success, void* event, void* distributor)
{
    const tSilmPendingHandler routine = success ? m_success : m_failure;
    clear();
    if (routine == nullptr) {
        SilmTraceWarning("SilmSupPending: no %s routine pending", success ? "success" : "failure");
        return -1;
    }
    if (!SilmSupIsPendingRoutine(routine)) {
        SilmTraceError("SilmSupPending: the pending routine is not one of this process; dropped");
        return -1;
    }
    return routine(event, distributor);
}

bool SilmSupCurrentPendingPair(tSilmPendingHandler*& success, tSilmPendingHandler*& failure)
{
    if (m_gpSilmCoSvcContext != nullptr) {
        success = &m_gpSilmCoSvcContext->co().m_successHandler;
        failure = &m_gpSilmCoSvcContext->co().m_failureHandler;
        return true;
    }
    if (m_gpSilmOdSvcContext != nullptr) {
        success = &m_gpSilmOdSvcContext->od().m_successHandler;
        failure = &m_gpSilmOdSvcContext->od().m_failureHandler;
        return true;
    }
    if (g_pSilmApiCSvcContext != nullptr) {
        success = &g_pSilmApiCSvcContext->conf().m_successHandler;
        failure = &g_pSilmApiCSvcContext->conf().m_failureHandler;
        return true;
    }
    return false;
}

int SilmSupRunPending(bool success, void* event, void* distributor)
{
    tSilmPendingHandler* ok = nullptr;
    tSilmPendingHandler* failed = nullptr;
    if (!SilmSupCurrentPendingPair(ok, failed)) {
        SilmTraceError("SilmSupPending: no supervisor context for the pending response");
        return -1;
    }
    return cSilmPendingPair(*ok, *failed).run(success, event, distributor);
}
}  // namespace silmService
