// A pair on two machines, played by two network namespaces joined by one
// cable (platform/dbpair/test/DbPairNodeNet.h): each node its own directory,
// its own PostgreSQL server under its dbpaird (node 1's the primary, node 2's
// its streaming standby), and the call and registration roads with the node
// database on the servers (DAL_DB_URL, one connection string on both nodes):
// node 1 its provisioning server Xdm1 (provisiond), the transport process,
// callcored, uagate11, ctigate11 and the registration processes, node 2 its
// provisioning server Xdm2, the transport process, callcored, uagate21,
// ctigate12 (ctigate11's standby) and its registrar. Digest authentication
// on. Nothing is shared but the cable; the phones (sipp) and the CTI
// application run on node 2's side of it.
//
// The subscribers are provisioned through node 1 while the pair runs (their
// endpoints, subscriber records and digest passwords, on node 1's primary),
// each node's translation data seeded alike beforehand. 2002 and 2001
// register on node 1; node 1 is then lost (every process of its machine
// killed, its cable cut): node 2's server is promoted, and a call of 2001
// entering node 2, challenged there with the password node 1 wrote, reaches
// 2002 at the contact node 1 bound. A CTI application provisioned through
// node 1 starts a session on node 1's gateway before the loss and on node
// 2's after it, and its SOAP request is answered through each node's SOAP
// gateway likewise. A trunk created through node 1's provisioning server is in
// node 2's translation data and on its server; after the loss node 2's
// provisioning server changes it on the promoted server.
#include "CtiTestClient.h"
#include "DbPairNodeNet.h"
#include "SoapTestClient.h"
#include "VytCom.h"
#include "XdmCommand.h"
#include "XdmEndpoint.h"
#include "XdmTrunkCreate.h"
#include "XlaTranslate.h"
#include "XlaEpInfo.h"
#include "XlaSeed.h"
#include "uagateCallFixture.h"

#include "sipShmTestEnv.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace uagatecall;

