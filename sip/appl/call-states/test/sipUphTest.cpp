// The UPDATE handler of a call: an offer of the call engine goes out as an
// UPDATE, the events that would disturb the exchange are held and given
// back in order once the UPDATE has its answer, crossing UPDATEs are
// refused, and a BYE ends the procedure.
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEventData.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipThreads.h"
#include "sipTransactionBase.h"
#include "sipUph.h"
#include "RmRequests.h"
#include "TtudMessages.h"
#include "sipRmData.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "sipTrace.h"
#include "OpRtt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kUphSdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\n";

// The trace file of the process as written so far.
std::string uphTraceText()
{
    std::ifstream in(OpRttTraceFilePath(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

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

std::unique_ptr<sip_msg_struct_t> uphResponse(int status, const std::string& method)
{
    return siptest::parsedRecord("SIP/2.0 " + std::to_string(status) + " X\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-u1\r\n"
                                 "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                 "Call-ID: uph@t\r\nCSeq: 3 " + method + "\r\nContent-Length: 0\r\n\r\n");
}

std::unique_ptr<sip_msg_struct_t> uphRequest(const std::string& method, const std::string& headers = "",
                                          const char* sdp = nullptr)
{
    auto rec = siptest::parsedRecord(method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-u2\r\n"
                                     "From: <sip:2002@10.0.0.2>;tag=b1\r\nTo: <sip:2001@10.0.0.1>;tag=a1\r\n"
                                     "Call-ID: uph@t\r\nCSeq: 9 " + method + "\r\nMax-Forwards: 70\r\n" + headers +
                                     "Content-Length: 0\r\n\r\n");
    if (sdp != nullptr)
        attachSdp(*rec, sdp);
    return rec;
}

// A response on the branch, with an SDP body when sdp is given.
std::unique_ptr<sip_msg_struct_t> responseOn(int status, const std::string& method, const std::string& branch,
                                             const char* sdp = nullptr, const std::string& headers = "")
{
    auto rec = siptest::parsedRecord("SIP/2.0 " + std::to_string(status) + " X\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=" + branch + "\r\n"
                                     "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                     "Call-ID: uph@t\r\nCSeq: 3 " + method + "\r\n" + headers +
                                     "Content-Length: 0\r\n\r\n");
    if (sdp != nullptr)
        attachSdp(*rec, sdp);
    return rec;
}

// What the handler asked the call's dialog to send: responses (status,
// headers, body, branch) and requests (method), in order. A request gets a
// client transaction of its own, as the dialog layer makes one.
struct sSent
{
    std::string what;
    std::string headers;
    std::string body;
    std::string branch;
};
class cLogDialog : public cSipDialogBase
{
public:
    int process_event(cSipEvent& event) override
    {
        if (event.m_eventId < cSipEvent::eSendRequest || event.m_eventId > cSipEvent::eSend6XX ||
            event.m_data == nullptr)
            return 0;
        const auto* d = static_cast<cMidDialogSendMsgData*>(event.m_data);
        m_sent.push_back({d->m_methodOrCode, d->m_headers,
                          d->m_body.m_text != nullptr ? std::string(d->m_body.m_text, d->m_body.m_length) : "",
                          d->m_branch});
        if (event.m_eventId == cSipEvent::eSendRequest)
        {
            auto tx = std::make_unique<cSipTransactionBase>();
            std::snprintf(tx->m_branch, sizeof tx->m_branch, "z9hG4bK-out%zu", m_made.size());
            std::snprintf(tx->m_method, sizeof tx->m_method, "%s", d->m_cseqMethod.c_str());
            addTransaction(tx.get());
            m_made.push_back(std::move(tx));
        }
        return 0;
    }
    ~cLogDialog() override { destroyHeapBlock(); }
    std::vector<sSent> m_sent;
    std::vector<std::unique_ptr<cSipTransactionBase>> m_made;
};

class cUphTest : public cSipStateTest
{
protected:
    // A new handler on the call, its requests recorded in m_log.
    void freshHandler()
    {
        m_uph = std::make_unique<cSipUPH>(&m_appl);
        m_uph->m_context = m_ctx;
        m_uph->setSavedDialog(&m_log);
    }

    void SetUp() override
    {
        m_ctx = newCall("uph@t");
        ASSERT_NE(m_ctx, nullptr);
        m_ctx->setCallState(eProceeding, false);
        freshHandler();
        std::strcpy(m_rxTx.m_branch, "z9hG4bK-u2");
        std::strcpy(m_rxTx.m_method, "UPDATE");
        std::strcpy(m_otherTx.m_branch, "z9hG4bK-u3");
        std::strcpy(m_otherTx.m_method, "UPDATE");
        m_savedSupported = sipCmnControl.m_sipUpdateSupported;
        sipCmnControl.m_sipUpdateSupported = true;
        engineMessagesSoFar();
    }
    void TearDown() override
    {
        sipCmnControl.m_sipUpdateSupported = m_savedSupported;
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
    int network(int32_t eventId, std::unique_ptr<sip_msg_struct_t> msg, cSipTransactionBase* tx = nullptr)
    {
        sSipEventData data;
        data.m_transaction = tx;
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
        reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator)->sdpParse(kUphSdp, 0);
        return answer;
    }

    // The statuses the dialog was asked to send, in order.
    std::vector<std::string> sentWhat() const
    {
        std::vector<std::string> out;
        for (const sSent& s : m_log.m_sent)
            out.push_back(s.what);
        return out;
    }
    // What the call engine got so far: message type and, for a media
    // information, its action and response code; for a multi-way call
    // information its type, SPE type and secure mark.
    struct sOut
    {
        int32_t id;
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
        bool operator==(const sOut&) const = default;
    };
    static std::vector<sOut> engineOut()
    {
        static constexpr int32_t kMarker = 0x7A5C0004;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        std::vector<sOut> out;
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
        {
            if (m.type == VYT_MSG_TM_NOTIFY_TIMER)
                continue;
            if (m.messageId() == UCE_MSGTYPE_MEDIAINFO)
            {
                auto info = std::make_unique<cUceMediaInfo>(false);
                std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
                out.push_back({UCE_MSGTYPE_MEDIAINFO, info->m_action, info->m_sipResponseCode, info->m_updateFlag});
            }
            else if (m.messageId() == UCE_MSGTYPE_MWC_INFO)
            {
                auto mwci = std::make_unique<cUceMultiWayCallInfo>();
                std::memcpy(static_cast<void*>(mwci.get()), m.body.data(), std::min(m.body.size(), sizeof *mwci));
                out.push_back({UCE_MSGTYPE_MWC_INFO, mwci->m_info.m_multiWayCallInfoType,
                               mwci->m_info.m_mwciSpeData.m_spe.m_speType, mwci->m_info.m_mwciSpeData.m_spe.m_secure});
            }
            else
                out.push_back({m.messageId()});
        }
        return out;
    }
    // The engine's media information of the action (with SDP for an
    // acknowledgement).
    static std::unique_ptr<cUceMediaInfo> mediaInfo(int32_t action, int32_t smType = 0, int code = 0)
    {
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_action = action;
        info->m_smType = smType;
        info->m_sipResponseCode = code;
        if (action != eActionNack)
            reinterpret_cast<cSdpNegotiator*>(&info->m_sdpNegotiator)->sdpParse(kUphSdp, 0);
        return info;
    }

    cSipContext* m_ctx = nullptr;
    cLogDialog m_log;
    cSipTransactionBase m_rxTx;     // the received UPDATE's server transaction
    cSipTransactionBase m_otherTx;  // a further UPDATE's
    bool m_savedSupported = false;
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
    EXPECT_EQ(network(cSipEvent::e1XXResponse, uphResponse(180, "INVITE")), SIP_UPH_QUEUED);
    EXPECT_EQ(network(cSipEvent::e1XXResponse, uphResponse(100, "PRACK")), SIP_UPH_CONSUMED);
    EXPECT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE"), &m_otherTx), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_log.m_sent.size(), 1u);
    EXPECT_EQ(m_log.m_sent[0].what, "491");
    EXPECT_EQ(m_log.m_sent[0].branch, "z9hG4bK-u3");
    const std::string& retry = m_log.m_sent[0].headers;
    ASSERT_EQ(retry.rfind("Retry-After: ", 0), 0u) << retry;
    const int seconds = std::atoi(retry.c_str() + 13);
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 10);
    EXPECT_EQ(m_uph->queuedEvents(), 2);

    // The UPDATE's answer ends the exchange; the held events follow in
    // arrival order, each with its queue record.
    EXPECT_EQ(network(cSipEvent::e2XXResponse, uphResponse(200, "UPDATE"), &m_otherTx), SIP_UPH_CONSUMED);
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
    ASSERT_EQ(network(cSipEvent::e2XXResponse, uphResponse(200, "UPDATE"), &m_otherTx), SIP_UPH_CONSUMED);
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
    ASSERT_EQ(network(cSipEvent::e1XXResponse, uphResponse(183, "INVITE")), SIP_UPH_QUEUED);
    EXPECT_EQ(network(cSipEvent::eRequest, uphRequest("BYE")), SIP_UPH_PROCEED);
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
        const int d = c.network ? network(c.eventId, c.eventId == cSipEvent::eRequest ? uphRequest(c.method)
                                                                                       : uphResponse(180, c.method))
                                : engine(c.eventId, any);
        EXPECT_EQ(d, SIP_UPH_PROCEED);
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    }
    EXPECT_STREQ(cSipUPH::stateToStr(cSipUPH::EXPECT_MWCI_SPE_RESP), "EXPECT_MWCI_SPE_RESP");
    EXPECT_STREQ(cSipUPH::stateToStr(7), "UNKNOWN(7)");
    EXPECT_EQ(sipUphApplCode(SIP_UPH_QUEUED), SIP_UPH_APPL_EVENT_QUEUED);
    EXPECT_STREQ(sipUphApplCodeText(sipUphApplCode(9)), "PROCEED_NORMALLY");
}

// The stored transaction is let go when that transaction leaves its
// parent handler, and only then.
TEST_F(cUphTest, StoredTransactionIsClearedWhenItGoes)
{
    m_uph->setTransaction(&m_rxTx);
    m_uph->removeChild(&m_otherTx);
    EXPECT_EQ(m_uph->getTransaction(), &m_rxTx);
    m_uph->removeChild(&m_rxTx);
    EXPECT_EQ(m_uph->getTransaction(), nullptr);
}

const char* const kUphOffer = "v=0\r\no=- 5 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                           "m=audio 5000 RTP/AVP 0\r\n";

TEST_F(cUphTest, ReceivedOfferIsRefusedOrGoesToTheEngine)
{
    struct sCase
    {
        const char* name;
        uint32_t offerAnswer;  // the call's offer/answer state before
        bool supported;        // UPDATE is configured
        bool otherSideAllows;
        int32_t callState;
        const char* status;    // answered at once ("" none)
        bool retryAfter;
        bool toEngine;         // a media-information request went out
        bool mediaServer = false;  // the engine connected the call to a media server
    };
    const sCase cases[] = {
        {"passed on", 3, true, true, eCompleted, "", false, true},
        {"early, other side allows", 0, true, true, eProceeding, "", false, true},
        {"own offer received unanswered", 2, true, true, eCompleted, "500", true, false},
        {"own offer sent unanswered", 1, true, true, eCompleted, "491", true, false},
        {"not configured", 3, false, true, eCompleted, "405", false, false},
        {"early, other side does not allow", 0, true, false, eProceeding, "488", false, false},
        {"early, other side does not allow, media server", 0, true, false, eProceeding, "", false, true, true},
        {"completed, other side does not allow", 3, true, false, eCompleted, "", false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_log.m_sent.clear();
        m_ctx->setCallState(c.callState, false);
        m_ctx->m_bits.m_offerAnswerState = c.offerAnswer;
        m_ctx->m_updateSupported.updateAllowedOtherSide = c.otherSideAllows ? 1 : 0;
        m_ctx->m_mediaServerConn = c.mediaServer ? 1 : 0;
        sipCmnControl.m_sipUpdateSupported = c.supported;
        EXPECT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_rxTx), SIP_UPH_CONSUMED);
        if (*c.status == '\0')
        {
            EXPECT_TRUE(m_log.m_sent.empty());
            EXPECT_EQ(m_uph->getState(), cSipUPH::UPDATE_RECEIVED);
            EXPECT_TRUE(m_uph->timerRunning());
            EXPECT_TRUE(m_uph->isOfferRcvdAnswerPending());
        }
        else
        {
            ASSERT_EQ(sentWhat(), std::vector<std::string>{c.status});
            EXPECT_EQ(m_log.m_sent[0].branch, "z9hG4bK-u2");
            const std::string& h = m_log.m_sent[0].headers;
            if (c.retryAfter)
            {
                ASSERT_EQ(h.rfind("Retry-After: ", 0), 0u) << h;
                const int n = std::atoi(h.c_str() + 13);
                EXPECT_TRUE(n >= 1 && n <= 10) << n;
                EXPECT_NE(h.find("Content-Length: 0\r\n"), std::string::npos);
            }
            else
                EXPECT_EQ(h, "");
            EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
            EXPECT_FALSE(m_uph->timerRunning());
        }
        const std::vector<sOut> out = engineOut();
        if (c.toEngine)
            EXPECT_EQ(out, (std::vector<sOut>{{UCE_MSGTYPE_MEDIAINFO, eActionRequest, 0, 1}}));
        else
            EXPECT_TRUE(out.empty());
        m_uph.reset();
    }
}

TEST_F(cUphTest, EnginesAnswerAnswersTheReceivedUpdate)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        int32_t smType;
        int code;
        const char* status;
        bool body;
        const char* headers;
    };
    const sCase cases[] = {
        {"acknowledged", eActionAck, 0, 0, "200", true, nullptr},
        {"refused elsewhere", eActionNack, 0, 500, "488", false, ""},
        {"refused by a SIP leg", eActionNack, UCE_SIP_SM, 415, "415", false, ""},
        {"temporary failure of a SIP leg", eActionNack, UCE_SIP_SM, 500, "500", false,
         "Retry-After: 30 (Temporary Failure)\r\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_log.m_sent.clear();
        m_ctx->setCallState(eCompleted, false);
        m_ctx->m_bits.m_offerAnswerState = 3;
        ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_rxTx), SIP_UPH_CONSUMED);
        ASSERT_EQ(m_uph->getState(), cSipUPH::UPDATE_RECEIVED);
        engineOut();
        // A second UPDATE meanwhile is refused on its own transaction.
        EXPECT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_otherTx), SIP_UPH_CONSUMED);
        ASSERT_EQ(sentWhat(), std::vector<std::string>{"406"});
        EXPECT_EQ(m_log.m_sent[0].branch, "z9hG4bK-u3");

        auto info = mediaInfo(c.action, c.smType, c.code);
        m_ctx->setCallTrace(true, 4711);
        const std::size_t traceAt = uphTraceText().size();
        EXPECT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *info), SIP_UPH_CONSUMED);
        const std::string traced = uphTraceText().substr(traceAt);
        m_ctx->setCallTrace(false, 0);
        ASSERT_EQ(sentWhat(), (std::vector<std::string>{"406", c.status}));
        EXPECT_EQ(m_log.m_sent[1].branch, "z9hG4bK-u2");
        if (c.body)
        {
            EXPECT_NE(m_log.m_sent[1].body.find("m=audio"), std::string::npos) << m_log.m_sent[1].body;
            EXPECT_NE(m_log.m_sent[1].headers.find("Content-Type: application/sdp\r\n"), std::string::npos)
                << m_log.m_sent[1].headers;
            // The call application's SDP body of an established call: the
            // answer, with the exchange now complete, leaves unshaped.
            EXPECT_NE(traced.find("hdrs = '' and body = ''"), std::string::npos) << traced;
            EXPECT_NE(traced.find("sipCtx offer_answer state[0] mediaModify["), std::string::npos) << traced;
            EXPECT_EQ(traced.find("Save Modified SDP"), std::string::npos) << traced;
        }
        else
            EXPECT_EQ(m_log.m_sent[1].body, "");
        if (c.headers != nullptr)
        {
            EXPECT_EQ(m_log.m_sent[1].headers, c.headers);
        }
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
        EXPECT_TRUE(m_uph->getOfferAnswerExchanged());
        EXPECT_FALSE(m_uph->timerRunning());
        m_uph.reset();
    }
}

