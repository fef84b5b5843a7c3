// An in-process call engine for tests: the distributor, its message manager
// and a service host in the test process, on a node directory of its own.
// A test hands it platform messages as if they had been received and runs
// each through the distributor, one message cycle at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceFakeSm.h"

class cUceTestEngine
{
public:
    // Creates the node directory (env VYT_NODE_DIR), starts the manual-clock
    // timer host when asked, registers the engine as `name` and loads
    // plug-ins from `pluginDir` (none when empty).
    explicit cUceTestEngine(const char* name = "uce1", const std::string& pluginDir = "", bool manualClock = false);
    ~cUceTestEngine();

    UceDistributor& distributor() { return *m_distributor; }
    UceFSModel& serviceHost() { return *m_host; }
    const std::string& nodeDir() const { return m_nodeDir; }

    // One message cycle: the message is handled as if received from
    // `sender`; true when it became an event and was distributed.
    bool deliver(int32_t platformType, const void* body, uint32_t length, const char* sender = "uagate11");
    // One message cycle through the real receive (bounded wait); false when
    // no message came or it produced no event.
    bool receiveOne(int timeoutMs);
    // The next message of the engine's own queue within timeoutMs, taken
    // without handling it (what the engine sent to itself).
    bool takeOwnMessage(sUceReceived& out, int timeoutMs);
    // The next of the messages already sent to the engine's queue, taken
    // without handling it: false at once when the queue counts none not yet
    // taken, else the message, waited for at most boundMs. A send counts its
    // message before it returns, but the message may reach the receive only
    // later (a new sender's connection and ring are taken in by a later look):
    // a test that drains what a step sent waits for exactly that. (A timer
    // expiry the receive drops stays counted: what a wait did not bring is
    // not waited for again.)
    bool takeOwnSent(sUceReceived& out, int boundMs = 10000);
    // One message cycle (as receiveOne) of a message already sent to the
    // engine's queue: false at once when the queue counts none not yet
    // taken, else as receiveOne waiting at most boundMs. After advanceClock
    // the expiries of the timers that fell due are counted: "did a timer
    // fire" needs no wait.
    bool receiveOneSent(int boundMs = 10000);
    // The event of the last delivered message as the intake made it.
    int32_t lastEventId() const { return m_lastEventId; }
    int32_t lastOwner() const { return m_lastOwner; }
    int32_t lastCallSide() const { return m_lastCallSide; }
    const sCommonContextId& lastContext() const { return m_lastContext; }
    // Number of call records in the store.
    int storedCalls() const;
    // Moves the manual clock; returns once the expiries of the timers that
    // fell due are in the engine's queue (receiveOneSent finds them); false
    // without a timer host.
    bool advanceClock(int32_t ms);

private:
    // True when the engine's queue counts a message not yet taken (beyond
    // those known never to come); `counted` gets the count.
    bool ownCounted(int32_t& counted) const;
    // One message cycle of what VytComReceiveMessage brought within
    // timeoutMs; `came` tells whether a message came at all.
    bool receiveAndHandle(int timeoutMs, bool& came);

    std::string m_name;
    std::string m_nodeDir;
    int32_t m_ownUncounted = 0;  // counted in the engine's queue, never to come
    int m_timerHost = -1;
    std::unique_ptr<UceDistributor> m_distributor;
    std::unique_ptr<UceFSModel> m_host;
    int32_t m_lastEventId = -1;
    int32_t m_lastOwner = -1;
    int32_t m_lastCallSide = -1;
    sCommonContextId m_lastContext{};
};
