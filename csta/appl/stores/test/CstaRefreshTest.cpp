// Refresh of the record stores from the partner: batches, their sizes, the
// receiving side, and the refresh watch that holds messages meanwhile.
#include "CstaACDRecords.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaMonitorRecord.h"
#include "CstaRefresh.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"
#include "OpLog.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "CstaAppSessionRecord.h"
#include "CstaControl.h"
#include "CtigateTestStores.h"
#include "CtigateTraceFile.h"
#include "MlhgTbl.h"

namespace
{
// Each batch gives one call at the same index. One that cannot be read records a test failure but
// keeps its entry, so the sizes still match.
std::vector<sRemoteMethodCall> decode(const std::vector<std::string>& batches)
{
    std::vector<sRemoteMethodCall> calls;
    for (const std::string& b : batches)
    {
        calls.emplace_back();
        EXPECT_TRUE(CstaDeserializeCall(b.data(), b.size(), calls.back()));
    }
    return calls;
}

// Plays both nodes in one process. A test fills the stores as one instance, collects the batches
// through answer(), attaches another instance and hands the batches to CstaHandleRefreshCall. The
// two sinks catch what would otherwise go to the partner, so the requests and batches can be
// looked at and delivered by hand.
class CstaRefreshes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory and the database path are set before attach(), which opens the stores.
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_refresh");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        attach(11);
        SetCstaReplicationSink([this](const sRemoteMethodCall& c) {
            std::lock_guard<std::mutex> lock(m_mutex);
            requests.push_back(c);
        });
        // The batches arrive from the work thread while the test thread polls for them in
        // answer(), hence the lock.
        SetCstaRefreshBatchSink([this](const std::string& b) {
            std::lock_guard<std::mutex> lock(m_mutex);
            batches.push_back(b);
        });
        // Other suites of this process may have left a refresh outstanding.
        clearWatch();
    }
    static void clearWatch()
    {
        // The handler goes first: clearing the last slot completes the refresh, and a handler left
        // by a test refers to local variables of that test.
        refreshWatch.setCompletionHandler(nullptr);
        // The route contexts' flag holds the call context slot open on its own, so it is dropped
        // before the loop. In the other order the loop's Set(false) would leave that slot in
        // progress.
        refreshWatch.SetCallRouteContextRefresh(false);
        for (int slot = 0; slot < REFRESH_SLOTS; ++slot)
            if (refreshWatch.InProgress(static_cast<eCstaRefreshSlot>(slot)))
                refreshWatch.Set(static_cast<eCstaRefreshSlot>(slot), false);
    }
    void TearDown() override
    {
        // The watch is cleared while the sinks are still in place. The sinks capture this fixture
        // and must be removed before it is destroyed.
        clearWatch();
        cDataFlowManager::destroyInstance();
        SetCstaRefreshBatchSink(nullptr);
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
        CstaACDAgentRecord::detachStore();
        CstaMonitorRecord::detachStore();
        cCstaCallRouteContext::detachStore();
    }
    // The stores of one instance (the other node is another instance).
    static void attach(int instance)
    {
        // All four stores are detached before any instance number changes, and the rebuilds then
        // open the stores of the new instance. The directory stays the one chosen in SetUp, so
        // only the number separates the two nodes.
        cCstaCallContext::detachStore();
        CstaACDAgentRecord::detachStore();
        CstaMonitorRecord::detachStore();
        cCstaCallRouteContext::detachStore();
        cCstaCallContext::setInstance(instance);
        CstaACDAgentRecord::setInstance(instance);
        CstaMonitorRecord::setInstance(instance);
        cCstaCallRouteContext::setInstance(instance);
        // A failed assertion here leaves only attach(); the calling test goes on with the stores
        // attached so far.
        ASSERT_EQ(cCstaCallRouteContext::rebuildMappingObjects(), 0);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        ASSERT_EQ(CstaACDAgentRecord::rebuildMappingObjects(), 0);
        ASSERT_EQ(CstaMonitorRecord::rebuildMappingObjects(), 0);
    }
    // The partner's answer to a refresh request, sent from the work thread.
    std::vector<std::string> answer(eCstaRefreshSlot slot) { return answer(CstaRefreshType(slot)); }
    // Hands the request over as if the partner had sent it, then polls the collected batches until
    // the last one is there. Gives an empty vector when that takes longer than 20 seconds, which
    // the callers notice by the number of batches.
    std::vector<std::string> answer(const sCstaRefreshType& t)
    {
        bool ok = false;
        // A refresh request has no parameters; the object and method ids alone choose the store.
        EXPECT_TRUE(CstaHandleRefreshCall({t.objectId, t.requestMethod, {}}, ok));
        EXPECT_TRUE(ok);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const std::vector<sRemoteMethodCall> calls = decode(batches);
                // Parameter 1 is the total and parameter 2 the batch's own number. With two
                // batches, the first shows 1 of 2 and the wait goes on; the second shows 2 of 2
                // and ends it.
                if (!calls.empty() && calls.back().params[2].asInt() == calls.back().params[1].asInt())
                {
                    std::vector<std::string> got;
                    // The swap also empties the collection. Otherwise the next answer() would find
                    // this refresh's last batch and return at once.
                    got.swap(batches);
                    return got;
                }
            }
            if (std::chrono::steady_clock::now() > end)
                return {};
            // The lock is already released here, so the sink can add the next batch between two
            // looks.
            std::this_thread::yield();
        }
    }
    // Held by both sinks and by answer() while they use the two vectors below.
    std::mutex m_mutex;
    // The calls given to the replication sink, in the order of sending.
    std::vector<sRemoteMethodCall> requests;
    // Serialized batches not yet fetched; answer() takes them away once the refresh is complete.
    std::vector<std::string> batches;
};
} // namespace

