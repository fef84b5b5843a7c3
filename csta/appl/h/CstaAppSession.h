// ECMA-354 application sessions: the stage that answers StartApplication-
// Session, StopApplicationSession and ResetApplicationSessionTimer, keeps a
// session across a lost connection, and ends a session whose timer expired
// with ApplicationSessionTerminated.
//
// A session acts only for the application that opened it (the address of
// its connection): a stop, reset or re-attach from another application is
// answered as for an unknown session. Session ids are nine decimal digits
// drawn from the system's cryptographic generator.
#pragma once

#include "CstaAppSessionRecord.h"
#include "CstaMessage.h"

#include <cstdint>
#include <string>

class cAppSessionUtils
{
public:
    static constexpr int DEFAULT_DURATION = 900;
    static constexpr int MIN_DURATION = 120;
    static constexpr int MAX_DURATION = 3600;

    static int validatedDuration(const char* requested);
    // A nine-digit id not in use; false when none could be drawn.
    static bool generateAppSessionId(char out[11]);
    static int sendStartAppSessionNegResp(const tsMessageWrapper& request, const char* error);
    static int sendStopAppSessionNegResp(const tsMessageWrapper& request, const char* error);
    static int sendResetAppSessionTimerNegResp(const tsMessageWrapper& request, const char* error);
    // Every session on a live connection is told it ends ("resourceLimitation").
    static int sendTerminateForAllAppSessions();
    static int destroyAllAppSessionTimers();
    // 1 when the session ended, 0 when the expiry was stale.
    static int AppSessionTimeOutCallback(const char* sessionId, const VytTmTimerId& expired);
};

class cCtigateSignalMgr
{
public:
    // The stage: 2 when the message was consumed, else 1.
    int processMsg(cMessage& message);

private:
    int startSession(const tsMessageWrapper& w, const CstaAppSessionRecord* existing);
    int stopSession(const tsMessageWrapper& w, const CstaAppSessionRecord& s);
    int resetSession(const tsMessageWrapper& w, CstaAppSessionRecord& s);
};

// The connection of a session was lost: the session waits on a placeholder
// handle for its application to come back.
void CstaSessionsConnectionLost(int32_t connHandle);
// The transport lost a listener address (a disconnect without a handle):
// every session on a connection of that address, or on a connection whose
// record is gone, waits as after a connection loss.
void CstaSessionsListenerAddressLost(const cMsgIPAddress& localAddress);

// The next invoke id of ctigate's own messages: "0001".."9999", then "0001".
std::string cstaGenerateInvokeId();

// ECMA-354 namespace of the session elements.
extern const char* const ECMA354_NAMESPACE;

// This node takes over from its partner: every stored session's timer
// starts with its full duration, and its heartbeat timer when it has one
// (a standby keeps the sessions without timers).
void CstaSessionsTakeOver();
