// Counters of the call engine's basic call events.
#include "UceStatistics.h"

#include "UceTrace.h"
#include "VytTypes.h"
#include "cUceRWCallContext.h"

cUceStatistics* UceStatistics = nullptr;

namespace
{
struct sCounterDef
{
    const char* m_platformName;
    bool m_skipTestCalls;
    const char* m_label;        // dump label after "Number of" / "Total Number of"
    const char* m_totalLabel;   // where the total's label differs
};

// Indexed by cUceStatistics::eCounter.
const sCounterDef kCounters[cUceStatistics::NUM_COUNTERS] = {
    {"QuvUceNumIncomingHalfCalls", true, "Incoming Half-Calls(UCESetup received)", nullptr},
    {"QuvUceNumFwdRelease", true, "Forward Release's (UCEReleaseA received)", nullptr},
    {"QuvUceNumOutgoingHalfCalls", true, "Outgoing Half-Calls (UCESetup sent)", nullptr},
    {"QuvUceNumCallsReachAddrCompl", true, "Calls Reaching Ringing (UCEAddrCompl received)", nullptr},
    {"QuvUceNumCallsReachAnswer", true, "Calls Reaching Talk (UCEAnswer received)", nullptr},
    {"QuvUceNumBkwdRelease", true, "Backward Release's (UCEReleaseB received)", nullptr},
    {"QuvUceNumSipToSipCalls", true, "SIP to SIP Calls", nullptr},
    {"QuvUceNumTotalRelease", true, "Release Complete's", nullptr},
    {"QuvUceNumCallsAbt4Resource", false,
     "Calls Aborted due to Unavailable Resources (unable to create context, etc)", nullptr},
    {"QuvUceNumCallsAbt4RouteFail", true, "Calls Aborted due to No Routing available (Routing failure)", nullptr},
    {"QuvUceNumCallsAbt4NoTrunkAvail", true,
     "Calls Aborted due to no outgoing trunk available (Trunk search failure)", nullptr},
    {"QuvUceNumCallsAbt4GatewayRes", false, "Calls Aborted due to Gateway resources not available", nullptr},
    {"QuvUceNumCallsAbtForAuthFail", true, "Calls Aborted due to authentication failure", nullptr},
    {"QuvUceNumCallsAbtDueToMiscErr", true, "Calls Aborted due to misc. error", "Calls Aborted due to misc error"},
    {"QuvUceNumCallsTermToTreatment", true, "Calls Terminated to Treatment", "Calls Terminated to Treatement"},
    {"QuvUceNumCreateCtxFailed", false, "VYT Create Context Failed", nullptr},
    {"QuvUceNumPutCtxFailed", false, "VYT Put Context Failed", nullptr},
    {"QuvUceNumGetCtxFailed", false, "VYT Get Context Failed", nullptr},
    {"QuvUceNumDeleteCtxFailed", false, "VYT Delete Context Failed", nullptr},
};

// Order of the dump lines.
const cUceStatistics::eCounter kDumpOrder[cUceStatistics::NUM_COUNTERS] = {
    cUceStatistics::NUM_INCOMING_HALF_CALLS,       cUceStatistics::NUM_OUTGOING_HALF_CALLS,
    cUceStatistics::NUM_FWD_RELEASE,               cUceStatistics::NUM_BKWD_RELEASE,
    cUceStatistics::NUM_TOTAL_RELEASE,             cUceStatistics::NUM_SIP_TO_SIP_CALLS,
    cUceStatistics::NUM_CALLS_REACH_ADDR_COMPL,    cUceStatistics::NUM_CALLS_REACH_ANSWER,
    cUceStatistics::NUM_CALLS_ABORT_UNAVAILABLE_RESOURCES, cUceStatistics::NUM_CALLS_ABORT_NO_ROUTE,
    cUceStatistics::NUM_CALLS_ABORT_NO_TRUNK,      cUceStatistics::NUM_CALLS_ABORT_GATEWAY_RESOURCE,
    cUceStatistics::NUM_CALLS_ABORT_AUTH_FAIL,     cUceStatistics::NUM_CALLS_ABORT_MISC_ERROR,
    cUceStatistics::NUM_CALLS_TERM_TO_TREATMENT,   cUceStatistics::NUM_VYT_CREATE_CONTEXT_FAILED,
    cUceStatistics::NUM_VYT_PUT_CONTEXT_FAILED,    cUceStatistics::NUM_VYT_GET_CONTEXT_FAILED,
    cUceStatistics::NUM_VYT_DELETE_CONTEXT_FAILED,
};

#define STATS_TRACE(...) UCE_TRACE(UCE_TRC_OTHER, UCE_LVL_ERROR, __VA_ARGS__)
} // namespace

