// The monitor record store: ids, the device index with parked and bulk
// monitors, the monitoring state in the application data, moves of a
// connection's monitors, restart, and the partner's changes.
#include "CstaACDRecords.h"
#include "CstaCache.h"
#include "CstaAgentStates.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaDataFlowManager.h"
#include "CstaMainThreadTasks.h"
#include "CstaMonitorRecord.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"
#include "DalStmt.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Handle 7 is the connection that SetUp stores under kApp's address, which lets a monitor with
// this handle be traced to an application. Parked monitors carry negative handles in these tests,
// such as -300.
constexpr int32_t kLive = 7;
constexpr const char* kApp = "127.0.0.5";

// Builds a record without storing it; a test still has to put it. The device text is copied with
// strcpy, so it must fit into m_deviceDN with its terminator.
CstaMonitorRecord monitor(const char* id, const char* dn, int32_t handle = kLive)
{
    CstaMonitorRecord r(id);
    std::strcpy(r.m_deviceDN, dn);
    r.m_connHandle = handle;
    return r;
}

// Returns the ids in the order the look-up gives them, so comparisons against it check order and
// duplicates as well. The look-up's return code is left aside because an empty result is a normal
// answer here. Copies of bulk monitors show up as empty strings.
std::vector<std::string> monitorsOf(const char* dn, bool includeBulkOwner = true)
{
    std::list<CstaMonitorRecord> found;
    int32_t count = 0;
    CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, found, count, includeBulkOwner);
    std::vector<std::string> ids;
    for (const CstaMonitorRecord& r : found)
        ids.emplace_back(r.m_monitorXrefId);
    EXPECT_EQ(static_cast<std::size_t>(count), ids.size());
    return ids;
}

// Asks the application data, not the monitor store, and only for the pair of kApp and the device.
// It shows whether the store passed a change of monitoring on; a monitor of another application's
// address does not count.
bool appMonitors(const char* dn)
{
    bool monitoring = false;
    EXPECT_EQ(SDAL::sdalCstaAppDataModifier::isMonitoring(kApp, dn, monitoring), 0);
    return monitoring;
}

// Waits (bounded) for a condition the work thread makes true.
bool eventually(const std::function<bool()>& cond)
{
    // The steady clock keeps the limit at 20 seconds even if the system time is set meanwhile. The
    // condition is tested before the deadline, so one that already holds returns at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class CstaMonitors : public ::testing::Test
{
protected:
    // The order matters: the directory, database path and instance number are set before the
    // stores are rebuilt from them, and connection 7 is stored before a test puts monitors, since
    // the monitoring state is recorded under that connection's address.
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_monitors");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        // The sink stands in for the partner node and keeps just the method ids. It captures the
        // fixture, so TearDown has to unset it before the fixture is destroyed.
        SetCstaReplicationSink([this](const sRemoteMethodCall& c) { sent.push_back(c.methodId); });
        CstaConnectionRecord conn;
        conn.m_connHandle = kLive;
        conn.m_remoteAddr.ip.setIPAddress(kApp);
        conn.m_remoteAddr.port = 40000;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(conn), 0);
        attach();
        // Drops whatever the set-up itself sent, so that a test's expectations on sent cover its
        // own calls alone.
        sent.clear();
    }
    void TearDown() override
    {
        // The work queue goes first, because its work uses the sink and the stores that are taken
        // down after it.
        cDataFlowManager::destroyInstance();
        SetCstaReplicationSink(nullptr);
        CstaMonitorRecord::detachStore();
        CstaConnectionRecord::detachStore();
    }
    // Plays a restart: the store is let go and its indexes are built anew from what was kept in
    // the store directory. A failed ASSERT_EQ leaves only this function, so the caller would still
    // run on.
    static void attach()
    {
        CstaMonitorRecord::detachStore();
        CstaMonitorRecord::setInstance(11);
        ASSERT_EQ(CstaMonitorRecord::rebuildMappingObjects(), 0);
    }
    // Method ids in the order they were sent to the partner; tests clear it before a step whose
    // messages they want to check alone.
    std::vector<int> sent;
};
} // namespace

