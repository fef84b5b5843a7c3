// cSipStatistics: the counter table, opening and closing the platform
// counters, and one increment (process count, platform counter, endpoint).
#include "sipStatistics.h"

#include "OmmApi.h"
#include "OpLog.h"
#include "VytTypes.h"
#include "sipCmnTraceAt.h"

#include <cstring>

namespace
{
const char* const SRC = "sipStatistics";

// Activation period of the platform counters, in seconds.
constexpr int32_t STA_PERIOD_SEC = 300;

// Operator-log entries of the statistics: facility 29, severity 3, event 0.
#define STATS_REPORT(fmt, ...)                                                    \
    do                                                                            \
    {                                                                             \
        OpLogReport(SRC, __LINE__, 29, 3, 0, fmt, ##__VA_ARGS__);                 \
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, fmt, ##__VA_ARGS__);               \
    } while (0)
} // namespace

cSipStatistics sipStatistics;

namespace
{
struct sCounterDef
{
    int32_t m_type;
    const char* m_name;
};

// The definitions table: the platform counter of every type.
constexpr sCounterDef s_counterDefs[cSipStatistics::numMaxCounters] = {
    {0, "QuvSMNumSipRegisterRcvd"},
    {1, "QuvSMNumSipInviteRcvd"},
    {2, "QuvSMNumSipTryingRcvd"},
    {3, "QuvSMNumSipRingingRcvd"},
    {4, "QuvSMNumSip200OKForInfoRcvd"},
    {5, "QuvSMNumSipInfoRcvd"},
    {6, "QuvSMNumSipReferRcvd"},
    {7, "QuvSMNumSip200OKForSubsRcvd"},
    {8, "QuvSMNumSipSubscribeRcvd"},
    {9, "QuvSMNumSip200OKForNotifyRcvd"},
    {10, "QuvSMNumSipNotifyRcvd"},
    {11, "QuvSMNumSipAcceptedRcvd"},
    {12, "QuvSMNumSipMultipleChoicesRcvd"},
    {13, "QuvSMNumSip4xx6xxForReferRcvd"},
    {14, "QuvSMNumSip4xx6xxForNotifyRcvd"},
    {15, "QuvSMNumSip4xx6xxForSubsRcvd"},
    {16, "QuvSMNumSip200OKForInviteRcvd"},
    {17, "QuvSMNumSipAckForInviteRcvd"},
    {18, "QuvSMNumSipAckForErrorRcvd"},
    {19, "QuvSMNumSipAckForCancelRcvd"},
    {20, "QuvSMNumSipByeRcvd"},
    {21, "QuvSMNumSip200OKForByeRcvd"},
    {22, "QuvSMNumSipCancelRcvd"},
    {23, "QuvSMNumSip200OKForCancelRcvd"},
    {24, "QuvSMNumSipErrorRcvd"},
    {25, "QuvSMNumSip487Rcvd"},
    {26, "QuvSMNumSip301Rcvd"},
    {27, "QuvSMNumSip302Rcvd"},
    {28, "QuvSMNumSipPrackRcvd"},
    {29, "QuvSMNumSip200ForPrackRcvd"},
    {30, "QuvSMNumSipUpdateRcvd"},
    {31, "QuvSMNumSip200ForUpdateRcvd"},
    {32, "QuvSMNumSipSessionProgressRcvd"},
    {33, "QuvSMNumSipOther1xxRcvd"},
    {34, "QuvSMNumSipOther2xxRcvd"},
    {35, "QuvSMNumSipOther3xxRcvd"},
    {36, "QuvSMNumSipOther4xxRcvd"},
    {37, "QuvSMNumSipOther5xxRcvd"},
    {38, "QuvSMNumSipOther6xxRcvd"},
    {39, "QuvSMNumSipUnsupportedMethod"},
    {40, "QuvSMNumSip200OKForRegisterSent"},
    {41, "QuvSMNumSipInviteSent"},
    {42, "QuvSMNumSipTryingSent"},
    {43, "QuvSMNumSipRingingSent"},
    {44, "QuvSMNumSip200OKForInfoSent"},
    {45, "QuvSMNumSipInfoSent"},
    {46, "QuvSMNumSipReferSent"},
    {47, "QuvSMNumSip200OKForSubsSent"},
    {48, "QuvSMNumSipSubscribeSent"},
    {49, "QuvSMNumSip200OKForNotifySent"},
    {50, "QuvSMNumSipNotifySent"},
    {51, "QuvSMNumSipAcceptedSent"},
    {52, "QuvSMNumSip4xx6xxForReferSent"},
    {53, "QuvSMNumSip4xx6xxForNotifySent"},
    {54, "QuvSMNumSip4xx6xxForSubsSent"},
    {55, "QuvSMNumSip200OKForInviteSent"},
    {56, "QuvSMNumSipAckForInviteSent"},
    {57, "QuvSMNumSipAckForErrorSent"},
    {58, "QuvSMNumSipAckForCancelSent"},
    {59, "QuvSMNumSipAckFor3xxSent"},
    {60, "QuvSMNumSipByeSent"},
    {61, "QuvSMNumSip200OKForByeSent"},
    {62, "QuvSMNumSipCancelSent"},
    {63, "QuvSMNumSip200OKForCancelSent"},
    {64, "QuvSMNumSipErrorSent"},
    {65, "QuvSMNumSip487Sent"},
    {66, "QuvSMNumSipPrackSent"},
    {67, "QuvSMNumSip200ForPrackSent"},
    {68, "QuvSMNumSipUpdateSent"},
    {69, "QuvSMNumSip200ForUpdateSent"},
    {70, "QuvSMNumSipSessionProgressSent"},
    {71, "QuvSMNumSipOther1xxSent"},
    {72, "QuvSMNumSipOther2xxSent"},
    {73, "QuvSMNumSipOther3xxSent"},
    {74, "QuvSMNumSipOther4xxSent"},
    {75, "QuvSMNumSipOther5xxSent"},
    {76, "QuvSMNumSipOther6xxSent"},
};

// Entry i must be counter i: the counters are addressed by index.
consteval bool defsInIndexOrder()
{
    for (int i = 0; i < cSipStatistics::numMaxCounters; ++i)
        if (s_counterDefs[i].m_type != i || s_counterDefs[i].m_name == nullptr)
            return false;
    return true;
}
static_assert(defsInIndexOrder());
static_assert(cSipStatistics::numUnsupportedMethod == 39 && cSipStatistics::num200ForRegSent == 40 &&
              cSipStatistics::numAckFor3xxSent == 59 && cSipStatistics::numOther6xxSent == 76 &&
              cSipStatistics::numMaxCounters == 77);
} // namespace

const char* cSipStatistics::counterName(int type)
{
    return (type >= 0 && type < numMaxCounters) ? s_counterDefs[type].m_name : "";
}

cSipStatistics::cSipStatistics()
{
    std::memset(m_counters, 0, sizeof(m_counters));
    const int rc = pthread_mutex_init(&m_mutex, nullptr);
    m_mutexOk = rc == 0;
    if (!m_mutexOk)
        STATS_REPORT("SIPSTATS: Failed to init mutex, status=%d", rc);
    define_counter_defs();
}

cSipStatistics::~cSipStatistics()
{
    if (m_mutexOk)
        pthread_mutex_destroy(&m_mutex);
}

void cSipStatistics::define_counter_defs()
{
    if (!m_mutexOk || pthread_mutex_lock(&m_mutex) != 0)
    {
        STATS_REPORT("SIPSTATS: Statistics are not initialized - mutex lock failed");
        return;
    }
    for (int i = 0; i < numMaxCounters; ++i)
    {
        m_counters[i].m_type = s_counterDefs[i].m_type;
        m_counters[i].m_name = s_counterDefs[i].m_name;
        m_counters[i].m_count = 0;
    }
    pthread_mutex_unlock(&m_mutex);
}

void cSipStatistics::init()
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSipStatistics::init");
    for (sCounter& c : m_counters)
    {
        if (VytStaActivateCounter(c.m_name, STA_PERIOD_SEC) == VytSuccess)
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "SIPSTATS: Activating counter %s", c.m_name);
        }
        else if (VytErrno != VYT_EACTIVE)
        {
            // A counter active already (left by an earlier run) counts as activated.
            STATS_REPORT("SIPSTATS: Failed to Activate %s counter, VytErrno=%d", c.m_name, VytErrno);
        }
        if (VytStaOpenCounter(c.m_name, &c.m_handle) != VytSuccess)
            STATS_REPORT("SIPSTATS: Failed to open %s, counter, VytErrno=%d", c.m_name, VytErrno);
    }
    m_stopped.store(false, std::memory_order_relaxed);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSipStatistics::init");
}

