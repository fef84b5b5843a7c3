// Engine messages of a QSIG call: what is held back while the gateway's SDP
// is awaited, and what a version 2 gateway changes in the SDP exchange.
#include "sipQsigAppl.h"
#include "OpRtt.h"
#include "sipTrace.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipInfoHandler.h"
#include "LnqtmLintraNQ.h"
#include "Q931Elements.h"
#include "uceActionFixture.h"

#include <regex>

namespace
{
constexpr uint32_t kNone = 0;
constexpr uint32_t kOfferSent = 1;
constexpr uint32_t kOfferRcvd = 2;
constexpr uint32_t kExchanged = 3;

// A QSIG call's application: the recording application with a QSIG record;
// the PROGRESS and ADDRCOMPL of a QSIG call come as requests.
class cQsigRecordingAppl : public cRecordingAppl
{
public:
    cSipQsigAppl* getQsigAppl() const override { return m_qsig; }
    int process_event(cSipEvent& e) override
    {
        if (e.m_eventId != UCE_APPL_PROGRESS && e.m_eventId != UCE_APPL_ADDR_COMPLETE)
            return cRecordingAppl::process_event(e);
        const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
        sSeen s;
        s.event = e.m_eventId;
        s.flags = req->m_flags;
        s.signalling = req->m_signallingBody;
        s.body = req->m_transitBody;
        s.headers = req->m_headerText;
        seen.push_back(s);
        return 0;
    }
    // The QSIG application takes the engine's RELEASE with its tunnelled
    // bytes itself.
    int sipAppProcessUCEEventRelease(cSipCtxApplRequest& req) override
    {
        sSeen s;
        s.event = UCE_APPL_RELEASE;
        s.signalling = req.m_signallingBody;
        seen.push_back(s);
        return 0;
    }
    cSipQsigAppl* m_qsig = nullptr;
};

class UceQsigTest : public UceActionTest
{
protected:
    void SetUp() override
    {
        UceActionTest::SetUp();
        m_qsig.initQsigCall();
        m_qsigAppl.m_qsig = &m_qsig;
        m_ctx.setSipAppl(&m_qsigAppl);
        m_qsigAppl.setCallContext(&m_ctx);
        m_ctx.setApplKind(SIP_APPL_QSIG);
        m_qsigAppl.answerIsRequest = true;
        m_qsigAppl.mediaInfoIsRequest = true;
    }
    void TearDown() override
    {
        m_ctx.deleteQMediaPtrList();
        m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
        UceActionTest::TearDown();
    }
    static std::vector<uint8_t> answerBody(int sdpVersion)
    {
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = 1;
        if (sdpVersion != 0)
        {
            auto media = engineMedia(eActionRequest, sdpVersion);
            static_assert(sizeof answer->m_sdpNegotiator == sizeof media->m_sdpNegotiator);
            std::memcpy(&answer->m_sdpNegotiator, &media->m_sdpNegotiator, sizeof answer->m_sdpNegotiator);
            setParam(*answer, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        }
        return bytesOf(*answer, cUceAnswer::kFixedLength);
    }
    cSipQsigAppl m_qsig{};
    cQsigRecordingAppl m_qsigAppl;
};
}  // namespace

// An engine ANSWER of a QSIG call waits in the queue while the gateway's
// SDP is still to come; otherwise it goes to the application at once.
TEST_F(UceQsigTest, AnswerWaitsForTheGatewaysSdp)
{
    struct sCase
    {
        const char* name;
        bool offerExpected;
        uint32_t oa;
        bool sdpSent;  // the application sent an SDP itself
        bool bound;    // a QSIG record is bound to the application
        bool queued;
    } const cases[] = {
        {"offer expected", true, kNone, false, true, true},
        {"answer to an offer not ours", false, kOfferSent, false, true, true},
        {"answer to our own offer", false, kOfferSent, true, true, false},
        {"exchange done", false, kExchanged, false, true, false},
        {"offer received", false, kOfferRcvd, false, true, false},
        {"no QSIG record", true, kNone, false, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.deleteQMediaPtrList();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        m_ctx.m_bits.m_offerAnswerState = c.oa;
        m_qsig.m_sdpSent = c.sdpSent;
        m_qsigAppl.m_qsig = c.bound ? &m_qsig : nullptr;
        std::vector<uint8_t> body = answerBody(0);
        EXPECT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.queued ? 1 : 0);
        EXPECT_EQ(m_ctx.hasQueuedMediaOfType(UCE_MSGTYPE_ANSWER), c.queued);
        EXPECT_EQ(m_qsigAppl.seen.size(), c.queued ? 0u : 1u);
        EXPECT_EQ(m_ctx.getCallState(), c.queued ? eProceeding : eCompleted);
    }
    m_qsigAppl.m_qsig = &m_qsig;
}

// A version 2 gateway leads the SDP exchange: the engine's ANSWER leaves
// it as it stands; a version 1 gateway's exchange moves on as any call's.
TEST_F(UceQsigTest, VersionTwoKeepsTheExchangeOpen)
{
    struct sCase
    {
        const char* name;
        bool v2;
        uint32_t oaBefore;
        uint32_t oaAfter;
    } const cases[] = {
        {"v1, offer received", false, kOfferRcvd, kExchanged},
        {"v2, offer received", true, kOfferRcvd, kOfferRcvd},
        {"v1, nothing yet", false, kNone, kOfferSent},
        {"v2, nothing yet", true, kNone, kNone},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_bits.m_offerExpected = 0;
        m_ctx.m_bits.m_offerAnswerState = c.oaBefore;
        m_qsig.m_sipqV2 = c.v2;
        EXPECT_EQ(isSipqV2(&m_ctx), c.v2);
        std::vector<uint8_t> body = answerBody(3);
        EXPECT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
        ASSERT_EQ(m_qsigAppl.seen.size(), 1u);
        EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, c.oaAfter);
    }
    m_qsig.m_sipqV2 = false;
    // Not a QSIG call: no version 2 whatever its record says.
    m_qsig.m_sipqV2 = true;
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
    EXPECT_FALSE(isSipqV2(&m_ctx));
    m_ctx.setApplKind(SIP_APPL_QSIG);
    m_qsig.m_sipqV2 = false;
}

