// The CDR client: one row per record sent, in the node's CDR database.
#include "UscCDRClient.h"

#include "DalDb.h"
#include "DalStmt.h"
#include "VytCfg.h"
#include "VytPaths.h"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>


void UscHalfCallRlsCDR::setContextRef(const unsigned char* ref16)
{
    if (ref16 != nullptr)
        std::memcpy(m_contextRef, ref16, sizeof(m_contextRef));
}

bool UscHalfCallRlsCDR::setReleaseTimeNow()
{
    struct timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0)
        return false;
    m_releaseTime.tv_sec = static_cast<int32_t>(tv.tv_sec);
    m_releaseTime.tv_usec = static_cast<int32_t>(tv.tv_usec);
    return true;
}

std::string UscCDRClient::dbPath()
{
    const char* env = std::getenv("CDR_DB_FILE");
    if (env != nullptr && *env != '\0')
        return env;
    return vyt::nodeDir() + "/data/cdr.db";
}

UscCDRClient::~UscCDRClient()
{
    terminate();
}

bool UscCDRClient::initialize(bool /*threaded*/)
{
    terminate();
    m_path = dbPath();
    std::int32_t records = 0;
    std::int32_t hours = 0;
    VytCfgGetParamValue("Quv/Cdr/KeepRecords", &records, static_cast<std::int32_t>(DEFAULT_KEEP_RECORDS));
    VytCfgGetParamValue("Quv/Cdr/KeepHours", &hours, 0);
    setRetention(records, static_cast<std::int64_t>(hours) * 3600);
    std::int32_t commitMs = DEFAULT_COMMIT_MS;
    VytCfgGetParamValue("Quv/Cdr/CommitMs", &commitMs, DEFAULT_COMMIT_MS);
    setCommitDelay(commitMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopping = false;
    m_started = false;
    m_opened = false;
    m_exited = false;
    // The writer takes no signal: the process's handlers run on its own
    // threads, whose waits they are meant to interrupt.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    m_writer = std::thread([this] { writerLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    m_done.wait(lock, [this] { return m_started; });
    m_initialized = m_opened;
    lock.unlock();
    if (!m_initialized && m_writer.joinable())
        m_writer.join();
    return m_initialized;
}

void UscCDRClient::terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_initialized = false;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

void UscCDRClient::setRetention(std::int64_t records, std::int64_t seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepRecords = records < 0 ? 0 : records;
    m_keepSeconds = seconds < 0 ? 0 : seconds;
    ++m_retentionSet;
}

void UscCDRClient::setBatch(int records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batchRecords = records < 1 ? 1 : records;
    if (dbPath() == DAL::dalDbPath())
        m_batchRecords = 1;
    // A batch is queued without the queue growing (the writer gives its
    // burst's room the same size).
    m_queue.reserve(static_cast<std::size_t>(m_batchRecords));
}

void UscCDRClient::setCommitDelay(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int bounded = std::clamp(ms, 0, MAX_COMMIT_MS);
    m_commitDelayNs = static_cast<std::int64_t>(bounded) * 1000000;
}

void UscCDRClient::setClock(tClock clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = clock;
}

void UscCDRClient::clockMoved()
{
    // Under the lock: a writer about to wait sees the new time first.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_all();
}

void UscCDRClient::setQueueLimit(std::size_t records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queueLimit = records < 1 ? 1 : records;
}

bool UscCDRClient::hasUncommitted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uncommitted > 0;
}

bool UscCDRClient::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t target = m_handed;
    // The burst waiting for the commit delay is due now.
    ++m_flushing;
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_finished >= target || m_exited || !m_started; });
    --m_flushing;
    // The writer may have given a record up before this call began: what
    // counts is the trouble since the last report, not since this call.
    const std::uint64_t trouble = m_failed.load() + m_lost.load();
    const bool clean = trouble == m_troubleReported;
    m_troubleReported = trouble;
    return m_finished >= target && clean;
}

bool UscCDRClient::mayQueue()
{
    if (!m_initialized)
        return false;
    if (m_uncommitted >= m_queueLimit)
    {
        m_dropped.fetch_add(1);
        return false;
    }
    // The commit delay of a burst runs from its first record.
    if (m_queue.empty())
        m_queuedSince = now();
    return true;
}

bool UscCDRClient::queued()
{
    ++m_uncommitted;
    ++m_handed;
    // The writer is woken by the first record after it fell idle and by the
    // one that fills a batch; the records between join its burst without a
    // wake-up of their own.
    const bool wake = m_writerIdle || m_queue.size() == static_cast<std::size_t>(m_batchRecords);
    m_writerIdle = false;
    return wake;
}

void UscCDRClient::wakeWriter()
{
    m_wakes.fetch_add(1);
    m_wake.notify_one();
}

template <typename... T>
bool UscCDRClient::hand(const T&... parts)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!mayQueue())
            return false;
        // Built in place: the record is copied once, and the queue's room,
        // kept from burst to burst, is not allocated again.
        m_queue.emplace_back(parts...);
        wake = queued();
    }
    if (wake)
        wakeWriter();
    return true;
}

namespace
{
std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}
} // namespace

bool UscCDRClient::sendCDR(const UscCDR& cdr) { return hand("final", nowSeconds(), cdr, nullptr); }

bool UscCDRClient::sendCDR(const UscCDR& cdr, const std::vector<UscCallForwardCdr>& cfList)
{
    return hand("final", nowSeconds(), cdr, &cfList);
}

bool UscCDRClient::sendIntermediateCDR(const UscCDR& cdr) { return hand("intermediate", nowSeconds(), cdr, nullptr); }

bool UscCDRClient::sendIntermediateCDR(const UscCDR& cdr, const std::vector<UscCallForwardCdr>& cfList)
{
    return hand("intermediate", nowSeconds(), cdr, &cfList);
}

bool UscCDRClient::sendLongDurationCDR(const UscCDR& cdr) { return hand("long", nowSeconds(), cdr, nullptr); }

bool UscCDRClient::sendHalfCallRlsCDR(const UscHalfCallRlsCDR& rec) { return hand(nowSeconds(), rec); }

bool UscCDRClient::sendQosCDR(const UscCDR& cdr, const char* report, bool fromMediaServer)
{
    if (report == nullptr || report[0] == '\0')
        return false;
    return hand(nowSeconds(), cdr, report, fromMediaServer);
}
