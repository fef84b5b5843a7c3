// Session timers on a manual clock: an expired session is ended with
// ApplicationSessionTerminated, a stale expiry leaves the session alone.
#include "CstaAppSession.h"
#include "CstaCause.h"
#include "CstaHeartBeat.h"
#include "MlhgTbl.h"
#include "CtigateUagateHandler.h"
#include "CtigateStages.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateOutgoing.h"
#include "CstaMsgTypes.h"
#include "CstaUtils.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SdalCstaApp.h"
#include "DalDb.h"
#include "VytArm.h"
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaMonitorRecord.h"
#include "CstaSystemManagerT.h"
#include "CstaPDF.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaControl.h"
#include "CstaStoreFiles.h"
#include "CstaSysStatus.h"
#include "CstaTimers.h"
#include "CstaAuditTimer.h"
#include "CstaInit.h"
#include "CtigateTestProcess.h"
#include "CtigateTestStores.h"
#include "CtigateTraceFile.h"
#include "CstaVytData.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

namespace
{
constexpr const char* SELF = "ctisessiontest";

class CstaSessionExpiry : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ctigatetest::startTestProcess("ctigate_expiry", SELF, s_dir, s_host));
    }
    static void TearDownTestSuite() { ctigatetest::stopTestProcess(s_host); }
    void SetUp() override
    {
        // Nothing a former test left queued is read as this test's.
        for (;;)
        {
            VytComMsg_t m{};
            if (VytComReceiveMessage(&m, nullptr, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                break;
            std::free(m.data);
        }
        CstaConnectionRecord::detachStore();
        CstaAppSessionRecord::detachStore();
        CstaRemoveInstanceStoreFiles(11);
        CstaConnectionRecord::setInstance(11);
        CstaAppSessionRecord::setInstance(11);
        CstaConnectionRecord::rebuildMappingObjects();
        CstaAppSessionRecord::rebuildMappingObjects();
        CstaConnectionRecord r;
        r.m_connHandle = 5;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_remoteAddr.ip.setIPAddress("127.0.0.1");
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }

    // A session end hands its clean-up to the work thread.
    void TearDown() override { cDataFlowManager::destroyInstance(); }

    // Runs a request through the session stage; the answer's text.
    // System services (session false) go to their handler and answer nothing
    // to wait for.
    std::string request(const std::string& xml, const char* invokeId = "0001", bool session = true)
    {
        cMessage m;
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        std::unique_ptr<cElementBase> e;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK);
        w->m_msgType = e->GetTagId();
        w->m_element = std::move(e);
        w->m_connHandle = 5;
        w->m_peerAddr.setIPAddress("127.0.0.1");
        std::strcpy(w->m_invokeId, invokeId);
        if (!session)
        {
            EXPECT_TRUE(CstaProcessSystemService(*w));
            return "";
        }
        EXPECT_EQ(m_stage.processMsg(m), 2);
        return next(SRS_TTUD_OUT_MSG);
    }
    // The next message of that type for this process, as text after the
    // transport head (or the whole body for other types).
    std::string next(int32_t type, int waitMs = 5000)
    {
        VytComMsg_t m{};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&m, &info, VYT_COM_WAIT, waitMs, type) != VytSuccess)
            return "";
        std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
        std::free(m.data);
        return type == SRS_TTUD_OUT_MSG ? body.substr(TTUD_OUT_HEAD_SIZE + 8) : body;
    }
    static std::string between(const std::string& text, const std::string& tag)
    {
        const std::size_t a = text.find("<aps:" + tag + ">"), b = text.find("</aps:" + tag + ">");
        return a == std::string::npos || b == std::string::npos ? "" : text.substr(a + tag.size() + 6, b - a - tag.size() - 6);
    }

    cCtigateSignalMgr m_stage;
    static inline std::string s_dir;
    static inline pid_t s_host = -1;
};

const std::string START =
    "<StartApplicationSession><applicationInfo><applicationID>a</applicationID></applicationInfo>"
    "<requestedProtocolVersions><protocolVersion>http://www.ecma-international.org/standards/ecma-323/csta/ed4"
    "</protocolVersion></requestedProtocolVersions><requestedSessionDuration>600</requestedSessionDuration>"
    "</StartApplicationSession>";
} // namespace

TEST_F(CstaSessionExpiry, AnExpiredSessionIsTerminatedAndRemoved)
{
    const std::string answer = request(START);
    const std::string id = between(answer, "sessionID");
    ASSERT_EQ(id.size(), 9u) << answer;
    ASSERT_EQ(vyttest::advanceTimerHost(599 * 1000), 0);
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 200), "");
    ASSERT_EQ(vyttest::advanceTimerHost(1000), 0);
    const std::string expiry = next(VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_EQ(expiry.size(), sizeof(VytTmNotifyMsg));
    CstaHandleTimerExpiry(expiry.data(), static_cast<int32_t>(expiry.size()));
    const std::string event = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(event.find("ApplicationSessionTerminated"), std::string::npos) << event;
    EXPECT_EQ(between(event, "sessionID"), id);
    EXPECT_NE(event.find("sessionTimerExpired"), std::string::npos);
    EXPECT_FALSE(CstaAppSessionRecord::isAppSessionIDInUse(id.c_str()));
}

TEST_F(CstaSessionExpiry, AnExpiredSessionTakesItsMonitorsAndRouteRegistrationsWithIt)
{
    attachStores<CstaMonitorRecord, CstaRouteRegisterRecord>(11);
    const std::string id = between(request(START), "sessionID");
    ASSERT_EQ(id.size(), 9u);
    CstaMonitorRecord m("11M");
    std::strcpy(m.m_deviceDN, "1000");
    m.m_connHandle = 5;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    CstaMonitorRecord other("11O");
    std::strcpy(other.m_deviceDN, "1000");
    other.m_connHandle = 6;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(other), 0);
    ASSERT_EQ(vyttest::advanceTimerHost(600 * 1000), 0);
    const std::string expiry = next(VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_EQ(expiry.size(), sizeof(VytTmNotifyMsg));
    CstaHandleTimerExpiry(expiry.data(), static_cast<int32_t>(expiry.size()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CstaMonitorRecord got;
    while (CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M", got) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_NE(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M", got), 0);
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11O", got), 0) << "another connection's monitor stays";
    CstaMonitorRecord::detachStore();
    CstaRouteRegisterRecord::detachStore();
}

TEST_F(CstaSessionExpiry, AResetRestartsTheTimerAndTheOldExpiryIsStale)
{
    const std::string id = between(request(START), "sessionID");
    CstaAppSessionRecord before;
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(id.c_str(), before), 0);
    ASSERT_EQ(vyttest::advanceTimerHost(300 * 1000), 0);
    const std::string reset = request("<ResetApplicationSessionTimer><sessionID>" + id +
                                      "</sessionID></ResetApplicationSessionTimer>");
    EXPECT_NE(reset.find("ResetApplicationSessionTimerPosResponse"), std::string::npos) << reset;
    EXPECT_EQ(between(reset, "actualSessionDuration"), "900");

    // An expiry of the old timer (as if it had been under way) changes nothing.
    VytTmNotifyMsg stale{};
    std::memcpy(stale.m_userData + 4, id.c_str(), id.size());
    const int32_t kind = CSTA_TIMER_APP_SESSION;
    std::memcpy(stale.m_userData, &kind, 4);
    stale.m_timerId = before.m_appSessionTimerId;
    EXPECT_EQ(cAppSessionUtils::AppSessionTimeOutCallback(id.c_str(), stale.m_timerId), 0);
    EXPECT_TRUE(CstaAppSessionRecord::isAppSessionIDInUse(id.c_str()));

    // The old timer was cancelled: 600 s after the start nothing expires; the
    // new one runs 900 s from the reset.
    ASSERT_EQ(vyttest::advanceTimerHost(300 * 1000), 0);
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 200), "");
    ASSERT_EQ(vyttest::advanceTimerHost(600 * 1000), 0);
    const std::string expiry = next(VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_FALSE(expiry.empty());
    CstaHandleTimerExpiry(expiry.data(), static_cast<int32_t>(expiry.size()));
    EXPECT_FALSE(CstaAppSessionRecord::isAppSessionIDInUse(id.c_str()));
}

TEST_F(CstaSessionExpiry, ALinkThatDoesNotAnswerItsStatusInTimeIsDisconnected)
{
    cSysStatus::sendSysStatusEnabled(5);
    const std::string status = next(SRS_TTUD_OUT_MSG);
    ASSERT_NE(status.find("<systemStatus>enabled</systemStatus>"), std::string::npos) << status;
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    ASSERT_EQ(CstaConnectionRecord::getTimerData(5, &timer, &invokeId), 0);
    const std::string id = invokeId;
    ASSERT_EQ(id.size(), 4u);

    // An answer with another invoke id does not count.
    request(std::string("<SystemStatusResponse/>"), "9998", false);
    ASSERT_EQ(vyttest::advanceTimerHost(19999), 0);
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 200), "");
    ASSERT_EQ(vyttest::advanceTimerHost(1), 0);
    const std::string expiry = next(VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_FALSE(expiry.empty());
    CstaHandleTimerExpiry(expiry.data(), static_cast<int32_t>(expiry.size()));
    const std::string close = next(SRS_TTUD_CON_CLOSE_MSG);
    ASSERT_EQ(close.size(), sizeof(ttudConClose_t));
    // The record goes on the work thread.
    CstaConnectionRecord r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r), 1);
}

TEST_F(CstaSessionExpiry, TheRightAnswerEndsTheSupervision)
{
    cSysStatus::sendSysStatusEnabled(5);
    ASSERT_FALSE(next(SRS_TTUD_OUT_MSG).empty());
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    ASSERT_EQ(CstaConnectionRecord::getTimerData(5, &timer, &invokeId), 0);
    const std::string id = invokeId;
    request("<SystemStatusResponse/>", id.c_str(), false);
    ASSERT_EQ(vyttest::advanceTimerHost(60000), 0);
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 200), "");
    CstaConnectionRecord r;
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r), 0);
}

