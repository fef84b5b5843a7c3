// ctigate's configuration: defaults and stored units, flag forms, the
// session-border-controller list, the reactions to changes (packet-filter
// rules, listener registration, audit restart), the change registrations,
// and the per-application questions.
#include "CstaCache.h"
#include "CstaConnectionRecord.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTtud.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "DalAnswered.h"
#include "DalDb.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SecPacketFilter.h"
#include "VytCfg.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
class CstaVytDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("csta_vyt_data");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", (m_dir + "/run").c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(m_dir + "/etc");
        std::filesystem::create_directories(m_dir + "/run");
        config("# settings\n");
        CstaVytData::SetReactions({});
    }
    void TearDown() override
    {
        CstaVytData::SetReactions({});
        ::unsetenv("VYT_RUN_DIR");
    }

    void config(const std::string& text)
    {
        std::ofstream(m_dir + "/etc/config", std::ios::trunc) << text;
        ASSERT_TRUE(vyt::cfgPublishGeneration(m_dir + "/etc/config"));
        CstaVytData::ReadAll();
    }
    void set(const std::string& key, const std::string& value)
    {
        std::string why;
        ASSERT_TRUE(vyt::cfgSetValue(m_dir + "/etc/config", key, value, true, &why)) << why;
    }

    std::string m_dir;
};
} // namespace