TEST_F(CstaRefreshes, ANodeTakesThePartnersRecordsAndThenLetsItsHeldMessagesThrough)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i)
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%d", 1000 + i);
        std::strcpy(c.m_uceCallContextId, "U1");
        // The expected result is -7 for each of these puts, and the records are stored all the
        // same: the other node counts 40 of them at the end of the test.
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c), -7);
        // The id is read after the put because the test sets none itself. The last one is used
        // later to look up a context on the other node.
        ids.push_back(c.m_cstaCtxId);
    }
    CstaMonitorRecord m("11M");
    std::strcpy(m.m_deviceDN, "1000");
    m.m_connHandle = -300;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    // Both answers are collected before the other instance is attached, since they are built from
    // the stores attached at that time.
    const std::vector<std::string> contextBatches = answer(REFRESH_CALL_CONTEXT);
    const std::vector<std::string> monitorBatches = answer(REFRESH_MONITOR);
    // Call contexts are large: the 40 need two messages within the platform's limit.
    ASSERT_EQ(contextBatches.size(), 2u);
    // The limit applies to the whole serialized call, not just to its records. At 2204 bytes each,
    // the size named in the trace test below, 40 contexts come to 88160 bytes before any heads are
    // added.
    for (const std::string& b : contextBatches)
        EXPECT_LE(b.size(), static_cast<std::size_t>(VYT_COM_MAX_MSG_LEN));
    ASSERT_EQ(monitorBatches.size(), 1u);

    // The other node: empty stores, requests out, messages held.
    attach(12);
    bool completed = false;
    refreshWatch.setCompletionHandler([&] { completed = true; });
    // The hold is set before the requests go out, so its release further down can only come from
    // the refresh.
    cDataFlowManager::getInstance()->SetWaitingForSharedMemory(true);
    CstaSendRefreshRequest(REFRESH_CALL_CONTEXT);
    CstaSendRefreshRequest(REFRESH_MONITOR);
    ASSERT_GE(requests.size(), 2u);
    // The call context request was sent last but one. Counting from the end lets the check hold
    // even if other calls were caught before it.
    EXPECT_EQ(requests[requests.size() - 2].methodId, CCM_REFRESH_REQUEST);
    EXPECT_TRUE(refreshWatch.IsRefreshInProgress());

    bool ok = false;
    // Two results are needed: the return value says that the call was taken as part of a refresh,
    // and ok that it was carried out.
    for (const sRemoteMethodCall& c : decode(contextBatches))
        ASSERT_TRUE(CstaHandleRefreshCall(c, ok) && ok);
    // The second of the two context batches has ended the call context slot, but the handler runs
    // only when no slot is left.
    EXPECT_FALSE(completed) << "the monitors are still outstanding";
    EXPECT_TRUE(cDataFlowManager::getInstance()->WaitingForSharedMemory());
    for (const sRemoteMethodCall& c : decode(monitorBatches))
        ASSERT_TRUE(CstaHandleRefreshCall(c, ok) && ok);
    EXPECT_TRUE(completed);
    // The test's own handler only sets a flag, so the hold is released by the watch and the data
    // flow manager without its help.
    EXPECT_FALSE(cDataFlowManager::getInstance()->WaitingForSharedMemory());
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 40);
    cCstaCallContext got;
    // The last context made travelled in the second batch, so finding it shows that the later
    // batch was applied too.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids.back().c_str(), got), 0);
    CstaMonitorRecord gotMonitor;
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M", gotMonitor), 0);
}