// The engine starts its own media change while it owes the answer to a
// received offer: its request is refused as a glare, the exchange counts as
// done and the request no longer pending (a further request of the engine
// without the UPDATE mark waits), and the received UPDATE is still
// answered by the engine's answer.
TEST_F(cUphTest, EnginesOwnRequestWhileItOwesTheAnswerIsRefusedAsGlare)
{
    freshHandler();
    m_log.m_sent.clear();
    m_ctx->setCallState(eCompleted, false);
    m_ctx->m_bits.m_offerAnswerState = 3;
    ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_rxTx), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_uph->getState(), cSipUPH::UPDATE_RECEIVED);
    engineOut();

    auto own = mediaInfo(eActionRequest);
    own->m_updateFlag = 1;
    m_ctx->setCallTrace(true, 4712);
    const std::size_t traceAt = uphTraceText().size();
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *own), SIP_UPH_CONSUMED);
    const std::string traced = uphTraceText().substr(traceAt);
    m_ctx->setCallTrace(false, 0);
    const std::size_t generate = traced.find("Generate update 200OK from mediaAck");
    const std::size_t glare = traced.find("ERROR: Media Info Nack sent - Detected Glare situation on UPDATEs.");
    ASSERT_NE(generate, std::string::npos) << traced;
    ASSERT_NE(glare, std::string::npos) << traced;
    EXPECT_LT(generate, glare);
    // The refusal sent, the answer's handling ends with its success line.
    const std::size_t success = traced.find("generate_update_200OK_from_mediaAck-SUCCESSFUL.");
    ASSERT_NE(success, std::string::npos) << traced;
    EXPECT_LT(glare, success);
    EXPECT_EQ(traced.find("generate_update_200OK_from_mediaAck-FAILED."), std::string::npos) << traced;
    EXPECT_EQ(engineOut(), (std::vector<sOut>{{UCE_MSGTYPE_MEDIAINFO, eActionNack, 500, 1}}));
    EXPECT_TRUE(m_uph->getOfferAnswerExchanged());
    EXPECT_EQ(m_uph->getState(), cSipUPH::UPDATE_RECEIVED);
    EXPECT_TRUE(sentWhat().empty());

    auto later = mediaInfo(eActionRequest);
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *later), SIP_UPH_QUEUED);
    EXPECT_TRUE(engineOut().empty());

    auto answer = mediaInfo(eActionAck);
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *answer), SIP_UPH_CONSUMED);
    ASSERT_EQ(sentWhat(), std::vector<std::string>{"200"});
    EXPECT_EQ(m_log.m_sent[0].branch, "z9hG4bK-u2");
    EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    m_uph.reset();
}

