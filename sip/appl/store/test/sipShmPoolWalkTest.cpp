// The walkers of the store's pools beside the threads that own their
// objects: the hung audits of applications and subscriptions, the dialog
// and endpoint audits. A thread makes and frees objects while the audit
// walks the pool; a freed slot is spoilt as the next owner's construction
// or an earlier teardown leaves it (no vtable, a time of 0), so that a
// walker which trusted the free list's in-use mark alone would meet slots
// taken but not yet built: the checker stops its member call, or the empty
// time looks like an object hung for decades and the audit releases it.
// Every object the thread makes is young: a whole-object walker releases
// none. Afterwards every object in use is published (none hidden from its
// audit for good), and the pool is back.
#include "sipCallAppl.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipLConfApp.h"
#include "sipNNIAppl.h"
#include "sipQsigAppl.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmPublish.h"
#include "sipShmTable.h"
#include "sipShmTestEnv.h"
#include "sipSubscription.h"
#include "sipControl.h"
#include "sipCmnControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace poolwalk
{
sSipShmConfig walkConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 20;
    c.nniAppl = 20;
    c.qsigAppl = 20;
    c.nwCpuEntries = 10;
    c.dialogs = 20;
    c.dialogStrPoolSize = 64;
    c.subscriptions = 20;
    c.lConfAppl = 20;
    return c;
}

int gReleased = 0;

// One pool and its walker. make(key) builds a young object in the owner's
// order (allocate, construct, key and data, enter) and gives its index, or
// -1; drop(index) frees it; spoil(index) leaves the freed slot as a
// construction or teardown does; walk(now, count) runs the audit.
struct sPoolCase
{
    const char* name;
    t_dynShmEnum type;
    std::function<int(const std::string& key)> make;
    std::function<void(int index)> drop;
    std::function<void(int index)> spoil;
    std::function<void(uint32_t now, int& count)> walk;
};

template <typename T>
cDynShm<T>& poolOf(cSipShmKeyedPool<T>* kp)
{
    return kp->pool();
}

template <typename T>
void zero(cDynShm<T>& pool, int index)
{
    if (T* t = pool.GetClassPtr(index))
        std::memset(static_cast<void*>(t), 0, sizeof(T));
}

cDynShm<cSipCallAppl>& callPool() { return poolOf(pSipDynShmData->m_callAppl); }
cDynShm<cSipNNIAppl>& nniPool() { return poolOf(pSipDynShmData->m_nniAppl); }
cDynShm<cSipQsigAppl>& qsigPool() { return poolOf(pSipDynShmData->m_qsigAppl); }
cDynShm<cSipLConfApp>& lconfPool() { return poolOf(pSipDynShmData->m_lConfApp); }
cDynShm<cUagateEndPointInfo>& endpointPool() { return poolOf(pSipDynShmData->m_endPointInfo); }
cDynShm<cSipDialogBase>& dialogPool() { return poolOf(pSipDynShmData->m_dialog); }
cDynShm<cSubscription>& subscriptionPool() { return *pSipDynShmData->m_subscription; }

// The dialog every subscription of the walk names: of the own group, owned
// by a line appearance (whose subscriptions the audit expires).
int gSubscriptionDialog = -1;

cFreeList& freeListOf(t_dynShmEnum type)
{
    switch (type)
    {
    case DYN_SHM_CALL_APPL: return callPool().freeList();
    case DYN_SHM_NNI_APPL: return nniPool().freeList();
    case DYN_SHM_QSIG_APPL: return qsigPool().freeList();
    case DYN_SHM_LCONF: return lconfPool().freeList();
    case DYN_SHM_END_POINT_INFO: return endpointPool().freeList();
    case DYN_SHM_DIALOG_BASE: return dialogPool().freeList();
    default: return subscriptionPool().freeList();
    }
}

int inUse(t_dynShmEnum type)
{
    cFreeList& list = freeListOf(type);
    return list.size() - list.GetFreeListInfo().m_numFree;
}

