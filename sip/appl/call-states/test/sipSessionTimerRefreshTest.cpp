// Session timers of calls: what a received INVITE or UPDATE negotiates, the
// header lines of the answers and requests, 420 and 422, the refresh and
// expiry timers on a timer list the test moves, the refresh and the
// answers to it, and the release of a call whose session expired.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipOptHdr.h"
#include "sipMethodHndlrUtils.h"
#include "sipUceMediaModInterface.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipSdp.h"
#include "sipSessionTimer.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTransactionBase.h"
#include "sipThreadTimer.h"
#include "sipThreads.h"
#include "sipTrace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// An application of a call with session timers.
// Like the call application, it builds the session-timer lines of a
// refresh request it is asked to send.
class cTimerAppl : public cRecordingAppl
{
public:
    bool applicationSupportSessionTimerFeature() const override { return true; }
    int process_event(cSipEvent& e) override
    {
        if (e.m_eventId == cSipEvent::eSendRequest)
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
            m_uceMsg = req->m_uceMsg;
            m_distinctiveRinging = req->m_distinctiveRinging;
        }
        if (e.m_eventId == cSipEvent::eSendRequest && m_session != nullptr)
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
            if ((req->m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) != 0)
            {
                m_refreshLines.clear();
                m_session->sipConstructSessionTimerRefreshHeaders(m_refreshLines);
            }
        }
        return cRecordingAppl::process_event(e);
    }
    cSipSessionTimer* m_session = nullptr;
    std::string m_refreshLines;
    // The engine message and ring of the last request sent.
    const void* m_uceMsg = nullptr;
    int32_t m_distinctiveRinging = 0;
};

const char* const kRefreshSdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\n";
const char* const kRefreshOtherSdp = "v=0\r\no=- 1 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 4002 RTP/AVP 0\r\n";

std::unique_ptr<sip_msg_struct_t> refreshRequest(const std::string& method, const std::string& callId,
                                          const std::string& headers)
{
    return siptest::parsedRecord(method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-st1\r\n"
                                 "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                 "Call-ID: " + callId + "\r\nCSeq: 1 " + method + "\r\n"
                                 "Contact: <sip:2002@10.0.0.2:5060>\r\nMax-Forwards: 70\r\n" +
                                 headers + "Content-Length: 0\r\n\r\n");
}

std::unique_ptr<sip_msg_struct_t> refreshResponse(int status, const std::string& reason, const std::string& method,
                                           const std::string& callId, const std::string& headers)
{
    return siptest::parsedRecord("SIP/2.0 " + std::to_string(status) + " " + reason + "\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-st2\r\n"
                                 "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                 "Call-ID: " + callId + "\r\nCSeq: 2 " + method + "\r\n" +
                                 headers + "Content-Length: 0\r\n\r\n");
}

std::unique_ptr<cSdpNegotiator> sdpOf(const char* text)
{
    auto sdp = std::make_unique<cSdpNegotiator>();
    sdp->sdpParse(text, 0);
    return sdp;
}

class cSessionTimerTest : public cSipStateTest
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
        sipControl.m_minSessionTimerSec = 90;
        sipControl.m_reducedSessionTimerSec = 30;
        sipControl.m_emergencySessionTimerSec = 60;
        sipControl.m_updateMethodSessionTiming = false;
        m_timers = std::make_unique<cQuvTimer>(1000, false, false);
        gSessionTimers = m_timers.get();
        m_queue.initMsgQueues(64);
        gProcessQueue = &m_queue;
        gMaxProcessQueues = 1;
    }
    void TearDown() override
    {
        for (cSipSessionTimer* st : m_timersMade)
            st->sipPerformSessionTimerCleanup();
        gSessionTimers = nullptr;
        while (quv_msg_block_t* b = nextQueued(0))
            sipFreeMsgBlockAndStruct(b);
        gProcessQueue = nullptr;
        freeCallsProcessRecords();
        cSipStateTest::TearDown();
    }

    // A call in the state with the timer application and a dialog.
    cSipContext* call(const std::string& callId, int32_t state)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setSipAppl(&m_timerAppl);
        ctx->setCallState(state, false);
        return ctx;
    }
    // A call in the state with its session timer (null when either cannot
    // be made).
    cSipSessionTimer* timedCall(const std::string& callId, int32_t state)
    {
        cSipContext* ctx = call(callId, state);
        return ctx != nullptr ? timerOf(ctx) : nullptr;
    }
    cSipSessionTimer* timerOf(cSipContext* ctx)
    {
        cSipSessionTimer* st = cSipSessionTimer::getNewSessionTimer(ctx, nullptr);
        if (st != nullptr)
            m_timersMade.push_back(st);
        return st;
    }
    // A dialog of the calls' application (null when the store has none left).
    cSipDialogBase* callDialog(const std::string& key)
    {
        cSipDialogBase* dialog = getNewDialog(key.c_str(), 0);
        if (dialog != nullptr)
            dialog->m_parent.Set(&m_timerAppl);
        return dialog;
    }
    // A session this side answered (UAS) with the interval and refresher.
    cSipSessionTimer* negotiated(cSipContext* ctx, int interval, int32_t refresher)
    {
        cSipSessionTimer* st = timerOf(ctx);
        if (st != nullptr)
        {
            st->m_sessionMinExpires = interval;
            st->m_sessionRefresher = refresher;
            st->m_uaType = eSESSION_UA_UAS;
        }
        return st;
    }
    // A call in Completed with a dialog of its own and, on that dialog, a
    // session this side answered with 90 s that the peer refreshes; false
    // when something could not be made.
    bool callWithTimer(const std::string& id, cSipContext*& ctx, cSipDialogBase*& dialog, cSipSessionTimer*& st)
    {
        ctx = call(id, eCompleted);
        dialog = ctx != nullptr ? callDialog("d-" + id) : nullptr;
        st = dialog != nullptr ? negotiated(ctx, 90, eSESSION_REFRESHER_UAS) : nullptr;
        if (st == nullptr)
            return false;
        st->setDialog(dialog);
        return true;
    }
    // The next queued block, after moving the list by at most `ticks` seconds.
    quv_msg_block_t* nextQueued(int ticks, int* waited = nullptr)
    {
        for (int t = 0;; ++t)
        {
            if (m_queue.getQueueLength() > 0)
            {
                if (waited != nullptr)
                    *waited = t;
                return m_queue.RecvMsg();
            }
            if (t >= ticks)
                return nullptr;
            m_timers->serveSlot();
        }
    }
    // Moves the list until the session's message comes and handles it;
    // the seconds it took, -1 when none came within limit.
    int fire(int limit)
    {
        int waited = -1;
        quv_msg_block_t* b = nextQueued(limit, &waited);
        if (b == nullptr)
            return -1;
        EXPECT_EQ(b->m_msgType, SIP_SESSION_TIMEOUT_MSG);
        cSipSessionTimer::sipHandleSessionTimeoutMsg(static_cast<sip_msg_struct_t*>(b->m_data));
        sipFreeMsgBlockAndStruct(b);
        return waited;
    }

    cTimerAppl m_timerAppl;
    std::unique_ptr<cQuvTimer> m_timers;
    cQuvThrQueue m_queue;
    std::vector<cSipSessionTimer*> m_timersMade;
};
} // namespace

