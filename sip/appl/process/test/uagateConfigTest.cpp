// Settings of the process core: the transparent-header list, the release
// causes for rerouting, the header-transparency switches, the re-read of a
// changed key, the URI escape tables and the reason table read from
// provisioning.
#include "headerFields.h"
#include "sipAuthInfo.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipToken.h"
#include "DalDb.h"
#include "LnqtmConv.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "XdmClient.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "XdmSipReasonModel.h"
#include "sipConvertCause.h"
#include "sipMallocSettings.h"
#include "sipQMessageDelete.h"
#include "sipReasonTbl.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipThreads.h"
#include "sipInit.h"
#include "sipTrace.h"
#include "OpRtt.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <functional>
#include <list>
#include <regex>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A configuration store of the test's own.
class ConfigStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = std::string("/tmp/uagatecfg.") + std::to_string(::getpid()) + "." +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::setenv("VYT_CFG_FILE", m_path.c_str(), 1);
        write("");
        m_saved = sipControl;
        m_savedT4 = sipCmnControl.getT4();
        m_savedPhoneUser = sipCmnControl.m_phoneUserParameter;
        m_savedUpdateSupported = sipCmnControl.m_sipUpdateSupported;
    }
    void TearDown() override
    {
        // The common settings' development switch back to its default.
        if (sipCmnControl.texts().memoryManagementDebug != "OFF")
        {
            write("");
            sipVytCfgBeginParam();
            sipCmnControl.sipCmnReReadConfig("Quv/Sip/MemoryManagementDebugDevOnly");
            sipVytCfgEndParam(1);
        }
        std::remove(m_path.c_str());
        sipControl = m_saved;
        sipCmnControl.setAsSipAppliance(false);
        sipCmnControl.setT4(m_savedT4);
        sipCmnControl.m_phoneUserParameter = m_savedPhoneUser;
        sipCmnControl.m_sipUpdateSupported = m_savedUpdateSupported;
    }
    void write(const std::string& text) { std::ofstream(m_path) << text; }

    std::string m_path;
    cSipControl m_saved;
    int32_t m_savedT4 = 0;
    int32_t m_savedPhoneUser = 1;
    bool m_savedUpdateSupported = false;
};

uint8_t headerSwitch(const char* name)
{
    for (uint64_t t = 0; t < SIP_TOKEN_COUNT; ++t)
    {
        const char* s = sip_token_encoding(0, t, nullptr);
        if (s != nullptr && std::string(s) == name)
            return wibSpiIsInHdrTransList[t];
    }
    ADD_FAILURE() << name << " has no token";
    return 0xFF;
}

// Sets the parser's transparency switch of a header.
void setHeaderSwitch(const char* name, uint8_t on)
{
    for (uint64_t t = 0; t < SIP_TOKEN_COUNT; ++t)
    {
        const char* s = sip_token_encoding(0, t, nullptr);
        if (s != nullptr && std::string(s) == name)
        {
            wibSpiIsInHdrTransList[t] = on;
            return;
        }
    }
    ADD_FAILURE() << name << " has no token";
}

} // namespace

TEST(TransparentHeaders, PrefixesCaseIgnoredFirstTenKept)
{
    cParmTransparentHdrs list;
    list.read("X-Acme,P-Foo");
    struct Case
    {
        const char* name;
        bool match;
    };
    for (const Case c : {Case{"x-acme-id", true}, Case{"P-FOO", true}, Case{"X-Ac", false}, Case{"Via", false}})
        EXPECT_EQ(list.match(c.name), c.match) << c.name;

    list.read(",X-A, P-B,,");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.entry(1), " P-B");
    EXPECT_FALSE(list.match("P-B"));

    list.read("H1,H2,H3,H4,H5,H6,H7,H8,H9,H10,H11,H12");
    EXPECT_EQ(list.count(), 10);
    EXPECT_FALSE(list.match("H11x") && list.entry(9) != "H10");
    std::ostringstream out;
    list.printStringFormat(out);
    const std::string dashes(49, '-');
    EXPECT_EQ(out.str().rfind(dashes + "\nEnterprise SIP Headers to be passed Transparently\n" + dashes + "\n\t => H1\n",
                              0),
              0u);
    EXPECT_EQ(out.str().find("H11"), std::string::npos);

    list.read("");
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.match("X-Acme"));
}

