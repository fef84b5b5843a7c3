// Which events the side machines run nothing for: those the side models may
// handle in place of a copy of the call's record.
#include <gtest/gtest.h>

#include "CstaFsm.h"
#include "CstaStates.h"
#include "UceEnums.h"

namespace
{
struct sUnhandledCase
{
    const char* what;
    int32_t side;
    int32_t state;
    int32_t event;
    bool unhandled;
};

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
};
}  // namespace

TEST(CstaFsmTablesTest, EventsTheMachinesRunNothingFor)
{
    for (const sUnhandledCase& c : kCases)
        EXPECT_EQ(CstaEventIsUnhandled(c.side, c.state, c.event), c.unhandled) << c.what;
}
