// The settings object and its configuration table over a real store file and
// real platform messaging (the test process registers as the node's
// transport dispatcher "ttudProc1" and captures the listening-point
// registrations): defaults, stored values to settings, clamps, failed reads,
// changes of single keys with their follow-up work, the queue ladder, the
// emergency mode, the body-type table, the authentication switch, the clean
// authentication requests and the change registration.
#include "FqdnRes.h"
#include "JNIWrapper.h"
#include "OpRtt.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTestDirs.h"
#include "sipAuthInfo.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnSend.h"
#include "sipCmnTrace.h"
#include "sipConnHdl.h"
#include "sipCtxType.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{
struct sReg
{
    bool reg = false;
    int32_t transport = 0;
    uint16_t port = 0;
    uint8_t tos = 0;
    int32_t ssl = 0;
    std::string addr;
};

class SipSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("sipsettings-");
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        ::setenv("VYT_LOG_DIR", (s_dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (s_dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "ttudProc1", 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl = cSipCmnControl();
        store("");
        drain();
    }
    void TearDown() override { sipCmnControl = *m_saved; }

    // Written and announced, as a change of the store is: a parse of the
    // last second is otherwise taken again while the generation stands.
    static void store(const std::string& text)
    {
        vyttest::writeFile(s_dir + "/config", text);
        vyt::cfgPublishGeneration(s_dir + "/config");
    }
    static void set(const std::string& key, const std::string& value)
    {
        std::string why;
        ASSERT_TRUE(vyt::cfgSetValue(s_dir + "/config", key, value, true, &why)) << why;
    }
    static void readAll()
    {
        ASSERT_EQ(sipVytCfgBeginParam(), 0);
        EXPECT_EQ(sipCmnControl.sipCmnReadConfig(), 0);
        sipVytCfgEndParam(sipCmnControl.lastReadCount());
    }
    // A changed key as the signalling manager hands it on.
    static bool change(const std::string& key, const std::string& value)
    {
        set(key, value);
        sipVytCfgBeginParam();
        const bool rest = sipCmnControl.sipCmnReReadConfig(key.c_str());
        sipVytCfgEndParam(1);
        return rest;
    }
    // A changed key of the signalling manager that the settings hold, as the
    // manager re-reads it: true when the key is one of them.
    static bool managerChange(const std::string& key, const std::string& value)
    {
        set(key, value);
        sipVytCfgBeginParam();
        int count = 0;
        const bool taken = sipCmnControl.sipCmnReReadManagerKey(key.c_str(), count);
        sipVytCfgEndParam(1);
        return taken;
    }
    static void drain()
    {
        std::vector<sReg> ignored;
        while (receive(ignored, 0))
        {
        }
    }
    static bool receive(std::vector<sReg>& out, int timeoutMs = 2000)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
            return false;
        sReg r;
        r.reg = static_cast<uint32_t>(msg.type) == SRS_TTUD_REGISTER_MSG;
        std::memcpy(&r.transport, buffer.data() + 8, 4);
        std::memcpy(&r.port, buffer.data() + 32, 2);
        cMsgIPAddress a;
        std::memcpy(static_cast<void*>(&a), buffer.data() + 12, sizeof(a));
        char text[IP_ADDRESS_TEXT_SIZE];
        r.addr = a.getIPAddressText(text, sizeof(text));
        if (r.reg)
        {
            r.tos = buffer[36];
            std::memcpy(&r.ssl, buffer.data() + 368, 4);
        }
        out.push_back(r);
        return true;
    }
    // Every registration message that arrives within a short wait.
    static std::vector<sReg> captured()
    {
        std::vector<sReg> out;
        if (!receive(out, 2000))
            return out;
        while (receive(out, 300))
        {
        }
        return out;
    }
    // Node 1, active instance, one own IPv4 address on the default path.
    static void node1Instance11()
    {
        cSipCmnControl& c = sipCmnControl;
        c.setInstanceKey(11);
        c.setOwnAliasName("uagate11");
        c.setVirtualAddresses("127.0.0.1", "", "127.0.0.2", "");
        c.setOwnAddresses("127.0.0.1", "127.0.0.2", "", "", false);
        // The same addresses in the store, for the address step of a read.
        set("SipAddress/1/IPv4", "127.0.0.1");
        set("SipServerAddress/1/IPv4", "127.0.0.2");
    }

    static inline std::string s_dir;
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST_F(SipSettingsTest, EmptyStoreGivesTheConstructorValues)
{
    cSipTestLog log;
    readAll();
    const cSipCmnControl& c = sipCmnControl;
    // Only the address step counts: it works without any key.
    EXPECT_EQ(c.lastReadCount(), 1);
    EXPECT_EQ(c.getT1(), 500);
    EXPECT_EQ(c.getT2(), 4000);
    EXPECT_EQ(c.getSipPort(0), 5060);
    EXPECT_EQ(c.getSipPort(1), 5061);
    EXPECT_EQ(c.getSipPort(2), 5161);
    EXPECT_EQ(c.m_maxCalls, 80000);
    EXPECT_EQ(c.m_maxTransactions, 30000);
    EXPECT_EQ(c.getInstanceKey(), 1);
    EXPECT_EQ(c.getContextType(), 65);
    EXPECT_TRUE(c.isSystemHealthCheck1());
    EXPECT_TRUE(c.isSystemHealthCheck2());
    EXPECT_TRUE(c.isUagateAutoRecovery());
    EXPECT_EQ(c.texts().protocolVersion, "2.0");
    EXPECT_EQ(c.texts().uaCstaProfile, "undefined");
    EXPECT_EQ(c.m_authClientQopPreference, 3);
    // Registration times: the current value is divided when the read fails.
    EXPECT_EQ(c.m_minRegisterTime, 9);
    EXPECT_EQ(c.m_transactionIdCounter.load(), 2147483647);
    EXPECT_EQ(c.m_ownTtudState, 4);
    EXPECT_EQ(c.m_partnerTtudState, 1);
    int32_t head[2];
    std::memcpy(head, c.getPluginParams(), sizeof(head));
    EXPECT_EQ(head[0], 31);
    EXPECT_EQ(head[1], 0);
    // Every key is missing: each keeps its default, none is reported.
    EXPECT_EQ(log.count("0x270014"), 0u);
}

// The default connection path at start: the failover path for a
// standby-start instance (12, 22) of a node pair that shares its addresses,
// else path 0.
TEST_F(SipSettingsTest, TheDefaultConnectionPathFollowsTheInstanceAndFailover)
{
    const int32_t saved = cConnHdl::defConnPath;
    struct sCase
    {
        int32_t key;
        const char* failover;  // nullptr: not stored
        int32_t path;
    };
    for (const sCase& k : {sCase{12, nullptr, 1}, sCase{22, "VytTrue", 1}, sCase{12, "VytFalse", 0},
                           sCase{11, "VytTrue", 0}, sCase{21, nullptr, 0}, sCase{33, "VytTrue", 0}})
    {
        store("");
        if (k.failover != nullptr)
            set("SipAddress/Failover", k.failover);
        sipCmnControl = cSipCmnControl();
        sipCmnControl.setInstanceKey(k.key);
        cConnHdl::defConnPath = 7;
        readAll();
        EXPECT_EQ(cConnHdl::defConnPath, k.path) << k.key << " " << (k.failover ? k.failover : "-");
    }
    cConnHdl::defConnPath = saved;
}

TEST_F(SipSettingsTest, StoredValuesBecomeSettings)
{
    store("Quv/TCG/OfficeCode = 4930\n"
          "Quv/TCG/SystemHealthCheck1 = no\n"
          "Quv/Sip/AllowedMobileUserAgentTypes = PhoneA,phoneB\n"
          "Quv/Sip/BestEffortSRTP = VytTrue\n"
          "Quv/Sip/ProtocolVersion = 2.1\n"
          "Quv/Sip/Timer_T1 = 250\n"
          "Quv/Sip/Timer_T2 = 0\n"
          "Quv/Sip/Timer_T4 = 3000\n"
          "Quv/MobileClient/YRVOMutualAuth = VytTrue\n"
          "Quv/Sip/AuthClientQopPreference = 258\n"
          "Quv/Sip/SubscribeNotifyElementStateTimer = 300001\n"
          "Quv/Sip/Min_Register_Time = 3600000\n"
          "Quv/Sip/YRVO_Extended_Register_Time = 999\n"
          "Quv/Sip/SetRUriToTelUri = 2\n"
          "Quv/Sip/PhoneUserParameter = 2\n"
          "Quv/Sip/IpPort = 5070\n"
          "Quv/Sip/IpPortTLS = 70000\n"
          "Quv/IpPacketPriority/DSCPTOS/SIP/Type = DSCP\n"
          "Quv/IpPacketPriority/DSCPTOS/SIP/Value = 46\n"
          "Quv/Sip/CentralSbcSupport = VytTrue\n"
          "Quv/Main/MaxEPsInAssociationChain = 7\n"
          "Quv/Sip/RandomizeExpirationPercent = 10\n"
          "Quv/Sip/1/DummyConnectionIpAddr = 127.0.0.1\n"
          "Quv/Sip/ResponsibleDomains = Example.com,b.example\n"
          "Quv/Sip/KeysetDeflectTransactionsTimeOut = -1\n"
          "Quv/Main/EmergencyMode = 3\n"
          "Quv/Main/MlppEnable = YES\n"
          "Quv/Usc/EnableQoSCDRs = VytFalse\n"
          "SSL/SsoKeyStorePath = /keys\n"
          "SSL/SsoKeyStoreName = sso.pem\n"
          "Quv/Sip/UaCstaEnable = garbage\n");
    readAll();
    const cSipCmnControl& c = sipCmnControl;
    EXPECT_EQ(c.getHealthCheckPrefix(1), "49301");
    EXPECT_EQ(c.getHealthCheckPrefix(4), "49304");
    EXPECT_FALSE(c.isSystemHealthCheck1());
    EXPECT_EQ(c.getAllowedMobileUserAgentTypes(), (std::vector<std::string>{"phonea", "phoneb"}));
    EXPECT_TRUE(c.m_bestEffortSRTP);
    EXPECT_EQ(c.texts().protocolVersion, "2.1");
    EXPECT_EQ(c.getT1(), 250);
    EXPECT_EQ(c.getT2(), 4000);   // 0 refused
    EXPECT_EQ(c.getT4(), 3000);
    EXPECT_TRUE(c.auth().m_yrvoMutualAuth);
    EXPECT_EQ(c.m_authClientQopPreference, 2);   // kept in 8 bits
    EXPECT_EQ(c.m_subscribeNotifyElementStateTimer, 60000);
    EXPECT_EQ(c.m_minRegisterTime, 3600);
    EXPECT_EQ(c.m_yrvoExtendedRegisterTime, 0);
    EXPECT_TRUE(c.m_setRUriToTelUri);
    EXPECT_EQ(c.m_phoneUserParameter, 2);
    EXPECT_EQ(c.getSipPort(0), 5070);
    EXPECT_EQ(c.getSipPort(1), 5061);   // outside 1..65535: kept
    EXPECT_EQ(c.m_dsTos, 184);
    EXPECT_EQ(c.getMaxEPsInAssociationChain(), 5);
    EXPECT_DOUBLE_EQ(c.m_randomizeExpiration, 0.10);
    EXPECT_EQ(c.texts().dummyConnIpAddr[0], "127.0.0.1");
    EXPECT_EQ(c.texts().responsibleDomains, (std::list<std::string>{"example.com", "b.example"}));
    EXPECT_EQ(c.m_keysetDeflectTransactionsTimeOut, 30000u);
    EXPECT_TRUE(c.isPSAPmodeEnabled());
    EXPECT_TRUE(c.isMLPPEnabled());
    EXPECT_FALSE(c.isFeatureQoSCDRsEnabled());
    EXPECT_EQ(c.getSsoDecryptionFile(), "/keys/sso.pem");
    EXPECT_TRUE(c.m_uaCstaEnable);   // any text but VytFalse/NO
}

// The single-sign-on files: at start path and name are joined whatever they
// hold; a change to an empty path clears the file instead of keeping the
// old one, and a non-empty path takes the name key with it.
TEST_F(SipSettingsTest, SingleSignOnFilesAtStartAndOnChange)
{
    store("SSL/SsoKeyStorePath = \n"
          "SSL/SsoKeyStoreName = sso.pem\n"
          "Quv/CDM/PublicCertificateStore = /certs\n"
          "SSL/SsoVerifyCertificateName = \n");
    readAll();
    EXPECT_EQ(sipCmnControl.getSsoDecryptionFile(), "/sso.pem");
    EXPECT_EQ(sipCmnControl.getSsoVerificationFile(), "/certs/");

    set("SSL/SsoKeyStorePath", "/keys");
    EXPECT_FALSE(change("SSL/SsoKeyStoreName", "other.pem"));
    EXPECT_EQ(sipCmnControl.getSsoDecryptionFile(), "/keys/other.pem");
    EXPECT_FALSE(change("SSL/SsoKeyStorePath", ""));
    EXPECT_EQ(sipCmnControl.getSsoDecryptionFile(), "");
    EXPECT_FALSE(change("SSL/SsoKeyStoreName", "third.pem"));
    EXPECT_EQ(sipCmnControl.getSsoDecryptionFile(), "");

    EXPECT_FALSE(change("Quv/CDM/PublicCertificateStore", ""));
    EXPECT_EQ(sipCmnControl.getSsoVerificationFile(), "");
    set("Quv/CDM/PublicCertificateStore", "/trust");
    EXPECT_FALSE(change("SSL/SsoVerifyCertificateName", "ca.pem"));
    EXPECT_EQ(sipCmnControl.getSsoVerificationFile(), "/trust/ca.pem");
}

TEST_F(SipSettingsTest, ClampsAndEdgeValues)
{
    struct
    {
        const char* key;
        const char* value;
        int expected;
        int (*get)();
    } const cases[] = {
        {"Quv/Sip/SubscribeNotifyElementStateTimer", "9999", 60000,
         [] { return sipCmnControl.m_subscribeNotifyElementStateTimer; }},
        {"Quv/Sip/SubscribeNotifyElementStateTimer", "10000", 10000,
         [] { return sipCmnControl.m_subscribeNotifyElementStateTimer; }},
        {"Quv/Sip/SubscribeNotifyElementStateTimer", "300000", 300000,
         [] { return sipCmnControl.m_subscribeNotifyElementStateTimer; }},
        {"Quv/Main/MaxEPsInAssociationChain", "-3", 1, [] { return sipCmnControl.getMaxEPsInAssociationChain(); }},
        {"Quv/Main/MaxEPsInAssociationChain", "0", 0, [] { return sipCmnControl.getMaxEPsInAssociationChain(); }},
        {"Quv/Sip/Min_Register_Time", "999", 0, [] { return sipCmnControl.m_minRegisterTime; }},
        {"Quv/IpPacketPriority/DSCPTOS/SIP/Value", "184", 184, [] { return int{sipCmnControl.m_dsTos}; }},
        {"Quv/Main/EmergencyMode", "4", 0, [] { return sipCmnControl.E911Mode(); }},
        {"Quv/Main/EmergencyMode", "-1", 0, [] { return sipCmnControl.E911Mode(); }},
        {"Quv/Main/EmergencyMode", "2", 2, [] { return sipCmnControl.E911Mode(); }},
    };
    for (const auto& c : cases)
    {
        sipCmnControl = cSipCmnControl();
        store(std::string(c.key) + " = " + c.value + "\n");
        readAll();
        EXPECT_EQ(c.get(), c.expected) << c.key << " = " << c.value;
    }
    EXPECT_TRUE(sipCmnControl.isESRPmodeEnabled());
    EXPECT_FALSE(sipCmnControl.isPSAPmodeEnabled());

    // Central SBC support off: one endpoint whatever the key says.
    sipCmnControl = cSipCmnControl();
    store("Quv/Sip/CentralSbcSupport = VytFalse\nQuv/Main/MaxEPsInAssociationChain = 4\n");
    readAll();
    EXPECT_EQ(sipCmnControl.getMaxEPsInAssociationChain(), 1);
}

TEST_F(SipSettingsTest, BadValuesKeepTheSettingAndAreLogged)
{
    cSipTestLog log;
    store("Quv/Sip/Timer_T1 = soon\nQuv/Sip/sip_max_calls = 12x\n");
    readAll();
    EXPECT_EQ(sipCmnControl.getT1(), 500);
    EXPECT_EQ(sipCmnControl.m_maxCalls, 80000);
    EXPECT_EQ(log.count("Failed to read VYT parameter Quv/Sip/Timer_T1"), 1u);
    EXPECT_EQ(log.count("Failed to read VYT parameter Quv/Sip/sip_max_calls"), 1u);
}

TEST_F(SipSettingsTest, ChangedKeysAndUnknownNames)
{
    readAll();
    EXPECT_TRUE(sipCmnControl.sipCmnReReadConfig("Quv/Sip/NotOurs"));
    EXPECT_TRUE(sipCmnControl.sipCmnReReadConfig("Quv/Main/node1PhyIpAddr"));   // start-up only
    EXPECT_FALSE(change("Quv/Sip/Timer_T2", "8000"));
    EXPECT_EQ(sipCmnControl.getT2(), 8000);
    EXPECT_EQ(sipCmnControl.getT4(), 5000);
    // Timer T4, the user=phone mode and UPDATE support are the signalling
    // manager's keys: the library leaves their change to the manager, which
    // re-reads them through sipCmnReReadManagerKey.
    for (const char* key : {"Quv/Sip/Timer_T4", "Quv/Sip/PhoneUserParameter", "Quv/Sip/SipUpdateSupported"})
        EXPECT_TRUE(change(key, "2")) << key;
    EXPECT_FALSE(managerChange("Quv/Sip/Timer_T2", "8000")) << "not a manager key";
    EXPECT_FALSE(sipCmnControl.m_sipUpdateSupported);
    EXPECT_EQ(sipCmnControl.getT4(), 5000);
    EXPECT_EQ(sipCmnControl.m_phoneUserParameter, 1);
    EXPECT_TRUE(managerChange("Quv/Sip/Timer_T4", "7000"));
    EXPECT_EQ(sipCmnControl.getT4(), 7000);
    EXPECT_TRUE(managerChange("Quv/Sip/Timer_T4", "-1"));   // refused: the value before stays
    EXPECT_EQ(sipCmnControl.getT4(), 7000);
    EXPECT_TRUE(managerChange("Quv/Sip/PhoneUserParameter", "2"));
    EXPECT_EQ(sipCmnControl.m_phoneUserParameter, 2);
    EXPECT_TRUE(managerChange("Quv/Sip/SipUpdateSupported", "VytTrue"));
    EXPECT_TRUE(sipCmnControl.m_sipUpdateSupported);

    // The mobile list goes on a change even when the new value cannot be read.
    EXPECT_FALSE(change("Quv/Sip/AllowedMobileUserAgentTypes", "a,b"));
    EXPECT_EQ(sipCmnControl.getAllowedMobileUserAgentTypes().size(), 2u);
    const std::vector<std::string>& held = sipCmnControl.getAllowedMobileUserAgentTypes();
    store("");
    EXPECT_FALSE(sipCmnControl.sipCmnReReadConfig("Quv/Sip/AllowedMobileUserAgentTypes"));
    EXPECT_TRUE(sipCmnControl.getAllowedMobileUserAgentTypes().empty());
    EXPECT_EQ(held.size(), 2u);   // a reader's reference outlives the change

    // Central SBC support switched on reads the chain limit again.
    EXPECT_FALSE(change("Quv/Sip/CentralSbcSupport", "VytFalse"));
    EXPECT_EQ(sipCmnControl.getMaxEPsInAssociationChain(), 1);
    set("Quv/Main/MaxEPsInAssociationChain", "9");
    EXPECT_FALSE(change("Quv/Sip/CentralSbcSupport", "VytTrue"));
    EXPECT_EQ(sipCmnControl.getMaxEPsInAssociationChain(), 5);

    // The drop threshold recomputes the ladder.
    EXPECT_FALSE(change("Quv/Sip/drop_parseQ_threshold", "9000"));
    EXPECT_EQ(sipCmnControl.m_setParseThresh_l2, 9200u);
    EXPECT_EQ(sipCmnControl.m_setParseDropThresh, 9000u);
}

// The name-resolution keys from the store, at start and on change: the
// responsible-domain list is built from its key (this node's address
// accepted), the resolver's black-list time follows its key, name-service
// caching switches the cache off, and a change of the dump key writes the
// cache file under the process's alias.
TEST_F(SipSettingsTest, NameResolutionKeysReachTheDomainListTheResolverAndTheDump)
{
    node1Instance11();
    set("Quv/Sip/WildcardedResponsibleDomains", "mine.example:A<127.0.0.1>,other.example:A<192.0.2.1>");
    set("Quv/FqdnRes/BlacklistedFqdnTimeout", "120");
    readAll();
    ASSERT_EQ(m_yocWildCardFqdns.size(), 1u);
    EXPECT_EQ(m_yocWildCardFqdns[0].m_fqdn, "mine.example");
    EXPECT_STREQ(m_yocWildCardFqdns[0].m_socketData.m_host1, "127.0.0.1");
    EXPECT_EQ(FQDNRES::FqdnResBlacklistModifier::getBlacklistTimeout(), 120u);
    EXPECT_FALSE(sipCmnControl.useNSCDForDNSLookup());
    cSocketData d;
    ASSERT_EQ(sipGet_A_RecordsfromMap("a.Mine.example", d, "test"), 0);
    EXPECT_STREQ(d.m_host1, "127.0.0.1");

    EXPECT_FALSE(change("Quv/Sip/WildcardedResponsibleDomains", "Yours.example:A<127.0.0.2>"));
    ASSERT_EQ(m_yocWildCardFqdns.size(), 1u);
    EXPECT_EQ(m_yocWildCardFqdns[0].m_fqdn, "yours.example");
    EXPECT_FALSE(change("Quv/FqdnRes/BlacklistedFqdnTimeout", "45"));
    EXPECT_EQ(FQDNRES::FqdnResBlacklistModifier::getBlacklistTimeout(), 45u);
    EXPECT_FALSE(change("Quv/Sip/UseNSCDForDNSLookup", "VytTrue"));
    EXPECT_TRUE(sipCmnControl.useNSCDForDNSLookup());
    EXPECT_FALSE(change("Quv/Sip/UseNSCDForDNSLookup", "VytFalse"));

    const std::string dump = s_dir + "/log/ep.fqdn.uagate11.result.txt";
    std::filesystem::remove(dump);
    EXPECT_FALSE(change("Quv/Sip/SipDumpFQDNHeap", "1"));
    EXPECT_TRUE(std::filesystem::exists(dump));

    EXPECT_FALSE(change("Quv/Sip/WildcardedResponsibleDomains", ""));
    EXPECT_TRUE(m_yocWildCardFqdns.empty());
    EXPECT_FALSE(change("Quv/FqdnRes/BlacklistedFqdnTimeout", "3600"));
}

// Keys whose change traces the value taken over (the operator follows a
// changed feature switch in the trace).
TEST_F(SipSettingsTest, ChangedFeatureSwitchesTraceTheirNewValue)
{
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0xFFFFFFFFu);
    const auto traced = [](const std::string& needle) {
        std::ifstream in(OpRttTraceFilePath());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    };
    struct sCase
    {
        const char* key;
        const char* value;
        const char* text;
    };
    const sCase cases[] = {
        {"Quv/Sip/BestEffortSRTP", "VytFalse", "retrieve Best Effort SRTP MIKEY success"},
        {"Quv/Sip/BestEffortSRTPSDES", "VytFalse", "retrieve Best Effort SRTP SDES success"},
        {"Quv/Sip/VerifyResponsibleDomains", "VytTrue", " setVerifyResponsibleDomains=1"},
        {"Quv/Sip/AccessTokenLifeTime", "777", "m_accessTokenLifeTime=(777)"},
        {"Quv/Main/YOCOperatingAsASSIPAppliance", "VytTrue", "m_AsSipAppliance[1]"},
        {"Quv/Sip/AsSipUcNetworkName", "ucnet", "m_UcNetworkName[ucnet]"},
        {"Quv/Sip/AsSipUcScNetworkName", "scnet", "m_UcScNetworkName[scnet]"},
        {"Quv/Sip/enable_security_notification_3rd_party_devices", "VytTrue", "m_secure3rdParty[1]"},
        {"Quv/Main/MlppEnable", "VytTrue", "m_mllpFeature[1]"},
        {"Quv/Main/EmergencyCallPreemptionEnable", "VytTrue", "m_ecpFeature[1]"},
        {"Quv/Sip/CleanAuthentication", "VytFalse", "m_cleanAuthentication=(0), CSBC="},
    };
    for (const sCase& c : cases)
    {
        const std::size_t before = traced(c.text);
        EXPECT_FALSE(change(c.key, c.value)) << c.key;
        EXPECT_EQ(traced(c.text), before + 1) << c.key;
    }
    EXPECT_TRUE(sipCmnControl.getAsSipAppliance());
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

// The user=phone mode reports its read by its own name, in the process
// core's line form: the value at INFO (at start the default for a key that
// is not stored), a value that cannot be read at ERROR with the store's
// result; on change in the change handler's wording.
TEST_F(SipSettingsTest, TheUserPhoneModeReportsItsReadByName)
{
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    const auto lineWith = [](std::size_t from, const std::string& needle) {
        std::ifstream in(OpRttTraceFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = all.find(needle, from);
        if (at == std::string::npos)
            return std::string();
        const std::size_t begin = all.rfind('\n', at);
        return all.substr(begin == std::string::npos ? 0 : begin + 1, at - (begin == std::string::npos ? 0 : begin + 1));
    };
    const auto size = [] {
        std::ifstream in(OpRttTraceFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    struct sCase
    {
        const char* stored;      // the value stored before the read ("" none)
        const char* changedTo;   // null: the start read
        const char* text;
        const char* level;
        int32_t setting;
    };
    const sCase cases[] = {
        {"2", nullptr, "] UAGATE: sipReadconfigFromVyt: SipPhoneUserParameter =2", "[INFO: ", 2},
        {"", nullptr, "] UAGATE: sipReadconfigFromVyt: SipPhoneUserParameter =1", "[INFO: ", 1},
        {"x", nullptr, "] ERROR: sipReadconfigFromVyt: Failed to read SipPhoneUserParameter parm; vytRetval=1",
         "[ERROR: ", 1},
        {"0", "3", "] UAGATE: sipReReadconfigFromVyt: SipPhoneUserParameter parm =3", "[INFO: ", 0},
        {"0", "x", "] ERROR: sipReReadconfigFromVyt: Failed to read SipPhoneUserParameter parm; vytRetval=1",
         "[ERROR: ", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.stored) + (c.changedTo != nullptr ? std::string(" -> ") + c.changedTo : ""));
        store(c.stored[0] != '\0' ? std::string("Quv/Sip/PhoneUserParameter = ") + c.stored + "\n" : "");
        sipCmnControl = cSipCmnControl();
        std::size_t mark = size();
        readAll();
        if (c.changedTo != nullptr)
        {
            mark = size();
            managerChange("Quv/Sip/PhoneUserParameter", c.changedTo);
        }
        const std::string head = lineWith(mark, c.text);
        ASSERT_FALSE(head.empty()) << c.text;
        EXPECT_NE(head.find(c.level), std::string::npos) << head;
        EXPECT_EQ(sipCmnControl.m_phoneUserParameter, c.setting);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

TEST_F(SipSettingsTest, PortChangesRegisterAtTheDispatcher)
{
    node1Instance11();
    readAll();
    drain();
    auto expectRegs = [](std::vector<sReg> got, std::vector<std::pair<bool, uint16_t>> want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ(got[i].reg, want[i].first) << i;
            EXPECT_EQ(got[i].port, want[i].second) << i;
        }
    };
    // 5060 -> 5070: UDP and TCP, normal and server-to-server; nothing removed.
    EXPECT_FALSE(change("Quv/Sip/IpPort", "5070"));
    expectRegs(captured(), {{true, 5070}, {true, 5070}, {true, 5070}, {true, 5070}});
    // 5070 -> 5080: the old port goes, the new one comes.
    EXPECT_FALSE(change("Quv/Sip/IpPort", "5080"));
    expectRegs(captured(), {{false, 5070}, {false, 5070}, {false, 5070}, {false, 5070},
                            {true, 5080}, {true, 5080}, {true, 5080}, {true, 5080}});
    // Back to the standard port: only the old one goes.
    EXPECT_FALSE(change("Quv/Sip/IpPort", "5060"));
    expectRegs(captured(), {{false, 5080}, {false, 5080}, {false, 5080}, {false, 5080}});
    // Unchanged: nothing.
    EXPECT_FALSE(change("Quv/Sip/IpPort", "5060"));
    std::vector<sReg> none;
    EXPECT_FALSE(receive(none, 300));

    // Mutual TLS to the TLS port on a single-address system: no change.
    sipCmnControl.setOwnAddresses("127.0.0.1", "127.0.0.1", "", "", true);
    cSipTestLog log;
    EXPECT_FALSE(change("Quv/Sip/IpPortMTLS", "5061"));
    EXPECT_EQ(sipCmnControl.getSipPort(2), 5161);
    EXPECT_FALSE(receive(none, 300));
}

TEST_F(SipSettingsTest, PacketPriorityChangeRegistersEverythingAgainOnce)
{
    store("Quv/IpPacketPriority/DSCPTOS/SIP/Type = DSCP\nQuv/IpPacketPriority/DSCPTOS/SIP/Value = 46\n");
    node1Instance11();
    readAll();
    drain();
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0xFFFFFFFFu);
    const auto applied = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find("DSCP value: m_dsTos = ") != std::string::npos ? 1 : 0;
        return n;
    };
    const std::size_t before = applied();
    // The same resulting byte: nothing happens, nothing is traced.
    EXPECT_FALSE(change("Quv/IpPacketPriority/DSCPTOS/SIP/Value", "46"));
    std::vector<sReg> none;
    EXPECT_FALSE(receive(none, 300));
    EXPECT_EQ(applied(), before);
    // A new byte: every listening point again, carrying it, traced once.
    EXPECT_FALSE(change("Quv/IpPacketPriority/DSCPTOS/SIP/Value", "10"));
    std::vector<sReg> got = captured();
    ASSERT_FALSE(got.empty());
    for (const sReg& r : got)
    {
        EXPECT_TRUE(r.reg);
        EXPECT_EQ(r.tos, 40);
    }
    EXPECT_EQ(sipCmnControl.m_dsTos, 40);
    EXPECT_EQ(applied(), before + 1);

    // Another type compares the value as configured: 296 is stored as the
    // byte 40 it leaves, yet differs from 40 and is applied.
    EXPECT_FALSE(change("Quv/IpPacketPriority/DSCPTOS/SIP/Type", "TOS"));
    drain();
    EXPECT_EQ(sipCmnControl.m_dsTos, 10);
    EXPECT_FALSE(change("Quv/IpPacketPriority/DSCPTOS/SIP/Value", "40"));
    drain();
    EXPECT_FALSE(change("Quv/IpPacketPriority/DSCPTOS/SIP/Value", "296"));
    got = captured();
    ASSERT_FALSE(got.empty());
    for (const sReg& r : got)
        EXPECT_EQ(r.tos, 40);
    EXPECT_EQ(sipCmnControl.m_dsTos, 40);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

// Which listening address each instance registers, and whether at all: the
// instance key, the switch-source flags of the normal and the
// server-to-server interfaces and the partner dispatcher's state. The
// partner's dispatcher process is this test process too, so its
// registrations arrive here, with the partner's address.
TEST_F(SipSettingsTest, RegistrationByInstanceAndPartnerState)
{
    node1Instance11();
    set("SipAddress/2/IPv4", "127.0.0.3");
    set("SipAddress/2/CmgrProc", "ttudProc1");
    set("SipServerAddress/2/IPv4", "127.0.0.4");
    set("SipServerAddress/2/CmgrProc", "ttudProc1");
    readAll();
    drain();
    struct
    {
        int32_t key;
        bool normalSwitch;
        bool s2sSwitch;
        int32_t partnerState;
        int normalResult;
        const char* normalAddr;   // "" nothing registered
        int s2sResult;
        const char* s2sAddr;
    } const cases[] = {
        {11, false, false, 1, 0, "127.0.0.1", 0, "127.0.0.2"},   // default path
        {11, true, true, 1, 0, "127.0.0.1", 0, "127.0.0.2"},     // own address
        {21, true, false, 4, 0, "127.0.0.1", 0, "127.0.0.2"},
        {12, false, false, 1, 0, "127.0.0.1", 0, "127.0.0.2"},
        {12, true, true, 4, 0, "127.0.0.3", 0, "127.0.0.4"},     // the partner's address
        {12, true, false, 1, 0, "", 0, ""},                      // partner down: nothing
        {12, false, true, 4, 0, "127.0.0.1", 0, "127.0.0.4"},
        {22, true, true, 1, 0, "", 0, ""},
        {22, false, true, 1, 0, "127.0.0.1", 0, ""},
        {22, true, false, 4, 0, "127.0.0.3", 0, "127.0.0.2"},
        {33, false, false, 4, 1, "", 1, ""},                     // dump mode: no signalling instance
        {33, true, true, 1, 1, "", 1, ""},
    };
    cSipCmnControl& c = sipCmnControl;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::to_string(k.key) + " switch " + std::to_string(k.normalSwitch) + "/" +
                     std::to_string(k.s2sSwitch) + " partner " + std::to_string(k.partnerState));
        c.setInstanceKey(k.key);
        c.m_switchSourceIp = k.normalSwitch;
        c.m_switchSourceIpServer2Server = k.s2sSwitch;
        c.m_partnerTtudState = k.partnerState;
        for (bool s2s : {false, true})
        {
            const int rc = s2s ? c.sipDispatcherRegisterServer2Server() : c.sipDispatcherRegister();
            EXPECT_EQ(rc, s2s ? k.s2sResult : k.normalResult) << "s2s " << s2s;
            const std::string want = s2s ? k.s2sAddr : k.normalAddr;
            if (want.empty())
            {
                std::vector<sReg> none;
                EXPECT_FALSE(receive(none, 300)) << "s2s " << s2s;
                continue;
            }
            // UDP, TCP, TLS and mutual TLS on IPv4 (no IPv6 address).
            const std::vector<sReg> got = captured();
            ASSERT_EQ(got.size(), 4u) << "s2s " << s2s;
            for (const sReg& r : got)
                EXPECT_EQ(r.addr, want) << "s2s " << s2s;
            EXPECT_EQ(got[2].ssl, s2s ? SSL_TYPE_MUTUAL : SSL_TYPE_NORMAL);
            EXPECT_EQ(got[3].ssl, SSL_TYPE_MUTUAL);
            EXPECT_EQ(got[3].port, 5161);
        }
    }
    // One address for normal and server-to-server traffic: no TLS-port
    // registration on the server-to-server interfaces.
    c.setInstanceKey(11);
    c.setOwnAddresses("127.0.0.1", "127.0.0.1", "", "", true);
    c.updateInterfaces([](cSmNetworkInterfaces&, cSmNetworkInterfaces& s) {
        s.setIpAddr(cSmNetworkInterfaces::NODE_1_PRIM, "127.0.0.1");
    });
    EXPECT_EQ(c.sipDispatcherRegisterServer2Server(), 0);
    const std::vector<sReg> three = captured();
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].transport, WIB_TT_UDP);
    EXPECT_EQ(three[1].transport, WIB_TT_TCP);
    EXPECT_EQ(three[2].port, 5161);
}