// Pairs match whole: a cause value that is the start of another, or a pair
// made of the end of one entry and the start of the next, is not configured.
TEST(ReleaseCauses, WholePairsMatchAndTheTableShowsTheParse)
{
    cSipControl c;
    c.saveRcCauseValueFromConfig(":486:17:404:1:");
    struct Case
    {
        const char* code;
        const char* cause;
        bool found;
    };
    const Case cases[] = {
        {"486", "17", true}, {"404", "1", true}, {"486", "1", false}, {"17", "404", false},
        {"404", "17", false}, {"486", "", false}, {"", "17", false}, {"48", "6", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.findRcCauseValueFromConfig(k.code, k.cause), k.found) << k.code << ":" << k.cause;
    ASSERT_EQ(c.rcCauseData()->table.size(), 2u);
    EXPECT_EQ(c.rcCauseData()->table[1].responseCode, 404);
    EXPECT_EQ(c.rcCauseData()->table[1].causeValue, 1);

    struct Parse
    {
        const char* text;
        size_t entries;
        int32_t firstCode;
        int32_t firstCause;
    };
    const Parse parses[] = {
        {":399:1:", 0, 0, 0},     // bad code: nothing stored
        {":486:17", 1, 486, 0},   // no closing colon: the code only
        {":486:200:", 1, 486, 0}, // bad cause value
        {"", 0, 0, 0},
    };
    for (const Parse& p : parses)
    {
        c.saveRcCauseValueFromConfig(p.text);
        const auto data = c.rcCauseData();
        EXPECT_EQ(data->text, p.text);
        ASSERT_EQ(data->table.size(), p.entries) << p.text;
        if (p.entries > 0)
        {
            EXPECT_EQ(data->table[0].responseCode, p.firstCode);
            EXPECT_EQ(data->table[0].causeValue, p.firstCause);
        }
    }
    // The text stays searchable after a stopped parse.
    c.saveRcCauseValueFromConfig(":399:1:");
    EXPECT_TRUE(c.findRcCauseValueFromConfig("399", "1"));
    c.saveRcCauseValueFromConfig("");
    EXPECT_FALSE(c.findRcCauseValueFromConfig("486", "17"));
}

TEST(ReleaseCauses, ReadersKeepTheTableTheyHoldWhileItIsReplaced)
{
    cSipControl c;
    c.saveRcCauseValueFromConfig(":486:17:");
    const auto held = c.rcCauseData();
    c.saveRcCauseValueFromConfig(":503:34:");
    EXPECT_EQ(held->text, ":486:17:");
    EXPECT_TRUE(c.findRcCauseValueFromConfig("503", "34"));
    EXPECT_FALSE(c.findRcCauseValueFromConfig("486", "17"));
}

TEST_F(ConfigStore, TransparencySwitches)
{
    struct Case
    {
        const char* store;
        bool appliance;
        const char* header;
        uint8_t headerOn;
        uint8_t unknownOn;
        bool authorizationOn;
    };
    const Case cases[] = {
        // Nothing configured: every header switch on, the authentication ones off.
        {"", false, "Accept", 1, 1, false},
        {"Quv/Sip/unknown_header_trans = 0\n", true, "Route", 1, 1, false},
        {"Quv/Sip/unknown_header_trans = 0\n", false, "Route", 1, 0, false},
        {"Quv/Sip/requestedby_header_trans = 0\nQuv/Sip/referredby_header_trans = 1\n", false, "Referred-By", 1, 1,
         false},
        {"Quv/Sip/in_reply_to_trans = 0\nQuv/Sip/replyto_header_trans = 1\n", false, "In-Reply-To", 0, 1, false},
        {"Quv/Sip/in_reply_to_trans = 0\nQuv/Sip/replyto_header_trans = 1\n", false, "Reply-To", 1, 1, false},
        {"Quv/Sip/authorization_trans = 1\n", false, "User-Agent", 1, 1, true},
    };
    for (const Case& c : cases)
    {
        write(c.store);
        sipCmnControl.setAsSipAppliance(c.appliance);
        cSipControl control;
        int count = 0;
        // A key not stored is read as its default: a store without any
        // transparency key is read well.
        ASSERT_EQ(control.sipReadTranConfigFromVyt(count, false), 0);
        EXPECT_EQ(count, 30);
        EXPECT_EQ(headerSwitch(c.header), c.headerOn) << c.store << c.header;
        EXPECT_EQ(wibSpiIsUnknownHdrTrans, c.unknownOn) << c.store;
        EXPECT_EQ(wibSpiIsUnTokenizedHdrTrans, c.appliance ? 1 : 0);
        EXPECT_EQ(control.m_authorizationTrans, c.authorizationOn) << c.store;
        EXPECT_FALSE(control.m_wwwAuthenticateTrans);
        EXPECT_EQ(wibSpiIsMsgTrans, 1);
        EXPECT_TRUE(control.m_sipTransActive);
    }
    sipControl.m_switchSourceIpRetransSwInvite = 7;
    sipControl.setupSwitchSourceIpRetransSwitchCnt();
    EXPECT_EQ(sipControl.m_switchSourceIpRetransSw, 4);
    EXPECT_EQ(sipControl.m_switchSourceIpRetransSwBye, 4);
    EXPECT_EQ(sipControl.m_switchSourceIpRetransSwReInvite, 7);
}

TEST_F(ConfigStore, ChangedKeysAreReReadByTheirRules)
{
    struct Case
    {
        const char* store;
        const char* key;
        int result;
        bool (*check)();
        // Sets the value the key held before its change.
        void (*before)() = nullptr;
    };
    const Case cases[] = {
        // A flag whose read fails takes its default, whatever it held; the
        // transparency keys read after it (their defaults, in a store
        // without them) make the re-read a success.
        {"", "Quv/Sip/Enable1mlinetoRtpOnlyInterworking", 0, [] { return !sipControl.m_enable1mlineToRtpOnly; },
         [] { sipControl.m_enable1mlineToRtpOnly = true; }},
        {"", "Quv/Sip/SelectiveTransferEnabled", 0, [] { return !sipControl.m_selectiveTransfer; },
         [] { sipControl.m_selectiveTransfer = true; }},
        {"", "Quv/Sip/DSSPickupIndication", 0, [] { return sipControl.m_start.dssPickupIndication; },
         [] { sipControl.m_start.dssPickupIndication = false; }},
        {"Quv/Main/OwnCountryCode = 4912\n", "Quv/Main/OwnCountryCode", 0,
         [] { return sipControl.m_ownCountryCode == "491"; }},
        // A cluster flag that cannot be read counts as a cluster.
        {"", "Quv/Main/Cluster", 0, [] { return sipControl.m_cluster; }},
        {"Quv/Main/Cluster = NO\n", "Quv/Main/Cluster", 0, [] { return !sipControl.m_cluster; }},
        // The development switch as its own change gave it to the common
        // settings.
        {"Quv/Sip/MemoryManagementDebugCommand = dump\nQuv/Sip/MemoryManagementDebugDevOnly = DANGER\n",
         "Quv/Sip/MemoryManagementDebugCommand", 0, [] { return sipControl.m_memMgmtDebugCommand == "dump"; },
         [] { sipControl.sipReReadconfigFromVyt("Quv/Sip/MemoryManagementDebugDevOnly"); }},
        {"Quv/Sip/MemoryManagementDebugCommand = dump\nQuv/Sip/MemoryManagementDebugDevOnly = danger\n",
         "Quv/Sip/MemoryManagementDebugCommand", 0, [] { return sipControl.m_memMgmtDebugCommand == "OFF"; },
         [] { sipControl.sipReReadconfigFromVyt("Quv/Sip/MemoryManagementDebugDevOnly"); }},
        {"", "Quv/Sip/SipCtxShmAuditOnDemand", 0, [] { return true; }},
        {"Quv/Sip/ReroutingSIPRCCauseEndpoint = :503:34:\n", "Quv/Sip/ReroutingSIPRCCauseEndpoint", 0,
         [] { return sipControl.findRcCauseValueFromConfig("503", "34"); }},
        // A changed list sets its own bit by ":code"; the other lists' bits
        // stay as they were, whatever the store holds for them now.
        {"Quv/Sip/ReroutingSIPRCEndpoint = :503:\n", "Quv/Sip/ReroutingSIPRCEndpoint", 0,
         [] {
             return sipControl.rerouteFlags(486) == cSipControl::REROUTE_SUBSCRIBER &&
                    sipControl.rerouteFlags(503) == cSipControl::REROUTE_ENDPOINT &&
                    sipControl.sipqCauseReroutes(34) && sipControl.rerouteFlags(404) == 0 &&
                    sipControl.rerouteFlags(700) == 0;
         },
         [] { sipControl.setRerouteTable(":486:", ":486:", ":34:"); }},
        // A list that cannot be read clears its own bit everywhere.
        {"", "Quv/Sip/ReroutingSIPRCEndpoint", 0,
         [] { return sipControl.rerouteFlags(486) == cSipControl::REROUTE_SUBSCRIBER; },
         [] { sipControl.setRerouteTable(":486:", ":486:", ""); }},
        // The dummy connection's codecs are the common settings' (the call
        // handling reads them there): the common library takes the change.
        {"Quv/Sip/DummyCodecList = PCMU,G729\n", "Quv/Sip/DummyCodecList", 0,
         [] { return sipCmnControl.texts().dummyCodecList == "PCMU,G729"; }},
        {"Quv/Sip/EnterpriseHeaderTransparency = X-Acme\n", "Quv/Sip/EnterpriseHeaderTransparency", 0,
         [] { return sipControl.isTransparentHeader("x-acme-id"); }},
        {"Quv/Sip/thread_check_timer = 60000\n", "Quv/Sip/thread_check_timer", 0,
         [] { return sipControl.m_threadCheckTimer.load() == 60000; }},
        {"Quv/Sip/DummyConnectionPort = 7000\n", "Quv/Sip/DummyConnectionPort", 0,
         [] { return sipControl.m_dummyConnPort == 7000; }},
        {"Quv/Sip/sip_max_CPU_members_per_grp = 8\n", "Quv/Sip/sip_max_CPU_members_per_grp", 0,
         [] { return sipControl.m_start.maxCpuMembersPerGroup == 8; }},
        // A cause list sets the cause bits only.
        {"Quv/Sip/ReroutingSIPQCC = :34:\n", "Quv/Sip/ReroutingSIPQCC", 0,
         [] { return sipControl.sipqCauseReroutes(34) && sipControl.rerouteFlags(503) == 0; },
         [] { sipControl.setRerouteTable("", "", ""); }},
        // A contact limit is read again by itself: the transparency keys are not.
        {"Quv/Xdm/MaxDeviceContacts = 12\nQuv/Sip/route_header_trans = 0\n", "Quv/Xdm/MaxDeviceContacts", 0,
         [] { return sipControl.m_start.maxDeviceContacts == 12 && headerSwitch("Route") == 1; },
         [] { setHeaderSwitch("Route", 1); }},
        // Start-only: nothing changes until the next start; the transparency
        // keys are read (a store without them gives their defaults) and the
        // re-read ends well.
        {"Quv/Sip/sip_max_CPU = 2000\n", "Quv/Sip/sip_max_CPU", 0, [] { return headerSwitch("Route") == 1; },
         [] { setHeaderSwitch("Route", 0); }},
        // Start-only: the number of threads stays; the transparency keys are read.
        {"Quv/Sip/NumberOfProcessThread = 9\nQuv/Sip/route_header_trans = 0\n", "Quv/Sip/NumberOfProcessThread", 0,
         [] { return sipControl.m_numberOfProcessThread == 1 && headerSwitch("Route") == 0; }},
        // Keys of this process that the common settings hold are read again
        // there and go on to the transparency keys like the other keys of
        // this process.
        {"Quv/Sip/Timer_T4 = 4500\nQuv/Sip/route_header_trans = 0\n", "Quv/Sip/Timer_T4", 0,
         [] { return sipCmnControl.getT4() == 4500 && headerSwitch("Route") == 0; }, [] { setHeaderSwitch("Route", 1); }},
        {"Quv/Sip/PhoneUserParameter = 2\nQuv/Sip/route_header_trans = 0\n", "Quv/Sip/PhoneUserParameter", 0,
         [] { return sipCmnControl.m_phoneUserParameter == 2 && headerSwitch("Route") == 0; },
         [] {
             setHeaderSwitch("Route", 1);
             sipCmnControl.m_phoneUserParameter = 1;
         }},
        {"Quv/Sip/SipUpdateSupported = VytTrue\nQuv/Sip/route_header_trans = 0\n", "Quv/Sip/SipUpdateSupported", 0,
         [] { return sipCmnControl.m_sipUpdateSupported && headerSwitch("Route") == 0; },
         [] {
             setHeaderSwitch("Route", 1);
             sipCmnControl.m_sipUpdateSupported = false;
         }},
    };
    for (const Case& c : cases)
    {
        write(c.store);
        sipControl = m_saved;
        sipControl.m_numberOfProcessThread = 1;
        sipControl.m_cluster = false;
        if (c.before != nullptr)
        {
            c.before();
        }
        EXPECT_EQ(sipControl.sipReReadconfigFromVyt(c.key), c.result) << c.key << " / " << c.store;
        EXPECT_TRUE(c.check()) << c.key << " / " << c.store;
    }
}

// The settings of the call handling follow their keys while the process
// runs, each by its own rule on change.
TEST_F(ConfigStore, CallHandlingSettingsFollowTheirChangedKeys)
{
    struct Case
    {
        const char* store;
        const char* key;
        int result;
        bool (*check)();
    };
    const Case cases[] = {
        // On change 0 is taken; out of range gives 32000.
        {"Quv/Sip/Timer_AS = 0\n", "Quv/Sip/Timer_AS", 0, [] { return sipControl.m_start.timerAs == 0; }},
        {"Quv/Sip/Timer_AS = 70000\n", "Quv/Sip/Timer_AS", 0, [] { return sipControl.m_start.timerAs == 32000; }},
        {"Quv/Sip/Timer_AS = 9000\n", "Quv/Sip/Timer_AS", 0, [] { return sipControl.m_start.timerAs == 9000; }},
        // Taken without the start's range.
        {"Quv/Sip/UpdateSdpCrossCheckCount = 80\n", "Quv/Sip/UpdateSdpCrossCheckCount", 0,
         [] { return sipControl.m_start.updateSdpCrossCheckCount == 80; }},
        {"Quv/Sip/Reduced_Session_Timer_Value = 45000\n", "Quv/Sip/Reduced_Session_Timer_Value", 0,
         [] { return sipControl.m_reducedSessionTimerSec == 45; }},
        {"Quv/Sip/SelectiveTransferEnabled = VytTrue\n", "Quv/Sip/SelectiveTransferEnabled", 0,
         [] { return sipControl.m_selectiveTransfer; }},
        // The common settings take it: the transactions' timers I and K.
        {"Quv/Sip/Timer_T4 = 4000\n", "Quv/Sip/Timer_T4", 0, [] { return sipCmnControl.getT4() == 4000; }},
        {"Quv/Sip/Timer_OCS = 100\n", "Quv/Sip/Timer_OCS", 0, [] { return sipControl.m_timerOcs == 32000; }},
        {"Quv/Sip/Phone_Context = +49\n", "Quv/Sip/Phone_Context", 0,
         [] { return std::string(sipControl.m_phoneContext) == "+49"; }},
        // A CCA-ID that cannot be read stays, and nothing else being read the
        // refresh fails.
        {"", "Quv/Sip/CCA_ID", 1, [] { return std::string(sipControl.m_ccaId) == "old-cca"; }},
        {"Quv/Sip/CCA_ID = new-cca\n", "Quv/Sip/CCA_ID", 0, [] { return std::string(sipControl.m_ccaId) == "new-cca"; }},
        {"Quv/Sip/ResponseCodeForCauseValue18 = 480\n", "Quv/Sip/ResponseCodeForCauseValue18", 0,
         [] { return sipControl.m_responseCodeForCauseValue18 == 480; }},
        // A precedence list is emptied first; a failed read leaves it empty.
        {"Quv/Sip/AcceptedRPriorityValues = dsn.routine,dsn.flash\n", "Quv/Sip/AcceptedRPriorityValues", 0,
         [] { return sipControl.m_start.precedence.get()->acceptedRPriorityValues.size() == 2; }},
        {"", "Quv/Sip/AcceptedRPriorityValues", 1,
         [] { return sipControl.m_start.precedence.get()->acceptedRPriorityValues.empty(); }},
        {"Quv/Sip/Refer_gruu = gruu-user\n", "Quv/Sip/Refer_gruu", 0,
         [] { return sipControl.m_sipRefer_gruu == "gruu-user"; }},
        {"", "Quv/Sip/DSSPickupIndication", 0, [] { return sipControl.m_start.dssPickupIndication; }},
        {"Quv/Sip/MaxTimeHungContext = 600\n", "Quv/Sip/MaxTimeHungContext", 0,
         [] { return cSipAuditShmInternal::config().hungContextTime == 600; }},
        // A new stale-object time holds for the next bulk-sync walk: an
        // object of 1000 s is stale under 600 s, one of 500 s is not.
        {"Quv/Sip/AuditMaxBulkSyncObjectTime = 600\n", "Quv/Sip/AuditMaxBulkSyncObjectTime", 0,
         [] {
             const int32_t now = g_sip_time;
             g_sip_time = 100000;
             const bool taken = !sipEncodeDecode::allowBulkSync(99000) && sipEncodeDecode::allowBulkSync(99500);
             g_sip_time = now;
             return taken;
         }},
        // -1 blocks the next exchange: the process starts with its own
        // store, synchronised, without asking the partner.
        {"Quv/Sip/AuditMaxBulkSyncObjectTime = -1\n", "Quv/Sip/AuditMaxBulkSyncObjectTime", 0,
         [] {
             sipEncodeDecode::sBulkSyncHooks hooks;
             hooks.needsSync = [] { return true; };
             sipEncodeDecode::setBulkSyncHooks(hooks);
             sipEncodeDecode::requestBulkSync();
             sipEncodeDecode::setBulkSyncHooks({});
             return sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateNormal &&
                    sipEncodeDecode::syncSubState() == 43;
         }},
        // Long calls of 2 hours (raised to 4) against the stable time the
        // key gives when it is absent (28800 s): twice 4 hours.
        {"Quv/Main/LongCallTime = 2\n", "Quv/Main/LongCallTime", 0,
         [] { return cSipAuditShmInternal::config().stableContextTime == 28800; }},
        {"Quv/Main/LongCallTime = 2\nQuv/Sip/AuditMaxStableState = 40000\n", "Quv/Sip/AuditMaxStableState", 0,
         [] { return cSipAuditShmInternal::config().stableContextTime == 40000; }},
    };
    const sSipAuditConfig audit = cSipAuditShmInternal::config();
    for (const Case& c : cases)
    {
        write(c.store);
        sipControl = m_saved;
        sipControl.m_ccaId = "old-cca";
        sipControl.m_start.precedence.change(
            [](cSipControl::sPrecedenceSettings& p) { p.acceptedRPriorityValues = {"dsn.priority"}; });
        sipControl.m_start.dssPickupIndication = false;
        EXPECT_EQ(sipControl.sipReReadconfigFromVyt(c.key), c.result) << c.key << " / " << c.store;
        EXPECT_TRUE(c.check()) << c.key << " / " << c.store;
    }
    cSipAuditShmInternal::configure(audit);
}

TEST(EscapeTables, FifteenExactPairs)
{
    std::map<std::string, char> forward;
    std::map<char, std::string> reverse;
    for (int pass = 0; pass < 2; ++pass)
    {
        defineSipEscapedCharTbl(forward);
        defineSipReverseEscapedCharTbl(reverse);
    }
    EXPECT_EQ(forward, SipEscapedCharTbl);
    EXPECT_EQ(reverse, SipReverseEscapedCharTbl);
    ASSERT_EQ(forward.size(), 15u);
    ASSERT_EQ(reverse.size(), 15u);
    for (const auto& [sequence, character] : forward)
        EXPECT_EQ(reverse.at(character), sequence);
    EXPECT_EQ(forward.at("%3C"), '<');
    EXPECT_EQ(forward.count("%3c"), 0u);
    EXPECT_EQ(forward.count("%2F"), 0u);
    EXPECT_EQ(reverse.count('/'), 0u);
}

TEST(ReasonTable, ReadFromProvisioningAndReloadedWhenItsUpdateTimeChanges)
{
    const std::string dir = std::string("/tmp/uagatereason.") + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    DAL::dalSetDbPath(dir + "/node.db");
    // Provisioned by command, as the provisioning process does.
    XDM::XdmPlatform platform;
    XDM::XdmDatabaseServer database;
    XDM::XdmConfiguration configuration;
    int reconnect = 5;
    short mode = 2;
    ASSERT_TRUE(database.initialize(reconnect, mode));
    auto provision = [&](uint32_t q850, uint32_t sip) {
        XdmSipReason_t r;
        r.set(0, 1, static_cast<int32_t>(q850), "busy", static_cast<int32_t>(sip), "Busy Here", 0);
        std::vector<unsigned char> image(XdmSipReason_t::IMAGE_SIZE);
        EXPECT_EQ(r.image(image.data(), static_cast<int>(image.size())), XdmSipReason_t::IMAGE_SIZE);
        XDM::XdmSipReason model;
        return model.processCommand(platform, database, nullptr, configuration, 0, image.data(),
                                    static_cast<int32_t>(image.size()), XDM_COMMAND_CREATE);
    };
    ASSERT_EQ(provision(17, 486), XDM_CAT_SUCCESS);
    ASSERT_EQ(provision(34, 503), XDM_CAT_SUCCESS);
    // A Q.850 reason is keyed by its cause: a second one of cause 17 is refused.
    ASSERT_EQ(provision(17, 403), static_cast<XdmCatalogEnum>(953));

    cSipReasonTbl table;
    ASSERT_EQ(table.sipReadReasonTbl(), 0);
    auto held = sipReasonTable();
    ASSERT_EQ(held->size(), 2u);
    EXPECT_EQ(held->at(17).primCauseId, 17);
    EXPECT_EQ(held->at(17).secCauseId, 486);
    EXPECT_EQ(held->at(17).reasonType, 1);
    EXPECT_EQ(held->at(34).secCause, "Busy Here");

    // A failing query (the database cannot be opened: a file stands where
    // its directory would be) leaves no table; a reader keeps the one it
    // holds.
    std::ofstream(dir + "/blocker") << "x";
    DAL::dalSetDbPath(dir + "/blocker/node.db");
    EXPECT_EQ(table.sipReadReasonTbl(), 1);
    EXPECT_TRUE(sipReasonTable()->empty());
    EXPECT_EQ(held->size(), 2u);
    DAL::dalSetDbPath(dir + "/node.db");

    // The first change after start reloads it (no version yet); once read
    // for an update time, the same time asks for nothing.
    cQuvThrQueue queue;
    queue.initMsgQueues(4);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    REASONTBL.setVersion("");
    ASSERT_TRUE(sipQueueReasonTableUpdate("0"));
    quv_msg_block_t* block = queue.RecvMsg();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_CFG_CHANGE));
    sipReloadReasonTbl(static_cast<const sip_msg_struct_t*>(block->m_data));
    sipFreeMsgBlockAndStruct(block);
    EXPECT_EQ(REASONTBL.version(), "0");
    EXPECT_EQ(sipReasonTable()->size(), 2u);
    EXPECT_FALSE(sipQueueReasonTableUpdate("0"));
    EXPECT_TRUE(sipQueueReasonTableUpdate("20261217"));
    sipFreeMsgBlockAndStruct(queue.RecvMsg());
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
    std::filesystem::remove_all(dir);
}

