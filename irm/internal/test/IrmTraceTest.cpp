// The trace lines of bwguard's process spine, request factory and audit, as
// they reach the process's trace file.
#include "IrmTestRig.h"

#include "IrmConfiguration.h"
#include "IrmModelInstance.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpTime.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
class IrmTraces : public irmtest::cIrmRig
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("bwguard_trace_");
        ::setenv("VYT_LOG_DIR", s_dir.c_str(), 1);
        // The trace facility of the process, every level on.
        IRMI::IrmPlatform platform;
        platform.setProcess("bwguardtrace");
        platform.initialize(static_cast<AucPlatformRoleEnum>(1));
    }
    static void TearDownTestSuite()
    {
        IRMI::IrmPlatform::setTrace(false);
        ::unsetenv("VYT_LOG_DIR");
    }
    void SetUp() override
    {
        cIrmRig::SetUp();
        IRMI::IrmPlatform::setTrace(true);
        ASSERT_EQ(OpRttSetFacilityMask(IRMI::IrmPlatform::facilityId(), 0x1F), 0);
        m_offset = readAll().size();
    }
    void TearDown() override
    {
        IRMI::IrmHandler::setQueueUsageReader(nullptr);
        ::unsetenv("VYT_CFG_FILE");
        cIrmRig::TearDown();
    }
    static std::string readAll()
    {
        std::ifstream f(OpRttTraceFilePath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // What was traced since the test began.
    std::string written() const
    {
        const std::string all = readAll();
        return all.size() > m_offset ? all.substr(m_offset) : std::string();
    }
    static bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

    // A configuration change read from the given text.
    int change(const std::string& text)
    {
        const std::string cfg = m_dir + "/config";
        ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
        vyttest::writeFile(cfg, text);
        const std::string key = "Quv/Irm/InactivityThreshold";
        return m_handler->processMessage("vytnode", reinterpret_cast<const unsigned char*>(key.c_str()),
                                         IRMI::IRM_CONFIG_CHANGE_MSG, static_cast<int32_t>(key.size() + 1));
    }

    static inline std::string s_dir;
    std::size_t m_offset = 0;
};
} // namespace

TEST_F(IrmTraces, OutOfRangeInactivityThresholdsAreTracedWithTheirDefaults)
{
    struct sCase
    {
        const char* name;
        int inactivity;
        int alerting;
        bool inactivityTraced;
        bool alertingTraced;
    };
    const sCase cases[] = {
        {"both zero", 0, 0, true, true},
        {"both past the range", 7201, 7201, true, true},
        {"the upper bound is accepted", 7200, 7200, false, false},
        {"only the alerting one wrong", 10, 0, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_offset = readAll().size();
        ASSERT_EQ(change("Quv/Irm/AuditFlag = 0\nQuv/Irm/InactivityThreshold = " + std::to_string(c.inactivity) +
                         "\nQuv/Irm/InactivityAlertingThreshold = " + std::to_string(c.alerting) + "\n"),
                  0);
        const std::string t = written();
        EXPECT_EQ(has(t, "Quv/Irm/InactivityThreshold INCORECT Value, Set to Default=360 "), c.inactivityTraced) << t;
        EXPECT_EQ(has(t, "Quv/Irm/InactivityAlertingThreshold INCORECT Value, Set to Default=30 "), c.alertingTraced)
            << t;
    }
}

TEST_F(IrmTraces, AReadQueueFillLevelIsTracedAsRead)
{
    IRMI::IrmHandler::setQueueUsageReader([](const char*, int* percent) {
        *percent = 12;
        return 0;
    });
    ASSERT_EQ(m_handler->handleAlarmState(), 0);
    const std::string t = written();
    const auto read = t.find("IrmHandler::handleAlarmState > Reading queue usage successful for process");
    const auto level = t.find("IrmHandler::handleAlarmState > Message Queue Load Percentage: 12");
    ASSERT_NE(read, std::string::npos) << t;
    ASSERT_NE(level, std::string::npos) << t;
    EXPECT_LT(read, level);
}

TEST_F(IrmTraces, AnIncomingPrecedenceOfferWithoutAudioOrVideoIsTracedAsSuch)
{
    // A fax-only offer: neither audio nor video in its media.
    cSdpNegotiator fax;
    fax.clear();
    ASSERT_EQ(fax.sdpParse("v=0\r\no=user 7301 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                           "m=image 4000 udptl t38\r\n",
                           0),
              0);
    cReserveResourceRequest q;
    q.m_leg = eRmIncoming;
    q.m_callIdentity = "call-fax";
    q.addEp("127.0.0.2", nullptr);
    q.m_precedencePresent = true;
    q.m_precedence.m_callDirection = 1;
    q.m_precedence.m_precedence = 2;
    q.setSdp(&fax);
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
    const std::string t = written();
    EXPECT_TRUE(has(t, "iIrmModelInstance::createReserveModel(): MLPP (Incoming create reserve request)")) << t;
    EXPECT_TRUE(has(t, "IncomingOfferResReq(): mlpp, sdp mediaType doesn't contain Audio/Video flags")) << t;
}

TEST_F(IrmTraces, TheNegotiatedFiguresCountTheVideoStreamsTheyFound)
{
    const cSdpNegotiator s = irmtest::offer("7302", "127.0.0.2", "0", true);
    NdmReservationDataIf record;
    IRMI::IrmModelInstance::setConnectionInfoNegotiated(record, s, false, 0);
    const std::string t = written();
    const auto stream = t.find("BW calc for this Video Stream [");
    const auto found = t.find("Found Video/Appl Streams = 1");
    ASSERT_NE(stream, std::string::npos) << t;
    ASSERT_NE(found, std::string::npos) << t;
    EXPECT_LT(stream, found);
    EXPECT_GT(record.m_bw[2], 0);
}

TEST_F(IrmTraces, AlertingAuditIntervalsAreTracedAsAlertingOnes)
{
    IRMI::cIrmCleanup audit;
    IRMI::cIrmCleanup alerting;
    alerting.setAlertingStatus(true);
    m_offset = readAll().size();
    audit.setAuditInterval(180);
    audit.setInactivityInterval(360);
    alerting.setAuditInterval(900);
    alerting.setInactivityInterval(1800);
    const std::string t = written();
    EXPECT_TRUE(has(t, "cIrmCleanup::setAuditInterval(): 180: ")) << t;
    EXPECT_TRUE(has(t, "cIrmCleanup::setInactivityInterval(): 360: ")) << t;
    EXPECT_TRUE(has(t, "cIrmCleanup::setAuditAlerting(): 900: ")) << t;
    EXPECT_TRUE(has(t, "cIrmCleanup::setInactivityAlerting(): 1800: ")) << t;
    EXPECT_FALSE(has(t, "cIrmCleanup::setAuditInterval(): 900: ")) << t;
    EXPECT_FALSE(has(t, "cIrmCleanup::setInactivityInterval(): 1800: ")) << t;
}

TEST_F(IrmTraces, ANewAuditObjectTracesItsFourIntervalsAsZero)
{
    IRMI::cIrmCleanup audit;
    const std::string t = written();
    for (const char* line : {"cIrmCleanup::setAuditInterval(): 0: ", "cIrmCleanup::setInactivityInterval(): 0: ",
                             "cIrmCleanup::setAuditAlerting(): 0: ", "cIrmCleanup::setInactivityAlerting(): 0: "})
        EXPECT_TRUE(has(t, line)) << line << "\n" << t;
}

TEST_F(IrmTraces, ALateCallIsJoinedWithItsFlagsCallDataAndActivationTraced)
{
    cReserveResourceRequest q;
    q.m_leg = eRmIncoming;
    q.m_callIdentity = "call-late";
    q.m_flags = RM_RESV_LATE;
    q.addEp("127.0.0.2", nullptr);
    const cSdpNegotiator s = irmtest::offer("7303", "127.0.0.2");
    q.setSdp(&s);
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
    auto a = lastReserveAnswer();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getReservation(0).m_responseCode, eRmOk);
    const unsigned long long idA = a->getReservation(0).m_reservationId.m_word[0];
    m_offset = readAll().size();
    auto b = reserveB("7303", "call-late");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    const unsigned long long idB = b->getReservation(0).m_reservationId.m_word[0];
    const std::string t = written();
    const auto hex = [](unsigned long long v) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", v);
        return std::string(text);
    };
    const std::string lines[] = {
        "updateReservationFlags(): FlagFields[Emergency=0,LateResv=1,MsAnnounce=0,MsCalea=0,MsConf=0,"
        "MsVideoAnnounce=0,OverrideCodecRestriction=0]",
        "createCallData_AB(): CallData[Id=" + hex(idB) + ", (ResIdA=" + hex(idA) + " - ResIdB=" + hex(idB) +
            ")] =: BW[Audio=",
        "modifyCallDataSetActive(): SET ActiveCall for ResId(" + hex(idB) + ") with ReplyCode(0)",
        "modifyReservationFlags(): Reset the Late Reservation Flag for reservation id: " + hex(idA) +
            " with reply code: 0 Late",
    };
    for (const std::string& line : lines)
        EXPECT_TRUE(has(t, line)) << line << "\n" << t;
    // The caller's leg is stored late no more.
    NdmReservationDataIf stored;
    stored.m_id = static_cast<int64_t>(idA);
    NdmClient c;
    ASSERT_EQ(c.getReservationData(stored), NDM_SUCCESS);
    EXPECT_EQ(stored.m_flags & RM_RESV_LATE, 0);

    // The release reads the caller's leg back with its links.
    m_offset = readAll().size();
    auto released = release({idA, idB}, "call-late");
    ASSERT_NE(released, nullptr);
    const std::string r = written();
    const std::string head = "retrieveReservationData_A(): Retrieved ResvData[" + hex(idA) + "] =: GrpId(1),BW[";
    const auto at = r.find(head);
    ASSERT_NE(at, std::string::npos) << r;
    const std::string line = r.substr(at, r.find('\n', at) - at);
    EXPECT_NE(line.find("],ResIdA(0x"), std::string::npos) << line;
    EXPECT_NE(line.find("),ResIdB(0x"), std::string::npos) << line;
}