TEST_F(CstaVytDataTest, MissingKeysHoldTheirDefaultsInTheUnitReadBack)
{
    struct
    {
        const char* key;
        int32_t value;
    } const ints[] = {
        {"wiB/CSTA/MaxCSTAConnections", 4},          {"wiB/CSTA/MaxMonitoredEndpoints", 100000},
        {"wiB/CSTA/ListenerPortNumber", 1040},       {"wiB/CSTA/MTLSListenerPort", 1041},
        {"Quv/Main/ContextAuditTimer", 180000},      {"Quv/Sip/Timer_T1", 32000},
        {"wiB/CSTA/HTTPSoapListenerPort", 7780},     {"Quv/Main/OldSwVersion", 16},
        {"Quv/IpPacketPriority/DSCPTOS/RTP/Value", 46}, {"Quv/IpPacketPriority/DSCPTOS/SIP/Value", 40},
        {"Quv/IpPacketPriority/DSCPTOS/VRTP/Value", 34}, {"Quv/IpPacketPriority/DSCPTOS/CSTA/Value", 26},
        {"Quv/Main/LongCallTime", 12},               {"wiB/CSTA/NG911RebidTimeout", 10},
    };
    for (const auto& c : ints)
        EXPECT_EQ(CstaVytData::GetInt(c.key), c.value) << c.key;
    struct
    {
        const char* key;
        const char* text;
    } const texts[] = {
        {"Quv/Main/OwnCountryCode", "1"},
        {"Quv/MobileClient/InterfaceRelease", "V1.0"},
        {"Quv/IpPacketPriority/DSCPTOS/RTP/Type", "DSCP"},
        {"Quv/IpPacketPriority/DSCPTOS/SIP/Type", "DSCP"},
        {"Quv/IpPacketPriority/DSCPTOS/VRTP/Type", "DSCP"},
        {"Quv/IpPacketPriority/DSCPTOS/CSTA/Type", ""},
        {"Quv/MobileClient/DisabledCodecs", ""},
        {"wiB/CSTA/GNFPrefixReplacement", ""},
        {"wiB/CSTA/FlashTransferDigits", "DDD"},
        {"wiB/CSTA/YRVOVirtualDeskPhoneOption", "VytFalse"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(CstaVytData::GetText(c.key), c.text) << c.key;
    EXPECT_TRUE(CstaVytData::GetFlag("wiB/CSTA/sendingServicesPermittedEnabled"));
    EXPECT_TRUE(CstaVytData::GetSBCAddresses().empty());
    EXPECT_EQ(CstaVytData::Keys().size(), 39u);
}

TEST_F(CstaVytDataTest, KeysSetInAnotherUnitAreConvertedOnce)
{
    config("Quv/Main/ContextAuditTimer = 3\nQuv/Sip/Timer_T1 = 250\nQuv/Main/OwnCountryCode =\n");
    EXPECT_EQ(CstaVytData::GetInt("Quv/Main/ContextAuditTimer"), 180000);
    EXPECT_EQ(CstaVytData::GetInt("Quv/Sip/Timer_T1"), 16000);
    EXPECT_EQ(CstaVytData::GetText("Quv/Main/OwnCountryCode"), "1");
    // Read again, the stored values are not converted a second time.
    CstaVytData::ReadAll();
    EXPECT_EQ(CstaVytData::GetInt("Quv/Main/ContextAuditTimer"), 180000);
    EXPECT_EQ(CstaVytData::GetInt("Quv/Sip/Timer_T1"), 16000);
    config("Quv/Main/ContextAuditTimer = 0\n");
    EXPECT_EQ(CstaVytData::GetInt("Quv/Main/ContextAuditTimer"), 0);
}

TEST_F(CstaVytDataTest, FlagsAreTrueOnlyForTheirExactPrefix)
{
    struct
    {
        const char* text;
        bool vytTrue;
        bool yes;
    } const cases[] = {
        {"VytTrue", true, false}, {"VytTrueish", true, false}, {"vyttrue", false, false}, {"true", false, false},
        {"", false, false},        {"YES", false, true},        {"YESno", false, true},   {"yes", false, false},
    };
    for (const auto& c : cases)
    {
        config(std::string("Quv/TLS_Disabled = ") + c.text + "\nwiB/CSTA/sendingServicesPermittedEnabled = " + c.text +
               "\n");
        EXPECT_EQ(CstaVytData::GetFlag("Quv/TLS_Disabled"), c.vytTrue) << "'" << c.text << "'";
        EXPECT_EQ(CstaVytData::GetFlag("wiB/CSTA/sendingServicesPermittedEnabled"), c.yes) << "'" << c.text << "'";
    }
}

// A key is found by its text wherever it is held, a flag read in place
// follows every new reading of the settings, an unknown or missing key
// reads as unset.
TEST_F(CstaVytDataTest, FlagsAreFoundByTheKeyTextAndFollowEachReading)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s", "Quv/TLS_Disabled");
    for (const char* text : {"VytTrue", "VytFalse", "VytTrue"})
    {
        config(std::string("Quv/TLS_Disabled = ") + text + "\n");
        EXPECT_EQ(CstaVytData::GetFlag(key), std::string(text) == "VytTrue") << text;
        EXPECT_EQ(CstaVytData::GetText(key), text);
    }
    std::snprintf(key, sizeof key, "%s", "Quv/TLS_Disabled/");
    EXPECT_FALSE(CstaVytData::GetFlag(key)) << "only the exact key";
    EXPECT_EQ(CstaVytData::GetText(key), "");
    EXPECT_FALSE(CstaVytData::GetFlag(nullptr));
    EXPECT_EQ(CstaVytData::GetText(nullptr), "");
    EXPECT_EQ(CstaVytData::GetInt(nullptr), 0);
    // Numbers read in place the same way.
    std::snprintf(key, sizeof key, "%s", "Quv/Sip/Timer_T1");
    for (const char* text : {"250", "500"})
    {
        config(std::string("Quv/Sip/Timer_T1 = ") + text + "\n");
        EXPECT_EQ(CstaVytData::GetInt(key), std::atoi(text) * 64) << text;
    }
}

TEST_F(CstaVytDataTest, TheListenersPacketPriorityIsACodePointOnlyForTheExactTypeDscp)
{
    struct
    {
        const char* type;
        int tos;
    } const cases[] = {{"DSCP", 104}, {"dscp", 26}, {"", 26}, {"DSCPX", 26}};
    cMsgIPAddress addr;
    addr.setIPAddress("127.0.0.1");
    for (const auto& c : cases)
    {
        config(std::string("Quv/IpPacketPriority/DSCPTOS/CSTA/Type = ") + c.type +
               "\nQuv/IpPacketPriority/DSCPTOS/CSTA/Value = 26\n");
        EXPECT_EQ(CstaTtud::BuildRegister(addr, false, "ctigate_G1").m_tos, c.tos) << "'" << c.type << "'";
    }
}

TEST_F(CstaVytDataTest, TheBorderControllerListIsSplitAtCommas)
{
    struct
    {
        const char* text;
        std::vector<std::string> list;
    } const cases[] = {
        {"10.0.0.1,10.0.0.2", {"10.0.0.1", "10.0.0.2"}},
        {"10.0.0.1,", {"10.0.0.1"}},
        {",10.0.0.2", {"", "10.0.0.2"}},
        {"a,,b", {"a", "", "b"}},
        {"a , b", {"a ", " b"}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        config(std::string("Quv/MobileClient/SBCList = ") + c.text + "\n");
        EXPECT_EQ(CstaVytData::GetSBCAddresses(), c.list) << "'" << c.text << "'";
    }
    // A re-read without the key replaces the whole list.
    config("Quv/MobileClient/SBCList = x,y\n");
    config("# none\n");
    EXPECT_TRUE(CstaVytData::GetSBCAddresses().empty());
}

TEST_F(CstaVytDataTest, AChangeReadsEveryKeyAndRunsOnlyItsOwnReaction)
{
    int registrations = 0;
    CstaVytData::SetReactions({[] { return false; }, nullptr, [&] { ++registrations; }});
    int tcp = 0;
    int tls = 0;

    // A new listener port replaces the rules with both current ports and
    // registers nothing; the other key set at the same time is read too.
    set("wiB/CSTA/ListenerPortNumber", "2040");
    set("wiB/CSTA/MaxCSTAConnections", "9");
    CstaVytData::ProcessChangeNotification("wiB/CSTA/ListenerPortNumber");
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tcp, 2040);
    EXPECT_EQ(tls, 1041);
    EXPECT_EQ(CstaVytData::GetInt("wiB/CSTA/MaxCSTAConnections"), 9);
    EXPECT_EQ(registrations, 0);

    set("wiB/CSTA/MTLSListenerPort", "2041");
    CstaVytData::ProcessChangeNotification("wiB/CSTA/MTLSListenerPort");
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tls, 2041);

    // A new packet priority registers the listeners again and leaves the rules.
    set("Quv/IpPacketPriority/DSCPTOS/CSTA/Type", "DSCP");
    set("wiB/CSTA/ListenerPortNumber", "3040");
    CstaVytData::ProcessChangeNotification("Quv/IpPacketPriority/DSCPTOS/CSTA/Type");
    EXPECT_EQ(registrations, 1);
    CstaVytData::ProcessChangeNotification("Quv/IpPacketPriority/DSCPTOS/CSTA/Value");
    EXPECT_EQ(registrations, 2);
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tcp, 2040);

    // Any other key: no reaction; a name is compared whole.
    CstaVytData::ProcessChangeNotification("wiB/CSTA/ListenerPortNumberX");
    CstaVytData::ProcessChangeNotification("Quv/Main/LongCallTime");
    EXPECT_EQ(registrations, 2);
    ASSERT_TRUE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(tcp, 2040);
}