TEST_F(ConfigStore, StartSettingsFollowTheirRules)
{
    using S = cSipControl::sStartSettings;
    struct Case
    {
        const char* store;
        bool (*check)(const S&);
    };
    const Case cases[] = {
        // Nothing stored: the defaults.
        {"", [](const S& s) {
             return s.oldSwVersion == 6 && s.timerAs == 32000 && s.updateSdpCrossCheckCount == 5 &&
                    s.sipqMaxTransitCount == 5 && s.rmResponseTimer == 600 && s.tdmRoutingPrefix == "000" &&
                    s.precedence.get()->precedenceDomain == "000000" && s.sipqDisplayCharSet == "ISO8859-1" && s.keysetSuppressNotify &&
                    !s.productEdition;
         }},
        {"Quv/Main/OldSwVersion = 9\n", [](const S& s) { return s.oldSwVersion == 9; }},
        {"Quv/Sip/Timer_AS = 0\n", [](const S& s) { return s.timerAs == 32000; }},
        {"Quv/Sip/Timer_AS = 60000\n", [](const S& s) { return s.timerAs == 60000; }},
        {"Quv/MobileClient/TimeoutYRVONotReachable = 32001\n", [](const S& s) { return s.mobileInviteTimeout == 6000; }},
        {"Quv/MobileClient/TimeoutYRVONotReachable = 500\n", [](const S& s) { return s.mobileInviteTimeout == 500; }},
        {"Quv/Sip/ClientStateSubscriptionRefreshRate = 9999\n",
         [](const S& s) { return s.clientStateRefreshRate == 30000; }},
        // Subscription duration 300..86400 s and retry-after 60..86400 s, else an hour.
        {"Quv/Sip/SubscribeNotifySubscriptionDuration = 299\nQuv/Sip/SubscribeNotifyRetryAfter = 86401\n",
         [](const S& s) { return s.subscribeNotifyDuration == 3600 && s.subscribeNotifyRetryAfter == 3600; }},
        {"Quv/Sip/SubscribeNotifySubscriptionDuration = 300\nQuv/Sip/SubscribeNotifyRetryAfter = 60\n",
         [](const S& s) { return s.subscribeNotifyDuration == 300 && s.subscribeNotifyRetryAfter == 60; }},
        // Out of range leaves the value as it was.
        {"Quv/Sip/UpdateSdpCrossCheckCount = 0\n", [](const S& s) { return s.updateSdpCrossCheckCount == 5; }},
        {"Quv/Sip/UpdateSdpCrossCheckCount = 51\n", [](const S& s) { return s.updateSdpCrossCheckCount == 5; }},
        {"Quv/Sip/UpdateSdpCrossCheckCount = 50\n", [](const S& s) { return s.updateSdpCrossCheckCount == 50; }},
        {"Quv/Sip/SipQMaxTransitCount = 32\n", [](const S& s) { return s.sipqMaxTransitCount == 5; }},
        {"Quv/Sip/SipQMaxTransitCount = 0\n", [](const S& s) { return s.sipqMaxTransitCount == 5; }},
        {"Quv/Sip/SipQMaxTransitCount = 31\n", [](const S& s) { return s.sipqMaxTransitCount == 31; }},
        // The display set is kept as stored, also one the QSIG name
        // conversion does not know (the conversion falls back itself).
        {"Quv/Sip/SipQDisplayCharSet = UTF-8\n", [](const S& s) { return s.sipqDisplayCharSet == "UTF-8"; }},
        {"Quv/Sip/SipQDisplayCharSet = LINTRA-TS\n", [](const S& s) { return s.sipqDisplayCharSet == "LINTRA-TS"; }},
        {"Quv/Main/ResourceMgmtTimeout = 100\n", [](const S& s) { return s.rmResponseTimer == 600; }},
        {"Quv/Main/ResourceMgmtTimeout = 400\n", [](const S& s) { return s.rmResponseTimer == 800; }},
        {"Quv/Sip/TDMRoutingPrefix = 12345\n", [](const S& s) { return s.tdmRoutingPrefix == "123"; }},
        {"WiB/Main/ProductType = KORVANIX\n", [](const S& s) { return s.productEdition; }},
        // The edition name may be followed by more.
        {"WiB/Main/ProductType = korvanixPlus\n", [](const S& s) { return s.productEdition; }},
        {"WiB/Main/ProductType = Korvani\n", [](const S& s) { return !s.productEdition; }},
        // The bandwidth manager's errors are logged unless the key switches it off.
        {"", [](const S& s) { return s.rmLogAlarmEnabled; }},
        {"Quv/Sip/ResourceMgmtLogAlarmEnabled = VytTrue\n", [](const S& s) { return s.rmLogAlarmEnabled; }},
        {"Quv/Sip/ResourceMgmtLogAlarmEnabled = VytFalse\n", [](const S& s) { return !s.rmLogAlarmEnabled; }},
        {"WiB/Main/ProductType = Other\n", [](const S& s) { return !s.productEdition; }},
        // Flags: only VytFalse and NO, in any case, are false.
        {"Quv/Sip/KeysetSuppressNotify = vytfalse\n", [](const S& s) { return !s.keysetSuppressNotify; }},
        {"Quv/Sip/KeysetSuppressNotify = no\n", [](const S& s) { return !s.keysetSuppressNotify; }},
        {"Quv/Sip/KeysetSuppressNotify = 0\n", [](const S& s) { return s.keysetSuppressNotify; }},
        {"Quv/Sip/AcceptedRPriorityValues = DSN.Routine,dsn.routine,,WPS.1\n",
         [](const S& s) {
             return s.precedence.get()->acceptedRPriorityValues == std::list<std::string>{"dsn.routine", "wps.1"};
         }},
    };
    for (const Case& c : cases)
    {
        write(c.store);
        sipControl = m_saved;
        sipControl.m_start = cSipControl::sStartSettings{};
        ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0) << c.store;
        EXPECT_TRUE(c.check(sipControl.m_start)) << c.store;
    }
}

// The QSIG display character set is stored as read, at start and on change,
// whether the name conversion knows it or not: the conversion itself falls
// back to ISO 8859-1 with its own trace. The read writes no operator-log line
// of its own about the set.
TEST_F(ConfigStore, TheDisplayCharacterSetIsKeptAsStoredForTheNameConversion)
{
    const auto logSize = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    const auto loggedSince = [](std::size_t mark, const std::string& text) {
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find(text, mark) != std::string::npos;
    };
    struct sCase
    {
        const char* stored;
        bool known;  // a set of the name conversion's table
    };
    const sCase cases[] = {{"UTF-8", false}, {"KOI8-R", false}, {"ISO8859-7", true}, {"LINTRA-TS", true}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        uint8_t code = 0;
        ASSERT_EQ(LNQTM::isValidDisplayCharSet(c.stored, code), c.known);
        write(std::string("Quv/Sip/SipQDisplayCharSet = ") + c.stored + "\n");
        sipControl = m_saved;
        const std::size_t mark = logSize();
        ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0);
        EXPECT_EQ(sipControl.m_start.sipqDisplayCharSet, c.stored) << "at start";
        sipControl.m_start.sipqDisplayCharSet = "ISO8859-1";
        ASSERT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/SipQDisplayCharSet"), 0);
        EXPECT_EQ(sipControl.m_start.sipqDisplayCharSet, c.stored) << "on change";
        OpLogFlush();
        EXPECT_FALSE(loggedSince(mark, "SipQDisplayCharSet")) << "no operator-log line of the read";
    }
}

namespace
{
// The options handed to the C library, in order; an mmap threshold above
// 32 MB is refused as glibc refuses it.
std::vector<std::pair<int, int>> gMalloptCalls;
int recordMallopt(int option, int value)
{
    gMalloptCalls.emplace_back(option, value);
    return option == M_MMAP_THRESHOLD && value > 33554432 ? 0 : 1;
}
} // namespace

// The heap settings: the defaults, a negative value leaving glibc's own, a
// value that is no number taking the default, and a refused value named.
TEST_F(ConfigStore, HeapSettingsReachTheCLibraryAndARefusalIsNamed)
{
    using Calls = std::vector<std::pair<int, int>>;
    struct Case
    {
        const char* store;
        Calls calls;
        std::size_t refused;
    };
    const Case cases[] = {
        {"", {{M_TOP_PAD, 67108864}, {M_MMAP_THRESHOLD, 4194304}}, 0},
        {"Quv/Sip/MallocTopPad = -1\nQuv/Sip/MallocArenaMax = 4\n", {{M_MMAP_THRESHOLD, 4194304}, {M_ARENA_MAX, 4}}, 0},
        {"Quv/Sip/MallocTrimThreshold = 0\nQuv/Sip/MallocMmapThreshold = -1\n",
         {{M_TOP_PAD, 67108864}, {M_TRIM_THRESHOLD, 0}}, 0},
        {"Quv/Sip/MallocTopPad = lots\n", {{M_TOP_PAD, 67108864}, {M_MMAP_THRESHOLD, 4194304}}, 0},
        {"Quv/Sip/MallocMmapThreshold = 67108864\n", {{M_TOP_PAD, 67108864}, {M_MMAP_THRESHOLD, 67108864}}, 1},
    };
    for (const Case& c : cases)
    {
        write(c.store);
        gMalloptCalls.clear();
        const std::vector<std::string> refused = sipApplyMallocSettings(&recordMallopt);
        EXPECT_EQ(gMalloptCalls, c.calls) << c.store;
        ASSERT_EQ(refused.size(), c.refused) << c.store;
        if (c.refused > 0)
        {
            EXPECT_NE(refused[0].find("Quv/Sip/MallocMmapThreshold = 67108864"), std::string::npos) << refused[0];
            EXPECT_NE(refused[0].find("M_MMAP_THRESHOLD"), std::string::npos) << refused[0];
        }
    }
}

// Settings whose key is not stored take their defaults (ENUM routing of
// registered endpoints off, holds with a zero address), and a stored value
// replaces them.
TEST_F(ConfigStore, CoreSettingsOfKeysNotStoredKeepTheirInitialValues)
{
    struct Case
    {
        const char* store;
        bool (*check)(const cSipControl&);
    };
    const Case cases[] = {
        {"", [](const cSipControl& c) {
             return c.m_respond481ToSubscribeWithToTag && !c.m_enumRegisteredEndpointRouting &&
                    c.m_zeroIpOnHold == 9999 && c.m_paiAuthEnabled == 0 &&
                    c.m_remoteControlEventPackage == 1 && c.m_cluster &&
                    !c.m_diversionReasonDoubleQuotesSUB;
         }},
        {"Quv/Sip/Respond481ToSubscribeWithToTagAndNoDialog = NO\n",
         [](const cSipControl& c) { return !c.m_respond481ToSubscribeWithToTag; }},
        {"Quv/Sip/EnumRegisteredEndpointRouting = VytTrue\n",
         [](const cSipControl& c) { return c.m_enumRegisteredEndpointRouting; }},
        {"Quv/Sip/ZeroIpOnHold = 0\n", [](const cSipControl& c) { return c.m_zeroIpOnHold == 0; }},
        {"Quv/Sip/PAI_AuthEnabled = 1\n", [](const cSipControl& c) { return c.m_paiAuthEnabled == 1; }},
        {"Quv/Main/RemoteControlEventPackage = VytFalse\n",
         [](const cSipControl& c) { return c.m_remoteControlEventPackage == 0; }},
        {"Quv/Main/Cluster = VytFalse\n", [](const cSipControl& c) { return !c.m_cluster; }},
        {"Quv/Sip/diversion_reason_double_quotes_SUB = VytTrue\n",
         [](const cSipControl& c) { return c.m_diversionReasonDoubleQuotesSUB; }},
    };
    for (const Case& c : cases)
    {
        write(c.store);
        sipControl = cSipControl{};
        ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0) << c.store;
        EXPECT_TRUE(c.check(sipControl)) << c.store;
    }
}

// A setting whose stored value cannot be read (a number key holding no
// number) is named in the operator log at start and takes its default; a
// key that is not stored takes its default without a report.
TEST_F(ConfigStore, AStartSettingThatCannotBeReadIsReportedAndTakesItsDefault)
{
    const auto logSize = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    const auto loggedSince = [](std::size_t mark, const std::string& text) {
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find(text, mark) != std::string::npos;
    };
    write("Quv/Sip/Timer_OCS = abc\nQuv/Sip/ReleaseAckTimer = 12x\nQuv/Sip/CpuCiscDurationTimer = soon\n");
    sipControl = cSipControl{};
    sipControl.m_start.cpuCiscDurationTimer = 4711;
    const std::size_t mark = logSize();
    ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0);
    OpLogFlush();
    struct sCase
    {
        const char* key;
        bool reported;
    };
    const sCase cases[] = {
        {"Quv/Sip/Timer_OCS", true},
        {"Quv/Sip/ReleaseAckTimer", true},
        {"Quv/Sip/CpuCiscDurationTimer", true},
        {"Quv/Sip/HungupTimer", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(loggedSince(mark, std::string("Failed to read VYT parameter ") + c.key + " - error"), c.reported)
            << c.key;
    EXPECT_EQ(sipControl.m_timerOcs, 32000);
    EXPECT_EQ(sipControl.m_releaseAckTimerMs, 9999);
    EXPECT_EQ(sipControl.m_hungupTimerMs, 5000);
    // A setting of the start's own table keeps the value it had.
    EXPECT_EQ(sipControl.m_start.cpuCiscDurationTimer, 4711);
}

// The long-call audit limit at start comes from the stable time and the
// long-call hours together; a stored value of either that cannot be read
// leaves the limit as it was, while a key not stored gives its default.
TEST_F(ConfigStore, AnUnreadableLongCallKeyLeavesTheAuditLimitAtStart)
{
    const sSipAuditConfig saved = cSipAuditShmInternal::config();
    const int32_t before = sSipAuditConfig{}.stableContextTime;
    struct sCase
    {
        const char* store;
        int32_t limit;
    };
    const sCase cases[] = {
        {"Quv/Main/LongCallTime = 10\n", 72000},
        {"", 1728000},
        {"Quv/Sip/AuditMaxStableState = abc\nQuv/Main/LongCallTime = 10\n", before},
        {"Quv/Sip/AuditMaxStableState = 28800\nQuv/Main/LongCallTime = ten\n", before},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.store);
        write(c.store);
        sipControl = m_saved;
        ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0);
        EXPECT_EQ(cSipAuditShmInternal::config().stableContextTime, c.limit);
    }
    cSipAuditShmInternal::configure(saved);
}

