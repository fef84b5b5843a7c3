// The shared-memory audit on the manual clock: the bounds of its settings,
// which contexts and endpoint records a pass finds hung and how they are
// released, one pass at a time across the instances, the triggers and the
// bulk-sync rule.
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipResolver.h"
#include "sipControl.h"
#include "sipCmnControl.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipHash.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipQsigAppl.h"
#include "sipSubscription.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmTestEnv.h"
#include "VytTm.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One call of the postRelease hook with its four arguments as the audit gave them. The object
// pointer serves as an identity to compare with, while the index identifies the records that a
// test looks up by slot, such as endpoint records.
struct sPosted
{
    int64_t thread;
    eAuditObj kind;
    void* object;
    int32_t index;
};

// Filled by the postRelease hook that withStore installs. Nothing here empties it, so the tests
// that expect an exact number of postings rely on it being empty when their withStore body begins.
// A test that sets its own hooks leaves it untouched.
std::vector<sPosted> gPosted;
// Counts the calls of the queuePass hook, that is, the passes asked for and not run. Where a test
// has already caused some, it takes the value before a step and compares the difference.
int gPassesQueued = 0;

// The operator log as written so far.
std::string logText()
{
    // Read in binary so that string positions match file positions: a caller keeps the size before
    // a step and cuts the later text at that offset to get what the step wrote. A file that can't
    // be opened gives an empty string, hence an offset of 0.
    std::ifstream in(OpLogFilePath(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Pools small enough to build afresh for each case. The 40 contexts at 20 per range make two
// ranges, which the takeover test needs to tell its own range from the other one. Settings not
// named here stay zero through the value initialisation.
sSipShmConfig smallConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 10;
    c.dialogs = 10;
    c.subscriptions = 10;
    c.qsigAppl = 10;
    c.nwCpuEntries = 10;
    c.lineAppl = 5;
    c.keysetLineCalls = 10;
    c.lConfAppl = 5;
    return c;
}

// Runs one case on a store of its own, as the instance the key names. The order matters: the key
// and the active flag are set before the store is built, and hooks, settings and clock are in
// place before fn runs. fn is skipped, and the case fails, if the store isn't ready. Because
// ASSERT_EQ returns from this function and not from the test, a caller looping over several keys
// still goes on to the next one.
template <typename F>
void withStore(int key, F fn)
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  // Instances 11 and 21 play the active side here; 12 and 22 are the standby ones.
                  // What a pass posts and how long its timer runs depend on this split.
                  activeProcess = key == 11 || key == 21;
                  pSipDynShmData = new cSipDynShmData(key, smallConfig(), true);
                  cSipShmData::installCallStore();
                  cSipShmData::init();  // each case starts on an empty store
                  sSipAuditHooks hooks;
                  // Records the request and releases nothing. What a pass found is therefore still
                  // in the store afterwards, and a test that wants the release itself calls
                  // sipAuditReleaseSipObject with the recorded values.
                  hooks.postRelease = [](int64_t thread, eAuditObj kind, void* object, int32_t index) {
                      gPosted.push_back({thread, kind, object, index});
                      return 0;
                  };
                  // A pass would otherwise really wait at its pauses; with this hook it runs
                  // through at once, on a clock that stands still.
                  hooks.sleep = [](int) {};
                  hooks.queuePass = [](bool) {
                      ++gPassesQueued;
                      return true;
                  };
                  cSipAuditShmInternal::setHooks(hooks);
                  sSipAuditConfig cfg;
                  // 7200 s between passes and 86400 s for a stable state. The limit most tests
                  // work with is built from the two: 86400 + 2 x 7200 = 100800 s.
                  cfg.intervalMs = 7200000;
                  cfg.stableContextTime = 86400;
                  cSipAuditShmInternal::configure(cfg);
                  // A fixed time that moves only when a test changes it. The helpers form a time
                  // stamp by subtracting an age from it, so it has to be set before fn creates its
                  // objects: an age of 301 gives the stamp 999699.
                  g_sip_time = 1000000;
                  return pSipDynShmData->ready() && fn();
              }),
              0);
}

// Makes a context that has been in a state for a given number of seconds. State and time are
// written straight into the fields, since setCallState would stamp the present time. With the
// default UA type 0 a pass examines the context on both sides and posts a hung one twice. Gives
// null when the store has no context to give.
cSipContext* contextAged(const char* callId, int32_t state, int32_t age, int32_t uaType = 0)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext(callId, rc, false, 0);
    if (ctx == nullptr)
        return nullptr;
    ctx->m_state = state;
    // An age beyond the clock wraps around in 32 bits: at time 1000000 an age of 2000000 is stored
    // as 4293967296, and an unsigned 32-bit subtraction from the clock yields 2000000 again.
    ctx->m_stateTime = static_cast<uint32_t>(g_sip_time - age);
    ctx->setUaType(uaType);
    return ctx;
}

// Finds the first posting of an object, or null. The comparison is by address, so an object with
// several base classes must be handed over as the same part the audit posts: applications and
// dialogs as cSipEventHandler, contexts and subscriptions as they are. The result points into
// gPosted and is good only until the next posting is added.
const sPosted* postedFor(const void* object)
{
    for (const sPosted& p : gPosted)
        if (p.object == object)
            return &p;
    return nullptr;
}

// A pooled dialog of a group, entered under its key, of a given age.
cSipDialogBase* auditDialog(const char* key, int32_t type, bool ownGroup, int32_t age, int64_t thread = 1)
{
    // The dialog is constructed in place on its pool slot after it was obtained, so the key is set
    // again before the insertion, which is given nothing but the dialog. The fields that the audit
    // judges come last.
    int rc = 0;
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return d;
    ::new (d) cSipDialogBase();
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    d->m_dialogType = type;
    // The tests that use this helper run as the active instance 11. There a dialog with this flag
    // belongs to the own group and one without it to the other group.
    d->m_processFlags = ownGroup ? static_cast<uint16_t>(DLG_CREATED_BY_ACTIVE) : 0;
    d->m_stateChangeTime = static_cast<int32_t>(g_sip_time - age);
    d->m_threadIndex = thread;
    return d;
}

// A subscription on a dialog (null: none), expiring at g_sip_time + left.
cSubscription* auditSubscription(const cSipDialogBase* dialog, int32_t left)
{
    int rc = 0;
    cSubscription* s = cSipShmData::getNewSubscription(rc);
    if (s == nullptr)
        return s;
    // The link to the dialog is an index into the dialog pool, not a pointer; -1 stands for no
    // dialog.
    s->m_dialog.m_index = dialog != nullptr ? pSipDynShmData->getDialogIndex(dialog) : -1;
    // A left of 0 expires at this very second, which the audit already counts as expired; 1 is
    // still in the future and a negative value lies in the past.
    s->m_expiryTime = static_cast<uint32_t>(g_sip_time + left);
    s->setEpAddr("192.0.2.7");
    s->m_epPort = 5060;
    s->setDn("4711");
    s->setEventStr("dialog");
    return s;
}

// Asks the pool's free list about the slot, not about the object's contents, so it can still be
// called after the subscription was freed. A pointer that yields no index counts as not in use.
bool subscriptionInUse(const cSubscription* s)
{
    const int index = pSipDynShmData->getSubscriptionIndex(s);
    return index >= 0 && pSipDynShmData->m_subscription->freeList().IsInUse(index);
}

// Constructs an object in place on a slot just taken from its pool and gives it its key. Null
// passes through, so the allocating call can stand directly in the argument. Fields set before
// this call would be constructed over; callers set theirs afterwards and then insert the object
// into its list, which needs the key.
template <typename T>
T* constructKeyed(T* t, const char* key)
{
    if (t == nullptr)
        return nullptr;
    ::new (t) T();
    t->setKey(key);
    return t;
}

// An event handler that records the events it gets.
struct sRecordingParent : cSipEventHandler
{
    std::vector<std::pair<int32_t, void*>> events;
    int process_event(cSipEvent& event) override
    {
        // Keeps the event's data as a bare pointer. A test may compare it with the subscription it
        // released, but the handler takes no ownership and frees nothing.
        events.emplace_back(event.m_eventId, event.m_data);
        return 0;
    }
};
} // namespace

// Each test starts on an empty key range, whatever an earlier test of
// the process left in its segments.
using ShmAuditTest = cSipShmFreshRangeTest;