// Each node keeps its own routeing dialogues: a starting node neither asks
// for the partner's call route contexts nor takes a message of them (object
// 7) from the partner, and its own stay as they were. The refresh that is
// provided for them writes the batches of their object and method ids.
TEST_F(CstaRefreshes, CallRouteContextsStayOnTheirNode)
{
    for (int i = 0; i < 3; ++i)
    {
        cCstaCallRouteContext r;
        std::snprintf(r.m_routeXrefId, sizeof r.m_routeXrefId, "X%d", i);
        std::strcpy(r.m_routeingDevice, "7000");
        std::strcpy(r.m_uceCtxStr, "U9");
        ASSERT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(r), 0);
    }
    // A refresh sends records as their plain bytes. The images are copied out here because the
    // batches are built directly, without a request.
    std::vector<std::string> images;
    std::list<cCstaCallRouteContext> all;
    int count = 0;
    cCstaCallRouteContext::getAllCstaCallRouteContexts(all, count);
    for (const cCstaCallRouteContext& r : all)
        images.emplace_back(reinterpret_cast<const char*>(&r), sizeof r);
    const std::vector<std::string> routeBatches = CstaBuildRefreshBatches(CstaCallRouteRefreshType(), images);
    ASSERT_EQ(routeBatches.size(), 1u);
    const sRemoteMethodCall routeBatch = decode(routeBatches).front();
    EXPECT_EQ(routeBatch.objectId, 7);
    EXPECT_EQ(routeBatch.methodId, 79);
    EXPECT_EQ(routeBatch.params[0].type, 22);
    // The array starts with a 4-byte record count, followed by the records without gaps: 4 bytes
    // and three records here.
    EXPECT_EQ(routeBatch.params[0].data.size(), 4u + 3 * sizeof(cCstaCallRouteContext));

    // From here on the test is the other node. The batch built above is plain data and does not
    // depend on the stores that were detached.
    attach(12);
    cCstaCallRouteContext own;
    std::strcpy(own.m_routeXrefId, "OWN");
    ASSERT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(own), 0);
    // Object 7 with method 13 is the request for route contexts, the counterpart of the batch with
    // method 79. Both directions must be turned down.
    const sRemoteMethodCall routeRequest{7, 13, {}};
    for (const sRemoteMethodCall* c : {&routeBatch, &routeRequest})
    {
        bool ok = true;
        EXPECT_FALSE(CstaHandleRefreshCall(*c, ok)) << "method " << c->methodId;
    }
    cCstaCallRouteContext got;
    EXPECT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("OWN", got), 0);
    // X1 was in the batch, so finding it here would mean that the refused message had still been
    // stored.
    EXPECT_NE(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("X1", got), 0);
    EXPECT_FALSE(refreshWatch.CallRouteContextRefreshInProgress());

    // Were the route contexts' slot ever set, the call context slot would
    // still wait for the call contexts, and its one timer gives up both.
    refreshWatch.Set(REFRESH_CALL_CONTEXT, true);
    refreshWatch.SetCallRouteContextRefresh(true);
    refreshWatch.SetCallRouteContextRefresh(false);
    EXPECT_TRUE(refreshWatch.InProgress(REFRESH_CALL_CONTEXT)) << "the call contexts are still outstanding";
    // Now the other order: the call contexts end first and the route contexts' flag alone keeps
    // the slot open.
    refreshWatch.SetCallRouteContextRefresh(true);
    refreshWatch.Set(REFRESH_CALL_CONTEXT, false);
    EXPECT_TRUE(refreshWatch.InProgress(REFRESH_CALL_CONTEXT));
    // The timer callback clears the slot and the flag together; otherwise the watch would still be
    // waiting for the route contexts.
    refreshWatch.RefreshWatchCallback(REFRESH_CALL_CONTEXT);
    EXPECT_FALSE(refreshWatch.IsRefreshInProgress());
    EXPECT_FALSE(refreshWatch.CallRouteContextRefreshInProgress());
}