// The standby instance of node 2 of a pair that shares its addresses (the
// fail-over flag at its default) registers group 1's address at node 1's
// transport, named with its node as every send from node 2 to it is, and
// only while that transport runs: node 2 has no transport of node 1's
// name, and a start that failed on it was started again and again. The
// test process plays node 1's transport: both groups' aliases lead to it.
TEST_F(SipSettingsTest, TheStandbyOfAPairSharingItsAddressesRegistersAtThePartnersTransportWhileItRuns)
{
    vyttest::writeFile(s_dir + "/run/aliases",
                       "alias ttudGroup1 backup ttudProc1@1:4:1\nalias ttudGroup2 backup ttudProc1@1:4:1\n");
    struct sCase
    {
        const char* what;
        int32_t node;
        int32_t key;
        int32_t partnerState;
        const char* ownTransport;   // the own node's transport name
        const char* registered;     // "" nothing arrives
    } const cases[] = {
        {"node 2 standby, node 1's transport runs", 2, 12, 4, "ttudGroup2", "127.0.0.1"},
        {"node 2 standby, node 1's transport does not run", 2, 12, 1, "ttudGroup2", ""},
        {"node 1 active", 1, 11, 1, "ttudGroup1", "127.0.0.1"},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        store("");
        set("SipAddress/1/IPv4", "127.0.0.1");
        set("SipAddress/2/IPv4", "127.0.0.3");
        sipCmnControl = cSipCmnControl();
        cSipCmnControl& c = sipCmnControl;
        c.setInstanceKey(k.key);
        c.setOwnAliasName(k.key == 11 || k.key == 12 ? "uagate_G1" : "uagate_G2");
        c.setNodeNumber(k.node);
        c.setContextType(k.node == 2 ? 79 : 65);
        readAll();
        // The transport of each path as the signalling manager names them.
        const std::string partner = k.node == 2 ? "ttudGroup1" : "ttudGroup2";
        c.setTtudAlias(0, k.ownTransport);
        c.setTtudAlias(1, partner);
        c.setTtudAlias(2, k.node == 1 ? k.ownTransport : partner);
        c.setTtudAlias(3, k.node == 2 ? k.ownTransport : partner);
        drain();
        c.m_partnerTtudState = k.partnerState;
        EXPECT_EQ(c.sipDispatcherRegister(), 0);
        if (*k.registered == '\0')
        {
            std::vector<sReg> none;
            EXPECT_FALSE(receive(none, 300));
        }
        else
        {
            // UDP, TCP, TLS and mutual TLS on IPv4.
            const std::vector<sReg> got = captured();
            ASSERT_EQ(got.size(), 4u);
            for (const sReg& r : got)
                EXPECT_EQ(r.addr, k.registered);
        }
    }
    std::filesystem::remove(s_dir + "/run/aliases");
}