// On change as at start: a change of either long-call key reads both again;
// a key that is not stored gives its default, a stored value of either that
// cannot be read leaves the limit as it was.
TEST_F(ConfigStore, AnUnreadableLongCallKeyLeavesTheAuditLimitOnChange)
{
    const sSipAuditConfig saved = cSipAuditShmInternal::config();
    constexpr int32_t kBefore = 12345;
    struct sCase
    {
        const char* store;
        const char* changed;
        int32_t limit;
    };
    const sCase cases[] = {
        {"Quv/Main/LongCallTime = 10\n", "Quv/Main/LongCallTime", 72000},
        {"Quv/Sip/AuditMaxStableState = 40000\nQuv/Main/LongCallTime = 2\n", "Quv/Sip/AuditMaxStableState", 40000},
        {"Quv/Sip/AuditMaxStableState = abc\nQuv/Main/LongCallTime = 10\n", "Quv/Main/LongCallTime", kBefore},
        {"Quv/Sip/AuditMaxStableState = 28800\nQuv/Main/LongCallTime = ten\n", "Quv/Sip/AuditMaxStableState", kBefore},
        {"Quv/Sip/AuditMaxStableState = abc\nQuv/Main/LongCallTime = ten\n", "Quv/Main/LongCallTime", kBefore},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.store) + " changed " + c.changed);
        write(c.store);
        sipControl = m_saved;
        sSipAuditConfig audit = saved;
        audit.stableContextTime = kBefore;
        cSipAuditShmInternal::configure(audit);
        sipControl.sipReReadconfigFromVyt(c.changed);
        EXPECT_EQ(cSipAuditShmInternal::config().stableContextTime, c.limit);
    }
    cSipAuditShmInternal::configure(saved);
}

// The values a control object holds before any read: what the process runs
// with until the start read, and what a setting keeps when its key cannot
// be read at start. Rows marked "kept" hold the key's default instead of a
// value of their own: a start read that fails leaves them, and in this store
// a key that is not stored is a failed read.
TEST(ControlObject, TheConstructorGivesEverySettingItsInitialValue)
{
    const cSipControl c;
    const cSipControl::sStartSettings& s = c.m_start;
    const auto pre = s.precedence.get();
    struct sRow
    {
        const char* setting;
        std::string value;
        std::string expected;
    };
    const auto n = [](int64_t v) { return std::to_string(v); };
    const auto f = [](bool v) { return std::string(v ? "true" : "false"); };
    const sRow rows[] = {
        // Not read from the store.
        {"debug flag", f(c.m_debug), "false"},
        {"platform type", n(c.m_platformType), "0"},
        {"MIME version", c.m_mimeVersion, "1.0"},
        {"round-robin alias", c.m_uceRoundRobin, "ucerr"},
        {"start-up information text", c.m_hostText, "SW:"},
        {"own country code", c.m_ownCountryCode, ""},
        {"synchronisation state", n(c.m_syncState.load()), "0"},
        {"split-node upgrade", f(c.m_splitNodeUpgrade != nullptr), "false"},
        {"front-end overload state", n(c.m_lastFeOvlState), "-1"},
        // Timers.
        {"Quv/Sip/HungupTimer", n(c.m_hungupTimerMs), "32000"},
        {"Quv/Sip/AlertTimer", n(c.m_alertTimerMs), "0"},
        {"Quv/Sip/KeysetValidCallAlertingTime", n(s.keysetValidCallAlertingTime), "0"},
        {"Quv/Sip/ReleaseAckTimer", n(c.m_releaseAckTimerMs), "5001"},
        {"Quv/Sip/UceGenericTimer", n(c.m_uceGenericTimerMs), "30000"},
        {"Quv/Sip/OvlRetryTimer", n(c.m_ovlRetryTimer), "8"},
        {"Quv/Sip/MtpTimeoutValue", n(s.mtpTimeoutValue), "4000"},
        {"Quv/Sip/CpuCiscDurationTimer", n(s.cpuCiscDurationTimer), "900000"},
        {"Quv/Sip/Timer_OCS", n(c.m_timerOcs), "32000"},
        {"Quv/Sip/Timer_PBS", n(c.m_timerPbs), "8000"},
        {"Quv/Sip/Timer_AS", n(s.timerAs), "32000"},
        {"Quv/Sip/thread_check_timer", n(c.m_threadCheckTimer.load()), "30000"},
        {"Quv/Sip/ProxyRestoreInterval", n(s.proxyRestoreInterval), "3000"},
        {"Quv/MobileClient/TimeoutYRVONotReachable", n(s.mobileInviteTimeout), "6000"},
        // Keysets and subscriptions.
        {"Quv/Sip/ReroutingSubscriberEnabled", f(s.reroutingSubscriberEnabled), "false"},
        {"Quv/Sip/KeysetSuppressNotify", f(s.keysetSuppressNotify), "true"},
        {"Quv/Sip/KeysetCallRejectionMode", n(s.keysetCallRejectionMode), "0"},
        {"Quv/Sip/KeysetHoldRecallAllLines", f(s.keysetHoldRecallAllLines), "true"},
        {"Quv/Sip/Respond481ToSubscribeWithToTagAndNoDialog", f(c.m_respond481ToSubscribeWithToTag), "true"},
        {"Quv/Sip/Min_Expires_Publish", n(s.minExpiresPublish), "9999"},
        {"Quv/Sip/Min_Expires_Dialog", n(s.minExpiresDialog), "9999"},
        {"Quv/Sip/Min_Expires_Keyset", n(s.minExpiresKeyset), "9999"},
        {"Quv/Sip/Min_Expires_Toggle", n(s.minExpiresToggle), "9999"},
        {"Quv/Sip/sip_max_CPU_members_per_grp", n(s.maxCpuMembersPerGroup), "32"},
        {"Quv/Xdm/MaxEndpointDevices", n(s.maxEndpointDevices), "40"},
        {"Quv/Xdm/MaxDeviceContacts", n(s.maxDeviceContacts), "30"},
        {"Quv/Sip/RandomizeSubscribeExpiration", f(s.randomizeSubscribeExpiration), "false"},
        {"Quv/Sip/ClientStateSubscriptionRefreshRate", n(s.clientStateRefreshRate), "30000"},
        {"Quv/Sip/SubscribeNotifySubscriptionDuration", n(s.subscribeNotifyDuration), "3600"},
        {"Quv/Sip/SubscribeNotifyRetryAfter", n(s.subscribeNotifyRetryAfter), "3600"},
        {"Quv/Main/RemoteControlEventPackage", n(c.m_remoteControlEventPackage), "1"},
        // Session timer and media.
        {"Quv/Sip/Min_Session_Timer_Value", n(c.m_minSessionTimerSec), "1800"},
        {"Quv/Sip/Reduced_Session_Timer_Value", n(c.m_reducedSessionTimerSec), "90"},
        {"Quv/Sip/Session_Timer", f(c.m_sessionTimer), "false"},
        {"Quv/Sip/UpdateMethodSessionTimingEnable", f(c.m_updateMethodSessionTiming), "false"},
        {"Quv/Sip/ZeroIpOnHold", n(c.m_zeroIpOnHold), "1"},
        {"Quv/Sip/RemoveFullICEAttributes", f(c.m_removeFullIceAttributes), "true"},
        {"Quv/Sip/CompareSdpBody", n(c.m_compareSdpBody), "0"},
        {"Quv/Sip/PAI_AuthEnabled", n(c.m_paiAuthEnabled), "0"},
        {"Quv/Sip/LanguageSupportEnabled", f(c.m_languageSupportEnabled), "false"},
        {"Quv/Sip/IncludeQValInAcceptLanguage", f(c.m_includeQValInAcceptLanguage), "true"},
        {"Quv/Sip/DoNotSendDateHeader", f(c.m_doNotSendDateHeader), "false"},
        {"Quv/Sip/IncludeYocUserAgentVersionInfo", f(c.m_includeYocUserAgentVersionInfo), "false"},
        {"Quv/Sip/SupportUserToUserHeader", f(c.m_supportUserToUserHeader), "false"},
        {"Quv/Sip/DSSPickupIndication", f(s.dssPickupIndication), "true"},
        {"Quv/Sip/EnumRegisteredEndpointRouting", f(c.m_enumRegisteredEndpointRouting), "true"},
        {"Quv/Sip/RuriE164OnlyFormat", f(s.ruriE164OnlyFormat), "true"},
        {"Quv/Sip/diversion_reason_double_quotes_NNI", f(c.m_diversionReasonDoubleQuotesNNI), "true"},
        {"Quv/Sip/diversion_reason_double_quotes_SUB", f(c.m_diversionReasonDoubleQuotesSUB), "false"},
        {"Quv/Sip/ForceSurvivableModeOfAllProxies", f(s.forceSurvivableModeOfAllProxies), "false"},
        {"Quv/Sip/OptionsRequestThresh", n(c.m_optionsRequestThresh), "50"},
        {"Quv/Sip/Refer_gruu", c.m_sipRefer_gruu, ""},
        // Bandwidth manager, audits, capacities of the process.
        {"Quv/Main/ResourceMgmtEnabled", f(c.m_resourceMgmtEnabled), "false"},
        {"Quv/Main/ResourceMgmtTimeout (kept)", n(s.rmResponseTimer), "600"},
        {"Quv/Sip/ResourceMgmtLogAlarmEnabled", f(s.rmLogAlarmEnabled), "false"},
        {"Quv/Sip/ActivateShmInternalLconfAudit", f(s.lconfAuditActive), "false"},
        {"Quv/Sip/NumberOfProcessThread", n(c.m_numberOfProcessThread), "0"},
        {"Quv/Sip/SipReasonTableUpdateTime", c.m_reasonTableUpdateTime, "0"},
        // Release causes and exception indexes.
        {"Quv/Sip/SIPExceptionAnswerSupvTimeout", n(c.m_sipExceptionAnswerSupvTimeout), "0"},
        {"Quv/Sip/SIPExceptionCorruptInvite", n(s.sipExceptionCorruptInvite), "0"},
        {"Quv/Sip/SIPExceptionServiceOverload", n(s.sipExceptionServiceOverload), "0"},
        {"Quv/Sip/ResponseCodeForCauseValue18", n(c.m_responseCodeForCauseValue18), "408"},
        {"Quv/Sip/ResponseCodeForCauseValue27", n(c.m_responseCodeForCauseValue27), "502"},
        // Message waiting, numbering, identity.
        {"Quv/Main/MwiUseTranslatorOutputDn", f(s.mwiUseTranslatorOutputDn), "false"},
        {"Quv/Main/MwiNatureOfAddress", n(s.mwiNatureOfAddress), "0"},
        {"Quv/Main/SvcNationalPrefix", c.m_svcNationalPrefix, ""},
        {"Quv/Main/SvcInternationalPrefix", c.m_svcInternationalPrefix, ""},
        {"Quv/Sip/TDMRoutingPrefix", s.tdmRoutingPrefix, "000"},
        {"WiB/Main/ProductType", f(s.productEdition), "false"},
        {"Quv/Main/EmergencyRinging", f(c.m_emergencyRinging), "true"},
        {"Quv/Main/Cluster", f(c.m_cluster), "true"},
        {"Quv/Main/Solution", n(c.m_solution), "8"},
        {"Quv/Sip/Phone_Context", c.m_phoneContext, ""},
        {"Quv/Sip/Trunk_Context", c.m_trunkContext, ""},
        {"Quv/Sip/CCA_ID", c.m_ccaId, ""},
        // SIP-Q.
        {"Quv/Sip/sipq_support_alaw", f(s.sipqSupportAlaw), "false"},
        {"Quv/Sip/sipq_send_LN_NI", f(s.sipqSendLnNi), "false"},
        {"Quv/Sip/sipq_interworkCalledPartyNumber", f(s.sipqInterworkCalledPartyNumber), "false"},
        {"Quv/Sip/SipQProgressDuringFailure", n(c.m_sipQProgressDuringFailure), "0"},
        {"Quv/Sip/SipQDisplayCharSet (kept)", s.sipqDisplayCharSet, "ISO8859-1"},
        {"Quv/Sip/SipQMaxTransitCount", n(s.sipqMaxTransitCount), "5"},
        {"Quv/Sip/SipQProgressAfterConnect", f(s.sipqProgressAfterConnect), "false"},
        {"Quv/Sip/SipQDisablePathReservationOnTandem", f(s.sipqDisablePathReservationOnTandem), "false"},
        // Dummy connection.
        {"Quv/Sip/1/DummyConnectionIpAddr", c.m_dummyConnIpAddr[0], ""},
        {"Quv/Sip/2/DummyConnectionIpAddr", c.m_dummyConnIpAddr[1], ""},
        {"Quv/Sip/DummyConnectionPort", n(c.m_dummyConnPort), "0"},
        {"Quv/Sip/1/DummyConnectionIpv6Addr", c.m_dummyConnIpv6Addr[0], ""},
        {"Quv/Sip/2/DummyConnectionIpv6Addr", c.m_dummyConnIpv6Addr[1], ""},
        {"Quv/Sip/DummyConnectionIpv6Port", n(c.m_dummyConnIpv6Port), "0"},
        // Precedence.
        {"Quv/Sip/AEIPrecedenceAndPreemption", f(s.aeiPrecedenceAndPreemption), "false"},
        {"Quv/Sip/PrecedencePreemptionNetworkDomain", pre->networkDomain, ""},
        {"Quv/Sip/PrecedencePreemptionPrecedenceDomain (kept)", pre->precedenceDomain, "000000"},
    };
    for (const sRow& r : rows)
        EXPECT_EQ(r.value, r.expected) << r.setting;
}

// The platform type stays 0 whatever memory size the start hands over, also
// after another value was held.
TEST(ControlObject, ThePlatformTypeIsZeroForEveryMemorySize)
{
    cSipControl c;
    for (const long long memory : {0LL, 1LL, 4LL * 1024 * 1024 * 1024, -1LL})
    {
        c.m_platformType = 7;
        c.setPlatformType(memory);
        EXPECT_EQ(c.m_platformType, 0u) << memory;
    }
}

namespace
{
// The trace lines of the process written while `run` runs, each line whole.
std::vector<std::string> traceLinesOf(const std::function<void()>& run)
{
    const auto text = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::size_t mark = text().size();
    run();
    std::vector<std::string> lines;
    std::istringstream rest(text().substr(mark));
    for (std::string line; std::getline(rest, line);)
        lines.push_back(line);
    return lines;
}

// The level word of the first line that holds `text` ("" when none does):
// that of the writer's "[LEVEL: file_line] ", also where the text follows a
// "[source_line] " of its own.
std::string levelOfLineWith(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (const std::size_t at = line.find("] " + text); at != std::string::npos)
        {
            std::size_t open = line.rfind('[', at);
            while (open != std::string::npos && open > 0 && line.find(':', open) > line.find(']', open))
                open = line.rfind('[', open - 1);
            const std::size_t colon = open != std::string::npos ? line.find(':', open) : std::string::npos;
            if (open == std::string::npos || colon == std::string::npos || colon > at)
                return "?";
            return line.substr(open + 1, colon - open - 1);
        }
    return "";
}
} // namespace

