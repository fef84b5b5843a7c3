// The process threads' handling of what is not a SIP or call-engine message:
// platform timers of calls, session-timer expiries through the process
// queue (dropped while the node stops the process), the session timers
// after a change of role, transport errors and connection results routed
// by the main thread to the thread of their call, the dump tool's release
// of one call, and the thread's lines about a message written under the
// trace of its call.
#include "TtudEngine.h"
#include "TtudMessages.h"
#include "TtudTestUtil.h"
#include "UceBaseMsg.h"
#include "UceMultiWayCallInfo.h"
#include "sipDialogBase.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipResMon.h"
#include "sipEncodeDecode.h"
#include "sipInit.h"
#include "sipResolver.h"
#include "sipCallAppl.h"
#include "sipCallSetupMethods.h"
#include "OpLog.h"
#include "RmMsg.h"
#include "RmRequests.h"
#include "SsnpMsgs.h"
#include "sipE911MgrAppl.h"
#include "sipFeatureNotificationApp.h"
#include "sipDynShmData.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessageDelete.h"
#include "sipSessionTimer.h"
#include "sipShmAudit.h"
#include "sipStateTestFixture.h"
#include "sipThreadTimer.h"
#include "sipTestRecord.h"
#include "sipThreads.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "VytTestDirs.h"
#include "OpRtt.h"
#include "sipTrace.h"

#include <sys/inotify.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace
{
class cTimerAppl : public cRecordingAppl
{
public:
    bool applicationSupportSessionTimerFeature() const override { return true; }
};

class UagateProcessTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }

    void SetUp() override
    {
        sipControl.m_sessionTimer = true;
        m_timers = std::make_unique<cQuvTimer>(1000, false, false);
        gSessionTimers = m_timers.get();
        for (cQuvThrQueue& q : m_queues)
            q.initMsgQueues(64);
        gProcessQueue = m_queues;
        gMaxProcessQueues = 2;
        g_ShutdownReceivedForCallContinuity = false;
    }
    void TearDown() override
    {
        for (cSipSessionTimer* st : m_sessions)
            st->sipPerformSessionTimerCleanup();
        gSessionTimers = nullptr;
        for (int q = 0; q < 2; ++q)
            while (quv_msg_block_t* b = taken(q))
                sipFreeMsgBlockAndStruct(b);
        gProcessQueue = nullptr;
        gMaxProcessQueues = 0;
        g_ShutdownReceivedForCallContinuity = false;
        cSipStateTest::TearDown();
    }

    quv_msg_block_t* taken(int queue)
    {
        return m_queues[queue].getQueueLength() > 0 ? m_queues[queue].RecvMsg() : nullptr;
    }

    cSipContext* call(const std::string& callId, int32_t state, cSipBaseCallpAppl* appl)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setSipAppl(appl);
        ctx->setCallState(state, false);
        return ctx;
    }
    // A session of the call that this side refreshes every `interval` s.
    cSipSessionTimer* session(cSipContext* ctx, int interval)
    {
        cSipSessionTimer* st = cSipSessionTimer::getNewSessionTimer(ctx, nullptr);
        if (st == nullptr)
            return nullptr;
        m_sessions.push_back(st);
        st->m_sessionMinExpires = interval;
        st->m_sessionRefresher = eSESSION_REFRESHER_UAC;
        st->m_uaType = eSESSION_UA_UAS;
        return st;
    }

    // A platform timer notification of the call.
    static VytTmNotifyMsg note(int32_t timer, int32_t contextIndex)
    {
        VytTmNotifyMsg n{};
        const int32_t word = timer << 16;
        std::memcpy(n.m_userData, &word, sizeof word);
        std::memcpy(n.m_userData + 4, &contextIndex, sizeof contextIndex);
        return n;
    }
    // Runs one queue message of the id on process thread 0 as the thread
    // would: the record goes with it.
    static void dispatch(uint32_t id, const void* body, std::size_t length, cSipContext* ctx = nullptr)
    {
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        rec->pSipCtx = ctx;
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }

    cTimerAppl m_timerAppl;
    std::unique_ptr<cQuvTimer> m_timers;
    cQuvThrQueue m_queues[2];
    std::vector<cSipSessionTimer*> m_sessions;
};
} // namespace

TEST_F(UagateProcessTest, CallTimerExpiriesReachTheApplicationOrTheStateMachine)
{
    // A call waiting for the engine's SETUPACK: its own timer, delivered by
    // the platform, releases it through the state machine.
    cSipContext* waiting = proceedingCall("setupack@p");
    ASSERT_NE(waiting, nullptr);
    VytTmNotifyMsg expired{};
    ASSERT_TRUE(expire(sipControl.m_uceGenericTimerMs, expired));
    dispatch(SIPQ_VYT_TIMER_MSG, &expired, sizeof expired);
    EXPECT_EQ(waiting->getCallState(), eTerminated);
    EXPECT_EQ(engineMessagesSoFar(), (std::vector<int32_t>{UCE_MSGTYPE_RELEASE, UCE_MSGTYPE_RELEASEACK}));
    m_appl.m_out.clear();

    struct sCase
    {
        const char* name;
        int32_t timer;
        bool toApplication;
    };
    const sCase cases[] = {
        {"update-handler", SIP_TIMER_UPH, true},
        {"qsig-t308", SIP_TIMER_QSIG_T308, true},
        {"qsig-sdp-wait", SIP_TIMER_QSIG_SDP_WAIT, true},
        {"info-transaction", SIP_TIMER_INFO_TXN_APPL, false},
    };
    cSipContext* ctx = call("stable@p", eCompleted, &m_appl);
    ASSERT_NE(ctx, nullptr);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VytTmNotifyMsg n = note(c.timer, ctx->getIndex());
        dispatch(SIPQ_VYT_TIMER_MSG, &n, sizeof n);
        if (c.toApplication)
        {
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].event, cSipEvent::eTimerExpired);
        }
        else
            EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        m_appl.m_out.clear();
    }

    // An expiry of a call that is gone, or cut short, is dropped.
    const VytTmNotifyMsg gone = note(SIP_TIMER_UPH, 31);
    dispatch(SIPQ_VYT_TIMER_MSG, &gone, sizeof gone);
    const VytTmNotifyMsg shortNote = note(SIP_TIMER_UPH, ctx->getIndex());
    dispatch(SIPQ_VYT_TIMER_MSG, &shortNote, 8);
    EXPECT_TRUE(m_appl.m_out.empty());
}

TEST_F(UagateProcessTest, SessionExpiryRunsOnTheCallsThreadUnlessTheNodeStopsTheProcess)
{
    for (bool stopping : {false, true})
    {
        SCOPED_TRACE(stopping);
        const std::string id = std::string("session") + (stopping ? "1" : "0") + "@p";
        cSipContext* ctx = call(id, eCompleted, &m_timerAppl);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(1);
        cSipSessionTimer* st = session(ctx, 30);
        ASSERT_NE(st, nullptr);
        st->sipConstructAndStartSessionTimer(0);
        ASSERT_NE(st->m_timerId, 0u);
        // The expiry is queued to the call's own thread, nowhere else.
        for (int tick = 0; tick < 100 && m_queues[1].getQueueLength() == 0; ++tick)
            m_timers->serveSlot();
        EXPECT_EQ(m_queues[0].getQueueLength(), 0);
        quv_msg_block_t* block = taken(1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->m_msgType, SIP_SESSION_TIMEOUT_MSG);
        g_ShutdownReceivedForCallContinuity = stopping;
        sipProcessOneMessage(1, block);
        if (stopping)
        {
            EXPECT_TRUE(engineMessagesSoFar().empty());
            EXPECT_EQ(ctx->getCallState(), eCompleted);
        }
        else
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        drain();
    }
}

TEST_F(UagateProcessTest, SessionTimersFollowTheBackupStatus)
{
    sipCmnControl.setLogicalName("uagate11");
    cSipContext* ownCtx = call("own@p", eCompleted, &m_timerAppl);
    cSipContext* takenCtx = call("taken@p", eCompleted, &m_timerAppl);
    ASSERT_NE(ownCtx, nullptr);
    ASSERT_NE(takenCtx, nullptr);
    cSipSessionTimer* own = session(ownCtx, 90);
    cSipSessionTimer* taken = session(takenCtx, 90);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(taken, nullptr);
    m_timerAppl.addSessionTimerToList(own);
    m_timerAppl.addSessionTimerToList(taken);
    own->sipConstructAndStartSessionTimer(0);
    const uint32_t ownTimer = own->m_timerId;
    ASSERT_NE(ownTimer, 0u);
    // A call copied from the partner: another process ran its timer.
    taken->m_pid = static_cast<int32_t>(::getpid()) + 1;

    // The main thread orders each process thread to change the timers of
    // its own calls; the threads' queues are run here.
    ownCtx->setThreadId(0);
    takenCtx->setThreadId(1);
    auto status = [this](const char* primary, const char* secondary) {
        VytComBackupStatusMsg_t m{};
        std::snprintf(m.aliasName, sizeof m.aliasName, "uagate_G1");
        std::snprintf(m.primary, sizeof m.primary, "%s", primary);
        std::snprintf(m.secondary, sizeof m.secondary, "%s", secondary);
        sipControl.sipHandleBackupStatus(reinterpret_cast<const char*>(&m), sizeof m);
        for (int q = 0; q < 2; ++q)
            while (quv_msg_block_t* b = this->taken(q))
                sipProcessOneMessage(q, b);
    };
    status("uagate12", "uagate22");
    EXPECT_EQ(own->m_timerId, ownTimer);
    EXPECT_EQ(taken->m_timerId, 0u);

    status("uagate11", "uagate12");
    EXPECT_EQ(own->m_timerId, ownTimer) << "a running timer of this process is not started twice";
    EXPECT_NE(taken->m_timerId, 0u);
    EXPECT_EQ(taken->m_pid, static_cast<int32_t>(::getpid()));

    status("uagate12", "uagate11");
    EXPECT_EQ(own->m_timerId, 0u);
    EXPECT_EQ(taken->m_timerId, 0u);

    // Each thread touches only its own calls: thread 1's order leaves the
    // call of thread 0 alone.
    own->sipConstructAndStartSessionTimer(0);
    EXPECT_EQ(sipControl.sipHandleSessionTimersOfThread(true, 1), 1);
    EXPECT_NE(own->m_timerId, 0u);
    EXPECT_EQ(sipControl.sipHandleSessionTimersOfThread(true, 0), 1);
    EXPECT_EQ(own->m_timerId, 0u);

    // A message too short for the three names changes nothing.
    own->sipConstructAndStartSessionTimer(0);
    const uint32_t again = own->m_timerId;
    sipControl.sipHandleBackupStatus("uagate12", 9);
    EXPECT_EQ(own->m_timerId, again);
}

// A call an earlier process ran keeps that process's session-timer id,
// which may equal the id of a timer this process has since started for
// another call: starting the inherited call's timer again must not stop the
// other call's.
TEST_F(UagateProcessTest, AnInheritedSessionTimerLeavesAnotherCallsTimerOfTheSameIdRunning)
{
    cSipContext* ownCtx = call("own-same-id@p", eCompleted, &m_timerAppl);
    cSipContext* takenCtx = call("taken-same-id@p", eCompleted, &m_timerAppl);
    ASSERT_NE(ownCtx, nullptr);
    ASSERT_NE(takenCtx, nullptr);
    cSipSessionTimer* own = session(ownCtx, 90);
    cSipSessionTimer* taken = session(takenCtx, 90);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(taken, nullptr);
    m_timerAppl.addSessionTimerToList(own);
    m_timerAppl.addSessionTimerToList(taken);
    own->sipConstructAndStartSessionTimer(0);
    const uint32_t ownTimer = own->m_timerId;
    ASSERT_NE(ownTimer, 0u);
    taken->m_pid = static_cast<int32_t>(::getpid()) + 1;
    taken->m_timerId = ownTimer;  // the earlier process's number

    EXPECT_EQ(sipControl.sipHandleSessionTimersOfThread(false, -1), 2);
    EXPECT_NE(taken->m_timerId, 0u);
    EXPECT_NE(taken->m_timerId, ownTimer);
    EXPECT_EQ(own->m_timerId, ownTimer);
    auto* still = static_cast<sip_msg_struct_t*>(gSessionTimers->removeTimer(ownTimer, true));
    EXPECT_NE(still, nullptr) << "the other call's timer was stopped";
    delete still;
    own->m_timerId = 0;
    taken->sipRemoveSessionTimerData(taken->m_timerId);
}

