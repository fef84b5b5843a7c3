// The looks at the partner's server of the pair's database controller, off
// its message loop: a look at a lost machine waits out its connect time-out,
// and a role told meanwhile is to be acted on at once, on the answer of the
// look before.
//
// Without start() each look is made on the caller's thread when one is asked
// for (lookNow); started, a thread of its own looks every interval while
// looks are wanted, at once when one is asked for, and keeps the connection
// of its last look: when the partner ends it (its server killed, stopped or
// restarted), that is an answer of no primary at once, without a wait for the
// next look. Every answer is numbered in the order of the looks and carries
// what the controller needs of the ones before (whether this node's standby
// was streaming from the partner's primary at the last look that found it).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace dbpair
{
using tDbClock = std::chrono::steady_clock;

// What a look at the partner's server found.
struct sPartnerAnswer
{
    std::uint64_t seq = 0;             // 1, 2, ... in the order of the looks; 0: none yet
    bool primary = false;              // the partner's server answered as a primary
    bool streamsToUs = false;          // (primary) this node's standby streams from it, caught up
    std::uint64_t lastPrimarySeq = 0;  // the last answer that found a primary (0: none)
    bool streamedUntilLost = false;    // (no primary) that answer found this node's standby streaming
    tDbClock::time_point at{};         // when the look ended
};

// One look, as the watch makes it.
class iPartnerLook
{
public:
    virtual ~iPartnerLook() = default;
    // Whether the partner's server answers as a primary; streamsToUs: it
    // streams to this node's standby, which has caught up. Bounded in time.
    virtual bool look(bool& streamsToUs) = 0;
    // The descriptor of the connection the last look kept (-1: none), and,
    // once it turned readable, whether the partner ended it (then closed).
    virtual int heldSocket() { return -1; }
    virtual bool heldEnded() { return false; }
};

class cPartnerWatch
{
public:
    using tNow = std::function<tDbClock::time_point()>;
    // Told on the watch's thread after an answer that someone waits for or
    // that changed whether the partner is primary.
    using tAnswered = std::function<void()>;

    explicit cPartnerWatch(iPartnerLook& look, tNow now = tDbClock::now);
    ~cPartnerWatch();
    cPartnerWatch(const cPartnerWatch&) = delete;
    cPartnerWatch& operator=(const cPartnerWatch&) = delete;

    // Looks on a thread of its own from now on.
    bool start(std::chrono::milliseconds interval, tAnswered answered);
    bool threaded() const { return m_thread.joinable(); }
    // Looks are wanted (the partner's answer counts) or not.
    void want(bool on);
    // A new look: made here and now without a thread; with one, begun as
    // soon as the look under way ends (the answer is told).
    void lookNow();
    sPartnerAnswer newest() const;

private:
    void run();
    void wake();
    // Numbers a look's answer and keeps it; true when it changed whether
    // the partner is primary.
    bool record(bool primary, bool streamsToUs);

    iPartnerLook& m_look;
    tNow m_now;
    std::chrono::milliseconds m_interval{500};
    tAnswered m_answered;
    mutable std::mutex m_mutex;
    sPartnerAnswer m_newest;
    bool m_lastPrimaryStreamed = false;
    bool m_wanted = false;
    bool m_asked = false;    // a look was asked for and is not answered yet
    bool m_stop = false;
    int m_wakeFd = -1;       // the thread's wait ends when it is written
    std::thread m_thread;
};
} // namespace dbpair
