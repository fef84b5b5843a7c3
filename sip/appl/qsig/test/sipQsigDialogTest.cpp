// The gateway's re-INVITEs of a QSIG call and its answers to this side's
// requests: which final response a re-INVITE gets (200 at once, 491, 487 or
// none while the engine decides; never two), what a provisional, redirect or
// error response to this side's INVITE does to the call, and the release
// that follows a failure.
#include "qsigStateTestFixture.h"

#include "Lnqtm.h"
#include "SMFacade.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "sipUceMsg.h"
#include "UcePduInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "qsigApplTestSupport.h"
#include "qsigTestMessages.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogSendData.h"
#include "sipEventData.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipTempUriData.h"
#include "sipSdp.h"
#include "sipTestRecord.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using qsigtest::cCapturingDialog;
using qsigtest::gSent;
using qsigtest::kEngineSdp;
using qsigtest::kGatewaySdp;

const char* const kSecureGatewaySdp = "v=0\r\no=- 3 3 IN IP4 10.0.0.31\r\ns=-\r\nc=IN IP4 10.0.0.31\r\nt=0 0\r\n"
                                      "m=audio 4000 RTP/SAVP 0\r\n"
                                      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n";
const char* const kChangedSdp = "v=0\r\no=- 3 4 IN IP4 10.0.0.31\r\ns=-\r\nc=IN IP4 10.0.0.31\r\nt=0 0\r\n"
                                "m=audio 4100 RTP/AVP 8\r\n";

// A received message as the event an application hook gets.
struct sReceived
{
    sReceived(sip_msg_struct_t* rec, int32_t id)
    {
        data.m_msg = rec;
        event.m_eventId = id;
        event.m_data = &data;
    }
    sReceived(const sReceived&) = delete;
    sReceived& operator=(const sReceived&) = delete;
    sSipEventData data;
    cSipEvent event;
};

class QsigDialogTest : public cQsigStateTest
{
protected:
    // A gateway call in the QSIG state with the gateway's SDP as the
    // network side and the engine's as the other.
    cSipQsigAppl* call(const std::string& callId, bool v2, int32_t qsigState, uint32_t offerAnswer,
                       SMFacade::CallStates fs = SMFacade::Present, int32_t type = cSipQsigAppl::eQsigCallBearer)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        EXPECT_NE(appl, nullptr);
        if (appl == nullptr)
            return nullptr;
        cCapturingDialog::attach(*appl, callId + ":gw");
        cSipQsigFacade(*appl).setCallState(fs);
        appl->m_sipqV2 = v2;
        appl->m_side = 1;
        appl->m_callType = type;
        appl->setQsigState(qsigState);
        auto first = request(callId, "INVITE", kGatewaySdp);
        ctx->setSdpState(true);
        ctx->sipUpdateNewInfo(first->pSipObject, first->pSdpObject, SIP_MSG_INVITE, true);
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(kEngineSdp, 0), 0);
        ctx->sipUpdateUceSideSdp(&sdp);
        ctx->m_bits.m_offerAnswerState = offerAnswer;
        ctx->m_bits.m_offerExpected = 0;
        return appl;
    }
    // A request of the gateway in the call, with an SDP body when sdp is
    // given and the QSIG body when qsig is not empty.
    static std::unique_ptr<sip_msg_struct_t> request(const std::string& callId, const std::string& method,
                                                     const char* sdp, const std::vector<uint8_t>& qsig = {})
    {
        const std::string body = sdp != nullptr ? sdp : "";
        std::string text = method + " sip:2002@10.0.0.1 SIP/2.0\r\n"
                                    "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-re1\r\n"
                                    "From: <sip:3000@10.0.0.31>;tag=g1\r\n"
                                    "To: <sip:2002@10.0.0.1>;tag=s1\r\n"
                                    "Call-ID: " + callId + "\r\nCSeq: 2 " + method + "\r\n"
                                    "Contact: <sip:gw@10.0.0.31:5070>\r\n";
        if (sdp != nullptr)
            text += "Content-Type: application/sdp\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto rec = siptest::parsedRecord(text);
        if (sdp != nullptr)
            attachSdp(*rec, sdp);
        if (!qsig.empty())
            qsigtest::attachQsigBody(*rec, qsig);
        return rec;
    }
    // A response of the gateway to this side's request of method.
    static std::unique_ptr<sip_msg_struct_t> response(const std::string& callId, int code, const std::string& method)
    {
        return siptest::parsedRecord("SIP/2.0 " + std::to_string(code) + " X\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-o1\r\n"
                                     "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                                     "Call-ID: " + callId + "\r\nCSeq: 4 " + method + "\r\n"
                                     "Content-Length: 0\r\n\r\n");
    }
    static int32_t responseEvent(int code)
    {
        return code < 200 ? cSipEvent::e1XXResponse : cSipEvent::e2XXResponse + (code / 100 - 2);
    }
    // The final responses sent so far.
    static std::vector<std::string> answers()
    {
        std::vector<std::string> out;
        for (const qsigtest::sSent& s : gSent)
            if (!s.method.empty() && std::isdigit(static_cast<unsigned char>(s.method[0])) != 0)
                out.push_back(s.method);
        return out;
    }
    static const cUceRelease* releaseOf(const std::vector<sEngineMsg>& msgs, std::unique_ptr<cUceRelease>& keep)
    {
        for (const sEngineMsg& m : msgs)
            if (m.messageId() == UCE_MSGTYPE_RELEASE)
            {
                keep = std::make_unique<cUceRelease>();
                std::memcpy(static_cast<void*>(keep.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
                return keep.get();
            }
        return nullptr;
    }
};

// What a re-INVITE of the gateway gets, by tunnelling version, QSIG state,
// offer state and whether its SDP is the one the call has: one final
// response at most, and a refused offer is not kept.
TEST_F(QsigDialogTest, ReInviteRules)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        bool v2;
        int32_t qsigState;
        uint32_t offerAnswer;
        bool sameSdp;
        std::vector<std::string> answers;
        int rc;
        int32_t stateAfter;
        int32_t callState = 0;  // set when not 0
        // A network pickup join of the call: 1 received from the gateway,
        // 2 sent to it.
        int pickupJoin = 0;
    };
    const sCase cases[] = {
        {"v1 same SDP while active: 200 at once", false, Q::eQsigActive, kOfferAnswerExchanged, true, {"200"}, 0,
         Q::eQsigActive},
        {"v1 same SDP while ringing: 200 at once", false, Q::eQsigRinging, kOfferAnswerExchanged, true, {"200"}, 0,
         Q::eQsigRinging},
        {"v2 changed SDP after the exchange, before CONNECT: 491", true, Q::eQsigRinging, kOfferAnswerExchanged,
         false, {"491"}, 0, Q::eQsigRinging},
        {"v2 same SDP after the exchange, before CONNECT: 491", true, Q::eQsigProceeding, kOfferAnswerExchanged, true,
         {"491"}, 0, Q::eQsigProceeding},
        {"v2 same SDP during a media change: 491", true, Q::eQsigActive, kOfferRcvdAnswerPending, true, {"491"}, 0,
         Q::eQsigActive, eMediaModify},
        {"v2 same SDP in no case the rules name: an error, no answer", true, Q::eQsigActive, kOfferAnswerExchanged,
         true, {}, 1, Q::eQsigActive},
        {"v1 changed SDP in WAITING-SDP: answered, RINGING", false, Q::eQsigWaitingSdp, kNoOfferPending, false,
         {"200"}, 0, Q::eQsigRinging},
        {"v2 first offer of the session: waits for the engine", true, Q::eQsigProceeding, kNoOfferPending, false, {},
         0, Q::eQsigProceeding},
        {"v2 same SDP, remote answer of a received pickup join: nothing sent", true, Q::eQsigProceeding,
         kNoOfferPending, true, {}, 0, Q::eQsigProceeding, 0, 1},
        {"v2 same SDP after a pickup join this side sent: an error, no answer", true, Q::eQsigProceeding,
         kNoOfferPending, true, {}, 1, Q::eQsigProceeding, 0, 2},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-reinv-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, c.qsigState, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        if (c.callState != 0)
            ctx->setCallState(c.callState, false);
        if (c.pickupJoin != 0)
        {
            cSipQsigFacade facade(*appl);
            facade.setCPickJoinInvoke(4097);
            if (c.pickupJoin == 1)
                facade.setCPickJoinHasReceived();
            else
                facade.setCPickJoinHasSent();
        }
        engineMessagesSoFar();
        gSent.clear();
        auto reInvite = request(callId, "INVITE", c.sameSdp ? kGatewaySdp : kChangedSdp);
        ctx->setSdpState(true);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        cSipEvent& event = in.event;
        EXPECT_EQ(appl->postProcessReInvite(event), c.rc);
        EXPECT_EQ(answers(), c.answers);
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        if (c.answers == std::vector<std::string>{"491"} && !c.sameSdp)
        {
            // The refused offer is not the call's network side.
            auto first = request(callId, "INVITE", kGatewaySdp);
            EXPECT_TRUE(compareSDP(first->pSdpObject, ctx, false));
        }
        if (c.answers == std::vector<std::string>{"200"})
        {
            EXPECT_NE(gSent.back().body.find("m=audio"), std::string::npos) << "a re-INVITE's answer carries SDP";
        }
    }
}

// A version 2 gateway's INVITE with an offer was answered at once with its
// media closed; the gateway then opens the session with its offer in a
// re-INVITE. That re-INVITE gets one 200 OK, with the engine's SDP and no
// QSIG, when the engine answers, whichever comes first; the CONNECT follows
// in an INFO.
TEST_F(QsigDialogTest, AVersion2GatewaysReInviteOpensTheSession)
{
    struct sCase
    {
        const char* name;
        bool answerFirst;
    };
    const sCase cases[] = {
        {"the gateway's offer before the engine's answer", false},
        {"the engine's answer before the gateway's offer", true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-v2-session-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kOfferRcvdAnswerPending);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        // The state the immediate 200 OK left: the gateway's offer to come.
        ctx->setCallState(eProceeding, false);
        ctx->setOfferExpected();
        gSent.clear();
        auto answer = std::make_unique<cUceAnswer>();
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(answer->sendLength()), answer.get()};
        cSipCtxApplRequest engine;
        engine.m_ctx = ctx;
        engine.m_uceMsg = &platform;
        engine.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        cSipEvent answerEvent;
        answerEvent.m_eventId = UCE_APPL_ANSWER;
        answerEvent.m_data = &engine;
        auto reInvite = request(callId, "INVITE", kGatewaySdp);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        std::string trace;
        if (c.answerFirst)
        {
            trace += qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUCEAnswer(answerEvent), 0); });
            EXPECT_TRUE(gSent.empty()) << "the answer waits for the gateway's offer";
        }
        ctx->setSdpState(true);
        trace += qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessReInvite(in.event), 0); });
        if (!c.answerFirst)
        {
            EXPECT_TRUE(gSent.empty()) << "the offer waits for the engine's answer";
            trace += qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUCEAnswer(answerEvent), 0); });
        }
        // The engine's answer to the waiting offer: the 200 OK goes first and
        // the INFO after it is said to go without SDP.
        if (!c.answerFirst)
        {
            const std::size_t ok200 =
                trace.find("] FRN2149:sipqConstructAndSendReq OfferRcvdAnswerPending sending 200OK\n");
            EXPECT_NE(ok200, std::string::npos) << trace;
            EXPECT_NE(trace.find("] FRN2149:sipqConstructAndSendReq must send INFO without SDP no matter 200OK w sdp "
                                 "is sent\n",
                                 ok200),
                      std::string::npos)
                << trace;
        }
        ASSERT_EQ(gSent.size(), 2u);
        const qsigtest::sSent& ok = gSent[0];
        EXPECT_EQ(ok.method, "200");
        EXPECT_EQ(ok.branch, "z9hG4bK-re1") << "the answer of the gateway's re-INVITE";
        EXPECT_NE(ok.body.find("m=audio 5004 "), std::string::npos) << "the engine's media\n" << ok.body;
        EXPECT_TRUE(qsigtest::sentQsig(ok).empty()) << "no QSIG in the session's answer";
        EXPECT_EQ(gSent[1].method, "INFO");
        const std::vector<uint8_t> connect = qsigtest::sentQsig(gSent[1]);
        ASSERT_GE(connect.size(), 5u);
        EXPECT_EQ(connect[4], 0x07) << "CONNECT";
        EXPECT_EQ(answers(), std::vector<std::string>{"200"}) << "one final response";
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferAnswerExchanged);
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigActive);
    }
}

// The engine releases while a version 2 gateway's re-INVITE with its offer
// waits for the engine's media: the clearing goes in an INFO and the
// waiting re-INVITE gets its final response, 487.
TEST_F(QsigDialogTest, AnEngineReleaseAnswersTheGatewaysWaitingReInviteWith487)
{
    const std::string callId = "qsig-v2-release-waiting@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kOfferRcvdAnswerPending);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setCallState(eProceeding, false);
    ctx->setOfferExpected();
    cSipQsigFacade(*appl).setCRV(1);
    gSent.clear();
    auto reInvite = request(callId, "INVITE", kGatewaySdp);
    sReceived in(reInvite.get(), cSipEvent::eRequest);
    ctx->setSdpState(true);
    EXPECT_EQ(appl->postProcessReInvite(in.event), 0);
    ASSERT_TRUE(gSent.empty()) << "the offer waits for the engine's answer";

    auto release = std::make_unique<cUceRelease>();
    release->m_causeValue = 16;
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(release->sendLength()), release.get()};
    cSipCtxApplRequest engine;
    engine.m_ctx = ctx;
    engine.m_uceMsg = &platform;
    cSipEvent releaseEvent;
    releaseEvent.m_eventId = UCE_APPL_RELEASE;
    releaseEvent.m_data = &engine;
    EXPECT_EQ(appl->postProcessUCERelease_Bye(releaseEvent), 0);
    bool clearing = false;
    for (const qsigtest::sSent& s : gSent)
        if (s.method == "INFO")
            clearing = true;
    EXPECT_TRUE(clearing) << "the QSIG clearing in an INFO";
    EXPECT_EQ(answers(), std::vector<std::string>{"487"});
    for (const qsigtest::sSent& s : gSent)
        if (s.method == "487")
        {
            EXPECT_EQ(s.branch, "z9hG4bK-re1") << "the answer of the waiting re-INVITE";
        }
}