// A call's timer whose expiry was already on its way when the call ended
// (too late to be cancelled) reaches nobody once the next call holds the
// context's index: the next call neither ends nor hears of it, through the
// state machine or its application; its own timer of the kind still
// reaches it.
TEST_F(UagateProcessTest, ALateExpiryOfAnEndedCallLeavesTheNextCallAtItsIndexAlone)
{
    struct sCase
    {
        const char* name;
        eSipMsgId timer;
        uint32_t queue;
        bool slotTimer;  // kept in the context's slots, else by the application
    };
    const sCase cases[] = {
        {"set-up supervision", SIP_TIMER_SETUPACK, SIPQ_VYT_TIMER_MSG, true},
        {"answer supervision", SIP_TIMER_ANSWER, SIPQ_VYT_TIMER_MSG, true},
        {"update handler", SIP_TIMER_UPH, SIPQ_VYT_TIMER_MSG, false},
        {"qsig release", SIP_TIMER_QSIG_T308, SIPQ_VYT_TIMER_MSG, false},
        {"mobile client answer", SIP_TIMER_MOBILE_INVITE, SIPQ_VYT_FAST_TIMER_MSG, false},
    };
    constexpr int kMs = 1000;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        const auto start = [&c](cSipContext* ctx, VytTmTimerId& timer) {
            if (c.slotTimer)
                return ctx->sipVytTmCreateTimer(c.timer, kMs, &timer) == 0;
            return !sipVytTmCreateFastTimer(c.timer, kMs, timer, ctx, nullptr, true);
        };
        cSipContext* ended = call("late-ended-" + tag + "@p", eProceeding, &m_appl);
        ASSERT_NE(ended, nullptr);
        VytTmTimerId timer{};
        ASSERT_TRUE(start(ended, timer));
        VytTmNotifyMsg late{};
        ASSERT_TRUE(expire(kMs, late));
        ASSERT_EQ(timerOf(late), c.timer);
        // The call ends with the expiry received: its cancel finds no timer.
        const int32_t index = ended->getIndex();
        ended->sipVytTmCancelTimer(true);
        VytTmCancelTimer(&timer);
        ASSERT_EQ(cSipShmData::freeContextByIndex(index, false, 0), cSipShmData::SUCCESS);

        // The next call at that index, its set-up not begun.
        const std::string nextId = "late-next-" + tag + "@p";
        int rc = -1;
        cSipContext* next = cSipShmData::getContextByIndex(nextId.c_str(), index, rc);
        ASSERT_NE(next, nullptr) << rc;
        m_callIds.push_back(nextId);
        std::strcpy(next->m_uceAlias, kEngine);
        next->setUaType(UA_SERVER);
        next->setSipAppl(&m_appl);
        next->setApplKind(SIP_APPL_BASIC_CALL);
        ASSERT_EQ(next->getCallState(), eInitial);
        m_appl.m_out.clear();
        dispatch(c.queue, &late, sizeof late);
        EXPECT_EQ(next->getCallState(), eInitial);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_TRUE(engineMessagesSoFar().empty());

        // The next call's own timer of that kind is its own to act on.
        VytTmTimerId own{};
        ASSERT_TRUE(start(next, own));
        VytTmNotifyMsg mine{};
        ASSERT_TRUE(expire(kMs, mine));
        ASSERT_EQ(timerOf(mine), c.timer);
        dispatch(c.queue, &mine, sizeof mine);
        if (c.slotTimer)
        {
            // A set-up left unfinished is released.
            EXPECT_NE(next->getCallState(), eInitial);
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        }
        else
        {
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].event, cSipEvent::eTimerExpired);
        }
        // The release's own supervision is not this test's.
        next->sipVytTmCancelTimer(true);
        m_appl.m_out.clear();
        drain();
    }
}

// A call whose set-up supervision was replaced (stopped after its expiry
// was received, started again) is not released by the replaced timer's
// expiry: only the timer it runs now ends the set-up.
TEST_F(UagateProcessTest, AReplacedSetupTimerEndsNoSetup)
{
    cSipContext* ctx = call("replaced-setup@p", eInitial, &m_appl);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPCONFIRM, 1000), 0);
    VytTmNotifyMsg replaced{};
    ASSERT_TRUE(expire(1000, replaced));
    ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPCONFIRM, 2000), 0);
    m_appl.m_out.clear();
    dispatch(SIPQ_VYT_TIMER_MSG, &replaced, sizeof replaced);
    EXPECT_EQ(ctx->getCallState(), eInitial);
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM), 0);

    VytTmNotifyMsg running{};
    ASSERT_TRUE(expire(2000, running));
    dispatch(SIPQ_VYT_TIMER_MSG, &running, sizeof running);
    EXPECT_NE(ctx->getCallState(), eInitial);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    m_appl.m_out.clear();
}

// A call's release ends the timers its application runs itself, so that no
// expiry of them comes after the call.
TEST_F(UagateProcessTest, TheReleaseOfACallEndsItsApplicationsTimers)
{
    cSipContext* ctx = call("appl-timers@p", eCompleted, nullptr);
    ASSERT_NE(ctx, nullptr);
    cSipCallAppl* appl = getNewSipCallAppl(ctx->getCallId(), ctx);
    ASSERT_NE(appl, nullptr);
    appl->startMediaInfoReceiptTimer();
    ASSERT_FALSE(sipVytTmCreateFastTimer(SIP_TIMER_MOBILE_INVITE, 60000, appl->m_mobileInviteTimerId, ctx, nullptr,
                                         true));
    appl->m_mobileInviteTimerRunning = 1;
    const VytTmTimerId timers[] = {appl->m_mediaInfoReceiptTimerId, appl->m_mobileInviteTimerId};
    for (const VytTmTimerId& t : timers)
        ASSERT_EQ(VytTmCheckTimer(&t, nullptr), VytSuccess);
    ctx->setCallState(eTerminated, false);
    ctx->sipPerformCleanup(true, true, true);
    EXPECT_FALSE(inUse("appl-timers@p"));
    EXPECT_EQ(VytTmCheckTimer(&timers[0], nullptr), VytFailure) << "media-info receipt timer";
    EXPECT_EQ(VytTmCheckTimer(&timers[1], nullptr), VytFailure) << "mobile-client answer timer";
}

// The timer list hands the id of a timer that ran out to the next timer of
// its slot, and the pool the session record of an ended call to the next
// call: the ended call's session expiry, queued before its call ended, must
// not end the next call, whose own session timer runs under the same record
// and the same id.
TEST_F(UagateProcessTest, ALateSessionExpiryOfAnEndedCallLeavesTheNextCallsSessionAlone)
{
    // 70 s sessions that the far end refreshes: each side's expiry is due
    // after 60 s, a whole turn of the one-minute list, so that the next
    // call's timer lands in the slot of the one that ran out.
    constexpr int kInterval = 70;
    const auto expiring = [](cSipContext* ctx) {
        cSipSessionTimer* st = cSipSessionTimer::getNewSessionTimer(ctx, nullptr);
        if (st != nullptr)
        {
            st->m_sessionMinExpires = kInterval;
            st->m_sessionRefresher = eSESSION_REFRESHER_UAC;
            st->m_uaType = eSESSION_UA_UAS;
            st->sipConstructAndStartSessionTimer(0);
        }
        return st;
    };
    const auto queuedExpiry = [this] {
        for (int tick = 0; tick < 200 && m_queues[0].getQueueLength() == 0; ++tick)
            m_timers->serveSlot();
        return taken(0);
    };
    cSipContext* ended = call("session-ended@p", eCompleted, &m_timerAppl);
    ASSERT_NE(ended, nullptr);
    cSipSessionTimer* endedSession = expiring(ended);
    ASSERT_NE(endedSession, nullptr);
    const uint32_t id = endedSession->m_timerId;
    ASSERT_NE(id, 0u);
    quv_msg_block_t* late = queuedExpiry();
    ASSERT_NE(late, nullptr);
    // The call ends with its expiry in the queue.
    EXPECT_EQ(endedSession->sipPerformSessionTimerCleanup(), 0);
    ASSERT_EQ(cSipShmData::freeContextByIndex(ended->getIndex(), false, 0), cSipShmData::SUCCESS);

    cSipContext* next = call("session-next@p", eCompleted, &m_timerAppl);
    ASSERT_NE(next, nullptr);
    cSipSessionTimer* nextSession = expiring(next);
    ASSERT_EQ(nextSession, endedSession) << "the pool gives the record again";
    m_sessions.push_back(nextSession);
    ASSERT_EQ(nextSession->m_timerId, id) << "the timer list gives the id again";
    sipProcessOneMessage(0, late);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(next->getCallState(), eCompleted);
    EXPECT_EQ(nextSession->m_timerId, id);

    // Its own expiry ends the next call.
    quv_msg_block_t* own = queuedExpiry();
    ASSERT_NE(own, nullptr);
    sipProcessOneMessage(0, own);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    drain();
}

TEST_F(UagateProcessTest, TransportReportsGoToTheThreadThatOwnsTheirCall)
{
    cSipContext* ctx = call("tcp@p", eCompleted, &m_appl);
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(1);
    const int32_t txSeq = sipCmnControl.m_maxCalls + 7;
    pthread_mutex_lock(&TxIndexMapMutex);
    TxIndexMap[txSeq] = std::string(300, 'k');
    pthread_mutex_unlock(&TxIndexMapMutex);

    struct sCase
    {
        const char* name;
        bool error;       // transport error, else connection result
        int32_t id;
        int result;
        int queue;        // -1: nothing queued
        bool keyed;
    };
    const sCase cases[] = {
        {"error-no-subject", true, -1, 1, -1, false},
        {"error-context", true, ctx->getIndex(), 0, 1, false},
        {"error-free-context", true, 30, 1, -1, false},
        {"error-unknown-transaction", true, txSeq + 1, 1, -1, false},
        {"result-no-handle", false, ctx->getIndex(), 0, -1, false},
        {"result-context", false, ctx->getIndex(), 0, 1, false},
        {"result-unknown-transaction", false, txSeq + 1, 1, -1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int result = 0;
        if (c.error)
        {
            unsigned char body[TTUD_ERROR_HEAD_SIZE] = {};
            ttudError_t head{SIP_MSG_TYPE_INVITE, c.id, 1, SRS_TTUD_OUT_MSG, 0};
            std::memcpy(body, &head, sizeof body);
            VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_ERROR_MSG), VYT_COM_MSG_VERSION, sizeof body, body};
            result = sipControl.processSrsTtudErrorMsg(msg);
        }
        else
        {
            ttudConReqRes_t body{c.id, std::strcmp(c.name, "result-no-handle") == 0 ? -1 : 42};
            VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_CON_REQ_RES_MSG), VYT_COM_MSG_VERSION, sizeof body, &body};
            result = sipControl.processSrsTtudConReqResMsg(msg);
        }
        EXPECT_EQ(result, c.result);
        for (int q = 0; q < 2; ++q)
        {
            quv_msg_block_t* b = taken(q);
            EXPECT_EQ(b != nullptr, q == c.queue) << "queue " << q;
            if (b == nullptr)
                continue;
            auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
            EXPECT_EQ(b->m_msgType, c.error ? static_cast<uint32_t>(SIPQ_TRANSPORT_ERROR_MSG)
                                            : static_cast<uint32_t>(SIPQ_TTUD_CON_REQ_RES));
            EXPECT_EQ(rec->pSipCtx, ctx);
            sipFreeMsgBlockAndStruct(b);
        }
    }

    // With one process thread a known transaction's report goes to queue 0
    // with its key (cut to 267 characters), not looked up first.
    gMaxProcessQueues = 1;
    unsigned char body[TTUD_ERROR_HEAD_SIZE] = {};
    ttudError_t head{SIP_MSG_TYPE_INVITE, txSeq, 1, SRS_TTUD_OUT_MSG, 0};
    std::memcpy(body, &head, sizeof body);
    VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_ERROR_MSG), VYT_COM_MSG_VERSION, sizeof body, body};
    EXPECT_EQ(sipControl.processSrsTtudErrorMsg(msg), 0);
    quv_msg_block_t* b = taken(0);
    ASSERT_NE(b, nullptr);
    auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
    ASSERT_NE(rec->m_buffer3, nullptr);
    EXPECT_EQ(std::string(rec->m_buffer3), std::string(267, 'k'));
    // On the thread the transaction is gone by now: the report only traces.
    sipProcessOneMessage(0, b);
    pthread_mutex_lock(&TxIndexMapMutex);
    TxIndexMap.erase(txSeq);
    pthread_mutex_unlock(&TxIndexMapMutex);
}