TEST_F(SipSettingsTest, QueueLadder)
{
    cSipCmnControl& c = sipCmnControl;
    c.setParseQThresh(2000, 9000, 10000);
    const uint32_t want[] = {2000, 3400, 4800, 6200, 7600, 9200, 9400, 9600, 9800, 10000};
    const uint32_t got[] = {c.m_setParseThresh_l1,   c.m_setParseThresh_l1_1, c.m_setParseThresh_l1_2,
                            c.m_setParseThresh_l1_3, c.m_setParseThresh_l1_4, c.m_setParseThresh_l2,
                            c.m_setParseThresh_l3,   c.m_setParseThresh_l4,   c.m_setParseThresh_l5,
                            c.m_setParseThresh_l6};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], want[i]) << i;
    // The default drop threshold lies below the first level: the lower steps
    // work on the wrapped difference and land far above the maximum.
    c.setQueueThresholds();
    EXPECT_EQ(c.m_setParseThresh_l1_1, 2000u + static_cast<uint32_t>((900u - 2000u) * 20u) / 100u);
    EXPECT_GT(c.m_setParseThresh_l1_1, 42000000u);
    EXPECT_EQ(c.m_setParseThresh_l2, 900u + (9100u * 20u) / 100u);
}

TEST_F(SipSettingsTest, EmergencyBodyTypes)
{
    EXPECT_EQ(sipCmnControl.getPudTypeForXmlType("EmergencyCallData.SubsriberInfo+xml"), 59);
    EXPECT_EQ(sipCmnControl.getPudTypeForXmlType("common-alerting-protocol+xml"), 66);
    EXPECT_EQ(sipCmnControl.getPudTypeForXmlType("EmergencyCallData.SubscriberInfo+xml"), 0);
    EXPECT_EQ(sipCmnControl.getPudTypeForXmlType("emergencycalldata.providerinfo+xml"), 0);
    EXPECT_EQ(sipCmnControl.getPudTypeForXmlType(nullptr), 0);
}

