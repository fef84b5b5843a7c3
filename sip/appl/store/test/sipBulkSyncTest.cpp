// Bulk synchronisation between two processes on loopback, each with a store
// of its own: the requester pulls the partner's live contexts phase by
// phase (stale ones and those in other states stay behind); a partner that
// never answers is given up after five requests; a stale time of -1 blocks
// the exchange.
#include "OpRtt.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipLinkTestUtil.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmTestEnv.h"
#include "sipShmPublish.h"
#include "sipShmTable.h"
#include "sipSyncItem.h"
#include "sipCCScanAppl.h"
#include "sipCpuGroup.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipDialogBase.h"
#include "sipE911MgrAppl.h"
#include "sipEpInfo.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipToggleApp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>

namespace
{
constexpr int32_t kPerRange = 20;

// The process's stale-object time as the setting's reader leaves it, for
// the life of the object; the time before is put back after it.
class cStaleObjectTime
{
public:
    explicit cStaleObjectTime(int32_t seconds) : m_before(cSipAuditShmInternal::config().bulkSyncTime)
    {
        set(seconds);
    }
    ~cStaleObjectTime() { set(m_before); }
    cStaleObjectTime(const cStaleObjectTime&) = delete;
    cStaleObjectTime& operator=(const cStaleObjectTime&) = delete;
    static void set(int32_t seconds)
    {
        sSipAuditConfig audit = cSipAuditShmInternal::config();
        audit.bulkSyncTime = seconds;
        cSipAuditShmInternal::configure(audit);
    }

private:
    int32_t m_before;
};

struct sShared
{
    std::atomic<int> ready;
    std::atomic<int> done;
    int32_t indexes[3];
};

// A side of the link for a whole exchange. A request, a phase's completion
// and a poll are given up after a few periods without an answer: periods
// of a second leave a loaded machine seconds to answer, as in service (the
// exchange itself goes on at once on every answer, not by the period).
cInterNodeComm::sLinkConfig exchangeSide(int node, uint16_t own, uint16_t partner)
{
    cInterNodeComm::sLinkConfig c = linkTestSide(node, own, partner);
    c.pollPeriodMs = 1000;
    return c;
}

// The bound of a whole exchange on a loaded machine.
constexpr int kExchangeMs = 90000;

// The store of calls is attached once per process and stays, and so do a
// store's pools (they have no destructor, their segments are never let go
// before the process ends): a later store of the process, and the store of
// a child forked from it, use the first one's calls, and every store made
// in the process keeps its segments. A test that needs a store of its own
// and runs after another one in this process (the next test of a run, or
// the same test again under --gtest_repeat, which would otherwise hold
// another store's segments each time until the machine has none left) runs
// again alone, in a fresh process of this program, and passes when it
// passes there. True when it ran so.
bool ranAloneInFreshProcess()
{
    if (!cSipShmData::contextStoreAttached())
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::execl("/proc/self/exe", "bulk_sync_test", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed in a process of its own";
    return true;
}

class BulkSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_shared = static_cast<sShared*>(
            ::mmap(nullptr, sizeof(sShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (m_shared) sShared{};
        m_portA = linkTestFreePort();
        m_portB = linkTestFreePort();
    }
    void TearDown() override
    {
        m_shared->done.store(1);
        if (m_child > 0)
        {
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
        ::munmap(m_shared, sizeof(sShared));
        // No hook of this test outlives it.
        sipEncodeDecode::setBulkSyncHooks({});
    }

    // The requester's hooks: it needs the exchange, and every end of one
    // (done or given up) is counted.
    sipEncodeDecode::sBulkSyncHooks requesterHooks()
    {
        sipEncodeDecode::sBulkSyncHooks hooks;
        hooks.needsSync = [] { return true; };
        hooks.ownStatusNormal = [this] { ++m_exchangeEnds; };
        return hooks;
    }

    // True once an exchange of this test ended in the state (the state an
    // earlier test of the process left does not count).
    bool waitExchangeEnd(int32_t state, int timeoutMs = kExchangeMs)
    {
        return linkTestWaitFor(
            [&] { return m_exchangeEnds.load() > 0 && sipEncodeDecode::syncState() == state; }, timeoutMs);
    }

    // The responder's side of the exchange in the child: its own key range
    // (claimed, so that no other test process takes it meanwhile), the
    // store filled by fill, the link served until the test is done.
    [[noreturn]] void serveInChild(const std::function<bool()>& fill, bool initComplete)
    {
        if (!sipShmTestPickRange() || !fill())
            ::_exit(1);
        sipEncodeDecode::sBulkSyncHooks hooks;
        cStaleObjectTime::set(1000);
        sipEncodeDecode::setBulkSyncHooks(hooks);
        sipEncodeDecode::setInitComplete(initComplete);
        {
            cInterNodeComm link(exchangeSide(2, m_portB, m_portA));
            link.StartCommunicate();
            m_shared->ready.store(1);
            linkTestWaitFor([this] { return m_shared->done.load() != 0; }, 300000);
            link.StopCommunicate();
        }
        sipShmTestRemoveRange();
        ::_exit(0);
    }

    std::string exchangeState() const
    {
        return "sync state " + std::to_string(sipEncodeDecode::syncState()) + ", sub-state " +
               std::to_string(sipEncodeDecode::syncSubState()) + ", exchanges ended " +
               std::to_string(m_exchangeEnds.load());
    }

    // The responder: node 2, instance 11 on a store of its own with three
    // live calls, one call in another state and one stale call.
    void startResponder(bool initComplete)
    {
        m_child = ::fork();
        if (m_child != 0)
            return;
        serveInChild(
            [this] {
                gUagateKey = 11;
                g_sip_time = 100000;
                if (!cSipShmData::attachContextStore(kPerRange, true))
                    return false;
                struct sCall
                {
                    const char* callId;
                    int32_t state;
                    uint32_t stateTime;
                };
                const sCall calls[] = {{"live-1", eCompleted, 99990}, {"live-2", eTerminating, 0},
                                       {"live-3", eMediaModify, 99500}, {"ringing", 0x0400, 99990},
                                       {"stale", eCompleted, 90000}};
                int n = 0;
                for (const sCall& c : calls)
                {
                    int rc = 0;
                    cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
                    if (ctx == nullptr)
                        return false;
                    ctx->m_state = c.state;
                    ctx->m_stateTime = c.stateTime;
                    if (n < 3)
                        m_shared->indexes[n] = ctx->getIndex();
                    ++n;
                }
                return true;
            },
            initComplete);
    }

    std::atomic<int> m_exchangeEnds{0};
    sShared* m_shared = nullptr;
    uint16_t m_portA = 0;
    uint16_t m_portB = 0;
    pid_t m_child = -1;
};

TEST_F(BulkSyncTest, RequesterPullsThePartnersLiveCalls)
{
    if (ranAloneInFreshProcess())
        return;
    startResponder(true);
    ASSERT_TRUE(linkTestWaitFor([this] { return m_shared->ready.load() != 0; }, 60000));
    gUagateKey = 12;
    ASSERT_TRUE(cSipShmData::attachContextStore(kPerRange, true));
    sipEncodeDecode::setBulkSyncHooks(requesterHooks());
    sipEncodeDecode::setInitComplete(true);
    // A busy machine may drop the link once; every reconnection starts an
    // exchange of its own, and each exchange reports normal status once.
    std::atomic<int> linkLosses{0};
    cInterNodeComm::sLinkConfig side = exchangeSide(1, m_portA, m_portB);
    side.onLinkDown = [&] { ++linkLosses; };
    cInterNodeComm link(side);
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(waitExchangeEnd(sipEncodeDecode::eSyncStateNormal)) << exchangeState();
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 43);
    EXPECT_EQ(m_exchangeEnds.load(), 1 + linkLosses.load());
    int rc = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::string callId = "live-" + std::to_string(i + 1);
        cSipContext* ctx = cSipShmData::findContextByCallId(callId, rc, false);
        ASSERT_NE(ctx, nullptr) << callId;
        EXPECT_EQ(ctx->getIndex(), m_shared->indexes[i]) << callId;
    }
    EXPECT_EQ(cSipShmData::findContextByCallId("ringing", rc, false), nullptr);
    EXPECT_EQ(cSipShmData::findContextByCallId("stale", rc, false), nullptr);
    link.StopCommunicate();
    for (int i = 0; i < 3; ++i)
        cSipShmData::freeContextByIndex(m_shared->indexes[i], false, 0);
}

namespace
{
// A dialog entered in the store under the key.
cSipDialogBase* newStoreDialog(const char* key)
{
    int rc = 0;
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return nullptr;
    ::new (d) cSipDialogBase();
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    return rc == cSipShmData::SUCCESS ? d : nullptr;
}

// A store of every pool, small, for one instance.
bool attachSmallStore(int32_t key)
{
    sSipShmConfig c{};
    c.contexts = 2 * kPerRange;
    c.contextsPerRange = kPerRange;
    c.endPointInfo = 10;
    c.endPointHosts = 10;
    c.callAppl = 10;
    c.nniAppl = 10;
    c.dialogs = 10;
    c.subscriptions = 10;
    c.qsigAppl = 10;
    c.nwCpuEntries = 10;
    c.cpuGroups = 10;
    c.toggleAppl = 10;
    c.lineAppl = 10;
    c.keysetLineCalls = 10;
    c.lConfAppl = 10;
    c.subscribeNotifyAppl = 10;
    c.ccScans = 10;
    gUagateKey = key;
    pSipDynShmData = new cSipDynShmData(key, c, true);
    if (!pSipDynShmData->ready())
        return false;
    cSipShmData::installCallStore();
    cSipShmData::init();
    return true;
}

template <typename T>
T* keyed(T* t, const char* key, int64_t stateTime)
{
    if (t == nullptr)
        return nullptr;
    ::new (static_cast<void*>(t)) T();
    t->setKey(key);
    t->m_stateTime = stateTime;
    return t;
}

// One record of every kind that is not a call, each with a stale twin
// (state time 90000 with a stale time of 1000 at 100000).
bool populateRecords()
{
    int rc = 0;
    for (const auto& [key, time] : {std::pair<const char*, int64_t>{"grp-live", 99990}, {"grp-stale", 90000}})
    {
        cSipCpuGroup* g = keyed(cSipShmData::getNewCpuGroup(key, rc), key, time);
        if (g == nullptr)
            return false;
        cSipShmData::insertCpuGroupList(g, rc);
        g->init(key, 7, 3);
        g->m_stateTime = time;
        // A member whose dialog is gone: never sent.
        cSubscription* member = cSubscription::createNewSubscription("192.0.2.11", 5070, &g->m_subscription_list);
        if (member == nullptr)
            return false;
        member->setDn("4711");
        member->setExpiry(static_cast<uint32_t>(g_sip_time), 3600);
        cSipToggleApp* t = keyed(cSipShmData::getNewToggleApp(time > 90000 ? "42" : "43", rc),
                                 time > 90000 ? "42" : "43", time);
        if (t == nullptr)
            return false;
        cSipShmData::insertToggleAppList(t, rc);
        // Queue-state applications of queues 17 and 18 (the key is the kind
        // and the queue id; the image carries the kind).
        const char* snKey = time > 90000 ? "517" : "518";
        cSipSubscribeNotifyAppl* sn = keyed(cSipShmData::getNewSubscribeNotifyAppl(snKey, rc), snKey, time);
        if (sn == nullptr)
            return false;
        sn->m_kind = 5;
        cSipShmData::insertSubscribeNotifyApplList(sn, rc);
        cSipCCScan* scan = cSipShmData::getNewCCScan(rc, time > 90000 ? "CCSlive" : "CCSstale");
        if (scan == nullptr)
            return false;
        scan->setCreationTime(static_cast<int32_t>(time));
        cUagateEndPointInfo* ep = cSipShmData::createEndPoint(time > 90000 ? "ep-live" : "ep-stale", rc);
        cUagateEndPointInfo* host = cSipShmData::createHost(time > 90000 ? "host-live" : "host-stale", rc);
        if (ep == nullptr || host == nullptr)
            return false;
        ep->m_epInfo_time = static_cast<int32_t>(time);
        host->m_epInfo_time = static_cast<int32_t>(time);
    }
    // The live group's second member has a pickup subscription dialog.
    cSipCpuGroup* live = cSipShmData::findCpuGroupByKey("grp-live", rc);
    cSipDialogBase* pick = newStoreDialog("dlg-pick");
    if (live == nullptr || pick == nullptr)
        return false;
    cSubscription* picker = cSubscription::createNewSubscription("192.0.2.12", 5070, &live->m_subscription_list);
    if (picker == nullptr)
        return false;
    picker->setDn("4712");
    picker->setEventStr("dialog");
    picker->setSubscriptionState(cSubscription::eActive);
    picker->setExpiry(static_cast<uint32_t>(g_sip_time), 3600);
    // This instance made the dialog (only such subscriptions are sent).
    pick->m_processFlags |= DLG_CREATED_BY_ACTIVE;
    picker->setDialog(pick);
    // A line appearance with a call of its own, trace and call-forward
    // state, and a live and a stale keyset line call.
    cSipLineApp* line = cSipShmData::getNewLineApp("4711", rc);
    if (line == nullptr)
        return false;
    ::new (static_cast<void*>(line)) cSipLineApp();
    line->setKey("4711");
    cSipShmData::insertLineAppList(line, rc);
    line->m_callTraceId = 0xABCD;
    line->m_detailedTrace = true;
    line->updateCfwStatusIfItChanged(true);
    line->addCall("call-a", "192.0.2.7", 5070);
    line->m_calls[0].confirmedAt = 99000;
    for (const auto& [key, time] : {std::pair<const char*, int64_t>{"klc-live", 99990}, {"klc-stale", 90000}})
    {
        cSipKeysetLineCall* call = keyed(cSipShmData::getNewKeysetLine(rc), key, time);
        if (call == nullptr)
            return false;
        call->m_lineApp = pSipDynShmData->getLineAppIndex(line);
        call->m_noLongCallAudit = false;
        cSipShmData::insertKeysetLineCallList(call, rc);
        // On the line's list, with its call and its device's dialog, made
        // by this instance (only such calls are sent).
        line->addCall(key, "192.0.2.8", 5070);
        cSipDialogBase* dialog = newStoreDialog((std::string(key) + ":dlg").c_str());
        cSipContext* callCtx = cSipShmData::getNewContext(key, rc, false, 0);
        if (dialog == nullptr || callCtx == nullptr)
            return false;
        dialog->m_processFlags |= DLG_CREATED_BY_ACTIVE;
        call->addDialog(dialog->getIndex());
        call->setCallContext(callCtx);
    }
    // An external conference with one subscription that has no dialog.
    cSipLConfApp* conf = keyed(cSipShmData::getNewLConfApp("conf-1", rc), "conf-1", 99990);
    if (conf == nullptr)
        return false;
    conf->init("conf-1");
    conf->m_stateTime = 99990;
    conf->m_isExternal = true;
    conf->m_confData[0] = 0x42;
    conf->m_confData[67] = 0x24;
    cSubscription* sub = cSubscription::createNewSubscription("192.0.2.9", 5062, &conf->m_subscription_list);
    if (sub == nullptr)
        return false;
    sub->setDn("4711");
    sub->setEventStr("conference");
    sub->setExpiry(100000, 3600);
    cSipShmData::insertLConfAppList(conf, rc);
    // A QSIG application of a live call of this instance (the context pool
    // marks the context as this instance's when it hands it out), keyed by
    // its call's Call-ID.
    cSipContext* ctx = cSipShmData::getNewContext("qsig-call", rc, false, 0);
    cSipQsigAppl* q = keyed(cSipShmData::getSipQsigApplByKey("qsig-call", rc), "qsig-call", 99990);
    if (ctx == nullptr || q == nullptr)
        return false;
    // The call's own state time is old (the context goes for its
    // long-call-audit mark); the application handled an event just now, and
    // its own time is the one its walk tests.
    ctx->m_state = eCompleted;
    ctx->m_stateTime = 90000;
    ctx->m_bits.m_noLongCallAudit = 1;
    q->setNwCpuKey("nwcpu-1");
    q->initQsigCall();
    q->m_qsigState = cSipQsigAppl::eQsigActive;
    q->m_callType = cSipQsigAppl::eQsigCallNwCpu;
    q->m_ownInvite = true;
    q->m_activeDialog.m_index = -1;
    q->m_contextIndex = ctx->getIndex();
    q->m_sipqV2 = true;
    q->m_sdpSent = false;
    q->m_outgoing = true;
    q->m_gatewayKind = cSipQsigAppl::eQsigGateway;
    q->m_speState = cSipQsigAppl::eSpeInvSent;
    q->m_localSecState = cSipQsigAppl::kSecure;
    {
        cSipQsigFacade facade(*q);
        facade.setCRV(0x8005);
        facade.setCcInvoke(4099);
        facade.clearInterworking();
        const uint8_t group[] = {1, 2, 3};
        facade.setData(3, group, sizeof group);
    }
    cSipShmData::insertSipQsigApplList(q, rc, "nwcpu-1");
    return true;
}
} // namespace

// Every kind of record that is not a call reaches the requester, without
// the stale ones; the conference keeps its subscription, the keyset line
// call its line appearance and the QSIG application its call.
TEST_F(BulkSyncTest, RequesterPullsEveryKindOfRecord)
{
    if (ranAloneInFreshProcess())
        return;
    m_child = ::fork();
    if (m_child == 0)
        serveInChild(
            [] {
                g_sip_time = 100000;
                return attachSmallStore(11) && populateRecords();
            },
            true);
    ASSERT_TRUE(linkTestWaitFor([this] { return m_shared->ready.load() != 0; }, 60000));
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(12));
    // The pickup dialog is here at another index than on the partner.
    ASSERT_NE(newStoreDialog("filler"), nullptr);
    cSipDialogBase* pick = newStoreDialog("dlg-pick");
    ASSERT_NE(pick, nullptr);
    sipEncodeDecode::setBulkSyncHooks(requesterHooks());
    sipEncodeDecode::setInitComplete(true);
    cInterNodeComm link(exchangeSide(1, m_portA, m_portB));
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(waitExchangeEnd(sipEncodeDecode::eSyncStateNormal)) << exchangeState();
    link.StopCommunicate();

    int rc = 0;
    cSipCpuGroup* group = cSipShmData::findCpuGroupByKey("grp-live", rc);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_stateTime, 99990);
    EXPECT_EQ(group->m_bgId, 7);
    EXPECT_EQ(group->m_cpuId, 3);
    // Only the member with its dialog travels; its dialog is found here by
    // its key and leads to the group.
    ASSERT_EQ(group->m_subscription_list.count(), 1);
    const cSubscription* member = group->m_subscription_list.first();
    EXPECT_STREQ(member->m_dn, "4712");
    EXPECT_STREQ(member->m_epAddr, "192.0.2.12");
    EXPECT_EQ(member->m_duration, 3600);
    ASSERT_NE(member->getDialog(), nullptr);
    EXPECT_STREQ(member->getDialog()->getKey(), "dlg-pick");
    EXPECT_EQ(member->getDialog()->m_parent.GetType(), SIP_OBJ_CPU_GROUP);
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("grp-stale", rc), nullptr);
    EXPECT_NE(cSipShmData::findToggleAppByKey(42, rc), nullptr);
    EXPECT_EQ(cSipShmData::findToggleAppByKey(43, rc), nullptr);
    EXPECT_NE(cSipShmData::findSubscribeNotifyApplByKey("517", rc), nullptr);
    EXPECT_EQ(cSipShmData::findSubscribeNotifyApplByKey("518", rc), nullptr);
    cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, "CCSlive");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->creationTime(), 99990);
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, "CCSstale"), nullptr);
    EXPECT_NE(cSipShmData::findEndPoint("ep-live", rc), nullptr);
    EXPECT_EQ(cSipShmData::findEndPoint("ep-stale", rc), nullptr);
    EXPECT_NE(cSipShmData::findHost("host-live", rc), nullptr);
    EXPECT_EQ(cSipShmData::findHost("host-stale", rc), nullptr);

    cSipLineApp* line = cSipShmData::findLineAppByKey("4711", rc);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_callTraceId, 0xABCDu);
    EXPECT_TRUE(line->m_detailedTrace);
    EXPECT_TRUE(line->m_cfwKnown);
    EXPECT_TRUE(line->m_cfvActive);
    // The line's list as the partner has it (the stale call's entry too:
    // only its record is withheld).
    ASSERT_EQ(line->m_callCount, 3);
    EXPECT_STREQ(line->m_calls[0].callKey, "call-a");
    EXPECT_STREQ(line->m_calls[1].callKey, "klc-live");
    EXPECT_STREQ(line->m_calls[2].callKey, "klc-stale");
    EXPECT_STREQ(line->m_calls[0].host, "192.0.2.7");
    EXPECT_EQ(line->m_calls[0].port, 5070);
    EXPECT_EQ(line->m_calls[0].confirmedAt, 99000);
    cSipKeysetLineCall* call = cSipShmData::findKeysetLineCallByKey("klc-live", rc);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->getLineApp(), line);
    EXPECT_EQ(call->m_stateTime, 99990);
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("klc-stale", rc), nullptr);

    // The application with its fields; a subscription without dialog is
    // not copied.
    cSipLConfApp* conf = cSipShmData::findLConfAppByKey("conf-1", rc);
    ASSERT_NE(conf, nullptr);
    EXPECT_TRUE(conf->m_isExternal);
    EXPECT_EQ(conf->m_confData[0], 0x42);
    EXPECT_EQ(conf->m_confData[67], 0x24);
    EXPECT_EQ(conf->m_stateTime, 99990);
    EXPECT_EQ(conf->m_subscription_list.count(), 0);

    cSipQsigAppl* qsig = cSipShmData::findSipQsigApplByKey("qsig-call", rc);
    ASSERT_NE(qsig, nullptr);
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("nwcpu-1", rc), qsig);
    EXPECT_EQ(qsig->m_qsigState, cSipQsigAppl::eQsigActive);
    EXPECT_EQ(qsig->m_callType, cSipQsigAppl::eQsigCallNwCpu);
    EXPECT_TRUE(qsig->m_ownInvite);
    // The SIP-Q version decides the SDP exchange after a take-over.
    EXPECT_TRUE(qsig->m_sipqV2);
    EXPECT_FALSE(qsig->m_sdpSent);
    // Timer B of the call decides by these.
    EXPECT_TRUE(qsig->m_outgoing);
    EXPECT_EQ(qsig->m_gatewayKind, cSipQsigAppl::eQsigGateway);
    EXPECT_EQ(qsig->m_speState, cSipQsigAppl::eSpeInvSent);
    EXPECT_EQ(qsig->m_localSecState, cSipQsigAppl::kSecure);
    {
        cSipQsigFacade facade(*qsig);
        EXPECT_EQ(facade.getCRV(), 0x8005);
        EXPECT_EQ(facade.getCcInvoke(), 4099);
        EXPECT_FALSE(facade.isInterworking());
        EXPECT_TRUE(facade.checkData(3));
        uint8_t group[3] = {};
        EXPECT_EQ(facade.dataLength(), 3);
        facade.getData(group);
        EXPECT_EQ(group[2], 3);
        EXPECT_EQ(facade.allocOperation(), 4097) << "the invoke counter travels too";
    }
    cSipContext* ctx = qsig->sipGetQsigContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(ctx->getCallId(), "qsig-call");
}

