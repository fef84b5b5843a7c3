// A re-INVITE from the network through the call state table: the media
// change the call engine is asked for, the state the call waits in, the
// screens of a Replaces header, and the replay of queued engine messages.
#include "OpRtt.h"
#include "RmRequests.h"
#include "RmReservation.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "sipEpInfo.h"
#include "sipMediaModMethods.h"
#include "sipNNIAppl.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipSdp.h"
#include "sipUph.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "VytTestDirs.h"

#include <cstdlib>
#include <cstring>

namespace
{
using cMediaModTest = cSipStateTest;

const char* const kSdp = "v=0\r\no=- 7 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                         "m=audio 5000 RTP/AVP 0\r\n";

std::unique_ptr<sip_msg_struct_t> reInvite(const std::string& callId, const char* sdp, const std::string& extra = "",
                                           const std::string& contact = "<sip:2002@10.0.0.2>")
{
    const std::string body = sdp != nullptr ? sdp : "";
    std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-re1\r\n"
                       "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
                       "To: <sip:2001@10.0.0.1>;tag=t1\r\n"
                       "Call-ID: " + callId + "\r\n"
                       "CSeq: 2 INVITE\r\n"
                       "Contact: " + contact + "\r\n" + extra + "Max-Forwards: 70\r\n";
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
    auto* entry = new VytComMsg_t{};  // as the call keeps its queued messages
    entry->type = static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL);
    entry->length = static_cast<int32_t>(length);
    entry->data = std::calloc(1, length);
    std::memcpy(entry->data, body, length);
    return entry;
}
// The engine's request for a media change (with its offer when version
// is not 0), as the engine sends it.
std::unique_ptr<cUceMediaInfo> engineMediaRequest(int version)
{
    auto info = std::make_unique<cUceMediaInfo>();
    info->m_action = eActionRequest;
    info->m_eventType = 4;
    if (version != 0)
    {
        const std::string text = "v=0\r\no=- 1 " + std::to_string(version) +
                                 " IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\nm=audio " +
                                 std::to_string(4000 + 2 * version) + " RTP/AVP 0\r\n";
        cSdpNegotiator sdp;
        EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0);
        std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &sdp, sizeof info->m_sdpNegotiator);
    }
    return info;
}

const char* const kFarEndNewSdp = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                                  "m=audio 5004 RTP/AVP 0\r\n";
} // namespace

// A completed call whose engine asked for a media change: the re-INVITE is
// out and the call waits in Media-Modify.
class cOwnReInviteTest : public cSipStateTest
{
protected:
    cSipContext* modifyingCall(const std::string& callId, int version)
    {
        cSipContext* ctx = completedCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->sipUpdateNetworkSideSdp(farEndSdp().get());
        auto request = engineMediaRequest(version);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), request.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        return ctx;
    }
    static std::unique_ptr<cSdpNegotiator> farEndSdp()
    {
        auto sdp = std::make_unique<cSdpNegotiator>();
        sdp->clear();
        EXPECT_EQ(sdp->sdpParse(kSdp, 0), 0);
        return sdp;
    }
    // The MEDIAINFO messages the engine got (action, primitive type); their
    // SDP texts into `sdps` when given.
    std::vector<std::pair<int32_t, int32_t>> mediaInfos(std::vector<std::string>* sdps = nullptr)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        sEngineMsg m;
        static constexpr int32_t kMarker = 0x7A5C0002;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_MEDIAINFO)
            {
                auto info = std::make_unique<cUceMediaInfo>();
                std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
                out.emplace_back(info->m_action, info->prim_type);
                if (sdps != nullptr)
                {
                    std::string text(20480, '\0');
                    reinterpret_cast<const cSdpNegotiator*>(&info->m_sdpNegotiator)->getRawSDP(text.data(), text.size());
                    sdps->push_back(text.c_str());
                }
            }
        return out;
    }
};

TEST_F(cOwnReInviteTest, AnswerToOurReInviteIsReportedAndAcknowledged)
{
    struct sCase
    {
        const char* name;
        int version;        // of the engine's offer, 0 none (a re-INVITE without SDP)
        const char* sdp;    // of the far end's 200 OK
        bool ack;
        std::vector<std::pair<int32_t, int32_t>> infos;
        int32_t state;
    };
    const sCase cases[] = {
        // The far end answers the engine's offer.
        {"answer to the offer", 3, kFarEndNewSdp, true, {{eActionAck, PRIMTYPE_200OKACKRESP}}, eCompleted},
        // Asked for an offer: the engine must answer before the ACK goes.
        {"offer of the far end", 0, kFarEndNewSdp, false, {{eActionRequest, 0}}, eWaitForMediaCnfr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = modifyingCall(std::string(c.name) + "@own", c.version);
        ASSERT_NE(ctx, nullptr);
        // As after a glare, when the engine's media request was simulated:
        // the answer ends that too.
        ctx->m_bits.m_simulatedMwci = 1;
        auto ok = farEndResponse(ctx->getCallId(), 200, c.sdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        EXPECT_EQ(ctx->m_bits.m_simulatedMwci, 0u);
        bool acked = false;
        for (const sApplOut& o : m_appl.m_out)
            acked = acked || o.method == "ACK";
        EXPECT_EQ(acked, c.ack);
        EXPECT_EQ(mediaInfos(), c.infos);
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->m_bits.m_mediaModify, 0u);
    }
}

// The far end refuses the re-INVITE that carried the engine's new offer:
// the call's engine-side description goes back to the one before it.
namespace
{
// The first call-engine message of the given type among those sent, as the
// engine passes it on to the other leg (empty when there is none).
std::string firstOfType(const std::vector<sEngineMsg>& sent, int32_t type)
{
    for (const sEngineMsg& m : sent)
        if (m.messageId() == type)
            return m.body;
    return std::string();
}
VytComMsg_t engineMessage(std::string& body)
{
    return VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                       static_cast<int32_t>(body.size()), body.data()};
}
}  // namespace

