// Received SIP messages on their process thread: what matches no dialog
// and no transaction is answered by its kind (or dropped) and may end the
// call it names; a dialog of the other process group or of the other kind
// refuses the request; the session timers follow a change of role on the
// threads that own the calls; a call-engine message that the call's UPDATE
// handler holds stays with it and comes back, once the handler is idle,
// before any newer queue message; an in-dialog INFO reaches the call's INFO
// handler or its dialog by the call's kind and the INFO's body.
#include "OpOperationMode.h"
#include "OpOvl.h"
#include "OpRtt.h"
#include "OpTime.h"
#include "TtudMessages.h"
#include "UceAnswer.h"
#include "UceProgress.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEventData.h"
#include "sipHash.h"
#include "sipInfoHandler.h"
#include "sipInFlight.h"
#include "sipQMessageDelete.h"
#include "sipRefusedInvites.h"
#include "sipStateTestFixture.h"
#include "sipStatistics.h"
#include "sipTestRecord.h"
#include "sipThreads.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"
#include "sipUph.h"
#include "cSdpNegotiator.h"
#include "sipTrace.h"
#include "VytCfg.h"
#include "VytTestDirs.h"
#include "XlaData.h"

#include "sipCmnThreads.h"
#include "sipCmnVytComSepList.h"

#include <cstring>
#include <memory>
#include <climits>
#include <new>
#include <string>
#include <vector>

namespace
{
std::string networkRequest(const std::string& method, const std::string& callId, const std::string& toTag,
                    const std::string& extra = "")
{
    return method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-" + method + callId + "\r\n"
           "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
           "To: <sip:2001@10.0.0.1>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + callId + "\r\nCSeq: 5 " + method + "\r\nMax-Forwards: 70\r\n" + extra +
           "Content-Length: 0\r\n\r\n";
}

class UagateNetworkTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
        sipCmnControl.setTtudAlias(0, kEngine);
    }
    void SetUp() override
    {
        activeProcess = true;
        sipControl.m_respond481ToSubscribeWithToTag = false;
        drain();
    }
    void TearDown() override
    {
        for (const std::string& key : m_dialogKeys)
        {
            int rc = 0;
            if (cSipShmData::findDialogByKey(key.c_str(), rc) != nullptr)
                cSipShmData::freeDialogByKey(key.c_str());
        }
        cSipStateTest::TearDown();
    }

    // A dialog of the store under Call-ID ":" tag, of the kind (1
    // subscription, 2 INVITE), made by this process group or the other.
    cSipDialogBase* storeDialog(const std::string& callId, const std::string& tag, int32_t kind, bool ownGroup)
    {
        const std::string key = callId + ":" + tag;
        int rc = -1;
        cSipDialogBase* d = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
        if (d == nullptr)
            return nullptr;
        ::new (d) cSipDialogBase();
        d->setKey(key.c_str());
        d->setLocalTag(tag);
        d->setDialogType(kind);
        d->m_processFlags = ownGroup ? DLG_CREATED_BY_ACTIVE : 0;
        cSipShmData::insertDialogList(d, rc);
        if (rc != cSipShmData::SUCCESS)
            return nullptr;
        m_dialogKeys.push_back(key);
        return d;
    }

    // Runs one received text through the handler: its result.
    static int handle(const std::string& text, bool* keptOut = nullptr)
    {
        auto rec = siptest::parsedRecord(text);
        cSipContext* ctx = nullptr;
        bool kept = false;
        const int rc = sipHandleNetworkMessage(rec.get(), ctx, true, kept);
        if (keptOut != nullptr)
            *keptOut = kept;
        if (kept)
            rec.release();
        return rc;
    }

    // The transport-out messages (head and text) sent so far.
    static std::vector<std::string> sentMessages()
    {
        static constexpr int32_t kMarker = 0x7A5C0002;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        std::vector<std::string> messages;
        if (VytComSendMessage(kEngine, &marker, 0) != VytSuccess)
        {
            ADD_FAILURE() << "marker not sent: " << ___VytErrno;
            return messages;
        }
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.size() > TTUD_OUT_HEAD_SIZE)
                messages.push_back(m.body);
        return messages;
    }
    // Status lines of the answers sent to the transport so far.
    static std::vector<std::string> answers()
    {
        std::vector<std::string> lines;
        for (const std::string& body : sentMessages())
        {
            const std::string text = body.substr(TTUD_OUT_HEAD_SIZE);
            lines.push_back(text.substr(0, text.find("\r\n")));
        }
        return lines;
    }

    std::vector<std::string> m_dialogKeys;
};
} // namespace