// Partner messages of the records that are not calls: each bad one is
// refused whole and leaves every pool as it was; the good ones are applied
// and a repeat updates instead of adding.
TEST(BulkSyncRecordTest, MalformedRecordMessagesChangeNothing)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(12));
    ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);
    using tDecode = int (*)(const char*, int, int);
    auto items = [](auto fill) {
        std::vector<char> buf(2048);
        cSyncItemWriter w(buf.data(), static_cast<int>(buf.size()));
        fill(w);
        buf.resize(static_cast<std::size_t>(w.written()));
        return buf;
    };
    auto rawHead = [](int16_t tag, int16_t len) {
        std::vector<char> b(4);
        std::memcpy(b.data(), &tag, 2);
        std::memcpy(b.data() + 2, &len, 2);
        return b;
    };
    const int64_t t = 99990;
    const int32_t oddWidth = 7;  // a state time of the wrong width
    // The conference decoder reads from a cursor and a length it moves.
    const tDecode lconf = [](const char* d, int n, int op) {
        const char* cursor = d;
        int total = n;
        return cSipLConfApp::decodeLConfApp(cursor, total, static_cast<eSyncOp>(op));
    };
    struct sCase
    {
        const char* what;
        tDecode decode;
        std::vector<char> bytes;
        int rc;
    };
    const sCase cases[] = {
        {"group: no key", &cSipCpuGroup::decodeSync, items([&](cSyncItemWriter& w) { w.obj(10501, int32_t{9}); }), 1},
        {"group: empty key", &cSipCpuGroup::decodeSync, items([&](cSyncItemWriter& w) { w.str(10500, "", 10); }), 1},
        {"group: time of another width", &cSipCpuGroup::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10500, "g1", 10); w.obj(9700, oddWidth); }), 1},
        {"group: item past the end", &cSipCpuGroup::decodeSync, rawHead(10500, 40), 1},
        {"group: negative length", &cSipCpuGroup::decodeSync, rawHead(10500, -2), 1},
        {"group: key too long", &cSipCpuGroup::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10500, std::string(42, 'k').c_str(), 200); }), 1},
        {"toggle: key no number", &cSipToggleApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(11000, "4x2", 10); }), 1},
        {"toggle: negative key", &cSipToggleApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(11000, "-4", 10); }), 1},
        {"scan: key of 32", &cSipCCScan::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(11000, std::string(32, 's').c_str(), 40); }), 1},
        {"conference: key not first", lconf,
         items([&](cSyncItemWriter& w) { w.obj(10901, uint8_t{1}); w.str(10900, "c1", 10); }), 1},
        {"conference: key past the end", lconf, rawHead(10900, 40), 1},
        {"conference: negative key length", lconf, rawHead(10900, -2), 1},
        {"conference: empty message", lconf, std::vector<char>(), 1},
        {"group: business group of another width", &cSipCpuGroup::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10500, "g1", 10); w.obj(10501, t); }), 1},
        {"group: pickup group of another width", &cSipCpuGroup::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10500, "g1", 10); w.obj(10506, uint16_t{3}); }), 1},
        {"group: a second key", &cSipCpuGroup::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10500, "g1", 10); w.str(10500, "g2", 10); }), 1},
        {"group: an item past the end after the key", &cSipCpuGroup::decodeSync,
         [&] {
             std::vector<char> b = items([&](cSyncItemWriter& w) { w.str(10500, "g1", 10); });
             const std::vector<char> h = rawHead(10501, 4);
             b.insert(b.end(), h.begin(), h.end());
             return b;
         }(),
         1},
        {"line: keyset call without key", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.group(11030); w.obj(11001, t); w.end(); }), 1},
        {"line: keyset call without end", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.group(11030); w.str(11000, "k1", 10); }), 1},
        {"line: no key", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.group(11030); w.str(11000, "k1", 10); w.end(); }), 1},
        {"line: key not the first item", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.obj(11050, uint32_t{1}); w.str(10100, "4711", 10); }), 1},
        {"line: key under another tag", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(11000, "4711", 10); }), 1},
        {"line: line call without key", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.group(11052); w.str(11054, "h", 10); w.end(); }),
         1},
        {"line: line call port of another width", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) {
             w.str(10100, "4711", 10);
             w.group(11052);
             w.str(11053, "c1", 10);
             w.obj(11055, uint16_t{5060});
             w.end();
         }),
         1},
        {"line: nine line calls", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) {
             w.str(10100, "4711", 10);
             for (int i = 0; i < cSipLineApp::MAX_CALLS + 1; ++i)
             {
                 w.group(11052);
                 w.str(11053, ("c" + std::to_string(i)).c_str(), 10);
                 w.end();
             }
         }),
         1},
        {"line: more keyset calls than the pool holds", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) {
             w.str(10100, "4711", 10);
             for (int i = 0; i < 11; ++i)
             {
                 w.group(11030);
                 w.str(11000, ("k" + std::to_string(i)).c_str(), 10);
                 w.end();
             }
         }),
         1},
        {"line: flags of another width", &cSipLineApp::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.obj(11051, t); }), 1},
        {"keyset call: no call", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); }), 1},
        {"keyset call: an empty call key", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.str(10103, "", 10); }), 1},
        {"keyset call: a call key longer than a key", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.str(10103, std::string(200, 'k').c_str(), 200); }),
         1},
        {"keyset call: a field of another width", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.str(10103, "k1", 10); w.obj(10301, t); }), 1},
        {"keyset call: an item past the end after the call key", &cSipKeysetLineCall::decodeSync,
         [&] {
             std::vector<char> b = items([&](cSyncItemWriter& w) { w.str(10100, "4711", 10); w.str(10103, "k1", 10); });
             const std::vector<char> h = rawHead(10301, 4);
             b.insert(b.end(), h.begin(), h.end());
             return b;
         }(),
         1},
        {"keyset call: the call in a group of an earlier build", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) {
             w.str(10100, "4711", 10);
             w.group(11030);
             w.str(11000, "k1", 10);
             w.end();
         }),
         1},
        {"keyset call: two calls", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) {
             w.str(10100, "4711", 10);
             for (const char* k : {"k1", "k2"})
             {
                 w.group(11030);
                 w.str(11000, k, 10);
                 w.end();
             }
         }),
         1},
        {"keyset call: a line item", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) {
             w.str(10100, "4711", 10);
             w.obj(11050, uint32_t{1});
             w.group(11030);
             w.str(11000, "k1", 10);
             w.end();
         }),
         1},
        {"keyset call: no line key", &cSipKeysetLineCall::decodeSync,
         items([&](cSyncItemWriter& w) { w.group(11030); w.str(11000, "k1", 10); w.end(); }), 1},
        {"e911: no item", &cSipE911MgrAppl::decodeE911MgrApp, {}, 1},
        {"e911: key longer than its field", &cSipE911MgrAppl::decodeE911MgrApp,
         items([&](cSyncItemWriter& w) {
             char field[130] = "esrp-1";
             w.put(10000, field, 130);
         }),
         1},
        {"e911: key under another tag", &cSipE911MgrAppl::decodeE911MgrApp,
         items([&](cSyncItemWriter& w) {
             char field[129] = "esrp-1";
             w.put(10001, field, 129);
         }),
         1},
        {"e911: empty key", &cSipE911MgrAppl::decodeE911MgrApp,
         items([&](cSyncItemWriter& w) {
             char field[129] = {};
             w.put(10000, field, 129);
         }),
         1},
        {"e911: field cut short", &cSipE911MgrAppl::decodeE911MgrApp, rawHead(10000, 129), 1},
        {"qsig: state out of range", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) { w.str(10800, "q1", 10); w.obj(10804, int32_t{9}); }), 1},
        {"qsig: call type out of range", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) { w.str(10800, "q1", 10); w.obj(10805, int32_t{-1}); }), 1},
        {"qsig: no key", &cSipQsigAppl::decodeSipQsigAppl, items([&](cSyncItemWriter& w) { w.obj(10801, t); }), 1},
        {"qsig: context of another width", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) { w.str(10800, "q1", 10); w.obj(10803, t); }), 1},
        {"qsig: library record data longer than its field", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) {
             w.str(10800, "q1", 10);
             sQsigFacadeData d{};
             d.m_layout = sQsigFacadeData::LAYOUT;
             d.m_dataId = 1;
             d.m_dataLength = sQsigFacadeData::DATA_MAX + 1;
             w.obj(10807, d);
         }),
         1},
        {"qsig: library record with five rejected invokes", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) {
             w.str(10800, "q1", 10);
             sQsigFacadeData d{};
             d.m_layout = sQsigFacadeData::LAYOUT;
             d.m_numRejected = 5;
             w.obj(10807, d);
         }),
         1},
        {"qsig: library record of another layout", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) {
             w.str(10800, "q1", 10);
             sQsigFacadeData d{};
             d.m_layout = sQsigFacadeData::LAYOUT - 1;
             w.obj(10807, d);
         }),
         1},
        {"qsig: library record in an unknown call state", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) {
             w.str(10800, "q1", 10);
             sQsigFacadeData d{};
             d.m_layout = sQsigFacadeData::LAYOUT;
             d.m_callState = 5;
             w.obj(10807, d);
         }),
         1},
        {"qsig: library record release data too long", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) {
             w.str(10800, "q1", 10);
             sQsigFacadeData d{};
             d.m_layout = sQsigFacadeData::LAYOUT;
             d.m_releaseDataLength = sQsigFacadeData::RELEASE_DATA_MAX + 1;
             w.obj(10807, d);
         }),
         1},
        {"qsig: library record cut short", &cSipQsigAppl::decodeSipQsigAppl,
         items([&](cSyncItemWriter& w) {
             w.str(10800, "q1", 10);
             const uint8_t part[16] = {};
             w.put(10807, part, sizeof part);
         }),
         1},
    };
    auto inUse = [] {
        int n = 0;
        auto count = [&n](auto* kp) { n += kp->pool().capacity() - kp->pool().freeList().GetFreeListInfo().m_numFree; };
        count(pSipDynShmData->m_cpuGroup);
        count(pSipDynShmData->m_toggleApp);
        count(pSipDynShmData->m_ccScan);
        count(pSipDynShmData->m_lConfApp);
        count(pSipDynShmData->m_lineApp);
        count(pSipDynShmData->m_keyset);
        count(pSipDynShmData->m_qsigAppl);
        return n + pSipDynShmData->getFreeSubscriptionListCount() + cSipE911MgrAppl::entryCount();
    };
    // The line the line and keyset call rows name is here: they are refused
    // for their own fault, not for a line this node does not have.
    {
        int rc = 0;
        cSipLineApp* line = cSipShmData::getNewLineApp("4711", rc);
        ASSERT_NE(line, nullptr);
        ::new (static_cast<void*>(line)) cSipLineApp();
        line->setKey("4711");
        cSipShmData::insertLineAppList(line, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
    }
    for (const sCase& c : cases)
    {
        const int before = inUse();
        // The bytes are copied to a buffer of their own size, so that a read
        // beyond them is seen by the sanitizers.
        std::vector<char> bytes(c.bytes);
        EXPECT_EQ(c.decode(bytes.data(), static_cast<int>(bytes.size()), 0), c.rc) << c.what;
        EXPECT_EQ(inUse(), before) << c.what;
    }

    // A good conference message twice: one application, updated, not
    // added; a deletion for an unknown application creates nothing.
    const std::vector<char> good = items([&](cSyncItemWriter& w) {
        w.str(10900, "c-good", 127);
        w.obj(10901, uint8_t{1});
        w.obj(10903, std::array<char, 129>{'z', '9'});
        w.obj(9700, t);
        w.group(9799);
    });
    const int before = inUse();
    EXPECT_EQ(lconf(good.data(), static_cast<int>(good.size()), 7), 0);
    EXPECT_EQ(inUse(), before + 1);
    EXPECT_EQ(lconf(good.data(), static_cast<int>(good.size()), 7), 0);
    EXPECT_EQ(inUse(), before + 1);
    int found = 0;
    const cSipLConfApp* goodApp = cSipShmData::findLConfAppByKey("c-good", found);
    ASSERT_NE(goodApp, nullptr);
    EXPECT_TRUE(goodApp->m_isExternal);
    EXPECT_STREQ(goodApp->m_viaBranch, "z9");
    EXPECT_EQ(goodApp->m_stateTime, t);
    const std::vector<char> gone = items([&](cSyncItemWriter& w) { w.str(10900, "c-gone", 127); });
    EXPECT_EQ(lconf(gone.data(), static_cast<int>(gone.size()), 8), 1);
    EXPECT_EQ(inUse(), before + 1);

    // A later message of a group updates it, and a line's calls are
    // replaced by a later message, not added to.
    auto group = [&](int32_t cpu) {
        return items([&](cSyncItemWriter& w) {
            w.str(10500, "g-rep", 10);
            w.obj(10501, int32_t{9});
            w.obj(10506, cpu);
            w.obj(9700, t);
            w.put(9799, nullptr, 0);
        });
    };
    auto line = [&](std::initializer_list<const char*> calls) {
        return items([&](cSyncItemWriter& w) {
            w.str(10100, "l-rep", 10);
            w.obj(11051, int32_t{1});
            for (const char* call : calls)
            {
                w.group(11052);
                w.str(11053, call, 20);
                w.str(11054, "192.0.2.3", 20);
                w.obj(11055, int32_t{5060});
                w.obj(11056, int32_t{4242});
                w.end();
            }
        });
    };
    const std::vector<char> twoMembers = group(1);
    const std::vector<char> oneMember = group(2);
    const std::vector<char> twoCalls = line({"c-1", "c-2"});
    const std::vector<char> oneCall = line({"c-3"});
    ASSERT_EQ(cSipCpuGroup::decodeSync(twoMembers.data(), static_cast<int>(twoMembers.size()), 5), 0);
    ASSERT_EQ(cSipLineApp::decodeSync(twoCalls.data(), static_cast<int>(twoCalls.size()), 1), 0);
    const int withBoth = inUse();
    ASSERT_EQ(cSipCpuGroup::decodeSync(oneMember.data(), static_cast<int>(oneMember.size()), 5), 0);
    ASSERT_EQ(cSipLineApp::decodeSync(oneCall.data(), static_cast<int>(oneCall.size()), 1), 0);
    EXPECT_EQ(inUse(), withBoth);
    int rc = 0;
    const cSipCpuGroup* g = cSipShmData::findCpuGroupByKey("g-rep", rc);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_bgId, 9);
    EXPECT_EQ(g->m_cpuId, 2);
    EXPECT_EQ(g->m_stateTime, t);
    const cSipLineApp* l = cSipShmData::findLineAppByKey("l-rep", rc);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->m_detailedTrace);
    EXPECT_FALSE(l->m_cfwKnown);
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "c-3");
    EXPECT_EQ(l->m_calls[0].confirmedAt, 4242);
    sipShmTestRemoveRange();
}