TEST_F(cSessionTimerTest, ReceivedInviteNegotiatesAndTheAnswerCarriesTheResult)
{
    struct sCase
    {
        const char* name;
        std::string headers;
        int status;            // answer sent here (0: the caller goes on)
        int interval;
        int32_t refresher;
        std::string okHeaders; // lines of the 200 OK
    };
    const sCase cases[] = {
        {"expires-1800", "Supported: timer\r\nSession-Expires: 1800\r\n", 0, 1800, eSESSION_REFRESHER_NONE,
         "Session-Expires: 1800;refresher=uas\r\nRequire: timer\r\n"},
        {"min-se-120", "Supported: timer\r\nMin-SE: 120\r\n", 0, 120, eSESSION_REFRESHER_UAS,
         "Session-Expires: 120;refresher=uas\r\nRequire: timer\r\n"},
        {"uac-refreshes", "Supported: timer\r\nSession-Expires: 300;refresher=uac\r\n", 0, 300,
         eSESSION_REFRESHER_UAC, "Session-Expires: 300;refresher=uac\r\nRequire: timer\r\n"},
        {"no-support", "", 0, 90, eSESSION_REFRESHER_UAS, "Session-Expires: 90;refresher=uas\r\n"},
        {"too-small", "Supported: timer\r\nSession-Expires: 60\r\n", 422, 90, eSESSION_REFRESHER_NONE, ""},
        {"required-unsupported", "Require: timer\r\n", 420, 0, 0, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@st";
        cSipSessionTimer* st = timedCall(id, eInitial);
        ASSERT_NE(st, nullptr);
        auto rec = refreshRequest("INVITE", id, c.headers);
        const bool goOn = st->processSessionTimerInviteData(rec->pSipObject, nullptr);
        EXPECT_EQ(goOn, c.status == 0);
        if (c.status != 0)
        {
            ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_timerAppl.m_out[0].statusCode, c.status);
            EXPECT_FALSE(inUse(id)) << "a refused first INVITE ends the call";
            if (c.status == 422)
            {
                std::string lines;
                st->sipConstructSessionTimerResponseHeaders(422, lines);
                EXPECT_EQ(lines, "Min-SE: 90\r\n");
            }
        }
        else
        {
            EXPECT_TRUE(m_timerAppl.m_out.empty());
            EXPECT_EQ(st->m_sessionMinExpires, c.interval);
            EXPECT_EQ(st->m_sessionRefresher, c.refresher);
            cSipDialogBase* dialog = callDialog("d-" + id);
            ASSERT_NE(dialog, nullptr);
            st->setDialog(dialog);
            std::string lines;
            st->sipConstructSessionTimerResponseHeaders(200, lines);
            EXPECT_EQ(lines, c.okHeaders);
            st->setDialog(nullptr);
            cSipShmData::freeDialogByKey(("d-" + id).c_str());
        }
        m_timerAppl.m_out.clear();
    }
}

// A first INVITE refused here traces the answer it got, 420 for requiring
// session timers without supporting them as 422 for a too small interval.
TEST_F(cSessionTimerTest, ARefusedInviteTracesTheAnswerSent)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-st-refused-").c_str(), 1);
    OpRttReopen();
    const struct
    {
        const char* name;
        const char* headers;
        int status;
        const char* trace;
    } cases[] = {
        {"refused-420", "Require: timer\r\n", 420, "] SESSION TIMER: Sending response 420"},
        {"refused-422", "Supported: timer\r\nSession-Expires: 60\r\n", 422, "] SESSION TIMER: Sending response 422"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@st";
        cSipSessionTimer* st = timedCall(id, eInitial);
        ASSERT_NE(st, nullptr);
        auto rec = refreshRequest("INVITE", id, c.headers);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        EXPECT_FALSE(st->processSessionTimerInviteData(rec->pSipObject, nullptr));
        OpRttSetFacilityMask(sipTraceId(), 0);
        ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
        EXPECT_EQ(m_timerAppl.m_out[0].statusCode, c.status);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(c.trace), std::string::npos) << written;
        m_timerAppl.m_out.clear();
    }
}

// A keyset's INVITE that takes a call back from a third party and is
// refused for requiring session timers ends only its own leg: the keyset
// line call, which serves the keyset's other calls, is not freed with the
// context; the INVITE's dialog is. Any other refused INVITE of a keyset
// frees its application with the call.
TEST_F(cSessionTimerTest, RefusedRetrievalOfAKeysetCallEndsOnlyItsOwnLeg)
{
    // The keyset line call: counts its frees.
    class cKeysetAppl : public cTimerAppl
    {
    public:
        using cTimerAppl::sipFreeAppl;
        int sipFreeAppl(bool, bool) override
        {
            ++m_frees;
            return 0;
        }
        int m_frees = 0;
    };
    struct sCase
    {
        const char* name;
        const char* replaces;
        bool applFreed;
    };
    const sCase cases[] = {
        {"retrieval from a third party", "Replaces: held@k;to-tag=a;from-tag=b\r\n", false},
        {"directed pickup", "Replaces: held@k;to-tag=a;from-tag=b\r\nX-Brandel-Call-Type: DIR_PICK\r\n", true},
        {"no Replaces", "", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@kst";
        cKeysetAppl keyset;
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&keyset);
        ctx->setApplKind(SIP_APPL_KEYSET_LINE);
        ctx->setCallState(eInitial, false);
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = timerOf(ctx);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        auto rec = refreshRequest("INVITE", id, std::string("Require: timer\r\n") + c.replaces);
        EXPECT_FALSE(st->processSessionTimerInviteData(rec->pSipObject, nullptr));
        ASSERT_EQ(keyset.m_out.size(), 1u);
        EXPECT_EQ(keyset.m_out[0].statusCode, 420);
        EXPECT_FALSE(inUse(id));
        EXPECT_EQ(keyset.m_frees, c.applFreed ? 1 : 0);
        int rc = 0;
        const bool dialogLeft = cSipShmData::findDialogByKey(("d-" + id).c_str(), rc) != nullptr;
        EXPECT_EQ(dialogLeft, c.applFreed) << "the retrieving leg's dialog goes with it";
        st->setDialog(nullptr);
        if (dialogLeft)
            cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// A received UPDATE of an established call negotiates as an INVITE does,
// but requiring session timers without supporting them is no reason to
// refuse it (only an INVITE gets the 420): the application answers it and
// the call goes on; a Session-Expires below the configured interval gets
// 422 and the call is released.
TEST_F(cSessionTimerTest, ReceivedUpdateIsNotRefusedForRequiringTimersAlone)
{
    struct sCase
    {
        const char* name;
        std::string headers;
        int status;  // the answer sent here (0: the application answers)
    };
    const sCase cases[] = {
        {"upd-required-unsupported", "Require: timer\r\n", 0},
        {"upd-plain", "Supported: timer\r\nSession-Expires: 1800\r\n", 0},
        {"upd-too-small", "Supported: timer\r\nSession-Expires: 60\r\n", 422},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@st";
        cSipSessionTimer* st = timedCall(id, eCompleted);
        ASSERT_NE(st, nullptr);
        auto rec = refreshRequest("UPDATE", id, c.headers);
        EXPECT_EQ(st->processSessionTimerData(rec->pSipObject), c.status == 0);
        if (c.status == 0)
        {
            EXPECT_TRUE(m_timerAppl.m_out.empty());
            EXPECT_TRUE(inUse(id)) << "the established call goes on";
        }
        else
        {
            ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_timerAppl.m_out[0].statusCode, c.status);
        }
        m_timerAppl.m_out.clear();
    }
}

TEST_F(cSessionTimerTest, FirstInviteOffersTheConfiguredIntervalOfTheCall)
{
    struct sCase
    {
        bool enabled;
        bool emergency;
        bool reduced;
        std::string lines;
    };
    const sCase cases[] = {
        {true, false, false, "Session-Expires: 90;refresher=uac\r\nMin-SE: 90\r\n"},
        {true, true, false, "Session-Expires: 60;refresher=uac\r\nMin-SE: 60\r\n"},
        {true, false, true, "Session-Expires: 30;refresher=uac\r\nMin-SE: 30\r\n"},
        {false, false, false, "X-Keep: 1\r\n"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(n);
        sipControl.m_sessionTimer = c.enabled;
        cSipContext* ctx = call("first" + std::to_string(n++) + "@st", eInitial);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_emergencyCall = c.emergency ? 1 : 0;
        ctx->m_bits.m_shorterSessionTimer = c.reduced ? 1 : 0;
        // An earlier Session-Expires line is replaced; nothing else changes
        // when session timers are off.
        std::string lines = c.enabled ? "Session-Expires: 5\r\n" : "X-Keep: 1\r\n";
        cSipSessionTimer::sipConstructSessionTimerInviteHeaders(lines, ctx);
        EXPECT_EQ(lines, c.lines);
    }
}

// A media change the engine asks for with emergency session timing makes
// the refresh carry the emergency interval, also on a call that is not an
// emergency call, and the call keeps the mark for its later intervals.
TEST_F(cSessionTimerTest, EmergencySessionTimingOfAMediaRequestSetsTheRefreshInterval)
{
    struct sCase
    {
        const char* name;
        int32_t type;    // engine message type (0: none)
        bool emergency;  // the message asks for emergency session timing
        const char* lines;
        int mark;
    };
    const sCase cases[] = {
        {"media info, emergency", UCE_MSGTYPE_MEDIAINFO, true, "Session-Expires: 60;refresher=uac\r\nMin-SE: 60\r\n", 1},
        {"media request, emergency", UCE_MSGTYPE_MWC_INFO, true, "Session-Expires: 60;refresher=uac\r\nMin-SE: 60\r\n", 1},
        {"media info, ordinary", UCE_MSGTYPE_MEDIAINFO, false, "Session-Expires: 90;refresher=uac\r\nMin-SE: 90\r\n", 0},
        {"no message", 0, false, "Session-Expires: 90;refresher=uac\r\nMin-SE: 90\r\n", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(std::string("est-") + c.name + "@st", ctx, dialog, st));
        m_timerAppl.setCallContext(ctx);
        m_timerAppl.addSessionTimerToList(st);
        auto info = std::make_unique<cUceMediaInfo>();
        if (c.emergency)
            info->m_mediaFlags |= UCE_MEDIA_FLAG_EMERGENCY_SESSION_TIMING;
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        if (c.emergency)
            mwci->m_info.m_mwciFlags |= UCE_MWCI_FLAGS_EMERGENCY_SESSION_TIMING;
        const cUceBaseMsg* msg = c.type == UCE_MSGTYPE_MEDIAINFO ? reinterpret_cast<const cUceBaseMsg*>(info.get())
                                 : c.type == UCE_MSGTYPE_MWC_INFO ? reinterpret_cast<const cUceBaseMsg*>(mwci.get())
                                                                  : nullptr;
        std::string text;
        m_timerAppl.buildCommonRequestHeaders(text, ctx, dialog, "UPDATE", nullptr, msg);
        EXPECT_NE(text.find(c.lines), std::string::npos) << text;
        EXPECT_EQ(ctx->m_emergencySessionTiming, c.mark);
        EXPECT_EQ(cSipSessionTimer::getDefaultSessionTimerMin(ctx), c.mark != 0 ? 60 : 90);
        m_timerAppl.removeAndFreeSessionTimer(st);
        m_timersMade.erase(std::remove(m_timersMade.begin(), m_timersMade.end(), st), m_timersMade.end());
    }
}

TEST_F(cSessionTimerTest, TimersRunForTheirDurationAndOnlyOneAtATime)
{
    struct sCase
    {
        const char* name;
        int interval;
        int32_t refresher;
        int seconds;   // until the message (-1: no timer)
        bool refresh;  // a refresh request follows, else the call is released
    };
    const sCase cases[] = {
        {"uas-refreshes-90", 90, eSESSION_REFRESHER_UAS, 45, true},
        {"peer-refreshes-90", 90, eSESSION_REFRESHER_UAC, 80, false},
        {"peer-refreshes-20", 20, eSESSION_REFRESHER_UAC, 14, false},
        {"interval-1", 1, eSESSION_REFRESHER_UAS, -1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@st";
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        cSipSessionTimer* st = negotiated(ctx, c.interval, c.refresher);
        ASSERT_NE(st, nullptr);
        st->sipConstructAndStartSessionTimer(0);
        // A second start replaces the first: one message only.
        st->sipConstructAndStartSessionTimer(0);
        EXPECT_EQ(fire(100), c.seconds);
        if (c.seconds < 0)
        {
            EXPECT_EQ(st->m_timerId, 0u);
            continue;
        }
        EXPECT_EQ(nextQueued(100), nullptr) << "the replaced timer must not fire";
        if (c.refresh)
        {
            // Without a dialog no refresh goes out.
            EXPECT_TRUE(m_timerAppl.m_out.empty());
        }
        else
        {
            const std::vector<int32_t> sent = engineMessagesSoFar();
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0], UCE_MSGTYPE_RELEASE);
        }
        m_timerAppl.m_out.clear();
    }
}

// Every timer start is traced with the id the timer list gave, also a start
// the list refuses (its slot for that expiry is full): that one shows id 0
// and leaves no timer running.
TEST_F(cSessionTimerTest, ATimerStartIsTracedWithTheListsIdAlsoWhenRefused)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-st-added-").c_str(), 1);
    OpRttReopen();
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        const std::string id = std::string(refused ? "refused" : "accepted") + "@added";
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
        ASSERT_NE(st, nullptr);
        if (refused)
        {
            // The list takes at most 65535 timers per slot: the refresh of
            // a 90 s session (45 s) finds its slot taken up.
            uint32_t added = 0;
            while (m_timers->addTimer(45000, 0, nullptr, nullptr) != 0)
                ++added;
            ASSERT_GT(added, 0u);
        }
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        st->sipConstructAndStartSessionTimer(0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(st->m_timerId != 0, !refused);
        char expected[160];
        std::snprintf(expected, sizeof expected, "] SESSION TIMER: Call-ID[%s], Timer Added[0x%x], Refresh[UAS], "
                      "Interval[45]Sec \n System Start Time[", id.c_str(), st->m_timerId);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(expected), std::string::npos) << written;
    }
}