TEST_F(CstaMonitors, PutIndexesByIdAndDeviceAndRecordsTheMonitoringState)
{
    CstaMonitorRecord a = monitor("11A", "1000");
    CstaMonitorRecord b = monitor("11B", "1000");
    // This form of put also sends the change to the partner, whereas the Async form used by most
    // other tests changes the local store without sending.
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(a), 0);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(b), 0);
    CstaMonitorRecord noDn = monitor("11C", "");
    CstaMonitorRecord noId = monitor("", "2000");
    // Code 4 refuses an id that is already stored; code 5 refuses a record that lacks its device
    // or its id.
    EXPECT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(a), 4);
    EXPECT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(noDn), 5);
    EXPECT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(noId), 5);
    // Five puts were made but two are listed: a refused record must not reach the partner, or the
    // two nodes would hold different monitors.
    EXPECT_EQ(sent, (std::vector<int>{MON_PUT, MON_PUT}));

    EXPECT_EQ(monitorsOf("1000"), (std::vector<std::string>{"11A", "11B"}));
    EXPECT_TRUE(appMonitors("1000"));
    char dn[33];
    ASSERT_EQ(CstaMonitorRecord::getDeviceDN("11B", dn), 0);
    EXPECT_STREQ(dn, "1000");
    EXPECT_EQ(CstaMonitorRecord::getDeviceDN("nosuch", dn), 1);

    // Deleting one of two leaves the device monitored; deleting the last ends it.
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11A"), 0);
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11B"});
    EXPECT_TRUE(appMonitors("1000"));
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11B"), 0);
    // Starts as true so that the check below proves the call wrote false, rather than left the
    // variable alone.
    bool monitored = true;
    CstaMonitorRecord::isDNMonitored("1000", monitored);
    EXPECT_FALSE(monitored);
    EXPECT_FALSE(appMonitors("1000"));
    // An unknown id deletes nothing but still reaches the partner.
    sent.clear();
    EXPECT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11B"), 0);
    EXPECT_EQ(sent, std::vector<int>{MON_DEL});
}

TEST_F(CstaMonitors, AParkedMonitorReturnsToItsDeviceWhenMovedToALiveConnection)
{
    const int32_t parked = -300;
    CstaMonitorRecord r = monitor("11P", "1000", parked);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r), 0);
    // A parked monitor is missing from the device index, so the device's events do not go to a
    // lost connection. The record stays reachable by its id and by its negative handle, which the
    // next look-ups check.
    EXPECT_TRUE(monitorsOf("1000").empty());
    CstaMonitorRecord got;
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11P", got), 0);
    std::list<CstaMonitorRecord> ofConn;
    int32_t count = 0;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory(parked, ofConn, count, false), 0);
    EXPECT_EQ(count, 1);
    // Disconnect handles count downwards. With -300 in the store the next one has to be -301 or
    // lower; a reused -300 would put two lost connections under one handle, and moving one's
    // monitors would take the other's along.
    EXPECT_LT(CstaConnectionRecord::getNextDisconnectHandle(), parked) << "new disconnect handles stay below it";

    // The call sends the change to the partner at once and leaves the move in the indexes to the
    // work thread. That is why the message is checked directly below, while the device look-up is
    // polled.
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndl(parked, kLive), 0);
    EXPECT_EQ(sent, std::vector<int>{MON_SET_CONN_HANDLE});
    ASSERT_TRUE(eventually([] { return monitorsOf("1000").size() == 1; }));
    // Checked without waiting: the monitoring state must already be recorded once the look-up
    // finds the monitor.
    EXPECT_TRUE(appMonitors("1000"));

    // Parking again takes it off the device and withdraws the monitoring state.
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndl(kLive, parked - 1), 0);
    ASSERT_TRUE(eventually([] { return monitorsOf("1000").empty(); }));
    EXPECT_FALSE(appMonitors("1000"));
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11P", got), 0);
    // Parking changes the handle, here from 7 to -301, and keeps the record, so the session can
    // still take its monitor back.
    EXPECT_EQ(got.m_connHandle, parked - 1);
}

