// The bandwidth manager's requests through its handler: reserve, admit,
// refuse and release against CAC policies; codec restriction; late and
// failed answers; overload; the call identity that owns a reservation;
// senders; the error answers. Leaves out the process under vytnode
// (bwguardNodeTest.cpp).
#include "DalBackend.h"
#include "DalNodeDb.h"
#include "IrmCleanup.h"
#include "IrmModelInstance.h"
#include "IrmRequests.h"
#include "IrmTestRig.h"
#include "OpLog.h"
#include "OpTime.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

using irmtest::cIrmRig;

namespace
{
class IrmRequests : public cIrmRig
{
protected:
    // The video policy between the sites (id 11), with its bandwidth limit
    // and option flags.
    static void seedVideoPolicy(int32_t bwLimit, int32_t option)
    {
        RDAL::sCacPolicyRow video;
        video.m_id = 11;
        video.m_groupA = 1;
        video.m_groupB = 2;
        video.m_type = IRMI::VIDEO_POLICY_TYPE;
        video.m_limitType = IRMI::POLICY_LIMIT_BW;
        video.m_bwLimit = bwLimit;
        video.m_optionFlag = option;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(video), 0);
    }
    // Both legs of a call reserved: the caller's id in a, the called leg's in
    // b; false when either is refused.
    bool reserveCall(const std::string& session, const std::string& identity, uint64_t& a, uint64_t& b)
    {
        a = reserveA(session, identity);
        auto called = reserveB(session, identity);
        if (a == 0 || called == nullptr || called->getResponseCode() != eRmOk)
            return false;
        b = called->getReservation(0).m_reservationId.m_word[0];
        return true;
    }
    // An audio SDP whose o-line is "o=<origin> <version> IN IP4 <host>", with
    // the media line given and the direction attribute line mode.
    static cSdpNegotiator versionedSdp(const std::string& origin, const char* host, const char* media, int version,
                                       const char* mode)
    {
        const std::string text = "v=0\r\no=" + origin + " " + std::to_string(version) + " IN IP4 " + host +
                                 "\r\ns=-\r\nc=IN IP4 " + host + "\r\nt=0 0\r\n" + media + "\r\n" + mode;
        cSdpNegotiator s;
        s.clear();
        EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0);
        return s;
    }
    // An SDP update of a call's reservation; the answer's response code.
    int32_t updateSdp(uint64_t id, eRmRequestLeg leg, eRmSdpType kind, const std::string& identity,
                      const cSdpNegotiator& s)
    {
        cUpdateResourceRequest u;
        u.m_leg = leg;
        u.m_sdpType = kind;
        u.m_callIdentity = identity;
        u.m_reservationId = rmIdOf(id);
        u.setSdp(&s);
        return update(u);
    }
};

constexpr int kG711 = 83200;  // (64000 / 1000 + 320 / 20) x 1.04 x 1000
} // namespace

TEST_F(IrmRequests, OneCallBudgetAdmitsRefusesAndFreesAgain)
{
    const uint64_t a1 = reserveA("1001", "call-1");
    ASSERT_NE(a1, 0u);
    auto b1 = reserveB("1001", "call-1");
    ASSERT_NE(b1, nullptr);
    ASSERT_EQ(b1->getReservationCount(), 1);
    EXPECT_EQ(b1->getResponseCode(), eRmOk);
    const uint64_t b1id = b1->getReservation(0).m_reservationId.m_word[0];
    EXPECT_NE(b1id, 0u);
    EXPECT_EQ(b1->getReservation(0).m_representativeEpId, 102);
    EXPECT_EQ(usage(10), std::make_pair(1, kG711));

    // A second call finds no room: nothing is reserved for its B leg.
    const uint64_t a2 = reserveA("2002", "call-2");
    ASSERT_NE(a2, 0u);
    auto b2 = reserveB("2002", "call-2");
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->getResponseCode(), eRmInsufficientResources);
    EXPECT_EQ(b2->getReservation(0).m_reservationId.m_word[0], 0u);
    EXPECT_EQ(usage(10), std::make_pair(1, kG711));
    EXPECT_EQ(OMM::ommGetCACCounters(10).m_blocked, 1);

    // The first call ends: both legs go, the policy is back at 0/0.
    auto r = release({b1id, a1}, "call-1");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->getCount(), 2);
    EXPECT_EQ(r->getEntry(0).m_responseCode, eRmOk);
    EXPECT_EQ(r->getEntry(1).m_responseCode, eRmOk);
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
    ASSERT_NE(release({a2}, "call-2"), nullptr);

    // A third call goes through.
    ASSERT_NE(reserveA("3003", "call-3"), 0u);
    auto b3 = reserveB("3003", "call-3");
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->getResponseCode(), eRmOk);
    const uint64_t b3id = b3->getReservation(0).m_reservationId.m_word[0];
    std::vector<int64_t> ids;
    RDAL::RdalPolicyDataModifier::listReservationIds(ids);
    ASSERT_EQ(ids.size(), 2u);
    release({static_cast<uint64_t>(ids[0]), b3id}, "call-3");
    EXPECT_EQ(reservations(), 0u);
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
}

TEST_F(IrmRequests, CallsInOneGroupChargeNothing)
{
    ASSERT_NE(reserveA("4004", "call-4"), 0u);
    auto b = reserveB("4004", "call-4", {"127.0.0.2"});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getResponseCode(), eRmOk);
    EXPECT_EQ(b->getReservation(0).m_maxH264ProfileLevel, 15);
    EXPECT_EQ(b->getReservation(0).m_maxVideoCodecBw, 240000000);
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
}

TEST_F(IrmRequests, ReleaseOfTwoCallsEndsAtZeroInEitherOrder)
{
    // One reservation R holding two calls on policy 10 (80 and 64 kbit/s),
    // each partner without another call; the policy holds one call of 80.
    struct sCase
    {
        int firstBw;
        int secondBw;
    };
    for (const sCase c : {sCase{80000, 64000}, sCase{64000, 80000}})
    {
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(4);
        NdmClient client;
        NdmReservationDataIf r, p1, p2;
        r.m_callIdentity = p1.m_callIdentity = p2.m_callIdentity = "keyset";
        ASSERT_EQ(client.createReservationData(r), 0);
        ASSERT_EQ(client.createReservationData(p1), 0);
        ASSERT_EQ(client.createReservationData(p2), 0);
        for (auto [partner, bw] : {std::pair{p1.m_id, c.firstBw}, std::pair{p2.m_id, c.secondBw}})
        {
            NdmReservationDataIf call;
            call.m_resIdA = r.m_id;
            call.m_resIdB = partner;
            call.m_bw[0] = bw;
            call.m_policyIds[0][0] = 10;
            ASSERT_EQ(client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, call), 0);
        }
        NdmCommonCacPolicyIf pol;
        ASSERT_EQ(client.queryCommonCacPolicy(10, pol), 0);
        pol.m_callsUsage = 1;
        pol.m_bwUsage = 80000;
        ASSERT_EQ(client.modifyCommonCacPolicy(NDM_POLICY_UPD_USAGES, pol), 0);

        auto answer = release({static_cast<uint64_t>(r.m_id)}, "keyset");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->getEntry(0).m_responseCode, eRmOk);
        EXPECT_EQ(usage(10), std::make_pair(0, 0)) << c.firstBw << " first";
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(r.m_id), 0);
    }
}

TEST_F(IrmRequests, APolicyNamedAtTwoLevelsGivesBackEachLevelsBandwidth)
{
    // One call whose audio loads policy 10 at level 0 and whose video loads
    // it at level 1, charged at each level as the reservation charges it
    // (a call and the level's bandwidth each time); the policy also holds
    // another call of 64 kbit/s.
    NdmClient client;
    NdmReservationDataIf r, partner;
    r.m_callIdentity = partner.m_callIdentity = "levels";
    ASSERT_EQ(client.createReservationData(r), 0);
    ASSERT_EQ(client.createReservationData(partner), 0);
    NdmReservationDataIf call;
    call.m_resIdA = r.m_id;
    call.m_resIdB = partner.m_id;
    call.m_bw[0] = 64000;
    call.m_bw[2] = 384000;
    call.m_policyIds[0][0] = 10;
    call.m_policyIds[2][1] = 10;
    ASSERT_EQ(client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, call), 0);
    NdmCommonCacPolicyIf pol;
    ASSERT_EQ(client.queryCommonCacPolicy(10, pol), 0);
    pol.m_callsUsage = 1 + 2;
    pol.m_bwUsage = 64000 + 64000 + 384000;
    ASSERT_EQ(client.modifyCommonCacPolicy(NDM_POLICY_UPD_USAGES, pol), 0);

    auto answer = release({static_cast<uint64_t>(r.m_id)}, "levels");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getEntry(0).m_responseCode, eRmOk);
    // Both levels gave their bandwidth back; the other call's 64 stays.
    EXPECT_EQ(usage(10), std::make_pair(1, 64000));
}

TEST_F(IrmRequests, ReleaseAnswersPerIdAndRefusesAnotherCallsReservation)
{
    const uint64_t a = reserveA("5005", "call-5");
    ASSERT_NE(a, 0u);
    // Another call cannot release it.
    auto refused = release({a}, "call-other");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getEntry(0).m_responseCode, eRmFailure);
    EXPECT_EQ(reservations(), 1u);
    // Its own call releases it; an unknown id answers 2, and the code stays.
    auto r = release({a, 999999}, "call-5");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->getCount(), 2);
    EXPECT_EQ(r->getEntry(0).m_responseCode, eRmOk);
    EXPECT_EQ(r->getEntry(1).m_responseCode, eRmNoSuchReservation);
    EXPECT_EQ(reservations(), 0u);
}

TEST_F(IrmRequests, OriginLineOfAnotherCallIsRefused)
{
    ASSERT_NE(reserveA("6006", "call-6"), 0u);
    // An incoming offer with a line already reserved: code 9, nothing stored.
    cReserveResourceRequest dup;
    dup.m_leg = eRmIncoming;
    dup.m_callIdentity = "call-x";
    dup.addEp("127.0.0.2", nullptr);
    const cSdpNegotiator s = irmtest::offer("6006");
    dup.setSdp(&s);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(dup));
    auto a = lastReserveAnswer();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getReservation(0).m_responseCode, eRmNoReservation);
    EXPECT_EQ(a->getReservation(0).getEpAddr(), "0.0.0.0");
    // An outgoing offer of another call with that line joins nothing and
    // charges nothing.
    auto b = reserveB("6006", "call-x");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getResponseCode(), eRmNoReservation);
    EXPECT_EQ(b->getReservation(0).m_reservationId.m_word[0], 0u);
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
    EXPECT_EQ(reservations(), 1u);
}

TEST_F(IrmRequests, WithoutAnAReservationTheGroupsOwnPoliciesCharge)
{
    // Site B's own budget: one call.
    RDAL::sCacPolicyRow own;
    own.m_id = 20;
    own.m_groupA = own.m_groupB = 2;
    own.m_type = IRMI::VOICE_POLICY_TYPE;
    own.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    own.m_callsLimit = 1;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(own), 0);
    auto first = reserveB("7007", "call-7");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getResponseCode(), eRmOk);
    EXPECT_EQ(usage(20).first, 1);
    auto second = reserveB("7008", "call-8");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getResponseCode(), eRmInsufficientResources);
    release({first->getReservation(0).m_reservationId.m_word[0]}, "call-7");
    EXPECT_EQ(usage(20), std::make_pair(0, 0));
    EXPECT_EQ(reservations(), 0u);
}

TEST_F(IrmRequests, PolicyAllowingPcmaOnlyStripsPcmu)
{
    RDAL::sCacPolicyRow p;
    p.m_id = 10;
    p.m_groupA = 1;
    p.m_groupB = 2;
    p.m_type = IRMI::VOICE_POLICY_TYPE;
    p.m_limitType = IRMI::POLICY_LIMIT_BW;
    p.m_bwLimit = 10 * kG711;
    p.m_codecAllow = 0x1;  // G.711 A-law
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
    ASSERT_NE(reserveA("8008", "call-9"), 0u);
    auto b = reserveB("8008", "call-9", {"127.0.0.3"}, "0 8 101");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getResponseCode(), eRmOk);
    int index = -1;
    ASSERT_TRUE(b->getReservation(0).getSdpNegotListIndex(index));
    const cSdpNegotiator* sdp = b->getSdp(index);
    ASSERT_NE(sdp, nullptr);
    char text[4096] = {};
    sdp->getRawSDP(text, sizeof text);
    const std::string body = text;
    EXPECT_EQ(body.find("PCMU"), std::string::npos) << body;
    EXPECT_NE(body.find("m=audio 4000 RTP/AVP 8 101"), std::string::npos) << body;

    // No allowed codec at all: code 5, nothing charged.
    p.m_codecAllow = 0x200;  // G.729
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
    ASSERT_NE(reserveA("8009", "call-10"), 0u);
    auto refused = reserveB("8009", "call-10");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getResponseCode(), eRmNoAllowedCodec);
    EXPECT_EQ(refused->getReservation(0).m_reservationId.m_word[0], 0u);
}

// An emergency call whose codecs no policy allows keeps its whole audio
// list and is admitted without a response code.
TEST_F(IrmRequests, AnEmergencyCallKeepsTheCodecsThePoliciesRefuse)
{
    RDAL::sCacPolicyRow p;
    p.m_id = 10;
    p.m_groupA = 1;
    p.m_groupB = 2;
    p.m_type = IRMI::VOICE_POLICY_TYPE;
    p.m_limitType = IRMI::POLICY_LIMIT_BW;
    p.m_bwLimit = 10 * kG711;
    p.m_codecAllow = 0x200;  // G.729 only
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
    ASSERT_NE(reserveA("8010", "call-e"), 0u);
    cReserveResourceRequest q;
    q.m_leg = eRmOutgoing;
    q.m_callIdentity = "call-e";
    q.m_modelId = 8;
    q.m_sourceId = rmIdOf(0xB000);
    q.m_flags = RM_RESV_EMERGENCY;
    q.addEp("127.0.0.3", nullptr);
    const cSdpNegotiator s = irmtest::offer("8010", "127.0.0.2", "0 8 101");
    q.setSdp(&s);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
    auto b = lastReserveAnswer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getResponseCode(), eRmOk);
    ASSERT_EQ(b->getReservationCount(), 1);
    EXPECT_EQ(b->getReservation(0).m_responseCode, eRmOk);
    EXPECT_NE(b->getReservation(0).m_reservationId.m_word[0], 0u);
    int index = -1;
    if (b->getReservation(0).getSdpNegotListIndex(index))
    {
        const cSdpNegotiator* sdp = b->getSdp(index);
        ASSERT_NE(sdp, nullptr);
        char text[4096] = {};
        sdp->getRawSDP(text, sizeof text);
        EXPECT_NE(std::string(text).find("m=audio 4000 RTP/AVP 0 8 101"), std::string::npos) << text;
    }
}

// A video policy that only counts calls and lets every video codec through
// leaves the offer's video part as it is, yet the answer still carries the
// policy's video bandwidth cap; with a video codec refused the video part
// is cut to what is allowed and the cap stays.
TEST_F(IrmRequests, ACallsOnlyVideoPolicyLeavesTheVideoPartButReportsItsCap)
{
    struct sCase
    {
        const char* what;
        int32_t videoAllow;
        bool videoKept;
    };
    const sCase cases[] = {{"every codec", -1, true}, {"H263 only", 0x1, false}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(4);
        RDAL::sCacPolicyRow video;
        video.m_id = 11;
        video.m_groupA = 1;
        video.m_groupB = 2;
        video.m_type = IRMI::VIDEO_POLICY_TYPE;
        video.m_limitType = IRMI::POLICY_LIMIT_CALLS;
        video.m_callsLimit = 10;
        video.m_videoCodecAllow = c.videoAllow;
        video.m_maxVideoCodecBw = 2000000;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(video), 0);
        const std::string session = "82" + std::to_string(++n);
        const std::string call = "call-v" + std::to_string(n);
        ASSERT_NE(reserveA(session, call), 0u);
        cReserveResourceRequest q;
        q.m_leg = eRmOutgoing;
        q.m_callIdentity = call;
        q.m_modelId = 8;
        q.m_sourceId = rmIdOf(0xB000);
        q.addEp("127.0.0.3", nullptr);
        const cSdpNegotiator s = irmtest::offer(session, "127.0.0.2", "0 8", true);
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        auto b = lastReserveAnswer();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getReservationCount(), 1);
        EXPECT_EQ(b->getReservation(0).m_responseCode, eRmOk);
        EXPECT_EQ(b->getReservation(0).m_maxVideoCodecBw, c.videoKept ? 2000000 : 0);
        int index = -1;
        const bool rewritten = b->getReservation(0).getSdpNegotListIndex(index);
        std::string body;
        if (rewritten)
        {
            const cSdpNegotiator* sdp = b->getSdp(index);
            ASSERT_NE(sdp, nullptr);
            char text[4096] = {};
            sdp->getRawSDP(text, sizeof text);
            body = text;
        }
        if (c.videoKept)
            EXPECT_TRUE(!rewritten || body.find("m=video 4002 RTP/AVP 96") != std::string::npos) << body;
        else
            EXPECT_TRUE(rewritten && body.find("m=video 0 ") != std::string::npos) << body;
    }
}

