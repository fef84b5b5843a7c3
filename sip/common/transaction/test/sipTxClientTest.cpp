// Client transactions through their real entry points: the request handed
// over as event 20, responses as events 12-17, timers on a moved clock,
// every send read back as the dispatcher's platform message.
#include "VytCfg.h"
#include "sipCmnCfgUtils.h"
#include "sipTxTestFixture.h"

#include <cstdio>

using namespace txtest;

namespace
{
// Drives client transactions on a simulated clock and compares what went out, what the parent was
// told and whether the transaction can still be found. A test usually calls client() to create one
// and send its request, respond() to feed it an answer, and advance() to let its timers expire.
// takeSent() hands over the sends so far and empties the list, so a later check sees just the new
// ones. Changed timer settings need m_store->init() before the next transaction. Lookups use the
// key made of call ID, branch and method.
const char* const OUT_INVITE = "INVITE sip:carol@192.0.2.60 SIP/2.0\r\n"
                               "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKcli1\r\n"
                               "Max-Forwards: 69\r\n"
                               "Route: <sip:proxy.example;lr>\r\n"
                               "From: <sip:bob@192.0.2.10>;tag=b1\r\n"
                               "To: <sip:carol@192.0.2.60>\r\n"
                               "Call-ID: out-1@192.0.2.10\r\n"
                               "CSeq: 7 INVITE\r\n"
                               "Contact: <sip:bob@192.0.2.10:5060>\r\n"
                               "Diversion: <sip:d1@192.0.2.10>\r\n"
                               "Diversion: <sip:d2@192.0.2.10>\r\n"
                               "Supported: timer\r\n"
                               "Content-Type: application/sdp\r\n"
                               "Content-Length: 10\r\n"
                               "\r\n"
                               "v=0\r\no=x\r\n";

// Shared helpers of the client tests. The call ID and branch are fixed, so two transactions of the
// same method would have the same key; a test has to end one before it starts the next.
class ClientTest : public TxFixture
{
protected:
    // The key comes from the arguments of getNewTransaction and not from the message text, so a
    // test may pass a request without Via or Call-ID. The transaction keeps the message as
    // m_sentMsg, where tests can change it afterwards. When this returns the first send has been
    // collected, and its time is the zero point for later offsets.
    cSipTransactionBase* client(int type, const char* method, int32_t transport, const std::string& text)
    {
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("out-1@192.0.2.10", "z9hG4bKcli1", method, 0);
        EXPECT_NE(tx, nullptr);
        tx->m_txType = type;
        tx->m_parent.Set(&m_parent);
        auto* msg = new cSipMsg();
        msg->m_text.assign(text.data(), text.size());
        msg->m_host = "192.0.2.60";
        msg->m_port = 5060;
        msg->m_transportType = transport;
        msg->m_msgId = type == SIP_TX_INV_CLIENT ? SIP_MSG_TYPE_INVITE : SIP_MSG_TYPE_OPTIONS;
        send(tx, cSipEvent::eSendRequest, msg);
        collect();
        return tx;
    }
    // The event follows from the first digit of the code: 180 gives 1 - 1 = 0 and so e1XXResponse,
    // 486 gives 4 - 1 = 3 and so e4XXResponse. This relies on the response events being numbered
    // in sequence. The message record and the event data last just for this call, so the
    // transaction has to take what it needs during delivery.
    void respond(cSipTransactionBase* tx, int code, const char* reason, const char* method = "INVITE")
    {
        auto r = record(response(code, reason, method));
        sSipEventData data;
        deliver(tx, cSipEvent::e1XXResponse + (code / 100 - 1), r.get(), data);
    }
    // Offsets (ms from the first send) of the sends so far.
    std::vector<int64_t> offsets(const std::vector<sSent>& sent, int64_t start)
    {
        std::vector<int64_t> out;
        for (const sSent& s : sent)
            out.push_back(s.at - start);
        return out;
    }
};
} // namespace

