// The UPDATE handler of a call: an offer of the call engine goes out as an
// UPDATE, the events that would disturb the exchange are held and given
// back in order once the UPDATE has its answer, crossing UPDATEs are
// refused, and a BYE ends the procedure.
#include "UceAnswer.h"
#include "UceProgress.h"
#include "sipEventData.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipThreads.h"
#include "sipUph.h"

#include <memory>

namespace
{
const char* const kSdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\n";

// A queue record in its block, as the process thread hands it on.
sip_msg_struct_t* inBlock(std::unique_ptr<sip_msg_struct_t> rec)
{
    quv_msg_block_t* block = cQuvThrQueue::quvThrQueueAllocMsgBlock();
    block->m_data = rec.get();
    rec->pMsgBlock = block;
    return rec.release();
}

// A call-engine message of type T in a queue record (traceId marks it).
template <typename T>
sip_msg_struct_t* engineRecord(T& msg, int traceId)
{
    return inBlock(std::make_unique<sip_msg_struct_t>(reinterpret_cast<const char*>(&msg), sizeof msg, traceId,
                                                      false));
}

std::unique_ptr<sip_msg_struct_t> response(int status, const std::string& method)
{
    return siptest::parsedRecord("SIP/2.0 " + std::to_string(status) + " X\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-u1\r\n"
                                 "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                 "Call-ID: uph@t\r\nCSeq: 3 " + method + "\r\nContent-Length: 0\r\n\r\n");
}

std::unique_ptr<sip_msg_struct_t> request(const std::string& method)
{
    return siptest::parsedRecord(method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-u2\r\n"
                                 "From: <sip:2002@10.0.0.2>;tag=b1\r\nTo: <sip:2001@10.0.0.1>;tag=a1\r\n"
                                 "Call-ID: uph@t\r\nCSeq: 9 " + method + "\r\nMax-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n");
}

class cUphTest : public cSipStateTest
{
protected:
    void SetUp() override
    {
        m_ctx = newCall("uph@t");
        ASSERT_NE(m_ctx, nullptr);
        m_ctx->setCallState(eProceeding, false);
        m_uph = std::make_unique<cSipUPH>(&m_appl);
        m_uph->m_context = m_ctx;
    }
    void TearDown() override
    {
        m_uph.reset();
        for (cSipEvent* e : m_moved)
            freeEvent(e);
        cSipStateTest::TearDown();
    }

    // Runs a call-engine message; its record is freed unless queued.
    template <typename T>
    int engine(int32_t eventId, T& msg, int traceId = 0)
    {
        sip_msg_struct_t* rec = engineRecord(msg, traceId);
        generateAndProcessEvent(m_uph.get(), eventId, rec);
        const int d = m_uph->getDisposition();
        if (d != SIP_UPH_QUEUED)
            sipFreeMsgBlockAndStruct(rec->pMsgBlock);
        return d;
    }
    // Runs a received message (the network event of its kind).
    int network(int32_t eventId, std::unique_ptr<sip_msg_struct_t> msg)
    {
        sSipEventData data;
        data.m_msg = inBlock(std::move(msg));
        generateAndProcessEvent(m_uph.get(), eventId, &data);
        const int d = m_uph->getDisposition();
        if (d != SIP_UPH_QUEUED)
            sipFreeMsgBlockAndStruct(data.m_msg->pMsgBlock);
        return d;
    }
    // The events moved out of the handler, kept for freeing.
    std::vector<cSipEvent*> move()
    {
        cLinkedList<cSipEvent> list("moved");
        m_uph->moveQueue(list);
        std::vector<cSipEvent*> out;
        while (cSipEvent* e = list.removeFront())
        {
            out.push_back(e);
            m_moved.push_back(e);
        }
        return out;
    }
    static void freeEvent(cSipEvent* e)
    {
        auto* rec = static_cast<sip_msg_struct_t*>(e->m_data);
        if (rec != nullptr)
            sipFreeMsgBlockAndStruct(rec->pMsgBlock);
        deleteEvent(e);
    }
    cUceAnswer answerWithOffer()
    {
        cUceAnswer answer;
        reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator)->sdpParse(kSdp, 0);
        return answer;
    }

    cSipContext* m_ctx = nullptr;
    std::unique_ptr<cSipUPH> m_uph;
    std::vector<cSipEvent*> m_moved;
};
} // namespace