// An SDP carries media unless its session is send-only, receive-only or
// inactive, or every video stream it has is inactive.
TEST(IrmSdpActive, SessionModeAndVideoStreams)
{
    const std::string head = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n";
    const std::string audio = "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const std::string video = "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    const struct
    {
        const char* what;
        std::string body;
        bool active;
    } cases[] = {
        {"audio alone", head + audio, true},
        {"audio and video", head + audio + video, true},
        {"an inactive video stream", head + audio + video + "a=inactive\r\n", false},
        {"one of two video streams inactive", head + audio + video + "a=inactive\r\n" + video, true},
        {"send-only session", head + "a=sendonly\r\n" + audio, false},
        {"receive-only session", head + "a=recvonly\r\n" + audio, false},
        {"inactive session", head + "a=inactive\r\n" + audio, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSdpNegotiator sdp;
        sdp.clear();
        ASSERT_EQ(sdp.sdpParse(c.body.c_str(), 0), 0) << c.body;
        EXPECT_EQ(IRMI::IsSdpActive(sdp), c.active);
    }
}

TEST_F(IrmRequests, LateOrUnsentReserveAnswerReleasesWhatItReserved)
{
    ASSERT_NE(reserveA("9009", "call-11"), 0u);
    struct sCase
    {
        const char* name;
        int64_t delayUs;
        bool sendWorks;
    };
    // 2000 x 300 us is the deadline; reaching it is late.
    for (const sCase c : {sCase{"late", 2000 * 300, true}, sCase{"send fails", 0, false}})
    {
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(1);
        ASSERT_NE(reserveA("9009", "call-11"), 0u);
        cReserveResourceRequest q;
        q.m_leg = eRmOutgoing;
        q.m_callIdentity = "call-11";
        q.addEp("127.0.0.3", nullptr);
        const cSdpNegotiator s = irmtest::offer("9009");
        q.setSdp(&s);
        const std::vector<unsigned char> bytes = encodeRmRequest(q);
        m_sent.clear();
        m_handler->platform().setTimestampPreProcess();
        m_now += c.delayUs;
        m_sendWorks = c.sendWorks;
        // The clock moves between the time stamp and the answer.
        const int rc = m_handler->processMessage("uagate11", bytes.data(), SRS_RM_RESERVE_RESOURCE_REQUEST,
                                                 static_cast<int32_t>(bytes.size()));
        m_sendWorks = true;
        EXPECT_EQ(rc, 2) << c.name;
        // The manager sent itself a release of the B reservation, and the
        // requester an error answer with code 4.
        const irmtest::sSent* selfRelease = nullptr;
        const irmtest::sSent* error = nullptr;
        for (const auto& m : m_sent)
        {
            if (m.type == SRS_RM_RELEASE_RESOURCE_REQUEST && m.to == "bwguard")
                selfRelease = &m;
            if (m.type == SRS_RM_RESERVE_RESOURCE_RESPONSE && m.to == "uagate11")
                error = &m;
        }
        ASSERT_NE(selfRelease, nullptr) << c.name;
        ASSERT_NE(error, nullptr) << c.name;
        auto e = decodeRmMsg(error->type, error->bytes.data(), static_cast<int>(error->bytes.size()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<cReserveResourceResponse&>(*e).getReservation(0).m_responseCode, eRmFailure) << c.name;
        EXPECT_EQ(usage(10).first, 1) << "charged until the release is worked";
        const std::vector<unsigned char> rel = selfRelease->bytes;
        m_sent.clear();
        EXPECT_EQ(process(SRS_RM_RELEASE_RESOURCE_REQUEST, rel, "bwguard"), 0);
        EXPECT_EQ(usage(10), std::make_pair(0, 0)) << c.name;
        EXPECT_EQ(reservations(), 1u) << "only the A leg is left";
        for (const auto& m : m_sent)
            EXPECT_NE(m.type, SRS_RM_RELEASE_RESOURCE_RESPONSE) << "no answer to the manager's own release";
    }
}

TEST_F(IrmRequests, OverloadRefusesNewIncomingReservationsOnly)
{
    m_handler->platform().setOverloadState(true);
    EXPECT_EQ(reserveA("1111", "call-12"), 0u);
    auto a = lastReserveAnswer();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getReservation(0).m_responseCode, eRmOverloaded);
    EXPECT_EQ(a->getReservation(0).getEpAddr(), "0.0.0.0");
    EXPECT_EQ(reservations(), 0u);
    // A late reservation is served while overloaded.
    cReserveResourceRequest q;
    q.m_leg = eRmIncoming;
    q.m_flags = RM_RESV_LATE;
    q.addEp("127.0.0.2", nullptr);
    const cSdpNegotiator s = irmtest::offer("1112");
    q.setSdp(&s);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
    a = lastReserveAnswer();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getReservation(0).m_responseCode, eRmOk);
}

TEST_F(IrmRequests, SendersBodiesAndActivity)
{
    cReserveResourceRequest q;
    q.m_leg = eRmIncoming;
    q.addEp("127.0.0.2", nullptr);
    const cSdpNegotiator s = irmtest::offer("1212");
    q.setSdp(&s);
    const std::vector<unsigned char> good = encodeRmRequest(q);
    struct sCase
    {
        const char* name;
        std::string from;
        std::vector<unsigned char> bytes;
        bool answered;
        int32_t code;
    };
    std::vector<unsigned char> cut(good.begin(), good.end() - 1);
    const sCase cases[] = {
        {"another node's signalling manager", "uagate12@2", good, false, 0},
        {"a process that is no requester", "ctigate11", good, false, 0},
        {"an unregistered sender", "", good, false, 0},
        {"a cut body", "uagate11", cut, true, eRmFailure},
    };
    for (const sCase& c : cases)
    {
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, c.bytes, c.from);
        auto a = lastReserveAnswer();
        EXPECT_EQ(a != nullptr, c.answered) << c.name;
        if (a != nullptr)
        {
            EXPECT_EQ(a->getReservation(0).m_responseCode, c.code) << c.name;
        }
    }
    EXPECT_EQ(reservations(), 0u);
    // Inactive: no answer; active again: served.
    const unsigned char off = 0, on = 1;
    m_handler->processMessage("uagate11", &off, IRMI::IRM_SET_ACTIVE_MSG, 1);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, good);
    EXPECT_TRUE(m_sent.empty());
    m_handler->processMessage("uagate11", &on, IRMI::IRM_SET_ACTIVE_MSG, 1);
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, good);
    ASSERT_NE(lastReserveAnswer(), nullptr);
    EXPECT_EQ(lastReserveAnswer()->getReservation(0).m_responseCode, eRmOk);
    // The shutdown request ends the loop as the terminate message does.
    EXPECT_EQ(m_handler->processMessage("vytnode", nullptr, IRMI::IRM_TERMINATE_MSG, 0), 0);
    EXPECT_TRUE(m_handler->terminated());
}

TEST_F(IrmRequests, ChargesAreCommittedForOtherConnections)
{
    ASSERT_NE(reserveA("1313", "call-13"), 0u);
    auto b = reserveB("1313", "call-13");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    // Another thread has its own connection: it sees only what was committed.
    std::pair<int, int> seen{-1, -1};
    std::thread([&] { seen = usage(10); }).join();
    EXPECT_EQ(seen, std::make_pair(1, kG711));
}

namespace
{
// Turns the connection's next `failures` commits into roll-backs (-1:
// every commit), as a commit that the database refuses.
int refuseCommit(void* left)
{
    int& n = *static_cast<int*>(left);
    if (n == 0)
        return 0;
    if (n > 0)
        --n;
    return 1;
}
} // namespace

// A request whose data the database does not commit is worked once more
// from the start; when that fails too the requester gets the error answer
// and nothing of the request is left (no reservation, no charge), and the
// next request is served. A transaction that an earlier request left open
// on the connection is not carried into the next request: it is rolled back
// and the request is served.
TEST_F(IrmRequests, ARequestWhoseCommitFailsIsWorkedAgainOrLeavesNothing)
{
    struct sRow
    {
        const char* name;
        int failures;  // commits refused; -1 every one
        bool leftOpen;
        int32_t code;  // the B leg's answer
    };
    const sRow rows[] = {
        {"one commit refused", 1, false, eRmOk},
        {"every commit refused", -1, false, eRmFailure},
        {"a transaction left open", 0, true, eRmOk},
    };
    DAL::cDalConnection* node = RDAL::rdalConnection();
    ASSERT_NE(node, nullptr);
    // The commits are refused on the SQLite file: the node connection there
    // is the thread's connection to the file.
    sqlite3* db = DAL::dalThreadConnection(DAL::dalNodeFile(node), nullptr);
    ASSERT_NE(db, nullptr);
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(1);
        const uint64_t a = reserveA("1717", "call-17");
        ASSERT_NE(a, 0u);
        int left = row.failures;
        sqlite3_commit_hook(db, refuseCommit, &left);
        if (row.leftOpen)
        {
            // A charge that was never committed: it must not reach the
            // policy with the next request's data.
            ASSERT_TRUE(node->begin());
            ASSERT_TRUE(node->execute("UPDATE rdal_cac_policy SET bw_usage = 999 WHERE id = 10"));
        }
        auto b = reserveB("1717", "call-17");
        sqlite3_commit_hook(db, nullptr, nullptr);
        ASSERT_NE(b, nullptr) << "the request is answered";
        EXPECT_EQ(b->getResponseCode(), row.code);
        EXPECT_FALSE(node->inTransaction()) << "no transaction is left open";
        if (row.code == eRmOk)
        {
            EXPECT_EQ(usage(10), std::make_pair(1, kG711));
            EXPECT_EQ(reservations(), 2u);
        }
        else
        {
            EXPECT_EQ(usage(10), std::make_pair(0, 0));
            EXPECT_EQ(reservations(), 1u) << "the refused request reserved nothing";
            // The next request is served.
            auto again = reserveB("1717", "call-17");
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->getResponseCode(), eRmOk);
            EXPECT_EQ(usage(10), std::make_pair(1, kG711));
        }
    }
}

namespace
{
int gFill = 0;
int fakeQueueUsage(const char*, int* percent)
{
    *percent = gFill;
    return 0;
}
} // namespace

TEST_F(IrmRequests, QueueFillRaisesAndClearsTheOverloadState)
{
    IRMI::IrmHandler::setQueueUsageReader(fakeQueueUsage);
    struct sStep
    {
        int fill;
        bool overloaded;
        int overloadCount;
    };
    // High 90, low 70: raised once at 90, kept at 95 and 70, cleared below 70.
    const sStep steps[] = {{89, false, 0}, {90, true, 1}, {95, true, 1}, {70, true, 1}, {69, false, 1}, {90, true, 2}};
    for (const sStep& s : steps)
    {
        gFill = s.fill;
        EXPECT_EQ(m_handler->handleAlarmState(), 0);
        EXPECT_EQ(m_handler->platform().getOverloadState(), s.overloaded) << s.fill;
        EXPECT_EQ(m_handler->platform().getStatistics().getOverloadCount(), s.overloadCount) << s.fill;
    }
    // A threshold of 0 switches the alarm off.
    IRMI::mappedParamTable["Quv/Irm/VytMsgQueueUsageLowThreshold"] = 0;
    gFill = 10;
    m_handler->handleAlarmState();
    EXPECT_TRUE(m_handler->platform().getOverloadState());
    IRMI::IrmHandler::setQueueUsageReader(nullptr);
}

TEST_F(IrmRequests, ConfigurationChangeRebuildsTheBandwidthTable)
{
    const std::string cfg = m_dir + "/config";
    vyttest::writeFile(cfg, "Quv/Irm/RtcpOverhead = 5\nQuv/Irm/AuditFlag = 2\n");
    ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    const std::string key = "Quv/Irm/RtcpOverhead";
    EXPECT_EQ(m_handler->processMessage("vytnode", reinterpret_cast<const unsigned char*>(key.c_str()),
                                        IRMI::IRM_CONFIG_CHANGE_MSG, static_cast<int32_t>(key.size() + 1)),
              0);
    ::unsetenv("VYT_CFG_FILE");
    EXPECT_EQ(IRMI::irmParam("Quv/Irm/RtcpOverhead"), 5);
    EXPECT_EQ(IRMI::irmParam("Quv/Irm/AuditFlag"), 1) << "an audit flag above 1 keeps the old one";
    // The next call is charged with the new figure: (64 + 16) x 1.05.
    seedTwoSites(2);
    ASSERT_NE(reserveA("1414", "call-14"), 0u);
    auto b = reserveB("1414", "call-14");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(usage(10), std::make_pair(1, 84000));
}

// The audit switched back on by a configuration change runs in that
// change's audit mode; switched off, its threads are gone.
TEST_F(IrmRequests, AnAuditSwitchedOnAgainRunsInTheConfiguredMode)
{
    const std::string cfg = m_dir + "/config";
    const std::string key = "Quv/Irm/AuditFlag";
    ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    const auto change = [&](const char* text) {
        vyttest::writeFile(cfg, text);
        return m_handler->processMessage("vytnode", reinterpret_cast<const unsigned char*>(key.c_str()),
                                         IRMI::IRM_CONFIG_CHANGE_MSG, static_cast<int32_t>(key.size() + 1));
    };
    EXPECT_EQ(change("Quv/Irm/AuditFlag = 0\n"), 0);
    EXPECT_EQ(m_handler->auditCleanup(), nullptr);
    EXPECT_EQ(change("Quv/Irm/AuditFlag = 1\nQuv/Irm/ModeOfAuditExpiredResvVytCtxs = 3\n"), 0);
    ASSERT_NE(m_handler->auditCleanup(), nullptr);
    EXPECT_EQ(m_handler->auditCleanup()->getModeOfAuditExpiredResvVytCtxs(), 3);
    // A later change with the audit left on takes its mode too.
    EXPECT_EQ(change("Quv/Irm/AuditFlag = 1\nQuv/Irm/ModeOfAuditExpiredResvVytCtxs = 1\n"), 0);
    EXPECT_EQ(m_handler->auditCleanup()->getModeOfAuditExpiredResvVytCtxs(), 1);
    EXPECT_EQ(change("Quv/Irm/AuditFlag = 0\n"), 0);
    EXPECT_EQ(m_handler->auditCleanup(), nullptr);
    ::unsetenv("VYT_CFG_FILE");
}

TEST_F(IrmRequests, AnswerMovesTheChargeToTheAnsweredBandwidthButNeverPastTheLimit)
{
    // PCMU at 80000, G.729 at 64000, G.722 at 116000 (no RTCP share).
    IRMI::mappedParamTable["Quv/Irm/RtcpOverhead"] = 0;
    IRMI::mappedParamTable["Quv/Irm/AudioBitRate_G729"] = 48000;
    IRMI::mappedParamTable["Quv/Irm/AudioBitRate_G722"] = 100000;
    IRMI::BWDATATBL.initialize();
    const uint64_t a = reserveA("1515", "call-15");
    ASSERT_NE(a, 0u);
    auto b = reserveB("1515", "call-15");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    EXPECT_EQ(usage(10), std::make_pair(1, 80000));

    auto answer = [&](const char* payloads, const std::string& identity) {
        cUpdateResourceRequest u;
        u.m_leg = eRmIncoming;
        u.m_sdpType = eRmSdpAnswer;
        u.m_callIdentity = identity;
        u.m_reservationId = rmIdOf(a);
        const cSdpNegotiator s = irmtest::offer("1515", "127.0.0.3", payloads);
        u.setSdp(&s);
        return update(u);
    };
    struct sStep
    {
        const char* name;
        const char* payloads;
        const char* identity;
        int32_t code;
        std::pair<int, int> usage;
    };
    const sStep steps[] = {
        {"stored 80, answered 64 frees 16", "18", "call-15", eRmOk, {1, 64000}},
        {"another call cannot update it", "0", "call-x", eRmFailure, {1, 64000}},
        {"an answer past the budget is refused, nothing over-charged", "9", "call-15", eRmInsufficientResources,
         {1, 64000}},
        {"back to 80 fits again", "0", "call-15", eRmOk, {1, 80000}},
    };
    for (const sStep& s : steps)
    {
        EXPECT_EQ(answer(s.payloads, s.identity), s.code) << s.name;
        EXPECT_EQ(usage(10), s.usage) << s.name;
    }
    // The call ends at 0/0 whatever its answers were.
    std::vector<int64_t> ids;
    RDAL::RdalPolicyDataModifier::listReservationIds(ids);
    std::vector<uint64_t> all(ids.begin(), ids.end());
    release(all, "call-15");
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
}