// A monitor of the dispatcher process is on its device from the start: moved
// to a live connection it stays there once, not twice (which would give its
// application every event of the device twice).
TEST_F(CstaMonitors, AMonitorMovedFromTheDispatcherToALiveConnectionStaysOnItsDeviceOnce)
{
    CstaMonitorRecord r = monitor("11D", "1001", CstaMonitorRecord::INTERNAL_APP_HANDLE);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r), 0);
    ASSERT_EQ(monitorsOf("1001").size(), 1u);
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndlAsync(CstaMonitorRecord::INTERNAL_APP_HANDLE, kLive), 0);
    // The device shows one monitor before the move too, so polling for that would pass too early.
    // Work runs in the order queued; once this marker has run, a move queued ahead of it is
    // finished and the result can be judged.
    std::atomic<bool> drained{false};
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&drained] { drained = true; }));
    ASSERT_TRUE(eventually([&] { return drained.load(); }));
    EXPECT_EQ(monitorsOf("1001"), std::vector<std::string>{"11D"});
    int32_t count = 0;
    // Counts by device through a second method, so that a double entry in the index shows up here
    // as 2.
    ASSERT_EQ(CstaMonitorRecord::countCstaMonitorRecordsWithSameDN("1001", count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(appMonitors("1001"));
}

// A session lost and taken back at once queues two moves before the work
// thread runs either: the second must find the monitor the first parked.
TEST_F(CstaMonitors, AMonitorParkedAndTakenBackBeforeTheWorkThreadRunsEndsOnTheNewConnection)
{
    CstaMonitorRecord r = monitor("11Q", "1000");
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r), 0);
    // Fetched before the moves are queued, since both need the same handle: the first moves 7 to
    // it, the second moves it back to 7.
    const int32_t parked = CstaConnectionRecord::getNextDisconnectHandle();

    // The test holds this mutex while the first piece of work tries to lock it. The work thread is
    // stuck there, so both moves are certain to wait in the queue together.
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&gate] { std::lock_guard<std::mutex> wait(gate); }));
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndl(kLive, parked), 0);
    // At this moment the record still carries handle 7, as the first move has not run. A search
    // for the parked handle made now would find nothing, so the monitors to move have to be picked
    // when the work runs.
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndl(parked, kLive), 0);
    std::atomic<bool> drained{false};
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&drained] { drained = true; }));
    // Frees the work thread, which then runs the first move, the second move and the marker in
    // that order.
    held.unlock();
    ASSERT_TRUE(eventually([&] { return drained.load(); }));

    CstaMonitorRecord got;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11Q", got), 0);
    // Had the second move missed the monitor, the handle here would still be the negative one and
    // the device would have no monitor.
    EXPECT_EQ(got.m_connHandle, kLive) << "the monitor stayed parked";
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11Q"});
    EXPECT_TRUE(appMonitors("1000"));
}