TEST_F(SipSettingsTest, AuthenticationSwitchedOffEmptiesTheTableOnce)
{
    AuthInfoTableInit();
    auto add = [](const char* key) {
        auto* e = new cSipAuthInfo();
        e->setKey(key);
        std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
        ASSERT_EQ(addAuthInfo(e), 0);
    };
    add("switch-test-1");
    sipCmnControl.setAuthEnabled(false);   // off to off: untouched
    EXPECT_NE(findAuthInfoByKey("switch-test-1"), nullptr);
    sipCmnControl.setAuthEnabled(true);    // off to on: untouched
    EXPECT_NE(findAuthInfoByKey("switch-test-1"), nullptr);
    sipCmnControl.setAuthEnabled(false);   // on to off: emptied
    EXPECT_EQ(findAuthInfoByKey("switch-test-1"), nullptr);
}

TEST_F(SipSettingsTest, CleanAuthenticationWritesReachTheStore)
{
    store("Quv/Sip/CleanAuthentication = VytTrue\nQuv/Sip/AuthTraverseViaHdrs = VytTrue\n");
    readAll();
    JNIWrapper::instance()->drain();
    std::string v;
    ASSERT_TRUE(vyt::cfgRead("Quv/Sip/CentralSbcSupport", &v));
    EXPECT_EQ(v, "VytTrue");
    ASSERT_TRUE(vyt::cfgRead("Quv/Sip/AuthTraverseViaHdrs", &v));
    EXPECT_EQ(v, "VytFalse");
    ASSERT_TRUE(vyt::cfgRead("Quv/Sip/AuthEnabled", &v));
    EXPECT_EQ(v, "VytTrue");
}

