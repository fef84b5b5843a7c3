// The engine's messages of a gateway call towards the gateway: which
// request carries them (a re-INVITE with SDP, an INFO, or both), what QSIG
// they carry, the QSIG call state they leave, and that only a RELEASE
// waits under T308.
#include "qsigStateTestFixture.h"

#include "Lnqtm.h"
#include "Q931Message.h"
#include "TtudMessages.h"
#include "aliasList.h"
#include "LnqtmNumberFields.h"
#include "SMFacade.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceProgress.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UcePduInfo.h"
#include "sipTimer.h"
#include "sipTimerTxData.h"
#include "cSdpNegotiator.h"
#include "qsigApplTestSupport.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipInfoHandler.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipResolver.h"
#include "sipEpInfo.h"
#include "sipEventData.h"
#include "sipUtils.h"
#include "sipSdp.h"
#include "sipQsigHandlers.h"
#include "sipShm.h"
#include "sipSessionTimer.h"
#include "sipShmTable.h"
#include "sipUceMsg.h"
#include "sipTempUriData.h"
#include "sipTestRecord.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using qsigtest::cCapturingDialog;
using qsigtest::gSent;

constexpr uint8_t kAlerting = 0x01;
constexpr uint8_t kQsigReleaseType = 0x4D;
constexpr uint8_t kConnect = 0x07;
constexpr uint32_t kOfferSent = 1;
constexpr uint32_t kOfferReceived = 2;
constexpr uint32_t kExchanged = 3;

using qsigtest::kEngineSdp;

// The QSIG part of a body (the octets after the QSIG part's headers), or
// the whole body when it is QSIG alone.
std::string qsigPartOf(const qsigtest::sSent& sent)
{
    if (sent.headers.find("Content-Type: application/QSIG") != std::string::npos)
        return sent.body;
    const std::size_t at = sent.body.find("handling=required\r\n\r\n");
    return at == std::string::npos ? std::string() : sent.body.substr(at + 21);
}
bool carriesSdp(const qsigtest::sSent& sent) { return sent.body.find("m=audio 5004") != std::string::npos; }

class QsigEngineEventsTest : public cQsigStateTest
{
protected:
    // A call that came from the gateway: answered at once, the library's
    // call presented, QSIG PROCEEDING, the engine's SDP in the context.
    cSipQsigAppl* gatewayCall(const std::string& callId, bool v2, uint32_t offerAnswer)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        EXPECT_NE(appl, nullptr);
        if (appl == nullptr)
            return nullptr;
        cCapturingDialog::attach(*appl, callId + ":gw");
        cSipQsigFacade(*appl).setCallState(SMFacade::Present);
        appl->m_sipqV2 = v2;
        appl->m_side = 1;
        appl->setQsigState(cSipQsigAppl::eQsigProceeding);
        ctx->setSdpState(true);
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(kEngineSdp, 0), 0);
        ctx->sipUpdateUceSideSdp(&sdp);
        ctx->m_bits.m_offerAnswerState = offerAnswer;
        return appl;
    }
    // Gateway endpoint 5 in a translation store of its own, with the
    // attributes of its third (and second) word.
    static bool provisionGateway(uint32_t attributes3, uint32_t attributes2 = 0)
    {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("qsiggw_") + "/translation.db");
        XLA::Endpoint ep;
        ep.m_epId = 5;
        ep.m_data.m_epId = 5;
        ep.m_data.m_attributes3 = attributes3;
        ep.m_data.m_attributes2 = attributes2;
        return XLA::xlaProvisionEndpoint(ep) == 0;
    }
    // A call towards gateway endpoint 5 whose request record names 3001 at
    // 10.0.0.7:5060, with its QSIG application (the record is the test's to
    // delete once the call is done).
    cSipQsigAppl* callTowardsTheGateway(const std::string& callId, sTempUriData*& uri)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setEpId(5);
        uri = new sTempUriData;
        uri->m_reqUri.m_url.m_user = "3001";
        uri->m_reqUri.m_url.m_host = "10.0.0.7";
        uri->m_reqUri.m_url.m_port = 5060;
        ctx->setTempUriData(uri);
        return cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
    }
    // The engine's SETUP of the application's call, with the SDP flag and
    // the QSIG of another gateway it carries on (none when empty).
    static int engineSetup(cSipQsigAppl& appl, cUceSetup& setup, bool withSdp,
                           const std::vector<uint8_t>& carried = {})
    {
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(setup.sendLength()), &setup};
        cSipCtxApplRequest request;
        request.m_ctx = appl.getCallContext();
        request.m_uceMsg = &platform;
        request.m_method = "INVITE";
        if (withSdp)
            request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        request.m_signallingBody = carried;
        cSipEvent event;
        event.m_eventId = UCE_APPL_SETUP;
        event.m_data = &request;
        return appl.postProcessUCESetupRequest(event);
    }
    // Raises the engine event eventId at the application with msg (an
    // engine message) and the SDP flag.
    template <typename tMsg>
    int engineEvent(cSipQsigAppl& appl, int32_t eventId, tMsg& msg, bool withSdp)
    {
        m_platform = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(msg.sendLength()), &msg};
        m_request = cSipCtxApplRequest{};
        m_request.m_ctx = appl.getCallContext();
        m_request.m_uceMsg = &m_platform;
        if (withSdp)
            m_request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        cSipEvent event;
        event.m_eventId = eventId;
        event.m_data = &m_request;
        switch (eventId)
        {
        case UCE_APPL_ADDR_COMPLETE: return appl.postProcessUCEAddrComplete(event);
        case UCE_APPL_PROGRESS: return appl.postProcessUCEProgress(event);
        case UCE_APPL_ANSWER: return appl.postProcessUCEAnswer(event);
        case UCE_APPL_MEDIA_INFO: return appl.postProcessUCEMediaInfo(event);
        case UCE_APPL_FACILITY: return appl.postProcessUCEFacility(event);
        default: return -1;
        }
    }
    // The engine releases the call: its RELEASE (cause 16) and the QSIG
    // another gateway sent along (none when empty).
    int engineRelease(cSipQsigAppl& appl, const std::vector<uint8_t>& tunnelled = {}, int32_t sipResponse = 0)
    {
        m_release = std::make_unique<cUceRelease>();
        m_release->m_causeValue = 16;
        m_release->m_sipResponseCode = sipResponse;
        m_platform = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(m_release->sendLength()), m_release.get()};
        m_request = cSipCtxApplRequest{};
        m_request.m_ctx = appl.getCallContext();
        m_request.m_uceMsg = &m_platform;
        m_request.m_signallingBody = tunnelled;
        return appl.sipAppProcessUCEEventRelease(m_request);
    }
    static bool expireT308(cSipQsigAppl& appl)
    {
        VytTmNotifyMsg note{};
        if (!expire(4000, note) || timerOf(note) != SIP_TIMER_QSIG_T308)
            return false;
        cSipEvent event;
        event.m_eventId = cSipEvent::eTimerExpired;
        event.m_data = &note;
        return appl.process_event(event) == 0;
    }
    std::unique_ptr<cUceRelease> m_release;
    VytComMsg_t m_platform{};
    cSipCtxApplRequest m_request;
};

// Ringing and answer of the engine in both tunnelling versions: with
// version 1 an SDP rides in a re-INVITE with the QSIG, else the QSIG goes
// in an INFO; with version 2 the engine's first SDP answers the gateway's
// offer waiting in its re-INVITE (a 200 OK without QSIG) and the QSIG goes
// in an INFO; an SDP the gateway had already is not sent again; after the
// exchange the engine's first SDP goes in a re-INVITE of its own (no
// INVITE of the gateway waits for an answer then).
TEST_F(QsigEngineEventsTest, RingingAndAnswerReachTheGateway)
{
    struct sStep
    {
        int32_t eventId;
        bool withSdp;
        // What went out, in order: "INVITE+SDP+QSIG", "INVITE+SDP", "200+SDP",
        // "INFO".
        std::vector<std::string> sent;
        uint8_t qsigType;
        int32_t stateAfter;
    };
    struct sCase
    {
        const char* name;
        bool v2;
        uint32_t offerAnswer;
        std::vector<sStep> steps;
        uint32_t offerAnswerAfter;
    };
    const sCase cases[] = {
        {"version 1 without SDP",
         false,
         kExchanged,
         {{UCE_APPL_ADDR_COMPLETE, false, {"INFO"}, kAlerting, cSipQsigAppl::eQsigRinging},
          {UCE_APPL_ANSWER, false, {"INFO"}, kConnect, cSipQsigAppl::eQsigActive}},
         kExchanged},
        {"version 1 with SDP",
         false,
         kExchanged,
         {{UCE_APPL_ADDR_COMPLETE, true, {"INVITE+SDP+QSIG"}, kAlerting, cSipQsigAppl::eQsigRinging}},
         kOfferSent},
        {"version 2, the gateway's offer answered with its 200 OK",
         true,
         kOfferReceived,
         {{UCE_APPL_ADDR_COMPLETE, true, {"200+SDP", "INFO"}, kAlerting, cSipQsigAppl::eQsigRinging},
          {UCE_APPL_ANSWER, true, {"INFO"}, kConnect, cSipQsigAppl::eQsigActive}},
         kExchanged},
        {"version 2, ringing without SDP, answer with SDP",
         true,
         kExchanged,
         {{UCE_APPL_ADDR_COMPLETE, false, {"INFO"}, kAlerting, cSipQsigAppl::eQsigRinging},
          {UCE_APPL_ANSWER, true, {"INVITE+SDP", "INFO"}, kConnect, cSipQsigAppl::eQsigActive}},
         kOfferSent},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-ev-" + std::to_string(++n) + "@t", c.v2, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        for (const sStep& s : c.steps)
        {
            SCOPED_TRACE(s.eventId);
            gSent.clear();
            int rc = -1;
            if (s.eventId == UCE_APPL_ADDR_COMPLETE)
            {
                auto msg = std::make_unique<cUceAddrCompl>();
                rc = engineEvent(*appl, s.eventId, *msg, s.withSdp);
            }
            else
            {
                auto msg = std::make_unique<cUceAnswer>();
                rc = engineEvent(*appl, s.eventId, *msg, s.withSdp);
            }
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(gSent.size(), s.sent.size());
            for (std::size_t i = 0; i < s.sent.size(); ++i)
            {
                const std::string& want = s.sent[i];
                EXPECT_EQ(gSent[i].method, want.substr(0, want.find('+')));
                EXPECT_EQ(carriesSdp(gSent[i]), want.find("SDP") != std::string::npos) << want;
                const std::string qsig = qsigPartOf(gSent[i]);
                if (want == "INVITE+SDP" || want == "200+SDP")
                    EXPECT_TRUE(qsig.empty()) << "the SDP alone";
                else
                    EXPECT_EQ(qsigtest::qsigTypeOf(qsig), s.qsigType) << want;
            }
            EXPECT_EQ(appl->m_qsigState, s.stateAfter);
            EXPECT_FALSE(appl->m_t308TimerRunning) << "only a RELEASE waits under T308";
        }
        EXPECT_EQ(appl->getCallContext()->m_bits.m_offerAnswerState, c.offerAnswerAfter);
        if (c.steps.back().eventId == UCE_APPL_ANSWER)
        {
            EXPECT_EQ(appl->getCallContext()->getCallState(), eCompleted);
        }
    }
}

// The answering party the engine names in its ANSWER reaches the gateway
// in the CONNECT: its name as a connectedName invoke in a Facility element,
// its number as the Connected number element; an ANSWER naming no one
// gives neither.
TEST_F(QsigEngineEventsTest, TheAnsweringPartyReachesTheGatewayInTheConnect)
{
    struct sCase
    {
        const char* name;
        bool display;
        const char* partyName;
        const char* number;
    };
    const sCase cases[] = {
        {"name and number", true, "Dave Smith", "2002"},
        {"number alone", true, "", "2002"},
        {"no display", false, "", ""},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-ans-name-" + std::to_string(++n) + "@t", false, kExchanged);
        ASSERT_NE(appl, nullptr);
        auto answer = std::make_unique<cUceAnswer>();
        if (c.display)
        {
            sCisDisplayInfo& d = answer->m_displayInfo;
            d.init();
            d.m_numberPresent = 1;
            d.m_numInfo.m_outOfArea = 0;
            d.m_numInfo.m_number.setDn(c.number);
            d.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
            d.m_numInfo.m_noa = UCE_NOA_SUBSCRIBER;
            if (c.partyName[0] != '\0')
            {
                d.m_namePresent = 1;
                d.m_nameInfo.m_outOfArea = 0;
                std::strncpy(d.m_nameInfo.m_name, c.partyName, sizeof d.m_nameInfo.m_name - 1);
            }
            setParam(*answer, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        gSent.clear();
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, false), 0);
        ASSERT_EQ(gSent.size(), 1u);
        const std::vector<uint8_t> qsig = qsigtest::sentQsig(gSent[0]);
        ASSERT_EQ(qsigtest::qsigTypeOf(std::string(qsig.begin(), qsig.end())), kConnect);
        const Q931::ITU_Message connect(qsig);
        bool nameSent = false;
        std::string numberSent;
        for (int i = 0; i < connect.NumIEs(); ++i)
        {
            const std::vector<uint8_t> ie = connect.IE(i).octets();
            const std::string text(ie.begin(), ie.end());
            if (ie[0] == 0x1C && c.partyName[0] != '\0' && text.find(c.partyName) != std::string::npos)
            {
                nameSent = true;
            }
            if (ie[0] == 0x4C)
            {
                numberSent = text.substr(text.size() - std::min<std::size_t>(text.size(), 4));
            }
        }
        EXPECT_EQ(nameSent, c.partyName[0] != '\0');
        EXPECT_EQ(numberSent, c.number);
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigActive);
    }
}

// Version 2, while the gateway's offer is still awaited: an answer with
// SDP is held back for later; a ringing with SDP goes without it.
TEST_F(QsigEngineEventsTest, WhileTheGatewaysOfferIsAwaited)
{
    cSipQsigAppl* appl = gatewayCall("qsig-ev-wait@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setOfferExpected();
    auto answer = std::make_unique<cUceAnswer>();
    EXPECT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, true), 0);
    EXPECT_TRUE(gSent.empty()) << "held until the gateway's offer came";
    EXPECT_EQ(ctx->queuedMediaCount(), 1);

    cSipQsigAppl* other = gatewayCall("qsig-ev-wait2@t", true, kExchanged);
    ASSERT_NE(other, nullptr);
    other->getCallContext()->setOfferExpected();
    auto ringing = std::make_unique<cUceAddrCompl>();
    EXPECT_EQ(engineEvent(*other, UCE_APPL_ADDR_COMPLETE, *ringing, true), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_FALSE(carriesSdp(gSent[0]));
    EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[0])), kAlerting);
}

