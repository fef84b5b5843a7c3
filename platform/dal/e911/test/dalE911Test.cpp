// The emergency data in the node database, on both engines: this node's
// element state, its service groups, its queues (found by URI or id) with
// the endpoints allowed on them, the functional elements' package bits and
// the remote elements subscribed to, with what a subscription reports
// written back.
#include "E911Dal.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

namespace
{
using namespace E911DAL;

// The fixture of the database tests. Its base supplies the engine each test runs on, and each
// TEST_P below runs once per engine.
class DalE911Test : public daltest::cNodeEngineTest
{
protected:
    // Builds a queue with a fixed maximum length of 10 and a queue length of 3, so a test spells
    // out only the values that it is about.
    static cEsrpQueueEntry queue(int32_t id, const std::string& uri, int32_t state, bool all, uint32_t maint,
                                 bool client)
    {
        cEsrpQueueEntry q;
        q.setEsrpQueueId(id);
        q.setEsrpQueueUri(uri);
        q.setEsrpMaxLength(10);
        q.setEsrpQueueLength(3);
        q.setEsrpFinalQueueState(state);
        q.setAllowAllSubs(all);
        q.setQueueMaintFEendpoint(maint);
        q.setClientSub(client);
        return q;
    }
};

TEST_P(DalE911Test, ElementStateIsMissingUntilSet)
{
    eFEstate state = FE_STATE_UNKNOWN;
    // Relies on each test starting without stored rows: not found here is the result for an
    // element whose state was never written.
    EXPECT_EQ(e911dalFunctionalElmtModifier::getFEState(state), E911DAL_NOT_FOUND);
    ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(FE_STATE_OVERLOADED), E911DAL_OK);
    ASSERT_EQ(e911dalFunctionalElmtModifier::getFEState(state), E911DAL_OK);
    EXPECT_EQ(state, FE_STATE_OVERLOADED);
    // The first write inserted the row; this one takes the conflict branch of the same statement
    // and has to overwrite it.
    ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(FE_STATE_NORMAL), E911DAL_OK);
    ASSERT_EQ(e911dalFunctionalElmtModifier::getFEState(state), E911DAL_OK);
    EXPECT_EQ(state, FE_STATE_NORMAL);
}

// An overload report sets the overloaded state; its end gives the normal
// state back only when the element was overloaded (another state stays).
TEST_P(DalE911Test, AnOverloadReportSetsAndEndsOnlyTheOverloadedState)
{
    // One round: the state stored beforehand, whether the report starts or ends the overload, and
    // the state expected afterwards.
    struct sCase
    {
        eFEstate before;
        bool on;
        eFEstate after;
    };
    // The third row is the one that needs the comparison with the stored state: the end of an
    // overload must not cancel scheduled maintenance. The fourth shows that a start replaces any
    // state given here, GOING_DOWN included.
    const sCase cases[] = {
        {FE_STATE_NORMAL, true, FE_STATE_OVERLOADED},
        {FE_STATE_OVERLOADED, false, FE_STATE_NORMAL},
        {FE_STATE_SCHEDULED_MAINTENANCE, false, FE_STATE_SCHEDULED_MAINTENANCE},
        {FE_STATE_GOING_DOWN, true, FE_STATE_OVERLOADED},
    };
    for (const sCase& c : cases)
    {
        // Written afresh in each round, so no case depends on what the one before it left behind.
        ASSERT_EQ(e911dalFunctionalElmtModifier::setFEState(c.before), E911DAL_OK);
        // The state argument is OVERLOADED for the end as well: it names the state that is being
        // ended, not the one to go to.
        EXPECT_EQ(e911dalFunctionalElmtModifier::setFEState(FE_STATE_OVERLOADED, c.on, true), E911DAL_OK);
        eFEstate state = FE_STATE_UNKNOWN;
        ASSERT_EQ(e911dalFunctionalElmtModifier::getFEState(state), E911DAL_OK);
        EXPECT_EQ(state, c.after) << c.before << (c.on ? " on" : " off");
    }
}