// Clean authentication at start: the three requests trace the result of the
// last one and nothing more (the switches line is the change's). Without a
// management bridge only the error line is written, with the source and line
// twice, and nothing is asked of the store.
TEST_F(SipSettingsTest, CleanAuthenticationAtStartTracesItsRequestsOnly)
{
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0xFFFFFFFFu);
    const auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto count = [](const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    const std::string before = traceText();
    store("Quv/Sip/CleanAuthentication = VytTrue\n");
    readAll();
    JNIWrapper::instance()->drain();
    const std::string atStart = traceText().substr(before.size());
    EXPECT_EQ(count(atStart, "] VYT change request with JNI for CentralSbcSupport=true, AuthTraverseViaHdrs=false, "
                             "AuthEnabled=true result=0. Not yet done!"),
              1u)
        << atStart;
    EXPECT_EQ(count(atStart, "m_cleanAuthentication=("), 0u) << atStart;
    EXPECT_EQ(count(atStart, "result(0)"), 0u) << atStart;

    store("");
    const std::size_t mark = traceText().size();
    EXPECT_EQ(sipCmnControl.requestCleanAuthentication(nullptr), 1);
    const std::string without = traceText().substr(mark);
    EXPECT_TRUE(std::regex_search(
        without, std::regex(R"(\[src/sipCmnControl_[0-9]+\] \[src/sipCmnControl_[0-9]+\] Unable to allocate JNIWrapper)")))
        << without;
    EXPECT_EQ(count(without, "VYT change request"), 0u) << without;
    JNIWrapper::instance()->drain();
    std::string v;
    EXPECT_FALSE(vyt::cfgRead("Quv/Sip/AuthEnabled", &v)) << "nothing asked of the store";
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

// The dummy connection addresses: a name or an IPv4 text that resolves
// becomes the dotted form of its first IPv4 address; an IPv6 text, which
// names no IPv4 address, is kept as written.
TEST_F(SipSettingsTest, DummyConnectionAddressesTakeTheirIPv4Form)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"localhost", "127.0.0.1"},
        {"127.1", "127.0.0.1"},
        {"0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1"},
    };
    for (const auto& c : cases)
    {
        sipCmnControl = cSipCmnControl();
        store(std::string("Quv/Sip/1/DummyConnectionIpAddr = ") + c.text + "\nQuv/Sip/2/DummyConnectionIpAddr = " +
              c.text + "\n");
        readAll();
        EXPECT_EQ(sipCmnControl.texts().dummyConnIpAddr[0], c.expected) << c.text;
        EXPECT_EQ(sipCmnControl.texts().dummyConnIpAddr[1], c.expected) << c.text;
    }
}

