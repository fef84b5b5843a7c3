// ctiload: CTI calls under load. Over one or more application connections
// it starts a session each, monitors every calling device, then asks for
// calls (MakeCall, pipelined, at the given rate) from callers first..first+n-1
// to callees target..target+n-1, one call per caller at a time; each call
// established is held for the given time and cleared by ClearConnection.
// It prints the MakeCalls attempted, completed and failed, the events
// received against those expected, the MakeCall-to-Established latency and
// the delay of each stage on the way (the answer, ServiceInitiated,
// Originated, Delivered, Established, and ConnectionCleared after the
// ClearConnection), the latency of each caller's first call apart from the
// later ones, and for calls that did not finish the last stage each reached.
// With -t every call's stage times go to a file (one line a call).
//   ctiload -p port -a first-caller -b first-callee -n pairs -r calls/s -m calls -d hold-ms [-c connections] [-v 1] [-t file]
#include "CtiApplication.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tClock = std::chrono::steady_clock;

// The stages of a call as the application sees them, in their order.
enum eStage : int
{
    kSent,             // MakeCall sent
    kAnswered,         // MakeCallResponse
    kServiceInitiated, // the caller's events
    kOriginated,
    kDelivered,
    kEstablished,
    kClearSent,     // ClearConnection sent
    kClearAnswered, // ClearConnectionResponse
    kCleared,       // ConnectionClearedEvent
    kStages
};
const std::array<const char*, kStages> kStageName = {
    "MakeCall",    "MakeCallResponse", "ServiceInitiated",        "Originated",           "Delivered",
    "Established", "ClearConnection",  "ClearConnectionResponse", "ConnectionCleared"};

struct sLoadCall
{
    int pair = -1;
    std::string callId;
    std::string caller;
    std::array<tClock::time_point, kStages> at{}; // when each stage was seen
    std::array<bool, kStages> seen{};
    tClock::time_point clearAt;
    int events = 0;
    bool clearDue = false; // held long enough, waiting for the MakeCallResponse to name the connection
    bool done = false;
    bool failed = false;
    std::string why; // the first failure seen: error answer or event with its cause

    void mark(eStage s, tClock::time_point t)
    {
        if (!seen[s])
        {
            seen[s] = true;
            at[s] = t;
        }
    }
    // The furthest stage seen.
    int last() const
    {
        int l = -1;
        for (int s = 0; s < kStages; ++s)
            if (seen[s])
                l = s;
        return l;
    }
};

struct sLink
{
    std::unique_ptr<cCtiApplication> app;
    std::map<std::string, int> pending; // invoke id -> call (MakeCall, ClearConnection)
};

int argValue(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return std::atoi(argv[i + 1]);
    return fallback;
}

const char* argText(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return argv[i + 1];
    return nullptr;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[at];
}

double msBetween(tClock::time_point from, tClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The stage an event reports, kStages for others.
eStage stageOfEvent(const std::string& root)
{
    if (root == "ServiceInitiatedEvent")
        return kServiceInitiated;
    if (root == "OriginatedEvent")
        return kOriginated;
    if (root == "DeliveredEvent")
        return kDelivered;
    if (root == "EstablishedEvent")
        return kEstablished;
    if (root == "ConnectionClearedEvent")
        return kCleared;
    return kStages;
}
} // namespace

