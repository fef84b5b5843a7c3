// The memory debug commands and the release of hung objects over a real
// store: commands parsed from their text consume objects named by the debug
// prefix, FREE hands each free to the owning thread as a release request
// and the request frees the object there; FREEIDX and endpoint records with
// a live call; subscriptions, which the commands free directly.
#include "sipCmnGeneric.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipHash.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipDynShm.h"
#include "sipShmAudit.h"
#include "sipShmDebugUtil.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct sRequest
{
    eAuditObj kind;
    void* object;
    int32_t index;
};
std::vector<sRequest> gRequests;

sSipShmConfig debugConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 10;
    c.dialogs = 10;
    c.dialogStrPoolSize = 64;
    c.subscriptions = 6;
    return c;
}

template <typename F>
void withDebugStore(F fn)
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = 11;
                  activeProcess = true;
                  pSipDynShmData = new cSipDynShmData(11, debugConfig(), true);
                  cSipShmData::installCallStore();
                  cSipShmData::init();
                  sSipAuditHooks hooks;
                  hooks.postRelease = [](int64_t, eAuditObj kind, void* object, int32_t index) {
                      gRequests.push_back({kind, object, index});
                      return 0;
                  };
                  hooks.sleep = [](int) {};
                  cSipAuditShmInternal::setHooks(hooks);
                  return pSipDynShmData->ready() && fn();
              }),
              0);
}

int run(const char* text)
{
    cSipCmnSharedMemDebugCommand cmd;
    if (cSipCmnSharedMemDebug::parseAndValidateSMDCommand(text, cmd) != 0)
    {
        ADD_FAILURE() << "does not parse: " << text;
        return -1;
    }
    return cSipShmDebug::processDebugCommand(&cmd);
}

// The owning threads handle what was posted to them.
int deliver()
{
    const std::vector<sRequest> requests = gRequests;
    gRequests.clear();
    for (const sRequest& r : requests)
        cSipAuditShmInternal::sipAuditReleaseSipObject(r.kind, r.object, r.index);
    return static_cast<int>(requests.size());
}

bool hasEndPoint(const std::string& key)
{
    int rc = 0;
    return cSipShmData::findEndPoint(key.c_str(), rc) != nullptr;
}

bool hasContext(const std::string& callId)
{
    int rc = 0;
    return cSipShmData::findContextByCallId(callId, rc, false) != nullptr;
}
} // namespace

// Each test starts on an empty key range, whatever an earlier test of
// the process left in its segments.
using ShmDebugTest = cSipShmFreshRangeTest;

