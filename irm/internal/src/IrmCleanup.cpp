// The reservation audit (IrmCleanup.h).
#include "IrmCleanup.h"
#include "IrmPlatform.h"

#include "OpTime.h"
#include "RdalCac.h"

#include <cerrno>
#include <ctime>

namespace IRMI
{
namespace
{
class cLock
{
public:
    explicit cLock(pthread_mutex_t& m) : m_m(m) { pthread_mutex_lock(&m_m); }
    ~cLock() { pthread_mutex_unlock(&m_m); }
    cLock(const cLock&) = delete;
    cLock& operator=(const cLock&) = delete;

private:
    pthread_mutex_t& m_m;
};

// Waits on the condition (its mutex held) at most seconds: 0 when woken.
int waitForCondition(pthread_cond_t* cond, pthread_mutex_t* mutex, int seconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    return pthread_cond_timedwait(cond, mutex, &deadline);
}
} // namespace

cIrmCleanup::cIrmCleanup()
    : m_send([](const cReleaseResourceRequest& q) { return RM::SendRmRequest(eRmTargetBandwidthManager, eRmReleaseRequest, &q); }),
      m_pause([](cIrmCleanup& self) { return self.pauseBetweenRequests(); })
{
    // A new object's intervals, as each setter traces them.
    IrmPlatform::trace(AUC_LOW, "cIrmCleanup::setAuditInterval(): %d: ", 0);
    IrmPlatform::trace(AUC_LOW, "cIrmCleanup::setInactivityInterval(): %d: ", 0);
    IrmPlatform::trace(AUC_LOW, "cIrmCleanup::setAuditAlerting(): %d: ", 0);
    IrmPlatform::trace(AUC_LOW, "cIrmCleanup::setInactivityAlerting(): %d: ", 0);
}

cIrmCleanup::~cIrmCleanup() { stopAndJoin(); }

bool cIrmCleanup::setAuditInterval(int seconds)
{
    cLock hold(m_intervalLock);
    m_auditInterval = seconds;
    IrmPlatform::trace(AUC_LOW, m_alerting ? "cIrmCleanup::setAuditAlerting(): %d: " : "cIrmCleanup::setAuditInterval(): %d: ",
                       seconds);
    return true;
}

bool cIrmCleanup::setInactivityInterval(int seconds)
{
    cLock hold(m_intervalLock);
    m_inactivityInterval = seconds;
    IrmPlatform::trace(AUC_LOW,
                       m_alerting ? "cIrmCleanup::setInactivityAlerting(): %d: " : "cIrmCleanup::setInactivityInterval(): %d: ",
                       seconds);
    return true;
}

int cIrmCleanup::getAuditInterval() const
{
    cLock hold(m_intervalLock);
    return m_auditInterval;
}

int cIrmCleanup::getInactivityInterval() const
{
    cLock hold(m_intervalLock);
    return m_inactivityInterval;
}

void* cIrmCleanup::entry(void* self)
{
    static_cast<cIrmCleanup*>(self)->start();
    return nullptr;
}

int cIrmCleanup::startThread()
{
    {
        cLock hold(m_lock);
        m_run = true;
    }
    const int rc = pthread_create(&m_thread, nullptr, entry, this);
    m_started = rc == 0;
    IrmPlatform::trace(AUC_LOW, rc == 0 ? "cIrmCleanup::startThread(): started %s cleanup thread"
                                        : "cIrmCleanup::startThread(): ERROR: Couldn't start %s cleanup thread!",
                       m_alerting ? "alerting inactivity" : "inactivity");
    return rc;
}

int cIrmCleanup::stopAndJoin()
{
    {
        cLock hold(m_lock);
        if (m_run)
            IrmPlatform::trace(AUC_LOW, m_alerting ? "cIrmCleanup::stopThread(): Stopping inactivity alerting audit thread"
                                                   : "cIrmCleanup::stopThread(): Stopping inactivity audit thread");
        m_run = false;
        pthread_cond_broadcast(&m_wake);
    }
    int rc = 0;
    if (m_started)
    {
        rc = pthread_join(m_thread, nullptr);
        m_started = false;
    }
    return rc;
}

void cIrmCleanup::wake()
{
    cLock hold(m_lock);
    pthread_cond_broadcast(&m_wake);
}

bool cIrmCleanup::pauseBetweenRequests()
{
    // The pause is a wait a stop cuts short (the pass holds the mutex). A
    // wake-up that leaves the run flag set (new thresholds) waits on until
    // the pause is over: the requests of a pass go out a whole pause apart.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += m_pauseSeconds;
    while (m_run)
        if (pthread_cond_timedwait(&m_wake, &m_lock, &deadline) != 0)
            break;
    return m_run;
}

void cIrmCleanup::start()
{
    IrmPlatform::trace(AUC_LOW, "cIrmCleanup::start(): Cleanup of reservations enabled");
    cLock hold(m_lock);
    while (m_run)
    {
        const int rc = waitForCondition(&m_wake, &m_lock, getAuditInterval());
        // Woken: stop, or wait again with the interval as it is now.
        if (rc == 0 || !m_run)
            continue;
        cleanupRoutine();
    }
    IrmPlatform::trace(AUC_LOW, m_alerting ? "cIrmCleanup::start(): Alerting Cleanup thread terminated"
                                           : "cIrmCleanup::start(): Cleanup thread terminated");
}

int cIrmCleanup::cleanupRoutine()
{
    const uint32_t now = wibTime();
    const uint32_t before = now - static_cast<uint32_t>(getInactivityInterval());
    const int mode = m_mode;
    std::vector<int64_t> ids;
    bool mark = false;
    bool cleanAll = false;
    if (m_alerting)
        RDAL::RdalPolicyDataModifier::getAlertingReservations(before, ids);
    else
    {
        RDAL::RdalPolicyDataModifier::getExpiredReservations(before, ids, false, false);
        if (mode > 0)
        {
            // Every fourth pass that finds nothing expired also looks for
            // reservations whose call context is gone.
            setAuditExpiredVytCtxs();
            if (m_passes == 2 && ids.empty())
            {
                RDAL::RdalPolicyDataModifier::getExpiredReservations(before, ids, false, false);
                if (ids.empty())
                {
                    RDAL::RdalPolicyDataModifier::getExpiredReservations(before, ids, true, false);
                    if (!ids.empty())
                    {
                        resetAuditExpiredVytCtxs();
                        m_goneFound = true;
                        mark = true;
                    }
                }
            }
        }
        else
        {
            resetAuditExpiredVytCtxs();
            m_goneFound = false;
        }
        // Once gone calls were found, the pass in which the counter wraps
        // asks for the clean-up of what such calls left, in place of its ids.
        if (mode > 2 && m_goneFound && !mark && m_passes == 0)
        {
            ids.assign(1, 0);
            cleanAll = true;
        }
    }
    int sent = 0;
    std::size_t at = 0;
    while (at < ids.size())
    {
        cReleaseResourceRequest q;
        // Only the first request of a pass carries the marks.
        if (at == 0 && (cleanAll || mark))
        {
            q.m_sourceId = rmIdOf(IRM_AUDIT_SOURCE_ID);
            q.m_modelId = cleanAll ? IRM_AUDIT_CLEAN_ALL_MODEL_ID : IRM_AUDIT_GONE_CALLS_MODEL_ID;
        }
        for (int n = 0; n < IRM_AUDIT_IDS_PER_REQUEST && at < ids.size(); ++n)
            q.addReservationId(rmIdOf(static_cast<uint64_t>(ids[at++])));
        if (m_send(q) != 0)
        {
            IrmPlatform::trace(AUC_LOW, "cIrmCleanup::cleanupRoutine(): Cleanup of reservations failed");
            break;
        }
        ++sent;
        if (!m_pause(*this))
            break;
        if (at == ids.size())
            IrmPlatform::trace(AUC_LOW, "cIrmCleanup::cleanupRoutine(): Cleanup of reservations successful");
    }
    return sent;
}
} // namespace IRMI
