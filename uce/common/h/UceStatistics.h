// Counters of the call engine's basic call events: half calls, ringing and
// talk, releases, aborted calls by reason, treatment, and failures of the
// context store. Each counter has a current value (since the last dump), a
// running total and a platform statistics counter counted with it. Test
// calls (status indication UCE_IND_TEST_CALL of the current call) are not
// counted by the call counters. One object per process, UceStatistics,
// used on the engine's thread.
#pragma once

#include "VytSta.h"

#include <cstdint>
#include <cstdio>

class cUceStatistics
{
public:
    enum eCounter
    {
        NUM_INCOMING_HALF_CALLS,
        NUM_FWD_RELEASE,
        NUM_OUTGOING_HALF_CALLS,
        NUM_CALLS_REACH_ADDR_COMPL,
        NUM_CALLS_REACH_ANSWER,
        NUM_BKWD_RELEASE,
        NUM_SIP_TO_SIP_CALLS,
        NUM_TOTAL_RELEASE,
        NUM_CALLS_ABORT_UNAVAILABLE_RESOURCES,
        NUM_CALLS_ABORT_NO_ROUTE,
        NUM_CALLS_ABORT_NO_TRUNK,
        NUM_CALLS_ABORT_GATEWAY_RESOURCE,
        NUM_CALLS_ABORT_AUTH_FAIL,
        NUM_CALLS_ABORT_MISC_ERROR,
        NUM_CALLS_TERM_TO_TREATMENT,
        NUM_VYT_CREATE_CONTEXT_FAILED,
        NUM_VYT_PUT_CONTEXT_FAILED,
        NUM_VYT_GET_CONTEXT_FAILED,
        NUM_VYT_DELETE_CONTEXT_FAILED,
        NUM_COUNTERS
    };

    cUceStatistics();
    ~cUceStatistics();
    cUceStatistics(const cUceStatistics&) = delete;
    cUceStatistics& operator=(const cUceStatistics&) = delete;

    int addNumIncomingHalfCalls() { return count(NUM_INCOMING_HALF_CALLS); }
    int addNumFwdRelease();
    int addNumOutgoingHalfCalls() { return count(NUM_OUTGOING_HALF_CALLS); }
    int addNumCallsReachAddrCompl() { return count(NUM_CALLS_REACH_ADDR_COMPL); }
    int addNumCallsReachAnswer() { return count(NUM_CALLS_REACH_ANSWER); }
    int addNumBkwdRelease();
    int addNumSipToSipCalls() { return count(NUM_SIP_TO_SIP_CALLS); }
    int addNumTotalRelease() { return count(NUM_TOTAL_RELEASE); }
    int addNumCallsAbortForUnavailableResources() { return count(NUM_CALLS_ABORT_UNAVAILABLE_RESOURCES); }
    int addNumCallsAbortForNoRouteAvailable() { return count(NUM_CALLS_ABORT_NO_ROUTE); }
    int addNumCallsAbortForNoTrunkAvailable() { return count(NUM_CALLS_ABORT_NO_TRUNK); }
    int addNumCallsAbortForGatewayResourceUnavailable() { return count(NUM_CALLS_ABORT_GATEWAY_RESOURCE); }
    int addNumCallsAbortForAuthFail() { return count(NUM_CALLS_ABORT_AUTH_FAIL); }
    int addNumCallsAbortDueToMiscError() { return count(NUM_CALLS_ABORT_MISC_ERROR); }
    int addNumCallsTermToTreatment() { return count(NUM_CALLS_TERM_TO_TREATMENT); }
    int addNumVYTCreateContextFailed() { return count(NUM_VYT_CREATE_CONTEXT_FAILED); }
    int addNumVYTPutContextFailed() { return count(NUM_VYT_PUT_CONTEXT_FAILED); }
    int addNumVYTGetContextFailed() { return count(NUM_VYT_GET_CONTEXT_FAILED); }
    int addNumVYTDeleteContextFailed() { return count(NUM_VYT_DELETE_CONTEXT_FAILED); }

    uint32_t getNumIncomingHalfCalls() const { return m_current[NUM_INCOMING_HALF_CALLS]; }
    uint32_t getNumFwdRelease() const { return m_current[NUM_FWD_RELEASE]; }
    uint32_t getNumOutgoingHalfCalls() const { return m_current[NUM_OUTGOING_HALF_CALLS]; }
    uint32_t getNumCallsReachAddrCompl() const { return m_current[NUM_CALLS_REACH_ADDR_COMPL]; }
    uint32_t getNumCallsReachAnswer() const { return m_current[NUM_CALLS_REACH_ANSWER]; }
    uint32_t getNumBkwdRelease() const { return m_current[NUM_BKWD_RELEASE]; }
    uint32_t getNumSipToSipCalls() const { return m_current[NUM_SIP_TO_SIP_CALLS]; }
    uint32_t getNumTotalRelease() const { return m_current[NUM_TOTAL_RELEASE]; }
    uint32_t getNumCallsAbortForUnavailableResources() const { return m_current[NUM_CALLS_ABORT_UNAVAILABLE_RESOURCES]; }
    uint32_t getNumCallsAbortForGatewayResourceUnavailable() const { return m_current[NUM_CALLS_ABORT_GATEWAY_RESOURCE]; }
    uint32_t getNumCallsAbortForAuthFail() const { return m_current[NUM_CALLS_ABORT_AUTH_FAIL]; }
    uint32_t getNumCallsTermToTreatment() const { return m_current[NUM_CALLS_TERM_TO_TREATMENT]; }
    uint32_t getNumVYTCreateContextFailed() const { return m_current[NUM_VYT_CREATE_CONTEXT_FAILED]; }
    uint32_t getNumVYTPutContextFailed() const { return m_current[NUM_VYT_PUT_CONTEXT_FAILED]; }
    uint32_t getNumVYTGetContextFailed() const { return m_current[NUM_VYT_GET_CONTEXT_FAILED]; }
    uint32_t getNumVYTDeleteContextFailed() const { return m_current[NUM_VYT_DELETE_CONTEXT_FAILED]; }
    uint32_t getTotal(eCounter c) const { return m_total[c]; }

    void initCounterValues();
    void initCurrentCounterValues();
    void initTotalsCounterValues();
    void resetCounterValues() { initCurrentCounterValues(); }
    void addToTotalCounters();
    // Writes the dump to standard output (or out), adds the current values
    // to the totals and clears them.
    void printCounterValues();
    void printCounterValues(std::FILE* out);

    static const char* platformName(eCounter c);

private:
    int count(eCounter c);

    uint32_t m_current[NUM_COUNTERS];
    uint32_t m_total[NUM_COUNTERS];
    VytStaHandle_t m_handle[NUM_COUNTERS];
};

extern cUceStatistics* UceStatistics;
