// ctiload: CTI calls under load. Over one or more application connections
// it starts a session each, monitors every calling device, then asks for
// calls (MakeCall, pipelined, at the given rate) from callers first..first+n-1
// to callees target..target+n-1, one call per caller at a time; each call
// established is held for the given time and cleared by ClearConnection.
// It prints the MakeCalls attempted, completed and failed, the events
// received against those expected, and the MakeCall-to-Established latency.
//   ctiload -p port -a first-caller -b first-callee -n pairs -r calls/s -m calls -d hold-ms [-c connections] [-v 1]
#include "CtiApplication.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tClock = std::chrono::steady_clock;

struct sLoadCall
{
    int pair = -1;
    std::string callId;
    std::string caller;
    tClock::time_point sent;
    tClock::time_point established;
    tClock::time_point clearAt;
    int events = 0;
    bool answered = false; // MakeCallResponse
    bool isEstablished = false;
    bool clearSent = false;
    bool done = false;
    bool failed = false;
    std::string why; // the first failure seen: error answer or event with its cause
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

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[at];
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
    // -v 1: every message to the standard error.
    std::FILE* trace = argValue(argc, argv, "-v", 0) != 0 ? stderr : nullptr;
    if (port <= 0 || port > 65535 || pairs <= 0 || rate <= 0 || calls <= 0 || holdMs < 0 || links <= 0)
    {
        std::fprintf(stderr, "usage: ctiload -p port -a first-caller -b first-callee -n pairs -r calls/s -m calls "
                             "-d hold-ms [-c connections]\n");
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
    long otherCallEvents = 0;
    int nextPair = 0;
    int busySkips = 0;
    long eventsReceived = 0;
    const auto start = tClock::now();
    const auto interval = std::chrono::duration_cast<tClock::duration>(std::chrono::duration<double>(1.0 / rate));
    auto nextSend = start;
    const auto deadline = start + std::chrono::seconds(calls / rate + holdMs / 1000 + 60);
    int finished = 0;
    while (finished < calls && tClock::now() < deadline)
    {
        const auto now = tClock::now();
        // MakeCalls due, each from a caller without a call.
        while (static_cast<int>(call.size()) < calls && nextSend <= now)
        {
            int p = -1;
            for (int tries = 0; tries < pairs && p < 0; ++tries, nextPair = (nextPair + 1) % pairs)
                if (active[nextPair] < 0)
                    p = nextPair;
            if (p < 0)
            {
                ++busySkips;
                break;
            }
            sLoadCall c;
            c.pair = p;
            c.sent = now;
            const int index = static_cast<int>(call.size());
            call.push_back(c);
            active[p] = index;
            sLink& l = link[p % links];
            const std::string id = l.app->send(
                cCtiApplication::makeCall(std::to_string(firstCaller + p), std::to_string(firstCallee + p)));
            l.pending[id] = index;
            nextSend += interval;
        }
        // Calls held long enough are cleared.
        for (std::size_t i = 0; i < call.size(); ++i)
        {
            sLoadCall& c = call[i];
            if (c.isEstablished && !c.clearSent && !c.done && c.clearAt <= now)
            {
                sLink& l = link[c.pair % links];
                l.pending[l.app->send(cCtiApplication::clearConnection(c.callId, c.caller))] = static_cast<int>(i);
                c.clearSent = true;
            }
        }
        // Whatever arrived.
        for (sLink& l : link)
        {
            sCtiMessage m;
            while (l.app->receiveAny(m, links == 1 ? 1 : 0))
            {
                if (m.invokeId == "9999")
                {
                    ++eventsReceived;
                    const auto x = pairOfXref.find(cCtiTestClient::textOf(m.xml, "monitorCrossRefID"));
                    if (x == pairOfXref.end() || active[x->second] < 0)
                        continue;
                    sLoadCall& c = call[active[x->second]];
                    // Events of the pair's earlier call, or of another call, are not this call's.
                    const std::string eventCall = cCtiTestClient::textOf(m.xml, "callID");
                    if (!eventCall.empty() &&
                        (eventCall == lastCallOf[x->second] || (!c.callId.empty() && eventCall != c.callId)))
                    {
                        ++otherCallEvents;
                        continue;
                    }
                    ++c.events;
                    if (m.root == "EstablishedEvent" && !c.isEstablished)
                    {
                        c.isEstablished = true;
                        c.established = tClock::now();
                        c.clearAt = c.established + std::chrono::milliseconds(holdMs);
                    }
                    else if (m.root == "FailedEvent")
                    {
                        c.failed = true;
                        if (c.why.empty())
                            c.why = "FailedEvent " + cCtiTestClient::textOf(m.xml, "cause");
                    }
                    else if (m.root == "ConnectionClearedEvent" && !c.done)
                    {
                        c.done = true;
                        lastCallOf[c.pair] = eventCall;
                        c.failed = c.failed || !c.clearSent;
                        if (!c.clearSent && c.why.empty())
                            c.why = "ConnectionClearedEvent before ClearConnection " +
                                    cCtiTestClient::textOf(m.xml, "cause");
                        active[c.pair] = -1;
                        ++finished;
                    }
                    continue;
                }
                const auto it = l.pending.find(m.invokeId);
                if (it == l.pending.end())
                    continue;
                sLoadCall& c = call[it->second];
                l.pending.erase(it);
                if (m.root == "MakeCallResponse")
                {
                    c.answered = true;
                    c.callId = cCtiTestClient::textOf(m.xml, "callID");
                    lastCallOf[c.pair].clear();
                    c.caller = cCtiTestClient::textOf(m.xml, "deviceID");
                }
                else if (m.root != "ClearConnectionResponse" && !c.done)
                {
                    c.failed = true;
                    if (c.why.empty())
                        c.why = m.root + " " + cCtiTestClient::errorValue(m.xml);
                    c.done = true;
                    active[c.pair] = -1;
                    ++finished;
                }
            }
        }
    }

    int completed = 0;
    int failed = 0;
    std::vector<double> latency;
    std::map<std::string, int> reasons;
    for (const sLoadCall& c : call)
    {
        if (c.done && !c.failed)
            ++completed;
        else
        {
            ++failed;
            ++reasons[!c.why.empty() ? c.why : c.done ? "failed" : "not finished"];
        }
        if (c.isEstablished)
            latency.push_back(std::chrono::duration<double, std::milli>(c.established - c.sent).count());
    }
    const double placed = call.empty() ? 0 : std::chrono::duration<double>(call.back().sent - call.front().sent).count();
    std::printf("MakeCalls: attempted %zu, completed %d, failed %d (rate asked %d/s, reached %.1f/s; calls held %d ms)\n",
                call.size(), completed, failed, rate, placed > 0 ? static_cast<double>(call.size() - 1) / placed : 0.0,
                holdMs);
    std::printf("events: received %ld, expected %ld (5 per completed call to its caller's monitor)\n", eventsReceived,
                5L * completed);
    std::printf("MakeCall to Established: median %.1f ms, 99th percentile %.1f ms (%zu calls)\n",
                percentile(latency, 0.5), percentile(latency, 0.99), latency.size());
    if (otherCallEvents > 0)
        std::printf("events of a caller's earlier call after its end: %ld\n", otherCallEvents);
    for (const auto& [why, count] : reasons)
        std::printf("failed: %d %s\n", count, why.c_str());
    if (busySkips > 0)
        std::printf("sending paused %d times: every caller had a call (more pairs: -n)\n", busySkips);
    return failed == 0 && static_cast<int>(call.size()) == calls ? 0 : 1;
}
