// Registrations across two paired nodes: node 1 runs the registration road
// (the transport process, uagate, provdispd, provregd, provdbsyncd under
// vytnode, digest on), node 2 its own registrar provregd and a call road of
// its own (transport process, callcored, uagate21; digest off); the
// provisioning processes of both are deployed over two nodes and the node
// daemons paired on loopback with a shared secret. Node 2's files start as
// copies of node 1's. A phone registering as 2002 on node 1 is bound in node
// 2's translation data too, with the contact node 1 bound, and a call
// entering node 2 reaches it there; its unregistration removes it on node 2
// as well. Node 1's database holds the binding after the drain; node 2's
// never does (its registrar runs without a contact-database process of its
// own).
#include "RssSip.h"
#include "UceBaseMsg.h"
#include "VytCtxStore.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "sipDynShmUtils.h"
#include "sipShmTestEnv.h"
#include "uagateCallFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace uagatecall;

namespace
{
constexpr const char* kPairPassword = "Pq4nVz8sLk2wRt6m";
constexpr const char* kPairRealm = "127.0.0.1";
constexpr const char* kPairSecret = "registrar-pair-secret-5e93a1";
constexpr int32_t kPairEndpoint2001 = 1;
constexpr int32_t kPairEndpoint2002 = 2;

class UagateRegistrarPair : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_daemonPort = vyttest::reservedPort();
        s_extraNode = [] {
            const std::string deployed = " -breadth 2";
            return "listen 127.0.0.1:" + std::to_string(s_daemonPort) + "\nsecret " + kPairSecret + "\n" +
                   "program XdmDbRegistrar1 " + PROVDBSYNCD_PROGRAM + " -executable provdbsyncd -id XdmDbRegistrar1" +
                   deployed + "\nprogram XdmDispatcher1 " + PROVDISPD_PROGRAM +
                   " -executable provdispd -id XdmDispatcher1" + deployed + "\nprogram XdmRegistrar1 " +
                   PROVREGD_PROGRAM + " -executable provregd -id XdmRegistrar1" + deployed +
                   "\nalias XdmSipAlias roundrobin XdmDispatcher1\nalias XdmDispGroup roundrobin XdmDispatcher1\n"
                   "alias XdmRegGroup roundrobin XdmRegistrar1\nalias XdmRegistrar backup XdmRegistrar1\n"
                   // The partner's registrar takes what this node's propagates.
                   "alias Xdm2Alias roundrobin XdmRegistrar2@2\n";
        };
        s_beforeStart = [] { prepareNodes(); };
        // The node is one of a cluster (the common configuration's line
        // before says it is not): its provisioning processes propagate.
        startCallNode(std::string("Quv/Main/Cluster = VytTrue\nVyt/Trace/XDM = 0xffff\nQuv/Sip/AuthEnabled = VytTrue\n"
                                  "Quv/Sip/Min_Register_Time = 60000\n"
                                  "Quv/Xdm/CatalogDirectory = ") +
                      XDM_CATALOG_DIR + "\n");
        s_extraNode = nullptr;
        s_beforeStart = nullptr;
        for (const char* name : {"XdmDispatcher1", "XdmRegistrar1", "XdmDbRegistrar1"})
            if (s_startFailures.empty() && !uagatenode::waitReady(name))
                s_startFailures += std::string(name) + " did not come up\n" + logs();
        if (s_startFailures.empty())
            startNodeTwo();
    }
    static void TearDownTestSuite()
    {
        XLA::xlaSetDbPath("");
        s_store2.reset();
        if (s_node2 > 0)
        {
            ::kill(s_node2, SIGTERM);
            ::waitpid(s_node2, nullptr, 0);
            s_node2 = -1;
        }
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        uagatenode::stopNode(s_node);
        if (s_base2 != 0)
        {
            // Node 2's range, its node segment with it, the claim last.
            sipSetShmKeyBase(s_base2);
            sipShmTestRemoveRange();
            uagatenode::removeOwnKeyRange();
        }
    }

    // The endpoints in node 1's database (through the endpoint model), the
    // digest passwords of 2001 and 2002, no sample binding of 2002; then node
    // 2's directory with copies of node 1's files.
    static void prepareNodes()
    {
        const std::string db = s_dir + "/data/node.db";
        const std::string seed = std::string(PROVSEED_PROGRAM) + " " + XDM_CATALOG_DIR + " " + db +
                                 " 2001:1:dynamic 2002:2:dynamic 2003:3:dynamic 2004:4:127.0.0.1:" +
                                 std::to_string(s_phonePort[3]) + " > " + s_dir + "/provseed.out 2>&1";
        ASSERT_EQ(std::system(seed.c_str()), 0) << readFile(s_dir + "/provseed.out");
        ::setenv("DAL_DB_FILE", db.c_str(), 1);
        ASSERT_EQ(RSS::rssSeedSubSip("2002", kPairRealm, "2002", kPairPassword), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubSip("2001", kPairRealm, "2001", kPairPassword), RSS::RSS_OK);
        ::unsetenv("DAL_DB_FILE");
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        XLA::xlaRemoveContact(kPairEndpoint2002);
        XLA::xlaSetDbPath("");

        s_dir2 = vyttest::makeTempDirForProcess("uagateregpair2.");
        std::filesystem::create_directories(s_dir2 + "/etc");
        std::filesystem::create_directories(s_dir2 + "/data");
        for (const char* file : {"/data/translation.db", "/data/registrations.db", "/data/node.db"})
        {
            if (std::filesystem::exists(s_dir + file))
            {
                EXPECT_EQ(copyDatabase(s_dir + file, s_dir2 + file), "");
            }
        }
        std::filesystem::create_directories(s_dir2 + "/callp/lib/services");
        std::filesystem::copy_file(MEDIASRV_PLUGIN, s_dir2 + "/callp/lib/services/libmediasrv.so");
        std::ofstream(s_dir2 + "/etc/node.conf")
            << "node 2\npartner 127.0.0.1:" << s_daemonPort << "\nsecret " << kPairSecret
            << "\nshutdown-timeout 8000\n"
            << "program XdmRegistrar2 " << PROVREGD_PROGRAM << " -executable provregd -id XdmRegistrar2 -breadth 2\n"
            << "alias XdmRegistrar backup XdmRegistrar2\nalias Xdm1Alias roundrobin XdmRegistrar1@1\n"
            << "program ttudProc2 " << TRANSPORT_PROGRAM << "\nalias ttudGroup2 backup ttudProc2\n"
            << "program uce2 " << CALLCORED_PROGRAM << " -a ucebk2\n"
            << "alias ucebk2 backup uce2\nalias ucerr roundrobin ucebk2\n"
            << "program uagate21 " << UAGATE_PROGRAM << " -i 21 -a uagate_G2\nalias uagate_G2 backup uagate21\n";
        s_port2 = freePort();
        ASSERT_NE(s_port2, 0);
        // Node 2's SIP segments take a key range of their own.
        ASSERT_TRUE(sipShmTestPickRange());
        s_base2 = sipGetShmKeyBase();
        sipSetShmKeyBase(uagatenode::ownKeyBase());
        ASSERT_NE(s_base2, uagatenode::ownKeyBase());
        char keyLine[64];
        std::snprintf(keyLine, sizeof keyLine, "Quv/Sip/ShmKeyBase = 0x%08x\n", s_base2);
        std::ofstream(s_dir2 + "/etc/config") << "Vyt/Trace/XDM = 0xffff\nVyt/Trace/SIP = 0xffff\n"
                                              << "Quv/Xdm/CatalogDirectory = " << XDM_CATALOG_DIR << "\n"
                                              << "Quv/Sip/IpPort = " << s_port2 << "\n"
                                              // uagate21 serves group 2, at the node's address.
                                              << "SipAddress/1/IPv4 = 127.0.0.1\nSipAddress/2/IPv4 = 127.0.0.1\n"
                                              << "SipAddress/Failover = VytFalse\n"
                                              << "Quv/Sip/NumberOfProcessThread = 2\nQuv/Sip/sip_max_calls = 200\n"
                                              << uagatenode::storeSizes() << keyLine;
    }

    // Node 2 started once node 1 runs; ready when the pair link is up on
    // both sides and its registrar has started.
    static void startNodeTwo()
    {
        const std::string dir1 = s_dir;
        ::setenv("QUV_HOME", s_dir2.c_str(), 1);
        ::setenv("DAL_DB_FILE", (s_dir2 + "/data/node.db").c_str(), 1);
        s_node2 = uagatenode::startNode(s_dir2);
        ::unsetenv("DAL_DB_FILE");
        ::setenv("QUV_HOME", dir1.c_str(), 1);
        ::setenv("VYT_NODE_DIR", dir1.c_str(), 1);
        if (s_node2 <= 0)
        {
            s_startFailures += "node 2 did not start\n";
            return;
        }
        const bool up = waitFor(
            [] {
                return readFile(s_dir + "/run/aliases").find("partner 2 up") != std::string::npos &&
                       readFile(s_dir2 + "/run/aliases").find("partner 1 up") != std::string::npos &&
                       readFile(s_dir2 + "/log/vytnode.log").find("XdmRegistrar2 ready") != std::string::npos &&
                       readFile(s_dir2 + "/log/vytnode.log").find("uagate21 ready") != std::string::npos &&
                       readFile(s_dir2 + "/log/vytnode.log").find("uce2 ready") != std::string::npos;
            },
            90000);
        if (!up)
            s_startFailures += "the pair did not come up\n" + nodeTwoLogs();
    }

    // The registrars' trace lines about propagation, then node 2's logs.
    static std::string nodeTwoLogs()
    {
        std::string text;
        for (const std::string& trace : {s_dir + "/log/XdmRegistrar1.trc", s_dir2 + "/log/XdmRegistrar2.trc"})
        {
            std::istringstream lines(readFile(trace));
            std::string kept;
            for (std::string l; std::getline(lines, l);)
                if (l.find("ropagat") != std::string::npos || l.find("efused") != std::string::npos ||
                    l.find("RROR") != std::string::npos || l.find("ARNING") != std::string::npos)
                    kept += l + "\n";
            text += "--- " + trace + " (propagation)\n" + tail(kept);
        }
        text += "--- node 2 vytnode.log\n" + readFile(s_dir2 + "/log/vytnode.log");
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(s_dir2 + "/log", ec))
            if (e.path().filename() != "vytnode.log")
                text += "--- node 2 " + e.path().filename().string() + " (tail)\n" + tail(readFile(e.path().string()));
        return text;
    }

    // The endpoint's bindings in the translation data of the node directory.
    static std::vector<XLA::XlaContact> bindingsOn(const std::string& dir, int32_t endpoint)
    {
        XLA::xlaSetDbPath(dir + "/data/translation.db");
        XLA::XlaContactListReqMsg request;
        std::snprintf(request.m_requester, sizeof request.m_requester, "%s", "test");
        request.m_epId = endpoint;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        std::vector<XLA::XlaContact> out;
        if (XLA::xlaGetContactList(request, reply) == 1 && reply.m_returnCode == 0)
            out.assign(reply.m_contacts, reply.m_contacts + reply.m_numContacts);
        XLA::xlaSetDbPath("");
        return out;
    }
    // The endpoint id and account kind the alias finds in the node
    // directory's translation data ("none" when it finds nothing).
    static std::string endpointOn(const std::string& dir, const char* alias)
    {
        XLA::xlaSetDbPath(dir + "/data/translation.db");
        XLA::XlaEpInfoReqMsg request;
        request.addAlias(alias);
        XLA::XlaEpInfoReplyMsg reply;
        std::string found = "none";
        if (XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND)
            found = std::to_string(reply.m_epId) + " auth " + std::to_string(reply.m_accountAuth);
        XLA::xlaSetDbPath("");
        return found;
    }
    static const XLA::XlaContact* boundAt(const std::vector<XLA::XlaContact>& bindings, const char* host,
                                          uint16_t port)
    {
        for (const XLA::XlaContact& c : bindings)
            if (c.m_port == port && std::string(c.m_host) == host)
                return &c;
        return nullptr;
    }

    // Rows of the endpoint in the node directory's contact database table.
    static int databaseRows(const std::string& dir, int32_t endpoint)
    {
        int rows = -1;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM EPT_CONTACT_DEVICE_T WHERE EP_ID = ?1", -1, &st,
                                   nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int(st, 1, endpoint);
                if (sqlite3_step(st) == SQLITE_ROW)
                    rows = sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }

    // Elements in use of every pool type of node 2's uagate: its status
    // segment, read under node 2's key range (all -1 when there is none).
    static tPoolCounts nodeTwoPoolCounts()
    {
        tPoolCounts counts{};
        counts.fill(-1);
        sipSetShmKeyBase(s_base2);
        const void* p = getDynShmReadOnly(DYN_SHM_SPECIAL_21, 0, sizeof(sDynShmStatusBlock));
        sipSetShmKeyBase(uagatenode::ownKeyBase());
        if (p == nullptr)
            return counts;
        const sDynShmStatus* status = static_cast<const sDynShmStatusBlock*>(p)->m_status;
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            counts[i] = status[i].m_elementsInUse;
        ::shmdt(p);
        return counts;
    }

    // Node 2's uagate dump mode: the contexts in use of its store. The dump
    // logs to a directory of its own (its start-up reports are not node 2's).
    static std::string nodeTwoContexts()
    {
        std::string out;
        const std::string logs = s_dir2 + "/dump-log";
        std::error_code ec;
        std::filesystem::create_directories(logs, ec);
        const std::string cmd = "VYT_NODE_DIR=" + s_dir2 + " QUV_HOME=" + s_dir2 + " VYT_LOG_DIR=" + logs + " " +
                                UAGATE_PROGRAM + " -p -c 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (p == nullptr)
            return out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
        return out;
    }

    // Call contexts in node 2's call-engine context store (the test
    // process's own store calls reach node 1's): -1 when it cannot be read.
    static int nodeTwoStoredCalls()
    {
        if (!s_store2)
        {
            s_store2 = std::make_unique<vyt::ctx::cVytCtxStore>();
            if (!s_store2->open(s_dir2 + "/run/vytctx.store"))
            {
                s_store2.reset();
                return -1;
            }
        }
        std::vector<VytCtxNameRec> names;
        int used = 0;
        return s_store2->names(UCE_CONTEXT_TYPE_CALL, names, used) == 0 ? static_cast<int>(names.size()) : -1;
    }

    // Node 2's operator-log lines of severity 0-3 after the first `from`
    // bytes, but the transport's refusal of uagate's TLS listeners: the
    // test nodes have no certificate and key, and the refusal may be logged
    // after the test began.
    static std::string nodeTwoErrorLines(std::size_t from)
    {
        const std::string log = readFile(s_dir2 + "/log/operator.log");
        std::istringstream lines(log.size() > from ? log.substr(from) : "");
        const std::regex error(" sev=[0-3] ");
        std::string found;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, error) &&
                !(line.find("of type SRS_TTUD_REGISTER_MSG") != std::string::npos &&
                  line.find("TTUD error reason=7,") != std::string::npos))
                found += line + "\n";
        return found;
    }

    // A sipp run of the scenario from the port against node 2's SIP port.
    static sSipp startSippOnNodeTwo(const char* scenario, const char* name, uint16_t ownPort,
                                    const std::string& extra, int sippSeconds)
    {
        sSipp run;
        run.out = s_dir2 + "/" + name + ".out";
        run.messages = s_dir2 + "/" + name + ".msg";
        std::filesystem::remove(run.messages);
        const std::string cmd = uagatenode::sippCommand(
            std::string(UAGATE_SIPP_DIR) + "/" + scenario, ownPort, s_port2, run.out,
            sippPortOptions(ownPort) + " -trace_msg -message_file " + run.messages + " " + extra, sippSeconds,
            sippSeconds + 10);
        run.pid = spawn(cmd);
        return run;
    }

    // Whether something holds the UDP address and port, as the kernel's
    // socket table shows it ("<hex address>:<hex port>", the address as the
    // kernel keeps it). A probe socket bound there would hold the port for a
    // moment, and sipp binding it in that moment fails and ends.
    static bool udpTaken(const char* address, uint16_t port)
    {
        in_addr at{};
        if (::inet_pton(AF_INET, address, &at) != 1)
            return false;
        char wanted[24];
        std::snprintf(wanted, sizeof wanted, "%08X:%04X", static_cast<unsigned>(at.s_addr), port);
        return uagatenode::socketInTables({"/proc/net/udp"}, wanted);
    }

    static int registerAs2002(const char* scenario, uint16_t port, const std::string& from, std::string& out)
    {
        sSipp run = startSipp(scenario, "phone", port, from + "-s 2002 -au 2002 -ap " + kPairPassword, 15);
        const int status = finish(run, 40000);
        out = readFile(run.out) + readFile(run.messages);
        return status;
    }

    static inline std::string s_dir2;
    static inline std::unique_ptr<vyt::ctx::cVytCtxStore> s_store2;
    static inline pid_t s_node2 = -1;
    static inline uint16_t s_daemonPort = 0;
    static inline uint16_t s_port2 = 0;
    static inline uint32_t s_base2 = 0;
};
} // namespace