TEST_F(CstaVytDataTest, AFailedRuleUpdateIsLoggedAndThePortsStay)
{
    set("wiB/CSTA/ListenerPortNumber", "70000");
    CstaVytData::ProcessChangeNotification("wiB/CSTA/ListenerPortNumber");
    int tcp = 0;
    int tls = 0;
    EXPECT_FALSE(SecPacketFilter::ReadCstaRules(tcp, tls));
    EXPECT_EQ(CstaVytData::GetInt("wiB/CSTA/ListenerPortNumber"), 70000);
}

TEST_F(CstaVytDataTest, ANewAuditPeriodRestartsTheAuditOnlyAfterTheFirstBackupStatus)
{
    bool startup = true;
    int restarts = 0;
    CstaVytData::SetReactions({[&] { return startup; }, [&] { ++restarts; }, nullptr});
    config("Quv/Main/ContextAuditTimer = 3\n");
    set("Quv/Main/ContextAuditTimer", "5");
    CstaVytData::ProcessChangeNotification("Quv/Main/ContextAuditTimer");
    EXPECT_EQ(CstaVytData::GetInt("Quv/Main/ContextAuditTimer"), 300000);
    EXPECT_EQ(restarts, 0);   // before the first backup status: the value only

    startup = false;
    set("Quv/Main/ContextAuditTimer", "7");
    CstaVytData::ProcessChangeNotification("Quv/Main/ContextAuditTimer");
    EXPECT_EQ(restarts, 1);
    // The reaction ran with the new period in force: the audit reads it.
    EXPECT_EQ(CstaVytData::GetInt("Quv/Main/ContextAuditTimer"), 420000);
    // Another key's change leaves an unchanged period alone.
    CstaVytData::ProcessChangeNotification("Quv/Main/LongCallTime");
    EXPECT_EQ(restarts, 1);
    set("Quv/Main/ContextAuditTimer", "0");
    CstaVytData::ProcessChangeNotification("Quv/Main/ContextAuditTimer");
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(CstaVytData::GetInt("Quv/Main/ContextAuditTimer"), 0);
}

