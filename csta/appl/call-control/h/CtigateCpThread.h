// Call processing: runs a built internal event through the call state
// machine and applies the handler's result to the event's call context.
//
// messageHandler is the stage proper: it builds the event of a message that
// the sequence stage bound to a call context, answers the requests whose
// event cannot be built with their CSTA error, runs the event, sends the
// message the handler attached, and keeps a request the handler paused (an
// 8-second timer runs it again) or saved (kept until completed or removed).
// At most one request is kept per device.
#pragma once

#include "VytTm.h"

#include <map>
#include <memory>
#include <string>

class cCtigateEvent;
class cCstaCallContext;
class cMessage;
class cStateEventMachine;

// Results of process.
constexpr int CTIGATE_CP_NOT_PROCESSED = 0;
constexpr int CTIGATE_CP_PROCESSED = 1;
constexpr int CTIGATE_CP_PAUSE = 2;
constexpr int CTIGATE_CP_SAVE_AND_SEND = 3;

// How long a paused request waits before it runs again (ms).
constexpr int32_t CTIGATE_PAUSED_MSG_TIMEOUT_MS = 8000;

class cCtigateCpThread
{
public:
    // Processes one call-related message (its wrapper names the context).
    static void messageHandler(cMessage& message);

    // Runs the event in the connection state of its call context (Null when
    // the context is not stored): an id above 67, a state above 10 or an
    // event the state does not take is not processed. A new state 1-9 is
    // stored; 0 ends the connection (the context and, for a keyset line,
    // the other appearances of the device in the call leave the store,
    // unless the device is being transferred by a seamless handover or a
    // semi-attended transfer to a keyset: then they stay in Null).
    // The machine is CTIGATEFSM unless another is given (tests).
    static int process(cCtigateEvent* event, cCstaCallContext& context);
    static int process(cCtigateEvent* event, cCstaCallContext& context, const cStateEventMachine& fsm);

    // Hands the connection states of the device's calls, by medium, to the
    // subscriber status table, when the device's subscriber keeps its call
    // presence.
    static void CallPresenceTrigger(const char* dn);

    // The kept request of a device, or null.
    static cMessage* getPausedMsgForDN(const char* dn);
    static bool dnHasPausedMsg(const char* dn);
    // Drops the kept request without running it (nothing is answered).
    static void removePausedMsg(const char* dn);
    // Runs the kept request again (its context's pending invoke id cleared
    // first) and drops it; it may be kept again.
    static void completePausedMsg(const char* dn);
    // Number of kept requests.
    static std::size_t pausedMsgCount();
    // True while completePausedMsg runs a kept request.
    static bool m_completingPausedMessage;

private:
    friend class cCtigateCpThreadTestAccess;
    struct sPausedMsg
    {
        std::unique_ptr<cMessage> message;
        VytTmTimerId timer{};
        bool timed = false;
    };
    static void keepRequest(cMessage& message, const char* ctxId, bool pause);
    static std::map<std::string, sPausedMsg> pausedMsgMap;
};