// A refresh that falls due while a media change of the call is open sends
// nothing and waits another half interval; the line says why in its own
// two-line wording.
TEST_F(cSessionTimerTest, ARefreshDueDuringAMediaChangeIsPutOffWithItsOwnText)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-st-pending-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::string id = "refresh-pending@st";
    cSipContext* ctx = call(id, eMediaModify);
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase* dialog = callDialog("d-" + id);
    ASSERT_NE(dialog, nullptr);
    cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
    ASSERT_NE(st, nullptr);
    st->setDialog(dialog);
    m_timerAppl.m_session = st;
    st->sipConstructAndStartSessionTimer(0);
    EXPECT_EQ(fire(100), 45);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_TRUE(m_timerAppl.m_out.empty());
    EXPECT_FALSE(st->SessionRefreshSent);
    EXPECT_EQ(fire(100), 45) << "the next refresh is due half an interval later";
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string expected =
        "] SESSION TIMER: Is pending request within same dialog ? - getOfferRcvdAnswerPending(0),             "
        "getOfferSentAnswerPending(0), getOfferExpected(0).\n"
        "                 Is call in SIP_STATE_MEDIAMODIFY? - call state(7168). "
        "No need to send a session refresh reINVITE.";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    ctx->setCallState(eCompleted, false);
}