// The release-cause parse and look-up write their lines at the levels they
// are meant for: the entry of each, the parse's exit only where the text
// is read to its end (a bad entry stops it with its error line), one line
// per value kept, and the look-up's answer with the pair it looked for.
TEST(ReleaseCauses, TheParseAndTheLookUpTraceEachStep)
{
    struct sLine
    {
        const char* level;
        const char* text;
    };
    struct sCase
    {
        const char* name;
        std::function<void(cSipControl&)> run;
        const char* entered;   // the operation whose entry line is due
        bool exitLine;         // the parse's exit line is due
        std::vector<sLine> expected;
    };
    const auto save = [](const char* text) { return [text](cSipControl& c) { c.saveRcCauseValueFromConfig(text); }; };
    const auto find = [](const char* code, const char* cause) {
        return [code, cause](cSipControl& c) { c.findRcCauseValueFromConfig(code, cause); };
    };
    const sCase cases[] = {
        {"two pairs", save(":486:17:404:1:"), "saveRcCauseValueFromConfig", true,
         {{"INFO", "Response value saved is: 486"},
          {"INFO", "Cause value saved is: 17"},
          {"INFO", "Response value saved is: 404"},
          {"INFO", "Cause value saved is: 1"}}},
        {"bad code", save(":399:1:"), "saveRcCauseValueFromConfig", false,
         {{"ERROR", "Invalid response code value 399 found"}}},
        {"no closing colon", save(":486:17"), "saveRcCauseValueFromConfig", false,
         {{"INFO", "Response value saved is: 486"}, {"ERROR", "Matching cause value to respCode 486 not found"}}},
        {"bad cause", save(":486:200:"), "saveRcCauseValueFromConfig", false,
         {{"ERROR", "Invalid cause value 200 found"}}},
        {"empty text", save(""), "saveRcCauseValueFromConfig", false, {}},
        {"found", find("486", "17"), "findRcCauseValueFromConfig", false,
         {{"INFO", "RC-CAUSE-INFO: Found the rcCause value 486:17 in RC Cause Table."}}},
        {"not found", find("404", "17"), "findRcCauseValueFromConfig", false,
         {{"INFO", "RC-CAUSE-INFO: Not Found the rcCause value 404:17 in RC Cause Table."}}},
        {"no Reason cause", find("486", ""), "findRcCauseValueFromConfig", false,
         {{"INFO", "RC-CAUSE-INFO: Case where there is no reason Hdr, so respCode is empty. No Table dip reqd."}}},
    };
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_ENTRY_EXIT);
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        cSipControl c;
        c.saveRcCauseValueFromConfig(":486:17:");
        const std::vector<std::string> lines = traceLinesOf([&] { k.run(c); });
        const auto lineWith = [&](const std::string& text) {
            for (const std::string& line : lines)
                if (line.find(text) != std::string::npos)
                    return line;
            return std::string();
        };
        const std::string enter = lineWith(std::string("=>ENTER ") + k.entered);
        EXPECT_NE(enter.find("[ENTRY_EXIT: "), std::string::npos) << "entry line: " << enter;
        const std::string exit = lineWith(std::string("<=EXIT ") + k.entered);
        EXPECT_EQ(!exit.empty(), k.exitLine) << exit;
        if (k.exitLine)
            EXPECT_NE(exit.find("[ENTRY_EXIT: "), std::string::npos) << exit;
        for (const sLine& l : k.expected)
            EXPECT_EQ(levelOfLineWith(lines, l.text), l.level) << l.text;
    }
    OpRttSetFacilityMask(sipTraceId(), savedMask);
}

// A reload whose query fails keeps the table's version (the next change asks
// again) and, after the read's own lines, says that the table is empty, at
// the INFO level as at start-up.
TEST(ReasonTable, AReloadWhoseQueryFailsKeepsItsVersionAndSaysTheTableIsEmpty)
{
    const std::string dir = std::string("/tmp/uagatereload.") + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/blocker") << "x";
    const std::string savedPath = DAL::dalDbPath();
    DAL::dalSetDbPath(dir + "/blocker/node.db");
    cQuvThrQueue queue;
    queue.initMsgQueues(4);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    REASONTBL.setVersion("20261201");
    const std::vector<std::string> lines = traceLinesOf([] {
        ASSERT_TRUE(sipQueueReasonTableUpdate("20261217"));
        ASSERT_EQ(gProcessQueue->getQueueLength(), 1);
        quv_msg_block_t* block = gProcessQueue->RecvMsg();
        ASSERT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_CFG_CHANGE));
        sipReloadReasonTbl(static_cast<const sip_msg_struct_t*>(block->m_data));
        sipFreeMsgBlockAndStruct(block);
    });
    OpRttSetFacilityMask(sipTraceId(), savedMask);
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
    EXPECT_EQ(REASONTBL.version(), "20261201");
    EXPECT_TRUE(sipReasonTable()->empty());
    const auto has = [&lines](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&text](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Send reason table update to process queue"));
    EXPECT_TRUE(has("Read reason table retrieved from process queue"));
    EXPECT_TRUE(has("sipReadReasonTbl: retVal=1"));
    const auto at = [&lines](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&text](const std::string& l) { return l.find(text) != std::string::npos; }) -
               lines.begin();
    };
    ASSERT_TRUE(has("No entries found in Reason Table"));
    EXPECT_LT(at("sipReadReasonTbl: retVal=1"), at("No entries found in Reason Table"));
    EXPECT_NE(lines[static_cast<std::size_t>(at("No entries found in Reason Table"))].find("INFO"), std::string::npos)
        << lines[static_cast<std::size_t>(at("No entries found in Reason Table"))];
    REASONTBL.setVersion("");
    DAL::dalSetDbPath(savedPath);
    std::filesystem::remove_all(dir);
}

// Settings known to the operators by their own name report their read with
// a line of their own, at start and on change: the value at INFO, a failed
// read at ERROR with the store's result, in the wording each setting has. At
// start a key that is not stored is answered with its default, and that is
// the value reported; on change it is a failed read. The lines other
// settings write at start are written on change too.
TEST_F(ConfigStore, SettingsReportTheirReadsAtStartAndOnChange)
{
    struct sCase
    {
        const char* store;
        const char* changedKey;  // null: the start read
        const char* line;
        const char* level;       // "" : no such line
    };
    const sCase cases[] = {
        {"Quv/Sip/NumberOfProcessThread = 4\n", nullptr, "UAGATE: sipReadconfigFromVyt: SipNumberOfProcessThread =4",
         "INFO"},
        {"Quv/Sip/NumberOfProcessThread = many\n", nullptr,
         "ERROR: sipReadconfigFromVyt: Failed to read SipNumberOfProcessThread parm; vytRetval=1", "ERROR"},
        {"", nullptr, "UAGATE: sipReadconfigFromVyt: SipNumberOfProcessThread =1", "INFO"},
        {"", nullptr, "ERROR: sipReadconfigFromVyt: Failed to read SipNumberOfProcessThread", ""},
        {"Quv/Sip/SipQMaxTransitCount = x\n", nullptr, "ERROR: Failed to read SipQMaxTransitCount. vytRetval=1",
         "ERROR"},
        {"Quv/Sip/SipQMaxTransitCount = 7\n", nullptr, "UAGATE: sipReadconfigFromVyt: SipQMaxTransitCount =7", "INFO"},
        {"Quv/Sip/DoNotSendDateHeader = no\n", nullptr, "UAGATE: sipReadconfigFromVyt: SipDoNotSendDateHeader =0",
         "INFO"},
        {"Quv/Sip/SIPExceptionCorruptInvite = 3\n", nullptr, "UAGATE: sipReadconfigFromVyt: sip_corrupt_invite_idx =3",
         "INFO"},
        {"Quv/Sip/ResourceExhaustionAuditInterval = soon\n", nullptr,
         "ERROR: sipReadconfigFromVyt: Failed to read SipResourceExhaustionAuditInterval parm; vytRetval=1", "ERROR"},
        {"", nullptr, "UAGATE: sipReadconfigFromVyt: SipResponseCodeForCauseValue18 =408", "INFO"},
        {"Quv/Sip/IncludeQValInAcceptLanguage = VytFalse\n", nullptr,
         "UAGATE: sipReadconfigFromVyt: m_includeQValInAcceptLanguage parm=0", "INFO"},
        {"Quv/Main/SvcNationalPrefix = 00\n", nullptr, "UAGATE: sipReadconfigFromVyt: m_mwiVmUserSvcNationalPrefix=00",
         "INFO"},
        {"Quv/Sip/ReroutingSIPRCCauseEndpoint = :486:17:\n", nullptr,
         "UAGATE: sipReadconfigFromVyt: Read sip_reroute_rc_cause_endpoint successful; value=:486:17:", "INFO"},
        {"Quv/Sip/PrecedencePreemptionPrecedenceDomain = 1234\n", nullptr,
         "UAGATE: sipReadconfigFromVyt: m_PrecedencePreemptionPrecedenceDomain =1234", "INFO"},
        {"Quv/Sip/SelectiveTransferEnabled = VytTrue\n", nullptr,
         "UAGATE: sipReadconfigFromVyt: SelectiveTransferEnabled =1", "INFO"},
        // Lines of the rules of other settings.
        {"Quv/Main/OwnCountryCode = 4930\n", nullptr, "Quv/Main/OwnCountryCode too long; reduced to 493.", "ERROR"},
        {"Quv/Sip/Timer_PBS = 32001\n", nullptr, "Quv/Sip/Timer_PBS = 32001 is out of range; normalizing it to 8000.",
         "ERROR"},
        {"WiB/Main/ProductType = korvanix2\n", nullptr, "UAGATE: ProductType is Korvanix", "INFO"},
        // Of the settings with a range only the call timers trace the
        // replacement of a value outside it, at start and on change.
        {"Quv/Sip/Timer_AS = 70000\n", nullptr, "Quv/Sip/Timer_AS = 70000 is out of range; normalizing it to 32000.",
         "ERROR"},
        {"Quv/Sip/Timer_OCS = 499\n", "Quv/Sip/Timer_OCS",
         "Quv/Sip/Timer_OCS = 499 is out of range; normalizing it to 32000.", "ERROR"},
        {"Quv/MobileClient/TimeoutYRVONotReachable = 100\n", nullptr,
         "Quv/MobileClient/TimeoutYRVONotReachable = 100 is out of range", ""},
        {"Quv/Sip/ClientStateSubscriptionRefreshRate = 5000\n", nullptr,
         "Quv/Sip/ClientStateSubscriptionRefreshRate = 5000 is out of range", ""},
        {"Quv/Sip/SubscribeNotifyRetryAfter = 10\n", "Quv/Sip/SubscribeNotifyRetryAfter",
         "Quv/Sip/SubscribeNotifyRetryAfter = 10 is out of range", ""},
        {"Quv/Sip/SubscribeNotifySubscriptionDuration = 100\n", nullptr,
         "Quv/Sip/SubscribeNotifySubscriptionDuration = 100 is out of range", ""},
        {"Quv/MobileClient/TimeoutYRVONotReachable = 40000\n", "Quv/MobileClient/TimeoutYRVONotReachable",
         "Quv/MobileClient/TimeoutYRVONotReachable = 40000 is out of range", ""},
        {"Quv/Sip/1/DummyConnectionIpv6Addr = 10.1.1.1\n", nullptr,
         "Warnning  Quv/Sip/1/DummyConnectionIpv6Addr=10.1.1.1  is not IPv6", "ERROR"},
        {"", "Quv/Sip/Phone_Context", "m_PhoneContext not chnaged", "ERROR"},
        {"Quv/Sip/Trunk_Context = tg.example\n", "Quv/Sip/Trunk_Context", "m_TrunkContext[tg.example]", "INFO"},
        // On change.
        {"Quv/Sip/SIPExceptionCorruptInvite = 5\n", "Quv/Sip/SIPExceptionCorruptInvite",
         "UAGATE: sipReReadconfigFromVyt: sip_corrupt_invite_idx parm =5", "INFO"},
        {"Quv/Sip/SipQMaxTransitCount = 40\n", "Quv/Sip/SipQMaxTransitCount",
         "UAGATE: sipReReadconfigFromVyt: SipQMaxTransitCount parm =40", "INFO"},
        {"Quv/Sip/OptionsRequestThresh = x\n", "Quv/Sip/OptionsRequestThresh",
         "ERROR: sipReReadconfigFromVyt: Failed to read SipOptionsRequestThresh parm; vytRetval=1", "ERROR"},
        {"", "Quv/Sip/DSSPickupIndication", "ERROR: Failed to read DSSPickupIndication. vytRetval=1", "ERROR"},
        {"", "Quv/Sip/ReroutingSIPRCCauseEndpoint",
         "sipReReadconfigFromVyt: Failed to read sip_reroute_rc_cause_endpoint", "ERROR"},
        {"", "Quv/Sip/EnterpriseHeaderTransparency",
         "ERROR: Failed to read EnterpriseHdrTranscount parm; vytRetval=1", "ERROR"},
        {"Quv/Sip/AEIPrecedenceAndPreemption = VytTrue\n", "Quv/Sip/AEIPrecedenceAndPreemption",
         "UAGATE: sipReReadconfigFromVyt: m_AEIPrecendenceAndPreemption parm =1", "INFO"},
        {"Quv/Main/EmergencyRinging = NO\n", "Quv/Main/EmergencyRinging",
         "UAGATE: Read EmergencyRinging configuration data [0]", "INFO"},
        {"Quv/Sip/SipCtxShmAuditTimer = 3600000\n", "Quv/Sip/SipCtxShmAuditTimer", "ShmInternalAuditInterval: 3600 sec",
         "INFO"},
        {"Quv/Sip/AuditMaxStableState = 28800\nQuv/Main/LongCallTime = 10\n", "Quv/Main/LongCallTime",
         "MaxTimeStableStateCtx: 72000 sec", "INFO"},
    };
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.store) + (c.changedKey != nullptr ? std::string(" changed ") + c.changedKey : ""));
        write(c.store);
        sipControl = m_saved;
        const auto lines = traceLinesOf([&] {
            if (c.changedKey != nullptr)
                sipControl.sipReReadconfigFromVyt(c.changedKey);
            else
                sipControl.sipReadconfigFromVyt();
        });
        EXPECT_EQ(levelOfLineWith(lines, c.line), c.level) << c.line;
    }
    OpRttSetFacilityMask(sipTraceId(), savedMask);
}