TEST_F(IrmRequests, OfferAddingVideoBeyondTheBudgetIsDegradedOrRefusedAndTheCallStays)
{
    struct sCase
    {
        const char* name;
        int32_t option;
        int32_t code;
        bool degraded;
    };
    for (const sCase c : {sCase{"video may fall back to audio", IRMI::POLICY_OPTION_VIDEO_BLOCKED_AUDIO, eRmOk, true},
                          sCase{"no fall-back", 0, eRmNoVideoRoom, false}})
    {
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(1);
        seedVideoPolicy(1000, c.option);
        ASSERT_NE(reserveA("1616", "call-16"), 0u);
        auto b = reserveB("1616", "call-16");
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        const uint64_t bid = b->getReservation(0).m_reservationId.m_word[0];

        cUpdateResourceRequest u;
        u.m_leg = eRmOutgoing;
        u.m_sdpType = eRmSdpOffer;
        u.m_callIdentity = "call-16";
        u.m_reservationId = rmIdOf(bid);
        const cSdpNegotiator s = irmtest::offer("1616", "127.0.0.2", "0 8", true);
        u.setSdp(&s);
        const cUpdateResourceResponse* a = nullptr;
        update(u, &a);
        ASSERT_NE(a, nullptr) << c.name;
        const auto& answer = *a;
        EXPECT_EQ(answer.getResponseCode(), c.code) << c.name;
        EXPECT_EQ((answer.m_flags & RM_UPDATE_FLAG_DEGRADE_TO_AUDIO) != 0, c.degraded) << c.name;
        if (c.degraded)
        {
            ASSERT_NE(answer.getSdpNegotObj(), nullptr) << "the offer comes back without its video";
            char text[4096] = {};
            answer.getSdpNegotObj()->getRawSDP(text, sizeof text);
            EXPECT_NE(std::string(text).find("m=video 0 "), std::string::npos) << text;
        }
        // The audio call stays charged; the video policy holds nothing.
        EXPECT_EQ(usage(10), std::make_pair(1, kG711)) << c.name;
        EXPECT_EQ(usage(11), std::make_pair(0, 0)) << c.name;
        EXPECT_EQ(reservations(), 2u);
    }
}

TEST_F(IrmRequests, InactiveOfferOfAnUnknownIncomingLegIsAdmittedOnlyForAYocUserName)
{
    RDAL::sCacPolicyRow own;
    own.m_id = 20;
    own.m_groupA = own.m_groupB = 2;
    own.m_type = IRMI::VOICE_POLICY_TYPE;
    own.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    own.m_callsLimit = 5;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(own), 0);
    auto b = reserveB("1717", "call-17");
    ASSERT_NE(b, nullptr);
    const uint64_t bid = b->getReservation(0).m_reservationId.m_word[0];
    ASSERT_NE(bid, 0u);
    struct sCase
    {
        const char* user;
        const char* mode;
        int32_t code;
    };
    // An unknown incoming leg: a hold (inactive) is admitted when the
    // o-line's user name begins with YOC in any case; another user name, a
    // name shorter than the prefix, or an active offer is answered failed.
    for (const sCase c : {sCase{"YOCphone", "a=inactive\r\n", eRmOk}, sCase{"yocphone", "a=inactive\r\n", eRmOk},
                          sCase{"yOc", "a=inactive\r\n", eRmOk}, sCase{"phone", "a=inactive\r\n", eRmFailure},
                          sCase{"YO", "a=inactive\r\n", eRmFailure}, sCase{"xYOC", "a=inactive\r\n", eRmFailure},
                          sCase{"YOCphone", "", eRmFailure}, sCase{"phone", "", eRmFailure}})
    {
        const std::string text = std::string("v=0\r\no=") + c.user +
                                 " 9999 2 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n" +
                                 c.mode;
        cSdpNegotiator s;
        s.clear();
        ASSERT_EQ(s.sdpParse(text.c_str(), 0), 0);
        cUpdateResourceRequest u;
        u.m_leg = eRmOutgoing;
        u.m_sdpType = eRmSdpOffer;
        u.m_callIdentity = "call-17";
        u.m_reservationId = rmIdOf(bid);
        u.setSdp(&s);
        EXPECT_EQ(update(u), c.code) << c.user << " " << c.mode;
        EXPECT_EQ(usage(20).first, 1) << "nothing more charged";
    }
}

// A policy read that fails within an outgoing offer update (the policy
// table unreadable for that request) reaches the answer only through the
// response code: the joined call is still marked active and its stream
// count stored, a new pairing's legs still have their flags stored, and the
// answer carries that last write's result.
TEST_F(IrmRequests, AFailedPolicyReadReachesTheOfferUpdateAnswerOnlyThroughItsLastWrite)
{
    struct sCase
    {
        const char* name;
        bool joined;
    };
    int n = 0;
    for (const sCase c : {sCase{"joined call", true}, sCase{"new pairing", false}})
    {
        SCOPED_TRACE(c.name);
        const std::string session = std::to_string(2470 + n++);
        const std::string identity = "call-" + session;
        uint64_t bid = 0;
        if (c.joined)
        {
            uint64_t a = 0;
            ASSERT_TRUE(reserveCall(session, identity, a, bid));
        }
        else
        {
            // The called leg first: no call joins it yet.
            auto b = reserveB(session, identity);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->getResponseCode(), eRmOk);
            bid = b->getReservation(0).m_reservationId.m_word[0];
            ASSERT_NE(reserveA(session, identity), 0u);
        }
        DAL::cDalConnection* node = RDAL::rdalConnection();
        ASSERT_NE(node, nullptr);
        // The policies between the sites are found, but none can be read.
        ASSERT_TRUE(node->execute("ALTER TABLE rdal_cac_policy RENAME COLUMN counting TO counting_away"));
        const int32_t code = updateSdp(bid, eRmOutgoing, eRmSdpOffer, identity, irmtest::offer(session));
        ASSERT_TRUE(node->execute("ALTER TABLE rdal_cac_policy RENAME COLUMN counting_away TO counting"));
        EXPECT_EQ(code, eRmOk);
    }
}

namespace
{
// An offer update whose policies cannot be read again after its video fell
// back to audio; it counts the attempts.
class cRereadFails : public IRMI::IrmReqOutgoingOfferUpd
{
public:
    using IRMI::IrmReqOutgoingOfferUpd::IrmReqOutgoingOfferUpd;
    int m_rereads = 0;

protected:
    int rereadPolicies(NdmClient&) override
    {
        ++m_rereads;
        return 2;
    }
};
} // namespace

// An offer's video refused by a policy that lets it fall back to audio,
// whose policies then cannot be read again: the walk goes on with the
// level's answer false, so a later column of the level that is admitted
// lets it go on to the next level; in the walk of a leg with other calls, a
// policy on which those calls already hold enough is unavailable while the
// level's answer is false (the re-read is tried again). The answer carries
// the failed read.
TEST_F(IrmRequests, AFailedReReadAfterAFallBackToAudioLeavesTheLevelsAnswerToItsLaterColumns)
{
    constexpr int32_t kAudio = 80000, kVideo = 70400;
    constexpr int64_t kA = 0x7101, kB = 0x7102;
    auto policy = [](int32_t id, int32_t type, int32_t option, int32_t limit) {
        NdmCommonCacPolicyIf p;
        p.m_id = id;
        p.m_type = type;
        p.m_optionFlag = option;
        p.m_limitType = IRMI::POLICY_LIMIT_BW;
        p.m_bwLimit = limit;
        return p;
    };
    struct sCase
    {
        const char* name;
        bool multipleCalls;
        bool otherCallHoldsTheVoice;  // another call of A holds the voice on policy 31
        std::vector<int32_t> changed;
        int rereads;
    };
    const sCase cases[] = {
        {"first call of the legs", false, false, {31, 32}, 1},
        {"a leg with other calls", true, false, {31, 32}, 1},
        {"other calls hold enough while the level's answer is false", true, true, {}, 2},
    };
    NdmClient client;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        if (c.otherCallHoldsTheVoice)
        {
            NdmReservationDataIf other;
            other.m_resIdA = kA;
            other.m_resIdB = 0x7199;
            other.m_bw[0] = kAudio;
            other.m_policyIds[0][0] = 31;
            ASSERT_EQ(client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, other), NDM_SUCCESS);
        }
        NdmReservationDataIf record;
        record.m_id = kB;
        record.m_bw[0] = kAudio;
        record.m_bw[2] = kVideo;
        cSdpNegotiator sdp;
        sdp.clear();
        cRereadFails model("uagate1", record, sdp, IRMI::IRM_REQ_OUTGOING_OFFER_UPD, uRmId(), 0);
        model.m_resvDataA.m_id = kA;
        model.m_numLevels = 2;
        // Level 0: the video policy without room that lets video fall back
        // to audio, then a voice policy with room; level 1: a voice policy.
        model.m_impactPolicies_AB[0][0] = policy(30, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_OPTION_VIDEO_BLOCKED_AUDIO, 1000);
        model.m_impactPolicies_AB[0][2] = policy(31, IRMI::VOICE_POLICY_TYPE, 0, 10000000);
        model.m_impactPolicies_AB[1][0] = policy(32, IRMI::VOICE_POLICY_TYPE, 0, 10000000);
        const int rc = c.multipleCalls ? model.updateMultipleCalls(client) : model.updateOnePolicy(client, false);
        EXPECT_EQ(rc, 2) << "the failed read";
        EXPECT_EQ(model.m_respCode, eRmOk);
        EXPECT_TRUE(model.callDegradationToAudioOnly);
        EXPECT_EQ(model.m_rereads, c.rereads);
        EXPECT_EQ(model.m_changedPolicyIds, c.changed);
    }
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
}

namespace
{
// A policy of the outgoing offer's walk, with room enough unless a limit is
// given.
NdmCommonCacPolicyIf offerPolicy(int32_t id, int32_t type, int32_t bwLimit = 100000000)
{
    NdmCommonCacPolicyIf p;
    p.m_id = id;
    p.m_type = type;
    p.m_limitType = IRMI::POLICY_LIMIT_BOTH;
    p.m_bwLimit = bwLimit;
    p.m_callsLimit = 1000;
    return p;
}
} // namespace

// The first call of an outgoing offer's reservation: a policy met in two
// columns of a level is charged once; a media server's announcement passes
// the policies that let media servers through, eight of them recorded; a
// directional precedence policy counts a voice call as one incoming call
// and a video call by the bandwidth it needs on the policy's kinds.
TEST_F(IrmRequests, TheOfferWalkChargesEachPolicyOnceAndPrecedenceByKindAndDirection)
{
    constexpr int32_t kAudio = 80000, kVideo = 70400;
    NdmClient client;
    IRMI::tEndpointList none;
    cSdpNegotiator sdp;
    sdp.clear();
    {
        SCOPED_TRACE("two columns of one level");
        NdmReservationDataIf record;
        record.m_bw[0] = kAudio;
        record.m_bw[2] = kVideo;
        record.m_callType = 0;
        IRMI::IrmReqOutgoingOfferRes model("uagate1", record, none, sdp, IRMI::IRM_REQ_OUTGOING_OFFER_RES, uRmId(), 0);
        model.m_numLevels = 1;
        model.m_impactPolicies_AB[0][0] = offerPolicy(40, 5);
        model.m_impactPolicies_AB[0][2] = offerPolicy(40, 5);
        EXPECT_EQ(model.updateOnePolicy(client, m_handler->platform()), 0);
        EXPECT_EQ(model.m_respCode, eRmOk);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_callsUsage, 1);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_bwUsage, kAudio + kVideo);
        EXPECT_EQ(model.m_changedPolicyIds, std::vector<int32_t>{40});
        EXPECT_EQ(model.m_offeredPolicyIds, std::vector<uint32_t>{40});
    }
    {
        SCOPED_TRACE("media-server announcement");
        NdmReservationDataIf record;
        record.m_bw[0] = kAudio;
        IRMI::IrmReqOutgoingOfferRes model("uagate1", record, none, sdp, IRMI::IRM_REQ_OUTGOING_OFFER_RES, uRmId(), 0);
        model.m_resvFlags = RM_RESV_MS_ANNOUNCE;
        model.m_numLevels = 3;
        for (int level = 0; level < 3; ++level)
            for (int col = 0; col < 3; ++col)
            {
                model.m_impactPolicies_AB[level][col] = offerPolicy(50 + level * 3 + col, IRMI::VOICE_POLICY_TYPE);
                model.m_impactPolicies_AB[level][col].m_optionFlag = IRMI::POLICY_OPTION_MS_ALLOW;
            }
        EXPECT_EQ(model.updateOnePolicy(client, m_handler->platform()), 0);
        EXPECT_EQ(std::vector<int32_t>(std::begin(model.m_notAffectedPolicies), std::end(model.m_notAffectedPolicies)),
                  (std::vector<int32_t>{50, 51, 52, 53, 54, 55, 56, 57}))
            << "the ninth is not recorded";
        EXPECT_TRUE(model.m_changedPolicyIds.empty());
        EXPECT_EQ(model.m_impactPolicies_AB[2][2].m_callsUsage, 0);
    }
    struct sCase
    {
        const char* name;
        int32_t callType;
        int32_t inCalls, inBw;
    };
    for (const sCase& c : {sCase{"precedence voice", 0, 1, 0}, sCase{"precedence video", 1, 0, kAudio + kVideo}})
    {
        SCOPED_TRACE(c.name);
        NdmReservationDataIf record;
        record.m_bw[0] = kAudio;
        record.m_bw[2] = c.callType == 1 ? kVideo : 0;
        record.m_callType = c.callType;
        record.m_direction = 1;
        IRMI::IrmReqOutgoingOfferRes model("uagate1", record, none, sdp, IRMI::IRM_REQ_OUTGOING_OFFER_RES, uRmId(), 0);
        model.m_numLevels = 1;
        NdmCommonCacPolicyIf p = offerPolicy(60, 5);
        p.m_asac = true;
        p.m_directional = true;
        p.m_maxInCalls = 10;
        p.m_maxInBw = 100000000;
        model.m_impactPolicies_AB[0][0] = p;
        EXPECT_EQ(model.updateOnePolicy(client, m_handler->platform()), 0);
        EXPECT_EQ(model.m_respCode, eRmOk);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_inCallsUsage, c.inCalls);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_inBwUsage, c.inBw);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_outCallsUsage, 0);
        EXPECT_EQ(model.m_changedPolicyIds, std::vector<int32_t>{60});
    }
}

// A policy without room ends the offer's walk: code 1, or 6 for a video
// call when a video policy does not let it fall back to audio; the policy
// counts as offered and blocked once in a request, also when the next
// endpoint is blocked by it again.
TEST_F(IrmRequests, APolicyWithoutRoomEndsTheOfferWalkAndCountsAsBlockedOncePerRequest)
{
    constexpr int32_t kAudio = 80000, kVideo = 70400;
    struct sCase
    {
        const char* name;
        int32_t callType;
        int32_t blockingType;
        int32_t code;
    };
    const sCase cases[] = {
        {"voice call", 0, IRMI::VOICE_POLICY_TYPE, eRmInsufficientResources},
        {"video call on a video policy without fall-back", 1, IRMI::VIDEO_POLICY_TYPE, eRmNoVideoRoom},
    };
    NdmClient client;
    IRMI::tEndpointList none;
    cSdpNegotiator sdp;
    sdp.clear();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OMM::ommResetCACCounters();
        NdmReservationDataIf record;
        record.m_bw[0] = kAudio;
        record.m_bw[2] = c.callType == 1 ? kVideo : 0;
        record.m_callType = c.callType;
        IRMI::IrmReqOutgoingOfferRes model("uagate1", record, none, sdp, IRMI::IRM_REQ_OUTGOING_OFFER_RES, uRmId(), 0);
        model.m_numLevels = 2;
        model.m_impactPolicies_AB[0][0] = offerPolicy(80, c.blockingType, 1000);
        model.m_impactPolicies_AB[0][1] = offerPolicy(81, IRMI::VOICE_POLICY_TYPE);
        model.m_impactPolicies_AB[1][0] = offerPolicy(82, IRMI::VOICE_POLICY_TYPE);
        for (int endpoint = 0; endpoint < 2; ++endpoint)
        {
            EXPECT_EQ(model.updateOnePolicy(client, m_handler->platform()), 0);
            EXPECT_EQ(model.m_respCode, c.code);
            EXPECT_TRUE(model.m_changedPolicyIds.empty()) << "nothing after the blocking policy";
            EXPECT_EQ(model.m_impactPolicies_AB[1][0].m_callsUsage, 0);
            const OMM::sOmmCacCounters stats = OMM::ommGetCACCounters(80);
            EXPECT_EQ(stats.m_blocked, 1) << "endpoint " << endpoint;
            EXPECT_EQ(stats.m_offered, 1) << "endpoint " << endpoint;
        }
    }
    OMM::ommResetCACCounters();
}