TEST_F(CstaRefreshes, BatchesFitAPlatformMessageAndAnEmptyStoreSendsOne)
{
    for (eCstaRefreshSlot slot : {REFRESH_ACD_AGENT, REFRESH_ACD_GROUP, REFRESH_CALL_CONTEXT})
    {
        const sCstaRefreshType& type = CstaRefreshType(slot);
        // Zero records must still give one batch, because the receiver ends its refresh on the
        // last batch and would otherwise wait for its timer. The large counts force a split: 5000
        // agent records of 80 bytes are 400000 bytes.
        for (std::size_t records : {std::size_t{0}, std::size_t{1}, std::size_t{2049}, std::size_t{5000}})
        {
            // Only the size of an image matters to the split, so the records can be all zeros.
            const std::vector<std::string> images(records, std::string(type.recordSize, '\0'));
            const std::vector<std::string> wire = CstaBuildRefreshBatches(type, images);
            const std::vector<sRemoteMethodCall> calls = decode(wire);
            ASSERT_FALSE(calls.empty());
            std::size_t sum = 0;
            // Stays -1 until the first batch that is not the last sets the size the other full
            // batches must match.
            int32_t first = -1;
            for (std::size_t k = 0; k < calls.size(); ++k)
            {
                int32_t count = -1;
                // The count is copied out because it lies in a byte string, which need not be
                // aligned for an integer.
                std::memcpy(&count, calls[k].params[0].data.data(), 4);
                EXPECT_LE(wire[k].size(), static_cast<std::size_t>(VYT_COM_MAX_MSG_LEN)) << type.name;
                EXPECT_LE(count, CSTA_REFRESH_MAX_RECORDS);
                // The last batch is left out of this check since it holds the remainder.
                if (k + 1 < calls.size())
                {
                    first = first < 0 ? count : first;
                    EXPECT_EQ(count, first) << "only the last batch holds fewer";
                }
                // Adding up the counts shows that no record is dropped or sent twice where one
                // batch ends and the next begins.
                sum += static_cast<std::size_t>(count);
                EXPECT_EQ(calls[k].methodId, type.batchMethod);
                EXPECT_EQ(calls[k].params[1].asInt(), static_cast<int32_t>(calls.size()));
                // Batch numbers start at 1, so the last number equals the total; the receiver
                // recognises the end by this.
                EXPECT_EQ(calls[k].params[2].asInt(), static_cast<int32_t>(k + 1));
            }
            EXPECT_EQ(sum, records) << type.name;
        }
    }
}

TEST_F(CstaRefreshes, ShorterRecordsKeepTheLocalDefaultsAndMalformedBatchesAreRefused)
{
    const sCstaRefreshType& agents = CstaRefreshType(REFRESH_ACD_AGENT);
    CstaACDAgentRecord r;
    std::strcpy(r.m_acdAgentID, "1000");
    r.m_numGroupCalls = 77;
    // Builds a batch from the first size bytes of r for each record, so a size below that of r
    // stands for a sender with a shorter layout. A negative count is written as it is and adds no
    // records.
    auto batch = [&](std::size_t size, int32_t count, int32_t total, int32_t number) {
        sRemoteMethodPara array;
        array.type = agents.arrayType;
        array.data.assign(reinterpret_cast<const char*>(&count), 4);
        for (int32_t i = 0; i < count; ++i)
            array.data.append(reinterpret_cast<const char*>(&r), size);
        return sRemoteMethodCall{agents.objectId, agents.batchMethod,
                                 {array, sRemoteMethodPara::Int(total), sRemoteMethodPara::Int(number)}};
    };
    sRemoteMethodCall uneven = batch(80, 2, 1, 1);
    // Two records of 80 bytes are 160 bytes; with one cut off, 159 cannot be divided evenly
    // between two records.
    uneven.params[0].data.pop_back();
    // The others are number 2 of only 1, number 0 although numbers start at 1, and a count of -1.
    const sRemoteMethodCall bad[] = {uneven, batch(80, 1, 1, 2), batch(80, 1, 1, 0), batch(80, -1, 1, 1)};
    for (const sRemoteMethodCall& c : bad)
        EXPECT_FALSE(CstaApplyRefreshBatch(agents, c));

    // The sender's record size follows from the data: 76 bytes for one record. The last 4 of the
    // 80 bytes are not sent, and the 77 set in m_numGroupCalls is lost with them.
    ASSERT_TRUE(CstaApplyRefreshBatch(agents, batch(76, 1, 1, 1)));
    // Starts at -1 so that the 0 found below must have been read from the store.
    int32_t calls = -1;
    ASSERT_EQ(CstaACDAgentRecord::getNumGroupCalls("1000", calls), 0);
    EXPECT_EQ(calls, 0) << "the field the sender lacks keeps its default";
}