namespace
{
constexpr const char* kDbPairPassword = "Wq3nRz7tKp5vLs2m";

class UagateDbPair : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            startPair();
        }
        s_startFailures.clear();
        for (int i = 0; i < failures.size(); ++i)
            s_startFailures += std::string(failures.GetTestPartResult(i).message()) + "\n";
    }

    static void TearDownTestSuite()
    {
        leavePhonesNamespace();
        if (const char* keep = std::getenv("UAGATECALL_KEEP_NODE"); keep != nullptr && *keep != '\0')
            dbpairtest::shell("cp -r " + s_dir + " " + keep);
        s_net.destroy();
        if (s_base2 != 0)
        {
            sipSetShmKeyBase(s_base2);
            sipShmTestRemoveRange();
        }
        uagatenode::removeOwnKeyRange();
        s_phoneHost[0] = s_phoneHost[1] = "127.0.0.1";
        s_nodeHost = "127.0.0.1";
    }

    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        if (!s_startFailures.empty())
            FAIL() << "the pair did not start:\n" << s_startFailures << pairLogs();
    }

    static std::string node(int id) { return s_net.nodeDir(id); }

    static void writeNode(int id, uint32_t keyBase)
    {
        const std::string dir = node(id);
        std::filesystem::create_directories(dir + "/callp/lib/services");
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "/callp/lib/services/libmediasrv.so");
        std::filesystem::copy_file(CSTA_RULES_FILE, dir + "/etc/cstaRules.xml");
        const std::string deployed = " -breadth 2";
        std::ofstream conf(dir + "/etc/node.conf");
        // The provisioning server first (it makes the shared provisioning
        // tables), keeping the seeded translation data; each broadcasts its
        // changes to the other node's.
        conf << s_net.nodeFileHead(id) << "program Xdm" << id << " " << PROVISIOND_PROGRAM
             << " -executable provisiond -id Xdm" << id << " -group Xdm -breadth 2 -cache attach\nalias Xdm" << 3 - id
             << " roundrobin Xdm" << 3 - id << "@" << 3 - id << "\n";
        conf << "program ttudProc" << id << " " << TRANSPORT_PROGRAM << "\nalias ttudGroup"
             << id << " backup ttudProc" << id << "\nprogram uce" << id << " " << CALLCORED_PROGRAM << " -a ucebk" << id
             << "\nalias ucebk" << id << " backup uce" << id << "\nalias ucerr roundrobin ucebk" << id << "\n";
        // The CTI gateway of each node, node 2's the standby of node 1's.
        // Each node's SOAP gateway on the node's address, to the CTI gateway
        // that serves there.
        conf << "program soaCF" << id << " " << SOAPGW_PROGRAM << " -c ctigate_G1 -l "
             << dbpairtest::kNodeAddress[id - 1] << "\nalias soaCF backup soaCF" << id << "\n";
        conf << "program ctigate1" << id << " " << CTIGATE_PROGRAM << " -i 1" << id << " -a ctigate_G1\n"
             << (id == 1 ? "alias ctigate_G1 backup ctigate11 ctigate12@2\n"
                         : "alias ctigate_G1 backup ctigate11@1 ctigate12\n");
        if (id == 1)
            conf << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\nalias uagate_G1 backup uagate11\n"
                 << "program XdmDbRegistrar1 " << PROVDBSYNCD_PROGRAM << " -executable provdbsyncd -id XdmDbRegistrar1"
                 << deployed << "\nprogram XdmDispatcher1 " << PROVDISPD_PROGRAM
                 << " -executable provdispd -id XdmDispatcher1" << deployed << "\nprogram XdmRegistrar1 "
                 << PROVREGD_PROGRAM << " -executable provregd -id XdmRegistrar1" << deployed
                 << "\nalias XdmSipAlias roundrobin XdmDispatcher1\nalias XdmDispGroup roundrobin XdmDispatcher1\n"
                    "alias XdmRegGroup roundrobin XdmRegistrar1\nalias XdmRegistrar backup XdmRegistrar1\n"
                    // The partner's registrar takes what this node's propagates.
                    "alias Xdm2Alias roundrobin XdmRegistrar2@2\n";
        else
            conf << "program uagate21 " << UAGATE_PROGRAM << " -i 21 -a uagate_G2\nalias uagate_G2 backup uagate21\n"
                 << "program XdmRegistrar2 " << PROVREGD_PROGRAM << " -executable provregd -id XdmRegistrar2"
                 << deployed
                 << "\nalias XdmRegistrar backup XdmRegistrar2\nalias Xdm1Alias roundrobin XdmRegistrar1@1\n";
        char keyLine[64];
        std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", keyBase);
        // Group 1 is node 1's address, group 2 node 2's; the realm is group 1's.
        std::ofstream(dir + "/etc/config") << "Quv/Sip/IpPort = " << s_port << "\nSipAddress/1/IPv4 = "
                                           << dbpairtest::kNodeAddress[0]
                                           << "\nSipAddress/2/IPv4 = " << dbpairtest::kNodeAddress[1]
                                           << "\nSipAddress/Failover = VytFalse\nQuv/Main/Cluster = VytTrue\n"
                                              "Quv/Sip/AuthEnabled = VytTrue\nQuv/Sip/Min_Register_Time = 60000\n"
                                              "Quv/Sip/NumberOfProcessThread = 2\nQuv/Sip/sip_max_calls = 200\n"
                                           << "Quv/Xdm/CatalogDirectory = " << XDM_CATALOG_DIR << "\n"
                                           << "CstaAddress/1/IPv4 = " << dbpairtest::kNodeAddress[0]
                                           << "\nCstaAddress/2/IPv4 = " << dbpairtest::kNodeAddress[1]
                                           << "\nCstaAddress/Failover = VytFalse\nwiB/CSTA/ListenerPortNumber = "
                                           << s_ctiPort << "\nwiB/CSTA/MTLSListenerPort = " << s_ctiPort + 1
                                           << "\nwiB/CSTA/HTTPSoapListenerPort = " << s_ctiPort + 2
                                           << "\nQuv/TLS_Disabled = VytTrue\n"
                                           << uagatenode::storeSizes() << keyLine
                                           // UAGATEDBPAIR_TRACE: the programs' trace lines on.
                                           << (std::getenv("UAGATEDBPAIR_TRACE") != nullptr
                                                   ? "Vyt/Trace/SIP = 0xffff\nVyt/Trace/UCE = 0xffff\n"
                                                     "Vyt/Trace/XDM = 0xffff\n"
                                                   : "");
    }

    static void startPair()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatedbpair.");
        s_skip = s_net.make(s_dir, "udp");
        if (!s_skip.empty())
            return;
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        // The CSTA ports, then the SOAP gateway's.
        s_ctiPort = static_cast<uint16_t>(vyttest::reservedPorts(3));
        ASSERT_NE(s_ctiPort, 0);
        for (uint16_t& port : s_phonePort)
        {
            port = uagatenode::reservedPort();
            ASSERT_NE(port, 0);
        }
        const uint32_t base1 = uagatenode::ownKeyBase();
        ASSERT_TRUE(sipShmTestPickRange());
        s_base2 = sipGetShmKeyBase();
        sipSetShmKeyBase(base1);
        ASSERT_NE(s_base2, base1);
        writeNode(1, base1);
        writeNode(2, s_base2);
        for (int id = 1; id <= 2; ++id)
            ASSERT_TRUE(uagatenode::createProvisioningTables(node(id))) << "node " << id;
        uagatenode::clearPlatformEnvironment();

        // Each node's translation data, seeded alike: the two subscribers'
        // endpoints (they register), the numbering and the treatments.
        const std::string seed = s_dir + "/translation.seed";
        std::ofstream(seed) << "endpoint 1 8 auth=1 public=2001 sub=2001\nalias 2001 1\n"
                            << "endpoint 2 8 auth=1 public=2002 sub=2002\nalias 2002 2\n"
                            << "code 0 2 endpoint 0 4 4\nintercept 2 1 release 1\nintercept 322 1 release 42\n"
                            << "intercept 320 1 release 41\n";
        ::setenv("XLA_DB_FILE", (node(1) + "/data/translation.db").c_str(), 1);
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
        // A complete load: the provisioning servers keep it.
        ASSERT_TRUE(XLA::CachedTbl::setLoadComplete(true));
        ::unsetenv("XLA_DB_FILE");
        ASSERT_EQ(copyDatabase(node(1) + "/data/translation.db", node(2) + "/data/translation.db"), "");

        ASSERT_EQ(s_net.initFirstPrimary(), "");
        startNode(1);
        ASSERT_TRUE(vyttest::waitUntil([] { return s_net.isPrimary(1); }, 60000)) << s_net.logs();
        startNode(2);
        ASSERT_TRUE(s_net.waitSynchronous(1)) << s_net.logs();
        for (const char* name :
             {"Xdm1", "uce1", "uagate11", "XdmDispatcher1", "XdmRegistrar1", "XdmDbRegistrar1", "ctigate11"})
            ASSERT_TRUE(waitProgramReady(1, name)) << name << "\n" << pairLogs();
        for (const char* name : {"Xdm2", "uce2", "uagate21", "XdmRegistrar2", "ctigate12"})
            ASSERT_TRUE(waitProgramReady(2, name)) << name << "\n" << pairLogs();
        ASSERT_TRUE(waitFor(
            [] {
                return readFile(node(1) + "/run/aliases").find("partner 2 up") != std::string::npos &&
                       readFile(node(2) + "/run/aliases").find("partner 1 up") != std::string::npos;
            },
            60000))
            << pairLogs();
        enterPhonesNamespace();
    }

    // The node's daemon started in its namespace, its programs on the
    // servers through the programs' connection string.
    static void startNode(int id)
    {
        std::string out;
        s_net.runIn(id, {VYTNODE_PROGRAM}, {"QUV_HOME=" + node(id), "DAL_DB_URL=" + s_net.programsUrl(id)}, out,
                    false);
    }
    static bool waitProgramReady(int id, const char* name)
    {
        return waitFor(
            [&] {
                return readFile(node(id) + "/log/vytnode.log").find(std::string(name) + " ready") != std::string::npos;
            },
            90000);
    }

    // A tool of the node run in its namespace on the programs' connection
    // string: its exit status, its output in `out`.
    static int provision(int id, const std::vector<std::string>& args, std::string& out)
    {
        return s_net.runIn(id, args,
                           {"QUV_HOME=" + node(id), "DAL_DB_URL=" + s_net.programsUrl(id),
                            "XLA_DB_FILE=" + node(id) + "/data/translation.db"},
                           out);
    }

    // The phones run on node 2's side of the cable: this thread, and the
    // sipp runs it starts, in node 2's namespace from here on.
    static void enterPhonesNamespace()
    {
        s_ownNamespace = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int phones = ::open(("/run/netns/" + s_net.ns(2)).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(s_ownNamespace >= 0 && phones >= 0 && ::setns(phones, CLONE_NEWNET) == 0);
        ::close(phones);
        s_phoneHost[0] = s_phoneHost[1] = dbpairtest::kNodeAddress[1];
    }
    // Back in the test's own namespace (before the node namespaces'
    // processes are ended: this one must not be among them).
    static void leavePhonesNamespace()
    {
        if (s_ownNamespace < 0)
            return;
        ::setns(s_ownNamespace, CLONE_NEWNET);
        ::close(s_ownNamespace);
        s_ownNamespace = -1;
    }

    static int registerAs(const char* number, uint16_t port, std::string& out)
    {
        s_nodeHost = dbpairtest::kNodeAddress[0];
        sSipp run = startSipp("register_phone.xml", (std::string("register") + number).c_str(), port,
                              std::string("-s ") + number + " -au " + number + " -ap " + kDbPairPassword, 15);
        const int status = finish(run, 60000);
        out = readFile(run.out) + readFile(run.messages);
        return status;
    }

    // 2001 calls 2002 through node 2, challenged there: both sides end
    // well, and the callee is reached at the contact node 1 bound, from node 2.
    static void callThroughNodeTwo(const std::string& when)
    {
        s_nodeHost = dbpairtest::kNodeAddress[1];
        sSipp callee = startSipp("call_uas.xml", ("callee-" + when).c_str(), s_phonePort[1], "", 60);
        ASSERT_TRUE(waitFor([] { return portTaken(s_phonePort[1]); }, 10000)) << readFile(callee.out);
        sSipp caller = startSipp("call_uac_auth.xml", ("caller-" + when).c_str(), s_phonePort[0],
                                 "-s 2002 -d 500 -au 2001 -ap " + std::string(kDbPairPassword), 60);
        EXPECT_EQ(finish(caller, 120000), 0)
            << when << " the loss\n" << readFile(caller.out) << readFile(caller.messages) << pairLogs();
        EXPECT_EQ(finish(callee, 60000), 0)
            << when << " the loss\n" << readFile(callee.out) << readFile(callee.messages);
        const std::string node2 = dbpairtest::kNodeAddress[1];
        const std::string invite = readFile(callee.messages);
        EXPECT_NE(invite.find("INVITE sip:2002@" + node2 + ":" + std::to_string(s_phonePort[1])), std::string::npos)
            << when << " the loss\n" << invite;
        EXPECT_NE(invite.find("Via: SIP/2.0/UDP " + node2 + ":" + std::to_string(s_port)), std::string::npos)
            << "not sent by node 2 " << when << " the loss\n" << invite;
        EXPECT_EQ(messagesStartingWith(readFile(caller.messages), "SIP/2.0 401").size(), 1u)
            << when << " the loss\n" << readFile(caller.messages);
    }

    // A provisioning command sent to node `id`'s provisioning server by this
    // process (a client of that node's daemon): the server's result code, -1
    // when it did not answer.
    static int provisioningCommand(int id, int32_t type, const std::vector<unsigned char>& image)
    {
        ::setenv("VYT_NODE_DIR", node(id).c_str(), 1);
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "pairprovtester");
        int result = -1;
        if (VytComRegister(0x202, &reg) == VytSuccess)
        {
            const std::string server = "Xdm" + std::to_string(id);
            VytComMsg_t msg{type, 0, static_cast<int32_t>(image.size()), const_cast<unsigned char*>(image.data())};
            VytComMsg_t reply{0, 0, 0, nullptr};
            if (VytComSendMessage(server.c_str(), &msg, 2) == VytSuccess &&
                VytComReceiveMessage(&reply, nullptr, 2, 30000, type) == VytSuccess)
            {
                XdmAck_t ack;
                if (ack.set(static_cast<const unsigned char*>(reply.data), reply.length))
                    result = ack.m_returnCode;
            }
            std::free(reply.data);
            VytComUnregister();
        }
        ::unsetenv("VYT_NODE_DIR");
        return result;
    }

    // The endpoint node `id`'s translation data finds under the alias (0: none).
    static int32_t endpointOn(int id, const char* alias)
    {
        XLA::xlaSetDbPath(node(id) + "/data/translation.db");
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(alias);
        XLA::XlaEpInfoReplyMsg reply;
        const int32_t found =
            XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
        XLA::xlaSetDbPath("");
        return found;
    }

    static std::string pairLogs()
    {
        std::string text = s_net.logs();
        for (int id = 1; id <= 2; ++id)
        {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(node(id) + "/log", ec))
                if (e.path().filename() != "vytnode.log" && e.path().filename() != "dbpaird.out" &&
                    e.path().extension() != ".trc")
                    text += "--- node " + std::to_string(id) + " " + e.path().filename().string() + " (tail)\n" +
                            tail(readFile(e.path().string()));
        }
        return text;
    }

    // A CTI application's session on the node's CSTA port: the name of the
    // answer to its StartApplicationSession (the first that is not a
    // SystemStatus), or why there is none.
    static std::string ctiSession(int id)
    {
        const std::string aps = "http://www.ecma-international.org/standards/ecma-354/appl_session";
        const std::string ed4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
        cCtiTestClient app;
        if (!app.connect(s_ctiPort, 30000, dbpairtest::kNodeAddress[1], dbpairtest::kNodeAddress[id - 1]))
            return "no connection";
        if (!app.send("0001", "<StartApplicationSession xmlns=\"" + aps +
                                  "\"><applicationInfo><applicationID>pairapp</applicationID></applicationInfo>"
                                  "<requestedProtocolVersions><protocolVersion>" +
                                  ed4 + "</protocolVersion></requestedProtocolVersions></StartApplicationSession>"))
            return "not sent";
        std::string invokeId, xml;
        while (app.receive(invokeId, xml, 40000))
        {
            if (cCtiTestClient::rootName(xml) != "SystemStatus")
                return cCtiTestClient::rootName(xml);
            app.send(invokeId, "<SystemStatusResponse xmlns=\"" + ed4 + "\"/>");
        }
        return "no answer";
    }

    // The CTI application's RequestSystemStatus posted from its address to
    // node `id`'s SOAP gateway: the name of the answer's element, or why
    // there is none.
    static std::string soapStatus(int id)
    {
        const std::string request = "<RequestSystemStatus xmlns=\"http://www.ecma-international.org/standards/"
                                    "ecma-323/csta/ed4\"/>";
        pugi::xml_document answer;
        const int status = soaptest::postWhenUp(dbpairtest::kNodeAddress[id - 1], static_cast<uint16_t>(s_ctiPort + 2),
                                                request, dbpairtest::kNodeAddress[1], answer);
        return status == 200 ? answer.document_element().name() : "HTTP " + std::to_string(status);
    }

    static inline uint16_t s_ctiPort = 0;
    static inline dbpairtest::cDbPairNet s_net;
    static inline std::string s_skip;
    static inline uint32_t s_base2 = 0;
    static inline int s_ownNamespace = -1;
};
} // namespace