TEST_F(cUphTest, EngineOfferGoesOutAsUpdateAndHeldEventsComeBackInOrder)
{
    cUceAnswer answer = answerWithOffer();
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_ANSWER, answer, 1), SIP_UPH_QUEUED);
    EXPECT_EQ(m_uph->getState(), cSipUPH::UPDATE_SENT);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "UPDATE");
    EXPECT_TRUE(m_uph->isOfferSentAnswerPending());

    // A 180 of the INVITE waits; a 1xx of a PRACK is dropped; a crossing
    // UPDATE gets 491.
    EXPECT_EQ(network(cSipEvent::e1XXResponse, response(180, "INVITE")), SIP_UPH_QUEUED);
    EXPECT_EQ(network(cSipEvent::e1XXResponse, response(100, "PRACK")), SIP_UPH_CONSUMED);
    EXPECT_EQ(network(cSipEvent::eRequest, request("UPDATE")), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_appl.m_out.size(), 2u);
    EXPECT_EQ(m_appl.m_out[1].statusCode, 491);
    EXPECT_EQ(m_uph->queuedEvents(), 2);

    // The UPDATE's answer ends the exchange; the held events follow in
    // arrival order, each with its queue record.
    EXPECT_EQ(network(cSipEvent::e2XXResponse, response(200, "UPDATE")), SIP_UPH_CONSUMED);
    EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    EXPECT_TRUE(m_uph->getOfferAnswerExchanged());
    const std::vector<cSipEvent*> moved = move();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0]->m_eventId, SIP_UPH_EV_UCE_ANSWER);
    EXPECT_EQ(static_cast<sip_msg_struct_t*>(moved[0]->m_data)->m_traceCallId, 1u);
    EXPECT_EQ(moved[1]->m_eventId, cSipEvent::e1XXResponse);
    ASSERT_NE(static_cast<sip_msg_struct_t*>(moved[1]->m_data)->pSipObject, nullptr);
    EXPECT_EQ(static_cast<sip_msg_struct_t*>(moved[1]->m_data)->pSipObject->getStatusCode(), 180);
}

TEST_F(cUphTest, ReplayMovesAHundredEventsAtATime)
{
    cUceAnswer answer = answerWithOffer();
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_ANSWER, answer, 0), SIP_UPH_QUEUED);
    for (int i = 1; i < 150; ++i)
    {
        cUceProgress progress;
        ASSERT_EQ(engine(SIP_UPH_EV_UCE_PROGRESS, progress, i), SIP_UPH_QUEUED);
    }
    ASSERT_EQ(network(cSipEvent::e2XXResponse, response(200, "UPDATE")), SIP_UPH_CONSUMED);
    const std::vector<cSipEvent*> first = move();
    const std::vector<cSipEvent*> second = move();
    ASSERT_EQ(first.size(), 100u);
    ASSERT_EQ(second.size(), 50u);
    for (size_t i = 0; i < 150; ++i)
    {
        const cSipEvent* e = i < 100 ? first[i] : second[i - 100];
        EXPECT_EQ(static_cast<sip_msg_struct_t*>(e->m_data)->m_traceCallId, static_cast<uint32_t>(i));
    }
    EXPECT_TRUE(move().empty());
}

TEST_F(cUphTest, ByeDuringAnUpdateEndsItAndFreesWhatWasHeld)
{
    cUceAnswer answer = answerWithOffer();
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_ANSWER, answer), SIP_UPH_QUEUED);
    ASSERT_EQ(network(cSipEvent::e1XXResponse, response(183, "INVITE")), SIP_UPH_QUEUED);
    EXPECT_EQ(network(cSipEvent::eRequest, request("BYE")), SIP_UPH_PROCEED);
    EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    EXPECT_TRUE(m_uph->isTerminating());
    EXPECT_EQ(m_uph->queuedEvents(), 0);
    // Once terminating, a further offer of the engine is dropped.
    m_appl.m_out.clear();
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_ANSWER, answer), SIP_UPH_CONSUMED);
    EXPECT_TRUE(m_appl.m_out.empty());
}

TEST_F(cUphTest, IdleHandlerLeavesOtherEventsToTheCall)
{
    struct sCase
    {
        int32_t eventId;
        const char* method;
        bool network;
    };
    const sCase cases[] = {
        {cSipEvent::e1XXResponse, "INVITE", true},
        {cSipEvent::eRequest, "BYE", true},
        {cSipEvent::eRequest, "CANCEL", true},
        {SIP_UPH_EV_UCE_RELEASE, nullptr, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.eventId);
        cUceProgress any;
        const int d = c.network ? network(c.eventId, c.eventId == cSipEvent::eRequest ? request(c.method)
                                                                                       : response(180, c.method))
                                : engine(c.eventId, any);
        EXPECT_EQ(d, SIP_UPH_PROCEED);
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    }
    EXPECT_STREQ(cSipUPH::stateToStr(cSipUPH::EXPECT_MWCI_SPE_RESP), "EXPECT_MWCI_SPE_RESP");
    EXPECT_STREQ(cSipUPH::stateToStr(7), "UNKNOWN(7)");
    EXPECT_EQ(sipUphApplCode(SIP_UPH_QUEUED), SIP_UPH_APPL_EVENT_QUEUED);
    EXPECT_STREQ(sipUphApplCodeText(sipUphApplCode(9)), "PROCEED_NORMALLY");
}

// The application that created the handler frees it with its cell when it
// goes; another process's application leaves both alone.
TEST(cUphCellTest, ApplicationFreesItsHandler)
{
    struct cCountedUph : cSipUPH
    {
        cCountedUph(cSipBaseCallpAppl* appl, int& gone) : cSipUPH(appl), m_gone(gone) {}
        ~cCountedUph() override { ++m_gone; }
        int& m_gone;
    };
    int gone = 0;
    {
        cSipBaseCallpAppl appl;
        appl.setUphCell(new cSipUPH*(new cCountedUph(&appl, gone)));
    }
    EXPECT_EQ(gone, 1);
}