// Calls the two adjusting functions directly with values at and beside their bounds. Neither needs
// a store, so the test runs without withStore.
TEST_F(ShmAuditTest, BoundsOfTheSettings)
{
    // An interval of 0 stays 0, since that means no periodic audit. Other values are brought into
    // the range of 900000 ms (15 minutes) to 86400000 ms (24 hours): 1 is raised to the lower
    // bound and 86400001 lowered to the upper one.
    const struct
    {
        int in;
        int out;
    } intervals[] = {{0, 0}, {1, 900000}, {900000, 900000}, {86400000, 86400000}, {86400001, 86400000}};
    for (const auto& c : intervals)
        EXPECT_EQ(cSipAuditShmInternal::adjustAuditInterval(c.in), c.out) << c.in;
    // The rows fit one rule: twice the hours in seconds, at least the stable time, at most 1728000
    // s (20 days). So 12 hours give 2 x 43200 = 86400; 3 hours give 21600, raised to the stable
    // 28800; 300 hours give 2160000, cut to 1728000. Hours of 0 give the upper bound, and a stable
    // time of 0 stays 0 whatever the hours.
    const struct
    {
        int stable;
        int hours;
        int out;
    } longCalls[] = {{28800, 0, 1728000}, {28800, 12, 86400}, {28800, 3, 28800},
                     {100000, 300, 1728000}, {2000000, 5, 1728000}, {0, 12, 0}};
    for (const auto& c : longCalls)
        EXPECT_EQ(cSipAuditShmInternal::adjustAuditLongCall(c.stable, c.hours), c.out) << c.stable << "/" << c.hours;
}

// A call in set-up is hung after about 300 s: an age of 301 is posted and 299 is not, while a
// completed call of 500 s is far from its own, longer limit. The same contexts are judged on both
// instances of the pair, because the active one asks for a graceful release where the standby
// forces it.
TEST_F(ShmAuditTest, HungContextsAreReleasedGracefullyOrForced)
{
    constexpr int32_t kCompleted = 0x1800;
    constexpr int32_t kSetup = 0x0100;
    for (int key : {11, 12})
        withStore(key, [key] {
            cSipContext* unstable = contextAged("unstable", kSetup, 301);
            cSipContext* young = contextAged("young", kSetup, 299);
            cSipContext* stable = contextAged("stable", kCompleted, 500);
            // 301 + 14400 = 14701 s, past the set-up limit by two whole intervals. By then a
            // graceful release had its chance, so even the active instance turns to the forced
            // one.
            cSipContext* veryOld = contextAged("very-old", kSetup, 301 + 2 * 7200);
            // At 2000000 s this call is far over the limit of 100800 s. What keeps it out of the
            // postings is the m_noLongCallAudit bit set below, so the test fails if the audit
            // stops reading that bit.
            cSipContext* longCall = contextAged("long-call", kCompleted, 2000000);
            cSipContext* serverSide = contextAged("server-side", kSetup, 400, UA_SERVER);
            if (!unstable || !young || !stable || !veryOld || !longCall || !serverSide)
                return false;
            longCall->m_bits.m_noLongCallAudit = 1;
            // A thread other than 0 and 1, so that the check of the posting's thread can't succeed
            // through a default value.
            serverSide->setThreadId(3);
            cSipAuditShmInternal audit;
            EXPECT_TRUE(audit.startAudit(false));
            // Both postings of this context are of the same kind, so looking at the first one is
            // enough here; their number is checked further down.
            const sPosted* p = postedFor(unstable);
            EXPECT_NE(p, nullptr);
            if (p != nullptr)
            {
                EXPECT_EQ(p->kind, key == 11 ? eAuditCtxGraceful : eAuditCtxForced);
            }
            EXPECT_EQ(postedFor(young), nullptr);
            EXPECT_EQ(postedFor(stable), nullptr);
            EXPECT_EQ(postedFor(longCall), nullptr);
            p = postedFor(veryOld);
            EXPECT_TRUE(p != nullptr && p->kind == eAuditCtxForced);
            // A one-sided context is examined once, and posted to its thread.
            int serverPosts = 0;
            // Counts over the whole list, since postedFor stops at the first match and would not
            // show a second posting.
            for (const sPosted& q : gPosted)
                if (q.object == serverSide)
                {
                    ++serverPosts;
                    EXPECT_EQ(q.thread, 3);
                }
            EXPECT_EQ(serverPosts, 1);
            // A UA type 0 context is examined on both sides.
            int unstablePosts = 0;
            for (const sPosted& q : gPosted)
                unstablePosts += q.object == unstable ? 1 : 0;
            EXPECT_EQ(unstablePosts, 2);
            // A failed EXPECT doesn't end the body, so the outcome of all of them is gathered
            // here. The bool is what withStore hands to inChild, and a false makes the test fail.
            return !::testing::Test::HasFailure();
        });
}