TEST_P(DalE911Test, FunctionalElementsAndServiceGroups)
{
    cFunctionalElmtEntry fe;
    fe.set_functionalElmt_epId(7);
    // The failed lookup leaves the entry usable; the same object is filled in and stored below.
    EXPECT_EQ(e911dalFunctionalElmtModifier::getFunctionalElmt(fe), E911DAL_NOT_FOUND);
    fe.set_functionalElmt_eventPackage(FE_PACKAGE_BIT_ELEMENT_STATE | FE_PACKAGE_BIT_SERVICE_STATE);
    ASSERT_EQ(e911dalFunctionalElmtModifier::setFunctionalElmt(fe), E911DAL_OK);
    // A fresh entry with nothing but the id, so the package bits checked below can only have come
    // from the database.
    cFunctionalElmtEntry read;
    read.set_functionalElmt_epId(7);
    ASSERT_EQ(e911dalFunctionalElmtModifier::getFunctionalElmt(read), E911DAL_OK);
    // The element and service state bits combined make 3, which shows that both survive the round
    // trip.
    EXPECT_EQ(read.get_functionalElmt_eventPackage(), 3);
    EXPECT_EQ(e911dalFunctionalElmtModifier::deleteFunctionalElmt(7), E911DAL_OK);
    EXPECT_EQ(e911dalFunctionalElmtModifier::getFunctionalElmt(read), E911DAL_NOT_FOUND);
    // The row is already gone, so deleting it again has to say not found rather than succeed.
    EXPECT_EQ(e911dalFunctionalElmtModifier::deleteFunctionalElmt(7), E911DAL_NOT_FOUND);

    cServiceGroupEntry sg;
    // The missing name is reported as an invalid argument, not as not found, which the named but
    // unstored group gets next.
    EXPECT_EQ(e911dalFunctionalElmtModifier::getServiceGroup(sg), E911DAL_INVALID_ARG) << "no name";
    sg.set_service_name("psap-north");
    EXPECT_EQ(e911dalFunctionalElmtModifier::getServiceGroup(sg), E911DAL_NOT_FOUND);
    sg.set_state(4);
    ASSERT_EQ(e911dalFunctionalElmtModifier::setServiceGroup(sg), E911DAL_OK);
    cServiceGroupEntry got;
    got.set_service_name("psap-north");
    ASSERT_EQ(e911dalFunctionalElmtModifier::getServiceGroup(got), E911DAL_OK);
    EXPECT_EQ(got.get_state(), 4);
    // A name longer than the field is cut, never overruns it.
    got.set_service_name(std::string(400, 'x'));
    // Of the 400 characters the setter keeps one less than the field's size, as the last byte is
    // taken by the NUL.
    EXPECT_EQ(got.get_service_name().size(), static_cast<std::size_t>(SERVICE_NAME_SIZE - 1));
}