// A session taken up on a new connection: its event (a ConnectionCleared of
// the device) arrives before the work thread has brought the parked monitor
// back. The device look-up waits for the move and finds the monitor on the
// new connection instead of finding none and dropping the event.
TEST_F(CstaMonitors, ADeviceLookUpDuringATakeUpWaitsForTheMoveAndFindsTheNewConnection)
{
    const int32_t parked = -310;
    CstaMonitorRecord r = monitor("11T", "1000", parked);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r), 0);

    // The work thread is held busy so that the take-up stays queued.
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&gate] { std::lock_guard<std::mutex> wait(gate); }));
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndl(parked, kLive), 0);

    // The look-up thread fills this and the test reads it after the join, so it needs no lock. The
    // starting rc of -1 cannot be mistaken for the 0 of a successful look-up.
    struct sLookUp
    {
        int rc = -1;
        std::vector<int32_t> handles;
        bool monitored = false;
    };
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    sLookUp got;
    // The look-up needs a thread of its own: it is expected to block until the gate opens, and the
    // test's thread is the one that opens it.
    std::thread events([&] {
        // Set before the look-up, so it tells only that the thread is running. The time allowed
        // further down lets the look-up itself get under way.
        started = true;
        std::list<CstaMonitorRecord> found;
        int32_t count = 0;
        got.rc = CstaMonitorRecord::getCstaMonitorRecordFromMemory("1000", found, count, true);
        for (const CstaMonitorRecord& m : found)
            got.handles.push_back(m.m_connHandle);
        CstaMonitorRecord::isDNMonitored("1000", got.monitored);
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    // Give the look-up the chance to run while the move is still queued; a
    // look-up that does not wait ends here with no monitor.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // Read before the gate is opened, because afterwards done may rightly turn true at any moment.
    const bool endedBeforeTheMove = done.load();
    held.unlock();
    // The join makes the results in got complete and visible to this thread before they are
    // checked.
    events.join();

    EXPECT_FALSE(endedBeforeTheMove) << "the look-up did not wait for the queued move";
    EXPECT_EQ(got.rc, 0) << "no monitor found: the event would be dropped";
    // The handle must be 7. The parked -310 would mean that the look-up saw the record before the
    // move and would address a connection that is gone.
    EXPECT_EQ(got.handles, std::vector<int32_t>{kLive});
    EXPECT_TRUE(got.monitored);
    // A park queues no wait: the look-up answers at once with the device unmonitored.
    held.lock();
    // The earlier gate work has ended, so a new one is needed to hold the work thread while the
    // park is queued.
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&gate] { std::lock_guard<std::mutex> wait(gate); }));
    ASSERT_EQ(CstaMonitorRecord::setMonitorConnHndl(kLive, parked), 0);
    // This runs on the thread that holds the gate. Waiting for the queued park would block the
    // very thread that has to let it run, so the look-up answers from the present state, in which
    // 11T is still on handle 7.
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11T"}) << "still live until the park runs";
    held.unlock();
    ASSERT_TRUE(eventually([] { return monitorsOf("1000").empty(); }));
}

TEST_F(CstaMonitors, DeletingTheMonitorsOfAConnectionTakesParkedOnesToo)
{
    // Two monitors share device 1000 but differ in handle, 7 and 8, and the third is parked under
    // -300. Deletion goes by handle, so 11O must stay although 11L on the same device goes.
    CstaMonitorRecord live = monitor("11L", "1000");
    CstaMonitorRecord other = monitor("11O", "1000", 8);
    CstaMonitorRecord parked = monitor("11P", "2000", -300);
    for (CstaMonitorRecord* r : {&live, &other, &parked})
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(*r), 0);
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordsFromMemory(kLive), 0);
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordsFromMemory(-300), 0);
    int32_t count = 0;
    CstaMonitorRecord::countCstaMonitorRecordsInMemory(count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11O"});
    // Building the indexes anew would bring back a record that had been removed from the indexes
    // alone. The count of 1 shows that the stored blocks were given up as well.
    attach();
    CstaMonitorRecord::countCstaMonitorRecordsInMemory(count);
    EXPECT_EQ(count, 1) << "the freed blocks stay free after a restart";
}

