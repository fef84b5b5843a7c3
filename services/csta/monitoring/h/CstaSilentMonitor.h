// InSilentMonitor (7) and InWhisperMonitor (11), the A side of a call a
// supervisor monitors silently or in whisper mode; SilmSuspended (10) while
// the monitoring is suspended; SilMonChangeConInfoInProgress (29) while a
// change of the monitoring waits for the service.
#pragma once

int CstaAInSilentMonitorRequest(void* event, void* distributor);
int CstaAInSilentMonitorCstaInfo(void* event, void* distributor);
int CstaAInSilentMonitorTpccResp(void* event, void* distributor);
int CstaAInSilentMonitorMWCInfoA(void* event, void* distributor);
int CstaAInWhisperMonitorRequest(void* event, void* distributor);
int CstaAInWhisperMonitorCstaInfo(void* event, void* distributor);
int CstaAInWhisperMonitorTpccResp(void* event, void* distributor);
int CstaAInWhisperMonitorMWCInfoA(void* event, void* distributor);
int CstaASilmSuspendedRequest(void* event, void* distributor);
int CstaASilmSuspendedCstaInfo(void* event, void* distributor);
int CstaASilmSuspendedTpccResp(void* event, void* distributor);

// The TPCC service's answer to an application's hold of a monitored call:
// positive (cause 2) or "resourceBusy"; the state stays. Other answers, and
// one no hold waits for, change nothing.
int CstaMonitoredTpccResp(void* event, const char* handler);

int CstaASilMonChangeConInfoInProgressRequest(void* event, void* distributor);
int CstaASilMonChangeConInfoInProgressInfo(void* event, void* distributor);
int CstaASilMonChangeConInfoInProgressMWCInfoA(void* event, void* distributor);
int CstaASilMonChangeConInfoInProgressMWCInfoB(void* event, void* distributor);
