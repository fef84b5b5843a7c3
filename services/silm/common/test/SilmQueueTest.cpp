// Postponed events (both queue kinds) and the agent state and its driver.
// Leaves out the agent tables themselves (their rows keep the state here).
#include <gtest/gtest.h>

#include <cstring>

#include "SilmAgentFsmState.h"
#include "SilmException.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "UceRelease.h"
#include "SilmTestCall.h"
#include "SilmTraceFile.h"

using namespace silmService;

using SilmQueueTest = SilmCallTest;

namespace
{
// A call event with its id and one marker byte in its data.
struct sEv
{
    UceCallEvent* ev;
    explicit sEv(int id, uint8_t mark, uceModelID_t owner = 1)
    {
        ev = new UceCallEvent(static_cast<eUceEventID>(id), owner);
        ev->get_data()[0] = mark;
    }
    ~sEv() { delete ev; }
};
}  // namespace

TEST_F(SilmQueueTest, CallEventsComeBackOldestFirst)
{
    SilmODSupervisorContext od(true);
    od.initiate();
    for (uint8_t mark : {1, 2, 3}) {
        sEv e(7, mark);
        cSilmCallEventOnlyQueuePolicy::queue(e.ev);
    }
    EXPECT_TRUE(cSilmCallEventOnlyQueuePolicy::hasElements());
    EXPECT_EQ(cSilmCallEventOnlyQueuePolicy::raiseAll(d()), 3);
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].id, 7);
        EXPECT_EQ(seen[i].data[0], i + 1);
    }
    EXPECT_TRUE(cSilmCallEventOnlyQueuePolicy::isEmpty());
    od.destroyEventList();
}

// A queue that cannot take another event refuses it with the terminate flag
// (the model releases the call) and keeps what it holds.
TEST_F(SilmQueueTest, FullQueueAsksForTheCallToBeReleased)
{
    SilmODSupervisorContext od(true);
    od.initiate();
    for (int i = 0; i < SILM_MAX_QUEUED_CALL_EVENTS; ++i) {
        sEv e(7, static_cast<uint8_t>(i));
        cSilmCallEventOnlyQueuePolicy::queue(e.ev);
    }
    sEv extra(13, 99);
    try {
        cSilmCallEventOnlyQueuePolicy::queue(extra.ev);
        ADD_FAILURE() << "queued beyond the limit";
    } catch (const SilmException& e) {
        EXPECT_TRUE(e.isTerminateForced());
    }
    EXPECT_EQ(od.getEventList()->list().size(), SILM_MAX_QUEUED_CALL_EVENTS);
    // The model that caught it releases the call.
    try {
        cSilmCallEventOnlyQueuePolicy::queue(extra.ev);
    } catch (const SilmException& e) {
        SilmHandleModelException(e, d());
    }
    auto release = raised();
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].id, EvUCEReleaseReqS);
    EXPECT_EQ(release[0].owner, 3);
    cUceRelease* buffered = nullptr;
    ASSERT_EQ(m_own.getBufferedReleaseMsg(buffered), 0);
    // A service's release of its call: cause 31, reason 18, both present.
    EXPECT_EQ(buffered->m_internalReleaseReason, 18);
    EXPECT_EQ(buffered->m_causeValue, 31);
    EXPECT_EQ(buffered->m_existingMsgParameters & (UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE),
              UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE);
    cSilmCallEventOnlyQueuePolicy::destroyBuffer(d());
    EXPECT_EQ(raised().size(), static_cast<size_t>(SILM_MAX_QUEUED_CALL_EVENTS));
    EXPECT_EQ(od.getEventList(), nullptr);
}

TEST_F(SilmQueueTest, WithoutAContextTheListOperationsRefuse)
{
    sEv e(7, 1);
    EXPECT_THROW(cSilmCallEventOnlyQueuePolicy::queue(e.ev), SilmException);
    EXPECT_THROW(cSilmCallEventOnlyQueuePolicy::isEmpty(), SilmException);
    EXPECT_FALSE(cSilmCallEventOnlyQueuePolicy::isEventWithIdBuffered(EvUCESetupCommon));
    EXPECT_FALSE(cSilmCallEventOnlyQueuePolicy::removeEventWithId(EvUCESetupCommon));
    EXPECT_NO_THROW(cSilmCallEventOnlyQueuePolicy::destroyBuffer(d()));
    EXPECT_THROW(SilmAgentSvcEventQueue::get(), SilmException);
}