TEST_F(CstaMonitors, BulkMonitorsWatchDevicesTheSubscriberDataAllows)
{
    // Bulk monitors are added to a device only if the subscriber data has this service both
    // assigned and filled in, hence the two seeds. The bare value 4711 without further fields is
    // enough for the device to be watched.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("1000", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
              0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("1000", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4711"), 0);
    CstaMonitorRecord own = monitor("11A", "1000");
    // A bulk monitor stores BULK_DEVICE in place of a device number. It is not filed under 1000,
    // but is added to the result when that device is looked up.
    CstaMonitorRecord bulkInternal = monitor("XR:BBBB1", CstaMonitorRecord::BULK_DEVICE,
                                             CstaMonitorRecord::INTERNAL_APP_HANDLE);
    CstaMonitorRecord bulkApp = monitor("XR:BBBB7", CstaMonitorRecord::BULK_DEVICE);
    for (CstaMonitorRecord* r : {&own, &bulkInternal, &bulkApp})
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(*r), 0);
    EXPECT_FALSE(appMonitors(CstaMonitorRecord::BULK_DEVICE)) << "bulk monitors are not recorded";

    // The bulk copies carry no id of their own.
    EXPECT_EQ(monitorsOf("1000"), (std::vector<std::string>{"11A", "", ""}));
    // Without the bulk owner, the internal application's bulk monitor is left out.
    EXPECT_EQ(monitorsOf("1000", false), (std::vector<std::string>{"11A", ""}));
    // A device without the service gets no bulk monitors.
    EXPECT_TRUE(monitorsOf("2000").empty());
    int32_t owner = 0;
    // Both bulk monitors are stored, one on the internal handle and one on 7; the owner reported
    // is the internal application.
    ASSERT_TRUE(CstaMonitorRecord::getBulkMonitorConnectionHandle(owner));
    EXPECT_EQ(owner, CstaMonitorRecord::INTERNAL_APP_HANDLE);
    // With numbers 1 and 7 in use the next id ends in 8: numbering goes on after the 7 and does
    // not fill the gap at 2. Once both are deleted, as below, it begins at 1 again.
    EXPECT_EQ(CstaMonitorRecord::GetNextBulkMonitorXref(), "XR:BBBB8");
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync("XR:BBBB7"), 0);
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync("XR:BBBB1"), 0);
    EXPECT_EQ(CstaMonitorRecord::GetNextBulkMonitorXref(), "XR:BBBB1");
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11A"}) << "no bulk monitor left";
    // A bulk monitor put again serves again, also once the indexes are
    // built anew at a restart.
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(bulkApp), 0);
    EXPECT_EQ(monitorsOf("1000"), (std::vector<std::string>{"11A", ""}));
    attach();
    EXPECT_EQ(monitorsOf("1000"), (std::vector<std::string>{"11A", ""}));
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync("XR:BBBB7"), 0);
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11A"});
}

// A bulk monitor watches only a device whose one-number service is assigned
// and active in the subscriber data's record; a device with a service that
// is inactive, unassigned or missing gets none.
TEST_F(CstaMonitors, BulkMonitorsWatchOnlyDevicesWithAnActiveService)
{
    CstaMonitorRecord bulkApp = monitor("XR:BBBB1", CstaMonitorRecord::BULK_DEVICE);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(bulkApp), 0);
    // Each row but the first breaks one condition: 1200 has 0 instead of 1 in the second field,
    // 1300 has an active record but no assignment, and 1400 is assigned without a record. The
    // column watched holds the expected outcome.
    const struct
    {
        const char* dn;
        const char* value;  // the service's record; null: none
        bool assigned;
        bool watched;
    } cases[] = {
        {"1100", "4711|1|0|0", true, true},
        {"1200", "4712|0|0|0", true, false},
        {"1300", "4713|1|0|0", false, false},
        {"1400", nullptr, true, false},
    };
    for (const auto& c : cases)
    {
        // Names the device in a failure message, as the checks are shared by the rows.
        SCOPED_TRACE(c.dn);
        if (c.assigned)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.dn, 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE,
                                                    SDAL::SDAL_SVC_ONS_DESK_DEVICE),
                      0);
        }
        if (c.value != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, SDAL::SDAL_SVC_ONS_DESK_DEVICE, c.value), 0);
        }
        // A watched device yields one entry with an empty id, the bulk copy; an unwatched one
        // yields an empty list. The two must not be confused.
        EXPECT_EQ(monitorsOf(c.dn), c.watched ? std::vector<std::string>{""} : std::vector<std::string>{});
    }
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync("XR:BBBB1"), 0);
}