TEST_F(BulkSyncTest, PartnerThatNeverAcknowledgesIsGivenUp)
{
    // The responder's calls go into the store of calls its child shares
    // with this process: a second run here would find them made already.
    if (ranAloneInFreshProcess())
        return;
    startResponder(false);   // drops every request: not yet initialised
    ASSERT_TRUE(linkTestWaitFor([this] { return m_shared->ready.load() != 0; }, 60000));
    sipEncodeDecode::setBulkSyncHooks(requesterHooks());
    cInterNodeComm link(linkTestSide(1, m_portA, m_portB));
    ASSERT_TRUE(link.StartCommunicate());
    ASSERT_TRUE(waitExchangeEnd(sipEncodeDecode::eSyncStateNoSync, 20000)) << exchangeState();
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 0);
}

// The responder's walk of a phase loses messages when the link drops
// meanwhile: the phase is not reported complete, and the partner's
// retransmitted request for it is walked again and completed.
std::atomic<int> gLossyWalks{0};
int lossyWalk()
{
    if (++gLossyWalks == 1)
        sipEncodeDecode::linkDown();
    return 0;
}

TEST(BulkSyncResponderTest, PhaseThatLostMessagesIsWalkedAgain)
{
    // A link that is not started keeps what is queued for the partner.
    cInterNodeComm link(linkTestSide(2, linkTestFreePort(), linkTestFreePort()));
    sipEncodeDecode::setInitComplete(true);
    sipEncodeDecode::setBulkSyncWalk(eOpSendToggleApp, lossyWalk);
    gLossyWalks.store(0);
    // A request of its own each run: the one an earlier run of this process
    // answered last would be taken for a retransmission and not walked.
    static int32_t s_runs = 0;
    const int32_t requestId = 4242 + s_runs++;
    const cSyncHeader request{eDataSyncRequest, eOpSendToggleApp, requestId};
    const uint64_t abandoned = sipEncodeDecode::bulkPhasesAbandoned();
    sipEncodeDecode::handleSyncRequest(request);
    ASSERT_TRUE(linkTestWaitFor([&] { return sipEncodeDecode::bulkPhasesAbandoned() == abandoned + 1; }));
    auto completes = [&link, requestId] {
        int n = 0;
        std::string msg;
        while (link.takeQueued(msg))
        {
            cSyncHeader h{};
            std::memcpy(&h, msg.data(), std::min(msg.size(), sizeof h));
            if (h.meDataType == eDataSyncComplete && h.meOperation == eOpSendToggleApp && h.miCount == requestId)
                ++n;
        }
        return n;
    };
    EXPECT_EQ(completes(), 0);

    sipEncodeDecode::handleSyncRequest(request);
    int seen = 0;
    ASSERT_TRUE(linkTestWaitFor([&] { return (seen += completes()) > 0; }));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(gLossyWalks.load(), 2);
    EXPECT_EQ(sipEncodeDecode::bulkPhasesAbandoned(), abandoned + 1);
    sipEncodeDecode::setBulkSyncWalk(eOpSendToggleApp, sipEncodeDecode::syncToggleApps);
    sipEncodeDecode::setInitComplete(false);
}