// Version 1: a progress is an address complete that ends in PROCEEDING;
// version 2 keeps an SDP sent once from going again, and a failed progress
// of an interworked call after that SDP releases the call with its cause
// instead of going on to the gateway.
TEST_F(QsigEngineEventsTest, ProgressOfTheEngine)
{
    cSipQsigAppl* v1 = gatewayCall("qsig-ev-p1@t", false, kExchanged);
    ASSERT_NE(v1, nullptr);
    auto progress = std::make_unique<cUceProgress>();
    EXPECT_EQ(engineEvent(*v1, UCE_APPL_PROGRESS, *progress, false), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_EQ(v1->m_qsigState, cSipQsigAppl::eQsigProceeding);

    gSent.clear();
    cSipQsigAppl* v2 = gatewayCall("qsig-ev-p2@t", true, kExchanged);
    ASSERT_NE(v2, nullptr);
    v2->m_availableSdpSent = true;
    auto failed = std::make_unique<cUceProgress>();
    failed->m_causeValue = 17;
    EXPECT_EQ(engineEvent(*v2, UCE_APPL_PROGRESS, *failed, true), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_FALSE(carriesSdp(gSent[0])) << "the gateway has an SDP already";
    // The interworked call is marked for immediate clearing, so the
    // progress is not passed on: the call is released with its cause.
    ASSERT_TRUE(cSipQsigFacade(*v2).isInterworking());
    const std::string released = qsigPartOf(gSent[0]);
    EXPECT_EQ(qsigtest::qsigTypeOf(released), kQsigReleaseType);
    ASSERT_EQ(released.size(), 9u);
    EXPECT_EQ(static_cast<uint8_t>(released[8]) & 0x7F, 17) << "the progress's cause";
    EXPECT_FALSE(cSipQsigFacade(*v2).isImmediateDisconnectOnFailure());
    EXPECT_EQ(v2->m_qsigState, cSipQsigAppl::eQsigProceeding);

    // A forwarding progress that asks for no 181 is taken by the library
    // with nothing owed: nothing goes out, and that is no failure.
    gSent.clear();
    cSipQsigAppl* quiet = gatewayCall("qsig-ev-p3@t", true, kExchanged);
    ASSERT_NE(quiet, nullptr);
    auto forwarded = std::make_unique<cUceProgress>();
    forwarded->m_eventType = 2;
    forwarded->m_bitwiseData |= UCE_PROGRESS_BITS_NO_181;
    setParam(*forwarded, UCE_MSGPARAM_EXT2_BITWISEDATA);
    EXPECT_EQ(engineEvent(*quiet, UCE_APPL_PROGRESS, *forwarded, false), 0);
    EXPECT_TRUE(gSent.empty());
}

// A progress of the engine that tunnels a transit SIP body and its content
// type (read from its PDU on the engine side) reaches the gateway in the
// INFO that carries the PROGRESS, and the request's builder says what it
// took from the engine message.
TEST_F(QsigEngineEventsTest, TransitBodyOfAnEngineProgressGoesInTheInfo)
{
    cSipQsigAppl* appl = gatewayCall("qsig-ev-transit@t", false, kExchanged);
    ASSERT_NE(appl, nullptr);
    const std::string body = "<transit>7</transit>";
    const std::string type = "Content-Type: application/x-transit+xml";
    auto progress = std::make_unique<cUceProgress>();
    progress->m_pduInfo.init(progress->m_pduLength, cUcePduInfo::kControlValue);
    ASSERT_EQ(progress->m_pduInfo.addData(body.data(), static_cast<uint32_t>(body.size()),
                                          cUcePduInfo::PDU_TRANSIT_BODY, progress->m_pduLength),
              PDU_OK);
    ASSERT_EQ(progress->m_pduInfo.addData(type.c_str(), static_cast<uint32_t>(type.size() + 1),
                                          cUcePduInfo::eTLV_SipContentType, progress->m_pduLength),
              PDU_OK);
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(progress->sendLength()), progress.get()};
    gSent.clear();
    const std::string trace =
        qsigtest::tracedBy([&] { EXPECT_EQ(uceMsgToInfo(appl->getCallContext(), &platform), 0); });
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_NE(gSent[0].body.find(body), std::string::npos) << gSent[0].body;
    const std::string length = std::to_string(body.size());
    EXPECT_TRUE(qsigtest::traceHasLineEnding(
        trace, "] cSipQsigAppl::sipBuildMethod: Accessed transit SipMimeBody, length " + length + "   " + length))
        << trace;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] cSipQsigAppl::sipBuildMethod: Accessed transit SipContentType, "
                                                    "length " +
                                                        std::to_string(type.size())))
        << trace;
}

// A call-independent connection ignores the engine's ringing.
TEST_F(QsigEngineEventsTest, RingingOfACallIndependentConnectionIsIgnored)
{
    cSipQsigAppl* appl = gatewayCall("qsig-ev-cisc@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    appl->m_callType = cSipQsigAppl::eQsigCallMwi;
    auto ringing = std::make_unique<cUceAddrCompl>();
    EXPECT_EQ(engineEvent(*appl, UCE_APPL_ADDR_COMPLETE, *ringing, true), 0);
    EXPECT_TRUE(gSent.empty());
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigProceeding);
}
// The engine changes the media of a completed gateway call: the gateway
// gets a re-INVITE with the engine's SDP (version 2 marks the secure-path
// request) and the QSIG call is MEDIA-MODIFY; the same change before the
// call completed, with no network pickup joined, sends nothing.
TEST_F(QsigEngineEventsTest, EngineMediaChangeReachesTheGateway)
{
    struct sCase
    {
        const char* name;
        bool v2;
        int32_t callState;
        bool reInvite;
    };
    const sCase cases[] = {
        {"version 2, completed", true, eCompleted, true},
        {"version 1, completed", false, eCompleted, true},
        {"version 2, not yet completed", true, eProceeding, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ev-media-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, c.v2, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        cSipQsigFacade(*appl).setCallState(SMFacade::Active);
        appl->setQsigState(c.callState == eCompleted ? cSipQsigAppl::eQsigActive : cSipQsigAppl::eQsigProceeding);
        appl->m_availableSdpSent = true;
        ctx->setCallState(c.callState, false);
        gSent.clear();
        auto info = std::make_unique<cUceMediaInfo>();
        const std::string trace =
            qsigtest::tracedBy([&] { EXPECT_EQ(engineEvent(*appl, UCE_APPL_MEDIA_INFO, *info, true), 0); });
        const auto invite = std::find_if(gSent.begin(), gSent.end(),
                                         [](const qsigtest::sSent& s) { return s.method == "INVITE"; });
        ASSERT_EQ(invite != gSent.end(), c.reInvite);
        if (!c.reInvite)
        {
            EXPECT_TRUE(gSent.empty());
            continue;
        }
        // The re-INVITE names the engine message it is built from.
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] UceMessageId=UceMediaInfo")) << trace;
        EXPECT_NE(invite->body.find("m=audio"), std::string::npos) << invite->body;
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigMediaModify);
        if (c.v2)
        {
            EXPECT_EQ(appl->m_speState, cSipQsigAppl::eSpeInvSent);
        }
    }
}
// The engine clears an answered call: the gateway gets the clearing in an
// INFO and, never answering, the RELEASE 4 s later and RELEASE COMPLETE in
// a BYE after the second T308; the engine's acknowledgement answers the
// gateway's BYE and ends the QSIG call.
TEST_F(QsigEngineEventsTest, EngineReleaseOfAnAnsweredCall)
{
    cSipQsigAppl* appl = gatewayCall("qsig-ev-rel@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    auto answer = std::make_unique<cUceAnswer>();
    ASSERT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, false), 0);
    gSent.clear();

    EXPECT_EQ(engineRelease(*appl), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    const uint8_t clearing = qsigtest::qsigTypeOf(qsigPartOf(gSent[0]));
    EXPECT_TRUE(clearing == 0x45 || clearing == 0x4D) << "DISCONNECT or RELEASE, got " << int(clearing);
    EXPECT_TRUE(appl->m_t308TimerRunning);

    ASSERT_TRUE(expireT308(*appl));
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].method, "INFO");
    EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[1])), 0x4D);
    ASSERT_TRUE(expireT308(*appl));
    ASSERT_EQ(gSent.size(), 3u);
    EXPECT_EQ(gSent[2].method, "BYE");
    EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[2])), 0x5A);

    cSipCtxApplResponse ok;
    ok.m_ctx = appl->getCallContext();
    ok.m_statusCode = 200;
    ok.m_method = "BYE";
    cSipEvent ack;
    ack.m_eventId = UCE_APPL_RELEASE_ACK;
    ack.m_data = &ok;
    EXPECT_EQ(appl->postProcessUCEReleaseAck(ack), 0);
    ASSERT_EQ(gSent.size(), 4u);
    EXPECT_EQ(gSent[3].method, "200");
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminated);
}

// The engine's release of an answered call that a 606 Not Acceptable
// caused reaches the gateway with cause 47; any other keeps its cause.
TEST_F(QsigEngineEventsTest, EngineReleaseAfterA606CarriesCause47)
{
    for (const int32_t response : {606, 486})
    {
        SCOPED_TRACE(response);
        const std::string callId = "qsig-ev-606-" + std::to_string(response) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        auto answer = std::make_unique<cUceAnswer>();
        ASSERT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, false), 0);
        gSent.clear();
        EXPECT_EQ(engineRelease(*appl, {}, response), 0);
        ASSERT_EQ(gSent.size(), 1u);
        const std::string clearing = qsigPartOf(gSent[0]);
        const uint8_t cause = response == 606 ? 47 : 16;
        // The cause element: identifier 8, length, location octet, cause.
        const std::size_t at = clearing.find(std::string("\x08\x02", 2), 4);
        ASSERT_NE(at, std::string::npos) << testing::PrintToString(clearing);
        ASSERT_GT(clearing.size(), at + 3);
        EXPECT_EQ(static_cast<uint8_t>(clearing[at + 3]) & 0x7F, cause);
        EXPECT_EQ(m_release->m_causeValue, 16) << "the engine's own message is not changed";
    }
}

// A RELEASE the SIP side of the call built from a 606 it received: its
// cause change is an INFO line, written with the process trace at INFO
// alone.
TEST_F(QsigEngineEventsTest, TheCauseChangeOfA606ReleaseIsAnInfoLine)
{
    cSipQsigAppl* appl = gatewayCall("qsig-ev-606-line@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    cSipContext* other = newCall("qsig-ev-606-line-other@t");
    ASSERT_NE(other, nullptr);
    m_release = std::make_unique<cUceRelease>();
    other->sipFormUceRelMsg(nullptr, *m_release, 606, 0, nullptr, 0, 0, 0, nullptr);
    ASSERT_EQ(m_release->m_sipResponseCode, 606);
    m_platform = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(m_release->sendLength()), m_release.get()};
    m_request = cSipCtxApplRequest{};
    m_request.m_ctx = appl->getCallContext();
    m_request.m_uceMsg = &m_platform;
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("qsig-606-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    appl->sipAppProcessUCEEventRelease(m_request);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    const char* const line = "Release due to a 606 Not Acceptable SIP message - changing cause value to 47";
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, std::string("] ") + line)) << trace;
    EXPECT_EQ(qsigtest::levelWordOfLine(trace, line), "INFO") << trace;
}

// A gateway that has not answered the SETUP gets RELEASE COMPLETE in a
// BYE; after the gateway's DISCONNECT an engine release sends nothing
// more; a RELEASE another gateway sent along goes on as it came.
TEST_F(QsigEngineEventsTest, EngineReleaseByTheFacadeState)
{
    cSipQsigAppl* unanswered = gatewayCall("qsig-ev-rel-i@t", true, kOfferSent);
    ASSERT_NE(unanswered, nullptr);
    cSipQsigFacade(*unanswered).setCallState(SMFacade::Initiated);
    unanswered->setQsigState(cSipQsigAppl::eQsigCalling);
    EXPECT_EQ(engineRelease(*unanswered), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "BYE");
    EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[0])), 0x5A);
    EXPECT_FALSE(unanswered->m_t308TimerRunning);

    gSent.clear();
    cSipQsigAppl* disconnected = gatewayCall("qsig-ev-rel-d@t", true, kExchanged);
    ASSERT_NE(disconnected, nullptr);
    cSipQsigFacade(*disconnected).setCallState(SMFacade::Disconnect);
    disconnected->setQsigState(cSipQsigAppl::eQsigActive);
    EXPECT_EQ(engineRelease(*disconnected), 0);
    EXPECT_TRUE(gSent.empty());

    cSipQsigAppl* tandem = gatewayCall("qsig-ev-rel-t@t", true, kExchanged);
    ASSERT_NE(tandem, nullptr);
    cSipQsigFacade(*tandem).setCallState(SMFacade::Active);
    cSipQsigFacade(*tandem).setCRV(0x8003);
    tandem->setQsigState(cSipQsigAppl::eQsigActive);
    // The other gateway's RELEASE (its call reference 5) goes on under this
    // leg's call reference.
    const std::vector<uint8_t> release{0x08, 0x02, 0x00, 0x05, 0x4D, 0x08, 0x02, 0x80, 0x90};
    EXPECT_EQ(engineRelease(*tandem, release), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    const std::vector<uint8_t> passedOn{0x08, 0x02, 0x80, 0x03, 0x4D, 0x08, 0x02, 0x80, 0x90};
    EXPECT_EQ(qsigPartOf(gSent[0]), std::string(passedOn.begin(), passedOn.end()));
}
// The engine's release of a call whose INVITE the gateway has not answered:
// before the 200 OK it waits in the call's queue and nothing goes to the
// gateway; once the 200 OK came it is a RELEASE as any other, and the
// unanswered QSIG SETUP is ended by RELEASE COMPLETE in a BYE.
TEST_F(QsigEngineEventsTest, AnEngineReleaseBeforeTheGatewaysAnswerWaitsForIt)
{
    struct sCase
    {
        const char* what;
        int32_t lastSip;
        bool queued;
    };
    const sCase cases[] = {{"before the 200 OK", SIP_MSG_TRYING, true}, {"after the 200 OK", SIP_MSG_200OK, false}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        gSent.clear();
        cSipQsigAppl* appl = gatewayCall("qsig-ev-rel-q" + std::to_string(n++) + "@t", true, kOfferSent);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        cSipQsigFacade(*appl).setCallState(SMFacade::Initiated);
        appl->m_side = 2;
        appl->setQsigState(cSipQsigAppl::eQsigCalling);
        ctx->setCallState(eCalling, false);
        ctx->m_lastSipEvent = c.lastSip;
        auto rel = std::make_unique<cUceRelease>();
        rel->m_causeValue = 16;
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(rel->sendLength()), rel.get()};
        int rc = 1;
        const std::string trace = qsigtest::tracedBy([&] { rc = uceEventRelease_Cancel(ctx, &platform); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, "] UCE_RELEASE must be queued"), c.queued) << trace;
        EXPECT_EQ(ctx->queuedMediaCount(), c.queued ? 1 : 0);
        if (c.queued)
        {
            EXPECT_TRUE(gSent.empty()) << gSent.front().method;
            continue;
        }
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "BYE");
        EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[0])), 0x5A);
    }
}