// The answer to a refresh request and each batch taken are traced under
// the record class and the receiving operation of their store.
TEST_F(CstaRefreshes, AnswersAndBatchesAreTracedUnderTheirStoresNames)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctirefreshtrace", CSTA_TRC_ERR | CSTA_TRC_INF | CSTA_TRC_FCT));
    // The texts are searched for as parts of the trace. Those of the connections stop before the
    // record count and the record size, so neither is fixed by this test.
    struct sCase
    {
        eCstaRefreshSlot slot;
        const char* answered;
        const char* taken;
        const char* receiving;
    } cases[] = {
        {REFRESH_CALL_CONTEXT, "CstaCallContext::sendRefreshResponse num_recs = 0 total_msgs = 1",
         "cCstaCallContext::refreshCallContext received msg 1 of 1 with 0 records size:0 oursize:2204", "refreshCallContext"},
        {REFRESH_ACD_AGENT, "CstaACDAgentRecord::sendRefreshResponse num_recs = 0 total_msgs = 1",
         "CstaACDAgentRecord::refreshACDAgentRecords received msg 1 of 1 with 0 records size:0 oursize:80", "refreshACDAgentRecords"},
        {REFRESH_CONNECTION, "CstaConnectionRecord::sendRefreshResponse num_recs = ",
         "CstaConnectionRecord::refreshConnectionRecord received msg 1 of 1 with 0 record size:0 oursize:", "refreshConnectionRecord"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.answered);
        const sCstaRefreshType& type = CstaRefreshType(c.slot);
        // Marks the place from which since() reads, so lines of an earlier case cannot satisfy
        // this one.
        trace.mark();
        // Waits for the whole answer, because the response is traced by the work thread.
        ASSERT_FALSE(answer(type).empty());
        sRemoteMethodPara array;
        array.type = type.arrayType;
        // A batch without records is valid: the array then holds only its count. No record bytes
        // means a sender's record size of 0, which is the size:0 in the expected text.
        const int32_t none = 0;
        array.data.assign(reinterpret_cast<const char*>(&none), 4);
        ASSERT_TRUE(CstaApplyRefreshBatch(
            type, {type.objectId, type.batchMethod, {array, sRemoteMethodPara::Int(1), sRemoteMethodPara::Int(1)}}));
        const std::string traced = trace.since();
        EXPECT_NE(traced.find(c.answered), std::string::npos) << traced;
        EXPECT_NE(traced.find(c.taken), std::string::npos) << traced;
        // Both the sending and the receiving operation must trace their entry and their exit,
        // which makes four lines for each case.
        for (const std::string& name : {std::string("sendRefreshResponse"), std::string(c.receiving)})
            for (const char* line : {": ==>> ENTERING(", ": <<== EXITING("})
            {
                bool found = false;
                // Goes through each line with the marker, skips the 3 characters of "): " that
                // close its bracket and compares the name there. The line end is part of the
                // comparison, so a longer name with the same beginning does not match.
                for (std::size_t at = traced.find(line); at != std::string::npos && !found;
                     at = traced.find(line, at + 1))
                    found = traced.compare(traced.find("): ", at) + 3, name.size() + 1, name + "\n") == 0;
                EXPECT_TRUE(found) << line << name << "\n" << traced;
            }
    }
    cCtigateTraceFile::quiet();
}

