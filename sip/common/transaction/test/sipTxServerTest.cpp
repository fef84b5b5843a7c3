// Server transactions through their real entry points: the request as
// event 10, the parent's responses as events 22-27, the ACK as event 11,
// repeated requests, timers on a moved clock, sends read back as the
// dispatcher's platform messages.
#include "sipCmnChecks.h"
#include "sipMsgTxData.h"
#include "sipStatistics.h"
#include "sipTxTestFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace txtest;

namespace
{
class ServerTest : public TxFixture
{
protected:
    cSipTransactionBase* server(int type, const std::string& text, int32_t transport = WIB_TT_UDP,
                                const char* method = "INVITE")
    {
        m_request = record(text, transport);
        std::string key;
        getTxId(m_request->pSipObject, key);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(key, method);
        EXPECT_NE(tx, nullptr);
        tx->m_txType = type;
        tx->m_parent.Set(&m_parent);
        deliver(tx, cSipEvent::eRequest, m_request.get(), m_data);
        return tx;
    }
    void answer(cSipTransactionBase* tx, int code)
    {
        auto* msg = new cSipMsg();
        tx->sendResponse(code, msg, "Call-ID: call-1@192.0.2.50\r\n", nullptr, 0);
        send(tx, cSipEvent::eSendRequestAck + code / 100, msg);
        collect();
    }
    void repeat(cSipTransactionBase* tx, int32_t id = cSipEvent::eRequest)
    {
        sSipEventData data;
        deliver(tx, id, m_request.get(), data);
    }
    std::unique_ptr<sip_msg_struct_t> m_request;
    sSipEventData m_data;
};

const char* const KEY = "call-1@192.0.2.50:z9hG4bKinv1:INVITE";
} // namespace

TEST_F(ServerTest, TryingIsSentAtOnceWithTheRequestsHeaders)
{
    const std::string text = "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
                             "v: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1,\r\n"
                             " SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKx\r\n"
                             "Max-Forwards: 70\r\n"
                             "f: <sip:alice@192.0.2.50>;tag=a1\r\n"
                             "t: <sip:bob@192.0.2.10>\r\n"
                             "i: call-1@192.0.2.50\r\n"
                             "CSeq: 7 INVITE\r\n"
                             "Timestamp: 54\r\n"
                             "m: <sip:alice@192.0.2.50:5070>\r\n"
                             "c: application/sdp\r\n"
                             "l: 4\r\n\r\nv=0\n";
    cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, text);
    std::snprintf(tx->m_toTag, sizeof(tx->m_toTag), "%s", "loc1");
    const std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "SIP/2.0 100 Trying\r\n"
                            "v: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1,\r\n"
                            " SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKx\r\n"
                            "f: <sip:alice@192.0.2.50>;tag=a1\r\n"
                            "t: <sip:bob@192.0.2.10>\r\n"
                            "i: call-1@192.0.2.50\r\n"
                            "CSeq: 7 INVITE\r\n"
                            "Timestamp: 54\r\n"
                            "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(sent[0].host, "192.0.2.50");
    EXPECT_EQ(sent[0].port, 5070);
    EXPECT_EQ(static_cast<uint32_t>(sent[0].mid), tx->m_txId);
    EXPECT_EQ(tx->m_state, SIP_TX_PROCEEDING);
    ASSERT_EQ(m_parent.got.size(), 1u);
    EXPECT_EQ(m_parent.got[0].id, cSipEvent::eRequest);
    EXPECT_EQ(m_parent.got[0].source, tx);
    EXPECT_EQ(m_data.m_transaction, tx);
}

TEST_F(ServerTest, TraceIdHeaderInTrying)
{
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string("k1"), "INVITE");
    ASSERT_NE(tx, nullptr);
    std::snprintf(tx->m_traceIdText, sizeof(tx->m_traceIdText), "%s", "T-77");
    auto r = record(invite());
    tx->saveDataFromRequest(r.get());
    cSipMsg msg;
    tx->buildTryingMsg(&msg, r.get());
    EXPECT_NE(std::string(msg.m_text.c_str()).find("CSeq: 7 INVITE\r\nX-Brandel-Trace-ID: T-77\r\nContent-Length: 0\r\n\r\n"),
              std::string::npos);
    tx->free(false);
}

TEST_F(ServerTest, SendResponseBytes)
{
    cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
    std::snprintf(tx->m_toTag, sizeof(tx->m_toTag), "%s", "loc1");
    cSipMsg busy;
    ASSERT_EQ(tx->sendResponse(486, &busy, "Call-ID: call-1@192.0.2.50\r\n", nullptr, 0), 0);
    EXPECT_EQ(std::string(busy.m_text.c_str()), "SIP/2.0 486 Busy Here\r\n"
                                                "From: <sip:alice@192.0.2.50>;tag=a1\r\n"
                                                "To: <sip:bob@192.0.2.10>;tag=loc1\r\n"
                                                "CSeq: 7 INVITE\r\n"
                                                "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1\r\n"
                                                "Call-ID: call-1@192.0.2.50\r\n"
                                                "Content-Length: 0\r\n\r\n");
    cSipMsg trying;
    ASSERT_EQ(tx->sendResponse(100, &trying, nullptr, nullptr, 0), 0);
    EXPECT_NE(std::string(trying.m_text.c_str()).find("To: <sip:bob@192.0.2.10>\r\n"), std::string::npos);
    EXPECT_EQ(tx->sendResponse(486, nullptr, nullptr, nullptr, 0), -1);
    cSipMsg odd;
    tx->buildBasicResponse(299, &odd, 0);
    EXPECT_EQ(std::string(odd.m_text.c_str()).rfind("SIP/2.0 299 Unknown Status Code\r\n", 0), 0u);
    EXPECT_EQ(odd.m_statEvent, cSipEvent::eSend2XX);
}

