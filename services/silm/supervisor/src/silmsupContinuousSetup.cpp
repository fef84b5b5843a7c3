// The continuous supervisor's set-up towards the agent (silmsupContinuousSetup.h).
#include "silmsupContinuousSetup.h"

#include <string>

#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "silmsupAccess.h"

namespace silmService
{
bool SilmCoRequestCircuitInfo(void*, void* distributor)
{
    const std::string key = SilmSupervisorCtxGetBargeInTargetDn(nullptr);
    bool alone = true;
    if (SilmSsalInterface::isSupervisorAloneInList(SilmSupervisorCtxGetSupervisorDn(), key, alone) != SILM_SSAL_FOUND) {
        SilmTraceError("Could not retrieve continous supervisor data with agentDn Key: %s", key.c_str());
        return false;
    }
    if (alone) {
        SilmTraceInfo("Only this supervisor exists.");
        return false;
    }
    SilmTraceInfo("Another supervisor exists. send Circuit info request");
    const sSilmSendRecvInfo first = SilmSsalInterface::getFirstSupervisorDest(key);
    if (SilmIsDestinationValid(first)) {
        if (SilmMWCIInterface::buildAndSendCirquitInfoReq(CSILM_CONT_model_id, first) != SILM_RC_SUCCESS)
            SilmTraceInfo("Could not send Cirquit info Request to supervisor");
        if (!SilmStartSupervisorTimer(SILM_CO_CIRCUIT_INFO_TIMER_MS))
            SilmTraceWarning("Circuit info request timer could not be started");
        return true;
    }
    char alias[17] = {};
    std::memcpy(alias, first.m_alias, sizeof first.m_alias);
    SilmTraceWarning("Destination (%s,%s,%d) is invalid.Will remove entry.", ctxToStr(first.m_context), alias,
                     static_cast<int>(first.m_model));
    UceEventHandle<SilmCoSvcEvent> timeout;
    timeout->set_event_id(static_cast<eUceEventID>(SILM_CO_SUPERVISOR_TIMER_EVENT));
    timeout->set_owner_model_id(CSILM_CONT_model_id);
    if (timeout.raise_event_on_distr(SilmSupDistributorOf(distributor)) != 0)
        SilmTraceError("The stale entry's event could not be raised");
    return true;
}

bool SilmCoRequestBeginConf(void*, void*, bool first)
{
    sSilmSupervisorCommon& sup = SilmCoCurrentContext().sup();
    const sSilmSessionInfo sessions = sup.m_sessionInfo;
    const int count = sessions.m_numberOfSessions < SILM_MAX_SESSIONS ? sessions.m_numberOfSessions : SILM_MAX_SESSIONS;
    int from = 0;
    if (first) {
        if (count < 1) return false;
        SilmTraceInfo("Agent sessions exist. Send Begin conf request");
    } else {
        from = sup.m_sessionInfoIndex + 1;
        if (from >= count) return false;
    }
    // The sessions are calls of this node: any of its engines takes them
    // from the node's context store.
    for (int i = from; i < count; ++i) {
        if (SilmMWCIInterface::buildAndSendBeginConfReq(SILM_MONITOR_CONTINUOUS, CSILMAG_model_id,
                                                        sessions.m_sessionContext[i], My_alias_with_backup,
                                                        sup.m_agentTargetDn) != SILM_RC_SUCCESS)
            continue;
        sup.m_sessionInfoIndex = i;
        if (!SilmStartSupervisorTimer(SILM_CO_BEGIN_CONF_TIMER_MS))
            SilmTraceWarning("Begin conf timer could not be started");
        return true;
    }
    return false;
}
}  // namespace silmService