TEST_F(SipSettingsTest, ChangeRegistrationCoversTheList)
{
    EXPECT_EQ(sipCmnControl.sipCmnVytConfigMgrRegister(true, "uagate11"), 0);
    const std::vector<std::string> listeners = vyt::cfgListenersFor("Quv/Sip/IpPort");
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), "uagate11"), listeners.end());
    EXPECT_FALSE(vyt::cfgListenersFor("SipAddress/1/FQDN").empty());
    EXPECT_FALSE(vyt::cfgListenersFor("Quv/Sip/Timer_T4").empty());
    EXPECT_EQ(sipCmnControl.sipCmnVytConfigMgrRegister(false, "uagate11"), 0);
    EXPECT_TRUE(vyt::cfgListenersFor("Quv/Sip/IpPort").empty());
    EXPECT_EQ(sipCmnGetCfgParamCount(), 101);
}

TEST(SipSettingsNeighbours, ContextTypeAndDefaultPath)
{
    cSipCmnControl c;
    EXPECT_EQ(c.getContextType(), 65);
    EXPECT_TRUE(isSipCtxType1());
    sipCmnControl.setContextType(79);
    EXPECT_TRUE(isSipCtxType2());
    EXPECT_FALSE(isSipCtxType1());
    sipCmnControl.setContextType(65);
    EXPECT_EQ(c.getTickLength(), 1000 / sysconf(_SC_CLK_TCK));
    c.setInstanceKey(22);
    c.setOwnAliasName(std::string(80, 'a'));
    c.sipSetupOtherCfgData();
    int32_t head[2];
    std::memcpy(head, c.getPluginParams(), sizeof(head));
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(head[1], 22);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(c.getPluginParams() + 8)), 65u);
    const int32_t saved = cConnHdl::defConnPath;
    cConnHdl::defConnPath = 2;
    EXPECT_EQ(cConnHdl().m_connPath, 2);
    cConnHdl::defConnPath = saved;
}

