// The reservation audit of bwguard: two threads, one releasing reservations
// inactive longer than "Quv/Irm/InactivityThreshold" minutes, one releasing
// those of calls still alerting after "Quv/Irm/InactivityAlertingThreshold"
// minutes. Neither touches a reservation: each sends release requests of at
// most 22 ids to the manager itself, 5 seconds apart, and the handler thread
// works them in turn.
#pragma once

#include "RmRequests.h"

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace IRMI
{
constexpr int IRM_AUDIT_IDS_PER_REQUEST = 22;
constexpr int IRM_AUDIT_PAUSE_SECONDS = 5;
// Marks of the audit's release requests (source id, model id): the ids are
// reservations whose call context is gone; the request asks to clean what
// such calls left (a single id 0).
constexpr uint64_t IRM_AUDIT_SOURCE_ID = 1000;
constexpr int32_t IRM_AUDIT_GONE_CALLS_MODEL_ID = 500;
constexpr int32_t IRM_AUDIT_CLEAN_ALL_MODEL_ID = 499;

class cIrmCleanup
{
public:
    // Sends one release request: 0 when sent. Tests replace it.
    using tSend = std::function<int(const cReleaseResourceRequest&)>;
    // The pause between two requests of a pass; false when the thread is to
    // stop. Tests replace it.
    using tPause = std::function<bool(cIrmCleanup&)>;

    cIrmCleanup();
    ~cIrmCleanup();
    cIrmCleanup(const cIrmCleanup&) = delete;
    cIrmCleanup& operator=(const cIrmCleanup&) = delete;

    bool setAuditInterval(int seconds);
    bool setInactivityInterval(int seconds);
    int getAuditInterval() const;
    int getInactivityInterval() const;
    void setAlertingStatus(bool alerting) { m_alerting = alerting; }
    bool getAlertingStatus() const { return m_alerting; }
    // The mode of the look-up of reservations whose call context is gone:
    // 0 off; 1 or more: in every fourth pass that finds nothing else; 3 or
    // more: the clean-all request too.
    void setModeOfAuditExpiredResvVytCtxs(int mode) { m_mode = mode; }
    int getModeOfAuditExpiredResvVytCtxs() const { return m_mode; }
    // Set once a pass found reservations of gone calls, until a pass runs
    // with mode 0.
    void setAuditExpiredVytCtxResvData(bool found) { m_goneFound = found; }
    bool getAuditExpiredVytCtxResvData() const { return m_goneFound; }
    // The pass counter, 0 to 3: + 1, 3 wrapping to 0.
    void setAuditExpiredVytCtxs() { m_passes = (m_passes + 1) % 4; }
    void resetAuditExpiredVytCtxs() { m_passes = 0; }
    int getAuditExpiredVytCtxs() const { return m_passes; }

    // Starts the thread: 0 when started.
    int startThread();
    // Clears the run flag and wakes the thread (its mutex taken here), then
    // joins it.
    int stopAndJoin();  // the join's result, 0 when no thread ran
    // Wakes the thread so that it waits again with the current interval.
    void wake();
    bool getThreadStatus() const { return m_run; }

    // One audit pass: the release requests it sent.
    int cleanupRoutine();
    void setSender(tSend send) { m_send = std::move(send); }
    void setPause(tPause pause) { m_pause = std::move(pause); }
    // The length of the pause between two requests of a pass
    // (IRM_AUDIT_PAUSE_SECONDS); tests shorten it.
    void setPauseSeconds(int seconds) { m_pauseSeconds = seconds; }

private:
    static void* entry(void* self);
    void start();
    bool pauseBetweenRequests();

    pthread_t m_thread{};
    bool m_started = false;
    int m_auditInterval = 0;
    int m_inactivityInterval = 0;
    bool m_alerting = false;
    bool m_run = false;
    int m_mode = 0;
    bool m_goneFound = false;
    int m_passes = 0;
    int m_pauseSeconds = IRM_AUDIT_PAUSE_SECONDS;
    mutable pthread_mutex_t m_lock = PTHREAD_MUTEX_INITIALIZER;
    mutable pthread_mutex_t m_intervalLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_wake = PTHREAD_COND_INITIALIZER;
    tSend m_send;
    tPause m_pause;
};
} // namespace IRMI