// A hung call's bandwidth data are dropped before it is released: the
// release asks the bandwidth manager for nothing and waits for no answer of
// it (a manager that never answered may be what hung the call).
TEST_F(ShmAuditTest, AHungContextIsReleasedWithoutItsBandwidthData)
{
    withStore(11, [] {
        cSipContext* ctx = contextAged("hung-with-bandwidth", 0x0100, 400);
        if (ctx == nullptr)
            return false;
        // Gives the context the marks of a call that holds bandwidth: a reservation id other than
        // zero, the active bit and a location. All three must read as empty afterwards.
        ctx->m_rmReservationId.m_word[0] = 77;
        ctx->m_bits.m_rmActiveInCall = 1;
        std::strcpy(ctx->m_rmLocationDomain, "zone-a");
        // Called directly, without a pass, as a process thread would do on receiving the posting.
        // The context is named by its pointer; the index is -1.
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditCtxGraceful, ctx, -1);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        EXPECT_EQ(ctx->m_bits.m_rmActiveInCall, 0u);
        // Still 0 after the release: no request went out to give the bandwidth back. A set bit
        // would mean that the call now waits for an answer.
        EXPECT_EQ(ctx->m_bits.m_rmResourceRelRequestSent, 0u);
        EXPECT_STREQ(ctx->m_rmLocationDomain, "");
        EXPECT_FALSE(ctx->m_bits.m_rmPerformCleanUp != 0);
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmAuditTest, OldEndpointRecordsAreReleasedByTheirThread)
{
    withStore(11, [] {
        int rc = 0;
        cUagateEndPointInfo* old = cSipShmData::createEndPoint("old-ep", rc);
        cUagateEndPointInfo* fresh = cSipShmData::createEndPoint("fresh-ep", rc);
        if (old == nullptr || fresh == nullptr)
            return false;
        // 86400 + 14400 + 1 = 100801 s, one second over the limit. The other record keeps the time
        // from its creation and must not be posted.
        old->m_epInfo_time = g_sip_time - (86400 + 2 * 7200 + 1);
        old->m_threadIdx = 2;
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        // Exactly one posting shows two things at once: the fresh record is left alone, and the
        // old one is asked for a single time, unlike a context of UA type 0.
        EXPECT_EQ(gPosted.size(), 1u);
        if (gPosted.size() == 1)
        {
            EXPECT_EQ(gPosted[0].kind, eAuditEpInfo);
            // An endpoint record is recognised by its index in the pool. The thread is the one
            // stored in the record, 2, and not the first process thread that applications go to.
            EXPECT_EQ(gPosted[0].index, pSipDynShmData->getEndPointInfoIndex(old));
            EXPECT_EQ(gPosted[0].thread, 2);
        }
        return !::testing::Test::HasFailure();
    });
}

// The standby instance took its group over from the lost partner: endpoint
// session rows of its own context range that name no context it holds (the
// partner's calls in set-up, never copied) are dropped, and a record left
// without sessions goes. Rows of held calls, rows of the other range and
// records without sessions stay.
TEST_F(ShmAuditTest, TheTakeoverDropsEndpointSessionsOfCallsNotHeld)
{
    withStore(12, [] {
        constexpr int32_t kCompleted = 0x1800;
        cSipContext* held = contextAged("held-call", kCompleted, 0);
        if (held == nullptr)
            return false;
        int rc = 0;
        // Creates a record and writes its session rows from the first one on. The table is
        // initialised before, so rows not given count as empty. There is no check of the number:
        // the rows passed must fit the table.
        auto record = [&](const char* key, std::initializer_list<sSipSessionRow> rows) {
            cUagateEndPointInfo* rec = cSipShmData::createEndPoint(key, rc);
            if (rec != nullptr)
            {
                rec->m_sessionTable.init();
                int i = 0;
                for (const sSipSessionRow& row : rows)
                    rec->m_sessionTable.session[i++] = row;
            }
            return rec;
        };
        const int32_t heldIndex = held->getIndex();
        // A row names its call twice, by context index and by the checksum of the Call-ID. For the
        // held call both must agree with the context, or its row would be dropped as well.
        const int32_t heldSum = static_cast<int32_t>(calculateCheckSum("held-call"));
        // The slot after the held context. Only one context was created, so this index is inside
        // the range but has no call, and the checksum 7 in the rows belongs to no call of the
        // test.
        const int32_t unheld = heldIndex + 1;  // no context there
        cUagateEndPointInfo* both =
            record("both", {{SIP_EP_SESSION_VOICE_LOW, heldIndex, heldSum}, {SIP_EP_SESSION_VOICE_LOW, unheld, 7}});
        cUagateEndPointInfo* gone = record("gone", {{SIP_EP_SESSION_VOICE_LOW, unheld, 7}});
        // The same index and checksum as in the record that goes. The difference is the session
        // kind, which places the row in the other range; this instance must not judge calls there.
        cUagateEndPointInfo* other = record("other-range", {{SIP_EP_SESSION_VOICE_HIGH, unheld, 7}});
        cUagateEndPointInfo* idle = record("idle", {});
        if (both == nullptr || gone == nullptr || other == nullptr || idle == nullptr)
            return false;

        // The result counts records released, not rows dropped: two rows go here, one from "both"
        // and one from "gone", but only "gone" is left empty and released, so the value is 1.
        EXPECT_EQ(cSipShmData::releaseUnheldEndPointSessions(), 1);
        EXPECT_EQ(cSipShmData::findEndPoint("both", rc), both);
        EXPECT_EQ(both->getSessionCount(SIP_EP_SESSION_ANY), 1);
        // The surviving row is the right one: the held call is still in the first place, and the
        // row of the call not held is what went.
        EXPECT_EQ(both->m_sessionTable.session[0].ctxIndex, heldIndex);
        EXPECT_EQ(cSipShmData::findEndPoint("gone", rc), nullptr);
        EXPECT_EQ(cSipShmData::findEndPoint("other-range", rc), other);
        EXPECT_EQ(other->getSessionCount(SIP_EP_SESSION_ANY), 1);
        EXPECT_EQ(cSipShmData::findEndPoint("idle", rc), idle);
        // Nothing more to drop the next time.
        EXPECT_EQ(cSipShmData::releaseUnheldEndPointSessions(), 0);
        EXPECT_EQ(both->getSessionCount(SIP_EP_SESSION_ANY), 1);
        return !::testing::Test::HasFailure();
    });
}

// Call applications and dialogs are judged against the stable-state limit
// with two intervals (86400 + 2 x 7200 s): an old one of the own group is
// posted (an application to the first thread, unlinked from its context; a
// dialog to its own thread); a young one, one that asked for no long-call
// audit, one of the other group and a SUBSCRIBE dialog are left alone.
TEST_F(ShmAuditTest, OldApplicationsAndDialogsOfTheOwnGroupAreReleased)
{
    withStore(11, [] {
        // 100800 s. The objects are placed one second to either side of it, or well beyond, so a
        // changed comparison or a lost interval shows at once.
        constexpr int32_t kLimit = 86400 + 2 * 7200;
        int rc = 0;
        auto dialog = [&](const char* key, int32_t type, bool ownGroup, int32_t age) {
            cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
            if (d == nullptr)
                return d;
            ::new (d) cSipDialogBase();
            d->setKey(key);
            cSipShmData::insertDialogList(d, rc);
            d->m_dialogType = type;
            d->m_processFlags = ownGroup ? static_cast<uint16_t>(DLG_CREATED_BY_ACTIVE) : 0;
            d->m_stateChangeTime = static_cast<int32_t>(g_sip_time - age);
            d->m_threadIndex = 1;
            return d;
        };
        // Makes an application with a context of its own. The context link is what the pass is
        // expected to cut for a hung one. The active dialog decides the group: an application
        // without one is treated as the own group's, as "appl-old" shows.
        auto appl = [&](const char* callId, int64_t age, cSipDialogBase* active) {
            cSipContext* ctx = cSipShmData::getNewContext(callId, rc, false, 0);
            cSipCallAppl* a = ctx != nullptr ? getNewSipCallAppl(callId, ctx) : nullptr;
            if (a == nullptr)
                return a;
            a->m_stateTime = static_cast<int64_t>(g_sip_time) - age;
            if (active != nullptr)
                a->setActiveDialog(active);
            return a;
        };
        cSipCallAppl* old = appl("appl-old", kLimit + 1, nullptr);
        cSipCallAppl* young = appl("appl-young", kLimit - 1, nullptr);
        // Ten times the limit is 1008000 s, more than the clock shows, so the state time becomes
        // -8000. It is computed in 64 signed bits and stays a plain difference.
        cSipCallAppl* longCall = appl("appl-long", 10 * kLimit, nullptr);
        cSipDialogBase* foreign = dialog("dlg-foreign", DIALOG_TYPE_INVITE, false, kLimit + 1);
        // As old as the hung one, but its active dialog was not created by the active side. That
        // alone makes it the other instance's application.
        cSipCallAppl* otherGroup = appl("appl-other", kLimit + 1, foreign);
        cSipDialogBase* hung = dialog("dlg-hung", DIALOG_TYPE_INVITE, true, kLimit + 1);
        cSipDialogBase* options = dialog("dlg-options", DIALOG_TYPE_OPTIONS, true, kLimit + 5);
        cSipDialogBase* fresh = dialog("dlg-fresh", DIALOG_TYPE_INVITE, true, kLimit - 1);
        cSipDialogBase* subscribe = dialog("dlg-subscribe", DIALOG_TYPE_NET_SUBSCRIBE, true, kLimit + 1);
        cSipDialogBase* ofLongCall = dialog("dlg-long", DIALOG_TYPE_INVITE, true, kLimit + 1);
        if (!old || !young || !longCall || !foreign || !otherGroup || !hung || !options || !fresh || !subscribe ||
            !ofLongCall)
            return false;
        // Set after the null checks, and before the pass. The request to be left out of the
        // long-call audit covers the application itself and, through the parent link on the next
        // line, a dialog it owns.
        longCall->m_noLongCallAudit = true;
        ofLongCall->m_parent.Set(static_cast<cSipEventHandler*>(longCall));
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));

        const sPosted* p = postedFor(static_cast<cSipEventHandler*>(old));
        EXPECT_TRUE(p != nullptr && p->kind == eAuditCallAppl && p->thread == 0);
        // The hook releases nothing, so the link can only have been cut by the pass itself, before
        // or while it posted. An application that is kept has its context still.
        EXPECT_EQ(old->getCallContext(), nullptr);
        EXPECT_NE(young->getCallContext(), nullptr);
        for (cSipCallAppl* kept : {young, longCall, otherGroup})
            EXPECT_EQ(postedFor(static_cast<cSipEventHandler*>(kept)), nullptr) << kept->getKey();
        for (cSipDialogBase* posted : {hung, options})
        {
            p = postedFor(static_cast<cSipEventHandler*>(posted));
            EXPECT_TRUE(p != nullptr && p->kind == eAuditDialog && p->thread == 1) << posted->m_key;
        }
        for (cSipDialogBase* kept : {foreign, fresh, subscribe, ofLongCall})
            EXPECT_EQ(postedFor(static_cast<cSipEventHandler*>(kept)), nullptr) << kept->m_key;
        // The old application, the hung dialog and the OPTIONS dialog, once each. The total also
        // rules out postings for the contexts behind the applications, which the loops above don't
        // look at.
        EXPECT_EQ(gPosted.size(), 3u);
        return !::testing::Test::HasFailure();
    });
}

// An expired subscription is posted to its dialog's thread only when the
// dialog is of the own group and its owner expires subscriptions.
TEST_F(ShmAuditTest, ExpiredSubscriptionsOfTheOwnGroupGoToTheirDialogsThread)
{
    withStore(11, [] {
        // One subscription per row. The first six differ in the kind of owner and are posted; each
        // of the last four breaks one condition: the time, the group, the owner's kind or the
        // dialog.
        struct sCase
        {
            const char* name;
            bool dialog;
            bool ownGroup;
            int32_t parentType;
            int32_t left;  // seconds to expiry
            bool posted;
        } cases[] = {
            {"expired, line appearance", true, true, SIP_OBJ_LINE_APP, -10, true},
            {"expiring now, pickup group", true, true, SIP_OBJ_CPU_GROUP, 0, true},
            {"expired, scan", true, true, SIP_OBJ_CC_SCAN, -1, true},
            {"expired, toggle", true, true, SIP_OBJ_TOGGLE_APP, -1, true},
            {"expired, conference", true, true, SIP_OBJ_LCONF_APP, -1, true},
            {"expired, subscribe-notify", true, true, SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, -1, true},
            {"not yet expired", true, true, SIP_OBJ_LINE_APP, 1, false},
            {"other group", true, false, SIP_OBJ_LINE_APP, -10, false},
            {"owner that does not expire", true, true, SIP_OBJ_CALL_APPL, -10, false},
            {"no dialog", false, true, SIP_OBJ_LINE_APP, -10, false},
        };
        std::vector<cSubscription*> subs;
        int n = 0;
        for (const sCase& c : cases)
        {
            cSipDialogBase* d = nullptr;
            if (c.dialog)
            {
                // The running number gives each dialog a key of its own, as they are entered under
                // it. Thread 4 is passed so that the posting can be seen to follow the dialog; the
                // dialog's own age is 0, so it isn't hung itself.
                d = auditDialog(("sub-dlg-" + std::to_string(n++)).c_str(), DIALOG_TYPE_NET_SUBSCRIBE, c.ownGroup, 0,
                                4);
                if (d == nullptr)
                    return false;
                // Names the owner by type and index alone. No such object is created here, so the
                // audit's decision has to come from the type.
                d->m_parent.Set(static_cast<eSipObjectType>(c.parentType), 0);
            }
            subs.push_back(auditSubscription(d, c.left));
            if (subs.back() == nullptr)
                return false;
        }
        int count = 0;
        // Runs the subscription audit by itself, without a whole pass. The function returns 0 and
        // reports the number of postings through its argument, 6 of the 10 rows here.
        EXPECT_EQ(cSipShmData::shmSubscriptionAudit(count), 0);
        int want = 0;
        for (std::size_t i = 0; i < subs.size(); ++i)
        {
            // The subscriptions were added in the order of the rows, so one index serves for both
            // lists.
            const sPosted* p = postedFor(subs[i]);
            EXPECT_EQ(p != nullptr, cases[i].posted) << cases[i].name;
            if (p != nullptr)
            {
                EXPECT_EQ(p->kind, eAuditSubscription) << cases[i].name;
                EXPECT_EQ(p->thread, 4) << cases[i].name;
                EXPECT_EQ(p->index, pSipDynShmData->getSubscriptionIndex(subs[i])) << cases[i].name;
            }
            want += cases[i].posted ? 1 : 0;
        }
        EXPECT_EQ(count, want);
        // The audit only reads: every subscription is still there.
        for (const cSubscription* sub : subs)
            EXPECT_TRUE(subscriptionInUse(sub));
        return !::testing::Test::HasFailure();
    });
}