TEST_F(SilmQueueTest, RemoveOnlyTheNewestOfAnId)
{
    SilmODSupervisorContext od(true);
    od.initiate();
    for (uint8_t mark : {1, 2}) {
        sEv release(13, mark);
        cSilmCallEventOnlyQueuePolicy::queue(release.ev);
    }
    EXPECT_TRUE(cSilmCallEventOnlyQueuePolicy::removeEventWithIdIfExists(static_cast<eUceEventID>(13), false));
    ASSERT_EQ(od.getEventList()->list().size(), 1);
    EXPECT_EQ(od.getEventList()->list().oldest().m_data[0], 1);
    // Without a distributor the buffer goes without raising.
    cSilmCallEventOnlyQueuePolicy::destroyBuffer(nullptr);
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(od.getEventList(), nullptr);
}

// Every postponed event is raised again, in order, service events (ids
// above 198) first: a release among them is not lost whatever its place.
TEST_F(SilmQueueTest, DualQueueRaisesEveryEventInOrder)
{
    SilmAgentASvcContext a(true);
    a.initiate();
    SilmAgentSvcEventQueue& queue = SilmAgentSvcEventQueue::get();
    for (int i = 0; i < 30; ++i) {
        SilmAgSvcEvent svc(static_cast<eUceEventID>(200 + i % 20), CSILMA_model_id);
        svc.get_data()[0] = static_cast<uint8_t>(i);
        queue.queue(&svc);
    }
    for (int i = 0; i < SILM_MAX_QUEUED_CALL_EVENTS; ++i) {
        sEv e(i == SILM_MAX_QUEUED_CALL_EVENTS - 1 ? 13 : 7, static_cast<uint8_t>(i));
        queue.queue(e.ev);
    }
    SilmAgSvcEvent unexpected(static_cast<eUceEventID>(198), CSILMA_model_id);
    queue.queue(&unexpected);  // 198 is no call event: the local list
    EXPECT_EQ(queue.localList().size(), 31);
    SilmAgentSvcEventQueue::destroy(d());
    EXPECT_EQ(a.getEventList(), nullptr);
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 31u + SILM_MAX_QUEUED_CALL_EVENTS);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(seen[i].data[0], i);
    EXPECT_EQ(seen[30].id, 198);
    for (int i = 0; i < SILM_MAX_QUEUED_CALL_EVENTS; ++i) EXPECT_EQ(seen[31 + i].data[0], i);
    EXPECT_EQ(seen.back().id, 13);
}

// The agent services' own events (98-122) are filed by their id, below 198,
// in the call-event list: they wait in arrival order among the engine's
// events and come back as the agent's event class with their data.
TEST_F(SilmQueueTest, TheAgentsOwnEventsWaitAmongTheCallEvents)
{
    SilmAgentASvcContext a(true);
    a.initiate();
    SilmAgentSvcEventQueue& queue = SilmAgentSvcEventQueue::get();
    sEv first(11, 1);
    SilmAgSvcEvent own(static_cast<eUceEventID>(104), CSILMA_model_id);
    own.get_data()[0] = 2;
    sEv last(12, 3);
    SilmAgSvcEvent service(static_cast<eUceEventID>(210), CSILMA_model_id);
    queue.queue(first.ev);
    queue.queue(&own);
    queue.queue(last.ev);
    queue.queue(&service);
    EXPECT_EQ(queue.callList().size(), 3);
    EXPECT_EQ(queue.localList().size(), 1);
    EXPECT_TRUE(queue.isEventWithIdBuffered(static_cast<eUceEventID>(104)));
    for (int i = 0; i < 3; ++i) queue.raiseNextUceCallEvent(d());
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, 11);
    EXPECT_FALSE(seen[0].agentEvent);
    EXPECT_EQ(seen[1].id, 104);
    EXPECT_EQ(seen[1].owner, CSILMA_model_id);
    EXPECT_TRUE(seen[1].agentEvent);
    EXPECT_EQ(seen[1].data[0], 2);
    EXPECT_EQ(seen[2].id, 12);
    EXPECT_TRUE(queue.hasSvcEvents());
    SilmAgentSvcEventQueue::destroy(d());
    EXPECT_EQ(raised().size(), 1u);
}

TEST_F(SilmQueueTest, DualQueueOneAtATimeAndRemoval)
{
    SilmAgentBSvcContext b(true);
    b.initiate();
    SilmAgentSvcEventQueue& queue = SilmAgentSvcEventQueue::get();
    sEv call(11, 5, 2);
    SilmAgSvcEvent svc(static_cast<eUceEventID>(104), CSILMB_model_id);
    queue.queue(call.ev);
    queue.queue(&svc);
    EXPECT_TRUE(queue.isEventWithIdBuffered(static_cast<eUceEventID>(11)));
    EXPECT_TRUE(queue.isEventWithIdBuffered(static_cast<eUceEventID>(104)));
    queue.raiseNextUceCallEvent(d());
    auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 11);
    EXPECT_EQ(seen[0].owner, 2);
    EXPECT_EQ(seen[0].data[0], 5);
    EXPECT_TRUE(queue.removeEventWithId(static_cast<eUceEventID>(104)));
    EXPECT_TRUE(queue.isEmpty());
    SilmAgentSvcEventQueue::destroy(d());
    SilmAgentSvcEventQueue::destroy(d());  // already destroyed: nothing happens
}