// The system services on a link that is no SOAP connection: a register
// request that asks for nothing served is refused and the link stays; one
// that asks for the system status gets an id of the number-and-ss form,
// stored with the connection, and a second one is refused; "disabled"
// reported by the application is answered and ends nothing. On a SOAP
// connection the refused register request removes the connection record.
TEST_F(CstaSessionExpiry, SystemServicesOfALinkAndOfASoapConnection)
{
    CstaConnectionRecord r;
    for (const char* asked : {"false", "yes"})
    {
        SCOPED_TRACE(asked);
        request(std::string("<SystemRegister><requestTypes><systemStatus>") + asked +
                    "</systemStatus></requestTypes></SystemRegister>",
                "0011", false);
        const std::string refused = next(SRS_TTUD_OUT_MSG);
        EXPECT_NE(refused.find("invalidParameterValue"), std::string::npos) << refused;
        ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r), 0) << "the link stays";
        EXPECT_STREQ(r.m_sysStatRegId, "");
    }
    request("<SystemRegister><requestTypes><systemStatus>1</systemStatus></requestTypes></SystemRegister>", "0012",
            false);
    const std::string registered = next(SRS_TTUD_OUT_MSG);
    ASSERT_NE(registered.find("SystemRegisterResponse"), std::string::npos) << registered;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r), 0);
    const std::string id = r.m_sysStatRegId;
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9]+ss"))) << id;
    EXPECT_NE(registered.find(">" + id + "<"), std::string::npos) << registered;
    request("<SystemRegister><requestTypes><systemStatus>true</systemStatus></requestTypes></SystemRegister>", "0013",
            false);
    const std::string again = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(again.find("featureAlreadySet"), std::string::npos) << again;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r), 0);
    EXPECT_EQ(std::string(r.m_sysStatRegId), id) << "the first id stays";

    request("<SystemStatus><systemStatus>disabled</systemStatus></SystemStatus>", "0014", false);
    const std::string answered = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(answered.find("SystemStatusResponse"), std::string::npos) << answered;
    EXPECT_EQ(next(SRS_TTUD_CON_CLOSE_MSG, 300), "") << "a link that is no SOAP connection is not ended";
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(5, r), 0);

    CstaConnectionRecord soap;
    soap.m_connHandle = CstaConnectionRecord::FIRST_SOAP_HANDLE;
    soap.m_connType = CONN_TYPE_SOAP;
    soap.m_remoteAddr.ip.setIPAddress("127.0.0.9");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(soap), 0);
    tsMessageWrapper w;
    std::unique_ptr<cElementBase> e;
    const std::string xml = "<SystemRegister><requestTypes><systemStatus>0</systemStatus></requestTypes></SystemRegister>";
    ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK);
    w.m_msgType = e->GetTagId();
    w.m_element = std::move(e);
    w.m_connHandle = CstaConnectionRecord::FIRST_SOAP_HANDLE;
    std::strcpy(w.m_invokeId, "0015");
    EXPECT_TRUE(CstaProcessSystemService(w));
    EXPECT_NE(CstaConnectionRecord::getCstaConnectionRecordFromMemory(CstaConnectionRecord::FIRST_SOAP_HANDLE, r), 0)
        << "the SOAP application's next request starts a new connection";
}

TEST(CstaSessionUtils, DurationsAreBounded)
{
    const struct
    {
        const char* requested;
        int actual;
    } cases[] = {{"", 900}, {"119", 120}, {"120", 120}, {"3600", 3600}, {"3601", 3600}, {"x", 120}, {"-5", 120},
                 {"600", 600}};
    for (const auto& c : cases)
        EXPECT_EQ(cAppSessionUtils::validatedDuration(c.requested), c.actual) << c.requested;
}

TEST_F(CstaSessionExpiry, TheAuditEndsSessionsOfLostConnectionsAndRestartsLostTimers)
{
    const std::string live = between(request(START), "sessionID");
    ASSERT_EQ(live.size(), 9u);
    // A session whose timer the platform no longer runs, and one whose
    // connection is gone.
    CstaAppSessionRecord s;
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(live.c_str(), s), 0);
    ASSERT_TRUE(CstaCancelTimer(s.m_appSessionTimerId));
    CstaAppSessionRecord orphan;
    std::strcpy(orphan.m_appSessionID, "000000077");
    orphan.m_connHndl = 9;
    orphan.m_duration = 600;
    orphan.m_state = CtigateAppSessionActive;
    ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(orphan), 0);
    CstaAppSessionRecord parked = orphan;
    std::strcpy(parked.m_appSessionID, "000000078");
    parked.m_connHndl = -300;
    ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(parked), 0);

    CstaAppSessionRecord::auditForGhostSessions();
    EXPECT_FALSE(CstaAppSessionRecord::isAppSessionIDInUse("000000077"));
    EXPECT_TRUE(CstaAppSessionRecord::isAppSessionIDInUse("000000078")) << "a parked session waits for its application";
    CstaAppSessionRecord after;
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(live.c_str(), after), 0);
    EXPECT_NE(VytTmTimerNumber(after.m_appSessionTimerId), VytTmTimerNumber(s.m_appSessionTimerId));
    // The restarted timer ends the session when it expires.
    ASSERT_EQ(vyttest::advanceTimerHost(600 * 1000), 0);
    for (int i = 0; i < 2; ++i)
    {
        const std::string expiry = next(VYT_MSG_TM_NOTIFY_TIMER);
        if (expiry.size() == sizeof(VytTmNotifyMsg))
            CstaHandleTimerExpiry(expiry.data(), static_cast<int32_t>(expiry.size()));
    }
    EXPECT_FALSE(CstaAppSessionRecord::isAppSessionIDInUse(live.c_str()));
}

// ---- heartbeat supervision -----------------------------------------------------------------

