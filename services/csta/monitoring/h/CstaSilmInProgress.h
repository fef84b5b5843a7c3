// SilmInProgress (44) of both sides: the silent-monitoring service's
// reports while a monitoring of the call is being set up, and the A side's
// release of the A-B call in the monitoring states.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceBaseMsg.h"
#include "UceCsta.h"

// The silent-monitoring report within a CSTA information (kind 6), at the
// offsets the service writes them.
constexpr size_t kSilmInfoType = 8;            // eSilMonInfoType
constexpr size_t kSilmInfoCause = 12;          // eSilMonCauseType
constexpr size_t kSilmInfoResult = 16;         // validation: 1 passed; change: 2 failed
constexpr size_t kSilmInfoMonitoringType = 24;  // eMonitoringType after a change
constexpr size_t kSilmInfoReportedCallId = 28;
constexpr size_t kSilmInfoMonitoringContext = 48;
constexpr size_t kSilmInfoReportingDevice = 108;  // 1: the side's own party is monitored
constexpr size_t kSilmInfoAssociatedDevice = 112;
constexpr size_t kSilmInfoDns = 324;
constexpr size_t kSilmInfoDisplay = 356;

int CstaASilmInProgressCstaInfo(void* event, void* distributor);
int CstaBSilmInProgressCstaInfo(void* event, void* distributor);
int CstaASilmInProgressMWCInfoA(void* event, void* distributor);
int CstaBSilmInProgressMWCInfoB(void* event, void* distributor);
int CstaASilmInProgressCMSInfo(void* event, void* distributor);
int CstaBSilmInProgressCMSInfo(void* event, void* distributor);
// The release of the A-B call reaching the A side in a monitoring state:
// Releasing when the call holds the buffered RELEASE, else no change.
int CstaASilmHandleReleaseB(void* event, void* distributor);

// The SilmInProgress reading of one CSTA information of either side.
int CstaSilmInProgressInfo(const sCstaInfoData& info, void* distributor, const char* handler);