// The engine's multi-way media request, as the SIP side's own builder forms
// it on another leg, has this leg ask its endpoint for an offer. The far
// end's offer goes to the engine; the other leg's far end answers it there;
// that leg's acknowledgement, passed back as it came, ends this leg's
// exchange: the ACK carries the other far end's answer.
TEST_F(cOwnReInviteTest, MultiWayMediaRequestEndsWithTheOtherLegsAnswerOnTheAck)
{
    const char* const kOtherAnswer = "v=0\r\no=- 9 4 IN IP4 10.0.0.8\r\ns=-\r\nc=IN IP4 10.0.0.8\r\nt=0 0\r\n"
                                     "m=audio 6000 RTP/AVP 0\r\n";
    cSipContext* other = completedCall("mwci-other@own");
    ASSERT_NE(other, nullptr);
    other->sipUpdateNetworkSideSdp(farEndSdp().get());
    ASSERT_EQ(other->sipFormSendUceMWCInfo(UCE_MWCI_MEDIA_INFO_REQ, true, 0, nullptr), 0);
    std::string request = firstOfType(engineBodiesSoFar(), UCE_MSGTYPE_MWC_INFO);
    ASSERT_FALSE(request.empty());

    cSipContext* ctx = completedCall("mwci-own@own");
    ASSERT_NE(ctx, nullptr);
    ctx->sipUpdateNetworkSideSdp(farEndSdp().get());
    VytComMsg_t msg = engineMessage(request);
    ASSERT_EQ(run(ctx, UCE_MSGTYPE_MWC_INFO, &msg), 0);
    ASSERT_EQ(ctx->getCallState(), eMediaModify);
    EXPECT_EQ(ctx->m_trigBySipInvite, 1) << "the builder's INVITE mark read where it writes it";
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MWC_INFO);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    m_appl.m_out.clear();

    // The far end's 200 OK brings its offer: a request to the engine, and
    // the ACK waits for the answer.
    auto ok = farEndResponse(ctx->getCallId(), 200, kFarEndNewSdp);
    ASSERT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
    ASSERT_EQ(ctx->getCallState(), eWaitForMediaCnfr);
    for (const sApplOut& o : m_appl.m_out)
        EXPECT_NE(o.method, "ACK");
    m_appl.m_out.clear();
    std::string offer = firstOfType(engineBodiesSoFar(), UCE_MSGTYPE_MEDIAINFO);
    ASSERT_FALSE(offer.empty());
    EXPECT_EQ(reinterpret_cast<const cUceMediaInfo*>(offer.data())->m_action, eActionRequest);

    // The other leg takes the offer to its far end, which answers it.
    VytComMsg_t offerMsg = engineMessage(offer);
    ASSERT_EQ(run(other, UCE_MSGTYPE_MEDIAINFO, &offerMsg), 0);
    ASSERT_EQ(other->getCallState(), eMediaModify);
    engineBodiesSoFar();
    m_appl.m_out.clear();
    auto answer = farEndResponse(other->getCallId(), 200, kOtherAnswer);
    ASSERT_EQ(deliver(other, SIP_MSG_200OK, answer.get()), 0);
    EXPECT_EQ(other->getCallState(), eCompleted);
    m_appl.m_out.clear();
    std::string ack = firstOfType(engineBodiesSoFar(), UCE_MSGTYPE_MEDIAINFO);
    ASSERT_FALSE(ack.empty());
    EXPECT_EQ(reinterpret_cast<const cUceMediaInfo*>(ack.data())->m_action, eActionAck);

    // Back on this leg the exchange ends with the ACK and the other far
    // end's answer; the engine is owed nothing more.
    VytComMsg_t ackMsg = engineMessage(ack);
    ASSERT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &ackMsg), 0);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MEDIA_INFO_CNFR);
    EXPECT_EQ(m_appl.m_out[0].method, "ACK");
    EXPECT_NE(m_appl.m_out[0].flags & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 3u);
    EXPECT_EQ(ctx->m_lastSipEvent, SIP_MSG_ACK);
    ASSERT_NE(ctx->getSdpMsg(), nullptr);
    EXPECT_EQ(ctx->getSdpMsg()->m_uceSideSdp.getMediaPort(), 6000);
    EXPECT_TRUE(engineBodiesSoFar().empty());
    m_appl.m_out.clear();
}

TEST_F(cOwnReInviteTest, RefusedOfferOfTheEngineRestoresTheEngineSideSdp)
{
    cSipContext* ctx = completedCall("refused-offer@own");
    ASSERT_NE(ctx, nullptr);
    ctx->sipUpdateNetworkSideSdp(farEndSdp().get());
    auto before = engineMediaRequest(1);
    ctx->sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&before->m_sdpNegotiator));
    auto request = engineMediaRequest(3);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceMediaInfo::kFixedLength), request.get()};
    ASSERT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
    ASSERT_EQ(ctx->getCallState(), eMediaModify);
    EXPECT_EQ(ctx->getSdpMsg()->m_uceSideSdp.getMediaPort(), 4006);
    engineMessagesSoFar();
    auto refused = farEndResponse(ctx->getCallId(), 488);
    EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, refused.get()), 0);
    EXPECT_EQ(ctx->getSdpMsg()->m_uceSideSdp.getMediaPort(), 4002) << "the refused offer stays the call's";
    m_appl.m_out.clear();
}