namespace
{
constexpr const char* PILOT = "7000";

std::string startWithHeartBeat(const char* heartBeat, int duration = 600)
{
    return "<StartApplicationSession><applicationInfo><applicationID>a</applicationID></applicationInfo>"
           "<requestedProtocolVersions><protocolVersion>http://www.ecma-international.org/standards/ecma-323/csta/ed4"
           "</protocolVersion></requestedProtocolVersions><requestedSessionDuration>" +
           std::to_string(duration) + "</requestedSessionDuration>" +
           (heartBeat != nullptr ? std::string("<extensions><requestedHeartBeat>") + heartBeat +
                                       "</requestedHeartBeat></extensions>"
                                 : std::string()) +
           "</StartApplicationSession>";
}

std::string resetWithHeartBeat(const std::string& id, const char* heartBeat)
{
    return "<ResetApplicationSessionTimer><sessionID>" + id + "</sessionID>" +
           (heartBeat != nullptr ? std::string("<extensions><requestedHeartBeat>") + heartBeat +
                                       "</requestedHeartBeat></extensions>"
                                 : std::string()) +
           "</ResetApplicationSessionTimer>";
}

// Whether the hunt-group control alarm of the pilot is active.
bool controlAlarmActive(const char* pilot)
{
    VytArmCursor_t cursor{};
    VytEvtAttr a{};
    for (VytResult_t rc = VytArmGetAlarm(217, 2, &cursor, &a); rc == VytSuccess; rc = VytArmGetNextAlarm(&cursor, &a))
    {
        const char* part1 = a.faultyObject;
        const char* part2 = part1 + std::strlen(part1) + 1;
        const char* part3 = part2 + std::strlen(part2) + 1;
        if (std::strcmp(part1, "CSTA Hunt Group") == 0 && std::strcmp(part3, pilot) == 0)
            return true;
    }
    return false;
}

bool manualMode(const char* pilot)
{
    MLHG::MlhgData d{};
    return MLHG::MlhgTblModifier::getMlhg(pilot, d) == MLHG::MLHG_OK && d.manualMode;
}

class CstaHeartBeat : public CstaSessionExpiry
{
protected:
    void SetUp() override
    {
        CstaSessionExpiry::SetUp();
        attachStores<CstaMonitorRecord, CstaRouteRegisterRecord>(11);
        ASSERT_EQ(MLHG::mlhgSeedGroup(PILOT, MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7100", 1), MLHG::MLHG_OK);
        // No control alarm of a former test stays active.
        static const char anyGroup[] = "CSTA Hunt Group\0*\0*";
        ASSERT_EQ(VytEvtSendEventExt(217, 4, anyGroup, "%s", "test start"), VytSuccess);
        ASSERT_FALSE(controlAlarmActive(PILOT));
    }
    void TearDown() override
    {
        CstaSessionExpiry::TearDown();
        CstaMonitorRecord::detachStore();
        CstaRouteRegisterRecord::detachStore();
    }
    // A session with a heartbeat whose monitor on the pilot controls it
    // (the group in manual mode).
    std::string controllingSession(const char* heartBeat = "30")
    {
        const std::string answer = request(startWithHeartBeat(heartBeat));
        const std::string id = between(answer, "sessionID");
        EXPECT_EQ(id.size(), 9u) << answer;
        CstaMonitorRecord m("11C");
        std::strcpy(m.m_deviceDN, PILOT);
        m.m_connHandle = 5;
        m.m_controllingApp = true;
        std::snprintf(m.m_sessionId, sizeof m.m_sessionId, "%s", id.c_str());
        EXPECT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
        cHeartBeatCore::getInstance().heartBeatSwitchMode(true, PILOT, 5);
        EXPECT_TRUE(manualMode(PILOT));
        return id;
    }
    CstaAppSessionRecord session(const std::string& id)
    {
        CstaAppSessionRecord s;
        EXPECT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(id.c_str(), s), 0);
        return s;
    }
    // Advances the clock and runs the expiries it produces.
    int expire(int64_t ms)
    {
        EXPECT_EQ(vyttest::advanceTimerHost(ms), 0);
        int n = 0;
        for (std::string e = next(VYT_MSG_TM_NOTIFY_TIMER, 300); e.size() == sizeof(VytTmNotifyMsg);
             e = next(VYT_MSG_TM_NOTIFY_TIMER, 300), ++n)
            CstaHandleTimerExpiry(e.data(), static_cast<int32_t>(e.size()));
        return n;
    }
};
} // namespace

TEST_F(CstaHeartBeat, TheStartGrantsTheRequestedIntervalWithinTheSessionDuration)
{
    const struct
    {
        const char* requested;
        const char* granted;
    } cases[] = {{nullptr, "0"}, {"", "0"}, {"30", "30"}, {"600", "600"}, {"1000", "120"}, {"0", "600"}};
    for (const auto& c : cases)
    {
        const std::string answer = request(startWithHeartBeat(c.requested));
        const std::string id = between(answer, "sessionID");
        ASSERT_EQ(id.size(), 9u) << answer;
        EXPECT_NE(answer.find("<actualHeartBeat>" + std::string(c.granted) + "</actualHeartBeat>"), std::string::npos)
            << (c.requested != nullptr ? c.requested : "(none)") << ": " << answer;
        const CstaAppSessionRecord s = session(id);
        EXPECT_EQ(s.m_hbtDuration, std::atoi(c.granted));
        EXPECT_EQ(VytTmTimerNumber(s.m_heartBeatTimerId) != 0, s.m_hbtDuration != 0) << "timer only for an interval";
        request("<StopApplicationSession><sessionID>" + id + "</sessionID></StopApplicationSession>");
    }
}

TEST_F(CstaHeartBeat, AMissedHeartBeatHandsTheGroupsBackAndRaisesTheAlarm)
{
    const std::string id = controllingSession("30");
    EXPECT_EQ(expire(29 * 1000), 0);
    EXPECT_TRUE(manualMode(PILOT));
    EXPECT_EQ(expire(1000), 1);
    const CstaAppSessionRecord s = session(id);
    EXPECT_EQ(s.m_hbtDuration, 0);
    EXPECT_EQ(s.m_state, CtigateAppSessionActive) << "the session itself lives on";
    EXPECT_FALSE(manualMode(PILOT));
    EXPECT_TRUE(controlAlarmActive(PILOT));
    CstaMonitorRecord m;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11C", m), 0);
    EXPECT_TRUE(m.m_controllingApp) << "kept for the re-establishment";
}

TEST_F(CstaHeartBeat, TwoResetsWithAHeartBeatReEstablishControl)
{
    const std::string id = controllingSession("30");
    ASSERT_EQ(expire(30 * 1000), 1);
    ASSERT_TRUE(controlAlarmActive(PILOT));

    std::string answer = request(resetWithHeartBeat(id, "40"));
    EXPECT_NE(answer.find("<actualHeartBeat>40</actualHeartBeat>"), std::string::npos) << answer;
    EXPECT_EQ(session(id).m_state, CtigateAppSessionHeartBeatReEstablish);
    EXPECT_FALSE(manualMode(PILOT)) << "not before the second reset";

    answer = request(resetWithHeartBeat(id, "40"));
    EXPECT_NE(answer.find("<actualHeartBeat>40</actualHeartBeat>"), std::string::npos) << answer;
    EXPECT_EQ(session(id).m_state, CtigateAppSessionActive);
    EXPECT_TRUE(manualMode(PILOT));
    EXPECT_FALSE(controlAlarmActive(PILOT));
    // The restarted heartbeat supervises again.
    EXPECT_EQ(expire(40 * 1000), 1);
    EXPECT_EQ(session(id).m_hbtDuration, 0);
}

TEST_F(CstaHeartBeat, ALostHeartBeatWhileReEstablishingReturnsTheSessionToActive)
{
    const std::string id = controllingSession("30");
    ASSERT_EQ(expire(30 * 1000), 1);
    request(resetWithHeartBeat(id, "20"));
    ASSERT_EQ(session(id).m_state, CtigateAppSessionHeartBeatReEstablish);
    EXPECT_EQ(expire(20 * 1000), 1);
    const CstaAppSessionRecord s = session(id);
    EXPECT_EQ(s.m_state, CtigateAppSessionActive);
    EXPECT_EQ(s.m_hbtDuration, 0);
}

TEST_F(CstaHeartBeat, AResetWithoutHeartBeatKeepsTheStoredIntervalAndRestartsItsTimer)
{
    const std::string id = between(request(startWithHeartBeat("45")), "sessionID");
    ASSERT_EQ(expire(30 * 1000), 0);
    const std::string answer = request(resetWithHeartBeat(id, nullptr));
    EXPECT_NE(answer.find("<actualHeartBeat>45</actualHeartBeat>"), std::string::npos) << answer;
    EXPECT_EQ(session(id).m_state, CtigateAppSessionActive);
    // 45 s after the start nothing expires: the timer runs 45 s from the reset.
    EXPECT_EQ(expire(15 * 1000), 0);
    EXPECT_EQ(expire(30 * 1000), 1);
    EXPECT_EQ(session(id).m_hbtDuration, 0);

    // Without a heartbeat nothing is supervised by a reset.
    const std::string none = between(request(startWithHeartBeat(nullptr)), "sessionID");
    (void)none;
}

TEST_F(CstaHeartBeat, StopAndDisconnectEndTheSupervision)
{
    const std::string stopped = controllingSession("30");
    request("<StopApplicationSession><sessionID>" + stopped + "</sessionID></StopApplicationSession>");
    EXPECT_FALSE(manualMode(PILOT));
    EXPECT_EQ(expire(30 * 1000), 0) << "the heartbeat timer went with the session";

    // A lost connection: the controlling monitor waits with the session but
    // no longer controls the group.
    cDataFlowManager::destroyInstance();
    const std::string id = controllingSession("30");
    CstaSessionsConnectionLost(5);
    const CstaAppSessionRecord s = session(id);
    EXPECT_EQ(s.m_state, CtigateAppSessionDisconnected);
    EXPECT_FALSE(manualMode(PILOT));
    EXPECT_TRUE(controlAlarmActive(PILOT));
    EXPECT_EQ(expire(30 * 1000), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CstaMonitorRecord m;
    while ((CstaMonitorRecord::getCstaMonitorRecordFromMemory("11C", m) != 0 || m.m_connHandle != s.m_connHndl) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11C", m), 0);
    EXPECT_EQ(m.m_connHandle, s.m_connHndl);
    EXPECT_FALSE(m.m_controllingApp);
}

TEST_F(CstaHeartBeat, MonitorStartsOnAControlledPilot)
{
    CstaConnectionRecord other;
    other.m_connHandle = 6;
    other.m_remoteAddr.ip.setIPAddress("127.0.0.1");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(other), 0);
    CstaMonitorRecord m("11C");
    std::strcpy(m.m_deviceDN, PILOT);
    m.m_connHandle = 5;
    m.m_controllingApp = true;
    std::strcpy(m.m_sessionId, "000000001");
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    cHeartBeatCore& core = cHeartBeatCore::getInstance();
    char xref[19] = {};
    EXPECT_EQ(core.heartBeatMonitorStart("", PILOT, xref, 6), cHeartBeatCore::MONITOR_PASSIVE);
    EXPECT_EQ(core.heartBeatMonitorStart("000000001", PILOT, xref, 5), cHeartBeatCore::MONITOR_REUSE);
    EXPECT_STREQ(xref, "11C");
    EXPECT_EQ(core.heartBeatMonitorStart("000000002", PILOT, xref, 6), cHeartBeatCore::MONITOR_REJECT);
    char owner[11] = "x";
    EXPECT_TRUE(core.heartBeatIsControllingApp(PILOT, owner));
    EXPECT_STREQ(owner, "000000001");

    // The controlling connection is gone: its monitor is stale and deleted.
    CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(5);
    EXPECT_EQ(core.heartBeatMonitorStart("000000002", PILOT, xref, 6), cHeartBeatCore::MONITOR_NONE);
    CstaMonitorRecord got;
    EXPECT_NE(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11C", got), 0);
    EXPECT_FALSE(core.heartBeatIsControllingApp(PILOT, owner));
    EXPECT_STREQ(owner, "");

    // The session's own earlier monitor on this connection becomes controlling.
    CstaMonitorRecord own("11D");
    std::strcpy(own.m_deviceDN, PILOT);
    own.m_connHandle = 6;
    std::strcpy(own.m_sessionId, "000000002");
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(own), 0);
    EXPECT_EQ(core.heartBeatMonitorStart("000000002", PILOT, xref, 6), cHeartBeatCore::MONITOR_REUSE);
    EXPECT_STREQ(xref, "11D");
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11D", got), 0);
    EXPECT_TRUE(got.m_controllingApp);
}

TEST_F(CstaHeartBeat, ClearConnectionOnAControlledPilotIsForTheControllingApplication)
{
    auto clear = [](const char* dn, int32_t connHandle) {
        cCtigateEvent e;
        e.m_connHdl = connHandle;
        std::strcpy(e.m_invokeId, "0077");
        e.m_activeDevice.deviceID.setDn(dn);
        CstaRequestClearConnection(&e, nullptr);
        auto* r = dynamic_cast<cCtigateApplResponse*>(e.outgoing());
        std::string text;
        if (r != nullptr && r->getCstaEvResponsePtr() != nullptr)
            r->getCstaEvResponsePtr()->BuildToXML(text, true);
        return text;
    };
    // A session's application on a pilot nobody controls is refused.
    request(startWithHeartBeat("30"));
    EXPECT_NE(clear(PILOT, 5).find("privilegeViolationSpecifiedDevice"), std::string::npos);
    // Without a session, or on a device that is no pilot, it is not refused here.
    EXPECT_EQ(clear(PILOT, 9).find("privilegeViolationSpecifiedDevice"), std::string::npos);
    EXPECT_EQ(clear("1234", 5).find("privilegeViolationSpecifiedDevice"), std::string::npos);
    // A controlled manual-sequence group without a call of the application.
    CstaMonitorRecord m("11C");
    std::strcpy(m.m_deviceDN, PILOT);
    m.m_connHandle = 5;
    m.m_controllingApp = true;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    EXPECT_NE(clear(PILOT, 5).find("privilegeViolationSpecifiedDevice"), std::string::npos);
}

TEST_F(CstaHeartBeat, TheMonitorStoreSwitchesAPilotWithItsMonitors)
{
    CstaMonitorRecord first("11E");
    std::strcpy(first.m_deviceDN, PILOT);
    first.m_connHandle = 5;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(first), 0);
    EXPECT_TRUE(manualMode(PILOT)) << "a monitored pilot hunts under application control";
    CstaMonitorRecord second("11F");
    std::strcpy(second.m_deviceDN, PILOT);
    second.m_connHandle = 5;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(second), 0);
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11E"), 0);
    EXPECT_TRUE(manualMode(PILOT)) << "another monitor remains";
    ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory("11F"), 0);
    EXPECT_FALSE(manualMode(PILOT));
    EXPECT_TRUE(controlAlarmActive(PILOT));

    // Monitors parked with a lost connection leave the pilot to itself.
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(first), 0);
    ASSERT_TRUE(manualMode(PILOT));
    CstaMonitorRecord::moveMonitors({"11E"}, -300, true);
    EXPECT_FALSE(manualMode(PILOT));
}

