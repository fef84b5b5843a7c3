// What call processing does with a handler's outcome beyond the new state:
// call events of a context that sends none are dropped, and state changes
// between holding, talking and alerting refresh the services permitted of
// the device's other calls.
#include "CtigateCpThread.h"

#include "CstaCallContext.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateOutgoing.h"
#include "DalDb.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ctigate_cp_outcome_test
{
namespace
{
// Events are run through cCtigateCpThread::process with a small state machine whose handler
// returns a preset result and may attach a preset response element. The tests then look at what
// remains around the state change: whether an outgoing message is still attached, whether the
// static refresh flag was raised, and which call presence is recorded for the reporting device.
// g_result and g_element are shared with the handler, so they must be set before the event is
// processed; run() sets the result, the test sets the element.
int g_result = 0;
const char* g_element = nullptr; // name of the element the handler attaches, none: nothing attached

int attachingHandler(void* ev, void*)
{
    auto* e = static_cast<cCtigateEvent*>(ev);
    if (g_element != nullptr)
    {
        // The element's name is turned into an id through the tag table, so InitCSTATags must have
        // succeeded first. The response is moved into the event, which owns it from then on.
        auto response = std::make_unique<cCtigateApplResponse>("2001", "0007", 3);
        response->setCstaEvResponsePtr(cElementBase::Create(GetCSTATags().GetIdFromString(g_element), GetCSTATags()));
        e->attach(std::move(response), CTIGATE_OUT_APPL_RESPONSE);
    }
    return g_result;
}
int unexpected(void* e, void* c)
{
    return CstaHandleUnexpected(static_cast<cCtigateEvent*>(e), static_cast<cCstaCallContext*>(c));
}

// Events outside this table have no test handler. The row for 58 carries the same number that is
// passed to the machine's constructor below.
constexpr sStateEvent g_rows[] = {{EV_CSTA_ESTABLISHED, attachingHandler},
                                  {EV_CSTA_CONNECTION_CLEARED, attachingHandler},
                                  {EV_CSTA_HELD, attachingHandler},
                                  {58, unexpected}};
// States 0 to 9 share the same rows, so the stored state never changes which handler runs, only
// what process makes of its result. The entry with -1 and no rows closes the table.
constexpr sStateEvent g_states[] = {{0, g_rows}, {1, g_rows}, {2, g_rows}, {3, g_rows}, {4, g_rows}, {5, g_rows},
                                    {6, g_rows}, {7, g_rows}, {8, g_rows}, {9, g_rows}, {-1, nullptr}};
const cStateEventMachine g_fsm(g_states, "TEST", 58);

class CtigateCpOutcome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store directory has to be set before the store is detached and its mapping rebuilt,
        // so that the test works on its own files and not on those of an earlier one. The database
        // path lies in the same directory. The empty sink takes replication calls and drops them.
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_cp_outcome");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(13);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        g_element = nullptr;
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
    }
    void TearDown() override
    {
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
    }

    static std::string stored(int32_t state, int32_t flags2 = 0, const char* dn = "2001")
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        // The counter lives as long as the test program, so ids do not repeat between tests. It
        // also forms the call id as 32 hex digits: serial 26 gives thirty zeros followed by 1A.
        static int serial = 0;
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "F%d", ++serial);
        // Each context is a call of its own.
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "%032X", serial);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        c.m_connectionState = state;
        c.m_flags = CCFLAG_ESTABLISHED;
        c.m_flags2 = flags2;
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c.m_cstaCtxId;
    }

    // Runs one event; whether an outgoing message is left to send.
    static bool run(const std::string& ctxId, int eventId, int result, cCtigateEvent& e, const char* reporting = "")
    {
        // With the default empty number the event names no reporting device. Presence tests pass a
        // number here to have that device's calls reported.
        e.m_reportingDevice.deviceID.setDn(reporting);
        g_result = result;
        std::snprintf(e.m_cstaCtxId, sizeof e.m_cstaCtxId, "%s", ctxId.c_str());
        e.m_eventId = eventId;
        cCstaCallContext scratch;
        EXPECT_EQ(cCtigateCpThread::process(&e, scratch, g_fsm), CTIGATE_CP_PROCESSED);
        // This is also false when the handler attached nothing, so the return value tells of a
        // dropped message only in tests that set g_element.
        return e.outgoing() != nullptr;
    }
};
} // namespace