TEST_F(CstaVytDataTest, EveryKeyIsWatchedUnderTheAliasUntilUnregistered)
{
    CstaVytData::CreateCstaVytData("ctigate_T9");
    for (const std::string& key : CstaVytData::Keys())
    {
        const std::vector<std::string> names = vyt::cfgListenersFor(key);
        EXPECT_NE(std::find(names.begin(), names.end(), "ctigate_T9"), names.end()) << key;
    }
    CstaVytData::UnregisterForNotifications();
    for (const std::string& key : CstaVytData::Keys())
    {
        const std::vector<std::string> names = vyt::cfgListenersFor(key);
        EXPECT_EQ(std::find(names.begin(), names.end(), "ctigate_T9"), names.end()) << key;
    }
}

namespace
{
constexpr int32_t FULL = 21;      // an application with every feature
constexpr int32_t PLAIN = 22;     // an application record, no features row
constexpr int32_t NONE = 23;      // a connection without an application record
constexpr int32_t INTERNAL = static_cast<int32_t>(0x80000001u);

class CstaAppQuestions : public CstaVytDataTest
{
protected:
    void SetUp() override
    {
        CstaVytDataTest::SetUp();
        SetCstaStoreDir(m_dir);
        DAL::dalSetDbPath(m_dir + "/node.db");
        CstaCacheCstaAppData::get_instance().reset();
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        CstaConnectionRecord::detachStore();
        CstaConnectionRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        connect(FULL, "127.0.0.31");
        connect(PLAIN, "127.0.0.32");
        connect(NONE, "127.0.0.33");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.31", SDAL::CSTA_APP_TYPE_EBG, "gw"), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.32", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.31", true, false), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.31", {true, true, true, 30, 45}), SDAL::SDAL_CSTA_OK);
        // The internal application's address.
        ASSERT_EQ(SDAL::sdalSeedCstaApp("0.0.0.0", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("0.0.0.0", true, false), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("0.0.0.0", {true, true, true, 30, 45}), SDAL::SDAL_CSTA_OK);
    }
    void TearDown() override
    {
        CstaConnectionRecord::detachStore();
        SetCstaReplicationSink(nullptr);
        CstaCacheCstaAppData::get_instance().keep(false);
        CstaVytDataTest::TearDown();
    }
    static void connect(int32_t handle, const char* remote)
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_remoteAddr.ip.setIPAddress(remote);
        r.m_remoteAddr.port = 40000;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1040;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r), 0);
    }
};
} // namespace

TEST_F(CstaAppQuestions, EachQuestionAnswersFromTheRecordOrItsDefault)
{
    config("wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n");
    struct
    {
        int32_t handle;
        bool sba, e911, v8, amb, ebg, consult;
        int32_t watchdog, heartbeat;
    } const cases[] = {
        {FULL, true, true, true, true, true, true, 30, 45},
        {PLAIN, false, false, false, false, false, false, 110, 120},
        {NONE, false, false, false, false, false, false, 110, 120},
        // The internal application: looked up as -1 (address 0.0.0.0) only
        // by the all-members-busy and consultation questions.
        {INTERNAL, false, false, false, true, false, true, 110, 120},
    };
    for (const auto& c : cases)
    {
        CstaCacheCstaAppData::get_instance().reset();
        EXPECT_EQ(CstaVytData::getCstaEnableSharedBridgedAppearances(c.handle), c.sba) << c.handle;
        EXPECT_EQ(CstaVytData::getCstaEnable911PrivateDataPresentation(c.handle), c.e911) << c.handle;
        EXPECT_EQ(CstaVytData::getCstaEnablePrivateDataPresentationV8(c.handle), c.v8) << c.handle;
        EXPECT_EQ(CstaVytData::getCstaEnableAllMembersBusyNotification(c.handle), c.amb) << c.handle;
        EXPECT_EQ(CstaVytData::GetPelantrovaEBG(c.handle), c.ebg) << c.handle;
        EXPECT_EQ(CstaVytData::GetConsultationCallOnHold(c.handle), c.consult) << c.handle;
        EXPECT_EQ(CstaVytData::GetHeartbeatWatchDogTimer(c.handle), c.watchdog) << c.handle;
        EXPECT_EQ(CstaVytData::GetHeartbeatTimer(c.handle), c.heartbeat) << c.handle;
    }
}