// The release of a hung subscription: its dialog's owner expires it; a scan
// that is gone has its dialog ended and the subscription freed; without a
// dialog or an owner it stays for the next pass; a freed one is left alone.
TEST_F(ShmAuditTest, HungSubscriptionsAreExpiredAtTheirOwnerOrFreed)
{
    withStore(11, [] {
        // Lives on the stack of this body and is entered as a dialog's parent by pointer. All
        // releases that may reach it happen before the body ends.
        sRecordingParent parent;
        cSipDialogBase* ofParent = auditDialog("rel-parent", DIALOG_TYPE_NET_SUBSCRIBE, true, 0);
        cSipDialogBase* ofGoneScan = auditDialog("rel-scan", DIALOG_TYPE_NET_SUBSCRIBE, true, 0);
        cSipDialogBase* ofNobody = auditDialog("rel-nobody", DIALOG_TYPE_NET_SUBSCRIBE, true, 0);
        if (ofParent == nullptr || ofGoneScan == nullptr || ofNobody == nullptr)
            return false;
        ofParent->m_parent.Set(&parent);
        ofGoneScan->m_parent.Set(SIP_OBJ_CC_SCAN, 9);  // no such scan
        ofNobody->m_parent.Set(SIP_OBJ_LINE_APP, 3);   // no such line appearance
        cSubscription* expired = auditSubscription(ofParent, -1);
        cSubscription* ofScan = auditSubscription(ofGoneScan, -1);
        cSubscription* orphan = auditSubscription(ofNobody, -1);
        cSubscription* noDialog = auditSubscription(nullptr, -1);
        if (expired == nullptr || ofScan == nullptr || orphan == nullptr || noDialog == nullptr)
            return false;
        // Taken now, because the dialog is expected to be gone after the release and its pointer
        // should not be used to find the index then.
        const int scanDialogIndex = pSipDynShmData->getDialogIndex(ofGoneScan);
        // Does what a process thread does with a posting: kind, object and index together. The
        // index is looked up at each call, which also works for the subscription that was freed
        // before its second release.
        auto release = [](cSubscription* s) {
            cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditSubscription, s,
                                                           pSipDynShmData->getSubscriptionIndex(s));
        };
        release(expired);
        EXPECT_EQ(parent.events.size(), 1u);
        if (parent.events.size() != 1u)
            return false;
        EXPECT_EQ(parent.events[0].first, cSipEvent::eSubscriptionExpired);
        // The event carries the subscription itself, so the owner knows which of its subscriptions
        // has run out.
        EXPECT_EQ(parent.events[0].second, expired);
        EXPECT_TRUE(subscriptionInUse(expired));  // its owner frees it

        release(ofScan);
        EXPECT_FALSE(subscriptionInUse(ofScan));
        int rc = 0;
        // For a scan that no longer exists nobody is left to end the dialog, so the release has to
        // do it along with freeing the subscription.
        EXPECT_EQ(cSipShmData::findDialogByIndex(scanDialogIndex, rc), nullptr);

        // Neither of these two can be handed to an owner: one has a dialog whose owner isn't
        // found, the other has no dialog. Both must stay in use.
        release(orphan);
        release(noDialog);
        EXPECT_TRUE(subscriptionInUse(orphan));
        EXPECT_TRUE(subscriptionInUse(noDialog));

        // Freed meanwhile: nothing happens, the slot stays free.
        freeSubscription(noDialog);
        EXPECT_FALSE(subscriptionInUse(noDialog));
        release(noDialog);
        EXPECT_FALSE(subscriptionInUse(noDialog));
        // Still the one event from the first release: the later ones reached no owner through this
        // parent.
        EXPECT_EQ(parent.events.size(), 1u);
        return !::testing::Test::HasFailure();
    });
}

// The subscription's description in the release lines is cut to 150
// bytes (149 characters): a full-width address, DN and event package do not
// make the line longer.
TEST_F(ShmAuditTest, AHungSubscriptionIsDescribedInAtMost150Bytes)
{
    struct sCase
    {
        std::size_t addressLength;
        bool cut;
    };
    // With the fields stored whole, the fixed words take 38 characters, the DN 24 and the event
    // 20, and the port 4 of those 38. An address of 9 then makes 91 characters, which fit; one of
    // 128 makes 210, which must end after 149.
    const sCase cases[] = {{9, false}, {128, true}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.addressLength);
        withStore(11, [&c] {
            cSubscription* sub = auditSubscription(nullptr, -1);
            if (sub == nullptr)
                return false;
            const std::string address(c.addressLength, 'a');
            sub->setEpAddr(address.c_str());
            sub->setDn("123456789012345678901234");
            sub->setEventStr("presence.winfo.extra");
            char full[512];
            // Built from the stored fields and not from the strings passed in, so any shortening
            // by the setters is in the expected text as well. What remains to be tested is the cut
            // of the whole description.
            std::snprintf(full, sizeof full, "IP Addr =  %s Port = %d DN = %s event = %s", sub->m_epAddr,
                          static_cast<int>(sub->m_epPort), sub->m_dn, sub->m_eventStr);
            const std::string expected = std::string(full).substr(0, 149);
            // Makes sure that the row tests what it claims: the long one must really be over 149
            // characters and the short one under.
            EXPECT_EQ(std::strlen(full) > 149, c.cut);
            // The log may already hold lines. Its size before the release is the offset from which
            // the new text is read.
            const std::string before = logText();
            cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditSubscription, sub,
                                                           pSipDynShmData->getSubscriptionIndex(sub));
            const std::string log = logText().substr(before.size());
            const std::string head = "due to null dialog ";  // the line end becomes a blank
            const std::size_t at = log.find(head);
            EXPECT_NE(at, std::string::npos) << log;
            if (at == std::string::npos)
                return false;
            const std::size_t from = at + head.size();
            // From behind the head to the end of the line. The comparison is exact, so one
            // character more or less than 149 fails.
            EXPECT_EQ(log.substr(from, log.find('\n', from) - from), expected);
            return !::testing::Test::HasFailure();
        });
    }
}

