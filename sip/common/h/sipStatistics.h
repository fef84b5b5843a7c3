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
        ctRegisterRcvd = 0,
        ctInviteRcvd,
        ctTryingRcvd,
        ctRingingRcvd,
        ct200OKForInfoRcvd,
        ctInfoRcvd,
        ctReferRcvd,
        ct200OKForSubsRcvd,
        ctSubscribeRcvd,
        ct200OKForNotifyRcvd,
        ctNotifyRcvd,                // 10
        ctAcceptedRcvd,
        ctMultipleChoicesRcvd,
        ct4xx6xxForReferRcvd,
        ct4xx6xxForNotifyRcvd,
        ct4xx6xxForSubsRcvd,
        ct200OKForInviteRcvd,
        ctAckForInviteRcvd,
        ctAckForErrorRcvd,
        ctAckForCancelRcvd,
        ctByeRcvd,                   // 20
        ct200OKForByeRcvd,
        ctCancelRcvd,
        ct200OKForCancelRcvd,
        ctErrorRcvd,
        ct487Rcvd,
        ct301Rcvd,
        ct302Rcvd,
        ctPrackRcvd,
        ct200ForPrackRcvd,
        ctUpdateRcvd,                // 30
        ct200ForUpdateRcvd,
        ctSessionProgressRcvd,
        ctOther1xxRcvd,
        ctOther2xxRcvd,
        ctOther3xxRcvd,
        ctOther4xxRcvd,
        ctOther5xxRcvd,
        ctOther6xxRcvd,
        ctUnsupportedMethod,
        ct200OKForRegisterSent,      // 40
        ctInviteSent,
        ctTryingSent,
        ctRingingSent,
        ct200OKForInfoSent,
        ctInfoSent,
        ctReferSent,
        ct200OKForSubsSent,
        ctSubscribeSent,
        ct200OKForNotifySent,
        ctNotifySent,                // 50
        ctAcceptedSent,
        ct4xx6xxForReferSent,
        ct4xx6xxForNotifySent,
        ct4xx6xxForSubsSent,
        ct200OKForInviteSent,
        ctAckForInviteSent,
        ctAckForErrorSent,
        ctAckForCancelSent,
        ctAckFor3xxSent,
        ctByeSent,                   // 60
        ct200OKForByeSent,
        ctCancelSent,
        ct200OKForCancelSent,
        ctErrorSent,
        ct487Sent,
        ctPrackSent,
        ct200ForPrackSent,
        ctUpdateSent,
        ct200ForUpdateSent,
        ctSessionProgressSent,       // 70
        ctOther1xxSent,
        ctOther2xxSent,
        ctOther3xxSent,
        ctOther4xxSent,
        ctOther5xxSent,
        ctOther6xxSent,
        NUM_COUNTERS                 // 77
    };

    // Platform counter name of a type; "" outside 0 .. 76.
    static const char* counterName(int type);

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
    sCounter m_counters[NUM_COUNTERS];
    pthread_mutex_t m_mutex;
    bool m_mutexOk = false;
    // True while the counters are not open. Read without the lock: a message
    // counted across a start or stop may be dropped or counted.
    std::atomic<bool> m_stopped{true};
};

// The process-wide statistics object of the signalling manager.
extern cSipStatistics sipStatistics;