// A call state machine event that lacks its context, its data or its length
// writes one line for each part it lacks, then the common line and its
// operator-log entry; the state machine is not run.
TEST_F(UagateProcessTest, AStateEventMissingPartsNamesEachMissingPart)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-missing-").c_str(), 1);
    OpRttReopen();
    cSipContext* ctx = call("missing-parts@p", eCompleted, &m_appl);
    ASSERT_NE(ctx, nullptr);
    const std::string noCtx = "Null pointer, ctx";
    const std::string noData = "Null pointer, rcvdMsg";
    const std::string noLength = "Bad msg length=0";
    struct sCase
    {
        const char* name;
        bool context;
        bool data;
        std::vector<std::string> lines;
    };
    const sCase cases[] = {
        {"nothing", false, false, {noCtx, noData, noLength}},
        {"zero length", true, true, {noLength}},
        {"no context", false, true, {noCtx}},
        {"no data", true, false, {noData, noLength}},
    };
    for (const uint32_t id : {static_cast<uint32_t>(SIPQ_RM_RESERVE_RESPONSE),
                              static_cast<uint32_t>(SIPQ_CTX_INFO_REQ_CPUD_EARLY_NACK)})
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", id " + std::to_string(id));
            auto* rec = new sip_msg_struct_t("abcd", 4, 0, false);
            // The record's text stays its own: it is put back before the
            // record goes.
            char* const text = rec->pMsg;
            if (!c.data)
                rec->pMsg = nullptr;
            if (!c.data || c.name == std::string("zero length"))
                rec->m_msgLength = 0;
            if (c.context)
                rec->pSipCtx = ctx;
            const int32_t state = ctx->getCallState();
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
            const std::size_t traceFrom = vyttest::readFile(OpRttTraceFilePath()).size();
            const std::size_t logFrom = vyttest::readFile(OpLogFilePath()).size();
            EXPECT_EQ(sipControl.dispatchQueueMessage(0, id, rec), 0);
            OpRttSetFacilityMask(sipTraceId(), 0);
            rec->pMsg = text;
            delete rec;
            const std::string traced = vyttest::readFile(OpRttTraceFilePath()).substr(traceFrom);
            for (const std::string& line : {noCtx, noData, noLength})
            {
                const bool expected = std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
                EXPECT_EQ(traced.find("] " + line) != std::string::npos, expected) << line << " in\n" << traced;
            }
            EXPECT_NE(traced.find("Null pointer found for: context, message or length"), std::string::npos) << traced;
            EXPECT_NE(vyttest::readFile(OpLogFilePath()).substr(logFrom).find(
                          "Null pointer found for: context, message or length"),
                      std::string::npos);
            EXPECT_EQ(ctx->getCallState(), state);
        }
}

// A record a process queue refuses is traced with the name of its queue
// message: the pickup server's messages and the feature-status service's
// answers by their type, the location manager's messages as SRS_LDP_msg,
// the bandwidth manager's answers by the queue message of their kind.
TEST_F(UagateProcessTest, ARefusedRecordIsTracedWithTheNameOfItsQueueMessage)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-qnames-").c_str(), 1);
    OpRttReopen();
    cSipContext* ctx = call("qnames@p", eCompleted, &m_appl);
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(1);
    const std::string manager = "bwqnames";
    RM::setBandwidthManagerName(manager);
    const auto answerOf = [&](const cRmResponseBase& a) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        EXPECT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        return bytes;
    };
    cUpdateResourceResponse update;
    update.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
    cReleaseResourceResponse release;
    release.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
    // A feature-status answer: the DN at byte 4, no service of its own.
    std::vector<unsigned char> fsn(160, 0);
    std::memcpy(fsn.data() + 4, "3408", 4);
    const std::vector<unsigned char> some{'x', 'y'};
    struct sCase
    {
        int32_t type;
        std::vector<unsigned char> body;
        const char* sender;
        const char* name;
    };
    const sCase cases[] = {
        {static_cast<int32_t>(SRS_SSNP_SUBSCR_REQUEST), some, "", "SRS_SSNP_SUBSCR_REQUEST"},
        {static_cast<int32_t>(SRS_SSNP_SUBSCR_RESPONSE), some, "", "SRS_SSNP_SUBSCR_RESPONSE"},
        {static_cast<int32_t>(SRS_SSNP_NOTIFY_REQUEST), some, "", "SRS_SSNP_NOTIFY_REQUEST"},
        {static_cast<int32_t>(SRS_SSNP_NOTIFY_RESPONSE), some, "", "SRS_SSNP_NOTIFY_RESPONSE"},
        {static_cast<int32_t>(SRS_SSNP_GET_DIALOG_REQUEST), some, "", "SRS_SSNP_GET_DIALOG_REQUEST"},
        {static_cast<int32_t>(SRS_SSNP_GET_DIALOG_RESPONSE), some, "", "SRS_SSNP_GET_DIALOG_RESPONSE"},
        {static_cast<int32_t>(SRS_FSN_RESPONSE), fsn, "", "SRS_FSN_RESPONSE"},
        {static_cast<int32_t>(SRS_FSN_SVC_RESPONSE), fsn, "", "SRS_FSN_SVC_RESPONSE"},
        {static_cast<int32_t>(SRS_LDP_PUBLISH_REQ), some, "", "SRS_LDP_msg"},
        {static_cast<int32_t>(SRS_LDP_OPTIONS_REQ), some, "", "SRS_LDP_msg"},
        {static_cast<int32_t>(SRS_RM_UPDATE_RESOURCE_RESPONSE), answerOf(update), manager.c_str(),
         "SIPQ_RM_UPDATE_RESPONSE"},
        {static_cast<int32_t>(SRS_RM_RELEASE_RESOURCE_RESPONSE), answerOf(release), manager.c_str(),
         "SIPQ_RM_RELEASE_RESPONSE"},
    };
    // Both process queues are full.
    for (int q = 0; q < 2; ++q)
        while (m_queues[q].SendMsg(SIPQ_CTX_REQACK, nullptr, 0, false) == 0)
        {
        }
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> body = c.body;
        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "%s", c.sender);
        int result = 0;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        sipControl.dispatchVytMsg(msg, info, result);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(std::string("] gProcessQueue SendMsg ") + c.name + " failed, status="),
                  std::string::npos)
            << written;
    }
    for (int q = 0; q < 2; ++q)
        while (quv_msg_block_t* b = taken(q))
            sipFreeMsgBlockAndStruct(b);
}

// A transport error for a call whose queue refuses it is lost for the call:
// the failure line is written under the error level, and for a call under
// per-call trace whatever the level says.
TEST_F(UagateProcessTest, ATransportErrorTheCallsQueueRefusesIsTracedForATracedCall)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-txqfull-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        bool callTraced;
        unsigned mask;
        bool line;
    };
    const sCase cases[] = {
        {true, 0, true},
        {false, 0, false},
        {false, SIP_TRC_ERROR, true},
    };
    const std::string failure = "gProcessQueue SendMsg SIPQ_TRANSPORT_ERROR_MSG failed, status=";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.callTraced ? "traced call" : "untraced call") + ", mask " + std::to_string(c.mask));
        cSipContext* ctx = call("txqfull-" + std::to_string(&c - cases) + "@p", eCompleted, &m_appl);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(1);
        ctx->setCallTrace(c.callTraced, c.callTraced ? 0x4711 : 0);
        // The call's queue is full.
        while (m_queues[1].SendMsg(SIPQ_CTX_REQACK, nullptr, 0, false) == 0)
        {
        }
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        unsigned char body[TTUD_ERROR_HEAD_SIZE] = {};
        const ttudError_t head{SIP_MSG_TYPE_INVITE, ctx->getIndex(), 1, SRS_TTUD_OUT_MSG, 0};
        std::memcpy(body, &head, sizeof body);
        VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_ERROR_MSG), VYT_COM_MSG_VERSION, sizeof body, body};
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(sipControl.processSrsTtudErrorMsg(msg), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(written.find(failure) != std::string::npos, c.line) << written;
        while (quv_msg_block_t* b = taken(1))
            sipFreeMsgBlockAndStruct(b);
    }
}

// The transport's report on a message it could not send names the message
// by the id its builder gave it: the trace on the transaction's thread reads
// that id as a message type (a method, or a response's status line).
TEST_F(UagateProcessTest, ATransportErrorOnTheTransactionsThreadTracesTheFailedMessage)
{
    cSipTimerTxData store;
    store.init();
    cSipTimerTxData* const saved = pSipTimerTxData;
    pSipTimerTxData = &store;
    // The test thread stands for the process thread that owns transactions.
    const bool multiThreaded = sipCmnControl.isMultiThreaded();
    sipCmnControl.setMultiThreaded(false);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-txerr-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    struct sCase
    {
        const char* method;  // a request of the method, else the response
        const char* code;
        const char* named;
    };
    const sCase cases[] = {
        {"INVITE", nullptr, "messageId=0(INVITE)"},
        {"BYE", nullptr, "messageId=1(BYE)"},
        {nullptr, "486", "messageId=486(486 Busy Here)"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.named);
        // What the builder numbers the message by, as it goes to the transport.
        cSipMsg sent;
        if (c.method != nullptr)
            sent.buildRequestMandatoryPart(nullptr, c.method, "z9hG4bKtxerr", 1, sRSeq{}, 0, nullptr, false);
        else
            sent.sipAddResponseHeader(c.code, "Busy Here");
        cSipTransactionBase* tx =
            cSipTransactionBase::getNewTransaction("txerr@p", "z9hG4bKtxerr", c.method != nullptr ? c.method : "INVITE", 0);
        ASSERT_NE(tx, nullptr);
        const ttudError_t head{sent.m_msgId, 3, TTUD_ERR_SEND_FAILED, SRS_TTUD_OUT_MSG, 0};
        auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&head), sizeof head, 0, false);
        rec->m_buffer3 = static_cast<char*>(std::calloc(std::strlen(tx->getKey()) + 1, 1));
        ASSERT_NE(rec->m_buffer3, nullptr);
        std::strcpy(rec->m_buffer3, tx->getKey());
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        if (sipControl.dispatchQueueMessage(0, SIPQ_TRANSPORT_ERROR_MSG, rec) == 0)
            delete rec;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find("SIPQ_TRANSPORT_ERROR_MSG pTtudError["), std::string::npos) << written;
        EXPECT_NE(written.find(std::string("errReason=4, ") + c.named), std::string::npos) << written;
        store.cleanUpHashTable(true);
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl.setMultiThreaded(multiThreaded);
    pSipTimerTxData = saved;
}

// The platform transport's own reports about a transaction's message, as
// its engine writes them: the connection it opened for a transport-out
// without a handle becomes the transaction's, and its refusal of a later
// message reaches the transaction's thread as a transport error.
TEST_F(UagateProcessTest, TheTransportsReportsAboutATransactionsMessagesReachTheTransaction)
{
    cSipTimerTxData store;
    store.init();
    cSipTimerTxData* const saved = pSipTimerTxData;
    pSipTimerTxData = &store;
    // The test thread stands for the process thread that owns transactions.
    const bool multiThreaded = sipCmnControl.isMultiThreaded();
    sipCmnControl.setMultiThreaded(false);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-ttudreports-").c_str(), 1);
    OpRttReopen();

    ttudtest::cFakeSink sink;
    cTtudEngine engine(sink, sTtudEngineConfig{});
    std::string error;
    ASSERT_TRUE(engine.init(error)) << error;
    ASSERT_TRUE(engine.start());
    auto post = [&](uint32_t type, const std::vector<uint8_t>& body) {
        engine.post("uagate11", type, body.data(), body.size());
        engine.sync();
    };
    post(SRS_TTUD_REGISTER_MSG,
         ttudtest::makeRegister(WIB_TT_TCP, "127.0.0.1", 0, TTUD_CON_MGMT_NONE, "uagate_G1"));
    uint16_t own = 0;
    for (const sTtudListenInfo& l : engine.listeners())
        if (l.m_transport == WIB_TT_TCP)
            own = l.m_port;
    ASSERT_NE(own, 0);
    ttudtest::cSock server = ttudtest::cSock::tcpListen("127.0.0.1");

    // Transaction numbers begin above the call range, as at start-up.
    cSipInit::sipStartTransactionIds();
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("ttud@p", "z9hG4bKttud", "INVITE", 0);
    ASSERT_NE(tx, nullptr);
    ASSERT_GT(static_cast<int32_t>(tx->m_txId), sipCmnControl.m_maxCalls);
    tx->m_transportType = WIB_TT_TCP;
    const int32_t seq = static_cast<int32_t>(tx->m_txId);

    // The INVITE without a handle: the transport connects and names the
    // connection under the transaction's number.
    const std::string invite = ttudtest::sipRequest("INVITE", "", "ttud@p");
    post(SRS_TTUD_OUT_MSG, ttudtest::makeOut(seq, SIP_MSG_TYPE_INVITE, -1, WIB_TT_TCP, "127.0.0.1", own,
                                             "127.0.0.1", server.localPort(), invite));
    ttudtest::cSock conn = server.accept();
    ASSERT_GE(conn.fd(), 0);
    ttudtest::sSent result;
    ASSERT_TRUE(sink.take(SRS_TTUD_CON_REQ_RES_MSG, result));
    const auto named = ttudtest::as<ttudConReqRes_t>(result.m_body);
    ASSERT_GT(named.conHdl, 0);
    VytComMsg_t resultMsg{static_cast<int32_t>(SRS_TTUD_CON_REQ_RES_MSG), VYT_COM_MSG_VERSION,
                          static_cast<int32_t>(result.m_body.size()), result.m_body.data()};
    EXPECT_EQ(sipControl.processSrsTtudConReqResMsg(resultMsg), 0);
    quv_msg_block_t* b = taken(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_TTUD_CON_REQ_RES));
    sipProcessOneMessage(0, b);
    EXPECT_EQ(tx->m_connHdl.m_connId, named.conHdl);

    // A message to a destination that refuses the connection: the
    // transport's refusal, with the failed message's number and id, reaches
    // the transaction.
    uint16_t closedPort = 0;
    {
        const ttudtest::cSock gone = ttudtest::cSock::tcpListen("127.0.0.1");
        closedPort = gone.localPort();
    }
    post(SRS_TTUD_OUT_MSG, ttudtest::makeOut(seq, SIP_MSG_TYPE_BYE, -1, WIB_TT_TCP, "127.0.0.1", own, "127.0.0.1",
                                             closedPort, ttudtest::sipRequest("BYE", "", "ttud@p")));
    ttudtest::sSent refusal;
    ASSERT_TRUE(sink.take(SRS_TTUD_ERROR_MSG, refusal));
    const auto head = ttudtest::as<ttudError_t>(refusal.m_body);
    ASSERT_EQ(head.ctxIdx, seq);
    EXPECT_EQ(head.reason, TTUD_ERR_CONNECT_FAILED);
    VytComMsg_t refusalMsg{static_cast<int32_t>(SRS_TTUD_ERROR_MSG), VYT_COM_MSG_VERSION,
                           static_cast<int32_t>(refusal.m_body.size()), refusal.m_body.data()};
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(sipControl.processSrsTtudErrorMsg(refusalMsg), 0);
    b = taken(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_TRANSPORT_ERROR_MSG));
    ASSERT_NE(static_cast<sip_msg_struct_t*>(b->m_data)->m_buffer3, nullptr);
    EXPECT_STREQ(static_cast<sip_msg_struct_t*>(b->m_data)->m_buffer3, tx->getKey());
    sipProcessOneMessage(0, b);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    EXPECT_NE(written.find("SIPQ_TRANSPORT_ERROR_MSG sent to ProcessQueue[0] for Txn key[" +
                           std::string(tx->getKey()) + "]"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("errReason=" + std::to_string(head.reason) + ", messageId=1(BYE)"), std::string::npos)
        << written;

    engine.stop();
    engine.join();
    store.cleanUpHashTable(true);
    sipCmnControl.setMultiThreaded(multiThreaded);
    pSipTimerTxData = saved;
}