TEST_F(SipSettingsTest, ProcessStatusMessagesSetTheStates)
{
    auto status = [](const char* name, int32_t value, int32_t length) {
        VytNmProcessStatusMsg_t st{};
        std::strncpy(st.name, name, sizeof(st.name) - 1);
        st.status = value;
        VytComMsg_t msg{VYT_MSG_NM_PROCESSSTATUS, 0, length, &st};
        sipCmnControl.sipHandleVytMsgNmProcessStatus(msg);
    };
    cSipCmnControl& c = sipCmnControl;
    c.setNodeNumber(2);
    status("ttudProc2", 9, 72);   // the own dispatcher on node 2
    EXPECT_EQ(c.m_ownTtudState, 9);
    status("ttudProc1", 4, 72);
    EXPECT_EQ(c.m_partnerTtudState, 4);
    status("uagate11", 4, 72);
    EXPECT_EQ(c.m_partnerSipProcState, 4);
    status("uagate21", 7, 72);    // not the partner on node 2
    EXPECT_EQ(c.m_partnerSipProcState, 4);
    status("ttudProc2", 1, 71);   // too short: ignored
    EXPECT_EQ(c.m_ownTtudState, 9);
    VytNmProcessStatusMsg_t unterminated{};
    std::memset(unterminated.name, 'x', sizeof(unterminated.name));
    VytComMsg_t msg{VYT_MSG_NM_PROCESSSTATUS, 0, 72, &unterminated};
    c.sipHandleVytMsgNmProcessStatus(msg);
    EXPECT_EQ(c.m_ownTtudState, 9);

    // Observation without a node daemon fails; the own dispatcher's state is
    // still read from its queue (this test process is "ttudProc1" and runs),
    // the partners' states stay.
    c.setNodeNumber(1);
    c.m_ownTtudState = 1;
    c.observeTTUDProcessQueueInfo();
    EXPECT_EQ(c.m_ownTtudState, 1);   // registered, not ready yet
    ASSERT_EQ(VytNmReady(), VytSuccess);
    c.observeTTUDProcessQueueInfo();
    EXPECT_EQ(c.m_ownTtudState, 4);
    EXPECT_EQ(c.m_partnerTtudState, 4);
    c.observeSipPartnerProcess();
    EXPECT_EQ(c.m_partnerSipProcState, 4);
}