// A version 2 gateway that already got an SDP of the application needs the
// engine's changed SDP in a renegotiation.
TEST_F(UceQsigTest, ChangedSdpAfterOurOwnSdpRenegotiates)
{
    struct sCase
    {
        const char* name;
        bool v2;
        bool sdpSent;
        bool renegotiate;
    } const cases[] = {
        {"v2, our SDP sent", true, true, true},
        {"v2, no SDP of ours", true, false, false},
        {"v1, our SDP sent", false, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        auto held = engineMedia(eActionRequest, 1);
        m_ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));
        m_ctx.m_bits.m_offerExpected = 0;
        m_ctx.m_bits.m_offerAnswerState = kExchanged;
        m_qsig.m_sipqV2 = c.v2;
        m_qsig.m_sdpSent = c.sdpSent;
        std::vector<uint8_t> body = answerBody(4);
        EXPECT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
        EXPECT_EQ(m_ctx.m_bits.m_renegotiateSdp, c.renegotiate ? 1u : 0u);
        ASSERT_EQ(m_qsigAppl.seen.size(), 1u);
        EXPECT_NE(m_qsigAppl.seen[0].flags & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
    }
    m_qsig.m_sipqV2 = false;
    m_qsig.m_sdpSent = false;
}

// The PROGRESS of a QSIG call: held while a version 2 gateway's SDP is
// awaited before the call is active; else passed on with its QSIG bytes;
// without an application the call is released.
TEST_F(UceQsigTest, ProgressIsHeldOrPassedOn)
{
    const uint8_t qsigBytes[] = {0x08, 0x02, 0x80, 0x01, 0x03};
    struct sCase
    {
        const char* name;
        bool v2;
        int32_t qsigState;
        bool offerExpected;
        uint32_t oa;
        bool withAppl;
        bool queued;
        bool released;
    } const cases[] = {
        {"v2 waiting for an offer", true, cSipQsigAppl::eQsigCalling, true, kNone, true, true, false},
        {"v2 waiting for an answer", true, cSipQsigAppl::eQsigRinging, false, kOfferSent, true, true, false},
        {"v2 already active", true, cSipQsigAppl::eQsigActive, true, kNone, true, false, false},
        {"v2, nothing awaited", true, cSipQsigAppl::eQsigCalling, false, kExchanged, true, false, false},
        {"v1 waiting", false, cSipQsigAppl::eQsigCalling, true, kNone, true, false, false},
        {"no application", false, cSipQsigAppl::eQsigCalling, false, kNone, false, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.deleteQMediaPtrList();
        m_ctx.setCallState(eCallProceeding, false);
        m_ctx.m_lastSipEvent = 0;
        m_qsig.m_sipqV2 = c.v2;
        m_qsig.m_qsigState = c.qsigState;
        m_ctx.m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        m_ctx.m_bits.m_offerAnswerState = c.oa;
        auto progress = std::make_unique<cUceProgress>();
        progress->m_smType = 1;
        progress->m_pduInfo.init(progress->m_pduLength, cUcePduInfo::kControlValue);
        progress->m_pduInfo.addData(qsigBytes, sizeof qsigBytes, cUcePduInfo::PDU_QSIG_DATA, progress->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*progress, progress->sendLength());
        // The application type stays QSIG; without the application object
        // the call cannot go on.
        if (!c.withAppl)
            m_ctx.setSipAppl(nullptr);
        const int rc = uceEventProgressContinueQsig(
            &m_ctx, std::make_unique<VytComMsg_t>(VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL),
                                                              VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                                                              body.data()})
                        .get());
        EXPECT_EQ(rc, c.released ? 1 : 0);
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.queued ? 1 : 0);
        if (!c.withAppl)
            m_ctx.setSipAppl(&m_qsigAppl);
        if (c.queued || c.released)
            EXPECT_TRUE(m_qsigAppl.seen.empty());
        else
        {
            ASSERT_EQ(m_qsigAppl.seen.size(), 1u);
            EXPECT_EQ(m_qsigAppl.seen[0].event, UCE_APPL_PROGRESS);
            EXPECT_EQ(m_qsigAppl.seen[0].signalling, std::vector<uint8_t>(qsigBytes, qsigBytes + sizeof qsigBytes));
            EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_SESSIONPROGRESS);
        }
        const std::vector<int32_t> toEngine = types(drain(c.released ? 2000 : 200));
        EXPECT_EQ(toEngine, c.released ? std::vector<int32_t>{UCE_MSGTYPE_RELEASE} : std::vector<int32_t>{});
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_qsig.m_sipqV2 = false;

    // Through the state table: the engine's PROGRESS of a QSIG call takes
    // the QSIG road.
    m_qsigAppl.seen.clear();
    m_ctx.setCallState(eProceeding, false);
    m_ctx.m_bits.m_offerExpected = 0;
    m_ctx.m_bits.m_offerAnswerState = kNone;
    auto progress = std::make_unique<cUceProgress>();
    progress->m_smType = 1;
    std::vector<uint8_t> body = bytesOf(*progress, cUceProgress::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 0);
    ASSERT_EQ(m_qsigAppl.seen.size(), 1u);
    EXPECT_EQ(m_qsigAppl.seen[0].event, UCE_APPL_PROGRESS);
}