TEST_F(UagateProcessTest, ConnectionResultUpdatesATcpDialogAndItsTransactions)
{
    struct sCase
    {
        const char* name;
        int32_t transport;
        int32_t current;
        int32_t expected;
    };
    const sCase cases[] = {
        {"tcp", WIB_TT_TCP, 5, 42},
        {"udp-unchanged", WIB_TT_UDP, 5, 5},
        {"same-handle", WIB_TT_TCP, 42, 42},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("conn-") + c.name + "@p";
        cSipContext* ctx = call(id, eCompleted, &m_appl);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = getNewDialog(("d-" + id).c_str(), 0);
        ASSERT_NE(dialog, nullptr);
        dialog->m_transportType = c.transport;
        cConnHdl hdl;
        hdl.m_connId = c.current;
        dialog->setConnHdl(hdl);
        ctx->setApplicationDialog(dialog);
        const ttudConReqRes_t body{ctx->getIndex(), 42};
        dispatch(SIPQ_TTUD_CON_REQ_RES, &body, sizeof body, ctx);
        EXPECT_EQ(dialog->getConnHdl().m_connId, c.expected);
        ctx->setApplicationDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

TEST_F(UagateProcessTest, DumpToolReleasesOneCallOfItsRange)
{
    cSipContext* active = call("dump-active@p", eCompleted, &m_appl);
    cSipContext* ended = call("dump-ended@p", eTerminated, &m_appl);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(ended, nullptr);
    const int32_t activeIndex = active->getIndex();
    const int32_t endedIndex = ended->getIndex();
    auto release = [](int32_t list, int32_t index) {
        auto* rec = new sip_msg_struct_t(nullptr, 0, 0, false);
        rec->m_index1 = list;
        rec->m_index2 = index;
        if (sipControl.dispatchQueueMessage(0, SIPQ_DUMPCLEAR_CONTEXTINDEX, rec) == 0)
            delete rec;
    };
    // Out of range, the other range, a free index: nothing is touched.
    for (int32_t index : {-1, cSipShmData::contextsPerRange()})
        release(0, index);
    release(1, activeIndex);
    release(0, 31);
    EXPECT_TRUE(inUse("dump-active@p"));
    EXPECT_TRUE(inUse("dump-ended@p"));

    release(0, activeIndex);
    EXPECT_FALSE(inUse("dump-active@p"));
    release(0, endedIndex);
    EXPECT_FALSE(inUse("dump-ended@p"));
}

namespace
{
class UagateClusterFilesTest : public UagateProcessTest
{
protected:
    void SetUp() override
    {
        UagateProcessTest::SetUp();
        m_dir = vyttest::makeTempDirForProcess("uagatecluster-") + "/";
        sipControl.m_blockNewCalls = false;
        // Releases go to the process queues as the program's; the walk's
        // rests take no time here.
        sSipAuditHooks hooks;
        hooks.postRelease = sipPostAuditRelease;
        hooks.sleep = [](int) {};
        cSipAuditShmInternal::setHooks(hooks);
    }
    void TearDown() override
    {
        cSipAuditShmInternal::setHooks(sSipAuditHooks{});
        gUagateKey = 11;
        sipControl.m_blockNewCalls = false;
        UagateProcessTest::TearDown();
    }
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(m_dir + name) << text;
    }
    bool exists(const std::string& name) const { return ::access((m_dir + name).c_str(), F_OK) == 0; }
    std::string m_dir;
};
} // namespace

TEST_F(UagateClusterFilesTest, ClearAllCallsReleasesTheCallsAndConfirms)
{
    struct sCase
    {
        const char* name;
        int key;
        const char* text;
        bool otherConfirmed;
        bool released;  // the test's call lives in the range of instances 11 and 12
        const char* ownFile;
        bool orderDeleted;
    };
    const sCase cases[] = {
        {"first-of-the-pair", 11, "Clear all calls\nmore\n", false, true, "callscleared11.txt", false},
        {"second-of-the-pair", 11, "Clear all calls", true, true, "callscleared11.txt", true},
        {"instance-21", 21, "Clear all calls\n", true, false, "callscleared22.txt", true},
        {"trailing-blank", 11, "Clear all calls \n", true, false, "", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gUagateKey = 11;
        cSipContext* ctx = call(std::string("zk-") + c.name + "@p", eCompleted, &m_appl);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(1);
        for (const char* f : {"callscleared11.txt", "callscleared22.txt"})
            std::remove((m_dir + f).c_str());
        if (c.otherConfirmed)
            write(c.key == 11 ? "callscleared22.txt" : "callscleared11.txt", "All calls have been cleared");
        write("clearcalls.txt", c.text);
        gUagateKey = c.key;
        sipClusterControlEvent(m_dir, "clearcalls.txt", IN_MOVED_TO);
        gUagateKey = 11;
        // The release goes to the thread that owns the call, which ends it
        // towards both sides: a BYE to the phone, a RELEASE to the engine.
        engineMessagesSoFar();
        m_appl.m_out.clear();
        quv_msg_block_t* b = taken(1);
        EXPECT_EQ(b != nullptr, c.released);
        EXPECT_EQ(taken(1), nullptr) << "one release per call";
        if (b != nullptr)
            sipProcessOneMessage(1, b);
        const bool bye = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(), [](const sApplOut& o) {
            return o.event == cSipEvent::eSendRequest && o.method == "BYE";
        });
        const std::vector<int32_t> toEngine = engineMessagesSoFar();
        EXPECT_EQ(bye, c.released);
        EXPECT_EQ(std::count(toEngine.begin(), toEngine.end(), UCE_MSGTYPE_RELEASE), c.released ? 1 : 0);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        if (*c.ownFile != '\0')
        {
            std::ifstream in(m_dir + c.ownFile, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content, std::string("All calls have been cleared", 28));
        }
        EXPECT_EQ(exists("clearcalls.txt"), !c.orderDeleted);
    }
}

TEST_F(UagateClusterFilesTest, BlockNewCallsFollowsItsFile)
{
    write("callscleared11.txt", "x");
    write("callscleared22.txt", "x");
    write("blockcalls.txt", "Block all new calls now\n");
    sipClusterControlEvent(m_dir, "blockcalls.txt", IN_MOVED_TO);
    EXPECT_FALSE(sipControl.m_blockNewCalls.load());
    EXPECT_TRUE(exists("callscleared11.txt"));

    write("blockcalls.txt", "Block all new calls\n");
    sipClusterControlEvent(m_dir, "blockcalls.txt", IN_MOVED_TO);
    EXPECT_TRUE(sipControl.m_blockNewCalls.load());
    EXPECT_FALSE(exists("callscleared11.txt"));
    EXPECT_FALSE(exists("callscleared22.txt"));

    // A name that only begins like the order is another file.
    sipClusterControlEvent(m_dir, "blockcalls.txt.old", IN_DELETE);
    EXPECT_TRUE(sipControl.m_blockNewCalls.load());
    sipClusterControlEvent(m_dir, "blockcalls.txt", IN_DELETE);
    EXPECT_FALSE(sipControl.m_blockNewCalls.load());
}

TEST_F(UagateClusterFilesTest, WatcherThreadSeesAFileMovedIntoTheDirectory)
{
    const std::string node = m_dir + "node";
    std::filesystem::create_directories(node + "/etc/platform");
    ::setenv("VYT_NODE_DIR", node.c_str(), 1);
    ASSERT_EQ(sipClusterControlDir(), node + "/etc/platform/");
    bThreadShutDown = false;
    pthread_t tid{};
    ASSERT_EQ(pthread_create(&tid, nullptr, sipZookeeperThread, nullptr), 0);
    // The watch exists once the thread runs: a file moved in before that
    // is missed, so the order is repeated until it is seen.
    const std::string staged = m_dir + "staged.txt";
    bool blocked = false;
    for (int attempt = 0; attempt < 200 && !blocked; ++attempt)
    {
        std::ofstream(staged) << "Block all new calls\n";
        ASSERT_EQ(std::rename(staged.c_str(), (node + "/etc/platform/blockcalls.txt").c_str()), 0);
        for (int i = 0; i < 50 && !sipControl.m_blockNewCalls.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        blocked = sipControl.m_blockNewCalls.load();
    }
    EXPECT_TRUE(blocked);
    std::remove((node + "/etc/platform/blockcalls.txt").c_str());
    for (int i = 0; i < 1000 && sipControl.m_blockNewCalls.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(sipControl.m_blockNewCalls.load());
    // The thread ends after its next empty read once shut-down is set; it
    // blocks in read until then, so it is left to the end of the process.
    pthread_detach(tid);
}

TEST_F(UagateProcessTest, AuditReleaseRequestsReachTheThreadThatOwnsTheCall)
{
    struct sCase
    {
        const char* name;
        int64_t owner;  // the call's thread
        int queue;      // the queue the request must reach
    };
    const sCase cases[] = {
        {"own thread", 1, 1},
        {"thread of no queue", 7, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = std::string("audit-") + c.name + "@p";
        cSipContext* ctx = call(callId, eCompleted, &m_timerAppl);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(c.owner);
        ASSERT_EQ(sipPostAuditRelease(c.owner, eAuditCtxForced, ctx, -1), 0);
        EXPECT_EQ(taken(1 - c.queue), nullptr) << "nothing for the other thread";
        quv_msg_block_t* block = taken(c.queue);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_AUDIT_RELEASE));
        EXPECT_TRUE(inUse(callId)) << "the audit itself frees nothing";
        sipProcessOneMessage(c.queue, block);
        EXPECT_FALSE(inUse(callId));
    }
    // A request of another size is dropped.
    const char junk[3] = {};
    dispatch(SIPQ_AUDIT_RELEASE, junk, sizeof junk);
}

// A release request the owning thread's queue refuses is reported once, by
// the audit, with the status the queue gave; the call stays for the next
// pass and nothing reaches the other thread.
TEST_F(UagateProcessTest, AnAuditReleaseTheQueueRefusesIsReportedWithTheQueuesStatus)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-auditqfull-").c_str(), 1);
    OpRttReopen();
    sSipAuditHooks hooks;
    hooks.postRelease = sipPostAuditRelease;
    hooks.sleep = [](int) {};
    cSipAuditShmInternal::setHooks(hooks);
    cSipContext* ctx = call("audit-qfull@p", eCompleted, &m_timerAppl);
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(1);
    int refused = 0;
    while ((refused = m_queues[1].SendMsg(SIPQ_CTX_REQACK, nullptr, 0, false)) == 0)
    {
    }
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_FALSE(cSipAuditShmInternal::postRelease(1, eAuditCtxForced, ctx, -1));
    OpRttSetFacilityMask(sipTraceId(), 0);
    cSipAuditShmInternal::setHooks(sSipAuditHooks{});
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    const std::string line = "] gProcessQueue SendMsg failed, status=" + std::to_string(refused) + "\n";
    const std::size_t at = written.find(line);
    EXPECT_NE(at, std::string::npos) << written;
    EXPECT_EQ(written.find("SendMsg", at + line.size()), std::string::npos) << "one line only\n" << written;
    EXPECT_EQ(written.find("SIPQ_AUDIT_RELEASE"), std::string::npos) << written;
    EXPECT_EQ(taken(0), nullptr);
    EXPECT_TRUE(inUse("audit-qfull@p"));
}

// The audit thread's handling of one message of its queue: an audit request
// (here the immediate one: the timer's pass rests between its halves) runs
// one audit between the two PERF lines, unless the dump tool is
// clearing the shared memory or the process is shutting down (then it is
// dropped with its line); a heartbeat only ends the wait.
TEST_F(UagateProcessTest, TheAuditQueueRunsAnAuditOnlyForARequest)
{
    struct sCase
    {
        const char* name;
        uint32_t type;
        bool cleanup;
        bool shutDown;
        const char* line;
        bool audit;
    };
    const sCase cases[] = {
        {"immediate audit", SIPQ_AUDIT_NOW, false, false, nullptr, true},
        {"heartbeat", SIPQ_HEARTBEAT, false, false, nullptr, false},
        {"dump tool clean-up", SIPQ_AUDIT_NOW, true, false, "] Dumptool reset SM: Discard message in Auditqueue", false},
        {"shut-down", SIPQ_AUDIT_NOW, false, true, "] Shutting down in progress. Do not Audit SHM", false},
        {"clean-up before shut-down", SIPQ_AUDIT_TIMER, true, true,
         "] Dumptool reset SM: Discard message in Auditqueue", false},
    };
    gAudit.initMsgQueues(4);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_PERF);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.type == SIPQ_HEARTBEAT)
            ASSERT_EQ(gAudit.SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
        else
            ASSERT_TRUE(sipQueueAuditPass(c.type == SIPQ_AUDIT_TIMER));
        quv_msg_block_t* block = gAudit.RecvMsg();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->m_msgType, c.type);
        memCleanup = c.cleanup;
        bThreadShutDown = c.shutDown;
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        sipAuditOneMessage(block);
        memCleanup = false;
        bThreadShutDown = false;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(written.find("] PERF :BEGIN SHM-AUDIT Thread Processing") != std::string::npos, c.audit) << written;
        EXPECT_EQ(written.find("] PERF :END SHM-AUDIT Thread Processing") != std::string::npos, c.audit) << written;
        if (c.line != nullptr)
        {
            EXPECT_NE(written.find(c.line), std::string::npos) << written;
        }
        else
        {
            EXPECT_EQ(written.find("Auditqueue"), std::string::npos) << written;
            EXPECT_EQ(written.find("Do not Audit SHM"), std::string::npos) << written;
        }
        EXPECT_EQ(gAudit.getQueueLength(), 0);
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(UagateProcessTest, TransientCallsOfTheThreadAreClearedAfterSync)
{
    struct sCase
    {
        const char* callId;
        int32_t state;
        int64_t thread;
        bool cleared;
    };
    const sCase cases[] = {
        {"setting-up@p", 0x17FF, 0, true},
        {"proceeding@p", eProceeding, 0, true},
        {"completed@p", eCompleted, 0, false},
        {"other-thread@p", eProceeding, 1, false},
    };
    for (const sCase& c : cases)
    {
        cSipContext* ctx = call(c.callId, c.state, &m_timerAppl);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(c.thread);
    }
    // The order comes without data at the head of each queue.
    m_queues[0].SendMsg(SIPQ_TRANSIENT_CALLS_AFTER_SYNC, nullptr, 0, true);
    quv_msg_block_t* block = taken(0);
    ASSERT_NE(block, nullptr);
    sipProcessOneMessage(0, block);
    for (const sCase& c : cases)
        EXPECT_EQ(inUse(c.callId), !c.cleared) << c.callId;
    drain();
}

