// Monitoring tones of a monitored agent: an initial tone 300 ms after
// monitoring starts, then one every interval of the agent's service data.
// This leg plays them to its own party or to the partner agent of the call
// (of two monitored agents with tones only one plays: the shorter positive
// interval, on a tie the higher number); an external circuit's owner (the
// large-conference service, model 186) plays them itself when asked.
// Timers raise the session's tone events (118 initial, 119 periodic).
#pragma once

#include <cstdint>

#include "SilmDefs.h"

class UceDistributor;

namespace silmService
{
enum eSilmToneStartCause : int32_t
{
    SILM_TONE_CAUSE_CIRCUIT = 0,           // the circuit was created or a restart completed
    SILM_TONE_CAUSE_RESUME = 1,            // suspended monitoring resumed
    SILM_TONE_CAUSE_PERIODIC = 2,          // a periodic replay, or a resume after hold
    SILM_TONE_CAUSE_FIRST_SUPERVISOR = 3,
    SILM_TONE_CAUSE_NEXT_SUPERVISOR = 4,
};
constexpr int32_t SILM_INITIAL_TONE_MS = 300;
constexpr uint32_t SILM_MONITORING_TONE = 610;

namespace toneMonitoring
{
// True when tones were started or handed to the circuit's owner.
bool SilmAgStartTonesIfApplicable(UceDistributor* distributor, int32_t cause);
bool SilmAgStartTonesIfApplicable(UceDistributor* distributor, bool active, bool toPartner, int32_t intervalSec,
                                  int32_t cause);
// Both timers cancelled in every case.
void SilmAgStopTonesIfApplicable(UceDistributor* distributor, int32_t suspendCause);
// True when this leg plays tones (interval and partner flag out).
bool SilmAgCheckForTones(int32_t& intervalSec, bool& toPartner, bool readSettings);
void SilmAgApplyTones(UceDistributor* distributor, bool toMyPort);
bool SilmAgPlayToneToMyPort(int32_t* intervalSec = nullptr);
void SilmAgPlayTonesAndRestartPeriodicTimer(UceDistributor* distributor, bool toMyPort, int32_t intervalSec);
void SilmAgRestartToneTimers();
bool SilmAgCreateInitialToneTimer(int32_t ms);
bool SilmAgCreatePeriodicToneTimer(int32_t ms);
void SilmAgCancelInitialToneTimer();
void SilmAgCancelPeriodicToneTimer();
bool SilmAgIsInitialToneTimerRunning();
bool SilmAgIsPeriodicToneTimerRunning();
bool SilmAgPeriodicTonesEnabled(bool& toPartner, int32_t& intervalSec);
bool SilmAgPartnerTonesEnabled(bool& toPartner, int32_t& intervalSec);
int32_t SilmAgGetPeriodicTimerInterval();
void SilmAgReadAndStoreToneMonitoringSettings();
bool SilmAgProvideTonesToPartnerAgent(int32_t ownIntervalSec, int32_t partnerIntervalSec);
bool SilmAgApplyInitialToneForCause(int32_t cause, uceModelID_t model);
bool SilmAgToneCauseArrayContains(int32_t cause, const int32_t* list, int count);
bool SilmAgIsToneMonitoringStartException(int32_t cause);
bool SilmAgOverrideDefaultToneMonitoringHandlingForExtCircuit();
bool SilmAgIsStopTonesReqValidForExtCircuit(int32_t suspendCause);
int SilmAgRaiseToneMonRequestToExtOwner(int32_t type, UceDistributor* distributor, bool notifyPartner,
                                        int32_t intervalSec);
}  // namespace toneMonitoring
}  // namespace silmService
