// A CTI application over one connection to the CSTA server: requests of
// ECMA-323 edition 4 and ECMA-354 built as text, each with an invoke id of
// its own; answers matched to their request by invoke id; events (invoke id
// "9999") kept in arrival order until asked for; the server's SystemStatus
// requests answered at once, as an application must. Written from the
// standards alone, on the framing of cCtiTestClient.
#pragma once

#include "CtiTestClient.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// One message from the server.
struct sCtiMessage
{
    std::string invokeId;
    std::string root; // local name of the document element
    std::string xml;
};

class cCtiApplication
{
public:
    static constexpr const char* kCstaNamespace = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    static constexpr const char* kSessionNamespace = "http://www.ecma-international.org/standards/ecma-354/appl_session";

    // Every message sent and received is written to the stream when given.
    explicit cCtiApplication(std::FILE* log = nullptr) : m_log(log) {}

    bool connect(uint16_t port, int timeoutMs = 5000, const char* source = "127.0.0.1");
    void close() { m_link.close(); }
    cCtiTestClient& link() { return m_link; }

    // Sends the request; its invoke id, "" when the connection took nothing.
    std::string send(const std::string& xml);
    // The same under an invoke id for which `inFlight` is false (an id the
    // application still waits on must not be used again: the server answers
    // by id); "" when every id is in flight.
    std::string send(const std::string& xml, const std::function<bool(const std::string&)>& inFlight);
    // Waits for the answer of that invoke id; events meanwhile are kept.
    bool answer(const std::string& invokeId, sCtiMessage& out, int timeoutMs = 10000);
    // Sends and waits: the answer's root name, "(no answer)" without one.
    std::string ask(const std::string& xml, sCtiMessage& out, int timeoutMs = 10000);

    // The next event (kept ones first); false when none came in the time.
    bool nextEvent(sCtiMessage& out, int timeoutMs = 10000);
    // Every event that arrives within the time (kept ones first).
    std::vector<sCtiMessage> eventsWithin(int ms);
    // Events kept for nextEvent.
    std::size_t keptEvents() const { return m_events.size(); }
    // The systemStatus of every SystemStatus request the server sent, in
    // arrival order ("enabled", "normal", "messagesLost", ...), and how many
    // events had arrived before each.
    struct sStatus
    {
        std::string status;
        std::size_t eventsBefore = 0;
    };
    const std::vector<sStatus>& systemStatuses() const { return m_statuses; }
    // The next message of any kind as it arrives (SystemStatus answered on
    // the way); for a caller that matches answers itself (load).
    bool receiveAny(sCtiMessage& out, int timeoutMs) { return receiveOne(out, timeoutMs); }

    // Asks for a call from `calling` to `called`: the answer's root
    // ("MakeCallResponse" when placed), the call id and the calling
    // device's connection device from it (the whole answer in `out`).
    std::string placeCall(const std::string& calling, const std::string& called, std::string& callId,
                          std::string& deviceId, sCtiMessage& out, int timeoutMs = 30000);

    // Requests.
    static std::string startSession(const std::string& applicationId, int durationSeconds = 0);
    static std::string stopSession(const std::string& sessionId);
    static std::string resetSessionTimer(const std::string& sessionId);
    static std::string monitorStart(const std::string& device);
    static std::string monitorStop(const std::string& crossRefId);
    // The calls of the device and their connections' states.
    static std::string snapshotDevice(const std::string& device);
    static std::string makeCall(const std::string& calling, const std::string& called);
    static std::string clearConnection(const std::string& callId, const std::string& deviceId);
    // The connection (`callId`, `deviceId`) put on hold.
    static std::string holdCall(const std::string& callId, const std::string& deviceId);
    // From the connection of an existing call, a call to `consulted`.
    static std::string consultationCall(const std::string& callId, const std::string& deviceId,
                                        const std::string& consulted);
    // The held call and the active call of one device joined into one.
    static std::string conferenceCall(const std::string& heldCallId, const std::string& heldDevice,
                                      const std::string& activeCallId, const std::string& activeDevice);
    // JoinCall (ECMA-323 edition 4): `joining` joins the call `callId` of
    // `activeDevice`; "silent" participation listens only, "active" talks;
    // with `prompt` the joining device is offered the call (it rings and
    // answers), else it is connected without prompting.
    static std::string joinCall(const std::string& callId, const std::string& activeDevice,
                                const std::string& joining, const std::string& participation = "silent",
                                bool prompt = true);

private:
    // One message from the link; SystemStatus answered here.
    bool receiveOne(sCtiMessage& out, int timeoutMs);
    void print(const char* direction, const std::string& invokeId, const std::string& xml);

    cCtiTestClient m_link;
    std::FILE* m_log = nullptr;
    unsigned m_nextInvoke = 1;
    std::deque<sCtiMessage> m_events;
    std::vector<sCtiMessage> m_answers; // answers not asked for yet
    std::vector<sStatus> m_statuses;
    std::size_t m_eventsReceived = 0;
};