TEST_F(IrmTraces, PolicyLookUpRoomChecksAndThresholdsAreTraced)
{
    // Room for two G.711 calls, watched by the threshold alarm at 90 %.
    RDAL::sCacPolicyRow p;
    p.m_id = 10;
    p.m_name = "A-B audio";
    p.m_groupA = 1;
    p.m_groupB = 2;
    p.m_type = IRMI::VOICE_POLICY_TYPE;
    p.m_limitType = IRMI::POLICY_LIMIT_BW;
    p.m_bwLimit = 2 * 83200;
    p.m_thresholdAlarm = true;
    p.m_highThreshold = 90;
    p.m_lowThreshold = 50;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
    struct sStep
    {
        const char* name;
        const char* session;
        int32_t code;
        std::vector<std::string> lines;
    };
    const sStep steps[] = {
        {"half full: the alarm stays as it is",
         "7311",
         eRmOk,
         {"retrievePolicies_AB(): Retrieved policy A-B audio[Id=10,Type=Voice] =: BwLimit(166400),CallsLimit(0),"
          "LimitType(BW),OptionFlag(None),CodecAllow[Audio=-1,Video=-1],MaxVideoCodecBW(240000000)",
          "IrmModel::retrievePolicies_AB(): Retrieved policy with 0 id from RDAL!",
          "IrmModel::retrievePolicies_AB(): m_PolicyTypesFound contains policies of Type[Voice]",
          "checkCacPolicyBWAvailability(): CallsUsage(1) & BWUsage(83200) in Policy[Id=10,Type=Voice] =: "
          "CallsLimit(0),BWLimit(166400),CallsUsage(0),BWUsage(0),OptionFlag(None),LimitType(BW)",
          "checkCacPolicyBWAvailability(): BW Availability=YES", "checkPolicyThresholds(): Changing the alarm state to: 0"}},
        {"full: the alarm is raised", "7312", eRmOk, {"checkPolicyThresholds(): Changing the alarm state to: 1"}},
        {"no room: the flags decide",
         "7313",
         eRmInsufficientResources,
         {"checkReservationFlags(): FlagFields[Emergency=0,LateResv=0,MsAnnounce=0,MsCalea=0,MsConf=0,"
          "MsVideoAnnounce=0,OverrideCodecRestriction=0]",
          "checkLateReservationCriteriaMet(ResvDataAB_State): Retrieved ResvData A[id=0x",
          "checkReservationFlags(): Should BW be allocated based on ResvFlags? NO",
          "checkCacPolicyBWAvailability(): BW Availability=NO"}},
    };
    for (const sStep& s : steps)
    {
        SCOPED_TRACE(s.name);
        const std::string identity = std::string("call-") + s.session;
        ASSERT_NE(reserveA(s.session, identity), 0u);
        m_offset = readAll().size();
        auto b = reserveB(s.session, identity);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getResponseCode(), s.code);
        const std::string t = written();
        for (const std::string& line : s.lines)
            EXPECT_TRUE(has(t, line)) << line << "\n" << t;
    }
}

TEST_F(IrmTraces, AVideoStreamsWorstCaseFigureIsTracedWithItsCodec)
{
    // H.263 at 160000 bit/s, H.264 level 1 at 64000, RTP over IPv4 (+10 %).
    const std::vector<codecDetailStruct> codecs = {{2, 2, 0}, {2, 1, -2}};
    const double bw = IRMI::BWDATATBL.getWorstCaseBWVideo(codecs, 0, IRMI::eVideoRtpIpv4, false, 0);
    EXPECT_DOUBLE_EQ(bw, 176000);
    const std::string t = written();
    EXPECT_TRUE(has(t, "getWorstCaseBWVideo(): BW calc for this Video Stream [H263= 176 Kbps]")) << t;
}

TEST_F(IrmTraces, ALegWithoutACacGroupIsTracedByTheStepThatTagsIt)
{
    struct sCase
    {
        const char* name;
        eRmRequestLeg leg;
        const char* line;
    };
    const sCase cases[] = {
        {"calling leg", eRmIncoming, "createReservationData_A(): There is no Cac Group associated to reservation A"},
        {"called leg", eRmOutgoing,
         "retrieveGroupIdsReservationData_B(): There is no Cac Group associated to reservation B"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string session = std::to_string(7320 + n++);
        cReserveResourceRequest q;
        q.m_leg = c.leg;
        q.m_callIdentity = "call-" + session;
        q.addEp("127.0.0.9", nullptr);
        const cSdpNegotiator s = irmtest::offer(session, "127.0.0.9");
        q.setSdp(&s);
        m_offset = readAll().size();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        ASSERT_NE(lastReserveAnswer(), nullptr);
        const std::string t = written();
        EXPECT_TRUE(has(t, c.line)) << t;
    }
}

TEST_F(IrmTraces, TheGroupLookUpOfEachLegTracesTheLocationDomainSetting)
{
    struct sCase
    {
        const char* name;
        eRmRequestLeg leg;
        bool prioritize;
        const char* line;
    };
    const sCase cases[] = {
        {"calling leg, set", eRmIncoming, true, "createReservationData_A(): prioritizeLocationDomains is 1"},
        {"calling leg, not set", eRmIncoming, false, "createReservationData_A(): prioritizeLocationDomains is 0"},
        {"called leg, set", eRmOutgoing, true, "retrieveGroupIdsReservationData_B(): prioritizeLocationDomains is 1"},
        {"called leg, not set", eRmOutgoing, false,
         "retrieveGroupIdsReservationData_B(): prioritizeLocationDomains is 0"},
    };
    const bool kept = IRMI::prioritizeLocationDomains;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        IRMI::prioritizeLocationDomains = c.prioritize;
        const std::string session = std::to_string(7340 + n++);
        cReserveResourceRequest q;
        q.m_leg = c.leg;
        q.m_callIdentity = "call-" + session;
        q.addEp("127.0.0.9", nullptr);
        const cSdpNegotiator s = irmtest::offer(session, "127.0.0.9");
        q.setSdp(&s);
        m_offset = readAll().size();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        ASSERT_NE(lastReserveAnswer(), nullptr);
        const std::string t = written();
        EXPECT_TRUE(has(t, c.line)) << t;
    }
    IRMI::prioritizeLocationDomains = kept;
}

namespace
{
// Leg of precedence call n from site A to site B, with the A offer's o-line.
cReserveResourceRequest precedenceLegOf(eRmRequestLeg leg, int n, int64_t preemptingId = 0, int32_t precedence = 4)
{
    cReserveResourceRequest q;
    q.m_leg = leg;
    q.m_callIdentity = "call-" + std::to_string(n);
    q.m_sourceId = rmIdOf(static_cast<uint64_t>(n));
    q.addEp(leg == eRmIncoming ? "127.0.0.2" : "127.0.0.3", nullptr);
    q.m_precedencePresent = true;
    q.m_precedence.m_callDirection = 2;
    q.m_precedence.m_networkDomain = "uc";
    q.m_precedence.m_precedenceDomain = "000000";
    q.m_precedence.m_precedence = precedence;
    q.m_precedence.m_preemptingId = preemptingId;
    q.m_precedence.m_contextId.m_type = 55;
    return q;
}
} // namespace