// QSIG of the gateway to the engine. On a call towards the gateway its
// ALERTING and CONNECT become the engine's ADDRCOMPL and ANSWER, and the
// answered call is Completed (Media-Modify when it was set up without an
// offer: its media follow); its DISCONNECT a RELEASE, and the gateway gets
// the RELEASE in an INFO under T308; its RELEASE a RELEASE, and the gateway
// gets RELEASE COMPLETE in a BYE.
TEST_F(QsigEngineEventsTest, GatewayQsigReachesTheEngine)
{
    struct sStep
    {
        std::vector<uint8_t> qsig;
        std::vector<int32_t> toEngine;
        const char* toGateway;  // method, or "" for nothing
        uint8_t qsigToGateway;
    };
    struct sCase
    {
        const char* name;
        SMFacade::CallStates from;
        int32_t qsigState;
        std::vector<sStep> steps;
        int32_t stateAfter;
        bool t308After;
        uint32_t offerAnswer = kExchanged;
        // The context's call state after the steps (-1: not looked at).
        int32_t callStateAfter = -1;
    };
    const std::vector<uint8_t> alerting{0x08, 0x02, 0x80, 0x01, 0x01};
    const std::vector<uint8_t> connect{0x08, 0x02, 0x80, 0x01, 0x07};
    const std::vector<uint8_t> disconnect{0x08, 0x02, 0x80, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90};
    const std::vector<uint8_t> release{0x08, 0x02, 0x80, 0x01, 0x4D, 0x08, 0x02, 0x80, 0x90};
    const sCase cases[] = {
        {"ringing and answer of the gateway",
         SMFacade::Proceeding,
         cSipQsigAppl::eQsigProceeding,
         {{alerting, {UCE_MSGTYPE_ADDRCOMPL}, "", 0}, {connect, {UCE_MSGTYPE_ANSWER}, "", 0}},
         cSipQsigAppl::eQsigActive,
         false,
         kExchanged,
         eCompleted},
        {"answer of a call set up without an offer",
         SMFacade::Proceeding,
         cSipQsigAppl::eQsigProceeding,
         {{connect, {UCE_MSGTYPE_ANSWER}, "", 0}},
         cSipQsigAppl::eQsigActive,
         false,
         kOfferReceived,
         eMediaModify},
        {"the gateway disconnects",
         SMFacade::Active,
         cSipQsigAppl::eQsigActive,
         {{disconnect, {UCE_MSGTYPE_RELEASE}, "INFO", 0x4D}},
         cSipQsigAppl::eQsigActive,
         true},
        {"the gateway releases",
         SMFacade::Active,
         cSipQsigAppl::eQsigActive,
         {{release, {UCE_MSGTYPE_RELEASE}, "BYE", 0x5A}},
         cSipQsigAppl::eQsigTerminating,
         false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-rx-" + std::to_string(++n) + "@t", true, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(c.from);
        appl->setQsigState(c.qsigState);
        engineMessagesSoFar();
        for (const sStep& s : c.steps)
        {
            gSent.clear();
            std::vector<uint8_t> qsig = s.qsig;
            auto info = siptest::parsedRecord("INFO sip:2002@10.0.0.1 SIP/2.0\r\n"
                                              "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-i1\r\n"
                                              "From: <sip:3000@10.0.0.31>;tag=g1\r\nTo: <sip:2002@10.0.0.1>;tag=s1\r\n"
                                              "Call-ID: qsig-rx@t\r\nCSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n");
            EXPECT_EQ(appl->sipqHandleQSIG(qsig, facade, info->pSipObject), 0);
            EXPECT_EQ(engineMessagesSoFar(), s.toEngine);
            if (*s.toGateway == 0)
            {
                for (const auto& sent : gSent)
                    EXPECT_NE(sent.method, "BYE") << "nothing ends the call";
                continue;
            }
            ASSERT_EQ(gSent.size(), 1u);
            EXPECT_EQ(gSent[0].method, s.toGateway);
            EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[0])), s.qsigToGateway);
        }
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        EXPECT_EQ(appl->m_t308TimerRunning, c.t308After);
        if (c.callStateAfter >= 0)
        {
            EXPECT_EQ(appl->getCallContext()->getCallState(), c.callStateAfter);
        }
    }
}
// The gateway's ALERTING on a call towards it: once the gateway has offered
// its SDP, the engine's ADDRCOMPL carries that SDP, whether or not the
// ALERTING says in-band information follows (offer received, or the
// exchange done); while only this side's offer is out the SDP is cleared.
TEST_F(QsigEngineEventsTest, TheGatewaysOfferedSdpGoesWithItsAlerting)
{
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> alerting;
        uint32_t offerAnswer;
        bool withSdp;
    };
    const std::vector<uint8_t> plain{0x08, 0x02, 0x80, 0x01, 0x01};
    // Progress indicator 8: in-band information is now available.
    const std::vector<uint8_t> inband{0x08, 0x02, 0x80, 0x01, 0x01, 0x1E, 0x02, 0x80, 0x88};
    const sCase cases[] = {
        {"the gateway offered, no in-band indication", plain, kOfferReceived, true},
        {"the gateway offered, in-band information", inband, kOfferReceived, true},
        {"the gateway answered an offer of this side", plain, kExchanged, true},
        {"no offer of the gateway (this side's offer out)", plain, 1, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-rx-sdp-" + std::to_string(++n) + "@t", true, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        appl->m_side = 2;
        cSipContext* ctx = appl->getCallContext();
        cSdpNegotiator gateway;
        gateway.clear();
        ASSERT_EQ(gateway.sdpParse(qsigtest::kGatewaySdp, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&gateway);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Proceeding);
        engineMessagesSoFar();
        std::vector<uint8_t> qsig = c.alerting;
        auto info = siptest::parsedRecord("INFO sip:2002@10.0.0.1 SIP/2.0\r\n"
                                          "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-a1\r\n"
                                          "From: <sip:3000@10.0.0.31>;tag=g1\r\nTo: <sip:2002@10.0.0.1>;tag=s1\r\n"
                                          "Call-ID: qsig-rx-sdp@t\r\nCSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(appl->sipqHandleQSIG(qsig, facade, info->pSipObject), 0);
        const std::vector<sEngineMsg> sent = engineBodiesSoFar();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].messageId(), UCE_MSGTYPE_ADDRCOMPL);
        ASSERT_GE(sent[0].body.size(), sizeof(cUceAddrCompl::m_sdpNegotiator) + offsetof(cUceAddrCompl, m_sdpNegotiator));
        auto acm = std::make_unique<cUceAddrCompl>();
        std::memcpy(static_cast<void*>(acm.get()), sent[0].body.data(),
                    std::min(sent[0].body.size(), sizeof(cUceAddrCompl)));
        EXPECT_EQ(reinterpret_cast<const cSdpNegotiator*>(&acm->m_sdpNegotiator)->isSdpPresent(), c.withSdp);
    }
}
// The gateway's CONNECT on a version 2 call: the local security state
// follows the gateway's secure-path answer and the call's SDP, and a
// secure answer over secure media is traced as such.
TEST_F(QsigEngineEventsTest, TheSecurityOfTheGatewaysAnswer)
{
    const std::string secureSdp = std::string("v=0\r\no=- 3 3 IN IP4 10.0.0.31\r\ns=-\r\nc=IN IP4 10.0.0.31\r\n") +
                                  "t=0 0\r\nm=audio 4000 RTP/SAVP 0\r\n" +
                                  "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                                  "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n";
    struct sCase
    {
        const char* name;
        bool secureMedia;
        bool secureAnswer;  // the gateway's spe.rr says secure
        int16_t local;
        bool traced;
    };
    const sCase cases[] = {
        {"secure answer, secure media", true, true, cSipQsigAppl::kSecure, true},
        {"no secure-path answer, secure media", true, false, cSipQsigAppl::kInsecure, false},
        {"secure answer, plain media", false, true, cSipQsigAppl::kInsecure, false},
    };
    const std::vector<uint8_t> connect{0x08, 0x02, 0x80, 0x01, 0x07};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-rx-sec-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        appl->m_side = 2;
        cSipContext* ctx = appl->getCallContext();
        cSdpNegotiator gateway;
        gateway.clear();
        ASSERT_EQ(gateway.sdpParse(c.secureMedia ? secureSdp.c_str() : qsigtest::kGatewaySdp, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&gateway);
        ASSERT_EQ(ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_nwSideSdp.isSecureCall(), c.secureMedia);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Delivered);
        if (c.secureAnswer)
        {
            facade.setXBrandelCallType(static_cast<uint16_t>(cSipQsigAppl::kSecure));
            facade.setReceived_SpeRr();
        }
        engineMessagesSoFar();
        std::vector<uint8_t> qsig = connect;
        auto info = siptest::parsedRecord("INFO sip:2002@10.0.0.1 SIP/2.0\r\n"
                                          "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-c1\r\n"
                                          "From: <sip:3000@10.0.0.31>;tag=g1\r\nTo: <sip:2002@10.0.0.1>;tag=s1\r\n"
                                          "Call-ID: qsig-rx-sec@t\r\nCSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n");
        const std::string trace = qsigtest::tracedBy(
            [&] { EXPECT_EQ(appl->sipqHandleQSIG(qsig, facade, info->pSipObject), 0); });
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
        EXPECT_EQ(appl->m_localSecState, c.local);
        // The application's own line (the message builder has a line of
        // its own with the same words).
        bool traced = false;
        std::size_t at = 0;
        while ((at = trace.find("] Ans:Secure RTP CALL!!!\n", at)) != std::string::npos)
        {
            const std::size_t lineStart = trace.rfind('\n', at);
            const std::string head = trace.substr(lineStart == std::string::npos ? 0 : lineStart, at - lineStart);
            traced = traced || head.find("[INFO: sipQsigToEngine.cpp_") != std::string::npos;
            ++at;
        }
        EXPECT_EQ(traced, c.traced) << trace;
    }
}
namespace
{
// The installed call store, with a partner node that is ready: counts the
// contexts sent to it.
class cPartnerCountingStore : public cSipCallStore
{
public:
    cPartnerCountingStore() : m_inner(&sipCallStore()) { sipSetCallStore(this); }
    ~cPartnerCountingStore() override { sipSetCallStore(m_inner); }
    cUagateEndPointInfo* findEndPoint(const char* key) override { return m_inner->findEndPoint(key); }
    cUagateEndPointInfo* createEndPoint(const char* key) override { return m_inner->createEndPoint(key); }
    int deleteEndPoint(const char* key) override { return m_inner->deleteEndPoint(key); }
    cUagateEndPointInfo* findHost(const char* key) override { return m_inner->findHost(key); }
    cUagateEndPointInfo* createHost(const char* key) override { return m_inner->createHost(key); }
    int deleteHost(const char* key) override { return m_inner->deleteHost(key); }
    int lockEpInfo() override { return m_inner->lockEpInfo(); }
    int unlockEpInfo() override { return m_inner->unlockEpInfo(); }
    int lockEpHost() override { return m_inner->lockEpHost(); }
    int unlockEpHost() override { return m_inner->unlockEpHost(); }
    cSipContext* findContext(int32_t index, bool lowerRange) override { return m_inner->findContext(index, lowerRange); }
    bool isAbleToSend() override { return true; }
    void addToSyncQueue(char* msg, int) override { std::free(msg); }
    void updateSessionCounterOnOtherNode(const char*, eSessionCounter, eCounterOperation) override {}
    int sendContextToPartner(const cSipContext& ctx) override
    {
        m_sent.push_back(ctx.getCallState());
        return 0;
    }
    bool auditRunning() override { return m_inner->auditRunning(); }
    int32_t now() override { return m_inner->now(); }
    int64_t threadIndex() override { return m_inner->threadIndex(); }

    std::vector<int32_t> m_sent;  // the call state of each context sent

private:
    cSipCallStore* m_inner;
};
}  // namespace

// A settled call whose gateway's QSIG leaves the library owing it a message
// (here the reject of an operation it does not know) sends that in an
// INFO, and the call goes to the partner node again with the state the
// library has now.
TEST_F(QsigEngineEventsTest, ThePendingInfoOfASettledCallGoesToThePartner)
{
    // FACILITY: an invoke of operation 99 (unknown), unrecognised invokes
    // rejected.
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x0C, 0x9F, 0x8B, 0x01,
                                           0x02, 0xA1, 0x06, 0x02, 0x01, 0x47, 0x02, 0x01, 0x63};
    for (const int32_t callState : {static_cast<int32_t>(eCompleted), static_cast<int32_t>(eProceeding)})
    {
        SCOPED_TRACE(callState);
        cSipQsigAppl* appl = gatewayCall("qsig-pending-" + std::to_string(callState) + "@t", true, kExchanged);
        ASSERT_NE(appl, nullptr);
        appl->getCallContext()->setCallState(callState, false);
        appl->setQsigState(cSipQsigAppl::eQsigActive);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Active);
        engineMessagesSoFar();
        gSent.clear();
        cPartnerCountingStore store;
        std::vector<uint8_t> qsig = facility;
        EXPECT_EQ(appl->sipqHandleQSIG(qsig, facade), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        EXPECT_EQ(qsigtest::qsigTypeOf(qsigPartOf(gSent[0])), 0x62);
        EXPECT_EQ(store.m_sent, callState == eCompleted ? std::vector<int32_t>{eCompleted} : std::vector<int32_t>{});
    }
}

