// A re-INVITE from the network through the call state table: the media
// change the call engine is asked for, the state the call waits in, the
// screens of a Replaces header, and the replay of queued engine messages.
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "sipMediaModMethods.h"
#include "sipStateTestFixture.h"

#include <cstdlib>

namespace
{
using cMediaModTest = cSipStateTest;

const char* const kSdp = "v=0\r\no=- 7 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                         "m=audio 5000 RTP/AVP 0\r\n";

std::unique_ptr<sip_msg_struct_t> reInvite(const std::string& callId, const char* sdp, const std::string& extra = "")
{
    const std::string body = sdp != nullptr ? sdp : "";
    std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-re1\r\n"
                       "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
                       "To: <sip:2001@10.0.0.1>;tag=t1\r\n"
                       "Call-ID: " + callId + "\r\n"
                       "CSeq: 2 INVITE\r\n"
                       "Contact: <sip:2002@10.0.0.2>\r\n" + extra + "Max-Forwards: 70\r\n";
    if (sdp != nullptr)
        text += "Content-Type: application/sdp\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto rec = siptest::parsedRecord(text);
    if (sdp != nullptr)
        attachSdp(*rec, sdp);
    return rec;
}

// A call-engine message queued as the call-engine side queues it.
VytComMsg_t* queued(const void* body, size_t length)
{
    auto* entry = static_cast<VytComMsg_t*>(std::calloc(1, sizeof(VytComMsg_t)));
    entry->type = static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL);
    entry->length = static_cast<int32_t>(length);
    entry->data = std::calloc(1, length);
    std::memcpy(entry->data, body, length);
    return entry;
}
} // namespace

TEST_F(cMediaModTest, ReInviteAsksTheEngineForTheMediaChange)
{
    struct sCase
    {
        const char* name;
        const char* sdp;
        bool sameSdpStored;
        bool partnerNotSip;
        std::vector<int32_t> engine;
        uint32_t offerAnswer;
        bool offerExpected;
    };
    const sCase cases[] = {
        {"new sdp", kSdp, false, false, {UCE_MSGTYPE_MEDIAINFO}, 2, false},
        // An unchanged SDP the core did not mark is no offer: the engine is
        // asked for one.
        {"same sdp", kSdp, true, false, {UCE_MSGTYPE_MWC_INFO}, 0, true},
        {"no sdp", nullptr, false, false, {UCE_MSGTYPE_MWC_INFO}, 0, true},
        {"no sdp, partner not sip", nullptr, false, true, {UCE_MSGTYPE_MWC_INFO}, 0, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = completedCall(std::string(c.name) + "@m");
        ASSERT_NE(ctx, nullptr);
        auto rec = reInvite(ctx->getCallId(), c.sdp);
        if (c.sameSdpStored)
        {
            ctx->sipUpdateNetworkSideSdp(rec->pSdpObject);
            rec->m_flags &= static_cast<uint8_t>(~sip_msg_struct_t::FLAG_SDP_STATE);
        }
        ctx->m_interworking = c.partnerNotSip ? 1 : 0;
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        const std::vector<int32_t> engine = engineMessagesSoFar();
        EXPECT_EQ(engine, c.engine);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        EXPECT_EQ(ctx->m_handledSipEvent, SIP_MSG_REINVITE);
        if (c.offerAnswer != 0)
            EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswer);
        EXPECT_EQ(ctx->m_bits.m_offerExpected != 0, c.offerExpected);
        EXPECT_EQ(ctx->m_bits.m_sessionOriginator, 0u);
    }
}

TEST_F(cMediaModTest, ReInviteWithSdpBeforeTheAnswerWaits)
{
    cSipContext* ctx = invitedCall("early@m");
    ASSERT_NE(ctx, nullptr);
    auto rec = reInvite("early@m", kSdp);
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(ctx->getCallState(), eProceeding);
}

TEST_F(cMediaModTest, ReplacesOfAnOutgoingCallChecksBeforeItCancels)
{
    // An outgoing call in Call-Proceeding without a dialog: nothing is sent,
    // the replacing INVITE is refused.
    cSipContext* ctx = ringingCall("replaced@m");
    ASSERT_NE(ctx, nullptr);
    const std::string replaces = "Replaces: replaced@m;to-tag=b1;from-tag=a1\r\n";
    auto refused = reInvite("new@m", nullptr, replaces);
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, refused.get()), 1);
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_EQ(ctx->getCallState(), eCallProceeding);

    // With its dialog: the own INVITE is cancelled, the new one accepted and
    // taken as a re-INVITE of the call.
    ctx->setApplicationDialog(&m_dialog);
    auto accepted = reInvite("new@m", nullptr, replaces);
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, accepted.get()), 0);
    ASSERT_GE(m_appl.m_out.size(), 2u);
    EXPECT_EQ(m_appl.m_out[0].method, "CANCEL");
    EXPECT_EQ(m_appl.m_out[1].method, "INVITE");
    EXPECT_EQ(m_appl.m_out[1].statusCode, 200);
    EXPECT_STREQ(m_dialog.getRemoteTag(), "f1");
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
}

TEST_F(cMediaModTest, ReplacesOfAnAnsweredCallMovesItToTheNewCallId)
{
    cSipContext* ctx = completedCall("old@m");
    ASSERT_NE(ctx, nullptr);
    m_callIds.push_back("newcall@m");
    auto rec = reInvite("newcall@m", nullptr, "Replaces: old@m;to-tag=t1;from-tag=f1\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findContextByCallId("newcall@m", rc, false), ctx);
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
}

TEST_F(cMediaModTest, QueuedMessagesReplayInOrderUntilOneIsHeldBack)
{
    cSipContext* ctx = callingCall("queue@m");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(sipProcessQueuedMediaMsg(ctx), 0);  // nothing queued

    // Three PROGRESS messages in Calling have no row there; a display
    // update before Completed stays queued and ends the replay.
    auto progress = std::make_unique<cUceProgress>();
    auto display = std::make_unique<cUceMultiWayCallInfo>();
    display->m_info.m_multiWayCallInfoType = 87;
    ASSERT_TRUE(ctx->setQMediaPtr(queued(progress.get(), cUceProgress::kFixedLength)));
    ASSERT_TRUE(ctx->setQMediaPtr(queued(display.get(), cUceMultiWayCallInfo::kFixedLength)));
    ASSERT_TRUE(ctx->setQMediaPtr(queued(progress.get(), cUceProgress::kFixedLength)));
    EXPECT_EQ(sipProcessQueuedMediaMsg(ctx), 2);
    EXPECT_EQ(ctx->queuedMediaCount(), 2);
    ASSERT_NE(ctx->frontQMediaPtr(), nullptr);
    EXPECT_EQ(ctx->frontQMediaPtr()->length, static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength));
    EXPECT_EQ(ctx->m_reQueueFlag, 0);
    ctx->deleteQMediaPtrList();
}