// Provisioned on node 1 while the pair runs, registered on node 1, called
// through node 2 once node 1 is lost.
TEST_F(UagateDbPair, ASubscriberProvisionedAndRegisteredOnNodeOneIsCalledThroughNodeTwoAfterNodeOneIsLost)
{
    std::string out;
    const std::string subscribers = s_dir + "/subscribers.seed";
    std::ofstream(subscribers) << "subscriber 2001 2001\nsubscriber 2002 2002\n";
    const std::string passwords = s_dir + "/passwords";
    std::ofstream(passwords) << "2001 " << kDbPairPassword << "\n2002 " << kDbPairPassword << "\n";
    ASSERT_EQ(provision(1, {PROVSEED_PROGRAM, XDM_CATALOG_DIR, node(1) + "/data/node.db", "2001:1:dynamic",
                            "2002:2:dynamic"},
                        out),
              0)
        << out;
    ASSERT_EQ(provision(1, {XLASEED_PROGRAM, subscribers}, out), 0) << out;
    ASSERT_EQ(provision(1, {SUBSIPSEED_PROGRAM, dbpairtest::kNodeAddress[0], passwords}, out), 0) << out;
    ASSERT_EQ(provision(1, {CSTAAPPSEED_PROGRAM, dbpairtest::kNodeAddress[1]}, out), 0) << out;
    EXPECT_FALSE(std::filesystem::exists(node(1) + "/data/node.db")) << "written to a file, not to the server";
    EXPECT_EQ(s_net.sqlOn(2, "select count(*) from rss_sub_sip where dn in ('2001', '2002')"), "2")
        << "node 1's commits did not wait for node 2's standby";

    // Both register on node 1, challenged with the passwords node 1 wrote.
    ASSERT_EQ(registerAs("2002", s_phonePort[1], out), 0) << out << pairLogs();
    ASSERT_EQ(registerAs("2001", s_phonePort[0], out), 0) << out << pairLogs();
    // Node 1's contact database process writes the bindings to the server.
    EXPECT_TRUE(waitFor([] { return s_net.sqlOn(2, "select count(*) from ept_contact_device_t") == "2"; }, 30000))
        << s_net.sqlOn(2, "select count(*) from ept_contact_device_t") << pairLogs();

    // A trunk created through node 1's provisioning server: its rows on the
    // servers (node 2's standby among them), its aliases in node 2's
    // translation data by node 1's broadcast.
    ASSERT_EQ(s_net.sqlOn(1, "insert into subscriber_profile_t (subscriber_id, subscriber_index, profile_type)"
                             " values ('pairprof', 6, 2)"),
              "");
    const std::vector<unsigned char> image =
        xdmtest::trunkCreateImage("pairTrunk", "10.1.2.3", 5060, 6, {"pair@trunk.example"});
    ASSERT_EQ(provisioningCommand(1, 0x1000579, image), 0) << pairLogs();
    EXPECT_EQ(s_net.sqlOn(2, "select count(*) from endpoint_t where ep_name = 'pairTrunk'"), "1");
    EXPECT_TRUE(waitFor([] { return endpointOn(2, "pair@trunk.example") > 0; }, 30000)) << pairLogs();

    // Node 2 serves 2001 and 2002 while node 1 runs: its programs reach node
    // 1's primary.
    callThroughNodeTwo("before");
    EXPECT_EQ(ctiSession(1), "StartApplicationSessionPosResponse") << pairLogs();
    // As a SOAP application through node 1's SOAP gateway, answered by
    // node 1's CTI gateway from the application's record on the server.
    EXPECT_EQ(soapStatus(1), "RequestSystemStatusResponse") << pairLogs();

    // Node 1's machine is lost: its cable cut (nothing more comes from it,
    // not even a reset of the connections to its server), its processes
    // killed. Node 2's server is promoted; node 2's programs, whose
    // connections led to node 1's, reach node 2's with the same connection
    // string.
    ASSERT_TRUE(s_net.setCable(1, false));
    leavePhonesNamespace();
    s_net.loseNode(1);
    enterPhonesNamespace();
    ASSERT_TRUE(vyttest::waitUntil([] { return s_net.isPrimary(2); }, 60000)) << pairLogs();
    callThroughNodeTwo("after");
    // The CTI application, provisioned through node 1, starts a session on
    // node 2's gateway, which took node 1's over.
    EXPECT_EQ(ctiSession(2), "StartApplicationSessionPosResponse") << pairLogs();
    // And through node 2's SOAP gateway, answered by node 2's CTI gateway
    // from the promoted server.
    EXPECT_EQ(soapStatus(2), "RequestSystemStatusResponse") << pairLogs();

    // Node 2's provisioning server changes the trunk node 1's made, on the
    // promoted server.
    XdmEndpoint_t change;
    change.setUnassigned();
    change.m_id = 0;
    std::memset(change.m_name, 0, sizeof change.m_name);
    std::strcpy(change.m_name, "pairTrunk");
    change.m_port = 5070;
    std::vector<unsigned char> changeImage(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(change.image(changeImage.data(), static_cast<int>(changeImage.size())), XdmEndpoint_t::IMAGE_SIZE);
    EXPECT_EQ(provisioningCommand(2, 0x100057A, changeImage), 0) << pairLogs();
    EXPECT_EQ(s_net.sqlOn(2, "select port from endpoint_t where ep_name = 'pairTrunk'"), "5070");
}