// The gateway id under which the application data records a monitored
// device: the monitor's cross reference for an enterprise gateway's
// connection, none for any other application.
TEST_F(CstaMonitors, AGatewaysMonitorIsRecordedUnderItsCrossReference)
{
    constexpr int32_t kGateway = 8;
    constexpr const char* kGatewayApp = "127.0.0.6";
    // The application type decides about the gateway id, so one address is seeded as a gateway and
    // the other as a plain application.
    ASSERT_EQ(SDAL::sdalSeedCstaApp(kGatewayApp, SDAL::CSTA_APP_TYPE_EBG, "gw1"), 0);
    ASSERT_EQ(SDAL::sdalSeedCstaApp(kApp, 0, ""), 0);
    // Application data cached before the seeding would hide the new types, so the cache is emptied
    // before the monitors are put.
    CstaCacheCstaAppData::get_instance().reset();
    CstaConnectionRecord conn;
    conn.m_connHandle = kGateway;
    conn.m_connType = CONN_TYPE_SOAP;
    conn.m_remoteAddr.ip.setIPAddress(kGatewayApp);
    conn.m_remoteAddr.port = 40001;
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(conn), 0);
    // Reads the table directly to tell two cases apart: "(none)" means there is no row for the
    // application and device, while an empty text means there is a row without a gateway id.
    const auto gatewayOf = [](const char* app, const char* dn) {
        sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), nullptr);
        DAL::cDalStmt st(db, "SELECT ebg_id FROM sdal_csta_monitoring WHERE ip_addr = ?1 AND device_id = ?2");
        char text[64] = {};
        if (st.bind(app, dn) && st.step() == DAL::cDalStmt::STEP_ROW)
            st.columnText(0, text, sizeof text);
        else
            return std::string("(none)");
        return std::string(text);
    };
    // Both monitors are on device 1000 but belong to different addresses, so each gets a row of
    // its own.
    CstaMonitorRecord gateway = monitor("11G", "1000", kGateway);
    CstaMonitorRecord plain = monitor("11H", "1000");
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(gateway), 0);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(plain), 0);
    EXPECT_EQ(gatewayOf(kGatewayApp, "1000"), "11G");
    EXPECT_EQ(gatewayOf(kApp, "1000"), "");
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync("11G"), 0);
    // Deleting the monitor has to remove the row, not just blank its gateway id.
    EXPECT_EQ(gatewayOf(kGatewayApp, "1000"), "(none)");
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync("11H"), 0);
}

TEST_F(CstaMonitors, IdsCarryTheInstanceDigitsAndTheCounterWrapsToOne)
{
    // The name ends in the same 11 as the store's instance number, and the ids below are expected
    // to begin with these digits.
    cstaControl.m_logicalName = "ctigate11";
    char id[19];
    int32_t last = 0;
    bool wrapped = false;
    // The counter may start anywhere, so the loop runs until it has seen the wrap. In the longest
    // case it starts at 1: the 9999th id carries 9999 and the 10000th, the last allowed pass,
    // carries 1 again.
    for (int i = 0; i < 10000 && !wrapped; ++i)
    {
        const int32_t counter = CstaMonitorRecord::createMonitorXrefId(id);
        // Ten characters: the two instance digits come first and the counter fills the last four
        // with leading zeros, so counter 1 reads 0001 from position 6.
        ASSERT_EQ(std::strlen(id), 10u) << id;
        EXPECT_EQ(std::string(id).substr(0, 2), "11");
        if (last == 9999)
        {
            EXPECT_EQ(counter, 1);
            EXPECT_EQ(std::string(id).substr(6), "0001");
            wrapped = true;
        }
        last = counter;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(CstaMonitors, RestartKeepsRecordsAndLeavesParkedOnesOffTheirDevice)
{
    CstaMonitorRecord live = monitor("11L", "1000");
    CstaMonitorRecord parked = monitor("11P", "1000", -400);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(live), 0);
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(parked), 0);
    // Changes a record that is already stored. The value must be found after the restart, which
    // shows that a later change is kept like the put itself.
    ASSERT_EQ(CstaMonitorRecord::setMonitorFilterBitMask2("11L", 0x55), 0);
    attach();
    EXPECT_EQ(monitorsOf("1000"), std::vector<std::string>{"11L"});
    CstaMonitorRecord got;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11L", got), 0);
    EXPECT_EQ(got.m_filter2, 0x55);
    // The parked monitor is absent from device 1000 above and yet found by its id, so the restart
    // has kept it and not mistaken it for a live one.
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11P", got), 0);
}