// Checks the exact send times for two values of T1. The second pair has a T2 of 400 ms, well below
// the longest interval of 3200 ms, which shows that T2 does not cap timer A.
TEST_F(ClientTest, InviteOverUdpRetransmitsUntilTimerB)
{
    for (const auto& [t1, t2] : std::vector<std::pair<int, int>>{{500, 4000}, {100, 400}})
    {
        SCOPED_TRACE(t1);
        sipCmnControl.setTimers(t1, t2);
        // Must follow setTimers: the timer lists are set up with the values in force at this
        // point, so the new T1 and T2 would otherwise not apply.
        m_store->init();
        m_parent.got.clear();
        const int64_t start = now();
        client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_UDP, OUT_INVITE);
        // Runs 100 ms past timer B. The step of T1/10 divides all the expected times, so each send
        // is recorded at its exact offset and not at a later step.
        advance(64 * t1 + 100, t1 / 10);
        const std::vector<sSent> sent = takeSent();
        // RFC 3261 17.1.1.2: A doubles from T1 up to B = 64*T1.
        std::vector<int64_t> expected;
        // With T1 at 500 this gives 0, 500, 1500, 3500, 7500, 15500 and 31500; the next, 63500,
        // lies beyond B at 32000. With T1 at 100 the list is 0 to 6300, again seven sends.
        for (int64_t at = 0, step = t1; at < 64 * t1; at += step, step *= 2)
            expected.push_back(at);
        EXPECT_EQ(offsets(sent, start), expected);
        ASSERT_EQ(m_parent.got.size(), 1u);
        EXPECT_EQ(m_parent.got[0].id, cSipEvent::eTxTimeout);
        EXPECT_EQ(m_parent.got[0].appTimer, SIP_TX_TIMER_B);
        // B has freed the transaction, which also clears the key for the second round.
        EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
    }
}

// After the provisional answer the transaction must stay silent yet still accept the final one.
TEST_F(ClientTest, ProvisionalOverUdpStopsInviteRetransmission)
{
    // RFC 3261 17.1.1.2: any 1xx moves the transaction to Proceeding, where
    // the INVITE is never sent again; the final answer may come much later.
    for (const int code : {100, 180, 183})
    {
        SCOPED_TRACE(code);
        sipCmnControl.setTimers(500, 4000);
        m_store->init();
        m_parent.got.clear();
        cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_UDP, OUT_INVITE);
        ASSERT_EQ(takeSent().size(), 1u);
        // 183 is sent with the reason "Ringing" as well; the test depends on the code, not on the
        // phrase.
        respond(tx, code, code == 100 ? "Trying" : "Ringing");
        EXPECT_EQ(tx->m_state, SIP_TX_PROCEEDING);
        // Well past the first few A periods (500, 1000, 2000, 4000 ms) and
        // past B: nothing is resent and the transaction waits on.
        advance(40 * 500, 50);
        // Had timer A kept running, this stretch of 20000 ms would hold repeats at 500, 1500,
        // 3500, 7500 and 15500 ms.
        EXPECT_TRUE(takeSent().empty());
        EXPECT_NE(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
        for (const cParent::sGot& g : m_parent.got)
            EXPECT_NE(g.id, cSipEvent::eTxTimeout);
        // A 2xx ends the transaction at once and nothing goes out for it, so the key is gone
        // without moving the clock.
        respond(tx, 200, "OK");
        EXPECT_TRUE(takeSent().empty());
        EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
    }
}

// 33000 ms covers the full 64*T1 of 32000 ms, so the single send stands for the whole life of the
// transaction, and B must still end it.
TEST_F(ClientTest, InviteOverTcpNeverRetransmits)
{
    client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_TCP, OUT_INVITE);
    advance(33000, 500);
    EXPECT_EQ(takeSent().size(), 1u);
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].appTimer, SIP_TX_TIMER_B);
}