TEST_F(ServerTest, InviteOverUdpAnswered486RetransmitsByGUntilH)
{
    for (const auto& [t1, t2] : std::vector<std::pair<int, int>>{{500, 4000}, {100, 400}})
    {
        SCOPED_TRACE(t1);
        sipCmnControl.setTimers(t1, t2);
        m_store->init();
        m_parent.got.clear();
        cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
        takeSent();
        m_parent.got.clear();
        const int64_t start = now();
        answer(tx, 486);
        EXPECT_EQ(tx->m_state, SIP_TX_COMPLETED);
        advance(64 * t1 + t1 / 10, t1 / 10);
        std::vector<int64_t> at;
        for (const sSent& s : takeSent())
            at.push_back(s.at - start);
        // G: T1 doubling up to T2, at most ten retransmissions, until H.
        std::vector<int64_t> expected{0};
        for (int64_t step = t1, sum = t1; sum < 64 * t1 && expected.size() < 11;
             step = std::min<int64_t>(step * 2, t2), sum += step)
            expected.push_back(sum);
        EXPECT_EQ(at, expected);
        // H: the parent hears of it without an originating handler.
        ASSERT_EQ(m_parent.got.size(), 1u);
        EXPECT_EQ(m_parent.got[0].appTimer, SIP_TX_TIMER_H);
        EXPECT_EQ(m_parent.got[0].source, nullptr);
        EXPECT_EQ(find(KEY), nullptr);
    }
}

TEST_F(ServerTest, AckStartsTimerIOverUdpAndReleasesOverTcp)
{
    cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
    answer(tx, 486);
    takeSent();
    repeat(tx, cSipEvent::eRequestAck);
    EXPECT_EQ(tx->m_state, SIP_TX_CONFIRMED);
    EXPECT_EQ(tx->timerA.m_expiry, 0);
    EXPECT_EQ(tx->timerB.m_expiry - now(), 5000);
    advance(5000, 500);
    EXPECT_EQ(find(KEY), nullptr);
    EXPECT_TRUE(takeSent().empty());

    tx = server(SIP_TX_INV_SERVER, invite("z9hG4bKinv1", "TCP"), WIB_TT_TCP);
    answer(tx, 486);
    EXPECT_EQ(tx->timerA.m_expiry, 0);  // no G on a reliable transport
    EXPECT_NE(tx->timerB.m_expiry, 0);
    repeat(tx, cSipEvent::eRequestAck);
    EXPECT_EQ(find(KEY), nullptr);
}

// Timer I runs for T4, the setting's value when the timer lists are set up
// (5 s when it is not set): an INVITE answered with an error and
// acknowledged over UDP absorbs repeated ACKs that long (RFC 3261 17.2.1).
TEST_F(ServerTest, TimerIRunsForT4)
{
    for (const int t4 : {0, 2500, 9000})   // 0: not set
    {
        SCOPED_TRACE(t4);
        if (t4 != 0)
            sipCmnControl.setT4(t4);
        m_store->init();
        const int64_t i = t4 != 0 ? t4 : 5000;
        cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
        answer(tx, 486);
        repeat(tx, cSipEvent::eRequestAck);
        ASSERT_EQ(tx->m_state, SIP_TX_CONFIRMED);
        EXPECT_EQ(tx->timerB.m_expiry - now(), i);
        takeSent();
        advance(i - 50, 50);
        ASSERT_EQ(find(KEY), tx);
        repeat(tx, cSipEvent::eRequestAck);
        EXPECT_EQ(find(KEY), tx);
        advance(100, 50);
        EXPECT_EQ(find(KEY), nullptr);
        EXPECT_TRUE(takeSent().empty());
    }
}

TEST_F(ServerTest, AckInInitOverTcpFreesTheTransaction)
{
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string(KEY), "INVITE");
    ASSERT_NE(tx, nullptr);
    tx->m_txType = SIP_TX_INV_SERVER;
    tx->m_transportType = WIB_TT_TCP;
    m_request = record(invite());
    repeat(tx, cSipEvent::eRequestAck);
    EXPECT_EQ(find(KEY), nullptr);
}

TEST_F(ServerTest, InviteAnswered200IsReleased)
{
    cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
    answer(tx, 200);
    EXPECT_EQ(find(KEY), nullptr);
    EXPECT_EQ(takeSent().size(), 2u);
}

