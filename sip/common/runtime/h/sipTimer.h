// cSipTimer: the short protocol timers of SIP transactions and dialogs
// (RFC 3261 retransmission and time-out timers and a few supervision
// timers), embedded in their owners and kept in per-thread, per-type lists
// of the transaction library's store (sipTimerTxData.h). The owning thread
// scans its lists (checkForExpiry) after refreshing the settings' clock;
// each timer due is taken out and reported to its handler as a
// "TimerExpired" event (id 30) whose data is the timer.
#pragma once

#include <cstdint>
#include <string>

class cSipEventHandler;

class cSipTimer
{
public:
    // Durations by type: 0..6 are T1 × 1, 2, 4 .. 64, 7 is T2, 8 is T4, 9..12
    // fixed, 13 takes its duration from the caller, 14 means "not started".
    // The settings' T1, T2 and T4 are taken when the timer lists are set up.
    enum eTimerType : int32_t
    {
        eT1x1 = 0,
        eT1x2 = 1,
        eT1x4 = 2,
        eT1x8 = 3,
        eT1x16 = 4,
        eT1x32 = 5,
        eT1x64 = 6,
        eT2 = 7,
        eT4 = 8,
        e8s = 9,
        e16s = 10,
        e32s = 11,
        e32sB = 12,
        eVariable = 13,
        eNotStarted = 14,
    };
    static constexpr int NUM_TYPES = 15;
    // A running timer due more than this far ahead is taken as corrupt.
    static constexpr int64_t MAX_AHEAD_MS = 120000;

    cSipTimer* m_prev = nullptr;
    cSipTimer* m_next = nullptr;
    int64_t m_expiry = 0;
    int32_t m_type = eNotStarted;
    void* m_appTimerType = nullptr;
    int32_t m_msgId = 176;
    int32_t m_msgIdx = 0;
    cSipEventHandler* m_handler = nullptr;
    bool m_reroute = false;

    static int64_t sm_timer_dur[NUM_TYPES];

    void init();
    static void initTimerDur();
    // ms is used by type 13 only. A running timer must be cleared first.
    void set(eTimerType type, void* appTimerType, cSipEventHandler* handler, int ms = 0);
    // 0 done or nothing to do, -1 invalid type, else the store's negative code.
    int clear(bool tolerant = false);
    static void checkForExpiry();
    static void getTimerListName(std::string& out, int index, int type);
    static void logInvalidExpiry(cSipTimer* timer);
};