// Media information behind a held ANSWER of a version 2 gateway call waits
// behind it; a version 1 call in the same case goes on.
TEST_F(UceQsigTest, MediaInfoWaitsBehindAHeldAnswer)
{
    // Before the answer the application gets the media information as a
    // provisional response.
    m_qsigAppl.mediaInfoIsRequest = false;
    for (const bool v2 : {true, false})
    {
        SCOPED_TRACE(v2 ? "v2" : "v1");
        m_qsigAppl.seen.clear();
        m_ctx.deleteQMediaPtrList();
        m_ctx.setUaType(UA_SERVER);
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_bits.m_offerExpected = 1;
        m_ctx.m_bits.m_offerAnswerState = kNone;
        m_qsig.m_sipqV2 = v2;
        std::vector<uint8_t> answer = answerBody(0);
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, answer), 0);
        ASSERT_EQ(m_ctx.queuedMediaCount(), 1);
        auto info = engineMedia(eActionRequest, 2);
        std::vector<uint8_t> body = bytesOf(*info, cUceMediaInfo::kFixedLength);
        run(UCE_MSGTYPE_MEDIAINFO, body);
        EXPECT_EQ(m_ctx.queuedMediaCount(), v2 ? 2 : 1);
        EXPECT_EQ(m_qsigAppl.seen.empty(), v2);
        m_ctx.sipVytTmCancelTimer(true);
        drain(200);
    }
    m_qsig.m_sipqV2 = false;
}

// The PROGRESS the QSIG application forms for the engine: alert type of
// the response, the QSIG bytes and the header text in its data, and the
// call's SDP when it has one; nothing is sent.
TEST_F(UceQsigTest, ProgressFormedForTheEngine)
{
    const uint8_t qsigBytes[] = {0x08, 0x02, 0x80, 0x01, 0x01, 0x1e, 0x02};
    for (const bool withSdp : {false, true})
    {
        SCOPED_TRACE(withSdp ? "with SDP" : "without SDP");
        m_ctx.setAlertInfoPending(true);
        if (withSdp)
        {
            auto held = engineMedia(eActionRequest, 5);
            m_ctx.sipUpdateNetworkSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));
            m_ctx.setSdpState(true);
        }
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(m_ctx.sipFormUceProgressMessage(SIP_MSG_SESSIONPROGRESS, "X-Trans: 1", nullptr, *progress,
                                                  qsigBytes, sizeof qsigBytes),
                  0);
        EXPECT_EQ(progress->m_eventType, getUceAlertType(SIP_MSG_SESSIONPROGRESS));
        EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_SM_TYPE));
        EXPECT_EQ(progress->m_smType, 1);
        EXPECT_FALSE(m_ctx.isAlertInfoPending());
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(progress->m_pduInfo.getTLV(cUcePduInfo::PDU_QSIG_DATA, &length, &data), PDU_OK);
        EXPECT_EQ(std::vector<uint8_t>(data, data + length),
                  std::vector<uint8_t>(qsigBytes, qsigBytes + sizeof qsigBytes));
        EXPECT_EQ(reinterpret_cast<cSdpNegotiator&>(progress->m_sdpNegotiator).isSdpPresent(), withSdp);
        EXPECT_TRUE(drain(200).empty());
    }
    m_ctx.setSdpState(false);
}