// A re-INVITE without SDP that the far end refuses fetches no offer: the
// engine's next media change, with its own offer, is acknowledged by the
// far end's 200, not reported as a request the engine would drop while the
// call waits for its answer.
TEST_F(cOwnReInviteTest, RefusedReInviteWithoutSdpLeavesTheNextMediaChangeAnAcknowledgement)
{
    for (const int code : {488, 500})
    {
        SCOPED_TRACE(code);
        cSipContext* ctx = modifyingCall("refused-nosdp-" + std::to_string(code) + "@own", 0);
        ASSERT_NE(ctx, nullptr);
        auto refused = farEndResponse(ctx->getCallId(), code);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ERROR, refused.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        engineMessagesSoFar();
        m_appl.m_out.clear();

        auto request = engineMediaRequest(3);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), request.get()};
        ASSERT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
        ASSERT_EQ(ctx->getCallState(), eMediaModify);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        auto ok = farEndResponse(ctx->getCallId(), 200, kFarEndNewSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        EXPECT_EQ(mediaInfos(), (std::vector<std::pair<int32_t, int32_t>>{{eActionAck, PRIMTYPE_200OKACKRESP}}));
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        bool acked = false;
        for (const sApplOut& o : m_appl.m_out)
        {
            acked = acked || o.method == "ACK";
        }
        EXPECT_TRUE(acked);
        m_appl.m_out.clear();
    }
}

// The far end's answer reaches the engine marked as recorded (at session
// level, once) when the call is record-aware or to be recorded after its
// retargeting; otherwise as it came.
TEST_F(cOwnReInviteTest, AnswerOfARecordedCallCarriesTheRecordingIndication)
{
    const std::string recorded = std::string(kFarEndNewSdp).insert(std::string(kFarEndNewSdp).find("m="),
                                                                    "a=record:on\r\n");
    struct sCase
    {
        const char* name;
        bool recordAware;
        bool afterRetargeting;
        std::string sdp;       // of the far end's 200 OK
        std::string expected;  // the SDP the engine gets
    };
    const sCase cases[] = {
        {"not recorded", false, false, kFarEndNewSdp, kFarEndNewSdp},
        {"record-aware", true, false, kFarEndNewSdp, recorded},
        {"recorded after retargeting", false, true, kFarEndNewSdp, recorded},
        {"already marked", true, false, recorded, recorded},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = modifyingCall(std::string("rec-") + std::to_string(&c - cases) + "@own", 3);
        ASSERT_NE(ctx, nullptr);
        ctx->m_recordAware = c.recordAware ? 1 : 0;
        ctx->m_bits.m_recordingAfterRetargeting = c.afterRetargeting ? 1 : 0;
        auto ok = farEndResponse(ctx->getCallId(), 200, c.sdp.c_str());
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        std::vector<std::string> sdps;
        EXPECT_EQ(mediaInfos(&sdps), (std::vector<std::pair<int32_t, int32_t>>{{eActionAck, PRIMTYPE_200OKACKRESP}}));
        ASSERT_EQ(sdps.size(), 1u);
        EXPECT_EQ(sdps[0], c.expected);
        // The far end's SDP kept in the call stays as it came.
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        EXPECT_EQ(ctx->getSdpMsg()->m_nwSideSdp.contains("a=record:on"), c.sdp.find("a=record:on") != std::string::npos);
        ctx->m_recordAware = 0;
        ctx->m_bits.m_recordingAfterRetargeting = 0;
    }
}