// A version 2 gateway's re-INVITE before the call is answered whose QSIG
// leaves the library owing the gateway a message (here the reject of an
// operation it does not know) has that message sent in an INFO; the call
// goes on (no clearing is sent in its place).
TEST_F(QsigDialogTest, WhatTheLibraryOwesAfterAReInviteGoesInAnInfo)
{
    // FACILITY: an invoke of operation 99 (unknown), unrecognised invokes
    // rejected.
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x0C, 0x9F, 0x8B, 0x01,
                                           0x02, 0xA1, 0x06, 0x02, 0x01, 0x47, 0x02, 0x01, 0x63};
    const std::string callId = "qsig-reinv-owed@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kNoOfferPending, SMFacade::Delivered);
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    gSent.clear();
    auto reInvite = request(callId, "INVITE", kChangedSdp, facility);
    sReceived in(reInvite.get(), cSipEvent::eRequest);
    appl->postProcessReInvite(in.event);
    std::vector<uint8_t> types;
    for (const qsigtest::sSent& s : gSent)
    {
        if (s.method == "INFO")
        {
            const std::vector<uint8_t> q = qsigtest::sentQsig(s);
            types.push_back(qsigtest::qsigTypeOf(std::string(q.begin(), q.end())));
        }
    }
    EXPECT_EQ(types, std::vector<uint8_t>{0x62}) << "one INFO with the FACILITY that rejects the invoke";
    EXPECT_NE(facade.getCallState(), SMFacade::Disconnect);
    EXPECT_NE(facade.getCallState(), SMFacade::Release);
}
// A changed offer that comes with QSIG: a version 1 FACILITY while ringing
// is passed over with no answer and leaves the offer/answer state alone; on
// an active call the offer opens a media change whose answer is owed.
TEST_F(QsigDialogTest, ChangedOfferWithQsigByTheCallsState)
{
    using Q = cSipQsigAppl;
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x0C, 0x9F, 0x8B, 0x01,
                                           0x02, 0xA1, 0x06, 0x02, 0x01, 0x47, 0x02, 0x01, 0x63};
    struct sCase
    {
        const char* name;
        bool v2;
        int32_t qsigState;
        SMFacade::CallStates facadeState;
        int32_t stateAfter;
        uint32_t offerAnswerAfter;
    };
    const sCase cases[] = {
        {"v1 ringing, FACILITY: no answer, nothing changes", false, Q::eQsigRinging, SMFacade::Delivered,
         Q::eQsigRinging, kOfferAnswerExchanged},
        {"v1 active: media change, answer owed", false, Q::eQsigActive, SMFacade::Active, Q::eQsigMediaModify,
         kOfferRcvdAnswerPending},
        {"v2 engine side still delivering, Q.931 active: media change", true, Q::eQsigRinging, SMFacade::Active,
         Q::eQsigMediaModify, kOfferRcvdAnswerPending},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-reinv-q" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, c.qsigState, kOfferAnswerExchanged, c.facadeState);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade(*appl).setCRV(1);
        cSipContext* ctx = appl->getCallContext();
        gSent.clear();
        auto reInvite = request(callId, "INVITE", kChangedSdp, facility);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        EXPECT_EQ(appl->postProcessReInvite(in.event), 0);
        EXPECT_EQ(answers(), std::vector<std::string>{});
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswerAfter);
        // The changed offer is the call's network side now.
        auto again = request(callId, "INVITE", kChangedSdp);
        EXPECT_TRUE(compareSDP(again->pSdpObject, ctx, false));
    }
}

// A version 2 gateway's re-INVITE with QSIG and no SDP on an interworked
// call: the QSIG goes on and the gateway now owes its offer. In tandem, or
// without version 2, the call state machine has it and nothing is owed.
TEST_F(QsigDialogTest, OfferlessReInviteWithQsigMakesTheOfferExpected)
{
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x0C, 0x9F, 0x8B, 0x01,
                                           0x02, 0xA1, 0x06, 0x02, 0x01, 0x47, 0x02, 0x01, 0x63};
    struct sCase
    {
        const char* name;
        bool v2;
        bool interworking;
        bool offerExpected;
    };
    const sCase cases[] = {
        {"version 2, interworking: offer expected", true, true, true},
        {"version 2, tandem: not expected", true, false, false},
        {"version 1, interworking: not expected", false, true, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-reinv-nosdp" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl =
            call(callId, c.v2, cSipQsigAppl::eQsigProceeding, kNoOfferPending, SMFacade::Delivered);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        if (!c.interworking)
            facade.clearInterworking();
        cSipContext* ctx = appl->getCallContext();
        gSent.clear();
        auto reInvite = request(callId, "INVITE", nullptr, facility);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        const int rc = appl->postProcessReInvite(in.event);
        EXPECT_EQ(ctx->m_bits.m_offerExpected != 0, c.offerExpected);
        if (c.offerExpected)
        {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(answers(), std::vector<std::string>{}) << "the offer is awaited, nothing is answered";
            EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigProceeding);
        }
    }
}

// A re-INVITE of the gateway with the SDP it had: while a version 2
// gateway's offer is expected it is that offer (the re-INVITE goes on to
// the QSIG handling, nothing is answered here); any other is answered 200
// with SDP at once and leaves the call in its state.
TEST_F(QsigDialogTest, ReInviteWithUnchangedSdp)
{
    struct sCase
    {
        const char* name;
        bool v2;
        bool offerExpected;
        bool goesOn;
    };
    const sCase cases[] = {
        {"version 2, its offer expected", true, true, true},
        {"version 2, established", true, false, false},
        {"version 1, established", false, false, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-same-sdp-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eCompleted, false);
        ctx->m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        gSent.clear();
        auto reInvite = request(callId, "INVITE", kGatewaySdp);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        in.event.m_sourceHandler = appl->getActiveDialog();
        bool goesOn = !c.goesOn;
        EXPECT_EQ(appl->processReInviteWithUnchangedSDP(in.event, goesOn), 0);
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        if (c.goesOn)
        {
            EXPECT_TRUE(gSent.empty());
            continue;
        }
        ASSERT_EQ(answers(), std::vector<std::string>{"200"});
        EXPECT_NE(gSent.back().body.find("m=audio"), std::string::npos) << "the offer is answered";
    }
}

// The 200 OK to the gateway's INFO carries neither QSIG nor SDP, even
// while the library owes the gateway a message: that one stays for a
// request of its own.
TEST_F(QsigDialogTest, TheAnswerToAnInfoCarriesNoQsig)
{
    const std::string callId = "qsig-info-ok@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    facade.sendRelease(16, 0, nullptr, 0);
    gSent.clear();
    auto info = request(callId, "INFO", nullptr);
    sReceived in(info.get(), cSipEvent::eRequest);
    in.event.m_sourceHandler = appl->getActiveDialog();
    EXPECT_EQ(appl->sipqConstructAndSend200OK("INFO", &in.event), 0);
    ASSERT_EQ(answers(), std::vector<std::string>{"200"});
    EXPECT_EQ(gSent.back().body, "");
    EXPECT_EQ(gSent.back().headers.find("Content-Type"), std::string::npos) << gSent.back().headers;
    std::vector<uint8_t> owed;
    EXPECT_TRUE(LNQTM::outgoingQSIG(nullptr, owed, &facade));
    EXPECT_FALSE(owed.empty()) << "the library's message is still owed";
}

// The header lines of the answers to the gateway: Allow in the 200 OK to
// an INVITE and in a 405, in no other; Supported in the 200 OK to an
// INVITE or an UPDATE only; the caller's own lines unless the call asked
// for header privacy.
TEST_F(QsigDialogTest, HeaderLinesOfTheAnswersToTheGateway)
{
    struct sCase
    {
        const char* name;
        const char* method;
        int code;
        bool privacy;
        bool allow;
        bool extra;
        bool supported;
    };
    const sCase cases[] = {
        {"200 to an INVITE", "INVITE", 200, false, true, true, true},
        {"405 to a MESSAGE", "MESSAGE", 405, false, true, true, false},
        {"486 to an INVITE", "INVITE", 486, false, false, true, false},
        {"200 to an INVITE, header privacy", "INVITE", 200, true, true, false, true},
        {"200 to an UPDATE", "UPDATE", 200, false, false, true, true},
        {"200 to an INFO", "INFO", 200, false, false, true, false},
        {"200 to a BYE", "BYE", 200, false, false, true, false},
    };
    // A Supported line has at least this tag to carry.
    const bool userToUser = sipControl.m_supportUserToUserHeader;
    sipControl.m_supportUserToUserHeader = true;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-resp-hdr-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setSipPrivacy(c.privacy ? SIP_PRIVACY_HEADER : 0);
        gSent.clear();
        auto req = request(callId, c.method, nullptr);
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_request = req->pSipObject;
        response.m_statusCode = c.code;
        response.m_method = c.method;
        response.m_extraHeaders = "X-Caller-Line: 1\r\n";
        cSipEvent send;
        send.m_eventId = c.code == 200 ? cSipEvent::eSend2XX : cSipEvent::eSend4XX;
        send.m_data = &response;
        EXPECT_EQ(appl->postProcessUserResponse(send), 0);
        ASSERT_EQ(answers(), std::vector<std::string>{std::to_string(c.code)});
        const std::string& headers = gSent.back().headers;
        EXPECT_EQ(headers.find("Allow:") != std::string::npos, c.allow) << headers;
        EXPECT_EQ(headers.find("X-Caller-Line: 1") != std::string::npos, c.extra) << headers;
        EXPECT_EQ(headers.find("Supported:") != std::string::npos, c.supported) << headers;
    }
    sipControl.m_supportUserToUserHeader = userToUser;
}

// A response to the gateway names the gateway's endpoint to the dialog
// (a 200's User-Agent line and the statistics read it), hands it the
// call's trace id when the call is traced, and takes the answered
// request's top Via branch, else the branch the call kept of the last
// message it took in; each step is traced.
TEST_F(QsigDialogTest, ResponsesNameTheGatewayTheCallsTraceAndTheBranch)
{
    struct sCase
    {
        const char* name;
        bool withRequest;
        bool requestBranch;
        const char* kept;
        bool traced;
        const char* branch;
    };
    const sCase cases[] = {
        {"the request's branch", true, true, "z9hG4bK-kept", false, "z9hG4bK-re1"},
        {"a request without a branch", true, false, "z9hG4bK-kept", true, "z9hG4bK-kept"},
        {"no request", false, false, "z9hG4bK-kept", true, "z9hG4bK-kept"},
        {"no request, nothing kept", false, false, "", false, ""},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-resp-data-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setEpId(5);
        std::snprintf(ctx->m_topViaBranch, sizeof ctx->m_topViaBranch, "%s", c.kept);
        ctx->m_bits.m_uceTraceFlag = c.traced ? 1 : 0;
        ctx->m_bits.m_callTraceOn = c.traced ? 1 : 0;
        ctx->m_traceId = 77;
        std::unique_ptr<sip_msg_struct_t> req;
        if (c.withRequest)
            req = siptest::parsedRecord(std::string("INFO sip:2002@10.0.0.1 SIP/2.0\r\n"
                                                    "Via: SIP/2.0/UDP 10.0.0.31:5070") +
                                        (c.requestBranch ? ";branch=z9hG4bK-re1" : "") +
                                        "\r\nFrom: <sip:3000@10.0.0.31>;tag=g1\r\n"
                                        "To: <sip:2002@10.0.0.1>;tag=s1\r\nCall-ID: " + callId +
                                        "\r\nCSeq: 2 INFO\r\nContent-Length: 0\r\n\r\n");
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_request = req != nullptr ? req->pSipObject : nullptr;
        response.m_statusCode = 200;
        response.m_method = "INFO";
        cSipEvent send;
        send.m_eventId = cSipEvent::eSend2XX;
        send.m_data = &response;
        gSent.clear();
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUserResponse(send), 0); });
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].epId, 5);
        EXPECT_EQ(gSent[0].branch, c.branch);
        EXPECT_EQ(gSent[0].traced, c.traced);
        EXPECT_EQ(gSent[0].traceId, c.traced ? 77 : 0);
        const std::vector<std::string> steps = {
            std::string("] set branch ") + c.branch + ":",
            std::string("] INFO: Txn Identifier passed to dialog ") + c.branch + ":INFO:200",
            "] INFO:set the EPID in the object respMsgData,EPID = 5",
            "] Sending event 23 to active dialog 0x",
        };
        std::size_t at = 0;
        for (const std::string& step : steps)
        {
            const std::size_t found = trace.find(step, at);
            ASSERT_NE(found, std::string::npos) << step << " after offset " << at << " in\n" << trace;
            at = found + step.size();
        }
    }
}

// A message of the call goes out on its active dialog only: an active
// index that names a dialog of another application is dropped (traced with
// that dialog's parent) and nothing is sent; then there is no active
// dialog; a call without any dialog sends nothing either.
TEST_F(QsigDialogTest, MessagesGoOutOnTheCallsOwnActiveDialogOnly)
{
    const std::string callId = "qsig-send-dlg@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    cSipDialogBase* dialog = appl->getActiveDialog();
    ASSERT_NE(dialog, nullptr);
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_statusCode = 200;
    response.m_method = "INFO";
    cSipEvent answer;
    answer.m_eventId = cSipEvent::eSend2XX;
    answer.m_data = &response;
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INFO";
    cSipEvent info;
    info.m_eventId = cSipEvent::eSendRequest;
    info.m_data = &request;

    // A message on the dialog names the call's own Contact again.
    appl->setLocalTargetUri(dialog, std::string());
    const std::string own = dialog->getLocalTargetUri();
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(dialog->setLocalTargetUri("sip:focus@192.0.2.99"));
    gSent.clear();
    appl->postProcessUserRequest(info);
    EXPECT_EQ(dialog->getLocalTargetUri(), own);

    dialog->m_parent.Init();
    gSent.clear();
    std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUserResponse(answer), 1); });
    EXPECT_TRUE(gSent.empty());
    EXPECT_NE(trace.find(") does not belong to this appl (0x"), std::string::npos) << trace;
    EXPECT_NE(trace.find("). Dlg parent is "), std::string::npos) << trace;
    EXPECT_NE(trace.find("] LVL1:ERROR: Unable to get dialog and send event."), std::string::npos) << trace;
    EXPECT_NE(trace.find("] LVL1:ERROR: Unable to build response."), std::string::npos) << trace;
    EXPECT_EQ(appl->getActiveDialog(), nullptr) << "the index is dropped";

    trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUserRequest(info), 1); });
    EXPECT_TRUE(gSent.empty());
    EXPECT_NE(trace.find("] LVL1:ERROR: Null active dialog pointer."), std::string::npos) << trace;
    EXPECT_NE(trace.find("] LVL1:ERROR: Unable to get dialog and send event."), std::string::npos) << trace;

    dialog->m_parent.Set(appl);
    appl->freeDialogList();
    trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUserRequest(info), 1); });
    EXPECT_TRUE(gSent.empty());
    EXPECT_NE(trace.find("] LVL1:ERROR: No Dialog Found Invalid request."), std::string::npos) << trace;
}