// A QSIG call that the mapping interworks past its set-up tunnels no QSIG
// of its own; in tandem mode, or before the QSIG call starts, it does.
TEST_F(UceQsigTest, InterworkedCallTunnelsNoQsig)
{
    const uint8_t qsigBytes[] = {0x08, 0x02, 0x80, 0x01, 0x01, 0x1e, 0x02};
    struct
    {
        const char* name;
        bool interworking;
        int callState;
        bool tunnelled;
    } const cases[] = {
        {"interworking, call started", true, 3, false},
        {"interworking, no call state yet", true, 0, true},
        {"tandem mode", false, 3, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsig.initQsigCall();
        {
            cSipQsigFacade facade(m_qsig);
            if (c.interworking)
                facade.setInterworking();
            else
                facade.clearInterworking();
            facade.setCallState(static_cast<SMFacade::CallStates>(c.callState));
        }
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(m_ctx.sipFormUceProgressMessage(SIP_MSG_SESSIONPROGRESS, "", nullptr, *progress, qsigBytes,
                                                  sizeof qsigBytes),
                  0);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(progress->m_pduInfo.getTLV(cUcePduInfo::PDU_QSIG_DATA, &length, &data) == PDU_OK, c.tunnelled);
        EXPECT_TRUE(drain(200).empty());
    }
    m_qsig.initQsigCall();
}

// QSIG passed on to the engine through a tandem call is adapted for transit
// first: an impact-level operation towards a gateway not configured for it
// is taken out; the rest of the message goes on as received.
TEST_F(UceQsigTest, TunnelledQsigIsAdaptedForTransit)
{
    for (const bool configured : {false, true})
    {
        SCOPED_TRACE(configured ? "gateway takes impact levels" : "gateway takes none");
        m_qsig.initQsigCall();
        Q931::ITU_Message facility(0x08, 0x0005, Q931::FACILITY);
        {
            cSipQsigFacade facade(m_qsig);
            facade.clearInterworking();
            facade.setImpactLevelEndpointAttr(configured);
            facility.AddIE(LNQTM::genImpactLevelInv(3, &facade));
        }
        Q931::ITU_IE display(0x28, 4);
        for (std::size_t i = 0; i < 4; ++i)
            display.Octet(2 + i) = static_cast<uint8_t>("Anna"[i]);
        facility.AddIE(display);
        const std::vector<uint8_t> bytes = facility.octets();
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(m_ctx.sipFormUceProgressMessage(SIP_MSG_SESSIONPROGRESS, "", nullptr, *progress, bytes.data(),
                                                  bytes.size()),
                  0);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(progress->m_pduInfo.getTLV(cUcePduInfo::PDU_QSIG_DATA, &length, &data), PDU_OK);
        const Q931::ITU_Message carried(std::vector<uint8_t>(data, data + length));
        ASSERT_EQ(carried.NumIEs(), configured ? 2 : 1);
        EXPECT_EQ(carried.IE(carried.NumIEs() - 1).Id(), 0x28);
        EXPECT_TRUE(drain(200).empty());
    }
    m_qsig.initQsigCall();
}

// The QSIG and SDP parts of a received message travel as their own items;
// the transit body is the received body only once it was rebuilt for
// passing on whole (every part with its delimiters), and it goes with the
// message's Content-Type value, whether the call is a tandem or interworked
// past its set-up (then without the QSIG item). A body not rebuilt, however
// many parts it has, is no transit body.
TEST_F(UceQsigTest, TransitBodyIsTheRebuiltBodyWithItsContentType)
{
    const std::string qsigPart = std::string("\x08\x02\x80\x01\x62", 5);
    const auto message = [&](bool extra) {
        std::string body = "--b1\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
                           "o=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                           "m=audio 4000 RTP/AVP 0\r\n\r\n"
                           "--b1\r\nContent-Type: application/qsig\r\n\r\n" +
                           qsigPart + "\r\n";
        if (extra)
            body += "--b1\r\nContent-Type: application/x-note\r\n\r\nnote\r\n";
        body += "--b1--\r\n";
        return "SIP/2.0 183 Session Progress\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
               "From: <sip:a@10.0.0.1>;tag=1\r\nTo: <sip:b@10.0.0.2>;tag=2\r\nCall-ID: q1@10.0.0.1\r\n"
               "CSeq: 1 INVITE\r\nContent-Type: multipart/mixed;boundary=b1\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    struct sCase
    {
        const char* name;
        bool interworking;
        bool extra;
        bool rebuilt;
        bool qsigItem;
    } const cases[] = {
        {"tandem", false, false, false, true},
        {"interworked", true, false, false, false},
        {"tandem with a further part", false, true, false, true},
        {"tandem, rebuilt", false, true, true, true},
        {"interworked, rebuilt", true, false, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsig.initQsigCall();
        {
            cSipQsigFacade facade(m_qsig);
            if (c.interworking)
            {
                facade.setInterworking();
                facade.setCallState(SMFacade::Delivered);
            }
            else
                facade.clearInterworking();
        }
        std::string text = message(c.extra);
        cSip sip;
        ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
        const std::string rebuilt = c.rebuilt ? cSipInfoHandler::build_transparent_body(&sip) : std::string();
        ASSERT_EQ(rebuilt.empty(), !c.rebuilt);
        auto progress = std::make_unique<cUceProgress>();
        const auto* bytes = reinterpret_cast<const uint8_t*>(qsigPart.data());
        ASSERT_EQ(m_ctx.sipFormUceProgressMessage(SIP_MSG_SESSIONPROGRESS, "", &sip, *progress, bytes,
                                                  qsigPart.size()),
                  0);
        EXPECT_EQ(progress->m_pduInfo.hasDataType(cUcePduInfo::PDU_QSIG_DATA), c.qsigItem);
        // What the far leg reads back.
        const VytComMsg_t platform{UCE_MSGTYPE_PROGRESS, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof *progress),
                                   progress.get()};
        std::string body;
        std::string contentType = "unchanged";
        EXPECT_EQ(uceReadTransitBody(&platform, UCE_MSGTYPE_PROGRESS, body, contentType), c.rebuilt);
        EXPECT_EQ(body, rebuilt);
        EXPECT_EQ(contentType, c.rebuilt ? "multipart/mixed;boundary=b1" : "unchanged");
        drain(200);
    }
    m_qsig.initQsigCall();
}

// The tunnelled QSIG of a message from the other side is adapted by the
// QSIG application: an interworked call recognises (and traces) the SETUP
// it still carries on; a tandem call adapts every message without asking.
TEST_F(UceQsigTest, TunnelledQsigIsAdaptedByTheQsigApplication)
{
    const std::vector<uint8_t> setup = {0x08, 0x02, 0x00, 0x01, 0x05};
    const std::vector<uint8_t> connect = {0x08, 0x02, 0x00, 0x01, 0x07};
    struct sCase
    {
        const char* name;
        bool interworking;
        const std::vector<uint8_t>* bytes;
        bool setupTraced;
    } const cases[] = {
        {"interworked SETUP", true, &setup, true},
        {"interworked CONNECT", true, &connect, false},
        {"tandem SETUP", false, &setup, false},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsig.initQsigCall();
        {
            cSipQsigFacade facade(m_qsig);
            if (c.interworking)
                facade.setInterworking();
            else
                facade.clearInterworking();
        }
        cUcePduInfo pdu;
        uint32_t length = 0;
        pdu.init(length, cUcePduInfo::kControlValue);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_FALSE(m_ctx.sipHandleTunneledMime(c.bytes->data(), c.bytes->size(), nullptr, &pdu, length));
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(std::regex_search(written, std::regex("\\[INFO: sipQsigApplCall\\.cpp_[0-9]+\\] "
                                                        "sipqGetQsigMsgType:  It is SETUP\n")),
                  c.setupTraced)
            << written;
        // The set-up of either kind of call carries its QSIG on.
        EXPECT_TRUE(pdu.hasDataType(cUcePduInfo::PDU_QSIG_DATA));
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    m_qsig.initQsigCall();
}

// The engine-message helpers of a QSIG call write their lines by the trace
// level alone and under the one head of the trace writer (the PROGRESS
// continuation its entry line by the entry-and-exit level alone); a PROGRESS that
// finds no application to take it is released without its transit body
// being read for it.
TEST_F(UceQsigTest, EngineMessageHelpersTraceByLevelUnderOneHead)
{
    const std::regex readSecure("\\[[A-Z_]+: [^\\] ]+_[0-9]+\\] Read security indication from UceMsg based on the "
                                "SECURE_RTP_CALL flag: call is secure\n");
    const std::regex setInsecure("\\[[A-Z_]+: [^\\] ]+_[0-9]+\\] FRN2823: Set Local state to InSecure\n");
    const std::regex transit("uceReadTransitBody: Accessed transit SipMimeBody");
    // Entry and exit are written by their own level only, also for a
    // traced call.
    const std::regex entry("sipQsigUtils_[0-9]+ =>ENTER uceEventProgressContinueQsig");
    struct sCase
    {
        const char* name;
        unsigned mask;
        bool callTraced;
        bool withAppl;
        bool readLine;
        bool setLine;
        bool transitLine;
    } const cases[] = {
        {"INFO level on", SIP_TRC_INFO, false, true, true, true, true},
        {"INFO level on, call traced", SIP_TRC_INFO, true, true, true, true, true},
        {"levels off, call traced", 0, true, true, false, false, false},
        {"no application for the PROGRESS", SIP_TRC_INFO, false, false, true, true, false},
        {"entry and exit level on", SIP_TRC_ENTRY_EXIT, false, true, false, false, false},
    };
    const char body[] = "v=0\r\n";
    const char type[] = "application/sdp";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        m_ctx.setCallTrace(c.callTraced, 77);
        m_ctx.m_bits.m_xlaAttrsSecure3rdParty = 1;
        m_ctx.m_bits.m_offerExpected = 0;
        m_ctx.m_bits.m_offerAnswerState = kExchanged;
        m_qsig.initQsigCall();
        auto progress = std::make_unique<cUceProgress>();
        progress->m_smType = 1;
        setParam(*progress, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        progress->m_pduInfo.init(progress->m_pduLength, cUcePduInfo::kControlValue);
        progress->m_pduInfo.addData(body, sizeof body - 1, cUcePduInfo::PDU_TRANSIT_BODY, progress->m_pduLength);
        progress->m_pduInfo.addData(type, sizeof type, cUcePduInfo::eTLV_SipContentType, progress->m_pduLength);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<const cUceBaseMsg*>(progress.get())),
                  cSipQsigAppl::kSecure);
        // An endpoint treated as secure, with no dialog of its own: the
        // message is marked insecure whatever it was given.
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(progress.get()), cSipQsigAppl::kSecure, &m_ctx);
        EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<const cUceBaseMsg*>(progress.get())),
                  cSipQsigAppl::kInsecure);
        std::vector<uint8_t> bytes = bytesOf(*progress, progress->sendLength());
        if (!c.withAppl)
            m_ctx.setSipAppl(nullptr);
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(uceEventProgressContinueQsig(&m_ctx, &platform), c.withAppl ? 0 : 1);
        if (!c.withAppl)
            m_ctx.setSipAppl(&m_qsigAppl);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(std::regex_search(written, readSecure), c.readLine) << written;
        EXPECT_EQ(std::regex_search(written, setInsecure), c.setLine) << written;
        EXPECT_EQ(std::regex_search(written, transit), c.transitLine) << written;
        EXPECT_EQ(std::regex_search(written, entry), (c.mask & SIP_TRC_ENTRY_EXIT) != 0) << written;
        drain(c.withAppl ? 200 : 2000);
        m_ctx.sipVytTmCancelTimer(true);
        m_qsigAppl.seen.clear();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    m_ctx.setCallTrace(false, 0);
    m_ctx.m_bits.m_xlaAttrsSecure3rdParty = 0;
    m_qsig.initQsigCall();
}