TEST_F(CtigateCpOutcome, AContextThatSendsNoResponseDropsItsCallEventsOnly)
{
    // The bit 0x4 decides the outcome: 0x10000 alone does not stop an event, and together with 0x4
    // it does not rescue one. Failure text prints the flags in decimal, so that combined row shows
    // as 65540.
    const struct
    {
        int32_t flags2;
        const char* element;
        bool sent;
    } cases[] = {
        {0x4, "HeldEvent", false},
        {0x4, "EstablishedEvent", false},
        {0x4 | 0x10000, "ConnectionClearedEvent", false},
        {0x4, "HoldCallResponse", true},   // a response to the application still goes
        {0x0, "HeldEvent", true},
        {0x10000, "EstablishedEvent", true},
    };
    for (const auto& c : cases)
    {
        const std::string id = stored(CSTA_CONNECTED, c.flags2);
        g_element = c.element;
        cCtigateEvent e;
        // The event id is the same for all rows. What differs is the attached element, so dropping
        // follows from what is about to be sent and not from the event that was received.
        EXPECT_EQ(run(id, EV_CSTA_HELD, CTIGATE_RESULT_NO_CHANGE, e), c.sent) << c.element << " " << c.flags2;
        int32_t state = -1;
        EXPECT_EQ(cCstaCallContext::getConnectionState(id.c_str(), state), 0);
        EXPECT_EQ(state, CSTA_CONNECTED) << "the dropped event changes no state";
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

TEST_F(CtigateCpOutcome, HoldingTalkingAndAnsweringRefreshTheOtherCallsServices)
{
    // The start state, the result and the event all matter. Hold to connected counts on an
    // established event but not on a cleared connection, whereas connected to hold counts even on
    // a cleared connection. No change of state means no refresh.
    const struct
    {
        int32_t from;
        int eventId;
        int result;
        bool refreshed;
    } cases[] = {
        {CSTA_HOLD, EV_CSTA_ESTABLISHED, CSTA_CONNECTED, true},
        {CSTA_HOLDONHELD, EV_CSTA_ESTABLISHED, CSTA_HELDCONNECTED, true},
        {CSTA_HOLD, EV_CSTA_CONNECTION_CLEARED, CSTA_CONNECTED, false}, // a cleared connection does not count
        {CSTA_CONNECTED, EV_CSTA_HELD, CSTA_HOLD, true},
        {CSTA_HELDCONNECTED, EV_CSTA_HELD, CSTA_HOLDONHELD, true},
        {CSTA_CONNECTED, EV_CSTA_CONNECTION_CLEARED, CSTA_HOLD, true},
        {CSTA_ALERTING, EV_CSTA_ESTABLISHED, CSTA_CONNECTED, true},
        {CSTA_ALERTING, EV_CSTA_ESTABLISHED, CSTA_HELDCONNECTED, false},
        {CSTA_INITIATED, EV_CSTA_ESTABLISHED, CSTA_CONNECTED, false},
        {CSTA_CONNECTED, EV_CSTA_ESTABLISHED, CSTA_CONNECTED, false},
        {CSTA_HOLD, EV_CSTA_ESTABLISHED, CTIGATE_RESULT_NO_CHANGE, false},
    };
    for (const auto& c : cases)
    {
        // The flag is static, so a true left by the row before could otherwise be taken for this
        // row's result.
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        const std::string id = stored(c.from);
        cCtigateEvent e;
        // The return value is ignored because SetUp leaves g_element null and nothing is attached.
        run(id, c.eventId, c.result, e);
        EXPECT_EQ(cCtigateApplEvent::m_updateOtherLegsServicesPermitted, c.refreshed)
            << c.from << " -> " << c.result << " on " << c.eventId;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

TEST_F(CtigateCpOutcome, TheReportingDevicesCallPresenceFollowsItsCalls)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(301, "2101"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberPresence("2101", 1), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriber(302, "2102"), RSS::RSS_OK); // keeps no presence
    std::vector<int32_t> audio, message, video;

    // An event that names no reporting device updates nothing.
    const std::string quiet = stored(CSTA_CONNECTED, 0, "2101");
    {
        cCtigateEvent e;
        run(quiet, EV_CSTA_HELD, CSTA_HOLD, e);
    }
    // The subscriber exists and is set up for presence, but no call presence has been written yet,
    // so reading it still finds no entry.
    EXPECT_EQ(RSS::SubStatusTblModifier::readCallPresence("2101", audio, message, video), RSS::RSS_NO_SUCH_SUBSCRIBER);

    // A held call and a second, connected one: both states, in the store's order.
    const std::string second = stored(CSTA_ALERTING, 0, "2101");
    {
        cCtigateEvent e;
        // Only the second call is named by this event, yet the presence must also show the first
        // one, which went to hold earlier without a report. The list is therefore built from the
        // device's stored contexts and not from the current event alone.
        run(second, EV_CSTA_ESTABLISHED, CSTA_CONNECTED, e, "2101");
    }
    ASSERT_EQ(RSS::SubStatusTblModifier::readCallPresence("2101", audio, message, video), RSS::RSS_OK);
    // Sorting a copy keeps the check independent of the store's order; the expected list has the
    // lower state value first.
    std::vector<int32_t> sorted = audio;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{CSTA_CONNECTED, CSTA_HOLD}));
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(video.empty());

    // Both calls end: the device is reported without calls.
    for (const std::string& id : {quiet, second})
    {
        cCtigateEvent e;
        run(id, EV_CSTA_CONNECTION_CLEARED, CTIGATE_RESULT_END, e, "2101");
    }
    // An entry with no calls differs from no entry at all: the read now succeeds and gives an
    // empty list. The vector still holds two states from the read before, so the read has to
    // replace its contents.
    ASSERT_EQ(RSS::SubStatusTblModifier::readCallPresence("2101", audio, message, video), RSS::RSS_OK);
    EXPECT_TRUE(audio.empty());

    // A subscriber that keeps no presence is not reported.
    const std::string other = stored(CSTA_ALERTING, 0, "2102");
    {
        cCtigateEvent e;
        run(other, EV_CSTA_ESTABLISHED, CSTA_CONNECTED, e, "2102");
    }
    EXPECT_EQ(RSS::SubStatusTblModifier::readCallPresence("2102", audio, message, video), RSS::RSS_NO_SUCH_SUBSCRIBER);
}
} // namespace ctigate_cp_outcome_test