TEST_F(cUphTest, EndsOfAReceivedUpdatesWait)
{
    struct sCase
    {
        const char* name;
        int32_t eventId;
        bool timer;
        bool release;  // the call is released towards the engine
        const char* status;
    };
    const sCase cases[] = {
        {"BYE", cSipEvent::eRequest, false, false, "481"},
        {"engine RELEASE", SIP_UPH_EV_UCE_RELEASE, false, false, "481"},
        {"error to another request", cSipEvent::e4XXResponse, false, false, "481"},
        {"engine silent 36 s", cSipEvent::eTimerExpired, true, true, "500"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_log.m_sent.clear();
        m_ctx->setCallState(eCompleted, false);
        m_ctx->m_bits.m_offerAnswerState = 3;
        ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_rxTx), SIP_UPH_CONSUMED);
        engineOut();
        // An answer of the engine waits for the offer's answer.
        cUceAnswer held;
        EXPECT_EQ(engine(SIP_UPH_EV_UCE_ANSWER, held), SIP_UPH_QUEUED);
        int d = -1;
        if (c.timer)
        {
            cSipEvent expiry;
            expiry.m_eventId = cSipEvent::eTimerExpired;
            d = m_uph->process_event(expiry);
        }
        else if (c.eventId == SIP_UPH_EV_UCE_RELEASE)
        {
            cUceRelease rel;
            d = engine(c.eventId, rel);
        }
        else if (c.eventId == cSipEvent::eRequest)
            d = network(c.eventId, uphRequest("BYE"), &m_otherTx);
        else
            d = network(c.eventId, uphResponse(486, "INVITE"), &m_otherTx);
        EXPECT_EQ(d, SIP_UPH_PROCEED);
        EXPECT_EQ(sentWhat(), std::vector<std::string>{c.status});
        EXPECT_EQ(m_log.m_sent[0].branch, "z9hG4bK-u2");
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
        EXPECT_TRUE(m_uph->isTerminating());
        EXPECT_EQ(m_uph->queuedEvents(), 0);
        const std::vector<sOut> out = engineOut();
        EXPECT_EQ(!out.empty() && out.back().id == UCE_MSGTYPE_RELEASE, c.release);
        m_uph.reset();
    }
}

TEST_F(cUphTest, UpdateWithoutSdp)
{
    struct sCase
    {
        const char* name;
        std::string headers;
        std::vector<std::string> sent;  // at once
        std::vector<sOut> engine;
        cSipUPH::eState state;
    };
    const sCase cases[] = {
        {"plain", "", {"200"}, {}, cSipUPH::IDLE},
        {"identity", "P-Asserted-Identity: <sip:2009@10.0.0.2>\r\n", {"200"},
         {{UCE_MSGTYPE_MWC_INFO, UCE_MWCI_DISPLAY_UPDATE, 0, 0}}, cSipUPH::IDLE},
        {"security, not secure", "X-Brandel-Call-Type: st-insecure\r\n", {"200"},
         {{UCE_MSGTYPE_MWC_INFO, UCE_MWCI_SPE, UCE_MWCI_SPE_REQUEST, 0}}, cSipUPH::EXPECT_MWCI_SPE_RESP},
        {"security, secure", "X-Brandel-Call-Type: st-secure\r\n", {},
         {{UCE_MSGTYPE_MWC_INFO, UCE_MWCI_SPE, UCE_MWCI_SPE_REQUEST, 1}}, cSipUPH::EXPECT_MWCI_SPE_RESP},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_log.m_sent.clear();
        EXPECT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", c.headers), &m_rxTx), SIP_UPH_CONSUMED);
        EXPECT_EQ(sentWhat(), c.sent);
        EXPECT_EQ(engineOut(), c.engine);
        EXPECT_EQ(m_uph->getState(), c.state);
        m_uph.reset();
    }
}