namespace
{
// The gateway's SDP of the test calls with the ports of the media kinds
// closed, as the node encodes it.
std::string gatewaySdpClosed(unsigned kinds)
{
    cSdpNegotiator sdp;
    sdp.clear();
    EXPECT_EQ(sdp.sdpParse(kGatewaySdp, 0), 0);
    sdp.sdpDisablePort(kinds);
    std::string text(20480, '\0');
    int length = 0;
    EXPECT_EQ(sdp.sdpEncode(text.data(), 0, length), 0);
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

// A dummy SDP as the node makes it (without media: a call-independent
// connection's).
std::string dummySdp(bool withoutMedia)
{
    std::string text(20480, '\0');
    int length = 0;
    EXPECT_EQ(cSdpNegotiator::generateDummyAnswer(text.data(), withoutMedia, length, IP_ADDRESS_VERSION_4), 0);
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}
} // namespace

// The 200 to the gateway's INVITE carries the SDP its call calls for, and
// its body is traced as every body for the gateway is. A call-independent
// connection has no media of its own: once active the gateway's SDP with
// the audio port closed, before that a dummy SDP without media. A bearer
// call answers with the engine's SDP, or before the engine has media with
// the gateway's own SDP, its port closed.
TEST_F(QsigDialogTest, TheAnswerToTheGatewaysInviteCarriesTheSdpItsCallCallsFor)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t qsigState;
        uint32_t offerAnswer;
        bool engineSdp;         // the engine side has SDP
        std::string body;       // exact, or empty: the engine's media
        std::vector<const char*> lines;
    };
    const std::string closedAudio = gatewaySdpClosed(1);
    const sCase cases[] = {
        {"connection being set up", cSipQsigAppl::eQsigCallCallback, cSipQsigAppl::eQsigProceeding, kNoOfferPending,
         false, dummySdp(true), {"] build SDP offer\n", "] CISC call: INVITE with dummy SDP offer:\n"}},
        {"active connection", cSipQsigAppl::eQsigCallMwi, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, false,
         closedAudio, {"] build SDP offer\n", "] CISC call(SessionRefresh): build the SDP from the NW side SDP :\n"}},
        {"bearer call, the engine's answer", cSipQsigAppl::eQsigCallBearer, cSipQsigAppl::eQsigProceeding,
         kOfferRcvdAnswerPending, true, "", {"] build SDP answer\n"}},
        {"bearer call before the engine's media", cSipQsigAppl::eQsigCallBearer, cSipQsigAppl::eQsigProceeding,
         kOfferRcvdAnswerPending, false, gatewaySdpClosed(3),
         {"] build SDP answer\n", "] This is Initial Invite\n", "] Initial Invite, port set to 0\n"}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-answer-sdp-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, c.qsigState, c.offerAnswer, SMFacade::Present, c.type);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        if (!c.engineSdp)
            ctx->getSdpMsg()->m_uceSideSdp.clear();
        gSent.clear();
        auto invite = request(callId, "INVITE", kGatewaySdp);
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_request = invite->pSipObject;
        response.m_statusCode = 200;
        response.m_method = "INVITE";
        response.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
        cSipEvent send;
        send.m_eventId = cSipEvent::eSend2XX;
        send.m_data = &response;
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessUserResponse(send), 0); });
        ASSERT_EQ(answers(), std::vector<std::string>{"200"});
        const std::string& body = gSent.back().body;
        if (c.body.empty())
            EXPECT_NE(body.find("c=IN IP4 10.0.0.9\r\nm=audio 5004 "), std::string::npos) << body;
        else
            EXPECT_EQ(body, c.body);
        EXPECT_NE(trace.find("] Add body for INVITE, true, sdpState is 200\n"), std::string::npos) << trace;
        for (const char* line : c.lines)
            EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
        EXPECT_EQ(appl->m_qsigState, c.qsigState) << "a version 2 gateway waits for no media";
        qsigtest::freeQsigAppls({callId});
    }
}

// An INFO that tunnels QSIG carries the caller's SDP with it while the
// caller asks for one, except the engine's answer on a version 1 bearer
// call: that one goes without SDP.
TEST_F(QsigDialogTest, AnInfoCarriesTheCallersSdpUnlessAVersion1Answer)
{
    struct sCase
    {
        const char* name;
        bool v2;
        int32_t eventId;
        bool sdpAsked;
        bool sdpSent;
    };
    const sCase cases[] = {
        {"version 2, asked", true, cSipEvent::eSendRequest, true, true},
        {"version 2 answer, asked", true, UCE_APPL_ANSWER, true, true},
        {"version 1, asked", false, cSipEvent::eSendRequest, true, true},
        {"version 1 answer, asked", false, UCE_APPL_ANSWER, true, false},
        {"version 2, not asked", true, cSipEvent::eSendRequest, false, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-info-sdp-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, cSipQsigAppl::eQsigActive, kOfferRcvdAnswerPending, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        gSent.clear();
        cSipCtxApplRequest request;
        request.m_ctx = appl->getCallContext();
        // A QSIG FACILITY without elements.
        request.m_signallingBody = {0x08, 0x02, 0x80, 0x01, 0x62};
        if (c.sdpAsked)
            request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        cSipEvent event;
        event.m_eventId = c.eventId;
        event.m_data = &request;
        EXPECT_EQ(appl->sipqConstructAndSendInfo(event), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        const std::string& body = gSent[0].body;
        EXPECT_NE(qsigtest::sentQsig(gSent[0]).size(), 0u) << body;
        EXPECT_EQ(body.find("c=IN IP4 10.0.0.9") != std::string::npos, c.sdpSent) << body;
        qsigtest::freeQsigAppls({callId});
    }
}

// The node's own 200 to the INVITE of a call-independent connection that
// is being set up carries a dummy SDP without media (whatever QSIG goes
// with it), not the gateway's SDP.
TEST_F(QsigDialogTest, TheOwnAnswerToAConnectionsInviteCarriesADummySdp)
{
    const std::string callId = "qsig-own-answer-cisc@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kOfferRcvdAnswerPending, SMFacade::Present,
                              cSipQsigAppl::eQsigCallNwCpu);
    ASSERT_NE(appl, nullptr);
    appl->getCallContext()->getSdpMsg()->m_uceSideSdp.clear();
    gSent.clear();
    EXPECT_EQ(appl->sipqConstructAndSend200OK("INVITE", nullptr), 0);
    ASSERT_EQ(answers(), std::vector<std::string>{"200"});
    const std::string& body = gSent.back().body;
    EXPECT_NE(body.find(dummySdp(true)), std::string::npos) << body;
    EXPECT_EQ(body.find("c=IN IP4 10.0.0.31"), std::string::npos) << "not the gateway's SDP\n" << body;
    qsigtest::freeQsigAppls({callId});
}

// The node's own answer to the gateway's INVITE (no event: the engine's
// message answers the waiting INVITE) carries SDP by the gateway's
// version: version 2 when the call holds an SDP, version 1 when the last
// message the call took in carried SDP; the choice is traced. Asked without
// SDP before the call is set up, the answer still offers (the gateway's own
// SDP, port closed, or a dummy one) and a version 1 gateway's call then
// waits for the real media.
TEST_F(QsigDialogTest, TheOwnAnswerCarriesSdpByTheCallsSdpState)
{
    using eState = cSipQsigAppl::eQsigState;
    struct sCase
    {
        const char* name;
        bool v2;
        eState state;
        bool sdpState;
        bool asked;  // the answer is asked with SDP
        bool sdp;    // the answer carries SDP
        eState after;
    };
    const sCase cases[] = {
        {"version 1, SDP taken in", false, cSipQsigAppl::eQsigRinging, true, true, true, cSipQsigAppl::eQsigRinging},
        {"version 1, no SDP taken in", false, cSipQsigAppl::eQsigRinging, false, false, false,
         cSipQsigAppl::eQsigRinging},
        {"version 2, the call holds SDP", true, cSipQsigAppl::eQsigRinging, false, true, true,
         cSipQsigAppl::eQsigRinging},
        {"version 1, no SDP taken in, still proceeding", false, cSipQsigAppl::eQsigProceeding, false, false, true,
         cSipQsigAppl::eQsigWaitingSdp},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-own-answer-sdp-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, c.state, kOfferRcvdAnswerPending);
        ASSERT_NE(appl, nullptr);
        appl->getCallContext()->setSdpState(c.sdpState);
        gSent.clear();
        const std::string trace =
            qsigtest::tracedBy([&] { EXPECT_EQ(appl->sipqConstructAndSend200OK("INVITE", nullptr), 0); });
        ASSERT_EQ(answers(), std::vector<std::string>{"200"});
        EXPECT_EQ(gSent.back().body.find("m=audio") != std::string::npos, c.sdp) << gSent.back().body;
        EXPECT_NE(trace.find(std::string("] sdpState is ") + (c.asked ? "true" : "false") + "\n"), std::string::npos)
            << trace;
        EXPECT_EQ(appl->m_qsigState, c.after);
        qsigtest::freeQsigAppls({callId});
    }
}

// Every request for the gateway traces what its body is built from with the
// request's kind text (its method); one without SDP or body says so.
TEST_F(QsigDialogTest, RequestBodiesAreTracedWithTheirKindText)
{
    for (const char* method : {"INFO", "BYE"})
    {
        SCOPED_TRACE(method);
        const std::string callId = std::string("qsig-req-kind-") + method + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipCtxApplRequest req;
        req.m_ctx = appl->getCallContext();
        req.m_method = method;
        cSipEvent event;
        event.m_data = &req;
        std::string text;
        cMidDialogSendMsgData data;
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_TRUE(appl->buildRequestData(event, text, data)); });
        const std::string line = std::string("] Add body for ") + method + ", false, sdpState is " + method + "\n";
        EXPECT_NE(trace.find(line), std::string::npos) << trace;
        EXPECT_NE(trace.find(std::string("] INFO: No SDP in ") + method + "\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find("] INFO: No Body is being passed to the stack.\n"), std::string::npos) << trace;
        qsigtest::freeQsigAppls({callId});
    }
}

// A transit body without a boundary: sent alone it goes as it stands under
// its own content type, and no boundary is looked for; beside QSIG it is one
// part of a multipart body whose generated boundary follows the note that
// the transit content type named none.
TEST_F(QsigDialogTest, ATransitBodysBoundaryIsLookedForOnlyInAMultipartBody)
{
    static const char* const kNoBoundary = "] sipqParseContentTypeBoundary: No boundary found in content-type\n";
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> qsig;
        bool multipart;
    };
    const sCase cases[] = {
        {"alone", {}, false},
        {"beside QSIG", {0x08, 0x02, 0x00, 0x01, 0x62}, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-transit-alone-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipCtxApplRequest req;
        req.m_ctx = appl->getCallContext();
        req.m_method = "INFO";
        req.m_signallingBody = c.qsig;
        req.m_transitBody = "ISUP-PAYLOAD";
        req.m_transitContentType = "Content-Type: application/x-isup";
        cSipEvent event;
        event.m_data = &req;
        std::string text;
        cMidDialogSendMsgData data;
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_TRUE(appl->buildRequestData(event, text, data)); });
        const std::string body(data.m_body.m_text != nullptr ? data.m_body.m_text : "", data.m_body.m_length);
        if (c.multipart)
        {
            EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\""), std::string::npos) << text;
            EXPECT_NE(body.find("Content-Type: application/x-isup\r\n"), std::string::npos) << body;
            EXPECT_NE(trace.find(kNoBoundary), std::string::npos) << trace;
        }
        else
        {
            EXPECT_NE(text.find("Content-Type: application/x-isup\r\n"), std::string::npos) << text;
            EXPECT_EQ(body, "ISUP-PAYLOAD");
            EXPECT_EQ(trace.find(kNoBoundary), std::string::npos) << trace;
        }
        qsigtest::freeQsigAppls({callId});
    }
}

// A version 2 re-INVITE of a call-independent connection in PROCEEDING is
// answered 200 OK and marks the SDP as sent; while the QSIG call clears
// (Disconnect or Release) the same re-INVITE gets 487 and nothing else.
TEST_F(QsigDialogTest, Version2ReInviteOfAConnectionGetsOneFinalResponse)
{
    struct sCase
    {
        SMFacade::CallStates fs;
        std::vector<std::string> answers;
        bool availableSdpSent;
    };
    const sCase cases[] = {{SMFacade::Present, {"200"}, true},
                           {SMFacade::Disconnect, {"487"}, false},
                           {SMFacade::Release, {"487"}, false}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.fs));
        const std::string callId = "qsig-cisc-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kNoOfferPending, c.fs,
                                  cSipQsigAppl::eQsigCallCallback);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_offerExpected = 1;
        gSent.clear();
        auto reInvite = request(callId, "INVITE", kChangedSdp);
        ctx->setSdpState(true);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        cSipEvent& event = in.event;
        EXPECT_EQ(appl->postProcessReInvite(event), 0);
        EXPECT_EQ(answers(), c.answers);
        EXPECT_EQ(appl->m_availableSdpSent, c.availableSdpSent);
    }
}

// A version 2 re-INVITE answered here keeps its own result when the engine
// messages held back behind it are handled after the answer: here a
// held-back message that the call's state refuses.
TEST_F(QsigDialogTest, Version2ReInviteResultIsItsAnswersNotTheHeldBackMessages)
{
    const std::string callId = "qsig-v2-held-result@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kNoOfferPending, SMFacade::Present,
                              cSipQsigAppl::eQsigCallCallback);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->m_bits.m_offerExpected = 1;
    // A SETUP of the engine has no place in a call that is under way.
    cUceBaseMsg held{};
    held.m_messageId = UCE_MSGTYPE_SETUP;
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(sizeof held), &held};
    ASSERT_EQ(uceEventQMediaMsg(ctx, &platform), 0);
    ASSERT_EQ(ctx->queuedMediaCount(), 1);
    gSent.clear();
    auto reInvite = request(callId, "INVITE", kChangedSdp);
    ctx->setSdpState(true);
    sReceived in(reInvite.get(), cSipEvent::eRequest);
    EXPECT_EQ(appl->postProcessReInvite(in.event), 0);
    EXPECT_EQ(answers(), std::vector<std::string>{"200"});
    EXPECT_EQ(ctx->queuedMediaCount(), 0) << "the held-back message was handled";
}

