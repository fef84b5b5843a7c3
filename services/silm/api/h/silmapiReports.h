// What the API monitoring models report to the CTI side: the call in and out
// of the monitoring conference, hold, retrieve and the release of a party,
// as CSTA information (event 32 for the CSTA side models 119 and 120, or the
// call-management model 231). A report in conference sets the call
// context's in-monitoring-conference mark; out of conference or released
// clears it.
#pragma once

#include <cstdint>

#include "SilmDefs.h"

class UceDistributor;

namespace silmService
{
// Reporting device.
constexpr int32_t SILM_API_DN_SUPERVISOR = 0;
constexpr int32_t SILM_API_DN_MONITORED = 1;
constexpr int32_t SILM_API_DN_OTHER = 2;
// Monitoring type of an API-driven conference.
constexpr int32_t SILM_API_MONITORING_TYPE = 4;

// The CSTA call id of this call (context type 55), or context type 0 (traced).
sCommonContextId SilmApiReportedCallId();

// ---- the leg (this call is the monitored one) ----
void SilmApiABNotifyInConference(UceDistributor* distributor);
void SilmApiABNotifyOutOfConference(UceDistributor* distributor);
void SilmApiABNotifyOutOfConference(int side, UceDistributor* distributor);
void SilmApiABNotifyHold(int side, UceDistributor* distributor);
void SilmApiABNotifyRetrieve(int side, UceDistributor* distributor);
int SilmApiABNotifyReleaseAck(int32_t kind, bool flag, UceDistributor* distributor);
// ---- the conference model (the supervisor's call) ----
void SilmApiCNotifyInConference(UceDistributor* distributor);
void SilmApiCNotifyOutOfConference(UceDistributor* distributor);
void SilmApiCNotifyHold(UceDistributor* distributor);
void SilmApiCNotifyRetrieve(UceDistributor* distributor);
void SilmApiCNotifyReleaseAck(UceDistributor* distributor);
// ---- the merge-partner leg ----
void SilmApiABMergePartnerNotifyInConference(UceDistributor* distributor);
void SilmApiABMergePartnerNotifyOutOfConference(UceDistributor* distributor);
void SilmApiABMergePartnerNotifyHold(UceDistributor* distributor);
void SilmApiABMergePartnerNotifyRetrieve(UceDistributor* distributor);
void SilmApiABMergePartnerNotifyReleaseAck(UceDistributor* distributor);
}  // namespace silmService