TEST_F(cUphTest, SecureUpdateWaitsForTheEnginesSecurityAnswer)
{
    ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "X-Brandel-Call-Type: st-secure\r\n"), &m_rxTx),
              SIP_UPH_CONSUMED);
    ASSERT_EQ(m_uph->getState(), cSipUPH::EXPECT_MWCI_SPE_RESP);
    EXPECT_TRUE(m_log.m_sent.empty());
    engineOut();

    // A further UPDATE meanwhile: 503 with Retry-After 3 and a Warning.
    EXPECT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE"), &m_otherTx), SIP_UPH_CONSUMED);
    ASSERT_EQ(sentWhat(), std::vector<std::string>{"503"});
    EXPECT_EQ(m_log.m_sent[0].branch, "z9hG4bK-u3");
    EXPECT_EQ(m_log.m_sent[0].headers.rfind("Retry-After: 3\r\nWarning: 399 ", 0), 0u) << m_log.m_sent[0].headers;
    EXPECT_NE(m_log.m_sent[0].headers.find("UPDATE request already pending for this dialog."), std::string::npos);

    // Other multi-way call information waits; the security answer ends it.
    auto display = std::make_unique<cUceMultiWayCallInfo>();
    display->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *display), SIP_UPH_QUEUED);
    auto answer = std::make_unique<cUceMultiWayCallInfo>();
    answer->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
    answer->m_info.m_mwciSpeData.m_spe.m_speType = UCE_MWCI_SPE_RESPONSE;
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *answer), SIP_UPH_CONSUMED);
    EXPECT_EQ(sentWhat(), (std::vector<std::string>{"503", "200"}));
    EXPECT_EQ(m_log.m_sent[1].branch, "z9hG4bK-u2");
    EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    EXPECT_FALSE(m_uph->timerRunning());
    EXPECT_EQ(m_uph->queuedEvents(), 1);
}

// An UPDATE whose call type is not secure is answered at once; the wait for
// the engine's security answer that follows sends it nothing more: its
// transaction has ended (over TCP it is gone at once).
TEST_F(cUphTest, InsecureUpdateAnsweredAtOnceIsNotAnsweredAgain)
{
    for (const bool byTimer : {false, true})
    {
        SCOPED_TRACE(byTimer ? "wait runs out" : "engine answers");
        freshHandler();
        m_log.m_sent.clear();
        ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "X-Brandel-Call-Type: st-insecure\r\n"), &m_rxTx),
                  SIP_UPH_CONSUMED);
        ASSERT_EQ(sentWhat(), std::vector<std::string>{"200"});
        ASSERT_EQ(m_uph->getState(), cSipUPH::EXPECT_MWCI_SPE_RESP);
        EXPECT_EQ(m_uph->getTransaction(), nullptr);
        engineOut();
        if (byTimer)
        {
            cSipEvent expiry;
            expiry.m_eventId = cSipEvent::eTimerExpired;
            m_uph->process_event(expiry);
        }
        else
        {
            auto answer = std::make_unique<cUceMultiWayCallInfo>();
            answer->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
            answer->m_info.m_mwciSpeData.m_spe.m_speType = UCE_MWCI_SPE_RESPONSE;
            EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *answer), SIP_UPH_CONSUMED);
        }
        EXPECT_EQ(sentWhat(), std::vector<std::string>{"200"});
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
        EXPECT_FALSE(m_uph->timerRunning());
        m_uph.reset();
    }
}

TEST_F(cUphTest, EnginesMediaRequestGoesOutAsUpdate)
{
    struct sCase
    {
        const char* name;
        int counter;          // UPDATE SDP counter before
        uint32_t offerAnswer;
        bool ackNeeded;
        bool update;          // an UPDATE went out
        std::vector<sOut> engine;
    };
    const int limit = sipControl.m_start.updateSdpCrossCheckCount;
    const sCase cases[] = {
        {"sent", 0, 3, true, true, {}},
        {"cross-check limit", limit, 3, true, false, {{UCE_MSGTYPE_MEDIAINFO, eActionNack, 406, 1}}},
        {"glare, answer owed", 0, 2, true, false, {{UCE_MSGTYPE_MEDIAINFO, eActionNack, 500, 1}}},
        {"glare, no answer owed", 0, 2, false, false, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_appl.m_out.clear();
        m_ctx->setCallState(eCompleted, false);
        m_ctx->m_bits.m_offerAnswerState = c.offerAnswer;
        m_uph->setUpdateSdpCounter(static_cast<int8_t>(c.counter));
        auto info = mediaInfo(eActionRequest);
        info->m_ackNeeded = c.ackNeeded ? 1 : 0;
        EXPECT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *info), SIP_UPH_CONSUMED);
        EXPECT_EQ(m_appl.m_out.size() == 1 && m_appl.m_out[0].method == "UPDATE", c.update);
        EXPECT_EQ(m_uph->getState(), c.update ? cSipUPH::UPDATE_SENT : cSipUPH::IDLE);
        EXPECT_EQ(engineOut(), c.engine);
        m_uph.reset();
    }
}

TEST_F(cUphTest, AnswerToTheOwnUpdateIsReportedToTheEngine)
{
    const char* const kChanged = "v=0\r\no=- 1 2 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 10.0.0.7\r\nt=0 0\r\n"
                                 "m=audio 4100 RTP/AVP 0\r\n";
    struct sCase
    {
        const char* name;
        bool ackNeeded;
        int32_t callState;
        int status;
        const char* sdp;
        int disposition;
        std::vector<sOut> engine;
        int counter;  // after
    };
    const sCase cases[] = {
        {"changed, acknowledged", true, eCompleted, 200, kChanged, SIP_UPH_CONSUMED,
         {{UCE_MSGTYPE_MEDIAINFO, eActionAck, 0, 1}}, 0},
        {"changed before completion, new request", false, eProceeding, 200, kChanged, SIP_UPH_CONSUMED,
         {{UCE_MSGTYPE_MEDIAINFO, eActionRequest, 200, 1}}, 1},
        {"changed after completion, counter reset", false, eCompleted, 200, kChanged, SIP_UPH_CONSUMED,
         {{UCE_MSGTYPE_MEDIAINFO, eActionRequest, 200, 1}}, 0},
        {"no SDP, answer owed", true, eCompleted, 200, nullptr, SIP_UPH_CONSUMED,
         {{UCE_MSGTYPE_MEDIAINFO, eActionNack, 500, 1}}, 0},
        {"refused: the call is released", true, eCompleted, 488, nullptr, SIP_UPH_RELEASE, {}, 0},
    };
    // Every report of the 2xx, the refusal of a 2xx without SDP too, is
    // formed for the UPDATE's 2xx (SIP message id 70).
    const auto formedFor2xx = [](const std::string& traced, int32_t action) {
        return traced.find("sipFormMediaInfoMsg action=" + std::to_string(action) + ", msgId=70,") !=
               std::string::npos;
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_ctx->setCallState(c.callState, false);
        m_ctx->m_bits.m_offerAnswerState = 3;
        // The far end's description so far.
        cSdpNegotiator far;
        far.clear();
        ASSERT_EQ(far.sdpParse(kUphOffer, 0), 0);
        m_ctx->sipUpdateNetworkSideSdp(&far);
        auto info = mediaInfo(eActionRequest);
        info->m_ackNeeded = c.ackNeeded ? 1 : 0;
        ASSERT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *info), SIP_UPH_CONSUMED);
        ASSERT_EQ(m_uph->getState(), cSipUPH::UPDATE_SENT);
        engineOut();
        const int status = c.status;
        m_ctx->setCallTrace(true, 4713);
        const std::size_t traceAt = uphTraceText().size();
        EXPECT_EQ(network(status == 200 ? cSipEvent::e2XXResponse : cSipEvent::e4XXResponse,
                          responseOn(status, "UPDATE", "z9hG4bK-u9", c.sdp), &m_otherTx),
                  c.disposition);
        const std::string traced = uphTraceText().substr(traceAt);
        m_ctx->setCallTrace(false, 0);
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
        EXPECT_EQ(engineOut(), c.engine);
        for (const sOut& sent : c.engine)
            EXPECT_TRUE(formedFor2xx(traced, sent.a)) << traced;
        EXPECT_EQ(m_uph->getUpdateSdpCounter(), c.counter);
        m_uph.reset();
    }
}