TEST_F(IrmTraces, APrecedenceCallsAdmissionStepsAreTraced)
{
    // The inter-site policy (no pre-emption) has room for one call.
    struct sStep
    {
        const char* name;
        int call;
        int64_t preemptingId;
        int32_t code;
        std::vector<std::string> lines;
    };
    const sStep steps[] = {
        {"admitted", 7331, 0, eRmOk,
         {"==>> ENTERING IrmReqOutgoingOfferRes::handleCase",
          "IrmReqOutgoingOfferRes::handleCase, setting direction in resvDataB from callData",
          "retrieveReservationData_A(): Retrieved ResvData[0x",
          "<<== EXITING IrmReqOutgoingOfferRes::handleCase"}},
        {"no room on a policy without pre-emption", 7332, 0, eRmInsufficientResources,
         {"IrmReqOutgoingOfferRes::handleCase, BW not available",
          "IrmReqOutgoingOfferRes::handleCase, BW not available....finding preempting callData",
          "IrmReqOutgoingOfferRes::handleCase ASAC not enabled for SIP TRUNK policy, leaving current replyCode "
          "unchanged"}},
        {"a continuation that finds nothing pre-empted", 7333, 999, eRmInsufficientResources,
         {"IrmReqOutgoingOfferRes::mlppReleasePreempted continue searching",
          "IrmReqOutgoingOfferRes::mlppReleasePreempted: releasing all preempted resvData and relevant calls"}},
    };
    for (const sStep& s : steps)
    {
        SCOPED_TRACE(s.name);
        const std::string session = std::to_string(s.call);
        cReserveResourceRequest a = precedenceLegOf(eRmIncoming, s.call);
        const cSdpNegotiator offered = irmtest::offer(session, "127.0.0.2");
        a.setSdp(&offered);
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(a));
        cReserveResourceRequest b = precedenceLegOf(eRmOutgoing, s.call, s.preemptingId);
        b.setSdp(&offered);
        m_offset = readAll().size();
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b));
        auto answer = lastReserveAnswer();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->getResponseCode(), s.code);
        const std::string t = written();
        for (const std::string& line : s.lines)
            EXPECT_TRUE(has(t, line)) << line << "\n" << t;
    }
}

TEST_F(IrmTraces, ARevertIsTracedWithItsOwnCaseLine)
{
    cUpdateResourceRequest u;
    u.m_leg = eRmIncoming;
    u.m_callIdentity = "call-revert";
    u.m_reservationId = rmIdOf(77);
    u.m_flagByte = RM_UPDATE_REVERT_PREV;
    EXPECT_EQ(update(u), eRmOk);
    const std::string t = written();
    EXPECT_TRUE(has(t, "==>> ENTERING IrmReqRevertPriorUpd::handleCase")) << t;
    EXPECT_TRUE(has(t, "###############################   Handling case: 7   ###################################")) << t;
    EXPECT_TRUE(has(t, "<<== EXITING IrmReqRevertPriorUpd::handleCase")) << t;
}

TEST_F(IrmTraces, AVideoCallThatFallsBackToAudioIsLoggedUnderTheChargingStep)
{
    // A video policy with no room that lets a blocked video call go on as
    // audio; the audio policy has room.
    RDAL::sCacPolicyRow video;
    video.m_id = 11;
    video.m_groupA = 1;
    video.m_groupB = 2;
    video.m_type = IRMI::VIDEO_POLICY_TYPE;
    video.m_limitType = IRMI::POLICY_LIMIT_BW;
    video.m_bwLimit = 1000;
    video.m_optionFlag = IRMI::POLICY_OPTION_VIDEO_BLOCKED_AUDIO;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(video), 0);
    cReserveResourceRequest a;
    a.m_leg = eRmIncoming;
    a.m_callIdentity = "call-7341";
    a.addEp("127.0.0.2", nullptr);
    const cSdpNegotiator offered = irmtest::offer("7341", "127.0.0.2", "0", true);
    a.setSdp(&offered);
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(a));
    cReserveResourceRequest b;
    b.m_leg = eRmOutgoing;
    b.m_callIdentity = "call-7341";
    b.addEp("127.0.0.3", nullptr);
    b.setSdp(&offered);
    m_offset = readAll().size();
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b));
    auto answer = lastReserveAnswer();
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->getResponseCode(), eRmOk);
    EXPECT_TRUE(answer->getReservation(0).degradeToAudio());
    const std::string t = written();
    EXPECT_TRUE(has(t, "IrmReqOutgoingOfferRes::updateOnePolicy> Mutate Video Call To Audio for policyId: 11, type: 4, "
                       "level: 0, option Flag: 4, grpId: 2"))
        << t;
}

TEST_F(IrmTraces, AnOutgoingOfferAddingVideoToAJoinedCallIsTracedStepByStep)
{
    const uint64_t a = reserveA("7351", "call-7351");
    ASSERT_NE(a, 0u);
    auto b = reserveB("7351", "call-7351");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-7351";
    u.m_reservationId = b->getReservation(0).m_reservationId;
    const cSdpNegotiator video = irmtest::offer("7351", "127.0.0.2", "0 8", true);
    u.setSdp(&video);
    m_offset = readAll().size();
    update(u);
    const std::string t = written();
    const std::string lines[] = {
        "==>> ENTERING IrmReqOutgoingOfferUpd::handleCase()",
        "retrieveReservationData_A(): Retrieved ResvData[0x",
        "IrmReqOutgoingOfferUpd(): There are call-data associated between A-B",
        "checkNewMedia(): New media type introduced for voice, new bandwidth used: 83200",
        "IrmReqOutgoingOfferUpd(): NewMediaIntroduced=1",
        "==>> ENTERING IrmReqOutgoingOfferUpd::updateOnePolicy()",
        "<<== EXITING IrmReqOutgoingOfferUpd::updateOnePolicy()",
        "<<== EXITING IrmReqOutgoingOfferUpd::handleCase()",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t;
        at = found;
    }
}

// A video call's offer adding a stream on a precedence video policy traces
// the bandwidth counter it raises: the totals without directionalization,
// the counter of the call's direction with it, and the refusal to count a
// directional policy when the call has no valid direction. Only an offer
// holding nothing but video has its video streams counted.
TEST_F(IrmTraces, AnOfferAddingVideoNamesThePrecedenceCounterItRaises)
{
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
        const char* name;
        bool directional;
        int32_t direction;  // of both legs
        const char* line;
    } const cases[] = {
        {"no directionalization", false, 2, "IrmReqOutgoingOfferUpd::updateOnePolicy() : increasing BandwidthUsage : deltaBW"},
        {"incoming", true, 1, "IrmReqOutgoingOfferUpd::updateOnePolicy() : increasing inBandwidthUsage : deltaBW"},
        {"outgoing", true, 2, "IrmReqOutgoingOfferUpd::updateOnePolicy() : increasing outBandwidthUsage : deltaBW"},
        {"no valid direction", true, 0,
         "IrmReqOutgoingOfferUpd::updateOnePolicy(), directionalization enabled for mlpp but not valid direction in "
         "resvDataB (BW usage)"},
    };
    int n = 7391;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(10);
        RDAL::sCacPolicyRow asac;
        asac.m_id = 38;
        asac.m_level = 1;
        asac.m_groupA = 1;
        asac.m_groupB = 2;
        asac.m_type = IRMI::VIDEO_POLICY_TYPE;
        asac.m_limitType = IRMI::POLICY_LIMIT_BW;
        asac.m_bwLimit = 100000000;
        asac.m_asac = true;
        asac.m_directional = c.directional;
        asac.m_maxInBw = asac.m_maxOutBw = 100000000;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
        const std::string session = std::to_string(n);
        const cSdpNegotiator one = videoOnly(session, 1);
        cReserveResourceRequest a = precedenceLegOf(eRmIncoming, n);
        a.m_precedence.m_callDirection = c.direction;
        a.setSdp(&one);
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(a));
        cReserveResourceRequest b = precedenceLegOf(eRmOutgoing, n);
        b.m_precedence.m_callDirection = c.direction;
        b.setSdp(&one);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(b));
        auto reserved = lastReserveAnswer();
        ASSERT_NE(reserved, nullptr);
        ASSERT_EQ(reserved->getResponseCode(), eRmOk);
        const cSdpNegotiator two = videoOnly(session, 2);
        cUpdateResourceRequest u;
        u.m_leg = eRmOutgoing;
        u.m_sdpType = eRmSdpOffer;
        u.m_callIdentity = "call-" + session;
        u.m_reservationId = reserved->getReservation(0).m_reservationId;
        u.m_precedencePresent = true;
        u.setSdp(&two);
        m_offset = readAll().size();
        update(u);
        const std::string t = written();
        EXPECT_TRUE(has(t, "SDP Video streams number [Renegotiated=2, Stored=1]")) << t;
        EXPECT_TRUE(has(t, c.line)) << t;
        for (const sCase& other : cases)
            if (&other != &c)
            {
                EXPECT_FALSE(has(t, other.line)) << other.line;
            }
        ++n;
    }
    // Audio with video: no stream count.
    const uint64_t a = reserveA("7399", "call-7399");
    ASSERT_NE(a, 0u);
    auto b = reserveB("7399", "call-7399");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-7399";
    u.m_reservationId = b->getReservation(0).m_reservationId;
    const cSdpNegotiator both = irmtest::offer("7399", "127.0.0.2", "0 8", true);
    u.setSdp(&both);
    m_offset = readAll().size();
    update(u);
    const std::string t = written();
    EXPECT_TRUE(has(t, "IrmReqOutgoingOfferUpd(): There are call-data associated between A-B")) << t;
    EXPECT_FALSE(has(t, "SDP Video streams number")) << t;
}