// The engine's PROGRESS and ADDRCOMPL of a QSIG call pass the message's
// transparent header lines on only with message transparency on and
// tunnelled data, and read them without lines of their own.
TEST_F(UceQsigTest, TransparentLinesOfAQsigCallsProgressAndAddressCompleteAreReadQuietly)
{
    const uint8_t qsigBytes[] = {0x08, 0x02, 0x80, 0x01, 0x03};
    struct sCase
    {
        const char* name;
        int32_t type;
        bool transparency;
        bool tunnelled;
        const char* headers;
    } const cases[] = {
        {"PROGRESS, transparency on", UCE_MSGTYPE_PROGRESS, true, true, "X-Engine: 1\r\n"},
        {"PROGRESS, transparency off", UCE_MSGTYPE_PROGRESS, false, true, ""},
        {"PROGRESS without tunnelled data", UCE_MSGTYPE_PROGRESS, true, false, ""},
        {"ADDRCOMPL, transparency on", UCE_MSGTYPE_ADDRCOMPL, true, true, "X-Engine: 1\r\n"},
        {"ADDRCOMPL, transparency off", UCE_MSGTYPE_ADDRCOMPL, false, true, ""},
        {"ADDRCOMPL without tunnelled data", UCE_MSGTYPE_ADDRCOMPL, true, false, ""},
    };
    m_ctx.m_bits.m_offerExpected = 0;
    m_ctx.m_bits.m_offerAnswerState = kExchanged;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        sipControl.m_sipTransActive = c.transparency;
        std::vector<uint8_t> body;
        auto filled = [&](auto& msg, uint32_t fixed) {
            msg.m_smType = 1;
            if (!c.tunnelled)
            {
                body = bytesOf(msg, fixed);
                return;
            }
            msg.m_pduInfo.init(msg.m_pduLength, cUcePduInfo::kControlValue);
            EXPECT_EQ(msg.m_pduInfo.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY,
                                            msg.m_pduLength),
                      PDU_OK);
            msg.m_pduInfo.addData(qsigBytes, sizeof qsigBytes, cUcePduInfo::PDU_QSIG_DATA, msg.m_pduLength);
            body = bytesOf(msg, msg.sendLength());
        };
        if (c.type == UCE_MSGTYPE_PROGRESS)
            filled(*std::make_unique<cUceProgress>(), cUceProgress::kFixedLength);
        else
            filled(*std::make_unique<cUceAddrCompl>(), cUceAddrCompl::kFixedLength);
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(body.size()), body.data()};
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        const int rc = c.type == UCE_MSGTYPE_PROGRESS ? uceEventProgressContinueQsig(&m_ctx, &platform)
                                                      : uceEventAddrComplContinueQsig(&m_ctx, &platform, false);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(rc, 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        ASSERT_EQ(m_qsigAppl.seen.size(), 1u);
        EXPECT_EQ(m_qsigAppl.seen[0].headers, c.headers);
        EXPECT_EQ(written.find("TransParamPDU"), std::string::npos) << written;
        m_ctx.sipVytTmCancelTimer(true);
    }
    sipControl.m_sipTransActive = false;
}