// The first version 2 re-INVITE of a basic call while the engine's answer
// is held back is answered at once with the engine's SDP; in tandem the
// gateway's offer also goes on to the engine as a PROGRESS, in interworking
// it does not.
TEST_F(QsigDialogTest, Version2ReInviteAnsweredAtOnceStillReachesTheEngineInTandem)
{
    struct sCase
    {
        const char* name;
        bool tandem;
        std::vector<int32_t> toEngine;
    };
    const sCase cases[] = {
        {"tandem", true, {UCE_MSGTYPE_PROGRESS}},
        {"interworking", false, {}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-v2-held-answer-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kNoOfferPending);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eProceeding, false);
        ctx->m_bits.m_offerExpected = 1;
        if (c.tandem)
            cSipQsigFacade(*appl).clearInterworking();
        auto answer = std::make_unique<cUceAnswer>();
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(answer->sendLength()), answer.get()};
        ASSERT_EQ(uceEventQMediaMsg(ctx, &platform), 0);
        ASSERT_TRUE(ctx->hasQueuedMediaOfType(UCE_MSGTYPE_ANSWER));
        engineMessagesSoFar();
        gSent.clear();
        auto reInvite = request(callId, "INVITE", kChangedSdp);
        ctx->setSdpState(true);
        sReceived in(reInvite.get(), cSipEvent::eRequest);
        appl->postProcessReInvite(in.event);
        EXPECT_EQ(answers(), std::vector<std::string>{"200"}) << "one final response";
        std::vector<int32_t> sent = engineMessagesSoFar();
        sent.erase(std::remove_if(sent.begin(), sent.end(), [](int32_t t) { return t != UCE_MSGTYPE_PROGRESS; }),
                   sent.end());
        EXPECT_EQ(sent, c.toEngine);
        ctx->deleteQMediaPtrList();
    }
}

// The lines of a re-INVITE go to the call's own trace: a traced call has
// them while the process writes errors only.
TEST_F(QsigDialogTest, ReInviteLinesGoToTheCallsTrace)
{
    const std::string callId = "qsig-reinv-traced@t";
    cSipQsigAppl* appl = call(callId, false, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->m_bits.m_uceTraceFlag = 1;
    ctx->m_bits.m_callTraceOn = 1;
    ctx->m_traceId = 78;
    gSent.clear();
    auto reInvite = request(callId, "INVITE", kGatewaySdp);
    ctx->setSdpState(true);
    sReceived in(reInvite.get(), cSipEvent::eRequest);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("qsig-trace-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    EXPECT_EQ(appl->postProcessReInvite(in.event), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_EQ(answers(), std::vector<std::string>{"200"});
    for (const char* line : {"] current Qsig state:4", "] Re-INVITE w/ SDP."})
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, line)) << line << " in\n" << trace;
    ctx->m_bits.m_uceTraceFlag = 0;
    ctx->m_bits.m_callTraceOn = 0;
}

// The gateway answers this side's INVITE: a 100 clears the SETUP's guard
// mark; any other provisional response refuses the call (the engine gets a
// RELEASE with cause 88, the gateway a CANCEL); a RELEASE towards the engine
// is marked for rerouting only for a call towards the gateway whose cause
// is on the SIP-Q reroute list.
TEST_F(QsigDialogTest, ProvisionalResponsesToOwnInvite)
{
    sipControl.setRerouteTable("", "", ":88:");
    struct sCase
    {
        int code;
        int32_t side;
        bool release;
        int32_t reroute;
    };
    const sCase cases[] = {{100, 2, false, 0},
                           {180, 1, true, SIP_REROUTE_NONE},
                           {183, 2, true, SIP_REROUTE_ANOTHER_ROUTE}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        const std::string callId = "qsig-prov-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, false, cSipQsigAppl::eQsigCalling, kOfferSentAnswerPending,
                                  SMFacade::Initiated);
        ASSERT_NE(appl, nullptr);
        appl->m_side = c.side;
        cSipContext* ctx = appl->getCallContext();
        cSipQsigFacade(*appl).setTimer100Trying(true);
        engineMessagesSoFar();
        gSent.clear();
        auto resp = response(callId, c.code, "INVITE");
        sReceived in(resp.get(), cSipEvent::e1XXResponse);
        cSipEvent& event = in.event;
        const int rc = c.code == 100 ? appl->postProcessInviteTryingResponse(event)
                                     : appl->postProcessInviteRingingResponse(event);
        EXPECT_EQ(rc, 0);
        std::unique_ptr<cUceRelease> keep;
        const cUceRelease* rel = releaseOf(engineBodiesSoFar(), keep);
        if (!c.release)
        {
            EXPECT_EQ(rel, nullptr);
            EXPECT_FALSE(cSipQsigFacade(*appl).isTimer100Trying());
            EXPECT_EQ(ctx->m_lastSipEvent, SIP_MSG_TRYING);
            EXPECT_TRUE(gSent.empty());
            continue;
        }
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->m_causeValue, 88);
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "CANCEL");
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminating);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
    }
    sipControl.setRerouteTable("", "", "");
}

// A failure response of the gateway by the call's QSIG state and kind: an
// established call ignores a failed mid-call request, a failed media change
// returns to ACTIVE with the offer settled, a 487 to a cancelled INVITE is
// ignored, a failed INFO releases the call (a challenge aside), and a
// call-independent connection that failed is ended and cleaned up.
TEST_F(QsigDialogTest, FailureResponses)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t qsigState;
        int code;
        const char* method;
        std::vector<int32_t> toEngine;
        int32_t stateAfter;  // -1: the call is gone
    };
    const sCase cases[] = {
        {"488 to a re-INVITE of an active call", Q::eQsigCallBearer, Q::eQsigActive, 488, "INVITE", {},
         Q::eQsigActive},
        {"488 to a media change", Q::eQsigCallBearer, Q::eQsigMediaModify, 488, "INVITE", {}, Q::eQsigActive},
        {"487 to a cancelled INVITE", Q::eQsigCallBearer, Q::eQsigProceeding, 487, "INVITE", {},
         Q::eQsigProceeding},
        {"407 to an INFO", Q::eQsigCallBearer, Q::eQsigActive, 407, "INFO", {}, Q::eQsigActive},
        {"503 to an INFO", Q::eQsigCallBearer, Q::eQsigActive, 503, "INFO", {UCE_MSGTYPE_RELEASE}, Q::eQsigActive},
        {"486 to the INVITE of a message-waiting connection", Q::eQsigCallMwi, Q::eQsigProceeding, 486, "INVITE", {},
         -1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-fail-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, c.qsigState, kOfferSentAnswerPending, SMFacade::Active, c.type);
        ASSERT_NE(appl, nullptr);
        if (c.qsigState == Q::eQsigMediaModify)
            appl->getCallContext()->setCallState(eMediaModify, false);
        engineMessagesSoFar();
        auto resp = response(callId, c.code, c.method);
        sReceived in(resp.get(), responseEvent(c.code));
        cSipEvent& event = in.event;
        // A 488 (or 415) to an INVITE comes the way of a refused media
        // offer; the gateway's call takes it as any other failure.
        const bool media = c.code == 488 || c.code == 415;
        const int rc = std::strcmp(c.method, "INFO") == 0 ? appl->sipHandleInfoErrorResponse(event)
                       : media                            ? appl->sipHandleInvite4xxMediaResponse(event)
                                                          : appl->postProcessInvite4xxResponse(event);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(engineMessagesSoFar(), c.toEngine);
        if (c.stateAfter < 0)
        {
            EXPECT_FALSE(inUse(callId)) << "the connection is cleaned up";
            int found = 0;
            EXPECT_EQ(cSipShmData::findSipQsigApplByKey(callId.c_str(), found), nullptr);
            continue;
        }
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        if (c.qsigState == Q::eQsigMediaModify)
        {
            EXPECT_EQ(appl->getCallContext()->m_bits.m_offerAnswerState, kOfferAnswerExchanged);
        }
    }
}
// The gateway's 200 OK to an INVITE of this side, by QSIG state and
// version: the first answer of a version 2 connection takes its version
// from Supported, is acknowledged and, the set-up having had no offer, the
// gateway's offer is then expected; a version 1 answer with SDP settles an
// own offer, and the call waits for the real media once its ACK went (the
// ACK carries none); an answer on an established call is acknowledged and
// leaves it Completed.
TEST_F(QsigDialogTest, AnswersToOwnInvite)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int32_t qsigState;
        uint32_t offerAnswer;
        const char* supported;
        bool withSdp;
        bool v2After;
        int32_t stateAfter;
        uint32_t offerAnswerAfter;
        bool offerExpected;
    };
    const sCase cases[] = {
        {"first answer, version 2, no offer made", Q::eQsigCalling, kNoOfferPending, "x-brandel-sipqv2", false, true,
         Q::eQsigProceeding, kOfferRcvdAnswerPending, true},
        {"first answer without the option tag: version 1, own offer answered", Q::eQsigCalling,
         kOfferSentAnswerPending, "timer", true, false, Q::eQsigWaitingSdp, kOfferAnswerExchanged, false},
        {"answer to a re-INVITE of an active call", Q::eQsigActive, kOfferSentAnswerPending, nullptr, true, false,
         Q::eQsigActive, kOfferAnswerExchanged, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ok-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, false, c.qsigState, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        appl->m_callType = Q::eQsigCallMwi;  // no engine session to open
        cSipContext* ctx = appl->getCallContext();
        gSent.clear();
        const std::string body = c.withSdp ? kGatewaySdp : "";
        std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i1\r\n"
                           "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                           "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:gw@10.0.0.31:5070>\r\n";
        if (c.supported != nullptr)
            text += std::string("Supported: ") + c.supported + "\r\n";
        if (c.withSdp)
            text += "Content-Type: application/sdp\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto ok = siptest::parsedRecord(text);
        if (c.withSdp)
            attachSdp(*ok, kGatewaySdp);
        sReceived in(ok.get(), cSipEvent::e2XXResponse);
        cSipEvent& event = in.event;
        event.m_sourceHandler = appl->getActiveDialog();
        EXPECT_EQ(appl->postProcessInvite200OKResponse(event), 0);
        EXPECT_EQ(appl->m_sipqV2, c.v2After);
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswerAfter);
        EXPECT_EQ(ctx->m_bits.m_offerExpected != 0, c.offerExpected);
        ASSERT_FALSE(gSent.empty());
        EXPECT_EQ(gSent[0].method, "ACK");
        if (c.qsigState == Q::eQsigActive)
        {
            EXPECT_EQ(ctx->getCallState(), eCompleted);
        }
    }
}
// A version 1 answer is traced as the same as the engine's SDP only when it
// was compared with one; an answer without SDP, or with no engine SDP to
// compare with, is traced as different. A version 2 answer is not compared.
TEST_F(QsigDialogTest, AVersion1AnswerIsTracedAgainstTheEnginesSdp)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        bool withSdp;
        const char* supported;
        bool different;
    };
    const sCase cases[] = {
        {"version 1 answer without SDP", false, "timer", true},
        {"version 1 answer with SDP, no engine SDP", true, "timer", true},
        {"version 2 answer", true, "x-brandel-sipqv2", false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-cmp-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, false, Q::eQsigCalling, kNoOfferPending);
        ASSERT_NE(appl, nullptr);
        appl->m_callType = Q::eQsigCallMwi;  // no engine session to open
        const std::string body = c.withSdp ? kGatewaySdp : "";
        std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-c1\r\n"
                           "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                           "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:gw@10.0.0.31:5070>\r\n"
                           "Supported: " + c.supported + "\r\n";
        if (c.withSdp)
            text += "Content-Type: application/sdp\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto ok = siptest::parsedRecord(text);
        if (c.withSdp)
            attachSdp(*ok, kGatewaySdp);
        sReceived in(ok.get(), cSipEvent::e2XXResponse);
        in.event.m_sourceHandler = appl->getActiveDialog();
        const std::string trace =
            qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessInvite200OKResponse(in.event), 0); });
        const std::string line = "200OK with sdp different to uce state=" + std::to_string(Q::eQsigCalling) + " ";
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, line), c.different) << trace;
        EXPECT_EQ(trace.find("200OK with sdp same to uce"), std::string::npos) << trace;
    }
}
// After the version 2 gateway's first 200 OK to this side's offer, the
// session is opened with a re-INVITE carrying the engine's SDP; without an
// engine SDP a bearer call sends none, a service connection sends one
// whose SDP has no media.
TEST_F(QsigDialogTest, Version2SessionReInviteAfterTheFirstAnswer)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int32_t type;
        bool engineSdp;
        bool reInvite;
        bool reInviteSdp;
    };
    const sCase cases[] = {
        {"bearer call with the engine's SDP", Q::eQsigCallBearer, true, true, true},
        {"bearer call without an engine SDP", Q::eQsigCallBearer, false, false, false},
        {"message-waiting connection without an engine SDP", Q::eQsigCallMwi, false, true, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-v2re-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, false, Q::eQsigCalling, kOfferSentAnswerPending, SMFacade::Present, c.type);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        if (!c.engineSdp)
            ctx->getSdpMsg()->m_uceSideSdp.clear();
        gSent.clear();
        std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i1\r\n"
                           "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                           "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:gw@10.0.0.31:5070>\r\n"
                           "Supported: x-brandel-sipqv2\r\nContent-Type: application/sdp\r\n"
                           "Content-Length: " + std::to_string(std::strlen(kGatewaySdp)) + "\r\n\r\n" + kGatewaySdp;
        auto ok = siptest::parsedRecord(text);
        attachSdp(*ok, kGatewaySdp);
        sReceived in(ok.get(), cSipEvent::e2XXResponse);
        in.event.m_sourceHandler = appl->getActiveDialog();
        EXPECT_EQ(appl->postProcessInvite200OKResponse(in.event), 0);
        EXPECT_TRUE(appl->m_sipqV2);
        ASSERT_FALSE(gSent.empty());
        EXPECT_EQ(gSent[0].method, "ACK");
        const auto invite = std::find_if(gSent.begin(), gSent.end(),
                                         [](const qsigtest::sSent& s) { return s.method == "INVITE"; });
        ASSERT_EQ(invite != gSent.end(), c.reInvite);
        if (!c.reInvite)
            continue;
        EXPECT_NE(invite->body.find("v=0\r\n"), std::string::npos) << invite->body;
        EXPECT_EQ(invite->body.find("m=audio") != std::string::npos, c.reInviteSdp) << invite->body;
        // The re-INVITE made an offer (the engine's SDP, or one without
        // media): the gateway's 200 OK brings the answer, which is
        // acknowledged and completes the exchange.
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferSentAnswerPending);
        gSent.clear();
        std::string answer = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i2\r\n"
                             "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                             "Call-ID: " + callId + "\r\nCSeq: 2 INVITE\r\nContact: <sip:gw@10.0.0.31:5070>\r\n"
                             "Supported: x-brandel-sipqv2\r\nContent-Type: application/sdp\r\n"
                             "Content-Length: " + std::to_string(std::strlen(kGatewaySdp)) + "\r\n\r\n" + kGatewaySdp;
        auto okReInvite = siptest::parsedRecord(answer);
        attachSdp(*okReInvite, kGatewaySdp);
        sReceived second(okReInvite.get(), cSipEvent::e2XXResponse);
        second.event.m_sourceHandler = appl->getActiveDialog();
        EXPECT_EQ(appl->postProcessInvite200OKResponse(second.event), 0);
        EXPECT_NE(std::find_if(gSent.begin(), gSent.end(), [](const qsigtest::sSent& s) { return s.method == "ACK"; }),
                  gSent.end());
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferAnswerExchanged);
    }
}
// A PROGRESS of the gateway with a cause on a call towards the gateway
// ends the call (cause 54 reaches the engine as 55) unless it announces
// in-band information with the offer/answer done: the engine PROGRESS the
// library fills starts with far-end ring-back, which only an APD saying the
// far end cannot provide tones takes away. From a call the gateway made,
// or without a cause, it is passed on.
TEST_F(QsigDialogTest, ProgressWithACause)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        uint8_t cause;  // 0: none
        bool inband;
        bool noTones;  // an APD with cannotProvideTones
        int32_t toEngine;
        int32_t causeToEngine;
    };
    const sCase cases[] = {
        {"call barred towards the gateway", 2, 54, false, false, UCE_MSGTYPE_RELEASE, 55},
        {"busy towards the gateway", 2, 17, false, false, UCE_MSGTYPE_RELEASE, 17},
        {"no route, announced in-band, towards the gateway", 2, 3, true, false, UCE_MSGTYPE_PROGRESS, 0},
        {"no route, in-band but no tones, towards the gateway", 2, 3, true, true, UCE_MSGTYPE_RELEASE, 3},
        {"no cause", 2, 0, false, false, UCE_MSGTYPE_PROGRESS, 0},
        {"call barred on a call from the gateway", 1, 54, false, false, UCE_MSGTYPE_PROGRESS, 0},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-progress-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, false, cSipQsigAppl::eQsigProceeding, kOfferAnswerExchanged,
                                  SMFacade::Proceeding);
        ASSERT_NE(appl, nullptr);
        appl->m_side = c.side;
        engineMessagesSoFar();
        std::vector<uint8_t> progress = {0x08, 0x02, 0x00, 0x01, 0x03};
        if (c.cause != 0)
            progress.insert(progress.end(), {0x08, 0x02, 0x80, static_cast<uint8_t>(0x80 | c.cause)});
        if (c.noTones)
        {
            const Q931::ITU_IE apd = qsigtest::facility(7, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_APD),
                                                        ASN1::BEREncoded(std::vector<uint8_t>{0x03, 0x02, 0x05, 0x20}),
                                                        Q932::IAPDU_DISCARD);
            progress.insert(progress.end(), apd.octets().begin(), apd.octets().end());
        }
        // Progress indicator: in-band information now available.
        if (c.inband)
            progress.insert(progress.end(), {0x1E, 0x02, 0x80, 0x88});
        cSipQsigFacade facade(*appl);
        appl->sipqSendUceMsg(progress, facade);
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].messageId(), c.toEngine);
        if (c.toEngine == UCE_MSGTYPE_RELEASE)
        {
            std::unique_ptr<cUceRelease> keep;
            const cUceRelease* rel = releaseOf(got, keep);
            ASSERT_NE(rel, nullptr);
            EXPECT_EQ(rel->m_causeValue, c.causeToEngine);
        }
    }
}
// Error responses of the application: only codes 300-699 go out, each
// with the send event of its class.
TEST_F(QsigDialogTest, ErrorResponsesKeepToTheirRange)
{
    cSipQsigAppl* appl = call("qsig-err-range@t", true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged);
    ASSERT_NE(appl, nullptr);
    auto reInvite = request("qsig-err-range@t", "INVITE", kChangedSdp);
    sReceived in(reInvite.get(), cSipEvent::eRequest);
    cSipEvent& event = in.event;
    for (const int code : {299, 300, 486, 503, 699, 700})
    {
        SCOPED_TRACE(code);
        gSent.clear();
        const bool inRange = code >= 300 && code <= 699;
        EXPECT_EQ(appl->sipqConstructAndSendErrorResponse(&event, "INVITE", code), inRange ? 0 : 1);
        ASSERT_EQ(gSent.size(), inRange ? 1u : 0u);
        if (inRange)
        {
            EXPECT_EQ(gSent[0].method, std::to_string(code));
        }
    }
}
}  // namespace