// A batch may leave out its number, or its number and total: without a
// number it is the first, without a total the only one.
TEST_F(CstaRefreshes, ABatchWithoutItsNumberIsTheFirstAndWithoutItsTotalTheOnlyOne)
{
    const sCstaRefreshType& agents = CstaRefreshType(REFRESH_ACD_AGENT);
    struct sCase
    {
        std::vector<int32_t> counts; // the parameters after the array
        bool last;                   // the batch ends the refresh
    };
    // No numbers means batch 1 of 1, as does a total of 1. A total of 2 alone means 1 of 2, so
    // more is to come, while 2 and 2 is the last batch.
    const sCase cases[] = {{{}, true}, {{1}, true}, {{2}, false}, {{2, 2}, true}};
    for (const sCase& c : cases)
    {
        // The slot is set by hand since no request was sent; only then can the batch be seen to
        // end it or leave it open.
        refreshWatch.Set(REFRESH_ACD_AGENT, true);
        CstaACDAgentRecord r;
        std::strcpy(r.m_acdAgentID, "2000");
        r.m_numGroupCalls = 5;
        sRemoteMethodPara array;
        array.type = agents.arrayType;
        const int32_t count = 1;
        array.data.assign(reinterpret_cast<const char*>(&count), 4);
        array.data.append(reinterpret_cast<const char*>(&r), sizeof r);
        sRemoteMethodCall call{agents.objectId, agents.batchMethod, {array}};
        for (int32_t v : c.counts)
            call.params.push_back(sRemoteMethodPara::Int(v));
        bool ok = false;
        ASSERT_TRUE(CstaHandleRefreshCall(call, ok));
        EXPECT_TRUE(ok) << c.counts.size() << " parameters after the array";
        int32_t calls = -1;
        EXPECT_EQ(CstaACDAgentRecord::getNumGroupCalls("2000", calls), 0);
        EXPECT_EQ(calls, 5);
        EXPECT_EQ(refreshWatch.InProgress(REFRESH_ACD_AGENT), !c.last) << c.counts.size() << " parameters after the array";
        // The case with a total of 2 leaves the slot open, so it is closed here before the next
        // case.
        refreshWatch.Set(REFRESH_ACD_AGENT, false);
        // Without this the next case could read the 5 from this record even if its own batch had
        // stored nothing.
        ASSERT_EQ(CstaACDAgentRecord::delCstaACDAgentRecordFromMemoryAsync("2000"), 0);
    }
}

TEST_F(CstaRefreshes, AWatchThatTimesOutGivesUpOnlyItsOwnSlot)
{
    bool completed = false;
    refreshWatch.setCompletionHandler([&] { completed = true; });
    refreshWatch.Set(REFRESH_MONITOR, true);
    refreshWatch.Set(REFRESH_ROUTE_REGISTER, true);
    // The number belongs to neither of the two outstanding slots, so the callback must leave both
    // alone.
    refreshWatch.RefreshWatchCallback(9);
    EXPECT_TRUE(refreshWatch.InProgress(REFRESH_MONITOR));
    refreshWatch.Set(REFRESH_MONITOR, false);
    EXPECT_FALSE(completed);
    // The monitors ended normally and this slot ends by its timer. Giving up counts as an end too,
    // so the completion handler still runs and held messages are not kept for ever.
    refreshWatch.RefreshWatchCallback(REFRESH_ROUTE_REGISTER);
    EXPECT_FALSE(refreshWatch.IsRefreshInProgress());
    EXPECT_TRUE(completed);
}

