// Call processing: runs a built internal event through the call state
// machine and applies the handler's result to the event's call context.
#pragma once

class cCtigateEvent;
class cCstaCallContext;
class cStateEventMachine;

// Results of process.
constexpr int CTIGATE_CP_NOT_PROCESSED = 0;
constexpr int CTIGATE_CP_PROCESSED = 1;
constexpr int CTIGATE_CP_PAUSE = 2;
constexpr int CTIGATE_CP_SAVE_AND_SEND = 3;

class cCtigateCpThread
{
public:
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
};