TEST_F(cOwnReInviteTest, HoldThroughAnMtpIsAnsweredWithADummyAndRenegotiatedLater)
{
    const char* const kHeld = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 5004 RTP/AVP 0\r\na=sendonly\r\n";
    sipControl.m_dummyConnIpAddr[0] = sipControl.m_dummyConnIpAddr[1] = "10.9.9.9";
    sipControl.m_dummyConnPort = 50000;
    struct sCase
    {
        const char* name;
        bool mtp;          // the endpoint's media run through an MTP
        const char* sdp;   // of the far end's 200 OK
        bool dummy;        // answered with the dummy description, MTP hold timer running
    };
    const sCase cases[] = {
        {"MTP endpoint held", true, kHeld, true},
        {"MTP endpoint, media not held", true, kFarEndNewSdp, false},
        {"other endpoint held", false, kHeld, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The engine asked the endpoint for a new offer (a re-INVITE
        // without SDP), which marks an MTP endpoint's call as a possible
        // hold through the MTP.
        cSipContext* ctx = modifyingCall(std::string(c.name) + "@mtp", 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_xlaEpAttrMtp = c.mtp ? 1 : 0;
        ctx->m_bits.m_mtpHoldCall = c.mtp ? 1 : 0;
        auto ok = farEndResponse(ctx->getCallId(), 200, c.sdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        if (!c.dummy)
        {
            // The far end's offer goes to the engine as usual.
            EXPECT_EQ(mediaInfos(), (std::vector<std::pair<int32_t, int32_t>>{{eActionRequest, 0}}));
            EXPECT_EQ(ctx->getCallState(), eWaitForMediaCnfr);
            EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_MTP_HOLD), 0);
            EXPECT_EQ(ctx->m_bits.m_mtpHoldCall, 0u);
            continue;
        }
        ASSERT_FALSE(m_appl.m_out.empty());
        // The ACK answers with the dummy description; the call stands.
        EXPECT_EQ(m_appl.m_out.back().method, "ACK");
        EXPECT_NE(m_appl.m_out.back().flags & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 3u);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        EXPECT_STREQ(ctx->getSdpMsg()->m_uceSideSdp.getIPAddress(), "10.9.9.9");
        EXPECT_TRUE(mediaInfos().empty());
        ASSERT_GE(ctx->timerSlotOf(SIP_TIMER_MTP_HOLD), 0);

        // The timer runs out: a re-INVITE without SDP fetches a fresh offer.
        m_appl.m_out.clear();
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(sipControl.m_start.mtpTimeoutValue, note));
        EXPECT_EQ(timerOf(note), SIP_TIMER_MTP_HOLD);
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
        EXPECT_EQ(m_appl.m_out[0].flags & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        EXPECT_EQ(ctx->m_bits.m_mtpHoldCall, 0u);
        EXPECT_EQ(ctx->m_bits.m_offerExpected, 1u);
    }
}

TEST_F(cOwnReInviteTest, HeldAnswerToAnMtpEndpointsInviteWithoutSdp)
{
    const char* const kHeld = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 5004 RTP/AVP 0\r\na=sendonly\r\n";
    sipControl.m_dummyConnIpAddr[0] = sipControl.m_dummyConnIpAddr[1] = "10.9.9.9";
    sipControl.m_dummyConnPort = 50000;
    // The engine's SETUP without SDP: the INVITE goes out without an offer.
    cSipContext* ctx = callingCall("mtp3pcc@own");
    ASSERT_NE(ctx, nullptr);
    // The application marks an INVITE that goes without SDP.
    ctx->m_bits.m_delayedMediaStream = 1;
    ctx->m_bits.m_xlaEpAttrMtp = 1;
    ctx->m_bits.m_xlaEpMtsInterworking = 1;

    // The far end answers holding: the dummy answer goes in the ACK, the
    // engine hears nothing yet, the call waits in Calling.
    auto ok = farEndResponse(ctx->getCallId(), 200, kHeld);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
    ASSERT_FALSE(m_appl.m_out.empty());
    EXPECT_EQ(m_appl.m_out.back().method, "ACK");
    EXPECT_NE(m_appl.m_out.back().flags & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
    EXPECT_EQ(ctx->getCallState(), eCalling);
    EXPECT_EQ(ctx->m_bits.m_mtp3pccCall, 1u);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    ASSERT_GE(ctx->timerSlotOf(SIP_TIMER_MTP_HOLD), 0);

    // The timer asks for a fresh offer, the call staying in Calling.
    m_appl.m_out.clear();
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipControl.m_start.mtpTimeoutValue, note));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(ctx->getCallState(), eCalling);

    // The far end's INVITE crossing it is its answer: the engine gets the
    // ANSWER and the call waits for the engine's description.
    auto crossing = siptest::parsedRecord("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                          "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-x1\r\n"
                                          "From: <sip:2002@10.0.0.2>;tag=t9\r\nTo: <sip:2001@10.0.0.1>;tag=f9\r\n"
                                          "Call-ID: mtp3pcc@own\r\nCSeq: 7 INVITE\r\n"
                                          "Contact: <sip:2002@10.0.0.2>\r\nMax-Forwards: 70\r\n"
                                          "Content-Length: 0\r\n\r\n");
    attachSdp(*crossing, kFarEndNewSdp);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-mtp-crossing-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    // As the process core does before the table runs.
    ctx->setSdpState((crossing->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(run(ctx, SIP_MSG_INVITE, crossing.get()), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
    EXPECT_EQ(ctx->getCallState(), eWaitForMediaCnfr);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_MTP_HOLD), 0);
    // The action takes the SDP state from the crossing INVITE once more and
    // traces that once.
    int traced = 0;
    for (std::size_t at = written.find("setSdpState to: 1"); at != std::string::npos;
         at = written.find("setSdpState to: 1", at + 1))
        ++traced;
    EXPECT_EQ(traced, 1) << written;
}

// A 200 OK that brought the far end's offer (to an INVITE or re-INVITE
// without SDP) waits for the engine's answer before its ACK goes. The engine
// releasing the call meanwhile (a loaded engine that gives up) gets the 200
// acknowledged, then the BYE (RFC 3261 13.2.2.4: every 2xx to an INVITE is).
// Sent without the ACK, the BYE reaches a phone still repeating its 200 and
// waiting for the ACK, which does not take it and keeps the call.
TEST_F(cOwnReInviteTest, TheEnginesReleaseWhileTheAckWaitsAcknowledgesThe200First)
{
    enum eWay
    {
        eInvite,      // the call's INVITE went without SDP
        eMediaInfo,   // the engine's media request without an offer
        eMultiWay,    // the engine's multi-way request for the media
    };
    const std::pair<const char*, eWay> ways[] = {
        {"INVITE without SDP", eInvite},
        {"re-INVITE for the engine's media request", eMediaInfo},
        {"re-INVITE for the engine's multi-way media request", eMultiWay},
    };
    for (const auto& [name, way] : ways)
    {
        SCOPED_TRACE(name);
        const std::string callId = std::string(name) + "@rel";
        cSipContext* ctx = nullptr;
        if (way == eInvite)
            ctx = callingCall(callId);
        else if (way == eMediaInfo)
            ctx = modifyingCall(callId, 0);
        else
        {
            ctx = completedCall(callId);
            ASSERT_NE(ctx, nullptr);
            ctx->sipUpdateNetworkSideSdp(farEndSdp().get());
            auto mwci = std::make_unique<cUceMultiWayCallInfo>();
            mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
            VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
            EXPECT_EQ(run(ctx, UCE_MSGTYPE_MWC_INFO, &msg), 0);
            EXPECT_EQ(ctx->getCallState(), eMediaModify);
            engineMessagesSoFar();
            m_appl.m_out.clear();
        }
        ASSERT_NE(ctx, nullptr);
        auto ok = farEndResponse(callId, 200, kFarEndNewSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        ASSERT_EQ(ctx->getCallState(), eWaitForMediaCnfr);
        for (const sApplOut& o : m_appl.m_out)
            EXPECT_NE(o.event, cSipEvent::eSendRequestAck) << "acknowledged before the engine's answer";
        engineMessagesSoFar();
        m_appl.m_out.clear();

        auto rel = std::make_unique<cUceRelease>();
        rel->m_causeValue = 16;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel->sendLength()), rel.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_RELEASE, &msg), 0);
        std::vector<int32_t> events;
        for (const sApplOut& o : m_appl.m_out)
            events.push_back(o.event);
        // The ACK, then the application's BYE of the release.
        EXPECT_EQ(events, (std::vector<int32_t>{cSipEvent::eSendRequestAck, UCE_APPL_RELEASE}));
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        engineMessagesSoFar();
        m_appl.m_out.clear();
    }
}