// A further call of the A reservation is charged only the bandwidth it
// needs beyond what A's other calls hold on the policy: with 256 held,
// needing 128 charges nothing and 384 charges 128 more; without another
// call the policy counts one call more.
TEST_F(IrmRequests, AFurtherCallOfTheOfferIsChargedOnlyBeyondWhatTheOtherCallsHold)
{
    constexpr int64_t kA = 0x7301, kB = 0x7302;
    struct sCase
    {
        const char* name;
        bool otherCall;
        int32_t required;
        int32_t calls, bw;
        std::vector<int32_t> changed;
    };
    const sCase cases[] = {
        {"other calls hold more than needed", true, 128, 3, 1000, {}},
        {"other calls hold less than needed", true, 384, 3, 1128, {70}},
        {"no other call", false, 128, 4, 1128, {70}},
    };
    NdmClient client;
    IRMI::tEndpointList none;
    cSdpNegotiator sdp;
    sdp.clear();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        if (c.otherCall)
        {
            NdmReservationDataIf other;
            other.m_resIdA = kA;
            other.m_resIdB = 0x7399;
            other.m_bw[0] = 256;
            other.m_policyIds[0][0] = 70;
            ASSERT_EQ(client.modifyReservationData(NDM_UPD_CREATE_CALL_DATA, other), NDM_SUCCESS);
        }
        NdmReservationDataIf record;
        record.m_id = kB;
        record.m_bw[0] = c.required;
        IRMI::IrmReqOutgoingOfferRes model("uagate1", record, none, sdp, IRMI::IRM_REQ_OUTGOING_OFFER_RES, uRmId(), 0);
        model.m_resvDataA.m_id = kA;
        model.m_resvDataB.m_id = kB;
        model.m_numLevels = 1;
        NdmCommonCacPolicyIf p = offerPolicy(70, IRMI::VOICE_POLICY_TYPE);
        p.m_callsUsage = 3;
        p.m_bwUsage = 1000;
        model.m_impactPolicies_AB[0][0] = p;
        EXPECT_EQ(model.updateMultipleCalls(client, m_handler->platform()), 0);
        EXPECT_EQ(model.m_respCode, eRmOk);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_callsUsage, c.calls);
        EXPECT_EQ(model.m_impactPolicies_AB[0][0].m_bwUsage, c.bw);
        EXPECT_EQ(model.m_changedPolicyIds, c.changed);
    }
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
}

// A new pairing's stream count is stored for the called leg only when its
// offer is admitted; a refused offer leaves the leg's stored count as it was.
TEST_F(IrmRequests, ANewPairingStoresTheOffersVideoStreamCountOnlyWhenAdmitted)
{
    struct sCase
    {
        const char* name;
        int32_t videoLimit;
        bool admitted;
        int32_t stored;
    };
    int n = 0;
    for (const sCase c : {sCase{"admitted", 10000000, true, 1}, sCase{"refused", 1000, false, 0}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(1);
        seedVideoPolicy(c.videoLimit, 0);
        const std::string session = std::to_string(2480 + n++);
        const std::string identity = "call-" + session;
        // The called leg first, with an audio offer: no call joins it yet.
        auto b = reserveB(session, identity);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        const uint64_t bid = b->getReservation(0).m_reservationId.m_word[0];
        ASSERT_NE(reserveA(session, identity), 0u);
        // A video-only offer of one stream under the caller's o-line.
        const cSdpNegotiator video = versionedSdp("user " + session, "127.0.0.2", "m=video 5000 RTP/AVP 34", 1, "");
        const int32_t code = updateSdp(bid, eRmOutgoing, eRmSdpOffer, identity, video);
        if (c.admitted)
            EXPECT_EQ(code, eRmOk);
        else
            EXPECT_NE(code, eRmOk);
        NdmClient probe;
        NdmReservationDataIf rb;
        rb.m_id = static_cast<int64_t>(bid);
        ASSERT_EQ(probe.getReservationData(rb), 0);
        EXPECT_EQ(rb.m_videoStreams, c.stored);
    }
}

TEST_F(IrmRequests, HoldAndRetrieveOfAJoinedCallFindTheIncomingLegByEitherOLine)
{
    uint64_t a = 0, bid = 0;
    ASSERT_TRUE(reserveCall("1818", "call-18", a, bid));
    // The caller's SDP of a given version and direction.
    auto sdp = [](int version, const char* mode) {
        return versionedSdp("user 1818", "127.0.0.2", "m=audio 4000 RTP/AVP 0 8", version, mode);
    };
    auto send = [&](uint64_t id, eRmRequestLeg leg, eRmSdpType kind, const cSdpNegotiator& s) {
        return updateSdp(id, leg, kind, "call-18", s);
    };
    struct sStep
    {
        const char* name;
        int version;
        const char* mode;
    };
    // Each offer of the caller goes to its own leg, then on through the
    // engine to the called leg, which finds the caller's leg by the offer's
    // o-line: a hold's under the inactive o-line, the earlier active one kept.
    for (const sStep st : {sStep{"hold", 2, "a=sendonly\r\n"}, sStep{"retrieve", 3, ""},
                           sStep{"hold again", 4, "a=inactive\r\n"}})
    {
        const cSdpNegotiator s = sdp(st.version, st.mode);
        EXPECT_EQ(send(a, eRmIncoming, eRmSdpOffer, s), eRmOk) << st.name;
        EXPECT_EQ(send(bid, eRmOutgoing, eRmSdpOffer, s), eRmOk) << st.name;
        EXPECT_EQ(send(bid, eRmIncoming, eRmSdpAnswer, irmtest::offer("1818", "127.0.0.3", "0")), eRmOk) << st.name;
        EXPECT_EQ(send(a, eRmOutgoing, eRmSdpAnswer, s), eRmOk) << st.name;
        EXPECT_EQ(usage(10), std::make_pair(1, kG711)) << st.name << ": the call is charged once";
    }
    // The last active and the last inactive o-line name the caller's leg.
    NdmClient client;
    for (const char* line : {"o=user 1818 3 IN IP4 127.0.0.2", "o=user 1818 4 IN IP4 127.0.0.2"})
    {
        NdmReservationDataIf holder;
        EXPECT_EQ(client.getReservationByOline(line, holder), NDM_SUCCESS) << line;
        EXPECT_EQ(static_cast<uint64_t>(holder.m_id), a) << line;
    }
    release({a, bid}, "call-18");
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
    EXPECT_EQ(reservations(), 0u);
}

// The called party holds and retrieves: its offer goes to its own leg, then
// through the engine to the caller's leg, which finds the called leg by the
// offer's o-line (the called leg's own, known from its answer and offers);
// the caller's answer goes back the same way. The call stays charged once.
TEST_F(IrmRequests, HoldAndRetrieveOfTheCalledPartyFindTheCalledLegByItsOLine)
{
    uint64_t a = 0, bid = 0;
    ASSERT_TRUE(reserveCall("1919", "call-19", a, bid));
    // The called party's SDP of a given version and direction.
    auto called = [](int version, const char* mode) {
        return versionedSdp("callee 77", "127.0.0.3", "m=audio 5000 RTP/AVP 0", version, mode);
    };
    auto send = [&](uint64_t id, eRmRequestLeg leg, eRmSdpType kind, const cSdpNegotiator& s) {
        return updateSdp(id, leg, kind, "call-19", s);
    };
    // The called party's answer, through both legs.
    const cSdpNegotiator answer = called(1, "");
    ASSERT_EQ(send(bid, eRmIncoming, eRmSdpAnswer, answer), eRmOk);
    ASSERT_EQ(send(a, eRmOutgoing, eRmSdpAnswer, answer), eRmOk);
    ASSERT_EQ(usage(10), std::make_pair(1, kG711));
    struct sStep
    {
        const char* name;
        int version;
        const char* mode;
    };
    for (const sStep st : {sStep{"hold", 2, "a=sendonly\r\n"}, sStep{"retrieve", 3, ""}})
    {
        const cSdpNegotiator s = called(st.version, st.mode);
        EXPECT_EQ(send(bid, eRmIncoming, eRmSdpOffer, s), eRmOk) << st.name;
        EXPECT_EQ(send(a, eRmOutgoing, eRmSdpOffer, s), eRmOk) << st.name << ": the caller's leg finds the called leg";
        const cSdpNegotiator back = irmtest::offer("1919", "127.0.0.2", "0");
        EXPECT_EQ(send(a, eRmIncoming, eRmSdpAnswer, back), eRmOk) << st.name;
        EXPECT_EQ(send(bid, eRmOutgoing, eRmSdpAnswer, back), eRmOk) << st.name;
        EXPECT_EQ(usage(10), std::make_pair(1, kG711)) << st.name << ": the call is charged once";
    }
    release({a, bid}, "call-19");
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
    EXPECT_EQ(reservations(), 0u);
}

TEST_F(IrmRequests, AuditReleasesExpiredReservationsInChunksOfTwentyTwo)
{
    const uint32_t t0 = 1800000000;
    wibTimeSetTestClock(t0);
    NdmClient client;
    for (int i = 0; i < 50; ++i)
    {
        NdmReservationDataIf r;
        r.m_callIdentity = "old";
        ASSERT_EQ(client.createReservationData(r), 0);
    }
    // One reservation changed later is not expired.
    wibTimeSetTestClock(t0 + 3000);
    NdmReservationDataIf fresh;
    fresh.m_callIdentity = "fresh";
    ASSERT_EQ(client.createReservationData(fresh), 0);

    IRMI::cIrmCleanup audit;
    audit.setInactivityInterval(360 * 60);
    std::vector<std::vector<unsigned char>> requests;
    int pauses = 0;
    audit.setSender([&](const cReleaseResourceRequest& q) {
        requests.push_back(encodeRmRequest(q));
        return 0;
    });
    audit.setPause([&](IRMI::cIrmCleanup&) { return ++pauses > 0; });
    // Not yet expired.
    wibTimeSetTestClock(t0 + 360 * 60 - 1);
    EXPECT_EQ(audit.cleanupRoutine(), 0);
    // The clock moves past the threshold of the 50.
    wibTimeSetTestClock(t0 + 360 * 60 + 1);
    EXPECT_EQ(audit.cleanupRoutine(), 3);
    ASSERT_EQ(requests.size(), 3u);
    std::vector<size_t> sizes;
    for (const auto& bytes : requests)
    {
        cReleaseResourceRequest q;
        ASSERT_TRUE(decodeRmRequest(bytes.data(), static_cast<int>(bytes.size()), q));
        sizes.push_back(q.getReservationIds().size());
        EXPECT_EQ(q.m_sourceId.m_word[0], 0u) << "mode 0: no marks";
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{22, 22, 6}));
    EXPECT_EQ(pauses, 3);
    // The manager works its own requests: the 50 go, the fresh one stays.
    for (const auto& bytes : requests)
        EXPECT_EQ(process(SRS_RM_RELEASE_RESOURCE_REQUEST, bytes, "bwguard"), 0);
    EXPECT_EQ(reservations(), 1u);
    wibTimeSetTestClock(0);
}

TEST_F(IrmRequests, AuditThreadStopsAtOnceWhenAsked)
{
    IRMI::cIrmCleanup audit;
    audit.setAuditInterval(3600);
    ASSERT_EQ(audit.startThread(), 0);
    EXPECT_TRUE(audit.getThreadStatus());
    // The stop wakes the waiting thread; the join returns without the hour.
    const auto before = std::chrono::steady_clock::now();
    audit.stopAndJoin();
    EXPECT_FALSE(audit.getThreadStatus());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

// New thresholds while a pass runs wake the thread, but the pass's next
// release still waits the whole pause after the last: the requests of a pass
// keep their spacing.
TEST_F(IrmRequests, AWakeUpDuringAPassKeepsThePauseBetweenItsRequests)
{
    const uint32_t t0 = 1800000000;
    wibTimeSetTestClock(t0);
    NdmClient client;
    for (int i = 0; i < IRMI::IRM_AUDIT_IDS_PER_REQUEST + 1; ++i)
    {
        NdmReservationDataIf r;
        r.m_callIdentity = "old";
        ASSERT_EQ(client.createReservationData(r), 0);
    }
    wibTimeSetTestClock(t0 + 360 * 60 + 1);

    std::mutex lock;
    std::condition_variable sent;
    std::vector<std::chrono::steady_clock::time_point> at;
    std::vector<std::vector<unsigned char>> requests;
    IRMI::cIrmCleanup audit;
    audit.setInactivityInterval(360 * 60);
    audit.setAuditInterval(0);  // a pass at once
    audit.setPauseSeconds(1);
    audit.setSender([&](const cReleaseResourceRequest& q) {
        const std::lock_guard<std::mutex> hold(lock);
        at.push_back(std::chrono::steady_clock::now());
        requests.push_back(encodeRmRequest(q));
        sent.notify_all();
        return 0;
    });
    ASSERT_EQ(audit.startThread(), 0);
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(sent.wait_for(hold, std::chrono::seconds(60), [&] { return !at.empty(); }));
        // Woken again and again while it pauses after the first request.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (at.size() < 2 && std::chrono::steady_clock::now() < limit)
        {
            hold.unlock();
            audit.wake();
            hold.lock();
            sent.wait_for(hold, std::chrono::milliseconds(20), [&] { return at.size() >= 2; });
        }
    }
    audit.stopAndJoin();
    ASSERT_GE(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(900)) << "the wake-up cut the pause short";
    for (const auto& bytes : requests)
        process(SRS_RM_RELEASE_RESOURCE_REQUEST, bytes, "bwguard");
    EXPECT_EQ(reservations(), 0u);
    wibTimeSetTestClock(0);
}

TEST_F(IrmRequests, PrecedenceUpdatesAndRevertAreAnswered)
{
    const uint64_t a = reserveA("1818", "call-18");
    ASSERT_NE(a, 0u);
    struct sCase
    {
        const char* name;
        eRmRequestLeg leg;
        bool revert;
        int32_t precedence;
        bool preemptionNotAllowed;
        int32_t contextType;
        const char* identity;
        int32_t code;   // -1: the request is refused before a model (code 4)
    };
    const sCase cases[] = {
        {"revert: nothing to undo", eRmIncoming, true, 0, false, 0, "call-18", eRmOk},
        {"incoming: the call's engine context", eRmIncoming, false, 2, false, 55, "call-18", eRmOk},
        {"incoming without a context", eRmIncoming, false, 2, false, 0, "call-18", eRmFailure},
        {"outgoing: a new precedence", eRmOutgoing, false, 6, false, 0, "call-18", eRmOk},
        {"outgoing: preemption not allowed", eRmOutgoing, false, -1, true, 0, "call-18", eRmOk},
        {"outgoing: nothing to write is still answered", eRmOutgoing, false, -1, false, 0, "call-18", eRmOk},
        {"another call's reservation", eRmOutgoing, false, 6, false, 0, "call-x", eRmFailure},
    };
    for (const sCase& c : cases)
    {
        cUpdateResourceRequest u;
        u.m_leg = c.leg;
        u.m_sdpType = eRmSdpUndefined;
        u.m_callIdentity = c.identity;
        u.m_reservationId = rmIdOf(a);
        u.m_flagByte = c.revert ? RM_UPDATE_REVERT_PREV : 0;
        u.m_precedencePresent = !c.revert;
        u.m_precedence.m_precedence = c.precedence;
        u.m_precedence.m_preemptionNotAllowed = c.preemptionNotAllowed;
        u.m_precedence.m_contextId.m_type = c.contextType;
        std::strcpy(u.m_precedence.m_contextId.m_name, "engine-ctx");
        EXPECT_EQ(update(u), c.code) << c.name;
    }
    NdmClient client;
    NdmReservationDataIf r;
    r.m_id = static_cast<int64_t>(a);
    ASSERT_EQ(client.getReservationData(r), 0);
    EXPECT_EQ(r.m_precedence, 6);
    EXPECT_EQ(r.m_callState, 5);
    EXPECT_EQ(r.m_ctxType, 55);
    EXPECT_STREQ(r.m_ctxName, "engine-ctx");
}

namespace
{
// A precedence leg of a call: identity "call-<n>", source id n, precedence p;
// the call goes from site A to site B, or from B to A.
cReserveResourceRequest precedenceLeg(eRmRequestLeg leg, int n, int32_t precedence, uint8_t flags = 0,
                                      bool fromSiteB = false)
{
    cReserveResourceRequest q;
    q.m_leg = leg;
    q.m_callIdentity = "call-" + std::to_string(n);
    q.m_sourceId = rmIdOf(static_cast<uint64_t>(n));
    q.m_flags = flags;
    q.addEp((leg == eRmIncoming) != fromSiteB ? "127.0.0.2" : "127.0.0.3", nullptr);
    q.m_precedencePresent = true;
    q.m_precedence.m_callDirection = 2;  // the call goes out towards site B (both legs)
    q.m_precedence.m_networkDomain = "uc";
    q.m_precedence.m_precedenceDomain = "000000";
    q.m_precedence.m_precedence = precedence;
    std::snprintf(q.m_precedence.m_contextId.m_name, sizeof q.m_precedence.m_contextId.m_name, "ctx-%d", n);
    q.m_precedence.m_contextId.m_type = 55;
    return q;
}

// The offer of call n on its outgoing leg, with precedence data; the SDP
// must outlive the request.
cUpdateResourceRequest precedenceOffer(int n, const uRmId& reservation, const cSdpNegotiator& sdp)
{
    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-" + std::to_string(n);
    u.m_reservationId = reservation;
    u.m_precedencePresent = true;
    u.setSdp(&sdp);
    return u;
}

// Precedence calls between the sites: room for ten audio calls and one
// precedence (ASAC) policy at level 1.
class IrmPrecedence : public IrmRequests
{
protected:
    // The policy: id, type, its one limit (calls or bandwidth) and whether
    // its limit entry admits pre-emption.
    static RDAL::sCacPolicyRow precedenceRow(int32_t id, int32_t type, int32_t limitType, int32_t limit, bool preemption,
                                             bool sameDirection = false)
    {
        RDAL::sCacPolicyRow asac;
        asac.m_id = id;
        asac.m_level = 1;
        asac.m_groupA = 1;
        asac.m_groupB = 2;
        asac.m_type = type;
        asac.m_limitType = limitType;
        (limitType == IRMI::POLICY_LIMIT_CALLS ? asac.m_callsLimit : asac.m_bwLimit) = limit;
        asac.m_asac = true;
        asac.m_asacPreemption = preemption;
        asac.m_sameDirection = sameDirection;
        return asac;
    }
    // The sites and the one precedence policy.
    void seedPrecedenceRow(const RDAL::sCacPolicyRow& asac)
    {
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(10);
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    }
    void seedPrecedencePolicy(int32_t id, int32_t type, int32_t limitType, int32_t limit, bool preemption,
                              bool sameDirection = false)
    {
        seedPrecedenceRow(precedenceRow(id, type, limitType, limit, preemption, sameDirection));
    }
    // One leg of call n reserved with the offer; the answer.
    std::unique_ptr<cReserveResourceResponse> leg(eRmRequestLeg side, int n, int32_t precedence,
                                                  const cSdpNegotiator& s, int32_t direction = 2,
                                                  const char* domain = "uc", bool fromSiteB = false)
    {
        auto q = precedenceLeg(side, n, precedence, 0, fromSiteB);
        q.m_precedence.m_callDirection = direction;
        q.m_precedence.m_networkDomain = domain;
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        return lastReserveAnswer();
    }
    // Both legs, the caller's first; the called leg's answer.
    std::unique_ptr<cReserveResourceResponse> legs(int n, int32_t precedence, const cSdpNegotiator& s,
                                                   int32_t direction = 2, const char* domain = "uc",
                                                   bool fromSiteB = false)
    {
        leg(eRmIncoming, n, precedence, s, direction, domain, fromSiteB);
        return leg(eRmOutgoing, n, precedence, s, direction, domain, fromSiteB);
    }
};
} // namespace

