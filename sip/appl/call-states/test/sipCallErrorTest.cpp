// Final error responses through the call state table: the far end refusing
// the engine's media change (with the glare retry of 491 and its timers),
// and an error to the call's own INVITE released or rerouted towards the
// engine.
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"

namespace
{
// What the engine got for a call: MEDIAINFO (action, response code) and
// RELEASE (reroute indicator) in order.
struct sEngineOut
{
    int32_t type;
    int32_t a;
    int32_t b;
    bool operator==(const sEngineOut& o) const { return type == o.type && a == o.a && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const sEngineOut& o)
{
    return os << "{" << o.type << "," << o.a << "," << o.b << "}";
}

class cCallErrorTest : public cSipStateTest
{
protected:
    void TearDown() override
    {
        sipControl.setRerouteTable("", "");
        sipControl.saveRcCauseValueFromConfig("");
        cSipStateTest::TearDown();
    }
    // A completed incoming call whose engine asked for a media change: the
    // re-INVITE with its offer is out and the call waits in Media-Modify.
    cSipContext* modifyingCall(const std::string& callId)
    {
        cSipContext* ctx = completedCall(callId);
        if (ctx == nullptr)
            return nullptr;
        engineOffer(ctx);
        return ctx;
    }
    // The engine's media change with an offer of its own: the re-INVITE
    // with the offer goes out and the call waits in Media-Modify.
    void engineOffer(cSipContext* ctx)
    {
        auto request = std::make_unique<cUceMediaInfo>();
        request->m_action = eActionRequest;
        request->m_eventType = 4;
        cSdpNegotiator sdp;
        EXPECT_EQ(sdp.sdpParse("v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                               "m=audio 4004 RTP/AVP 0\r\n",
                               0),
                  0);
        std::memcpy(static_cast<void*>(&request->m_sdpNegotiator), &sdp, sizeof request->m_sdpNegotiator);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), request.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        engineMessagesSoFar();
        m_appl.m_out.clear();
    }
    // The engine's messages so far, as sEngineOut.
    std::vector<sEngineOut> engineOut()
    {
        std::vector<sEngineOut> out;
        static constexpr int32_t kMarker = 0x7A5C0003;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
        {
            if (m.type == VYT_MSG_TM_NOTIFY_TIMER)
                continue;
            if (m.messageId() == UCE_MSGTYPE_MEDIAINFO)
            {
                auto info = std::make_unique<cUceMediaInfo>(false);
                std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
                out.push_back({UCE_MSGTYPE_MEDIAINFO, info->m_action, info->m_sipResponseCode});
            }
            else if (m.messageId() == UCE_MSGTYPE_RELEASE)
            {
                auto rel = std::make_unique<cUceRelease>(false);
                std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
                out.push_back({UCE_MSGTYPE_RELEASE, rel->m_sipReRouteInd, 0});
            }
            else
                out.push_back({m.messageId(), 0, 0});
        }
        return out;
    }
};

constexpr int32_t MI = UCE_MSGTYPE_MEDIAINFO;
constexpr int32_t REL = UCE_MSGTYPE_RELEASE;
} // namespace

TEST_F(cCallErrorTest, FarEndRefusingTheEnginesMediaChange)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        int code;
        bool renegotiation;  // the session timer asked for the change
        std::vector<sEngineOut> engine;
        eSipMsgId timer;     // retry timer running afterwards (0: none)
        int32_t state;
    };
    const sCase cases[] = {
        // The engine decides what a refused change means.
        {"491 on a basic call", SIP_APPL_BASIC_CALL, 491, false, {{MI, eActionNack, 491}}, static_cast<eSipMsgId>(0),
         eCompleted},
        {"488", SIP_APPL_BASIC_CALL, 488, false, {{MI, eActionNack, 488}}, static_cast<eSipMsgId>(0), eCompleted},
        // A trunk call that received the INVITE waits and tries again.
        {"491 on a trunk call", SIP_APPL_NETELEM, 491, false, {}, SIP_TIMER_COLLISION_SIM_MEDIA_INFO, eCompleted},
        // The session timer's renegotiation is retried after 2.1-4 s.
        {"491 to a renegotiation", SIP_APPL_BASIC_CALL, 491, true, {}, SIP_TIMER_COLLISION_SIM_MWCI, eCompleted},
        // The dialog is gone: refused, then released.
        {"481", SIP_APPL_BASIC_CALL, 481, false, {{MI, eActionNack, 481}, {REL, SIP_REROUTE_NONE, 0}},
         SIP_TIMER_RELEASEACK, eTerminating},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = modifyingCall(std::string("mm-") + c.name + "@e");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        ctx->m_bits.m_renegotiateSdp = c.renegotiation ? 1 : 0;
        auto error = farEndResponse(ctx->getCallId(), c.code);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, error.get()), 0);
        EXPECT_EQ(engineOut(), c.engine);
        EXPECT_EQ(ctx->getCallState(), c.state);
        if (c.timer != 0)
        {
            EXPECT_GE(ctx->timerSlotOf(c.timer), 0);
        }
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_COLLISION_SIM_MWCI) >= 0, c.timer == SIP_TIMER_COLLISION_SIM_MWCI);
        // The engine's request is answered now, or by the retry.
        EXPECT_EQ(ctx->m_bits.m_mediaModifyReplyRequired, c.engine.empty() ? 1u : 0u);
        if (c.state == eCompleted)
        {
            EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 3u);
            EXPECT_EQ(ctx->m_bits.m_offerExpected, 0u);
        }
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
    }
}