TEST_F(UagateNetworkTest, MessagesWithoutDialogOrTransaction)
{
    // The call of "live@n" has its dialog tagged "own"; "bare@n" has none.
    cSipContext* live = newCall("live@n");
    cSipContext* bare = newCall("bare@n");
    ASSERT_NE(live, nullptr);
    ASSERT_NE(bare, nullptr);
    cSipDialogBase* dialog = storeDialog("live-dialog@n", "own", 2, true);
    ASSERT_NE(dialog, nullptr);
    live->setApplicationDialog(dialog);

    struct sCase
    {
        const char* name;
        std::string text;
        bool respond481ToSubscribe;
        int result;
        const char* answer;  // status line, or null: none
        const char* endedCall;  // the call that is cleaned up, or null
    };
    const std::string response = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-r\r\n"
                                 "From: <sip:2001@10.0.0.1>;tag=a\r\nTo: <sip:2002@10.0.0.2>;tag=b\r\n"
                                 "Call-ID: live@n\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    const sCase cases[] = {
        {"stray response", response, false, 1, nullptr, nullptr},
        {"message", networkRequest("MESSAGE", "nobody@n", ""), false, 0, "SIP/2.0 405 Method Not Allowed", nullptr},
        {"bye of no call", networkRequest("BYE", "nobody@n", "x"), false, 0, "SIP/2.0 481 Call/Transaction Does Not Exist",
         nullptr},
        {"cancel never ends the call", networkRequest("CANCEL", "live@n", ""), false, 0,
         "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr},
        {"bye with another tag", networkRequest("BYE", "live@n", "other"), false, 0,
         "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr},
        {"ack", networkRequest("ACK", "live@n", "x"), false, 0, nullptr, nullptr},
        {"options with to tag", networkRequest("OPTIONS", "nobody@n", "x"), false, 1,
         "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr},
        // Handed to the dialog layer for the options application (its 200 is
        // proven on the wire); this harness keeps no transactions, so the
        // dialog layer refuses it.
        {"options goes to the dialog layer", networkRequest("OPTIONS", "nobody@n", ""), false, 1,
         "SIP/2.0 503 Service Unavailable", nullptr},
        {"keyset notify", networkRequest("NOTIFY", "nobody@n", "x", "Event: keyset-info\r\n"), false, 0,
         "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr},
        {"subscribe with to tag, key on", networkRequest("SUBSCRIBE", "nobody@n", "x", "Event: dialog\r\n"), true, 1,
         "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr},
        {"bye with the call's own tag", networkRequest("BYE", "live@n", "own"), false, 0,
         "SIP/2.0 481 Call/Transaction Does Not Exist", "live@n"},
        {"bye of a call without dialog", networkRequest("BYE", "bare@n", "any"), false, 0,
         "SIP/2.0 481 Call/Transaction Does Not Exist", "bare@n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_respond481ToSubscribeWithToTag = c.respond481ToSubscribe;
        EXPECT_EQ(handle(c.text), c.result);
        const std::vector<std::string> sent = answers();
        if (c.answer == nullptr)
            EXPECT_TRUE(sent.empty()) << sent.front();
        else
            EXPECT_EQ(sent, std::vector<std::string>{c.answer});
        // The cases that end a call come last.
        if (c.endedCall != nullptr)
            EXPECT_FALSE(inUse(c.endedCall));
        else
            EXPECT_TRUE(inUse("live@n") && inUse("bare@n"));
    }
}

// The transaction the dispatcher found for a message rides in the record to
// the thread that owns it, which takes it while none of its transactions
// left the table since; else the key is looked up again, for the
// transaction may be gone (taken, on the wrong thread, with the marks of
// another thread's slot).
TEST_F(UagateNetworkTest, TheOwnerTakesTheDispatchersTransactionOnlyWhileItIsSurelyFiled)
{
    // A store of the test's own, this thread the first of eight process
    // threads; all put back however the test ends.
    struct sThreadedStore
    {
        sThreadedStore()
        {
            store.init();
            pSipTimerTxData = &store;
            sipCmnControl.setMultiThreaded(true);
            gFirstProcessThreadId = static_cast<int>(sip_pthread_self());
            gMaxProcessQueues = 8;
        }
        ~sThreadedStore()
        {
            store.cleanUpHashTable(true);
            pSipTimerTxData = nullptr;
            sipCmnControl.setMultiThreaded(false);
            gMaxProcessQueues = 0;
            gFirstProcessThreadId = INT_MAX;
        }
        cSipTimerTxData store;
    } threaded;
    cSipTimerTxData* store = &threaded.store;
    const std::string text = "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-owned\r\n"
                             "From: <sip:2001@10.0.0.1>;tag=a\r\nTo: <sip:2002@10.0.0.2>;tag=b\r\n"
                             "Call-ID: owned-tx@n\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    enum eAfter
    {
        NOTHING,
        ANOTHER_FREED,
        FREED,
        TAKEN_OUT,
        FREED_WHILE_ON_ANOTHER_THREAD,
    };
    struct sCase
    {
        const char* name;
        eAfter after;
        bool found;  // the dispatcher's transaction is the answer; else none
    };
    const sCase cases[] = {
        {"nothing left the table", NOTHING, true},
        {"another of the thread freed", ANOTHER_FREED, true},
        {"the transaction freed", FREED, false},
        {"the transaction taken out of the table", TAKEN_OUT, false},
        {"dispatched to another thread, freed here", FREED_WHILE_ON_ANOTHER_THREAD, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rec = siptest::parsedRecord(text);
        ASSERT_NE(rec, nullptr);
        cSip* sip = rec->pSipObject;
        std::string key;
        getTxId(sip, key);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(key, "INVITE");
        cSipTransactionBase* other = cSipTransactionBase::getNewTransaction("other-tx@n:z9:INVITE", "INVITE");
        ASSERT_NE(tx, nullptr);
        ASSERT_NE(other, nullptr);
        const int own = tx->m_threadId;
        ASSERT_EQ(own, sipGetSelfThreadIdx());
        if (c.after == FREED_WHILE_ON_ANOTHER_THREAD)
            tx->m_threadId = own + 3;
        ASSERT_EQ(getThreadId(sipGetMsgID(sip, false), sip, gMaxProcessQueues, rec.get()), tx->m_threadId);
        ASSERT_EQ(rec->m_dispatchTx, tx);
        switch (c.after)
        {
        case NOTHING:
            break;
        case ANOTHER_FREED:
            other->free(false);
            other = nullptr;
            break;
        case FREED:
            tx->free(false);
            break;
        case TAKEN_OUT:
            ASSERT_EQ(store->freeTransactionByKey(key.c_str(), false), 0);
            break;
        case FREED_WHILE_ON_ANOTHER_THREAD:
            tx->m_threadId = own;
            tx->free(false);
            break;
        }
        EXPECT_EQ(sipMessageTransaction(rec.get(), sip), c.found ? tx : nullptr);
        // Taken, it is counted down: its free later breaks no other's mark.
        if (c.found)
        {
            EXPECT_EQ(tx->m_dispatched.load(), 0u);
        }
        if (c.after == TAKEN_OUT)
            tx->free(false);
        if (other != nullptr)
            other->free(false);
        if (c.found)
            tx->free(false);
        ASSERT_EQ(store->table().size(), 0u);
    }
    // Without threads any thread may free a transaction: the record's is
    // never taken, even with its thread's mark standing.
    sipCmnControl.setMultiThreaded(false);
    auto rec = siptest::parsedRecord(text);
    ASSERT_NE(rec, nullptr);
    std::string key;
    getTxId(rec->pSipObject, key);
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(key, "INVITE");
    ASSERT_NE(tx, nullptr);
    tx->free(false);
    cSipTransactionBase* standing = cSipTransactionBase::getNewTransaction("standing@n:z9:INVITE", "INVITE");
    ASSERT_NE(standing, nullptr);
    cSipTransactionBase* found = nullptr;
    uint32_t mark = 0;
    ASSERT_EQ(store->transactionThreadByKey("standing@n:z9:INVITE", found, mark), standing->m_threadId);
    rec->m_dispatchTx = tx;
    rec->m_dispatchTxThread = standing->m_threadId;
    rec->m_dispatchTxMark = mark;
    EXPECT_EQ(sipMessageTransaction(rec.get(), rec->pSipObject), nullptr);
    standing->free(false);
}

// A process that ended right after it entered a new call's context leaves
// the context bare (no application, no engine alias, Initial). The repeat
// of the caller's INVITE that reaches the next process sets the call up as
// a new one; taken for a mere repeat, the call went on without an engine to
// send its SETUP to and its caller was never answered.
TEST_F(UagateNetworkTest, TheRepeatOfAnInviteWhoseCallWasNeverSetUpSetsItUp)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    int rc = -1;
    cSipContext* bare = cSipShmData::getNewContext("bare-invite@n", rc, false, 0);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->m_uceAlias[0], '\0');
    // The sender as the parse thread found it: a registered subscriber.
    auto rec = siptest::parsedRecord(networkRequest("INVITE", "bare-invite@n", ""));
    rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
    bool repeated = true;
    EXPECT_EQ(sipUpdateCallCtx(rec.get(), &repeated), 0);
    // Taken up as the new call's server side, with the engine to send its
    // SETUP to.
    EXPECT_FALSE(repeated);
    EXPECT_EQ(bare->m_inviteWithoutToTag, 0);
    EXPECT_EQ(rec->pSipCtx, bare);
    EXPECT_STREQ(bare->m_uceAlias, kEngine);
    EXPECT_EQ(bare->getUaType(), UA_SERVER);
    // A repeat of an INVITE whose call is set up stays a mere repeat.
    repeated = false;
    EXPECT_EQ(sipUpdateCallCtx(rec.get(), &repeated), 0);
    EXPECT_TRUE(repeated);
    // The call remembers the repeat for the validation of a re-INVITE.
    EXPECT_EQ(bare->m_inviteWithoutToTag, 1);
    cSipShmData::freeContextByIndex(bare->getIndex(), false, 0);
    drain();
    sipControl.m_uceRoundRobin = savedEngine;
}

// A request updates its call's context with what the identification of its
// sender found: the endpoint's home number and whether its request user is
// analysed together with its host; a later request of an endpoint without
// them clears them.
TEST_F(UagateNetworkTest, ARequestGivesItsContextTheSendersHomeNumberAndUserAnalysis)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    struct sCase
    {
        const char* name;
        const char* homeDn;
        bool withHost;
    };
    const sCase cases[] = {
        {"home number, user with its host", "4930123456", true},
        {"neither", "", false},
    };
    cSipContext* ctx = nullptr;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first request sets the call up, the second is a re-INVITE.
        auto rec = siptest::parsedRecord(networkRequest("INVITE", "home-dn@n", ctx == nullptr ? "" : "t2"));
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        std::snprintf(rec->defaultHomeDn, sizeof rec->defaultHomeDn, "%s", c.homeDn);
        if (c.withHost)
            rec->m_flags2 |= sip_msg_struct_t::FLAG2_ANALYSE_USER_WITH_HOST;
        ASSERT_EQ(sipUpdateCallCtx(rec.get()), 0);
        ASSERT_NE(rec->pSipCtx, nullptr);
        EXPECT_TRUE(ctx == nullptr || rec->pSipCtx == ctx);
        ctx = rec->pSipCtx;
        EXPECT_STREQ(ctx->m_homeDn, c.homeDn);
        EXPECT_EQ(ctx->bits2(CTX2_ANALYSE_USER_WITH_HOST), c.withHost);
    }
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    drain();
    sipControl.m_uceRoundRobin = savedEngine;
}

// A request that the context update lets go on is traced with the call's
// state and its event under the state-machine flag ("HEX"); an INVITE whose
// record holds SDP while its SDP-state bit is clear marks the call's media
// as delayed, and says so twice.
// The process thread's timing lines frame each message; the end of a
// network message's handling reads "MsgId", any other message's "Msgid".
TEST_F(UagateNetworkTest, TheProcessThreadsTimingLinesFrameEachMessage)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-perf-frame-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        const char* name;
        uint32_t id;
        const char* end;
        const char* notEnd;
        // The thread's clean-up line: only for a message whose block the
        // thread frees as its own (a network message's is its handler's).
        bool cleanupLine;
    };
    const sCase cases[] = {
        {"network message", SIPQ_INGRESS_MSG, "PERF :END PROCESS Thread processing MsgId",
         "PERF :END PROCESS Thread processing Msgid", false},
        {"unknown queue message", 4711, "PERF :END PROCESS Thread processing Msgid",
         "PERF :END PROCESS Thread processing MsgId", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A response nobody waits for: dropped by the handler, freed by the
        // thread.
        auto rec = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-perf\r\n"
                                         "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                         "Call-ID: perf-frame@n\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
        quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
        block->m_data = rec.release();
        block->m_msgType = c.id;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_PERF | SIP_TRC_DETAIL);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        sipProcessOneMessage(0, block);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::size_t begin = text.find("PERF :BEGIN PROCESS Thread Processing MsgId:" + std::to_string(c.id));
        ASSERT_NE(begin, std::string::npos) << text;
        EXPECT_NE(text.find(c.end, begin), std::string::npos) << text;
        EXPECT_EQ(text.find(c.notEnd), std::string::npos) << text;
        EXPECT_EQ(text.find("calling sipCleanupMemory() to clean up memory.") != std::string::npos, c.cleanupLine)
            << text;
    }
}