// As the main loop keeps them: a copy stays from one message to the next
// while the database is unchanged, a change is seen from the next message on,
// and a handle given to another application's address is read anew.
TEST_F(CstaAppQuestions, KeptSettingsFollowTheDataAndTheAddressFromTheNextMessageOn)
{
    auto& cache = CstaCacheCstaAppData::get_instance();
    cache.keep(true);
    // Two messages: the first one's reads open the database (which moves
    // its generation, as a commit does).
    for (int message = 0; message < 2; ++message)
    {
        EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 45);
        cache.reset();
    }
    const DAL::sDalAnsweredCounts before = DAL::dalAnsweredCounts();
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 45);
    const DAL::sDalAnsweredCounts after = DAL::dalAnsweredCounts();
    EXPECT_EQ(after.m_fromMemory + after.m_fromFile, before.m_fromMemory + before.m_fromFile)
        << "a kept copy asks the database nothing";
    ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.31", {true, true, true, 30, 46}), SDAL::SDAL_CSTA_OK);
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 45) << "within a message the first answer stands";
    cache.reset();
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 46) << "the next message sees the change";
    cache.reset();
    ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemory(FULL), 0);
    connect(FULL, "127.0.0.32");
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 120) << "the handle now belongs to the plain application";
    cache.reset();
    ASSERT_EQ(CstaConnectionRecord::delCstaConnectionRecordFromMemory(NONE), 0);
    connect(NONE, "127.0.0.31");
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(NONE), 46);
    cache.keep(false);
}

// The main loop keeps the settings and the device facts: an application's
// status written (at a connection change, at a status exchange) drops its
// kept settings, which are read again, and keeps every device's facts.
TEST_F(CstaAppQuestions, AnApplicationsStatusWrittenKeepsTheDeviceFacts)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "4100"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{1, 1, 0}), RSS::RSS_OK);
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    auto& settings = CstaCacheCstaAppData::get_instance();
    auto& flags = CstaCacheSubscriberFlags::get_instance();
    CstaDataStamp::fixPaths(true);
    settings.keep(true);
    flags.enable(true);
    const auto nextMessage = [&] {
        CstaDataStamp::refresh();
        settings.resetAt(CstaDataStamp::current().node);
        flags.resetAt(CstaDataStamp::current().node);
    };
    const auto asked = [] {
        const DAL::sDalAnsweredCounts c = DAL::dalAnsweredCounts();
        return c.m_fromMemory + c.m_fromFile;
    };
    for (int message = 0; message < 2; ++message)
    {
        nextMessage();
        EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 45);
        EXPECT_TRUE(isKeyset("4100"));
    }
    ASSERT_EQ(flags.size(), 1u);
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr("127.0.0.31");
    app.setCstaAppConnected(true);
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::updateCstaAppStatusData(app, SDAL::UPD_CONNECTED, false),
              SDAL::SDAL_CSTA_OK);
    nextMessage();
    EXPECT_EQ(flags.size(), 1u) << "the device facts stay";
    long before = asked();
    EXPECT_TRUE(isKeyset("4100"));
    EXPECT_EQ(asked(), before) << "a kept device fact asks the database nothing";
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 45);
    EXPECT_GT(asked(), before) << "the application's settings are read again";
    // A changed setting is still seen from the next message on.
    ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.31", {true, true, true, 30, 47}), SDAL::SDAL_CSTA_OK);
    nextMessage();
    EXPECT_EQ(CstaVytData::GetHeartbeatTimer(FULL), 47);
    EXPECT_EQ(flags.size(), 1u);
    // So is one written from outside the data layer, within a moment.
    ASSERT_TRUE(daltest::writeFromOtherProcess(DAL::dalDbPath(),
                                               "UPDATE sdal_csta_app_features SET hb_timer = 48 WHERE ip_addr = '127.0.0.31'"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int32_t timer = 0;
    do
    {
        nextMessage();
        timer = CstaVytData::GetHeartbeatTimer(FULL);
        std::this_thread::yield();
    } while (timer != 48 && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(timer, 48);
    flags.enable(false);
    settings.keep(false);
    CstaDataStamp::fixPaths(false);
}

TEST_F(CstaAppQuestions, SharedBridgedAppearancesNeedTheSystemSwitch)
{
    for (const char* setting : {"VytFalse", "vyttrue", ""})
    {
        config(std::string("wiB/CSTA/SharedBridgedAppearanceEnable = ") + setting + "\n");
        CstaCacheCstaAppData::get_instance().reset();
        EXPECT_FALSE(CstaVytData::getCstaEnableSharedBridgedAppearances(FULL)) << setting;
    }
}
