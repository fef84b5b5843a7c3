// The road of a received SIP message to its process thread: parsed by the
// main loop that received it, or handed to the parse thread.
//
// Parsed where it was received, a message costs no hand-off: no wake-up of
// the parse thread and no sleep of it (two system calls and a context switch
// each time the parse thread runs dry). The main loop parses its messages
// itself while it has time to spare: it measures the share of its time spent
// outside its wait for messages over windows of kWindowNs, hands the parsing
// to the parse thread once that share reached kHandOffPct, and takes it back
// once the share fell to kTakeBackPct; the parse thread then works beside it
// on the next messages as before. A message is parsed here only when no
// message is queued for the parse thread or being parsed by it, so that the
// messages of a call reach their process thread in the order received.
//
// The main loop alone measures and asks (parseHere); the parse thread tells
// when a handed message has left it (parsed). Off until enabled: without a
// parse thread (tests, tools) every message goes to the parse queue.
#pragma once

#include <atomic>
#include <cstdint>

class cSipIntakeRoute
{
public:
    static constexpr int64_t kWindowNs = 100000000;  // 100 ms
    static constexpr int kHandOffPct = 70;
    static constexpr int kTakeBackPct = 45;

    void enable(bool on) { m_enabled = on; }
    bool enabled() const { return m_enabled; }

    // The main loop's wait for a message begins / ends (a monotonic clock in ns).
    void waitBegins(int64_t nowNs);
    void waitEnds(int64_t nowNs);
    // Forgets the measured windows: the next wait that ends opens a new one.
    void restartMeasure()
    {
        m_windowStart = 0;
        m_busyNs = 0;
        m_busySince = -1;
        m_handingOff = false;
    }

    // Whether the main loop parses the message it holds now.
    bool parseHere() const { return m_enabled && !m_handingOff && m_pending.load(std::memory_order_acquire) == 0; }
    // A message goes to the parse queue (before it is queued) / has left the
    // parse thread, or was not queued after all.
    void handedOver() { m_pending.fetch_add(1, std::memory_order_relaxed); }
    void parsed() { m_pending.fetch_sub(1, std::memory_order_release); }

    // Whether the parsing is handed to the parse thread for this window,
    // and the messages handed and not yet parsed.
    bool handingOff() const { return m_handingOff; }
    int pending() const { return m_pending.load(std::memory_order_relaxed); }

private:
    void closeWindow(int64_t nowNs);

    bool m_enabled = false;
    bool m_handingOff = false;
    int64_t m_windowStart = 0;
    int64_t m_busyNs = 0;
    int64_t m_busySince = -1;  // when the current busy stretch began; -1 while waiting
    std::atomic<int32_t> m_pending{0};
};

// The route of this process's received messages.
extern cSipIntakeRoute gIntakeRoute;