// Covers the ACK's exact text, its repetition and the length of timer D.
TEST_F(ClientTest, Invite486OverUdpAcksAndAbsorbsRepeats)
{
    cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_UDP, OUT_INVITE);
    // A different Route is planted in the transaction, so the comparison below shows that the ACK
    // takes its Route from the INVITE itself.
    tx->m_routeData = const_cast<char*>("Route: <sip:other;lr>\r\n");
    takeSent();
    respond(tx, 180, "Ringing");
    respond(tx, 486, "Busy Here");
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string ack = sent[0].text;
    // The INVITE's Request-URI, Via and Route; the 486's To; CSeq ACK; no body.
    EXPECT_EQ(ack, "ACK sip:carol@192.0.2.60 SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKcli1\r\n"
                   "Max-Forwards: 70\r\n"
                   "Route: <sip:proxy.example;lr>\r\n"
                   "From: <sip:bob@192.0.2.10>;tag=b1\r\n"
                   "To: <sip:carol@192.0.2.60>;tag=peer9\r\n"
                   "Call-ID: out-1@192.0.2.10\r\n"
                   "CSeq: 7 ACK\r\n"
                   "Contact: <sip:bob@192.0.2.10:5060>\r\n"
                   "Content-Length: 0\r\n"
                   "\r\n");
    EXPECT_EQ(tx->m_state, SIP_TX_COMPLETED);
    ASSERT_EQ(m_parent.got.size(), 2u);
    EXPECT_EQ(m_parent.got[0].id, cSipEvent::e1XXResponse);
    EXPECT_EQ(m_parent.got[1].id, cSipEvent::e4XXResponse);
    EXPECT_EQ(m_parent.got[1].source, tx);
    ASSERT_EQ(m_parent.removed.size(), 1u);

    // The repeated 486 must bring out the same ACK, byte for byte, and must not reach the parent,
    // whose count stays at 2.
    respond(tx, 486, "Busy Here");
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, ack);
    EXPECT_EQ(m_parent.got.size(), 2u);

    // D is 32000 ms here: the transaction is still found after 31900 ms and gone after 32100 ms.
    advance(31900, 500);
    EXPECT_NE(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
    advance(200);
    EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
}

// On a reliable transport no repeated 486 is to be expected, so there is no wait for timer D: the
// ACK goes out on the same transport and the transaction is gone without the clock moving. The
// pointer must not be used after the response.
TEST_F(ClientTest, Invite486OverTcpAcksAndReleases)
{
    cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_TCP, OUT_INVITE);
    takeSent();
    respond(tx, 486, "Busy Here");
    const std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(sent[0].text.rfind("ACK ", 0), 0u);
    EXPECT_EQ(sent[0].transport, WIB_TT_TCP);
    EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
}

TEST_F(ClientTest, Invite200ReleasesWithoutAck)
{
    cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_UDP, OUT_INVITE);
    takeSent();
    respond(tx, 200, "OK");
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].id, cSipEvent::e2XXResponse);
}