std::vector<sPoolCase> poolCases()
{
    return {
        {"call applications", DYN_SHM_CALL_APPL,
         [](const std::string& key) {
             int rc = 0;
             cSipCallAppl* a = cSipShmData::getSipCallApplByKey(key.c_str(), rc);
             if (a == nullptr)
                 return -1;
             ::new (a) cSipCallAppl();
             a->setKey(key.c_str());
             a->m_stateTime = static_cast<int64_t>(g_sip_time);
             cSipShmData::insertSipCallApplList(a, rc);
             return rc == cSipShmData::SUCCESS ? callPool().GetClassIndex(a) : -1;
         },
         [](int index) { cSipShmData::freeSipCallApplByKey(callPool().GetClassPtr(index)->getKey()); },
         [](int index) { zero(callPool(), index); },
         [](uint32_t now, int& count) { cSipShmData::shmCallApplAudit(now, count); }},
        {"trunk applications", DYN_SHM_NNI_APPL,
         [](const std::string& key) {
             int rc = 0;
             cSipNNIAppl* a = cSipShmData::getSipNNIApplByKey(key.c_str(), rc);
             if (a == nullptr)
                 return -1;
             ::new (a) cSipNNIAppl();
             a->setKey(key.c_str());
             a->m_stateTime = static_cast<int64_t>(g_sip_time);
             cSipShmData::insertSipNNIApplList(a, rc);
             return rc == cSipShmData::SUCCESS ? nniPool().GetClassIndex(a) : -1;
         },
         [](int index) { cSipShmData::freeSipNNIApplByKey(nniPool().GetClassPtr(index)->getKey()); },
         [](int index) { zero(nniPool(), index); },
         [](uint32_t now, int& count) { cSipShmData::shmNNIApplAudit(now, count); }},
        {"QSIG applications", DYN_SHM_QSIG_APPL,
         [](const std::string& key) {
             int rc = 0;
             cSipQsigAppl* a = cSipShmData::getSipQsigApplByKey(key.c_str(), rc);
             if (a == nullptr)
                 return -1;
             ::new (a) cSipQsigAppl();
             a->setKey(key.c_str());
             a->m_activeDialog.m_index = -1;
             a->m_stateTime = static_cast<int64_t>(g_sip_time);
             cSipShmData::insertSipQsigApplList(a, rc, nullptr);
             return rc == cSipShmData::SUCCESS ? qsigPool().GetClassIndex(a) : -1;
         },
         [](int index) { cSipShmData::freeSipQsigApplByKey(qsigPool().GetClassPtr(index)->getKey(), nullptr); },
         [](int index) { zero(qsigPool(), index); },
         [](uint32_t now, int& count) { cSipShmData::shmQsigApplAudit(now, count); }},
        {"conference applications", DYN_SHM_LCONF,
         [](const std::string& key) {
             int rc = 0;
             cSipLConfApp* a = cSipShmData::getNewLConfApp(key.c_str(), rc);
             if (a == nullptr)
                 return -1;
             ::new (a) cSipLConfApp();
             a->setKey(key.c_str());
             a->m_stateTime = static_cast<int64_t>(g_sip_time);
             cSipShmData::insertLConfAppList(a, rc);
             return rc == cSipShmData::SUCCESS ? lconfPool().GetClassIndex(a) : -1;
         },
         [](int index) { cSipShmData::freeLConfAppByKey(lconfPool().GetClassPtr(index)->getKey()); },
         [](int index) { zero(lconfPool(), index); },
         [](uint32_t now, int& count) { cSipShmData::shmLConfApplAudit(now, count); }},
        {"endpoint records", DYN_SHM_END_POINT_INFO,
         [](const std::string& key) {
             int rc = 0;
             cUagateEndPointInfo* r = cSipShmData::createEndPoint(key.c_str(), rc);
             return r != nullptr ? endpointPool().GetClassIndex(r) : -1;
         },
         [](int index) { cSipShmData::deleteEndPoint(endpointPool().GetClassPtr(index)->m_epKey); },
         [](int index) { zero(endpointPool(), index); },
         [](uint32_t now, int& count) { cSipShmData::shmEndPointAudit(now, count); }},
        {"dialogs", DYN_SHM_DIALOG_BASE,
         [](const std::string& key) {
             int rc = 0;
             cSipDialogBase* d = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
             if (d == nullptr)
                 return -1;
             ::new (d) cSipDialogBase();
             d->setKey(key.c_str());
             d->m_dialogType = DIALOG_TYPE_INVITE;
             d->m_processFlags = static_cast<uint16_t>(DLG_CREATED_BY_ACTIVE);
             d->m_stateChangeTime = static_cast<int32_t>(g_sip_time);
             cSipShmData::insertDialogList(d, rc);
             return rc == cSipShmData::SUCCESS ? dialogPool().GetClassIndex(d) : -1;
         },
         [](int index) { cSipShmData::freeDialog(dialogPool().GetClassPtr(index)); },
         // The dialog's strings stay its pool's: only its own fields are
         // left as a teardown leaves them.
         [](int index) {
             cSipDialogBase* d = dialogPool().GetClassPtr(index);
             d->m_dialogType = DIALOG_TYPE_INVITE;
             d->m_processFlags = static_cast<uint16_t>(DLG_CREATED_BY_ACTIVE);
             d->m_stateChangeTime = 0;
         },
         [](uint32_t now, int& count) { cSipShmData::shmDlgStateAudit(now, count); }},
        {"subscriptions", DYN_SHM_SUBSCRIPTION,
         [](const std::string&) {
             int rc = 0;
             cSubscription* s = cSipShmData::getNewSubscription(rc);
             if (s == nullptr)
                 return -1;
             s->m_expiryTime = static_cast<uint32_t>(g_sip_time + 3600);
             s->m_dialog.m_index = gSubscriptionDialog;
             return subscriptionPool().GetClassIndex(s);
         },
         [](int index) { cSipShmData::freeSubscriptionByIndex(index); },
         [](int index) {
             zero(subscriptionPool(), index);
             subscriptionPool().GetClassPtr(index)->m_dialog.m_index = gSubscriptionDialog;
         },
         [](uint32_t, int& count) { cSipShmData::shmSubscriptionAudit(count); }},
    };
}