// A message lost after a phase's walk ended (its completion already
// queued behind the phase's messages): the completion is taken out of the
// queue and not sent again by the supervision.
int emptyWalk()
{
    return 0;
}

TEST(BulkSyncResponderTest, CompletionQueuedBehindALostMessageNeverGoes)
{
    cInterNodeComm link(linkTestSide(2, linkTestFreePort(), linkTestFreePort()));
    sipEncodeDecode::setBulkSyncWalk(eOpSendLConfAppData, emptyWalk);
    const uint64_t abandoned = sipEncodeDecode::bulkPhasesAbandoned();
    sipEncodeDecode::handleSyncRequest(cSyncHeader{eDataSyncRequest, eOpSendLConfAppData, 6161});
    ASSERT_TRUE(linkTestWaitFor([&] { return link.queued() == 1; }));
    link.messageLost();
    EXPECT_EQ(link.queued(), 0U);
    for (int i = 0; i < 6; ++i)
        sipEncodeDecode::verifySyncState();
    EXPECT_EQ(link.queued(), 0U) << "the completion was sent again";
    EXPECT_EQ(sipEncodeDecode::bulkPhasesAbandoned(), abandoned + 1);
    // Other messages stay queued; a phase walked afresh completes.
    sipEncodeDecode::addToSyncQueue(sipEncodeDecode::makeHeaderOnly(eDataContext, eOpContextSync, -1),
                                    sizeof(cSyncHeader), false);
    sipEncodeDecode::handleSyncRequest(cSyncHeader{eDataSyncRequest, eOpSendLConfAppData, 6162});
    ASSERT_TRUE(linkTestWaitFor([&] { return link.queued() == 2; }));
    std::string msg;
    ASSERT_TRUE(link.takeQueued(msg));
    ASSERT_TRUE(link.takeQueued(msg));
    cSyncHeader h{};
    std::memcpy(&h, msg.data(), sizeof h);
    EXPECT_EQ(h.meDataType, eDataSyncComplete);
    EXPECT_EQ(h.miCount, 6162);
    sipEncodeDecode::handleSyncCompleteAck();
    sipEncodeDecode::setBulkSyncWalk(eOpSendLConfAppData, sipEncodeDecode::syncLConfApps);
}