TEST_F(ServerTest, NonInviteTimerJByTransportAndLastVia)
{
    const std::string reg = "REGISTER sip:192.0.2.10 SIP/2.0\r\n"
                            "Via: SIP/2.0/TCP 192.0.2.50:5070;branch=z9hG4bKreg1\r\n";
    const std::string rest = "From: <sip:alice@192.0.2.10>;tag=a1\r\nTo: <sip:alice@192.0.2.10>\r\n"
                             "Call-ID: reg-1\r\nCSeq: 3 REGISTER\r\nContent-Length: 0\r\n\r\n";
    const char* key = "reg-1:z9hG4bKreg1:REGISTER";
    struct sCase
    {
        std::string vias;
        int32_t transport;
        bool timerJ;
    };
    for (const sCase& c : {sCase{"", WIB_TT_UDP, true}, sCase{"", WIB_TT_TCP, false},
                           sCase{"Via: SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKx\r\n", WIB_TT_TCP, true},
                           sCase{"Via: SIP/2.0/TCP 192.0.2.51;branch=z9hG4bKx\r\n", WIB_TT_TCP, false}})
    {
        SCOPED_TRACE(c.vias + std::to_string(c.transport));
        cSipTransactionBase* tx = server(SIP_TX_NONINV_SERVER, reg + c.vias + rest, c.transport, "REGISTER");
        EXPECT_EQ(tx->m_state, SIP_TX_TRYING);
        EXPECT_TRUE(takeSent().empty());
        answer(tx, 200);
        EXPECT_EQ(takeSent().size(), 1u);
        if (c.timerJ)
        {
            ASSERT_NE(find(key), nullptr);
            EXPECT_EQ(tx->timerB.m_expiry - now(), 32000);
            advance(32000, 1000);
        }
        EXPECT_EQ(find(key), nullptr);
    }
}

TEST_F(ServerTest, RepeatedRequestsGetTheLastResponse)
{
    cSipTransactionBase* tx = server(SIP_TX_NONINV_SERVER,
                                     "OPTIONS sip:bob@192.0.2.10 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKo1\r\n"
                                     "From: <sip:a@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\n"
                                     "Call-ID: o-1\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n",
                                     WIB_TT_UDP, "OPTIONS");
    repeat(tx);  // Trying, nothing sent yet: absorbed
    EXPECT_TRUE(takeSent().empty());
    answer(tx, 200);
    const std::vector<sSent> first = takeSent();
    ASSERT_EQ(first.size(), 1u);
    // Kept for 32 s to answer repeats: its text only, not the builder's room.
    ASSERT_NE(tx->m_sentMsg, nullptr);
    EXPECT_EQ(tx->m_sentMsg->m_text.capacity, tx->m_sentMsg->m_text.length + 1);
    repeat(tx);  // Completed: the final response again
    const std::vector<sSent> again = takeSent();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, first[0].text);
    EXPECT_EQ(m_parent.got.size(), 1u);

    cSipTransactionBase* inv = server(SIP_TX_INV_SERVER, invite());
    const std::vector<sSent> trying = takeSent();
    ASSERT_NE(inv->m_sentMsg, nullptr);
    EXPECT_EQ(inv->m_sentMsg->m_text.capacity, inv->m_sentMsg->m_text.length + 1);
    repeat(inv);  // Proceeding: the 100 Trying again
    const std::vector<sSent> dup = takeSent();
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_EQ(dup[0].text, trying[0].text);
}

TEST_F(ServerTest, LoopedRequestGets482)
{
    // A request that carries the key of one of our client transactions.
    cSipTransactionBase* cli = cSipTransactionBase::getNewTransaction(std::string(KEY), "INVITE");
    ASSERT_NE(cli, nullptr);
    cli->m_txType = SIP_TX_INV_CLIENT;
    cli->m_state = SIP_TX_PROCEEDING;
    cli->m_transportType = WIB_TT_UDP;
    std::snprintf(cli->m_targetHost, sizeof(cli->m_targetHost), "%s", "192.0.2.50");
    cli->m_targetPort = 5070;
    m_request = record(invite());
    repeat(cli);
    const std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "SIP/2.0 482 Loop Detected\r\n"
                            "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1\r\n"
                            "From: <sip:alice@192.0.2.50>;tag=a1\r\n"
                            "To: <sip:bob@192.0.2.10>\r\n"
                            "Call-ID: call-1@192.0.2.50\r\n"
                            "CSeq: 7 INVITE\r\n"
                            "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(cli->m_state, SIP_TX_PROCEEDING);
    EXPECT_EQ(cli->m_sentMsg, nullptr);
}

TEST_F(ServerTest, ResponsesGoToThePacketSourceNotAThirdHost)
{
    // The top Via names a third host without a received parameter: the
    // answer goes to the packet's source at the sent-by port, on the
    // transport the request came on.
    const std::string text = "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
                             "Via: SIP/2.0/TCP 203.0.113.9:5080;branch=z9hG4bKinv1\r\n"
                             "From: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\n"
                             "Call-ID: call-1@192.0.2.50\r\nCSeq: 7 INVITE\r\nContent-Length: 0\r\n\r\n";
    server(SIP_TX_INV_SERVER, text, WIB_TT_UDP);
    const std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.50");
    EXPECT_EQ(sent[0].port, 5080);
    EXPECT_EQ(sent[0].transport, WIB_TT_UDP);
}

// Responses go back on the transport the request came on, whatever the top
// Via says; only when the arrival transport is unknown does the Via decide
// (an unknown Via transport counting as UDP).
TEST_F(ServerTest, ResponsesUseTheArrivalTransport)
{
    struct sCase
    {
        int32_t arrival;
        const char* via;
        int32_t expected;
    };
    const sCase cases[] = {
        {WIB_TT_TCP, "UDP", WIB_TT_TCP}, {WIB_TT_TLS, "UDP", WIB_TT_TLS}, {WIB_TT_UDP, "TLS", WIB_TT_UDP},
        {-1, "TCP", WIB_TT_TCP},         {-1, "SCTP", WIB_TT_UDP},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.arrival) + " " + c.via);
        cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite("z9hG4bKinv1", c.via), c.arrival);
        EXPECT_EQ(tx->m_transportType, c.expected);
        answer(tx, 486);
        const std::vector<sSent> sent = takeSent();
        ASSERT_EQ(sent.size(), 2u);   // 100 Trying, 486
        for (const sSent& s : sent)
        {
            EXPECT_EQ(s.transport, c.expected);
            EXPECT_EQ(s.host, "192.0.2.50");
            EXPECT_EQ(s.port, 5070);
        }
        tx->free(false);
    }
}