// A change of the phone context, the trunk context or the CCA-ID reports
// the new text, or that the setting stays, in a line that carries its own
// "[source_line] " after the writer's "[LEVEL: file_line] " prefix.
TEST_F(ConfigStore, ChangedContextTextsAreReportedInTheirSourceLineForm)
{
    struct sCase
    {
        const char* store;
        const char* changedKey;
        const char* text;   // after the line's own "[source_line] "
        const char* level;
    };
    const sCase cases[] = {
        {"Quv/Sip/Phone_Context = +4930\n", "Quv/Sip/Phone_Context", "m_PhoneContext[+4930]", "INFO"},
        {"", "Quv/Sip/Trunk_Context", "m_TrunkContext not chnaged", "ERROR"},
        {"Quv/Sip/CCA_ID = cca-7\n", "Quv/Sip/CCA_ID", "m_CCA_ID[cca-7]", "INFO"},
        {"", "Quv/Sip/CCA_ID", "m_CCA_ID not chnaged", "ERROR"},
    };
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.changedKey) + " with store \"" + c.store + "\"");
        write(c.store);
        sipControl = m_saved;
        const auto lines = traceLinesOf([&] { sipControl.sipReReadconfigFromVyt(c.changedKey); });
        // "[LEVEL: file_line] [sipControl_line] text" closing the line.
        const std::regex form(std::string("\\[([A-Z_]+): [^\\] ]+\\] \\[sipControl_[0-9]+\\] ") +
                              std::regex_replace(c.text, std::regex(R"([\[\]\.\+])"), R"(\$&)") + "$");
        std::string level;
        for (const std::string& line : lines)
            if (std::smatch m; std::regex_search(line, m, form))
                level = m[1];
        EXPECT_EQ(level, c.level) << c.text;
    }
    OpRttSetFacilityMask(sipTraceId(), savedMask);
}

// A new CCA-ID is announced with event 230-5 on the object "Link:<host
// name>/CCA_ID/*" whose text names the CCA-ID it replaces; the host name is
// the machine's own, not the "SW:" start-up text of the other alarms.
TEST_F(ConfigStore, AChangedCcaIdIsAnnouncedOnTheLinkOfTheHostName)
{
    const auto logSize = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    const auto logSince = [](std::size_t mark) {
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return mark < all.size() ? all.substr(mark) : std::string();
    };
    write("Quv/Sip/CCA_ID = cca-new\n");
    sipControl.m_myHostName = "node-a.example";
    sipControl.m_hostText = "SW:node-a.example";
    sipControl.m_ccaId = std::string("cca-old");
    const std::size_t mark = logSize();
    EXPECT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/CCA_ID"), 0);
    // Sent, the event's line names the whole object and the text; where the
    // event service cannot take it, the failure names the object's first
    // part.
    const std::string logged = logSince(mark);
    const bool sent = logged.find("object=Link:node-a.example/CCA_ID/* ") != std::string::npos &&
                      logged.find("text=CCA-ID[cca-old]") != std::string::npos;
    const bool refused =
        logged.find("faulty object = Link:node-a.example, event set = 230, event num = 5") != std::string::npos;
    EXPECT_TRUE(sent || refused) << logged;
    EXPECT_EQ(logged.find("Link:SW:"), std::string::npos) << logged;
    EXPECT_EQ(std::string(sipControl.m_ccaId), "cca-new");
}

// Every key the start read takes from the store is traced as the read
// functions of the common settings trace a read, "[source_line] key=value"
// under their detail flag, the same line a change of the key writes; a flag
// key shows its stored text. Lines of keys the start does not read (a value
// taken from its default) are not asked for here.
TEST_F(ConfigStore, TheStartReadTracesEachKeyAsTheCommonReadsDo)
{
    if (OpRttInternalTraceTrid < 0)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    constexpr unsigned kCommonDetail = 0x800;
    struct sCase
    {
        const char* key;
        const char* stored;
    };
    const sCase cases[] = {
        {"Quv/Sip/HungupTimer", "4000"},                      // a number of the process core
        {"Quv/Sip/KeysetValidCallAlertingTime", "7"},         // a number of the start's own table
        {"Quv/Sip/Refer_gruu", "sip:gr@example.net"},         // a text
        {"Quv/Sip/SelectiveTransferEnabled", "vytfalse"},     // a flag, by its text
        {"Quv/Main/EmergencyRinging", "NO"},
        {"Quv/Main/RemoteControlEventPackage", "VytTrue"},
    };
    std::string store;
    for (const sCase& c : cases)
        store += std::string(c.key) + " = " + c.stored + "\n";
    const unsigned savedCommon = OpRttFlagsOf(OpRttInternalTraceTrid).mask();
    const unsigned savedOwn = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, kCommonDetail);
    write(store);
    // The line after its "[source_line] " prefix, or "" when no line holds
    // "] text" under such a prefix.
    const auto readLine = [](const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines)
            if (const std::size_t at = line.find("] " + text); at != std::string::npos && at + 2 + text.size() == line.size())
            {
                const std::size_t open = line.rfind('[', at);
                const std::string prefix = open == std::string::npos ? "" : line.substr(open + 1, at - open - 1);
                const std::size_t underscore = prefix.rfind('_');
                if (prefix.find(':') == std::string::npos && underscore != std::string::npos && underscore > 0 &&
                    prefix.find_first_not_of("0123456789", underscore + 1) == std::string::npos)
                    return prefix.substr(0, underscore);
            }
        return std::string();
    };
    sipControl = m_saved;
    const std::vector<std::string> atStart = traceLinesOf([] { sipControl.sipReadconfigFromVyt(); });
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        const std::string text = std::string(c.key) + "=" + c.stored;
        const std::string source = readLine(atStart, text);
        EXPECT_FALSE(source.empty()) << "no \"[source_line] " << text << "\" line at start";
        const std::vector<std::string> onChange = traceLinesOf([&] { sipControl.sipReReadconfigFromVyt(c.key); });
        EXPECT_EQ(source, readLine(onChange, text)) << "the start and the change trace the read alike";
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, savedCommon);
    OpRttSetFacilityMask(sipTraceId(), savedOwn);
}

// Each key is read once at start: one read line per stored key, whichever
// table of the start holds its setting.
TEST_F(ConfigStore, TheStartReadReadsEachKeyOnce)
{
    if (OpRttInternalTraceTrid < 0)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    constexpr unsigned kCommonDetail = 0x800;
    const char* const lines[] = {
        "Quv/Sip/diversion_reason_double_quotes_SUB=VytTrue",
        "Quv/Sip/diversion_reason_double_quotes_NNI=VytFalse",
        "Quv/Sip/KeysetSuppressNotify=VytFalse",
        "Quv/Sip/HungupTimer=4000",
    };
    std::string store;
    for (const char* line : lines)
    {
        std::string row = line;
        row.replace(row.find('='), 1, " = ");
        store += row + "\n";
    }
    const unsigned savedCommon = OpRttFlagsOf(OpRttInternalTraceTrid).mask();
    const unsigned savedOwn = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, kCommonDetail);
    write(store);
    sipControl = m_saved;
    const std::vector<std::string> atStart = traceLinesOf([] { ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0); });
    OpRttSetFacilityMask(OpRttInternalTraceTrid, savedCommon);
    OpRttSetFacilityMask(sipTraceId(), savedOwn);
    for (const char* line : lines)
    {
        const std::string tail = std::string("] ") + line;
        const auto count = std::count_if(atStart.begin(), atStart.end(), [&](const std::string& l) {
            return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
        EXPECT_EQ(count, 1) << line;
    }
    EXPECT_TRUE(sipControl.m_diversionReasonDoubleQuotesSUB);
}

// The start read writes its function lines: the entry always, the exit when
// the read ends well (a store that cannot be opened ends it at once).
TEST_F(ConfigStore, TheStartReadWritesItsEntryAndExitLines)
{
    struct sCase
    {
        bool storeThere;
        int result;
        bool exitLine;
    };
    const sCase cases[] = {{true, 0, true}, {false, 1, false}};
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.storeThere ? "store there" : "no store");
        if (c.storeThere)
            write("Quv/Sip/Timer_OCS = 600\n");
        else
            std::remove(m_path.c_str());
        sipControl = m_saved;
        int result = -1;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ENTRY_EXIT);
        const auto lines = traceLinesOf([&] { result = sipControl.sipReadconfigFromVyt(); });
        OpRttSetFacilityMask(sipTraceId(), savedMask);
        EXPECT_EQ(result, c.result);
        std::size_t enter = lines.size();
        std::size_t exit = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            if (lines[i].find("=>ENTER sipReadconfigFromVyt") != std::string::npos && enter == lines.size())
                enter = i;
            if (lines[i].find("<=EXIT sipReadconfigFromVyt") != std::string::npos)
                exit = i;
        }
        ASSERT_LT(enter, lines.size());
        EXPECT_NE(lines[enter].find("[ENTRY_EXIT: "), std::string::npos) << lines[enter];
        EXPECT_EQ(exit < lines.size(), c.exitLine);
        if (c.exitLine)
            EXPECT_GT(exit, enter);
    }
}

// The two flags read at start with a line of their own write that line for
// a key the store does not hold too, without a failure: it shows the
// setting, which a process starts with the key's default; a stored value is
// shown as it reads.
TEST_F(ConfigStore, FlagsWithTheirOwnLineReportTheDefaultOfAKeyNotStored)
{
    struct sCase
    {
        const char* store;
        const char* ringing;
        const char* package;
    };
    const sCase cases[] = {
        {"", "[1]", "=1"},
        {"Quv/Main/EmergencyRinging = no\nQuv/Main/RemoteControlEventPackage = vytfalse\n", "[0]", "=0"},
    };
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.store);
        write(c.store);
        sipControl = m_saved;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        const std::vector<std::string> lines = traceLinesOf([] { ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0); });
        OpRttSetFacilityMask(sipTraceId(), savedMask);
        const auto has = [&](const std::string& text) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(has(std::string("] UAGATE: Read EmergencyRinging configuration data ") + c.ringing));
        EXPECT_TRUE(has(std::string("] UAGATE: sipReadconfigFromVyt: Quv/Main/RemoteControlEventPackage ") +
                        c.package));
        EXPECT_FALSE(has("Failed to read Quv/Main/RemoteControlEventPackage"));
        EXPECT_EQ(sipControl.m_emergencyRinging, std::string(c.ringing) == "[1]");
        EXPECT_EQ(sipControl.m_remoteControlEventPackage, std::string(c.package) == "=1" ? 1 : 0);
    }
}

// A store that cannot be opened ends the start read at once with 1, and the
// operator learns why from the common read's report.
TEST_F(ConfigStore, AStoreThatCannotBeOpenedIsReportedAndFailsTheStartRead)
{
    const auto logText = [] {
        OpLogFlush();
        std::ifstream in(OpLogFilePath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::remove(m_path.c_str());
    sipControl = m_saved;
    const std::size_t mark = logText().size();
    EXPECT_EQ(sipControl.sipReadconfigFromVyt(), 1);
    const std::string logged = logText().substr(mark);
    EXPECT_NE(logged.find("Error "), std::string::npos) << logged;
    EXPECT_NE(logged.find(" when connecting to VYT database"), std::string::npos) << logged;
    // Stored again, the same read succeeds.
    write("Quv/Sip/Timer_OCS = 600\n");
    EXPECT_EQ(sipControl.sipReadconfigFromVyt(), 0);
    EXPECT_EQ(sipControl.m_timerOcs, 600);
}

// The re-read of a changed key and the header-transparency read write their
// function lines as the start read does: the entry always, the exit when
// the read ends well, in the order in which the reads nest.
TEST_F(ConfigStore, TheReReadAndTheTransparencyReadWriteTheirEntryAndExitLines)
{
    struct sCase
    {
        const char* name;
        const char* store;  // null: no store
        int (*run)();
        int result;
        // The function lines written, in their order; the others are absent.
        std::vector<std::string> lines;
    };
    const std::string reEnter = "=>ENTER sipReReadconfigFromVyt";
    const std::string reExit = "<=EXIT sipReReadconfigFromVyt";
    const std::string trEnter = "=>ENTER sipReadTranConfigFromVyt";
    const std::string trExit = "<=EXIT sipReadTranConfigFromVyt";
    const sCase cases[] = {
        {"a start-only key falls through to the transparency keys", "Quv/Sip/route_header_trans = 0\n",
         [] { return sipControl.sipReReadconfigFromVyt("Quv/Sip/sip_max_CPU"); }, 0,
         {reEnter, trEnter, trExit, reExit}},
        {"a CCA-ID that cannot be read ends the re-read with nothing read", "",
         [] { return sipControl.sipReReadconfigFromVyt("Quv/Sip/CCA_ID"); }, 1, {reEnter}},
        {"no store: the re-read ends at once", nullptr,
         [] { return sipControl.sipReReadconfigFromVyt("Quv/Sip/Timer_OCS"); }, 1, {reEnter}},
        {"a read of its own that cannot be opened", nullptr,
         [] {
             int count = 0;
             return sipControl.sipReadTranConfigFromVyt(count, false);
         },
         1, {trEnter}},
    };
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.store != nullptr)
            write(c.store);
        else
            std::remove(m_path.c_str());
        sipControl = m_saved;
        int result = -1;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ENTRY_EXIT);
        const auto lines = traceLinesOf([&] { result = c.run(); });
        OpRttSetFacilityMask(sipTraceId(), savedMask);
        EXPECT_EQ(result, c.result);
        std::vector<std::string> written;
        for (const std::string& line : lines)
            for (const std::string& text : {reEnter, reExit, trEnter, trExit})
                if (line.find(text) != std::string::npos)
                {
                    EXPECT_NE(line.find("[ENTRY_EXIT: "), std::string::npos) << line;
                    written.push_back(text);
                }
        EXPECT_EQ(written, c.lines);
    }
}