TEST_F(cSessionTimerTest, RefreshIsAReInviteThenItsAnswerDecides)
{
    struct sCase
    {
        const char* name;
        int status;
        const char* reason;
        const char* body;    // SDP of a 200 OK
        bool released;
        int nextSeconds;     // the following timer (-1: none)
    };
    const sCase cases[] = {
        {"ok-same-sdp", 200, "OK", kRefreshSdp, false, 45},
        {"ok-other-sdp", 200, "OK", kRefreshOtherSdp, false, 15},
        {"cseq-out-of-order", 500, "CSeq Number Out of order", nullptr, false, 45},
        {"server-error", 500, "Server Error", nullptr, true, -1},
        {"gone", 481, "Call Does Not Exist", nullptr, true, -1},
        {"forbidden", 403, "Forbidden", nullptr, false, 45},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@st";
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        auto stored = sdpOf(kRefreshSdp);
        ctx->sipUpdateNetworkSideSdp(stored.get());
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        m_timerAppl.m_session = st;
        st->sipConstructAndStartSessionTimer(0);
        ASSERT_EQ(fire(100), 45);
        ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
        EXPECT_EQ(m_timerAppl.m_out[0].method, "INVITE");
        EXPECT_TRUE(st->SessionRefreshSent);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        EXPECT_EQ(m_timerAppl.m_refreshLines, "Session-Expires: 90;refresher=uac\r\nMin-SE: 90\r\n");
        EXPECT_NE(st->m_timerId, 0u) << "the answer is awaited";

        auto answer = refreshResponse(c.status, c.reason, "INVITE", id,
                               c.status == 200 ? "Session-Expires: 90;refresher=uac\r\n" : "");
        std::unique_ptr<cSdpNegotiator> sdp = c.body != nullptr ? sdpOf(c.body) : nullptr;
        EXPECT_FALSE(st->processReceivedResponse(answer->pSipObject, sdp.get()));
        EXPECT_FALSE(st->SessionRefreshSent);
        if (c.status == 200)
        {
            ASSERT_EQ(m_timerAppl.m_out.size(), 2u);
            EXPECT_EQ(m_timerAppl.m_out[1].method, "ACK");
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            EXPECT_EQ(ctx->m_bits.m_renegotiateSdp, c.body == kRefreshOtherSdp ? 1u : 0u);
        }
        const std::vector<int32_t> sent = engineMessagesSoFar();
        EXPECT_EQ(!sent.empty() && sent[0] == UCE_MSGTYPE_RELEASE, c.released);
        if (c.nextSeconds > 0)
        {
            int waited = -1;
            quv_msg_block_t* b = nextQueued(100, &waited);
            ASSERT_NE(b, nullptr);
            if (c.nextSeconds == 15)
            {
                EXPECT_GE(waited, 5) << "a renegotiation follows within 5 to 10 s";
                EXPECT_LE(waited, 10);
            }
            else
                EXPECT_EQ(waited, c.nextSeconds);
            sipFreeMsgBlockAndStruct(b);
            st->m_timerId = 0;
        }
        else if (!c.released)
        {
            EXPECT_EQ(nextQueued(100), nullptr);
        }
        m_timerAppl.m_out.clear();
        m_timerAppl.m_session = nullptr;
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// A refresh goes only on a dialog of the call's own application: a dialog
// that another handler took over is left alone, whichever method the
// refresh would use.
TEST_F(cSessionTimerTest, RefreshOnADialogOfAnotherHandlerIsNotSent)
{
    for (bool byUpdate : {false, true})
    {
        SCOPED_TRACE(byUpdate ? "UPDATE" : "re-INVITE");
        const std::string id = std::string("foreign-") + (byUpdate ? "u" : "i") + "@st";
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(id, ctx, dialog, st));
        st->m_updateMethodSesRefresh = byUpdate ? 1 : 0;
        cTimerAppl other;
        dialog->m_parent.Set(&other);
        st->sipConstructAndStartSessionTimer(0);
        ASSERT_EQ(fire(100), 45);
        EXPECT_TRUE(m_timerAppl.m_out.empty());
        EXPECT_TRUE(other.m_out.empty());
        EXPECT_FALSE(st->SessionRefreshSent);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_EQ(st->m_timerId, 0u) << "no answer is awaited";
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

TEST_F(cSessionTimerTest, ChangedSdpAfterThePeerSpokeLastIsRenegotiatedAtOnce)
{
    for (bool peerLast : {false, true})
    {
        SCOPED_TRACE(peerLast ? "peer-last" : "own-last");
        const std::string id = std::string("reneg-") + (peerLast ? "peer" : "own") + "@st";
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        auto stored = sdpOf(kRefreshSdp);
        ctx->sipUpdateNetworkSideSdp(stored.get());
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        m_timerAppl.m_session = st;
        st->sipConstructAndStartSessionTimer(0);
        ASSERT_EQ(fire(100), 45);
        ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
        // A request of the peer crossed the refresh.
        dialog->setFlag(DLG_LAST_REQUEST_FROM_PEER, peerLast);

        auto answer = refreshResponse(200, "OK", "INVITE", id, "Session-Expires: 90;refresher=uac\r\n");
        auto sdp = sdpOf(kRefreshOtherSdp);
        EXPECT_FALSE(st->processReceivedResponse(answer->pSipObject, sdp.get()));
        EXPECT_EQ(ctx->m_bits.m_renegotiateSdp, 1u);
        ASSERT_GE(m_timerAppl.m_out.size(), 2u);
        EXPECT_EQ(m_timerAppl.m_out[1].method, "ACK");
        int waited = -1;
        quv_msg_block_t* b = nextQueued(100, &waited);
        ASSERT_NE(b, nullptr);
        sipFreeMsgBlockAndStruct(b);
        st->m_timerId = 0;
        if (peerLast)
        {
            // The re-INVITE without SDP goes now; the timer keeps its period.
            ASSERT_EQ(m_timerAppl.m_out.size(), 3u);
            EXPECT_EQ(m_timerAppl.m_out[2].method, "INVITE");
            EXPECT_EQ(ctx->getCallState(), eMediaModify);
            EXPECT_EQ(waited, 45);
        }
        else
        {
            // Nothing now: the next refresh follows within 5 to 10 s.
            EXPECT_EQ(m_timerAppl.m_out.size(), 2u);
            EXPECT_GE(waited, 5);
            EXPECT_LE(waited, 10);
        }
        m_timerAppl.m_out.clear();
        m_timerAppl.m_session = nullptr;
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

TEST_F(cSessionTimerTest, TimerTakenOverAtSwitchOverRunsItsRemainder)
{
    struct sCase
    {
        const char* name;
        int32_t refresher;
        int elapsed;      // seconds of the period gone before the switch-over
        bool peerLast;    // the dialog's latest request came from the peer
        int minSeconds;   // until the message
        int maxSeconds;
        bool largeConfLeg = false;    // the leg's large-conference mark
        bool setupConference = false; // the set-up's conference mark
    };
    const sCase cases[] = {
        {"own-refresh-own-last", eSESSION_REFRESHER_UAS, 35, false, 30, 39},
        {"own-refresh-peer-last", eSESSION_REFRESHER_UAS, 35, true, 10, 10},
        {"expiry-own-last", eSESSION_REFRESHER_UAC, 70, false, 10, 10},
        {"expiry-peer-last", eSESSION_REFRESHER_UAC, 70, true, 10, 10},
        // A large-conference leg whose set-up marked a conference refreshes
        // at its remainder; either mark alone keeps the spread.
        {"large-conference-leg", eSESSION_REFRESHER_UAS, 35, false, 10, 10, true, true},
        {"large-conference-mark-only", eSESSION_REFRESHER_UAS, 35, false, 30, 39, true, false},
        {"setup-conference-mark-only", eSESSION_REFRESHER_UAS, 35, false, 30, 39, false, true},
        {"large-conference-expiry", eSESSION_REFRESHER_UAC, 70, false, 10, 10, true, true},
    };
    g_sip_time = 100000;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@so";
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        dialog->setFlag(DLG_LAST_REQUEST_FROM_PEER, c.peerLast);
        ctx->m_bits.m_largeConfCall = c.largeConfLeg ? 1 : 0;
        ctx->m_bits.m_setupConference = c.setupConference ? 1 : 0;
        cSipSessionTimer* st = negotiated(ctx, 90, c.refresher);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        st->m_sessionTimerStartTime = g_sip_time - c.elapsed;
        st->sipConstructAndStartSessionTimer(0);
        int waited = -1;
        quv_msg_block_t* b = nextQueued(100, &waited);
        ASSERT_NE(b, nullptr);
        sipFreeMsgBlockAndStruct(b);
        st->m_timerId = 0;
        EXPECT_GE(waited, c.minSeconds);
        EXPECT_LE(waited, c.maxSeconds);
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
    g_sip_time = 0;
}

TEST_F(cSessionTimerTest, ExpiryReleasesTheCallWithTheSessionReason)
{
    for (bool emergency : {false, true})
    {
        SCOPED_TRACE(emergency);
        const std::string id = std::string("expiry") + (emergency ? "1" : "0") + "@st";
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_emergencyCall = emergency ? 1 : 0;
        cSipSessionTimer* st = negotiated(ctx, 30, eSESSION_REFRESHER_UAC);
        ASSERT_NE(st, nullptr);
        st->sipConstructAndStartSessionTimer(0);
        EXPECT_EQ(fire(100), 20);
        sEngineMsg m;
        ASSERT_TRUE(receive(m, 10000));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        cUceRelease rel;
        ASSERT_GE(m.body.size(), offsetof(cUceRelease, releaseReason) + sizeof rel.releaseReason);
        std::memcpy(static_cast<void*>(&rel), m.body.data(), std::min(m.body.size(), sizeof rel));
        EXPECT_EQ(rel.releaseReason, emergency ? 84 : 45);
        drain();
    }
}

TEST_F(cSessionTimerTest, LateOrForeignExpiriesAreDiscarded)
{
    cSipContext* ctx = call("late@st", eCompleted);
    ASSERT_NE(ctx, nullptr);
    cSipSessionTimer* st = negotiated(ctx, 30, eSESSION_REFRESHER_UAC);
    ASSERT_NE(st, nullptr);

    // Fired, then the timer was stopped before its message was handled.
    st->sipConstructAndStartSessionTimer(0);
    quv_msg_block_t* b = nextQueued(100);
    ASSERT_NE(b, nullptr);
    st->stopSessionExpireTimer();
    cSipSessionTimer::sipHandleSessionTimeoutMsg(static_cast<sip_msg_struct_t*>(b->m_data));
    sipFreeMsgBlockAndStruct(b);
    EXPECT_EQ(ctx->getCallState(), eCompleted);

    // A record another process owns.
    st->sipConstructAndStartSessionTimer(0);
    b = nextQueued(100);
    ASSERT_NE(b, nullptr);
    st->m_pid = ::getpid() + 1;
    cSipSessionTimer::sipHandleSessionTimeoutMsg(static_cast<sip_msg_struct_t*>(b->m_data));
    sipFreeMsgBlockAndStruct(b);
    st->m_pid = ::getpid();
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

TEST_F(cSessionTimerTest, ExpiryThatCannotBeQueuedIsTriedAgain)
{
    cSipContext* ctx = call("requeue@st", eCompleted);
    ASSERT_NE(ctx, nullptr);
    cSipSessionTimer* st = negotiated(ctx, 30, eSESSION_REFRESHER_UAC);
    ASSERT_NE(st, nullptr);
    st->sipConstructAndStartSessionTimer(0);
    gMaxProcessQueues = 0;  // the queue refuses
    for (int i = 0; i < 25; ++i)
        m_timers->serveSlot();
    EXPECT_EQ(m_queue.getQueueLength(), 0);
    gMaxProcessQueues = 1;
    EXPECT_GE(fire(3), 0) << "queued on the next try";
    const std::vector<int32_t> sent = engineMessagesSoFar();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], UCE_MSGTYPE_RELEASE);
}

// The session timer list ending with timers still pending (the process's
// orderly stop) gives their records back with their delete: the records
// are made with new and own their timer data. Both the first start and a
// retried expiry are left pending.
TEST_F(cSessionTimerTest, PendingTimerRecordsGoWithTheListThatHeldThem)
{
    cSipContext* first = call("pending-a@st", eCompleted);
    ASSERT_NE(first, nullptr);
    cSipSessionTimer* st = negotiated(first, 90, eSESSION_REFRESHER_UAC);
    ASSERT_NE(st, nullptr);
    st->sipConstructAndStartSessionTimer(0);
    ASSERT_NE(st->m_timerId, 0u);
    cSipContext* second = call("pending-b@st", eCompleted);
    ASSERT_NE(second, nullptr);
    cSipSessionTimer* retried = negotiated(second, 30, eSESSION_REFRESHER_UAC);
    ASSERT_NE(retried, nullptr);
    retried->sipConstructAndStartSessionTimer(0);
    gMaxProcessQueues = 0;  // the expiry cannot be queued: it is tried again
    for (int i = 0; i < 25; ++i)
        m_timers->serveSlot();
    gMaxProcessQueues = 1;
    ASSERT_EQ(m_queue.getQueueLength(), 0);
    gSessionTimers = nullptr;
    m_timers.reset();
}

TEST_F(cSessionTimerTest, Tenth422InARowReleasesTheCall)
{
    cSipContext* ctx = call("loop422@st", eCompleted);
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase* dialog = callDialog("d-loop422");
    ASSERT_NE(dialog, nullptr);
    cSipSessionTimer* st = timerOf(ctx);
    ASSERT_NE(st, nullptr);
    st->setDialog(dialog);
    auto tooSmall = refreshResponse(422, "Session Interval Too Small", "INVITE", "loop422@st", "Min-SE: 120\r\n");
    for (int i = 1; i <= 9; ++i)
    {
        EXPECT_FALSE(st->processReceivedResponse(tooSmall->pSipObject, nullptr));
        EXPECT_EQ(m_timerAppl.m_out.size(), static_cast<size_t>(i)) << "retry " << i;
    }
    EXPECT_EQ(m_timerAppl.m_out.back().method, "INVITE");
    EXPECT_EQ(st->m_sessionMinExpires, 120);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_FALSE(st->processReceivedResponse(tooSmall->pSipObject, nullptr));
    const std::vector<int32_t> sent = engineMessagesSoFar();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], UCE_MSGTYPE_RELEASE);
    st->setDialog(nullptr);
    cSipShmData::freeDialogByKey("d-loop422");
}

TEST_F(cSessionTimerTest, DelayCounterCyclesBetweenTenAndTwenty)
{
    // From any point of the cycle 15, 20, 14, 19, 13, 18, 12, 17, 11, 16, 10.
    int previous = cSipSessionTimer::generateDelay(5);
    for (int i = 0; i < 22; ++i)
    {
        const int next = cSipSessionTimer::generateDelay(5);
        EXPECT_EQ(next, previous + 5 >= 21 ? previous - 6 : previous + 5);
        EXPECT_GE(next, 10);
        EXPECT_LE(next, 20);
        previous = next;
    }
}

// A media renegotiation of the session timer asks the endpoint for a new
// offer, unless engine messages already wait for the media: then it waits
// behind them as a media request of its own.
TEST_F(cSessionTimerTest, RenegotiationWaitsBehindHeldEngineMessages)
{
    for (bool held : {false, true})
    {
        SCOPED_TRACE(held);
        const std::string id = std::string("reneg") + (held ? "1" : "0") + "@st";
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(id, ctx, dialog, st));
        if (held)
        {
            auto progress = std::make_unique<cUceBaseMsg>();
            progress->m_messageId = UCE_MSGTYPE_PROGRESS;
            VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(sizeof(cUceBaseMsg)), progress.get()};
            ASSERT_EQ(uceEventQMediaMsg(ctx, &msg), 0);
        }
        st->sipMediaNegotiate();
        if (held)
        {
            EXPECT_TRUE(m_timerAppl.m_out.empty());
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            ASSERT_EQ(ctx->queuedMediaCount(), 2);
            VytComMsg_t* first = ctx->takeQMediaPtr();
            ASSERT_NE(first, nullptr);
            freeVytComMsg(first);
            const VytComMsg_t* second = ctx->frontQMediaPtr();
            ASSERT_NE(second, nullptr);
            const auto* mwci = static_cast<const cUceMultiWayCallInfo*>(second->data);
            EXPECT_EQ(mwci->m_messageId, UCE_MSGTYPE_MWC_INFO);
            EXPECT_EQ(mwci->m_info.m_multiWayCallInfoType, UCE_MWCI_MEDIA_INFO_REQ);
            ctx->deleteQMediaPtrList();
        }
        else
        {
            ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_timerAppl.m_out[0].method, "INVITE");
            EXPECT_EQ(ctx->getCallState(), eMediaModify);
            EXPECT_EQ(ctx->m_bits.m_offerExpected, 1u);
        }
        m_timerAppl.m_out.clear();
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// A re-INVITE without offer that the session timer sends (a refresh after
// a changed SDP, or a renegotiation at once) puts a basic call's
// application into its media change, so that the 200 OK with the far end's
// offer is answered as one; ICE peers that keep their candidates get the
// exchange fixed up; a renegotiation towards an endpoint behind an MTP
// awaits a hold through it.
TEST_F(cSessionTimerTest, ReInviteWithoutOfferStartsTheApplicationsMediaChange)
{
    struct sCase
    {
        const char* name;
        bool refresh;       // by the refresh timer; else a renegotiation at once
        eSipApplKind kind;
        bool iceNoUpdatedOffer;
        bool mtp;
        eApplCallState applAfter;
        uint32_t oaFixup;
        uint32_t mtpHold;
    };
    const sCase cases[] = {
        {"refresh of a basic call", true, SIP_APPL_BASIC_CALL, false, false, APPL_CALL_MEDIA_MODIFY, 0, 0},
        {"refresh with ICE fix-up", true, SIP_APPL_BASIC_CALL, true, false, APPL_CALL_MEDIA_MODIFY, 1, 0},
        {"renegotiation of a trunk call", false, SIP_APPL_NETELEM, false, false, APPL_CALL_ACTIVE, 0, 0},
        {"refresh of a trunk call", true, SIP_APPL_NETELEM, false, false, APPL_CALL_ACTIVE, 0, 0},
        {"renegotiation of a basic call", false, SIP_APPL_BASIC_CALL, false, false, APPL_CALL_MEDIA_MODIFY, 0, 0},
        {"renegotiation with ICE fix-up", false, SIP_APPL_BASIC_CALL, true, false, APPL_CALL_MEDIA_MODIFY, 1, 0},
        {"renegotiation through an MTP", false, SIP_APPL_BASIC_CALL, false, true, APPL_CALL_MEDIA_MODIFY, 0, 1},
    };
    sipCmnControl.m_iceInterworking = true;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("nooffer") + std::to_string(&c - cases) + "@st";
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(id, ctx, dialog, st));
        ctx->setApplKind(c.kind);
        ctx->m_bits.m_xlaEpAttrMtp = c.mtp ? 1 : 0;
        auto stored = sdpOf(kRefreshSdp);
        ctx->sipUpdateNetworkSideSdp(stored.get());
        sipCmnControl.m_iceNoUpdatedOffer = c.iceNoUpdatedOffer;
        m_timerAppl.setCallState(APPL_CALL_ACTIVE);
        m_timerAppl.m_session = st;
        if (c.refresh)
        {
            ctx->m_bits.m_renegotiateSdp = 1;
            st->sipConstructAndStartSessionTimer(0);
            ASSERT_EQ(fire(100), 45);
        }
        else
            st->sipMediaNegotiate();
        ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
        EXPECT_EQ(m_timerAppl.m_out[0].method, "INVITE");
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        EXPECT_EQ(ctx->m_bits.m_offerExpected, 1u);
        // The offer of the answer is the far end's request to the engine,
        // not the acknowledgement of one the engine made.
        EXPECT_EQ(ctx->m_mwciInfo, 1u);
        EXPECT_EQ(m_timerAppl.getCallState(), c.applAfter);
        EXPECT_EQ(ctx->m_bits.m_oaFixup, c.oaFixup);
        EXPECT_EQ(ctx->m_bits.m_mtpHoldCall, c.mtpHold);
        // The wait for the answer would fire in a later case's slot of the
        // shared timer list and be taken for that case's refresh.
        st->stopSessionExpireTimer();
        m_timerAppl.m_out.clear();
        m_timerAppl.m_session = nullptr;
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
    sipCmnControl.m_iceInterworking = false;
    sipCmnControl.m_iceNoUpdatedOffer = false;
    m_timerAppl.setCallState(APPL_CALL_IDLE);
}