TEST_F(ServerTest, ReceivedParameterAndDefaultPorts)
{
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string("k2"), "INVITE");
    ASSERT_NE(tx, nullptr);
    auto r = record("INVITE sip:b@192.0.2.10 SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP host.example:5070;received=192.0.2.77;branch=z9hG4bK1\r\n"
                    "Via: SIP/2.0/TLS 192.0.2.78;branch=z9hG4bK2\r\n"
                    "Via: SIP/2.0/SCTP 192.0.2.79;branch=z9hG4bK3\r\n"
                    "From: <sip:a@x>;tag=1\r\nTo: <sip:b@y>\r\nCall-ID: c\r\nCSeq: 1 INVITE\r\n\r\n",
                    WIB_TT_UDP, "192.0.2.77");
    tx->saveDataFromRequest(r.get());
    EXPECT_STREQ(tx->m_targetHost, "192.0.2.77");
    EXPECT_EQ(tx->m_targetPort, 5070);
    EXPECT_EQ(tx->m_count, 3);
    EXPECT_STREQ(tx->getViaHost(1), "192.0.2.78");
    EXPECT_STREQ(tx->getViaProtocol(2), "SCTP");
    EXPECT_EQ(tx->getViaHost(3), nullptr);
    tx->free(false);
}

// The From, To and Via texts a transaction keeps come back whole whatever
// their length: the short ones kept inside it, a long one (a Via past the
// first two, a From or Via longer than the room inside) in a block of its
// own; every Via in its place.
TEST_F(ServerTest, KeptTextsComeBackWholeWhateverTheirLength)
{
    const std::string longHost(170, 'h');
    const std::string vias[] = {
        "SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bK1",
        "SIP/2.0/TCP " + longHost + ";branch=z9hG4bK2",
        "SIP/2.0/UDP 192.0.2.52;branch=z9hG4bK3",
        "SIP/2.0/UDP 192.0.2.53;branch=z9hG4bK4",
    };
    const std::string from = "\"" + std::string(180, 'n') + "\" <sip:a@x>;tag=1";
    std::string text = "INVITE sip:b@192.0.2.10 SIP/2.0\r\n";
    for (const std::string& via : vias)
        text += "Via: " + via + "\r\n";
    text += "From: " + from + "\r\nTo: <sip:b@y>\r\nCall-ID: c\r\nCSeq: 1 INVITE\r\n\r\n";
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string("k4"), "INVITE");
    ASSERT_NE(tx, nullptr);
    auto r = record(text);
    tx->saveDataFromRequest(r.get());
    ASSERT_EQ(tx->m_count, 4);
    cSipMsgTxData data;
    cSipTransactionBase::updateTxIfData(tx, &data);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tx->m_vias[i].m_text.view(), "Via: " + vias[i] + "\r\n");
        EXPECT_EQ(std::string(data.vias[i]), "Via: " + vias[i] + "\r\n");
    }
    // A host is kept to its first 127 characters.
    EXPECT_EQ(tx->m_vias[1].m_host.view(), std::string(127, 'h'));
    EXPECT_NE(std::string(data.fromHeader).find(from), std::string::npos) << data.fromHeader;
    EXPECT_NE(std::string(data.toHeader).find("<sip:b@y>"), std::string::npos) << data.toHeader;
    tx->free(false);
}

// A kept text inside the transaction up to its room and in a block of its
// own past it; set again from a view of itself, shorter or as long.
TEST(TxKeptText, HoldsAnyLengthAndTakesAViewOfItself)
{
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{40}})
    {
        SCOPED_TRACE(length);
        // Letters that differ, so that a view taken from the wrong place shows.
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 26);
        cSipKeptText<8> kept;
        kept = text;
        EXPECT_EQ(kept.view(), text);
        EXPECT_EQ(std::string(kept.c_str()), text);
        EXPECT_EQ(kept.size(), length);
        const cSipKeptText<8> copy(kept);
        EXPECT_EQ(copy.view(), text);
        kept = kept.view().substr(length / 2);
        EXPECT_EQ(kept.view(), text.substr(length / 2));
        kept = kept.view();
        EXPECT_EQ(kept.view(), text.substr(length / 2));
        // Three parts joined, inside or past the room, over a longer or a
        // shorter text held before.
        kept.assignJoined("V: ", text, ";");
        EXPECT_EQ(kept.view(), "V: " + text + ";");
        EXPECT_EQ(std::string(kept.c_str()), "V: " + text + ";");
        kept.assignJoined("", text.substr(0, length / 3), "");
        EXPECT_EQ(kept.view(), text.substr(0, length / 3));
    }
}