TEST_F(cCallErrorTest, RenegotiationRetriedWhenItsGlareTimerRunsOut)
{
    cSipContext* ctx = modifyingCall("glare@e");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_renegotiateSdp = 1;
    auto error = farEndResponse(ctx->getCallId(), 491);
    ASSERT_EQ(deliver(ctx, SIP_MSG_ERROR, error.get()), 0);
    ASSERT_EQ(ctx->getCallState(), eCompleted);
    ctx->m_bits.m_renegotiateSdp = 0;

    // 2.1 to 4 seconds later the engine's media request is simulated: the
    // endpoint is asked for a new offer.
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(4000, note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_COLLISION_SIM_MWCI);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MWC_INFO);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
    EXPECT_EQ(ctx->m_bits.m_simulatedMwci, 1u);
    EXPECT_EQ(ctx->m_bits.m_collisionRetry, 1u);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_COLLISION_SIM_MWCI), 0);

    // The far end refuses once more: the simulated request is dropped and
    // the engine, which asked for nothing, hears nothing.
    auto again = farEndResponse(ctx->getCallId(), 488);
    EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, again.get()), 0);
    EXPECT_EQ(ctx->m_bits.m_simulatedMwci, 0u);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
}

// The engine fetches the far end's offer (a re-INVITE without SDP), which
// meets a glare (491): the re-INVITE is over, and the fetch with it. The
// engine's next change carries an offer of its own: the far end's 200 is
// the answer to it, which goes to the engine as the acknowledgement of its
// request, not as an offer of the far end.
TEST_F(cCallErrorTest, AGlaredOfferFetchLeavesNoFetchToTheNextChange)
{
    cSipContext* ctx = completedCall("fetch-glare@e");
    ASSERT_NE(ctx, nullptr);
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    VytComMsg_t fetch{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                      static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
    ASSERT_EQ(run(ctx, UCE_MSGTYPE_MWC_INFO, &fetch), 0);
    ASSERT_EQ(ctx->getCallState(), eMediaModify);
    ASSERT_EQ(ctx->m_mwciInfo, 1u);
    engineMessagesSoFar();
    m_appl.m_out.clear();

    auto glare = farEndResponse(ctx->getCallId(), 491);
    ASSERT_EQ(deliver(ctx, SIP_MSG_ERROR, glare.get()), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_EQ(ctx->m_mwciInfo, 0u);

    engineOffer(ctx);
    auto answer = farEndResponse(ctx->getCallId(), 200,
                                 "v=0\r\no=- 7 8 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                 "m=audio 5006 RTP/AVP 0\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, answer.get()), 0);
    const std::vector<sEngineOut> out = engineOut();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().type, MI);
    EXPECT_EQ(out.front().a, eActionAck);
}