TEST_F(CstaHeartBeat, OnlyManualSequenceGroupsRaiseTheAlarm)
{
    cHeartBeatCore& core = cHeartBeatCore::getInstance();
    core.heartBeatSwitchMode(true, "7100", 5);
    EXPECT_TRUE(manualMode("7100"));
    core.heartBeatSwitchMode(false, "7100", 5);
    EXPECT_FALSE(manualMode("7100"));
    EXPECT_FALSE(controlAlarmActive("7100"));
    // Not a pilot: nothing switched.
    core.heartBeatSwitchMode(true, "1234", 5);
    EXPECT_FALSE(MLHG::isMlhgGroup("1234"));
    // A connection whose record is gone: the mode changes, no alarm.
    core.heartBeatSwitchMode(false, PILOT, 77);
    EXPECT_FALSE(manualMode(PILOT));
    EXPECT_FALSE(controlAlarmActive(PILOT));
}

// ---- CSTA over SIP (uaCSTA) through uagate ---------------------------------------------------

namespace
{
constexpr const char* ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// A phone whose CSTA service runs over SIP (phone type 2), or not.
void uaCstaPhone(int index, const char* dn, bool overSip)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = index;
    std::strcpy(rec.m_SubscriberID, dn);
    std::strcpy(rec.m_SubscriberDN, dn);
    std::strcpy(rec.m_Status, "1");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber(dn, true, ""), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, overSip ? "1,0,2" : "1,0,0"), 0);
}

class CtigateUaCsta : public CstaSessionExpiry
{
protected:
    void SetUp() override
    {
        CstaSessionExpiry::SetUp();
        attachStores<CstaMonitorRecord, CstaRouteRegisterRecord>(11);
        uaCstaPhone(901, "2001", true);
        uaCstaPhone(902, "2002", true);
        uaCstaPhone(903, "2003", false);
        cUagateMessageHandler::clear();
        cUagateMessageHandler::setStageSet(&m_stages);
    }
    void TearDown() override
    {
        cUagateMessageHandler::clear();
        CstaSessionExpiry::TearDown();
        CstaMonitorRecord::detachStore();
        CstaRouteRegisterRecord::detachStore();
    }
    // A record from the phone, as uagate delivers it.
    static cUaCstaMsg fromPhone(int32_t kind, const char* dn, const char* invokeId, const std::string& xml,
                                int32_t tag = 0, int32_t connHandle = -1)
    {
        cUaCstaMsg m;
        m.m_type = kind;
        std::strcpy(m.m_info.m_dn, dn);
        std::strcpy(m.m_info.m_invokeId, invokeId);
        m.m_info.m_serviceCode = tag;
        m.m_info.m_connHandle = connHandle;
        m.m_xml = xml;
        return m;
    }
    // The next record sent to "uagate" (this test's queue).
    cUaCstaMsg toPhone()
    {
        const std::string body = next(SRS_CTIGATE_MSG_UACSTA_DYNAMIC);
        cUaCstaMsg m;
        EXPECT_TRUE(m.decode(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int32_t>(body.size())))
            << body.size();
        return m;
    }
    // A call-control request of the application on connection 5 for the
    // phone, sent (its uagate is this test).
    void requestToPhone(const char* requestXml, const char* invokeId, bool fallBack = true)
    {
        std::unique_ptr<cElementBase> e;
        ASSERT_EQ(cElementBase::Parse(requestXml, std::strlen(requestXml), GetCSTATags(), sXmlLimits{}, e), XML_OK);
        cCtigateEvent event;
        event.m_pElement = e.get();
        event.m_activeDevice.deviceID.setDn("2001");
        std::strcpy(event.m_invokeId, invokeId);
        event.m_connHdl = 5;
        cCtigateUagateRequest request(event);
        request.setAlias(SELF);
        request.setFallBack(fallBack);
        ASSERT_EQ(request.send(nullptr, 0), 1);
    }
    // A request to the phone 2001 that the phone accepts with answerXml:
    // pending until its call event.
    void acceptedByPhone(const char* requestXml, const char* invokeId, const char* answerXml)
    {
        requestToPhone(requestXml, invokeId);
        const cUaCstaMsg request = toPhone();
        ASSERT_EQ(request.m_type, UACSTA_REQUEST);
        cUagateMessageHandler::HandleUagateMessage(
            fromPhone(UACSTA_RESPONSE, "2001", invokeId, answerXml, request.m_info.m_serviceCode, 5), SELF);
        ASSERT_EQ(cUagateMessageHandler::pendingCount(), 1u) << "accepted, waiting for the event";
    }
    cCtigateStages m_stages;
};
} // namespace

TEST_F(CtigateUaCsta, APhonesRequestRunsLikeAnApplicationsAndIsAnsweredThroughUagate)
{
    const std::string start = std::string("<MonitorStart xmlns=\"") + ED4 +
                              "\"><monitorObject><deviceObject>2001</deviceObject></monitorObject></MonitorStart>";
    cUagateMessageHandler::HandleUagateMessage(fromPhone(UACSTA_REQUEST, "2001", "0007", start), SELF);
    const cUaCstaMsg answer = toPhone();
    EXPECT_EQ(answer.m_type, UACSTA_RESPONSE);
    EXPECT_STREQ(answer.m_info.m_dn, "2001");
    EXPECT_STREQ(answer.m_info.m_invokeId, "0007");
    EXPECT_EQ(answer.m_info.m_connHandle, -1);
    EXPECT_EQ(answer.m_xml.rfind("<MSR>", 0), 0u) << "short tags over SIP: " << answer.m_xml;
    EXPECT_NE(answer.m_xml.find("<mCRI>"), std::string::npos) << answer.m_xml;
    EXPECT_EQ(answer.m_xml.find("xmlns"), std::string::npos) << "no namespaces over SIP: " << answer.m_xml;
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("2001", monitors, count, false), 0);
    EXPECT_EQ(monitors.front().m_connHandle, -1) << "the phone's own monitor";
}

TEST_F(CtigateUaCsta, AMobileClientsConfigurationRequestIsForItsOwnDevice)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2091"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2091", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550191|1|0|0"), SDAL::SDAL_OK);
    // The request names another device: the phone's own DN is asked for.
    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_REQUEST, "2001", "0021", "<GCD><oBD>2002</oBD></GCD>"), SELF);
    const cUaCstaMsg answer = toPhone();
    EXPECT_EQ(answer.m_type, UACSTA_RESPONSE);
    EXPECT_STREQ(answer.m_info.m_invokeId, "0021");
    EXPECT_EQ(answer.m_xml.rfind("<GCDR>", 0), 0u) << answer.m_xml;
    EXPECT_NE(answer.m_xml.find("<oNu>2091</oNu>"), std::string::npos) << answer.m_xml;
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
}

// The tag form a phone's request came in is traced with the request it
// belongs to.
TEST_F(CtigateUaCsta, APhonesRequestTracesItsTagFormWithTheRequest)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2091"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2091", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550191|1|0|0"), SDAL::SDAL_OK);
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiuacstatags", CSTA_TRC_ERR | CSTA_TRC_DET));
    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_REQUEST, "2001", "0022", "<GCD><oBD>2002</oBD></GCD>"), SELF);
    const std::string lines = trace.since();
    cCtigateTraceFile::quiet();
    EXPECT_TRUE(std::regex_search(lines, std::regex("LVL1: pRequest 0x[0-9a-fA-F]+ has LongTagFormat=false")))
        << lines;
    EXPECT_EQ(toPhone().m_type, UACSTA_RESPONSE);
}

// Every answer, error and event of a phone is disposed of once processed,
// and the disposal is traced with the message it was.
TEST_F(CtigateUaCsta, EveryAnswerErrorAndEventOfThePhoneIsTracedAsDisposed)
{
    const struct
    {
        int32_t kind;
        const char* xml;
    } cases[] = {
        {UACSTA_RESPONSE, "<HCR/>"},
        {UACSTA_ERROR, "<CSTAErrorCode><operation>generic</operation></CSTAErrorCode>"},
        {UACSTA_EVENT, "<DE><mCRI>1</mCRI></DE>"},
    };
    for (const auto& c : cases)
    {
        cCtigateTraceFile trace;
        ASSERT_TRUE(trace.start("ctiuacstadisposed", CSTA_TRC_DET));
        EXPECT_EQ(cUagateMessageHandler::HandleUagateMessage(fromPhone(c.kind, "2001", "0031", c.xml), SELF), 1);
        const std::string lines = trace.since();
        cCtigateTraceFile::quiet();
        EXPECT_TRUE(std::regex_search(lines, std::regex("CTIGATE \\[DET\\] [^\n]*: LVL1: deleting sipMsg after "
                                                        "processing 0x[0-9a-fA-F]+(\n|$)")))
            << c.kind << ": " << lines;
        EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u) << c.kind;
    }
}

TEST_F(CtigateUaCsta, AWebRtcClientWithoutItsMonitorGetsItBack)
{
    // 2002's mobile client 2092 is a WebRTC client; 2001's 2091 is not.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2092"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2092", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550192|0|1|0"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2091"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2091", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550191|0|0|0"), SDAL::SDAL_OK);
    const auto overSip = [](const char* dn) {
        std::list<CstaMonitorRecord> monitors;
        int32_t count = 0;
        CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, monitors, count, false);
        std::vector<std::string> requesters;
        for (const CstaMonitorRecord& m : monitors)
            if (m.m_connHandle == -1)
                requesters.push_back(m.m_requester);
        return requesters;
    };
    for (const char* dn : {"2001", "2002"})
        cUagateMessageHandler::HandleUagateMessage(
            fromPhone(UACSTA_REQUEST, dn, "0031", std::string("<SD><snapshotObject>") + dn + "</snapshotObject></SD>"), SELF);
    EXPECT_TRUE(overSip("2001").empty());
    EXPECT_EQ(overSip("2002"), (std::vector<std::string>{"2092"}));
}