namespace
{
// A context request record (216 bytes) as the other process group sends it.
std::vector<uint8_t> contextRequest(const char* from, const std::string& callId)
{
    std::vector<uint8_t> r(216, 0);
    std::memcpy(r.data(), from, std::strlen(from));
    std::memcpy(r.data() + 10, "uagate_G1", 9);
    std::memcpy(r.data() + 20, callId.data(), std::min<std::size_t>(callId.size(), 129));
    return r;
}
int32_t wordOf(const std::vector<uint8_t>& r, std::size_t offset)
{
    int32_t w = 0;
    std::memcpy(&w, r.data() + offset, sizeof w);
    return w;
}
} // namespace

TEST_F(UagateProcessTest, PartnerGroupAnswersAContextRequestAboutItsCalls)
{
    cSipContext* held = call("held@ctxreq", eCompleted, &m_appl);
    ASSERT_NE(held, nullptr);
    held->setUaType(UA_CLIENT);
    std::memcpy(held->m_destContext.contextName, "ENGINECTX-HELD", 14);
    held->m_destContext.contextType = 3;
    std::strcpy(held->m_uceAlias, "eng_held");

    struct sCase
    {
        const char* name;
        const char* from;
        std::string callId;
        std::size_t size;
        int32_t result;   // 0: refused, the record untouched
    };
    const sCase cases[] = {
        {"found", "uagate_G2", "held@ctxreq", 216, 1},
        {"unknown call", "uagate_G2", "nobody@ctxreq", 216, 2},
        {"empty call id", "uagate_G2", "", 216, 2},
        // The Call-ID field fills its 129 bytes: read within them.
        {"unterminated call id", "uagate_G2", std::string(129, 'x'), 216, 2},
        {"own group", "uagate_G1", "held@ctxreq", 216, 0},
        {"stranger", "intruder", "held@ctxreq", 216, 0},
        {"short", "uagate_G2", "held@ctxreq", 200, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> r = contextRequest(c.from, c.callId);
        const std::vector<uint8_t> sent = r;
        EXPECT_EQ(sipFillContextRequestAnswer(r.data(), c.size), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(r, sent);
            continue;
        }
        EXPECT_EQ(wordOf(r, 208), c.result);
        if (c.result != 1)
            continue;
        sCommonContextId id{};
        std::memcpy(&id, r.data() + 160, sizeof id);
        EXPECT_EQ(std::memcmp(id.contextName, "ENGINECTX-HELD", 14), 0);
        EXPECT_EQ(id.contextType, 3);
        EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 180), "eng_held");
        EXPECT_EQ(wordOf(r, 200), UA_CLIENT);
        EXPECT_EQ(wordOf(r, 204), eCompleted);
        // The request's own fields go back as they came.
        EXPECT_EQ(std::memcmp(r.data(), sent.data(), 160), 0);
    }

    // A call in the other process group's table of the pair is found too.
    int rc = 0;
    gUagateKey = 21;
    cSipContext* theirs = cSipShmData::getNewContext("theirs@ctxreq", rc, false, 0);
    gUagateKey = 11;
    ASSERT_NE(theirs, nullptr);
    theirs->setUaType(UA_SERVER);
    std::strcpy(theirs->m_uceAlias, "eng_theirs");
    std::vector<uint8_t> r = contextRequest("uagate_G2", "theirs@ctxreq");
    EXPECT_EQ(sipFillContextRequestAnswer(r.data(), r.size()), 1);
    EXPECT_EQ(wordOf(r, 208), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 180), "eng_theirs");
    EXPECT_EQ(wordOf(r, 200), UA_SERVER);
    gUagateKey = 21;
    cSipShmData::freeContextByIndex(theirs->getIndex(), false, 0);
    gUagateKey = 11;
}

TEST_F(UagateProcessTest, ContextRequestAnswerRunsTheHeldReferOnTheCallsThread)
{
    cSipContext* ctx = completedCall("referrer@ctxreq");
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(1);
    std::strcpy(ctx->m_transferNumber, "4711");
    // The REFER waits for the other group's answer about the call it
    // replaces, under timer 124.
    auto refer = siptest::parsedRecord("REFER sip:2001@10.0.0.1 SIP/2.0\r\n"
                                       "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-r1\r\n"
                                       "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                       "Call-ID: referrer@ctxreq\r\nCSeq: 5 REFER\r\n"
                                       "Refer-To: <sip:4711@10.0.0.9?Replaces=far%40h%3Bto-tag%3Dt%3Bfrom-tag%3Df>\r\n"
                                       "Content-Length: 0\r\n\r\n");
    queueSipMsg(ctx, refer.release());
    ctx->m_localBits |= CTXL_WAIT_PARTNER_CONTEXT;
    ASSERT_EQ(ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(124), 5000), 0);

    std::vector<uint8_t> answer = contextRequest("uagate_G1", "far@h");
    const auto reference = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ctx));
    std::memcpy(answer.data() + 152, &reference, sizeof reference);
    std::memcpy(answer.data() + 160, "ENGINECTX-FAR", 13);
    std::memcpy(answer.data() + 180, "eng_far_alias_of_19", 19);
    const int32_t uaType = UA_CLIENT;
    const int32_t found = 1;
    std::memcpy(answer.data() + 200, &uaType, sizeof uaType);
    std::memcpy(answer.data() + 208, &found, sizeof found);

    // Records that name no call of this process are dropped by the main
    // thread: addresses inside the context, none, a low one.
    for (uint64_t forged : {reference + 8, reference - 4, uint64_t{0}, uint64_t{24}})
    {
        std::vector<uint8_t> bad = answer;
        std::memcpy(bad.data() + 152, &forged, sizeof forged);
        VytComMsg_t msg{136, VYT_COM_MSG_VERSION, static_cast<int32_t>(bad.size()), bad.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        EXPECT_EQ(taken(0), nullptr) << forged;
        EXPECT_EQ(taken(1), nullptr) << forged;
    }

    VytComMsg_t msg{136, VYT_COM_MSG_VERSION, static_cast<int32_t>(answer.size()), answer.data()};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
    EXPECT_EQ(taken(0), nullptr);
    quv_msg_block_t* b = taken(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_CTX_REQACK));
    EXPECT_EQ(static_cast<sip_msg_struct_t*>(b->m_data)->pSipCtx, ctx);
    // The answer ends the wait's supervision; an answer that finds no timer
    // running says so.
    static const char* const kCancelFailed = "ERROR: Failed to cancel SIP_TIMER_CTXREQ timer.";
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    std::size_t traceFrom = vyttest::readFile(OpRttTraceFilePath()).size();
    sipProcessOneMessage(1, b);
    EXPECT_EQ(vyttest::readFile(OpRttTraceFilePath()).substr(traceFrom).find(kCancelFailed), std::string::npos);

    // The transfer request names the other group's call.
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_MWC_INFO);
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    std::memcpy(static_cast<void*>(mwci.get()), m.body.data(), std::min(m.body.size(), sizeof(*mwci)));
    const sMwciTransferReq& req = mwci->m_info.m_mwciSpeData.m_transferReq;
    EXPECT_EQ(mwci->m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_REQ);
    EXPECT_EQ(std::memcmp(req.m_partnerContext.contextName, "ENGINECTX-FAR", 13), 0);
    // The alias is cut to an engine alias's 15 characters.
    EXPECT_STREQ(req.m_partnerAlias.aliasName, "eng_far_alias_o");
    EXPECT_EQ(req.m_partnerCallSide, 1);
    EXPECT_EQ(ctx->getCallState(), eCallTransfer);
    EXPECT_FALSE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
    EXPECT_EQ(ctx->m_savedSipMsg, nullptr);
    EXPECT_EQ(ctx->timerSlotOf(static_cast<eSipMsgId>(124)), -1);

    // A late answer (the wait ended) changes nothing.
    auto late = new sip_msg_struct_t(reinterpret_cast<const char*>(answer.data()), answer.size(), 0, false);
    late->pSipCtx = ctx;
    traceFrom = vyttest::readFile(OpRttTraceFilePath()).size();
    if (sipControl.dispatchQueueMessage(1, SIPQ_CTX_REQACK, late) == 0)
        delete late;
    EXPECT_NE(vyttest::readFile(OpRttTraceFilePath()).substr(traceFrom).find(kCancelFailed), std::string::npos);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(ctx->getCallState(), eCallTransfer);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

// Each emergency data publication is named in the trace and goes to the
// first process thread under its own type.
TEST_F(UagateProcessTest, EmergencyDataPublicationsAreNamedAndGoToTheFirstThread)
{
    struct sCase
    {
        int32_t type;
        const char* name;
    };
    const sCase cases[] = {
        {0x1001A7F, "SRS_E911DAL_PUBLISH_FE_STATE"},
        {0x1001A80, "SRS_E911DAL_PUBLISH_FE_SVC_STATE"},
        {0x1001A81, "SRS_E911DAL_FE_EVENT_PACKAGE_END"},
        {0x1001A83, "SRS_E911DAL_PUBLISH_SUBSCRIPTION"},
        {0x1001A84, "SRS_E911DAL_SUBSCRIPTION_END"},
        {0x1001A88, "SRS_E911DAL_QUEUE_ENDPOINT_SUB_END"},
        {0x1001A89, "SRS_E911DAL_QUEUE_ENDPOINT_SUB_ALL_END"},
        {0x1001A8A, "SRS_E911DAL_QUEUE_PUBLISH_NOTIFY"},
        {0x1001A8B, "SRS_E911DAL_QUEUE_PUBLISH_AUDIT_NOTIFY"},
        {0x1001A8C, "SRS_E911DAL_QUEUE_PUBLISH_SUBSCRIPTION"},
        {0x1001A8D, "SRS_E911DAL_QUEUE_ENDPOINT_SUB_REMOVED"},
        {0x1001A8F, "SRS_E911DAL_FE_SVC_EVENT_PACKAGE_END"},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    for (const sCase& c : cases)
    {
        char body[8] = "state1";
        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body), body};
        VytComMsgInfo_t info{};
        int result = 0;
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        sipControl.dispatchVytMsg(msg, info, result);
        const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        EXPECT_NE(lines.find(std::string("] ") + c.name + "\n"), std::string::npos) << c.name << " in\n" << lines;
        quv_msg_block_t* b = taken(0);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(c.type)) << c.name;
        sipFreeMsgBlockAndStruct(b);
        EXPECT_EQ(taken(1), nullptr) << c.name;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The service messages of a process thread: the traces that name the thread