// Runs one case in a child with a store of its own.
bool walkWhileMakingAndFreeing(const sPoolCase& c)
{
    gUagateKey = 11;
    activeProcess = true;
    pSipDynShmData = new cSipDynShmData(11, walkConfig(), true);
    if (!pSipDynShmData->ready())
        return false;
    cSipShmData::installCallStore();
    cSipShmData::init();
    sSipAuditHooks hooks;
    hooks.postRelease = [](int64_t, eAuditObj, void*, int32_t) {
        ++gReleased;
        return 0;
    };
    hooks.sleep = [](int) {};
    hooks.shuttingDown = [] { return false; };
    cSipAuditShmInternal::setHooks(hooks);
    sSipAuditConfig cfg;
    cfg.lconfAudit = true;
    cSipAuditShmInternal::configure(cfg);
    g_sip_time = 1000000;
    if (c.type == DYN_SHM_SUBSCRIPTION)
    {
        int rc = 0;
        cSipDialogBase* d = cSipShmData::getNewDialog("walked-subscriptions", nullptr, rc);
        if (d == nullptr)
            return false;
        ::new (d) cSipDialogBase();
        d->setKey("walked-subscriptions");
        d->m_dialogType = DIALOG_TYPE_NET_SUBSCRIBE;
        d->m_processFlags = static_cast<uint16_t>(DLG_CREATED_BY_ACTIVE);
        d->m_threadIndex = 1;
        d->m_parent.Set(SIP_OBJ_LINE_APP, 0);
        cSipShmData::insertDialogList(d, rc);
        gSubscriptionDialog = dialogPool().GetClassIndex(d);
        if (rc != cSipShmData::SUCCESS || gSubscriptionDialog < 0)
            return false;
    }
    const int before = inUse(c.type);

    constexpr int kRounds = 20000;
    constexpr int kHeld = 6;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    std::atomic<bool> makerDone{false};
    std::atomic<int> walks{0};
    std::atomic<int> made{0};
    int held[kHeld];
    for (int& h : held)
        h = -1;
    std::thread maker([&] {
        for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round)
        {
            // Several objects at a time, so that the walk meets slots at
            // every stage of their lives.
            const int slot = round % kHeld;
            if (held[slot] >= 0)
            {
                c.drop(held[slot]);
                c.spoil(held[slot]);
            }
            held[slot] = c.make("walked" + std::to_string(round) + "@pool");
            if (held[slot] < 0)
                break;
            made.fetch_add(1);
            // Let the walk have its turns too on a machine with few cores.
            if (round % 64 == 0)
                while (walks.load() < round / 64 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
        }
        makerDone.store(true);
    });
    while (!makerDone.load())
    {
        int count = 0;
        c.walk(static_cast<uint32_t>(g_sip_time), count);
        walks.fetch_add(1);
    }
    maker.join();
    cSipAuditShmInternal::setHooks(sSipAuditHooks{});

    // Every object still held is whole and published: its audit sees it.
    const int hidden = sipShmMarks::unpublishedInUse(c.type, freeListOf(c.type));
    int alive = 0;
    for (int& h : held)
        if (h >= 0)
        {
            ++alive;
            c.drop(h);
        }
    const int after = inUse(c.type);
    const bool ok = gReleased == 0 && made.load() > kRounds / 100 && hidden == 0 && alive == kHeld &&
                    after == before;
    if (!ok)
        std::fprintf(stderr, "%s: released %d of %d made, %d walks, %d held hidden, %d in use after (%d before)\n",
                     c.name, gReleased, made.load(), walks.load(), hidden, after, before);
    return ok;
}
} // namespace poolwalk