// The QSIG, keyset and conference audits of a pass, and the release of what
// they find on the first process thread.
TEST_F(ShmAuditTest, OldQsigKeysetAndConferenceApplicationsAreReleased)
{
    // Two rounds, since the conference audit has its own switch. The other kinds must come out the
    // same in both; the old conference is posted and freed only in the second.
    for (const bool lconfAudit : {false, true})
    {
        withStore(11, [lconfAudit] {
            // Starts from the settings withStore made and changes the switch alone, so interval
            // and stable time keep the values that kLimit is built from.
            sSipAuditConfig cfg = cSipAuditShmInternal::config();
            cfg.lconfAudit = lconfAudit;
            cSipAuditShmInternal::configure(cfg);
            constexpr int64_t kLimit = 86400 + 2 * 7200;
            const int64_t now = g_sip_time;
            int rc = 0;
            // The fields are written after the construction and before the insertion into the
            // list. A dialog index of -1 means no active dialog, which counts as the own group.
            auto qsig = [&](const char* key, int64_t age, int32_t dialog, bool noAudit) {
                cSipQsigAppl* a = constructKeyed(cSipShmData::getSipQsigApplByKey(key, rc), key);
                if (a == nullptr)
                    return a;
                a->m_activeDialog.m_index = dialog;
                a->m_stateTime = now - age;
                a->m_noLongCallAudit = noAudit;
                cSipShmData::insertSipQsigApplList(a, rc, nullptr);
                return a;
            };
            cSipLineApp* line = constructKeyed(cSipShmData::getNewLineApp("4711", rc), "4711");
            if (line == nullptr)
                return false;
            cSipShmData::insertLineAppList(line, rc);
            auto keyset = [&](const char* key, int64_t age, bool onLine, bool noAudit) {
                cSipKeysetLineCall* c = constructKeyed(cSipShmData::getNewKeysetLine(rc), key);
                if (c == nullptr)
                    return c;
                // A call without a line gets -1. Such a call is kept by the audit however old it
                // is, as "k-noline" shows.
                c->m_lineApp = onLine ? pSipDynShmData->getLineAppIndex(line) : -1;
                c->m_stateTime = now - age;
                c->m_noLongCallAudit = noAudit;
                cSipShmData::insertKeysetLineCallList(c, rc);
                return c;
            };
            // Has 100 s left, so the pass doesn't post it as an expired subscription. It is there
            // to give one conference a member.
            cSubscription* member = auditSubscription(nullptr, 100);
            auto lconf = [&](const char* key, int64_t age, cSubscription* first) {
                cSipLConfApp* a = constructKeyed(cSipShmData::getNewLConfApp(key, rc), key);
                if (a == nullptr)
                    return a;
                // The first entry is what tells an empty conference from one with members. The
                // last entry names slot 7 in all three, so "c-old" would be taken for occupied if
                // the audit looked at that end of the list.
                a->m_subscription_list.m_first =
                    cDynShmPtr{first != nullptr ? pSipDynShmData->getSubscriptionIndex(first) : -1, DYN_SHM_SUBSCRIPTION};
                a->m_subscription_list.m_last = cDynShmPtr{7, DYN_SHM_SUBSCRIPTION};  // a free slot
                a->m_stateTime = now - age;
                cSipShmData::insertLConfAppList(a, rc);
                return a;
            };
            // Young itself, so it isn't posted; it only makes the QSIG application that refers to
            // it one of the other group.
            cSipDialogBase* foreign = auditDialog("q-foreign", DIALOG_TYPE_INVITE, false, 0);
            if (member == nullptr || foreign == nullptr)
                return false;
            const int32_t foreignIndex = pSipDynShmData->getDialogIndex(foreign);
            cSipQsigAppl* qOld = qsig("q-old", kLimit + 1, -1, false);
            // Exactly at the limit of 100800 s and not posted: the age has to exceed it, as 100801
            // does one line above.
            cSipQsigAppl* qYoung = qsig("q-young", kLimit, -1, false);
            cSipQsigAppl* qLong = qsig("q-long", 10 * kLimit, -1, true);
            cSipQsigAppl* qOther = qsig("q-other", kLimit + 1, foreignIndex, false);
            cSipKeysetLineCall* kOld = keyset("k-old", kLimit + 1, true, false);
            cSipKeysetLineCall* kNoLine = keyset("k-noline", kLimit + 1, false, false);
            cSipKeysetLineCall* kLong = keyset("k-long", kLimit + 1, true, true);
            cSipLConfApp* cOld = lconf("c-old", kLimit + 1, nullptr);
            cSipLConfApp* cMembers = lconf("c-members", kLimit + 1, member);
            cSipLConfApp* cYoung = lconf("c-young", kLimit - 1, nullptr);
            // The pointers are of different classes and are brought to one type to be checked in a
            // single loop. A pool that gave nothing ends the case before any of them is used.
            for (const void* p : {static_cast<const void*>(qOld), static_cast<const void*>(qYoung),
                                  static_cast<const void*>(qLong), static_cast<const void*>(qOther),
                                  static_cast<const void*>(kOld), static_cast<const void*>(kNoLine),
                                  static_cast<const void*>(kLong), static_cast<const void*>(cOld),
                                  static_cast<const void*>(cMembers), static_cast<const void*>(cYoung)})
                if (p == nullptr)
                    return false;
            // A hung keyset call is unlinked from its call before it is
            // posted; one the audit keeps stays linked.
            cSipContext* kCtx = cSipShmData::getNewContext("k-call", rc, false, 0);
            if (kCtx == nullptr)
                return false;
            // Both calls are linked to the same context, so the difference seen after the pass
            // comes from the audit's judgement of each call and not from the context.
            kOld->setCallContext(kCtx);
            kLong->setCallContext(kCtx);
            cSipAuditShmInternal audit;
            EXPECT_TRUE(audit.startAudit(false));
            EXPECT_EQ(kOld->getCallContext(), nullptr);
            EXPECT_EQ(kLong->getCallContext(), kCtx);
            const struct
            {
                const void* object;
                eAuditObj kind;
                bool posted;
            } want[] = {
                // A QSIG application is posted as the call application it is.
                {static_cast<cSipEventHandler*>(qOld), eAuditQsigAppl, true},
                {static_cast<cSipEventHandler*>(qYoung), eAuditQsigAppl, false},
                {static_cast<cSipEventHandler*>(qLong), eAuditQsigAppl, false},
                {static_cast<cSipEventHandler*>(qOther), eAuditQsigAppl, false},
                // Every application is named by its handler part.
                {static_cast<cSipEventHandler*>(kOld), eAuditKeyset, true},
                {static_cast<cSipEventHandler*>(kNoLine), eAuditKeyset, false},
                {static_cast<cSipEventHandler*>(kLong), eAuditKeyset, false},
                {static_cast<cSipEventHandler*>(cOld), eAuditLConfAppl, lconfAudit},
                {static_cast<cSipEventHandler*>(cMembers), eAuditLConfAppl, false},
                {static_cast<cSipEventHandler*>(cYoung), eAuditLConfAppl, false},
            };
            for (const auto& w : want)
            {
                const sPosted* p = postedFor(w.object);
                EXPECT_EQ(p != nullptr, w.posted) << w.kind << " " << w.object;
                if (p != nullptr)
                {
                    EXPECT_EQ(p->kind, w.kind);
                    // Applications go to the first process thread, number 0, whichever kind they
                    // are. Dialogs, subscriptions and endpoint records go to the thread stored
                    // with them.
                    EXPECT_EQ(p->thread, 0);
                }
            }
            // The first process thread frees what was posted; a second
            // request for the same object finds it gone.
            const std::vector<sPosted> posted = gPosted;
            for (const sPosted& p : posted)
                cSipAuditShmInternal::sipAuditReleaseSipObject(p.kind, p.object, p.index);
            // The same pointers and indices again, after their slots were freed. The release has
            // to notice this by itself; a second freeing would damage the pool.
            for (const sPosted& p : posted)
                cSipAuditShmInternal::sipAuditReleaseSipObject(p.kind, p.object, p.index);
            EXPECT_EQ(cSipShmData::findSipQsigApplByKey("q-old", rc), nullptr);
            EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("k-old", rc), nullptr);
            // With the switch off nothing was posted for the old conference, so it must still be
            // found.
            EXPECT_EQ(cSipShmData::findLConfAppByKey("c-old", rc) == nullptr, lconfAudit);
            EXPECT_NE(cSipShmData::findSipQsigApplByKey("q-young", rc), nullptr);
            EXPECT_NE(cSipShmData::findKeysetLineCallByKey("k-noline", rc), nullptr);
            EXPECT_NE(cSipShmData::findLConfAppByKey("c-members", rc), nullptr);
            return !::testing::Test::HasFailure();
        });
    }
}

// A kind that names no application is refused; an application kind is
// posted to the first process thread.
// A hung keyset line call is released through its line: the line no longer
// lists it and, with no call left, shows no device in use; a call its line
// does not list is freed all the same.
TEST_F(ShmAuditTest, AHungKeysetCallLeavesItsLine)
{
    withStore(11, [] {
        int rc = 0;
        cSipLineApp* line = constructKeyed(cSipShmData::getNewLineApp("4712", rc), "4712");
        if (line == nullptr)
            return false;
        cSipShmData::insertLineAppList(line, rc);
        auto keyset = [&](const char* key) {
            cSipKeysetLineCall* c = constructKeyed(cSipShmData::getNewKeysetLine(rc), key);
            if (c == nullptr)
                return c;
            c->m_lineApp = pSipDynShmData->getLineAppIndex(line);
            cSipShmData::insertKeysetLineCallList(c, rc);
            return c;
        };
        // Both calls name the line, but only the first is entered in the line's own list by
        // addCall below. This gives the two cases: a call the line knows and one it doesn't.
        cSipKeysetLineCall* listed = keyset("k-listed");
        cSipKeysetLineCall* unlisted = keyset("k-unlisted");
        if (listed == nullptr || unlisted == nullptr || !line->addCall("k-listed", "192.0.2.9", 5060))
            return false;
        // Marks the device of the listed call as the one using the line, with the same address and
        // port as in addCall. The release of the last call has to clear this mark.
        std::strcpy(line->m_in_use_ip_address, "192.0.2.9");
        line->m_in_use_ip_port = 5060;
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditKeyset, static_cast<cSipEventHandler*>(listed), -1);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("k-listed", rc), nullptr);
        // A negative result means not found. Together with the count of 0 it shows that the entry
        // was removed and not just marked.
        EXPECT_LT(line->findLineCall("k-listed"), 0);
        EXPECT_EQ(line->m_callCount, 0);
        EXPECT_STREQ(line->m_in_use_ip_address, "");
        // By now the line has no calls left, so this release finds nothing to take out there and
        // must still free the call.
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditKeyset, static_cast<cSipEventHandler*>(unlisted), -1);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("k-unlisted", rc), nullptr);
        // The line lock is given back: the next holder takes it.
        EXPECT_FALSE(cSipShmData::lockLineApp());
        cSipShmData::unlockLineApp();
        return !::testing::Test::HasFailure();
    });
}