namespace
{
// The QSIG octets of a FACILITY of the answering side carrying the
// elements.
std::vector<uint8_t> facilityMessage(const std::vector<Q931::ITU_IE>& elements)
{
    Q931::ITU_Message m(0x08, 0x8001, Q931::FACILITY);
    for (const Q931::ITU_IE& ie : elements)
        m.AddIE(ie);
    return m.octets();
}
} // namespace

// A secure-path request packed in the gateway's 200 OK to a re-INVITE of
// a version 2 call is taken by the library (its invoke recorded for the
// answer), and no engine message comes of it.
TEST_F(QsigDialogTest, SecurePathInTheAnswerIsTaken)
{
    const std::string callId = "qsig-ok-spe@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferSentAnswerPending);
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    facade.setCRV(0x8001);
    facade.clearInterworking();
    facade.setInterworking();
    ASSERT_FALSE(facade.hasSpeInvoke());
    engineMessagesSoFar();
    gSent.clear();
    std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i1\r\n"
                       "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                       "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:gw@10.0.0.31:5070>\r\n"
                       "Content-Length: 0\r\n\r\n";
    auto ok = siptest::parsedRecord(text);
    qsigtest::attachQsigBody(*ok, facilityMessage({qsigtest::speInvoke(7, true)}));
    sReceived in(ok.get(), cSipEvent::e2XXResponse);
    in.event.m_sourceHandler = appl->getActiveDialog();
    appl->postProcessInvite200OKResponse(in.event);
    EXPECT_TRUE(facade.hasSpeInvoke());
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{});
}

// The gateway's first INVITE tells the library whether the gateway takes
// impact levels: by the attribute of its endpoint record; a record without
// it, or none, says no.
TEST_F(QsigDialogTest, ImpactLevelAttributeOfTheCallingGateway)
{
    struct sCase
    {
        const char* name;
        bool withRecord;
        uint32_t attributes4;
        bool taken;
    };
    const sCase cases[] = {
        {"attribute set", true, XLA::EP_ATTR4_IMPACT_LEVEL, true},
        {"attribute clear", true, 0, false},
        {"no endpoint record", false, XLA::EP_ATTR4_IMPACT_LEVEL, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-il-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigIdle, kNoOfferPending);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setImpactLevelEndpointAttr(!c.taken);
        auto invite = siptest::parsedRecord("INVITE sip:2002@10.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-il\r\n"
                                            "From: <sip:3000@10.0.0.31>;tag=g1\r\nTo: <sip:2002@10.0.0.1>\r\n"
                                            "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                            "Content-Length: 0\r\n\r\n");
        XLA::XlaEpInfoReplyMsg ep;
        ep.m_attributes4 = c.attributes4;
        invite->m_xlaEpInfo = c.withRecord ? &ep : nullptr;
        sReceived in(invite.get(), cSipEvent::eRequest);
        in.event.m_sourceHandler = appl->getActiveDialog();
        EXPECT_EQ(appl->preProcessInvite(in.event), 0);
        EXPECT_EQ(facade.isImpactLevelEndpointAttrSet(false), c.taken);
        invite->m_xlaEpInfo = nullptr;
    }
}

namespace
{
// The QSIG an engine message carries in its tunnelled data (empty: none).
template <typename tMsg>
std::vector<uint8_t> carriedQsig(const sEngineMsg& m)
{
    auto msg = std::make_unique<tMsg>();
    std::memcpy(static_cast<void*>(msg.get()), m.body.data(), std::min(m.body.size(), sizeof(tMsg)));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (msg->m_pduInfo.getTLV(cUcePduInfo::PDU_QSIG_DATA, &length, &data) != PDU_OK || data == nullptr)
        return {};
    return std::vector<uint8_t>(data, data + length);
}
std::vector<uint8_t> carriedQsigOf(const sEngineMsg& m)
{
    switch (m.messageId())
    {
    case UCE_MSGTYPE_ADDRCOMPL: return carriedQsig<cUceAddrCompl>(m);
    case UCE_MSGTYPE_PROGRESS: return carriedQsig<cUceProgress>(m);
    case UCE_MSGTYPE_ANSWER: return carriedQsig<cUceAnswer>(m);
    case UCE_MSGTYPE_FACILITY: return carriedQsig<cUceFacility>(m);
    case UCE_MSGTYPE_RELEASE: return carriedQsig<cUceRelease>(m);
    default: return {};
    }
}
}  // namespace

// Every message the gateway's QSIG stands for is built from the SIP
// message that brought it, with that QSIG as its tunnelled data in tandem
// (so the other leg's gateway gets it) and without it when the call is
// interworked; a re-INVITE's secure-path FACILITY becomes one MEDIAINFO;
// a CALL PROCEEDING of a fast-connect endpoint a PROGRESS, unless the call
// is the one-number service's for a user reached through the gateway. A
// PROGRESS sent leaves the call RINGING.
TEST_F(QsigDialogTest, GatewayQsigBuildsTheEngineMessages)
{
    const std::vector<uint8_t> alerting{0x08, 0x02, 0x00, 0x01, 0x01};
    const std::vector<uint8_t> connect{0x08, 0x02, 0x00, 0x01, 0x07};
    const std::vector<uint8_t> progress{0x08, 0x02, 0x00, 0x01, 0x03, 0x1E, 0x02, 0x80, 0x88};
    const std::vector<uint8_t> disconnect{0x08, 0x02, 0x00, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90};
    const std::vector<uint8_t> proceeding{0x08, 0x02, 0x00, 0x01, 0x02};
    const std::vector<uint8_t> spe = facilityMessage({qsigtest::speInvoke(9, true)});
    struct sCase
    {
        const char* name;
        bool tandem;
        SMFacade::CallStates from;
        int32_t qsigState;
        std::vector<uint8_t> qsig;
        const char* method;
        std::vector<int32_t> toEngine;
        bool fastConnect = false;
        bool onsCall = false;
        int32_t qsigStateAfter = -1;  // -1: not looked at
    };
    const sCase cases[] = {
        {"ringing in tandem", true, SMFacade::Proceeding, cSipQsigAppl::eQsigProceeding, alerting, "INFO",
         {UCE_MSGTYPE_ADDRCOMPL}},
        {"ringing interworked", false, SMFacade::Proceeding, cSipQsigAppl::eQsigProceeding, alerting, "INFO",
         {UCE_MSGTYPE_ADDRCOMPL}, false, false, cSipQsigAppl::eQsigRinging},
        {"ringing while the gateway's SDP is awaited", false, SMFacade::Proceeding, cSipQsigAppl::eQsigWaitingSdp,
         alerting, "INFO", {UCE_MSGTYPE_ADDRCOMPL}, false, false, cSipQsigAppl::eQsigRinging},
        {"answer in tandem", true, SMFacade::Delivered, cSipQsigAppl::eQsigRinging, connect, "INFO",
         {UCE_MSGTYPE_ANSWER}},
        {"answer interworked", false, SMFacade::Delivered, cSipQsigAppl::eQsigRinging, connect, "INFO",
         {UCE_MSGTYPE_ANSWER}},
        {"in-band progress in tandem", true, SMFacade::Proceeding, cSipQsigAppl::eQsigProceeding, progress, "INFO",
         {UCE_MSGTYPE_PROGRESS}, false, false, cSipQsigAppl::eQsigRinging},
        {"clearing in tandem", true, SMFacade::Active, cSipQsigAppl::eQsigActive, disconnect, "INFO",
         {UCE_MSGTYPE_RELEASE}},
        {"clearing interworked", false, SMFacade::Active, cSipQsigAppl::eQsigActive, disconnect, "INFO",
         {UCE_MSGTYPE_RELEASE}},
        {"secure path in a re-INVITE", false, SMFacade::Active, cSipQsigAppl::eQsigActive, spe, "INVITE",
         {UCE_MSGTYPE_MEDIAINFO}},
        {"call proceeding of a fast-connect endpoint", false, SMFacade::Initiated, cSipQsigAppl::eQsigCalling,
         proceeding, "INFO", {UCE_MSGTYPE_PROGRESS}, true, false, cSipQsigAppl::eQsigRinging},
        {"call proceeding of another endpoint", false, SMFacade::Initiated, cSipQsigAppl::eQsigCalling, proceeding,
         "INFO", {}},
        {"call proceeding of a fast-connect endpoint on a one-number user's call", false, SMFacade::Initiated,
         cSipQsigAppl::eQsigCalling, proceeding, "INFO", {}, true, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-rx-build-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, c.qsigState, kOfferAnswerExchanged, c.from);
        ASSERT_NE(appl, nullptr);
        appl->m_side = 2;
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_xlaAttrsEnableFastConnect = c.fastConnect ? 1 : 0;
        if (c.onsCall)
        {
            ctx->createOptInfo();
            ctx->getOptInfo()->m_isONSCall = 1;
        }
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        if (c.tandem)
            facade.clearInterworking();
        engineMessagesSoFar();
        auto rec = request(callId, c.method, std::strcmp(c.method, "INVITE") == 0 ? kGatewaySdp : nullptr, c.qsig);
        std::vector<uint8_t> qsig = c.qsig;
        const std::string trace = qsigtest::tracedBy([&] {
            EXPECT_EQ(appl->sipqSendUceMsg(qsig, facade, rec->pSipObject,
                                           std::strcmp(c.method, "INVITE") == 0 ? rec.get() : nullptr),
                      0);
        });
        // Each item is traced by the names of its engine message and of the
        // call's states.
        if (!c.toEngine.empty())
        {
            EXPECT_NE(trace.find("] UceMessageId=Uce"), std::string::npos) << trace;
            EXPECT_NE(trace.find(std::string(", QSIG State=") + cSipQsigAppl::qsigStateText(c.qsigState)),
                      std::string::npos)
                << trace;
        }
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        if (c.qsigStateAfter >= 0)
        {
            EXPECT_EQ(appl->m_qsigState, c.qsigStateAfter);
        }
        // The store holds fewer applications than the table has calls.
        qsigtest::freeQsigAppls({callId});
        std::vector<int32_t> types;
        for (const sEngineMsg& m : got)
            types.push_back(m.messageId());
        EXPECT_EQ(types, c.toEngine);
        if (got.empty() || got[0].messageId() == UCE_MSGTYPE_MEDIAINFO)
            continue;
        EXPECT_EQ(carriedQsigOf(got[0]), c.tandem ? c.qsig : std::vector<uint8_t>{});
    }
}

// The gateway clears an active call while its own media offer waits for
// this side's answer: the RELEASE goes to the engine and the ACK with the
// SDP answer to the gateway, traced with the call's state by name.
TEST_F(QsigDialogTest, AClearingDuringTheGatewaysMediaOfferSendsTheAckWithItsAnswer)
{
    const std::vector<uint8_t> disconnect{0x08, 0x02, 0x00, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90};
    const std::string callId = "qsig-rx-clear-offer@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferRcvdAnswerPending, SMFacade::Active);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setCallState(eMediaModify, false);
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    engineMessagesSoFar();
    gSent.clear();
    auto rec = request(callId, "INFO", nullptr, disconnect);
    std::vector<uint8_t> qsig = disconnect;
    const std::string trace =
        qsigtest::tracedBy([&] { EXPECT_EQ(appl->sipqSendUceMsg(qsig, facade, rec->pSipObject, nullptr), 0); });
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    bool ack = false;
    for (const qsigtest::sSent& sent : gSent)
        ack = ack || sent.method == "ACK";
    EXPECT_TRUE(ack);
    const std::string line = std::string("] We are in state ") + sipStateName(eMediaModify) +
                             sipSubStateName(eMediaModify) + " and OfferRcvdAnswerPending: must send ACK with SDP.";
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, line)) << trace;
}