// The engine's media request goes out as an UPDATE; the far end's 200 OK
// answers it with an SDP. The acknowledgement the engine gets names the
// UPDATE exchange (event type 8), not an INVITE's 200 OK, and asks for no
// acknowledgement back.
TEST_F(cUphTest, AcknowledgementOfAnUpdatesAnswerNamesTheUpdateExchange)
{
    const char* const kAnswer = "v=0\r\no=- 1 2 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 10.0.0.7\r\nt=0 0\r\n"
                                "m=audio 4100 RTP/AVP 0\r\n";
    freshHandler();
    m_ctx->setCallState(eCompleted, false);
    m_ctx->m_bits.m_offerAnswerState = 3;
    cSdpNegotiator far;
    far.clear();
    ASSERT_EQ(far.sdpParse(kUphOffer, 0), 0);
    m_ctx->sipUpdateNetworkSideSdp(&far);
    auto request = mediaInfo(eActionRequest);
    request->m_ackNeeded = 1;
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *request), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_uph->getState(), cSipUPH::UPDATE_SENT);
    engineOut();
    ASSERT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", "z9hG4bK-u9", kAnswer), &m_otherTx),
              SIP_UPH_CONSUMED);
    sEngineMsg sent;
    while (nextEngineMessage(sent) && sent.messageId() != UCE_MSGTYPE_MEDIAINFO)
    {
    }
    ASSERT_EQ(sent.messageId(), UCE_MSGTYPE_MEDIAINFO);
    auto ack = std::make_unique<cUceMediaInfo>(false);
    std::memcpy(static_cast<void*>(ack.get()), sent.body.data(), std::min(sent.body.size(), sizeof *ack));
    EXPECT_EQ(ack->m_action, eActionAck);
    EXPECT_EQ(ack->m_eventType, 8);
    EXPECT_EQ(ack->m_ackNeeded, 0);
    EXPECT_NE(ack->m_conferenceInd, UCE_RESPONSE_TO_MEDIA_REQ);
    m_uph.reset();
}

TEST_F(cUphTest, AsynchronousUpdatesWithoutSdp)
{
    // A display update goes out on the call's dialog and is remembered
    // until its answer; a second one waits meanwhile.
    m_ctx->m_bits.m_wibSubscriber = 0;
    auto display = std::make_unique<cUceMultiWayCallInfo>();
    display->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *display), SIP_UPH_CONSUMED);
    ASSERT_EQ(sentWhat(), std::vector<std::string>{"UPDATE"});
    EXPECT_TRUE(m_uph->isAsyncUpdateInProgress());
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *display), SIP_UPH_QUEUED);
    EXPECT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", "z9hG4bK-out0")), SIP_UPH_CONSUMED);
    EXPECT_FALSE(m_uph->isAsyncUpdateInProgress());
    EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);

    // A security request: its answer's call-type header decides what the
    // engine is told.
    struct sCase
    {
        const char* name;
        int status;
        std::string headers;
        int secure;
    };
    const sCase cases[] = {
        {"secure answer", 200, "X-Brandel-Call-Type: st-secure\r\n", 1},
        {"plain answer", 200, "", 0},
        {"refused", 488, "X-Brandel-Call-Type: st-secure\r\n", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto spe = std::make_unique<cUceMultiWayCallInfo>();
        spe->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
        spe->m_info.m_mwciSpeData.m_spe.m_speType = UCE_MWCI_SPE_REQUEST;
        ASSERT_EQ(engine(SIP_UPH_EV_UCE_MSG, *spe), SIP_UPH_CONSUMED);
        const std::string branch = "z9hG4bK-out" + std::to_string(m_log.m_made.size() - 1);
        EXPECT_EQ(m_log.m_sent.back().what, "UPDATE");
        engineOut();
        EXPECT_EQ(network(c.status == 200 ? cSipEvent::e2XXResponse : cSipEvent::e4XXResponse,
                          responseOn(c.status, "UPDATE", branch, nullptr, c.headers)),
                  SIP_UPH_CONSUMED);
        EXPECT_EQ(engineOut(), (std::vector<sOut>{{UCE_MSGTYPE_MWC_INFO, UCE_MWCI_SPE, UCE_MWCI_SPE_RESPONSE, c.secure}}));
        EXPECT_FALSE(m_uph->isAsyncUpdateInProgress());
    }

    // A response matching no UPDATE of the handler goes on normally; a
    // type the handler does not carry is left to the call.
    EXPECT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", "z9hG4bK-none")), SIP_UPH_PROCEED);
    auto other = std::make_unique<cUceMultiWayCallInfo>();
    other->m_info.m_multiWayCallInfoType = 6;
    const size_t before = m_log.m_sent.size();
    EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *other), SIP_UPH_PROCEED);
    EXPECT_EQ(m_log.m_sent.size(), before);
}

// An answer to an asynchronous UPDATE of a kind that needs no answer here is
// left to the call, traced with its status and its request's method; the
// UPDATE stays remembered.
TEST_F(cUphTest, UnexpectedAnswerToAnAsynchronousUpdateNamesItsMethod)
{
    m_ctx->m_bits.m_wibSubscriber = 0;
    auto priority = std::make_unique<cUceMultiWayCallInfo>();
    priority->m_info.m_multiWayCallInfoType = 183;
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_MSG, *priority), SIP_UPH_CONSUMED);
    ASSERT_EQ(sentWhat(), std::vector<std::string>{"UPDATE"});
    const std::string branch = "z9hG4bK-out" + std::to_string(m_log.m_made.size() - 1);
    m_ctx->setCallTrace(true, 4714);
    const std::size_t traceAt = uphTraceText().size();
    EXPECT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", branch)), SIP_UPH_PROCEED);
    const std::string traced = uphTraceText().substr(traceAt);
    m_ctx->setCallTrace(false, 0);
    EXPECT_NE(traced.find("Unexpected response(200) for '" + std::to_string(SIP_TOKEN_UPDATE) + "'"),
              std::string::npos)
        << traced;
    EXPECT_TRUE(m_uph->isAsyncUpdateInProgress());
}

// A display update's alternate contact becomes the dialog's local target in
// the dialog's own scheme: sips only on a secure (SIPS) dialog, whatever
// transport carries it; a focus is marked.
TEST_F(cUphTest, AlternateContactOfADisplayUpdateTakesTheDialogsScheme)
{
    struct sCase
    {
        const char* name;
        int32_t transport;
        bool secure;
        bool focus;
        const char* prefix;
    };
    const sCase cases[] = {
        {"TLS dialog, not secure", WIB_TT_TLS, false, false, "sip:"},
        {"secure dialog", WIB_TT_TLS, true, false, "sips:"},
        {"plain dialog, focus", WIB_TT_UDP, false, true, "<sip:"},
    };
    m_ctx->m_bits.m_wibSubscriber = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.m_transportType = c.transport;
        m_log.setFlag(DLG_IS_SECURE, c.secure);
        auto display = std::make_unique<cUceMultiWayCallInfo>();
        display->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
        display->m_info.m_altContactPresent = 1;
        std::strcpy(display->m_info.m_altContact, "conf-7");
        display->m_info.m_altContactIsFocus = c.focus ? 1 : 0;
        ASSERT_EQ(engine(SIP_UPH_EV_UCE_MSG, *display), SIP_UPH_CONSUMED);
        const std::string target = m_log.getLocalTargetUri();
        EXPECT_EQ(target.rfind(c.prefix, 0), 0u) << target;
        EXPECT_NE(target.find("conf-7@"), std::string::npos) << target;
        EXPECT_EQ(target.find(";isfocus") != std::string::npos, c.focus) << target;
        const std::string branch = "z9hG4bK-out" + std::to_string(m_log.m_made.size() - 1);
        EXPECT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", branch)), SIP_UPH_CONSUMED);
        EXPECT_FALSE(m_uph->isAsyncUpdateInProgress());
    }
}