// A received message that is being decoded holds the partner's walk back:
// the walk reads each object only once the decoder is done with it, so a
// record the decoder made stale meanwhile is withheld rather than sent as
// it was half-way through.
cInterNodeComm* gHeldLink = nullptr;
cSipToggleApp* gHeldToggle = nullptr;
std::atomic<bool> gHeldDecoderIn{false};
std::atomic<bool> gHeldWalkMoved{false};
void holdingDecoder(const cSyncHeader&, const char*, int)
{
    gHeldDecoderIn.store(true);
    // The walk, started meanwhile, queues nothing while this message is
    // applied (the bound only ends the wait of a failing build).
    gHeldWalkMoved.store(linkTestWaitFor([] { return gHeldLink->queued() > 0; }, 1000));
    gHeldToggle->m_stateTime = 1;
}

TEST(BulkSyncResponderTest, WalkWaitsForTheMessageBeingDecoded)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(11));
    sipEncodeDecode::sBulkSyncHooks hooks;
    const cStaleObjectTime staleTime(1000);
    sipEncodeDecode::setBulkSyncHooks(hooks);
    int rc = 0;
    gHeldToggle = keyed(cSipShmData::getNewToggleApp("42", rc), "42", 99990);
    ASSERT_NE(gHeldToggle, nullptr);
    cSipShmData::insertToggleAppList(gHeldToggle, rc);
    cInterNodeComm link(linkTestSide(2, linkTestFreePort(), linkTestFreePort()));
    gHeldLink = &link;
    sipEncodeDecode::setBulkSyncWalk(eOpSendToggleApp, sipEncodeDecode::syncToggleApps);
    constexpr int32_t kHeldType = 21;   // a data type no subsystem takes
    ASSERT_TRUE(sipEncodeDecode::setSyncHandler(kHeldType, holdingDecoder));

    const cSyncHeader held{kHeldType, eOpNone, 0};
    std::thread receiver([&held] { sipEncodeDecode::handleSyncMsg(reinterpret_cast<const char*>(&held), sizeof held); });
    ASSERT_TRUE(linkTestWaitFor([] { return gHeldDecoderIn.load(); }));
    sipEncodeDecode::handleSyncRequest(cSyncHeader{eDataSyncRequest, eOpSendToggleApp, 5151});
    receiver.join();
    EXPECT_FALSE(gHeldWalkMoved.load()) << "the walk went on while a message was decoded";

    int data = 0;
    bool complete = false;
    ASSERT_TRUE(linkTestWaitFor([&] {
        std::string msg;
        while (link.takeQueued(msg))
        {
            cSyncHeader h{};
            std::memcpy(&h, msg.data(), std::min(msg.size(), sizeof h));
            data += h.meDataType == eDataToggleApp ? 1 : 0;
            complete = complete || (h.meDataType == eDataSyncComplete && h.miCount == 5151);
        }
        return complete;
    }));
    EXPECT_EQ(data, 0) << "the record went as it was before the decoder changed it";
    sipEncodeDecode::setSyncHandler(kHeldType, nullptr);
    sipEncodeDecode::setBulkSyncHooks({});
    gHeldLink = nullptr;
    sipShmTestRemoveRange();
}