TEST_F(cCallErrorTest, ResentMediaInfoAfterTheCollisionTimer)
{
    cSipContext* ctx = completedCall("resend@e");
    ASSERT_NE(ctx, nullptr);
    // A MEDIAINFO request this side sent is kept for a resend.
    auto request = std::make_unique<cUceMediaInfo>();
    ASSERT_EQ(ctx->sipFormMediaInfoMsg(*request, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr,
                                       false, false),
              0);
    engineMessagesSoFar();
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_COLLISION, 300), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(300, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_EQ(engineOut(), (std::vector<sEngineOut>{{MI, eActionRequest, 0}}));
    EXPECT_EQ(ctx->m_bits.m_collisionRetry, 1u);
    // The next expiry only ends the retry: nothing is sent.
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_COLLISION, 300), 0);
    ASSERT_TRUE(expire(300, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_TRUE(engineOut().empty());
    EXPECT_EQ(ctx->m_bits.m_collisionRetry, 0u);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
}

TEST_F(cCallErrorTest, ErrorToTheInviteIsReleasedOrRerouted)
{
    struct sCase
    {
        const char* name;
        bool subscriber;
        int code;
        std::string extra;           // header lines of the response
        const char* endpointCodes;   // "Quv/Sip/ReroutingSIPRCEndpoint"
        const char* causeTable;      // "Quv/Sip/ReroutingSIPRCCauseEndpoint"
        std::vector<sEngineOut> engine;
        int32_t state;
        bool releaseAckTimer;
    };
    const sCase cases[] = {
        {"486 not listed", false, 486, "", "", "", {{REL, SIP_REROUTE_NONE, 0}}, eTerminating, true},
        // Another route is tried: the engine does not acknowledge.
        {"486 listed", false, 486, "", ":486:", "", {{REL, SIP_REROUTE_ANOTHER_ROUTE, 0}}, eTerminated, false},
        {"480 with its cause listed", false, 480, "Reason: Q.850;cause=18\r\n", "", ":480:18:",
         {{REL, SIP_REROUTE_ANOTHER_ROUTE, 0}}, eTerminated, false},
        {"480 without Reason", false, 480, "", "", ":480:18:", {{REL, SIP_REROUTE_NONE, 0}}, eTerminating, true},
        {"480 with another cause", false, 480, "Reason: Q.850;cause=17\r\n", "", ":480:18:",
         {{REL, SIP_REROUTE_NONE, 0}}, eTerminating, true},
        // A subscriber leg never uses the endpoint rules.
        {"subscriber leg", true, 486, "", ":486:", "", {{REL, SIP_REROUTE_NONE, 0}}, eTerminating, true},
        // 420: only a refused extension this side needs ends the call.
        {"420 refusing 100rel", false, 420, "Unsupported: 100rel\r\n", "", "", {{REL, SIP_REROUTE_NONE, 0}},
         eFailure, true},
        {"420 refusing another tag", false, 420, "Unsupported: foo\r\n", "", "", {}, eCalling, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.setRerouteTable("", c.endpointCodes);
        sipControl.saveRcCauseValueFromConfig(c.causeTable);
        cSipContext* ctx = callingCall(std::string("inv-") + c.name + "@e");
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        auto error = farEndResponse(ctx->getCallId(), c.code, nullptr, c.extra);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, error.get()), 0);
        EXPECT_EQ(engineOut(), c.engine);
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RELEASEACK) >= 0, c.releaseAckTimer);
    }
}

// An error response is taken into the call as any received message is: the
// call then holds the top Via branch of the transaction the error ends,
// whether the error refused a media change or came while the call was
// released.
TEST_F(cCallErrorTest, AnErrorResponseIsRecordedInTheCall)
{
    struct sCase
    {
        const char* name;
        bool releasing;
        int code;
    };
    const sCase cases[] = {
        {"error to the engine's media change", false, 488},
        {"error while the call is released", true, 481},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = std::string("rec-err-") + (c.releasing ? "rel" : "mm") + "@e";
        cSipContext* ctx = c.releasing ? callingCall(callId) : modifyingCall(callId);
        ASSERT_NE(ctx, nullptr);
        if (c.releasing)
            ctx->setCallState(eTerminating, true);
        auto error = farEndResponse(callId, c.code);
        std::string text(error->pMsg, static_cast<std::size_t>(error->m_msgLength));
        text.replace(text.find("branch=z9hG4bK-out1"), std::strlen("branch=z9hG4bK-out1"), "branch=z9hG4bK-refused7");
        auto answer = siptest::parsedRecord(text);
        ASSERT_NE(std::string(ctx->m_topViaBranch), "z9hG4bK-refused7");
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, answer.get()), 0);
        EXPECT_STREQ(ctx->m_topViaBranch, "z9hG4bK-refused7");
        EXPECT_EQ(ctx->m_handledSipEvent, SIP_MSG_ERROR);
        engineMessagesSoFar();
    }
}