TEST_P(DalE911Test, QueuesByUriOrIdWithTheirEndpoints)
{
    // The two queues differ in each value the helper takes, so a lookup that returned the wrong
    // row would show.
    ASSERT_EQ(cEsrpQueueModifier::setEsrpQueue(queue(4, "q4@esrp.example", 1, false, 0, false)), E911DAL_OK);
    ASSERT_EQ(cEsrpQueueModifier::setEsrpQueue(queue(5, "q5@esrp.example", 3, true, 21, true)), E911DAL_OK);
    // The URI stays empty, which is what makes getEsrpQueue search by id.
    cEsrpQueueEntry byId;
    byId.setEsrpQueueId(5);
    ASSERT_EQ(cEsrpQueueModifier::getEsrpQueue(byId), E911DAL_OK);
    EXPECT_EQ(byId.getEsrpQueueUri(), "q5@esrp.example");
    EXPECT_TRUE(byId.allowAllSubs());
    EXPECT_EQ(byId.getQueueMaintFEendpoint(), 21u);
    cEsrpQueueEntry byUri;
    byUri.setEsrpQueueUri("q4@esrp.example");
    ASSERT_EQ(cEsrpQueueModifier::getEsrpQueue(byUri), E911DAL_OK);
    EXPECT_EQ(byUri.getEsrpQueueId(), 4);
    EXPECT_EQ(byUri.getFinalQueueState(), 1);
    EXPECT_FALSE(byUri.allowAllSubs());
    cEsrpQueueEntry none;
    none.setEsrpQueueUri("nobody@esrp.example");
    EXPECT_EQ(cEsrpQueueModifier::getEsrpQueue(none), E911DAL_NOT_FOUND);

    // Only client queues are listed for the start-up subscriptions.
    std::list<cEsrpQueueEntry> client;
    ASSERT_EQ(cEsrpQueueModifier::queryEsrpQueuesClientSub(client), E911DAL_OK);
    // Queue 4 was stored without the client flag and must be missing from the list.
    ASSERT_EQ(client.size(), 1u);
    EXPECT_EQ(client.front().getEsrpQueueId(), 5);

    // What a client subscription reports is written back in two steps.
    cEsrpQueueEntry upd;
    upd.setEsrpQueueUri("q4@esrp.example");
    upd.setEsrpFinalQueueState(6);
    // A negative length is stored and read back as it is.
    upd.setEsrpQueueLength(-1);
    EXPECT_EQ(cEsrpQueueModifier::modifyEsrpQueueInCache(upd, true), E911DAL_OK);
    // Set only now, because the update above does not write the maximum length; the stored 10
    // stays until the next call.
    upd.setEsrpMaxLength(25);
    EXPECT_EQ(cEsrpQueueModifier::modifyEsrpQueue(upd, 16), E911DAL_OK);
    // The entry still holds the URI from its first lookup, so the read goes to the same queue and
    // replaces the old values.
    ASSERT_EQ(cEsrpQueueModifier::getEsrpQueue(byUri), E911DAL_OK);
    EXPECT_EQ(byUri.getFinalQueueState(), 6);
    EXPECT_EQ(byUri.getQueueLength(), -1);
    EXPECT_EQ(byUri.getMaxLength(), 25);
    upd.setEsrpQueueUri("nobody@esrp.example");
    EXPECT_EQ(cEsrpQueueModifier::modifyEsrpQueueInCache(upd, true), E911DAL_NOT_FOUND);

    cQueueEndpointEntry ep;
    ep.setEsrpQueueUri("q4@esrp.example");
    // The 99 is there to prove that the query empties the list even when it finds no endpoint.
    std::list<int> ids{99};
    ASSERT_EQ(e911dalEsrpQueueEndpointModifier::getListEntryFromCache(ep, ids), E911DAL_OK);
    EXPECT_TRUE(ids.empty());
    // Added as 12 and then 8, so the expected 8, 12 below shows sorting by id rather than by
    // insertion.
    for (uint32_t id : {12u, 8u})
    {
        ep.setEndpointId(id);
        ASSERT_EQ(e911dalEsrpQueueEndpointModifier::addQueueEndpoint(ep), E911DAL_OK);
    }
    ASSERT_EQ(e911dalEsrpQueueEndpointModifier::getListEntryFromCache(ep, ids), E911DAL_OK);
    EXPECT_EQ(ids, (std::list<int>{8, 12}));
    ep.setEndpointId(8);
    EXPECT_EQ(e911dalEsrpQueueEndpointModifier::removeQueueEndpoint(ep), E911DAL_OK);
    // The pair was removed just above, so this delete changes no row.
    EXPECT_EQ(e911dalEsrpQueueEndpointModifier::removeQueueEndpoint(ep), E911DAL_NOT_FOUND);
    ASSERT_EQ(e911dalEsrpQueueEndpointModifier::getListEntryFromCache(ep, ids), E911DAL_OK);
    EXPECT_EQ(ids, (std::list<int>{12}));
    // An endpoint allowed twice is there once.
    ep.setEndpointId(12);
    ASSERT_EQ(e911dalEsrpQueueEndpointModifier::addQueueEndpoint(ep), E911DAL_OK);
    ASSERT_EQ(e911dalEsrpQueueEndpointModifier::getListEntryFromCache(ep, ids), E911DAL_OK);
    EXPECT_EQ(ids, (std::list<int>{12}));
}