namespace
{
using qsigtest::sentQsig;
// The octets carry the secure-path operation.
bool carriesSpeOperation(const std::vector<uint8_t>& qsig)
{
    std::vector<uint8_t> oid(std::begin(LNQTM::NQ_PREFIX), std::end(LNQTM::NQ_PREFIX));
    oid.push_back(static_cast<uint8_t>(LNQTM::LNQ_OP_SPE));
    return std::search(qsig.begin(), qsig.end(), oid.begin(), oid.end()) != qsig.end();
}
}  // namespace

// The secure-path request goes to the gateway in an INFO whose FACILITY
// the library builds (the call interworked for that message only); a
// version 1 gateway gets none.
TEST_F(QsigDialogTest, SecurePathRequestToTheGateway)
{
    for (const bool v2 : {true, false})
    {
        SCOPED_TRACE(v2 ? "version 2" : "version 1");
        const std::string callId = std::string("qsig-spe-send-") + (v2 ? "2" : "1") + "@t";
        cSipQsigAppl* appl = call(callId, v2, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.clearInterworking();
        facade.setXBrandelCallType(cSipQsigAppl::kSecure);
        facade.setGenerated_SpeInv();
        gSent.clear();
        EXPECT_EQ(appl->sipqConstructAndSendSpe(), 0);
        EXPECT_FALSE(facade.isInterworking()) << "the call stays in tandem";
        if (!v2)
        {
            EXPECT_TRUE(gSent.empty());
            continue;
        }
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        const std::vector<uint8_t> qsig = sentQsig(gSent[0]);
        EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::FACILITY) << qsigtest::hex(qsig);
        EXPECT_TRUE(carriesSpeOperation(qsig)) << qsigtest::hex(qsig);
    }
}

// The header lines of the requests to the gateway: an INVITE names the
// option tags with the version 2 tag (a version 1 call none of it), every
// request Allow; the caller's lines go unless the caller asked for header
// privacy; the private network's transit limit is told once in a Warning.
TEST_F(QsigDialogTest, HeaderLinesOfTheRequestsToTheGateway)
{
    struct sCase
    {
        const char* name;
        const char* method;
        bool v2;
        bool headerPrivacy;
        bool transitLoop;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const char* const kWarning = "Warning: 399 ";
    const sCase cases[] = {
        {"INVITE of a version 2 call", "INVITE", true, false, false,
         {"Supported: x-brandel-sipqv2\r\n", "Allow: ", "X-Caller: 1\r\n"}, {kWarning}},
        {"INVITE of a version 1 call", "INVITE", false, false, false, {"Allow: "}, {"x-brandel-sipqv2"}},
        {"INFO", "INFO", true, false, false, {"Allow: ", "X-Caller: 1\r\n"}, {"Supported: "}},
        {"header privacy", "INFO", true, true, false, {"Allow: "}, {"X-Caller: 1"}},
        {"transit limit", "INFO", true, false, true,
         {"Warning: 399 ", "\"Maximum Private Network Transit Counter Reached-Disconnecting.\"\r\n"}, {}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-hdr-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setSipPrivacy(c.headerPrivacy ? SIP_PRIVACY_HEADER : 0);
        cSipQsigFacade facade(*appl);
        facade.setLintraNCauseIEPrivateCodingCauseCode(c.transitLoop ? 1 : 0);
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_method = c.method;
        req.m_headerText = "X-Caller: 1\r\n";
        std::string text;
        appl->constructRequestHeader(req, text);
        for (const char* p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << p << " in\n" << text;
        for (const char* a : c.absent)
            EXPECT_EQ(text.find(a), std::string::npos) << a << " in\n" << text;
        // The Warning goes once.
        std::string again;
        appl->constructRequestHeader(req, again);
        EXPECT_EQ(again.find(kWarning), std::string::npos) << again;
        qsigtest::freeQsigAppls({callId});
    }
}

// The transit-limit Warning names the node by the address type of the
// call's dialog: by name towards a gateway reached by name, by address
// towards one reached by address.
TEST_F(QsigDialogTest, TheTransitLimitWarningNamesTheNodeByTheDialogsAddressType)
{
    struct sByName
    {
        sByName()
        {
            sipCmnControl.setOwnHostName("node.example.com");
            sipCmnControl.setOwnHostNameMode(true);
        }
        ~sByName()
        {
            sipCmnControl.setOwnHostNameMode(false);
            sipCmnControl.setOwnHostName("");
        }
    } byName;
    struct sCase
    {
        XLA::ContactAddrType type;
        bool byNodeName;
    };
    const sCase cases[] = {{XLA::CONTACT_ADDR_FQDN, true}, {XLA::CONTACT_ADDR_IPV4, false}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        const std::string callId = "qsig-hdr-w" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        ASSERT_NE(appl->getActiveDialog(), nullptr);
        appl->getActiveDialog()->m_remoteTargetSet.m_addrType = c.type;
        cSipQsigFacade(*appl).setLintraNCauseIEPrivateCodingCauseCode(1);
        cSipCtxApplRequest req;
        req.m_ctx = appl->getCallContext();
        req.m_method = "INFO";
        std::string text;
        appl->constructRequestHeader(req, text);
        const std::size_t at = text.find("Warning: 399 ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string byName = "Warning: 399 node.example.com ";
        EXPECT_EQ(text.compare(at, byName.size(), byName) == 0, c.byNodeName) << text;
        qsigtest::freeQsigAppls({callId});
    }
}

// An ADDRCOMPL made of the gateway's PROGRESS (and a PROGRESS of its
// ADDRCOMPL) carries what the other carried: presence words, indicators,
// cause, ringback and display; the ADDRCOMPL says whether call completion
// is allowed as the library does; the PROGRESS names no cause location.
// Other pairs are left alone.
TEST_F(QsigDialogTest, AddressCompleteAndProgressShareTheirFields)
{
    cSipQsigAppl* appl = call("qsig-map-1@t", true, cSipQsigAppl::eQsigProceeding, kOfferAnswerExchanged);
    ASSERT_NE(appl, nullptr);
    for (const bool allowed : {true, false})
    {
        SCOPED_TRACE(allowed ? "call completion allowed" : "call completion not allowed");
        cSipQsigFacade(*appl).setCcAllowed(allowed);
        auto prog = std::make_unique<cUceProgress>();
        setParam(*prog, UCE_MSGPARAM_PROGRESS_INDICATOR);
        setParam(*prog, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        prog->m_progressIndicator.m_description = 8;
        prog->m_farEndRingBack = 1;
        prog->m_causeValue = 17;
        prog->m_causeLocation = 4;
        prog->m_displayInfo.m_namePresent = 1;
        std::strcpy(prog->m_displayInfo.m_nameInfo.m_name, "Bob");
        auto acm = std::make_unique<cUceAddrCompl>();
        EXPECT_FALSE(appl->map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(
            *reinterpret_cast<const cUceBaseMsg*>(prog.get()), *reinterpret_cast<cUceBaseMsg*>(acm.get())));
        EXPECT_TRUE(hasParam(*acm, UCE_MSGPARAM_PROGRESS_INDICATOR));
        EXPECT_TRUE(hasParam(*acm, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_TRUE(hasParam(*acm, UCE_MSGPARAM_EXT2_CC_ALLOWED));
        EXPECT_EQ(acm->m_ccAllowed, allowed ? 1 : 0);
        EXPECT_EQ(acm->m_progressIndicator.m_description, 8);
        EXPECT_EQ(acm->m_farEndRingBack, 1);
        EXPECT_EQ(acm->m_causeValue, 17);
        EXPECT_STREQ(acm->m_displayInfo.m_nameInfo.m_name, "Bob");

        auto back = std::make_unique<cUceProgress>();
        back->m_causeLocation = 4;
        appl->map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(*reinterpret_cast<const cUceBaseMsg*>(acm.get()),
                                                                   *reinterpret_cast<cUceBaseMsg*>(back.get()));
        EXPECT_EQ(back->m_causeValue, 17);
        EXPECT_EQ(back->m_causeLocation, 0);
        EXPECT_EQ(back->m_ccAllowed, allowed ? 1 : 0);
        EXPECT_STREQ(back->m_displayInfo.m_nameInfo.m_name, "Bob");
    }
    // Another pair: nothing changes.
    auto ans = std::make_unique<cUceAnswer>();
    auto untouched = std::make_unique<cUceProgress>();
    appl->map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(*reinterpret_cast<const cUceBaseMsg*>(ans.get()),
                                                               *reinterpret_cast<cUceBaseMsg*>(untouched.get()));
    EXPECT_FALSE(hasParam(*untouched, UCE_MSGPARAM_PROGRESS_INDICATOR));
    qsigtest::freeQsigAppls({"qsig-map-1@t"});
}

// A version 2 gateway's ACK with a secure-path request: the request is
// answered to the gateway (spe.rr in an INFO) and the exchange complete;
// the MEDIAINFO of the ACK carries the security the call keeps: the
// gateway's when the endpoint is treated as secure, insecure when a secure
// request meets insecure media or does not match this side's state. A
// version 1 gateway's ACK, one without QSIG and QSIG other than a FACILITY
// change nothing.
TEST_F(QsigDialogTest, SecurePathInTheGatewaysAck)
{
    const std::vector<uint8_t> secureRequest = facilityMessage({qsigtest::speInvoke(9, true)});
    const std::vector<uint8_t> insecureRequest = facilityMessage({qsigtest::speInvoke(9, false)});
    const std::vector<uint8_t> status{0x08, 0x02, 0x80, 0x01, 0x7D, 0x08, 0x02, 0x80, 0x9E, 0x14, 0x01, 0x0A};
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        bool v2;
        std::vector<uint8_t> qsig;
        int16_t localSecState;
        bool treatedSecure;
        bool answered;
        int indication;
        bool tlsAndSrtp = false;  // the gateway's dialog runs over TLS and its SDP is secure
    };
    const sCase cases[] = {
        {"matching request", true, insecureRequest, Q::kInsecure, false, true, Q::kInsecure},
        // An endpoint treated as secure: the call's own transport and media
        // decide, whatever the request says.
        {"endpoint treated as secure, plain transport", true, secureRequest, Q::kInsecure, true, true, Q::kInsecure},
        {"endpoint treated as secure, TLS and SRTP", true, secureRequest, Q::kInsecure, true, true, Q::kSecure, true},
        {"endpoint treated as secure, TLS and SRTP, insecure request", true, insecureRequest, Q::kInsecure, true, true,
         Q::kSecure, true},
        {"secure request, media not secure", true, secureRequest, Q::kSecure, false, true, Q::kInsecure},
        {"request not matching this side", true, insecureRequest, Q::kSecure, false, true, Q::kInsecure},
        {"version 1 gateway", false, secureRequest, Q::kInsecure, true, false, Q::kInsecure},
        {"no QSIG", true, {}, Q::kInsecure, true, false, Q::kInsecure},
        {"QSIG other than a FACILITY", true, status, Q::kInsecure, true, false, Q::kInsecure},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-spe-ack-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, c.v2, Q::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_xlaAttrsSecure3rdParty = c.treatedSecure ? 1 : 0;
        if (c.tlsAndSrtp)
        {
            ASSERT_NE(appl->getActiveDialog(), nullptr);
            appl->getActiveDialog()->m_transportType = WIB_TT_TLS;
            auto secure = request(callId, "INVITE", kSecureGatewaySdp);
            ctx->sipUpdateNewInfo(secure->pSipObject, secure->pSdpObject, SIP_MSG_INVITE, true);
            ASSERT_TRUE(ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_nwSideSdp.isSecureCall());
        }
        appl->m_localSecState = c.localSecState;
        appl->m_speState = Q::eSpeNoData;
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        gSent.clear();
        auto ack = request(callId, "ACK", nullptr, c.qsig);
        auto info = std::make_unique<cUceMediaInfo>();
        EXPECT_EQ(appl->sipqHandleSpeInAck(*info, ack.get()), 0);
        std::size_t speAnswers = 0;
        for (const auto& sent : gSent)
            if (sent.method == "INFO" && carriesSpeOperation(sentQsig(sent)))
                ++speAnswers;
        EXPECT_EQ(speAnswers, c.answered ? 1u : 0u);
        EXPECT_EQ(appl->m_speState, c.answered ? Q::eSpeComplete : Q::eSpeNoData);
        EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<const cUceBaseMsg*>(info.get())), c.indication);
        if (c.answered)
        {
            EXPECT_EQ(appl->m_localSecState, c.indication);
        }
        qsigtest::freeQsigAppls({callId});
    }
}

// A 200 OK to this side's re-INVITE: a bearer call's MEDIAINFO reaches the
// engine when the context has SDP state; a secure-path request packed in
// the answer of a version 2 call before any exchange is answered to the
// gateway (spe.rr in an INFO) and its security goes into the MEDIAINFO; a
// call-independent connection only decodes the QSIG.
TEST_F(QsigDialogTest, MediaInfoOfTheAnswerToAnOwnReInvite)
{
    struct sCase
    {
        const char* name;
        int32_t callType;
        bool sdpState;
        bool speInvoke;
        std::vector<int32_t> toEngine;
        int security;
        bool speAnswered;
    };
    const sCase cases[] = {
        {"secure-path request answered", cSipQsigAppl::eQsigCallBearer, true, true, {UCE_MSGTYPE_MEDIAINFO},
         cSipQsigAppl::kSecure, true},
        {"no secure-path request", cSipQsigAppl::eQsigCallBearer, true, false, {UCE_MSGTYPE_MEDIAINFO},
         cSipQsigAppl::kInsecure, false},
        {"no SDP state", cSipQsigAppl::eQsigCallBearer, false, false, {}, 0, false},
        {"call-independent connection", cSipQsigAppl::eQsigCallMwi, true, true, {}, 0, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-mi-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferSentAnswerPending, SMFacade::Active,
                                  c.callType);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setSdpState(c.sdpState);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        engineMessagesSoFar();
        gSent.clear();
        const std::vector<uint8_t> qsig =
            c.speInvoke ? facilityMessage({qsigtest::speInvoke(11, true)}) : std::vector<uint8_t>{};
        auto ok = response(callId, 200, "INVITE");
        EXPECT_EQ(appl->sipqConstructAndSendUceMediaInfoMsg(qsig, ok->pSipObject), 0);
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        std::vector<int32_t> types;
        for (const sEngineMsg& m : got)
            types.push_back(m.messageId());
        EXPECT_EQ(types, c.toEngine);
        if (!got.empty())
        {
            auto info = std::make_unique<cUceMediaInfo>();
            std::memcpy(static_cast<void*>(info.get()), got[0].body.data(),
                        std::min(got[0].body.size(), sizeof(cUceMediaInfo)));
            EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<const cUceBaseMsg*>(info.get())), c.security);
        }
        std::size_t speInfos = 0;
        for (const auto& s : gSent)
            if (s.method == "INFO" && carriesSpeOperation(sentQsig(s)))
                ++speInfos;
        EXPECT_EQ(speInfos, c.speAnswered ? 1u : 0u);
        if (c.speAnswered)
        {
            EXPECT_EQ(appl->m_speState, cSipQsigAppl::eSpeComplete);
            EXPECT_EQ(appl->m_localSecState, cSipQsigAppl::kSecure);
        }
    }
}

// The engine's multi-way call information, by type, on an established
// version 2 call: what goes to the gateway, what to the engine, and the
// modes and states it leaves; held while the gateway's offer is awaited.
TEST_F(QsigDialogTest, EngineMultiWayCallInformation)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t speKind;
        uint8_t flag;  // the secure mark, or the transfer's secondary-leg byte
        bool blocked;
        int rc;
        const char* toGateway;  // method, "" for nothing
        bool speToGateway;
        std::vector<int32_t> toEngine;
        bool interworkingAfter;
        int32_t qsigStateAfter;
    };
    constexpr int32_t kActive = cSipQsigAppl::eQsigActive;
    const sCase cases[] = {
        {"media request", UCE_MWCI_MEDIA_INFO_REQ, 0, 0, false, 0, "INVITE", false, {}, true,
         cSipQsigAppl::eQsigMediaModify},
        {"redirection", UCE_MWCI_REDIRECTION, 0, 0, false, 0, "", false, {UCE_MSGTYPE_MEDIAINFO}, true, kActive},
        {"secondary leg of a transfer", UCE_MWCI_CT_ACTIVE_SECONDARY, 0, 1, false, 0, "", false, {}, false, kActive},
        {"primary leg of a transfer", UCE_MWCI_CT_ACTIVE_SECONDARY, 0, 0, false, 0, "", false, {}, true, kActive},
        {"tandem requested", UCE_MWCI_SIPQ_REQUEST, 1, 0, false, 0, "", false, {}, false, kActive},
        {"secure-path request", UCE_MWCI_SPE, 0, 1, false, 0, "INFO", true, {}, true, kActive},
        {"secure-path request of a blocked call", UCE_MWCI_SPE, 0, 1, true, 0, "", false, {UCE_MSGTYPE_MWC_INFO},
         true, kActive},
        {"secure-path response", UCE_MWCI_SPE, 2, 1, false, 0, "INFO", true, {}, true, kActive},
        {"secure-path kind unknown", UCE_MWCI_SPE, 9, 0, false, 1, "", false, {}, true, kActive},
        {"type not handled", 200, 0, 0, false, 0, "", false, {}, true, kActive},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-mwci-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, kActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        if (c.blocked)
            facade.setSpeBlocked();
        // A response answers the gateway's own request.
        if (c.type == UCE_MWCI_SPE && c.speKind == 2)
            facade.setSpeInvoke(7);
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        info->preparePdu();
        info->m_info.m_multiWayCallInfoType = c.type;
        info->m_info.m_mwciSpeData.m_spe.m_speType = c.speKind;
        info->m_info.m_mwciSpeData.m_spe.m_secure = c.flag;
        info->m_info.m_mwciSpeData.m_generic.m_byte8 = c.flag;
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(info->sendLength()), info.get()};
        cSipCtxApplRequest request;
        request.m_ctx = appl->getCallContext();
        request.m_uceMsg = &platform;
        cSipEvent event;
        event.m_eventId = UCE_APPL_MWC_INFO;
        event.m_data = &request;
        engineMessagesSoFar();
        gSent.clear();
        EXPECT_EQ(appl->postProcessUCEMWCI(event), c.rc);
        std::vector<std::string> methods;
        for (const auto& s : gSent)
            methods.push_back(s.method);
        EXPECT_EQ(methods, *c.toGateway == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.toGateway});
        if (!gSent.empty())
        {
            EXPECT_EQ(carriesSpeOperation(sentQsig(gSent[0])), c.speToGateway);
        }
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        std::vector<int32_t> types;
        for (const sEngineMsg& m : got)
            types.push_back(m.messageId());
        EXPECT_EQ(types, c.toEngine);
        if (c.blocked && !got.empty())
        {
            auto answer = std::make_unique<cUceMultiWayCallInfo>();
            std::memcpy(static_cast<void*>(answer.get()), got[0].body.data(),
                        std::min(got[0].body.size(), sizeof(cUceMultiWayCallInfo)));
            EXPECT_EQ(answer->m_info.m_multiWayCallInfoType, UCE_MWCI_SPE);
            EXPECT_EQ(answer->m_info.m_mwciSpeData.m_spe.m_speType, 2);
            EXPECT_EQ(answer->m_info.m_mwciSpeData.m_spe.m_secure, 0);
        }
        EXPECT_EQ(facade.isInterworking(), c.interworkingAfter);
        EXPECT_EQ(appl->m_qsigState, c.qsigStateAfter);
    }
}