TEST(BulkSyncConfigTest, StaleTimeMinusOneBlocksTheExchange)
{
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    const cStaleObjectTime staleTime(-1);
    sipEncodeDecode::setBulkSyncHooks(hooks);
    sipEncodeDecode::requestBulkSync();
    EXPECT_EQ(sipEncodeDecode::syncState(), sipEncodeDecode::eSyncStateNormal);
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 43);

    // The stale test on the program clock.
    cStaleObjectTime::set(100);
    g_sip_time = 1000;
    struct sCase
    {
        int64_t stateTime;
        bool sent;
    };
    for (const sCase& c : {sCase{0, true}, sCase{-5, true}, sCase{900, true}, sCase{899, false}})
        EXPECT_EQ(sipEncodeDecode::allowBulkSync(c.stateTime), c.sent) << c.stateTime;
}

// A connection to the partner given up makes the synchronisation state
// no-sync also after the exchange had ended.
TEST(BulkSyncConfigTest, AConnectionGivenUpMeansNoSyncAfterTheExchangeToo)
{
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    const cStaleObjectTime staleTime(-1);
    sipEncodeDecode::setBulkSyncHooks(hooks);
    sipEncodeDecode::requestBulkSync();
    ASSERT_EQ(sipEncodeDecode::syncState(), sipEncodeDecode::eSyncStateNormal);
    sipEncodeDecode::connectFailed();
    EXPECT_EQ(sipEncodeDecode::syncState(), sipEncodeDecode::eSyncStateNoSync);
    sipEncodeDecode::setBulkSyncHooks({});
}

// The requester's progress: a phase requested, then acknowledged; every
// completion it acknowledges marks the progress done, also one of an
// exchange it has left behind (which changes nothing else).
TEST(BulkSyncConfigTest, AcknowledgedCompletionMarksTheProgressDone)
{
    sipEncodeDecode::sBulkSyncHooks hooks;
    hooks.needsSync = [] { return true; };
    sipEncodeDecode::setBulkSyncHooks(hooks);
    sipEncodeDecode::requestBulkSync();
    EXPECT_EQ(sipEncodeDecode::syncState(), sipEncodeDecode::eSyncStateSyncing);
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 10);
    sipEncodeDecode::handleSyncRequestAck();
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 11);
    const cSyncHeader old{eDataSyncComplete, eOpSendLConfAppData, 7};
    sipEncodeDecode::handleSyncComplete(old);
    EXPECT_EQ(sipEncodeDecode::syncSubState(), 43);
    EXPECT_EQ(sipEncodeDecode::syncState(), sipEncodeDecode::eSyncStateSyncing);
    sipEncodeDecode::setSyncDoneStatus();
    sipEncodeDecode::setBulkSyncHooks({});
}
} // namespace

// A keyset line call travels in a message of its own (operations 2 and 3
// alike reach its decoder; a line's message under those operations is
// refused) and an emergency-call manager application by its key field;
// each is made again on the receiving side through the dispatch.
TEST(BulkSyncRecordTest, KeysetCallsAndEmergencyApplicationsTravelInTheirOwnMessages)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(12));
    ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);
    sipRegisterRecordSync();
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("5000", rc);
    ASSERT_NE(line, nullptr);
    ::new (static_cast<void*>(line)) cSipLineApp();
    line->setKey("5000");
    cSipShmData::insertLineAppList(line, rc);
    cSipKeysetLineCall* call = keyed(cSipShmData::getNewKeysetLine(rc), "klc-9", 99000);
    ASSERT_NE(call, nullptr);
    call->m_lineApp = pSipDynShmData->getLineAppIndex(line);
    call->m_noLongCallAudit = true;
    cSipShmData::insertKeysetLineCallList(call, rc);

    auto encoded = [](auto encode) {
        std::vector<char> msg(1024);
        const int len = encode(msg.data(), static_cast<int>(msg.size()));
        msg.resize(static_cast<std::size_t>(len < 0 ? 0 : len));
        return msg;
    };
    auto withOp = [](std::vector<char> msg, int32_t op) {
        std::memcpy(msg.data() + 4, &op, 4);
        return msg;
    };
    auto deliver = [](std::vector<char> msg) {
        sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
    };
    const std::vector<char> callMsg =
        encoded([&](char* b, int n) { return call->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_GT(callMsg.size(), 12u);
    {
        sipEncodeDecode::Header key{};
        std::memcpy(&key, callMsg.data() + 12, sizeof key);
        ASSERT_EQ(key.meTag, 10100);
    }
    // A line's message carrying the call, as an earlier build sent it: the
    // line's record with the call in a group after it (key 11000, state
    // time 11001, flags 11002, end 10000).
    std::vector<char> lineMsg = encoded([&](char* b, int n) { return line->encodeLineData(b, n); });
    ASSERT_GT(lineMsg.size(), 12u);
    {
        std::vector<char> group(64);
        cSyncItemWriter w(group.data(), static_cast<int>(group.size()));
        w.group(11030);
        w.str(11000, "klc-9", 10);
        w.obj(11001, int64_t{99000});
        w.obj(11002, int32_t{1});
        w.end();
        ASSERT_FALSE(w.failed());
        lineMsg.insert(lineMsg.end(), group.begin(), group.begin() + w.written());
    }

    struct sCase
    {
        const char* what;
        std::vector<char> msg;
        bool made;
    };
    const sCase cases[] = {
        {"call, operation 2", callMsg, true},
        {"call, operation 3: a delete makes no unknown call", withOp(callMsg, eOpKeysetLineCallData), false},
        {"line under operation 2", withOp(lineMsg, eOpSendKeysetLineCallData), false},
        {"line under operation 3", withOp(lineMsg, eOpKeysetLineCallData), false},
        // The call's items follow the line's key without a group: a line's
        // message does not take them as a call.
        {"call under the line operation", withOp(callMsg, eOpSendLineAppData), false},
        {"line, operation 1", lineMsg, true},
    };
    for (const sCase& c : cases)
    {
        cSipShmData::freeKeysetLineCallByKey("klc-9");
        ASSERT_EQ(cSipShmData::findKeysetLineCallByKey("klc-9", rc), nullptr) << c.what;
        deliver(c.msg);
        cSipKeysetLineCall* back = cSipShmData::findKeysetLineCallByKey("klc-9", rc);
        ASSERT_EQ(back != nullptr, c.made) << c.what;
        if (back == nullptr)
            continue;
        EXPECT_EQ(back->getLineApp(), line) << c.what;
        EXPECT_EQ(back->m_stateTime, 99000) << c.what;
        EXPECT_TRUE(back->m_noLongCallAudit) << c.what;
    }

    // A call with an active dialog travels under the dialog's Call-ID, by
    // which the partner also finds the call's context.
    {
        cSipKeysetLineCall* sent = cSipShmData::findKeysetLineCallByKey("klc-9", rc);
        ASSERT_NE(sent, nullptr);
        cSipDialogBase* dialog = newStoreDialog("klc-9-dialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->setCallId("dialog-call-9@192.0.2.7"));
        sent->m_activeDialog.m_index = dialog->getIndex();
        const std::vector<char> dialogKeyed =
            encoded([&](char* b, int n) { return sent->encodeSync(b, n, eOpSendKeysetLineCallData); });
        ASSERT_GT(dialogKeyed.size(), 12u);
        deliver(dialogKeyed);
        cSipKeysetLineCall* back = cSipShmData::findKeysetLineCallByKey("dialog-call-9@192.0.2.7", rc);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getLineApp(), line);
    }

    // The emergency application: header {11, 39, 0} and one 129-byte field.
    cSipE911MgrAppl* e911 = cSipE911MgrAppl::getNewE911MgrApp("esrp-9");
    ASSERT_NE(e911, nullptr);
    const std::vector<char> e911Msg = encoded([&](char* b, int n) { return e911->encodeSync(b, n); });
    ASSERT_EQ(e911Msg.size(), 12u + 4u + 129u);
    cSyncHeader h{};
    std::memcpy(&h, e911Msg.data(), sizeof h);
    EXPECT_EQ(h.meDataType, eDataE911Appl);
    EXPECT_EQ(h.meOperation, eOpNone);
    EXPECT_EQ(h.miCount, 0);
    ASSERT_TRUE(cSipE911MgrAppl::freeE911MgrAppByKey("esrp-9"));
    deliver(e911Msg);
    ASSERT_NE(cSipE911MgrAppl::findE911MgrAppByKey("esrp-9"), nullptr);
    deliver(e911Msg);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 1);
    // A key longer than the field is cut to 128 characters when stored, so
    // it always travels whole, with its terminating zero.
    cSipE911MgrAppl* longKey = cSipE911MgrAppl::getNewE911MgrApp(std::string(129, 'e'));
    ASSERT_NE(longKey, nullptr);
    EXPECT_EQ(std::string(longKey->getKey()), std::string(128, 'e'));
    const std::vector<char> longMsg = encoded([&](char* b, int n) { return longKey->encodeSync(b, n); });
    ASSERT_EQ(longMsg.size(), 12u + 4u + 129u);
    EXPECT_EQ(longMsg.back(), '\0');
    sipShmTestRemoveRange();
}