// The gateway's FACILITY and PROGRESS on a leg in tandem reach the engine
// with the gateway's QSIG itself, for the other leg to pass on as it came;
// on an interworking leg the mapping speaks for it and no QSIG goes along.
TEST_F(QsigEngineEventsTest, GatewayQsigGoesAlongInTandem)
{
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> qsig;
        int32_t engineType;
    };
    const sCase cases[] = {
        // calledName "Anna Berg" (invoke id 0x47), unrecognised invokes discarded
        {"FACILITY",
         {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x17, 0x9F, 0x8B, 0x01, 0x00, 0xA1, 0x11, 0x02, 0x01,
          0x47, 0x02, 0x01, 0x01, 0x80, 0x09, 'A',  'n',  'n',  'a',  ' ',  'B',  'e',  'r',  'g'},
         UCE_MSGTYPE_FACILITY},
        // in-band information available
        {"PROGRESS", {0x08, 0x02, 0x80, 0x01, 0x03, 0x1E, 0x02, 0x81, 0x88}, UCE_MSGTYPE_PROGRESS},
    };
    int n = 0;
    for (const sCase& c : cases)
        for (const bool tandem : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (tandem ? " in tandem" : " interworking"));
            cSipQsigAppl* appl = gatewayCall("qsig-tandem-" + std::to_string(++n) + "@t", true, kExchanged);
            ASSERT_NE(appl, nullptr);
            cSipQsigFacade facade(*appl);
            facade.setCRV(1);
            facade.setCallState(SMFacade::Delivered);
            if (tandem)
                facade.clearInterworking();
            else
                facade.setInterworking();
            engineMessagesSoFar();
            std::vector<uint8_t> qsig = c.qsig;
            EXPECT_EQ(appl->sipqHandleQSIG(qsig, facade), 0);
            // (An interworking leg maps nothing of a calledName: it may send
            // nothing at all.)
            const std::vector<sEngineMsg> sent = engineBodiesSoFar();
            ASSERT_EQ(sent.size(), tandem ? 1u : sent.size());
            for (const sEngineMsg& m : sent)
            {
                ASSERT_EQ(m.messageId(), c.engineType);
                std::vector<uint64_t> aligned(UCE_MAX_MSG_SIZE / sizeof(uint64_t), 0);
                std::memcpy(aligned.data(), m.body.data(), std::min<std::size_t>(m.body.size(), UCE_MAX_MSG_SIZE));
                const auto* msg = reinterpret_cast<const cUceBaseMsg*>(aligned.data());
                const uint64_t* flags1 = nullptr;
                const uint64_t* flags2 = nullptr;
                const uint32_t* pduLength = nullptr;
                const cUcePduInfo* pdu = nullptr;
                ASSERT_EQ(LNQTM::getUceMsgPDU(msg, &flags1, &flags2, &pduLength, &pdu), 0);
                const uint8_t* carried = nullptr;
                uint32_t length = 0;
                const bool found =
                    *pduLength != 0 && pdu->getPduItem(cUcePduInfo::PDU_QSIG_DATA, &carried, &length) == PDU_OK;
                EXPECT_EQ(found, tandem);
                if (found)
                {
                    EXPECT_EQ(std::vector<uint8_t>(carried, carried + length), c.qsig);
                }
            }
        }
}
// The QSIG a gateway's leg sent the engine in tandem reaches the gateway of
// the other leg as it came: the engine's FACILITY (or PROGRESS) that the
// first leg built is handed to the second by the process core, through the
// call state table, and the second leg's gateway gets an INFO with the
// same QSIG message on that leg's call reference.
TEST_F(QsigEngineEventsTest, TandemQsigOfOneLegReachesTheOtherLegsGateway)
{
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> qsig;
        int32_t callState;  // of the receiving leg
    };
    const sCase cases[] = {
        {"FACILITY",
         {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x17, 0x9F, 0x8B, 0x01, 0x00, 0xA1, 0x11, 0x02, 0x01,
          0x47, 0x02, 0x01, 0x01, 0x80, 0x09, 'A',  'n',  'n',  'a',  ' ',  'B',  'e',  'r',  'g'},
         eCompleted},
        {"PROGRESS", {0x08, 0x02, 0x80, 0x01, 0x03, 0x1E, 0x02, 0x81, 0x88}, eCallProceeding},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++n;
        cSipQsigAppl* from = gatewayCall("qsig-relay-a" + std::to_string(n) + "@t", true, kExchanged);
        ASSERT_NE(from, nullptr);
        cSipQsigFacade sender(*from);
        sender.setCRV(1);
        sender.setCallState(SMFacade::Delivered);
        sender.clearInterworking();
        engineMessagesSoFar();
        std::vector<uint8_t> qsig = c.qsig;
        ASSERT_EQ(from->sipqHandleQSIG(qsig, sender), 0);
        const std::vector<sEngineMsg> sent = engineBodiesSoFar();
        ASSERT_EQ(sent.size(), 1u);

        cSipQsigAppl* to = gatewayCall("qsig-relay-b" + std::to_string(n) + "@t", true, kExchanged);
        ASSERT_NE(to, nullptr);
        cSipQsigFacade receiver(*to);
        receiver.setCRV(2);
        receiver.setCallState(SMFacade::Active);
        receiver.clearInterworking();
        to->setQsigState(cSipQsigAppl::eQsigActive);
        to->getCallContext()->setCallState(c.callState, false);
        gSent.clear();
        // As the process core gets it from the engine.
        sip_msg_struct_t relayed(sent[0].body.data(), static_cast<unsigned long>(sent[0].body.size()), 0, false);
        EXPECT_EQ(sipControl.sipHandleUceMsg(&relayed, to->getCallContext(), false), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        // The same message on the second leg's own call reference.
        const std::string part = qsigPartOf(gSent[0]);
        ASSERT_EQ(part.size(), c.qsig.size());
        EXPECT_EQ(std::vector<uint8_t>(part.begin() + 4, part.end()),
                  std::vector<uint8_t>(c.qsig.begin() + 4, c.qsig.end()));
        EXPECT_EQ(((static_cast<uint8_t>(part[2]) & 0x7F) << 8) | static_cast<uint8_t>(part[3]), 2);
        EXPECT_EQ(to->getCallContext()->getCallState(), c.callState);
    }
}

// The gateway's BYE: with its RELEASE COMPLETE the engine gets a RELEASE
// of that cause and the 200 OK waits for the engine's acknowledgement;
// when the engine released first it gets the acknowledgement and the BYE
// is answered at once. Either way the QSIG call ends and T308 stops.
TEST_F(QsigEngineEventsTest, ByeOfTheGateway)
{
    const std::vector<uint8_t> complete{0x08, 0x02, 0x80, 0x01, 0x5A, 0x08, 0x02, 0x80, 0x91};
    struct sCase
    {
        const char* name;
        bool engineReleasedFirst;
        std::vector<int32_t> toEngine;
        bool answered;
        bool releaseMarked;
    };
    const sCase cases[] = {
        {"the gateway clears", false, {UCE_MSGTYPE_RELEASE}, false, false},
        {"the engine cleared first", true, {UCE_MSGTYPE_RELEASEACK}, true, false},
        {"the engine cleared first, its release still marked", true, {UCE_MSGTYPE_RELEASEACK}, true, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-bye-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        cSipQsigFacade(*appl).setCRV(1);
        if (c.engineReleasedFirst)
        {
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
            appl->setT308Timer();
        }
        if (c.releaseMarked)
            cSipQsigFacade(*appl).sendRelease(16, 0, nullptr, 0);
        engineMessagesSoFar();
        auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-b1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 2 BYE\r\nMax-Forwards: 70\r\n"
                                         "Content-Length: 0\r\n\r\n");
        qsigtest::attachQsigBody(*bye, complete);
        sSipEventData data;
        data.m_msg = bye.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessBye(event), 0);
        EXPECT_EQ(engineMessagesSoFar(), c.toEngine);
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminating);
        EXPECT_FALSE(appl->m_t308TimerRunning);
        const bool answered = !gSent.empty() && gSent.back().method == "200";
        EXPECT_EQ(answered, c.answered);
        if (c.answered)
        {
            EXPECT_EQ(ctx->getCallState(), eTerminated);
            // The answer to the BYE carries no QSIG: the call has ended.
            EXPECT_EQ(qsigPartOf(gSent.back()), "");
        }
    }
}
// The gateway's BYE on a call this side made, before the call rang, with
// a cause set up for SIP-Q rerouting ("Quv/Sip/ReroutingSIPQCC"): the
// engine's RELEASE is marked to take another route and the BYE is answered
// at once; when the engine released first with such a cause pending, it
// gets no acknowledgement and the BYE is answered at once. A cause that is
// not listed, or a call that rang, goes as ever.
TEST_F(QsigEngineEventsTest, ByeOfTheGatewayBeforeRingingOfAReroutedCall)
{
    const std::vector<uint8_t> complete{0x08, 0x02, 0x80, 0x01, 0x5A, 0x08, 0x02, 0x80, 0x91};  // cause 17
    struct sCase
    {
        const char* name;
        const char* rerouteCauses;
        SMFacade::CallStates state;
        bool engineReleasedFirst;
        std::vector<int32_t> toEngine;
        bool rerouteMark;
        bool answered;
    };
    const sCase cases[] = {
        {"gateway clears, cause listed", ":17:", SMFacade::Proceeding, false, {UCE_MSGTYPE_RELEASE}, true, true},
        {"gateway clears, cause not listed", ":34:", SMFacade::Proceeding, false, {UCE_MSGTYPE_RELEASE}, false, false},
        {"gateway clears after ringing", ":17:", SMFacade::Received, false, {UCE_MSGTYPE_RELEASE}, false, false},
        {"engine cleared first, cause listed", ":17:", SMFacade::Proceeding, true, {}, false, true},
        {"engine cleared first, cause not listed", ":34:", SMFacade::Proceeding, true, {UCE_MSGTYPE_RELEASEACK}, false,
         true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.setRerouteTable("", "", c.rerouteCauses);
        const std::string callId = "qsig-bye-rr-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        appl->m_side = 2;
        cSipContext* ctx = appl->getCallContext();
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(c.state);
        if (c.engineReleasedFirst)
        {
            ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
            facade.sendRelease(17, 0, nullptr, 0);
        }
        engineMessagesSoFar();
        gSent.clear();
        auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-b1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 2 BYE\r\nMax-Forwards: 70\r\n"
                                         "Content-Length: 0\r\n\r\n");
        if (!c.engineReleasedFirst)
            qsigtest::attachQsigBody(*bye, complete);
        sSipEventData data;
        data.m_msg = bye.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessBye(event), 0);
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        std::vector<int32_t> types;
        for (const sEngineMsg& m : got)
            types.push_back(m.messageId());
        EXPECT_EQ(types, c.toEngine);
        if (!got.empty() && got[0].messageId() == UCE_MSGTYPE_RELEASE)
        {
            cUceRelease rel{};
            std::memcpy(static_cast<void*>(&rel), got[0].body.data(), std::min(got[0].body.size(), sizeof rel));
            EXPECT_EQ(rel.m_causeValue, 17);
            EXPECT_EQ(hasParam(rel, UCE_MSGPARAM_RELEASE_REASON) &&
                          rel.m_internalReleaseReason == UCE_RELEASE_REASON_REROUTE_ON_SIP,
                      c.rerouteMark);
        }
        const bool answered = !gSent.empty() && gSent.back().method == "200";
        EXPECT_EQ(answered, c.answered);
    }
    sipControl.setRerouteTable("", "", "");
}
// The gateway's answers to a QSIG INFO: a 200 OK needs nothing, a
// challenge is left to the dialog layer, any other failure releases the
// call towards the engine.
TEST_F(QsigEngineEventsTest, AnswersToAQsigInfo)
{
    struct sCase
    {
        int status;
        std::vector<int32_t> toEngine;
    };
    const sCase cases[] = {{200, {}}, {401, {}}, {488, {UCE_MSGTYPE_RELEASE}}, {503, {UCE_MSGTYPE_RELEASE}}};
    int n = 0;
    // The call's INFO handler (of its DTMF and other INFOs) answers only
    // for the INFOs it sent itself: with one present the answers to the
    // application's INFO are taken the same way.
    for (const bool withInfoHandler : {false, true})
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(withInfoHandler ? "with an INFO handler" : "without an INFO handler");
        const std::string callId = "qsig-info-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        if (withInfoHandler)
        {
            ASSERT_NE(cSipInfoHandler::of(appl->getCallContext()), nullptr);
        }
        engineMessagesSoFar();
        auto response = siptest::parsedRecord("SIP/2.0 " + std::to_string(c.status) + " X\r\n"
                                              "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i1\r\n"
                                              "From: <sip:2001@10.0.0.1>;tag=t1\r\nTo: <sip:2002@10.0.0.2>;tag=f1\r\n"
                                              "Call-ID: " + callId + "\r\nCSeq: 3 INFO\r\n"
                                              "Content-Length: 0\r\n\r\n");
        sSipEventData data;
        data.m_msg = response.get();
        cSipEvent event;
        event.m_eventId = c.status == 200 ? cSipEvent::e2XXResponse
                                          : (c.status < 500 ? cSipEvent::e4XXResponse : cSipEvent::e5XXResponse);
        event.m_data = &data;
        const int rc = c.status == 200 ? appl->sipHandleInfo200OKResponse(event) : appl->sipHandleInfoErrorResponse(event);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(engineMessagesSoFar(), c.toEngine);
    }
}
// A BYE of the gateway without QSIG: the engine's RELEASE takes the first
// Q.850 Reason cause from 0 to 127, else 31.
TEST_F(QsigEngineEventsTest, ByeWithoutQsigTakesTheCauseOfItsReason)
{
    struct sCase
    {
        const char* reasons;
        int32_t cause;
    };
    const sCase cases[] = {
        {"Reason: Q.850;cause=200\r\nReason: Q.850;cause=17\r\n", 17},
        {"Reason: SIP;cause=486\r\nReason: Q.850;cause=21\r\n", 21},
        {"Reason: Q.850;cause=300\r\n", 31},
        {"", 31},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.reasons);
        const std::string callId = "qsig-bye-reason-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        // The mark the engine's accepted SETUP leaves on the call.
        appl->getCallContext()->m_bits.m_sessionOriginator = 1;
        engineMessagesSoFar();
        auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-b2\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 2 BYE\r\nMax-Forwards: 70\r\n" +
                                         c.reasons + "Content-Length: 0\r\n\r\n");
        sSipEventData data;
        data.m_msg = bye.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessBye(event), 0);
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].messageId(), UCE_MSGTYPE_RELEASE);
        cUceRelease rel{};
        std::memcpy(static_cast<void*>(&rel), got[0].body.data(), std::min(got[0].body.size(), sizeof rel));
        EXPECT_EQ(rel.m_causeValue, c.cause);
        // The session ended with the gateway's BYE.
        EXPECT_EQ(appl->getCallContext()->m_bits.m_sessionOriginator, 0u);
    }
}