TEST_F(cOwnReInviteTest, UnaskedOrUnchangedAnswers)
{
    struct sCase
    {
        const char* name;
        const char* sdp;
        int result;
        std::vector<std::pair<int32_t, int32_t>> infos;
    };
    const sCase cases[] = {
        // The far end changed media although not asked: a request of its own.
        {"changed unasked", kFarEndNewSdp, 0, {{eActionRequest, 0}}},
        // Same media and nothing asked: only the ACK.
        {"unchanged", kSdp, 0, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = modifyingCall(std::string(c.name) + "@unasked", 3);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_mediaModify = 0;
        ctx->m_bits.m_mediaModifyReplyRequired = 0;
        ctx->m_bits.m_offerAnswerState = 3;
        auto ok = farEndResponse(ctx->getCallId(), 200, c.sdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), c.result);
        ASSERT_FALSE(m_appl.m_out.empty());
        EXPECT_EQ(m_appl.m_out.back().method, "ACK");
        EXPECT_EQ(mediaInfos(), c.infos);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
    }
}

TEST_F(cOwnReInviteTest, AnswerWithoutSdpOrToAnotherRequest)
{
    cSipContext* ctx = modifyingCall("nosdp@own", 3);
    ASSERT_NE(ctx, nullptr);
    ctx->m_lastSipEvent = SIP_MSG_REINVITE;
    auto ok = farEndResponse(ctx->getCallId(), 200, nullptr);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 1);
    ASSERT_EQ(m_appl.m_out.size(), 2u);
    EXPECT_EQ(m_appl.m_out[0].method, "ACK");
    EXPECT_EQ(m_appl.m_out[1].method, "BYE");
    EXPECT_EQ(m_appl.m_out[1].reasonText, "Bad Request (SDP Missing)");
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});

    cSipContext* other = modifyingCall("info@own", 3);
    ASSERT_NE(other, nullptr);
    auto infoOk = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-i\r\n"
                                        "From: <sip:2001@10.0.0.1>;tag=a1\r\nTo: <sip:2002@10.0.0.2>;tag=b1\r\n"
                                        "Call-ID: info@own\r\nCSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(deliver(other, SIP_MSG_200OK, infoOk.get()), 1);
    EXPECT_EQ(other->getCallState(), eMediaModify);
    EXPECT_TRUE(m_appl.m_out.empty());
}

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
        int offerExpected;  // -1: left as the call had it
    };
    const sCase cases[] = {
        {"new sdp", kSdp, false, false, {UCE_MSGTYPE_MEDIAINFO}, 2, 0},
        // An unchanged SDP the core did not mark is no offer: the engine is
        // asked for one.
        {"same sdp", kSdp, true, false, {UCE_MSGTYPE_MWC_INFO}, 0, 1},
        {"no sdp", nullptr, false, false, {UCE_MSGTYPE_MWC_INFO}, 0, 1},
        {"no sdp, partner not sip", nullptr, false, true, {UCE_MSGTYPE_MWC_INFO}, 0, -1},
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
        const bool expectedBefore = ctx->m_bits.m_offerExpected != 0;
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        const std::vector<int32_t> engine = engineMessagesSoFar();
        EXPECT_EQ(engine, c.engine);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        EXPECT_EQ(ctx->m_handledSipEvent, SIP_MSG_REINVITE);
        if (c.offerAnswer != 0)
        {
            EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswer);
        }
        EXPECT_EQ(ctx->m_bits.m_offerExpected != 0, c.offerExpected < 0 ? expectedBefore : c.offerExpected == 1);
        EXPECT_EQ(ctx->m_bits.m_sessionOriginator, 0u);
    }
}

// A conference focus on a SIP appliance asks for new media with a re-INVITE
// without SDP: the media request the engine receives names the focus's
// contact user whole (128 characters here), and the far leg's reader of
// the alternative contact gets all of it.
TEST_F(cMediaModTest, ReInviteOfAConferenceFocusNamesItsWholeContactUser)
{
    sipCmnControl.setAsSipAppliance(true);
    std::string user;
    for (int i = 0; i < 128; ++i)
        user += static_cast<char>('a' + i % 26);
    cSipContext* ctx = completedCall("focus@m");
    ASSERT_NE(ctx, nullptr);
    ctx->m_interworking = 0;
    auto rec = reInvite(ctx->getCallId(), nullptr, "", "<sip:" + user + "@10.0.0.2>;isfocus");
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
    const std::vector<sEngineMsg> sent = engineBodiesSoFar();
    sipCmnControl.setAsSipAppliance(false);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].messageId(), UCE_MSGTYPE_MWC_INFO);
    ASSERT_GE(sent[0].body.size(), cUceMultiWayCallInfo::kFixedLength);
    // The far leg holds the message in a buffer of the message's size.
    auto received = std::make_unique<cUceMultiWayCallInfo>();
    std::memcpy(static_cast<void*>(received.get()), sent[0].body.data(), cUceMultiWayCallInfo::kFixedLength);
    EXPECT_EQ(received->m_info.m_multiWayCallInfoType, UCE_MWCI_MEDIA_INFO_REQ);
    sSipAltContact alt;
    ASSERT_TRUE(sipReadAltContact(reinterpret_cast<const cUceBaseMsg*>(received.get()), {UCE_MWCI_MEDIA_INFO_REQ},
                                  alt));
    EXPECT_TRUE(alt.focus);
    EXPECT_EQ(alt.uri, user);
}

// Calls with dialogs of the store.
class cMediaModDialogTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void TearDown() override
    {
        freeCallsProcessRecords();
        cSipStateTest::TearDown();
    }
};