// The own UPDATE times out while the engine waits for its answer: the
// engine gets a rejection with 500 that names the SIP side as its maker,
// the handler is idle and ends its part in the call.
TEST_F(cUphTest, TimedOutUpdateIsRejectedToTheEngineBySip)
{
    m_ctx->setCallState(eCompleted, false);
    m_ctx->m_bits.m_offerAnswerState = 3;
    auto info = mediaInfo(eActionRequest);
    info->m_ackNeeded = 1;
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *info), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_uph->getState(), cSipUPH::UPDATE_SENT);
    engineOut();
    cSipEvent timeout;
    timeout.m_eventId = cSipEvent::eTxTimeout;
    EXPECT_EQ(m_uph->process_event(timeout), SIP_UPH_CONSUMED);
    EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    EXPECT_TRUE(m_uph->isTerminating());
    const std::vector<sEngineMsg> got = engineBodiesSoFar();
    ASSERT_EQ(got.size(), 1u);
    auto nack = std::make_unique<cUceMediaInfo>(false);
    std::memcpy(static_cast<void*>(nack.get()), got[0].body.data(), std::min(got[0].body.size(), sizeof *nack));
    EXPECT_EQ(nack->m_messageId, UCE_MSGTYPE_MEDIAINFO);
    EXPECT_EQ(nack->m_action, eActionNack);
    EXPECT_EQ(nack->m_sipResponseCode, 500);
    EXPECT_EQ(nack->m_updateFlag, 1);
    EXPECT_EQ(nack->m_smType, UCE_SIP_SM);
    EXPECT_TRUE(hasParam(*nack, UCE_MSGPARAM_SM_TYPE));
}

// The call application offers its non-network events to the busy UPDATE
// handler first, except the call engine's own: the engine's ANSWER reaches
// the application's hooks while the UPDATE is out, the time-out of that
// UPDATE is the handler's alone (no application hook). Once the handler is
// idle a time-out is the application's, which stops its mobile-client
// INVITE timer.
TEST_F(cUphTest, BusyHandlerTakesTheCallsTimeoutsButNotTheEnginesEvents)
{
    struct cHookAppl : cSipBaseCallpAppl
    {
        std::vector<std::string> m_hooks;
        int preProcessUCEAnswer(cSipEvent&) override { return note("preAnswer"); }
        int postProcessUCEAnswer(cSipEvent&) override { return note("postAnswer"); }
        int sipProcessApplicationTimerEvent(cSipEvent&) override { return note("timer"); }
        int note(const char* hook)
        {
            m_hooks.push_back(hook);
            return 0;
        }
    } appl;
    m_ctx->setCallState(eCompleted, false);
    m_ctx->m_bits.m_offerAnswerState = 3;
    auto info = mediaInfo(eActionRequest);
    info->m_ackNeeded = 1;
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *info), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_uph->getState(), cSipUPH::UPDATE_SENT);
    engineOut();
    cSipUPH* uph = m_uph.get();
    appl.setCallContext(m_ctx);
    appl.setUphCell(new cSipUPH*(m_uph.release()));

    cSipCtxApplRequest data;
    data.m_ctx = m_ctx;
    cSipEvent answer;
    answer.m_eventId = 203;
    answer.m_data = &data;
    EXPECT_EQ(appl.process_event(answer), 0);
    EXPECT_EQ(appl.m_hooks, (std::vector<std::string>{"preAnswer", "postAnswer"}));
    EXPECT_EQ(uph->getState(), cSipUPH::UPDATE_SENT);

    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t before = uphTraceText().size();
    cSipEvent timeout;
    timeout.m_eventId = cSipEvent::eTxTimeout;
    EXPECT_EQ(appl.process_event(timeout), 0);
    const std::string written = uphTraceText().substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(appl.m_hooks.size(), 2u);
    EXPECT_EQ(uph->getState(), cSipUPH::IDLE);
    EXPECT_NE(written.find("] rc = EVENT_CONSUMED(105)"), std::string::npos) << written;
    EXPECT_NE(written.find("] VYT event consumed or queued by service - return"), std::string::npos) << written;
    EXPECT_EQ(written.find("] Received Timer Expiry Event["), std::string::npos) << written;
    EXPECT_EQ(engineOut(), (std::vector<sOut>{{UCE_MSGTYPE_MEDIAINFO, eActionNack, 500, 1}}));

    appl.m_mobileInviteTimerRunning = 1;
    EXPECT_EQ(appl.process_event(timeout), 0);
    EXPECT_EQ(appl.m_hooks.back(), "timer");
    EXPECT_EQ(appl.m_mobileInviteTimerRunning, 0);
}

TEST_F(cUphTest, TimedOutSecurityUpdateAnswersTheEngineNotSecure)
{
    m_ctx->m_bits.m_wibSubscriber = 0;
    auto spe = std::make_unique<cUceMultiWayCallInfo>();
    spe->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
    spe->m_info.m_mwciSpeData.m_spe.m_speType = UCE_MWCI_SPE_REQUEST;
    ASSERT_EQ(engine(SIP_UPH_EV_UCE_MSG, *spe), SIP_UPH_CONSUMED);
    ASSERT_EQ(m_log.m_made.size(), 1u);
    engineOut();
    cSipEvent timeout;
    timeout.m_eventId = cSipEvent::eTxTimeout;
    timeout.m_transaction = m_log.m_made[0].get();
    EXPECT_EQ(m_uph->process_event(timeout), SIP_UPH_CONSUMED);
    EXPECT_EQ(engineOut(), (std::vector<sOut>{{UCE_MSGTYPE_MWC_INFO, UCE_MWCI_SPE, UCE_MWCI_SPE_RESPONSE, 0}}));
    EXPECT_TRUE(m_uph->isTerminating());
    EXPECT_FALSE(m_uph->isAsyncUpdateInProgress());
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

// The UPDATE for an engine offer carries the whole header lines the engine
// passes on (keys with the low 15 bits clear, in key order), whatever the
// transparency setting; other entries and a message without any add none.
TEST_F(cUphTest, UpdateCarriesTheHeaderLinesTheEnginePassesOn)
{
    auto holder = siptest::parsedRecord("OPTIONS sip:2001@10.0.0.1 SIP/2.0\r\n"
                                        "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-h1\r\n"
                                        "From: <sip:2002@10.0.0.2>;tag=b1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                        "Call-ID: hdr@t\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
    cSip* params = holder->pSipObject;
    ASSERT_NE(params, nullptr);
    params->transHeaderPDU().m_params[0x280000] = "Priority: urgent";
    params->transHeaderPDU().m_params[0x270000] = "Subject: hello";
    params->transHeaderPDU().m_params[0x270001] = "not a header line";
    const std::string lines = "Subject: hello\r\nPriority: urgent\r\n";
    const bool savedTrans = sipControl.m_sipTransActive;
    struct sCase
    {
        const char* name;
        bool withParams;
        bool transActive;
        int32_t eventId;
    };
    const sCase cases[] = {
        {"answer", true, true, SIP_UPH_EV_UCE_ANSWER},
        {"answer, transparency off", true, false, SIP_UPH_EV_UCE_ANSWER},
        {"media request", true, true, SIP_UPH_EV_UCE_MEDIAINFO},
        {"answer without tunnelled data", false, true, SIP_UPH_EV_UCE_ANSWER},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_sipTransActive = c.transActive;
        freshHandler();
        m_appl.m_out.clear();
        m_ctx->setCallState(eCompleted, false);
        m_ctx->m_bits.m_offerAnswerState = 3;
        if (c.eventId == SIP_UPH_EV_UCE_ANSWER)
        {
            cUceAnswer answer = answerWithOffer();
            if (c.withParams)
            {
                ASSERT_EQ(answer.m_pduInfo.init(answer.m_pduLength, cUcePduInfo::kControlValue), 0);
                ASSERT_EQ(writeTransParamPDU(&answer.m_pduInfo, params, answer.m_pduLength), 1);
            }
            EXPECT_EQ(engine(c.eventId, answer), SIP_UPH_QUEUED);
        }
        else
        {
            auto info = mediaInfo(eActionRequest);
            ASSERT_EQ(info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue), 0);
            ASSERT_EQ(writeTransParamPDU(&info->m_pduInfo, params, info->m_pduLength), 1);
            EXPECT_EQ(engine(c.eventId, *info), SIP_UPH_CONSUMED);
        }
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].method, "UPDATE");
        EXPECT_EQ(m_appl.m_out[0].headerText, c.withParams ? lines : "");
        move();
        m_uph.reset();
    }
    sipControl.m_sipTransActive = savedTrans;
}

