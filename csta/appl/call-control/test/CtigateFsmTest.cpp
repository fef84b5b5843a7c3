// The call state machine's table and the look-ups its handlers share.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CtigateEvent.h"

#include "CstaTags.h"

#include <gtest/gtest.h>

namespace
{
// The event carries only its id, and no call context goes with it, so use this helper just for
// pairs that end in the unexpected handler or in no handler. A pair with a working handler would
// run that handler on an otherwise empty event.
int runIn(int state, int eventId)
{
    cCtigateEvent e;
    e.m_eventId = eventId;
    return CtigateFsmRun(state, &e, nullptr);
}
} // namespace

// The default row is part of each count, so adding or removing a row in one state changes the
// number at that state's index here. State 10 is one past the last state and counts 0 rows.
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
    // These cases look handlers up without running them, so requests that would need a real call
    // can be checked here. A pair without a row of its own yields CstaHandleUnexpected, which is
    // how a missing row shows.
    const struct
    {
        int state;
        int event;
        tCtigateHandler handler;
    } cases[] = {
        // An Alternate request while alerting answers the call.
        {CSTA_ALERTING, EvCstaAlternateRequest, CstaRequestAnswer},
        {CSTA_CONNECTED, EvCstaAlternateRequest, CstaRequestAlternate},
        // Retrieved events run the established handler.
        {CSTA_HOLD, EV_CSTA_RETRIEVED, CstaHandleConnected},
        {CSTA_HOLDONHELD, EV_CSTAB_RETRIEVED, CstaHandleConnected},
        // Transfer has no row in HeldConnected; Consult, Conference and
        // SingleStepTransfer have.
        {CSTA_HELDCONNECTED, EvCstaTransferRequest, CstaHandleUnexpected},
        {CSTA_HELDCONNECTED, EvCstaConsultRequest, CstaRequestConsult},
        {CSTA_HELDCONNECTED, EvCstaConferenceRequest, CstaRequestConference},
        {CSTA_HELDCONNECTED, EvCstaSingleStepTransferRequest, CstaRequestSingleStepTransfer},
        {CSTA_HOLD, EvCstaTransferRequest, CstaRequestTransfer},
        // Call-starting requests only in Null.
        {CSTA_NULL, EvCstaMakeCallRequest, CstaRequestMakeCall},
        {CSTA_NULL, EvCstaGroupPickupCallRequest, CstaRequestPickupCall},
        {CSTA_NULL, EvCstaJoinCallRequest, CstaRequestJoinCall},
        {CSTA_NULL, EvCstaCallBackNonCallRelatedRequest, CstaRequestCallBackNonCallRelated},
        {CSTA_CONNECTED, EvCstaMakeCallRequest, CstaHandleUnexpected},
        {CSTA_INITIATED, EvCstaJoinCallRequest, CstaHandleUnexpected},
        // Rows of every state, and rows of none.
        {CSTA_OFFERED, EvCstaClearConnectionRequest, CstaRequestClearConnection},
        {CSTA_FAILED, EV_CSTA_RESPONSE, CstaHandleCstaResponse},
        {CSTA_FAILED, EV_CSTAB_FAILED, CstaHandleUnexpected},
        {CSTA_INITIATED, EV_CSTA_DELIVERED, CstaHandleUnexpected},
        {CSTA_OFFERED, EvCstaAcceptCallRequest, CstaRequestAccept},
        {CSTA_CONNECTED, EV_CSTAB_DIGITSGENERATED, CstaHandleDigitsGenerated},
        {CSTA_CONNECTED, EV_CSTAB_ORIGINATED, CstaHandleUnexpected},
        {CSTA_NULL, EvCstaAreUThere, CstaHandleUnexpected},
        {CSTA_CONNECTED, EvCstaAddToConferenceRequest, CstaHandleUnexpected},
        {CSTA_NULL, EvCstaSessionStartRequest, CstaHandleUnexpected},
    };
    // The message gives state and event as numbers, the only means of telling which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(CtigateFsmHandlerOf(c.state, c.event), c.handler) << c.state << "/" << c.event;
}

TEST(CtigateFsm, AnEventWithoutARowIsNotExpectedAndChangesNothing)
{
    // Both pairs also stand in the table above; here the handler really runs and its result is
    // checked.
    EXPECT_EQ(runIn(CSTA_CONNECTED, EvCstaMakeCallRequest), CTIGATE_RESULT_UNEXPECTED);
    EXPECT_EQ(runIn(CSTA_HELDCONNECTED, EvCstaTransferRequest), CTIGATE_RESULT_UNEXPECTED);
    // A state the table does not hold runs nothing.
    EXPECT_EQ(runIn(11, EvCstaMakeCallRequest), STATE_EVENT_NO_HANDLER);
}

TEST(CtigateFsm, StateKeepsOneToSevenAndMapsTheRestToNull)
{
    // The table has rows for states 8 and 9 too, yet State gives 0 for them, so its result can't
    // tell those states from null.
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
    // A number outside the known results, on either side, gives an empty string and not a null
    // pointer, so the name can be printed unchecked.
    EXPECT_STREQ(getResultStr(10), "");
    EXPECT_STREQ(getResultStr(-1), "");

    // Names are not unique: 2 and 7 are both "alerting", and 0, 8 and 9 are all "null". A name
    // can't be turned back into its state.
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
    int dup = 0;
    // The names below are looked up in the loaded dictionary, so nothing after this can be checked
    // if loading fails.
    ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    const char* names[] = {"operation", "security", "stateIncompatibility", "systemResourceAvailability",
                           "subscribedResourceAvailability", "performanceManagement", "privateDataInformation",
                           "unspecified", "unspecified"};
    // The element tags of the ECMA-323 categories, in their order.
    const int tags[] = {1970, 249, 1971, 1972, 1973, 1974, 1975, 1976, 1976};
    for (int c = 0; c < 9; ++c)
    {
        // Tag 249 breaks the run from 1970 to 1976, so a tag can't be computed by adding the
        // category to a base.
        EXPECT_EQ(getCstaCategoryTag(c), tags[c]) << c;
        EXPECT_STREQ(GetCSTATags().GetStringFromId(getCstaCategoryTag(c)), names[c]) << c;
    }
    // An unknown category falls back to the tag of 7, "unspecified", as 8 does above.
    EXPECT_EQ(getCstaCategoryTag(100), getCstaCategoryTag(7));
}

TEST(CtigateFsm, RequestSequenceNumbersCountUp)
{
    // The counter may already have been used in this process, so the test compares with the first
    // number it gets and not with a fixed one.
    const int first = getReqSeqId();
    EXPECT_GE(first, 1);
    EXPECT_EQ(getReqSeqId(), first + 1);
    EXPECT_EQ(getReqSeqId(), first + 2);
}