// The incoming leg's reservation pre-empts nothing: a precedence request's
// answer has a precedence part without calls that names the new A
// reservation as the pre-empting one; a routine request's has none.
TEST_F(IrmRequests, IncomingPrecedenceReserveNamesItsOwnReservation)
{
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    for (const bool precedence : {true, false})
    {
        SCOPED_TRACE(precedence);
        auto a = precedenceLeg(eRmIncoming, precedence ? 7 : 8, 2);
        a.m_precedencePresent = precedence;
        const cSdpNegotiator s = irmtest::offer(precedence ? "2007" : "2008");
        a.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(a));
        auto answer = lastReserveAnswer();
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->getReservationCount(), 1);
        const uint64_t id = answer->getReservation(0).m_reservationId.m_word[0];
        EXPECT_NE(id, 0u);
        EXPECT_EQ(answer->getReservation(0).m_responseCode, eRmOk);
        EXPECT_EQ(answer->m_precedencePresent, precedence);
        EXPECT_TRUE(answer->m_preemption.m_calls.empty());
        EXPECT_EQ(answer->m_preemption.m_preemptingReservation, precedence ? static_cast<int64_t>(id) : 0);
    }
}

TEST_F(IrmRequests, PreemptionChoosesSetUpBeforeActiveOlderFirstNeverEmergency)
{
    // A precedence policy of four calls between the sites.
    RDAL::sCacPolicyRow asac;
    asac.m_id = 30;
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VOICE_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    asac.m_callsLimit = 4;
    asac.m_asac = true;
    asac.m_asacPreemption = true;
    asac.m_level = 1;  // the audio budget of the sites holds level 0
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    const uint32_t t0 = 1800000000;
    struct sCall
    {
        int n;
        uint32_t start;
        bool active;
        uint8_t flags;
    };
    // Call 1 is the oldest but active, call 4 older than 3 but an emergency
    // call, call 3 the oldest set-up call that may be pre-empted.
    const sCall calls[] = {{1, t0, true, 0}, {2, t0 + 10, false, 0}, {3, t0 + 5, false, 0}, {4, t0 + 1, false, RM_RESV_EMERGENCY}};
    std::map<int, uint64_t> bOf;
    for (const sCall& c : calls)
    {
        wibTimeSetTestClock(c.start);
        auto a = precedenceLeg(eRmIncoming, c.n, 0, c.flags);
        const cSdpNegotiator s = irmtest::offer("20" + std::to_string(c.n));
        a.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(a));
        auto b = precedenceLeg(eRmOutgoing, c.n, 0, c.flags);
        b.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b));
        auto answer = lastReserveAnswer();
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->getResponseCode(), eRmOk) << c.n;
        bOf[c.n] = answer->getReservation(0).m_reservationId.m_word[0];
        if (c.active)
        {
            NdmClient client;
            NdmReservationDataIf r;
            r.m_id = static_cast<int64_t>(bOf[c.n]);
            r.m_callState = 1;
            ASSERT_EQ(client.modifyReservationData(NDM_UPD_CALL_STATE, r), 0);
        }
    }
    wibTimeSetTestClock(0);
    EXPECT_EQ(usage(30).first, 4);

    // A precedence-4 call finds the policy full: one call is offered.
    auto a5 = precedenceLeg(eRmIncoming, 5, 4);
    const cSdpNegotiator s5 = irmtest::offer("2005");
    a5.setSdp(&s5);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(a5));
    const uint64_t a5id = lastReserveAnswer()->getReservation(0).m_reservationId.m_word[0];
    auto b5 = precedenceLeg(eRmOutgoing, 5, 4);
    b5.setSdp(&s5);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b5));
    auto offer = lastReserveAnswer();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->getResponseCode(), eRmPreemptableCalls);
    EXPECT_EQ(offer->m_asacFlag, 1);
    ASSERT_TRUE(offer->m_precedencePresent);
    ASSERT_EQ(offer->m_preemption.m_calls.size(), 1u);
    EXPECT_EQ(offer->m_preemption.m_calls[0].m_sourceId, 3);
    EXPECT_STREQ(offer->m_preemption.m_calls[0].m_callId.m_name, "ctx-3");
    EXPECT_EQ(offer->m_preemption.m_preemptingReservation, static_cast<int64_t>(a5id))
        << "the rerouted call names the reservation that pre-empts";

    // Call 3's leg is released by its own call: kept, marked pre-empted.
    release({bOf[3]}, "call-3");
    EXPECT_EQ(usage(30).first, 4) << "held until the pre-empting call continues";
    {
        NdmClient probe;
        NdmReservationDataIf r3;
        r3.m_id = static_cast<int64_t>(bOf[3]);
        ASSERT_EQ(probe.getReservationData(r3), 0);
        EXPECT_EQ(r3.m_callState, 4);
        EXPECT_EQ(r3.m_preemptingId, static_cast<int64_t>(a5id));
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(r3.m_id), 1);
    }
    // The pre-empting call asks again: call 3 goes and call 5 is admitted.
    b5.m_precedence.m_preemptingId = static_cast<int64_t>(a5id);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b5));
    auto admitted = lastReserveAnswer();
    ASSERT_NE(admitted, nullptr);
    EXPECT_EQ(admitted->getResponseCode(), eRmOk);
    ASSERT_TRUE(admitted->m_precedencePresent);
    EXPECT_TRUE(admitted->m_preemption.m_calls.empty());
    EXPECT_EQ(admitted->m_preemption.m_preemptingReservation, static_cast<int64_t>(a5id))
        << "an admitted precedence call's answer names its A reservation too";
    EXPECT_EQ(usage(30).first, 4);
    NdmClient client;
    NdmReservationDataIf gone;
    gone.m_id = static_cast<int64_t>(bOf[3]);
    EXPECT_EQ(client.getReservationData(gone), NDM_NOT_FOUND);
}

// A pre-empting call whose incoming leg is gone by the time it asks again:
// the calls it pre-empted still go, and its outgoing leg is reserved as one
// without an A side.
TEST_F(IrmRequests, PreemptedCallsGoWhenThePreemptingCallLostItsALeg)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 32;
    asac.m_level = 1;
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VOICE_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    asac.m_callsLimit = 1;
    asac.m_asac = true;
    asac.m_asacPreemption = true;
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    // Call 41 (routine) holds the policy; call 42 (precedence 4) pre-empts it.
    uint64_t a[2] = {}, b41 = 0;
    for (int i = 0; i < 2; ++i)
    {
        const int n = 41 + i;
        auto in = precedenceLeg(eRmIncoming, n, i == 0 ? 0 : 4);
        const cSdpNegotiator s = irmtest::offer(std::to_string(2200 + n));
        in.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(in));
        a[i] = lastReserveAnswer()->getReservation(0).m_reservationId.m_word[0];
        auto out = precedenceLeg(eRmOutgoing, n, i == 0 ? 0 : 4);
        out.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(out));
        auto answer = lastReserveAnswer();
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->getResponseCode(), i == 0 ? eRmOk : eRmPreemptableCalls) << n;
        if (i == 0)
            b41 = answer->getReservation(0).m_reservationId.m_word[0];
    }
    release({b41}, "call-41");
    EXPECT_EQ(usage(32).first, 1) << "held for the pre-empting call";
    release({a[1]}, "call-42");
    auto again = precedenceLeg(eRmOutgoing, 42, 4);
    const cSdpNegotiator s = irmtest::offer("2242");
    again.setSdp(&s);
    again.m_precedence.m_preemptingId = static_cast<int64_t>(a[1]);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(again));
    auto answer = lastReserveAnswer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getResponseCode(), eRmOk);
    EXPECT_EQ(usage(32).first, 0) << "the pre-empted call gave its call back";
    NdmClient client;
    NdmReservationDataIf gone;
    gone.m_id = static_cast<int64_t>(b41);
    EXPECT_EQ(client.getReservationData(gone), NDM_NOT_FOUND);
}

// A candidate leg whose call has no direction: its group cannot be told, so
// a precedence call does not offer it; an emergency call takes the group of
// its incoming leg and does.
TEST_F(IrmPrecedence, ALegWithoutDirectionIsOfferedOnlyToAnEmergencyCall)
{
    seedPrecedencePolicy(37, IRMI::VOICE_POLICY_TYPE, IRMI::POLICY_LIMIT_CALLS, 1, true);
    auto held = legs(91, 0, irmtest::offer("3091"), 0);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->getResponseCode(), eRmOk);
    ASSERT_EQ(usage(37).first, 1);
    struct sCase
    {
        int n;
        const char* domain;
        int32_t code;
    };
    const sCase cases[] = {{92, "uc", eRmInsufficientResources}, {93, "EMERGENCY", eRmPreemptableCallsEmergency}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.domain);
        auto answer = legs(c.n, 4, irmtest::offer(std::to_string(3000 + c.n)), 1, c.domain);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->getResponseCode(), c.code);
        EXPECT_EQ(answer->m_preemption.m_calls.size(), c.code == eRmInsufficientResources ? 0u : 1u);
    }
}

// The limit entry's same-direction flag: a precedence call is offered only
// calls of its own direction. A routine call from site B that came in
// (direction 1) holds the policy's one call; a precedence call from site A
// going out (direction 2) meets it in the same group (site B). Without the
// flag it is offered the routine call; with the flag it is offered nothing,
// while a precedence call of the routine call's direction still is.
TEST_F(IrmPrecedence, TheSameDirectionFlagOffersOnlyCallsOfThePreemptingCallsDirection)
{
    struct sCase
    {
        bool sameDirection;
        int32_t direction;
        bool fromSiteB;
        int32_t code;
        const char* what;
    };
    const sCase cases[] = {
        {false, 2, false, eRmPreemptableCalls, "no flag: the other direction's call is offered"},
        {true, 2, false, eRmInsufficientResources, "flag: the other direction's call is not offered"},
        {true, 1, true, eRmPreemptableCalls, "flag: a call of the same direction is offered"},
    };
    int n = 200;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        seedPrecedencePolicy(39, IRMI::VOICE_POLICY_TYPE, IRMI::POLICY_LIMIT_CALLS, 1, true, c.sameDirection);
        ++n;
        auto held = legs(n, 0, irmtest::offer(std::to_string(3000 + n)), 1, "uc", true);
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(held->getResponseCode(), eRmOk);
        ASSERT_EQ(usage(39).first, 1);
        ++n;
        auto answer = legs(n, 4, irmtest::offer(std::to_string(3000 + n)), c.direction, "uc", c.fromSiteB);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->getResponseCode(), c.code);
        EXPECT_EQ(answer->m_preemption.m_calls.size(), c.code == eRmPreemptableCalls ? 1u : 0u);
    }
}

// A large video call that meets a video precedence policy full of small
// routine video calls is offered as many of them as make its room (not just
// one call): an emergency call's reserve, and a precedence call's offer
// update that joins its legs while its incoming leg already holds an audio
// call (the charge above the leg's other calls).
TEST_F(IrmPrecedence, ALargeVideoCallIsOfferedAsManyVideoCallsAsItsBandwidthNeeds)
{
    // An H.264 video offer of the given profile-level-id (audio only when
    // none).
    auto video = [](int n, const char* level) {
        const std::string host = "127.0.0.2";
        std::string text = "v=0\r\no=user " + std::to_string(3100 + n) + " 1 IN IP4 " + host + "\r\ns=-\r\nc=IN IP4 " +
                           host + "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
        if (level != nullptr)
            text += std::string("m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=") +
                    level + "\r\n";
        cSdpNegotiator s;
        s.clear();
        EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0);
        return s;
    };
    const char* const kSmall = "42e016";  // level 2.2
    const char* const kLarge = "42e01e";  // level 3.0
    auto seed = [&](int32_t bwLimit) {
        seedPrecedencePolicy(38, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_LIMIT_BW, bwLimit, true);
    };
    // What a small and a large video call hold on the policy.
    seed(2000000000);
    ASSERT_EQ(legs(1, 0, video(1, kSmall))->getResponseCode(), eRmOk);
    const int small = usage(38).second;
    ASSERT_EQ(legs(2, 0, video(2, kLarge))->getResponseCode(), eRmOk);
    const int large = usage(38).second - small;
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 2 * small) << "the large call needs three small ones";
    ASSERT_LE(large, 3 * small);

    struct sCase
    {
        const char* name;
        bool update;
        const char* domain;
        int32_t code;
    };
    const sCase cases[] = {
        {"emergency reserve", false, "EMERGENCY", eRmPreemptableCallsEmergency},
        {"precedence offer update, incoming leg holding another call", true, "uc", eRmPreemptableCalls},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three small routine calls fill the policy.
        seed(3 * small);
        for (int n = 11; n <= 13; ++n)
            ASSERT_EQ(legs(n, 0, video(n, kSmall))->getResponseCode(), eRmOk) << n;
        const int32_t* code = nullptr;
        const std::vector<sRmPreemptedCall>* calls = nullptr;
        std::unique_ptr<cReserveResourceResponse> reserved;
        const cUpdateResourceResponse* updated = nullptr;
        if (!c.update)
        {
            reserved = legs(14, 2, video(14, kLarge), 2, c.domain);
            ASSERT_NE(reserved, nullptr);
            code = &reserved->m_responseCode;
            calls = &reserved->m_preemption.m_calls;
        }
        else
        {
            // The caller's leg offers video; one called leg answers the
            // offer with audio only, another was reserved on its own and
            // is joined by its video offer update.
            const cSdpNegotiator offered = video(15, kLarge);
            leg(eRmIncoming, 15, 4, offered, 2, c.domain);
            ASSERT_EQ(leg(eRmOutgoing, 15, 4, video(15, nullptr), 2, c.domain)->getResponseCode(), eRmOk);
            auto alone = leg(eRmOutgoing, 15, 4, video(16, kLarge), 2, c.domain);
            ASSERT_NE(alone, nullptr);
            ASSERT_EQ(alone->getResponseCode(), eRmOk);
            cUpdateResourceRequest u;
            u.m_leg = eRmOutgoing;
            u.m_sdpType = eRmSdpOffer;
            u.m_callIdentity = "call-15";
            u.m_reservationId = alone->getReservation(0).m_reservationId;
            u.m_precedencePresent = true;
            u.setSdp(&offered);
            update(u, &updated);
            ASSERT_NE(updated, nullptr);
            code = &updated->m_responseCode;
            calls = &updated->m_preemption.m_calls;
        }
        EXPECT_EQ(*code, c.code);
        ASSERT_EQ(calls->size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((*calls)[i].m_sourceId, 11 + i) << "in the order the calls started";
    }
}