// The source-address switch counts are reported as one record: a head line
// with the writer's prefix and four indented lines of their own, whatever
// the invite count held.
TEST_F(ConfigStore, SwitchCountsAreTracedAsOneHeadLineAndFourIndentedLines)
{
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    for (const int invite : {0, 7})
    {
        SCOPED_TRACE(invite);
        sipControl = m_saved;
        sipControl.m_switchSourceIpRetransSwInvite = invite;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const auto lines = traceLinesOf([] { sipControl.setupSwitchSourceIpRetransSwitchCnt(); });
        OpRttSetFacilityMask(sipTraceId(), savedMask);
        std::size_t head = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("] setupSwitchSourceIpRetransSwitchCnt:") != std::string::npos)
                head = i;
        ASSERT_LT(head, lines.size());
        EXPECT_NE(lines[head].find("[INFO: "), std::string::npos) << lines[head];
        ASSERT_EQ(lines.size(), head + 5);
        const std::string n = std::to_string(invite);
        EXPECT_EQ(lines[head + 1], "   SwitchSourceIpRetransSw=4");
        EXPECT_EQ(lines[head + 2], "   SwitchSourceIpRetransSwBye=4");
        EXPECT_EQ(lines[head + 3], "   SwitchSourceIpRetransSwInvite=" + n);
        EXPECT_EQ(lines[head + 4], "   SwitchSourceIpRetransSwReInvite=" + n);
    }
}

// The phone and trunk contexts and the CCA-ID change on the main thread while
// the process threads build outgoing requests with them: a reader gets the
// text before or after a change, whole, never one half replaced.
TEST_F(ConfigStore, ChangedContextTextsReachTheirReadersWhole)
{
    const std::string shortText(40, 'a');
    const std::string longText(300, 'b');
    using tText = decltype(&cSipControl::m_phoneContext);
    const tText texts[] = {&cSipControl::m_phoneContext, &cSipControl::m_trunkContext, &cSipControl::m_ccaId};
    for (const tText text : texts)
    {
        sipControl.*text = shortText;
        std::atomic<bool> reading{false};
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (!stop.load())
            {
                const std::string seen = sipControl.*text;
                if (seen != shortText && seen != longText)
                    ++torn;
                reading = true;
            }
        });
        while (!reading.load())
            std::this_thread::yield();
        for (int i = 0; i < 20000; ++i)
            sipControl.*text = (i % 2) != 0 ? shortText : longText;
        stop = true;
        reader.join();
        EXPECT_EQ(torn.load(), 0);
    }
}

// The old software version goes into the platform's process-wide version
// (WiBOldSwVersion), at start and on change; one that cannot be read is 6.
TEST_F(ConfigStore, TheOldSoftwareVersionIsTheProcessWideVersion)
{
    const int saved = WiBOldSwVersion;
    struct sCase
    {
        const char* store;
        bool change;
        int version;
    };
    const sCase cases[] = {
        {"Quv/Main/OldSwVersion = 16\n", false, 16},
        {"Quv/Main/OldSwVersion = many\n", false, 6},
        {"Quv/Main/OldSwVersion = 14\n", true, 14},
        {"", true, 6},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.store) + (c.change ? " changed" : " at start"));
        write(c.store);
        sipControl = m_saved;
        WiBOldSwVersion = 99;
        if (c.change)
            sipControl.sipReReadconfigFromVyt("Quv/Main/OldSwVersion");
        else
            sipControl.sipReadconfigFromVyt();
        EXPECT_EQ(WiBOldSwVersion, c.version);
        EXPECT_EQ(sipControl.m_start.oldSwVersion, c.version);
    }
    WiBOldSwVersion = saved;
}

// A changed debug command is taken only while the development switch of the
// common settings, as its own last change set it, allows it; the store's
// text at the time of the command does not count.
TEST_F(ConfigStore, TheDebugCommandFollowsTheCommonSettingsDevelopmentSwitch)
{
    struct sCase
    {
        const char* switchChangedTo;  // the switch's last change
        const char* storeNow;         // the switch in the store at the command
        const char* command;          // the command taken
    };
    const sCase cases[] = {
        {"DANGER", "DANGER", "dump"},
        {"DANGER", "OFF", "dump"},
        {"OFF", "DANGER", "OFF"},
        {"danger", "danger", "OFF"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.switchChangedTo) + " / " + c.storeNow);
        write(std::string("Quv/Sip/MemoryManagementDebugDevOnly = ") + c.switchChangedTo + "\n");
        ASSERT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/MemoryManagementDebugDevOnly"), 0);
        write(std::string("Quv/Sip/MemoryManagementDebugCommand = dump\nQuv/Sip/MemoryManagementDebugDevOnly = ") +
              c.storeNow + "\n");
        sipControl.m_memMgmtDebugCommand = "undefined";
        ASSERT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/MemoryManagementDebugCommand"), 0);
        EXPECT_EQ(sipControl.m_memMgmtDebugCommand, c.command);
    }
}

// "Quv/Main/EmergencyRinging" and "Quv/Main/RemoteControlEventPackage" are
// flags, at start and on change: only VytFalse or NO (any case) switch them
// off (the package is then kept as 0, else 1); a key that is not stored
// leaves the setting as it was.
TEST_F(ConfigStore, FlagKeysOfTheCoreAreReadAsFlags)
{
    struct sKey
    {
        const char* key;
        int (*get)();
        void (*set)(int);
    };
    const sKey keys[] = {
        {"Quv/Main/EmergencyRinging", [] { return sipControl.m_emergencyRinging ? 1 : 0; },
         [](int v) { sipControl.m_emergencyRinging = v != 0; }},
        {"Quv/Main/RemoteControlEventPackage", [] { return static_cast<int>(sipControl.m_remoteControlEventPackage); },
         [](int v) { sipControl.m_remoteControlEventPackage = v; }},
    };
    struct sCase
    {
        const char* value;  // null: the key is not stored
        int before;
        int after;
    };
    const sCase cases[] = {
        {"VytFalse", 1, 0}, {"no", 1, 0}, {"VytTrue", 0, 1}, {"1", 0, 1}, {"0", 0, 1}, {nullptr, 0, 0}, {nullptr, 1, 1},
    };
    for (const sKey& k : keys)
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(std::string(k.key) + " = " + (c.value != nullptr ? c.value : "(not stored)") + ", before " +
                         std::to_string(c.before));
            write(c.value != nullptr ? std::string(k.key) + " = " + c.value + "\n" : std::string());
            sipControl = m_saved;
            k.set(c.before);
            ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0);
            EXPECT_EQ(k.get(), c.after) << "at start";
            k.set(c.before);
            sipControl.sipReReadconfigFromVyt(k.key);
            EXPECT_EQ(k.get(), c.after) << "on change";
        }
}

// The process is told of changes of its keys: registered in their order
// under the logical name cut to 16 characters, all removed again at stop.
TEST_F(ConfigStore, ChangeRegistrationNamesEveryKeyInOrderAndRemovesThem)
{
    const std::string run = m_path + ".run";
    std::filesystem::create_directories(run);
    const char* before = std::getenv("VYT_RUN_DIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("VYT_RUN_DIR", run.c_str(), 1);
    auto registered = [&] {
        std::vector<std::string> lines;
        std::ifstream in(run + "/cfg-listeners/uagate11-partner");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    sipControl.m_myLogicalName = "uagate11-partner-node";
    ASSERT_EQ(cSipInit::sipVytCfgRegister(1), 0);
    const std::vector<std::string> lines = registered();
    ASSERT_GE(lines.size(), cSipInit::kChangeKeys.size());
    for (std::size_t i = 0; i < cSipInit::kChangeKeys.size(); ++i)
        EXPECT_EQ(lines[i], cSipInit::kChangeKeys[i]) << i;
    for (const char* key : {"Quv/IpPacketPriority/DSCPTOS/SIP/*", "Quv/TCG/SystemHealthCheck2",
                            "Quv/MobileClient/TimeoutYRVONotReachable", "Quv/Xdm/EnableRegistrationRenewal"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), key), lines.end()) << key;
    ASSERT_EQ(cSipInit::sipVytCfgRegister(0), 0);
    for (const std::string& line : registered())
        EXPECT_EQ(std::find(cSipInit::kChangeKeys.begin(), cSipInit::kChangeKeys.end(), line),
                  cSipInit::kChangeKeys.end())
            << line << " still registered";
    if (before != nullptr)
        ::setenv("VYT_RUN_DIR", saved.c_str(), 1);
    else
        ::unsetenv("VYT_RUN_DIR");
    std::filesystem::remove_all(run);
}

TEST_F(ConfigStore, OutgoingCallSupervisionTimeIsKeptInItsRange)
{
    struct Case
    {
        const char* store;
        int32_t expected;
    };
    const Case cases[] = {
        {"", 32000},
        {"Quv/Sip/Timer_OCS = 499\n", 32000},
        {"Quv/Sip/Timer_OCS = 0\n", 32000},
        {"Quv/Sip/Timer_OCS = 500\n", 500},
        {"Quv/Sip/Timer_OCS = 64000\n", 64000},
        {"Quv/Sip/Timer_OCS = 64001\n", 32000},
    };
    for (const Case& c : cases)
    {
        write(c.store);
        sipControl = m_saved;
        ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0) << c.store;
        EXPECT_EQ(sipControl.m_timerOcs, c.expected) << c.store;
    }
}

TEST_F(ConfigStore, SipqCausesRerouteByWholeEntries)
{
    struct Case
    {
        const char* text;
        int cause;
        bool reroutes;
    };
    const Case cases[] = {
        {":17:", 17, true}, {":17", 17, false}, {":117:", 17, false}, {":17:", 1, false}, {":1:17:", 1, true},
        {":127:", 127, true}, {":128:", 128, false}, {":0:", 0, false},
    };
    for (const Case& c : cases)
    {
        sipControl.setRerouteTable(":486:", ":486:", c.text);
        EXPECT_EQ(sipControl.sipqCauseReroutes(c.cause), c.reroutes) << c.text << " " << c.cause;
    }
    // The cause bits never show as status-code bits.
    sipControl.setRerouteTable("", "", ":86:");
    EXPECT_EQ(sipControl.rerouteFlags(486), 0);
    // A changed cause list replaces the cause bits; the code bits stay.
    sipControl.setRerouteTable("", ":503:", ":86:");
    write("Quv/Sip/ReroutingSIPQCC = :34:\n");
    ASSERT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/ReroutingSIPQCC"), 0);
    EXPECT_TRUE(sipControl.sipqCauseReroutes(34));
    EXPECT_FALSE(sipControl.sipqCauseReroutes(86));
    EXPECT_EQ(sipControl.rerouteFlags(503), cSipControl::REROUTE_ENDPOINT);
}

TEST(DiscardedRequests, AuthenticationKeyFromTheFromHeader)
{
    struct Case
    {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"INVITE sip:b@h SIP/2.0\r\nFrom: <sip:alice@host.example:5060>;tag=1\r\n\r\n", "alice@host.example:INVITE"},
        {"invite sip:b@h SIP/2.0\r\nFrom: sip: bob @ h2 ;tag=2\r\n\r\n", "bob@h2:INVITE"},
        {"OPTIONS sip:b@h SIP/2.0\r\nFrom: <sip:carol@h3>;tag=3\r\n\r\n", "carol@h3"},
        {"OPTIONS sip:b@h SIP/2.0\r\nTo: <sip:b@h>\r\n\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sipDiscardedRequestAuthKey(c.text, static_cast<uint32_t>(std::strlen(c.text))), c.key) << c.text;

    AuthInfoTableInit();
    auto* e = new cSipAuthInfo();
    e->setKey("dave@h4:INVITE");
    {
        std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
        ASSERT_EQ(addAuthInfo(e), 0);
    }
    const std::string invite = "INVITE sip:b@h SIP/2.0\r\nFrom: <sip:dave@h4>;tag=4\r\n\r\n";
    sipRemoveHashEntry(invite.c_str(), static_cast<uint32_t>(invite.size()));
    EXPECT_EQ(findAuthInfoByKey("dave@h4:INVITE"), nullptr);
}

// The store is sized from its own read of the settings, before the common
// settings are read at start: the call count configured sizes the context
// pools, and an absent key keeps the default. The authentication and
// transaction table sizes that its size report shows are read with them
// (absent: the common settings' values).
TEST_F(ConfigStore, TheConfiguredCallCountSizesTheStore)
{
    struct sCase
    {
        const char* text;
        int32_t contexts;
        int32_t perRange;
        int32_t cpuGroups;
        int32_t authInfo;
        int32_t transactions;
    };
    const int32_t auth = sipCmnControl.auth().m_authInfoTableSize;
    const int32_t tx = sipCmnControl.m_maxTransactions;
    const sCase cases[] = {
        {"Quv/Sip/sip_max_calls = 200\nQuv/Sip/sip_max_CPU = 7\n", 200, 100, 7, auth, tx},
        {"Quv/Sip/sip_max_CPU = 7\n", 80000, 40000, 7, auth, tx},
        {"", 80000, 40000, 1000, auth, tx},
        {"Quv/Sip/sipAuthInfoTableSize = 55\nQuv/Sip/sip_max_transactions = 66\n", 80000, 40000, 1000, 55, 66},
    };
    for (const sCase& c : cases)
    {
        write(c.text);
        const sSipShmSettings s = sipReadShmSettings();
        cSipBaseShmData sizing(s, 0, 0);
        sSipShmConfig config{};
        ASSERT_EQ(sizing.setupShmTableParams(config), 0);
        EXPECT_EQ(config.contexts, c.contexts) << c.text;
        EXPECT_EQ(config.contextsPerRange, c.perRange) << c.text;
        EXPECT_EQ(config.cpuGroups, c.cpuGroups) << c.text;
        EXPECT_EQ(s.authInfoTableSize, c.authInfo) << c.text;
        EXPECT_EQ(s.maxTransactions, c.transactions) << c.text;
    }
}

// Start-up reads the machine's host name and stores the identity record the
// transport registration carries (2, the instance key, the alias cut to 65).
TEST(HostIdentity, HostNameReadAndIdentityRecordStored)
{
    const int32_t savedKey = sipCmnControl.getInstanceKey();
    const std::string savedAlias = sipCmnControl.getOwnAliasName();
    cSipControl control;
    control.m_myHostName.clear();
    sipCmnControl.setInstanceKey(12);
    sipCmnControl.setOwnAliasName(std::string(70, 'u'));

    ASSERT_EQ(control.sipSetupOtherCfgData(), 0);

    char host[129] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(control.m_myHostName, host);
    int32_t head[2];
    std::memcpy(head, sipCmnControl.getPluginParams(), sizeof(head));
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(head[1], 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sipCmnControl.getPluginParams() + 8)),
              std::string(65, 'u'));
    sipCmnControl.setInstanceKey(savedKey);
    sipCmnControl.setOwnAliasName(savedAlias);
}