// The queue selection writes its function lines, one on the way in and one
// on the way out, whichever way it answers.
TEST_F(UagateNetworkTest, TheQueueSelectionWritesItsEntryAndExitLines)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-select-lines-").c_str(), 1);
    OpRttReopen();
    cSipContext* live = newCall("lines-live@n");
    ASSERT_NE(live, nullptr);
    struct sCase
    {
        const char* name;
        std::string text;
    };
    const sCase cases[] = {
        {"stray response", "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-lines\r\n"
                           "From: <sip:2001@10.0.0.1>;tag=a\r\nTo: <sip:2002@10.0.0.2>;tag=b\r\n"
                           "Call-ID: lines-nobody@n\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n"},
        {"new options", networkRequest("OPTIONS", "lines-new@n", "")},
        {"bye of no call", networkRequest("BYE", "lines-gone@n", "x")},
        {"message of a known call", networkRequest("INFO", "lines-live@n", "y")},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rec = siptest::parsedRecord(c.text);
        ASSERT_NE(rec, nullptr);
        cSip* sip = rec->pSipObject;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ENTRY_EXIT);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        getThreadId(sipGetMsgID(sip, false), sip, gMaxProcessQueues, rec.get());
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::size_t enter = text.find("=>ENTER getThreadId");
        ASSERT_NE(enter, std::string::npos) << text;
        EXPECT_EQ(text.find("=>ENTER getThreadId", enter + 1), std::string::npos) << text;
        const std::size_t exit = text.find("<=EXIT getThreadId", enter);
        ASSERT_NE(exit, std::string::npos) << text;
        EXPECT_EQ(text.find("<=EXIT getThreadId", exit + 1), std::string::npos) << text;
        EXPECT_NE(text.rfind("[ENTRY_EXIT: ", enter), std::string::npos) << text;
        answers();
    }
}

// A request that starts something of its own goes to the hash thread of
// its Request-URI user, and the selection's line names it by its method.
TEST_F(UagateNetworkTest, TheQueueSelectionNamesANewRequestByItsMethod)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-select-method-").c_str(), 1);
    OpRttReopen();
    const int hashThread = sipHashThread("2001", gMaxProcessQueues);
    for (const char* method : {"OPTIONS", "SUBSCRIBE", "NOTIFY", "PUBLISH"})
    {
        SCOPED_TRACE(method);
        auto rec = siptest::parsedRecord(networkRequest(method, std::string("select-") + method + "@n", ""));
        ASSERT_NE(rec, nullptr);
        cSip* sip = rec->pSipObject;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(getThreadId(sipGetMsgID(sip, false), sip, gMaxProcessQueues, rec.get()), hashThread);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(text.find(std::string("new ") + method + " message will be sent to thread_id: " +
                            std::to_string(hashThread)),
                  std::string::npos)
            << text;
        answers();
    }
}

// While the node's operation mode says it is shutting down, a SUBSCRIBE is
// not taken on (no thread, no answer); other requests and the SUBSCRIBEs of
// a node in normal operation go their way.
TEST_F(UagateNetworkTest, ASubscribeIsIgnoredWhileTheNodeShutsDown)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-select-shutdown-").c_str(), 1);
    OpRttReopen();
    const char* saved = ::getenv("VYT_CFG_FILE");
    const std::string savedCfg = saved != nullptr ? saved : "";
    const std::string config = vyttest::makeTempDirForProcess("uagate-select-mode-") + "/config";
    ::setenv("VYT_CFG_FILE", config.c_str(), 1);
    const std::string line = "getThreadId: ignore SUBSCRIBE msg while Shutting Down mode.";
    struct sCase
    {
        const char* method;
        bool shuttingDown;
        bool ignored;
    };
    const sCase cases[] = {
        {"SUBSCRIBE", true, true},
        {"SUBSCRIBE", false, false},
        {"OPTIONS", true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + (c.shuttingDown ? " shutting down" : " normal"));
        std::string why;
        ASSERT_TRUE(vyt::cfgSetValue(config, OP_MODE_KEY_SHUTTING_DOWN, c.shuttingDown ? "VytTrue" : "VytFalse",
                                     true, &why))
            << why;
        auto rec = siptest::parsedRecord(networkRequest(c.method, std::string("mode-") + c.method + "@n", ""));
        ASSERT_NE(rec, nullptr);
        cSip* sip = rec->pSipObject;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        const int thread = getThreadId(sipGetMsgID(sip, false), sip, gMaxProcessQueues, rec.get());
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(thread, c.ignored ? SIP_THREAD_IGNORE : sipHashThread("2001", gMaxProcessQueues));
        EXPECT_EQ(text.find(line) != std::string::npos, c.ignored) << text;
        EXPECT_TRUE(answers().empty());
    }
    if (saved != nullptr)
        ::setenv("VYT_CFG_FILE", savedCfg.c_str(), 1);
    else
        ::unsetenv("VYT_CFG_FILE");
}

