// The security and monitoring status of a monitored call: the call shows as
// insecure when it was insecure itself or a supervisor listens from an
// insecure device; the call's sides, a merged partner and the supervisors
// are told when that changes. Whether each side is monitored is kept per
// side, marked in the call (status indications 2 bit 0x20000000000000 while
// either side is) and told to the partner agent leg.
#pragma once

#include <cstdint>

#include "SilmDefs.h"

class UceDistributor;

namespace silmService
{
constexpr uint64_t SILM_AG_CALL_MONITORED_BIT = 0x20000000000000ULL;

// 1 secure, 2 insecure; refreshed: the own side's counter read from the store.
int32_t SilmAgGetSupervisorSecurityStatus(bool refresh);
// The side's insecure-supervisor counter (197 A, 198 B): set to 1, to 0, reset.
void SilmAgIncrementInsecureSupervisorsForModelCounter(uceModelID_t model);
void SilmAgDecrementInsecureSupervisorsForModelCounter(uceModelID_t model);
void SilmAgResetInsecureSupervisorsForModelCounter(uceModelID_t model);
// Nothing is sent when the call's status stays.
void silmAgCheckSecurityStatusAndNotify(UceDistributor* distributor, bool refresh, bool notifySides);
void SilmAgCheckSecurityAndNotifyWhenResumingMonitors(UceDistributor* distributor);
int SilmAgSecStatusUpdateMonitors(int32_t status);
int SilmAgSecStatusUpdateMergeContext(int32_t status);
void SilmAgUpdateCtxMonitoringStatus(bool monitored, UceDistributor* distributor);
// 2 when nothing was sent (no merged side, no partner leg).
int SilmAgNotifyPartnerMonitorStatusChange(bool monitored, UceDistributor* distributor);
int SilmAgCheckAndUpdateMergedPartnerMonitoringStatus(UceDistributor* distributor, bool keepSilentWhenUnmonitored);
}  // namespace silmService
