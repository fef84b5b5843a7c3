// ctiapp: a CTI application on the command line. It connects to the CSTA
// listener on loopback, starts an application session, monitors the given
// devices, asks for a call from one device to another, waits until it is
// established, holds it for a while, clears the caller's connection and
// stops the session, printing every message it sends and receives. With
// -s the supervisor's device joins the established call silently (JoinCall)
// and listens until the hold time is over; its connection is cleared first.
//   ctiapp [-p port] [-t hold-seconds] [-s supervisor] -m <device> [-m <device>...] <from> <to>
#include "CtiApplication.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
int usage()
{
    std::fprintf(stderr,
                 "usage: ctiapp [-p port] [-t hold-seconds] [-s supervisor] -m <device> [-m <device>...] <from> <to>\n");
    return 2;
}

// Waits (bounded) for an event of that kind (of the call, when given);
// every event is printed by the application's log.
bool waitFor(cCtiApplication& app, const std::string& root, int seconds, const std::string& callId = "")
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    sCtiMessage m;
    while (std::chrono::steady_clock::now() < until)
        if (app.nextEvent(m, 1000) && m.root == root &&
            (callId.empty() || cCtiTestClient::textOf(m.xml, "callID") == callId))
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    int port = 1040;
    int hold = 2;
    std::vector<std::string> monitored;
    std::vector<std::string> parties;
    std::string supervisor;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if ((a == "-p" || a == "-t" || a == "-m" || a == "-s") && i + 1 < argc)
        {
            const std::string v = argv[++i];
            if (a == "-p")
                port = std::atoi(v.c_str());
            else if (a == "-t")
                hold = std::atoi(v.c_str());
            else if (a == "-s")
                supervisor = v;
            else
                monitored.push_back(v);
        }
        else if (!a.empty() && a[0] != '-')
            parties.push_back(a);
        else
            return usage();
    }
    if (parties.size() != 2 || port <= 0 || port > 65535 || hold < 0 || (!supervisor.empty() && monitored.empty()))
        return usage();

    cCtiApplication app(stdout);
    if (!app.connect(static_cast<uint16_t>(port), 10000))
    {
        std::fprintf(stderr, "ctiapp: no CSTA listener at 127.0.0.1:%d\n", port);
        return 1;
    }
    sCtiMessage m;
    if (app.ask(cCtiApplication::startSession("ctiapp"), m) != "StartApplicationSessionPosResponse")
        return 1;
    const std::string session = cCtiTestClient::textOf(m.xml, "sessionID");
    for (const std::string& device : monitored)
        if (app.ask(cCtiApplication::monitorStart(device), m) != "MonitorStartResponse")
            return 1;
    if (app.ask(cCtiApplication::makeCall(parties[0], parties[1]), m, 30000) != "MakeCallResponse")
        return 1;
    const std::string callId = cCtiTestClient::textOf(m.xml, "callID");
    const std::string caller = cCtiTestClient::textOf(m.xml, "deviceID");
    const bool established = monitored.empty() || waitFor(app, "EstablishedEvent", 60);
    if (!established)
        std::fprintf(stderr, "ctiapp: the call was not established within 60 s\n");
    // The supervisor joins the called party's call; the monitoring runs once
    // the called party's connection is retrieved on the supervisor's call.
    std::string joined;
    if (established && !supervisor.empty())
    {
        if (app.ask(cCtiApplication::joinCall(callId, parties[1], supervisor), m, 30000) != "JoinCallResponse")
            return 1;
        joined = cCtiTestClient::textOf(m.xml, "callID");
        if (!waitFor(app, "RetrievedEvent", 60, joined))
            std::fprintf(stderr, "ctiapp: the monitoring did not start within 60 s\n");
    }
    std::this_thread::sleep_for(std::chrono::seconds(hold));
    app.eventsWithin(0);
    if (!joined.empty() && app.ask(cCtiApplication::clearConnection(joined, supervisor), m, 20000) != "ClearConnectionResponse")
        return 1;
    if (app.ask(cCtiApplication::clearConnection(callId, caller), m, 20000) != "ClearConnectionResponse")
        return 1;
    if (!monitored.empty())
        waitFor(app, "ConnectionClearedEvent", 20);
    app.eventsWithin(1000);
    app.ask(cCtiApplication::stopSession(session), m);
    return established ? 0 : 1;
}