// A refresh of a call that keeps no SDP goes without one, to fetch the far
// end's offer for the engine; refused, or lost on the wire, it fetches
// none, and the mark of the fetched offer does not outlive it (it would
// turn the engine's next media change's answer into a request).
TEST_F(cSessionTimerTest, RefreshWithoutSdpThatGetsNo200LeavesNoFetchedOfferMark)
{
    struct sCase
    {
        const char* name;
        int status;    // of the answer, 0 for a transport error
        const char* reason;
    };
    const sCase cases[] = {
        {"forbidden", 403, "Forbidden"},
        {"not acceptable", 488, "Not Acceptable Here"},
        {"lost on the wire", 0, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("nosdp-") + std::to_string(&c - cases) + "@st";
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(id, ctx, dialog, st));
        ASSERT_EQ(ctx->getSdpMsg(), nullptr);
        m_timerAppl.m_session = st;
        m_timerAppl.setCallContext(ctx);
        m_timerAppl.addSessionTimerToList(st);
        st->sipConstructAndStartSessionTimer(0);
        ASSERT_EQ(fire(100), 45);
        ASSERT_TRUE(st->SessionRefreshSent);
        ASSERT_EQ(ctx->m_mwciInfo, 1u);
        if (c.status != 0)
        {
            auto answer = refreshResponse(c.status, c.reason, "INVITE", id, "");
            EXPECT_FALSE(st->processReceivedResponse(answer->pSipObject, nullptr));
        }
        else
        {
            cSipEvent error;
            error.m_eventId = cSipEvent::eTransportError;
            EXPECT_EQ(m_timerAppl.sipProcessTransportError(error), 0);
        }
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_EQ(ctx->m_mwciInfo, 0u);
        st->stopSessionExpireTimer();
        engineMessagesSoFar();
        m_timerAppl.m_out.clear();
        m_timerAppl.m_session = nullptr;
        m_timerAppl.setCallContext(nullptr);
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

TEST_F(cSessionTimerTest, TransportErrorOfARefreshOrOfAnEngineMediaChange)
{
    const std::string id = "terr@st";
    cSipContext* ctx = call(id, eCompleted);
    ASSERT_NE(ctx, nullptr);
    auto stored = sdpOf(kRefreshSdp);
    ctx->sipUpdateNetworkSideSdp(stored.get());
    cSipDialogBase* dialog = callDialog("d-" + id);
    ASSERT_NE(dialog, nullptr);
    cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
    ASSERT_NE(st, nullptr);
    st->setDialog(dialog);
    m_timerAppl.m_session = st;
    m_timerAppl.setCallContext(ctx);
    m_timerAppl.addSessionTimerToList(st);
    st->sipConstructAndStartSessionTimer(0);
    ASSERT_EQ(fire(100), 45);
    ASSERT_TRUE(st->SessionRefreshSent);
    const std::size_t hooks = m_timerAppl.m_out.size();

    // The refresh could not be sent: the session timer tries again later,
    // the call is back in Completed and the application hears nothing.
    cSipEvent error;
    error.m_eventId = cSipEvent::eTransportError;
    EXPECT_EQ(m_timerAppl.sipProcessTransportError(error), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_EQ(st->m_refreshRetryCount, 1);
    EXPECT_NE(st->m_timerId, 0u);
    EXPECT_EQ(m_timerAppl.m_out.size(), hooks);
    EXPECT_TRUE(engineMessagesSoFar().empty());

    // A media change the engine asked for failed on the wire: it is told.
    st->SessionRefreshSent = false;
    ctx->setCallState(eMediaModify, false);
    ctx->m_bits.m_mediaModifyReplyRequired = 1;
    EXPECT_EQ(m_timerAppl.sipProcessTransportError(error), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    // The call leaves the media change and owes the engine no other answer.
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_EQ(ctx->m_bits.m_mediaModifyReplyRequired, 0u);

    m_timerAppl.m_session = nullptr;
    m_timerAppl.setCallContext(nullptr);
    st->setDialog(nullptr);
    cSipShmData::freeDialogByKey(("d-" + id).c_str());
}

// A transaction time-out of a call with a session timer: while the call
// lives, a time-out of the timer's own refresh is the timer's alone (no
// application hook, the mobile-client INVITE timer goes on); one the timer
// did not send, or any time-out once the call is Terminated (the timer is
// then not asked), is the application's, which stops that INVITE timer.
TEST_F(cSessionTimerTest, TransactionTimeoutOfARefreshIsTheSessionTimers)
{
    struct cCountingAppl : cTimerAppl
    {
        int m_timerHooks = 0;
        int sipProcessApplicationTimerEvent(cSipEvent&) override { return ++m_timerHooks, 0; }
    };
    struct sCase
    {
        const char* name;
        int32_t state;
        bool refreshSent;
        bool application;
    };
    const sCase cases[] = {
        {"refresh of a live call", eCompleted, true, false},
        {"no refresh out", eCompleted, false, true},
        {"terminated call", eTerminated, true, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("txto-") + std::to_string(&c - cases) + "@st";
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(id, ctx, dialog, st));
        cCountingAppl appl;
        appl.setCallContext(ctx);
        appl.addSessionTimerToList(st);
        ctx->setCallState(c.state, false);
        st->SessionRefreshSent = c.refreshSent;
        appl.m_mobileInviteTimerRunning = 1;
        cSipEvent timeout;
        timeout.m_eventId = cSipEvent::eTxTimeout;
        EXPECT_EQ(appl.sipProcessTimerEvent(timeout), 0);
        EXPECT_EQ(appl.m_timerHooks, c.application ? 1 : 0);
        EXPECT_EQ(appl.m_mobileInviteTimerRunning, c.application ? 0 : 1);
        // The timer was asked only while the call lived.
        EXPECT_EQ(st->SessionRefreshSent, c.state == eTerminated && c.refreshSent);
        engineMessagesSoFar();
        st->setDialog(nullptr);
        appl.removeAndFreeSessionTimer(st);
        m_timersMade.erase(std::remove(m_timersMade.begin(), m_timersMade.end(), st), m_timersMade.end());
        appl.setCallContext(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// A refresh that failed on the wire leaves no time-out of its transaction
// running (it would release the call half a minute later instead of the
// retry); the release after the third failure also stops the INVITE's
// retransmission and time-out timers.
TEST_F(cSessionTimerTest, FailedRefreshStopsItsTransactionTimers)
{
    struct sCase
    {
        const char* name;
        bool byUpdate;
        const char* method;
        int32_t txType;
    };
    const sCase cases[] = {
        {"re-INVITE", false, "INVITE", SIP_TX_INV_CLIENT},
        {"UPDATE", true, "UPDATE", SIP_TX_NONINV_CLIENT},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("txstop-") + c.method + "@st";
        cSipContext* ctx = nullptr;
        cSipDialogBase* dialog = nullptr;
        cSipSessionTimer* st = nullptr;
        ASSERT_TRUE(callWithTimer(id, ctx, dialog, st));
        st->m_updateMethodSesRefresh = c.byUpdate ? 1 : 0;
        m_timerAppl.setCallContext(ctx);
        m_timerAppl.addSessionTimerToList(st);
        auto refresh = std::make_unique<cSipTransactionBase>();
        std::strcpy(refresh->m_method, c.method);
        refresh->m_txType = c.txType;
        refresh->m_transportType = WIB_TT_UDP;
        dialog->addTransaction(refresh.get());
        std::unique_ptr<cSipTransactionBase> invite;
        if (c.byUpdate)
        {
            // The call's first INVITE, long answered, keeps its timers.
            invite = std::make_unique<cSipTransactionBase>();
            std::strcpy(invite->m_method, "INVITE");
            invite->m_txType = SIP_TX_INV_CLIENT;
            dialog->addTransaction(invite.get());
        }
        cSipTransactionBase* inviteTx = c.byUpdate ? invite.get() : refresh.get();

        cSipEvent error;
        error.m_eventId = cSipEvent::eTransportError;
        for (int attempt = 1; attempt <= 3; ++attempt)
        {
            SCOPED_TRACE(attempt);
            st->SessionRefreshSent = true;
            refresh->startTimer(refresh->timerB, cSipTimer::eT1x64, SIP_TX_TIMER_B);
            refresh->startTimer(refresh->timerA, cSipTimer::eT1x1, SIP_TX_TIMER_A);
            EXPECT_EQ(m_timerAppl.sipProcessTransportError(error), 0);
            EXPECT_EQ(refresh->timerB.m_expiry, 0);
            EXPECT_EQ(st->m_refreshRetryCount, attempt);
            if (attempt < 3)
            {
                // Tried again after a quarter of the interval; A goes on.
                EXPECT_NE(st->m_timerId, 0u);
                EXPECT_NE(refresh->timerA.m_expiry, 0);
                EXPECT_TRUE(engineMessagesSoFar().empty());
            }
        }
        // The third failure released the call: the INVITE's A is stopped
        // too (B of a re-INVITE already was).
        EXPECT_EQ(inviteTx->timerA.m_expiry, 0);
        EXPECT_EQ(inviteTx->timerB.m_expiry, 0);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        for (cSipTransactionBase* tx : {refresh.get(), invite.get()})
            if (tx != nullptr)
            {
                cSipTransactionBase::stopTimer(tx->timerA);
                cSipTransactionBase::stopTimer(tx->timerB);
                dialog->removeTransaction(tx);
            }
        st->stopSessionExpireTimer();
        m_timerAppl.setCallContext(nullptr);
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
        drain();
    }
}

// A QSIG call's refresh: a re-INVITE without SDP moves its QSIG record to
// media modification; the answer leaves a call not yet answered waiting in
// Proceeding; a call-independent connection takes a changed description
// as it stands instead of renegotiating.
TEST_F(cSessionTimerTest, RefreshOfAQsigCall)
{
    struct sCase
    {
        const char* name;
        int32_t callType;
        int32_t qsigState;
        int32_t callState;
        bool renegotiate;    // the refresh goes without SDP
        const char* answer;  // SDP of the 200 OK
        int32_t qsigAfterRefresh;
        int32_t stateAfter;
        uint32_t renegotiateAfter;
        bool secureGateway;  // a secure-path (version 2) gateway
        int16_t speAfter;    // its secure-path state after the refresh
    };
    const int16_t NONE = cSipQsigAppl::eSpeNone, TO_SEND = cSipQsigAppl::eSpeInvToSend;
    const int32_t ACTIVE = cSipQsigAppl::eQsigActive, RINGING = cSipQsigAppl::eQsigRinging,
                  MODIFY = cSipQsigAppl::eQsigMediaModify;
    const sCase cases[] = {
        {"bearer, same SDP", cSipQsigAppl::eQsigCallBearer, ACTIVE, eCompleted, false, kRefreshSdp, ACTIVE, eCompleted, 0,
         true, NONE},
        {"bearer, other SDP", cSipQsigAppl::eQsigCallBearer, ACTIVE, eCompleted, false, kRefreshOtherSdp, ACTIVE,
         eCompleted, 1, false, NONE},
        {"bearer, ringing", cSipQsigAppl::eQsigCallBearer, RINGING, eProceeding, false, kRefreshSdp, RINGING, eProceeding,
         0, false, NONE},
        {"message waiting, other SDP", cSipQsigAppl::eQsigCallMwi, ACTIVE, eCompleted, false, kRefreshOtherSdp, ACTIVE,
         eCompleted, 0, false, NONE},
        {"renegotiation", cSipQsigAppl::eQsigCallBearer, ACTIVE, eCompleted, true, nullptr, MODIFY, eMediaModify, 1, false,
         NONE},
        // The re-INVITE without SDP fetches an offer: a secure-path gateway
        // sends its secure-path request with it.
        {"renegotiation, secure-path gateway", cSipQsigAppl::eQsigCallBearer, ACTIVE, eCompleted, true, nullptr, MODIFY,
         eMediaModify, 1, true, TO_SEND},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@qsigst";
        cSipQsigAppl qsig{};
        qsig.m_callType = c.callType;
        qsig.m_qsigState = c.qsigState;
        qsig.m_sipqV2 = c.secureGateway;
        m_timerAppl.m_qsig = &qsig;
        cSipContext* ctx = call(id, c.callState);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_QSIG);
        auto stored = sdpOf(kRefreshSdp);
        ctx->sipUpdateNetworkSideSdp(stored.get());
        ctx->m_bits.m_renegotiateSdp = c.renegotiate ? 1 : 0;
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        m_timerAppl.m_session = st;
        st->sipConstructAndStartSessionTimer(0);
        ASSERT_EQ(fire(100), 45);
        ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
        EXPECT_EQ(m_timerAppl.m_out[0].method, "INVITE");
        EXPECT_EQ(qsig.m_qsigState, c.qsigAfterRefresh);
        EXPECT_EQ(qsig.m_speState, c.speAfter);
        if (c.answer != nullptr)
        {
            auto answer = refreshResponse(200, "OK", "INVITE", id, "Session-Expires: 90;refresher=uac\r\n");
            std::unique_ptr<cSdpNegotiator> sdp = sdpOf(c.answer);
            EXPECT_FALSE(st->processReceivedResponse(answer->pSipObject, sdp.get()));
            ASSERT_EQ(m_timerAppl.m_out.size(), 2u);
            EXPECT_EQ(m_timerAppl.m_out[1].method, "ACK");
            // The far end's description the call keeps now.
            auto kept = sdpOf(c.answer);
            EXPECT_TRUE(st->compareSDP(kept.get(), false) || c.renegotiateAfter != 0);
        }
        EXPECT_EQ(ctx->getCallState(), c.stateAfter);
        EXPECT_EQ(ctx->m_bits.m_renegotiateSdp, c.renegotiateAfter);
        engineMessagesSoFar();
        // The next refresh of this call is not part of the case.
        if (st->m_timerId != 0)
            st->sipRemoveSessionTimerData(st->m_timerId);
        st->m_timerId = 0;
        while (quv_msg_block_t* b = nextQueued(0))
            sipFreeMsgBlockAndStruct(b);
        m_timerAppl.m_out.clear();
        m_timerAppl.m_session = nullptr;
        m_timerAppl.m_qsig = nullptr;
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// A QSIG call that the session timer moves to media modification (a refresh
// without SDP, or the renegotiation itself) changes its QSIG state through
// the QSIG record, which traces the change.
TEST_F(cSessionTimerTest, QsigCallEnteringMediaModificationTracesItsStateChange)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-st-qsig-").c_str(), 1);
    OpRttReopen();
    for (const bool refresh : {true, false})
    {
        SCOPED_TRACE(refresh ? "refresh without SDP" : "renegotiation");
        const std::string id = std::string(refresh ? "refresh" : "renegotiate") + "@qsigtrace";
        cSipQsigAppl qsig{};
        qsig.m_callType = cSipQsigAppl::eQsigCallBearer;
        qsig.m_qsigState = cSipQsigAppl::eQsigActive;
        m_timerAppl.m_qsig = &qsig;
        cSipContext* ctx = call(id, eCompleted);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_QSIG);
        auto stored = sdpOf(kRefreshSdp);
        ctx->sipUpdateNetworkSideSdp(stored.get());
        ctx->m_bits.m_renegotiateSdp = 1;
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = negotiated(ctx, 90, eSESSION_REFRESHER_UAS);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        m_timerAppl.m_session = st;
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        if (refresh)
        {
            st->sipConstructAndStartSessionTimer(0);
            ASSERT_EQ(fire(100), 45);
        }
        else
            st->sipMediaNegotiate();
        OpRttSetFacilityMask(sipTraceId(), 0);
        ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
        EXPECT_EQ(m_timerAppl.m_out[0].method, "INVITE");
        EXPECT_EQ(qsig.m_qsigState, cSipQsigAppl::eQsigMediaModify);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::string change = "*** Changing QSIG State from (" + std::to_string(cSipQsigAppl::eQsigActive) + ")";
        const std::size_t at = written.find(change);
        ASSERT_NE(at, std::string::npos) << written;
        EXPECT_NE(written.find(" to (" + std::to_string(cSipQsigAppl::eQsigMediaModify) + ")", at), std::string::npos)
            << written;
        engineMessagesSoFar();
        if (st->m_timerId != 0)
            st->sipRemoveSessionTimerData(st->m_timerId);
        st->m_timerId = 0;
        while (quv_msg_block_t* b = nextQueued(0))
            sipFreeMsgBlockAndStruct(b);
        m_timerAppl.m_out.clear();
        m_timerAppl.m_session = nullptr;
        m_timerAppl.m_qsig = nullptr;
        st->setDialog(nullptr);
        ctx->setCallState(eCompleted, false);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// A re-INVITE of an established QSIG call: a call-independent connection
// takes its description as the far end's and answers it as a refresh at
// once; a bearer call with a changed description goes on as a media change.
TEST_F(cSessionTimerTest, ReInviteOfAQsigCall)
{
    struct sCase
    {
        const char* name;
        int32_t callType;
        int32_t callState;
        bool goOn;          // the state table takes the INVITE
        uint32_t offerAnswer;  // after
        bool keptOther;     // the call keeps the INVITE's description
    };
    const sCase cases[] = {
        {"message waiting", cSipQsigAppl::eQsigCallMwi, eCompleted, false, 2, true},
        {"network pickup", cSipQsigAppl::eQsigCallNwCpu, eCompleted, false, 2, true},
        {"bearer", cSipQsigAppl::eQsigCallBearer, eCompleted, true, 3, false},
        {"bearer, proceeding", cSipQsigAppl::eQsigCallBearer, eProceeding, true, 3, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@qsigre";
        cSipQsigAppl qsig{};
        qsig.m_callType = c.callType;
        m_timerAppl.m_qsig = &qsig;
        cSipContext* ctx = call(id, c.callState);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_QSIG);
        ctx->m_bits.m_offerAnswerState = 3;
        auto stored = sdpOf(kRefreshSdp);
        ctx->sipUpdateNetworkSideSdp(stored.get());
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = timerOf(ctx);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        auto rec = refreshRequest("INVITE", id, "Supported: timer\r\n");
        auto other = sdpOf(kRefreshOtherSdp);
        EXPECT_EQ(st->processSessionTimerInviteData(rec->pSipObject, other.get()), c.goOn);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswer);
        EXPECT_EQ(st->compareSDP(other.get(), true), c.keptOther);
        if (!c.goOn)
        {
            ASSERT_EQ(m_timerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_timerAppl.m_out[0].statusCode, 200);
        }
        m_timerAppl.m_out.clear();
        m_timerAppl.m_qsig = nullptr;
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// With the engine's SETUP that the call keeps for a retry, the INVITE sent
// again after a 422 is built from that SETUP and rings as the first one
// did; without it, neither.
TEST_F(cSessionTimerTest, TheInviteAfterA422IsBuiltFromTheKeptSetupAndRingsAsTheFirst)
{
    for (bool keptSetup : {true, false})
    {
        SCOPED_TRACE(keptSetup ? "SETUP kept" : "no SETUP kept");
        const std::string id = std::string("again422-") + (keptSetup ? "s" : "n") + "@st";
        cSipContext* ctx = call(id, eCalling);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = callDialog("d-" + id);
        ASSERT_NE(dialog, nullptr);
        cSipSessionTimer* st = timerOf(ctx);
        ASSERT_NE(st, nullptr);
        st->setDialog(dialog);
        ctx->createOptInfo();
        ctx->getOptInfo()->m_distRngAllowed = 3;
        cUceSetup setup;
        VytComMsg_t kept{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceSetup::kFixedLength),
                         &setup};
        if (keptSetup)
            ctx->m_VytComMsgPtr = copyVytComMsg_t(&kept);
        auto tooSmall = refreshResponse(422, "Session Interval Too Small", "INVITE", id, "Min-SE: 120\r\n");
        m_timerAppl.m_uceMsg = nullptr;
        m_timerAppl.m_distinctiveRinging = 0;
        EXPECT_FALSE(st->processReceivedResponse(tooSmall->pSipObject, nullptr));
        ASSERT_FALSE(m_timerAppl.m_out.empty());
        EXPECT_EQ(m_timerAppl.m_out.back().method, "INVITE");
        EXPECT_EQ(m_timerAppl.m_uceMsg != nullptr, keptSetup);
        if (keptSetup)
        {
            EXPECT_EQ(m_timerAppl.m_uceMsg, ctx->m_VytComMsgPtr);
        }
        EXPECT_EQ(m_timerAppl.m_distinctiveRinging, keptSetup ? 3 : 0);
        sipFreeStoredPlatformMsg(ctx);
        m_timerAppl.m_out.clear();
        st->setDialog(nullptr);
        cSipShmData::freeDialogByKey(("d-" + id).c_str());
    }
}

// The INVITE sent again after a 422 carries what the set-up gave the first
// one (its header lines and diversions), with the 422's interval.
TEST_F(cSessionTimerTest, TheInviteAfterA422KeepsTheSetUpsHeadersAndDiversions)
{
    cSipContext* ctx = call("again422@st", eCompleted);
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase* dialog = callDialog("d-again422");
    ASSERT_NE(dialog, nullptr);
    cSipSessionTimer* st = timerOf(ctx);
    ASSERT_NE(st, nullptr);
    st->setDialog(dialog);
    ctx->createOptInfo();
    ctx->getOptInfo()->m_transparencyPart = "X-Trunk-Tag: east\r\nMin-SE: 90\r\nSession-Expires: 90\r\n";
    ctx->getOptInfo()->m_optHdr = std::make_shared<genOptHdr>();
    auto tooSmall = refreshResponse(422, "Session Interval Too Small", "INVITE", "again422@st", "Min-SE: 120\r\n");
    EXPECT_FALSE(st->processReceivedResponse(tooSmall->pSipObject, nullptr));
    ASSERT_FALSE(m_timerAppl.m_out.empty());
    const sApplOut& out = m_timerAppl.m_out.back();
    EXPECT_EQ(out.method, "INVITE");
    EXPECT_NE(out.headerText.find("X-Trunk-Tag: east\r\n"), std::string::npos) << out.headerText;
    EXPECT_NE(out.headerText.find("Min-SE: 120\r\n"), std::string::npos) << out.headerText;
    EXPECT_EQ(out.headerText.find("Min-SE: 90"), std::string::npos) << out.headerText;
    EXPECT_TRUE(out.optHdr);
    st->setDialog(nullptr);
    cSipShmData::freeDialogByKey("d-again422");
}

// An interval beyond what the timer list counts in milliseconds (a peer may
// ask for any Session-Expires) is held at the longest timer: a refresh due
// in 4,294,968 s must not wrap into one due in under a second.
TEST_F(cSessionTimerTest, AHugeIntervalIsNotWrappedIntoAShortTimer)
{
    cSipContext* ctx = call("huge@st", eCompleted);
    ASSERT_NE(ctx, nullptr);
    cSipSessionTimer* st = negotiated(ctx, 2 * 4294968, eSESSION_REFRESHER_UAS);
    ASSERT_NE(st, nullptr);
    st->sipConstructAndStartSessionTimer(0);
    EXPECT_NE(st->m_timerId, 0u);
    EXPECT_EQ(fire(100), -1);
}