TEST_F(ShmDebugTest, EndpointRecordsAreConsumedAndFreedByTheirThreads)
{
    withDebugStore([] {
        int rc = 0;
        EXPECT_NE(cSipShmData::createEndPoint("real-ep", rc), nullptr);
        EXPECT_EQ(run("EPINFO-CONSUME-5"), 0);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 6);
        // Numbered on from the count in use.
        EXPECT_TRUE(hasEndPoint("dBgObJ-1") && hasEndPoint("dBgObJ-5"));
        EXPECT_FALSE(hasEndPoint("dBgObJ-0"));
        // ALL fills the pool.
        EXPECT_EQ(run("EPINFO-CONSUME-ALL"), 0);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 20);
        EXPECT_TRUE(hasEndPoint("dBgObJ-19"));
        EXPECT_EQ(run("EPINFO-CONSUME-CONSUMED"), 0);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 20);

        // A FREE only posts; the records go when their threads handle it.
        EXPECT_EQ(run("EPINFO-FREE-2"), 0);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 20);
        EXPECT_EQ(deliver(), 2);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 18);
        EXPECT_EQ(run("EPINFO-FREE-CONSUMED"), 0);
        EXPECT_EQ(deliver(), 17);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 1);
        EXPECT_TRUE(hasEndPoint("real-ep"));
        EXPECT_EQ(run("EPINFO-FREE-ALL"), 0);
        EXPECT_EQ(deliver(), 1);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 0);
        // Objects without a pool here only trace.
        for (const char* text : {"KEYSETAPP-FREE-ALL", "TOGGLEAPP-CONSUME-1", "SUBSCRIPTION-CONSUME-3"})
            EXPECT_EQ(run(text), 0) << text;
        EXPECT_TRUE(gRequests.empty());
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmDebugTest, ConsumedContextsAreCleanedUpOnTheirThread)
{
    withDebugStore([] {
        int rc = 0;
        EXPECT_NE(cSipShmData::getNewContext("real@call", rc, false, 0), nullptr);
        EXPECT_EQ(run("CONTEXT-CONSUME-3"), 0);
        EXPECT_TRUE(hasContext("dBgObJ-1") && hasContext("dBgObJ-3"));
        EXPECT_EQ(run("CONTEXT-CONSUME-CONSUMED"), 0);
        EXPECT_EQ(cSipShmData::contextTableCount(true), 4u);

        // FREE-0 takes every consumed context, like FREE-CONSUMED.
        EXPECT_EQ(run("CONTEXT-FREE-0"), 0);
        EXPECT_EQ(gRequests.size(), 3u);
        for (const sRequest& r : gRequests)
            EXPECT_EQ(r.kind, eAuditCtxForced);
        EXPECT_EQ(deliver(), 3);
        EXPECT_EQ(cSipShmData::contextTableCount(true), 1u);
        EXPECT_TRUE(hasContext("real@call"));
        EXPECT_FALSE(hasContext("dBgObJ-2"));
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmDebugTest, FreeIdxFreesOneDialogAndRefusesOthers)
{
    withDebugStore([] {
        EXPECT_EQ(run("DIALOG-CONSUME-2"), 0);
        cSipDialogBase* d = findDialogByKey("dBgObJ-1");
        if (d == nullptr)
            return false;
        const int slot = pSipDynShmData->getDialogIndex(d);
        struct sCase
        {
            std::string text;
            int result;
        };
        const sCase refused[] = {{"DIALOG-FREEIDX-5", 1}, {"DIALOG-FREEIDX-5000", 1}};
        for (const sCase& c : refused)
            EXPECT_EQ(run(c.text.c_str()), c.result) << c.text;
        EXPECT_NE(findDialogByKey("dBgObJ-0"), nullptr);
        // A dialog of this thread without parent is freed at once.
        EXPECT_EQ(run(("DIALOG-FREEIDX-" + std::to_string(slot)).c_str()), 0);
        EXPECT_EQ(findDialogByKey("dBgObJ-1"), nullptr);
        EXPECT_NE(findDialogByKey("dBgObJ-0"), nullptr);
        // FREE-ALL posts the rest; a request for a dialog freed meanwhile
        // does nothing.
        EXPECT_EQ(run("DIALOG-FREE-ALL"), 0);
        if (gRequests.size() != 1u)
            return false;
        gRequests.push_back(gRequests.front());
        EXPECT_EQ(deliver(), 2);
        EXPECT_EQ(findDialogByKey("dBgObJ-0"), nullptr);
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmDebugTest, AnEndpointRecordWithALiveCallIsKeptWithoutItsStaleRows)
{
    withDebugStore([] {
        int rc = 0;
        cUagateEndPointInfo* rec = cSipShmData::createEndPoint("busy-ep", rc);
        cSipContext* live = cSipShmData::getNewContext("live@call", rc, false, 0);
        cSipContext* gone = cSipShmData::getNewContext("gone@call", rc, false, 0);
        if (rec == nullptr || live == nullptr || gone == nullptr)
            return false;
        EXPECT_EQ(rec->addSession(live, SIP_EP_SESSION_VOICE_LOW), 0);
        EXPECT_EQ(rec->addSession(gone, SIP_EP_SESSION_VOICE_LOW), 0);
        EXPECT_EQ(cSipShmData::freeContextByIndex(gone->getIndex(), false, 0), cSipShmData::SUCCESS);
        const int slot = pSipDynShmData->getEndPointInfoIndex(rec);

        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditEpInfo, nullptr, slot);
        EXPECT_TRUE(hasEndPoint("busy-ep"));
        EXPECT_EQ(rec->getSessionCount(SIP_EP_SESSION_VOICE), 1);

        // Once its last call is gone the record goes too.
        EXPECT_EQ(cSipShmData::freeContextByIndex(live->getIndex(), false, 0), cSipShmData::SUCCESS);
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditEpInfo, nullptr, slot);
        EXPECT_FALSE(hasEndPoint("busy-ep"));
        // A free slot or one outside the pool: nothing.
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditEpInfo, nullptr, slot);
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditEpInfo, nullptr, 5000);
        return !::testing::Test::HasFailure();
    });
}