// A repeated secure-path request of the engine (kind 1) sends nothing while
// the call already has the asked security; otherwise it answers the
// gateway's pending request or asks anew. A collision (kind 3) answers
// insecure whatever the request said.
TEST_F(QsigDialogTest, RepeatedSecurePathRequestsAndCollisions)
{
    constexpr int16_t kSecure = cSipQsigAppl::kSecure;
    constexpr int16_t kInsecure = cSipQsigAppl::kInsecure;
    struct sCase
    {
        const char* name;
        int32_t speKind;
        uint8_t secure;
        int16_t localBefore;
        int32_t speBefore;
        bool sent;
        int32_t speAfter;
        int16_t localAfter;
    };
    const sCase cases[] = {
        {"again, security as asked", 1, 1, kSecure, cSipQsigAppl::eSpeNone, false, cSipQsigAppl::eSpeNone, kSecure},
        {"again, insecure as asked", 1, 0, kInsecure, cSipQsigAppl::eSpeNone, false, cSipQsigAppl::eSpeNone,
         kInsecure},
        {"again, a new security", 1, 1, kInsecure, cSipQsigAppl::eSpeNone, true, cSipQsigAppl::eSpeInvSent, kSecure},
        {"again, the gateway's request pending", 1, 1, kInsecure, cSipQsigAppl::eSpeInvReceived, true,
         cSipQsigAppl::eSpeComplete, kSecure},
        {"collision", 3, 1, kSecure, cSipQsigAppl::eSpeInvReceived, true, cSipQsigAppl::eSpeComplete, kInsecure},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-spe-again-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl =
            call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        if (c.speBefore == cSipQsigAppl::eSpeInvReceived)
            facade.setSpeInvoke(7);
        appl->m_localSecState = c.localBefore;
        appl->m_speState = c.speBefore;
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        info->preparePdu();
        info->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
        info->m_info.m_mwciSpeData.m_spe.m_speType = c.speKind;
        info->m_info.m_mwciSpeData.m_spe.m_secure = c.secure;
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(info->sendLength()), info.get()};
        cSipCtxApplRequest request;
        request.m_ctx = appl->getCallContext();
        request.m_uceMsg = &platform;
        cSipEvent event;
        event.m_eventId = UCE_APPL_MWC_INFO;
        event.m_data = &request;
        gSent.clear();
        EXPECT_EQ(appl->postProcessUCEMWCI(event), 0);
        std::size_t speInfos = 0;
        for (const auto& s : gSent)
            if (s.method == "INFO" && carriesSpeOperation(sentQsig(s)))
                ++speInfos;
        EXPECT_EQ(speInfos, c.sent ? 1u : 0u);
        EXPECT_EQ(gSent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(appl->m_speState, c.speAfter);
        EXPECT_EQ(appl->m_localSecState, c.localAfter);
    }
}

// The header lines the engine passes on with a multi-way call information
// reach the gateway in the INFO that carries its operation, unless the
// call asked for header privacy.
TEST_F(QsigDialogTest, TheEnginesHeaderLinesGoWithTheInfo)
{
    const bool savedTrans = sipControl.m_sipTransActive;
    sipControl.m_sipTransActive = true;
    for (const bool privacy : {false, true})
    {
        SCOPED_TRACE(privacy ? "header privacy" : "no privacy");
        const std::string callId = std::string("qsig-mwci-lines-") + (privacy ? "p" : "n") + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        if (privacy)
            ctx->setSipPrivacy(SIP_PRIVACY_HEADER);
        cSipQsigFacade(*appl).setCRV(1);
        // The engine's secure-path request, its header lines in its data area.
        auto lines = request(callId, "OPTIONS", nullptr);
        lines->pSipObject->transHeaderPDU().m_params[0x270000] = "Subject: hello";
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        ASSERT_EQ(info->preparePdu(), 0);
        ASSERT_EQ(writeTransParamPDU(&info->m_pduInfo, lines->pSipObject, info->m_pduLength), 1);
        info->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
        info->m_info.m_mwciSpeData.m_spe.m_speType = 0;
        info->m_info.m_mwciSpeData.m_spe.m_secure = 1;
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(info->sendLength()), info.get()};
        gSent.clear();
        EXPECT_EQ(uceEventMWCInfo(ctx, &platform), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        EXPECT_TRUE(carriesSpeOperation(sentQsig(gSent[0])));
        EXPECT_EQ(gSent[0].headers.find("Subject: hello\r\n") != std::string::npos, !privacy) << gSent[0].headers;
    }
    sipControl.m_sipTransActive = savedTrans;
}

// While a version 2 call from the gateway waits for the gateway's offer,
// the engine's multi-way call information is held in the context's queue
// and nothing is sent.
TEST_F(QsigDialogTest, EngineMultiWayCallInformationWaitsForTheOffer)
{
    const std::string callId = "qsig-mwci-held@t";
    cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigProceeding, kNoOfferPending, SMFacade::Proceeding);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setOfferExpected();
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    info->preparePdu();
    info->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(info->sendLength()), info.get()};
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_uceMsg = &platform;
    cSipEvent event;
    event.m_eventId = UCE_APPL_MWC_INFO;
    event.m_data = &request;
    engineMessagesSoFar();
    gSent.clear();
    EXPECT_EQ(appl->postProcessUCEMWCI(event), 0);
    EXPECT_TRUE(gSent.empty());
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{});
    ASSERT_NE(ctx->frontQMediaPtr(), nullptr);
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigProceeding);
    ctx->deleteQMediaPtrList();
}

// The gateway's ACK of the answer to its message-waiting connection: the
// connection is cleared with the library's clearing message in an INFO; a
// bearer call's ACK sends nothing of the kind.
TEST_F(QsigDialogTest, AckOfAMessageWaitingConnectionClearsIt)
{
    for (const int32_t type : {int32_t{cSipQsigAppl::eQsigCallMwi}, int32_t{cSipQsigAppl::eQsigCallBearer}})
    {
        SCOPED_TRACE(cSipQsigAppl::callTypeName(type));
        const std::string callId = "qsig-mwi-ack-" + std::to_string(type) + "@t";
        cSipQsigAppl* appl = call(callId, false, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active,
                                  type);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade(*appl).setCRV(0x8001);
        gSent.clear();
        auto ack = request(callId, "ACK", nullptr);
        sReceived in(ack.get(), cSipEvent::eRequest);
        in.event.m_sourceHandler = appl->getActiveDialog();
        appl->postProcessAck(in.event);
        std::vector<uint8_t> clearing;
        for (const auto& s : gSent)
            if (s.method == "INFO")
                clearing = sentQsig(s);
        if (type != cSipQsigAppl::eQsigCallMwi)
        {
            EXPECT_TRUE(clearing.empty());
            continue;
        }
        const uint8_t clearingType = LNQTM::qsigMessageType(clearing);
        EXPECT_TRUE(clearingType == Q931::RELEASE || clearingType == Q931::DISCONNECT) << qsigtest::hex(clearing);
    }
    // An ACK of an established message-waiting connection (of a later
    // re-INVITE) is the call's, not the answer to the indication: it
    // releases nothing.
    const std::string callId = "qsig-mwi-ack-later@t";
    cSipQsigAppl* appl = call(callId, false, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active,
                              cSipQsigAppl::eQsigCallMwi);
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade(*appl).setCRV(0x8001);
    appl->getCallContext()->setCallState(eCompleted, false);
    gSent.clear();
    auto ack = request(callId, "ACK", nullptr);
    sReceived in(ack.get(), cSipEvent::eRequest);
    in.event.m_sourceHandler = appl->getActiveDialog();
    appl->postProcessAck(in.event);
    for (const auto& s : gSent)
        EXPECT_NE(s.method, "INFO") << "no clearing for the ACK of an established connection";
}

namespace
{
// A 422 to the INVITE of a call towards a gateway with session timers: the
// session timer made for the call now repeats the INVITE at once, with the
// interval the gateway asks for (this side refreshing) and the QSIG SETUP
// the first INVITE carried; a call that kept no SETUP sends nothing and
// stays where it was.
TEST_F(QsigDialogTest, A422RepeatsTheInviteWithTheKeptSetup)
{
    const std::vector<uint8_t> setup = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA2};
    for (const bool kept : {true, false})
    {
        SCOPED_TRACE(kept ? "SETUP kept" : "none kept");
        const std::string callId = std::string("qsig-422-") + (kept ? "kept" : "none") + "@t";
        cSipQsigAppl* appl =
            call(callId, true, cSipQsigAppl::eQsigCalling, kOfferSentAnswerPending, SMFacade::Initiated);
        ASSERT_NE(appl, nullptr);
        appl->m_side = 2;
        appl->m_xlaEpAttrSessionTimerEnable = true;
        if (kept)
            appl->setApplQsigMime(setup);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eCalling, false);
        cSipDialogBase* dialog = appl->getActiveDialog();
        ctx->setApplicationDialog(dialog);
        engineMessagesSoFar();
        gSent.clear();
        auto tooSmall = siptest::parsedRecord("SIP/2.0 422 Session Interval Too Small\r\n"
                                              "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-o1\r\n"
                                              "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                                              "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\n"
                                              "Min-SE: 1800\r\nContent-Length: 0\r\n\r\n");
        sReceived in(tooSmall.get(), responseEvent(422));
        in.event.m_sourceHandler = dialog;
        EXPECT_EQ(appl->sipHandleInvite4xxResponse(in.event), 0);