// ---- agent state ---------------------------------------------------------------------
TEST_F(SilmQueueTest, PackedStateReadsAsGlobalAndLocal)
{
    ASSERT_EQ(host()->initiate_service(CSILMA_model_id), 0);
    ASSERT_EQ(host()->set_service_state(CSILMA_model_id, 0x0401), 0);
    SilmAgentAFsmState state(host());
    EXPECT_EQ(state.getGlobalState(), 4);
    EXPECT_EQ(state.getLocalState(), 1);
    EXPECT_STREQ(state.toString(), "SilmAConnected - SilmWaitForRequest");
    EXPECT_FALSE(state.isIdle());
    state.setGlobalState(-1);
    EXPECT_FALSE(state.isModified());  // -1 keeps the state: nothing to write
    state.setLocalState(0);
    EXPECT_TRUE(state.isIdle());
    EXPECT_THROW(SilmAgentFsmState(nullptr, CSILMA_model_id), SilmException);
}

TEST_F(SilmQueueTest, StableStatesTable)
{
    for (int g = 0; g < 14; ++g)
        EXPECT_EQ(SilmAgentFsmState::isStableGlobal(g), g == 0 || g == 4 || g == 6 || g == 8 || g == 9) << g;
    for (int l = 0; l < 64; ++l) {
        const bool stable = l == 0 || l == 1 || l == 7 || l == 8 || l == 20 || l == 21 || l == 26 || l == 27;
        EXPECT_EQ(SilmAgentFsmState::isStableLocal(l), stable) << l;
    }
}

TEST_F(SilmQueueTest, WrittenBackOnlyWhenChanged)
{
    ASSERT_EQ(host()->initiate_service(CSILMB_model_id), 0);
    ASSERT_EQ(host()->set_service_state(CSILMB_model_id, 0x0607), 0);
    {
        SilmAgentBFsmState state(host());
        ASSERT_EQ(host()->set_service_state(CSILMB_model_id, 0x0102), 0);  // someone else writes
    }
    EXPECT_EQ(host()->get_service_state(CSILMB_model_id), 0x0102);  // unchanged state not written
    {
        SilmAgentBFsmState state(host());
        state.setCombinedState(4, 20);
    }
    EXPECT_EQ(host()->get_service_state(CSILMB_model_id), 0x0414);
}

// A changed state that the host refuses to take back is logged as the
// failure that reports it: "SilmException(0)-" and the failure's text.
TEST_F(SilmQueueTest, RefusedWriteBackIsLoggedAsItsFailure)
{
    ASSERT_EQ(host()->initiate_service(CSILMB_model_id), 0);
    ASSERT_EQ(host()->terminate_service(CSILMB_model_id), 0);  // the host takes no state of 198 now
    std::string text;
    {
        cSilmTraceFile trace("silm_state_write_back");
        {
            SilmAgentBFsmState state(host());
            state.setLocalState(uint8_t{20});
        }
        text = trace.since();
    }
    EXPECT_NE(text.find("SilmException(0)-SilmAgentFsmState::Error setting the service state in FS"), std::string::npos)
        << text;
}

// A committed state is with the host at once; a commit the host refuses
// throws the failure to the caller, and the state is not written (nor the
// failure logged) again when the object ends.
TEST_F(SilmQueueTest, ACommitWritesAtOnceAndThrowsARefusal)
{
    ASSERT_EQ(host()->initiate_service(CSILMB_model_id), 0);
    ASSERT_EQ(host()->set_service_state(CSILMB_model_id, 0x0607), 0);
    {
        SilmAgentBFsmState state(host());
        state.setCombinedState(4, 20);
        state.commit();
        EXPECT_EQ(host()->get_service_state(CSILMB_model_id), 0x0414);
        EXPECT_FALSE(state.isModified());
    }
    ASSERT_EQ(host()->terminate_service(CSILMB_model_id), 0);  // the host takes no state of 198 now
    std::string text;
    {
        cSilmTraceFile trace("silm_state_commit_refused");
        {
            SilmAgentBFsmState state(host());
            state.setLocalState(uint8_t{20});
            try {
                state.commit();
                ADD_FAILURE() << "a refused commit throws";
            } catch (const SilmException& e) {
                EXPECT_EQ(e.message(), "SilmAgentFsmState::Error setting the service state in FS");
            }
        }
        text = trace.since();
    }
    EXPECT_EQ(text.find("Error setting the service state in FS"), std::string::npos) << text;
}