// A mobile client's request runs for the device its data name; the answer,
// addressed to that device, still reaches the phone and ends the request.
TEST_F(CtigateUaCsta, AMobileClientsRequestIsAnsweredToThePhone)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2092"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2092", SDAL::SDAL_SVC_OND_ONS_NUMBER, "+15550192|0|1|0"), SDAL::SDAL_OK);
    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_REQUEST, "2092", "0041", "<SD><snapshotObject>2092</snapshotObject></SD>"), SELF);
    const cUaCstaMsg answer = toPhone();
    EXPECT_EQ(answer.m_type, UACSTA_RESPONSE);
    EXPECT_STREQ(answer.m_info.m_invokeId, "0041");
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
}

TEST_F(CtigateUaCsta, APhonesRequestIsRefusedForAnotherDeviceOrWithoutCstaOverSip)
{
    const struct
    {
        const char* phone;
        const char* device;
        const char* error;
    } cases[] = {{"2001", "2002", "invalidDeviceID"}, {"2003", "2003", "requestIncompatibleWithDevice"}};
    for (const auto& c : cases)
    {
        const std::string start = std::string("<MonitorStart><monitorObject><deviceObject>") + c.device +
                                  "</deviceObject></monitorObject></MonitorStart>";
        cUagateMessageHandler::HandleUagateMessage(fromPhone(UACSTA_REQUEST, c.phone, "0008", start), SELF);
        const cUaCstaMsg answer = toPhone();
        EXPECT_EQ(answer.m_type, UACSTA_ERROR) << c.phone;
        EXPECT_NE(answer.m_xml.find(c.error), std::string::npos) << answer.m_xml;
        EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    }
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    EXPECT_NE(CstaMonitorRecord::getCstaMonitorRecordFromMemory("2002", monitors, count, false), 0);
}

TEST_F(CtigateUaCsta, APhonesRequestThatIsNoElementIsAnsweredInvalidMsgId)
{
    for (const char* text : {"<NoSuchRequest/>", "<MonitorStart><monitorObject>"})
    {
        cUagateMessageHandler::HandleUagateMessage(fromPhone(UACSTA_REQUEST, "2001", "0011", text), SELF);
        const cUaCstaMsg answer = toPhone();
        EXPECT_EQ(answer.m_type, UACSTA_RESPONSE) << text;
        EXPECT_STREQ(answer.m_info.m_invokeId, "0011");
        EXPECT_NE(answer.m_xml.find("invalidMsgID"), std::string::npos) << answer.m_xml;
        EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    }
}

TEST_F(CtigateUaCsta, ASecondRequestWhileOneIsPendingIsBusyAndLeavesTheFirst)
{
    requestToPhone("<HoldCall><callToBeHeld><callID>1</callID><deviceID>2001</deviceID></callToBeHeld></HoldCall>",
                   "0042");
    const cUaCstaMsg hold = toPhone();
    ASSERT_EQ(hold.m_type, UACSTA_REQUEST);
    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_REQUEST, "2001", "0009",
                  "<SnapshotDevice><snapshotObject>2001</snapshotObject></SnapshotDevice>"),
        SELF);
    const cUaCstaMsg busy = toPhone();
    EXPECT_EQ(busy.m_type, UACSTA_ERROR);
    EXPECT_NE(busy.m_xml.find("internalResourceBusy"), std::string::npos) << busy.m_xml;
    ASSERT_EQ(cUagateMessageHandler::pendingCount(), 1u);
    EXPECT_STREQ(cUagateMessageHandler::getPendingRequest("2001", nullptr)->record()->m_info.m_invokeId, "0042");
}

TEST_F(CtigateUaCsta, AnAcceptedHoldIsAnsweredByTheHeldEventOnly)
{
    requestToPhone("<HoldCall><callToBeHeld><callID>1</callID><deviceID>2001</deviceID></callToBeHeld></HoldCall>",
                   "0042");
    const cUaCstaMsg hold = toPhone();
    EXPECT_EQ(hold.m_type, UACSTA_REQUEST);
    EXPECT_STREQ(hold.m_info.m_dn, "2001");
    EXPECT_EQ(hold.m_info.m_connHandle, 5);
    EXPECT_EQ(hold.m_info.m_serviceCode, GetCSTATags().GetIdFromString("HoldCall"));
    EXPECT_EQ(hold.m_xml.rfind("<?xml", 0), 0u) << hold.m_xml;
    EXPECT_EQ(hold.m_xml.find("<?xml", 1), std::string::npos) << "one declaration: " << hold.m_xml;
    EXPECT_NE(hold.m_xml.find("<callToBeHeld><deviceID>2001</deviceID></callToBeHeld>"), std::string::npos)
        << "the phone's calls are its own: the device only: " << hold.m_xml;

    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_RESPONSE, "2001", "0042", "<HoldCallResponse/>", hold.m_info.m_serviceCode, 5), SELF);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 1u) << "accepted, waiting for the event";
    EXPECT_EQ(next(SRS_TTUD_OUT_MSG, 200), "");
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest("2001", EV_CSTA_ORIGINATED, "C1", nullptr), 0);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 1u);
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest("2001", EV_CSTA_HELD, "C1", nullptr), 1);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    const std::string response = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(response.find("HoldCallResponse"), std::string::npos) << response;
    // The timer went with the request: nothing expires later.
    ASSERT_EQ(vyttest::advanceTimerHost(9000), 0);
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 300), "");
}

// An AnswerCall the phone accepted is answered when the call is cleared at
// the phone because another device picked it up; any other clearing leaves
// it waiting.
TEST_F(CtigateUaCsta, AnAcceptedAnswerIsAnsweredWhenAnotherDevicePicksTheCallUp)
{
    ASSERT_NO_FATAL_FAILURE(acceptedByPhone(
        "<AnswerCall><callToBeAnswered><callID>1</callID><deviceID>2001</deviceID></callToBeAnswered></AnswerCall>",
        "0043", "<AnswerCallResponse/>"));
    cCtigateEvent cleared;
    cleared.m_cause = CSTA_CAUSE_NORMAL_CLEARING;
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest("2001", EV_CSTA_CONNECTION_CLEARED, "C1", &cleared),
              0);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 1u);
    cCtigateEvent pickedUp;
    pickedUp.m_cause = CSTA_CAUSE_CALL_PICKUP;
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest("2001", EV_CSTA_CONNECTION_CLEARED, "C1", &pickedUp),
              1);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    const std::string response = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(response.find("AnswerCallResponse"), std::string::npos) << response;
}

// A ConsultationCall the phone accepted is answered by the ServiceInitiated
// of its new call, and the device's other legs get fresh services permitted.
TEST_F(CtigateUaCsta, AnAcceptedConsultationRefreshesTheOtherLegs)
{
    ASSERT_NO_FATAL_FAILURE(acceptedByPhone("<ConsultationCall><existingCall><callID>1</callID><deviceID>2001</deviceID>"
                                            "</existingCall><consultedDevice>2002</consultedDevice></ConsultationCall>",
                                            "0044", "<ConsultationCallResponse/>"));
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest("2001", EV_CSTA_SERVICE_INITIATED, "C2", nullptr), 1);
    EXPECT_TRUE(cCtigateApplEvent::m_updateOtherLegsServicesPermitted);
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    const std::string response = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(response.find("ConsultationCallResponse"), std::string::npos) << response;
}

// The MakeCall and ConsultationCall responses name the phone by its number,
// behind the calling party's name when the engine's event gives one that
// may be shown; a private name, or no event, leaves the number alone.
TEST_F(CtigateUaCsta, AStartedCallsResponseShowsTheCallersNameTheEngineGives)
{
    const struct
    {
        const char* request;
        const char* answer;
        const char* connection;
        const char* name;
        uint8_t priv;
        bool named;
    } cases[] = {
        {"<MakeCall><callingDevice>2001</callingDevice><calledDirectoryNumber>2002</calledDirectoryNumber></MakeCall>",
         "<MakeCallResponse/>", "callingDevice", "Anna Berg", 0, true},
        {"<MakeCall><callingDevice>2001</callingDevice><calledDirectoryNumber>2002</calledDirectoryNumber></MakeCall>",
         "<MakeCallResponse/>", "callingDevice", "Anna Berg", 1, false},
        {"<ConsultationCall><existingCall><callID>1</callID><deviceID>2001</deviceID></existingCall>"
         "<consultedDevice>2002</consultedDevice></ConsultationCall>",
         "<ConsultationCallResponse/>", "initiatedCall", "Anna Berg", 0, true},
        {"<ConsultationCall><existingCall><callID>1</callID><deviceID>2001</deviceID></existingCall>"
         "<consultedDevice>2002</consultedDevice></ConsultationCall>",
         "<ConsultationCallResponse/>", "initiatedCall", nullptr, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.connection) + (c.name != nullptr ? c.name : "(no event)") +
                     (c.priv != 0 ? " private" : ""));
        ASSERT_NO_FATAL_FAILURE(acceptedByPhone(c.request, "0046", c.answer));
        cCtigateEvent initiated;
        sCisNameInfo& name = initiated.m_callingDevice.m_display.m_nameInfo;
        std::snprintf(name.m_name, sizeof name.m_name, "%s", c.name != nullptr ? c.name : "");
        name.m_priv = c.priv;
        initiated.m_callingDevice.m_display.m_namePresent = 1;
        EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest("2001", EV_CSTA_SERVICE_INITIATED, "C3",
                                                                     c.name != nullptr ? &initiated : nullptr),
                  1);
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        const std::string response = next(SRS_TTUD_OUT_MSG);
        const std::string shown = std::string("<") + c.connection + "><callID>C3</callID><deviceID>";
        const std::size_t at = response.find(shown);
        ASSERT_NE(at, std::string::npos) << response;
        const std::size_t from = at + shown.size();
        const std::string device = response.substr(from, response.find("</deviceID>", from) - from);
        EXPECT_EQ(device.rfind("\"Anna Berg\" &lt;", 0) == 0, c.named) << device;
        EXPECT_NE(device.find("2001"), std::string::npos) << device;
    }
}