TEST_F(CstaMonitors, ThePartnersChangesApplyAndMalformedOnesAreRefused)
{
    CstaMonitorRecord r = monitor("12A", "1000");
    // The order counts: the put creates 12A, and the two changes after it address the record by
    // that id.
    const sRemoteMethodCall good[] = {
        {CSTA_REPL_OBJ_MONITOR, MON_PUT, {sRemoteMethodPara::Record(RMP_MONITOR_RECORD, &r, sizeof r)}},
        {CSTA_REPL_OBJ_MONITOR, MON_SET_FILTER3, {sRemoteMethodPara::Text("12A"), sRemoteMethodPara::Int(9)}},
        {CSTA_REPL_OBJ_MONITOR, MON_SET_CONTROLLING_APP, {sRemoteMethodPara::Text("12A"), sRemoteMethodPara::Int(1)}},
    };
    for (const sRemoteMethodCall& c : good)
        EXPECT_TRUE(CstaMonitorRecord::applyReplicated(c)) << c.methodId;
    CstaMonitorRecord got;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("12A", got), 0);
    EXPECT_EQ(got.m_filter3, 9);
    EXPECT_TRUE(got.m_controllingApp);

    // In turn: a text where a record is expected, a number where the id belongs, no parameters at
    // all, and an unknown method number. The parameters must be checked before they are used.
    const sRemoteMethodCall bad[] = {
        {CSTA_REPL_OBJ_MONITOR, MON_PUT, {sRemoteMethodPara::Text("12B")}},
        {CSTA_REPL_OBJ_MONITOR, MON_SET_FILTER1, {sRemoteMethodPara::Int(1), sRemoteMethodPara::Int(9)}},
        {CSTA_REPL_OBJ_MONITOR, MON_DEL, {}},
        {CSTA_REPL_OBJ_MONITOR, 77, {sRemoteMethodPara::Text("12A")}},
    };
    for (const sRemoteMethodCall& c : bad)
        EXPECT_FALSE(CstaMonitorRecord::applyReplicated(c)) << c.methodId;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("12A", got), 0);
    // The refused filter change carried the value 9; the 0 shows that it left no trace in the
    // record.
    EXPECT_EQ(got.m_filter1, 0);
    // Sending an applied change back would make the two nodes pass it to and fro.
    EXPECT_TRUE(sent.empty()) << "the partner's changes are not sent back";
}