TEST_F(UagateNetworkTest, AnAcceptedContextUpdateIsTracedWithTheCallsStateAndDelayedMedia)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-update-ctx-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        const char* name;
        bool negotiator;  // the record holds an SDP negotiator, its SDP-state bit clear
        bool sdp;         // the negotiator holds SDP
    };
    const sCase cases[] = {
        {"without SDP", false, false},
        {"SDP held, SDP state clear", true, true},
        {"negotiator without SDP", true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId =
            std::string("exec-fsm-") + (c.sdp ? "sdp" : c.negotiator ? "empty" : "plain") + "@n";
        auto rec = siptest::parsedRecord(networkRequest("INVITE", callId, ""));
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        if (c.negotiator)
        {
            // As the parser makes it: cleared, then given the body's SDP.
            rec->pSdpObject = new cSdpNegotiator;
            rec->pSdpObject->clear();
        }
        if (c.sdp)
            ASSERT_EQ(rec->pSdpObject->sdpParse(
                          "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                          "m=audio 4000 RTP/AVP 0\r\n",
                          0),
                      0);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_HEX | SIP_TRC_DETAIL | SIP_TRC_INFO);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        ASSERT_EQ(sipUpdateCallCtx(rec.get()), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        cSipContext* ctx = rec->pSipCtx;
        ASSERT_NE(ctx, nullptr);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::string exec = "[HEX: ";
        const std::size_t at = text.find("EXEC FSM: state=");
        ASSERT_NE(at, std::string::npos) << text;
        const std::size_t lineStart = text.rfind('\n', at);
        const std::string head = text.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                             at - (lineStart == std::string::npos ? 0 : lineStart + 1));
        EXPECT_NE(head.find(exec), std::string::npos) << head;
        const std::string tail = ", event=" + std::to_string(SIP_MSG_INVITE) + "(" +
                                 getString(SIP_MSG_INVITE) + "), ctxIndex=" + std::to_string(ctx->getIndex());
        EXPECT_NE(text.find(tail, at), std::string::npos) << text;
        EXPECT_LT(at, text.find("EXITING sipUpdateCallCtx.")) << text;
        EXPECT_EQ(ctx->m_bits.m_delayedMediaStream != 0, c.sdp);
        EXPECT_EQ(text.find("SetDelayedMediaStream to: 1") != std::string::npos, c.sdp) << text;
        EXPECT_EQ(text.find("Delayed Media Stream is set to true.") != std::string::npos, c.sdp) << text;
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    }
    drain();
    sipControl.m_uceRoundRobin = savedEngine;
}

// Under overload a new call is refused with 503; the repeat of an INVITE
// whose call was taken (set up or not) never is: one transaction, one final
// response.
TEST_F(UagateNetworkTest, OverloadRefusesNewCallsButNeverTheRepeatOfATakenInvite)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    sipControl.m_blockNewCalls = true;
    struct sCase
    {
        const char* name;
        const char* callId;
        bool bareContext;  // a context is there, never set up
        bool setUpFirst;   // the first copy is taken before overload
        int result;
        const char* answer;
    };
    const sCase cases[] = {
        {"new call", "ovl-new@n", false, false, 1, "SIP/2.0 503 Service Unavailable"},
        {"repeat of a call never set up", "ovl-bare@n", true, false, 0, nullptr},
        {"repeat of a set-up call", "ovl-up@n", false, true, 0, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = -1;
        cSipContext* ctx = nullptr;
        if (c.bareContext)
        {
            ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
            ASSERT_NE(ctx, nullptr);
        }
        auto rec = siptest::parsedRecord(networkRequest("INVITE", c.callId, ""));
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        bool repeated = false;
        if (c.setUpFirst)
        {
            sipControl.m_blockNewCalls = false;
            ASSERT_EQ(sipUpdateCallCtx(rec.get(), &repeated), 0);
            ctx = rec->pSipCtx;
            sipControl.m_blockNewCalls = true;
        }
        EXPECT_EQ(sipUpdateCallCtx(rec.get(), &repeated), c.result);
        const std::vector<std::string> sent = answers();
        if (c.answer == nullptr)
        {
            EXPECT_TRUE(sent.empty()) << sent.front();
            EXPECT_EQ(rec->pSipCtx, ctx);
        }
        else
        {
            EXPECT_EQ(sent, std::vector<std::string>{c.answer});
        }
        if (rec->pSipCtx != nullptr)
            cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
        drain();
    }
    sipControl.m_blockNewCalls = false;
    sipControl.m_uceRoundRobin = savedEngine;
}

// A new INVITE refused for overload leaves its context (until the caller's
// clean-up) marked as refused, naming the INVITE as the message it took and
// the event it handled; an INVITE taken on carries no such mark.
TEST_F(UagateNetworkTest, AnOverloadRefusalMarksTheContextWithTheRefusedInvite)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    for (const bool blocked : {true, false})
    {
        SCOPED_TRACE(blocked ? "new calls blocked" : "new calls taken");
        sipControl.m_blockNewCalls = blocked;
        auto rec = siptest::parsedRecord(networkRequest("INVITE", blocked ? "ovl-mark@n" : "ovl-nomark@n", ""));
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        EXPECT_EQ(sipUpdateCallCtx(rec.get()), blocked ? 1 : 0);
        sipControl.m_blockNewCalls = false;
        cSipContext* ctx = rec->pSipCtx;
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->m_ovlRejected, blocked ? 1 : 0);
        EXPECT_EQ(ctx->m_lastSipEvent, SIP_MSG_INVITE);
        if (blocked)
            EXPECT_EQ(ctx->m_handledSipEvent, SIP_MSG_INVITE);
        EXPECT_EQ(answers(), blocked ? std::vector<std::string>{"SIP/2.0 503 Service Unavailable"}
                                     : std::vector<std::string>{});
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        drain();
    }
    sipControl.m_uceRoundRobin = savedEngine;
}