// A request to a phone acting as a one-number device waits under that
// device's service id: the call event names the phone by its own address
// beside the public DN, and that address finds the request.
TEST_F(CtigateUaCsta, ACallEventFindsTheRequestOfTheOneNumberDeviceItNames)
{
    cUaCstaMsg m;
    std::strcpy(m.m_info.m_dn, "2005");
    std::strcpy(m.m_info.m_invokeId, "0045");
    m.m_info.m_serviceCode = GetCSTATags().GetIdFromString("HoldCall");
    m.m_info.m_connHandle = 5;
    auto request = std::make_unique<cCtigateUagateRequest>(m, SELF);
    ASSERT_TRUE(cUagateMessageHandler::AddUagateRequestToQueue(request));
    cCtigateEvent held;
    held.m_eventId = EV_CSTA_HELD;
    held.m_reportingDevice.deviceID.setDn("2001");
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest(&held), 0) << "the public DN has no request";
    std::strcpy(held.m_reportingDevice.OND.m_address, "2005");
    EXPECT_EQ(cUagateMessageHandler::HandleEventForUaCstaRequest(&held), 1);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
}

// A MakeCall to the phone that the phone accepted is answered by the
// ServiceInitiated of the line it reserves.
TEST_F(CtigateUaCsta, AnAcceptedMakeCallIsAnsweredByTheLineReservation)
{
    CstaMonitorRecord m("11M");
    std::strcpy(m.m_deviceDN, "2001");
    m.m_connHandle = 5;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    requestToPhone("<MakeCall><callingDevice>2001</callingDevice><calledDirectoryNumber>2002</calledDirectoryNumber>"
                   "</MakeCall>",
                   "0043");
    const cUaCstaMsg makeCall = toPhone();
    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_RESPONSE, "2001", "0043", "<MakeCallResponse/>", makeCall.m_info.m_serviceCode, 5), SELF);
    ASSERT_EQ(cUagateMessageHandler::pendingCount(), 1u) << "accepted, waiting for the call to start";
    EXPECT_EQ(next(SRS_TTUD_OUT_MSG, 200), "");
    SendServiceInitiateEvent("2001", "", false);
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    std::string got = next(SRS_TTUD_OUT_MSG);
    std::string second = next(SRS_TTUD_OUT_MSG, 300);
    const std::string both = got + second;
    EXPECT_NE(both.find("MakeCallResponse"), std::string::npos) << both;
    EXPECT_NE(both.find("ServiceInitiatedEvent"), std::string::npos) << both;
}

// The phone's positive answer to GenerateDigits is followed by the
// DigitsGenerated event to the device's monitors: the connection names the
// device, and a keyset line's prime DN goes with it as the key id.
TEST_F(CtigateUaCsta, GeneratedDigitsAreReportedWithTheDeviceAndItsPrimeDn)
{
    CstaMonitorRecord m("11M");
    std::strcpy(m.m_deviceDN, "2001");
    m.m_connHandle = 5;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    for (const char* prime : {"", "2009"})
    {
        SCOPED_TRACE(prime);
        requestToPhone("<GenerateDigits><connectionToSendDigits><callID>C7</callID><deviceID>2001</deviceID>"
                       "</connectionToSendDigits><charactersToSend>12#</charactersToSend></GenerateDigits>",
                       "0051");
        const cUaCstaMsg request = toPhone();
        ASSERT_EQ(request.m_type, UACSTA_REQUEST);
        cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest("2001", nullptr);
        ASSERT_NE(pending, nullptr);
        // A request of a keyset line carries its prime DN in the record.
        std::strcpy(pending->record()->m_info.m_primeDn, prime);
        cUagateMessageHandler::HandleUagateMessage(
            fromPhone(UACSTA_RESPONSE, "2001", "0051", "<GenerateDigitsResponse/>", request.m_info.m_serviceCode, 5),
            SELF);
        std::string event;
        for (int i = 0; i < 2 && event.empty(); ++i)
        {
            const std::string text = next(SRS_TTUD_OUT_MSG);
            if (text.find("DigitsGeneratedEvent") != std::string::npos)
                event = text;
        }
        ASSERT_FALSE(event.empty());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(event.c_str())) << event;
        const pugi::xml_node device = doc.document_element().child("connection").child("deviceID");
        EXPECT_STREQ(doc.document_element().child("connection").child_value("callID"), "C7") << event;
        EXPECT_NE(std::string(device.text().get()).find("2001"), std::string::npos) << event;
        const std::string key = device.attribute("keyId").value();
        if (prime[0] == '\0')
            EXPECT_TRUE(key.empty()) << event;
        else
            EXPECT_NE(key.find(prime), std::string::npos) << event;
        EXPECT_STREQ(doc.document_element().child_value("digitGeneratedList"), "12#") << event;
        EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    }
}

TEST_F(CtigateUaCsta, RefusalsAndFailuresOfThePhoneReachTheApplication)
{
    // Without the call engine to fall back on, the phone's own error text.
    requestToPhone("<AnswerCall><callToBeAnswered><deviceID>2001</deviceID></callToBeAnswered></AnswerCall>", "0043",
                   false);
    const cUaCstaMsg answer = toPhone();
    const std::string refusal = std::string("<CSTAErrorCode xmlns=\"") + ED4 +
                                "\"><operation>invalidCallID</operation></CSTAErrorCode>";
    cUagateMessageHandler::HandleUagateMessage(
        fromPhone(UACSTA_RESPONSE, "2001", "0043", refusal, answer.m_info.m_serviceCode, 5), SELF);
    std::string text = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(text.find("invalidCallID"), std::string::npos) << text;
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);

    // uagate's failure report: the error value of its reason.
    requestToPhone("<MakeCall><callingDevice>2001</callingDevice><calledDirectoryNumber>2002</calledDirectoryNumber>"
                   "</MakeCall>",
                   "0044");
    const cUaCstaMsg make = toPhone();
    EXPECT_NE(make.m_xml.find("<autoOriginate>prompt</autoOriginate>"), std::string::npos) << make.m_xml;
    cUaCstaMsg failure = fromPhone(UACSTA_ERROR, "2001", "0044", "", make.m_info.m_serviceCode, 5);
    failure.m_errorCode = UACSTA_ERR_DISABLED;
    cUagateMessageHandler::HandleUagateMessage(failure, SELF);
    text = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(text.find("requestIncompatibleWithDevice"), std::string::npos) << text;
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);

    // An answer nothing waits for is dropped.
    cUagateMessageHandler::HandleUagateMessage(fromPhone(UACSTA_RESPONSE, "2001", "0045", "<HoldCallResponse/>"), SELF);
    EXPECT_EQ(next(SRS_TTUD_OUT_MSG, 200), "");
}

TEST_F(CtigateUaCsta, PhysicalDeviceFeatureRequestsGoToThePhoneAndItsAnswerToTheApplication)
{
    const struct
    {
        const char* request;
        const char* expected;   // in the long-tag text sent to the phone
        const char* absent;
    } cases[] = {
        {"<SetMicrophoneMute><device>9999</device><auditoryApparatus>1</auditoryApparatus>"
         "<microphoneMuteOn>true</microphoneMuteOn></SetMicrophoneMute>",
         "<device>2001</device><auditoryApparatus>1</auditoryApparatus><microphoneMuteOn>true</microphoneMuteOn>",
         "9999"},
        {"<SetSpeakerVolume><device>2001</device><auditoryApparatus>2</auditoryApparatus>"
         "<speakerVolume>40</speakerVolume></SetSpeakerVolume>",
         "<auditoryApparatus>2</auditoryApparatus><speakerVolume>40</speakerVolume>", nullptr},
        {"<GetMicrophoneMute><device>2001</device><auditoryApparatus>1</auditoryApparatus></GetMicrophoneMute>",
         "<GetMicrophoneMute", "microphoneMuteOn"},
        {"<GetSpeakerVolume><device>2001</device></GetSpeakerVolume>", "<device>2001</device>", "auditoryApparatus"},
    };
    int invoke = 50;
    for (const auto& c : cases)
    {
        const std::string invokeId = "00" + std::to_string(invoke++);
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(c.request, std::strlen(c.request), GetCSTATags(), sXmlLimits{}, w.m_element),
                  XML_OK);
        std::strcpy(w.m_invokeId, invokeId.c_str());
        w.m_connHandle = 5;
        cCtigateUagateRequest request(w, "2001");
        request.setAlias(SELF);
        ASSERT_EQ(request.send(nullptr, 0), 1);
        const cUaCstaMsg sent = toPhone();
        EXPECT_EQ(sent.m_type, UACSTA_REQUEST);
        EXPECT_STREQ(sent.m_info.m_dn, "2001");
        EXPECT_STREQ(sent.m_info.m_invokeId, invokeId.c_str());
        EXPECT_EQ(sent.m_info.m_serviceCode, w.m_element->GetTagId());
        EXPECT_NE(sent.m_xml.find(c.expected), std::string::npos) << sent.m_xml;
        if (c.absent != nullptr)
        {
            EXPECT_EQ(sent.m_xml.find(c.absent), std::string::npos) << sent.m_xml;
        }
        // The phone's answer goes to the application and ends the request.
        cUagateMessageHandler::HandleUagateMessage(
            fromPhone(UACSTA_RESPONSE, "2001", invokeId.c_str(), "<SetMicrophoneMuteResponse/>",
                      sent.m_info.m_serviceCode, 5),
            SELF);
        const std::string text = next(SRS_TTUD_OUT_MSG);
        EXPECT_NE(text.find("SetMicrophoneMuteResponse"), std::string::npos) << text;
        EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    }
    // Any other request builds a record without text.
    tsMessageWrapper other;
    const char* hold = "<HoldCall><callToBeHeld><deviceID>2001</deviceID></callToBeHeld></HoldCall>";
    ASSERT_EQ(cElementBase::Parse(hold, std::strlen(hold), GetCSTATags(), sXmlLimits{}, other.m_element), XML_OK);
    cCtigateUagateRequest unsupported(other, "2001");
    ASSERT_NE(unsupported.record(), nullptr);
    EXPECT_TRUE(unsupported.record()->m_xml.empty());
}

TEST_F(CtigateUaCsta, AnUnansweredRequestTimesOut)
{
    requestToPhone("<MakeCall><callingDevice>2001</callingDevice><calledDirectoryNumber>2002</calledDirectoryNumber>"
                   "</MakeCall>",
                   "0046");
    ASSERT_EQ(toPhone().m_type, UACSTA_REQUEST);
    ASSERT_EQ(vyttest::advanceTimerHost(7999), 0);
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 200), "");
    ASSERT_EQ(vyttest::advanceTimerHost(1), 0);
    const std::string expiry = next(VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_EQ(expiry.size(), sizeof(VytTmNotifyMsg));
    CstaHandleTimerExpiry(expiry.data(), static_cast<int32_t>(expiry.size()));
    const std::string text = next(SRS_TTUD_OUT_MSG);
    EXPECT_NE(text.find("otherResourceOutOfService"), std::string::npos) << text;
    EXPECT_EQ(cUagateMessageHandler::pendingCount(), 0u);
    EXPECT_EQ(CstaKeyedTimerCount(), 0u);
}

