// The call state machine's table and the look-ups its handlers share.
#include "CtigateFsm.h"

#include "CtigateEvent.h"

#include <gtest/gtest.h>

namespace
{
int runIn(int state, int eventId)
{
    cCtigateEvent e;
    e.m_eventId = eventId;
    return CtigateFsmRun(state, &e, nullptr);
}
} // namespace

TEST(CtigateFsm, EachStateHasItsRowCountWithTheDefaultRow)
{
    const int counts[] = {35, 20, 22, 47, 16, 38, 23, 18, 43, 36};
    for (int state = 0; state < 10; ++state)
        EXPECT_EQ(CtigateFsmRowCount(state), counts[state]) << state;
    EXPECT_EQ(CtigateFsmRowCount(10), 0);
    EXPECT_STREQ(CTIGATEFSM.name(), "CTI GATE");
    EXPECT_EQ(CTIGATEFSM.defaultEvent(), 58);
}

TEST(CtigateFsm, RowsThatDifferFromTheirNeighbours)
{
    const struct
    {
        int state;
        int event;
        tCtigateHandler handler;
    } cases[] = {
        // An Alternate request while alerting answers the call.
        {CTIGATE_STATE_ALERTING, EvCstaAlternateRequest, CstaRequestAnswer},
        {CTIGATE_STATE_CONNECTED, EvCstaAlternateRequest, CstaRequestAlternate},
        // Retrieved events run the established handler.
        {CTIGATE_STATE_HOLD, EV_CSTA_RETRIEVED, CstaHandleConnected},
        {CTIGATE_STATE_HOLD_ON_HELD, EV_CSTAB_RETRIEVED, CstaHandleConnected},
        // Transfer has no row in HeldConnected; Consult, Conference and
        // SingleStepTransfer have.
        {CTIGATE_STATE_HELD_CONNECTED, EvCstaTransferRequest, CstaHandleUnexpected},
        {CTIGATE_STATE_HELD_CONNECTED, EvCstaConsultRequest, CstaRequestConsult},
        {CTIGATE_STATE_HELD_CONNECTED, EvCstaConferenceRequest, CstaRequestConference},
        {CTIGATE_STATE_HELD_CONNECTED, EvCstaSingleStepTransferRequest, CstaRequestSingleStepTransfer},
        {CTIGATE_STATE_HOLD, EvCstaTransferRequest, CstaRequestTransfer},
        // Call-starting requests only in Null.
        {CTIGATE_STATE_NULL, EvCstaMakeCallRequest, CstaRequestMakeCall},
        {CTIGATE_STATE_NULL, EvCstaGroupPickupCallRequest, CstaRequestPickupCall},
        {CTIGATE_STATE_NULL, EvCstaJoinCallRequest, CstaRequestJoinCall},
        {CTIGATE_STATE_NULL, EvCstaCallBackNonCallRelatedRequest, CstaRequestCallBackNonCallRelated},
        {CTIGATE_STATE_CONNECTED, EvCstaMakeCallRequest, CstaHandleUnexpected},
        {CTIGATE_STATE_INITIATED, EvCstaJoinCallRequest, CstaHandleUnexpected},
        // Rows of every state, and rows of none.
        {CTIGATE_STATE_OFFERED, EvCstaClearConnectionRequest, CstaRequestClearConnection},
        {CTIGATE_STATE_FAILED, EV_CSTA_RESPONSE, CstaHandleCstaResponse},
        {CTIGATE_STATE_FAILED, EV_CSTAB_FAILED, CstaHandleUnexpected},
        {CTIGATE_STATE_INITIATED, EV_CSTA_DELIVERED, CstaHandleUnexpected},
        {CTIGATE_STATE_OFFERED, EvCstaAcceptCallRequest, CstaRequestAccept},
        {CTIGATE_STATE_CONNECTED, EV_CSTAB_DIGITSGENERATED, CstaHandleDigitsGenerated},
        {CTIGATE_STATE_CONNECTED, EV_CSTAB_ORIGINATED, CstaHandleUnexpected},
        {CTIGATE_STATE_NULL, EvCstaAreUThere, CstaHandleUnexpected},
        {CTIGATE_STATE_CONNECTED, EvCstaAddToConferenceRequest, CstaHandleUnexpected},
        {CTIGATE_STATE_NULL, EvCstaSessionStartRequest, CstaHandleUnexpected},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CtigateFsmHandlerOf(c.state, c.event), c.handler) << c.state << "/" << c.event;
}

TEST(CtigateFsm, AnEventWithoutARowIsNotExpectedAndChangesNothing)
{
    EXPECT_EQ(runIn(CTIGATE_STATE_CONNECTED, EvCstaMakeCallRequest), CTIGATE_RESULT_UNEXPECTED);
    EXPECT_EQ(runIn(CTIGATE_STATE_HELD_CONNECTED, EvCstaTransferRequest), CTIGATE_RESULT_UNEXPECTED);
    // A state the table does not hold runs nothing.
    EXPECT_EQ(runIn(11, EvCstaMakeCallRequest), STATE_EVENT_NO_HANDLER);
}

TEST(CtigateFsm, StateKeepsOneToSevenAndMapsTheRestToNull)
{
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0};
    for (int s = 0; s <= 10; ++s)
        EXPECT_EQ(State(s), expected[s]) << s;
    EXPECT_EQ(State(-1), 0);
}

TEST(CtigateFsm, NamesOfResultsConnectionStatesAndFlowDirections)
{
    EXPECT_STREQ(getResultStr(0), "CSTA_RESULT_ACCEPTED");
    EXPECT_STREQ(getResultStr(6), "CSTA_RESULT_INVALIDDEVICESTATE");
    EXPECT_STREQ(getResultStr(9), "CSTA_RESULT_RESOURCEBUSY");
    EXPECT_STREQ(getResultStr(10), "");
    EXPECT_STREQ(getResultStr(-1), "");

    const char* states[] = {"null", "initiated", "alerting", "connected", "fail",
                            "hold", "queued", "alerting", "null", "null"};
    for (int s = 0; s < 10; ++s)
        EXPECT_STREQ(getConnectionStateStr(s), states[s]) << s;

    EXPECT_STREQ(getFlowDirectionstr(0), "none");
    EXPECT_STREQ(getFlowDirectionstr(3), "transmitAndReceive");
    EXPECT_STREQ(getFlowDirectionstr(4), "");
}

TEST(CtigateFsm, ErrorCategoryTags)
{
    const int tags[] = {1970, 249, 1971, 1972, 1973, 1974, 1975, 1976, 1976};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(getCstaCategoryTag(c), tags[c]) << c;
    EXPECT_EQ(getCstaCategoryTag(100), 1976);
}

TEST(CtigateFsm, RequestSequenceNumbersCountUp)
{
    const int first = getReqSeqId();
    EXPECT_GE(first, 1);
    EXPECT_EQ(getReqSeqId(), first + 1);
    EXPECT_EQ(getReqSeqId(), first + 2);
}