// The engine refuses a network re-INVITE. A keyset line call whose dialog
// is still there gives its reservation back and stops its timers; any
// other call only takes back the reservation update it asked for.
TEST_F(cMediaModDialogTest, EngineRefusalOfAReInviteOnAKeysetLineReleasesItsReservation)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        bool dialog;
        bool released;
    };
    const sCase cases[] = {
        {"keyset line with its dialog", SIP_APPL_KEYSET_LINE, true, true},
        {"keyset line without dialog", SIP_APPL_KEYSET_LINE, false, false},
        {"basic call with its dialog", SIP_APPL_BASIC_CALL, true, false},
    };
    // The release requests come to this process.
    RM::setBandwidthManagerName(kEngine);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("refused-") + (c.kind == SIP_APPL_KEYSET_LINE ? "k" : "b") +
                               (c.dialog ? "d" : "n") + "@m";
        cSipContext* ctx = completedCall(id);
        ASSERT_NE(ctx, nullptr);
        auto rec = reInvite(ctx->getCallId(), kSdp);
        ASSERT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        ASSERT_EQ(ctx->getCallState(), eMediaModify);
        engineMessagesSoFar();
        ctx->setApplKind(c.kind);
        ctx->m_bits.m_rmActiveInCall = 1;
        ctx->m_rmReservationId.m_word[0] = 77;
        ctx->m_bits.m_rmResourceRelRequestSent = 0;
        int rc = -1;
        cSipDialogBase* dialog = nullptr;
        if (c.dialog)
        {
            const std::string key = "d-" + id;
            dialog = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
            ASSERT_NE(dialog, nullptr);
            ::new (dialog) cSipDialogBase();
            dialog->setKey(key.c_str());
            cSipShmData::insertDialogList(dialog, rc);
            m_appl.setActiveDialog(dialog);
        }
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_COLLISION, 300000), 0);

        auto nack = std::make_unique<cUceMediaInfo>();
        nack->m_action = eActionNack;
        nack->m_eventType = 4;
        nack->m_sipResponseCode = 488;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), nack.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        EXPECT_EQ(ctx->m_bits.m_rmResourceRelRequestSent, c.released ? 1u : 0u);
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE) >= 0, c.released);
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_COLLISION) >= 0, !c.released) << "the call's timers stop";

        ctx->sipVytTmCancelTimer(true);
        ctx->m_bits.m_rmActiveInCall = 0;
        ctx->m_rmReservationId.m_word[0] = 0;
        ctx->m_bits.m_rmResourceRelRequestSent = 0;
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        m_appl.setActiveDialog(nullptr);
        if (dialog != nullptr)
            cSipShmData::freeDialogByKey(("d-" + id).c_str());
        engineMessagesSoFar();
        m_appl.m_out.clear();
    }
    RM::setBandwidthManagerName("bwguard");
}

