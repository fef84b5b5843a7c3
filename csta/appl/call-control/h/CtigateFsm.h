// The call state machine of ctigate: its states are the connection states
// of the call contexts (eCtigateConnectionState, CstaCallContext.h), its events the internal event ids
// (eCtigateEvent), its handlers plain functions of (event, call context).
//
// A handler sends nothing itself: it attaches its outgoing message to the
// event and returns a handler result, which call processing acts on:
//   1-9  the new connection state;
//   0    the connection ends (the context leaves the store);
//   -1   no change of state; the attached message is sent;
//   -2   the request is paused for the device (no send);
//   -3   the request is saved for the device and the message sent;
//   10   the event was not expected in this state: nothing is sent or
//        changed; a request is answered "requestIncompatibleWithConnection"
//        by call processing so that no request goes unanswered.
#pragma once

#include "cStateEventMachine.h"

class cCtigateEvent;
class cCstaCallContext;

constexpr int CTIGATE_RESULT_END = 0;
constexpr int CTIGATE_RESULT_NO_CHANGE = -1;
constexpr int CTIGATE_RESULT_PAUSE = -2;
constexpr int CTIGATE_RESULT_SAVE_AND_SEND = -3;
constexpr int CTIGATE_RESULT_UNEXPECTED = 10;

// The event every state's default row holds.
constexpr int CTIGATE_DEFAULT_EVENT = 58;

using tCtigateHandler = int (*)(cCtigateEvent* event, cCstaCallContext* ctx);

// The process-wide engine over the state table ("CTI GATE", default event 58).
extern const cStateEventMachine CTIGATEFSM;

// Runs one event: the handler of the state's row for the event (or the
// default row) and its result.
int CtigateFsmRun(int state, cCtigateEvent* event, cCstaCallContext* ctx);

// The handler a state's row table names for an event; the default handler
// when the state has no row for it (or the state is unknown).
tCtigateHandler CtigateFsmHandlerOf(int state, int event);
// Number of rows of a state's row table, with its default row; 0 for a
// state not in the table.
int CtigateFsmRowCount(int state);

// Default row of every state: traces and returns 10.
int CstaHandleUnexpected(cCtigateEvent* event, cCstaCallContext* ctx);

// Handlers of the engine's events.
int CstaHandleInitiated(cCtigateEvent*, cCstaCallContext*);
int CstaHandleOriginated(cCtigateEvent*, cCstaCallContext*);
int CstaHandleDelivered(cCtigateEvent*, cCstaCallContext*);
int CstaHandleConnected(cCtigateEvent*, cCstaCallContext*);
int CstaHandleFailed(cCtigateEvent*, cCstaCallContext*);
int CstaHandleConnectionCleared(cCtigateEvent*, cCstaCallContext*);
int CstaHandleNetworkReached(cCtigateEvent*, cCstaCallContext*);
int CstaHandleDiverted(cCtigateEvent*, cCstaCallContext*);
int CstaHandleHold(cCtigateEvent*, cCstaCallContext*);
int CstaHandleTransferred(cCtigateEvent*, cCstaCallContext*);
int CstaHandleConferenced(cCtigateEvent*, cCstaCallContext*);
int CstaHandleQueued(cCtigateEvent*, cCstaCallContext*);
int CstaHandleCstaResponse(cCtigateEvent*, cCstaCallContext*);
int CstaHandleDigitsGenerated(cCtigateEvent*, cCstaCallContext*);
int CstaHandleCallInformation(cCtigateEvent*, cCstaCallContext*);
int CstaHandleOffered(cCtigateEvent*, cCstaCallContext*);
// After a Reconnect's first stage cleared the active call: the held call
// of the same one-number device is retrieved, and the mark goes.
void CheckForReconnectSecondStage(cCtigateEvent* event);
int CstaHandleCallBack(cCtigateEvent*, cCstaCallContext*);
int CstaHandleServiceCompletionFailure(cCtigateEvent*, cCstaCallContext*);

// Handlers of the applications' requests.
int CstaRequestMakeCall(cCtigateEvent*, cCstaCallContext*);
int CstaRequestClearConnection(cCtigateEvent*, cCstaCallContext*);
int CstaRequestAnswer(cCtigateEvent*, cCstaCallContext*);
int CstaRequestHold(cCtigateEvent*, cCstaCallContext*);
int CstaRequestRetrieve(cCtigateEvent*, cCstaCallContext*);
int CstaRequestReconnect(cCtigateEvent*, cCstaCallContext*);
int CstaRequestAlternate(cCtigateEvent*, cCstaCallContext*);
int CstaRequestDeflect(cCtigateEvent*, cCstaCallContext*);
int CstaRequestConsult(cCtigateEvent*, cCstaCallContext*);
int CstaRequestTransfer(cCtigateEvent*, cCstaCallContext*);
int CstaRequestConference(cCtigateEvent*, cCstaCallContext*);
int CstaRequestGenerateDigits(cCtigateEvent*, cCstaCallContext*);
int CstaRequestChangeConnectionInformation(cCtigateEvent*, cCstaCallContext*);
int CstaRequestSingleStepTransfer(cCtigateEvent*, cCstaCallContext*);
// Hands a checked request of `kind` to the call engine unless the
// connection's permitted services refuse it (answered then); always the
// no-change result.
int CstaPerformRequest(cCtigateEvent* e, int32_t kind, const char* name);
// True (the refusal attached) when the services permitted stored with the
// call do not take the request.
bool CstaRejRequestPermitted(int32_t kind, const char* name, cCtigateEvent* e);
int CstaRequestAccept(cCtigateEvent*, cCstaCallContext*);
int CstaRequestPickupCall(cCtigateEvent*, cCstaCallContext*);
int CstaRequestJoinCall(cCtigateEvent*, cCstaCallContext*);
int CstaRequestCallbackCallRelated(cCtigateEvent*, cCstaCallContext*);
int CstaRequestCallBackNonCallRelated(cCtigateEvent*, cCstaCallContext*);
int CstaRequestAssociateData(cCtigateEvent*, cCstaCallContext*);

// Shared look-ups of the handlers.
// A connection state as a handler result: 1-7 unchanged, 0 for the rest.
int State(int connectionState);
// The next request sequence number of the process (1, 2, ...; one thread).
int getReqSeqId();
// Names of the CSTA result codes 0-9 ("" for others).
const char* getResultStr(int result);
// Element tag of an ECMA-323 error category (0-6; greater: the last one).
int getCstaCategoryTag(int category);
// ECMA-323 local connection state text of a connection state.
const char* getConnectionStateStr(int state);
// Media flow direction text (0-3; "" for others).
const char* getFlowDirectionstr(int direction);
// Whether the operation mode lets new transactions (calls) start.
bool doesOperationTableAllowNewTransaction();