// A request the server-side update of its context refuses is answered by
// the kind of refusal and of request: an INVITE with a secure URI over a
// plain transport 403 with the reason as warning, an INVITE whose request
// user is too long 414, another request 500.
TEST_F(UagateNetworkTest, ARequestTheContextUpdateRefusesIsAnsweredByTheRefusalsKind)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    const std::string longUser = "sip:" + std::string(64, 'u') + "@10.0.0.1";
    struct sCase
    {
        const char* name;
        const char* method;
        std::string requestUri;
        const char* answer;
        const char* warning;  // text the Warning header quotes, null: no Warning
    };
    const sCase cases[] = {
        {"secure URI over UDP", "INVITE", "sips:2001@10.0.0.1", "SIP/2.0 403 Forbidden",
         "Request URI or Record Route URI or 1st Contact URI has SIPS but transport type is not TLS"},
        {"INVITE user too long", "INVITE", longUser, "SIP/2.0 414 Request-URI Too Long", nullptr},
        {"REGISTER user too long", "REGISTER", longUser, "SIP/2.0 500 Internal Server Error", nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = networkRequest(c.method, std::string("refused-") + c.method + "-" +
                                                        std::to_string(c.requestUri.size()) + "@n", "");
        text.replace(text.find("sip:2001@10.0.0.1"), std::strlen("sip:2001@10.0.0.1"), c.requestUri);
        auto rec = siptest::parsedRecord(text);
        ASSERT_NE(rec, nullptr);
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        EXPECT_EQ(sipUpdateCallCtx(rec.get()), 1);
        const std::vector<std::string> sent = sentMessages();
        ASSERT_EQ(sent.size(), 1u);
        const std::string answer = sent[0].substr(TTUD_OUT_HEAD_SIZE);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.answer) << answer;
        const std::size_t warning = answer.find("\r\nWarning: 399 ");
        if (c.warning == nullptr)
            EXPECT_EQ(warning, std::string::npos) << answer;
        else
        {
            ASSERT_NE(warning, std::string::npos) << answer;
            EXPECT_NE(answer.find(c.warning, warning), std::string::npos) << answer;
        }
        if (rec->pSipCtx != nullptr)
            cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
        drain();
    }
    sipControl.m_uceRoundRobin = savedEngine;
}

// A CANCEL whose INVITE transaction is gone finds its call's dialog only
// when that dialog was restored after a process restart; an unrestored
// dialog is not used, and a call without dialog gives none.
TEST_F(UagateNetworkTest, ACancelWithoutItsInviteTransactionFindsOnlyARestoredDialog)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-cancel-restart-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        const char* name;
        bool dialog;
        bool restored;
        bool found;
        const char* line;  // null: neither line
    };
    const sCase cases[] = {
        {"restored dialog", true, true, true,
         "findDialogId: CANCEL  message - dialog (0x%p) found w/o INVITE TXn after process restart"},
        {"dialog not restored", true, false, false,
         "findDialogId: CANCEL  message - dialog (0x%p) found w/o INVITE TXn but not used. processRestart=false"},
        {"no dialog", false, false, false, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId =
            std::string("cancel-restart-") + (c.dialog ? "d" : "n") + (c.restored ? "r" : "") + "@n";
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = nullptr;
        if (c.dialog)
        {
            dialog = storeDialog(callId, "t1", 2, true);
            ASSERT_NE(dialog, nullptr);
            if (c.restored)
                dialog->m_processFlags |= DLG_RESTARTED;
            ctx->setApplicationDialog(dialog);
        }
        auto rec = siptest::parsedRecord(networkRequest("CANCEL", callId, ""));
        ASSERT_NE(rec, nullptr);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        cSipDialogBase* got = findDialogId(SIP_MSG_CANCEL, rec->pSipObject, 0, false, nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(got, c.found ? dialog : nullptr);
        EXPECT_EQ(text.find("found w/o INVITE TXn") != std::string::npos, c.line != nullptr) << text;
        if (c.line != nullptr)
        {
            char line[256];
            std::snprintf(line, sizeof line, c.line, static_cast<void*>(dialog));
            EXPECT_NE(text.find(line), std::string::npos) << text;
        }
        ctx->setApplicationDialog(nullptr);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    }
}

// The process thread's refusal of a new call is kept for the INVITE's
// repeats: a copy that comes in after it gets the same message again (head
// and text: the same response to the same place) from its text alone, and
// is no new refusal. Another transaction of the call (the next CSeq) has no
// kept answer.
TEST_F(UagateNetworkTest, TheProcessThreadsRefusalOfANewCallIsKeptForItsRepeats)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    const std::string text = networkRequest("INVITE", "kept-refusal@n", "");
    auto rec = siptest::parsedRecord(text);
    rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
    const uint64_t refused = OpOvl_get_count(1);
    sipControl.m_blockNewCalls = true;
    EXPECT_EQ(sipUpdateCallCtx(rec.get()), 1);
    sipControl.m_blockNewCalls = false;
    EXPECT_EQ(OpOvl_get_count(1), refused + 1);
    const std::vector<std::string> first = sentMessages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].find("SIP/2.0 503 Service Unavailable\r\n"), TTUD_OUT_HEAD_SIZE);
    EXPECT_NE(first[0].find("UAGATE Parser Maximum Threshold reached."), std::string::npos);

    EXPECT_TRUE(sipAnswerRefusedRepeat(text, -1, static_cast<int64_t>(gethrtime())));
    EXPECT_EQ(sentMessages(), first);
    EXPECT_EQ(OpOvl_get_count(1), refused + 1);
    std::string next = text;
    next.replace(next.find("CSeq: 5 "), 8, "CSeq: 6 ");
    EXPECT_FALSE(sipAnswerRefusedRepeat(next, -1, static_cast<int64_t>(gethrtime())));
    EXPECT_TRUE(sentMessages().empty());
    if (rec->pSipCtx != nullptr)
        cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
    drain();
    sipControl.m_uceRoundRobin = savedEngine;
}

// The process thread refuses a new call by its own backlog (its queue, and
// the parse queue whose messages may be for it), not by another thread's:
// while one thread is behind, the calls of a thread that keeps up are taken.
TEST_F(UagateNetworkTest, TheProcessThreadRefusesANewCallByItsOwnBacklog)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    const int threshold = static_cast<int>(sipCmnControl.m_parseQMaxThresh);
    cQuvThrQueue* const savedQueues = gProcessQueue;
    const int32_t savedCount = gMaxProcessQueues;
    const int savedFirst = gFirstProcessThreadId;
    cQuvThrQueue queues[2];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(threshold + 16);
    // No other test of this program queues to the parse queue: it gets its
    // nodes here.
    gParseQueue.initMsgQueues(threshold + 16);
    gProcessQueue = queues;
    gMaxProcessQueues = 2;
    // The test's thread serves as process thread 0.
    gFirstProcessThreadId = static_cast<int>(sip_pthread_self());
    auto fill = [](cQuvThrQueue& q, int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(q.SendMsg(SIPQ_HEARTBEAT, nullptr, 0), 0);
    };
    auto empty = [](cQuvThrQueue& q) {
        const timespec past{0, 0};
        int rc = 0;
        while (q.getQueueLength() > 0)
            if (quv_msg_block_t* b = q.RecvMsg(past, rc); b != nullptr)
                cQuvThrQueue::quvThrQueueFreeMsgBlock(b);
    };
    struct sCase
    {
        const char* name;
        int own;      // messages queued for this thread
        int other;    // for the other thread
        int parse;    // in the parse queue
        int result;   // 0 taken, 1 refused
    };
    const sCase cases[] = {
        {"another thread behind", 0, threshold + 1, 0, 0},
        {"own queue at the threshold", threshold, threshold + 1, 0, 0},
        {"own queue above it", threshold + 1, 0, 0, 1},
        {"parse queue above it", 0, 0, threshold + 1, 1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        fill(queues[0], c.own);
        fill(queues[1], c.other);
        fill(gParseQueue, c.parse);
        const uint64_t refused = OpOvl_get_count(1);
        auto rec = siptest::parsedRecord(networkRequest("INVITE", "own-backlog-" + std::to_string(n++) + "@n", ""));
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        EXPECT_EQ(sipUpdateCallCtx(rec.get()), c.result);
        EXPECT_EQ(OpOvl_get_count(1), refused + static_cast<uint64_t>(c.result));
        const std::vector<std::string> sent = sentMessages();
        if (c.result == 0)
            EXPECT_TRUE(sent.empty()) << sent.front();
        else
        {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_NE(sent[0].find("UAGATE Parser Maximum Threshold reached."), std::string::npos);
        }
        if (rec->pSipCtx != nullptr)
            cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
        empty(queues[0]);
        empty(queues[1]);
        empty(gParseQueue);
        drain();
    }
    gProcessQueue = savedQueues;
    gMaxProcessQueues = savedCount;
    gFirstProcessThreadId = savedFirst;
    sipControl.m_uceRoundRobin = savedEngine;
}