// 2002 registers on node 1 from an address no sample data names: node 2's
// translation data gets the same binding (URI, expiry, time to live) through
// the partner's registrar; node 1's database has it after the drain, node
// 2's does not. Unregistering on node 1 removes it on node 2 as well.
TEST_F(UagateRegistrarPair, ARegistrationOnNodeOneIsBoundOnNodeTwo)
{
    const tPoolCounts before = poolCounts();
    const tPoolCounts beforeTwo = nodeTwoPoolCounts();
    const int storedTwo = nodeTwoStoredCalls();
    ASSERT_GE(storedTwo, 0) << "node 2's context store cannot be read";
    const std::size_t operatorLogTwo = readFile(s_dir2 + "/log/operator.log").size();
    const char* const address = "127.0.2.2";
    const uint16_t port = s_phonePort[2];
    const std::string from = std::string("-i ") + address + " ";
    std::string out;
    ASSERT_EQ(endpointOn(s_dir2, "2002"), "2 auth 1") << "node 2 starts with node 1's endpoints";
    ASSERT_EQ(registerAs2002("register_phone.xml", port, from, out), 0) << out << logs();
    const std::vector<XLA::XlaContact> one = bindingsOn(s_dir, kPairEndpoint2002);
    const XLA::XlaContact* bound = boundAt(one, address, port);
    ASSERT_NE(bound, nullptr) << "2002 not bound at " << address << ":" << port << " on node 1";
    const XLA::XlaContact onNodeOne = *bound;

    ASSERT_TRUE(waitFor([&] { return boundAt(bindingsOn(s_dir2, kPairEndpoint2002), address, port) != nullptr; },
                        20000))
        << nodeTwoLogs() << logs();
    const std::vector<XLA::XlaContact> two = bindingsOn(s_dir2, kPairEndpoint2002);
    EXPECT_EQ(two.size(), 1u);
    const XLA::XlaContact* copy = boundAt(two, address, port);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->m_contactUri, onNodeOne.m_contactUri);
    // The partner counts the time to live from when it takes the change.
    EXPECT_GE(copy->m_expiration, onNodeOne.m_expiration);
    EXPECT_LE(copy->m_expiration, onNodeOne.m_expiration + 5);
    EXPECT_EQ(copy->m_timeToLive, onNodeOne.m_timeToLive);
    EXPECT_EQ(copy->m_bindingId, onNodeOne.m_bindingId);
    EXPECT_TRUE(waitFor([] { return databaseRows(s_dir, kPairEndpoint2002) == 1; }, 20000))
        << databaseRows(s_dir, kPairEndpoint2002);
    EXPECT_EQ(databaseRows(s_dir2, kPairEndpoint2002), 0) << "node 2 copies into its translation data only";

    // 2001, registered on node 1 too, calls 2002 through node 2: node 2
    // knows the caller by the binding node 1 made and sends the INVITE to
    // the address node 1 bound for 2002.
    sSipp register2001 = startSipp("register_phone.xml", "reg2001", s_phonePort[0],
                                   "-s 2001 -au 2001 -ap " + std::string(kPairPassword), 15);
    ASSERT_EQ(finish(register2001, 40000), 0) << readFile(register2001.out) << logs();
    ASSERT_TRUE(waitFor(
        [] { return boundAt(bindingsOn(s_dir2, kPairEndpoint2001), "127.0.0.1", s_phonePort[0]) != nullptr; },
        20000))
        << nodeTwoLogs();
    EXPECT_EQ(endpointOn(s_dir2, "2001"), "1 auth 1") << "node 2 still knows 2001 by its number";
    EXPECT_EQ(endpointOn(s_dir2, "2002"), "2 auth 1");
    sSipp callee = startSipp("call_uas.xml", "callee2002", port, from, 30);
    ASSERT_TRUE(waitFor([&] { return udpTaken(address, port); }, 10000)) << readFile(callee.out);
    sSipp caller = startSippOnNodeTwo("call_uac.xml", "caller2001", s_phonePort[0], "-s 2002 -d 1000", 30);
    EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << nodeTwoLogs();
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages);
    const std::string invite = readFile(callee.messages);
    EXPECT_NE(invite.find("INVITE sip:2002@" + std::string(address) + ":" + std::to_string(port)), std::string::npos)
        << invite;
    EXPECT_NE(invite.find("Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(s_port2)), std::string::npos)
        << "sent by node 2\n"
        << invite;
    // Node 2 lets go of both legs: its uagate's pools are back, its
    // context store holds neither call and its call engine's store no call.
    const auto aInvite = messagesStartingWith(readFile(caller.messages), "INVITE ");
    const auto bInvite = messagesStartingWith(invite, "INVITE ");
    ASSERT_FALSE(aInvite.empty());
    ASSERT_FALSE(bInvite.empty());
    const std::string aCallId = header(aInvite.front(), "Call-ID");
    const std::string bCallId = header(bInvite.front(), "Call-ID");
    ASSERT_FALSE(aCallId.empty());
    ASSERT_FALSE(bCallId.empty());
    std::string held;
    EXPECT_TRUE(waitFor(
        [&] {
            held = nodeTwoContexts();
            return held.find(aCallId) == std::string::npos && held.find(bCallId) == std::string::npos &&
                   nodeTwoPoolCounts() == beforeTwo && nodeTwoStoredCalls() == storedTwo;
        },
        20000))
        << describe(beforeTwo) << " -> " << describe(nodeTwoPoolCounts()) << "\nstored calls " << storedTwo
        << " -> " << nodeTwoStoredCalls() << "\n"
        << held << nodeTwoLogs();

    ASSERT_EQ(registerAs2002("register_remove_all.xml", s_phonePort[1], "", out), 0) << out << logs();
    EXPECT_TRUE(bindingsOn(s_dir, kPairEndpoint2002).empty());
    EXPECT_TRUE(waitFor([] { return bindingsOn(s_dir2, kPairEndpoint2002).empty(); }, 20000)) << nodeTwoLogs();
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 10000))
        << describe(before) << " -> " << describe(poolCounts());
    // Node 2 took the changes and carried the call without an error line.
    EXPECT_EQ(nodeTwoErrorLines(operatorLogTwo), "") << "errors in node 2's operator log";
}