// Follows a non-INVITE request from its first repeats through a provisional answer to the end of
// timer K.
TEST_F(ClientTest, NonInviteRetransmitsByTimerEThenK)
{
    const std::string options = "OPTIONS sip:carol@192.0.2.60 SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKcli1\r\n"
                                "From: <sip:bob@192.0.2.10>;tag=b1\r\nTo: <sip:carol@192.0.2.60>\r\n"
                                "Call-ID: out-1@192.0.2.10\r\nCSeq: 7 OPTIONS\r\nContent-Length: 0\r\n\r\n";
    const int64_t start = now();
    cSipTransactionBase* tx = client(SIP_TX_NONINV_CLIENT, "OPTIONS", WIB_TT_UDP, options);
    advance(11500, 50);
    // E: T1, 2*T1, 4*T1, then T2 (RFC 3261 17.1.2.2).
    EXPECT_EQ(offsets(takeSent(), start), (std::vector<int64_t>{0, 500, 1500, 3500, 7500, 11500}));
    respond(tx, 100, "Trying", "OPTIONS");
    EXPECT_EQ(tx->m_state, SIP_TX_PROCEEDING);
    // Five repeats had gone out, and the provisional answer puts the count at 3. The next expiry
    // raises it to 4, where the interval is T2, so the sends go on every 4000 ms.
    EXPECT_EQ(tx->m_retransCount, 3);
    const int64_t t100 = now();
    advance(8000, 50);
    // Unlike an INVITE, a non-INVITE request is still repeated in Proceeding.
    EXPECT_EQ(offsets(takeSent(), t100), (std::vector<int64_t>{4000, 8000}));
    respond(tx, 200, "OK", "OPTIONS");
    EXPECT_EQ(tx->m_state, SIP_TX_COMPLETED);
    // 4900 ms is just short of the default timer K of 5000 ms. No send in that time shows that
    // timer E stopped with the final answer.
    advance(4900, 100);
    EXPECT_NE(find("out-1@192.0.2.10:z9hG4bKcli1:OPTIONS"), nullptr);
    EXPECT_TRUE(takeSent().empty());
    advance(200);
    EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:OPTIONS"), nullptr);
}

// Timer K runs for T4, the value of "Quv/Sip/Timer_T4" when the timer lists
// are set up (5 s when it is not set): a non-INVITE answered over UDP absorbs
// repeated answers that long, then goes (RFC 3261 17.1.2.2).
TEST_F(ClientTest, NonInviteTimerKRunsForT4)
{
    const std::string options = "OPTIONS sip:carol@192.0.2.60 SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKcli1\r\n"
                                "Call-ID: out-1@192.0.2.10\r\nCSeq: 7 OPTIONS\r\nContent-Length: 0\r\n\r\n";
    const char* const key = "out-1@192.0.2.10:z9hG4bKcli1:OPTIONS";
    // The unset case has to come first, since the later ones write the setting to a configuration
    // file that stays until the end of the test. One value lies below the default of 5000 and one
    // above it, so neither can pass by accident.
    for (const int t4 : {0, 2500, 9000})   // 0: not set
    {
        SCOPED_TRACE(t4);
        if (t4 != 0)
        {
            std::string why;
            ASSERT_TRUE(vyt::cfgSetValue(s_dir + "/config", "Quv/Sip/Timer_T4", std::to_string(t4), true, &why)) << why;
            // The key is read again between the begin and end calls, and a failed begin stops the
            // test.
            ASSERT_EQ(sipVytCfgBeginParam(), 0);
            // The signalling manager re-reads its changed T4 into the settings.
            int count = 0;
            EXPECT_TRUE(sipCmnControl.sipCmnReReadManagerKey("Quv/Sip/Timer_T4", count));
            sipVytCfgEndParam(1);
        }
        // Runs for the unset case too, so that each round starts with lists set up from the T4
        // then in force.
        m_store->init();
        const int64_t k = t4 != 0 ? t4 : 5000;
        cSipTransactionBase* tx = client(SIP_TX_NONINV_CLIENT, "OPTIONS", WIB_TT_UDP, options);
        respond(tx, 200, "OK", "OPTIONS");
        ASSERT_EQ(tx->m_state, SIP_TX_COMPLETED);
        // Timer K occupies the timerB slot once the transaction is Completed.
        EXPECT_EQ(tx->timerB.m_expiry - now(), k);
        takeSent();
        advance(k - 50, 50);
        ASSERT_EQ(find(key), tx);
        // This repeat comes 50 ms before K expires. The transaction is gone 100 ms later, so the
        // repeat was absorbed without starting K again.
        respond(tx, 200, "OK", "OPTIONS");   // a repeat is absorbed
        EXPECT_EQ(find(key), tx);
        EXPECT_TRUE(takeSent().empty());
        advance(100, 50);
        EXPECT_EQ(find(key), nullptr);
    }
    // Removes the configuration written above, so that the T4 of 9000 does not carry over into
    // other tests.
    std::remove((s_dir + "/config").c_str());
}