// A BYE of the gateway with QSIG: the engine's RELEASE takes the cause the
// gateway's RELEASE COMPLETE carries, whatever its value, and 31 when it
// carries none; what else the library decoded (the cause's diagnostics)
// stays in it.
TEST_F(QsigEngineEventsTest, ByeWithQsigTakesTheCauseOfItsQsig)
{
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> qsig;
        int32_t cause;
        std::vector<uint8_t> diagnostics;
    };
    const sCase cases[] = {
        {"cause 17", {0x08, 0x02, 0x80, 0x01, 0x5A, 0x08, 0x02, 0x80, 0x91}, 17, {}},
        {"cause 17 with a diagnostic", {0x08, 0x02, 0x80, 0x01, 0x5A, 0x08, 0x03, 0x80, 0x91, 0x2A}, 17, {0x2A}},
        {"cause 0", {0x08, 0x02, 0x80, 0x01, 0x5A, 0x08, 0x02, 0x80, 0x80}, 0, {}},
        {"no cause", {0x08, 0x02, 0x80, 0x01, 0x5A}, 31, {}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-bye-qcause-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade(*appl).setCRV(1);
        engineMessagesSoFar();
        auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-b3\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 2 BYE\r\nMax-Forwards: 70\r\n"
                                         "Content-Length: 0\r\n\r\n");
        qsigtest::attachQsigBody(*bye, c.qsig);
        sSipEventData data;
        data.m_msg = bye.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessBye(event), 0);
        const std::vector<sEngineMsg> got = engineBodiesSoFar();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].messageId(), UCE_MSGTYPE_RELEASE);
        cUceRelease rel{};
        std::memcpy(static_cast<void*>(&rel), got[0].body.data(), std::min(got[0].body.size(), sizeof rel));
        EXPECT_EQ(rel.m_causeValue, c.cause);
        ASSERT_EQ(hasParam(rel, UCE_MSGPARAM_DIAGNOSTICS), !c.diagnostics.empty());
        if (!c.diagnostics.empty())
        {
            ASSERT_EQ(rel.m_diagnosticsLength, static_cast<int32_t>(c.diagnostics.size()));
            EXPECT_EQ(std::vector<uint8_t>(rel.m_diagnostics, rel.m_diagnostics + rel.m_diagnosticsLength),
                      c.diagnostics);
        }
    }
}

// The gateway's contact data for a call towards it: the connection, path,
// server-to-server mark, attributes and location domain of its first
// contact; a gateway without any contact cannot be reached and the record
// is refused.
TEST_F(QsigEngineEventsTest, ContactDataOfTheGateway)
{
    struct sCase
    {
        const char* name;
        bool contact;
        int32_t connId;
        int32_t connPath;
        uint32_t attrs;
        uint32_t epAttrs2;
        const char* domain;
        int rc;
        int32_t pathKept;
        bool server2server;
    };
    const sCase cases[] = {
        {"no contact at all", false, -1, 0, 0, 0, "", 1, 0, false},
        {"a plain contact with its connection", true, 7, 2, 0, 0, "", 0, 2, false},
        {"a path out of range becomes the default", true, 7, 5, 0, 0, "", 0, 0, false},
        {"no connection: the default path", true, -1, 3, 0, 0, "", 0, 0, false},
        {"mutual TLS of the contact", true, 7, 1, XLA::XLA_CONTACT_ATTR_MTLS, 0, "", 0, 1, true},
        {"server-to-server endpoint", true, 7, 1, 0, 0x20000, "", 0, 1, true},
        {"a location domain", true, 7, 1, 0, 0, "site-b.example", 0, 1, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(provisionGateway(0));
        if (c.contact)
        {
            XLA::XlaContact xc;
            xc.m_bindingId = 60;
            std::strcpy(xc.m_host, "10.0.0.7");
            std::strcpy(xc.m_contactUri, "sip:gw@10.0.0.7");
            xc.m_port = 5060;
            xc.m_connId = c.connId;
            xc.m_connPath = c.connPath;
            xc.m_contactAttrs = c.attrs;
            std::snprintf(xc.m_locationDomain, sizeof xc.m_locationDomain, "%s", c.domain);
            ASSERT_EQ(XLA::xlaProvisionContact(5, xc), 0);
        }
        const std::string callId = "qsig-url-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(5);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        sTempUriData uri;
        uri.m_connHdl.m_connPath = 9;
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_epId = 5;
        reply.m_attributes2 = c.epAttrs2;
        EXPECT_EQ(appl->updateApplicationUrlData(ctx, nullptr, reply, &uri), c.rc);
        if (c.rc == 0)
        {
            EXPECT_EQ(uri.m_connHdl.m_connId, c.connId);
            EXPECT_EQ(uri.m_connHdl.m_connPath, c.pathKept);
            EXPECT_EQ(uri.m_connHdl.m_server2server, c.server2server);
            EXPECT_EQ(uri.m_contactAttrs, c.attrs);
            EXPECT_EQ(uri.m_locationDomain, c.domain);
        }
        else
        {
            // Nothing of a contact was taken.
            EXPECT_EQ(uri.m_connHdl.m_connPath, 9);
        }
        // Without a record or a context nothing is done.
        EXPECT_EQ(appl->updateApplicationUrlData(ctx, nullptr, reply, nullptr), 1);
        EXPECT_EQ(appl->updateApplicationUrlData(nullptr, nullptr, reply, &uri), 1);
        XLA::xlaSetDbPath("");
    }
}

// The IP version of the new dialog's addresses towards the gateway: an
// appliance takes it from the target host itself (an IPv6 gateway whose
// contact is not marked IPv6), any other node from the contact's address
// type. The dialog's address type stays the contact's own, apart from the
// IP version.
TEST_F(QsigEngineEventsTest, NewDialogsIpVersionTowardsTheGateway)
{
    struct sCase
    {
        const char* name;
        bool appliance;
        const char* host;
        int32_t addrType;
        int32_t ipVersion;
    } const cases[] = {
        {"appliance, IPv6 gateway", true, "2001:db8::7", XLA::CONTACT_ADDR_IPV4, XLA::CONTACT_ADDR_IPV6},
        {"appliance, IPv4 gateway", true, "10.0.0.7", XLA::CONTACT_ADDR_IPV4, XLA::CONTACT_ADDR_IPV4},
        {"other node, IPv6 gateway", false, "2001:db8::7", XLA::CONTACT_ADDR_IPV4, XLA::CONTACT_ADDR_IPV4},
    };
    const bool wasAppliance = sipCmnControl.getAsSipAppliance();
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(provisionGateway(0));
        const std::string callId = "qsig-ipver-" + std::to_string(++n) + "@t";
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = callTowardsTheGateway(callId, uri);
        ASSERT_NE(appl, nullptr);
        uri->m_reqUri.m_url.m_host = c.host;
        cSipContext* ctx = appl->getCallContext();
        sipCmnControl.setAsSipAppliance(c.appliance);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        EXPECT_EQ(engineSetup(*appl, *setup, true), 0);
        sipCmnControl.setAsSipAppliance(wasAppliance);
        const cSipDialogBase* dialog = appl->getActiveDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->m_contactHost, c.host);
        EXPECT_EQ(dialog->m_remoteTargetSet.m_addrType, c.addrType);
        EXPECT_EQ(dialog->m_remoteTargetSet.m_addrTypeIPver, c.ipVersion);
        ctx->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
    }
}

// Every change of the secure-path state and of the local security state is
// traced: the offer-less SETUP towards a gateway (state 3 to send the
// request later), and a media change with SDP (the request in the
// re-INVITE: state 2, the engine's security taken) or without (state 3).
TEST_F(QsigEngineEventsTest, SecurePathStateChangesOfTheEnginesRequestsAreTraced)
{
    struct sCase
    {
        const char* name;
        bool setup;
        bool withSdp;
        std::vector<std::string> lines;
    };
    const sCase cases[] = {
        {"offer-less SETUP", true, false, {"] FRN2823: spe state change from (0) to (3)"}},
        {"media change with SDP",
         false,
         true,
         {"] FRN2823: spe state change from (0) to (2)", "] FRN2823: Set Local state to InSecure"}},
        {"media change without SDP", false, false, {"] FRN2823: spe state change from (0) to (3)"}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-spe-trace-" + std::to_string(++n) + "@t";
        std::string trace;
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = nullptr;
        if (c.setup)
        {
            ASSERT_TRUE(provisionGateway(0));
            appl = callTowardsTheGateway(callId, uri);
            ASSERT_NE(appl, nullptr);
            auto setup = std::make_unique<cUceSetup>();
            setup->m_endPointId = 5;
            trace = qsigtest::tracedBy([&] { EXPECT_EQ(engineSetup(*appl, *setup, c.withSdp), 0); });
        }
        else
        {
            appl = gatewayCall(callId, true, kExchanged);
            ASSERT_NE(appl, nullptr);
            cSipQsigFacade(*appl).setCallState(SMFacade::Active);
            appl->setQsigState(cSipQsigAppl::eQsigActive);
            appl->m_availableSdpSent = true;
            appl->getCallContext()->setCallState(eCompleted, false);
            auto info = std::make_unique<cUceMediaInfo>();
            trace = qsigtest::tracedBy([&] { engineEvent(*appl, UCE_APPL_MEDIA_INFO, *info, c.withSdp); });
        }
        for (const std::string& line : c.lines)
            EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, line)) << line << "\n" << trace;
        if (uri != nullptr)
        {
            appl->getCallContext()->setTempUriData(nullptr);
            delete uri;
            XLA::xlaSetDbPath("");
        }
        gSent.clear();
    }
}

// The engine's SETUP towards a gateway: version 2, the call type from the
// call-independent kind of the SETUP, and the secure-path marks: with an
// SDP to send an insecure call to a secure-path gateway keeps its request
// blocked; without one the call counts as secure. The INVITE goes out on a
// new dialog of the call and the call is CALLING.
TEST_F(QsigEngineEventsTest, EngineSetupTowardsTheGateway)
{
    struct sCase
    {
        const char* name;
        uint16_t cisc;  // 0: none
        bool withSdp;
        bool securePathGateway;
        int32_t callType;
        bool ciscCall;
        bool speBlocked;
        int16_t localSecState;
    };
    using Q = cSipQsigAppl;
    const sCase cases[] = {
        {"a bearer call with SDP", 0, true, false, Q::eQsigCallBearer, false, false, Q::kInsecure},
        {"call-back connection", kCiscCallTypeCc, true, false, Q::eQsigCallCallback, true, false, Q::kInsecure},
        {"network pickup connection", kCiscCallTypeNwcpu, true, false, Q::eQsigCallNwCpu, true, false, Q::kInsecure},
        {"message-waiting connection", kCiscCallTypeMwi, true, false, Q::eQsigCallMwi, true, false, Q::kInsecure},
        {"insecure call to a secure-path gateway", 0, true, true, Q::eQsigCallBearer, false, true, Q::kInsecure},
        {"without SDP the call counts as secure", 0, false, true, Q::eQsigCallBearer, false, false, Q::kSecure},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(provisionGateway(c.securePathGateway ? XLA::EP_ATTR3_SECURE_PATH : 0));
        const std::string callId = "qsig-setup-" + std::to_string(++n) + "@t";
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = callTowardsTheGateway(callId, uri);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        appl->m_sipqV2 = false;

        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        if (c.cisc != 0)
        {
            setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
            ASSERT_EQ(setup->m_pduInfo.addData(&c.cisc, sizeof c.cisc, cUcePduInfo::eTLV_CISCCallType,
                                               setup->m_pduLength),
                      PDU_OK);
        }
        const std::string trace =
            qsigtest::tracedBy([&] { EXPECT_EQ(engineSetup(*appl, *setup, c.withSdp), 0); });

        EXPECT_TRUE(appl->m_sipqV2);
        EXPECT_EQ(appl->m_callType, c.callType);
        // A call-independent connection's type is traced as it is set.
        if (c.cisc != 0)
        {
            const std::string line = std::string("] *** Set QSIG Call Type to (") + std::to_string(c.callType) + ")" +
                                     Q::callTypeName(c.callType) + " ***";
            EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, line)) << trace;
            // Its INVITE carries an SDP without media beside the QSIG
            // SETUP: a multipart body whose header's boundary parameter is
            // traced as written.
            EXPECT_NE(trace.find("] Boundary in ContentType is < boundary=\""), std::string::npos) << trace;
        }
        // The INVITE's QSIG is read as a SETUP, which is said under the
        // writer's INFO prefix, and the body says how much QSIG it adds.
        const std::string setupLine = "] sipqGetQsigMsgType:  It is SETUP";
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, setupLine)) << trace;
        for (std::size_t at = trace.find(setupLine); at != std::string::npos; at = trace.find(setupLine, at + 1))
        {
            const std::size_t start = trace.rfind('\n', at) == std::string::npos ? 0 : trace.rfind('\n', at) + 1;
            EXPECT_NE(trace.substr(start, at - start).find("[INFO: sipQsigApplCall.cpp_"), std::string::npos)
                << trace.substr(start, at + setupLine.size() - start);
        }
        EXPECT_NE(trace.find("] Adding qsig body, "), std::string::npos) << trace;
        EXPECT_EQ(trace.find("] Adding qsig body, 0 bytes"), std::string::npos) << trace;
        cSipQsigFacade facade(*appl);
        EXPECT_EQ(facade.isCiscCall(), c.ciscCall);
        EXPECT_EQ(facade.isSpeBlocked(), c.speBlocked);
        EXPECT_EQ(appl->m_localSecState, c.localSecState);
        EXPECT_EQ(appl->m_qsigState, Q::eQsigCalling);
        EXPECT_EQ(appl->m_side, 2);
        // The call's own dialog, towards the request record's target.
        const cSipDialogBase* dialog = appl->getActiveDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->m_contactHost, "10.0.0.7");
        EXPECT_EQ(dialog->m_contactPort, 5060);
        ctx->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
    }
}