// The MEDIAINFO of a received re-INVITE names the bandwidth manager's
// representative endpoint of the call when its granted reservation has one,
// in place of the call's own endpoint.
TEST_F(cMediaModTest, ReInviteNamesTheRepresentativeEndpoint)
{
    for (int32_t represEpId : {-1, 812})
    {
        SCOPED_TRACE(represEpId);
        cSipContext* ctx = completedCall("repres" + std::to_string(represEpId) + "@m");
        ASSERT_NE(ctx, nullptr);
        // The reservation as the manager's answer granted it.
        cEndPointReservation granted;
        granted.m_reservationId.m_word[0] = 4711;
        granted.m_representativeEpId = represEpId;
        granted.setEpAddr("10.1.1.1");
        ctx->setRmReservationData(granted, nullptr, false);
        // A call without a bandwidth reservation procedure says so.
        ctx->m_bits.m_rmActiveInCall = 0;
        auto rec = reInvite(ctx->getCallId(), kSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
        sEngineMsg m;
        bool found = false;
        while (!found && receive(m, 10000))
            found = m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_MEDIAINFO;
        ASSERT_TRUE(found);
        auto info = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
        // Without one the call's own endpoint is named.
        EXPECT_TRUE(hasParam(*info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
        EXPECT_EQ(info->m_associatedEpid == 812, represEpId != -1);
        EXPECT_NE(info->m_mediaFlags & UCE_MEDIA_FLAG_NO_RESERVATION_PROCEDURE, 0);
        ctx->resetRmContextData();
    }
}

// The MEDIAINFO of a QSIG call's re-INVITE carries the QSIG signalling the
// re-INVITE tunnelled; a re-INVITE without any carries none.
TEST_F(cMediaModTest, ReInviteOfAQsigCallPassesItsTunnelledSignallingOn)
{
    const uint8_t kQsig[] = {0x08, 0x02, 0x80, 0x01, 0x62};
    cSipQsigAppl qsig{};
    qsig.m_callType = cSipQsigAppl::eQsigCallBearer;
    m_appl.m_qsig = &qsig;
    // The message's tunnelled area goes to the engine with transparency on.
    sipControl.m_sipTransActive = true;
    for (bool tunnelled : {true, false})
    {
        SCOPED_TRACE(tunnelled ? "with QSIG" : "without QSIG");
        cSipContext* ctx = completedCall(std::string("qsig-") + (tunnelled ? "t" : "n") + "@m");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_QSIG);
        auto rec = reInvite(ctx->getCallId(), kSdp);
        if (tunnelled)
        {
            auto* body = static_cast<tSippContentControlInfo*>(std::calloc(1, sizeof(tSippContentControlInfo)));
            ASSERT_NE(body, nullptr);
            body->m_length = sizeof kQsig;
            std::memcpy(body->m_buffer, kQsig, sizeof kQsig);
            rec->pSipp = body;
        }
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        sEngineMsg m;
        bool found = false;
        while (!found && receive(m, 10000))
            found = m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_MEDIAINFO;
        ASSERT_TRUE(found);
        auto info = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        const bool carried = m.body.size() > cUceMediaInfo::kFixedLength &&
                             info->m_pduInfo.getPduItem(cUcePduInfo::PDU_QSIG_DATA, &data, &length) == PDU_OK;
        EXPECT_EQ(carried, tunnelled);
        if (carried)
        {
            ASSERT_EQ(length, sizeof kQsig);
            EXPECT_EQ(std::memcmp(data, kQsig, sizeof kQsig), 0);
        }
        engineMessagesSoFar();
    }
    sipControl.m_sipTransActive = false;
    m_appl.m_qsig = nullptr;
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
    // The dialog's far end is the replacing INVITE's sender, whole.
    EXPECT_STREQ(m_dialog.getRemoteTag(), "f1");
    EXPECT_EQ(m_dialog.getRemoteUri(), "sip:2002@10.0.0.2");
    EXPECT_EQ(m_dialog.m_remoteSeqNum, 2);
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
}

TEST_F(cMediaModTest, ReplacesOfAnAnsweredCallMovesItToTheNewCallId)
{
    cSipContext* ctx = completedCall("old@m");
    ASSERT_NE(ctx, nullptr);
    m_callIds.push_back("newcall@m");
    auto rec = reInvite("newcall@m", nullptr, "Replaces: old@m;to-tag=t1;from-tag=f1\r\n");
    EXPECT_EQ(ctx->m_bits.m_replacesCall, 0u);
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
    // The call is marked as taken over by an INVITE with Replaces.
    EXPECT_EQ(ctx->m_bits.m_replacesCall, 1u);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findContextByCallId("newcall@m", rc, false), ctx);
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
}

// A replacing INVITE from another subscriber (2003) takes over a call of
// 2002: the call's session moves to 2003's record, the session that the
// INVITE's own context counted goes with that context, and the end of the
// call leaves no session on either record.
TEST_F(cMediaModTest, ReplacesFromAnotherEndpointMovesTheCallsSessionAndLeavesNoneBehind)
{
    const auto sessions = [](const char* key) {
        const cUagateEndPointInfo* rec = sipCallStore().findEndPoint(key);
        return rec != nullptr ? rec->getSessionCount(SIP_EP_SESSION_VOICE) : 0;
    };
    cSipContext* ctx = completedCall("old@m");
    ASSERT_NE(ctx, nullptr);
    // Both legs are subscribers' (as the intake marks them) and counted as
    // their INVITEs count them.
    int count = 0;
    void* record = nullptr;
    ctx->m_bits.m_wibSubscriber = 1;
    ASSERT_EQ(ctx->updateMultipleSessionInfo("2002", "", count, record, false, false, nullptr), 0);
    cSipContext* made = newCall("newcall@m");
    ASSERT_NE(made, nullptr);
    made->m_bits.m_wibSubscriber = 1;
    ASSERT_EQ(made->updateMultipleSessionInfo("2003", "", count, record, false, false, nullptr), 0);
    ASSERT_EQ(sessions("2002"), 1);
    ASSERT_EQ(sessions("2003"), 1);

    auto rec = reInvite("newcall@m", nullptr, "Replaces: old@m;to-tag=t1;from-tag=f1\r\n", "<sip:2003@10.0.0.3:5070>");
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
    int rc = 0;
    ASSERT_EQ(cSipShmData::findContextByCallId("newcall@m", rc, false), ctx);
    EXPECT_EQ(sessions("2002"), 0) << "the replaced endpoint's dialog ended";
    EXPECT_EQ(sessions("2003"), 1) << "the call counts once on the replacing endpoint";
    // The call's end takes it off the record it counts on now; nothing is
    // left there of the freed context.
    ctx->decrementMultipleSession(true);
    EXPECT_EQ(sessions("2003"), 0);
    EXPECT_EQ(sessions("2002"), 0);
}

// The endpoint key of a replacing INVITE's top Contact: the user for a
// subscriber, else user, host and port, the port of the Contact or the
// default of its transport.
TEST_F(cMediaModTest, EndpointKeyOfAContact)
{
    cSipContext* ctx = newCall("key@m");
    ASSERT_NE(ctx, nullptr);
    const struct
    {
        bool subscriber;
        const char* contact;
        const char* key;
    } cases[] = {
        {true, "sip:2003@10.0.0.3:5070", "2003"},
        {false, "sip:2003@10.0.0.3:5070", "2003@10.0.0.3:5070"},
        {false, "sip:2003@10.0.0.3", "2003@10.0.0.3:5060"},
        {false, "sip:2003@10.0.0.3;transport=tcp", "2003@10.0.0.3:5060"},
        {false, "sip:2003@10.0.0.3;transport=tls", "2003@10.0.0.3:5061"},
        {false, "sips:2003@10.0.0.3", "2003@10.0.0.3:5061"},
    };
    for (const auto& c : cases)
    {
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        EXPECT_EQ(ctx->endpointKeyOfContact(c.contact), c.key) << c.contact;
    }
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

TEST_F(cMediaModTest, QueuedDisplayUpdateGoesToTheUpdateHandlerWhenAllowed)
{
    struct sCase
    {
        const char* name;
        bool allowed;
        int32_t state;
        int left;  // display updates still queued
    };
    const sCase cases[] = {
        {"allowed", true, eCompleted, 0},
        {"not allowed, before Completed", false, eCallProceeding, 1},
        {"not allowed, Completed", false, eCompleted, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = newCall(std::string("display-") + (c.allowed ? "a" : "n") + std::to_string(c.state) + "@m");
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        ctx->m_bits.m_xlaAttrSendDisplayUpdate = c.allowed ? 1 : 0;
        ctx->m_updateSupported.allowedNameAndNumber = 0;
        auto display = std::make_unique<cUceMultiWayCallInfo>();
        display->m_info.m_multiWayCallInfoType = 87;
        ASSERT_TRUE(ctx->setQMediaPtr(queued(display.get(), cUceMultiWayCallInfo::kFixedLength)));
        sipProcessQueuedMediaMsg(ctx);
        EXPECT_EQ(ctx->queuedMediaCount(), c.left);
        // Only an allowed update reaches the call's UPDATE handler.
        cSipUPH** cell = m_appl.getUphCell();
        EXPECT_EQ(cell != nullptr && *cell != nullptr, c.allowed);
        if (cell != nullptr)
        {
            m_appl.setUphCell(nullptr);
            cSipBaseCallpAppl::sipFreeUphCell(cell);
        }
        ctx->deleteQMediaPtrList();
    }
}

TEST_F(cOwnReInviteTest, ReferDuringTheMediaChangeWaitsAndTheLatestIsReplayed)
{
    cSipContext* ctx = modifyingCall("held@refer", 3);
    ASSERT_NE(ctx, nullptr);
    auto refer = [&](const char* target, int cseq) {
        return siptest::parsedRecord("REFER sip:2001@10.0.0.1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-r" + std::to_string(cseq) + "\r\n"
                                     "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                     "Call-ID: held@refer\r\nCSeq: " + std::to_string(cseq) + " REFER\r\n"
                                     "Refer-To: <sip:" + target + "@10.0.0.9>\r\nContent-Length: 0\r\n\r\n");
    };
    // Both are held; the second replaces the first, which is answered 487.
    auto first = refer("1111", 5);
    EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, first.get()), 0);
    ASSERT_EQ(ctx->m_savedSipMsg, first.get());
    first.release();  // the context owns it now
    auto second = refer("2222", 6);
    EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, second.get()), 0);
    ASSERT_EQ(ctx->m_savedSipMsg, second.get());
    second.release();
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "REFER");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 487);
    m_appl.m_out.clear();
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_EQ(ctx->getCallState(), eMediaModify);

    // The media change ends: the latest REFER goes to the engine.
    auto ok = farEndResponse(ctx->getCallId(), 200, kFarEndNewSdp);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
    std::vector<int32_t> types;
    sEngineMsg m;
    while (types.size() < 2 && nextEngineMessage(m))
    {
        types.push_back(m.messageId());
        if (m.messageId() == UCE_MSGTYPE_MWC_INFO)
        {
            auto info = std::make_unique<cUceMultiWayCallInfo>();
            std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof(*info)));
            char target[64] = {};
            info->m_info.m_mwciSpeData.m_blindTransferReq.m_destination.get(target, sizeof target);
            EXPECT_STREQ(target, "2222");
        }
    }
    EXPECT_EQ(types, (std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO, UCE_MSGTYPE_MWC_INFO}));
    EXPECT_EQ(ctx->m_savedSipMsg, nullptr);
    EXPECT_EQ(ctx->getCallState(), eCallTransfer);
}