// The answer to the own UPDATE reported to the engine with a changed SDP
// updates a bandwidth reservation active in the call (the update is asked
// and recorded; the call does not wait for it); nothing otherwise.
TEST_F(cUphTest, ReportedAnswerUpdatesAnActiveReservation)
{
    const char* const kChanged = "v=0\r\no=- 1 2 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 10.0.0.7\r\nt=0 0\r\n"
                                 "m=audio 4100 RTP/AVP 0\r\n";
    struct sCase
    {
        const char* name;
        bool rmActive;
        uint64_t reservation;  // 0: none made
        bool ackNeeded;
        const char* sdp;      // of the 2xx
        bool updated;
    };
    const sCase cases[] = {
        {"changed, acknowledged", true, 77, true, kChanged, true},
        {"changed, new request", true, 77, false, kChanged, true},
        {"unchanged", true, 77, true, kUphOffer, false},
        {"no reservation active", false, 77, true, kChanged, false},
        {"no reservation made", true, 0, true, kChanged, false},
    };
    // The update requests come to this process.
    RM::setBandwidthManagerName(kEngine);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        freshHandler();
        m_ctx->deleteRmSavedUpdateData();
        m_ctx->m_bits.m_rmActiveInCall = c.rmActive ? 1 : 0;
        m_ctx->m_rmReservationId.m_word[0] = c.reservation;
        m_ctx->setCallState(eCompleted, false);
        m_ctx->m_bits.m_offerAnswerState = 3;
        cSdpNegotiator far;
        far.clear();
        ASSERT_EQ(far.sdpParse(kUphOffer, 0), 0);
        m_ctx->sipUpdateNetworkSideSdp(&far);
        // The manager knows the call's media as they are now.
        m_ctx->sipUpdateSdpBackup(true);
        auto info = mediaInfo(eActionRequest);
        info->m_ackNeeded = c.ackNeeded ? 1 : 0;
        ASSERT_EQ(engine(SIP_UPH_EV_UCE_MEDIAINFO, *info), SIP_UPH_CONSUMED);
        EXPECT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", "z9hG4bK-u9", c.sdp), &m_otherTx),
                  SIP_UPH_CONSUMED);
        engineOut();
        const cRmSavedUpdateData* saved = m_ctx->getRmSavedUpdateData();
        ASSERT_EQ(saved != nullptr, c.updated);
        if (saved != nullptr)
        {
            EXPECT_EQ(saved->m_sdpType, eRmSdpAnswer);
        }
        m_uph.reset();
        m_ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
    }
    RM::setBandwidthManagerName("bwguard");
    m_ctx->deleteRmSavedUpdateData();
    m_ctx->m_bits.m_rmActiveInCall = 0;
    m_ctx->m_rmReservationId.m_word[0] = 0;
}

// An UPDATE received on one leg of an early call reaches the other leg as
// the media information this handler sends the engine (which passes it on
// unchanged): the calling leg, which allows UPDATE, takes it as an UPDATE to
// send and consumes it, without a reply of its own. Its own offer is still
// open there, so only the request kind (UPDATE) the handler sets decides.
TEST_F(cUphTest, AReceivedUpdatesMediaInformationBecomesAnUpdateOnTheCallingLeg)
{
    m_ctx->setCallState(eProceeding, false);
    m_ctx->m_bits.m_offerAnswerState = 0;
    m_ctx->m_updateSupported.updateAllowedOtherSide = 1;
    ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_rxTx), SIP_UPH_CONSUMED);
    sEngineMsg sent;
    while (receive(sent, 10000) && sent.messageId() != UCE_MSGTYPE_MEDIAINFO)
    {
    }
    ASSERT_EQ(sent.messageId(), UCE_MSGTYPE_MEDIAINFO);
    auto relayed = std::make_unique<cUceMediaInfo>(false);
    std::memcpy(static_cast<void*>(relayed.get()), sent.body.data(), std::min(sent.body.size(), sizeof *relayed));

    cSipContext* calling = newCall("uph-calling@t");
    ASSERT_NE(calling, nullptr);
    calling->m_uaType = UA_CLIENT;
    calling->setCallState(eProceeding, false);
    calling->m_updateSupported.updateAllowedThisSide = 1;
    calling->m_bits.m_offerAnswerState = 1;
    cSdpNegotiator engineSide;
    engineSide.clear();
    ASSERT_EQ(engineSide.sdpParse(kUphSdp, 0), 0);
    calling->sipUpdateUceSideSdp(&engineSide);
    bool consume = false;
    EXPECT_TRUE(calling->checkIsUpdateRequired(reinterpret_cast<cUceBaseMsg*>(relayed.get()), UCE_MSGTYPE_MEDIAINFO,
                                               consume));
    EXPECT_TRUE(consume);
    EXPECT_TRUE(engineOut().empty());
}