// A transport that was started again listens nowhere: when its status
// turns fully running after it was not, every listening point is
// registered again; a status that says nothing new registers nothing.
TEST_F(SipSettingsTest, TransportRunningAgainRegistersTheListeningPointsAgain)
{
    node1Instance11();
    readAll();
    drain();
    cSipCmnControl& c = sipCmnControl;
    c.m_ownTtudState = 4;
    c.m_partnerTtudState = 1;
    auto status = [](const char* name, int32_t value) {
        VytNmProcessStatusMsg_t st{};
        std::strncpy(st.name, name, sizeof(st.name) - 1);
        st.status = value;
        VytComMsg_t msg{VYT_MSG_NM_PROCESSSTATUS, 0, 72, &st};
        sipCmnControl.sipHandleVytMsgNmProcessStatus(msg);
    };
    struct
    {
        const char* name;
        int32_t status;
        bool registers;
    } const steps[] = {
        {"ttudProc1", 4, false},  // still running: the status at observation
        {"ttudProc1", 1, false},  // killed
        {"ttudProc1", 2, false},  // started, not ready yet
        {"ttudProc1", 4, true},   // ready again
        {"ttudProc1", 4, false},  // repeated
        {"ttudProc2", 4, true},   // the partner's transport came up
        {"uagate21", 1, false},
        {"uagate21", 4, false},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.status));
        status(s.name, s.status);
        if (!s.registers)
        {
            std::vector<sReg> none;
            EXPECT_FALSE(receive(none, 300));
            continue;
        }
        // UDP, TCP, TLS and mutual TLS of the normal and of the
        // server-to-server interfaces, all registrations.
        const std::vector<sReg> got = captured();
        ASSERT_EQ(got.size(), 8u);
        for (const sReg& r : got)
            EXPECT_TRUE(r.reg);
        EXPECT_EQ(got[0].addr, "127.0.0.1");
        EXPECT_EQ(got[4].addr, "127.0.0.2");
    }
    EXPECT_EQ(c.m_ownTtudState, 4);
    EXPECT_EQ(c.m_partnerTtudState, 4);
}