const char* cUceStatistics::platformName(eCounter c)
{
    return c >= 0 && c < NUM_COUNTERS ? kCounters[c].m_platformName : "";
}

cUceStatistics::cUceStatistics()
{
    initCounterValues();
    // Opened in table order, which is also the order of the handles.
    for (int c = 0; c < NUM_COUNTERS; ++c)
    {
        m_handle[c] = 0;
        if (VytStaOpenCounter(kCounters[c].m_platformName, &m_handle[c]) != VytSuccess)
            STATS_TRACE("STATS: Failed to open %s, counter, VytErrno=%d", kCounters[c].m_platformName, VytErrno);
    }
}

cUceStatistics::~cUceStatistics()
{
    printCounterValues();
    for (int c = 0; c < NUM_COUNTERS; ++c)
        if (VytStaCloseCounter(&m_handle[c]) != VytSuccess)
            STATS_TRACE("STATS: Failed to close %s, counter, VytErrno=%d", kCounters[c].m_platformName, VytErrno);
}

int cUceStatistics::count(eCounter c)
{
    if (kCounters[c].m_skipTestCalls && UceRWcontext != nullptr && UceRWcontext->checkStatusIndication(UCE_IND_TEST_CALL))
        return 1;
    ++m_current[c];
    if (VytStaIncrementCounter(&m_handle[c], 1) == VytFailure)
        STATS_TRACE("STATS: Failed to increment counter %s, VytErrno=%d", kCounters[c].m_platformName, VytErrno);
    return 1;
}

int cUceStatistics::addNumFwdRelease()
{
    if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication(UCE_IND_TEST_CALL))
        return 1;
    count(NUM_FWD_RELEASE);
    return addNumTotalRelease();
}

int cUceStatistics::addNumBkwdRelease()
{
    if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication(UCE_IND_TEST_CALL))
        return 1;
    count(NUM_BKWD_RELEASE);
    return addNumTotalRelease();
}

void cUceStatistics::initCounterValues()
{
    initCurrentCounterValues();
    initTotalsCounterValues();
}

void cUceStatistics::initCurrentCounterValues()
{
    for (uint32_t& v : m_current)
        v = 0;
}

void cUceStatistics::initTotalsCounterValues()
{
    for (uint32_t& v : m_total)
        v = 0;
}

void cUceStatistics::addToTotalCounters()
{
    for (int c = 0; c < NUM_COUNTERS; ++c)
        m_total[c] += m_current[c];
}

void cUceStatistics::printCounterValues() { printCounterValues(stdout); }

void cUceStatistics::printCounterValues(std::FILE* out)
{
    std::fprintf(out, "Uce Statistics Dump: \nCurrent Values: \n\n");
    char label[160];
    for (eCounter c : kDumpOrder)
    {
        std::snprintf(label, sizeof(label), "Number of %s", kCounters[c].m_label);
        std::fprintf(out, "%-85s:%u\n", label, m_current[c]);
    }
    std::fprintf(out, "\nTotals: \n");
    addToTotalCounters();
    std::fprintf(out, "\n");
    for (eCounter c : kDumpOrder)
    {
        std::snprintf(label, sizeof(label), "Total Number of %s",
                      kCounters[c].m_totalLabel != nullptr ? kCounters[c].m_totalLabel : kCounters[c].m_label);
        std::fprintf(out, "%-91s:%u\n", label, m_total[c]);
    }
    std::fprintf(out, "\n");
    std::fflush(out);
    resetCounterValues();
}