// Each test starts on an empty key range, whatever an earlier test of
// the process left in its segments.
using ShmPoolWalkTest = cSipShmFreshRangeTest;

TEST_F(ShmPoolWalkTest, TheAuditsJudgeOnlyWholeObjectsWhileAThreadMakesAndFreesThem)
{
    for (const poolwalk::sPoolCase& c : poolwalk::poolCases())
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inChild([&] { return poolwalk::walkWhileMakingAndFreeing(c); }), 0) << c.name;
    }
}

// The mark names the process that took an element until the object made in
// it is published; at a restart an element still naming its taker was never
// made: it stays hidden from the walkers (for its taker's next run to free),
// while every whole one is published again.
TEST_F(ShmPoolWalkTest, AnElementNamesItsTakerUntilPublishedAndAnUnmadeOneStaysHiddenAtRestart)
{
    cSipShmPublishMark taken{};
    taken.take(11);
    EXPECT_EQ(taken.takenBy(), 11u);
    EXPECT_FALSE(taken.published());
    taken.restore(true);
    EXPECT_FALSE(taken.published());
    EXPECT_EQ(taken.takenBy(), 11u);
    EXPECT_FALSE(cSipShmPin(taken));
    taken.publish();
    EXPECT_TRUE(taken.published());
    EXPECT_EQ(taken.takenBy(), 0u);
    {
        const cSipShmPin pin(taken);
        EXPECT_TRUE(pin);
        EXPECT_EQ(taken.pins(), 1u);
    }
    taken.restore(true);
    EXPECT_TRUE(taken.published());
    taken.withdraw();
    EXPECT_FALSE(taken.published());
    EXPECT_EQ(taken.takenBy(), 0u);
    // A name left on a free element by a taker that died before the free
    // list handed it out goes with the next take.
    taken.take(21);
    taken.take(11);
    EXPECT_EQ(taken.takenBy(), 11u);
    taken.restore(false);
    EXPECT_EQ(taken.takenBy(), 0u);
}