// Video added to a joined call, refused by a video policy that lets it
// fall back to audio: the walk is left (its exit traced) after the fall-back
// is logged, and then starts again from its beginning.
TEST_F(IrmTraces, AnOfferFallingBackToAudioLeavesItsWalkBeforeStartingAgain)
{
    const uint64_t a = reserveA("7361", "call-7361");
    ASSERT_NE(a, 0u);
    auto b = reserveB("7361", "call-7361");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    RDAL::sCacPolicyRow video;
    video.m_id = 12;
    video.m_groupA = 1;
    video.m_groupB = 2;
    video.m_level = 1;
    video.m_type = IRMI::VIDEO_POLICY_TYPE;
    video.m_limitType = IRMI::POLICY_LIMIT_BW;
    video.m_bwLimit = 1000;
    video.m_optionFlag = IRMI::POLICY_OPTION_VIDEO_BLOCKED_AUDIO;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(video), 0);
    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-7361";
    u.m_reservationId = b->getReservation(0).m_reservationId;
    const cSdpNegotiator withVideo = irmtest::offer("7361", "127.0.0.2", "0 8", true);
    u.setSdp(&withVideo);
    m_offset = readAll().size();
    const cUpdateResourceResponse* answer = nullptr;
    EXPECT_EQ(update(u, &answer), eRmOk);
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer->m_flags & RM_UPDATE_FLAG_DEGRADE_TO_AUDIO, 0);
    const std::string t = written();
    const std::string lines[] = {
        "==>> ENTERING IrmReqOutgoingOfferUpd::updateOnePolicy()",
        "IrmReqOutgoingOfferUpd::updateOnePolicy> Mutate Video Call To Audio for policyId: 12, type: 4, level: 1",
        "<<== EXITING IrmReqOutgoingOfferUpd::updateOnePolicy()",
        "==>> ENTERING IrmReqOutgoingOfferUpd::updateOnePolicy()",
        "<<== EXITING IrmReqOutgoingOfferUpd::updateOnePolicy()",
        "<<== EXITING IrmReqOutgoingOfferUpd::handleCase()",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t.substr(at);
        at = found + 1;
    }
    const std::string rest = t.substr(at);
    EXPECT_FALSE(has(rest, "<<== EXITING IrmReqOutgoingOfferUpd::updateOnePolicy()")) << "one exit per walk";
}

// An offer whose o-line changed names the earlier one: the incoming leg is
// found by it and stored under the new one; when the earlier one is unknown
// too the step is still traced and the offer is answered as failed.
TEST_F(IrmTraces, AnOfferWithANewOlineFindsTheIncomingLegByTheEarlierOne)
{
    struct sCase
    {
        const char* name;
        bool earlierKnown;
        int32_t code;
    } const cases[] = {
        {"earlier o-line known", true, eRmOk},
        {"earlier o-line unknown", false, 4},
    };
    seedTwoSites(10);
    int n = 7371;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string session = std::to_string(n);
        const std::string identity = "call-" + session;
        const uint64_t a = reserveA(session, identity);
        ASSERT_NE(a, 0u);
        auto b = reserveB(session, identity);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getResponseCode(), eRmOk);
        // The caller's offer again, under another o-line.
        const cSdpNegotiator renewed = irmtest::offer(std::to_string(n + 1000));
        const std::string newOline = IRMI::irmOlineOf(renewed);
        cUpdateResourceRequest u;
        u.m_leg = eRmOutgoing;
        u.m_sdpType = eRmSdpOffer;
        u.m_callIdentity = identity;
        u.m_reservationId = b->getReservation(0).m_reservationId;
        u.m_oldOlinePresent = true;
        u.m_oldOline = c.earlierKnown ? IRMI::irmOlineOf(irmtest::offer(session)) : std::string("o=nobody 1 1 IN IP4 10.9.9.9");
        u.setSdp(&renewed);
        m_offset = readAll().size();
        EXPECT_EQ(update(u), c.code);
        const std::string t = written();
        EXPECT_TRUE(has(t, "IrmReqOutgoingOfferUpd(): Modify O-line in A-side Reservation Data")) << t;
        NdmClient client;
        NdmReservationDataIf found;
        EXPECT_EQ(client.getReservationByOline(newOline, found) == NDM_SUCCESS, c.earlierKnown);
        if (c.earlierKnown)
        {
            EXPECT_EQ(static_cast<uint64_t>(found.m_id), a) << "the incoming leg is stored under the new o-line";
        }
        n += 2;
    }
}

// Video added to a joined call falls back to audio on a video policy, and
// the audio-only offer then finds no room on a voice policy of a later
// level: the walk starts again once and the offer is refused.
TEST_F(IrmTraces, AnOfferRefusedAfterItsFallBackToAudioIsRefusedOnce)
{
    const uint64_t a = reserveA("7381", "call-7381");
    ASSERT_NE(a, 0u);
    auto b = reserveB("7381", "call-7381");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    const auto policy = [](int32_t id, int32_t level, int32_t type, int32_t option) {
        RDAL::sCacPolicyRow p;
        p.m_id = id;
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_level = level;
        p.m_type = type;
        p.m_limitType = IRMI::POLICY_LIMIT_BW;
        p.m_bwLimit = 1000;
        p.m_optionFlag = option;
        return p;
    };
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(policy(12, 1, IRMI::VIDEO_POLICY_TYPE, IRMI::POLICY_OPTION_VIDEO_BLOCKED_AUDIO)), 0);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(policy(13, 2, IRMI::VOICE_POLICY_TYPE, 0)), 0);
    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-7381";
    u.m_reservationId = b->getReservation(0).m_reservationId;
    const cSdpNegotiator withVideo = irmtest::offer("7381", "127.0.0.2", "0 8", true);
    u.setSdp(&withVideo);
    m_offset = readAll().size();
    EXPECT_EQ(update(u), eRmInsufficientResources);
    const std::string t = written();
    const auto count = [&](const std::string& line) {
        int n = 0;
        for (auto at = t.find(line); at != std::string::npos; at = t.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("==>> ENTERING IrmReqOutgoingOfferUpd::updateOnePolicy()"), 2) << t;
    EXPECT_EQ(count("IrmReqOutgoingOfferUpd::updateOnePolicy> Mutate Video Call To Audio for policyId: 12"), 1) << t;
    EXPECT_TRUE(has(t, "Bandwidth unavailable for policy 13, not reserving bandwidth...")) << t;
}

TEST_F(IrmTraces, AnIncomingAnswerIsTracedStepByStep)
{
    struct sCase
    {
        const char* name;
        bool joined;
        const char* payloads;
        std::vector<std::string> lines;
    };
    const sCase cases[] = {
        {"a joined call answered with a smaller codec", true, "18",
         {"==>> ENTERING IrmReqIncomingAnswerUpd::handleCase()", "IrmReqIncomingAnswerUpd: Actual BW != Used BW",
          "==>> ENTERING IrmReqIncomingAnswerUpd::updateOnePolicy()", "For PolicyId(10): BW[Used=",
          "<<== EXITING IrmReqIncomingAnswerUpd::updateOnePolicy()",
          "IrmReqIncomingAnswerUpd::handleCase : updating callType to (0)",
          "<<== EXITING IrmReqIncomingAnswerUpd::handleCase()"}},
        {"a leg that no call joins", false, "0",
         {"IrmReqIncomingAnswerUpd: No call data is found between A and B - either within the same Cac Group or "
          "without Cac Groups assigned"}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string session = std::to_string(7361 + n++);
        const std::string identity = "call-" + session;
        const uint64_t a = reserveA(session, identity);
        ASSERT_NE(a, 0u);
        if (c.joined)
        {
            auto b = reserveB(session, identity);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->getResponseCode(), eRmOk);
        }
        cUpdateResourceRequest u;
        u.m_leg = eRmIncoming;
        u.m_sdpType = eRmSdpAnswer;
        u.m_callIdentity = identity;
        u.m_reservationId = rmIdOf(a);
        const cSdpNegotiator s = irmtest::offer(session, "127.0.0.3", c.payloads);
        u.setSdp(&s);
        m_offset = readAll().size();
        EXPECT_EQ(update(u), eRmOk);
        const std::string t = written();
        std::size_t at = 0;
        for (const std::string& line : c.lines)
        {
            const auto found = t.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << t;
            at = found;
        }
    }
}

