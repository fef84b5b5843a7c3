// Actions of the transaction state table: int (event, transaction), the
// event a cSipEvent and the transaction a cSipTransactionBase, both passed
// untyped as the state-event engine hands them. 0 handled, 1 failure.
#pragma once

#include "cStateEventMachine.h"

#include <cstddef>
#include <string>
#include <string_view>

class cSipTransactionBase;

int txHandleUnexpectedEvents(void* event, void* tx);
int txDeleteRequestEvent(void* event, void* tx);
int txHandleTransportErrorEvent(void* event, void* tx);
int txHandleResendMsgWNewConnHdlEvent(void* event, void* tx);

int serverNetworkRequestEvent(void* event, void* tx);
int serverNetworkDupReqEvent(void* event, void* tx);
int serverNetworkAckEvent(void* event, void* tx);
int serverUser1XXResponseEvent(void* event, void* tx);
int serverUserNXXResponseEvent(void* event, void* tx);

int clientUserReqestEvent(void* event, void* tx);
int clientNetwork1XXResponseEvent(void* event, void* tx);
int clientNetworkNXXResponseEvent(void* event, void* tx);
int clientNetworkNXXDupRespEvent(void* event, void* tx);

int timerExpiredEvent(void* event, void* tx);
class cSipEvent;
int invClientTimerExpired(cSipEvent* e, cSipTransactionBase* t);
int invServerTimerExpired(cSipEvent* e, cSipTransactionBase* t);
int nonInvClientTimerExpired(cSipEvent* e, cSipTransactionBase* t);
int nonInvServerTimerExpired(cSipEvent* e, cSipTransactionBase* t);

extern const cStateEventMachine SipTxStateEngine;

// Client timers after a send, and the duration index of a supervision time.
void setClientTimers(cSipTransactionBase* t);
void setClientPartialTimers(cSipTransactionBase* t);
int determineTimerType(int ms);

// The value of the first header named name or compact in a message text
// (continuation lines included, without the line end), a view into the
// text; empty when absent.
std::string_view sipTxRawHeaderValue(const char* text, size_t length, const char* name, const char* compact);

// One header asked of sipTxRawHeaderValues: its names and, once read, the
// value of its first line (found tells an empty value from an absent one).
struct sTxRawHeaderAsk
{
    const char* m_name;
    const char* m_compact;
    std::string_view m_value{};
    bool m_found = false;
};

// The values of several headers read in one walk of the header part, each
// as sipTxRawHeaderValue reads it (at most four); the walk stops once every
// one is found.
void sipTxRawHeaderValues(const char* text, size_t length, sTxRawHeaderAsk* asks, size_t count);