// A changed trace-flag key reads the flags only, and still has the reason
// table compared: a new update time reaches the first process thread.
TEST_F(ConfigStore, ATraceFlagChangeStillComparesTheReasonTable)
{
    write("");
    cQuvThrQueue queue;
    queue.initMsgQueues(4);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    struct sRestore
    {
        ~sRestore()
        {
            gProcessQueue = nullptr;
            gMaxProcessQueues = 0;
            REASONTBL.setVersion("");
        }
    } restore;
    struct sCase
    {
        const char* what;
        const char* version;
        int updates;
    };
    const sCase cases[] = {
        {"another update time", "20261201", 1},
        {"the table's own update time", "20261217", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        REASONTBL.setVersion(c.version);
        sipControl.m_reasonTableUpdateTime = "20261217";
        char key[] = "Vyt/Trace/SIP";
        VytComMsg_t msg{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof key), key};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        int updates = 0;
        while (queue.getQueueLength() > 0)
        {
            quv_msg_block_t* block = queue.RecvMsg();
            updates += block->m_msgType == static_cast<uint32_t>(SIPQ_CFG_CHANGE) ? 1 : 0;
            sipFreeMsgBlockAndStruct(block);
        }
        EXPECT_EQ(updates, c.updates);
    }
}

// A changed key whose re-read fails still has the reason table compared:
// a new update time reaches the first process thread.
TEST_F(ConfigStore, AFailedReReadStillComparesTheReasonTable)
{
    write("");  // the CCA-ID cannot be read, nothing else is: the re-read fails
    sipControl.m_numberOfProcessThread = 1;
    ASSERT_EQ(sipControl.sipReReadconfigFromVyt("Quv/Sip/CCA_ID"), 1);
    cQuvThrQueue queue;
    queue.initMsgQueues(4);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    struct sRestore
    {
        ~sRestore()
        {
            gProcessQueue = nullptr;
            gMaxProcessQueues = 0;
            REASONTBL.setVersion("");
        }
    } restore;
    REASONTBL.setVersion("20261201");
    sipControl.m_reasonTableUpdateTime = "20261217";
    char key[] = "Quv/Sip/CCA_ID";
    VytComMsg_t msg{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof key), key};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
    ASSERT_EQ(queue.getQueueLength(), 1) << "no reason-table update queued";
    quv_msg_block_t* block = queue.RecvMsg();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_CFG_CHANGE));
    sipFreeMsgBlockAndStruct(block);
}

// A record that a queue refuses ends the handling of the changed key: the
// reason table is then not compared. Here the audit queue refuses the
// audit-on-demand request while it is full.
TEST_F(ConfigStore, ARefusedRecordEndsTheHandlingOfAChangedKey)
{
    write("Quv/Sip/SipCtxShmAuditOnDemand = 1\n");
    sipControl.m_numberOfProcessThread = 1;
    cQuvThrQueue queue;
    queue.initMsgQueues(4);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    gAudit.initMsgQueues(1);
    const bool savedActive = activeProcess;
    activeProcess = true;
    struct sRestore
    {
        bool active;
        ~sRestore()
        {
            while (gAudit.getQueueLength() > 0)
                sipFreeMsgBlockAndStruct(gAudit.RecvMsg());
            gProcessQueue = nullptr;
            gMaxProcessQueues = 0;
            activeProcess = active;
            REASONTBL.setVersion("");
        }
    } restore{savedActive};
    struct sCase
    {
        const char* what;
        bool auditQueueFull;
        int reasonTableUpdates;
    };
    const sCase cases[] = {
        {"audit request queued", false, 1},
        {"audit request refused", true, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        while (gAudit.getQueueLength() > 0)
            sipFreeMsgBlockAndStruct(gAudit.RecvMsg());
        if (c.auditQueueFull)
            ASSERT_EQ(gAudit.SendMsg(SIPQ_AUDIT_NOW, new sip_msg_struct_t(nullptr, 0, 0, false),
                                     sizeof(sip_msg_struct_t)),
                      0);
        REASONTBL.setVersion("20261201");
        sipControl.m_reasonTableUpdateTime = "20261217";
        char key[] = "Quv/Sip/SipCtxShmAuditOnDemand";
        VytComMsg_t msg{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof key), key};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        EXPECT_EQ(gAudit.getQueueLength(), 1);
        int updates = 0;
        while (queue.getQueueLength() > 0)
        {
            quv_msg_block_t* block = queue.RecvMsg();
            updates += block->m_msgType == static_cast<uint32_t>(SIPQ_CFG_CHANGE) ? 1 : 0;
            sipFreeMsgBlockAndStruct(block);
        }
        EXPECT_EQ(updates, c.reasonTableUpdates);
    }
}

namespace
{
std::vector<std::pair<int, std::string>> gDebugCommandTraceLines;
void keepDebugCommandTraceLine(int facility, const char* text)
{
    gDebugCommandTraceLines.emplace_back(facility, text);
}
} // namespace

// An accepted memory debug command is written to the operator log as its
// own event, traced among the node's results (an ERROR line of facility
// 3203) and queued to the first process thread; a command text that cannot
// be parsed is none of these.
TEST_F(ConfigStore, AnAcceptedMemoryCommandIsLoggedAndQueued)
{
    cQuvThrQueue queue;
    queue.initMsgQueues(4);
    gProcessQueue = &queue;
    gMaxProcessQueues = 1;
    const int savedKey = gUagateKey;
    gUagateKey = 11;
    struct sRestore
    {
        int key;
        ~sRestore()
        {
            gProcessQueue = nullptr;
            gMaxProcessQueues = 0;
            gUagateKey = key;
        }
    } restore{savedKey};
    struct sCase
    {
        const char* command;
        bool accepted;
    };
    const sCase cases[] = {
        {"CONTEXT-FREE-ALL", true},
        {"XYZ-FREE-ALL", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.command);
        write(std::string("Quv/Sip/MemoryManagementDebugCommand = ") + c.command +
              "\nQuv/Sip/MemoryManagementDebugDevOnly = DANGER\n");
        // The development switch changed first, as the dump tool sets it.
        {
            char devOnly[] = "Quv/Sip/MemoryManagementDebugDevOnly";
            VytComMsg_t change{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof devOnly), devOnly};
            VytComMsgInfo_t changeInfo{};
            int changeResult = 0;
            sipControl.dispatchVytMsg(change, changeInfo, changeResult);
        }
        const auto mark = [] {
            std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
            return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
        }();
        char key[] = "Quv/Sip/MemoryManagementDebugCommand";
        VytComMsg_t msg{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof key), key};
        VytComMsgInfo_t info{};
        int result = 0;
        const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        gDebugCommandTraceLines.clear();
        OpRttSetCallTraceObserver(keepDebugCommandTraceLine);
        sipControl.dispatchVytMsg(msg, info, result);
        OpRttSetCallTraceObserver(nullptr);
        OpRttSetFacilityMask(sipTraceId(), savedMask);
        const std::string executed = std::string("] UAGATEDUMP manual command executed: ") + c.command;
        std::vector<int> facilities;
        for (const auto& [facility, line] : gDebugCommandTraceLines)
            if (line.find(executed) != std::string::npos)
            {
                facilities.push_back(facility);
                EXPECT_NE(line.find("[ERROR: "), std::string::npos) << line;
            }
        EXPECT_EQ(facilities, c.accepted ? std::vector<int>{SIP_TRACE_FACILITY_RESULT} : std::vector<int>{});
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string text = std::string("UAGATEDUMP manual command executed: ") + c.command;
        bool logged = false;
        for (std::size_t pos = all.find(text, mark); pos != std::string::npos; pos = all.find(text, pos + 1))
        {
            const std::size_t start = all.rfind('\n', pos);
            const std::string line = all.substr(start == std::string::npos ? 0 : start + 1, pos - start);
            logged = logged || (line.find(" fac=2 sev=1 evt=0x230046 ") != std::string::npos);
        }
        EXPECT_EQ(logged, c.accepted);
        // The change may queue the reason table's compare as well.
        int commands = 0;
        while (queue.getQueueLength() > 0)
        {
            quv_msg_block_t* block = queue.RecvMsg();
            commands += block->m_msgType == static_cast<uint32_t>(SIPQ_SMD_COMMAND) ? 1 : 0;
            sipFreeMsgBlockAndStruct(block);
        }
        EXPECT_EQ(commands, c.accepted ? 1 : 0);
    }
}

// Once the common settings are read at start, the refer-id prefixes name
// both nodes' addresses (a transfer's own refer-ids are recognised from the
// first call on) and an active instance with digest exemptions raises the
// bypass alarm; a standby instance raises none.
TEST_F(ConfigStore, StartWithCommonSettingsBuildsReferIdPrefixesAndTheBypassAlarm)
{
    const int32_t savedKey = sipCmnControl.getInstanceKey();
    const int32_t savedBypass = sipCmnControl.getBypassDAFlags();
    const std::string savedNode1 = sipCmnControl.getNodePhyIpAddrText(1);
    const std::string savedNode2 = sipCmnControl.getNodePhyIpAddrText(2);
    struct sRestore
    {
        int32_t key;
        int32_t bypass;
        std::string node1;
        std::string node2;
        ~sRestore()
        {
            sipCmnControl.setInstanceKey(key);
            sipCmnControl.setBypassDAFlags(bypass);
            sipCmnControl.setNodePhyIpAddr(1, node1.c_str());
            sipCmnControl.setNodePhyIpAddr(2, node2.c_str());
        }
    } restore{savedKey, savedBypass, savedNode1, savedNode2};
    const auto logSize = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    const auto alarmSince = [](std::size_t mark) {
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find("Digest Authentication is partially disabled", mark) != std::string::npos ||
               all.find("event set = 236, event num = 14", mark) != std::string::npos;
    };
    struct sCase
    {
        int32_t instanceKey;
        bool alarm;
    };
    // The standby case comes first: the alarm, once raised, stays raised.
    const sCase cases[] = {{12, false}, {11, true}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.instanceKey);
        sipControl.m_rfridPreTxt[0].clear();
        sipControl.m_rfridPreTxt[1].clear();
        sipCmnControl.setNodePhyIpAddr(1, "10.1.2.3");
        sipCmnControl.setNodePhyIpAddr(2, "10.1.2.4");
        sipCmnControl.setInstanceKey(c.instanceKey);
        sipCmnControl.setBypassDAFlags(1);
        const std::size_t mark = logSize();
        sipControl.sipApplyCommonStartConfig();
        EXPECT_EQ(sipControl.m_rfridPreTxt[0], "0a0102031");
        EXPECT_EQ(sipControl.m_rfridPreTxt[1], "0a0102042");
        EXPECT_EQ(alarmSince(mark), c.alarm);
    }
}

// A raised alarm goes to the operator log as well, its text preceded by
// "Event=<set>-<number> " when the two together fit in an event text (536
// characters); a longer text goes there alone.
TEST_F(ConfigStore, ARaisedAlarmIsLoggedWithItsEventWhenTheTextLeavesRoom)
{
    const auto logSize = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    const auto logSince = [](std::size_t mark) {
        std::ifstream in(OpLogFilePath());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return mark < all.size() ? all.substr(mark) : std::string();
    };
    struct sCase
    {
        std::string text;
        bool prefixed;
    };
    const sCase cases[] = {
        {"short alarm text", true},
        {std::string(523, 'a'), true},   // 13 + 523 = 536
        {std::string(524, 'b'), false},  // one more than fits
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.text.size());
        const std::size_t mark = logSize();
        sipRaiseAlarm(217, 99, "host", "UAGATE", "uagate11", c.text.c_str());
        const std::string logged = logSince(mark);
        ASSERT_NE(logged.find(c.text), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Event=217-99 " + c.text) != std::string::npos, c.prefixed) << logged;
    }
    // An alarm without a text cannot be built: nothing is sent or logged.
    const std::size_t mark = logSize();
    sipRaiseAlarm(217, 98, "host", "UAGATE", "uagate11", nullptr);
    EXPECT_EQ(logSince(mark), "");
}

// The dummy connection's IPv6 addresses are kept in their normalised text,
// at start and when changed; a text that is no IPv6 address stays as stored
// (with a warning), an empty one stays empty.
TEST_F(ConfigStore, DummyConnectionIpv6AddressesAreNormalised)
{
    struct sCase
    {
        const char* stored;
        const char* kept;
    };
    const sCase cases[] = {
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:db8::1", "2001:db8::1"},
        {"10.0.0.1", "10.0.0.1"},
        {"not-an-address", "not-an-address"},
        {"", ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        write(std::string("Quv/Sip/1/DummyConnectionIpv6Addr = ") + c.stored +
              "\nQuv/Sip/2/DummyConnectionIpv6Addr = " + c.stored + "\n");
        sipControl = m_saved;
        ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0);
        EXPECT_EQ(sipControl.m_dummyConnIpv6Addr[0], c.kept);
        EXPECT_EQ(sipControl.m_dummyConnIpv6Addr[1], c.kept);
        sipControl = m_saved;
        sipControl.sipReReadconfigFromVyt("Quv/Sip/2/DummyConnectionIpv6Addr");
        EXPECT_EQ(sipControl.m_dummyConnIpv6Addr[1], c.kept);
    }
}

// Texts read at start are taken whole up to the store's 2048 characters: a
// list of every rerouting code and a long release-cause list keep their
// last entries.
TEST_F(ConfigStore, LongListsReadAtStartKeepTheirLastEntries)
{
    std::string codes = ":";
    for (int code = 400; code <= 699; ++code)
        codes += std::to_string(code) + ":";
    std::string causes = ":";
    for (int i = 0; i < 150; ++i)
        causes += std::to_string(400 + i) + ":17:";
    ASSERT_GT(codes.size(), 1000u);
    ASSERT_LT(causes.size(), 2048u);
    write("Quv/Sip/ReroutingSIPRCEndpoint = " + codes + "\nQuv/Sip/ReroutingSIPRCCauseEndpoint = " + causes + "\n");
    ASSERT_EQ(sipControl.sipReadconfigFromVyt(), 0);
    EXPECT_EQ(sipControl.rerouteFlags(699), cSipControl::REROUTE_ENDPOINT);
    EXPECT_TRUE(sipControl.findRcCauseValueFromConfig("549", "17"));
}