TEST(CtigateUaCstaTable, AnAnswerFindsItsRequestOnlyByDnAndInvokeId)
{
    int dup = 0;
    ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    cUagateMessageHandler::clear();
    for (const char* dn : {"100", "200", "400"})
    {
        cUaCstaMsg m;
        std::strcpy(m.m_info.m_dn, dn);
        std::strcpy(m.m_info.m_invokeId, "0001");
        auto r = std::make_unique<cCtigateUagateRequest>(m, "uagate_G1");
        // Phone 400's request runs for the device 4000.
        if (std::strcmp(dn, "400") == 0)
            r->setRequestingDn("4000");
        ASSERT_TRUE(cUagateMessageHandler::AddUagateRequestToQueue(r));
        auto again = std::make_unique<cCtigateUagateRequest>(m, "uagate_G1");
        EXPECT_FALSE(cUagateMessageHandler::AddUagateRequestToQueue(again)) << "one per phone";
        EXPECT_NE(again, nullptr) << "a refused request stays with its caller";
    }
    const struct
    {
        const char* dn;
        const char* invokeId;
        const char* found;
    } cases[] = {{"100", "0001", "100"},  {"300", "0001", nullptr}, {"100", "0002", nullptr},
                 {"200", nullptr, "200"}, {"4000", "0001", "400"},  {"4000", "0002", nullptr},
                 {"4000", nullptr, nullptr}};
    for (const auto& c : cases)
    {
        const cCtigateUagateRequest* r = cUagateMessageHandler::getPendingRequest(c.dn, c.invokeId);
        if (c.found == nullptr)
            EXPECT_EQ(r, nullptr) << c.dn;
        else
        {
            ASSERT_NE(r, nullptr) << c.dn;
            EXPECT_STREQ(r->record()->m_info.m_dn, c.found);
        }
    }
    cUagateMessageHandler::clear();
}

TEST(CtigateUaCstaTable, ErrorValuesOfUagateReasons)
{
    const struct
    {
        int32_t reason;
        const char* value;
    } cases[] = {{UACSTA_ERR_TRANSPORT, "otherResourceOutOfService"}, {UACSTA_ERR_TIMEOUT, "otherResourceOutOfService"},
                 {UACSTA_ERR_CANCELLED, "otherResourceOutOfService"}, {UACSTA_ERR_GENERIC, "generic"},
                 {UACSTA_ERR_DISABLED, "requestIncompatibleWithDevice"}, {77, "otherResourceOutOfService"}};
    for (const auto& c : cases)
        EXPECT_STREQ(UaCstaErrorValue(c.reason), c.value) << c.reason;
}

// The application's session heartbeat status in the CSTA application data
// follows its live sessions.
TEST_F(CstaSessionExpiry, TheApplicationDataShowWhetherTheApplicationHasALiveSession)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.1", 0, ""), SDAL::SDAL_CSTA_OK);
    auto status = [] {
        SDAL::cCstaAppData app;
        app.setCstaAppIpAddr("127.0.0.1");
        EXPECT_EQ(SDAL::sdalCstaAppDataModifier::readCstaAppData(app), SDAL::SDAL_CSTA_OK);
        return app.getCstaAppSessionSvcHbStatus();
    };
    const std::string id = between(request(START), "sessionID");
    ASSERT_EQ(id.size(), 9u);
    EXPECT_EQ(status(), 1);
    // A second session of the same application on another connection keeps
    // the status while the first one is lost.
    CstaConnectionRecord second;
    second.m_connHandle = 6;
    second.m_remoteAddr.ip.setIPAddress("127.0.0.1");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(second), 0);
    CstaAppSessionRecord other;
    std::strcpy(other.m_appSessionID, "000000099");
    other.m_connHndl = 6;
    other.m_duration = 600;
    other.m_state = CtigateAppSessionActive;
    ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(other), 0);
    request("<StopApplicationSession><sessionID>" + id + "</sessionID></StopApplicationSession>");
    EXPECT_EQ(status(), 1);
    ASSERT_EQ(CstaAppSessionRecord::setAppSessionStateAsync("000000099", CtigateAppSessionDisconnected), 0);
    EXPECT_EQ(status(), 0);
}

// Stand-by and shut-down stop the supervision timers of SOAP connections
// only; the repeat timer is stored with the invoke id "0000".
TEST_F(CstaSessionExpiry, SoapSupervisionTimersStopWithoutTouchingOtherConnections)
{
    CstaConnectionRecord soap;
    soap.m_connHandle = -2;
    soap.m_connType = CONN_TYPE_SOAP;
    soap.m_remoteAddr.ip.setIPAddress("127.0.0.7");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(soap), 0);
    ASSERT_TRUE(CstaCreateRedoNewConnectionTimer(-2));
    ASSERT_TRUE(CstaCreateNewConnectionTimer(5, "0001", 0));
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    ASSERT_EQ(CstaConnectionRecord::getTimerData(-2, &timer, &invokeId), 0);
    EXPECT_STREQ(invokeId, "0000");

    CstaConnectionRecord::KillSOAPTimers();
    ASSERT_EQ(CstaConnectionRecord::getTimerData(-2, &timer, &invokeId), 0);
    EXPECT_STREQ(invokeId, "");
    EXPECT_EQ(VytTmTimerNumber(*timer), 0u);
    ASSERT_EQ(CstaConnectionRecord::getTimerData(5, &timer, &invokeId), 0);
    EXPECT_STREQ(invokeId, "0001");
    // Only the other connection's timer still runs out.
    ASSERT_EQ(vyttest::advanceTimerHost(60000), 0);
    EXPECT_FALSE(next(VYT_MSG_TM_NOTIFY_TIMER).empty());
    EXPECT_EQ(next(VYT_MSG_TM_NOTIFY_TIMER, 300), "");
}

// A session moved to the handle it already has stays there (a re-attach on
// the same connection); a move onto another session's connection is
// refused and changes nothing.
TEST_F(CstaSessionExpiry, ASessionMovesOnlyOntoAFreeOrItsOwnConnection)
{
    for (const auto& [id, handle] : {std::pair{"000000051", 5}, std::pair{"000000052", 6}})
    {
        CstaAppSessionRecord s;
        std::snprintf(s.m_appSessionID, sizeof s.m_appSessionID, "%s", id);
        s.m_connHndl = handle;
        s.m_state = CtigateAppSessionActive;
        ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(s), 0);
    }
    EXPECT_EQ(CstaAppSessionRecord::updateAppSessionConnHndlAsync("000000051", 5), 0);
    EXPECT_EQ(CstaAppSessionRecord::updateAppSessionConnHndlAsync("000000051", 6), -4);
    CstaAppSessionRecord got;
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(5, got), 0);
    EXPECT_STREQ(got.m_appSessionID, "000000051");
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(6, got), 0);
    EXPECT_STREQ(got.m_appSessionID, "000000052");
    EXPECT_EQ(CstaAppSessionRecord::updateAppSessionConnHndlAsync("000000051", -300), 0);
    EXPECT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(5, got), -1);
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(-300, got), 0);
    EXPECT_STREQ(got.m_appSessionID, "000000051");
}

// After a take-over or a restart, a SOAP client whose stored supervision
// timer no longer runs gets a new status exchange; one whose timer still
// runs is left alone.
TEST_F(CstaSessionExpiry, SoapClientsWithADeadStoredTimerAreSupervisedAgain)
{
    for (int32_t h : {-2, -3})
    {
        CstaConnectionRecord soap;
        soap.m_connHandle = h;
        soap.m_connType = CONN_TYPE_SOAP;
        soap.m_remoteAddr.ip.setIPAddress(h == -2 ? "127.0.0.7" : "127.0.0.8");
        std::snprintf(soap.m_ttudProc, sizeof soap.m_ttudProc, "%s", SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(soap), 0);
    }
    ASSERT_TRUE(CstaCreateRedoNewConnectionTimer(-2));
    // The timer of a process that is gone: its id names nothing running.
    const VytTmTimerId dead{{1, 1, 0, 0, 0x7f, 0x7f, 0, 0}};
    ASSERT_EQ(CstaConnectionRecord::putTimerData(-3, &dead, "0007"), 0);

    CstaConnectionRecord::CheckSOAPTimers();
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    ASSERT_EQ(CstaConnectionRecord::getTimerData(-2, &timer, &invokeId), 0);
    EXPECT_STREQ(invokeId, "0000");
    ASSERT_EQ(CstaConnectionRecord::getTimerData(-3, &timer, &invokeId), 0);
    EXPECT_STRNE(invokeId, "0007");
    EXPECT_STRNE(invokeId, "");
    EXPECT_NE(std::memcmp(timer, &dead, sizeof dead), 0);
}

// A physical-device feature request the phone cannot take is answered with
// the CSTA error of the device's validation, once.
TEST_F(CtigateUaCsta, PhysicalDeviceFeatureRequestsThePhoneCannotTakeAreRefused)
{
    const struct
    {
        const char* request;
        const char* error;
    } cases[] = {
        {"<SetMicrophoneMute><auditoryApparatus>1</auditoryApparatus><microphoneMuteOn>true</microphoneMuteOn>"
         "</SetMicrophoneMute>",
         "<operation>invalidDeviceID</operation>"},
        {"<GetSpeakerVolume><device>2999</device></GetSpeakerVolume>",
         "<operation>privilegeViolationSpecifiedDevice</operation>"},
    };
    for (const auto& c : cases)
    {
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(c.request, std::strlen(c.request), GetCSTATags(), sXmlLimits{}, w.m_element),
                  XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        std::strcpy(w.m_invokeId, "0061");
        w.m_connHandle = 5;
        cCstaPhysDevFeatures features;
        features.processIncomingMessage(w);
        const std::string text = next(SRS_TTUD_OUT_MSG);
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_EQ(next(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, 100), "") << "nothing went to the phone";
    }
    // The error of every validation result.
    const struct
    {
        int validation;
        const char* error;
    } results[] = {
        {cCtigateUagateRequest::UACSTA_CONTACT_WITHOUT_UACSTA, "<operation>requestIncompatibleWithDevice"},
        {cCtigateUagateRequest::UACSTA_NO_SINGLE_CONTACT, "<operation>requestIncompatibleWithDevice"},
        {cCtigateUagateRequest::UACSTA_REQUEST_PENDING, "<systemResourceAvailability>resourceBusy"},
        {3, "<operation>generic"},
    };
    for (const auto& r : results)
    {
        cCstaPhysDevFeatures features;
        features.sendErrorToApplication("0062", 5, r.validation);
        const std::string text = next(SRS_TTUD_OUT_MSG);
        EXPECT_NE(text.find(r.error), std::string::npos) << r.validation << ": " << text;
    }
}