// TCP keeps timer E out of the picture: one send, then F at 64*T1 = 32000 ms tells the parent and
// frees the transaction. The short request is enough because the key is given by client().
TEST_F(ClientTest, NonInviteTimerFEndsTheTransaction)
{
    const std::string options = "OPTIONS sip:carol@192.0.2.60 SIP/2.0\r\nCSeq: 7 OPTIONS\r\n\r\n";
    client(SIP_TX_NONINV_CLIENT, "OPTIONS", WIB_TT_TCP, options);
    advance(32100, 500);
    EXPECT_EQ(takeSent().size(), 1u);
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].appTimer, SIP_TX_TIMER_F);
    EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:OPTIONS"), nullptr);
}

// Checks how long the started timers will run by reading their expiry, without waiting for it. The
// clock moves just through advance(), so the differences are exact.
TEST_F(ClientTest, SupervisionAndSwitchoverDurations)
{
    struct sCase
    {
        int ocs;
        int expectedType;
        int64_t expectedMs;
    };
    // 8000 ms matches a fixed timer type and 9000 ms does not, so the second must use the variable
    // type. In both cases the timer sits in timerB.
    for (const sCase& c : {sCase{8000, cSipTimer::e8s, 8000}, sCase{9000, cSipTimer::eVariable, 9000}})
    {
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("sv", nullptr, "INVITE", 1);
        ASSERT_NE(tx, nullptr);
        tx->m_txType = SIP_TX_INV_CLIENT;
        // Has to be set before the request is sent, because the supervision timer is started then.
        // That is why client() is not used here.
        tx->m_ocsTimer = c.ocs;
        auto* msg = new cSipMsg();
        msg->m_text.assign(OUT_INVITE, std::strlen(OUT_INVITE));
        msg->m_host = "192.0.2.60";
        msg->m_transportType = WIB_TT_UDP;
        send(tx, cSipEvent::eSendRequest, msg);
        EXPECT_EQ(tx->timerB.m_type, c.expectedType);
        EXPECT_EQ(tx->timerB.m_expiry - now(), c.expectedMs);
        tx->free(false);
    }
    // Node switchover on UDP with the default 64*T1 supervision: 31*T1 - 100.
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction("ns", nullptr, "INVITE", 1);
    ASSERT_NE(tx, nullptr);
    tx->m_txType = SIP_TX_INV_CLIENT;
    auto* msg = new cSipMsg();
    msg->m_text.assign(OUT_INVITE, std::strlen(OUT_INVITE));
    msg->m_host = "192.0.2.60";
    msg->m_transportType = WIB_TT_UDP;
    // Set on the message, this asks for the node switchover timer to be started with the request.
    msg->m_switchSourceIpEnabled = true;
    send(tx, cSipEvent::eSendRequest, msg);
    // 31 * 500 - 100 = 15400 ms, just before the repeat of timer A at 15500 ms. Since the
    // switchover does not send by itself over UDP, that repeat is the first to take the new path.
    EXPECT_EQ(tx->timerNS.m_expiry - now(), 15400);
    tx->free(false);
    takeSent();
}

// The error comes without error data. The parent must hear of it with the transaction as source,
// while the state stays Calling and the request is not sent again.
TEST_F(ClientTest, TransportErrorReachesTheParentUnlessAnotherPathSends)
{
    cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_TLS, OUT_INVITE);
    takeSent();
    generateAndProcessEvent(tx, cSipEvent::eTransportError, nullptr);
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].id, cSipEvent::eTransportError);
    EXPECT_EQ(m_parent.got[0].source, tx);
    EXPECT_EQ(tx->m_state, SIP_TX_CALLING);
    EXPECT_TRUE(takeSent().empty());
    // Not listed in Terminated: only traced.
    tx->m_state = SIP_TX_TERMINATED;
    // The count below stays at 1, so this second error did not reach the parent.
    generateAndProcessEvent(tx, cSipEvent::eTransportError, nullptr);
    EXPECT_EQ(m_parent.got.size(), 1u);
    tx->m_state = SIP_TX_CALLING;
}