// A queue written again replaces the queue of its id and the queue of its
// URI: one queue a URI, one an id.
TEST_P(DalE911Test, AQueueWrittenAgainReplacesTheQueuesOfItsIdAndUri)
{
    ASSERT_EQ(cEsrpQueueModifier::setEsrpQueue(queue(4, "q4@esrp.example", 1, false, 0, false)), E911DAL_OK);
    ASSERT_EQ(cEsrpQueueModifier::setEsrpQueue(queue(5, "q5@esrp.example", 1, false, 0, false)), E911DAL_OK);
    // Takes the URI of queue 4 under a new id, so queue 4 must disappear. The next write keeps id
    // 5 but changes the URI, so q5 must disappear. What remains is 6 with q4 in state 2 and 5 with
    // q5b in state 3.
    ASSERT_EQ(cEsrpQueueModifier::setEsrpQueue(queue(6, "q4@esrp.example", 2, false, 0, true)), E911DAL_OK);
    ASSERT_EQ(cEsrpQueueModifier::setEsrpQueue(queue(5, "q5b@esrp.example", 3, false, 0, true)), E911DAL_OK);
    // One lookup and its outcome. The id and state expected are compared only when the lookup is
    // to succeed, so they are 0 in the other rows.
    struct sCase
    {
        int32_t m_id;       // looked up by id when uri is empty
        const char* m_uri;
        int m_rc;
        int32_t m_foundId;
        int32_t m_state;
    };
    // Each replaced key is looked up and must be gone: id 4 and the URI q5. Queue 6 is found both
    // by URI and by id, and id 5 now leads to the newer row.
    const sCase kCases[] = {
        {4, "", E911DAL_NOT_FOUND, 0, 0},
        {0, "q4@esrp.example", E911DAL_OK, 6, 2},
        {6, "", E911DAL_OK, 6, 2},
        {0, "q5@esrp.example", E911DAL_NOT_FOUND, 0, 0},
        {5, "", E911DAL_OK, 5, 3},
    };
    for (const sCase& c : kCases)
    {
        cEsrpQueueEntry q;
        q.setEsrpQueueId(c.m_id);
        q.setEsrpQueueUri(c.m_uri);
        // Stops the test on a wrong code, since the values compared below would then mean nothing.
        ASSERT_EQ(cEsrpQueueModifier::getEsrpQueue(q), c.m_rc) << c.m_id << c.m_uri;
        if (c.m_rc == E911DAL_OK)
        {
            EXPECT_EQ(q.getEsrpQueueId(), c.m_foundId) << c.m_id << c.m_uri;
            EXPECT_EQ(q.getFinalQueueState(), c.m_state) << c.m_id << c.m_uri;
        }
    }
    std::list<cEsrpQueueEntry> client;
    ASSERT_EQ(cEsrpQueueModifier::queryEsrpQueuesClientSub(client), E911DAL_OK);
    // The first two queues were written without the client flag and the last two with it, so a
    // count of 2 means that both replacements are stored.
    EXPECT_EQ(client.size(), 2u);
}