// A new call the process thread refuses for its backlog is over with its
// refusal: answered 503 once and counted once, its context (made for the
// INVITE) freed at once, nothing sent to the engine. No later step reads a
// mark of the refusal: a repeat is answered from the kept refusal.
TEST_F(UagateNetworkTest, ANewCallRefusedByTheProcessThreadLeavesNothingBehind)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    const uint64_t refused = OpOvl_get_count(1);
    sipControl.m_blockNewCalls = true;
    // The sender as the parse thread found it: a registered subscriber.
    auto rec = siptest::parsedRecord(networkRequest("INVITE", "refused-whole@n", ""));
    rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
    cSipContext* ctx = nullptr;
    bool kept = false;
    EXPECT_EQ(sipHandleNetworkMessage(rec.get(), ctx, true, kept), 1);
    EXPECT_FALSE(kept);
    sipControl.m_blockNewCalls = false;
    EXPECT_EQ(OpOvl_get_count(1), refused + 1);
    // What left, up to a marker: the answer alone, no engine message.
    static constexpr int32_t kMarker = 0x7A5C0003;
    int32_t payload = 0;
    VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
    ASSERT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
    std::vector<std::string> answers;
    int engineMessages = 0;
    sEngineMsg m;
    while (receive(m, 10000) && m.type != kMarker)
    {
        if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.size() > TTUD_OUT_HEAD_SIZE)
            answers.push_back(m.body.substr(TTUD_OUT_HEAD_SIZE));
        else if (m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
            ++engineMessages;
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rfind("SIP/2.0 503 Service Unavailable\r\n", 0), 0u) << answers[0];
    EXPECT_EQ(engineMessages, 0);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findContextByCallId("refused-whole@n", rc, false), nullptr);
    drain();
    sipControl.m_uceRoundRobin = savedEngine;
}