// A stop hands the clean-up of its handle to the work thread. When the
// application starts a new session on the same connection (and monitors a
// device) before the work thread gets to it, the new monitors stay.
TEST_F(CstaSessionExpiry, AStoppedSessionsCleanUpSparesTheNextSessionOnTheHandle)
{
    attachStores<CstaMonitorRecord, CstaRouteRegisterRecord>(11);
    std::atomic<bool> release{false}, drained{false};
    // Holds the work thread until the new session and its monitor exist.
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&release] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!release.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }));
    const std::string first = between(request(START), "sessionID");
    ASSERT_EQ(first.size(), 9u);
    request("<StopApplicationSession><sessionID>" + first + "</sessionID></StopApplicationSession>");
    const std::string second = between(request(START, "0002"), "sessionID");
    ASSERT_EQ(second.size(), 9u);
    CstaMonitorRecord m("11N");
    std::strcpy(m.m_deviceDN, "1000");
    m.m_connHandle = 5;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    release = true;
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&drained] { drained = true; }));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!drained.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(drained.load());
    CstaMonitorRecord got;
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11N", got), 0);
    CstaMonitorRecord::detachStore();
    CstaRouteRegisterRecord::detachStore();
}

// A disconnect without a handle (the transport lost a listener address)
// reaches the sessions on that address and those whose connection record is
// gone; a session on another address stays active.
TEST_F(CstaSessionExpiry, ALostListenerAddressDisconnectsTheSessionsOnIt)
{
    CstaConnectionRecord other;
    other.m_connHandle = 6;
    other.m_localAddr.ip.setIPAddress("127.0.0.2");
    other.m_remoteAddr.ip.setIPAddress("127.0.0.1");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(other), 0);
    struct sCase
    {
        const char* id;
        int32_t handle;
        bool disconnected;
    };
    const sCase cases[] = {{"000000071", 5, true}, {"000000072", 6, false}, {"000000073", 7, true}};
    for (const sCase& c : cases)
    {
        CstaAppSessionRecord s;
        std::snprintf(s.m_appSessionID, sizeof s.m_appSessionID, "%s", c.id);
        s.m_connHndl = c.handle;
        s.m_state = CtigateAppSessionActive;
        s.m_duration = 600;
        ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(s), 0);
    }
    cMessage msg;
    auto* w = new tsMessageWrapper();
    msg.SetData(new tsMessageWrapperParameter(w), sizeof *w);
    w->m_msgType = SRS_TTUD_CON_DISCONNECT_MSG;
    ttudConDisconnect_t notice{};
    notice.conHdl = -1;
    notice.addr.setIPAddress("127.0.0.1");
    std::memcpy(w->m_body, &notice, sizeof notice);
    EXPECT_EQ(m_stage.processMsg(msg), 1) << "the system manager still handles the notice";
    for (const sCase& c : cases)
    {
        CstaAppSessionRecord got;
        ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(c.id, got), 0) << c.id;
        EXPECT_EQ(got.m_state, c.disconnected ? CtigateAppSessionDisconnected : CtigateAppSessionActive) << c.id;
        if (c.disconnected)
            EXPECT_LT(got.m_connHndl, CstaConnectionRecord::LAST_SOAP_HANDLE) << c.id;
        else
            EXPECT_EQ(got.m_connHndl, c.handle) << c.id;
    }
}

// The shut-down notice goes to every session on a live handle, the last
// SOAP client handle included; a session kept on a disconnect handle (below
// the SOAP range) is told nothing. The fixture's connections all lead to
// this process, so each notice is read with the handle it was sent to.
TEST_F(CstaSessionExpiry, TheShutDownNoticeSparesOnlySessionsOnDisconnectHandles)
{
    struct sCase
    {
        const char* id;
        int32_t handle;
        bool told;
    };
    const sCase cases[] = {{"000000081", 5, true},
                           {"000000082", CstaConnectionRecord::LAST_SOAP_HANDLE, true},
                           {"000000083", CstaConnectionRecord::LAST_SOAP_HANDLE - 1, false}};
    for (const sCase& c : cases)
    {
        if (c.handle != 5)
        {
            CstaConnectionRecord r;
            r.m_connHandle = c.handle;
            r.m_localAddr.ip.setIPAddress("127.0.0.1");
            r.m_remoteAddr.ip.setIPAddress("127.0.0.1");
            std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", SELF);
            ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0) << c.id;
        }
        CstaAppSessionRecord s;
        std::snprintf(s.m_appSessionID, sizeof s.m_appSessionID, "%s", c.id);
        s.m_connHndl = c.handle;
        s.m_state = CtigateAppSessionActive;
        s.m_duration = 600;
        ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(s), 0) << c.id;
    }
    EXPECT_EQ(cAppSessionUtils::sendTerminateForAllAppSessions(), 1);
    std::map<int32_t, std::string> told;
    for (;;)
    {
        VytComMsg_t m{};
        if (VytComReceiveMessage(&m, nullptr, VYT_COM_WAIT, told.size() < 2 ? 5000 : 200, SRS_TTUD_OUT_MSG) !=
            VytSuccess)
            break;
        ttudMessageOut_t head{};
        std::memcpy(&head, m.data, sizeof head);
        told[head.conHdl] = std::string(static_cast<const char*>(m.data) + TTUD_OUT_HEAD_SIZE + 8,
                                        static_cast<std::size_t>(m.length) - TTUD_OUT_HEAD_SIZE - 8);
        std::free(m.data);
    }
    for (const sCase& c : cases)
    {
        const auto it = told.find(c.handle);
        ASSERT_EQ(it != told.end(), c.told) << c.id;
        if (!c.told)
            continue;
        EXPECT_NE(it->second.find("ApplicationSessionTerminated"), std::string::npos) << it->second;
        EXPECT_EQ(between(it->second, "sessionID"), c.id);
        EXPECT_NE(it->second.find("resourceLimitation"), std::string::npos) << it->second;
    }
}

// The session stage runs a backup status for every stored session: a
// standby that becomes the primary of its own alias starts each session's
// timer; the first backup status after the start, another alias's, or one
// naming another primary start nothing.
TEST_F(CstaSessionExpiry, ABackupStatusMakingTheStandbyPrimaryStartsTheSessionTimers)
{
    CstaAppSessionRecord stored;
    std::snprintf(stored.m_appSessionID, sizeof stored.m_appSessionID, "%s", "000000081");
    stored.m_connHndl = 5;
    stored.m_state = CtigateAppSessionActive;
    stored.m_duration = 600;
    ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(stored), 0);
    const std::string alias = cstaControl.m_alias;
    cstaControl.m_alias = "ctigate_G1";
    struct sCase
    {
        const char* what;
        bool roleKnown;
        const char* alias;
        const char* primary;
        bool starts;
    };
    const sCase cases[] = {
        {"first status after the start", false, "ctigate_G1", SELF, false},
        {"another alias", true, "other_G1", SELF, false},
        {"another primary", true, "ctigate_G1", "ctigate12", false},
        {"this standby becomes primary", true, "ctigate_G1", SELF, true},
    };
    for (const sCase& c : cases)
    {
        cstaControl.m_roleKnown = c.roleKnown;
        cstaControl.m_primary = false;
        cMessage msg;
        auto* w = new tsMessageWrapper();
        msg.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        w->m_msgType = VYT_MSG_COM_BACKUPSTATUS;
        VytComBackupStatusMsg_t status{};
        std::snprintf(status.aliasName, sizeof status.aliasName, "%s", c.alias);
        std::snprintf(status.primary, sizeof status.primary, "%s", c.primary);
        std::memcpy(w->m_body, &status, sizeof status);
        EXPECT_EQ(m_stage.processMsg(msg), 1) << c.what;
        CstaAppSessionRecord got;
        ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory("000000081", got), 0);
        EXPECT_EQ(VytTmTimerNumber(got.m_appSessionTimerId) != 0, c.starts) << c.what;
    }
    cstaControl.m_alias = alias;
    cstaControl.m_roleKnown = false;
}

// The audit timer on the same timer host: an expiry while the recorded
// audit timer still runs is stale; once the recorded one is gone, whichever
// audit timer expires runs the audit and the cycle goes on.
TEST_F(CstaSessionExpiry, AnAuditExpiryRunsTheAuditOnceTheRecordedTimerIsGone)
{
    ASSERT_TRUE(CstaCreateAuditTimer(600000));
    const VytTmTimerId lost = CstaAuditTimerId();
    // The platform forgets the recorded timer; the record still names it.
    ASSERT_TRUE(CstaCancelTimer(lost));
    VytTmTimerId other{};
    ASSERT_TRUE(CstaCreateTimer(CSTA_TIMER_AUDIT, "", 600000, other));

    CstaHandleAuditTimerExpiry(other);
    const VytTmTimerId next = CstaAuditTimerId();
    EXPECT_NE(VytTmTimerNumber(next), VytTmTimerNumber(lost)) << "the audit ran and armed its next timer";
    EXPECT_NE(VytTmTimerNumber(next), VytTmTimerNumber(other));
    EXPECT_TRUE(CheckTimer(&next));

    // The next timer runs: an older one's expiry changes nothing.
    CstaHandleAuditTimerExpiry(other);
    EXPECT_EQ(VytTmTimerNumber(CstaAuditTimerId()), VytTmTimerNumber(next));

    CstaCancelTimer(other);
    EXPECT_TRUE(CstaCancelAuditTimer());
}