void cSipStatistics::stop()
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSipStatistics::stop");
    m_stopped.store(true, std::memory_order_relaxed);
    for (sCounter& c : m_counters)
    {
        if (VytStaCloseCounter(&c.m_handle) != VytSuccess)
            STATS_REPORT("SIPSTATS: Failed to close %s, counter, VytErrno=%d", c.m_name, VytErrno);
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSipStatistics::stop");
}

void cSipStatistics::incrementCounter(CounterType type, unsigned endpointId)
{
    if (m_stopped.load(std::memory_order_relaxed))
        return;
    if (type < 0 || type >= numMaxCounters)
        return;
    sCounter& c = m_counters[type];
    if (!m_mutexOk || pthread_mutex_lock(&m_mutex) != 0)
    {
        STATS_REPORT("SIPSTATS: Statistics are not generated for this msg - mutex lock failed");
    }
    else
    {
        ++c.m_count;
        if (VytStaIncrementCounter(&c.m_handle, 1) == VytFailure)
            STATS_REPORT("SIPSTATS: Failed to increment counter of type =%d, VytErrno=%d", static_cast<int>(type),
                         VytErrno);
        pthread_mutex_unlock(&m_mutex);
    }
    if (endpointId != 0 && OMM::OMMAPI::ommIncSipEpCounter(endpointId, type, 1) != 0)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "OMMSIPSTATS: Failed to increment  counter %s for EndPointId %d",
                        c.m_name, static_cast<int>(endpointId));
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "OMMSIPSTATS: Incremented  counter %s for EndPointId %d", c.m_name,
                    static_cast<int>(endpointId));
}