// An INVITE without To tag under the Call-ID of a set-up call is a repeat
// of that call's INVITE only when its From tag is that INVITE's and it has
// no Replaces. Another sender's INVITE (or one naming a dialog to replace)
// was joined to the call as a new dialog of its context: it is refused and
// the call's context is left as it was.
TEST_F(UagateNetworkTest, OnlyTheSameSendersInviteIsARepeatOfTheCallsInvite)
{
    const std::string savedEngine = sipControl.m_uceRoundRobin;
    sipControl.m_uceRoundRobin = kEngine;
    struct sCase
    {
        const char* name;
        bool received;       // the call's INVITE came in (else the node sent it)
        const char* fromTag;
        const char* extra;   // headers the repeat adds
        int result;
    };
    const sCase cases[] = {
        {"the caller's repeat", true, "f1", "", 0},
        {"another sender", true, "f9", "", 1},
        {"the caller's with Replaces", true, "f1", "Replaces: other@n;to-tag=a;from-tag=b\r\n", 1},
        {"the node's own INVITE come back", false, "f1", "", 0},
        {"another sender on a call the node placed", false, "f9", "", 1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "rep-" + std::to_string(n++) + "@n";
        auto first = siptest::parsedRecord(networkRequest("INVITE", callId, ""));
        first->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        ASSERT_EQ(sipUpdateCallCtx(first.get()), 0);
        cSipContext* ctx = first->pSipCtx;
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = storeDialog(callId, c.received ? "own" : "f1", 2, true);
        ASSERT_NE(dialog, nullptr);
        dialog->setFlag(DLG_IS_SERVER, c.received);
        if (c.received)
            dialog->setRemoteTag("f1");
        ctx->setApplicationDialog(dialog);

        std::string text = networkRequest("INVITE", callId, "", c.extra);
        text.replace(text.find("tag=f1"), 6, std::string("tag=") + c.fromTag);
        text.replace(text.find("branch=z9hG4bK-"), 15, "branch=z9hG4bK-again-");
        auto again = siptest::parsedRecord(text);
        again->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        bool repeated = false;
        EXPECT_EQ(sipUpdateCallCtx(again.get(), &repeated), c.result);
        const std::vector<std::string> sent = answers();
        if (c.result == 0)
        {
            EXPECT_TRUE(repeated);
            EXPECT_EQ(again->pSipCtx, ctx);
            EXPECT_TRUE(sent.empty()) << sent.front();
        }
        else
        {
            EXPECT_FALSE(repeated);
            EXPECT_EQ(again->pSipCtx, nullptr) << "the caller cleans up the context it is given";
            EXPECT_EQ(sent, std::vector<std::string>{"SIP/2.0 503 Service Unavailable"});
        }
        EXPECT_EQ(ctx->getApplicationDialog(), dialog);
        EXPECT_TRUE(inUse(callId.c_str()));
        ctx->setApplicationDialog(nullptr);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        drain();
    }
    sipControl.m_uceRoundRobin = savedEngine;
}

// While one copy of an initial INVITE is on its way to a process thread,
// the other copies of its transaction are absorbed; other transactions,
// requests with a To tag and other methods pass; once the first copy is
// processed, a later one goes the usual way.
TEST_F(UagateNetworkTest, CopiesOfAnInviteOnItsWayAreAbsorbed)
{
    // The Call-ID goes into the branch of the helper's Via: a token.
    auto first = siptest::parsedRecord(networkRequest("INVITE", "flight.n", ""));
    auto copy = siptest::parsedRecord(networkRequest("INVITE", "flight.n", ""));
    const int before = sipInFlightCount();
    ASSERT_TRUE(sipInFlightEnter(first.get()));
    EXPECT_FALSE(sipInFlightEnter(copy.get()));
    struct sCase
    {
        const char* name;
        std::string text;
    };
    std::string otherBranch = networkRequest("INVITE", "flight.n", "");
    otherBranch.replace(otherBranch.find("branch=z9hG4bK-"), 15, "branch=z9hG4bK-x");
    const sCase passing[] = {
        {"another transaction of the call", otherBranch},
        {"re-INVITE", networkRequest("INVITE", "flight.n", "t1")},
        {"another method", networkRequest("BYE", "flight.n", "t1")},
    };
    for (const sCase& c : passing)
    {
        SCOPED_TRACE(c.name);
        auto rec = siptest::parsedRecord(c.text);
        EXPECT_TRUE(sipInFlightEnter(rec.get()));
        sipInFlightLeave(rec.get());
    }
    EXPECT_EQ(sipInFlightCount(), before + 1);
    // The absorbed copy leaves nothing: the first is still on its way.
    sipInFlightLeave(copy.get());
    EXPECT_FALSE(sipInFlightEnter(copy.get()));
    sipInFlightLeave(first.get());
    EXPECT_EQ(sipInFlightCount(), before);
    EXPECT_TRUE(sipInFlightEnter(copy.get()));
    sipInFlightLeave(copy.get());
    EXPECT_EQ(sipInFlightCount(), before);
}

// A marked record leaves by what it keeps of its mark: its leave frees the
// mark also when its parsed message is no longer hung off it, and the next
// copy goes the usual way.
TEST_F(UagateNetworkTest, AnInviteOnItsWayLeavesWithoutItsParsedMessage)
{
    auto first = siptest::parsedRecord(networkRequest("INVITE", "flight.p", ""));
    auto copy = siptest::parsedRecord(networkRequest("INVITE", "flight.p", ""));
    const int before = sipInFlightCount();
    ASSERT_TRUE(sipInFlightEnter(first.get()));
    cSip* const parsed = first->pSipObject;
    first->pSipObject = nullptr;
    sipInFlightLeave(first.get());
    first->pSipObject = parsed;
    EXPECT_EQ(sipInFlightCount(), before);
    EXPECT_TRUE(sipInFlightEnter(copy.get()));
    sipInFlightLeave(copy.get());
    EXPECT_EQ(sipInFlightCount(), before);
}

TEST_F(UagateNetworkTest, DialogsOfTheOtherGroupOrKindRefuse)
{
    ASSERT_NE(storeDialog("other@n", "t1", 2, false), nullptr);
    ASSERT_NE(storeDialog("invite@n", "t2", 2, true), nullptr);
    ASSERT_NE(storeDialog("subscription@n", "t3", 1, false), nullptr);
    struct sCase
    {
        const char* name;
        std::string text;
        const char* answer;
    };
    const sCase cases[] = {
        {"request to the other group", networkRequest("INFO", "other@n", "t1"), "SIP/2.0 481 Call/Transaction Does Not Exist"},
        {"ack to the other group", networkRequest("ACK", "other@n", "t1"), nullptr},
        {"subscribe on an invite dialog", networkRequest("SUBSCRIBE", "invite@n", "t2", "Event: dialog\r\n"),
         "SIP/2.0 500 Inconsistency - Internal Server Error"},
        {"invite on a subscription dialog", networkRequest("INVITE", "subscription@n", "t3"),
         "SIP/2.0 500 Inconsistency - Internal Server Error"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handle(c.text), 1);
        const std::vector<std::string> sent = answers();
        if (c.answer == nullptr)
            EXPECT_TRUE(sent.empty());
        else
            EXPECT_EQ(sent, std::vector<std::string>{c.answer});
    }
}

TEST_F(UagateNetworkTest, HeldEngineMessageIsReplayedOnceTheUpdateHandlerIsIdle)
{
    cSipContext* ctx = newCall("held@n");
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eProceeding, false);
    std::memcpy(ctx->m_destContext.contextName, "engctx", 6);
    ctx->m_destContext.contextType = 3;
    auto* uph = new cSipUPH(&m_appl);
    uph->m_context = ctx;
    m_appl.setUphCell(new cSipUPH*(uph));

    // The engine's offer goes out as UPDATE: the handler waits for its
    // answer and holds what comes meanwhile.
    cUceAnswer answer;
    reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator)
        ->sdpParse("v=0\r\no=- 1 1 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n",
                   0);
    auto offer = std::make_unique<sip_msg_struct_t>(reinterpret_cast<const char*>(&answer), sizeof answer, 0, false);
    quv_msg_block_t* offerBlock = cQuvThrQueue::quvThrQueueAllocMsgBlock();
    offerBlock->m_data = offer.get();
    offerBlock->m_msgType = SIPQ_UCE_MSG;
    offer->pMsgBlock = offerBlock;
    generateAndProcessEvent(uph, SIP_UPH_EV_UCE_ANSWER, offer.release());
    ASSERT_EQ(uph->getState(), cSipUPH::UPDATE_SENT);
    m_appl.m_out.clear();

    // A PROGRESS of the call arrives on the call's queue.
    auto queued = [&](int traceId) {
        cUceProgress progress;
        progress.m_messageId = UCE_MSGTYPE_PROGRESS;
        progress.m_sourceContext = ctx->m_destContext;
        const int32_t index = ctx->getIndex();
        std::memcpy(progress.m_destContext.contextName, &index, sizeof index);
        auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&progress), sizeof progress, traceId, false);
        quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
        block->m_data = rec;
        block->m_msgType = SIPQ_UCE_MSG;
        return block;
    };
    sipProcessOneMessage(0, queued(7));
    EXPECT_EQ(uph->queuedEvents(), 2) << "the offer and the PROGRESS are held";
    EXPECT_EQ(sipReplayLocalEvents(0), 0);

    // The UPDATE's answer ends the exchange; the next message of the call
    // lets the thread take the held events over and replay them in order.
    auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-u1\r\n"
                                    "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                    "Call-ID: held@n\r\nCSeq: 3 UPDATE\r\nContent-Length: 0\r\n\r\n");
    sSipEventData data;
    data.m_msg = ok.get();
    // The UPDATE's client transaction passes its answer on.
    cSipTransactionBase updateTx;
    data.m_transaction = &updateTx;
    generateAndProcessEvent(uph, cSipEvent::e2XXResponse, &data);
    ASSERT_EQ(uph->getState(), cSipUPH::IDLE);
    sipProcessOneMessage(0, queued(8));
    EXPECT_EQ(uph->queuedEvents(), 0);
    EXPECT_EQ(sipReplayLocalEvents(0), 2);
    EXPECT_EQ(sipReplayLocalEvents(0), 0);
    cSipUPH** cell = m_appl.getUphCell();
    m_appl.setUphCell(nullptr);
    cSipBaseCallpAppl::sipFreeUphCell(cell);
}

// An INFO of a call in its dialog: the call's INFO handler takes it, unless
// it is a QSIG call's own INFO (any but a media-control body) or it carries
// a Remote-Party-ID; those go to the dialog.
TEST_F(UagateNetworkTest, InDialogInfoGoesToTheInfoHandlerUnlessTheDialogOwnsIt)
{
    const std::string mediaControl =
        "<media_control><vc_primitive><to_encoder><picture_fast_update/></to_encoder></vc_primitive></media_control>";
    struct sCase
    {
        const char* name;
        eSipApplKind appl;
        std::string headers;
        std::string body;
        bool toInfoHandler;
    };
    const sCase cases[] = {
        {"basic call", SIP_APPL_BASIC_CALL, "", "", true},
        {"basic call with Remote-Party-ID", SIP_APPL_BASIC_CALL, "Remote-Party-ID: <sip:2002@10.0.0.2>\r\n", "",
         false},
        {"qsig call's own info", SIP_APPL_QSIG, "", "", false},
        {"qsig call's media control", SIP_APPL_QSIG, "Content-Type: application/media_control+xml\r\n", mediaControl,
         true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "info" + std::to_string(n++) + "@n";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.appl);
        ctx->setCallState(eCompleted, false);
        ASSERT_NE(storeDialog(callId, "ti", 2, true), nullptr);
        std::string text = networkRequest("INFO", callId, "ti", c.headers);
        text = text.substr(0, text.find("Content-Length")) + "Content-Length: " + std::to_string(c.body.size()) +
               "\r\n\r\n" + c.body;
        auto rec = siptest::parsedRecord(text);
        // The parse entry's mark of a media-control body.
        rec->m_xmlBodyKind = c.body.empty() ? 0 : 6;
        cSipContext* bound = nullptr;
        bool kept = false;
        sipHandleNetworkMessage(rec.get(), bound, true, kept);
        if (kept)
            rec.release();
        answers();
        EXPECT_EQ(ctx->m_infoHandler != nullptr, c.toInfoHandler);
        sipInfoHandlerDelete(ctx);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
    }
}