// A response that arrives on another connection handle: the transaction
// takes the new handle and raises 403 to its parent when it has one (none:
// the handle stays); a request meant to stay on its path gets the warning
// line first, which the call's trace flag forces with the trace flags off.
TEST_F(ClientTest, ResponseOnAnotherConnectionHandle)
{
    const std::string tracePath = OpRttTraceFilePath();
    OpRttSetFacilityMask(cSipTxTrace::rttTraceId, 0);
    const struct
    {
        const char* name;
        bool pathLocked;
        bool parent;
        int32_t connId;  // the response's handle; -1 is the transaction's own
    } cases[] = {{"held to its path, parent", true, true, 42},
                 {"held to its path, no parent", true, false, 42},
                 {"free path, parent", false, true, 42},
                 {"same handle", true, true, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_parent.got.clear();
        cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", WIB_TT_TCP, OUT_INVITE);
        takeSent();
        ASSERT_NE(tx->m_sentMsg, nullptr);
        // Set after the first send, which works because the transaction holds on to the message it
        // was given.
        tx->m_sentMsg->m_pathLocked = c.pathLocked;
        tx->m_sentMsg->m_callTraceFlag = true;
        if (!c.parent)
            tx->m_parent.Set(nullptr);
        const int32_t ownId = tx->m_connHdl.m_connId;
        auto r = record(response(180, "Ringing"), WIB_TT_TCP);
        r->m_connHdl.m_connId = c.connId;
        // The trace file grows from case to case, so its length is noted first and just the text
        // added by this response is searched.
        const std::size_t traceFrom = fileText(tracePath).size();
        sSipEventData data;
        deliver(tx, cSipEvent::e1XXResponse, r.get(), data);
        const std::string trace = fileText(tracePath).substr(traceFrom);
        const bool moved = c.connId != ownId;
        EXPECT_EQ(trace.find("] this is a warning ttud path is changed unexpected") != std::string::npos,
                  moved && c.pathLocked)
            << trace;
        // The leading bracket matters: the warning line also contains the words "ttud path is
        // changed", but not directly after the bracket. Without it the case with no parent would
        // match by mistake.
        EXPECT_EQ(trace.find("] ttud path is changed") != std::string::npos, moved && c.parent) << trace;
        // Without a parent the transaction keeps its handle even though the response came in on
        // another one.
        EXPECT_EQ(tx->m_connHdl.m_connId, moved && c.parent ? c.connId : ownId);
        bool told = false;
        for (const auto& g : m_parent.got)
            told = told || g.id == cSipEvent::eUpdateConnHdl;
        EXPECT_EQ(told, moved && c.parent);
        EXPECT_EQ(tx->m_state, SIP_TX_PROCEEDING);
        tx->free(false);
        takeSent();
    }
}

// A transport started again refuses a UDP request until the process has
// registered its listening points there again: the refusal is a loss, so the
// request is sent again by timer E (the parent hears nothing of it) and the
// transaction ends by timer F when nothing answers. A refusal for another
// reason still reaches the parent.
TEST_F(ClientTest, RequestRefusedForWantOfAListeningPointIsSentAgainByItsTimers)
{
    const std::string bye = "BYE sip:carol@192.0.2.60 SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKcli1\r\n"
                            "From: <sip:bob@192.0.2.10>;tag=b1\r\nTo: <sip:carol@192.0.2.60>;tag=c1\r\n"
                            "Call-ID: out-1@192.0.2.10\r\nCSeq: 8 BYE\r\nContent-Length: 0\r\n\r\n";
    const auto refusal = [](int32_t reason) {
        ttudError_t e{};
        e.reason = reason;
        e.messageType = SRS_TTUD_OUT_MSG;
        return e;
    };
    const int64_t start = now();
    cSipTransactionBase* tx = client(SIP_TX_NONINV_CLIENT, "BYE", WIB_TT_UDP, bye);
    ttudError_t notRegistered = refusal(TTUD_ERR_NOT_REGISTERED);
    generateAndProcessEvent(tx, cSipEvent::eTransportError, &notRegistered);
    EXPECT_TRUE(m_parent.got.empty());
    EXPECT_EQ(tx->m_state, SIP_TX_TRYING);
    advance(1500, 50);
    // The refusal has not disturbed timer E: the repeats come at T1 and then 2*T1 after it, as if
    // the first request had been lost on the way.
    EXPECT_EQ(offsets(takeSent(), start), (std::vector<int64_t>{0, 500, 1500}));
    generateAndProcessEvent(tx, cSipEvent::eTransportError, &notRegistered);
    // 1500 + 30600 = 32100 ms in all, just past timer F at 32000 ms, so a second refusal does not
    // extend the transaction's life.
    advance(30600, 500);
    EXPECT_FALSE(takeSent().empty());
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].appTimer, SIP_TX_TIMER_F);
    EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:BYE"), nullptr);

    m_parent.got.clear();
    // The same key can be used again because F has freed the first transaction.
    tx = client(SIP_TX_NONINV_CLIENT, "BYE", WIB_TT_UDP, bye);
    takeSent();
    ttudError_t badMessage = refusal(TTUD_ERR_BAD_MESSAGE);
    generateAndProcessEvent(tx, cSipEvent::eTransportError, &badMessage);
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].id, cSipEvent::eTransportError);
    tx->free(false);
}