// name it by its queue number, each line carries the one prefix of every
// trace line, and each is written at its own level (a portal NOTIFY whose
// conference application cannot be made is told at the info level, an
// acknowledgement without one as an error; this store has no conference
// pool). The messages that only name their handler (CSTA over SIP, the
// endpoint audit request, an information request that is no call pickup)
// write no line of their own.
TEST_F(UagateProcessTest, ServiceMessageTracesNameTheirThreadAndLevel)
{
    struct sCase
    {
        uint32_t id;
        unsigned mask;
        const char* text;  // expected; null: no line at that level
        const char* without;
    };
    const sCase cases[] = {
        {2200, SIP_TRC_INFO, "] Received a UCE information message (cUceInformation)\n[3] sipProcessThread TransId[",
         nullptr},
        {7000, SIP_TRC_INFO, "] INFO: [3] sipProcessThread SIPQ_SMD_COMMAND, TransId[", nullptr},
        {0x1001AC2, SIP_TRC_INFO, " [3] sipProcessThread TransId[", nullptr},
        {0x1001AFF, SIP_TRC_INFO, "sipMgrServices.cpp_", "sipMgrServices_"},
        {6400, SIP_TRC_INFO, "] Unable to find / create LConf application for key = conf-6400", nullptr},
        {6401, SIP_TRC_ERROR, "] Unable to find / create LConf application for key = conf-6401", nullptr},
        {6401, SIP_TRC_INFO, nullptr, "Unable to find / create LConf application"},
        {9302, SIP_TRC_INFO, nullptr, "sipProcessThread: information request"},
        {0x10014C7, SIP_TRC_INFO, nullptr, "] SRS_CTIGATE_MSG_UACSTA_DYNAMIC sipProcessThread"},
        {0x1000836, SIP_TRC_INFO, nullptr, "] SIPQ_PRM_MSG sipProcessThread"},
    };
    for (const sCase& c : cases)
    {
        // A record as the main thread queues it: the conference key of a
        // portal NOTIFY at byte 4, nothing else set.
        std::vector<char> body(160, 0);
        const std::string key = "conf-" + std::to_string(c.id);
        std::memcpy(body.data() + 4, key.data(), key.size());
        auto* rec = new sip_msg_struct_t(body.data(), body.size(), 0, false);
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        if (sipControl.dispatchQueueMessage(3, c.id, rec) == 0)
            delete rec;
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        if (c.text != nullptr)
        {
            EXPECT_NE(lines.find(c.text), std::string::npos) << c.id << " in\n" << lines;
        }
        if (c.without != nullptr)
        {
            EXPECT_EQ(lines.find(c.without), std::string::npos) << c.id << " in\n" << lines;
        }
    }
}

// A partner answer that the call's queue refuses is lost for the call: the
// operator log names the answer and the call's state.
TEST_F(UagateProcessTest, PartnerAnswerRefusedByTheCallsQueueIsLogged)
{
    struct sCase
    {
        int32_t type;
        const char* name;
    };
    const sCase cases[] = {
        {SIPQ_CTX_REQACK, "SIP_CTX_REQACK"},
        {SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, "SIP_CTX_INFO_REQ_CPUD_EARLY_ACK"},
        {SIP_CTX_INFO_REQ_CPUD_EARLY_NACK, "SIP_CTX_INFO_REQ_CPUD_EARLY_NACK"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("refused-") + std::to_string(&c - cases) + "@answer";
        cSipContext* ctx = completedCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(1);
        std::vector<uint8_t> body;
        if (c.type == SIPQ_CTX_REQACK)
        {
            body = contextRequest("uagate_G1", "far@h");
            const auto reference = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ctx));
            std::memcpy(body.data() + 152, &reference, sizeof reference);
        }
        else
        {
            sSipCtxInfoMsg answer{};
            const int32_t index = ctx->getIndex();
            std::memcpy(answer.m_ctxId, &index, sizeof index);
            std::memcpy(answer.m_callId, id.data(), id.size());
            body.assign(sizeof answer, 0);
            std::memcpy(body.data(), &answer, sizeof answer);
        }
        // The call's queue is full.
        while (m_queues[1].SendMsg(SIPQ_CTX_REQACK, nullptr, 0, false) == 0)
        {
        }
        const std::string line = std::string("fac=29 sev=3 evt=0x23005A Unexpected ") + c.name + " (#" +
                                 std::to_string(c.type) + ") message received from network in state=" +
                                 std::to_string(ctx->getCallState()) + " (" + sipStateName(ctx->getCallState()) + ")";
        const std::size_t from = vyttest::readFile(OpLogFilePath()).size();
        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        const std::string logged = vyttest::readFile(OpLogFilePath()).substr(from);
        EXPECT_NE(logged.find(line), std::string::npos) << line << " in\n" << logged;
        while (quv_msg_block_t* b = taken(1))
            sipFreeMsgBlockAndStruct(b);
        EXPECT_EQ(taken(0), nullptr);
    }
}

// A traced call's messages are traced on the call's thread under its trace
// whatever the flags say: the main loop gives the record of a partner
// answer for a known call the call's trace, and the thread writes its
// lines about the message (timing frame, the answer's line, the state
// machine's refusal, the clean-up) under it. An untraced call's answer
// writes none of them while the flags are off.
TEST_F(UagateProcessTest, ATracedCallsPartnerAnswerIsTracedOnItsThreadWhateverTheFlagsSay)
{
    for (const bool traced : {true, false})
    {
        SCOPED_TRACE(traced ? "traced call" : "untraced call");
        const std::string id = std::string("traced-answer-") + (traced ? "on" : "off") + "@ctxinfo";
        cSipContext* ctx = completedCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(1);
        ctx->setCallTrace(traced, traced ? 77 : 0);
        sSipCtxInfoMsg answer{};
        const int32_t index = ctx->getIndex();
        std::memcpy(answer.m_ctxId, &index, sizeof index);
        std::memcpy(answer.m_callId, id.data(), id.size());
        std::vector<uint8_t> body(sizeof answer, 0);
        std::memcpy(body.data(), &answer, sizeof answer);
        VytComMsg_t msg{SIP_CTX_INFO_REQ_CPUD_EARLY_NACK, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                        body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        OpRttSetFacilityMask(sipTraceId(), 0);
        sipControl.dispatchVytMsg(msg, info, result);
        quv_msg_block_t* b = taken(1);
        ASSERT_NE(b, nullptr);
        const auto* rec = static_cast<const sip_msg_struct_t*>(b->m_data);
        EXPECT_EQ(rec->m_traceCallId, traced ? 77u : 0u);
        EXPECT_EQ((rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0, traced);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        sipProcessOneMessage(1, b);
        const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        for (const std::string& line :
             {std::string("PERF :BEGIN PROCESS Thread Processing MsgId:153"),
              std::string("sipProcessThread TransId[0x"), std::string("message: 153"),
              std::string("Unexpected SIP_CTX_INFO_REQ_CPUD_EARLY_NACK (#153) message received from network in state="),
              std::string("PERF :END PROCESS Thread processing Msgid"),
              std::string("calling sipCleanupMemory() to clean up memory.")})
            EXPECT_EQ(lines.find(line) != std::string::npos, traced) << line << " in\n" << lines;
    }
}

// The thread's lines about a message follow the record's per-call trace for
// the ids up to 6405 (and 9100, 9300, 9302), not for the others.
TEST_F(UagateProcessTest, TheThreadsLinesAboutACallsMessageFollowItsTrace)
{
    struct sCase
    {
        const char* name;
        uint32_t id;
        int32_t word;          // first word of the body
        bool shutdown;         // a shut-down for call continuity is under way
        bool cleanup;          // the dump tool clears the store
        bool traced;           // the lines are written with the flags off
        std::vector<std::string> lines;
    };
    const std::vector<sCase> cases = {
        {"unknown id of a call", 4711, 0, false, false, true,
         {"PERF :BEGIN PROCESS Thread Processing MsgId:4711", "ProcessThread_1: unknown queue message id 4711",
          "PERF :END PROCESS Thread processing Msgid", "calling sipCleanupMemory() to clean up memory."}},
        {"unknown id of no call", 7777, 0, false, false, false,
         {"PERF :BEGIN PROCESS Thread Processing MsgId:7777", "ProcessThread_1: unknown queue message id 7777"}},
        {"fast timer of an unknown type", SIPQ_VYT_FAST_TIMER_MSG, 0x7777 << 16, false, false, true,
         {"received VYT Fast timer = 30583:", "received Unknown VYT Fast timer = 30583"}},
        {"fast timer of an unknown type in the word's upper half", SIPQ_VYT_FAST_TIMER_MSG,
         static_cast<int32_t>(0x8123u << 16), false, false, true,
         {"received VYT Fast timer = 33059:", "received Unknown VYT Fast timer = 33059"}},
        {"session timeout during a shut-down", SIP_SESSION_TIMEOUT_MSG, 0, true, false, true,
         {"sipProcessThread: Ignore SessionTimeout due to ShutDown Request"}},
        {"message during the dump tool's clean-up", 4711, 0, false, true, true,
         {"Dump rest SM: Clean memory in processqueue"}},
    };
    OpRttSetFacilityMask(sipTraceId(), 0);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> body(24, 0);
        std::memcpy(body.data(), &c.word, sizeof c.word);
        quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
        block->m_data = new sip_msg_struct_t(body.data(), body.size(), 88, true);
        block->m_msgType = c.id;
        g_ShutdownReceivedForCallContinuity = c.shutdown;
        memCleanup = c.cleanup;
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        sipProcessOneMessage(1, block);
        memCleanup = false;
        g_ShutdownReceivedForCallContinuity = false;
        const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        for (const std::string& line : c.lines)
            EXPECT_EQ(lines.find(line) != std::string::npos, c.traced) << line << " in\n" << lines;
    }
}

// Only the heartbeat, the transaction-table clean-up and the transient-call
// clean-up come without data: any other id without data is dropped with its
// line, and a heartbeat that carries data is a message of an unknown id.
TEST_F(UagateProcessTest, WhetherAMessageCarriesDataDecidesWhichIdsItCanBe)
{
    struct sCase
    {
        const char* name;
        uint32_t id;
        bool withData;
        const char* line;  // null: neither line is written
    };
    const sCase cases[] = {
        {"heartbeat with data", SIPQ_HEARTBEAT, true, "ProcessThread_1: unknown queue message id 9000"},
        {"unknown id without data", 4711, false, "pSipMsgStruct is null"},
        {"engine message without data", SIPQ_UCE_MSG, false, "pSipMsgStruct is null"},
        {"heartbeat", SIPQ_HEARTBEAT, false, nullptr},
        {"transaction-table clean-up", SIPQ_TX_TABLE_CLEANUP, false, nullptr},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> body(24, 0);
        quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
        block->m_data = c.withData ? new sip_msg_struct_t(body.data(), body.size(), 0, false) : nullptr;
        block->m_msgType = c.id;
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        sipProcessOneMessage(1, block);
        const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        for (const char* line : {"ProcessThread_1: unknown queue message id", "pSipMsgStruct is null"})
        {
            const bool expected = c.line != nullptr && std::string(c.line).rfind(line, 0) == 0;
            EXPECT_EQ(lines.find(line) != std::string::npos, expected) << line << " in\n" << lines;
        }
        if (c.line != nullptr)
        {
            EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        }
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The partner group's answer to a directed pickup's context-information
// request reaches the waiting call through the main thread, which checks
// that the answer names a live call of this process, and the call's own
// thread, which ends the wait's supervision and runs the answer: a positive
// one sends the completed set-up, a negative one refuses the INVITE.
TEST_F(UagateProcessTest, PartnerContextInformationAnswerReachesTheWaitingCall)
{
    struct sCase
    {
        const char* name;
        int32_t type;  // 152 positive, 153 negative
        int length;    // of the answer body
        int indexShift;  // added to the waiting call's index
        bool reused;     // another Call-ID than the waiting call's
        bool queued;     // the answer reaches the call's thread
    };
    const int whole = static_cast<int>(sizeof(sSipCtxInfoMsg));
    const sCase cases[] = {
        {"positive", SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, whole, 0, false, true},
        {"negative", SIP_CTX_INFO_REQ_CPUD_EARLY_NACK, whole, 0, false, true},
        {"short body", SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, whole - 1, 0, false, false},
        {"long body", SIP_CTX_INFO_REQ_CPUD_EARLY_NACK, whole + 1, 0, false, false},
        {"no such call", SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, whole, 1000000, false, false},
        {"context reused", SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, whole, 0, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("pickup-") + std::to_string(&c - cases) + "@ctxinfo";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(1);
        ctx->setSipAppl(&m_timerAppl);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        // The wait as the request leaves it: the set-up kept, timer 150 on.
        ctx->m_ctxInfoWait = 1;
        ctx->m_ctxInfoSetup = new cUceSetup;
        ASSERT_EQ(ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(150), 5000), 0);
        ctx->setCallState(static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait), false);

        std::vector<uint8_t> body(static_cast<std::size_t>(c.length) + 1, 0);
        sSipCtxInfoMsg answer{};
        answer.m_reason = 1;
        std::memcpy(answer.m_ctxId, &ctx->m_sourceContext, sizeof answer.m_ctxId);
        const int32_t index = ctx->getIndex() + c.indexShift;
        std::memcpy(answer.m_ctxId, &index, sizeof index);
        const std::string callId = c.reused ? "another@ctxinfo" : id;
        std::memcpy(answer.m_callId, callId.data(), callId.size());
        answer.m_pickupState = sSipCtxInfoMsg::kPickupEarly;
        answer.m_partnerUaType = UA_CLIENT;
        answer.m_transactionId = 91;
        std::memcpy(answer.m_partnerAlias, "peer_engine", 11);
        std::memcpy(body.data(), &answer, sizeof answer);

        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, c.length, body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        EXPECT_EQ(taken(0), nullptr);
        quv_msg_block_t* b = taken(1);
        if (!c.queued)
        {
            EXPECT_EQ(b, nullptr);
            if (b != nullptr)
                sipFreeMsgBlockAndStruct(b);
            EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait));
            EXPECT_GE(ctx->timerSlotOf(static_cast<eSipMsgId>(150)), 0);
            EXPECT_TRUE(engineMessagesSoFar().empty());
            ctx->sipVytTmCancelTimer(false);
            ctx->setApplicationDialog(nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(c.type));
        EXPECT_EQ(static_cast<sip_msg_struct_t*>(b->m_data)->pSipCtx, ctx);
        sipProcessOneMessage(1, b);

        EXPECT_EQ(ctx->timerSlotOf(static_cast<eSipMsgId>(150)), -1);
        EXPECT_EQ(ctx->m_ctxInfoSetup, nullptr);
        if (c.type == SIP_CTX_INFO_REQ_CPUD_EARLY_ACK)
        {
            sEngineMsg m;
            ASSERT_TRUE(nextEngineMessage(m));
            ASSERT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
            EXPECT_EQ(std::string(m.body.data() + offsetof(cUceSetup, m_pickedCallReference)), "peer_engine");
            EXPECT_EQ(ctx->getCallState(), eProceeding);
            EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_SETUPACK), 0);
        }
        else
        {
            EXPECT_TRUE(engineMessagesSoFar().empty());
            ASSERT_FALSE(m_timerAppl.m_out.empty());
            EXPECT_EQ(m_timerAppl.m_out.back().statusCode, 481);
            EXPECT_EQ(ctx->getCallState(), eTerminated);
        }
        m_timerAppl.m_out.clear();
        ctx->sipVytTmCancelTimer(false);
        ctx->setApplicationDialog(nullptr);
    }
}

