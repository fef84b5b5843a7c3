// Monitoring tones (silmagToneMonitoringRoutines.h).
#include "silmagToneMonitoringRoutines.h"

#include <cstring>

#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "silmagFsmRoutines.h"
#include "silmagMessageBuilder.h"
#include "silmagSessionEvents.h"

namespace silmService
{
namespace toneMonitoring
{
namespace
{
constexpr int32_t kInitialTonesInvalidCause[] = {SILM_TONE_CAUSE_NEXT_SUPERVISOR, SILM_TONE_CAUSE_PERIODIC};
constexpr int32_t kLcsStartTonesValidCause[] = {SILM_TONE_CAUSE_CIRCUIT, SILM_TONE_CAUSE_FIRST_SUPERVISOR};
constexpr uceModelID_t kOwnTonesOwners[] = {SCC_model_id};

SilmAgentSvcContext& tonesAgent()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the monitoring tones.");
    return *m_gpSilmAgentSvcContext;
}
int tonesOwnSide()
{
    return tonesAgent().getmodelId() == CSILMA_model_id ? 0 : 1;
}
// The selected number of a side of the call.
bool tonesSideNumber(int side, cMsgSubDn& out)
{
    sSilmSubDnInfo numbers{};
    sAssociatedDevice device{};
    if (!SilmGetSubscriberDnByCallSide(numbers, device, side) || numbers.m_subDn[0].isNull()) return false;
    out = numbers.m_subDn[0];
    return true;
}
bool tonesStored()
{
    return tonesAgent().isSet(SILM_AG_F1_TONE_MONITORING_DATA_SET);
}
}  // namespace

bool SilmAgToneCauseArrayContains(int32_t cause, const int32_t* list, int count)
{
    for (int i = 0; i < count; ++i)
        if (list[i] == cause) return true;
    return false;
}

bool SilmAgPeriodicTonesEnabled(bool& toPartner, int32_t& intervalSec)
{
    cMsgSubDn own;
    if (!tonesSideNumber(tonesOwnSide(), own)) return false;
    int interval = intervalSec;
    const bool active = SilmSettings::SilmGetToneMonitoringSettings(own, toPartner, interval);
    intervalSec = interval;
    return active;
}

int32_t SilmAgGetPeriodicTimerInterval()
{
    bool toPartner = false;
    int32_t interval = 0;
    SilmAgPeriodicTonesEnabled(toPartner, interval);
    return interval;
}

void SilmAgReadAndStoreToneMonitoringSettings()
{
    if (tonesStored()) return;
    bool toPartner = false;
    int32_t interval = 0;
    const bool active = SilmAgPeriodicTonesEnabled(toPartner, interval);
    SilmAgentSvcContext& agent = tonesAgent();
    agent.setToneMonitoringData(active, false, interval, toPartner);
    agent.set(SILM_AG_F1_TONE_MONITORING_DATA_SET);
}

bool SilmAgPartnerTonesEnabled(bool& toPartner, int32_t& intervalSec)
{
    const int partner = 1 - tonesOwnSide();
    cMsgSubDn number;
    if (!tonesSideNumber(partner, number)) return false;
    int interval = intervalSec;
    if (!SilmSettings::SilmGetToneMonitoringSettings(number, toPartner, interval)) return false;
    intervalSec = interval;
    return SilmIsSubscriberTagged(number) || tonesAgent().IsSideMonitored(partner);
}

bool SilmAgProvideTonesToPartnerAgent(int32_t own, int32_t partner)
{
    if ((own < partner && own > 0) || (partner < own && partner <= 0)) return true;
    if (own != partner) return false;
    cMsgSubDn partnerNumber;
    if (!tonesSideNumber(1 - tonesOwnSide(), partnerNumber)) return true;
    cMsgSubDn ownNumber;
    if (!tonesSideNumber(tonesOwnSide(), ownNumber)) return false;
    if (std::strncmp(ownNumber.m_dn, partnerNumber.m_dn, sizeof ownNumber.m_dn) > 0) {
        SilmTraceInfo("Agent %.16s will provide tones to partner agent %.16s", ownNumber.m_dn, partnerNumber.m_dn);
        return true;
    }
    return false;
}

bool SilmAgCheckForTones(int32_t& intervalSec, bool& toPartner, bool readSettings)
{
    if (readSettings) SilmAgReadAndStoreToneMonitoringSettings();
    SilmAgentSvcContext& agent = tonesAgent();
    const sSilmToneMonitoringData& data = agent.area().m_toneMonitoringData;
    bool result = data.m_tonesActive;
    toPartner = data.m_tonesToPartner;
    intervalSec = data.m_intervalSec;
    if (result) {
        bool partnerToPartner = true;
        int32_t partnerInterval = 0;
        if (SilmAgPartnerTonesEnabled(partnerToPartner, partnerInterval)) {
            if (SilmAgProvideTonesToPartnerAgent(intervalSec, partnerInterval))
                toPartner = true;
            else
                result = false;
        }
        SilmTraceInfo("SilmAgCheckForTones: applyTones(%d),playToPartner(%d),interval(%d),hasMonitors(%d),"
                      "partnerHasMonitors(%d)",
                      result, toPartner, intervalSec, agent.IsSideMonitored(tonesOwnSide()),
                      agent.IsSideMonitored(1 - tonesOwnSide()));
    }
    return result;
}

bool SilmAgApplyInitialToneForCause(int32_t cause, uceModelID_t model)
{
    if (model == CSILMAG_model_id)
        return !SilmAgToneCauseArrayContains(cause, kInitialTonesInvalidCause, std::size(kInitialTonesInvalidCause));
    if (model == SCC_model_id)
        return SilmAgToneCauseArrayContains(cause, kLcsStartTonesValidCause, std::size(kLcsStartTonesValidCause));
    return true;
}

bool SilmAgIsToneMonitoringStartException(int32_t cause)
{
    SilmAgentSvcContext& agent = tonesAgent();
    if (agent.ExtCircuitExists()) {
        const uceModelID_t owner = agent.area().m_nonSilmCircuitOwner;
        SilmTraceInfo("Checking if ToneMonitoring(start,cause=%d) is required for owner %d.", cause, owner);
        if (owner == SCC_model_id &&
            !SilmAgToneCauseArrayContains(cause, kLcsStartTonesValidCause, std::size(kLcsStartTonesValidCause))) {
            SilmTraceWarning("Tone Monitoring Start Exception for ext. owner SCC.");
            return true;
        }
        return false;
    }
    if (SilmAgSuspendOnComplete()) {
        SilmTraceWarning("Not applying tones to Suspended call.");
        return true;
    }
    return false;
}

bool SilmAgOverrideDefaultToneMonitoringHandlingForExtCircuit()
{
    SilmAgentSvcContext& agent = tonesAgent();
    if (!agent.ExtCircuitExists()) return false;
    const uceModelID_t owner = agent.area().m_nonSilmCircuitOwner;
    for (uceModelID_t exception : kOwnTonesOwners) {
        if (owner == exception) {
            SilmTraceInfo("Circuit owner %d is in the default handling exception list.", owner);
            return true;
        }
    }
    return false;
}

bool SilmAgIsStopTonesReqValidForExtCircuit(int32_t suspendCause)
{
    return tonesAgent().area().m_nonSilmCircuitOwner == SCC_model_id && suspendCause == SILM_SUSPEND_CALL;
}

int SilmAgRaiseToneMonRequestToExtOwner(int32_t type, UceDistributor* distributor, bool notifyPartner,
                                        int32_t intervalSec)
{
    cMwcInfoTonesRequest request;
    SilmAgMessageBuilder::SilmAgBuildToneMonitoringRequest(request, static_cast<eToneMonitoringType>(type),
                                                           notifyPartner, intervalSec);
    const uceModelID_t model = m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId()
                                                                 : tonesAgent().getmodelId();
    request.setDestination(static_cast<uceModelID_t>(SilmGetCallSideByModelId(model)));
    return SilmMWCIInterface::raise(request, distributor, true);
}

bool SilmAgStartTonesIfApplicable(UceDistributor* distributor, int32_t cause)
{
    SilmAgReadAndStoreToneMonitoringSettings();
    const sSilmToneMonitoringData& data = tonesAgent().area().m_toneMonitoringData;
    return SilmAgStartTonesIfApplicable(distributor, data.m_tonesActive, data.m_tonesToPartner, data.m_intervalSec,
                                        cause);
}

bool SilmAgStartTonesIfApplicable(UceDistributor* distributor, bool active, bool toPartner, int32_t intervalSec,
                                  int32_t cause)
{
    if (!active || SilmAgIsToneMonitoringStartException(cause)) return false;
    SilmTraceInfo("Checking for tones, cause=%d", cause);
    if (SilmAgOverrideDefaultToneMonitoringHandlingForExtCircuit()) {
        if (SilmAgRaiseToneMonRequestToExtOwner(SILM_TONES_START, distributor, toPartner, intervalSec) ==
            SILM_RC_SUCCESS)
            return true;
        SilmTraceError("Failed sending ToneMonitoring request to circuit owner %d",
                       tonesAgent().area().m_nonSilmCircuitOwner);
        return false;
    }
    if (!SilmAgCheckForTones(intervalSec, toPartner, false)) return false;
    const bool toMyPort = !toPartner;
    if (SilmAgApplyInitialToneForCause(cause, CSILMAG_model_id) && !SilmAgCreateInitialToneTimer(SILM_INITIAL_TONE_MS))
        SilmAgApplyTones(distributor, toMyPort);
    if (intervalSec > 0) {
        SilmAgCancelPeriodicToneTimer();
        SilmAgCreatePeriodicToneTimer(intervalSec * 1000);
    }
    return true;
}

void SilmAgStopTonesIfApplicable(UceDistributor* distributor, int32_t suspendCause)
{
    SilmAgReadAndStoreToneMonitoringSettings();
    SilmAgentSvcContext& agent = tonesAgent();
    if (agent.ExtCircuitExists() && SilmAgOverrideDefaultToneMonitoringHandlingForExtCircuit() &&
        agent.area().m_toneMonitoringData.m_tonesActive && SilmAgIsStopTonesReqValidForExtCircuit(suspendCause) &&
        SilmAgRaiseToneMonRequestToExtOwner(SILM_TONES_STOP, distributor, false, 0) != SILM_RC_SUCCESS)
        SilmTraceError("Failed sending ToneMonitoring request to circuit owner %d", agent.area().m_nonSilmCircuitOwner);
    SilmAgCancelInitialToneTimer();
    SilmAgCancelPeriodicToneTimer();
}

void SilmAgApplyTones(UceDistributor* distributor, bool toMyPort)
{
    if (toMyPort) {
        cSilmPlayInterceptToPortMediaServerReq request;
        request.populate(SILM_MONITORING_TONE, static_cast<uceModelID_t>(tonesOwnSide()), 2, false);
        SilmMediaServerInterface::raise(request, distributor);
    } else {
        cSilmPlayInterceptMediaServerReq request;
        request.populate(SILM_MONITORING_TONE, false, 0, 0);
        SilmMediaServerInterface::raise(request, distributor);
    }
}

bool SilmAgPlayToneToMyPort(int32_t* intervalSec)
{
    int32_t interval = 0;
    bool toPartner = false;
    const bool apply = SilmAgCheckForTones(interval, toPartner, true);
    if (intervalSec != nullptr) *intervalSec = interval;
    return apply ? !toPartner : true;
}

void SilmAgPlayTonesAndRestartPeriodicTimer(UceDistributor* distributor, bool toMyPort, int32_t intervalSec)
{
    SilmAgApplyTones(distributor, toMyPort);
    if (!SilmAgStartTonesIfApplicable(distributor, true, !toMyPort, intervalSec, SILM_TONE_CAUSE_PERIODIC))
        SilmAgCancelPeriodicToneTimer();
}

void SilmAgRestartToneTimers()
{
    if (SilmAgIsInitialToneTimerRunning()) {
        SilmAgCancelInitialToneTimer();
        SilmAgCreateInitialToneTimer(SILM_INITIAL_TONE_MS);
    }
    if (SilmAgIsPeriodicToneTimerRunning()) {
        SilmAgCancelPeriodicToneTimer();
        SilmAgCreatePeriodicToneTimer(SilmAgGetPeriodicTimerInterval() * 1000);
    }
}

bool SilmAgCreateInitialToneTimer(int32_t ms)
{
    SilmAgentSvcContext& agent = tonesAgent();
    return SilmStartTimer(agent.getmodelId(), EvSilmAgInitialToneTimeout, agent.area().m_initialToneTimerId, ms);
}

bool SilmAgCreatePeriodicToneTimer(int32_t ms)
{
    SilmAgentSvcContext& agent = tonesAgent();
    return SilmStartTimer(agent.getmodelId(), EvSilmAgPeriodicToneTimeout, agent.area().m_periodicToneTimerId, ms);
}

void SilmAgCancelInitialToneTimer()
{
    SilmAgentSvcContext& agent = tonesAgent();
    if (!SilmAgTimerIdSet(agent.area().m_initialToneTimerId)) return;
    if (!SilmStopTimer(agent.area().m_initialToneTimerId)) SilmTraceWarning("Failed stoppping the initial tone timer.");
    agent.clearInitialToneTimerId();
}

void SilmAgCancelPeriodicToneTimer()
{
    SilmAgentSvcContext& agent = tonesAgent();
    if (!SilmAgTimerIdSet(agent.area().m_periodicToneTimerId)) return;
    if (!SilmStopTimer(agent.area().m_periodicToneTimerId))
        SilmTraceWarning("Failed stoppping the periodic tone timer.");
    agent.clearPeriodicToneTimerId();
}

bool SilmAgIsInitialToneTimerRunning()
{
    if (!SilmAgTimerIdSet(tonesAgent().area().m_initialToneTimerId)) return false;
    SilmTraceInfo("Initial timer is running.");
    return true;
}

bool SilmAgIsPeriodicToneTimerRunning()
{
    if (!SilmAgTimerIdSet(tonesAgent().area().m_periodicToneTimerId)) return false;
    SilmTraceInfo("Periodic timer is running.");
    return true;
}
}  // namespace toneMonitoring
}  // namespace silmService