int main(int argc, char** argv)
{
    const int port = argValue(argc, argv, "-p", 1040);
    const int firstCaller = argValue(argc, argv, "-a", 3001);
    const int firstCallee = argValue(argc, argv, "-b", 5001);
    const int pairs = argValue(argc, argv, "-n", 100);
    const int rate = argValue(argc, argv, "-r", 10);
    const int calls = argValue(argc, argv, "-m", 100);
    const int holdMs = argValue(argc, argv, "-d", 1000);
    const int links = argValue(argc, argv, "-c", 1);
    const char* timesFile = argText(argc, argv, "-t");
    // -v 1: every message to the standard error.
    std::FILE* trace = argValue(argc, argv, "-v", 0) != 0 ? stderr : nullptr;
    if (port <= 0 || port > 65535 || pairs <= 0 || rate <= 0 || calls <= 0 || holdMs < 0 || links <= 0)
    {
        std::fprintf(stderr, "usage: ctiload -p port -a first-caller -b first-callee -n pairs -r calls/s -m calls "
                             "-d hold-ms [-c connections] [-t file]\n");
        return 2;
    }

    std::vector<sLink> link(static_cast<std::size_t>(links));
    std::map<std::string, int> pairOfXref;
    for (int l = 0; l < links; ++l)
    {
        link[l].app = std::make_unique<cCtiApplication>(trace);
        sCtiMessage m;
        if (!link[l].app->connect(static_cast<uint16_t>(port), 10000) ||
            link[l].app->ask(cCtiApplication::startSession("ctiload"), m) != "StartApplicationSessionPosResponse")
        {
            std::fprintf(stderr, "ctiload: no session on connection %d\n", l);
            return 1;
        }
    }
    for (int p = 0; p < pairs; ++p)
    {
        sCtiMessage m;
        if (link[p % links].app->ask(cCtiApplication::monitorStart(std::to_string(firstCaller + p)), m) !=
            "MonitorStartResponse")
        {
            std::fprintf(stderr, "ctiload: MonitorStart %d refused: %s\n", firstCaller + p, m.xml.c_str());
            return 1;
        }
        pairOfXref[cCtiTestClient::textOf(m.xml, "monitorCrossRefID")] = p;
    }

    std::vector<sLoadCall> call;
    call.reserve(static_cast<std::size_t>(calls));
    std::vector<int> active(static_cast<std::size_t>(pairs), -1);
    std::vector<std::string> lastCallOf(static_cast<std::size_t>(pairs));
    // Established calls in the order they are to be cleared (one hold time
    // for all: the order they were established in).
    std::deque<int> toClear;
    std::vector<double> sendLate; // how late each MakeCall went against the rate, ms
    sendLate.reserve(static_cast<std::size_t>(calls));
    long otherCallEvents = 0;
    int nextPair = 0;
    int busySkips = 0;
    bool allBusy = false; // every caller has a call: nothing to send until one ends
    long eventsReceived = 0;
    const auto start = tClock::now();
    const auto interval = std::chrono::duration_cast<tClock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto nextSend = start;
    const auto deadline = start + std::chrono::seconds(calls / rate + holdMs / 1000 + 60);
    int finished = 0;
    const auto finish = [&](sLoadCall& c) {
        c.done = true;
        active[c.pair] = -1;
        allBusy = false;
        ++finished;
    };
    // A request of a call, under an invoke id none of the link's requests
    // waiting for an answer has (answers slower than the ids' round, as the
    // engine's 8 s time-outs under overload, would else be taken for another
    // call's and leave theirs unfinished); false when every id is in flight.
    const auto request = [&](int index, const std::string& xml) {
        sLink& l = link[call[index].pair % links];
        const std::string id =
            l.app->send(xml, [&l](const std::string& candidate) { return l.pending.count(candidate) != 0; });
        if (id.empty())
            return false;
        l.pending[id] = index;
        return true;
    };
    const auto sendClear = [&](int index) {
        sLoadCall& c = call[index];
        c.mark(kClearSent, tClock::now());
        if (!request(index, cCtiApplication::clearConnection(c.callId, c.caller)) && !c.done)
        {
            c.failed = true;
            c.why = "ClearConnection not sent";
            finish(c);
        }
    };
    const auto sendDue = [&](tClock::time_point now) {
        return static_cast<int>(call.size()) < calls && !allBusy && nextSend <= now;
    };
    // Something of the client's own is due: a MakeCall by the rate or a
    // call held long enough.
    const auto dueNow = [&](tClock::time_point now) {
        return sendDue(now) || (!toClear.empty() && call[toClear.front()].clearAt <= now);
    };
    while (finished < calls && tClock::now() < deadline)
    {
        const auto now = tClock::now();
        // MakeCalls due, each from a caller without a call.
        while (sendDue(now))
        {
            int p = -1;
            for (int tries = 0; tries < pairs && p < 0; ++tries, nextPair = (nextPair + 1) % pairs)
                if (active[nextPair] < 0)
                    p = nextPair;
            if (p < 0)
            {
                ++busySkips;
                allBusy = true;
                break;
            }
            sLoadCall c;
            c.pair = p;
            const int index = static_cast<int>(call.size());
            call.push_back(c);
            active[p] = index;
            const auto sent = tClock::now();
            call.back().mark(kSent, sent);
            sendLate.push_back(msBetween(nextSend, sent));
            if (!request(index, cCtiApplication::makeCall(std::to_string(firstCaller + p),
                                                          std::to_string(firstCallee + p))))
            {
                call.back().failed = true;
                call.back().why = "MakeCall not sent";
                finish(call.back());
            }
            nextSend += interval;
        }
        // Calls held long enough are cleared (one whose answer has not come
        // yet once the answer names its connection).
        while (!toClear.empty() && call[toClear.front()].clearAt <= now)
        {
            const int i = toClear.front();
            toClear.pop_front();
            sLoadCall& c = call[i];
            if (c.done || c.seen[kClearSent])
                continue;
            if (c.seen[kAnswered])
                sendClear(i);
            else
                c.clearDue = true;
        }
        // Whatever arrived, until something of the client's own is due: a
        // steady stream of events must not hold back the MakeCalls and
        // clears (they would go in bursts, late).
        // With one connection the wait for it lasts until the next thing due
        // (at most 10 ms); with several each is only looked into.
        int firstWaitMs = 0;
        if (links == 1)
        {
            auto due = now + std::chrono::milliseconds(10);
            if (static_cast<int>(call.size()) < calls && !allBusy)
                due = std::min(due, nextSend);
            if (!toClear.empty())
                due = std::min(due, call[toClear.front()].clearAt);
            firstWaitMs = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(due - tClock::now()).count()));
        }
        for (sLink& l : link)
        {
            sCtiMessage m;
            int waitMs = firstWaitMs;
            while (l.app->receiveAny(m, waitMs))
            {
                waitMs = 0;
                const auto arrived = tClock::now();
                if (m.invokeId == "9999")
                {
                    ++eventsReceived;
                    const auto x = pairOfXref.find(cCtiTestClient::textOf(m.xml, "monitorCrossRefID"));
                    if (x != pairOfXref.end() && active[x->second] >= 0)
                    {
                        const int index = active[x->second];
                        sLoadCall& c = call[index];
                        // Events of the pair's earlier call, or of another call, are not this call's.
                        const std::string eventCall = cCtiTestClient::textOf(m.xml, "callID");
                        if (!eventCall.empty() &&
                            (eventCall == lastCallOf[x->second] || (!c.callId.empty() && eventCall != c.callId)))
                            ++otherCallEvents;
                        else
                        {
                            ++c.events;
                            const eStage stage = stageOfEvent(m.root);
                            if (stage != kStages)
                                c.mark(stage, arrived);
                            if (stage == kEstablished && c.clearAt == tClock::time_point{})
                            {
                                c.clearAt = arrived + std::chrono::milliseconds(holdMs);
                                toClear.push_back(index);
                            }
                            else if (m.root == "FailedEvent")
                            {
                                c.failed = true;
                                if (c.why.empty())
                                    c.why = "FailedEvent " + cCtiTestClient::textOf(m.xml, "cause");
                            }
                            else if (stage == kCleared && !c.done)
                            {
                                lastCallOf[c.pair] = eventCall;
                                c.failed = c.failed || !c.seen[kClearSent];
                                if (!c.seen[kClearSent] && c.why.empty())
                                    c.why = "ConnectionClearedEvent before ClearConnection " +
                                            cCtiTestClient::textOf(m.xml, "cause");
                                finish(c);
                            }
                        }
                    }
                }
                else if (const auto it = l.pending.find(m.invokeId); it != l.pending.end())
                {
                    const int index = it->second;
                    sLoadCall& c = call[index];
                    l.pending.erase(it);
                    if (m.root == "MakeCallResponse")
                    {
                        c.mark(kAnswered, arrived);
                        c.callId = cCtiTestClient::textOf(m.xml, "callID");
                        // The pair's earlier call is told from this one by its id from now on
                        // (unless this call is over already and the pair has another).
                        if (active[c.pair] == index)
                            lastCallOf[c.pair].clear();
                        c.caller = cCtiTestClient::textOf(m.xml, "deviceID");
                        if (c.clearDue && !c.done)
                            sendClear(index);
                    }
                    else if (m.root == "ClearConnectionResponse")
                        c.mark(kClearAnswered, arrived);
                    else if (!c.done)
                    {
                        c.failed = true;
                        if (c.why.empty())
                            c.why = m.root + " " + cCtiTestClient::errorValue(m.xml);
                        finish(c);
                    }
                }
                if (dueNow(tClock::now()))
                    break;
            }
        }
    }

    int completed = 0;
    int failed = 0;
    std::vector<double> latency;
    // The first call of each caller apart from the others: the programs read
    // a device's data and grow their memory the first time they meet it, so
    // the first round over the callers costs more than the rounds after it.
    std::vector<double> firstLatency, laterLatency;
    std::vector<bool> pairSeen(static_cast<std::size_t>(pairs), false);
    std::map<std::string, int> reasons;
    for (const sLoadCall& c : call)
    {
        const bool first = !pairSeen[static_cast<std::size_t>(c.pair)];
        pairSeen[static_cast<std::size_t>(c.pair)] = true;
        if (c.seen[kEstablished])
            (first ? firstLatency : laterLatency).push_back(msBetween(c.at[kSent], c.at[kEstablished]));
        if (c.done && !c.failed)
            ++completed;
        else
        {
            ++failed;
            // A call not finished is named by the last thing seen of it.
            const int last = c.last();
            ++reasons[!c.why.empty() ? c.why
                      : c.done       ? "failed"
                                     : std::string("not finished, the last seen ") +
                                           (last >= 0 ? kStageName[static_cast<std::size_t>(last)] : "nothing")];
        }
        if (c.seen[kEstablished])
            latency.push_back(msBetween(c.at[kSent], c.at[kEstablished]));
    }
    const double placed =
        call.empty() ? 0 : std::chrono::duration<double>(call.back().at[kSent] - call.front().at[kSent]).count();
    std::printf("MakeCalls: attempted %zu, completed %d, failed %d (rate asked %d/s, reached %.1f/s; calls held %d ms)\n",
                call.size(), completed, failed, rate, placed > 0 ? static_cast<double>(call.size() - 1) / placed : 0.0,
                holdMs);
    std::printf("events: received %ld, expected %ld (5 per completed call to its caller's monitor)\n", eventsReceived,
                5L * completed);
    std::printf("MakeCall to Established: median %.1f ms, 99th percentile %.1f ms (%zu calls)\n",
                percentile(latency, 0.5), percentile(latency, 0.99), latency.size());
    std::printf("  of callers' first calls: median %.1f ms, 99th percentile %.1f ms (%zu calls); of the later ones: "
                "median %.1f ms, 99th percentile %.1f ms (%zu calls)\n",
                percentile(firstLatency, 0.5), percentile(firstLatency, 0.99), firstLatency.size(),
                percentile(laterLatency, 0.5), percentile(laterLatency, 0.99), laterLatency.size());
    // Each stage from the one before it (the answer and ServiceInitiated
    // from the MakeCall, the clear's answer and event from the ClearConnection).
    struct sStep
    {
        eStage from, to;
    };
    const sStep steps[] = {{kSent, kAnswered},           {kSent, kServiceInitiated}, {kServiceInitiated, kOriginated},
                           {kOriginated, kDelivered},    {kDelivered, kEstablished}, {kClearSent, kClearAnswered},
                           {kClearSent, kCleared}};
    std::printf("stages (ms: median, 99th percentile, largest):\n");
    for (const sStep& s : steps)
    {
        std::vector<double> d;
        for (const sLoadCall& c : call)
            if (c.seen[s.from] && c.seen[s.to])
                d.push_back(msBetween(c.at[s.from], c.at[s.to]));
        std::printf("  %-17s -> %-24s %7.1f %8.1f %8.1f (%zu calls)\n", kStageName[s.from], kStageName[s.to],
                    percentile(d, 0.5), percentile(d, 0.99), percentile(d, 1.0), d.size());
    }
    std::printf("MakeCalls sent late against the rate: 99th percentile %.1f ms, largest %.1f ms\n",
                percentile(sendLate, 0.99), percentile(sendLate, 1.0));
    if (otherCallEvents > 0)
        std::printf("events of a caller's earlier call after its end: %ld\n", otherCallEvents);
    for (const auto& [why, count] : reasons)
        std::printf("failed: %d %s\n", count, why.c_str());
    if (busySkips > 0)
        std::printf("sending paused %d times: every caller had a call (more pairs: -n)\n", busySkips);
    if (timesFile != nullptr)
    {
        // One line a call: its caller's pair, then each stage's time in ms
        // from the start of the load (empty when not seen), then why it failed.
        if (std::FILE* f = std::fopen(timesFile, "w"))
        {
            std::fprintf(f, "pair");
            for (const char* name : kStageName)
                std::fprintf(f, ";%s", name);
            std::fprintf(f, ";failure\n");
            for (const sLoadCall& c : call)
            {
                std::fprintf(f, "%d", c.pair);
                for (int s = 0; s < kStages; ++s)
                    if (c.seen[s])
                        std::fprintf(f, ";%.3f", msBetween(start, c.at[s]));
                    else
                        std::fprintf(f, ";");
                std::fprintf(f, ";%s\n", c.done ? c.why.c_str() : "not finished");
            }
            std::fclose(f);
        }
        else
            std::fprintf(stderr, "ctiload: cannot write %s\n", timesFile);
    }
    return failed == 0 && static_cast<int>(call.size()) == calls ? 0 : 1;
}
