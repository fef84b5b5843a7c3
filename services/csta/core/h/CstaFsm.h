// The state machines of the two CSTA sides. Every state of a side has an
// action table ending with its catch-all row (event 198); the state Parts
// fill the rows of their states in place.
#pragma once

#include "cStateEventMachine.h"

constexpr int CSTA_DEFAULT_EVENT = 198;

extern const sStateEvent fsmATable[36];
extern const sStateEvent fsmBTable[36];
extern const cStateEventMachine CstaAFsm;
extern const cStateEventMachine CstaBFsm;

// Whether the side's machine runs nothing for the event in that state: the
// state has no row, or the event reaches a row without a handler or the
// handler of unexpected events (every table's catch-all), none of which changes
// anything. False for the events the side models act on before the machine
// (requests, set-up requests, information, the timers), which may end
// without a store.
bool CstaEventIsUnhandled(int32_t side, int32_t state, int32_t event);

// Whether the handler the side's machine runs for the event in that state
// ends every path with a result the side model stores (-1, or a state of 1
// and above): the handlers marked so in the tables. The side model may
// still end such an event before its machine (see CstaDispatch.cpp).
bool CstaRowAlwaysStores(int32_t side, int32_t state, int32_t event);
// The same for the request row of the state and a request of that kind that
// the side model has taken whole into the side block.
bool CstaRequestRowAlwaysStores(int32_t side, int32_t state, int32_t kind);