// A re-charge reads the call's policies before it looks at the answered
// video limits: a lower answered H.264 level is traced after the policies,
// and the answer carries the stored level.
TEST_F(IrmTraces, ALowerAnsweredH264LevelIsTracedAfterThePoliciesAreRead)
{
    const auto h264 = [](const char* host, const char* level) {
        const std::string text = std::string("v=0\r\no=user 7381 1 IN IP4 ") + host + "\r\ns=-\r\nc=IN IP4 " + host +
                                 "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\n"
                                 "a=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=42e0" + level + "\r\n";
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0) << text;
        return sdp;
    };
    ASSERT_NE(reserveA("7381", "call-7381"), 0u);
    cReserveResourceRequest q;
    q.m_leg = eRmOutgoing;
    q.m_callIdentity = "call-7381";
    q.m_modelId = 8;
    q.m_sourceId = rmIdOf(0xB000);
    q.addEp("127.0.0.3", nullptr);
    const cSdpNegotiator offered = h264("127.0.0.2", "16");
    q.setSdp(&offered);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
    auto admitted = lastReserveAnswer();
    ASSERT_NE(admitted, nullptr);
    ASSERT_EQ(admitted->getResponseCode(), eRmOk);
    const uint64_t b = admitted->getReservation(0).m_reservationId.m_word[0];

    cUpdateResourceRequest u;
    u.m_leg = eRmIncoming;
    u.m_sdpType = eRmSdpAnswer;
    u.m_callIdentity = "call-7381";
    u.m_reservationId = rmIdOf(b);
    const cSdpNegotiator lower = h264("127.0.0.3", "0d");
    u.setSdp(&lower);
    m_offset = readAll().size();
    EXPECT_EQ(update(u), eRmOk);
    const auto* answer = static_cast<const cUpdateResourceResponse*>(m_lastUpdate.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_maxH264Profile, offered.getParsedData().h264Profile);
    const std::string t = written();
    std::size_t at = 0;
    for (const std::string line : {"IrmReqIncomingAnswerUpd: Actual BW != Used BW",
                                   "IrmModel::retrievePolicies_AB(): m_PolicyTypesFound contains policies",
                                   "IrmReqIncomingAnswerUpd::(Answered H264 profile is lower): The H264 profile level is: ",
                                   "==>> ENTERING IrmReqIncomingAnswerUpd::updateOnePolicy()"})
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t;
        at = found;
    }
}

TEST_F(IrmTraces, AReleaseTracesItsCallWalkAndThePolicyItGaveBack)
{
    const uint64_t a = reserveA("7371", "call-7371");
    ASSERT_NE(a, 0u);
    auto b = reserveB("7371", "call-7371");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    const uint64_t idB = b->getReservation(0).m_reservationId.m_word[0];
    m_offset = readAll().size();
    auto released = release({idB, a}, "call-7371");
    ASSERT_NE(released, nullptr);
    const std::string t = written();
    const std::string lines[] = {
        "==>> ENTERING IrmReqReleaseCall::releaseCall()",
        "releaseCall(): Releasing /current ResvId(",
        "traceReservation(): ResvData[0x",
        "releaseBWUsage(): Modified Policy A-B audio[Id=10,Type=Voice] =: [BWUsage(0),NumCallsUsage(0)] with ReplyCode(0)",
        "releaseBWUsage(): PolicyId(10) currently holds NumOfInCallsUsage=0, InBW Usage=0",
        "releaseBWUsage(): PolicyId(10) currently holds NumOfOutCallsUsage=0, OutBW Usage=0",
        "<<== EXITING IrmReqReleaseCall::releaseCall()",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t;
        at = found;
    }
}

// A call whose answer refused its only stream loads no policy any more: its
// release says so and walks none of the policies its record still names,
// though its partner holds another call.
TEST_F(IrmTraces, TheReleaseOfACallThatLoadsNoPolicyWalksNoPolicy)
{
    const uint64_t a = reserveA("7375", "call-7375");
    ASSERT_NE(a, 0u);
    auto first = reserveB("7375", "call-7375");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->getResponseCode(), eRmOk);
    auto second = reserveB("7375", "call-7375");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->getResponseCode(), eRmOk);
    const uint64_t b = first->getReservation(0).m_reservationId.m_word[0];
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(a)), 2);

    // The callee of the first leg answers without the audio stream.
    cSdpNegotiator videoOnly;
    videoOnly.clear();
    const std::string text = "v=0\r\no=user 7375 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\n"
                             "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    ASSERT_EQ(videoOnly.sdpParse(text.c_str(), 0), 0);
    cUpdateResourceRequest u;
    u.m_leg = eRmIncoming;
    u.m_sdpType = eRmSdpAnswer;
    u.m_callIdentity = "call-7375";
    u.m_reservationId = rmIdOf(b);
    u.setSdp(&videoOnly);
    EXPECT_EQ(update(u), eRmOk);
    std::vector<RDAL::sCacCallData> calls;
    RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(b), &calls);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].m_bw[0], 0) << "the call data keeps no audio";
    ASSERT_EQ(calls[0].m_policyIds[0][0], 10) << "but still names the audio policy";

    m_offset = readAll().size();
    ASSERT_NE(release({b}, "call-7375"), nullptr);
    const std::string t = written();
    EXPECT_TRUE(has(t, "releaseCall(): Current call does not affect any policy!")) << t;
    EXPECT_FALSE(has(t, "releaseWithMultipleCallsOnPartner(): ")) << t;
    EXPECT_FALSE(has(t, "releaseCall(): Partner ResvId(")) << t;
}

// A precedence voice policy's release says it takes a call off only when it
// does: a caller's leg with two ringing calls of different codecs gives back
// the first (larger) call's extra bandwidth without a call, and only its last
// call takes the call off.
TEST_F(IrmTraces, APrecedenceVoiceReleaseSaysItReducesACallOnlyWhenItDoes)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        const char* reducing;
        const char* branch;
    };
    const sCase cases[] = {
        {"voice", IRMI::VOICE_POLICY_TYPE, "releaseBWUsage(): policy voice callType Voice reducing by one call",
         "releaseBWUsage(): policy voice callType Voice"},
        {"voice|video", IRMI::VOICE_POLICY_TYPE | IRMI::VIDEO_POLICY_TYPE,
         "releaseBWUsage(): policy voice|video callType Voice reducing by one call",
         "releaseBWUsage(): policy voice|video callType Voice"},
    };
    int n = 7395;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++n;
        RDAL::sCacPolicyRow asac;
        asac.m_id = 38;
        asac.m_name = "A-B precedence";
        asac.m_level = 1;
        asac.m_groupA = 1;
        asac.m_groupB = 2;
        asac.m_type = c.type;
        asac.m_limitType = IRMI::POLICY_LIMIT_CALLS;
        asac.m_callsLimit = 10;
        asac.m_asac = true;
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        seedTwoSites(10);
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
        const std::string session = std::to_string(n);
        auto reserve = [&](eRmRequestLeg leg, const char* payloads) {
            cReserveResourceRequest q = precedenceLegOf(leg, n);
            const cSdpNegotiator sdp = irmtest::offer(session, "127.0.0.2", payloads);
            q.setSdp(&sdp);
            m_sent.clear();
            process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
            auto answer = lastReserveAnswer();
            EXPECT_NE(answer, nullptr);
            EXPECT_EQ(answer != nullptr ? answer->getResponseCode() : -1, eRmOk);
            return answer != nullptr ? answer->getReservation(0).m_reservationId.m_word[0] : 0;
        };
        const uint64_t a = reserve(eRmIncoming, "0 18");
        ASSERT_NE(a, 0u);
        ASSERT_NE(reserve(eRmOutgoing, "0"), 0u);
        ASSERT_NE(reserve(eRmOutgoing, "18"), 0u);
        std::vector<RDAL::sCacCallData> calls;
        ASSERT_EQ(RDAL::RdalPolicyDataModifier::getCallDataCount(static_cast<int64_t>(a), &calls), 2);
        ASSERT_GT(calls[0].m_bw[0], calls[1].m_bw[0]) << "the first call uses more than the second";
        ASSERT_EQ(usage(38).first, 1) << "the policy holds the caller's one call";

        m_offset = readAll().size();
        ASSERT_NE(release({a}, "call-" + session), nullptr);
        const std::string t = written();
        EXPECT_TRUE(has(t, "releaseOnePolicy(): maxBwOtherCalls != 0 && bwUsed > maxBwOtherCalls")) << t;
        // The branch is traced for both calls; the call goes with the last.
        std::size_t branches = 0, reductions = 0;
        for (auto at = t.find(c.branch); at != std::string::npos; at = t.find(c.branch, at + 1))
            ++branches;
        for (auto at = t.find(c.reducing); at != std::string::npos; at = t.find(c.reducing, at + 1))
            ++reductions;
        EXPECT_EQ(branches, 3u) << "two branch lines and one reduction line\n" << t;
        EXPECT_EQ(reductions, 1u) << t;
        EXPECT_EQ(usage(38).first, 0);
    }
}