// A precedence video call whose caller's reservation already holds another
// call (a second called leg, parallel ringing) is charged by the walk over
// the caller's other calls, which records no bandwidth still needed. The
// video selection then takes the first candidate before it weighs the
// bandwidth gathered, so the oldest routine call is offered for pre-emption.
TEST_F(IrmPrecedence, AVideoCallBlockedBesideAnotherCallOfItsCallerIsOfferedTheFirstCandidate)
{
    // An H.264 video offer of the given profile-level-id.
    auto video = [](int n, const char* level) {
        const std::string host = "127.0.0.2";
        const std::string text = "v=0\r\no=user " + std::to_string(3500 + n) + " 1 IN IP4 " + host +
                                 "\r\ns=-\r\nc=IN IP4 " + host +
                                 "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 "
                                 "H264/90000\r\na=fmtp:96 profile-level-id=" +
                                 level + "\r\n";
        cSdpNegotiator s;
        s.clear();
        EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0);
        return s;
    };
    const char* const kSmall = "42e016";  // level 2.2
    const char* const kLarge = "42e01e";  // level 3.0
    // What a small video call holds on the policy.
    seedPrecedencePolicy(42, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_LIMIT_BW, 2000000000, true);
    ASSERT_EQ(legs(1, 0, video(1, kSmall))->getResponseCode(), eRmOk);
    const int small = usage(42).second;
    ASSERT_GT(small, 0);
    // Two small routine calls and the precedence call's first called leg
    // (small) fill the policy.
    seedPrecedencePolicy(42, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_LIMIT_BW, 3 * small, true);
    for (int n = 11; n <= 12; ++n)
        ASSERT_EQ(legs(n, 0, video(n, kSmall))->getResponseCode(), eRmOk) << n;
    leg(eRmIncoming, 15, 4, video(15, kLarge));
    ASSERT_EQ(leg(eRmOutgoing, 15, 4, video(15, kSmall))->getResponseCode(), eRmOk);
    ASSERT_EQ(usage(42).second, 3 * small);
    // The second called leg needs more than the first one holds.
    auto second = leg(eRmOutgoing, 15, 4, video(15, kLarge));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_responseCode, eRmPreemptableCalls);
    ASSERT_EQ(second->m_preemption.m_calls.size(), 1u);
    EXPECT_EQ(second->m_preemption.m_calls[0].m_sourceId, 11) << "the call that started first";
}

// The answer's code follows the last write of the marks: the voice selection
// marks the pre-empting id last, the video selection the chosen call's A
// side. A chosen routine call whose A reservation is gone: the A side's
// state cannot be written, so the video call's reservation fails (4) while
// the voice call's is still answered with the call to pre-empt (7).
TEST_F(IrmPrecedence, TheLastMarkWrittenDecidesTheAnswer)
{
    auto offerOf = [](int n, bool video) {
        const std::string host = "127.0.0.2";
        std::string text = "v=0\r\no=user " + std::to_string(3300 + n) + " 1 IN IP4 " + host + "\r\ns=-\r\nc=IN IP4 " +
                           host + "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
        if (video)
            text += "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=42e016\r\n";
        cSdpNegotiator s;
        s.clear();
        EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0);
        return s;
    };
    struct sCase
    {
        bool video;
        int32_t code;  // of the request's reservation entry
    };
    const sCase cases[] = {{false, eRmPreemptableCalls}, {true, eRmFailure}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.video ? "video" : "voice");
        int32_t limit = 1;
        if (c.video)
        {
            // What one video call holds on the policy is its limit.
            seedPrecedencePolicy(40, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_LIMIT_BW, 2000000000, true);
            ASSERT_EQ(legs(1, 0, offerOf(1, true))->getResponseCode(), eRmOk);
            limit = usage(40).second;
            ASSERT_GT(limit, 0);
        }
        seedPrecedencePolicy(40, c.video ? IRMI::VIDEO_POLICY_TYPE : IRMI::VOICE_POLICY_TYPE,
                             c.video ? IRMI::POLICY_LIMIT_BW : IRMI::POLICY_LIMIT_CALLS, limit, true);
        auto a = leg(eRmIncoming, 21, 0, offerOf(21, c.video));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(leg(eRmOutgoing, 21, 0, offerOf(21, c.video))->getResponseCode(), eRmOk);
        const uint64_t aId = a->getReservation(0).m_reservationId.m_word[0];
        DAL::cDalConnection* node = RDAL::rdalConnection();
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->execute(("DELETE FROM ndm_resv WHERE id = " + std::to_string(aId)).c_str()));
        auto answer = legs(22, 4, offerOf(22, c.video));
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->getReservationCount(), 1);
        EXPECT_EQ(answer->getReservation(0).m_responseCode, c.code);
    }
}

// A precedence policy without directionalization charges its totals; the
// counters of the call's direction follow them, on the charge and on the
// release, so that they hold when directionalization is switched on.
TEST_F(IrmPrecedence, TheDirectionOfAPrecedenceCallFollowsTheTotalsOfItsPolicy)
{
    seedPrecedencePolicy(39, IRMI::VOICE_POLICY_TYPE, IRMI::POLICY_LIMIT_CALLS, 4, false);
    struct sCase
    {
        int n;
        int32_t direction;
    };
    for (const sCase& c : {sCase{95, 1}, sCase{96, 2}})
    {
        SCOPED_TRACE(c.direction);
        const cSdpNegotiator s = irmtest::offer(std::to_string(3200 + c.n));
        auto a = leg(eRmIncoming, c.n, 2, s, c.direction);
        auto b = leg(eRmOutgoing, c.n, 2, s, c.direction);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->getResponseCode(), eRmOk);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        NdmClient client;
        NdmCommonCacPolicyIf p;
        ASSERT_EQ(client.queryCommonCacPolicy(39, p), NDM_SUCCESS);
        EXPECT_EQ(p.m_callsUsage, 1);
        EXPECT_EQ(p.m_inCallsUsage, c.direction == 1 ? 1 : 0);
        EXPECT_EQ(p.m_outCallsUsage, c.direction == 2 ? 1 : 0);
        release({b->getReservation(0).m_reservationId.m_word[0], a->getReservation(0).m_reservationId.m_word[0]},
                "call-" + std::to_string(c.n));
        ASSERT_EQ(client.queryCommonCacPolicy(39, p), NDM_SUCCESS);
        EXPECT_EQ(p.m_callsUsage, 0);
        EXPECT_EQ(p.m_inCallsUsage, 0);
        EXPECT_EQ(p.m_outCallsUsage, 0);
    }
}

// A precedence policy that counts no direction still keeps the counters of
// the call's direction beside its totals: the answer's change and the
// release move both, and the release reaches the statistics (a voice call
// by its call, a video call by its bandwidth).
TEST_F(IrmPrecedence, AnAnswerAndTheReleaseMoveTheDirectionsCountersAndTheStatistics)
{
    seedPrecedencePolicy(36, IRMI::VOICE_POLICY_TYPE | IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_LIMIT_BW, 100000000, false);
    struct sCase
    {
        const char* name;
        int n;
        bool video;
    };
    for (const sCase& c : {sCase{"voice", 97, false}, sCase{"video", 98, true}})
    {
        SCOPED_TRACE(c.name);
        const std::string session = std::to_string(3300 + c.n);
        const cSdpNegotiator s = irmtest::offer(session, "127.0.0.2", "0", c.video);
        auto a = leg(eRmIncoming, c.n, 2, s, 1);
        auto b = leg(eRmOutgoing, c.n, 2, s, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        NdmClient client;
        NdmCommonCacPolicyIf p;
        ASSERT_EQ(client.queryCommonCacPolicy(36, p), NDM_SUCCESS);
        ASSERT_EQ(p.m_callsUsage, c.video ? 0 : 1);
        ASSERT_EQ(p.m_bwUsage > 0, c.video);

        // The callee answers with another audio codec.
        cUpdateResourceRequest u;
        u.m_leg = eRmIncoming;
        u.m_sdpType = eRmSdpAnswer;
        u.m_callIdentity = "call-" + std::to_string(c.n);
        u.m_reservationId = b->getReservation(0).m_reservationId;
        const cSdpNegotiator answer = irmtest::offer(session, "127.0.0.3", "18", c.video);
        u.setSdp(&answer);
        EXPECT_EQ(update(u), eRmOk);
        NdmCommonCacPolicyIf answered;
        ASSERT_EQ(client.queryCommonCacPolicy(36, answered), NDM_SUCCESS);
        if (c.video)
            EXPECT_LT(answered.m_bwUsage, p.m_bwUsage) << "the answer needs less";
        EXPECT_EQ(answered.m_inBwUsage, answered.m_bwUsage);
        EXPECT_EQ(answered.m_inCallsUsage, answered.m_callsUsage);

        release({b->getReservation(0).m_reservationId.m_word[0], a->getReservation(0).m_reservationId.m_word[0]},
                "call-" + std::to_string(c.n));
        NdmCommonCacPolicyIf released;
        ASSERT_EQ(client.queryCommonCacPolicy(36, released), NDM_SUCCESS);
        EXPECT_EQ(released.m_callsUsage, 0);
        EXPECT_EQ(released.m_bwUsage, 0);
        EXPECT_EQ(released.m_inCallsUsage, 0);
        EXPECT_EQ(released.m_inBwUsage, 0);
        const OMM::sOmmCacCounters stats = OMM::ommGetCACCounters(36);
        EXPECT_EQ(stats.m_calls, 0);
        EXPECT_EQ(stats.m_bandwidth, 0);
    }
}

// The answer that goes out to a precedence caller makes its call active: the
// outgoing leg's reservation, still in set-up, becomes active (a call being
// pre-empted keeps its mark); without precedence data only the established
// flag is written.
TEST_F(IrmRequests, PrecedenceAnswerToTheCallerMakesTheCallActive)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 33;
    asac.m_level = 1;
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VOICE_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    asac.m_callsLimit = 4;
    asac.m_asac = true;
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    struct sCase
    {
        bool precedence;
        int32_t bState;  // the outgoing leg's state before the answer
        int32_t expected;
    };
    const sCase cases[] = {{true, 0, 1}, {false, 0, 0}, {true, 2, 2}};
    int n = 50;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.precedence << " " << c.bState);
        ++n;
        const cSdpNegotiator s = irmtest::offer(std::to_string(2300 + n));
        auto in = precedenceLeg(eRmIncoming, n, 2);
        in.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(in));
        const uint64_t a = lastReserveAnswer()->getReservation(0).m_reservationId.m_word[0];
        auto out = precedenceLeg(eRmOutgoing, n, 2);
        out.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(out));
        auto admitted = lastReserveAnswer();
        ASSERT_EQ(admitted->getResponseCode(), eRmOk);
        const uint64_t b = admitted->getReservation(0).m_reservationId.m_word[0];
        NdmClient client;
        NdmReservationDataIf mark;
        mark.m_id = static_cast<int64_t>(b);
        mark.m_callState = c.bState;
        ASSERT_EQ(client.modifyReservationData(NDM_UPD_CALL_STATE, mark), 0);

        cUpdateResourceRequest u;
        u.m_leg = eRmOutgoing;
        u.m_sdpType = eRmSdpAnswer;
        u.m_callIdentity = "call-" + std::to_string(n);
        u.m_reservationId = rmIdOf(a);
        u.m_precedencePresent = c.precedence;
        u.setSdp(&s);
        EXPECT_EQ(update(u), eRmOk);
        NdmReservationDataIf leg;
        leg.m_id = static_cast<int64_t>(b);
        ASSERT_EQ(client.getReservationData(leg), 0);
        EXPECT_EQ(leg.m_callState, c.expected);
        NdmReservationDataIf own;
        own.m_id = static_cast<int64_t>(a);
        ASSERT_EQ(client.getReservationData(own), 0);
        EXPECT_TRUE(own.m_established);
    }
}

// A precedence video call answered as voice moves from bandwidth to a call
// on a voice-and-video precedence policy, on the counters of its direction;
// the totals follow them.
TEST_F(IrmRequests, PrecedenceVideoCallAnsweredAsVoiceCountsAsACall)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 34;
    asac.m_level = 1;
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VOICE_POLICY_TYPE | IRMI::VIDEO_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_BOTH;
    asac.m_bwLimit = 100000000;
    asac.m_callsLimit = 10;
    asac.m_asac = true;
    asac.m_directional = true;
    asac.m_maxInBw = asac.m_maxOutBw = 100000000;
    asac.m_maxInCalls = asac.m_maxOutCalls = 10;
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    const cSdpNegotiator video = irmtest::offer("2401", "127.0.0.2", "0", true);
    auto in = precedenceLeg(eRmIncoming, 61, 2);
    in.setSdp(&video);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(in));
    auto out = precedenceLeg(eRmOutgoing, 61, 2);  // direction 2, outgoing
    out.setSdp(&video);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(out));
    auto admitted = lastReserveAnswer();
    ASSERT_NE(admitted, nullptr);
    ASSERT_EQ(admitted->getResponseCode(), eRmOk);
    const uint64_t b = admitted->getReservation(0).m_reservationId.m_word[0];
    NdmClient client;
    NdmCommonCacPolicyIf before;
    ASSERT_EQ(client.queryCommonCacPolicy(34, before), NDM_SUCCESS);
    ASSERT_EQ(before.m_outCallsUsage, 0) << "a video call is held by its bandwidth";
    ASSERT_GT(before.m_outBwUsage, 0);

    cUpdateResourceRequest u;
    u.m_leg = eRmIncoming;
    u.m_sdpType = eRmSdpAnswer;
    u.m_callIdentity = "call-61";
    u.m_reservationId = rmIdOf(b);
    const cSdpNegotiator voice = irmtest::offer("2401", "127.0.0.3", "0");
    u.setSdp(&voice);
    EXPECT_EQ(update(u), eRmOk);
    NdmCommonCacPolicyIf after;
    ASSERT_EQ(client.queryCommonCacPolicy(34, after), NDM_SUCCESS);
    EXPECT_EQ(after.m_outCallsUsage, 1);
    EXPECT_EQ(after.m_outBwUsage, 0);
    EXPECT_EQ(after.m_callsUsage, after.m_inCallsUsage + after.m_outCallsUsage);
    EXPECT_EQ(after.m_bwUsage, after.m_inBwUsage + after.m_outBwUsage);
    // The statistics carry the direction's counters as the fall-back left
    // them: one call, no bandwidth.
    const OMM::sOmmCacCounters stats = OMM::ommGetCACCounters(34);
    EXPECT_EQ(stats.m_calls, 1);
    EXPECT_EQ(stats.m_bandwidth, 0);
}

// A video call whose answer refuses the video gives its call and its
// bandwidth back to the video policy, and the statistics follow both.
TEST_F(IrmRequests, AnAnswerWithoutTheOfferedVideoGivesTheVideoCallBackToTheStatistics)
{
    seedVideoPolicy(100000000, 0);
    const cSdpNegotiator video = irmtest::offer("2451", "127.0.0.2", "0", true);
    auto legOf = [&](eRmRequestLeg side, const char* host) {
        cReserveResourceRequest q;
        q.m_leg = side;
        q.m_callIdentity = "call-2451";
        q.m_modelId = side == eRmIncoming ? 7 : 8;
        q.m_sourceId = rmIdOf(side == eRmIncoming ? 0xA000 : 0xB000);
        q.addEp(host, nullptr);
        q.setSdp(&video);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        return lastReserveAnswer();
    };
    auto a = legOf(eRmIncoming, "127.0.0.2");
    auto b = legOf(eRmOutgoing, "127.0.0.3");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    ASSERT_EQ(usage(11).first, 1);
    ASSERT_EQ(OMM::ommGetCACCounters(11).m_calls, 1);

    cUpdateResourceRequest u;
    u.m_leg = eRmIncoming;
    u.m_sdpType = eRmSdpAnswer;
    u.m_callIdentity = "call-2451";
    u.m_reservationId = b->getReservation(0).m_reservationId;
    const cSdpNegotiator audio = irmtest::offer("2451", "127.0.0.3", "0");
    u.setSdp(&audio);
    EXPECT_EQ(update(u), eRmOk);
    EXPECT_EQ(usage(11), std::make_pair(0, 0));
    const OMM::sOmmCacCounters stats = OMM::ommGetCACCounters(11);
    EXPECT_EQ(stats.m_calls, 0);
    EXPECT_EQ(stats.m_bandwidth, 0);
    EXPECT_EQ(usage(10), std::make_pair(1, kG711)) << "the audio stays as it was";
}

// An answer whose bandwidth is what the call holds changes only the call's
// video limits: a higher H.264 level than the one stored is taken, a lower
// one is not.
TEST_F(IrmRequests, AnswerOfTheSameBandwidthRaisesTheStoredH264Level)
{
    // Levels 2.1 and 2.2 are charged alike (4000000 bit/s).
    const auto h264 = [](const char* session, const char* host, const char* level) {
        const std::string text = std::string("v=0\r\no=user ") + session + " 1 IN IP4 " + host +
                                 "\r\ns=-\r\nc=IN IP4 " + host +
                                 "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n"
                                 "a=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=42e0" + level + "\r\n";
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0) << text;
        return sdp;
    };
    const uint64_t a = reserveA("2501", "call-25");
    ASSERT_NE(a, 0u);
    cReserveResourceRequest q;
    q.m_leg = eRmOutgoing;
    q.m_callIdentity = "call-25";
    q.m_modelId = 8;
    q.m_sourceId = rmIdOf(0xB000);
    q.addEp("127.0.0.3", nullptr);
    const cSdpNegotiator offered = h264("2501", "127.0.0.2", "15");
    q.setSdp(&offered);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
    auto admitted = lastReserveAnswer();
    ASSERT_NE(admitted, nullptr);
    ASSERT_EQ(admitted->getResponseCode(), eRmOk);
    const uint64_t b = admitted->getReservation(0).m_reservationId.m_word[0];
    const auto storedLevel = [&] {
        std::vector<RDAL::sCacCallData> calls;
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(b), &calls), 1);
        return calls.empty() ? -3 : calls.front().m_maxH264Profile;
    };
    const auto answer = [&](const char* level) {
        cUpdateResourceRequest u;
        u.m_leg = eRmIncoming;
        u.m_sdpType = eRmSdpAnswer;
        u.m_callIdentity = "call-25";
        u.m_reservationId = rmIdOf(b);
        const cSdpNegotiator sdp = h264("2501", "127.0.0.3", level);
        u.setSdp(&sdp);
        EXPECT_EQ(update(u), eRmOk) << level;
        return sdp.getParsedData().h264Profile;
    };
    const int before = storedLevel();
    EXPECT_EQ(before, offered.getParsedData().h264Profile) << "the call holds the offer's level";
    ASSERT_NE(before, -2);
    const int higher = answer("16");
    ASSERT_GT(higher, before);
    EXPECT_EQ(storedLevel(), higher) << "the answered, higher level is taken";
    answer("15");
    EXPECT_EQ(storedLevel(), higher) << "a lower answered level leaves the stored one";

    // An answer of a lower level that is charged less (1.3): the call keeps
    // the stored video bandwidth and level, and the answer says that level.
    std::vector<RDAL::sCacCallData> calls;
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(b), &calls), 1);
    const int32_t videoBw = calls.front().m_bw[2];
    ASSERT_GT(videoBw, 0);
    answer("0d");
    const auto* last = static_cast<const cUpdateResourceResponse*>(m_lastUpdate.get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->m_maxH264Profile, higher);
    calls.clear();
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(b), &calls), 1);
    EXPECT_EQ(calls.front().m_maxH264Profile, higher);
    EXPECT_EQ(calls.front().m_bw[2], videoBw);
}