// RFC 3581: a top Via with rport and no value gets the packet's source port
// and, without a received parameter of its own, the source address;
// responses go to the source. An rport with a value, or none, changes
// nothing of the Via.
TEST_F(ServerTest, RportIsFilledWithThePacketsSource)
{
    const struct
    {
        const char* via;
        const char* answered;  // the Via line responses carry
        const char* host;
        uint16_t port;
    } cases[] = {
        {"SIP/2.0/UDP 10.9.9.9:5070;branch=z9hG4bK1;rport",
         "Via: SIP/2.0/UDP 10.9.9.9:5070;branch=z9hG4bK1;rport=40123;received=192.0.2.50\r\n", "192.0.2.50", 40123},
        {"SIP/2.0/UDP 10.9.9.9:5070;rport;branch=z9hG4bK1",
         "Via: SIP/2.0/UDP 10.9.9.9:5070;rport=40123;branch=z9hG4bK1;received=192.0.2.50\r\n", "192.0.2.50", 40123},
        {"SIP/2.0/UDP 10.9.9.9:5070;received=192.0.2.50;branch=z9hG4bK1;rport",
         "Via: SIP/2.0/UDP 10.9.9.9:5070;received=192.0.2.50;branch=z9hG4bK1;rport=40123\r\n", "192.0.2.50", 40123},
        {"SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bK1;rport=5999",
         "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bK1;rport=5999\r\n", "192.0.2.50", 5070},
        {"SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bK1;rportx",
         "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bK1;rportx\r\n", "192.0.2.50", 5070},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.via);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string("k3"), "REGISTER");
        ASSERT_NE(tx, nullptr);
        auto r = record(std::string("REGISTER sip:192.0.2.10 SIP/2.0\r\nVia: ") + c.via +
                        "\r\nFrom: <sip:a@x>;tag=1\r\nTo: <sip:a@x>\r\nCall-ID: c\r\nCSeq: 1 REGISTER\r\n\r\n");
        r->m_remoteAddr.m_port = 40123;
        tx->saveDataFromRequest(r.get());
        EXPECT_EQ(tx->m_vias[0].m_text, c.answered);
        EXPECT_STREQ(tx->m_targetHost, c.host);
        EXPECT_EQ(tx->m_targetPort, c.port);
        tx->free(false);
    }
}

TEST_F(ServerTest, WrongTypeOrMissingDataChangesNothing)
{
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string(KEY), "INVITE");
    ASSERT_NE(tx, nullptr);
    m_request = record(invite());
    repeat(tx);  // type still unknown
    EXPECT_EQ(tx->m_state, SIP_TX_INIT);
    EXPECT_TRUE(takeSent().empty());
    tx->m_txType = SIP_TX_INV_SERVER;
    generateAndProcessEvent(tx, cSipEvent::eRequest, nullptr);  // no data record
    EXPECT_EQ(tx->m_state, SIP_TX_INIT);
    EXPECT_TRUE(takeSent().empty());
    tx->free(false);
}

TEST_F(ServerTest, ChallengedInviteNeverReachesTheParent)
{
    static int released = 0;
    released = 0;
    sipSetReleaseResourcesAfterChallenge([](sip_msg_struct_t*, cSipTransactionBase*) { ++released; });
    sipStatistics.init();  // counting starts with it
    const int32_t tryingBefore = sipStatistics.getCount(cSipStatistics::numTryingSent);
    const int32_t other4xxBefore = sipStatistics.getCount(cSipStatistics::numOther4xxSent);
    const int32_t other5xxBefore = sipStatistics.getCount(cSipStatistics::numOther5xxSent);
    sipCmnControl.setAuthEnabled(true);
    cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
    sipCmnControl.setAuthEnabled(false);
    sipSetReleaseResourcesAfterChallenge(nullptr);
    const std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.rfind("SIP/2.0 100 Trying", 0), 0u);
    const int code = std::atoi(sent[1].text.c_str() + 8);
    EXPECT_TRUE(code == 401 || code == 407 || code == 403 || code == 500) << sent[1].text;
    // Both are counted by their status codes: the 100 as a Trying, the
    // refusal as an error response of its class.
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numTryingSent), tryingBefore + 1);
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numOther4xxSent), other4xxBefore + (code < 500 ? 1 : 0));
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numOther5xxSent), other5xxBefore + (code >= 500 ? 1 : 0));
    sipStatistics.stop();
    EXPECT_TRUE(m_parent.got.empty());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(tx->m_state, SIP_TX_COMPLETED);
    EXPECT_NE(tx->timerA.m_expiry, 0);  // G on UDP
    EXPECT_NE(tx->timerB.m_expiry, 0);  // H
}

TEST_F(ServerTest, FailedTryingReleasesTheTransaction)
{
    static int released = 0;
    released = 0;
    sipSetReleaseResourcesAfterChallenge([](sip_msg_struct_t*, cSipTransactionBase*) { ++released; });
    sipCmnControl.setTtudAlias(0, "siptx-no-such-dispatcher");
    server(SIP_TX_INV_SERVER, invite());
    sipCmnControl.setTtudAlias(0, DISPATCHER);
    sipSetReleaseResourcesAfterChallenge(nullptr);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(m_parent.got.empty());
    // Not left in Init for the audit: freed at once.
    EXPECT_EQ(find(KEY), nullptr);
}