// A keyset line call's record: after the line's key (10100) comes the
// call's key (10103), then its items in the order 10305, 10301, 10302,
// 10306, 10307, 10308, 10303, 10304, 10311, 10312, then this node's state
// time and long-call-audit mark; no group encloses them and no end item
// closes them. The record the call's own encoder writes makes the call again
// on the receiving side, and so does one written item by item in that
// framing with an obsolete item (10309) and an item of another build among
// them: the items after those are still read.
TEST(BulkSyncRecordTest, AKeysetCallsRecordCarriesItsItemsStraightAfterTheLinesKey)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(12));
    sipRegisterRecordSync();
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("5001", rc);
    ASSERT_NE(line, nullptr);
    ::new (static_cast<void*>(line)) cSipLineApp();
    line->setKey("5001");
    cSipShmData::insertLineAppList(line, rc);
    cSipKeysetLineCall* call = keyed(cSipShmData::getNewKeysetLine(rc), "klc-7", 98000);
    ASSERT_NE(call, nullptr);
    call->m_lineApp = pSipDynShmData->getLineAppIndex(line);
    call->m_noLongCallAudit = true;
    std::strcpy(call->m_dialogId, "d-7");
    call->m_kiState = 3;
    call->m_kiEvent = 3;
    call->m_diState = 3;
    call->m_spareState = 5;
    call->m_diDirection = 2;
    std::strcpy(call->m_in_use_ip_addr, "192.0.2.17");
    call->m_in_use_ip_port = 5062;
    call->m_bridgeParty = BridgedOnParty;
    call->m_recordingCall = true;
    cSipShmData::insertKeysetLineCallList(call, rc);

    std::vector<char> msg(1024);
    const int len = call->encodeSync(msg.data(), static_cast<int>(msg.size()), eOpSendKeysetLineCallData);
    ASSERT_GT(len, 12);
    msg.resize(static_cast<std::size_t>(len));
    cSyncHeader h{};
    std::memcpy(&h, msg.data(), sizeof h);
    EXPECT_EQ(h.meDataType, eDataLineApp);
    EXPECT_EQ(h.meOperation, eOpSendKeysetLineCallData);
    EXPECT_EQ(h.miCount, 0);
    std::vector<int16_t> tags;
    std::vector<std::string> texts;
    cSyncItemReader r(msg.data() + sizeof h, len - static_cast<int>(sizeof h));
    while (r.next())
    {
        tags.push_back(r.tag());
        texts.emplace_back(r.value(), strnlen(r.value(), static_cast<std::size_t>(r.len())));
    }
    EXPECT_FALSE(r.bad());
    const std::vector<int16_t> expected = {10100, 10103, 10305, 10301, 10302, 10306, 10307,
                                           10308, 10303, 10304, 10311, 10312, 11001, 11002};
    EXPECT_EQ(tags, expected);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "5001");
    EXPECT_EQ(texts[1], "klc-7");
    EXPECT_EQ(texts[2], "d-7");

    // The same call in the Part's framing written item by item, with an
    // obsolete and an unknown item among the fields.
    std::vector<char> byHand(512);
    {
        const cSyncHeader head{eDataLineApp, eOpSendKeysetLineCallData, 0};
        std::memcpy(byHand.data(), &head, sizeof head);
        cSyncItemWriter w(byHand.data() + sizeof head, static_cast<int>(byHand.size() - sizeof head));
        w.str(10100, "5001", 15);
        w.str(10103, "klc-8", 128);
        w.str(10305, "d-8", 32);
        w.obj(10301, int32_t{2});
        w.obj(10309, int32_t{77});
        w.obj(10302, int32_t{4});
        w.obj(10306, int32_t{3});
        w.obj(12345, int32_t{-1});
        w.obj(10307, int32_t{6});
        w.obj(10308, int32_t{1});
        w.str(10303, "192.0.2.18", 128);
        w.obj(10304, uint16_t{5064});
        w.obj(10311, int32_t{BridgingParty});
        w.obj(10312, uint8_t{0});
        ASSERT_FALSE(w.failed());
        byHand.resize(sizeof head + static_cast<std::size_t>(w.written()));
    }

    struct sCase
    {
        const char* what;
        std::vector<char> msg;
        const char* key;
        const char* dialogId;
        int32_t kiState, kiEvent, diState, spareState, diDirection;
        const char* inUseAddr;
        uint16_t inUsePort;
        int32_t bridgeParty;
        bool recording;
    };
    const sCase cases[] = {
        {"the call's own record", msg, "klc-7", "d-7", 3, 3, 3, 5, 2, "192.0.2.17", 5062, BridgedOnParty, true},
        {"a record written item by item", byHand, "klc-8", "d-8", 2, 4, 3, 6, 1, "192.0.2.18", 5064, BridgingParty,
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSipShmData::freeKeysetLineCallByKey(c.key);
        line->removeCall(c.key);
        ASSERT_EQ(cSipShmData::findKeysetLineCallByKey(c.key, rc), nullptr);
        sipEncodeDecode::handleSyncMsg(c.msg.data(), static_cast<int>(c.msg.size()));
        cSipKeysetLineCall* back = cSipShmData::findKeysetLineCallByKey(c.key, rc);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getLineApp(), line);
        EXPECT_GE(line->findLineCall(c.key), 0);
        EXPECT_STREQ(back->m_dialogId, c.dialogId);
        EXPECT_EQ(back->m_kiState, c.kiState);
        EXPECT_EQ(back->m_kiEvent, c.kiEvent);
        EXPECT_EQ(back->m_diState, c.diState);
        EXPECT_EQ(back->m_spareState, c.spareState);
        EXPECT_EQ(back->m_diDirection, c.diDirection);
        EXPECT_STREQ(back->m_in_use_ip_addr, c.inUseAddr);
        EXPECT_EQ(back->m_in_use_ip_port, c.inUsePort);
        EXPECT_EQ(back->m_bridgeParty, c.bridgeParty);
        EXPECT_EQ(back->m_recordingCall, c.recording);
    }
    // The state time and long-call-audit mark came with the call's own
    // record; the record without them leaves the new call's own.
    cSipKeysetLineCall* own = cSipShmData::findKeysetLineCallByKey("klc-7", rc);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_stateTime, 98000);
    EXPECT_TRUE(own->m_noLongCallAudit);
    cSipKeysetLineCall* plain = cSipShmData::findKeysetLineCallByKey("klc-8", rc);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_stateTime, g_sip_time);
    EXPECT_FALSE(plain->m_noLongCallAudit);
    sipShmTestRemoveRange();
}

// A call-completion scan's message is applied for the scan's own
// operations (its data, its subscription, the clearing of it) and passed
// over for any other.
TEST(BulkSyncRecordTest, ScanMessagesAreAppliedOnlyUnderTheScansOperations)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(12));
    sipRegisterRecordSync();
    int rc = 0;
    cSipCCScan* scan = cSipShmData::getNewCCScan(rc, "CCSop");
    ASSERT_NE(scan, nullptr);
    scan->setCreationTime(99123);
    std::vector<char> msg(256);
    const int len = scan->encodeSync(msg.data(), static_cast<int>(msg.size()));
    ASSERT_GT(len, 12);
    msg.resize(static_cast<std::size_t>(len));
    const struct
    {
        int32_t op;
        bool applied;
    } cases[] = {{eOpSendCCScanAppData, true}, {eOpCCScanSubscriptionData, true}, {eOpClearCCScanSubscription, false},
                 {eOpContextSync, false},      {eOpNone, false},                    {eOpSendLineAppData, false}};
    for (const auto& c : cases)
    {
        cSipShmData::freeCCScanByKey("CCSop");
        ASSERT_EQ(cSipShmData::findCCScanByKey(rc, "CCSop"), nullptr) << c.op;
        std::memcpy(msg.data() + 4, &c.op, 4);
        sipEncodeDecode::handleSyncMsg(msg.data(), len);
        cSipCCScan* back = cSipShmData::findCCScanByKey(rc, "CCSop");
        ASSERT_EQ(back != nullptr, c.applied) << c.op;
        if (back != nullptr)
        {
            EXPECT_EQ(back->creationTime(), 99123) << c.op;
        }
    }
    // The clearing ends the scan of that key, when there is one.
    int32_t op = eOpSendCCScanAppData;
    std::memcpy(msg.data() + 4, &op, 4);
    sipEncodeDecode::handleSyncMsg(msg.data(), len);
    ASSERT_NE(cSipShmData::findCCScanByKey(rc, "CCSop"), nullptr);
    op = eOpClearCCScanSubscription;
    std::memcpy(msg.data() + 4, &op, 4);
    sipEncodeDecode::handleSyncMsg(msg.data(), len);
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, "CCSop"), nullptr);
    sipShmTestRemoveRange();
}