// An error answer while the call is released goes to the application's hook:
// a CANCEL refused during a glare retry ends the call with a BYE instead,
// any other answer ends it at once.
TEST_F(cCallErrorTest, AnErrorWhileReleasingGoesToTheApplicationsHook)
{
    struct sCase
    {
        const char* name;
        const char* cseq;
        bool glare;
        bool bye;
        int32_t state;
    };
    const sCase cases[] = {
        {"CANCEL refused during a glare retry", "1 CANCEL", true, true, eTerminating},
        {"CANCEL refused", "1 CANCEL", false, false, eTerminated},
        {"INVITE refused during a glare retry", "1 INVITE", true, false, eTerminated},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("rel-err-") + c.name + "@e");
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eTerminating, true);
        ctx->m_bits.m_collisionRetry = c.glare ? 1 : 0;
        auto error = farEndResponse(ctx->getCallId(), 481);
        std::string text(error->pMsg, static_cast<std::size_t>(error->m_msgLength));
        text.replace(text.find("CSeq: 1 INVITE"), std::strlen("CSeq: 1 INVITE"), std::string("CSeq: ") + c.cseq);
        auto answer = siptest::parsedRecord(text);
        m_appl.m_out.clear();
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, answer.get()), 0);
        const bool bye = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(), [](const auto& o) {
            return o.event == cSipEvent::eSendRequest && o.method == "BYE";
        });
        EXPECT_EQ(bye, c.bye);
        EXPECT_EQ(ctx->getCallState(), c.state);
        // The engine has its RELEASEACK in every case.
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
        ctx->m_bits.m_collisionRetry = 0;
    }
}

// A subscriber leg's failure that the call application marked for rerouting
// (its contact may be rerouted) asks the engine for another contact of the
// subscriber when the subscriber list names the code, and waits for the
// acknowledgement; unmarked or unlisted failures release plainly.
TEST_F(cCallErrorTest, ASubscriberContactsMarkedFailureAsksForAnotherContact)
{
    struct sCase
    {
        const char* name;
        int code;
        std::string extra;
        bool marked;
        const char* subscriberCodes;  // "Quv/Sip/ReroutingSIPRCSubscriber"
        int32_t indicator;
        int32_t state;
    };
    const sCase cases[] = {
        {"486 marked and listed", 486, "", true, ":486:", SIP_REROUTE_XLA_ORIG, eTerminating},
        {"486 marked, not listed", 486, "", true, ":480:", SIP_REROUTE_NONE, eTerminating},
        {"486 listed, not marked", 486, "", false, ":486:", SIP_REROUTE_NONE, eTerminating},
        {"420 marked and listed", 420, "Unsupported: 100rel\r\n", true, ":420:", SIP_REROUTE_XLA_ORIG, eFailure},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.setRerouteTable(c.subscriberCodes, "");
        cSipContext* ctx = callingCall(std::string("sub-rr-") + c.name + "@e");
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = 1;
        auto error = farEndResponse(ctx->getCallId(), c.code, nullptr, c.extra);
        if (c.marked)
            error->m_flags |= sip_msg_struct_t::FLAG_REROUTE;
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, error.get()), 0);
        EXPECT_EQ(engineOut(), (std::vector<sEngineOut>{{REL, c.indicator, 0}}));
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0) << "the engine acknowledges";
    }
}

// An error answer to an UPDATE ends the call: a RELEASE with the code, the
// called side's leg then waits in Failure, the calling side's in
// Terminating. A RELEASE that cannot reach the engine leaves the call in
// its state, so that either side can still end it there.
TEST_F(cCallErrorTest, AnErrorToAnUpdateReleasesTheCallOnlyWhenTheReleaseGoesOut)
{
    struct sCase
    {
        const char* name;
        bool calledSide;
        bool engineReachable;
        bool resultZero;
        std::vector<sEngineOut> engine;
        int32_t state;
    };
    const sCase cases[] = {
        {"called side", true, true, true, {{REL, SIP_REROUTE_NONE, 0}}, eFailure},
        {"calling side", false, true, true, {{REL, SIP_REROUTE_NONE, 0}}, eTerminating},
        {"called side, engine unreachable", true, false, false, {}, eSuccess},
        {"calling side, engine unreachable", false, false, false, {}, eCallProceeding},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = std::string("upd-err-") + c.name + "@e";
        cSipContext* ctx = c.calledSide ? answeredCall(callId) : ringingCall(callId);
        ASSERT_NE(ctx, nullptr);
        const int32_t before = ctx->getCallState();
        auto error = farEndResponse(callId, 488);
        std::string text(error->pMsg, static_cast<std::size_t>(error->m_msgLength));
        text.replace(text.find("CSeq: 1 INVITE"), std::strlen("CSeq: 1 INVITE"), "CSeq: 2 UPDATE");
        auto answer = siptest::parsedRecord(text);
        const std::string alias = ctx->m_uceAlias;
        if (!c.engineReachable)
            std::strcpy(ctx->m_uceAlias, "nobody_here");
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, answer.get()) == 0, c.resultZero);
        std::strcpy(ctx->m_uceAlias, alias.c_str());
        EXPECT_EQ(engineOut(), c.engine);
        EXPECT_EQ(ctx->getCallState(), c.state) << "state before: " << before;
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RELEASEACK) >= 0, c.engineReachable);
    }
}
