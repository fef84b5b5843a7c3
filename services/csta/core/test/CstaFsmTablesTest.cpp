// Which events the side machines run nothing for, and which rows run a
// handler that always stores the record: those the side models may handle in
// place of a copy of the call's record.
#include <gtest/gtest.h>

#include "CstaFsm.h"
#include "CstaEnums.h"
#include "CstaStates.h"
#include "UceEnums.h"

namespace
{
// Both tables share this row type, but the answer means something different in each: in kCases
// true says the machine runs nothing for the event, in kStoringCases it says the row's handler
// stores on every path. A row can't be moved between them unchanged: A Delivered with
// EvUCEMediaSrvrReq is true in the first and false in the second.
struct sUnhandledCase
{
    // Printed when the row fails. The loops set no trace scope, so this text is what tells which
    // row it was.
    const char* what;
    // 0 is the A side's machine and 1 the B side's. 2 stands for a side that does not exist, for
    // which false is expected from the functions under test.
    int32_t side;
    // The value 100 lies past the worked-out answers: no row is found, so the event counts as
    // unhandled and nothing as stored.
    int32_t state;
    // The value 300 lies past the worked-out answers and falls to the catch-all, giving true in
    // kCases and false in kStoringCases.
    int32_t event;
    bool answer;  // the function's answer for the row
};

// Reaching the catch-all is not enough for true. In A Delivered, EvUCEMediaSrvrReq is true, but
// EvUCECstaRequest is false because the catch-all refuses it, and the send-event timer is false
// because the catch-all flushes it. Information the side model reads first is false as well.
const sUnhandledCase kCases[] = {
    {"A Delivered, media server request: catch-all", 0, CSTA_DELIVERED, EvUCEMediaSrvrReq, true},
    {"A Releasing, release of B: catch-all", 0, CSTA_RELEASING, EvUCEReleaseB, true},
    {"B Established, release request of the system: catch-all", 1, CSTA_ESTABLISHED, EvUCEReleaseReqS, true},
    {"A Delivered, the catch-all event itself", 0, CSTA_DELIVERED, CSTA_DEFAULT_EVENT, true},
    {"B in a state it has no row for (MakeCall)", 1, CSTA_A_MAKECALL, EvUCEReleaseA, true},
    {"A Releasing, release ack of A: a handler", 0, CSTA_RELEASING, EvUCEReleaseAckA, false},
    {"A MakeCall, set-up ack: a handler", 0, CSTA_A_MAKECALL, EvUCESetupAck, false},
    {"B Idle, set-up: a handler", 1, CSTA_IDLE, EvUCESetupCommon, false},
    {"A Delivered, a request the catch-all refuses", 0, CSTA_DELIVERED, EvUCECstaRequest, false},
    {"A Delivered, the send-event timer the catch-all flushes", 0, CSTA_DELIVERED, CSTA_EV_SEND_EVENT_TIMER, false},
    {"A Delivered, information the side model reads first", 0, CSTA_DELIVERED, EvUCECstaInfo, false},
    {"B Established, multi-way information the side model reads first", 1, CSTA_ESTABLISHED, EvUCEMWCInfoB, false},
    {"A Delivered, address complete that carries the allow-event value", 0, CSTA_DELIVERED, EvUCEAddrCompl, false},
    {"A Delivered, the CSTA timer", 0, CSTA_DELIVERED, EvUCECstaTimeout, false},
    {"no such side", 2, CSTA_DELIVERED, EvUCEMediaSrvrReq, false},
    {"an event past the worked-out answers: catch-all", 0, CSTA_DELIVERED, 300, true},
    {"a state past the worked-out answers: no row", 1, 100, EvUCEReleaseA, true},
    {"B Releasing, release ack of B: a handler", 1, CSTA_RELEASING, EvUCEReleaseAckB, false},
    // The called side's release request marks the side released while it
    // transfers or confers, so its acknowledgement reports both parties.
    {"A Transferring, release request of B: a handler", 0, CSTA_TRANSFERRING, EvUCEReleaseReqB, false},
    {"B Transferring, release request of B: a handler", 1, CSTA_TRANSFERRING, EvUCEReleaseReqB, false},
    {"A Conferencing, release request of B: a handler", 0, CSTA_CONFERENCING, EvUCEReleaseReqB, false},
    {"B Conferencing, release request of B: a handler", 1, CSTA_CONFERENCING, EvUCEReleaseReqB, false},
};

// Rows of a basic CTI call whose handler always stores, and rows next to them
// whose handler may end without a store, or that the machine does not run.
const sUnhandledCase kStoringCases[] = {
    {"A Idle, set-up request of a MakeCall", 0, CSTA_IDLE, EvUCESetupRequest, true},
    {"A MakeCall, set-up ack", 0, CSTA_A_MAKECALL, EvUCESetupAck, true},
    {"A MakeCall, address complete", 0, CSTA_A_MAKECALL, EvUCEAddrCompl, true},
    {"A ServiceInitiated, set-up", 0, CSTA_A_SVC_INITIATED, EvUCESetupCommon, true},
    {"A Originated, address complete", 0, CSTA_A_ORIGINATED, EvUCEAddrCompl, true},
    {"A Delivered, answer", 0, CSTA_DELIVERED, EvUCEAnswer, true},
    {"A answered waiting for media, CSTA information", 0, CSTA_ANSWERED_WAIT_FOR_MEDIA, EvUCECstaInfo, true},
    {"A Releasing, release ack of A", 0, CSTA_RELEASING, EvUCEReleaseAckA, true},
    {"B Idle, set-up", 1, CSTA_IDLE, EvUCESetupCommon, true},
    {"B Idle, address complete", 1, CSTA_IDLE, EvUCEAddrCompl, true},
    {"B Delivered, answer", 1, CSTA_DELIVERED, EvUCEAnswer, true},
    {"B Established, release of B", 1, CSTA_ESTABLISHED, EvUCEReleaseB, true},
    {"B Releasing, release ack of B", 1, CSTA_RELEASING, EvUCEReleaseAckB, true},
    {"A Established, a request: its handler may store nothing", 0, CSTA_ESTABLISHED, EvUCECstaRequest, false},
    {"A Releasing, release request of the system: no pilot's failure here", 0, CSTA_RELEASING, EvUCEReleaseReqS,
     true},
    {"A hunt-group redirect, release request of the system: a pilot's failure may", 0, CSTA_HUNT_GROUP_REDIRECT,
     EvUCEReleaseReqS, false},
    {"A Delivered, release request of the system: the same handler", 0, CSTA_DELIVERED, EvUCEReleaseReqS, false},
    {"A Delivered, the catch-all", 0, CSTA_DELIVERED, EvUCEMediaSrvrReq, false},
    {"B in a state it has no row for (MakeCall)", 1, CSTA_A_MAKECALL, EvUCESetupAck, false},
    {"no such side", 2, CSTA_A_MAKECALL, EvUCESetupAck, false},
    {"a state past the worked-out answers", 0, 100, EvUCESetupAck, false},
    {"an event past the worked-out answers: the catch-all", 0, CSTA_A_MAKECALL, 300, false},
};
}  // namespace