TEST_F(ServerTest, AuthenticationDecision)
{
    const std::string sub = "SUBSCRIBE sip:bob@192.0.2.10 SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKs1\r\n"
                            "From: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\n"
                            "Call-ID: s-1\r\nCSeq: 1 SUBSCRIBE\r\nEvent: presence\r\nContent-Length: 0\r\n\r\n";
    const std::string mobile = "NOTIFY sip:bob@192.0.2.10 SIP/2.0\r\n"
                               "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKn1\r\n"
                               "From: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\n"
                               "Call-ID: n-1\r\nCSeq: 1 NOTIFY\r\nEvent: x-brandel-mobile\r\nContent-Length: 0\r\n\r\n";
    struct sCase
    {
        const std::string* text;
        const char* method;
        bool authOn;
        int32_t bypass;
        bool mutual;
        bool reachesParent;
    };
    const sCase cases[] = {
        {&sub, "SUBSCRIBE", false, 0, false, true},                        // no check at all
        {&sub, "SUBSCRIBE", true, 0, false, false},                        // checked and refused
        {&sub, "SUBSCRIBE", true, SIP_BYPASS_DA_SUBSCRIBE, false, true},   // exempt by BypassDA
        {&mobile, "NOTIFY", false, 0, false, true},                        // mobile, no mutual auth
        {&mobile, "NOTIFY", false, 0, true, false},                        // mobile with mutual auth
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " auth=" + std::to_string(c.authOn) + " mutual=" +
                     std::to_string(c.mutual));
        m_parent.got.clear();
        sipCmnControl.setAuthEnabled(c.authOn);
        sipCmnControl.setBypassDAFlags(c.bypass);
        sipCmnControl.auth().m_yrvoMutualAuth = c.mutual;
        cSipTransactionBase* tx = server(SIP_TX_NONINV_SERVER, *c.text, WIB_TT_UDP, c.method);
        EXPECT_EQ(!m_parent.got.empty(), c.reachesParent);
        const std::vector<sSent> sent = takeSent();
        EXPECT_EQ(sent.empty(), c.reachesParent);
        tx->free(false);
    }
    sipCmnControl.setAuthEnabled(false);
}

// With single sign-on on, a request that carries both an SSO document and an
// access token is judged by the document alone; the token is examined only
// when no document came.
TEST_F(ServerTest, SsoDocumentIsPreferredToAnAccessToken)
{
    struct sCase
    {
        bool document;
        const char* reason;
    };
    const sCase cases[] = {{true, "Authentication: Failed - 19."},
                           {false, "Authentication: Failed Access Token - 20."}};
    sipCmnControl.auth().m_enableSSOAuthentication = true;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.document);
        m_parent.got.clear();
        m_request = record(invite("z9hG4bKinv1", "UDP", "X-Vamex-Access: not-a-token\r\n"));
        m_request->m_flags2 |= sip_msg_struct_t::FLAG2_ACCESS_TOKEN;
        if (c.document)
            m_request->ssoDocBody = ::strdup("MIAGCSqGSIb3DQEHA6CAMIACAQAxggE");
        std::string key;
        getTxId(m_request->pSipObject, key);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(key, "INVITE");
        ASSERT_NE(tx, nullptr);
        tx->m_txType = SIP_TX_INV_SERVER;
        tx->m_parent.Set(&m_parent);
        deliver(tx, cSipEvent::eRequest, m_request.get(), m_data);
        const std::vector<sSent> sent = takeSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_NE(sent[1].text.find(c.reason), std::string::npos) << sent[1].text;
        EXPECT_TRUE(m_parent.got.empty());
        tx->free(false);
    }
    sipCmnControl.auth().m_enableSSOAuthentication = false;
}