// A precedence call's offer update that brings new media is counted as an
// offered call of its kind on a precedence policy that counts calls.
TEST_F(IrmRequests, PrecedenceOfferUpdateIsCountedByTheKindOfCall)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 35;
    asac.m_level = 1;
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VOICE_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    asac.m_callsLimit = 4;
    asac.m_asac = true;
    asac.m_counting = true;
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    const cSdpNegotiator voice = irmtest::offer("2601", "127.0.0.2", "0");
    auto in = precedenceLeg(eRmIncoming, 71, 2);
    in.setSdp(&voice);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(in));
    auto out = precedenceLeg(eRmOutgoing, 71, 2);
    out.setSdp(&voice);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(out));
    auto admitted = lastReserveAnswer();
    ASSERT_NE(admitted, nullptr);
    ASSERT_EQ(admitted->getResponseCode(), eRmOk);
    const uint64_t b = admitted->getReservation(0).m_reservationId.m_word[0];
    const OMM::sOmmCacCounters before = OMM::ommGetCACCounters(35);

    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-71";
    u.m_reservationId = rmIdOf(b);
    u.m_precedencePresent = true;
    const cSdpNegotiator withVideo = irmtest::offer("2601", "127.0.0.2", "0", true);
    u.setSdp(&withVideo);
    EXPECT_EQ(update(u), eRmOk);
    const OMM::sOmmCacCounters after = OMM::ommGetCACCounters(35);
    EXPECT_EQ(after.m_offered, before.m_offered + 1) << "the call counted once in the total";
    EXPECT_EQ(after.m_blocked, before.m_blocked);
    EXPECT_EQ(after.m_offeredByType[0], before.m_offeredByType[0] + 1) << "a voice call";
    EXPECT_EQ(after.m_offeredByType[1], before.m_offeredByType[1]);
}

// A call whose outgoing leg was reserved before its incoming leg is joined
// to it by its next offer; when that new pairing finds its group's
// precedence policy full, a precedence call is answered with the lower call
// to pre-empt, a routine call only with the refusal; both answers carry
// their precedence part. The listed call is not marked: its own release
// gives its call back at once.
TEST_F(IrmPrecedence, PrecedenceOfferUpdateWithoutRoomOffersALowerCallToPreempt)
{
    seedPrecedencePolicy(36, IRMI::VOICE_POLICY_TYPE, IRMI::POLICY_LIMIT_CALLS, 1, true);
    // Call 81 (routine) holds the precedence policy.
    const cSdpNegotiator s81 = irmtest::offer("2881");
    auto a81 = leg(eRmIncoming, 81, 0, s81);
    auto b81 = leg(eRmOutgoing, 81, 0, s81);
    ASSERT_NE(a81, nullptr);
    ASSERT_NE(b81, nullptr);
    ASSERT_EQ(b81->getResponseCode(), eRmOk);
    ASSERT_EQ(usage(36).first, 1);

    struct sCase
    {
        int n;
        int32_t precedence;
        int32_t code;
        bool preempts;
    };
    const sCase cases[] = {{82, 0, eRmInsufficientResources, false}, {83, 4, eRmPreemptableCalls, true}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.n);
        const cSdpNegotiator s = irmtest::offer(std::to_string(2800 + c.n));
        // The called leg first (no incoming leg yet), then the caller's.
        auto reserved = leg(eRmOutgoing, c.n, c.precedence, irmtest::offer(std::to_string(2900 + c.n)));
        ASSERT_NE(reserved, nullptr);
        ASSERT_EQ(reserved->getResponseCode(), eRmOk);
        ASSERT_NE(leg(eRmIncoming, c.n, c.precedence, s), nullptr);

        cUpdateResourceRequest u = precedenceOffer(c.n, reserved->getReservation(0).m_reservationId, s);
        const cUpdateResourceResponse* answer = nullptr;
        EXPECT_EQ(update(u, &answer), c.code);
        ASSERT_NE(answer, nullptr);
        EXPECT_TRUE(answer->m_precedencePresent);
        NdmClient probe;
        NdmReservationDataIf rb, ra;
        rb.m_id = static_cast<int64_t>(b81->getReservation(0).m_reservationId.m_word[0]);
        ra.m_id = static_cast<int64_t>(a81->getReservation(0).m_reservationId.m_word[0]);
        ASSERT_EQ(probe.getReservationData(rb), 0);
        ASSERT_EQ(probe.getReservationData(ra), 0);
        if (!c.preempts)
        {
            EXPECT_TRUE(answer->m_preemption.m_calls.empty());
            EXPECT_EQ(rb.m_callState, 0);
            EXPECT_EQ(rb.m_preemptingId, 0);
            continue;
        }
        ASSERT_EQ(answer->m_preemption.m_calls.size(), 1u);
        EXPECT_EQ(answer->m_preemption.m_calls[0].m_sourceId, 81);
        EXPECT_STREQ(answer->m_preemption.m_calls[0].m_callId.m_name, "ctx-81");
        EXPECT_EQ(rb.m_callState, 0) << "listed, not marked";
        EXPECT_EQ(rb.m_preemptingId, 0);
        EXPECT_NE(ra.m_callState, 5);
    }
    EXPECT_EQ(usage(36).first, 1) << "nothing charged for a refused offer";
    release({b81->getReservation(0).m_reservationId.m_word[0], a81->getReservation(0).m_reservationId.m_word[0]},
            "call-81");
    EXPECT_EQ(usage(36).first, 0) << "the listed call's release gives its call back";
}

// A video call's offer adding a video stream is checked against a
// directional precedence policy in the bandwidth of the call's direction and
// is refused when that direction has no room, whatever room the totals have;
// the offer charges nothing, its answer charges the stream in that
// direction and the totals follow the direction's counter.
TEST_F(IrmPrecedence, AddedVideoIsAdmittedByTheBandwidthOfTheCallsDirection)
{
    IRMI::mappedParamTable["Quv/Irm/RtcpOverhead"] = 0;
    IRMI::BWDATATBL.initialize();
    constexpr int kH264 = 70400;  // one H.264 stream without a level
    RDAL::sCacPolicyRow asac = precedenceRow(37, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_LIMIT_BW, 10 * kH264, false);
    asac.m_directional = true;
    asac.m_maxInBw = 10 * kH264;
    asac.m_maxOutBw = kH264 + kH264 / 2;  // room for one stream going out
    seedPrecedenceRow(asac);
    const auto videoOnly = [](const std::string& session, int streams) {
        std::string text = "v=0\r\no=user " + session + " 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n";
        for (int i = 0; i < streams; ++i)
            text += "m=video " + std::to_string(4002 + 2 * i) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0) << text;
        return sdp;
    };
    struct sCase
    {
        int n;
        int32_t direction;
        bool admitted;
        int32_t inDelta, outDelta;  // of the policy's bandwidth by the offer
    };
    const sCase cases[] = {{92, 2, false, 0, 0}, {93, 1, true, kH264, 0}};
    NdmClient client;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.n);
        auto b = legs(c.n, 0, videoOnly(std::to_string(3300 + c.n), 1), c.direction);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        NdmCommonCacPolicyIf before, after;
        ASSERT_EQ(client.queryCommonCacPolicy(37, before), NDM_SUCCESS);
        ASSERT_EQ(c.direction == 1 ? before.m_inBwUsage : before.m_outBwUsage, kH264) << "the call's first stream";
        const cSdpNegotiator two = videoOnly(std::to_string(3300 + c.n), 2);
        cUpdateResourceRequest u = precedenceOffer(c.n, b->getReservation(0).m_reservationId, two);
        const int32_t code = update(u);
        EXPECT_EQ(code == eRmOk, c.admitted) << code;
        ASSERT_EQ(client.queryCommonCacPolicy(37, after), NDM_SUCCESS);
        EXPECT_EQ(std::make_tuple(after.m_bwUsage, after.m_inBwUsage, after.m_outBwUsage),
                  std::make_tuple(before.m_bwUsage, before.m_inBwUsage, before.m_outBwUsage))
            << "the offer only checks the added stream";
        if (c.admitted)
        {
            // The far end's answer with both streams charges the second.
            const cSdpNegotiator answered = videoOnly(std::to_string(3400 + c.n), 2);
            cUpdateResourceRequest a = precedenceOffer(c.n, b->getReservation(0).m_reservationId, answered);
            a.m_leg = eRmIncoming;
            a.m_sdpType = eRmSdpAnswer;
            EXPECT_EQ(update(a), eRmOk);
            ASSERT_EQ(client.queryCommonCacPolicy(37, after), NDM_SUCCESS);
        }
        EXPECT_EQ(after.m_inBwUsage - before.m_inBwUsage, c.inDelta);
        EXPECT_EQ(after.m_outBwUsage - before.m_outBwUsage, c.outDelta);
        EXPECT_EQ(after.m_bwUsage - before.m_bwUsage, c.inDelta + c.outDelta) << "the totals follow";
        release({b->getReservation(0).m_reservationId.m_word[0]}, "call-" + std::to_string(c.n));
    }
}

// A routine caller reserves without precedence data while its call's
// outgoing leg carries them: releasing the call gives its one call back to
// the precedence policy (the leg's own kind of call counts when the
// caller's is unknown).
TEST_F(IrmRequests, RoutineCallOfAPrecedencePolicyIsGivenBackOnRelease)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 31;
    asac.m_level = 1;  // the audio budget of the sites holds level 0
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VOICE_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_CALLS;
    asac.m_callsLimit = 1;
    asac.m_asac = true;
    asac.m_asacPreemption = true;
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    const uint64_t a = reserveA("2101", "call-21");
    ASSERT_NE(a, 0u);
    auto b = precedenceLeg(eRmOutgoing, 21, 0);
    const cSdpNegotiator s = irmtest::offer("2101");
    b.setSdp(&s);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b));
    auto answer = lastReserveAnswer();
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->getResponseCode(), eRmOk);
    EXPECT_EQ(usage(31).first, 1);
    release({answer->getReservation(0).m_reservationId.m_word[0], a}, "call-21");
    EXPECT_EQ(usage(31).first, 0);
    EXPECT_EQ(reservations(), 0u);
}

// A re-INVITE adding a stream, the whole road of its four updates (the
// caller's offer on its leg, the offer on the called leg, the callee's
// answer there and back on the caller's leg): the offer checks the added
// stream and charges nothing; the callee's answer charges a stream that it
// takes on the policy of its medium while the call lasts (video on the
// video policy, a second audio stream on the voice policy, the call counted
// once); one the callee refuses is never charged; one beyond the budget is
// refused at the offer. A stream the callee's own re-INVITE adds is checked
// on the caller's leg and charged by the caller's answer. The release gives
// all of it back.
TEST_F(IrmRequests, AReInviteAddingAStreamIsChargedOnItsPolicyUntilTheRelease)
{
    IRMI::mappedParamTable["Quv/Irm/RtcpOverhead"] = 0;
    IRMI::BWDATATBL.initialize();
    constexpr int kPcmu = 80000;
    constexpr int kH264 = 70400;  // H.264 without a level, 10 % RTP overhead
    const std::string video = "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    const std::string videoRefused = "m=video 0 RTP/AVP 96\r\n";
    const std::string audio2 = "m=audio 4004 RTP/AVP 0\r\n";
    const std::string audio2Refused = "m=audio 0 RTP/AVP 0\r\n";
    struct sCase
    {
        const char* name;
        std::string offered;
        std::string answered;
        int budgetCalls;  // G.711 calls the voice policy holds (83200 each)
        int32_t offerCode;
        std::pair<int, int> voice;  // held while the call lasts
        std::pair<int, int> video;
        bool fromCallee = false;  // the callee's re-INVITE, answered by the caller
    };
    const sCase cases[] = {
        {"video", video, video, 4, eRmOk, {1, kPcmu}, {1, kH264}},
        {"video the callee refuses", video, videoRefused, 4, eRmOk, {1, kPcmu}, {0, 0}},
        {"a second audio stream", audio2, audio2, 4, eRmOk, {1, 2 * kPcmu}, {0, 0}},
        {"a second audio stream the callee refuses", audio2, audio2Refused, 4, eRmOk, {1, kPcmu}, {0, 0}},
        {"a second audio stream beyond the budget", audio2, audio2, 1, eRmInsufficientResources, {1, kPcmu}, {0, 0}},
        {"video offered by the callee", video, video, 4, eRmOk, {1, kPcmu}, {1, kH264}, true},
        {"video offered by the callee, the caller refuses", video, videoRefused, 4, eRmOk, {1, kPcmu}, {0, 0}, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(c.budgetCalls);
        seedVideoPolicy(10000000, 0);
        const std::string session = std::to_string(1900 + ++n);
        const std::string identity = "call-19-" + session;
        const uint64_t a = reserveA(session, identity);
        ASSERT_NE(a, 0u);
        auto b = reserveB(session, identity);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        const uint64_t bid = b->getReservation(0).m_reservationId.m_word[0];
        EXPECT_EQ(usage(10), std::make_pair(1, kPcmu));

        auto sdp = [&](const std::string& host, const std::string& extra) {
            const std::string text = "v=0\r\no=user " + session + " 2 IN IP4 " + host + "\r\ns=-\r\nc=IN IP4 " + host +
                                     "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n" + extra;
            cSdpNegotiator s;
            s.clear();
            EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0) << text;
            return s;
        };
        auto send = [&](uint64_t id, eRmRequestLeg leg, eRmSdpType kind, const cSdpNegotiator& s) {
            return updateSdp(id, leg, kind, identity, s);
        };
        // The offering party's leg takes the offer in, the other leg sends
        // it out, gets the answer and passes it back.
        const uint64_t offering = c.fromCallee ? bid : a, answering = c.fromCallee ? a : bid;
        const cSdpNegotiator offer2 = sdp(c.fromCallee ? "127.0.0.3" : "127.0.0.2", c.offered);
        EXPECT_EQ(send(offering, eRmIncoming, eRmSdpOffer, offer2), eRmOk);
        EXPECT_EQ(send(answering, eRmOutgoing, eRmSdpOffer, offer2), c.offerCode);
        // The offer only checks the added stream: until its answer the call
        // holds what it held.
        EXPECT_EQ(usage(10), std::make_pair(1, kPcmu)) << "after the offer";
        EXPECT_EQ(usage(11), std::make_pair(0, 0)) << "after the offer";
        if (c.offerCode == eRmOk)
        {
            EXPECT_EQ(send(answering, eRmIncoming, eRmSdpAnswer, sdp(c.fromCallee ? "127.0.0.2" : "127.0.0.3", c.answered)),
                      eRmOk);
            EXPECT_EQ(send(offering, eRmOutgoing, eRmSdpAnswer, offer2), eRmOk);
        }
        EXPECT_EQ(usage(10), c.voice);
        EXPECT_EQ(usage(11), c.video);
        release({a, bid}, identity);
        EXPECT_EQ(usage(10), std::make_pair(0, 0));
        EXPECT_EQ(usage(11), std::make_pair(0, 0));
        EXPECT_EQ(reservations(), 0u);
    }
}