// A call that the QSIG application does not serve carries no transit body,
// even one rebuilt with the message.
TEST_F(UceQsigTest, NoTransitBodyOutsideQsigCalls)
{
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
    std::string text = "SIP/2.0 183 Session Progress\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
                       "From: <sip:a@10.0.0.1>;tag=1\r\nTo: <sip:b@10.0.0.2>;tag=2\r\nCall-ID: q2@10.0.0.1\r\n"
                       "CSeq: 1 INVITE\r\nContent-Type: application/x-note\r\nContent-Length: 4\r\n\r\nnote";
    cSip sip;
    ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
    ASSERT_EQ(cSipInfoHandler::build_transparent_body(&sip), "note");
    cUcePduInfo pdu;
    uint32_t length = 0;
    pdu.init(length, cUcePduInfo::kControlValue);
    const uint32_t before = length;
    EXPECT_FALSE(m_ctx.sipHandleTunneledMime(nullptr, 0, &sip, &pdu, length));
    EXPECT_EQ(length, before);
    EXPECT_FALSE(pdu.hasDataType(cUcePduInfo::PDU_TRANSIT_BODY));
    m_ctx.setApplKind(SIP_APPL_QSIG);
}

// The engine's address complete of a connection the QSIG application opened
// itself waits while the gateway's SDP is awaited; otherwise it goes to the
// application with its QSIG bytes.
TEST_F(UceQsigTest, AddressCompleteOfOurOwnConnection)
{
    const uint8_t qsigBytes[] = {0x08, 0x02, 0x80, 0x01, 0x01};
    struct sCase
    {
        const char* name;
        bool ownInvite;
        int32_t qsigState;
        bool offerExpected;
        uint32_t oa;
        bool queued;
    } const cases[] = {
        {"own connection, offer expected", true, cSipQsigAppl::eQsigCalling, true, kNone, true},
        {"own connection, answer pending", true, cSipQsigAppl::eQsigProceeding, false, kOfferSent, true},
        {"own connection, exchange done", true, cSipQsigAppl::eQsigCalling, false, kExchanged, false},
        {"own connection, active", true, cSipQsigAppl::eQsigActive, true, kNone, false},
        {"connection for a SETUP", false, cSipQsigAppl::eQsigCalling, true, kNone, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.deleteQMediaPtrList();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_lastSipEvent = 0;
        m_qsig.m_ownInvite = c.ownInvite;
        m_qsig.m_qsigState = c.qsigState;
        m_ctx.m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        m_ctx.m_bits.m_offerAnswerState = c.oa;
        auto acm = std::make_unique<cUceAddrCompl>();
        acm->m_smType = 1;
        acm->m_pduInfo.init(acm->m_pduLength, cUcePduInfo::kControlValue);
        acm->m_pduInfo.addData(qsigBytes, sizeof qsigBytes, cUcePduInfo::PDU_QSIG_DATA, acm->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*acm, acm->sendLength());
        EXPECT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.queued ? 1 : 0);
        if (c.queued)
            EXPECT_TRUE(m_qsigAppl.seen.empty());
        else
        {
            ASSERT_EQ(m_qsigAppl.seen.size(), 1u);
            EXPECT_EQ(m_qsigAppl.seen[0].event, UCE_APPL_ADDR_COMPLETE);
            EXPECT_EQ(m_qsigAppl.seen[0].signalling, std::vector<uint8_t>(qsigBytes, qsigBytes + sizeof qsigBytes));
            EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_SESSIONPROGRESS);
        }
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_qsig.initQsigCall();
}