// Sessions a primary takes from its partner give their hunt groups back to
// their applications; a standby leaves the groups alone.
TEST_F(CstaRefreshes, APrimaryTakingSessionsGivesTheirHuntGroupsBack)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("7000", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
    // The session store is not among those of the fixture, so this test attaches it and also
    // detaches it at the end.
    attachStores<CstaAppSessionRecord>(11);
    CstaAppSessionRecord s;
    std::strcpy(s.m_appSessionID, "000000031");
    // The handle links the session to its group: the monitor made below has the same handle 5,
    // watches device 7000 and is marked as controlling.
    s.m_connHndl = 5;
    s.m_duration = 600;
    s.m_state = CtigateAppSessionActive;
    s.m_hbtDuration = 30;
    ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(s), 0);
    const std::vector<std::string> sessionBatches = answer(REFRESH_APP_SESSION);
    ASSERT_EQ(sessionBatches.size(), 1u);
    // A failed lookup counts as not manual, so a group that cannot be found fails the primary's
    // case.
    auto manual = [] {
        MLHG::MlhgData d{};
        return MLHG::MlhgTblModifier::getMlhg("7000", d) == MLHG::MLHG_OK && d.manualMode;
    };
    // The same batches are applied in both roles, so only m_primary can account for a different
    // result.
    for (const bool primary : {false, true})
    {
        attach(12);
        attachStores<CstaAppSessionRecord>(12);
        // Both passes use instance 12, and the second must not start with the session and monitor
        // of the first.
        CstaAppSessionRecord::clearStoreAsync();
        CstaMonitorRecord::clearStoreAsync();
        CstaMonitorRecord m("12C");
        std::strcpy(m.m_deviceDN, "7000");
        m.m_connHandle = 5;
        m.m_controllingApp = true;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
        // The group was seeded in manual mode. It is switched off before each pass, so manual mode
        // afterwards must come from taking the session.
        ASSERT_EQ(MLHG::MlhgTblModifier::changeMlhgHuntMode("7000", false), MLHG::MLHG_OK);
        cstaControl.m_primary = primary;
        bool ok = false;
        for (const sRemoteMethodCall& c : decode(sessionBatches))
            ASSERT_TRUE(CstaHandleRefreshCall(c, ok) && ok);
        EXPECT_TRUE(CstaAppSessionRecord::isAppSessionIDInUse("000000031"));
        EXPECT_EQ(manual(), primary) << (primary ? "primary" : "standby");
    }
    // This control object is shared by the whole process, so the role is put back for the tests
    // that follow.
    cstaControl.m_primary = false;
    CstaAppSessionRecord::detachStore();
}