// The engine's SETUP towards a gateway with the hop counter of its call:
// the SETUP step keeps it as the call's Max-Forwards, and the INVITE on the
// wire carries that value in its one Max-Forwards line; a SETUP without a
// hop counter gives 70.
TEST_F(QsigEngineEventsTest, TheInviteOfAnEngineSetupCarriesItsHopCountOnce)
{
    struct sRow
    {
        const char* name;
        bool hopCounter;
        const char* maxForwards;
    };
    const sRow rows[] = {
        {"hop counter 11", true, "11"},
        {"no hop counter", false, "70"},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(provisionGateway(0));
        XLA::XlaContact contact;
        contact.m_bindingId = 61;
        std::strcpy(contact.m_host, "10.0.0.7");
        std::strcpy(contact.m_contactUri, "sip:gw@10.0.0.7");
        contact.m_port = 5060;
        contact.m_connId = -1;  // no connection of its own
        ASSERT_EQ(XLA::xlaProvisionContact(5, contact), 0);
        const cSipCmnControl saved = sipCmnControl;
        for (int path = 0; path < 6; ++path)
            sipCmnControl.setTtudAlias(path, kEngine);  // the INVITE comes to this process
        // The transactions the dialog opens for its requests, on this thread.
        sipCmnControl.setMultiThreaded(false);
        cSipTimerTxData* const savedStore = pSipTimerTxData;
        auto store = std::make_unique<cSipTimerTxData>();
        store->init();
        pSipTimerTxData = store.get();
        const std::string callId = "qsig-hops-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(5);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        ASSERT_EQ(ctx->getSipAppl(), appl);

        // The SETUP as the engine sends it on: the called number, the
        // gateway's address and the hop count left.
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        setup->m_callSide = 1;
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        setup->m_calledParty.setE164Address("3001");
        setup->m_connectAddressType = 0;
        setup->m_connectAddress.m_host.setHostAddress("10.0.0.7");
        setup->m_connectAddress.m_port = 5060;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        if (row.hopCounter)
        {
            setup->m_hopCounter = 11;
            setParam(*setup, UCE_MSGPARAM_HOP_COUNTER);
        }
        // The SETUP step: the gateway's endpoint data, then the call's
        // client side from the SETUP.
        aliasList byId;
        byId.m_epId = 5;
        XLA::XlaEpInfoReplyMsg reply{};
        ASSERT_EQ(getEpstateFromXLA(&byId, reply, nullptr, false), 0);
        ASSERT_EQ(ctx->sipUpdateClientsideCallContext(setup.get(), reply), 0);
        drain();
        EXPECT_EQ(engineSetup(*appl, *setup, true), 0);

        std::string invite;
        sEngineMsg m;
        while (invite.empty() && receive(m, 5000))
            if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.find("INVITE sip:") != std::string::npos)
                invite = m.body.substr(m.body.find("INVITE sip:"));
        ASSERT_FALSE(invite.empty()) << "no INVITE on the wire";
        const std::string head = invite.substr(0, invite.find("\r\n\r\n") + 2);
        std::vector<std::string> lines;
        for (std::size_t at = head.find("\r\nMax-Forwards:"); at != std::string::npos;
             at = head.find("\r\nMax-Forwards:", at + 2))
        {
            const std::size_t from = head.find_first_not_of(' ', at + 15);
            lines.push_back(head.substr(from, head.find("\r\n", from) - from));
        }
        EXPECT_EQ(lines, std::vector<std::string>{row.maxForwards}) << head;
        ctx->sipVytTmCancelTimer(true);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        store->cleanUpHashTable(true);
        pSipTimerTxData = savedStore;
        sipCmnControl = saved;
        XLA::xlaSetDbPath("");
    }
}

// What the call keeps of the engine's SETUP before its INVITE: the
// call-completion recall mark with the parties the scanning service will
// hear of (an engine call-completion call, by either of its marks, that is
// not a call-independent connection; any other SETUP clears a mark left
// over), the endpoint id the SETUP names when the call has none, and the
// library's truncation of long QSIG for an endpoint that asks for it.
TEST_F(QsigEngineEventsTest, EngineSetupKeepsTheCallCompletionRecall)
{
    struct sCase
    {
        const char* name;
        int32_t completionIndicator;
        int32_t ccsMarker;
        int32_t callKind;
        bool callingNumber;
        bool recall;
        bool truncate;
    };
    const sCase cases[] = {
        {"call-completion call", 1, 0, 0, true, true, false},
        {"call marked by the scanning service", 0, 1, 0, true, true, false},
        {"without a calling number", 1, 0, 0, false, true, false},
        {"call-independent connection", 1, 1, 4, true, false, false},
        {"plain call clears the mark", 0, 0, 0, true, false, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(provisionGateway(0));
        const std::string callId = "qsig-setup-cc-" + std::to_string(++n) + "@t";
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = callTowardsTheGateway(callId, uri);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setEpId(0);
        ctx->m_qsigCcRecall = 1;
        ctx->m_bits.m_xlaEpAttrSipQTruncateMime = c.truncate ? 1 : 0;

        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        setup->m_callKind = c.callKind;
        setup->m_callCompletionIndicator = c.completionIndicator;
        setup->m_ccsCallMarker = c.ccsMarker;
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup->m_calledParty.m_e164.m_digits, "3001");
        if (c.callingNumber)
        {
            setParam(*setup, UCE_MSGPARAM_CALLING_PARTY);
            std::strcpy(setup->m_callingParty.m_address.m_e164.m_digits, "2001");
        }
        EXPECT_EQ(engineSetup(*appl, *setup, true), 0);

        EXPECT_EQ(ctx->m_qsigCcRecall, c.recall ? 1 : 0);
        EXPECT_EQ(ctx->getEpId(), 5) << "the SETUP's endpoint";
        EXPECT_EQ(cSipQsigFacade(*appl).isTruncateMIME(), c.truncate);
        if (c.recall)
        {
            // The saved elements as the reports to the scanning service
            // read them: the called one after its leading word.
            EXPECT_EQ(ctx->m_qsigData2[0], 1);
            EXPECT_STREQ(reinterpret_cast<const char*>(ctx->m_qsigData2 + 4 + 4), "3001");
            sUceOrigAddressElement calling{};
            std::memcpy(&calling, ctx->m_qsigData1, 203);
            EXPECT_STREQ(calling.m_address.m_e164.m_digits, c.callingNumber ? "2001" : "");
        }
        ctx->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
    }
}
}  // namespace

namespace
{
// The engine carries on the QSIG SETUP of another gateway whose transit
// counter (codeset 4) says count switches passed.
std::vector<uint8_t> setupWithTransitCount(uint8_t count)
{
    return {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x70, 0x05, 0xC1, '3', '0', '0', '1',
            0x94, 0x31, 0x01, static_cast<uint8_t>(0x80 | count)};
}

// The engine's SETUP towards a gateway carrying on a QSIG SETUP: one switch
// short of the configured transit limit it goes on (counter one higher);
// at the limit no INVITE is sent and the engine's call is released.
TEST_F(QsigEngineEventsTest, SetupAtTheTransitLimitIsRefused)
{
    const int limit = sipControl.m_start.sipqMaxTransitCount;
    sipControl.m_start.sipqMaxTransitCount = 5;
    int n = 0;
    for (const uint8_t count : {3, 5})
    {
        const bool refused = count == 5;
        SCOPED_TRACE(refused ? "at the limit" : "below it");
        ASSERT_TRUE(provisionGateway(0));
        const std::string callId = "qsig-setup-tc-" + std::to_string(++n) + "@t";
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = callTowardsTheGateway(callId, uri);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        engineMessagesSoFar();
        const std::string trace =
            qsigtest::tracedBy([&] { engineSetup(*appl, *setup, true, setupWithTransitCount(count)); });
        EXPECT_EQ(appl->getActiveDialog() == nullptr, refused) << "the INVITE's dialog";
        // A refused SETUP is not built into an INVITE.
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, "] FRN4061: Rejects the call"), refused) << trace;
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, "] SIPQ Appl: build QSIG Invite message."), !refused) << trace;
        // (The rig has no transport: an INVITE that went out fails there
        // and ends with a release of its own.)
        int refusals = 0;
        for (const sEngineMsg& m : engineBodiesSoFar())
        {
            auto rel = std::make_unique<cUceRelease>();
            std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
            if (m.messageId() == UCE_MSGTYPE_RELEASE && rel->m_causeValue == 128)
                ++refusals;
        }
        EXPECT_EQ(refusals, refused ? 1 : 0) << "the engine's call released as refused";
        EXPECT_EQ(appl->m_qsigState, refused ? cSipQsigAppl::eQsigTerminated : cSipQsigAppl::eQsigCalling);
        ctx->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
        qsigtest::freeQsigAppls({callId});
    }
    sipControl.m_start.sipqMaxTransitCount = limit;
}
}  // namespace

namespace
{
// The session-timer attribute of an endpoint (its second word).
constexpr uint32_t kSessionTimerAttr = 1u << 24;

// Session timers on a gateway call follow the gateway's session-timer
// attribute: without it the requests carry no session-timer lines; with
// it the first INVITE of the session offers the configured interval with
// this side refreshing, and a call that runs a session timer refreshes
// with the interval agreed. Supported names "timer" exactly when the
// timer runs; the INFO carries none of it.
TEST_F(QsigEngineEventsTest, TheGatewaysAttributeDecidesTheSessionTimerLines)
{
    struct sCase
    {
        const char* name;
        bool attribute;
        int32_t running;  // the running session's interval, 0: none
        const char* sessionExpires;  // nullptr: the configured interval
    };
    const sCase cases[] = {
        {"gateway without session timers", false, 0, ""},
        {"first offer of the session", true, 0, nullptr},
        {"a running session is refreshed", true, 1800, "1800;refresher=uac"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-st-" + std::to_string(++n) + "@t", false, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        appl->m_xlaEpAttrSessionTimerEnable = c.attribute;
        EXPECT_TRUE(appl->applicationSupportSessionTimerFeature());
        EXPECT_EQ(appl->isSessionTimerEnable(), c.attribute);
        if (c.running != 0)
        {
            cSipSessionTimer* timer = cSipSessionTimer::getNewSessionTimer(ctx, appl->getActiveDialog());
            ASSERT_NE(timer, nullptr);
            timer->m_sessionMinExpires = c.running;
            appl->addSessionTimerToList(timer);
        }
        const int configured = cSipSessionTimer::getDefaultSessionTimerMin(ctx);
        const std::string want =
            c.sessionExpires != nullptr ? c.sessionExpires : std::to_string(configured) + ";refresher=uac";

        // Ringing with SDP: a re-INVITE with the ALERTING.
        gSent.clear();
        auto ringing = std::make_unique<cUceAddrCompl>();
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_ADDR_COMPLETE, *ringing, true), 0);
        ASSERT_EQ(gSent.size(), 1u);
        ASSERT_EQ(gSent[0].method, "INVITE");
        const std::string& headers = gSent[0].headers;
        EXPECT_EQ(qsigtest::headerValue(headers, "Session-Expires"), want) << headers;
        const std::string minSe = want.empty() ? "" : want.substr(0, want.find(';'));
        EXPECT_EQ(qsigtest::headerValue(headers, "Min-SE"), minSe) << headers;
        const std::string supported = qsigtest::headerValue(headers, "Supported");
        EXPECT_EQ(supported.find("timer") != std::string::npos, c.attribute) << headers;

        // The answer without SDP goes in an INFO, without session-timer lines.
        gSent.clear();
        auto answer = std::make_unique<cUceAnswer>();
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, false), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        EXPECT_EQ(gSent[0].headers.find("Session-Expires"), std::string::npos) << gSent[0].headers;
        EXPECT_EQ(gSent[0].headers.find("Min-SE"), std::string::npos) << gSent[0].headers;
    }
}

// The INVITE of an engine SETUP towards a gateway with session timers
// keeps the QSIG SETUP it carried (the INVITE repeated after a 422 carries
// it again); a gateway without them keeps nothing.
TEST_F(QsigEngineEventsTest, TheInviteOfASessionTimerGatewayKeepsItsSetup)
{
    int n = 0;
    for (const bool attribute : {true, false})
    {
        SCOPED_TRACE(attribute ? "session timers" : "none");
        ASSERT_TRUE(provisionGateway(0, attribute ? kSessionTimerAttr : 0));
        const std::string callId = "qsig-st-setup-" + std::to_string(++n) + "@t";
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = callTowardsTheGateway(callId, uri);
        ASSERT_NE(appl, nullptr);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup->m_calledParty.m_e164.m_digits, "3001");
        EXPECT_EQ(engineSetup(*appl, *setup, true), 0);
        EXPECT_EQ(appl->isSessionTimerEnable(), attribute);
        const std::vector<uint8_t>* kept = appl->keptSetupSignalling();
        if (attribute)
        {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(qsigtest::qsigTypeOf(std::string(kept->begin(), kept->end())), 0x05);
            // The SETUP under the call's own call reference.
            EXPECT_EQ((*kept)[2] & 0x7F, cSipQsigFacade(*appl).getCRV() >> 8);
            EXPECT_EQ((*kept)[3], cSipQsigFacade(*appl).getCRV() & 0xFF);
        }
        else
        {
            EXPECT_EQ(kept, nullptr);
        }
        appl->getCallContext()->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
        qsigtest::freeQsigAppls({callId});
    }
}

// The INVITE of an engine SETUP names the address type of the call's
// destination: its target host when it has one, else its request-URI host.
TEST_F(QsigEngineEventsTest, TheInviteTracesTheAddressTypeOfItsDestination)
{
    struct sRow
    {
        const char* name;
        const char* requestHost;
        const char* targetHost;
        const char* line;
    } const rows[] = {
        {"IPv4 request-URI host", "10.0.0.7", "", "] Got the address type from the uri: addrType=2"},
        {"IPv6 request-URI host", "fd00::7", "", "] Got the address type from the uri: addrType=3"},
        {"IPv6 target host", "10.0.0.7", "fd00::8", "] Got the address type from the uri: addrType=3"},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(provisionGateway(0));
        const std::string callId = "qsig-addrtype-" + std::to_string(++n) + "@t";
        sTempUriData* uri = nullptr;
        cSipQsigAppl* appl = callTowardsTheGateway(callId, uri);
        ASSERT_NE(appl, nullptr);
        uri->m_reqUri.m_url.m_host = row.requestHost;
        uri->m_targetHost = row.targetHost;
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup->m_calledParty.m_e164.m_digits, "3001");
        const std::string traced = qsigtest::tracedBy([&] { engineSetup(*appl, *setup, true); });
        EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, row.line)) << traced;
        appl->getCallContext()->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
        qsigtest::freeQsigAppls({callId});
    }
}