// The answer belongs to the row, not to the handler alone: EvUCEReleaseReqS on the A side is true
// in CSTA_RELEASING, but false in CSTA_HUNT_GROUP_REDIRECT and CSTA_DELIVERED, where a pilot's
// failure may end it without a store.
TEST(CstaFsmTablesTest, RowsWhoseHandlerAlwaysStores)
{
    for (const sUnhandledCase& c : kStoringCases)
        EXPECT_EQ(CstaRowAlwaysStores(c.side, c.state, c.event), c.answer) << c.what;
}

// By event alone, EvUCECstaRequest in A Established has to be false, since some request kinds may
// store nothing. Asking by kind narrows this: ClearConnection there is true and HoldCall false.
// The state still counts, as ClearConnection in A Delivered runs another handler and is false.
TEST(CstaFsmTablesTest, RequestRowsWhoseHandlerAlwaysStoresForTheKind)
{
    struct sRequestCase
    {
        const char* what;
        int32_t side;
        int32_t state;
        // A CSTA_REQ_ value, not an event. Both are int32_t, so the compiler would not notice one
        // passed for the other.
        int32_t kind;
        bool answer;
    } cases[] = {
        {"A Established, ClearConnection", 0, CSTA_ESTABLISHED, CSTA_REQ_CLEARCONNECTION, true},
        {"B Established, ClearConnection", 1, CSTA_ESTABLISHED, CSTA_REQ_CLEARCONNECTION, true},
        {"A Established, HoldCall: a path that may store nothing", 0, CSTA_ESTABLISHED, CSTA_REQ_HOLDCALL, false},
        {"A Established, single-step transfer", 0, CSTA_ESTABLISHED, CSTA_REQ_SINGLESTEPTRANSFERCALL, false},
        {"A Delivered, ClearConnection: another handler", 0, CSTA_DELIVERED, CSTA_REQ_CLEARCONNECTION, false},
        {"no such side", 2, CSTA_ESTABLISHED, CSTA_REQ_CLEARCONNECTION, false},
    };
    for (const sRequestCase& c : cases)
        EXPECT_EQ(CstaRequestRowAlwaysStores(c.side, c.state, c.kind), c.answer) << c.what;
}

// A row with a handler of its own must give false even where its neighbours fall through: in A
// Releasing, EvUCEReleaseB is true and EvUCEReleaseAckA false.
TEST(CstaFsmTablesTest, EventsTheMachinesRunNothingFor)
{
    // The check needs only the three numbers; no call context or record is set up, so rows can be
    // added in any order. EXPECT lets one run report every row that differs.
    for (const sUnhandledCase& c : kCases)
        EXPECT_EQ(CstaEventIsUnhandled(c.side, c.state, c.event), c.answer) << c.what;
}
