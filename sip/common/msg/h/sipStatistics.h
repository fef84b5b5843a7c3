// SIP statistics: the signalling manager counts every SIP message it
// receives and sends, by kind, in 77 platform statistics counters
// ("QuvSMNumSipRegisterRcvd" .. "QuvSMNumSipOther6xxSent") and per endpoint
// through the operational measurements (OMM).
//
// One process-wide object, sipStatistics, is built stopped: nothing is
// counted until init() has opened the platform counters, and nothing after
// stop(). Received messages are counted after parsing (addNumSipMsgRcvd),
// sent ones by the sender from the details the builder recorded
// (addNumSipMsgSent with events) or by message id. A message that maps to no
// counter is only traced. Every name and code comparison is exact and
// case-sensitive.
#pragma once

#include "VytSta.h"
#include "sipEvent.h"
#include "sipMsgIds.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

class cSip;

class cSipStatistics
{
public:
    // Index of a counter, 0 .. 76, in the order of the platform counter names.
    enum CounterType : int32_t
    {
        numRegisterRcvd = 0,
        numInviteRcvd,
        numTryingRcvd,
        numRingingRcvd,
        num200ForInfoRcvd,
        numInfoRcvd,
        numReferRcvd,
        num200ForSubscribeRcvd,
        numSubscribeRcvd,
        num200ForNotifyRcvd,
        numNotifyRcvd,                // 10
        num202AcceptedRcvd,
        numMultipleChoicesRcvd,
        num4XX6XXForReferRcvd,
        num4XX6XXForNotifyRcvd,
        num4XX6XXForSubscribeRcvd,
        num200ForInvRcvd,
        numAckForInvRcvd,
        numAckForErrRcvd,
        numAckForCancelRcvd,
        numByeRcvd,                   // 20
        num200ForByeRcvd,
        numCancelRcvd,
        num200ForCancelRcvd,
        numErrorRcvd,
        num487Rcvd,
        num301Rcvd,
        num302Rcvd,
        numPrackRcvd,
        num200ForPrackRcvd,
        numUpdateRcvd,                // 30
        num200ForUpdateRcvd,
        numSessionProgressRcvd,
        numOther1xxRcvd,
        numOther2xxRcvd,
        numOther3xxRcvd,
        numOther4xxRcvd,
        numOther5xxRcvd,
        numOther6xxRcvd,
        numUnsupportedMethod,
        num200ForRegSent,      // 40
        numInviteSent,
        numTryingSent,
        numRingingSent,
        num200ForInfoSent,
        numInfoSent,
        numReferSent,
        num200ForSubscribeSent,
        numSubscribeSent,
        num200ForNotifySent,
        numNotifySent,                // 50
        num202AcceptedSent,
        num4XX6XXForReferSent,
        num4XX6XXForNotifySent,
        num4XX6XXForSubscribeSent,
        num200ForInvSent,
        numAckForInvSent,
        numAckForErrSent,
        numAckForCancelSent,
        numAckFor3xxSent,
        numByeSent,                   // 60
        num200ForByeSent,
        numCancelSent,
        num200ForCancelSent,
        numErrorSent,
        num487Sent,
        numPrackSent,
        num200ForPrackSent,
        numUpdateSent,
        num200ForUpdateSent,
        numSessionProgressSent,       // 70
        numOther1xxSent,
        numOther2xxSent,
        numOther3xxSent,
        numOther4xxSent,
        numOther5xxSent,
        numOther6xxSent,
        numMaxCounters                 // 77
    };

    // Platform counter name of a type; "" outside 0 .. 76.
    static const char* counterName(int type);
    // The kind's own name ("numInviteSent"); "numMaxCounters" for 77 and an
    // invalid-kind text beyond.
    static const char* getCounterType(int type);

    struct sCounter
    {
        int32_t m_type;
        const char* m_name;
        VytStaHandle_t m_handle;   // filled by the open
        int32_t m_count;           // the process's own running count
    };

    cSipStatistics();
    ~cSipStatistics();
    cSipStatistics(const cSipStatistics&) = delete;
    cSipStatistics& operator=(const cSipStatistics&) = delete;

    // Fills type and name of every entry and sets the counts to 0.
    void define_counter_defs();
    // Activates and opens the platform counters and starts counting.
    void init();
    // Stops counting and closes the platform counters.
    void stop();
    bool isStopped() const { return m_stopped.load(std::memory_order_relaxed); }

    // Counts one message of the type, and per endpoint when the id is not 0.
    void incrementCounter(CounterType type, unsigned endpointId);
    // The process's own counts to 0 (the platform counters are untouched).
    void initCounterValues();
    void resetCounterValues();
    // The process's own count of a type (0 outside 0 .. 76).
    int32_t getCount(int type);

    // ---- received messages -------------------------------------------------
    // By id, CSeq method, status code, endpoint and the last message sent in
    // the transaction (an ACK is counted by what it acknowledges).
    void addNumSipMsgRcvd(eSipMsgId id, const std::string& method, int statusCode, unsigned endpointId,
                          eSipMsgId lastSent);
    // The same with id, CSeq method and status code taken from the message.
    void addNumSipMsgRcvd(cSip* msg, unsigned endpointId, eSipMsgId lastSent);
    // By id alone: no method, code 0, no endpoint, nothing sent before.
    void addNumSipMsgRcvd(eSipMsgId id);

    // ---- sent messages by id ---------------------------------------------------
    void addNumSipMsgSent(eSipMsgId id, const std::string& method, eSipMsgId lastRcvd, unsigned endpointId);
    void addNumSipMsgSent(cSip* msg, eSipMsgId lastRcvd, unsigned endpointId);
    void addNumMethodSent(eSipMsgId id, eSipMsgId lastRcvd, unsigned endpointId);
    void addNumResponseSent(const std::string& method, eSipMsgId id, unsigned endpointId);
    // The method is taken from the message only for 200 and the error ids.
    void addNumResponseSent(cSip* msg, eSipMsgId id, unsigned endpointId);

    // ---- sent messages from the builder's details -------------------------------
    // Events 20-21 by method name (text), 22-27 by status code text (text)
    // and method (text2).
    void addNumSipMsgSent(cSipEvent::eSipEvent event, const std::string& text, const std::string& text2,
                          unsigned endpointId);
    // The ACK of a 3xx-6xx response (event2 is the response's event, 14-17).
    void addNumSipMsgSent(cSipEvent::eSipEvent event, const std::string& method, cSipEvent::eSipEvent event2,
                          unsigned endpointId);
    void addNumMethodSent(const std::string& method, unsigned endpointId);
    void addNumResponseSent(cSipEvent::eSipEvent event, const std::string& code, const std::string& method,
                            unsigned endpointId);

    static constexpr int32_t NO_MSG_ID = 176;   // "none" among the message ids

private:
    sCounter m_counters[numMaxCounters];
    pthread_mutex_t m_mutex;
    bool m_mutexOk = false;
    // True while the counters are not open. Read without the lock: a message
    // counted across a start or stop may be dropped or counted.
    std::atomic<bool> m_stopped{true};
};

// The process-wide statistics object of the signalling manager.
extern cSipStatistics sipStatistics;