// A release request takes its object back by a checked cast: a call
// application named under another application kind, or no object at all,
// is left alone; under its own kind it is released.
TEST_F(ShmAuditTest, AReleaseRequestOfAnotherClassIsIgnored)
{
    withStore(11, [] {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("appl-wrong-kind", rc, false, 0);
        cSipCallAppl* appl = ctx != nullptr ? getNewSipCallAppl("appl-wrong-kind", ctx) : nullptr;
        if (appl == nullptr)
            return false;
        // Requests carry an application as its handler part, so the test does the same. The
        // release has to get from there to the class that the kind names.
        auto* handler = static_cast<cSipEventHandler*>(appl);
        // Five kinds that don't fit a plain call application. For each, the wrong object and then
        // no object is given, and the application must still be found under its key.
        for (const eAuditObj kind : {eAuditKeyset, eAuditNNIAppl, eAuditQsigAppl, eAuditLConfAppl, eAuditDialog})
        {
            cSipAuditShmInternal::sipAuditReleaseSipObject(kind, handler, -1);
            cSipAuditShmInternal::sipAuditReleaseSipObject(kind, nullptr, -1);
            EXPECT_NE(cSipShmData::findSipCallApplByKey("appl-wrong-kind", rc), nullptr) << kind;
        }
        // The same pointer under its true kind, which shows that the refusals above were due to
        // the kind and not to the pointer.
        cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditCallAppl, handler, -1);
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("appl-wrong-kind", rc), nullptr);
        return !::testing::Test::HasFailure();
    });
}

// Dialogs and endpoint records are kinds of the audit too, but not applications, and must not get
// through this entry. An accepted report goes to thread 0 with the index it was given.
TEST_F(ShmAuditTest, HungApplicationReportsTakeApplicationKindsOnly)
{
    withStore(11, [] {
        int marker = 0;
        // The address of a plain int, not a handler at all. The test depends on the function
        // passing the pointer on without looking into it.
        auto* handler = reinterpret_cast<cSipEventHandler*>(&marker);
        cSipShmData::freeHungApplication(eAuditDialog, handler, 3, "call", "text");
        cSipShmData::freeHungApplication(eAuditEpInfo, handler, 3, "call", nullptr);
        EXPECT_TRUE(gPosted.empty());
        // A report without call ID and text is accepted; both are only for the report's wording.
        cSipShmData::freeHungApplication(eAuditNNIAppl, handler, 4, nullptr, nullptr);
        EXPECT_EQ(gPosted.size(), 1u);
        if (!gPosted.empty())
        {
            EXPECT_EQ(gPosted[0].kind, eAuditNNIAppl);
            EXPECT_EQ(gPosted[0].thread, 0);
            EXPECT_EQ(gPosted[0].index, 4);
        }
        return !::testing::Test::HasFailure();
    });
}

// While a pass runs, the store tells the calls so: a state set again is
// then no change at all (a call completed again keeps its start time), and
// once the pass is over a repeated state goes on as a change.
TEST_F(ShmAuditTest, ARepeatedCallStateDuringAPassChangesNothing)
{
    withStore(11, [] {
        // Static, so that the hook below can reach them without capturing. They carry what was
        // seen inside the pass out to the checks after it.
        static cSipContext* steady = nullptr;
        static bool runningInside = false;
        static int32_t startInside = 0;
        static uint32_t stateTimeInside = 0;
        sSipAuditHooks hooks;
        hooks.sleep = [](int) {};
        hooks.postRelease = [](int64_t, eAuditObj, void*, int32_t) {
            // Acts on the first posting alone: the hung context has UA type 0 and is posted twice,
            // and runningInside is set by then.
            if (steady != nullptr && !runningInside)
            {
                runningInside = sipCallStore().auditRunning();
                // Moves the clock on by 60 s, so that a call taken for a new state would be
                // visible: the start time would become 1000060 where it should stay 999970. The
                // time is put back afterwards, as the pass is still working with it.
                g_sip_time += 60;
                steady->setCallState(eCompleted, true);
                startInside = steady->m_callStartTime;
                stateTimeInside = steady->getStateTime();
                g_sip_time -= 60;
            }
            return 0;
        };
        cSipAuditShmInternal::setHooks(hooks);
        // Needed only to make the pass post something, as the hook is the way to run code in the
        // middle of it. The steady call is 30 s old and causes no posting.
        contextAged("hung", 0x0100, 400);
        steady = contextAged("steady", eCompleted, 30);
        if (steady == nullptr)
            return false;
        steady->m_callStartTime = static_cast<int32_t>(g_sip_time - 30);
        const uint32_t stateTime = steady->getStateTime();
        EXPECT_FALSE(sipCallStore().auditRunning());
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        EXPECT_TRUE(runningInside);
        EXPECT_EQ(startInside, static_cast<int32_t>(g_sip_time - 30));
        EXPECT_EQ(stateTimeInside, stateTime);
        EXPECT_FALSE(sipCallStore().auditRunning());
        steady->setCallState(eCompleted, true);
        // The same call as inside the pass, now with effect: the start time moves from 999970 to
        // 1000000. This shows that the running pass was what held it back.
        EXPECT_EQ(steady->m_callStartTime, static_cast<int32_t>(g_sip_time));
        steady = nullptr;
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmAuditTest, OnePassAtATimeAndItsTriggers)
{
    withStore(21, [] {
        // While a pass runs (seen from inside it), another is refused and asks
        // for a longer timer period; one interval later it takes over.
        static bool refused = false;
        static bool delayed = false;
        static bool tookOver = false;
        static bool inside = false;
        sSipAuditHooks hooks;
        hooks.sleep = [](int) {};
        hooks.postRelease = [](int64_t, eAuditObj, void*, int32_t) {
            // The second pass started below finds the same hung context and enters this hook
            // again. The flag is set before anything else, or the passes would nest without end.
            if (!inside)
            {
                inside = true;
                cSipAuditShmInternal second;
                refused = !second.startAudit(false);
                // The refused pass leaves a mark that asks for a longer timer period. Reading it
                // also clears it, which is why the same call gives false after the pass.
                delayed = cSipAuditShmInternal::takeDelayTimer();
                // 7200 s is the configured interval of 7200000 ms. After that time the running
                // pass is no longer waited for, and a new one may start in its place. The clock
                // then goes back for the outer pass.
                g_sip_time += 7200;
                tookOver = second.startAudit(false);
                g_sip_time -= 7200;
            }
            return 0;
        };
        hooks.queuePass = [](bool) {
            ++gPassesQueued;
            return true;
        };
        cSipAuditShmInternal::setHooks(hooks);
        contextAged("hung", 0x0100, 400);
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        EXPECT_TRUE(refused);
        EXPECT_TRUE(delayed);
        EXPECT_TRUE(tookOver);
        EXPECT_FALSE(cSipAuditShmInternal::takeDelayTimer());
        cSipAuditShmInternal::sState st{};
        EXPECT_TRUE(cSipAuditShmInternal::readState(st));
        // The outer pass was overtaken, and yet no pass is named as running at the end and a
        // finish time is set. Otherwise the next pass would be refused for nothing.
        EXPECT_EQ(st.state, 0);
        EXPECT_NE(st.lastFinish, 0);

        // A pool ran dry: one request, then none within the interval.
        cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
        cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
        EXPECT_EQ(gPassesQueued, 1);
        g_sip_time += 300;
        cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
        EXPECT_EQ(gPassesQueued, 2);

        // At start, an active instance asks for a pass overdue by less than
        // half an hour; the standby does not.
        const int before = gPassesQueued;
        cSipAuditShmInternal::initiate_Immediate_ShmAudit_If_Needed();
        EXPECT_EQ(gPassesQueued, before);  // the last pass just ended
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmAuditTest, InitialisingTheStoreEndsThePassItsStateNames)
{
    withStore(21, [] {
        // The store is initialised while the state still names a pass (as a
        // sibling's pass that ended with its process): no pass runs on the
        // emptied tables, so a dry pool may ask for one at once.
        static int32_t stateAfterInit = -1;
        static int queuedAfterInit = -1;
        sSipAuditHooks hooks;
        hooks.sleep = [](int) {};
        hooks.queuePass = [](bool) {
            ++gPassesQueued;
            return true;
        };
        hooks.postRelease = [](int64_t, eAuditObj, void*, int32_t) {
            if (stateAfterInit == -1)
            {
                // Called from inside a running pass, the one moment at which the state surely
                // names one. Afterwards the state must read 0, although the outer pass has yet to
                // return.
                cSipShmData::init();
                cSipAuditShmInternal::sState st{};
                if (cSipAuditShmInternal::readState(st))
                    stateAfterInit = st.state;
                const int before = gPassesQueued;
                // With a pass still named as running, this request would have no effect; the
                // difference of 1 shows that the state was really cleared.
                cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
                queuedAfterInit = gPassesQueued - before;
            }
            return 0;
        };
        cSipAuditShmInternal::setHooks(hooks);
        contextAged("hung", 0x0100, 400);
        cSipAuditShmInternal audit;
        // The outer pass goes on over tables that were emptied under it, and must still come to a
        // regular end.
        EXPECT_TRUE(audit.startAudit(false));
        EXPECT_EQ(stateAfterInit, 0);
        EXPECT_EQ(queuedAfterInit, 1);
        return !::testing::Test::HasFailure();
    });
}

// Uses the clock and the settings alone, so it needs no store and sets both itself.
TEST_F(ShmAuditTest, StaleObjectsAreWithheldFromTheBulkSync)
{
    g_sip_time = 100000;
    sSipAuditConfig cfg;
    cfg.bulkSyncTime = 43200;
    cSipAuditShmInternal::configure(cfg);
    // A time of 0 or below is no usable stamp, and such an object is let through and not taken for
    // very old.
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(0));
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(-5));
    // The limit itself is still allowed: 100000 - 43200 = 56800 is exactly 43200 s old. One second
    // older, 56799, is withheld.
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(100000 - 43200));
    EXPECT_FALSE(cSipAuditShmInternal::sipAuditAllowBulkSync(100000 - 43201));
    // A limit of 0 switches the rule off, so even a stamp of 1, with an age of 99999 s, is let
    // through.
    cfg.bulkSyncTime = 0;
    cSipAuditShmInternal::configure(cfg);
    EXPECT_TRUE(cSipAuditShmInternal::sipAuditAllowBulkSync(1));
}

namespace
{
// The call-trace lines written while an observer is installed: facility and
// text.
std::vector<std::pair<int, std::string>> gTraceLines;
// Stores the text as a string of its own, so a kept line doesn't depend on the writer's buffer.
void keepTraceLine(int facility, const char* text)
{
    gTraceLines.emplace_back(facility, text);
}
} // namespace

// The lines that report a pass's results (its start, each object it
// released, its end) and the release of what it found are filed under the
// result facility; the pass's other lines under the process's own.
TEST_F(ShmAuditTest, ThePassReportsItsResultsUnderTheResultFacility)
{
    withStore(11, [] {
        constexpr int32_t kLimit = 86400 + 2 * 7200;
        int rc = 0;
        cSipContext* applCtx = cSipShmData::getNewContext("appl-for-the-report", rc, false, 0);
        cSipCallAppl* appl = applCtx != nullptr ? getNewSipCallAppl("appl-for-the-report", applCtx) : nullptr;
        // One second over the limit, so that the pass writes its line for a released dialog. The
        // two subscription dialogs below are new and serve only to carry subscriptions.
        cSipDialogBase* dialog = auditDialog("dlg-for-the-report", DIALOG_TYPE_INVITE, true, kLimit + 1);
        sRecordingParent parent;
        cSipDialogBase* subDialog = auditDialog("sub-for-the-report", DIALOG_TYPE_NET_SUBSCRIBE, true, 0);
        cSipDialogBase* orphanDialog = auditDialog("orphan-for-the-report", DIALOG_TYPE_NET_SUBSCRIBE, true, 0);
        if (contextAged("hung-for-the-report", 0x0100, 301) == nullptr || appl == nullptr || dialog == nullptr ||
            subDialog == nullptr || orphanDialog == nullptr)
            return false;
        appl->m_stateTime = static_cast<int64_t>(g_sip_time) - (kLimit + 1);
        subDialog->m_parent.Set(&parent);
        orphanDialog->m_parent.Set(SIP_OBJ_LINE_APP, 3);  // no such line appearance
        cSubscription* expired = auditSubscription(subDialog, -1);
        cSubscription* orphan = auditSubscription(orphanDialog, -1);
        cSubscription* noDialog = auditSubscription(nullptr, -1);
        if (expired == nullptr || orphan == nullptr || noDialog == nullptr)
            return false;
        // Emptied after the objects are made, and the observer is in place before the mask is
        // opened: the list then begins with the pass's first line. At the end the mask is closed
        // first, and the observer removed after it.
        gTraceLines.clear();
        OpRttSetCallTraceObserver(keepTraceLine);
        // Both levels are needed, as the lines to be checked include plain progress as well as
        // reports of released objects.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        // What the pass found is released on the process threads.
        for (cSubscription* s : {expired, orphan, noDialog})
            cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditSubscription, s,
                                                           pSipDynShmData->getSubscriptionIndex(s));
        // Still under the open mask, so the lines this release writes are kept with those of the
        // pass.
        cSipShmData::sipReleaseCallsForZooKeeper();
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetCallTraceObserver(nullptr);
        // Pieces of text to look for and the facility each must be filed under. The leading "] "
        // ties a piece to the start of the message, right behind the prefix of the line.
        const struct
        {
            const char* text;
            int facility;
        } rows[] = {
            {"] start audit for uagate11", SIP_TRACE_FACILITY_SIP},
            {"] SIP shared memory audit started - audit interval=", SIP_TRACE_FACILITY_RESULT},
            {"] SIP shared memory audit: released context ", SIP_TRACE_FACILITY_RESULT},
            {"] SIP shared memory audit: released application cSipCallAppl ", SIP_TRACE_FACILITY_RESULT},
            {"] SIP shared memory audit: released dialog ", SIP_TRACE_FACILITY_RESULT},
            {"] COMPLETED ALL AUDITS", SIP_TRACE_FACILITY_SIP},
            {"] SIP shared memory audit released stale objects: context=", SIP_TRACE_FACILITY_RESULT},
            {"] SIP shared memory audit ended: success", SIP_TRACE_FACILITY_RESULT},
            {"] SIP shared memory audit: released subscription ", SIP_TRACE_FACILITY_RESULT},
            {"due to null parent in dialog", SIP_TRACE_FACILITY_RESULT},
            {"due to null dialog", SIP_TRACE_FACILITY_RESULT},
            {"] Sub dialog is NULL. Don't remove from audit", SIP_TRACE_FACILITY_SIP},
            {"] SIP released ", SIP_TRACE_FACILITY_RESULT},
            {"] sipZookeeperThread: Released ", SIP_TRACE_FACILITY_SIP},
        };
        for (const auto& r : rows)
        {
            // Stays -1 if no line contains the text, which matches neither facility and so fails
            // the row. With several matching lines the last one decides.
            int facility = -1;
            for (const auto& [f, text] : gTraceLines)
                if (text.find(r.text) != std::string::npos)
                    facility = f;
            EXPECT_EQ(facility, r.facility) << r.text;
        }
        return !::testing::Test::HasFailure();
    });
}