// The same relayed media information on a leg that takes no UPDATE for it
// (UPDATE not allowed on its side, or no engine-side SDP to compare with):
// the dispatcher leaves it to the call state machine, whose server-side
// action has the application send the offer in a provisional response. The
// UPDATE's event type (8) gives a 180, the UPDATE asked for an answer, and
// the offer becomes the leg's engine-side SDP.
TEST_F(cUphTest, AReceivedUpdatesMediaInformationBecomesAProvisionalResponseOnTheAnsweringLeg)
{
    m_ctx->setCallState(eProceeding, false);
    m_ctx->m_bits.m_offerAnswerState = 0;
    m_ctx->m_updateSupported.updateAllowedOtherSide = 1;
    // The network-message handler marks the context of a request with SDP.
    m_ctx->setSdpState(true);
    ASSERT_EQ(network(cSipEvent::eRequest, uphRequest("UPDATE", "", kUphOffer), &m_rxTx), SIP_UPH_CONSUMED);
    sEngineMsg sent;
    while (receive(sent, 10000) && sent.messageId() != UCE_MSGTYPE_MEDIAINFO)
    {
    }
    ASSERT_EQ(sent.messageId(), UCE_MSGTYPE_MEDIAINFO);
    std::vector<char> relayed(sizeof(cUceMediaInfo));
    std::memcpy(relayed.data(), sent.body.data(), std::min(sent.body.size(), relayed.size()));
    const auto* info = reinterpret_cast<const cUceMediaInfo*>(relayed.data());
    ASSERT_EQ(info->m_action, eActionRequest);
    ASSERT_TRUE(reinterpret_cast<const cSdpNegotiator&>(info->m_sdpNegotiator).isSdpPresent());

    cSdpNegotiator offer;
    offer.clear();
    ASSERT_EQ(offer.sdpParse(kUphOffer, 0), 0);
    struct
    {
        const char* name;
        bool updateAllowedHere;
        bool engineSideSdp;
        uint32_t oaAfter;
    } const cases[] = {
        {"UPDATE not allowed here", false, true, 1},
        {"no engine-side SDP yet", true, false, 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        cSipContext* answering = newCall("uph-answering-" + std::to_string(n++) + "@t");
        ASSERT_NE(answering, nullptr);
        answering->setCallState(eProceeding, false);
        answering->m_updateSupported.updateAllowedThisSide = c.updateAllowedHere ? 1 : 0;
        answering->m_bits.m_offerAnswerState = 0;
        if (c.engineSideSdp)
        {
            cSdpNegotiator earlier;
            earlier.clear();
            ASSERT_EQ(earlier.sdpParse(kUphSdp, 0), 0);
            answering->sipUpdateUceSideSdp(&earlier);
        }
        bool consume = true;
        EXPECT_FALSE(answering->checkIsUpdateRequired(reinterpret_cast<cUceBaseMsg*>(relayed.data()),
                                                      UCE_MSGTYPE_MEDIAINFO, consume))
            << c.name;
        EXPECT_FALSE(consume) << c.name;

        m_appl.m_out.clear();
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), relayed.data()};
        EXPECT_EQ(SipStateEngine.exe(eProceeding, UCE_MSGTYPE_MEDIAINFO, answering, &msg), 0) << c.name;
        ASSERT_EQ(m_appl.m_out.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MEDIA_INFO) << c.name;
        EXPECT_EQ(m_appl.m_out[0].statusCode, 180) << c.name;
        EXPECT_NE(m_appl.m_out[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY, 0) << c.name;
        EXPECT_EQ(answering->m_lastSipEvent, SIP_MSG_RINGING) << c.name;
        EXPECT_EQ(answering->m_bits.m_mediaModifyReplyRequired, 1u) << c.name;
        EXPECT_EQ(answering->m_bits.m_offerAnswerState, c.oaAfter) << c.name;
        ASSERT_NE(answering->getSdpMsg(), nullptr) << c.name;
        EXPECT_EQ(answering->getSdpMsg()->m_uceSideSdp.compareSdpOLine(&offer), 0) << c.name;
        EXPECT_EQ(answering->getCallState(), eProceeding) << c.name;
    }
    // Nothing went back to the engine: no refusal, no release.
    EXPECT_TRUE(engineOut().empty());
}

namespace
{
// A dialog of the store that records the requests it is asked to send
// (method, the branch of the client transaction it makes for each, and
// whether the line-application table lock was held meanwhile); its records
// live outside it, so that it keeps the size of the store's dialogs.
struct sStoreDialogLog
{
    std::vector<std::string> sent;
    std::vector<std::string> branches;
    std::vector<bool> lockHeld;
};
std::map<const cSipDialogBase*, sStoreDialogLog> gStoreDialogs;
std::vector<std::unique_ptr<cSipTransactionBase>> gStoreTx;

class cStoreLogDialog : public cSipDialogBase
{
public:
    int process_event(cSipEvent& event) override
    {
        if (event.m_eventId != cSipEvent::eSendRequest || event.m_data == nullptr)
            return 0;
        const auto* d = static_cast<cMidDialogSendMsgData*>(event.m_data);
        sStoreDialogLog& log = gStoreDialogs[this];
        // The lock is this thread's: it cannot be taken again while held.
        const bool free = !cSipShmData::lockLineApp();
        if (free)
            cSipShmData::unlockLineApp();
        log.lockHeld.push_back(!free);
        auto tx = std::make_unique<cSipTransactionBase>();
        std::snprintf(tx->m_branch, sizeof tx->m_branch, "z9hG4bK-all%zu", gStoreTx.size());
        std::snprintf(tx->m_method, sizeof tx->m_method, "%s", d->m_cseqMethod.c_str());
        addTransaction(tx.get());
        log.sent.push_back(d->m_methodOrCode);
        log.branches.push_back(tx->m_branch);
        gStoreTx.push_back(std::move(tx));
        return 0;
    }
};
static_assert(sizeof(cStoreLogDialog) == sizeof(cSipDialogBase));

// The UPDATE handler of a subscriber's call whose application holds dialogs
// of the store.
class cUphEveryDialogTest : public cUphTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void TearDown() override
    {
        for (cSipDialogBase* d : m_dialogs)
            d->destroyHeapBlock();
        m_appl.freeDialogList();
        m_dialogs.clear();
        gStoreDialogs.clear();
        gStoreTx.clear();
        cUphTest::TearDown();
    }
    // n dialogs of the store in the call application's list.
    void giveTheApplicationDialogs(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            int rc = -1;
            const std::string key = std::string(m_ctx->getCallId()) + ":d" + std::to_string(i);
            cSipDialogBase* d = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
            ASSERT_NE(d, nullptr) << rc;
            ::new (d) cStoreLogDialog();
            d->setKey(key.c_str());
            cSipShmData::insertDialogList(d, rc);
            ASSERT_EQ(rc, cSipShmData::SUCCESS);
            d->m_parent.Set(&m_appl);
            m_appl.sipAddDialogToList(d);
            m_dialogs.push_back(d);
        }
    }
    std::vector<cSipDialogBase*> m_dialogs;
};
} // namespace

// A subscriber's display update goes as an UPDATE to every dialog of the
// call's application, not to the handler's saved dialog; a keyset line call
// sends them under the line-application table lock and releases it after.
// Each UPDATE is remembered until its own answer.
TEST_F(cUphEveryDialogTest, ASubscribersUpdateGoesToEveryDialogOfTheCall)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        bool locked;
    };
    const sCase cases[] = {
        {"basic call", SIP_APPL_BASIC_CALL, false},
        {"keyset line call", SIP_APPL_KEYSET_LINE, true},
    };
    giveTheApplicationDialogs(3);
    ASSERT_EQ(m_appl.dialogList().count(), 3);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gStoreDialogs.clear();
        freshHandler();
        m_ctx->setApplKind(c.kind);
        m_ctx->m_bits.m_wibSubscriber = 1;
        m_log.m_sent.clear();
        auto display = std::make_unique<cUceMultiWayCallInfo>();
        display->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
        EXPECT_EQ(engine(SIP_UPH_EV_UCE_MSG, *display), SIP_UPH_CONSUMED);
        EXPECT_TRUE(m_log.m_sent.empty());
        std::vector<std::string> branches;
        for (cSipDialogBase* d : m_dialogs)
        {
            const sStoreDialogLog& log = gStoreDialogs[d];
            ASSERT_EQ(log.sent, std::vector<std::string>{"UPDATE"});
            EXPECT_EQ(log.lockHeld, std::vector<bool>{c.locked});
            branches.push_back(log.branches[0]);
        }
        // The lock is free again.
        ASSERT_FALSE(cSipShmData::lockLineApp());
        cSipShmData::unlockLineApp();
        // A further update waits while any of the three is unanswered.
        for (std::size_t i = 0; i < branches.size(); ++i)
        {
            EXPECT_TRUE(m_uph->isAsyncUpdateInProgress()) << i;
            EXPECT_EQ(network(cSipEvent::e2XXResponse, responseOn(200, "UPDATE", branches[i])), SIP_UPH_CONSUMED)
                << i;
        }
        EXPECT_FALSE(m_uph->isAsyncUpdateInProgress());
        EXPECT_EQ(m_uph->getState(), cSipUPH::IDLE);
    }
    m_ctx->setApplKind(SIP_APPL_BASIC_CALL);
}