namespace
{
int g_globalCalls = 0;
int g_localEvent = -1;
int globalHandler(void*, void*)
{
    ++g_globalCalls;
    return 6;
}
int localHandler(void* event, void*)
{
    (void)event;
    return 26;
}
int localProbe(void*, void*);
constexpr sStateEvent kGlobalRows[] = {{198, globalHandler}};
constexpr sStateEvent kGlobalTable[] = {{4, kGlobalRows}, {STATE_TABLE_END, DUMMY_STATE_TABLE}};
constexpr sStateEvent kLocalRows[] = {{0, localProbe}, {24, localHandler}};
constexpr sStateEvent kLocalTable[] = {{1, kLocalRows}, {STATE_TABLE_END, DUMMY_STATE_TABLE}};
int localProbe(void*, void*)
{
    g_localEvent = 0;
    return 7;
}
const cStateEventMachine kGlobal(kGlobalTable, "test global", 198);
const cStateEventMachine kLocal(kLocalTable, "test local", 24);
}  // namespace

TEST_F(SilmQueueTest, DriverRoutesByEventId)
{
    cSilmAgentStateEventMachine driver(&kGlobal, &kLocal);
    ASSERT_EQ(host()->initiate_service(CSILMA_model_id), 0);
    ASSERT_EQ(host()->set_service_state(CSILMA_model_id, 0x0401), 0);
    SilmAgentAFsmState state(host());
    driver.exec(state, 97, nullptr, d(), false);  // an engine event: global
    EXPECT_EQ(g_globalCalls, 1);
    EXPECT_EQ(state.getGlobalState(), 6);
    state.setGlobalState(static_cast<uint8_t>(4));
    driver.exec(state, 98, nullptr, d(), false);  // local event 0
    EXPECT_EQ(g_localEvent, 0);
    EXPECT_EQ(state.getLocalState(), 7);
    state.setLocalState(static_cast<uint8_t>(1));
    driver.exec(state, 122, nullptr, d(), false);  // local event 24: the default row
    EXPECT_EQ(state.getLocalState(), 26);
    driver.setFailureSilmEventFsm(nullptr);
    driver.exec(state, 100, nullptr, d(), true);  // no failure machine: dropped
    EXPECT_EQ(state.getLocalState(), 26);
}

TEST_F(SilmQueueTest, SideDriverChoosesTheTableByFsmType)
{
    SilmAgentASvcContext a(true);
    a.initiate();
    ASSERT_EQ(host()->initiate_service(CSILMA_model_id), 0);
    ASSERT_EQ(host()->set_service_state(CSILMA_model_id, 0x0001), 0);
    SilmAgentAFsmState state(host());
    silmAgentAFsm.exec(state, 1, nullptr, d(), false);
    EXPECT_EQ(silmAgentAFsm.globalMachine(), &silmAgentAGlobalInactiveFsm);  // untagged
    a.setfsmType(0);
    silmAgentAFsm.exec(state, 1, nullptr, d(), false);
    EXPECT_EQ(silmAgentAFsm.globalMachine(), &silmAgentAGlobalActiveFsm);
    a.setfsmType(5);
    silmAgentAFsm.exec(state, 1, nullptr, d(), false);
    EXPECT_EQ(silmAgentAFsm.globalMachine(), &silmAgentAGlobalActiveFsm);  // the one used last
    EXPECT_FALSE(state.isModified());  // the default rows keep the state
    a.destroyEventList();
}

TEST_F(SilmQueueTest, MementoKeepsThePreviousGlobalState)
{
    SilmAgentASvcContext a(true);
    a.initiate();
    ASSERT_EQ(host()->initiate_service(CSILMA_model_id), 0);
    ASSERT_EQ(host()->set_service_state(CSILMA_model_id, 0x0401), 0);
    SilmAgentAFsmState state(host());
    SilmStateMemento<SilmAgentFsmState> memento;
    createCheckpoint(state, memento);
    state.setGlobalState(static_cast<uint8_t>(6));
    memento.save();
    EXPECT_EQ(a.getpreviousGlobalState(), 4);
    reinstateFromMemento(state, memento);
    EXPECT_EQ(state.getGlobalState(), 4);
    state.resetModified();
    a.destroyEventList();
}