// The ACK of a 486 cannot be sent (no dispatcher): the transaction still
// completes, so over UDP timer D runs and a repeated 486 gets the saved ACK
// once sending works again; over TCP it is released at once.
TEST_F(ClientTest, FailedAckSendStillCompletes)
{
    for (const int32_t transport : {WIB_TT_UDP, WIB_TT_TCP})
    {
        SCOPED_TRACE(transport);
        m_parent.got.clear();
        cSipTransactionBase* tx = client(SIP_TX_INV_CLIENT, "INVITE", transport, OUT_INVITE);
        takeSent();
        // The dispatcher is out of reach for this one response. The name is put back before the
        // next step, or the repeated ACK further down could not go out either.
        sipCmnControl.setTtudAlias(0, "siptx-no-such-dispatcher");
        respond(tx, 486, "Busy Here");
        sipCmnControl.setTtudAlias(0, DISPATCHER);
        EXPECT_TRUE(takeSent().empty());
        // The failed send does not keep the response from the parent.
        ASSERT_EQ(m_parent.got.size(), 1u);
        EXPECT_EQ(m_parent.got[0].id, cSipEvent::e4XXResponse);
        // Over TCP the transaction is already freed, so the pointer must not be used and the
        // remaining checks are skipped.
        if (transport == WIB_TT_TCP)
        {
            EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
            continue;
        }
        EXPECT_EQ(tx->m_state, SIP_TX_COMPLETED);
        EXPECT_NE(tx->timerB.m_expiry, 0);   // D
        // The ACK that comes out now is the one saved earlier, although it could not be sent when
        // it was made.
        respond(tx, 486, "Busy Here");
        const std::vector<sSent> sent = takeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.rfind("ACK sip:carol@192.0.2.60 SIP/2.0\r\n", 0), 0u);
        EXPECT_EQ(m_parent.got.size(), 1u);   // the repeat is absorbed
        // D was started by the first 486 and runs for 32000 ms, so the transaction must be gone
        // after 32100 ms.
        advance(32100, 500);
        EXPECT_EQ(find("out-1@192.0.2.10:z9hG4bKcli1:INVITE"), nullptr);
    }
}