// An error response the transaction sent is reported once to the operator
// log and to the info trace, both naming the method and the DN text; a
// message whose recorded Call-ID line is out of range is traced as such and
// its Call-ID is found by searching the text.
TEST_F(ServerTest, SentErrorResponseIsReportedWithMethodAndDn)
{
    OpRttSetFacilityMask(cSipTxTrace::rttTraceId, SIP_TX_TRC_INFO | SIP_TX_TRC_ERROR);
    const std::string tracePath = OpRttTraceFilePath();
    struct sCase
    {
        const char* name;
        int code;
        bool corruptCallIdLine;
        bool reported;
    };
    const sCase cases[] = {
        {"403 with a recorded Call-ID line", 403, false, true},
        {"404 with a Call-ID line out of range", 404, true, true},
        {"486 is not an error the log takes", 486, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipTransactionBase* tx = server(SIP_TX_INV_SERVER, invite());
        takeSent();
        tx->m_dn = "dn-of-2001";
        const std::size_t logFrom = fileText(OpLogFilePath()).size();
        const std::size_t traceFrom = fileText(tracePath).size();
        auto* msg = new cSipMsg();
        ASSERT_EQ(tx->sendResponse(c.code, msg, "Call-ID: call-1@192.0.2.50\r\n", nullptr, 0), 0);
        if (c.corruptCallIdLine)
            msg->m_callIdLen = 400;
        send(tx, cSipEvent::eSendRequestAck + c.code / 100, msg);
        collect();
        const std::string log = fileText(OpLogFilePath()).substr(logFrom);
        const std::string trace = fileText(tracePath).substr(traceFrom);
        const std::string tail = "Call ID = <call-1@192.0.2.50>, Method = <INVITE>. dn-of-2001";
        EXPECT_EQ(log.find(tail) != std::string::npos, c.reported) << log;
        EXPECT_EQ(trace.find(tail) != std::string::npos, c.reported) << trace;
        if (c.reported)
        {
            char event[24];
            std::snprintf(event, sizeof event, "evt=0x%X ", 2298781u);
            EXPECT_NE(log.find(event), std::string::npos) << log;
        }
        EXPECT_EQ(trace.find("Inconsistent callId data in SIP message object") != std::string::npos,
                  c.corruptCallIdLine)
            << trace;
        // The ACK, then timer I ends the transaction: the next case takes its key.
        repeat(tx, cSipEvent::eRequestAck);
        advance(5100);
        takeSent();
        ASSERT_EQ(find(KEY), nullptr);
    }
}

// A final error response that ends its transaction at once (a non-INVITE
// request over a reliable transport) is traced in the order it is handled:
// the release, the line of the successful send, then the error report.
TEST_F(ServerTest, ReleaseAndSentLinesComeBeforeTheErrorReport)
{
    OpRttSetFacilityMask(cSipTxTrace::rttTraceId, SIP_TX_TRC_INFO | SIP_TX_TRC_ERROR);
    const std::string tracePath = OpRttTraceFilePath();
    const std::string reg = "REGISTER sip:192.0.2.10 SIP/2.0\r\n"
                            "Via: SIP/2.0/TCP 192.0.2.50:5070;branch=z9hG4bKreg9\r\n"
                            "From: <sip:alice@192.0.2.10>;tag=a1\r\nTo: <sip:alice@192.0.2.10>\r\n"
                            "Call-ID: call-1@192.0.2.50\r\nCSeq: 3 REGISTER\r\nContent-Length: 0\r\n\r\n";
    cSipTransactionBase* tx = server(SIP_TX_NONINV_SERVER, reg, WIB_TT_TCP, "REGISTER");
    takeSent();
    const std::size_t traceFrom = fileText(tracePath).size();
    answer(tx, 403);
    const std::string trace = fileText(tracePath).substr(traceFrom);
    const std::size_t freed = trace.find("] Free the Txn (");
    const std::size_t sent = trace.find("] TX-INFO: Successfully sent the response message to the network.");
    const std::size_t report = trace.find("] Sent SIP error code <403>");
    ASSERT_NE(freed, std::string::npos) << trace;
    ASSERT_NE(sent, std::string::npos) << trace;
    ASSERT_NE(report, std::string::npos) << trace;
    EXPECT_LT(freed, sent) << trace;
    EXPECT_LT(sent, report) << trace;
    EXPECT_EQ(takeSent().size(), 1u);
    EXPECT_EQ(find("call-1@192.0.2.50:z9hG4bKreg9:REGISTER"), nullptr);
}

// A request whose server transaction has no usable type is refused with the
// error line, which a call under call trace gets with the trace flags off and
// which is not written otherwise; what the transaction keeps of the request
// is saved before (its lines come first); the transaction stays in Init.
TEST_F(ServerTest, WrongTypeIsTracedForACallUnderTrace)
{
    const std::string tracePath = OpRttTraceFilePath();
    OpRttSetFacilityMask(cSipTxTrace::rttTraceId, 0);
    const struct
    {
        const char* name;
        bool callTrace;
    } cases[] = {{"call under call trace", true}, {"call not traced", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string(KEY), "INVITE");
        ASSERT_NE(tx, nullptr);
        m_request = record(invite());
        if (c.callTrace)
        {
            m_request->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
            m_request->m_traceCallId = 9;
        }
        const std::size_t traceFrom = fileText(tracePath).size();
        repeat(tx);  // type still unknown (4)
        const std::string trace = fileText(tracePath).substr(traceFrom);
        const char* const line = "] LVL1:TX-ERROR: Server Request Event rcvd invalid Tx Type (4) [0=InvClient, "
                                 "1=InvServer, 2=NonInvClient, 3=NonInvServer, 4=Unknown]";
        EXPECT_EQ(trace.find(line) != std::string::npos, c.callTrace) << trace;
        EXPECT_EQ(trace.find("[sipTxServer_") != std::string::npos, c.callTrace) << trace;
        const std::size_t saved = trace.find("TX-DETAIL: Saved Request Message Id");
        EXPECT_EQ(saved != std::string::npos, c.callTrace) << trace;
        if (c.callTrace)
        {
            EXPECT_LT(saved, trace.find("invalid Tx Type")) << trace;
        }
        EXPECT_STREQ(tx->m_branch, "z9hG4bKinv1");
        EXPECT_EQ(tx->m_state, SIP_TX_INIT);
        EXPECT_TRUE(takeSent().empty());
        tx->free(false);
    }
}

// The From and To a transaction keeps are read in one walk of the request's text: either order,
// long or compact names in any case, blanks before the colon, folded values, a name that only
// starts like one, and an absent header.
TEST_F(ServerTest, FromAndToKeptAsTheRequestWritesThem)
{
    struct sCase
    {
        const char* headers;
        const char* to;
        const char* from;
    };
    const sCase cases[] = {
        {"To: <sip:bob@192.0.2.10>\r\nFrom: <sip:alice@192.0.2.50>;tag=a1\r\n", "<sip:bob@192.0.2.10>",
         "<sip:alice@192.0.2.50>;tag=a1"},
        {"f: <sip:alice@192.0.2.50>;tag=a1\r\nt: <sip:bob@192.0.2.10>\r\n", "<sip:bob@192.0.2.10>",
         "<sip:alice@192.0.2.50>;tag=a1"},
        {"TO : <sip:bob@192.0.2.10>\r\nfROM:\t<sip:alice@192.0.2.50>;tag=a1\r\n", "<sip:bob@192.0.2.10>",
         "<sip:alice@192.0.2.50>;tag=a1"},
        {"Toll: x\r\nTo: <sip:bob@192.0.2.10>\r\n ;p=1\r\nFrom: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:c@d>\r\n",
         "<sip:bob@192.0.2.10>\r\n ;p=1", "<sip:alice@192.0.2.50>;tag=a1"},
        {"From: <sip:alice@192.0.2.50>;tag=a1\r\n", "", "<sip:alice@192.0.2.50>;tag=a1"},
    };
    for (const sCase& c : cases)
    {
        const std::string text = std::string("OPTIONS sip:bob@192.0.2.10 SIP/2.0\r\n"
                                             "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKopt1\r\n") +
                                 c.headers + "Call-ID: call-1@192.0.2.50\r\nCSeq: 7 OPTIONS\r\n" +
                                 "Content-Length: 0\r\n\r\n";
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string("k-ft"), "OPTIONS");
        ASSERT_NE(tx, nullptr);
        auto r = record(text);
        tx->saveDataFromRequest(r.get());
        EXPECT_EQ(tx->m_to.view(), c.to) << c.headers;
        EXPECT_EQ(tx->m_from.view(), c.from) << c.headers;
        tx->free(false);
    }
}