// A hung application's report ends with the time of its last event as
// ctime writes it, line end included: alone for a call application, after
// "DN: <line's DN> " for a keyset call.
TEST_F(ShmAuditTest, AHungApplicationsReportEndsWithItsLastEventTimeAsCtimeWritesIt)
{
    withStore(11, [] {
        constexpr int64_t kLimit = 86400 + 2 * 7200;
        // 1000000 - 100801 = 899199, used for both objects so that one written time serves for
        // both reports.
        const int64_t stateTime = static_cast<int64_t>(g_sip_time) - (kLimit + 1);
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("appl-ctime", rc, false, 0);
        cSipCallAppl* appl = ctx != nullptr ? getNewSipCallAppl("appl-ctime", ctx) : nullptr;
        cSipLineApp* line = constructKeyed(cSipShmData::getNewLineApp("4711", rc), "4711");
        if (appl == nullptr || line == nullptr)
            return false;
        cSipShmData::insertLineAppList(line, rc);
        cSipKeysetLineCall* call = constructKeyed(cSipShmData::getNewKeysetLine(rc), "k-ctime");
        if (call == nullptr)
            return false;
        // Without a line the keyset call would not be reported at all, and the line's DN is part
        // of the expected text.
        call->m_lineApp = pSipDynShmData->getLineAppIndex(line);
        cSipShmData::insertKeysetLineCallList(call, rc);
        appl->m_stateTime = stateTime;
        call->m_stateTime = stateTime;
        const time_t t = static_cast<time_t>(stateTime);
        // ctime_r writes 26 bytes: 24 characters, the line end and the terminator. The line end is
        // kept on purpose, since the report must include it.
        char written[32] = {};
        if (ctime_r(&t, written) == nullptr)
            return false;
        gTraceLines.clear();
        OpRttSetCallTraceObserver(keepTraceLine);
        // Error level alone is enough to see these reports; the lines of the info level are left
        // out.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        int count = 0;
        // The two audits are called directly, not as a pass. Both add to the same counter, so one
        // hung object in each makes 2.
        cSipShmData::shmCallApplAudit(static_cast<uint32_t>(g_sip_time), count);
        cSipShmData::shmKeysetApplAudit(static_cast<uint32_t>(g_sip_time), count);
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetCallTraceObserver(nullptr);
        EXPECT_EQ(count, 2);
        const struct
        {
            const char* name;
            const char* callId;
            std::string text;
        } rows[] = {
            {"cSipCallAppl", "appl-ctime", written},
            {"cSipKeysetLineCall", "k-ctime", std::string("DN: 4711 ") + written},
        };
        for (const auto& r : rows)
        {
            const std::string head = std::string("SIP shared memory audit: released application ") + r.name + " ";
            bool seen = false;
            for (const auto& [facility, text] : gTraceLines)
            {
                const std::size_t at = text.find(head);
                if (at == std::string::npos)
                    continue;
                seen = true;
                // Looked for from the head onwards, so that both pieces belong to one report. The
                // process number is the key of this instance, and the last line holds the time,
                // with the DN before it for a keyset call.
                const std::string tail = std::string(", call ID ") + r.callId + ", process 11\n" + r.text;
                EXPECT_NE(text.find(tail, at), std::string::npos) << text;
                // The search above would also accept text after the time; this makes sure that the
                // report stops there.
                EXPECT_EQ(text.substr(text.size() - r.text.size()), r.text) << text;
            }
            // The checks in the loop run for matching lines only, so without this one a report
            // that was not written would pass unnoticed.
            EXPECT_TRUE(seen) << r.name;
        }
        return !::testing::Test::HasFailure();
    });
}