// The audit's release of a call whose engine context is gone walks the
// call's data under its own name and, unlike an ordinary release, traces no
// reservation record before the walk.
TEST_F(IrmTraces, AGoneCallsReleaseWalksItsCallDataWithoutTracingTheRecord)
{
    if (std::getenv("VYT_RUN_DIR") == nullptr)
        ::setenv("VYT_RUN_DIR", vyttest::makeTempDirForProcess("bwguard_trace_ctx_").c_str(), 1);
    const uint64_t a = reserveA("7397", "call-7397");
    ASSERT_NE(a, 0u);
    auto b = reserveB("7397", "call-7397");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getResponseCode(), eRmOk);
    const uint64_t idB = b->getReservation(0).m_reservationId.m_word[0];
    // Both legs name an engine context that the store does not hold.
    NdmClient client;
    for (uint64_t id : {a, idB})
    {
        NdmReservationDataIf r;
        r.m_id = static_cast<int64_t>(id);
        std::snprintf(r.m_ctxName, sizeof r.m_ctxName, "gone-call-7397");
        r.m_ctxType = 55;
        ASSERT_EQ(client.modifyReservationData(NDM_UPD_CONTEXT, r), NDM_SUCCESS);
    }
    IRMI::mappedParamTable["Quv/Irm/ModeOfAuditExpiredResvVytCtxs"] = 1;
    cReleaseResourceRequest q;
    q.m_sourceId = rmIdOf(1000);
    q.m_modelId = IRMI::IRM_AUDIT_GONE_CALLS_MODEL_ID;
    q.addReservationId(rmIdOf(idB));
    m_offset = readAll().size();
    process(SRS_RM_RELEASE_RESOURCE_REQUEST, encodeRmRequest(q), "bwguard");
    IRMI::mappedParamTable["Quv/Irm/ModeOfAuditExpiredResvVytCtxs"] = 0;
    const std::string t = written();
    const auto from = t.find("==>> ENTERING IrmReqReleaseCall::removeVytCtxCallData()");
    const auto to = t.find("<<== EXITING IrmReqReleaseCall::removeVytCtxCallData()");
    ASSERT_NE(from, std::string::npos) << t;
    ASSERT_NE(to, std::string::npos) << t;
    const std::string walk = t.substr(from, to - from);
    EXPECT_TRUE(has(walk, "removeVytCtxCallData(): Releasing /current ResvId(")) << walk;
    EXPECT_TRUE(has(walk, "removeVytCtxCallData(): Current CallData[0x")) << walk;
    EXPECT_TRUE(has(walk, "releaseOnePolicyFromVytCtx(): PolicyId(10) IS impacted by call[")) << walk;
    EXPECT_FALSE(has(walk, "traceReservation(): ")) << walk;
    EXPECT_EQ(usage(10), std::make_pair(0, 0));
}

TEST_F(IrmTraces, AVideoCallAnsweredAsVoiceTracesItsFallBackOnAPrecedencePolicy)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 34;
    asac.m_name = "A-B precedence";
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
    const cSdpNegotiator video = irmtest::offer("7381", "127.0.0.2", "0", true);
    cReserveResourceRequest in = precedenceLegOf(eRmIncoming, 7381);
    in.setSdp(&video);
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(in));
    cReserveResourceRequest out = precedenceLegOf(eRmOutgoing, 7381);
    out.setSdp(&video);
    m_sent.clear();
    process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(out));
    auto admitted = lastReserveAnswer();
    ASSERT_NE(admitted, nullptr);
    ASSERT_EQ(admitted->getResponseCode(), eRmOk);
    cUpdateResourceRequest u;
    u.m_leg = eRmIncoming;
    u.m_sdpType = eRmSdpAnswer;
    u.m_callIdentity = "call-7381";
    u.m_reservationId = admitted->getReservation(0).m_reservationId;
    const cSdpNegotiator voice = irmtest::offer("7381", "127.0.0.3", "0");
    u.setSdp(&voice);
    m_offset = readAll().size();
    EXPECT_EQ(update(u), eRmOk);
    const std::string t = written();
    const std::string row = "Incoming Answer Update updateOnePolicy, falling to Voice from Video in phone answer direction "
                            "outgoing";
    const std::string lines[] = {
        "Incoming Answer Update updateOnePolicy, falling to Voice from Video in phone answer",
        row,
        row + ", policyType Voice|Video",
        "Incoming Answer Update: currently for id 34 OutBW ",
        "Incoming Answer Update: setting for id 34 OutBW 0 OutCalls 1",
        "Incoming Answer Update: Modified Policy A-B precedence[Id=34,Type=Voice|Video] =: [BWUsage(0),NumCallsUsage(1)])",
        "Incoming Answer Update: PolicyId(34) currently holds NumOfOutCallsUsage=1, OutBW Usage=0",
        "Incoming Answer Update: PolicyId(34) currently holds NumOfInCallsUsage=0, InBW Usage=0",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t;
        at = found;
    }
}

// A precedence call's answers, traced: a precedence policy the answer does
// not change is traced with its figures and counters before it is passed
// over; each answer that makes a leg active writes the state through the
// precedence state change, which traces it; an outgoing answer on a
// reservation without a partner says so whatever its state.
TEST_F(IrmTraces, APrecedenceCallsAnswersTraceTheirPoliciesAndTheStatesTheySet)
{
    RDAL::sCacPolicyRow asac;
    asac.m_id = 37;
    asac.m_name = "A-B precedence video";
    asac.m_level = 1;
    asac.m_groupA = 1;
    asac.m_groupB = 2;
    asac.m_type = IRMI::VIDEO_POLICY_TYPE;
    asac.m_limitType = IRMI::POLICY_LIMIT_BW;
    asac.m_bwLimit = 100000000;
    asac.m_asac = true;
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    seedTwoSites(10);
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(asac), 0);
    auto reserve = [&](const cReserveResourceRequest& q) {
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        auto answer = lastReserveAnswer();
        EXPECT_NE(answer, nullptr);
        EXPECT_EQ(answer != nullptr ? answer->getResponseCode() : -1, eRmOk);
        return answer != nullptr ? answer->getReservation(0).m_reservationId.m_word[0] : 0;
    };
    auto answer = [&](eRmRequestLeg side, int n, uint64_t id, const cSdpNegotiator& sdp) {
        cUpdateResourceRequest u;
        u.m_leg = side;
        u.m_sdpType = eRmSdpAnswer;
        u.m_callIdentity = "call-" + std::to_string(n);
        u.m_reservationId = rmIdOf(id);
        u.m_precedencePresent = true;
        u.setSdp(&sdp);
        return update(u);
    };
    auto inOrder = [&](const std::string& t, const std::vector<std::string>& lines) {
        std::size_t at = 0;
        for (const std::string& line : lines)
        {
            const auto found = t.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << t;
            at = found;
        }
    };

    // The callee answers a video call with another audio codec: the video
    // policy keeps its charge; the called leg, in set-up, becomes active.
    const cSdpNegotiator video = irmtest::offer("7391", "127.0.0.2", "0", true);
    cReserveResourceRequest in = precedenceLegOf(eRmIncoming, 7391);
    in.setSdp(&video);
    ASSERT_NE(reserve(in), 0u);
    cReserveResourceRequest out = precedenceLegOf(eRmOutgoing, 7391);
    out.setSdp(&video);
    const uint64_t b = reserve(out);
    ASSERT_NE(b, 0u);
    const cSdpNegotiator otherAudio = irmtest::offer("7391", "127.0.0.3", "18", true);
    m_offset = readAll().size();
    EXPECT_EQ(answer(eRmIncoming, 7391, b, otherAudio), eRmOk);
    inOrder(written(), {"IrmReqIncomingAnswerUpd: Actual BW != Used BW", "For PolicyId(37): BW[Used=70400, Actual=70400]",
                        "ASAC General case (no fallback from video to voice) Incoming Answer Update: PolicyId(37) "
                        "currently holds NumOfOutCallsUsage=0, OutBW Usage=70400",
                        "ASAC General case (no fallback from video to voice) Incoming Answer Update: PolicyId(37) "
                        "currently holds NumOfInCallsUsage=0, InBW Usage=0",
                        "ASAC case PolicyId(37) is NOT impacted by current call",
                        "IrmModel::mlppUpdateCallState: updating callState to 1 for resvId_B " + std::to_string(b)});

    // The caller's answer of a second call, before the callee's: the
    // called leg becomes active.
    const cSdpNegotiator voice = irmtest::offer("7392", "127.0.0.2", "0");
    cReserveResourceRequest in2 = precedenceLegOf(eRmIncoming, 7392);
    in2.setSdp(&voice);
    const uint64_t a2 = reserve(in2);
    ASSERT_NE(a2, 0u);
    cReserveResourceRequest out2 = precedenceLegOf(eRmOutgoing, 7392);
    out2.setSdp(&voice);
    const uint64_t b2 = reserve(out2);
    ASSERT_NE(b2, 0u);
    m_offset = readAll().size();
    EXPECT_EQ(answer(eRmOutgoing, 7392, a2, voice), eRmOk);
    inOrder(written(), {"IrmModel::mlppUpdateCallState: updating callState to 1 for resvId_B " + std::to_string(b2)});

    // A caller's leg that may not be pre-empted, with no called leg yet.
    const cSdpNegotiator alone = irmtest::offer("7393", "127.0.0.2", "0");
    cReserveResourceRequest in3 = precedenceLegOf(eRmIncoming, 7393);
    in3.m_precedence.m_preemptionNotAllowed = true;
    in3.setSdp(&alone);
    const uint64_t a3 = reserve(in3);
    ASSERT_NE(a3, 0u);
    m_offset = readAll().size();
    EXPECT_EQ(answer(eRmOutgoing, 7393, a3, alone), eRmOk);
    inOrder(written(), {"IrmReqOutgoingAnswerUpd::handleCase(), no resvDataB for resvDataA",
                        "<<== EXITING IrmReqOutgoingAnswerUpd::handleCase()"});
}