// A REFER held for the partner group's answer about its replaced call is not
// replayed when a media change ends: it keeps waiting for that answer, and
// the unexpected overlap is reported.
TEST_F(cOwnReInviteTest, ReferWaitingForThePartnerIsNotReplayedAfterTheMediaChange)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-refer-partner-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cSipContext* ctx = modifyingCall("partner@refer", 3);
    ASSERT_NE(ctx, nullptr);
    // As the REFER left it when the partner was asked: held, and the wait
    // for the partner's answer marked.
    auto refer = siptest::parsedRecord("REFER sip:2001@10.0.0.1 SIP/2.0\r\n"
                                       "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-rp\r\n"
                                       "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                       "Call-ID: partner@refer\r\nCSeq: 5 REFER\r\n"
                                       "Refer-To: <sip:3333@10.0.0.9?Replaces=far%40h%3Bto-tag%3Da>\r\n"
                                       "Content-Length: 0\r\n\r\n");
    sip_msg_struct_t* held = refer.release();
    EXPECT_EQ(queueSipMsg(ctx, held), 0);
    ctx->m_localBits |= CTXL_WAIT_PARTNER_CONTEXT;
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();

    auto ok = farEndResponse(ctx->getCallId(), 200, kFarEndNewSdp);
    EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_NE(written.find("] (partner@refer) ERROR - it is not expected that this flag is set when refer msg is "
                           "queued because of the MediaModify colision."),
              std::string::npos)
        << written;
    EXPECT_EQ(ctx->m_savedSipMsg, held);
    EXPECT_TRUE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
    // The media change's own answer to the engine, no transfer request.
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    for (const auto& out : m_appl.m_out)
        EXPECT_NE(out.method, "REFER");
    EXPECT_EQ(ctx->getCallState(), eCompleted);
}

// An MTP endpoint's INVITE went without SDP and the far end answers: a
// held (send-only) answer that the endpoint does not interwork goes to the
// engine as it stands, marked as MTP flow; any other answer is unmarked.
TEST_F(cOwnReInviteTest, AnswerToAnMtpEndpointsInviteWithoutSdpCarriesTheMtpFlowMark)
{
    const char* const kHeld = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 5004 RTP/AVP 0\r\na=sendonly\r\n";
    struct sCase
    {
        const char* name;
        bool mtp;         // the endpoint's media run through an MTP
        const char* sdp;  // of the far end's 200 OK
        uint8_t mark;     // the ANSWER's MTP-flow mark
    };
    const sCase cases[] = {
        {"MTP endpoint, held answer", true, kHeld, 1},
        {"MTP endpoint, active answer", true, kFarEndNewSdp, 0},
        {"other endpoint, held answer", false, kHeld, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string(c.name) + "@mtpflow");
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_delayedMediaStream = 1;
        ctx->m_bits.m_xlaEpAttrMtp = c.mtp ? 1 : 0;
        ctx->m_bits.m_xlaEpMtsInterworking = 0;
        engineMessagesSoFar();
        auto ok = farEndResponse(ctx->getCallId(), 200, c.sdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        EXPECT_EQ(ctx->m_bits.m_mtp3pccCall, 0u);
        std::vector<uint8_t> marks;
        sEngineMsg m;
        static constexpr int32_t kMarker = 0x7A5C0003;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        ASSERT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_ANSWER)
            {
                ASSERT_GE(m.body.size(), offsetof(cUceAnswer, m_mtpFlow) + 1);
                marks.push_back(m.body[offsetof(cUceAnswer, m_mtpFlow)]);
            }
        EXPECT_EQ(marks, std::vector<uint8_t>{c.mark});
    }
}