// A policy that counts video by TIAS charges a call at its TIAS plus the
// policy's transport overhead, the first call of an incoming leg and a
// further one (parallel ringing) alike: the further call adds only what it
// needs beyond the leg's other call.
TEST_F(IrmRequests, AFurtherCallOfALegIsChargedAtItsTiasWithThePolicysOverhead)
{
    RDAL::sCacPolicyRow video;
    video.m_id = 12;
    video.m_groupA = 1;
    video.m_groupB = 2;
    video.m_type = IRMI::VIDEO_POLICY_TYPE;
    video.m_limitType = IRMI::POLICY_LIMIT_BW;
    video.m_bwLimit = 100000000;
    video.m_useTias = true;
    video.m_transportOverhead = 10;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(video), 0);
    ASSERT_NE(reserveA("1818", "call-18"), 0u);
    const auto videoOffer = [](int tias) {
        const std::string text = "v=0\r\no=user 1818 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\nb=TIAS:" +
                                 std::to_string(tias) + "\r\na=rtpmap:96 H264/90000\r\n";
        cSdpNegotiator s;
        s.clear();
        EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0) << text;
        return s;
    };
    const auto leg = [&](int tias) {
        cReserveResourceRequest q;
        q.m_leg = eRmOutgoing;
        q.m_callIdentity = "call-18";
        q.m_modelId = 8;
        q.m_sourceId = rmIdOf(0xB000);
        q.addEp("127.0.0.3", nullptr);
        const cSdpNegotiator s = videoOffer(tias);
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        auto a = lastReserveAnswer();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->getResponseCode(), eRmOk);
    };
    leg(1000000);
    EXPECT_EQ(usage(12).second, 1100000) << "the first call: its TIAS and 10 % overhead";
    leg(2000000);
    EXPECT_EQ(usage(12).second, 2200000) << "the further call: 1,100,000 more than the first holds";
}

// An announcement from a media server is not restricted by a voice and
// video policy that lets media servers through: neither its audio codecs
// nor its video bandwidth.
TEST_F(IrmRequests, AMediaServerAnnouncementIsNotRestrictedByAPolicyThatLetsMediaServersThrough)
{
    for (const bool msAllow : {true, false})
    {
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(1);
        IRMI::mappedParamTable["Quv/Irm/AllowCodecRestrictionMS"] = 1;
        RDAL::sCacPolicyRow both;
        both.m_id = 13;
        both.m_groupA = 1;
        both.m_groupB = 2;
        both.m_type = IRMI::VOICE_POLICY_TYPE | IRMI::VIDEO_POLICY_TYPE;
        both.m_limitType = IRMI::POLICY_LIMIT_BW;
        both.m_bwLimit = 100000000;
        both.m_codecAllow = -2;  // every audio codec bit: restricting, yet keeping PCMU and PCMA
        both.m_maxVideoCodecBw = 500000;
        both.m_optionFlag = msAllow ? IRMI::POLICY_OPTION_MS_ALLOW : 0;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(both), 0);
        ASSERT_NE(reserveA("1919", "call-19"), 0u);
        cReserveResourceRequest q;
        q.m_leg = eRmOutgoing;
        q.m_callIdentity = "call-19";
        q.m_modelId = 8;
        q.m_sourceId = rmIdOf(0xB000);
        q.m_flags = RM_RESV_MS_ANNOUNCE;
        q.addEp("127.0.0.3", nullptr);
        const std::string text = "v=0\r\no=user 1919 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0 8\r\nm=video 4002 RTP/AVP 96\r\nb=TIAS:2000000\r\n"
                                 "a=rtpmap:96 H264/90000\r\n";
        cSdpNegotiator s;
        s.clear();
        ASSERT_EQ(s.sdpParse(text.c_str(), 0), 0);
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        IRMI::mappedParamTable["Quv/Irm/AllowCodecRestrictionMS"] = 0;
        auto a = lastReserveAnswer();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->getReservationCount(), 1);
        int index = -1;
        const cSdpNegotiator* answered =
            a->getReservation(0).getSdpNegotListIndex(index) ? a->getSdp(index) : nullptr;
        std::string sent = "(the offer unchanged)";
        if (answered != nullptr)
        {
            char raw[4096] = {};
            answered->getRawSDP(raw, sizeof raw);
            sent = raw;
        }
        // Without the media-server allowance the policy caps the video.
        EXPECT_EQ(answered == nullptr || sent.find("b=TIAS:2000000") != std::string::npos, msAllow) << sent;
    }
}

// The call data of a pair of legs: with policies they carry the request's
// usages and, per medium and level, the policy the call crosses, also for a
// medium it does not use yet (a later offer's answer charges it there);
// without policies only the join of the two legs, every usage 0 and no
// policy.
TEST(IrmCallData, WithoutPoliciesTheCallDataAreOnlyTheJoin)
{
    for (const bool withPolicies : {true, false})
    {
        SCOPED_TRACE(withPolicies ? "with policies" : "without policies");
        IRMI::IrmModel model;
        model.m_resvDataA.m_id = 0xA1;
        model.m_resvDataB.m_id = 0xB2;
        model.m_resvDataB.m_bw[0] = 7;  // what the record held before
        model.m_resvDataB.m_policyIds[0][3] = 99;
        model.m_resvDataReq.m_bw[0] = kG711;
        model.m_resvDataReq.m_bw[1] = 0;
        model.m_resvDataReq.m_bw[2] = 0;
        model.m_numLevels = 1;
        model.m_impactPolicies_AB[0][0].m_id = 10;
        model.m_impactPolicies_AB[0][0].m_type = IRMI::VOICE_POLICY_TYPE;
        model.m_impactPolicies_AB[0][2].m_id = 11;
        model.m_impactPolicies_AB[0][2].m_type = IRMI::VIDEO_POLICY_TYPE;
        model.makeCallDataObject_AB(withPolicies);
        const NdmReservationDataIf& b = model.m_resvDataB;
        EXPECT_EQ(b.m_resIdA, 0xA1);
        EXPECT_EQ(b.m_resIdB, 0xB2);
        EXPECT_EQ(b.m_bw[0], withPolicies ? kG711 : 0);
        EXPECT_EQ(b.m_bw[1], 0);
        EXPECT_EQ(b.m_bw[2], 0);
        EXPECT_EQ(b.m_policyIds[0][0], withPolicies ? 10 : 0);
        EXPECT_EQ(b.m_policyIds[2][0], withPolicies ? 11 : 0) << "the video policy of an audio call";
        EXPECT_EQ(b.m_policyIds[1][0], 0) << "no fax policy is crossed";
        EXPECT_EQ(b.m_policyIds[0][3], 0) << "every slot is set afresh";
    }
}

// The operator-log line of a policy's usage alarm names the event in front
// of its text only when both fit an event text (536 characters); long CAC
// group names leave the text alone, whole. (The operator log counts, not
// writes, an event's lines past ten in ten seconds: this test comes before
// the others of the process that raise usage alarms.)
TEST_F(IrmRequests, TheUsageAlarmsOperatorLineNamesItsEventWhenItFits)
{
    const std::string longA = "siteA-" + std::string(250, 'a'), longB = "siteB-" + std::string(250, 'b');
    struct sCase
    {
        const char* name;
        std::string groupA, groupB;
        bool prefixed;
    };
    const sCase cases[] = {
        {"long group names", longA, longB, false},
        {"short group names", "siteA-short", "siteB-short", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroup({1, c.groupA, 0, 101}), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroup({2, c.groupB, 0, 102}), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroupMember(1, "127.0.0.2", 32, ""), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroupMember(2, "127.0.0.3", 32, ""), 0);
        RDAL::sCacPolicyRow p;
        p.m_id = 10;
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_type = IRMI::VOICE_POLICY_TYPE;
        p.m_limitType = IRMI::POLICY_LIMIT_BW;
        p.m_bwLimit = 2 * kG711;
        p.m_thresholdAlarm = true;
        p.m_highThreshold = 40;
        p.m_lowThreshold = 20;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
        const auto from = [] {
            std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
            return in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(0);
        }();
        uint64_t a = 0, b = 0;
        ASSERT_TRUE(reserveCall(std::string("4") + (c.prefixed ? "1" : "2"), "call-alarm", a, b));
        const std::string text = "The CAC Policy associated to CAC Group(s) " + c.groupA + " and " + c.groupB +
                                 " with traffic type 1 is now over high threshold 40%";
        std::ifstream in(OpLogFilePath());
        in.seekg(from);
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos && line.find("object=") == std::string::npos)
                found.push_back(line);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0].find("Event=231-1 " + text) != std::string::npos, c.prefixed) << found[0];
        ASSERT_NE(release({a, b}, "call-alarm"), nullptr);
    }
}

// The usage alarm of a policy limiting both bandwidth and calls: a limit of
// 0 is not tested, so a policy without a bandwidth limit (its calls pass on
// their emergency flag) raises and clears the alarm on its calls alone, as
// one whose bandwidth limit is far away does.
TEST_F(IrmRequests, ABandwidthAndCallsAlarmWithoutABandwidthLimitClearsOnItsCalls)
{
    struct sCase
    {
        const char* name;
        bool directional;
        int32_t bwLimit;
    };
    const sCase cases[] = {
        {"bandwidth limit far away", false, 100 * kG711},
        {"no bandwidth limit", false, 0},
        {"precedence policy per direction, bandwidth limit far away", true, 100 * kG711},
        {"precedence policy per direction, no bandwidth limit", true, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(10);
        RDAL::sCacPolicyRow p;
        p.m_id = 10;
        p.m_name = "A-B calls";
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_type = IRMI::VOICE_POLICY_TYPE;
        p.m_limitType = IRMI::POLICY_LIMIT_BOTH;
        p.m_asac = c.directional;
        p.m_directional = c.directional;
        // A policy per direction is measured by its outgoing limits alone.
        p.m_bwLimit = c.directional ? 0 : c.bwLimit;
        p.m_callsLimit = c.directional ? 0 : 2;
        p.m_maxOutBw = c.directional ? c.bwLimit : 0;
        p.m_maxOutCalls = c.directional ? 2 : 0;
        p.m_thresholdAlarm = true;
        p.m_highThreshold = 60;
        p.m_lowThreshold = 40;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
        auto alarm = [] {
            NdmCommonCacPolicyIf stored;
            NdmClient client;
            EXPECT_EQ(client.queryCommonCacPolicy(10, stored), NDM_SUCCESS);
            return stored.m_alarmState;
        };
        std::map<int, std::vector<uint64_t>> legs;
        for (int n : {1, 2})
        {
            const cSdpNegotiator s = irmtest::offer("30" + std::to_string(n));
            for (eRmRequestLeg leg : {eRmIncoming, eRmOutgoing})
            {
                auto q = precedenceLeg(leg, n, 0, RM_RESV_EMERGENCY);
                q.m_precedencePresent = c.directional;
                q.setSdp(&s);
                m_sent.clear();
                process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
                auto a = lastReserveAnswer();
                ASSERT_NE(a, nullptr);
                ASSERT_EQ(a->getReservationCount(), 1);
                ASSERT_EQ(a->getReservation(0).m_responseCode, eRmOk) << n;
                legs[n].push_back(a->getReservation(0).m_reservationId.m_word[0]);
            }
            EXPECT_EQ(alarm(), n == 2) << "one call of two is 50 %, two are 100 %";
        }
        ASSERT_NE(release(legs[2], "call-2"), nullptr);
        EXPECT_TRUE(alarm()) << "50 % is not below 40 %";
        ASSERT_NE(release(legs[1], "call-1"), nullptr);
        EXPECT_FALSE(alarm()) << "no call left";
        EXPECT_EQ(usage(10).first, 0);
    }
}

// The configuration read from the platform's store: an absent key keeps its
// default, the text key clears the prioritize flag only for "VytFalse" in
// any case, a value that is not a number is logged and keeps the value it
// had; the object's own table takes a key asked for, the published one only
// at the next reading.
TEST(IrmConfigurationRead, KeysAndThePrioritizeFlagFromTheStore)
{
    const std::string dir = vyttest::makeTempDirForProcess("bwguard_cfg_");
    const std::string file = dir + "/config";
    ::setenv("VYT_CFG_FILE", file.c_str(), 1);
    struct sCase
    {
        const char* name;
        const char* text;
        bool prioritize;
        int32_t rtcp, fax;
    };
    const sCase cases[] = {
        {"empty store", "", true, 4, 20},
        {"lower-case vytfalse", "Quv/Irm/PrioritizeLocationDomains = vytfalse\n", false, 4, 20},
        {"no", "Quv/Irm/PrioritizeLocationDomains = no\nQuv/Irm/FaxPacketInterval = 30\n", true, 4, 30},
        {"a value that is not a number", "Quv/Irm/RtcpOverhead = abc\n", true, 4, 20},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        vyttest::writeFile(file, c.text);
        IRMI::IrmConfiguration config;
        ASSERT_TRUE(config.read());
        EXPECT_EQ(IRMI::prioritizeLocationDomains, c.prioritize);
        EXPECT_EQ(config.table().size(), 73u);
        EXPECT_EQ(IRMI::irmParam("Quv/Irm/RtcpOverhead"), c.rtcp);
        EXPECT_EQ(IRMI::irmParam("Quv/Irm/FaxPacketInterval"), c.fax);
        EXPECT_EQ(IRMI::irmParam("Quv/Irm/AlarmHighThreshold"), 80);
        EXPECT_EQ(IRMI::irmParam("Quv/Irm/VideoBitRate_H264_Profile_5_1"), 240000000);
    }
    // A value that is not a number is reported with the value it keeps.
    {
        std::ifstream in(OpLogFilePath());
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(all.find("Cannot read 4 (error "), std::string::npos);
    }
    // A key asked of the object is added to its own table only.
    vyttest::writeFile(file, "");
    IRMI::IrmConfiguration config;
    ASSERT_TRUE(config.read());
    EXPECT_EQ(config.getParamValue("Quv/Irm/NoSuchKey"), 0);
    EXPECT_EQ(config.table().count("Quv/Irm/NoSuchKey"), 1u);
    EXPECT_EQ(IRMI::mappedParamTable.count("Quv/Irm/NoSuchKey"), 0u);
    ASSERT_TRUE(config.update());
    EXPECT_EQ(IRMI::mappedParamTable.count("Quv/Irm/NoSuchKey"), 1u);
    ::unsetenv("VYT_CFG_FILE");
    IRMI::IrmConfiguration defaults;
    defaults.read();
}

namespace
{
// An outgoing offer update whose new pairing's call data cannot be
// written: the write throws.
class cPairingThrows : public IRMI::IrmReqOutgoingOfferUpd
{
public:
    using IRMI::IrmReqOutgoingOfferUpd::IrmReqOutgoingOfferUpd;
    bool m_sharedMemory = true;

protected:
    int createPairingCallData(NdmClient&) override
    {
        if (m_sharedMemory)
            throw std::bad_alloc();
        throw std::runtime_error("call data");
    }
};
} // namespace

// A called leg reserved before its caller's, joined by the offer update:
// when writing the pairing's call data throws, the failure is logged to the
// operator (shared memory or any other) and the offer is still answered;
// the policies charged just before stay charged.
TEST_F(IrmRequests, AnOfferUpdateWhosePairingCannotBeWrittenIsAnsweredAndLogged)
{
    struct sCase
    {
        const char* name;
        bool sharedMemory;
        const char* text;
    } const cases[] = {
        {"shared memory", true, "Shared memory allocation exception in creating Call Data"},
        {"any other", false, "Unknown exception in creating Call data"},
    };
    seedTwoSites(10);
    int n = 7501;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string identity = "call-" + std::to_string(n);
        const cSdpNegotiator offered = irmtest::offer(std::to_string(n));
        const auto reserve = [&](eRmRequestLeg leg, const char* host, const cSdpNegotiator& s) {
            cReserveResourceRequest q;
            q.m_leg = leg;
            q.m_callIdentity = identity;
            q.addEp(host, nullptr);
            q.setSdp(&s);
            m_sent.clear();
            process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
            return lastReserveAnswer();
        };
        auto called = reserve(eRmOutgoing, "127.0.0.3", irmtest::offer(std::to_string(n + 50)));
        ASSERT_NE(called, nullptr);
        ASSERT_EQ(called->getResponseCode(), eRmOk);
        auto caller = reserve(eRmIncoming, "127.0.0.2", offered);
        ASSERT_NE(caller, nullptr);
        ASSERT_EQ(caller->getResponseCode(), eRmOk);
        const std::pair<int, int> before = usage(10);

        // The called leg's record as the request decoder makes it.
        NdmClient client;
        NdmReservationDataIf record;
        record.m_id = static_cast<int64_t>(called->getReservation(0).m_reservationId.m_word[0]);
        ASSERT_EQ(client.getReservationData(record), NDM_SUCCESS);
        record.m_oline = IRMI::irmOlineOf(offered);
        record.m_sentInactive = false;
        std::vector<mediaStruct> media;
        offered.getMedia(media);
        IRMI::IrmModelInstance::setConnectionInfoMax(record, offered, media, false, 0, 27);
        cPairingThrows model("uagate1", record, offered, IRMI::IRM_REQ_OUTGOING_OFFER_UPD, uRmId(), 0);
        model.m_callIdentity = identity;
        model.m_sharedMemory = c.sharedMemory;

        const auto from = [] {
            std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
            return in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(0);
        }();
        m_sent.clear();
        EXPECT_EQ(model.handleCase(client, m_handler->platform()), 0) << "the answer is sent";
        int answers = 0;
        for (const auto& m : m_sent)
            answers += m.type == SRS_RM_UPDATE_RESOURCE_RESPONSE ? 1 : 0;
        EXPECT_EQ(answers, 1);
        std::ifstream in(OpLogFilePath());
        in.seekg(from);
        int logged = 0;
        for (std::string line; std::getline(in, line);)
            logged += line.find(c.text) != std::string::npos ? 1 : 0;
        EXPECT_EQ(logged, 1) << c.text;
        EXPECT_EQ(usage(10).first, before.first + 1) << "the policy charged before the write stays charged";
        n += 2;
    }
}
