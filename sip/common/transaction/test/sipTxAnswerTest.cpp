// An INVITE server transaction's answer data: kept by its parent when the
// request comes in, the transaction rebuilt from it (as a process started
// anew does after the one that had the request died) answers the request
// exactly as the lost one would have, retransmits and takes the ACK.
#include "sipTxTestFixture.h"

using namespace txtest;

namespace
{
class AnswerTest : public TxFixture
{
protected:
    cSipTransactionBase* server(const std::string& text, const char* method = "INVITE", int type = SIP_TX_INV_SERVER)
    {
        m_request = record(text);
        std::string key;
        getTxId(m_request->pSipObject, key);
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(key, method);
        EXPECT_NE(tx, nullptr);
        tx->m_txType = type;
        tx->m_parent.Set(&m_parent);
        deliver(tx, cSipEvent::eRequest, m_request.get(), m_data);
        return tx;
    }
    std::unique_ptr<sip_msg_struct_t> m_request;
    sSipEventData m_data;
};

const std::string kTwoVias = "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1\r\n"
                             "Via: SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKx\r\n"
                             "Max-Forwards: 70\r\n"
                             "From: \"Alice\" <sip:alice@192.0.2.50>;tag=a1\r\n"
                             "To: <sip:bob@192.0.2.10>\r\n"
                             "Call-ID: call-1@192.0.2.50\r\n"
                             "CSeq: 7 INVITE\r\n"
                             "Content-Length: 0\r\n\r\n";
} // namespace

TEST_F(AnswerTest, ARebuiltTransactionAnswersAsTheLostOneWould)
{
    cSipTransactionBase* lost = server(kTwoVias);
    ASSERT_TRUE(m_parent.keptAnswer);
    takeSent();
    // The process dies: its transaction with it, the kept data stays.
    lost->free(false);

    cSipTransactionBase* tx = cSipTransactionBase::restoreInviteServer("call-1@192.0.2.50", m_parent.answer, 0);
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->m_state, SIP_TX_PROCEEDING);
    EXPECT_STREQ(tx->getKey(), "call-1@192.0.2.50:z9hG4bKinv1:INVITE");
    std::snprintf(tx->m_toTag, sizeof(tx->m_toTag), "%s", "loc1");
    tx->m_parent.Set(&m_parent);
    auto* msg = new cSipMsg();
    ASSERT_EQ(tx->sendResponse(503, msg, "Call-ID: call-1@192.0.2.50\r\n", nullptr, 0), 0);
    send(tx, cSipEvent::eSend5XX, msg);
    collect();
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "SIP/2.0 503 Service Unavailable\r\n"
                            "From: \"Alice\" <sip:alice@192.0.2.50>;tag=a1\r\n"
                            "To: <sip:bob@192.0.2.10>;tag=loc1\r\n"
                            "CSeq: 7 INVITE\r\n"
                            "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1\r\n"
                            "Via: SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKx\r\n"
                            "Call-ID: call-1@192.0.2.50\r\n"
                            "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(sent[0].host, "192.0.2.50");
    EXPECT_EQ(sent[0].port, 5070);
    EXPECT_EQ(tx->m_state, SIP_TX_COMPLETED);
    // Retransmitted until the caller's ACK, which ends the retransmissions.
    advance(600, 100);
    EXPECT_EQ(takeSent().size(), 1u);
    sSipEventData ack;
    deliver(tx, cSipEvent::eRequestAck, m_request.get(), ack);
    EXPECT_EQ(tx->m_state, SIP_TX_CONFIRMED);
    advance(4000, 100);
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(AnswerTest, WhatCannotBeKeptLeavesNothing)
{
    // A non-INVITE request: nothing to keep.
    cSipTransactionBase* options =
        server("OPTIONS sip:bob@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKo1\r\n"
               "From: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\nCall-ID: o1@192.0.2.50\r\n"
               "CSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n",
               "OPTIONS", SIP_TX_NONINV_SERVER);
    sSipTxAnswerData data{};
    EXPECT_FALSE(options->keepAnswerData(data));
    EXPECT_FALSE(data.kept());
    options->free(false);

    // An INVITE whose headers do not fit the record.
    m_parent.keptAnswer = true;
    const std::string longName(sSipTxAnswerData::TEXT_MAX, 'x');
    cSipTransactionBase* big = server(invite("z9hG4bKbig").replace(invite("z9hG4bKbig").find("<sip:alice"), 0,
                                                                     "\"" + longName + "\" "));
    EXPECT_FALSE(m_parent.keptAnswer);
    EXPECT_FALSE(m_parent.answer.kept());
    EXPECT_EQ(cSipTransactionBase::restoreInviteServer("call-1@192.0.2.50", m_parent.answer, 0), nullptr);
    big->free(false);
}

// The parent learns that an INVITE's final answer is on the wire when the
// transaction has sent it, and only then: not for a provisional answer, nor
// for a non-INVITE transaction's answer.
TEST_F(AnswerTest, TheParentIsToldWhenTheInvitesFinalAnswerIsSent)
{
    struct sCase
    {
        const char* request;
        int type;
        int code;
        int32_t event;
        int told;
    };
    const std::string options = "OPTIONS sip:bob@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKo1\r\n"
                                "From: <sip:alice@192.0.2.50>;tag=a1\r\nTo: <sip:bob@192.0.2.10>\r\n"
                                "Call-ID: o1@192.0.2.50\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
    const sCase cases[] = {
        {"INVITE", SIP_TX_INV_SERVER, 180, cSipEvent::eSend1XX, 0},
        {"INVITE", SIP_TX_INV_SERVER, 200, cSipEvent::eSend2XX, 1},
        {"INVITE", SIP_TX_INV_SERVER, 486, cSipEvent::eSend4XX, 1},
        {"OPTIONS", SIP_TX_NONINV_SERVER, 200, cSipEvent::eSend2XX, 0},
    };
    for (const sCase& c : cases)
    {
        m_parent.answersSent = 0;
        const bool inviteRequest = std::string(c.request) == "INVITE";
        cSipTransactionBase* tx = server(inviteRequest ? invite("z9hG4bKtold") : options, c.request, c.type);
        ASSERT_NE(tx, nullptr);
        takeSent();
        std::snprintf(tx->m_toTag, sizeof(tx->m_toTag), "%s", "loc1");
        auto* msg = new cSipMsg();
        ASSERT_EQ(tx->sendResponse(c.code, msg, inviteRequest ? "Call-ID: call-1@192.0.2.50\r\n"
                                                             : "Call-ID: o1@192.0.2.50\r\n",
                                   nullptr, 0),
                  0);
        send(tx, c.event, msg);
        collect();
        EXPECT_EQ(takeSent().size(), 1u) << c.code << " " << c.request;
        EXPECT_EQ(m_parent.answersSent, c.told) << c.code << " " << c.request;
        if (c.code >= 200 && c.code < 300 && c.type == SIP_TX_INV_SERVER)
            continue;  // a 2xx frees its INVITE server transaction
        tx->free(false);
    }
}
