// The CTI application: requests, answers by invoke id, events in order.
#include "CtiApplication.h"

#include <chrono>

namespace
{
// ECMA-323 sends every event with this invoke id.
const std::string kEventInvokeId = "9999";

std::string element(const std::string& name, const std::string& text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

// Text into XML character data (device ids may hold '&' or '<').
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string csta(const std::string& name, const std::string& body)
{
    return "<" + name + " xmlns=\"" + cCtiApplication::kCstaNamespace + "\">" + body + "</" + name + ">";
}

std::string session(const std::string& name, const std::string& body)
{
    return "<" + name + " xmlns=\"" + cCtiApplication::kSessionNamespace + "\">" + body + "</" + name + ">";
}

// Whole milliseconds to the time, rounded up: a wait of 1 ms begun a moment
// ago still waits (rounded down it would be a poll that returns at once, and
// a caller waiting 1 ms at a time would spin).
int msLeft(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
} // namespace

bool cCtiApplication::connect(uint16_t port, int timeoutMs, const char* source)
{
    m_events.clear();
    m_answers.clear();
    return m_link.connect(port, timeoutMs, source);
}

void cCtiApplication::print(const char* direction, const std::string& invokeId, const std::string& xml)
{
    if (m_log == nullptr)
        return;
    std::fprintf(m_log, "%s %s %s\n", direction, invokeId.c_str(), xml.c_str());
    std::fflush(m_log);
}

std::string cCtiApplication::send(const std::string& xml)
{
    return send(xml, [](const std::string&) { return false; });
}

std::string cCtiApplication::send(const std::string& xml, const std::function<bool(const std::string&)>& inFlight)
{
    char id[8];
    // 1..9998: 9999 names events. An id whose request still waits for its
    // answer is passed over: its answer would be taken for the new one's.
    for (int tries = 0;; ++tries)
    {
        if (tries == 9998)
            return "";
        std::snprintf(id, sizeof id, "%04u", m_nextInvoke);
        m_nextInvoke = m_nextInvoke % 9998 + 1;
        if (!inFlight(id))
            break;
    }
    print(">>", id, xml);
    return m_link.send(id, xml) ? std::string(id) : std::string();
}

bool cCtiApplication::receiveOne(sCtiMessage& out, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (!m_link.receive(out.invokeId, out.xml, msLeft(until)))
            return false;
        out.root = cCtiTestClient::rootName(out.xml);
        print("<<", out.invokeId, out.xml);
        if (out.root != "SystemStatus")
        {
            if (out.invokeId == kEventInvokeId)
                ++m_eventsReceived;
            return true;
        }
        m_statuses.push_back({cCtiTestClient::textOf(out.xml, "systemStatus"), m_eventsReceived});
        // The server's status request of the link: answered with its own
        // invoke id (a link that leaves it unanswered is dropped).
        const std::string reply = csta("SystemStatusResponse", "");
        print(">>", out.invokeId, reply);
        m_link.send(out.invokeId, reply);
    }
}

bool cCtiApplication::answer(const std::string& invokeId, sCtiMessage& out, int timeoutMs)
{
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it)
    {
        if (it->invokeId == invokeId)
        {
            out = *it;
            m_answers.erase(it);
            return true;
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sCtiMessage m;
    while (receiveOne(m, msLeft(until)))
    {
        if (m.invokeId == kEventInvokeId)
            m_events.push_back(m);
        else if (m.invokeId == invokeId)
        {
            out = m;
            return true;
        }
        else
            m_answers.push_back(m);
    }
    return false;
}

std::string cCtiApplication::ask(const std::string& xml, sCtiMessage& out, int timeoutMs)
{
    const std::string id = send(xml);
    if (id.empty() || !answer(id, out, timeoutMs))
        return "(no answer)";
    return out.root;
}

std::string cCtiApplication::placeCall(const std::string& calling, const std::string& called, std::string& callId,
                                       std::string& deviceId, sCtiMessage& out, int timeoutMs)
{
    const std::string root = ask(makeCall(calling, called), out, timeoutMs);
    callId = cCtiTestClient::textOf(out.xml, "callID");
    deviceId = cCtiTestClient::textOf(out.xml, "deviceID");
    return root;
}

bool cCtiApplication::nextEvent(sCtiMessage& out, int timeoutMs)
{
    if (!m_events.empty())
    {
        out = m_events.front();
        m_events.pop_front();
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sCtiMessage m;
    while (receiveOne(m, msLeft(until)))
    {
        if (m.invokeId == kEventInvokeId)
        {
            out = m;
            return true;
        }
        m_answers.push_back(m);
    }
    return false;
}

std::vector<sCtiMessage> cCtiApplication::eventsWithin(int ms)
{
    std::vector<sCtiMessage> got(m_events.begin(), m_events.end());
    m_events.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    sCtiMessage m;
    while (msLeft(until) > 0 && receiveOne(m, msLeft(until)))
    {
        if (m.invokeId == kEventInvokeId)
            got.push_back(m);
        else
            m_answers.push_back(m);
    }
    return got;
}

std::string cCtiApplication::startSession(const std::string& applicationId, int durationSeconds)
{
    std::string body = element("applicationInfo", element("applicationID", escaped(applicationId))) +
                       element("requestedProtocolVersions", element("protocolVersion", kCstaNamespace));
    if (durationSeconds > 0)
        body += element("requestedSessionDuration", std::to_string(durationSeconds));
    return session("StartApplicationSession", body);
}

std::string cCtiApplication::stopSession(const std::string& sessionId)
{
    return session("StopApplicationSession",
                   element("sessionID", escaped(sessionId)) +
                       element("sessionEndReason", element("appEndReason", "application ends")));
}

std::string cCtiApplication::resetSessionTimer(const std::string& sessionId)
{
    return session("ResetApplicationSessionTimer", element("sessionID", escaped(sessionId)));
}

std::string cCtiApplication::monitorStart(const std::string& device)
{
    return csta("MonitorStart", element("monitorObject", element("deviceObject", escaped(device))));
}

std::string cCtiApplication::snapshotDevice(const std::string& device)
{
    return csta("SnapshotDevice", element("snapshotObject", escaped(device)));
}

std::string cCtiApplication::monitorStop(const std::string& crossRefId)
{
    return csta("MonitorStop", element("monitorCrossRefID", escaped(crossRefId)));
}

std::string cCtiApplication::makeCall(const std::string& calling, const std::string& called)
{
    return csta("MakeCall", element("callingDevice", escaped(calling)) +
                                element("calledDirectoryNumber", escaped(called)));
}

std::string cCtiApplication::clearConnection(const std::string& callId, const std::string& deviceId)
{
    return csta("ClearConnection", element("connectionToBeCleared", element("callID", escaped(callId)) +
                                                                         element("deviceID", escaped(deviceId))));
}

std::string cCtiApplication::holdCall(const std::string& callId, const std::string& deviceId)
{
    return csta("HoldCall", element("callToBeHeld", element("callID", escaped(callId)) +
                                                         element("deviceID", escaped(deviceId))));
}

std::string cCtiApplication::consultationCall(const std::string& callId, const std::string& deviceId,
                                              const std::string& consulted)
{
    return csta("ConsultationCall", element("existingCall", element("callID", escaped(callId)) +
                                                                element("deviceID", escaped(deviceId))) +
                                        element("consultedDevice", escaped(consulted)));
}

std::string cCtiApplication::conferenceCall(const std::string& heldCallId, const std::string& heldDevice,
                                            const std::string& activeCallId, const std::string& activeDevice)
{
    return csta("ConferenceCall", element("heldCall", element("callID", escaped(heldCallId)) +
                                                          element("deviceID", escaped(heldDevice))) +
                                      element("activeCall", element("callID", escaped(activeCallId)) +
                                                                element("deviceID", escaped(activeDevice))));
}

std::string cCtiApplication::joinCall(const std::string& callId, const std::string& activeDevice,
                                      const std::string& joining, const std::string& participation, bool prompt)
{
    return csta("JoinCall", element("activeCall", element("callID", escaped(callId)) +
                                                      element("deviceID", escaped(activeDevice))) +
                                element("joiningDevice", escaped(joining)) +
                                element("autoOriginate", prompt ? "prompt" : "doNotPrompt") +
                                element("participationType", escaped(participation)));
}