// Fetching the partner's stores: all seven requests in their groups, or,
// when a request cannot be sent, every shared record deleted (the monitors
// of a connection with an application session kept) and the held messages
// let through.
TEST_F(CstaRefreshes, AFetchWhoseRequestCannotBeSentDeletesEverySharedRecord)
{
    // These three stores are needed besides the four of the fixture, because a fetch covers every
    // shared kind of record.
    attachStores<CstaConnectionRecord, CstaACDGroupRecord, CstaAppSessionRecord>(12);
    attach(12);
    // The stores of the other tests of this process start empty here.
    CstaConnectionRecord::clearStoreAsync();
    CstaAppSessionRecord::clearStoreAsync();
    CstaACDGroupRecord::delAllCstaACDGroupRecordsAsync();
    bool completed = false;
    refreshWatch.setCompletionHandler([&] { completed = true; });
    cDataFlowManager::getInstance()->SetWaitingForSharedMemory(true);
    // The node's own routeing dialogue stays: the fetch does not take the
    // partner's.
    cCstaCallRouteContext own;
    std::strcpy(own.m_routeXrefId, "OWN");
    ASSERT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(own), 0);
    // The sink takes the requests here, so this first fetch succeeds and leaves the slots open.
    ASSERT_EQ(CstaFetchRecordsFromPartner(false), 0);
    ASSERT_EQ(requests.size(), 7u);
    for (const sRemoteMethodCall& r : requests)
    {
        // Object 7 stands for the route contexts, so ids below 7 show that they were not asked
        // for.
        EXPECT_LT(r.objectId, 7) << "method " << r.methodId;
    }
    EXPECT_FALSE(refreshWatch.CallRouteContextRefreshInProgress());
    cCstaCallRouteContext kept;
    EXPECT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("OWN", kept), 0);
    for (int slot = 0; slot < REFRESH_SLOTS; ++slot)
        EXPECT_TRUE(refreshWatch.InProgress(static_cast<eCstaRefreshSlot>(slot))) << slot;
    // Stands in for the partner's answers. Closing the last slot completes the refresh and leaves
    // a clean start for the failing fetch.
    for (int slot = 0; slot < REFRESH_SLOTS; ++slot)
        refreshWatch.Set(static_cast<eCstaRefreshSlot>(slot), false);
    ASSERT_TRUE(completed);

    // Records of every kind, then a fetch while the partner is out of reach.
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "1000");
    std::strcpy(c.m_uceCallContextId, "U1");
    cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
    // Each handle gets a connection and a monitor, 12A on 55 and 12B on 56. The session below
    // belongs to 56 only, so the two monitors should end differently.
    for (int32_t handle : {55, 56})
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        CstaMonitorRecord m(handle == 55 ? "12A" : "12B");
        std::strcpy(m.m_deviceDN, "1000");
        m.m_connHandle = handle;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }
    CstaAppSessionRecord s;
    std::strcpy(s.m_appSessionID, "000000041");
    s.m_connHndl = 56;
    s.m_state = CtigateAppSessionActive;
    ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(s), 0);
    CstaACDAgentRecord agent;
    std::strcpy(agent.m_acdAgentID, "1000");
    ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemoryAsync(agent), 0);
    CstaACDGroupRecord group;
    std::strcpy(group.m_acdGroupID, "7000");
    ASSERT_EQ(CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync(group), 0);
    // Makes sure there is something to delete; without it the count of 0 after the fetch would
    // prove little.
    ASSERT_EQ(cCstaCallContext::countCstaCallContexts(), 1);

    // With no sink and the partner marked inactive there is no way to send a request, which brings
    // about the deletion.
    SetCstaReplicationSink(nullptr);
    CstaSetPartnerActive(false);
    // The first fetch has already set the flag, so it is reset to show that the failed fetch
    // completes as well.
    completed = false;
    cDataFlowManager::getInstance()->SetWaitingForSharedMemory(true);
    EXPECT_EQ(CstaFetchRecordsFromPartner(false), 0) << "every deletion succeeded";
    for (int slot = 0; slot < REFRESH_SLOTS; ++slot)
        EXPECT_FALSE(refreshWatch.InProgress(static_cast<eCstaRefreshSlot>(slot))) << "no later group was sent: " << slot;
    EXPECT_TRUE(completed);
    EXPECT_FALSE(cDataFlowManager::getInstance()->WaitingForSharedMemory()) << "the held messages go through";
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 0);
    std::list<CstaConnectionRecord> connections;
    int count = -1;
    ASSERT_EQ(CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(connections, count), 0);
    EXPECT_TRUE(connections.empty());
    CstaMonitorRecord m;
    // A connection's monitors are deleted on the work thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls because the fetch can return before the work thread has deleted the monitor. The
    // deadline also ends the loop, so the result is checked once more after it.
    while (CstaMonitorRecord::getCstaMonitorRecordFromMemory("12A", m) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_NE(CstaMonitorRecord::getCstaMonitorRecordFromMemory("12A", m), 0);
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("12B", m), 0) << "kept: its connection had a session";
    // The session is deleted too, although it was the reason for keeping 12B.
    EXPECT_FALSE(CstaAppSessionRecord::isAppSessionIDInUse("000000041"));
    std::list<CstaACDAgentRecord> agents;
    ASSERT_EQ(CstaACDAgentRecord::getAllCstaACDAgentRecordsFromMemory(agents, count), 0);
    EXPECT_TRUE(agents.empty());
    std::list<CstaACDGroupRecord> groups;
    ASSERT_EQ(CstaACDGroupRecord::getAllCstaACDGroupRecordsFromMemory(groups, count), 0);
    EXPECT_TRUE(groups.empty());
    CstaConnectionRecord::detachStore();
    CstaACDGroupRecord::detachStore();
    CstaAppSessionRecord::detachStore();
}

// A batch the partner does not take is tried again, then reported to the
// operator log; the batches behind it still go, so the partner's last batch
// can end its refresh.
TEST_F(CstaRefreshes, AnUndeliverableBatchIsRetriedReportedAndTheRestStillGo)
{
    // Without the sink the batches take the normal way to the partner named in cstaControl, and
    // the name set below is one that nobody answers to.
    SetCstaRefreshBatchSink(nullptr);
    const std::string mate = cstaControl.m_mateLogicalName;
    cstaControl.m_mateLogicalName = "ctigate_nosuchpartner";
    // Counts the log lines that hold both the partner's name and the final failure, so a line
    // about a single attempt does not count unless it has both texts.
    const auto reports = [] {
        std::ifstream in(OpLogFilePath());
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l.find("refresh response to ctigate_nosuchpartner") != std::string::npos &&
                 l.find("retry limit exceeded") != std::string::npos;
        return n;
    };
    // The log may already hold such lines, so only the difference is checked.
    const int before = reports();
    EXPECT_EQ(CstaSendRefreshBatches({"first", "second"}), 0);
    // Had the sending stopped after the first failure, the difference would be 1.
    EXPECT_EQ(reports() - before, 2) << "each batch is reported once after its last attempt";
    cstaControl.m_mateLogicalName = mate;
}