void cSipStatistics::initCounterValues()
{
    if (!m_mutexOk || pthread_mutex_lock(&m_mutex) != 0)
        return;
    for (sCounter& c : m_counters)
        c.m_count = 0;
    pthread_mutex_unlock(&m_mutex);
}

void cSipStatistics::resetCounterValues() { initCounterValues(); }

int32_t cSipStatistics::getCount(int type)
{
    if (type < 0 || type >= numMaxCounters || !m_mutexOk || pthread_mutex_lock(&m_mutex) != 0)
        return 0;
    const int32_t n = m_counters[type].m_count;
    pthread_mutex_unlock(&m_mutex);
    return n;
}

const char* cSipStatistics::getCounterType(int type)
{
    static const char* const s_names[numMaxCounters + 1] = {
        "numRegisterRcvd",
        "numInviteRcvd",
        "numTryingRcvd",
        "numRingingRcvd",
        "num200ForInfoRcvd",
        "numInfoRcvd",
        "numReferRcvd",
        "num200ForSubscribeRcvd",
        "numSubscribeRcvd",
        "num200ForNotifyRcvd",
        "numNotifyRcvd",
        "num202AcceptedRcvd",
        "numMultipleChoicesRcvd",
        "num4XX6XXForReferRcvd",
        "num4XX6XXForNotifyRcvd",
        "num4XX6XXForSubscribeRcvd",
        "num200ForInvRcvd",
        "numAckForInvRcvd",
        "numAckForErrRcvd",
        "numAckForCancelRcvd",
        "numByeRcvd",
        "num200ForByeRcvd",
        "numCancelRcvd",
        "num200ForCancelRcvd",
        "numErrorRcvd",
        "num487Rcvd",
        "num301Rcvd",
        "num302Rcvd",
        "numPrackRcvd",
        "num200ForPrackRcvd",
        "numUpdateRcvd",
        "num200ForUpdateRcvd",
        "numSessionProgressRcvd",
        "numOther1xxRcvd",
        "numOther2xxRcvd",
        "numOther3xxRcvd",
        "numOther4xxRcvd",
        "numOther5xxRcvd",
        "numOther6xxRcvd",
        "numUnsupportedMethod",
        "num200ForRegSent",
        "numInviteSent",
        "numTryingSent",
        "numRingingSent",
        "num200ForInfoSent",
        "numInfoSent",
        "numReferSent",
        "num200ForSubscribeSent",
        "numSubscribeSent",
        "num200ForNotifySent",
        "numNotifySent",
        "num202AcceptedSent",
        "num4XX6XXForReferSent",
        "num4XX6XXForNotifySent",
        "num4XX6XXForSubscribeSent",
        "num200ForInvSent",
        "numAckForInvSent",
        "numAckForErrSent",
        "numAckForCancelSent",
        "numAckFor3xxSent",
        "numByeSent",
        "num200ForByeSent",
        "numCancelSent",
        "num200ForCancelSent",
        "numErrorSent",
        "num487Sent",
        "numPrackSent",
        "num200ForPrackSent",
        "numUpdateSent",
        "num200ForUpdateSent",
        "numSessionProgressSent",
        "numOther1xxSent",
        "numOther2xxSent",
        "numOther3xxSent",
        "numOther4xxSent",
        "numOther5xxSent",
        "numOther6xxSent",
        "numMaxCounters"};
    if (type < 0 || type > numMaxCounters)
        return "getCounterTyoe(): Invalid CounterType!!";
    return s_names[type];
}