namespace
{
// A stale-call release request as the registrar writes it.
std::vector<unsigned char> staleCallsRequest(const std::string& user, int32_t userLen, const char* host, int32_t port,
                                             int32_t cseq, bool older, bool cseqPresent, bool expiresPresent,
                                             bool expiresZero)
{
    std::vector<unsigned char> b(sSipStaleCallsReq::SIZE, 0);
    std::memcpy(b.data(), user.data(), std::min<std::size_t>(user.size(), 33));
    std::strncpy(reinterpret_cast<char*>(b.data() + 33), host, 130);
    std::memcpy(b.data() + 164, &userLen, 4);
    std::memcpy(b.data() + 168, &port, 4);
    std::memcpy(b.data() + 172, &cseq, 4);
    b[176] = older;
    b[177] = cseqPresent;
    b[178] = expiresPresent;
    b[179] = expiresZero;
    return b;
}

// A control request record as the main thread queues it.
std::unique_ptr<sip_msg_struct_t> controlRecord(const void* body, std::size_t length)
{
    return std::make_unique<sip_msg_struct_t>(static_cast<const char*>(body), length, 0, false);
}
} // namespace

TEST(UagateControlRequests, StaleCallReleaseReasonTable)
{
    struct sCase
    {
        const char* name;
        bool auth;
        bool older;
        bool cseqPresent;
        int32_t cseq;
        bool expiresPresent;
        bool expiresZero;
        eReasonReleaseStaleCall expected;
    };
    const sCase cases[] = {
        {"auth, older family, CSeq 1 is the challenged one", true, true, true, 1, false, false,
         STALE_CALL_REASON_NULL},
        {"auth, older family, CSeq 2", true, true, true, 2, false, false, STALE_CALL_REASON_REGISTER},
        {"no auth, older family, CSeq 1", false, true, true, 1, false, false, STALE_CALL_REASON_REGISTER},
        {"no auth, older family, CSeq 2", false, true, true, 2, false, false, STALE_CALL_REASON_NULL},
        {"newer family", true, false, true, 2, false, false, STALE_CALL_REASON_NULL},
        {"CSeq absent", true, true, false, 2, false, false, STALE_CALL_REASON_NULL},
        {"un-REGISTER whatever the CSeq", true, true, true, 2, true, true, STALE_CALL_REASON_UNREGISTER},
        {"un-REGISTER of a newer phone", false, false, false, 7, true, true, STALE_CALL_REASON_UNREGISTER},
        {"Expires present, not 0", true, true, true, 2, true, false, STALE_CALL_REASON_REGISTER},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto b = staleCallsRequest("2001", 4, "10.0.0.5", 5060, c.cseq, c.older, c.cseqPresent,
                                         c.expiresPresent, c.expiresZero);
        sSipStaleCallsReq req;
        ASSERT_TRUE(sipDecodeStaleCallsReq(b.data(), static_cast<int32_t>(b.size()), req));
        EXPECT_EQ(sipStaleCallReason(req, c.auth), c.expected);
    }
    EXPECT_STREQ(sipStaleCallReasonName(STALE_CALL_REASON_UNSUBSCRIBE), "Un-Subscribe");
    EXPECT_STREQ(sipStaleCallReasonName(9), "");
}

TEST(UagateControlRequests, StaleCallRequestFieldsAreReadWithinTheirBounds)
{
    // The To user fills all 33 bytes without a terminator; the host follows.
    const std::string longUser(33, '7');
    auto b = staleCallsRequest(longUser, 33, "phone.example", 0x15060, 3, false, true, false, false);
    sSipStaleCallsReq req;
    ASSERT_TRUE(sipDecodeStaleCallsReq(b.data(), static_cast<int32_t>(b.size()), req));
    EXPECT_EQ(req.toUser, longUser);
    EXPECT_EQ(req.contactHost, "phone.example");
    EXPECT_EQ(req.contactPort, 0x5060) << "only the low 16 bits are a port";
    EXPECT_EQ(req.cseq, 3);

    struct sLen
    {
        int32_t given;
        std::string expected;
    };
    for (const sLen& l : {sLen{4, "7777"}, sLen{-5, ""}, sLen{1000, longUser}})
    {
        b = staleCallsRequest(longUser, l.given, "h", 1, 1, false, false, false, false);
        ASSERT_TRUE(sipDecodeStaleCallsReq(b.data(), static_cast<int32_t>(b.size()), req));
        EXPECT_EQ(req.toUser, l.expected) << "length " << l.given;
    }
    EXPECT_FALSE(sipDecodeStaleCallsReq(b.data(), sSipStaleCallsReq::SIZE - 1, req));
    EXPECT_FALSE(sipDecodeStaleCallsReq(nullptr, sSipStaleCallsReq::SIZE, req));
}

TEST_F(UagateProcessTest, ControlRequestsFindTheLineTheyName)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3105", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3105");
    cSipShmData::insertLineAppList(line, rc);
    ASSERT_EQ(cSipShmData::findLineAppByKey("3105", rc), line);

    // Stale calls: the line is found by the To user of its given length.
    const auto known = staleCallsRequest("3105xyz", 4, "10.1.1.1", 5060, 1, true, true, false, false);
    const auto unknown = staleCallsRequest("3106", 4, "10.1.1.1", 5060, 1, true, true, false, false);
    EXPECT_EQ(sipControl.releaseKeysetStaleCalls(controlRecord(known.data(), known.size()).get()), 0);
    EXPECT_EQ(sipControl.releaseKeysetStaleCalls(controlRecord(unknown.data(), unknown.size()).get()), 1);
    EXPECT_EQ(sipControl.releaseKeysetStaleCalls(controlRecord(known.data(), 100).get()), 1);

    // Call-forward change: DN and address both needed, then the line.
    struct sCfwd
    {
        const char* dn;
        const char* ip;
        int expected;
    };
    for (const sCfwd& c : {sCfwd{"3105", "10.1.1.1", 0}, sCfwd{"3105", "", 1}, sCfwd{"", "10.1.1.1", 1},
                           sCfwd{"3999", "10.1.1.1", 1}})
    {
        unsigned char body[sSipCfwdIndicationChg::SIZE] = {};
        std::strncpy(reinterpret_cast<char*>(body), c.dn, 15);
        std::strncpy(reinterpret_cast<char*>(body + 16), c.ip, 15);
        EXPECT_EQ(sipControl.processCfwdIndicationChg(controlRecord(body, sizeof body).get()), c.expected)
            << c.dn << "/" << c.ip;
    }
    // A full DN field without terminator stops at its 16 bytes.
    unsigned char full[sSipCfwdIndicationChg::SIZE];
    std::memset(full, '9', sizeof full);
    sSipCfwdIndicationChg chg;
    ASSERT_TRUE(sipDecodeCfwdIndicationChg(full, sizeof full, chg));
    EXPECT_EQ(chg.dn, std::string(16, '9'));
    EXPECT_EQ(chg.hostIp, std::string(16, '9'));

    // A pickup-group deletion for an unknown group fails and leaves the
    // group table unlocked for the next user.
    unsigned char cpu[28] = {};
    std::strcpy(reinterpret_cast<char*>(cpu), "3105");
    const int32_t oldCpu = 7;
    std::memcpy(cpu + 16, &oldCpu, 4);
    std::strcpy(reinterpret_cast<char*>(cpu + 20), "12");
    EXPECT_EQ(sipControl.sipHandleCpuDelDialogReq(controlRecord(cpu, sizeof cpu).get()), 1);
    EXPECT_FALSE(cSipShmData::lockCpuGroup()) << "the table lock was left taken";
    cSipShmData::unlockCpuGroup();

    // Every request of a wrong size goes through the queue without harm.
    for (uint32_t id : {SIPQ_MWI_MSG, SIPQ_CPU_MSG, SIPQ_CFWD_INDICATION_CHG, SIPQ_RELSTALECALLS_MSG})
    {
        dispatch(id, "x", 1);
        dispatch(id, nullptr, 0);
    }
}

// An ACK of no call here, as the process thread takes it from its queue:
// the keyset line its From user names lets go of the calls that have
// neither a dialog nor a linked context here; a call linked to a context
// stays.
TEST_F(UagateProcessTest, AStrayAckClearsTheKeysetLineOfItsSender)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3107", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3107");
    cSipShmData::insertLineAppList(line, rc);
    cSipContext* leg = newCall("klc-leg@wire");
    ASSERT_NE(leg, nullptr);
    const auto make = [&](const char* key, cSipContext* ctx) {
        cSipKeysetLineCall* c = cSipShmData::getNewKeysetLine(rc);
        if (c == nullptr)
            return false;
        ::new (c) cSipKeysetLineCall();
        c->setKey(key);
        c->setCallContext(ctx);
        cSipShmData::insertKeysetLineCallList(c, rc);
        return line->addCall(key, "10.0.0.7", 5060);
    };
    ASSERT_TRUE(make("klc-kept@wire", leg));
    ASSERT_TRUE(make("klc-copied@wire", nullptr));

    auto rec = siptest::parsedRecord("ACK sip:3200@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.7:5060;branch=z9hG4bK-klc\r\n"
                                     "From: <sip:3107@10.0.0.7>;tag=f1\r\nTo: <sip:3200@10.0.0.1>;tag=t1\r\n"
                                     "Call-ID: nobody@wire\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\n"
                                     "Content-Length: 0\r\n\r\n");
    ASSERT_EQ(m_queues[0].SendMsg(SIPQ_INGRESS_MSG, rec.release(), sizeof(sip_msg_struct_t)), 0);
    quv_msg_block_t* block = taken(0);
    ASSERT_NE(block, nullptr);
    sipProcessOneMessage(0, block);

    EXPECT_EQ(line->m_callCount, 1);
    EXPECT_GE(line->findLineCall("klc-kept@wire"), 0);
    EXPECT_LT(line->findLineCall("klc-copied@wire"), 0);
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("klc-copied@wire", rc), nullptr);
    line->removeCall("klc-kept@wire", false, false);
}

namespace
{
// Takes the next message of the type from the test's own queue (the test
// plays the resource monitor); false when none came in time.
bool takeResMon(int32_t type, std::vector<unsigned char>& body)
{
    VytComMsg_t msg{};
    msg.data = nullptr;
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, 5000, type) != VytSuccess)
        return false;
    const auto* p = static_cast<const unsigned char*>(msg.data);
    body.assign(p, p + msg.length);
    std::free(msg.data);
    return true;
}