// The partner walk of the record pools beside a thread that makes and frees
// their records: a freed slot is spoilt as the next owner's construction
// leaves it (no vtable), so that a walk which trusted the free list's
// in-use mark alone would read a record taken but not yet built (the
// checker stops its member call). The walk sends only whole records, all
// of them young; afterwards every record in use is published and the pool
// is back.
namespace recordwalk
{
struct sCase
{
    const char* name;
    t_dynShmEnum type;
    std::function<void*(int round)> make;  // young, entered; null when none is free
    std::function<void(void* record)> drop;
    size_t size;
    sipEncodeDecode::tBulkWalk walk;
};

template <typename T>
void* entered(T* t, const std::string& key, void (*insert)(T*, int&))
{
    T* made = keyed(t, key.c_str(), static_cast<int64_t>(g_sip_time));
    if (made == nullptr)
        return nullptr;
    int rc = 0;
    insert(made, rc);
    return rc == cSipShmData::SUCCESS ? made : nullptr;
}

std::vector<sCase> cases()
{
    return {
        {"toggle applications", DYN_SHM_TOGGLE_APP,
         [](int round) -> void* {
             int rc = 0;
             const std::string key = std::to_string(100 + round);
             return entered(cSipShmData::getNewToggleApp(key.c_str(), rc), key, cSipShmData::insertToggleAppList);
         },
         [](void* r) { cSipShmData::freeToggleAppByKey(static_cast<cSipToggleApp*>(r)->getKey()); },
         sizeof(cSipToggleApp), sipEncodeDecode::syncToggleApps},
        {"call-completion scans", DYN_SHM_CC_SCAN,
         [](int round) -> void* {
             int rc = 0;
             return cSipShmData::getNewCCScan(rc, ("scan" + std::to_string(round)).c_str());
         },
         [](void* r) { cSipShmData::freeCCScanByKey(static_cast<cSipCCScan*>(r)->getKey()); },
         sizeof(cSipCCScan), sipEncodeDecode::syncCCScan},
        {"endpoint records", DYN_SHM_END_POINT_INFO,
         [](int round) -> void* {
             int rc = 0;
             return cSipShmData::createEndPoint(("ep" + std::to_string(round)).c_str(), rc);
         },
         [](void* r) { cSipShmData::deleteEndPoint(static_cast<cUagateEndPointInfo*>(r)->m_epKey); },
         sizeof(cUagateEndPointInfo), sipEncodeDecode::syncEpInfos},
    };
}

cFreeList& freeListOf(t_dynShmEnum type)
{
    switch (type)
    {
    case DYN_SHM_TOGGLE_APP: return pSipDynShmData->m_toggleApp->pool().freeList();
    case DYN_SHM_CC_SCAN: return pSipDynShmData->m_ccScan->pool().freeList();
    default: return pSipDynShmData->m_endPointInfo->pool().freeList();
    }
}
} // namespace recordwalk

// A line's message names its kind in the trace: a keyset call's data, or
// (every other operation: the line itself, its subscriptions, a keyset
// call's dialog) the line's data.
TEST(BulkSyncRecordTest, LineMessagesNameTheirKindInTheTrace)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(13));
    sipRegisterRecordSync();
    auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const std::string callLine = "] INFO: handleSyncMsg: Line Call Data Sync Request\n";
    const std::string lineLine = "] INFO: handleSyncMsg:LineApp Sync Request\n";
    struct
    {
        int32_t operation;
        bool call;
    } cases[] = {
        {eOpSendKeysetLineCallData, true}, {eOpKeysetLineCallData, true}, {eOpSendLineAppData, false},
        {eOpSendDialogData, false},        {eOpSendSubscriptionData, false}, {eOpDeleteSubscription, false},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    for (const auto& c : cases)
    {
        std::vector<char> msg(64);
        const cSyncHeader head{eDataLineApp, c.operation, 0};
        std::memcpy(msg.data(), &head, sizeof head);
        cSyncItemWriter w(msg.data() + sizeof head, static_cast<int>(msg.size() - sizeof head));
        w.str(10100, "5009", 15);
        msg.resize(sizeof head + static_cast<std::size_t>(w.written()));
        const std::size_t from = traceText().size();
        sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
        const std::string lines = traceText().substr(from);
        EXPECT_NE(lines.find("] INFO: handleSyncMsg: Line App Sync Request\n"), std::string::npos) << c.operation;
        EXPECT_EQ(lines.find(callLine) != std::string::npos, c.call) << c.operation << "\n" << lines;
        EXPECT_EQ(lines.find(lineLine) != std::string::npos, !c.call) << c.operation << "\n" << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipShmTestRemoveRange();
}

TEST(BulkSyncRecordTest, TheWalkSendsOnlyWholeRecordsWhileAThreadMakesAndFreesThem)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(11));
    sipEncodeDecode::sBulkSyncHooks hooks;
    const cStaleObjectTime staleTime(1000);
    sipEncodeDecode::setBulkSyncHooks(hooks);
    // A link that is not started keeps what is queued for the partner.
    cInterNodeComm link(linkTestSide(2, linkTestFreePort(), linkTestFreePort()));
    for (const recordwalk::sCase& c : recordwalk::cases())
    {
        SCOPED_TRACE(c.name);
        constexpr int kRounds = 4000;
        constexpr int kHeld = 4;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        std::atomic<bool> makerDone{false};
        std::atomic<int> walks{0};
        std::atomic<int> made{0};
        void* held[kHeld] = {};
        std::thread maker([&] {
            for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round)
            {
                const int slot = round % kHeld;
                if (void* old = held[slot])
                {
                    c.drop(old);
                    std::memset(old, 0, c.size);
                }
                held[slot] = c.make(round);
                if (held[slot] == nullptr)
                    break;
                made.fetch_add(1);
                if (round % 16 == 0)
                    while (walks.load() < round / 16 && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
            }
            makerDone.store(true);
        });
        int sent = 0;
        while (!makerDone.load())
        {
            sent += c.walk();
            walks.fetch_add(1);
            std::string msg;
            while (link.takeQueued(msg))
            {
            }
        }
        maker.join();
        EXPECT_GT(made.load(), kRounds / 100);
        EXPECT_GT(sent, 0);
        EXPECT_EQ(sipShmMarks::unpublishedInUse(c.type, recordwalk::freeListOf(c.type)), 0);
        for (void* r : held)
        {
            EXPECT_NE(r, nullptr);
            if (r != nullptr)
                c.drop(r);
        }
        const cFreeList& list = recordwalk::freeListOf(c.type);
        int inUse = 0;
        for (int i = 0; i < list.size(); ++i)
            inUse += list.IsInUse(i) ? 1 : 0;
        EXPECT_EQ(inUse, 0);
    }
    std::string msg;
    while (link.takeQueued(msg))
    {
    }
    sipEncodeDecode::setBulkSyncHooks({});
    sipShmTestRemoveRange();
}

// The bulk sync hands every endpoint and host record to the record's own
// bulk step, which traces each record it gave to the partner link (a link
// that is down takes nothing and counts as given).
TEST(BulkSyncRecordTest, EndpointAndHostRecordsGoThroughTheRecordsBulkStep)
{
    if (ranAloneInFreshProcess())
        return;
    ASSERT_TRUE(sipShmTestPickRange());
    g_sip_time = 100000;
    ASSERT_TRUE(attachSmallStore(11));
    sipEncodeDecode::sBulkSyncHooks hooks;
    const cStaleObjectTime staleTime(1000);
    sipEncodeDecode::setBulkSyncHooks(hooks);
    auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::createEndPoint("4100", rc);
    ASSERT_NE(ep, nullptr);
    ep->m_epInfo_time = static_cast<int32_t>(g_sip_time);
    cUagateEndPointInfo* host = cSipShmData::createHost("gw.example:5060", rc);
    ASSERT_NE(host, nullptr);
    host->m_epInfo_time = static_cast<int32_t>(g_sip_time);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    struct
    {
        const char* name;
        int (*walk)();
        int32_t operation;
        bool hostLine;
    } cases[] = {
        {"endpoint records", sipEncodeDecode::syncEpInfos, eOpSendEpInfoData, false},
        {"host records", sipEncodeDecode::syncEpHosts, eOpSendEpHost, true},
    };
    for (const auto& c : cases)
    {
        const std::size_t from = traceText().size();
        c.walk();
        const std::string lines = traceText().substr(from);
        EXPECT_NE(lines.find("] EPbulkSync: setUpSyncHeader() SUCCESS"), std::string::npos) << c.name << "\n" << lines;
        EXPECT_EQ(lines.find("] Finished syncing epHost entry") != std::string::npos, c.hostLine) << c.name << "\n"
                                                                                                   << lines;
        EXPECT_EQ((c.hostLine ? host : ep)->m_syncOperation, c.operation) << c.name;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    cSipShmData::deleteEndPoint("4100");
    cSipShmData::deleteHost("gw.example:5060");
    sipEncodeDecode::setBulkSyncHooks({});
    sipShmTestRemoveRange();
}