// The lines a 100 Trying repeats, chosen by name in any case: long and compact names with a
// colon or blank after them, Timestamp as a prefix, and names that only start like a copied one.
TEST_F(ServerTest, TryingRepeatsTheNamedLinesInAnyCase)
{
    struct sCase
    {
        const char* request;  // the header lines after the request line
        const char* trying;   // the lines the 100 Trying repeats
    };
    const sCase cases[] = {
        {"VIA : SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKc1\r\nVias: x\r\nFROM\t: <sip:a@192.0.2.50>;tag=a1\r\n"
         "Fromage: x\r\nto: <sip:b@192.0.2.10>\r\nTox: y\r\nCALL-ID : c1@h\r\nId: 1\r\nCSEQ: 7 INVITE\r\n"
         "CSeqx: 1\r\nTimestampy: 3\r\nContact: <sip:a@192.0.2.50>\r\nContent-Length: 0\r\n",
         "VIA : SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKc1\r\nFROM\t: <sip:a@192.0.2.50>;tag=a1\r\n"
         "to: <sip:b@192.0.2.10>\r\nCALL-ID : c1@h\r\nCSEQ: 7 INVITE\r\nTimestampy: 3\r\n"},
        {"V: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKc2\r\nF :<sip:a@192.0.2.50>;tag=a1\r\n"
         "T\t: <sip:b@192.0.2.10>\r\nI: c2@h\r\ncseq : 8 INVITE\r\ntimestamp: 5\r\nSubject: v: x\r\nl: 0\r\n",
         "V: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKc2\r\nF :<sip:a@192.0.2.50>;tag=a1\r\n"
         "T\t: <sip:b@192.0.2.10>\r\nI: c2@h\r\ncseq : 8 INVITE\r\ntimestamp: 5\r\n"},
    };
    for (const sCase& c : cases)
    {
        auto r = record(std::string("INVITE sip:b@192.0.2.10 SIP/2.0\r\n") + c.request + "\r\n");
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(std::string("k-try"), "INVITE");
        ASSERT_NE(tx, nullptr);
        cSipMsg msg;
        ASSERT_EQ(tx->buildTryingMsg(&msg, r.get()), 0);
        EXPECT_EQ(std::string(msg.m_text.c_str()),
                  std::string("SIP/2.0 100 Trying\r\n") + c.trying + "Content-Length: 0\r\n\r\n")
            << c.request;
        tx->free(false);
    }
}

// The details a transaction keeps of its request are traced when the
// request's call is under call trace, whatever the detail flag says, or when
// the flag is on; with neither, nothing is written.
TEST_F(ServerTest, RequestDetailsAreTracedForACallUnderTraceOrWithTheFlag)
{
    const std::string tracePath = OpRttTraceFilePath();
    struct sCase
    {
        const char* name;
        bool callTrace;
        unsigned mask;
        bool written;
    };
    const sCase cases[] = {
        {"neither", false, SIP_TX_TRC_ERROR, false},
        {"call under call trace, flag off", true, SIP_TX_TRC_ERROR, true},
        {"flag on", false, SIP_TX_TRC_ERROR | SIP_TX_TRC_DETAIL, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(cSipTxTrace::rttTraceId, c.mask);
        auto request = record(invite());
        if (c.callTrace)
        {
            request->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
            request->m_traceCallId = 7;
        }
        const std::string callId = "traced-" + std::to_string(++n);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId.c_str(), "z9hG4bKt", "INVITE", 0);
        ASSERT_NE(tx, nullptr);
        const std::size_t traceFrom = fileText(tracePath).size();
        ASSERT_EQ(tx->saveDataFromRequest(request.get()), 0);
        const std::string trace = fileText(tracePath).substr(traceFrom);
        EXPECT_EQ(trace.find("TX-DETAIL: Saved Request Message Id") != std::string::npos, c.written) << trace;
        EXPECT_EQ(trace.find("TX-DETAIL: Saving branch length = 11") != std::string::npos, c.written) << trace;
        EXPECT_EQ(std::string(tx->m_branch), "z9hG4bKinv1");
        tx->free(false);
    }
}