// The engine's RELEASE of a QSIG call waits while a version 2 gateway's SDP
// exchange is open (the bandwidth is then kept); otherwise it goes to the
// application with the tunnelled QSIG bytes and the bandwidth goes back.
TEST_F(UceQsigTest, ReleaseIsHeldWhileAVersionTwoExchangeIsOpen)
{
    const uint8_t qsigBytes[] = {0x08, 0x02, 0x80, 0x01, 0x5a};
    struct sCase
    {
        const char* name;
        bool v2;
        bool outgoing;
        int32_t qsigState;
        bool offerExpected;
        bool held;
    } const cases[] = {
        {"v2 from the gateway, ACK awaited", true, false, cSipQsigAppl::eQsigRinging, true, true},
        {"v2 from the gateway, exchange complete", true, false, cSipQsigAppl::eQsigRinging, false, false},
        {"v2 towards the gateway, still calling", true, true, cSipQsigAppl::eQsigCalling, false, true},
        {"v2 towards the gateway, proceeding", true, true, cSipQsigAppl::eQsigProceeding, false, false},
        {"v1", false, true, cSipQsigAppl::eQsigCalling, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_qsigAppl.seen.clear();
        m_ctx.deleteQMediaPtrList();
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_lastUceEvent = UCE_MSGTYPE_ANSWER;
        m_ctx.m_rmReservationId.m_word[0] = 77;
        m_ctx.m_bits.m_rmResourceRelRequestSent = 0;
        m_qsig.m_sipqV2 = c.v2;
        m_qsig.m_outgoing = c.outgoing;
        m_qsig.m_qsigState = c.qsigState;
        m_ctx.m_bits.m_offerExpected = c.offerExpected ? 1 : 0;
        m_ctx.m_bits.m_offerAnswerState = kExchanged;
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_internalReleaseReason = 16;
        rel->m_pduInfo.init(rel->m_pduLength, cUcePduInfo::kControlValue);
        rel->m_pduInfo.addData(qsigBytes, sizeof qsigBytes, cUcePduInfo::PDU_QSIG_DATA, rel->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*rel, rel->sendLength());
        EXPECT_EQ(run(UCE_MSGTYPE_RELEASE, body), c.held ? 1 : 0);
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.held ? 1 : 0);
        // Released: the call's bandwidth goes back (no manager runs here to
        // take the request, so its data are dropped).
        EXPECT_EQ(m_ctx.m_rmReservationId.m_word[0], c.held ? 77u : 0u);
        EXPECT_EQ(m_ctx.m_bits.m_rmResourceRelRequestSent, 0u);
        if (c.held)
            EXPECT_TRUE(m_qsigAppl.seen.empty());
        else
        {
            ASSERT_FALSE(m_qsigAppl.seen.empty());
            EXPECT_EQ(m_qsigAppl.seen[0].event, UCE_APPL_RELEASE);
            EXPECT_EQ(m_qsigAppl.seen[0].signalling, std::vector<uint8_t>(qsigBytes, qsigBytes + sizeof qsigBytes));
        }
        drain(200);
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_qsig.m_sipqV2 = false;
    m_qsig.m_outgoing = false;
    m_ctx.m_rmReservationId = uRmId{};
    m_ctx.m_bits.m_rmResourceRelRequestSent = 0;
}

// The engine's media-information request for a QSIG call not yet answered
// waits in the queue while the QSIG side still owes the gateway something
// (here a SETUP ACKNOWLEDGE); without that it is refused with 491 so that
// the engine tries again.
TEST_F(UceQsigTest, MediaRequestBeforeTheAnswerWaitsForPendingQsig)
{
    for (const bool pending : {true, false})
    {
        SCOPED_TRACE(pending ? "QSIG pending" : "nothing pending");
        m_ctx.deleteQMediaPtrList();
        m_qsigAppl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_bits.m_offerAnswerState = kExchanged;
        m_qsig.m_facadeData.m_flags = pending ? sQsigCallData::FLAG_SETUP_ACK : 0;
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        std::vector<uint8_t> body = bytesOf(*mwci, cUceMultiWayCallInfo::kFixedLength);
        run(UCE_MSGTYPE_MWC_INFO, body);
        EXPECT_EQ(m_ctx.queuedMediaCount(), pending ? 1 : 0);
        const std::vector<sGot> got = drain(pending ? 0 : 2000);
        EXPECT_EQ(types(got), pending ? std::vector<int32_t>{} : std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        EXPECT_EQ(m_ctx.getCallState(), eProceeding);
    }
    m_qsig.m_facadeData.m_flags = 0;
}
