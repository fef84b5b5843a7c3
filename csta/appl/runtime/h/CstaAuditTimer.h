// The context audit timer: at each expiry the call contexts and the call
// route contexts are audited on the work thread and the timer is armed
// again with the configured interval ("Quv/Main/ContextAuditTimer"; 0 ends
// the cycle). The primary instance runs it; a standby does not.
#pragma once

#include "VytTm.h"

#include <cstdint>

// False when the interval is 0 or the platform refused the timer.
bool CstaCreateAuditTimer(int32_t durationMs);
// False when no audit timer runs.
bool CstaCancelAuditTimer();
bool CstaAuditTimerRunning();
// The expiry of an audit timer; one that comes while the recorded timer
// still runs is stale.
void CstaHandleAuditTimerExpiry(const VytTmTimerId& expired);
// The recorded audit timer (zero when none).
const VytTmTimerId& CstaAuditTimerId();
// Runs the audits and arms the next timer.
void CstaHandleAuditTimeout();
