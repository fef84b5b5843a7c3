// CSTA over SIP on the wire: ctigate, uagate and the transport process under
// vytnode; sipp is a phone acting as CSTA client, whose NOTIFY reaches
// ctigate through uagate and whose final response carries ctigate's answer.
#include <gtest/gtest.h>

#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "uagateNodeHarness.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using uagatenode::freePort;
using uagatenode::readFile;
using uagatenode::uagateTraces;

// Gives dn a subscriber record, a number and the CSTA service with its data; the set-up calls it
// only after dalSetDbPath has chosen the database. It returns void because the gtest ASSERT macros
// need that. dn is copied with strcpy into two fields and must fit each with its terminator.
void phone(int index, const char* dn)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = index;
    std::strcpy(rec.m_SubscriberID, dn);
    std::strcpy(rec.m_SubscriberDN, dn);
    std::strcpy(rec.m_Status, "1");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber(dn, true, ""), RSS::RSS_OK);
    // The CSTA service, active, over SIP.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, 97), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, "1,0,2"), 0);
}

class CtigateUaCstaNode : public ::testing::Test
{
protected:
    // Runs once for the suite, so the tests share one node and its databases. Configuration files
    // and seeded records are written before startNode, so that the processes find them when they
    // come up.
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("ctigateuacsta.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        s_port = freePort();
        s_phonePort = freePort();
        ASSERT_NE(s_port, 0);
        ASSERT_NE(s_phonePort, 0);
        // The helper's text is extended by the ctigate program line. The name ctigate11 has to
        // stay the same here, in the waitReady call and in the trace file name that logs() reads.
        std::ofstream(s_dir + "/etc/node.conf")
            << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM) << "program ctigate11 "
            << CTIGATE_PROGRAM << " -i 11 -a ctigate_G1\nalias ctigate_G1 backup ctigate11 ctigate12@2\n";
        std::ofstream(s_dir + "/etc/config") << uagatenode::uagateNodeConfig(
            s_port, "Quv/Sip/UaCstaEnable = VytTrue\nVyt/Trace/CSTA_TRACE = 0x3f\nCstaAddress/1/IPv4 = 127.0.0.1\n"
                    "CstaAddress/Failover = VytFalse\nwiB/CSTA/ListenerPortNumber = " +
                        std::to_string(freePort()) + "\nwiB/CSTA/MTLSListenerPort = " + std::to_string(freePort()) +
                        "\nQuv/TLS_Disabled = VytTrue\n");
        std::filesystem::copy_file(CSTA_RULES_FILE, s_dir + "/etc/cstaRules.xml");
        DAL::dalSetDbPath(s_dir + "/data/node.db");
        phone(901, "2001");
        phone(902, "2002");
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        // Id 1 ties the endpoint, the alias 2001 and the contact together. The contact's port is
        // the one runSipp hands to sipp, so requests sent to that contact arrive at the running
        // scenario. 2002 gets no endpoint or contact.
        XLA::Endpoint ep;
        ep.m_epId = 1;
        ep.m_data.m_accountAuth = 1;
        ep.m_data.setPublicNumber("2001");
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2001", XLA::XLA_ALIAS_KIND_NAME, 1), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = 1;
        std::snprintf(binding.m_host, sizeof binding.m_host, "127.0.0.1");
        binding.m_port = s_phonePort;
        ASSERT_EQ(XLA::xlaProvisionContact(1, binding), 0);
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        ASSERT_TRUE(uagatenode::waitReady("ctigate11")) << readFile(s_dir + "/log/vytnode.log");
    }
    static void TearDownTestSuite() { uagatenode::stopNode(s_node); }

    // Returns the raw std::system status, not sipp's exit code: on Linux an exit code of 1 comes
    // back as 256. The tests therefore compare with 0 only.
    static int runSipp(const char* scenario)
    {
        const std::string cmd = uagatenode::sippCommand(std::string(CTIGATE_SIPP_DIR) + "/" + scenario, s_phonePort,
                                                        s_port, s_dir + "/sipp.out", "", 15, 30);
        return std::system(cmd.c_str());
    }
    // Streamed behind an expectation, so the files are read only when that expectation fails.
    static std::string logs()
    {
        return readFile(s_dir + "/sipp.out") + readFile(s_dir + "/log/ctigate11.trc") +
               uagateTraces(s_dir);
    }

    // Static because SetUpTestSuite has no fixture object and gtest makes a new one for each test.
    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
    static inline uint16_t s_phonePort = 0;
};
} // namespace

TEST_F(CtigateUaCstaNode, APhonesMonitorStartIsAnsweredInTheFinalResponse)
{
    EXPECT_EQ(runSipp("uacsta_monitor_start.xml"), 0) << logs();
}

TEST_F(CtigateUaCstaNode, APhoneMayNotMonitorAnotherDevice)
{
    // 0 is expected for a refusal too: the scenario file itself describes the answer the phone
    // should get, and sipp succeeds when that answer comes.
    EXPECT_EQ(runSipp("uacsta_other_device.xml"), 0) << logs();
}

// An internal-service request from a phone is answered over SIP as well:
// with no dispatcher connection its error comes back in the final response.
TEST_F(CtigateUaCstaNode, APhonesInternalServiceRequestIsAnsweredInTheFinalResponse)
{
    EXPECT_EQ(runSipp("uacsta_internal_service.xml"), 0) << logs();
}