// The start of the platform adapter traces one line per level, each at its
// own level, then the software version, the market and the size of the
// message catalogue.
TEST_F(IrmTraces, TheAdapterStartTracesItsLevelsMarketAndCatalogue)
{
    // The suite's process name, so that the lines reach the suite's file.
    IRMI::IrmPlatform platform;
    platform.setProcess("bwguardtrace");
    ASSERT_TRUE(platform.initialize(static_cast<AucPlatformRoleEnum>(1)));
    const std::string t = written();
    const std::string lines[] = {
        "IrmPlatform::initialize(): Trace messages with DEBUG priority 5",
        "IrmPlatform::initialize(): Trace messages with LOW priority 4",
        "IrmPlatform::initialize(): Trace messages with MEDIUM priority 3",
        "IrmPlatform::initialize(): Trace messages with HIGH priority 2",
        "IrmPlatform::initialize(): Trace messages with URGENT priority 1",
        "IrmPlatform::initialize(): Software version is 1.0 (base)",
        "IrmPlatform::initialize(): Product market is default",
        "IrmPlatform::initialize(): here are 317 messages in the catalog",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t;
        at = found;
    }
}

// The session statistics take their start when the adapter starts; each
// print takes the current time and the time since the start, and writes the
// counts it has to the operator log and the trace.
TEST_F(IrmTraces, TheSessionStatisticsPrintTheirCountsAndTheTimeSinceTheStart)
{
    struct sClockBack
    {
        ~sClockBack() { wibTimeSetTestClock(0); }
    } clockBack;
    wibTimeSetTestClock(1000000);
    IRMI::IrmPlatform platform;
    platform.setProcess("bwguardtrace");
    ASSERT_TRUE(platform.initialize(static_cast<AucPlatformRoleEnum>(1)));
    EXPECT_EQ(platform.getStatistics().getSessionStartTime(), 1000000u);

    platform.addCommandCount(3);
    platform.addErrorCount(2);
    wibTimeSetTestClock(1000042);
    IRMI::IrmStatistics copy;
    platform.getStatistics(copy);
    ASSERT_TRUE(copy.print());
    EXPECT_EQ(copy.getSessionCurrentTime(), 1000042u);
    EXPECT_EQ(copy.getSessionElapsedTime(), 42);

    const std::string t = written();
    for (const char* line : {"IrmStatistics::print> 3 commands executed", "IrmStatistics::print> 2 errors detected",
                             ", Elapsed time: 42"})
        EXPECT_TRUE(has(t, line)) << line << "\n" << t;
    std::ifstream in(OpLogFilePath());
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_TRUE(has(log.str(), "evt=0xF03EA 3 commands executed")) << log.str();
    EXPECT_TRUE(has(log.str(), "fac=15 sev=2 evt=0xF001D 2 errors detected")) << log.str();
}

// A statistics record copied into the adapter replaces its counts; a
// cleared one keeps nothing, and a null return message is refused.
TEST_F(IrmTraces, StatisticsCopiedInReplaceTheAdaptersAndClearEmptiesThem)
{
    IRMI::IrmStatistics in;
    in.setCommandCount(7);
    in.setErrorCount(1);
    in.setVersion(16);
    in.setContext(5);
    ASSERT_TRUE(in.setReturnMessage("bwguard1 statistics"));
    in.setReturnCode(IRMI::IRM_FAILURE);
    IRMI::IrmPlatform platform;
    EXPECT_TRUE(platform.isPrimary());
    EXPECT_FALSE(platform.vytStart());
    EXPECT_FALSE(platform.vytStartLocal());
    platform.setStatistics(in);
    const IRMI::IrmStatistics& out = platform.getStatistics();
    EXPECT_EQ(out.getCommandCount(), 7);
    EXPECT_EQ(out.getErrorCount(), 1);
    EXPECT_EQ(out.getVersion(), 16);
    EXPECT_EQ(out.getContext(), 5);
    EXPECT_STREQ(-out.getReturnMessage(), "bwguard1 statistics");
    EXPECT_EQ(out.getReturnCode(), IRMI::IRM_FAILURE);

    EXPECT_FALSE(in.setReturnMessage(static_cast<const char*>(nullptr)));
    EXPECT_STREQ(-in.getReturnMessage(), "");
    platform.clear();
    EXPECT_EQ(platform.getStatistics().getCommandCount(), 0);
    EXPECT_STREQ(-platform.getStatistics().getReturnMessage(), "");
    EXPECT_EQ(platform.getStatistics().getReturnCode(), IRMI::IRM_SUCCESS);
}