// The dummy SDP of a message to the gateway speaks the address family of
// the call's destination: an early INVITE of a bearer call without the
// gateway's SDP, a call-independent connection's INVITE without the
// engine's, and that connection's 200 to the gateway's INVITE.
TEST_F(QsigEngineEventsTest, ADummySdpSpeaksTheAddressFamilyOfTheDestination)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int32_t callType;
        int32_t qsigState;
        bool response;  // the 200 to the gateway's INVITE, else an INVITE
        bool withSdp;
        const char* targetHost;
        const char* family;
    };
    const sCase cases[] = {
        {"early INVITE, IPv4 gateway", Q::eQsigCallBearer, Q::eQsigCalling, false, false, "10.0.0.8", "c=IN IP4 "},
        {"early INVITE, IPv6 gateway", Q::eQsigCallBearer, Q::eQsigCalling, false, false, "fd00::8", "c=IN IP6 "},
        {"connection's INVITE, IPv6 gateway", Q::eQsigCallCallback, Q::eQsigProceeding, false, true, "fd00::8",
         "c=IN IP6 "},
        {"connection's 200, IPv6 gateway", Q::eQsigCallMwi, Q::eQsigProceeding, true, false, "fd00::8", "c=IN IP6 "},
        {"connection's 200, IPv4 gateway", Q::eQsigCallMwi, Q::eQsigProceeding, true, false, "10.0.0.8",
         "c=IN IP4 "},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ev-dummy-family-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ctx->getSdpMsg()->m_nwSideSdp.clear();
        ctx->getSdpMsg()->m_uceSideSdp.clear();
        auto* uri = new sTempUriData;
        uri->m_reqUri.m_url.m_user = "3001";
        uri->m_reqUri.m_url.m_host = "10.0.0.7";
        uri->m_targetHost = c.targetHost;
        ctx->setTempUriData(uri);
        appl->setQsigState(c.qsigState);
        appl->m_callType = c.callType;
        gSent.clear();
        if (c.response)
            EXPECT_EQ(appl->sipqConstructAndSend200OK("INVITE", nullptr), 0);
        else
        {
            cSipCtxApplRequest request;
            request.m_ctx = ctx;
            request.m_method = "INVITE";
            if (c.withSdp)
                request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
            cSipEvent event;
            event.m_eventId = cSipEvent::eSendRequest;
            event.m_data = &request;
            appl->postProcessUserRequest(event);
        }
        ASSERT_FALSE(gSent.empty());
        const std::string& body = gSent.back().body;
        EXPECT_NE(body.find(std::string("\r\n") + c.family), std::string::npos) << body;
        ctx->setTempUriData(nullptr);
        delete uri;
        qsigtest::freeQsigAppls({callId});
    }
}

// A version 2 call whose SETUP went in its first INVITE tunnels nothing
// more in a re-INVITE before offer and answer are exchanged: the re-INVITE
// carries the session alone. A version 1 call's re-INVITE carries the
// engine's QSIG, before the exchange as after it; neither is a SETUP again.
TEST_F(QsigEngineEventsTest, AVersion2ReInviteBeforeTheExchangeCarriesTheSessionAlone)
{
    struct sCase
    {
        const char* name;
        bool v2;
        SMFacade::CallStates facadeState;
        uint32_t offerAnswer;
        bool sdpAlone;
    };
    const sCase cases[] = {
        {"version 2, SETUP sent, no exchange yet", true, SMFacade::Initiated, 0, true},
        {"version 2, proceeding, no exchange yet", true, SMFacade::Proceeding, 0, true},
        {"version 1, SETUP sent, no exchange yet", false, SMFacade::Initiated, 0, false},
        {"version 1, proceeding, no exchange yet", false, SMFacade::Proceeding, 0, false},
        {"version 1, exchanged", false, SMFacade::Initiated, kExchanged, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-reinv-setup-" + std::to_string(++n) + "@t", c.v2, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        appl->m_side = 2;
        cSipQsigFacade(*appl).setCallState(c.facadeState);
        gSent.clear();
        auto progress = std::make_unique<cUceProgress>();
        engineEvent(*appl, UCE_APPL_PROGRESS, *progress, true);
        std::vector<std::string> invites;
        for (const qsigtest::sSent& sent : gSent)
            if (sent.method == "INVITE")
                invites.push_back(qsigPartOf(sent));
        ASSERT_EQ(invites.size(), 1u);
        EXPECT_NE(qsigtest::qsigTypeOf(invites[0]), 0x05) << "no SETUP again";
        EXPECT_EQ(invites[0].empty(), c.sdpAlone) << "the session alone";
    }
}

// An engine message the library owes the gateway nothing for: no INFO;
// only a version 2 call whose offer and answer are exchanged takes that as
// done, anywhere else the message is reported as not carried.
TEST_F(QsigEngineEventsTest, AnInfoWithNothingToTunnel)
{
    struct sCase
    {
        const char* name;
        bool v2;
        uint32_t offerAnswer;
        int result;
    };
    const sCase cases[] = {
        {"version 2, exchanged", true, kExchanged, 0},
        {"version 2, offer pending", true, kOfferSent, 1},
        {"version 1, exchanged", false, kExchanged, 1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-info-none-" + std::to_string(++n) + "@t", c.v2, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        auto facility = std::make_unique<cUceFacility>();
        gSent.clear();
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_FACILITY, *facility, false), c.result);
        EXPECT_TRUE(gSent.empty());
    }
}
}  // namespace

// An ACK that owes the gateway the answer to the offer of its 200 OK
// carries the engine's SDP; an ACK asked without SDP carries none. (The
// version 1 ACK's result is that of the INFO that would carry its QSIG:
// here nothing is to be tunnelled, and no INFO goes.)
TEST_F(QsigEngineEventsTest, AnAckAnswersTheGatewaysOffer)
{
    struct sCase
    {
        const char* name;
        bool withSdp;
        bool answer;
    };
    const sCase cases[] = {
        {"answer owed", true, true},
        {"asked without SDP", false, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ev-ack-answer-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, false, kOfferReceived);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ASSERT_EQ(ctx->getSdpMsg()->m_nwSideSdp.sdpParse("v=0\r\no=- 3 3 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 "
                                                         "10.0.0.7\r\nt=0 0\r\na=sendonly\r\n"
                                                         "m=audio 6000 RTP/AVP 0\r\n",
                                                         0),
                  0);
        appl->setQsigState(cSipQsigAppl::eQsigActive);
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        if (c.withSdp)
            request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        cSipEvent event;
        event.m_eventId = UCE_APPL_MEDIA_INFO;
        event.m_data = &request;
        gSent.clear();
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->sipqConstructAndSendAck(&event), 1); });
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "ACK");
        EXPECT_EQ(carriesSdp(gSent[0]), c.answer) << gSent[0].body;
        // A body without QSIG says so; an ACK without any body builds none
        // and says nothing of QSIG.
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, "] Adding qsig body, 0 bytes"), c.answer) << trace;
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, "] INFO: No Body is being passed to the stack."), !c.answer)
            << trace;
        if (!c.answer)
        {
            EXPECT_EQ(trace.find("Adding qsig body"), std::string::npos) << trace;
        }
    }
}
// An INVITE asked with SDP before the engine has given any: while the
// bearer call still proceeds it offers the gateway's own SDP with the media
// port closed; later it carries none.
TEST_F(QsigEngineEventsTest, AnInviteBeforeTheEnginesSdpOffersTheGatewaysWithItsPortClosed)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        int32_t qsigState;
        int32_t callType;
        bool closedOffer;
    };
    const sCase cases[] = {
        {"proceeding bearer call", Q::eQsigProceeding, Q::eQsigCallBearer, true},
        {"proceeding call of no type yet", Q::eQsigProceeding, Q::eQsigCallUnknown, true},
        {"active bearer call", Q::eQsigActive, Q::eQsigCallBearer, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ev-initial-invite-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->sipDeleteUceSideSdp();
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ASSERT_EQ(ctx->getSdpMsg()->m_nwSideSdp.sdpParse("v=0\r\no=- 3 3 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 "
                                                         "10.0.0.7\r\nt=0 0\r\nm=audio 6000 RTP/AVP 0\r\n",
                                                         0),
                  0);
        appl->setQsigState(c.qsigState);
        appl->m_callType = c.callType;
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_method = "INVITE";
        request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        cSipEvent event;
        event.m_eventId = cSipEvent::eSendRequest;
        event.m_data = &request;
        gSent.clear();
        appl->postProcessUserRequest(event);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INVITE");
        EXPECT_EQ(gSent[0].body.find("m=audio 0 ") != std::string::npos, c.closedOffer) << gSent[0].body;
        EXPECT_EQ(gSent[0].body.find("m=audio 6000"), std::string::npos) << gSent[0].body;
    }
}
// Before the call is set up, an INVITE or ACK asked without SDP carries
// the gateway's own SDP with its media port closed where one is owed (an
// INVITE always, an ACK answering the offer of the gateway's 200 OK); a
// version 1 gateway's call then waits for the real media (WAITING-SDP).
TEST_F(QsigEngineEventsTest, ARequestBeforeTheSetUpCarriesTheGatewaysSdpPortClosed)
{
    using Q = cSipQsigAppl;
    struct sCase
    {
        const char* name;
        const char* method;
        bool v2;
        int32_t qsigState;
        uint32_t offerAnswer;
        bool closedSdp;
        int32_t stateAfter;
    };
    const sCase cases[] = {
        {"ACK owing the answer", "ACK", true, Q::eQsigProceeding, kOfferReceived, true, Q::eQsigProceeding},
        {"ACK owing nothing", "ACK", true, Q::eQsigProceeding, kExchanged, false, Q::eQsigProceeding},
        {"ACK of an active call", "ACK", true, Q::eQsigActive, kOfferReceived, false, Q::eQsigActive},
        {"INVITE while calling", "INVITE", true, Q::eQsigCalling, kExchanged, true, Q::eQsigCalling},
        {"INVITE to a version 1 gateway", "INVITE", false, Q::eQsigProceeding, kExchanged, true, Q::eQsigWaitingSdp},
        {"ACK to a version 1 gateway", "ACK", false, Q::eQsigProceeding, kExchanged, false, Q::eQsigWaitingSdp},
        {"ACK of an active version 1 call", "ACK", false, Q::eQsigActive, kExchanged, false, Q::eQsigActive},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ev-early-request-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, c.v2, c.offerAnswer);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ASSERT_EQ(ctx->getSdpMsg()->m_nwSideSdp.sdpParse("v=0\r\no=- 3 3 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 "
                                                         "10.0.0.7\r\nt=0 0\r\nm=audio 6000 RTP/AVP 0\r\n",
                                                         0),
                  0);
        appl->setQsigState(c.qsigState);
        appl->m_callType = Q::eQsigCallBearer;
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_method = c.method;
        cSipEvent event;
        event.m_eventId = std::string(c.method) == "ACK" ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest;
        event.m_data = &request;
        gSent.clear();
        appl->postProcessUserRequest(event);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, c.method);
        EXPECT_EQ(gSent[0].body.find("m=audio 0 ") != std::string::npos, c.closedSdp) << gSent[0].body;
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
    }
}

// An INVITE built without SDP again after a 422 goes without one only for
// the offer-less set-up of a version 2 gateway with session timers (no
// offer or answer yet, an offer expected); every other repeat carries the
// gateway's SDP with its port closed, as any early INVITE does.
TEST_F(QsigEngineEventsTest, AnInviteAfterA422GoesWithoutSdpOnlyForAnOfferLessVersion2Session)
{
    struct sCase
    {
        const char* name;
        bool v2;
        bool sessionTimer;
        bool offerExpected;
        bool closedSdp;
    };
    const sCase cases[] = {
        {"offer-less version 2 session", true, true, true, false},
        {"version 1 gateway", false, true, true, true},
        {"version 2 without session timers", true, false, true, true},
        {"version 2, no offer expected", true, true, false, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ev-422-repeat-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId, c.v2, 0);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ASSERT_EQ(ctx->getSdpMsg()->m_nwSideSdp.sdpParse("v=0\r\no=- 3 3 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 "
                                                         "10.0.0.7\r\nt=0 0\r\nm=audio 6000 RTP/AVP 0\r\n",
                                                         0),
                  0);
        appl->setQsigState(cSipQsigAppl::eQsigCalling);
        appl->m_callType = cSipQsigAppl::eQsigCallBearer;
        appl->m_xlaEpAttrSessionTimerEnable = c.sessionTimer;
        appl->m_422ResponseInvite = true;
        ctx->m_bits.m_offerAnswerState = 0;
        ctx->m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_method = "INVITE";
        cSipEvent event;
        event.m_eventId = cSipEvent::eSendRequest;
        event.m_data = &request;
        gSent.clear();
        appl->postProcessUserRequest(event);
        appl->m_422ResponseInvite = false;
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INVITE");
        EXPECT_EQ(gSent[0].body.find("m=audio 0 ") != std::string::npos, c.closedSdp) << gSent[0].body;
    }
}

// A call whose QSIG call type is none of bearer, call-back, message
// waiting or network pickup (a record damaged on its way) gets no request
// built: the engine's facility and media change are refused, nothing goes
// to the gateway.
TEST_F(QsigEngineEventsTest, ACallOfNoKnownTypeSendsNoRequest)
{
    for (const int32_t eventId : {UCE_APPL_FACILITY, UCE_APPL_MEDIA_INFO})
    {
        SCOPED_TRACE(eventId);
        cSipQsigAppl* appl = gatewayCall("qsig-ev-untyped-" + std::to_string(eventId) + "@t", true, kExchanged);
        ASSERT_NE(appl, nullptr);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Active);
        appl->setQsigState(cSipQsigAppl::eQsigActive);
        appl->getCallContext()->setCallState(eCompleted, false);
        appl->m_callType = cSipQsigAppl::eQsigCallUnknown;
        gSent.clear();
        int rc = 0;
        if (eventId == UCE_APPL_FACILITY)
        {
            auto facility = std::make_unique<cUceFacility>();
            rc = engineEvent(*appl, UCE_APPL_FACILITY, *facility, false);
        }
        else
        {
            auto info = std::make_unique<cUceMediaInfo>();
            rc = engineEvent(*appl, UCE_APPL_MEDIA_INFO, *info, true);
        }
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(gSent.empty()) << gSent.front().method;
    }
}