// A stable time of 0 switches the audit off on every instance: the
// standby's two extra intervals do not turn it back on.
TEST_F(ShmAuditTest, AStableTimeOfZeroEndsEveryPassAtOnce)
{
    for (const int key : {11, 12})
    {
        SCOPED_TRACE(key);
        withStore(key, [] {
            sSipAuditConfig cfg;
            cfg.stableContextTime = 0;
            cSipAuditShmInternal::configure(cfg);
            // Far over the 300 s for a call in set-up, and the stable one is old as well: with the
            // audit switched on, the first would be posted on either instance.
            contextAged("hung", 0x0100, 100000);
            contextAged("stable", 0x1000, 100000);
            cSipAuditShmInternal audit;
            // A pass that has nothing to do still counts as successful. It leaves the state at 0
            // and sets its finish time like a full one, so later passes aren't held up.
            EXPECT_TRUE(audit.startAudit(true));
            EXPECT_TRUE(gPosted.empty()) << gPosted.size();
            cSipAuditShmInternal::sState st{};
            EXPECT_TRUE(cSipAuditShmInternal::readState(st));
            EXPECT_EQ(st.state, 0);
            EXPECT_NE(st.lastFinish, 0);
            return !::testing::Test::HasFailure();
        });
    }
}

namespace
{
// The armed audit timer's period and the type in its user data; -1 when
// no timer runs under that id.
int armedPeriod(uint64_t id)
{
    // The id is kept as a 64-bit number and the timer library has its own type for it; the bytes
    // are copied over unchanged. An id of 0 means that no timer was armed, and the library isn't
    // asked then.
    VytTmTimerId tid{};
    std::memcpy(&tid, &id, sizeof tid);
    VytTmTimerInfo_t* info = nullptr;
    if (id == 0 || VytTmCheckTimer(&tid, &info) != VytSuccess || info == nullptr)
        return -1;
    int32_t word = 0;
    std::memcpy(&word, info->m_userData, sizeof word);
    // The first 32 bits of the user data hold the type in their upper half. A timer of another
    // type gives -2, which no test expects, so it can't be confused with a missing one.
    const int period = word == (cSipAuditShmInternal::AUDIT_TIMER_TYPE << 16) ? info->m_durationMs : -2;
    // The library hands out the timer's data in memory that the caller has to free. Period and
    // type are read before that.
    std::free(info);
    return period;
}

// Builds the message of an expired timer by hand, with nothing but the id filled in. The tests can
// so play an expiry at once, where the real timer would take hours.
VytTmNotifyMsg expiryOf(uint64_t id)
{
    VytTmNotifyMsg msg{};
    std::memcpy(&msg.m_timerId, &id, sizeof id);
    return msg;
}
} // namespace

TEST_F(ShmAuditTest, AuditTimerPeriodsByInstance)
{
    struct sCase
    {
        int key;
        int ms;
        bool stretch;
        int period;  // -1: no timer
    };
    // Stretching adds half an interval on a standby instance: 7200000 + 3600000 = 10800000 ms for
    // 12 and 22. The active ones keep the plain period even when stretching is asked for. Instance
    // 33 and an interval of 0 get no timer.
    const sCase cases[] = {
        {11, 7200000, true, 7200000}, {21, 7200000, true, 7200000}, {12, 7200000, true, 10800000},
        {22, 7200000, true, 10800000}, {12, 7200000, false, 7200000}, {33, 7200000, true, -1},
        {11, 0, true, -1},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(inChild([&] {
                      gUagateKey = c.key;
                      // False means no error. It is also the answer where no timer is wanted, so
                      // the period has to be checked separately.
                      EXPECT_FALSE(cSipAuditShmInternal::startTimer(cSipAuditShmInternal::AUDIT_TIMER_TYPE, c.ms,
                                                                    c.stretch));
                      EXPECT_EQ(armedPeriod(cSipAuditShmInternal::auditTimerId()), c.period);
                      return !::testing::Test::HasFailure();
                  }),
                  0)
            << c.key << "/" << c.ms << "/" << c.stretch;
}

// At process start the periodic timer of a standby instance falls half an
// interval after the active one's; without an interval none is armed.
TEST_F(ShmAuditTest, AuditTimerArmedAtProcessStartByInstance)
{
    struct sCase
    {
        int key;
        int ms;
        int period;  // -1: no timer
    };
    const sCase cases[] = {{11, 7200000, 7200000}, {12, 7200000, 10800000}, {22, 7200000, 10800000}, {11, 0, -1}};
    for (const sCase& c : cases)
        withStore(c.key, [&c] {
            sSipAuditConfig cfg;
            cfg.intervalMs = c.ms;
            cfg.stableContextTime = 86400;
            // Replaces the settings made by withStore; the start reads the interval from here and
            // isn't given one.
            cSipAuditShmInternal::configure(cfg);
            cSipAuditShmInternal::startAtProcessStart();
            EXPECT_EQ(armedPeriod(cSipAuditShmInternal::auditTimerId()), c.period) << c.key << "/" << c.ms;
            return !::testing::Test::HasFailure();
        });
}

TEST_F(ShmAuditTest, AuditTimerExpiryQueuesAPassAndRearms)
{
    withStore(12, [] {
        // A missing message is answered with 1 and has no other effect: the pass count is still 1
        // after the first real expiry below.
        EXPECT_EQ(cSipAuditShmInternal::processVYTTimerEvent(nullptr), 1);
        if (cSipAuditShmInternal::startTimer(cSipAuditShmInternal::AUDIT_TIMER_TYPE, 7200000, true))
            return false;
        const uint64_t first = cSipAuditShmInternal::auditTimerId();
        EXPECT_EQ(armedPeriod(first), 10800000);

        // Expiry of the armed timer: a timer-driven pass, then the plain period.
        VytTmNotifyMsg msg = expiryOf(first);
        EXPECT_EQ(cSipAuditShmInternal::processVYTTimerEvent(&msg), 0);
        EXPECT_EQ(gPassesQueued, 1);
        const uint64_t second = cSipAuditShmInternal::auditTimerId();
        EXPECT_NE(second, first);
        // The longer first period has already moved the standby's passes away from the active
        // one's. From then on the plain period keeps them apart, and stretching again would let
        // them drift.
        EXPECT_EQ(armedPeriod(second), 7200000);

        // A strange id cancels the kept timer; the pass and the re-arm follow.
        msg = expiryOf(0x7777000000020100ull);
        EXPECT_EQ(cSipAuditShmInternal::processVYTTimerEvent(&msg), 0);
        // The timer that was running is gone, so the new one below is the only audit timer and
        // passes don't get queued twice as often.
        EXPECT_EQ(armedPeriod(second), -1);
        EXPECT_EQ(gPassesQueued, 2);
        EXPECT_EQ(armedPeriod(cSipAuditShmInternal::auditTimerId()), 7200000);

        // A pass refused while another runs stretches the next period once.
        static int stretched = 0;
        static int plain = 0;
        sSipAuditHooks hooks;
        hooks.sleep = [](int) {};
        hooks.queuePass = [](bool) { return true; };
        // Runs while the outer pass is at work, so the second pass is refused and leaves its mark.
        // The first expiry uses the mark up and arms 10800000 ms; the second finds none and goes
        // back to 7200000. The hung context is posted twice, but each run begins with a refusal of
        // its own and ends with the same two values.
        hooks.postRelease = [](int64_t, eAuditObj, void*, int32_t) {
            cSipAuditShmInternal second;
            EXPECT_FALSE(second.startAudit(false));
            VytTmNotifyMsg m = expiryOf(cSipAuditShmInternal::auditTimerId());
            cSipAuditShmInternal::processVYTTimerEvent(&m);
            stretched = armedPeriod(cSipAuditShmInternal::auditTimerId());
            m = expiryOf(cSipAuditShmInternal::auditTimerId());
            cSipAuditShmInternal::processVYTTimerEvent(&m);
            plain = armedPeriod(cSipAuditShmInternal::auditTimerId());
            return 0;
        };
        cSipAuditShmInternal::setHooks(hooks);
        contextAged("hung", 0x0100, 400);
        cSipAuditShmInternal audit;
        EXPECT_TRUE(audit.startAudit(false));
        EXPECT_EQ(stretched, 10800000);
        EXPECT_EQ(plain, 7200000);
        return !::testing::Test::HasFailure();
    });
}
