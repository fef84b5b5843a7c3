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
#include "cStateEventMachine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The machine's events are those of the call model's numbering (48-53, 58,
// CtigateEvent.h).

// Machine kind of the session stage's work items.
constexpr uint32_t CTIGATE_STATEMACHINE_APP_SESSION = 1;

// One work item of the session stage: the machine, the event, the state of a
// connection without a session (for the every-session form, 0 forces the
// Null state) and the connection it concerns (-1: every session).
struct sFsmData
{
    uint32_t machine;
    uint32_t event;
    int32_t defaultState;
    int32_t connHandle;
};

// The session stage: maps a message to its work item, finds the session it
// concerns and runs the state table "cstaAppSessionFsm" over it.
class cCtigateSignalMgr
{
public:
    cCtigateSignalMgr() = default;
    ~cCtigateSignalMgr() = default;
    cCtigateSignalMgr(const cCtigateSignalMgr&) = delete;
    cCtigateSignalMgr& operator=(const cCtigateSignalMgr&) = delete;

    // Builds the machine over the state table; 1.
    int initialize();
    // Cancels every session's timers and drops the machine (the records
    // stay); 1.
    int terminate();
    // The stage: 2 when the message was consumed, else 1.
    int processMsg(cMessage& message);
    int processMsg(tsMessageWrapper* w);
    // Appends the message's work item; false when it concerns no session.
    bool preprocessMsg(tsMessageWrapper* w);
    // Runs the current work item.
    int processAppSessionFsmMsg(tsMessageWrapper* w);

    // The work of the request handlers of the table.
    static int startSession(const tsMessageWrapper& w, const CstaAppSessionRecord* existing);
    static int stopSession(const tsMessageWrapper& w, const CstaAppSessionRecord& s);
    static int resetSession(const tsMessageWrapper& w, CstaAppSessionRecord& s);

private:
    std::unique_ptr<cStateEventMachine> m_machine;
    const sFsmData* m_current = nullptr;
    std::vector<sFsmData> m_items;
};

// The connection of a session was lost: the session waits on a placeholder
// handle for its application to come back.
void CstaSessionsConnectionLost(int32_t connHandle);

// The next invoke id of ctigate's own messages: "0001".."9999", then "0001".
std::string cstaGenerateInvokeId();

// ECMA-354 namespace of the session elements.
extern const char* const ECMA354_NAMESPACE;