// An ANSWER asking for the media to be negotiated again: a bearer call
// queues a media request of its own, run as soon as the SIP exchange
// allows, and the request is taken; a call-independent connection has no
// media to negotiate and keeps nothing queued.
TEST_F(QsigEngineEventsTest, AnAnswerAskingForRenegotiationQueuesAMediaRequest)
{
    struct sCase
    {
        const char* name;
        cSipQsigAppl::eQsigCallType type;
        bool queued;
    } const cases[] = {
        {"bearer call", cSipQsigAppl::eQsigCallBearer, true},
        {"call-back connection", cSipQsigAppl::eQsigCallCallback, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-ev-reneg-" + std::to_string(++n) + "@t", false, kExchanged);
        ASSERT_NE(appl, nullptr);
        appl->m_callType = c.type;
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_renegotiateSdp = 1;
        gSent.clear();
        auto msg = std::make_unique<cUceAnswer>();
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *msg, false), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_EQ(ctx->hasQueuedMediaOfType(UCE_MSGTYPE_MWC_INFO), c.queued);
        EXPECT_EQ(ctx->queuedMediaCount(), c.queued ? 1 : 0);
        EXPECT_EQ(ctx->m_bits.m_renegotiateSdp, c.queued ? 0u : 1u);
        ctx->deleteQMediaPtrList();
    }
}

// The engine's RELEASE that goes to the gateway in an INFO is the call's
// last engine message, unless the engine's acknowledgement came already.
TEST_F(QsigEngineEventsTest, AReleaseSentInAnInfoIsTheLastEngineMessage)
{
    struct sCase
    {
        const char* name;
        int32_t before;
        int32_t after;
    } const cases[] = {
        {"after the answer", UCE_MSGTYPE_ANSWER, UCE_MSGTYPE_RELEASE},
        {"after the acknowledgement", UCE_MSGTYPE_RELEASEACK, UCE_MSGTYPE_RELEASEACK},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-ev-rel-last-" + std::to_string(++n) + "@t", true, kExchanged);
        ASSERT_NE(appl, nullptr);
        auto answer = std::make_unique<cUceAnswer>();
        ASSERT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, false), 0);
        gSent.clear();
        appl->getCallContext()->m_lastUceEvent = c.before;
        auto release = std::make_unique<cUceRelease>();
        release->m_causeValue = 16;
        cSipEvent event;
        m_platform = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(release->sendLength()), release.get()};
        m_request = cSipCtxApplRequest{};
        m_request.m_ctx = appl->getCallContext();
        m_request.m_uceMsg = &m_platform;
        event.m_eventId = UCE_APPL_RELEASE;
        event.m_data = &m_request;
        EXPECT_EQ(appl->sipqConstructAndSendInfo(event), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].method, "INFO");
        EXPECT_EQ(appl->getCallContext()->m_lastUceEvent, c.after);
    }
}

// A gateway contact without a connection of its own takes the process's
// default connection path, unless the node signals over a second network:
// then the contact's provisioned path says which network to use.
TEST_F(QsigEngineEventsTest, GatewayContactWithoutConnectionTakesTheDefaultPath)
{
    const int32_t defaultPath = cConnHdl::defConnPath;
    cConnHdl::defConnPath = 1;
    struct sCase
    {
        const char* name;
        bool secondNetwork;
        int32_t connPath;
        int32_t expected;
    } const cases[] = {
        {"one network: the default path", false, 3, 1},
        {"second network: the provisioned path", true, 3, 3},
        {"second network, path out of range", true, 5, 0},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(provisionGateway(0));
        XLA::XlaContact xc;
        xc.m_bindingId = 60;
        std::strcpy(xc.m_host, "10.0.0.7");
        std::strcpy(xc.m_contactUri, "sip:gw@10.0.0.7");
        xc.m_port = 5060;
        xc.m_connId = -1;
        xc.m_connPath = c.connPath;
        ASSERT_EQ(XLA::xlaProvisionContact(5, xc), 0);
        const std::string callId = "qsig-url-path-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(5);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        sipCmnControl.m_switchSourceIp = c.secondNetwork;
        sTempUriData uri;
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_epId = 5;
        EXPECT_EQ(appl->updateApplicationUrlData(ctx, nullptr, reply, &uri), 0);
        EXPECT_EQ(uri.m_connHdl.m_connId, -1);
        EXPECT_EQ(uri.m_connHdl.m_connPath, c.expected);
        sipCmnControl.m_switchSourceIp = false;
        XLA::xlaSetDbPath("");
    }
    cConnHdl::defConnPath = defaultPath;
}

// The engine's SETUP of a call whose request record is gone makes a dialog
// it cannot fill: nothing is sent, the call is left without an active
// dialog, so that a later message is not sent in the empty one, and the
// dialog goes with the application (the fixture's end checks the pool).
TEST_F(QsigEngineEventsTest, ASetupWithoutItsTargetLeavesNoActiveDialog)
{
    ASSERT_TRUE(provisionGateway(0));
    sTempUriData* uri = nullptr;
    cSipQsigAppl* appl = callTowardsTheGateway("qsig-setup-no-target@t", uri);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setTempUriData(nullptr);
    delete uri;
    gSent.clear();
    auto setup = std::make_unique<cUceSetup>();
    setup->m_endPointId = 5;
    EXPECT_NE(engineSetup(*appl, *setup, true), 0);
    EXPECT_TRUE(gSent.empty());
    EXPECT_EQ(appl->getActiveDialog(), nullptr);
    XLA::xlaSetDbPath("");
}

// The gateway's BYE that the engine is told of first: the RELEASE goes to
// the engine and the call waits for its acknowledgement in Terminating
// under the acknowledgement's supervision, so that an engine that never
// acknowledges does not keep the call for ever; the 200 OK waits.
TEST_F(QsigEngineEventsTest, AByeOfTheGatewayWaitsForTheEnginesAcknowledgementUnderSupervision)
{
    const std::string callId = "qsig-bye-supervised@t";
    cSipQsigAppl* appl = gatewayCall(callId, true, kExchanged);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    engineMessagesSoFar();
    gSent.clear();
    auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-b3\r\n"
                                     "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                     "Call-ID: " + callId + "\r\nCSeq: 2 BYE\r\nMax-Forwards: 70\r\n"
                                     "Content-Length: 0\r\n\r\n");
    sSipEventData data;
    data.m_msg = bye.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::eRequest;
    event.m_data = &data;
    EXPECT_EQ(appl->postProcessBye(event), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_TRUE(gSent.empty()) << "the 200 OK waits for the acknowledgement";
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
    EXPECT_NE(ctx->m_uceReleaseSent, 0);
}

// A clearing that the library decides on itself while it decodes the
// gateway's QSIG (an unrecognised operation whose interpretation is "clear
// call": cause 63) reaches the engine as a RELEASE with the library's cause,
// not the normal clearing of the RELEASE built for it.
TEST_F(QsigEngineEventsTest, AClearingTheLibraryAsksForReachesTheEngineWithItsCause)
{
    // FACILITY: an invoke of operation 99 (unknown), unrecognised invokes
    // clear the call.
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x0C, 0x9F, 0x8B, 0x01,
                                           0x01, 0xA1, 0x06, 0x02, 0x01, 0x47, 0x02, 0x01, 0x63};
    cSipQsigAppl* appl = gatewayCall("qsig-lib-clear@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    appl->setQsigState(cSipQsigAppl::eQsigActive);
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    facade.setCallState(SMFacade::Active);
    ASSERT_TRUE(facade.isInterworking());
    engineMessagesSoFar();
    std::vector<uint8_t> qsig = facility;
    appl->sipqHandleQSIG(qsig, facade);
    const std::vector<sEngineMsg> got = engineBodiesSoFar();
    const auto release = std::find_if(got.begin(), got.end(),
                                      [](const sEngineMsg& m) { return m.messageId() == UCE_MSGTYPE_RELEASE; });
    ASSERT_NE(release, got.end());
    cUceRelease rel{};
    std::memcpy(static_cast<void*>(&rel), release->body.data(), std::min(release->body.size(), sizeof rel));
    EXPECT_EQ(rel.m_causeValue, 63);
}

// A multi-way call information that the library does not ask for is
// dropped with the line that ends in a full stop (as the RELEASE's does).
TEST_F(QsigEngineEventsTest, AMultiWayInformationTheLibraryDoesNotAskForIsTraced)
{
    // FACILITY: an invoke of operation 99 (unknown), unrecognised invokes
    // clear the call; a secure-path invoke came before, so the FACILITY goes
    // as a multi-way call information, which the clearing leaves unsent (the
    // RELEASE follows it).
    const std::vector<uint8_t> facility = {0x08, 0x02, 0x80, 0x01, 0x62, 0x1C, 0x0C, 0x9F, 0x8B, 0x01,
                                           0x01, 0xA1, 0x06, 0x02, 0x01, 0x47, 0x02, 0x01, 0x63};
    cSipQsigAppl* appl = gatewayCall("qsig-mwci-not-asked@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    appl->setQsigState(cSipQsigAppl::eQsigActive);
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    facade.setCallState(SMFacade::Active);
    facade.setReceived_SpeInv();
    engineMessagesSoFar();
    const std::string trace = qsigtest::tracedBy([&] {
        std::vector<uint8_t> qsig = facility;
        appl->sipqHandleQSIG(qsig, facade);
    });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] INFO: Library did not request sending UCE message.")) << trace;
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
}

// A basic call's held CONNECT is done with once a CONNECT was handled: the
// owning process frees it and the application holds no reference any more.
TEST_F(QsigEngineEventsTest, TheHeldConnectIsDroppedOnceAConnectWasHandled)
{
    const std::vector<uint8_t> connect = {0x08, 0x02, 0x80, 0x01, 0x07};
    cSipQsigAppl* appl = gatewayCall("qsig-held-connect@t", true, kExchanged);
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    facade.setCallState(SMFacade::Delivered);
    appl->setApplQsigMime(connect);
    ASSERT_NE(appl->queuedQsigMime(), nullptr);
    std::vector<uint8_t> qsig = connect;
    appl->sipqHandleQSIG(qsig, facade);
    EXPECT_EQ(appl->queuedQsigMime(), nullptr);
    engineMessagesSoFar();
}

// Every INVITE and INFO to the gateway goes in a transaction of a branch of
// its own ("z9hG4bKSNCLLC", the time of day to the microsecond and a random
// number), two made in the same second too; the BYE leaves its branch to
// the dialog layer.
TEST_F(QsigEngineEventsTest, EveryInviteAndInfoGoesWithABranchOfItsOwn)
{
    cSipQsigAppl* appl = gatewayCall("qsig-branch@t", false, kExchanged);
    ASSERT_NE(appl, nullptr);
    auto ringing = std::make_unique<cUceAddrCompl>();
    auto progress = std::make_unique<cUceProgress>();
    auto answer = std::make_unique<cUceAnswer>();
    gSent.clear();
    const std::string trace = qsigtest::tracedBy([&] {
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_ADDR_COMPLETE, *ringing, true), 0);
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_PROGRESS, *progress, false), 0);
        EXPECT_EQ(engineEvent(*appl, UCE_APPL_ANSWER, *answer, true), 0);
    });
    std::vector<std::string> methods;
    for (const auto& s : gSent)
        methods.push_back(s.method);
    ASSERT_EQ(methods, (std::vector<std::string>{"INVITE", "INFO", "INVITE"}));
    constexpr std::string_view kPrefix = "z9hG4bKSNCLLC";
    for (const auto& s : gSent)
    {
        SCOPED_TRACE(s.method);
        ASSERT_EQ(s.branch.rfind(kPrefix, 0), 0u) << s.branch;
        const std::string digits = s.branch.substr(kPrefix.size());
        EXPECT_GT(digits.size(), 10u) << s.branch;
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << s.branch;
    }
    EXPECT_NE(gSent[0].branch, gSent[1].branch);
    EXPECT_NE(gSent[0].branch, gSent[2].branch);
    EXPECT_NE(gSent[1].branch, gSent[2].branch);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] create branch")) << trace;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "]  set branch")) << trace;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] Branch=" + gSent[1].branch)) << trace;

    gSent.clear();
    ASSERT_EQ(appl->sipqConstructAndSendBye({}), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "BYE");
    EXPECT_TRUE(gSent[0].branch.empty()) << gSent[0].branch;
}

// A version 2 call whose SETUP went in its first INVITE and whose offer and
// answer are not yet exchanged: the engine's media change without SDP goes
// in a re-INVITE that tunnels nothing, still without SDP and with the
// header lines the engine passed on.
TEST_F(QsigEngineEventsTest, AReInviteThatTunnelsNothingKeepsTheRequestsHeaderLinesAndSdpChoice)
{
    cSipQsigAppl* appl = gatewayCall("qsig-reinv-lines@t", true, 0);
    ASSERT_NE(appl, nullptr);
    appl->m_side = 2;
    appl->setQsigState(cSipQsigAppl::eQsigRinging);
    cSipQsigFacade(*appl).setCallState(SMFacade::Proceeding);
    auto media = std::make_unique<cUceMediaInfo>();
    media->m_action = 1;
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(media->sendLength()), media.get()};
    cSipCtxApplRequest request;
    request.m_ctx = appl->getCallContext();
    request.m_uceMsg = &platform;
    request.m_headerText = "Subject: hello\r\n";
    cSipEvent event;
    event.m_eventId = UCE_APPL_MEDIA_INFO;
    event.m_data = &request;
    gSent.clear();
    EXPECT_EQ(appl->postProcessUCEMediaInfo(event), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INVITE");
    EXPECT_FALSE(carriesSdp(gSent[0])) << gSent[0].body;
    EXPECT_TRUE(qsigPartOf(gSent[0]).empty()) << "nothing tunnelled";
    EXPECT_NE(gSent[0].headers.find("Subject: hello\r\n"), std::string::npos) << gSent[0].headers;
}
