// Heartbeat supervision of application sessions.
//
// A session that asks for a heartbeat at its start must send
// ResetApplicationSessionTimer at least once per interval. While the
// heartbeat lives the application may control hunt groups: a monitor the
// session started on a pilot while its heartbeat ran carries the
// controllingApp flag, and that group hunts in manual mode. A missed
// heartbeat, a lost connection or the end of the session puts the groups
// back into their start-up mode and raises the hunt-group control alarm; a
// heartbeat taken up again gives them back to the application and clears
// the alarm.
//
// The core keeps no state of its own: everything lives in the replicated
// session and monitor stores, so the partner can carry on the supervision.
#pragma once

#include <cstdint>
#include <string>

class CstaAppSessionRecord;
class cCtigateEvent;

class cHeartBeatCore
{
public:
    static cHeartBeatCore& getInstance();

    // Results of heartBeatMonitorStart.
    static constexpr int MONITOR_REJECT = -1;
    static constexpr int MONITOR_NONE = 0;
    static constexpr int MONITOR_PASSIVE = 1;
    static constexpr int MONITOR_REUSE = 2;

    // The interval granted for a request (seconds): the request, the stored
    // interval for 0 (the session duration when the session is not stored
    // yet), 120 when it exceeds the session duration; stored in the session
    // record when there is one.
    int heartBeatInitialize(int requested, const std::string& sessionId, int duration);
    // The same for a session record about to be stored (starts no timer).
    int heartBeatStartTimer(int requested, const CstaAppSessionRecord& record);
    // A reset: the interval granted again and, when it is not 0 and the
    // session is stored, the heartbeat timer restarted for it.
    int heartBeatReset(int requested, const char* sessionId, int duration);

    // A MonitorStart on a device (session id "" when the request names
    // none): MONITOR_REJECT while another session's live connection
    // controls it, MONITOR_PASSIVE for a request without a session on a
    // controlled device, MONITOR_REUSE with the xrefId (19 bytes) of the
    // session's own monitor on this connection, else MONITOR_NONE. Stale
    // monitors met on the way are deleted.
    int heartBeatMonitorStart(const char* sessionId, const char* dn, char xrefOut[19], int32_t connHandle);
    // Whether a controlling monitor watches the device; its session id into
    // sessionOut (11 bytes, cleared first) when given.
    bool heartBeatIsControllingApp(const char* dn, char* sessionOut);
    // The privilegeViolationSpecifiedDevice answer attached to the request.
    void heartBeatSendNegResponse(cCtigateEvent* event);
    // Whether a ClearConnection of a session's application on a hunt-group
    // pilot is refused (the answer attached).
    bool heartBeatClearConnReqReject(cCtigateEvent* event);
    // Switches a group between manual (application control) and start-up
    // mode and raises or clears the control alarm of a manual-sequence group.
    void heartBeatSwitchMode(bool manual, const char* pilot, int32_t connHandle);
    // Stops the supervision of a session: timer cancelled, its controlled
    // groups back to start-up mode (a Disconnected session's monitors lose
    // their flag).
    void heartBeatClearing(const char* sessionId);
    // Before a monitor is deleted: a controlling monitor's group goes back
    // to start-up mode.
    void heartBeatMonitorStop(const char* xrefId);
    // The session's controlled groups back to manual mode.
    void heartBeatResetMlhgHuntMode(const char* sessionId);

private:
    cHeartBeatCore() = default;
};

// Expiry of a session's heartbeat timer.
void heartBeatTimeout(const char* sessionId);

// Starts the heartbeat timer of a session for its interval and stores the
// timer id; false when the platform refused it.
bool CstaStartHeartBeatTimer(const char* sessionId, int32_t seconds);