// The origin is the first decimal number of the logical name; the node is
// the origin up to 9, else the origin's tens.
TEST(IrmOrigin, TheFirstNumberOfTheLogicalNameGivesOriginAndNode)
{
    const struct
    {
        const char* name;
        int32_t origin;
        int32_t node;
    } cases[] = {
        {"irm3", 3, 3}, {"irm21", 21, 2}, {"irm10", 10, 1}, {"abc7x12", 7, 7}, {"bwguard", 0, 0}, {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
        int32_t origin = -1, node = -1;
        IRMI::irmOriginOf(c.name, origin, node);
        EXPECT_EQ(origin, c.origin);
        EXPECT_EQ(node, c.node);
    }
}

// The identity the command line gives: each setter and copying getter
// answers true, and a copy is cut to fit the string it goes to.
TEST(IrmIdentity, SettersAndCopyingGettersAnswerTrue)
{
    IRMI::IrmPlatform platform;
    EXPECT_TRUE(platform.setProcess("bwguard21"));
    EXPECT_TRUE(platform.setExecutable("/opt/node/bin/bwguard"));
    EXPECT_TRUE(platform.setOrigin(21));
    EXPECT_TRUE(platform.setNodeBreadth(2));
    EXPECT_TRUE(platform.setPeer("bwguard22"));
    EXPECT_TRUE(platform.setPartner("bwguard23"));
    AucString process(64), peer(16), shortCopy(4);
    EXPECT_TRUE(platform.getProcess(process));
    EXPECT_STREQ(-process, "bwguard21");
    EXPECT_TRUE(platform.getProcess(shortCopy));
    EXPECT_STREQ(-shortCopy, "bwg");
    EXPECT_TRUE(platform.getPeer(peer));
    EXPECT_STREQ(-peer, "bwguard22");
    EXPECT_STREQ(platform.getProcess(), "bwguard21");
    EXPECT_STREQ(platform.getExecutable(), "/opt/node/bin/bwguard");
    EXPECT_EQ(platform.getOrigin(), 21);
    EXPECT_EQ(platform.getNodeBreadth(), 2);
    EXPECT_STREQ(platform.getPartner(), "bwguard23");
}

// With standard tracing off, a line whose level's run-time flag is off is
// dropped by trace but written by traceLog; a line is cut at 255
// characters.
TEST_F(IrmTraces, TraceFollowsTheRunTimeFlagTraceLogDoesNot)
{
    IRMI::IrmPlatform::setInspect(false);
    ASSERT_EQ(OpRttSetFacilityMask(IRMI::IrmPlatform::facilityId(), 0x0F), 0);
    EXPECT_FALSE(IRMI::IrmPlatform::testTraceLevelFlag(IRMI::AUC_DEBUG));
    EXPECT_TRUE(IRMI::IrmPlatform::testTraceLevelFlag(IRMI::AUC_LOW));
    IRMI::IrmPlatform::trace(IRMI::AUC_DEBUG, "debug line %d", 1);
    IRMI::IrmPlatform::traceLog("IrmTraceTest", IRMI::AUC_DEBUG, "debug line %d", 2);
    const std::string longText(300, 'x');
    IRMI::IrmPlatform::trace(IRMI::AUC_LOW, "%s", longText.c_str());
    const std::string t = written();
    EXPECT_FALSE(has(t, "debug line 1")) << t;
    EXPECT_TRUE(has(t, "IrmTraceTest> debug line 2")) << t;
    EXPECT_TRUE(has(t, std::string(255, 'x'))) << t;
    EXPECT_FALSE(has(t, std::string(256, 'x'))) << t;
}

TEST_F(IrmTraces, APrecedenceOfferUpdateWithoutRoomTracesItsPreemptionSteps)
{
    // A voice precedence policy with room for one call that admits
    // pre-emption, held by a routine call.
    RDAL::sCacPolicyRow asac;
    asac.m_id = 36;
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
    const auto reserve = [&](eRmRequestLeg leg, int n, int32_t precedence, const cSdpNegotiator& s) {
        cReserveResourceRequest q = precedenceLegOf(leg, n, 0, precedence);
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        return lastReserveAnswer();
    };
    const cSdpNegotiator routine = irmtest::offer("7391");
    ASSERT_NE(reserve(eRmIncoming, 7391, 0, routine), nullptr);
    auto held = reserve(eRmOutgoing, 7391, 0, routine);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->getResponseCode(), eRmOk);
    // The precedence call's called leg first, then its caller's.
    const cSdpNegotiator offered = irmtest::offer("7392");
    auto called = reserve(eRmOutgoing, 7392, 4, irmtest::offer("7393"));
    ASSERT_NE(called, nullptr);
    ASSERT_NE(reserve(eRmIncoming, 7392, 4, offered), nullptr);
    cUpdateResourceRequest u;
    u.m_leg = eRmOutgoing;
    u.m_sdpType = eRmSdpOffer;
    u.m_callIdentity = "call-7392";
    u.m_reservationId = called->getReservation(0).m_reservationId;
    u.m_precedencePresent = true;
    u.m_precedence.m_precedence = 4;
    u.setSdp(&offered);
    m_offset = readAll().size();
    EXPECT_EQ(update(u), eRmPreemptableCalls);
    const std::string t = written();
    const std::string lines[] = {
        "IrmReqOutgoingOfferUpd(): There are no call-data associated between A-B",
        "IrmReqOutgoingOfferUpd::handleCase, BW not available and it is MLPP",
        "==>> ENTERING IrmReqOutgoingOfferUpd::mlppFindPreemptingCallData()",
        "<<== EXITING IrmReqOutgoingOfferUpd::mlppFindPreemptingCallData()",
        "IrmReqOutgoingOfferUpd::handleCase, priority is 4",
        "==>> ENTERING IrmReqOutgoingOfferUpd::getCandidPreemptCalls()",
        "IrmReqOutgoingOfferRes::getCandidPreemptCalls, running voice algorithm",
        "VoiceAlgorithm::run() : candidate of context type ",
        "<<== EXITING IrmReqOutgoingOfferUpd::getCandidPreemptCalls()",
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const auto found = t.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << t;
        at = found;
    }
}

// An undecodable request is traced with its bytes as text, bounded by the
// message's size; control bytes are shown as dots so that the line stays one
// line of the trace.
TEST_F(IrmTraces, AnUndecodableRequestIsTracedWithItsBytes)
{
    struct sCase
    {
        int32_t type;
        const char* line;
    };
    const sCase cases[] = {
        {SRS_RM_RESERVE_RESOURCE_REQUEST,
         "IrmModelInstance::createReserveModel(): Decoding message error, message is not.a.request.at all"},
        {SRS_RM_UPDATE_RESOURCE_REQUEST,
         "IrmModelInstance::createUpdateModel(): Decoding message error, message is not.a.request.at all"},
        {SRS_RM_RELEASE_RESOURCE_REQUEST,
         "IrmModelInstance::createReleaseModel(): Decoding message error, message is not.a.request.at all"},
    };
    const std::string body = "not\ra\x01request\nat all";
    const std::vector<unsigned char> bytes(body.begin(), body.end());
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_offset = readAll().size();
        process(c.type, bytes);
        const std::string t = written();
        EXPECT_TRUE(has(t, std::string(c.line) + "\n")) << t;
    }
}

// The fax figure of an SDP: its rate's, the 14400 one when the SDP gives no
// rate, none for a rate of 0 (index 0 of the table), in both measures.
TEST_F(IrmTraces, TheFaxFigureIsTheRatesOwnAndOnlyAMissingRateIs14400)
{
    struct sCase
    {
        const char* attribute;
        int32_t figure;
    };
    const sCase cases[] = {
        {"", static_cast<int32_t>(IRMI::BWDATATBL.getBW(14400))},
        {"a=T38MaxBitRate:9600\r\n", static_cast<int32_t>(IRMI::BWDATATBL.getBW(9600))},
        {"a=T38MaxBitRate:0\r\n", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        const std::string text = std::string("v=0\r\no=user 7330 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\n"
                                             "t=0 0\r\nm=image 4000 udptl t38\r\n") +
                                 c.attribute;
        cSdpNegotiator fax;
        fax.clear();
        ASSERT_EQ(fax.sdpParse(text.c_str(), 0), 0);
        NdmReservationDataIf worst;
        IRMI::IrmModelInstance::setConnectionInfoMax(worst, fax, {}, false, 0, 27);
        NdmReservationDataIf negotiated;
        IRMI::IrmModelInstance::setConnectionInfoNegotiated(negotiated, fax, false, 0);
        EXPECT_EQ(worst.m_bw[1], c.figure);
        EXPECT_EQ(negotiated.m_bw[1], c.figure);
    }
    EXPECT_NE(IRMI::BWDATATBL.getBW(14400), IRMI::BWDATATBL.getBW(9600));
}

// The negotiated figure of a video stream is traced with the negotiator's
// name of its codec.
TEST_F(IrmTraces, TheNegotiatedVideoFigureNamesTheNegotiatorsCodec)
{
    cSdpNegotiator s;
    s.clear();
    ASSERT_EQ(s.sdpParse("v=0\r\no=user 7331 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\n",
                         0),
              0);
    NdmReservationDataIf record;
    IRMI::IrmModelInstance::setConnectionInfoNegotiated(record, s, false, 0);
    const std::string t = written();
    EXPECT_TRUE(has(t, "BW calc for this Video Stream [H263-1998= ")) << t;
}

// A reserve answer that does not validate (an entry names an SDP the
// answer does not carry) is neither sent nor released: the requester gets
// the error answer, the audit frees the reservation.
TEST_F(IrmTraces, AReserveAnswerThatDoesNotValidateIsNeitherSentNorReleased)
{
    IRMI::IrmModel model;
    model.m_procName = "uagate11";
    cEndPointReservation e;
    e.setEpAddr("127.0.0.3");
    e.m_reservationId = rmIdOf(0x77);
    e.setSdpNegotListIndex(2);
    ASSERT_TRUE(model.m_reserveResponse.addReservation(e));
    m_sent.clear();
    m_handler->platform().setTimestampPreProcess();
    m_offset = readAll().size();
    EXPECT_EQ(model.sendReplyMsg(IRMI::IrmModel::sendOutgoingOfferResReplyMsg, m_handler->platform(), 0), 2);
    EXPECT_TRUE(m_sent.empty()) << m_sent.front().type;
    const std::string t = written();
    EXPECT_TRUE(has(t, "sendErrorReplyMsg():[Proc=uagate11, SrcId=0x0, ModelId=0x0]")) << t;
    EXPECT_FALSE(has(t, "Releasing Reservation")) << t;
    EXPECT_FALSE(has(t, "Timedout Request to be released")) << t;
}

// A key the store holds but cannot deliver as a number is traced with the
// same line as the operator log: the value it keeps and the error.
TEST_F(IrmTraces, AnUnreadableKeyIsTracedWithTheValueItKeeps)
{
    ASSERT_EQ(change("Quv/Irm/AuditFlag = 0\nQuv/Irm/FaxRecoveryLevel = three\n"), 0);
    const std::string t = written();
    EXPECT_TRUE(has(t, "Cannot read 3 (error ")) << t;
    EXPECT_FALSE(has(t, "Cannot read Quv/Irm/FaxRecoveryLevel")) << t;
    EXPECT_EQ(IRMI::irmParam("Quv/Irm/FaxRecoveryLevel"), 3);
}