// Only the main thread writes the ACD records: clearing a connection's
// monitors on the work thread hands the deletion of the records of a
// device's last monitor to the main thread, which skips a device monitored
// again in the meantime. Meanwhile the main thread's read and write of an
// agent's call count are not disturbed.
TEST_F(CstaMonitors, TheWorkThreadLeavesTheAcdRecordsOfALastMonitorToTheMainThread)
{
    // The fixture attaches only the connection and monitor stores, so this test sets up the two
    // ACD stores itself and lets them go at its end.
    CstaACDAgentRecord::detachStore();
    CstaACDAgentRecord::setInstance(11);
    ASSERT_EQ(CstaACDAgentRecord::rebuildMappingObjects(), 0);
    CstaACDGroupRecord::detachStore();
    CstaACDGroupRecord::setInstance(11);
    ASSERT_EQ(CstaACDGroupRecord::rebuildMappingObjects(), 0);
    for (const char* dn : {"1000", "4000"})
    {
        CstaACDAgentRecord agent;
        std::strcpy(agent.m_acdAgentID, dn);
        agent.m_numGroupCalls = 2;
        ASSERT_EQ(CstaACDAgentRecord::putCstaACDAgentRecordIntoMemoryAsync(agent), 0);
    }
    CstaACDGroupRecord group;
    std::strcpy(group.m_acdGroupID, "3000");
    ASSERT_EQ(CstaACDGroupRecord::putCstaACDGroupRecordIntoMemoryAsync(group), 0);
    // Three devices with one monitor each, all on handle 7: clearing that connection removes the
    // last monitor of an agent, a group and a second agent in one call.
    for (auto [id, dn] : {std::pair{"11A", "1000"}, std::pair{"11G", "3000"}, std::pair{"11K", "4000"}})
    {
        CstaMonitorRecord r = monitor(id, dn);
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(r), 0);
    }
    // Nothing may be pending yet, so that the 3 tasks counted later come from the deletion alone.
    ASSERT_EQ(CstaRunMainThreadTasks(), 0);

    std::atomic<bool> done{false};
    // Run as queued work so that the deletion happens on the work thread; called directly it would
    // delete the ACD records at once, as the end of this test shows.
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&done] {
        CstaMonitorRecord::delCstaMonitorRecordsFromMemory(kLive);
        done = true;
    }));
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    int32_t count = 0;
    CstaMonitorRecord::countCstaMonitorRecordsInMemory(count);
    // The monitors themselves are gone straight away; only the ACD records have to wait for the
    // main thread.
    EXPECT_EQ(count, 0);
    CstaACDAgentRecord agent;
    EXPECT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", agent), 0)
        << "the work thread deleted an agent record";
    CstaACDGroupRecord kept;
    EXPECT_EQ(CstaACDGroupRecord::getCstaACDGroupRecordFromMemory("3000", kept), 0);

    // The main thread's count change runs as one read and one write.
    cCstaAgentStateEvent::modAgentRecordHGcalls("1000", CSTA_HG_CALLS_ADD, 1);
    int32_t calls = 0;
    ASSERT_EQ(CstaACDAgentRecord::getNumGroupCalls("1000", calls), 0);
    // The agent was stored with 2 calls and 1 is added. The 3 shows that its record was still
    // whole while its deletion was pending.
    EXPECT_EQ(calls, 3);
    // Device 4000 is monitored again before the pending tasks run, which makes its handed-over
    // deletion out of date.
    CstaMonitorRecord again = monitor("11L", "4000");
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(again), 0);
    sent.clear();

    // One task for each of 1000, 3000 and 4000. The one for 4000 is counted too, though it finds
    // the device monitored again and deletes nothing.
    EXPECT_EQ(CstaRunMainThreadTasks(), 3);
    EXPECT_NE(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("1000", agent), 0);
    EXPECT_NE(CstaACDGroupRecord::getCstaACDGroupRecordFromMemory("3000", kept), 0);
    EXPECT_EQ(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("4000", agent), 0)
        << "the records of a device monitored again were deleted";
    // Counted by kind: one agent deletion for 1000 and one group deletion for 3000. A second agent
    // deletion would mean that 4000 was removed at the partner.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ACD_AGENT_DEL), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ACD_GROUP_DEL), 1);
    EXPECT_EQ(CstaRunMainThreadTasks(), 0);

    // On the main thread the last monitor ends the records at once.
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11L"), 0);
    EXPECT_NE(CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("4000", agent), 0);
    EXPECT_EQ(CstaRunMainThreadTasks(), 0);
    CstaACDAgentRecord::detachStore();
    CstaACDGroupRecord::detachStore();
}