// The voice count that keeps a record spans both context ranges: a live
// call of the other process group (a row its process wrote, which this
// instance cannot check) keeps the record as a live call of its own does.
TEST_F(ShmDebugTest, AnEndpointRecordIsKeptForALiveCallOfEitherGroup)
{
    struct sCase
    {
        const char* key;
        SipEpInfoSessionType type;
        bool live;  // the row's context is in use
        bool kept;
    };
    const sCase cases[] = {
        {"own-live", SIP_EP_SESSION_VOICE_LOW, true, true},
        {"own-gone", SIP_EP_SESSION_VOICE_LOW, false, false},
        {"im-only", SIP_EP_SESSION_IM_LOW, false, false},
        {"other-group", SIP_EP_SESSION_VOICE_HIGH, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        withDebugStore([&c] {
            int rc = 0;
            cUagateEndPointInfo* rec = cSipShmData::createEndPoint(c.key, rc);
            cSipContext* ctx = cSipShmData::getNewContext("row@call", rc, false, 0);
            EXPECT_NE(rec, nullptr);
            EXPECT_NE(ctx, nullptr) << rc;
            if (rec == nullptr || ctx == nullptr)
                return false;
            rec->m_sessionTable.init();
            rec->m_sessionTable.session[0] = {c.type, ctx->getIndex(),
                                              static_cast<int32_t>(calculateCheckSum("row@call"))};
            if (!c.live)
                EXPECT_EQ(cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0), cSipShmData::SUCCESS);
            cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditEpInfo, nullptr,
                                                           pSipDynShmData->getEndPointInfoIndex(rec));
            EXPECT_EQ(hasEndPoint(c.key), c.kept);
            return !::testing::Test::HasFailure();
        });
    }
}

TEST_F(ShmDebugTest, ClearAllCallsPostsAGracefulReleaseOfEveryCall)
{
    withDebugStore([] {
        int rc = 0;
        const int32_t sides[] = {UA_SERVER, UA_SERVER, UA_SERVER, UA_CLIENT, UA_CLIENT, 0};
        int n = 0;
        for (int32_t side : sides)
        {
            cSipContext* ctx = cSipShmData::getNewContext(("zk-" + std::to_string(n++)).c_str(), rc, false, 0);
            if (ctx == nullptr)
                return false;
            ctx->setUaType(side);
        }
        cSipShmData::sipReleaseCallsForZooKeeper();
        // The context of neither side is posted in both walks.
        EXPECT_EQ(gRequests.size(), 7u);
        for (const sRequest& r : gRequests)
            EXPECT_EQ(r.kind, eAuditCtxGraceful);
        return !::testing::Test::HasFailure();
    });
}

// SUBSCRIPTION commands: consumed subscriptions carry their name in the
// event package; FREE-n frees that many consumed ones, FREE-CONSUMED the
// rest, FREE-ALL every one; a real subscription survives all but FREE-ALL.
TEST_F(ShmDebugTest, SubscriptionsAreConsumedAndFreedByTheirNames)
{
    withDebugStore([] {
        int rc = 0;
        cSubscription* real = cSipShmData::getNewSubscription(rc);
        if (real == nullptr)
            return false;
        real->setEventStr("presence");
        auto events = [] {
            std::vector<std::string> out;
            cDynShm<cSubscription>* pool = pSipDynShmData->m_subscription;
            for (int i = 0; i < 6; ++i)
                if (pool->freeList().IsInUse(i))
                    out.emplace_back(pool->GetClassPtr(i)->m_eventStr);
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(run("SUBSCRIPTION-CONSUME-3"), 0);
        EXPECT_EQ(events(), (std::vector<std::string>{"dBgObJ-1", "dBgObJ-2", "dBgObJ-3", "presence"}));
        EXPECT_EQ(run("SUBSCRIPTION-CONSUME-ALL"), 0);
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), 6);
        EXPECT_EQ(run("SUBSCRIPTION-CONSUME-CONSUMED"), 0);
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), 6);

        EXPECT_EQ(run("SUBSCRIPTION-FREE-2"), 0);
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), 4);
        EXPECT_TRUE(gRequests.empty());  // freed here, nothing posted
        EXPECT_EQ(run("SUBSCRIPTION-FREE-CONSUMED"), 0);
        EXPECT_EQ(events(), (std::vector<std::string>{"presence"}));
        EXPECT_EQ(run("SUBSCRIPTION-FREE-ALL"), 0);
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), 0);
        return !::testing::Test::HasFailure();
    });
}