        std::vector<qsigtest::sSent> invites;
        for (const qsigtest::sSent& s : gSent)
            if (s.method == "INVITE")
                invites.push_back(s);
        EXPECT_EQ(ctx->getCallState(), eCalling);
        EXPECT_TRUE(engineMessagesSoFar().empty()) << "the call goes on";
        EXPECT_FALSE(appl->m_422ResponseInvite);
        ctx->setApplicationDialog(nullptr);
        if (!kept)
        {
            EXPECT_TRUE(invites.empty());
            continue;
        }
        ASSERT_EQ(invites.size(), 1u);
        // (The QSIG part of the multipart body, before its closing boundary.)
        std::vector<uint8_t> qsig = sentQsig(invites[0]);
        qsig.resize(std::min(qsig.size(), setup.size() + 2));
        std::vector<uint8_t> want = setup;
        want.insert(want.end(), {'\r', '\n'});
        EXPECT_EQ(qsig, want) << qsigtest::hex(sentQsig(invites[0]));
        const std::string& headers = invites[0].headers;
        EXPECT_EQ(qsigtest::headerValue(headers, "Session-Expires"), "1800;refresher=uac") << headers;
        EXPECT_EQ(qsigtest::headerValue(headers, "Min-SE"), "1800") << headers;
    }
}
// The engine's answer to a media change of the gateway (its acknowledgement)
// and its confirmation of the gateway's answer to this side's re-INVITE
// reach the gateway as the 200 OK and the ACK; with version 2 they move the
// secure path: a spe.inv of the gateway is answered with a spe.rr, and a
// spe.inv this side owes goes with an insecure confirmation (or a secure
// one unless the path is blocked).
TEST_F(QsigDialogTest, TheEnginesMediaAnswerAndConfirmationReachTheGateway)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int32_t eventId;
        int16_t speBefore;
        int indication;
        bool blocked;
        const char* sent;
        int16_t speAfter;
        int16_t localAfter;
        bool speInvOwed;
        bool speRrOwed;
        int32_t qsigAfter;
    };
    const sCase cases[] = {
        {"answer of the engine", UCE_APPL_MEDIA_INFO_ACK, Q::eSpeNone, Q::kInsecure, false, "200", Q::eSpeNone,
         Q::kInsecure, false, false, Q::eQsigActive},
        {"answer after the gateway's spe.inv", UCE_APPL_MEDIA_INFO_ACK, Q::eSpeInvReceived, Q::kSecure, false, "200",
         Q::eSpeComplete, Q::kSecure, false, true, Q::eQsigActive},
        {"answer after a spe.inv while blocked", UCE_APPL_MEDIA_INFO_ACK, Q::eSpeInvReceived, Q::kSecure, true, "200",
         Q::eSpeComplete, Q::kInsecure, false, true, Q::eQsigActive},
        {"confirmation of the engine", UCE_APPL_MEDIA_INFO_CNFR, Q::eSpeNone, Q::kInsecure, false, "ACK", Q::eSpeNone,
         Q::kInsecure, false, false, Q::eQsigMediaModify},
        {"confirmation with a spe.inv owed, insecure", UCE_APPL_MEDIA_INFO_CNFR, Q::eSpeInvToSend, Q::kInsecure, false,
         "ACK", Q::eSpeInvSent, Q::kInsecure, true, false, Q::eQsigMediaModify},
        {"confirmation with a spe.inv owed, secure", UCE_APPL_MEDIA_INFO_CNFR, Q::eSpeInvToSend, Q::kSecure, false,
         "ACK", Q::eSpeInvSent, Q::kSecure, true, false, Q::eQsigMediaModify},
        {"confirmation with a spe.inv owed, blocked", UCE_APPL_MEDIA_INFO_CNFR, Q::eSpeInvToSend, Q::kSecure, true,
         "ACK", Q::eSpeInvToSend, Q::kInsecure, false, false, Q::eQsigMediaModify},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-mack-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, Q::eQsigMediaModify, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eMediaModify, false);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        if (c.blocked)
            facade.setSpeBlocked();
        if (c.speBefore == Q::eSpeInvReceived)
            facade.setReceived_SpeInv();
        appl->m_speState = c.speBefore;
        appl->m_localSecState = Q::kInsecure;
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        info->m_action = eActionAck;
        // Written only for a call: without its context the message is left.
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()), Q::kSecure, nullptr);
        EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get())), Q::kInsecure);
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()), c.indication, ctx);
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(info->sendLength()), info.get()};
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_uceMsg = &platform;
        response.m_statusCode = 200;
        response.m_method = "INVITE";
        cSipCtxApplRequest ack;
        ack.m_ctx = ctx;
        ack.m_uceMsg = &platform;
        ack.m_method = "ACK";
        cSipEvent event;
        event.m_eventId = c.eventId;
        event.m_data = c.eventId == UCE_APPL_MEDIA_INFO_ACK ? static_cast<void*>(&response) : static_cast<void*>(&ack);
        gSent.clear();
        EXPECT_EQ(appl->sipProcessVytEvent(event), 0);
        if (c.eventId == UCE_APPL_MEDIA_INFO_ACK)
        {
            EXPECT_EQ(answers(), std::vector<std::string>{c.sent});
        }
        else
        {
            ASSERT_EQ(gSent.size(), 1u);
            EXPECT_EQ(gSent[0].method, c.sent);
        }
        EXPECT_EQ(appl->m_speState, c.speAfter);
        EXPECT_EQ(appl->m_localSecState, c.localAfter);
        EXPECT_EQ(facade.isGenerated_SpeInv(), c.speInvOwed);
        EXPECT_EQ(facade.isGenerated_SpeRr(), c.speRrOwed);
        EXPECT_FALSE(facade.isReceived_SpeInv());
        EXPECT_EQ(appl->m_qsigState, c.qsigAfter);
        if (c.speInvOwed || c.speRrOwed)
        {
            EXPECT_EQ(facade.getXBrandelCallType(), c.indication);
        }
    }
}
// A version 1 gateway takes no QSIG in an ACK: what the engine's
// confirmation of a media change has for it (here the QSIG another gateway
// sent along, passed on in tandem) follows the ACK in an INFO. A version 2
// ACK carries it itself, and a version 1 confirmation with nothing for the
// gateway is the ACK alone.
TEST_F(QsigDialogTest, TheQsigAVersion1AckCannotCarryFollowsInAnInfo)
{
    // FACILITY: calledName "Anna Berg" (invoke id 0x47).
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x17, 0x9F, 0x8B, 0x01,
                                           0x00, 0xA1, 0x11, 0x02, 0x01, 0x47, 0x02, 0x01, 0x01, 0x80,
                                           0x09, 'A',  'n',  'n',  'a',  ' ',  'B',  'e',  'r',  'g'};
    struct sCase
    {
        const char* name;
        bool v2;
        bool carried;
        std::vector<std::string> sent;
        std::vector<uint8_t> qsigTypes;  // of each request sent
    };
    const sCase cases[] = {
        {"version 1, QSIG carried along", false, true, {"ACK", "INFO"}, {0, 0x62}},
        {"version 1, nothing for the gateway", false, false, {"ACK"}, {0}},
        {"version 2, QSIG carried along", true, true, {"ACK"}, {0x62}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ackinfo-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl =
            call(callId, c.v2, cSipQsigAppl::eQsigMediaModify, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eMediaModify, false);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.clearInterworking();
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        info->m_action = eActionAck;
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(info->sendLength()), info.get()};
        cSipCtxApplRequest ack;
        ack.m_ctx = ctx;
        ack.m_uceMsg = &platform;
        ack.m_method = "ACK";
        ack.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        if (c.carried)
            ack.m_signallingBody = facility;
        cSipEvent event;
        event.m_eventId = UCE_APPL_MEDIA_INFO_CNFR;
        event.m_data = &ack;
        gSent.clear();
        appl->sipProcessVytEvent(event);
        ASSERT_EQ(gSent.size(), c.sent.size());
        for (std::size_t i = 0; i < gSent.size(); ++i)
        {
            EXPECT_EQ(gSent[i].method, c.sent[i]) << i;
            const std::vector<uint8_t> qsig = qsigtest::sentQsig(gSent[i]);
            EXPECT_EQ(qsigtest::qsigTypeOf(std::string(qsig.begin(), qsig.end())), c.qsigTypes[i])
                << i << " " << gSent[i].body;
        }
        if (c.sent.size() == 2)
        {
            EXPECT_EQ(gSent[1].body.find("m=audio"), std::string::npos) << "the INFO carries no SDP";
        }
    }
}
// An ACK sent without a request of its own answers the gateway's offer
// with the engine's SDP when the gateway offered in its answer and the
// context holds that the ACK carries the answer.
TEST_F(QsigDialogTest, AnAckOfItsOwnAnswersTheOfferWhenTheContextSaysSo)
{
    struct sCase
    {
        const char* name;
        uint32_t offerAnswer;
        bool sdpState;
        bool withSdp;
    };
    const sCase cases[] = {
        {"offer received, answer owed in the ACK", kOfferRcvdAnswerPending, true, true},
        {"offer received, answer not for the ACK", kOfferRcvdAnswerPending, false, false},
        {"offer and answer exchanged", kOfferAnswerExchanged, true, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = call("qsig-ownack-" + std::to_string(++n) + "@t", false, cSipQsigAppl::eQsigActive,
                                  c.offerAnswer, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        appl->getCallContext()->setSdpState(c.sdpState);
        gSent.clear();
        EXPECT_EQ(appl->sipqConstructAndSendAck(nullptr), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "ACK");
        EXPECT_EQ(gSent[0].body.find("m=audio") != std::string::npos, c.withSdp) << gSent[0].body;
    }
}
// The requests of a gateway call name the gateway's endpoint to the
// dialog, and the ACK sent while the call is in Success clears both UPDATE
// marks of the context (any other request, or an ACK in another state,
// keeps them).
TEST_F(QsigDialogTest, RequestsNameTheGatewayAndAnAckInSuccessClearsTheUpdateMarks)
{
    struct sCase
    {
        const char* name;
        const char* method;
        int32_t callState;
        bool marksKept;
    };
    const sCase cases[] = {
        {"ACK in Success", "ACK", eSuccess, false},
        {"ACK in Completed", "ACK", eCompleted, true},
        {"INFO in Success", "INFO", eSuccess, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = call("qsig-reqdata-" + std::to_string(++n) + "@t", false, cSipQsigAppl::eQsigActive,
                                  kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setEpId(5);
        ctx->setCallState(c.callState, false);
        ctx->m_updateSupported.updateAllowedThisSide = 1;
        ctx->m_updateSupported.updateAllowedOtherSide = 1;
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_method = c.method;
        request.m_signallingBody = {0x08, 0x02, 0x00, 0x01, 0x62};
        cSipEvent send;
        send.m_eventId = std::string_view(c.method) == "ACK" ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest;
        send.m_data = &request;
        gSent.clear();
        EXPECT_EQ(appl->postProcessUserRequest(send), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].epId, 5);
        EXPECT_EQ(ctx->m_updateSupported.updateAllowedThisSide != 0, c.marksKept);
        EXPECT_EQ(ctx->m_updateSupported.updateAllowedOtherSide != 0, c.marksKept);
    }
}
// The call-type line of a gateway call's requests carries only the
// offer/answer fix-up, whatever the engine's message says of the call
// (a secure call, a pickup).
TEST_F(QsigDialogTest, TheCallTypeLineOfAGatewayCallCarriesOnlyTheFixUp)
{
    struct sCase
    {
        const char* name;
        bool secureMessage;
        bool oaFixup;
        const char* text;
    };
    const sCase cases[] = {
        {"secure engine message", true, false, ""},
        {"secure engine message with the fix-up", true, true, "X-Brandel-Call-Type: oa-fixup\r\n"},
        {"no message, fix-up", false, true, "X-Brandel-Call-Type: oa-fixup\r\n"},
        {"no message, no fix-up", false, false, ""},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ct-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, true, cSipQsigAppl::eQsigActive, kOfferAnswerExchanged, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        appl->getCallContext()->m_bits.m_oaFixup = c.oaFixup ? 1 : 0;
        auto info = std::make_unique<cUceMediaInfo>();
        setParam(*info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        std::string text;
        appl->sipConstructXBrandelCallTypeHeader(c.secureMessage ? reinterpret_cast<cUceBaseMsg*>(info.get()) : nullptr,
                                                 text);
        EXPECT_EQ(text, c.text);
    }
}

// The version 2 session re-INVITE after the first 200 OK stays away only
// for the remote answer of a pickup join the gateway sent; a join this
// side sent (its invoke id alone) does not stop it.
TEST_F(QsigDialogTest, Version2SessionReInviteAndAPickupJoin)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int pickupJoin;  // 0 none, 1 received from the gateway, 2 sent by this side
        bool reInvite;
    } const cases[] = {
        {"no pickup join", 0, true},
        {"remote answer of a received pickup join", 1, false},
        {"pickup join this side sent", 2, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-v2join-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, false, Q::eQsigCalling, kOfferSentAnswerPending, SMFacade::Present,
                                  Q::eQsigCallBearer);
        ASSERT_NE(appl, nullptr);
        if (c.pickupJoin != 0)
        {
            cSipQsigFacade facade(*appl);
            facade.setCPickJoinInvoke(4097);
            if (c.pickupJoin == 1)
                facade.setCPickJoinHasReceived();
            else
                facade.setCPickJoinHasSent();
        }
        gSent.clear();
        std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i1\r\n"
                           "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                           "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:gw@10.0.0.31:5070>\r\n"
                           "Supported: x-brandel-sipqv2\r\nContent-Type: application/sdp\r\n"
                           "Content-Length: " + std::to_string(std::strlen(kGatewaySdp)) + "\r\n\r\n" + kGatewaySdp;
        auto ok = siptest::parsedRecord(text);
        attachSdp(*ok, kGatewaySdp);
        sReceived in(ok.get(), cSipEvent::e2XXResponse);
        in.event.m_sourceHandler = appl->getActiveDialog();
        EXPECT_EQ(appl->postProcessInvite200OKResponse(in.event), 0);
        ASSERT_FALSE(gSent.empty());
        EXPECT_EQ(gSent[0].method, "ACK");
        const bool invite = std::any_of(gSent.begin(), gSent.end(),
                                        [](const qsigtest::sSent& s) { return s.method == "INVITE"; });
        EXPECT_EQ(invite, c.reInvite);
    }
}
}  // namespace