int32_t resMonWord(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::size_t countLines(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string readWhole(const char* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(UagateResMon, MonitorAndNameFollowTheInstanceKey)
{
    struct sCase
    {
        int32_t key;
        const char* alias;
        const char* process;
        bool standby;
    };
    const sCase cases[] = {
        {11, "resMon1", "uagate11", false},
        {12, "resMon2", "uagate12", true},
        {21, "resMon2", "uagate21", false},
        {22, "resMon1", "uagate22", true},
        {33, "", "myalias", false},
    };
    for (const sCase& c : cases)
    {
        cSipResMon mon;
        mon.setup(c.key, "myalias");
        EXPECT_EQ(mon.monitorAlias(), c.alias) << c.key;
        EXPECT_EQ(mon.processName(), c.process) << c.key;
        EXPECT_EQ(mon.standby(), c.standby) << c.key;
        EXPECT_EQ(mon.descriptor(31).m_standby, c.standby ? 1 : 0);
        EXPECT_STREQ(mon.descriptor(0).m_processName, c.process);
        EXPECT_EQ(mon.firstWithoutId(), 0);
    }
}

TEST_F(UagateProcessTest, ResourcesAreRegisteredThenReportedWithTheirIds)
{
    cSipResMon mon;
    mon.setup(11, kEngine);
    mon.setMonitorAlias(kEngine);

    // Descriptors: names, capacities of the configured pools, thresholds.
    EXPECT_STREQ(mon.descriptor(7).m_resourceName, "lineApp");
    EXPECT_EQ(mon.descriptor(7).m_capacity, pSipDynShmData->config().lineAppl);
    EXPECT_STREQ(mon.descriptor(26).m_resourceName, "lineApp(hash tbl)");
    EXPECT_EQ(mon.descriptor(14).m_capacity, pSipDynShmData->config().contexts) << "overflow";
    EXPECT_EQ(mon.descriptor(15).m_capacity, sipCmnControl.m_maxTransactions);
    EXPECT_EQ(mon.descriptor(15).m_sharedMemory, 0);
    EXPECT_EQ(mon.descriptor(17).m_capacity, 10000);
    EXPECT_EQ(mon.descriptor(3).m_minorPct, 80);
    EXPECT_EQ(mon.descriptor(3).m_criticalPct, 95);

    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
        ASSERT_EQ(mon.sendRegister(r), 0) << r;
    std::vector<unsigned char> body;
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
    {
        ASSERT_TRUE(takeResMon(RESMON_MSG_REGISTER, body)) << r;
        ASSERT_EQ(body.size(), sResMonRegister::SIZE);
        EXPECT_EQ(resMonWord(body, 0), r);
        EXPECT_EQ(resMonWord(body, 128), SIP_RESMON_RESOURCES);
        // The monitor answers every resource but the last for now.
        if (r != SIP_RESMON_RESOURCES - 1)
            mon.setId(resMonVytMsg_t{r, 1000 + r});
    }
    EXPECT_EQ(mon.firstWithoutId(), SIP_RESMON_RESOURCES - 1);
    // The last id comes through the main loop's dispatch; a short one is dropped.
    resMonVytMsg_t last{SIP_RESMON_RESOURCES - 1, 1031};
    VytComMsgInfo_t info{};
    int result = 0;
    VytComMsg_t shortMsg{RESMON_MSG_ID, VYT_COM_MSG_VERSION, 4, &last};
    gSipResMon.setup(11, kEngine);
    sipControl.dispatchVytMsg(shortMsg, info, result);
    EXPECT_EQ(gSipResMon.monitorId(SIP_RESMON_RESOURCES - 1), -1);
    VytComMsg_t idMsg{RESMON_MSG_ID, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof last), &last};
    sipControl.dispatchVytMsg(idMsg, info, result);
    EXPECT_EQ(gSipResMon.monitorId(SIP_RESMON_RESOURCES - 1), 1031);
    mon.setId(last);
    EXPECT_EQ(mon.firstWithoutId(), SIP_RESMON_RESOURCES);

    // A line appearance shows in its pool and in its table.
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("resmon-line", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("resmon-line");
    cSipShmData::insertLineAppList(line, rc);
    const int32_t inPool = cSipResMon::currentUse(7);
    const int32_t inTable = cSipResMon::currentUse(26);
    EXPECT_GE(inPool, 1);
    EXPECT_GE(inTable, 1);

    EXPECT_EQ(mon.reportCycle(), SIP_RESMON_RESOURCES);
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
    {
        ASSERT_TRUE(takeResMon(RESMON_MSG_UPDATE, body)) << r;
        ASSERT_EQ(body.size(), sizeof(sResMonUpdate));
        EXPECT_EQ(resMonWord(body, 0), 1000 + r);
        if (r == 7)
        {
            EXPECT_EQ(resMonWord(body, 4), inPool);
        }
        if (r == 26)
        {
            EXPECT_EQ(resMonWord(body, 4), inTable);
        }
    }

    // A re-register request: the next pass registers instead of updating,
    // and the ids that come then replace the old ones.
    mon.setReRegister();
    EXPECT_EQ(mon.reportCycle(), SIP_RESMON_RESOURCES);
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
        ASSERT_TRUE(takeResMon(RESMON_MSG_REGISTER, body)) << r;
    mon.setId(resMonVytMsg_t{5, 77});
    EXPECT_EQ(mon.monitorId(5), 77);
    EXPECT_EQ(mon.reportCycle(), SIP_RESMON_RESOURCES);
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
    {
        ASSERT_TRUE(takeResMon(RESMON_MSG_UPDATE, body)) << r;
        if (r == 5)
        {
            EXPECT_EQ(resMonWord(body, 0), 77);
        }
    }
    // Ids of resources that do not exist are ignored.
    mon.setId(resMonVytMsg_t{SIP_RESMON_RESOURCES, 5});
    mon.setId(resMonVytMsg_t{-1, 5});
}

TEST_F(UagateProcessTest, FailedSendsAreLoggedOncePerOutageAndNotWhereNoMonitorRuns)
{
    const std::string missing = "resmon_missing_" + std::to_string(::getpid());
    const std::string marker = "resource monitor process " + missing + " ";
    // seen: the monitor answered before it went away; otherwise the node
    // never ran one. Logged: one register and one update line, or none.
    for (const bool seen : {false, true})
    {
        SCOPED_TRACE(seen ? "monitor gone" : "no monitor on the node");
        cSipResMon mon;
        mon.setup(11, kEngine);
        if (seen)
            mon.setReRegister();
        mon.setMonitorAlias(missing);
        const std::size_t before = countLines(readWhole(OpLogFilePath()), marker);
        for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
            EXPECT_NE(mon.sendRegister(r), 0);
        for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
            mon.setId(resMonVytMsg_t{r, r});
        EXPECT_EQ(mon.reportCycle(), 0);
        EXPECT_EQ(mon.reportCycle(), 0);
        // Ids given here count as a sign of life: the updates are logged.
        EXPECT_EQ(countLines(readWhole(OpLogFilePath()), marker), before + (seen ? 2 : 1));
    }

    // Once the monitor answers again, the next outage is reported anew.
    cSipResMon mon;
    mon.setup(11, kEngine);
    mon.setMonitorAlias(kEngine);
    EXPECT_EQ(mon.sendRegister(0), 0);
    std::vector<unsigned char> body;
    ASSERT_TRUE(takeResMon(RESMON_MSG_REGISTER, body));
    mon.setMonitorAlias(missing);
    const std::size_t before = countLines(readWhole(OpLogFilePath()), marker);
    EXPECT_NE(mon.sendRegister(0), 0);
    EXPECT_NE(mon.sendRegister(1), 0);
    EXPECT_EQ(countLines(readWhole(OpLogFilePath()), marker), before + 1);
    mon.setMonitorAlias(kEngine);
    EXPECT_EQ(mon.sendRegister(2), 0);
    ASSERT_TRUE(takeResMon(RESMON_MSG_REGISTER, body));
    mon.setMonitorAlias(missing);
    EXPECT_NE(mon.sendRegister(0), 0);
    EXPECT_EQ(countLines(readWhole(OpLogFilePath()), marker), before + 2);
    EXPECT_NE(readWhole(OpLogFilePath()).find("sev=3 evt=0x2301F4 Failed to send register"), std::string::npos);
}

namespace
{
std::vector<std::pair<int, std::string>> gResMonTraceLines;
void keepResMonTraceLine(int facility, const char* text)
{
    gResMonTraceLines.emplace_back(facility, text);
}
} // namespace

// A failed send to the resource monitor is traced among the results the
// node reports (facility 3203), beside its operator-log entry: the first of
// an outage and the ones after it, only traced.
TEST_F(UagateProcessTest, FailedSendsAreTracedAmongTheNodesResults)
{
    const std::string missing = "resmon_gone_" + std::to_string(::getpid());
    cSipResMon mon;
    mon.setup(11, kEngine);
    mon.setReRegister();  // the monitor was heard of: its absence is a failure
    mon.setMonitorAlias(missing);
    gResMonTraceLines.clear();
    OpRttSetCallTraceObserver(keepResMonTraceLine);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    EXPECT_NE(mon.sendRegister(0), 0);
    EXPECT_NE(mon.sendRegister(1), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetCallTraceObserver(nullptr);
    const std::string text = "Failed to send register message to the resource monitor process " + missing + " - error ";
    std::vector<int> facilities;
    for (const auto& [facility, line] : gResMonTraceLines)
        if (line.find(text) != std::string::npos)
            facilities.push_back(facility);
    EXPECT_EQ(facilities, (std::vector<int>{SIP_TRACE_FACILITY_RESULT, SIP_TRACE_FACILITY_RESULT}));
}

TEST(UagateBulkSyncReports, WithheldObjectsAreReportedTenTimesThenEveryFiftieth)
{
    const std::string text = "Test Object " + std::to_string(::getpid());
    const std::size_t before = countLines(readWhole(OpLogFilePath()), text + ".");
    int counter = 0;
    for (int i = 0; i < 100; ++i)
        sipEncodeDecode::opLogBulkSyncReport(counter, text.c_str());
    EXPECT_EQ(counter, 100);
    EXPECT_EQ(countLines(readWhole(OpLogFilePath()), text + "."), before + 12) << "1-10, 50 and 100";
    sipEncodeDecode::opLogBulkSyncObjectReport(0, (text + " summary").c_str());
    EXPECT_EQ(countLines(readWhole(OpLogFilePath()), text + " summary"), 0u) << "nothing withheld, no summary";
}

TEST_F(UagateProcessTest, BulkSyncSendsTheOwnLiveCallApplications)
{
    const sSipAuditConfig audit = cSipAuditShmInternal::config();
    sSipAuditConfig limit = audit;
    limit.bulkSyncTime = 1000;
    cSipAuditShmInternal::configure(limit);
    g_sip_time = 100000;
    struct sCase
    {
        const char* callId;
        int32_t instanceKey;
        uint32_t stateTime;
        bool noLongCallAudit;
    };
    // Sent: the live call and the stale one without long-call audit; left
    // out: the other instance's call and the stale call (reported). The
    // stale test reads the application's own state time: each call's
    // context holds the other age, so a walk that tested the call's time
    // would send the stale one and withhold the live one.
    const sCase cases[] = {
        {"bulk-live@p", 11, 99990, false},
        {"bulk-other@p", 12, 99990, false},
        {"bulk-stale@p", 11, 90000, false},
        {"bulk-kept@p", 11, 90000, true},
    };
    std::vector<cSipCallAppl*> appls;
    std::vector<int32_t> contexts;
    cSipCallAppl* stale = nullptr;
    for (const sCase& c : cases)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
        ASSERT_NE(ctx, nullptr) << c.callId;
        contexts.push_back(ctx->getIndex());
        ctx->m_state = eCompleted;
        ctx->m_stateTime = c.stateTime == 99990 ? 90000 : 99990;
        ctx->m_instanceKey = c.instanceKey;
        cSipCallAppl* appl = getNewSipCallAppl(c.callId, ctx);
        ASSERT_NE(appl, nullptr) << c.callId;
        appl->m_stateTime = c.stateTime;
        appl->m_noLongCallAudit = c.noLongCallAudit;
        appls.push_back(appl);
        if (std::string(c.callId) == "bulk-stale@p")
            stale = appl;
    }
    const std::size_t before = readWhole(OpLogFilePath()).size();
    EXPECT_EQ(sipEncodeDecode::bulkSyncSipCallAppl(), 2);
    const std::string log = readWhole(OpLogFilePath()).substr(before);
    char withheld[64];
    std::snprintf(withheld, sizeof withheld, "Call Appl %p.", static_cast<void*>(stale));
    EXPECT_EQ(countLines(log, withheld), 1u) << log;
    EXPECT_EQ(countLines(log, "Call Appl had 1 stale object(s)."), 1u) << log;
    EXPECT_EQ(sipEncodeDecode::syncNNIApps(), 0) << "no trunk application";

    for (cSipCallAppl* appl : appls)
        freeSipCallAppl(appl);
    for (int32_t index : contexts)
        cSipShmData::freeContextByIndex(index, false, 0);
    cSipAuditShmInternal::configure(audit);
}