TEST_P(DalE911Test, RemoteElementSubscriptionsKeepTheirNameWhenWrittenBack)
{
    cFeSubscriptionEntry e;
    e.set_epid(30);
    e.set_eventPackage(EVENT_PACKAGE_SERVICE_STATE);
    e.set_epName("esrp1");
    e.set_serviceName("sos.police");
    ASSERT_EQ(cFeSubscriptionModifier::setFeSubscription(e, true), E911DAL_OK);
    // No service name is set: an element state subscription is stored with an empty service, which
    // is part of its key.
    cFeSubscriptionEntry el;
    el.set_epid(20);
    el.set_eventPackage(EVENT_PACKAGE_ELEMENT_STATE);
    el.set_epName("bcf1");
    ASSERT_EQ(cFeSubscriptionModifier::setFeSubscription(el, true), E911DAL_OK);

    std::list<cFeSubscriptionEntry> all;
    ASSERT_EQ(cFeSubscriptionModifier::queryFeSubscriptionsFromCache(all, 0), E911DAL_OK);
    ASSERT_EQ(all.size(), 2u);
    // Element 30 was written first, yet 20 leads because direction 0 sorts by ascending id;
    // direction 1 below turns the order round.
    EXPECT_EQ(all.front().get_epid(), 20u);
    EXPECT_EQ(all.front().get_serviceName(), "");
    EXPECT_EQ(all.back().get_serviceName(), "sos.police");
    ASSERT_EQ(cFeSubscriptionModifier::queryFeSubscriptionsFromCache(all, 1), E911DAL_OK);
    EXPECT_EQ(all.front().get_epid(), 30u);

    // A subscription's outcome, written without the name, keeps the row's.
    cFeSubscriptionEntry outcome;
    outcome.set_epid(20);
    outcome.set_eventPackage(EVENT_PACKAGE_ELEMENT_STATE);
    // The three numbers are arbitrary values of the test, different from the defaults of a row
    // that was never written back.
    outcome.set_elementState(8);
    outcome.set_subscriptionStatus(3);
    outcome.set_reasonCode(3);
    ASSERT_EQ(cFeSubscriptionModifier::setFeSubscription(outcome, true), E911DAL_OK);
    // Only the key is set, with the service left empty to match the row. The name checked below
    // therefore comes from the stored row and not from the entry.
    cFeSubscriptionEntry got;
    got.set_epid(20);
    got.set_eventPackage(EVENT_PACKAGE_ELEMENT_STATE);
    ASSERT_EQ(cFeSubscriptionModifier::getFeSubscription(got), E911DAL_OK);
    EXPECT_EQ(got.get_epName(), "bcf1");
    EXPECT_EQ(got.get_elementState(), 8);
    EXPECT_EQ(got.get_subscriptionStatus(), 3);
    EXPECT_EQ(got.get_reasonCode(), 3);
    EXPECT_NE(got.coutFeSubscriptionEntry().find("epId: 20"), std::string::npos);
    // The entry that was just read serves as the key for its own removal.
    EXPECT_EQ(cFeSubscriptionModifier::deleteFeSubscription(got), E911DAL_OK);
    EXPECT_EQ(cFeSubscriptionModifier::getFeSubscription(got), E911DAL_NOT_FOUND);
}

// Instantiates the parameterised tests above; googletest does not run a TEST_P suite that has no
// instantiation.
DAL_ON_BOTH_ENGINES(DalE911Test);
} // namespace

namespace
{
// The entries also arrive as raw bytes from other processes: a text field
// filled to its end without a NUL reads as the whole field, never past it.
TEST(DalE911Entries, TextFieldsWithoutANulEndAtTheirField)
{
    // Overwrites the whole object, so no field has a NUL left in it. For a reference, sizeof gives
    // the size of the entry itself, and the cast to void* makes the raw write over a class object
    // explicit.
    auto filled = [](auto& entry) { std::memset(static_cast<void*>(&entry), 'x', sizeof entry); };
    cServiceGroupEntry group;
    filled(group);
    // The expected length is the full field, one more than the setter would ever store, since here
    // no byte is reserved for a NUL.
    EXPECT_EQ(group.get_service_name(), std::string(E911DAL::SERVICE_NAME_SIZE, 'x'));
    cEsrpQueueEntry queue;
    filled(queue);
    EXPECT_EQ(queue.getEsrpQueueUri(), std::string(E911DAL::QUEUE_URI_SIZE, 'x'));
    cQueueEndpointEntry endpoint;
    filled(endpoint);
    EXPECT_EQ(endpoint.getEsrpQueueUri(), std::string(E911DAL::QUEUE_URI_SIZE, 'x'));
    // This entry has two text fields with lengths of their own, so each getter must stop at its
    // own field's end although the bytes around it are also 'x'.
    cFeSubscriptionEntry subscription;
    filled(subscription);
    EXPECT_EQ(subscription.get_epName(), std::string(E911DAL::EP_NAME_SIZE, 'x'));
    EXPECT_EQ(subscription.get_serviceName(), std::string(E911DAL::SERVICE_NAME_SIZE, 'x'));
}
} // namespace