// A repeat of a call's first INVITE that meets the call's offer still
// unanswered joins the call's dialog with a server transaction of its own;
// the transaction carries the sender's VIP mark, as the originating-endpoint
// step set it on the record, so that its time-out is reported to the VIP log
// as well.
TEST_F(UagateNetworkTest, ARepeatedInviteJoiningTheCallsDialogTakesTheSendersVipMark)
{
    constexpr int32_t kAttr3Vip = 0x8000;
    struct sCase
    {
        const char* callId;
        int32_t attributes3;
        bool vip;
    };
    const sCase cases[] = {{"vip-repeat@n", kAttr3Vip, true}, {"plain-repeat@n", 0, false}};
    // A transaction store of the test's own, this thread the first process
    // thread; all put back however the test ends.
    struct sTxStore
    {
        sTxStore()
        {
            store.init();
            pSipTimerTxData = &store;
            sipCmnControl.setMultiThreaded(true);
            gFirstProcessThreadId = static_cast<int>(sip_pthread_self());
            gMaxProcessQueues = 1;
        }
        ~sTxStore()
        {
            store.cleanUpHashTable(true);
            pSipTimerTxData = nullptr;
            sipCmnControl.setMultiThreaded(false);
            gMaxProcessQueues = 0;
            gFirstProcessThreadId = INT_MAX;
        }
        cSipTimerTxData store;
    } txStore;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.callId);
        // The sender: subscriber 2002, provisioned with or without VIP.
        XLA::Endpoint sub;
        sub.m_epId = 81;
        sub.m_data.m_accountAuth = 1;
        sub.m_data.m_attributes3 = c.attributes3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(sub), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2002", XLA::XLA_ALIAS_KIND_NAME, 81), 0);
        // The call its first INVITE made, with the engine; its offer still
        // unanswered.
        cSipContext* ctx = invitedCall(c.callId);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_offerAnswerState = 2;

        // The repeat as the parse thread gives it: its sender determined.
        auto rec = siptest::parsedRecord(networkRequest("INVITE", c.callId, ""));
        char reason[SIP_REASON_SIZE] = {};
        ASSERT_TRUE(determineOriginatingEndpoint(rec.get(), reason)) << reason;
        ASSERT_EQ((rec->m_flags & sip_msg_struct_t::FLAG_VIP) != 0, c.vip);
        bool repeated = false;
        ASSERT_EQ(sipUpdateCallCtx(rec.get(), &repeated), 0);
        ASSERT_TRUE(repeated);
        cSipTransactionBase* tx = sipJoinRepeatedInvite(rec.get());
        ASSERT_NE(tx, nullptr);
        EXPECT_EQ(tx->m_txType, SIP_TX_INV_SERVER);
        EXPECT_EQ(tx->m_parent.Get(), static_cast<cSipEventHandler*>(&m_dialog));
        EXPECT_EQ(tx->m_extraReport, c.vip);
        m_dialog.removeTransaction(tx);
        tx->free(false);
        XLA::xlaRemoveEndpoint(81);
        drain();
    }
}

// A received ACK is counted by what it ends: the 200 of an answered call, the
// 487 of a cancelled one, an error answer otherwise (and when no call has its
// Call-ID). A message replayed from the thread's replay list is not counted
// again.
TEST_F(UagateNetworkTest, AReceivedAckIsCountedByWhatItEndsUnlessReplayed)
{
    cSipContext* answered = newCall("ack-answered@n");
    cSipContext* cancelled = newCall("ack-cancelled@n");
    cSipContext* failed = newCall("ack-failed@n");
    ASSERT_TRUE(answered != nullptr && cancelled != nullptr && failed != nullptr);
    answered->setCallState(eSuccess, false);
    cancelled->setCallState(eProceeding, false);
    cancelled->m_lastSipEvent = SIP_MSG_CANCEL;
    failed->setCallState(eProceeding, false);
    failed->m_lastSipEvent = SIP_MSG_INVITE;

    struct sCase
    {
        const char* callId;
        bool counted;
        int type;  // the counter that grows, or -1: none
    };
    const sCase cases[] = {
        {"ack-answered@n", true, cSipStatistics::numAckForInvRcvd},
        {"ack-cancelled@n", true, cSipStatistics::numAckForCancelRcvd},
        {"ack-failed@n", true, cSipStatistics::numAckForErrRcvd},
        {"ack-nobody@n", true, cSipStatistics::numAckForErrRcvd},
        {"ack-answered@n", false, -1},
    };
    const int types[] = {cSipStatistics::numAckForInvRcvd, cSipStatistics::numAckForCancelRcvd,
                         cSipStatistics::numAckForErrRcvd};
    const bool statisticsWereStopped = sipStatistics.isStopped();
    sipStatistics.init();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.callId) + (c.counted ? "" : " replayed"));
        int before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = sipStatistics.getCount(types[i]);
        auto rec = siptest::parsedRecord(networkRequest("ACK", c.callId, "x"));
        cSipContext* ctx = nullptr;
        bool kept = false;
        EXPECT_EQ(sipHandleNetworkMessage(rec.get(), ctx, c.counted, kept), 0);
        EXPECT_FALSE(kept);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sipStatistics.getCount(types[i]) - before[i], types[i] == c.type ? 1 : 0)
                << cSipStatistics::getCounterType(types[i]);
        EXPECT_TRUE(answers().empty());
    }
    if (statisticsWereStopped)
        sipStatistics.stop();
    EXPECT_TRUE(inUse("ack-answered@n") && inUse("ack-cancelled@n") && inUse("ack-failed@n"));
}

// An in-dialog request whose call the dialog's look-up found (the record came
// without it) is traced from then on under the call's trace id: a call traced
// per call has the hand-over lines whatever the platform's trace flags say.
TEST_F(UagateNetworkTest, ARequestBoundToItsCallInTheDialogIsTracedAsTheCall)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-call-trace-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), 0);
    ASSERT_FALSE(sipTraceOn(SIP_TRC_DETAIL, false));
    struct sCase
    {
        const char* callId;
        bool tracedPerCall;
    };
    const sCase cases[] = {{"traced-call@n", true}, {"plain-call@n", false}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.callId);
        cSipContext* ctx = newCall(c.callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCompleted, false);
        ctx->setCallTrace(c.tracedPerCall, 0x4711);
        ASSERT_NE(storeDialog(c.callId, "tc", 2, true), nullptr);
        auto rec = siptest::parsedRecord(networkRequest("INFO", c.callId, "tc"));
        ASSERT_EQ(rec->pSipCtx, nullptr);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        cSipContext* bound = nullptr;
        bool kept = false;
        sipHandleNetworkMessage(rec.get(), bound, true, kept);
        if (kept)
            rec.release();
        answers();
        EXPECT_EQ(bound, ctx);
        const std::string text = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        for (const char* line : {"INFO: SdpState Saved in context is 0",
                                 "Existing session, handover to transaction handler. event=",
                                 "QUEUE-INFO: state="})
            EXPECT_EQ(text.find(line) != std::string::npos, c.tracedPerCall) << line << "\n" << text;
        sipInfoHandlerDelete(ctx);
    }
}
